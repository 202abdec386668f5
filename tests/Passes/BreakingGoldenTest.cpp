// Breaking and reflowing through the whole pipeline: long string literals
// split at the limit, block comments re-indented and reflowed, runs of line
// comments reflowed (never across differing prefixes or through a comment
// continued by a backslash), pragmas and format switches left alone, and
// raw strings with a configured delimiter formatted as text protos. Every
// expected output is formatted again and must come back unchanged.

#include "GoldenTestSupport.h"

#include "Foundation/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using LK = FormatStyle::LanguageKind;

FormatStyle withLimit(FormatStyle Style, unsigned ColumnLimit) {
  Style.ColumnLimit = ColumnLimit;
  return Style;
}

TEST(BreakingGoldenTest, StringLiterals) {
  FormatStyle Narrow = withLimit(getOVRAStyle(), 24);
  FormatStyle NoBreaking = Narrow;
  NoBreaking.BreakStringLiterals = false;
  checkGolden({
      {"encoding prefixes are repeated on every line", Narrow,
       "void f() {\n"
       "  a = u8\"aaaa bbbb cccc dddd eeee\";\n"
       "  b = L\"aaaa bbbb cccc dddd eeee\";\n"
       "  c = u\"aaaa/bbbb/cccc/dddd/eeee\";\n"
       "  d = U\"aaaabbbbccccddddeeeeffff\";\n"
       "  e = _T(\"aaaa bbbb cccc dddd eeee\");\n"
       "}\n",
       "void f() {\n"
       "  a = u8\"aaaa bbbb \"\n"
       "      u8\"cccc dddd \"\n"
       "      u8\"eeee\";\n"
       "  b = L\"aaaa bbbb cccc \"\n"
       "      L\"dddd eeee\";\n"
       "  c = u\"aaaa/bbbb/cccc/\"\n"
       "      u\"dddd/eeee\";\n"
       "  d = U\"aaaabbbbccccddd\"\n"
       "      U\"deeeeffff\";\n"
       "  e = _T(\"aaaa bbbb \")\n"
       "      _T(\"cccc dddd \")\n"
       "      _T(\"eeee\");\n"
       "}\n"},
      {"escapes are not cut", Narrow,
       "s = \"\\x41\\x42\\x43\\x44\\x45\\x46\";\n",
       "s = \"\\x41\\x42\\x43\\x44\"\n"
       "    \"\\x45\\x46\";\n"},
      {"with BreakStringLiterals off the literal only moves", NoBreaking,
       "xxxxxx = \"aaaa bbbb cccc\";\n",
       "xxxxxx =\n"
       "    \"aaaa bbbb cccc\";\n"},
      {"directive lines are not split", Narrow,
       "#include \"aaaa/bbbb/cccc/dddd.h\"\n",
       "#include \"aaaa/bbbb/cccc/dddd.h\"\n"},
      {"Java strings are never split", withLimit(getGoogleStyle(LK::Java), 24),
       "class A {\n"
       "  String s = \"aaaa bbbb cccc dddd\";\n"
       "}\n",
       "class A {\n"
       "  String s =\n"
       "      \"aaaa bbbb cccc dddd\";\n"
       "}\n"},
      {"JavaScript strings are never split",
       withLimit(getGoogleStyle(LK::JavaScript), 24),
       "var s = 'aaaa bbbb cccc dddd';\n",
       "var s =\n"
       "    'aaaa bbbb cccc dddd';\n"},
  });
}

TEST(BreakingGoldenTest, BlockComments) {
  FormatStyle Narrow = withLimit(getOVRAStyle(), 30);
  checkGolden({
      {"moved with the code, broken at the limit and the rest reflowed", Narrow,
       "void f() {\n"
       "      /* aaa bbb ccc ddd eee fff ggg\n"
       "       * hhh\n"
       "       */\n"
       "  g();\n"
       "}\n",
       "void f() {\n"
       "  /* aaa bbb ccc ddd eee fff\n"
       "   * ggg hhh\n"
       "   */\n"
       "  g();\n"
       "}\n"},
      {"a list item is not joined", Narrow,
       "/* aaa bbb ccc ddd eee fff ggg hhh\n"
       " * - iii\n"
       " */\n",
       "/* aaa bbb ccc ddd eee fff ggg\n"
       " * hhh\n"
       " * - iii\n"
       " */\n"},
      {"pragmas are left alone", Narrow,
       "/* IWYU pragma: aaa bbb ccc ddd eee */\n",
       "/* IWYU pragma: aaa bbb ccc ddd eee */\n"},
      {"format switches are left alone", Narrow,
       "/* tresk-format on  aaa bbb ccc ddd eee */\n",
       "/* tresk-format on  aaa bbb ccc ddd eee */\n"},
  });
}

