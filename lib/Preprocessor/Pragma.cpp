//===- Pragma.cpp - #pragma, _Pragma and __pragma ------------------------===//
//
// The three ways a pragma arrives end in the same hand-off: the observer
// hears of it and the client's handler tree reads its tokens, from the
// current token source, up to the end-of-directive token. The operators
// first build that source: _Pragma lexes its destringized text through a
// pragma lexer, __pragma replays the tokens between its parentheses.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/Pragma.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/Preprocessor.h"

#include <memory>

using namespace tresk;

bool tresk::destringizePragmaOperand(ovra::StringRef Spelling,
                                     ovra::SmallVectorImpl<char> &Out) {
  ovra::StringRef S = Spelling;
  if (S.startswith("u8"))
    S = S.drop_front(2);
  else if (!S.empty() && (S[0] == 'L' || S[0] == 'U' || S[0] == 'u'))
    S = S.drop_front(1);

  if (!S.empty() && S[0] == 'R') {
    // R"d(text)d": keep "(text)".
    if (S.size() < 2 || S[1] != '"')
      return false;
    size_t Open = S.find('(', 2);
    if (Open == ovra::StringRef::npos)
      return false;
    size_t DelimLen = Open - 2;
    if (S.size() < 2 * DelimLen + 5)
      return false;
    ovra::StringRef Body = S.slice(Open, S.size() - DelimLen - 1);
    if (Body.back() != ')' || S.back() != '"')
      return false;
    Out.assign(Body.begin(), Body.end());
  } else {
    if (S.size() < 2 || S.front() != '"' || S.back() != '"')
      return false;
    Out.clear();
    Out.push_back('"');
    for (size_t I = 1, E = S.size() - 1; I != E; ++I) {
      // Only \\ and \" are undone; every other escape stays as written.
      if (S[I] == '\\' && I + 1 < E && (S[I + 1] == '\\' || S[I + 1] == '"'))
        ++I;
      Out.push_back(S[I]);
    }
    Out.push_back('"');
  }
  Out.front() = ' ';
  Out.back() = '\n';
  return true;
}

void Preprocessor::HandlePragmaDirective(SourceLocation IntroducerLoc,
                                         PragmaIntroducerKind Introducer) {
  if (observer)
    observer->onPragmaDirective(IntroducerLoc, Introducer);

  if (pragmaHandlingEnabled) {
    ++pragmaCount;
    Token FirstTok;
    FirstTok.startToken();
    if (pragmaHandlers)
      pragmaHandlers->handlePragma(*this, Introducer, FirstTok);
  }

  // Whatever the handler left of the pragma's line goes, also when
  // pragmas are not handled: its tokens must not reach the client.
  if ((tokenLexer && tokenLexer->isParsingPreprocessorDirective()) ||
      (fileLexerBase && fileLexerBase->isParsingDirective()))
    DiscardUntilEndOfDirective();
}

namespace {

bool isPragmaStringLiteral(const Token &Tok) {
  return Tok.isOneOf(tok::string_literal, tok::wide_string_literal,
                     tok::utf8_string_literal, tok::utf16_string_literal,
                     tok::utf32_string_literal);
}

/// Skips what is left of a malformed _Pragma operand: the current token,
/// then up to and including a ')' on the same line. Tok ends on the token
/// after.
void skipMalformedPragmaOperand(Preprocessor &PP, Token &Tok) {
  auto EndsLine = [](const Token &T) {
    return T.is(tok::eof) || T.is(tok::eod);
  };
  if (Tok.isNot(tok::r_paren) && !EndsLine(Tok))
    PP.Lex(Tok);
  while (Tok.isNot(tok::r_paren) && !Tok.isAtStartOfLine() && !EndsLine(Tok))
    PP.Lex(Tok);
  if (Tok.is(tok::r_paren))
    PP.Lex(Tok);
}

/// An operand may hold another operator, read through macro expansion
/// while the outer one waits: each level recurses.
constexpr unsigned MaxPragmaOperatorDepth = 256;

/// An operator nested past the bound comes back as it is, never to be
/// expanded again; the first one of a nest is reported.
bool tooDeeplyNested(DiagnosticsEngine &Diags, Token &Tok, unsigned Depth,
                     bool &Reported) {
  if (Depth < MaxPragmaOperatorDepth)
    return false;
  if (!Reported)
    Diags.Report(Tok.getLocation(), diag::err_pp_pragma_operator_too_deep);
  Reported = true;
  Tok.setFlag(Token::NoExpand);
  return true;
}

/// A malformed operator vanishes: the token after it, on its line, takes
/// its place (a token from a later line starts one anyway).
void takeOperatorPlace(Token &Next, const Token &Operator) {
  if (Operator.isAtStartOfLine())
    Next.setFlag(Token::AtLineStart);
  if (Operator.hasLeadingSpace())
    Next.setFlag(Token::SpaceBefore);
}

struct DepthLevel {
  unsigned &depth;
  bool &reported;
  DepthLevel(unsigned &D, bool &R) : depth(D), reported(R) { ++depth; }
  ~DepthLevel() {
    if (--depth == 0)
      reported = false;
  }
};

} // namespace

