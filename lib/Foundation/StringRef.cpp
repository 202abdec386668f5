//===- StringRef.cpp - Searching, splitting and parsing of views ----------===//

#include "Foundation/StringRef.h"

#include "Foundation/Hashing.h"
#include "Foundation/SmallVector.h"

#include <bitset>
#include <climits>
#include <cstring>
#include <memory>

using namespace ovra;

// Implements the searching, case-folding, splitting, edit-distance and integer-parsing work of a
// byte view that owns nothing; lower() and upper() alone build new strings. Searches clamp or
// reject the start position first, then report offsets from the beginning of the view rather than
// from From, with npos for no match. Integer parsing is layered: the public overloads call
// consumeSigned or consumeUnsigned, the signed one strips a minus sign and hands the magnitude to
// the unsigned one, and that asks GetAutoSenseRadix when the radix is 0. Parsers return true on
// failure and write their outputs only on success. No state is kept between calls.
const size_t StringRef::npos;

namespace {

// Folds by byte value alone, so the result does not depend on the locale and bytes of 0x80 and
// above pass through unchanged.
char asciiLower(char C) {
  if (C >= 'A' && C <= 'Z')
    return static_cast<char>(C - 'A' + 'a');
  return C;
}

char asciiUpper(char C) {
  if (C >= 'a' && C <= 'z')
    return static_cast<char>(C - 'a' + 'A');
  return C;
}

bool isDecimal(char C) { return C >= '0' && C <= '9'; }

// Compares Length bytes with A-Z folded, as unsigned bytes.
int asciiStrncasecmp(const char *LHS, const char *RHS, size_t Length) {
  for (size_t I = 0; I < Length; ++I) {
    // Where char is signed, a byte such as 0xE9 would be negative and order before every ASCII
    // character; the cast places it after them.
    unsigned char LHC = static_cast<unsigned char>(asciiLower(LHS[I]));
    unsigned char RHC = static_cast<unsigned char>(asciiLower(RHS[I]));
    if (LHC != RHC)
      return LHC < RHC ? -1 : 1;
  }
  return 0;
}

// One bit per byte value; built once per search.
using CharSet = std::bitset<1 << CHAR_BIT>;

// The cast to unsigned char keeps the bit index within 0 to 255. A negative char converted
// straight to size_t would be far out of the set's range.
CharSet makeCharSet(StringRef Chars) {
  CharSet Set;
  for (char C : Chars)
    Set.set(static_cast<unsigned char>(C));
  return Set;
}

} // namespace

// The common prefix decides first and length only breaks a tie, so "Ab" orders before "abc".
// Folding to lower case also affects bytes between 'Z' and 'a': '_' orders before "A" here, while
// compare() puts it after.
int StringRef::compare_lower(StringRef RHS) const {
  if (int Res = asciiStrncasecmp(Data, RHS.Data, std::min(Length, RHS.Length)))
    return Res;
  if (Length == RHS.Length)
    return 0;
  return Length < RHS.Length ? -1 : 1;
}

bool StringRef::startswith_lower(StringRef Prefix) const {
  return Length >= Prefix.Length &&
         asciiStrncasecmp(Data, Prefix.Data, Prefix.Length) == 0;
}

bool StringRef::endswith_lower(StringRef Suffix) const {
  // The length test has to come first: with a longer suffix, end() - Suffix.Length would point
  // before the view.
  return Length >= Suffix.Length &&
         asciiStrncasecmp(end() - Suffix.Length, Suffix.Data, Suffix.Length) ==
             0;
}

size_t StringRef::find_lower(char C, size_t From) const {
  char L = asciiLower(C);
  return find_if([L](char D) { return asciiLower(D) == L; }, From);
}

unsigned StringRef::edit_distance(StringRef Other, bool AllowReplacements,
                                  unsigned MaxEditDistance) const {
  return ComputeEditDistance(data(), size(), Other.data(), Other.size(),
                             AllowReplacements, MaxEditDistance);
}

