// The static helpers: escaping, spelling, measuring and moving over
// tokens, and locations of lexers standing for an expansion.
#include "LexerTestHelpers.h"

#include "gtest/gtest.h"

using namespace tresk;
using namespace lextest;

namespace {

TEST(LexerUtilsTest, Stringify) {
  struct {
    const char *In;
    bool Charify;
    const char *Out;
  } Rows[] = {
      {"a\\b\"c\r\nd", false, "a\\\\b\\\"c\\nd"},
      {"'\"", true, "\\'\""},
      {"\n\r", false, "\\n"},
      {"\n\n", false, "\\n\\n"},
      {"", false, ""},
  };
  for (const auto &R : Rows)
    EXPECT_EQ(R.Out, Lexer::Stringify(R.In, R.Charify)) << escape(R.In);
  ovra::SmallString<16> InPlace("say \"hi\"\n");
  Lexer::Stringify(InPlace);
  EXPECT_EQ("say \\\"hi\\\"\\n", InPlace.str());
}

class LexerUtilsWorld : public ::testing::Test {
protected:
  SourceWorld W;
  FileID FID;
  SourceLocation Start;
  LangOptions LO = formatterOptions();

  void load(const std::string &Text) {
    FID = W.addBuffer(Text);
    Start = W.SM.getStartLocOfFile(FID);
  }
  Token tokenAt(unsigned Offset) {
    Token T;
    EXPECT_FALSE(
        Lexer::getRawToken(Start.getLocWithOffset(Offset), T, W.SM, LO));
    return T;
  }
};

TEST_F(LexerUtilsWorld, SpellingRemovesSplicesButNotInRawStrings) {
  load("foo\\\nbar R\"x(a\\\nb)x\"_s\\\nv \"q\\\nr\" plain");
  Token Id = tokenAt(0);
  EXPECT_TRUE(Id.needsCleaning());
  EXPECT_EQ("foobar", Lexer::getSpelling(Id, W.SM, LO));
  Token Raw = tokenAt(9);
  ASSERT_TRUE(Raw.is(tok::string_literal));
  EXPECT_EQ("R\"x(a\\\nb)x\"_sv", Lexer::getSpelling(Raw, W.SM, LO));
  Token Str = tokenAt(26);
  EXPECT_EQ("\"qr\"", Lexer::getSpelling(Str, W.SM, LO));

  // The buffer form: clean tokens point into the source, others use the
  // caller's storage.
  Token Plain = tokenAt(33);
  char Storage[64];
  const char *Buf = Storage;
  EXPECT_EQ(5u, Lexer::getSpelling(Plain, Buf, W.SM, LO));
  EXPECT_EQ("plain", std::string(Buf, 5));
  EXPECT_NE(Storage, Buf);
  Buf = Storage;
  EXPECT_EQ(6u, Lexer::getSpelling(Id, Buf, W.SM, LO));
  EXPECT_EQ(Storage, Buf);
  EXPECT_EQ("foobar", std::string(Buf, 6));

  // A token carrying an identifier record is spelled from the record.
  IdentifierTable Table(LO);
  Token Resolved = Plain;
  Resolved.setKind(tok::identifier);
  Resolved.setIdentifierInfo(&Table.get("record"));
  EXPECT_EQ(6u, Lexer::getSpelling(Resolved, Buf, W.SM, LO));
  EXPECT_EQ("record", std::string(Buf, 6));

  bool Invalid = false;
  Token Bad;
  EXPECT_EQ("", Lexer::getSpelling(Bad, W.SM, LO, &Invalid));
  EXPECT_TRUE(Invalid);
}

TEST_F(LexerUtilsWorld, MeasureTokenLength) {
  load("int  // note\n\"abc\nx /* c */");
  struct {
    unsigned Offset, Length;
  } Rows[] = {
      {0, 3},  // int
      {3, 0},  // a space
      {5, 7},  // the line comment, up to the newline
      {13, 4}, // an unterminated string: to the end of the line
      {18, 1}, // x
      {20, 7}, // the block comment
      {27, 0}, // the end of the buffer
  };
  for (const auto &R : Rows)
    EXPECT_EQ(R.Length, Lexer::MeasureTokenLength(
                            Start.getLocWithOffset(R.Offset), W.SM, LO))
        << R.Offset;
  Token T;
  EXPECT_FALSE(Lexer::getRawToken(Start.getLocWithOffset(3), T, W.SM, LO,
                                  /*IgnoreWhitespace=*/true));
  EXPECT_TRUE(T.is(tok::comment)) << "whitespace skipped, comment returned";
  EXPECT_TRUE(Lexer::getRawToken(SourceLocation(), T, W.SM, LO));
}

TEST_F(LexerUtilsWorld, ByteOrderMarkIsSkippedOnlyAtTheStart) {
  load("\xEF\xBB\xBFint x");
  EXPECT_EQ(3u, Lexer::MeasureTokenLength(Start.getLocWithOffset(3), W.SM, LO));
  Token T = tokenAt(0);
  EXPECT_EQ(Start.getLocWithOffset(3), T.getLocation());
}

TEST_F(LexerUtilsWorld, AdvanceToTokenCharacter) {
  load("foo\\\nbar a?\?/\nb xyz");
  auto Advance = [&](unsigned Offset, unsigned Index) {
    return Lexer::AdvanceToTokenCharacter(Start.getLocWithOffset(Offset), Index,
                                          W.SM, LO)
               .getOffset() -
           Start.getOffset();
  };
  EXPECT_EQ(0u, Advance(0, 0));
  EXPECT_EQ(2u, Advance(0, 2));
  EXPECT_EQ(5u, Advance(0, 3)) << "the b, past the splice";
  EXPECT_EQ(7u, Advance(0, 5));
  EXPECT_EQ(16u, Advance(16, 0));
  EXPECT_EQ(18u, Advance(16, 2));
  // ??/ followed by a newline is stepped over whatever the trigraph switch.
  EXPECT_EQ(14u, Advance(9, 1));
  // An index past the text stops at the buffer's end.
  EXPECT_EQ(19u, Advance(16, 40));
  load("ab\\\n");
  EXPECT_EQ(4u, Advance(0, 40)) << "the final splice decodes to the NUL";
  EXPECT_EQ(4u, Advance(0, 2));
}

TEST_F(LexerUtilsWorld, LocationForEndOfToken) {
  load("hello world");
  EXPECT_EQ(Start.getLocWithOffset(5),
            Lexer::getLocForEndOfToken(Start, 0, W.SM, LO));
  EXPECT_EQ(Start.getLocWithOffset(3),
            Lexer::getLocForEndOfToken(Start, 2, W.SM, LO));
  EXPECT_EQ(Start, Lexer::getLocForEndOfToken(Start, 5, W.SM, LO));
  EXPECT_EQ(Start, Lexer::getLocForEndOfToken(Start, 9, W.SM, LO));
  EXPECT_TRUE(
      Lexer::getLocForEndOfToken(SourceLocation(), 0, W.SM, LO).isInvalid());
}

TEST_F(LexerUtilsWorld, PragmaLexerMapsEveryTokenIntoTheExpansion) {
  // The scratch text: a NUL follows the pragma's bytes.
  std::string Scratch("x ( y )", 7);
  Scratch.push_back('\0');
  Scratch += "tail";
  load(Scratch);
  FakePreprocessor PP(W, LO);
  SourceLocation ExpStart = Start.getLocWithOffset(9);
  SourceLocation ExpEnd = Start.getLocWithOffset(10);
  std::unique_ptr<Lexer> PL(
      Lexer::Create_PragmaLexer(Start, ExpStart, ExpEnd, 7, PP));
  PP.Current = PL.get();
  EXPECT_TRUE(PL->isPragmaLexer());
  EXPECT_TRUE(PL->isParsingDirective());
  std::vector<Token> Toks;
  Token T;
  do {
    PL->Lex(T);
    Toks.push_back(T);
  } while (T.isNot(tok::eod) && Toks.size() < 10);
  ASSERT_EQ(5u, Toks.size());
  EXPECT_TRUE(Toks[4].is(tok::eod)) << "the text ends in eod";
  for (size_t I = 0; I != 4; ++I) {
    SourceLocation Loc = Toks[I].getLocation();
    ASSERT_TRUE(Loc.isMacroID());
    EXPECT_EQ(ExpStart, W.SM.getExpansionLoc(Loc));
  }
  EXPECT_EQ(Start.getLocWithOffset(4),
            W.SM.getSpellingLoc(Toks[2].getLocation()));
}

} // namespace
