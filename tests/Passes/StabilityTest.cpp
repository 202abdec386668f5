// Formatting the formatter's own output must change nothing: editors format
// on every save. Each case gives an input, the expected first output, and
// checks that a second run leaves that output as it is; the inputs are the
// shapes where an earlier layout moved on the next run.

#include "Passes/IncludeSorter.h"
#include "Passes/Reformat.h"

#include "GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using LK = FormatStyle::LanguageKind;

std::string formatOnce(const std::string &Code, const FormatStyle &Style) {
  return formatWhole(Code, Style);
}

// Each table: the first output, and that it comes back unchanged.
void checkStable(const std::vector<GoldenCase> &Cases) { checkGolden(Cases); }

FormatStyle ovra() { return getOVRAStyle(); }

FormatStyle google4() {
  FormatStyle Style = getGoogleStyle(LK::Cpp);
  Style.IndentWidth = 4;
  return Style;
}

FormatStyle javaScript() {
  FormatStyle Style = getOVRAStyle();
  Style.Language = LK::JavaScript;
  return Style;
}

// Comments that end a statement's line stay on it: broken off, they would
// stand on a line of their own and be indented as a comment line next time.
TEST(StabilityTest, CommentsAfterAStatementStayOnItsLine) {
  checkStable({
      {"block and line comment after a call", ovra(),
       "void f() {\n"
       "  g(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, "
       "bbbbbbbbbbbbbbbbbbbbbbbbbb); /* b */ // cccccccccc\n"
       "}\n",
       "void f() {\n"
       "  g(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,\n"
       "    bbbbbbbbbbbbbbbbbbbbbbbbbb); /* b */ // cccccccccc\n"
       "}\n"},
      {"in the body of an if without braces", ovra(),
       "void f() {\n"
       "  if (x)\n"
       "    g(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, "
       "bbbbbbbbbbbbbbbbbbbbbbbbbb); /* b */ // cccccccccc\n"
       "  h();\n"
       "}\n",
       "void f() {\n"
       "  if (x)\n"
       "    g(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,\n"
       "      bbbbbbbbbbbbbbbbbbbbbbbbbb); /* b */ // cccccccccc\n"
       "  h();\n"
       "}\n"},
      {"two block comments", ovra(),
       "extern int copywin(const WINDOW *, WINDOW *, int, int, int, int, "
       "int); /* implemented */ /* implemented:EXT_SP_FUNC */\n",
       "extern int copywin(const WINDOW *, WINDOW *, int, int, int, int,\n"
       "                   int); /* implemented */ /* implemented:EXT_SP_FUNC "
       "*/\n"},
      // The block comment has blanks to split at; split, it would force the
      // line comment after it onto a line it cannot take.
      {"a block comment with a line comment after it is not split", ovra(),
       "int   x  =  1; /* bbbbbbbbbbbbbbbbbbbbbbb "
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb */ // cccccc\n",
       "int x =\n"
       "    1; /* bbbbbbbbbbbbbbbbbbbbbbb "
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb */ // cccccc\n"},
      // With no code before them the comments are a comment line: they
      // break between them and split as anywhere else.
      {"a line of comments alone breaks between them", ovra(),
       "void f() {\n"
       "  /* aaaaaaaaaaabbbbbbbbbbbbbbbcccccccccccccccddddd */ "
       "/* dddddddddeeeeeeeeeeeeeeffff */ // x\n"
       "}\n",
       "void f() {\n"
       "  /* aaaaaaaaaaabbbbbbbbbbbbbbbcccccccccccccccddddd */\n"
       "  /* dddddddddeeeeeeeeeeeeeeffff */ // x\n"
       "}\n"},
      {"a line of comments alone splits its block comment", ovra(),
       "void f() {\n"
       "  /* aaaaaaaaaaa bbbbbbbbbbbbbbb ccccccccccccccc dddddddddddddd "
       "eeeeeeeeeeeeee ffff */ // x\n"
       "}\n",
       "void f() {\n"
       "  /* aaaaaaaaaaa bbbbbbbbbbbbbbb ccccccccccccccc dddddddddddddd "
       "eeeeeeeeeeeeee\n"
       "   * ffff */ // x\n"
       "}\n"},
  });
}

// A directive's last line gets no backslash, so a trailing block comment
// that fits the full limit there is not split before its "*/".
TEST(StabilityTest, BlockCommentEndingADirective) {
  FormatStyle Narrow = getOVRAStyle();
  Narrow.ColumnLimit = 22;
  FormatStyle NarrowUnaligned = Narrow;
  NarrowUnaligned.AlignEscapedNewlines =
      FormatStyle::EscapedNewlineAlignmentStyle::DontAlign;
  FormatStyle Tabs = getMozillaStyle();
  Tabs.ColumnLimit = 40;
  Tabs.UseTab = FormatStyle::UseTabStyle::ForIndentation;
  checkStable({
      {"fits the full limit", ovra(),
       "#define DT_MIPS_INTERFACE_SIZE 0x7000002c /* Size of the .interface "
       "section. */\n"
       "int x;\n",
       "#define DT_MIPS_INTERFACE_SIZE 0x7000002c /* Size of the .interface "
       "section. */\n"
       "int x;\n"},
      {"fits the full limit at the end of the text", ovra(),
       "#define DT_MIPS_INTERFACE_SIZE 0x7000002c /* Size of the .interface "
       "section. */\n",
       "#define DT_MIPS_INTERFACE_SIZE 0x7000002c /* Size of the .interface "
       "section. */\n"},
      {"the directive goes on after the comment", ovra(),
       "#define DT_MIPS_INTERFACE_SIZE 0x7000002c /* Size of the .interface "
       "section. */ \\\n"
       "  + 1\n",
       "#define DT_MIPS_INTERFACE_SIZE                                        "
       "         \\\n"
       "  0x7000002c /* Size of the .interface section. */                  "
       "           \\\n"
       "      + 1\n"},
      {"too long even for the full limit", ovra(),
       "#define MAGIC 0x0001000 /* Dont check for compressed files and many "
       "other things like that */\n",
       "#define MAGIC                                                         "
       "         \\\n"
       "  0x0001000 /* Dont check for compressed files and many other things "
       "like that \\\n"
       "             */\n"},
      // Nor does it cost the room of a backslash: charged for it, the
      // comment ending at 22 would lose to one split at 11 whose first line
      // ends at 21, and the next run would break the body instead.
      {"a narrow body ending with the comment at the full limit", Narrow,
       "#define GNUTLS_PKCS11_TOKEN_RNG (1<<2) /* CKF_RNG */\n",
       "#define GNUTLS_PKCS11_TOKEN_RNG \\\n"
       "  (1                            \\\n"
       "   << 2) /* CKF_RNG */\n"},
      {"the same without aligned backslashes", NarrowUnaligned,
       "#define GNUTLS_PKCS11_TOKEN_RNG (1<<2) /* CKF_RNG */\n",
       "#define GNUTLS_PKCS11_TOKEN_RNG \\\n"
       "  (1 \\\n"
       "   << 2) /* CKF_RNG */\n"},
      // Measured where it goes: read at 40 the comment is 35 wide and would
      // end at 39 on the body's line, but there its tab runs from 34 to 40,
      // and the comment ends at 43: it is not kept whole as written, and
      // its blanks before the end compress to one, which fits.
      {"a tab that reaches past the limit where the comment goes", Tabs,
       "#define ETH_ALEN\t6\t\t/* Octets in one ethernet addr\t */\n",
       "#define ETH_ALEN                       \\\n"
       "  6 /* Octets in one ethernet addr */\n"},
  });
}

// An all-capital name of five or more characters alone before a line break
// is read as a macro line of its own. Where the layout breaks after such a
// name at the start of a line, the rest is laid out as that line of its own:
// at the line's indent, broken as it will be on the next run.
TEST(StabilityTest, LeadingMacroNameBrokenOffStandsAlone) {
  FormatStyle Gnu = getGNUStyle();
  Gnu.ColumnLimit = 22;
  Gnu.AlignEscapedNewlines =
      FormatStyle::EscapedNewlineAlignmentStyle::DontAlign;
  FormatStyle GnuAligned = Gnu;
  GnuAligned.AlignEscapedNewlines =
      FormatStyle::EscapedNewlineAlignmentStyle::Left;
  FormatStyle Mozilla = getMozillaStyle();
  Mozilla.ColumnLimit = 30;
  FormatStyle Narrow24 = ovra();
  Narrow24.ColumnLimit = 24;
  // Broken before its operators, the expression starting with the name
  // indents its later operands; the line of its own starts at the indent.
  const std::string Operands =
      "XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR";
  checkStable({
      {"before a broken operator", Gnu, "void f() {\n  " + Operands + ";\n}\n",
       "void\nf ()\n{\n"
       "  XML_PARSE_NOENT\n"
       "  | XML_PARSE_DTDLOAD\n"
       "      | XML_PARSE_DTDATTR;\n"
       "}\n"},
      {"in a narrow directive's body", Gnu,
       "#define OPTIONS \\\n  " + Operands + "\n",
       "#define OPTIONS \\\n"
       "  XML_PARSE_NOENT \\\n"
       "  | XML_PARSE_DTDLOAD \\\n"
       "      | XML_PARSE_DTDATTR\n"},
      {"in a narrow directive's body, backslashes aligned", GnuAligned,
       "#define OPTIONS \\\n  " + Operands + "\n",
       "#define OPTIONS       \\\n"
       "  XML_PARSE_NOENT     \\\n"
       "  | XML_PARSE_DTDLOAD \\\n"
       "      | XML_PARSE_DTDATTR\n"},
      {"macro name then a declaration", ovra(),
       "_GLIBCXX_DEFAULT_ABI_TAG _GLIBCXX_STRING_CONSTEXPRXX inline "
       "basic_string<wchar_t> foo(const wchar_t *__str, size_t __len);\n",
       "_GLIBCXX_DEFAULT_ABI_TAG\n"
       "_GLIBCXX_STRING_CONSTEXPRXX inline basic_string<wchar_t>\n"
       "foo(const wchar_t *__str, size_t __len);\n"},
      // Nor does the rest fit a line: it is annotated as a line of its own,
      // where the return type's break is not required in a class, and
      // breaking after "(" costs less than after the return type.
      {"the rest does not fit a line of its own", Mozilla,
       "class vector {\n"
       "  _GLIBCXX_NODISCARD _GLIBCXX20_CONSTEXPR\n"
       "  reference\n"
       "  operator[](size_type __n) _GLIBCXX_NOEXCEPT\n"
       "  {\n"
       "    return x;\n"
       "  }\n"
       "};\n",
       "class vector\n"
       "{\n"
       "  _GLIBCXX_NODISCARD\n"
       "  _GLIBCXX20_CONSTEXPR\n"
       "  reference operator[](\n"
       "    size_type __n)\n"
       "    _GLIBCXX_NOEXCEPT\n"
       "  {\n"
       "    return x;\n"
       "  }\n"
       "};\n"},
      // A line the joiner closed an empty block with is not laid out apart:
      // the next run annotates the rest without the "}" and joins it again.
      {"the rest does not fit, an empty body joined to it", Narrow24,
       "struct S {\n  _GLIBCXX_CONSTEXPR _Base_bitset() _GLIBCXX_NOEXCEPT {}\n"
       "};\n",
       "struct S {\n"
       "  _GLIBCXX_CONSTEXPR\n"
       "  _Base_bitset()\n"
       "      _GLIBCXX_NOEXCEPT {\n"
       "  }\n"
       "};\n"},
      {"a macro line written alone stays alone", ovra(),
       "__BEGIN_DECLS\nint f();\n", "__BEGIN_DECLS\nint f();\n"},
      {"the rest fits a line of its own", ovra(),
       "ABCDE aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaa;\n",
       "ABCDE\n"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaa;\n"},
      {"in a block", ovra(),
       "struct S {\n"
       "  UINT8 arith_ac_K[NUM_ARITH_TBLS]; /* Kx values for AC arith-coding "
       "tables xx */\n"
       "};\n",
       "struct S {\n"
       "  UINT8\n"
       "  arith_ac_K[NUM_ARITH_TBLS]; /* Kx values for AC arith-coding tables "
       "xx */\n"
       "};\n"},
      // A shorter name is no macro line: the rest is a continuation.
      {"a four-letter name", ovra(),
       "ABCD aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaa;\n",
       "ABCD\n"
       "    aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaa;\n"},
  });
}

// A macro call standing alone on its line is a line of its own, also after
// a line holding several calls: otherwise every call after it joins that
// line, and a line broken between them falls apart on the next run.
TEST(StabilityTest, MacroCallsWithoutSemicolonsStayOnTheirLines) {
  checkStable({
      {"calls after two on one line", ovra(),
       "DEFOP(+, plus) DEFOP(-, minus)\nDEFOP(*, mul)\nDEFOP(/, div)\n"
       "int x;\n",
       "DEFOP(+, plus) DEFOP(-, minus)\nDEFOP(*, mul)\nDEFOP(/, div)\n"
       "int x;\n"},
      {"in a function body", getGNUStyle(),
       "void f() {\n  TRACE(a) TRACE(b)\n  TRACE(c)\n  g();\n}\n",
       "void\nf ()\n{\n  TRACE (a) TRACE (b)\n  TRACE (c)\n  g ();\n}\n"},
      {"after a comment and a call", ovra(),
       "/* c */ DEFOP(a, x)\nDEFOP(b, y)\nint z;\n",
       "/* c */ DEFOP(a, x)\nDEFOP(b, y)\nint z;\n"},
      // A lower-case call, or one that goes on after its parenthesis, is no
      // macro line.
      {"a lower-case call", ovra(), "DEFOP(a) DEFOP(b)\nfoo(c)\nint x;\n",
       "DEFOP(a) DEFOP(b) foo(c) int x;\n"},
      {"a call continued on the next line", ovra(),
       "DEFOP(a) DEFOP(b)\nDEFOP(c) x;\n", "DEFOP(a) DEFOP(b) DEFOP(c) x;\n"},
  });
}

// "NAME(x)(...)" is a call or a declarator, not an annotation before a
// declaration: no break is forced after "NAME(x)", which on the next run
// would stand alone and be read as a macro line.
TEST(StabilityTest, NoAnnotationBeforeAParenthesis) {
  checkStable({
      {"function pointer member", ovra(),
       "struct S {\n"
       "  JSAMPARRAY (*alloc_sarray) (j_common_ptr cinfo, int pool_id, "
       "JDIMENSION samplesperrow, JDIMENSION numrows);\n"
       "};\n",
       "struct S {\n"
       "  JSAMPARRAY (*alloc_sarray)(j_common_ptr cinfo, int pool_id,\n"
       "                             JDIMENSION samplesperrow, JDIMENSION "
       "numrows);\n"
       "};\n"},
      {"function named by a macro, no column limit", getWebKitStyle(),
       "NCURSES_EXPORT(NCURSES_CONST char *) NCURSES_SP_NAME(unctrl) "
       "(SCREEN*, chtype);\n",
       "NCURSES_EXPORT(NCURSES_CONST char*)\n"
       "NCURSES_SP_NAME(unctrl)(SCREEN*, chtype);\n"},
  });
}

// A comment split after a word that does not fit leaves its line too long;
// that excess counts, so the layout makes room for the comment instead of
// splitting off its "*/".
TEST(StabilityTest, SplitCommentKeepsItsExcess) {
  checkStable({
      {"trailing block comment after a long declaration", getMozillaStyle(),
       "int copywin(const WINDOW *, WINDOW *, int, int, int, int, int, int, "
       "int); /* implemented */\n",
       "int\n"
       "copywin(const WINDOW*,\n"
       "        WINDOW*,\n"
       "        int,\n"
       "        int,\n"
       "        int,\n"
       "        int,\n"
       "        int,\n"
       "        int,\n"
       "        int); /* implemented */\n"},
  });
}

// A word reflowed from a block comment's last line is followed by the rest
// of that line, not by its "*/": measured with it, a word that fits is not
// joined, and the lines written from the comment's own lines come out longer
// than those the next run writes from them.
TEST(StabilityTest, WordJoinedFromABlockCommentsLastLine) {
  FormatStyle Style = getOVRAStyle();
  Style.ColumnLimit = 22;
  FormatStyle Limit20 = getOVRAStyle();
  Limit20.ColumnLimit = 20;
  checkStable({
      {"lines left of the comment's start", Style,
       "struct s {\n"
       "  long    msgid; /* The sequence number for the message.  This\n"
       "      exact value will be reported back in the\n"
       "      response to this request if it is a command.\n"
       "      If it is a response, this will be used as\n"
       "      the sequence value for the response.  */\n"
       "};\n",
       "struct s {\n"
       "  long msgid; /* The\n"
       "   sequence number for\n"
       "   the message.  This\n"
       "   exact value will be\n"
       "   reported back in\n"
       "   the response to\n"
       "   this request if it\n"
       "   is a command. If it\n"
       "   is a response, this\n"
       "   will be used as the\n"
       "   sequence value for\n"
       "   the response.  */\n"
       "};\n"},
      // Only blanks after the word: the "*/" follows it, and would not fit.
      {"the last word before the closer", Limit20,
       "/* aaaa bbbb cccc dddd\n   eeeeeeeeeee  */\n",
       "/* aaaa bbbb cccc\n   dddd\n   eeeeeeeeeee  */\n"},
  });
}

// Where a trailing comment starts with no room left to split it, it is left
// whole; once split where there was room, its lines must not be weighed one
// by one there, or the next run moves the code to make room for them.
TEST(StabilityTest, CommentSplitWhereThereWasRoomStaysThere) {
  FormatStyle Style = getChromiumStyle(LK::Cpp);
  Style.ColumnLimit = 22;
  const std::string Split = "void g() {\n"
                            "  const _Return& __r _IsUnused =\n"
                            "      __f();  // require\n"
                            "              // operator()\n"
                            "              // member\n"
                            "              // function\n"
                            "}\n";
  checkStable({
      {"split on the first run", Style,
       "void g() {\n"
       "  const _Return& __r _IsUnused = __f();// require operator() member "
       "function\n"
       "}\n",
       Split},
      {"already split", Style, Split, Split},
  });
}

// A section with no room to split is weighed as its lines joined only where
// that costs more than its lines: joined, how far past the limit its lines
// start is paid once, and the section would be drawn further right.
TEST(StabilityTest, CommentSectionWithNoRoomKeepsTheExcessOfItsLines) {
  FormatStyle Style = ovra();
  Style.ColumnLimit = 20;
  FormatStyle Mozilla = getMozillaStyle();
  Mozilla.ColumnLimit = 13;
  checkStable({
      {"two lines past the limit", Style,
       "void f() {\n"
       "  Objects.requireNonNull(function);  // explicit check required in "
       "case\n"
       "                                     // table is empty.\n"
       "}\n",
       "void f() {\n"
       "  Objects.requireNonNull(\n"
       "      function); // explicit check required in case\n"
       "                 // table is empty.\n"
       "}\n"},
      // Joined, a line loses its leading blanks: a tab there would make
      // the joined line longer than the lines it joins.
      {"a later line starting with a tab", Mozilla,
       "void g() {\n"
       "  x = aaaa + bbbb; // dddd\n"
       "                   // \t member ccc\n"
       "}\n",
       "void\n"
       "g()\n"
       "{\n"
       "  x =\n"
       "    aaaa +\n"
       "    bbbb; // dddd\n"
       "          // \t member ccc\n"
       "}\n"},
  });
}

FormatStyle listEndStyle() {
  FormatStyle Style = ovra();
  Style.ColumnLimit = 30;
  Style.ReflowComments = false;
  return Style;
}

// A namespace's end comment stays on its brace's line even where the
// braces do not pair (the parser reads the last brace as a list's): moved
// below, the comment no longer ends the namespace, and the next run writes
// one again.
TEST(StabilityTest, CommentsAfterBracesTheParserTakesForAList) {
  FormatStyle Style = ovra();
  Style.ColumnLimit = 16;
  checkStable({
      {"brace after a stray #endif", Style,
       "{\nnamespace n {\n{\n}\n#endif\n} // namespace n\nX\n",
       "{\n"
       "  namespace n {\n"
       "  {\n"
       "  }\n"
       "#endif\n"
       "  } // namespace n\n"
       "  X\n"},
      // The comment after a list's opening brace may still go below it;
      // kept there, the rest of the list could not be laid out at all.
      {"comment after an opening brace", getChromiumStyle(LK::Cpp),
       "    {\n      // c\n      : f(a,\n\t\t b)\n    };\n",
       "{\n"
       "  // c\n"
       "  : f(a, b)\n"
       "};\n"},
      // Nor does the rule hold for a list's closing brace after other
      // tokens of its line: the comment goes below rather than the list
      // being broken for it.
      {"comment after a list's closing brace", listEndStyle(),
       "void f() {\n  x = {1, 2} // eeeeeeeeeeeeeeeeeeee\n  ;\n}\n",
       "void f() {\n"
       "  x = {1, 2}\n"
       "  // eeeeeeeeeeeeeeeeeeee\n"
       "  ;\n"
       "}\n"},
  });
}

// A required break after a leading macro name (here after a return type)
// sets the name apart as a line of its own on the next run: the rest is
// laid out and joined with its body as it will be then.
TEST(StabilityTest, RestOfALineAfterALeadingMacroName) {
  FormatStyle WebKit28 = getWebKitStyle();
  WebKit28.ColumnLimit = 28;
  FormatStyle WebKit30 = getWebKitStyle();
  WebKit30.ColumnLimit = 30;
  FormatStyle Narrow30 = ovra();
  Narrow30.ColumnLimit = 30;
  FormatStyle Google30 = getGoogleStyle(LK::Cpp);
  Google30.ColumnLimit = 30;
  FormatStyle WebKit44 = getWebKitStyle();
  WebKit44.ColumnLimit = 44;
  FormatStyle Google36 = getGoogleStyle(LK::Cpp);
  Google36.ColumnLimit = 36;
  FormatStyle Mozilla40 = getMozillaStyle();
  Mozilla40.ColumnLimit = 40;
  FormatStyle Narrow40 = ovra();
  Narrow40.ColumnLimit = 40;
  FormatStyle Deep = ovra();
  Deep.IndentWidth = 200;
  Deep.ColumnLimit = 100;
  const std::string In(200, ' ');
  FormatStyle Google49 = getGoogleStyle(LK::Cpp);
  Google49.ColumnLimit = 49;
  FormatStyle GNU42 = getGNUStyle();
  GNU42.ColumnLimit = 42;
  FormatStyle Narrow20 = ovra();
  Narrow20.ColumnLimit = 20;
  FormatStyle Narrow32 = ovra();
  Narrow32.ColumnLimit = 32;
  FormatStyle Mozilla20 = getMozillaStyle();
  Mozilla20.ColumnLimit = 20;
  FormatStyle GNU28 = getGNUStyle();
  GNU28.ColumnLimit = 28;
  checkStable({
      {"constructor and short function", getGNUStyle(),
       "class A {\n"
       "  _GLIBCXX_CONSTEXPR A() _GLIBCXX_NOEXCEPT : _M_w() { }\n"
       "  NCURSES_COLOR_T foreground() const { return getcolor(0); }\n"
       "};\n",
       "class A\n"
       "{\n"
       "  _GLIBCXX_CONSTEXPR\n"
       "  A () _GLIBCXX_NOEXCEPT : _M_w () {}\n"
       "  NCURSES_COLOR_T\n"
       "  foreground () const { return getcolor (0); }\n"
       "};\n"},
      // The break after the call does not count as the first break of the
      // line: the rest's own first break costs as much as on its own line.
      {"after a macro call, in a function body", WebKit28,
       "void f() {\n  X(aaaa, bbbb) SEP X(cccc, dddd) SEP X(eeee, ffff) SEP\n"
       "}\n",
       "void f()\n{\n    X(aaaa, bbbb)\n    SEP X(cccc, dddd) SEP X(\n"
       "        eeee, ffff) SEP\n}\n"},
      {"after a macro call, in a directive", WebKit30,
       "#define M X(aaaa, bbbb) SEP X(cccc, dddd) SEP X(eeee, ffff) SEP\n",
       "#define M                    \\\n"
       "    X(aaaa, bbbb)            \\\n"
       "    SEP X(cccc, dddd) SEP X( \\\n"
       "        eeee, ffff) SEP\n"},
      // Ending the directive, the rest set apart is its last line on the
      // next run: no backslash follows it, and the full limit holds.
      {"after a macro call, ending a directive", WebKit44,
       "#define M X(aaaa, bbbb) SEP X(cccc, dddd) SEP X(eeee, ffff) SEP\n",
       "#define M                                  \\\n"
       "    X(aaaa, bbbb)                          \\\n"
       "    SEP X(cccc, dddd) SEP X(eeee, ffff) SEP\n"},
      {"after a macro call, ending a directive with parameters", Google36,
       "#define M(x) DECL(x) int x##_a(int aaaa, int bbbb) SEP\n",
       "#define M(x) \\\n"
       "  DECL(x)    \\\n"
       "  int x##_a(int aaaa, int bbbb) SEP\n"},
      // Only the rest on the directive's last line gets the full limit, and
      // only where it fits there whole.
      {"after macro calls, a directive line before its last", Narrow32,
       "#define M(x) DECL(x) int x##_a(int aaaa, int bbbb);  \\\n"
       "  FOO(x) BAR(y) int x##_b(int aaaa, int bbbb);\n",
       "#define M(x)                   \\\n"
       "  DECL(x)                      \\\n"
       "  int x##_a(int aaaa,          \\\n"
       "            int bbbb);         \\\n"
       "  FOO(x)                       \\\n"
       "  BAR(y)                       \\\n"
       "  int x##_b(int aaaa, int bbbb);\n"},
      {"after a macro call, ending a directive, too wide to fit", Narrow20,
       "#define M X(aaaa, bbbb) SEP X(cccc, dddd) SEP X(eeee, ffff) SEP\n",
       "#define M          \\\n"
       "  X(aaaa, bbbb)    \\\n"
       "  SEP X(cccc,      \\\n"
       "        dddd)      \\\n"
       "      SEP X(eeee,  \\\n"
       "            ffff)  \\\n"
       "          SEP\n"},
      // The next run splits off a capitalized name after the calls only if
      // it has 5 characters or more, and a call only before a token that
      // can begin a line.
      {"after macro calls, a short capitalized name", Mozilla20,
       "X(aaaa, bbbb) SEP X(cccc, dddd) SEP X(eeee, ffff) SEP FOO(a) int "
       "foooo(int aaaaaaa, int bbbbbbbb);\n",
       "X(aaaa, bbbb)\nSEP X(cccc,\n      dddd) SEP\n  X(eeee, ffff) SEP\n"
       "  FOO(a) int foooo(\n    int aaaaaaa,\n    int bbbbbbbb);\n"},
      {"after macro calls, an assignment", GNU28,
       "X(aaaa, bbbb) FOO(cccc) = ddddddddd(eeeeeeee, ffffffff);\n",
       "X (aaaa, bbbb)\nFOO (cccc)\n    = ddddddddd (eeeeeeee,\n"
       "                 ffffffff);\n"},
      // The next run annotates the rest as a line of its own: its function
      // name gets the return-type break, its operands their own scopes.
      {"after a macro call, a function's return type", Mozilla40,
       "DEPRECATED(msg) int fooooo(int aaaaaaaa, int bbbbbbbbb, int "
       "ccccccccc);\n",
       "DEPRECATED(msg)\nint\nfooooo(int aaaaaaaa,\n       int bbbbbbbbb,\n"
       "       int ccccccccc);\n"},
      {"after a macro call, a member's return type", Narrow40,
       "class A {\n  DEPRECATED(\"use g\") virtual int fooooo(int aaaaaaaa, "
       "int bbbbbbbbb) const;\n};\n",
       "class A {\n  DEPRECATED(\"use g\")\n  virtual int\n"
       "  fooooo(int aaaaaaaa,\n         int bbbbbbbbb) const;\n};\n"},
      {"after a macro call, a member indented past the limit", Deep,
       "class A {\n  DEPRECATED(\"use g\") virtual int fooooo(int aaaaaaaa, "
       "int bbbbbbbbb) const;\n};\n",
       "class A {\n" + In + "DEPRECATED(\n" + In + "    \"use g\")\n" + In +
           "virtual int\n" + In + "fooooo(\n" + In + "    int aaaaaaaa,\n" +
           In + "    int bbbbbbbbb)\n" + In + "    const;\n};\n"},
      // Laid out apart, the rest keeps the empty line before it.
      {"after macro calls, a rest after an empty line", Narrow30,
       "void f() {\n  FOO(aaaa) BAR(bbbb)\n\n  * ppppppp = qqqqqqqqqqqqq + "
       "rrrrrrrrrrrrrrr;\n}\n",
       "void f() {\n  FOO(aaaa)\n  BAR(bbbb)\n\n  *ppppppp = qqqqqqqqqqqqq +\n"
       "             rrrrrrrrrrrrrrr;\n}\n"},
      // A rest that holds a comment stays in the line: the calls before it
      // are still broken off, each a line of its own on the next run.
      {"after macro calls, a comment before the rest", Google49,
       "X(aaaa, bbbb) DEPRECATED(\"m\") /* c */ int X(aaaa, bbbb) = 0;\n",
       "X(aaaa, bbbb)\nDEPRECATED(\"m\")\n/* c */ int X(aaaa, bbbb) = 0;\n"},
      // A rest that begins with a comment stays in the line: the calls
      // after the comment are still set apart at the line's indent.
      {"after macro calls, a rest that begins with a comment", GNU42,
       "class A {\n  A_B(1) C_D(2) /* c */ FOO(a) Q_PROPERTY(int v READ v) "
       "/* c */ fooooo(int aaaaaaaa, int bbbbbbbbb) + // c\n baz(cccc, dddd) "
       "int\n};\n",
       "class A\n{\n  A_B (1)\n  C_D (2)\n  /* c */ FOO (a)\n"
       "  Q_PROPERTY (int v READ v)\n  /* c */ fooooo (int aaaaaaaa,\n"
       "                  int bbbbbbbbb)\n      + // c\n"
       "      baz (cccc, dddd) int\n};\n"},
      // Nor does it continue the expression that began with the call.
      {"after a macro call, an expression", Narrow30,
       "void f() {\n  FOO(a) bar baz(cccc, dddd) + qqqqqqq(eeee, ffff);\n}\n",
       "void f() {\n  FOO(a)\n  bar baz(cccc, dddd) +\n"
       "      qqqqqqq(eeee, ffff);\n}\n"},
      // A call no wider than the continuation indent: a break after it does
      // not move the rest left of where it goes on, so it is not forced.
      {"after a short macro call, unbroken", Narrow30,
       "void f() {\n  _(a) bar baz(cccc, dddd) + qqqqqqq(eeee, ffff);\n}\n",
       "void f() {\n  _(a) bar baz(cccc, dddd) +\n"
       "      qqqqqqq(eeee, ffff);\n}\n"},
      // A rest that cannot start a line, or any rest in JavaScript, stays on
      // the call's line on the next run: it goes on as a continuation.
      {"after a macro call, a rest that cannot start a line", Google30,
       "void f() {\n  FOO(a) /* c */ < bar(cccc, dddd) + qqqqqqq(eeee, ffff);\n"
       "}\n",
       "void f() {\n  FOO(a)\n      /* c */ <\n      bar(cccc, dddd) +\n"
       "          qqqqqqq(eeee, ffff);\n}\n"},
      {"after a macro call, in JavaScript", javaScript(), "FOO() // c\n* /\n",
       "FOO() // c\n    * /\n"},
      // A comment before the call keeps the next run's line whole: the rest
      // goes on as a continuation.
      {"after a comment and a macro call", Narrow30,
       "void f() {\n  /* c */ FOO(a) bar baz(cccc, dddd) + qqqqqqq(eeee, "
       "ffff);\n}\n",
       "void f() {\n  /* c */ FOO(a)\n      bar baz(cccc, dddd) +\n"
       "      qqqqqqq(eeee, ffff);\n}\n"},
  });
}

// Each of several annotation macros at the start of a line is broken off,
// as each one will start the line on a later run.
TEST(StabilityTest, AnnotationsAfterAnnotations) {
  checkStable({
      {"a directive body of macro invocations", ovra(),
       "#define NARROW(X) \\\n"
       "    F32_ARG (X) F64_ARG (X) F128_ARG (X) F32X_ARG (X) F64X_ARG (X) "
       "F128X_ARG (X) F16X_ARG (X) F16Y_ARG (X) F16Z_ARG (X)\n",
       "#define NARROW(X)                                                     "
       "         \\\n"
       "  F32_ARG(X)                                                          "
       "         \\\n"
       "  F64_ARG(X)                                                          "
       "         \\\n"
       "  F128_ARG(X)                                                         "
       "         \\\n"
       "  F32X_ARG(X)                                                         "
       "         \\\n"
       "  F64X_ARG(X)                                                         "
       "         \\\n"
       "  F128X_ARG(X)                                                        "
       "         \\\n"
       "  F16X_ARG(X)                                                         "
       "         \\\n"
       "  F16Y_ARG(X)                                                         "
       "         \\\n"
       "  F16Z_ARG(X)\n"},
      {"no column limit, body on the directive's line", getWebKitStyle(),
       "#define RCFUNCS(F, C) FUNCS (F) FUNCS (C)\n",
       "#define RCFUNCS(F, C) \\\n"
       "    FUNCS(F)          \\\n"
       "    FUNCS(C)\n"},
      {"no column limit, only a trailing comment after it", getWebKitStyle(),
       "#define ACS_ULCORNER\tNCURSES_ACS('l') /* upper left corner */\n",
       "#define ACS_ULCORNER NCURSES_ACS('l') /* upper left corner */\n"},
      {"annotations on a line that fits stay on it", ovra(),
       "DEPRECATED(\"use g\") EXPORTED(1) int f();\n",
       "DEPRECATED(\"use g\") EXPORTED(1) int f();\n"},
  });
}

// A macro name after a leading annotation call starts a line, which the
// next run reads as a line of its own: what follows a break after it
// starts at the line's indent, not as a continuation.
TEST(StabilityTest, MacroNameAfterALeadingAnnotation) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 20;
  FormatStyle Narrow22 = ovra();
  Narrow22.ColumnLimit = 22;
  FormatStyle Narrow24 = ovra();
  Narrow24.ColumnLimit = 24;
  FormatStyle Narrow30 = ovra();
  Narrow30.ColumnLimit = 30;
  FormatStyle Narrow50 = ovra();
  Narrow50.ColumnLimit = 50;
  FormatStyle Narrow60 = ovra();
  Narrow60.ColumnLimit = 60;
  checkStable({
      {"broken after the name", Narrow,
       "class C {\n  M_ONE(a) M_NAME_ALONE\n  int x;\n};\n",
       "class C {\n  M_ONE(a)\n  M_NAME_ALONE\n  int x;\n};\n"},
      {"after a run of annotations", Narrow,
       "class C {\n  A_ONE(a) B_TWO(b) M_NAME_ALONE\n  int x;\n};\n",
       "class C {\n  A_ONE(a)\n  B_TWO(b)\n  M_NAME_ALONE\n  int x;\n};\n"},
      // A leading macro name broken off is a line of its own next time, and
      // so is a second one after it: the rest does not hang under it.
      {"after a leading macro name", Narrow,
       "class C {\n  M_ANNOT M_SECOND_NAME int_t fffffff();\n};\n",
       "class C {\n  M_ANNOT\n  M_SECOND_NAME\n  int_t fffffff();\n};\n"},
      // Broken off after the annotation before it, the name stands alone,
      // and the annotation after it starts a line on the next run.
      {"an annotation after the name", Narrow,
       "class C {\n  A_ONE(a) M_NAME_ALONE B_TWO(bbbbbbbb) int fffff();\n};\n",
       "class C {\n  A_ONE(a)\n  M_NAME_ALONE\n  B_TWO(bbbbbbbb)\n"
       "  int fffff();\n};\n"},
      {"calls and separators in a directive's body", Narrow22,
       "#define LIST(CODE, SEPARATOR) \\\n"
       "  BROTLI_ERROR_CODE(_, 0) SEPARATOR \\\n"
       "  BROTLI_ERROR_CODE(_ERROR_FORMAT_, -16) SEPARATOR\n",
       "#define LIST(         \\\n"
       "    CODE, SEPARATOR)  \\\n"
       "  BROTLI_ERROR_CODE(  \\\n"
       "      _, 0)           \\\n"
       "  SEPARATOR           \\\n"
       "  BROTLI_ERROR_CODE(  \\\n"
       "      _ERROR_FORMAT_, \\\n"
       "      -16)            \\\n"
       "  SEPARATOR\n"},
      // On the next run the first call is a line of its own and the name
      // starts the next line: the call after it is an annotation there.
      {"calls and separators on one line", Narrow30,
       "ERROR_CODE(aa, 1) SEPARATOR ERROR_CODE(bb, 2) SEPARATOR "
       "ERROR_CODE(cc, 3) SEPARATOR\n",
       "ERROR_CODE(aa, 1)\nSEPARATOR ERROR_CODE(bb, 2)\n"
       "SEPARATOR ERROR_CODE(cc, 3)\nSEPARATOR\n"},
      // The names between the calls stand alone too: what follows the last
      // one starts at the line's indent, not as a continuation.
      {"a comment after calls and separators", Narrow30,
       "ERROR_CODE(aa, 1) SEPARATOR ERROR_CODE(bb, 2) SEPARATOR /* c */ "
       "ERROR_CODE(cc, 3) SEPARATOR ERROR_CODE(dd, 4)\n",
       "ERROR_CODE(aa, 1)\nSEPARATOR ERROR_CODE(bb, 2)\nSEPARATOR\n"
       "/* c */ ERROR_CODE(cc, 3)\nSEPARATOR ERROR_CODE(dd, 4)\n"},
      // The next run reads the rest from the name on as a line of its own;
      // where that fits, it stays whole and no break follows the calls in it.
      {"the rest from the name fits", Narrow50,
       "class C {\n  A_ONE(a) M_NAME_ALONE B_TWO(bbbbbbbb) int fffff();\n};\n",
       "class C {\n  A_ONE(a)\n  M_NAME_ALONE B_TWO(bbbbbbbb) int fffff();\n"
       "};\n"},
      {"the rest from the name fits, calls after calls", Narrow60,
       "C_ONE(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa) SEPARATOR C_TWO(y) "
       "C_THREE(z) int fffff();\n",
       "C_ONE(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa)\n"
       "SEPARATOR C_TWO(y) C_THREE(z) int fffff();\n"},
      {"the rest from the name fits, in a directive", ovra(),
       "#define LIST(X) X_ENTRY(a, 1) SEPARATOR "
       "X_ENTRY(bbbbbbbbbbbbbbbbbbbbbbb, 2) SEPARATOR X_ENTRY(c, 3)\n",
       "#define LIST(X)" + std::string(64, ' ') + "\\\n  X_ENTRY(a, 1)" +
           std::string(64, ' ') +
           "\\\n  SEPARATOR X_ENTRY(bbbbbbbbbbbbbbbbbbbbbbb, 2) SEPARATOR "
           "X_ENTRY(c, 3)\n"},
      {"without a column limit every rest fits", getWebKitStyle(),
       "X_ENTRY(a, 1) SEPARATOR X_ENTRY(b, 2) SEPARATOR X_ENTRY(c, 3)\n",
       "X_ENTRY(a, 1)\nSEPARATOR X_ENTRY(b, 2) SEPARATOR X_ENTRY(c, 3)\n"},
      // A comment broken off before it leaves the call at the line's start.
      {"an annotation after a comment", Narrow24,
       "/* c */ BROTLI_ERROR_CODE(_ERROR_ALLOC_, -30) SEPARATOR\n",
       "/* c */\nBROTLI_ERROR_CODE(\n    _ERROR_ALLOC_, -30)\nSEPARATOR\n"},
      // After a template head the line stays one on the next run, and the
      // rest is continued.
      {"after a template head", Narrow,
       "template <class T> M_ONE(a) M_NAME_ALONE\nint fffffffff();\n",
       "template <class T>\nM_ONE(a)\nM_NAME_ALONE\n    int fffffffff();\n"},
  });
}

// The rest of a directive body of calls with too many break choices for
// the search at 24 columns.
static std::string callsTheSearchGivesUpOn() {
  std::string Calls;
  for (int I = 2; I != 24; ++I)
    Calls += "  BROTLI_ERROR_CODE(_ERROR_FORMAT_, NAME_" + std::to_string(I) +
             ", -" + std::to_string(I) + ") SEPARATOR \\\n";
  return Calls + "  BROTLI_ERROR_CODE(_ERROR_, UNREACHABLE, -31)\n";
}

// A directive body with too many break choices for the search keeps its
// breaks as written. A break forced after its leading annotation call would
// make the next run read the call as a line of its own and break it anew.
TEST(StabilityTest, BodyTheSearchGivesUpOnKeepsItsWrittenBreaks) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 24;
  std::string Code = "#define LIST(CODE, SEPARATOR) \\\n"
                     "  BROTLI_ERROR_CODE(_, 0) SEPARATOR \\\n*/ \\\n"
                     "  BROTLI_ERROR_CODE(_, 1) \\\n";
  Code += callsTheSearchGivesUpOn();
  const std::string Once = formatOnce(Code, Narrow);
  EXPECT_NE(Once.find("\n  BROTLI_ERROR_CODE(_, 0) SEPARATOR "),
            std::string::npos)
      << Once;
  EXPECT_EQ(formatOnce(Once, Narrow), Once);
}

