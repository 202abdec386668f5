//===- TokenAnnotatorTest.cpp - Token roles, brackets and line kinds ------===//
//
// Each snippet goes through the real token lexer and structural parser; the
// pass framework annotates the lines and a capturing pass records what the
// annotator decided, for every run, before the lines are freed.
//
//===----------------------------------------------------------------------===//

#include "Engine/TokenAnnotator.h"
#include "AnalyzerTestSupport.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "Style/Format.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using Lang = FormatStyle::LanguageKind;

// Holds copies of one token's annotation and no pointer back to the token. Brackets are linked by
// index for the same reason, so a snapshot stays readable after the pass has ended. record() fills
// this struct by position, so a field added, removed or moved here needs the same change in the
// initializer there.
struct TokenInfo {
  std::string Text;
  TokenType Type;
  tok::TokenKind Kind;
  unsigned NestingDepth, BindStrength;
  unsigned ArgumentCount, BlockArgumentCount, LongestSelectorWidth;
  unsigned CommaCount; // commas the layout role recorded; 0 without one
  // HasLayoutRole is set for whatever kind of role the token has, while CommaCount only looks at a
  // comma separated list. A role of another kind would therefore show up as true with 0 commas.
  bool HasLayoutRole, InMultiVarDeclaration, EndsTemplateDeclaration;
  PackingVerdict PackingState;
  int Matching; // index in the line of the matching bracket, or -1
  // The left side is the number of entries in the token's list of virtual opening parentheses,
  // without what the entries hold; the right side is the count that the token itself stores.
  unsigned FakeLParens, FakeRParens;
};

// One annotated line with its tokens in source order. Like TokenInfo it is built by position in
// record(), which starts with an empty token vector and fills it afterwards.
struct LineInfo {
  LineKind Kind;
  bool IsMultiVarDeclaration, MightBeFunctionDeclaration;
  unsigned Depth; // 0 for a line of the run, 1 for its child lines, ...
  std::vector<TokenInfo> Tokens;
};

using RunInfo = std::vector<LineInfo>;

// Appends a snapshot of Line and then, recursively, of its child lines, so a parent stands before
// its children in Out. findToken() and findLine() count occurrences in that order, which means
// that changing it would make the test tables point at other tokens.
void record(const AnnotatedLine &Line, unsigned Depth, RunInfo &Out) {
  std::vector<const FormatToken *> Toks;
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
    Toks.push_back(Tok);
  LineInfo Info{Line.Kind,
                Line.IsMultiVarDeclaration,
                Line.MightBeFunctionDeclaration,
                Depth,
                {}};
  // The positions need a pass of their own before the tokens are copied: an opening bracket points
  // forward to its partner, whose index would still be unknown if both were done in a single loop.
  std::map<const FormatToken *, int> Index;
  for (size_t I = 0; I < Toks.size(); ++I)
    Index[Toks[I]] = static_cast<int>(I);
  for (const FormatToken *Tok : Toks) {
    // A token without a partner has a null pointer here, which is no key of the map, so the lookup
    // fails and gives -1. A partner outside this line would end the same way. In "vector<int> v;"
    // the "<" at index 1 finds its ">" at index 3.
    auto It = Index.find(Tok->MatchingBracket);
    int Matching = It == Index.end() ? -1 : It->second;
    // The cast yields null both for a token without a role and for a role of another type, so the
    // comma count below falls back to 0 in either case.
    const auto *List =
        dynamic_cast<const CommaSeparatedList *>(Tok->layoutRole());
    // The values follow the field order of TokenInfo exactly. Several neighbours are plain
    // unsigned counts or bools, so two swapped entries would still compile and only show as wrong
    // numbers in the tests.
    Info.Tokens.push_back(
        {Tok->Text.str(), Tok->SyntacticType, Tok->getKind(),
         Tok->nestingDepth(), Tok->BindStrength, Tok->argumentCount(),
         Tok->blockArgumentCount(), Tok->longestSelectorWidth(),
         List ? static_cast<unsigned>(List->CommaTokens.size()) : 0u,
         Tok->layoutRole() != nullptr, Tok->InMultiVarDeclaration,
         Tok->EndsTemplateDeclaration, Tok->PackingState, Matching,
         static_cast<unsigned>(Tok->fakeLParens().size()), Tok->fakeRParens()});
  }
  // The parent goes into Out before the recursion adds its children. Info is moved from and must
  // not be read after this.
  Out.push_back(std::move(Info));
  for (const AnnotatedLine *Child : Line.ChildLines)
    record(*Child, Depth + 1, Out);
}

// Hooks into the pass framework only to look: it copies what the annotator left on the lines and
// proposes no change to the text. The results go to a vector owned by the caller, which has to
// outlive the pass.
class CapturingPass : public TokenAnalyzer {
public:
  CapturingPass(const Environment &Env, const FormatStyle &Style,
                std::vector<RunInfo> &Runs)
      : TokenAnalyzer(Env, Style), Captured(Runs) {}

protected:
  // Each call adds one RunInfo, so the position in Captured is the order in which the runs were
  // analyzed. The annotator and the lexer stay unnamed because the results are read from the lines
  // alone.
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &, ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    RunInfo Run;
    // Lines handed over directly get depth 0; record() finds the child lines itself and raises the
    // depth for them.
    for (const AnnotatedLine *Line : Lines)
      record(*Line, 0, Run);
    Captured.push_back(std::move(Run));
    return {tooling::Replacements(), 0};
  }

private:
  // A reference, not a copy, so that annotateRuns() still has the snapshots when the pass is gone.
  std::vector<RunInfo> &Captured;
};

// Every language starts from the same base style and differs in the Language field only, so a
// different result for the same snippet, such as "a * b" in C++ and JavaScript, comes from the
// language and not from other options.
FormatStyle styleFor(Lang Language) {
  FormatStyle Style = getOVRAStyle();
  Style.Language = Language;
  return Style;
}

// Annotates Code once per run and returns the snapshots of all runs. The file name is the same for
// each snippet, so the language under test is passed on through Style alone. Env is declared
// before Pass and so is destroyed after it, as the pass is constructed on a reference to it.
std::vector<RunInfo> annotateRuns(const std::string &Code,
                                  const FormatStyle &Style) {
  std::vector<RunInfo> Runs;
  std::unique_ptr<Environment> Env = wholeTextEnvironment(Code, "test.cc");
  CapturingPass Pass(*Env, Style, Runs);
  // Runs is still empty up to here; process() is what leads to analyze() and fills it.
  Pass.process();
  return Runs;
}

// Shortcut for snippets where one run is enough: later runs are dropped. Code with several
// conditional branches needs annotateRuns() to see more than the first. Without a run the result
// is empty, and findToken() and findLine() then return null.
RunInfo annotateCode(const std::string &Code, Lang Language = Lang::Cpp) {
  std::vector<RunInfo> Runs = annotateRuns(Code, styleFor(Language));
  return Runs.empty() ? RunInfo() : Runs.front();
}

