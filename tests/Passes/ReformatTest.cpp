// The reformat pipeline end to end: golden input -> output tables per style
// and language (each output also formatted again, which must change
// nothing), the pipeline's early exits and pass order, the quote normaliser,
// the derived style choices, partial ranges, the attempt status, and inputs
// that must come back without a crash or a hang.

#include "Passes/Reformat.h"

#include "Engine/AffectedRangeManager.h"
#include "Foundation/Error.h"
#include "GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using LK = FormatStyle::LanguageKind;

std::string formatRange(const std::string &Code, const FormatStyle &Style,
                        std::vector<tooling::Range> Ranges,
                        FormattingAttemptStatus *Status = nullptr) {
  tooling::Replacements Replaces =
      reformat(Style, Code, Ranges, "test.cpp", Status);
  return applied(Code, Replaces);
}

std::string format(const std::string &Code, const FormatStyle &Style,
                   FormattingAttemptStatus *Status = nullptr) {
  return formatWhole(Code, Style, Status);
}

FormatStyle ovra() { return getOVRAStyle(); }
FormatStyle google(LK Language = LK::Cpp) { return getGoogleStyle(Language); }

FormatStyle ovraWith(void (*Change)(FormatStyle &)) {
  FormatStyle Style = getOVRAStyle();
  Change(Style);
  return Style;
}

TEST(ReformatGoldenTest, IndentationSpacingAndEmptyLines) {
  checkGolden({
      {"re-indents a function body", ovra(),
       "void f() {\nint a;\n      int b;\n}\n",
       "void f() {\n  int a;\n  int b;\n}\n"},
      {"spaces around binary operators and assignments", ovra(),
       "int   a=1+2*3;\n", "int a = 1 + 2 * 3;\n"},
      {"empty lines capped at MaxEmptyLinesToKeep", ovra(),
       "int a;\n\n\n\nint b;\n", "int a;\n\nint b;\n"},
      {"leading empty lines of the file capped too", ovra(), "\n\n\n\nint a;\n",
       "\n\nint a;\n"},
      {"empty line before a closing brace removed", ovra(),
       "void f() {\n  g();\n  h();\n\n}\n", "void f() {\n  g();\n  h();\n}\n"},
      {"access specifier takes the offset", ovra(),
       "class A {\n  public:\n      int a;\n};\n",
       "class A {\npublic:\n  int a;\n};\n"},
      {"empty line added before an access specifier after a member", ovra(),
       "class A {\n  int a;\nprivate:\n  int b;\n};\n",
       "class A {\n  int a;\n\nprivate:\n  int b;\n};\n"},
      // The empty line depends on the layout, not on the input's breaks,
      // or the next run would add it.
      {"access specifier that shared its member's line", ovra(),
       "class A {\n  int a; public:\n  int b;\n};\n",
       "class A {\n  int a;\n\npublic:\n  int b;\n};\n"},
      {"access specifier's empty line kept with MaxEmptyLinesToKeep 0",
       ovraWith([](FormatStyle &S) { S.MaxEmptyLinesToKeep = 0; }),
       "class A {\n  int a;\n\n\nprivate:\n  int b;\n};\n",
       "class A {\n  int a;\n\nprivate:\n  int b;\n};\n"},
      {"Google drops empty lines at the start of a block", google(),
       "void f() {\n\n  g();\n  h();\n}\n", "void f() {\n  g();\n  h();\n}\n"},
      {"CRLF input keeps CRLF line ends", ovra(),
       "void f() {\r\nint  a;\r\n  int b;\r\n}\r\n",
       "void f() {\r\n  int a;\r\n  int b;\r\n}\r\n"},
  });
}

TEST(ReformatGoldenTest, JoiningShortLines) {
  FormatStyle InlineOnly = ovraWith([](FormatStyle &S) {
    S.AllowShortFunctionsOnASingleLine =
        FormatStyle::ShortFunctionStyle::InlineOnly;
  });
  FormatStyle EmptyOnly = ovraWith([](FormatStyle &S) {
    S.AllowShortFunctionsOnASingleLine = FormatStyle::ShortFunctionStyle::Empty;
  });
  FormatStyle ShortCases = ovraWith(
      [](FormatStyle &S) { S.AllowShortCaseLabelsOnASingleLine = true; });
  FormatStyle ShortBlocks = ovraWith([](FormatStyle &S) {
    S.AllowShortBlocksOnASingleLine = true;
    S.AllowShortIfStatementsOnASingleLine = true;
  });
  FormatStyle GnuShortLoopsJs = getGNUStyle();
  GnuShortLoopsJs.Language = LK::JavaScript;
  GnuShortLoopsJs.AllowShortLoopsOnASingleLine = true;
  checkGolden({
      {"a short function is joined (All)", ovra(),
       "int f() {\n  return 1;\n}\n", "int f() { return 1; }\n"},
      {"an empty function becomes {}", ovra(), "void f() {\n}\n",
       "void f() {}\n"},
      {"InlineOnly: a top-level function stays broken", InlineOnly,
       "int f() {\n  return 1;\n}\n", "int f() {\n  return 1;\n}\n"},
      {"InlineOnly: a member function is joined", InlineOnly,
       "class A {\n  int f() {\n    return 1;\n  }\n};\n",
       "class A {\n  int f() { return 1; }\n};\n"},
      {"Empty: only an empty body is joined", EmptyOnly,
       "void f() {\n}\nint g() {\n  return 1;\n}\n",
       "void f() {}\nint g() {\n  return 1;\n}\n"},
      {"a function with two statements is not joined", ovra(),
       "void f() { a(); b(); }\n", "void f() {\n  a();\n  b();\n}\n"},
      {"OVRA never joins an if", ovra(), "void f() {\n  if (a) return;\n}\n",
       "void f() {\n  if (a)\n    return;\n}\n"},
      {"Google joins a short if", google(),
       "void f() {\n  if (a)\n    return;\n}\n",
       "void f() {\n  if (a) return;\n}\n"},
      {"Google keeps if/else apart", google(),
       "void f() {\n  if (a) return;\n  else return;\n}\n",
       "void f() {\n  if (a)\n    return;\n  else\n    return;\n}\n"},
      {"Google never joins a nested control statement", google(),
       "void f() {\n  if (a) if (b) return;\n}\n",
       "void f() {\n  if (a)\n    if (b) return;\n}\n"},
      {"Google joins a short loop", google(),
       "void f() {\n  while (a)\n    g();\n}\n",
       "void f() {\n  while (a) g();\n}\n"},
      // The `while` of a do-while is no loop head, even where no `;` ends
      // it; a loop before or after it, or in its body, still joins.
      {"a do-while's while is not joined to the next statement",
       google(LK::JavaScript),
       "function f() {\n  do x()\n  while (y)\n  const s = 1\n"
       "  do x(); while (y)\n  g()\n}\n",
       "function f() {\n  do\n    x()\n  while (y)\n  const s = 1\n"
       "  do\n    x();\n  while (y)\n  g()\n}\n"},
      // A label stays on its loop's line, and the loop is still a loop.
      {"nor after a label", google(LK::JavaScript),
       "function f() {\n  outer: do x(); while (y)\n  z();\n"
       "  inner: do {\n    x();\n  } while (y)\n  z();\n}\n"
       "top: do x(); while (y) z()\n",
       "function f() {\n  outer: do\n    x();\n  while (y)\n  z();\n"
       "  inner: do {\n    x();\n  } while (y)\n  z();\n}\n"
       "top: do\n  x();\nwhile (y)\nz()\n"},
      {"nor after stacked labels", google(LK::JavaScript),
       "a: b: do { x(); } while (y)\nz();\na: b: do x(); while (y) z()\n",
       "a: b: do {\n  x();\n} while (y)\nz();\na: b: do\n  x();\nwhile "
       "(y)\nz()\n"},
      {"nor past a comment or directives after its body",
       google(LK::JavaScript),
       "function f() {\n  do\n#if A\n    x()\n#endif\n  // c\n  while (y)\n"
       "  z()\n}\n",
       "function f() {\n  do\n#if A\n    x()\n#endif\n  // c\n  while (y)\n"
       "  z()\n}\n"},
      {"nor after braces on lines of their own", GnuShortLoopsJs,
       "do {\n  x()\n} while (y)\nz()\n",
       "do\n  {\n    x ()\n  }\nwhile (y)\nz ()\n"},
      {"nor is a do-while joined to an if", google(),
       "void f() {\n  if (a) do b(); while (c);\n  else d();\n}\n",
       "void f() {\n  if (a)\n    do\n      b();\n    while (c);\n"
       "  else\n    d();\n}\n"},
      {"loops next to and inside a do-while are joined", google(),
       "void f() {\n  do\n    while (b)\n      g();\n  while (a);\n"
       "  while (b)\n    g();\n}\n",
       "void f() {\n  do\n    while (b) g();\n  while (a);\n"
       "  while (b) g();\n}\n"},
      {"case label with two statements is joined, three are not", ShortCases,
       "void f() {\n  switch (x) {\n  case 1:\n    a();\n    break;\n"
       "  case 2:\n    a();\n    b();\n    break;\n  }\n}\n",
       "void f() {\n  switch (x) {\n  case 1: a(); break;\n"
       "  case 2:\n    a();\n    b();\n    break;\n  }\n}\n"},
      {"short block after if is joined", ShortBlocks,
       "void f() {\n  if (a) {\n    g();\n  }\n  h();\n}\n",
       "void f() {\n  if (a) { g(); }\n  h();\n}\n"},
  });
}

