//===- MathExtrasTest.cpp - Bit helpers at zero and full width ------------===//
//
// The interesting inputs are 0, 1, the top bit and all ones: they are where
// a helper would shift by the full width or count from an empty value.
// Run under the sanitizer build, any such shift shows up as a failure.
//
//===----------------------------------------------------------------------===//

#include "Foundation/MathExtras.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>

using namespace ovra;

namespace {

// The 64-bit and 32-bit rows sit in separate tables because the helpers take their width from the
// argument's type: the value 1 has 63 leading zeros as uint64_t but 31 as uint32_t.
TEST(MathExtrasBits, CountsAtTheEdges) {
  struct Case64 {
    uint64_t V;
    // For 0x00F0 only bits 4 to 7 are set, so LZ is 63 - 7 = 56, TZ is 4 and Pop is 4. For zero,
    // both LZ and TZ equal the full width.
    unsigned LZ, TZ, Pop;
  } Cases64[] = {
      {0, 64, 64, 0},
      {1, 63, 0, 1},
      {UINT64_C(1) << 63, 0, 63, 1},
      {UINT64_MAX, 0, 0, 64},
      {0x00F0, 56, 4, 4},
      {UINT64_C(0x8000000000000001), 0, 0, 2},
  };
  for (const Case64 &C : Cases64) {
    EXPECT_EQ(C.LZ, countLeadingZeros(C.V)) << C.V;
    EXPECT_EQ(C.TZ, countTrailingZeros(C.V)) << C.V;
    EXPECT_EQ(C.Pop, countPopulation(C.V)) << C.V;
  }
  struct Case32 {
    uint32_t V;
    unsigned LZ, TZ, Pop;
  } Cases32[] = {
      {0, 32, 32, 0},         {1, 31, 0, 1},           {0x80000000u, 0, 31, 1},
      {UINT32_MAX, 0, 0, 32}, {0x00000F00u, 20, 8, 4},
  };
  for (const Case32 &C : Cases32) {
    EXPECT_EQ(C.LZ, countLeadingZeros(C.V)) << C.V;
    EXPECT_EQ(C.TZ, countTrailingZeros(C.V)) << C.V;
    EXPECT_EQ(C.Pop, countPopulation(C.V)) << C.V;
  }
  // Narrow types count within their own width.
  EXPECT_EQ(8u, countLeadingZeros(uint8_t(0)));
  EXPECT_EQ(7u, countLeadingZeros(uint8_t(1)));
  EXPECT_EQ(16u, countTrailingZeros(uint16_t(0)));
  // The highest set bit of 0x1FFF is bit 12, which leaves 15 - 12 = 3 zeros in 16 bits. Counting
  // in a promoted 32-bit int would give 19.
  EXPECT_EQ(3u, countLeadingZeros(uint16_t(0x1FFF)));
  // ZB_Max changes the answer for zero from the width to the largest unsigned value, so a caller
  // can tell zero from a real count.
  EXPECT_EQ(std::numeric_limits<unsigned>::max(),
            countLeadingZeros(uint32_t(0), ZB_Max));
  EXPECT_EQ(8u, countLeadingOnes(uint8_t(0xFF)));
  EXPECT_EQ(3u, countTrailingOnes(uint32_t(7)));

  // By default zero yields all ones of the argument's type, which is no valid bit index; ZB_Width
  // asks for the width instead.
  EXPECT_EQ(UINT32_MAX, findFirstSet(uint32_t(0)));
  EXPECT_EQ(UINT64_MAX, findLastSet(uint64_t(0)));
  EXPECT_EQ(32u, findFirstSet(uint32_t(0), ZB_Width));
  // Bit indexes count up from the low end in both directions of search: 0x30 has bits 4 and 5 set,
  // so first is 4 and last is 5.
  EXPECT_EQ(4u, findFirstSet(uint32_t(0x30)));
  EXPECT_EQ(5u, findLastSet(uint32_t(0x30)));
  EXPECT_EQ(63u, findLastSet(UINT64_MAX));
  EXPECT_EQ(0u, findFirstSet(UINT64_MAX));
}

TEST(MathExtrasBits, PowersOfTwoAndLogarithms) {
  EXPECT_FALSE(isPowerOf2_32(0));
  EXPECT_TRUE(isPowerOf2_32(1));
  EXPECT_TRUE(isPowerOf2_32(0x80000000u));
  EXPECT_FALSE(isPowerOf2_32(0xFFFFFFFFu));
  EXPECT_FALSE(isPowerOf2_64(0));
  EXPECT_TRUE(isPowerOf2_64(UINT64_C(1) << 63));
  EXPECT_FALSE(isPowerOf2_64(UINT64_MAX));

  struct Case {
    // Next is strictly greater than V, while Ceil and Floor keep a power of two as it is: 4096
    // gives 8192, 4096, 4096. Where the result would be 2 to the 64th, which 64 bits cannot hold,
    // 0 is expected.
    uint64_t V, Next, Ceil, Floor;
  } Cases[] = {
      {0, 1, 0, 0},
      {1, 2, 1, 1},
      {2, 4, 2, 2},
      {3, 4, 4, 2},
      {4096, 8192, 4096, 4096},
      {4097, 8192, 8192, 4096},
      {UINT64_C(1) << 63, 0, UINT64_C(1) << 63, UINT64_C(1) << 63},
      {UINT64_MAX, 0, 0, UINT64_C(1) << 63},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(C.Next, NextPowerOf2(C.V)) << C.V;
    EXPECT_EQ(C.Ceil, PowerOf2Ceil(C.V)) << C.V;
    EXPECT_EQ(C.Floor, PowerOf2Floor(C.V)) << C.V;
  }

  EXPECT_EQ(0u, Log2_32(1));
  EXPECT_EQ(31u, Log2_32(UINT32_MAX));
  // Zero has no logarithm: the rounding-down forms report all ones, while Log2_32_Ceil reports the
  // width, 32, the same answer as for UINT32_MAX.
  EXPECT_EQ(~0u, Log2_32(0));
  EXPECT_EQ(63u, Log2_64(UINT64_MAX));
  EXPECT_EQ(~0u, Log2_64(0));
  EXPECT_EQ(0u, Log2_32_Ceil(1));
  EXPECT_EQ(2u, Log2_32_Ceil(3));
  EXPECT_EQ(2u, Log2_32_Ceil(4));
  EXPECT_EQ(32u, Log2_32_Ceil(0));
  EXPECT_EQ(32u, Log2_32_Ceil(UINT32_MAX));
  EXPECT_EQ(64u, Log2_64_Ceil(UINT64_MAX));
}

TEST(MathExtrasBits, MasksAndWords) {
  EXPECT_EQ(0u, maskTrailingOnes<uint32_t>(0));
  EXPECT_EQ(0x7u, maskTrailingOnes<uint32_t>(3));
  // A count equal to the width must give all ones. Shifting a 32-bit value by 32 is undefined in
  // C++, so the helper cannot simply compute (1 << N) - 1.
  EXPECT_EQ(UINT32_MAX, maskTrailingOnes<uint32_t>(32));
  EXPECT_EQ(UINT64_MAX, maskTrailingOnes<uint64_t>(64));
  EXPECT_EQ(0u, maskLeadingOnes<uint64_t>(0));
  EXPECT_EQ(UINT64_C(0xE000000000000000), maskLeadingOnes<uint64_t>(3));
  EXPECT_EQ(UINT64_MAX, maskLeadingOnes<uint64_t>(64));
  EXPECT_EQ(0xF0u, maskLeadingOnes<uint8_t>(4));
  EXPECT_EQ(UINT32_MAX, maskTrailingZeros<uint32_t>(0));
  // This is the complement of maskTrailingOnes: three low ones are 0x7, and inverting them gives
  // 0xFFFFFFF8.
  EXPECT_EQ(0xFFFFFFF8u, maskTrailingZeros<uint32_t>(3));
  EXPECT_EQ(0u, maskLeadingZeros<uint32_t>(32));

  EXPECT_EQ(0x12345678u, Hi_32(UINT64_C(0x123456789ABCDEF0)));
  EXPECT_EQ(0x9ABCDEF0u, Lo_32(UINT64_C(0x123456789ABCDEF0)));
  EXPECT_EQ(UINT64_C(0x123456789ABCDEF0), Make_64(0x12345678u, 0x9ABCDEF0u));

  EXPECT_EQ(0x3412u, ByteSwap_16(0x1234));
  EXPECT_EQ(0x78563412u, ByteSwap_32(0x12345678u));
  EXPECT_EQ(UINT64_C(0xF0DEBC9A78563412),
            ByteSwap_64(UINT64_C(0x123456789ABCDEF0)));
  EXPECT_EQ(int32_t(0x78563412), ByteSwap(int32_t(0x12345678)));
  // Reversal works within the type's own width, so bit 0 of a uint8_t lands on bit 7.
  EXPECT_EQ(uint8_t(0x80), reverseBits(uint8_t(1)));
  EXPECT_EQ(UINT64_C(1), reverseBits(UINT64_C(1) << 63));

  // A mask is an unbroken run of ones that starts at bit 0; a shifted mask may start higher. So 6
  // (binary 110) is only the latter, and 5 (binary 101) has a gap and fails even that.
  EXPECT_TRUE(isMask_32(1));
  EXPECT_TRUE(isMask_64(UINT64_MAX));
  EXPECT_FALSE(isMask_32(0));
  EXPECT_FALSE(isMask_32(6));
  EXPECT_TRUE(isShiftedMask_32(6));
  EXPECT_TRUE(isShiftedMask_64(UINT64_MAX));
  EXPECT_FALSE(isShiftedMask_64(5));
}

TEST(MathExtrasRanges, FitsAndSignExtension) {
  EXPECT_TRUE(isUInt<8>(255));
  EXPECT_FALSE(isUInt<8>(256));
  EXPECT_TRUE(isUInt<1>(1));
  EXPECT_FALSE(isUInt<1>(2));
  EXPECT_TRUE(isUInt<64>(UINT64_MAX));
  EXPECT_TRUE(isUInt<63>(INT64_MAX));
  EXPECT_FALSE(isUInt<63>(UINT64_C(1) << 63));
  EXPECT_TRUE(isInt<8>(-128));
  EXPECT_FALSE(isInt<8>(-129));
  EXPECT_TRUE(isInt<8>(127));
  EXPECT_FALSE(isInt<8>(128));
  // One signed bit can hold just -1 and 0, so 1 does not fit.
  EXPECT_TRUE(isInt<1>(-1));
  EXPECT_FALSE(isInt<1>(1));
  EXPECT_TRUE(isInt<64>(INT64_MIN));
  // The smallest 63-bit signed value is minus 2 to the 62nd, so INT64_MIN is out of range.
  EXPECT_FALSE(isInt<63>(INT64_MIN));

  EXPECT_TRUE(isUIntN(64, UINT64_MAX));
  // A width of zero leaves no bits to hold a 1.
  EXPECT_FALSE(isUIntN(0, 1));
  EXPECT_TRUE(isIntN(64, INT64_MIN));
  EXPECT_TRUE(isIntN(16, -32768));
  EXPECT_FALSE(isIntN(16, 32768));
  EXPECT_EQ(UINT64_MAX, maxUIntN(64));
  EXPECT_EQ(1u, maxUIntN(1));
  EXPECT_EQ(INT64_MIN, minIntN(64));
  EXPECT_EQ(INT64_MAX, maxIntN(64));
  EXPECT_EQ(-1, minIntN(1));
  EXPECT_EQ(0, maxIntN(1));

  EXPECT_EQ(-1, SignExtend32<1>(1));
  EXPECT_EQ(0, SignExtend32<1>(2)); // only the low bit counts
  EXPECT_EQ(-128, SignExtend32<8>(0x80));
  EXPECT_EQ(127, SignExtend32<8>(0x7F));
  EXPECT_EQ(INT32_MIN, SignExtend32<32>(0x80000000u));
  EXPECT_EQ(-1, SignExtend32(0xFFFFFFFFu, 32));
  // In three bits, 6 is 110 with its sign bit set, so the result is 6 - 8 = -2.
  EXPECT_EQ(-2, SignExtend32(0x6u, 3));
  EXPECT_EQ(INT64_MIN, SignExtend64<64>(UINT64_C(1) << 63));
  EXPECT_EQ(-1, SignExtend64(UINT64_MAX, 64));
  EXPECT_EQ(-32768, SignExtend64(0x8000, 16));
  EXPECT_EQ(-1, SignExtend64<1>(1));
}

TEST(MathExtrasAlign, AlignmentAndSaturation) {
  EXPECT_EQ(0u, alignTo(0, 8));
  EXPECT_EQ(8u, alignTo(1, 8));
  EXPECT_EQ(8u, alignTo(8, 8));
  EXPECT_EQ(12u, alignTo(10, 4));
  // The third argument is a skew: the result is the smallest value not below 10 that leaves 1 when
  // divided by 8, which is 17.
  EXPECT_EQ(17u, alignTo(10, 8, 1)); // skewed: 1 modulo 8
  EXPECT_EQ(9u, alignTo(9, 8, 1));
  // 5 shows that the alignment need not be a power of two.
  EXPECT_EQ(15u, alignTo(15, 5));
  // UINT64_MAX + 7 wraps to 6, which rounds down to 0.
  EXPECT_EQ(0u, alignTo(UINT64_MAX, 8)) << "wraps, no undefined behaviour";
  EXPECT_EQ(8u, alignDown(15, 8));
  EXPECT_EQ(9u, alignDown(15, 8, 1));
  EXPECT_EQ(0u, offsetToAlignment(16, 16));
  EXPECT_EQ(15u, offsetToAlignment(17, 16));
  // The forced alignment makes Buf + 1 lie exactly one byte past a 16-byte boundary, so the next
  // boundary is Buf + 16, 15 bytes on.
  alignas(16) char Buf[32];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Buf), alignAddr(Buf, 16));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Buf + 16), alignAddr(Buf + 1, 16));
  EXPECT_EQ(15u, alignmentAdjustment(Buf + 1, 16));
  EXPECT_EQ(3u, divideCeil(7, 3));
  // Adding the divisor less one before dividing would wrap to 0 here; the quotient has to be
  // rounded up without that sum.
  EXPECT_EQ(UINT64_C(1) << 63, divideCeil(UINT64_MAX, 2));
  EXPECT_EQ(6u, GreatestCommonDivisor64(54, 24));
  EXPECT_EQ(5u, GreatestCommonDivisor64(0, 5));

  // Starts as true so that the first call must actively clear it; a helper that only ever set the
  // flag would fail.
  bool Over = true;
  EXPECT_EQ(5u, SaturatingAdd(2u, 3u, &Over));
  EXPECT_FALSE(Over);
  EXPECT_EQ(UINT32_MAX, SaturatingAdd(UINT32_MAX, 1u, &Over));
  EXPECT_TRUE(Over);
  // The sum is 300, above the uint8_t limit of 255. Promoted to int it does not wrap, so the limit
  // has to be that of the narrow type.
  EXPECT_EQ(uint8_t(255), SaturatingAdd(uint8_t(200), uint8_t(100), &Over));
  EXPECT_TRUE(Over);
  EXPECT_EQ(UINT64_MAX, SaturatingAdd(UINT64_MAX, UINT64_MAX));
  EXPECT_EQ(0u, SaturatingMultiply(0u, UINT32_MAX, &Over));
  EXPECT_FALSE(Over);
  EXPECT_EQ(UINT64_MAX,
            SaturatingMultiply(UINT64_C(1) << 32, UINT64_C(1) << 32, &Over));
  EXPECT_TRUE(Over);
  // The product is 65536, one more than uint16_t can hold; 255 times 256 is 65280 and still fits.
  EXPECT_EQ(uint16_t(65535), SaturatingMultiply(uint16_t(256), uint16_t(256)));
  EXPECT_EQ(uint16_t(65280), SaturatingMultiply(uint16_t(255), uint16_t(256)));
  EXPECT_EQ(7u, SaturatingMultiplyAdd(2u, 3u, 1u, &Over));
  EXPECT_FALSE(Over);
  // The product 0xFFFF0000 fits by itself; it is the addition of 0x10000 that passes the limit, so
  // both steps must report overflow.
  EXPECT_EQ(UINT32_MAX,
            SaturatingMultiplyAdd(0x10000u, 0xFFFFu, 0x10000u, &Over));
  EXPECT_TRUE(Over);
  // Subtracting in the given order would wrap, since 2 - 5 is negative; the larger operand has to
  // come first.
  EXPECT_EQ(3u, absoluteDifference(2u, 5u));
  EXPECT_EQ(UINT64_MAX, absoluteDifference(uint64_t(0), UINT64_MAX));
}

} // namespace