/// The Occurrence-th token (from 0) with text Text, over all lines in
/// order; null when there is none.
const TokenInfo *findToken(const RunInfo &Run, const std::string &Text,
                           unsigned Occurrence = 0) {
  // The countdown sits behind the text comparison in the &&, so it only moves on a match. For ")"
  // with Occurrence 1 the first ")" lowers the counter to 0 and the second one is returned. The
  // function returns as soon as the counter is 0 at a match, so it cannot wrap around.
  for (const LineInfo &Line : Run)
    for (const TokenInfo &Tok : Line.Tokens)
      if (Tok.Text == Text && Occurrence-- == 0)
        return &Tok;
  // Reached when the text occurs too few times. The pointers returned above point into Run, so the
  // caller has to keep the RunInfo alive while using them.
  return nullptr;
}

/// The line holding the Occurrence-th token with text Text.
const LineInfo *findLine(const RunInfo &Run, const std::string &Text,
                         unsigned Occurrence = 0) {
  // Counts exactly as findToken() does, so the same text and occurrence name a token and the line
  // around it. When a text stands on several lines, the earliest one in recorded order wins.
  for (const LineInfo &Line : Run)
    for (const TokenInfo &Tok : Line.Tokens)
      if (Tok.Text == Text && Occurrence-- == 0)
        return &Line;
  return nullptr;
}

// Renders a run for failure messages: one row per line, indented by two spaces per depth, with the
// numeric line kind in brackets and then each token as text:type. Printing the whole run shows how
// the neighbours were classified, which often explains the token that failed.
std::string describe(const RunInfo &Run) {
  std::string Out;
  for (const LineInfo &Line : Run) {
    Out += std::string(Line.Depth * 2, ' ') + "[" +
           std::to_string(static_cast<int>(Line.Kind)) + "]";
    for (const TokenInfo &Tok : Line.Tokens)
      Out += " " + Tok.Text + ":" + getTokenTypeName(Tok.Type);
    Out += "\n";
  }
  return Out;
}

// Token types --------------------------------------------------------------

struct TypeCase {
  Lang Language;
  const char *Code;
  const char *Token;
  // Counted from 0 over the whole run, including the function that wraps a statement. In "void g()
  // {\n  y = (int)x;\n}" the ")" number 0 closes the parameters of g, so the one that ends the
  // cast is number 1.
  unsigned Occurrence;
  TokenType Expected;
};

