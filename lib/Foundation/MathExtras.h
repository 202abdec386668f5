//===- MathExtras.h - Bit counting, alignment and overflow helpers --*- C++
//-*-===//
//
// Small arithmetic helpers over fixed-width integers: bit counts, powers of
// two, logarithms, alignment, range checks, sign extension, masks, byte
// swaps and saturating arithmetic. Every function is defined for zero and for
// full-width inputs (no shift by the width, no signed overflow). Header only.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_MATHEXTRAS_H
#define OVRA_FOUNDATION_MATHEXTRAS_H

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace ovra {

/// What the bit-search functions return for a zero input. Every choice is
/// defined; ZB_Undefined is accepted for source compatibility and behaves as
/// the default of each function.
enum ZeroBehavior {
  ZB_Undefined,
  ZB_Max,  ///< the all-ones value of the type
  ZB_Width ///< the bit width of the type
};

namespace detail {
template <typename T>
using EnableIfUnsigned =
    typename std::enable_if<std::numeric_limits<T>::is_integer &&
                                !std::numeric_limits<T>::is_signed,
                            int>::type;
} // namespace detail

/// Number of zero bits below the lowest set bit; the width for zero.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline unsigned countTrailingZeros(T Val, ZeroBehavior ZB = ZB_Width) {
  constexpr unsigned Bits = std::numeric_limits<T>::digits;
  if (Val == 0)
    return ZB == ZB_Max ? std::numeric_limits<unsigned>::max() : Bits;
  if constexpr (Bits <= 32)
    return static_cast<unsigned>(__builtin_ctz(static_cast<uint32_t>(Val)));
  return static_cast<unsigned>(__builtin_ctzll(static_cast<uint64_t>(Val)));
}

/// Number of zero bits above the highest set bit; the width for zero.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline unsigned countLeadingZeros(T Val, ZeroBehavior ZB = ZB_Width) {
  constexpr unsigned Bits = std::numeric_limits<T>::digits;
  if (Val == 0)
    return ZB == ZB_Max ? std::numeric_limits<unsigned>::max() : Bits;
  if constexpr (Bits <= 32)
    return static_cast<unsigned>(__builtin_clz(static_cast<uint32_t>(Val))) -
           (32 - Bits);
  return static_cast<unsigned>(__builtin_clzll(static_cast<uint64_t>(Val))) -
         (64 - Bits);
}

/// Index of the lowest set bit; all ones (or the width) for zero.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T findFirstSet(T Val, ZeroBehavior ZB = ZB_Max) {
  if (Val == 0)
    return ZB == ZB_Width ? static_cast<T>(std::numeric_limits<T>::digits)
                          : std::numeric_limits<T>::max();
  return static_cast<T>(countTrailingZeros(Val));
}

/// Index of the highest set bit; all ones (or the width) for zero.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T findLastSet(T Val, ZeroBehavior ZB = ZB_Max) {
  if (Val == 0)
    return ZB == ZB_Width ? static_cast<T>(std::numeric_limits<T>::digits)
                          : std::numeric_limits<T>::max();
  return static_cast<T>(std::numeric_limits<T>::digits - 1 -
                        countLeadingZeros(Val));
}

template <typename T, detail::EnableIfUnsigned<T> = 0>
inline unsigned countLeadingOnes(T Val) {
  return countLeadingZeros(static_cast<T>(~Val));
}

template <typename T, detail::EnableIfUnsigned<T> = 0>
inline unsigned countTrailingOnes(T Val) {
  return countTrailingZeros(static_cast<T>(~Val));
}

/// Number of set bits.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline unsigned countPopulation(T Val) {
  if constexpr (std::numeric_limits<T>::digits <= 32)
    return static_cast<unsigned>(
        __builtin_popcount(static_cast<uint32_t>(Val)));
  return static_cast<unsigned>(
      __builtin_popcountll(static_cast<uint64_t>(Val)));
}

