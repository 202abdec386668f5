//===- Lexer.cpp - The C-family lexer -------------------------------------===//
//
// Construction, the dispatch on a token's first character, identifiers,
// numbers, literals, universal character names, whitespace, comments, the
// end of the buffer and conflict markers. Every buffer ends in a NUL at
// BufferLimit, so scanning loops test for that byte instead of a length.
//
//===----------------------------------------------------------------------===//

#include "Lexer/Lexer.h"

#include "Basic/CharInfo.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/SourceManager.h"
#include "Foundation/ConvertUTF.h"
#include "Foundation/StringExtras.h"
#include "Foundation/UnicodeCharRanges.h"
#include "Lexer/UnicodeCharSets.h"
#include "System/MemoryBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

using ovra::StringRef;

namespace tresk {

// Turns the bytes of one buffer into tokens, one request at a time. Lex moves the pending flags
// into the token and LexTokenInternal branches on the first decoded character. Helpers then scan
// ahead with a local CurPtr while NextChar still marks the token's start, and forming the token
// moves NextChar on. A true return ends the request with Result as it stands; a false one means
// the text produced no token. Raw mode skips diagnostics, identifier lookup and directive
// handling, so a lexer without an Owner must stay in it.
void Lexer::anchor() {}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

void Lexer::init(const char *Begin, const char *Start, const char *Limit) {
  // BufferBegin stays the origin for offsets and for start-of-buffer tests, while NextChar may
  // begin further in. A lexer can therefore start mid-buffer and still compute locations relative
  // to Begin.
  BufferBegin = Begin;
  BufferLimit = Limit;
  NextChar = Start;
  assert(*Limit == 0 && "lexer buffers must end in a NUL");
  // A UTF-8 byte-order mark is not text.
  if (Start == Begin && Limit - Begin >= 3 &&
      StringRef(Begin, 3) == StringRef("\xEF\xBB\xBF", 3))
    NextChar += 3;
  // The first token counts as starting a line, so a '#' at offset 0 can open a directive although
  // no newline precedes it. This is also assumed for a Start in the middle of the buffer, unless
  // seek later says otherwise.
  PendingLineStart = true;
  PendingPhysicalLineStart = true;
  PendingLeadingSpace = false;
  PendingEmptyMacro = false;
  ForPragmaOperator = false;
  ConflictMarkerState = 0;
  InDirective = false;
  InIncludeName = false;
  ReturnMode = ReturnNone;
}

// Builds a raw lexer over a whole buffer. There is no Owner, so RawMode has to stay true: Diag,
// identifier lookup and directives all go through the preprocessor. SM supplies nothing but the
// file's start location.
Lexer::Lexer(FileID FID, const ovra::MemoryBuffer *Buffer,
             const SourceManager &SM, const LangOptions &LangOpts)
    : PreprocessorLexer(), Options(LangOpts) {
  // A raw lexer names no file of its own: File stays invalid.
  BaseLocation = SM.getStartLocOfFile(FID);
  init(Buffer->getBufferStart(), Buffer->getBufferStart(),
       Buffer->getBufferEnd());
  RawMode = true;
}

// Builds a raw lexer over a stretch of text whose first byte, Begin, corresponds to Base. Start
// may lie further in: with Start at Begin + 7 the first byte read has offset 7 from Base, and no
// byte-order mark is looked for.
Lexer::Lexer(SourceLocation Base, const LangOptions &LangOpts,
             const char *Begin, const char *Start, const char *Limit)
    : PreprocessorLexer(), Options(LangOpts) {
  BaseLocation = Base;
  init(Begin, Start, Limit);
  RawMode = true;
}

// Builds the lexer that works for a preprocessor. It differs from the raw ones in having an Owner
// and a file, and in leaving raw mode, which turns on diagnostics, identifier lookup and
// directives.
Lexer::Lexer(FileID FID, const ovra::MemoryBuffer *Buffer,
             LexerPreprocessorHooks &PPOwner)
    : PreprocessorLexer(&PPOwner, FID), Options(PPOwner.getLangOpts()) {
  BaseLocation = PPOwner.getSourceManager().getStartLocOfFile(FID);
  init(Buffer->getBufferStart(), Buffer->getBufferStart(),
       Buffer->getBufferEnd());
  RawMode = false;
  // This has to follow init, which sets ReturnMode to ReturnNone and would otherwise undo the
  // preprocessor's choice.
  resetExtendedTokenMode();
}

// Chooses what is returned besides ordinary tokens. Traditional preprocessing wins over comment
// retention. It runs at construction and again when a directive's line ends, so a mode changed for
// that line does not outlive it.
void Lexer::resetExtendedTokenMode() {
  assert(Owner && "only lexers with a preprocessor have settings");
  if (Options.TraditionalPreprocessing)
    ReturnMode = ReturnWhitespace;
  else
    ReturnMode =
        Owner->getCommentRetentionState() ? ReturnComments : ReturnNone;
}

// Moves to Offset, counted from BufferBegin. An offset beyond the text is clamped to BufferLimit,
// so the next Lex meets the final NUL. The caller states whether the place starts a line, since
// the bytes before it are not inspected.
void Lexer::seek(unsigned Offset, bool AtLineStart) {
  NextChar = BufferBegin + Offset;
  if (NextChar > BufferLimit)
    NextChar = BufferLimit;
  PendingLineStart = AtLineStart;
  PendingPhysicalLineStart = AtLineStart;
  PendingLeadingSpace = false;
}

// Works from the distance to BufferBegin, so Pos must point into this lexer's own buffer, and
// Owner must be set.
SourceLocation Lexer::getMappedSourceLocation(const char *Pos,
                                              unsigned Len) const {
  assert(Owner && "an expansion base needs a preprocessor");
  return GetMappedTokenLoc(*Owner, BaseLocation,
                           static_cast<unsigned>(Pos - BufferBegin), Len);
}

DiagnosticBuilder Lexer::Diag(SourceLocation Loc, unsigned DiagID) const {
  assert(Owner && "diagnostics go through the preprocessor");
  return Owner->getDiagnostics().Report(Loc, DiagID);
}

DiagnosticBuilder Lexer::Diag(const char *Pos, unsigned DiagID) const {
  return Diag(getSourceLocation(Pos), DiagID);
}

// Without an Owner or a completion file the answer is false before a location is computed.
// Otherwise whole locations are compared, so the same offset in another file does not match.
bool Lexer::isCodeCompletionPoint(const char *Pos) const {
  if (!Owner || Owner->getCodeCompletionFileID().isInvalid())
    return false;
  SourceLocation CC = Owner->getCodeCompletionLoc();
  return CC.isValid() && getSourceLocation(Pos) == CC;
}

// Severity is asked for at Loc, since a warning may be ignored at one place and active at another.
// Callers use this to avoid a table search, or to choose between two diagnostics.
static bool isDiagIgnored(DiagnosticsEngine &Diags, unsigned DiagID,
                          SourceLocation Loc) {
  return Diags.getDiagnosticIDs()->getDiagnosticSeverity(DiagID, Loc, Diags) ==
         SeverityIgnored;
}

//===----------------------------------------------------------------------===//
// Character decoding: escaped newlines and trigraphs
//===----------------------------------------------------------------------===//

/// Length of an escaped newline after a backslash: horizontal whitespace
/// then one newline (a CR LF or LF CR pair counts as one); 0 for none.
static unsigned getEscapedNewLineSize(const char *P) {
  // Spaces may stand between the backslash and the newline. For a space, CR, LF the size grows to
  // 1, then 2 at the CR, and the differing LF makes it 3. For LF LF it is 1, because the second LF
  // is a line of its own.
  unsigned Size = 0;
  while (isWhitespace(static_cast<unsigned char>(P[Size]))) {
    ++Size;
    char Last = P[Size - 1];
    if (Last != '\n' && Last != '\r')
      continue;
    if ((P[Size] == '\r' || P[Size] == '\n') && P[Size] != Last)
      ++Size;
    return Size;
  }
  // Whitespace ran out without a newline, as in a backslash followed by a space and a letter, so
  // nothing is escaped and the backslash stands for itself.
  return 0;
}

/// The character a trigraph's third character stands for, or 0.
static char getTrigraphChar(char C) {
  switch (C) {
  case '=':
    return '#';
  case '(':
    return '[';
  case '/':
    return '\\';
  case ')':
    return ']';
  case '\'':
    return '^';
  case '<':
    return '{';
  case '!':
    return '|';
  case '>':
    return '}';
  case '-':
    return '~';
  default:
    return 0;
  }
}

// Decodes one logical character at Ptr, passing over escaped newlines and translating trigraphs.
// Size is only added to, so it must come in as 0 to give the full byte length. Tok receives the
// cleaning flag when the bytes differ from the character. Warnings need both L and Tok, so peeks
// without a token stay silent.
char Lexer::decodeCharSlow(const char *Ptr, unsigned &Size, Token *Tok,
                           const LangOptions &LO, Lexer *L) {
  bool Warn = L && Tok && !L->isLexingRawMode();
  while (true) {
    if (*Ptr == '\\') {
    Backslash:
      ++Size;
      ++Ptr;
      // A backslash before anything but whitespace is an ordinary character of one byte, as in a
      // string escape; its meaning is left to the caller.
      if (!isWhitespace(static_cast<unsigned char>(*Ptr)))
        return '\\';
      unsigned EscSize = getEscapedNewLineSize(Ptr);
      if (!EscSize)
        return '\\';
      // The token's bytes now contain a splice that its spelling must not, so whoever reads the
      // spelling has to decode it again instead of copying the bytes.
      if (Tok)
        Tok->setFlag(Token::SpellingNeedsCleaning);
      if (Warn && *Ptr != '\n' && *Ptr != '\r')
        L->Diag(Ptr, diag::backslash_newline_space);
      Size += EscSize;
      Ptr += EscSize;
      // Another splice may follow directly, hence the loop. Backslash, newline, backslash,
      // newline, x is read as x with Size 2 + 2 + 1 = 5.
      continue;
    }
    if (*Ptr == '?' && Ptr[1] == '?') {
      char C = getTrigraphChar(Ptr[2]);
      if (C) {
        // With trigraphs off, only the first '?' is taken, with length 1; the remaining bytes are
        // read as ordinary characters later.
        if (!LO.TrigraphsEnabled) {
          if (Warn)
            L->Diag(Ptr, diag::trigraph_ignored);
          ++Size;
          return '?';
        }
        if (Warn)
          L->Diag(Ptr, diag::trigraph_converted) << StringRef(&C, 1);
        if (Tok)
          Tok->setFlag(Token::SpellingNeedsCleaning);
        // A decoded backslash may start an escaped newline; the backslash
        // step counts one byte itself.
        Ptr += 3;
        if (C == '\\') {
          Size += 2;
          --Ptr;
          goto Backslash;
        }
        Size += 3;
        return C;
      }
    }
    ++Size;
    return *Ptr;
  }
}

// The decoder may warn when Tok is given. Scanners usually peek without a token and then consume
// with one, so a splice or trigraph is reported when it is consumed and not on each look.
char Lexer::getCharAndSizeSlow(const char *Ptr, unsigned &Size, Token *Tok) {
  return decodeCharSlow(Ptr, Size, Tok, Options, this);
}

// Serves callers that have no lexer or only look ahead: without Tok and L the decoder neither sets
// flags nor reports anything.
char Lexer::getCharAndSizeSlowNoWarn(const char *Ptr, unsigned &Size,
                                     const LangOptions &LangOpts) {
  return decodeCharSlow(Ptr, Size, nullptr, LangOpts, nullptr);
}

//===----------------------------------------------------------------------===//
// Identifier characters
//===----------------------------------------------------------------------===//

bool Lexer::isAllowedIDChar(uint32_t C, const LangOptions &LO) {
  // Assembler input gets no extended identifier characters at all. Otherwise the newest standard
  // in force picks the table: C11 or C++11 first, then C++03, and C99 for the rest.
  if (LO.AssemblerPreprocessing)
    return false;
  if (LO.LangC11 || LO.LangCxx11)
    return ovra::sys::UnicodeCharSet(C11AllowedIDCharRanges).contains(C);
  if (LO.LangCxx)
    return ovra::sys::UnicodeCharSet(CXX03AllowedIDCharRanges).contains(C);
  return ovra::sys::UnicodeCharSet(C99AllowedIDCharRanges).contains(C);
}

// A character must be allowed somewhere before it can be allowed first. C++03 has no separate list
// of barred first characters, so there the first test settles it.
bool Lexer::isAllowedInitiallyIDChar(uint32_t C, const LangOptions &LO) {
  if (!isAllowedIDChar(C, LO))
    return false;
  if (LO.LangC11 || LO.LangCxx11)
    return !ovra::sys::UnicodeCharSet(C11DisallowedInitialIDCharRanges)
                .contains(C);
  if (LO.LangCxx)
    return true;
  return !ovra::sys::UnicodeCharSet(C99DisallowedInitialIDCharRanges)
              .contains(C);
}

/// Strict UTF-8 decoding of one character; fails for a sequence that would
/// run past Limit.
static bool decodeUTF8(const char *&Ptr, const char *Limit, uint32_t &CP) {
  // The lead byte tells the length, which is checked against Limit before the converter reads that
  // many bytes. Ptr moves only on success, so after a failure the caller still stands on the
  // offending byte.
  unsigned Len = ovra::getNumBytesForUTF8(static_cast<ovra::UTF8>(*Ptr));
  if (Len == 0 || Limit - Ptr < static_cast<ptrdiff_t>(Len))
    return false;
  const ovra::UTF8 *Src = reinterpret_cast<const ovra::UTF8 *>(Ptr);
  ovra::UTF32 *Dst = &CP;
  if (ovra::ConvertUTF8toUTF32(&Src, Src + Len, &Dst, Dst + 1,
                               ovra::strictConversion) != ovra::conversionOK)
    return false;
  Ptr += Len;
  return true;
}

// Makes two independent checks, against C99 and against C++98. For C99 the selector is 0 for a
// character not allowed at all and 1 for one merely not allowed first, so a character gets at most
// one of the two.
void Lexer::maybeDiagnoseIDCharCompat(DiagnosticsEngine &Diags, uint32_t C,
                                      CharSourceRange Range, bool IsFirst) {
  if (!isDiagIgnored(Diags, diag::warn_c99_compat_unicode_id,
                     Range.getBegin())) {
    if (!ovra::sys::UnicodeCharSet(C99AllowedIDCharRanges).contains(C))
      Diags.Report(Range.getBegin(), diag::warn_c99_compat_unicode_id)
          << 0 << Range;
    else if (IsFirst &&
             ovra::sys::UnicodeCharSet(C99DisallowedInitialIDCharRanges)
                 .contains(C))
      Diags.Report(Range.getBegin(), diag::warn_c99_compat_unicode_id)
          << 1 << Range;
  }
  if (!isDiagIgnored(Diags, diag::warn_cxx98_compat_unicode_id,
                     Range.getBegin()) &&
      !ovra::sys::UnicodeCharSet(CXX03AllowedIDCharRanges).contains(C))
    Diags.Report(Range.getBegin(), diag::warn_cxx98_compat_unicode_id) << Range;
}

void Lexer::maybeDiagnoseUTF8Homoglyph(DiagnosticsEngine &Diags, uint32_t C,
                                       CharSourceRange Range) {
  // The closing pair of zeros is not searched.
  const auto *End = std::end(SortedHomoglyphs) - 1;
  // This binary search relies on the table being sorted by code point. It yields the first entry
  // not below C, which may be a different character, so equality is tested afterwards.
  const auto *Found =
      std::partition_point(std::begin(SortedHomoglyphs), End,
                           [C](const auto &H) { return H.CodePoint < C; });
  if (Found == End || Found->CodePoint != C)
    return;
  // At least four hex digits are printed, so 0x37E becomes "037E". A 32-bit value needs at most
  // eight digits and a NUL, which fits in the array.
  char Hex[16];
  std::snprintf(Hex, sizeof(Hex), "%04X", static_cast<unsigned>(C));
  char LooksLike = Found->LooksLike;
  Diags.Report(Range.getBegin(), diag::warn_utf8_symbol_homoglyph)
      << Range << StringRef(Hex) << StringRef(&LooksLike, 1);
}

//===----------------------------------------------------------------------===//
// Entry points and the dispatch
//===----------------------------------------------------------------------===//

bool Lexer::Lex(Token &Result) {
  // startToken comes first because the pending flags are then written into a fresh token. Each
  // pending flag is cleared as it is moved, so it describes this token and not the one after.
  Result.startToken();
  if (PendingLineStart) {
    Result.setFlag(Token::AtLineStart);
    PendingLineStart = false;
  }
  if (PendingLeadingSpace) {
    Result.setFlag(Token::SpaceBefore);
    PendingLeadingSpace = false;
  }
  if (PendingEmptyMacro) {
    Result.setFlag(Token::AfterEmptyMacro);
    PendingEmptyMacro = false;
  }
  // The physical line start travels as an argument beside the token flag. The skipping functions
  // update it by reference when they cross a newline, and it decides whether a '#' opens a
  // directive.
  bool AtPhysicalLineStart = PendingPhysicalLineStart;
  PendingPhysicalLineStart = false;
  return LexTokenInternal(Result, AtPhysicalLineStart);
}

// Answers whether the next token is '(': 1 for yes, 0 for no, 2 when the buffer ends first. The
// token is really lexed, and then the position and line state are put back so that the next Lex
// reads it again.
unsigned Lexer::isNextPPTokenLParen() {
  assert(!RawMode && "peeking is for lexers with a preprocessor");
  // Raw mode keeps the peek quiet: no diagnostic is issued twice, no identifier is looked up and
  // no directive is run.
  RawMode = true;
  const char *SavedNext = NextChar;
  bool SavedInDirective = InDirective;
  bool SavedLineStart = PendingLineStart;
  bool SavedPhysLineStart = PendingPhysicalLineStart;
  bool SavedLeadingSpace = PendingLeadingSpace;
  Token Tok;
  Lex(Tok);
  NextChar = SavedNext;
  // Meeting a newline during the peek ends a directive by clearing InDirective. Unless it is
  // restored, the real read of that newline would not form an eod.
  InDirective = SavedInDirective;
  PendingLineStart = SavedLineStart;
  PendingPhysicalLineStart = SavedPhysLineStart;
  PendingLeadingSpace = SavedLeadingSpace;
  RawMode = false;
  if (Tok.is(tok::eof))
    return 2;
  return Tok.is(tok::l_paren) ? 1 : 0;
}

bool Lexer::lineCommentStartsAt(const char *AfterSlashes) {
  if (Options.LineCommentsEnabled &&
      (Options.LangCxx || !Options.TraditionalPreprocessing))
    return true;
  // Text that was already preprocessed is not given this leniency, so there the two slashes remain
  // tokens.
  if (Owner && Owner->isPreprocessedOutput())
    return false;
  unsigned Size;
  return getCharAndSize(AfterSlashes, Size) != '*';
}

// After an encoding prefix: the string, character or (C++11) raw string
// literal it opens, or else the identifier it begins.
OVRA_ATTRIBUTE_ALWAYS_INLINE bool
Lexer::lexPrefixedLiteral(Token &Result, const char *CurPtr,
                          tok::TokenKind StringKind, tok::TokenKind CharKind) {
  // CurPtr stands after the prefix while NextChar is still at its first byte, so the literal
  // formed later includes the prefix. The 'R' is only peeked at: without a quote after it, as in
  // LRx, the scan goes on as an identifier.
  unsigned Size, Size2;
  char C = getCharAndSize(CurPtr, Size);
  if (C == '"')
    return LexStringLiteral(Result, ConsumeChar(CurPtr, Size, Result),
                            StringKind);
  if (C == '\'')
    return LexCharConstant(Result, ConsumeChar(CurPtr, Size, Result), CharKind);
  if (Options.LangCxx11 && C == 'R' &&
      getCharAndSize(CurPtr + Size, Size2) == '"')
    return LexRawStringLiteral(
        Result, ConsumeChar(ConsumeChar(CurPtr, Size, Result), Size2, Result),
        StringKind);
  return LexIdentifier(Result, CurPtr);
}

// Reads one token from NextChar. Whitespace and comments jump back to LexNextToken or
// SkipIgnoredUnits. Most punctuation cases set Kind, move CurPtr past what they accept and break
// to the common end; literals, numbers and identifiers return from their own scanner. Longer
// operators are tested before their prefixes, so the longest match wins.
bool Lexer::LexTokenInternal(Token &Result, bool AtPhysicalLineStart) {
LexNextToken:
  // After a jump back, a splice inside a skipped comment must not mark the next token as needing
  // cleaning. The space and line flags are kept, since they describe the gap before it.
  Result.clearFlag(Token::SpellingNeedsCleaning);
  Result.setRawIdentifierData(nullptr);

  const char *CurPtr = NextChar;

  // Spaces and tabs before a token, in a tight loop.
  if (*CurPtr == ' ' || *CurPtr == '\t') {
    ++CurPtr;
    while (*CurPtr == ' ' || *CurPtr == '\t')
      ++CurPtr;
    // When whitespace is wanted, the run of blanks becomes an unknown token of its own, and
    // NextChar ends up after it.
    if (isKeepWhitespaceMode()) {
      FormTokenWithChars(Result, CurPtr, tok::unknown);
      return true;
    }
    // Moving NextChar here makes the token begin at its first real byte and not at the blanks.
    NextChar = CurPtr;
    Result.setFlag(Token::SpaceBefore);
  }

  unsigned SizeTmp, SizeTmp2;
  char Char = getAndAdvanceChar(CurPtr, Result);
  tok::TokenKind Kind;

  switch (Char) {
  case 0:
    // The position tells the NUL that ends the buffer from a NUL inside the text; the byte alone
    // cannot.
    if (CurPtr - 1 == BufferLimit)
      return LexEndOfFile(Result, CurPtr - 1);
    if (isCodeCompletionPoint(CurPtr - 1)) {
      // The flags gathered so far are dropped: the completion token starts clean.
      Result.startToken();
      FormTokenWithChars(Result, CurPtr, tok::code_completion);
      return true;
    }
    if (!isLexingRawMode())
      Diag(CurPtr - 1, diag::null_in_file);
    // An embedded NUL is treated as whitespace, with a warning outside raw mode.
    Result.setFlag(Token::SpaceBefore);
    if (SkipWhitespace(Result, CurPtr, AtPhysicalLineStart))
      return true;
    goto LexNextToken;

  case 26: // Ctrl-Z
    if (Options.MicrosoftExtensions) {
      if (!isLexingRawMode())
        Diag(CurPtr - 1, diag::ext_ctrl_z_eof_microsoft);
      // The position of the Ctrl-Z itself is passed on, so the text is taken to end there even if
      // bytes follow.
      return LexEndOfFile(Result, CurPtr - 1);
    }
    Kind = tok::unknown;
    break;

  case '\r':
    if (*CurPtr == '\n')
      Char = getAndAdvanceChar(CurPtr, Result);
    // A carriage return is a line feed.
    [[fallthrough]];
  case '\n':
    // Inside a directive the newline is a token: it yields eod and closes the directive. Both
    // pending flags are set by hand because SkipWhitespace, which would note the newline, is not
    // called here.
    if (InDirective) {
      InDirective = false;
      if (Owner)
        resetExtendedTokenMode();
      PendingLineStart = true;
      PendingPhysicalLineStart = true;
      Kind = tok::eod;
      break;
    }
    // Blanks at the end of the previous line do not count as space before the next token;
    // SkipWhitespace sets the flag anew if that line is indented.
    Result.clearFlag(Token::SpaceBefore);
    if (SkipWhitespace(Result, CurPtr, AtPhysicalLineStart))
      return true;
    goto LexNextToken;

  case ' ':
  case '\t':
  case '\f':
  case '\v':
    Result.setFlag(Token::SpaceBefore);
    if (SkipWhitespace(Result, CurPtr, AtPhysicalLineStart))
      return true;
  SkipIgnoredUnits:
    // Runs of comments and whitespace without going back to the top.
    CurPtr = NextChar;
    // These tests compare raw bytes, so an opener split by an escaped newline is missed here. It
    // is still found after LexNextToken, where the '/' case decodes its characters. In
    // keep-comment mode comments are tokens, so the shortcut is passed over.
    if (!inKeepCommentMode()) {
      if (CurPtr[0] == '/' && CurPtr[1] == '/' &&
          lineCommentStartsAt(CurPtr + 2)) {
        if (SkipLineComment(Result, CurPtr + 2, AtPhysicalLineStart))
          return true;
        goto SkipIgnoredUnits;
      }
      if (CurPtr[0] == '/' && CurPtr[1] == '*') {
        if (SkipBlockComment(Result, CurPtr + 2, AtPhysicalLineStart))
          return true;
        goto SkipIgnoredUnits;
      }
      if (isHorizontalWhitespace(static_cast<unsigned char>(*CurPtr))) {
        Result.setFlag(Token::SpaceBefore);
        if (SkipWhitespace(Result, CurPtr + 1, AtPhysicalLineStart))
          return true;
        goto SkipIgnoredUnits;
      }
    }
    goto LexNextToken;

  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9':
    // Cases that return through their own scanner tell GuardTracker themselves; those that break
    // are counted at the common end.
    GuardTracker.ReadToken();
    return LexNumericConstant(Result, CurPtr);

  case 'L':
    GuardTracker.ReadToken();
    return lexPrefixedLiteral(Result, CurPtr, tok::wide_string_literal,
                              tok::wide_char_constant);

  case 'u':
    GuardTracker.ReadToken();
    // Before C11 and C++11 the letter is no encoding prefix, so in u"x" the u is an identifier of
    // its own, possibly a macro, followed by a plain string.
    if (!Options.LangC11 && !Options.LangCxx11)
      return LexIdentifier(Result, CurPtr);
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '8') {
      char Char2 = getCharAndSize(CurPtr + SizeTmp, SizeTmp2);
      if (Char2 == '"')
        return LexStringLiteral(
            Result,
            ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result),
            tok::utf8_string_literal);
      if (Char2 == '\'' && Options.LangCxx17)
        return LexCharConstant(
            Result,
            ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result),
            tok::utf8_char_constant);
      // This needs three characters of lookahead, so the three sizes are summed for the peek and
      // then consumed one by one. If the quote is missing, as in u8Rx, nothing has been consumed
      // and the identifier scan starts again just after the u.
      if (Char2 == 'R' && Options.LangCxx11) {
        unsigned SizeTmp3;
        if (getCharAndSize(CurPtr + SizeTmp + SizeTmp2, SizeTmp3) == '"')
          return LexRawStringLiteral(
              Result,
              ConsumeChar(ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result),
                                      SizeTmp2, Result),
                          SizeTmp3, Result),
              tok::utf8_string_literal);
      }
      return LexIdentifier(Result, CurPtr);
    }
    return lexPrefixedLiteral(Result, CurPtr, tok::utf16_string_literal,
                              tok::utf16_char_constant);

  case 'U':
    GuardTracker.ReadToken();
    if (!Options.LangC11 && !Options.LangCxx11)
      return LexIdentifier(Result, CurPtr);
    return lexPrefixedLiteral(Result, CurPtr, tok::utf32_string_literal,
                              tok::utf32_char_constant);

  case 'R':
    GuardTracker.ReadToken();
    if (Options.LangCxx11) {
      Char = getCharAndSize(CurPtr, SizeTmp);
      if (Char == '"')
        return LexRawStringLiteral(Result, ConsumeChar(CurPtr, SizeTmp, Result),
                                   tok::string_literal);
    }
    return LexIdentifier(Result, CurPtr);

  case 'A':
  case 'B':
  case 'C':
  case 'D':
  case 'E':
  case 'F':
  case 'G':
  case 'H':
  case 'I':
  case 'J':
  case 'K':
  case 'M':
  case 'N':
  case 'O':
  case 'P':
  case 'Q':
  case 'S':
  case 'T':
  case 'V':
  case 'W':
  case 'X':
  case 'Y':
  case 'Z':
  case 'a':
  case 'b':
  case 'c':
  case 'd':
  case 'e':
  case 'f':
  case 'g':
  case 'h':
  case 'i':
  case 'j':
  case 'k':
  case 'l':
  case 'm':
  case 'n':
  case 'o':
  case 'p':
  case 'q':
  case 'r':
  case 's':
  case 't':
  case 'v':
  case 'w':
  case 'x':
  case 'y':
  case 'z':
  case '_': {
    GuardTracker.ReadToken();
    // Most identifiers end at a plain byte; form those here, without the
    // call.
    unsigned char C = static_cast<unsigned char>(*CurPtr);
    while (isIdentifierBody(C))
      C = static_cast<unsigned char>(*++CurPtr);
    // A plain ASCII byte surely ends the identifier. A backslash, '?' or '$' may continue it
    // through a splice, a universal character name, a trigraph or a dollar sign, and a byte from
    // 0x80 may begin a UTF-8 letter, so those go to LexIdentifier.
    if (isLexingRawMode() && C < 0x80 && C != '\\' && C != '?' && C != '$') {
      const char *IdStart = NextChar;
      FormTokenWithChars(Result, CurPtr, tok::raw_identifier);
      Result.setRawIdentifierData(IdStart);
      return true;
    }
    // CurPtr already lies after the plain bytes, so LexIdentifier carries on from there; the start
    // of the word is still NextChar.
    return LexIdentifier(Result, CurPtr);
  }

  case '$':
    if (Options.DollarInIdentifiers) {
      if (!isLexingRawMode())
        Diag(CurPtr - 1, diag::ext_dollar_in_identifier);
      GuardTracker.ReadToken();
      return LexIdentifier(Result, CurPtr);
    }
    Kind = tok::unknown;
    break;

  case '\'':
    GuardTracker.ReadToken();
    return LexCharConstant(Result, CurPtr, tok::char_constant);

  case '"':
    GuardTracker.ReadToken();
    return LexStringLiteral(Result, CurPtr, tok::string_literal);

  case '?':
    Kind = tok::question;
    break;
  case '[':
    Kind = tok::l_square;
    break;
  case ']':
    Kind = tok::r_square;
    break;
  case '(':
    Kind = tok::l_paren;
    break;
  case ')':
    Kind = tok::r_paren;
    break;
  case '{':
    Kind = tok::l_brace;
    break;
  case '}':
    Kind = tok::r_brace;
    break;
  case ';':
    Kind = tok::semi;
    break;
  case ',':
    Kind = tok::comma;
    break;
  case '~':
    Kind = tok::tilde;
    break;

  case '.':
    // A dot before a digit begins a number, so ".5" is one token. Two dots without a third give a
    // single period, because peeking did not move CurPtr, and the second dot is read next time.
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char >= '0' && Char <= '9') {
      GuardTracker.ReadToken();
      return LexNumericConstant(Result, ConsumeChar(CurPtr, SizeTmp, Result));
    }
    if (Options.LangCxx && Char == '*') {
      Kind = tok::periodstar;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '.' &&
               getCharAndSize(CurPtr + SizeTmp, SizeTmp2) == '.') {
      Kind = tok::ellipsis;
      CurPtr =
          ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result);
    } else {
      Kind = tok::period;
    }
    break;

  case '&':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '&') {
      Kind = tok::ampamp;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '=') {
      Kind = tok::ampequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::amp;
    }
    break;

  case '*':
    if (getCharAndSize(CurPtr, SizeTmp) == '=') {
      Kind = tok::starequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::star;
    }
    break;

  case '+':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '+') {
      Kind = tok::plusplus;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '=') {
      Kind = tok::plusequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::plus;
    }
    break;

  case '-':
    Char = getCharAndSize(CurPtr, SizeTmp);
    // The three characters of "->*" are tested before "->", or C++ code would get an arrow
    // followed by a star.
    if (Char == '-') {
      Kind = tok::minusminus;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '>' && Options.LangCxx &&
               getCharAndSize(CurPtr + SizeTmp, SizeTmp2) == '*') {
      Kind = tok::arrowstar;
      CurPtr =
          ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result);
    } else if (Char == '>') {
      Kind = tok::arrow;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '=') {
      Kind = tok::minusequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::minus;
    }
    break;

  case '!':
    if (getCharAndSize(CurPtr, SizeTmp) == '=') {
      Kind = tok::exclaimequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::exclaim;
    }
    break;

  case '/':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '/') {
      if (lineCommentStartsAt(CurPtr + SizeTmp)) {
        if (SkipLineComment(Result, ConsumeChar(CurPtr, SizeTmp, Result),
                            AtPhysicalLineStart))
          return true;
        goto SkipIgnoredUnits;
      }
    }
    if (Char == '*') {
      if (SkipBlockComment(Result, ConsumeChar(CurPtr, SizeTmp, Result),
                           AtPhysicalLineStart))
        return true;
      goto LexNextToken;
    }
    if (Char == '=') {
      Kind = tok::slashequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::slash;
    }
    break;

  case '%':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '=') {
      Kind = tok::percentequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Options.DigraphsEnabled && Char == '>') {
      Kind = tok::r_brace;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Options.DigraphsEnabled && Char == ':') {
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
      // The digraph "%:" is already consumed. A second "%:" after it makes hashhash, while a '%'
      // followed by anything else is left for the next token.
      Char = getCharAndSize(CurPtr, SizeTmp);
      if (Char == '%' && getCharAndSize(CurPtr + SizeTmp, SizeTmp2) == ':') {
        Kind = tok::hashhash;
        CurPtr =
            ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result);
      } else if (Char == '@' && Options.MicrosoftExtensions) {
        CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
        if (!isLexingRawMode())
          Diag(NextChar, diag::ext_charize_microsoft);
        Kind = tok::hashat;
      } else {
        Kind = tok::hash;
        if (AtPhysicalLineStart && !isLexingRawMode() && !ForPragmaOperator)
          goto HandleDirective;
      }
    } else {
      Kind = tok::percent;
    }
    break;

  case ':':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Options.DigraphsEnabled && Char == '>') {
      Kind = tok::r_square;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if ((Options.LangCxx || Options.ColonColonOutsideCxx) &&
               Char == ':') {
      Kind = tok::coloncolon;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::colon;
    }
    break;

  case '<':
    Char = getCharAndSize(CurPtr, SizeTmp);
    // After an include the '<' must be tried as a header name first, before the operator and
    // digraph readings below can claim "<<" or "<:".
    if (InIncludeName) {
      GuardTracker.ReadToken();
      return LexAngledStringLiteral(Result, CurPtr);
    }
    if (Char == '<') {
      char After = getCharAndSize(CurPtr + SizeTmp, SizeTmp2);
      if (After == '=') {
        Kind = tok::lesslessequal;
        CurPtr =
            ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result);
      } else if (After == '<' && (IsStartOfConflictMarker(CurPtr - 1) ||
                                  HandleEndOfConflictMarker(CurPtr - 1))) {
        // The marker function has already moved NextChar to the end of the marker text, so CurPtr
        // is stale and lexing restarts from NextChar.
        goto LexNextToken;
      } else if (After == '<' && Options.LangCuda) {
        Kind = tok::lesslessless;
        CurPtr =
            ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result);
      } else {
        Kind = tok::lessless;
        CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
      }
    } else if (Char == '=') {
      char After = getCharAndSize(CurPtr + SizeTmp, SizeTmp2);
      if (After == '>') {
        // With C++2a the three characters are one operator. Earlier C++ reads "<=" and then '>',
        // and the hint suggests a space between them, because the same text would change its
        // meaning later.
        if (Options.LangCxx2a) {
          if (!isLexingRawMode())
            Diag(NextChar, diag::warn_cxx17_compat_spaceship);
          Kind = tok::spaceship;
          CurPtr = ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2,
                               Result);
          break;
        }
        if (Options.LangCxx && !isLexingRawMode())
          Diag(CurPtr + SizeTmp, diag::warn_cxx2a_compat_spaceship)
              << FixItHint::CreateInsertion(getSourceLocation(CurPtr + SizeTmp),
                                            " ");
      }
      Kind = tok::lessequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Options.DigraphsEnabled && Char == ':') {
      if (Options.LangCxx11 &&
          getCharAndSize(CurPtr + SizeTmp, SizeTmp2) == ':') {
        // '<::' is '<' '::' unless followed by ':' or '>'.
        unsigned SizeTmp3;
        // The fourth character decides. In "<::std" it is 's', so '<' stands alone and "::"
        // follows; in "<::>" it is '>', so the digraph "<:" is taken as a square bracket.
        char After = getCharAndSize(CurPtr + SizeTmp + SizeTmp2, SizeTmp3);
        if (After != ':' && After != '>') {
          Kind = tok::less;
          if (!isLexingRawMode())
            Diag(NextChar, diag::warn_cxx98_compat_less_colon_colon);
          break;
        }
      }
      Kind = tok::l_square;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Options.DigraphsEnabled && Char == '%') {
      Kind = tok::l_brace;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '#' && SizeTmp == 1 &&
               lexEditorPlaceholder(Result, CurPtr)) {
      // A size of 1 means the '#' is a plain byte next to CurPtr. The placeholder scan works on
      // raw bytes and steps back from CurPtr by one, so a spliced '#' would not fit it.
      return true;
    } else {
      Kind = tok::less;
    }
    break;

  case '>':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '=') {
      Kind = tok::greaterequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '>') {
      char After = getCharAndSize(CurPtr + SizeTmp, SizeTmp2);
      if (After == '=') {
        Kind = tok::greatergreaterequal;
        CurPtr =
            ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result);
      } else if (After == '>' && (IsStartOfConflictMarker(CurPtr - 1) ||
                                  HandleEndOfConflictMarker(CurPtr - 1))) {
        goto LexNextToken;
      } else if (After == '>' && Options.LangCuda) {
        Kind = tok::greatergreatergreater;
        CurPtr =
            ConsumeChar(ConsumeChar(CurPtr, SizeTmp, Result), SizeTmp2, Result);
      } else {
        Kind = tok::greatergreater;
        CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
      }
    } else {
      Kind = tok::greater;
    }
    break;

  case '^':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '=') {
      Kind = tok::caretequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Options.LangOpenCL && Char == '^') {
      Kind = tok::caretcaret;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::caret;
    }
    break;

  case '|':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '=') {
      Kind = tok::pipeequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '|') {
      // The cheap look at a third bar avoids calling the marker check for each "||"; the check
      // itself then demands four equal bytes at a line start.
      if (CurPtr[1] == '|' && HandleEndOfConflictMarker(CurPtr - 1))
        goto LexNextToken;
      Kind = tok::pipepipe;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::pipe;
    }
    break;

  case '=':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '=') {
      if (CurPtr[1] == '=' && HandleEndOfConflictMarker(CurPtr - 1))
        goto LexNextToken;
      Kind = tok::equalequal;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::equal;
    }
    break;

  case '#':
    Char = getCharAndSize(CurPtr, SizeTmp);
    if (Char == '#') {
      Kind = tok::hashhash;
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else if (Char == '@' && Options.MicrosoftExtensions) {
      Kind = tok::hashat;
      if (!isLexingRawMode())
        Diag(NextChar, diag::ext_charize_microsoft);
      CurPtr = ConsumeChar(CurPtr, SizeTmp, Result);
    } else {
      Kind = tok::hash;
      if (AtPhysicalLineStart && !isLexingRawMode() && !ForPragmaOperator)
        goto HandleDirective;
    }
    break;

  case '@':
    Kind = (CurPtr[-1] == '@' && Options.LangObjC) ? tok::at : tok::unknown;
    break;

  case '\\':
    if (!Options.AssemblerPreprocessing) {
      // On success CurPtr has moved past the whole escape, and the named character is handled like
      // one written directly in the text.
      if (uint32_t CodePoint = tryReadUCN(CurPtr, NextChar, &Result)) {
        if (CheckUnicodeWhitespace(Result, CodePoint, CurPtr)) {
          if (SkipWhitespace(Result, CurPtr, AtPhysicalLineStart))
            return true;
          goto LexNextToken;
        }
        return LexUnicode(Result, CodePoint, CurPtr);
      }
    }
    // How much the unknown token covers depends on the failure. With digits missing, CurPtr did
    // not move and it is the backslash alone; with a forbidden code point the whole escape was
    // read and is covered.
    Kind = tok::unknown;
    break;

  default: {
    if (isASCII(Char)) {
      Kind = tok::unknown;
      break;
    }
    uint32_t CodePoint = 0;
    // Steps back to the lead byte, since one byte was already taken, and keeps that position
    // because a successful decode moves CurPtr past the character.
    --CurPtr;
    const char *CharStart = CurPtr;
    if (decodeUTF8(CurPtr, BufferLimit, CodePoint)) {
      if (CheckUnicodeWhitespace(Result, CodePoint, CurPtr)) {
        if (SkipWhitespace(Result, CurPtr, AtPhysicalLineStart))
          return true;
        goto LexNextToken;
      }
      if (!isLexingRawMode())
        maybeDiagnoseUTF8Homoglyph(Owner->getDiagnostics(), CodePoint,
                                   makeCharRange(CharStart, CurPtr));
      return LexUnicode(Result, CodePoint, CurPtr);
    }
    // Malformed UTF-8 is not an error in raw mode, in directives or in preprocessed output. One
    // byte becomes an unknown token and the scan resumes at the next byte.
    if (isLexingRawMode() || InDirective ||
        (Owner && Owner->isPreprocessedOutput())) {
      ++CurPtr;
      Kind = tok::unknown;
      break;
    }
    Diag(CurPtr, diag::err_invalid_utf8);
    // Elsewhere the bad byte is reported and dropped, and the same request goes on, so the caller
    // does not notice a gap.
    NextChar = CurPtr + 1;
    goto LexNextToken;
  }
  }

  // The common end for cases that only chose a Kind. CurPtr must by now lie just past the token's
  // last byte.
  GuardTracker.ReadToken();
  FormTokenWithChars(Result, CurPtr, Kind);
  return true;

