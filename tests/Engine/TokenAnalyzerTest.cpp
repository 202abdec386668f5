//===- TokenAnalyzerTest.cpp - Environments and the run loop of a pass ----===//

#include "Engine/TokenAnalyzer.h"

#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Style/Format.h"

#include "gtest/gtest.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace tresk {
namespace format {
namespace {

TEST(EnvironmentTest, KeepsItsOwnNulTerminatedCopyOfAView) {
  // A raw string's contents are a view into the middle of the outer text.
  std::string Outer = "R\"pb(int a;)pb\" int b;";
  ovra::StringRef Inner = ovra::StringRef(Outer).substr(5, 6);
  ASSERT_EQ("int a;", Inner);
  auto Env = Environment::CreateVirtualEnvironment(Inner, "x.cpp", {});
  ASSERT_TRUE(Env->getFileID().isValid());
  ovra::StringRef Buffer =
      Env->getSourceManager().getBufferData(Env->getFileID());
  EXPECT_EQ("int a;", Buffer);
  EXPECT_EQ('\0', Buffer.data()[Buffer.size()]);
}

TEST(EnvironmentTest, ReadsATerminatedTextWhereItIs) {
  const std::string Code = "int a;";
  for (ovra::StringRef Name : {"x.cpp", ""}) {
    auto Env = Environment::CreateVirtualEnvironment(Code, Name, {}, 0, 0, 0,
                                                     /*CodeIsTerminated=*/true);
    ASSERT_TRUE(Env->getFileID().isValid());
    ovra::StringRef Buffer =
        Env->getSourceManager().getBufferData(Env->getFileID());
    EXPECT_EQ(Code.data(), Buffer.data()) << "name '" << Name.str() << "'";
    EXPECT_EQ(Code.size(), Buffer.size());
  }
  // Vouched for wrongly (a view with more text after it), the text is
  // still copied rather than lexed past its end.
  const std::string Outer = "int a; int b;";
  auto Env = Environment::CreateVirtualEnvironment(
      ovra::StringRef(Outer).substr(0, 6), "x.cpp", {}, 0, 0, 0,
      /*CodeIsTerminated=*/true);
  ovra::StringRef Buffer =
      Env->getSourceManager().getBufferData(Env->getFileID());
  EXPECT_EQ("int a;", Buffer);
  EXPECT_NE(Outer.data(), Buffer.data());
  EXPECT_EQ('\0', Buffer.data()[Buffer.size()]);
}

TEST(EnvironmentTest, RefusedFileNamesGetThePlaceholder) {
  const std::vector<tooling::Range> Ranges = {{1, 2}};
  for (const char *Name : {"", "."}) {
    auto Env = Environment::CreateVirtualEnvironment("int a;", Name, Ranges);
    ASSERT_TRUE(Env->getFileID().isValid()) << "name '" << Name << "'";
    SourceManager &SM = Env->getSourceManager();
    EXPECT_EQ("int a;", SM.getBufferData(Env->getFileID()));
    tooling::Replacement R(SM, SM.getLocForStartOfFile(Env->getFileID()), 0,
                           "x");
    EXPECT_EQ(Environment::PlaceholderFileName, R.getFilePath());
    ASSERT_EQ(1u, Env->getCharRanges().size());
    EXPECT_EQ(1u, SM.getFileOffset(Env->getCharRanges()[0].getBegin()));
  }
  auto Env = Environment::CreateVirtualEnvironment("a", "dir/x.cpp", {});
  SourceManager &SM = Env->getSourceManager();
  EXPECT_EQ("dir/x.cpp",
            tooling::Replacement(SM, SM.getLocForStartOfFile(Env->getFileID()),
                                 0, "x")
                .getFilePath());
}

TEST(EnvironmentTest, RangesBecomeCharacterRangesInOrder) {
  const std::vector<tooling::Range> Given = {{4, 0}, {1, 2}};
  auto Env =
      Environment::CreateVirtualEnvironment("abcdef", "x.cpp", Given, 3, 5, 7);
  SourceManager &SM = Env->getSourceManager();
  ovra::ArrayRef<CharSourceRange> Ranges = Env->getCharRanges();
  ASSERT_EQ(2u, Ranges.size());
  EXPECT_FALSE(Ranges[0].isTokenRange());
  EXPECT_EQ(4u, SM.getFileOffset(Ranges[0].getBegin()));
  EXPECT_EQ(4u, SM.getFileOffset(Ranges[0].getEnd()));
  EXPECT_EQ(1u, SM.getFileOffset(Ranges[1].getBegin()));
  EXPECT_EQ(3u, SM.getFileOffset(Ranges[1].getEnd()));
  EXPECT_EQ(3u, Env->getFirstStartColumn());
  EXPECT_EQ(5u, Env->getNextStartColumn());
  EXPECT_EQ(7u, Env->getLastStartColumn());
}

// A pass that records what it is given and returns what the test asks for.
class ScriptedPass : public TokenAnalyzer {
public:
  using Script = std::function<std::pair<tooling::Replacements, unsigned>(
      unsigned Run, const Environment &Env)>;

