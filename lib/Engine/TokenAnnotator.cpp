//===- TokenAnnotator.cpp - The annotating parser and classification ------===//
//
// `annotate` walks each line left to right with a small recursive-descent
// parser over brackets. Every token is classified once, when the parser
// passes it, seeing the tokens to its left fully annotated and those to its
// right only as raw kinds; the bracket and colon rules may retype it after.
// The parser never rejects input other than by declaring the line invalid.
//
//===----------------------------------------------------------------------===//

#include "Engine/TokenAnnotator.h"

#include "Basic/OperatorPrecedence.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/ExpressionParser.h"
#include "Engine/FormatToken.h"
#include "Foundation/SmallPtrSet.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace tresk {
namespace format {

namespace {

using LanguageKind = FormatStyle::LanguageKind;

/// Nested consumeToken calls (and directive conditions parsed within
/// directive conditions) beyond this make the line invalid. Each bracket
/// level costs two nested calls and the 50 levels a valid line may use need
/// about a hundred, so only pathological input (thousands of brackets or
/// conditional operators nested without brackets) reaches it; it keeps the
/// recursion far from the stack limit, sanitizer builds included.
constexpr unsigned MaxConsumeDepth = 512;

prec::Level precedenceOf(const FormatToken &Tok) {
  return getBinOpPrecedence(Tok.getKind(), /*GreaterThanIsOperator=*/true,
                            /*CXX11=*/true);
}

bool isUnaryOperatorKind(const FormatToken &Tok) {
  return Tok.isOneOf(tok::plus, tok::minus, tok::plusplus, tok::minusminus,
                     tok::exclaim, tok::tilde, tok::kw_sizeof, tok::kw_alignof);
}

bool isLiteral(const FormatToken &Tok) { return tok::isLiteral(Tok.getKind()); }

/// A "^" passed to a macro as an operator, as in "DEFINE_OP(^, bit_xor)":
/// a block has a name, parameters or a body after its caret, and "(^)" is
/// a block type only before the parameter list. Comments between the
/// tokens change neither reading.
bool isOperatorArgumentCaret(const FormatToken &Caret) {
  const FormatToken *Next = Caret.getNextNonComment();
  if (!Next)
    return false;
  if (Next->is(tok::comma))
    return true;
  if (Next->isNot(tok::r_paren))
    return false;
  const FormatToken *Before = Caret.getPreviousNonComment();
  const FormatToken *After = Next->getNextNonComment();
  return !(Before && Before->is(tok::l_paren) && After &&
           After->is(tok::l_paren));
}

/// The annotation name that the "(" \p LParen follows, also past type
/// arguments (`@a<T>(1)`); null when it follows none.
const FormatToken *annotationBefore(const FormatToken &LParen) {
  const FormatToken *Prev = LParen.Prev;
  if (Prev && Prev->is(TokenType::TemplateCloser) && Prev->MatchingBracket)
    Prev = Prev->MatchingBracket->Prev;
  return Prev && Prev->isOneOf(TokenType::JavaAnnotation,
                               TokenType::LeadingJavaAnnotation)
             ? Prev
             : nullptr;
}

/// Types that survive re-annotation: the token lexer and the structural
/// parser assign them, and the annotator cannot derive them again.
bool isKeptType(TokenType Type) {
  switch (Type) {
  case TokenType::ForEachMacro:
  case TokenType::FunctionLBrace:
  case TokenType::ImplicitStringLiteral:
  case TokenType::InlineASMBrace:
  case TokenType::JsFatArrow:
  case TokenType::LambdaArrow:
  case TokenType::LambdaLSquare:
  case TokenType::ObjCStringLiteral:
  case TokenType::OverloadedOperator:
  case TokenType::RegexLiteral:
  case TokenType::TemplateString:
    return true;
  default:
    return false;
  }
}

/// Clears what one annotation of a token derives besides its type: role,
/// bracket link and virtual parentheses, and the counters and flags that
/// the annotator only ever raises or sets (argument counts, selector width,
/// declaration and template flags, spaces, operator chain), which would
/// otherwise accumulate over the runs of a pass.
void resetDerivedFields(FormatToken &Tok) {
  // The role, the operator chain, the block argument count and the
  // selector width.
  Tok.clearAnnotatedSideFields();
  Tok.MatchingBracket = nullptr;
  Tok.clearFakeLParens();
  Tok.setFakeRParens(0);

  Tok.setArgumentCount(0);
  Tok.PackingState = PackingVerdict::Inconclusive;
  Tok.EndsTemplateDeclaration = false;
  Tok.InMultiVarDeclaration = false;
  Tok.setSpacesBefore(0);
  Tok.StartsBinaryExpr = false;
  Tok.EndsBinaryExpr = false;
}

/// Readies a token for annotation: every run starts from the kept types.
void resetAnnotation(FormatToken &Tok) {
  if (!isKeptType(Tok.SyntacticType))
    Tok.SyntacticType = TokenType::Unknown;
  resetDerivedFields(Tok);
}

// A read log follows the line's words (appendAnnotationInputs): three words
// per type read ahead (the token, then the type and what the read gave),
// then the token the annotating parser stopped at, the number of the
// line's words and an end marker, which no word of a token equals.
constexpr uint32_t ReadLogEnd = ~0u;

void logPointer(std::vector<uint32_t> &Log, const FormatToken *Tok) {
  const uint64_t Bits = reinterpret_cast<uintptr_t>(Tok);
  Log.push_back(uint32_t(Bits));
  Log.push_back(uint32_t(Bits >> 32));
}

const FormatToken *loggedPointer(const uint32_t *Words) {
  return reinterpret_cast<const FormatToken *>(
      uintptr_t(uint64_t(Words[0]) | (uint64_t(Words[1]) << 32)));
}

void logTypeRead(std::vector<uint32_t> &Log, const FormatToken &Tok,
                 TokenType Type, bool Result) {
  logPointer(Log, &Tok);
  Log.push_back((uint32_t(Type) << 1) | uint32_t(Result));
}

/// The state of one open bracket, or of the line itself.
struct AnnotationContext {
  AnnotationContext(tok::TokenKind BracketKind, unsigned BindStrength,
                    bool IsExpression)
      : BracketKind(BracketKind), ContextBindStrength(BindStrength),
        IsExpression(IsExpression) {}

  tok::TokenKind BracketKind;
  unsigned ContextBindStrength;
  bool IsExpression;
  unsigned LongestSelectorPart = 0;
  bool ColonIsForRange = false;
  bool ColonIsDictLiteral = false;
  bool ColonIsObjCMethodExpr = false;
  FormatToken *FirstSelectorName = nullptr;
  FormatToken *FirstStartOfName = nullptr;
  bool CanBeExpression = true;
  bool InTemplateArgument = false;
  bool InCtorInitializer = false;
  bool InInheritanceList = false;
  bool CaretFound = false;
  bool IsForEachMacro = false;
};

/// The recursive-descent parser over one line's brackets. Created afresh
/// for every line; owns only its context stack and the set of "<" tokens
/// known not to open a template.
class AnnotatingParser {
public:
  AnnotatingParser(const FormatStyle &Style, AnnotatedLine &Line,
                   const AdditionalKeywords &Keywords,
                   std::vector<uint32_t> *ReadLog)
      : Style(Style), Line(Line), Keywords(Keywords),
        CurrentToken(Line.FirstToken), ReadLog(ReadLog) {
    Contexts.push_back(AnnotationContext(tok::unknown, 1, false));
    IsCpp = Style.Language == LanguageKind::Cpp ||
            Style.Language == LanguageKind::ObjC;
    IsJava = Style.Language == LanguageKind::Java;
    IsJs = Style.Language == LanguageKind::JavaScript;
    IsProtoLike = Style.Language == LanguageKind::Proto ||
                  Style.Language == LanguageKind::TextProto;
    IsTextProto = Style.Language == LanguageKind::TextProto;
  }

  /// line -> directive-line | import-line | token*
  LineKind parseLine() {
    LineKind Kind = parseLineImpl();
    return TooDeep ? LineKind::Invalid : Kind;
  }

  /// Where the parse stopped: the tokens after this one were never reset
  /// and typed (none when the parse reached the line's end).
  const FormatToken *stoppedAt() const { return CurrentToken; }

private:
  // Context stack.

  AnnotationContext &context() { return Contexts.back(); }

  /// Opens a bracket group: the new context binds by \p Increment more than
  /// the enclosing one and inherits whether it is an expression.
  void pushContext(tok::TokenKind Kind, unsigned Increment) {
    Contexts.push_back(
        AnnotationContext(Kind, Contexts.back().ContextBindStrength + Increment,
                          Contexts.back().IsExpression));
  }
  void popContext() { Contexts.pop_back(); }

  // Helpers.

  /// Whether \p Tok, a token ahead that this annotation has not reset and
  /// typed yet, has type \p Type. Such a type is the last run's (or the
  /// token lexer's and structural parser's): the read is logged, and the
  /// line is kept for the next run only where it gives the same again.
  bool aheadIs(const FormatToken &Tok, TokenType Type) const {
    bool Result = Tok.is(Type);
    if (ReadLog)
      logTypeRead(*ReadLog, Tok, Type, Result);
    return Result;
  }
  /// isTrailingComment of a token ahead.
  bool aheadIsTrailingComment(const FormatToken &Tok) const {
    return Tok.is(tok::comment) &&
           (!Tok.Next || Tok.Next->newlineCountBefore() > 0 ||
            aheadIs(Tok, TokenType::LineComment));
  }

