// The using-declaration sorter working on the namespace end-comment fixer's
// tokens: which fixer edits leave the sorter's lines as they were, how its
// edits are carried past the fixer's, and that the pipeline's output is the
// same whichever way the sorter went.

#include "Passes/NamespaceEndCommentsFixer.h"
#include "Passes/Reformat.h"
#include "Passes/UsingDeclarationsSorter.h"

#include "Foundation/Error.h"
#include "PassTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

// Whether the sorter may work on the fixer's tokens of Code: the fixer
// runs first on a front end it keeps, as in the pipeline.
bool sortsAlike(const std::string &Code, const FormatStyle &Style) {
  std::unique_ptr<Environment> Env =
      Environment::CreateVirtualEnvironment(Code, "a.cpp", whole(Code));
  FrontEnd Front;
  Front.KeepRuns = true;
  tooling::Replacements Edits =
      NamespaceEndCommentsFixer(*Env, Style).process(&Front).first;
  EXPECT_FALSE(Edits.empty()) << "the fixer edits each case";
  Front.thaw();
  return UsingDeclarationsSorter::sortsAlikeBefore(*Env, Front, Edits);
}

std::string format(const std::string &Code,
                   const std::vector<tooling::Range> &Ranges) {
  return applied(Code, reformat(getOVRAStyle(), Code, Ranges, "a.cpp"));
}

struct PipelineCase {
  const char *Name;
  const char *Input;
  bool Alike;
  const char *Expected;
};

const PipelineCase PipelineCases[] = {
    // A blank line and a block comment before the next declarations.
    {"CommentAfterBlankLine",
     "namespace a {\nusing b::y;\nusing b::x;\nint z;\n}\n\n/** doc */\n"
     "using c::q;\nusing c::p;\n",
     true,
     "namespace a {\nusing b::x;\nusing b::y;\nint z;\n} // namespace a\n\n"
     "/** doc */\nusing c::p;\nusing c::q;\n"},
    // The block right after the closing brace starts where it did.
    {"UsingLinesBelowTheBrace",
     "namespace a {\nint x;\nint y;\nint z;\n}\nusing c::q;\nusing c::p;\n",
     true,
     "namespace a {\nint x;\nint y;\nint z;\n} // namespace a\n"
     "using c::p;\nusing c::q;\n"},
    // A comment naming another namespace is rewritten in place.
    {"ReplacedEndComment",
     "namespace a {\nusing b::y;\nusing b::x;\n} // namespace b\n", true,
     "namespace a {\nusing b::x;\nusing b::y;\n} // namespace a\n"},
    // A comment at the first column on the next line starts its own line.
    {"LineCommentAtFirstColumnBelow",
     "namespace a {\nint x;\nint y;\nint z;\n}\n// c\nusing c::q;\n"
     "using c::p;\n",
     true,
     "namespace a {\nint x;\nint y;\nint z;\n} // namespace a\n// c\n"
     "using c::p;\nusing c::q;\n"},
    // Code after the brace: the comment ends with a line break, which moves
    // the declaration onto a line of its own.
    {"UsingAfterTheBraceOnItsLine",
     "namespace a {\nint x;\nint y;\nint z;\n} using c::q;\nusing c::p;\n",
     false,
     "namespace a {\nint x;\nint y;\nint z;\n} // namespace a\n"
     "using c::p;\nusing c::q;\n"},
    // An indented line comment right below would continue the new
    // comment's section and join the brace's line.
    {"IndentedLineCommentBelow",
     "namespace a {\nint x;\nint y;\nint z;\n}\n  // c\nusing c::q;\n"
     "using c::p;\n",
     false,
     "namespace a {\nint x;\nint y;\nint z;\n} // namespace a\n  // c\n"
     "using c::p;\nusing c::q;\n"},
    // A backslash after the brace splices the next line on: the comment
    // ends with a line break of its own, and the escaped one after it
    // leaves a blank line.
    {"BackslashAfterTheBrace",
     "namespace a {\nint x;\nint y;\nint z;\n} \\\nusing c::q;\nusing c::p;\n",
     false,
     "namespace a {\nint x;\nint y;\nint z;\n} // namespace a\n\n"
     "using c::p;\nusing c::q;\n"},
};

TEST(SorterOnFixerTokensTest, PipelineOutputs) {
  for (const PipelineCase &C : PipelineCases) {
    EXPECT_EQ(C.Alike, sortsAlike(C.Input, getOVRAStyle())) << C.Name;
    EXPECT_EQ(C.Expected, format(C.Input, whole(C.Input))) << C.Name;
  }
}

// A range short of the whole text may leave lines unaffected in one text
// and not the other: the sorter runs on the fixer's text.
TEST(SorterOnFixerTokensTest, PartialRange) {
  const std::string Code = PipelineCases[0].Input;
  EXPECT_EQ(PipelineCases[0].Expected,
            format(Code, {tooling::Range(0, unsigned(Code.size() - 1))}));
  // Only the closing brace: it gets its comment, the block below it stays.
  const std::string Split = PipelineCases[1].Input;
  EXPECT_EQ("namespace a {\nint x;\nint y;\nint z;\n} // namespace a\n"
            "using c::q;\nusing c::p;\n",
            format(Split, {tooling::Range(unsigned(Split.find("}\n")), 1)}));
}

