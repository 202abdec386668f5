//===- TokenLexer.cpp - Lexer over an array of tokens ---------------------===//

#include "Preprocessor/TokenLexer.h"

#include "Preprocessor/Preprocessor.h"

using namespace tresk;

void TokenLexer::destroy() {
  if (OwnsTokens)
    delete[] Tokens;
  Tokens = nullptr;
  OwnsTokens = false;
}

void TokenLexer::init(const Token *Toks, unsigned Count, bool DisableExpansion,
                      bool Owns) {
  destroy();
  Tokens = Toks;
  NumTokens = Count;
  CurTokenIdx = 0;
  OwnsTokens = Owns;
  DisableMacroExpansion = DisableExpansion;
  HasPendingFlags = false;
}

unsigned TokenLexer::isNextTokenLParen() const {
  if (CurTokenIdx == NumTokens)
    return 2;
  return Tokens[CurTokenIdx].is(tok::l_paren);
}

bool TokenLexer::Lex(Token &Tok) {
  if (CurTokenIdx == NumTokens) {
    // The flags of the token that follows come from the stream's end.
    Tok.startToken();
    Tok.setFlagValue(Token::AtLineStart, HasPendingFlags && PendingAtStartOfLine);
    Tok.setFlagValue(Token::SpaceBefore, HasPendingFlags && PendingLeadingSpace);
    return PP.HandleEndOfTokenLexer(Tok);
  }

  Tok = Tokens[CurTokenIdx++];
  if (HasPendingFlags) {
    Tok.setFlagValue(Token::AtLineStart, PendingAtStartOfLine);
    Tok.setFlagValue(Token::SpaceBefore, PendingLeadingSpace);
    HasPendingFlags = false;
  }

  if (IdentifierInfo *II = Tok.getIdentifierInfo()) {
    if (Tok.is(tok::identifier) || tok::isKeyword(Tok.getKind())) {
      if (DisableMacroExpansion)
        Tok.setFlag(Token::NoExpand);
      else if (II->isHandleIdentifierCase() && !Tok.getFlag(Token::NoExpand))
        return PP.HandleIdentifier(Tok);
    }
  }
  return true;
}