// Statements that must not be read as declarations sit in a function body.
const TypeCase TypeCases[] = {
    // Pointers, references and the operators they can be confused with.
    {Lang::Cpp, "int *p;", "*", 0, TokenType::PointerOrReference},
    {Lang::Cpp, "a * b;", "*", 0, TokenType::PointerOrReference},
    {Lang::Cpp, "a * b;", "b", 0, TokenType::StartOfName},
    {Lang::Cpp, "x = a * b;", "*", 0, TokenType::BinaryOperator},
    {Lang::Cpp, "void g() {\n  f(&x);\n}", "&", 0, TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  a && (b);\n}", "&&", 0,
     TokenType::BinaryOperator},
    {Lang::Cpp, "int &&r = f();", "&&", 0, TokenType::PointerOrReference},
    {Lang::Cpp, "T *const p;", "*", 0, TokenType::PointerOrReference},
    {Lang::Cpp, "A::B *p;", "*", 0, TokenType::PointerOrReference},
    {Lang::Cpp, "void g() {\n  return a * 2;\n}", "*", 0,
     TokenType::BinaryOperator},
    {Lang::Cpp, "void g() {\n  x = *p;\n}", "*", 0, TokenType::UnaryOperator},
    {Lang::Cpp, "decltype(a) *p;", "*", 0, TokenType::PointerOrReference},
    // The declarator left of an assignment holds pointers.
    {Lang::Cpp, "void g() {\n  if (T * p = f()) {\n  }\n}", "*", 0,
     TokenType::PointerOrReference},
    // Each assignment of a chain has its declarator searched, the later
    // ones no further back than the one before.
    {Lang::Cpp, "void g() {\n  x = a * b = c = d;\n}", "*", 0,
     TokenType::PointerOrReference},
    {Lang::Cpp, "void g() {\n  x = a * b = c & d = e;\n}", "&", 0,
     TokenType::PointerOrReference},
    {Lang::JavaScript, "x = a * b;", "*", 0, TokenType::BinaryOperator},

    // Unary, binary and trailing operators.
    {Lang::Cpp, "void g() {\n  -1;\n}", "-", 0, TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  return -1;\n}", "-", 0,
     TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  f(-1);\n}", "-", 0, TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  x = -1;\n}", "-", 0, TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  a - 1;\n}", "-", 0, TokenType::BinaryOperator},
    {Lang::Cpp, "void g() {\n  x++;\n}", "++", 0,
     TokenType::TrailingUnaryOperator},
    {Lang::Cpp, "void g() {\n  ++x;\n}", "++", 0, TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  x = ~a;\n}", "~", 0, TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  x = a ? b : c;\n}", "?", 0,
     TokenType::ConditionalExpr},
    {Lang::Cpp, "void g() {\n  x = a ? b : c;\n}", ":", 0,
     TokenType::ConditionalExpr},

    // Casts.
    {Lang::Cpp, "void g() {\n  y = (int)x;\n}", ")", 1, TokenType::CastRParen},
    {Lang::Cpp, "void g() {\n  y = (Foo *)p;\n}", ")", 1,
     TokenType::CastRParen},
    {Lang::Cpp, "void g() {\n  y = (Foo *)p;\n}", "*", 0,
     TokenType::PointerOrReference},
    {Lang::Cpp, "void g() {\n  (void)f();\n}", ")", 1, TokenType::CastRParen},
    {Lang::Cpp, "void g() {\n  y = (int)-1;\n}", ")", 1, TokenType::CastRParen},
    {Lang::Cpp, "void g() {\n  y = (int)-1;\n}", "-", 0,
     TokenType::UnaryOperator},
    {Lang::Cpp, "void g() {\n  f(a) * b;\n}", ")", 1, TokenType::Unknown},
    {Lang::Cpp, "void g() {\n  f(a) * b;\n}", "*", 0,
     TokenType::BinaryOperator},
    {Lang::Cpp, "void g() {\n  (a + b) * c;\n}", ")", 1, TokenType::Unknown},
    {Lang::Cpp, "void g() {\n  x = sizeof(x) * 2;\n}", ")", 1,
     TokenType::Unknown},
    {Lang::Cpp, "void g() {\n  delete (Foo *)p;\n}", ")", 1,
     TokenType::CastRParen},
    {Lang::Cpp, "void operator delete(void *p, const T &) noexcept;", ")", 0,
     TokenType::Unknown},
    {Lang::Java, "y = (int) x;", ")", 0, TokenType::CastRParen},
    {Lang::JavaScript, "y = (a) + b;", ")", 0, TokenType::Unknown},

    // Annotations of functions, trailing return types.
    {Lang::Cpp, "DEPRECATED(msg) void f();", ")", 0,
     TokenType::FunctionAnnotationRParen},
    {Lang::Cpp, "void f() LOCKS(m) override;", ")", 1, TokenType::Unknown},
    {Lang::Cpp, "void f() LOCKS(m) override;", "LOCKS", 0,
     TokenType::TrailingAnnotation},
    {Lang::Cpp, "void f() const override;", "const", 0,
     TokenType::TrailingAnnotation},
    {Lang::Cpp, "void f() const override;", "override", 0,
     TokenType::TrailingAnnotation},
    {Lang::Cpp, "void f() const override;", "f", 0, TokenType::StartOfName},
    {Lang::Cpp, "auto f() -> int;", "->", 0, TokenType::TrailingReturnArrow},
    {Lang::Cpp, "void g() {\n  p->x = 1;\n}", "->", 0, TokenType::Unknown},
    {Lang::Java, "f((a) -> b);", "->", 0, TokenType::LambdaArrow},

    // Templates.
    {Lang::Cpp, "vector<int> v;", "<", 0, TokenType::TemplateOpener},
    {Lang::Cpp, "vector<int> v;", ">", 0, TokenType::TemplateCloser},
    {Lang::Cpp, "vector<int> v;", "v", 0, TokenType::StartOfName},
    {Lang::Cpp, "a<b<c>> x;", ">", 0, TokenType::TemplateCloser},
    {Lang::Cpp, "a<b<c>> x;", ">", 1, TokenType::TemplateCloser},
    {Lang::Cpp, "template <typename T> void f();", "<", 0,
     TokenType::TemplateOpener},
    {Lang::Cpp, "void g() {\n  if (a < b) {\n  }\n}", "<", 0,
     TokenType::BinaryOperator},
    // The failed "<" stays an operator; the ">" is one as well.
    {Lang::Cpp, "void g() {\n  if (a < b || c > d) {\n  }\n}", "<", 0,
     TokenType::BinaryOperator},
    {Lang::Cpp, "void g() {\n  if (a < b || c > d) {\n  }\n}", ">", 0,
     TokenType::BinaryOperator},
    {Lang::Cpp, "void g() {\n  x = 1 < 2;\n}", "<", 0,
     TokenType::BinaryOperator},
    {Lang::Java, "List<String> x;", "<", 0, TokenType::TemplateOpener},
    {Lang::Java, "List<? extends T> x;", ">", 0, TokenType::TemplateCloser},
    {Lang::Java, "Map<?, ?> m;", ">", 0, TokenType::TemplateCloser},

    // Colons.
    {Lang::Cpp, "void g() {\n  for (auto &x : v) {\n  }\n}", ":", 0,
     TokenType::RangeBasedForLoopColon},
    {Lang::Cpp, "void g() {\n  for (auto &x : v) {\n  }\n}", "&", 0,
     TokenType::PointerOrReference},
    {Lang::Cpp, "struct S {\n  int a : 3;\n};", ":", 0,
     TokenType::BitFieldColon},
    {Lang::Cpp, "A() : b(0) {}", ":", 0, TokenType::CtorInitializerColon},
    {Lang::Cpp, "A() : b(0), c(1) {}", ",", 0, TokenType::CtorInitializerComma},
    {Lang::Cpp, "A() noexcept : b(0) {}", ":", 0,
     TokenType::CtorInitializerColon},
    {Lang::Cpp, "class A : public B {};", ":", 0, TokenType::InheritanceColon},
    {Lang::Cpp, "class A : public B, public C {};", ",", 0,
     TokenType::InheritanceComma},

    // Square brackets.
    {Lang::Cpp, "auto [a, b] = f();", "[", 0,
     TokenType::StructuredBindingLSquare},
    {Lang::Cpp, "auto &[a, b] = f();", "[", 0,
     TokenType::StructuredBindingLSquare},
    {Lang::Cpp, "void g() {\n  x[i] = 1;\n}", "[", 0,
     TokenType::ArraySubscriptLSquare},
    {Lang::Cpp, "S s = {.a = 1, [2] = 3};", ".", 0,
     TokenType::DesignatedInitializerPeriod},
    {Lang::JavaScript, "x = [1, 2];", "[", 0,
     TokenType::ArrayInitializerLSquare},

    // Overloaded operators.
    {Lang::Cpp, "bool operator()();", "(", 0, TokenType::OverloadedOperator},
    {Lang::Cpp, "bool operator()();", ")", 0, TokenType::OverloadedOperator},
    {Lang::Cpp, "bool operator()();", "(", 1,
     TokenType::OverloadedOperatorLParen},
    {Lang::Cpp, "bool operator==(A a);", "==", 0,
     TokenType::OverloadedOperator},
    {Lang::Cpp, "bool operator==(A a);", "(", 0,
     TokenType::OverloadedOperatorLParen},
    {Lang::Cpp, "A &operator*(A a);", "*", 0, TokenType::PointerOrReference},
    // The name may end at ";": that is no parameter list.
    {Lang::Cpp, "using B::operator=;", "=", 0, TokenType::OverloadedOperator},
    {Lang::Cpp, "using B::operator=;", ";", 0, TokenType::Unknown},

    // Objective-C.
    {Lang::ObjC, "@interface Foo\n@end", "@", 0, TokenType::ObjCDecl},
    {Lang::ObjC, "@property int x;", "@", 0, TokenType::ObjCProperty},
    {Lang::ObjC, "- (void)f:(int)a;", "-", 0, TokenType::ObjCMethodSpecifier},
    {Lang::ObjC, "- (void)f:(int)a;", "f", 0, TokenType::SelectorName},
    {Lang::ObjC, "- (void)f:(int)a;", ":", 0, TokenType::ObjCMethodExpr},
    {Lang::ObjC, "[self foo:bar];", "[", 0, TokenType::ObjCMethodExpr},
    {Lang::ObjC, "[self foo:bar];", "foo", 0, TokenType::SelectorName},
    {Lang::ObjC, "[self foo:bar];", ":", 0, TokenType::ObjCMethodExpr},
    {Lang::ObjC, "[self foo:bar];", "]", 0, TokenType::ObjCMethodExpr},

    // Java annotations.
    {Lang::Java, "@Override public void f();", "Override", 0,
     TokenType::LeadingJavaAnnotation},
    {Lang::Java, "void f(@Nullable String s);", "Nullable", 0,
     TokenType::JavaAnnotation},
    {Lang::Java, "@a.b.C int x;", "a", 0, TokenType::LeadingJavaAnnotation},
    {Lang::Java, "@a.b.C int x;", ".", 0, TokenType::LeadingJavaAnnotation},
    {Lang::Java, "@a.b.C int x;", "C", 0, TokenType::LeadingJavaAnnotation},
    // Keywords name annotations too; the arguments after type arguments
    // close the annotation as they do after its name.
    {Lang::Java, "@default.x int y;", "default", 0,
     TokenType::LeadingJavaAnnotation},
    {Lang::Java, "@a.long int y;", "long", 0, TokenType::LeadingJavaAnnotation},
    {Lang::Java, "@abc<T>(1) int x;", ")", 0, TokenType::LeadingJavaAnnotation},
    {Lang::Java, "@abc(1) int x;", "x", 0, TokenType::StartOfName},
    {Lang::Java, "@abc<T>(1) int x;", "x", 0, TokenType::StartOfName},
    {Lang::JavaScript, "class C {\n  @abc<T>(1) x = 1;\n}", ")", 0,
     TokenType::LeadingJavaAnnotation},
    {Lang::JavaScript, "class C {\n  @default.x y = 1;\n}", "default", 0,
     TokenType::LeadingJavaAnnotation},
    {Lang::Java, "int x = a.long;", "long", 0, TokenType::Unknown},
    {Lang::Java, "y = a instanceof B;", "instanceof", 0,
     TokenType::BinaryOperator},

    // JavaScript.
    {Lang::JavaScript, "x!.y;", "!", 0, TokenType::JsNonNullAssertion},
    {Lang::JavaScript, "y = !x;", "!", 0, TokenType::UnaryOperator},
    {Lang::JavaScript, "y = a instanceof B;", "instanceof", 0,
     TokenType::BinaryOperator},
    {Lang::JavaScript, "let x: number = 1;", ":", 0, TokenType::JsTypeColon},
    {Lang::JavaScript, "function f(a: string): number {}", ":", 0,
     TokenType::JsTypeColon},
    {Lang::JavaScript, "function f(a: string): number {}", ":", 1,
     TokenType::JsTypeColon},
    {Lang::JavaScript, "function f(a?: string) {}", "?", 0,
     TokenType::JsTypeOptionalQuestion},
    {Lang::JavaScript, "x = {a: 1};", ":", 0, TokenType::DictLiteral},
    {Lang::JavaScript, "x = {a: 1};", "a", 0, TokenType::SelectorName},
    {Lang::JavaScript, "x = {a: 1};", "{", 0, TokenType::DictLiteral},
    {Lang::JavaScript, "x = {[a]: 1};", "[", 0,
     TokenType::JsComputedPropertyName},
    {Lang::JavaScript, "let x: A | B;", "|", 0, TokenType::JsTypeOperator},
    {Lang::JavaScript, "f((a) => a);", "=>", 0, TokenType::JsFatArrow},

    // Protocol buffers.
    {Lang::Proto, "optional int32 a = 1 [default = 5];", "[", 0,
     TokenType::ArrayInitializerLSquare},
    {Lang::TextProto, "a { b: 1 }", "a", 0, TokenType::SelectorName},
    {Lang::TextProto, "a { b: 1 }", "b", 0, TokenType::SelectorName},
    {Lang::TextProto, "a { b: 1 }", ":", 0, TokenType::DictLiteral},

    // A lambda's parameter list declares, even inside an expression.
    {Lang::Cpp, "void g() {\n  x = [](Foo *p) {};\n}", "[", 0,
     TokenType::LambdaLSquare},
    {Lang::Cpp, "void g() {\n  x = [](Foo *p) {};\n}", "*", 0,
     TokenType::PointerOrReference},
    {Lang::Cpp, "void g() {\n  x = (Foo *p);\n}", "*", 0,
     TokenType::BinaryOperator},

    // Parentheses with a role of their own.
    {Lang::Cpp, "void (*f)(int);", "(", 0, TokenType::FunctionTypeLParen},
    {Lang::ObjC, "int (^b)(int);", "(", 0, TokenType::ObjCBlockLParen},
    {Lang::ObjC, "int (^b)(int);", "^", 0, TokenType::UnaryOperator},
    {Lang::ObjC, "id c = (void (^)(int))p;", "(", 1,
     TokenType::ObjCBlockLParen},
    {Lang::ObjC, "void g() {\n  f(^{\n    h();\n  });\n}", "{", 1,
     TokenType::ObjCBlockLBrace},
    // A caret passed to a macro as an operator is no block.
    {Lang::Cpp, "DEFINE_OP(^, bit_xor) int x;", "(", 0, TokenType::Unknown},
    {Lang::ObjC, "DEFINE_OP(^, bit_xor) int x;", "(", 0, TokenType::Unknown},
    {Lang::ObjC, "DEFINE_OP(^) int x;", "(", 0, TokenType::Unknown},
    // Comments around the caret change neither reading.
    {Lang::ObjC, "DEFINE_OP(^ /*c*/, bit_xor) int x;", "(", 0,
     TokenType::Unknown},
    {Lang::ObjC, "DEFINE_OP(^ /*c*/) int x;", "(", 0, TokenType::Unknown},
    {Lang::ObjC, "id c = (void (^ /*c*/) /*d*/ (int))p;", "(", 1,
     TokenType::ObjCBlockLParen},
    {Lang::Cpp, "DEFINE_OP(^, bit_xor) int x;", ")", 0,
     TokenType::FunctionAnnotationRParen},
    {Lang::Cpp, "void g() {\n  DEFINE_OP(^, a * b);\n}", "*", 0,
     TokenType::BinaryOperator},
    {Lang::Cpp, "void g() {\n  DEFINE_OP(x, ^, a * b);\n}", "*", 0,
     TokenType::BinaryOperator},
    {Lang::ObjC, "void g() {\n  for (id x in list) {\n  }\n}", "in", 0,
     TokenType::ObjCForIn},
    {Lang::Cpp, "int x __attribute__((unused));", "(", 0,
     TokenType::AttributeParen},
    {Lang::Cpp, "int x __attribute__((unused));", ")", 1,
     TokenType::AttributeParen},
    {Lang::Cpp, "void g() {\n  asm volatile(\"x\" : \"=r\"(a));\n}", ":", 0,
     TokenType::InlineASMColon},

    // Comments.
    {Lang::Cpp, "int x; // c", "// c", 0, TokenType::LineComment},
    {Lang::Cpp, "int /* c */ x;", "/* c */", 0, TokenType::BlockComment},
};

