//===- AffectedRangeManagerTest.cpp - Which lines the ranges touch --------===//
//
// Each case runs a pass over a text with byte ranges and dumps, per line of
// the first run: 'A' when affected, else '-', then 'L' when its leading
// empty lines are affected and 'C' when a nested line is, then its nested
// lines in brackets; lines are separated by spaces. Every run ends with
// the end-of-file line.
//
//===----------------------------------------------------------------------===//

#include "Engine/AffectedRangeManager.h"

#include "Engine/AnnotatedLine.h"
#include "Engine/TokenAnalyzer.h"
#include "Style/Format.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tresk {
namespace format {
namespace {

std::string dumpLines(ovra::ArrayRef<AnnotatedLine *> Lines);

std::string dumpLine(const AnnotatedLine &Line) {
  std::string S = Line.IsAffected ? "A" : "-";
  if (Line.LeadingEmptyLinesAffected)
    S += "L";
  if (Line.ChildrenAffected)
    S += "C";
  if (!Line.ChildLines.empty())
    S += "[" + dumpLines(Line.ChildLines) + "]";
  return S;
}

std::string dumpLines(ovra::ArrayRef<AnnotatedLine *> Lines) {
  std::string S;
  for (const AnnotatedLine *Line : Lines)
    S += (S.empty() ? "" : " ") + dumpLine(*Line);
  return S;
}

class AffectedDumper : public TokenAnalyzer {
public:
  AffectedDumper(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

  std::vector<std::string> Dumps;
  std::vector<bool> Results;
  bool CoversWholeFile = false;

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &, ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    CoversWholeFile = AffectedRanges.coversWholeFile();
    Results.push_back(
        AffectedRanges.computeAffectedLines(Lines.begin(), Lines.end()));
    Dumps.push_back(
        dumpLines(std::vector<AnnotatedLine *>(Lines.begin(), Lines.end())));
    return {tooling::Replacements(), 0};
  }
};

struct Case {
  const char *Name;
  const char *Code;
  std::vector<tooling::Range> Ranges;
  const char *Expected;
};

class AffectedRangeManagerTest : public ::testing::Test {
protected:
  std::string affected(const Case &C, bool *Result = nullptr) {
    auto Env = Environment::CreateVirtualEnvironment(C.Code, "x.cpp", C.Ranges);
    AffectedDumper D(*Env, getOVRAStyle());
    D.process();
    if (D.Dumps.empty())
      return "<no run>";
    if (Result)
      *Result = D.Results[0];
    return D.Dumps[0];
  }

