// Token lexer, token predicates, column widths and the braced-list column
// layout. Most cases are snippet -> token dump tables (see TokenDump.h).

#include "TokenDump.h"

#include "Engine/Encoding.h"
#include "Engine/FormatToken.h"
#include "Engine/FormatTokenLexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;
using tokdump::dumpTokens;
using tokdump::LexedSnippet;
using tokdump::styleFor;
using LK = FormatStyle::LanguageKind;

namespace {

struct DumpCase {
  const char *Code;
  const char *Dump;
};

void checkTable(const FormatStyle &Style, const std::vector<DumpCase> &Cases) {
  for (const DumpCase &C : Cases) {
    LexedSnippet S(C.Code, Style);
    EXPECT_EQ(C.Dump, dumpTokens(S.Tokens))
        << "code: " << tokdump::escape(C.Code);
    ASSERT_FALSE(S.Tokens.empty());
    EXPECT_TRUE(S.Tokens.back()->is(tok::eof));
  }
}

TEST(FormatTokenLexerTest, WhitespaceNewlinesAndColumns) {
  checkTable(
      styleFor(LK::Cpp),
      {
          // A backslash-newline in front of a token is escaped whitespace.
          {"a \\\nb", "identifier 'a' c0 w1 | identifier 'b' n1\\ c0 w1"},
          {"a \\\n b", "identifier 'a' c0 w1 | identifier 'b' n1\\ c1 w1"},
          // Two backslashes: the first is a stray character and the newline
          // counts as unescaped; three: escaped.
          {"a \\\\\n b",
           "identifier 'a' c0 w1 | unknown:ImplicitStringLiteral '\\' "
           "c2 w1 | identifier 'b' n1 c1 w1"},
          {"a \\\\\\\n b",
           "identifier 'a' c0 w1 | unknown:ImplicitStringLiteral '\\' c2 w1 | "
           "unknown:ImplicitStringLiteral '\\' c3 w1 | identifier 'b' n1\\ c1 "
           "w1"},
          {"x \\\n\\\n y", "identifier 'x' c0 w1 | identifier 'y' n2\\ c1 w1"},
          // A plain newline before an escaped one still ends the line.
          {"x\n\\\n y", "identifier 'x' c0 w1 | identifier 'y' n2 c1 w1"},
          // Blanks between a backslash and the newline belong to the escape,
          // as the raw lexer reads it, in the whitespace and in front of a
          // token's text alike.
          {"a \\ \t\n b", "identifier 'a' c0 w1 | identifier 'b' n1\\ c1 w1"},
          {"a \\\n \\  \n  b",
           "identifier 'a' c0 w1 | identifier 'b' n2\\ c2 w1"},
          {"a \\ \nb \\\t\r\nc",
           "identifier 'a' c0 w1 | identifier 'b' n1\\ c0 w1 | identifier 'c' "
           "n1\\ c0 w1"},
          // Not followed by a line break, the backslash is stray.
          {"a \\ b", "identifier 'a' c0 w1 | unknown:ImplicitStringLiteral "
                     "'\\' c2 w1 | identifier 'b' c4 w1"},
          // CRLF counts one newline.
          {"x\r\ny\r\n\r\nz", "identifier 'x' c0 w1 | identifier 'y' n1 c0 w1 "
                              "| identifier 'z' n2 c0 w1"},
          // Tabs advance to the next multiple of TabWidth (8); form feed and
          // vertical tab reset the column.
          {"a\tb\fc\vd  e", "identifier 'a' c0 w1 | identifier 'b' c8 w1 | "
                            "identifier 'c' c0 w1 | identifier 'd' c0 w1 | "
                            "identifier 'e' c3 w1"},
          {"ab\t/*\t*/", "identifier 'ab' c0 w2 | comment '/*\\t*/' c8 w10"},
          // Multi-line tokens: first-line width from the start column,
          // last-line
          // width from column 0, and the next column follows the last line.
          {"  /* ab\n cde */ x",
           "comment '/* ab\\n cde */' c2 w5/7 | identifier 'x' c8 w1"},
          {"\"abc\nx",
           "string_literal '\"abc' c0 w4 unterm | identifier 'x' n1 c0 w1"},
          // Unterminated too with an encoding prefix; an empty character
          // literal is closed.
          {"L\"ab\nu8'a\nU'\nL''",
           "unknown:ImplicitStringLiteral 'L\"ab' c0 w4 unterm | "
           "unknown:ImplicitStringLiteral 'u8'a' n1 c0 w4 unterm | "
           "unknown:ImplicitStringLiteral 'U'' n1 c0 w2 unterm | "
           "unknown:ImplicitStringLiteral 'L''' n1 c0 w3"},
          {"`", "unknown:ImplicitStringLiteral '`' c0 w1"},
          {"int x\xc3\xa4\xe4\xb8\x80 = 1;",
           "kw_int 'int' c0 w3 | identifier 'x\xc3\xa4\xe4\xb8\x80' c4 w4 | "
           "equal '=' c9 w1 | numeric_constant '1' c11 w1 | semi ';' c12 w1"},
      });
}

TEST(FormatTokenLexerTest, NulStandsAloneBeforeALineBreak) {
  using namespace std::string_literals;
  // The raw lexer hands a NUL over with the blanks and line breaks after
  // it; they are the next token's whitespace.
  LexedSnippet S("a \0\n  b"s, styleFor(LK::Cpp));
  EXPECT_EQ("identifier 'a' c0 w1 | unknown:ImplicitStringLiteral "
            "'\0' c2 w1 | identifier 'b' n1 c2 w1"s,
            dumpTokens(S.Tokens));
  ASSERT_EQ(4u, S.Tokens.size());
  EXPECT_EQ("\n  ", S.whitespaceText(*S.Tokens[2]));
  EXPECT_EQ(1u, S.Tokens[2]->lastNewlinePos());
}

// Whitespace longer than a byte's range: blanks before the line break and
// blank lines after it, across the edge of the narrow fields.
TEST(FormatTokenLexerTest, LongWhitespaceKeepsItsMeasures) {
  const struct {
    unsigned Blanks, BlankLines;
  } Cases[] = {{253, 0}, {254, 0}, {255, 0}, {0, 254}, {0, 300}, {300, 300}};
  for (const auto &C : Cases) {
    LexedSnippet S("a" + std::string(C.Blanks, ' ') + "\n" +
                       std::string(C.BlankLines, '\n') + "  b",
                   styleFor(LK::Cpp));
    ASSERT_EQ(3u, S.Tokens.size()) << C.Blanks << " " << C.BlankLines;
    const FormatToken &B = *S.Tokens[1];
    EXPECT_EQ(C.Blanks + 1 + C.BlankLines, B.lastNewlinePos())
        << C.Blanks << " " << C.BlankLines;
    EXPECT_EQ(C.BlankLines + 1, B.newlineCountBefore())
        << C.Blanks << " " << C.BlankLines;
    EXPECT_EQ(2u, B.sourceColumn()) << C.Blanks << " " << C.BlankLines;
    EXPECT_EQ(C.Blanks + 1 + C.BlankLines + 2, S.whitespaceText(B).size())
        << C.Blanks << " " << C.BlankLines;
  }
}

// A lexer frees its tokens' side records and no other: two lexers over
// texts of many slabs of tokens, and a token of neither, hold records at
// once, and each goes in turn.
TEST(FormatTokenLexerTest, DestructionFreesItsOwnSideRecords) {
  std::string Code;
  for (int I = 0; I < 1500; ++I)
    Code += "a" + std::to_string(I % 10) + " ";
  auto First = std::make_unique<LexedSnippet>(Code, styleFor(LK::Cpp));
  auto Second = std::make_unique<LexedSnippet>(Code, styleFor(LK::Cpp));
  auto Apart = std::make_unique<FormatToken>();
  ASSERT_GT(First->Tokens.size(), 1000u);
  const auto Mark = [](const LexedSnippet &S, unsigned Base) {
    for (size_t I = 0; I < S.Tokens.size(); I += 7)
      S.Tokens[I]->setLastLineWidth(unsigned(Base + I));
  };
  Mark(*First, 1);
  Mark(*Second, 100000);
  Apart->setLastLineWidth(7);
  First.reset();
  for (size_t I = 0; I < Second->Tokens.size(); I += 7)
    ASSERT_EQ(100000 + I, Second->Tokens[I]->lastLineWidth()) << I;
  EXPECT_EQ(7u, Apart->lastLineWidth());
  Apart.reset();
  EXPECT_TRUE(FormatToken::anySideRecords());
  Second.reset();
  EXPECT_FALSE(FormatToken::anySideRecords());
}

// Where the thread holds more records than a lexer has tokens (a nested
// text's lexer, while the outer text's tokens keep theirs), the lexer asks
// its own tokens instead: those of every chunk, the partly used one too,
// and no other lexer's.
TEST(FormatTokenLexerTest, ALexerAmongManyRecordsFreesItsOwn) {
  auto Text = [](int Count) {
    std::string Code;
    for (int I = 0; I < Count; ++I)
      Code += "a" + std::to_string(I % 10) + " ";
    return Code;
  };
  auto Outer = std::make_unique<LexedSnippet>(Text(3000), styleFor(LK::Cpp));
  auto Middle = std::make_unique<LexedSnippet>(Text(700), styleFor(LK::Cpp));
  auto Inner = std::make_unique<LexedSnippet>(Text(5), styleFor(LK::Cpp));
  for (size_t I = 0; I < Outer->Tokens.size(); ++I)
    Outer->Tokens[I]->setLastLineWidth(unsigned(1 + I));
  for (const LexedSnippet *S : {Middle.get(), Inner.get()})
    for (size_t I = 0; I < S->Tokens.size(); I += 3)
      S->Tokens[I]->setLastLineWidth(unsigned(50000 + I));
  Inner.reset();
  Middle.reset();
  for (size_t I = 0; I < Outer->Tokens.size(); ++I)
    ASSERT_EQ(1 + I, Outer->Tokens[I]->lastLineWidth()) << I;
  Outer.reset();
  EXPECT_FALSE(FormatToken::anySideRecords());
}

// The lexer flags each token as it settles: the flags must be those the
// finished tokens give, where merges changed tokens behind the last one
// (a conflict marker's line, a private name, merged operators, a text
// proto comment) and the flags are then taken once. A block comment closed
// across an escaped newline is noted with them.
TEST(FormatTokenLexerTest, OrdinaryFlagsMatchTheFinishedTokens) {
  std::string LongLine;
  for (int I = 0; I < 40; ++I)
    LongLine += "x" + std::to_string(I) + " + ";
  const struct {
    LK Language;
    std::string Code;
    bool UnendedBlockComment;
  } Cases[] = {
      {LK::Cpp, "int a; // c\n#define X 1\n/* b */ f(a);\n", false},
      {LK::Cpp, "int a; /* b *\\\n/ int c;\n", true},
      {LK::Cpp, LongLine + "\n/* b *\\\n/\n" + LongLine, true},
      {LK::Cpp,
       "<<<<<<< HEAD\nint a = " + LongLine +
           "1;\n=======\nint b;\n>>>>>>> x\nint c;\n",
       false},
      {LK::Cpp, "int a;\n" + LongLine + "\n<<<<<<< " + LongLine + "\n", false},
      {LK::Cpp, "s = _T(\"a\"); a <<= b << c; @\"x\";", false},
      {LK::JavaScript,
       "class A { #x = 1; m() { return this.#x ?? a === b; } }\n"
       "#!/usr/bin/env node\nvar r = /a#b/g; x ?\?= `t${#y}`;",
       false},
      {LK::Java, "a >>>= 1; // c\n", false},
      {LK::TextProto, "a: 1 # c\n# d\nb { c: 2 }\n", false},
  };
  for (const auto &C : Cases) {
    LexedSnippet S(C.Code, styleFor(C.Language));
    std::unique_ptr<bool[]> Flags = S.Lexer->takeOrdinaryFlags();
    ASSERT_NE(nullptr, Flags) << C.Code;
    for (size_t I = 0; I < S.Tokens.size(); ++I)
      EXPECT_EQ(FormatTokenLexer::isOrdinary(*S.Tokens[I]), Flags[I])
          << C.Code << " token " << I;
    EXPECT_FALSE(Flags[S.Tokens.size()]) << C.Code;
    EXPECT_EQ(C.UnendedBlockComment, S.Lexer->hasBlockCommentWithoutEnd())
        << C.Code;
    EXPECT_EQ(nullptr, S.Lexer->takeOrdinaryFlags()) << C.Code;
  }
}

// Names of one length with the same first and last bytes share a slot of
// the lexer's identifier cache; each must still get its own identifier.
TEST(FormatTokenLexerTest, IdentifiersSharingACacheSlot) {
  LexedSnippet S("int iat int iat abc axc abc\n", styleFor(LK::Cpp));
  ASSERT_EQ(8u, S.Tokens.size());
  const tok::TokenKind Kinds[] = {
      tok::kw_int,     tok::identifier, tok::kw_int,    tok::identifier,
      tok::identifier, tok::identifier, tok::identifier};
  for (size_t I = 0; I < 7; ++I) {
    EXPECT_TRUE(S.Tokens[I]->is(Kinds[I])) << I;
    ASSERT_NE(nullptr, S.Tokens[I]->RawToken.getIdentifierInfo()) << I;
  }
  auto Info = [&](size_t I) {
    return S.Tokens[I]->RawToken.getIdentifierInfo();
  };
  EXPECT_EQ(Info(0), Info(2));
  EXPECT_EQ(Info(1), Info(3));
  EXPECT_NE(Info(0), Info(1));
  EXPECT_EQ(Info(4), Info(6));
  EXPECT_NE(Info(4), Info(5));
  EXPECT_EQ("axc", Info(5)->getName());
}

TEST(FormatTokenLexerTest, StartColumnAndFirstInFile) {
  LexedSnippet S("a b\nc", styleFor(LK::Cpp), /*FirstColumn=*/4);
  EXPECT_EQ(
      "identifier 'a' c4 w1 | identifier 'b' c6 w1 | identifier 'c' n1 c0 w1",
      dumpTokens(S.Tokens));
  ASSERT_EQ(4u, S.Tokens.size());
  EXPECT_TRUE(S.Tokens[0]->FirstInFile);
  for (unsigned I = 1; I < S.Tokens.size(); ++I)
    EXPECT_FALSE(S.Tokens[I]->FirstInFile) << I;
}

TEST(FormatTokenLexerTest, WhitespaceRanges) {
  // The range runs from the end of the previous token (blanks cut from a
  // comment included) to the token's text.
  LexedSnippet S("a  /* c */  \n\t b \\\nc", styleFor(LK::Cpp));
  ASSERT_EQ(5u, S.Tokens.size());
  EXPECT_EQ("", S.whitespaceText(*S.Tokens[0]));
  EXPECT_EQ("  ", S.whitespaceText(*S.Tokens[1]));
  EXPECT_EQ("/* c */", S.Tokens[1]->Text.str());
  EXPECT_EQ("  \n\t ", S.whitespaceText(*S.Tokens[2]));
  EXPECT_EQ(3u, S.Tokens[2]->lastNewlinePos());
  EXPECT_EQ(" \\\n", S.whitespaceText(*S.Tokens[3]));
  EXPECT_EQ(3u, S.Tokens[3]->lastNewlinePos());
  EXPECT_EQ("c", S.Tokens[3]->Text.str());

  // A Ctrl-Z ends the text, but the end-of-file token lies at the buffer's
  // end: its whitespace is still the blanks before the Ctrl-Z, and the text
  // after it is not touched.
  for (const char *Code : {"a;  \x1a  tail\n", "a;\n\t \x1a  tail\n"}) {
    LexedSnippet Z(Code, styleFor(LK::Cpp));
    ASSERT_EQ(3u, Z.Tokens.size()) << tokdump::escape(Code);
    const FormatToken &Eof = *Z.Tokens[2];
    ASSERT_TRUE(Eof.is(tok::eof));
    EXPECT_EQ(2u, Z.offset(Eof.whitespaceBefore().getBegin()))
        << tokdump::escape(Code);
    EXPECT_EQ(std::string(Code + 2, std::strchr(Code, '\x1a')),
              Z.whitespaceText(Eof))
        << tokdump::escape(Code);
  }
}

TEST(FormatTokenLexerTest, CutLineCommentKeepsItsSlashes) {
  // A `//` comment ending in a backslash-newline ends there in Java,
  // JavaScript and protocol buffers. After a comment with trailing blanks
  // the cut comment's whitespace used to start inside its own text, so a
  // whitespace edit could eat the `//`. The comment's backslash escapes no
  // newline: a token after it that counted as on the same line would join
  // the comment.
  for (LK Language : {LK::JavaScript, LK::Java, LK::Proto}) {
    LexedSnippet S("// a  \n// b\\\nc", styleFor(Language));
    EXPECT_EQ("comment '// a' c0 w4 | comment '// b\\' n1 c0 w5 | "
              "identifier 'c' n1 c0 w1",
              dumpTokens(S.Tokens));
    ASSERT_EQ(4u, S.Tokens.size());
    EXPECT_EQ("  \n", S.whitespaceText(*S.Tokens[1]));
    EXPECT_EQ(S.Tokens[1]->whitespaceBefore().getEnd(),
              S.Tokens[1]->RawToken.getLocation());
  }
  // CRLF line ends are cut the same way; C++ keeps the continued comment.
  checkTable(
      styleFor(LK::JavaScript),
      {{"// a \\\r\nb", "comment '// a \\' c0 w6 | identifier 'b' n1 c0 w1"}});
  // A `#` comment ends at its line's end; its backslash escapes nothing.
  checkTable(styleFor(LK::TextProto),
             {{"#a\\\n#b", "comment:LineComment '#a\\' c0 w1 | "
                           "comment:LineComment '#b' n1 c0 w1"}});
  checkTable(styleFor(LK::Cpp),
             {{"// a \\\nb", "comment '// a \\\\nb' c0 w6/1"}});
  // Nor does a backslash-newline between a star and a slash close a block
  // comment there.
  for (LK Language : {LK::JavaScript, LK::Java, LK::Proto})
    checkTable(styleFor(Language),
               {{"/**\\\n/ b */c", "comment '/**\\\\n/ b */' c0 w4/6 | "
                                   "identifier 'c' c6 w1"}});
  checkTable(styleFor(LK::Cpp),
             {{"/**\\\n/ b */c", "comment '/**\\\\n/' c0 w4/1 | "
                                 "identifier 'b' c2 w1 | star '*' c4 w1 | "
                                 "slash '/' c5 w1 | identifier 'c' c6 w1"}});
}

TEST(FormatTokenLexerTest, BlockCommentEndsOnlyAtStarSlashInJava) {
  // Java and JavaScript join no lines at a backslash: "*\\", a line break
  // and "/" end no comment, and the code after them stays inside it.
  for (LK Language : {LK::Java, LK::JavaScript})
    checkTable(styleFor(Language),
               {{"/* a *\\\n/ b; */ c",
                 "comment '/* a *\\\\n/ b; */' c0 w7/7 | identifier 'c' c8 w1"},
                // Unterminated, as an unterminated comment is in C++.
                {"/* a *\\\n/ b;",
                 "unknown:ImplicitStringLiteral '/* a *\\\\n/ b;' c0 w7/4"}});
  checkTable(styleFor(LK::Cpp),
             {{"/* a *\\\n/ b; */",
               "comment '/* a *\\\\n/' c0 w7/1 | identifier 'b' c2 w1 | "
               "semi ';' c3 w1 | star '*' c5 w1 | slash '/' c6 w1"}});
}

TEST(FormatTokenLexerTest, ShiftsAndAngleBrackets) {
  checkTable(
      styleFor(LK::Cpp),
      {
          {"a>>b",
           "identifier 'a' c0 w1 | greater '>' c1 w1 | greater '>' c2 w1 | "
           "identifier 'b' c3 w1"},
          {"A<B<int>> v;",
           "identifier 'A' c0 w1 | less '<' c1 w1 | identifier 'B' c2 w1 | "
           "less '<' c3 w1 | kw_int 'int' c4 w3 | greater '>' c7 w1 | "
           "greater '>' c8 w1 | identifier 'v' c10 w1 | semi ';' c11 w1"},
          // A `<<` between operands is one token again; longer runs stay
          // single.
          {"a << b",
           "identifier 'a' c0 w1 | lessless '<<' c2 w2 | identifier 'b' c5 w1"},
          {"a<<<b", "identifier 'a' c0 w1 | less '<' c1 w1 | less '<' c2 w1 | "
                    "less '<' c3 w1 | identifier 'b' c4 w1"},
          {"a < <b", "identifier 'a' c0 w1 | less '<' c2 w1 | less '<' c4 w1 | "
                     "identifier 'b' c5 w1"},
          {">>= <<=",
           "greatergreaterequal '>>=' c0 w3 | lesslessequal '<<=' c4 w3"},
      });
  // The second half sits one character after the first, with no whitespace.
  LexedSnippet S("a >> b", styleFor(LK::Cpp));
  ASSERT_EQ(5u, S.Tokens.size());
  EXPECT_EQ(S.Tokens[1]->RawToken.getLocation().getLocWithOffset(1),
            S.Tokens[2]->RawToken.getLocation());
  EXPECT_EQ(S.Tokens[2]->whitespaceBefore().getBegin(),
            S.Tokens[2]->whitespaceBefore().getEnd());
  EXPECT_EQ("", S.whitespaceText(*S.Tokens[2]));
}

TEST(FormatTokenLexerTest, FormatOffRegions) {
  checkTable(
      styleFor(LK::Cpp),
      {
          {"// tresk-format off\nint  a;\n// tresk-format on\nint b;",
           "comment '// tresk-format off' c0 w19 | kw_int 'int' n1 c0 w3 "
           "frozen | "
           "identifier 'a' c5 w1 frozen | semi ';' c6 w1 frozen | "
           "comment '// tresk-format on' n1 c0 w18 | kw_int 'int' n1 c0 w3 | "
           "identifier 'b' c4 w1 | semi ';' c5 w1"},
          {"/* tresk-format off */ a  b /* tresk-format on */ c",
           "comment '/* tresk-format off */' c0 w22 | identifier 'a' c23 w1 "
           "frozen | "
           "identifier 'b' c26 w1 frozen | comment '/* tresk-format on */' c28 "
           "w21 | "
           "identifier 'c' c50 w1"},
          // A trailing blank is compared before it is cut: no marker. Nor is a
          // comment that merely contains the words.
          {"// tresk-format off \na", "comment '// tresk-format off' c0 w19 | "
                                      "identifier 'a' n1 c0 w1"},
          {"//tresk-format off\na", "comment '//tresk-format off' c0 w18 | "
                                    "identifier 'a' n1 c0 w1"},
          {"/* tresk-format off */\n\n",
           "comment '/* tresk-format off */' c0 w22"},
          // Both halves of a split `>>` keep their whitespace in a region.
          {"// tresk-format off\nA<B<int>> v;",
           "comment '// tresk-format off' c0 w19 | identifier 'A' n1 c0 w1 "
           "frozen | "
           "less '<' c1 w1 frozen | identifier 'B' c2 w1 frozen | "
           "less '<' c3 w1 frozen | kw_int 'int' c4 w3 frozen | "
           "greater '>' c7 w1 frozen | greater '>' c8 w1 frozen | "
           "identifier 'v' c10 w1 frozen | semi ';' c11 w1 frozen"},
      });
  // The end of file inside a region is frozen too.
  LexedSnippet S("// tresk-format off\nx", styleFor(LK::Cpp));
  EXPECT_TRUE(S.Tokens.back()->Frozen);
}

TEST(FormatTokenLexerTest, TMacroMerges) {
  checkTable(
      styleFor(LK::Cpp),
      {
          {"_T(\"x\")", "string_literal '_T(\"x\")' c0 w7"},
          {"a = _T ( \"x\" );",
           "identifier 'a' c0 w1 | equal '=' c2 w1 | "
           "string_literal '_T ( \"x\" )' c4 w10 | semi ';' c14 w1"},
          {"_T(x)",
           "identifier '_T' c0 w2 | l_paren '(' c2 w1 | identifier 'x' c3 w1 | "
           "r_paren ')' c4 w1"},
          {"T(\"x\")", "identifier 'T' c0 w1 | l_paren '(' c1 w1 | "
                       "string_literal '\"x\"' c2 w3 | r_paren ')' c5 w1"},
          // The string started an input line and the merge removed its index;
          // the conflict-marker check of the next line used to read past the
          // token array.
          {"#define M _T( \\\n\"abc\")\nint x;\n",
           "hash '#' c0 w1 | identifier 'define' c1 w6 | identifier 'M' c8 w1 "
           "| "
           "string_literal '_T( \\\\n\"abc\")' c10 w12 | kw_int 'int' n1 c0 w3 "
           "| "
           "identifier 'x' c4 w1 | semi ';' c5 w1"},
          {"#define M _T( \\\n\"abc\")\n=======\n",
           "hash '#' c0 w1 | identifier 'define' c1 w6 | identifier 'M' c8 w1 "
           "| "
           "string_literal '_T( \\\\n\"abc\")' c10 w12 | "
           "kw___unknown_anytype:ConflictAlternative '==' n1 c0 w2"},
      });
  // The merged token takes the macro's whitespace and position.
  LexedSnippet S("a\n  _T(\"x\")", styleFor(LK::Cpp));
  ASSERT_EQ(3u, S.Tokens.size());
  EXPECT_EQ("\n  ", S.whitespaceText(*S.Tokens[1]));
  EXPECT_EQ(1u, S.Tokens[1]->newlineCountBefore());
  EXPECT_TRUE(S.Tokens[1]->HasUnescapedNewlineBefore);
}

TEST(FormatTokenLexerTest, ConflictMarkers) {
  checkTable(
      styleFor(LK::Cpp),
      {
          {"<<<<<<< HEAD\nint a;\n=======\nint b;\n>>>>>>> x\n",
           "kw___unknown_anytype:ConflictStart '<' c0 w1 | kw_int 'int' n1 c0 "
           "w3 | "
           "identifier 'a' c4 w1 | semi ';' c5 w1 | "
           "kw___unknown_anytype:ConflictAlternative '==' n1 c0 w2 | "
           "kw_int 'int' n1 c0 w3 | identifier 'b' c4 w1 | semi ';' c5 w1 | "
           "kw___unknown_anytype:ConflictEnd '>' n1 c0 w1"},
          {"a\n>>>> x\n|||||||\n====\n<<<<\n",
           "identifier 'a' c0 w1 | kw___unknown_anytype:ConflictStart '>' n1 "
           "c0 w1 | "
           "kw___unknown_anytype:ConflictAlternative '||' n1 c0 w2 | "
           "kw___unknown_anytype:ConflictAlternative '==' n1 c0 w2 | "
           "kw___unknown_anytype:ConflictEnd '<' n1 c0 w1"},
          // At end of file, and with CRLF line ends.
          {"=======", "kw___unknown_anytype:ConflictAlternative '==' c0 w2"},
          {"=======\r\nx\r\n",
           "kw___unknown_anytype:ConflictAlternative '==' c0 w2 | "
           "identifier 'x' n1 c0 w1"},
          // Not markers: eight equals signs, text right after the marker, a
          // marker that does not start the line.
          {"========\nx", "equalequal '==' c0 w2 | equalequal '==' c2 w2 | "
                          "equalequal '==' c4 w2 | equalequal '==' c6 w2 | "
                          "identifier 'x' n1 c0 w1"},
          {"=======x\n",
           "equalequal '==' c0 w2 | equalequal '==' c2 w2 | "
           "equalequal '==' c4 w2 | equal '=' c6 w1 | identifier 'x' c7 w1"},
      });
}

TEST(FormatTokenLexerTest, MacroTypesAndObjC) {
  FormatStyle Style = styleFor(LK::Cpp);
  Style.ForEachMacros = {"foreach", "Q_FOREACH"};
  Style.MacroBlockBegin = "^BEGIN_[A-Z]+$";
  Style.MacroBlockEnd = "^END$";
  checkTable(
      Style,
      {
          {"foreach (x) Q_FOREACH BEGIN_X END BEGIN_",
           "identifier:ForEachMacro 'foreach' c0 w7 | l_paren '(' c8 w1 | "
           "identifier 'x' c9 w1 | r_paren ')' c10 w1 | "
           "identifier:ForEachMacro 'Q_FOREACH' c12 w9 | "
           "identifier:MacroBlockBegin 'BEGIN_X' c22 w7 | "
           "identifier:MacroBlockEnd 'END' c30 w3 | identifier 'BEGIN_' c34 "
           "w6"},
          // The name being defined is no loop.
          {"#define foreach", "hash '#' c0 w1 | identifier 'define' c1 w6 | "
                              "identifier 'foreach' c8 w7"},
          {"@\"a\" @ \"b\"",
           "string_literal:ObjCStringLiteral '@\"a\"' c0 w4 | "
           "string_literal:ObjCStringLiteral '@ \"b\"' c5 w4"},
      });
  // Only C++ and Objective-C know these macros; empty patterns match nothing.
  FormatStyle Java = Style;
  Java.Language = LK::Java;
  checkTable(Java, {{"foreach BEGIN_X", "identifier 'foreach' c0 w7 | "
                                        "identifier 'BEGIN_X' c8 w7"}});
  FormatStyle ObjC = styleFor(LK::ObjC);
  ObjC.ForEachMacros.clear();
  checkTable(ObjC, {{"foreach BEGIN", "identifier 'foreach' c0 w7 | "
                                      "identifier 'BEGIN' c8 w5"}});
}

TEST(FormatTokenLexerTest, Java) {
  checkTable(
      styleFor(LK::Java),
      {
          {"struct union operator delete x >>>= 1; a >>> b",
           "identifier 'struct' c0 w6 | identifier 'union' c7 w5 | "
           "identifier 'operator' c13 w8 | identifier 'delete' c22 w6 | "
           "identifier 'x' c29 w1 | greater:BinaryOperator '>>>=' c31 w4 | "
           "numeric_constant '1' c36 w1 | semi ';' c37 w1 | identifier 'a' c39 "
           "w1 | "
           "greater '>' c41 w1 | greater '>' c42 w1 | greater '>' c43 w1 | "
           "identifier 'b' c45 w1"},
          {"'a' === x", "char_constant ''a'' c0 w3 | equalequal '==' c4 w2 | "
                        "equal '=' c6 w1 | identifier 'x' c8 w1"},
      });
  LexedSnippet S("struct", styleFor(LK::Java));
  EXPECT_EQ(nullptr, S.Tokens[0]->getIdentifier());
}

TEST(FormatTokenLexerTest, JavaScriptOperatorsAndKeywords) {
  checkTable(
      styleFor(LK::JavaScript),
      {
          {"a === b !== c >>>= d => e ** f **= g",
           "identifier 'a' c0 w1 | equalequal:BinaryOperator '===' c2 w3 | "
           "identifier 'b' c6 w1 | exclaimequal:BinaryOperator '!==' c8 w3 | "
           "identifier 'c' c12 w1 | greater:BinaryOperator '>>>=' c14 w4 | "
           "identifier 'd' c19 w1 | equal:JsFatArrow '=>' c21 w2 | "
           "identifier 'e' c24 w1 | star:JsExponentiation '**' c26 w2 | "
           "identifier 'f' c29 w1 | starequal:JsExponentiationEqual '**=' c31 "
           "w3 | "
           "identifier 'g' c35 w1"},
          // Blanks between the parts prevent a merge.
          {"a == = b", "identifier 'a' c0 w1 | equalequal '==' c2 w2 | "
                       "equal '=' c5 w1 | identifier 'b' c7 w1"},
          {"delete struct operator", "kw_delete 'delete' c0 w6 | "
                                     "identifier 'struct' c7 w6 | "
                                     "identifier 'operator' c14 w8"},
          {"'' 'a' \"b\"",
           "string_literal '''' c0 w2 | string_literal ''a'' c3 w3 | "
           "string_literal '\"b\"' c7 w3"},
      });
}

TEST(FormatTokenLexerTest, JavaScriptNullishAndLogicalAssignment) {
  // Each merged token takes the kind of the operator it acts like.
  checkTable(
      styleFor(LK::JavaScript),
      {
          {"a?.b ?\? c ?\?= d ||= e &&= f",
           "identifier 'a' c0 w1 | period '?.' c1 w2 | identifier 'b' c3 w1 | "
           "pipepipe:BinaryOperator '?\?' c5 w2 | identifier 'c' c8 w1 | "
           "pipeequal:BinaryOperator '?\?=' c10 w3 | identifier 'd' c14 w1 | "
           "pipeequal:BinaryOperator '||=' c16 w3 | identifier 'e' c20 w1 | "
           "ampequal:BinaryOperator '&&=' c22 w3 | identifier 'f' c26 w1"},
          {"f?.[0]?.(1)",
           "identifier 'f' c0 w1 | period '?.' c1 w2 | l_square '[' c3 w1 | "
           "numeric_constant '0' c4 w1 | r_square ']' c5 w1 | "
           "period '?.' c6 w2 | l_paren '(' c8 w1 | "
           "numeric_constant '1' c9 w1 | r_paren ')' c10 w1"},
          // `?` before a number that starts with `.` is a conditional.
          {"a?.5:1", "identifier 'a' c0 w1 | question '?' c1 w1 | "
                     "numeric_constant '.5' c2 w2 | colon ':' c4 w1 | "
                     "numeric_constant '1' c5 w1"},
          // Only adjacent parts merge.
          {"a ? ? b ?\? = c || = d",
           "identifier 'a' c0 w1 | question '?' c2 w1 | question '?' c4 w1 | "
           "identifier 'b' c6 w1 | pipepipe:BinaryOperator '?\?' c8 w2 | "
           "equal '=' c11 w1 | identifier 'c' c13 w1 | pipepipe '||' c15 w2 | "
           "equal '=' c18 w1 | identifier 'd' c20 w1"},
          {"x!?.y", "identifier 'x' c0 w1 | exclaim '!' c1 w1 | "
                    "period '?.' c2 w2 | identifier 'y' c4 w1"},
      });
  // The other languages have none of these operators.
  checkTable(styleFor(LK::Cpp),
             {{"a?.5:b?\?c", "identifier 'a' c0 w1 | question '?' c1 w1 | "
                             "numeric_constant '.5' c2 w2 | colon ':' c4 w1 | "
                             "identifier 'b' c5 w1 | question '?' c6 w1 | "
                             "question '?' c7 w1 | identifier 'c' c8 w1"}});
}

TEST(FormatTokenLexerTest, JavaScriptRegexLiterals) {
  checkTable(
      styleFor(LK::JavaScript),
      {
          // A slash inside a character class does not end the literal; flags
          // are separate tokens.
          {"x = /a[/]b/g;", "identifier 'x' c0 w1 | equal '=' c2 w1 | "
                            "string_literal:RegexLiteral '/a[/]b/' c4 w7 | "
                            "identifier 'g' c11 w1 | semi ';' c12 w1"},
          {"(a) / b / c",
           "l_paren '(' c0 w1 | identifier 'a' c1 w1 | "
           "r_paren ')' c2 w1 | slash '/' c4 w1 | identifier 'b' c6 w1 | "
           "slash '/' c8 w1 | identifier 'c' c10 w1"},
          {"/\\/x/", "string_literal:RegexLiteral '/\\/x/' c0 w5"},
          {"return /=a/;",
           "kw_return 'return' c0 w6 | "
           "string_literal:RegexLiteral '/=a/' c7 w4 | semi ';' c11 w1"},
          {"a++ / b; ++ /x/",
           "identifier 'a' c0 w1 | plusplus '++' c1 w2 | "
           "slash '/' c4 w1 | identifier 'b' c6 w1 | semi ';' c7 w1 | "
           "plusplus '++' c9 w2 | string_literal:RegexLiteral '/x/' c12 w3"},
          {"x in /y/", "identifier 'x' c0 w1 | identifier 'in' c2 w2 | "
                       "string_literal:RegexLiteral '/y/' c5 w3"},
          // A line break ends the statement before `++`: the literal before
          // it is whole, though on one line `++` could not follow it.
          {"*g(){yield /a/\n++y",
           "star '*' c0 w1 | identifier 'g' c1 w1 | l_paren '(' c2 w1 | "
           "r_paren ')' c3 w1 | l_brace '{' c4 w1 | "
           "identifier 'yield' c5 w5 | "
           "string_literal:RegexLiteral '/a/' c11 w3 | "
           "plusplus '++' n1 c0 w2 | identifier 'y' c2 w1"},
          // An unterminated literal ends at the end of the buffer, also after a
          // trailing backslash.
          {"= /ab",
           "equal '=' c0 w1 | string_literal:RegexLiteral '/ab' c2 w3"},
          {"= /ab\\",
           "equal '=' c0 w1 | string_literal:RegexLiteral '/ab\\' c2 w4"},
          // No literal spans lines: a slash without its closing one on the
          // line stays a slash that must end its line, and the next lines'
          // comments stay comments.
          {"a */\n/* b */ c;",
           "identifier 'a' c0 w1 | star '*' c2 w1 | slash '/' c3 w1 unterm | "
           "comment '/* b */' n1 c0 w7 | identifier 'c' c8 w1 | semi ';' c9 "
           "w1"},
          {"= /a\\\nb/", "equal '=' c0 w1 | slash '/' c2 w1 unterm | "
                         "identifier 'a\\\\nb' c3 w2/1 | "
                         "slash '/' c1 w1"},
          // A conflict marker's line is one token in the end: the `(` on it
          // opens no head, though a slash on it was read while it did.
          {"<<<<<<< if (x /\na + b + c + d + e + f + g) /b c/;\n",
           "kw___unknown_anytype:ConflictStart '<' c0 w1 | "
           "identifier 'a' n1 c0 w1 | plus '+' c2 w1 | identifier 'b' c4 w1 | "
           "plus '+' c6 w1 | identifier 'c' c8 w1 | plus '+' c10 w1 | "
           "identifier 'd' c12 w1 | plus '+' c14 w1 | identifier 'e' c16 w1 | "
           "plus '+' c18 w1 | identifier 'f' c20 w1 | plus '+' c22 w1 | "
           "identifier 'g' c24 w1 | r_paren ')' c25 w1 | slash '/' c27 w1 | "
           "identifier 'b' c28 w1 | identifier 'c' c30 w1 | "
           "slash '/' c31 w1 | semi ';' c32 w1"},
      });
}

TEST(FormatTokenLexerTest, JavaScriptTemplateStrings) {
  checkTable(
      styleFor(LK::JavaScript),
      {
          {"`ab`;",
           "string_literal:TemplateString '`ab`' c0 w4 | semi ';' c4 w1"},
          // The object literal's braces do not end the interpolation.
          {"`a${ {a:1} }b`",
           "string_literal:TemplateString '`a${' c0 w4 | l_brace '{' c5 w1 | "
           "identifier 'a' c6 w1 | colon ':' c7 w1 | numeric_constant '1' c8 "
           "w1 | "
           "r_brace '}' c9 w1 | string_literal:TemplateString '}b`' c11 w3"},
          {"`${a}${b}`",
           "string_literal:TemplateString '`${' c0 w3 | "
           "identifier 'a' c3 w1 | string_literal:TemplateString '}${' c4 w3 | "
           "identifier 'b' c7 w1 | string_literal:TemplateString '}`' c8 w2"},
          {"`x\\`y` z", "string_literal:TemplateString '`x\\`y`' c0 w6 | "
                        "identifier 'z' c7 w1"},
          {"f(`x\n  y`) z",
           "identifier 'f' c0 w1 | l_paren '(' c1 w1 | "
           "string_literal:TemplateString '`x\\n  y`' c2 w2/4 | "
           "r_paren ')' c4 w1 | identifier 'z' c6 w1"},
          // Unterminated: up to the end of the buffer.
          {"`abc", "string_literal:TemplateString '`abc' c0 w4"},
          {"`a${b",
           "string_literal:TemplateString '`a${' c0 w4 | identifier 'b' c4 w1"},
          // A stray closing brace outside any template changes nothing.
          {"} `a`",
           "r_brace '}' c0 w1 | string_literal:TemplateString '`a`' c2 w3"},
      });
}

TEST(FormatTokenLexerTest, ProtoAndTextProto) {
  checkTable(
      styleFor(LK::TextProto),
      {
          {"a: 1 # note \"x\nb: 2 #",
           "identifier 'a' c0 w1 | colon ':' c1 w1 | numeric_constant '1' c3 "
           "w1 | "
           "comment:LineComment '# note \"x' c5 w1 | identifier 'b' n1 c0 w1 | "
           "colon ':' c1 w1 | numeric_constant '2' c3 w1 | comment:LineComment "
           "'#' c5 w1"},
          {"a <b>",
           "identifier 'a' c0 w1 | less '<' c2 w1 | identifier 'b' c3 w1 | "
           "greater '>' c4 w1"},
          // The CR of a CRLF line end is whitespace before the next line.
          {"a: 1 # c\r\nb: 2", "identifier 'a' c0 w1 | colon ':' c1 w1 | "
                               "numeric_constant '1' c3 w1 | "
                               "comment:LineComment '# c' c5 w1 | "
                               "identifier 'b' n1 c0 w1 | colon ':' c1 w1 | "
                               "numeric_constant '2' c3 w1"},
      });
  checkTable(styleFor(LK::Proto),
             {
                 {"option a = 1; # x",
                  "identifier 'option' c0 w6 | identifier 'a' c7 w1 | "
                  "equal '=' c9 w1 | numeric_constant '1' c11 w1 | "
                  "semi ';' c12 w1 | hash '#' c14 w1 | identifier 'x' c16 w1"},
             });
}

TEST(FormatTokenLexerTest, TabWidthZero) {
  // Without tab stops a tab is one column; nothing divides by zero.
  FormatStyle Style = styleFor(LK::Cpp);
  Style.TabWidth = 0;
  checkTable(Style, {{"a\tb\t/*\t*/\n\tc",
                      "identifier 'a' c0 w1 | identifier 'b' c2 w1 | "
                      "comment '/*\\t*/' c4 w5 | identifier 'c' n1 c1 w1"}});
  EXPECT_EQ(3u, encoding::columnWidthWithTabs("a\tb", 5, 0,
                                              encoding::Encoding::UTF8));
}

TEST(FormatTokenLexerTest, WideTabStopsStopAtTheCap) {
  // 5,000 tabs of a million columns between tokens wrapped the source
  // column to 705,032,705; a tab stops adding columns at the cap.
  FormatStyle Style = styleFor(LK::Cpp);
  Style.TabWidth = 1000000;
  LexedSnippet S("a" + std::string(5000, '\t') + "b", Style);
  ASSERT_EQ(3u, S.Tokens.size());
  EXPECT_EQ(encoding::MaxTabbedColumn, S.Tokens[1]->sourceColumn());
  // A stop near 2^32 wrapped the column after the first tab to 0.
  Style.TabWidth = 4294967295u;
  LexedSnippet T(" \tb", Style);
  ASSERT_EQ(2u, T.Tokens.size());
  EXPECT_EQ(encoding::MaxTabbedColumn, T.Tokens[0]->sourceColumn());
}

TEST(FormatTokenLexerTest, KeywordsAndStandard) {
  FormatStyle Cpp03 = styleFor(LK::Cpp);
  Cpp03.Standard = FormatStyle::LanguageStandard::Cpp03;
  FormatStyle Cpp11 = styleFor(LK::Cpp);
  Cpp11.Standard = FormatStyle::LanguageStandard::Cpp11;
  checkTable(Cpp03, {{"constexpr and",
                      "identifier 'constexpr' c0 w9 | ampamp 'and' c10 w3"}});
  checkTable(Cpp11, {{"constexpr and",
                      "kw_constexpr 'constexpr' c0 w9 | ampamp 'and' c10 w3"}});
  checkTable(styleFor(LK::JavaScript), {{"and", "identifier 'and' c0 w3"}});

  LexedSnippet S("final in as typeof x", styleFor(LK::JavaScript));
  const AdditionalKeywords &K = S.Lexer->getKeywords();
  EXPECT_TRUE(S.Tokens[0]->is(K.kw_final));
  EXPECT_TRUE(S.Tokens[1]->isOneOf(tok::comma, K.kw_of, K.kw_in));
  EXPECT_TRUE(S.Tokens[2]->is(K.kw_as));
  EXPECT_TRUE(S.Tokens[3]->is(K.kw_typeof));
  EXPECT_FALSE(S.Tokens[4]->isOneOf(K.kw_final, K.kw_in, K.kw_as));
  EXPECT_TRUE(K.isJsOnlyKeyword(K.kw_as));
  EXPECT_TRUE(K.isJsOnlyKeyword(K.kw_interface));
  EXPECT_FALSE(K.isJsOnlyKeyword(K.kw_final));
  EXPECT_FALSE(K.isJsOnlyKeyword(K.kw_assert));
  EXPECT_EQ(23u, K.JsOnlyKeywords.size());
}

TEST(FormatTokenLexerTest, RawTokensAsTheRawLexerGivesThem) {
  // The token lexer folds plain blanks and line breaks itself, without
  // asking the raw lexer for whitespace tokens. Each token it keeps must
  // still start where the raw lexer starts one on its own, of the same
  // kind, with its text ending where that raw token ends, whitespace
  // around escaped line breaks, NULs and stray bytes included.
  const char Alphabet[] = " \t\n\r\f\v\\ab;/*`";
  const FormatStyle Style = styleFor(LK::Cpp);
  std::vector<std::string> Codes = {"",
                                    "  ",
                                    "\n\n  x",
                                    "\xEF\xBB\xBF  x\n y",
                                    "a\r\n\tb",
                                    "a \\\n  b",
                                    "a \\\n\\\n b",
                                    std::string("a \0  b\n c", 9),
                                    "a\f\vb",
                                    "/* c */  \n x",
                                    "// c  \n  y"};
  unsigned Seed = 777;
  for (unsigned Round = 0; Round < 400; ++Round) {
    std::string Code;
    for (unsigned I = 0, Length = Round % 24; I < Length; ++I) {
      Seed = Seed * 1103515245u + 12345u;
      Code += Alphabet[(Seed >> 16) % (sizeof(Alphabet) - 1)];
    }
    Codes.push_back(Code);
  }
  for (const std::string &Code : Codes) {
    LexedSnippet S(Code, Style);
    LangOptions LangOpts = getFormattingLangOpts(Style);
    Lexer Raw(S.ID, S.SM.getBuffer(S.ID), S.SM, LangOpts);
    Raw.SetKeepWhitespaceMode(true);
    std::vector<Token> Reference;
    do {
      Reference.emplace_back();
      Raw.LexFromRawLexer(Reference.back());
    } while (Reference.back().isNot(tok::eof));
    size_t Next = 0;
    for (const FormatToken *Tok : S.Tokens) {
      const RawTokenRecord &Mine = Tok->RawToken;
      while (Next < Reference.size() &&
             Reference[Next].getLocation() != Mine.getLocation())
        ++Next;
      ASSERT_LT(Next, Reference.size())
          << tokdump::escape(Code) << " token " << tokdump::dumpToken(*Tok);
      const Token &Ref = Reference[Next];
      // The token lexer names identifiers itself.
      if (Ref.isNot(tok::raw_identifier)) {
        EXPECT_EQ(Ref.getKind(), Mine.getKind())
            << tokdump::escape(Code) << " token " << tokdump::dumpToken(*Tok);
      }
      const char *RefBegin = S.SM.getCharacterData(Ref.getLocation());
      EXPECT_LE(RefBegin, Tok->Text.begin())
          << tokdump::escape(Code) << " token " << tokdump::dumpToken(*Tok);
      // Only a comment or a stray backslash gives the blanks after it to
      // the next token.
      const char *RefEnd = RefBegin + Ref.getLength();
      if (Tok->isOneOf(tok::comment, tok::unknown)) {
        EXPECT_LE(Tok->Text.end(), RefEnd)
            << tokdump::escape(Code) << " token " << tokdump::dumpToken(*Tok);
      } else {
        EXPECT_EQ(RefEnd, Tok->Text.end())
            << tokdump::escape(Code) << " token " << tokdump::dumpToken(*Tok);
      }
    }
  }
}

TEST(FormatTokenLexerTest, ArbitraryInputKeepsInvariants) {
  // Generated snippets over the characters that steer the special cases
  // (regex and template scans, cut comments, merges, markers). Every
  // language must end in end of file, with each token's whitespace ending
  // where its text starts and all text inside the buffer.
  const char Alphabet[] = "`${}/\\\n\r\t \"'#<>=*@_T()[]a1|!+";
  const LK Languages[] = {LK::Cpp,   LK::ObjC,   LK::Java,     LK::JavaScript,
                          LK::Proto, LK::Marlic, LK::TextProto};
  unsigned Seed = 12345;
  for (unsigned Round = 0; Round < 300; ++Round) {
    std::string Code;
    unsigned Length = Round % 40;
    for (unsigned I = 0; I < Length; ++I) {
      Seed = Seed * 1103515245u + 12345u;
      Code += Alphabet[(Seed >> 16) % (sizeof(Alphabet) - 1)];
    }
    for (LK Language : Languages) {
      LexedSnippet S(Code, styleFor(Language));
      ASSERT_FALSE(S.Tokens.empty());
      ASSERT_TRUE(S.Tokens.back()->is(tok::eof)) << tokdump::escape(Code);
      ovra::StringRef Buffer = S.SM.getBufferData(S.ID);
      for (const FormatToken *Tok : S.Tokens) {
        ASSERT_GE(Tok->Text.data(), Buffer.data()) << tokdump::escape(Code);
        ASSERT_LE(Tok->Text.end(), Buffer.end()) << tokdump::escape(Code);
        unsigned WsEnd = S.offset(Tok->whitespaceBefore().getEnd());
        ASSERT_LE(S.offset(Tok->whitespaceBefore().getBegin()), WsEnd);
        ASSERT_EQ(unsigned(Tok->Text.data() - Buffer.data()), WsEnd)
            << tokdump::escape(Code) << " token " << tokdump::dumpToken(*Tok);
      }
    }
  }
}

} // namespace

