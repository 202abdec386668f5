//===- TokenLexer.h - Lexer over an array of tokens ------------*- C++ -*-===//
//
// Returns the tokens of an array one by one for the preprocessor's lexer
// stack, then ends itself through the preprocessor. Token lexers are
// parked and reused by the preprocessor, so init may be called again on a
// lexer that has served before.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_TOKENLEXER_H
#define TRESK_PREPROCESSOR_TOKENLEXER_H

#include "Lexer/Token.h"

namespace tresk {

class Preprocessor;

class TokenLexer {
  Preprocessor &PP;
  const Token *Tokens = nullptr;
  unsigned NumTokens = 0;
  unsigned CurTokenIdx = 0;
  bool OwnsTokens = false;
  /// Tokens are marked never-expand and not handed to identifier handling.
  bool DisableMacroExpansion = false;
  /// Flags given by PropagateLineStartLeadingSpaceInfo for the next token.
  bool HasPendingFlags = false;
  bool PendingAtStartOfLine = false;
  bool PendingLeadingSpace = false;

  void destroy();

public:
  explicit TokenLexer(Preprocessor &PP) : PP(PP) {}
  TokenLexer(const TokenLexer &) = delete;
  TokenLexer &operator=(const TokenLexer &) = delete;
  ~TokenLexer() { destroy(); }

  /// Serves Count tokens of Toks; an owned array is freed (delete[]) when
  /// the lexer is done with it.
  void init(const Token *Toks, unsigned Count, bool DisableExpansion,
            bool OwnsTokens);

  /// False when no token was delivered (the lexer left the stack).
  bool Lex(Token &Tok);

  /// 2 at the end of the array, 1 when the next token is '(', else 0.
  unsigned isNextTokenLParen() const;

  void PropagateLineStartLeadingSpaceInfo(const Token &Tok) {
    HasPendingFlags = true;
    PendingAtStartOfLine = Tok.isAtStartOfLine();
    PendingLeadingSpace = Tok.hasLeadingSpace();
  }
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_TOKENLEXER_H