// The lines nested in a body the search gives up on are laid out on their
// own: the break after a leading annotation call stays forced there.
TEST(StabilityTest, LinesNestedInABodyTheSearchGivesUpOnBreakAfterAnnotations) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 24;
  std::string Code = "#define LIST(CODE, SEPARATOR) \\\n"
                     "  BROTLI_ERROR_CODE(_, 0, [] { \\\n"
                     "    MY_API(x) void ffffffffffffffff(int a); \\\n"
                     "  }) SEPARATOR \\\n*/ \\\n"
                     "  BROTLI_ERROR_CODE(_, 1) \\\n";
  Code += callsTheSearchGivesUpOn();
  const std::string Once = formatOnce(Code, Narrow);
  EXPECT_NE(Once.find("\n    MY_API(x)    "), std::string::npos) << Once;
  EXPECT_NE(Once.find("\n    void    "), std::string::npos) << Once;
  EXPECT_EQ(formatOnce(Once, Narrow), Once);
}

// A line comment continuing a directive's trailing comment stands after the
// directive: it keeps the body on the directive's line, and no backslash is
// written before it (which would splice it into the comment above).
TEST(StabilityTest, CommentContinuingADirectiveComment) {
  checkStable({
      {"body stays on the directive's line", ovra(),
       "#define A 1 // c\n            // d\nint x;\n",
       "#define A 1 // c\n            // d\nint x;\n"},
      {"no column limit", getWebKitStyle(),
       "#define A \\\n  1 // c\n    // d\nint x;\n",
       "#define A \\\n    1 // c\n      // d\nint x;\n"},
  });
}