HandleDirective:
  // Forming the hash moves NextChar past it, so the preprocessor reads on with the directive's
  // name. This path does not pass the GuardTracker call above, so the hash itself is not counted
  // as an ordinary token.
  FormTokenWithChars(Result, CurPtr, tok::hash);
  Owner->HandleDirective(Result);
  // Only the directive that the failure cut off hands its end of file on;
  // later directives still produce nothing.
  return Owner->hadModuleLoaderFatalFailure() && Result.is(tok::eof);
}

// Tells whether C, whose bytes run from NextChar to After, is to be treated as a space, with an
// extension warning. In raw mode and preprocessed output the answer is no, so the character stays
// visible as a token.
bool Lexer::CheckUnicodeWhitespace(Token &Result, uint32_t C,
                                   const char *After) {
  if (isLexingRawMode() || (Owner && Owner->isPreprocessedOutput()))
    return false;
  if (!ovra::sys::UnicodeCharSet(UnicodeWhitespaceCharRanges).contains(C))
    return false;
  Diag(NextChar, diag::ext_unicode_whitespace)
      << makeCharRange(NextChar, After);
  Result.setFlag(Token::SpaceBefore);
  return true;
}

// Handles a character that is neither ASCII nor whitespace. One that may begin an identifier
// starts one. One allowed nowhere and written in UTF-8 is reported and dropped. The rest, such as
// a letter not allowed first or one written as an escape, becomes an unknown token.
bool Lexer::LexUnicode(Token &Result, uint32_t C, const char *After) {
  bool Quiet = isLexingRawMode() || InDirective ||
               (Owner && Owner->isPreprocessedOutput());
  if (isAllowedIDChar(C, Options) && isAllowedInitiallyIDChar(C, Options)) {
    if (!Quiet)
      maybeDiagnoseIDCharCompat(Owner->getDiagnostics(), C,
                                makeCharRange(NextChar, After), true);
    GuardTracker.ReadToken();
    return LexIdentifier(Result, After);
  }
  if (!Quiet && !isASCII(*NextChar) && !isAllowedIDChar(C, Options)) {
    // A character written in UTF-8 that can appear nowhere: drop it.
    Diag(NextChar, diag::err_non_ascii)
        << FixItHint::CreateRemoval(makeCharRange(NextChar, After));
    // Nothing is formed, so NextChar has to be moved by hand, or the same character would be met
    // again.
    NextChar = After;
    return false;
  }
  GuardTracker.ReadToken();
  FormTokenWithChars(Result, After, tok::unknown);
  return true;
}