unsigned ovra::ComputeEditDistance(const char *FromArray, size_t FromLength,
                                   const char *ToArray, size_t ToLength,
                                   bool AllowReplacements,
                                   unsigned MaxEditDistance) {
  // One row of the dynamic-programming table: 64 entries inline cover every
  // option name, the common caller; longer texts take the heap.
  const size_t N = ToLength;
  unsigned SmallBuffer[64];
  std::unique_ptr<unsigned[]> Allocated;
  unsigned *Row = SmallBuffer;
  // The row needs N + 1 entries because column 0 stands for the empty target prefix, so targets of
  // up to 63 bytes stay on the stack. Allocated owns the heap row and frees it on both return
  // paths.
  if (N + 1 > 64) {
    Allocated.reset(new unsigned[N + 1]);
    Row = Allocated.get();
  }

  // Row 0 is the cost of building each target prefix from an empty source: X insertions.
  for (size_t X = 0; X <= N; ++X)
    Row[X] = static_cast<unsigned>(X);

  for (size_t Y = 1; Y <= FromLength; ++Y) {
    Row[0] = static_cast<unsigned>(Y);
    unsigned BestThisRow = Row[0];
    // Previous holds the diagonal cell, the row above at X - 1. Row is overwritten in place, so
    // that value must be saved in OldRow before each store and passed on afterwards.
    unsigned Previous = static_cast<unsigned>(Y - 1);
    for (size_t X = 1; X <= N; ++X) {
      unsigned OldRow = Row[X];
      if (AllowReplacements) {
        // Takes the cheapest of match or replace (diagonal), insert (left) and delete (above).
        // "cat" to "cut" gives 1 this way; without replacements the differing letter needs a
        // deletion and an insertion, giving 2.
        Row[X] =
            std::min(Previous + (FromArray[Y - 1] == ToArray[X - 1] ? 0u : 1u),
                     std::min(Row[X - 1], Row[X]) + 1);
      } else {
        if (FromArray[Y - 1] == ToArray[X - 1])
          Row[X] = Previous;
        else
          Row[X] = std::min(Row[X - 1], Row[X]) + 1;
      }
      Previous = OldRow;
      BestThisRow = std::min(BestThisRow, Row[X]);
    }
    // Each cell builds on the row above or on its left neighbour at no negative cost, so a row's
    // minimum never falls in later rows and stopping is sound. A limit of 0 means no limit. The
    // finished table can still exceed the limit by more than one: "" to "abc" with limit 1 returns
    // 3, so callers should test for greater than the limit.
    if (MaxEditDistance && BestThisRow > MaxEditDistance)
      return MaxEditDistance + 1;
  }
  return Row[N];
}

std::string StringRef::lower() const {
  std::string Result(size(), char());
  for (size_t I = 0, E = size(); I != E; ++I)
    Result[I] = asciiLower(Data[I]);
  return Result;
}

std::string StringRef::upper() const {
  std::string Result(size(), char());
  for (size_t I = 0, E = size(); I != E; ++I)
    Result[I] = asciiUpper(Data[I]);
  return Result;
}

size_t StringRef::find(StringRef Str, size_t From) const {
  if (From > Length)
    return npos;

  const char *Start = Data + From;
  size_t Size = Length - From;

  const char *Needle = Str.data();
  size_t N = Str.size();
  // An empty needle matches at once, even at From == Length. count() and split() must therefore
  // rule out empty text themselves.
  if (N == 0)
    return From;
  if (Size < N)
    return npos;
  if (N == 1) {
    const char *Ptr = static_cast<const char *>(
        ::memchr(Start, static_cast<unsigned char>(Needle[0]), Size));
    return Ptr == nullptr ? npos : static_cast<size_t>(Ptr - Data);
  }

  // Stop is one past the last start where the needle still fits. With 20 bytes left and a needle
  // of 3, starts 0 to 17 are tried. Size >= N holds here, so the subtraction cannot wrap.
  const char *Stop = Start + (Size - N + 1);

  // Short haystacks and long needles: the skip table would not pay off.
  if (Size < 16 || N > 255) {
    do {
      if (std::memcmp(Start, Needle, N) == 0)
        return static_cast<size_t>(Start - Data);
      ++Start;
    } while (Start < Stop);
    return npos;
  }

  // Boyer-Moore-Horspool; N <= 255, so one byte per skip entry is enough.
  uint8_t BadCharSkip[256];
  std::memset(BadCharSkip, static_cast<int>(N), 256);
  // The needle's last byte is left out, so no entry is 0 and the scan always advances. For "abc",
  // 'a' skips 2, 'b' skips 1, and any other byte, 'c' included, skips 3.
  for (size_t I = 0; I != N - 1; ++I)
    BadCharSkip[static_cast<uint8_t>(Str[I])] = static_cast<uint8_t>(N - 1 - I);

  do {
    uint8_t Last = static_cast<uint8_t>(Start[N - 1]);
    if (Last == static_cast<uint8_t>(Needle[N - 1]))
      if (std::memcmp(Start, Needle, N - 1) == 0)
        return static_cast<size_t>(Start - Data);
    // Shifts by the window's last byte whether or not it matched, which lines that byte up with
    // its nearest earlier occurrence in the needle, or moves past it when there is none.
    Start += BadCharSkip[Last];
  } while (Start < Stop);

  return npos;
}

