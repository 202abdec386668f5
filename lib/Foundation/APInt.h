//===- APInt.h - Integers of any fixed bit width -----------------*- C++
//-*-===//
//
// APInt is an integer of a fixed bit width (1 or more) with two's-complement
// wrap-around arithmetic. Widths up to 64 live in one word inside the object;
// wider values own a heap array of 64-bit words, least significant first.
// Bits above the width are always zero. Binary operations take operands of
// one width; shift amounts given as numbers are at most the width.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_APINT_H
#define OVRA_FOUNDATION_APINT_H

#include "Foundation/ArrayRef.h"
#include "Foundation/MathExtras.h"
#include "Foundation/StringRef.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>

namespace ovra {

class raw_ostream;
template <typename T> class SmallVectorImpl;

class APInt {
public:
  typedef uint64_t WordType;
  static constexpr unsigned APINT_WORD_SIZE = sizeof(WordType);
  static constexpr unsigned APINT_BITS_PER_WORD = APINT_WORD_SIZE * 8;
  static constexpr WordType WORDTYPE_MAX = ~WordType(0);

  /// Value \p Val in \p NumBits bits; when \p IsSigned and Val is negative as
  /// a signed 64-bit number, the bits above 64 are ones.
  APInt(unsigned NumBits, uint64_t Val, bool IsSigned = false)
      : Width(NumBits) {
    assert(Width && "bit width must be at least 1");
    if (isSingleWord()) {
      Value.VAL = Val;
      clearUnusedBits();
    } else {
      initSlowCase(Val, IsSigned);
    }
  }

  /// The words of \p BigVal (least significant first), truncated or
  /// zero-extended to \p NumBits.
  APInt(unsigned NumBits, ArrayRef<uint64_t> BigVal);

  /// The value of \p Str in \p Radix (2 to 36), truncated to \p NumBits. The
  /// text is an optional '-' or '+' followed by at least one digit; letters
  /// stand for 10 to 35 in either case.
  APInt(unsigned NumBits, StringRef Str, uint8_t Radix);

  /// A 1-bit zero, so that APInt can live in containers.
  APInt() : Width(1) { Value.VAL = 0; }

  APInt(const APInt &That) : Width(That.Width) {
    if (isSingleWord())
      Value.VAL = That.Value.VAL;
    else
      initSlowCase(That);
  }

  APInt(APInt &&That) : Width(That.Width) {
    std::memcpy(&Value, &That.Value, sizeof(Value));
    That.Width = 0; // The source no longer owns an array.
  }

  ~APInt() {
    if (needsCleanup())
      freeWords(Value.pVal);
  }

  APInt &operator=(const APInt &RHS) {
    if (isSingleWord() && RHS.isSingleWord()) {
      Value.VAL = RHS.Value.VAL;
      Width = RHS.Width;
      return *this;
    }
    AssignSlowCase(RHS);
    return *this;
  }

  APInt &operator=(APInt &&That) {
    if (this == &That)
      return *this;
    if (needsCleanup())
      freeWords(Value.pVal);
    std::memcpy(&Value, &That.Value, sizeof(Value));
    Width = That.Width;
    That.Width = 0;
    return *this;
  }

  /// Keeps the width; the value becomes \p RHS truncated to it.
  APInt &operator=(uint64_t RHS) {
    if (isSingleWord()) {
      Value.VAL = RHS;
      return clearUnusedBits();
    }
    Value.pVal[0] = RHS;
    std::memset(Value.pVal + 1, 0, (getNumWords() - 1) * APINT_WORD_SIZE);
    return *this;
  }

  // Value constructors.
  static APInt getMaxValue(unsigned NumBits) {
    return getAllOnesValue(NumBits);
  }
  static APInt getMinValue(unsigned NumBits) { return APInt(NumBits, 0); }
  static APInt getSignedMaxValue(unsigned NumBits) {
    APInt API = getAllOnesValue(NumBits);
    API.clearBit(NumBits - 1);
    return API;
  }
  static APInt getSignedMinValue(unsigned NumBits) {
    APInt API(NumBits, 0);
    API.setBit(NumBits - 1);
    return API;
  }
  static APInt getAllOnesValue(unsigned NumBits) {
    return APInt(NumBits, WORDTYPE_MAX, true);
  }
  static APInt getNullValue(unsigned NumBits) { return APInt(NumBits, 0); }
  static APInt getOneBitSet(unsigned NumBits, unsigned BitNo) {
    APInt Res(NumBits, 0);
    Res.setBit(BitNo);
    return Res;
  }