// Runs each row of the table as a separate piece of code, so no annotation carries over between
// rows. A wrong type is reported and the loop goes on, whereas a missing token ends the test.
TEST(TokenAnnotatorTest, TokenTypes) {
  for (const TypeCase &Case : TypeCases) {
    RunInfo Run = annotateCode(Case.Code, Case.Language);
    const TokenInfo *Tok = findToken(Run, Case.Token, Case.Occurrence);
    // This has to be an ASSERT because Tok is dereferenced right after it. A failure usually means
    // that the snippet was split into other tokens than the row expects, and the dump shows which.
    ASSERT_NE(Tok, nullptr) << Case.Code << " has no " << Case.Token << " #"
                            << Case.Occurrence << "\n"
                            << describe(Run);
    // Names are compared instead of enum values so that a failure is readable. One side is made a
    // std::string, which makes this a comparison of the characters and not of two pointers.
    EXPECT_EQ(getTokenTypeName(Tok->Type),
              std::string(getTokenTypeName(Case.Expected)))
        << Case.Code << ", token " << Case.Token << " #" << Case.Occurrence
        << "\n"
        << describe(Run);
  }
}

// Annotates the same code twice, with and without the macro configured. The only "*" in it is the
// one in the parentheses, so a plain search finds the right token both times.
TEST(TokenAnnotatorTest, ForEachMacroParametersAreDeclarations) {
  // Inside a statement a call's arguments are an expression; the
  // parameters of a configured for-each macro are not.
  const char *Code = "void g() {\n  FOREACH(Foo *p, list) {\n  }\n}";
  FormatStyle Style = styleFor(Lang::Cpp);
  Style.ForEachMacros = {"FOREACH"};
  std::vector<RunInfo> Runs = annotateRuns(Code, Style);
  // Runs[0] below would be out of bounds if no run had been captured, hence the ASSERT.
  ASSERT_FALSE(Runs.empty());
  EXPECT_EQ(findToken(Runs[0], "FOREACH")->Type, TokenType::ForEachMacro);
  EXPECT_EQ(findToken(Runs[0], "*")->Type, TokenType::PointerOrReference)
      << describe(Runs[0]);

  // The counter-check: only the macro list changes, and the "*" turns from a pointer into a
  // multiplication. It shows that the setting decides, not the shape of "FOREACH(...) {".
  Style.ForEachMacros.clear();
  Runs = annotateRuns(Code, Style);
  ASSERT_FALSE(Runs.empty());
  EXPECT_EQ(findToken(Runs[0], "*")->Type, TokenType::BinaryOperator)
      << describe(Runs[0]);
}