size_t StringRef::find_lower(StringRef Str, size_t From) const {
  if (From > Length)
    return npos;
  StringRef This = substr(From);
  // An empty Str matches on the first pass and returns From, as in find(). For other needles each
  // offset is compared afresh, so the cost can grow with the product of both lengths.
  while (This.size() >= Str.size()) {
    if (This.startswith_lower(Str))
      return From;
    This = This.drop_front();
    ++From;
  }
  return npos;
}

size_t StringRef::rfind_lower(char C, size_t From) const {
  From = std::min(From, Length);
  size_t I = From;
  char L = asciiLower(C);
  while (I != 0) {
    --I;
    if (asciiLower(Data[I]) == L)
      return I;
  }
  return npos;
}

// The last offset whose N bytes satisfy Matches.
template <typename MatchT>
static size_t findLast(StringRef S, size_t N, MatchT Matches) {
  if (N > S.size())
    return StringRef::npos;
  for (size_t I = S.size() - N + 1; I != 0;) {
    --I;
    if (Matches(S.substr(I, N)))
      return I;
  }
  return StringRef::npos;
}

size_t StringRef::rfind(StringRef Str) const {
  return findLast(*this, Str.size(),
                  [Str](StringRef Part) { return Part.equals(Str); });
}

size_t StringRef::rfind_lower(StringRef Str) const {
  return findLast(*this, Str.size(),
                  [Str](StringRef Part) { return Part.equals_lower(Str); });
}

size_t StringRef::find_first_of(StringRef Chars, size_t From) const {
  CharSet Set = makeCharSet(Chars);
  // The clamp is what makes the I != E test valid: a From beyond Length would start past E and run
  // on outside the view.
  for (size_t I = std::min(From, Length), E = Length; I != E; ++I)
    if (Set.test(static_cast<unsigned char>(Data[I])))
      return I;
  return npos;
}

size_t StringRef::find_first_not_of(char C, size_t From) const {
  for (size_t I = std::min(From, Length), E = Length; I != E; ++I)
    if (Data[I] != C)
      return I;
  return npos;
}

// Most trims stop within a few bytes, where building the 256-bit set costs
// more than the scan: with a short set, the first bytes are tested against
// its characters in place.
constexpr size_t ShortSet = 8;
constexpr size_t DirectScan = 16;

static bool isOneOf(StringRef Chars, char C) {
  for (char X : Chars)
    if (X == C)
      return true;
  return false;
}

size_t StringRef::find_first_not_of(StringRef Chars, size_t From) const {
  size_t I = std::min(From, Length), E = Length;
  if (Chars.size() <= ShortSet) {
    for (size_t Direct = std::min(E, I + DirectScan); I != Direct; ++I)
      if (!isOneOf(Chars, Data[I]))
        return I;
    if (I == E)
      return npos;
  }
  CharSet Set = makeCharSet(Chars);
  for (; I != E; ++I)
    if (!Set.test(static_cast<unsigned char>(Data[I])))
      return I;
  return npos;
}

size_t StringRef::find_last_of(StringRef Chars, size_t From) const {
  CharSet Set = makeCharSet(Chars);
  // Relies on unsigned wrap: 0 - 1 equals npos, so an empty range never enters the loop, and
  // stepping below index 0 ends it.
  for (size_t I = std::min(From, Length) - 1, E = npos; I != E; --I)
    if (Set.test(static_cast<unsigned char>(Data[I])))
      return I;
  return npos;
}

// Callers such as rtrim() add 1 to the result; npos + 1 wraps to 0, which makes a view consisting
// only of C trim to nothing.
size_t StringRef::find_last_not_of(char C, size_t From) const {
  for (size_t I = std::min(From, Length) - 1, E = npos; I != E; --I)
    if (Data[I] != C)
      return I;
  return npos;
}