  // Queries.
  bool isSingleWord() const { return Width <= APINT_BITS_PER_WORD; }
  unsigned getBitWidth() const { return Width; }
  unsigned getNumWords() const { return getNumWords(Width); }
  static unsigned getNumWords(unsigned BitWidth) {
    return (static_cast<uint64_t>(BitWidth) + APINT_BITS_PER_WORD - 1) /
           APINT_BITS_PER_WORD;
  }
  const uint64_t *getRawData() const {
    return isSingleWord() ? &Value.VAL : Value.pVal;
  }
  bool needsCleanup() const { return !isSingleWord(); }

  bool isNegative() const { return (*this)[Width - 1]; }
  bool isNonNegative() const { return !isNegative(); }
  bool isSignBitSet() const { return isNegative(); }
  bool isStrictlyPositive() const { return isNonNegative() && !isNullValue(); }
  bool isAllOnesValue() const {
    if (isSingleWord())
      return Value.VAL == WORDTYPE_MAX >> (APINT_BITS_PER_WORD - Width);
    return countTrailingOnesSlowCase() == Width;
  }
  bool isNullValue() const {
    if (isSingleWord())
      return Value.VAL == 0;
    return countLeadingZerosSlowCase() == Width;
  }
  bool isOneValue() const {
    if (isSingleWord())
      return Value.VAL == 1;
    return countLeadingZerosSlowCase() == Width - 1;
  }
  bool isMaxValue() const { return isAllOnesValue(); }
  bool isMinValue() const { return isNullValue(); }
  bool isMaxSignedValue() const {
    return !isNegative() && countTrailingOnes() == Width - 1;
  }
  bool isMinSignedValue() const {
    return isNegative() && countTrailingZeros() == Width - 1;
  }
  bool getBoolValue() const { return !isNullValue(); }
  bool operator!() const { return isNullValue(); }
  bool isPowerOf2() const {
    if (isSingleWord())
      return Value.VAL && !(Value.VAL & (Value.VAL - 1));
    return countPopulationSlowCase() == 1;
  }
  /// True when the value fits in \p N bits as an unsigned number.
  bool isIntN(unsigned N) const { return getActiveBits() <= N; }
  /// True when the value fits in \p N bits as a signed number.
  bool isSignedIntN(unsigned N) const { return getMinSignedBits() <= N; }

  bool operator[](unsigned BitPosition) const {
    assert(BitPosition < Width && "bit position out of range");
    return (maskBit(BitPosition) & getWord(BitPosition)) != 0;
  }

  /// Bits needed for the unsigned value: width minus leading zeros.
  unsigned getActiveBits() const { return Width - countLeadingZeros(); }
  unsigned getActiveWords() const {
    unsigned NumActiveBits = getActiveBits();
    return NumActiveBits ? getNumWords(NumActiveBits) : 1;
  }
  /// Bits needed for the signed value, sign bit included.
  unsigned getMinSignedBits() const {
    if (isNegative())
      return Width - countLeadingOnes() + 1;
    return getActiveBits() + 1;
  }
  /// The value zero-extended to 64 bits. REQUIRES: getActiveBits() <= 64.
  uint64_t getZExtValue() const {
    if (isSingleWord())
      return Value.VAL;
    assert(getActiveBits() <= 64 && "too many bits for uint64_t");
    return Value.pVal[0];
  }
  /// The value sign-extended to 64 bits. REQUIRES: getMinSignedBits() <= 64.
  int64_t getSExtValue() const {
    if (isSingleWord())
      return SignExtend64(Value.VAL, Width);
    assert(getMinSignedBits() <= 64 && "too many bits for int64_t");
    return static_cast<int64_t>(Value.pVal[0]);
  }
  /// The unsigned value, or \p Limit when it is greater than Limit.
  uint64_t getLimitedValue(uint64_t Limit = UINT64_MAX) const {
    return ugt(Limit) ? Limit : getZExtValue();
  }

