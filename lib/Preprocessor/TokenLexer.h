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

#include "Basic/SourceLocation.h"
#include "Foundation/SmallVector.h"
#include "Lexer/Token.h"

namespace tresk {

class MacroArgs;
class MacroInfo;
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

  // Macro replays: the macro (disabled while replayed), the invocation's
  // range and the expansion entry made for the whole body.
  MacroInfo *Macro = nullptr;
  MacroArgs *Args = nullptr;
  SourceLocation ExpansionBegin, ExpansionEnd, ExpansionBase;
  unsigned BodyStartOffset = 0;
  unsigned BodyLength = 0;

  void destroy();
  SourceLocation mapIntoExpansion(SourceLocation Loc) const;
  bool pasteTokens(Token &LHS);
  void ExpandFunctionArguments();
  bool MaybeRemoveCommaBeforeVaArgs(ovra::SmallVectorImpl<Token> &Result,
                                    bool HasPasteOperator, unsigned ArgIdx);
  void updateLocForMacroArgTokens(SourceLocation ParamLoc, Token *Begin,
                                  Token *End);
  bool PendingSpace = false;

public:
  explicit TokenLexer(Preprocessor &PP) : PP(PP) {}
  TokenLexer(const TokenLexer &) = delete;
  TokenLexer &operator=(const TokenLexer &) = delete;
  ~TokenLexer() { destroy(); }

  /// Serves Count tokens of Toks; an owned array is freed (delete[]) when
  /// the lexer is done with it.
  void init(const Token *Toks, unsigned Count, bool DisableExpansion,
            bool OwnsTokens);

  /// Replays the body of macro MI, invoked by Name with the arguments Args
  /// (null for an object-like macro, owned from here on); End is the end of
  /// the invocation.
  void initMacro(const Token &Name, SourceLocation End, MacroInfo *MI,
                 MacroArgs *Args = nullptr);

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