namespace {

TEST(EncodingTest, ColumnWidthWithTabs) {
  using encoding::Encoding;
  struct Case {
    const char *Text;
    unsigned StartColumn;
    unsigned TabWidth;
    Encoding Enc;
    unsigned Width;
  } Cases[] = {
      {"a\tb", 0, 8, Encoding::UTF8, 9},
      {"a\tb", 3, 8, Encoding::UTF8, 6},
      {"\t", 7, 8, Encoding::UTF8, 1},
      {"\t\t", 0, 4, Encoding::UTF8, 8},
      {"", 5, 8, Encoding::UTF8, 0},
      {"\xc3\xa4\tb", 0, 8, Encoding::UTF8, 9},
      // Wide characters take two columns; bytes when the text is not UTF-8.
      {"\xe4\xb8\x80x", 0, 8, Encoding::UTF8, 3},
      {"\xe4\xb8\x80x", 0, 8, Encoding::Unknown, 4},
      // An unmeasurable piece counts its bytes; the other pieces are still
      // measured in display columns.
      {"a\xff\t\xe4\xb8\x80", 0, 8, Encoding::UTF8, 10},
      {"\x01"
       "b",
       0, 8, Encoding::UTF8, 2},
      {"a\tb", 0, 0, Encoding::UTF8, 3},
      // Wide stops: a tab goes at most to the cap, one past it adds nothing,
      // and nothing wraps (a stop and its column near 2^32 each).
      {"\t\t", 0, 1000000, Encoding::UTF8, 2000000},
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t", 0, 1000000, Encoding::UTF8,
       encoding::MaxTabbedColumn},
      {"\t", 5, 4294967295u, Encoding::UTF8, encoding::MaxTabbedColumn},
      {"\tab", 4294967290u, 4294967295u, Encoding::UTF8, 7},
      {"\tab\tc", 3, 4294967295u, Encoding::UTF8,
       encoding::MaxTabbedColumn + 3},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Width, encoding::columnWidthWithTabs(C.Text, C.StartColumn,
                                                     C.TabWidth, C.Enc))
        << tokdump::escape(C.Text) << " at " << C.StartColumn;
}