//===----------------------------------------------------------------------===//
// Identifiers
//===----------------------------------------------------------------------===//

bool Lexer::LexIdentifier(Token &Result, const char *CurPtr) {
  // Fast path: plain identifier bytes through the class table.
  unsigned char C = static_cast<unsigned char>(*CurPtr);
  // The caller has accepted the first character, so only body characters are tested from here on.
  // CurPtr may already lie well inside the word.
  while (isIdentifierBody(C))
    C = static_cast<unsigned char>(*++CurPtr);

  if (!(isASCII(static_cast<char>(C)) && C != '\\' && C != '?' &&
        (C != '$' || !Options.DollarInIdentifiers))) {
    // Slow path: $, escapes, universal character names, UTF-8.
    while (true) {
      // Each round takes one special character or a run of plain ones, decoded through splices, so
      // "ab", backslash, newline, "cd" is the one identifier abcd. A '$' that is not enabled, or
      // any character that cannot continue a word, ends it.
      unsigned Size;
      char Ch = getCharAndSize(CurPtr, Size);
      if (Ch == '$') {
        if (!Options.DollarInIdentifiers)
          break;
        if (!isLexingRawMode())
          Diag(CurPtr, diag::ext_dollar_in_identifier);
        CurPtr = ConsumeChar(CurPtr, Size, Result);
        continue;
      }
      if (Ch == '\\' && tryConsumeIdentifierUCN(CurPtr, Size, Result))
        continue;
      if (!isASCII(Ch) && tryConsumeIdentifierUTF8Char(CurPtr))
        continue;
      if (!isIdentifierBody(static_cast<unsigned char>(Ch)))
        break;
      CurPtr = ConsumeChar(CurPtr, Size, Result);
      Ch = getCharAndSize(CurPtr, Size);
      while (isIdentifierBody(static_cast<unsigned char>(Ch))) {
        CurPtr = ConsumeChar(CurPtr, Size, Result);
        Ch = getCharAndSize(CurPtr, Size);
      }
    }
  }

  // The start is saved before forming the token, because that call moves NextChar to the end.
  const char *IdStart = NextChar;
  FormTokenWithChars(Result, CurPtr, tok::raw_identifier);
  Result.setRawIdentifierData(IdStart);
  if (isLexingRawMode())
    return true;

  // Lookup replaces the raw identifier with its entry and real kind. If the entry asks for special
  // treatment, the preprocessor decides whether a token results, and its answer is returned as
  // ours.
  IdentifierInfo *II = Owner->LookUpIdentifierInfo(Result);
  if (II->isHandleIdentifierCase())
    return Owner->HandleIdentifier(Result);
  if (Result.is(tok::identifier) && isCodeCompletionPoint(CurPtr) &&
      II->getPPKeywordID() == tok::pp_not_keyword &&
      (II->getObjCOrBuiltinID() == 0 ||
       II->getObjCOrBuiltinID() >= tok::NUM_OBJC_KEYWORDS)) {
    // The completion point touches the end of the word, so the word becomes the text to complete
    // and lexing is cut off. Names of directives are excluded by the test above.
    Result.setKind(tok::code_completion);
    cutOffLexing();
  }
  return true;
}