  /// JavaScript lines that declare a type alias: `type X` or
  /// `export type X` at the start of the line.
  bool startsJsTypeAlias() const {
    const FormatToken *Tok = firstCode();
    if (!Tok)
      return false;
    if (Tok->is(tok::kw_export))
      Tok = Tok->getNextNonComment();
    if (!Tok || !Tok->is(Keywords.kw_type))
      return false;
    const FormatToken *Name = Tok->getNextNonComment();
    return Name && Name->is(tok::identifier);
  }

  /// Whether \p Tok, first on a line of a class or interface body, names a
  /// member (as in `import() {}` or `import: T;`) instead of starting a
  /// statement.
  bool namesClassMember(const FormatToken &Tok) const {
    return Line.MustBeDeclaration && Tok.Next &&
           Tok.Next->isOneOf(tok::l_paren, tok::colon, tok::equal,
                             tok::question);
  }

  /// `import(...)` and `import.meta` are expressions, not declarations.
  bool isImportExpression(const FormatToken &Tok) const {
    const FormatToken *Next = Tok.getNextNonComment();
    return Next && Next->isOneOf(tok::l_paren, tok::period);
  }

  /// `goog.module(`, `goog.provide(`, `goog.require(` and
  /// `goog.forwardDeclare(`.
  bool isClosureImport(const FormatToken &Tok) const {
    if (Tok.Text != "goog" || !Tok.Next || !Tok.Next->is(tok::period))
      return false;
    const FormatToken *Name = Tok.Next->Next;
    if (!Name || (Name->Text != "module" && Name->Text != "provide" &&
                  Name->Text != "require" && Name->Text != "forwardDeclare"))
      return false;
    return Name->Next && Name->Next->is(tok::l_paren);
  }

  /// Marks every token from the current one on as an opaque string, except
  /// comments and `//` texts.
  void markRestAsImplicitString() {
    while (CurrentToken) {
      if (CurrentToken->isNot(tok::comment) &&
          !CurrentToken->Text.startswith("//"))
        CurrentToken->SyntacticType = TokenType::ImplicitStringLiteral;
      next();
    }
  }

  /// Passes the "<" of an include operand and marks the rest of the line.
  void markIncludeOperand() {
    next();
    markRestAsImplicitString();
  }

  /// `__has_include(<...>)`, with the identifier already passed.
  void parseHasInclude() {
    if (CurrentToken && CurrentToken->is(tok::l_paren)) {
      next();
      if (CurrentToken && CurrentToken->is(tok::less)) {
        markIncludeOperand();
      }
      next();
    }
  }

  // The line.

  LineKind parseLineImpl() {
    NonTemplateLess.clear();
    if (!CurrentToken)
      return LineKind::Other;
    if (CurrentToken->is(tok::hash))
      return parseDirectiveLine();
    if (startsWithCommentsBeforeDirective())
      return parseDirectiveLine();

    // Import-like lines: Java packages and `import` with an operand.
    if ((IsJava && CurrentToken->is(Keywords.kw_package)) ||
        (CurrentToken->getPPKeywordID() == tok::pp_import &&
         CurrentToken->Next &&
         (CurrentToken->Next->isStringLiteral() ||
          CurrentToken->Next->is(tok::identifier) ||
          CurrentToken->Next->is(tok::kw_static)))) {
      next();
      if (CurrentToken && CurrentToken->is(tok::less))
        markIncludeOperand();
      return LineKind::Import;
    }

    // `<...>` lines, e.g. the operand of an include split off its line.
    if (CurrentToken->is(tok::less) && Line.LastToken->is(tok::greater)) {
      markIncludeOperand();
      return LineKind::Import;
    }

    // Proto `option name = value;` at file level.
    if (Style.Language == LanguageKind::Proto && Line.Level == 0 &&
        CurrentToken->is(Keywords.kw_option)) {
      next();
      if (CurrentToken && CurrentToken->is(tok::identifier))
        return LineKind::Import;
    }

    bool ImportStatement =
        IsJs && CurrentToken && CurrentToken->is(Keywords.kw_import) &&
        !namesClassMember(*CurrentToken) && !isImportExpression(*CurrentToken);
    bool VirtualFound = false;
    while (CurrentToken) {
      if (CurrentToken->is(tok::kw_virtual))
        VirtualFound = true;
      if (IsJs) {
        if (Line.FirstToken->is(tok::kw_export) &&
            CurrentToken->is(Keywords.kw_from) && CurrentToken->Next &&
            CurrentToken->Next->isStringLiteral())
          ImportStatement = true;
        if (isClosureImport(*CurrentToken))
          ImportStatement = true;
      }
      if (!consumeToken())
        return LineKind::Invalid;
    }
    if (VirtualFound)
      return LineKind::VirtualFunctionDecl;
    if (ImportStatement)
      return LineKind::Import;
    const FormatToken *First = firstCode();
    if (First && First->is(TokenType::ObjCMethodSpecifier)) {
      if (context().FirstSelectorName)
        context().FirstSelectorName->setLongestSelectorWidth(
            context().LongestSelectorPart);
      return LineKind::ObjCMethodDecl;
    }
    return LineKind::Other;
  }

  /// A directive's line may start with comments (`/* c */ #define X`):
  /// they are passed over, and the line is the directive's.
  bool startsWithCommentsBeforeDirective() {
    if (!Line.InPPDirective || CurrentToken->isNot(tok::comment) ||
        CurrentToken != Line.FirstToken ||
        !(CurrentToken->HasUnescapedNewlineBefore || CurrentToken->FirstInFile))
      return false;
    const FormatToken *First = firstCode();
    if (!First || First->isNot(tok::hash))
      return false;
    while (CurrentToken != First)
      next();
    return true;
  }

  /// directive-line -> '#' [keyword operand*]
  LineKind parseDirectiveLine() {
    bool HashFirstInFile = CurrentToken->FirstInFile;
    next();
    if (!CurrentToken)
      return LineKind::PPDirective;
    if (IsJs && HashFirstInFile) {
      // An interpreter line (`#!/usr/bin/env node`) is kept as it is.
      markRestAsImplicitString();
      return LineKind::Import;
    }
    if (CurrentToken->is(tok::numeric_constant)) {
      CurrentToken->setSpacesBefore(1);
      return LineKind::PPDirective;
    }
    if (!CurrentToken->getIdentifier())
      return LineKind::PPDirective;

    LineKind Result = LineKind::PPDirective;
    switch (CurrentToken->getPPKeywordID()) {
    case tok::pp_include:
    case tok::pp_include_next:
    case tok::pp_import:
      next();
      if (CurrentToken && CurrentToken->is(tok::less)) {
        markIncludeOperand();
        return LineKind::Import;
      }
      Result = LineKind::Import;
      break;
    case tok::pp_error:
    case tok::pp_warning:
      // The message's first word keeps normal whitespace handling.
      next();
      next();
      markRestAsImplicitString();
      return LineKind::PPDirective;
    case tok::pp_pragma:
      next();
      if (CurrentToken && (CurrentToken->is(Keywords.kw_mark) ||
                           CurrentToken->is(Keywords.kw_option))) {
        bool IsMark = CurrentToken->is(Keywords.kw_mark);
        next();
        next();
        while (CurrentToken) {
          if (IsMark || (CurrentToken->Prev &&
                         CurrentToken->Prev->is(TokenType::BinaryOperator)))
            CurrentToken->SyntacticType = TokenType::ImplicitStringLiteral;
          next();
        }
        return LineKind::PPDirective;
      }
      break;
    case tok::pp_if:
    case tok::pp_elif:
      next();
      context().IsExpression = true;
      // "#if # if # if ..." nests one condition in the next; it counts
      // against the same depth limit as brackets.
      if (ConsumeDepth >= MaxConsumeDepth) {
        TooDeep = true;
        return LineKind::Invalid;
      }
      ++ConsumeDepth;
      parseLineImpl();
      --ConsumeDepth;
      break;
    default:
      break;
    }

    // The include sorter takes an include line's first "<" or string for the
    // name it sorts by, wherever it stands: spaced out, the name would sort
    // elsewhere on the next run. Up to that "<" no parentheses are parsed,
    // which would pass over it.
    const FormatToken *Name = nullptr;
    if (Result == LineKind::Import)
      for (const FormatToken *Tok = CurrentToken; Tok; Tok = Tok->Next) {
        if (Tok->is(tok::less))
          Name = Tok;
        if (Tok->is(tok::less) || Tok->isStringLiteral())
          break;
      }
    while (CurrentToken) {
      if (CurrentToken == Name) {
        markIncludeOperand();
        break;
      }
      FormatToken *Tok = CurrentToken;
      next();
      if (Name)
        continue;
      if (Tok->is(tok::l_paren))
        parseParens(Tok, /*LookForDecls=*/false);
      else if (Tok->is(Keywords.kw___has_include) ||
               Tok->is(Keywords.kw___has_include_next))
        parseHasInclude();
    }
    return Result;
  }

  // One token and its bracket group.

  bool consumeToken() {
    if (TooDeep)
      return false;
    if (ConsumeDepth >= MaxConsumeDepth) {
      TooDeep = true;
      return false;
    }
    ++ConsumeDepth;
    bool Result = consumeTokenImpl();
    --ConsumeDepth;
    return Result;
  }