/// A value whose low N bits are set; N may be 0 or the full width.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T maskTrailingOnes(unsigned N) {
  constexpr unsigned Bits = std::numeric_limits<T>::digits;
  assert(N <= Bits && "Invalid bit index");
  if (N == 0)
    return T(0);
  if (N >= Bits)
    return std::numeric_limits<T>::max();
  return static_cast<T>((T(1) << N) - 1);
}

/// A value whose high N bits are set; N may be 0 or the full width.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T maskLeadingOnes(unsigned N) {
  constexpr unsigned Bits = std::numeric_limits<T>::digits;
  return static_cast<T>(~maskTrailingOnes<T>(N >= Bits ? 0 : Bits - N));
}

template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T maskTrailingZeros(unsigned N) {
  return maskLeadingOnes<T>(std::numeric_limits<T>::digits - N);
}

template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T maskLeadingZeros(unsigned N) {
  return maskTrailingOnes<T>(std::numeric_limits<T>::digits - N);
}

inline constexpr uint32_t Hi_32(uint64_t Value) {
  return static_cast<uint32_t>(Value >> 32);
}
inline constexpr uint32_t Lo_32(uint64_t Value) {
  return static_cast<uint32_t>(Value);
}
inline constexpr uint64_t Make_64(uint32_t High, uint32_t Low) {
  return (static_cast<uint64_t>(High) << 32) | Low;
}

/// True when x fits in N unsigned bits.
template <unsigned N> inline constexpr bool isUInt(uint64_t X) {
  static_assert(N > 0, "isUInt<0> makes no sense");
  return N >= 64 || X < (UINT64_C(1) << (N >= 64 ? 0 : N));
}

/// True when x fits in N signed (two's complement) bits.
template <unsigned N> inline constexpr bool isInt(int64_t X) {
  static_assert(N > 0, "isInt<0> makes no sense");
  return N >= 64 || (-(INT64_C(1) << (N >= 64 ? 0 : N - 1)) <= X &&
                     X < (INT64_C(1) << (N >= 64 ? 0 : N - 1)));
}

/// Largest value of N unsigned bits, 1 <= N <= 64.
inline uint64_t maxUIntN(uint64_t N) {
  assert(N > 0 && N <= 64 && "integer width out of range");
  return UINT64_MAX >> (64 - N);
}

/// Smallest value of N signed bits, 1 <= N <= 64.
inline int64_t minIntN(int64_t N) {
  assert(N > 0 && N <= 64 && "integer width out of range");
  if (N == 64)
    return INT64_MIN;
  return -(INT64_C(1) << (N - 1));
}

/// Largest value of N signed bits, 1 <= N <= 64.
inline int64_t maxIntN(int64_t N) {
  assert(N > 0 && N <= 64 && "integer width out of range");
  if (N == 64)
    return INT64_MAX;
  return (INT64_C(1) << (N - 1)) - 1;
}

inline bool isUIntN(unsigned N, uint64_t X) {
  return N >= 64 || (N > 0 && X <= maxUIntN(N));
}

inline bool isIntN(unsigned N, int64_t X) {
  return N >= 64 || (N > 0 && minIntN(N) <= X && X <= maxIntN(N));
}

/// True for a non-empty run of ones starting at bit 0 (0b0111).
inline constexpr bool isMask_32(uint32_t Value) {
  return Value && ((Value + 1) & Value) == 0;
}
inline constexpr bool isMask_64(uint64_t Value) {
  return Value && ((Value + 1) & Value) == 0;
}
/// True for a non-empty run of ones anywhere (0b0111000).
inline constexpr bool isShiftedMask_32(uint32_t Value) {
  return Value && isMask_32((Value - 1) | Value);
}
inline constexpr bool isShiftedMask_64(uint64_t Value) {
  return Value && isMask_64((Value - 1) | Value);
}

inline constexpr bool isPowerOf2_32(uint32_t Value) {
  return Value && !(Value & (Value - 1));
}
inline constexpr bool isPowerOf2_64(uint64_t Value) {
  return Value && !(Value & (Value - 1));
}