// Line kinds ---------------------------------------------------------------

struct KindCase {
  Lang Language;
  const char *Code;
  // The first line containing this text is the one checked, as there is no occurrence number. The
  // text should thus be one that no earlier line has: for "#if X\n#endif" the row uses "X", since
  // "#" stands on both lines.
  const char *Token; // a token of the line in question
  LineKind Expected;
};

const KindCase KindCases[] = {
    {Lang::Cpp, "#include <vector>", "vector", LineKind::Import},
    {Lang::Cpp, "#include \"a.h\"", "\"a.h\"", LineKind::Import},
    {Lang::ObjC, "#import <x/y.h>", "x", LineKind::Import},
    {Lang::Cpp, "#pragma mark - Section", "Section", LineKind::PPDirective},
    {Lang::Cpp, "#pragma once", "once", LineKind::PPDirective},
    {Lang::Cpp, "#error some text", "text", LineKind::PPDirective},
    {Lang::Cpp, "#if X\n#endif", "X", LineKind::PPDirective},
    {Lang::Cpp, "#define A(x) x", "A", LineKind::PPDirective},
    {Lang::Cpp, "#", "#", LineKind::PPDirective},
    {Lang::JavaScript, "#!/usr/bin/env node\nf();", "#", LineKind::Import},
    {Lang::JavaScript, "import {x} from 'y';", "import", LineKind::Import},
    {Lang::JavaScript, "export {x} from 'y';", "export", LineKind::Import},
    {Lang::JavaScript, "goog.require('a');", "goog", LineKind::Import},
    {Lang::JavaScript, "export {x};", "export", LineKind::Other},
    {Lang::Java, "package a.b;", "package", LineKind::Import},
    {Lang::Java, "import a.b.C;", "import", LineKind::Import},
    {Lang::Java, "import static a.b.C;", "import", LineKind::Import},
    {Lang::Proto, "option java_package = \"x\";", "option", LineKind::Import},
    {Lang::Proto, "option (my) = 1;", "option", LineKind::Other},
    {Lang::Cpp, "virtual void f();", "virtual", LineKind::VirtualFunctionDecl},
    {Lang::ObjC, "- (void)f:(int)a;", "-", LineKind::ObjCMethodDecl},
    {Lang::ObjC, "@interface Foo\n@end", "Foo", LineKind::ObjCDecl},
    {Lang::ObjC, "@property int x;", "x", LineKind::ObjCProperty},
    {Lang::Cpp, "int x;", "x", LineKind::Other},
    // Unbalanced lines; a line may start with "}".
    {Lang::Cpp, "void g() {\n  a) b;\n}", "a", LineKind::Invalid},
    {Lang::Cpp, "void g() {\n  a] b;\n}", "a", LineKind::Invalid},
    {Lang::Cpp, "void g() {\n  f(a];\n}", "f", LineKind::Invalid},
    {Lang::Cpp, "void g() {\n}", "}", LineKind::Other},
};

// Checks one line per snippet, found by its token. The rows for unbalanced brackets also rely on
// the tokens of an invalid line still being there to search.
TEST(TokenAnnotatorTest, LineKinds) {
  for (const KindCase &Case : KindCases) {
    RunInfo Run = annotateCode(Case.Code, Case.Language);
    const LineInfo *Line = findLine(Run, Case.Token);
    ASSERT_NE(Line, nullptr) << Case.Code << "\n" << describe(Run);
    // Both sides are cast to int, which matches the bracketed number that describe() prints for
    // each line in the message.
    EXPECT_EQ(static_cast<int>(Line->Kind), static_cast<int>(Case.Expected))
        << Case.Code << "\n"
        << describe(Run);
  }
}

// Checks which words after a directive are taken as plain text. Each row names tokens that must
// have become ImplicitStringLiteral and others that must not, so both a literal that starts too
// late and one that reaches too far are noticed.
TEST(TokenAnnotatorTest, DirectiveOperandsAreOpaque) {
  struct Case {
    Lang Language;
    const char *Code;
    // Texts are looked up by first occurrence, so within a row each should occur only once before
    // the place that is meant. An empty list, as in the "#import" row, simply skips that half of
    // the check.
    std::vector<const char *> Opaque, Normal;
  } Cases[] = {
      {Lang::Cpp, "#include <vector>", {"vector", ">"}, {"#", "include"}},
      {Lang::ObjC, "#import <x/y.h>", {"x", "/", "y", ".", "h", ">"}, {}},
      {Lang::Cpp, "#pragma mark - Section", {"Section"}, {"-"}},
      // The message's first word keeps its spacing.
      {Lang::Cpp, "#error some text", {"text"}, {"some"}},
      {Lang::JavaScript, "#!/usr/bin/env node\nf();", {"node"}, {"f"}},
  };
  for (const Case &C : Cases) {
    RunInfo Run = annotateCode(C.Code, C.Language);
    for (const char *Text : C.Opaque) {
      const TokenInfo *Tok = findToken(Run, Text);
      ASSERT_NE(Tok, nullptr) << C.Code << ": " << Text;
      EXPECT_EQ(Tok->Type, TokenType::ImplicitStringLiteral)
          << C.Code << ": " << Text << "\n"
          << describe(Run);
    }
    // Only the literal type is ruled out here; which type the token has instead is left open. In
    // the "#!" row the "f" stands on the next line, so it also checks that the literal text stops
    // at the end of the directive.
    for (const char *Text : C.Normal) {
      const TokenInfo *Tok = findToken(Run, Text);
      ASSERT_NE(Tok, nullptr) << C.Code << ": " << Text;
      EXPECT_NE(Tok->Type, TokenType::ImplicitStringLiteral)
          << C.Code << ": " << Text << "\n"
          << describe(Run);
    }
  }
}