  bool consumeTokenImpl() {
    FormatToken *Tok = CurrentToken;
    next();
    switch (Tok->getKind()) {
    case tok::plus:
    case tok::minus:
      if (!Tok->Prev && Line.MustBeDeclaration)
        Tok->SyntacticType = TokenType::ObjCMethodSpecifier;
      break;
    case tok::colon:
      return parseColon(*Tok);
    case tok::pipe:
    case tok::amp:
      if (IsJs && !context().IsExpression)
        Tok->SyntacticType = TokenType::JsTypeOperator;
      break;
    case tok::kw_if:
      if (CurrentToken && CurrentToken->is(tok::kw_constexpr))
        next();
      return parseWhileHead();
    case tok::kw_while:
      return parseWhileHead();
    case tok::kw_for:
      if (IsJs) {
        if ((Tok->Prev && Tok->Prev->is(tok::period)) ||
            (Tok->Next && Tok->Next->is(tok::colon)))
          return true;
        if (CurrentToken && CurrentToken->is(Keywords.kw_await))
          next();
      }
      context().ColonIsForRange = true;
      if (!CurrentToken)
        return false;
      {
        FormatToken *Left = CurrentToken;
        next();
        return parseParens(Left, /*LookForDecls=*/false);
      }
    case tok::l_paren: {
      if (Tok->Prev && Tok->Prev->is(tok::r_paren) &&
          Tok->Prev->MatchingBracket &&
          Tok->Prev->MatchingBracket->is(TokenType::OverloadedOperatorLParen)) {
        Tok->Prev->SyntacticType = TokenType::OverloadedOperator;
        Tok->Prev->MatchingBracket->SyntacticType =
            TokenType::OverloadedOperator;
        Tok->SyntacticType = TokenType::OverloadedOperatorLParen;
      }
      if (!parseParens(Tok, /*LookForDecls=*/false))
        return false;
      const FormatToken *First = firstCode();
      if (Line.MustBeDeclaration && Contexts.size() == 1 &&
          !context().IsExpression &&
          !(First && First->is(TokenType::ObjCProperty)) &&
          !(Tok->Prev &&
            Tok->Prev->isOneOf(tok::kw_decltype, tok::kw___attribute)) &&
          !(annotationBefore(*Tok) &&
            annotationBefore(*Tok)->is(TokenType::LeadingJavaAnnotation)))
        Line.MightBeFunctionDeclaration = true;
      break;
    }
    case tok::l_square:
      return parseSquareBracket(Tok);
    case tok::l_brace:
      if (IsTextProto)
        markPreviousAsSelectorName(*Tok);
      return parseBraceGroup(Tok);
    case tok::less:
      if (parseAngle(Tok)) {
        Tok->SyntacticType = TokenType::TemplateOpener;
        if (IsTextProto)
          markPreviousAsSelectorName(*Tok);
      } else {
        Tok->SyntacticType = TokenType::BinaryOperator;
        NonTemplateLess.insert(Tok);
        CurrentToken = Tok;
        next();
      }
      break;
    case tok::r_paren:
    case tok::r_square:
      return false;
    case tok::r_brace:
      // A line may start with "}".
      return !Tok->Prev;
    case tok::greater:
      Tok->SyntacticType = TokenType::BinaryOperator;
      break;
    case tok::kw_operator:
      parseOperatorName();
      break;
    case tok::question:
      if (IsJs && Tok->Next &&
          Tok->Next->isOneOf(tok::r_paren, tok::r_brace, tok::colon, tok::semi,
                             tok::comma)) {
        Tok->SyntacticType = TokenType::JsTypeOptionalQuestion;
        break;
      }
      if (IsJs && Line.MustBeDeclaration && !context().IsExpression)
        break;
      parseConditionalTail();
      break;
    case tok::kw_template:
      parseTemplateHead();
      break;
    case tok::comma:
      if (context().InCtorInitializer) {
        Tok->SyntacticType = TokenType::CtorInitializerComma;
      } else if (context().InInheritanceList) {
        Tok->SyntacticType = TokenType::InheritanceComma;
      } else if (context().FirstStartOfName) {
        const FormatToken *First = firstCode();
        if (Contexts.size() == 1 || (First && First->is(tok::kw_for))) {
          context().FirstStartOfName->InMultiVarDeclaration = true;
          Line.IsMultiVarDeclaration = true;
        }
      }
      if (context().IsForEachMacro)
        context().IsExpression = true;
      break;
    case tok::identifier:
      if (Tok->is(Keywords.kw___has_include) ||
          Tok->is(Keywords.kw___has_include_next))
        parseHasInclude();
      break;
    default:
      break;
    }
    return true;
  }

  /// In text protos a field name precedes its value's "{" or "<".
  void markPreviousAsSelectorName(const FormatToken &Tok) {
    FormatToken *Previous = Tok.getPreviousNonComment();
    if (Previous && Previous->isNot(TokenType::DictLiteral))
      Previous->SyntacticType = TokenType::SelectorName;
  }

  /// while-head -> '(' condition ')'
  bool parseWhileHead() {
    if (CurrentToken && CurrentToken->is(tok::l_paren)) {
      FormatToken *Left = CurrentToken;
      next();
      return parseParens(Left, /*LookForDecls=*/true);
    }
    return true;
  }

  /// operator-name -> 'operator' token* up to '(', ')' or ';'
  void parseOperatorName() {
    while (CurrentToken &&
           !CurrentToken->isOneOf(tok::l_paren, tok::r_paren, tok::semi)) {
      if (CurrentToken->isOneOf(tok::star, tok::amp))
        CurrentToken->SyntacticType = TokenType::PointerOrReference;
      consumeToken();
      if (TooDeep)
        return;
      if (CurrentToken && CurrentToken->Prev &&
          CurrentToken->Prev->isOneOf(TokenType::BinaryOperator,
                                      TokenType::UnaryOperator, tok::comma))
        CurrentToken->Prev->SyntacticType = TokenType::OverloadedOperator;
    }
    if (CurrentToken) {
      // Only a "(" opens the parameters; the ";" of `using B::operator=;`
      // or a ")" keeps its own role.
      if (CurrentToken->is(tok::l_paren))
        CurrentToken->SyntacticType = TokenType::OverloadedOperatorLParen;
      if (CurrentToken->Prev &&
          CurrentToken->Prev->is(TokenType::BinaryOperator))
        CurrentToken->Prev->SyntacticType = TokenType::OverloadedOperator;
    }
  }

  /// conditional-tail -> token* ':'   (the "?" already passed)
  void parseConditionalTail() {
    while (CurrentToken) {
      if (CurrentToken->is(tok::colon)) {
        CurrentToken->SyntacticType = TokenType::ConditionalExpr;
        next();
        return;
      }
      if (!consumeToken())
        return;
    }
  }

  /// template-head -> 'template' '<' parameters '>'
  void parseTemplateHead() {
    if (!CurrentToken || CurrentToken->isNot(tok::less))
      return;
    FormatToken *Left = CurrentToken;
    Left->SyntacticType = TokenType::TemplateOpener;
    next();
    if (parseAngle(Left) && CurrentToken && CurrentToken->Prev)
      CurrentToken->Prev->EndsTemplateDeclaration = true;
  }

  /// The roles of a ":"; the first rule that applies wins.
  bool parseColon(FormatToken &Tok) {
    if (!Tok.Prev)
      return false;
    AnnotationContext &Ctx = context();
    bool AtLineLevel = Contexts.size() == 1 &&
                       !Line.FirstToken->isOneOf(tok::kw_enum, tok::kw_case);
    if (IsJs &&
        (Ctx.ColonIsForRange || AtLineLevel ||
         Ctx.BracketKind == tok::l_paren || Ctx.BracketKind == tok::l_square ||
         (Ctx.BracketKind == tok::l_brace && !Ctx.IsExpression) ||
         (Contexts.size() == 1 && Line.MustBeDeclaration))) {
      Ctx.IsExpression = false;
      Tok.SyntacticType = TokenType::JsTypeColon;
    } else if (Ctx.ColonIsDictLiteral || IsProtoLike) {
      Tok.SyntacticType = TokenType::DictLiteral;
      if (IsTextProto)
        if (FormatToken *Previous = Tok.getPreviousNonComment())
          Previous->SyntacticType = TokenType::SelectorName;
    } else if (Ctx.ColonIsObjCMethodExpr ||
               (firstCode() &&
                firstCode()->is(TokenType::ObjCMethodSpecifier))) {
      Tok.SyntacticType = TokenType::ObjCMethodExpr;
      const FormatToken *BeforePrevious = Tok.Prev->Prev;
      bool AfterCastOrSelector =
          BeforePrevious && ((BeforePrevious->is(TokenType::CastRParen) &&
                              BeforePrevious->isNot(tok::r_square)) ||
                             (BeforePrevious->is(TokenType::ObjCMethodExpr) &&
                              BeforePrevious->is(tok::colon)));
      if (!AfterCastOrSelector || Ctx.LongestSelectorPart == 0) {
        Tok.Prev->SyntacticType = TokenType::SelectorName;
        Ctx.LongestSelectorPart =
            std::max(Ctx.LongestSelectorPart, Tok.Prev->firstLineWidth());
        if (!Ctx.FirstSelectorName)
          Ctx.FirstSelectorName = Tok.Prev;
      }
    } else if (Ctx.ColonIsForRange) {
      Tok.SyntacticType = TokenType::RangeBasedForLoopColon;
    } else if (CurrentToken && CurrentToken->is(tok::numeric_constant)) {
      Tok.SyntacticType = TokenType::BitFieldColon;
    } else if (AtLineLevel) {
      const FormatToken *Previous = Tok.getPreviousNonComment();
      if (Previous && Previous->isOneOf(tok::r_paren, tok::kw_noexcept))
        Tok.SyntacticType = TokenType::CtorInitializerColon;
      else
        Tok.SyntacticType = TokenType::InheritanceColon;
    } else if (Tok.Prev->is(tok::identifier) && Tok.Next &&
               Tok.Next->isOneOf(tok::comma, tok::r_paren)) {
      Tok.SyntacticType = TokenType::ObjCMethodExpr;
    } else if (Ctx.BracketKind == tok::l_paren) {
      Tok.SyntacticType = TokenType::InlineASMColon;
    }
    return true;
  }