size_t StringRef::find_last_not_of(StringRef Chars, size_t From) const {
  // I is one past the next byte to test.
  size_t I = std::min(From, Length);
  if (Chars.size() <= ShortSet) {
    for (size_t Direct = I > DirectScan ? I - DirectScan : 0; I != Direct; --I)
      if (!isOneOf(Chars, Data[I - 1]))
        return I - 1;
    if (I == 0)
      return npos;
  }
  CharSet Set = makeCharSet(Chars);
  for (; I != 0; --I)
    if (!Set.test(static_cast<unsigned char>(Data[I - 1])))
      return I - 1;
  return npos;
}

size_t StringRef::count(StringRef Str) const {
  size_t Count = 0;
  size_t N = Str.size();
  // An empty Str must be refused here, since find() would return the same position forever.
  if (N == 0 || N > Length)
    return 0;
  // Resuming after the whole match keeps occurrences from overlapping: "aaaa" holds "aa" twice, at
  // 0 and 2.
  for (size_t Pos = find(Str); Pos != npos; Pos = find(Str, Pos + N))
    ++Count;
  return Count;
}

void StringRef::split(SmallVectorImpl<StringRef> &A, StringRef Separator,
                      int MaxSplit, bool KeepEmpty) const {
  StringRef S = *this;

  // Every separator found counts against MaxSplit, whether or not its
  // empty part is kept, so the limit means the same with and without
  // KeepEmpty. An empty separator would match at every step without
  // consuming anything, so it matches nowhere.
  while (MaxSplit != 0 && !Separator.empty()) {
    size_t Idx = S.find(Separator);
    if (Idx == npos)
      break;

    // With "a,,b", separator "," and KeepEmpty false, a MaxSplit of 1 gives "a" and ",b", while 2
    // gives "a" and "b": the dropped empty part used up the second split. The parts point into the
    // original bytes.
    if (KeepEmpty || Idx > 0)
      A.push_back(S.slice(0, Idx));

    S = S.slice(Idx + Separator.size(), npos);
    if (MaxSplit > 0)
      --MaxSplit;
  }

  // The remainder is added whatever ended the loop. With KeepEmpty, "a," therefore ends in an
  // empty part and an empty view yields one empty part.
  if (KeepEmpty || !S.empty())
    A.push_back(S);
}

void StringRef::split(SmallVectorImpl<StringRef> &A, char Separator,
                      int MaxSplit, bool KeepEmpty) const {
  split(A, StringRef(&Separator, 1), MaxSplit, KeepEmpty);
}

//===----------------------------------------------------------------------===//
// Integer parsing
//===----------------------------------------------------------------------===//

unsigned ovra::GetAutoSenseRadix(StringRef &Str) {
  // A lone "0" has no room for a prefix and must stay a decimal digit.
  if (Str.size() < 2)
    return 10;

  if (Str.startswith("0x") || Str.startswith("0X")) {
    Str = Str.substr(2);
    return 16;
  }
  if (Str.startswith("0b") || Str.startswith("0B")) {
    Str = Str.substr(2);
    return 2;
  }
  if (Str.startswith("0o")) {
    Str = Str.substr(2);
    return 8;
  }
  // Requiring a decimal digit next keeps the zero in text like "0,". "017" becomes "17" in radix
  // 8, which is 15; "09" becomes "9" in radix 8, which consumeUnsigned then rejects.
  if (Str[0] == '0' && isDecimal(Str[1])) {
    Str = Str.substr(1);
    return 8;
  }
  return 10;
}