// Printable ASCII is found a word at a time; the first byte outside 0x20 to
// 0x7e ends the prefix wherever it falls against the word steps. Each text
// is a buffer of its own size, so the sanitizer sees a word read past its
// end.
TEST(EncodingTest, PrintableAsciiPrefixStopsAtTheFirstOtherByte) {
  auto prefixOf = [](const std::string &S) {
    std::vector<char> Exact(S.begin(), S.end());
    return encoding::printableAsciiPrefix(
        ovra::StringRef(Exact.data(), Exact.size()));
  };
  const char Stoppers[] = {'\0',   '\x1f', '\t',   '\n',
                           '\x7f', '\x80', '\xc3', '\xff'};
  for (size_t Before = 0; Before <= 17; ++Before) {
    // The bytes next to the printable range's ends are printable.
    std::string Plain;
    for (size_t I = 0; I < Before; ++I)
      Plain += I % 2 ? '\x20' : '\x7e';
    EXPECT_EQ(Before, prefixOf(Plain));
    for (char Stop : Stoppers) {
      std::string S = Plain + Stop + std::string(9, 'x');
      EXPECT_EQ(Before, prefixOf(S)) << Before << " " << int(Stop);
    }
  }
}

TEST(EncodingTest, DetectEncoding) {
  using encoding::Encoding;
  EXPECT_EQ(Encoding::UTF8, encoding::detectEncoding(""));
  EXPECT_EQ(Encoding::UTF8, encoding::detectEncoding("int x; // \xc3\xa4"));
  EXPECT_EQ(Encoding::Unknown, encoding::detectEncoding("int x; // \xff"));
  EXPECT_EQ(Encoding::Unknown, encoding::detectEncoding("x\xc3"));
  EXPECT_EQ(3u, encoding::getCodePointNumBytes('\xe4', Encoding::UTF8));
  EXPECT_EQ(1u, encoding::getCodePointNumBytes('\xe4', Encoding::Unknown));
  EXPECT_EQ(1u, encoding::getCodePointNumBytes('a', Encoding::UTF8));
}