  ScriptedPass(const Environment &Env, const FormatStyle &Style, Script S)
      : TokenAnalyzer(Env, Style), S(std::move(S)) {}

  encoding::Encoding encoding() const { return TextEncoding; }

  // Without it the pass is spared the annotation, as the passes that hand
  // their tokens on are.
  bool Annotates = true;

  // Each run's lines as token texts, lines separated by '|'.
  std::vector<std::string> RunTexts;
  // Each run's line levels, one digit a line.
  std::vector<std::string> RunLevels;
  // Each run's line levels in full.
  std::vector<std::vector<unsigned>> RunFullLevels;
  // Each run's line flags, one a line: 'd' for a declaration, 'p' for a
  // directive, 'b' for both, '-' for neither.
  std::vector<std::string> RunFlags;
  // Each run's matching-line indexes, one digit a line, '-' for none.
  std::vector<std::string> RunMatches;
  // Each run's nested lines, depth first: "level,matching:texts" for each,
  // in brackets per parent line.
  std::vector<std::string> RunNested;
  // Every token of every line and nested line the runs saw, and how many of
  // them held child lines or a layout role at the time.
  std::vector<const FormatToken *> SeenTokens;
  unsigned WithChildLines = 0, WithLayoutRole = 0;
  // Lines whose tokens were not linked as the line orders them: a Next
  // that leaves the line or skips back, a Prev that is not the token
  // before, a first token with a Prev.
  unsigned BadlyLinkedLines = 0;

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &, ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    std::string Text, Levels, Matches;
    RunFullLevels.emplace_back();
    RunFlags.emplace_back();
    for (AnnotatedLine *Line : Lines) {
      RunFullLevels.back().push_back(Line->Level);
      RunFlags.back() += Line->MustBeDeclaration
                             ? (Line->InPPDirective ? 'b' : 'd')
                             : (Line->InPPDirective ? 'p' : '-');
      for (FormatToken *Tok = Line->FirstToken; Tok; Tok = Tok->Next)
        Text += Tok->Text.str() + " ";
      Text += "|";
      Levels += char('0' + Line->Level % 10);
      Matches += Line->MatchingLineIndex == NoMatchingLine
                     ? '-'
                     : char('0' + Line->MatchingLineIndex % 10);
    }
    RunLevels.push_back(Levels);
    RunMatches.push_back(Matches);
    RunTexts.push_back(Text);
    std::string Nested;
    for (const AnnotatedLine *Line : Lines)
      dumpNested(*Line, Nested);
    RunNested.push_back(Nested);
    std::vector<const AnnotatedLine *> Pending(Lines.begin(), Lines.end());
    while (!Pending.empty()) {
      const AnnotatedLine *Line = Pending.back();
      Pending.pop_back();
      Pending.insert(Pending.end(), Line->ChildLines.begin(),
                     Line->ChildLines.end());
      bool Linked = !Line->FirstToken->Prev;
      for (const FormatToken *Tok = Line->FirstToken; Tok != Line->LastToken;
           Tok = Tok->Next)
        if (!Tok->Next || Tok->Next->Prev != Tok ||
            Tok->Next->getStartOfNonWhitespace().getRawEncoding() <=
                Tok->getStartOfNonWhitespace().getRawEncoding()) {
          Linked = false;
          break;
        }
      BadlyLinkedLines += !Linked || Line->LastToken->Next;
      for (const FormatToken *Tok = Line->FirstToken; Tok; Tok = Tok->Next) {
        SeenTokens.push_back(Tok);
        WithChildLines += !Tok->childLines().empty();
        WithLayoutRole += Tok->layoutRole() != nullptr;
      }
    }
    if (!S)
      return {tooling::Replacements(), 0};
    return S(static_cast<unsigned>(RunTexts.size() - 1), Env);
  }

  bool readsAnnotations() const override { return Annotates; }

private:
  static void dumpNested(const AnnotatedLine &Line, std::string &Out) {
    if (Line.ChildLines.empty())
      return;
    Out += "[";
    for (const AnnotatedLine *Child : Line.ChildLines) {
      Out += std::to_string(Child->Level) + "," +
             (Child->MatchingLineIndex == NoMatchingLine
                  ? std::string("-")
                  : std::to_string(Child->MatchingLineIndex)) +
             ":";
      for (FormatToken *Tok = Child->FirstToken; Tok; Tok = Tok->Next)
        Out += Tok->Text.str() + " ";
      dumpNested(*Child, Out);
      Out += "|";
    }
    Out += "]";
  }