TEST(ReformatGoldenTest, ColumnLimitAndBinPacking) {
  FormatStyle Chromium = getChromiumStyle(LK::Cpp);
  checkGolden({
      {"a long call breaks after a comma, aligned after the paren", ovra(),
       "int x = function(argumentnumberone, argumentnumbertwo, "
       "argumentnumberthree, argumentfour);\n",
       "int x = function(argumentnumberone, argumentnumbertwo, "
       "argumentnumberthree,\n                 argumentfour);\n"},
      {"bin-packed parameters fill the line", ovra(),
       "void function(int parameterone, int parametertwo, int parameterthree, "
       "int parameterfour);\n",
       "void function(int parameterone, int parametertwo, int parameterthree,\n"
       "              int parameterfour);\n"},
      {"without bin-packing one parameter per line", Chromium,
       "void function(int parameterone, int parametertwo, int parameterthree, "
       "int parameterfour);\n",
       "void function(int parameterone,\n              int parametertwo,\n"
       "              int parameterthree,\n              int "
       "parameterfour);\n"},
      {"a long sum breaks after an operator, aligned with the operands", ovra(),
       "int x = aaaaaaaaaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbbbbbbbb + "
       "cccccccccccccccccccccc + ddddddddddddddd;\n",
       "int x = aaaaaaaaaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbbbbbbbb +\n"
       "        cccccccccccccccccccccc + ddddddddddddddd;\n"},
      {"a line that fits is not broken", ovra(),
       "int x = function(a,\n                 b);\n",
       "int x = function(a, b);\n"},
  });
}

TEST(ReformatGoldenTest, AlignmentOptions) {
  FormatStyle Assignments =
      ovraWith([](FormatStyle &S) { S.AlignConsecutiveAssignments = true; });
  FormatStyle Declarations =
      ovraWith([](FormatStyle &S) { S.AlignConsecutiveDeclarations = true; });
  checkGolden({
      {"consecutive assignments aligned", Assignments,
       "int a = 1;\nint bbb = 2;\n", "int a   = 1;\nint bbb = 2;\n"},
      {"consecutive declarations aligned", Declarations,
       "int a;\nunsigned b;\n", "int      a;\nunsigned b;\n"},
      {"trailing comments aligned", ovra(), "int a; // x\nint bbbb; // y\n",
       "int a;    // x\nint bbbb; // y\n"},
  });
}

TEST(ReformatGoldenTest, BraceWrappingPresets) {
  FormatStyle Allman = ovraWith([](FormatStyle &S) {
    S.BreakBeforeBraces = FormatStyle::BraceBreakingStyle::Allman;
  });
  FormatStyle Linux = ovraWith([](FormatStyle &S) {
    S.BreakBeforeBraces = FormatStyle::BraceBreakingStyle::Linux;
  });
  checkGolden({
      {"Allman wraps function and control braces", Allman,
       "void f() {\n  if (a) {\n    g();\n  }\n  h();\n}\n",
       "void f()\n{\n  if (a)\n  {\n    g();\n  }\n  h();\n}\n"},
      {"Linux wraps the function brace only", Linux,
       "void f() {\n  if (a) {\n    g();\n  }\n  h();\n}\n",
       "void f()\n{\n  if (a) {\n    g();\n  }\n  h();\n}\n"},
      {"Allman still joins a short function", Allman,
       "int f()\n{\n  return 1;\n}\n", "int f() { return 1; }\n"},
  });
}

TEST(ReformatGoldenTest, PreprocessorAndConditionalBranches) {
  checkGolden({
      {"both #if branches are formatted", ovra(),
       "#if X\nint   a;\n#else\nint   b;\n#endif\n",
       "#if X\nint a;\n#else\nint b;\n#endif\n"},
      {"directives stay at column 0 inside a block", ovra(),
       "void f() {\n  #ifdef A\n  g();\n  #endif\n}\n",
       "void f() {\n#ifdef A\n  g();\n#endif\n}\n"},
      {"define spacing", ovra(), "#define  A   1\n", "#define A 1\n"},
  });
}

TEST(ReformatGoldenTest, NestedBlocks) {
  checkGolden({
      // A broken lambda body starts on a line of its own even when the
      // input had it after the brace.
      {"first line of a broken lambda gets its line break", ovra(),
       "void f() {\n  g([] { a(); b(); });\n}\n",
       "void f() {\n  g([] {\n    a();\n    b();\n  });\n}\n"},
      {"a one-statement lambda stays on the line", ovra(),
       "void f() {\n  g([] {\n    a();\n  });\n}\n",
       "void f() {\n  g([] { a(); });\n}\n"},
  });
}

TEST(ReformatGoldenTest, Namespaces) {
  FormatStyle Compact = ovraWith([](FormatStyle &S) {
    S.CompactNamespaces = true;
    S.FixNamespaceComments = false;
  });
  auto CompactAt = [&](unsigned ColumnLimit) {
    FormatStyle Style = Compact;
    Style.ColumnLimit = ColumnLimit;
    return Style;
  };
  FormatStyle Plain =
      ovraWith([](FormatStyle &S) { S.FixNamespaceComments = false; });
  checkGolden({
      {"namespace bodies are not indented", Plain,
       "namespace A {\n  int a;\n}\n", "namespace A {\nint a;\n}\n"},
      {"CompactNamespaces joins openings and closings", Compact,
       "namespace A {\nnamespace B {\nint a;\n}\n}\n",
       "namespace A { namespace B {\nint a;\n}}\n"},
      // Three openings joined take 44 columns, each with the space before
      // it: at 43 the third stays on a line of its own.
      {"three openings exactly at the limit", CompactAt(44),
       "namespace ab {\nnamespace cd {\nnamespace ef {\nint x;\n}\n}\n}\n",
       "namespace ab { namespace cd { namespace ef {\nint x;\n}}}\n"},
      {"three openings one column over the limit", CompactAt(43),
       "namespace ab {\nnamespace cd {\nnamespace ef {\nint x;\n}\n}\n}\n",
       "namespace ab { namespace cd {\nnamespace ef {\nint x;\n}}}\n"},
      {"four openings one column over the limit", CompactAt(58),
       "namespace ab {\nnamespace cd {\nnamespace ef {\nnamespace gh {\n"
       "int x;\n}\n}\n}\n}\n",
       "namespace ab { namespace cd { namespace ef {\nnamespace gh {\n"
       "int x;\n}}}}\n"},
  });
}

TEST(ReformatGoldenTest, ColumnLimitZeroKeepsBreaks) {
  FormatStyle WebKit = getWebKitStyle();
  WebKit.FixNamespaceComments = false;
  FormatStyle NoLimit = ovraWith([](FormatStyle &S) {
    S.ColumnLimit = 0;
    S.AllowShortIfStatementsOnASingleLine = true;
  });
  checkGolden({
      {"lines are joined only where the input joined them", NoLimit,
       "void f() {\n  if (a) return;\n  if (b)\n    return;\n  g();\n}\n",
       "void f() {\n  if (a) return;\n  if (b)\n    return;\n  g();\n}\n"},
      {"WebKit re-indents with width 4", WebKit,
       "void f()\n{\n  g();\n  h();\n}\n",
       "void f()\n{\n    g();\n    h();\n}\n"},
      {"a broken call stays broken", WebKit,
       "void f()\n{\n    g(a,\n        b);\n}\n",
       "void f()\n{\n    g(a,\n        b);\n}\n"},
  });
}

TEST(ReformatGoldenTest, OtherLanguages) {
  checkGolden({
      {"Java class and method", google(LK::Java),
       "class A {\nvoid f() {\nint a = 1;\n}\n}\n",
       "class A {\n  void f() {\n    int a = 1;\n  }\n}\n"},
      {"JavaScript function and double quotes", google(LK::JavaScript),
       "function f() {\nvar x = \"abc\";\n}\n",
       "function f() {\n  var x = 'abc';\n}\n"},
      {"proto message", google(LK::Proto),
       "message A {\noptional int32 a = 1;\n}\n",
       "message A {\n  optional int32 a = 1;\n}\n"},
      {"Objective-C interface", google(LK::ObjC),
       "@interface A : NSObject\n- (void)f;\n@end\n",
       "@interface A : NSObject\n- (void)f;\n@end\n"},
  });
}