// Uses the operands A and B with the same operator in both halves, so the "#if" in front is what
// turns the reading from pointer to multiplication.
TEST(TokenAnnotatorTest, DirectiveConditionIsAnExpression) {
  // Outside an expression "A * B" reads as a declaration.
  EXPECT_EQ(findToken(annotateCode("#if A * B\n#endif"), "*")->Type,
            TokenType::BinaryOperator);
  // The temporary RunInfo lives until the end of the full expression, so reading Type straight
  // away is fine. Storing the pointer from findToken() and using it later would not be.
  EXPECT_EQ(findToken(annotateCode("A * B;"), "*")->Type,
            TokenType::PointerOrReference);
}

// Nesting limits -------------------------------------------------------------

std::string nestedCall(unsigned Depth) {
  // Puts Depth pairs of parentheses around a single "x" in a call: 2 gives "f((x));". The "x" is
  // unique in the snippet and sits at the innermost level, so its nesting depth equals Depth. The
  // call is placed in a function body to be read as a statement.
  return "void g() {\n  f" + std::string(Depth, '(') + "x" +
         std::string(Depth, ')') + ";\n}\n";
}

// Tests both sides of the limit: 50 levels are still accepted and 51 are not. A change of the
// limit has to move both numbers together.
TEST(TokenAnnotatorTest, NestingDeeperThanFiftyIsInvalid) {
  RunInfo Fifty = annotateCode(nestedCall(50));
  ASSERT_NE(findLine(Fifty, "x"), nullptr);
  // The braces of g add nothing, since the body is a line of its own that starts again at depth 0.
  // The 50 counts the parentheses alone.
  EXPECT_EQ(findToken(Fifty, "x")->NestingDepth, 50u);
  EXPECT_EQ(findLine(Fifty, "x")->Kind, LineKind::Other);

  RunInfo FiftyOne = annotateCode(nestedCall(51));
  // The line is expected to be present even though it is over the limit: it is marked invalid, not
  // dropped.
  ASSERT_NE(findLine(FiftyOne, "x"), nullptr);
  EXPECT_EQ(findLine(FiftyOne, "x")->Kind, LineKind::Invalid);

  // A depth past a byte is kept whole: cut to a byte (44), it would pass.
  RunInfo ThreeHundred = annotateCode(nestedCall(300));
  ASSERT_NE(findLine(ThreeHundred, "x"), nullptr);
  // 300 - 256 is 44, which is below the limit of 50, so both the stored depth and the line kind
  // would come out wrong if the upper bits were lost. The depth is checked on the token first
  // because it tells the two causes apart.
  EXPECT_EQ(findToken(ThreeHundred, "x")->NestingDepth, 300u);
  EXPECT_EQ(findLine(ThreeHundred, "x")->Kind, LineKind::Invalid);
}

// Three inputs that could each drive a recursive parser very deep, followed by small inputs of the
// same shape that must stay valid. The small ones keep the limits from being met by rejecting such
// code altogether.
TEST(TokenAnnotatorTest, PathologicalNestingDoesNotExhaustTheStack) {
  // Deep brackets and long chains of conditional operators, which nest
  // without any bracket, end as invalid lines instead of deep recursion.
  RunInfo Parens = annotateCode(nestedCall(5000));
  ASSERT_NE(findLine(Parens, "x"), nullptr);
  EXPECT_EQ(findLine(Parens, "x")->Kind, LineKind::Invalid);

  // Builds a chain that nests in the middle operand. With 2 in place of 5000 it would read "y = a
  // ? a ? b : c : c;". Every "?" gets its ":", so the statement is well formed and only its depth
  // can make it invalid.
  std::string Chain = "void g() {\n  y = ";
  for (int I = 0; I < 5000; ++I)
    Chain += "a ? ";
  Chain += "b";
  for (int I = 0; I < 5000; ++I)
    Chain += " : c";
  Chain += ";\n}\n";
  RunInfo Conditional = annotateCode(Chain);
  // "y" occurs once, on the statement itself, so the kind checked next is that of the long chain
  // and not of the line that opens g.
  ASSERT_NE(findLine(Conditional, "y"), nullptr);
  EXPECT_EQ(findLine(Conditional, "y")->Kind, LineKind::Invalid);

  // A condition is parsed as a line of its own, and "#if # if ..." would
  // go one level deeper for every "# if".
  std::string Directive = "#if";
  // The repeated "# if" stay on one line, so this is a single directive with 100000 further
  // conditions inside it, not a stack of nested conditional blocks. The "x" at its end identifies
  // the line.
  for (int I = 0; I < 100000; ++I)
    Directive += " # if";
  Directive += " x\n#endif\n";
  RunInfo Conditions = annotateCode(Directive);
  ASSERT_NE(findLine(Conditions, "x"), nullptr);
  EXPECT_EQ(findLine(Conditions, "x")->Kind, LineKind::Invalid);
  // One condition inside another is still within the limit. The line keeps the kind of an ordinary
  // directive, so it is the depth and not the repeated "# if" that makes the long one invalid.
  RunInfo FewConditions = annotateCode("#if # if x\n#endif\n");
  ASSERT_NE(findLine(FewConditions, "x"), nullptr);
  EXPECT_EQ(findLine(FewConditions, "x")->Kind, LineKind::PPDirective);

  // A chain of moderate depth is annotated normally.
  std::string Short = "void g() {\n  y = a ? b ? c : d : e;\n}\n";
  // Here the inner conditional "b ? c : d" is the middle operand of the outer one, so the first
  // ":" belongs to the inner "?" and the second to the outer. Both have to be recognized.
  RunInfo Normal = annotateCode(Short);
  EXPECT_EQ(findLine(Normal, "y")->Kind, LineKind::Other);
  EXPECT_EQ(findToken(Normal, ":", 0)->Type, TokenType::ConditionalExpr);
  EXPECT_EQ(findToken(Normal, ":", 1)->Type, TokenType::ConditionalExpr);
}

// Brackets, counts, depths -------------------------------------------------

