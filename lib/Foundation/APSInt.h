//===- APSInt.h - Integers of any width with a signedness flag ---*- C++
//-*-===//
//
// APSInt is an APInt that knows whether it is signed or unsigned, so that
// comparison, division, remainder, right shift and extension pick the right
// form by themselves. Unsigned unless told otherwise. Owns its storage like
// APInt.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_APSINT_H
#define OVRA_FOUNDATION_APSINT_H

#include "Foundation/APInt.h"

namespace ovra {

class APSInt : public APInt {
  bool IsUnsigned;

public:
  /// A 1-bit unsigned zero.
  APSInt() : IsUnsigned(true) {}

  /// Zero of \p BitWidth bits.
  explicit APSInt(unsigned BitWidth, bool IsUnsigned = true)
      : APInt(BitWidth, 0), IsUnsigned(IsUnsigned) {}

  explicit APSInt(APInt I, bool IsUnsigned = true)
      : APInt(std::move(I)), IsUnsigned(IsUnsigned) {}

  /// Replaces the value, keeping the signedness.
  APSInt &operator=(APInt RHS) {
    APInt::operator=(std::move(RHS));
    return *this;
  }
  APSInt &operator=(uint64_t RHS) {
    APInt::operator=(RHS);
    return *this;
  }

  bool isSigned() const { return !IsUnsigned; }
  bool isUnsigned() const { return IsUnsigned; }
  void setIsUnsigned(bool Val) { IsUnsigned = Val; }
  void setIsSigned(bool Val) { IsUnsigned = !Val; }

  /// Appends the value in \p Radix, with '-' when it is signed and negative.
  void toString(SmallVectorImpl<char> &Str, unsigned Radix = 10) const {
    APInt::toString(Str, Radix, isSigned());
  }
  std::string toString(unsigned Radix) const {
    return APInt::toString(Radix, isSigned());
  }

  /// The value extended to 64 bits by its own signedness.
  int64_t getExtValue() const {
    return isSigned() ? getSExtValue() : static_cast<int64_t>(getZExtValue());
  }

  APSInt trunc(unsigned Width) const {
    return APSInt(APInt::trunc(Width), IsUnsigned);
  }
  APSInt extend(unsigned Width) const {
    if (IsUnsigned)
      return APSInt(zext(Width), IsUnsigned);
    return APSInt(sext(Width), IsUnsigned);
  }
  APSInt extOrTrunc(unsigned Width) const {
    if (IsUnsigned)
      return APSInt(zextOrTrunc(Width), IsUnsigned);
    return APSInt(sextOrTrunc(Width), IsUnsigned);
  }

  // Operations whose form depends on the signedness; both operands must
  // agree on it.
  APSInt operator/(const APSInt &RHS) const {
    assert(IsUnsigned == RHS.IsUnsigned && "signedness mismatch");
    return IsUnsigned ? APSInt(udiv(RHS), true) : APSInt(sdiv(RHS), false);
  }
  APSInt operator%(const APSInt &RHS) const {
    assert(IsUnsigned == RHS.IsUnsigned && "signedness mismatch");
    return IsUnsigned ? APSInt(urem(RHS), true) : APSInt(srem(RHS), false);
  }
  APSInt &operator/=(const APSInt &RHS) { return *this = *this / RHS; }
  APSInt &operator%=(const APSInt &RHS) { return *this = *this % RHS; }

  /// Logical shift for an unsigned value, arithmetic for a signed one.
  APSInt operator>>(unsigned Amt) const {
    return IsUnsigned ? APSInt(lshr(Amt), true) : APSInt(ashr(Amt), false);
  }
  APSInt &operator>>=(unsigned Amt) {
    if (IsUnsigned)
      lshrInPlace(Amt);
    else
      ashrInPlace(Amt);
    return *this;
  }
  APSInt operator<<(unsigned Bits) const {
    return APSInt(static_cast<const APInt &>(*this) << Bits, IsUnsigned);
  }
  APSInt &operator<<=(unsigned Amt) {
    static_cast<APInt &>(*this) <<= Amt;
    return *this;
  }

