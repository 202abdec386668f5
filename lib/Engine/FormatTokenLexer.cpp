//===- FormatTokenLexer.cpp - Text of a pass to format tokens -------------===//

#include "Engine/FormatTokenLexer.h"

#include "Basic/CharInfo.h"
#include "Basic/SourceManager.h"
#include "System/MemoryBuffer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace tresk {
namespace format {

using ovra::StringRef;
using LanguageKind = FormatStyle::LanguageKind;

LangOptions getFormattingLangOpts(const FormatStyle &Style) {
  LangOptions LangOpts;
  LangOpts.LangCxx = 1;
  const bool ModernCxx = Style.Standard != FormatStyle::LanguageStandard::Cpp03;
  LangOpts.LangCxx11 = ModernCxx;
  LangOpts.LangCxx14 = ModernCxx;
  LangOpts.LangCxx17 = ModernCxx;
  LangOpts.LangCxx2a = ModernCxx;
  LangOpts.LineCommentsEnabled = 1;
  LangOpts.BoolKeywords = 1;
  LangOpts.LangObjC = 1;
  LangOpts.LangObjC2 = 1;
  LangOpts.MicrosoftExtensions = 1;
  LangOpts.MicrosoftDeclSpecKeyword = 1;
  // `and`, `or`, `not` ... are ordinary names in the other languages.
  LangOpts.OperatorNameKeywords = Style.Language == LanguageKind::Cpp ||
                                  Style.Language == LanguageKind::ObjC;
  // Only the C family splices lines: elsewhere a comment's backslash before
  // a line break is text, and the next line is code.
  LangOpts.NoLineSplices = Style.Language == LanguageKind::Java ||
                           Style.Language == LanguageKind::JavaScript ||
                           Style.Language == LanguageKind::Proto ||
                           Style.Language == LanguageKind::TextProto;
  return LangOpts;
}

FormatTokenLexer::FormatTokenLexer(const SourceManager &SM, FileID ID,
                                   unsigned Column, const FormatStyle &Style,
                                   encoding::Encoding Encoding)
    : InputColumn(Column), InputSources(SM), InputFile(ID), LexStyle(Style),
      LangOpts(getFormattingLangOpts(Style)), Identifiers(LangOpts),
      Keywords(Identifiers), TextEncoding(Encoding),
      BlockBeginPattern(Style.MacroBlockBegin),
      BlockEndPattern(Style.MacroBlockEnd) {
  ModeStack.push_back(LexerState::Normal);
  RawLexer.reset(new Lexer(ID, SM.getBuffer(ID), SM, LangOpts));
  RawLexer->SetKeepWhitespaceMode(true);
  for (const std::string &Macro : Style.ForEachMacros)
    ForEachMacroIds.push_back(&Identifiers.get(Macro));
  std::sort(ForEachMacroIds.begin(), ForEachMacroIds.end());
}

// A token holds nothing to free but its side record: the tokens go with
// their slabs once the records are freed.
static_assert(std::is_trivially_destructible<RawTokenRecord>::value &&
                  std::is_trivially_destructible<TokenText>::value &&
                  std::is_trivially_destructible<SourceLocation>::value,
              "a token's fields need no destructor");

FormatTokenLexer::~FormatTokenLexer() {
  releaseTokens();
  for (const TokenChunk &Chunk : TokenChunks)
    ::operator delete(Chunk.First);
}

void FormatTokenLexer::releaseTokens() {
  if (!FormatToken::anySideRecords() || TokenChunks.empty())
    return;
  // The chunk made last is full but for the room left; the others are full.
  auto MadeIn = [this](const TokenChunk &Chunk) {
    return TokenRoomLeft != 0 && TokenRoom >= Chunk.First &&
                   TokenRoom < Chunk.First + Chunk.Size
               ? size_t(TokenRoom - Chunk.First)
               : Chunk.Size;
  };
  size_t Made = 0;
  for (const TokenChunk &Chunk : TokenChunks)
    Made += MadeIn(Chunk);
  // Few tokens have a record: a walk of the thread's records, each asked
  // whether its token lies in one of this lexer's chunks, reads far less
  // than a walk of the tokens. Not so where the thread holds more records
  // than this lexer has tokens (a nested text's lexer, while the outer
  // text's tokens keep theirs), nor before lex() has sorted the chunks:
  // then each token is asked.
  if (!TokenChunksSorted || FormatToken::sideRecordSlots() > Made) {
    for (const TokenChunk &Chunk : TokenChunks)
      for (size_t I = 0, E = MadeIn(Chunk); I < E; ++I)
        Chunk.First[I].~FormatToken();
    return;
  }
  FormatToken::releaseSideRecordsOf([this](const FormatToken *Tok) {
    auto After = std::upper_bound(
        TokenChunks.begin(), TokenChunks.end(), Tok,
        [](const FormatToken *T, const TokenChunk &C) { return T < C.First; });
    return After != TokenChunks.begin() &&
           Tok < std::prev(After)->First + std::prev(After)->Size;
  });
}

void FormatTokenLexer::newTokenChunk() {
  // Small texts take small chunks; large ones stay below the size that
  // the heap maps apart.
  const size_t Size =
      TokenChunks.size() < 5 ? size_t(32) << TokenChunks.size() : 1024;
  TokenChunks.reserve(TokenChunks.size() + 1);
  static_assert(alignof(FormatToken) <= alignof(std::max_align_t),
                "the heap aligns a chunk for its tokens");
  TokenRoom =
      static_cast<FormatToken *>(::operator new(Size * sizeof(FormatToken)));
  TokenChunks.push_back({TokenRoom, Size});
  TokenRoomLeft = Size;
}

ovra::ArrayRef<FormatToken *> FormatTokenLexer::lex() {
  assert(LexedTokens.empty() && "lex() is called once");
  const bool IsJavaScript = LexStyle.Language == LanguageKind::JavaScript;
  const bool IsTextProto = LexStyle.Language == LanguageKind::TextProto;
  do {
    LexedTokens.push_back(getNextToken());
    if (IsJavaScript) {
      tryParseJSRegexLiteral();
      handleTemplateStrings();
    }
    if (IsTextProto)
      tryParsePythonComment();
    // A private name merges where no other merge applies (its tokens are
    // none of theirs); asked here, other languages pay no test per token.
    if (!(IsJavaScript && tryMergeJsPrivateName()))
      tryMergePreviousTokens();
    const FormatToken *Last = LexedTokens.back();
    if (Last->newlineCountBefore() > 0 || Last->SpansLines)
      LineStartIndex = unsigned(LexedTokens.size() - 1);
    // Merges change the last few tokens and the current line's first; the
    // tokens before both are settled, and still at hand. Flagged a line at
    // a time.
    if (LineStartIndex >= OrdinaryFlags.size() + MergeReach)
      flagSettledTokens(
          std::min<size_t>(LineStartIndex, LexedTokens.size() - MergeReach));
  } while (LexedTokens.back()->isNot(tok::eof));
  std::vector<JsParen>().swap(JsParens);
  std::vector<JsHeadState>().swap(JsHeadStates);
  flagSettledTokens(LexedTokens.size());
  OrdinaryFlags.push_back(false);
  // Sorted for the destructor's search; no token is made after this.
  std::sort(TokenChunks.begin(), TokenChunks.end(),
            [](const TokenChunk &A, const TokenChunk &B) {
              return A.First < B.First;
            });
  TokenChunksSorted = true;
  // The list lives through every pass over the text, and growing by
  // doubling can leave half of it unused: beyond a little slack, it moves
  // into a list of its exact size.
  if (LexedTokens.capacity() > 16 &&
      LexedTokens.capacity() - LexedTokens.size() > LexedTokens.size() / 8) {
    ovra::SmallVector<FormatToken *, 16> Exact;
    Exact.reserve(LexedTokens.size());
    Exact.append(LexedTokens.begin(), LexedTokens.end());
    LexedTokens = std::move(Exact);
  }
  return LexedTokens;
}

void FormatTokenLexer::flagSettledTokens(size_t End) {
  const size_t Begin = OrdinaryFlags.size();
  if (End <= Begin)
    return;
  OrdinaryFlags.resize(End);
  bool *Flags = OrdinaryFlags.data();
  FormatToken *const *Tokens = LexedTokens.data();
  for (size_t I = Begin; I < End; ++I) {
    const FormatToken &Tok = *Tokens[I];
    Flags[I] = isOrdinary(Tok);
    if (!Flags[I] && Tok.is(tok::comment) && Tok.Text.startswith("/*") &&
        !(Tok.Text.size() >= 4 && Tok.Text.endswith("*/")))
      UnendedBlockComment = true;
  }
}

[[gnu::noinline]] std::unique_ptr<bool[]>
FormatTokenLexer::takeOrdinaryFlags() {
  if (OrdinaryFlags.empty())
    return nullptr;
  std::unique_ptr<bool[]> Flags(new bool[OrdinaryFlags.size()]);
  std::copy(OrdinaryFlags.begin(), OrdinaryFlags.end(), Flags.get());
  ovra::SmallVector<bool, 0> Taken(std::move(OrdinaryFlags));
  return Flags;
}

void FormatTokenLexer::releaseTokenList() {
  // Moved out, a heap list goes with the temporary.
  ovra::SmallVector<FormatToken *, 16> Released(std::move(LexedTokens));
}

FormatToken *FormatTokenLexer::newToken() {
  // Default-initialised: every field has its initial value from the class,
  // and zeroing the whole record first would write it twice.
  if (TokenRoomLeft == 0)
    newTokenChunk();
  --TokenRoomLeft;
  return new (TokenRoom++) FormatToken;
}

StringRef FormatTokenLexer::bufferTextOf(const Token &Raw) const {
  // Locations of the buffer are its start location plus the byte offset.
  unsigned Offset = Raw.getLocation().getRawEncoding() -
                    RawLexer->getBaseLocation().getRawEncoding();
  return StringRef(bufferStart() + Offset, Raw.getLength());
}

IdentifierInfo &FormatTokenLexer::lookUpIdentifier(StringRef Text) {
  if (Text.empty())
    return Identifiers.get(Text);
  unsigned Slot =
      (unsigned(Text.size()) + 5 * static_cast<unsigned char>(Text.front()) +
       11 * static_cast<unsigned char>(Text.back())) &
      255;
  KnownIdentifier &Known = KnownIdentifiers[Slot];
  if (Known.Size == Text.size() &&
      std::memcmp(Known.Data, Text.data(), Text.size()) == 0)
    return *Known.Info;
  IdentifierInfo &Info = Identifiers.get(Text);
  Known = {Text.data(), Text.size(), &Info};
  return Info;
}

static bool isFormatOnMarker(StringRef Text) {
  return Text == "// tresk-format on" || Text == "/* tresk-format on */";
}

static bool isFormatOffMarker(StringRef Text) {
  return Text == "// tresk-format off" || Text == "/* tresk-format off */";
}

// Whether an unknown token is a string or character literal with an
// encoding prefix that ends at its line's end (or the buffer's).
static bool isPrefixedUnterminatedLiteral(StringRef Text) {
  if (Text.empty() || (Text[0] != 'L' && Text[0] != 'u' && Text[0] != 'U'))
    return false;
  StringRef Rest = Text.drop_front(Text.startswith("u8") ? 2 : 1);
  return (Rest.startswith("\"") || Rest.startswith("'")) && Rest != "''";
}

bool FormatTokenLexer::continuesNumber(StringRef Quote) const {
  // Lexed as C++03, `1'000` is a number and a quote; to the C++14 reader
  // the code is written for, the quote separates digits and starts no
  // literal.
  if (LexStyle.Language != LanguageKind::Cpp &&
      LexStyle.Language != LanguageKind::ObjC)
    return false;
  if (Quote.size() < 2 ||
      !isIdentifierBody(static_cast<unsigned char>(Quote[1])))
    return false;
  const char *Start = bufferStart();
  const char *P = Quote.data();
  while (P > Start &&
         (isIdentifierBody(static_cast<unsigned char>(P[-1])) || P[-1] == '.'))
    --P;
  if (P < Quote.data() && *P == '.')
    ++P;
  return P < Quote.data() && isDigit(static_cast<unsigned char>(*P));
}

void FormatTokenLexer::readRawToken(FormatToken &Tok) {
  RawLexer->LexFromRawLexer(LastRaw);
  Tok.RawToken = LastRaw;
  Tok.Text = bufferTextOf(LastRaw);

  if (Tok.is(tok::unknown)) {
    if (Tok.Text.startswith("\"")) {
      Tok.setKind(tok::string_literal);
      Tok.UnterminatedLiteral = true;
    } else if (LexStyle.Language == LanguageKind::JavaScript &&
               Tok.Text == "''") {
      Tok.setKind(tok::string_literal);
    } else if (Tok.Text.startswith("'") && Tok.Text != "''" &&
               !continuesNumber(Tok.Text)) {
      // An unterminated character literal runs to the end of its line, as
      // an unterminated string does: what a join put after it would be
      // read into it.
      Tok.UnterminatedLiteral = true;
    } else if (isPrefixedUnterminatedLiteral(Tok.Text)) {
      // Its encoding prefix aside, it is one of the above (`L"ab`, `u8'a`).
      Tok.UnterminatedLiteral = true;
    }
  }
  if (LexStyle.Language == LanguageKind::JavaScript &&
      Tok.is(tok::char_constant))
    Tok.setKind(tok::string_literal);

  const bool IsComment = Tok.is(tok::comment);
  if (IsComment && isFormatOnMarker(Tok.Text))
    FormatOffActive = false;
  Tok.Frozen = FormatOffActive;
  if (IsComment && isFormatOffMarker(Tok.Text))
    FormatOffActive = true;
}

// Backslashes before the newline at Pos, a carriage return and then blanks
// (none before BlankFloor) before the newline passed over first.
static unsigned countEscapingBackslashes(const char *BufferStart,
                                         const char *BlankFloor,
                                         const char *Pos) {
  const char *P = Pos;
  if (P > BufferStart && P[-1] == '\r')
    --P;
  // Blanks may stand between the backslash and the line break, but those
  // that end the token before are its text.
  while (P > BlankFloor && P > BufferStart && isHorizontalWhitespace(P[-1]))
    --P;
  unsigned Count = 0;
  while (P > BufferStart && P[-1] == '\\') {
    --P;
    ++Count;
  }
  return Count;
}

const char *FormatTokenLexer::foldBlanks(FormatToken &Tok, const char *P,
                                         const char *End, const char *Origin,
                                         unsigned WhitespaceLength) {
  const unsigned TabWidth = LexStyle.TabWidth;
  for (; P != End; ++P) {
    switch (*P) {
    case '\n': {
      Tok.setNewlineCountBefore(Tok.newlineCountBefore() + 1);
      // Without line splices a comment ending in a backslash ends right
      // here; that backslash escapes nothing.
      const FormatToken *Last =
          LexedTokens.empty() ? nullptr : LexedTokens.back();
      const bool CutsComments = LangOpts.NoLineSplices;
      const bool LastBefore =
          Last && Last->Text.end() >= bufferStart() && Last->Text.end() <= P;
      const char *Floor = CutsComments && LastBefore &&
                                  Last->is(tok::comment) &&
                                  Last->Text.endswith("\\")
                              ? Last->Text.end()
                              : bufferStart();
      const char *BlankFloor = LastBefore ? Last->Text.end() : Floor;
      // One plain newline ends a directive, whatever escaped ones follow
      // it: the token after "\n\\\n" starts a line of its own.
      if (countEscapingBackslashes(Floor, BlankFloor, P) % 2 == 0)
        Tok.HasUnescapedNewlineBefore = true;
      Tok.setLastNewlinePos(WhitespaceLength + unsigned(P - Origin) + 1);
      InputColumn = 0;
      break;
    }
    case '\r':
      Tok.setLastNewlinePos(WhitespaceLength + unsigned(P - Origin) + 1);
      InputColumn = 0;
      break;
    case '\f':
    case '\v':
      InputColumn = 0;
      break;
    case ' ': {
      // Indentation: a run of spaces in one step.
      const char *Run = P + 1;
      while (Run != End && *Run == ' ')
        ++Run;
      InputColumn += unsigned(Run - P);
      P = Run - 1;
      break;
    }
    case '\t':
      InputColumn = encoding::columnAfterTab(InputColumn, TabWidth);
      break;
    default:
      return P;
    }
  }
  return P;
}

// Whether the backslash at P escapes a line break: the raw lexer reads
// blanks between the two as part of the escape, so the directive goes on.
static bool isEscapedLineBreak(const char *P, const char *End) {
  if (*P != '\\')
    return false;
  for (++P; P != End && isHorizontalWhitespace(*P);)
    ++P;
  return P != End && isVerticalWhitespace(*P);
}

// Whether Text holds only blanks, line breaks and escaped line breaks.
static bool isFoldableWhitespace(StringRef Text) {
  for (size_t I = 0, E = Text.size(); I != E; ++I) {
    const char C = Text[I];
    if (isEscapedLineBreak(Text.begin() + I, Text.end()))
      continue;
    if (!isWhitespace(C))
      return false;
  }
  return true;
}

const char *FormatTokenLexer::foldWhitespace(FormatToken &Tok, StringRef Text,
                                             unsigned WhitespaceLength) {
  const char *P = Text.begin();
  const char *End = Text.end();
  while ((P = foldBlanks(Tok, P, End, Text.begin(), WhitespaceLength)) != End) {
    // An escaped line break is whitespace too.
    if (isEscapedLineBreak(P, End)) {
      ++P;
      continue;
    }
    Tok.SyntacticType = TokenType::ImplicitStringLiteral;
    return P;
  }
  return End;
}

FormatToken *FormatTokenLexer::getNextToken() {
  if (ModeStack.back() == LexerState::StashedToken) {
    ModeStack.pop_back();
    return getStashedToken();
  }

  FormatToken *Tok = newToken();
  CurrentToken = Tok;
  unsigned WhitespaceLength = CarriedWhitespace;
  const char *CarriedBegin = nullptr;
  if (!CarriedBlanks.empty()) {
    CarriedBegin = CarriedBlanks.begin();
    foldWhitespace(*Tok, CarriedBlanks, 0);
    CarriedBlanks = StringRef();
  }
  const unsigned CarriedEnd = WhitespaceLength;

  // The raw lexer would return the blanks and line breaks up to the next
  // other byte as whitespace tokens; folding them straight from the buffer
  // saves lexing them. The lexer then starts at the token, at a line start
  // when they held a line break, as after its own whitespace tokens.
  const char *Blanks = RawLexer->getBufferLocation();
  // Most tokens follow their predecessor directly or after a blank: the
  // first byte decides whether there is anything to fold.
  const char *BlanksEnd =
      static_cast<unsigned char>(*Blanks) > ' '
          ? Blanks
          : foldBlanks(*Tok, Blanks, bufferEnd(), Blanks, WhitespaceLength);
  if (BlanksEnd != Blanks) {
    WhitespaceLength += unsigned(BlanksEnd - Blanks);
    // Every line break sets LastNewlinePos past the carried whitespace.
    RawLexer->seek(offsetOf(BlanksEnd), Tok->lastNewlinePos() > CarriedEnd);
  }

  const char *ReadFrom = BlanksEnd;
  readRawToken(*Tok);
  Tok->FirstInFile = NextIsFirst;
  NextIsFirst = false;

  // The whitespace starts at the first blank, or else at the first raw
  // token, less the blanks cut from the comment before it. Not counted back
  // from the token: an end of file at a Ctrl-Z lies at the buffer's end.
  // Taken now: restarting the raw lexer below clears the carried count.
  // Blanks cut from a stray backslash start where they lie: an end of file
  // may sit past an escaped newline after them.
  // The end of the file lies past the escaped newlines the raw lexer
  // skipped before it: they are its whitespace too, or the blanks between
  // a backslash and its line break would stay.
  const auto EofAfterEscapes = [&] {
    return Tok->is(tok::eof) && ReadFrom < Tok->Text.begin() &&
           isFoldableWhitespace(
               StringRef(ReadFrom, size_t(Tok->Text.begin() - ReadFrom)));
  };
  const SourceLocation WhitespaceStart =
      CarriedBegin ? RawLexer->getSourceLocation(CarriedBegin)
                   : (BlanksEnd != Blanks || EofAfterEscapes()
                          ? RawLexer->getSourceLocation(Blanks)
                          : Tok->RawToken.getLocation())
                         .getLocWithOffset(-int(CarriedWhitespace));
  const unsigned TabWidth = LexStyle.TabWidth;

  // Fold the raw lexer's own whitespace tokens (those that start with an
  // escaped line break or a NUL) into the counts of the token after them.
  while (Tok->is(tok::unknown)) {
    const char *Stray = foldWhitespace(*Tok, Tok->Text, WhitespaceLength);
    if (Stray != Tok->Text.end()) {
      // The raw lexer reads a backslash, blanks and a line break as an
      // escaped newline, and a NUL as a blank, and hands them over with the
      // whitespace after them. The token is the backslash (or NUL) alone;
      // the rest is the next token's whitespace, or each run would write one
      // more line break after it.
      if (Stray + 1 != Tok->Text.end() &&
          (*Stray == '\0' ||
           (*Stray == '\\' && isHorizontalWhitespace(Stray[1])))) {
        StringRef Rest(Stray + 1, size_t(Tok->Text.end() - Stray - 1));
        if (isFoldableWhitespace(Rest)) {
          WhitespaceLength += unsigned(Stray - Tok->Text.begin());
          Tok->Text = StringRef(Stray, 1);
          CarriedBlanks = Rest;
        }
      }
      break;
    }
    WhitespaceLength += LastRaw.getLength();
    ReadFrom = Tok->Text.end();
    readRawToken(*Tok);
  }
  if (EofAfterEscapes()) {
    StringRef Escapes(ReadFrom, size_t(Tok->Text.begin() - ReadFrom));
    foldWhitespace(*Tok, Escapes, WhitespaceLength);
    WhitespaceLength += unsigned(Escapes.size());
  }

  // Escaped newlines in front of the token text belong to its whitespace.
  // Blanks may stand between the backslash and the line break.
  while (!Tok->Text.empty() &&
         isEscapedLineBreak(Tok->Text.begin(), Tok->Text.end())) {
    size_t EscapeLength = 1;
    while (isHorizontalWhitespace(Tok->Text[EscapeLength]))
      ++EscapeLength;
    EscapeLength += Tok->Text.substr(EscapeLength).startswith("\r\n") ? 2 : 1;
    Tok->setNewlineCountBefore(Tok->newlineCountBefore() + 1);
    WhitespaceLength += unsigned(EscapeLength);
    Tok->setLastNewlinePos(WhitespaceLength);
    InputColumn = 0;
    Tok->Text = Tok->Text.substr(EscapeLength);
  }

  Tok->setWhitespaceBefore(
      SourceRange(WhitespaceStart,
                  WhitespaceStart.getLocWithOffset(int(WhitespaceLength))));
  Tok->setSourceColumn(InputColumn);
  CarriedWhitespace = unsigned(CarriedBlanks.size());

  if (Tok->is(tok::comment)) {
    // Trailing blanks of a comment are whitespace before the next token.
    size_t Kept = Tok->Text.find_last_not_of(" \t\v\f") + 1;
    CarriedWhitespace = unsigned(Tok->Text.size() - Kept);
    Tok->Text = Tok->Text.substr(0, Kept);
  } else if (Tok->is(tok::raw_identifier)) {
    IdentifierInfo &Info = lookUpIdentifier(Tok->Text);
    Tok->RawToken.setIdentifierInfo(&Info);
    Tok->setKind(Info.getTokenID());
    if ((LexStyle.Language == LanguageKind::Java &&
         Tok->isOneOf(tok::kw_struct, tok::kw_union, tok::kw_delete,
                      tok::kw_operator)) ||
        (LexStyle.Language == LanguageKind::JavaScript &&
         Tok->isOneOf(tok::kw_struct, tok::kw_union, tok::kw_operator))) {
      Tok->setKind(tok::identifier);
      Tok->RawToken.setIdentifierInfo(nullptr);
    }
  } else if (Tok->isOneOf(tok::greatergreater, tok::lessless)) {
    // Each half is a token of its own, so that the parser can close (or
    // open) two angle brackets; a real shift is merged again afterwards.
    Tok->setKind(Tok->is(tok::greatergreater) ? tok::greater : tok::less);
    Tok->Text = Tok->Text.substr(0, 1);
    ++InputColumn;
    ModeStack.push_back(LexerState::StashedToken);
  }

  size_t FirstNewline;
  if (encoding::printableAsciiPrefix(Tok->Text) == Tok->Text.size()) {
    // No tab, no line break, one column a byte: the common case, measured
    // in one pass.
    const unsigned Width = unsigned(Tok->Text.size());
    Tok->setFirstLineWidth(Width);
    InputColumn += Width;
  } else if ((FirstNewline = Tok->Text.find('\n')) != StringRef::npos) {
    size_t LastNewline = Tok->Text.rfind('\n');
    Tok->SpansLines = true;
    Tok->setFirstLineWidth(
        encoding::columnWidthWithTabs(Tok->Text.substr(0, FirstNewline),
                                      InputColumn, TabWidth, TextEncoding));
    Tok->setLastLineWidth(encoding::columnWidthWithTabs(
        Tok->Text.substr(LastNewline + 1), 0, TabWidth, TextEncoding));
    InputColumn = Tok->lastLineWidth();
  } else {
    const unsigned Width = encoding::columnWidthWithTabs(
        Tok->Text, InputColumn, TabWidth, TextEncoding);
    Tok->setFirstLineWidth(Width);
    InputColumn += Width;
  }

  if (LexStyle.Language == LanguageKind::Cpp ||
      LexStyle.Language == LanguageKind::ObjC) {
    // The define check is the costlier one: ask it only for loop macros.
    IdentifierInfo *Info = Tok->getIdentifier();
    if (Info &&
        std::binary_search(ForEachMacroIds.begin(), ForEachMacroIds.end(),
                           Info) &&
        !(!LexedTokens.empty() &&
          LexedTokens.back()->getPPKeywordID() == tok::pp_define)) {
      Tok->SyntacticType = TokenType::ForEachMacro;
    } else if (Tok->is(tok::identifier)) {
      // A pattern that does not compile (the empty default among them)
      // matches nothing: no need to ask it for every identifier.
      if (BlockBeginPattern.isValid() && BlockBeginPattern.match(Tok->Text))
        Tok->SyntacticType = TokenType::MacroBlockBegin;
      else if (BlockEndPattern.isValid() && BlockEndPattern.match(Tok->Text))
        Tok->SyntacticType = TokenType::MacroBlockEnd;
    }
  }
  return Tok;
}

FormatToken *FormatTokenLexer::getStashedToken() {
  // The first half is the token produced last, even when a merge has since
  // taken it out of LexedTokens.
  const FormatToken *First = CurrentToken;
  FormatToken *Tok = newToken();
  CurrentToken = Tok;
  Tok->RawToken = First->RawToken;
  SourceLocation Loc = First->RawToken.getLocation().getLocWithOffset(1);
  Tok->RawToken.setLocation(Loc);
  Tok->setWhitespaceBefore(SourceRange(Loc, Loc));
  Tok->Text = StringRef(First->Text.data() + 1, 1);
  Tok->setFirstLineWidth(1);
  Tok->setSourceColumn(First->sourceColumn() + 1);
  // Inside a format-off region the second half keeps its (empty)
  // whitespace as well: `>>` must not become `> >` there.
  Tok->Frozen = First->Frozen;
  return Tok;
}

void FormatTokenLexer::popTokens(unsigned Count) {
  assert(Count <= LexedTokens.size());
  LexedTokens.resize(LexedTokens.size() - Count);
}

bool FormatTokenLexer::precedesOperand(const FormatToken *Tok) const {
  return Tok->isOneOf(tok::period, tok::l_paren, tok::comma, tok::l_brace,
                      tok::r_brace, tok::l_square, tok::semi, tok::exclaim,
                      tok::colon, tok::question, tok::tilde) ||
         Tok->isOneOf(tok::kw_return, tok::kw_do, tok::kw_case, tok::kw_throw,
                      tok::kw_else, tok::kw_new, tok::kw_delete, tok::kw_void,
                      tok::kw_typeof, Keywords.kw_instanceof, Keywords.kw_in) ||
         // Only an operand follows these. `yield` and `await` can be names
         // in old scripts (`yield / 2 / 1`), but there a literal keeps its
         // text as written, while splitting a real literal changes it.
         Tok->isOneOf(tok::ellipsis, tok::kw_default, Keywords.kw_yield,
                      Keywords.kw_await) ||
         Tok->isBinaryOperator();
}

const FormatToken *FormatTokenLexer::previousCode(size_t &I,
                                                  size_t Floor) const {
  while (I > Floor)
    if (LexedTokens[--I]->isNot(tok::comment))
      return LexedTokens[I];
  return nullptr;
}

bool FormatTokenLexer::isForOfKeyword(size_t OfIndex) const {
  if (LexedTokens[OfIndex]->isNot(Keywords.kw_of))
    return false;
  const JsHeadState State = jsHeadStateBefore(OfIndex);
  return State.Paren != NoJsParen && JsParens[State.Paren].ForHead &&
         State.Depth == 0 &&
         (State.Step == JsHeadStep::Target || State.Step == JsHeadStep::Bound);
}

FormatTokenLexer::JsHeadState
FormatTokenLexer::jsHeadStateBefore(size_t Index) const {
  // The last change made by a token before Index.
  auto After = std::lower_bound(
      JsHeadStates.begin(), JsHeadStates.end(), Index,
      [](const JsHeadState &S, size_t I) { return S.Index < I; });
  if (After == JsHeadStates.begin())
    return {0, NoJsParen, 0, JsHeadStep::None};
  return *(After - 1);
}

void FormatTokenLexer::rewindJsHeadsTo(size_t Index) {
  while (!JsHeadStates.empty() && JsHeadStates.back().Index >= Index)
    JsHeadStates.pop_back();
  while (!JsParens.empty() && JsParens.back().OpenIndex >= Index)
    JsParens.pop_back();
  JsHeadsFollowed = Index;
}

// The left side of a for-of head is a declaration of one name or pattern,
// or something that can be assigned: a name, a member access, a pattern
// (`for (a.b of x)`, `for ([a, b] of x)`). Brackets are handled by the
// caller; this takes the other tokens at the head's level.
FormatTokenLexer::JsHeadStep
FormatTokenLexer::nextJsHeadStep(JsHeadStep Step,
                                 const FormatToken &Tok) const {
  switch (Step) {
  case JsHeadStep::Start:
    if (Tok.is(tok::kw_const) || Tok.isOneOf(Keywords.kw_var, Keywords.kw_let))
      return JsHeadStep::Declared;
    if (Tok.is(tok::identifier))
      return JsHeadStep::Target;
    if (Tok.isOneOf(tok::kw_this, tok::numeric_constant) ||
        Tok.isStringLiteral())
      return JsHeadStep::Operand;
    return JsHeadStep::None;
  case JsHeadStep::Declared:
    return Tok.is(tok::identifier) ? JsHeadStep::Bound : JsHeadStep::None;
  case JsHeadStep::Target:
  case JsHeadStep::Operand:
    // Not `?.`: an optional chain cannot be assigned.
    if (Tok.is(tok::period) && Tok.Text == ".")
      return JsHeadStep::Member;
    // A tagged template is a call.
    if (Tok.is(TokenType::TemplateString))
      return JsHeadStep::Operand;
    return JsHeadStep::None;
  case JsHeadStep::Member:
    // Any word names a property (`a.of`, `a.if`), a private one too.
    return Tok.getIdentifier() ? JsHeadStep::Target : JsHeadStep::None;
  case JsHeadStep::Bound:
  case JsHeadStep::None:
    break;
  }
  return JsHeadStep::None;
}

void FormatTokenLexer::followJsHeads(size_t End) {
  for (size_t I = JsHeadsFollowed; I < End; ++I) {
    const FormatToken &Tok = *LexedTokens[I];
    if (Tok.is(tok::comment))
      continue;
    JsHeadState State = JsHeadStates.empty()
                            ? JsHeadState{0, NoJsParen, 0, JsHeadStep::None}
                            : JsHeadStates.back();
    const JsHeadState Old = State;
    const bool InForHead =
        State.Paren != NoJsParen && JsParens[State.Paren].ForHead;
    if (Tok.is(tok::l_paren)) {
      JsParen Paren = {State.Paren, State.Depth, uint32_t(I),
                       State.Step,  false,       false};
      // The keyword before the `(`, after no period: `a.if(x)` is a call.
      size_t K = I;
      const FormatToken *Keyword = previousCode(K, 0);
      bool IsKeyword = false;
      if (Keyword && Keyword->is(Keywords.kw_await)) {
        Keyword = previousCode(K, 0);
        IsKeyword = Paren.ForHead = Keyword && Keyword->is(tok::kw_for);
      } else if (Keyword) {
        Paren.ForHead = Keyword->is(tok::kw_for);
        IsKeyword = Keyword->isOneOf(tok::kw_if, tok::kw_while, tok::kw_for) ||
                    (Keyword->is(tok::identifier) && Keyword->Text == "with");
      }
      if (IsKeyword) {
        const FormatToken *Before = previousCode(K, 0);
        Paren.StatementHead = !Before || !Before->Text.endswith(".");
      }
      JsParens.push_back(Paren);
      State.Paren = uint32_t(JsParens.size() - 1);
      State.Depth = 0;
      State.Step = Paren.ForHead ? JsHeadStep::Start : JsHeadStep::None;
    } else if (Tok.is(tok::r_paren)) {
      if (State.Paren == NoJsParen)
        continue; // A stray one closes nothing.
      const JsParen &Paren = JsParens[State.Paren];
      State.Paren = Paren.Parent;
      State.Depth = Paren.SavedDepth;
      State.Step = Paren.SavedStep;
      if (State.Depth == 0) {
        // `(a)` can be assigned, `f(a)` cannot.
        if (State.Step == JsHeadStep::Start)
          State.Step = JsHeadStep::Target;
        else if (State.Step == JsHeadStep::Target ||
                 State.Step == JsHeadStep::Operand)
          State.Step = JsHeadStep::Operand;
        else
          State.Step = JsHeadStep::None;
      }
    } else if (!InForHead) {
      continue;
    } else if (Tok.is(TokenType::TemplateString) &&
               (Tok.Text.startswith("}") || Tok.Text.endswith("${"))) {
      // An interpolation nests like braces: its tokens are no part of the
      // left side (`${x}`.y of /re/), and the whole template is one operand.
      if (Tok.Text.startswith("}")) {
        if (State.Depth == 0)
          State.Step = JsHeadStep::None;
        else
          --State.Depth;
      } else if (State.Depth == 0) {
        State.Step = nextJsHeadStep(State.Step, Tok);
      }
      if (Tok.Text.endswith("${"))
        ++State.Depth;
    } else if (Tok.isOneOf(tok::l_square, tok::l_brace)) {
      ++State.Depth;
    } else if (Tok.isOneOf(tok::r_square, tok::r_brace)) {
      if (State.Depth == 0) {
        State.Step = JsHeadStep::None;
      } else if (--State.Depth == 0) {
        const bool Square = Tok.is(tok::r_square);
        switch (State.Step) {
        case JsHeadStep::Start: // A pattern.
          State.Step = JsHeadStep::Target;
          break;
        case JsHeadStep::Declared:
          State.Step = JsHeadStep::Bound;
          break;
        case JsHeadStep::Target: // An index: `a[0]`.
        case JsHeadStep::Operand:
          State.Step = Square ? JsHeadStep::Target : JsHeadStep::None;
          break;
        default:
          State.Step = JsHeadStep::None;
          break;
        }
      }
    } else if (State.Depth == 0) {
      // After a left side the `of` is the keyword; later ones are names.
      if (Tok.is(Keywords.kw_of) &&
          (State.Step == JsHeadStep::Target || State.Step == JsHeadStep::Bound))
        State.Step = JsHeadStep::None;
      else
        State.Step = nextJsHeadStep(State.Step, Tok);
    }
    if (State.Paren != Old.Paren || State.Depth != Old.Depth ||
        State.Step != Old.Step) {
      State.Index = uint32_t(I);
      JsHeadStates.push_back(State);
    }
  }
  if (End > JsHeadsFollowed)
    JsHeadsFollowed = End;
}

// Whether the text at \p P, right after a literal's closing slash, can
// follow a literal. An operand cannot (`yield / 2 / n`, `/ 2; s = "a/b"`),
// nor `++` or `--` on the same line (a literal is no variable), nor a slash
// or star, which would open a comment if the first slash divided
// (`/ 2 /* c */`).
static bool canFollowRegexLiteral(const char *P, const char *End) {
  if (P == End)
    return true;
  if (*P == '*' || *P == '/' || isDigit(static_cast<unsigned char>(*P)))
    return false;
  while (P < End && isIdentifierBody(static_cast<unsigned char>(*P),
                                     /*AllowDollar=*/true))
    ++P; // The flags.
  while (P < End && (*P == ' ' || *P == '\t'))
    ++P;
  if (P == End)
    return true;
  const unsigned char C = static_cast<unsigned char>(*P);
  if (isDigit(C) || C == '"' || C == '\'' || C == '`' || C == '(' || C == '{')
    return false;
  if ((C == '+' || C == '-') && P + 1 < End && P[1] == *P)
    return false;
  if (!isIdentifierHead(C, /*AllowDollar=*/true))
    return true;
  const char *Word = P;
  while (P < End && isIdentifierBody(static_cast<unsigned char>(*P),
                                     /*AllowDollar=*/true))
    ++P;
  const StringRef W(Word, size_t(P - Word));
  return W == "in" || W == "instanceof" || W == "as";
}

static constexpr size_t MaxJsFunctionHeadTokens = 256;

int FormatTokenLexer::jsFunctionBodyKind(size_t Index) const {
  size_t I = Index;
  const FormatToken *Prev = previousCode(I, 0);
  if (!Prev)
    return -1;
  if (Prev->is(TokenType::JsFatArrow))
    return 0;
  // The walks back are bounded, so that stray closing brackets cost no walk
  // over the file each; beyond the bound the brace is taken for no
  // function's.
  const size_t Floor =
      Index > MaxJsFunctionHeadTokens ? Index - MaxJsFunctionHeadTokens : 0;
  // A return type between the parameters and the body: `(): Iterator<T> {`.
  if (Prev->isNot(tok::r_paren)) {
    const FormatToken *Tok = Prev;
    while (Tok &&
           !Tok->isOneOf(tok::colon, tok::l_brace, tok::r_brace, tok::l_paren,
                         tok::r_paren, tok::semi, tok::equal) &&
           Tok->isNot(TokenType::JsFatArrow)) {
      // Type arguments may hold any brackets: `Generator<{a: T}, void>`.
      if (Tok->isOneOf(tok::greater, tok::greatergreater,
                       tok::greatergreatergreater) &&
          !jsAngleOpener(I, Floor))
        return -1;
      Tok = previousCode(I, Floor);
    }
    if (!Tok || Tok == Prev || Tok->isNot(tok::colon))
      return -1;
    Prev = previousCode(I, Floor);
    if (!Prev || Prev->isNot(tok::r_paren))
      return -1;
  }
  // The parameters' `(`, and what stands before it.
  if (!jsOpenerBack(I, Floor, tok::l_paren, tok::r_paren))
    return -1;
  const FormatToken *Name = previousCode(I, 0);
  // Type parameters: `function* g<T>() {`.
  if (Name && Name->is(tok::greater) &&
      (!jsAngleOpener(I, Floor) || !(Name = previousCode(I, 0))))
    return -1;
  if (!Name)
    return -1;
  if (Name->isOneOf(tok::kw_if, tok::kw_while, tok::kw_for, tok::kw_switch,
                    tok::kw_catch) ||
      (Name->is(tok::identifier) && Name->Text == "with"))
    return -1;
  if (Name->is(Keywords.kw_await)) {
    // `for await (`.
    size_t J = I;
    const FormatToken *For = previousCode(J, Floor);
    if (For && For->is(tok::kw_for))
      return -1;
  }
  if (Name->is(tok::star))
    return 1; // `function* (`
  if (Name->is(tok::r_square)) {
    // A computed name: `*[Symbol.iterator]() {`.
    if (!jsOpenerBack(I, Floor, tok::l_square, tok::r_square))
      return -1;
  } else if (!Name->getIdentifier()) {
    return -1;
  }
  const FormatToken *Star = previousCode(I, 0);
  return Star && Star->is(tok::star) ? 1 : 0;
}

const FormatToken *FormatTokenLexer::jsOpenerBack(size_t &I, size_t Floor,
                                                  tok::TokenKind Open,
                                                  tok::TokenKind Close) const {
  unsigned Depth = 0;
  const FormatToken *Tok = LexedTokens[I];
  do {
    if (Tok->is(Close))
      ++Depth;
    else if (Tok->is(Open))
      --Depth;
    if (Depth == 0)
      return Tok;
  } while ((Tok = previousCode(I, Floor)));
  return nullptr;
}

const FormatToken *FormatTokenLexer::jsAngleOpener(size_t &I,
                                                   size_t Floor) const {
  int Angles = 0;
  const FormatToken *Tok = LexedTokens[I];
  do {
    if (Tok->is(tok::greater))
      ++Angles;
    else if (Tok->is(tok::greatergreater))
      Angles += 2;
    else if (Tok->is(tok::greatergreatergreater))
      Angles += 3;
    else if (Tok->is(tok::less))
      --Angles;
    else if (Tok->is(tok::lessless))
      Angles -= 2;
    if (Angles <= 0)
      return Tok;
  } while ((Tok = previousCode(I, Floor)));
  return nullptr;
}

bool FormatTokenLexer::jsYieldIsKeyword(size_t Index) {
  auto open = [this](size_t I, bool Generator) {
    JsScopes.push_back(Generator);
    JsScopeChanges.push_back({uint32_t(I), true, Generator});
  };
  auto close = [this](size_t I) {
    if (JsScopes.empty())
      return;
    JsScopeChanges.push_back({uint32_t(I), false, JsScopes.back()});
    JsScopes.pop_back();
  };
  for (size_t I = JsScopesFollowed; I < Index; ++I) {
    const FormatToken &Tok = *LexedTokens[I];
    const bool Outer = JsScopes.empty() || JsScopes.back();
    if (Tok.is(tok::l_brace)) {
      const int Kind = jsFunctionBodyKind(I);
      open(I, Kind < 0 ? Outer : Kind == 1);
    } else if (Tok.is(tok::r_brace)) {
      close(I);
    } else if (Tok.is(TokenType::TemplateString)) {
      if (Tok.Text.startswith("}"))
        close(I);
      if (Tok.Text.endswith("${"))
        open(I, JsScopes.empty() || JsScopes.back());
    }
  }
  if (Index > JsScopesFollowed)
    JsScopesFollowed = Index;
  return JsScopes.empty() || JsScopes.back();
}

void FormatTokenLexer::rewindJsScopesTo(size_t Index) {
  while (!JsScopeChanges.empty() && JsScopeChanges.back().Index >= Index) {
    const JsScopeChange Change = JsScopeChanges.back();
    JsScopeChanges.pop_back();
    if (Change.Opened)
      JsScopes.pop_back();
    else
      JsScopes.push_back(Change.Generator);
  }
  JsScopesFollowed = Index;
}

bool FormatTokenLexer::closesStatementHead(size_t Index) const {
  if (LexedTokens[Index]->isNot(tok::r_paren))
    return false;
  const JsHeadState State = jsHeadStateBefore(Index);
  return State.Paren != NoJsParen && JsParens[State.Paren].StatementHead;
}

bool FormatTokenLexer::canPrecedeRegexLiteral(const FormatToken *Prev,
                                              size_t PrevIndex) const {
  if (!Prev)
    return true;
  // `++`, `--` and `!` are prefix or postfix: look one token further.
  if (Prev->isOneOf(tok::plusplus, tok::minusminus, tok::exclaim)) {
    if (LexedTokens.size() < 3)
      return true;
    const size_t I = LexedTokens.size() - 3;
    return precedesOperand(LexedTokens[I]) || closesStatementHead(I);
  }
  // After a statement's head a statement starts: `if (x) /re/.test(s)`.
  return precedesOperand(Prev) || closesStatementHead(PrevIndex);
}

void FormatTokenLexer::tryParseJSRegexLiteral() {
  FormatToken *RegexToken = LexedTokens.back();
  if (!RegexToken->isOneOf(tok::slash, tok::slashequal))
    return;

  followJsHeads(LexedTokens.size() - 1);
  size_t PrevIndex = LexedTokens.size() - 1;
  const FormatToken *Prev = previousCode(PrevIndex, 0);
  if (!Prev)
    PrevIndex = 0;
  // `yield` is a keyword only in a generator: in another function's body it
  // is a name, which a slash divides.
  if (Prev && Prev->is(Keywords.kw_yield) && !jsYieldIsKeyword(PrevIndex))
    return;
  // `of` is a name except in a for-of head: `var of = 4; x = of / 2;`.
  if (!canPrecedeRegexLiteral(Prev, PrevIndex) &&
      !(Prev->is(Keywords.kw_of) && isForOfKeyword(PrevIndex)))
    return;
  // A keyword after a period names a property (`stats.in / n`): the slash
  // divides.
  if (Prev && !Prev->Text.empty() &&
      isIdentifierHead(static_cast<unsigned char>(Prev->Text[0]),
                       /*AllowDollar=*/true)) {
    size_t I = PrevIndex;
    if (const FormatToken *Before = previousCode(I, 0))
      if (Before->Text.endswith("."))
        return;
  }

  const char *Begin = RegexToken->Text.data();
  const char *P = RegexToken->Text.end();
  const char *End = bufferEnd();
  bool InCharacterClass = false;
  while (P < End) {
    char C = *P++;
    // A literal never spans lines: a slash that does not close one on its
    // line divides (or is stray), and reading on would take the next
    // lines' code and comments into the literal.
    // It stays a slash that ends its line, as an unterminated literal
    // does: a join would bring the next slash onto the line and make one.
    if (C == '\n' || C == '\r' ||
        (C == '\\' && P < End && (*P == '\n' || *P == '\r'))) {
      RegexToken->UnterminatedLiteral = true;
      return;
    }
    if (C == '\\') {
      if (P < End)
        ++P;
    } else if (C == '[') {
      InCharacterClass = true;
    } else if (C == ']') {
      InCharacterClass = false;
    } else if (C == '/' && !InCharacterClass) {
      // `yield` and `await` are names in old scripts: where a literal
      // after them could not be one, they are divided.
      if (Prev && Prev->isOneOf(Keywords.kw_yield, Keywords.kw_await) &&
          !canFollowRegexLiteral(P, End))
        return;
      break;
    }
  }

  RegexToken->setKind(tok::string_literal);
  RegexToken->SyntacticType = TokenType::RegexLiteral;
  RegexToken->Text = StringRef(Begin, size_t(P - Begin));
  RegexToken->setFirstLineWidth(unsigned(RegexToken->Text.size()));
  // Keep the source columns of the following tokens in step.
  InputColumn = RegexToken->sourceColumn() + RegexToken->firstLineWidth();
  resetLexer(offsetOf(P));
}

void FormatTokenLexer::handleTemplateStrings() {
  FormatToken *Tok = LexedTokens.back();
  if (Tok->is(tok::l_brace)) {
    ModeStack.push_back(LexerState::Normal);
    return;
  }
  if (Tok->is(tok::r_brace)) {
    if (ModeStack.size() == 1)
      return;
    ModeStack.pop_back();
    if (ModeStack.back() != LexerState::InTemplateString)
      return;
  } else if (Tok->is(tok::unknown) && Tok->Text == "`") {
    ModeStack.push_back(LexerState::InTemplateString);
  } else {
    return;
  }

  const char *Begin = Tok->Text.data();
  const char *P = Tok->Text.end();
  const char *End = bufferEnd();
  while (P < End) {
    char C = *P++;
    if (C == '`') {
      ModeStack.pop_back();
      break;
    }
    if (C == '\\') {
      if (P < End)
        ++P;
    } else if (C == '$' && P < End && *P == '{') {
      ++P;
      ModeStack.push_back(LexerState::Normal);
      break;
    }
  }

  Tok->setKind(tok::string_literal);
  Tok->SyntacticType = TokenType::TemplateString;
  Tok->Text = StringRef(Begin, size_t(P - Begin));
  const unsigned TabWidth = LexStyle.TabWidth;
  size_t FirstNewline = Tok->Text.find('\n');
  Tok->setFirstLineWidth(encoding::columnWidthWithTabs(
      Tok->Text.substr(0, FirstNewline), Tok->sourceColumn(), TabWidth,
      TextEncoding));
  if (FirstNewline != StringRef::npos) {
    Tok->SpansLines = true;
    Tok->setLastLineWidth(encoding::columnWidthWithTabs(
        Tok->Text.substr(Tok->Text.rfind('\n') + 1), 0, TabWidth,
        TextEncoding));
    InputColumn = Tok->lastLineWidth();
  } else {
    InputColumn = Tok->sourceColumn() + Tok->firstLineWidth();
  }
  resetLexer(offsetOf(P));
}

void FormatTokenLexer::tryParsePythonComment() {
  FormatToken *HashToken = LexedTokens.back();
  if (HashToken->isNot(tok::hash))
    return;
  const char *Begin = HashToken->Text.data();
  const char *End = bufferEnd();
  const char *Newline = std::find(Begin, End, '\n');
  // The carriage return of a CRLF line end is whitespace, not comment text;
  // kept in the comment it would be written before every new line break.
  if (Newline != Begin && Newline[-1] == '\r')
    --Newline;
  HashToken->setKind(tok::comment);
  HashToken->SyntacticType = TokenType::LineComment;
  HashToken->Text = StringRef(Begin, size_t(Newline - Begin));
  resetLexer(offsetOf(Newline));
}

bool FormatTokenLexer::tryMergePreviousTokens() {
  // Each merge needs a particular last token (or the one before it); the
  // tests in front rule most tokens out without a call.
  const FormatToken *Last = LexedTokens.back();
  const size_t Size = LexedTokens.size();
  if (Last->is(tok::r_paren) && tryMerge_TMacro())
    return true;
  if ((Last->newlineCountBefore() > 0 || Last->is(tok::eof)) &&
      tryMergeConflictMarkers())
    return true;
  if (Size >= 3 && LexedTokens[Size - 2]->is(tok::less) && tryMergeLessLess())
    return true;
  if (Last->isStringLiteral() && tryMergeObjCStringLiteral())
    return true;

  if (!Last->isOneOf(tok::equal, tok::greater, tok::greaterequal, tok::star,
                     tok::starequal, tok::question, tok::period))
    return false;
  if (LexStyle.Language == LanguageKind::JavaScript) {
    if (tryMergeJsNullishTokens())
      return true;
    static const tok::TokenKind JSIdentity[] = {tok::equalequal, tok::equal};
    static const tok::TokenKind JSNotIdentity[] = {tok::exclaimequal,
                                                   tok::equal};
    static const tok::TokenKind JSShiftEqual[] = {tok::greater, tok::greater,
                                                  tok::greaterequal};
    static const tok::TokenKind JSRightArrow[] = {tok::equal, tok::greater};
    static const tok::TokenKind JSExponentiation[] = {tok::star, tok::star};
    static const tok::TokenKind JSExponentiationEqual[] = {tok::star,
                                                           tok::starequal};
    if (tryMergeTokens(JSIdentity, TokenType::BinaryOperator))
      return true;
    if (tryMergeTokens(JSNotIdentity, TokenType::BinaryOperator))
      return true;
    if (tryMergeTokens(JSShiftEqual, TokenType::BinaryOperator))
      return true;
    if (tryMergeTokens(JSRightArrow, TokenType::JsFatArrow))
      return true;
    if (tryMergeTokens(JSExponentiation, TokenType::JsExponentiation))
      return true;
    if (tryMergeTokens(JSExponentiationEqual,
                       TokenType::JsExponentiationEqual)) {
      LexedTokens.back()->setKind(tok::starequal);
      return true;
    }
  }
  if (LexStyle.Language == LanguageKind::Java) {
    static const tok::TokenKind JavaRightLogicalShiftAssign[] = {
        tok::greater, tok::greater, tok::greaterequal};
    if (tryMergeTokens(JavaRightLogicalShiftAssign, TokenType::BinaryOperator))
      return true;
  }
  return false;
}

// After a merge that removed tokens, the line's first token may have been
// one of them: point at the merged token instead, so that no later step
// reads past the array.
#define TRESK_CLAMP_LINE_START(MergedIndex)                                    \
  do {                                                                         \
    if (LineStartIndex > (MergedIndex))                                        \
      LineStartIndex = (MergedIndex);                                          \
    rewindJsHeads(MergedIndex);                                                \
  } while (false)

bool FormatTokenLexer::tryMerge_TMacro() {
  const size_t Size = LexedTokens.size();
  if (Size < 4)
    return false;
  FormatToken *RParen = LexedTokens[Size - 1];
  FormatToken *String = LexedTokens[Size - 2];
  FormatToken *LParen = LexedTokens[Size - 3];
  FormatToken *Macro = LexedTokens[Size - 4];
  if (RParen->isNot(tok::r_paren) || !String->isStringLiteral() ||
      String->SpansLines || LParen->isNot(tok::l_paren) || Macro->Text != "_T")
    return false;

  const char *Begin = Macro->Text.data();
  String->Text = StringRef(Begin, size_t(RParen->Text.end() - Begin));
  String->RawToken.setLocation(Macro->RawToken.getLocation());
  String->FirstInFile = Macro->FirstInFile;
  String->setLastNewlinePos(Macro->lastNewlinePos());
  String->setWhitespaceBefore(Macro->whitespaceBefore());
  String->setSourceColumn(Macro->sourceColumn());
  String->setNewlineCountBefore(Macro->newlineCountBefore());
  String->HasUnescapedNewlineBefore = Macro->HasUnescapedNewlineBefore;
  String->setFirstLineWidth(encoding::columnWidthWithTabs(
      String->Text, String->sourceColumn(), LexStyle.TabWidth, TextEncoding));

  popTokens(4);
  LexedTokens.push_back(String);
  TRESK_CLAMP_LINE_START(unsigned(LexedTokens.size() - 1));
  return true;
}

bool FormatTokenLexer::tryMergeConflictMarkers() {
  const FormatToken *Last = LexedTokens.back();
  if (Last->newlineCountBefore() == 0 && Last->isNot(tok::eof))
    return false;
  // The completed line runs from LineStartIndex to the token before Last.
  if (size_t(LineStartIndex) + 1 >= LexedTokens.size())
    return false;
  FormatToken *LineFirst = LexedTokens[LineStartIndex];

  const char *Start = bufferStart();
  const char *LineBegin = LineFirst->Text.data();
  while (LineBegin > Start && LineBegin[-1] != '\n')
    --LineBegin;
  const char *End = bufferEnd();
  // Every marker starts with one of these.
  if (LineBegin == End || (*LineBegin != '<' && *LineBegin != '>' &&
                           *LineBegin != '|' && *LineBegin != '='))
    return false;
  const char *MarkerEnd = LineBegin;
  // A carriage return ends the marker too, so that CRLF files are seen.
  while (MarkerEnd < End && *MarkerEnd != ' ' && *MarkerEnd != '\n' &&
         *MarkerEnd != '\r')
    ++MarkerEnd;
  StringRef Marker(LineBegin, size_t(MarkerEnd - LineBegin));

  TokenType Type;
  if (Marker == "<<<<<<<" || Marker == ">>>>")
    Type = TokenType::ConflictStart;
  else if (Marker == "|||||||" || Marker == "=======" || Marker == "====")
    Type = TokenType::ConflictAlternative;
  else if (Marker == ">>>>>>>" || Marker == "<<<<")
    Type = TokenType::ConflictEnd;
  else
    return false;

  FormatToken *Next = LexedTokens.back();
  rewindJsHeads(LineStartIndex);
  popTokens(unsigned(LexedTokens.size() - LineStartIndex - 1));
  LineFirst->SyntacticType = Type;
  // A kind that never occurs in formatted text, so that no rule treats the
  // marker as an ordinary token.
  LineFirst->setKind(tok::kw___unknown_anytype);
  LexedTokens.push_back(Next);
  return true;
}

bool FormatTokenLexer::tryMergeLessLess() {
  const size_t Size = LexedTokens.size();
  if (Size < 3)
    return false;
  FormatToken *Last = LexedTokens[Size - 1];
  FormatToken *Second = LexedTokens[Size - 2];
  FormatToken *First = LexedTokens[Size - 3];
  if (Last->is(tok::less) || Second->isNot(tok::less) ||
      First->isNot(tok::less))
    return false;
  // `<<<` and longer runs stay single `<` tokens.
  if (Size > 3 && LexedTokens[Size - 4]->is(tok::less))
    return false;
  if (Second->whitespaceBefore().getBegin() !=
      Second->whitespaceBefore().getEnd())
    return false;

  First->setKind(tok::lessless);
  First->Text = StringRef(First->Text.data(), 2);
  First->setFirstLineWidth(First->firstLineWidth() + 1);
  LexedTokens[Size - 2] = Last;
  popTokens(1);
  TRESK_CLAMP_LINE_START(unsigned(Size - 3));
  return true;
}

bool FormatTokenLexer::tryMergeObjCStringLiteral() {
  const size_t Size = LexedTokens.size();
  if (Size < 2)
    return false;
  FormatToken *At = LexedTokens[Size - 2];
  FormatToken *String = LexedTokens[Size - 1];
  if (At->isNot(tok::at) || !String->isStringLiteral())
    return false;
  const char *Begin = At->Text.data();
  At->setKind(tok::string_literal);
  At->SyntacticType = TokenType::ObjCStringLiteral;
  At->Text = StringRef(Begin, size_t(String->Text.end() - Begin));
  At->setFirstLineWidth(At->firstLineWidth() + String->firstLineWidth());
  popTokens(1);
  TRESK_CLAMP_LINE_START(unsigned(Size - 2));
  return true;
}

// A class's private name (`#x`, `#new`, `#if`) is one identifier: a `#`
// starting a line would otherwise be read as a directive. At a line start
// a directive's name still makes a directive (some JavaScript is
// preprocessed), unless what follows it makes it a member:
// `#if = 1;`, `#error;`, `#line() {}`. Only the file's first `#` can start
// an interpreter line.
bool FormatTokenLexer::tryMergeJsPrivateName() {
  const size_t Size = LexedTokens.size();
  FormatToken *Last = LexedTokens[Size - 1];
  trackJsBraces(*Last);
  if (Size < 2)
    return false;
  if (Size >= 3 && LexedTokens[Size - 3]->is(tok::hash)) {
    if (startsJsPrivateMember(*LexedTokens[Size - 3], *LexedTokens[Size - 2],
                              *Last))
      return mergeJsPrivateName(Size - 3);
    noteJsDirective(*LexedTokens[Size - 3], *LexedTokens[Size - 2]);
  }
  FormatToken *Hash = LexedTokens[Size - 2];
  if (!Last->getIdentifier() || Hash->isNot(tok::hash) || Hash->FirstInFile ||
      (Last->getPPKeywordID() != tok::pp_not_keyword &&
       (Hash->HasUnescapedNewlineBefore ||
        (Last->isNot(tok::identifier) && followsEscapedLineBreak(*Hash)))))
    return false;
  return mergeJsPrivateName(Size - 2);
}

// Whether only blanks stand between Tok and an escaped line break. A `#`
// there with a keyword (`#if`, `#else`) is not merged: outside a directive
// the layout may drop the backslash, and the next run would read a
// directive. Other names merge there as in a directive's body.
bool FormatTokenLexer::followsEscapedLineBreak(const FormatToken &Tok) const {
  const char *Begin = bufferStart();
  const char *P = Tok.Text.data();
  while (P != Begin && isHorizontalWhitespace(P[-1]))
    --P;
  return P != Begin && isVerticalWhitespace(P[-1]);
}

void FormatTokenLexer::trackJsBraces(const FormatToken &Tok) {
  if (Tok.is(tok::comment))
    return;
  if (InJsClassHeading)
    followJsClassHeading(Tok);
  if (Tok.is(tok::l_brace)) {
    ++JsBraceDepth;
    if (InJsClassHeading && JsHeadingBrackets == 0 && JsHeadingAngles == 0) {
      JsClassBodyDepths.push_back(JsBraceDepth);
      InJsClassHeading = false;
    }
  } else if (Tok.is(tok::r_brace) && JsBraceDepth > 0) {
    if (!JsClassBodyDepths.empty() && JsClassBodyDepths.back() == JsBraceDepth)
      JsClassBodyDepths.pop_back();
    --JsBraceDepth;
  } else if (Tok.is(tok::kw_class)) {
    // `a.class` and `#class` are names.
    const FormatToken *Prev = previousNonComment();
    if (Prev && Prev->isOneOf(tok::period, tok::hash))
      return;
    InJsClassHeading = true;
    JsHeadingStarted = false;
    JsHeadingBrackets = 0;
    JsHeadingAngles = 0;
  }
}

const FormatToken *FormatTokenLexer::previousNonComment() const {
  for (size_t I = LexedTokens.size() - 1; I-- > 0;)
    if (LexedTokens[I]->isNot(tok::comment))
      return LexedTokens[I];
  return nullptr;
}

void FormatTokenLexer::followJsClassHeading(const FormatToken &Tok) {
  // `class() {}` names a method.
  if (!JsHeadingStarted) {
    JsHeadingStarted = true;
    if (Tok.is(tok::l_paren)) {
      InJsClassHeading = false;
      return;
    }
  }
  // The heading's calls and type arguments may hold any tokens; outside
  // them a ";", "=", ":" or "}" shows there was no heading.
  if (Tok.isOneOf(tok::l_paren, tok::l_square)) {
    ++JsHeadingBrackets;
  } else if (Tok.isOneOf(tok::r_paren, tok::r_square)) {
    if (JsHeadingBrackets == 0)
      InJsClassHeading = false;
    else
      --JsHeadingBrackets;
  } else if (JsHeadingBrackets > 0) {
    return;
  } else if (Tok.is(tok::less)) {
    ++JsHeadingAngles;
  } else if (Tok.isOneOf(tok::greater, tok::greatergreater,
                         tok::greatergreatergreater)) {
    unsigned Closed =
        Tok.is(tok::greater) ? 1 : Tok.is(tok::greatergreater) ? 2 : 3;
    // The ">" of a function type's "=>" closes nothing.
    if (Tok.is(tok::greater)) {
      const FormatToken *Prev = previousNonComment();
      if (Prev && Prev->is(tok::equal) && Prev->Text.end() == Tok.Text.begin())
        Closed = 0;
    }
    JsHeadingAngles -= std::min(JsHeadingAngles, Closed);
  } else if (JsHeadingAngles == 0 &&
             Tok.isOneOf(tok::semi, tok::equal, tok::colon, tok::r_brace)) {
    InJsClassHeading = false;
  }
}

void FormatTokenLexer::noteJsDirective(const FormatToken &Hash,
                                       const FormatToken &Name) {
  if (&Hash == JsCountedHash ||
      !(Hash.FirstInFile || Hash.HasUnescapedNewlineBefore) ||
      Name.newlineCountBefore() > 0)
    return;
  JsCountedHash = &Hash;
  switch (Name.getPPKeywordID()) {
  case tok::pp_if:
  case tok::pp_ifdef:
  case tok::pp_ifndef:
    ++JsOpenConditionals;
    break;
  case tok::pp_endif:
    if (JsOpenConditionals > 0)
      --JsOpenConditionals;
    break;
  default:
    break;
  }
}

bool FormatTokenLexer::startsJsPrivateMember(const FormatToken &Hash,
                                             const FormatToken &Name,
                                             const FormatToken &Next) const {
  if (Hash.FirstInFile || !Hash.HasUnescapedNewlineBefore ||
      Name.newlineCountBefore() > 0 || Next.newlineCountBefore() > 0 ||
      Name.getPPKeywordID() == tok::pp_not_keyword)
    return false;
  // Private names are members of class bodies: elsewhere, as `#error;` in a
  // function or `#if(X)` before a block, the word makes a directive. So do
  // `#else`, `#elif` and `#endif` that close a conditional directive.
  if (JsClassBodyDepths.empty() || JsClassBodyDepths.back() != JsBraceDepth)
    return false;
  const tok::PPKeywordKind Kind = Name.getPPKeywordID();
  if (JsOpenConditionals > 0 &&
      (Kind == tok::pp_else || Kind == tok::pp_elif || Kind == tok::pp_endif))
    return false;
  if (Next.isOneOf(tok::equal, tok::semi, tok::colon, tok::question))
    return true;
  if (Next.isNot(tok::l_paren))
    return false;
  // `#if (X)`, `#if(X)` and `#else (X)` are directives (the preprocessor
  // ignores what follows `#else`), `#if() {}` and `#line(a) {}` methods. A
  // blank after `#if` makes a directive; other directives drop the blank
  // before `(`, so it decides nothing for them.
  auto adjacent = [](const FormatToken &Tok) {
    return Tok.whitespaceBefore().getBegin() == Tok.whitespaceBefore().getEnd();
  };
  if ((Kind == tok::pp_if || Kind == tok::pp_elif) &&
      !(adjacent(Name) && adjacent(Next)))
    return false;
  return opensJsMethodBody(Next.Text.end(), bufferEnd());
}

// Whether the parameters that open before P close into a method's body
// (or, in TypeScript, its return type): `#if() {` is a method,
// `#if(defined(X))` a condition. The layout may break the parameters and
// put the brace on a line of its own; a `;` or a brace inside them ends
// the search.
bool FormatTokenLexer::opensJsMethodBody(const char *P, const char *End) {
  for (unsigned Depth = 1; P != End; ++P) {
    if (*P == '(') {
      ++Depth;
    } else if (*P == ';' || *P == '{' || *P == '}') {
      return false;
    } else if (*P == ')' && --Depth == 0) {
      for (++P; P != End && isWhitespace(*P); ++P) {
      }
      return P != End && (*P == '{' || *P == ':');
    }
  }
  return false;
}

// Makes the `#` at Index and the name after it one identifier; a `#` apart
// from its name on its line becomes an identifier of its own: `# y` is no
// JavaScript, and written as `#y` (by a directive, or as a `#` before a
// name) the next run would read a name.
bool FormatTokenLexer::mergeJsPrivateName(size_t Index) {
  FormatToken *Hash = LexedTokens[Index];
  FormatToken *Name = LexedTokens[Index + 1];
  // The `#` changes kind either way.
  rewindJsHeads(Index);
  if (Name->whitespaceBefore().getBegin() !=
      Name->whitespaceBefore().getEnd()) {
    if (Name->newlineCountBefore() == 0) {
      Hash->setKind(tok::identifier);
      Hash->RawToken.setIdentifierInfo(&Identifiers.get(Hash->Text));
    }
    return false;
  }
  Hash->setKind(tok::identifier);
  Hash->Text =
      StringRef(Hash->Text.data(), Hash->Text.size() + Name->Text.size());
  // Its own handle: `#async` is no keyword.
  Hash->RawToken.setIdentifierInfo(&Identifiers.get(Hash->Text));
  Hash->setFirstLineWidth(Hash->firstLineWidth() + Name->firstLineWidth());
  for (size_t I = Index + 2; I < LexedTokens.size(); ++I)
    LexedTokens[I - 1] = LexedTokens[I];
  popTokens(1);
  TRESK_CLAMP_LINE_START(unsigned(Index));
  return true;
}

// The raw lexer knows none of `??`, `?.`, `??=`, `||=`, `&&=`. Each merged
// token takes the kind of the operator it acts like, so that every rule
// reading kinds treats it as that one: `??` as `||` (same precedence), `?.`
// as `.`, and the logical assignments as the compound assignments `|=` and
// `&=` (not as `=`, so they line up with other compound assignments only).
// `?` before `.5` stays a conditional: the raw lexer makes `.5` a number.
bool FormatTokenLexer::tryMergeJsNullishTokens() {
  static const tok::TokenKind NullishCoalescing[] = {tok::question,
                                                     tok::question};
  static const tok::TokenKind OptionalChaining[] = {tok::question, tok::period};
  // `??=` arrives as the merged `??` (a `||` by kind) and `=`.
  static const tok::TokenKind OrAssign[] = {tok::pipepipe, tok::equal};
  static const tok::TokenKind AndAssign[] = {tok::ampamp, tok::equal};
  static const struct {
    ovra::ArrayRef<tok::TokenKind> Parts;
    TokenType Type;
    tok::TokenKind Kind;
  } Merges[] = {
      {NullishCoalescing, TokenType::BinaryOperator, tok::pipepipe},
      {OptionalChaining, TokenType::Unknown, tok::period},
      {OrAssign, TokenType::BinaryOperator, tok::pipeequal},
      {AndAssign, TokenType::BinaryOperator, tok::ampequal},
  };
  for (const auto &M : Merges) {
    if (tryMergeTokens(M.Parts, M.Type)) {
      LexedTokens.back()->setKind(M.Kind);
      return true;
    }
  }
  return false;
}

bool FormatTokenLexer::tryMergeTokens(ovra::ArrayRef<tok::TokenKind> Kinds,
                                      TokenType NewType) {
  const size_t Count = Kinds.size();
  if (LexedTokens.size() < Count)
    return false;
  const size_t FirstIndex = LexedTokens.size() - Count;
  FormatToken *First = LexedTokens[FirstIndex];
  for (size_t I = 0; I < Count; ++I) {
    const FormatToken *Tok = LexedTokens[FirstIndex + I];
    if (Tok->isNot(Kinds[I]))
      return false;
    if (I != 0 &&
        Tok->whitespaceBefore().getBegin() != Tok->whitespaceBefore().getEnd())
      return false;
  }
  unsigned AddLength = 0;
  for (size_t I = 1; I < Count; ++I)
    AddLength += unsigned(LexedTokens[FirstIndex + I]->Text.size());
  First->Text = StringRef(First->Text.data(), First->Text.size() + AddLength);
  First->setFirstLineWidth(First->firstLineWidth() + AddLength);
  First->SyntacticType = NewType;
  popTokens(unsigned(Count - 1));
  TRESK_CLAMP_LINE_START(unsigned(FirstIndex));
  return true;
}

#undef TRESK_CLAMP_LINE_START

void FormatTokenLexer::resetLexer(unsigned Offset) {
  const char *Begin = bufferStart();
  const char *Limit = bufferEnd();
  SourceLocation Base = RawLexer->getBaseLocation();
  RawLexer.reset(new Lexer(Base, LangOpts, Begin, Begin + Offset, Limit));
  RawLexer->SetKeepWhitespaceMode(true);
  CarriedWhitespace = 0;
  CarriedBlanks = StringRef();
}

} // namespace format
} // namespace tresk