// The two runs copy different texts over the first declaration (the second
// one ends in the branch its run takes), so the sorter's set refuses the
// second copy. Working on the fixer's tokens, the sorter holds that back
// and runs again on the fixer's text: the one report names that text's
// offsets (the declaration is 14 bytes further on, behind the new comment),
// and the sorter adds nothing.
TEST(SorterOnFixerTokensTest, RefusedEditIsReportedOnTheFixersText) {
  const std::string Code = "namespace n {\nint x;\nint y;\nint z;\n}\n"
                           "using c::b;\nusing c::a\n#if X\n;\n#else\n"
                           ", c::z;\n#endif\n";
  EXPECT_TRUE(sortsAlike(Code, getOVRAStyle()));
  testing::internal::CaptureStderr();
  const std::string Formatted = format(Code, whole(Code));
  const std::string Reported = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, Reported.find("a.cpp: 51:+11:")) << Reported;
  const size_t First = Reported.find("overlaps");
  ASSERT_NE(std::string::npos, First) << Reported;
  EXPECT_EQ(std::string::npos, Reported.find("overlaps", First + 1))
      << Reported;
  FormatStyle Unsorted = getOVRAStyle();
  Unsorted.SortUsingDeclarations = false;
  EXPECT_EQ(applied(Code, reformat(Unsorted, Code, whole(Code), "a.cpp")),
            Formatted);
}

// Joined namespaces lose an end comment: a comment less on a line could
// let the sorter drop that line as a duplicate.
TEST(SorterOnFixerTokensTest, RemovedCommentIsNotAlike) {
  FormatStyle Style = getOVRAStyle();
  Style.CompactNamespaces = true;
  EXPECT_FALSE(sortsAlike(
      "namespace a {\nnamespace b {\nint x;\nint y;\n} // namespace b\n}\n",
      Style));
}

TEST(SorterOnFixerTokensTest, CarryPast) {
  using tooling::Replacement;
  struct CarryCase {
    const char *Name;
    Replacement Fix;
    Replacement Edit;
    bool Carried;
    unsigned CarriedOffset;
  };
  const CarryCase Cases[] = {
      {"AfterAnInsertion",
       {"a.cpp", 10, 3, "abc"},
       {"a.cpp", 5, 0, "xx"},
       true,
       12},
      {"BeforeAnInsertion",
       {"a.cpp", 1, 2, "q"},
       {"a.cpp", 5, 0, "xx"},
       true,
       1},
      {"AfterAReplacement",
       {"a.cpp", 8, 1, "y"},
       {"a.cpp", 5, 2, "abcd"},
       true,
       10},
      // Touching counts: where the fix's text would go is not clear.
      {"EndsAtTheEdit", {"a.cpp", 2, 3, "q"}, {"a.cpp", 5, 0, "xx"}, false, 0},
      {"StartsAtTheEditsEnd",
       {"a.cpp", 7, 1, "y"},
       {"a.cpp", 5, 2, "x"},
       false,
       0},
      {"HoldsTheEdit", {"a.cpp", 0, 9, ""}, {"a.cpp", 5, 0, "xx"}, false, 0},
  };
  for (const CarryCase &C : Cases) {
    tooling::Replacements Carried;
    ASSERT_EQ(C.Carried, UsingDeclarationsSorter::carryPast(
                             tooling::Replacements(C.Fix),
                             tooling::Replacements(C.Edit), Carried))
        << C.Name;
    if (!C.Carried)
      continue;
    ASSERT_EQ(1u, Carried.size()) << C.Name;
    const Replacement &R = *Carried.begin();
    EXPECT_EQ(C.CarriedOffset, R.getOffset()) << C.Name;
    EXPECT_EQ(C.Fix.getLength(), R.getLength()) << C.Name;
    EXPECT_EQ(C.Fix.getReplacementText(), R.getReplacementText()) << C.Name;
  }
}

// Two fixes around two edits: each gets the shift of the edits before it.
TEST(SorterOnFixerTokensTest, CarryPastSeveralEdits) {
  tooling::Replacements Fixes, Edits, Carried;
  ASSERT_FALSE(bool(Fixes.add(tooling::Replacement("a.cpp", 10, 2, "ab"))));
  ASSERT_FALSE(bool(Fixes.add(tooling::Replacement("a.cpp", 30, 0, "c"))));
  ASSERT_FALSE(bool(Edits.add(tooling::Replacement("a.cpp", 5, 0, "123"))));
  ASSERT_FALSE(bool(Edits.add(tooling::Replacement("a.cpp", 20, 4, "x"))));
  ASSERT_TRUE(UsingDeclarationsSorter::carryPast(Fixes, Edits, Carried));
  std::vector<unsigned> Offsets;
  for (const tooling::Replacement &R : Carried)
    Offsets.push_back(R.getOffset());
  EXPECT_EQ(std::vector<unsigned>({13, 30}), Offsets);
}

} // namespace