  Script S;
};

class TokenAnalyzerTest : public ::testing::Test {
protected:
  std::pair<tooling::Replacements, unsigned>
  run(ovra::StringRef Text, ScriptedPass::Script S = nullptr) {
    Code = Text.str();
    Env = Environment::CreateVirtualEnvironment(Code, "x.cpp", {});
    Pass = std::make_unique<ScriptedPass>(*Env, Style, std::move(S));
    return Pass->process();
  }

  static tooling::Replacement at(const Environment &Env, unsigned Offset,
                                 unsigned Length, ovra::StringRef Text) {
    SourceManager &SM = Env.getSourceManager();
    return tooling::Replacement(SM,
                                SM.getLocForStartOfFile(Env.getFileID())
                                    .getLocWithOffset(static_cast<int>(Offset)),
                                Length, Text);
  }

  FormatStyle Style = getOVRAStyle();
  std::string Code;
  std::unique_ptr<Environment> Env;
  std::unique_ptr<ScriptedPass> Pass;
};

TEST_F(TokenAnalyzerTest, AnalyzesEveryRunOnce) {
  run("#if A\nint a;\n#else\nint b;\n#endif\n");
  EXPECT_EQ(2u, Pass->RunTexts.size());

  // A text without code still makes one run (its end-of-file line).
  auto Result = run("");
  EXPECT_EQ(1u, Pass->RunTexts.size());
  EXPECT_TRUE(Result.first.empty());
  EXPECT_EQ(0u, Result.second);
}

// Lines the same in several runs are stored once; each run must still get
// exactly its own lines, in its order and at its levels, however its lines
// differ from those of the run before.
TEST_F(TokenAnalyzerTest, EachRunGetsItsOwnLines) {
  struct Case {
    const char *Name;
    const char *Code;
    std::vector<std::string> Texts;
    std::vector<std::string> Levels;
  };
  const Case Cases[] = {
      {"a later run lacks lines, then has the earlier run's again",
       "#if A\na1;\na2;\na3;\n#else\n#endif\nx;\ny;\n",
       {"# if A |a1 ; |a2 ; |a3 ; |# else |# endif |x ; |y ; | |",
        "# if A |# else |# endif |x ; |y ; | |"},
       {"000000000", "000000"}},
      {"a later run has lines of the same sizes with other tokens",
       "#if A\na b;\n#elif B\nc d;\n#else\ne f;\n#endif\ng h;\n",
       {"# if A |a b ; |# elif B |# else |# endif |g h ; | |",
        "# if A |# elif B |c d ; |# else |# endif |g h ; | |",
        "# if A |# elif B |# else |e f ; |# endif |g h ; | |"},
       {"0000000", "0000000", "0000000"}},
      {"the same tokens at another level",
       "#if A\nstruct S {\n#else\n#endif\nint x;\n#if A\n};\n#else\n"
       "#endif\n",
       {"# if A |struct S { |# else |# endif |int x ; |# if A |} ; |# else "
        "|# endif | |",
        "# if A |# else |# endif |int x ; |# if A |# else |# endif | |"},
       {"0000100000", "00000000"}},
      {"lines with the same first token and size but other tokens",
       "#if A\n{\n#endif\nx\n#if A\n= 1;\n#else\n= 2;\n#endif\n",
       {"# if A |{ |# endif |x = 1 ; |# if A |# else |# endif | |",
        "# if A |# endif |x = 2 ; |# if A |# else |# endif | |"},
       {"00010001", "0000000"}},
      {"a later run's line is the start of an earlier run's line",
       "int x; // e\n#if X\n       // c\n#else\n#endif\n",
       {"int x ; // e // c |# if X |# else |# endif | |",
        "int x ; // e |# if X |# else |# endif | |"},
       {"00000", "00000"}},
      {"a line broken by a directive, at two levels in each run",
       "#if A\nstruct S {\n#else\n#endif\nint x =\n#if B\n#endif\n1;\n"
       "#if A\n};\n#else\n#endif\n",
       {"# if A |struct S { |# else |# endif |int x = 1 ; |# if B |# endif |# "
        "if A |} ; |# else |# endif | |",
        "# if A |# else |# endif |int x = 1 ; |# if B |# endif |# if A |# "
        "else |# endif | |"},
       {"000010000000", "0000000000"}},
  };
  for (const Case &C : Cases) {
    run(C.Code);
    EXPECT_EQ(C.Texts, Pass->RunTexts) << C.Name;
    EXPECT_EQ(C.Levels, Pass->RunLevels) << C.Name;
  }
  // Hundreds of distinct lines: the store holds them in blocks, and each
  // run must find every one, the new lines of its own branch included.
  std::string Code = "#if A\n";
  std::string Texts[2] = {"# if A |", "# if A |"};
  for (int I = 0; I < 300; ++I) {
    const std::string Line = "v" + std::to_string(I) + " ;";
    if (I == 150) {
      Code += "#else\n";
      for (std::string &T : Texts)
        T += "# else |";
    }
    Code += "v" + std::to_string(I) + ";\n";
    Texts[I < 150 ? 0 : 1] += Line + " |";
  }
  Code += "#endif\n";
  for (std::string &T : Texts)
    T += "# endif | |";
  run(Code);
  EXPECT_EQ((std::vector<std::string>{Texts[0], Texts[1]}), Pass->RunTexts);
}

// The first run's lines are linked as the parser reads them, and a later
// run's parse links their tokens back again in its own order: each line of
// every run must still find its tokens linked as it orders them, however
// the runs read them (the branches make the runs).
TEST_F(TokenAnalyzerTest, EveryRunsLinesAreLinkedInTheirOwnOrder) {
  const char *Cases[] = {
      // A comment inside a line, and one that ends it.
      "#if A\n#else\n#endif\nint a = /* c */ 1; // d\nf(a, // e\n  b);\n",
      // A directive inside a statement.
      "#if A\n#else\n#endif\nint a =\n#define X\n    1;\n",
      // A statement over a branch: each run reads other tokens into it.
      "int a = 1 +\n#if A\n    2 +\n#else\n    3 +\n#endif\n    4;\n",
      // Nested lines, and a block the branches open at different levels.
      "#if A\nstruct S {\n#else\n#endif\nauto f = [] { return g(1, 2); };\n"
      "int b = c + d;\n#if A\n};\n#else\n#endif\n",
      // A line the last run splits where the first does not.
      "#if A\nint x = 1\n#else\nint x = 1;\n#endif\n+ 2;\n",
      // A line with a comment inside that the last run finds away from
      // where the run before has it (the sides of a conflict put no
      // directive line before it).
      "<<<<<<< a\nint x;\n=======\nint y;\n>>>>>>> b\nint z = /* c */ 5;\n",
  };
  // JavaScript ends lines and inserts semicolons between reading a token
  // and pushing it: its parse links no line ahead.
  const char *JavaScriptCases[] = {
      "<<<<<<< a\nlet x = 1\n=======\nlet y = 2\n>>>>>>> b\nlet z = a +\n  b\n"
      "f(1, 2)\n++i\nreturn\nx\n",
  };
  auto Check = [&](const char *Code, const char *FileName,
                   const FormatStyle &CaseStyle) {
    SCOPED_TRACE(Code);
    for (bool Annotates : {true, false}) {
      this->Code = Code;
      Env = Environment::CreateVirtualEnvironment(this->Code, FileName, {});
      Pass = std::make_unique<ScriptedPass>(*Env, CaseStyle, nullptr);
      Pass->Annotates = Annotates;
      Pass->process();
      EXPECT_LE(2u, Pass->RunTexts.size());
      EXPECT_EQ(0u, Pass->BadlyLinkedLines);
    }
  };
  for (const char *Code : Cases)
    Check(Code, "x.cpp", Style);
  for (const char *Code : JavaScriptCases)
    Check(Code, "x.js", getGoogleStyle(FormatStyle::LanguageKind::JavaScript));
}

// A line too long or too deep for the compact store is kept whole: it
// must still come with all its tokens and its level.
TEST_F(TokenAnalyzerTest, LinesBeyondTheCompactStoreKeepTheirTokensAndLevel) {
  std::string Code = "int a[] = {";
  std::string Text = "int a [ ] = { ";
  for (int I = 0; I < 40000; ++I) {
    Code += "0,";
    Text += "0 , ";
  }
  Code += "0};\n";
  Text += "0 } ; | |";
  run(Code);
  ASSERT_EQ(1u, Pass->RunTexts.size());
  EXPECT_EQ(Text, Pass->RunTexts[0]);

  Style.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
  Code.clear();
  for (int I = 0; I < 300; ++I)
    Code += "#if A\n";
  Code += "x;\n";
  for (int I = 0; I < 300; ++I)
    Code += "#endif\n";
  run(Code);
  // Each directive is indented for the conditionals around it, the code
  // line not; the end-of-file line last.
  std::vector<unsigned> Levels;
  for (unsigned I = 0; I < 300; ++I)
    Levels.push_back(I);
  Levels.push_back(0);
  for (unsigned I = 300; I-- > 0;)
    Levels.push_back(I);
  Levels.push_back(0);
  ASSERT_FALSE(Pass->RunFullLevels.empty());
  EXPECT_EQ(Levels, Pass->RunFullLevels[0]);
}

// At the store's limits (65,535 tokens and 256 levels), in a line that
// stands in two runs: the second run compares it with the pooled line, and
// each run must still get every token and the level in full.
TEST_F(TokenAnalyzerTest, LinesAtTheCompactStoreLimitsStayWholeInEveryRun) {
  // Tokens: "int a [ ] = {" or "static int a [ ] = {", then "0 ," per
  // element, then "0 } ;".
  for (const unsigned Tokens : {65535u, 65536u, 65537u}) {
    const bool Static = Tokens % 2 == 0;
    const unsigned Elements = (Tokens - (Static ? 7 : 6) - 3) / 2;
    std::string Line = Static ? "static int a[] = {" : "int a[] = {";
    std::string Text = Static ? "static int a [ ] = { " : "int a [ ] = { ";
    for (unsigned I = 0; I < Elements; ++I) {
      Line += "0,";
      Text += "0 , ";
    }
    Line += "0};\n";
    Text += "0 } ; |";
    run("#if A\nint b;\n#else\n#endif\n" + Line);
    ASSERT_EQ(2u, Pass->RunTexts.size()) << Tokens;
    EXPECT_TRUE(Pass->RunTexts[0] ==
                "# if A |int b ; |# else |# endif |" + Text + " |")
        << Tokens;
    EXPECT_TRUE(Pass->RunTexts[1] == "# if A |# else |# endif |" + Text + " |")
        << Tokens;
  }

  // Each directive is indented for the conditionals around it: levels 0 to
  // 256, in both runs (the innermost conditional has two branches, one a
  // run); the code lines and the end-of-file line stand at level 0.
  Style.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
  std::string Code;
  for (int I = 0; I < 257; ++I)
    Code += "#if A\n";
  Code += "x;\n#else\ny;\n";
  for (int I = 0; I < 257; ++I)
    Code += "#endif\n";
  run(Code);
  std::vector<unsigned> Opening, Closing;
  for (unsigned I = 0; I < 257; ++I) {
    Opening.push_back(I);
    Closing.push_back(256 - I);
  }
  // Run 0 has "x;" before "#else", run 1 "y;" after it.
  const std::vector<std::vector<unsigned>> Middles = {{0, 256}, {256, 0}};
  ASSERT_EQ(2u, Pass->RunFullLevels.size());
  for (size_t R = 0; R < 2; ++R) {
    std::vector<unsigned> Levels(Opening);
    Levels.insert(Levels.end(), Middles[R].begin(), Middles[R].end());
    Levels.insert(Levels.end(), Closing.begin(), Closing.end());
    Levels.push_back(0);
    EXPECT_EQ(Levels, Pass->RunFullLevels[R]) << "run " << R;
  }
}

// The same tokens at the same level are another line where a branch puts
// them in another block: a class's members are declarations, a function's
// statements are not. Each run gets its own lines' flags.
TEST_F(TokenAnalyzerTest, EachRunGetsItsLinesOwnFlags) {
  run("#if A\nstruct S {\n#else\nvoid f() {\n#endif\n  a *b;\n  c(d);\n};\n");
  ASSERT_EQ(2u, Pass->RunTexts.size());
  EXPECT_EQ("# if A |struct S { |# else |# endif |a * b ; |c ( d ) ; |} ; | |",
            Pass->RunTexts[0]);
  EXPECT_EQ(
      "# if A |# else |void f ( ) { |# endif |a * b ; |c ( d ) ; |} ; | |",
      Pass->RunTexts[1]);
  EXPECT_EQ((std::vector<std::string>{"pdppdddd", "ppdp--dd"}), Pass->RunFlags);
}

// A line whose own tokens are the same in two runs but whose nested lines
// differ (in tokens, count, level or matching line, at any depth) is
// another line: each run must get exactly its own nested lines.
TEST_F(TokenAnalyzerTest, EachRunGetsItsOwnNestedLines) {
  struct Case {
    const char *Name;
    const char *Code;
    std::vector<std::string> Nested;
  };
  const Case Cases[] = {
      {"other tokens",
       "f([] {\n#if A\n  a();\n#else\n  b();\n#endif\n});\n",
       {"[1,-:a ( ) ; |]", "[1,-:b ( ) ; |]"}},
      {"another count",
       "f([] {\n  x();\n#if A\n  a();\n#else\n#endif\n});\n",
       {"[1,-:x ( ) ; |1,-:a ( ) ; |]", "[1,-:x ( ) ; |]"}},
      {"none in the earlier run",
       "f([] {\n#if A\n#else\n  a();\n#endif\n});\n",
       {"", "[1,-:a ( ) ; |]"}},
      {"nested twice",
       "f([] {\n  g([] {\n#if A\n    a();\n#else\n    b();\n#endif\n  "
       "});\n});\n",
       {"[1,-:g ( [ ] { } ) ; [2,-:a ( ) ; |]|]",
        "[1,-:g ( [ ] { } ) ; [2,-:b ( ) ; |]|]"}},
      {"the same nested line in both runs, built anew in each",
       "auto f = [] { return 1; };\n#if A\n#else\n#endif\n",
       {"[1,-:return 1 ; |]", "[1,-:return 1 ; |]"}},
      {"another matching line",
       "f([] {\n#if A\n  x();\n#else\n#endif\n  if (c) {\n  }\n});\n",
       {"[1,-:x ( ) ; |1,1:if ( c ) { |1,1:} |]", "[1,0:if ( c ) { |1,0:} |]"}},
  };
  for (const Case &C : Cases) {
    run(C.Code);
    EXPECT_EQ(C.Nested, Pass->RunNested) << C.Name;
  }
}

// A line stored once for several runs has each run's own matching line:
// the block below the branch stands at other indexes in each run, and the
// lines without a block keep none.
TEST_F(TokenAnalyzerTest, EachRunKeepsItsOwnMatchingLines) {
  run("#if A\nx;\n#else\n#endif\nvoid f() {\n}\n");
  EXPECT_EQ(std::vector<std::string>(
                {"# if A |x ; |# else |# endif |void f ( ) { |} | |",
                 "# if A |# else |# endif |void f ( ) { |} | |"}),
            Pass->RunTexts);
  EXPECT_EQ(std::vector<std::string>({"----44-", "---33-"}), Pass->RunMatches);
  // The branch stands inside the block: the opening line stays where it
  // was but names the line before the closing one, which moves up and
  // still names the opening line.
  run("void f() {\n#if A\nx;\n#else\n#endif\n}\n");
  EXPECT_EQ(std::vector<std::string>({"4----0-", "3---0-"}), Pass->RunMatches);
}

// A pass that reads only the parser's lines: lexing and parsing are all
// the memory it takes.
class LinesOnlyPass : public TokenAnalyzer {
public:
  using TokenAnalyzer::TokenAnalyzer;

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &, ovra::SmallVectorImpl<AnnotatedLine *> &,
          FormatTokenLexer &) override {
    return {tooling::Replacements(), 0};
  }
  bool readsAnnotations() const override { return false; }
};