  /// Whether the "(" \p Left opens an expression; sets the new context.
  void decideParenExpression(FormatToken &Left) {
    AnnotationContext &Ctx = context();
    const AnnotationContext &Enclosing = Contexts[Contexts.size() - 2];
    const FormatToken *Prev = Left.Prev;
    if (Left.is(TokenType::OverloadedOperatorLParen)) {
      Ctx.IsExpression = false;
    } else if (IsJs && startsJsTypeAlias()) {
      Ctx.IsExpression = false;
    } else if (Prev &&
               (Prev->isOneOf(tok::kw_static_assert, tok::kw_decltype,
                              tok::kw_if, tok::kw_while, tok::l_paren,
                              tok::comma, TokenType::BinaryOperator) ||
                (Prev->is(tok::kw_constexpr) && Prev->getPreviousNonComment() &&
                 Prev->getPreviousNonComment()->is(tok::kw_if)))) {
      Ctx.IsExpression = true;
    } else if (IsJs && Prev &&
               (Prev->is(Keywords.kw_function) ||
                (Prev->is(tok::identifier) && Prev->Prev &&
                 Prev->Prev->is(Keywords.kw_function)))) {
      Ctx.IsExpression = false;
    } else if (IsJs && Prev && Prev->is(TokenType::JsTypeColon)) {
      Ctx.IsExpression = false;
    } else if (Prev && Prev->is(tok::r_square) && Prev->MatchingBracket &&
               Prev->MatchingBracket->is(TokenType::LambdaLSquare)) {
      Ctx.IsExpression = false;
    } else if (Line.InPPDirective && (!Prev || Prev->isNot(tok::identifier))) {
      Ctx.IsExpression = true;
    } else if (Enclosing.CaretFound) {
      Ctx.IsExpression = false;
    } else if (Prev && Prev->is(tok::kw___attribute)) {
      Left.SyntacticType = TokenType::AttributeParen;
    } else if (Prev && Prev->is(TokenType::ForEachMacro)) {
      Ctx.IsForEachMacro = true;
      Ctx.IsExpression = false;
    } else if (Prev && Prev->MatchingBracket &&
               Prev->MatchingBracket->is(TokenType::ObjCBlockLParen)) {
      Ctx.IsExpression = false;
    } else if (!Line.MustBeDeclaration && !Line.InPPDirective) {
      Ctx.IsExpression = !(Prev && Prev->isOneOf(tok::kw_for, tok::kw_catch));
    }
  }

  /// parens -> '(' token* ')'   (Left passed, current token after it)
  bool parseParens(FormatToken *Left, bool LookForDecls) {
    if (!CurrentToken)
      return false;
    Left->EnclosingBracketKind = context().BracketKind;
    pushContext(tok::l_paren, 1);
    context().ColonIsForRange =
        Contexts.size() == 2 ? Contexts[0].ColonIsForRange : false;

    bool StartsMethodExpr = false;
    if (CurrentToken->is(tok::caret) &&
        !isOperatorArgumentCaret(*CurrentToken)) {
      Left->SyntacticType = TokenType::ObjCBlockLParen;
    } else if (Left->Prev && Left->Prev->isObjCAtKeyword(tok::objc_selector) &&
               Left->Prev->Prev && Left->Prev->Prev->is(tok::at)) {
      StartsMethodExpr = true;
    }
    decideParenExpression(*Left);
    if (StartsMethodExpr) {
      context().ColonIsObjCMethodExpr = true;
      Left->SyntacticType = TokenType::ObjCMethodExpr;
    }

    bool MightBeFunctionType = !Contexts[Contexts.size() - 2].IsExpression;
    bool ProbablyFunctionType = CurrentToken->isOneOf(tok::star, tok::amp);
    bool MultipleLines = false;
    bool ParamsOnOneLine = false;
    bool MaybeForIn = Left->Prev && Left->Prev->is(tok::kw_for);

    while (FormatToken *C = CurrentToken) {
      // The name is tested first: the walks back over comments are then
      // made once per name, not once per token of a run of comments.
      if (LookForDecls && C->Next && C->is(tok::identifier) &&
          C->Next->isNot(tok::equal)) {
        FormatToken *P = C->getPreviousNonComment();
        FormatToken *PP = P ? P->getPreviousNonComment() : nullptr;
        if (PP && PP->is(tok::identifier) &&
            P->isOneOf(tok::star, tok::amp, tok::ampamp)) {
          P->SyntacticType = TokenType::BinaryOperator;
          LookForDecls = false;
        }
      }
      if (C->Prev && C->Prev->is(TokenType::PointerOrReference) &&
          C->Prev->Prev &&
          C->Prev->Prev->isOneOf(tok::l_paren, tok::coloncolon))
        ProbablyFunctionType = true;
      if (C->is(tok::comma))
        MightBeFunctionType = false;
      if (C->Prev && C->Prev->is(TokenType::BinaryOperator))
        context().IsExpression = true;

      if (C->is(tok::r_paren)) {
        if (MightBeFunctionType && ProbablyFunctionType && C->Next &&
            (C->Next->is(tok::l_paren) ||
             (C->Next->is(tok::l_square) && Line.MustBeDeclaration)))
          Left->SyntacticType = TokenType::FunctionTypeLParen;
        Left->MatchingBracket = C;
        C->MatchingBracket = Left;
        if (C->Next && C->Next->is(tok::l_brace) && Left->Prev &&
            Left->Prev->is(tok::l_paren)) {
          // A macro argument that is a function body or a lambda: its
          // declarators are pointers, not products.
          for (FormatToken *Tok = Left; Tok && Tok != C; Tok = Tok->Next)
            if (Tok->is(TokenType::BinaryOperator) &&
                Tok->isOneOf(tok::star, tok::amp, tok::ampamp))
              Tok->SyntacticType = TokenType::PointerOrReference;
        }
        if (StartsMethodExpr) {
          C->SyntacticType = TokenType::ObjCMethodExpr;
          if (context().FirstSelectorName)
            context().FirstSelectorName->setLongestSelectorWidth(
                context().LongestSelectorPart);
        }
        if (Left->is(TokenType::AttributeParen))
          C->SyntacticType = TokenType::AttributeParen;
        if (const FormatToken *Annotation = annotationBefore(*Left))
          C->SyntacticType = Annotation->SyntacticType;
        if (!MultipleLines)
          Left->PackingState = PackingVerdict::Inconclusive;
        else if (ParamsOnOneLine)
          Left->PackingState = PackingVerdict::BinPacked;
        else
          Left->PackingState = PackingVerdict::OnePerLine;
        next();
        popContext();
        return true;
      }
      if (C->isOneOf(tok::r_square, tok::r_brace)) {
        popContext();
        return false;
      }
      if (C->is(tok::l_brace))
        Left->SyntacticType = TokenType::Unknown;
      if (C->is(tok::comma) && C->Next && !C->Next->HasUnescapedNewlineBefore &&
          !aheadIsTrailingComment(*C->Next))
        ParamsOnOneLine = true;
      if (C->Prev &&
          (C->Prev->isOneOf(tok::kw_const, tok::kw_auto) ||
           C->Prev->isSimpleTypeSpecifier()) &&
          C->isNot(tok::l_brace))
        context().IsExpression = false;
      if (C->isOneOf(tok::semi, tok::colon))
        MaybeForIn = false;
      else if (MaybeForIn && C->is(Keywords.kw_in))
        C->SyntacticType = TokenType::ObjCForIn;
      if (C->is(tok::comma))
        context().CanBeExpression = true;

      if (!consumeToken()) {
        popContext();
        return false;
      }
      countParameter(*Left, *C);
      if (CurrentToken && CurrentToken->HasUnescapedNewlineBefore)
        MultipleLines = true;
    }
    popContext();
    return false;
  }

  /// Whether the tokens before \p Left (past comments, cv-qualifiers and
  /// references) reach `auto`: a structured binding.
  bool followsAuto(const FormatToken &Left) const {
    const FormatToken *Tok = Left.Prev;
    while (Tok && Tok->isOneOf(tok::comment, tok::kw_const, tok::kw_volatile,
                               tok::amp, tok::ampamp))
      Tok = Tok->Prev;
    return Tok && Tok->is(tok::kw_auto);
  }