/// Floor of log2; all ones (as unsigned) for zero.
inline unsigned Log2_32(uint32_t Value) {
  return 31u - countLeadingZeros(Value);
}
inline unsigned Log2_64(uint64_t Value) {
  return 63u - countLeadingZeros(Value);
}
/// Ceiling of log2; 32 (64) for zero, like the bit count of Value - 1.
inline unsigned Log2_32_Ceil(uint32_t Value) {
  return 32u - countLeadingZeros(static_cast<uint32_t>(Value - 1));
}
inline unsigned Log2_64_Ceil(uint64_t Value) {
  return 64u - countLeadingZeros(static_cast<uint64_t>(Value - 1));
}

/// The least power of two strictly greater than A; 0 when none fits.
inline constexpr uint64_t NextPowerOf2(uint64_t A) {
  A |= (A >> 1);
  A |= (A >> 2);
  A |= (A >> 4);
  A |= (A >> 8);
  A |= (A >> 16);
  A |= (A >> 32);
  return A + 1;
}

/// The least power of two >= A; 0 for 0 and when none fits.
inline uint64_t PowerOf2Ceil(uint64_t A) {
  if (!A)
    return 0;
  return NextPowerOf2(A - 1);
}

/// The greatest power of two <= A; 0 for 0.
inline uint64_t PowerOf2Floor(uint64_t A) {
  if (!A)
    return 0;
  return UINT64_C(1) << (63 - countLeadingZeros(A));
}

/// The least value >= Value that is Skew modulo Align. Align must not be 0.
/// Wraps modulo 2^64 when the result does not fit.
inline uint64_t alignTo(uint64_t Value, uint64_t Align, uint64_t Skew = 0) {
  assert(Align != 0u && "Align can't be 0.");
  Skew %= Align;
  return (Value + Align - 1 - Skew) / Align * Align + Skew;
}

/// Value rounded down to a multiple of Align (plus Skew).
inline uint64_t alignDown(uint64_t Value, uint64_t Align, uint64_t Skew = 0) {
  assert(Align != 0u && "Align can't be 0.");
  Skew %= Align;
  return (Value - Skew) / Align * Align + Skew;
}

/// Addr rounded up to a multiple of Alignment, a power of two.
inline uintptr_t alignAddr(const void *Addr, size_t Alignment) {
  assert(Alignment && isPowerOf2_64(static_cast<uint64_t>(Alignment)) &&
         "Alignment is not a power of two!");
  uintptr_t A = reinterpret_cast<uintptr_t>(Addr);
  return (A + Alignment - 1) & ~static_cast<uintptr_t>(Alignment - 1);
}

/// Bytes to add to Addr to reach the next multiple of Alignment.
inline size_t alignmentAdjustment(const void *Addr, size_t Alignment) {
  return alignAddr(Addr, Alignment) - reinterpret_cast<uintptr_t>(Addr);
}

/// Bytes to add to Value to reach the next multiple of Align.
inline uint64_t offsetToAlignment(uint64_t Value, uint64_t Align) {
  return alignTo(Value, Align) - Value;
}

/// Ceiling of Numerator / Denominator without overflow.
inline uint64_t divideCeil(uint64_t Numerator, uint64_t Denominator) {
  assert(Denominator && "Division by zero");
  return Numerator / Denominator + (Numerator % Denominator != 0);
}

inline uint64_t GreatestCommonDivisor64(uint64_t A, uint64_t B) {
  while (B) {
    uint64_t T = B;
    B = A % B;
    A = T;
  }
  return A;
}

namespace detail {
// The low B bits of X as a signed value of the same width; 0 for B == 0.
template <typename S, typename U> inline S signExtend(U X, unsigned B) {
  constexpr unsigned Width = sizeof(U) * 8;
  assert(B <= Width && "Bit width out of range.");
  if (B == 0)
    return 0;
  return static_cast<S>(X << (Width - B)) >> (Width - B);
}
} // namespace detail