// Inside a directive a comment does not begin an escaped line: with the
// code after it broken off too, it would stand alone there, trail its line
// on the next run and be drawn back beside the token before it.
TEST(StabilityTest, CommentInADirectiveStaysBesideTheTokenBeforeIt) {
  FormatStyle Narrow = getOVRAStyle();
  Narrow.ColumnLimit = 20;
  FormatStyle NarrowWebKit = getWebKitStyle();
  NarrowWebKit.ColumnLimit = 18;
  FormatStyle Medium = getOVRAStyle();
  Medium.ColumnLimit = 30;
  checkStable({
      {"a lambda where the macro name goes", Narrow,
       "#define[&](int x) { /*c*/ return x; } A\n",
       "#define[&](        \\\n"
       "    int x){/*c*/   \\\n"
       "           return x; } A\n"},
      {"a comment between the items of a braced list", NarrowWebKit,
       "#define M { 0xff,0x02,/* long comment */0,0 }\n",
       "#define M                            \\\n"
       "    {                                \\\n"
       "        0xff,                        \\\n"
       "            0x02, /* long comment */ \\\n"
       "            0, 0                     \\\n"
       "    }\n"},
      {"a condition", Narrow, "#if AAAA && /*cc*/ BBBBBB\n#endif\n",
       "#if AAAA && /*cc*/ \\\n"
       "    BBBBBB\n"
       "#endif\n"},
      // After the break at "=" a break is due before what follows the
      // ";", but not before the comment: left free, the layout would keep
      // the whole line unbroken up to the comment.
      {"a comment after a statement's end", Medium,
       "#pragma x aaaaaaaaaaaa = 1; /*c*/ f(bbbbbbbbb)\n",
       "#pragma x aaaaaaaaaaaa =     \\\n"
       "    1; /*c*/ f(bbbbbbbbb)\n"},
  });
}

// A comment below a directive may continue the section of the comment
// above it, but its words are not joined up into that comment: the join
// would be written after the directive, and the words would become code.
TEST(StabilityTest, NoReflowAcrossADirective) {
  FormatStyle Narrow = getWebKitStyle();
  Narrow.ColumnLimit = 20;
  checkStable({
      {"a directive between the comments", Narrow,
       "int b; // namespace __debug\n#if X\n  // DR 1182.\nint a;\n#endif\n",
       "int b; // namespace\n       // __debug\n#if X\n       // DR 1182.\n"
       "int a;\n#endif\n"},
      {"a directive broken at the column limit", Narrow,
       "int b; // namespace __debug\n#if __cplusplus >= 201103L\n"
       "  // DR 1182.\nint a;\n#endif\n",
       "int b; // namespace\n       // __debug\n#if __cplusplus    \\\n"
       "    >= 201103L\n       // DR 1182.\nint a;\n#endif\n"},
      // Without the directive the words are joined as usual.
      {"no directive between them", Narrow,
       "int b; // namespace __debug\n  // DR 1182.\nint a;\n",
       "int b; // namespace\n       // __debug DR\n       // 1182.\n"
       "int a;\n"},
  });
}

// A comment line after a directive's trailing comment, at or right of that
// comment's column, is read as part of the directive. So a comment line
// that is not part of it does not pull that comment right by aligning with
// it (one left of it still aligns and joins the directive), and one that
// stands where the next code starts (or one indent right of a closing
// brace) belongs to that code, as it will stand there once laid out at its
// level's indent.
TEST(StabilityTest, CommentLineAfterADirectiveComment) {
  FormatStyle Wide = getOVRAStyle();
  Wide.IndentWidth = 8;
  checkStable({
      {"indented under the directive's comment", Wide,
       "void f() {\n#if A\nint a;\n#endif // A\n// next\nint b;\n}\n",
       "void f() {\n#if A\n        int a;\n#endif // A\n        // next\n"
       "        int b;\n}\n"},
      {"not aligned with the directive's comment", Wide,
       "void f() {\n#if A\nint a;\n#endif  // A\n  // next\nint b;\n}\n",
       "void f() {\n#if A\n        int a;\n#endif // A\n        // next\n"
       "        int b;\n}\n"},
      {"before a closing brace", Wide,
       "void f() {\n  g();\n#endif // A\n  // next\n}\n",
       "void f() {\n        g();\n#endif // A\n        // next\n}\n"},
      {"left of the directive's comment, it aligns with it", ovra(),
       "void f() {\n  g();\n#endif // A\n// next\n  h();\n}\n",
       "void f() {\n  g();\n#endif // A\n       // next\n  h();\n}\n"},
      {"aligned after a #define", ovra(), "#define X 1 // c\n   // d\nint y;\n",
       "#define X 1 // c\n            // d\nint y;\n"},
      {"several comment lines, the first continuing", Wide,
       "void f() {\n#endif // A\n       // more\n        // next\n"
       "        int b;\n}\n",
       "void f() {\n#endif // A\n       // more\n        // next\n"
       "        int b;\n}\n"},
      {"a continuation stays under the directive's comment", ovra(),
       "void f() {\n  g();\n#endif // A\n       // more\n  h();\n}\n",
       "void f() {\n  g();\n#endif // A\n       // more\n  h();\n}\n"},
      // Laid out under the directive's comment, the continuation may land
      // where the line's indent is: there it still continues the comment.
      {"a continuation in the column of the line's indent", google4(),
       "void f() {\n  switch (x) {\n  case 1:\n    g();\n#endif // A\n"
       "         // c\n  }\n}\n",
       "void f() {\n    switch (x) {\n        case 1:\n            g();\n"
       "#endif  // A\n        // c\n    }\n}\n"},
      {"block comments still align", ovra(),
       "#define A 1 /* a */\n   /* b */\nint x;\n",
       "#define A 1 /* a */\n            /* b */\nint x;\n"},
  });
}

// A comment line is laid out at its line's indent. Where the next code
// starts left of that indent (an access specifier, a label) the comment
// still belongs to its own line on the next run: it neither continues the
// comment above it nor joins a directive whose comment ends that line. Nor
// does it pull the comment above it to its indent.
TEST(StabilityTest, CommentLineAtItsIndent) {
  FormatStyle Wide = getOVRAStyle();
  Wide.IndentWidth = 8;
  FormatStyle Google = getGoogleStyle(LK::Cpp);
  checkStable({
      {"before an access specifier", Google,
       "class C {\n  int x;  // t\n  // c\n  public:\n  int y;\n};\n",
       "class C {\n  int x;  // t\n  // c\n public:\n  int y;\n};\n"},
      {"block comment after a directive's comment", Wide,
       "class C {\n#if A\n  g();\n#endif // A\n  /* c */\n  public:\n};\n",
       "class C {\n#if A\n        g();\n#endif // A\n        /* c */\n"
       "      public:\n};\n"},
      {"line comment after a directive's comment", Wide,
       "class C {\n#if A\n  g();\n#endif // A\n  // c\n  public:\n};\n",
       "class C {\n#if A\n        g();\n#endif // A\n        // c\n"
       "      public:\n};\n"},
      {"deeper than the next case label", Wide,
       "void f() {\nswitch (x) {\ncase 1:\n#define X 1 // d\n// c\n"
       "  case 2:\n  break;\n}\n}\n",
       "void f() {\n        switch (x) {\n        case 1:\n#define X 1 // d\n"
       "                // c\n        case 2:\n                break;\n"
       "        }\n}\n"},
      {"right of the directive's comment", Wide,
       "void f() {\n#if A\n  g();\n#endif // A\n      /* c */\n  h();\n}\n",
       "void f() {\n#if A\n        g();\n#endif // A\n        /* c */\n"
       "        h();\n}\n"},
  });
}

// A comment line between a label's trailing comment and the end of the
// block or another label stands at the label's level. One level deeper it
// would stand right of the label, and the next run would read it as
// continuing the label's comment.
TEST(StabilityTest, CommentLineAfterALabelBeforeTheBlockEnd) {
  checkStable({
      {"a goto label", ovra(), "int h() {\n  g();\nerr: // c1\n// c\n}\n",
       "int h() {\n  g();\nerr: // c1\n// c\n}\n"},
      {"a label in a nested block", getWebKitStyle(),
       "void f() {\n  if (a) {\n  err: // c1\n  // c\n  }\n}\n",
       "void f()\n{\n    if (a) {\n    err: // c1\n    // c\n    }\n}\n"},
      {"a case label", getGoogleStyle(LK::Cpp),
       "void f() {\n  switch (x) {\n  case 1:  // c1\n  // c\n  }\n}\n",
       "void f() {\n  switch (x) {\n    case 1:  // c1\n    // c\n  }\n}\n"},
      {"two comment lines", getGNUStyle(),
       "int h() {\nerr: // c1\n// c\n// d\n}\n",
       "int\nh ()\n{\nerr: // c1\n// c\n// d\n}\n"},
      {"before another label", getWebKitStyle(),
       "void f() {\n  while (b) {\nerr: // c1\n// c\n  lab:\n  }\n}\n",
       "void f()\n{\n    while (b) {\n    err: // c1\n    // c\n    lab:\n"
       "    }\n}\n"},
      // Comments that cannot continue the label's comment stay in the block.
      {"left of a comment continuing the label's", ovra(),
       "void f() {\nerr: // c1\n            // c\n  // c2\n}\n",
       "void f() {\nerr: // c1\n     // c\n  // c2\n}\n"},
      {"right of the label, continuing its comment", ovra(),
       "int h() {\nerr: // c1\n  // c\n}\n",
       "int h() {\nerr: // c1\n     // c\n}\n"},
      {"after a blank line", ovra(), "int h() {\nerr: // c1\n\n// c\n}\n",
       "int h() {\nerr: // c1\n\n  // c\n}\n"},
      {"after a label without a comment", ovra(), "int h() {\nerr:\n// c\n}\n",
       "int h() {\nerr:\n  // c\n}\n"},
      {"a block comment", ovra(), "int h() {\nerr: // c1\n/* c */\n}\n",
       "int h() {\nerr: // c1\n  /* c */\n}\n"},
  });
}

// A comment line counts as standing at its indent only where it and the
// next code both stand as laid out, measured with tabs expanded. A comment
// continuing the section above stands under that section's first comment
// and follows it when the group is aligned.
TEST(StabilityTest, CommentLineAtItsIndentOnlyWhenLaidOut) {
  FormatStyle Tabs = getOVRAStyle();
  Tabs.IndentWidth = 8;
  Tabs.TabWidth = 8;
  Tabs.UseTab = FormatStyle::UseTabStyle::ForIndentation;
  FormatStyle Google = getGoogleStyle(LK::Cpp);
  checkStable({
      {"section continued under a comment that moves", ovra(),
       "int bbbbbb; // c0\nint a; // c1\n       // c2\n",
       "int bbbbbb; // c0\nint a;      // c1\n            // c2\n"},
      {"section continued, then a block comment", Google,
       "int a; // c1\n       // c1b\n /* c */\n\nh();\n",
       "int a;  // c1\n        // c1b\n        /* c */\n\nh();\n"},
      {"next code not yet at its indent", ovra(),
       "int a; // c1\n// c\n    int z; // t\n",
       "int a; // c1\n       // c\nint z; // t\n"},
      {"indented with a tab", Tabs,
       "void f() {\nx = 1; /* b */\n  // c\n    int z; // t\n}\n",
       "void f() {\n\tx = 1; /* b */\n\t       // c\n\tint z; // t\n}\n"},
  });
}

// A comment continuing the section of a trailing comment is laid out under
// it. Standing where the next code starts (or one indent right of it) in
// the input does not split it off the trailing comments it is aligned with:
// split off, it kept its place while the section moved (and the comment
// after it stood apart), and on the next run it read as part of the group.
TEST(StabilityTest, SectionContinuationStaysWithItsComments) {
  FormatStyle Google = getGoogleStyle(LK::Cpp);
  FormatStyle Google4 = getGoogleStyle(LK::Cpp);
  Google4.IndentWidth = 4;
  FormatStyle Wide8 = getOVRAStyle();
  Wide8.IndentWidth = 8;
  FormatStyle Narrow30 = ovra();
  Narrow30.ColumnLimit = 30;
  checkStable({
      {"then a trailing comment", Google,
       "int a; // c1\nint bbbbbbbbbb; // c2\n  // c\nint z; // t\n",
       "int a;           // c1\nint bbbbbbbbbb;  // c2\n"
       "                 // c\nint z;           // t\n"},
      {"under a comment that moves right", Google4,
       "int bbbbbbbbbb; // c1\nint a; // c2\n    // c\nint z; // t\n",
       "int bbbbbbbbbb;  // c1\nint a;           // c2\n"
       "                 // c\nint z;           // t\n"},
      {"inside a call", ovra(),
       "void f() {\n  foo(a, // c1\n      // c\n      b); // t\n}\n",
       "void f() {\n  foo(a,  // c1\n          // c\n      b); // t\n}\n"},
      {"a later line of the section at the indent", Wide8,
       "void f() {\nint bbbbbbbbbb; // c0\nint a; // c1\n       // c1b\n"
       "        // c\n}\n",
       "void f() {\n        int bbbbbbbbbb; // c0\n"
       "        int a;          // c1\n                        // c1b\n"
       "                        // c\n}\n"},
      // "// bbbbbbbbbbbbb" fills the line from 14: its comment stays there
      // with it rather than align under "// y", which would leave the line
      // behind to start a comment of its own on the next run.
      {"split off a comment that cannot move right", Narrow30,
       "struct Itr {\n  int array_x; // y\n  int cursor; // aa bbbbbbbbbbbbb\n"
       "};\n",
       "struct Itr {\n  int array_x; // y\n  int cursor; // aa\n"
       "              // bbbbbbbbbbbbb\n};\n"},
      {"continuing a comment that cannot move right", Narrow30,
       "struct Itr {\n  int array_x; // y\n  int cursor; // aa\n"
       "              // bbbbbbbbbbbbb\n};\n",
       "struct Itr {\n  int array_x; // y\n  int cursor; // aa\n"
       "              // bbbbbbbbbbbbb\n};\n"},
  });
}

// A comment line aligned with the trailing comment above it can land one
// indent right of the next code: standing right under that comment, it
// stays with it (read as belonging to the next line, it went back to its
// indent on the next run). So does one standing under the lines that
// continue that comment's section, or a block comment under a directive's
// comment, where the next code already stands as laid out: only then can
// the alignment have put it there. A line comment under a directive's
// comment is left alone: the next run reads it as part of the directive.
TEST(StabilityTest, CommentLineUnderATrailingComment) {
  FormatStyle Wide = getOVRAStyle();
  Wide.IndentWidth = 4;
  checkStable({
      {"inside a call", Wide,
       "void f() {\n  g(aaa,\n    aa, // c1\n  /* c */\n    cc, b);\n}\n",
       "void f() {\n    g(aaa,\n      aa, // c1\n          /* c */\n"
       "      cc, b);\n}\n"},
      {"under the section of a trailing comment", Wide,
       "void f() {\n  g(aaa,\naa, // c1\n             // c\n /* k */\n  cc,\n"
       "    b);\n}\n",
       "void f() {\n    g(aaa,\n      aa, // c1\n          // c\n"
       "          /* k */\n      cc, b);\n}\n"},
      // Where the next code does not stand as laid out yet, the input is
      // not the layout's own: a comment one indent right of that code
      // belongs to it.
      {"under a directive's comment, the code not laid out", Wide,
       "#define X 1 // d\n            /* c */\n\n        h();\n",
       "#define X 1 // d\n/* c */\n\nh();\n"},
      {"under the section, the code not laid out", Wide,
       "int a;      // c1\n            // c1b\n            /* k */\n"
       "        h();\n",
       "int a; // c1\n       // c1b\n/* k */\nh();\n"},
      {"aligned there with a directive's comment", Wide,
       "struct S {\n  struct T {\n#define X 1 // d\n /* c */\n  h();\n  };\n"
       "};\n",
       "struct S {\n    struct T {\n#define X 1 // d\n            /* c */\n"
       "        h();\n    };\n};\n"},
  });
}

// Where the output is written with tabs, the input columns the alignments
// compare are read with the tabs run to their stops: counted as one column
// each, a comment laid out under the comments above seemed one indent right
// of the next code on the next run and left them.
TEST(StabilityTest, CommentColumnsWrittenWithTabs) {
  FormatStyle Tabs = getOVRAStyle();
  Tabs.IndentWidth = 4;
  Tabs.TabWidth = 4;
  Tabs.UseTab = FormatStyle::UseTabStyle::Always;
  checkStable({
      {"under a section", Tabs,
       "int a;      // c1\n            // c1b\n             /* c */\n\n"
       "  h();\n",
       "int a; // c1\n\t   // c1b\n\t   /* c */\n\nh();\n"},
  });
}

// A comment line in a directive's column goes with the directive and stands
// where it does. A line left as written (one the annotator cannot read)
// sets the indent of its level; at that indent the comment left the
// directive's column, and on the next run it took its own line's level.
TEST(StabilityTest, CommentLineBeforeADirectiveStandsInItsColumn) {
  checkStable({
      {"after a line left as written", ovra(),
       "  a) b;\n/* c */\n#define X 1\n", "  a) b;\n/* c */\n#define X 1\n"},
      {"spanning lines, in a block opened on such a line", ovra(),
       "  a) b {\n/*\n * c\n */\n#define X 1\n",
       "  a) b {\n/*\n * c\n */\n#define X 1\n"},
      {"a line comment before a conditional", getGNUStyle(),
       "   a) b {\n// c\n#if X\n  g();\n#endif\n",
       "   a) b\n   {\n// c\n#if X\n     g ();\n#endif\n"},
      {"before an include", ovra(), "  a) b {\n/*\n * c\n */\n#include <x>\n",
       "  a) b {\n/*\n * c\n */\n#include <x>\n"},
      {"before a Java import", getGoogleStyle(LK::Java),
       "  a) b {\n/* c */\nimport x.y;\n", "  a) b {\n/* c */\nimport x.y;\n"},
      // Not in the directive's column, it keeps the indent of its level.
      {"elsewhere", ovra(), "  a) b;\n  /* c */\n#define X 1\n",
       "  a) b;\n  /* c */\n#define X 1\n"},
  });
}