  /// square -> '[' token* ']'   (Left passed, current token after it)
  bool parseSquareBracket(FormatToken *Left) {
    if (!CurrentToken)
      return false;
    FormatToken *Parent = Left->getPreviousNonComment();
    Left->EnclosingBracketKind = context().BracketKind;
    const AnnotationContext &Ctx = context();

    bool ArrayTemplates =
        IsCpp && Parent && Parent->is(TokenType::TemplateCloser) &&
        (Ctx.CanBeExpression || Ctx.IsExpression || Ctx.InTemplateArgument);
    bool StartsMethodExpr =
        !ArrayTemplates && IsCpp && Ctx.CanBeExpression &&
        Left->isNot(TokenType::LambdaLSquare) &&
        CurrentToken->isNot(tok::l_brace) &&
        (!Parent ||
         Parent->isOneOf(tok::colon, tok::l_square, tok::l_paren,
                         tok::kw_return, tok::kw_throw) ||
         isUnaryOperatorKind(*Parent) ||
         Parent->isOneOf(TokenType::ObjCForIn, TokenType::CastRParen) ||
         precedenceOf(*Parent) > prec::NotBinary);

    unsigned Increment = 1;
    bool InBracedList = Parent && Ctx.BracketKind == tok::l_brace &&
                        Parent->isOneOf(tok::l_brace, tok::comma);
    if (IsCpp && followsAuto(*Left)) {
      Left->SyntacticType = TokenType::StructuredBindingLSquare;
    } else if (Left->is(TokenType::Unknown)) {
      if (StartsMethodExpr) {
        Left->SyntacticType = TokenType::ObjCMethodExpr;
      } else if (IsJs && InBracedList) {
        Left->SyntacticType = TokenType::JsComputedPropertyName;
      } else if (IsCpp && InBracedList) {
        Left->SyntacticType = TokenType::DesignatedInitializerLSquare;
      } else if (CurrentToken->is(tok::r_square) && Parent &&
                 Parent->is(TokenType::TemplateCloser)) {
        Left->SyntacticType = TokenType::ArraySubscriptLSquare;
      } else if (Style.Language == LanguageKind::Proto) {
        Left->SyntacticType = TokenType::ArrayInitializerLSquare;
      } else if (!ArrayTemplates && Parent &&
                 (Parent->isOneOf(TokenType::BinaryOperator,
                                  TokenType::TemplateCloser, tok::at,
                                  tok::comma, tok::l_paren, tok::l_square,
                                  tok::question, tok::colon, tok::kw_return,
                                  tok::kw_default))) {
        Left->SyntacticType = TokenType::ArrayInitializerLSquare;
      } else {
        Left->SyntacticType = TokenType::ArraySubscriptLSquare;
        Increment = 10;
      }
    }

    pushContext(tok::l_square, Increment);
    context().IsExpression =
        !(IsJs && Parent && Parent->is(TokenType::JsTypeColon));
    context().ColonIsObjCMethodExpr = StartsMethodExpr;
    bool ColonFound = false;

    while (FormatToken *C = CurrentToken) {
      if (C->is(tok::r_square)) {
        if (C->Next && C->Next->is(tok::l_paren) &&
            Left->is(TokenType::ObjCMethodExpr)) {
          // `[a](...)` is a lambda or a subscript call, not a message.
          Left->SyntacticType = TokenType::Unknown;
          StartsMethodExpr = false;
        } else if (StartsMethodExpr && C->Prev != Left) {
          C->SyntacticType = TokenType::ObjCMethodExpr;
          if (Parent && Parent->is(TokenType::PointerOrReference))
            Parent->SyntacticType = TokenType::BinaryOperator;
        }
        Left->MatchingBracket = C;
        C->MatchingBracket = Left;
        if (context().FirstSelectorName)
          context().FirstSelectorName->setLongestSelectorWidth(
              Left->blockArgumentCount() >= 2 ? 0
                                              : context().LongestSelectorPart);
        next();
        popContext();
        return true;
      }
      if (C->isOneOf(tok::r_paren, tok::r_brace)) {
        popContext();
        return false;
      }
      if (C->is(tok::colon)) {
        if (Left->isOneOf(TokenType::ArraySubscriptLSquare,
                          TokenType::DesignatedInitializerLSquare)) {
          Left->SyntacticType = TokenType::ObjCMethodExpr;
          StartsMethodExpr = true;
          context().ColonIsObjCMethodExpr = true;
          if (Parent && Parent->is(tok::r_paren))
            Parent->SyntacticType = TokenType::CastRParen;
        }
        ColonFound = true;
      }
      if (C->is(tok::comma) && Left->is(TokenType::ObjCMethodExpr) &&
          !ColonFound)
        Left->SyntacticType = TokenType::ArrayInitializerLSquare;
      if (!consumeToken()) {
        popContext();
        return false;
      }
      countParameter(*Left, *C);
    }
    popContext();
    return false;
  }

  /// brace-group -> '{' token* '}'   (Left passed, current token after it)
  bool parseBraceGroup(FormatToken *Left) {
    if (!CurrentToken)
      return true;
    Left->EnclosingBracketKind = context().BracketKind;
    if (context().CaretFound)
      Left->SyntacticType = TokenType::ObjCBlockLBrace;
    context().CaretFound = false;
    pushContext(tok::l_brace, 1);
    context().ColonIsDictLiteral = true;
    if (Left->Brace == BraceKind::BracedInit)
      context().IsExpression = true;
    // An object type, after a type's colon or as a function type's result
    // (no body, which the parser made of that brace).
    if (IsJs && Left->Prev &&
        (Left->Prev->is(TokenType::JsTypeColon) ||
         (Left->Prev->is(TokenType::JsFatArrow) &&
          Left->Brace == BraceKind::BracedInit)))
      context().IsExpression = false;

    while (FormatToken *C = CurrentToken) {
      if (C->is(tok::r_brace)) {
        Left->MatchingBracket = C;
        C->MatchingBracket = Left;
        next();
        popContext();
        return true;
      }
      if (C->isOneOf(tok::r_paren, tok::r_square)) {
        popContext();
        return false;
      }
      countParameter(*Left, *C);
      if (C->isOneOf(tok::colon, tok::l_brace, tok::less)) {
        FormatToken *P = C->getPreviousNonComment();
        if (P && P->is(TokenType::JsTypeOptionalQuestion))
          P = P->getPreviousNonComment();
        if (((C->is(tok::colon) && !(context().ColonIsDictLiteral && IsCpp)) ||
             IsProtoLike) &&
            P && (P->getIdentifier() || P->is(tok::string_literal)))
          P->SyntacticType = TokenType::SelectorName;
        if (C->is(tok::colon) || IsJs)
          Left->SyntacticType = TokenType::DictLiteral;
      }
      if (C->is(tok::comma) && IsJs)
        Left->SyntacticType = TokenType::DictLiteral;
      if (!consumeToken()) {
        popContext();
        return false;
      }
    }
    popContext();
    return true;
  }

  /// angle -> '<' token* '>'   (Left passed, current token after it)
  bool parseAngle(FormatToken *Left) {
    if (!CurrentToken || !Left || NonTemplateLess.count(Left))
      return false;
    if (Left->Prev) {
      if (isLiteral(*Left->Prev))
        return false;
      if (Left->Prev->is(tok::r_paren) && Contexts.size() > 1 &&
          (!Left->Prev->MatchingBracket ||
           Left->Prev->MatchingBracket->isNot(
               TokenType::OverloadedOperatorLParen)))
        return false;
    }
    Left->EnclosingBracketKind = context().BracketKind;
    pushContext(tok::less, 12);
    bool InExpr = context().IsExpression;
    context().IsExpression = false;
    context().InTemplateArgument =
        Left->Prev && Left->Prev->isNot(tok::kw_template);
    if (IsJava && CurrentToken->is(tok::question))
      next();

    while (FormatToken *C = CurrentToken) {
      if (C->is(tok::greater)) {
        Left->MatchingBracket = C;
        C->MatchingBracket = Left;
        C->SyntacticType = TokenType::TemplateCloser;
        next();
        popContext();
        return true;
      }
      if (IsJava && C->is(tok::question)) {
        next();
        continue;
      }
      if (C->isOneOf(tok::r_paren, tok::r_square, tok::r_brace) ||
          (C->isOneOf(tok::colon, tok::question) && InExpr && !IsProtoLike)) {
        popContext();
        return false;
      }
      if (C->Prev && C->Prev->isOneOf(tok::pipepipe, tok::ampamp) &&
          C->Prev->is(TokenType::BinaryOperator) &&
          Contexts[Contexts.size() - 2].IsExpression) {
        const FormatToken *First = firstCode();
        if (!(First && First->is(tok::kw_template))) {
          popContext();
          return false;
        }
      }
      countParameter(*Left, *C);
      if (Style.Language == LanguageKind::Proto) {
        FormatToken *Previous = C->getPreviousNonComment();
        if (Previous &&
            (C->is(tok::colon) || (C->isOneOf(tok::l_brace, tok::less) &&
                                   Previous->isNot(tok::colon))))
          Previous->SyntacticType = TokenType::SelectorName;
      }
      if (!consumeToken()) {
        popContext();
        return false;
      }
    }
    popContext();
    return false;
  }

  /// Counts the parameters and block arguments of the bracket \p Left.
  void countParameter(FormatToken &Left, const FormatToken &Tok) {
    if (Tok.is(tok::l_brace) && Tok.Brace == BraceKind::Block) {
      Left.setBlockArgumentCount(Left.blockArgumentCount() + 1);
    } else if (Tok.is(tok::comma)) {
      Left.setArgumentCount(Left.argumentCount() + 1);
      // Only a braced list or an array initializer is laid out from its
      // commas; the role of any other bracket would do nothing in layout,
      // and most brackets with a comma are parentheses and template
      // brackets.
      if (!Left.isOneOf(tok::l_brace, tok::l_square))
        return;
      if (!Left.layoutRole()) {
        Left.setLayoutRole(std::make_unique<CommaSeparatedList>(Style));
        Line.noteLayoutRole(Left);
      }
      Left.layoutRole()->CommaFound(&Tok);
    } else if (Tok.isNot(tok::comment) && Left.argumentCount() == 0) {
      Left.setArgumentCount(1);
    }
  }

  // Classification of the token being passed.

  /// Records depth and bind strength of the current token, classifies it
  /// and moves on.
  void next() {
    if (!CurrentToken)
      return;
    FormatToken &Tok = *CurrentToken;
    Tok.setNestingDepth(Contexts.size() - 1);
    Tok.BindStrength = context().ContextBindStrength;
    updateContext(Tok);
    if (Tok.is(TokenType::Unknown))
      classifyToken(Tok);
    CurrentToken = Tok.Next;
    if (CurrentToken)
      resetAnnotation(*CurrentToken);
  }

