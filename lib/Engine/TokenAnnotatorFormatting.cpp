//===- TokenAnnotatorFormatting.cpp - Spaces, breaks and penalties -------===//
//
// The second half of the token annotator: from the roles `annotate` gave
// the tokens of a line, the spaces before each token, whether a break before
// it is required or allowed, the running line length, the penalty of a break
// before it, the width that must stay with it, and its block indent depth.
// Every rule chain below is ordered; the first rule that applies answers.
//
//===----------------------------------------------------------------------===//

#include "Engine/TokenAnnotator.h"

#include "Basic/CharInfo.h"
#include "Basic/OperatorPrecedence.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatToken.h"
#include "Engine/UnwrappedLineParser.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tresk {
namespace format {

namespace {
using LK = FormatStyle::LanguageKind;

bool isJavaScript(const FormatStyle &Style) {
  return Style.Language == LK::JavaScript;
}
bool isJava(const FormatStyle &Style) { return Style.Language == LK::Java; }
bool isCppOrObjC(const FormatStyle &Style) {
  return Style.Language == LK::Cpp || Style.Language == LK::ObjC;
}
bool isProtoOrTextProto(const FormatStyle &Style) {
  return Style.Language == LK::Proto || Style.Language == LK::TextProto;
}

prec::Level precedenceOf(const FormatToken &Tok) {
  return getBinOpPrecedence(Tok.getKind(), /*GreaterThanIsOperator=*/true,
                            /*CXX11=*/true);
}

/// Neither end of file nor a literal, with an identifier record (keywords
/// included).
bool carriesIdentifier(const FormatToken &Tok) {
  return Tok.getIdentifier() != nullptr;
}

bool isLiteral(const FormatToken &Tok) { return tok::isLiteral(Tok.getKind()); }

/// The input had whitespace before \p Tok.
bool hadWhitespaceBefore(const FormatToken &Tok) {
  return Tok.whitespaceBefore().getBegin() != Tok.whitespaceBefore().getEnd();
}

bool isIdentifierByte(char C) {
  unsigned char U = static_cast<unsigned char>(C);
  return (U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') ||
         (U >= '0' && U <= '9') || U == '_' || U == '$' || U >= 0x80;
}

bool isDigit(char C) { return C >= '0' && C <= '9'; }

/// Whether \p Left's text written directly before \p Right's would be read
/// back as other tokens: "& ==" is not "&==" (that is "&=" "="), "0 ." is not
/// "0." and "- -x" is not "--x". Only the characters at the join are looked
/// at.
bool wouldFuse(const FormatToken &Left, const FormatToken &Right,
               const FormatStyle &Style) {
  ovra::StringRef L = Left.Text, R = Right.Text;
  if (L.empty() || R.empty())
    return false;
  const char A = L.back(), B = R.front();

  // Names and numbers run together; a number takes "." and digit
  // separators, and an exponent takes its sign.
  if (isIdentifierByte(A) && isIdentifierByte(B))
    return true;
  if (Left.is(tok::numeric_constant) &&
      (B == '.' || B == '\'' ||
       ((B == '+' || B == '-') &&
        (A == 'e' || A == 'E' || A == 'p' || A == 'P'))))
    return true;
  if (Left.is(tok::period) && isDigit(B))
    return true;
  if (isCppOrObjC(Style)) {
    // An encoding prefix before a string, a suffix after one.
    if ((B == '"' || B == '\'') && Left.is(tok::identifier) &&
        (L == "L" || L == "u" || L == "U" || L == "u8" ||
         (B == '"' &&
          (L == "R" || L == "LR" || L == "uR" || L == "UR" || L == "u8R"))))
      return true;
    if ((A == '"' || A == '\'') && isLiteral(Left) && isIdentifierByte(B) &&
        !isDigit(B) && Style.Standard != FormatStyle::LanguageStandard::Cpp03)
      return true;
  }

  // A punctuator that the joined text would extend. The lexer splits ">>"
  // between template closers itself, so those stay together.
  if (Left.is(TokenType::TemplateCloser) && Right.is(TokenType::TemplateCloser))
    return false;
  static const char *const Common[] = {
      "++", "+=",  "--", "-=", "->",  "->*", "*=", "/=", "%=", "<<",
      "<=", "<<=", ">>", ">=", ">>=", "==",  "!=", "&&", "&=", "||",
      "|=", "^=",  "::", ".*", "...", "##",  "//", "/*"};
  static const char *const JavaScriptOnly[] = {"===", "!==",  "=>",  "**",
                                               "**=", ">>>=", "&&=", "||="};
  auto Extends = [&](ovra::StringRef P) {
    if (P.size() <= L.size() || !P.startswith(L))
      return false;
    ovra::StringRef Rest = P.substr(L.size());
    return R.startswith(Rest);
  };
  for (const char *P : Common)
    if (Extends(P))
      return true;
  if (isCppOrObjC(Style) &&
      Style.Standard != FormatStyle::LanguageStandard::Cpp03 && Extends("<=>"))
    return true;
  if (isJavaScript(Style))
    for (const char *P : JavaScriptOnly)
      if (Extends(P))
        return true;
  if (isJava(Style) && Extends(">>>="))
    return true;
  return false;
}

/// The line whose first code is Tok begins with the given kinds, comments
/// skipped between them.
template <typename... Ts> bool startsWith(const FormatToken *Tok, Ts... Kinds) {
  for (auto Kind : {Kinds...}) {
    if (!Tok || Tok->isNot(Kind))
      return false;
    Tok = Tok->getNextNonComment();
  }
  return true;
}

/// A "{" that opens a statement block (not an Objective-C block literal or a
/// dictionary).
bool isBlockBrace(const FormatToken &Tok) {
  return Tok.is(tok::l_brace) && Tok.Brace == BraceKind::Block &&
         !Tok.isOneOf(TokenType::ObjCBlockLBrace, TokenType::DictLiteral);
}

/// Past the name of an operator function, starting at the token after
/// "operator": the "(" of its parameters, or null when the name is not an
/// operator name.
const FormatToken *skipOperatorName(const FormatToken *Tok) {
  for (; Tok; Tok = Tok->Next) {
    if (Tok->is(TokenType::OverloadedOperatorLParen))
      return Tok;
    if (Tok->is(TokenType::OverloadedOperator))
      continue;
    if (Tok->isOneOf(tok::kw_new, tok::kw_delete)) {
      // operator new[] and operator delete[].
      if (Tok->Next && Tok->Next->is(tok::l_square) && Tok->Next->Next &&
          Tok->Next->Next->is(tok::r_square))
        Tok = Tok->Next->Next;
      continue;
    }
    return nullptr;
  }
  return nullptr;
}
} // namespace

// The `#` of a directive whose line starts with comments, or null.
static const FormatToken *hashAfterComments(const AnnotatedLine &Line) {
  if (!Line.InPPDirective || Line.FirstToken->isNot(tok::comment))
    return nullptr;
  const FormatToken *Hash = firstNonComment(Line);
  return Hash && Hash->is(tok::hash) ? Hash : nullptr;
}

//===----------------------------------------------------------------------===//
// Formatting information
//===----------------------------------------------------------------------===//

void TokenAnnotator::calculateFormattingInformation(AnnotatedLine &Line) {
  // Children first, since a token's length includes its one child line.
  // Child lines nest as deep as the input's blocks do, so walk them with an
  // explicit stack rather than recursion.
  ovra::SmallVector<std::pair<AnnotatedLine *, size_t>, 8> Stack;
  Stack.push_back({&Line, 0});
  while (!Stack.empty()) {
    AnnotatedLine *Current = Stack.back().first;
    size_t NextChild = Stack.back().second;
    if (NextChild < Current->ChildLines.size()) {
      ++Stack.back().second;
      Stack.push_back({Current->ChildLines[NextChild], 0});
      continue;
    }
    Stack.pop_back();
    calculateLineFormattingInformation(*Current);
  }
}

void TokenAnnotator::calculateLineFormattingInformation(AnnotatedLine &Line) {
  FormatToken *First = Line.FirstToken;
  if (!First)
    return;
  First->setLengthFromLineStart(
      First->SpansLines ? Style.ColumnLimit
                        : encoding::addColumns(Line.FirstStartColumn,
                                               First->firstLineWidth()));
  bool InFunctionDecl = Line.MightBeFunctionDeclaration;

  AtBeforeCurrent = false;
  InTrailingComments = false;
  HashAfterComments = hashAfterComments(Line);
  const FormatToken *LastCode = Line.LastToken;
  while (LastCode && LastCode->is(tok::comment))
    LastCode = LastCode->Prev;
  const bool IsJS = isJavaScript(Style);
  FirstCode = firstNonComment(Line);
  for (FormatToken *Current = First->Next; Current; Current = Current->Next) {
    FormatToken *Left = Current->Prev;
    if (IsJS && Left->is(tok::at))
      AtBeforeCurrent = true;
    if (Left == LastCode)
      InTrailingComments = true;
    if (Left->isNot(tok::comment) || Left == First)
      CodeBeforeCurrent = Left->is(tok::comment) ? nullptr : Left;
    if (IsJS) {
      if (Current->isNot(tok::comment))
        CodeFromCurrent = Current;
      else if (Left->isNot(tok::comment) || Left == First)
        CodeFromCurrent = Current->getNextNonComment();
    }

    if (looksLikeFunctionName(*Current, Line))
      Current->SyntacticType = TokenType::FunctionDeclarationName;

    if (Current->is(TokenType::LineComment)) {
      if (Left->Brace == BraceKind::BracedInit && Left->opensScope())
        Current->setSpacesBefore(Style.Cpp11BracedListStyle ? 0 : 1);
      else
        Current->setSpacesBefore(Style.SpacesBeforeTrailingComments);
      // "a ///" would read back as one comment that swallowed the "/".
      if (Current->spacesBefore() == 0 && Left->is(tok::slash))
        Current->setSpacesBefore(1);
      // A trailing comment keeps the argument it follows on its own line:
      // pin the break before the item that follows the nearest comma.
      if (!Current->HasUnescapedNewlineBefore) {
        for (FormatToken *P = Left;
             P && !P->isOneOf(tok::comment, tok::r_brace); P = P->Prev) {
          if (P->Prev && P->Prev->is(tok::comma)) {
            if (P->Prev->isNot(TokenType::CtorInitializerComma) &&
                P->HasUnescapedNewlineBefore && !P->BreakBeforeRequired) {
              P->BreakBeforeRequired = true;
              Line.LateBreakRaised = true;
            }
            break;
          }
        }
      }
    } else if (Current->spacesBefore() == 0 &&
               (spaceRequiredBefore(Line, *Current) ||
                // Tokens the input kept apart stay apart where joining them
                // would make other tokens.
                (hadWhitespaceBefore(*Current) &&
                 wouldFuse(*Left, *Current, Style)))) {
      Current->setSpacesBefore(1);
    }

    Current->BreakBeforeRequired =
        Current->BreakBeforeRequired || mustBreakBefore(Line, *Current);
    const bool CanBreak = canBreakBefore(Line, *Current);
    // JavaScript has no return type before a name, only words such as "get"
    // or "async" that must stay with it.
    if (!Current->BreakBeforeRequired && InFunctionDecl &&
        Current->is(TokenType::FunctionDeclarationName) &&
        (CanBreak || !isJavaScript(Style)))
      Current->BreakBeforeRequired = breaksAfterReturnType(Line);
    Current->BreakBeforeAllowed = Current->BreakBeforeRequired || CanBreak;

    unsigned ChildWidth = 0;
    if (Left->childLines().size() == 1) {
      const AnnotatedLine *Child = Left->childLines()[0];
      // Nothing may follow a line comment or an unterminated literal on
      // its line: such a block is never kept on one line.
      ChildWidth = Child->LastToken->isTrailingComment() ||
                           Child->LastToken->UnterminatedLiteral
                       ? Style.ColumnLimit
                       : Child->LastToken->lengthFromLineStart() + 1;
    }
    if (Current->BreakBeforeRequired || Left->childLines().size() > 1 ||
        (Left->childLines().size() == 1 &&
         Left->childLines()[0]->FirstToken->BreakBeforeRequired) ||
        Current->SpansLines)
      Current->setLengthFromLineStart(
          encoding::addColumns(Left->lengthFromLineStart(), Style.ColumnLimit));
    else
      Current->setLengthFromLineStart(unsigned(std::min<uint64_t>(
          uint64_t(Left->lengthFromLineStart()) + Current->firstLineWidth() +
              ChildWidth + Current->spacesBefore(),
          encoding::MaxLineColumn)));

    // The initializers of a constructor are no longer its declaration.
    if (Current->is(TokenType::CtorInitializerColon))
      InFunctionDecl = false;

    Current->setBreakPenalty(20 * Current->BindStrength +
                             splitPenalty(Line, *Current, InFunctionDecl));
  }

  // Unbreakable tails, from the end.
  unsigned TailWidth = 0;
  for (FormatToken *Current = Line.LastToken; Current;
       Current = Current->Prev) {
    Current->setUnbreakableTailWidth(TailWidth);
    if (Current->BreakBeforeAllowed || Current->is(tok::comment) ||
        Current->is(tok::string_literal))
      TailWidth = 0;
    else
      TailWidth += Current->firstLineWidth() + Current->spacesBefore();
    if (Current == First)
      break;
  }
  // Split, a comment before a directive's `#` would span lines, and the
  // next run gives such a comment a line of its own: it stays whole.
  if (Line.InPPDirective && Line.FirstToken->is(tok::comment)) {
    const FormatToken *Hash = firstNonComment(Line);
    if (Hash && Hash->is(tok::hash))
      for (FormatToken *Tok = Line.FirstToken; Tok != Hash; Tok = Tok->Next)
        Tok->setUnbreakableTailWidth(
            std::max(Tok->unbreakableTailWidth(), Style.ColumnLimit));
  }

  for (FormatToken *Current = First; Current; Current = Current->Next)
    if (Current->layoutRole())
      Current->layoutRole()->precomputeFormattingInfos(Current);
  calculateIndentDepths(Line);
}

void TokenAnnotator::calculateIndentDepths(AnnotatedLine &Line) const {
  // Indent depths of nested blocks and block-like lists.
  unsigned Depth = Line.Level;
  for (FormatToken *Current = Line.FirstToken; Current;
       Current = Current->Next) {
    if (Current->MatchingBracket &&
        Current->MatchingBracket->opensBlockOrBlockTypeList(Style) && Depth > 0)
      --Depth;
    Current->setIndentDepth(Depth);
    if (Current->opensBlockOrBlockTypeList(Style))
      ++Depth;
  }
}

bool TokenAnnotator::looksLikeFunctionName(const FormatToken &Current,
                                           const AnnotatedLine &Line) const {
  const FormatToken *Next = Current.Next;
  if (Current.is(tok::kw_operator)) {
    if (Current.Prev && Current.Prev->is(tok::coloncolon))
      return false;
    Next = skipOperatorName(Next);
  } else {
    if (!Current.is(TokenType::StartOfName) || Current.nestingDepth() != 0)
      return false;
    for (; Next; Next = Next->Next) {
      if (Next->is(TokenType::TemplateOpener)) {
        Next = Next->MatchingBracket;
        if (!Next)
          return false;
      } else if (Next->is(tok::coloncolon)) {
        Next = Next->Next;
        if (!Next)
          return false;
        if (Next->is(tok::kw_operator)) {
          Next = skipOperatorName(Next->Next);
          break;
        }
        if (!Next->is(tok::identifier))
          return false;
      } else if (Next->is(tok::l_paren)) {
        break;
      } else {
        return false;
      }
    }
  }

  if (!Next || !Next->is(tok::l_paren) || !Next->MatchingBracket)
    return false;
  if (Line.LastToken->is(tok::l_brace))
    return true;
  if (Next->Next == Next->MatchingBracket)
    return true;
  if (Next->MatchingBracket->Next &&
      Next->MatchingBracket->Next->is(TokenType::PointerOrReference))
    return true;
  for (const FormatToken *Tok = Next->Next; Tok && Tok != Next->MatchingBracket;
       Tok = Tok->Next) {
    if (Tok->is(tok::l_paren) && Tok->MatchingBracket) {
      Tok = Tok->MatchingBracket;
      continue;
    }
    if (Tok->isOneOf(tok::kw_const, TokenType::PointerOrReference,
                     TokenType::StartOfName, tok::ellipsis) ||
        Tok->isSimpleTypeSpecifier())
      return true;
    if (Tok->isOneOf(tok::l_brace, TokenType::ObjCMethodExpr) ||
        isLiteral(*Tok))
      return false;
  }
  return false;
}

bool TokenAnnotator::breaksAfterReturnType(const AnnotatedLine &Line) const {
  using RTBS = FormatStyle::ReturnTypeBreakingStyle;
  bool IsDefinition = !Line.LastToken->isOneOf(tok::semi, tok::comment);
  switch (Style.AlwaysBreakAfterReturnType) {
  case RTBS::None:
    return false;
  case RTBS::All:
    return true;
  case RTBS::TopLevel:
    return Line.Level == 0;
  case RTBS::AllDefinitions:
    return IsDefinition;
  case RTBS::TopLevelDefinitions:
    return IsDefinition && Line.Level == 0;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Split penalties
//===----------------------------------------------------------------------===//

// The penalty of a break at an operator, by its precedence: the last of
// splitPenalty's rules.
static unsigned precedencePenalty(const FormatToken &Left,
                                  const FormatToken &Right,
                                  const FormatStyle &Style) {
  prec::Level Level = precedenceOf(Left);
  if (Level == prec::NotBinary)
    Level = precedenceOf(Right);
  if (Level == prec::Assignment)
    return Style.PenaltyBreakAssignment;
  if (Level != prec::NotBinary)
    return Level;
  return 3;
}

// Whether a rule of splitPenalty between the language rules and the
// precedence rule could hold between Left and Right: each of them needs one
// of these kinds or types, and many pairs of tokens (a name or a closer
// before a call, an operator or a closer) have none.
static bool mayTakeSpecialPenalty(const FormatToken &Left,
                                  const FormatToken &Right) {
  switch (Right.getKind()) {
  case tok::l_square:
  case tok::kw_operator:
  case tok::period:
  case tok::arrow:
  case tok::arrowstar:
  case tok::r_brace:
  case tok::plus:
  case tok::lessless:
    return true;
  default:
    break;
  }
  switch (Left.getKind()) {
  case tok::equal:
  case tok::coloncolon:
  case tok::comment:
  case tok::kw_struct:
  case tok::kw_class:
  case tok::colon:
  case tok::l_paren:
  case tok::l_square:
  case tok::l_brace:
  case tok::comma:
  case tok::plus:
    return true;
  default:
    break;
  }
  switch (Right.SyntacticType) {
  case TokenType::StartOfName:
  case TokenType::FunctionDeclarationName:
  case TokenType::LambdaArrow:
  case TokenType::PointerOrReference:
  case TokenType::TrailingAnnotation:
  case TokenType::SelectorName:
    return true;
  default:
    break;
  }
  switch (Left.SyntacticType) {
  case TokenType::CastRParen:
  case TokenType::CtorInitializerColon:
  case TokenType::InheritanceColon:
  case TokenType::RangeBasedForLoopColon:
  case TokenType::TemplateOpener:
  case TokenType::TemplateString:
  case TokenType::JavaAnnotation:
  case TokenType::ConditionalExpr:
    return true;
  default:
    break;
  }
  // A key before a dictionary's colon.
  return Right.Next && Right.Next->is(TokenType::DictLiteral);
}

unsigned TokenAnnotator::splitPenalty(const AnnotatedLine &Line,
                                      const FormatToken &Right,
                                      bool InFunctionDecl) {
  const FormatToken &Left = *Right.Prev;

  if (Left.is(tok::semi))
    return 0;

  if (isJavaScript(Style)) {
    if (Right.is(Keywords.kw_function) && Left.isNot(tok::comma))
      return 100;
    if (Left.is(TokenType::JsTypeColon))
      return 35;
    if ((Left.is(TokenType::TemplateString) && Left.Text.endswith("${")) ||
        (Right.is(TokenType::TemplateString) && Right.Text.startswith("}")))
      return 100;
    if (Left.opensScope() && Right.closesScope())
      return 200;
  }
  if (isJava(Style)) {
    if (Right.isOneOf(Keywords.kw_extends, Keywords.kw_throws))
      return 1;
    if (Right.is(Keywords.kw_implements))
      return 2;
    if (Left.is(tok::comma) && Left.nestingDepth() == 0)
      return 3;
  }

  if (!mayTakeSpecialPenalty(Left, Right))
    return precedencePenalty(Left, Right, Style);

  if (Right.is(tok::l_square)) {
    if (Style.Language == LK::Proto)
      return 1;
    if (Left.is(tok::r_square))
      return 200;
    if (Right.is(TokenType::LambdaLSquare) && Left.is(tok::equal))
      return 35;
    if (!Right.isOneOf(TokenType::ObjCMethodExpr, TokenType::LambdaLSquare,
                       TokenType::ArrayInitializerLSquare,
                       TokenType::DesignatedInitializerLSquare))
      return 500;
  }

  if (Right.is(tok::identifier) && Right.Next &&
      Right.Next->is(TokenType::DictLiteral))
    return 1;

  if (Right.isOneOf(TokenType::StartOfName, TokenType::FunctionDeclarationName,
                    tok::kw_operator)) {
    if (FirstCode && FirstCode->is(tok::kw_for) && Right.InMultiVarDeclaration)
      return 3;
    if (Left.is(TokenType::StartOfName))
      return 110;
    if (InFunctionDecl && Right.nestingDepth() == 0)
      return Style.PenaltyReturnTypeOnItsOwnLine;
    return 200;
  }
  if (Right.is(TokenType::LambdaArrow))
    return 110;
  if (Right.is(TokenType::PointerOrReference))
    return 190;
  if (Left.is(tok::equal) && Right.is(tok::l_brace))
    return 160;
  if (Left.is(TokenType::CastRParen))
    return 100;
  if (Left.is(tok::coloncolon) ||
      (Right.is(tok::period) && Style.Language == LK::Proto))
    return 500;
  if (Left.is(tok::comment))
    return 1000;
  if (Left.isOneOf(tok::kw_struct, tok::kw_class))
    return 5000;
  if (Left.isOneOf(TokenType::CtorInitializerColon, TokenType::InheritanceColon,
                   TokenType::RangeBasedForLoopColon))
    return 2;

  if (Right.isMemberAccess()) {
    // Cheap in a chain of calls: a.f().g() breaks well before ".g".
    if (Right.nextOperatorToken() && Right.nextOperatorToken()->Prev &&
        Right.nextOperatorToken()->Prev->closesScope())
      return 35;
    return 150;
  }

  if (Right.is(TokenType::TrailingAnnotation) &&
      (!Right.Next || Right.Next->isNot(tok::l_paren))) {
    if (FirstCode && FirstCode->is(TokenType::ObjCMethodSpecifier))
      return 10;
    unsigned Penalty = Left.is(tok::r_paren) ? 100 : 120;
    if (Right.Text.size() < 10)
      Penalty += 50;
    return Penalty;
  }

  if (FirstCode && FirstCode->is(tok::kw_for) && Left.is(tok::equal))
    return 4;
  if (Right.is(TokenType::SelectorName))
    return 0;
  if (Left.is(tok::colon) && Left.is(TokenType::ObjCMethodExpr))
    return Line.MightBeFunctionDeclaration ? 50 : 500;

  if (Left.is(tok::l_paren) && InFunctionDecl &&
      Style.AlignAfterOpenBracket !=
          FormatStyle::BracketAlignmentStyle::DontAlign)
    return 100;
  if (Left.is(tok::l_paren) && Left.Prev) {
    if (Left.Prev->isOneOf(tok::kw_for, tok::kw_if))
      return 1000;
    const FormatToken *Before = Left.getPreviousNonComment();
    if (Before && Before->is(tok::kw_constexpr)) {
      const FormatToken *BeforeConstexpr = Before->getPreviousNonComment();
      if (BeforeConstexpr && BeforeConstexpr->is(tok::kw_if))
        return 1000;
    }
  }
  if (Left.is(tok::equal) && InFunctionDecl)
    return 110;
  if (Right.is(tok::r_brace))
    return 1;
  if (Left.is(TokenType::TemplateOpener))
    return 100;
  if (Left.opensScope()) {
    if (Style.AlignAfterOpenBracket ==
        FormatStyle::BracketAlignmentStyle::DontAlign)
      return 0;
    return Left.argumentCount() > 1 ? Style.PenaltyBreakBeforeFirstCallParameter
                                    : 19;
  }
  if (Left.is(TokenType::JavaAnnotation))
    return 50;

  if (Left.isOneOf(tok::comma, tok::plus) && Left.Prev &&
      Left.Prev->isLabelString() &&
      (Left.nextOperatorToken() || Left.operatorPos() != 0))
    return 50;
  if (Right.is(tok::plus) && Left.isLabelString() &&
      (Right.nextOperatorToken() || Right.operatorPos() != 0))
    return 25;
  if (Left.is(tok::comma))
    return 1;
  if (Right.is(tok::lessless) && Left.isLabelString() &&
      (Right.nextOperatorToken() || Right.operatorPos() != 1))
    return 25;
  if (Right.is(tok::lessless)) {
    // Breaking before the first "<<" after a call is cheapest.
    if (Left.is(tok::r_paren) && Right.operatorPos() == 0)
      return 1;
    return 2;
  }
  if (Left.is(TokenType::ConditionalExpr))
    return prec::Conditional;
  return precedencePenalty(Left, Right, Style);
}

//===----------------------------------------------------------------------===//
// Spaces
//===----------------------------------------------------------------------===//

// The "(" right after the name in "#define NAME": written without a space
// it opens the parameters, with one it starts the body, whatever the name
// (a keyword such as catch too). Either way the space stays as it is, or
// the macro would change; an escaped line break there is no space.
static bool followsMacroName(const AnnotatedLine &Line,
                             const FormatToken &Right) {
  if (Right.isNot(tok::l_paren))
    return false;
  const FormatToken *Name = Right.Prev;
  const FormatToken *Define = Name->Prev;
  // The line's first code last: finding it walks the comments before it,
  // and a line has a `(` after most names.
  const FormatToken *Hash = nullptr;
  if (Define)
    Hash = Define->Prev;
  return Hash && Hash->is(tok::hash) &&
         Define->getPPKeywordID() == tok::pp_define &&
         carriesIdentifier(*Name) && Hash == firstNonComment(Line);
}

namespace {
/// The kinds and types of the tokens on either side that can satisfy one of
/// spaceRequiredBefore's rules common to all languages. Most pairs name none
/// of them and go straight to spaceRequiredBetween, where the chain ends for
/// them.
struct SpaceRuleKinds {
  bool LeftKind[tok::NUM_TOKENS] = {};
  bool RightKind[tok::NUM_TOKENS] = {};
  bool LeftType[256] = {};
  bool RightType[256] = {};

  SpaceRuleKinds() {
    for (tok::TokenKind K : {tok::comma, tok::greater, tok::period, tok::arrow,
                             tok::periodstar, tok::arrowstar})
      LeftKind[K] = true;
    for (tok::TokenKind K :
         {tok::comma, tok::colon, tok::arrow, tok::periodstar, tok::arrowstar,
          tok::period, tok::coloncolon, tok::amp, tok::ampamp, tok::less})
      RightKind[K] = true;
    for (unsigned K = 0; K != tok::NUM_TOKENS; ++K)
      if (getBinOpPrecedence(static_cast<tok::TokenKind>(K),
                             /*GreaterThanIsOperator=*/true,
                             /*CXX11=*/true) == prec::Assignment)
        RightKind[K] = true;
    for (TokenType T :
         {TokenType::ImplicitStringLiteral, TokenType::TrailingReturnArrow,
          TokenType::LambdaArrow, TokenType::CastRParen,
          TokenType::UnaryOperator, TokenType::TemplateOpener,
          TokenType::BinaryOperator, TokenType::ConditionalExpr,
          TokenType::TemplateCloser, TokenType::RegexLiteral})
      LeftType[static_cast<uint8_t>(T)] = true;
    for (TokenType T :
         {TokenType::TrailingReturnArrow, TokenType::LambdaArrow,
          TokenType::OverloadedOperatorLParen, TokenType::CtorInitializerColon,
          TokenType::ObjCBlockLParen, TokenType::TemplateCloser,
          TokenType::StructuredBindingLSquare, TokenType::BinaryOperator,
          TokenType::TemplateOpener, TokenType::TrailingUnaryOperator})
      RightType[static_cast<uint8_t>(T)] = true;
  }
};
const SpaceRuleKinds SpaceKinds;

/// Whether one of spaceRequiredBefore's common rules may apply to the pair;
/// false only where none can.
bool mayTakeSpaceRule(const AnnotatedLine &Line, const FormatToken &Left,
                      const FormatToken &Right) {
  return SpaceKinds.LeftKind[Left.getKind()] ||
         SpaceKinds.RightKind[Right.getKind()] ||
         SpaceKinds.LeftType[static_cast<uint8_t>(Left.SyntacticType)] ||
         SpaceKinds.RightType[static_cast<uint8_t>(Right.SyntacticType)] ||
         Line.Kind == LineKind::ObjCProperty ||
         Line.Kind == LineKind::ObjCMethodDecl;
}
} // namespace

// Whether the word \p Left before the "(" \p Right names a method of an
// object literal or type literal, as in {for() {}} or {get new(v) {}}: a
// keyword there is a name, spaced like any other name before "(". The
// member starts after "{" or ","; its parameters are followed by the body
// or a return type, which no call or operand of a keyword is.
[[gnu::noinline]] static bool
namesLiteralMethod(const AnnotatedLine &Line, const FormatToken &Left,
                   const FormatToken &Right,
                   const AdditionalKeywords &Keywords) {
  // A function expression among arguments looks the same, and so does the
  // last operand of a case label's comma expression (case a, typeof(b):).
  if (!Right.is(tok::l_paren) || !Right.MatchingBracket ||
      !carriesIdentifier(Left) || Left.is(Keywords.kw_function) ||
      Line.FirstToken->is(tok::kw_case))
    return false;
  const FormatToken *AfterParams = Right.MatchingBracket->getNextNonComment();
  if (!AfterParams || !AfterParams->isOneOf(tok::l_brace, tok::colon))
    return false;
  const FormatToken *Before = Left.getPreviousNonComment();
  while (Before && (Before->is(tok::star) ||
                    Before->isOneOf(Keywords.kw_get, Keywords.kw_set,
                                    Keywords.kw_async, tok::kw_static)))
    Before = Before->getPreviousNonComment();
  return Before && Before->isOneOf(tok::l_brace, tok::comma);
}

// The star of a JavaScript generator method (`*items() {}`, typed by the
// annotator), not the one after `function`, which the parser types the
// same.
static bool isJsGeneratorMethodStar(const FormatToken &Tok,
                                    const AdditionalKeywords &Keywords) {
  return Tok.is(tok::star) && Tok.is(TokenType::OverloadedOperator) &&
         !(Tok.Prev && Tok.Prev->is(Keywords.kw_function));
}

bool TokenAnnotator::spaceRequiredBefore(const AnnotatedLine &Line,
                                         const FormatToken &Right) {
  const FormatToken &Left = *Right.Prev;
  using SBPO = FormatStyle::SpaceBeforeParensOptions;
  using PAS = FormatStyle::PointerAlignmentStyle;

  if (followsMacroName(Line, Right))
    return !Right.followsDirectly(Left);

  if (carriesIdentifier(Right) && carriesIdentifier(Left))
    return true;

  if (isCppOrObjC(Style)) {
    if (Left.is(tok::kw_operator))
      return Right.is(tok::coloncolon);
    // namespace [[deprecated]] a
    if (Left.is(tok::kw_namespace) && Right.is(tok::l_square))
      return true;
    // class [[nodiscard]] a, enum [[deprecated]] e, if (x) [[likely]] {,
    // else [[unlikely]] {
    if (Right.is(tok::l_square) && Right.Next &&
        Right.Next->is(tok::l_square)) {
      if (Left.isOneOf(tok::kw_class, tok::kw_struct, tok::kw_union,
                       tok::kw_enum, tok::kw_else))
        return true;
      if (Left.is(tok::r_paren) && Left.MatchingBracket) {
        const FormatToken *Before =
            Left.MatchingBracket->getPreviousNonComment();
        if (Before && Before->is(tok::kw_constexpr))
          Before = Before->getPreviousNonComment();
        if (Before && Before->is(tok::kw_if))
          return true;
      }
    }
  } else if (isProtoOrTextProto(Style)) {
    if (Right.is(tok::period) &&
        Left.isOneOf(Keywords.kw_optional, Keywords.kw_required,
                     Keywords.kw_repeated, Keywords.kw_extend))
      return true;
    if (Right.is(tok::l_paren) &&
        Left.isOneOf(Keywords.kw_returns, Keywords.kw_option))
      return true;
    if (Right.isOneOf(tok::l_brace, tok::less) &&
        Left.is(TokenType::SelectorName))
      return true;
  } else if (isJava(Style)) {
    if (Left.is(tok::r_square) && Right.is(tok::l_brace))
      return true;
    if (Left.is(Keywords.kw_synchronized) && Right.is(tok::l_paren))
      return Style.SpaceBeforeParens != SBPO::Never;
    if (Left.isOneOf(tok::kw_static, tok::kw_public, tok::kw_private,
                     tok::kw_protected, Keywords.kw_final, Keywords.kw_abstract,
                     Keywords.kw_native) &&
        Right.is(TokenType::TemplateOpener))
      return true;
  } else if (isJavaScript(Style)) {
    if (Left.is(TokenType::JsFatArrow))
      return true;
    // for await ( ...
    if (Right.is(tok::l_paren) && Left.is(Keywords.kw_await) && Left.Prev &&
        Left.Prev->is(tok::kw_for))
      return true;
    // async () => ...
    if (Left.is(Keywords.kw_async) && Right.is(tok::l_paren) &&
        Right.MatchingBracket) {
      const FormatToken *AfterParens =
          Right.MatchingBracket->getNextNonComment();
      if (AfterParens && AfterParens->is(TokenType::JsFatArrow))
        return true;
    }
    if ((Left.is(TokenType::TemplateString) && Left.Text.endswith("${")) ||
        (Right.is(TokenType::TemplateString) && Right.Text.startswith("}")))
      return false;
    // A tagged template: tag`text`.
    if (Left.is(tok::identifier) &&
        !Keywords.isJsOnlyKeyword(Left.getIdentifier()) &&
        Right.is(TokenType::TemplateString))
      return false;
    if (Right.is(tok::star) &&
        Left.isOneOf(Keywords.kw_function, Keywords.kw_yield))
      return false;
    // A generator method's star sticks to the name: `*items() {}`.
    if (isJsGeneratorMethodStar(Left, Keywords))
      return false;
    if (Right.isOneOf(tok::l_square, tok::l_brace) &&
        Left.isOneOf(Keywords.kw_function, Keywords.kw_yield,
                     Keywords.kw_extends, Keywords.kw_implements))
      return true;
    if (Right.is(tok::l_paren)) {
      // A decorator names no declaration: its arguments are spaced as a
      // call's, in a class body as at the top level, dotted or not.
      if (carriesIdentifier(Left) &&
          !Left.isOneOf(TokenType::JavaAnnotation,
                        TokenType::LeadingJavaAnnotation) &&
          (Line.MustBeDeclaration || (Left.Prev && Left.Prev->is(tok::period))))
        return false;
      if (namesLiteralMethod(Line, Left, Right, Keywords))
        return Style.SpaceBeforeParens == SBPO::Always;
      if (Left.isOneOf(tok::kw_throw, tok::kw_void, Keywords.kw_await,
                       Keywords.kw_typeof))
        return true;
    }
    bool AfterPeriod = Left.Prev && Left.Prev->is(tok::period);
    if ((Left.isOneOf(Keywords.kw_let, Keywords.kw_var, Keywords.kw_in,
                      tok::kw_const) ||
         (Left.is(Keywords.kw_of) && Left.Prev &&
          (carriesIdentifier(*Left.Prev) ||
           Left.Prev->isOneOf(tok::r_brace, tok::r_square)))) &&
        !AfterPeriod && !Right.isOneOf(tok::colon, tok::question))
      return true;
    if (Left.isOneOf(tok::kw_for, Keywords.kw_as) && AfterPeriod &&
        Right.is(tok::l_paren))
      return false;
    if (Left.is(Keywords.kw_as) &&
        Right.isOneOf(tok::l_square, tok::l_paren, tok::l_brace))
      return true;
    if (Left.is(tok::kw_default) && Left.Prev && Left.Prev->is(tok::kw_export))
      return true;
    if (Left.is(Keywords.kw_is) && Right.is(tok::l_brace))
      return true;
    if (Right.isOneOf(TokenType::JsTypeColon,
                      TokenType::JsTypeOptionalQuestion))
      return false;
    if (Left.is(TokenType::JsTypeOperator) ||
        Right.is(TokenType::JsTypeOperator))
      return false;
    if ((Left.is(tok::l_brace) || Right.is(tok::r_brace)) &&
        Line.FirstToken->isOneOf(tok::kw_export, Keywords.kw_import))
      return false;
    if (Left.is(tok::ellipsis))
      return false;
    if (Left.is(TokenType::TemplateCloser) &&
        !Right.isOneOf(tok::equal, tok::l_brace, tok::comma, tok::l_square,
                       Keywords.kw_implements, Keywords.kw_extends))
      return false;
    if (Right.is(TokenType::JsNonNullAssertion))
      return false;
    if (Left.is(TokenType::JsNonNullAssertion) &&
        Right.isOneOf(Keywords.kw_as, Keywords.kw_in))
      return true;
  }

  // Rules common to all languages. A rule added below needs its kinds or
  // types in SpaceRuleKinds.
  if (!mayTakeSpaceRule(Line, Left, Right))
    return spaceRequiredBetween(Line, Left, Right);
  if (Left.is(TokenType::ImplicitStringLiteral))
    return hadWhitespaceBefore(Right);
  if (Line.Kind == LineKind::ObjCProperty &&
      (Left.is(tok::equal) || Right.is(tok::equal)))
    return false;
  if (Line.Kind == LineKind::ObjCMethodDecl) {
    if (Left.is(TokenType::ObjCMethodSpecifier))
      return true;
    if (Left.is(tok::r_paren) && Right.is(tok::identifier))
      return false;
  }
  if (Left.isOneOf(TokenType::TrailingReturnArrow, TokenType::LambdaArrow) ||
      Right.isOneOf(TokenType::TrailingReturnArrow, TokenType::LambdaArrow))
    return true;
  if (Right.is(TokenType::OverloadedOperatorLParen))
    return Style.SpaceBeforeParens == SBPO::Always;
  if (Left.is(tok::comma))
    return true;
  if (Right.is(tok::comma))
    return false;
  if (Right.isOneOf(TokenType::CtorInitializerColon,
                    TokenType::ObjCBlockLParen))
    return true;
  if (Right.is(tok::colon)) {
    const FormatToken *AfterColon = Right.getNextNonComment();
    if (Line.FirstToken->isOneOf(tok::kw_case, tok::kw_default) ||
        !AfterColon || AfterColon->is(tok::semi) ||
        Right.is(TokenType::ObjCMethodExpr) || Left.is(tok::question))
      return false;
    if (Right.is(TokenType::InlineASMColon) && Left.is(tok::coloncolon))
      return false;
    if (Right.is(TokenType::DictLiteral))
      return Style.SpacesInContainerLiterals;
    return true;
  }
  if (Left.is(TokenType::CastRParen))
    return Style.SpaceAfterCStyleCast ||
           Right.isOneOf(TokenType::BinaryOperator, TokenType::SelectorName);
  if (Left.is(TokenType::UnaryOperator))
    return Right.is(TokenType::BinaryOperator) || wouldFuse(Left, Right, Style);
  if (Left.is(tok::greater) && Right.is(tok::greater))
    return Left.is(TokenType::TemplateCloser) &&
           Right.is(TokenType::TemplateCloser) &&
           (Style.Standard != FormatStyle::LanguageStandard::Cpp11 ||
            Style.SpacesInAngles);
  if (Right.isOneOf(tok::arrow, tok::periodstar, tok::arrowstar) ||
      Left.isOneOf(tok::period, tok::arrow, tok::periodstar, tok::arrowstar) ||
      (Right.is(tok::period) &&
       Right.isNot(TokenType::DesignatedInitializerPeriod)))
    return false;
  if (!Style.SpaceBeforeAssignmentOperators &&
      precedenceOf(Right) == prec::Assignment)
    return false;
  if (Right.is(tok::coloncolon) && !Left.isOneOf(tok::comment, tok::l_brace)) {
    if (Left.is(tok::identifier))
      return hadWhitespaceBefore(Right);
    // "<::" would read as the digraph "<:".
    if (Left.is(TokenType::TemplateOpener) &&
        Style.Standard == FormatStyle::LanguageStandard::Cpp03)
      return true;
    if (Left.isOneOf(tok::l_paren, tok::r_paren, tok::l_square,
                     tok::kw___super))
      return false;
    return !Left.isOneOf(TokenType::TemplateCloser, TokenType::TemplateOpener);
  }
  if (Left.is(TokenType::TemplateOpener) != Right.is(TokenType::TemplateCloser))
    return Style.SpacesInAngles;
  if (Right.is(TokenType::StructuredBindingLSquare)) {
    if (Left.isOneOf(tok::amp, tok::ampamp))
      return Style.PointerAlignment != PAS::Right;
    return true;
  }
  if (Right.isOneOf(tok::amp, tok::ampamp) && Right.Next &&
      Right.Next->is(TokenType::StructuredBindingLSquare))
    return Style.PointerAlignment != PAS::Left;
  if (Right.is(TokenType::BinaryOperator) && Left.isNot(tok::l_paren))
    return true;
  if (Left.isOneOf(TokenType::BinaryOperator, TokenType::ConditionalExpr) &&
      Right.isNot(tok::r_paren))
    return true;
  if (Left.is(TokenType::TemplateCloser) && Right.is(tok::l_paren)) {
    if (Right.is(TokenType::FunctionTypeLParen))
      return spaceRequiredBetween(Line, Left, Right);
    return Style.SpaceBeforeParens == SBPO::Always;
  }
  if (Right.is(TokenType::TemplateOpener) && Left.is(tok::r_paren) &&
      Left.MatchingBracket &&
      Left.MatchingBracket->is(TokenType::OverloadedOperatorLParen))
    return false;
  if (Right.is(tok::less) && Left.isNot(tok::l_paren)) {
    if (FirstCode && FirstCode->is(tok::hash))
      return true;
  }
  // A word glued to a regular expression literal reads as its flags: one
  // that stood apart stays apart (`/x/ in y`), flags stay on (`/x/g`).
  if (Left.is(TokenType::RegexLiteral) && !Right.Text.empty() &&
      (isIdentifierBody(static_cast<unsigned char>(Right.Text[0]),
                        /*AllowDollar=*/true) ||
       static_cast<unsigned char>(Right.Text[0]) >= 0x80))
    return hadWhitespaceBefore(Right);
  if (Left.is(TokenType::RegexLiteral) ||
      Right.is(TokenType::TrailingUnaryOperator))
    return false;
  return spaceRequiredBetween(Line, Left, Right);
}

bool TokenAnnotator::spaceRequiredBetween(const AnnotatedLine &Line,
                                          const FormatToken &Left,
                                          const FormatToken &Right) {
  using PAS = FormatStyle::PointerAlignmentStyle;

  if (Left.is(tok::kw_return) && Right.isNot(tok::semi))
    return true;
  if (isJava(Style) && Left.is(Keywords.kw_assert))
    return true;
  if (Style.ObjCSpaceAfterProperty && Line.Kind == LineKind::ObjCProperty &&
      Left.isObjCAtKeyword(tok::objc_property))
    return true;
  if (Right.is(tok::hashhash))
    return Left.is(tok::hash);
  // "#" glued to "@" reads as the one token "#@" on the next run, also
  // where "@" begins a string ("@\"s\"").
  if (Left.is(tok::hash) && Right.Text.startswith("@"))
    return true;
  if (Left.isOneOf(tok::hash, tok::hashhash))
    return Right.is(tok::hash);
  if (Left.is(tok::l_paren) && Right.is(tok::r_paren))
    return Style.SpaceInEmptyParentheses;
  if (Left.is(tok::l_paren) || Right.is(tok::r_paren))
    return (Right.is(TokenType::CastRParen) ||
            (Left.MatchingBracket &&
             Left.MatchingBracket->is(TokenType::CastRParen)))
               ? Style.SpacesInCStyleCastParentheses
               : Style.SpacesInParentheses;
  if (Right.isOneOf(tok::semi, tok::comma))
    return false;
  if (Right.is(tok::less)) {
    // Otherwise the chain goes on; the "<" rule below answers no.
    if (Line.Kind == LineKind::ObjCDecl && Style.ObjCSpaceBeforeProtocolList)
      return true;
    if (Left.is(tok::kw_template))
      return Style.SpaceAfterTemplateKeyword;
  }
  if (Left.isOneOf(tok::exclaim, tok::tilde))
    return false;
  // A keyword naming an annotation, `@default.x`, is spelled as a name.
  if (Left.is(tok::at) &&
      (Right.isOneOf(tok::identifier, tok::l_paren, tok::l_brace, tok::kw_true,
                     tok::kw_false, TokenType::JavaAnnotation,
                     TokenType::LeadingJavaAnnotation) ||
       isLiteral(Right)))
    return false;
  if (Left.is(tok::colon))
    return Left.isNot(TokenType::ObjCMethodExpr);
  if (Left.is(tok::coloncolon))
    return false;
  if (Left.is(tok::less) || Right.isOneOf(tok::less, tok::greater))
    return false;
  if (Right.is(tok::ellipsis))
    return isLiteral(Left) || (Left.is(tok::identifier) && Left.Prev &&
                               Left.Prev->is(tok::kw_case));
  if (Left.is(tok::l_square) && Right.is(tok::amp))
    return false;
  if (Right.is(TokenType::PointerOrReference)) {
    if (Left.is(tok::r_paren) && Line.MightBeFunctionDeclaration) {
      // decltype(x) & and typeof(x) & are types, not declarators.
      const FormatToken *BeforeParens =
          Left.MatchingBracket ? Left.MatchingBracket->getPreviousNonComment()
                               : nullptr;
      return !(BeforeParens &&
               BeforeParens->isOneOf(tok::kw_decltype, Keywords.kw_typeof));
    }
    if (isLiteral(Left))
      return true;
    if (Left.is(TokenType::PointerOrReference))
      return false;
    if (Style.PointerAlignment != PAS::Left)
      return true;
    return Line.IsMultiVarDeclaration &&
           (Left.nestingDepth() == 0 ||
            (Left.nestingDepth() == 1 && Line.FirstToken->is(tok::kw_for)));
  }
  if (Right.is(TokenType::FunctionTypeLParen) &&
      (Left.isNot(TokenType::PointerOrReference) ||
       (Style.PointerAlignment != PAS::Right && !Line.IsMultiVarDeclaration)))
    return true;
  if (Left.is(TokenType::PointerOrReference)) {
    if (isLiteral(Right) || Right.is(TokenType::BlockComment) ||
        (Right.isOneOf(Keywords.kw_override, Keywords.kw_final) &&
         Right.isNot(TokenType::StartOfName)) ||
        (Right.is(tok::l_brace) && Right.Brace == BraceKind::Block))
      return true;
    if (Right.is(tok::l_paren) || Right.is(TokenType::ArraySubscriptLSquare))
      return false;
    if (Style.PointerAlignment == PAS::Right || Line.IsMultiVarDeclaration ||
        !Left.Prev)
      return false;
    return !Left.Prev->isOneOf(tok::coloncolon, tok::l_paren);
  }
  if (Left.is(tok::l_square)) {
    if (Left.is(TokenType::ArrayInitializerLSquare))
      return Style.SpacesInContainerLiterals && Right.isNot(tok::r_square);
    if (Left.isOneOf(TokenType::ArraySubscriptLSquare,
                     TokenType::StructuredBindingLSquare))
      return Style.SpacesInSquareBrackets && Right.isNot(tok::r_square);
    return false;
  }
  if (Right.is(tok::r_square)) {
    const FormatToken *Open = Right.MatchingBracket;
    return Open && ((Style.SpacesInContainerLiterals &&
                     Open->is(TokenType::ArrayInitializerLSquare)) ||
                    (Style.SpacesInSquareBrackets &&
                     Open->isOneOf(TokenType::ArraySubscriptLSquare,
                                   TokenType::StructuredBindingLSquare)));
  }
  if (Right.is(tok::l_square) &&
      !Right.isOneOf(TokenType::ObjCMethodExpr, TokenType::LambdaLSquare,
                     TokenType::DesignatedInitializerLSquare,
                     TokenType::StructuredBindingLSquare) &&
      !Left.isOneOf(tok::numeric_constant, TokenType::DictLiteral))
    return false;
  if (Left.is(tok::l_brace) && Right.is(tok::r_brace))
    return !Left.childLines().empty();
  if ((Left.is(tok::l_brace) && Left.Brace != BraceKind::Block) ||
      (Right.is(tok::r_brace) && Right.MatchingBracket &&
       Right.MatchingBracket->Brace != BraceKind::Block))
    return !Style.Cpp11BracedListStyle;
  if (Left.is(TokenType::BlockComment))
    return !Left.Text.endswith("=*/");
  if (Right.is(tok::l_paren))
    return spaceRequiredBeforeParens(Line, Right);
  if (Left.is(tok::at) && Right.getIdentifier() &&
      Right.getIdentifier()->getObjCKeywordID() != tok::objc_not_keyword)
    return false;
  if (Right.is(TokenType::UnaryOperator)) {
    if (Left.isOneOf(tok::l_square, tok::l_paren, tok::at))
      return false;
    if (Left.is(tok::colon))
      return Left.isNot(TokenType::ObjCMethodExpr);
    return true;
  }
  if ((Left.isOneOf(tok::identifier, tok::r_square, tok::r_paren,
                    tok::greater) ||
       Left.isSimpleTypeSpecifier()) &&
      Right.is(tok::l_brace) && Right.getNextNonComment() &&
      Right.Brace != BraceKind::Block)
    return false;
  if (Left.is(tok::period) || Right.is(tok::period))
    return false;
  if (Right.is(tok::hash) && Left.is(tok::identifier) && Left.Text == "L")
    return false;
  if (Left.is(TokenType::TemplateCloser)) {
    if (Left.MatchingBracket && Left.MatchingBracket->Prev &&
        Left.MatchingBracket->Prev->is(tok::period))
      return false;
    return Right.isNot(tok::l_square);
  }
  return true;
}

bool TokenAnnotator::spaceRequiredBeforeParens(const AnnotatedLine &Line,
                                               const FormatToken &Right) const {
  using SBPO = FormatStyle::SpaceBeforeParensOptions;
  const FormatToken &Left = *Right.Prev;

  if ((Left.is(tok::r_paren) && Left.is(TokenType::AttributeParen)) ||
      Left.is(tok::semi) || Line.Kind == LineKind::ObjCDecl)
    return true;

  if (Style.SpaceBeforeParens != SBPO::Never) {
    if (Left.isOneOf(tok::kw_if, tok::kw_case, tok::kw_for, tok::kw_switch,
                     tok::kw_while, TokenType::ForEachMacro,
                     TokenType::ObjCForIn) ||
        (Left.is(tok::identifier) && Left.getPPKeywordID() == tok::pp_elif))
      return true;
    if (Left.is(tok::kw_constexpr)) {
      const FormatToken *Before = Left.getPreviousNonComment();
      if (Before && Before->is(tok::kw_if))
        return true;
    }
    if (Left.isOneOf(tok::kw_try, tok::kw_catch, tok::kw_new, tok::kw_delete,
                     Keywords.kw___except) &&
        (!Left.Prev || Left.Prev->isNot(tok::period)))
      return true;
  }

  return Style.SpaceBeforeParens == SBPO::Always &&
         (Left.is(tok::identifier) || Left.isFunctionLikeKeyword() ||
          Left.is(tok::r_paren)) &&
         Line.Kind != LineKind::PPDirective;
}

//===----------------------------------------------------------------------===//
// Line breaks
//===----------------------------------------------------------------------===//

// The layout writes a single line break before the `}` of a block inside
// a line (a lambda's, an Objective-C block's), so a blank line there is
// dropped: keeping the block broken for it joined the block on the next
// run.
static bool keepsBlankLineBefore(const FormatToken &Right) {
  return !(Right.is(tok::r_brace) && Right.MatchingBracket &&
           !Right.MatchingBracket->childLines().empty());
}

// Whether one of mustBreakBefore's rules from the comment rule on could
// hold between Left and Right: each of them needs one of these kinds, types
// or flags, and most pairs of tokens have none.
static bool mayBreakLate(const FormatToken &Left, const FormatToken &Right) {
  switch (Right.getKind()) {
  case tok::comment:
  case tok::lessless:
  case tok::string_literal:
  case tok::l_brace:
    return true;
  default:
    break;
  }
  switch (Left.getKind()) {
  case tok::comment:
  case tok::l_brace:
  case tok::less:
    return true;
  default:
    break;
  }
  switch (Right.SyntacticType) {
  case TokenType::CtorInitializerColon:
  case TokenType::CtorInitializerComma:
  case TokenType::InheritanceComma:
  case TokenType::InlineASMBrace:
    return true;
  default:
    break;
  }
  switch (Left.SyntacticType) {
  case TokenType::ObjCBlockLBrace:
  case TokenType::LeadingJavaAnnotation:
    return true;
  default:
    return Left.UnterminatedLiteral || Left.EndsTemplateDeclaration;
  }
}

bool TokenAnnotator::mustBreakBefore(const AnnotatedLine &Line,
                                     const FormatToken &Right) {
  const FormatToken &Left = *Right.Prev;
  using SFS = FormatStyle::ShortFunctionStyle;

  // Escaped blank lines between a macro's name and its parameter list are
  // spliced away; kept, they would indent the `(` and start the body there.
  if (Right.newlineCountBefore() > 1 && Style.MaxEmptyLinesToKeep != 0 &&
      keepsBlankLineBefore(Right) && !followsMacroName(Line, Right))
    return true;

  if (isJava(Style)) {
    if (Right.is(tok::plus) && Left.isStringLiteral() && Right.Next &&
        Right.Next->isStringLiteral())
      return true;
  } else if (isJavaScript(Style)) {
    if (Right.isStringLiteral() && Left.is(tok::plus) && Left.Prev &&
        Left.Prev->isStringLiteral())
      return true;
    const FormatToken *First = Line.FirstToken;
    if (Left.is(tok::l_brace) && Left.is(TokenType::DictLiteral) &&
        Line.Level == 0 && Left.Prev && Left.Prev->is(tok::equal) &&
        Left.Prev->isNot(TokenType::JsFatArrow) &&
        First->isOneOf(tok::identifier, Keywords.kw_import, tok::kw_export,
                       tok::kw_const) &&
        !First->isOneOf(Keywords.kw_var, Keywords.kw_let))
      // Object literals at the top level of a module; after `=>` the braces
      // hold a function type's object type.
      return true;
    if (Left.is(tok::l_brace) && Left.isNot(TokenType::DictLiteral) &&
        Line.Level == 0) {
      // enum, const enum, export enum and export const enum bodies.
      const FormatToken *Tok = First;
      if (Tok->is(tok::kw_export))
        Tok = Tok->Next;
      if (Tok && Tok->is(tok::kw_const))
        Tok = Tok->Next;
      if (Tok && Tok->is(tok::kw_enum))
        return true;
    }
    if (Left.is(tok::l_brace) && Right.is(tok::r_brace) &&
        !Left.childLines().empty()) {
      SFS Short = Style.AllowShortFunctionsOnASingleLine;
      if (Short == SFS::None || Short == SFS::Empty)
        return true;
      return Left.nestingDepth() == 0 && Line.Level == 0 &&
             (Short == SFS::InlineOnly || Short == SFS::Inline);
    }
  } else if (isCppOrObjC(Style) || isProtoOrTextProto(Style)) {
    // Text protos too: a string broken to fit comes back as adjacent pieces,
    // which must keep the lines they were given.
    if (Left.isStringLiteral() && Right.isStringLiteral())
      return true;
  }

  if (!(Line.Kind == LineKind::Import && !Style.JavaScriptWrapImports)) {
    // A trailing comma or comment keeps a braced list broken.
    auto IsListOpener = [&](const FormatToken &Tok) {
      return Tok.isOneOf(tok::l_brace, TokenType::ArrayInitializerLSquare) ||
             (isJavaScript(Style) && Tok.is(tok::l_paren));
    };
    const FormatToken *Before = nullptr;
    if (IsListOpener(Left) && Left.Brace != BraceKind::Block &&
        Left.MatchingBracket)
      Before = Left.MatchingBracket->Prev;
    else if (Right.MatchingBracket && IsListOpener(*Right.MatchingBracket))
      Before = &Left;
    if (Before && (Before->is(tok::comma) || Before->isTrailingComment()))
      return true;
  }

  if (!mayBreakLate(Left, Right))
    return false;
  if (Right.is(tok::comment))
    return Left.Brace != BraceKind::BracedInit &&
           Left.isNot(TokenType::CtorInitializerColon) &&
           Right.newlineCountBefore() > 0 && Right.HasUnescapedNewlineBefore;
  if (Left.isTrailingComment())
    return true;
  if (Left.UnterminatedLiteral)
    return true;
  if (Right.is(tok::lessless) && Left.isStringLiteral() && Right.Next &&
      Right.Next->isStringLiteral())
    return true;
  if (Left.EndsTemplateDeclaration && Left.MatchingBracket &&
      Left.MatchingBracket->nestingDepth() == 0 &&
      Style.AlwaysBreakTemplateDeclarations)
    return true;
  if (Right.isOneOf(TokenType::CtorInitializerColon,
                    TokenType::CtorInitializerComma) &&
      Style.BreakConstructorInitializers ==
          FormatStyle::ConstructorInitializerBreakingStyle::BeforeComma &&
      !Style.ConstructorInitializerAllOnOneLineOrOnePerLine)
    return true;
  if (Right.is(TokenType::InheritanceComma) &&
      Style.BreakBeforeInheritanceComma)
    return true;
  if (Right.is(tok::string_literal) && Right.Text.startswith("R\""))
    return Right.newlineCountBefore() > 0;
  if (Style.Language == LK::Proto && Right.nestingDepth() == 1 &&
      (Left.is(tok::l_brace) ||
       (Left.is(tok::less) && Left.Prev && Left.Prev->is(tok::equal))))
    return true;
  if (Right.is(TokenType::InlineASMBrace))
    return Right.HasUnescapedNewlineBefore;
  if (isBlockBrace(Left) || isBlockBrace(Right))
    return ((startsWith(FirstCode, tok::kw_enum) ||
             startsWith(FirstCode, tok::kw_typedef, tok::kw_enum)) &&
            Style.BraceWrapping.AfterEnum) ||
           (startsWith(FirstCode, tok::kw_class) &&
            Style.BraceWrapping.AfterClass) ||
           (startsWith(FirstCode, tok::kw_struct) &&
            Style.BraceWrapping.AfterStruct);
  if (Left.is(TokenType::ObjCBlockLBrace) &&
      !Style.AllowShortBlocksOnASingleLine)
    return true;
  if ((isJava(Style) || isJavaScript(Style)) &&
      Left.is(TokenType::LeadingJavaAnnotation) &&
      !Right.isOneOf(TokenType::LeadingJavaAnnotation, tok::l_paren) &&
      !Right.opensCallTypeArguments() &&
      (Line.LastToken->is(tok::l_brace) ||
       Style.BreakAfterJavaFieldAnnotations))
    return true;
  return false;
}

namespace {
/// The kinds and types of the tokens on either side that can satisfy one of
/// canBreakBefore's rules between the language rules and the last one. The
/// chain is walked for nearly every token and most pairs name none of them:
/// those go straight to the last rule, which is where the chain ends for
/// them.
struct BreakRuleKinds {
  bool LeftKind[tok::NUM_TOKENS] = {};
  bool RightKind[tok::NUM_TOKENS] = {};
  bool LeftType[256] = {};
  bool RightType[256] = {};

  BreakRuleKinds() {
    for (tok::TokenKind K : {tok::question, tok::colon, tok::kw_operator,
                             tok::equal, tok::l_paren, tok::greater, tok::less})
      LeftKind[K] = true;
    for (unsigned K = 0; K != tok::NUM_TOKENS; ++K)
      if (getBinOpPrecedence(static_cast<tok::TokenKind>(K),
                             /*GreaterThanIsOperator=*/true,
                             /*CXX11=*/true) > prec::Comma &&
          K != tok::lessless && K != tok::arrowstar)
        LeftKind[K] = true;
    for (tok::TokenKind K :
         {tok::kw_operator, tok::comment, tok::question, tok::colon,
          tok::r_paren, tok::r_square, tok::r_brace, tok::kw___attribute,
          tok::string_literal, tok::kw_typename})
      RightKind[K] = true;
    for (TokenType T :
         {TokenType::JavaAnnotation, TokenType::LeadingJavaAnnotation,
          TokenType::PointerOrReference, TokenType::ConditionalExpr,
          TokenType::FunctionAnnotationRParen,
          TokenType::RangeBasedForLoopColon, TokenType::TemplateCloser,
          TokenType::UnaryOperator, TokenType::TrailingAnnotation,
          TokenType::CtorInitializerColon, TokenType::CtorInitializerComma,
          TokenType::InheritanceComma, TokenType::ArrayInitializerLSquare,
          TokenType::BinaryOperator})
      LeftType[static_cast<uint8_t>(T)] = true;
    for (TokenType T :
         {TokenType::PointerOrReference, TokenType::StartOfName,
          TokenType::FunctionDeclarationName, TokenType::ConditionalExpr,
          TokenType::InheritanceColon, TokenType::ObjCMethodExpr,
          TokenType::SelectorName, TokenType::RangeBasedForLoopColon,
          TokenType::OverloadedOperatorLParen, TokenType::OverloadedOperator,
          TokenType::ImplicitStringLiteral, TokenType::TemplateCloser,
          TokenType::CtorInitializerColon, TokenType::CtorInitializerComma,
          TokenType::InheritanceComma, TokenType::BinaryOperator})
      RightType[static_cast<uint8_t>(T)] = true;
  }
};
const BreakRuleKinds BreakKinds;

/// Whether a rule of canBreakBefore before its last one may apply to the
/// pair; false only where none can.
bool mayTakeBreakRule(const AnnotatedLine &Line, const FormatToken &Left,
                      const FormatToken &Right) {
  if (BreakKinds.LeftKind[Left.getKind()] ||
      BreakKinds.RightKind[Right.getKind()] ||
      BreakKinds.LeftType[static_cast<uint8_t>(Left.SyntacticType)] ||
      BreakKinds.RightType[static_cast<uint8_t>(Right.SyntacticType)] ||
      Left.EndsTemplateDeclaration)
    return true;
  if (Left.is(tok::r_paren) && Line.Kind == LineKind::ObjCProperty)
    return true;
  return Right.is(tok::identifier) && Right.Next &&
         Right.Next->isOneOf(TokenType::ObjCMethodExpr, TokenType::DictLiteral);
}

/// canBreakBefore's last rule.
bool breaksByLastRule(const FormatToken &Left, const FormatToken &Right) {
  return Left.isOneOf(tok::comma, tok::coloncolon, tok::semi, tok::l_brace,
                      tok::kw_class, tok::kw_struct, tok::comment) ||
         Right.isMemberAccess() ||
         Right.isOneOf(TokenType::TrailingReturnArrow, TokenType::LambdaArrow,
                       tok::lessless, tok::colon, tok::l_square, tok::at) ||
         (Left.is(tok::r_paren) &&
          Right.isOneOf(tok::identifier, tok::kw_const)) ||
         (Left.is(tok::l_paren) && Right.isNot(tok::r_paren)) ||
         (Left.is(TokenType::TemplateOpener) &&
          Right.isNot(TokenType::TemplateCloser));
}
} // namespace

bool TokenAnnotator::breakEndsJSStatementAtCurrent() const {
  // Comments are blanks here: the break lies between the code around them.
  const FormatToken *Previous = CodeBeforeCurrent;
  if (!Previous)
    return false;
  const FormatToken *Next = CodeFromCurrent;
  if (!Next)
    return false;
  // Punctuation ends no statement before it but `!`, `++`, `--` and `@`,
  // and after it only `]`, `)`, `}`, `++`, `--`, `!` and `>` do: the common
  // case costs two range tests.
  if ((tok::isPunctuator(Next->getKind()) &&
       !Next->isOneOf(tok::exclaim, tok::plusplus, tok::minusminus, tok::at)) ||
      (tok::isPunctuator(Previous->getKind()) &&
       !Previous->isOneOf(tok::r_square, tok::r_paren, tok::plusplus,
                          tok::minusminus, tok::r_brace, tok::exclaim,
                          tok::greater)))
    return false;
  if (!UnwrappedLineParser::breakEndsJSStatementAt(Keywords, *Previous, *Next,
                                                   FirstCode))
    return false;
  // A decorator that the line's code before Right ends may precede the
  // next value.
  if (!AtBeforeCurrent ||
      !(Previous->is(tok::r_paren) || tok::isLiteral(Previous->getKind()) ||
        Previous->isOneOf(tok::kw_true, tok::kw_false) ||
        UnwrappedLineParser::mustBeJSIdent(Keywords, Previous)))
    return true;
  UnwrappedLineParser::JSDecoratorWalk Walk;
  for (const FormatToken *T = Previous; T; T = T->getPreviousNonComment())
    if (!Walk.step(*T))
      return !Walk.Open;
  return true;
}

bool TokenAnnotator::canBreakBefore(const AnnotatedLine &Line,
                                    const FormatToken &Right) {
  const FormatToken &Left = *Right.Prev;
  // Nor before the comments that start a directive's line, nor before the
  // `#` after them (no code is before Right then): an escaped break there
  // would move the `#` to where the next run lays it out anew.
  if (HashAfterComments && !CodeBeforeCurrent)
    return false;
  using BOS = FormatStyle::BinaryOperatorStyle;
  using CIBS = FormatStyle::ConstructorInitializerBreakingStyle;

  if (isJava(Style)) {
    if (Left.isOneOf(Keywords.kw_throws, Keywords.kw_extends,
                     Keywords.kw_implements))
      return false;
    if (Right.isOneOf(Keywords.kw_throws, Keywords.kw_extends,
                      Keywords.kw_implements))
      return true;
  } else if (isJavaScript(Style)) {
    // A line break would end the statement after these. The modifiers
    // "override", "declare" and "accessor" are words too: a member's name
    // after a break would start a statement of its own.
    const FormatToken *NonComment = CodeBeforeCurrent;
    if (NonComment &&
        (NonComment->isOneOf(
             tok::kw_return, tok::kw_continue, tok::kw_break, tok::kw_throw,
             tok::kw_static, tok::kw_public, tok::kw_private, tok::kw_protected,
             Keywords.kw_yield, Keywords.kw_interface, Keywords.kw_type,
             Keywords.kw_readonly, Keywords.kw_abstract, Keywords.kw_get,
             Keywords.kw_set, Keywords.kw_async, Keywords.kw_await,
             Keywords.kw_override, Keywords.kw_declare) ||
         (NonComment->is(tok::identifier) && NonComment->Text == "accessor")))
      return false;
    // A type operator keeps its operand: `keyof T`, `infer U`.
    if (NonComment && NonComment->is(tok::identifier) &&
        (NonComment->Text == "keyof" || NonComment->Text == "infer"))
      return false;
    // Nor where the next run would end the statement at the break: between
    // two values, say, which only a missing operator or semicolon puts
    // side by side.
    if (breakEndsJSStatementAtCurrent())
      return false;
    // A generator method's star starts the member, as its name would, and
    // stays with the name.
    if (isJsGeneratorMethodStar(Right, Keywords))
      return true;
    if (isJsGeneratorMethodStar(Left, Keywords))
      return false;
    // Nor after a period of a dotted decorator name: `@a.b(1)` reads as
    // one word. Before the period a break stays allowed, as a name that
    // runs past the limit must break there.
    if (Left.is(tok::period) &&
        Left.isOneOf(TokenType::JavaAnnotation,
                     TokenType::LeadingJavaAnnotation) &&
        Right.isOneOf(TokenType::JavaAnnotation,
                      TokenType::LeadingJavaAnnotation))
      return false;
    if (carriesIdentifier(Left) && Right.is(tok::l_square)) {
      const FormatToken *AfterSquare = Right.getNextNonComment();
      if (AfterSquare && AfterSquare->is(tok::r_square))
        return false;
    }
    if (Left.is(TokenType::JsTypeColon))
      return true;
    if (Left.is(TokenType::JsFatArrow) && Right.is(tok::l_brace))
      return false;
    if (Right.is(Keywords.kw_is) && Right.nestingDepth() == 0)
      return false;
    if (Left.is(Keywords.kw_in))
      return Style.BreakBeforeBinaryOperators == BOS::None;
    if (Right.is(Keywords.kw_in))
      return Style.BreakBeforeBinaryOperators != BOS::None;
    if (Right.is(Keywords.kw_as))
      return false;
    if (Left.is(Keywords.kw_as) || Left.is(TokenType::JsNonNullAssertion))
      return true;
    if (Left.is(Keywords.kw_declare) &&
        Right.isOneOf(Keywords.kw_module, Keywords.kw_function,
                      Keywords.kw_interface, Keywords.kw_type, Keywords.kw_var,
                      Keywords.kw_let, tok::kw_namespace, tok::kw_class,
                      tok::kw_enum, tok::kw_const))
      return false;
    if (Left.isOneOf(Keywords.kw_module, tok::kw_namespace) &&
        (Right.is(tok::identifier) || Right.isStringLiteral()))
      return false;
    if (Right.is(TokenType::TemplateString) && Right.closesScope())
      return false;
    if (Left.is(TokenType::TemplateString) && Left.opensScope())
      return true;
  }

  if (Left.is(tok::at))
    return false;
  if (Left.isObjCAtKeyword(tok::objc_interface))
    return false;
  // A rule added below needs its kinds or types in BreakRuleKinds.
  if (!mayTakeBreakRule(Line, Left, Right))
    return breaksByLastRule(Left, Right);
  // Nor before a decorator's arguments or type arguments, `@a<T>(1)`.
  if (Left.isOneOf(TokenType::JavaAnnotation, TokenType::LeadingJavaAnnotation))
    return Right.isNot(tok::l_paren) && !Right.opensCallTypeArguments();
  if (Right.is(TokenType::PointerOrReference))
    return Line.IsMultiVarDeclaration ||
           (Style.PointerAlignment ==
                FormatStyle::PointerAlignmentStyle::Right &&
            !(Right.Next &&
              Right.Next->is(TokenType::FunctionDeclarationName)));
  if (Right.isOneOf(TokenType::StartOfName, TokenType::FunctionDeclarationName,
                    tok::kw_operator))
    return true;
  if (Left.is(TokenType::PointerOrReference))
    return false;
  // A closing brace that starts its line ends no list: broken off, the
  // comment after it (a namespace's end comment, say, on a brace the
  // parser took for a list's when the braces do not pair) is no longer the
  // brace's on the next run. In a directive any comment counts: broken
  // before and after, it trails its escaped line on the next run.
  if (Right.isTrailingComment() || InTrailingComments ||
      (Right.is(tok::comment) && Line.InPPDirective))
    return (Left.Brace == BraceKind::BracedInit &&
            (Left.Prev || Left.isNot(tok::r_brace))) ||
           (Left.is(TokenType::CtorInitializerColon) &&
            Style.BreakConstructorInitializers == CIBS::AfterColon);
  if (Left.is(tok::question) && Right.is(tok::colon))
    return false;
  if (Right.isOneOf(TokenType::ConditionalExpr, tok::question))
    return Style.BreakBeforeTernaryOperators;
  if (Left.isOneOf(TokenType::ConditionalExpr, tok::question))
    return !Style.BreakBeforeTernaryOperators;
  if (Right.is(TokenType::InheritanceColon))
    return true;
  if (Right.is(TokenType::ObjCMethodExpr) && Right.isNot(tok::r_square) &&
      Left.isNot(TokenType::SelectorName))
    return true;
  if (Right.is(tok::colon) && !Right.isOneOf(TokenType::CtorInitializerColon,
                                             TokenType::InlineASMColon))
    return false;
  if (Left.is(tok::colon) &&
      Left.isOneOf(TokenType::DictLiteral, TokenType::ObjCMethodExpr))
    return true;
  if (Right.is(TokenType::SelectorName) ||
      (Right.is(tok::identifier) && Right.Next &&
       Right.Next->is(TokenType::ObjCMethodExpr)))
    return Left.isNot(tok::period);
  if (Left.is(tok::r_paren) && Line.Kind == LineKind::ObjCProperty)
    return true;
  if (Left.is(TokenType::FunctionAnnotationRParen) ||
      Left.EndsTemplateDeclaration)
    return true;
  if (Right.isOneOf(TokenType::RangeBasedForLoopColon,
                    TokenType::OverloadedOperatorLParen,
                    TokenType::OverloadedOperator))
    return false;
  if (Left.is(TokenType::RangeBasedForLoopColon))
    return true;
  if (Left.is(TokenType::TemplateCloser))
    return Right.is(TokenType::TemplateOpener);
  if (Left.isOneOf(TokenType::UnaryOperator, tok::kw_operator))
    return false;
  if (Left.is(tok::equal) && Left.nestingDepth() == 0 &&
      Line.Kind == LineKind::VirtualFunctionDecl &&
      !Right.isOneOf(tok::kw_default, tok::kw_delete))
    return false;
  if (Left.is(tok::l_paren) &&
      (Left.is(TokenType::AttributeParen) ||
       (Left.Prev &&
        Left.Prev->isOneOf(TokenType::BinaryOperator, TokenType::CastRParen))))
    return false;
  if (Right.isOneOf(TokenType::ImplicitStringLiteral, TokenType::TemplateCloser,
                    tok::r_paren))
    return false;
  if (Right.is(tok::r_square) && Right.MatchingBracket &&
      Right.MatchingBracket->is(TokenType::LambdaLSquare))
    return false;
  if (Right.is(tok::r_brace))
    return Right.MatchingBracket &&
           Right.MatchingBracket->Brace == BraceKind::Block;
  if (Left.is(TokenType::TrailingAnnotation))
    return !Right.isOneOf(tok::l_brace, tok::semi, tok::equal, tok::l_paren,
                          tok::less, tok::coloncolon);
  if (Right.is(tok::kw___attribute))
    return true;
  if (Left.is(tok::identifier) && Right.is(tok::string_literal))
    return true;
  if (Right.is(tok::identifier) && Right.Next &&
      Right.Next->is(TokenType::DictLiteral))
    return true;
  if (Left.is(TokenType::CtorInitializerColon))
    return Style.BreakConstructorInitializers == CIBS::AfterColon;
  if (Right.is(TokenType::CtorInitializerColon))
    return Style.BreakConstructorInitializers != CIBS::AfterColon;
  if (Left.is(TokenType::CtorInitializerComma) &&
      Style.BreakConstructorInitializers == CIBS::BeforeComma)
    return false;
  if (Right.is(TokenType::CtorInitializerComma) &&
      Style.BreakConstructorInitializers == CIBS::BeforeComma)
    return true;
  if (Left.is(TokenType::InheritanceComma) && Style.BreakBeforeInheritanceComma)
    return false;
  if (Right.is(TokenType::InheritanceComma) &&
      Style.BreakBeforeInheritanceComma)
    return true;
  if ((Left.is(tok::greater) && Right.is(tok::greater)) ||
      (Left.is(tok::less) && Right.is(tok::less)))
    return false;
  if (Right.is(TokenType::BinaryOperator) &&
      (Style.BreakBeforeBinaryOperators == BOS::All ||
       (Style.BreakBeforeBinaryOperators == BOS::NonAssignment &&
        precedenceOf(Right) != prec::Assignment)))
    return true;
  if (Left.is(TokenType::ArrayInitializerLSquare))
    return true;
  if (Right.is(tok::kw_typename) && Left.isNot(tok::kw_const))
    return true;
  if ((Left.isBinaryOperator() || Left.is(TokenType::BinaryOperator)) &&
      !Left.isOneOf(tok::lessless, tok::arrowstar) &&
      (Style.BreakBeforeBinaryOperators == BOS::None ||
       (Style.BreakBeforeBinaryOperators == BOS::NonAssignment &&
        precedenceOf(Left) == prec::Assignment)))
    return true;
  return breaksByLastRule(Left, Right);
}

//===----------------------------------------------------------------------===//
// Comment line levels
//===----------------------------------------------------------------------===//

void TokenAnnotator::setCommentLineLevels(
    ovra::SmallVectorImpl<AnnotatedLine *> &Lines) {
  // Each list of lines is walked on its own with a fresh reference, so the
  // nested lists can wait on a work list instead of recursing as deep as
  // the blocks nest.
  ovra::SmallVector<std::pair<AnnotatedLine *const *, size_t>, 8> Work;
  Work.push_back({Lines.data(), Lines.size()});
  while (!Work.empty()) {
    AnnotatedLine *const *List = Work.back().first;
    size_t Size = Work.back().second;
    Work.pop_back();

    const AnnotatedLine *Ref = nullptr;
    for (size_t I = Size; I-- > 0;) {
      AnnotatedLine *L = List[I];
      // The walk reads a token or so per line, backwards: the hardware
      // would not fetch the next one ahead.
      if (I >= 8)
        __builtin_prefetch(List[I - 8]->FirstToken);
      bool CommentLine = true;
      for (const FormatToken *Tok = L->FirstToken; Tok; Tok = Tok->Next) {
        if (Tok->isNot(tok::comment)) {
          CommentLine = false;
          break;
        }
      }
      // Code that followed the comment on its last line was broken off
      // into a line of its own: the comment keeps that line's level, as
      // when they shared one. A directive places such comments itself.
      bool TakesLevel = false;
      if (CommentLine && Ref) {
        const FormatToken &Next = *Ref->FirstToken;
        unsigned Newlines = Next.newlineCountBefore();
        TakesLevel = Newlines <= 1 &&
                     ((Newlines == 0 && Ref->Kind != LineKind::PPDirective) ||
                      Next.sourceColumn() == L->FirstToken->sourceColumn());
      }
      if (TakesLevel) {
        const bool Directive =
            Ref->Kind == LineKind::Import || Ref->Kind == LineKind::PPDirective;
        L->Level = Directive ? 0 : Ref->Level;
        // A directive or an import starts in the first column, where no
        // line left as written can move it: indented by its level's indent,
        // a comment above it would no longer stand in its column on the
        // next run.
        L->IndentsAsDirective = Directive;
      } else {
        Ref = L->FirstToken->is(tok::r_brace) ? nullptr : L;
      }
      if (!L->ChildLines.empty())
        Work.push_back({L->ChildLines.data(), L->ChildLines.size()});
    }
  }
}

} // namespace format
} // namespace tresk