TEST(TokenAnalyzerMemoryTest, ManyRunsStayBounded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds on to freed memory";
#else
  // A conditional of 70 branches (64 runs, the most the parser makes)
  // before many lines.
  std::string Branches;
  for (int I = 0; I < 70; ++I)
    Branches +=
        (I == 0 ? "#if B" : "#elif B") + std::to_string(I) + "\nint b;\n";
  Branches += "#endif\n";
  struct Case {
    const char *Name;
    std::string Line;
    int Count;
  };
  const Case Cases[] = {
      // Lines with a nested lambda are moved out of the parser, not copied,
      // so the token lists they give back in every run are never taken
      // again; kept from run to run they took 180 MB where about 50 MB
      // suffice.
      {"moved lines", "auto f = [] { return 1; };\n", 11000},
      // The parser copies each run's lines without nested lines into room
      // of its own; room not reused by the next run took 130 MB.
      {"copied lines", "int x;\n", 30000},
  };
  for (const Case &C : Cases) {
    std::string Code = Branches;
    for (int I = 0; I < C.Count; ++I)
      Code += C.Line;
    pid_t Child = fork();
    ASSERT_NE(-1, Child);
    if (Child == 0) {
      struct rusage Usage;
      getrusage(RUSAGE_SELF, &Usage);
      const long Before = Usage.ru_maxrss; // kilobytes
      auto Env = Environment::CreateVirtualEnvironment(Code, "x.cpp", {});
      LinesOnlyPass Pass(*Env, getOVRAStyle());
      Pass.process();
      getrusage(RUSAGE_SELF, &Usage);
      _exit(Usage.ru_maxrss - Before > 100 * 1024 ? 1 : 0);
    }
    int Status = 0;
    ASSERT_EQ(Child, waitpid(Child, &Status, 0));
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(0, WEXITSTATUS(Status))
        << C.Name << ": the runs took over 100 MB";
  }
#endif
}