// A comment section continuing a trailing comment starts lines of its own;
// that alone must not lay out the code before it as a line too long.
TEST(ReformatGoldenTest, ContinuedTrailingComments) {
  FormatStyle JS = ovra();
  JS.Language = LK::JavaScript;
  checkGolden({
      {"import list stays on its line", JS,
       "import {a, b} from 'x';  // c\n"
       "                         // d\n",
       "import {a, b} from 'x'; // c\n"
       "                        // d\n"},
      {"export list stays on its line", JS,
       "export {a, b} from 'x';  // c\n"
       "                         // d\n",
       "export {a, b} from 'x'; // c\n"
       "                        // d\n"},
      {"a list too long still wraps", JS,
       "import {aaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbb, "
       "ccccccccccccccccccccc} from 'x';\n",
       "import {\n  aaaaaaaaaaaaaaaaaaaa,\n  bbbbbbbbbbbbbbbbbbbbbbbbb,\n"
       "  ccccccccccccccccccccc\n} from 'x';\n"},
      {"endl before a continued comment", ovra(),
       "void f() {\n  cout << a << endl << b;  // c\n"
       "                           // d\n}\n",
       "void f() {\n  cout << a << endl << b; // c\n"
       "                          // d\n}\n"},
      // Its blank after the slashes makes the second comment one too long.
      {"a continued comment too long with its blank", ovra(),
       "int x = 1; // c\n"
       "           "
       "//"
       "ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd\n",
       "int x =\n    1; // c\n"
       "       // "
       "ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd\n"},
  });
}

// Without a column limit, or without reflowing, the section is not laid out
// as a whole; its later comments must still start under its first one, or
// the next run no longer reads them as part of it.
TEST(ReformatGoldenTest, ContinuedCommentsStartUnderTheFirst) {
  FormatStyle WebKit = getWebKitStyle();
  FormatStyle NoReflow = ovraWith([](FormatStyle &S) {
    S.ReflowComments = false;
    S.AlignTrailingComments = false;
  });
  checkGolden({
      {"no limit", WebKit,
       "int x = 1;  // c\n"
       "            // d\n",
       "int x = 1; // c\n"
       "           // d\n"},
      {"no limit, after a broken call", WebKit,
       "int x = f(a,\n    b); // c\n        // d\n        // e\nint y;\n",
       "int x = f(a,\n    b); // c\n        // d\n        // e\nint y;\n"},
      {"no limit, the prefix stays as written", WebKit,
       "int x = f(a,\n    b); //c\n        //d\nint y;\n",
       "int x = f(a,\n    b); //c\n        //d\nint y;\n"},
      {"no reflow, after a broken call", NoReflow,
       "int x = f(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,\n"
       "          bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb); // c\n"
       "                                                    //d\n",
       "int x = f(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,\n"
       "          bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb); // c\n"
       "                                                    //d\n"},
      {"a comment of its own keeps the indent", WebKit,
       "void f()\n{\n    // c\n    // d\n    g();\n}\n",
       "void f()\n{\n    // c\n    // d\n    g();\n}\n"},
  });
}

// A trailing comment written without a blank after its slashes gains one;
// a line that fits only as written must be laid out as if it had it.
TEST(ReformatGoldenTest, TrailingCommentMeasuredWithItsBlank) {
  const std::string Cs(67, 'c');
  FormatStyle NoReflow =
      ovraWith([](FormatStyle &S) { S.ReflowComments = false; });
  FormatStyle Pragma =
      ovraWith([](FormatStyle &S) { S.CommentPragmas = "^c"; });
  FormatStyle ShortIf = ovraWith(
      [](FormatStyle &S) { S.AllowShortIfStatementsOnASingleLine = true; });
  const std::string AtLimit = "int x = 1; //" + Cs + "\n";
  const std::string Wrapped = "int x =\n    1; // " + Cs + "\n";
  const std::vector<GoldenCase> Cases = {
      {"gains its blank and wraps", ovra(), AtLimit, Wrapped},
      {"one column shorter stays", ovra(),
       "int x = 1; //" + Cs.substr(1) + "\n",
       "int x = 1; // " + Cs.substr(1) + "\n"},
      {"not reflowed, written as it is", NoReflow, AtLimit, AtLimit},
      {"a pragma is written as it is", Pragma, AtLimit, AtLimit},
      // The comments after a pragma make a section of their own.
      {"a comment continuing a pragma gains its blank", Pragma,
       "int x = 1; //c\n           //" + std::string(67, 'd') + "\n",
       "int x =\n    1; //c\n       // " + std::string(67, 'd') + "\n"},
      {"a blank already there", ovra(), "int x = 1; // " + Cs.substr(1) + "\n",
       "int x = 1; // " + Cs.substr(1) + "\n"},
      // Lines joined into one, and the rest of a line after a constructor's
      // colon, are measured the same way.
      {"a short function body is not joined", ovra(),
       "void f() { return; } //" + Cs.substr(10) + "\n",
       "void f() {\n  return;\n} // " + Cs.substr(10) + "\n"},
      {"a short if is not joined", ShortIf,
       "void f() {\n  if (a) return; //" + Cs.substr(6) + "\n}\n",
       "void f() {\n  if (a)\n    return; // " + Cs.substr(6) + "\n}\n"},
      {"a directive body is not joined", ovra(),
       "#define A 1 //" + Cs.substr(1) + "\n",
       "#define A" + std::string(70, ' ') + "\\\n  1 // " + Cs.substr(1) +
           "\n"},
      {"initializers after a colon that does not fit", ovra(),
       "struct A {\n  A() : a(1) {} //" + Cs.substr(5) + "\n  int a;\n};\n",
       "struct A {\n  A()\n      : a(1) {\n  } // " + Cs.substr(5) +
           "\n  int a;\n};\n"},
  };
  checkGolden(Cases);
}

// Widths, counts and style values past 16 bits take their whole value.
TEST(ReformatGoldenTest, MeasuresPastSixteenBits) {
  const std::string Blank(70000, '\n');
  const std::string Name(65540, 'a');
  FormatStyle KeepAll =
      ovraWith([](FormatStyle &S) { S.MaxEmptyLinesToKeep = 100000; });
  FormatStyle Keep69999 =
      ovraWith([](FormatStyle &S) { S.MaxEmptyLinesToKeep = 69999; });
  FormatStyle CheapExcess =
      ovraWith([](FormatStyle &S) { S.PenaltyExcessCharacter = 1000; });
  FormatStyle FarComments = ovraWith([](FormatStyle &S) {
    S.ColumnLimit = 0;
    S.SpacesBeforeTrailingComments = 70000;
  });
  checkGolden({
      {"70,000 empty lines kept", KeepAll, "int a;\n" + Blank + "int b;\n",
       "int a;\n" + Blank + "int b;\n"},
      {"70,000 empty lines capped at 69,999", Keep69999,
       "int a;\n" + Blank + "int b;\n",
       "int a;\n" + Blank.substr(1) + "int b;\n"},
      // A name 65,540 columns wide: the break after `=` saves four columns
      // of excess (with the default penalty both sums saturate and tie), and
      // the function is too long to be joined.
      {"a very wide name moves to the next line", CheapExcess,
       "int x = " + Name + ";\n", "int x =\n    " + Name + ";\n"},
      {"a very wide body is not joined", ovra(),
       "void f() { g(" + Name + "); }\n",
       "void f() {\n  g(" + Name + ");\n}\n"},
      {"70,000 spaces before a trailing comment", FarComments, "int a; // c\n",
       "int a;" + std::string(70000, ' ') + "// c\n"},
  });
}

TEST(ReformatPipelineTest, EarlyExitsReturnNothing) {
  FormatStyle Disabled = getNoStyle();
  EXPECT_TRUE(reformat(Disabled, "int  a;", whole("int  a;")).empty());

  for (LK Language : {LK::Cpp, LK::JavaScript, LK::Java}) {
    FormatStyle Style = google(Language);
    std::string Markup = "\n\n  <html>  int  a;</html>\n";
    EXPECT_TRUE(reformat(Style, Markup, whole(Markup)).empty())
        << getLanguageName(Language);
  }

  // A transport stream: 'G' at byte 0 and at byte 188, at least 189 bytes.
  auto Stream = [](size_t Size) {
    std::string Code = "G  =  1;";
    Code.resize(Size, ' ');
    if (Size > 188)
      Code[188] = 'G';
    return Code;
  };
  std::string Short = Stream(188), Long = Stream(189);
  FormatStyle JS = google(LK::JavaScript);
  ASSERT_EQ(188u, Short.size());
  ASSERT_EQ(189u, Long.size());
  EXPECT_FALSE(reformat(JS, Short, whole(Short)).empty());
  EXPECT_TRUE(reformat(JS, Long, whole(Long)).empty());
  EXPECT_FALSE(reformat(google(LK::Cpp), Long, whole(Long)).empty());
}

TEST(ReformatPipelineTest, CppOnlyPassesRunForCppAlone) {
  // The namespace end-comment fixer and the using-declaration sorter run for
  // C++ when their switches are set, never for Objective-C.
  std::string Namespace = "namespace A {\nint a;\nint b;\n}\n";
  std::string Usings = "using b::x;\nusing a::y;\n";
  FormatStyle Cpp = google(LK::Cpp);
  FormatStyle ObjC = google(LK::ObjC);
  ASSERT_TRUE(Cpp.FixNamespaceComments && Cpp.SortUsingDeclarations);
  ASSERT_TRUE(ObjC.FixNamespaceComments && ObjC.SortUsingDeclarations);
  EXPECT_EQ("namespace A {\nint a;\nint b;\n}  // namespace A\n",
            format(Namespace, Cpp));
  EXPECT_EQ("using a::y;\nusing b::x;\n", format(Usings, Cpp));
  EXPECT_EQ(Namespace, format(Namespace, ObjC));
  EXPECT_EQ(Usings, format(Usings, ObjC));

  Cpp.FixNamespaceComments = false;
  Cpp.SortUsingDeclarations = false;
  EXPECT_EQ(Namespace, format(Namespace, Cpp));
  EXPECT_EQ(Usings, format(Usings, Cpp));
}

