//===- TokenKinds.h - Token kinds, directive and @-keyword IDs -*- C++ -*-===//
//
// The one numbering of token kinds the whole system shares, expanded from
// TokenKinds.def; the values are fixed (identifier records store them and
// code tests ranges of them). Also the keyword gate bits, the directive
// keyword IDs and the Objective-C @-keyword IDs. Spellings returned point
// at static storage.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_TOKENKINDS_H
#define TRESK_BASIC_TOKENKINDS_H

namespace tresk {

/// Gate word bits of a keyword registration.
enum KeywordGate : unsigned {
  GateC99 = 0x1,
  GateCxx = 0x2,
  GateCxx11 = 0x4,
  GateGnu = 0x8,
  GateMs = 0x10,
  GateBool = 0x20,
  GateAltiVec = 0x40,
  GateNotCxx = 0x80,
  GateBorland = 0x100,
  GateOpenCL = 0x200,
  GateC11 = 0x400,
  GateNotOldMs = 0x1000,
  GateNotOpenCL = 0x2000,
  GateWChar = 0x4000,
  GateHalf = 0x8000,
  GateConcepts = 0x10000,
  GateObjC2 = 0x20000,
  GateCoroutines = 0x80000,
  GateModules = 0x100000,
  GateCxx2a = 0x200000,
  /// Every gate bit except the two removal bits; matched by equality.
  GateAll = 0x3FCFFF
};

namespace tok {

enum TokenKind : unsigned short {
#define TOK(X) X,
#include "Basic/TokenKinds.def"
  NUM_TOKENS
};

enum PPKeywordKind : unsigned {
#define PPKEYWORD(X) pp_##X,
#include "Basic/TokenKinds.def"
  NUM_PP_KEYWORDS
};
using PPKeywordID = PPKeywordKind;

enum ObjCKeywordKind : unsigned {
#define OBJC_AT_KEYWORD(X) objc_##X,
#include "Basic/TokenKinds.def"
  NUM_OBJC_KEYWORDS
};

/// The enumerator name of a kind ("l_square", "kw_int"); null out of range.
const char *getTokenName(TokenKind Kind);
/// The spelling of a punctuator ("[" for l_square), else null.
const char *getPunctuatorSpelling(TokenKind Kind);
/// The spelling of a keyword kind ("int" for kw_int), else null.
const char *getKeywordSpelling(TokenKind Kind);
/// The gate word a keyword kind's own spelling is registered with; 0 for
/// kinds that are no keyword.
unsigned getKeywordGate(TokenKind Kind);

// Range tests: one subtraction and an unsigned compare each.
inline bool isLiteral(TokenKind K) {
  return static_cast<unsigned>(K - numeric_constant) <=
         static_cast<unsigned>(utf32_string_literal - numeric_constant);
}
inline bool isStringLiteral(TokenKind K) {
  return isLiteral(K) && K >= string_literal && K != angle_string_literal;
}
inline bool isKeyword(TokenKind K) {
  return static_cast<unsigned>(K - kw_auto) <=
         static_cast<unsigned>(kw___unknown_anytype - kw_auto);
}
inline bool isAnnotation(TokenKind K) {
  return static_cast<unsigned>(K - annot_reserved_333) <=
         static_cast<unsigned>(annot_module_end - annot_reserved_333);
}
inline bool isPunctuator(TokenKind K) {
  return static_cast<unsigned>(K - l_square) <=
         static_cast<unsigned>(caretcaret - l_square);
}
inline bool isAnyIdentifier(TokenKind K) {
  return K == identifier || K == raw_identifier;
}
/// Kinds whose data pointer is never an identifier record.
inline bool hasNoIdentifierRecord(TokenKind K) {
  return K == eof || isLiteral(K) || isAnnotation(K);
}

} // namespace tok
} // namespace tresk

#endif // TRESK_BASIC_TOKENKINDS_H