// Comments on the line of the brace that closes a nested block (a lambda's,
// a function expression's) are lines of that block, at its indent, as they
// are once the brace stands on a line of its own.
TEST(StabilityTest, CommentsBeforeTheBraceClosingANestedBlock) {
  checkStable({
      {"a lambda's body of a comment alone", ovra(),
       "auto x = [&] {\n  /* c */ };\n", "auto x = [&] {\n  /* c */\n};\n"},
      {"after a statement, in an argument", ovra(),
       "void h() {\n  f([&] {\n    g();\n    /* c */ });\n}\n",
       "void h() {\n  f([&] {\n    g();\n    /* c */\n  });\n}\n"},
      {"a function expression's comments", javaScript(),
       "f(function() {\n  g();\n  // c\n  /* d */ });\n",
       "f(function() {\n  g();\n  // c\n  /* d */\n});\n"},
  });
}

// The parameter list of a function-like macro opens right after its name:
// a space there would make the macro object-like (a changed program, and on
// the next run a different layout), whatever the name is.
TEST(StabilityTest, MacroNameKeepsItsParameterList) {
  FormatStyle Java = getGoogleStyle(LK::Java);
  FormatStyle NoParenSpace = getOVRAStyle();
  NoParenSpace.SpaceBeforeParens = FormatStyle::SpaceBeforeParensOptions::Never;
  checkStable({
      {"keyword as the name", ovra(),
       "#define catch(x) if (false)\n#define for(x) x\n",
       "#define catch(x) if (false)\n#define for(x) x\n"},
      {"Java keyword as the name", Java, "#define assert(expr) (f(0))\n",
       "#define assert(expr) (f(0))\n"},
      {"object-like macro keeps its space", ovra(),
       "#define catch (x)\n#define g (x)\n",
       "#define catch (x)\n#define g (x)\n"},
      {"object-like macro keeps its space whatever the style", NoParenSpace,
       "#define catch (x) y\n#define while (x) x\n#define g (x) y\n",
       "#define catch (x) y\n#define while (x) x\n#define g (x) y\n"},
      {"a comment is no macro name", ovra(), "#define /**/(x) y\n",
       "#define /**/ (x) y\n"},
      // A comment is a blank: the macro is object-like, and `(PRM)` begins
      // its body.
      {"a comment between the name and the parenthesis",
       getGoogleStyle(LK::Cpp),
       "#define _PSTL_PRAGMA_SIMD_SCAN/*c*/(PRM) "
       "_PSTL_PRAGMA(omp simd reduction(inscan, PRM))\n",
       "#define _PSTL_PRAGMA_SIMD_SCAN /*c*/ \\\n"
       "  (PRM) _PSTL_PRAGMA(omp simd reduction(inscan, PRM))\n"},
      // The preprocessor splices escaped newlines away (blanks between the
      // backslash and the line break too): the `(` touches the name, and
      // written after a space or on an indented line it would not.
      {"escaped newlines between the name and the parenthesis", ovra(),
       "#define K\\\n(a) x\n#define L\\  \n(a) x\n"
       "#define M\\\n\\\n(a) x\n#define N\\\r\n(a) x\n",
       "#define K(a) x\n#define L(a) x\n#define M(a) x\n#define N(a) x\n"},
      {"a blank beside the escaped newline", ovra(),
       "#define K \\\n(a) x\n#define L\\\n (a) x\n",
       "#define K (a) x\n#define L (a) x\n"},
  });
}

// A run deriving the pointer alignment counts the stars of lines an earlier
// run laid out as that run wrote them: counted from the input, the second
// run here bound right, and on the next pass, counting the shared line as
// the first run wrote it, bound left.
TEST(StabilityTest, DerivedPointerAlignmentOverBranches) {
  FormatStyle Google = getGoogleStyle(LK::Cpp);
  checkStable({
      {"branches counted apart", Google,
       "#ifdef A\nint f(int* a);\n#else\nint g(int *b);\n#endif\n"
       "int h(int *c);\n",
       "#ifdef A\nint f(int* a);\n#else\nint g(int* b);\n#endif\n"
       "int h(int* c);\n"},
      {"first run without pointers", Google,
       "#ifdef A\nint f();\n#else\nint g(int *b);\n#endif\n",
       "#ifdef A\nint f();\n#else\nint g(int *b);\n#endif\n"},
      {"a line left as it stands counts as it stands", Google,
       "#ifdef A\nint f(int* a);\nint f2(int* a);\nint f3(int* a);\n#else\n"
       "int g(int *b);\n#endif\nint h(int *c, int *d, ]);\n",
       "#ifdef A\nint f(int* a);\nint f2(int* a);\nint f3(int* a);\n#else\n"
       "int g(int *b);\n#endif\nint h(int *c, int *d, ]);\n"},
  });
}

// With declarations aligned, the padding after a star is the aligner's:
// read as a blank the author chose, `char *   b` counted for neither side
// and the next run turned the stars over.
TEST(StabilityTest, DerivedPointerAlignmentWithAlignedDeclarations) {
  FormatStyle Aligned = getGoogleStyle(LK::Cpp);
  Aligned.AlignConsecutiveDeclarations = true;
  checkStable({
      {"a star", Aligned,
       "void f() {\n  LongTypeName a = g();\n  char *b = h();\n}\n",
       "void f() {\n  LongTypeName a = g();\n  char *       b = h();\n}\n"},
      {"a chain of stars", Aligned,
       "void f() {\n  LongTypeName a = g();\n  char **b = h();\n}\n",
       "void f() {\n  LongTypeName a = g();\n  char **      b = h();\n}\n"},
      {"stars to the left", Aligned,
       "void f() {\n  LongTypeName a = g();\n  char** b = h();\n  int* c;\n}\n",
       "void f() {\n  LongTypeName a = g();\n  char**       b = h();\n"
       "  int*         c;\n}\n"},
  });
}

// A return type broken before the function's name leaves its star at the
// end of a line: the break is the layout's, so only the blank before the
// star tells its side. Read as a blank, `char *` counted for neither side
// and the next run turned the stars to the left.
TEST(StabilityTest, DerivedPointerAlignmentBeforeALineBreak) {
  FormatStyle Broken = getGoogleStyle(LK::Cpp);
  Broken.AlwaysBreakAfterReturnType = FormatStyle::ReturnTypeBreakingStyle::All;
  checkStable({
      {"bound to the name", Broken, "char *f(int a);\n", "char *\nf(int a);\n"},
      {"bound to the type", Broken, "char* f(int a);\n", "char*\nf(int a);\n"},
      {"laid out by an earlier run", Broken,
       "#ifdef A\nint g();\n#else\nint h(int *b, int* c);\n#endif\n"
       "char *f(int a);\n",
       "#ifdef A\nint\ng();\n#else\nint\nh(int *b, int *c);\n#endif\n"
       "char *\nf(int a);\n"},
  });
}

// A binary operator after a star (a stray `*/` left in code) takes its
// blank whichever side the star binds to: only the blank before the star
// tells. Read as a blank, the one after the star made the next run bind
// `a * / b` to the left.
TEST(StabilityTest, DerivedPointerAlignmentBeforeABinaryOperator) {
  FormatStyle Google = getGoogleStyle(LK::Cpp);
  checkStable({
      {"bound to the name", Google, "a */ C;\nB t */ X {}\n",
       "a * / C;\nB t * / X {}\n"},
      {"bound to the type", Google, "a*/ C;\n", "a* / C;\n"},
      {"outweighed by a declaration", Google, "a */ C;\nint* p;\n",
       "a* / C;\nint* p;\n"},
      // The #else branch's run reads the star as the first run wrote it.
      {"written by the run before", Google,
       "#if A\nint x;\n#else\nint * y;\n#endif\na */ C;\n",
       "#if A\nint x;\n#else\nint *y;\n#endif\na * / C;\n"},
  });
}

// A declaration of several variables writes its stars next to the names
// whichever side the style binds them to. Counted, the two here bound left
// in the input and right in the output, and the next run turned `int* e`.
TEST(StabilityTest, DerivedPointerAlignmentOverMultiVariableDeclarations) {
  FormatStyle Google = getGoogleStyle(LK::Cpp);
  checkStable({
      {"at the top level", Google, "int* a, b;\nint* c, d;\nint *e;\n",
       "int *a, b;\nint *c, d;\nint *e;\n"},
      {"in a for head", Google,
       "void f() {\n  for (int* a = 0, b = 0;;) {\n  }\n"
       "  for (int* c = 0, d = 0;;) {\n  }\n  int *e;\n}\n",
       "void f() {\n  for (int *a = 0, b = 0;;) {\n  }\n"
       "  for (int *c = 0, d = 0;;) {\n  }\n  int *e;\n}\n"},
      {"the other declarations decide", Google, "int *a, b;\nint* e;\n",
       "int *a, b;\nint* e;\n"},
      // Inside brackets the blank before the star is the style's.
      {"a template argument counts", Google, "std::vector<int *> a, b;\n",
       "std::vector<int *> a, b;\n"},
  });
}

// A block inside a line ends with one line break before its `}`, whatever
// blank lines the input has there: a blank line must not keep the block
// broken when the next run, finding none, joins it.
TEST(StabilityTest, BlankLineBeforeTheEndOfABlockInALine) {
  FormatStyle ObjC = getGoogleStyle(LK::ObjC);
  ObjC.AllowShortBlocksOnASingleLine = true;
  checkStable({
      {"lambda", ovra(), "void f() {\n  g(q(), [] {\n    h();\n\n  });\n}\n",
       "void f() {\n  g(q(), [] { h(); });\n}\n"},
      {"Objective-C block", ObjC,
       "- (void)f {\n  g(q(), ^{\n    [self x];\n\n  });\n}\n",
       "- (void)f {\n  g(q(), ^{ [self x]; });\n}\n"},
      {"two lines stay broken", ovra(),
       "void f() {\n  g(q(), [] {\n    h();\n    i();\n\n  });\n}\n",
       "void f() {\n  g(q(), [] {\n    h();\n    i();\n  });\n}\n"},
  });
}

// A caret passed to a macro as an operator, as in valarray's operator
// tables, is no block: the call is spaced like one with "+", and a leading
// call breaks off as an annotation does, to the line's own indent, where
// the next run puts it as a line of its own.
TEST(StabilityTest, CaretArgumentOfAMacroCall) {
  FormatStyle ObjC = getGoogleStyle(LK::ObjC);
  const std::string Blocks = "typedef void (^H)(int);\n"
                             "id c = (void (^)(int))p;\n"
                             "void (^b)(int) = ^(int x) {\n  f(x);\n};\n"
                             "void g() {\n  f(^{\n    h();\n  });\n}\n";
  checkStable({
      {"spaced like the other operators", ovra(),
       "_DEFINE_BINARY_OPERATOR(^, __bitwise_xor)\n"
       "_DEFINE_BINARY_OPERATOR(+, __plus)\n",
       "_DEFINE_BINARY_OPERATOR(^, __bitwise_xor)\n"
       "_DEFINE_BINARY_OPERATOR(+, __plus)\n"},
      {"an expression after it", ovra(),
       "void g() {\n  DEFINE_OP(^, a * b);\n  DEFINE_OP(x, ^, a * b);\n}\n",
       "void g() {\n  DEFINE_OP(^, a * b);\n  DEFINE_OP(x, ^, a * b);\n}\n"},
      {"calls on one line past the limit", ovra(),
       "class C {\n"
       "  _DEFINE_BINARY_OPERATOR(%, __modulus) _DEFINE_BINARY_OPERATOR(^, "
       "__bitwise_xor) _DEFINE_BINARY_OPERATOR(&, __bitwise_and)\n"
       "  int x;\n"
       "};\n",
       "class C {\n"
       "  _DEFINE_BINARY_OPERATOR(%, __modulus)\n"
       "  _DEFINE_BINARY_OPERATOR(^, __bitwise_xor)\n"
       "  _DEFINE_BINARY_OPERATOR(&, __bitwise_and)\n"
       "  int x;\n"
       "};\n"},
      {"the caret call first", getGNUStyle(),
       "class C {\n"
       "  _DEFINE_BINARY_OPERATOR(^, __bitwise_xor) "
       "_DEFINE_BINARY_OPERATOR(&, __bitwise_and)\n"
       "  int x;\n"
       "};\n",
       "class C\n"
       "{\n"
       "  _DEFINE_BINARY_OPERATOR (^, __bitwise_xor)\n"
       "  _DEFINE_BINARY_OPERATOR (&, __bitwise_and)\n"
       "  int x;\n"
       "};\n"},
      {"Objective-C: the call", ObjC, "DEFINE_OP(^, bit_xor)\nint x;\n",
       "DEFINE_OP(^, bit_xor)\nint x;\n"},
      // A comment after the caret leaves it an operator: spaced as "+"
      // before a comment, no space before the call's "(".
      {"a comment after the caret", ObjC,
       "DEFINE_OP(^ /*xor*/, bit_xor)\nDEFINE_OP(+ /*plus*/, plus)\n"
       "void g() {\n  DEFINE_OP(^ /*c*/, a * b);\n}\n",
       "DEFINE_OP(^/*xor*/, bit_xor)\nDEFINE_OP(+/*plus*/, plus)\n"
       "void g() { DEFINE_OP(^/*c*/, a * b); }\n"},
      // Blocks keep their form.
      {"Objective-C: blocks", ObjC, Blocks, Blocks},
      {"blocks in C++", ovra(), Blocks, Blocks},
  });
}

// Without a column limit a method expression stays as broken as the input
// was. A block argument's "}" starts a line of the block, not of the call,
// and the breaks after a broken block are the layout's own: counted, the
// call broke on the next run. The parts after a broken block go below it,
// so all parts break at once.
TEST(StabilityTest, BlockArgumentsWithoutAColumnLimit) {
  FormatStyle WebKit = getWebKitStyle();
  WebKit.Language = LK::ObjC;
  checkStable({
      {"a block after the last part", WebKit,
       "void g() {\n  [self foo:x completion:^{ [self done]; }];\n}\n",
       "void g()\n{\n    [self foo:x completion:^{\n        [self done];\n"
       "    }];\n}\n"},
      {"parts after a block", WebKit,
       "void g() {\n  [UIView animateWithDuration:0.3 animations:^{ a = 0; } "
       "completion:^(BOOL finished) { [self done]; }];\n}\n",
       "void g()\n{\n    [UIView animateWithDuration:0.3\n"
       "        animations:^{\n            a = 0;\n        }\n"
       "        completion:^(BOOL finished) {\n            [self done];\n"
       "        }];\n}\n"},
      {"the input broke the call", WebKit,
       "void g() {\n  [self foo:x\n completion:^{ [self done]; }];\n}\n",
       "void g()\n{\n    [self foo:x\n        completion:^{\n"
       "            [self done];\n        }];\n}\n"},
      // An empty block breaks before its "}" as well.
      {"an empty block after the last part", WebKit,
       "void g() {\n  [self a:x b:^{}];\n}\n",
       "void g()\n{\n    [self a:x b:^{\n    }];\n}\n"},
      {"parts after an empty block", WebKit,
       "void g() {\n  [self a:x b:^(BOOL d) {} c:x];\n}\n",
       "void g()\n{\n    [self a:x\n          b:^(BOOL d) {\n          }\n"
       "          c:x];\n}\n"},
      // After a block in a nested argument the scopes around it break
      // before their next items: the call's later parts, which takes all
      // of them, and the next argument, which is no break of the call in
      // it.
      {"parts after a nested block", WebKit,
       "void g() {\n  [self a:1 b:f([o c:^{ x; }]) d:2];\n}\n",
       "void g()\n{\n    [self a:1\n          b:f([o c:^{\n              x;\n"
       "          }])\n          d:2];\n}\n"},
      {"an argument after a nested block", WebKit,
       "void g() {\n  [self a:1 b:f(^{ x; }, y)];\n}\n",
       "void g()\n{\n    [self a:1 b:f(^{\n        x;\n    },\n"
       "                    y)];\n}\n"},
      {"a call after a block argument", WebKit,
       "void g() {\n  f(^{ x; }, [obj a:1 b:2]);\n}\n",
       "void g()\n{\n    f(^{\n        x;\n    },\n        [obj a:1 "
       "b:2]);\n}\n"},
  });
}

// A tab inside a comment runs to the tab stop of the column it stands in,
// when the split is chosen as when the line's length is measured: counted
// from the content's start, the split kept a line past the limit, and the
// next run split it again.
TEST(StabilityTest, CommentSplitAfterATab) {
  FormatStyle Narrow = getOVRAStyle();
  Narrow.ColumnLimit = 60;
  FormatStyle Narrow25 = getOVRAStyle();
  Narrow25.ColumnLimit = 25;
  FormatStyle Google13 = getGoogleStyle(LK::Cpp);
  Google13.ColumnLimit = 13;
  FormatStyle GnuNarrow = getGNUStyle();
  GnuNarrow.ColumnLimit = 11;
  FormatStyle Gnu22 = getGNUStyle();
  Gnu22.ColumnLimit = 22;
  FormatStyle WebKit30 = getWebKitStyle();
  WebKit30.ColumnLimit = 30;
  FormatStyle Spaced = Narrow25;
  Spaced.TabWidth = 4;
  Spaced.SpaceBeforeParens = FormatStyle::SpaceBeforeParensOptions::Always;
  checkStable({
      {"block comment", Narrow,
       "/* Sizes:\n   _XOPEN_SOURCE\tIncludes POSIX and XPG things.  Set to "
       "500 if Single Unix conformance is wanted.\n*/\n",
       "/* Sizes:\n   _XOPEN_SOURCE\tIncludes POSIX and XPG things.  Set\n"
       "   to 500 if Single Unix conformance is wanted.\n*/\n"},
      {"line comment", Narrow,
       "// _XOPEN_SOURCE\tIncludes POSIX and XPG things.  Set to the wanted "
       "value.\n",
       "// _XOPEN_SOURCE\tIncludes POSIX and XPG things.  Set\n"
       "// to the wanted value.\n"},
      // At 22 "ccc a \tz" ends at 33, and split after "ccc" too, as the tab
      // takes up the columns the split saves: the line costs its excess
      // also when another line of the section follows it.
      // Compressed, the blanks after "w" become one space and the " w"
      // after them ends at 23, where its tab no longer reaches: measured as
      // it stood (and with the "*/" counted up to the next split), the
      // first run broke the call instead, and the next run joined it.
      {"blanks with a tab compressed to fit", Spaced,
       "void f () {\n  f (a, b);  /*bb bb w\t w\t w\t*/\n}\n",
       "void f () {\n  f (a, b); /*bb bb w w\n               w\t*/\n}\n"},
      // The blanks after the call take 19 columns; compressed, the comment
      // ends at 74.
      {"a run of tabs and spaces compressed to fit", getOVRAStyle(),
       "/* Use: XF86XK_Eject\t\t\t_EVDEVK(0x0A2)\t\t         "
       "KEY_EJECTCLOSECD */\n",
       "/* Use: XF86XK_Eject\t\t\t_EVDEVK(0x0A2) KEY_EJECTCLOSECD */\n"},
      {"a split that gains nothing before the section's next line", Narrow25,
       "void f() {\n  int aaaa = bbbb; // ccc a \tz\n"
       "                   // yy\n}\n",
       "void f() {\n  int aaaa =\n      bbbb; // ccc a \tz\n"
       "            // yy\n}\n"},
      // After the split after "e" the rest "bb dddd\t\te" ends at 33 as
      // the whole line did, but it is split again: every part fits.
      {"a rest as wide that is split again", Google13,
       "f(a); // e \t e  bb dddd\t\te\n",
       "f(a);  // e\n       // e\n       // bb\n       // dddd\n"
       "       // e\n"},
      // From 26 "prefix length\t\t*/" and "length\t\t*/" both end at 50, but
      // the tabs go with the split before the "*/". Taken for a split that
      // gains nothing, the comment cost 20 columns of excess at 23 and the
      // declaration stayed whole, its words 3 columns over instead of 2.
      {"a rest as wide whose tabs a later split drops", WebKit30,
       "struct S {\n    __u8 ifa_prefixlen; /* The prefix length\t\t*/\n};\n",
       "struct S {\n    __u8\n        ifa_prefixlen; /* The\n"
       "                          prefix\n                          length\n"
       "                        */\n};\n"},
      // Up to the split after "bb", "y\tbb" goes to 5 after the blanks
      // compressed, and ends at 10 there; read from 3 it would end at 12,
      // and with the "*/" counted at 12 too.
      {"compressed up to a split, a tab after it", GnuNarrow,
       "/* x\t\ty\tbb \t dddd */\n", "/* x y\tbb\n * dddd */\n"},
      // The last line, reflowed after "abcdefghijklmno", starts at 18; split
      // after its "{", the rest goes to 2, where the tabs after "u64" run to
      // 8 and 16: as wide (63 columns) as from 18, but ending 16 columns
      // further left. Taken for a split that gains nothing, the line stayed
      // whole, and the next run broke it.
      {"a split as wide where it goes that ends further left", Gnu22,
       "/*\n *\t{ u64 nr; abcdefghijklmno\n"
       " *\t  { u64\t\ttime_enabled; } && PERF_FORMAT_TOTAL_TIME_ENABLED\n"
       " */\n",
       "/*\n *\t{ u64 nr;\n *abcdefghijklmno {\n *u64 time_enabled; }\n"
       " *&&\n *PERF_FORMAT_TOTAL_TIME_ENABLED\n */\n"},
  });
}