TEST(BreakingGoldenTest, LineComments) {
  FormatStyle Narrow = withLimit(getOVRAStyle(), 30);
  FormatStyle Lenient = withLimit(getOVRAStyle(), 17);
  Lenient.PenaltyExcessCharacter = 10; // one column costs less than a break
  FormatStyle Strict = Lenient;
  Strict.PenaltyExcessCharacter = 400; // one column costs more
  checkGolden({
      {"broken at the limit, the next line joined", Narrow,
       "// aaa bbb ccc ddd eee fff ggg hhh\n"
       "// iii\n"
       "int x;\n",
       "// aaa bbb ccc ddd eee fff ggg\n"
       "// hhh iii\n"
       "int x;\n"},
      {"never joined across differing prefixes", Narrow,
       "// aaa bbb ccc ddd eee fff ggg hhh\n"
       "/// iii\n"
       "int x;\n",
       "// aaa bbb ccc ddd eee fff ggg\n"
       "// hhh\n"
       "/// iii\n"
       "int x;\n"},
      {"a space after the prefix", Narrow,
       "//aaa\n"
       "///bbb\n"
       "int x;\n",
       "// aaa\n"
       "/// bbb\n"
       "int x;\n"},
      {"lines made by breaks count the space after the prefix", Narrow,
       "//aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk lll mmm nnnn\n"
       "int x;\n",
       "// aaa bbb ccc ddd eee fff ggg\n"
       "// hhh iii jjj kkk lll mmm\n"
       "// nnnn\n"
       "int x;\n"},
      {"trailing comments continue in their own column", Narrow,
       "int x; // aaa bbb ccc ddd eee fff\n",
       "int x; // aaa bbb ccc ddd eee\n"
       "       // fff\n"},
      {"pragmas are left alone", Narrow,
       "// IWYU pragma: aaa bbb ccc ddd eee\n",
       "// IWYU pragma: aaa bbb ccc ddd eee\n"},
      {"a backslash continuation is not joined into its line", Narrow,
       "// aaa\n"
       "// iii iii iii iii iii iii iii iii \\\n"
       "// jjj jjj\n"
       "int x;\n",
       "// aaa\n"
       "// iii iii iii iii iii iii iii\n"
       "// iii \\\n"
       "// jjj jjj\n"
       "int x;\n"},
      {"the next comment is not joined onto a continued one", Narrow,
       "// aaa bbb ccc ddd eee fff ggg hhh\n"
       "// iii \\\n"
       "// jjj jjj jjj jjj jjj jjj jjj jjj\n"
       "// kkk\n"
       "int x;\n",
       "// aaa bbb ccc ddd eee fff ggg\n"
       "// hhh\n"
       "// iii \\\n"
       "// jjj jjj jjj jjj jjj jjj jjj\n"
       "// jjj\n"
       "// kkk\n"
       "int x;\n"},
      {"one column over is cheaper than a break", Lenient,
       "// aaa bbb ccc ddd\n", "// aaa bbb ccc ddd\n"},
      {"one column over costs more than a break", Strict,
       "// aaa bbb ccc ddd\n",
       "// aaa bbb ccc\n"
       "// ddd\n"},
  });
}

