// Pragmas in their three forms (#pragma, _Pragma, __pragma) reaching a
// recording handler tree and the observer: the tokens the handler reads,
// what is left of the pragma afterwards, the operators' errors and the
// text _Pragma lexes.

#include "Preprocessor/Pragma.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;

namespace {

/// Reads each pragma up to its end (or Limit tokens) and keeps it as
/// "kind: tokens", "<eod>" marking the end when it was read.
struct RecordingHandler : PragmaHandlerTree {
  unsigned limit = ~0u;
  std::vector<std::string> pragmas;
  std::vector<bool> firstHasSpace;
  std::vector<Token> tokens;

  void handlePragma(Preprocessor &PP, PragmaIntroducerKind Kind,
                    Token &Tok) override {
    std::string S = std::to_string(Kind) + ":";
    for (unsigned N = 0; N < limit; ++N) {
      PP.Lex(Tok);
      if (N == 0)
        firstHasSpace.push_back(Tok.hasLeadingSpace());
      if (Tok.is(tok::eod)) {
        S += " <eod>";
        break;
      }
      if (Tok.is(tok::eof)) {
        S += " <eof>";
        break;
      }
      S += " " + PP.getSpelling(Tok);
      tokens.push_back(Tok);
    }
    pragmas.push_back(S);
  }
};

struct PragmaLog : PreprocessorObserver {
  std::vector<std::pair<PragmaIntroducerKind, SourceLocation>> pragmas;
  void onPragmaDirective(SourceLocation Loc,
                         PragmaIntroducerKind Kind) override {
    pragmas.push_back({Kind, Loc});
  }
};

using Ids = std::vector<unsigned>;
using Strings = std::vector<std::string>;

/// The spellings of the tokens left to lex, one space apart.
std::string spellAll(Preprocessor &PP) {
  std::string Out;
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T)) {
    if (!Out.empty())
      Out += ' ';
    Out += PP.getSpelling(T);
  }
  return Out;
}

LangOptions msC99() {
  LangOptions O;
  O.LangC99 = 1;
  O.MicrosoftExtensions = 1;
  return O;
}

class PragmaTest : public ::testing::Test {
protected:
  PreprocessorSetup setup;
  RecordingHandler handler;
  PragmaLog log;

  explicit PragmaTest(const LangOptions &Opts = msC99()) : setup(Opts) {}

  Preprocessor &start(const std::string &Main) {
    EXPECT_TRUE(setup.setMainFile("/main.c", Main).isValid());
    Preprocessor &PP = setup.getPreprocessor();
    PP.setPragmaHandlers(&handler);
    PP.setObserver(&log);
    EXPECT_FALSE(PP.EnterMainSourceFile());
    return PP;
  }

  std::string lexAll(Preprocessor &PP) { return spellAll(PP); }

  std::string run(const std::string &Main) { return lexAll(start(Main)); }

  std::vector<unsigned> ids() const { return setup.consumer.ids(); }
};

} // namespace

TEST_F(PragmaTest, DirectiveHandsItsLineToTheHandler) {
  Preprocessor &PP = start("#define M 3\n"
                           "#pragma foo bar(1, \"s\") M\n"
                           "x\n"
                           "#pragma\n"
                           "y\n");
  EXPECT_EQ("x y", lexAll(PP));
  EXPECT_EQ((Strings{"0: foo bar ( 1 , \"s\" ) 3 <eod>", "0: <eod>"}),
            handler.pragmas);
  EXPECT_EQ(2u, PP.getPragmaCount());
  ASSERT_EQ(2u, log.pragmas.size());
  EXPECT_EQ(PIK_HashPragma, log.pragmas[0].first);
  // At the '#'.
  EXPECT_EQ(12u, setup.sourceManager.getFileOffset(log.pragmas[0].second));
  EXPECT_EQ(Ids{}, ids());
}

TEST_F(PragmaTest, WhatTheHandlerLeavesIsDropped) {
  handler.limit = 1;
  EXPECT_EQ("x y z w", run("#pragma a b c\n"
                           "x _Pragma(\"d e f\") y __pragma(g (h) i) z\n"
                           "w\n"));
  EXPECT_EQ((Strings{"0: a", "1: d", "2: g"}), handler.pragmas);
  EXPECT_EQ(Ids{}, ids());
}