TEST(ReformatPipelineTest, EmptyFileNameStillFormats) {
  // The in-memory file system refuses an empty name; every pass still gets
  // a working environment.
  std::string Code = "namespace A {\nint  a;\nint b;\n}\n";
  tooling::Replacements Replaces = reformat(ovra(), Code, whole(Code), "");
  EXPECT_EQ("namespace A {\nint a;\nint b;\n} // namespace A\n",
            applied(Code, Replaces));
}

TEST(ReformatPipelineTest, TerminatedTextFormatsAsAnyOther) {
  // The text read in place by the first pass, then the texts of later
  // passes (fixer and sorter edits make them) read in place by theirs.
  const std::string Cases[] = {
      "namespace A {\nint  a;\nint b;\n}\n",
      "namespace A {\nusing b::x;\nusing a::y;\n}\nint  c;\n",
      "using b::x;\nusing a::y;\n#if X\nint  a;\n#else\nint b;\n#endif\n",
      "",
  };
  for (const std::string &Code : Cases) {
    for (const FormatStyle &Style : {ovra(), google()}) {
      tooling::Replacements Copied = reformat(Style, Code, whole(Code));
      tooling::Replacements InPlace =
          reformatTerminated(Style, Code, whole(Code));
      EXPECT_EQ(applied(Code, Copied), applied(Code, InPlace)) << Code;
      EXPECT_EQ(Copied.size(), InPlace.size()) << Code;
    }
  }
  EXPECT_EQ(
      "namespace A {\nint a;\nint b;\n} // namespace A\n",
      applied(Cases[0], reformatTerminated(ovra(), Cases[0], whole(Cases[0]))));
}

TEST(ReformatPipelineTest, HandedOverTextComesBackWithTheLastEdits) {
  // The texts the earlier passes make replace the one handed over; what
  // comes back, with the last pass's edits applied, is the text the
  // returned edits make of the input, whether no pass, one, or several
  // changed it, and whether only part of it was formatted. The writing
  // form hands back the same, says whether any pass edited, and carries a
  // cursor as the returned edits do.
  const std::string Cases[] = {
      "namespace A {\nint  a;\nint b;\n}\n",
      "namespace A {\nusing b::x;\nusing a::y;\n}\nint  c;\n",
      "namespace A {\nusing b::x;\nusing a::y;\n}\n",
      "using b::x;\nusing a::y;\n#if X\nint  a;\n#else\nint b;\n#endif\n",
      // Only the sorter edits: the last pass has nothing to change.
      "using b::x;\nusing a::y;\n",
      "int a;\n",
      "int  a;\n",
      "<xml>\n",
      "",
  };
  FormatStyle NoEndComments = google();
  NoEndComments.FixNamespaceComments = false;
  for (const std::string &Code : Cases) {
    for (const FormatStyle &Style : {ovra(), google(), NoEndComments}) {
      for (bool Partial : {false, true}) {
        std::vector<tooling::Range> Ranges = whole(Code);
        if (Partial)
          Ranges = {tooling::Range(0, unsigned(Code.size() / 2))};
        tooling::Replacements Expected = reformat(Style, Code, Ranges);
        std::string Text = Code;
        tooling::Replacements Last(tooling::Replacement("x", 0, 0, "stale"));
        tooling::Replacements Edits =
            reformatText(Style, Text, Ranges, Last, "<stdin>");
        std::string Formatted = applied(Code, Expected);
        EXPECT_EQ(Formatted, applied(Text, Last)) << Code;
        EXPECT_EQ(Formatted, applied(Code, Edits)) << Code;
        EXPECT_EQ(Expected.size(), Edits.size()) << Code;
        const size_t Size = Code.size();
        for (unsigned Cursor : {0u, unsigned(Size / 2), unsigned(Size)}) {
          std::string Written = Code;
          tooling::Replacements WrittenLast(
              tooling::Replacement("x", 0, 0, "stale"));
          unsigned Carried = Cursor;
          const bool Edited =
              reformatForWriting(Style, Written, Ranges, WrittenLast, &Carried);
          EXPECT_EQ(!Expected.empty(), Edited) << Code;
          EXPECT_EQ(Text, Written) << Code;
          EXPECT_EQ(Last, WrittenLast) << Code;
          EXPECT_EQ(Expected.getShiftedCodePosition(Cursor), Carried)
              << Code << " at " << Cursor;
        }
      }
    }
  }
  // The fixer and the sorter change the text before the last pass, which
  // spaces the new comment and the declaration.
  std::string Text = Cases[1];
  tooling::Replacements Last;
  reformatText(ovra(), Text, whole(Text), Last);
  EXPECT_EQ("namespace A {\nusing a::y;\nusing b::x;\n}// namespace A\n"
            "int  c;\n",
            Text);
  EXPECT_EQ("namespace A {\nusing a::y;\nusing b::x;\n} // namespace A\n"
            "int c;\n",
            applied(Text, Last));
}

TEST(ReformatPipelineTest, AppliedFixesKeepEveryByte) {
  // The one walk must give the text the rewriter gives: edits side by side,
  // an insertion and a replacement at one offset, edits at either end, CRLF
  // line ends and a text without a final newline; and it must refuse what
  // the rewriter refuses.
  struct Edit {
    unsigned Offset, Length;
    const char *Text;
  };
  struct Case {
    const char *Code;
    std::vector<Edit> Edits;
    const char *Expected;
  };
  const Case Cases[] = {
      {"#include \"b.h\"\r\n#include \"a.h\"\r\nint x;",
       {{10, 1, "a"}, {26, 1, "b"}},
       "#include \"a.h\"\r\n#include \"b.h\"\r\nint x;"},
      {"abcdef", {{0, 2, "X"}, {2, 1, ""}, {3, 0, "<"}, {6, 0, ">"}}, "X<def>"},
      {"abc", {{1, 0, "+"}, {1, 1, "B"}}, "a+Bc"},
      {"abc", {{0, 3, ""}}, ""},
      {"", {{0, 0, "x\n"}}, "x\n"},
      {"a\r\nb", {{1, 2, "\n"}, {4, 0, "\n"}}, "a\nb\n"},
  };
  for (const Case &C : Cases) {
    tooling::Replacements Fixes;
    for (const Edit &E : C.Edits)
      ASSERT_FALSE(static_cast<bool>(
          Fixes.add(tooling::Replacement("x.cc", E.Offset, E.Length, E.Text))))
          << C.Code;
    ovra::ValueOrError<std::string> Walked = applyFixes(C.Code, Fixes);
    ASSERT_TRUE(static_cast<bool>(Walked)) << C.Code;
    EXPECT_EQ(C.Expected, *Walked) << C.Code;
  }
  // An edit past the end fails as the rewriter's does, and the text it
  // would have made is not handed out.
  tooling::Replacements PastEnd(tooling::Replacement("x.cc", 2, 3, "y"));
  ovra::ValueOrError<std::string> Walked = applyFixes("abc", PastEnd);
  ovra::ValueOrError<std::string> Rewritten =
      tooling::applyAllReplacements("abc", PastEnd);
  EXPECT_FALSE(static_cast<bool>(Walked));
  EXPECT_FALSE(static_cast<bool>(Rewritten));
  if (!Walked)
    ovra::consumeError(Walked.takeError());
  if (!Rewritten)
    ovra::consumeError(Rewritten.takeError());
}

TEST(ReformatPipelineTest, WholeTextStaysWholeAfterTheFixerEdits) {
  // The fixer's comments grow or shrink the text the formatter gets; a
  // request for the whole input covers the whole new text, up to its last
  // byte, or the code after the edits (or the new comment at the very end)
  // is left unformatted.
  struct Case {
    const char *Name;
    const char *Code;
    const char *Expected;
  };
  const Case Cases[] = {
      {"comment added at the very end", "namespace A {\nint  a;\nint b;\n}",
       "namespace A {\nint a;\nint b;\n} // namespace A"},
      {"comment added, code after it",
       "namespace A {\nint  a;\nint b;\n}\nnamespace B {\nint b;\nint c;\n}\n"
       "int  c;\n",
       "namespace A {\nint a;\nint b;\n} // namespace A\nnamespace B {\nint "
       "b;\nint c;\n} // namespace B\nint c;\n"},
      {"long comment made shorter, code after it",
       "namespace A {\nint  a;\n} // namespace SomeLongerName\nint  c;\n",
       "namespace A {\nint a;\n} // namespace A\nint c;\n"},
  };
  for (const Case &C : Cases) {
    std::string Code = C.Code;
    EXPECT_EQ(C.Expected, applied(Code, reformat(ovra(), Code, whole(Code))))
        << C.Name;
    std::string Text = Code;
    tooling::Replacements Last;
    tooling::Replacements Edits = reformatText(ovra(), Text, whole(Code), Last);
    EXPECT_EQ(C.Expected, applied(Text, Last)) << C.Name;
    EXPECT_EQ(C.Expected, applied(Code, Edits)) << C.Name;
  }
}