// Reads a universal character name whose 'u' or 'U' is at StartPtr, just after the backslash.
// Returns the code point, or 0 when there is none that may be used, so 0 itself cannot be named.
// Without Result it is a silent trial. StartPtr moves only once all digits were found.
uint32_t Lexer::tryReadUCN(const char *&StartPtr, const char *SlashLoc,
                           Token *Result) {
  unsigned CharSize;
  char Kind = getCharAndSize(StartPtr, CharSize);
  unsigned NumHexDigits;
  if (Kind == 'u')
    NumHexDigits = 4;
  else if (Kind == 'U')
    NumHexDigits = 8;
  else
    return 0;

  if (!Options.LangCxx && !Options.LangC99) {
    if (Result && !isLexingRawMode())
      Diag(SlashLoc, diag::warn_ucn_not_valid_in_c89);
    return 0;
  }

  const char *CurPtr = StartPtr + CharSize;
  const char *KindLoc = CurPtr - 1;
  uint32_t CodePoint = 0;
  for (unsigned I = 0; I < NumHexDigits; ++I) {
    char C = getCharAndSize(CurPtr, CharSize);
    unsigned Value = ovra::hexDigitValue(C);
    // A non-hex character before the last digit means this is no such name. StartPtr is untouched,
    // so the caller can treat the backslash as an ordinary one.
    if (Value == ~0U) {
      if (Result && !isLexingRawMode()) {
        if (I == 0) {
          Diag(NextChar, diag::warn_ucn_escape_no_digits)
              << StringRef(KindLoc, 1);
        } else {
          Diag(NextChar, diag::warn_ucn_escape_incomplete);
          // Four digits after \U usually meant \u.
          if (I == 4 && NumHexDigits == 8)
            Diag(KindLoc, diag::note_ucn_four_not_eight)
                << FixItHint::CreateReplacement(
                       makeCharRange(KindLoc, KindLoc + 1), "u");
        }
      }
      return 0;
    }
    CodePoint = (CodePoint << 4) + Value;
    CurPtr += CharSize;
  }

  if (Result) {
    Result->setFlag(Token::HasUniversalCharName);
    // Without splices the letter and its digits take 5 or 9 bytes, and StartPtr can jump. If there
    // are more bytes, they are decoded again one character at a time so that Result gets its
    // cleaning flag.
    if (CurPtr - StartPtr == static_cast<ptrdiff_t>(NumHexDigits + 1))
      StartPtr = CurPtr;
    else
      while (StartPtr != CurPtr)
        (void)getAndAdvanceChar(StartPtr, *Result);
  } else {
    StartPtr = CurPtr;
  }

  if (Options.AssemblerPreprocessing)
    return CodePoint;

  // Only $, @ and ` may be named below U+00A0.
  if (CodePoint < 0xA0) {
    if (CodePoint == 0x24 || CodePoint == 0x40 || CodePoint == 0x60)
      return CodePoint;
    if (Result && Owner) {
      if (CodePoint < 0x20 || CodePoint >= 0x7F) {
        Diag(NextChar, diag::err_ucn_control_character);
      } else {
        char C = static_cast<char>(CodePoint);
        Diag(NextChar, diag::err_ucn_escape_basic_charset) << StringRef(&C, 1);
      }
    }
    return 0;
  }
  // Surrogates are halves of UTF-16 pairs and no characters. C++98 only gets a warning, but the
  // result is 0 in either case.
  if (CodePoint >= 0xD800 && CodePoint <= 0xDFFF) {
    if (Result && Owner)
      Diag(NextChar, (Options.LangCxx && !Options.LangCxx11)
                         ? diag::warn_ucn_escape_surrogate
                         : diag::err_ucn_escape_invalid);
    return 0;
  }
  return CodePoint;
}