// A block comment left whole across lines ends its line on its last line:
// the escaped line breaks of the directive line up past that one, and the
// one after the comment goes where the others do.
TEST(StabilityTest, EscapedNewlineAfterACommentSpanningLines) {
  FormatStyle Left = getOVRAStyle();
  Left.ColumnLimit = 40;
  Left.ReflowComments = false;
  Left.AlignEscapedNewlines = FormatStyle::EscapedNewlineAlignmentStyle::Left;
  FormatStyle Right = Left;
  Right.AlignEscapedNewlines = FormatStyle::EscapedNewlineAlignmentStyle::Right;
  const std::string Code = "#define M(a) \\\n"
                           "  f(a); /* aaaa\n"
                           "    bbbbbbbbbbbbbbbbbbbb */ \\\n"
                           "  g(a)\n";
  checkStable({
      {"aligned left", Left, Code,
       "#define M(a)                \\\n"
       "  f(a); /* aaaa\n"
       "    bbbbbbbbbbbbbbbbbbbb */ \\\n"
       "  g(a)\n"},
      {"aligned right", Right, Code,
       "#define M(a)                           \\\n"
       "  f(a); /* aaaa\n"
       "    bbbbbbbbbbbbbbbbbbbb */            \\\n"
       "  g(a)\n"},
      // A backslash-newline inside a name splices it: the line ends after
      // its second part.
      {"a name spliced across lines", Right,
       "#define SH\\\nT_DYNSYM \\\n  11\n",
       "#define SH\\\n"
       "T_DYNSYM                               \\\n"
       "  11\n"},
  });
}

// A literal is written as it is: a tab in it runs to the tab stop after
// where it goes. Measured as read, "c\td" took 5 columns at 15 (read at 5)
// and the next run kept it on the first line, ending at 26.
TEST(StabilityTest, TabInALiteralMeasuredWhereItGoes) {
  FormatStyle Style = getOVRAStyle();
  Style.ColumnLimit = 24;
  Style.TabWidth = 8;
  FormatStyle Whole = Style;
  Whole.BreakStringLiterals = false;
  FormatStyle Java = Style;
  Java.Language = LK::Java;
  checkStable({
      {"character literal", Style, "x = {aaa, bbb, 'c\t', eeeee};\n",
       "x = {aaa, bbb,\n     'c\t', eeeee};\n"},
      {"string literal not broken", Whole, "x = {aaa, bbb, \"c\td\", eeeee};\n",
       "x = {aaa, bbb,\n     \"c\td\", eeeee};\n"},
      {"string literal in Java", Java, "x = {aaa, bbb, \"c\td\", eeeee};\n",
       "x = {aaa, bbb,\n     \"c\td\", eeeee};\n"},
      {"string literal that could be broken", Style,
       "x = {aaa, bbb, \"c\td\", eeeee};\n",
       "x = {aaa, bbb,\n     \"c\td\", eeeee};\n"},
  });
}

// A function body is joined after its brace by the width its literals take
// there. "a\tb" is 12 columns read at 6 and 5 joined at 13, where it fits;
// "ab\tb" is 7 columns read at 4 and 13 joined at 13, where it does not.
TEST(StabilityTest, TabInALiteralOfAJoinedFunctionBody) {
  FormatStyle Style = getOVRAStyle();
  Style.ColumnLimit = 24;
  Style.TabWidth = 8;
  Style.AllowShortFunctionsOnASingleLine = FormatStyle::ShortFunctionStyle::All;
  checkStable({
      {"narrower where it goes", Style, "void f() {\n    g(\"a\tb\");\n}\n",
       "void f() { g(\"a\tb\"); }\n"},
      {"wider where it goes", Style, "void f() {\n  g(\"ab\tb\");\n}\n",
       "void f() {\n  g(\"ab\tb\");\n}\n"},
  });
}

// A comment that is not reflowed is written as it is: a tab in it
// runs to the tab stop after the column the comment goes to. Measured where
// it stood, the line is too long here and broken, and on the next run, read
// where it stands, fits again.
TEST(StabilityTest, TabInACommentMeasuredWhereItGoes) {
  FormatStyle GNU = getGNUStyle();
  GNU.ColumnLimit = 35;
  GNU.ReflowComments = false;
  FormatStyle Mozilla = getMozillaStyle();
  Mozilla.ColumnLimit = 22;
  Mozilla.ReflowComments = false;
  Mozilla.TabWidth = 2;
  FormatStyle WebKit = getWebKitStyle();
  WebKit.ColumnLimit = 37;
  WebKit.ReflowComments = false;
  WebKit.TabWidth = 4;
  // Reflowing on, but a pragma is written as it is too.
  FormatStyle Pragma = WebKit;
  Pragma.ReflowComments = true;
  Pragma.CommentPragmas = "^ x";
  FormatStyle Inside = getOVRAStyle();
  Inside.ColumnLimit = 23;
  Inside.ReflowComments = false;
  FormatStyle InsideWide = Inside;
  InsideWide.ColumnLimit = 24;
  FormatStyle Inside2 = Inside;
  Inside2.ColumnLimit = 31;
  // Lines joined by the merges: the comment goes further right than where
  // it was read, and its tab to another stop.
  auto Joining = [&](unsigned ColumnLimit) {
    FormatStyle Style = Inside;
    Style.ColumnLimit = ColumnLimit;
    Style.AllowShortIfStatementsOnASingleLine = true;
    Style.AllowShortCaseLabelsOnASingleLine = true;
    return Style;
  };
  auto CompactAt = [&](unsigned ColumnLimit) {
    FormatStyle Style = Joining(ColumnLimit);
    Style.CompactNamespaces = true;
    return Style;
  };
  FormatStyle Compact = CompactAt(34);
  auto InsideAt = [&](unsigned ColumnLimit) {
    FormatStyle Style = Inside;
    Style.ColumnLimit = ColumnLimit;
    return Style;
  };
  const std::string Lambda =
      "void f() {\n  g([] {\n    h(x, /*\t*/ y);\n  });\n}\n";
  const std::string LambdaArgument = "void f() {\n"
                                     "  gggggggggggggggggggggggggg(aa, [] {\n"
                                     "    h(x, /*\t*/ y);\n"
                                     "  });\n"
                                     "}\n";
  FormatStyle Reflowing = getMozillaStyle();
  Reflowing.ColumnLimit = 25;
  Reflowing.TabWidth = 4;
  FormatStyle ReflowingAt20 = getOVRAStyle();
  ReflowingAt20.ColumnLimit = 20;
  FormatStyle ReflowingJoin = ReflowingAt20;
  ReflowingJoin.AllowShortIfStatementsOnASingleLine = true;
  const std::string Blanks = "void\nf()\n{\n  f(a,\n    b); /*\t\t\t*/\n}\n";
  checkStable({
      // Reflowed, a comment of blanks cannot be split, and is written as it
      // is: read at 8 it is 14 wide, at 11 15, and the line would end at 26.
      {"a reflowed comment that cannot be split", Reflowing, Blanks, Blanks},
      {"a reflowed comment that cannot be split, joined as read", Reflowing,
       "void f() {\n  f(a, b); /*\t\t\t*/\n}\n", Blanks},
      // Reflowed but left whole, a comment inside the line is measured
      // where it goes too: read at 11 it is 7 wide, at 7 11, and the line
      // would end at 22.
      {"a reflowed comment inside the line", ReflowingAt20,
       "void f() {\n  f(a,     /*\t*/ b);\n}\n",
       "void f() {\n  f(a,\n    /*\t*/ b);\n}\n"},
      // And in the joiner: read at 4 it is 6 wide, joined at 9 9, and the
      // joined line would end at 22.
      {"a reflowed comment in a line to be joined", ReflowingJoin,
       "if (a)\n  f(/*\t*/ b);\n", "if (a)\n  f(/*\t*/ b);\n"},
      // A block joined after its brace: read at 9 the comment is 9 wide,
      // joined at 14 it is 12, and the line ends at 34.
      {"a lambda body joined where it fits", InsideAt(34), Lambda,
       "void f() {\n  g([] { h(x, /*\t*/ y); });\n}\n"},
      {"a lambda body that fits only as read", InsideAt(33), Lambda, Lambda},
      // The same in the search: joined at 20 the comment is 6 wide and the
      // line ends at 34; "[] {" on a line of its own would put it at 16,
      // 10 wide, and the line would end at 34 too.
      {"a lambda argument in the search", InsideAt(34), LambdaArgument,
       "void f() {\n"
       "  gggggggggggggggggggggggggg(\n"
       "      aa, [] { h(x, /*\t*/ y); });\n"
       "}\n"},
      {"a lambda argument in the search, too wide", InsideAt(33),
       LambdaArgument,
       "void f() {\n"
       "  gggggggggggggggggggggggggg(\n"
       "      aa, [] {\n"
       "        h(x, /*\t*/ y);\n"
       "      });\n"
       "}\n"},
      // Read at column 24, the comment takes 26 columns; at 11, 23.
      {"moved left by the indent", GNU,
       "void f() {\n   char *x;\t\t/* value\t\t*/\n}\n",
       "void\nf ()\n{\n  char *x; /* value\t\t*/\n}\n"},
      // Ends at the limit: the tab after "x" runs from 19 to 20.
      {"moved left to the limit", Mozilla, "\tchar *gr_name;  /* x\t*/\n",
       "char* gr_name; /* x\t*/\n"},
      // Read at 20 it ends at 41; written at 19, at the limit.
      {"a line comment", WebKit,
       "void f() {\n   struct foo *x;\t// x\tvalue\tGroup\n}\n",
       "void f()\n{\n    struct foo* x; // x\tvalue\tGroup\n}\n"},
      {"a pragma", Pragma,
       "void f() {\n   struct foo *x;\t// x\tvalue\tGroup\n}\n",
       "void f()\n{\n    struct foo* x; // x\tvalue\tGroup\n}\n"},
      // Read at 9 the comment is 9 wide and the line 22; written at 7 it is
      // 11 wide, so the line would end at 24.
      {"inside the line", Inside, "f(len,   /*ab\t*/ len);\n",
       "f(len,\n  /*ab\t*/ len);\n"},
      {"inside the line, fitting where it goes", InsideWide,
       "f(len,   /*ab\t*/ len);\n", "f(len, /*ab\t*/ len);\n"},
      // As read the line is 39 wide, where it goes 32: the first comment
      // shrinks by 7 and moves the second, which measured unmoved would
      // look 7 narrower than it is.
      {"two inside the line", Inside2, "f(a,  /*\t*/ b, /*\txx*/ c);\n",
       "f(a, /*\t*/ b,\n  /*\txx*/ c);\n"},
      // Read at 13 the comment is 5 wide, at 18 it is 8: the joined line
      // would end at 34.
      {"a short function that does not fit where it goes", Joining(31),
       "void g() {\n  f(len,     /*\t*/ len);\n}\n",
       "void g() {\n  f(len, /*\t*/ len);\n}\n"},
      // Read at 9 it is 9 wide, at 18 it is 8: joined, the line ends at 34.
      {"a short function that fits where it goes", Joining(34),
       "void g() {\n  f(len, /*\t*/ len);\n}\n",
       "void g() { f(len, /*\t*/ len); }\n"},
      {"a short if statement", Joining(27),
       "void g() {\n  if (a)\n    f(x,   /*\t*/ y);\n}\n",
       "void g() {\n  if (a)\n    f(x, /*\t*/ y);\n}\n"},
      {"a short case label", Joining(34),
       "void s() {\n  switch (x) {\n  case 1:\n    f(a,   /*\t*/ b);\n"
       "    break;\n  }\n}\n",
       "void s() {\n  switch (x) {\n  case 1:\n    f(a, /*\t*/ b);\n"
       "    break;\n  }\n}\n"},
      // The line the merge starts from: read at 16 the comment is 10 wide,
      // where it goes (13) 5.
      {"in the function's own line", Joining(29),
       "void g(int x    /*\t*/) {\n  f(x);\n}\n",
       "void g(int x /*\t*/) { f(x); }\n"},
      // Read at 14 the comment is 12 wide, so the line as read is already
      // past the limit; where it goes (13) it is 5, and the merged line
      // ends at 26.
      {"in the function's own line, too wide as read", Joining(26),
       "void g(int x  /*\t*/) {\n  x;\n}\n", "void g(int x /*\t*/) { x; }\n"},
      {"on the case label's line", Joining(33),
       "void s() {\n  switch (x) {\n  case 1:      /*\txx*/\n    f(a);\n"
       "    break;\n  }\n}\n",
       "void s() {\n  switch (x) {\n  case 1: /*\txx*/ f(a); break;\n  }\n}\n"},
      {"a directive's body", Joining(29),
       "#define M(x) \\\n  f(x,  /*\t*/ x)\n", "#define M(x) f(x, /*\t*/ x)\n"},
      {"a compacted namespace", Compact,
       "namespace A {\nnamespace B /*\t*/ {\nint x;\n}\n}\n",
       "namespace A {\nnamespace B /*\t*/ {\nint x;\n}} // namespace A::B\n"},
      // The outer namespace's own comment: read at 13 it is 5 wide, where
      // it goes (12) 6, and the two lines would end at 34; read at 16, 10
      // wide, it shrinks to 6 and they end at 34 too.
      {"on the outer namespace's line", CompactAt(33),
       "namespace A  /*\t*/ {\nnamespace B {\nint x;\n}\n}\n",
       "namespace A /*\t*/ {\nnamespace B {\nint x;\n}} // namespace A::B\n"},
      {"on the outer namespace's line, narrower where it goes", CompactAt(34),
       "namespace A     /*\t*/ {\nnamespace B {\nint x;\n}\n}\n",
       "namespace A /*\t*/ { namespace B {\nint x;\n}} // namespace A::B\n"},
  });
}

// A tab stop near 2^32 made the width of a string holding a tab wrap to a
// few columns: the body joined its function's line, and the next run split
// it again. Capped, the width is far past the limit.
TEST(StabilityTest, WideTabStopsDoNotWrapWidths) {
  FormatStyle Spaces = ovra();
  Spaces.TabWidth = 4294967295u;
  FormatStyle Tabs = Spaces;
  Tabs.UseTab = FormatStyle::UseTabStyle::Always;
  FormatStyle AtTheCap = ovra();
  AtTheCap.TabWidth = 16777216u; // 2^24
  checkStable({
      {"a string", Spaces, "void f() {\n  g(\"\t\", b);\n}\n",
       "void f() {\n  g(\"\t\", b);\n}\n"},
      {"a string, two tabs", Tabs, "void f() {\n  g(\"\t\t\", b);\n}\n",
       "void f() {\n  g(\"\t\t\", b);\n}\n"},
      // Wrapped, the directive's body went to a line of its own, and came
      // back on the next run. Past the limit with its tab, the comment
      // shrinks the blanks before its "*/" and fits.
      {"a comment ending a directive", Spaces, "#define A\t6\t\t/* x\t */\n",
       "#define A 6 /* x */\n"},
      {"a comment ending a directive, tabs written", Tabs,
       "#define A\t6\t\t/* x\t */\n", "#define A 6 /* x */\n"},
      // Past the cap the text after each run of tabs is measured anew: the
      // capped whole less the first run wrapped, and the second run stayed.
      {"blanks in a comment, one stop to the cap", AtTheCap,
       "/* a\t\tb\t\t   c */\n", "/* a b c */\n"},
  });
  // Each comment is 2^24 columns wide. The line's lengths summed to 2^32
  // and wrapped to a few columns at 256 of them (and again at 512): the body
  // seemed to fit and was joined to its function's line, which the next
  // run split again.
  auto Comments = [](unsigned N) {
    std::string Run;
    for (unsigned I = 0; I != N; ++I)
      Run += "/*\tc*/ ";
    return Run;
  };
  std::vector<GoldenCase> Cases;
  for (unsigned N : {255u, 256u, 512u}) {
    std::string Body = "int f() {\n  return " + Comments(N) + "1;\n}\n";
    Cases.push_back(
        {"a body of " + std::to_string(N) + " comments", Spaces, Body, Body});
    std::string Call =
        "void f() {\n  g(aaaa, " + Comments(N) + "bbbb, cccc + dddd);\n}\n";
    Cases.push_back(
        {"a call with " + std::to_string(N) + " comments", Tabs, Call, Call});
  }
  // Past the comments every length of the statement stands at the cap; the
  // nested message on the next line is short and stays whole.
  FormatStyle Proto = getGoogleStyle(LK::Proto);
  Proto.TabWidth = 4294967295u;
  std::string Wide = "/*\tc*/";
  for (unsigned I = 1; I != 256; ++I)
    Wide += " /*\tc*/";
  Cases.push_back(
      {"a message after 256 comments", Proto,
       "option (x) = {a: 1 " + Wide + "\n b: {c: 1 d: 2} };\n",
       "option (x) = {\n  a: 1 " + Wide + "\n  b: {c: 1 d: 2}\n};\n"});
  checkStable(Cases);
}

// An access modifier offset near the top of int, added to a level's
// indent, overflowed int (the sanitizer build stops there). Only the last
// line is formatted: placed, the `public:` would stand 2^31 columns in.
TEST(StabilityTest, AccessModifierOffsetsAtIntLimitsDoNotOverflow) {
  const std::string Code = "class A {\npublic:\n  int x;\n};\nint   y;\n";
  for (int Offset : {INT_MAX, INT_MAX - 1, INT_MIN}) {
    SCOPED_TRACE(Offset);
    FormatStyle Style = getGoogleStyle(LK::Cpp);
    Style.AccessModifierOffset = Offset;
    const std::vector<tooling::Range> LastLine = {
        tooling::Range(unsigned(Code.rfind("int")), 8)};
    EXPECT_EQ("class A {\npublic:\n  int x;\n};\nint y;\n",
              applied(Code, reformat(Style, Code, LastLine, "x.cpp")));
  }
}

// A required break adds the whole limit to the line's length, which stops
// at 2^31: with a limit at 2^31 or more that stopped length read as fitting,
// and bodies with a trailing comment or a string sequence joined their
// function's line. Past the limit, each stays on its own lines.
TEST(StabilityTest, RequiredBreaksStayPastWideLimits) {
  const std::string Code = "enum E {\n"
                           "  A = 1,  // one\n"
                           "  B = 2,  // two\n"
                           "};\n"
                           "int f() {\n"
                           "  return g(a,  // first\n"
                           "           b);\n"
                           "}\n"
                           "void h() {\n"
                           "  x = \"a\"\n"
                           "      \"b\";\n"
                           "}\n";
  std::vector<GoldenCase> Cases;
  for (unsigned Limit : {2147483647u, 2147483648u, 3000000000u, 4294967295u}) {
    FormatStyle Style = getGoogleStyle(LK::Cpp);
    Style.ColumnLimit = Limit;
    Cases.push_back({"limit " + std::to_string(Limit), Style, Code, Code});
  }
  checkStable(Cases);
}