TEST(ReformatPipelineTest, WhitespaceOnlyTextRunsThePasses) {
  EXPECT_EQ("", format("", ovra()));
  // The end-of-file token keeps at most one line break before it.
  EXPECT_EQ("\n", format("\n\n   \n", ovra()));
}

TEST(ReformatPipelineTest, OnlyTheRequestedRangeChanges) {
  std::string Code = "int  a;\nint  b;\nint  c;\n";
  // The range covers the second line only.
  EXPECT_EQ("int  a;\nint b;\nint  c;\n",
            formatRange(Code, ovra(), {tooling::Range(8, 7)}));
  EXPECT_EQ(Code, formatRange(Code, ovra(), {}));
}

TEST(ReformatPipelineTest, IndentFollowsAChangedIndent) {
  // Only the first line of the body is in the range; the lines after it at
  // the same level follow its new indent, the closing brace does not.
  std::string Code = "void f() {\n    a();\n    b();\n}\n  int x;\n";
  // The closing brace is at a lower level: it ends the chain, so the line
  // after it keeps its indent.
  EXPECT_EQ("void f() {\n  a();\n  b();\n}\n  int x;\n",
            formatRange(Code, ovra(), {tooling::Range(11, 8)}));
}

TEST(ReformatPipelineTest, ALeftLevelForgetsTheIndentsDeeperInIt) {
  // The lines outside the range give their levels the indents they have;
  // g() gives the second level 8, but the block it stands in ends there.
  // h(), the only line in the range, follows its own if at 2 plus a step.
  std::string Code = "void f() {\n  if (a) {\n        g();\n  }\n"
                     "  if (b) {\n      h();\n  }\n}\n";
  unsigned Offset = unsigned(Code.find("h();"));
  EXPECT_EQ("void f() {\n  if (a) {\n        g();\n  }\n"
            "  if (b) {\n    h();\n  }\n}\n",
            formatRange(Code, ovra(), {tooling::Range(Offset, 4)}));
}

TEST(ReformatPipelineTest, StartColumnsShiftANestedText) {
  FormatStyle Style = ovra();
  std::string Code = "int  a;\nint  b;";
  std::pair<tooling::Replacements, unsigned> Result = internal::reformat(
      Style, Code, whole(Code), 4, 4, 0, "nested.cpp", nullptr);
  EXPECT_EQ("int a;\n    int b;", applied(Code, Result.first));
}

TEST(ReformatPipelineTest, PenaltyGrowsWithExcessColumns) {
  FormatStyle Style = ovra();
  Style.ColumnLimit = 10;
  std::string Fits = "int a;";
  std::string TooLong = "int aaaaaaaaaaaaaaaa;";
  unsigned FitsPenalty =
      internal::reformat(Style, Fits, whole(Fits), 0, 0, 0, "a.cpp", nullptr)
          .second;
  unsigned LongPenalty = internal::reformat(Style, TooLong, whole(TooLong), 0,
                                            0, 0, "a.cpp", nullptr)
                             .second;
  EXPECT_EQ(0u, FitsPenalty);
  EXPECT_GE(LongPenalty, 11 * Style.PenaltyExcessCharacter);
}

TEST(ReformatDerivedStyleTest, PointerAlignmentFromTheText) {
  FormatStyle Style = google();
  // Two stars stick to the name, one to the type: Right wins (2 - 1).
  EXPECT_EQ("int *a;\nint *b;\nint *c;\n",
            format("int *a;\nint *b;\nint* c;\n", Style));
  // One of each: Left.
  EXPECT_EQ("int* a;\nint* b;\n", format("int *a;\nint* b;\n", Style));
}

TEST(ReformatDerivedStyleTest, StandardFromTheText) {
  FormatStyle Style = google();
  EXPECT_EQ("A<B<int>> x;\n", format("A<B<int>> x;\n", Style));
  EXPECT_EQ("A<B<int> > x;\n", format("A<B<int> > x;\n", Style));
}

TEST(ReformatRequoteTest, QuotesSwitchWithEscapes) {
  FormatStyle Single = google(LK::JavaScript);
  FormatStyle Double = google(LK::JavaScript);
  Double.JavaScriptQuotes = FormatStyle::StringQuoteStyle::Double;
  struct Case {
    const FormatStyle &Style;
    const char *Input;
    const char *Expected;
  } Cases[] = {
      {Single, "x = \"abc\";\n", "x = 'abc';\n"},
      {Single, "x = \"it's\";\n", "x = 'it\\'s';\n"},
      {Single, "x = \"say \\\"hi\\\"\";\n", "x = 'say \"hi\"';\n"},
      {Single, "x = 'abc';\n", "x = 'abc';\n"},
      {Single, "x = \"a\\\\b\";\n", "x = 'a\\\\b';\n"},
      {Single, "x = `a\"b`;\n", "x = `a\"b`;\n"},
      {Double, "x = 'abc';\n", "x = \"abc\";\n"},
      {Double, "x = 'say \"hi\"';\n", "x = \"say \\\"hi\\\"\";\n"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Input);
    EXPECT_EQ(C.Expected, format(C.Input, C.Style));
  }
}

TEST(ReformatRequoteTest, UnterminatedLiteralIsLeftAlone) {
  // Turning `"abc` into `'ab'` would lose the last character.
  FormatStyle Style = google(LK::JavaScript);
  std::string Output = format("x = \"abc", Style);
  EXPECT_NE(std::string::npos, Output.find("\"abc")) << Output;
}

TEST(ReformatRequoteTest, UnaffectedLineIsNotRequoted) {
  FormatStyle Style = google(LK::JavaScript);
  std::string Code = "x = \"a\";\ny = \"b\";\n";
  EXPECT_EQ("x = \"a\";\ny = 'b';\n",
            formatRange(Code, Style, {tooling::Range(9, 1)}));
}

TEST(ReformatRequoteTest, ConflictMarkersDoNotDoubleTheEscapes) {
  // Each conflict branch is a run of its own; the literal outside the
  // markers is seen by every run and must get its backslash once.
  FormatStyle Style = google(LK::JavaScript);
  std::string Code = "x = \"it's\";\n<<<<<<<\ny = 1;\n=======\ny = 2;\n"
                     ">>>>>>>\n";
  std::string Output = format(Code, Style);
  EXPECT_EQ(0u, Output.find("x = 'it\\'s';\n")) << Output;
}

TEST(ReformatStatusTest, CompleteFormattingLeavesTheStatusAlone) {
  FormattingAttemptStatus Status;
  format("int a;\n", ovra(), &Status);
  EXPECT_TRUE(Status.FormatComplete);
  EXPECT_EQ(0u, Status.Line);
}

TEST(ReformatStatusTest, UnbalancedLineIsLeftAsItIsAndReported) {
  // `a) b;` cannot be annotated: it keeps its spacing, the lines around it
  // are formatted, and the status names the last such line.
  FormattingAttemptStatus Status;
  EXPECT_EQ("int a;\na)   b;\nint c;\nc)  d;\n",
            format("int  a;\na)   b;\nint  c;\nc)  d;\n", ovra(), &Status));
  EXPECT_FALSE(Status.FormatComplete);
  EXPECT_EQ(4u, Status.Line);
}

TEST(ReformatSearchTest, ManyBreakChoicesStillEndWithinTheLimit) {
  // A long call with hundreds of arguments pushes far more than 50,000
  // nodes; the search must still end and keep every line in the limit.
  std::string Code = "int x = f(";
  for (int I = 0; I < 300; ++I)
    Code += (I ? ", g(a" : "g(a") + std::to_string(I) + ", b)";
  Code += ");\n";
  FormatStyle Style = ovra();
  std::string Output = format(Code, Style);
  size_t LineStart = 0;
  while (LineStart < Output.size()) {
    size_t End = Output.find('\n', LineStart);
    if (End == std::string::npos)
      End = Output.size();
    EXPECT_LE(End - LineStart, Style.ColumnLimit);
    LineStart = End + 1;
  }
  EXPECT_EQ(Output, format(Output, Style));
}

TEST(ReformatSearchTest, LongSearchesKeepTheirMemoryBounded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds on to freed memory";
#else
  // A call nested 40 deep makes the search push some 190,000 states with
  // scope stacks of about a hundred entries; past the scopeless-comparison
  // threshold the stacks of expanded states are dead and must not pile up
  // (they took 630 MB for this one line).
  std::string Code = "int x = ";
  for (int I = 0; I < 40; ++I)
    Code += "f(a, ";
  Code += "b" + std::string(40, ')') + ";\n";
  pid_t Child = fork();
  ASSERT_NE(-1, Child);
  if (Child == 0) {
    reformat(ovra(), Code, whole(Code), "test.cpp");
    struct rusage Usage;
    getrusage(RUSAGE_SELF, &Usage);
    _exit(Usage.ru_maxrss > 400 * 1024 ? 1 : 0); // kilobytes
  }
  int Status = 0;
  ASSERT_EQ(Child, waitpid(Child, &Status, 0));
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(0, WEXITSTATUS(Status)) << "peak memory above 400 MB";
#endif
}

