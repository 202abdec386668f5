//===- Lexer.h - The C-family lexer ----------------------------*- C++ -*-===//
//
// Lexer turns the bytes of one NUL-terminated buffer into Tokens for the C
// language family, as its own copy of the LangOptions selects. Without an
// attached preprocessor it is a raw lexer: no diagnostics, no directives,
// eof at the end. The buffer belongs to the caller and must outlive the
// lexer; tokens point into it. Also static helpers that measure and respell
// single tokens.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_LEXER_LEXER_H
#define TRESK_LEXER_LEXER_H

#include "Basic/Diagnostic.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceLocation.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Lexer/PreprocessorLexer.h"
#include "Lexer/Token.h"

#include <string>

namespace ovra {
class MemoryBuffer;
}

namespace tresk {

class SourceManager;

/// Whether Suffix is a valid user-defined suffix of a numeric literal.
bool isValidNumericUDSuffix(const LangOptions &LangOpts,
                            ovra::StringRef Suffix);
/// The same for string literals, which also accept "sv".
bool isValidStringUDSuffix(const LangOptions &LangOpts, ovra::StringRef Suffix);

class Lexer : public PreprocessorLexer {
  void anchor() override;

  const char *BufferBegin;
  const char *BufferLimit;
  SourceLocation BaseLocation;
  LangOptions Options;
  bool ForPragmaOperator = false;
  unsigned char ReturnMode = 0;
  const char *NextChar;
  bool PendingLineStart = true;
  bool PendingPhysicalLineStart = true;
  bool PendingLeadingSpace = false;
  bool PendingEmptyMacro = false;
  unsigned ConflictMarkerState = 0;

public:
  enum : unsigned char {
    ReturnNone = 0,      ///< comments and whitespace are skipped
    ReturnComments = 1,  ///< comments become comment tokens
    ReturnWhitespace = 2 ///< also whitespace runs become unknown tokens
  };

  /// A raw lexer over the whole buffer of File.
  Lexer(FileID File, const ovra::MemoryBuffer *Buffer, const SourceManager &SM,
        const LangOptions &LangOpts);
  /// A raw lexer over [Begin, Limit) that starts at Start; *Limit must be
  /// NUL.
  Lexer(SourceLocation Base, const LangOptions &LangOpts, const char *Begin,
        const char *Start, const char *Limit);
  /// A lexer for a preprocessor.
  Lexer(FileID File, const ovra::MemoryBuffer *Buffer,
        LexerPreprocessorHooks &Owner);

  /// Lexes one token. False means the preprocessor took over and the caller
  /// must lex again from its current lexer; always true in raw mode.
  bool Lex(Token &Result);
  void IndirectLex(Token &Result) override { Lex(Result); }

  /// Lexes one token in raw mode; returns whether the buffer is exhausted.
  bool LexFromRawLexer(Token &Result) {
    Lex(Result);
    return NextChar == BufferLimit;
  }

  SourceLocation getSourceLocation(const char *Pos, unsigned Len = 1) const {
    // Every token of a file lexer takes this path; keep it inline.
    if (BaseLocation.isFileID())
      return BaseLocation.getLocWithOffset(static_cast<int>(Pos - BufferBegin));
    return getMappedSourceLocation(Pos, Len);
  }
  SourceLocation getSourceLocation() override {
    return getSourceLocation(NextChar, 1);
  }

  const LangOptions &getLangOpts() const { return Options; }
  const char *getBufferStart() const { return BufferBegin; }
  const char *getBufferEnd() const { return BufferLimit; }
  /// The next byte to lex.
  const char *getBufferLocation() const { return NextChar; }
  SourceLocation getBaseLocation() const { return BaseLocation; }

  unsigned char getReturnMode() const { return ReturnMode; }
  void setReturnMode(unsigned char Mode) { ReturnMode = Mode; }
  bool isKeepWhitespaceMode() const { return ReturnMode == ReturnWhitespace; }
  bool inKeepCommentMode() const { return ReturnMode != ReturnNone; }
  void SetKeepWhitespaceMode(bool Val) {
    ReturnMode = Val ? ReturnWhitespace : ReturnNone;
  }
  void SetCommentRetentionState(bool Val) {
    ReturnMode = Val ? ReturnComments : ReturnNone;
  }
  /// ReturnMode from the owner's settings; lexers with a preprocessor only.
  void resetExtendedTokenMode();

  bool isPragmaLexer() const { return ForPragmaOperator; }
  unsigned getConflictMarkerState() const { return ConflictMarkerState; }

  /// Moves to Offset bytes from the buffer start; the next token starts a
  /// line when AtLineStart.
  void seek(unsigned Offset, bool AtLineStart);

