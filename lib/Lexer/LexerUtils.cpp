//===- LexerUtils.cpp - Spelling, token measuring and location helpers ----===//
//
// Static operations that work on tokens and locations rather than on a
// running lexer: escaping text for literals, respelling a token without its
// escaped newlines and trigraphs, re-lexing the single token at a location
// and mapping locations of lexers that stand for an expansion.
//
//===----------------------------------------------------------------------===//

#include "Lexer/Lexer.h"

#include "Basic/CharInfo.h"
#include "Basic/SourceManager.h"
#include "Foundation/SmallString.h"
#include "System/MemoryBuffer.h"

#include <cstring>

using ovra::StringRef;

namespace tresk {

//===----------------------------------------------------------------------===//
// Stringify
//===----------------------------------------------------------------------===//

template <typename Out>
static void stringifyInto(StringRef Text, char Quote, Out &Result) {
  for (size_t I = 0, E = Text.size(); I != E; ++I) {
    char C = Text[I];
    if (C == '\\' || C == Quote) {
      Result.push_back('\\');
      Result.push_back(C);
    } else if (C == '\n' || C == '\r') {
      // A CR LF or LF CR pair is one line break.
      if (I + 1 != E && (Text[I + 1] == '\n' || Text[I + 1] == '\r') &&
          Text[I + 1] != C)
        ++I;
      // A line break is written as the two characters backslash and n, so the result stays on one
      // line.
      Result.push_back('\\');
      Result.push_back('n');
    } else {
      Result.push_back(C);
    }
  }
}

// Charify picks the single quote as the one to escape, for a character literal; a double quote is
// then left as it is.
std::string Lexer::Stringify(StringRef Text, bool Charify) {
  std::string Result;
  Result.reserve(Text.size());
  stringifyInto(Text, Charify ? '\'' : '"', Result);
  return Result;
}

void Lexer::Stringify(ovra::SmallVectorImpl<char> &Text) {
  // The result goes back into Text, which is cleared first, so the input must be read from a copy.
  ovra::SmallString<128> Copy(StringRef(Text.data(), Text.size()));
  Text.clear();
  stringifyInto(StringRef(Copy.data(), Copy.size()), '"', Text);
}

//===----------------------------------------------------------------------===//
// Spelling
//===----------------------------------------------------------------------===//

unsigned Lexer::getSpellingSlow(const Token &Tok, const char *Start,
                                const LangOptions &LangOpts, char *Out) {
  // Each step reads one decoded character and moves on by the bytes it took, so Out needs room for
  // at most Tok.getLength() characters. The four bytes a, backslash, newline, b yield "ab": sizes
  // 1 and 3, result 2. No NUL is appended.
  const char *BufPtr = Start;
  const char *BufEnd = Start + Tok.getLength();
  char *OutStart = Out;

  if (tok::isStringLiteral(Tok.getKind())) {
    // The prefix and opening quote; a raw string's body is kept verbatim.
    while (BufPtr < BufEnd) {
      unsigned Size;
      *Out++ = getCharAndSizeNoWarn(BufPtr, Size, LangOpts);
      BufPtr += Size;
      if (Out[-1] == '"')
        break;
    }
    // An R right before the opening quote marks a raw string, whose backslashes, newlines and
    // trigraphs are literal text and must not be decoded.
    if (Out - OutStart >= 2 && Out[-2] == 'R' && Out[-1] == '"') {
      // Searches backwards because a raw body may itself contain quotes, while a suffix after the
      // closing one cannot. For R"(a)"_x the copy takes the four bytes (a)" and leaves _x to the
      // loop below.
      const char *RawEnd = BufEnd;
      do
        --RawEnd;
      while (*RawEnd != '"');
      size_t RawLength = static_cast<size_t>(RawEnd - BufPtr + 1);
      std::memcpy(Out, BufPtr, RawLength);
      Out += RawLength;
      BufPtr += RawLength;
    }
  }

  // Decodes what is left: the whole token if it is no string literal, the rest of an ordinary
  // string, or the suffix of a raw one.
  while (BufPtr < BufEnd) {
    unsigned Size;
    *Out++ = getCharAndSizeNoWarn(BufPtr, Size, LangOpts);
    BufPtr += Size;
  }
  return static_cast<unsigned>(Out - OutStart);
}

std::string Lexer::getSpelling(const Token &Tok, const SourceManager &SM,
                               const LangOptions &LangOpts, bool *Invalid) {
  bool CharDataInvalid = false;
  const char *TokStart =
      SM.getCharacterData(Tok.getLocation(), &CharDataInvalid);
  if (Invalid)
    *Invalid = CharDataInvalid;
  if (CharDataInvalid)
    return std::string();
  if (!Tok.needsCleaning())
    return std::string(TokStart, TokStart + Tok.getLength());
  // The token's physical length is an upper bound for the cleaned text, so the string is sized to
  // it first and then cut to the count returned.
  std::string Result;
  Result.resize(Tok.getLength());
  Result.resize(getSpellingSlow(Tok, TokStart, LangOpts, &*Result.begin()));
  return Result;
}

unsigned Lexer::getSpelling(const Token &Tok, const char *&Buffer,
                            const SourceManager &SM,
                            const LangOptions &LangOpts, bool *Invalid) {
  // Buffer is both input and output. On entry it must point to at least Tok.getLength() writable
  // bytes; on return it may point instead into the source or the identifier record, so callers
  // must read through Buffer and not through their own array. Invalid is written only if the
  // source manager is asked for the text, so it should be initialized by the caller.
  assert(!Tok.isAnnotation() && "annotation tokens have no spelling");
  const char *TokStart = nullptr;
  // A raw identifier has no record yet; its data pointer refers to the source text, so this test
  // comes before the record lookup.
  if (Tok.is(tok::raw_identifier)) {
    TokStart = Tok.getLiteralData();
  } else if (!Tok.hasUCN()) {
    // The record's name is already clean, which avoids both the source lookup and the decoding. A
    // token with a universal character name skips this and is spelled from its source text.
    if (const IdentifierInfo *II = Tok.getIdentifierInfo()) {
      Buffer = II->getNameStart();
      return II->getLength();
    }
  }
  if (Tok.isLiteral())
    TokStart = Tok.getLiteralData();
  if (!TokStart) {
    bool CharDataInvalid = false;
    TokStart = SM.getCharacterData(Tok.getLocation(), &CharDataInvalid);
    if (Invalid)
      *Invalid = CharDataInvalid;
    if (CharDataInvalid) {
      Buffer = "";
      return 0;
    }
  }
  if (!Tok.needsCleaning()) {
    Buffer = TokStart;
    return Tok.getLength();
  }
  return getSpellingSlow(Tok, TokStart, LangOpts, const_cast<char *>(Buffer));
}

//===----------------------------------------------------------------------===//
// Measuring and moving
//===----------------------------------------------------------------------===//

bool Lexer::getRawToken(SourceLocation Loc, Token &Result,
                        const SourceManager &SM, const LangOptions &LangOpts,
                        bool IgnoreWhitespace) {
  // A macro location is replaced by the place of its expansion, so the token read is the one
  // written in the file there. The function returns true on failure, leaving Result untouched.
  if (Loc.isMacroID())
    Loc = SM.getExpansionLoc(Loc);
  std::pair<FileID, unsigned> LocInfo = SM.getDecomposedLoc(Loc);
  bool Invalid = false;
  StringRef Buffer = SM.getBufferData(LocInfo.first, &Invalid);
  if (Invalid)
    return true;
  const char *StrData = Buffer.data() + LocInfo.second;
  if (!IgnoreWhitespace && isWhitespace(static_cast<unsigned char>(*StrData)))
    return true;

  // A temporary raw lexer starts in the middle of the buffer, at the location itself. Loc must
  // therefore be the start of a token, or the text from there on is lexed as if it were one.
  Lexer TheLexer(SM.getLocForStartOfFile(LocInfo.first), LangOpts,
                 Buffer.begin(), StrData, Buffer.end());
  // With comments kept, a location at a comment yields the comment itself rather than the token
  // after it.
  TheLexer.SetCommentRetentionState(true);
  TheLexer.Lex(Result);
  return false;
}

unsigned Lexer::MeasureTokenLength(SourceLocation Loc, const SourceManager &SM,
                                   const LangOptions &LangOpts) {
  Token TheTok;
  // Zero means that the buffer could not be read or that Loc is at whitespace; callers here treat
  // it as "no token".
  if (getRawToken(Loc, TheTok, SM, LangOpts))
    return 0;
  return TheTok.getLength();
}

SourceLocation Lexer::AdvanceToTokenCharacter(SourceLocation TokStart,
                                              unsigned CharNo,
                                              const SourceManager &SM,
                                              const LangOptions &LangOpts) {
  // CharNo counts decoded characters, while the result needs a physical offset. In a, backslash,
  // newline, b, c, character 1 is at offset 3 and character 2 at offset 4.
  bool Invalid = false;
  const char *TokPtr = SM.getCharacterData(TokStart, &Invalid);
  if (Invalid || (CharNo == 0 && *TokPtr != '\\' && *TokPtr != '?'))
    return TokStart;
  // An index past the text stops at the buffer's end, never beyond it.
  const char *End =
      SM.getBufferData(SM.getFileID(SM.getSpellingLoc(TokStart))).end();

  unsigned PhysOffset = 0;
  // Simple bytes count one each, until the first that may start an escape.
  while (*TokPtr != '\\' && *TokPtr != '?') {
    if (CharNo == 0 || TokPtr == End)
      return TokStart.getLocWithOffset(static_cast<int>(PhysOffset));
    ++TokPtr;
    --CharNo;
    ++PhysOffset;
  }

  // From the first possible escape on, each character must be decoded to learn how many bytes it
  // occupies.
  for (; CharNo && TokPtr < End; --CharNo) {
    unsigned Size;
    getCharAndSizeNoWarn(TokPtr, Size, LangOpts);
    TokPtr += Size;
    PhysOffset += Size;
  }
  if (TokPtr > End) {
    // An escaped newline before the end decodes to the final NUL.
    PhysOffset -= static_cast<unsigned>(TokPtr - End);
    TokPtr = End;
  }

  // Land on the character itself, never on an escaped newline before it.
  while (true) {
    const char *P = TokPtr;
    if (*P == '\\')
      ++P;
    else if (P[0] == '?' && P[1] == '?' && P[2] == '/')
      P += 3;
    else
      break;
    while (*P == ' ' || *P == '\t' || *P == '\v' || *P == '\f')
      ++P;
    if (*P != '\n' && *P != '\r')
      break;
    // CR LF or LF CR is consumed as one line break; the outer loop then repeats for further
    // escaped newlines in a row.
    char NL = *P++;
    if ((*P == '\n' || *P == '\r') && *P != NL)
      ++P;
    PhysOffset += static_cast<unsigned>(P - TokPtr);
    TokPtr = P;
  }
  return TokStart.getLocWithOffset(static_cast<int>(PhysOffset));
}

SourceLocation Lexer::getLocForEndOfToken(SourceLocation Loc, unsigned Offset,
                                          const SourceManager &SM,
                                          const LangOptions &LangOpts) {
  if (Loc.isInvalid())
    return SourceLocation();
  if (Loc.isMacroID()) {
    // Inside a macro an end exists only if Loc is the last token of the expansion, and Loc then
    // becomes the expansion's end in the file. A nonzero Offset has no such mapping and gives an
    // invalid location.
    if (Offset > 0 || !isAtEndOfMacroExpansion(Loc, SM, LangOpts, &Loc))
      return SourceLocation();
  }
  // Offset counts back from the token's end: length 5 and Offset 2 give Loc plus 3. An Offset of
  // the full length or more gives Loc itself.
  unsigned Len = MeasureTokenLength(Loc, SM, LangOpts);
  if (Len > Offset)
    Len -= Offset;
  else
    return Loc;
  return Loc.getLocWithOffset(static_cast<int>(Len));
}

bool Lexer::isAtEndOfMacroExpansion(SourceLocation Loc, const SourceManager &SM,
                                    const LangOptions &LangOpts,
                                    SourceLocation *MacroEnd) {
  // Climbs one expansion level per round. The token must be last at every level, so the first
  // level where something follows it ends the search with false.
  while (true) {
    SourceLocation SpellLoc = SM.getSpellingLoc(Loc);
    unsigned TokLen = MeasureTokenLength(SpellLoc, SM, LangOpts);
    if (TokLen == 0)
      return false;
    SourceLocation AfterLoc = Loc.getLocWithOffset(static_cast<int>(TokLen));
    SourceLocation ExpansionLoc;
    if (!SM.isAtEndOfImmediateMacroExpansion(AfterLoc, &ExpansionLoc))
      return false;
    // A file location means the outermost expansion was reached. MacroEnd is written only on this
    // path.
    if (ExpansionLoc.isFileID()) {
      if (MacroEnd)
        *MacroEnd = ExpansionLoc;
      return true;
    }
    Loc = ExpansionLoc;
  }
}

SourceLocation Lexer::GetMappedTokenLoc(LexerPreprocessorHooks &Owner,
                                        SourceLocation Base, unsigned Offset,
                                        unsigned Length) {
  SourceManager &SM = Owner.getSourceManager();
  // The new location pairs the spelling position, Offset bytes past that of Base, with the
  // expansion range Base already has. Base must itself be an expansion location.
  SourceLocation SpellingLoc =
      SM.getSpellingLoc(Base).getLocWithOffset(static_cast<int>(Offset));
  std::pair<SourceLocation, SourceLocation> Range =
      SM.getImmediateExpansionRange(Base);
  return SM.createExpansionLoc(SpellingLoc, Range.first, Range.second, Length);
}

Lexer *Lexer::Create_PragmaLexer(SourceLocation SpellingLoc,
                                 SourceLocation ExpansionStart,
                                 SourceLocation ExpansionEnd, unsigned Length,
                                 LexerPreprocessorHooks &Owner) {
  SourceManager &SM = Owner.getSourceManager();
  FileID SpellingFID = SM.getFileID(SpellingLoc);
  const ovra::MemoryBuffer *InputFile = SM.getBuffer(SpellingFID);
  Lexer *L = new Lexer(SpellingFID, InputFile, Owner);

  const char *StrData = SM.getCharacterData(SpellingLoc);
  L->NextChar = StrData;
  L->BufferLimit = StrData + Length;
  assert(*L->BufferLimit == 0 && "pragma text must end in a NUL");
  L->BaseLocation = SM.createExpansionLoc(SM.getLocForStartOfFile(SpellingFID),
                                          ExpansionStart, ExpansionEnd, Length);
  // The text counts as a directive line, so its end produces eod.
  L->InDirective = true;
  L->ForPragmaOperator = true;
  return L;
}

} // namespace tresk