/// Sign-extends the low B bits of X, 0 < B <= 32.
template <unsigned B> inline int32_t SignExtend32(uint32_t X) {
  static_assert(B > 0 && B <= 32, "Bit width out of range.");
  return detail::signExtend<int32_t>(X, B);
}
inline int32_t SignExtend32(uint32_t X, unsigned B) {
  assert(B > 0 && "Bit width out of range.");
  return detail::signExtend<int32_t>(X, B);
}

/// Sign-extends the low B bits of X, 0 < B <= 64.
template <unsigned B> inline int64_t SignExtend64(uint64_t X) {
  static_assert(B > 0 && B <= 64, "Bit width out of range.");
  return detail::signExtend<int64_t>(X, B);
}
inline int64_t SignExtend64(uint64_t X, unsigned B) {
  assert(B > 0 && "Bit width out of range.");
  return detail::signExtend<int64_t>(X, B);
}

template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T absoluteDifference(T X, T Y) {
  return X > Y ? (X - Y) : (Y - X);
}

/// X + Y, clamped to the type's maximum; sets *ResultOverflowed when clamped.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T SaturatingAdd(T X, T Y, bool *ResultOverflowed = nullptr) {
  bool Dummy;
  bool &Overflowed = ResultOverflowed ? *ResultOverflowed : Dummy;
  T Z = static_cast<T>(X + Y);
  Overflowed = (Z < X || Z < Y);
  return Overflowed ? std::numeric_limits<T>::max() : Z;
}

/// X * Y, clamped to the type's maximum; sets *ResultOverflowed when clamped.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T SaturatingMultiply(T X, T Y, bool *ResultOverflowed = nullptr) {
  bool Dummy;
  bool &Overflowed = ResultOverflowed ? *ResultOverflowed : Dummy;
  T Z;
  Overflowed = __builtin_mul_overflow(X, Y, &Z);
  return Overflowed ? std::numeric_limits<T>::max() : Z;
}

/// X * Y + A, clamped to the type's maximum.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T SaturatingMultiplyAdd(T X, T Y, T A,
                               bool *ResultOverflowed = nullptr) {
  bool Dummy;
  bool &Overflowed = ResultOverflowed ? *ResultOverflowed : Dummy;
  T Product = SaturatingMultiply(X, Y, &Overflowed);
  if (Overflowed)
    return Product;
  return SaturatingAdd(A, Product, &Overflowed);
}

inline constexpr uint16_t ByteSwap_16(uint16_t Value) {
  return static_cast<uint16_t>((Value << 8) | (Value >> 8));
}
inline uint32_t ByteSwap_32(uint32_t Value) { return __builtin_bswap32(Value); }
inline uint64_t ByteSwap_64(uint64_t Value) { return __builtin_bswap64(Value); }

inline uint8_t ByteSwap(uint8_t Value) { return Value; }
inline uint16_t ByteSwap(uint16_t Value) { return ByteSwap_16(Value); }
inline uint32_t ByteSwap(uint32_t Value) { return ByteSwap_32(Value); }
inline uint64_t ByteSwap(uint64_t Value) { return ByteSwap_64(Value); }
inline int16_t ByteSwap(int16_t Value) {
  return static_cast<int16_t>(ByteSwap_16(static_cast<uint16_t>(Value)));
}
inline int32_t ByteSwap(int32_t Value) {
  return static_cast<int32_t>(ByteSwap_32(static_cast<uint32_t>(Value)));
}
inline int64_t ByteSwap(int64_t Value) {
  return static_cast<int64_t>(ByteSwap_64(static_cast<uint64_t>(Value)));
}

/// The bits of Val in reverse order.
template <typename T, detail::EnableIfUnsigned<T> = 0>
inline T reverseBits(T Val) {
  T Result = 0;
  for (unsigned I = 0; I < std::numeric_limits<T>::digits; ++I) {
    Result = static_cast<T>((Result << 1) | (Val & 1));
    Val = static_cast<T>(Val >> 1);
  }
  return Result;
}

} // namespace ovra

#endif // OVRA_FOUNDATION_MATHEXTRAS_H