  void PropagateLineStartLeadingSpaceInfo(Token &Tok) {
    PendingLineStart = Tok.isAtStartOfLine();
    PendingLeadingSpace = Tok.hasLeadingSpace();
    PendingEmptyMacro = Tok.getFlag(Token::AfterEmptyMacro);
  }
  /// Peeks: 2 at eof, 1 when the next token is '(', else 0.
  unsigned isNextPPTokenLParen();
  /// Reads the rest of a directive line, optionally into Text.
  void ReadToEndOfLine(ovra::SmallVectorImpl<char> *Text = nullptr);

  //===--- Static helpers ------------------------------------------------===//

  /// Text escaped for a string literal (a character literal when Charify).
  static std::string Stringify(ovra::StringRef Text, bool Charify = false);
  static void Stringify(ovra::SmallVectorImpl<char> &Text);

  static unsigned getSpellingSlow(const Token &Tok, const char *Start,
                                  const LangOptions &LangOpts, char *Out);
  static std::string getSpelling(const Token &Tok, const SourceManager &SM,
                                 const LangOptions &LangOpts,
                                 bool *Invalid = nullptr);
  /// Buffer must point at storage of at least the token's length, used
  /// only when the spelling needs cleaning.
  static unsigned getSpelling(const Token &Tok, const char *&Buffer,
                              const SourceManager &SM,
                              const LangOptions &LangOpts,
                              bool *Invalid = nullptr);
  static unsigned MeasureTokenLength(SourceLocation Loc,
                                     const SourceManager &SM,
                                     const LangOptions &LangOpts);
  /// True on failure.
  static bool getRawToken(SourceLocation Loc, Token &Result,
                          const SourceManager &SM, const LangOptions &LangOpts,
                          bool IgnoreWhitespace = false);
  static SourceLocation AdvanceToTokenCharacter(SourceLocation TokStart,
                                                unsigned CharNo,
                                                const SourceManager &SM,
                                                const LangOptions &LangOpts);
  static SourceLocation getLocForEndOfToken(SourceLocation Loc, unsigned Offset,
                                            const SourceManager &SM,
                                            const LangOptions &LangOpts);
  static bool isAtEndOfMacroExpansion(SourceLocation Loc,
                                      const SourceManager &SM,
                                      const LangOptions &LangOpts,
                                      SourceLocation *MacroEnd = nullptr);
  static SourceLocation GetMappedTokenLoc(LexerPreprocessorHooks &Owner,
                                          SourceLocation Base, unsigned Offset,
                                          unsigned Length);
  /// A lexer over Length bytes at SpellingLoc (which must be followed by a
  /// NUL) standing for the range ExpansionStart..ExpansionEnd; the caller
  /// owns it.
  static Lexer *Create_PragmaLexer(SourceLocation SpellingLoc,
                                   SourceLocation ExpansionStart,
                                   SourceLocation ExpansionEnd, unsigned Length,
                                   LexerPreprocessorHooks &Owner);

  /// The character at Ptr with escaped newlines and trigraphs decoded,
  /// without diagnostics; adds its byte count to Size.
  static char getCharAndSizeNoWarn(const char *Ptr, unsigned &Size,
                                   const LangOptions &LangOpts) {
    if (*Ptr != '?' && *Ptr != '\\') {
      Size = 1;
      return *Ptr;
    }
    Size = 0;
    return getCharAndSizeSlowNoWarn(Ptr, Size, LangOpts);
  }
  static char getCharAndSizeSlowNoWarn(const char *Ptr, unsigned &Size,
                                       const LangOptions &LangOpts);

  static void maybeDiagnoseIDCharCompat(DiagnosticsEngine &Diags,
                                        uint32_t CodePoint,
                                        CharSourceRange Range, bool IsFirst);
  static void maybeDiagnoseUTF8Homoglyph(DiagnosticsEngine &Diags,
                                         uint32_t CodePoint,
                                         CharSourceRange Range);

  /// Identifier-character rules of the options.
  static bool isAllowedIDChar(uint32_t C, const LangOptions &LangOpts);
  static bool isAllowedInitiallyIDChar(uint32_t C, const LangOptions &LangOpts);

private:
  SourceLocation getMappedSourceLocation(const char *Pos, unsigned Len) const;
  void init(const char *Begin, const char *Start, const char *Limit);

  bool LexTokenInternal(Token &Result, bool AtPhysicalLineStart);

  /// Forms a token of Kind from NextChar to End and moves NextChar there.
  void FormTokenWithChars(Token &Result, const char *End, tok::TokenKind Kind) {
    unsigned Len = static_cast<unsigned>(End - NextChar);
    Result.setLength(Len);
    Result.setLocation(getSourceLocation(NextChar, Len));
    Result.setKind(Kind);
    NextChar = End;
  }

