// Tests of the unwrapped-line parser and of annotated lines, through the
// line dump of LineDump.h: every case lexes a snippet with the token lexer,
// parses it and compares the dump of each run.

#include "Engine/UnwrappedLineParser.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "LineDump.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;
using linedump::ParsedSnippet;

namespace {

using LK = FormatStyle::LanguageKind;

// Only the language is replaced, so a JavaScript or Java row runs with the OVRA style's options
// and differs from a C++ row by its language alone. Presets of other languages play no part in the
// expected dumps.
FormatStyle styleFor(LK Language) {
  FormatStyle Style = getOVRAStyle();
  Style.Language = Language;
  return Style;
}

// One table row. Name serves only to label a failure; the other members are the input and the
// answer. A row without options of its own relies on what styleFor returns, or on the Adjust
// function given for its whole table.
struct DumpCase {
  const char *Name;
  LK Language;
  const char *Code;
  // One string per run, in run order. A line reads level, then `d` where a declaration is expected
  // or `p` for a directive, then `~N` for a matched brace. On a closing line N is the index of the
  // opening line; on an opening line it is the index of the last line before the closing one.
  // Nested lines follow the line that holds them, indented, and count their indices from zero in
  // their own list.
  std::vector<std::string> Runs;
};

// Parses each row on its own and compares the whole vector of runs, so a surplus or absent run
// fails as surely as a wrong line. Adjust is a plain function pointer: a lambda given here can
// capture nothing.
void checkCases(const std::vector<DumpCase> &Cases,
                void (*Adjust)(FormatStyle &) = nullptr) {
  for (const DumpCase &C : Cases) {
    FormatStyle Style = styleFor(C.Language);
    // The style is made anew for each row, so a change made by Adjust reaches every row of its
    // table but never adds up from row to row. It has to happen before the snippet is built,
    // because the snippet is built from the adjusted style.
    if (Adjust)
      Adjust(Style);
    ParsedSnippet Parsed(C.Code, Style);
    // EXPECT lets the loop go on after a wrong row, so one failure does not hide the rows after
    // it. The name is the only hint which row it was.
    EXPECT_EQ(C.Runs, Parsed.dumps()) << "case: " << C.Name;
  }
}

//===----------------------------------------------------------------------===//
// Structural elements
//===----------------------------------------------------------------------===//

TEST(UnwrappedLineParserTest, CppStructure) {
  // The switch with a braced case shows how the indices count. Its lines are the switch at 0, the
  // case at 1, `f ( ) ;` at 2, `} break ;` at 3 and the last `}` at 4. The switch therefore shows
  // ~3 and the case ~2, while the closing lines point back with ~1 and ~0. In the row of the
  // unclosed block no closing line exists: the opening line has no index, and the end of the file
  // stays at level 1.
  checkCases({
      {"empty input", LK::Cpp, "", {"0d: <eof>\n"}},
      {"braced list after =",
       LK::Cpp,
       "int a[] = {1, 2};",
       {"0d: int a [ ] = { 1 , 2 } ;\n"
        "0d: <eof>\n"}},
      {"function body is a block one level deeper",
       LK::Cpp,
       "int f() {\n  return 0;\n}\n",
       {"0d~1: int f ( ) {\n"
        "1: return 0 ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"declarators stay on the closing line",
       LK::Cpp,
       "struct S {\n  int x;\n} a, b;\n",
       {"0d~1: struct S {\n"
        "1d: int x ;\n"
        "0d~0: } a , b ;\n"
        "0d: <eof>\n"}},
      {"}( makes a braced list in C++",
       LK::Cpp,
       "a = T{b}(c);",
       {"0d: a = T { b } ( c ) ;\n"
        "0d: <eof>\n"}},
      {"structured binding is no lambda",
       LK::Cpp,
       "auto &[a, b]{p};",
       {"0d: auto & [ a , b ] { p } ;\n"
        "0d: <eof>\n"}},
      {"lambda body becomes child lines",
       LK::Cpp,
       "f([&](int a) -> int { return a; });",
       {"0d: f ( [ & ] ( int a ) -> int { } ) ;\n"
        "  1: return a ;\n"
        "0d: <eof>\n"}},
      {"nested lambdas nest child lines",
       LK::Cpp,
       "void g() {\n  f([] { h([] { return; }); });\n}\n",
       {"0d~1: void g ( ) {\n"
        "1: f ( [ ] { } ) ;\n"
        "  2: h ( [ ] { } ) ;\n"
        "    3: return ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"case label keeps its block and the break after it",
       LK::Cpp,
       "switch (x) {\ncase 1: {\n  f();\n} break;\n}\n",
       {"0d~3: switch ( x ) {\n"
        "0~2: case 1 : {\n"
        "1: f ( ) ;\n"
        "0~1: } break ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      // Outside JavaScript a comment between a label and a `{` leaves the
      // block a statement of the label's body.
      {"block comment on a line of its own after a label",
       LK::Cpp,
       "switch (x) {\ncase 1:\n/* c */\n{\n  f();\n}\n}\n",
       {"0d~5: switch ( x ) {\n"
        "0: case 1 :\n"
        "1: /* c */\n"
        "1~4: {\n"
        "2: f ( ) ;\n"
        "1~3: }\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"consecutive labels are lines of their own",
       LK::Cpp,
       "switch (x) {\ncase 1:\ncase 2:\ndefault:\n  f();\n}\n",
       {"0d~4: switch ( x ) {\n"
        "0: case 1 :\n"
        "0: case 2 :\n"
        "0: default :\n"
        "1: f ( ) ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"label in a function body",
       LK::Cpp,
       "void f() {\nfoo:\n  g();\n}\n",
       {"0d~2: void f ( ) {\n"
        "0: foo :\n"
        "1: g ( ) ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"no label in a class body",
       LK::Cpp,
       "class A {\nfoo: int x;\n};\n",
       {"0d~1: class A {\n"
        "1d: foo : int x ;\n"
        "0d~0: } ;\n"
        "0d: <eof>\n"}},
      {"long all-capital macro stands alone",
       LK::Cpp,
       "MACRO\nint x;\n",
       {"0d: MACRO\n"
        "0d: int x ;\n"
        "0d: <eof>\n"}},
      {"short all-capital name does not",
       LK::Cpp,
       "ABC\nint x;\n",
       {"0d: ABC int x ;\n"
        "0d: <eof>\n"}},
      {"short function-like macro does",
       LK::Cpp,
       "FOO(1)\nint x;\n",
       {"0d: FOO ( 1 )\n"
        "0d: int x ;\n"
        "0d: <eof>\n"}},
      {"else-if chain",
       LK::Cpp,
       "void f() {\n  if (a)\n    b();\n  else if (c) {\n    d();\n  } else\n"
       "    e();\n}\n",
       {"0d~6: void f ( ) {\n"
        "1: if ( a )\n"
        "2: b ( ) ;\n"
        "1~4: else if ( c ) {\n"
        "2: d ( ) ;\n"
        "1~3: } else\n"
        "2: e ( ) ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"do-while",
       LK::Cpp,
       "void f() {\n  do {\n    g();\n  } while (x);\n}\n",
       {"0d~3: void f ( ) {\n"
        "1~2: do {\n"
        "2: g ( ) ;\n"
        "1~1: } while ( x ) ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"try and catch",
       LK::Cpp,
       "void f() {\n  try {\n    g();\n  } catch (E &e) {\n    h();\n  }\n}\n",
       {"0d~5: void f ( ) {\n"
        "1~2: try {\n"
        "2: g ( ) ;\n"
        "1~4: } catch ( E & e ) {\n"
        "2: h ( ) ;\n"
        "1~3: }\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"extern C block adds no level",
       LK::Cpp,
       "extern \"C\" {\nint x;\n}\n",
       {"0d~1: extern \"C\" {\n"
        "0d: int x ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"access specifiers and Qt slots",
       LK::Cpp,
       "class A {\npublic slots:\n  void f();\n};\n",
       {"0d~2: class A {\n"
        "1d: public slots :\n"
        "1d: void f ( ) ;\n"
        "0d~0: } ;\n"
        "0d: <eof>\n"}},
      // Each Qt section word alone before a colon ends its line.
      {"Qt signals section",
       LK::Cpp,
       "class A {\nsignals:\n  void f();\n};\n",
       {"0d~2: class A {\n"
        "1d: signals :\n"
        "1d: void f ( ) ;\n"
        "0d~0: } ;\n"
        "0d: <eof>\n"}},
      {"Qt Q_SIGNALS section",
       LK::Cpp,
       "class A {\nQ_SIGNALS:\n  void f();\n};\n",
       {"0d~2: class A {\n"
        "1d: Q_SIGNALS :\n"
        "1d: void f ( ) ;\n"
        "0d~0: } ;\n"
        "0d: <eof>\n"}},
      {"Qt slots section",
       LK::Cpp,
       "class A {\nslots:\n  void f();\n};\n",
       {"0d~2: class A {\n"
        "1d: slots :\n"
        "1d: void f ( ) ;\n"
        "0d~0: } ;\n"
        "0d: <eof>\n"}},
      {"Qt Q_SLOTS section",
       LK::Cpp,
       "class A {\nQ_SLOTS:\n  void f();\n};\n",
       {"0d~2: class A {\n"
        "1d: Q_SLOTS :\n"
        "1d: void f ( ) ;\n"
        "0d~0: } ;\n"
        "0d: <eof>\n"}},
      {"a Qt section word without a colon is a declaration",
       LK::Cpp,
       "class A {\nsignals x;\n};\n",
       {"0d~1: class A {\n"
        "1d: signals x ;\n"
        "0d~0: } ;\n"
        "0d: <eof>\n"}},
      {"enum body is a braced list",
       LK::Cpp,
       "enum E { A, B };",
       {"0d: enum E { A , B } ;\n"
        "0d: <eof>\n"}},
      {"directive in the middle of a statement follows it",
       LK::Cpp,
       "f(a,\n#define X\n  b);\n",
       {"0d: f ( a , b ) ;\n"
        "0p: # define X\n"
        "0d: <eof>\n"}},
      {"stray closing brace at the top level",
       LK::Cpp,
       "}\nint x;\n",
       {"0d: }\n"
        "0d: int x ;\n"
        "0d: <eof>\n"}},
      {"unclosed block ends at the end of the file",
       LK::Cpp,
       "void f() {\n  g();\n",
       {"0d: void f ( ) {\n"
        "1: g ( ) ;\n"
        "1d: <eof>\n"}},
  });
}

// Within either run one `{` and one `}` remain, which look like a pair, yet neither line carries
// an index: the opening brace stands inside a branch and the closing one outside it. Compare a
// function with a whole `#if` inside its body, where both braces lie outside the branch and are
// matched.
TEST(UnwrappedLineParserTest, BracesAcrossBranchesAreNotMatched) {
  checkCases({{"opening and closing brace in different branches",
               LK::Cpp,
               "#if A\nvoid f() {\n#else\nvoid g() {\n#endif\n}\n",
               {"0p: # if A\n"
                "0d: void f ( ) {\n"
                "0p: # else\n"
                "0p: # endif\n"
                "0d: }\n"
                "0d: <eof>\n",
                "0p: # if A\n"
                "0p: # else\n"
                "0d: void g ( ) {\n"
                "0p: # endif\n"
                "0d: }\n"
                "0d: <eof>\n"}}});
}

// The same text can parse differently by language: `a = T{b}(c);` is one line with a braced list
// in C++, but in Java the brace opens a block and the statement falls into four lines. A brace
// after a label behaves likewise. JavaScript keeps it on the label's line across block comments,
// Java does not, and a line comment forces the split in JavaScript too, since nothing can follow
// it on its line.
TEST(UnwrappedLineParserTest, OtherLanguages) {
  checkCases({
      {"}( is no braced list in Java",
       LK::Java,
       "a = T{b}(c);",
       {"0d~1: a = T {\n"
        "1: b\n"
        "0d~0: }\n"
        "0d: ( c ) ;\n"
        "0d: <eof>\n"}},
      {"Java anonymous class",
       LK::Java,
       "Runnable r = new Runnable() {\n  public void run() {}\n};\n",
       {"0d: Runnable r = new Runnable ( ) { } ;\n"
        "  1~0: public void run ( ) {\n"
        "  1~0: }\n"
        "0d: <eof>\n"}},
      {"simple Java enum is a braced list",
       LK::Java,
       "enum E { A, B }\n",
       {"0d: enum E { A , B }\n"
        "0d: <eof>\n"}},
      {"Java enum with a body: one constant per line",
       LK::Java,
       "enum E { A(1), B(2); int v; }\n",
       {"0d: enum E {\n"
        "1d: A ( 1 ) ,\n"
        "1d: B ( 2 ) ;\n"
        "1d: int v ;\n"
        "0d: }\n"
        "0d: <eof>\n"}},
      {"Objective-C interface with instance variables",
       LK::ObjC,
       "@interface Foo : NSObject {\n  int x;\n}\n- (void)f;\n@end\n",
       {"0d~1: @ interface Foo : NSObject {\n"
        "1d: int x ;\n"
        "0d~0: }\n"
        "0d: - ( void ) f ;\n"
        "0d: @ end\n"
        "0d: <eof>\n"}},
      {"Objective-C protocol forward declaration",
       LK::ObjC,
       "@protocol P;\nint x;\n",
       {"0d: @ protocol P ;\n"
        "0d: int x ;\n"
        "0d: <eof>\n"}},
      {"NS_ENUM typedef body parses like an enum",
       LK::ObjC,
       "typedef NS_ENUM(int, E) {\n  A,\n  B,\n};\n",
       {"0d: typedef NS_ENUM ( int , E ) { A , B , } ;\n"
        "0d: <eof>\n"}},
      {"JavaScript interface used as a name",
       LK::JavaScript,
       "var interface = 1;\n",
       {"0: var interface = 1 ;\n"
        "0d: <eof>\n"}},
      {"JavaScript interface declaration",
       LK::JavaScript,
       "interface X {\n  a: number;\n}\n",
       {"0~1: interface X {\n"
        "1d: a : number ;\n"
        "0~0: }\n"
        "0d: <eof>\n"}},
      {"export default class continues as a class",
       LK::JavaScript,
       "export default class A {\n}\nlet x = 1;\n",
       {"0~0: export default class A {\n"
        "0~0: }\n"
        "0: let x = 1 ;\n"
        "0d: <eof>\n"}},
      {"import with a name list ends at its semicolon",
       LK::JavaScript,
       "import {a, b} from 'c';\nlet x = 1;\n",
       {"0: import { a , b } from 'c' ;\n"
        "0: let x = 1 ;\n"
        "0d: <eof>\n"}},
      {"goog.scope body is not indented",
       LK::JavaScript,
       "goog.scope(function() {\nvar x = 1;\n});\n",
       {"0: goog . scope ( function ( ) { } ) ;\n"
        "  0: var x = 1 ;\n"
        "0d: <eof>\n"}},
      {"immediately invoked function body is not indented",
       LK::JavaScript,
       "(function() {\nvar x;\n})();\n",
       {"0: ( function ( ) { } ) ( ) ;\n"
        "  0: var x ;\n"
        "0d: <eof>\n"}},
      {"function literal in an argument is indented",
       LK::JavaScript,
       "f(function() {\n  g();\n});\n",
       {"0: f ( function ( ) { } ) ;\n"
        "  1: g ( ) ;\n"
        "0d: <eof>\n"}},
      // Even without a semicolon inside, which would have made it a block.
      {"arrow function bodies in brackets are blocks",
       LK::JavaScript,
       "f((a) => { return a })\np.then((x) => {\n  g(x)\n})\n"
       "h([(b) => { b.c() }])\n",
       {"0: f ( ( a ) => { } )\n"
        "  1: return a\n"
        "0: p . then ( ( x ) => { } )\n"
        "  1: g ( x )\n"
        "0: h ( [ ( b ) => { } ] )\n"
        "  1: b . c ( )\n"
        "0d: <eof>\n"}},
      // A function type's result may be an object type, whose members no
      // body starts with; a body may start with a loop's label.
      {"object types after arrows in brackets are no blocks",
       LK::JavaScript,
       "m(f: () => {a: number}, g: () => {b?: T}, h: () => {[k: K]: T})\n"
       "let t: [() => {a: 1}]\nf(() => {a: while (x) break a})\n",
       {"0: m ( f : ( ) => { a : number } , g : ( ) => { b ? : T } , "
        "h : ( ) => { [ k : K ] : T } )\n"
        "0: let t : [ ( ) => { a : 1 } ]\n"
        "0: f ( ( ) => { } )\n"
        "  1: a : while ( x ) break a\n"
        "0d: <eof>\n"}},
      // Where a line break stands before a block comment between a label
      // and its block, the block still belongs to the label.
      {"block comments between a label and its block",
       LK::JavaScript,
       "switch (a) {\ndefault: /* c */ {\n  g()\n}\n"
       "case 1:\n/* d */\n/* e */\n{\n  h()\n}\n}\n",
       {"0~6: switch ( a ) {\n"
        "0~2: default : /* c */ {\n"
        "1: g ( )\n"
        "0~1: }\n"
        "0~5: case 1 : /* d */ /* e */ {\n"
        "1: h ( )\n"
        "0~4: }\n"
        "0~0: }\n"
        "0d: <eof>\n"}},
      {"Java: a block comment between a label and a block",
       LK::Java,
       "switch (a) {\ncase 1:\n/* d */\n{\n  h();\n}\n}\n",
       {"0d~5: switch ( a ) {\n"
        "0: case 1 :\n"
        "1: /* d */\n"
        "1~4: {\n"
        "2: h ( ) ;\n"
        "1~3: }\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"a line comment between a label and a block",
       LK::JavaScript,
       "switch (a) {\ncase 1:\n// d\n{\n  h()\n}\n}\n",
       {"0~5: switch ( a ) {\n"
        "0: case 1 :\n"
        "1: // d\n"
        "1~4: {\n"
        "2: h ( )\n"
        "1~3: }\n"
        "0~0: }\n"
        "0d: <eof>\n"}},
      {"Marlic include line",
       LK::Marlic,
       "include \"a.mr\"\nfoo;\n",
       {"0d: include \"a.mr\"\n"
        "0d: foo ;\n"
        "0d: <eof>\n"}},
      {"text proto is one braced list",
       LK::TextProto,
       "a: 1\nb { c: 2 }\n",
       {"0d: a : 1 b { c : 2 }\n"
        "0d: <eof>\n"}},
      // Only a `{` opens a function body; anything else must not swallow
      // the rest of the file as the body's lines.
      {"function literal without a body",
       LK::JavaScript,
       "x = function() 1;\ny = 2;\n",
       {"0: x = function ( ) 1 ;\n"
        "0: y = 2 ;\n"
        "0d: <eof>\n"}},
      {"Proto import",
       LK::Proto,
       "import public \"a.proto\";\nmessage M {}\n",
       {"0d: import public \"a.proto\" ;\n"
        "0d~1: message M {\n"
        "0d~1: }\n"
        "0d: <eof>\n"}},
      {"Proto import without a semicolon ends at its file name",
       LK::Proto,
       "import \"a.proto\"\nmessage M {}\n",
       {"0d: import \"a.proto\"\n"
        "0d~1: message M {\n"
        "0d~1: }\n"
        "0d: <eof>\n"}},
  });
}

// Both tables parse the same text, so only the option can move a level. The indices ~3, ~2, ~1 and
// ~0 are equal in both, because they count lines and not levels.
TEST(UnwrappedLineParserTest, NamespaceIndentation) {
  const char *Code = "namespace a {\nnamespace b {\nint x;\n}\n}\n";
  checkCases({{"Inner indents namespaces nested in a block",
               LK::Cpp,
               Code,
               {"0d~3: namespace a {\n"
                "0d~2: namespace b {\n"
                "1d: int x ;\n"
                "0d~1: }\n"
                "0d~0: }\n"
                "0d: <eof>\n"}}},
             [](FormatStyle &S) {
               // With Inner the body of the outermost namespace stays flat, and only a namespace
               // inside another one indents its body: `b` stays at level 0 and `int x` goes to
               // level 1.
               S.NamespaceIndentation =
                   FormatStyle::NamespaceIndentStyle::Inner;
             });
  checkCases({{"All indents every namespace",
               LK::Cpp,
               Code,
               {"0d~3: namespace a {\n"
                "1d~2: namespace b {\n"
                "2d: int x ;\n"
                "1d~1: }\n"
                "0d~0: }\n"
                "0d: <eof>\n"}}},
             [](FormatStyle &S) {
               // With All each namespace adds a level, the outermost one included: `a` is at 0,
               // `b` at 1 and `int x` at 2.
               S.NamespaceIndentation = FormatStyle::NamespaceIndentStyle::All;
             });
}

// The head is read token by token from `namespace` to its `{`, and brackets or parentheses of an
// attribute must not end that reading early, before or after the name. Read as an ordinary block,
// the body would put `int x` at level 1. In the last row the brackets never close: the search for
// their end has to stop at the `{`, or it would run on into the body.
TEST(UnwrappedLineParserTest, AttributesInANamespaceHead) {
  // The body stays at level 0 (no namespace indentation) only when the
  // line is read as a namespace.
  checkCases({
      {"standard attribute before the name",
       LK::Cpp,
       "namespace [[deprecated]] a {\nint x;\nint y;\n}\n",
       {"0d~2: namespace [ [ deprecated ] ] a {\n"
        "0d: int x ;\n"
        "0d: int y ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"attribute with arguments, inline namespace",
       LK::Cpp,
       "inline namespace [[gnu::visibility(\"hidden\")]] v1 {\nint x;\n}\n",
       {"0d~1: inline namespace [ [ gnu :: visibility ( \"hidden\" ) ] ] v1 {\n"
        "0d: int x ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"GNU attribute after the name",
       LK::Cpp,
       "namespace a __attribute__((visibility(\"default\"))) {\nint x;\n}\n",
       {"0d~1: namespace a __attribute__ ( ( visibility ( \"default\" ) ) ) {\n"
        "0d: int x ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
      {"unclosed attribute stops at the brace",
       LK::Cpp,
       "namespace [[a {\nint x;\n}\n",
       {"0d~1: namespace [ [ a {\n"
        "0d: int x ;\n"
        "0d~0: }\n"
        "0d: <eof>\n"}},
  });
}

TEST(UnwrappedLineParserTest, MacroBlocksAndForEachMacros) {
  checkCases({{"macro block",
               LK::Cpp,
               "BEGIN\nx;\nEND\n",
               {"0d~1: BEGIN\n"
                "1: x ;\n"
                "0d~0: END\n"
                "0d: <eof>\n"}},
              {"for-each macro is a loop",
               LK::Cpp,
               "void f() {\n  foreach (a, b)\n    g();\n}\n",
               {"0d~2: void f ( ) {\n"
                "1: foreach ( a , b )\n"
                "2: g ( ) ;\n"
                "0d~0: }\n"
                "0d: <eof>\n"}}},
             [](FormatStyle &S) {
               // Both patterns are regular expressions, and the anchors tie them to a whole token.
               // Without `^` and `$` a longer name that merely contains BEGIN or END would match
               // as well.
               S.MacroBlockBegin = "^BEGIN$";
               S.MacroBlockEnd = "^END$";
             });
}

// Only the end pattern is set, so END has nothing to close. It becomes a line of its own without
// an index, the level does not sink below 0, and the method and `@end` after it are still read.
TEST(UnwrappedLineParserTest, StrayMacroBlockEndInsideAnInterface) {
  // Used to loop for ever: the statement stops before a macro block end
  // without reading it.
  checkCases({{"stray END",
               LK::ObjC,
               "@interface A\nEND\n- (void)f;\n@end\n",
               {"0d: @ interface A\n"
                "0d: END\n"
                "0d: - ( void ) f ;\n"
                "0d: @ end\n"
                "0d: <eof>\n"}}},
             [](FormatStyle &S) { S.MacroBlockEnd = "^END$"; });
}

// The start column belongs to text that does not begin at the left margin. Only the first line can
// stand behind something else; each later line starts afresh, so it has to report 0 and must not
// inherit the 4.
TEST(UnwrappedLineParserTest, OnlyTheFirstLineCarriesTheStartColumn) {
  ParsedSnippet P("a;\nb;\n", styleFor(LK::Cpp), /*FirstStartColumn=*/4);
  const std::vector<UnwrappedLine> &Lines = P.Collector.Runs[0];
  // The third line is the end-of-file token, which gets a line of its own in each run. This is an
  // ASSERT because the three index accesses after it need all three lines.
  ASSERT_EQ(3u, Lines.size());
  EXPECT_EQ(4u, Lines[0].FirstStartColumn);
  EXPECT_EQ(0u, Lines[1].FirstStartColumn);
  EXPECT_EQ(0u, Lines[2].FirstStartColumn);
}

TEST(UnwrappedLineParserTest, BraceWrappingFinishesLinesEarly) {
  checkCases({{"wrapped function, class and control-statement braces",
               LK::Cpp,
               "class A {};\nvoid f() {\n  if (x) {\n  }\n}\n",
               {"0d: class A\n"
                "0d~1: {\n"
                "0d~1: } ;\n"
                "0d: void f ( )\n"
                "0d~7: {\n"
                "1: if ( x )\n"
                "1~6: {\n"
                "1~6: }\n"
                "0d~4: }\n"
                "0d: <eof>\n"}}},
             [](FormatStyle &S) {
               // Each of the three flags governs one kind of head in the snippet: the class, the
               // function and the `if`. With a flag off, the brace stays at the end of its head's
               // line, as in the tables that leave the style alone.
               S.BraceWrapping.AfterClass = true;
               S.BraceWrapping.AfterFunction = true;
               S.BraceWrapping.AfterControlStatement = true;
             });
}

// The parser also writes its findings onto the tokens, and the line dump shows none of these
// marks. Each block parses a snippet of its own and asks for a token by its text; the optional
// number picks a later occurrence, counted from zero in source order.
TEST(UnwrappedLineParserTest, TypesAndBracesWrittenByTheParser) {
  {
    ParsedSnippet P("f([&](int a) -> int { return a; });", styleFor(LK::Cpp));
    // A `[` gets this type only once it is known to introduce a lambda, and the arrow is typed
    // along with it. The subscript in the next block is the counterpart: the same character, left
    // Unknown.
    EXPECT_EQ(TokenType::LambdaLSquare, P.token("[")->SyntacticType);
    EXPECT_EQ(TokenType::LambdaArrow, P.token("->")->SyntacticType);
    // The brace stands inside the parentheses of a call, where a braced list would be just as
    // possible. Its kind has to be Block for the body to become nested lines.
    EXPECT_EQ(BraceKind::Block, P.token("{")->Brace);
  }
  {
    ParsedSnippet P("x[i] = 1;", styleFor(LK::Cpp));
    EXPECT_EQ(TokenType::Unknown, P.token("[")->SyntacticType);
  }
  {
    ParsedSnippet P("int f() { return 0; }", styleFor(LK::Cpp));
    // Two independent marks sit on one brace: the type tells what it opens, here a function, and
    // the kind tells whether its contents are statements or list elements.
    EXPECT_EQ(TokenType::FunctionLBrace, P.token("{")->SyntacticType);
    EXPECT_EQ(BraceKind::Block, P.token("{")->Brace);
  }
  {
    // A pair is classified as a whole by what follows its `}`.
    ParsedSnippet P("f({1, 2});\nstruct S {} s;", styleFor(LK::Cpp));
    // The first pair is followed by `)`, which goes on with an expression, so both of its braces
    // are a list. The second `{` is the struct's: a name follows its `}`, which reads as a
    // declarator, and the pair is a block.
    EXPECT_EQ(BraceKind::BracedInit, P.token("{")->Brace);
    EXPECT_EQ(BraceKind::BracedInit, P.token("}")->Brace);
    EXPECT_EQ(BraceKind::Block, P.token("{", 1)->Brace);
  }
  {
    ParsedSnippet P("void f() {\n  asm {\n    mov  eax, 1\n  }\n}\n",
                    styleFor(LK::Cpp));
    // Number 1 is the second `{`, the one after `asm`. The closing brace needs no number, because
    // the assembly block's `}` comes before the function's.
    EXPECT_EQ(TokenType::InlineASMBrace, P.token("{", 1)->SyntacticType);
    EXPECT_EQ(TokenType::InlineASMBrace, P.token("}")->SyntacticType);
    // Freezing starts after the opening brace and ends before the closing one. The first and the
    // last assembly token, `mov` and `1`, are both inside, while `asm` and `}` are checked as the
    // tokens just outside that stretch.
    EXPECT_FALSE(P.token("asm")->Frozen);
    EXPECT_TRUE(P.token("mov")->Frozen);
    EXPECT_TRUE(P.token("1")->Frozen);
    EXPECT_FALSE(P.token("}")->Frozen);
  }
  {
    ParsedSnippet P("x = function*() {};\n", styleFor(LK::JavaScript));
    // The star of a generator function is no multiplication. The parser settles that here by
    // giving it the type of an operator's name, so it does not stay Unknown as an ordinary
    // operator would.
    EXPECT_EQ(TokenType::OverloadedOperator, P.token("*")->SyntacticType);
  }
  {
    // A label starts a line even where the input has none.
    ParsedSnippet P("void f() { foo: g(); }", styleFor(LK::Cpp));
    // The whole function stands on one line of input, so the mark cannot stem from a newline in
    // the source; it comes from the parser having read `foo :` as a label.
    EXPECT_TRUE(P.token("foo")->BreakBeforeRequired);
  }
  {
    // The token after a directive that interrupted a line must break.
    ParsedSnippet P("f(a,\n#define X\n  b);\n", styleFor(LK::Cpp));
    // `b` is the first token added to the interrupted line after `#define X` was read. Left
    // without a break it would follow the macro name on the directive's own line and become the
    // macro's body. `a` was read before the directive and needs no mark.
    EXPECT_TRUE(P.token("b")->BreakBeforeRequired);
    EXPECT_FALSE(P.token("a")->BreakBeforeRequired);
  }
  {
    // The same where the line's token list has room to spare, left by a
    // longer line before it.
    ParsedSnippet P("x = a + b + c + d + e + f;\ng(a,\n#define X\n  b);\n",
                    styleFor(LK::Cpp));
    // The first `a` and `b` belong to the long sum, so number 1 picks those of the call. The
    // outcome must be the same as in the block before, whether or not appending `b` makes the
    // token list grow.
    EXPECT_TRUE(P.token("b", 1)->BreakBeforeRequired);
    EXPECT_FALSE(P.token("a", 1)->BreakBeforeRequired);
  }
}

//===----------------------------------------------------------------------===//
// Runs and conditional branches
//===----------------------------------------------------------------------===//

TEST(UnwrappedLineParserTest, ConditionalBranchRuns) {
  // A run reads the whole file and takes one branch of each conditional; the directive lines
  // appear in every run, the code of the branches not taken in none. An `#if`, `#elif`, `#else`
  // chain thus makes three runs. Runs are counted by combinations, not by distinct results: two
  // nested blocks of two branches make 2 * 2 = 4, and since the outer `#else` holds no inner
  // block, the last two are equal. `#if 0` counts as a branch as well, so with an `#else` its
  // first run shows neither body.
  checkCases({
      {"if/else: two runs",
       LK::Cpp,
       "#if A\nint a;\n#else\nint b;\n#endif\n",
       {"0p: # if A\n0d: int a ;\n0p: # else\n0p: # endif\n0d: <eof>\n",
        "0p: # if A\n0p: # else\n0d: int b ;\n0p: # endif\n0d: <eof>\n"}},
      {"#if 0 alone: never parsed, one run",
       LK::Cpp,
       "#if 0\nint a;\n#endif\nint b;\n",
       {"0p: # if 0\n0p: # endif\n0d: int b ;\n0d: <eof>\n"}},
      {"#if false behaves like #if 0",
       LK::Cpp,
       "#if false\nint a;\n#endif\n",
       {"0p: # if false\n0p: # endif\n0d: <eof>\n"}},
      {"#if 0 / #else: the else branch only in the second run",
       LK::Cpp,
       "#if 0\na;\n#else\nb;\n#endif\n",
       {"0p: # if 0\n0p: # else\n0p: # endif\n0d: <eof>\n",
        "0p: # if 0\n0p: # else\n0d: b ;\n0p: # endif\n0d: <eof>\n"}},
      {"#ifdef SWIG is never taken",
       LK::Cpp,
       "#ifdef SWIG\na;\n#endif\n",
       {"0p: # ifdef SWIG\n0p: # endif\n0d: <eof>\n"}},
      {"#ifndef SWIG is",
       LK::Cpp,
       "#ifndef SWIG\na;\n#endif\n",
       {"0p: # ifndef SWIG\n0d: a ;\n0p: # endif\n0d: <eof>\n"}},
      {"#elif is a further branch",
       LK::Cpp,
       "#if A\na;\n#elif B\nb;\n#else\nc;\n#endif\n",
       {"0p: # if A\n0d: a ;\n0p: # elif B\n0p: # else\n0p: # endif\n"
        "0d: <eof>\n",
        "0p: # if A\n0p: # elif B\n0d: b ;\n0p: # else\n0p: # endif\n"
        "0d: <eof>\n",
        "0p: # if A\n0p: # elif B\n0p: # else\n0d: c ;\n0p: # endif\n"
        "0d: <eof>\n"}},
      {"nested blocks: four runs, the last repeating the third",
       LK::Cpp,
       "#if A\n#if B\nb;\n#else\nc;\n#endif\n#else\nd;\n#endif\n",
       {"0p: # if A\n0p: # if B\n0d: b ;\n0p: # else\n0p: # endif\n"
        "0p: # else\n0p: # endif\n0d: <eof>\n",
        "0p: # if A\n0p: # if B\n0p: # else\n0d: c ;\n0p: # endif\n"
        "0p: # else\n0p: # endif\n0d: <eof>\n",
        "0p: # if A\n0p: # if B\n0p: # else\n0p: # endif\n"
        "0p: # else\n0d: d ;\n0p: # endif\n0d: <eof>\n",
        "0p: # if A\n0p: # if B\n0p: # else\n0p: # endif\n"
        "0p: # else\n0d: d ;\n0p: # endif\n0d: <eof>\n"}},
      {"conflict markers split the file like #if/#else",
       LK::Cpp,
       "int x;\n<<<<<<< HEAD\nint a;\n=======\nint b;\n>>>>>>> other\n"
       "int y;\n",
       {"0d: int x ;\n0d: int a ;\n0d: int y ;\n0d: <eof>\n",
        "0d: int x ;\n0d: int b ;\n0d: int y ;\n0d: <eof>\n"}},
      // A directive right after a marker line is still a directive, so
      // `#if C` never becomes code joined to the line before it.
      {"directives right after conflict markers",
       LK::Cpp,
       "<<<<<<< A\n#define X 1\n=======\nint y;\n>>>>>>> B\n#if C\nint b;\n"
       "#endif\n",
       {"0p: # define X\n1p: 1\n0p: # if C\n0d: int b ;\n0p: # endif\n"
        "0d: <eof>\n",
        "0p: # define X\n1p: 1\n0d: int y ;\n0p: # if C\n0p: # endif\n"
        "0d: <eof>\n"}},
      // Unbalanced directives are absorbed; none of them may index the
      // per-depth branch tables out of range.
      {"stray #else before #if",
       LK::Cpp,
       "#else\n#if A\nx;\n#endif\ny;\n",
       {"0p: # else\n0p: # if A\n0d: x ;\n0p: # endif\n0d: y ;\n"
        "0d: <eof>\n"}},
      {"stray #elif before an #if/#else",
       LK::Cpp,
       "#elif B\n#if A\nx;\n#else\nz;\n#endif\n",
       {"0p: # elif B\n0p: # if A\n0d: x ;\n0p: # else\n0p: # endif\n"
        "0d: <eof>\n",
        "0p: # elif B\n0p: # if A\n0p: # else\n0d: z ;\n0p: # endif\n"
        "0d: <eof>\n"}},
      {"stray #endif",
       LK::Cpp,
       "#endif\nx;\n#endif\n",
       {"0p: # endif\n0d: x ;\n0p: # endif\n0d: <eof>\n"}},
      {"#if without #endif",
       LK::Cpp,
       "#if A\nx;\n",
       {"0p: # if A\n0d: x ;\n0d: <eof>\n"}},
      // A conditional left open ends with the file: each branch still gets
      // its run.
      {"#else without #endif",
       LK::Cpp,
       "#if A\nx;\n#else // A\ny;\n",
       {"0p: # if A\n0d: x ;\n0p: # else // A\n0d: <eof>\n",
        "0p: # if A\n0p: # else // A\n0d: y ;\n0d: <eof>\n"}},
      {"#elif and #else without #endif",
       LK::Cpp,
       "#if A\nx;\n#elif B\ny;\n#else\nz;\n",
       {"0p: # if A\n0d: x ;\n0p: # elif B\n0p: # else\n0d: <eof>\n",
        "0p: # if A\n0p: # elif B\n0d: y ;\n0p: # else\n0d: <eof>\n",
        "0p: # if A\n0p: # elif B\n0p: # else\n0d: z ;\n0d: <eof>\n"}},
      {"two blocks left open",
       LK::Cpp,
       "#if A\n#if B\nx;\n#else\ny;\nz;\n",
       {"0p: # if A\n0p: # if B\n0d: x ;\n0p: # else\n0d: <eof>\n",
        "0p: # if A\n0p: # if B\n0p: # else\n0d: y ;\n0d: z ;\n"
        "0d: <eof>\n"}},
      // A skipped branch is passed over up to the next `#`, marker or end
      // of file; each of those must still be seen.
      {"directives nested in a skipped branch",
       LK::Cpp,
       "#if 0\nx;\n#if B\ny;\n#endif\nz;\n#endif\nw;\n",
       {"0p: # if 0\n0p: # if B\n0p: # endif\n0p: # endif\n0d: w ;\n"
        "0d: <eof>\n"}},
      {"a `#` inside a skipped line is no directive",
       LK::Cpp,
       "#if 0\na # b;\n#else\nc;\n#endif\n",
       {"0p: # if 0\n0p: # else\n0p: # endif\n0d: <eof>\n",
        "0p: # if 0\n0p: # else\n0d: c ;\n0p: # endif\n0d: <eof>\n"}},
      {"the file ends in a skipped branch",
       LK::Cpp,
       "#if 0\nx; // c\n",
       {"0p: # if 0\n0d: <eof>\n"}},
      {"conflict markers in a skipped branch",
       LK::Cpp,
       "#if 0\n<<<<<<< A\nx;\n=======\ny;\n>>>>>>> B\n#endif\nz;\n",
       {"0p: # if 0\n0p: # endif\n0d: z ;\n0d: <eof>\n",
        "0p: # if 0\n0p: # endif\n0d: z ;\n0d: <eof>\n"}},
  });
}

// A line whose tokens hold nested lines keeps them when a directive
// interrupts it after the nested block, in every run.
TEST(UnwrappedLineParserTest, NestedLinesSurviveADirectiveInTheirLine) {
  // Nested lines hang on the `{` of the line that holds them, and a directive is read while that
  // line is still unfinished. When the line is taken up again its earlier tokens must come back
  // with their nested lines: `return 1 ;` has to appear in both runs, below the finished line and
  // before the directives that interrupted it.
  checkCases({
      {"directive after a lambda in the same line",
       LK::Cpp,
       "int x = f([] { return 1; },\n#if A\n1\n#else\n2\n#endif\n);\n",
       {"0d: int x = f ( [ ] { } , 1 ) ;\n  1: return 1 ;\n0p: # if A\n"
        "0p: # else\n0p: # endif\n0d: <eof>\n",
        "0d: int x = f ( [ ] { } , 2 ) ;\n  1: return 1 ;\n0p: # if A\n"
        "0p: # else\n0p: # endif\n0d: <eof>\n"}},
      {"directive between two lambdas",
       LK::Cpp,
       "g([] { a(); },\n#if A\n#endif\n[] { b(); });\n",
       {"0d: g ( [ ] { } , [ ] { } ) ;\n  1: a ( ) ;\n  1: b ( ) ;\n"
        "0p: # if A\n0p: # endif\n0d: <eof>\n"}},
  });
}

// A class body after bases is classified again in every run; the parser
// later rewrites some of those kinds (a lambda's `{` becomes a block), so
// each run must start from the classification, not from the run before.
TEST(UnwrappedLineParserTest, BraceKindsInAClassBodyAreTheSameInEveryRun) {
  // The conditional in front makes the parser go over the file twice, and the struct comes after
  // the `#endif`, so both runs parse the very same tokens of the body. Marks left on them by run 0
  // are what run 1 could stumble over.
  ParsedSnippet P("#if A\nint a;\n#else\nint b;\n#endif\n"
                  "struct D : B {\n"
                  "  int x = [] { return 1; }();\n"
                  "  int y[2] = {1, 2};\n"
                  "} d;\n",
                  styleFor(LK::Cpp));
  std::vector<std::string> Runs = P.dumps();
  ASSERT_EQ(2u, Runs.size());
  const std::string Body = "0d~6: struct D : B {\n"
                           "1d: int x = [ ] { } ( ) ;\n"
                           "  2: return 1 ;\n"
                           "1d: int y [ 2 ] = { 1 , 2 } ;\n"
                           "0d~4: } d ;\n"
                           "0d: <eof>\n";
  // The runs differ only in where the declaration stands, before or after the `#else` line;
  // everything from the struct on has to match to the letter.
  EXPECT_EQ("0p: # if A\n0d: int a ;\n0p: # else\n0p: # endif\n" + Body,
            Runs[0]);
  EXPECT_EQ("0p: # if A\n0p: # else\n0d: int b ;\n0p: # endif\n" + Body,
            Runs[1]);
  // A `;` inside makes a pair a block before its `}` is seen; that `}`
  // keeps its kind.
  EXPECT_EQ(BraceKind::Block, P.token("{")->Brace);
  // Braces are numbered in source order, opening and closing ones apart. The opening ones are the
  // struct's, the lambda's and the list's; the closing ones are the lambda's, the list's and the
  // struct's. So `{` 2 and `}` 1 are the one braced list, while the two Unknown closing braces end
  // the lambda and the struct.
  EXPECT_EQ(BraceKind::Block, P.token("{", 1)->Brace);
  EXPECT_EQ(BraceKind::Unknown, P.token("}")->Brace);
  EXPECT_EQ(BraceKind::BracedInit, P.token("{", 2)->Brace);
  EXPECT_EQ(BraceKind::BracedInit, P.token("}", 1)->Brace);
  EXPECT_EQ(BraceKind::Unknown, P.token("}", 2)->Brace);
}

// A consumer may keep the lines it takes, token lists and all; a short
// line parsed after a long one in a nested line must not hold the long
// one's room.
TEST(UnwrappedLineParserTest, TakenLinesDoNotKeepTheRoomOfEarlierLines) {
  // The capacity of a token list can be judged only on the very object the parser hands over,
  // since a copied vector gets an allocation of its own. This consumer therefore looks at the
  // lines as they arrive and keeps none.
  struct RoomCollector : UnwrappedLineConsumer {
    // Nothing is measured here, because a line passed as const is not handed over. If lines came
    // only this way, MaxShortRoom would stay 0 and the first check at the end would fail.
    void consumeUnwrappedLine(const UnwrappedLine &) override {}
    void takeUnwrappedLine(UnwrappedLine &Line) override { note(Line); }
    void finishRun() override {}
    // Calls itself for nested lines, because the short lines of interest sit inside the lambdas,
    // two levels deep. Their lists hang on the tokens' nodes and are not handed over one by one.
    void note(const UnwrappedLine &Line) {
      // The limit of 16 tokens tells the short lines from the long macro body. `auto f = [] {};`
      // has eight tokens in its own list, as the body of the lambda is stored apart, and `return
      // 1;` has three.
      if (Line.Tokens.size() < 16)
        MaxShortRoom = std::max(MaxShortRoom, Line.Tokens.capacity());
      for (const UnwrappedLineNode &Node : Line.Tokens)
        for (const UnwrappedLine &Child : Node.ChildLines)
          note(Child);
    }
    size_t MaxShortRoom = 0;
  };
  // The 2000 tokens after the name form a single line, the macro's body. It comes first, so any
  // list reused for the lambdas after it would already have grown to that size.
  std::string Code = "#define LONG";
  for (int I = 0; I < 2000; ++I)
    Code += " x";
  Code += "\nauto f = [] { auto g = [] { return 1; }; };\n";
  FormatStyle Style = styleFor(LK::Cpp);
  // The snippet owns the tokens, the keywords and the style the parser works with. It is declared
  // before the parser and so is destroyed after it.
  tokdump::LexedSnippet Lexed(Code, Style, 0);
  RoomCollector Collector;
  UnwrappedLineParser Parser(Lexed.Style, Lexed.Lexer->getKeywords(), 0,
                             Lexed.Tokens, Collector);
  Parser.parse();
  // Keeps the next check from passing on nothing: the maximum is 0 unless at least one short line
  // with tokens was handed over.
  EXPECT_GT(Collector.MaxShortRoom, 0u);
  // Room for 2000 tokens in a short line could only come from the long line's list. The bound is
  // loose on purpose of growth: a list may hold somewhat more than it uses.
  EXPECT_LT(Collector.MaxShortRoom, 2000u);
}

// Lines handed over own their nested lines: they outlive the parser, an
// empty block leaves no list behind, and lines of later runs built over
// token lists of earlier ones refer to their own nested lines only.
TEST(UnwrappedLineParserTest, HandedOverLinesOwnTheirNestedLines) {
  // Keeps each line whichever way it arrives, by copying or by moving, in contrast to a collector
  // that only looks at lines. Runs are not separated: the lines of both end up in one vector, and
  // only their number is counted.
  struct Keeper : UnwrappedLineConsumer {
    void consumeUnwrappedLine(const UnwrappedLine &Line) override {
      Kept.push_back(Line);
    }
    // Moving empties the parser's line and takes its nested lists along. From then on they must
    // not depend on storage that the parser reuses for the next line or run.
    void takeUnwrappedLine(UnwrappedLine &Line) override {
      Kept.push_back(std::move(Line));
    }
    void finishRun() override { ++Runs; }
    std::vector<UnwrappedLine> Kept;
    unsigned Runs = 0;
  };
  FormatStyle Style = styleFor(LK::Cpp);
  tokdump::LexedSnippet Lexed("#if A\n"
                              "f([] {});\n"
                              "#else\n"
                              "g([] { h(); });\n"
                              "#endif\n"
                              "k([] { m([] {}); });\n",
                              Style, 0);
  // Declared outside the inner block so that it outlives the parser. Everything checked after the
  // block is read when the parser's own storage is gone, while the tokens the nodes point to are
  // still held by the snippet.
  Keeper Lines;
  {
    UnwrappedLineParser Parser(Lexed.Style, Lexed.Lexer->getKeywords(), 0,
                               Lexed.Tokens, Lines);
    Parser.parse();
  }
  ASSERT_EQ(2u, Lines.Runs);
  unsigned Empty = 0, Filled = 0;
  // A work list of lines still to visit, at every depth. It may hold plain pointers because the
  // kept lines no longer change. Lines are taken from the back, so the visiting order is not the
  // source order, which is why the texts are sorted before they are compared.
  std::vector<const UnwrappedLine *> Pending;
  for (const UnwrappedLine &Line : Lines.Kept)
    Pending.push_back(&Line);
  std::vector<std::string> Children;
  while (!Pending.empty()) {
    const UnwrappedLine *Line = Pending.back();
    Pending.pop_back();
    for (const UnwrappedLineNode &Node : Line->Tokens) {
      // In these snippets nested lines can only hang on the `{` of a lambda, so other tokens are
      // passed over. Each brace is then counted exactly once, as empty or as filled.
      if (Node.Tok->isNot(tok::l_brace))
        continue;
      if (Node.ChildLines.empty()) {
        ++Empty;
        continue;
      }
      ++Filled;
      for (const UnwrappedLine &Child : Node.ChildLines) {
        // The first token is enough to tell the nested lines apart: `h` comes from g's lambda, `m`
        // from k's.
        Children.push_back(std::string(Child.Tokens.front().Tok->Text));
        Pending.push_back(&Child);
      }
    }
    // A copy of the line refers to nested lines of its own.
    UnwrappedLine Copy = *Line;
    // Equal sizes with different addresses show that the copy has lists of its own and does not
    // share them with the line. Empty lists are compared by size only, as they have no first
    // element whose address would mean anything.
    for (size_t I = 0, E = Line->Tokens.size(); I < E; ++I) {
      const NestedLineList &Mine = Line->Tokens[I].ChildLines;
      const NestedLineList &Its = Copy.Tokens[I].ChildLines;
      ASSERT_EQ(Mine.size(), Its.size());
      if (!Mine.empty()) {
        EXPECT_NE(Mine.begin(), Its.begin());
      }
    }
  }
  // f's and m's blocks are empty, and m's appears in both runs.
  EXPECT_EQ(3u, Empty);
  std::sort(Children.begin(), Children.end());
  // `g` is parsed in the second run only and gives `h`; `k` stands after the `#endif`, is parsed
  // in both runs and gives `m` twice.
  EXPECT_EQ((std::vector<std::string>{"h", "m", "m"}), Children);
  // The first run fills k's block, the second fills g's and k's: 1 + 2 = 3. For the empty blocks
  // the first run has f's and m's and the second m's alone, which makes 3 again.
  EXPECT_EQ(3u, Filled);
  for (const UnwrappedLine &Line : Lines.Kept) {
    // A line's token list is checked for being empty before its front is read. f's lambda has no
    // statements, so the line must not report a nested list, although it does contain a block.
    if (!Line.Tokens.empty() && Line.Tokens.front().Tok->Text == "f") {
      EXPECT_FALSE(Line.holdsNestedLists());
    }
  }
}

// A line keeps its tokens while the run adds the lines after it: many
// short lines first, then long ones that do not fit where the run before
// left room for its own.
TEST(UnwrappedLineParserTest, LinesOfEveryRunKeepTheirTokens) {
  struct Text {
    std::string Code, Dump;
  };
  // Builds the source of a long sum together with its expected dump, so both always have the same
  // number of terms. With the name `b`, the term `1` and three terms, the code is `int b = 1 + 1 +
  // 1;` and the dump `0d: int b = 1 + 1 + 1 ;`, the blank before the semicolon included.
  auto sum = [](const std::string &Name, const std::string &Term, int Terms) {
    Text S{"int " + Name + " = " + Term, "0d: int " + Name + " = " + Term};
    for (int I = 1; I < Terms; ++I) {
      S.Code += " + " + Term;
      S.Dump += " + " + Term;
    }
    S.Code += ";\n";
    S.Dump += " ;\n";
    return S;
  };
  Text Short;
  // These lines have three tokens each, 4500 in all. They come first in both runs and must still
  // be intact after the long lines have been added.
  for (int I = 0; I < 1500; ++I) {
    Short.Code += "int d" + std::to_string(I) + ";\n";
    Short.Dump += "0d: int d" + std::to_string(I) + " ;\n";
  }
  // A sum of n terms has 2n + 3 tokens: 5203 for `b` and 6203 for `c`. Run 0 parses `int a;` and
  // then `c`; run 1 parses `b` before `c`, so its lines need far more room than run 0 used and
  // cannot all fit where the earlier ones lay.
  const Text B = sum("b", "1", 2600), C = sum("c", "2", 3100);
  ParsedSnippet P(Short.Code + "#if A\nint a;\n#else\n" + B.Code + "#endif\n" +
                      C.Code,
                  styleFor(LK::Cpp));
  const std::vector<std::string> Runs = P.dumps();
  ASSERT_EQ(2u, Runs.size());
  // Compared as a whole: a difference would print megabytes.
  EXPECT_TRUE(Runs[0] == Short.Dump +
                             "0p: # if A\n0d: int a ;\n0p: # else\n"
                             "0p: # endif\n" +
                             C.Dump + "0d: <eof>\n");
  EXPECT_TRUE(Runs[1] == Short.Dump + "0p: # if A\n0p: # else\n" + B.Dump +
                             "0p: # endif\n" + C.Dump + "0d: <eof>\n");
}

// The marker lines never show up in a dump, but they remain in the text between the tokens.
// Without a required break the first token after a marker could be pulled up onto the marker's
// line.
TEST(UnwrappedLineParserTest, ConflictMarkersForceABreak) {
  ParsedSnippet P("int x;\n<<<<<<< HEAD\nint a;\n=======\nint b;\n"
                  ">>>>>>> other\nint y;\n",
                  styleFor(LK::Cpp));
  // Both branches have to be parsed, because the mark is set while a token is read: `int a` is
  // reached only in the first run, `int b` only in the second.
  ASSERT_EQ(2u, P.Collector.Runs.size());
  // The four `int` tokens are numbered in source order: x, a, b and y. The last three each follow
  // a marker line, and the first one starts the file.
  EXPECT_TRUE(P.token("int", 1)->BreakBeforeRequired);
  EXPECT_TRUE(P.token("int", 2)->BreakBeforeRequired);
  EXPECT_TRUE(P.token("int", 3)->BreakBeforeRequired);
  EXPECT_FALSE(P.token("int", 0)->BreakBeforeRequired);
}

TEST(UnwrappedLineParserTest, PreprocessorLines) {
  checkCases({
      {"#define body lines go one level deeper",
       LK::Cpp,
       "#define M(x) \\\n  do { \\\n  } while (0)\nint y;\n",
       {"0p: # define M ( x )\n"
        "1p~1: do {\n"
        "1p~1: } while ( 0 )\n"
        "0d: int y ;\n"
        "0d: <eof>\n"}},
      {"a one-token body is a line of its own",
       LK::Cpp,
       "#define X 1\n",
       {"0p: # define X\n1p: 1\n0d: <eof>\n"}},
      {"( after a blank is the body",
       LK::Cpp,
       "#define X (1)\n",
       {"0p: # define X\n1p: ( 1 )\n0d: <eof>\n"}},
      {"a continued line comment stays in the directive",
       LK::Cpp,
       "#define X 1 // a\n            // b\nint y;\n",
       {"0p: # define X\n1p: 1 // a // b\n0d: int y ;\n0d: <eof>\n"}},
      {"other directives are one line",
       LK::Cpp,
       "#include <a.h>\n#pragma once\nint x;\n",
       {"0p: # include < a . h >\n0p: # pragma once\n0d: int x ;\n"
        "0d: <eof>\n"}},
      {"directives inside a block",
       LK::Cpp,
       "void f() {\n#if A\n  g();\n#endif\n}\n",
       {"0d~3: void f ( ) {\n0p: # if A\n1: g ( ) ;\n0p: # endif\n"
        "0d~0: }\n0d: <eof>\n"}},
  });
}

// An include guard is an `#ifndef` around everything but comments, and it adds no level. The
// decision depends on the end of the file: a declaration after the last `#endif` turns the guard
// into an ordinary conditional, and then every directive inside it is one level deeper, back to `#
// define G` near the top. A declaration before the `#ifndef` or an `#else` of its own has the same
// effect.
TEST(UnwrappedLineParserTest, IncludeGuardsWithIndentAfterHash) {
  // The level of `# define X` shows whether the guard counted: 1 inside a
  // guard, 2 when the #ifndef is an ordinary conditional.
  checkCases(
      {
          {"a guard",
           LK::Cpp,
           "#ifndef G\n#define G\n#if A\n#define X\n#endif\n#endif\n",
           {"0p: # ifndef G\n0p: # define G\n0p: # if A\n1p: # define X\n"
            "0p: # endif\n0p: # endif\n0d: <eof>\n"}},
          {"a guard after a comment",
           LK::Cpp,
           "// c\n#ifndef G\n#define G\n#endif\n",
           {"0: // c\n0p: # ifndef G\n0p: # define G\n0p: # endif\n"
            "0d: <eof>\n"}},
          {"code after the #endif: no guard",
           LK::Cpp,
           "#ifndef G\n#define G\n#if A\n#define X\n#endif\n#endif\nint x;\n",
           {"0p: # ifndef G\n1p: # define G\n1p: # if A\n2p: # define X\n"
            "1p: # endif\n0p: # endif\n0d: int x ;\n0d: <eof>\n"}},
          {"a line before the #ifndef: no guard",
           LK::Cpp,
           "int y;\n#ifndef G\n#define G\n#endif\n",
           {"0d: int y ;\n0p: # ifndef G\n1p: # define G\n0p: # endif\n"
            "0d: <eof>\n"}},
          {"an #else at depth 0: no guard",
           LK::Cpp,
           "#ifndef G\n#define G\n#else\n#endif\n",
           {"0p: # ifndef G\n1p: # define G\n0p: # else\n0p: # endif\n"
            "0d: <eof>\n",
            "0p: # ifndef G\n1p: # define G\n0p: # else\n0p: # endif\n"
            "0d: <eof>\n"}},
          {"a #define inside #if",
           LK::Cpp,
           "#if A\n#define X\n#endif\nint x;\n",
           {"0p: # if A\n1p: # define X\n0p: # endif\n0d: int x ;\n"
            "0d: <eof>\n"}},
      },
      [](FormatStyle &S) {
        // Levels of directives follow the conditional depth only under this option. In the tables
        // that leave the style alone, directives inside an `#if` stay at level 0.
        S.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
      });
}

//===----------------------------------------------------------------------===//
// Comments
//===----------------------------------------------------------------------===//

TEST(UnwrappedLineParserTest, CommentPlacement) {
  checkCases({
      {"same-column line comments share a line",
       LK::Cpp,
       "// a\n// b\nint x;\n",
       {"0d: // a // b\n0d: int x ;\n0d: <eof>\n"}},
      {"an empty line starts a new one",
       LK::Cpp,
       "// a\n\n// b\nint x;\n",
       {"0d: // a\n0d: // b\n0d: int x ;\n0d: <eof>\n"}},
      {"a lower column starts a new one",
       LK::Cpp,
       "  // a\n// b\nint x;\n",
       {"0d: // a\n0d: // b\n0d: int x ;\n0d: <eof>\n"}},
      {"a comment after code trails the line",
       LK::Cpp,
       "int a; // x\nint b;\n",
       {"0d: int a ; // x\n0d: int b ;\n0d: <eof>\n"}},
      {"a continuation under the trailing comment stays with it",
       LK::Cpp,
       "int a; // x\n       // y\nint b;\n",
       {"0d: int a ; // x // y\n0d: int b ;\n0d: <eof>\n"}},
      {"a comment after a statement in a block trails it",
       LK::Cpp,
       "void f() {\n  g(); /* x */\n  h();\n}\n",
       {"0d~2: void f ( ) {\n1: g ( ) ; /* x */\n1: h ( ) ;\n0d~0: }\n"
        "0d: <eof>\n"}},
      {"a comment aligned with the next token belongs to it",
       LK::Cpp,
       "int a; // x\n// y\nint b;\n",
       {"0d: int a ; // x\n0d: // y\n0d: int b ;\n0d: <eof>\n"}},
      {"a pragma comment never continues a section",
       LK::Cpp,
       "int a; // x\n       // IWYU pragma: keep\nint b;\n",
       {"0d: int a ; // x\n0d: // IWYU pragma: keep\n0d: int b ;\n"
        "0d: <eof>\n"}},
      {"code after a block comment of several lines starts its own line",
       LK::Cpp,
       "/* a\n b */ int x;\n",
       {"0d: /* a\\n b */\n0d: int x ;\n0d: <eof>\n"}},
      {"code after a one-line block comment shares its line",
       LK::Cpp,
       "/* a */ int x;\n",
       {"0d: /* a */ int x ;\n0d: <eof>\n"}},
      {"comments before a directive go with it",
       LK::Cpp,
       "void f() {\n  // c\n#if A\n#endif\n}\n",
       {"0d~3: void f ( ) {\n1: // c\n0p: # if A\n0p: # endif\n0d~0: }\n"
        "0d: <eof>\n"}},
  });
}

// The dump shows only which line a comment landed on. The flag on the token records the reason,
// and this test reads it directly.
TEST(UnwrappedLineParserTest, ContinuesCommentSectionIsRecorded) {
  ParsedSnippet P("int a; // x\n       // y\n// z\nint b;\n",
                  styleFor(LK::Cpp));
  // The first comment trails code and continues nothing. `// y` stands at the same column and
  // continues it; `// z` is back at column 0, aligned with the next declaration, and so starts
  // anew.
  EXPECT_FALSE(P.token("// x")->ContinuesCommentSection);
  EXPECT_TRUE(P.token("// y")->ContinuesCommentSection);
  EXPECT_FALSE(P.token("// z")->ContinuesCommentSection);
}

// Each run asks about its own comments: answers kept from an earlier run
// belong to the comments they were found for, not to a place in the run.
TEST(UnwrappedLineParserTest, PragmaCommentsAcrossRuns) {
  ParsedSnippet P("#if A\n"
                  "int a; // p\n"
                  "       // IWYU pragma: one\n"
                  "#else\n"
                  "int c; // q\n"
                  "       // r\n"
                  "#endif\n"
                  "int b; // s\n"
                  "       // IWYU pragma: two\n"
                  "int d;\n",
                  styleFor(LK::Cpp));
  ASSERT_EQ(2u, P.dumps().size());
  EXPECT_FALSE(P.token("// IWYU pragma: one")->ContinuesCommentSection);
  EXPECT_TRUE(P.token("// r")->ContinuesCommentSection);
  EXPECT_FALSE(P.token("// IWYU pragma: two")->ContinuesCommentSection);
}

//===----------------------------------------------------------------------===//
// JavaScript automatic semicolons
//===----------------------------------------------------------------------===//

TEST(UnwrappedLineParserTest, JavaScriptAutomaticSemicolons) {
  // Case names give the token before a line break, then the one after it, and what the break does.
  // An inserted semicolon is not shown: the line simply ends, while a written one appears as `;`.
  // A break ends a statement where the next token cannot carry the expression on, as in `a`
  // followed by `b`, and leaves it whole where it can, as in `a` followed by `(b)`. A few words
  // end it at any break, since `return` never takes its value from the next line.
  checkCases({
      {"identifier / identifier ends the line",
       LK::JavaScript,
       "a\nb\n",
       {"0: a\n0: b\n0d: <eof>\n"}},
      {"identifier / ( continues it",
       LK::JavaScript,
       "a\n(b)\n",
       {"0: a ( b )\n0d: <eof>\n"}},
      {"value / binary operator continues it",
       LK::JavaScript,
       "a = b\n+c\n",
       {"0: a = b + c\n0d: <eof>\n"}},
      {"++ / identifier ends it",
       LK::JavaScript,
       "x++\ny\n",
       {"0: x ++\n0: y\n0d: <eof>\n"}},
      {"value / statement keyword ends it",
       LK::JavaScript,
       "var x = 1\nvar y = 2\n",
       {"0: var x = 1\n0: var y = 2\n0d: <eof>\n"}},
      // A `++` or `--` after a line break is a prefix one: after an operand
      // it starts the next statement.
      {"name / ++ and -- end it",
       LK::JavaScript,
       "x = a\n++y\nb = c\n--d\n",
       {"0: x = a\n0: ++ y\n0: b = c\n0: -- d\n0d: <eof>\n"}},
      {"literals / ++ end it",
       LK::JavaScript,
       "a = 1\n++b\nc = 's'\n++d\ne = `t${f}`\n--g\nh = /r/\n++i\n",
       {"0: a = 1\n0: ++ b\n0: c = 's'\n0: ++ d\n0: e = `t${ f }`\n"
        "0: -- g\n0: h = /r/\n0: ++ i\n0d: <eof>\n"}},
      {"closing brackets, this and postfix ++ / ++ end it",
       LK::JavaScript,
       "f(a)\n++b\nc[0]\n--d\nx = this\n++e\nf++\n--g\n",
       {"0: f ( a )\n0: ++ b\n0: c [ 0 ]\n0: -- d\n0: x = this\n0: ++ e\n"
        "0: f ++\n0: -- g\n0d: <eof>\n"}},
      {"the closing brace of an expression / ++ ends it",
       LK::JavaScript,
       "x = {a: 1}\n++y\nf = function() {\n  g()\n}\n--z\nh = () => {}\n++w\n",
       {"0: x = { a : 1 }\n0: ++ y\n0: f = function ( ) { }\n  1: g ( )\n"
        "0: -- z\n0: h = ( ) => { }\n0: ++ w\n0d: <eof>\n"}},
      {"the closing brace of a block / ++ ends it",
       LK::JavaScript,
       "function f() {\n  if (a) {\n    b()\n  }\n  ++c\n}\n--d\n",
       {"0~4: function f ( ) {\n1~2: if ( a ) {\n2: b ( )\n1~1: }\n1: ++ c\n"
        "0~0: }\n0: -- d\n0d: <eof>\n"}},
      // After the head of a control statement the `++` starts its body,
      // which ends at the next `++` as any statement does.
      {"a control statement's head / ++ starts the body",
       LK::JavaScript,
       "if (a)\n++b\n++c\nwhile (d)\n--e\n--f\nfor (;;)\n++g\ndo\n++h\n"
       "while (i)\n++j\n",
       {"0: if ( a )\n1: ++ b\n0: ++ c\n0: while ( d )\n1: -- e\n0: -- f\n"
        "0: for ( ; ; )\n1: ++ g\n0: do\n1: ++ h\n0: while ( i )\n0: ++ j\n"
        "0d: <eof>\n"}},
      {"a type annotation / ++ ends it",
       LK::JavaScript,
       "let x: number\n++y\nlet z: T[]\n--w\n",
       {"0: let x : number\n0: ++ y\n0: let z : T [ ]\n0: -- w\n0d: <eof>\n"}},
      // The closing brace of an object literal or of a function or class
      // expression ends an operand as a name does.
      {"the closing brace of an expression / value or statement ends it",
       LK::JavaScript,
       "x = {}\ny\nf = function() {}\nreturn g\nh = [() => {}]\nlet k\n",
       {"0: x = { }\n0: y\n0: f = function ( ) { }\n0: return g\n"
        "0: h = [ ( ) => { } ]\n0: let k\n0d: <eof>\n"}},
      {"the closing brace of an expression / operator continues it",
       LK::JavaScript,
       "x = {}\n+ y\nf = function() {}\n.call(z)\n",
       {"0: x = { } + y\n0: f = function ( ) { } . call ( z )\n0d: <eof>\n"}},
      // An operand cannot go on with `this`, `new` or a unary keyword.
      {"operand / this, new or unary keyword ends it",
       LK::JavaScript,
       "f()\nthis.x = 1\na = b\nnew C()\nd = {}\ndelete e.f\ng = this\n"
       "typeof h\nk[0]\nvoid 0\nm()\nawait n\n",
       {"0: f ( )\n0: this . x = 1\n0: a = b\n0: new C ( )\n0: d = { }\n"
        "0: delete e . f\n0: g = this\n0: typeof h\n0: k [ 0 ]\n0: void 0\n"
        "0: m ( )\n0: await n\n0d: <eof>\n"}},
      {"operator / this or new continues it",
       LK::JavaScript,
       "a = b ||\nthis.c\nd = e instanceof\nnew F()\n",
       {"0: a = b || this . c\n0: d = e instanceof new F ( )\n0d: <eof>\n"}},
      {"closing bracket and postfix ++ / statement ends it",
       LK::JavaScript,
       "a[0]\nreturn\nb++\nlet c\nd--\nconst e = 1\n",
       {"0: a [ 0 ]\n0: return\n0: b ++\n0: let c\n0: d --\n"
        "0: const e = 1\n0d: <eof>\n"}},
      {"a type literal member / the next member ends it",
       LK::JavaScript,
       "interface A {\n  a: {x: number}\n  b: string\n}\n",
       {"0~2: interface A {\n1d: a : { x : number }\n1d: b : string\n"
        "0~0: }\n0d: <eof>\n"}},
      // After an operand, `interface` before a name declares one; before
      // anything else it is a name.
      {"value / interface declaration ends it",
       LK::JavaScript,
       "++z\ninterface A {}\nx = {}\ninterface B {}\n",
       {"0: ++ z\n0~1: interface A {\n0~1: }\n0: x = { }\n"
        "0~4: interface B {\n0~4: }\n0d: <eof>\n"}},
      {"value / interface as a name continues it",
       LK::JavaScript,
       "x = a\ninterface = 1\n",
       {"0: x = a interface = 1\n0d: <eof>\n"}},
      // A type's arguments and a non-null assertion end operands; a `>`
      // written with blanks compares, a `!` after a line break negates.
      {"type arguments and non-null assertions / ++ or value end it",
       LK::JavaScript,
       "let v: A<B>\n++w\nlet u: M<K, N<V>>\nt\nx = y!\n++z\nq = r!!\ns\n",
       {"0: let v : A < B >\n0: ++ w\n0: let u : M < K , N < V > >\n0: t\n"
        "0: x = y !\n0: ++ z\n0: q = r ! !\n0: s\n0d: <eof>\n"}},
      {"type arguments one a line / statement ends it",
       LK::JavaScript,
       "type T = M<\n  K,\n  V\n>\nlet x\n",
       {"0: type T = M < K , V >\n0: let x\n0d: <eof>\n"}},
      {"comparison and negation / ++ continues it",
       LK::JavaScript,
       "x = a > b >\n++c\nd = !\n++e\n",
       {"0: x = a > b > ++ c\n0: d = ! ++ e\n0d: <eof>\n"}},
      // Inside parentheses or square brackets no statement ends: there
      // `a<b>` compares.
      {"type arguments inside brackets / value continues it",
       LK::JavaScript,
       "f(a<b>\nc)\nx = [d, e<f>\ng]\n",
       {"0: f ( a < b > c )\n0: x = [ d , e < f > g ]\n0d: <eof>\n"}},
      // No expression takes a class member's modifier or a `default` label.
      {"operand / class member modifier or default label ends it",
       LK::JavaScript,
       "class A {\n  a = 1\n  static b = 2\n  c = {}\n  private d\n"
       "  e[0]\n  public f\n  g = h()\n  protected i\n}\n"
       "switch (x) {\n  case 1:\n    return y\n  default:\n}\n",
       {"0~8: class A {\n1d: a = 1\n1d: static b = 2\n1d: c = { }\n"
        "1d: private d\n1d: e [ 0 ]\n1d: public f\n1d: g = h ( )\n"
        "1d: protected i\n0~0: }\n0~13: switch ( x ) {\n0: case 1 :\n"
        "1: return y\n0: default :\n0~10: }\n0d: <eof>\n"}},
      {"comments before ++ end it as well",
       LK::JavaScript,
       "x = a /* c */\n++y\nz = b // d\n--w\n",
       {"0: x = a /* c */\n0: ++ y\n0: z = b // d\n0: -- w\n0d: <eof>\n"}},
      {"operator / ++ continues it",
       LK::JavaScript,
       "x = a +\n++y\nz = -\n--w\n",
       {"0: x = a + ++ y\n0: z = - -- w\n0d: <eof>\n"}},
      {"the opening of a template expression / ++ continues it",
       LK::JavaScript,
       "x = `${\n++a}`\n",
       {"0: x = `${ ++ a }`\n0d: <eof>\n"}},
      {"++ on the next line is postfix outside JavaScript",
       LK::Cpp,
       "x = a\n++y;\n",
       {"0d: x = a ++ y ;\n0d: <eof>\n"}},
      {"++ on the next line is postfix in Java",
       LK::Java,
       "x = a\n++y;\n",
       {"0d: x = a ++ y ;\n0d: <eof>\n"}},
      {"value / ! ends it",
       LK::JavaScript,
       "a\n!b\n",
       {"0: a\n0: ! b\n0d: <eof>\n"}},
      // A `!` after a line break negates; only one on the operand's line
      // asserts it non-null.
      {"closing bracket or non-null assertion / ! ends it",
       LK::JavaScript,
       "f()\n!x\na[0]\n!b\nc = d!\n!e\ng = h!\n.i\n",
       {"0: f ( )\n0: ! x\n0: a [ 0 ]\n0: ! b\n0: c = d !\n0: ! e\n"
        "0: g = h ! . i\n0d: <eof>\n"}},
      {"operand / decorator ends it",
       LK::JavaScript,
       "class C {\n  a = 1\n  @Input() b\n  c = f()\n  @Output() d\n}\n",
       {"0~4: class C {\n1d: a = 1\n1d: @ Input ( ) b\n1d: c = f ( )\n"
        "1d: @ Output ( ) d\n0~0: }\n0d: <eof>\n"}},
      // Past its name and arguments a decorator keeps nothing open: the
      // declaration after it ends as any other.
      {"a decorated member / the next member ends it",
       LK::JavaScript,
       "class C {\n  @Input() g: string\n  h: number\n  @A() @B.c i\n  j\n}\n",
       {"0~4: class C {\n1d: @ Input ( ) g : string\n1d: h : number\n"
        "1d: @ A ( ) @ B . c i\n1d: j\n0~0: }\n0d: <eof>\n"}},
      {"decorator / what it decorates continues it, the next decorator ends it",
       LK::JavaScript,
       "@A()\n@B.c\nd\n@E({f: 1})\ng\n@H<I>()\nj\n",
       {"0: @ A ( ) @ B . c d\n0: @ E ( { f : 1 } ) g\n0: @ H < I > ( ) j\n"
        "0d: <eof>\n"}},
      // A line break inside a block comment is one between the code around
      // it.
      {"a block comment spanning lines / ++ ends it",
       LK::JavaScript,
       "a /* x\ny */ ++b\nc /* z */ ++d\n",
       {"0: a /* x\\ny */\n0: ++ b\n0: c /* z */ ++ d\n0d: <eof>\n"}},
      // A do-while ends at its condition even on the same line.
      {"do-while condition / next statement",
       LK::JavaScript,
       "do x(); while (y) z()\ndo {} while (y); z()\n",
       {"0: do\n1: x ( ) ;\n0: while ( y )\n0: z ( )\n0~4: do {\n"
        "0~4: } while ( y ) ;\n0: z ( )\n0d: <eof>\n"}},
      {"label: do-while / next statement",
       LK::JavaScript,
       "a: do x(); while (y) z()\n",
       {"0: a : do\n1: x ( ) ;\n0: while ( y )\n0: z ( )\n0d: <eof>\n"}},
      {"labels: do-while / next statement",
       LK::JavaScript,
       "a: b: do x(); while (y) z()\n",
       {"0: a : b : do\n1: x ( ) ;\n0: while ( y )\n0: z ( )\n0d: <eof>\n"}},
      {"the same line never splits",
       LK::JavaScript,
       "a b\n",
       {"0: a b\n0d: <eof>\n"}},
      {"an annotation may precede a value",
       LK::JavaScript,
       "@A\nb\n",
       {"0: @ A b\n0d: <eof>\n"}},
      // A line break after these keywords ends the statement: joining
      // `return` with the value below would change what is returned.
      {"return / value",
       LK::JavaScript,
       "function f() {\n  return\n  x;\n}\n",
       {"0~2: function f ( ) {\n1: return\n1: x ;\n0~0: }\n0d: <eof>\n"}},
      {"break and continue / label",
       LK::JavaScript,
       "while (a) {\n  break\n  l;\n  continue\n  m;\n}\n",
       {"0~4: while ( a ) {\n1: break\n1: l ;\n1: continue\n1: m ;\n"
        "0~0: }\n0d: <eof>\n"}},
      {"yield / value",
       LK::JavaScript,
       "function* g() {\n  yield\n  x;\n}\n",
       {"0~2: function * g ( ) {\n1: yield\n1: x ;\n0~0: }\n0d: <eof>\n"}},
      {"return with its value on the same line",
       LK::JavaScript,
       "function f() {\n  return x\n}\n",
       {"0~1: function f ( ) {\n1: return x\n0~0: }\n0d: <eof>\n"}},
      // Inside a bracket still open after a decorator, an object type's
      // members end, inside the line, as without the decorator; the
      // decorator then precedes the class on the next line.
      {"a bracket open after a decorator / a member ends it",
       LK::JavaScript,
       "@A((x: {a: number\nb: string}) => 1)\nclass C {}\n"
       "f((x: {a: number\nb: string}) => 1)\n",
       {"0~0: @ A ( ( x : { a : number b : string } ) => 1 ) class C {\n"
        "0~0: }\n0: f ( ( x : { a : number b : string } ) => 1 )\n"
        "0d: <eof>\n"}},
      // As a type `void` ends an operand; as the operator it takes the
      // next line's operand.
      {"void / member or statement",
       LK::JavaScript,
       "interface I {\n  foo(): void\n  bar(): void\n  s: () => void\n"
       "  t: number\n}\nlet u: A | void\nv = void\n0\n",
       {"0~4: interface I {\n1d: foo ( ) : void\n1d: bar ( ) : void\n"
        "1d: s : ( ) => void\n1d: t : number\n0~0: }\n0: let u : A | void\n"
        "0: v = void 0\n0d: <eof>\n"}},
      {"type operator / its operand continues it",
       LK::JavaScript,
       "type K = keyof\nT\ntype L = T extends infer\nU ? U : never\n",
       {"0: type K = keyof T\n0: type L = T extends infer U ? U : never\n"
        "0d: <eof>\n"}},
      // Where no type stands, `keyof` and `infer` are names, values that
      // end a statement: joined, two statements made one.
      {"type operator word as a name / the next line is a statement",
       LK::JavaScript,
       "let z = keyof\nfoo()\nx = infer\ng()\nlet k: keyof\nT\n",
       {"0: let z = keyof\n0: foo ( )\n0: x = infer\n0: g ( )\n"
        "0: let k : keyof T\n0d: <eof>\n"}},
      // An inserted semicolon ends the statement as a written one does:
      // the next line is a statement of its own, at the level around it.
      {"it ends the body of an if without braces",
       LK::JavaScript,
       "function f() {\n  if (a) b()\n  c()\n}\n",
       {"0~3: function f ( ) {\n1: if ( a )\n2: b ( )\n1: c ( )\n0~0: }\n"
        "0d: <eof>\n"}},
      {"an else after it belongs to the if",
       LK::JavaScript,
       "if (a) b()\nelse c()\nd()\n",
       {"0: if ( a )\n1: b ( )\n0: else\n1: c ( )\n0: d ( )\n0d: <eof>\n"}},
      // Inside a braced list a break that ends a statement ends an object
      // type's member: the list stays on its line, and the line after the
      // list is read as the next statement. Inside a method's body nested in
      // the list statements end as anywhere.
      {"a member a line each in a braced list / the list stays whole",
       LK::JavaScript,
       "let x: {\n  a: T\n  b: U\n}\ntype G = {\n  a: T\n  b: U\n}\n"
       "function f(g: {\n  a: T\n  b: U\n}) {}\nbar()\n"
       "y = {m() {\n  c()\n  d()\n}}\n",
       {"0: let x : { a : T b : U }\n0: type G = { a : T b : U }\n"
        "0~2: function f ( g : { a : T b : U } ) {\n0~2: }\n0: bar ( )\n"
        "0: y = { m ( ) { } }\n  1: c ( )\n  1: d ( )\n0d: <eof>\n"}},
      {"a statement keyword after it starts its statement",
       LK::JavaScript,
       "a = b\nif (x) {\n  c()\n} else {\n  d()\n}\n",
       {"0: a = b\n0~2: if ( x ) {\n1: c ( )\n0~4: } else {\n1: d ( )\n"
        "0~3: }\n0d: <eof>\n"}},
  });
}

// The test answers whether a token can be nothing but an identifier. A false answer does not mean
// that the token is a keyword: `of`, `from` and the like are ordinary names in many places, so
// callers may not build on them as names.
TEST(UnwrappedLineParserTest, MustBeJSIdent) {
  ParsedSnippet P("foo in of yield interface from bar\n",
                  styleFor(LK::JavaScript));
  // The words are compared through the keyword table of the lexer that produced these tokens, so
  // the table is taken from the snippet and not made anew.
  const AdditionalKeywords &K = P.Lexed.Lexer->getKeywords();
  EXPECT_TRUE(UnwrappedLineParser::mustBeJSIdent(K, P.token("foo")));
  EXPECT_TRUE(UnwrappedLineParser::mustBeJSIdent(K, P.token("bar")));
  // These are words with a meaning in some contexts only, or reserved ones that the token lexer
  // may still deliver as identifiers. The text is added to the message because a failure in the
  // loop would not tell which word it was.
  for (const char *Word : {"in", "of", "yield", "interface", "from"})
    EXPECT_FALSE(UnwrappedLineParser::mustBeJSIdent(K, P.token(Word))) << Word;
}

//===----------------------------------------------------------------------===//
// Input-controlled depth
//===----------------------------------------------------------------------===//

std::string repeat(const std::string &S, unsigned N) {
  std::string Out;
  for (unsigned I = 0; I < N; ++I)
    Out += S;
  return Out;
}

/// Every token of the array appears exactly once in each run.
void expectEveryTokenOnce(const ParsedSnippet &P, const std::string &Name) {
  // Without this check a parse that made no run would pass, as the loop after it would have
  // nothing to compare.
  ASSERT_FALSE(P.Collector.Runs.empty()) << Name;
  // The token array includes the end-of-file token, and so does each run. The equality holds only
  // where no code is skipped: with an `#else` each run would lack the other branch's tokens. The
  // case with conditionals therefore uses plain `#if` blocks without alternatives.
  for (size_t R = 0; R < P.Collector.Runs.size(); ++R)
    EXPECT_EQ(P.Lexed.Tokens.size(), linedump::countTokens(P.Collector.Runs[R]))
        << Name << ", run " << R;
}

// Recursion that follows the input would overflow the stack and end the whole test program, so
// getting through the loop is the main result. The token counts then show that a limit on the
// depth did not drop or repeat anything.
TEST(UnwrappedLineParserTest, DeepNestingDoesNotExhaustTheStack) {
  // Longer pieces are repeated N / 2 or N / 4 times. The JavaScript piece, for one, leaves a `(`
  // and a `{` open, so 2500 repetitions still make 5000 open brackets.
  const unsigned N = 5000;
  // The code is a std::string, unlike in DumpCase, because each snippet is put together at run
  // time from repeated pieces.
  struct {
    const char *Name;
    LK Language;
    std::string Code;
  } Cases[] = {
      {"blocks", LK::Cpp,
       "void f() " + repeat("{ ", N) + "x; " + repeat("} ", N) + "\n"},
      {"parentheses", LK::Cpp,
       "int x = " + repeat("(", N) + "1" + repeat(")", N) + ";\n"},
      {"braced lists", LK::Cpp,
       "int x = " + repeat("{", N) + "1" + repeat("}", N) + ";\n"},
      {"square brackets", LK::Cpp,
       "x = a" + repeat("[b", N) + repeat("]", N) + ";\n"},
      {"lambdas", LK::Cpp,
       "auto x = " + repeat("[] { return ", N / 2) + "1" +
           repeat("; }()", N / 2) + ";\n"},
      {"unbraced if chain", LK::Cpp,
       "void f() { " + repeat("if (a) ", N) + "x; }\n"},
      {"labels", LK::Cpp, "void f() { " + repeat("l: ", N) + "x; }\n"},
      {"unclosed braces", LK::Cpp, "void f() " + repeat("{ g(); ", N) + "\n"},
      {"JavaScript functions", LK::JavaScript,
       repeat("f(function() { ", N / 2) + repeat("});", N / 2) + "\n"},
      {"Java anonymous classes", LK::Java,
       repeat("new A() { void f() { ", N / 4) + repeat("} }", N / 4) + "\n"},
      {"conditional directives", LK::Cpp,
       repeat("#if A\n", N) + "x;\n" + repeat("#endif\n", N)},
  };
  for (const auto &C : Cases) {
    ParsedSnippet P(C.Code, styleFor(C.Language));
    // Only the contents are compared, not the levels: past the nesting bound the structure may be
    // flatter than the input, but each token still has to arrive.
    expectEveryTokenOnce(P, C.Name);
    // Building and destroying the annotated lines walks the child lines.
    for (const UnwrappedLine &Line : P.Collector.Runs[0])
      AnnotatedLine Annotated(Line);
  }
}

// The counterpart of the test before: a bound on the depth must not show in code nested a hundred
// levels deep, so here the exact levels are checked.
TEST(UnwrappedLineParserTest, NormalDepthKeepsItsStructure) {
  // Below the nesting bound blocks nest exactly as without it.
  const unsigned N = 100;
  ParsedSnippet P("void f() " + repeat("{\n", N) + "x;\n" + repeat("}\n", N),
                  styleFor(LK::Cpp));
  const std::vector<UnwrappedLine> &Lines = P.Collector.Runs[0];
  // N opening lines, the first of them with the function's head, then `x ;`, N closing lines and
  // the end of the file: 100 + 1 + 100 + 1 = 202 = 2 * N + 2.
  ASSERT_EQ(2 * N + 2, Lines.size());
  for (unsigned I = 0; I < N; ++I) {
    EXPECT_EQ(I, Lines[I].Level);
    EXPECT_EQ(I, Lines[2 * N - I].Level);
  }
  EXPECT_EQ(N, Lines[N].Level);
}

TEST(UnwrappedLineParserTest, JavaScriptDecoratorFarBack) {
  // Past the reach of the walk back to a decorator, a member that ends in a
  // call still ends before the next one, as near its decorator.
  for (unsigned N : {2u, 300u}) {
    // Each repetition adds two tokens between the decorator and the line break, so 300 of them lie
    // about 600 tokens apart. The member with N = 2 is the near case, and both must split alike.
    ParsedSnippet P("class C {\n  @A() a = f(" + repeat("b, ", N) +
                        "c)\n  @B() d\n}\n",
                    styleFor(LK::JavaScript));
    const std::vector<UnwrappedLine> &Lines = P.Collector.Runs[0];
    // The class head, two members, the closing brace and the end of the file. If the first member
    // did not end at its line break, the second would join it and only four lines would remain.
    ASSERT_EQ(5u, Lines.size()) << N;
    EXPECT_EQ("@", Lines[2].Tokens.front().Tok->Text) << N;
    EXPECT_EQ("d", Lines[2].Tokens.back().Tok->Text) << N;
  }
  // Long arguments ending the line are read whole: the class still follows
  // its decorator.
  ParsedSnippet P("@M({a: [" + repeat("b, ", 300) + "]})\nclass C {}\n",
                  styleFor(LK::JavaScript));
  // The line ends in the decorator's own closing parenthesis here, so nothing may end before the
  // class. The class head on the decorator's line, its closing brace and the end of the file make
  // three lines; the `{` as last token of the first one shows that the head was joined.
  const std::vector<UnwrappedLine> &Lines = P.Collector.Runs[0];
  ASSERT_EQ(3u, Lines.size());
  EXPECT_EQ("{", Lines[0].Tokens.back().Tok->Text);
}

// Reading each label as the body of the label before it would nest 3000 calls deep and might also
// raise the level each time. The checks on the levels rule out the second, reaching them the
// first.
TEST(UnwrappedLineParserTest, LongLabelRunsStayFlat) {
  // Consecutive case labels are read one after another, whatever their
  // number: each is a line of its own at the same level.
  const unsigned N = 3000;
  std::string Code = "void f() {\nswitch (x) {\n";
  for (unsigned I = 0; I < N; ++I)
    Code += "case " + std::to_string(I) + ":\n";
  Code += "  g();\n}\n}\n";
  ParsedSnippet P(Code, styleFor(LK::Cpp));
  const std::vector<UnwrappedLine> &Lines = P.Collector.Runs[0];
  // Two opening lines, N labels, the call, two closing braces and the end of the file: 2 + N + 1 +
  // 2 + 1 = N + 6.
  ASSERT_EQ(N + 6, Lines.size());
  for (unsigned I = 0; I < N; ++I) {
    // The three tokens are `case`, the number and the colon. The labels stand at level 1, the
    // level of the switch itself, since they are not indented against it.
    ASSERT_EQ(3u, Lines[2 + I].Tokens.size()) << I;
    EXPECT_EQ(1u, Lines[2 + I].Level) << I;
  }
  // The call follows the last label and is one level deeper than the labels, once and not once per
  // label.
  EXPECT_EQ(2u, Lines[N + 2].Level);
}

//===----------------------------------------------------------------------===//
// Annotated lines
//===----------------------------------------------------------------------===//

TEST(AnnotatedLineTest, OneTokenLine) {
  // Empty input still gives one line, which holds only the end-of-file token. It is the shortest
  // line an annotated line can be built from: its one token is both first and last, and both of
  // its links are null.
  ParsedSnippet P("", styleFor(LK::Cpp));
  AnnotatedLine Line(P.Collector.Runs[0][0]);
  EXPECT_EQ(Line.FirstToken, Line.LastToken);
  EXPECT_EQ(nullptr, Line.FirstToken->Prev);
  EXPECT_EQ(nullptr, Line.FirstToken->Next);
  EXPECT_TRUE(Line.ChildLines.empty());
  // The constructor only links tokens and builds nested lines. Deciding what kind of line it is
  // comes later, so the kind is still at its starting value.
  EXPECT_EQ(LineKind::Invalid, Line.Kind);
}

TEST(AnnotatedLineTest, LinksTokensAndBuildsChildLines) {
  ParsedSnippet P("f([] { a(); }, [] { b(); c(); });", styleFor(LK::Cpp));
  // The unwrapped line stays with the collector. The annotated line is built from it but links the
  // same token objects, so tokens found through the snippet can be compared with it by address.
  const UnwrappedLine &Unwrapped = P.Collector.Runs[0][0];
  AnnotatedLine Line(Unwrapped);
  EXPECT_EQ(0u, Line.Level);
  EXPECT_TRUE(Line.MustBeDeclaration);

  // The chain follows the line's tokens in order.
  std::string Texts;
  // Walks forward through Next and checks at each step that the neighbour's Prev leads back. A
  // null Next ends the walk, so the text compared afterwards also shows that the chain stops at
  // the semicolon.
  for (FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next) {
    if (Tok->Next) {
      EXPECT_EQ(Tok, Tok->Next->Prev);
    }
    Texts += Tok->Text.str() + " ";
  }
  // Each `{` is followed directly by its `}`: the lambdas' statements are no part of this chain
  // but have chains of their own in the nested lines.
  EXPECT_EQ("f ( [ ] { } , [ ] { } ) ; ", Texts);
  EXPECT_EQ(";", Line.LastToken->Text);

  // Child lines in token order, listed by the line and by their token.
  FormatToken *First = P.token("{", 0), *Second = P.token("{", 1);
  // One statement in the first lambda and two in the second: the line lists all three, while each
  // brace lists only its own.
  ASSERT_EQ(3u, Line.ChildLines.size());
  ASSERT_EQ(1u, First->childLines().size());
  ASSERT_EQ(2u, Second->childLines().size());
  // The comparison is by address. The line and the brace refer to the same nested line and not to
  // two equal copies, so a change made through one is seen through the other.
  EXPECT_EQ(Line.ChildLines[0], First->childLines()[0]);
  EXPECT_EQ(Line.ChildLines[1], Second->childLines()[0]);
  EXPECT_EQ(Line.ChildLines[2], Second->childLines()[1]);
  EXPECT_EQ("a", Line.ChildLines[0]->FirstToken->Text);
  EXPECT_EQ("c", Line.ChildLines[2]->FirstToken->Text);
  EXPECT_EQ(1u, Line.ChildLines[2]->Level);
}

// Tokens outlive the annotated lines built over them, because each run builds new lines on the
// same tokens. A list left from the run before would point to lines that no longer exist.
TEST(AnnotatedLineTest, RebuildingReplacesStaleChildLines) {
  ParsedSnippet P("f([] { a(); });", styleFor(LK::Cpp));
  const UnwrappedLine &Unwrapped = P.Collector.Runs[0][0];
  FormatToken *Brace = P.token("{");
  FormatToken *FirstTok = P.token("f");

  // Stale entries from an earlier run: the brace's are replaced, the first
  // token's are left as they are.
  auto Stale = std::make_unique<AnnotatedLine>(P.Collector.Runs[0][1]);
  // Two stale entries make the outcomes distinct: appending would leave three, overwriting the
  // first would leave two, and only a real replacement leaves one. The tokens hold plain pointers
  // here, so the stale line stays owned by the test.
  Brace->addChildLine(Stale.get());
  Brace->addChildLine(Stale.get());
  FirstTok->addChildLine(Stale.get());
  {
    AnnotatedLine Line(Unwrapped);
    // The brace's node has nested lines, so building the line replaces its list. The first token
    // has none of its own and is not touched, which is why its stale entry is still there while
    // the line lives.
    ASSERT_EQ(1u, Brace->childLines().size());
    EXPECT_EQ(Line.ChildLines[0], Brace->childLines()[0]);
    ASSERT_EQ(1u, FirstTok->childLines().size());
    EXPECT_EQ(Stale.get(), FirstTok->childLines()[0]);
  }
  // Deleting the line leaves every token of it without child lines.
  EXPECT_TRUE(Brace->childLines().empty());
  EXPECT_TRUE(FirstTok->childLines().empty());
}

// A role belongs to its token, and the token lives as long as the snippet. Without a release when
// the line goes, the next run would find a role made for a layout that is over.
TEST(AnnotatedLineTest, DeletingReleasesLayoutRoles) {
  FormatStyle Style = styleFor(LK::Cpp);
  ParsedSnippet P("f(a, {b, c});", Style);
  {
    AnnotatedLine Line(P.Collector.Runs[0][0]);
    // Gives a role to both opening brackets, one inside the other, so the check covers more than
    // the first token met. The style is declared outside the block and outlives the roles made
    // with it.
    for (FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
      if (Tok->isOneOf(tok::l_paren, tok::l_brace))
        Tok->setLayoutRole(std::make_unique<CommaSeparatedList>(Style));
  }
  // Read after the line has been destroyed at the end of the inner block; the tokens themselves
  // are still alive in the snippet.
  EXPECT_EQ(nullptr, P.token("(")->layoutRole());
  EXPECT_EQ(nullptr, P.token("{")->layoutRole());
}

} // namespace

namespace {

// Nested #if/#else blocks double the runs per level; the runs stop at the
// parser's bound instead of trying every combination.
TEST(UnwrappedLineParserTest, NestedConditionalsStopAtTheRunBound) {
  std::string Code;
  // Each further `#if` stands in the `#else` branch of the one before. Trying every combination at
  // this depth would take 2 to the power of 2000 runs, so the test can only finish because of the
  // bound.
  const unsigned Depth = 2000;
  for (unsigned I = 0; I < Depth; ++I)
    Code += "#if A\nint a;\n#else\nint b;\n";
  for (unsigned I = 0; I < Depth; ++I)
    Code += "#endif\n";
  linedump::ParsedSnippet P(Code, tresk::format::getOVRAStyle());
  size_t Runs = P.dumps().size();
  // Stopping at the bound must not mean giving up: at least one alternative branch still has to
  // get its run. The upper check leaves room for one run beyond MaxRuns.
  EXPECT_GE(Runs, 2u);
  EXPECT_LE(Runs, tresk::format::UnwrappedLineParser::MaxRuns + 1);

  // A few levels stay well inside the bound: every combination is tried.
  std::string Small;
  for (unsigned I = 0; I < 3; ++I)
    Small += "#if A\nint a;\n#else\nint b;\n";
  for (unsigned I = 0; I < 3; ++I)
    Small += "#endif\n";
  linedump::ParsedSnippet Q(Small, tresk::format::getOVRAStyle());
  // Three levels of two branches make 2 * 2 * 2 = 8 runs. Only four of them can differ, since an
  // outer `#if` branch contains no further conditional, but the repeated combinations are counted
  // and run all the same.
  EXPECT_EQ(Q.dumps().size(), 8u);
}

} // namespace

namespace {

// The section test walks each line once per run of comments; these runs
// finish a line in the middle, so the walk must start over on the new one.
TEST(UnwrappedLineParserTest, CommentSectionsAcrossFinishedLines) {
  // In the first row `// d`, indented by two, joins `// c`, while `// e` at column 0 does not go
  // on with it. In the second the empty line ends the trailing section, and `// w` opens a line
  // that `// v` joins, although both follow the same statement. In the last row the code before
  // the comment is a `{` at the end of its input line: `// y` is measured against the comment
  // after that brace, and the list's element still follows on the same line.
  checkCases({
      {"a blank line ends one section and starts the next",
       LK::Cpp,
       "// a\n// b\n\n// c\n  // d\n// e\nint x;\n",
       {"0d: // a // b\n0d: // c // d\n0d: // e\n0d: int x ;\n0d: <eof>\n"}},
      {"comments after a trailing section open their own line",
       LK::Cpp,
       "int a; // x\n       // y\n       // z\n\n// w\n   // v\nint b;\n",
       {"0d: int a ; // x // y // z\n0d: // w // v\n0d: int b ;\n"
        "0d: <eof>\n"}},
      {"a brace followed by a comment is the reference",
       LK::Cpp,
       "int a[] = { // x\n            // y\n  1};\n",
       {"0d: int a [ ] = { // x // y 1 } ;\n0d: <eof>\n"}},
  });
}

} // namespace
