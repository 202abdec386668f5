//===- ExpressionParser.cpp - Virtual parentheses by precedence ----------===//

#include "Engine/ExpressionParser.h"

#include "Basic/OperatorPrecedence.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Foundation/Compiler.h"
#include "Foundation/SmallVector.h"

#include <algorithm>

namespace tresk {
namespace format {

namespace {
using LK = FormatStyle::LanguageKind;

/// Counts the nesting of parse calls for the lifetime of one call.
class DepthGuard {
public:
  explicit DepthGuard(unsigned &Depth) : Depth(Depth) { ++Depth; }
  ~DepthGuard() { --Depth; }
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;

private:
  unsigned &Depth;
};
} // namespace

ExpressionParser::ExpressionParser(const FormatStyle &Style,
                                   const AdditionalKeywords &Keywords,
                                   AnnotatedLine &Line)
    : Style(Style), Keywords(Keywords), Current(Line.FirstToken) {}

void ExpressionParser::skipNonStarters() {
  while (Current && (Current->is(tok::kw_return) ||
                     (Current->is(tok::colon) &&
                      Current->isOneOf(TokenType::ObjCMethodExpr,
                                       TokenType::DictLiteral))))
    next();
}

// Whether \p Tok ends every level: the end of the line, or the closing
// bracket of a matched pair or of a template string.
static bool endsEveryLevel(const FormatToken *Tok) {
  return !Tok || (Tok->closesScope() &&
                  (Tok->MatchingBracket || Tok->is(TokenType::TemplateString)));
}

// The step every level takes after each operand, whether the level is a
// call of parse() or a frame of parseBinaryLevels(). Binary says that
// Precedence is one of the binary levels, which spares their frames the
// tests that only the levels below them need.
template <bool Binary>
OVRA_ATTRIBUTE_ALWAYS_INLINE bool
ExpressionParser::advanceAtLevel(int Precedence, Level &Frame) {
  int CurrentPrecedence = getCurrentPrecedence();

  // Each selector part of an Objective-C message is its own expression.
  if (Current && Current->is(TokenType::SelectorName) &&
      CurrentPrecedence == Precedence) {
    if (Frame.LatestOperator)
      addFakeParenthesis(Frame.Start, Precedence);
    Frame.Start = Current;
  }

  if (endsEveryLevel(Current) ||
      (CurrentPrecedence != -1 && CurrentPrecedence < Precedence) ||
      (!Binary && CurrentPrecedence == prec::Conditional &&
       Precedence == prec::Assignment && Current->is(tok::colon)))
    return false;

  if (Current->opensScope()) {
    // The contents of a bracket are whole expressions of their own.
    while (Current && (!Current->closesScope() || Current->opensScope())) {
      next();
      parse();
    }
    next();
  } else {
    // Operator or operand.
    if (CurrentPrecedence == Precedence) {
      if (Frame.LatestOperator)
        Frame.LatestOperator->setNextOperatorToken(Current);
      Current->setOperatorPos(Frame.OperatorIndex++);
      Frame.LatestOperator = Current;
    }
    next(/*SkipPastTrailingComments=*/Binary || Precedence > 0);
  }
  return Current != nullptr;
}

void ExpressionParser::parse(int Precedence) {
  // Every operand walks down all the levels, and most of the walk is
  // through these twelve.
  if (Precedence >= int(prec::LogicalOr) &&
      Precedence <= int(prec::PointerToMember)) {
    parseBinaryLevels(Precedence);
    return;
  }
  DepthGuard Guard(Depth);
  if (Depth > MaxParseDepth) {
    // Give up on the rest of the line; every caller unwinds at once. The
    // parentheses opened so far stay unclosed, as at the end of a line.
    Current = nullptr;
    return;
  }

  skipNonStarters();

  if (!Current || Precedence > PrecedenceArrowAndPeriod)
    return;

  if (Precedence == prec::Conditional) {
    parseConditionalExpr();
    return;
  }
  if (Precedence == PrecedenceUnaryOperator) {
    parseUnaryOperator();
    return;
  }

  Level Frame{Current, nullptr, 0};
  while (Current) {
    if (Precedence == PrecedenceArrowAndPeriod) {
      // The level above this one only skips what starts nothing: done here
      // for every operand, in place of a call.
      if (Depth + 1 > MaxParseDepth)
        Current = nullptr;
      else
        skipNonStarters();
    } else {
      parse(Precedence + 1);
    }
    if (!advanceAtLevel</*Binary=*/false>(Precedence, Frame))
      break;
  }

  if (Frame.LatestOperator && (Current || Precedence > 0)) {
    // The member-access level nests like a unary prefix.
    if (Precedence == PrecedenceArrowAndPeriod)
      addFakeParenthesis(Frame.Start, prec::NotBinary);
    else
      addFakeParenthesis(Frame.Start, Precedence);
  }
}

// The same steps as parse() takes for one of these levels, with the call to
// the next level made by entering its frame. Each open level counts in
// Depth as its call would.
//
// The levels entered together all start at one token and hold no operator
// yet. Most of them end at the very token the operand stopped at, so they
// stay unwritten ("fresh", from Fresh to Top) until one of them is still
// open once the operand is parsed: levels that end fresh only close.
void ExpressionParser::parseBinaryLevels(int Lowest) {
  constexpr int First = prec::LogicalOr;
  constexpr int Last = prec::PointerToMember;
  Level Levels[Last - First + 1];
  int Top = Lowest - 1; // The innermost open level.
  int Enter = Lowest;   // The next level to enter.
  for (;;) {
    // Enter the levels from Enter on; the innermost calls the unary level.
    int Fresh = Enter;
    FormatToken *FreshStart = nullptr;
    if (Enter > Last) {
      parse(PrecedenceUnaryOperator);
    } else if (Depth + 1 > MaxParseDepth) {
      // As in parse(): the rest of the line is given up.
      Current = nullptr;
    } else {
      // The levels entered after the first see the token the first one
      // skipped to, which starts an expression.
      skipNonStarters();
      if (Current) {
        const unsigned Wanted = unsigned(Last - Enter + 1);
        const unsigned Room = MaxParseDepth - Depth;
        FreshStart = Current;
        if (Room < Wanted) {
          Depth += Room;
          Top = Enter + int(Room) - 1;
          Current = nullptr;
        } else {
          Depth += Wanted;
          Top = Last;
          parse(PrecedenceUnaryOperator);
        }
      }
    }
    // Back in level Top from the level above it; a level that ends hands
    // the same token to the one below it.
    for (;;) {
      if (Top < Lowest)
        return;
      if (Top >= Fresh) {
        // A fresh level ends where the current token ends any level, or
        // binds looser than the level. No selector name has a binary
        // precedence, so none restarts a fresh level.
        int Open = Top;
        const int CurrentPrecedence = getCurrentPrecedence();
        if (endsEveryLevel(Current))
          Open = Fresh - 1;
        else if (CurrentPrecedence != -1 && CurrentPrecedence < Top)
          Open = std::max(CurrentPrecedence, Fresh - 1);
        Depth -= unsigned(Top - Open);
        Top = Open;
        for (int L = Fresh; L <= Top; ++L)
          Levels[L - First] = {FreshStart, nullptr, 0};
        Fresh = Top + 1;
        continue;
      }
      const int Precedence = Top;
      Level &Frame = Levels[Precedence - First];
      if (advanceAtLevel</*Binary=*/true>(Precedence, Frame)) {
        Enter = Precedence + 1;
        break;
      }
      if (Frame.LatestOperator)
        addFakeParenthesis(Frame.Start, Precedence);
      --Depth;
      --Top;
    }
  }
}

int ExpressionParser::getCurrentPrecedence() const {
  if (!Current)
    return -1;
  if (Current != PrecedenceToken) {
    CachedPrecedence = computeCurrentPrecedence();
    PrecedenceToken = Current;
  }
  return CachedPrecedence;
}

const FormatToken *ExpressionParser::nextNonCommentAfterComment() const {
  if (!RunComment || Current->Prev != RunComment)
    RunNext = Current->getNextNonComment();
  RunComment = Current;
  return RunNext;
}

int ExpressionParser::computeCurrentPrecedence() const {
  bool IsProto = Style.Language == LK::Proto || Style.Language == LK::TextProto;
  bool IsJava = Style.Language == LK::Java;
  bool IsJavaScript = Style.Language == LK::JavaScript;

  if (Current->is(TokenType::ConditionalExpr))
    return prec::Conditional;
  if (Current->is(TokenType::SelectorName)) {
    const FormatToken *NextNonComment = Current->getNextNonComment();
    if (NextNonComment && (NextNonComment->isOneOf(TokenType::DictLiteral,
                                                   TokenType::JsTypeColon) ||
                           (IsProto && NextNonComment->is(tok::less))))
      return prec::Assignment;
  }
  if (Current->isOneOf(TokenType::JsComputedPropertyName,
                       TokenType::JsFatArrow))
    return prec::Assignment;
  if (Current->is(TokenType::LambdaArrow))
    return prec::Comma;
  if (Current->isOneOf(tok::semi, TokenType::InlineASMColon,
                       TokenType::SelectorName) ||
      (Current->is(tok::comment) && nextNonCommentAfterComment() &&
       RunNext->is(TokenType::SelectorName)))
    return 0;
  if (Current->is(TokenType::RangeBasedForLoopColon))
    return prec::Comma;
  if ((IsJava || IsJavaScript) && Current->is(Keywords.kw_instanceof))
    return prec::Relational;
  if (IsJavaScript && Current->isOneOf(Keywords.kw_in, Keywords.kw_as))
    return prec::Relational;
  if (Current->is(TokenType::BinaryOperator) || Current->is(tok::comma))
    return getBinOpPrecedence(Current->getKind(), true, true);
  // The periods of a dotted annotation name, `@a.b(1)`, join its words:
  // no member access that would hold the declaration after it as one
  // operand.
  if (Current->isOneOf(tok::period, tok::arrow) &&
      !Current->isOneOf(TokenType::JavaAnnotation,
                        TokenType::LeadingJavaAnnotation))
    return PrecedenceArrowAndPeriod;
  if ((IsJava || IsJavaScript) &&
      Current->isOneOf(Keywords.kw_extends, Keywords.kw_implements,
                       Keywords.kw_throws))
    return 0;
  return -1;
}

void ExpressionParser::addFakeParenthesis(FormatToken *Start, int Precedence) {
  // Block comments between a semicolon (of a for loop's head, say) and the
  // operand after them are not part of the operand: the next run may find
  // them on lines of their own, or one after the semicolon, and a break
  // before the operand must mean the same then.
  if (Start->is(TokenType::BlockComment)) {
    const FormatToken *Before = Start->Prev;
    while (Before && Before->is(TokenType::BlockComment))
      Before = Before->Prev;
    FormatToken *Operand = Start->Next;
    while (Operand && Operand != Current &&
           Operand->is(TokenType::BlockComment))
      Operand = Operand->Next;
    if (Before && Before->is(tok::semi) && Operand && Operand != Current &&
        Operand->isNot(tok::comment))
      Start = Operand;
  }
  Start->addFakeLParen(static_cast<prec::Level>(Precedence));
  if (Precedence > 0)
    Start->StartsBinaryExpr = true;
  if (!Current)
    return;
  FormatToken *End = Current->Prev;
  if (!End)
    return;
  while (End->is(tok::comment) && End->Prev)
    End = End->Prev;
  End->setFakeRParens(End->fakeRParens() + 1);
  if (Precedence > 0)
    End->EndsBinaryExpr = true;
}

void ExpressionParser::parseConditionalExpr() {
  while (Current && Current->isTrailingComment())
    next();
  FormatToken *Start = Current;
  parse(prec::LogicalOr);
  if (!Current || Current->isNot(tok::question))
    return;
  next();
  parse(prec::Assignment);
  if (!Current || Current->isNot(TokenType::ConditionalExpr))
    return;
  next();
  parse(prec::Assignment);
  addFakeParenthesis(Start, prec::Conditional);
}

void ExpressionParser::parseUnaryOperator() {
  // Most operands have no prefix.
  if (!Current || Current->isNot(TokenType::UnaryOperator)) {
    parse(PrecedenceArrowAndPeriod);
    return;
  }
  ovra::SmallVector<FormatToken *, 2> Tokens;
  while (Current && Current->is(TokenType::UnaryOperator)) {
    Tokens.push_back(Current);
    next();
  }
  parse(PrecedenceArrowAndPeriod);
  for (auto I = Tokens.rbegin(), E = Tokens.rend(); I != E; ++I)
    addFakeParenthesis(*I, prec::NotBinary);
}

void ExpressionParser::next(bool SkipPastTrailingComments) {
  if (Current)
    Current = Current->Next;
  while (Current &&
         (Current->newlineCountBefore() == 0 || SkipPastTrailingComments) &&
         Current->isTrailingComment())
    Current = Current->Next;
}

} // namespace format
} // namespace tresk
