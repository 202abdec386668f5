//===- Token.h - One lexed token -------------------------------*- C++ -*-===//
//
// The small value record a lexer hands to its caller: location, length (or
// an annotation's end location), a data pointer, the kind and 16 flag bits.
// It owns nothing: the data pointer refers to the lexed buffer, to an
// identifier record or to an annotation value owned elsewhere.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_LEXER_TOKEN_H
#define TRESK_LEXER_TOKEN_H

#include "Basic/IdentifierTable.h"
#include "Basic/SourceLocation.h"
#include "Basic/TokenKinds.h"
#include "Foundation/StringRef.h"

#include <cassert>

namespace tresk {

class Token {
  SourceLocation Location;
  unsigned LengthOrEnd = 0;
  void *Data = nullptr;
  tok::TokenKind Kind = tok::unknown;
  unsigned short Flags = 0;

public:
  enum FlagBits : unsigned short {
    AtLineStart = 0x001,
    SpaceBefore = 0x002,
    NoExpand = 0x004,
    SpellingNeedsCleaning = 0x008,
    AfterEmptyMacro = 0x010,
    HasUserSuffix = 0x020,
    HasUniversalCharName = 0x040,
    // Set only by the preprocessor, which calls them loneCommaArgument,
    // madeByStringizing and followedByRemovedComma.
    LoneCommaArgument = 0x080,
    MadeByStringizing = 0x100,
    FollowedByRemovedComma = 0x200,
    EditorPlaceholder = 0x400
  };

  /// Clears every field: kind unknown, no flags, invalid location.
  void startToken() {
    Location = SourceLocation();
    LengthOrEnd = 0;
    Data = nullptr;
    Kind = tok::unknown;
    Flags = 0;
  }

  tok::TokenKind getKind() const { return Kind; }
  void setKind(tok::TokenKind K) { Kind = K; }
  bool is(tok::TokenKind K) const { return Kind == K; }
  bool isNot(tok::TokenKind K) const { return Kind != K; }
  template <typename... Ts> bool isOneOf(tok::TokenKind K, Ts... Ks) const {
    return is(K) || isOneOf(Ks...);
  }
  bool isOneOf(tok::TokenKind K) const { return is(K); }

  bool isAnyIdentifier() const { return tok::isAnyIdentifier(Kind); }
  bool isLiteral() const { return tok::isLiteral(Kind); }
  bool isAnnotation() const { return tok::isAnnotation(Kind); }

  SourceLocation getLocation() const { return Location; }
  void setLocation(SourceLocation L) { Location = L; }
  unsigned getLength() const {
    assert(!isAnnotation() && "annotation tokens have no length");
    return LengthOrEnd;
  }
  void setLength(unsigned Len) { LengthOrEnd = Len; }
  /// One past the token's last byte (file tokens only).
  SourceLocation getEndLoc() const {
    return Location.getLocWithOffset(static_cast<int>(LengthOrEnd));
  }
  SourceLocation getAnnotationEndLoc() const {
    return SourceLocation::getFromRawEncoding(LengthOrEnd);
  }
  void setAnnotationEndLoc(SourceLocation L) {
    LengthOrEnd = L.getRawEncoding();
  }

  IdentifierInfo *getIdentifierInfo() const {
    if (Kind == tok::raw_identifier || tok::hasNoIdentifierRecord(Kind))
      return nullptr;
    return static_cast<IdentifierInfo *>(Data);
  }
  void setIdentifierInfo(IdentifierInfo *II) { Data = II; }

  /// The text of a raw_identifier token, in the lexed buffer.
  ovra::StringRef getRawIdentifier() const {
    assert(is(tok::raw_identifier));
    return ovra::StringRef(static_cast<const char *>(Data), LengthOrEnd);
  }
  void setRawIdentifierData(const char *Ptr) { Data = const_cast<char *>(Ptr); }
  const char *getLiteralData() const { return static_cast<const char *>(Data); }
  void setLiteralData(const char *Ptr) { Data = const_cast<char *>(Ptr); }
  void *getAnnotationValue() const { return Data; }
  void setAnnotationValue(void *V) { Data = V; }
  /// The data pointer, whatever it holds.
  void *getRawData() const { return Data; }

  unsigned short getFlags() const { return Flags; }
  void setFlag(FlagBits F) { Flags |= F; }
  void clearFlag(FlagBits F) { Flags &= static_cast<unsigned short>(~F); }
  void setFlagValue(FlagBits F, bool V) { V ? setFlag(F) : clearFlag(F); }
  bool getFlag(FlagBits F) const { return (Flags & F) != 0; }

  bool isAtStartOfLine() const { return getFlag(AtLineStart); }
  bool hasLeadingSpace() const { return getFlag(SpaceBefore); }
  bool needsCleaning() const { return getFlag(SpellingNeedsCleaning); }
  bool hasUDSuffix() const { return getFlag(HasUserSuffix); }
  bool hasUCN() const { return getFlag(HasUniversalCharName); }
  bool isEditorPlaceholder() const { return getFlag(EditorPlaceholder); }

  /// The @-keyword ID of the identifier record; 0 for kinds without one.
  tok::ObjCKeywordKind getObjCKeywordID() const {
    if (tok::hasNoIdentifierRecord(Kind) || !Data)
      return tok::objc_not_keyword;
    return static_cast<const IdentifierInfo *>(Data)->getObjCKeywordID();
  }
  bool isObjCAtKeyword(tok::ObjCKeywordKind K) const {
    if (tok::hasNoIdentifierRecord(Kind) || !Data)
      return false;
    return getObjCKeywordID() == K;
  }
};

} // namespace tresk

#endif // TRESK_LEXER_TOKEN_H