// Tries to continue an identifier or number with an escape at CurPtr, Size being the length of its
// backslash. The trial works on a copy with no token, so on failure neither CurPtr nor Result is
// changed and nothing is reported.
bool Lexer::tryConsumeIdentifierUCN(const char *&CurPtr, unsigned Size,
                                    Token &Result) {
  const char *UCNPtr = CurPtr + Size;
  uint32_t CodePoint = tryReadUCN(UCNPtr, CurPtr, nullptr);
  if (CodePoint == 0 || !isAllowedIDChar(CodePoint, Options))
    return false;
  if (!isLexingRawMode())
    maybeDiagnoseIDCharCompat(Owner->getDiagnostics(), CodePoint,
                              makeCharRange(CurPtr, UCNPtr), false);
  Result.setFlag(Token::HasUniversalCharName);
  if ((UCNPtr - CurPtr == 6 && CurPtr[1] == 'u') ||
      (UCNPtr - CurPtr == 10 && CurPtr[1] == 'U'))
    CurPtr = UCNPtr;
  else
    while (CurPtr != UCNPtr)
      (void)getAndAdvanceChar(CurPtr, Result);
  return true;
}

// Takes one UTF-8 character if it may appear in an identifier. On malformed bytes or a character
// not allowed it returns false and leaves CurPtr alone, and the caller ends its token there.
bool Lexer::tryConsumeIdentifierUTF8Char(const char *&CurPtr) {
  const char *UnicodePtr = CurPtr;
  uint32_t CodePoint = 0;
  if (!decodeUTF8(UnicodePtr, BufferLimit, CodePoint) ||
      !isAllowedIDChar(CodePoint, Options))
    return false;
  if (!isLexingRawMode()) {
    maybeDiagnoseIDCharCompat(Owner->getDiagnostics(), CodePoint,
                              makeCharRange(CurPtr, UnicodePtr), false);
    maybeDiagnoseUTF8Homoglyph(Owner->getDiagnostics(), CodePoint,
                               makeCharRange(CurPtr, UnicodePtr));
  }
  CurPtr = UnicodePtr;
  return true;
}

//===----------------------------------------------------------------------===//
// Numbers
//===----------------------------------------------------------------------===//

/// Whether the text at Start begins with 0x or 0X (escapes decoded).
static bool startsWithHexPrefix(const char *Start, const LangOptions &LO) {
  // The second call reads Size as the offset in its first argument and then overwrites it, so a
  // splice between the '0' and the 'x' is passed over correctly.
  unsigned Size;
  char C1 = Lexer::getCharAndSizeNoWarn(Start, Size, LO);
  if (C1 != '0')
    return false;
  char C2 = Lexer::getCharAndSizeNoWarn(Start + Size, Size, LO);
  return C2 == 'x' || C2 == 'X';
}

// Scans a preprocessing number, which is looser than a valid constant: "1.2.3" and "12ab" are one
// token each, and judging them is left to later stages. Each round takes a run of body characters
// and then looks for a reason to go on.
bool Lexer::LexNumericConstant(Token &Result, const char *CurPtr) {
  // A loop, not recursion: separators and signs can repeat without bound.
  while (true) {
    unsigned Size;
    char C = getCharAndSize(CurPtr, Size);
    char PrevCh = 0;
    while (isPreprocessingNumberBody(static_cast<unsigned char>(C))) {
      CurPtr = ConsumeChar(CurPtr, Size, Result);
      PrevCh = C;
      C = getCharAndSize(CurPtr, Size);
    }

    // A sign belongs to the number right after an exponent letter, so "1e+5" is one token. PrevCh
    // starts at 0 in each round, so a second sign, as in "1e+-5", ends the number.
    if ((C == '-' || C == '+') && (PrevCh == 'E' || PrevCh == 'e')) {
      // In Microsoft mode 0x1e+1 is 0x1e + 1.
      if (!Options.MicrosoftExtensions ||
          !startsWithHexPrefix(NextChar, Options)) {
        CurPtr = ConsumeChar(CurPtr, Size, Result);
        continue;
      }
    }

    if ((C == '-' || C == '+') && (PrevCh == 'P' || PrevCh == 'p')) {
      // C99 allows a sign after 'p' in any number. Elsewhere a hex prefix is needed, and before
      // C++17 also no underscore, since 0x1_p+2 may be a number with the suffix _p, added to 2.
      bool Continue = Options.LangC99;
      if (!Continue && startsWithHexPrefix(NextChar, Options))
        Continue =
            Options.LangCxx17 ||
            StringRef(NextChar, CurPtr - NextChar).find('_') == StringRef::npos;
      if (Continue) {
        CurPtr = ConsumeChar(CurPtr, Size, Result);
        continue;
      }
    }

    // A quote separates digits only when a body character follows, so 1'000 is one number.
    // Otherwise the quote is left to begin a character constant. The quote and the next character
    // are consumed together.
    if (C == '\'' && Options.LangCxx14) {
      unsigned NextSize;
      char Next = getCharAndSizeNoWarn(CurPtr + Size, NextSize, Options);
      if (isIdentifierBody(static_cast<unsigned char>(Next))) {
        if (!isLexingRawMode())
          Diag(CurPtr, diag::warn_cxx11_compat_digit_separator);
        CurPtr = ConsumeChar(CurPtr, Size, Result);
        CurPtr = ConsumeChar(CurPtr, NextSize, Result);
        continue;
      }
    }

    if (C == '\\' && tryConsumeIdentifierUCN(CurPtr, Size, Result))
      continue;
    if (!isASCII(C) && tryConsumeIdentifierUTF8Char(CurPtr))
      continue;
    break;
  }

  const char *TokStart = NextChar;
  FormTokenWithChars(Result, CurPtr, tok::numeric_constant);
  Result.setLiteralData(TokStart);
  return true;
}

//===----------------------------------------------------------------------===//
// Literals
//===----------------------------------------------------------------------===//

bool isValidNumericUDSuffix(const LangOptions &LO, StringRef Suffix) {
  // Names beginning with an underscore belong to users and are accepted from C++11 on. The fixed
  // list holds standard library suffixes, which need C++14.
  if (Suffix.empty() || !LO.LangCxx11)
    return false;
  if (Suffix[0] == '_')
    return true;
  if (!LO.LangCxx14)
    return false;
  return Suffix == "h" || Suffix == "min" || Suffix == "s" || Suffix == "ms" ||
         Suffix == "us" || Suffix == "ns" || Suffix == "il" || Suffix == "i" ||
         Suffix == "if";
}