  /// What \p Tok tells about the innermost context; the first rule that
  /// applies wins.
  void updateContext(FormatToken &Tok) {
    AnnotationContext &Ctx = context();
    if (precedenceOf(Tok) == prec::Assignment &&
        !Line.FirstToken->isOneOf(tok::kw_template, tok::kw_using,
                                  tok::kw_return) &&
        !(IsJs && startsJsTypeAlias()) &&
        (!Tok.Prev || Tok.Prev->isNot(tok::kw_operator))) {
      Ctx.IsExpression = true;
      const FormatToken *First = firstCode();
      if (!(First && First->is(TokenType::UnaryOperator))) {
        // What stands left of an assignment is a declarator: its "*" and
        // "&" are pointers and references.
        // Past the last assignment that looked, the tokens were looked at
        // then and nothing has made them operators since: a line of many
        // assignments and no separators costs one pass, not one each.
        for (FormatToken *P = Tok.Prev;
             P && P->Prev && P->Prev->isNot(tok::comma) &&
             P->Prev->isNot(tok::semi);
             P = P->Prev) {
          if (P == LastDeclaratorScan ||
              P->isOneOf(tok::r_paren, tok::r_square))
            break;
          if (P->isOneOf(tok::l_paren, tok::l_square, tok::l_brace,
                         TokenType::TemplateOpener) ||
              (P->is(TokenType::TemplateString) && P->Text.endswith("${")))
            break;
          if (P->isOneOf(TokenType::BinaryOperator, TokenType::UnaryOperator) &&
              P->isOneOf(tok::star, tok::amp, tok::ampamp) &&
              P->Prev->isNot(tok::equal))
            P->SyntacticType = TokenType::PointerOrReference;
        }
        LastDeclaratorScan = &Tok;
      }
    } else if (Tok.isOneOf(tok::kw_throw, tok::kw_return) ||
               (Tok.is(tok::lessless) &&
                (!Tok.Prev || Tok.Prev->isNot(tok::kw_operator)))) {
      Ctx.IsExpression = true;
    } else if (Tok.is(TokenType::LambdaArrow)) {
      Ctx.IsExpression = IsJava;
    } else if (Tok.is(TokenType::TrailingReturnArrow)) {
      Ctx.IsExpression = false;
    } else if (Tok.is(Keywords.kw_assert)) {
      Ctx.IsExpression = IsJava;
    } else if (Tok.Prev && Tok.Prev->is(TokenType::InheritanceColon)) {
      Ctx.InInheritanceList = true;
    } else if (Tok.Prev && Tok.Prev->is(TokenType::CtorInitializerColon)) {
      Ctx.IsExpression = true;
      Ctx.InCtorInitializer = true;
    } else if (Tok.isOneOf(tok::r_paren, tok::greater, tok::comma)) {
      for (FormatToken *P = Tok.Prev; P && P->isOneOf(tok::star, tok::amp);
           P = P->Prev)
        P->SyntacticType = TokenType::PointerOrReference;
      if (Line.MustBeDeclaration && !Contexts.front().InCtorInitializer)
        Ctx.IsExpression = false;
    } else if (Tok.isOneOf(tok::exclaim, tok::semi)) {
      Ctx.IsExpression = true;
    } else if (Tok.is(tok::kw_new)) {
      Ctx.CanBeExpression = false;
    }
  }

  /// Gives a token of unknown role its type.
  void classifyToken(FormatToken &Tok) {
    AnnotationContext &Ctx = context();
    if (IsJs && Tok.is(tok::exclaim)) {
      const FormatToken *Prev = Tok.Prev;
      if ((Prev && (Prev->isOneOf(tok::identifier, tok::kw_namespace,
                                  tok::r_paren, tok::r_square, tok::r_brace) ||
                    isLiteral(*Prev))) ||
          (Tok.Next && (aheadIs(*Tok.Next, TokenType::BinaryOperator) ||
                        Tok.Next->is(Keywords.kw_as)))) {
        Tok.SyntacticType = TokenType::JsNonNullAssertion;
        return;
      }
    }
    if (Tok.is(Keywords.kw_instanceof)) {
      Tok.SyntacticType = TokenType::BinaryOperator;
      return;
    }
    if (Tok.is(tok::identifier) && startsName(Tok) &&
        (!Line.MightBeFunctionDeclaration || Tok.nestingDepth() != 0)) {
      Ctx.FirstStartOfName = &Tok;
      Tok.SyntacticType = TokenType::StartOfName;
      return;
    }

    switch (Tok.getKind()) {
    case tok::star:
    case tok::amp:
    case tok::ampamp:
      Tok.SyntacticType = classifyStarAmp(
          Tok, Ctx.CanBeExpression && Ctx.IsExpression, Ctx.InTemplateArgument);
      return;
    case tok::plus:
    case tok::minus:
    case tok::caret:
      Tok.SyntacticType = classifyPlusMinusCaret(Tok);
      if (Tok.is(tok::caret) && Tok.is(TokenType::UnaryOperator) &&
          !isOperatorArgumentCaret(Tok))
        Ctx.CaretFound = true;
      return;
    case tok::plusplus:
    case tok::minusminus:
      Tok.SyntacticType = classifyIncrement(Tok);
      return;
    case tok::arrow:
      if (IsJava) {
        Tok.SyntacticType = TokenType::LambdaArrow;
        return;
      }
      if (AutoFound && Line.MustBeDeclaration && Tok.nestingDepth() == 0) {
        Tok.SyntacticType = TokenType::TrailingReturnArrow;
        return;
      }
      break;
    case tok::tilde:
    case tok::exclaim:
      Tok.SyntacticType = TokenType::UnaryOperator;
      return;
    case tok::question:
      if (IsJs && Line.MustBeDeclaration && !Ctx.IsExpression)
        Tok.SyntacticType = TokenType::JsTypeOptionalQuestion;
      else
        Tok.SyntacticType = TokenType::ConditionalExpr;
      return;
    case tok::semi:
      Ctx.FirstStartOfName = nullptr;
      return;
    case tok::kw_auto:
    case tok::kw___auto_type:
      AutoFound = true;
      return;
    default:
      break;
    }
    classifyOtherKind(Tok);
  }

  /// The rules for kinds without a rule of their own.
  void classifyOtherKind(FormatToken &Tok) {
    if (Tok.isBinaryOperator() && !(Tok.Prev && Tok.Prev->is(tok::l_square))) {
      Tok.SyntacticType = TokenType::BinaryOperator;
      return;
    }
    switch (Tok.getKind()) {
    case tok::comment:
      if (Tok.Text.startswith("/*")) {
        if (Tok.Text.size() >= 4 && Tok.Text.endswith("*/"))
          Tok.SyntacticType = TokenType::BlockComment;
        else {
          // Unterminated: no longer a comment for any later stage, nor
          // passed over on the way to the line's first code.
          Tok.setKind(tok::unknown);
          FirstCodeKnown = false;
        }
      } else {
        Tok.SyntacticType = TokenType::LineComment;
      }
      return;
    case tok::identifier:
    case tok::kw_const:
      if (Tok.Prev && Tok.Prev->isNot(tok::equal) && Tok.Prev->isNot(tok::at) &&
          Line.MightBeFunctionDeclaration && Contexts.size() == 1) {
        Tok.SyntacticType = TokenType::TrailingAnnotation;
        return;
      }
      classifyAnnotation(Tok);
      return;
    case tok::r_paren:
      if ((IsCpp || IsJava) && closesCast(Tok))
        Tok.SyntacticType = TokenType::CastRParen;
      if (isFunctionAnnotationRParen(Tok))
        Tok.SyntacticType = TokenType::FunctionAnnotationRParen;
      return;
    case tok::period: {
      const FormatToken *Previous = Tok.getPreviousNonComment();
      if (Previous && Previous->isOneOf(tok::comma, tok::l_brace))
        Tok.SyntacticType = TokenType::DesignatedInitializerPeriod;
      // A dotted decorator name, `@a.b(1)`, is one annotation.
      else if ((IsJava || IsJs) && Tok.Prev &&
               Tok.Prev->isOneOf(TokenType::JavaAnnotation,
                                 TokenType::LeadingJavaAnnotation))
        Tok.SyntacticType = Tok.Prev->SyntacticType;
      return;
    }
    case tok::at:
      if (IsJava || IsJs) {
        classifyAnnotation(Tok);
      } else if (Tok.Next) {
        if (Tok.Next->isObjCAtKeyword(tok::objc_interface) ||
            Tok.Next->isObjCAtKeyword(tok::objc_implementation) ||
            Tok.Next->isObjCAtKeyword(tok::objc_protocol))
          Tok.SyntacticType = TokenType::ObjCDecl;
        else if (Tok.Next->isObjCAtKeyword(tok::objc_property))
          Tok.SyntacticType = TokenType::ObjCProperty;
      }
      return;
    default:
      // A keyword as a word of an annotation name: `@default.x`, `@a.long`.
      if (Tok.getIdentifier())
        classifyAnnotation(Tok);
      return;
    }
  }