namespace {

// Parses the digits at the front of Str (radix sensed first when 0) and
// advances Str past them; Str is left unchanged on failure.
bool consumeUnsigned(StringRef &Str, unsigned Radix, uint64_t &Result) {
  StringRef Rest = Str;
  if (Radix == 0)
    Radix = GetAutoSenseRadix(Rest);

  // Also catches a bare "0x" whose prefix was just dropped by radix sensing.
  if (Rest.empty())
    return true;

  uint64_t Value = 0;
  size_t Used = 0;
  while (Used < Rest.size()) {
    char C = Rest[Used];
    unsigned CharVal;
    if (C >= '0' && C <= '9')
      CharVal = static_cast<unsigned>(C - '0');
    else if (C >= 'a' && C <= 'z')
      CharVal = static_cast<unsigned>(C - 'a' + 10);
    else if (C >= 'A' && C <= 'Z')
      CharVal = static_cast<unsigned>(C - 'A' + 10);
    else
      break;

    // A digit too large for the radix ends the number instead of failing: "12z" in radix 10 gives
    // 12 and leaves "z". Letters reach 35, so radix 36 is the largest with a full digit set.
    if (CharVal >= Radix)
      break;

    // Unsigned arithmetic wraps; a wrap shows as the new value divided by
    // the radix falling below the old one.
    uint64_t Previous = Value;
    // For 18446744073709551616 in radix 10, the last step multiplies 1844674407370955161 by 10 and
    // adds 6, which wraps to 0; 0 / 10 is below the previous value, so the whole parse fails
    // rather than stopping at the digits that fit.
    Value = Value * Radix + CharVal;
    if (Value / Radix < Previous)
      return true;
    ++Used;
  }

  if (Used == 0)
    return true;

  Result = Value;
  Str = Rest.substr(Used);
  return false;
}

bool consumeSigned(StringRef &Str, unsigned Radix, int64_t &Result) {
  // Only '-' is taken as a sign; a leading '+' reaches consumeUnsigned and fails as a non-digit.
  // The radix is sensed after the sign, so "-0x10" with radix 0 gives -16.
  if (Str.empty() || Str.front() != '-') {
    StringRef Rest = Str;
    uint64_t Magnitude;
    // Magnitude is unset when consumeUnsigned fails, so the range test must stay on the right of
    // the short-circuit.
    if (consumeUnsigned(Rest, Radix, Magnitude) ||
        Magnitude > static_cast<uint64_t>(INT64_MAX))
      return true;
    Result = static_cast<int64_t>(Magnitude);
    Str = Rest;
    return false;
  }

  StringRef Rest = Str.substr(1);
  uint64_t Magnitude;
  // The negative side reaches one further: 9223372036854775808 is accepted here, and subtracting 1
  // before the cast makes it fit int64_t.
  if (consumeUnsigned(Rest, Radix, Magnitude) ||
      Magnitude > static_cast<uint64_t>(INT64_MAX) + 1)
    return true;
  // Negate without overflowing at the most negative value.
  Result = Magnitude == 0 ? 0 : -static_cast<int64_t>(Magnitude - 1) - 1;
  Str = Rest;
  return false;
}

} // namespace

// unsigned long and unsigned long long are distinct types even at equal width, and a reference
// binds only to its own, hence an overload for each around the same uint64_t parser.
bool ovra::consumeUnsignedInteger(StringRef &Str, unsigned Radix,
                                  unsigned long long &Result) {
  uint64_t V;
  if (consumeUnsigned(Str, Radix, V))
    return true;
  Result = V;
  return false;
}

bool ovra::consumeUnsignedInteger(StringRef &Str, unsigned Radix,
                                  unsigned long &Result) {
  uint64_t V;
  if (consumeUnsigned(Str, Radix, V))
    return true;
  Result = V;
  return false;
}

bool ovra::consumeSignedInteger(StringRef &Str, unsigned Radix,
                                long long &Result) {
  int64_t V;
  if (consumeSigned(Str, Radix, V))
    return true;
  Result = V;
  return false;
}

bool ovra::consumeSignedInteger(StringRef &Str, unsigned Radix, long &Result) {
  int64_t V;
  if (consumeSigned(Str, Radix, V))
    return true;
  Result = V;
  return false;
}

bool ovra::getAsUnsignedInteger(StringRef Str, unsigned Radix,
                                unsigned long long &Result) {
  uint64_t V;
  // Str is a by-value copy, so advancing it leaves the caller's view alone, and whatever remains
  // means the text was not wholly a number: "12 " fails.
  if (consumeUnsigned(Str, Radix, V) || !Str.empty())
    return true;
  Result = V;
  return false;
}

bool ovra::getAsUnsignedInteger(StringRef Str, unsigned Radix,
                                unsigned long &Result) {
  uint64_t V;
  if (consumeUnsigned(Str, Radix, V) || !Str.empty())
    return true;
  Result = V;
  return false;
}

bool ovra::getAsSignedInteger(StringRef Str, unsigned Radix,
                              long long &Result) {
  int64_t V;
  // As in the unsigned form, Result keeps its old value both on a parse error and on leftover
  // text.
  if (consumeSigned(Str, Radix, V) || !Str.empty())
    return true;
  Result = V;
  return false;
}

bool ovra::getAsSignedInteger(StringRef Str, unsigned Radix, long &Result) {
  int64_t V;
  if (consumeSigned(Str, Radix, V) || !Str.empty())
    return true;
  Result = V;
  return false;
}

hash_code ovra::hash_value(StringRef S) {
  return hash_combine_range(S.begin(), S.end());
}