// Width-like options near the ends of their 32-bit ranges. Indent steps
// wider than 4,096 columns are taken as 4,096 (so are positive access
// offsets), and more than 2^17 blanks before a trailing comment as 2^17: the
// products and sums of indents then never wrap to small values, and no line
// is written with billions of blanks. Penalties saturate; a count of empty
// lines to keep that large keeps them all.
TEST(StabilityTest, WidthsAtTheEndsOfTheirRanges) {
  const std::string Step(4096, ' ');
  const std::string Blocks = "void f() {\n"
                             "if (a) {\n"
                             "b();\n"
                             "}\n"
                             "}\n";
  const std::string BlocksOut = "void f() {\n" + Step + "if (a) {\n" + Step +
                                Step + "b();\n" + Step + "}\n}\n";
  const std::string Tabs(4096, '\t');
  const std::string Continued = "int a = // c\n"
                                "    b;\n";
  auto google = [](void (*Set)(FormatStyle &)) {
    FormatStyle Style = getGoogleStyle(LK::Cpp);
    Set(Style);
    return Style;
  };
  std::vector<GoldenCase> Cases;
  for (uint32_t Spaces : {131073u, 2147483648u, 4294967295u}) {
    FormatStyle Comments = getGoogleStyle(LK::Cpp);
    Comments.SpacesBeforeTrailingComments = Spaces;
    Cases.push_back({"SpacesBeforeTrailingComments " + std::to_string(Spaces),
                     Comments, "int a; // c\n",
                     "int a;" + std::string(131072, ' ') + "// c\n"});
  }
  for (uint32_t Width : {4097u, 2147483648u, 4294967295u}) {
    const std::string W = " " + std::to_string(Width);
    FormatStyle Indent = getGoogleStyle(LK::Cpp);
    Indent.IndentWidth = Width;
    Cases.push_back({"IndentWidth" + W, Indent, Blocks, BlocksOut});
    FormatStyle WideTabs = Indent;
    WideTabs.UseTab = FormatStyle::UseTabStyle::Always;
    WideTabs.TabWidth = 4294967295u;
    Cases.push_back(
        {"with tab stops wider still" + W, WideTabs, Blocks, BlocksOut});
    FormatStyle NarrowTabs = Indent;
    NarrowTabs.UseTab = FormatStyle::UseTabStyle::ForIndentation;
    NarrowTabs.TabWidth = 1;
    Cases.push_back({"with tab stops of 1" + W, NarrowTabs, Blocks,
                     "void f() {\n" + Tabs + "if (a) {\n" + Tabs + Tabs +
                         "b();\n" + Tabs + "}\n}\n"});
    FormatStyle Continuation = getGoogleStyle(LK::Cpp);
    Continuation.ContinuationIndentWidth = Width;
    Cases.push_back({"ContinuationIndentWidth" + W, Continuation, Continued,
                     "int a =  // c\n" + Step + "b;\n"});
    FormatStyle Initializers = getGoogleStyle(LK::Cpp);
    Initializers.ConstructorInitializerIndentWidth = Width;
    Cases.push_back({"ConstructorInitializerIndentWidth" + W, Initializers,
                     "A::A()  // c\n    : a(1) {}\n",
                     "A::A()  // c\n" + Step + ": a(1) {}\n"});

    FormatStyle Block = getGoogleStyle(LK::ObjC);
    Block.ObjCBlockIndentWidth = Width;
    Cases.push_back(
        {"ObjCBlockIndentWidth" + W, Block,
         "void f() {\n  dispatch(^{\n    g();\n  });\n}\n",
         "void f() {\n  dispatch(^{\n  " + Step + "g();\n  });\n}\n"});
    FormatStyle EmptyLines = getGoogleStyle(LK::Cpp);
    EmptyLines.MaxEmptyLinesToKeep = Width;
    Cases.push_back({"MaxEmptyLinesToKeep" + W, EmptyLines,
                     "int a;\n\n\n\nint b;\n", "int a;\n\n\n\nint b;\n"});
  }
  // Without a limit: past one, the layout breaks the line before the colon.
  FormatStyle Right = getGoogleStyle(LK::Cpp);
  Right.AccessModifierOffset = 2147483647;
  Right.ColumnLimit = 0;
  Cases.push_back({"AccessModifierOffset 2147483647", Right,
                   "class A {\npublic:\n  int a;\n};\n",
                   "class A {\n  " + Step + "public:\n  int a;\n};\n"});
  // Past column 0 an offset is not applied.
  FormatStyle Left = getGoogleStyle(LK::Cpp);
  Left.AccessModifierOffset = -2147483647 - 1;
  Cases.push_back({"AccessModifierOffset -2147483648", Left,
                   "class A {\npublic:\n  int a;\n};\n",
                   "class A {\n  public:\n  int a;\n};\n"});
  // Every penalty at its largest: an excess at that price outweighs any
  // break, so the statement breaks where it fits.
  FormatStyle Penalties = google([](FormatStyle &S) {
    S.ColumnLimit = 20;
    for (uint32_t *P :
         {&S.PenaltyBreakAssignment, &S.PenaltyBreakBeforeFirstCallParameter,
          &S.PenaltyBreakComment, &S.PenaltyBreakFirstLessLess,
          &S.PenaltyBreakString, &S.PenaltyExcessCharacter,
          &S.PenaltyReturnTypeOnItsOwnLine})
      *P = 4294967295u;
  });
  Cases.push_back({"every penalty at 4294967295", Penalties,
                   "int aaaaaaaaaa = bbbbbbbbbbbbbbb;\n",
                   "int aaaaaaaaaa =\n    bbbbbbbbbbbbbbb;\n"});
  checkStable(Cases);
}

// Trailing comments are aligned only as far right as each still fits, its
// tabs measured where it goes: moved on by bytes, a comment whose tab crosses
// a stop is wider there, and the next run breaks the line or moves it back.
TEST(StabilityTest, TrailingCommentsAlignedWhereTheirTabsFit) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 20;
  FormatStyle WideTabs = ovra();
  WideTabs.TabWidth = 4294967295u;
  FormatStyle NarrowDirective = ovra();
  NarrowDirective.ColumnLimit = 30;
  NarrowDirective.AlignEscapedNewlines =
      FormatStyle::EscapedNewlineAlignmentStyle::DontAlign;
  checkStable({
      // The comments could go to 36 and 34 (at 37 and 35 a tab runs on to
      // 80 and the "*/" ends at 82), so the third, at 35, starts a new
      // sequence; as bytes, 42 and 47 allowed all three at 35.
      {"directives", getGoogleStyle(LK::Cpp),
       "#define MRT_INIT\t(MRT_BASE)\t/* Activate the kernel mroute code "
       "\t*/\n"
       "#define MRT_DONE\t(MRT_BASE+1)\t/* Shutdown the kernel mroute\t\t*/\n"
       "#define MRT_ADD_VIF\t(MRT_BASE+2)\t/* Add a virtual interface\t\t*/\n",
       "#define MRT_INIT (MRT_BASE)     /* Activate the kernel mroute code "
       "\t*/\n"
       "#define MRT_DONE (MRT_BASE + 1) /* Shutdown the kernel mroute\t\t*/\n"
       "#define MRT_ADD_VIF (MRT_BASE + 2) /* Add a virtual interface\t\t*/\n"},
      // At 13 the first comment would end at 26; it fits up to 11, left of
      // the second one's column.
      {"statements", Narrow, "int a; /* x\t*/\nint bbbbbbb; /* y */\n",
       "int a; /* x\t*/\nint bbbbbbb; /* y */\n"},
      // Both fit at 8 (the tab runs to 16): aligned as before.
      {"a tab that stays before its stop", Narrow,
       "int a; /* x\t*/\nint bb; /* y */\n",
       "int a;  /* x\t*/\nint bb; /* y */\n"},
      // The space written after "//" moves the tab on: at 12 it would run
      // from 16 to 24, so the comment fits up to 11 only.
      {"a space written inside the comment", Narrow,
       "int a; //x\ty\nint bbbbbb; // z\n",
       "int a; // x\ty\nint bbbbbb; // z\n"},
      // Wider than the limit wherever it stands: it keeps its column.
      {"a comment that fits nowhere", Narrow,
       "int a; /*\t\t\t*/\nint bbbb; // y\n",
       "int a; /*\t\t\t*/\nint bbbb; // y\n"},
      // Tab stops that far apart run past 32 bits in two tabs. Measured
      // without wrapping, the comment is past the limit as with narrow
      // stops, so the blanks before its "*/" shrink to one space and it
      // aligns; wrapped to a small width, it was left as written.
      {"tab stops 4294967295 columns apart", WideTabs,
       "int a; /* x\t\t*/\nint bbbbbbbbbbbbbb; // y\n",
       "int a;              /* x */\nint bbbbbbbbbbbbbb; // y\n"},
      {"the same with tab stops of 8", ovra(),
       "int a; /* x\t\t\t\t\t\t\t\t\t\t*/\nint bbbbbbbbbbbbbb; // y\n",
       "int a;              /* x */\nint bbbbbbbbbbbbbb; // y\n"},
      // Before a backslash the line must end 2 columns short of the limit:
      // at 17 the comment ends at 26, at 18 its tab runs to 32.
      {"before an escaped line break", NarrowDirective,
       "#define M \\\n  aa; /* xxx\t*/ \\\n  bbbbbbbbbbbbb; /* y */ \\\n  c\n",
       "#define M \\\n  aa;            /* xxx\t*/ \\\n"
       "  bbbbbbbbbbbbb; /* y */ \\\n  c\n"},
  });
}

// Code after a block comment split in the middle of a line is laid out as
// the next run lays it out after that comment, which then spans lines: on a
// line of its own, but neither anchored under the comment nor broken after
// every item.
TEST(StabilityTest, CodeAfterASplitBlockComment) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 30;
  checkStable({
      {"an argument after it", Narrow,
       "void f() { g(&x /* long comment with words to reflow */ cond); }\n",
       "void f() {\n"
       "  g(&x /* long comment with\n"
       "          words to reflow */\n"
       "        cond);\n"
       "}\n"},
  });
}

// What follows the comments that begin a line, once broken off after a
// block comment of several lines (as written, or split at the limit), is
// read by the next run as a line of its own: it starts at the line's
// indent, not as a continuation of the comment's line.
TEST(StabilityTest, CodeAfterTheBlockCommentsThatBeginALine) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 20;
  FormatStyle Java = ovra();
  Java.Language = LK::Java;
  checkStable({
      {"a return in a block", ovra(),
       "void f() {\n  /* a\n     b */ return y + z;\n}\n",
       "void f() {\n  /* a\n     b */\n  return y + z;\n}\n"},
      {"an expression at the top level", ovra(), "/* a\n * b */ a + b;\n",
       "/* a\n * b */\na + b;\n"},
      {"a second comment after it", ovra(), "/* a\n b */ /* c */ x + y;\n",
       "/* a\n b */\n/* c */ x + y;\n"},
      // On its own line the method is short enough to be joined.
      {"a method after its doc comment", Java,
       "class A {\n  /**\n   * Doc.\n   */ public int f(int a) { return a; "
       "}\n}\n",
       "class A {\n  /**\n   * Doc.\n   */\n  public int f(int a) { return a; "
       "}\n}\n"},
      // The comment keeps the level of the code broken off it, as when
      // they shared a line; a directive does not move it.
      {"a case label after it", ovra(),
       "void f() {\n  switch (a) {\n  case 0:\n    x;\n  /* a\n     b */ "
       "case 1:\n    y;\n  }\n}\n",
       "void f() {\n  switch (a) {\n  case 0:\n    x;\n  /* a\n     b */\n"
       "  case 1:\n    y;\n  }\n}\n"},
      {"a directive after it", ovra(),
       "void f() {\n  x;\n  /* a\n     b */ #define X 1\n  y;\n}\n",
       "void f() {\n  x;\n  /* a\n     b */\n#define X 1\n  y;\n}\n"},
      {"a comment split at the limit", Narrow,
       "/* long comment with words */ x + y;\n",
       "/* long comment with\n * words */\nx + y;\n"},
      {"a comment split at the limit in a block", Narrow,
       "void f() {\n  /* long comment with words */ return a + b;\n}\n",
       "void f() {\n  /* long comment\n   * with words */\n  return a + "
       "b;\n}\n"},
  });
}

// A comment that code follows on its line starts the expressions after it;
// once that code starts a new line, the next run reads the comment as
// trailing and starts them at the code. So the code's new line gets the
// column it gets after a trailing comment: the statement's continuation
// indent, the column of the operator's other operand, the argument column,
// the column after the "?". Without that, it lined up under the comment
// (plus the operand indent) and moved back on the next run.
TEST(StabilityTest, CodeStartingALineAfterAComment) {
  FormatStyle Narrow24 = ovra(), Narrow12 = ovra(), Narrow32 = ovra();
  Narrow24.ColumnLimit = 24;
  Narrow12.ColumnLimit = 12;
  Narrow32.ColumnLimit = 32;
  FormatStyle ObjC20 = ovra();
  ObjC20.Language = LK::ObjC;
  ObjC20.ColumnLimit = 20;
  FormatStyle Mozilla26 = getMozillaStyle();
  Mozilla26.ColumnLimit = 26;
  Mozilla26.BreakBeforeTernaryOperators = false;
  checkStable({
      {"an initializer after a split comment", Narrow24,
       "int z = /* long comment, split */ 1 + y;\n",
       "int z = /* long comment,\n"
       "           split */\n"
       "    1 + y;\n"},
      {"an operand after a comment on its own line", Narrow24,
       "x = a + /* long comment */ b * c;\n",
       "x = a +\n"
       "    /* long comment */\n"
       "    b * c;\n"},
      {"an argument after a split comment", Narrow12,
       "f(aaaa, /* long comment */ bbbb + cccc);\n",
       "f(aaaa,\n"
       "  /* long\n"
       "     comment\n"
       "   */\n"
       "  bbbb +\n"
       "      cccc);\n"},
      // The comment on its own line set the selector argument's anchor
      // there; read as trailing next run, it leaves it as it was.
      {"a selector argument after a comment on its own line", ObjC20,
       "void f() { [obj method:/* long comment */ aaaa + bbbb other:/* c */ "
       "cccc]; }\n",
       "void f() {\n"
       "  [obj\n"
       "      method:\n"
       "          /* long\n"
       "             comment\n"
       "           */\n"
       "          aaaa +\n"
       "          bbbb\n"
       "       other:/* c */\n"
       "           cccc];\n"
       "}\n"},
      // With the operators before the breaks, the branch after the "?" and
      // the one after the ":" line up, past the comment as past a trailing
      // one.
      {"both conditional branches after a comment", Mozilla26,
       "x = c ? /* long comment */ aaaa + bbbb : dddd;\n",
       "x = c ? /* long comment */\n"
       "      aaaa + bbbb :\n"
       "      dddd;\n"},
      {"a conditional branch after a split comment", Narrow12,
       "x = c ? /* long comment */ a + b : d;\n",
       "x = c ? /* long\n"
       "           comment */\n"
       "        a + b\n"
       "      : d;\n"},
      // Started at the comment, the condition's expression held the break
      // before "i", which then broke before every part of the loop's head.
      {"a for loop's condition after a comment", Narrow32,
       "void g() {\n  for (int i = 0; /* long comment here */ i < n; ++i)\n"
       "    f(i);\n}\n",
       "void g() {\n  for (int i = 0;\n       /* long comment here */\n"
       "       i < n; ++i)\n    f(i);\n}\n"},
      // Two comments: on the next run the first may trail the semicolon
      // and the second stand on a line of its own; neither starts the
      // operand then, nor may they now.
      // Only after a semicolon: elsewhere the comment starts the operand,
      // and the operand's next line lines up under it.
      {"an operand that starts with a comment", Narrow24,
       "int x = f(/* c */ aaaaaaaa + bbbbbbbb);\n",
       "int x =\n    f(/* c */ aaaaaaaa +\n      bbbbbbbb);\n"},
      {"a for loop's condition after two comments", Narrow24,
       "void g() {\n  for (int i = 0; /* a */ /* long comment here */ i < n; "
       "++i)\n    f(i);\n}\n",
       "void g() {\n  for (int i = 0;\n       /* a */\n       /* long comment\n"
       "          here */\n       i < n; ++i)\n    f(i);\n}\n"},
  });
}

// So is code after a trailing line comment the layout splits: the next run
// reads the split as a section of line comments, which does not anchor the
// next line under it.
TEST(StabilityTest, CodeAfterASplitLineComment) {
  FormatStyle Narrow = ovra();
  Narrow.ColumnLimit = 30;
  checkStable({
      {"between a type and its name", Narrow,
       "struct S {\n"
       "  unsigned long // long comment with words to split\n"
       "      value;\n"
       "};\n",
       "struct S {\n"
       "  unsigned long // long\n"
       "                // comment\n"
       "                // with words\n"
       "                // to split\n"
       "      value;\n"
       "};\n"},
      {"before a member call", Narrow,
       "void f() {\n"
       "  return aaaa // long comment with words to split\n"
       "      .bbbb();\n"
       "}\n",
       "void f() {\n"
       "  return aaaa // long comment\n"
       "              // with words to\n"
       "              // split\n"
       "      .bbbb();\n"
       "}\n"},
  });
}

// A split block comment must read the same way on the next run: the line
// a split starts must not change where the stars go ("**" lines under the
// slash put them there, and the new line starts with a lone "*"), and
// without a decoration it must not start with a star of the text, nor
// after a bare star with a slash.
TEST(StabilityTest, BlockCommentSplitKeepsItsStars) {
  FormatStyle Narrow = getOVRAStyle();
  Narrow.ColumnLimit = 30;
  FormatStyle Narrower = getOVRAStyle();
  Narrower.ColumnLimit = 22;
  FormatStyle Limit20 = getOVRAStyle();
  Limit20.ColumnLimit = 20;
  FormatStyle Limit26 = getOVRAStyle();
  Limit26.ColumnLimit = 26;
  FormatStyle Limit44 = getOVRAStyle();
  Limit44.ColumnLimit = 44;
  FormatStyle Limit14 = getOVRAStyle();
  Limit14.ColumnLimit = 14;
  FormatStyle Limit12 = getOVRAStyle();
  Limit12.ColumnLimit = 12;
  checkStable({
      {"stars under the slash", Narrow,
       "/* aaaa bbbb cccc dddd eeee ffff\n** gggg */\n",
       "/* aaaa bbbb cccc dddd eeee\n*ffff\n** gggg */\n"},
      {"star of the text after code", Narrower,
       "int x; /* aaaa bbbb *cccc */\n",
       "int x; /* aaaa\n          bbbb *cccc\n        */\n"},
      // The line without a star joins the split-off one, so no line would
      // be left to keep the decoration empty.
      {"star of the text on several lines", Narrower,
       "/* aaaa bbbb cccc *dddd\n   eeee.  */\n",
       "/* aaaa bbbb\n   cccc *dddd eeee. */\n"},
      // The break after "/**" has left "verylongword" on a line without a
      // star: the split before "* bb" is safe, and the next run makes it.
      {"star of the text after a break of the first line", Limit12,
       "f(a, /** verylongword * bb x y\nu v a*/ b);\n",
       "f(\n    a,\n    /**\nverylongword\n* bb x y u v\na*/ b);\n"},
      // A line that cannot be joined keeps the decoration empty.
      {"star of the text before a line kept", Narrower,
       "/* aaaa bbbb cccc *dddd\n   TODO ee */\n",
       "/* aaaa bbbb cccc\n   *dddd\n   TODO ee */\n"},
      // Before a box's edge the blanks are compressed when the rest then
      // fits; where it does not, the split is taken earlier as for a star
      // of the text.
      {"box edge compressed", Limit20,
       "int x; /* aaaa bbbb cccc            * */\n",
       "int x; /* aaaa bbbb\n          cccc * */\n"},
      {"box edge that does not fit", Limit44,
       "int value; /***** Section title words here *****/\n",
       "int value; /***** Section title words\n              here *****/\n"},
      // A line decorated "*<TAB>" leaves "*" as the decoration: a split
      // before "/cccc" would write "*/" and end the comment there.
      {"slash after a decoration without a blank", Limit14,
       "/*\n * aaaa bbbb /cccc\n *\tdd\n */\n",
       "/*\n * aaaa\n *bbbb /cccc\n *\tdd\n */\n"},
      {"slash words all the way back", Limit14,
       "/*\n * aaaa /bbbb /cccc\n *\tdd\n */\n",
       "/*\n * aaaa /bbbb /cccc\n *\tdd\n */\n"},
      // The text after "/**" goes to a line of its own there: its "*"
      // keeps a blank before a slash.
      {"slash after the break that opens a doc comment", javaScript(),
       "/** /path/to\n *\tx\n */\nf();\n",
       "/**\n * /path/to\n *\tx\n */\nf();\n"},
  });
}