// Links the snippet's tokens (end of file excluded) as one line.
void linkAsOneLine(ovra::ArrayRef<FormatToken *> Tokens) {
  for (size_t I = 0; I + 1 < Tokens.size(); ++I) {
    Tokens[I]->Prev = I ? Tokens[I - 1] : nullptr;
    Tokens[I]->Next = I + 2 < Tokens.size() ? Tokens[I + 1] : nullptr;
  }
}

TEST(FormatTokenTest, TypeNames) {
  EXPECT_EQ(66u, NumTokenTypes);
  EXPECT_STREQ("ArrayInitializerLSquare", getTokenTypeName(TokenType(0)));
  EXPECT_STREQ("ImplicitStringLiteral", getTokenTypeName(TokenType(21)));
  EXPECT_STREQ("TemplateString", getTokenTypeName(TokenType(60)));
  EXPECT_STREQ("Unknown", getTokenTypeName(TokenType::Unknown));
  EXPECT_EQ(65, int(TokenType::Unknown));
  EXPECT_STREQ("<invalid>", getTokenTypeName(TokenType(66)));
  // The names are sorted, as the numbering promises.
  for (unsigned I = 1; I < NumTokenTypes; ++I)
    EXPECT_LT(std::string(getTokenTypeName(TokenType(I - 1))),
              std::string(getTokenTypeName(TokenType(I))));
}