  /// Java and JavaScript annotations: `@Name` and the dotted parts of
  /// `@a.b.C`.
  void classifyAnnotation(FormatToken &Tok) {
    if (!(IsJava || IsJs) || !Tok.Prev)
      return;
    if (Tok.Prev->is(tok::at) && !Tok.is(Keywords.kw_interface)) {
      const FormatToken *BeforeAt = Tok.Prev->getPreviousNonComment();
      Tok.SyntacticType =
          !BeforeAt || BeforeAt->is(TokenType::LeadingJavaAnnotation)
              ? TokenType::LeadingJavaAnnotation
              : TokenType::JavaAnnotation;
    } else if (Tok.Prev->is(tok::period) &&
               Tok.Prev->isOneOf(TokenType::JavaAnnotation,
                                 TokenType::LeadingJavaAnnotation)) {
      Tok.SyntacticType = Tok.Prev->SyntacticType;
    }
  }

  /// `MACRO(args)` before a declaration: an all-caps name at the start of
  /// the line or right after a template head.
  bool isFunctionAnnotationRParen(const FormatToken &Tok) const {
    const FormatToken *M = Tok.MatchingBracket;
    if (!M || !Tok.Next)
      return false;
    const FormatToken *Next = Tok.Next;
    // Nor before "(": "NAME(x)(int)" names a function or declares a
    // pointer; the break after an annotation would make the next run read
    // "NAME(x)" as a macro line of its own.
    if (Next->isBinaryOperator() ||
        Next->isOneOf(tok::l_brace, tok::period, tok::arrow, tok::colon,
                      tok::semi, tok::comma, tok::coloncolon, tok::l_paren))
      return false;
    if (!M->Next ||
        (M->Next->is(tok::caret) && !isOperatorArgumentCaret(*M->Next)))
      return false;
    const FormatToken *B = M->Prev;
    if (!B || B->isNot(tok::identifier))
      return false;
    for (char Ch : B->Text)
      if (Ch >= 'a' && Ch <= 'z')
        return false;
    // One after another annotation too: once that one is broken off, the
    // next run reads this one at the start of a line. So it does after a
    // macro name left alone by such a break or at the line's start.
    // Comments before it go to a line of their own or stay before it.
    const FormatToken *Before = B->getPreviousNonComment();
    return !Before || Before->EndsTemplateDeclaration ||
           Before->is(TokenType::FunctionAnnotationRParen) ||
           (!IsJs && isMacroNameBetweenAnnotations(*Before));
  }

  /// Whether the identifier \p Tok begins a declared name.
  bool startsName(const FormatToken &Tok) const {
    if (Tok.isNot(tok::identifier) || !Tok.Prev)
      return false;
    const FormatToken *Prev = Tok.Prev;
    if (Prev->is(TokenType::LeadingJavaAnnotation) ||
        Prev->is(Keywords.kw_instanceof) || Prev->is(Keywords.kw_as))
      return false;
    if (IsJs && Prev->is(Keywords.kw_in))
      return false;
    const FormatToken *P = Tok.getPreviousNonComment();
    while (P && P->is(tok::kw_const))
      P = P->getPreviousNonComment();
    if (!P)
      return false;
    bool PPWord = P->is(tok::identifier) && P->Prev && P->Prev->is(tok::hash);
    if (P->is(TokenType::TemplateCloser)) {
      const FormatToken *Opener = P->MatchingBracket;
      return Opener && Opener->Prev && Opener->Prev->isNot(tok::period) &&
             Opener->Prev->isNot(tok::kw_template);
    }
    if (P->is(tok::r_paren) && P->MatchingBracket && P->MatchingBracket->Prev &&
        P->MatchingBracket->Prev->is(tok::kw_decltype))
      return true;
    return (!PPWord && P->isOneOf(tok::identifier, tok::kw_auto)) ||
           P->is(TokenType::PointerOrReference) || P->isSimpleTypeSpecifier();
  }

  /// Whether the JavaScript "*" \p Star starts a generator method:
  /// `*items() {}`, `static async *[key]() {}`, `{*items() {}}`. It is the
  /// star of `function*`, no multiplication (`f(x, async * n())`): a member
  /// starts before it, past the modifiers, in a class body or an object
  /// literal, and a name with parameters follows it.
  bool startsJsGeneratorMethod(const FormatToken &Star) const {
    const FormatToken *Name = Star.getNextNonComment();
    if (!Name)
      return false;
    if (Name->isNot(tok::l_square)) {
      const FormatToken *Params = Name->getNextNonComment();
      if (!(Name->getIdentifier() || Name->isStringLiteral() ||
            Name->is(tok::numeric_constant)) ||
          !Params || Params->isNot(tok::l_paren))
        return false;
    }
    const FormatToken *Before = Star.getPreviousNonComment();
    while (Before && Before->isOneOf(tok::kw_static, tok::kw_public,
                                     tok::kw_private, tok::kw_protected,
                                     Keywords.kw_async, Keywords.kw_override))
      Before = Before->getPreviousNonComment();
    if (!Before || Before->isOneOf(TokenType::JavaAnnotation,
                                   TokenType::LeadingJavaAnnotation))
      return Line.MustBeDeclaration;
    return Before->isOneOf(tok::l_brace, tok::comma) &&
           context().BracketKind == tok::l_brace;
  }

  /// "*", "&" and "&&": pointer or reference, unary or binary operator.
  TokenType classifyStarAmp(const FormatToken &Tok, bool InExpression,
                            bool InTemplate) const {
    if (IsJs)
      return Tok.is(tok::star) && startsJsGeneratorMethod(Tok)
                 ? TokenType::OverloadedOperator
                 : TokenType::BinaryOperator;
    const FormatToken *PT = Tok.getPreviousNonComment();
    if (!PT)
      return TokenType::UnaryOperator;
    const FormatToken *NT = Tok.getNextNonComment();
    if (!NT || NT->isOneOf(tok::arrow, tok::equal, tok::kw_const) ||
        (NT->is(tok::l_brace) && !NT->getNextNonComment()))
      return TokenType::PointerOrReference;
    if (PT->is(tok::coloncolon))
      return TokenType::PointerOrReference;
    if (PT->isOneOf(tok::l_paren, tok::l_square, tok::l_brace, tok::comma,
                    tok::semi, tok::kw_return, tok::colon, tok::equal,
                    tok::kw_delete, tok::kw_sizeof, tok::kw_throw) ||
        PT->isOneOf(TokenType::BinaryOperator, TokenType::ConditionalExpr,
                    TokenType::UnaryOperator, TokenType::CastRParen))
      return TokenType::UnaryOperator;
    if ((NT->is(tok::l_square) && !aheadIs(*NT, TokenType::LambdaLSquare)) ||
        (NT->is(tok::kw_operator) && !InExpression) ||
        NT->isOneOf(tok::comma, tok::semi))
      return TokenType::PointerOrReference;
    if (PT->is(tok::r_paren) && PT->MatchingBracket &&
        PT->MatchingBracket->Prev &&
        (PT->MatchingBracket->Prev->isOneOf(tok::kw_typeof, tok::kw_decltype) ||
         PT->MatchingBracket->Prev->is(Keywords.kw_typeof)))
      return TokenType::PointerOrReference;
    if (isLiteral(*PT) ||
        PT->isOneOf(tok::r_paren, tok::r_square, tok::r_brace, tok::kw_true,
                    tok::kw_false) ||
        isLiteral(*NT) || NT->isOneOf(tok::kw_true, tok::kw_false) ||
        isUnaryOperatorKind(*NT) || (InTemplate && NT->is(tok::identifier)))
      return TokenType::BinaryOperator;
    if (Tok.is(tok::ampamp) && NT->is(tok::l_paren))
      return TokenType::BinaryOperator;
    const FormatToken *AfterNext = NT->getNextNonComment();
    if (AfterNext && AfterNext->is(tok::arrow))
      return TokenType::BinaryOperator;
    if (InExpression && !context().CaretFound)
      return TokenType::BinaryOperator;
    return TokenType::PointerOrReference;
  }

  const AnnotationContext &context() const { return Contexts.back(); }

  TokenType classifyPlusMinusCaret(const FormatToken &Tok) const {
    const FormatToken *PT = Tok.getPreviousNonComment();
    if (!PT)
      return TokenType::UnaryOperator;
    if (PT->isOneOf(TokenType::CastRParen, TokenType::UnaryOperator) &&
        PT->isNot(tok::exclaim))
      return TokenType::UnaryOperator;
    if (PT->isOneOf(tok::equal, tok::l_paren, tok::comma, tok::l_square,
                    tok::question, tok::colon, tok::kw_return, tok::kw_case,
                    tok::at, tok::l_brace))
      return TokenType::UnaryOperator;
    if (PT->is(TokenType::BinaryOperator))
      return TokenType::UnaryOperator;
    return TokenType::BinaryOperator;
  }

  TokenType classifyIncrement(const FormatToken &Tok) const {
    const FormatToken *PT = Tok.getPreviousNonComment();
    if (!PT || PT->is(TokenType::CastRParen))
      return TokenType::UnaryOperator;
    if (PT->isOneOf(tok::r_paren, tok::r_square, tok::identifier))
      return TokenType::TrailingUnaryOperator;
    return TokenType::UnaryOperator;
  }

