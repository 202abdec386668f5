/*
 * Compares arbitrary-width integer operations with results worked out another way. Up to 128 bits
 * the path is the same throughout: randomValue draws a bit pattern already cut to the width, make
 * turns it into an APInt, the operation runs, and value brings the result back to be compared with
 * what Ref computes on the built-in 128-bit type. Wider values have no such reference, so those
 * tests rely on hand-worked constants, identities such as q * d + r = n, and text round trips. A
 * u128 does not know its width, so a reference result that may carry bits above the width goes
 * through Ref::trunc before it is compared. The random generators have fixed seeds, so a failing
 * iteration comes back on the next run.
 */
#include "Foundation/APInt.h"
#include "Foundation/APSInt.h"
#include "Foundation/SmallString.h"
#include "Foundation/raw_ostream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace ovra;

namespace {

// Unsigned 128-bit arithmetic wraps modulo 2^128. As 2^W divides 2^128 for every width used with
// it, cutting a wrapped sum, difference or product to W bits still gives the exact result modulo
// 2^W.
typedef unsigned __int128 u128;
typedef __int128 s128;

// Reference arithmetic for widths up to 128 on the built-in 128-bit type.
struct Ref {
  // Must be 1 to 128: neg and minSigned shift by W - 1, and mask shifts by W itself below 128.
  unsigned W;
  // Width 128 is a case of its own because shifting a 128-bit value by 128 is undefined. For W = 8
  // the other arm gives 0x100 - 1 = 0xFF.
  u128 mask() const { return W == 128 ? ~u128(0) : (u128(1) << W) - 1; }
  u128 trunc(u128 V) const { return V & mask(); }
  bool neg(u128 V) const { return (V >> (W - 1)) & 1; }
  // V must already be cut to the width, since a non-negative pattern is returned as it stands. For
  // W = 8, 0xF0 has its sign bit set, gets ones in bits 8 to 127 and reads as -16.
  s128 sval(u128 V) const {
    // Set the bits above the width, then convert (modular, no overflow).
    return static_cast<s128>(neg(V) ? V | ~mask() : V);
  }
  // The bit pattern of the lowest signed value, as an unsigned number: 0x80 for W = 8. For W = 1
  // it is 1, the same pattern as mask().
  u128 minSigned() const { return u128(1) << (W - 1); }
};

// Passes two words, low word first, whatever the width. For widths up to 64 the constructor gets a
// word more than it needs, and for the others it may have to cut the second one.
APInt make(unsigned W, u128 V) {
  uint64_t Words[2] = {static_cast<uint64_t>(V),
                       static_cast<uint64_t>(V >> 64)};
  return APInt(W, ArrayRef<uint64_t>(Words, 2));
}

// Reads the stored words as they are, without masking, so a stray bit left above the width shows
// up as a mismatch. Only the low 128 bits are returned; wider values need another check.
u128 value(const APInt &A) {
  const uint64_t *D = A.getRawData();
  u128 V = D[0];
  // A value of up to 64 bits has one word, so D[1] may be read only after this test.
  if (A.getNumWords() > 1)
    V |= u128(D[1]) << 64;
  return V;
}

// Division yields the lowest digit first, so each new digit goes to the front: 26 in radix 16
// gives A, then 1, hence "1A". The digit table limits Radix to 36.
std::string refString(u128 V, unsigned Radix) {
  // The loop below would not run for zero and would leave the text empty.
  if (V == 0)
    return "0";
  std::string S;
  while (V) {
    S.insert(S.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[V % Radix]);
    V /= Radix;
  }
  return S;
}

// Starts from an empty buffer because toString appends. The 64 characters are only the inline
// capacity; a 100-digit binary number makes the buffer grow.
std::string str(const APInt &A, unsigned Radix, bool Signed,
                bool Literal = false) {
  SmallString<64> S;
  A.toString(S, Radix, Signed, Literal);
  return std::string(S.data(), S.size());
}

// Used in trace messages, where a 128-bit integer has no portable stream output.
std::string hex(u128 V) { return refString(V, 16); }

// Values that reach the interesting paths: small, boundary, sparse, dense and
// of random active length (so that divisions hit every early case).
u128 randomValue(std::mt19937_64 &Rng, const Ref &R) {
  u128 Raw = (u128(Rng()) << 64) | Rng();
  // Cases 0 to 5 take one draw in eight each; the remaining two in eight are dense patterns.
  switch (Rng() % 8) {
  case 0:
    // The cut matters for width 1, where 2 becomes 0 and 3 becomes 1.
    return R.trunc(Rng() % 4);
  case 1:
    return R.mask();
  case 2:
    return R.minSigned();
  case 3:
    // The highest signed value: 0x7F for W = 8, and 0 for W = 1.
    return R.trunc(R.minSigned() - 1);
  case 4:
    // Shifting right by 0 to 127 leaves a number of random length, so dividends and divisors of
    // very different sizes meet.
    return R.trunc(Raw >> (Rng() % 128));
  case 5:
    // The shift stays below W, so exactly one bit inside the width is set.
    return R.trunc(u128(1) << (Rng() % R.W));
  default:
    return R.trunc(Raw);
  }
}

// Widths on both sides of the 32-bit and 64-bit boundaries, together with 1, where the only bit is
// also the sign, and 128, the widest the reference can hold.
const unsigned TestWidths[] = {1,  2,  7,  8,  31,  32,  33,
                               63, 64, 65, 96, 100, 127, 128};

TEST(APIntTest, ConstructionAndMasking) {
  // The third argument asks for sign extension. Bit 64 is the only bit of the second word inside
  // the width, so that word must read 1 and not all ones.
  APInt S65(65, uint64_t(-1), true);
  EXPECT_EQ(~uint64_t(0), S65.getRawData()[0]);
  EXPECT_EQ(1u, S65.getRawData()[1]);
  APInt U65(65, uint64_t(-1), false);
  EXPECT_EQ(~uint64_t(0), U65.getRawData()[0]);
  EXPECT_EQ(0u, U65.getRawData()[1]);

  for (unsigned W : {1u, 63u, 64u, 65u, 128u, 200u}) {
    APInt Ones(W, uint64_t(-1), true);
    EXPECT_TRUE(Ones.isAllOnesValue()) << W;
    EXPECT_EQ(W, Ones.countPopulation()) << W;
    EXPECT_EQ(W, Ones.countLeadingOnes()) << W;
    // Adding one to all ones carries through each word and out of the top. The value is zero only
    // if that last carry is dropped at bit W and not at the end of the word.
    APInt Inc = Ones;
    ++Inc;
    EXPECT_TRUE(Inc.isNullValue()) << W;
    EXPECT_EQ(W, Inc.countLeadingZeros()) << W;
    EXPECT_EQ(W, Inc.countTrailingZeros()) << W;
    // Operations that could set bits above the width must clear them.
    APInt Shifted = Ones << 1;
    // The top bit falls out and a zero comes in at the bottom, so one bit fewer is set. For W = 1
    // the shift equals the width and nothing is left.
    EXPECT_EQ(W - 1, Shifted.countPopulation()) << W;
    APInt Flipped = Inc;
    Flipped.flipAllBits();
    EXPECT_TRUE(Flipped == Ones) << W;
    APInt Sq = Ones * Ones; // (-1)^2 = 1
    EXPECT_TRUE(Sq.isOneValue()) << W;
  }
  EXPECT_EQ(uint64_t(1) << 63, APInt::getSignedMinValue(64).getZExtValue());
  EXPECT_EQ(63u, APInt::getSignedMaxValue(64).getActiveBits());
}

TEST(APIntTest, CopyMoveAndAssign) {
  APInt Wide(200, 5);
  APInt Copy(Wide);
  ++Copy;
  EXPECT_EQ(5u, Wide.getZExtValue()); // The copy has its own words.
  EXPECT_EQ(6u, Copy.getZExtValue());

  APInt A(64, 7);
  A = Wide; // narrow <- wide
  EXPECT_EQ(200u, A.getBitWidth());
  EXPECT_EQ(5u, A.getZExtValue());
  A = APInt(250, 9); // same word count as 200 bits: the array is reused
  EXPECT_EQ(250u, A.getBitWidth());
  EXPECT_EQ(9u, A.getZExtValue());
  A = APInt(8, 300); // wide <- narrow, truncated on construction
  EXPECT_EQ(8u, A.getBitWidth());
  // 300 - 256 = 44 is what remains in 8 bits.
  EXPECT_EQ(44u, A.getZExtValue());
  // Going through a reference makes a self-assignment without the warning some compilers give for
  // a plain A = A.
  const APInt &Self = A;
  A = Self;
  EXPECT_EQ(44u, A.getZExtValue());

  APInt Moved(std::move(Wide));
  EXPECT_EQ(5u, Moved.getZExtValue());
  Wide = Copy; // a moved-from value can be assigned again
  EXPECT_EQ(6u, Wide.getZExtValue());
  // The target starts with five words and the source has four, so the move must bring the width
  // along with the value.
  APInt B(300, 1);
  B = std::move(Moved);
  EXPECT_EQ(200u, B.getBitWidth());
  EXPECT_EQ(5u, B.getZExtValue());
}

TEST(APIntTest, ArithmeticMatchesReference) {
  std::mt19937_64 Rng(20261221);
  for (unsigned W : TestWidths) {
    Ref R{W};
    for (int Iter = 0; Iter < 400; ++Iter) {
      u128 X = randomValue(Rng, R), Y = randomValue(Rng, R);
      APInt A = make(W, X), B = make(W, Y);
      SCOPED_TRACE(testing::Message()
                   << "width " << W << " x=" << hex(X) << " y=" << hex(Y));
      EXPECT_EQ(R.trunc(X + Y), value(A + B));
      EXPECT_EQ(R.trunc(X - Y), value(A - B));
      EXPECT_EQ(R.trunc(X * Y), value(A * B));
      APInt M = A;
      M *= B;
      EXPECT_EQ(R.trunc(X * Y), value(M));
      // The overloads for a plain 64-bit operand see only the low half of Y. The reference narrows
      // Y the same way, then cuts the result to W.
      EXPECT_EQ(R.trunc(X + static_cast<uint64_t>(Y)),
                value(A + static_cast<uint64_t>(Y)));
      EXPECT_EQ(R.trunc(X - static_cast<uint64_t>(Y)),
                value(A - static_cast<uint64_t>(Y)));
      APInt M64 = A;
      M64 *= static_cast<uint64_t>(Y);
      EXPECT_EQ(R.trunc(X * static_cast<uint64_t>(Y)), value(M64));
      // Both inputs are already within the width, and and, or and xor cannot set a bit that
      // neither has, so no cut is needed here. The complement below does need one.
      EXPECT_EQ(X & Y, value(A & B));
      EXPECT_EQ(X | Y, value(A | B));
      EXPECT_EQ(X ^ Y, value(A ^ B));
      EXPECT_EQ(R.trunc(~X), value(~A));
      EXPECT_EQ(R.trunc(0 - X), value(-A));
      APInt Inc = A, Dec = A;
      ++Inc;
      --Dec;
      EXPECT_EQ(R.trunc(X + 1), value(Inc));
      EXPECT_EQ(R.trunc(X - 1), value(Dec));

      // The expression yields -1, 0 or 1, so compare must return exactly these values and not just
      // any number of the right sign.
      EXPECT_EQ(X < Y ? -1 : X > Y, A.compare(B));
      s128 SX = R.sval(X), SY = R.sval(Y);
      EXPECT_EQ(SX < SY ? -1 : SX > SY, A.compareSigned(B));
      EXPECT_EQ(X == Y, A == B);

      // Counts from the top bit down and stops at W, so zero counts as W leading zeros. The
      // trailing count below does the same from the other end.
      unsigned Lz = 0;
      while (Lz < W && !((X >> (W - 1 - Lz)) & 1))
        ++Lz;
      EXPECT_EQ(Lz, A.countLeadingZeros());
      unsigned Tz = 0;
      while (Tz < W && !((X >> Tz) & 1))
        ++Tz;
      EXPECT_EQ(Tz, A.countTrailingZeros());
      EXPECT_EQ(X == R.mask(), A.isAllOnesValue());

      if (Y != 0) {
        EXPECT_EQ(X / Y, value(A.udiv(B)));
        EXPECT_EQ(X % Y, value(A.urem(B)));
        // Magnitude division, quotient rounded toward zero. The minimum
        // value over -1 wraps back to the minimum.
        if (W == 128 && X == R.minSigned() && R.sval(Y) == -1) {
          // The true quotient, 2^127, does not fit the signed 128-bit type and dividing there
          // would be undefined, so the expected results are written out.
          EXPECT_EQ(X, value(A.sdiv(B)));
          EXPECT_EQ(0u, value(A.srem(B)));
        } else if (W == 128 && (X == R.minSigned() || Y == R.minSigned())) {
          // The 128-bit reference cannot negate its own minimum; the
          // identity q * y + r = x still holds.
          APInt Q = A.sdiv(B), Rm = A.srem(B);
          EXPECT_EQ(X, value(Q * B + Rm));
        } else {
          // Below 128 bits the reference has room for the overflowing case too: for W = 8, -128 /
          // -1 is 128, which cuts to 0x80, the minimum again.
          EXPECT_EQ(R.trunc(static_cast<u128>(SX / SY)), value(A.sdiv(B)));
          EXPECT_EQ(R.trunc(static_cast<u128>(SX % SY)), value(A.srem(B)));
        }
        uint64_t Small = static_cast<uint64_t>(Y);
        // Y is not zero, but its low 64 bits can be, as with Y = 2^64, so the narrowed divisor
        // needs its own test.
        if (Small) {
          // The quotient starts one bit wide; udivrem has to give it the width of the dividend,
          // which is checked after the values.
          APInt Q(1, 0);
          uint64_t Rem;
          APInt::udivrem(A, Small, Q, Rem);
          EXPECT_EQ(X / Small, value(Q));
          EXPECT_EQ(static_cast<uint64_t>(X % Small), Rem);
          EXPECT_EQ(W, Q.getBitWidth());
        }
      }
    }
  }
}

TEST(APIntTest, ShiftsMatchReference) {
  std::mt19937_64 Rng(7);
  for (unsigned W : TestWidths) {
    Ref R{W};
    // Includes the width itself, which is a valid amount here. Narrow widths repeat some entries,
    // which does no harm.
    std::vector<unsigned> Amounts = {0, 1, W / 2, W - 1, W};
    for (unsigned S : {31u, 32u, 63u, 64u, 65u, 127u})
      if (S <= W)
        Amounts.push_back(S);
    for (int Iter = 0; Iter < 40; ++Iter) {
      u128 X = randomValue(Rng, R);
      APInt A = make(W, X);
      for (unsigned S : Amounts) {
        SCOPED_TRACE(testing::Message()
                     << "width " << W << " x=" << hex(X) << " by " << S);
        // A built-in shift by 128 would be undefined, so amounts that reach the width get their
        // result directly: zero here, copies of the sign for the arithmetic shift.
        u128 Shl = S >= W ? 0 : R.trunc(X << S);
        u128 Lshr = S >= W ? 0 : X >> S;
        u128 Ashr;
        if (S >= W)
          Ashr = R.neg(X) ? R.mask() : 0;
        else
          Ashr = R.trunc(static_cast<u128>(R.sval(X) >> S));
        EXPECT_EQ(Shl, value(A.shl(S)));
        APInt InPlace = A;
        InPlace <<= S;
        EXPECT_EQ(Shl, value(InPlace));
        EXPECT_EQ(Lshr, value(A.lshr(S)));
        EXPECT_EQ(Ashr, value(A.ashr(S)));
      }
      // Amounts held in an APInt: anything above the width counts as it.
      APInt Big(W, 0);
      Big.setAllBits();
      // An all-ones amount is 2^W - 1, which is 1 for W = 1 and 3 for W = 2, so it reaches the
      // width each time and both arms come to zero.
      EXPECT_EQ(W == 1 ? R.trunc(X << 1) : u128(0), value(A << Big));
      APInt Wide(300, 0);
      Wide.setBit(250);
      APInt AW = A.zext(300);
      // The amount is 2^250, whose low word is zero. Reading only that word would shift by 0 and
      // leave the value as it was.
      EXPECT_TRUE((AW << Wide).isNullValue());
    }
  }
}

TEST(APIntTest, WidthChangesMatchReference) {
  std::mt19937_64 Rng(99);
  for (unsigned W : TestWidths) {
    Ref R{W};
    for (int Iter = 0; Iter < 50; ++Iter) {
      u128 X = randomValue(Rng, R);
      APInt A = make(W, X);
      for (unsigned N : TestWidths) {
        Ref RN{N};
        SCOPED_TRACE(testing::Message()
                     << "width " << W << " -> " << N << " x=" << hex(X));
        // Equal widths take this branch, so extending to the same width must return the value
        // unchanged.
        if (N >= W) {
          EXPECT_EQ(X, value(A.zext(N)));
          // The reference sign-extends to 128 bits and cuts back to N: 0x80 from 8 to 32 bits
          // gives 0xFFFFFF80.
          EXPECT_EQ(RN.trunc(static_cast<u128>(R.sval(X))), value(A.sext(N)));
          EXPECT_EQ(N, A.sext(N).getBitWidth());
        } else {
          EXPECT_EQ(RN.trunc(X), value(A.trunc(N)));
        }
      }
      // Beyond 128 bits: sign bits fill every new word.
      APInt S = A.sext(300);
      // A negative value gains 300 - W set bits on top of its own. For W = 8 and 0x80 that is 292
      // + 1 = 293.
      EXPECT_EQ(R.neg(X) ? 300u - W + S.trunc(W).countPopulation()
                         : A.countPopulation(),
                S.countPopulation());
      EXPECT_EQ(A, S.trunc(W));
      EXPECT_EQ(A, A.zext(300).trunc(W));
      EXPECT_EQ(A.countPopulation(), A.zext(300).countPopulation());
    }
  }
}

TEST(APIntTest, OverflowOperationsMatchReference) {
  std::mt19937_64 Rng(3);
  // Exact reference in 128 bits for widths up to 63 (products of two 63-bit
  // signed values fit).
  for (unsigned W : {1u, 2u, 7u, 8u, 16u, 31u, 32u, 33u, 63u}) {
    Ref R{W};
    // The signed range of the width: -128 to 127 for W = 8, and -1 to 0 for W = 1.
    s128 Min = -(s128(1) << (W - 1)), Max = (s128(1) << (W - 1)) - 1;
    for (int Iter = 0; Iter < 400; ++Iter) {
      u128 X = randomValue(Rng, R), Y = randomValue(Rng, R);
      APInt A = make(W, X), B = make(W, Y);
      s128 SX = R.sval(X), SY = R.sval(Y);
      SCOPED_TRACE(testing::Message()
                   << "width " << W << " x=" << hex(X) << " y=" << hex(Y));
      bool Ov;
      EXPECT_EQ(R.trunc(X + Y), value(A.sadd_ov(B, Ov)));
      EXPECT_EQ(SX + SY < Min || SX + SY > Max, Ov);
      EXPECT_EQ(R.trunc(X - Y), value(A.ssub_ov(B, Ov)));
      EXPECT_EQ(SX - SY < Min || SX - SY > Max, Ov);
      EXPECT_EQ(R.trunc(X * Y), value(A.smul_ov(B, Ov)));
      EXPECT_EQ(SX * SY < Min || SX * SY > Max, Ov);
      A.umul_ov(B, Ov);
      EXPECT_EQ(X * Y > R.mask(), Ov);
      A.uadd_ov(B, Ov);
      EXPECT_EQ(X + Y > R.mask(), Ov);
      A.usub_ov(B, Ov);
      // An unsigned difference overflows exactly when it has to borrow.
      EXPECT_EQ(Y > X, Ov);
      if (Y != 0) {
        A.sdiv_ov(B, Ov);
        // Only the minimum over -1 leaves the range. For W = 1 this is -1 / -1, since 1 cannot be
        // represented there.
        EXPECT_EQ(SX == Min && SY == -1, Ov);
      }
      // Runs from 0 to W + 1, so amounts equal to and above the width occur. For W = 2 the
      // largest, 3, still fits in AmtV; for W = 1 the amount 2 does not.
      unsigned Amt = static_cast<unsigned>(Rng() % (W + 2));
      APInt AmtV(W, Amt);
      if (W < 2 && Amt > 1)
        continue; // the amount does not fit the width
      APInt Shl = A.sshl_ov(AmtV, Ov);
      // Multiplies by a power of two because shifting a negative number left is undefined before
      // C++20. An amount of W or more counts as overflow even when the value is zero.
      bool SignedFits = Amt < W && (SX * (s128(1) << Amt)) >= Min &&
                        (SX * (s128(1) << Amt)) <= Max;
      EXPECT_EQ(!SignedFits, Ov) << "sshl " << Amt;
      EXPECT_EQ(Amt >= W ? 0 : R.trunc(X << Amt), value(Shl));
      A.ushl_ov(AmtV, Ov);
      bool UnsignedFits = Amt < W && (X << Amt) <= R.mask();
      EXPECT_EQ(!UnsignedFits, Ov) << "ushl " << Amt;
    }
  }
}

TEST(APIntTest, OverflowEdgeCases) {
  bool Ov = false;
  for (unsigned W : {8u, 64u, 128u, 200u}) {
    // INT_MIN / -1 must not reach a native signed division.
    APInt Min = APInt::getSignedMinValue(W);
    APInt MinusOne = APInt::getAllOnesValue(W);
    // Negating the minimum gives a number one above the maximum, which wraps to the minimum: for 8
    // bits, 128 is 0x80 again. The product with -1 further down behaves alike.
    EXPECT_EQ(Min, Min.sdiv_ov(MinusOne, Ov)) << W;
    EXPECT_TRUE(Ov) << W;
    EXPECT_TRUE(Min.srem(MinusOne).isNullValue()) << W;
    EXPECT_EQ(Min, Min.smul_ov(MinusOne, Ov)) << W;
    EXPECT_TRUE(Ov) << W;
    APInt Zero(W, 0);
    // Zero fits on either side of the product. An overflow check that divides the product by an
    // operand has to step around a zero divisor.
    Min.smul_ov(Zero, Ov);
    EXPECT_FALSE(Ov) << W;
    Zero.smul_ov(Min, Ov);
    EXPECT_FALSE(Ov) << W;
  }
  APInt One(8, 1);
  EXPECT_EQ(0x80u, One.ushl_ov(APInt(8, 7), Ov).getZExtValue());
  EXPECT_FALSE(Ov);
  EXPECT_EQ(0u, One.ushl_ov(APInt(8, 8), Ov).getZExtValue());
  EXPECT_TRUE(Ov);
  // 1 << 7 is 128, above the signed maximum of 127, though the unsigned shift above accepts it. 1
  // << 6 is 64 and fits.
  One.sshl_ov(APInt(8, 7), Ov);
  EXPECT_TRUE(Ov);
  One.sshl_ov(APInt(8, 6), Ov);
  EXPECT_FALSE(Ov);
  APInt(8, 0xFF).sshl_ov(APInt(8, 7), Ov); // -1 << 7 = -128 fits
  EXPECT_FALSE(Ov);
  APInt(8, 0x7F).sadd_ov(APInt(8, 1), Ov);
  EXPECT_TRUE(Ov);
  APInt(8, 0x80).ssub_ov(APInt(8, 1), Ov);
  EXPECT_TRUE(Ov);
  // -128 + 127 = -1: operands of opposite sign cannot overflow a signed sum.
  APInt(8, 0x80).sadd_ov(APInt(8, 0x7F), Ov);
  EXPECT_FALSE(Ov);
}

TEST(APIntTest, CompareNarrowSigned) {
  // As signed numbers these are -128 and 127, as unsigned 128 and 127, so the two orders disagree.
  // The sign must be taken from bit 7, not from the top of the stored word.
  APInt A(8, 0x80), B(8, 0x7F);
  EXPECT_EQ(-1, A.compareSigned(B));
  EXPECT_EQ(1, A.compare(B));
  EXPECT_TRUE(A.slt(B));
  EXPECT_TRUE(A.ugt(B));
  APInt W(200, 0);
  W.setBit(199);
  EXPECT_TRUE(W.slt(APInt(200, 1)));
  EXPECT_TRUE(W.ugt(APInt(200, 1)));
  // Bit 199 lies in the fourth word and the low word is zero, so comparing with a 64-bit number
  // has to look at the upper words.
  EXPECT_TRUE(W.ugt(uint64_t(-1)));
  EXPECT_TRUE(W.slt(int64_t(-1)));
}

TEST(APIntTest, WideDivision) {
  // 2^100 = 3q + 1 in 128 bits.
  APInt P100 = APInt::getOneBitSet(128, 100);
  APInt Three(128, 3);
  APInt Q = P100.udiv(Three);
  EXPECT_EQ((u128(1) << 100) / 3, value(Q));
  EXPECT_EQ(1u, P100.urem(Three).getZExtValue());
  EXPECT_EQ(P100, Q * Three + APInt(128, 1));

  // A window that needs the add-back step (the estimated digit is one too
  // large), with a divisor whose top bit is already set.
  u128 U = (u128(0x7FFFFFFF) << 96) | (u128(0x80000000) << 64);
  u128 V = (u128(0x80000000) << 64) | 1;
  // U / 2^95 is 0xFFFFFFFF, but that digit times V is larger than U by 0xFFFFFFFF. Adding V back
  // once lowers the digit to 0xFFFFFFFE and leaves 2^95 - 2^32 + 2 as the remainder.
  EXPECT_EQ(u128(0xFFFFFFFE), value(make(128, U).udiv(make(128, V))));
  EXPECT_EQ((u128(0x7FFFFFFFFFFFFFFFull) << 32) | 2,
            value(make(128, U).urem(make(128, V))));

  // (2^256 - 1) / (2^32 - 1): short division by one digit; the quotient has
  // a one in every 32-bit digit.
  APInt All256 = APInt::getAllOnesValue(256);
  APInt D(256, 0xFFFFFFFFu);
  APInt Q256 = All256.udiv(D);
  for (unsigned I = 0; I < 4; ++I)
    EXPECT_EQ(0x0000000100000001ull, Q256.getRawData()[I]) << I;
  EXPECT_TRUE(All256.urem(D).isNullValue());
  uint64_t Rem;
  APInt Q2(1, 0);
  APInt::udivrem(All256, 0xFFFFFFFFu, Q2, Rem);
  EXPECT_EQ(Q256, Q2);
  EXPECT_EQ(0u, Rem);

  // 4096 over 2048 bits: the digit arrays do not fit the stack area.
  // n = (2^2047 + 3)(2^2000 + 7) + 12345, built from its bits.
  APInt N(4096, 12345 + 21);
  // The product expands to 2^4047 + 7 * 2^2047 + 3 * 2^2000 + 21. The constructor supplied 21 +
  // 12345, and the next lines add the other terms.
  N += APInt::getOneBitSet(4096, 4047);
  N += APInt::getOneBitSet(4096, 2047) * APInt(4096, 7);
  N += APInt::getOneBitSet(4096, 2000) * APInt(4096, 3);
  APInt Div = APInt::getOneBitSet(4096, 2047) + APInt(4096, 3);
  APInt WantQ = APInt::getOneBitSet(4096, 2000) + APInt(4096, 7);
  EXPECT_EQ(WantQ, N.udiv(Div));
  // 12345 is below the divisor, so it is the whole remainder.
  EXPECT_EQ(APInt(4096, 12345), N.urem(Div));

  // Early cases: dividend 0, divisor 1, dividend below, equal, one word.
  APInt Big = APInt::getOneBitSet(300, 250) + APInt(300, 17);
  APInt Zero(300, 0), One(300, 1);
  EXPECT_TRUE(Zero.udiv(Big).isNullValue());
  EXPECT_TRUE(Zero.urem(Big).isNullValue());
  EXPECT_EQ(Big, Big.udiv(One));
  EXPECT_TRUE(Big.urem(One).isNullValue());
  EXPECT_TRUE(APInt(300, 5).udiv(Big).isNullValue());
  EXPECT_EQ(APInt(300, 5), APInt(300, 5).urem(Big));
  // Big and Big2 are both 251 bits long, so only a comparison of their words, not their lengths,
  // shows that the quotient is zero.
  APInt Big2 = Big + APInt(300, 1);
  EXPECT_TRUE(Big.udiv(Big2).isNullValue());
  EXPECT_EQ(Big, Big.urem(Big2));
  EXPECT_TRUE(Big.udiv(Big).isOneValue());
  EXPECT_TRUE(Big.urem(Big).isNullValue());
  EXPECT_EQ(APInt(300, 1000 / 7), APInt(300, 1000).udiv(APInt(300, 7)));
  EXPECT_EQ(APInt(300, 1000 % 7), APInt(300, 1000).urem(APInt(300, 7)));
  APInt::udivrem(Big, 1, Q2, Rem);
  EXPECT_EQ(Big, Q2);
  // Q2 still holds Big from the call before, so even this early case must overwrite the quotient.
  APInt::udivrem(APInt(300, 5), 9, Q2, Rem);
  EXPECT_TRUE(Q2.isNullValue());
  EXPECT_EQ(5u, Rem);
}

TEST(APIntTest, WideDivisionIdentity) {
  std::mt19937_64 Rng(12345);
  for (unsigned W : {129u, 192u, 256u, 1000u, 4096u}) {
    unsigned Words = APInt::getNumWords(W);
    for (int Iter = 0; Iter < 60; ++Iter) {
      // Both vectors start as zeros; the divisor words above DWords stay zero, which gives
      // divisors from one word up to the full width.
      std::vector<uint64_t> NW(Words), DW(Words);
      for (auto &X : NW)
        X = Rng();
      unsigned DWords = 1 + Rng() % Words;
      for (unsigned I = 0; I < DWords; ++I)
        DW[I] = Rng();
      if (Rng() % 3 == 0)
        DW[DWords - 1] >>= Rng() % 64; // vary the normalisation shift
      if (Rng() % 4 == 0)
        DW[DWords - 1] |= uint64_t(1) << 63; // no shift at all
      APInt N(W, NW), D(W, DW);
      if (D.isNullValue())
        continue;
      N.lshrInPlace(Rng() % W); // dividends of every size
      APInt Q = N.udiv(D), R = N.urem(D);
      SCOPED_TRACE(testing::Message() << "width " << W << " iter " << Iter);
      // N = Q * D + R alone would also accept a quotient that is too small. Together with R < D it
      // admits just one pair.
      EXPECT_TRUE(R.ult(D));
      EXPECT_EQ(N, Q * D + R);
      APInt Q2(1, 0), R2(1, 0);
      APInt::udivrem(N, D, Q2, R2);
      EXPECT_EQ(Q, Q2);
      EXPECT_EQ(R, R2);
      // Shifting by 0 to 63 varies the length of the divisor and can also leave zero, which is
      // skipped.
      uint64_t Small = Rng() >> (Rng() % 64);
      if (Small) {
        uint64_t Rem;
        APInt Q3 = N; // quotient written over the dividend
        APInt::udivrem(Q3, Small, Q3, Rem);
        EXPECT_EQ(N, Q3 * APInt(W, Small) + APInt(W, Rem));
        EXPECT_LT(Rem, Small);
      }
      // Signed forms keep the dividend's sign on the remainder.
      APInt SQ = N.sdiv(D), SR = N.srem(D);
      EXPECT_EQ(N, SQ * D + SR);
      // A zero remainder has no sign to compare, so it is let through first.
      EXPECT_TRUE(SR.isNullValue() || SR.isNegative() == N.isNegative());
    }
  }
}

TEST(APIntTest, SignedDivisionRounding) {
  // Each row is dividend, divisor, quotient and remainder. Quotients round toward zero: -7 / 2
  // gives -3 with remainder -1, where rounding down would give -4 with 1.
  const struct {
    int64_t A, B, Q, R;
  } Cases[] = {{-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {7, 2, 3, 1}};
  for (unsigned W : {8u, 64u, 130u})
    for (const auto &C : Cases) {
      // Sign extension fills the upper words at 130 bits; without it -7 would become a large
      // positive number.
      APInt A(W, static_cast<uint64_t>(C.A), true);
      APInt B(W, static_cast<uint64_t>(C.B), true);
      EXPECT_EQ(C.Q, A.sdiv(B).getSExtValue()) << W << " " << C.A << "/" << C.B;
      EXPECT_EQ(C.R, A.srem(B).getSExtValue()) << W << " " << C.A << "%" << C.B;
    }
}

TEST(APIntTest, ToStringLiterals) {
  // With Signed set, a negative value prints as a minus, then the prefix, then the magnitude: 255
  // in 8 bits is -1, hence "-0x1". Octal zero is "00", because the prefix is itself a 0. Digits
  // above 9 are capital letters.
  const struct {
    APInt V;
    unsigned Radix;
    bool Signed, Literal;
    const char *Text;
  } Cases[] = {
      {APInt(8, 255), 16, false, true, "0xFF"},
      {APInt(8, 255), 16, true, true, "-0x1"},
      {APInt(8, 0), 8, true, true, "00"},
      {APInt(8, 0), 16, true, false, "0"},
      {APInt(8, 5), 2, false, true, "0b101"},
      {APInt(8, 8), 8, false, true, "010"},
      {APInt(8, 200), 10, true, true, "-56"},
      {APInt(64, uint64_t(1) << 63), 10, true, false, "-9223372036854775808"},
      {APInt(64, ~uint64_t(0)), 10, false, false, "18446744073709551615"},
      {APInt(64, ~uint64_t(0)), 36, false, false, "3W5E11264SGSF"},
      {APInt(200, ~uint64_t(0), true), 10, true, false, "-1"},
      {APInt(200, ~uint64_t(0), true), 16, true, true, "-0x1"},
      {APInt(200, 255), 16, false, true, "0xFF"},
      {APInt(200, 0), 2, false, true, "0b0"},
      {APInt::getOneBitSet(200, 128) + APInt(200, 1), 16, false, false,
       "100000000000000000000000000000001"},
      {APInt::getOneBitSet(201, 200), 10, false, false,
       "1606938044258990275541962092341162602522202993782792835301376"},
      {APInt::getOneBitSet(201, 200), 10, true, false,
       "-1606938044258990275541962092341162602522202993782792835301376"},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.Text, str(C.V, C.Radix, C.Signed, C.Literal)) << C.Text;

  APInt Bit99 = APInt::getOneBitSet(100, 99);
  EXPECT_EQ("1" + std::string(99, '0'), str(Bit99, 2, false));
  // 200 bits at four bits a digit make 50 digits.
  EXPECT_EQ(std::string(50, 'F'),
            APInt(200, ~uint64_t(0), true).toString(16, false));

  std::string Printed;
  {
    // Printed is compared only after the stream has gone out of scope, so the check does not
    // depend on when the stream hands over its text.
    raw_string_ostream OS(Printed);
    OS << APInt(130, ~uint64_t(0), true) << " ";
    APInt(8, 0xFF).print(OS, false);
  }
  EXPECT_EQ("-1 255", Printed);

  // Appending keeps what was there.
  SmallString<16> S;
  S.push_back('[');
  APInt(16, 42).toString(S, 10, false);
  EXPECT_EQ("[42", std::string(S.data(), S.size()));
}

TEST(APIntTest, TextRoundTrips) {
  std::mt19937_64 Rng(5);
  for (unsigned W : TestWidths) {
    Ref R{W};
    for (int Iter = 0; Iter < 60; ++Iter) {
      u128 X = randomValue(Rng, R);
      APInt A = make(W, X);
      for (unsigned Radix : {2u, 8u, 10u, 16u, 36u}) {
        std::string U = A.toString(Radix, false);
        EXPECT_EQ(refString(X, Radix), U) << W << " radix " << Radix;
        EXPECT_EQ(A, APInt(W, U, Radix)) << U;
        std::string S = A.toString(Radix, true);
        // The negated pattern is read as an unsigned magnitude, which works for the minimum too:
        // for W = 8, 0x80 negates to itself and prints as "-128".
        std::string WantS = R.neg(X) ? "-" + refString(R.trunc(0 - X), Radix)
                                     : refString(X, Radix);
        EXPECT_EQ(WantS, S) << W << " radix " << Radix;
        EXPECT_EQ(A, APInt(W, S, Radix)) << S;
      }
    }
  }
  // Beyond 128 bits.
  for (unsigned W : {200u, 1000u}) {
    for (int Iter = 0; Iter < 10; ++Iter) {
      // The top word can hold bits above the width: 200 bits fill four words but use just 56 bits
      // of the last. The constructor drops the rest.
      std::vector<uint64_t> Words(APInt::getNumWords(W));
      for (auto &X : Words)
        X = Rng();
      APInt A(W, Words);
      // Radix 7 joins the list here; it is neither a power of two nor ten.
      for (unsigned Radix : {2u, 7u, 8u, 10u, 16u, 36u}) {
        EXPECT_EQ(A, APInt(W, A.toString(Radix, false), Radix)) << Radix;
        EXPECT_EQ(A, APInt(W, A.toString(Radix, true), Radix)) << Radix;
      }
    }
  }
  // Text is read modulo 2 to the width, in either letter case.
  EXPECT_EQ(APInt(8, 0x34), APInt(8, "1234", 16));
  EXPECT_EQ(APInt(16, 0xABCD), APInt(16, "abCD", 16));
  // A leading plus is accepted, and z stands for 35, the highest digit of radix 36.
  EXPECT_EQ(APInt(16, 35), APInt(16, "+z", 36));
  EXPECT_EQ(APInt(8, 0xFF), APInt(8, "-1", 10));
}

TEST(APSIntTest, CompareValues) {
  // The second argument of APSInt is true for unsigned. Want is the order of the numbers meant,
  // not of their bits: signed 0x80 in 8 bits and signed 0xFF80 in 16 bits are both -128, so they
  // are equal, while unsigned 0x80 is 128 and greater.
  const struct {
    APSInt A, B;
    int Want;
  } Cases[] = {
      {APSInt(APInt(8, 255), true), APSInt(APInt(8, 255), false), 1},
      {APSInt(APInt(8, 255), false), APSInt(APInt(8, 255), true), -1},
      {APSInt(APInt(8, 1), true), APSInt(APInt(16, 1), false), 0},
      {APSInt(APInt(8, 0x80), false), APSInt(APInt(16, 0xFF80), false), 0},
      {APSInt(APInt(8, 0x80), true), APSInt(APInt(16, 0xFF80), false), 1},
      {APSInt(APInt(16, 0x80), false), APSInt(APInt(8, 0x80), true), 0},
      {APSInt(APInt(200, 1), true), APSInt(APInt(8, 0xFF), false), 1},
      {APSInt(APInt(64, 5), true), APSInt(APInt(64, 7), true), -1},
      {APSInt(APInt(64, uint64_t(-5)), false), APSInt(APInt(64, 7), false), -1},
      {APSInt(APInt(64, uint64_t(-5)), true), APSInt(APInt(64, 7), false), 1},
  };
  for (size_t I = 0; I < sizeof(Cases) / sizeof(Cases[0]); ++I) {
    EXPECT_EQ(Cases[I].Want, APSInt::compareValues(Cases[I].A, Cases[I].B))
        << I;
    // Swapping the operands must flip the sign of the answer, which also exercises each mix of
    // widths and signedness the other way round.
    EXPECT_EQ(-Cases[I].Want, APSInt::compareValues(Cases[I].B, Cases[I].A))
        << I;
  }
  // The same bits mean -1 when signed and 255 when unsigned, so only the first equals -1.
  EXPECT_TRUE(APSInt(APInt(8, 0xFF), false) == -1);
  EXPECT_FALSE(APSInt(APInt(8, 0xFF), true) == -1);
}

TEST(APSIntTest, SignednessPicksTheOperation) {
  // The same byte is -16 in S and 240 in U. Shifted right by two, that is -4 (0xFC) and 60 (0x3C).
  APSInt S(APInt(8, 0xF0), false), U(APInt(8, 0xF0), true);
  EXPECT_EQ(0xFCu, (S >> 2).getZExtValue());
  EXPECT_TRUE((S >> 2).isSigned());
  EXPECT_EQ(0x3Cu, (U >> 2).getZExtValue());
  EXPECT_TRUE((U >> 2).isUnsigned());
  // Shifting by the full width leaves only copies of the sign bit when signed, and zero when
  // unsigned.
  EXPECT_EQ(0xFFu, (S >> 8).getZExtValue());
  EXPECT_EQ(0u, (U >> 8).getZExtValue());

  EXPECT_EQ(-16, S.extend(32).getExtValue());
  EXPECT_EQ(240, U.extend(32).getExtValue());
  APSInt Two(APInt(8, 2), false), UTwo(APInt(8, 2), true);
  EXPECT_EQ(-8, (S / Two).getExtValue());
  EXPECT_EQ(120, (U / UTwo).getExtValue());
  EXPECT_TRUE(S < Two);
  EXPECT_TRUE(UTwo < U);
  EXPECT_EQ("-16", S.toString(10));
  EXPECT_EQ("240", U.toString(10));

  APSInt Post = Two;
  // The postfix form returns the value from before the step, so Old stays 2 while Post becomes 3.
  APSInt Old = Post++;
  EXPECT_EQ(2, Old.getExtValue());
  EXPECT_EQ(3, Post.getExtValue());
  EXPECT_TRUE(APSInt().isUnsigned());
}

} // namespace