TEST(TokenAnnotatorTest, BracketsAreLinkedAndCounted) {
  // Checks links, counts and depths on one call with a subscript inside, using fixed positions in
  // the token list: "(" is 1, "[" is 5, "]" is 7 and ")" is 10.
  RunInfo Run = annotateCode("void g() {\n  f(a, b[1], c);\n}");
  const LineInfo *Line = findLine(Run, "f");
  ASSERT_NE(Line, nullptr);
  // f ( a , b [ 1 ] , c ) ;
  const std::vector<TokenInfo> &T = Line->Tokens;
  // The positions used below are only valid for this exact split into 12 tokens, and an ASSERT
  // here also keeps T[10] within bounds.
  ASSERT_EQ(T.size(), 12u) << describe(Run);
  // The link is checked from both ends, as layout code may start from either bracket.
  EXPECT_EQ(T[1].Matching, 10);
  EXPECT_EQ(T[10].Matching, 1);
  EXPECT_EQ(T[5].Matching, 7);
  // The count is one more than the commas directly inside the brackets: "f(a, b[1], c)" has two
  // commas and 3 arguments, and "[1]" has no comma but 1 argument.
  EXPECT_EQ(T[1].ArgumentCount, 3u);
  EXPECT_EQ(T[5].ArgumentCount, 1u);
  // Only the brackets that layout may place in columns keep their commas:
  // braced lists and square brackets, not parentheses or template brackets.
  EXPECT_FALSE(T[1].HasLayoutRole);
  EXPECT_FALSE(T[5].HasLayoutRole);
  // Objective-C is needed for the array literal "@[a, b]". The braced list on the first line
  // contains 5 commas in total, of which only the 2 between its own elements count for it; the
  // others belong to the brackets nested in it.
  RunInfo Lists = annotateCode("auto v = {f(1, 2), g<A, B>(), y[{3, 4}]};\n"
                               "@[a, b];",
                               Lang::ObjC);
  // Each entry gives a bracket, its occurrence and its expected commas. The "[" number 0 is the
  // subscript after y, so number 1 is the array literal. The "{" number 1 is the inner "{3, 4}"
  // with its one comma.
  for (auto [Text, Occurrence, Commas] :
       {std::tuple<const char *, unsigned, unsigned>{"{", 0, 2},
        {"(", 0, 0},
        {"<", 0, 0},
        {"{", 1, 1},
        {"[", 1, 1}}) {
    const TokenInfo *Tok = findToken(Lists, Text, Occurrence);
    ASSERT_NE(Tok, nullptr) << Text << Occurrence << describe(Lists);
    // The expected comma count serves for two checks: 0 stands for a bracket that must have no
    // layout role at all.
    EXPECT_EQ(Tok->HasLayoutRole, Commas != 0) << Text << Occurrence;
    EXPECT_EQ(Tok->CommaCount, Commas) << Text << Occurrence;
  }
  // Depth and bind strength: "(" adds 1, a subscript "[" adds 10.
  EXPECT_EQ(T[0].NestingDepth, 0u);
  // The strength starts at 1 outside brackets, not at 0. Inside the "(" it is 1 + 1 = 2, and
  // inside the subscript 2 + 10 = 12, so the brackets add up as they nest.
  EXPECT_EQ(T[0].BindStrength, 1u);
  EXPECT_EQ(T[2].NestingDepth, 1u);
  EXPECT_EQ(T[2].BindStrength, 2u);
  EXPECT_EQ(T[6].NestingDepth, 2u);
  EXPECT_EQ(T[6].BindStrength, 12u);
  // The closing parenthesis still has the depth of what it encloses, 1, and not that of the "f"
  // before the pair.
  EXPECT_EQ(T[10].NestingDepth, 1u);

  // Counts past a byte, across the field's edge.
  for (unsigned N : {254u, 255u, 256u, 300u}) {
    std::string Code = "void g() {\n  f(x";
    // The snippet already has one argument, so the loop starts at 1 and adds N - 1 more. For N =
    // 256 that makes 255 commas and 256 arguments.
    for (unsigned I = 1; I < N; ++I)
      Code += ", x";
    RunInfo Wide = annotateCode(Code + ");\n}");
    // The first "(" belongs to g, so the call's own is number 1.
    const TokenInfo *Paren = findToken(Wide, "(", 1);
    ASSERT_NE(Paren, nullptr) << N;
    EXPECT_EQ(Paren->ArgumentCount, N);
  }

  RunInfo Empty = annotateCode("void g() {\n  f();\n}");
  // An empty pair counts 0. The rule of one more than the number of commas needs at least one
  // token between the brackets.
  EXPECT_EQ(findToken(Empty, "(")->ArgumentCount, 0u);
  EXPECT_FALSE(findToken(Empty, "(")->HasLayoutRole);

  // A template argument list binds by 12 more.
  RunInfo Template = annotateCode("vector<int> v;");
  // The base of 1 plus 12 makes 13.
  EXPECT_EQ(findToken(Template, "int")->BindStrength, 13u);
  EXPECT_EQ(findToken(Template, "<")->Matching, 3);
}

// The verdict is taken from the line breaks in the input. Without a break there is nothing to
// learn from; a break after each comma means one argument per line; "a, b," on one line with a
// break after it shows that arguments share lines.
TEST(TokenAnnotatorTest, PackingOfParameters) {
  struct {
    const char *Code;
    PackingVerdict Expected;
  } Cases[] = {
      {"void g() {\n  f(a, b);\n}", PackingVerdict::Inconclusive},
      {"void g() {\n  f(a,\n    b);\n}", PackingVerdict::OnePerLine},
      {"void g() {\n  f(a, b,\n    c);\n}", PackingVerdict::BinPacked},
  };
  for (const auto &Case : Cases) {
    RunInfo Run = annotateCode(Case.Code);
    // Number 0 would be the parameter list of g, so the verdict is read from the second "(", the
    // one of the call.
    const TokenInfo *Paren = findToken(Run, "(", 1);
    ASSERT_NE(Paren, nullptr) << Case.Code;
    EXPECT_EQ(static_cast<int>(Paren->PackingState),
              static_cast<int>(Case.Expected))
        << Case.Code;
  }
}

// The property is kept twice, on the line and on its tokens, and both are checked. The two
// negative cases cover a comma that separates no variables and a declaration without a comma.
TEST(TokenAnnotatorTest, MultipleVariableDeclarations) {
  RunInfo Two = annotateCode("int a, b;");
  EXPECT_TRUE(findLine(Two, "a")->IsMultiVarDeclaration);
  EXPECT_TRUE(findToken(Two, "a")->InMultiVarDeclaration);

  // The variables are declared inside the parentheses of the "for" here, so the comma is one level
  // deep and the flag still has to reach the line.
  RunInfo For = annotateCode(
      "void g() {\n  for (int i = 0, j = 0; i < n; ++i) {\n  }\n}");
  EXPECT_TRUE(findLine(For, "i")->IsMultiVarDeclaration) << describe(For);
  EXPECT_TRUE(findToken(For, "i")->InMultiVarDeclaration);

  // The comma separates arguments, which must not be mistaken for a second variable.
  RunInfo Call = annotateCode("void g() {\n  f(a, b);\n}");
  EXPECT_FALSE(findLine(Call, "f")->IsMultiVarDeclaration);

  RunInfo One = annotateCode("int a;");
  EXPECT_FALSE(findLine(One, "a")->IsMultiVarDeclaration);
}

