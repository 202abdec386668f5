//===- TokenAnnotatorRuleGateTest.cpp - Rules behind the kind gates ------===//
//
// The spacing and break rules skip straight to their last step for token
// pairs whose kinds and types no earlier rule names. Each row below is a
// pair that only one such kind or type lets into the earlier rules, where
// the answer differs from the last step's: a kind dropped from a gate makes
// its row fail.
//
//===----------------------------------------------------------------------===//

#include "AnalyzerTestSupport.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "Engine/TokenAnnotator.h"
#include "Style/Format.h"

#include "gtest/gtest.h"

#include <functional>
#include <string>
#include <vector>

namespace tresk {
namespace format {
namespace {

using LK = FormatStyle::LanguageKind;

struct Seen {
  std::string Text;
  unsigned SpacesBefore;
  bool Allowed;
};

/// Records every token of the first run once its formatting information is
/// in place.
class GateProbe : public FirstRunProbe {
public:
  GateProbe(const Environment &Env, const FormatStyle &Style,
            std::vector<Seen> &Out)
      : FirstRunProbe(Env, Style), Out(Out) {}

protected:
  void recordFirstRun(TokenAnnotator &,
                      ovra::SmallVectorImpl<AnnotatedLine *> &Lines) override {
    for (AnnotatedLine *Line : Lines)
      record(*Line);
  }

private:
  void record(const AnnotatedLine &Line) {
    for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
      Out.push_back(
          {Tok->Text.str(), Tok->spacesBefore(), Tok->BreakBeforeAllowed});
    for (const AnnotatedLine *Child : Line.ChildLines)
      record(*Child);
  }