TEST_F(PragmaTest, DisabledHandlingOnlyTellsTheObserver) {
  Preprocessor &PP = start("#pragma a b\n"
                           "x _Pragma(\"c d\") y __pragma(e) z\n");
  PP.setPragmaHandlingEnabled(false);
  EXPECT_EQ("x y z", lexAll(PP));
  EXPECT_TRUE(handler.pragmas.empty());
  EXPECT_EQ(0u, PP.getPragmaCount());
  ASSERT_EQ(3u, log.pragmas.size());
  EXPECT_EQ(PIK_HashPragma, log.pragmas[0].first);
  EXPECT_EQ(PIK__Pragma, log.pragmas[1].first);
  EXPECT_EQ(PIK___pragma, log.pragmas[2].first);
}

TEST_F(PragmaTest, PragmaOperatorLexesItsDestringizedText) {
  Preprocessor &PP = start("a _Pragma(\"once\") b\n"
                           "_Pragma(L\"say \\\"hi\\\" \\\\ \\n\") c\n");
  EXPECT_EQ("a b c", lexAll(PP));
  EXPECT_EQ((Strings{"1: once <eod>", "1: say \"hi\" \\ \\ n <eod>"}),
            handler.pragmas);
  EXPECT_EQ((std::vector<bool>{true, true}), handler.firstHasSpace);
  EXPECT_EQ(Ids{}, ids());

  // The pragma's tokens stand for the whole operator, "_Pragma" to ')'.
  SourceManager &SM = setup.sourceManager;
  ASSERT_FALSE(handler.tokens.empty());
  SourceLocation OnceLoc = handler.tokens[0].getLocation();
  ASSERT_TRUE(OnceLoc.isMacroID());
  std::pair<SourceLocation, SourceLocation> Range =
      SM.getImmediateExpansionRange(OnceLoc);
  EXPECT_EQ(2u, SM.getFileOffset(Range.first));
  EXPECT_EQ(16u, SM.getFileOffset(Range.second));
  ASSERT_EQ(2u, log.pragmas.size());
  EXPECT_EQ(PIK__Pragma, log.pragmas[0].first);
  EXPECT_EQ(2u, SM.getFileOffset(log.pragmas[0].second));
}

TEST(PragmaOperand, DestringizeTable) {
  struct Case {
    const char *spelling;
    const char *text; // null: not a string literal
  };
  const Case Cases[] = {
      {"\"once\"", " once\n"},
      {"\"\"", " \n"},
      {"L\"w\"", " w\n"},
      {"u8\"e\"", " e\n"},
      {"u\"s\"", " s\n"},
      {"U\"t\"", " t\n"},
      // Only \\ and \" lose their backslash; other escapes stay.
      {"\"a \\\"q\\\" \\\\ \\n \\t\"", " a \"q\" \\ \\n \\t\n"},
      {"\"\\\"\"", " \"\n"},
      {"\"a\\\\\"", " a\\\n"},
      {"\"\\\\\\\"\"", " \\\"\n"},
      // Raw strings keep what lies between their parentheses.
      {"R\"(x \"y\" \\z)\"", " x \"y\" \\z\n"},
      {"LR\"d(p)d\"", " p\n"},
      {"u8R\"ab()ab\"", " \n"},
      {"R\"d()d)d\"", " )d\n"},
      {"x", nullptr},
      {"\"", nullptr},
      {"'c'", nullptr},
      {"R\"abc", nullptr},
      {"R\"d(x)\"", nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.spelling);
    ovra::SmallString<32> Out;
    Out = "untouched";
    bool OK = destringizePragmaOperand(C.spelling, Out);
    if (!C.text) {
      EXPECT_FALSE(OK);
      EXPECT_EQ("untouched", Out.str());
    } else {
      EXPECT_TRUE(OK);
      EXPECT_EQ(C.text, Out.str());
    }
  }
}

