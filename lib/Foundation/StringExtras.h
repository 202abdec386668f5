//===- StringExtras.h - Character classes and string helpers ---*- C++ -*-===//
//
// ASCII character classification (locale-free), hex digits, number-to-text
// helpers, tokenising (getToken, SplitString) and joining. Views returned
// point into the caller's text; strings returned are new.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_STRINGEXTRAS_H
#define OVRA_FOUNDATION_STRINGEXTRAS_H

#include "Foundation/ArrayRef.h"
#include "Foundation/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

namespace ovra {

class raw_ostream;

/// The hex digit of X (0 to 15), upper case unless LowerCase.
inline char hexdigit(unsigned X, bool LowerCase = false) {
  const char HexChar = LowerCase ? 'a' : 'A';
  return X < 10 ? static_cast<char>('0' + X)
                : static_cast<char>(HexChar + X - 10);
}

/// "true" or "false".
inline StringRef toStringRef(bool B) { return StringRef(B ? "true" : "false"); }

inline StringRef toStringRef(ArrayRef<uint8_t> Input) {
  return StringRef(reinterpret_cast<const char *>(Input.begin()), Input.size());
}

inline ArrayRef<uint8_t> arrayRefFromStringRef(StringRef Input) {
  return {Input.bytes_begin(), Input.bytes_end()};
}

/// The value of a hex digit, or ~0U when C is not one.
inline unsigned hexDigitValue(char C) {
  if (C >= '0' && C <= '9')
    return static_cast<unsigned>(C - '0');
  if (C >= 'a' && C <= 'f')
    return static_cast<unsigned>(C - 'a' + 10);
  if (C >= 'A' && C <= 'F')
    return static_cast<unsigned>(C - 'A' + 10);
  return ~0U;
}

inline bool isDigit(char C) { return C >= '0' && C <= '9'; }
inline bool isHexDigit(char C) { return hexDigitValue(C) != ~0U; }
inline bool isAlpha(char C) {
  return ('a' <= C && C <= 'z') || ('A' <= C && C <= 'Z');
}
inline bool isAlnum(char C) { return isAlpha(C) || isDigit(C); }
inline bool isASCII(char C) { return static_cast<unsigned char>(C) <= 127; }
inline bool isASCII(StringRef S) {
  for (char C : S)
    if (!isASCII(C))
      return false;
  return true;
}
/// Printable ASCII: space to tilde.
inline bool isPrint(char C) {
  unsigned char UC = static_cast<unsigned char>(C);
  return (0x20 <= UC) && (UC <= 0x7E);
}
/// Space, tab, newline, vertical tab, form feed, carriage return.
inline bool isSpace(char C) {
  return C == ' ' || C == '\f' || C == '\n' || C == '\r' || C == '\t' ||
         C == '\v';
}

inline char toLower(char x) {
  if (x >= 'A' && x <= 'Z')
    return static_cast<char>(x - 'A' + 'a');
  return x;
}
inline char toUpper(char x) {
  if (x >= 'a' && x <= 'z')
    return static_cast<char>(x - 'a' + 'A');
  return x;
}

/// X in hexadecimal, no prefix; "0" for zero.
inline std::string utohexstr(uint64_t X, bool LowerCase = false) {
  char Buffer[17];
  char *BufPtr = std::end(Buffer);
  if (X == 0)
    *--BufPtr = '0';
  while (X) {
    unsigned char Mod = static_cast<unsigned char>(X) & 15;
    *--BufPtr = hexdigit(Mod, LowerCase);
    X >>= 4;
  }
  return std::string(BufPtr, std::end(Buffer));
}

/// Two hex digits per input byte.
inline std::string toHex(StringRef Input, bool LowerCase = false) {
  static const char *const LUT = "0123456789ABCDEF";
  const uint8_t Offset = LowerCase ? 32 : 0;
  size_t Length = Input.size();
  std::string Output;
  Output.reserve(2 * Length);
  for (size_t i = 0; i < Length; ++i) {
    const unsigned char c = static_cast<unsigned char>(Input[i]);
    Output.push_back(static_cast<char>(LUT[c >> 4] | Offset));
    Output.push_back(static_cast<char>(LUT[c & 15] | Offset));
  }
  return Output;
}

inline std::string toHex(ArrayRef<uint8_t> Input, bool LowerCase = false) {
  return toHex(toStringRef(Input), LowerCase);
}

/// The byte two hex digits stand for. REQUIRES: both are hex digits.
inline uint8_t hexFromNibbles(char MSB, char LSB) {
  unsigned U1 = hexDigitValue(MSB);
  unsigned U2 = hexDigitValue(LSB);
  return static_cast<uint8_t>((U1 << 4) | U2);
}

/// Bytes from hex digit pairs; an odd length reads a leading 0.
/// REQUIRES: every byte of Input is a hex digit.
inline std::string fromHex(StringRef Input) {
  if (Input.empty())
    return std::string();
  std::string Output;
  Output.reserve((Input.size() + 1) / 2);
  if (Input.size() % 2 == 1) {
    Output.push_back(static_cast<char>(hexFromNibbles('0', Input.front())));
    Input = Input.drop_front();
  }
  while (!Input.empty()) {
    Output.push_back(static_cast<char>(hexFromNibbles(Input[0], Input[1])));
    Input = Input.drop_front(2);
  }
  return Output;
}

/// Parses the whole of S as an integer; true on SUCCESS (unlike
/// StringRef::getAsInteger).
template <typename N> bool to_integer(StringRef S, N &Num, unsigned Base = 0) {
  return !S.getAsInteger(Base, Num);
}

/// Decimal text of X, with a leading "-" when isNeg.
inline std::string utostr(uint64_t X, bool isNeg = false) {
  char Buffer[21];
  char *BufPtr = std::end(Buffer);
  if (X == 0)
    *--BufPtr = '0';
  while (X) {
    *--BufPtr = static_cast<char>('0' + X % 10);
    X /= 10;
  }
  if (isNeg)
    *--BufPtr = '-';
  return std::string(BufPtr, std::end(Buffer));
}

/// Decimal text of X; the most negative value included.
inline std::string itostr(int64_t X) {
  if (X < 0)
    return utostr(static_cast<uint64_t>(0) - static_cast<uint64_t>(X), true);
  return utostr(static_cast<uint64_t>(X));
}

/// Position of s2 in s1 ignoring ASCII case, or npos.
size_t StrInStrNoCase(StringRef s1, StringRef s2);

/// The first token of Source (skipping leading delimiters) and the rest
/// after it.
std::pair<StringRef, StringRef> getToken(StringRef Source,
                                         StringRef Delimiters = " \t\n\v\f\r");

/// Appends every maximal run of non-delimiter bytes of Source to
/// OutFragments; never yields an empty fragment.
void SplitString(StringRef Source, SmallVectorImpl<StringRef> &OutFragments,
                 StringRef Delimiters = " \t\n\v\f\r");

/// The 33-multiplier hash used by string maps.
inline unsigned HashString(StringRef Str, unsigned Result = 0) {
  for (StringRef::size_type i = 0, e = Str.size(); i != e; ++i)
    Result = Result * 33 + static_cast<unsigned char>(Str[i]);
  return Result;
}

/// "st", "nd", "rd" or "th" for Val.
inline StringRef getOrdinalSuffix(unsigned Val) {
  switch (Val % 100) {
  case 11:
  case 12:
  case 13:
    return "th";
  default:
    switch (Val % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
    }
  }
}

/// Writes Name with backslash, double quote and non-printable bytes escaped
/// (\\, \", \XX in upper-case hex).
void printEscapedString(StringRef Name, raw_ostream &Out);

/// Writes String with A-Z lowered.
void printLowerCase(StringRef String, raw_ostream &Out);

/// The strings of [Begin, End) with Separator between them.
template <typename IteratorT>
inline std::string join(IteratorT Begin, IteratorT End, StringRef Separator) {
  std::string S;
  if (Begin == End)
    return S;
  size_t Len = (std::distance(Begin, End) - 1) * Separator.size();
  for (IteratorT I = Begin; I != End; ++I)
    Len += StringRef(*I).size();
  S.reserve(Len);
  S += StringRef(*Begin);
  while (++Begin != End) {
    S += Separator;
    S += StringRef(*Begin);
  }
  return S;
}

template <typename Range>
inline std::string join(Range &&R, StringRef Separator) {
  return join(R.begin(), R.end(), Separator);
}

} // namespace ovra

#endif // OVRA_FOUNDATION_STRINGEXTRAS_H