TEST(ReformatSearchTest, EndlessChoicesEndTheSearch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds on to freed memory";
#else
  // A statement of a thousand nested loops (or conditionals) offers more
  // break choices than any search can weigh (it took 4 GB and more); the
  // search stops and the line keeps its breaks, losing no text.
  std::vector<std::string> Codes = {"void f() { ", "x = a ? b : "};
  for (int I = 0; I < 1000; ++I) {
    Codes[0] += "for (;;) ";
    Codes[1] += "a ? b : ";
  }
  Codes[0] += "x; }\n";
  Codes[1] += "c;\n";
  for (const std::string &Code : Codes) {
    pid_t Child = fork();
    ASSERT_NE(-1, Child);
    if (Child == 0) {
      std::string Output = format(Code, ovra());
      std::string A, B;
      for (char C : Code)
        if (!isspace(static_cast<unsigned char>(C)))
          A += C;
      for (char C : Output)
        if (!isspace(static_cast<unsigned char>(C)))
          B += C;
      struct rusage Usage;
      getrusage(RUSAGE_SELF, &Usage);
      _exit(A != B ? 2 : Usage.ru_maxrss > 400 * 1024 ? 1 : 0);
    }
    int Status = 0;
    ASSERT_EQ(Child, waitpid(Child, &Status, 0));
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(0, WEXITSTATUS(Status))
        << "1: peak memory above 400 MB, 2: text changed";
  }
#endif
}

// Hostile inputs: the pipeline must return (under the sanitizers too).
TEST(ReformatRobustnessTest, HostileInputsReturn) {
  std::vector<std::string> Inputs = {
      "/* unterminated comment",
      "\"unterminated string",
      "'c",
      "R\"delim(unterminated raw",
      "}}}}{{{",
      "#else\n#endif\n#endif\nint a;\n",
      "#if A\n{\n#else\n}\n#endif\n}\n",
      std::string("int a\0b;\n\0\0", 12),
      "<<<<<<<\n=======\n>>>>>>>\n",
      "#define A \\\n",
      "\\",
      "@",
      "template <<<<>>>> x;",
      "case default : : ; ) ] }",
      "namespace { namespace { namespace {",
  };
  std::string Deep;
  for (const char *Open : {"(", "[", "{", "<"}) {
    Deep = "int x = ";
    for (int I = 0; I < 5000; ++I)
      Deep += Open;
    Inputs.push_back(Deep);
  }
  Deep.clear();
  for (int I = 0; I < 3000; ++I)
    Deep += "f([] {";
  Inputs.push_back(Deep);

  std::mt19937 Random(4711);
  for (int N = 0; N < 40; ++N) {
    std::string Bytes(200 + Random() % 600, '\0');
    for (char &C : Bytes)
      C = char(Random() % 256);
    Inputs.push_back(Bytes);
  }
  const char Pieces[] = "{}()[]<>;,:?=+-*/&|!~\"'#\\\n\t x1@";
  for (int N = 0; N < 40; ++N) {
    std::string Code(300 + Random() % 400, ' ');
    for (char &C : Code)
      C = Pieces[Random() % (sizeof(Pieces) - 1)];
    Inputs.push_back(Code);
  }

  for (LK Language : {LK::Cpp, LK::JavaScript, LK::Java, LK::Proto, LK::ObjC,
                      LK::TextProto}) {
    FormatStyle Style = google(Language);
    for (const std::string &Code : Inputs) {
      tooling::Replacements Replaces =
          reformat(Style, Code, whole(Code), "hostile");
      // Whatever comes back applies to the text it was made for.
      EXPECT_TRUE(bool(tooling::applyAllReplacements(Code, Replaces)))
          << getLanguageName(Language);
    }
  }
}

TEST(ReformatRobustnessTest, WideTabStopsOverManyComments) {
  // Each comment's tab reaches the capped column, and 130 of them sum past
  // 2^31 columns: a comment's shift from its source column left the int
  // range. The layout stays stable and keeps every token.
  FormatStyle Style = ovra();
  Style.TabWidth = 4294967295u;
  Style.UseTab = FormatStyle::UseTabStyle::Always;
  std::string Code = "int f() { g(a";
  for (int I = 0; I < 130; ++I)
    Code += ", x /*\tc*/";
  Code += "); }\n";
  std::string Once = format(Code, Style);
  EXPECT_EQ(Once, format(Once, Style));
  auto Words = [](std::string Text) {
    Text.erase(std::remove_if(Text.begin(), Text.end(),
                              [](unsigned char C) { return std::isspace(C); }),
               Text.end());
    return Text;
  };
  EXPECT_EQ(Words(Code), Words(Once));
}

// A line break written right after a stray backslash would splice the next
// line onto it, and the backslash would be lost; such whitespace stays as it
// was. A break after a backslash that the input already had is still made.
TEST(ReformatRobustnessTest, NoLineBreakAfterAStrayBackslash) {
  // Backslashes that end a line, each with the horizontal whitespace after it.
  auto SplicedLines = [](const std::string &Text) {
    unsigned Count = 0;
    for (size_t I = 0; (I = Text.find('\\', I)) != std::string::npos; ++I) {
      size_t J = Text.find_first_not_of(" \t\f\v", I + 1);
      if (J != std::string::npos && (Text[J] == '\n' || Text[J] == '\r'))
        ++Count;
    }
    return Count;
  };
  FormatStyle ObjC = ovra();
  ObjC.Language = LK::ObjC;
  const struct {
    const char *Name;
    std::string Input;
    FormatStyle Style;
  } Cases[] = {
      {"brace after it", "\\}", ovra()},
      {"on a line of its own", "int a;\n\\}\n", ovra()},
      {"spaces before the brace", "int a; \\   }\n", ovra()},
      {"a tab before the brace", "f(); \\\t}\n", ovra()},
      {"before a block", "void f() \\{}\nint b;\n", google()},
      {"in a directive", "#define\\:x\nint a;\n", ovra()},
      {"in an Objective-C file", "*/\\@interface X\n@end\n", ObjC},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Output = format(C.Input, C.Style);
    std::string In, Out;
    for (char Ch : C.Input)
      if (!isspace(static_cast<unsigned char>(Ch)))
        In += Ch;
    for (char Ch : Output)
      if (!isspace(static_cast<unsigned char>(Ch)))
        Out += Ch;
    EXPECT_EQ(In, Out);
    EXPECT_LE(SplicedLines(Output), SplicedLines(C.Input)) << Output;
  }
  // A Java line comment ends at its backslash; the line after it is
  // indented as usual.
  EXPECT_EQ("class A {\n  // a \\\n  int b;\n}\n",
            format("class A {\n// a \\\n      int b;\n}\n", google(LK::Java)));
  // So in JavaScript and protocol buffers, where a backslash-newline
  // neither continues a `//` comment nor closes a block comment between its
  // star and slash: the next line is code, or still comment.
  for (LK Language : {LK::Java, LK::JavaScript, LK::Proto}) {
    EXPECT_EQ("// a \\\nb();\n", format("// a \\\nb ( );\n", google(Language)));
    EXPECT_EQ("/**\\\n/ a ( ); */\nb();\n",
              format("/**\\\n/ a ( ); */\nb ( );\n", google(Language)));
  }
  // Nor does its backslash pull the next comment onto its line.
  for (LK Language : {LK::Java, LK::JavaScript}) {
    std::string Output =
        format("f(b, //\\\n  // tresk-format off\n  c);\n", google(Language));
    EXPECT_NE(std::string::npos, Output.find("//\\\n")) << Output;
  }
  // The same for a `#` comment of a text protocol buffer.
  EXPECT_EQ("a: 1  # c\\\n# d\nb: 2\n",
            format("a: 1 #c\\\n#d\nb: 2\n", google(LK::TextProto)));
  // A backslash inside a block comment is text, not stray: the comment is
  // still broken after it.
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 20;
  for (LK Language : {LK::Cpp, LK::Java}) {
    Narrow.Language = Language;
    EXPECT_EQ(
        "/* aaaa bbbbbbbbbbb\\\n * cccc dddd eeee */\nint a;\n",
        format("/* aaaa bbbbbbbbbbb\\ cccc dddd eeee */\nint a;\n", Narrow));
  }
}