TEST(PragmaOperatorErrors, MalformedOperatorsAreReportedAndSkipped) {
  struct Case {
    const char *source;
    const char *tokens;
    Ids diags;
  };
  const unsigned Bad = diag::err_pp_bad_pragma_operator;
  const Case Cases[] = {
      {"_Pragma x y\n", "x y", {Bad}},
      {"_Pragma(1) y\n", "y", {Bad}},
      {"_Pragma(<a b>) y\n", "y", {Bad}},
      {"_Pragma() y\n", "y", {Bad}},
      // Only one literal is taken; the rest goes up to the ')'.
      {"_Pragma(\"a\" \"b\") y\n", "y", {Bad}},
      {"_Pragma(\"a\" y\nz\n", "z", {Bad}},
      // Skipping stops at a token that starts a line.
      {"_Pragma(\nfoo\nbar\n", "bar", {Bad}},
      {"_Pragma(a b\n) y\n", "y", {Bad}},
      {"_Pragma(", "", {Bad}},
      {"_Pragma(\"a\"", "", {Bad}},
      {"_Pragma('a') y\n", "y", {Bad}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.source);
    PreprocessorSetup S(msC99());
    ASSERT_TRUE(S.setMainFile("/main.c", C.source).isValid());
    Preprocessor &PP = S.getPreprocessor();
    RecordingHandler H;
    PP.setPragmaHandlers(&H);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    EXPECT_EQ(C.tokens, spellAll(PP));
    EXPECT_EQ(C.diags, S.consumer.ids());
    EXPECT_TRUE(H.pragmas.empty());
    EXPECT_EQ(0u, PP.getPragmaCount());
  }
}

TEST(PragmaOperatorErrors, UserDefinedSuffix) {
  LangOptions O;
  O.LangCxx = 1;
  O.LangCxx11 = 1;
  PreprocessorSetup S(O);
  ASSERT_TRUE(S.setMainFile("/main.c", "_Pragma(\"a\"_x) y\n").isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  EXPECT_EQ("y", spellAll(PP));
  EXPECT_EQ(Ids{diag::err_pp_string_udl}, S.consumer.ids());
}

TEST_F(PragmaTest, MicrosoftOperatorReplaysItsParenthesizedTokens) {
  EXPECT_EQ("a b", run("a __pragma(warning(push, (1)) x) b\n"));
  EXPECT_EQ((Strings{"2: warning ( push , ( 1 ) ) x <eod>"}), handler.pragmas);
  EXPECT_EQ((std::vector<bool>{true}), handler.firstHasSpace);
  EXPECT_EQ(Ids{}, ids());
}

TEST_F(PragmaTest, MicrosoftOperatorErrors) {
  EXPECT_EQ("x y", run("__pragma x y\n__pragma(a (b) c\nd\n"));
  EXPECT_EQ((Ids{diag::err_pp_bad_pragma_operator,
                 diag::err_pp_pragma_missing_rparen}),
            ids());
  EXPECT_TRUE(handler.pragmas.empty());
}

TEST_F(PragmaTest, PragmaInsideMacroArgumentsIsNotPerformed) {
  EXPECT_EQ("1 x", run("#define F(a) a\n"
                       "F(\n"
                       "#pragma foo\n"
                       "1) x\n"));
  EXPECT_TRUE(handler.pragmas.empty());
  EXPECT_EQ(Ids{diag::err_pp_embedded_include}, ids());
}

TEST_F(PragmaTest, PragmaOperatorFromMacrosAndArguments) {
  // In a body, in an argument used once and in one dropped: an argument's
  // operator is performed where the argument ends up, never when dropped.
  EXPECT_EQ("q z w", run("#define P _Pragma(\"m\") q\n"
                         "#define ID(x) x\n"
                         "#define EMPTY(x)\n"
                         "P ID(_Pragma(\"a\") z) EMPTY(_Pragma(\"b\")) w\n"));
  EXPECT_EQ((Strings{"1: m <eod>", "1: a <eod>"}), handler.pragmas);
  EXPECT_EQ(Ids{}, ids());
}

TEST_F(PragmaTest, PragmaOperatorInsideADirective) {
  EXPECT_EQ("y", run("#if _Pragma(\"x\") 1\ny\n#endif\n"));
  EXPECT_EQ((Strings{"1: x <eod>"}), handler.pragmas);
  EXPECT_EQ(Ids{}, ids());
}

TEST(PragmaOperatorErrors, NestedOperatorsAreBounded) {
  // Every operand is read through macro expansion while its operator
  // waits; 100,000 levels must not exhaust the stack, and the bound is
  // reported once.
  for (const char *Operator : {"_Pragma(", "__pragma("}) {
    SCOPED_TRACE(Operator);
    std::string Text;
    for (int I = 0; I != 100000; ++I)
      Text += Operator;
    Text += "\nx\n";
    PreprocessorSetup S(msC99());
    ASSERT_TRUE(S.setMainFile("/main.c", Text).isValid());
    Preprocessor &PP = S.getPreprocessor();
    RecordingHandler H;
    PP.setPragmaHandlers(&H);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    spellAll(PP);
    EXPECT_TRUE(H.pragmas.empty());
    ASSERT_FALSE(S.consumer.records.empty());
    EXPECT_EQ("pragma operators nested too deeply",
              S.consumer.records[0].message);
    // The levels below the bound each fail once, no more.
    EXPECT_LT(S.consumer.records.size(), 600u);
    unsigned Bound = 0;
    for (const auto &R : S.consumer.records)
      Bound += R.id == diag::err_pp_pragma_operator_too_deep;
    EXPECT_EQ(1u, Bound);
    EXPECT_EQ(diag::err_pp_pragma_operator_too_deep, S.consumer.records[0].id);
  }
}

TEST_F(PragmaTest, TheTokenAfterAnOperatorTakesItsPlaceOnTheLine) {
  Preprocessor &PP = start("q\n"
                           "x _Pragma(\"a\") y\n"
                           "_Pragma(\"b\") z\n"
                           "#define P _Pragma(\"c\") w\n"
                           "v P\n"
                           "u __pragma(d) t\n"
                           "__pragma(e)s\n"
                           "_Pragma(1) r\n"
                           "p __pragma o\n"
                           "_Pragma(\"f\")\n"
                           "n\n");
  std::string Out;
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T)) {
    if (!Out.empty())
      Out += T.isAtStartOfLine() ? "\n" : T.hasLeadingSpace() ? " " : "~";
    Out += PP.getSpelling(T);
  }
  EXPECT_EQ("q\nx y\nz\nv w\nu t\ns\nr\np o\nn", Out);
  EXPECT_EQ(6u, handler.pragmas.size());
}