// Covers two flags that depend on context: the same "f(...)" shape is a possible declaration at
// the top level and a statement in a body, and the same ">" ends a template head only after
// "template".
TEST(TokenAnnotatorTest, FunctionDeclarationsAndTemplateHeads) {
  RunInfo Decl = annotateCode("int f(int a);");
  EXPECT_TRUE(findLine(Decl, "f")->MightBeFunctionDeclaration);
  RunInfo Statement = annotateCode("void g() {\n  f(a);\n}");
  EXPECT_FALSE(findLine(Statement, "a")->MightBeFunctionDeclaration);

  RunInfo Template = annotateCode("template <typename T> void f();");
  EXPECT_TRUE(findToken(Template, ">")->EndsTemplateDeclaration);
  // The flag comes in addition to the bracket's type and does not replace it: the ">" of the head
  // is still a TemplateCloser.
  EXPECT_EQ(findToken(Template, ">")->Type, TokenType::TemplateCloser);
  RunInfo Use = annotateCode("vector<int> v;");
  EXPECT_FALSE(findToken(Use, ">")->EndsTemplateDeclaration);
}

TEST(TokenAnnotatorTest, ObjCSelectorWidths) {
  // The first selector part records the widest part of the selector.
  RunInfo Decl = annotateCode("- (void)foo:(int)a barbaz:(int)b;", Lang::ObjC);
  EXPECT_EQ(findToken(Decl, "foo")->Type, TokenType::SelectorName);
  EXPECT_EQ(findToken(Decl, "barbaz")->Type, TokenType::SelectorName);
  // "foo" itself is 3 characters wide and "barbaz" 6, so the 6 on "foo" can only come from looking
  // at the later part as well.
  EXPECT_EQ(findToken(Decl, "foo")->LongestSelectorWidth, 6u);

  // The same two selector parts in a message expression instead of a method declaration have to
  // give the same width on "foo".
  RunInfo Call = annotateCode("[obj foo:a barbaz:b];", Lang::ObjC);
  EXPECT_EQ(findToken(Call, "barbaz")->Type, TokenType::SelectorName);
  EXPECT_EQ(findToken(Call, "foo")->LongestSelectorWidth, 6u);
}

// Runs -----------------------------------------------------------------------

TEST(TokenAnnotatorTest, EveryRunStartsFromAFreshAnnotation) {
  // Two conditional branches give two runs over the same tokens; the line
  // after the conditional is annotated in both and must come out the same,
  // counts included.
  std::string Code = "#if A\n"
                     "int x;\n"
                     "#else\n"
                     "int y;\n"
                     "#endif\n"
                     "void g() {\n"
                     "  f(a, b, [] {}, [] {});\n"
                     "  int v[] = {1, 2, 3};\n"
                     "}\n";
  // Needs annotateRuns(), since annotateCode() keeps the first run only and values left over from
  // it could show up no earlier than in the second.
  std::vector<RunInfo> Runs = annotateRuns(Code, styleFor(Lang::Cpp));
  ASSERT_EQ(Runs.size(), 2u);
  for (const RunInfo &Run : Runs) {
    // The same token is looked up in each run. Number 0 is the parenthesis of g, number 1 that of
    // the call to f.
    const TokenInfo *Paren = findToken(Run, "(", 1);
    ASSERT_NE(Paren, nullptr) << describe(Run);
    // The arguments are a, b and two lambdas, hence 4 in total and 2 of them blocks. If a run
    // added to the counts of the one before, the second run would exceed these numbers.
    EXPECT_EQ(Paren->ArgumentCount, 4u) << describe(Run);
    EXPECT_EQ(Paren->BlockArgumentCount, 2u) << describe(Run);
    const LineInfo *List = findLine(Run, "v");
    ASSERT_NE(List, nullptr) << describe(Run);
    // The line reads int, v, "[", "]", "=", "{", which puts the brace at index 5. Using at() makes
    // a shorter line fail with an exception instead of reading past the end, and the plain index
    // on the next line relies on this check.
    ASSERT_EQ(List->Tokens.at(5).Text, "{");
    EXPECT_EQ(List->Tokens[5].CommaCount, 2u);
    EXPECT_EQ(findToken(Run, "[")->Type, TokenType::LambdaLSquare);
  }
}

// The conflict markers take the place of the conditional branches used above: each side gives a
// run of its own, while the import line before them belongs to both runs.
TEST(TokenAnnotatorTest, TokensTheParserSkipsAreResetToo) {
  // An import line is classified from its first words only; the virtual
  // parentheses on the words after them must not pile up run after run.
  std::string Code = "import a.b.C;\n"
                     "<<<<<<< mine\n"
                     "int x;\n"
                     "=======\n"
                     "int y;\n"
                     ">>>>>>> theirs\n";
  std::vector<RunInfo> Runs = annotateRuns(Code, styleFor(Lang::Java));
  ASSERT_EQ(Runs.size(), 2u);
  for (const RunInfo &Run : Runs) {
    // The counts below are those of a line handled as an import, so there is no point in checking
    // them if the line got another kind.
    ASSERT_EQ(findLine(Run, "import")->Kind, LineKind::Import) << describe(Run);
    // One virtual pair encloses the statement, opened on "import" and closed on "C". The numbers
    // must be 1 in the second run too; a value carried over from the first would make them larger.
    EXPECT_EQ(findToken(Run, "C")->FakeRParens, 1u);
    EXPECT_EQ(findToken(Run, "import")->FakeLParens, 1u);
  }
}

// Annotates each snippet with and without comments and compares the operators and operands between
// the two, so no fixed counts need to be written down. The plain form supplies the expected
// values.
TEST(TokenAnnotatorTest, CommentsLeaveTheOperatorsAroundThemAlone) {
  // A comment before a selector ends the expression there; the same
  // answer must not carry over to a later run of comments before an
  // operator, whose virtual parentheses stay as without any comment.
  const char *Operands[] = {"y", "+", "z", "*", "w"};
  // Within a pair only the comments differ. The first pair has single comments and the operators
  // in parentheses; the second has two comments in a row at each place and no parentheses around
  // the operators. In both, one place is before the selector part b and a later one before an
  // operator.
  const struct {
    const char *Plain, *Commented;
  } Cases[] = {
      {"[o a:x b:(y + z * w) c:1];",
       "[o a:x /* c */ b:(y /* d */ + z * w) c:1];"},
      {"[o a:x b:y + z * w c:1];",
       "[o a:x /* c */ /* d */ b:y + z /* e */ /* f */ * w c:1];"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Commented);
    RunInfo Plain = annotateCode(C.Plain, Lang::ObjC);
    RunInfo Commented = annotateCode(C.Commented, Lang::ObjC);
    for (const char *Text : Operands) {
      SCOPED_TRACE(Text);
      const TokenInfo *A = findToken(Plain, Text);
      const TokenInfo *B = findToken(Commented, Text);
      // Both pointers are read below, so a text missing from either form has to stop the test
      // here.
      ASSERT_TRUE(A && B) << describe(Commented);
      // Opening and closing counts are compared separately, so a virtual pair that starts or ends
      // at a different token is noticed even if the total number of pairs is the same.
      EXPECT_EQ(A->FakeLParens, B->FakeLParens);
      EXPECT_EQ(A->FakeRParens, B->FakeRParens);
    }
  }
}

} // namespace