TEST(BreakingGoldenTest, RawStrings) {
  // The base style formats "pb" raw strings as text protos.
  FormatStyle Style = getOVRAStyle();
  checkGolden({
      {"a listed delimiter", Style, "auto s = R\"pb(key:   1)pb\";\n",
       "auto s = R\"pb(key: 1)pb\";\n"},
      {"contents on their own lines", Style,
       "auto s = R\"pb(\n"
       "key:   1\n"
       ")pb\";\n",
       "auto s = R\"pb(\n"
       "  key: 1\n"
       ")pb\";\n"},
      {"an unlisted delimiter", Style, "auto s = R\"xy(key:   1)xy\";\n",
       "auto s = R\"xy(key:   1)xy\";\n"},
      {"in a directive, contents that fit one line", Style,
       "#define S R\"pb(key:   1)pb\"\n", "#define S R\"pb(key: 1)pb\"\n"},
  });
  // In a directive, an escaped line break in a raw string is part of its
  // value: such contents are not laid out anew.
  {
    std::string Spliced = "R\"pb(\\\nkey:   1)pb\"";
    std::string Out = formatWhole("#define S " + Spliced + "\n", Style);
    EXPECT_NE(std::string::npos, Out.find(Spliced)) << Out;
    EXPECT_EQ(Out, formatWhole(Out, Style));
  }
  // A line break in a directive's raw string would end the directive (or,
  // escaped, put a backslash into the string): contents that need more
  // than one line stay as they are.
  FormatStyle Narrow = Style;
  Narrow.ColumnLimit = 30;
  FormatStyle Tight = Style;
  Tight.ColumnLimit = 28;
  FormatStyle AfterHash = Narrow;
  AfterHash.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
  checkGolden({
      {"in a directive, contents over several lines", Narrow,
       "#define S R\"pb(a: 1 b: 2 c: 3 d: 4 e: 5)pb\"\n",
       "#define S                    \\\n"
       "  R\"pb(a: 1 b: 2 c: 3 d: 4 e: 5)pb\"\n"},
      // Whether the body joins the directive's line is measured with the
      // new contents, so that the next run joins no more.
      {"in a directive, contents too wide only as written", Narrow,
       "#define S R\"pb(a:   1 b:   2)pb\"\n",
       "#define S R\"pb(a: 1 b: 2)pb\"\n"},
      {"in a macro body's call", Narrow, "#define F f(R\"pb(a:      1)pb\")\n",
       "#define F f(R\"pb(a: 1)pb\")\n"},
      // Only the raw string counts with its new text: the rest of the body
      // counts as written, with the string it must break, the block inside
      // it, the comment and the break between two strings, so it stays on
      // a line of its own.
      {"beside a string that breaks", Narrow,
       "#define F f(R\"pb()pb\", \"aaaa bbbb cccc\")\n",
       "#define F                    \\\n"
       "  f(R\"pb()pb\",               \\\n"
       "    \"aaaa bbbb cccc\")\n"},
      {"beside a block", Narrow, "#define F f(R\"pb()pb\", [] { return a; })\n",
       "#define F                    \\\n"
       "  f(R\"pb()pb\",               \\\n"
       "    [] { return a; })\n"},
      {"before a comment that breaks", Narrow,
       "#define F R\"pb()pb\" // aaaa bbbb cccc dddd\n",
       "#define F                    \\\n"
       "  R\"pb()pb\" // aaaa bbbb cccc\n"
       "            // dddd\n"},
      // The joined line ends the directive: it may take the whole column
      // limit, also after the `#` indented by its depth.
      {"to the column limit", Tight, "#define S R\"pb(a:   1 b:   2)pb\"\n",
       "#define S R\"pb(a: 1 b: 2)pb\"\n"},
      {"indented after the hash", AfterHash,
       "#if A\n#define S R\"pb(a:   1 b:   2)pb\"\n#endif\n",
       "#if A\n#  define S R\"pb(a: 1 b: 2)pb\"\n#endif\n"},
      {"two strings", Narrow, "#define S R\"pb()pb\" R\"pb()pb\"\n",
       "#define S                    \\\n"
       "  R\"pb()pb\"                  \\\n"
       "  R\"pb()pb\"\n"},
      // Each backslash is measured from where its string now ends.
      {"two strings that shrink", Narrow,
       "#define S R\"pb(a:   1)pb\" R\"pb(b:   2)pb\"\n",
       "#define S                    \\\n"
       "  R\"pb(a: 1)pb\"              \\\n"
       "  R\"pb(b: 2)pb\"\n"},
      {"outside a directive they break", Narrow,
       "auto s = R\"pb(a: 1 b: 2 c: 3 d: 4 e: 5)pb\";\n",
       "auto s = R\"pb(a: 1\n"
       "              b: 2\n"
       "              c: 3\n"
       "              d: 4\n"
       "              e: 5)pb\";\n"},
  });
}

} // namespace