TEST_F(TokenAnalyzerTest, LexesOnlyTheTextOfAView) {
  std::string Outer = "int a; int b;";
  Env = Environment::CreateVirtualEnvironment(
      ovra::StringRef(Outer).substr(0, 6), "x.cpp", {});
  ScriptedPass P(*Env, Style, nullptr);
  P.process();
  ASSERT_EQ(1u, P.RunTexts.size());
  EXPECT_EQ(std::string::npos, P.RunTexts[0].find('b')) << P.RunTexts[0];
  EXPECT_NE(std::string::npos, P.RunTexts[0].find("int a ; ")) << P.RunTexts[0];
}

TEST_F(TokenAnalyzerTest, EmptyFileNameStillFormats) {
  Code = "int a;";
  Env = Environment::CreateVirtualEnvironment(Code, "", {});
  ScriptedPass P(*Env, Style, [](unsigned, const Environment &E) {
    return std::make_pair(tooling::Replacements(at(E, 3, 1, "  ")), 0u);
  });
  auto Result = P.process();
  ASSERT_EQ(1u, P.RunTexts.size());
  EXPECT_NE(std::string::npos, P.RunTexts[0].find("int a ; "));
  ASSERT_EQ(1u, Result.first.size());
  auto Applied = tooling::applyAllReplacements(Code, Result.first);
  ASSERT_TRUE(static_cast<bool>(Applied));
  EXPECT_EQ("int  a;", *Applied);
}