TEST(FormatTokenTest, InitialValues) {
  FormatToken Tok;
  EXPECT_EQ(TokenType::Unknown, Tok.SyntacticType);
  EXPECT_EQ(BraceKind::Unknown, Tok.Brace);
  EXPECT_EQ(PackingVerdict::Inconclusive, Tok.PackingState);
  EXPECT_EQ(LayoutDecision::Undecided, Tok.BreakDecision);
  EXPECT_EQ(tok::unknown, Tok.EnclosingBracketKind);
  EXPECT_FALSE(Tok.whitespaceBefore().getBegin().isValid());
  EXPECT_FALSE(Tok.layoutRole());
  EXPECT_TRUE(Tok.fakeLParens().empty());
  EXPECT_FALSE(Tok.Frozen);
}

TEST(FormatTokenTest, LabelStrings) {
  struct Case {
    const char *Code;
    bool IsLabel;
  } Cases[] = {
      {"\"a:\"", true}, {"\"x =\"", true},  {"\" value = \"", true},
      {"\":\"", false}, {"\" : \"", false}, {"\"a\"", false},
      {"\"\"", false},  {"L\"a:\"", true},  {"a", false},
      {"'b='", true},
  };
  for (const Case &C : Cases) {
    LexedSnippet S(C.Code, styleFor(LK::JavaScript));
    EXPECT_EQ(C.IsLabel, S.Tokens[0]->isLabelString()) << C.Code;
  }
}