// Each comment line after a directive's comment looks ahead for the next
// code: a long run of them keeps its layout (the look-ahead is shared along
// the run, so this stays linear).
TEST(StabilityTest, LongCommentRunAfterADirectiveComment) {
  std::string Code = "void f() {\n#endif // A\n";
  for (int I = 0; I < 40000; ++I)
    Code += "       // more\n";
  Code += "  g();\n}\n";
  EXPECT_EQ(Code, formatOnce(Code, ovra()));
}

// A line kept as "//===" gets no space after its "//", but a line split off
// it gets one when its own text starts with a letter or digit, as the next
// run would give it, and is measured with it.
TEST(StabilityTest, LineSplitOffACommentWithoutASpace) {
  checkStable({
      {"text starting with a letter", ovra(),
       "//===- Foo.cpp - a very long comment line that goes on and on past "
       "the column limit of eighty -===//\nint a;\n",
       "//===- Foo.cpp - a very long comment line that goes on and on past "
       "the column\n// limit of eighty -===//\nint a;\n"},
      {"text starting with punctuation keeps the bare prefix", ovra(),
       "//--- a comment that runs on and on well past the column limit of "
       "eighty columns -===//\n",
       "//--- a comment that runs on and on well past the column limit of "
       "eighty columns\n//-===//\n"},
      {"the space counts when the split-off line is broken again", ovra(),
       "//== aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa "
       "aaaa aaaa bbbbbbbbb bbbbbbbbb bbbbbbbbb bbbbbbbbb bbbbbbbbb bbbbbbbbb "
       "bbbbbbbbb cc ddddd eeee\n",
       "//== aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa "
       "aaaa aaaa\n// bbbbbbbbb bbbbbbbbb bbbbbbbbb bbbbbbbbb bbbbbbbbb "
       "bbbbbbbbb bbbbbbbbb cc\n// ddddd eeee\n"},
      {"a doc prefix", ovra(),
       "///<-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen fourteen\n",
       "///<-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen\n///< fourteen\n"},
      // Written right after the prefix, the text would lengthen it:
      // "///<f" reads as the prefix "///<" and gains a space next time.
      {"text that would lengthen the prefix", ovra(),
       "///-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen <fourteen>\n"
       "//-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen /fourteen\n"
       "//-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen !fourteen\n",
       "///-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen\n/// <fourteen>\n"
       "//-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen\n// /fourteen\n"
       "//-- one two three four five six seven eight nine ten eleven twelve "
       "thirteen\n// !fourteen\n"},
  });
}

// The comments of an import line are not classified; a comment continuing
// a section there must still start under the first one.
TEST(StabilityTest, ContinuedCommentAfterAnImport) {
  checkStable({
      {"import of a module alone", javaScript(),
       "import 'a'; // c\n  // d\nx();\n",
       "import 'a'; // c\n            // d\nx();\n"},
  });
}

// A block comment between a label and its block that does not fit beside
// the label is broken off; the next run still reads the block as the
// label's, with the comment before it, rather than moving the comment.
TEST(StabilityTest, BlockCommentBetweenALabelAndItsBlock) {
  const std::string Code = "function f() {\n"
                           "  switch (a) {\n"
                           "    case 'x':\n"
                           "      return 1\n"
                           "\n"
                           "    default: /* skipped in the tests */ {\n"
                           "      throw new Error(x)\n"
                           "    }\n"
                           "  }\n"
                           "}\n";
  FormatStyle Google30 = getGoogleStyle(LK::JavaScript);
  Google30.ColumnLimit = 30;
  FormatStyle Mozilla40 = getMozillaStyle();
  Mozilla40.Language = LK::JavaScript;
  Mozilla40.ColumnLimit = 40;
  FormatStyle GNU22 = getGNUStyle();
  GNU22.Language = LK::JavaScript;
  GNU22.ColumnLimit = 22;
  checkStable({
      {"the comment and the brace each on a line", Google30, Code,
       "function f() {\n  switch (a) {\n    case 'x':\n      return 1\n\n"
       "    default:\n    /* skipped in the tests */\n    {\n"
       "      throw new Error(x)\n    }\n  }\n}\n"},
      {"the brace after the comment", Mozilla40, Code,
       "function f()\n{\n  switch (a) {\n    case 'x':\n      return 1\n\n"
       "    default:\n    /* skipped in the tests */ {\n"
       "      throw new Error(x)\n    }\n  }\n}\n"},
      {"a comment split over lines", GNU22, Code,
       "function f ()\n{\n  switch (a)\n    {\n    case 'x':\n"
       "      return 1\n\n    default:\n        /* skipped in\n"
       "           the tests\n         */\n      {\n"
       "        throw new Error (\n            x)\n      }\n    }\n}\n"},
      // Written so, the comment and the block stand as the label's block
      // stands after `case 1: {`; before a statement the comment stays in
      // the label's body.
      {"a comment written on a line of its own", getGoogleStyle(LK::JavaScript),
       "switch (a) {\n  case 1:\n    /* about the block */\n    {\n"
       "      g();\n    }\n  case 2:\n    /* about g */\n    g();\n}\n",
       "switch (a) {\n  case 1:\n  /* about the block */\n  {\n    g();\n  }\n"
       "  case 2:\n    /* about g */\n    g();\n}\n"},
  });
}

// A line break that ends a JavaScript statement ends the body of an if
// without braces too. Kept in the body, the next statement stood one level
// deep, and once the body was joined to the if, the next run read both on
// one line and joined the closing brace to them.
TEST(StabilityTest, StatementEndedByALineBreak) {
  FormatStyle Narrow = getGoogleStyle(LK::JavaScript);
  Narrow.ColumnLimit = 24;
  FormatStyle NarrowMozilla = getMozillaStyle();
  NarrowMozilla.Language = LK::JavaScript;
  NarrowMozilla.ColumnLimit = 30;
  checkStable({
      {"after the body of an if", getGoogleStyle(LK::JavaScript),
       "function f(done) {\n"
       "  try {\n"
       "    if (a) this.push(b)\n"
       "    done()\n"
       "  } catch (e) {\n"
       "    done(e)\n"
       "  }\n"
       "}\n",
       "function f(done) {\n"
       "  try {\n"
       "    if (a) this.push(b)\n"
       "    done()\n"
       "  } catch (e) {\n"
       "    done(e)\n"
       "  }\n"
       "}\n"},
      // Joined to the value before it, the `++` became a postfix one.
      {"before a ++ or -- on the next line", getGoogleStyle(LK::JavaScript),
       "function f() {\n"
       "  x = a\n"
       "  ++y\n"
       "  z = (b)\n"
       "      --w\n"
       "  if (c) d\n"
       "  ++e\n"
       "}\n",
       "function f() {\n"
       "  x = a\n"
       "  ++y\n"
       "  z = (b)\n"
       "  --w\n"
       "  if (c) d\n"
       "  ++e\n"
       "}\n"},
      {"before a ++ or -- after an object or a function expression",
       getGoogleStyle(LK::JavaScript),
       "function f() {\n"
       "  x = {a: 1}\n"
       "  ++y\n"
       "  g = function() {\n"
       "    h()\n"
       "  }\n"
       "  --z\n"
       "}\n",
       "function f() {\n"
       "  x = { a: 1 }\n"
       "  ++y\n"
       "  g = function() {\n"
       "    h()\n"
       "  }\n"
       "  --z\n"
       "}\n"},
      // Joined, `{} y` or `{} f = function` were no program.
      {"after an object or a function expression",
       getGoogleStyle(LK::JavaScript),
       "x = {}\n"
       "y\n"
       "f = function() {}\n"
       "return g\n",
       "x = {}\n"
       "y\n"
       "f = function() {}\n"
       "return g\n"},
      {"before this, new or await", getGoogleStyle(LK::JavaScript),
       "async function f() {\n"
       "  super()\n"
       "  this.a = b\n"
       "  new C()\n"
       "  await d()\n"
       "}\n",
       "async function f() {\n"
       "  super()\n"
       "  this.a = b\n"
       "  new C()\n"
       "  await d()\n"
       "}\n"},
      // A function's body inside a call's parentheses is outside them: its
      // statements end there as anywhere.
      {"after a type's arguments in a function inside a call",
       getGoogleStyle(LK::JavaScript),
       "h(() => {\n"
       "  let v: A<B>\n"
       "  ++w\n"
       "})\n",
       "h(() => {\n"
       "  let v: A<B>\n"
       "  ++w\n"
       "})\n"},
      // Joined, `'x' static name` or `y default:` were no program.
      {"before a member's modifier or a default label",
       getGoogleStyle(LK::JavaScript),
       "class A extends B {\n"
       "  static description = 'x'\n"
       "  static name = 'list'\n"
       "  private c = []\n"
       "}\n"
       "switch (x) {\n"
       "  case 1:\n"
       "    return y\n"
       "  default:\n"
       "    return z\n"
       "}\n",
       "class A extends B {\n"
       "  static description = 'x'\n"
       "  static name = 'list'\n"
       "  private c = []\n"
       "}\n"
       "switch (x) {\n"
       "  case 1:\n"
       "    return y\n"
       "  default:\n"
       "    return z\n"
       "}\n"},
      {"after a type's arguments or a non-null assertion",
       getGoogleStyle(LK::JavaScript),
       "let v: A<B>\n"
       "++w\n"
       "x = y!\n"
       "++z\n"
       "interface C {}\n",
       "let v: A<B>\n"
       "++w\n"
       "x = y!\n"
       "++z\n"
       "interface C {}\n"},
      // Joined, the `!` after a line break became a non-null assertion.
      // One on the operand's line stays one before a member access.
      {"before a ! after a closing bracket", getGoogleStyle(LK::JavaScript),
       "f()\n"
       "!x\n"
       "a[0]\n"
       "!b\n"
       "c = d!\n"
       "!e\n"
       "g = h!\n"
       "    .i\n",
       "f()\n"
       "!x\n"
       "a[0]\n"
       "!b\n"
       "c = d!\n"
       "!e\n"
       "g = h!.i\n"},
      {"before a ! after a closing bracket, narrow", Narrow,
       "ffffffff(aaaa)\n"
       "!bbbbbbbb\n"
       "c[0]\n"
       "!dddddddd\n",
       "ffffffff(aaaa)\n"
       "!bbbbbbbb\n"
       "c[0]\n"
       "!dddddddd\n"},
      // Joined, `1 @Input() b` or `1 @dec class` were no program, nor was
      // `string h` after a finished decorator.
      {"before a decorator and after a decorated member",
       getGoogleStyle(LK::JavaScript),
       "class C {\n"
       "  a = 1\n"
       "  @Input() b\n"
       "  c = f()\n"
       "  @Output() d\n"
       "  @Input() g: string\n"
       "  h: number\n"
       "}\n"
       "x = 1\n"
       "@dec\n"
       "class A {\n"
       "  b = 1\n"
       "}\n",
       "class C {\n"
       "  a = 1\n"
       "  @Input() b\n"
       "  c = f()\n"
       "  @Output() d\n"
       "  @Input() g: string\n"
       "  h: number\n"
       "}\n"
       "x = 1\n"
       "@dec\n"
       "class A {\n"
       "  b = 1\n"
       "}\n"},
      {"before a decorator and after a decorated member, narrow", Narrow,
       "class C {\n"
       "  aaaaaaaaa = 1\n"
       "  @Input() bbbbbbbbbb\n"
       "  @Input() g: string\n"
       "  h: number\n"
       "}\n",
       "class C {\n"
       "  aaaaaaaaa = 1\n"
       "  @Input() bbbbbbbbbb\n"
       "  @Input() g: string\n"
       "  h: number\n"
       "}\n"},
      // The line break inside the comment ends the statement: the `++` is
      // a prefix one, the `!` a negation.
      {"after a block comment spanning lines", getGoogleStyle(LK::JavaScript),
       "a /* x\n"
       "y */ ++b\n"
       "c /* y\n"
       "z */ !d\n",
       "a /* x\n"
       "y */\n"
       "++b\n"
       "c /* y\n"
       "z */\n"
       "!d\n"},
      // `void` as a type ends the member; as the operator it takes the
      // next line's operand, as a type operator does.
      {"after void as a type, not after the operator",
       getGoogleStyle(LK::JavaScript),
       "interface I {\n"
       "  foo(): void\n"
       "  bar(): void\n"
       "}\n"
       "class C {\n"
       "  s(): void\n"
       "  t: number\n"
       "}\n"
       "x = void\n"
       "0\n",
       "interface I {\n"
       "  foo(): void\n"
       "  bar(): void\n"
       "}\n"
       "class C {\n"
       "  s(): void\n"
       "  t: number\n"
       "}\n"
       "x = void 0\n"},
      {"not after a type operator", getGoogleStyle(LK::JavaScript),
       "type K = keyof\n"
       "T\n",
       "type K = keyof T\n"},
      // The list was split at each member: the lines after it were
      // indented as its continuation.
      {"an object type's members a line each, then statements",
       getGoogleStyle(LK::JavaScript),
       "let x: {\n"
       "  a: T // c\n"
       "  b: {\n"
       "    c: V\n"
       "    d: W\n"
       "  }\n"
       "}\n"
       "function f(g: {\n"
       "  a: T\n"
       "  b: U\n"
       "}) {}\n"
       "bar()\n",
       "let x: {\n"
       "  a: T  // c\n"
       "  b: {\n"
       "    c: V\n"
       "    d: W\n"
       "  }\n"
       "}\n"
       "function f(g: {\n"
       "  a: T\n"
       "  b: U\n"
       "}) {}\n"
       "bar()\n"},
      {"an object type's members a line each, narrow", NarrowMozilla,
       "type G = {a: T\nb: U}\nfunction g() {\n  return 1;\n}\n",
       "type G = {\n"
       "  a: T\n"
       "  b: U\n"
       "}\n"
       "function g()\n"
       "{\n"
       "  return 1;\n"
       "}\n"},
      // After `=>`, braces whose members stand a line each keep their
      // lines as a body's do: read as an object type's, the line breaks
      // split them and every line after was indented as a continuation.
      // A body starting with a label reads the same.
      {"between members a line each after an arrow",
       getGoogleStyle(LK::JavaScript),
       "type F = () => {\n"
       "  a: T\n"
       "  b: U\n"
       "}\n"
       "function f(g: () => {\n"
       "  a: T\n"
       "  b: U\n"
       "}) {}\n"
       "const h = () => {\n"
       "  a: x\n"
       "  y\n"
       "}\n"
       "z()\n",
       "type F = () => {\n"
       "  a: T\n"
       "  b: U\n"
       "}\n"
       "function f(g: () => {\n"
       "  a: T\n"
       "  b: U\n"
       "}) {}\n"
       "const h = () => {\n"
       "  a: x\n"
       "  y\n"
       "}\n"
       "z()\n"},
      // Wrapped, an object type after `=>` is read as one the next time.
      {"an object type after an arrow, wrapped", NarrowMozilla,
       "function mmmmmmmm(ffffffff: () => {aaaaaaaaa: number, "
       "bbbbbbbbbbbbbb: string, cccccccccc: T}) {}\n",
       "function mmmmmmmm(\n"
       "  ffffffff: () => {\n"
       "    aaaaaaaaa: number,\n"
       "    bbbbbbbbbbbbbb: string,\n"
       "    cccccccccc: T\n"
       "  })\n"
       "{}\n"},
      // In a decorator's arguments as anywhere: joined, the members of
      // the object type were no type.
      {"between members of an object type in a decorator's arguments",
       getGoogleStyle(LK::JavaScript),
       "@A((x: {a: number\n"
       "b: string}) => 1)\n"
       "class C {}\n",
       "@A((x: {\n"
       "     a: number\n"
       "     b: string\n"
       "   }) => 1)\n"
       "class C {\n"
       "}\n"},
      // Read here as statements of their own, a tag and a template on the
      // next line keep that line break, so the template stays tagged.
      {"before a template literal on the next line",
       getGoogleStyle(LK::JavaScript),
       "x = a\n"
       "`t`\n"
       "y = function() {}\n"
       "`u`\n",
       "x = a\n"
       "`t`\n"
       "y = function() {}\n"
       "`u`\n"},
  });
}

// A slash after a for-of loop's `of` or a statement's head opens a regular
// expression, whatever the left side and however long the head. Read as a
// division, the literal's text was spaced as operators (`/ ab + c / g`),
// which is another program.
TEST(StabilityTest, RegularExpressionsAfterLoopHeads) {
  FormatStyle Wide = getGoogleStyle(LK::JavaScript);
  Wide.ColumnLimit = 0;
  std::string Names = "a0";
  for (unsigned I = 1; I < 300; ++I)
    Names += ", a" + std::to_string(I);
  const std::string Long =
      "for (const [" + Names + "] of /ab+c/g.exec(s)) {\n  f();\n}\n";
  checkStable({
      {"member access before of", getGoogleStyle(LK::JavaScript),
       "for (this.x.y of /ab+c/g) {\n  f(this.x.y);\n}\n",
       "for (this.x.y of /ab+c/g) {\n  f(this.x.y);\n}\n"},
      {"a long pattern before of", Wide, Long, Long},
      {"a name divided before ++", getGoogleStyle(LK::JavaScript),
       "x = yield/2/++y;\n", "x = yield / 2 / ++y;\n"},
  });
}

// Nor is a line broken where the next run would end a statement: between
// two values (words of text left outside a comment) the break would split
// the line into statements of one word each.
TEST(StabilityTest, NoBreakWhereASemicolonWouldGo) {
  FormatStyle Narrow = javaScript();
  Narrow.ColumnLimit = 24;
  FormatStyle DecoratedNarrow = getGoogleStyle(LK::JavaScript);
  DecoratedNarrow.ColumnLimit = 30;
  FormatStyle MozillaJS = getMozillaStyle();
  MozillaJS.Language = LK::JavaScript;
  checkStable({
      {"between two names", Narrow, "aaaa bbbb cccc dddd eeee ffff\n",
       "aaaa bbbb cccc dddd eeee ffff\n"},
      // A comment between them opens no break the names refuse.
      {"between two names with a comment between", Narrow,
       "aaaa /* c */ bbbb /* d */ cccc\n", "aaaa /* c */ bbbb /* d */ cccc\n"},
      // Nor before a decorator after a value, which would start a
      // declaration.
      {"before a decorator after a value", Narrow,
       "aaaaaaaa = bbbbbbbbbbb @cccccc() dddd\n",
       "aaaaaaaa =\n"
       "    bbbbbbbbbbb @cccccc()\n"
       "    dddd\n"},
      // Nor after a type operator after a finished decorator: `keyof`
      // keeps its operand.
      {"after a type operator after a decorator", DecoratedNarrow,
       "class C {\n"
       "  @Input() x: keyof SomeVeryLongTypeNameXXXXXXXXXXXXXXX\n"
       "}\n",
       "class C {\n"
       "  @Input()\n"
       "  x: keyof SomeVeryLongTypeNameXXXXXXXXXXXXXXX\n"
       "}\n"},
      // Nor after a comment before a postfix `++`, which after a line break
      // would be a prefix one; nor inside the comment, as a line break in a
      // comment is one between the code around it.
      {"after a comment before a postfix ++", Narrow,
       "aaaaaaaa /* a long comment */++\n",
       "aaaaaaaa /* a long comment */++\n"},
      {"inside a comment between two names", Narrow,
       "aaaaaaaa /* a long comment */ bbbb\n",
       "aaaaaaaa /* a long comment */ bbbb\n"},
      // Left whole, such a comment still lets the line be formatted.
      {"spaces around a comment left whole", Narrow,
       "aaaaaaaa /* a long comment */ ++\n"
       "aaaaaaaa  /* a long comment */ bbbb\n",
       "aaaaaaaa /* a long comment */++\n"
       "aaaaaaaa /* a long comment */ bbbb\n"},
      // A tab in such a comment runs to the stop after the column it is
      // written at, not the one it was read at.
      {"a tab in a comment left whole", MozillaJS,
       "if (a) {\n"
       "  for (const dep of d) {\n"
       "    const result = checkD/* long\tcomment with words to reflow "
       "*/ependency(dep, currentEngine, { ...opts, engine })\n"
       "  }\n"
       "}\n",
       "if (a) {\n"
       "  for (const dep of d) {\n"
       "    const result =\n"
       "      checkD /* long\tcomment with words to reflow */ ependency(\n"
       "        dep, currentEngine, {...opts, engine })\n"
       "  }\n"
       "}\n"},
      // Where the next token continues the statement the comment reflows.
      {"inside a comment before an operator", Narrow,
       "aaaaaaaa /* a long comment */ + bbbb\n",
       "aaaaaaaa /* a long\n"
       "            comment */\n"
       "    + bbbb\n"},
  });
}