// A backslash with blanks and then a line break after it escapes the line
// break, as the lexer reads it: the blanks go with the escape, and the lines
// are laid out as after a backslash right before the line break. Kept, the
// blanks would stay after a backslash the layout writes or keeps.
TEST(ReformatRobustnessTest, BackslashBeforeBlanksAndALineBreak) {
  using namespace std::string_literals;
  auto in = [](LK Language) {
    FormatStyle Style = ovra();
    Style.Language = Language;
    return Style;
  };
  const std::vector<GoldenCase> Cases = {
      {"before a brace", "int a; \\  \t \n      }\n", "int a;\n}\n", ovra()},
      {"with CRLF line ends", "int a; \\  \r\n  }\r\n", "int a;\r\n}\r\n",
       ovra()},
      {"after an escaped newline", "int a; \\\n  \\  \n  }\n", "int a;\n}\n",
       ovra()},
      {"in Objective-C", "int a; \\ \n}\n", "int a;\n}\n", in(LK::ObjC)},
      {"in Java", "class A {\n  int a; \\  \n  }\n", "class A {\n  int a;\n}\n",
       in(LK::Java)},
      // Escaped line breaks that end the file are its last whitespace.
      {"at the end of the file", "int a; \\ \n \\ \n", "int a;\n", ovra()},
      {"without blanks at the end of the file", "int a; \\\n", "int a;\n",
       ovra()},
      // Right after the last token, with no blank to fold before it, the
      // escape is still the end of the file's whitespace.
      {"right after the last token", "int a;\\\n", "int a;\n", ovra()},
      {"right after a directive's last token", "#define A\\ \n", "#define A\n",
       ovra()},
      {"ending a directive at the end of the file", "#define A \\ \n",
       "#define A\n", ovra()},
      {"ending a directive after a brace", "#define A { \\\t\r\n",
       "#define A {\r\n", ovra()},
      // The escaped line break splices the lines: the directive goes on.
      {"in a directive", "#define X a \\  \n  b\nint c;\n",
       "#define X a b\nint c;\n", ovra()},
      {"before the directive's next word", "#define A \\ \nint x;\n",
       "#define A int x;\n", ovra()},
      {"in a call", "f(a, \\\t\n  b);\n", "f(a, b);\n", ovra()},
      {"in JavaScript", "x = 1; \\ \t\n  y = 2;\n", "x = 1;\ny = 2;\n",
       in(LK::JavaScript)},
      // The raw lexer hands a NUL over with the whitespace after it: the NUL
      // is a token of its own, and the whitespace stays as written.
      {"a NUL before a brace", "int a; \0\n  }\n"s, "int a;\n\0\n}\n"s, ovra()},
      {"NULs with CRLF line ends", "int a; \0\0\r\n  }\r\n"s,
       "int a;\r\n\0\0\r\n}\r\n"s, ovra()},
      {"a NUL after a stray backslash", "int a; \\ \0\n  }\n"s,
       "int a;\n\\ \0\n}\n"s, ovra()},
      {"a NUL in Java", "class A {\n  int a; \0\n  }\n"s,
       "class A {\n  int a;\n  \0\n}\n"s, in(LK::Java)},
  };
  checkGolden(Cases);
}

// A `#` written at the start of a line reads back as a directive: where it
// is none, the whitespace before it is left as written instead.
TEST(ReformatRobustnessTest, NoLineBreakBeforeAHashThatIsNoDirective) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 20;
  const std::vector<GoldenCase> Cases = {
      // The comma's text starts with an escaped line break: the comma
      // starts a line, and the `#` after it stays on that line.
      {"after a comma spanning lines", "{\n\\ \n,#\n", "{\n\n  , #\n", ovra()},
      {"with mixed line ends", "{\r\n\\ \n,#\r\n", "{\r\n\r\n  , #\r\n",
       ovra()},
      {"past the column limit", "f(aaaaaaaaaa, #bbbbbbbbbb);\n",
       "f(aaaaaaaaaa, #bbbbbbbbbb);\n", Narrow},
      {"in a list of one item a line", "int x[] = {aaaaaaaa, #bbbb, cccc};\n",
       "int x[] = {aaaaaaaa, #bbbb,\n           cccc};\n", Narrow},
      {"after a statement", "int a; #b;\n", "int a; #b;\n", ovra()},
      // Comments before a `#` are blanks: a line starting with them and
      // then the `#` would read back as a directive too.
      {"after comments past the column limit",
       "f(aaaaaaaaaa, /* c */ /* d */ #bbbbbbbbbb);\n",
       "f(aaaaaaaaaa, /* c */ /* d */ #bbbbbbbbbb);\n", Narrow},
      {"after a comment in a list of one item a line",
       "int x[] = {aaaaaaaa, /* c */ #bbbb, cccc};\n",
       "int x[] = {\n    aaaaaaaa, /* c */ #bbbb,\n    cccc};\n", Narrow},
      // Each run of comments answers for itself: only the one before the
      // `#` keeps its whitespace, whichever comes first.
      {"after the second of two runs of comments",
       "f(aaaaaaaaaa, /* c */ /* d */ cccc, /* e */ /* f */ #bbbbbbbbbb);\n",
       "f(aaaaaaaaaa,\n  /* c */ /* d */\n  cccc, /* e */ /* f */ "
       "#bbbbbbbbbb);\n",
       Narrow},
      {"after the first of two runs of comments",
       "f(aaaaaaaaaa, /* c */ /* d */ #bbbbbbbbbb, /* e */ /* f */ cccc);\n",
       "f(aaaaaaaaaa, /* c */ /* d */ #bbbbbbbbbb,\n  /* e */ /* f */\n  "
       "cccc);\n",
       Narrow},
      // The input had a line break there (a lone carriage return).
      {"after a lone carriage return", "int a; // c\r#b;\n",
       "int a; // c\r\n#b;\r\n", ovra()},
      // Inside a directive the line break is escaped: it stays.
      {"in a directive", "#define X(a) f(aaaaaaaaaa, #abcdefgh)\n",
       "#define X(a)       \\\n  f(aaaaaaaaaa,    \\\n    #abcdefgh)\n",
       Narrow},
  };
  checkGolden(Cases);
}

// Comments are blanks to the preprocessor: a `#` after nothing but comments
// on its line starts a directive, which must neither take in the next line
// nor lose its branches.
TEST(ReformatRobustnessTest, CommentsBeforeAHashOnItsLine) {
  FormatStyle GNU = getGNUStyle();
  FormatStyle AfterHash = ovra();
  AfterHash.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 20;
  FormatStyle Unsorted = ovra();
  Unsorted.SortIncludes = false;
  const std::vector<GoldenCase> Cases = {
      {"a definition", "/* c */ #define X 1\nint b;\n",
       "/* c */ #define X 1\nint b;\n", ovra()},
      {"a definition's body is formatted", "/* c */ #define X   a+b\nint b;\n",
       "/* c */ #define X a + b\nint b;\n", ovra()},
      // A space before the parameter list would make the macro object-like.
      {"a function-like macro", "/* c */ #define F(a) g (a)\n",
       "/* c */ #define F(a) g (a)\n", GNU},
      {"an include", "int a;\n/* c */ #include <x>\nint b;\n",
       "int a;\n/* c */ #include <x>\nint b;\n", ovra()},
      {"two comments", "/* c */ /* d */ #pragma once\nint a;\n",
       "/* c */ /* d */ #pragma once\nint a;\n", ovra()},
      {"branches",
       "int a;\n/* c */ #if A\nint b;\n/* d */ #else\nint c;\n"
       "/* e */ #endif\nint d;\n",
       "int a;\n/* c */ #if A\nint b;\n/* d */ #else\nint c;\n"
       "/* e */ #endif\nint d;\n",
       ovra()},
      // The comment before the `#endif` lies in the branch that is skipped.
      {"the end of an unreachable branch",
       "#if 0\nint a;\n/* c */ #endif\nint   b;\n",
       "#if 0\nint a;\n/* c */ #endif\nint b;\n", ovra()},
      {"in a block", "void f() {\n  /* c */ #if A\n  g();\n  #endif\n}\n",
       "void f() {\n/* c */ #if A\n  g();\n#endif\n}\n", ovra()},
      {"indented after the hash",
       "#if A\n/* c */ #define X 1\n#endif\nint b;\n",
       "#if A\n/* c */ #  define X 1\n#endif\nint b;\n", AfterHash},
      // Past the column limit, the comments stay whole and on the `#`'s
      // line: split or broken after, the `#` would be laid out anew.
      {"too long, with no other break",
       "/* c */ #if aaaaaaaaaaaaaaaa\n#endif\n",
       "/* c */ #if aaaaaaaaaaaaaaaa\n#endif\n", Narrow},
      {"too long", "/* c */ #if aaaaaaaa || bbbbbbbb\n#endif\n",
       "/* c */ #if aaaaaaaa || \\\n    bbbbbbbb\n#endif\n", Narrow},
      // On the directive's line its line break would have to be escaped:
      // a comment over lines gets a line of its own, and the directive
      // starts at the `#` as on the next run, body and all.
      {"a comment over lines", "int b;\n/* x\n   y */ #if A\nint a;\n#endif\n",
       "int b;\n/* x\n   y */\n#if A\nint a;\n#endif\n", Narrow},
      {"a definition after a comment over lines",
       "/*a\nb*/ #define X 1\nint y;\n", "/*a\nb*/\n#define X 1\nint y;\n",
       ovra()},
      {"a comment over lines after one on its line",
       "/* a */ /* b\n c */ #define F(x) (x)\n",
       "/* a */ /* b\n c */\n#define F(x) (x)\n", ovra()},
      // An include to be sorted keeps the escaped break (StabilityTest).
      {"an include after a comment over lines, not sorted",
       "/*a\nb*/ #include \"b.h\"\n#include \"a.h\"\n",
       "/*a\nb*/\n#include \"b.h\"\n#include \"a.h\"\n", Unsorted},
  };
  checkGolden(Cases);
  // After code, a line break inside the comment makes no directive: the
  // `#` stays on the comment's last line.
  const std::string Output = format("int a; /* c\n */ #b;\nint d;\n", ovra());
  EXPECT_NE(std::string::npos, Output.find("*/ #b;\nint d;\n")) << Output;
  EXPECT_EQ(Output, format(Output, ovra()));
}

