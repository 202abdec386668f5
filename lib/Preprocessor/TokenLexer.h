//===- TokenLexer.h - Lexer over an array of tokens ------------*- C++ -*-===//
//
// Returns the tokens of an array one by one for the preprocessor's lexer
// stack, then ends itself through the preprocessor. For a macro it first
// substitutes the arguments into the body, and pastes while it returns
// tokens. Token lexers are parked and reused by the preprocessor, so Init
// may be called again on a lexer that has served before.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_TOKENLEXER_H
#define TRESK_PREPROCESSOR_TOKENLEXER_H

#include "Basic/SourceLocation.h"
#include "Foundation/SmallVector.h"
#include "Lexer/Token.h"

namespace tresk {

class IdentifierInfo;
class MacroArgs;
class MacroInfo;
class Preprocessor;

/// The state of one __VA_OPT__ while a body is substituted.
struct VAOptExpansionContext {
  /// Open parentheses inside the __VA_OPT__; the __VA_OPT__ itself pushes
  /// an invalid location.
  ovra::SmallVector<SourceLocation, 8> openParens;
  /// Null: no __VA_OPT__ handling.
  IdentifierInfo *vaOptIdent;
  SourceLocation optLoc;
  /// Size of the result when the __VA_OPT__ was met; -1 when none.
  int sizeBeforeOpt = -1;
  bool spaceBeforeString = false;
  bool stringizeBefore = false;
  bool charizeBefore = false;
  Token endToken;

  explicit VAOptExpansionContext(IdentifierInfo *VaOpt);
  bool isInside() const { return !openParens.empty(); }
  void reset();
};

class TokenLexer {
  MacroInfo *macroRecord = nullptr;
  MacroArgs *arguments = nullptr;
  Preprocessor *preprocessor;
  const Token *tokenArray = nullptr;
  unsigned arrayLength = 0;
  unsigned nextIndex = 0;
  // Macro replays: the invocation's range and the expansion entry made for
  // the whole body.
  SourceLocation expansionBegin, expansionEnd, expansionBase;
  /// The source manager's next local offset when the expansion began:
  /// locations from before it are mapped into the expansion.
  unsigned startOffset = 0;
  SourceLocation bodyStart;
  unsigned bodyLength = 0;
  bool firstAtLineStart = false;
  bool firstHasSpace = false;
  bool pendingSpace = false;
  bool ownsArray = false;
  bool noExpansion = false;
  SourceLocation mapIntoExpansion(SourceLocation Loc) const;
  bool isBeforeExpansion(SourceLocation Loc) const;
  void ExpandFunctionArguments();
  bool MaybeRemoveCommaBeforeVaArgs(ovra::SmallVectorImpl<Token> &Result,
                                    bool HasPasteOperator, unsigned ArgIdx);
  void stringifyVAOPTContents(ovra::SmallVectorImpl<Token> &Result,
                              VAOptExpansionContext &VCtx,
                              SourceLocation VAOptRParenLoc);
  /// Pastes LHS with what follows Toks[Index] ('##', or the literal of a
  /// Microsoft L paste); Index ends past the tokens consumed. True when the
  /// caller must return LHS at once. A "//" comment paste is handled only
  /// when AllowCommentPaste (while tokens are returned).
  bool pasteTokens(Token &LHS, const Token *Toks, unsigned NumToks,
                   unsigned &Index, bool AllowCommentPaste);
  void updateLocForMacroArgTokens(SourceLocation ParamLoc, Token *Begin,
                                  Token *End);

public:
  explicit TokenLexer(Preprocessor &PP) : preprocessor(&PP) {}
  TokenLexer(const TokenLexer &) = delete;
  TokenLexer &operator=(const TokenLexer &) = delete;
  ~TokenLexer() { destroy(); }

  /// Replays the body of macro MI, invoked by Name with the arguments Args
  /// (null for an object-like macro, owned from here on); End is the end of
  /// the invocation.
  void Init(const Token &Name, SourceLocation End, MacroInfo *MI,
            MacroArgs *Args);
  /// Serves Count tokens of Toks; an owned array is freed (delete[]) when
  /// the lexer is done with it.
  void Init(const Token *Toks, unsigned Count, bool DisableExpansion,
            bool OwnsTokens);
  /// Frees an owned array and gives the argument record back.
  void destroy();
  /// Gives the argument record back, all that Init needed it for.
  void releaseArguments();

  /// False when no token was delivered (the lexer left the stack).
  bool Lex(Token &Tok);

  /// 2 at the end of the array, 1 when the next token is '(', else 0.
  unsigned isNextTokenLParen() const;
  /// Whether this replays a directive line not yet finished.
  bool isParsingPreprocessorDirective() const;

  /// The next token returned takes Tok's line-start and spacing flags.
  void PropagateLineStartLeadingSpaceInfo(const Token &Tok) {
    firstAtLineStart = Tok.isAtStartOfLine();
    firstHasSpace = Tok.hasLeadingSpace();
  }
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_TOKENLEXER_H