  // Every run's dump and result, one string per run.
  std::vector<std::string> everyRun(ovra::StringRef Code,
                                    std::vector<tooling::Range> Ranges) {
    auto Env = Environment::CreateVirtualEnvironment(Code, "x.cpp", Ranges);
    AffectedDumper D(*Env, getOVRAStyle());
    D.process();
    std::vector<std::string> Runs;
    for (size_t I = 0; I < D.Dumps.size(); ++I)
      Runs.push_back(D.Dumps[I] + (D.Results[I] ? " => true" : " => false"));
    return Runs;
  }
};

TEST_F(AffectedRangeManagerTest, TokensAndLeadingEmptyLines) {
  // "int a;\nint b;\n": ';' ends at 6, the second line starts at 7.
  const char *Two = "int a;\nint b;\n";
  const Case Cases[] = {
      {"no ranges", Two, {}, "- - -"},
      // An empty range right after a line's last token touches that line,
      // and the newline after it counts as the next line's leading lines.
      {"after last token", Two, {{6, 0}}, "A -L -"},
      {"first column of a line", Two, {{7, 0}}, "- AL -"},
      {"inside a token", Two, {{9, 1}}, "- A -"},
      {"everything", Two, {{0, 14}}, "AL AL AL"},
      // A blank line's range affects only the leading lines of the next.
      {"blank line", "int a;\n\n\nint b;\n", {{8, 0}}, "- -L -"},
      {"several ranges",
       "int a;\nint b;\nint c;\n",
       {{2, 0}, {16, 1}},
       "A - A -"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, affected(C)) << C.Name;

  bool Result = true;
  affected(Cases[0], &Result);
  EXPECT_FALSE(Result);
  affected(Cases[1], &Result);
  EXPECT_TRUE(Result);
}

TEST_F(AffectedRangeManagerTest, MovedLinesAndContinuedComments) {
  const Case Cases[] = {
      // Two lines on one source line: the second moves with the first.
      {"same source line", "int a; int b;\nint c;\n", {{4, 0}}, "A A - -"},
      {"same source line, second touched",
       "int a; int b;\nint c;\n",
       {{11, 0}},
       "- A - -"},
      // An own-line comment right after an affected line ending in a
      // comment is affected; with a blank line between it is not.
      {"comment continues", "int a; // c\n// d\nint e;\n", {{4, 0}}, "A A - -"},
      {"comment after blank line",
       "int a; // c\n\n// d\nint e;\n",
       {{4, 0}},
       "A - - -"},
      {"previous line without comment",
       "int a;\n// d\nint e;\n",
       {{4, 0}},
       "A - - -"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, affected(C)) << C.Name;
}

TEST_F(AffectedRangeManagerTest, DirectivesAreAffectedAsAWhole) {
  // "#define A \\\n  x \\\n  y\n" spans offsets 0..21; "int b;" starts at 22.
  const char *Define = "#define A \\\n  x \\\n  y\nint b;\n";
  Case C{"", Define, {}, ""};
  std::string None = affected(C);
  // Expected shape: every directive line, then "int b;" and end of file.
  ASSERT_GE(None.size(), 5u) << None;
  unsigned DirectiveLines =
      static_cast<unsigned>(std::count(None.begin(), None.end(), ' ') + 1 - 2);
  std::string AllDirective, NoDirective;
  for (unsigned I = 0; I < DirectiveLines; ++I) {
    AllDirective += "A ";
    NoDirective += "- ";
  }
  EXPECT_EQ(NoDirective + "- -", None);

  C.Ranges = {{20, 0}}; // on "y", the directive's last line
  EXPECT_EQ(AllDirective + "- -", affected(C));
  C.Ranges = {{3, 0}}; // inside "define"
  EXPECT_EQ(AllDirective + "- -", affected(C));
  C.Ranges = {{22, 0}}; // on "int"
  EXPECT_EQ(NoDirective + "AL -", affected(C));

  // A touched directive marks its nested lines too, to any depth, yet sets
  // no line's children-affected flag.
  Case Nested{
      "", "#define M f([] { g([] { int y; }); })\nint a;\n", {{3, 0}}, ""};
  EXPECT_EQ("A A[A[A]] - -", affected(Nested));

  // The line after a directive looks past it for its previous line.
  Case Comment{"", "int a; // c\n#define X\n// d\nint e;\n", {{4, 0}}, ""};
  EXPECT_EQ("A - A - -", affected(Comment));
}

TEST_F(AffectedRangeManagerTest, NestedLines) {
  // "f([] {\n  int x;\n});\n": "int" at 9, "}" at 16.
  const char *Lambda = "f([] {\n  int x;\n});\n";
  const Case Cases[] = {
      // A touched first nested line makes its parent affected.
      {"nested line touched", Lambda, {{9, 0}}, "AC[A] -"},
      {"parent touched", Lambda, {{0, 0}}, "AL[-] -"},
      {"closing brace touched", Lambda, {{17, 0}}, "A[-] -"},
      {"nothing touched", Lambda, {}, "-[-] -"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, affected(C)) << C.Name;
}

// A range over the whole text is answered without testing tokens; two
// ranges that only together cover it (they meet at offset 1) take the
// token walk, where every test succeeds as well. Both must mark alike.
TEST_F(AffectedRangeManagerTest, WholeTextRangeMarksAsTheWalkDoes) {
  const char *Codes[] = {
      "int a;\n\n\nint b; int c;\n",
      "#define A \\\n  x \\\n  y\nint b;\n",
      "f([] {\n  int x;\n});\n",
      "#define M f([] { int x; })\nint a; // c\n// d\n",
      // Lines nested two deep, in code and in a directive.
      "f([] {\n  g([] { int y; });\n});\n",
      "#define N f([] { g([] { int y; }); })\nint a;\n",
      "void g() {\n#if A\n  f([] { return 1; });\n#else\n  h();\n#endif\n}\n",
      "\n\n// only a comment\n",
      "",
  };
  for (const char *Code : Codes) {
    const unsigned Size = unsigned(std::string(Code).size());
    std::vector<std::string> Whole = everyRun(Code, {{0, Size}});
    ASSERT_FALSE(Whole.empty()) << Code;
    if (Size > 1) {
      EXPECT_EQ(everyRun(Code, {{0, 1}, {1, Size - 1}}), Whole) << Code;
    }
    // A range reaching past the text covers it too.
    EXPECT_EQ(everyRun(Code, {{0, Size + 5}}), Whole) << Code;
  }
  // What the marks are: a directive's later lines keep their leading-lines
  // flag unset, a nested block's parent has its children affected.
  EXPECT_EQ("AL A AL AL => true",
            everyRun("#define A \\\n  x \\\n  y\nint b;\n", {{0, 29}})[0]);
  EXPECT_EQ("ALC[AL] AL => true",
            everyRun("f([] {\n  int x;\n});\n", {{0, 20}})[0]);
}

// Passes that read only whether a line is affected skip the marking when
// a range covers the whole file, and take every line as affected: that
// must hold for every line, nested ones and those of directives too, and
// no range that leaves a byte out may count as covering.
TEST_F(AffectedRangeManagerTest, CoveringTheWholeFileMarksEveryLine) {
  const char *Code = "#define A \\\n  f([] { int x; })\nint a; // c\n"
                     "f([] {\n  g([] { int y; });\n});\n";
  const unsigned Size = unsigned(std::string(Code).size());
  struct CoverCase {
    const char *Name;
    std::vector<tooling::Range> Ranges;
    bool Covers;
  } Cases[] = {
      {"exactly the text", {{0, Size}}, true},
      {"past its end", {{0, Size + 5}}, true},
      {"one of several", {{3, 1}, {0, Size}}, true},
      {"the first byte left out", {{1, Size - 1}}, false},
      {"the last byte left out", {{0, Size - 1}}, false},
      {"two ranges that only together cover it",
       {{0, 1}, {1, Size - 1}},
       false},
      {"no range", {}, false},
  };
  for (const CoverCase &C : Cases) {
    auto Env = Environment::CreateVirtualEnvironment(Code, "x.cpp", C.Ranges);
    AffectedDumper D(*Env, getOVRAStyle());
    D.process();
    ASSERT_FALSE(D.Dumps.empty()) << C.Name;
    EXPECT_EQ(C.Covers, D.CoversWholeFile) << C.Name;
    if (C.Covers) {
      for (const std::string &Dump : D.Dumps)
        EXPECT_EQ(std::string::npos, Dump.find('-')) << C.Name << ": " << Dump;
    }
  }
  // An empty text is covered by the empty range at its start.
  const std::vector<tooling::Range> AtStart = {{0, 0}};
  auto Env = Environment::CreateVirtualEnvironment("", "x.cpp", AtStart);
  AffectedDumper D(*Env, getOVRAStyle());
  D.process();
  EXPECT_TRUE(D.CoversWholeFile);
}

} // namespace
} // namespace format
} // namespace tresk