  std::vector<Seen> &Out;
};

struct Row {
  LK Language;
  const char *Code;
  std::function<void(FormatStyle &)> Adjust;
  const char *Token; // the first token spelled so
  int Spaces;        // expected SpacesBefore, or -1
  int Allowed;       // expected BreakBeforeAllowed (0/1), or -1
};

void runRows(const std::vector<Row> &Rows) {
  for (const Row &R : Rows) {
    FormatStyle Style = getOVRAStyle();
    Style.Language = R.Language;
    if (R.Adjust)
      R.Adjust(Style);
    std::vector<Seen> Tokens;
    std::unique_ptr<Environment> Env = wholeTextEnvironment(R.Code, "input");
    GateProbe P(*Env, Style, Tokens);
    P.process();
    const Seen *Found = nullptr;
    for (const Seen &S : Tokens)
      if (S.Text == R.Token) {
        Found = &S;
        break;
      }
    if (!Found) {
      ADD_FAILURE() << "no token '" << R.Token << "' in: " << R.Code;
      continue;
    }
    if (R.Spaces >= 0) {
      EXPECT_EQ(static_cast<unsigned>(R.Spaces), Found->SpacesBefore)
          << "spaces before '" << R.Token << "' in: " << R.Code;
    }
    if (R.Allowed >= 0) {
      EXPECT_EQ(R.Allowed == 1, Found->Allowed)
          << "break before '" << R.Token << "' in: " << R.Code;
    }
  }
}

TEST(TokenAnnotatorRuleGateTest, SpacingRulesBehindTheGate) {
  using SBPO = FormatStyle::SpaceBeforeParensOptions;
  std::vector<Row> Rows = {
      // No space before a comma, even where the parentheses want one.
      {LK::Cpp, "F(, a);", [](FormatStyle &S) { S.SpacesInParentheses = true; },
       ",", 0, -1},
      // Nothing before a period, not even after a block comment.
      {LK::Cpp, "x = a /*c*/.b;", nullptr, ".", 0, -1},
      // Nothing after a period, before a destructor's "~" either.
      {LK::Cpp, "p.~T();", nullptr, "~", 0, -1},
      // An operand after "?" or the ternary ":" is spaced, parentheses too.
      {LK::Cpp, "x = a ? (b) : c;", nullptr, "(", 1, -1},
      {LK::Cpp, "x = a ? b : (c);", nullptr, "(", 1, -1},
      // A "<" on a directive line is spaced from the word before it.
      {LK::Cpp, "#define X a <", nullptr, "<", 1, -1},
      // A template closer before "(" follows SpaceBeforeParens Always.
      {LK::Cpp, "f<int>(x);",
       [](FormatStyle &S) { S.SpaceBeforeParens = SBPO::Always; }, "(", 1, -1},
      // An operator function's "(" follows SpaceBeforeParens Always too.
      {LK::Cpp, "bool operator==(A);",
       [](FormatStyle &S) { S.SpaceBeforeParens = SBPO::Always; }, "(", 1, -1},
      // A "<" after a word of a directive line is spaced, #error too.
      {LK::Cpp, "#error include <cmath>", nullptr, "<", 1, -1},
      // An include path keeps its own spacing.
      {LK::Cpp, "#include <bits/x.h>", nullptr, "/", 0, -1},
      // Nothing between a regular expression and its flags.
      {LK::JavaScript, "x = /::/g;", nullptr, "g", 0, -1},
      // Nothing before a member pointer's ".*", an import's ".*" too.
      {LK::Java, "import java.util.*;", nullptr, ".*", 0, -1},
      // A block's "(^" is spaced from the word before it.
      {LK::Cpp, "M(^b)", nullptr, "(", 1, -1},
      // The fat arrow keeps the kind of its "=": no space before it when
      // assignments take none.
      {LK::JavaScript, "f = (a) => a;",
       [](FormatStyle &S) { S.SpaceBeforeAssignmentOperators = false; }, "=>",
       0, -1},
  };
  runRows(Rows);
}

TEST(TokenAnnotatorRuleGateTest, BreakRulesBehindTheGate) {
  using BOS = FormatStyle::BinaryOperatorStyle;
  using CIBS = FormatStyle::ConstructorInitializerBreakingStyle;
  std::vector<Row> Rows = {
      // After a colon of an Objective-C message or a dictionary.
      {LK::ObjC, "[a b:c];", nullptr, "c", -1, 1},
      {LK::JavaScript, "x = {a: b};", nullptr, "b", -1, 1},
      // Before an optional parameter's "?", as before a ternary "?".
      {LK::JavaScript, "function f(x?: number) {}",
       [](FormatStyle &S) { S.BreakBeforeTernaryOperators = true; }, "?", -1,
       1},
      {LK::JavaScript, "function f(x?: number) {}",
       [](FormatStyle &S) { S.BreakBeforeTernaryOperators = false; }, "?", -1,
       0},
      // Never before a label's or bit field's colon.
      {LK::Cpp, "struct S { int x : 3; };", nullptr, ":", -1, 0},
      // Never before ")", after a comma or a semicolon either.
      {LK::Cpp, "f(a,);", nullptr, ")", -1, 0},
      {LK::Cpp, "void g() { for (;;) {} }", nullptr, ")", -1, 0},
      // Inside an empty braced list only where it is a block.
      {LK::Cpp, "f({});", nullptr, "}", -1, 0},
      // Before an attribute and a string after a name.
      {LK::Cpp, "void f() __attribute__((noreturn));", nullptr, "__attribute__",
       -1, 1},
      {LK::Cpp, "x = PREFIX \"a\";", nullptr, "\"a\"", -1, 1},
      // Before "typename" after a word.
      {LK::Cpp, "static typename T::x y;", nullptr, "typename", -1, 1},
      // After an annotation, but not before its arguments.
      {LK::Java, "class A {\n  @Nullable String s;\n}", nullptr, "String", -1,
       1},
      {LK::Java, "void f(@Nullable String s) {}", nullptr, "String", -1, 1},
      // Never after a pointer, before "[" either.
      {LK::Cpp, "void f(int *[]);", nullptr, "[", -1, 0},
      // Not inside a parenthesized operand of a binary operator.
      {LK::Cpp, "void g() { x = a + (b); }", nullptr, "b", -1, 0},
      // Never after a unary operator, before a lambda either.
      {LK::Cpp, "void g() { x = ![] { return true; }(); }", nullptr, "[", -1,
       0},
      // After an array literal's "[" and a word operator.
      {LK::JavaScript, "x = [a, b];", nullptr, "a", -1, 1},
      {LK::JavaScript, "x = a instanceof B;", nullptr, "B", -1, 1},
      // After a property's attributes, before a type keyword too.
      {LK::ObjC, "@property (nonatomic) int x;", nullptr, "int", -1, 1},
      // Before an initializer's comma when commas lead.
      {LK::Cpp, "A::A() : a(1), b(2) {}",
       [](FormatStyle &S) {
         S.BreakConstructorInitializers = CIBS::BeforeComma;
         S.ConstructorInitializerAllOnOneLineOrOnePerLine = true;
       },
       ",", -1, 1},
      // Never before a template parameter list's ">", even after "class".
      {LK::Cpp, "template <class> struct A;", nullptr, ">", -1, 0},
      // After a function annotation's ")" and a trailing annotation.
      {LK::Cpp, "DEPRECATED(\"x\") inline int f();", nullptr, "inline", -1, 1},
      {LK::Cpp, "void f() const noexcept;", nullptr, "noexcept", -1, 1},
      // Before a name followed by a message colon or bracket, inside an
      // attribute list too, and before a dictionary key.
      {LK::Cpp, "[[nodiscard]] int f();", nullptr, "nodiscard", -1, 1},
      {LK::Proto, "x {a: 1 b: 2}", nullptr, "b", -1, 1},
      // After any binary operator kind when operators end lines: a type
      // union's "|", a generator's "*".
      {LK::JavaScript, "let x: A | B;",
       [](FormatStyle &S) { S.BreakBeforeBinaryOperators = BOS::None; }, "B",
       -1, 1},
      {LK::JavaScript, "x = function*() {};", nullptr, "(", -1, 1},
      // Never after "operator", before "[" either, nor before an
      // overloaded operator's symbol after a comma.
      {LK::Cpp, "T operator[](int i);", nullptr, "[", -1, 0},
      {LK::Cpp, "F(bool, operator!=, !x)", nullptr, "!", -1, 0},
      // Never before a lambda introducer's "]", after a comment either,
      // nor before an operator function's "(", after "operator," either.
      {LK::Cpp, "auto f = [/*c*/] {};", nullptr, "]", -1, 0},
      {LK::Cpp, "A operator,(A);", nullptr, "(", -1, 0},
      // Before a message part, a selector's "(" too.
      {LK::ObjC, "SEL s = @selector(foo:);", nullptr, "(", -1, 1},
      // Before a field name that opens a message.
      {LK::TextProto, "a: 1 b {}", nullptr, "b", -1, 1},
      // Never inside an include path, before "." either.
      {LK::Cpp, "#include <a/b.h>", nullptr, ".", -1, 0},
      // After an annotation that follows a modifier.
      {LK::Java, "class A {\n  public @A int x;\n}", nullptr, "int", -1, 1},
  };
  runRows(Rows);
}

} // namespace
} // namespace format
} // namespace tresk
