// Passes that hand their lexed and parsed text on to the next pass, and the
// read-only passes that skip the annotation: what one pass leaves on the
// shared tokens must not reach the next, and the one change the annotator
// makes to what they read must still be seen.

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

std::string format(const std::string &Code) {
  return applied(Code, reformat(getOVRAStyle(), Code, whole(Code), "a.cpp"));
}

struct Case {
  const char *Name;
  const char *Input;
  const char *Expected;
};

// Each row runs every pass; the comment says which hand-over it tests.
const Case PipelineCases[] = {
    // The fixer freezes the closing brace it checked and edits nothing, so
    // the formatter starts from its tokens: the brace must be laid out.
    {"FixerFreezeIsUndone",
     "namespace a {\nint x;\nint y;\nint z;\n  } // namespace a\n",
     "namespace a {\nint x;\nint y;\nint z;\n} // namespace a\n"},
    // The fixer edits nothing, the sorter works on its tokens and edits, and
    // the formatter lexes the sorted text anew.
    {"SorterAfterUneditedFixer",
     "namespace a {\nusing b::y;\nusing b::x;\nint z;\n} // namespace a\n",
     "namespace a {\nusing b::x;\nusing b::y;\nint z;\n} // namespace a\n"},
    // Two runs share most of their lines.
    {"SorterOverTwoRuns",
     "#if A\nusing b::y;\nusing b::x;\n#else\nint w;\n#endif\nint   q;\n",
     "#if A\nusing b::x;\nusing b::y;\n#else\nint w;\n#endif\nint q;\n"},
};

TEST(PassHandOverTest, PipelineOutputs) {
  for (const Case &C : PipelineCases) {
    EXPECT_EQ(C.Expected, format(C.Input)) << C.Name;
    EXPECT_EQ(C.Expected, format(C.Expected)) << C.Name << " (again)";
  }
}

// A block comment whose closing "*/" is split by an escaped newline stops
// being a comment in the annotation, which the fixer otherwise skips: after
// the closing brace it is no end comment, so one is inserted before it.
TEST(PassHandOverTest, FixerSeesTheAnnotatorsCommentKinds) {
  const std::string Code =
      "namespace a {\nint x;\nint y;\nint z;\n} /* c *\\\n/\n";
  std::unique_ptr<Environment> Env =
      Environment::CreateVirtualEnvironment(Code, "a.cpp", whole(Code));
  EXPECT_EQ(
      "namespace a {\nint x;\nint y;\nint z;\n}// namespace a\n /* c *\\\n/\n",
      applied(Code,
              NamespaceEndCommentsFixer(*Env, getOVRAStyle()).process().first));
}

// Both runs have the closing line of f, each at its own index, with its
// own opening line: in the second run the first run's index would name the
// namespace line, and f's brace would get an end comment.
TEST(PassHandOverTest, EachRunKeepsItsOwnMatchingLines) {
  const std::string Code = "#if A\nint x;\n#else\nint v;\nint u;\n#endif\n"
                           "namespace n {\nvoid f() {\nint y;\n}\n}\n";
  std::unique_ptr<Environment> Env =
      Environment::CreateVirtualEnvironment(Code, "a.cpp", whole(Code));
  EXPECT_EQ(
      "#if A\nint x;\n#else\nint v;\nint u;\n#endif\n"
      "namespace n {\nvoid f() {\nint y;\n}\n}// namespace n\n",
      applied(Code,
              NamespaceEndCommentsFixer(*Env, getOVRAStyle()).process().first));
}

// Texts without the pass's keyword are not parsed, yet the formatter after
// them still is.
TEST(PassHandOverTest, PassesWithoutTheirKeywordLeaveTheTextToTheFormatter) {
  const std::string Code = "int   a;\n";
  std::unique_ptr<Environment> Env =
      Environment::CreateVirtualEnvironment(Code, "a.cpp", whole(Code));
  EXPECT_TRUE(
      NamespaceEndCommentsFixer(*Env, getOVRAStyle()).process().first.empty());
  EXPECT_TRUE(
      UsingDeclarationsSorter(*Env, getOVRAStyle()).process().first.empty());
  EXPECT_EQ("int a;\n", format(Code));
}

} // namespace