  // Character reading: only '?' and '\' need the slow decoder.
  static bool isSimpleChar(char C) { return C != '?' && C != '\\'; }
  char getCharAndSize(const char *Ptr, unsigned &Size) {
    if (isSimpleChar(*Ptr)) {
      Size = 1;
      return *Ptr;
    }
    Size = 0;
    return getCharAndSizeSlow(Ptr, Size, nullptr);
  }
  char getAndAdvanceChar(const char *&Ptr, Token &Tok) {
    if (isSimpleChar(*Ptr))
      return *Ptr++;
    unsigned Size = 0;
    char C = getCharAndSizeSlow(Ptr, Size, &Tok);
    Ptr += Size;
    return C;
  }
  /// Moves past a peeked character of Size bytes; a multi-byte one is read
  /// again with the token so its cleaning flag is set.
  const char *ConsumeChar(const char *Ptr, unsigned Size, Token &Tok) {
    if (Size == 1)
      return Ptr + 1;
    Size = 0;
    getCharAndSizeSlow(Ptr, Size, &Tok);
    return Ptr + Size;
  }
  char getCharAndSizeSlow(const char *Ptr, unsigned &Size, Token *Tok);
  /// The shared decoder; L (with Tok) raises diagnostics and sets flags.
  static char decodeCharSlow(const char *Ptr, unsigned &Size, Token *Tok,
                             const LangOptions &LangOpts, Lexer *L);

  // Identifiers, numbers and literals.
  bool LexIdentifier(Token &Result, const char *CurPtr);
  bool LexNumericConstant(Token &Result, const char *CurPtr);
  const char *LexUDSuffix(Token &Result, const char *CurPtr,
                          bool IsStringLiteral);
  bool LexStringLiteral(Token &Result, const char *CurPtr, tok::TokenKind Kind);
  bool LexRawStringLiteral(Token &Result, const char *CurPtr,
                           tok::TokenKind Kind);
  bool LexAngledStringLiteral(Token &Result, const char *CurPtr);
  bool LexCharConstant(Token &Result, const char *CurPtr, tok::TokenKind Kind);
  /// After an encoding prefix: the literal it opens with the given kinds, or
  /// the identifier it begins.
  bool lexPrefixedLiteral(Token &Result, const char *CurPtr,
                          tok::TokenKind StringKind, tok::TokenKind CharKind);
  /// The rest of a string or character literal once its first character C
  /// after the opening quote has been read, up to the closing Quote.
  bool lexQuotedLiteralRest(Token &Result, const char *CurPtr, char C,
                            tok::TokenKind Kind, char Quote);
  uint32_t tryReadUCN(const char *&StartPtr, const char *SlashLoc,
                      Token *Result);
  bool tryConsumeIdentifierUCN(const char *&CurPtr, unsigned Size,
                               Token &Result);
  bool tryConsumeIdentifierUTF8Char(const char *&CurPtr);
  bool CheckUnicodeWhitespace(Token &Result, uint32_t C, const char *After);
  bool LexUnicode(Token &Result, uint32_t C, const char *After);

  // Whitespace, comments, end of buffer, conflict markers, placeholders.
  bool SkipWhitespace(Token &Result, const char *CurPtr,
                      bool &AtPhysicalLineStart);
  bool SkipLineComment(Token &Result, const char *CurPtr,
                       bool &AtPhysicalLineStart);
  bool SaveLineComment(Token &Result, const char *End);
  bool SkipBlockComment(Token &Result, const char *CurPtr,
                        bool &AtPhysicalLineStart);
  bool isEndOfBlockCommentWithEscapedNewLine(const char *NewlinePtr);
  bool LexEndOfFile(Token &Result, const char *CurPtr);
  bool IsStartOfConflictMarker(const char *CurPtr);
  bool HandleEndOfConflictMarker(const char *CurPtr);
  bool lexEditorPlaceholder(Token &Result, const char *CurPtr);

  /// Whether // starts a line comment here (AfterSlashes: after both).
  bool lineCommentStartsAt(const char *AfterSlashes);
  bool isCodeCompletionPoint(const char *Pos) const;
  void cutOffLexing() { NextChar = BufferLimit; }

  DiagnosticBuilder Diag(const char *Pos, unsigned DiagID) const;
  DiagnosticBuilder Diag(SourceLocation Loc, unsigned DiagID) const;
  CharSourceRange makeCharRange(const char *Begin, const char *End) const {
    return CharSourceRange::getCharRange(getSourceLocation(Begin),
                                         getSourceLocation(End));
  }
};

} // namespace tresk

#endif // TRESK_LEXER_LEXER_H