// `[[` opens an attribute. Taken for a lambda introducer, it made the body
// of the function it annotates a lambda body, so that the function and the
// declaration after it ran together and were indented anew on every run.
TEST(StabilityTest, AttributeBeforeAFunctionDefinition) {
  checkStable({
      {"template with a one-line body", getGNUStyle(),
       "template<typename _Tp>\n"
       "  [[nodiscard]]\n"
       "  constexpr int\n"
       "  to_underlying(_Tp __value) noexcept\n"
       "  { return 1; }\n"
       "\n"
       "/// Informs.\n"
       "[[noreturn]] inline void\n"
       "unreachable()\n"
       "{\n"
       "  f();\n"
       "}\n",
       "template <typename _Tp>\n"
       "[[nodiscard]] constexpr int\n"
       "to_underlying (_Tp __value) noexcept\n"
       "{\n"
       "  return 1;\n"
       "}\n"
       "\n"
       "/// Informs.\n"
       "[[noreturn]] inline void\n"
       "unreachable ()\n"
       "{\n"
       "  f ();\n"
       "}\n"},
      {"first declaration of the file", getMozillaStyle(),
       "[[noreturn]] void g()\n{\n  h();\n}\n",
       "[[noreturn]] void\ng()\n{\n  h();\n}\n"},
      // The empty body is not a braced list subscripted by what follows.
      {"after an empty body", getMozillaStyle(),
       "void f()\n{}\n[[noreturn]] void g();\nint x = {1}[0];\n",
       "void\nf()\n{}\n[[noreturn]] void\ng();\nint x = { 1 }[0];\n"},
      // The body is the record's, wrapped as a record's.
      {"on a record", getWebKitStyle(),
       "class [[nodiscard]] S { int x; };\n"
       "struct [[deprecated]] T : B { int x; };\n",
       "class [[nodiscard]] S {\n    int x;\n};\n"
       "struct [[deprecated]] T : B {\n    int x;\n};\n"},
      // The body is the enum's, as without the attribute.
      {"on an enum", getGNUStyle(),
       "enum [[deprecated]] E { A, B };\n"
       "enum class [[a]] [[b]] F : int { C };\n",
       "enum [[deprecated]] E\n{\n  A,\n  B\n};\n"
       "enum class [[a]][[b]] F : int\n{\n  C\n};\n"},
      // The block after the attribute is the body of the if or the else,
      // so the else stays after the closing brace.
      {"on the body of an if", getOVRAStyle(),
       "bool f() {\n"
       "  if (a) [[likely]] { x = 1; }\n"
       "  else if constexpr (c) [[unlikely]] { return false; }\n"
       "  else [[unlikely]] { y(); }\n"
       "  if (d) [[unlikely]] return false;\n"
       "}\n",
       "bool f() {\n"
       "  if (a) [[likely]] {\n"
       "    x = 1;\n"
       "  } else if constexpr (c) [[unlikely]] {\n"
       "    return false;\n"
       "  } else [[unlikely]] {\n"
       "    y();\n"
       "  }\n"
       "  if (d)\n"
       "    [[unlikely]] return false;\n"
       "}\n"},
  });
}

// Blank lines between blocks of includes or using-declarations are gone
// after a layout that keeps none: the blocks are sorted as one, as the next
// run would sort them. The tool sorts includes before it formats.
TEST(StabilityTest, BlocksJoinedByTheLayoutSortAsOne) {
  auto sortAndFormat = [](const std::string &Code, const FormatStyle &Style) {
    return formatWhole(
        applied(Code, sortIncludes(Style, Code, whole(Code), "test.cpp")),
        Style);
  };
  FormatStyle NoBlank = getOVRAStyle();
  NoBlank.MaxEmptyLinesToKeep = 0;
  FormatStyle Narrow = getOVRAStyle();
  Narrow.ColumnLimit = 20;
  const std::vector<GoldenCase> Cases = {
      {"includes", NoBlank,
       "#include \"c.h\"\n\n#include \"b.h\"\n\n\n#include \"a.h\"\nint x;\n",
       "#include \"a.h\"\n#include \"b.h\"\n#include \"c.h\"\nint x;\n"},
      {"using-declarations", NoBlank,
       "namespace n {\nusing c;\nusing b;\n\nusing a;\n}\n",
       "namespace n {\nusing a;\nusing b;\nusing c;\n} // namespace n\n"},
      // A blank line the layout keeps still ends a block.
      {"includes, blank line kept", getOVRAStyle(),
       "#include \"b.h\"\n\n#include \"a.h\"\n",
       "#include \"b.h\"\n\n#include \"a.h\"\n"},
      {"using-declarations, blank line kept", getOVRAStyle(),
       "using b;\n\nusing a;\n", "using b;\n\nusing a;\n"},
      // Read before the layout, an include after a comment's end is none;
      // laid out at a line start, it would be sorted on the next run.
      {"an include after a comment over lines", Narrow,
       "/*a\nb*/ #include \"b.h\"\n#include \"a.h\"\n",
       "/*a\nb*/                \\\n#include \"b.h\"\n#include \"a.h\"\n"},
      // A name after other words makes no include for the sorter (the
      // block ends there), and the layout keeps the name as written.
      {"an include name after other words", getOVRAStyle(),
       "#include <b.h>\n#include x {<c/d.h>\n#include <a.h>\n",
       "#include <b.h>\n#include x{ <c/d.h>\n#include <a.h>\n"},
      // Inside parentheses too the name is kept as written.
      {"an include name inside parentheses", getOVRAStyle(),
       "#include <c.h>\n#include x((a, <c/d.h>))\n",
       "#include <c.h>\n#include x((a, <c/d.h>))\n"},
      // The layout drops an escaped newline after the "#": the include is
      // sorted with the others at once.
      {"an escaped newline after the hash", getOVRAStyle(),
       "#include <c.h>\n#\\\ninclude <b.h>\n#include <a.h>\n",
       "#include <a.h>\n#include <b.h>\n#include <c.h>\n"},
      {"an escaped newline after the hash, CRLF", getOVRAStyle(),
       "#include <c.h>\r\n#\\\r\ninclude <b.h>\r\n#include <a.h>\r\n",
       "#include <a.h>\r\n#include <b.h>\r\n#include <c.h>\r\n"},
  };
  checkGolden(Cases, sortAndFormat);
}

// Compressing the blanks before a block comment's "*/" makes it fit: the
// split's width does not count the "*/", which stays after the rest, and
// tabs among the blanks drop the columns they took, not their bytes.
TEST(StabilityTest, BlanksBeforeACommentEndCompressToFit) {
  FormatStyle Limit33 = getOVRAStyle();
  Limit33.ColumnLimit = 33;
  FormatStyle Wide = getOVRAStyle();
  Wide.ColumnLimit = 41;
  Wide.IndentWidth = 8;
  FormatStyle Limit44 = getOVRAStyle();
  Limit44.ColumnLimit = 44;
  FormatStyle Mozilla40 = getMozillaStyle();
  Mozilla40.ColumnLimit = 40;
  FormatStyle Limit20 = getOVRAStyle();
  Limit20.ColumnLimit = 20;
  FormatStyle Limit26 = getOVRAStyle();
  Limit26.ColumnLimit = 26;
  FormatStyle Mozilla44 = getMozillaStyle();
  Mozilla44.ColumnLimit = 44;
  FormatStyle Mozilla37 = getMozillaStyle();
  Mozilla37.ColumnLimit = 37;
  checkStable({
      {"at the limit", Limit33, "bool value; /* Selection value     */\n",
       "bool value; /* Selection value */\n"},
      {"a field with tabs before the comment", Wide,
       "struct S {\n  short x;\n"
       "  bool value;\t\t/* Selection value                           */\n"
       "};\n",
       "struct S {\n        short x;\n        bool value; /* Selection value "
       "*/\n"
       "};\n"},
      // "/* parent widget" ends at 33; the tabs run to 40 and 48, and the
      // "*/" would end at 55. The blanks take 20 columns in 9 bytes: counted
      // as bytes, the compressed comment ended at 47 and the field was
      // broken, which the next run, with the comment now short, undid.
      {"tabs among the blanks", Mozilla40,
       "struct S {\n    Widget\t    parent;\t\t/* parent widget\t  \t     */\n"
       "};\n",
       "struct S\n{\n  Widget parent; /* parent widget */\n};\n"},
      // "/* aaaa bbbb" ends at 19, the tabs run to 40 and "****/" ends at
      // 45; compressed it ends at 25. Counted as 3 columns, the tabs kept
      // the split before the box edge from compressing, and the split went
      // one word earlier.
      {"tabs before a box edge", Limit26, "int x; /* aaaa bbbb\t\t\t****/\n",
       "int x; /* aaaa bbbb ****/\n"},
      // Compressed, "/* aaaaaaaaaaaaa */" would end at 21: the "*/" stays
      // after the text, so the comment's line counts it in full, not less
      // the decoration a "*/" alone on a line starts with.
      {"one column too long after compressing", Limit20,
       "void f() {\n  /* aaaaaaaaaaaaa          */\n  g();\n}\n",
       "void f() {\n  /* aaaaaaaaaaaaa\n   */\n  g();\n}\n"},
      // A doc comment whose "*/" goes on a line of its own keeps it there
      // when its last line is too long: compressed, the "*/" stayed after
      // the text, and the next run, with the line short, moved it.
      {"the end of a doc comment on a line of its own", javaScript(),
       "/**\n * Runs.\n"
       " * operation throws an exception, it is relayed to a caller of the "
       "xx x           */\n"
       "var x = 1;\n"
       "/**\n * Runs.\n"
       " * operation throws an exception, it is relayed to a caller of the "
       "xx x\t\t*/\n"
       "var y = 1;\n",
       "/**\n * Runs.\n"
       " * operation throws an exception, it is relayed to a caller of the "
       "xx x\n */\n"
       "var x = 1;\n"
       "/**\n * Runs.\n"
       " * operation throws an exception, it is relayed to a caller of the "
       "xx x\n */\n"
       "var y = 1;\n"},
      // A define's body is joined to its name when it fits with the
      // comment that ends it compressed, as the body's own line compresses
      // it: measured as written, the body stayed on a line of its own, and
      // the next run joined it. Compressed, the line ends at 37; as written
      // it ends at 62 (spaces) or 61 (tabs, to 32, then to 48 and 56).
      {"a define's body joined with its comment compressed", Mozilla40,
       "#define LLC_SAP_IP 0x06 /* TCP/IP.                         */\n"
       "#define LLC_SAP_IP\t0x06\t\t/* TCP/IP. \t\t\t*/\n",
       "#define LLC_SAP_IP 0x06 /* TCP/IP. */\n"
       "#define LLC_SAP_IP 0x06 /* TCP/IP. */\n"},
      // The end of the directive needs no room for a backslash: compressed
      // to end at the limit, the comment is left whole there next run.
      {"a define's body joined with its comment compressed to the limit",
       Mozilla37,
       "#define LLC_SAP_IP 0x06 /* TCP/IP.                         */\n"
       "#define LLC_SAP_IP\t0x06\t\t/* TCP/IP. \t\t\t*/\n"
       "#if A /* comment here long, longer        */\n#endif\n",
       "#define LLC_SAP_IP 0x06 /* TCP/IP. */\n"
       "#define LLC_SAP_IP 0x06 /* TCP/IP. */\n"
       "#if A /* comment here long, longer */\n#endif\n"},
      // The body's own line fits at 44 as written: nothing compresses the
      // comment, and the body stays apart.
      {"a define's body whose own line fits", Mozilla44,
       "#define LLC_SAP_IP 0x06 /* TCP/IP.                    */\n",
       "#define LLC_SAP_IP                         \\\n"
       "  0x06 /* TCP/IP.                    */\n"},
      // Aligned one column right of where it was laid out, the compressed
      // blank moved with the comment's start and was shifted once more.
      {"compressed, then aligned with the comment above", Limit44,
       "struct m {\n  short pindex; /* Index into pattern buffer       */\n"
       "  WINDOW *win; /* Window containing menu          */\n};\n",
       "struct m {\n  short pindex; /* Index into pattern buffer\n"
       "                 */\n  WINDOW *win;  /* Window containing menu */\n"
       "};\n"},
  });
}

// The namespace fixer writes the end comment anew when it does not name the
// namespace: the comment is not split, or the words split off would pile up
// on every run.
TEST(StabilityTest, NamespaceEndCommentStaysWhole) {
  FormatStyle Narrow = getOVRAStyle();
  Narrow.ColumnLimit = 30;
  FormatStyle Compact = getChromiumStyle(LK::Cpp);
  Compact.CompactNamespaces = true;
  Compact.ColumnLimit = 26;
  const std::string Nested = "namespace aaaaaaaaaa {\nnamespace bbbbbbbbbb {\n"
                             "int x;\nint y;\nint z;\n";
  checkStable({
      // Joined, the closing braces start their line with the first one; the
      // layout then breaks before the second, where the comment overhangs
      // less.
      {"compact namespaces closed together", Compact,
       Nested + "} // namespace bbbbbbbbbb\n} // namespace aaaaaaaaaa\n",
       Nested + "}\n}  // namespace aaaaaaaaaa::bbbbbbbbbb\n"},
      {"compact namespaces without end comments", Compact, Nested + "}\n}\n",
       Nested + "}\n}  // namespace aaaaaaaaaa::bbbbbbbbbb\n"},
      {"a comment between compact closing braces", Compact,
       Nested + "} /* c */ }  // namespace aaaaaaaaaa::bbbbbbbbbb\n",
       Nested + "} /* c */\n}  // namespace aaaaaaaaaa::bbbbbbbbbb\n"},
      {"past the limit", Narrow,
       "namespace aaaaaaaaaaaaaaaaaaaa {\nint a;\nint b;\nint c;\n}\n",
       "namespace aaaaaaaaaaaaaaaaaaaa {\nint a;\nint b;\nint c;\n"
       "} // namespace aaaaaaaaaaaaaaaaaaaa\n"},
      // The comment, kept whole, still gets its space after the slashes.
      {"written without a space", Narrow,
       "namespace aaaaaaaaaaaaaaaaaaaa {\nint a;\nint b;\nint c;\n"
       "} //namespace aaaaaaaaaaaaaaaaaaaa\n",
       "namespace aaaaaaaaaaaaaaaaaaaa {\nint a;\nint b;\nint c;\n"
       "} // namespace aaaaaaaaaaaaaaaaaaaa\n"},
      // The fixer reads the comment after a semicolon too.
      {"after a semicolon", Narrow,
       "namespace aaaaaaaaaaaaaaaaaaaa {\nint a;\nint b;\nint c;\n"
       "}; // namespace aaaaaaaaaaaaaaaaaaaa\n",
       "namespace aaaaaaaaaaaaaaaaaaaa {\nint a;\nint b;\nint c;\n"
       "}; // namespace aaaaaaaaaaaaaaaaaaaa\n"},
  });
}

// A file that ends in a control header or a case label has no body to
// join: the line keeps its newline and gains no trailing blank.
TEST(StabilityTest, HeaderAtTheEndOfTheFile) {
  FormatStyle Short = getOVRAStyle();
  Short.AllowShortIfStatementsOnASingleLine = true;
  Short.AllowShortLoopsOnASingleLine = true;
  Short.AllowShortCaseLabelsOnASingleLine = true;
  checkStable({
      {"if", Short, "if (y)\n", "if (y)\n"},
      {"while after a function", Short, "void f() {}\nwhile (y)\n",
       "void f() {}\nwhile (y)\n"},
      {"case label", Short, "void f() {\nswitch (x) {\ncase 1:\n",
       "void f() {\n  switch (x) {\n  case 1:\n"},
      {"case label with a statement", Short,
       "void f() {\nswitch (x) {\ncase 1:\nf();\n",
       "void f() {\n  switch (x) {\n  case 1: f();\n"},
  });
}

// An unterminated literal runs to the end of its line: a join would move
// the next line's code into it.
TEST(StabilityTest, NothingJoinsAfterAnUnterminatedLiteral) {
  FormatStyle Short = getOVRAStyle();
  Short.AllowShortFunctionsOnASingleLine = FormatStyle::ShortFunctionStyle::All;
  checkStable({
      {"string in a short function", Short, "void f() {\n  x = \"abc\n}\n",
       "void f() {\n  x = \"abc\n}\n"},
      {"character literal in a short function", Short,
       "void g() {\n  re'turn\n}\n", "void g() {\n  re'turn\n}\n"},
      {"in a lambda's body", Short, "f([] {\n  x = \"q\n});\n",
       "f([] {\n  x = \"q\n});\n"},
      {"in a function passed in JavaScript", javaScript(),
       "f(function() {\n  x = 'q\n});\n", "f(function() {\n  x = 'q\n});\n"},
  });
}

// Without a column limit the layout breaks after a leading annotation
// that ends a line joined into a short function, and the next run, seeing
// that break, joins nothing: the body stays on lines of its own.
TEST(StabilityTest, NoJoinAfterALeadingAnnotationWithoutAColumnLimit) {
  FormatStyle WebKit = getWebKitStyle();
  WebKit.Language = LK::Java;
  WebKit.AllowShortFunctionsOnASingleLine =
      FormatStyle::ShortFunctionStyle::All;
  FormatStyle Ovra = getOVRAStyle();
  Ovra.Language = LK::Java;
  Ovra.AllowShortFunctionsOnASingleLine = FormatStyle::ShortFunctionStyle::All;
  FormatStyle Unlimited = Ovra;
  Unlimited.ColumnLimit = 0;
  checkStable({
      {"brace on its own line", WebKit, "void f() {@inheritDoc}\n",
       "void f()\n{\n    @inheritDoc\n}\n"},
      {"brace after the head", Unlimited, "void f() {@inheritDoc}\n",
       "void f() {\n  @inheritDoc\n}\n"},
      {"an annotated statement still joins", WebKit,
       "void f() {@Override int x;}\n", "void f() { @Override\n    int x; }\n"},
      {"with a column limit the line fits", Ovra, "void f() {@inheritDoc}\n",
       "void f() { @inheritDoc }\n"},
  });
}

// "#" written right before "@" reads as the one token "#@".
TEST(StabilityTest, HashBeforeAnAt) {
  FormatStyle Java = getGoogleStyle(LK::Java);
  checkStable({
      {"a directive", getGoogleStyle(LK::Cpp), "# @c\n", "# @c\n"},
      {"in Java code", Java, "x # @c\n", "x # @c\n"},
      {"already one token", Java, "x #@c\n", "x #@ c\n"},
      {"before an at-string", getGoogleStyle(LK::ObjC),
       "#define F # @\"s\"\nx = # @\"s\";\n",
       "#define F # @\"s\"\nx = # @\"s\";\n"},
  });
}

} // namespace