void Preprocessor::Handle_Pragma(Token &Tok) {
  if (tooDeeplyNested(*diagnostics, Tok, pragmaOperatorDepth,
                      pragmaDepthReported))
    return;
  DepthLevel Level(pragmaOperatorDepth, pragmaDepthReported);

  // While a macro argument is pre-expanded the operator is only checked;
  // its tokens are read again, and the pragma performed, where the
  // argument is used (never, if it is dropped).
  bool InPreExpansion = argumentPreExpansion;
  Token PragmaTok = Tok;
  if (InPreExpansion)
    EnableBacktrackAtThisPos();

  // True on a malformed operator (reported).
  auto LexOperator = [&]() -> bool {
    SourceLocation PragmaLoc = Tok.getLocation();
    Lex(Tok);
    if (Tok.isNot(tok::l_paren)) {
      diagnostics->Report(PragmaLoc, diag::err_pp_bad_pragma_operator);
      return true;
    }

    Lex(Tok);
    if (!isPragmaStringLiteral(Tok)) {
      diagnostics->Report(PragmaLoc, diag::err_pp_bad_pragma_operator);
      skipMalformedPragmaOperand(*this, Tok);
      return true;
    }
    if (Tok.hasUDSuffix()) {
      diagnostics->Report(Tok.getLocation(), diag::err_pp_string_udl);
      Lex(Tok);
      if (Tok.is(tok::r_paren))
        Lex(Tok);
      return true;
    }

    Token StrTok = Tok;
    Lex(Tok);
    if (Tok.isNot(tok::r_paren)) {
      // Only one literal is taken; the rest of the operand goes.
      diagnostics->Report(PragmaLoc, diag::err_pp_bad_pragma_operator);
      skipMalformedPragmaOperand(*this, Tok);
      return true;
    }
    if (InPreExpansion)
      return false;
    SourceLocation RParenLoc = Tok.getLocation();

    ovra::SmallString<64> Buffer;
    bool Invalid = false;
    ovra::StringRef Spelling = getSpelling(StrTok, Buffer, &Invalid);
    ovra::SmallString<64> Text;
    if (Invalid || !destringizePragmaOperand(Spelling, Text)) {
      Lex(Tok);
      return true;
    }

    Token TextTok;
    TextTok.startToken();
    CreateString(Text, TextTok);
    std::unique_ptr<Lexer> PragmaLexer(
        Lexer::Create_PragmaLexer(TextTok.getLocation(), PragmaLoc, RParenLoc,
                                  static_cast<unsigned>(Text.size()), *this));
    const Lexer *Mine = PragmaLexer.get();
    EnterSourceFileWithLexer(std::move(PragmaLexer), nullptr);

    HandlePragmaDirective(PragmaLoc, PIK__Pragma);
    // A raw string may break lines: the lines after the pragma's first are
    // part of the operand too, never program text.
    while (fileLexer.get() == Mine &&
           Mine->getBufferLocation() != Mine->getBufferEnd()) {
      fileLexer->setParsingDirective(true);
      DiscardUntilEndOfDirective();
    }
    // The spent pragma lexer goes without handing on the line start of its
    // own end: the token after the ')' takes the operator's place.
    if (fileLexer.get() == Mine &&
        Mine->getBufferLocation() == Mine->getBufferEnd()) {
      RemoveTopOfLexerStack();
      PropagateLineStartLeadingSpaceInfo(PragmaTok);
    }
    Lex(Tok);
    return false;
  };
  bool Failed = LexOperator();
  if (Failed)
    takeOperatorPlace(Tok, PragmaTok);

  if (InPreExpansion) {
    CachedTokensRange Range = LastCachedTokenRange();
    if (Failed) {
      CommitBacktrackedTokens();
    } else {
      Backtrack();
      Tok = PragmaTok;
    }
    EraseCachedTokens(Range);
  }
}

void Preprocessor::HandleMicrosoft__pragma(Token &Tok) {
  if (tooDeeplyNested(*diagnostics, Tok, pragmaOperatorDepth,
                      pragmaDepthReported))
    return;
  DepthLevel Level(pragmaOperatorDepth, pragmaDepthReported);

  Token PragmaTok = Tok;
  SourceLocation PragmaLoc = Tok.getLocation();
  Lex(Tok);
  if (Tok.isNot(tok::l_paren)) {
    diagnostics->Report(PragmaLoc, diag::err_pp_bad_pragma_operator);
    takeOperatorPlace(Tok, PragmaTok);
    return;
  }

  // The tokens up to the matching ')', which is kept to end the pragma.
  ovra::SmallVector<Token, 32> PragmaToks;
  unsigned Nesting = 0;
  while (true) {
    Lex(Tok);
    // Inside a directive its line is as far as the operand goes; the end
    // of the line is left for the directive.
    if (Tok.is(tok::eof) || Tok.is(tok::eod)) {
      diagnostics->Report(PragmaLoc, diag::err_pp_pragma_missing_rparen);
      return;
    }
    PragmaToks.push_back(Tok);
    if (Tok.is(tok::l_paren)) {
      ++Nesting;
    } else if (Tok.is(tok::r_paren)) {
      if (Nesting == 0)
        break;
      --Nesting;
    }
  }

  PragmaToks.front().setFlag(Token::SpaceBefore);
  PragmaToks.back().setKind(tok::eod);
  Token *Owned = new Token[PragmaToks.size()];
  std::copy(PragmaToks.begin(), PragmaToks.end(), Owned);
  EnterTokenStream(Owned, static_cast<unsigned>(PragmaToks.size()),
                   /*DisableMacroExpansion=*/true, /*OwnsTokens=*/true);
  const TokenLexer *Mine =
      lexerKind == CLK_TokenLexer ? tokenLexer.get() : nullptr;

  HandlePragmaDirective(PragmaLoc, PIK___pragma);
  // As for _Pragma: the token after the ')' takes the operator's place.
  if (Mine && tokenLexer.get() == Mine && Mine->isNextTokenLParen() == 2) {
    RemoveTopOfLexerStack();
    PropagateLineStartLeadingSpaceInfo(PragmaTok);
  }
  Lex(Tok);
}
