//===- LiteralSupport.h - Meaning of literal tokens ------------*- C++ -*-===//
//
// Parsers that turn the spelling of numeric, character and string literal
// tokens into their meaning, reporting malformed literals through the
// diagnostics engine at the offending character. A failed parser keeps
// the fields it reached; read `failed` first.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_LITERALSUPPORT_H
#define TRESK_PREPROCESSOR_LITERALSUPPORT_H

#include "Basic/SourceLocation.h"
#include "Basic/TokenKinds.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include <cstdint>

namespace ovra {
class APInt;
}

namespace tresk {

class DiagnosticsEngine;
class LangOptions;
class Preprocessor;
class SourceManager;
class TargetInfo;
class Token;

/// Appends Text to Buf with each \u and \U name replaced by its UTF-8
/// encoding. Text must hold only complete names (the lexer checked them).
void expandUCNs(ovra::SmallVectorImpl<char> &Buf, ovra::StringRef Text);

class NumericLiteralParser {
  Preprocessor &preprocessor;
  const char *const tokenStart;
  const char *const tokenEnd;
  const char *digitsStart;
  const char *suffixStart;
  const char *cursor;
  unsigned base = 10;
  bool exponentSeen = false;
  bool periodSeen = false;
  bool hasUserSuffix = false;
  ovra::SmallString<32> userSuffix;

public:
  enum CheckSeparatorKind { DigitRunStart = 0, DigitRunEnd = 1 };

  NumericLiteralParser(ovra::StringRef Spelling, SourceLocation TokLoc,
                       Preprocessor &PP);

  bool failed : 1;
  bool unsignedSuffix : 1;
  bool longSuffix : 1;
  bool longLongSuffix : 1;
  bool halfSuffix : 1;
  bool floatSuffix : 1;
  bool imaginarySuffix : 1;
  bool float16Suffix : 1;
  bool float128Suffix : 1;
  uint8_t sizedIntegerBits = 0;

  bool isIntegerLiteral() const { return !periodSeen && !exponentSeen; }
  bool isFloatingLiteral() const { return periodSeen || exponentSeen; }
  bool hadPeriod() const { return periodSeen; }
  bool hadExponent() const { return exponentSeen; }
  bool hasUDSuffix() const { return hasUserSuffix; }
  ovra::StringRef getUDSuffix() const { return userSuffix; }
  unsigned getUDSuffixOffset() const {
    return static_cast<unsigned>(suffixStart - tokenStart);
  }
  unsigned getRadix() const { return base; }
  ovra::StringRef getDigits() const {
    return ovra::StringRef(digitsStart,
                           static_cast<size_t>(suffixStart - digitsStart));
  }
  /// Offset of the end of what the suffix scan accepted.
  unsigned getCursorOffset() const {
    return static_cast<unsigned>(cursor - tokenStart);
  }

  /// Writes the integer value into Val at its width; true on overflow.
  bool GetIntegerValue(ovra::APInt &Val);

  static bool isValidUDSuffix(const LangOptions &LangOpts,
                              ovra::StringRef Suffix);

private:
  void ParseNumberStartingWithZero(SourceLocation TokLoc);
  /// Reads the exponent whose e or p is under the cursor; false (and
  /// failed) when it has no digits.
  bool ParseExponent(SourceLocation TokLoc);
  void ParseDecimalOrOctalCommon(SourceLocation TokLoc);
  void checkSeparator(SourceLocation TokLoc, const char *Pos,
                      CheckSeparatorKind IsAfterDigits);
  void parseSuffix(SourceLocation TokLoc);
  const char *SkipHexDigits(const char *Ptr);
  const char *SkipOctalDigits(const char *Ptr);
  const char *SkipDigits(const char *Ptr);
  const char *SkipBinaryDigits(const char *Ptr);
  /// A digit run [B, E) with at least one digit (not empty, not a lone
  /// apostrophe).
  static bool containsDigits(const char *B, const char *E) {
    return B != E && (E - B != 1 || *B != '\'');
  }
  void report(const char *Pos, SourceLocation TokLoc, unsigned DiagID,
              ovra::StringRef A = ovra::StringRef(), int B = -1, int C = -1);
};

class CharLiteralParser {
public:
  uint64_t value = 0;
  tok::TokenKind literalKind;
  bool multiChar = false;
  bool failed = false;
  ovra::SmallString<32> userSuffix;
  unsigned userSuffixOffset = 0;

  CharLiteralParser(const char *Begin, const char *End, SourceLocation Loc,
                    Preprocessor &PP, tok::TokenKind Kind);

  bool hadError() const { return failed; }
  bool isMultiChar() const { return multiChar; }
  uint64_t getValue() const { return value; }
  ovra::StringRef getUDSuffix() const { return userSuffix; }
};

class StringLiteralParser {
  const SourceManager &sourceManager;
  const LangOptions &langOptions;
  const TargetInfo &target;
  DiagnosticsEngine *diagnostics;

  unsigned longestTokenLength = 0;
  unsigned resultCapacity = 0;
  unsigned unitByteWidth = 0;
  tok::TokenKind literalKind = tok::unknown;
  ovra::SmallString<512> resultBuffer;
  char *resultEnd = nullptr;
  ovra::SmallString<32> userSuffix;
  unsigned userSuffixToken = 0;
  unsigned userSuffixOffset = 0;

public:
  StringLiteralParser(ovra::ArrayRef<Token> Tokens, Preprocessor &PP,
                      bool Complain = true);
  StringLiteralParser(ovra::ArrayRef<Token> Tokens, const SourceManager &SM,
                      const LangOptions &LangOpts, const TargetInfo &Target,
                      DiagnosticsEngine *Diags = nullptr);

  bool failed = false;
  bool pascalString = false;

  ovra::StringRef GetString() const {
    return ovra::StringRef(
        resultBuffer.data(),
        static_cast<size_t>(resultEnd - resultBuffer.data()));
  }
  unsigned GetStringLength() const {
    return static_cast<unsigned>(resultEnd - resultBuffer.data());
  }
  unsigned GetNumStringChars() const {
    return unitByteWidth ? GetStringLength() / unitByteWidth : 0;
  }
  unsigned getUnitByteWidth() const { return unitByteWidth; }
  tok::TokenKind getKind() const { return literalKind; }
  bool isPascal() const { return pascalString; }
  ovra::StringRef getUDSuffix() const { return userSuffix; }
  unsigned getUDSuffixToken() const { return userSuffixToken; }
  unsigned getUDSuffixOffset() const { return userSuffixOffset; }

  static bool isValidUDSuffix(const LangOptions &LangOpts,
                              ovra::StringRef Suffix);

private:
  void init(ovra::ArrayRef<Token> Tokens);
  /// Copies UTF-8 text into the result; true on an encoding error.
  bool CopyStringFragment(const Token &Tok, const char *TokBegin,
                          ovra::StringRef Fragment);
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_LITERALSUPPORT_H