  unsigned countLeadingZeros() const {
    if (isSingleWord()) {
      unsigned UnusedBits = APINT_BITS_PER_WORD - Width;
      return ovra::countLeadingZeros(Value.VAL) - UnusedBits;
    }
    return countLeadingZerosSlowCase();
  }
  unsigned countLeadingOnes() const {
    if (isSingleWord())
      return ovra::countLeadingZeros(
          static_cast<uint64_t>(~(Value.VAL << (APINT_BITS_PER_WORD - Width))));
    return countLeadingOnesSlowCase();
  }
  unsigned countTrailingZeros() const {
    if (isSingleWord()) {
      unsigned TrailingZeros = ovra::countTrailingZeros(Value.VAL);
      return TrailingZeros > Width ? Width : TrailingZeros;
    }
    return countTrailingZerosSlowCase();
  }
  unsigned countTrailingOnes() const {
    if (isSingleWord())
      return ovra::countTrailingZeros(static_cast<uint64_t>(~Value.VAL));
    return countTrailingOnesSlowCase();
  }
  unsigned countPopulation() const {
    if (isSingleWord())
      return static_cast<unsigned>(__builtin_popcountll(Value.VAL));
    return countPopulationSlowCase();
  }

  // Bit manipulation.
  void setAllBits() {
    if (isSingleWord())
      Value.VAL = WORDTYPE_MAX;
    else
      std::memset(Value.pVal, 0xFF, getNumWords() * APINT_WORD_SIZE);
    clearUnusedBits();
  }
  void clearAllBits() {
    if (isSingleWord())
      Value.VAL = 0;
    else
      std::memset(Value.pVal, 0, getNumWords() * APINT_WORD_SIZE);
  }
  void setBit(unsigned BitPosition) {
    assert(BitPosition < Width && "bit position out of range");
    WordType Mask = maskBit(BitPosition);
    if (isSingleWord())
      Value.VAL |= Mask;
    else
      Value.pVal[whichWord(BitPosition)] |= Mask;
  }
  void setSignBit() { setBit(Width - 1); }
  void clearBit(unsigned BitPosition) {
    assert(BitPosition < Width && "bit position out of range");
    WordType Mask = ~maskBit(BitPosition);
    if (isSingleWord())
      Value.VAL &= Mask;
    else
      Value.pVal[whichWord(BitPosition)] &= Mask;
  }
  void clearSignBit() { clearBit(Width - 1); }
  void flipBit(unsigned BitPosition) {
    if ((*this)[BitPosition])
      clearBit(BitPosition);
    else
      setBit(BitPosition);
  }
  void flipAllBits() {
    if (isSingleWord()) {
      Value.VAL ^= WORDTYPE_MAX;
      clearUnusedBits();
    } else {
      flipAllBitsSlowCase();
    }
  }
  /// Two's-complement negation in place.
  void negate() {
    flipAllBits();
    ++(*this);
  }

  // Arithmetic, all modulo 2 to the width.
  APInt &operator++();
  APInt operator++(int) {
    APInt API(*this);
    ++(*this);
    return API;
  }
  APInt &operator--();
  APInt operator--(int) {
    APInt API(*this);
    --(*this);
    return API;
  }
  APInt &operator+=(const APInt &RHS);
  APInt &operator+=(uint64_t RHS);
  APInt &operator-=(const APInt &RHS);
  APInt &operator-=(uint64_t RHS);
  APInt &operator*=(const APInt &RHS);
  APInt &operator*=(uint64_t RHS);
  APInt operator*(const APInt &RHS) const;

  APInt &operator&=(const APInt &RHS) {
    assert(Width == RHS.Width && "bit widths must be the same");
    if (isSingleWord())
      Value.VAL &= RHS.Value.VAL;
    else
      AndAssignSlowCase(RHS);
    return *this;
  }
  APInt &operator&=(uint64_t RHS) {
    if (isSingleWord()) {
      Value.VAL &= RHS;
      return *this;
    }
    Value.pVal[0] &= RHS;
    std::memset(Value.pVal + 1, 0, (getNumWords() - 1) * APINT_WORD_SIZE);
    return *this;
  }
  APInt &operator|=(const APInt &RHS) {
    assert(Width == RHS.Width && "bit widths must be the same");
    if (isSingleWord())
      Value.VAL |= RHS.Value.VAL;
    else
      OrAssignSlowCase(RHS);
    return *this;
  }
  APInt &operator|=(uint64_t RHS) {
    if (isSingleWord()) {
      Value.VAL |= RHS;
      return clearUnusedBits();
    }
    Value.pVal[0] |= RHS;
    return *this;
  }
  APInt &operator^=(const APInt &RHS) {
    assert(Width == RHS.Width && "bit widths must be the same");
    if (isSingleWord())
      Value.VAL ^= RHS.Value.VAL;
    else
      XorAssignSlowCase(RHS);
    return *this;
  }
  APInt &operator^=(uint64_t RHS) {
    if (isSingleWord()) {
      Value.VAL ^= RHS;
      return clearUnusedBits();
    }
    Value.pVal[0] ^= RHS;
    return *this;
  }