TEST_F(TokenAnalyzerTest, SumsThePenaltiesOfAllRunsWithoutWrapping) {
  const char *TwoRuns = "#if A\nint a;\n#else\nint b;\n#endif\n";
  auto Result = run(TwoRuns, [](unsigned Run, const Environment &) {
    return std::make_pair(tooling::Replacements(), Run == 0 ? 5u : 7u);
  });
  EXPECT_EQ(12u, Result.second);

  Result = run(TwoRuns, [](unsigned, const Environment &) {
    return std::make_pair(tooling::Replacements(), UINT_MAX - 1);
  });
  EXPECT_EQ(static_cast<unsigned>(UINT_MAX), Result.second);
}

TEST_F(TokenAnalyzerTest, EqualEditsFromSeveralRunsAreCollectedOnce) {
  // Both runs see the line before the conditional and propose the same
  // insertion; a second copy would double the inserted text.
  const char *TwoRuns = "x = 1;\n#if A\nint a;\n#else\nint b;\n#endif\n";
  auto Result = run(TwoRuns, [](unsigned Run, const Environment &E) {
    tooling::Replacements R(at(E, 1, 0, "\\"));
    if (Run == 1)
      ovra::consumeError(R.add(at(E, 3, 0, "!")));
    return std::make_pair(R, 0u);
  });
  ASSERT_EQ(2u, Pass->RunTexts.size());
  EXPECT_EQ(2u, Result.first.size());
  auto Applied = tooling::applyAllReplacements(Code, Result.first);
  ASSERT_TRUE(static_cast<bool>(Applied));
  EXPECT_EQ("x\\ =! 1;", Applied->substr(0, 8));
}

