//===- ExpressionParser.h - Virtual parentheses by precedence --*- C++ -*-===//
//
// The expression parser brackets one annotated line's expressions by
// operator precedence with virtual parentheses: a token that starts a
// sub-expression gets the sub-expression's level pushed on its FakeLParens,
// the token that ends it counts one more FakeRParens. Operators of one level
// in one expression are chained through OperatorPos and NextOperatorToken.
// The continuation indenter turns the virtual parentheses into indentation.
//
// It runs inside TokenAnnotator::annotate, after the annotating parser has
// given every token its role, and only on lines that are not invalid. It
// keeps nothing but its current token; the line and its tokens must outlive
// it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_EXPRESSIONPARSER_H
#define TRESK_ENGINE_EXPRESSIONPARSER_H

#include "Style/Format.h"

namespace tresk {
namespace format {

class AnnotatedLine;
struct AdditionalKeywords;
struct FormatToken;

/// Levels beyond the binary-operator precedences: unary operators, then
/// member access and calls.
constexpr int PrecedenceUnaryOperator = 16;
constexpr int PrecedenceArrowAndPeriod = 17;

class ExpressionParser {
public:
  /// Starts at \p Line's first token.
  ExpressionParser(const FormatStyle &Style, const AdditionalKeywords &Keywords,
                   AnnotatedLine &Line);

  ExpressionParser(const ExpressionParser &) = delete;
  ExpressionParser &operator=(const ExpressionParser &) = delete;

  /// Parses one expression of at least \p Precedence from the current token
  /// on; called with 0 for the whole line.
  void parse(int Precedence = 0);

  /// Nested parse calls beyond this depth give up the rest of the line, so
  /// that a long chain of conditional operators cannot exhaust the stack.
  /// Bracket nesting alone needs at most 51 x 18 levels.
  static constexpr unsigned MaxParseDepth = 2048;

private:
  /// The precedence C acts with as an operator, -1 when it is none.
  int getCurrentPrecedence() const;
  int computeCurrentPrecedence() const;
  /// Pushes \p Precedence on Start's FakeLParens and closes it on the token
  /// before the current one.
  void addFakeParenthesis(FormatToken *Start, int Precedence);
  /// An open level: where its expression starts, and its operators so far.
  struct Level {
    FormatToken *Start;
    FormatToken *LatestOperator;
    unsigned OperatorIndex;
  };
  /// Takes the token after an operand of \p Frame's level \p Precedence:
  /// false when it ends the level, else consumes it (an operator, or a
  /// bracket with its contents) and says whether a token follows.
  template <bool Binary> bool advanceAtLevel(int Precedence, Level &Frame);
  /// parse() for the binary levels from \p Lowest (LogicalOr or above) up
  /// to PointerToMember, which all work alike: one loop over a frame per
  /// level in place of a nested call per level.
  void parseBinaryLevels(int Lowest);
  /// Skips what starts no expression: "return" and the colons of
  /// selectors and dictionaries.
  void skipNonStarters();
  void parseConditionalExpr();
  void parseUnaryOperator();
  /// Moves to the next token, then past trailing comments (past those on
  /// the same line only when \p SkipPastTrailingComments is false).
  void next(bool SkipPastTrailingComments = true);

  const FormatStyle &Style;
  const AdditionalKeywords &Keywords;
  FormatToken *Current;
  unsigned Depth = 0;
  /// Every level of the recursion asks again for the token the level below
  /// stopped at, and the parse changes no role or kind it depends on, so the
  /// last answer is kept.
  mutable const FormatToken *PrecedenceToken = nullptr;
  mutable int CachedPrecedence = -1;
  /// The last comment asked for the token after its run, and that token:
  /// the comments of a run come in order and share the answer.
  mutable const FormatToken *RunComment = nullptr;
  mutable const FormatToken *RunNext = nullptr;
  const FormatToken *nextNonCommentAfterComment() const;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_EXPRESSIONPARSER_H