  // Shifts. An amount equal to the width shifts every bit out.
  APInt &operator<<=(unsigned ShiftAmt) {
    assert(ShiftAmt <= Width && "invalid shift amount");
    if (isSingleWord()) {
      if (ShiftAmt >= Width)
        Value.VAL = 0;
      else
        Value.VAL <<= ShiftAmt;
      return clearUnusedBits();
    }
    shlSlowCase(ShiftAmt);
    return *this;
  }
  /// Shift left by an amount held in an APInt; amounts above the width
  /// count as the width.
  APInt &operator<<=(const APInt &ShiftAmt) {
    *this <<= static_cast<unsigned>(ShiftAmt.getLimitedValue(Width));
    return *this;
  }
  APInt operator<<(unsigned Bits) const { return shl(Bits); }
  APInt operator<<(const APInt &Bits) const {
    APInt R(*this);
    R <<= Bits;
    return R;
  }
  APInt shl(unsigned ShiftAmt) const {
    APInt R(*this);
    R <<= ShiftAmt;
    return R;
  }
  APInt shl(const APInt &ShiftAmt) const { return *this << ShiftAmt; }

  void lshrInPlace(unsigned ShiftAmt) {
    assert(ShiftAmt <= Width && "invalid shift amount");
    if (isSingleWord()) {
      if (ShiftAmt >= Width)
        Value.VAL = 0;
      else
        Value.VAL >>= ShiftAmt;
      return;
    }
    lshrSlowCase(ShiftAmt);
  }
  APInt lshr(unsigned ShiftAmt) const {
    APInt R(*this);
    R.lshrInPlace(ShiftAmt);
    return R;
  }
  APInt lshr(const APInt &ShiftAmt) const {
    return lshr(static_cast<unsigned>(ShiftAmt.getLimitedValue(Width)));
  }

  void ashrInPlace(unsigned ShiftAmt) {
    assert(ShiftAmt <= Width && "invalid shift amount");
    if (isSingleWord()) {
      int64_t SExtVAL = SignExtend64(Value.VAL, Width);
      if (ShiftAmt >= Width)
        Value.VAL = SExtVAL < 0 ? WORDTYPE_MAX : 0;
      else
        Value.VAL = static_cast<uint64_t>(SExtVAL >> ShiftAmt);
      clearUnusedBits();
      return;
    }
    ashrSlowCase(ShiftAmt);
  }
  APInt ashr(unsigned ShiftAmt) const {
    APInt R(*this);
    R.ashrInPlace(ShiftAmt);
    return R;
  }
  APInt ashr(const APInt &ShiftAmt) const {
    return ashr(static_cast<unsigned>(ShiftAmt.getLimitedValue(Width)));
  }

  // Division. The divisor is never zero: callers check before dividing.
  APInt udiv(const APInt &RHS) const;
  APInt urem(const APInt &RHS) const;
  APInt sdiv(const APInt &RHS) const;
  APInt srem(const APInt &RHS) const;
  /// Quotient and remainder at once; \p Quotient may be \p LHS itself.
  static void udivrem(const APInt &LHS, const APInt &RHS, APInt &Quotient,
                      APInt &Remainder);
  static void udivrem(const APInt &LHS, uint64_t RHS, APInt &Quotient,
                      uint64_t &Remainder);

  // Signed and unsigned operations that also report overflow.
  APInt sadd_ov(const APInt &RHS, bool &Overflow) const;
  APInt uadd_ov(const APInt &RHS, bool &Overflow) const;
  APInt ssub_ov(const APInt &RHS, bool &Overflow) const;
  APInt usub_ov(const APInt &RHS, bool &Overflow) const;
  APInt sdiv_ov(const APInt &RHS, bool &Overflow) const;
  APInt smul_ov(const APInt &RHS, bool &Overflow) const;
  APInt umul_ov(const APInt &RHS, bool &Overflow) const;
  APInt sshl_ov(const APInt &Amt, bool &Overflow) const;
  APInt ushl_ov(const APInt &Amt, bool &Overflow) const;