// Strings accept "sv" on top of the numeric list. That test does not look at the language, so the
// caller has to make sure suffixes are in use at all.
bool isValidStringUDSuffix(const LangOptions &LO, StringRef Suffix) {
  return isValidNumericUDSuffix(LO, Suffix) || Suffix == "sv";
}

// Looks for a user-defined suffix directly after a literal and returns the new end of the token,
// or CurPtr when there is none. The flag HasUserSuffix is set only once a suffix is accepted; a
// refused one remains in the text as a separate identifier.
const char *Lexer::LexUDSuffix(Token &Result, const char *CurPtr,
                               bool IsStringLiteral) {
  unsigned Size;
  char C = getCharAndSize(CurPtr, Size);
  bool Consumed = false;
  if (!isIdentifierHead(static_cast<unsigned char>(C))) {
    if (C == '\\' && tryConsumeIdentifierUCN(CurPtr, Size, Result))
      Consumed = true;
    else if (!isASCII(C) && tryConsumeIdentifierUTF8Char(CurPtr))
      Consumed = true;
    else
      return CurPtr;
  }

  if (!Options.LangCxx11) {
    if (!isLexingRawMode())
      Diag(CurPtr, C == '_'
                       ? diag::warn_cxx11_compat_user_defined_literal
                       : diag::warn_cxx11_compat_reserved_user_defined_literal)
          << FixItHint::CreateInsertion(getSourceLocation(CurPtr), " ");
    return CurPtr;
  }

  if (!Consumed) {
    bool IsUDSuffix = C == '_';
    if (!IsUDSuffix && IsStringLiteral && Options.LangCxx14) {
      // Look ahead at most at the longest standard suffix.
      const unsigned MaxStandardSuffixLength = 3;
      // For "x"sv the buffer grows from s to sv, the next character ends the word, and the list
      // accepts it. For "%"PRIu64 it fills with PRI and 'u' follows, so the word is longer than
      // any standard suffix and is refused.
      char Buffer[MaxStandardSuffixLength] = {C};
      unsigned Chars = 1;
      unsigned Offset = Size;
      while (true) {
        unsigned NextSize;
        char Next = getCharAndSizeNoWarn(CurPtr + Offset, NextSize, Options);
        if (!isIdentifierBody(static_cast<unsigned char>(Next))) {
          IsUDSuffix = isValidStringUDSuffix(Options, StringRef(Buffer, Chars));
          break;
        }
        if (Chars == MaxStandardSuffixLength)
          break;
        Buffer[Chars++] = Next;
        Offset += NextSize;
      }
    }
    if (!IsUDSuffix) {
      // A warning (891) under Microsoft compatibility, else an error (916).
      if (!isLexingRawMode())
        Diag(CurPtr, Options.MicrosoftCompatibility
                         ? diag::ext_reserved_user_defined_literal
                         : diag::ext_ms_reserved_user_defined_literal)
            << FixItHint::CreateInsertion(getSourceLocation(CurPtr), " ");
      // The suffix stays unread, so a macro name written right against the string is still lexed
      // and expanded on its own.
      return CurPtr;
    }
    CurPtr = ConsumeChar(CurPtr, Size, Result);
  }

  // From here any identifier characters belong to the suffix, in the same forms that LexIdentifier
  // accepts except '$'.
  Result.setFlag(Token::HasUserSuffix);
  while (true) {
    C = getCharAndSize(CurPtr, Size);
    if (isIdentifierBody(static_cast<unsigned char>(C)))
      CurPtr = ConsumeChar(CurPtr, Size, Result);
    else if (C == '\\' && tryConsumeIdentifierUCN(CurPtr, Size, Result))
      continue;
    else if (!isASCII(C) && tryConsumeIdentifierUTF8Char(CurPtr))
      continue;
    else
      break;
  }
  return CurPtr;
}

bool Lexer::LexStringLiteral(Token &Result, const char *CurPtr,
                             tok::TokenKind Kind) {
  if (!isLexingRawMode() &&
      (Kind == tok::utf8_string_literal || Kind == tok::utf16_string_literal ||
       Kind == tok::utf32_string_literal))
    Diag(NextChar, Options.LangCxx ? diag::warn_cxx98_compat_unicode_literal
                                   : diag::warn_c99_compat_unicode_literal);

  // The shared scanner expects its first character already read, since the character-constant path
  // has to inspect it for an empty literal.
  char C = getAndAdvanceChar(CurPtr, Result);
  return lexQuotedLiteralRest(Result, CurPtr, C, Kind, '"');
}

// Scans to the closing Quote with C as the character just read, then adds a suffix in C++ and
// forms the token. A literal cut off by a newline or the buffer's end becomes an unknown token,
// still with a true return.
bool Lexer::lexQuotedLiteralRest(Token &Result, const char *CurPtr, char C,
                                 tok::TokenKind Kind, char Quote) {
  // Diagnostics select "string" (1) or "character" (0).
  const unsigned Which = Quote == '"' ? 1 : 0;
  const char *NulCharacter = nullptr;
  // For "a\"b" the backslash pulls in the quote as C, and the read at the foot of the loop moves
  // past it before the condition is tested again, so an escaped quote does not close the literal.
  while (C != Quote) {
    // A backslash takes the next character into the literal.
    if (C == '\\')
      C = getAndAdvanceChar(CurPtr, Result);
    if (C == '\n' || C == '\r' || (C == 0 && CurPtr - 1 == BufferLimit)) {
      if (!isLexingRawMode() && !Options.AssemblerPreprocessing)
        Diag(NextChar, diag::ext_unterminated_char_or_string) << Which;
      // The token stops before the newline or final NUL, so that byte is seen by the dispatch and
      // can still end a directive or the file.
      FormTokenWithChars(Result, CurPtr - 1, tok::unknown);
      return true;
    }
    if (C == 0) {
      if (isCodeCompletionPoint(CurPtr - 1)) {
        Owner->CodeCompleteNaturalLanguage();
        FormTokenWithChars(Result, CurPtr - 1, tok::unknown);
        cutOffLexing();
        return true;
      }
      // An embedded NUL stays part of the literal. Only the last one's position is kept, so a
      // literal gets at most one such warning.
      NulCharacter = CurPtr - 1;
    }
    C = getAndAdvanceChar(CurPtr, Result);
  }

  if (Options.LangCxx)
    CurPtr = LexUDSuffix(Result, CurPtr, Which == 1);
  if (NulCharacter && !isLexingRawMode())
    Diag(NulCharacter, diag::null_in_char_or_string) << Which;

  const char *TokStart = NextChar;
  FormTokenWithChars(Result, CurPtr, Kind);
  Result.setLiteralData(TokStart);
  return true;
}

// Scans from just after the opening quote to the matching delimiter. Bytes are read directly, not
// through the decoder, so backslashes, splices and trigraphs inside remain plain text.
bool Lexer::LexRawStringLiteral(Token &Result, const char *CurPtr,
                                tok::TokenKind Kind) {
  if (!isLexingRawMode())
    Diag(NextChar, diag::warn_cxx98_compat_raw_string_literal);

  // No escapes are decoded inside a raw string.
  unsigned PrefixLen = 0;
  // The delimiter may have at most 16 characters. Stopping at that count without a '(' means it is
  // too long; stopping earlier means a character that is not allowed in it.
  while (PrefixLen != 16 &&
         isRawStringDelimBody(static_cast<unsigned char>(CurPtr[PrefixLen])))
    ++PrefixLen;

  if (CurPtr[PrefixLen] != '(') {
    if (!isLexingRawMode()) {
      const char *PrefixEnd = CurPtr + PrefixLen;
      if (PrefixLen == 16)
        Diag(PrefixEnd, diag::err_raw_delim_too_long);
      else
        Diag(PrefixEnd, diag::err_invalid_char_raw_delim)
            << StringRef(PrefixEnd, 1);
    }
    // Recover at the next double quote after the opening one; the
    // delimiter itself may hold one.
    while (true) {
      char C = *CurPtr++;
      if (C == '"')
        break;
      // Only the NUL at BufferLimit ends the recovery. CurPtr steps back onto it so that the token
      // does not include it and the end of file is still seen.
      if (C == 0 && CurPtr - 1 == BufferLimit) {
        --CurPtr;
        break;
      }
    }
    FormTokenWithChars(Result, CurPtr, tok::unknown);
    return true;
  }

  // In R"ab(x)ab" the delimiter has length 2. After each ')' the next two bytes must be "ab" and
  // the third a quote; CurPtr then moves 3 bytes to the end. Any other ')' is part of the text.
  const char *Prefix = CurPtr;
  CurPtr += PrefixLen + 1;
  while (true) {
    char C = *CurPtr++;
    if (C == ')') {
      // strncmp stops at the buffer's final NUL.
      if (std::strncmp(CurPtr, Prefix, PrefixLen) == 0 &&
          CurPtr[PrefixLen] == '"') {
        CurPtr += PrefixLen + 1;
        break;
      }
    } else if (C == 0 && CurPtr - 1 == BufferLimit) {
      if (!isLexingRawMode())
        Diag(NextChar, diag::err_unterminated_raw_string)
            << StringRef(Prefix, PrefixLen);
      FormTokenWithChars(Result, CurPtr - 1, tok::unknown);
      return true;
    }
  }

  if (Options.LangCxx)
    CurPtr = LexUDSuffix(Result, CurPtr, true);
  const char *TokStart = NextChar;
  FormTokenWithChars(Result, CurPtr, Kind);
  Result.setLiteralData(TokStart);
  return true;
}

// Reads a header name in angle brackets, starting after the '<'. If the line or buffer ends before
// '>', or completion is asked for there, it is not a header name.
bool Lexer::LexAngledStringLiteral(Token &Result, const char *CurPtr) {
  const char *NulCharacter = nullptr;
  // Remembered for the fallback: the scan may have gone far ahead, but then only the '<' becomes a
  // token and the rest is lexed again.
  const char *AfterLess = CurPtr;
  char C = getAndAdvanceChar(CurPtr, Result);
  while (C != '>') {
    if (C == '\\')
      C = getAndAdvanceChar(CurPtr, Result);
    if (C == '\n' || C == '\r' ||
        (C == 0 &&
         (CurPtr - 1 == BufferLimit || isCodeCompletionPoint(CurPtr - 1)))) {
      // Not a header name: the '<' alone.
      FormTokenWithChars(Result, AfterLess, tok::less);
      return true;
    }
    if (C == 0)
      NulCharacter = CurPtr - 1;
    C = getAndAdvanceChar(CurPtr, Result);
  }
  if (NulCharacter && !isLexingRawMode())
    Diag(NulCharacter, diag::null_in_char_or_string) << 1;
  const char *TokStart = NextChar;
  FormTokenWithChars(Result, CurPtr, tok::angle_string_literal);
  Result.setLiteralData(TokStart);
  return true;
}

bool Lexer::LexCharConstant(Token &Result, const char *CurPtr,
                            tok::TokenKind Kind) {
  if (!isLexingRawMode()) {
    if (Kind == tok::utf16_char_constant || Kind == tok::utf32_char_constant)
      Diag(NextChar, Options.LangCxx ? diag::warn_cxx98_compat_unicode_literal
                                     : diag::warn_c99_compat_unicode_literal);
    else if (Kind == tok::utf8_char_constant)
      Diag(NextChar, diag::warn_cxx14_compat_u8_character_literal);
  }

  char C = getAndAdvanceChar(CurPtr, Result);
  // Two quotes in a row hold no character and form an unknown token. The check comes first because
  // the shared scanner would see the closing quote and accept the literal as complete.
  if (C == '\'') {
    if (!isLexingRawMode() && !Options.AssemblerPreprocessing)
      Diag(NextChar, diag::ext_empty_character);
    FormTokenWithChars(Result, CurPtr, tok::unknown);
    return true;
  }

  return lexQuotedLiteralRest(Result, CurPtr, C, Kind, '\'');
}