  /// Whether the ")" \p Tok closes a C-style cast.
  bool closesCast(const FormatToken &Tok) const {
    const FormatToken *M = Tok.MatchingBracket;
    if (!M || M == Tok.Prev || !Tok.Next)
      return false;
    // An operator's parameters: `operator delete(void *, T &) noexcept`
    // would pass the "delete (T *)p" test below.
    if (M->is(TokenType::OverloadedOperatorLParen))
      return false;
    const FormatToken *Next = Tok.Next;
    const FormatToken *L = M->getPreviousNonComment();
    if (L && L->is(tok::r_paren)) {
      if (!L->MatchingBracket || !L->MatchingBracket->Prev)
        return false;
      L = L->MatchingBracket->Prev;
    }
    if (L) {
      if (L->getIdentifier() && !L->isOneOf(Keywords.kw_in, tok::kw_return,
                                            tok::kw_case, tok::kw_delete))
        return false;
      if (L->isOneOf(tok::at, tok::r_square, tok::ellipsis,
                     TokenType::OverloadedOperator, TokenType::TemplateCloser))
        return false;
    }
    if (Next->is(tok::question))
      return false;
    if (IsJava && Next->is(tok::l_paren))
      return true;
    if ((isLiteral(*Next) && Next->isNot(tok::string_literal)) ||
        Next->isOneOf(tok::kw_sizeof, tok::kw_alignof))
      return true;
    const FormatToken *Prev = Tok.Prev;
    if ((!Prev ||
         Prev->isOneOf(TokenType::PointerOrReference,
                       TokenType::TemplateCloser) ||
         Prev->isSimpleTypeSpecifier()) &&
        !Next->isOneOf(tok::equal, tok::semi, tok::l_brace, tok::greater))
      return true;
    if (!L)
      return false;
    for (const FormatToken *Inner = M->Next; Inner && Inner != &Tok;
         Inner = Inner->Next)
      if (Inner->is(TokenType::BinaryOperator))
        return false;
    if (Next->isOneOf(tok::identifier, tok::kw_this))
      return true;
    if (!Next->Next)
      return false;
    if (!(Next->isOneOf(tok::amp, tok::star) ||
          (isUnaryOperatorKind(*Next) && Next->isNot(tok::plus))))
      return false;
    if (!Next->Next->isOneOf(tok::identifier, tok::numeric_constant))
      return false;
    for (const FormatToken *Inner = Tok.Prev; Inner && Inner != M;
         Inner = Inner->Prev)
      if (!Inner->isOneOf(tok::kw_const, tok::identifier, tok::coloncolon))
        return false;
    return true;
  }

  /// The line's first token that is not a comment, or null: found once,
  /// as a walk past the comments before it at each comma, `=` or `(` made
  /// a long line after many comments quadratic.
  const FormatToken *firstCode() const {
    if (!FirstCodeKnown) {
      FirstCode = firstNonComment(Line);
      FirstCodeKnown = true;
    }
    return FirstCode;
  }

  const FormatStyle &Style;
  AnnotatedLine &Line;
  mutable const FormatToken *FirstCode = nullptr;
  mutable bool FirstCodeKnown = false;
  const AdditionalKeywords &Keywords;
  ovra::SmallVector<AnnotationContext, 8> Contexts;
  FormatToken *CurrentToken;
  bool AutoFound = false;
  /// "<" tokens parseAngle already rejected in this line.
  ovra::SmallPtrSet<const FormatToken *, 8> NonTemplateLess;
  /// The last assignment whose left side was searched for declarators.
  const FormatToken *LastDeclaratorScan = nullptr;
  unsigned ConsumeDepth = 0;
  /// The line nests deeper than the parser follows; it is invalid.
  bool TooDeep = false;
  /// Where the reads of types ahead go; null when not logged.
  std::vector<uint32_t> *ReadLog;

  bool IsCpp, IsJava, IsJs, IsProtoLike, IsTextProto;
};

/// Annotates one line; its child lines are already done.
void annotateOne(const FormatStyle &Style, const AdditionalKeywords &Keywords,
                 AnnotatedLine &Line, std::vector<uint32_t> *ReadLog) {
  if (!Line.FirstToken)
    return;
  // The parser never passes the rest of an import line (classified from
  // its first words) or of an invalid one, yet the expression parser still
  // brackets import lines: clear what the last run derived on every token,
  // keeping the types.
  for (FormatToken *Tok = Line.FirstToken->Next; Tok; Tok = Tok->Next)
    resetDerivedFields(*Tok);
  AnnotatingParser Parser(Style, Line, Keywords, ReadLog);
  resetAnnotation(*Line.FirstToken);
  Line.Kind = Parser.parseLine();

  unsigned MaxDepth = 0;
  uint32_t Count = 0;
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next) {
    MaxDepth = std::max(MaxDepth, Tok->nestingDepth());
    ++Count;
  }
  if (ReadLog) {
    logPointer(*ReadLog, Parser.stoppedAt());
    ReadLog->push_back(Count);
    ReadLog->push_back(ReadLogEnd);
  }
  if (MaxDepth > MaxAnnotationNestingDepth)
    Line.Kind = LineKind::Invalid;
  if (Line.Kind == LineKind::Invalid)
    return;

  ExpressionParser ExprParser(Style, Keywords, Line);
  ExprParser.parse(0);

  const FormatToken *First = Line.FirstToken;
  while (First && First->is(tok::comment))
    First = First->Next;
  if (First) {
    if (First->is(TokenType::ObjCMethodSpecifier))
      Line.Kind = LineKind::ObjCMethodDecl;
    else if (First->is(TokenType::ObjCDecl))
      Line.Kind = LineKind::ObjCDecl;
    else if (First->is(TokenType::ObjCProperty))
      Line.Kind = LineKind::ObjCProperty;
  }

  Line.FirstToken->setSpacesBefore(1);
  Line.FirstToken->BreakBeforeAllowed = Line.FirstToken->BreakBeforeRequired;
}

} // namespace

// Kind, type and required break of a token in one word.
static uint32_t annotationInput(const FormatToken &Tok) {
  // One bit less than the word has: no word is the read log's end marker.
  static_assert(tok::NUM_TOKENS < (1u << 22), "token kinds fit in 22 bits");
  static_assert(unsigned(TokenType::Unknown) < (1u << 8),
                "token types fit in 8 bits");
  return (uint32_t(Tok.getKind()) << 9) | (uint32_t(Tok.SyntacticType) << 1) |
         uint32_t(Tok.BreakBeforeRequired);
}

void appendAnnotationInputs(const AnnotatedLine &Line,
                            std::vector<uint32_t> &Out) {
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
    Out.push_back(annotationInput(*Tok));
}

// The type a new annotation starts a reached token with.
static TokenType typeAfterReset(TokenType Type) {
  return isKeptType(Type) ? Type : TokenType::Unknown;
}

bool isMacroNameBetweenAnnotations(const FormatToken &Name) {
  if (Name.isNot(tok::identifier) || Name.Text.size() < 5)
    return false;
  for (char Ch : Name.Text)
    if (Ch >= 'a' && Ch <= 'z')
      return false;
  const FormatToken *Before = Name.getPreviousNonComment();
  return !Before || Before->is(TokenType::FunctionAnnotationRParen);
}

bool sameAnnotationInputs(const AnnotatedLine &Line,
                          ovra::ArrayRef<uint32_t> Inputs) {
  if (Inputs.empty() || Inputs.back() != ReadLogEnd) {
    size_t I = 0;
    for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next, ++I)
      if (I == Inputs.size() || Inputs[I] != annotationInput(*Tok))
        return false;
    return I == Inputs.size();
  }
  // Measurement reads a token's required break before it may raise it,
  // and raises it only then but for the breaks the trailing-comment rule
  // pins (AnnotatedLine::LateBreakRaised): a new measurement gives every
  // break the same value again.
  if (Line.LateBreakRaised || Inputs.size() < 4)
    return false;
  const size_t LogEnd = Inputs.size() - 4;
  const FormatToken *StoppedAt = loggedPointer(&Inputs[LogEnd]);
  const size_t Count = Inputs[LogEnd + 2];
  if (Count > LogEnd || (LogEnd - Count) % 3 != 0)
    return false;
  size_t I = 0;
  bool Reached = true;
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next, ++I) {
    if (I == Count)
      return false;
    const uint32_t Then = Inputs[I] >> 1;
    const uint32_t Now = annotationInput(*Tok) >> 1;
    // The kind is always read. A reached token's type is reset first, so
    // only what the reset keeps of it counts; the annotation never typed
    // the tokens after the one it stopped at, and every read sees them.
    if (Then >> 8 != Now >> 8)
      return false;
    if (Reached ? typeAfterReset(TokenType(Then & 0xFF)) !=
                      typeAfterReset(TokenType(Now & 0xFF))
                : Then != Now)
      return false;
    if (Tok == StoppedAt)
      Reached = false;
  }
  if (I != Count)
    return false;
  for (; I < LogEnd; I += 3) {
    const FormatToken *Tok = loggedPointer(&Inputs[I]);
    const TokenType Type = TokenType(Inputs[I + 2] >> 1);
    if (Tok->is(Type) != bool(Inputs[I + 2] & 1))
      return false;
  }
  return true;
}

void TokenAnnotator::annotate(AnnotatedLine &Line,
                              std::vector<uint32_t> *ReadLog) const {
  assert((!ReadLog || Line.ChildLines.empty()) &&
         "a line with child lines is not kept");
  // Child lines first, in order, then the line: a post-order walk with an
  // explicit stack, since blocks nested in lines (lambdas in lambdas) are
  // as deep as the input makes them.
  struct Frame {
    AnnotatedLine *L;
    size_t NextChild;
  };
  ovra::SmallVector<Frame, 8> Stack;
  Stack.push_back({&Line, 0});
  while (!Stack.empty()) {
    Frame &Top = Stack.back();
    if (Top.NextChild < Top.L->ChildLines.size()) {
      AnnotatedLine *Child = Top.L->ChildLines[Top.NextChild++];
      Stack.push_back({Child, 0});
      continue;
    }
    AnnotatedLine *Done = Top.L;
    Stack.pop_back();
    annotateOne(Style, Keywords, *Done, ReadLog);
  }
}

} // namespace format
} // namespace tresk