  // Comparison.
  bool operator==(const APInt &RHS) const {
    assert(Width == RHS.Width && "comparison requires equal bit widths");
    if (isSingleWord())
      return Value.VAL == RHS.Value.VAL;
    return EqualSlowCase(RHS);
  }
  bool operator==(uint64_t Val) const {
    return (isSingleWord() || getActiveBits() <= 64) && getZExtValue() == Val;
  }
  bool operator!=(const APInt &RHS) const { return !(*this == RHS); }
  bool operator!=(uint64_t Val) const { return !(*this == Val); }
  bool eq(const APInt &RHS) const { return *this == RHS; }
  bool ne(const APInt &RHS) const { return !(*this == RHS); }

  /// -1, 0 or 1 comparing the values as unsigned numbers.
  int compare(const APInt &RHS) const;
  /// -1, 0 or 1 comparing the values as two's-complement signed numbers.
  int compareSigned(const APInt &RHS) const;

  bool ult(const APInt &RHS) const { return compare(RHS) < 0; }
  bool ult(uint64_t RHS) const {
    return (isSingleWord() || getActiveBits() <= 64) && getZExtValue() < RHS;
  }
  bool slt(const APInt &RHS) const { return compareSigned(RHS) < 0; }
  bool slt(int64_t RHS) const {
    return (!isSingleWord() && getMinSignedBits() > 64) ? isNegative()
                                                        : getSExtValue() < RHS;
  }
  bool ule(const APInt &RHS) const { return compare(RHS) <= 0; }
  bool ule(uint64_t RHS) const { return !ugt(RHS); }
  bool sle(const APInt &RHS) const { return compareSigned(RHS) <= 0; }
  bool sle(int64_t RHS) const { return !sgt(RHS); }
  bool ugt(const APInt &RHS) const { return !ule(RHS); }
  bool ugt(uint64_t RHS) const {
    return (!isSingleWord() && getActiveBits() > 64) || getZExtValue() > RHS;
  }
  bool sgt(const APInt &RHS) const { return !sle(RHS); }
  bool sgt(int64_t RHS) const {
    return (!isSingleWord() && getMinSignedBits() > 64) ? !isNegative()
                                                        : getSExtValue() > RHS;
  }
  bool uge(const APInt &RHS) const { return !ult(RHS); }
  bool uge(uint64_t RHS) const { return !ult(RHS); }
  bool sge(const APInt &RHS) const { return !slt(RHS); }
  bool sge(int64_t RHS) const { return !slt(RHS); }

  // Width changes.
  APInt trunc(unsigned NewWidth) const;
  APInt sext(unsigned NewWidth) const;
  APInt zext(unsigned NewWidth) const;
  APInt sextOrTrunc(unsigned NewWidth) const {
    return NewWidth > Width ? sext(NewWidth)
                            : NewWidth < Width ? trunc(NewWidth) : *this;
  }
  APInt zextOrTrunc(unsigned NewWidth) const {
    return NewWidth > Width ? zext(NewWidth)
                            : NewWidth < Width ? trunc(NewWidth) : *this;
  }
  APInt sextOrSelf(unsigned NewWidth) const {
    return NewWidth > Width ? sext(NewWidth) : *this;
  }
  APInt zextOrSelf(unsigned NewWidth) const {
    return NewWidth > Width ? zext(NewWidth) : *this;
  }

  // Text.
  /// Appends the value in \p Radix (2 to 36, upper-case letters); a negative
  /// signed value gets '-'. With \p FormatAsCLiteral (radix 2, 8, 10 or 16
  /// only) the prefix "0b", "0", "" or "0x" follows the sign.
  void toString(SmallVectorImpl<char> &Str, unsigned Radix, bool Signed,
                bool FormatAsCLiteral = false) const;
  std::string toString(unsigned Radix, bool Signed) const;
  void toStringUnsigned(SmallVectorImpl<char> &Str, unsigned Radix = 10) const {
    toString(Str, Radix, false);
  }
  void toStringSigned(SmallVectorImpl<char> &Str, unsigned Radix = 10) const {
    toString(Str, Radix, true);
  }
  void print(raw_ostream &OS, bool IsSigned) const;