//===----------------------------------------------------------------------===//
// Whitespace and comments
//===----------------------------------------------------------------------===//

bool Lexer::SkipWhitespace(Token &Result, const char *CurPtr,
                           bool &AtPhysicalLineStart) {
  // CurPtr lies just after the character that led here, so a newline already consumed by the
  // caller is found by looking one byte back.
  bool SawNewline =
      isVerticalWhitespace(static_cast<unsigned char>(CurPtr[-1]));
  unsigned char C = static_cast<unsigned char>(*CurPtr);
  while (true) {
    while (isHorizontalWhitespace(C))
      C = static_cast<unsigned char>(*++CurPtr);
    if (!isVerticalWhitespace(C))
      break;
    if (InDirective) {
      // The dispatch forms the eod at this newline.
      NextChar = CurPtr;
      return false;
    }
    SawNewline = true;
    C = static_cast<unsigned char>(*++CurPtr);
  }

  if (isKeepWhitespaceMode()) {
    FormTokenWithChars(Result, CurPtr, tok::unknown);
    // The newline went into the whitespace token itself, so the line-start flags are left pending
    // for the token after it.
    if (SawNewline) {
      PendingLineStart = true;
      PendingPhysicalLineStart = true;
    }
    return true;
  }

  // Only the last byte skipped matters: in a newline followed by two blanks it is a blank and the
  // flag is set, while directly after a newline the flag is cleared.
  Result.setFlagValue(
      Token::SpaceBefore,
      !isVerticalWhitespace(static_cast<unsigned char>(CurPtr[-1])));
  if (SawNewline) {
    Result.setFlag(Token::AtLineStart);
    AtPhysicalLineStart = true;
  }
  NextChar = CurPtr;
  return false;
}

// Skips a comment from just after its slashes. The quick scan runs to a newline or NUL, and a
// newline preceded by an escape continues the comment on the next line. A true return means a
// token was kept or the comment handler ended the request.
bool Lexer::SkipLineComment(Token &Result, const char *CurPtr,
                            bool &AtPhysicalLineStart) {
  if (!Options.LineCommentsEnabled && !isLexingRawMode()) {
    Diag(NextChar, diag::ext_line_comment);
    // Once per lexer.
    Options.LineCommentsEnabled = true;
  }

  while (true) {
    char C = *CurPtr;
    // Only three bytes stop the scan.
    while (C != 0 && C != '\n' && C != '\r')
      C = *++CurPtr;
    const char *NextLine = CurPtr;

    if (C != 0) {
      if (Options.NoLineSplices)
        break;
      const char *EscapePtr = CurPtr - 1;
      bool HasSpace = false;
      while (isHorizontalWhitespace(static_cast<unsigned char>(*EscapePtr))) {
        --EscapePtr;
        HasSpace = true;
      }
      if (*EscapePtr == '\\')
        CurPtr = EscapePtr;
      else if (Options.TrigraphsEnabled && EscapePtr[0] == '/' &&
               EscapePtr[-1] == '?' && EscapePtr[-2] == '?')
        CurPtr = EscapePtr - 2;
      else
        break; // An unescaped newline ends the comment.
      if (HasSpace && !isLexingRawMode())
        Diag(EscapePtr, diag::backslash_newline_space);
    }

    // An escape or a NUL: decode it, quietly (trigraph warnings would
    // repeat what the escape check found).
    const char *OldPtr = CurPtr;
    // The old value is put back afterwards, not simply false, since the lexer may have been raw
    // already.
    bool OldRawMode = RawMode;
    RawMode = true;
    C = getAndAdvanceChar(CurPtr, Result);
    RawMode = OldRawMode;

    // One byte was decoded, so the supposed escape was an ordinary character and the comment ends
    // at the newline found before.
    if (C != 0 && CurPtr == OldPtr + 1) {
      CurPtr = NextLine;
      break;
    }

    // More than one byte means a newline was spliced, so the comment silently takes in the next
    // line, which earns a warning. A next line that itself begins with "//" is exempt.
    if (CurPtr != OldPtr + 1 && C != '/' &&
        (CurPtr == BufferLimit + 1 || CurPtr[0] != '/')) {
      for (; OldPtr != CurPtr; ++OldPtr) {
        if (OldPtr[0] != '\n' && OldPtr[0] != '\r')
          continue;
        // A following // comment makes the continuation harmless.
        if (isWhitespace(static_cast<unsigned char>(C))) {
          const char *ForwardPtr = CurPtr;
          while (isWhitespace(static_cast<unsigned char>(*ForwardPtr)))
            ++ForwardPtr;
          if (ForwardPtr[0] == '/' && ForwardPtr[1] == '/')
            break;
        }
        if (!isLexingRawMode())
          Diag(OldPtr - 1, diag::ext_multi_line_line_comment);
        break;
      }
    }

    // The character after the splice was itself a newline, or the buffer is over. CurPtr steps
    // back so that this byte remains to be read.
    if (C == '\r' || C == '\n' || CurPtr == BufferLimit + 1) {
      --CurPtr;
      break;
    }
    if (C == 0 && isCodeCompletionPoint(CurPtr - 1)) {
      Owner->CodeCompleteNaturalLanguage();
      cutOffLexing();
      return false;
    }
  }

  if (Owner && !isLexingRawMode() &&
      Owner->HandleComment(Result, SourceRange(getSourceLocation(NextChar),
                                               getSourceLocation(CurPtr)))) {
    // NextChar has to pass the comment before returning, or the next request would read it again.
    NextChar = CurPtr;
    return true;
  }

  if (inKeepCommentMode())
    return SaveLineComment(Result, CurPtr);

  // The newline is left in place inside a directive, where the dispatch must turn it into eod, and
  // at the buffer's end there is none to take.
  if (InDirective || CurPtr == BufferLimit) {
    NextChar = CurPtr;
    return false;
  }

  // One newline byte, even of a CR LF pair.
  ++CurPtr;
  Result.setFlag(Token::AtLineStart);
  Result.clearFlag(Token::SpaceBefore);
  AtPhysicalLineStart = true;
  NextChar = CurPtr;
  return false;
}

bool Lexer::SaveLineComment(Token &Result, const char *End) {
  FormTokenWithChars(Result, End, tok::comment);
  // Outside a directive the comment token is returned with its own text.
  if (!InDirective || isLexingRawMode())
    return true;

  // Inside a directive the comment becomes a block comment.
  bool Invalid = false;
  std::string Spelling =
      getSpelling(Result, Owner->getSourceManager(), Options, &Invalid);
  if (Invalid || Spelling.size() < 2)
    return true;
  Spelling[1] = '*';
  Spelling += "*/";
  Result.setKind(tok::comment);
  Owner->CreateString(Spelling, Result, Result.getLocation(),
                      Result.getLocation());
  return true;
}

// Tells whether the '/' after this newline closes the comment because the newline is escaped and a
// '*' stands before the escape: star, backslash, newline, slash. NewlinePtr is the last newline
// byte before the slash.
bool Lexer::isEndOfBlockCommentWithEscapedNewLine(const char *NewlinePtr) {
  const char *P = NewlinePtr - 1;
  // For a CR LF pair the step goes over both bytes; two equal newline bytes are two lines, and the
  // second one is not passed.
  if ((*P == '\n' || *P == '\r') && *P != *NewlinePtr)
    --P;
  bool HasSpace = false;
  while (isHorizontalWhitespace(static_cast<unsigned char>(*P)) || *P == 0) {
    --P;
    HasSpace = true;
  }
  if (*P == '\\') {
    if (P[-1] != '*')
      return false;
  } else if (P[0] == '/' && P[-1] == '?' && P[-2] == '?' && P[-3] == '*') {
    if (!Options.TrigraphsEnabled) {
      if (!isLexingRawMode())
        Diag(P, diag::trigraph_ignored_block_comment);
      return false;
    }
    P -= 2;
    if (!isLexingRawMode())
      Diag(P, diag::trigraph_ends_block_comment);
  } else {
    return false;
  }
  if (!isLexingRawMode()) {
    Diag(P, diag::escaped_newline_block_comment_end);
    if (HasSpace)
      Diag(P, diag::backslash_newline_space);
  }
  return true;
}

/// Finds the first '/' in [Ptr, Limit - 16] 16 bytes at a time; Ptr must be
/// 16-byte aligned. Returns the slash, or the first byte not scanned.
static const char *findSlashFast(const char *Ptr, const char *Limit,
                                 bool &Found) {
  // Eight bytes are tested at once. The exclusive or turns each slash into a zero byte, and the
  // subtraction sets the high bit of zero bytes. A borrow can mark a byte above a real match
  // wrongly, but a nonzero mask proves that a slash is present.
  const uint64_t Ones = 0x0101010101010101ULL;
  const uint64_t Highs = 0x8080808080808080ULL;
  const uint64_t Slashes = Ones * static_cast<unsigned char>('/');
  Found = false;
  // Distances, not Ptr + 16: no pointer may point past the allocation.
  while (Limit - Ptr >= 16) {
    uint64_t W[2];
    std::memcpy(W, Ptr, 16);
    for (unsigned I = 0; I != 2; ++I) {
      uint64_t X = W[I] ^ Slashes;
      uint64_t Mask = (X - Ones) & ~X & Highs;
      if (Mask) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        Found = true;
        // On little-endian machines the lowest mark is the first byte in memory and is exact. A
        // slash in byte 2 gives bit 23, and 23 >> 3 is 2.
        return Ptr + I * 8 + (__builtin_ctzll(Mask) >> 3);
#else
        // In the other byte order the wrong marks may come before the real one, so the eight bytes
        // are searched one by one.
        for (unsigned B = 0; B != 8; ++B)
          if (Ptr[I * 8 + B] == '/') {
            Found = true;
            return Ptr + I * 8 + B;
          }
#endif
      }
    }
    Ptr += 16;
  }
  return Ptr;
}

