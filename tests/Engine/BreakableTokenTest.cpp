// Breakable tokens on lexed snippets: where string literals and comments
// may be split, which comment lines may be joined, how block comments and
// line-comment sections are re-indented, lengths checked before slicing;
// and the indenter's raw-string path driven through a stand-in for the
// nested pipeline.

#include "Engine/BreakableToken.h"

#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Edits/Replacement.h"
#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatToken.h"
#include "Engine/RawStringReformatHook.h"
#include "Engine/WhitespaceManager.h"
#include "Foundation/Error.h"

#include "Engine/TokenDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using LK = FormatStyle::LanguageKind;

// A snippet lexed once; comment tokens get the types the annotator would
// give them, and the tokens of a run of line comments are linked into one
// section.
struct Snippet {
  Snippet(const std::string &Code, const FormatStyle &Style,
          bool LinkSection = false)
      : Lexed(Code, Style), Style(Style),
        Whitespace(Lexed.SM, this->Style, false) {
    for (FormatToken *Tok : Lexed.Tokens) {
      if (Tok->Text.startswith("//"))
        Tok->SyntacticType = TokenType::LineComment;
      else if (Tok->Text.startswith("/*"))
        Tok->SyntacticType = TokenType::BlockComment;
    }
    if (LinkSection)
      for (size_t I = 0; I + 2 < Lexed.Tokens.size(); ++I) {
        Lexed.Tokens[I]->Next = Lexed.Tokens[I + 1];
        Lexed.Tokens[I + 1]->Prev = Lexed.Tokens[I];
        Lexed.Tokens[I + 1]->ContinuesCommentSection = true;
      }
  }

  FormatToken &tok(size_t I) { return *Lexed.Tokens[I]; }

  std::string apply() {
    auto Result = tooling::applyAllReplacements(
        Lexed.SM.getBufferData(Lexed.ID), Whitespace.generateReplacements());
    if (!Result) {
      ADD_FAILURE() << ovra::toString(Result.takeError());
      return "<apply failed>";
    }
    return *Result;
  }

  tokdump::LexedSnippet Lexed;
  FormatStyle Style;
  WhitespaceManager Whitespace;
};

FormatStyle ovraStyle() { return getOVRAStyle(); }

std::string splitText(TextSplit Split) {
  if (Split.isNone())
    return "none";
  return std::to_string(Split.Offset) + "+" + std::to_string(Split.Count);
}

//===----------------------------------------------------------------------===//
// String literals
//===----------------------------------------------------------------------===//

// The body split of a literal "<body>" whose content starts at column 1.
std::string stringSplit(const std::string &Body, unsigned Limit,
                        encoding::Encoding Encoding = encoding::Encoding::UTF8,
                        unsigned TabWidth = 8) {
  FormatStyle Style = ovraStyle();
  Style.TabWidth = TabWidth;
  std::string Text = "\"" + Body + "\"";
  FormatToken Tok;
  Tok.Text = Text;
  BreakableStringLiteral Literal(Tok, 0, "\"", "\"", false, Encoding, Style);
  ovra::Regex Pragmas("^ IWYU pragma:");
  return splitText(Literal.getSplit(0, 0, Limit, 1, Pragmas));
}