  bool operator<(const APSInt &RHS) const {
    assert(IsUnsigned == RHS.IsUnsigned && "signedness mismatch");
    return IsUnsigned ? ult(RHS) : slt(RHS);
  }
  bool operator>(const APSInt &RHS) const {
    assert(IsUnsigned == RHS.IsUnsigned && "signedness mismatch");
    return IsUnsigned ? ugt(RHS) : sgt(RHS);
  }
  bool operator<=(const APSInt &RHS) const {
    assert(IsUnsigned == RHS.IsUnsigned && "signedness mismatch");
    return IsUnsigned ? ule(RHS) : sle(RHS);
  }
  bool operator>=(const APSInt &RHS) const {
    assert(IsUnsigned == RHS.IsUnsigned && "signedness mismatch");
    return IsUnsigned ? uge(RHS) : sge(RHS);
  }
  bool operator==(const APSInt &RHS) const {
    assert(IsUnsigned == RHS.IsUnsigned && "signedness mismatch");
    return eq(RHS);
  }
  bool operator!=(const APSInt &RHS) const { return !(*this == RHS); }
  /// Compares mathematical values, whatever the widths.
  bool operator==(int64_t RHS) const {
    return compareValues(*this, get(RHS)) == 0;
  }
  bool operator!=(int64_t RHS) const { return !(*this == RHS); }

  // Arithmetic keeping the signedness of the left operand.
  APSInt operator++(int) {
    APSInt Old(*this);
    APInt::operator++();
    return Old;
  }
  APSInt operator--(int) {
    APSInt Old(*this);
    APInt::operator--();
    return Old;
  }
  APSInt &operator++() {
    APInt::operator++();
    return *this;
  }
  APSInt &operator--() {
    APInt::operator--();
    return *this;
  }
  APSInt &operator+=(const APSInt &RHS) {
    APInt::operator+=(RHS);
    return *this;
  }
  APSInt &operator-=(const APSInt &RHS) {
    APInt::operator-=(RHS);
    return *this;
  }
  APSInt &operator*=(const APSInt &RHS) {
    APInt::operator*=(RHS);
    return *this;
  }
  APSInt &operator&=(const APSInt &RHS) {
    APInt::operator&=(RHS);
    return *this;
  }
  APSInt &operator|=(const APSInt &RHS) {
    APInt::operator|=(RHS);
    return *this;
  }
  APSInt &operator^=(const APSInt &RHS) {
    APInt::operator^=(RHS);
    return *this;
  }
  APSInt operator+(const APSInt &RHS) const {
    return APSInt(static_cast<const APInt &>(*this) + RHS, IsUnsigned);
  }
  APSInt operator-(const APSInt &RHS) const {
    return APSInt(static_cast<const APInt &>(*this) - RHS, IsUnsigned);
  }
  APSInt operator*(const APSInt &RHS) const {
    return APSInt(static_cast<const APInt &>(*this) * RHS, IsUnsigned);
  }
  APSInt operator&(const APSInt &RHS) const {
    return APSInt(static_cast<const APInt &>(*this) & RHS, IsUnsigned);
  }
  APSInt operator|(const APSInt &RHS) const {
    return APSInt(static_cast<const APInt &>(*this) | RHS, IsUnsigned);
  }
  APSInt operator^(const APSInt &RHS) const {
    return APSInt(static_cast<const APInt &>(*this) ^ RHS, IsUnsigned);
  }
  APSInt operator-() const {
    return APSInt(-static_cast<const APInt &>(*this), IsUnsigned);
  }
  APSInt operator~() const {
    return APSInt(~static_cast<const APInt &>(*this), IsUnsigned);
  }

  static APSInt getMaxValue(unsigned NumBits, bool Unsigned) {
    return APSInt(Unsigned ? APInt::getMaxValue(NumBits)
                           : APInt::getSignedMaxValue(NumBits),
                  Unsigned);
  }
  static APSInt getMinValue(unsigned NumBits, bool Unsigned) {
    return APSInt(Unsigned ? APInt::getMinValue(NumBits)
                           : APInt::getSignedMinValue(NumBits),
                  Unsigned);
  }

  /// -1, 0 or 1 comparing the mathematical values of \p I1 and \p I2 across
  /// widths and signedness.
  static int compareValues(const APSInt &I1, const APSInt &I2);
  static bool isSameValue(const APSInt &I1, const APSInt &I2) {
    return compareValues(I1, I2) == 0;
  }

  /// A signed 64-bit APSInt.
  static APSInt get(int64_t X) {
    return APSInt(APInt(64, static_cast<uint64_t>(X)), false);
  }
  /// An unsigned 64-bit APSInt.
  static APSInt getUnsigned(uint64_t X) { return APSInt(APInt(64, X), true); }
};

inline bool operator==(int64_t V1, const APSInt &V2) { return V2 == V1; }
inline bool operator!=(int64_t V1, const APSInt &V2) { return V2 != V1; }

} // namespace ovra

#endif // OVRA_FOUNDATION_APSINT_H