// Skips a comment from just after its opener. In the loop C is the byte at CurPtr - 1, so when C
// is a slash, CurPtr[-2] is the byte before it. A true return means a token was formed or the
// comment handler ended the request.
bool Lexer::SkipBlockComment(Token &Result, const char *CurPtr,
                             bool &AtPhysicalLineStart) {
  unsigned CharSize;
  unsigned char C =
      static_cast<unsigned char>(getCharAndSize(CurPtr, CharSize));
  CurPtr += CharSize;
  if (C == 0 && CurPtr == BufferLimit + 1) {
    if (!isLexingRawMode())
      Diag(NextChar, diag::err_unterminated_block_comment);
    // Steps back onto the final NUL so that the end of file is still met by the next read.
    --CurPtr;
    if (isKeepWhitespaceMode()) {
      FormTokenWithChars(Result, CurPtr, tok::unknown);
      return true;
    }
    NextChar = CurPtr;
    return false;
  }
  // A slash right after the opener does not close: /*/ is open.
  if (C == '/')
    C = static_cast<unsigned char>(*CurPtr++);

  // The fast scan skips NUL checks, so not where completion may stop.
  bool MayScanFast = !Owner || Owner->getCodeCompletionFileID().isInvalid() ||
                     Owner->getCodeCompletionFileID() != File;

  while (true) {
    // Aligning takes at most 15 bytes, so with more than 24 left the pointer remains inside the
    // text. The fast scan stops with fewer than 16 bytes to go, and the byte loop below finishes.
    if (MayScanFast && BufferLimit - CurPtr > 24) {
      while (C != '/' && (reinterpret_cast<uintptr_t>(CurPtr) & 0x0F) != 0)
        C = static_cast<unsigned char>(*CurPtr++);
      if (C == '/')
        goto FoundSlash;
      bool Found;
      const char *P = findSlashFast(CurPtr, BufferLimit, Found);
      CurPtr = P;
      // Restores the rule that C is the byte just before CurPtr, whether the scan stopped at a
      // slash or ran out of full blocks.
      C = static_cast<unsigned char>(*CurPtr++);
      if (Found)
        goto FoundSlash;
    }

    while (C != '/' && C != 0)
      C = static_cast<unsigned char>(*CurPtr++);

    if (C == '/') {
    FoundSlash:
      if (CurPtr[-2] == '*')
        break;
      if ((CurPtr[-2] == '\n' || CurPtr[-2] == '\r') &&
          !Options.NoLineSplices &&
          isEndOfBlockCommentWithEscapedNewLine(CurPtr - 2))
        break;
      if (CurPtr[0] == '*' && CurPtr[1] != '/' && !isLexingRawMode())
        Diag(CurPtr - 1, diag::warn_nested_block_comment);
    } else if (C == 0 && CurPtr == BufferLimit + 1) {
      if (!isLexingRawMode())
        Diag(NextChar, diag::err_unterminated_block_comment);
      --CurPtr;
      if (isKeepWhitespaceMode()) {
        FormTokenWithChars(Result, CurPtr, tok::unknown);
        return true;
      }
      NextChar = CurPtr;
      return false;
    } else if (C == 0 && isCodeCompletionPoint(CurPtr - 1)) {
      Owner->CodeCompleteNaturalLanguage();
      cutOffLexing();
      return false;
    }
    C = static_cast<unsigned char>(*CurPtr++);
  }

  if (Owner && !isLexingRawMode() &&
      Owner->HandleComment(Result, SourceRange(getSourceLocation(NextChar),
                                               getSourceLocation(CurPtr)))) {
    NextChar = CurPtr;
    return true;
  }

  if (inKeepCommentMode()) {
    FormTokenWithChars(Result, CurPtr, tok::comment);
    return true;
  }

  // Blanks very often follow a comment, so they are skipped here without another round through the
  // dispatch.
  if (isHorizontalWhitespace(static_cast<unsigned char>(*CurPtr))) {
    SkipWhitespace(Result, CurPtr + 1, AtPhysicalLineStart);
    return false;
  }
  NextChar = CurPtr;
  // A comment counts as white space, so the token after it is marked as separated even if nothing
  // else stands between.
  Result.setFlag(Token::SpaceBefore);
  return false;
}

// Collects the rest of a directive line into Text, if given, and consumes its end. Characters are
// decoded first, so escaped newlines vanish and continued lines are read as one.
void Lexer::ReadToEndOfLine(ovra::SmallVectorImpl<char> *Text) {
  assert(InDirective && !RawMode && "only inside a directive line");
  Token Tmp;
  const char *CurPtr = NextChar;
  while (true) {
    char C = getAndAdvanceChar(CurPtr, Tmp);
    switch (C) {
    default:
      if (Text)
        Text->push_back(C);
      break;
    case 0:
      if (CurPtr - 1 != BufferLimit) {
        if (isCodeCompletionPoint(CurPtr - 1)) {
          Owner->CodeCompleteNaturalLanguage();
          cutOffLexing();
          return;
        }
        if (Text)
          Text->push_back(C);
        break;
      }
      [[fallthrough]];
    case '\r':
    case '\n':
      // Goes back to the newline or final NUL and lexes it regularly, so that the eod handling
      // clears InDirective and sets the line flags in one place. A completion token may come
      // first, and then the eod is read after it.
      NextChar = CurPtr - 1;
      Lex(Tmp);
      if (Tmp.is(tok::code_completion)) {
        if (Owner)
          Owner->CodeCompleteNaturalLanguage();
        Lex(Tmp);
      }
      return;
    }
  }
}

//===----------------------------------------------------------------------===//
// End of buffer, conflict markers, editor placeholders
//===----------------------------------------------------------------------===//

bool Lexer::LexEndOfFile(Token &Result, const char *CurPtr) {
  // A directive on a last line without a newline still needs its eod. InDirective is cleared, so
  // the following request gets here again and then reports the real end.
  if (InDirective) {
    InDirective = false;
    FormTokenWithChars(Result, CurPtr, tok::eod);
    if (Owner)
      resetExtendedTokenMode();
    return true;
  }

  if (isLexingRawMode()) {
    // Text after a Ctrl-Z is never lexed.
    Result.startToken();
    NextChar = BufferLimit;
    FormTokenWithChars(Result, BufferLimit, tok::eof);
    return true;
  }

  if (Owner->isRecordingPreamble() && Owner->isInPrimaryFile()) {
    // While a preamble is recorded, its open conditionals are to be continued later. They are
    // handed over and cleared first, so the loop below does not report them as unterminated.
    Owner->setRecordedPreambleConditionalStack(Conditionals);
    Conditionals.clear();
  }
  // Reports from the innermost open conditional outwards. In the completion file nothing is said,
  // since the text there is cut short on purpose.
  while (!Conditionals.empty()) {
    if (Owner->getCodeCompletionFileLoc() != BaseLocation)
      Diag(Conditionals.back().IfLocation,
           diag::err_pp_unterminated_conditional);
    Conditionals.pop_back();
  }

  // An empty buffer is exempt, and looking at CurPtr[-1] would be out of bounds there. For C++11
  // the compatibility warning is preferred when it is active, else the general one is used.
  if (CurPtr != BufferBegin && CurPtr[-1] != '\n' && CurPtr[-1] != '\r') {
    unsigned DiagID;
    if (!Options.LangCxx11)
      DiagID = diag::ext_no_newline_eof;
    else if (!isDiagIgnored(Owner->getDiagnostics(),
                            diag::warn_cxx98_compat_no_newline_eof,
                            getSourceLocation(BufferLimit)))
      DiagID = diag::warn_cxx98_compat_no_newline_eof;
    else
      DiagID = diag::warn_no_newline_eof;
    Diag(BufferLimit, DiagID)
        << FixItHint::CreateInsertion(getSourceLocation(BufferLimit), "\n");
  }

  NextChar = CurPtr;
  return Owner->HandleEndOfFile(Result, ForPragmaOperator);
}

/// The terminator of a conflict marker of Kind (1: <<<<<<<, 2: >>>> )
/// after the Skip marker characters at CurPtr, at a line start; null when
/// there is none.
static const char *findConflictEnd(const char *CurPtr, const char *Limit,
                                   unsigned Kind, size_t Skip) {
  // Kind 1 ends with a line starting ">>>>>>>", kind 2 with a line that is exactly "<<<<". The
  // newline is part of the second terminator.
  StringRef Terminator = Kind == 1 ? StringRef(">>>>>>>") : StringRef("<<<<\n");
  size_t TermLen = Terminator.size();
  if (static_cast<size_t>(Limit - CurPtr) < Skip)
    return nullptr;
  StringRef Rest(CurPtr + Skip, Limit - CurPtr - Skip);
  size_t Pos = Rest.find(Terminator);
  while (Pos != StringRef::npos) {
    const char *P = Rest.data() + Pos;
    // Only a terminator at a line start counts. Reading one byte back is within bounds even for a
    // match at position 0, because Skip marker bytes come before Rest.
    if (P[-1] == '\r' || P[-1] == '\n')
      return P;
    Rest = Rest.substr(Pos + TermLen);
    Pos = Rest.find(Terminator);
  }
  return nullptr;
}

// Recognizes an opening conflict marker at a line start. It is accepted only if its terminator
// exists further on, so shift operators that happen to begin a line are not mistaken for one. The
// rest of the marker's line is then skipped.
bool Lexer::IsStartOfConflictMarker(const char *CurPtr) {
  if (CurPtr != BufferBegin && CurPtr[-1] != '\n' && CurPtr[-1] != '\r')
    return false;
  StringRef Rest(CurPtr, BufferLimit - CurPtr);
  if (!Rest.startswith("<<<<<<<") && !Rest.startswith(">>>> "))
    return false;
  // Markers do not nest: while one is open, another opener is read as ordinary operators. Raw
  // lexers do not treat markers specially.
  if (ConflictMarkerState != 0 || isLexingRawMode())
    return false;
  unsigned Kind = *CurPtr == '<' ? 1 : 2;
  // The opening marker is "<<<<<<<" or ">>>> ".
  if (!findConflictEnd(CurPtr, BufferLimit, Kind, Kind == 1 ? 7 : 5))
    return false;
  Diag(CurPtr, diag::err_conflict_marker);
  ConflictMarkerState = Kind;
  while (CurPtr != BufferLimit && *CurPtr != '\r' && *CurPtr != '\n')
    ++CurPtr;
  NextChar = CurPtr;
  return true;
}

// Called at a possible middle marker while a conflict is open. Everything from it through the
// terminator's line is skipped, so of "<<<<<<< a", x, "=======", y, ">>>>>>> b" only x is lexed.
bool Lexer::HandleEndOfConflictMarker(const char *CurPtr) {
  if (CurPtr != BufferBegin && CurPtr[-1] != '\n' && CurPtr[-1] != '\r')
    return false;
  if (ConflictMarkerState == 0 || isLexingRawMode())
    return false;
  // Four equal bytes are required. The comparison stops at the first difference, so the final NUL
  // keeps it from reading past the buffer.
  for (unsigned I = 1; I != 4; ++I)
    if (CurPtr[I] != CurPtr[0])
      return false;
  // The middle marker may be as short as the four equal bytes.
  const char *End =
      findConflictEnd(CurPtr, BufferLimit, ConflictMarkerState, 4);
  if (!End)
    return false;
  CurPtr = End;
  while (CurPtr != BufferLimit && *CurPtr != '\r' && *CurPtr != '\n')
    ++CurPtr;
  NextChar = CurPtr;
  // The conflict is closed, so a later opening marker in the same buffer can be recognized again.
  ConflictMarkerState = 0;
  return true;
}

// Turns "<#name#>" into one identifier token, with CurPtr at the first '#'. Returns false with
// nothing changed when placeholders are off, the lexer is raw or no "#>" follows.
bool Lexer::lexEditorPlaceholder(Token &Result, const char *CurPtr) {
  if (!Owner || !Owner->areEditorPlaceholdersEnabled() || isLexingRawMode())
    return false;
  const char *End = nullptr;
  // The search starts after the first '#', so "<#>" does not close itself. It is not limited to
  // the line, so a placeholder may span several.
  for (const char *P = CurPtr + 1; P + 1 < BufferLimit; ++P)
    if (P[0] == '#' && P[1] == '>') {
      End = P + 2;
      break;
    }
  if (!End)
    return false;
  const char *Start = CurPtr - 1;
  if (!Options.EditorPlaceholdersAllowed)
    Diag(Start, diag::err_placeholder_in_source);
  // The token starts over, so space and line flags collected before it are dropped. The raw text
  // must be set before the lookup, which reads the name from it and includes the brackets.
  Result.startToken();
  FormTokenWithChars(Result, End, tok::raw_identifier);
  Result.setRawIdentifierData(Start);
  Owner->LookUpIdentifierInfo(Result);
  Result.setFlag(Token::EditorPlaceholder);
  NextChar = End;
  return true;
}

} // namespace tresk