TEST(BreakableStringLiteralTest, SplitPoints) {
  // Limit 12 leaves MaxSplit = 12 - 1 (postfix) - 1 (start) = 10 columns.
  struct Case {
    const char *Name;
    std::string Body;
    const char *Expected;
  } Cases[] = {
      {"after the last blank that fits", "aaa bbb ccc ddd", "8+0"},
      {"slash when there is no blank", "aaaa/bbbb/cccc", "10+0"},
      {"punctuation when there is no blank or slash", "aaa.bbb-cccc", "8+0"},
      {"a blank beats a later slash", "a bb/cc/dd/ee", "2+0"},
      {"no separator: after the last unit that fits", "abcdefghijklmnop",
       "10+0"},
      {"a blank at offset 0 is no split point", " bcdefghijklmnop", "10+0"},
      {"the last unit is never a split point", "abcdefghij", "9+0"},
      {"empty body", "", "none"},
      // Escapes count their bytes and are never cut.
      {"hex escapes stay whole", "\\x41\\x42\\x43", "8+0"},
      {"octal escapes stay whole", "\\101\\102\\103", "8+0"},
      {"\\u counts six columns", "abcde\\u1234fg", "5+0"},
      {"\\U counts ten columns", "a\\U0001F600bc", "1+0"},
      {"\\u ending inside a character takes the rest of it",
       "abc\\u\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", "3+0"},
      // UTF-8 is cut between characters only.
      {"two-byte characters",
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
       "\xC3\xA4\xC3\xA4",
       "20+0"},
      {"wide characters",
       "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD"
       "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD",
       "15+0"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, stringSplit(C.Body, 12)) << C.Name;
}

TEST(BreakableStringLiteralTest, EscapesAtTheEndOfTheTextAreCutShort) {
  // Escape sequences that claim more bytes than are left must not read
  // past the literal.
  struct Case {
    std::string Body;
    const char *Expected;
  } Cases[] = {
      {"abcdefghijk\\", "10+0"},
      {"abcdefgh\\u1", "8+0"},
      {"abcdefgh\\U12", "8+0"},
      {"abcdefgh\\x", "8+0"},
      {"abcdefgh\\7", "8+0"},
      {"\\u12", "none"},
      {"\\", "none"},
      // An escaped lead byte of a multi-byte character at the very end.
      {"abcdefgh\\\xE4", "8+0"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, stringSplit(C.Body, 12)) << C.Body;
}

TEST(BreakableStringLiteralTest, InvalidUtf8IsCutAtBytes) {
  // Under the unknown encoding every byte is a unit and a column.
  std::string Body(16, '\xFF');
  EXPECT_EQ("10+0", stringSplit(Body, 12, encoding::Encoding::Unknown));
  // A lone lead byte at the end claims more bytes than are left.
  EXPECT_EQ("8+0", stringSplit("abcdefgh\xE4", 12, encoding::Encoding::UTF8));
}

TEST(BreakableStringLiteralTest, TabsWithTabWidthZero) {
  EXPECT_EQ("2+0", stringSplit("a\tbbbbbbbbbbbbbb", 12,
                               encoding::Encoding::UTF8, /*TabWidth=*/0));
  // With tab stops of 8 the tab reaches column 9.
  EXPECT_EQ("2+0", stringSplit("a\tbbbbbbbbbbbbbb", 12));
}

TEST(BreakableStringLiteralTest, RemainingLengthCarriedAcrossOffsets) {
  // The remaining width is carried forward from one offset to the next;
  // at every offset, in any order and from any start column, it must be
  // the width of the whole tail measured afresh.
  using encoding::Encoding;
  struct Case {
    const char *Name;
    std::string Body;
    Encoding Enc;
  } Cases[] = {
      {"ascii with tabs", "ab\tcd e\t\tf g\th", Encoding::UTF8},
      {"wide and combining characters around tabs",
       "\xE4\xB8\xAD"
       "a\t"
       "e\xCC\x81"
       "b\t\xE4\xB8\xAD\xE4\xB8\xAD"
       "c",
       Encoding::UTF8},
      // A control character makes its tab-free stretch count bytes, but
      // only while the stretch measured still holds it.
      {"control characters", "\xC3\xA4\v\xC3\xA4x\t\xC3\xA4\f\xC3\xA4\ty",
       Encoding::UTF8},
      {"cut-off sequence before a tab", "a\xE4\xB8\tb\xE4", Encoding::UTF8},
      {"bytes under the unknown encoding", "\xFF\t\xFFx\xC3\xA4\t",
       Encoding::Unknown},
  };
  std::vector<unsigned> Order;
  for (const Case &C : Cases) {
    Order.clear();
    for (unsigned I = 0; I <= C.Body.size(); ++I)
      Order.push_back(I);
    // Forward one by one, forward in jumps, then backwards.
    for (unsigned I = 0; I <= C.Body.size(); I += 3)
      Order.push_back(I);
    for (unsigned I = unsigned(C.Body.size()) + 1; I-- > 0;)
      Order.push_back(I);
    for (unsigned TabWidth : {0u, 4u, 8u}) {
      FormatStyle Style = ovraStyle();
      Style.TabWidth = TabWidth;
      std::string Text = "\"" + C.Body + "\"";
      FormatToken Tok;
      Tok.Text = Text;
      BreakableStringLiteral Literal(Tok, 0, "\"", "\"", false, C.Enc, Style);
      unsigned Step = 0;
      for (unsigned Offset : Order) {
        unsigned Start = 1 + (Step++ * 5) % 11;
        unsigned Expected = 1 + encoding::columnWidthWithTabs(
                                    ovra::StringRef(C.Body).substr(Offset),
                                    Start, TabWidth, C.Enc);
        ASSERT_EQ(Expected, Literal.getRemainingLength(0, Offset, Start))
            << C.Name << ", tab width " << TabWidth << ", offset " << Offset;
      }
    }
  }
}

TEST(BreakableStringLiteralTest, NoRoomBeforeTheLimit) {
  FormatStyle Style = ovraStyle();
  std::string Text = "\"aaaa bbbb\"";
  FormatToken Tok;
  Tok.Text = Text;
  BreakableStringLiteral Literal(Tok, 0, "\"", "\"", false,
                                 encoding::Encoding::UTF8, Style);
  ovra::Regex Pragmas("x");
  // The content starts where only the closing quote would still fit.
  EXPECT_TRUE(Literal.getSplit(0, 0, 10, 9, Pragmas).isNone());
  EXPECT_TRUE(Literal.getSplit(0, 0, 0, 0, Pragmas).isNone());
  EXPECT_TRUE(Literal.getSplit(0, 0, 1, 0, Pragmas).isNone());
  EXPECT_FALSE(Literal.getSplit(0, 0, 10, 1, Pragmas).isNone());
}

TEST(BreakableStringLiteralTest, PrefixAndPostfixLongerThanTheText) {
  FormatStyle Style = ovraStyle();
  ovra::Regex Pragmas("x");
  struct Case {
    const char *Text, *Prefix, *Postfix;
  } Cases[] = {
      {"\"", "\"", "\""}, {"u8\"", "u8\"", "\""}, {"_T(\")", "_T(\"", "\")"}};
  for (const Case &C : Cases) {
    FormatToken Tok;
    Tok.Text = C.Text;
    BreakableStringLiteral Literal(Tok, 4, C.Prefix, C.Postfix, false,
                                   encoding::Encoding::UTF8, Style);
    EXPECT_TRUE(Literal.getSplit(0, 0, 80, 5, Pragmas).isNone()) << C.Text;
    // Nothing but the closing text remains.
    EXPECT_EQ(ovra::StringRef(C.Postfix).size(),
              Literal.getRemainingLength(0, 0, 5))
        << C.Text;
  }
}

TEST(BreakableStringLiteralTest, BreakReopensTheLiteral) {
  Snippet S("x = u8\"aaaa bbbb cccc\";", ovraStyle());
  FormatToken &Literal = S.tok(2);
  BreakableStringLiteral Token(Literal, 4, "u8\"", "\"", false,
                               encoding::Encoding::UTF8, S.Style);
  ovra::Regex Pragmas("x");
  // Content starts at column 7; limit 18 leaves 10 columns.
  TextSplit Split = Token.getSplit(0, 0, 18, 7, Pragmas);
  ASSERT_EQ("10+0", splitText(Split));
  Token.insertBreak(0, 0, Split, S.Whitespace);
  EXPECT_EQ("x = u8\"aaaa bbbb \"\n    u8\"cccc\";", S.apply());
}

//===----------------------------------------------------------------------===//
// Comment splits and reflow
//===----------------------------------------------------------------------===//

std::string commentSplit(const std::string &Comment, unsigned Limit) {
  Snippet S(Comment, ovraStyle());
  BreakableLineCommentSection Section(S.tok(0), 0, 0, true, false,
                                      encoding::Encoding::UTF8, S.Style);
  ovra::Regex Pragmas("IWYU pragma:");
  return splitText(Section.getSplit(
      0, 0, Limit, Section.getContentStartColumn(0, false), Pragmas));
}

TEST(BreakableCommentTest, SplitPoints) {
  struct Case {
    const char *Name;
    const char *Comment;
    unsigned Limit;
    const char *Expected;
  } Cases[] = {
      {"last blank within the limit", "// aaa bbb ccc ddd", 12, "7+1"},
      {"a run of blanks is removed whole", "// aaa bbb   ccc ddd", 14, "7+3"},
      {"the blank right at the limit", "// aaaaaaa bbb", 10, "7+1"},
      {"a long word breaks after the limit", "// aaaaaaaaaaaaaaa bbb", 10,
       "15+1"},
      {"no room after the content start", "// aaa bbb", 4, "none"},
      {"one word", "// aaaaaaaaaaaaaa", 10, "none"},
      {"a numbered item is not moved to a new line", "// aaa bbb 12. ccc", 12,
       "3+1"},
      {"a number without a period may start a line", "// aaa bbb 12 ccc", 12,
       "7+1"},
      {"a leading zero is no list item", "// aaa bbb 01. ccc", 12, "7+1"},
      {"pragmas are not split", "// IWYU pragma: aaa bbb ccc ddd", 12, "none"},
      // A line left ending in a backslash would continue into the next.
      {"not after a word ending in a backslash", "// aaa bbb\\ ccc ddd", 12,
       "3+1"},
      {"nowhere when only that word is left", "// aaa\\ bbb ccc", 8, "none"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, commentSplit(C.Comment, C.Limit)) << C.Name;

  // A block comment holding only blanks.
  Snippet S("/*        */", ovraStyle());
  BreakableBlockComment Block(S.tok(0), 0, 0, true, false,
                              encoding::Encoding::UTF8, S.Style);
  ovra::Regex Pragmas("IWYU pragma:");
  EXPECT_TRUE(Block.getSplit(0, 0, 4, 2, Pragmas).isNone());
}

TEST(BreakableCommentTest, CompressionLeavesOneSpace) {
  Snippet S("// aaa    bbb", ovraStyle());
  BreakableLineCommentSection Section(S.tok(0), 0, 0, true, false,
                                      encoding::Encoding::UTF8, S.Style);
  Section.compressWhitespace(0, 0, TextSplit{3, 4}, S.Whitespace);
  EXPECT_EQ("// aaa bbb", S.apply());
  EXPECT_EQ(8u, Section.getLengthAfterCompression(11, TextSplit{3, 4}));
}

// Whether the second line of "// first words\n<Second>" may be joined into
// the first.
bool mayJoin(const std::string &Second, bool FreezeFirst = false,
             LK Language = LK::Cpp) {
  FormatStyle Style =
      Language == LK::Cpp ? ovraStyle() : getGoogleStyle(Language);
  Snippet S("// first words\n" + Second + "\n", Style, /*LinkSection=*/true);
  S.tok(0).Frozen = FreezeFirst;
  BreakableLineCommentSection Section(S.tok(0), 0, 0, true, false,
                                      encoding::Encoding::UTF8, S.Style);
  EXPECT_EQ(2u, Section.getLineCount()) << Second;
  ovra::Regex Pragmas("^ IWYU pragma:");
  return !Section.getReflowSplit(1, Pragmas).isNone();
}

TEST(BreakableCommentTest, WhichLinesMayBeJoined) {
  struct Case {
    const char *Line;
    bool Joins;
  } Cases[] = {
      {"// plain running text", true},
      {"//   indented text", false}, // another prefix
      {"// -x one punctuation character", true},
      {"// ok", true},
      {"// @param x", false},
      {"// TODO: later", false},
      {"// FIXME later", false},
      {"// XXX later", false},
      {"// -# item", false},
      {"// - item", false},
      {"// + item", false},
      {"// * item", false},
      {"// 1. item", false},
      {"// 99. item", false},
      {"// 100. item", true},
      {"// 0. item", true},
      {"// x", false},
      {"// -- rule", false},
      {"// == rule", false},
      {"// IWYU pragma: keep", false},
      {"// tresk-format off", false},
      {"//   tresk-format on", false},
      {"/// doc text", false}, // another prefix
      {"//! doc text", false},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Joins, mayJoin(C.Line)) << C.Line;
  EXPECT_FALSE(mayJoin("// plain running text", /*FreezeFirst=*/true));
}

TEST(BreakableCommentTest, BackslashContinuedLineCommentsStayApart) {
  // The second token continues onto a third source line, which looks like
  // a comment of its own; the fourth line is the next token.
  Snippet S("// aaa\n// bbb ccc \\\n// ddd eee\n// fff ggg\n", ovraStyle(),
            /*LinkSection=*/true);
  ASSERT_EQ(4u, S.Lexed.Tokens.size()); // three comments and the end of file
  BreakableLineCommentSection Section(S.tok(0), 0, 0, true, false,
                                      encoding::Encoding::UTF8, S.Style);
  ASSERT_EQ(4u, Section.getLineCount());
  ovra::Regex Pragmas("^ IWYU pragma:");
  // Same prefixes and running text, yet the continuation is not joined
  // into the line it continues, nor the next comment into the continuation.
  EXPECT_TRUE(Section.getReflowSplit(2, Pragmas).isNone());
  EXPECT_TRUE(Section.getReflowSplit(3, Pragmas).isNone());
  // Nor the continued comment into the line before it.
  EXPECT_TRUE(Section.getReflowSplit(1, Pragmas).isNone());

  // A continuation without a prefix is never broken: the rest of it would
  // become code.
  Snippet P("// aaa\n// bbb ccc \\\nddd eee fff ggg\n", ovraStyle(),
            /*LinkSection=*/true);
  BreakableLineCommentSection Plain(P.tok(0), 0, 0, true, false,
                                    encoding::Encoding::UTF8, P.Style);
  ASSERT_EQ(3u, Plain.getLineCount());
  EXPECT_TRUE(Plain.getSplit(2, 0, 8, 0, Pragmas).isNone());
  // The line that ends with the backslash may be.
  EXPECT_FALSE(Plain.getSplit(1, 0, 8, 3, Pragmas).isNone());
}

TEST(BreakableCommentTest, LineCommentPrefixesAreNormalised) {
  struct Case {
    LK Language;
    const char *Input;
    const char *Expected;
  } Cases[] = {
      {LK::Cpp, "//x\n", "// x\n"},     {LK::Cpp, "///x\n", "/// x\n"},
      {LK::Cpp, "//!x\n", "//! x\n"},   {LK::Cpp, "///<x\n", "///< x\n"},
      {LK::Cpp, "//!<x\n", "//!< x\n"}, {LK::Cpp, "//  x\n", "//  x\n"},
      {LK::Cpp, "//-x\n", "//-x\n"},    {LK::Cpp, "#x\n", "#x\n"},
      {LK::TextProto, "#x\n", "# x\n"}, {LK::TextProto, "//x\n", "// x\n"},
  };
  for (const Case &C : Cases) {
    FormatStyle Style =
        C.Language == LK::Cpp ? ovraStyle() : getGoogleStyle(C.Language);
    Snippet S(C.Input, Style);
    if (S.tok(0).isNot(TokenType::LineComment)) {
      // "#" is a comment only to the text-proto reader: give the token the
      // type the annotator would.
      S.tok(0).SyntacticType = TokenType::LineComment;
    }
    BreakableLineCommentSection Section(S.tok(0), 0, 0, true, false,
                                        encoding::Encoding::UTF8, S.Style);
    Section.adaptStartOfLine(0, S.Whitespace);
    EXPECT_EQ(C.Expected, S.apply()) << C.Input;
  }
}

TEST(BreakableCommentTest, SectionLinesMoveToTheFirstColumnAndJoin) {
  Snippet S("    // aaa bbb\n        //ccc ddd\n", ovraStyle(),
            /*LinkSection=*/true);
  BreakableLineCommentSection Section(S.tok(0), 2, 4, true, false,
                                      encoding::Encoding::UTF8, S.Style);
  ASSERT_EQ(2u, Section.getLineCount());
  EXPECT_EQ(5u, Section.getContentStartColumn(0, false));
  EXPECT_EQ(5u, Section.getContentStartColumn(1, false));
  // The source prefix "//" is followed directly by the text; a break
  // writes "// ", so the new line's content starts one column later.
  EXPECT_EQ(5u, Section.getContentStartColumn(1, true));
  Section.adaptStartOfLine(1, S.Whitespace);
  EXPECT_EQ("    // aaa bbb\n  // ccc ddd\n", S.apply());

  Snippet J("// aaa bbb\n// ccc ddd\n", ovraStyle(), /*LinkSection=*/true);
  BreakableLineCommentSection Joined(J.tok(0), 0, 0, true, false,
                                     encoding::Encoding::UTF8, J.Style);
  Joined.reflow(1, J.Whitespace);
  EXPECT_EQ("// aaa bbb ccc ddd\n", J.apply());
}

//===----------------------------------------------------------------------===//
// Block comments
//===----------------------------------------------------------------------===//

// Re-indents a block comment that the layout moved to NewColumn: every
// line's start adapted, nothing broken.
std::string reindentBlock(const std::string &Code, unsigned NewColumn,
                          LK Language = LK::Cpp) {
  FormatStyle Style =
      Language == LK::Cpp ? ovraStyle() : getGoogleStyle(Language);
  Snippet S(Code, Style);
  FormatToken &Comment = S.tok(0);
  BreakableBlockComment Block(Comment, NewColumn, Comment.sourceColumn(), true,
                              false, encoding::Encoding::UTF8, S.Style);
  for (unsigned I = 0; I < Block.getLineCount(); ++I)
    Block.adaptStartOfLine(I, S.Whitespace);
  // The comment's own indent is the layout's business.
  S.Whitespace.replaceWhitespace(Comment, 0, NewColumn, NewColumn);
  return S.apply();
}

TEST(BreakableBlockCommentTest, ContinuationLinesMoveWithTheComment) {
  struct Case {
    const char *Name;
    const char *Input;
    unsigned Column;
    const char *Expected;
  } Cases[] = {
      {"stars one column after the slash", "    /* aaa\n     * bbb\n     */", 0,
       "/* aaa\n * bbb\n */"},
      {"stars are put where the decoration goes", "/* aaa\n* bbb\n*/", 2,
       "  /* aaa\n   * bbb\n   */"},
      {"\"**\" in the comment's column aligns with the slash",
       "  /** aaa\n  ** bbb\n  */", 0, "/** aaa\n** bbb\n*/"},
      {"undecorated text keeps its distance", "  /* aaa\n       bbb */", 0,
       "/* aaa\n     bbb */"},
      {"blank lines stay blank", "  /* aaa\n\n   * bbb\n   */", 0,
       "/* aaa\n\n * bbb\n */"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, reindentBlock(C.Input, C.Column)) << C.Name;
}

TEST(BreakableBlockCommentTest, DocCommentDelimitersOnTheirOwnLines) {
  // Java and JavaScript doc comments: the text after "/**" moves to its own
  // line, and so does a closing "*/" that follows text.
  Snippet S("/** aaa\n * bbb */", getGoogleStyle(LK::JavaScript));
  BreakableBlockComment Block(S.tok(0), 0, 0, true, false,
                              encoding::Encoding::UTF8, S.Style);
  EXPECT_TRUE(Block.introducesBreakBeforeToken());
  Block.adaptStartOfLine(0, S.Whitespace);
  Block.adaptStartOfLine(1, S.Whitespace);
  TextSplit Last = Block.getSplitAfterLastLine(0);
  ASSERT_EQ("3+1", splitText(Last));
  Block.insertBreak(1, 0, Last, S.Whitespace);
  EXPECT_EQ("/**\n * aaa\n * bbb\n */", S.apply());

  // Not in C++.
  Snippet C("/** aaa\n * bbb */", ovraStyle());
  BreakableBlockComment CppBlock(C.tok(0), 0, 0, true, false,
                                 encoding::Encoding::UTF8, C.Style);
  EXPECT_FALSE(CppBlock.introducesBreakBeforeToken());
  EXPECT_TRUE(CppBlock.getSplitAfterLastLine(0).isNone());
}

TEST(BreakableBlockCommentTest, SingleLineCommentAfterCodeHasNoDecoration) {
  Snippet S("x; /* aaa bbb ccc */", ovraStyle());
  FormatToken &Comment = S.tok(2);
  ASSERT_TRUE(Comment.is(TokenType::BlockComment));
  BreakableBlockComment Block(Comment, 3, 3, /*FirstInLine=*/false, false,
                              encoding::Encoding::UTF8, S.Style);
  ovra::Regex Pragmas("^ IWYU pragma:");
  unsigned Start = Block.getContentStartColumn(0, false);
  EXPECT_EQ(5u, Start);
  TextSplit Split = Block.getSplit(0, 0, 12, Start, Pragmas);
  ASSERT_EQ("4+1", splitText(Split));
  Block.insertBreak(0, 0, Split, S.Whitespace);
  // The new line starts where the text after "/*" started, without a star.
  EXPECT_EQ("x; /* aaa\n      bbb ccc */", S.apply());
}

TEST(BreakableBlockCommentTest, ReflowJoinsWithOneSpace) {
  Snippet S("/* aaa\n * bbb ccc\n */", ovraStyle());
  BreakableBlockComment Block(S.tok(0), 0, 0, true, false,
                              encoding::Encoding::UTF8, S.Style);
  ovra::Regex Pragmas("^ IWYU pragma:");
  EXPECT_EQ("0+0", splitText(Block.getReflowSplit(1, Pragmas)));
  // The empty last line holding only "*/" is not joined.
  EXPECT_TRUE(Block.getReflowSplit(2, Pragmas).isNone());
  Block.reflow(1, S.Whitespace);
  EXPECT_EQ("/* aaa bbb ccc\n */", S.apply());
}

TEST(BreakableBlockCommentTest, TooShortForBothDelimiters) {
  // An unterminated "/*" at the end of a file, or "/*/": there is no
  // content, and nothing may be read past the text.
  FormatStyle Style = ovraStyle();
  ovra::Regex Pragmas("^ IWYU pragma:");
  for (const char *Text : {"/*", "/*/", "/**"}) {
    FormatToken Tok;
    Tok.Text = Text;
    Tok.SyntacticType = TokenType::BlockComment;
    BreakableBlockComment Block(Tok, 0, 0, true, false,
                                encoding::Encoding::UTF8, Style);
    ASSERT_EQ(1u, Block.getLineCount()) << Text;
    EXPECT_EQ(0u, Block.getRemainingLength(0, 0, 2)) << Text;
    EXPECT_TRUE(Block.getSplit(0, 0, 1, 2, Pragmas).isNone()) << Text;
    EXPECT_TRUE(Block.getSplitAfterLastLine(0).isNone()) << Text;
  }
}

TEST(BreakableBlockCommentTest, DirectiveLinesLoseTheirBackslash) {
  // The backslash goes whether the line ends in a line feed or in a
  // carriage return and line feed.
  for (const char *LineEnd : {"\n", "\r\n"}) {
    Snippet S(std::string("#define A /* aaa   \\") + LineEnd + "      bbb */",
              ovraStyle());
    FormatToken *Comment = nullptr;
    for (FormatToken *Tok : S.Lexed.Tokens)
      if (Tok->is(TokenType::BlockComment))
        Comment = Tok;
    ASSERT_NE(nullptr, Comment);
    BreakableBlockComment Block(*Comment, 10, 10, false,
                                /*InPPDirective=*/true,
                                encoding::Encoding::UTF8, S.Style);
    Block.adaptStartOfLine(1, S.Whitespace);
    // The old backslash is dropped with the blanks before it, and the break
    // is written escaped again: one backslash, after "aaa" and blanks only.
    std::string Out = S.apply();
    EXPECT_EQ(1, std::count(Out.begin(), Out.end(), '\\')) << Out;
    size_t Backslash = Out.find("\\\n      bbb */");
    ASSERT_NE(std::string::npos, Backslash) << Out;
    size_t Aaa = Out.find("aaa");
    EXPECT_EQ(std::string::npos,
              Out.substr(Aaa + 3, Backslash - Aaa - 3).find_first_not_of(' '))
        << Out;
  }
}

TEST(SwitchesFormattingTest, Texts) {
  struct Case {
    const char *Text;
    bool Switches;
  } Cases[] = {
      {"// tresk-format off", true},      {"/* tresk-format on */", true},
      {"//tresk-format off", true},       {"//\t\ttresk-format on", true},
      {"// tresk-format offset", true},   {"// tresk-format", false},
      {"// not tresk-format off", false}, {"/", false},
  };
  for (const Case &C : Cases) {
    FormatToken Tok;
    Tok.Text = C.Text;
    EXPECT_EQ(C.Switches, switchesFormatting(Tok)) << C.Text;
  }
}

//===----------------------------------------------------------------------===//
// The indenter's raw-string path, with a stand-in for the nested pipeline
//===----------------------------------------------------------------------===//

// What the stand-in pipeline returns on its next call.
tooling::Replacements StandInFixes;
unsigned StandInPenalty = 0;
std::string StandInCode;
unsigned StandInColumns[3];

std::pair<tooling::Replacements, unsigned>
standInReformat(const FormatStyle &, ovra::StringRef Code,
                ovra::ArrayRef<tooling::Range>, unsigned First, unsigned Next,
                unsigned Last, ovra::StringRef, FormattingAttemptStatus *) {
  StandInCode = Code.str();
  StandInColumns[0] = First;
  StandInColumns[1] = Next;
  StandInColumns[2] = Last;
  return {StandInFixes, StandInPenalty};
}

class RawStringTest : public ::testing::Test {
protected:
  RawStringTest() : Idents(LangOpts), Keywords(Idents) {
    Previous = setRawStringReformatHook(&standInReformat);
    StandInFixes = tooling::Replacements();
    StandInPenalty = 0;
  }
  ~RawStringTest() override { setRawStringReformatHook(Previous); }

  // Lays the raw string (token Index of Code) out as placed at Column.
  unsigned endOfLine(const std::string &Code, size_t Index, unsigned Column,
                     bool DryRun, unsigned &EndColumn,
                     FormatStyle Style = ovraStyle()) {
    S = std::make_unique<Snippet>(Code, Style);
    Indenter = std::make_unique<ContinuationIndenter>(
        S->Style, Keywords, S->Lexed.SM, S->Whitespace,
        encoding::Encoding::UTF8, false);
    const FormatToken &Raw = S->tok(Index);
    LineState State;
    State.Scopes.push_back(ParenState(2, 2, false, false));
    State.CurrentColumn = Column + Raw.firstLineWidth();
    unsigned Penalty = Indenter->handleEndOfLine(Raw, State, DryRun, true);
    EndColumn = State.CurrentColumn;
    After = State;
    return Penalty;
  }

  LangOptions LangOpts;
  IdentifierTable Idents;
  AdditionalKeywords Keywords;
  RawStringReformatFn Previous = nullptr;
  LineState After; // the state endOfLine left
  std::unique_ptr<Snippet> S;
  std::unique_ptr<ContinuationIndenter> Indenter;
};

TEST_F(RawStringTest, ContentsAreFormattedInPlace) {
  // "a:1" becomes "a: 1"; the literal starts in column 4.
  cantFail(StandInFixes.add(tooling::Replacement("<stdin>", 2, 0, " ")));
  StandInPenalty = 17;
  unsigned End = 0;
  EXPECT_EQ(17u, endOfLine("x = R\"pb(a:1)pb\";", 2, 4, /*DryRun=*/false, End));
  EXPECT_EQ("a:1", StandInCode);
  // First line after "R\"pb(", later lines and the rest of the line.
  EXPECT_EQ(9u, StandInColumns[0]);
  EXPECT_EQ(9u, StandInColumns[1]);
  EXPECT_EQ(2u, StandInColumns[2]);
  // 9 + width of "a: 1" + ")pb\"".
  EXPECT_EQ(17u, End);
  EXPECT_EQ("x = R\"pb(a: 1)pb\";", S->apply());
}

TEST_F(RawStringTest, ContentOnItsOwnLinesIsIndentedFromTheScope) {
  unsigned End = 0;
  endOfLine("x = R\"pb(\na:1\n)pb\";", 2, 4, /*DryRun=*/true, End);
  EXPECT_EQ(9u, StandInColumns[0]);
  EXPECT_EQ(2u + 2u, StandInColumns[1]); // scope indent + IndentWidth
  // Unchanged text ending in a newline: ")pb\"" in column 0.
  EXPECT_EQ(4u, End);
}

TEST_F(RawStringTest, ALiteralOverSeveralLinesEndsWhereItsNewTextEnds) {
  // "a:1" on the second line becomes "a: 1". The column follows the new
  // last line, not the old one, and the items after the literal stay free
  // to join its line (which a token that merely spans lines forbids).
  cantFail(StandInFixes.add(tooling::Replacement("<stdin>", 3, 0, " ")));
  StandInPenalty = 5;
  unsigned End = 0;
  EXPECT_EQ(5u, endOfLine("x = R\"pb(\na:1)pb\";", 2, 4, /*DryRun=*/true, End));
  EXPECT_EQ("\na:1", StandInCode);
  EXPECT_EQ(4u + 4u, End); // "a: 1" + ")pb\""
  EXPECT_FALSE(After.Scopes.back().BreakBeforeNextItem);
}

TEST_F(RawStringTest, UnconfiguredDelimiterIsAnOrdinaryToken) {
  unsigned End = 0;
  StandInCode = "<not called>";
  EXPECT_EQ(0u, endOfLine("x = R\"xy(a:1)xy\";", 2, 4, true, End));
  EXPECT_EQ("<not called>", StandInCode);
  EXPECT_EQ(4u + 12u, End);
}

TEST_F(RawStringTest, DelimitersOfAtMostSixteenCharacters) {
  FormatStyle Style = ovraStyle();
  std::string Sixteen(16, 'd'), Seventeen(17, 'd');
  Style.RawStringFormats = {{Sixteen, LK::TextProto, "google"},
                            {Seventeen, LK::TextProto, "google"}};
  unsigned End = 0;
  StandInCode = "<not called>";
  endOfLine("x = R\"" + Seventeen + "(a:1)" + Seventeen + "\";", 2, 4, true,
            End, Style);
  EXPECT_EQ("<not called>", StandInCode);
  endOfLine("x = R\"" + Sixteen + "(a:1)" + Sixteen + "\";", 2, 4, true, End,
            Style);
  EXPECT_EQ("a:1", StandInCode);
  // A closing delimiter that differs from the opening one.
  StandInCode = "<not called>";
  endOfLine("x = R\"pb(a:1)pc\";", 2, 4, true, End);
  EXPECT_EQ("<not called>", StandInCode);
}

TEST_F(RawStringTest, FailedFixesLeaveTheColumnAtTheTokenEnd) {
  // A fix past the end of the contents cannot be applied: the literal stays
  // as it is, and the column is not advanced a second time.
  cantFail(StandInFixes.add(tooling::Replacement("<stdin>", 50, 0, "x")));
  StandInPenalty = 99;
  unsigned End = 0;
  EXPECT_EQ(0u, endOfLine("x = R\"pb(a:1)pb\";", 2, 4, /*DryRun=*/false, End));
  EXPECT_EQ(4u + 12u, End);
  EXPECT_EQ("x = R\"pb(a:1)pb\";", S->apply());
}

TEST_F(RawStringTest, RefusedFixesAreReportedAndTheOthersKept) {
  cantFail(StandInFixes.add(tooling::Replacement("<stdin>", 0, 1, "b")));
  cantFail(StandInFixes.add(tooling::Replacement("<stdin>", 2, 1, "2")));
  FormatStyle Style = ovraStyle();
  S = std::make_unique<Snippet>("x = R\"pb(a:1)pb\";", Style);
  Indenter = std::make_unique<ContinuationIndenter>(
      S->Style, Keywords, S->Lexed.SM, S->Whitespace, encoding::Encoding::UTF8,
      false);
  // An earlier edit already replaces the "1" that the second fix changes.
  SourceLocation Start = S->tok(2).getStartOfNonWhitespace();
  cantFail(S->Whitespace.addReplacement(
      tooling::Replacement(S->Lexed.SM, Start.getLocWithOffset(7), 1, "9")));
  LineState State;
  State.Scopes.push_back(ParenState(0, 0, false, false));
  State.CurrentColumn = 4 + S->tok(2).firstLineWidth();
  testing::internal::CaptureStderr();
  Indenter->handleEndOfLine(S->tok(2), State, /*DryRun=*/false, true);
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, Err.find("Failed to reformat raw string: ")) << Err;
  EXPECT_EQ('\n', Err.back());
  EXPECT_EQ("x = R\"pb(b:9)pb\";", S->apply());
}

TEST_F(RawStringTest, NoHookMeansNoNestedRun) {
  setRawStringReformatHook(nullptr);
  unsigned End = 0;
  StandInCode = "<not called>";
  endOfLine("x = R\"pb(a:1)pb\";", 2, 4, false, End);
  EXPECT_EQ("<not called>", StandInCode);
  EXPECT_EQ(16u, End);
}

} // namespace