  /// Multiplies the Parts-word numbers LHS and RHS into Dst (which must not
  /// overlap them), keeping Parts words. Returns true when the full product
  /// did not fit.
  static bool tcMultiply(WordType *Dst, const WordType *LHS,
                         const WordType *RHS, unsigned Parts);

private:
  union {
    uint64_t VAL;   // the value when the width is at most 64
    uint64_t *pVal; // the owned word array otherwise
  } Value;
  unsigned Width; // 0 only in a moved-from object

  static unsigned whichWord(unsigned BitPosition) {
    return BitPosition / APINT_BITS_PER_WORD;
  }
  static unsigned whichBit(unsigned BitPosition) {
    return BitPosition % APINT_BITS_PER_WORD;
  }
  static uint64_t maskBit(unsigned BitPosition) {
    return uint64_t(1) << whichBit(BitPosition);
  }
  uint64_t getWord(unsigned BitPosition) const {
    return isSingleWord() ? Value.VAL : Value.pVal[whichWord(BitPosition)];
  }

  /// Clears the bits above the width in the top word.
  APInt &clearUnusedBits() {
    unsigned WordBits = ((Width - 1) % APINT_BITS_PER_WORD) + 1;
    uint64_t Mask = WORDTYPE_MAX >> (APINT_BITS_PER_WORD - WordBits);
    if (isSingleWord())
      Value.VAL &= Mask;
    else
      Value.pVal[getNumWords() - 1] &= Mask;
    return *this;
  }

  static uint64_t *allocWords(unsigned NumWords, bool Zero);
  static void freeWords(uint64_t *Words);

  void initSlowCase(uint64_t Val, bool IsSigned);
  void initSlowCase(const APInt &That);
  void initFromArray(ArrayRef<uint64_t> BigVal);
  void fromString(unsigned NumBits, StringRef Str, uint8_t Radix);
  void AssignSlowCase(const APInt &RHS);
  /// Resizes the storage for \p NewWidth, dropping the value when the word
  /// count changes.
  void reallocate(unsigned NewWidth);

  bool EqualSlowCase(const APInt &RHS) const;
  void AndAssignSlowCase(const APInt &RHS);
  void OrAssignSlowCase(const APInt &RHS);
  void XorAssignSlowCase(const APInt &RHS);
  void flipAllBitsSlowCase();
  unsigned countLeadingZerosSlowCase() const;
  unsigned countLeadingOnesSlowCase() const;
  unsigned countTrailingZerosSlowCase() const;
  unsigned countTrailingOnesSlowCase() const;
  unsigned countPopulationSlowCase() const;
  void shlSlowCase(unsigned ShiftAmt);
  void lshrSlowCase(unsigned ShiftAmt);
  void ashrSlowCase(unsigned ShiftAmt);

  /// Long division of word arrays: LHSWords >= RHSWords >= 1 and a non-zero
  /// divisor whose top word is non-zero. Either result may be null.
  static void divide(const WordType *LHS, unsigned LHSWords,
                     const WordType *RHS, unsigned RHSWords, WordType *Quotient,
                     WordType *Remainder);
};

inline APInt operator~(APInt V) {
  V.flipAllBits();
  return V;
}
inline APInt operator-(APInt V) {
  V.negate();
  return V;
}
inline APInt operator+(APInt A, const APInt &B) {
  A += B;
  return A;
}
inline APInt operator+(APInt A, uint64_t B) {
  A += B;
  return A;
}
inline APInt operator-(APInt A, const APInt &B) {
  A -= B;
  return A;
}
inline APInt operator-(APInt A, uint64_t B) {
  A -= B;
  return A;
}
inline APInt operator&(APInt A, const APInt &B) {
  A &= B;
  return A;
}
inline APInt operator|(APInt A, const APInt &B) {
  A |= B;
  return A;
}
inline APInt operator^(APInt A, const APInt &B) {
  A ^= B;
  return A;
}
inline bool operator==(uint64_t V1, const APInt &V2) { return V2 == V1; }
inline bool operator!=(uint64_t V1, const APInt &V2) { return V2 != V1; }

/// Prints the value in decimal as a signed number.
raw_ostream &operator<<(raw_ostream &OS, const APInt &I);

} // namespace ovra

#endif // OVRA_FOUNDATION_APINT_H
