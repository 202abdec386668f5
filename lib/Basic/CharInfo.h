//===- CharInfo.h - Locale-free character classes --------------*- C++ -*-===//
//
// The 256-entry class table the lexer classifies bytes with, and named
// predicates over unions of its bits. Bytes 128-255 have no class. Pure
// functions over static data.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_CHARINFO_H
#define TRESK_BASIC_CHARINFO_H

#include <cstdint>

namespace tresk {
namespace charinfo {

extern const uint16_t InfoTable[256];

enum : uint16_t {
  CHAR_HORZ_WS = 0x0001, ///< tab, vertical tab, form feed
  CHAR_VERT_WS = 0x0002, ///< line feed, carriage return
  CHAR_SPACE = 0x0004,
  CHAR_DIGIT = 0x0008,
  CHAR_XLETTER = 0x0010, ///< a-f, A-F (with the letter bit)
  CHAR_UPPER = 0x0020,
  CHAR_LOWER = 0x0040,
  CHAR_UNDER = 0x0080,
  CHAR_PERIOD = 0x0100,
  CHAR_RAWDEL = 0x0200, ///< punctuation allowed in raw-string delimiters
  CHAR_PUNCT = 0x0400   ///< $ ( ) @ \ and the backquote
};

enum : uint16_t {
  CHAR_WHITE_NO_NL = CHAR_HORZ_WS | CHAR_SPACE,
  CHAR_WHITE = CHAR_HORZ_WS | CHAR_VERT_WS | CHAR_SPACE,
  CHAR_LETTER = CHAR_UPPER | CHAR_LOWER,
  CHAR_ID_BODY = CHAR_LETTER | CHAR_DIGIT | CHAR_UNDER,
  CHAR_ID_HEAD = CHAR_LETTER | CHAR_UNDER,
  CHAR_PPNUM_BODY = CHAR_ID_BODY | CHAR_PERIOD,
  CHAR_RAWDEL_BODY = CHAR_PPNUM_BODY | CHAR_RAWDEL,
  CHAR_PUNCTUATION = CHAR_UNDER | CHAR_PERIOD | CHAR_RAWDEL | CHAR_PUNCT
};

} // namespace charinfo

inline bool hasCharClass(unsigned char C, uint16_t Mask) {
  return (charinfo::InfoTable[C] & Mask) != 0;
}
inline bool isASCII(char C) { return static_cast<unsigned char>(C) <= 127; }
inline bool isHorizontalWhitespace(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_WHITE_NO_NL);
}
inline bool isVerticalWhitespace(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_VERT_WS);
}
inline bool isWhitespace(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_WHITE);
}
inline bool isDigit(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_DIGIT);
}
inline bool isHexDigit(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_DIGIT | charinfo::CHAR_XLETTER);
}
inline bool isLetter(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_LETTER);
}
inline bool isUppercase(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_UPPER);
}
inline bool isLowercase(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_LOWER);
}
inline bool isAlphanumeric(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_LETTER | charinfo::CHAR_DIGIT);
}
inline bool isIdentifierHead(unsigned char C, bool AllowDollar = false) {
  return hasCharClass(C, charinfo::CHAR_ID_HEAD) || (AllowDollar && C == '$');
}
inline bool isIdentifierBody(unsigned char C, bool AllowDollar = false) {
  return hasCharClass(C, charinfo::CHAR_ID_BODY) || (AllowDollar && C == '$');
}
inline bool isPreprocessingNumberBody(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_PPNUM_BODY);
}
inline bool isRawStringDelimBody(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_RAWDEL_BODY);
}
/// The printable ASCII characters that are neither letters, digits nor
/// space.
inline bool isPunctuation(unsigned char C) {
  return hasCharClass(C, charinfo::CHAR_PUNCTUATION);
}
/// Letters, digits, punctuation and space.
inline bool isPrintable(unsigned char C) {
  return hasCharClass(C, static_cast<uint16_t>(~(charinfo::CHAR_HORZ_WS |
                                                 charinfo::CHAR_VERT_WS)));
}

} // namespace tresk

#endif // TRESK_BASIC_CHARINFO_H
