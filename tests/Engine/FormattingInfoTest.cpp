//===- FormattingInfoTest.cpp - Spaces, breaks, penalties, fake parens ----===//
//
// Snippets go through the whole front of a pass (token lexer, unwrapped-line
// parser, annotate) and then calculateFormattingInformation and
// setCommentLineLevels, as the formatter pass runs them. A probe pass copies
// what it needs out of the tokens of the first run, and the tests compare
// compact renderings of it:
//
//   spaced()  the lines with each token's SpacesBefore, one line per row;
//   breaks()  tokens joined by blanks, "!" before a token with a required
//             break, "/" before one where a break is allowed;
//   parens()  tokens joined by blanks, "[l,l]" after a token with fake left
//             parentheses (their levels in order), ")N" with N fake right
//             parentheses.
//
//===----------------------------------------------------------------------===//

#include "AnalyzerTestSupport.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/ExpressionParser.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "Engine/TokenAnnotator.h"
#include "Style/Format.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tresk {
namespace format {
namespace {

using LK = FormatStyle::LanguageKind;

struct TokenInfo {
  std::string Text;
  TokenType Type = TokenType::Unknown;
  unsigned SpacesBefore = 0;
  bool Required = false;
  bool Allowed = false;
  unsigned Penalty = 0;
  unsigned BindStrength = 0;
  std::vector<unsigned> FakeLParens;
  unsigned FakeRParens = 0;
  bool StartsBinaryExpr = false;
  bool EndsBinaryExpr = false;
  unsigned OperatorPos = 0;
  std::string NextOperator;
  unsigned IndentDepth = 0;
  unsigned LengthFromLineStart = 0;
  unsigned UnbreakableTailWidth = 0;

  /// The penalty without the bind-strength share.
  unsigned split() const { return Penalty - 20 * BindStrength; }
};

struct LineInfo {
  /// The level as parsed, and after setCommentLineLevels.
  unsigned ParsedLevel = 0;
  unsigned Level = 0;
  std::vector<TokenInfo> Tokens;
};

/// Records the first run of a pass, lines (and their child lines) in
/// source order.
class Probe : public FirstRunProbe {
public:
  Probe(const Environment &Env, const FormatStyle &Style,
        std::vector<LineInfo> &Out)
      : FirstRunProbe(Env, Style), Out(Out) {}

protected:
  void recordFirstRun(TokenAnnotator &Annotator,
                      ovra::SmallVectorImpl<AnnotatedLine *> &Lines) override {
    for (AnnotatedLine *Line : Lines)
      record(*Line);
    Annotator.setCommentLineLevels(Lines);
    size_t Index = 0;
    for (AnnotatedLine *Line : Lines)
      recordLevels(*Line, Index);
  }

private:
  void recordLevels(const AnnotatedLine &Line, size_t &Index) {
    if (Line.FirstToken->is(tok::eof))
      return;
    Out[Index++].Level = Line.Level;
    for (const AnnotatedLine *Child : Line.ChildLines)
      recordLevels(*Child, Index);
  }

  void record(const AnnotatedLine &Line) {
    // The end-of-file token closes the run as a line of its own.
    if (Line.FirstToken->is(tok::eof))
      return;
    LineInfo Info;
    Info.ParsedLevel = Info.Level = Line.Level;
    for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next) {
      TokenInfo T;
      T.Text = Tok->Text.str();
      T.Type = Tok->SyntacticType;
      T.SpacesBefore = Tok->spacesBefore();
      T.Required = Tok->BreakBeforeRequired;
      T.Allowed = Tok->BreakBeforeAllowed;
      T.Penalty = Tok->breakPenalty();
      T.BindStrength = Tok->BindStrength;
      for (prec::Level L : Tok->fakeLParens())
        T.FakeLParens.push_back(L);
      T.FakeRParens = Tok->fakeRParens();
      T.StartsBinaryExpr = Tok->StartsBinaryExpr;
      T.EndsBinaryExpr = Tok->EndsBinaryExpr;
      T.OperatorPos = Tok->operatorPos();
      if (Tok->nextOperatorToken())
        T.NextOperator = Tok->nextOperatorToken()->Text.str();
      T.IndentDepth = Tok->indentDepth();
      T.LengthFromLineStart = Tok->lengthFromLineStart();
      T.UnbreakableTailWidth = Tok->unbreakableTailWidth();
      Info.Tokens.push_back(T);
    }
    Out.push_back(Info);
    for (const AnnotatedLine *Child : Line.ChildLines)
      record(*Child);
  }