TEST_F(PragmaTest, MicrosoftOperatorEndsWithTheDirectiveItIsIn) {
  // Inside a directive line the end of the line is as far as the operand
  // goes: the lines after it are no part of the directive.
  EXPECT_EQ("x y", run("#pragma foo __pragma(a (b\n"
                       "x\n"
                       "#if __pragma(c\n"
                       "#endif\n"
                       "y\n"));
  EXPECT_EQ((Strings{"0: foo <eod>"}), handler.pragmas);
  EXPECT_EQ((Ids{diag::err_pp_pragma_missing_rparen,
                 diag::err_pp_pragma_missing_rparen,
                 diag::err_pp_expected_value_expression}),
            ids());
}

TEST(PragmaOperand, LinesOfARawStringStayInThePragma) {
  // A raw string may break lines; what the pragma's own line leaves is
  // dropped with it, never handed on as program text.
  LangOptions O;
  O.LangCxx = 1;
  O.LangCxx11 = 1;
  PreprocessorSetup S(O);
  ASSERT_TRUE(S.setMainFile("/main.cpp", "a _Pragma(R\"(p q\nr s\nt)\") b\nc\n")
                  .isValid());
  Preprocessor &PP = S.getPreprocessor();
  RecordingHandler H;
  PP.setPragmaHandlers(&H);
  ASSERT_FALSE(PP.EnterMainSourceFile());
  EXPECT_EQ("a b c", spellAll(PP));
  EXPECT_EQ((Strings{"1: p q <eod>"}), H.pragmas);
  EXPECT_EQ(Ids{}, S.consumer.ids());
}