TEST(FormatTokenTest, KindPredicates) {
  LexedSnippet S("sizeof return __attribute__ unsigned __fp16 __typeof__ "
                 "decltype auto x + = , > \"s\"",
                 styleFor(LK::Cpp));
  ovra::ArrayRef<FormatToken *> T = S.Tokens;
  const bool FunctionLike[] = {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  const bool SimpleType[] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const bool Binary[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0};
  ASSERT_EQ(15u, T.size());
  for (unsigned I = 0; I < 14; ++I) {
    EXPECT_EQ(FunctionLike[I], T[I]->isFunctionLikeKeyword())
        << T[I]->Text.str();
    EXPECT_EQ(SimpleType[I], T[I]->isSimpleTypeSpecifier()) << T[I]->Text.str();
    EXPECT_EQ(Binary[I], T[I]->isBinaryOperator()) << T[I]->Text.str();
  }
  // Literals and end of file have no identifier, whatever the raw token
  // holds.
  EXPECT_EQ(nullptr, T[13]->getIdentifier());
  EXPECT_EQ(nullptr, T[14]->getIdentifier());
  EXPECT_NE(nullptr, T[8]->getIdentifier());
  EXPECT_FALSE(T[13]->is(static_cast<const IdentifierInfo *>(nullptr)));
}

TEST(FormatTokenTest, ScopesCommentsAndMemberAccess) {
  LexedSnippet S("( [ { } ] ) a.b /* c */ c->d // e", styleFor(LK::Cpp));
  ovra::ArrayRef<FormatToken *> T = S.Tokens;
  linkAsOneLine(T);
  for (unsigned I = 0; I < 3; ++I) {
    EXPECT_TRUE(T[I]->opensScope()) << I;
    EXPECT_FALSE(T[I]->closesScope()) << I;
    EXPECT_TRUE(T[I + 3]->closesScope()) << I;
  }
  EXPECT_TRUE(T[7]->isMemberAccess());
  EXPECT_TRUE(T[11]->isMemberAccess());
  T[7]->SyntacticType = TokenType::DesignatedInitializerPeriod;
  EXPECT_FALSE(T[7]->isMemberAccess());
  T[11]->SyntacticType = TokenType::TrailingReturnArrow;
  EXPECT_FALSE(T[11]->isMemberAccess());

  // `/* c */` is followed on its line; `// e` ends the line.
  EXPECT_FALSE(T[9]->isTrailingComment());
  EXPECT_TRUE(T[13]->isTrailingComment());
  EXPECT_EQ(T[8], T[10]->getPreviousNonComment());
  EXPECT_EQ(T[10], T[8]->getNextNonComment());
  EXPECT_EQ(nullptr, T[12]->getNextNonComment());
  T[10]->setNewlineCountBefore(1);
  EXPECT_TRUE(T[9]->isTrailingComment());

  // Template-string pieces open and close scopes at their interpolations.
  LexedSnippet JS("`a${b}c${d}`", styleFor(LK::JavaScript));
  ovra::ArrayRef<FormatToken *> J = JS.Tokens;
  ASSERT_EQ(6u, J.size());
  EXPECT_TRUE(J[0]->opensScope());
  EXPECT_FALSE(J[0]->closesScope());
  EXPECT_TRUE(J[2]->opensScope());
  EXPECT_TRUE(J[2]->closesScope());
  EXPECT_TRUE(J[4]->closesScope());
  EXPECT_FALSE(J[4]->opensScope());
}

TEST(FormatTokenTest, BlockLists) {
  FormatStyle Style = styleFor(LK::Cpp);
  Style.Cpp11BracedListStyle = true;
  LexedSnippet S("{ } [ ] < >", Style);
  ovra::ArrayRef<FormatToken *> T = S.Tokens;
  T[0]->MatchingBracket = T[1];
  T[1]->MatchingBracket = T[0];
  T[2]->MatchingBracket = T[3];
  T[3]->MatchingBracket = T[2];
  T[4]->MatchingBracket = T[5];
  T[5]->MatchingBracket = T[4];

  EXPECT_FALSE(T[0]->opensBlockOrBlockTypeList(Style));
  EXPECT_FALSE(T[1]->closesBlockOrBlockTypeList(Style));
  T[0]->Brace = BraceKind::Block;
  EXPECT_TRUE(T[0]->opensBlockOrBlockTypeList(Style));
  EXPECT_TRUE(T[1]->closesBlockOrBlockTypeList(Style));
  T[0]->Brace = BraceKind::BracedInit;
  T[0]->SyntacticType = TokenType::DictLiteral;
  EXPECT_TRUE(T[0]->opensBlockOrBlockTypeList(Style));
  T[0]->SyntacticType = TokenType::Unknown;
  Style.Cpp11BracedListStyle = false;
  EXPECT_TRUE(T[0]->opensBlockOrBlockTypeList(Style));
  T[0]->setNestingDepth(1);
  EXPECT_FALSE(T[0]->opensBlockOrBlockTypeList(Style));

  EXPECT_FALSE(T[2]->opensBlockOrBlockTypeList(Style));
  T[2]->SyntacticType = TokenType::ArrayInitializerLSquare;
  EXPECT_TRUE(T[2]->opensBlockOrBlockTypeList(Style));
  EXPECT_TRUE(T[3]->closesBlockOrBlockTypeList(Style));

  EXPECT_FALSE(T[4]->opensBlockOrBlockTypeList(Style));
  Style.Language = LK::Proto;
  EXPECT_TRUE(T[4]->opensBlockOrBlockTypeList(Style));
  EXPECT_TRUE(T[5]->closesBlockOrBlockTypeList(Style));
  T[5]->MatchingBracket = nullptr;
  EXPECT_FALSE(T[5]->closesBlockOrBlockTypeList(Style));
}

// A braced list built by hand, with the widths the annotator would give:
// every item after a comma has one space before it.
class CommaListTest : public ::testing::Test {
protected:
  CommaListTest() : Style(getOVRAStyle()) {
    Style.Cpp11BracedListStyle = false;
    Style.BinPackArguments = true;
    Style.AlignAfterOpenBracket = FormatStyle::BracketAlignmentStyle::Align;
    Style.ColumnLimit = 12;
  }

  FormatToken *add(tok::TokenKind Kind, const char *Text, unsigned Spaces = 0) {
    Tokens.emplace_back();
    FormatToken *Tok = &Tokens.back();
    Tok->setKind(Kind);
    Tok->Text = Text;
    Tok->setFirstLineWidth(unsigned(std::char_traits<char>::length(Text)));
    Tok->BreakBeforeAllowed = true;
    Tok->setSpacesBefore(Spaces);
    if (Tokens.size() > 1) {
      FormatToken *Prev = &Tokens[Tokens.size() - 2];
      Prev->Next = Tok;
      Tok->Prev = Prev;
      Tok->setLengthFromLineStart(Prev->lengthFromLineStart() + Spaces +
                                  Tok->firstLineWidth());
    } else {
      Tok->setLengthFromLineStart(Tok->firstLineWidth());
    }
    return Tok;
  }

  /// `{` Items[0], Items[1], ... `}`; an item "//" is a comment on a line
  /// of its own before the next item; "//t" a line comment after the comma
  /// of the item before it, which the next item must go below; "{" starts
  /// an item with a brace.
  CommaSeparatedList &build(const std::vector<const char *> &Items,
                            bool TrailingComma = false) {
    FormatToken *Open = add(tok::l_brace, "{");
    List = new CommaSeparatedList(Style);
    Open->setLayoutRole(std::unique_ptr<TokenLayoutRole>(List));
    bool NewLine = false;
    bool AfterComment = false;
    for (size_t I = 0; I < Items.size(); ++I) {
      if (std::string(Items[I]) == "//t") {
        if (I && !NewLine)
          List->CommaFound(add(tok::comma, ","));
        add(tok::comment, "// trailing", 1)->SyntacticType =
            TokenType::LineComment;
        NewLine = AfterComment = true;
        continue;
      }
      if (std::string(Items[I]) == "//") {
        FormatToken *C = add(tok::comment, "// c", 1);
        C->HasUnescapedNewlineBefore = true;
        C->setNewlineCountBefore(1);
        NewLine = true;
        continue;
      }
      if (I && !NewLine)
        List->CommaFound(add(tok::comma, ","));
      FormatToken *Item =
          add(std::string(Items[I]) == "{" ? tok::l_brace : tok::identifier,
              Items[I], 1);
      if (NewLine) {
        Item->HasUnescapedNewlineBefore = true;
        Item->setNewlineCountBefore(1);
      }
      Item->BreakBeforeRequired = AfterComment;
      NewLine = AfterComment = false;
      if (I + 1 < Items.size() && std::string(Items[I + 1]) == "//")
        List->CommaFound(add(tok::comma, ","));
    }
    if (TrailingComma)
      List->CommaFound(add(tok::comma, ","));
    FormatToken *Close = add(tok::r_brace, "}");
    Open->MatchingBracket = Close;
    Close->MatchingBracket = Open;
    List->precomputeFormattingInfos(Open);
    return *List;
  }

  static std::string layouts(const CommaSeparatedList &L) {
    std::string Out;
    for (const CommaSeparatedList::ColumnFormat &F : L.Layouts) {
      Out += (Out.empty() ? "" : " ") + std::to_string(F.ColumnCount) + ":" +
             std::to_string(F.RowWidth) + "/" + std::to_string(F.RowCount) +
             "[";
      const ovra::SmallVectorImpl<unsigned> &Widths = L.columnWidths(F);
      for (size_t I = 0; I < Widths.size(); ++I)
        Out += (I ? "," : "") + std::to_string(Widths[I]);
      Out += "]";
    }
    return Out;
  }

  FormatStyle Style;
  std::deque<FormatToken> Tokens;
  CommaSeparatedList *List = nullptr;
};

TEST_F(CommaListTest, ColumnLayouts) {
  CommaSeparatedList &L = build({"a", "a", "a", "a", "a", "a"});
  EXPECT_EQ((std::vector<unsigned>{2, 2, 2, 2, 2, 1}),
            std::vector<unsigned>(L.ItemWidths.begin(), L.ItemWidths.end()));
  // Columns, row width, rows and column widths.
  // Four columns take two rows as three do, but are wider: no room
  // chooses them.
  EXPECT_EQ("1:2/6[2] 2:5/3[2,2] 3:8/2[2,2,2]", layouts(L));
  EXPECT_FALSE(L.HasNestedBraces);

  // From the most columns down, the fewest columns with the same row count
  // win; one column always qualifies.
  EXPECT_EQ(3u, L.chooseColumnFormat(20)->ColumnCount);
  EXPECT_EQ(3u, L.chooseColumnFormat(8)->ColumnCount);
  EXPECT_EQ(2u, L.chooseColumnFormat(7)->ColumnCount);
  EXPECT_EQ(1u, L.chooseColumnFormat(4)->ColumnCount);
}

TEST_F(CommaListTest, Gates) {
  // Four commas: no layout.
  EXPECT_TRUE(build({"a", "a", "a", "a", "a"}).Layouts.empty());
  EXPECT_EQ(nullptr, List->chooseColumnFormat(100));

  Style.ColumnLimit = 2;
  EXPECT_TRUE(build({"a", "a", "a", "a", "a", "a"}).Layouts.empty());
  Style.ColumnLimit = 12;

  Style.AlignAfterOpenBracket = FormatStyle::BracketAlignmentStyle::DontAlign;
  EXPECT_TRUE(build({"a", "a", "a", "a", "a", "a"}).Layouts.empty());
  Style.AlignAfterOpenBracket = FormatStyle::BracketAlignmentStyle::Align;

  // Cpp11BracedListStyle without bin-packing needs 19 commas.
  Style.Cpp11BracedListStyle = true;
  Style.BinPackArguments = false;
  Style.ColumnLimit = 80;
  std::vector<const char *> Nineteen(20, "a"), Eighteen(19, "a");
  EXPECT_TRUE(build(Eighteen).Layouts.empty());
  EXPECT_FALSE(build(Nineteen).Layouts.empty());
  Style.BinPackArguments = true;
  EXPECT_FALSE(build(Eighteen).Layouts.empty());
}

TEST_F(CommaListTest, NestedListsAndArrayInitializers) {
  Tokens.clear();
  build({"a", "a", "a", "a", "a", "a"});
  Tokens.front().setNestingDepth(1);
  List->precomputeFormattingInfos(&Tokens.front());
  EXPECT_TRUE(List->Layouts.empty());

  // `[` array initializers need 19 commas whatever the style.
  build({"a", "a", "a", "a", "a", "a"});
  FormatToken &Open = Tokens[Tokens.size() - 13];
  ASSERT_TRUE(Open.is(tok::l_brace));
  Open.setKind(tok::l_square);
  List->precomputeFormattingInfos(&Open);
  EXPECT_TRUE(List->Layouts.empty());
  Open.SyntacticType = TokenType::ArrayInitializerLSquare;
  List->precomputeFormattingInfos(&Open);
  EXPECT_TRUE(List->Layouts.empty());

  // Nested braces are noted even in lists too short for columns.
  EXPECT_TRUE(build({"{", "a"}).HasNestedBraces);
  EXPECT_TRUE(List->Layouts.empty());
}

TEST_F(CommaListTest, TrailingCommaAndComments) {
  CommaSeparatedList &L = build({"a", "a", "a", "a", "a", "a"}, true);
  EXPECT_EQ(6u, L.CommaTokens.size());
  EXPECT_EQ(6u, L.ItemWidths.size());
  EXPECT_FALSE(L.Layouts.empty());

  // A comment on its own line before the first item is fine; between two
  // items it disables the layout.
  EXPECT_FALSE(build({"//", "a", "a", "a", "a", "a", "a"}).Layouts.empty());
  EXPECT_TRUE(build({"a", "a", "//", "a", "a", "a", "a"}).Layouts.empty());
}

TEST_F(CommaListTest, PaddingLimitSparesTheLastColumn) {
  Style.ColumnLimit = 40;
  CommaSeparatedList &L = build({"bbbbbbbbbbbbbbb", "a", "a", "a", "a", "a"});
  // Every layout of 2 to 5 columns puts the long item and a short one in a
  // non-last column (more than 10 columns of padding).
  EXPECT_EQ("1:16/6[16] 6:30/1[16,2,2,2,2,1]", layouts(L));
  CommaSeparatedList &Last =
      build({"a", "a", "a", "a", "a", "bbbbbbbbbbbbbbb"});
  EXPECT_FALSE(Last.Layouts.empty());
  EXPECT_EQ(2u, Last.Layouts[1].ColumnCount);
}

TEST_F(CommaListTest, OnlyChosenLayoutsKeepWidths) {
  // Every layout keeping its widths took memory quadratic in the item
  // count; the widths of a chosen layout must still be each column's
  // widest item.
  Style.ColumnLimit = 40;
  CommaSeparatedList &L =
      build({"aaa", "b", "cc", "dddd", "e", "ff", "g", "hhh", "i", "jj", "k"});
  ASSERT_GT(L.Layouts.size(), 3u);
  for (const CommaSeparatedList::ColumnFormat &F : L.Layouts)
    EXPECT_TRUE(F.ColumnWidths.empty()) << F.ColumnCount;
  for (unsigned Room = 0; Room <= 41; ++Room) {
    const CommaSeparatedList::ColumnFormat *F = L.chooseColumnFormat(Room);
    ASSERT_NE(nullptr, F);
    std::vector<unsigned> Expected(F->ColumnCount, 0);
    for (size_t I = 0; I < L.ItemWidths.size(); ++I)
      Expected[I % F->ColumnCount] =
          std::max(Expected[I % F->ColumnCount], L.ItemWidths[I]);
    EXPECT_EQ(Expected, std::vector<unsigned>(F->ColumnWidths.begin(),
                                              F->ColumnWidths.end()))
        << Room;
  }
}

TEST_F(CommaListTest, LeftOutLayoutsChangeNoChoice) {
  // Most column counts are never measured; every room must still choose
  // what trying every column count (all layouts kept) chooses.
  struct Layout {
    unsigned Columns, Width, Rows;
  };
  std::mt19937 Random(8);
  std::deque<std::string> Texts;
  for (unsigned Case = 0; Case < 400; ++Case) {
    Tokens.clear();
    Texts.clear();
    const unsigned Count = 5 + Random() % 150;
    const unsigned Shape = Random() % 4, Spread = 1 + Random() % 14;
    std::vector<const char *> Items;
    // Trailing comments widen the items they end in the last column only.
    const unsigned CommentEvery = Random() % 3 ? 0 : 2 + Random() % 20;
    for (unsigned I = 0; I < Count; ++I) {
      if (I && CommentEvery && Random() % CommentEvery == 0)
        Items.push_back("//t");
      unsigned Width = Shape == 0
                           ? 1 + Random() % Spread
                           : Shape == 1
                                 ? 1 + I * Spread / Count
                                 : Shape == 2 ? 1 + (Count - I) * Spread / Count
                                              : (Random() % 8 ? 3 : 3 + Spread);
      Texts.push_back(std::string(Width, 'a'));
      Items.push_back(Texts.back().c_str());
    }
    const unsigned Limits[] = {3, 8, 20, 40, 80, 100000};
    Style.ColumnLimit = Random() % 2 ? Limits[Random() % 6] : Random() % 300;
    CommaSeparatedList &L = build(Items, Random() % 4 == 0);
    // Forced breaks before some items cut the rows short.
    if (Random() % 2) {
      unsigned Every = 2 + Random() % 30;
      for (FormatToken &Tok : Tokens)
        if (Tok.is(tok::identifier) && Random() % Every == 0)
          Tok.BreakBeforeRequired = true;
      L.precomputeFormattingInfos(&Tokens.front());
    }
    // Some widths near 2^32 (tabs under a huge tab width make them): row
    // widths wrap around, and no bound may then skip a column count.
    if (Random() % 6 == 0) {
      Style.ColumnLimit = ~0u - Random() % 100;
      for (FormatToken &Tok : Tokens)
        if (Tok.is(tok::identifier)) {
          Tok.setFirstLineWidth(Random() % 3 ? 1 + Random() % 12
                                             : ~0u - Random() % 3);
          Tok.setLengthFromLineStart(Tok.Next->lengthFromLineStart());
        }
      L.precomputeFormattingInfos(&Tokens.front());
    }

    std::vector<Layout> All;
    const unsigned ItemCount = unsigned(L.ItemWidths.size());
    // A list of fewer than five commas gets no layouts at all.
    const bool Searched = L.CommaTokens.size() >= 5;
    for (unsigned C = 1; Searched && C <= Style.ColumnLimit / 3; ++C) {
      std::vector<unsigned> Max(C, 0), Min(C, ~0u);
      unsigned Rows = 1, Column = 0;
      bool Complete = false;
      for (unsigned I = 0; I < ItemCount; ++I) {
        if (Column == C || L.MustBreakBeforeItem[I]) {
          ++Rows;
          Column = 0;
        }
        Complete |= Column == C - 1;
        unsigned W =
            Column == C - 1 ? L.EndOfLineItemWidths[I] : L.ItemWidths[I];
        Max[Column] = std::max(Max[Column], W);
        Min[Column] = std::min(Min[Column], W);
        ++Column;
      }
      if (!Complete)
        break;
      unsigned Width = C - 1;
      bool Padded = false;
      for (unsigned J = 0; J < C; ++J) {
        Width += Max[J];
        Padded |= J + 1 < C && Max[J] - Min[J] > 10;
      }
      if (!Padded && (C == 1 || Width <= Style.ColumnLimit))
        All.push_back({C, Width, Rows});
    }
    ASSERT_EQ(All.empty(), L.Layouts.empty()) << Case;
    ASSERT_EQ(All.size() == 1, L.Layouts.size() == 1) << Case;
    // Every room up to the widest layout, and around each layout's width.
    unsigned Widest = 0;
    for (const Layout &F : All)
      Widest = std::max(Widest, F.Width);
    std::vector<unsigned> Rooms = {~0u};
    for (unsigned Room = 0; Room <= std::min(Widest, 4000u) + 1; ++Room)
      Rooms.push_back(Room);
    for (const Layout &F : All)
      Rooms.insert(Rooms.end(), {F.Width - 1, F.Width, F.Width + 1});
    for (unsigned Room : Rooms) {
      const Layout *Expected = nullptr;
      for (auto I = All.rbegin(); I != All.rend(); ++I) {
        if (I->Width > Room && I->Columns != 1)
          continue;
        if (Expected && I->Rows > Expected->Rows)
          break;
        Expected = &*I;
      }
      const CommaSeparatedList::ColumnFormat *F = L.chooseColumnFormat(Room);
      ASSERT_EQ(!Expected, !F) << Case << " " << Room;
      if (!F)
        continue;
      ASSERT_EQ(Expected->Columns, F->ColumnCount) << Case << " " << Room;
      ASSERT_EQ(Expected->Width, F->RowWidth) << Case << " " << Room;
      ASSERT_EQ(Expected->Rows, F->RowCount) << Case << " " << Room;
    }
  }
}

} // namespace