  std::vector<LineInfo> &Out;
};

FormatStyle baseStyle(LK Language = LK::Cpp) {
  FormatStyle Style = getOVRAStyle();
  Style.Language = Language;
  Style.Standard = FormatStyle::LanguageStandard::Cpp11;
  return Style;
}

std::vector<LineInfo> analyzeCode(const std::string &Code,
                                  const FormatStyle &Style,
                                  unsigned FirstStartColumn = 0) {
  std::vector<LineInfo> Lines;
  const tooling::Range Whole(0, unsigned(Code.size()));
  std::unique_ptr<Environment> Env = Environment::CreateVirtualEnvironment(
      Code, "input", ovra::ArrayRef<tooling::Range>(Whole), FirstStartColumn);
  Probe P(*Env, Style, Lines);
  P.process();
  return Lines;
}

/// Code as the body of a function, so that no line of it may be a
/// declaration.
std::vector<LineInfo> inBody(const std::string &Code,
                             const FormatStyle &Style) {
  return analyzeCode("void g() {\n" + Code + "\n}", Style);
}

std::string spaced(const std::vector<LineInfo> &Lines) {
  std::string Out;
  for (const LineInfo &Line : Lines) {
    if (!Out.empty())
      Out += "\n";
    for (size_t I = 0; I < Line.Tokens.size(); ++I) {
      if (I > 0)
        Out.append(Line.Tokens[I].SpacesBefore, ' ');
      Out += Line.Tokens[I].Text;
    }
  }
  return Out;
}

std::string breaks(const std::vector<LineInfo> &Lines) {
  std::string Out;
  for (const LineInfo &Line : Lines) {
    if (!Out.empty())
      Out += "\n";
    for (size_t I = 0; I < Line.Tokens.size(); ++I) {
      const TokenInfo &T = Line.Tokens[I];
      if (I > 0)
        Out += T.Required ? " !" : T.Allowed ? " /" : " ";
      Out += T.Text;
    }
  }
  return Out;
}

std::string parens(const std::vector<LineInfo> &Lines) {
  std::string Out;
  for (const LineInfo &Line : Lines) {
    if (!Out.empty())
      Out += "\n";
    for (size_t I = 0; I < Line.Tokens.size(); ++I) {
      const TokenInfo &T = Line.Tokens[I];
      if (I > 0)
        Out += " ";
      Out += T.Text;
      if (!T.FakeLParens.empty()) {
        Out += "[";
        for (size_t J = 0; J < T.FakeLParens.size(); ++J)
          Out += (J ? "," : "") + std::to_string(T.FakeLParens[J]);
        Out += "]";
      }
      if (T.FakeRParens)
        Out += ")" + std::to_string(T.FakeRParens);
    }
  }
  return Out;
}

/// The N-th token (0-based) spelled Text, over all lines.
const TokenInfo &find(const std::vector<LineInfo> &Lines,
                      const std::string &Text, unsigned N = 0) {
  for (const LineInfo &Line : Lines)
    for (const TokenInfo &T : Line.Tokens)
      if (T.Text == Text && N-- == 0)
        return T;
  static TokenInfo Missing;
  ADD_FAILURE() << "no token '" << Text << "'";
  return Missing;
}

struct Case {
  const char *Code;
  std::function<void(FormatStyle &)> Adjust;
  const char *Expected;
};

void runTable(const std::vector<Case> &Cases, LK Language,
              std::string (*Render)(const std::vector<LineInfo> &)) {
  for (const Case &C : Cases) {
    FormatStyle Style = baseStyle(Language);
    if (C.Adjust)
      C.Adjust(Style);
    EXPECT_EQ(C.Expected, Render(analyzeCode(C.Code, Style)))
        << "code: " << C.Code;
  }
}

//===----------------------------------------------------------------------===//
// Expression parser
//===----------------------------------------------------------------------===//

TEST(FormattingInfoExpressionTest, VirtualParenthesesFollowPrecedence) {
  std::vector<Case> Cases = {
      {"a = b + c * d;", nullptr, "a[2] = b[13] + c[14] * d)3 ;"},
      {"x = a ? b : c;", nullptr, "x[2] = a[3] ? b : c)2 ;"},
      // Nothing follows "c", so nothing is closed.
      {"x = a ? b : c", nullptr, "x[2] = a[3] ? b : c"},
      {"!*p;", nullptr, "![0] *[0] p)2 ;"},
      {"f(a, b, c);", nullptr, "f ( a[1] , b , c)1 ) ;"},
      // "return" starts no expression.
      {"return a + b;", nullptr, "return a[13] + b)1 ;"},
      // A member-access chain nests like a prefix.
      {"x = a.b.c;", nullptr, "x[2] = a[0] . b . c)2 ;"},
      // Each operator closes the levels above its own and opens the ones
      // between it and the next operator.
      {"x = a || b && c == d;", nullptr,
       "x[2] = a[4] || b[5] && c[9] == d)4 ;"},
      {"x = a * b == c || d;", nullptr,
       "x[2] = a[14,9,4] * b)1 == c)1 || d)2 ;"},
      // A bracket's contents are an expression of their own.
      {"x = (a + b) * c;", nullptr, "x[2] = ([14] a[13] + b)1 ) * c)2 ;"},
  };
  runTable(Cases, LK::Cpp, parens);
}

TEST(FormattingInfoExpressionTest, BinaryExpressionFlagsAndOperatorChains) {
  auto Lines = analyzeCode("a = b + c * d;", baseStyle());
  EXPECT_TRUE(find(Lines, "a").StartsBinaryExpr);
  EXPECT_TRUE(find(Lines, "b").StartsBinaryExpr);
  EXPECT_TRUE(find(Lines, "c").StartsBinaryExpr);
  EXPECT_FALSE(find(Lines, "d").StartsBinaryExpr);
  EXPECT_TRUE(find(Lines, "d").EndsBinaryExpr);

  Lines = analyzeCode("f(a, b, c);", baseStyle());
  EXPECT_EQ(0u, find(Lines, ",", 0).OperatorPos);
  EXPECT_EQ(1u, find(Lines, ",", 1).OperatorPos);
  EXPECT_EQ(",", find(Lines, ",", 0).NextOperator);
  EXPECT_EQ("", find(Lines, ",", 1).NextOperator);
}

TEST(FormattingInfoExpressionTest, LongConditionalChainDoesNotExhaustStack) {
  // Each conditional nests two parse levels deeper; a generated chain used
  // to recurse once per operator.
  std::string Code = "x = a";
  for (int I = 0; I < 50000; ++I)
    Code += " ? b : a";
  Code += ";";
  auto Lines = analyzeCode(Code, baseStyle());
  ASSERT_EQ(1u, Lines.size());
  EXPECT_EQ(std::vector<unsigned>{2}, find(Lines, "x").FakeLParens);
  // Short chains are still bracketed in full.
  Lines = analyzeCode("x = a ? b : c ? d : e;", baseStyle());
  EXPECT_EQ("x[2] = a[3] ? b : c[3] ? d : e)3 ;", parens(Lines));
}

TEST(FormattingInfoExpressionTest, DepthLimitCutsAtTheSameOperand) {
  // Conditional N of the chain "x = a ? b : a ? b : ..." is parsed at
  // depth 2 + 2N; an operand in it goes 17 levels deeper, the last one only
  // to look for what starts nothing. A bracket in the operand after it goes
  // another 18 levels down, through every level of its own expression.
  const unsigned Limit = ExpressionParser::MaxParseDepth;
  const unsigned Fits = (Limit - 19) / 2;
  const unsigned FitsBracket = (Limit - 37) / 2;
  auto Chain = [](unsigned N, const char *Tail) {
    std::string Code = "x =";
    for (unsigned I = 0; I < N; ++I)
      Code += " a ? b :";
    return Code + " " + Tail;
  };
  auto Bracketed = [](unsigned N, const std::string &Tail) {
    std::string Out = "x[2] =";
    for (unsigned I = 0; I < N; ++I)
      Out += " a[3] ? b :";
    return Out + " " + Tail;
  };
  struct {
    unsigned N;
    const char *Tail;
    std::string Expected;
  } Cases[] = {
      {Fits, "c + d;",
       Bracketed(Fits, "c[13] + d)" + std::to_string(Fits + 2) + " ;")},
      // The last true branch no longer fits: that conditional and the rest
      // of the line stay unbracketed, the enclosing ones stay unclosed.
      {Fits + 1, "c + d;", Bracketed(Fits, "a ? b : c + d ;")},
      {FitsBracket, "c + (d * e);",
       Bracketed(FitsBracket, "c[13] + ( d[14] * e)1 ))" +
                                  std::to_string(FitsBracket + 2) + " ;")},
      // Cut on entering the bracket's multiplicative level, and on
      // entering its first binary level.
      {FitsBracket + 3, "c + (d * e);",
       Bracketed(FitsBracket + 3, "c[13] + ( d * e ) ;")},
      {FitsBracket + 8, "c + (d * e);",
       Bracketed(FitsBracket + 8, "c[13] + ( d * e ) ;")},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.Expected, parens(analyzeCode(Chain(C.N, C.Tail), baseStyle())))
        << C.N << " conditionals, then " << C.Tail;
}

//===----------------------------------------------------------------------===//
// Spaces
//===----------------------------------------------------------------------===//

TEST(FormattingInfoSpacingTest, CommonRules) {
  using SBPO = FormatStyle::SpaceBeforeParensOptions;
  using LS = FormatStyle::LanguageStandard;
  using PAS = FormatStyle::PointerAlignmentStyle;
  std::vector<Case> Cases = {
      {"int x;", nullptr, "int x;"},
      {"a=b;", nullptr, "a = b;"},
      {"a=b;", [](FormatStyle &S) { S.SpaceBeforeAssignmentOperators = false; },
       "a= b;"},
      {"f( a );", nullptr, "f(a);"},
      {"f(a);", [](FormatStyle &S) { S.SpacesInParentheses = true; },
       "f( a );"},
      {"x = (int)y;", nullptr, "x = (int)y;"},
      {"x = (int)y;", [](FormatStyle &S) { S.SpaceAfterCStyleCast = true; },
       "x = (int) y;"},
      {"x = (int)y;",
       [](FormatStyle &S) { S.SpacesInCStyleCastParentheses = true; },
       "x = ( int )y;"},
      {"f();", nullptr, "f();"},
      {"f();", [](FormatStyle &S) { S.SpaceInEmptyParentheses = true; },
       "f( );"},
      {"if (a) f(b);", nullptr, "if (a)\nf(b);"},
      {"if (a) f(b);",
       [](FormatStyle &S) { S.SpaceBeforeParens = SBPO::Always; },
       "if (a)\nf (b);"},
      {"if (a) f(b);",
       [](FormatStyle &S) { S.SpaceBeforeParens = SBPO::Never; },
       "if(a)\nf(b);"},
      // A directive line never gets the space of SpaceBeforeParens Always;
      // the macro body is a line of its own.
      {"#define F(x) x",
       [](FormatStyle &S) { S.SpaceBeforeParens = SBPO::Always; },
       "#define F(x)\nx"},
      {"vector<vector<int> > v;",
       [](FormatStyle &S) { S.Standard = LS::Cpp03; },
       "vector<vector<int> > v;"},
      {"vector<vector<int> > v;", nullptr, "vector<vector<int>> v;"},
      {"vector<vector<int> > v;",
       [](FormatStyle &S) { S.SpacesInAngles = true; },
       "vector< vector< int > > v;"},
      {"int *a, *b;", [](FormatStyle &S) { S.PointerAlignment = PAS::Left; },
       "int *a, *b;"},
      {"int *a;", [](FormatStyle &S) { S.PointerAlignment = PAS::Left; },
       "int* a;"},
      {"int *a;", nullptr, "int *a;"},
      {"A ::B x;", nullptr, "A ::B x;"},
      {"A::B x;", nullptr, "A::B x;"},
      {"f(::B);", nullptr, "f(::B);"},
      {"a[i] = 1;", nullptr, "a[i] = 1;"},
      {"a[i] = 1;", [](FormatStyle &S) { S.SpacesInSquareBrackets = true; },
       "a[ i ] = 1;"},
      {"int a[] = {1, 2};",
       [](FormatStyle &S) { S.SpacesInSquareBrackets = true; },
       "int a[] = {1, 2};"},
      {"int a{1, 2};", nullptr, "int a{1, 2};"},
      {"int a{1, 2};", [](FormatStyle &S) { S.Cpp11BracedListStyle = false; },
       "int a{ 1, 2 };"},
      {"f(/*x=*/ 1, /*y*/ 2);", nullptr, "f(/*x=*/1, /*y*/ 2);"},
      {"return -x;", nullptr, "return -x;"},
      {"a = !b && ~c;", nullptr, "a = !b && ~c;"},
      {"p->f(a.b);", nullptr, "p->f(a.b);"},
      {"#define C(a) a ## b # c", nullptr, "#define C(a)\na##b #c"},
      {"S s = {.a = 1};", nullptr, "S s = {.a = 1};"},
      {"for (auto x : v) {}", nullptr, "for (auto x : v) {\n}"},
      {"x = y--;", nullptr, "x = y--;"},
      {"template <typename T> class A;", nullptr,
       "template <typename T> class A;"},
      {"template <typename T> class A;",
       [](FormatStyle &S) { S.SpaceAfterTemplateKeyword = false; },
       "template<typename T> class A;"},
  };
  runTable(Cases, LK::Cpp, spaced);
}

TEST(FormattingInfoSpacingTest, RolesDecideTheSpaces) {
  std::vector<Case> Cpp = {
      // Multiplication and pointer, binary and unary "&".
      {"a = b * c;", nullptr, "a = b * c;"},
      {"int *p = &x;", nullptr, "int *p = &x;"},
      {"void f(int &a, int *b);", nullptr, "void f(int &a, int *b);"},
      {"x = (int)-y;", nullptr, "x = (int)-y;"},
      {"x = static_cast<int>(y);", nullptr, "x = static_cast<int>(y);"},
      {"auto f() -> int;", nullptr, "auto f() -> int;"},
      {"a = b ? c : d;", nullptr, "a = b ? c : d;"},
  };
  runTable(Cpp, LK::Cpp, spaced);
  std::vector<Case> ObjC = {
      {"[self foo:bar baz:qux];", nullptr, "[self foo:bar baz:qux];"},
      {"- (void)f:(int)a;", nullptr, "- (void)f:(int)a;"},
      {"@interface A : NSObject <P>\n@end", nullptr,
       "@interface A : NSObject <P>\n@end"},
      {"@interface A : NSObject <P>\n@end",
       [](FormatStyle &S) { S.ObjCSpaceBeforeProtocolList = false; },
       "@interface A : NSObject<P>\n@end"},
      {"@property(nonatomic) int x;", nullptr, "@property(nonatomic) int x;"},
      {"@property(nonatomic) int x;",
       [](FormatStyle &S) { S.ObjCSpaceAfterProperty = true; },
       "@property (nonatomic) int x;"},
  };
  runTable(ObjC, LK::ObjC, spaced);
  std::vector<Case> Java = {
      {"List<String> l = new ArrayList<>();", nullptr,
       "List<String> l = new ArrayList<>();"},
  };
  runTable(Java, LK::Java, spaced);
  std::vector<Case> JavaScript = {
      {"function f(a?: number) {}", nullptr, "function f(a?: number) {\n}"},
  };
  runTable(JavaScript, LK::JavaScript, spaced);
  std::vector<Case> Proto = {
      {"option (my_opt) = true;", nullptr, "option (my_opt) = true;"},
  };
  runTable(Proto, LK::Proto, spaced);
}

TEST(FormattingInfoSpacingTest, UnaryOperatorsNeverFuseIntoAnotherToken) {
  // "- -x" written as "--x" would be a decrement; "+ ++x" as "+++x" reads
  // as "++ +x". Different signs and other prefixes still join.
  std::vector<Case> Cases = {
      {"y = - -x;", nullptr, "y = - -x;"},
      {"y = + +x;", nullptr, "y = + +x;"},
      {"y = - --x;", nullptr, "y = - --x;"},
      {"y = + ++x;", nullptr, "y = + ++x;"},
      {"f(- -1);", nullptr, "f(- -1);"},
      {"y = & &x;", nullptr, "y = & &x;"},
      {"y = - +x;", nullptr, "y = -+x;"},
      {"y = -(-x);", nullptr, "y = -(-x);"},
      {"y = !!x;", nullptr, "y = !!x;"},
      {"y = ~ ~x;", nullptr, "y = ~~x;"},
      {"y = * *p;", nullptr, "y = **p;"},
  };
  for (LK Language : {LK::Cpp, LK::Java}) {
    for (const Case &C : Cases) {
      FormatStyle Style = baseStyle(Language);
      std::vector<LineInfo> Lines = inBody(C.Code, Style);
      ASSERT_EQ(Lines.size(), 3u) << C.Code;
      EXPECT_EQ(C.Expected, spaced({Lines[1]})) << "code: " << C.Code;
    }
  }
}

TEST(FormattingInfoBreakTest, RolesDecideTheBreaks) {
  // Objective-C selector parts may start a line, at no pair penalty.
  auto Lines = analyzeCode("[self foo:bar baz:qux];", baseStyle(LK::ObjC));
  EXPECT_TRUE(find(Lines, "baz").Allowed);
  EXPECT_EQ(0u, find(Lines, "baz").split());
  // Not between a selector part and its colon; after the colon again.
  EXPECT_FALSE(find(Lines, ":", 1).Allowed);
  EXPECT_TRUE(find(Lines, "qux").Allowed);

  // A leading Java annotation ends its line before a declaration.
  Lines = analyzeCode("@Override\npublic void f() {\n}", baseStyle(LK::Java));
  EXPECT_TRUE(find(Lines, "public").Required);

  // JavaScript: no break between "=>" and "{"; a cheap one after a type
  // colon.
  Lines =
      analyzeCode("x = (a) => {\n  return a;\n};", baseStyle(LK::JavaScript));
  EXPECT_FALSE(find(Lines, "{").Allowed);
  Lines = analyzeCode("let x: number = 1;", baseStyle(LK::JavaScript));
  EXPECT_TRUE(find(Lines, "number").Allowed);
  EXPECT_EQ(35u, find(Lines, "number").split());

  // After a cast: allowed, at the cast penalty.
  Lines = inBody("x = (int)y;", baseStyle());
  EXPECT_TRUE(find(Lines, "y").Allowed);
  EXPECT_EQ(100u, find(Lines, "y").split());
}

TEST(FormattingInfoSpacingTest, TrailingCommentsTakeTheConfiguredSpaces) {
  FormatStyle Style = baseStyle();
  Style.SpacesBeforeTrailingComments = 3;
  EXPECT_EQ("int x;   // c", spaced(analyzeCode("int x; // c", Style)));

  // With no spaces configured, a "/" before the comment keeps one: "a ///"
  // would read back as a comment that swallowed the operator.
  Style.SpacesBeforeTrailingComments = 0;
  EXPECT_EQ("int x;// c", spaced(analyzeCode("int x; // c", Style)));
  EXPECT_EQ("int x = a / // c b;",
            spaced(analyzeCode("int x = a / // c\n    b;", Style)));
}

TEST(FormattingInfoSpacingTest, JavaScriptRules) {
  std::vector<Case> Cases = {
      {"f = (a) => a;", nullptr, "f = (a) => a;"},
      {"x = async () => 1;", nullptr, "x = async () => 1;"},
      {"x = foo`bar`;", nullptr, "x = foo`bar`;"},
      {"x = a!.b;", nullptr, "x = a!.b;"},
      {"x = <T>y;", nullptr, "x = <T>y;"},
      {"let x: number = 1;", nullptr, "let x: number = 1;"},
      // A word glued to a regular expression would read as its flags: one
      // that stood apart stays apart, flags stay on.
      {"b = /x/ in y;", nullptr, "b = /x/ in y;"},
      {"b = /x/g.test(s);", nullptr, "b = /x/g.test(s);"},
      // A keyword after a period is a property: the slashes divide.
      {"t = s.in/n/2;", nullptr, "t = s.in / n / 2;"},
      {"t = s.of/n/2;", nullptr, "t = s.of / n / 2;"},
      {"t = s.yield/n/2;", nullptr, "t = s.yield / n / 2;"},
      // After these only an operand can follow: the slash opens a literal,
      // whose text stays as written. `yield` is a keyword only in a
      // generator's body.
      {"function* g() { x = yield /ab+c/g; }", nullptr,
       "function* g() {\nx = yield /ab+c/g;\n}"},
      {"x = await /a b/.test(s);", nullptr, "x = await /a b/.test(s);"},
      {"function* g() { x = yield /a/ instanceof R; }", nullptr,
       "function* g() {\nx = yield /a/ instanceof R;\n}"},
      {"async function *g() { if (a) { yield /a b/; } }", nullptr,
       "async function* g() {\nif (a) {\nyield /a b/;\n}\n}"},
      {"x = function*() { f(`${yield /a b/}`); };", nullptr,
       "x = function*() { };\nf(`${yield /a b/}`);"},
      {"class A { *[Symbol.iterator]() { yield /a b/; } }", nullptr,
       "class A {\n*[Symbol.iterator]() {\nyield /a b/;\n}\n}"},
      {"o = { *m(a = {}) { for (;;) yield /a b/; } };", nullptr,
       "o = {*m(a = {}) { }};\nfor (;;)\nyield /a b/;"},
      {"async function* g() { for await (x of y) { yield /a b/; } }", nullptr,
       "async function* g() {\nfor await (x of y) {\nyield /a b/;\n}\n}"},
      {"function* g(): Iterator<A.B[]> { yield /a b/; }", nullptr,
       "function* g(): Iterator<A.B[]> {\nyield /a b/;\n}"},
      // Type parameters, and type arguments holding brackets of any kind.
      {"function* g<T>() { yield /a b/; }", nullptr,
       "function* g<T>() {\nyield /a b/;\n}"},
      {"function* g(): Generator<{}, () => U> { yield /a b/; }", nullptr,
       "function* g(): Generator<{}, () => U> {\nyield /a b/;\n}"},
      // A conflict marker's line is taken back: the brace closed and the
      // function opened on it are gone, and the generator's body goes on.
      {"function* g() {\n<<<<<<< } function f() { x = yield / 2\n"
       "x = yield /a b/; }",
       nullptr, "function* g() {\nx = yield /a b/;\n}"},
      // Outside every function body it is read as a keyword, so that a
      // generator whose heading is not read keeps its literals whole.
      {"x = yield / 2 / +y;", nullptr, "x = yield / 2 / + y;"},
      {"function* g(): {a: T} { yield /a b/; }", nullptr,
       "function* g(): {a: T} {\nyield /a b/;\n}"},
      // It is a name in a function that is no generator, in an arrow
      // function's or a nested function's body.
      {"function f() { x = yield / 2 / +y; }", nullptr,
       "function f() {\nx = yield / 2 / +y;\n}"},
      {"function* g() { f(() => { x = yield / 2 / +y; }); }", nullptr,
       "function* g() {\nf(() => { });\nx = yield / 2 / +y;\n}"},
      {"function* g() { function f(a) { x = yield / 2 / +y; } }", nullptr,
       "function* g() {\nfunction f(a) {\nx = yield / 2 / +y;\n}\n}"},
      {"function* g() { o = {m(): T { x = yield / 2 / +y; }}; }", nullptr,
       "function* g() {\no = {m() : T { }};\nx = yield / 2 / +y;\n}"},
      {"function* g() { function f<T>() { x = yield / 2 / +y; } }", nullptr,
       "function* g() {\nfunction f<T>() {\nx = yield / 2 / +y;\n}\n}"},
      {"function* g() {} x = yield / 2 / +y;", nullptr,
       "function* g() {\n}\nx = yield / 2 / + y;"},
      // Unless an operand or a comment follows the closing slash: then
      // `yield` and `await` are names, divided.
      {"x = yield/2; y = \"a/b\";", nullptr, "x = yield / 2;\ny = \"a/b\";"},
      {"x = await/2 /* c */ + 1;", nullptr, "x = await / 2 /* c */ + 1;"},
      {"x = await/2/ n;", nullptr, "x = await / 2 / n;"},
      {"x = await/2/ 'a/b';", nullptr, "x = await / 2 / 'a/b';"},
      // Nor can `++` or `--` follow a literal on its line.
      {"x = yield/2/++y;", nullptr, "x = yield / 2 / ++y;"},
      {"x = await/2/ --y;", nullptr, "x = await / 2 / --y;"},
      {"function* g() { x = yield /a/ + +y; }", nullptr,
       "function* g() {\nx = yield /a/ + +y;\n}"},
      {"f(.../a+/g);", nullptr, "f(.../a+/g);"},
      {"export default /a+/g;", nullptr, "export default /a+/g;"},
      {"for (const m of /x+/g.exec(s)) {}", nullptr,
       "for (const m of /x+/g.exec(s)) {\n}"},
      {"for (m of /x+/g.exec(s)) {}", nullptr, "for (m of /x+/g.exec(s)) {\n}"},
      {"for await (let [a, {b}] of /x+/g.exec(s)) {}", nullptr,
       "for await (let [a, {b}] of /x+/g.exec(s)) {\n}"},
      {"for (const of of /x+/) {}", nullptr, "for (const of of /x+/) {\n}"},
      // The left side may be anything that can be assigned.
      {"for (a.b of /x+/g) {}", nullptr, "for (a.b of /x+/g) {\n}"},
      {"for (this.x of /x+/g.exec(s)) {}", nullptr,
       "for (this.x of /x+/g.exec(s)) {\n}"},
      {"for (a[i + 1].c of /x+/g) {}", nullptr,
       "for (a[i + 1].c of /x+/g) {\n}"},
      {"for (f(a).b[0] of /x+/g) {}", nullptr, "for (f(a).b[0] of /x+/g) {\n}"},
      {"for (this.#p of /x+/g) {}", nullptr, "for (this.#p of /x+/g) {\n}"},
      {"for ((a) of /x+/g) {}", nullptr, "for ((a) of /x+/g) {\n}"},
      {"for ([a, b.c] of /x+/g) {}", nullptr, "for ([ a, b.c ] of /x+/g) {\n}"},
      {"for (a.of of /x+/g) {}", nullptr, "for (a.of of /x+/g) {\n}"},
      // An interpolation's tokens are no part of the left side.
      {"for (`${x}`.y of /re/) {}", nullptr, "for (`${x}`.y of /re/) {\n}"},
      {"for (`a${x}b${[y]}`.c of /re/) {}", nullptr,
       "for (`a${x}b${[y]}`.c of /re/) {\n}"},
      {"for (`${x}` of/2/1;;) {}", nullptr, "for (`${x}` of / 2 / 1;;) {\n}"},
      {"for (a.default.in of /x+/g) {}", nullptr,
       "for (a.default.in of /x+/g) {\n}"},
      {"for (x of y) for (a.b of /x+/g) {}", nullptr,
       "for (x of y)\nfor (a.b of /x+/g) {\n}"},
      // Elsewhere `of` is a name, and the slashes divide.
      {"x = of/2/1;", nullptr, "x = of / 2 / 1;"},
      {"for (x of of/2/1) {}", nullptr, "for (x of of / 2 / 1) {\n}"},
      {"for (x = of/2/1;;) {}", nullptr, "for (x = of / 2 / 1;;) {\n}"},
      {"f(a, of/2/1);", nullptr, "f(a, of / 2 / 1);"},
      {"for (a.of/2/1;;) {}", nullptr, "for (a.of / 2 / 1;;) {\n}"},
      {"for (a.b in of/2/1) {}", nullptr, "for (a.b in of / 2 / 1) {\n}"},
      {"for (a.b of of/2/1) {}", nullptr, "for (a.b of of / 2 / 1) {\n}"},
      {"for (a[of/2/1];;) {}", nullptr, "for (a[of / 2 / 1];;) {\n}"},
      {"for (f(of/2/1);;) {}", nullptr, "for (f(of / 2 / 1);;) {\n}"},
      // Nor is a call or an optional chain a left side.
      {"for (f() of/2/1;;) {}", nullptr, "for (f() of / 2 / 1;;) {\n}"},
      {"for (a?.b of/2/1;;) {}", nullptr, "for (a?.b of / 2 / 1;;) {\n}"},
      // A statement starts after the head of an `if`, `while`, `for` or
      // `with`: the slash opens a literal.
      {"if (x) /a b/.test(s);", nullptr, "if (x)\n/a b/.test(s);"},
      {"if (f(x) + (y)) /a+b/g.exec(t);", nullptr,
       "if (f(x) + (y))\n/a+b/g.exec(t);"},
      {"while (y) /a+/g.exec(t);", nullptr, "while (y)\n/a+/g.exec(t);"},
      {"for (;;) /b c/.test(u);", nullptr, "for (;;)\n/b c/.test(u);"},
      {"for await (const m of y) /a b/.exec(m);", nullptr,
       "for await (const m of y)\n/a b/.exec(m);"},
      {"with (o) /c d/.test(v);", nullptr, "with(o) /c d/.test(v);"},
      {"if (x /* ) */) /* c */ /a b/.test(s);", nullptr,
       "if (x /* ) */) /* c */\n/a b/.test(s);"},
      {"if /* c */ (x) /a b/.test(s);", nullptr,
       "if /* c */ (x)\n/a b/.test(s);"},
      {"if (x) !/a b/.test(s);", nullptr, "if (x)\n!/a b/.test(s);"},
      {"if (x) {} else /a b/.test(s);", nullptr,
       "if (x) {\n} else\n/a b/.test(s);"},
      {"do /a b/.exec(s); while (y);", nullptr,
       "do\n/a b/.exec(s);\nwhile (y);"},
      // After any other `)`, and after a call's inside a head, it divides.
      {"x = foo(x)/2/3;", nullptr, "x = foo(x) / 2 / 3;"},
      {"x = (a+b)/c/d;", nullptr, "x = (a + b) / c / d;"},
      {"if (a) b = c/d/e;", nullptr, "if (a)\nb = c / d / e;"},
      {"if (f(x)/2/3) {}", nullptr, "if (f(x) / 2 / 3) {\n}"},
      {"for (i = f(x)/2/3;;) {}", nullptr, "for (i = f(x) / 2 / 3;;) {\n}"},
      {"z = a.with(0, 1)/2/3;", nullptr, "z = a.with(0, 1) / 2 / 3;"},
      {"z = a?.if(0)/2/3;", nullptr, "z = a?.if(0) / 2 / 3;"},
      {"z = (a)++/2/3;", nullptr, "z = (a)++ / 2 / 3;"},
      // The string a macro call merges into closes no head: the `(` of the
      // `if` is still open before it.
      {"if (_T(/x/) + (y)) /a b/.test(s);", nullptr,
       "if (_T(/x/) + (y))\n/a b/.test(s);"},
  };
  runTable(Cases, LK::JavaScript, spaced);

  // A method named like a keyword still divides when its call is long
  // enough that the search for its opener ends near the word.
  for (unsigned N = 240; N < 272; ++N) {
    std::string Code = "z = a.if(a";
    for (unsigned I = 1; I < N; ++I)
      Code += I % 2 ? " +" : " a";
    Code += ")/b/g;";
    const std::string Out =
        spaced(analyzeCode(Code, baseStyle(LK::JavaScript)));
    EXPECT_NE(std::string::npos, Out.find(") / b / g;")) << "tokens: " << N;
  }

  // However long a head or a for-of left side is, the literal after it
  // stays whole.
  std::string Sum = "a", Names = "a", Index = "a";
  for (unsigned I = 0; I < 300; ++I) {
    Sum += " + a";
    Names += ", a" + std::to_string(I);
    Index += "[a]";
  }
  const std::vector<std::pair<std::string, std::string>> Long = {
      {"if (" + Sum + ") /b c/.test(s);", ")\n/b c/.test(s);"},
      {"while ((" + Sum + ")) /b c/.test(s);", ")\n/b c/.test(s);"},
      {"for (const [" + Names + "] of /b+c/g) {}", "] of /b+c/g) {\n}"},
      {"for ({" + Names + "} of /b+c/g) {}", "} of /b+c/g) {\n}"},
      {"for (" + Index + ".x of /b+c/g) {}", "].x of /b+c/g) {\n}"},
      // And a call as long still divides.
      {"z = a.if(" + Sum + ")/b/g;", ") / b / g;"},
      {"for (f(" + Sum + ") of/b/g;;) {}", ") of / b / g;;) {\n}"},
  };
  for (const auto &C : Long) {
    const std::string Out =
        spaced(analyzeCode(C.first, baseStyle(LK::JavaScript)));
    EXPECT_NE(std::string::npos, Out.find(C.second)) << "code: " << C.first;
  }
}

TEST(FormattingInfoSpacingTest, JavaAndProtoRules) {
  std::vector<Case> Java = {
      {"synchronized (x) {}", nullptr, "synchronized (x) {\n}"},
      {"assert(x);", nullptr, "assert (x);"},
      {"int[] a = new int[] {1};", nullptr, "int[] a = new int[] {1};"},
  };
  runTable(Java, LK::Java, spaced);
  std::vector<Case> Proto = {
      // Option brackets are container literals in proto.
      {"optional int32 a = 1 [default = 1];", nullptr,
       "optional int32 a = 1 [ default = 1 ];"},
      {"optional int32 a = 1 [default = 1];",
       [](FormatStyle &S) { S.SpacesInContainerLiterals = false; },
       "optional int32 a = 1 [default = 1];"},
      {"rpc F(A) returns (B);", nullptr, "rpc F(A) returns (B);"},
  };
  runTable(Proto, LK::Proto, spaced);
}

TEST(FormattingInfoSpacingTest, CommentLinesTakeTheLevelOfTheLineBelow) {
  FormatStyle Style = baseStyle();
  // At the column of "#include" the comment moves to level 0.
  auto Lines =
      analyzeCode("void f() {\n  g();\n// c\n#include \"x\"\n}\n", Style);
  ASSERT_EQ(5u, Lines.size());
  EXPECT_EQ("// c", Lines[2].Tokens[0].Text);
  EXPECT_EQ(1u, Lines[2].ParsedLevel);
  EXPECT_EQ(0u, Lines[2].Level);

  // A comment that does not line up with the reference becomes the
  // reference itself.
  Lines = analyzeCode("void f() {\n  g();\n  // a\n// b\n#include \"x\"\n}\n",
                      Style);
  ASSERT_EQ(6u, Lines.size());
  EXPECT_EQ(1u, Lines[2].Level);
  EXPECT_EQ(0u, Lines[3].Level);
  // An empty line before the reference breaks the alignment.
  Lines = analyzeCode("void f() {\n  g();\n// c\n\n#include \"x\"\n}\n", Style);
  ASSERT_EQ(5u, Lines.size());
  EXPECT_EQ(1u, Lines[2].Level);

  // The line that the comment describes lies below "}" of a block: no
  // reference, the comment keeps its level.
  Lines = analyzeCode("void f() {\n  g();\n// c\n}\n", Style);
  ASSERT_EQ(4u, Lines.size());
  EXPECT_EQ(1u, Lines[2].Level);
}

//===----------------------------------------------------------------------===//
// Line breaks
//===----------------------------------------------------------------------===//

TEST(FormattingInfoBreakTest, RequiredBreaks) {
  std::vector<Case> Cases = {
      // Adjacent string literals.
      {"f(\"a\" \"b\");", nullptr, "f ( /\"a\" !\"b\" ) ;"},
      // An empty line inside a line.
      {"f(a,\n\n  b);", nullptr, "f ( /a , !b ) ;"},
      {"f(a,\n\n  b);", [](FormatStyle &S) { S.MaxEmptyLinesToKeep = 0; },
       "f ( /a , /b ) ;"},
      // A trailing comment pins the argument before it and the one after.
      {"f(a,\n  b, // c\n  d);", nullptr, "f ( /a , !b , // c !d ) ;"},
      // Without a line break in the input before "b" nothing is pinned.
      {"f(a, b, // c\n  d);", nullptr, "f ( /a , /b , // c !d ) ;"},
      // A trailing comma keeps a braced list broken.
      {"int a[] = {1, 2,};", nullptr, "int /a /[ ] = /{ !1 , /2 , !} ;"},
      {"int a[] = {1, 2};", nullptr, "int /a /[ ] = /{ /1 , /2 } ;"},
  };
  runTable(Cases, LK::Cpp, breaks);
}

TEST(FormattingInfoBreakTest, TemplateDeclarationsAndInitializers) {
  using CIBS = FormatStyle::ConstructorInitializerBreakingStyle;
  FormatStyle Style = baseStyle();
  const char *Template = "template <typename T> void f();";
  EXPECT_FALSE(find(analyzeCode(Template, Style), "void").Required);
  Style.AlwaysBreakTemplateDeclarations = true;
  EXPECT_TRUE(find(analyzeCode(Template, Style), "void").Required);
  // Only the outermost template declaration breaks.
  auto Lines =
      analyzeCode("template <template <typename> class T> void f();", Style);
  EXPECT_FALSE(find(Lines, "class").Required);
  EXPECT_TRUE(find(Lines, "void").Required);

  Style = baseStyle();
  const char *Ctor = "A::A() : a(1), b(2) {\n}";
  Lines = analyzeCode(Ctor, Style);
  EXPECT_FALSE(find(Lines, ":").Required);
  EXPECT_FALSE(find(Lines, ",").Required);
  Style.BreakConstructorInitializers = CIBS::BeforeComma;
  Lines = analyzeCode(Ctor, Style);
  EXPECT_TRUE(find(Lines, ":").Required);
  EXPECT_TRUE(find(Lines, ",").Required);
  // Not after the colon and the commas then.
  EXPECT_FALSE(find(Lines, "a").Allowed);
  EXPECT_FALSE(find(Lines, "b").Allowed);
  Style.ConstructorInitializerAllOnOneLineOrOnePerLine = true;
  EXPECT_FALSE(find(analyzeCode(Ctor, Style), ",").Required);
}

TEST(FormattingInfoBreakTest, BraceWrappingOfEnums) {
  // (The parser itself puts a wrapped class or struct brace on a line of
  // its own; an enum body stays in its line.)
  FormatStyle Style = baseStyle();
  EXPECT_FALSE(find(analyzeCode("enum E { A };", Style), "{").Required);
  EXPECT_FALSE(find(analyzeCode("enum E { A };", Style), "A").Required);
  Style.BraceWrapping.AfterEnum = true;
  auto Lines = analyzeCode("enum E { A };", Style);
  EXPECT_TRUE(find(Lines, "{").Required);
  EXPECT_TRUE(find(Lines, "A").Required);
  EXPECT_TRUE(find(analyzeCode("typedef enum { A } E;", Style), "{").Required);
  // Other block braces are never a required break here.
  Style.BraceWrapping.AfterClass = true;
  Style.BraceWrapping.AfterStruct = true;
  EXPECT_FALSE(
      find(analyzeCode("int x = [] { return 1; }();", Style), "{").Required);
}

TEST(FormattingInfoBreakTest, LanguageRules) {
  // Java: "+" between two strings.
  std::vector<Case> Java = {
      {"x = \"a\" + \"b\";", nullptr, "x = /\"a\" !+ /\"b\" ;"},
  };
  runTable(Java, LK::Java, breaks);
  std::vector<Case> JavaScript = {
      {"return x;", nullptr, "return x ;"},
      {"x = y as T;", nullptr, "x = /y as /T ;"},
      // None where the next run would end the statement at the break.
      {"a b c;", nullptr, "a b c ;"},
      {"f(a) b;", nullptr, "f ( /a ) b ;"},
      {"a return;", nullptr, "a return ;"},
      // Nor with comments between.
      {"return /* a */ /* b */ x;", nullptr, "return /* a */ /* b */ x ;"},
      // After an annotation on the line, a value may follow one.
      {"@A() b;", nullptr, "@ A ( ) /b ;"},
  };
  runTable(JavaScript, LK::JavaScript, breaks);
}

TEST(FormattingInfoBreakTest, MoreRequiredBreaks) {
  FormatStyle Style = baseStyle();
  // A raw string starts a line only where the input started one.
  EXPECT_TRUE(
      find(analyzeCode("f(\n    R\"(a)\");", Style), "R\"(a)\"").Required);
  EXPECT_FALSE(find(analyzeCode("f(R\"(a)\");", Style), "R\"(a)\"").Required);
  // "<<" between two strings.
  auto Lines = analyzeCode("out << \"a\" << \"b\";", Style);
  EXPECT_FALSE(find(Lines, "<<", 0).Required);
  EXPECT_TRUE(find(Lines, "<<", 1).Required);
  // Inheritance commas.
  const char *Record = "class A : public B, public C {\n};";
  EXPECT_FALSE(find(analyzeCode(Record, Style), ",").Required);
  Style.BreakBeforeInheritanceComma = true;
  Lines = analyzeCode(Record, Style);
  EXPECT_TRUE(find(Lines, ",").Required);
  EXPECT_FALSE(find(Lines, "public", 1).Allowed);
}

TEST(FormattingInfoBreakTest, CommentsAsmBlocksAndBrokenLiteralsBreak) {
  struct Row {
    LK Language;
    const char *Code;
    const char *Token;
    bool Required;
  } Rows[] = {
      // A comment on a line of its own stays there.
      {LK::Cpp, "f(a,\n  // c\n  b);", "// c", true},
      // The fields of a text-format message value in a proto option.
      {LK::Proto, "option (a) = <b: 1>;", "b", true},
      // An asm block ends where the input ended it.
      {LK::Cpp, "asm {\n  mov eax, 1\n}", "}", true},
      {LK::Cpp, "asm { mov eax, 1 }", "}", false},
      // Nothing joins the line after an unterminated string.
      {LK::Cpp, "x = \"abc\ny;", "y", true},
      {LK::Cpp, "x = 'abc\ny;", "y", true},
      {LK::Java, "x = 'a\n+ 1;", "+", true},
      {LK::JavaScript, "x = 'abc\n+ y;", "+", true},
      // A slash whose regular expression would not close on its line ends
      // the line: joined, the next slash would close one.
      {LK::JavaScript, "x;\n*/\ny = require('./b');", "y", true},
      {LK::JavaScript, "t = s.in / n;", "n", false},
      // An empty character literal is closed.
      {LK::Cpp, "x = ''\n+ y;", "+", false},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(
        R.Required,
        find(analyzeCode(R.Code, baseStyle(R.Language)), R.Token).Required)
        << R.Code;
  // Lexed as C++03, a digit separator starts no character literal; a quote
  // after a name or before a blank does.
  FormatStyle Cpp03 = baseStyle(LK::Cpp);
  Cpp03.Standard = FormatStyle::LanguageStandard::Cpp03;
  EXPECT_FALSE(find(analyzeCode("x = 0x1'0000\n+ y;", Cpp03), "+").Required);
  EXPECT_FALSE(find(analyzeCode("x = 1.5e+3'0\n+ y;", Cpp03), "+").Required);
  EXPECT_TRUE(find(analyzeCode("x = a1'000\n+ y;", Cpp03), "+").Required);
  EXPECT_TRUE(find(analyzeCode("x = 1' 0\n+ y;", Cpp03), "+").Required);
}

TEST(FormattingInfoBreakTest, JavaScriptRequiredBreaks) {
  using SFS = FormatStyle::ShortFunctionStyle;
  FormatStyle Style = baseStyle(LK::JavaScript);
  // Object literals assigned at the top level are broken, except after
  // var and let.
  EXPECT_TRUE(find(analyzeCode("x = {a: 1};", Style), "a").Required);
  EXPECT_FALSE(find(analyzeCode("var x = {a: 1};", Style), "a").Required);
  // String concatenation.
  EXPECT_TRUE(find(analyzeCode("x = 'a' + 'b';", Style), "'b'").Required);
  // A function body with statements, by AllowShortFunctionsOnASingleLine.
  const char *Function = "x = function() {\n  a();\n};";
  struct {
    SFS Value;
    bool Expected;
  } Cases[] = {{SFS::None, true},
               {SFS::Empty, true},
               {SFS::InlineOnly, true},
               {SFS::Inline, true},
               {SFS::All, false}};
  for (const auto &C : Cases) {
    Style.AllowShortFunctionsOnASingleLine = C.Value;
    EXPECT_EQ(C.Expected, find(analyzeCode(Function, Style), "}").Required)
        << int(C.Value);
  }
  Style = baseStyle(LK::JavaScript);
  Style.AllowShortFunctionsOnASingleLine = SFS::Inline;
  // Nested in a call, only None and Empty break it.
  EXPECT_FALSE(
      find(analyzeCode("f(function() {\n  a();\n});", Style), "}").Required);
  // No break inside a template string's substitution end.
  auto Lines = analyzeCode("x = `a${b}c`;", Style);
  EXPECT_TRUE(find(Lines, "b").Allowed);
  EXPECT_FALSE(find(Lines, "}c`").Allowed);
}

TEST(FormattingInfoBreakTest, AllowedBreaks) {
  using BOS = FormatStyle::BinaryOperatorStyle;
  using LS = FormatStyle::LanguageStandard;
  std::vector<Case> Cases = {
      // None before ")" or after "operator"; none between two closers.
      {"f(a);", nullptr, "f ( /a ) ;"},
      {"bool operator==(A);", nullptr, "bool /operator == ( /A ) ;"},
      {"vector<vector<int> > v;",
       [](FormatStyle &S) { S.Standard = LS::Cpp03; },
       "vector < /vector < /int > > /v ;"},
      {"x = a ? b : c;", nullptr, "x = /a /? b /: c ;"},
      {"x = a ? b : c;",
       [](FormatStyle &S) { S.BreakBeforeTernaryOperators = false; },
       "x = /a ? /b : /c ;"},
      {"x = a + b;", nullptr, "x = /a + /b ;"},
      {"x = a + b;",
       [](FormatStyle &S) { S.BreakBeforeBinaryOperators = BOS::All; },
       "x /= a /+ b ;"},
      {"x = a + b;",
       [](FormatStyle &S) {
         S.BreakBeforeBinaryOperators = BOS::NonAssignment;
       },
       "x = /a /+ b ;"},
  };
  runTable(Cases, LK::Cpp, breaks);
  // None before the "]" of a lambda introducer.
  EXPECT_FALSE(
      find(analyzeCode("auto l = [a]() {};", baseStyle()), "]").Allowed);
}

TEST(FormattingInfoBreakTest, PointersBreakUnderRightAlignmentOnly) {
  using PAS = FormatStyle::PointerAlignmentStyle;
  FormatStyle Style = baseStyle();
  Style.PointerAlignment = PAS::Left;
  EXPECT_FALSE(find(analyzeCode("int *a;", Style), "*").Allowed);
  EXPECT_TRUE(find(analyzeCode("int *a, *b;", Style), "*").Allowed);
  Style.PointerAlignment = PAS::Right;
  EXPECT_TRUE(find(analyzeCode("int *a;", Style), "*").Allowed);
  // Never after the pointer.
  EXPECT_TRUE(find(analyzeCode("int *a;", Style), "a").Allowed);
}

TEST(FormattingInfoBreakTest, ReturnTypeBreaking) {
  using RTBS = FormatStyle::ReturnTypeBreakingStyle;
  struct {
    const char *Code;
    RTBS Value;
    bool Expected;
  } Cases[] = {
      {"int f(int a);", RTBS::None, false},
      {"int f(int a);", RTBS::All, true},
      {"int f(int a);", RTBS::TopLevel, true},
      {"int f(int a);", RTBS::TopLevelDefinitions, false},
      {"int f(int a);", RTBS::AllDefinitions, false},
      {"int f(int a) {\n}", RTBS::TopLevelDefinitions, true},
      {"int f(int a) {\n}", RTBS::AllDefinitions, true},
  };
  for (const auto &C : Cases) {
    FormatStyle Style = baseStyle();
    Style.AlwaysBreakAfterReturnType = C.Value;
    auto Lines = analyzeCode(C.Code, Style);
    EXPECT_EQ(TokenType::FunctionDeclarationName, find(Lines, "f").Type)
        << C.Code;
    EXPECT_EQ(C.Expected, find(Lines, "f").Required)
        << C.Code << " value " << int(C.Value);
  }
  // Nested definitions break only for the all-levels values.
  FormatStyle Style = baseStyle();
  Style.AlwaysBreakAfterReturnType = RTBS::TopLevelDefinitions;
  EXPECT_FALSE(
      find(analyzeCode("struct S {\n  int f(int a) {\n  }\n};", Style), "f")
          .Required);
  Style.AlwaysBreakAfterReturnType = RTBS::AllDefinitions;
  EXPECT_TRUE(
      find(analyzeCode("struct S {\n  int f(int a) {\n  }\n};", Style), "f")
          .Required);
}

//===----------------------------------------------------------------------===//
// Penalties, lengths, tails and indent depths
//===----------------------------------------------------------------------===//

TEST(FormattingInfoPenaltyTest, SplitPenaltiesByTokenPair) {
  FormatStyle Style = baseStyle();
  Style.PenaltyBreakBeforeFirstCallParameter = 7;
  Style.PenaltyBreakAssignment = 9;
  EXPECT_EQ(1000u, find(inBody("if (a) f();", Style), "a").split());
  auto Lines = inBody("x = a[1][2];", Style);
  EXPECT_EQ(500u, find(Lines, "[", 0).split());
  EXPECT_EQ(200u, find(Lines, "[", 1).split());
  EXPECT_EQ(5000u, find(analyzeCode("class A {\n};", Style), "A").split());
  EXPECT_EQ(9u, find(inBody("x = y;", Style), "y").split());
  EXPECT_EQ(unsigned(prec::Additive),
            find(inBody("x = a + b;", Style), "b").split());
  EXPECT_EQ(150u, find(inBody("x = a.b;", Style), ".").split());
  // In a chain of calls a break before the member access is cheap.
  EXPECT_EQ(35u, find(inBody("x = a.b().c();", Style), ".", 0).split());
  Lines = inBody("f(a, b);", Style);
  EXPECT_EQ(7u, find(Lines, "a").split());
  EXPECT_EQ(1u, find(Lines, "b").split());
  EXPECT_EQ(19u, find(inBody("f(a);", Style), "a").split());
  Style.AlignAfterOpenBracket = FormatStyle::BracketAlignmentStyle::DontAlign;
  EXPECT_EQ(0u, find(inBody("f(a, b);", Style), "a").split());
  EXPECT_EQ(0u, find(inBody("for (a; b;) {\n}", Style), "b").split());
}

TEST(FormattingInfoPenaltyTest, PenaltiesOfNamesOperatorsAndLiteralParts) {
  // Pairs whose penalty is not the one of an operator's precedence.
  struct Row {
    LK Language;
    const char *Code;
    const char *Token;
    unsigned N;
    unsigned Penalty;
  } Rows[] = {
      {LK::Cpp, "void g() {\n  x = b.operator()();\n}", "operator", 0, 200},
      // Not a function's name: an argument follows.
      {LK::Cpp, "void g() {\n  x = b.operator()(c);\n}", "operator", 0, 200},
      {LK::Cpp, "void g() {\n  x = {1};\n}", "{", 1, 160},
      {LK::Cpp, "void g() {\n  x = a /* c */ * b;\n}", "*", 0, 1000},
      // A key after a value with no comma between.
      {LK::ObjC, "x = @{a : 1 b : 2};", "b", 0, 1},
      {LK::Cpp, "void g() {\n  x = a->b;\n}", "->", 0, 150},
      {LK::Cpp, "void g() {\n  x = a->*b;\n}", "->*", 0, 150},
      {LK::Cpp, "int a[] = {1};", "}", 0, 1},
      {LK::Cpp, "void g() {\n  x = \"a:\" + b + c;\n}", "+", 0, 25},
      {LK::Cpp, "void g() {\n  x = \"a:\" + b + c;\n}", "b", 0, 50},
      {LK::Cpp, "void g() {\n  x = a::b;\n}", "b", 0, 500},
      {LK::Cpp, "struct A {\n};", "A", 0, 5000},
      {LK::ObjC, "void g() {\n  [a b:c];\n}", "c", 0, 500},
      {LK::Cpp, "void g() {\n  x = a[b];\n}", "b", 0, 19},
      {LK::Cpp, "int a[] = {1, 2};", "1", 0, 7},
      {LK::Cpp, "void g() {\n  f(\"a:\", b, c);\n}", "b", 0, 50},
      {LK::Cpp, "int a;", "a", 0, 200},
      {LK::Cpp, "int f();", "f", 0, 77},
      {LK::Cpp, "int *a;", "*", 0, 190},
      {LK::Cpp, "void f() OVERRIDE;", "OVERRIDE", 0, 150},
      {LK::Cpp, "A<int> x;", "int", 0, 100},
      {LK::Java, "void f(@A(1) int x) {}", "(", 1, 50},
      {LK::Proto, "option (x) = {a: 1 b: 2};", "b", 0, 1},
  };
  for (const Row &R : Rows) {
    FormatStyle Style = baseStyle(R.Language);
    Style.PenaltyBreakBeforeFirstCallParameter = 7;
    Style.PenaltyReturnTypeOnItsOwnLine = 77;
    EXPECT_EQ(R.Penalty, find(analyzeCode(R.Code, Style), R.Token, R.N).split())
        << R.Code << " at " << R.Token;
  }
}

TEST(FormattingInfoPenaltyTest, ShiftChains) {
  FormatStyle Style = baseStyle();
  auto Lines = inBody("out << \"s:\" << x << y;", Style);
  EXPECT_EQ(2u, find(Lines, "<<", 0).split());
  EXPECT_EQ(25u, find(Lines, "<<", 1).split());
  EXPECT_EQ(2u, find(Lines, "<<", 2).split());
  Lines = inBody("f() << x << y;", Style);
  EXPECT_EQ(1u, find(Lines, "<<", 0).split());
  EXPECT_EQ(2u, find(Lines, "<<", 1).split());
}

TEST(FormattingInfoPenaltyTest, LengthsAndUnbreakableTails) {
  FormatStyle Style = baseStyle();
  auto Lines = analyzeCode("int x = 1;", Style);
  EXPECT_EQ(3u, find(Lines, "int").LengthFromLineStart);
  EXPECT_EQ(5u, find(Lines, "x").LengthFromLineStart);
  EXPECT_EQ(10u, find(Lines, ";").LengthFromLineStart);
  // No break is allowed before ";", so it stays with "1".
  EXPECT_EQ(1u, find(Lines, "1").UnbreakableTailWidth);
  EXPECT_EQ(0u, find(Lines, ";").UnbreakableTailWidth);
  // A required break adds a whole column limit.
  Lines = analyzeCode("f(\"a\" \"b\");", Style);
  EXPECT_EQ(find(Lines, "\"a\"").LengthFromLineStart + Style.ColumnLimit,
            find(Lines, "\"b\"").LengthFromLineStart);
}

TEST(FormattingInfoPenaltyTest, LengthsCountOneChildLine) {
  FormatStyle Style = baseStyle();
  auto Lines = analyzeCode("auto l = [] { return 1; };", Style);
  ASSERT_EQ(2u, Lines.size());
  ASSERT_EQ("return", Lines[1].Tokens[0].Text);
  unsigned Child = Lines[1].Tokens.back().LengthFromLineStart;
  const TokenInfo &Close = find(Lines, "}");
  EXPECT_EQ(1u, Close.SpacesBefore);
  EXPECT_EQ(find(Lines, "{").LengthFromLineStart + 1 + (Child + 1) + 1,
            Close.LengthFromLineStart);
  // A child ending in a line comment can never share the line.
  Lines = analyzeCode("auto l = [] { return 1; // c\n};", Style);
  EXPECT_EQ(find(Lines, "{").LengthFromLineStart + 1 + Style.ColumnLimit +
                find(Lines, "}").SpacesBefore,
            find(Lines, "}").LengthFromLineStart);
}

TEST(FormattingInfoPenaltyTest, IndentDepthsOfDictionaries) {
  FormatStyle Style = baseStyle(LK::JavaScript);
  auto Lines = analyzeCode("x = {a: 1};", Style);
  EXPECT_EQ(0u, find(Lines, "{").IndentDepth);
  EXPECT_EQ(1u, find(Lines, "a").IndentDepth);
  EXPECT_EQ(1u, find(Lines, ":").IndentDepth);
  EXPECT_EQ(1u, find(Lines, "1").IndentDepth);
  EXPECT_EQ(0u, find(Lines, "}").IndentDepth);
}

TEST(FormattingInfoPenaltyTest, ZeroColumnLimitDoesNotWrap) {
  FormatStyle Style = baseStyle();
  Style.ColumnLimit = 0;
  auto Lines = analyzeCode("f(\"a\" \"b\");", Style);
  EXPECT_EQ(find(Lines, "\"a\"").LengthFromLineStart,
            find(Lines, "\"b\"").LengthFromLineStart);
  EXPECT_TRUE(find(Lines, "\"b\"").Required);
}

// Lengths from the line start stop at the layout's largest column instead
// of wrapping: 256 comments of 2^24 columns each (a tab at the widest stops)
// summed to a few columns past 2^32, and the line seemed to fit.
TEST(FormattingInfoPenaltyTest, WideLengthsStopAtTheCap) {
  FormatStyle Style = baseStyle();
  Style.TabWidth = 4294967295u;
  const struct {
    const char *Name;
    unsigned Comments;
    unsigned ColumnLimit;
    unsigned FirstStartColumn = 0;
  } Cases[] = {
      {"two hundred comments", 200, 80},
      {"the sum of 256 wraps", 256, 80},
      {"twice around", 512, 80},
      // A required break adds a whole limit.
      {"a limit near 2^32", 1, 4294967295u},
      // Code nested at a column already at the cap: its first token ends
      // past it unless that length is capped too.
      {"starting at the cap", 0, 80, 1u << 31},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    Style.ColumnLimit = C.ColumnLimit;
    std::string Code = "f(";
    for (unsigned I = 0; I != C.Comments; ++I)
      Code += "/*\tc*/ ";
    Code += "x, \"a\" \"b\");";
    auto Lines = analyzeCode(Code, Style, C.FirstStartColumn);
    unsigned Last = Lines[0].Tokens.back().LengthFromLineStart;
    EXPECT_GE(Last, std::min(uint64_t(C.Comments) << 24, uint64_t(1) << 31));
    EXPECT_LE(Last, 1u << 31);
    // Later lengths never fall below earlier ones.
    for (size_t I = 1; I < Lines[0].Tokens.size(); ++I)
      EXPECT_LE(Lines[0].Tokens[I - 1].LengthFromLineStart,
                Lines[0].Tokens[I].LengthFromLineStart);
  }
}

TEST(FormattingInfoRobustnessTest, MalformedLinesAreHandled) {
  // Unbalanced and truncated lines reach calculateFormattingInformation
  // with links missing; none of them may crash it.
  const char *Snippets[] = {
      ")(",          "f(a,",        "a ? : b",     "x = [:];",   "} } {",
      "template <",  "operator",    "a::",         "int *",      "@",
      "[self foo:",  "- (void)f:",  "`${",         "x => {",     "#define",
      "# if (",      "f(a, // c\n", "case 1: ? :", "a ?? b ?.c", "<<\"\" \"\"",
      "class A : ,", "for (:",      "f(){ [] }()", "*&*&x",
  };
  LK Languages[] = {LK::Cpp,        LK::ObjC,  LK::Java,
                    LK::JavaScript, LK::Proto, LK::TextProto};
  for (LK Language : Languages)
    for (const char *Code : Snippets) {
      auto Lines = analyzeCode(Code, baseStyle(Language));
      (void)Lines;
    }
}

} // namespace
} // namespace format
} // namespace tresk