TEST_F(TokenAnalyzerTest, ConflictingRunsContributeNothing) {
  const char *TwoRuns = "#if A\nint a;\n#else\nint b;\n#endif\n";
  testing::internal::CaptureStderr();
  auto Result = run(TwoRuns, [](unsigned Run, const Environment &E) {
    return std::make_pair(
        tooling::Replacements(at(E, 0, 1, Run == 0 ? "x" : "y")), 3u);
  });
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Result.first.empty());
  EXPECT_EQ(0u, Result.second);
  // One message (it names both edits), ending in a newline.
  ASSERT_FALSE(Err.empty());
  EXPECT_EQ('\n', Err.back());
  size_t First = Err.find("Existing replacement:");
  ASSERT_NE(std::string::npos, First) << Err;
  EXPECT_EQ(std::string::npos, Err.find("Existing replacement:", First + 1))
      << Err;
}

TEST_F(TokenAnalyzerTest, RunsLeaveNoChildLinesOrLayoutRolesBehind) {
  // The lines of a run release only the tokens they know of: those they
  // gave child lines (the lambdas) and those the annotator gave a layout
  // role (the lists). Nothing of a finished run may stay on a token.
  Code = "#if A\nauto f = [] { g({1, 2}); };\n#else\nint v[] = {1, 2, 3};\n"
         "auto h = [] { return k({3, 4}); };\n#endif\n";
  Env = Environment::CreateVirtualEnvironment(Code, "x.cpp", {});
  FrontEnd Front; // Keeps the tokens alive after the pass.
  Pass = std::make_unique<ScriptedPass>(*Env, Style, nullptr);
  Pass->process(&Front);
  ASSERT_EQ(2u, Pass->RunTexts.size());
  EXPECT_GE(Pass->WithChildLines, 2u);
  EXPECT_GE(Pass->WithLayoutRole, 3u);
  for (const FormatToken *Tok : Pass->SeenTokens) {
    EXPECT_TRUE(Tok->childLines().empty()) << Tok->Text.str();
    EXPECT_EQ(nullptr, Tok->layoutRole()) << Tok->Text.str();
  }
}