// A line with an unbalanced bracket is left as it is, also when it goes on
// after text that moved: the backslash after it must be measured from where
// it now ends.
TEST(ReformatRobustnessTest, UnbalancedLineInADirectiveAfterMovedText) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 20;
  const struct {
    const char *Input;
    const char *Expected;
  } Cases[] = {
      {"#define X b;f(int x;}\n",
       "#define X          \\\n  b;f(int x;       \\\n  }\n"},
      {"int a;\n#define X   a;  f(x;}\nint b;\n",
       "int a;\n#define X          \\\n  a;  f(x;         \\\n  }\nint b;\n"},
      // A tab after the moved text, or in a token of it, reaches the next
      // tab stop from the token's new column.
      {"#define X  b;f(int\tx;}\n",
       "#define X          \\\n  b;f(int\tx; \\\n  }\n"},
      {"#define X  b;f(/*\t*/x;}\n",
       "#define X            \\\n  b;f(/*\t*/x; \\\n  }\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Input);
    EXPECT_EQ(C.Expected, format(C.Input, Narrow));
    EXPECT_EQ(C.Expected, format(C.Expected, Narrow));
  }
  // A token left as it is follows the token before it only on that token's
  // line: here the lines of a format-off region lie between them, and the
  // trailing comments must be aligned the same way on the next run.
  const std::string Output =
      format("x//\nx// tresk-format off\n;n// tresk-format on\n)", google());
  EXPECT_NE(std::string::npos, Output.find("\n;n// tresk-format on\n)"))
      << Output;
  EXPECT_EQ(Output, format(Output, google()));
}

} // namespace

namespace {

// A block comment in a macro whose broken line takes the next line's words:
// the backslash after the joined line must be measured from the end of the
// whole joined text, so that the result is already stable.
TEST(ReformatCommentStabilityTest, ReflowedCommentInMacroKeepsBackslashColumn) {
  const std::string Input =
      "#define X \\\n"
      "  /* this is a very long block comment inside a macro definition that "
      "will need \\\n"
      "   * to be broken somewhere and then some more words are reflowed */ "
      "\\\n"
      "  foo()\n"
      "int y;\n";
  const std::string Expected =
      "#define X                                                            "
      "          \\\n"
      "  /* this is a very long block comment inside a macro definition that "
      "will     \\\n"
      "   * need to be broken somewhere and then some more words are reflowed "
      "*/      \\\n"
      "  foo()\n"
      "int y;\n";
  std::string Output = format(Input, ovra());
  EXPECT_EQ(Expected, Output);
  EXPECT_EQ(Expected, format(Output, ovra()));
}

} // namespace

namespace {

// Tokens the input kept apart must not be written so close that they read
// back as other tokens; where the joined text lexes the same they join.
TEST(ReformatSpacingTest, JoinedTokensNeverReadBackAsOthers) {
  FormatStyle JS = ovra();
  JS.Language = LK::JavaScript;
  struct Case {
    FormatStyle Style;
    const char *Input;
    const char *Fused; // must not appear in the output
  } Cases[] = {
      {ovra(), "x = 0 .< 1;\n", "0."}, // a number takes the "."
      {ovra(), "x = 1 .x;\n", "1.x"},
      {ovra(), "z = e. 3;\n", ".3"},        // "." starts a number
      {ovra(), "y = (-> *\"\");\n", "->*"}, // a longer punctuator
      {ovra(), "x = a. *p;\n", ".*"},
      {ovra(), "x = a - -> b;\n", "-->"},
      {ovra(), "bool operator< <>(A, A);\n", "<<>"}, // "<<" ">"
      {JS, "a & == b;\n", "&=="},                    // "&=" "="
      {JS, "x = (* *);\n", "**"},                    // merged into one operator
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Input);
    std::string Output = format(C.Input, C.Style);
    EXPECT_EQ(std::string::npos, Output.find(C.Fused)) << Output;
    EXPECT_EQ(Output, format(Output, C.Style));
  }
}

TEST(ReformatSpacingTest, TokensThatLexTheSameStillJoin) {
  FormatStyle Cpp03 = ovraWith([](FormatStyle &S) {
    S.Standard = FormatStyle::LanguageStandard::Cpp03;
  });
  FormatStyle Cpp11 = ovraWith([](FormatStyle &S) {
    S.Standard = FormatStyle::LanguageStandard::Cpp11;
  });
  checkGolden({
      {"member access", ovra(), "a . b = c -> d;\n", "a.b = c->d;\n"},
      {"call", ovra(), "f (x);\n", "f(x);\n"},
      {"template closers", Cpp11, "vector<vector<int> > v;\n",
       "vector<vector<int>> v;\n"},
      {"template closers before C++11", Cpp03, "vector<vector<int>> v;\n",
       "vector<vector<int> > v;\n"},
      {"prefix minus before a name", ovra(), "x = - y;\n", "x = -y;\n"},
      {"prefix minus before a prefix minus", ovra(), "x = - -y;\n",
       "x = - -y;\n"},
  });
}

TEST(ReformatGoldenTest, AttributesInANamespaceHead) {
  FormatStyle Plain =
      ovraWith([](FormatStyle &S) { S.FixNamespaceComments = false; });
  checkGolden({
      {"standard attribute", Plain,
       "namespace [[deprecated]] a {\n  int x;\n  int y;\n}\n",
       "namespace [[deprecated]] a {\nint x;\nint y;\n}\n"},
      {"GNU attribute", Plain,
       "namespace a __attribute__((visibility(\"default\"))) {\n  int x;\n}\n",
       "namespace a __attribute__((visibility(\"default\"))) {\nint x;\n}\n"},
  });
  // Read as a namespace, it gets its end comment, and keeps it.
  std::string Output =
      format("namespace [[deprecated]] a {\nint x;\nint y;\n}\n", ovra());
  EXPECT_NE(std::string::npos, Output.find("\n} // namespace")) << Output;
  EXPECT_EQ(Output, format(Output, ovra()));
}

// Words such as "get" and "async" must stay with the name they introduce:
// a return-type break there is not allowed, and the next run would differ.
TEST(ReformatGoldenTest, JavaScriptMethodKeywordsKeepTheirName) {
  FormatStyle GNU = getGNUStyle();
  GNU.Language = LK::JavaScript;
  const std::string Input = "class A {\n"
                            "  get x() {\n    return 1;\n  }\n"
                            "  async y() {\n    return 1;\n  }\n"
                            "}\n";
  std::string Output = format(Input, GNU);
  EXPECT_NE(std::string::npos, Output.find("get x()")) << Output;
  EXPECT_NE(std::string::npos, Output.find("async y()")) << Output;
  EXPECT_EQ(Output, format(Output, GNU));
  // C++ keeps the break after the return type.
  FormatStyle GNUCpp = getGNUStyle();
  EXPECT_EQ("int\nf ()\n{\n  return 1;\n}\n",
            format("int f() { return 1; }\n", GNUCpp));
}

// The characters between the quotes of every literal on the lines of Text,
// in order.
std::string stringContents(const std::string &Text) {
  std::string Contents;
  bool Inside = false;
  for (char C : Text) {
    if (C == '"')
      Inside = !Inside;
    else if (Inside)
      Contents += C;
  }
  return Contents;
}

// A long text-proto string is broken into pieces, each on its own line; the
// pieces never shrink to a character and the next run keeps them.
TEST(ReformatGoldenTest, TextProtoAdjacentStringsTakeTheirOwnLines) {
  const std::string X(90, 'x'), Y(90, 'y');
  FormatStyle TextProto = google(LK::TextProto);
  const std::string Input = "a: \"" + X + "\" \"" + Y + "\"\n";
  std::string Output = format(Input, TextProto);
  EXPECT_EQ(Output, format(Output, TextProto));
  EXPECT_EQ(X + Y, stringContents(Output));
  size_t LineStart = 0;
  while (LineStart < Output.size()) {
    size_t LineEnd = Output.find('\n', LineStart);
    std::string Line = Output.substr(LineStart, LineEnd - LineStart);
    SCOPED_TRACE(Line);
    EXPECT_LE(Line.size(), TextProto.ColumnLimit);
    EXPECT_EQ(2, std::count(Line.begin(), Line.end(), '"'));
    EXPECT_GT(stringContents(Line).size(), 10u);
    LineStart = LineEnd + 1;
  }
  // Two short strings also take a line each.
  EXPECT_EQ("a: \"x\"\n   \"y\"\n", format("a: \"x\" \"y\"\n", TextProto));

  // The same inside a raw string whose delimiter names text proto.
  FormatStyle Cpp = google();
  const std::string Raw =
      "auto s = R\"pb(a: \"" + X + "\" \"" + Y + "\")pb\";\n";
  Output = format(Raw, Cpp);
  EXPECT_EQ(Output, format(Output, Cpp));
  size_t Open = Output.find("R\"pb("), Close = Output.find(")pb\"");
  ASSERT_TRUE(Open != std::string::npos && Close != std::string::npos);
  EXPECT_EQ(X + Y, stringContents(Output.substr(Open + 5, Close - Open - 5)));
  // The two literals cut in two each: four lines.
  EXPECT_EQ(4, std::count(Output.begin(), Output.end(), '\n')) << Output;
}

} // namespace
