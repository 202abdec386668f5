//===- APInt.cpp - Integers of any fixed bit width ------------------------===//
//
// The wide (more than 64 bits) paths of APInt, division and text
// conversion. Every shift below is by less than the word size: shifts by the
// full width are special-cased because they are undefined in C++.
//
//===----------------------------------------------------------------------===//

#include "Foundation/APInt.h"
#include "Foundation/MemAlloc.h"
#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"

#include <algorithm>
#include <cstdlib>

namespace ovra {

namespace {

// Values wider than one word are held as an array of 64-bit words, least significant word first.
// The routines below rely on the bits above the width in the top word being zero, so an operation
// that may set them ends with clearUnusedBits.
constexpr unsigned WordBits = APInt::APINT_BITS_PER_WORD;

// Full 128-bit product of two words from four 32 x 32-bit products.
inline void mulWords(uint64_t A, uint64_t B, uint64_t &Lo, uint64_t &Hi) {
  // Splits each factor as high * 2^32 + low. With A = B = 2^32 + 1 all four products are 1, the
  // middle column sums to 2, and the result is Lo = 2^33 + 1 and Hi = 1, which is 2^64 + 2^33 + 1.
  uint64_t ALo = Lo_32(A), AHi = Hi_32(A);
  uint64_t BLo = Lo_32(B), BHi = Hi_32(B);
  uint64_t LL = ALo * BLo;
  uint64_t LH = ALo * BHi;
  uint64_t HL = AHi * BLo;
  uint64_t HH = AHi * BHi;
  // The middle column: at most three 32-bit quantities, so no overflow.
  uint64_t Mid = uint64_t(Hi_32(LL)) + Lo_32(LH) + Lo_32(HL);
  Lo = (Mid << 32) | Lo_32(LL);
  // Mid's upper half is the carry out of the middle column. The sum cannot wrap, because the high
  // word of a 64 x 64-bit product always fits in 64 bits.
  Hi = HH + Hi_32(LH) + Hi_32(HL) + Hi_32(Mid);
}

// Sign-extends the top word of a Width-bit array in place to all 64 bits.
inline uint64_t signExtendTopWord(uint64_t Top, unsigned Width) {
  // Gives 1 to 64, never 0: a width of 70 uses 6 bits of its top word, while a width of 128 uses
  // all 64.
  unsigned TopBits = ((Width - 1) % WordBits) + 1;
  return static_cast<uint64_t>(SignExtend64(Top, TopBits));
}

// Words shifted left by Count bits (Count < Words * 64), zeros entering.
void tcShiftLeft(uint64_t *Dst, unsigned Words, unsigned Count) {
  if (!Count)
    return;
  // Splits the count into whole words and leftover bits: a count of 68 moves by one word and then
  // by 4 bits.
  unsigned WordShift = std::min(Count / WordBits, Words);
  unsigned BitShift = Count % WordBits;
  if (WordShift < Words) {
    if (BitShift == 0) {
      std::memmove(Dst + WordShift, Dst,
                   (Words - WordShift) * sizeof(uint64_t));
    } else {
      // The shift works in place, so it runs from the top down. Each step reads words at lower
      // indices, which must not have been overwritten yet.
      for (unsigned I = Words - 1; I > WordShift; --I)
        Dst[I] = (Dst[I - WordShift] << BitShift) |
                 (Dst[I - WordShift - 1] >> (WordBits - BitShift));
      // The lowest moved word has no lower neighbour to take bits from, so zeros enter through the
      // shift itself.
      Dst[WordShift] = Dst[0] << BitShift;
    }
  }
  std::memset(Dst, 0, WordShift * sizeof(uint64_t));
}

// Words shifted right by Count bits, Fill entering from the top.
void tcShiftRight(uint64_t *Dst, unsigned Words, unsigned Count,
                  uint64_t Fill) {
  if (!Count)
    return;
  // Clamping to Words keeps the subtraction below from wrapping. A count covering the whole array
  // moves nothing and leaves only Fill.
  unsigned WordShift = std::min(Count / WordBits, Words);
  unsigned BitShift = Count % WordBits;
  unsigned WordsToMove = Words - WordShift;
  if (WordsToMove != 0) {
    if (BitShift == 0) {
      std::memmove(Dst, Dst + WordShift, WordsToMove * sizeof(uint64_t));
    } else {
      // Runs upwards, the opposite of the left shift, because each step reads words at higher
      // indices that must still hold their old contents.
      for (unsigned I = 0; I + 1 < WordsToMove; ++I)
        Dst[I] = (Dst[I + WordShift] >> BitShift) |
                 (Dst[I + WordShift + 1] << (WordBits - BitShift));
      // The last moved word takes its upper bits from Fill instead of from a word past the end of
      // the array. Fill is 0 for a logical shift and all ones for a negative arithmetic one.
      Dst[WordsToMove - 1] =
          (Dst[Words - 1] >> BitShift) | (Fill << (WordBits - BitShift));
    }
  }
  for (unsigned I = WordsToMove; I < Words; ++I)
    Dst[I] = Fill;
}

// Compares as unsigned numbers from the most significant word down, so the first difference
// decides. Returns 1, 0 or -1.
int tcCompare(const uint64_t *LHS, const uint64_t *RHS, unsigned Words) {
  while (Words) {
    --Words;
    if (LHS[Words] != RHS[Words])
      return LHS[Words] > RHS[Words] ? 1 : -1;
  }
  return 0;
}

// Dst = Dst * Mul + Add over Words words, truncated.
void tcMulAddSmall(uint64_t *Dst, unsigned Words, uint64_t Mul, uint64_t Add) {
  // The addend enters as the carry into the lowest word, so one pass both multiplies and adds. The
  // carry left after the last word is dropped, which makes the result modulo 2^(64 * Words).
  uint64_t Carry = Add;
  for (unsigned I = 0; I < Words; ++I) {
    uint64_t Lo, Hi;
    mulWords(Dst[I], Mul, Lo, Hi);
    Lo += Carry;
    // An unsigned sum smaller than one of its addends has wrapped. Hi has room for the extra one
    // because a word product plus one word stays below 2^128.
    Hi += Lo < Carry;
    Dst[I] = Lo;
    Carry = Hi;
  }
}

} // namespace

//===----------------------------------------------------------------------===//
// Storage
//===----------------------------------------------------------------------===//

uint64_t *APInt::allocWords(unsigned NumWords, bool Zero) {
  size_t Bytes = static_cast<size_t>(NumWords) * APINT_WORD_SIZE;
  void *P = Zero ? safe_calloc(NumWords, APINT_WORD_SIZE, "APInt words")
                 : safe_malloc(Bytes, "APInt words");
  return static_cast<uint64_t *>(P);
}

// Pairs with the malloc-style allocation in allocWords; word arrays must not be released with
// delete[].
void APInt::freeWords(uint64_t *Words) { std::free(Words); }

void APInt::initSlowCase(uint64_t Val, bool IsSigned) {
  Value.pVal = allocWords(getNumWords(), false);
  Value.pVal[0] = Val;
  // Sign-extends a negative Val by filling every higher word with ones. An unsigned Val, or one
  // that is not negative, gets zeros.
  uint64_t Fill = IsSigned && static_cast<int64_t>(Val) < 0 ? WORDTYPE_MAX : 0;
  for (unsigned I = 1; I < getNumWords(); ++I)
    Value.pVal[I] = Fill;
  clearUnusedBits();
}

// Copies as many words as this object's own width needs, so Width must already be set and That
// must have the same word count.
void APInt::initSlowCase(const APInt &That) {
  Value.pVal = allocWords(getNumWords(), false);
  std::memcpy(Value.pVal, That.Value.pVal, getNumWords() * APINT_WORD_SIZE);
}

// Sets up fresh storage without releasing any earlier array, so it is meant for an object under
// construction. A short input is extended with zeros and surplus words are ignored.
void APInt::initFromArray(ArrayRef<uint64_t> BigVal) {
  if (isSingleWord()) {
    Value.VAL = BigVal.empty() ? 0 : BigVal[0];
  } else {
    Value.pVal = allocWords(getNumWords(), true);
    unsigned Words = std::min<unsigned>(BigVal.size(), getNumWords());
    // Skips the copy for an empty input, whose data pointer may be null; memcpy must not be given
    // a null pointer even for zero bytes.
    if (Words)
      std::memcpy(Value.pVal, BigVal.data(), Words * APINT_WORD_SIZE);
  }
  clearUnusedBits();
}

APInt::APInt(unsigned NumBits, ArrayRef<uint64_t> BigVal) : Width(NumBits) {
  assert(Width && "bit width must be at least 1");
  initFromArray(BigVal);
}

APInt::APInt(unsigned NumBits, StringRef Str, uint8_t Radix) : Width(NumBits) {
  assert(Width && "bit width must be at least 1");
  // The digits are accumulated onto the existing value, so the storage has to start at zero before
  // fromString runs.
  if (isSingleWord())
    Value.VAL = 0;
  else
    Value.pVal = allocWords(getNumWords(), true);
  fromString(NumBits, Str, Radix);
}

void APInt::fromString(unsigned, StringRef Str, uint8_t Radix) {
  assert(Radix >= 2 && Radix <= 36 && "radix out of range");
  size_t Pos = 0;
  bool Negative = false;
  if (!Str.empty() && (Str[0] == '-' || Str[0] == '+')) {
    Negative = Str[0] == '-';
    ++Pos;
  }
  assert(Pos < Str.size() && "no digits in the text");
  // Lets one loop serve both layouts: a single-word value is treated as an array of length one.
  uint64_t *Words = isSingleWord() ? &Value.VAL : Value.pVal;
  unsigned NumWords = getNumWords();
  for (; Pos < Str.size(); ++Pos) {
    char C = Str[Pos];
    unsigned Digit;
    if (C >= '0' && C <= '9')
      Digit = C - '0';
    else if (C >= 'a' && C <= 'z')
      Digit = C - 'a' + 10;
    else if (C >= 'A' && C <= 'Z')
      Digit = C - 'A' + 10;
    else
      Digit = 36;
    assert(Digit < Radix && "invalid digit in the text");
    if (Digit >= Radix)
      Digit = 0; // Keep release builds defined on bad input.
    // Horner's scheme: value = value * Radix + Digit. "123" in radix 10 passes through 1, 12 and
    // 123. Digits beyond the capacity wrap modulo the word array and are then cut to the width.
    tcMulAddSmall(Words, NumWords, Radix, Digit);
  }
  clearUnusedBits();
  // The magnitude is read first and negated last, so "-1" in 8 bits becomes 255, the
  // two's-complement pattern for -1.
  if (Negative)
    negate();
}

void APInt::AssignSlowCase(const APInt &RHS) {
  // Without this test, self-assignment could free the array before copying from it, or call memcpy
  // on overlapping ranges.
  if (this == &RHS)
    return;
  // Equal word counts let the existing array be reused even when the widths differ, such as 70 and
  // 100 bits, which both take two words.
  if (getNumWords() == RHS.getNumWords() && !isSingleWord()) {
    std::memcpy(Value.pVal, RHS.Value.pVal, getNumWords() * APINT_WORD_SIZE);
    Width = RHS.Width;
    return;
  }
  // The old array is released while Width still describes it. Once Width changes, the object can
  // no longer tell which form its storage has.
  if (needsCleanup())
    freeWords(Value.pVal);
  Width = RHS.Width;
  if (isSingleWord()) {
    Value.VAL = RHS.Value.VAL;
  } else {
    Value.pVal = allocWords(getNumWords(), false);
    std::memcpy(Value.pVal, RHS.Value.pVal, getNumWords() * APINT_WORD_SIZE);
  }
}

// Makes room for NewWidth without promising a value: with an unchanged word count the old words
// stay, otherwise the storage is zero. Callers must write every word themselves; udivrem relies on
// the old words staying when Quotient is also the dividend.
void APInt::reallocate(unsigned NewWidth) {
  if (getNumWords() == getNumWords(NewWidth) && Width != 0) {
    Width = NewWidth;
    return;
  }
  if (needsCleanup())
    freeWords(Value.pVal);
  Width = NewWidth;
  if (isSingleWord())
    Value.VAL = 0;
  else
    Value.pVal = allocWords(getNumWords(), true);
}

//===----------------------------------------------------------------------===//
// Arithmetic
//===----------------------------------------------------------------------===//

APInt &APInt::operator++() {
  if (isSingleWord()) {
    ++Value.VAL;
  } else {
    for (unsigned I = 0; I < getNumWords(); ++I)
      if (++Value.pVal[I] != 0)
        break; // No wrap: the carry stops here.
  }
  return clearUnusedBits();
}

APInt &APInt::operator--() {
  if (isSingleWord()) {
    --Value.VAL;
  } else {
    // The old value is tested, since a word that was 0 wraps to all ones and must borrow from the
    // next. Any other word absorbs the borrow and ends the loop.
    for (unsigned I = 0; I < getNumWords(); ++I)
      if (Value.pVal[I]-- != 0)
        break;
  }
  return clearUnusedBits();
}

APInt &APInt::operator+=(const APInt &RHS) {
  assert(Width == RHS.Width && "bit widths must be the same");
  if (isSingleWord()) {
    Value.VAL += RHS.Value.VAL;
  } else {
    uint64_t Carry = 0;
    for (unsigned I = 0; I < getNumWords(); ++I) {
      uint64_t A = Value.pVal[I];
      uint64_t Sum = A + RHS.Value.pVal[I] + Carry;
      // With a carry coming in, Sum == A also means a wrap: adding an all-ones word plus 1 returns
      // to A exactly. Without one, only Sum < A does.
      Carry = Carry ? Sum <= A : Sum < A;
      Value.pVal[I] = Sum;
    }
  }
  return clearUnusedBits();
}

APInt &APInt::operator+=(uint64_t RHS) {
  if (isSingleWord()) {
    Value.VAL += RHS;
  } else {
    uint64_t A = Value.pVal[0];
    Value.pVal[0] = A + RHS;
    // A wrapped low word carries 1 upwards, and the loop stops at the first word that does not
    // wrap to 0. RHS counts as unsigned, so nothing else reaches the higher words.
    if (Value.pVal[0] < A)
      for (unsigned I = 1; I < getNumWords(); ++I)
        if (++Value.pVal[I] != 0)
          break;
  }
  return clearUnusedBits();
}

APInt &APInt::operator-=(const APInt &RHS) {
  assert(Width == RHS.Width && "bit widths must be the same");
  if (isSingleWord()) {
    Value.VAL -= RHS.Value.VAL;
  } else {
    uint64_t Borrow = 0;
    for (unsigned I = 0; I < getNumWords(); ++I) {
      uint64_t A = Value.pVal[I];
      uint64_t Diff = A - RHS.Value.pVal[I] - Borrow;
      // Mirrors the carry rule of addition: with a borrow coming in, Diff == A means a whole 2^64
      // was subtracted, so the borrow goes on.
      Borrow = Borrow ? Diff >= A : Diff > A;
      Value.pVal[I] = Diff;
    }
  }
  return clearUnusedBits();
}

APInt &APInt::operator-=(uint64_t RHS) {
  if (isSingleWord()) {
    Value.VAL -= RHS;
  } else {
    uint64_t A = Value.pVal[0];
    Value.pVal[0] = A - RHS;
    // A result larger than the minuend shows that the low word wrapped. The borrow then travels up
    // through words that were 0 and stops at the first that was not.
    if (Value.pVal[0] > A)
      for (unsigned I = 1; I < getNumWords(); ++I)
        if (Value.pVal[I]-- != 0)
          break;
  }
  return clearUnusedBits();
}

bool APInt::tcMultiply(WordType *Dst, const WordType *LHS, const WordType *RHS,
                       unsigned Parts) {
  // Dst is cleared before the factors are read, so it must not share storage with LHS or RHS.
  // Schoolbook multiplication then adds one row per word of RHS, keeping only the low Parts words.
  std::memset(Dst, 0, Parts * APINT_WORD_SIZE);
  bool Overflow = false;
  for (unsigned J = 0; J < Parts; ++J) {
    uint64_t Multiplier = RHS[J];
    if (!Multiplier)
      continue;
    uint64_t Carry = 0;
    for (unsigned I = 0; I + J < Parts; ++I) {
      uint64_t Lo, Hi;
      mulWords(LHS[I], Multiplier, Lo, Hi);
      // a * b + c + d never exceeds 128 bits, so Hi cannot wrap.
      Lo += Carry;
      Hi += Lo < Carry;
      Lo += Dst[I + J];
      // Adding Dst[I + J] is a second sum that can wrap on its own, so its carry is counted apart
      // from the first one.
      Hi += Lo < Dst[I + J];
      Dst[I + J] = Lo;
      Carry = Hi;
    }
    // A carry left at the end of a row belongs to word Parts, which is not stored. The result
    // reports overflow of whole words, not of a bit width that ends inside the top word.
    if (Carry)
      Overflow = true;
    // These words of LHS were skipped by the row because their products land at index Parts or
    // above. Multiplier is not zero here, so any non-zero word among them means overflow.
    for (unsigned I = Parts - J; I < Parts && !Overflow; ++I)
      if (LHS[I])
        Overflow = true;
  }
  return Overflow;
}

APInt APInt::operator*(const APInt &RHS) const {
  assert(Width == RHS.Width && "bit widths must be the same");
  if (isSingleWord())
    return APInt(Width, Value.VAL * RHS.Value.VAL);
  // The product goes into a fresh value because tcMultiply cannot work in place. Its overflow
  // result is ignored, as the operator wraps modulo 2^Width.
  APInt Result(Width, 0);
  tcMultiply(Result.Value.pVal, Value.pVal, RHS.Value.pVal, getNumWords());
  Result.clearUnusedBits();
  return Result;
}

APInt &APInt::operator*=(const APInt &RHS) {
  *this = *this * RHS;
  return *this;
}

APInt &APInt::operator*=(uint64_t RHS) {
  if (isSingleWord()) {
    Value.VAL *= RHS;
  } else {
    tcMulAddSmall(Value.pVal, getNumWords(), RHS, 0);
  }
  return clearUnusedBits();
}

//===----------------------------------------------------------------------===//
// Bitwise operations and counts
//===----------------------------------------------------------------------===//

void APInt::AndAssignSlowCase(const APInt &RHS) {
  for (unsigned I = 0; I < getNumWords(); ++I)
    Value.pVal[I] &= RHS.Value.pVal[I];
}

void APInt::OrAssignSlowCase(const APInt &RHS) {
  for (unsigned I = 0; I < getNumWords(); ++I)
    Value.pVal[I] |= RHS.Value.pVal[I];
}

void APInt::XorAssignSlowCase(const APInt &RHS) {
  for (unsigned I = 0; I < getNumWords(); ++I)
    Value.pVal[I] ^= RHS.Value.pVal[I];
}

void APInt::flipAllBitsSlowCase() {
  for (unsigned I = 0; I < getNumWords(); ++I)
    Value.pVal[I] = ~Value.pVal[I];
  clearUnusedBits();
}

bool APInt::EqualSlowCase(const APInt &RHS) const {
  return std::equal(Value.pVal, Value.pVal + getNumWords(), RHS.Value.pVal);
}

unsigned APInt::countLeadingZerosSlowCase() const {
  unsigned Count = 0;
  for (unsigned I = getNumWords(); I > 0; --I) {
    uint64_t V = Value.pVal[I - 1];
    if (V == 0) {
      Count += WordBits;
    } else {
      Count += ovra::countLeadingZeros(V);
      break;
    }
  }
  // The bits above the width in the top word are zero and were counted.
  return Count - (getNumWords() * WordBits - Width);
}

unsigned APInt::countLeadingOnesSlowCase() const {
  unsigned HighWordBits = Width % WordBits;
  // Moves the used bits of the top word up against bit 63, so that the count starts at the sign
  // bit. For a width of 70 the top word holds 6 bits and is shifted by 58.
  unsigned Shift = HighWordBits ? WordBits - HighWordBits : 0;
  if (!HighWordBits)
    HighWordBits = WordBits;
  unsigned I = getNumWords() - 1;
  unsigned Count =
      ovra::countLeadingZeros(static_cast<uint64_t>(~(Value.pVal[I] << Shift)));
  // Lower words matter only when every used bit of the top word is one. The zeros shifted in from
  // below stop the first count at HighWordBits.
  if (Count == HighWordBits) {
    while (I > 0) {
      --I;
      if (Value.pVal[I] == WORDTYPE_MAX) {
        Count += WordBits;
      } else {
        Count += ovra::countLeadingZeros(static_cast<uint64_t>(~Value.pVal[I]));
        break;
      }
    }
  }
  return Count;
}

unsigned APInt::countTrailingZerosSlowCase() const {
  unsigned Count = 0;
  unsigned I = 0;
  for (; I < getNumWords() && Value.pVal[I] == 0; ++I)
    Count += WordBits;
  if (I < getNumWords())
    Count += ovra::countTrailingZeros(Value.pVal[I]);
  // A zero value counts whole words, including the unused top bits: 128 for a width of 70, which
  // this caps at 70.
  return std::min(Count, Width);
}

unsigned APInt::countTrailingOnesSlowCase() const {
  unsigned Count = 0;
  unsigned I = 0;
  for (; I < getNumWords() && Value.pVal[I] == WORDTYPE_MAX; ++I)
    Count += WordBits;
  // The word is inverted so that its lowest zero bit becomes the lowest one bit, which ends the
  // run of ones.
  if (I < getNumWords())
    Count += ovra::countTrailingZeros(static_cast<uint64_t>(~Value.pVal[I]));
  return std::min(Count, Width);
}

unsigned APInt::countPopulationSlowCase() const {
  unsigned Count = 0;
  for (unsigned I = 0; I < getNumWords(); ++I)
    Count += static_cast<unsigned>(__builtin_popcountll(Value.pVal[I]));
  return Count;
}

//===----------------------------------------------------------------------===//
// Shifts
//===----------------------------------------------------------------------===//

void APInt::shlSlowCase(unsigned ShiftAmt) {
  // A shift by the full width or more is defined here and gives zero, which also keeps the count
  // within tcShiftLeft's range.
  if (ShiftAmt >= Width) {
    clearAllBits();
    return;
  }
  tcShiftLeft(Value.pVal, getNumWords(), ShiftAmt);
  clearUnusedBits();
}

void APInt::lshrSlowCase(unsigned ShiftAmt) {
  if (ShiftAmt >= Width) {
    clearAllBits();
    return;
  }
  // No masking is needed afterwards: the unused top bits are already zero and only zeros enter.
  tcShiftRight(Value.pVal, getNumWords(), ShiftAmt, 0);
}

void APInt::ashrSlowCase(unsigned ShiftAmt) {
  if (!ShiftAmt)
    return;
  bool Negative = isNegative();
  unsigned Words = getNumWords();
  if (ShiftAmt >= Width) {
    // Shifting out every bit leaves copies of the sign: -1 for a negative value, 0 otherwise.
    std::memset(Value.pVal, Negative ? 0xFF : 0, Words * APINT_WORD_SIZE);
    clearUnusedBits();
    return;
  }
  // The sign sits inside the top word when the width is no multiple of 64. It is spread over the
  // unused bits first, so that ones and not zeros move down into the value; clearUnusedBits
  // restores the zeros at the end.
  Value.pVal[Words - 1] = signExtendTopWord(Value.pVal[Words - 1], Width);
  tcShiftRight(Value.pVal, Words, ShiftAmt, Negative ? WORDTYPE_MAX : 0);
  clearUnusedBits();
}

//===----------------------------------------------------------------------===//
// Comparison and width changes
//===----------------------------------------------------------------------===//

int APInt::compare(const APInt &RHS) const {
  assert(Width == RHS.Width && "comparison requires equal bit widths");
  if (isSingleWord())
    return Value.VAL < RHS.Value.VAL ? -1 : Value.VAL > RHS.Value.VAL;
  return tcCompare(Value.pVal, RHS.Value.pVal, getNumWords());
}

int APInt::compareSigned(const APInt &RHS) const {
  assert(Width == RHS.Width && "comparison requires equal bit widths");
  if (isSingleWord()) {
    // The stored word is zero-extended, so it has to be sign-extended before a native signed
    // comparison: 0xFF in 8 bits is read as -1.
    int64_t L = SignExtend64(Value.VAL, Width);
    int64_t R = SignExtend64(RHS.Value.VAL, Width);
    return L < R ? -1 : L > R;
  }
  bool LNeg = isNegative(), RNeg = RHS.isNegative();
  if (LNeg != RNeg)
    return LNeg ? -1 : 1;
  // Same sign: two's-complement order matches the unsigned order.
  return tcCompare(Value.pVal, RHS.Value.pVal, getNumWords());
}

APInt APInt::trunc(unsigned NewWidth) const {
  assert(NewWidth && NewWidth <= Width && "invalid truncation width");
  if (NewWidth <= WordBits)
    return APInt(NewWidth, getRawData()[0]);
  // A target above 64 bits means this value is wide too, so both sides have word arrays. The
  // copied top word may hold bits above NewWidth, hence the masking.
  APInt Result(NewWidth, 0);
  std::memcpy(Result.Value.pVal, Value.pVal,
              Result.getNumWords() * APINT_WORD_SIZE);
  Result.clearUnusedBits();
  return Result;
}

APInt APInt::sext(unsigned NewWidth) const {
  assert(NewWidth >= Width && "invalid extension width");
  if (NewWidth <= WordBits)
    return APInt(NewWidth,
                 static_cast<uint64_t>(SignExtend64(Value.VAL, Width)));
  APInt Result(NewWidth, 0);
  unsigned OldWords = getNumWords();
  std::memcpy(Result.Value.pVal, getRawData(), OldWords * APINT_WORD_SIZE);
  // The old top word becomes an inner or wider word of the result, so its unused bits must now
  // carry the sign. Going from 70 to 128 bits, bit 5 of word 1 is copied into bits 6 to 63.
  Result.Value.pVal[OldWords - 1] =
      signExtendTopWord(Result.Value.pVal[OldWords - 1], Width);
  uint64_t Fill = isNegative() ? WORDTYPE_MAX : 0;
  for (unsigned I = OldWords; I < Result.getNumWords(); ++I)
    Result.Value.pVal[I] = Fill;
  Result.clearUnusedBits();
  return Result;
}

APInt APInt::zext(unsigned NewWidth) const {
  assert(NewWidth >= Width && "invalid extension width");
  if (NewWidth <= WordBits)
    return APInt(NewWidth, Value.VAL);
  // The words above the source keep the zeros the result starts with, and the source's unused bits
  // are zero already, so no masking is needed.
  APInt Result(NewWidth, 0);
  std::memcpy(Result.Value.pVal, getRawData(), getNumWords() * APINT_WORD_SIZE);
  return Result;
}

//===----------------------------------------------------------------------===//
// Operations with overflow flags
//===----------------------------------------------------------------------===//

APInt APInt::sadd_ov(const APInt &RHS, bool &Overflow) const {
  APInt Res = *this + RHS;
  // A signed sum overflows only when both operands have the same sign and the result has the other
  // one: in 8 bits, 100 + 100 gives -56.
  Overflow = isNonNegative() == RHS.isNonNegative() &&
             Res.isNonNegative() != isNonNegative();
  return Res;
}

APInt APInt::uadd_ov(const APInt &RHS, bool &Overflow) const {
  APInt Res = *this + RHS;
  // A wrapped unsigned sum is smaller than either operand: in 8 bits, 200 + 100 gives 44, which is
  // below 100.
  Overflow = Res.ult(RHS);
  return Res;
}

APInt APInt::ssub_ov(const APInt &RHS, bool &Overflow) const {
  APInt Res = *this - RHS;
  // A difference can overflow only when the signs differ, and then the result's sign departs from
  // the left operand's: in 8 bits, 100 - (-100) gives -56.
  Overflow = isNonNegative() != RHS.isNonNegative() &&
             Res.isNonNegative() != isNonNegative();
  return Res;
}

APInt APInt::usub_ov(const APInt &RHS, bool &Overflow) const {
  APInt Res = *this - RHS;
  // Subtracting more than the value holds wraps upwards: in 8 bits, 5 - 10 gives 251, which is
  // above 5.
  Overflow = Res.ugt(*this);
  return Res;
}

APInt APInt::sdiv_ov(const APInt &RHS, bool &Overflow) const {
  // The one quotient that does not fit; sdiv itself is defined for it.
  Overflow = isMinSignedValue() && RHS.isAllOnesValue();
  return sdiv(RHS);
}

APInt APInt::smul_ov(const APInt &RHS, bool &Overflow) const {
  APInt Res = *this * RHS;
  // The check divides the wrapped product by each factor, so both must be non-zero. Both
  // directions are needed: in 8 bits -128 * -1 wraps to -128, and -128 / -1 gives back -128, but
  // -128 / -128 gives 1 instead of -1.
  if (getBoolValue() && RHS.getBoolValue())
    // In one bit -1 * -1 wraps to -1, which both divisions give back; the
    // extra test catches it (for wider values it is caught already).
    Overflow = Res.sdiv(RHS) != *this || Res.sdiv(*this) != RHS ||
               (isMinSignedValue() && RHS.isMinSignedValue());
  else
    Overflow = false;
  return Res;
}

APInt APInt::umul_ov(const APInt &RHS, bool &Overflow) const {
  APInt Res = *this * RHS;
  // If the product fits, dividing by either factor returns the other. In 8 bits 16 * 16 wraps to
  // 0, and 0 / 16 is not 16.
  if (getBoolValue() && RHS.getBoolValue())
    Overflow = Res.udiv(RHS) != *this || Res.udiv(*this) != RHS;
  else
    Overflow = false;
  return Res;
}

APInt APInt::sshl_ov(const APInt &ShAmt, bool &Overflow) const {
  Overflow = ShAmt.uge(static_cast<uint64_t>(Width));
  if (Overflow)
    return APInt(Width, 0);
  // The sign bit must survive, so the shift has to stay below the run of bits equal to it. In 8
  // bits, 1 has seven leading zeros: shifting by 6 gives 64, while shifting by 7 would give -128.
  // For -1 the run is 8, so a shift by 7 still fits.
  if (isNonNegative())
    Overflow = ShAmt.uge(static_cast<uint64_t>(countLeadingZeros()));
  else
    Overflow = ShAmt.uge(static_cast<uint64_t>(countLeadingOnes()));
  return *this << ShAmt;
}

APInt APInt::ushl_ov(const APInt &ShAmt, bool &Overflow) const {
  Overflow = ShAmt.uge(static_cast<uint64_t>(Width));
  if (Overflow)
    return APInt(Width, 0);
  // Unsigned values may use the top bit too, so a shift equal to the leading zeros still fits: in
  // 8 bits, 1 << 7 is 128.
  Overflow = ShAmt.ugt(static_cast<uint64_t>(countLeadingZeros()));
  return *this << ShAmt;
}

//===----------------------------------------------------------------------===//
// Division
//===----------------------------------------------------------------------===//

namespace {

// Knuth's Algorithm D (The Art of Computer Programming, vol. 2, 4.3.1) on
// 32-bit digits. U has m + n + 1 digits (the top one spare), V has n >= 2
// digits with a non-zero top digit; Q receives m + 1 digits, R (if given) n.
void knuthDiv(uint32_t *U, uint32_t *V, uint32_t *Q, uint32_t *R, unsigned m,
              unsigned n) {
  const uint64_t B = uint64_t(1) << 32;

  // D1: normalise so that V's top digit has its high bit set.
  unsigned Shift = ovra::countLeadingZeros(V[n - 1]);
  // Dividend and divisor are scaled by the same power of two, which leaves the quotient unchanged
  // and is undone for the remainder in D8. Both arrays are overwritten. A zero Shift takes the
  // other branch because a 32-bit shift by 32 is undefined.
  if (Shift) {
    uint32_t UCarry = 0, VCarry = 0;
    for (unsigned I = 0; I < m + n; ++I) {
      uint32_t Tmp = U[I] >> (32 - Shift);
      U[I] = (U[I] << Shift) | UCarry;
      UCarry = Tmp;
    }
    U[m + n] = UCarry;
    for (unsigned I = 0; I < n; ++I) {
      uint32_t Tmp = V[I] >> (32 - Shift);
      V[I] = (V[I] << Shift) | VCarry;
      VCarry = Tmp;
    }
  } else {
    U[m + n] = 0;
  }

  // D2-D7: one quotient digit per window, most significant first.
  for (unsigned J = m + 1; J-- > 0;) {
    // D3: estimate from the top two digits; at most two corrections.
    uint64_t Dividend = (uint64_t(U[J + n]) << 32) | U[J + n - 1];
    uint64_t QHat = Dividend / V[n - 1];
    uint64_t RHat = Dividend % V[n - 1];
    // The estimate is tested against the next digit of each number. QHat >= B is checked first, so
    // the product on the right is formed only when QHat fits in 32 bits and cannot overflow.
    while (QHat >= B || QHat * V[n - 2] > (RHat << 32) + U[J + n - 2]) {
      --QHat;
      RHat += V[n - 1];
      // Once RHat reaches B the second test can no longer succeed, and RHat << 32 would lose bits.
      if (RHat >= B)
        break;
    }

    // D4: subtract QHat * V from the window, tracking the borrow.
    uint64_t Borrow = 0;
    for (unsigned I = 0; I < n; ++I) {
      uint64_t P = QHat * V[I];
      uint64_t Sub = uint64_t(Lo_32(P)) + Borrow;
      uint64_t T = uint64_t(U[J + I]) - Sub;
      U[J + I] = Lo_32(T);
      // Words borrowed from above: 0 when no wrap, else 2^32 - Hi_32(T).
      Borrow = uint64_t(Hi_32(P)) + static_cast<uint32_t>(0u - Hi_32(T));
    }
    // The comparison must precede the update of U[J + n] below, which wraps when the window goes
    // negative.
    bool Negative = Borrow > U[J + n];
    U[J + n] = static_cast<uint32_t>(uint64_t(U[J + n]) - Borrow);

    // D5/D6: a negative window means QHat was one too large; add V back.
    if (Negative) {
      --QHat;
      uint64_t Carry = 0;
      for (unsigned I = 0; I < n; ++I) {
        uint64_t S = uint64_t(U[J + I]) + V[I] + Carry;
        U[J + I] = Lo_32(S);
        Carry = Hi_32(S);
      }
      U[J + n] = static_cast<uint32_t>(U[J + n] + Carry); // carry out dropped
    }
    Q[J] = static_cast<uint32_t>(QHat);
  }

  // D8: the remainder is the low n digits, shifted back.
  if (R) {
    if (Shift) {
      for (unsigned I = 0; I + 1 < n; ++I)
        R[I] = (U[I] >> Shift) | (U[I + 1] << (32 - Shift));
      R[n - 1] = U[n - 1] >> Shift;
    } else {
      // Copied without the combining loop, since with Shift == 0 that loop would shift a 32-bit
      // digit by 32.
      for (unsigned I = 0; I < n; ++I)
        R[I] = U[I];
    }
  }
}

} // namespace

void APInt::divide(const WordType *LHS, unsigned LHSWords, const WordType *RHS,
                   unsigned RHSWords, WordType *Quotient, WordType *Remainder) {
  assert(LHSWords >= RHSWords && RHSWords >= 1 && "invalid division sizes");
  // Each 64-bit word becomes two 32-bit digits: n counts the divisor's digits and m the dividend's
  // extra ones, so the dividend has m + n.
  unsigned n = RHSWords * 2;
  unsigned m = LHSWords * 2 - n;

  // Small divisions keep every digit array on the stack.
  uint32_t Space[128];
  uint32_t *U, *V, *Q, *R = nullptr;
  // Adds up the digit arrays: m + n + 1 for U, n for V, m + n for Q and, if wanted, n for R. Two
  // words divided by one, with remainder, take 4 * 2 + 2 * 2 + 1 = 13 digits.
  bool OnHeap = (Remainder ? 4 : 3) * n + 2 * m + 1 > 128;
  if (!OnHeap) {
    U = &Space[0];
    V = &Space[m + n + 1];
    Q = &Space[(m + n + 1) + n];
    if (Remainder)
      R = &Space[(m + n + 1) + n + (m + n)];
  } else {
    U = static_cast<uint32_t *>(safe_malloc((m + n + 1) * sizeof(uint32_t)));
    V = static_cast<uint32_t *>(safe_malloc(n * sizeof(uint32_t)));
    Q = static_cast<uint32_t *>(safe_malloc((m + n) * sizeof(uint32_t)));
    if (Remainder)
      R = static_cast<uint32_t *>(safe_malloc(n * sizeof(uint32_t)));
  }

  // Words to digits, low half first. The inputs are read completely before
  // any output is written, so a result may share storage with an input.
  for (unsigned I = 0; I < LHSWords; ++I) {
    U[I * 2] = Lo_32(LHS[I]);
    U[I * 2 + 1] = Hi_32(LHS[I]);
  }
  U[m + n] = 0;
  for (unsigned I = 0; I < RHSWords; ++I) {
    V[I * 2] = Lo_32(RHS[I]);
    V[I * 2 + 1] = Hi_32(RHS[I]);
  }
  // The division may fill fewer digits than the arrays hold once leading zeros are dropped, yet
  // the results are copied out at full length, so the rest must be zero.
  std::memset(Q, 0, (m + n) * sizeof(uint32_t));
  if (R)
    std::memset(R, 0, n * sizeof(uint32_t));

  // Drop leading zero digits of the divisor, then of the dividend.
  for (unsigned I = n; I > 0 && V[I - 1] == 0; --I) {
    // Each digit taken from n is added to m, so m + n still describes the whole dividend.
    --n;
    ++m;
  }
  // Needs a dividend no smaller than the divisor; otherwise m would drop below zero and wrap. The
  // callers return early for smaller dividends.
  for (unsigned I = m + n; I > 0 && U[I - 1] == 0; --I)
    --m;

  // knuthDiv reads V[n - 2] and needs two divisor digits, so a one-digit divisor is handled here.
  if (n == 1) {
    // Short division by one digit.
    uint32_t Divisor = V[0];
    uint32_t Rem = 0;
    for (unsigned I = m + 1; I-- > 0;) {
      // Rem stays below Divisor, so each partial quotient fits in 32 bits. Dividing 2^32 + 5 by 3:
      // digit 1 gives quotient 0 and remainder 1, then (2^32 + 5) / 3 gives 1431655767 and
      // remainder 0.
      uint64_t Partial = (uint64_t(Rem) << 32) | U[I];
      if (Partial == 0) {
        Q[I] = 0;
        Rem = 0;
      } else if (Partial < Divisor) {
        Q[I] = 0;
        Rem = Lo_32(Partial);
      } else if (Partial == Divisor) {
        Q[I] = 1;
        Rem = 0;
      } else {
        Q[I] = Lo_32(Partial / Divisor);
        Rem = Lo_32(Partial % Divisor);
      }
    }
    if (R)
      R[0] = Rem;
  } else {
    knuthDiv(U, V, Q, R, m, n);
  }

  // Only LHSWords words of the quotient and RHSWords words of the remainder are written. The
  // caller is responsible for any words above them.
  if (Quotient)
    for (unsigned I = 0; I < LHSWords; ++I)
      Quotient[I] = Make_64(Q[I * 2 + 1], Q[I * 2]);
  if (Remainder)
    for (unsigned I = 0; I < RHSWords; ++I)
      Remainder[I] = Make_64(R[I * 2 + 1], R[I * 2]);

  if (OnHeap) {
    std::free(U);
    std::free(V);
    std::free(Q);
    // R is still null when no remainder was asked for, and free accepts a null pointer.
    std::free(R);
  }
}

APInt APInt::udiv(const APInt &RHS) const {
  assert(Width == RHS.Width && "bit widths must be the same");
  assert(RHS.getBoolValue() && "division by zero");
  if (isSingleWord())
    return APInt(Width, Value.VAL / RHS.Value.VAL);

  // Sizes the operands by their significant bits rather than by the width, so small values in wide
  // types divide quickly.
  unsigned LHSWords = getNumWords(getActiveBits());
  unsigned RHSBits = RHS.getActiveBits();
  unsigned RHSWords = getNumWords(RHSBits);
  if (!LHSWords)
    return APInt(Width, 0);
  // One active bit means the divisor is exactly 1.
  if (RHSBits == 1)
    return *this;
  if (LHSWords < RHSWords || ult(RHS))
    return APInt(Width, 0);
  if (*this == RHS)
    return APInt(Width, 1);
  // The divisor is smaller than the dividend by now, so it fits in one word as well and a native
  // division is enough.
  if (LHSWords == 1)
    return APInt(Width, Value.pVal[0] / RHS.Value.pVal[0]);

  APInt Quotient(Width, 0);
  divide(Value.pVal, LHSWords, RHS.Value.pVal, RHSWords, Quotient.Value.pVal,
         nullptr);
  return Quotient;
}

APInt APInt::urem(const APInt &RHS) const {
  assert(Width == RHS.Width && "bit widths must be the same");
  assert(RHS.getBoolValue() && "division by zero");
  if (isSingleWord())
    return APInt(Width, Value.VAL % RHS.Value.VAL);

  unsigned LHSWords = getNumWords(getActiveBits());
  unsigned RHSBits = RHS.getActiveBits();
  unsigned RHSWords = getNumWords(RHSBits);
  if (!LHSWords)
    return APInt(Width, 0);
  if (RHSBits == 1)
    return APInt(Width, 0);
  // A dividend smaller than the divisor is its own remainder. This test also gives divide the
  // dividend size it requires.
  if (LHSWords < RHSWords || ult(RHS))
    return *this;
  if (*this == RHS)
    return APInt(Width, 0);
  if (LHSWords == 1)
    return APInt(Width, Value.pVal[0] % RHS.Value.pVal[0]);

  APInt Remainder(Width, 0);
  divide(Value.pVal, LHSWords, RHS.Value.pVal, RHSWords, nullptr,
         Remainder.Value.pVal);
  return Remainder;
}

// Signed division works on magnitudes, so the minimum value divided by -1
// never reaches a native signed division (which traps).
APInt APInt::sdiv(const APInt &RHS) const {
  // Equal signs give a positive quotient and different signs a negative one, truncated towards
  // zero: -7 / 2 is -(7 / 2) = -3. Negating the minimum value yields the same bits, which udiv
  // reads correctly as its magnitude.
  if (isNegative()) {
    if (RHS.isNegative())
      return (-*this).udiv(-RHS);
    return -((-*this).udiv(RHS));
  }
  if (RHS.isNegative())
    return -(udiv(-RHS));
  return udiv(RHS);
}

APInt APInt::srem(const APInt &RHS) const {
  // The remainder takes the dividend's sign, and the divisor's sign does not matter: -7 by 3 gives
  // -1, and 7 by -3 gives 1. Together with sdiv this keeps quotient * divisor + remainder equal to
  // the dividend.
  if (isNegative()) {
    if (RHS.isNegative())
      return -((-*this).urem(-RHS));
    return -((-*this).urem(RHS));
  }
  if (RHS.isNegative())
    return urem(-RHS);
  return urem(RHS);
}

void APInt::udivrem(const APInt &LHS, const APInt &RHS, APInt &Quotient,
                    APInt &Remainder) {
  assert(LHS.Width == RHS.Width && "bit widths must be the same");
  // Compute into fresh values: either output may alias either input.
  APInt Q = LHS.udiv(RHS);
  APInt R = LHS.urem(RHS);
  Quotient = std::move(Q);
  Remainder = std::move(R);
}

void APInt::udivrem(const APInt &LHS, uint64_t RHS, APInt &Quotient,
                    uint64_t &Remainder) {
  assert(RHS != 0 && "division by zero");
  unsigned BitWidth = LHS.Width;
  if (LHS.isSingleWord()) {
    // The dividend is copied out first, because assigning Quotient changes LHS when both are the
    // same object.
    uint64_t V = LHS.Value.VAL;
    Quotient = APInt(BitWidth, V / RHS);
    Remainder = V % RHS;
    return;
  }

  unsigned LHSWords = getNumWords(LHS.getActiveBits());
  // Quotient may be LHS: same width means no reallocation, so its words are
  // still LHS's words below.
  Quotient.reallocate(BitWidth);
  if (!LHSWords) {
    Remainder = 0;
    Quotient = 0;
    return;
  }
  if (RHS == 1) {
    Remainder = 0;
    Quotient = LHS;
    return;
  }
  if (LHS.ult(RHS)) {
    // The remainder must be read before Quotient is cleared, since Quotient may be LHS.
    Remainder = LHS.getZExtValue();
    Quotient = 0;
    return;
  }
  if (LHS == RHS) {
    Remainder = 0;
    Quotient = 1;
    return;
  }
  if (LHSWords == 1) {
    uint64_t V = LHS.Value.pVal[0];
    Remainder = V % RHS;
    Quotient = V / RHS;
    return;
  }
  divide(LHS.Value.pVal, LHSWords, &RHS, 1, Quotient.Value.pVal, &Remainder);
  // divide writes only the dividend's significant words, and reallocate may have kept old contents
  // in the ones above.
  std::memset(Quotient.Value.pVal + LHSWords, 0,
              (getNumWords(BitWidth) - LHSWords) * APINT_WORD_SIZE);
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

void APInt::toString(SmallVectorImpl<char> &Str, unsigned Radix, bool Signed,
                     bool FormatAsCLiteral) const {
  assert(Radix >= 2 && Radix <= 36 && "radix out of range");
  const char *Prefix = "";
  if (FormatAsCLiteral) {
    switch (Radix) {
    case 2:
      Prefix = "0b";
      break;
    case 8:
      Prefix = "0";
      break;
    case 10:
      break;
    case 16:
      Prefix = "0x";
      break;
    default:
      assert(false && "C literals exist for radix 2, 8, 10 and 16 only");
      break;
    }
  }
  auto AppendPrefix = [&] {
    for (const char *P = Prefix; *P; ++P)
      Str.push_back(*P);
  };

  // Zero is handled apart because the digit loops below stop at zero and would print nothing.
  if (isNullValue()) {
    AppendPrefix();
    Str.push_back('0');
    return;
  }

  static const char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

  if (isSingleWord()) {
    // Radix 2 needs the most room, 64 digits for a 64-bit value. Digits come out lowest first, so
    // the buffer is filled from its end backwards.
    char Buffer[65];
    char *End = Buffer + sizeof(Buffer);
    char *BufPtr = End;
    uint64_t N;
    if (!Signed) {
      N = getZExtValue();
    } else {
      int64_t I = getSExtValue();
      if (I >= 0) {
        N = static_cast<uint64_t>(I);
      } else {
        Str.push_back('-');
        N = 0 - static_cast<uint64_t>(I); // well defined for INT64_MIN too
      }
    }
    AppendPrefix();
    while (N) {
      *--BufPtr = Digits[N % Radix];
      N /= Radix;
    }
    Str.append(BufPtr, End);
    return;
  }

  APInt Tmp(*this);
  if (Signed && isNegative()) {
    // Works for the minimum value too: negation leaves its bits unchanged, and the digit loops
    // read them as the unsigned magnitude. The sign is written ahead of the prefix, as in -0x10.
    Tmp.negate();
    Str.push_back('-');
  }
  AppendPrefix();

  // Marks where the digits begin, so that the final reversal leaves the sign, the prefix and any
  // text already in Str in place.
  size_t StartDig = Str.size();
  if (Radix == 2 || Radix == 8 || Radix == 16) {
    // One digit of these radixes covers a whole number of bits, so masking the lowest word and
    // shifting replaces a division: 0x1F gives F, then 1.
    unsigned ShiftAmt = Radix == 16 ? 4 : Radix == 8 ? 3 : 1;
    unsigned MaskAmt = Radix - 1;
    while (Tmp.getBoolValue()) {
      unsigned Digit = static_cast<unsigned>(Tmp.getRawData()[0]) & MaskAmt;
      Str.push_back(Digits[Digit]);
      Tmp.lshrInPlace(ShiftAmt);
    }
  } else {
    while (Tmp.getBoolValue()) {
      uint64_t Digit;
      // Divides in place, with Tmp as both dividend and quotient, which this overload of udivrem
      // allows. Each round yields the lowest remaining digit: 123 gives 3, 2 and 1.
      udivrem(Tmp, Radix, Tmp, Digit);
      Str.push_back(Digits[Digit]);
    }
  }
  std::reverse(Str.begin() + StartDig, Str.end());
}

std::string APInt::toString(unsigned Radix, bool Signed) const {
  SmallString<40> S;
  toString(S, Radix, Signed, false);
  return std::string(S.data(), S.size());
}

void APInt::print(raw_ostream &OS, bool IsSigned) const {
  SmallString<40> S;
  toString(S, 10, IsSigned, false);
  OS << StringRef(S.data(), S.size());
}

raw_ostream &operator<<(raw_ostream &OS, const APInt &I) {
  // Streams as signed, so an 8-bit value of 255 appears as -1; call print with IsSigned false for
  // the unsigned reading.
  I.print(OS, true);
  return OS;
}

} // namespace ovra