// A line is linked anew unless the last run built over its tokens built
// them in its order, and that run may be another pass's: a pass handed the
// tokens must get each run's lines whole, however the runs before it, its
// own or the first pass's, linked them.
TEST_F(TokenAnalyzerTest, APassHandedTheTokensGetsEveryRunsLinesWhole) {
  struct Case {
    const char *Name;
    const char *Code;
    std::vector<std::string> Texts;
  };
  const Case Cases[] = {
      {"the first run's line comes back after the last run cut it short",
       "int x; // e\n#if X\n       // c\n#else\n#endif\n",
       {"int x ; // e // c |# if X |# else |# endif | |",
        "int x ; // e |# if X |# else |# endif | |"}},
      {"lines of the same first token and size over other tokens",
       "#if A\n{\n#endif\nx\n#if A\n= 1;\n#else\n= 2;\n#endif\n",
       {"# if A |{ |# endif |x = 1 ; |# if A |# else |# endif | |",
        "# if A |# endif |x = 2 ; |# if A |# else |# endif | |"}},
      {"the same tokens at another level, broken by a directive",
       "#if A\nstruct S {\n#else\n#endif\nint x =\n#if B\n#endif\n1;\n"
       "#if A\n};\n#else\n#endif\n",
       {"# if A |struct S { |# else |# endif |int x = 1 ; |# if B |# endif |# "
        "if A |} ; |# else |# endif | |",
        "# if A |# else |# endif |int x = 1 ; |# if B |# endif |# if A |# "
        "else |# endif | |"}},
      {"a line with a nested line between lines over its tokens",
       "#if A\nauto f = [] { return 1; };\n#else\nauto f = 0;\n#endif\n"
       "int y; // e\n#if A\n       // c\n#endif\n",
       {"# if A |auto f = [ ] { } ; |# else |# endif |int y ; // e // c |# if "
        "A |# endif | |",
        "# if A |# else |auto f = 0 ; |# endif |int y ; // e |# if A |# "
        "endif | |"}},
  };
  for (const Case &C : Cases) {
    Code = C.Code;
    Env = Environment::CreateVirtualEnvironment(Code, "x.cpp", {});
    FrontEnd Front;
    Front.KeepRuns = true;
    ScriptedPass First(*Env, Style, nullptr);
    First.Annotates = false;
    First.process(&Front);
    EXPECT_EQ(C.Texts, First.RunTexts) << C.Name;
    Front.KeepRuns = false;
    ScriptedPass Second(*Env, Style, nullptr);
    Second.Annotates = false;
    Second.process(&Front);
    EXPECT_EQ(C.Texts, Second.RunTexts) << C.Name;
  }
  // The runs are numbered in a few bits and numbered anew when those run
  // out, so that the second pass starts just after (15 runs) or a run
  // after; its first line was built only in the first run.
  for (int Branches : {14, 15, 16, 31}) {
    Code = "int x; // e\n#if X\n       // c\n#endif\n";
    for (int I = 0; I < Branches; ++I)
      Code += (I == 0 ? "#if B" : "#elif B") + std::to_string(I) + "\n";
    Code += "#endif\n";
    Env = Environment::CreateVirtualEnvironment(Code, "x.cpp", {});
    FrontEnd Front;
    Front.KeepRuns = true;
    ScriptedPass First(*Env, Style, nullptr);
    First.Annotates = false;
    First.process(&Front);
    ASSERT_EQ(size_t(Branches), First.RunTexts.size());
    EXPECT_EQ(0u, First.RunTexts[0].find("int x ; // e // c |"));
    Front.KeepRuns = false;
    ScriptedPass Second(*Env, Style, nullptr);
    Second.Annotates = false;
    Second.process(&Front);
    EXPECT_EQ(First.RunTexts, Second.RunTexts) << Branches << " branches";
  }
}

TEST_F(TokenAnalyzerTest, InvalidUtf8AnywhereMeansUnknownEncoding) {
  run("int a;\n// caf\xc3\xa9\n");
  EXPECT_EQ(encoding::Encoding::UTF8, Pass->encoding());
  run("int a;\n// \xff\nint b;\n");
  EXPECT_EQ(encoding::Encoding::Unknown, Pass->encoding());
}

} // namespace
} // namespace format
} // namespace tresk
