// Texts with conditional branches, formatted through the whole pipeline:
// each branch combination is a run of its own, lines shared by the runs
// keep the layout of the first run that laid them out, and a run derives
// its own pointer alignment. The later runs keep most lines annotated from
// the run before; what the runs lay out must not depend on it.

#include "Passes/Reformat.h"

#include "GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

TEST(ReformatRunsTest, SharedLinesAcrossRuns) {
  checkGolden({
      // The first two runs count five right-bound stars, the third four
      // against five left-bound ones: each run's own lines follow its own
      // count, the shared lines the first run's.
      {"pointer alignment differs by run",
       getGoogleStyle(FormatStyle::LanguageKind::Cpp),
       "int *x;\nvoid f(int *p, int *q);\n#if A\nint *a;\n#elif B\nint *b;\n"
       "#else\nint* c;\nint* d;\nint* e;\nint*  g;\nint* h;\n#endif\nint *y;\n",
       "int *x;\nvoid f(int *p, int *q);\n#if A\nint *a;\n#elif B\nint *b;\n"
       "#else\nint* c;\nint* d;\nint* e;\nint* g;\nint* h;\n#endif\nint *y;\n"},
      {"pointer alignment differs by run, shared lines in between",
       getGoogleStyle(FormatStyle::LanguageKind::Cpp),
       "#if A\nint *a;\nint *b;\n#else\nint* c;\nint* d;\nint* e;\n#endif\n"
       "void f(int*p) {\n  return;\n}\nint  *y;\n",
       "#if A\nint *a;\nint *b;\n#else\nint* c;\nint* d;\nint* e;\n#endif\n"
       "void f(int *p) { return; }\nint *y;\n"},
      // Joined short functions and empty blocks, a braced list: in every
      // run, before and after the conditionals.
      {"joined lines and lists", getOVRAStyle(),
       "void f() {\n  return;\n}\n#if A\nint a;\n#else\nint b;\n#endif\n"
       "void g() {\n}\nint y[] = {1,2, 3};\n#if C\nint c;\n#elif D\nint d;\n"
       "#endif\nvoid h() {\n  return;\n}\n",
       "void f() { return; }\n#if A\nint a;\n#else\nint b;\n#endif\n"
       "void g() {}\nint y[] = {1, 2, 3};\n#if C\nint c;\n#elif D\nint d;\n"
       "#endif\nvoid h() { return; }\n"},
  });
}

// A pragma pattern that runs out of work on a long comment fails every
// later match of its run. The long comment stands before the branches, so
// the second run has it laid out already; measuring it there must still
// fail the pattern, and the comment in the second branch is then
// normalised as a plain comment. A short first comment leaves the pattern
// working.
TEST(ReformatRunsTest, LaidOutLinesStillMatchCommentPragmas) {
  FormatStyle Style = getOVRAStyle();
  Style.CommentPragmas = "PRAGMA|" + std::string(4000, 'q');
  const std::string Branches = "\n#if A\nint x;\n#else\nint y; //PRAGMAx\n"
                               "#endif\n";
  std::string Long = "//";
  for (int I = 0; I < 10000; ++I)
    Long += "a ";
  const struct {
    std::string FirstComment;
    const char *ExpectedTail;
  } Cases[] = {
      {Long, "#else\nint y; // PRAGMAx\n#endif\n"},
      {"//a a", "#else\nint y; //PRAGMAx\n#endif\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.FirstComment.size());
    std::string Result = formatWhole(C.FirstComment + Branches, Style);
    const std::string Tail = C.ExpectedTail;
    ASSERT_GE(Result.size(), Tail.size());
    EXPECT_EQ(Tail, Result.substr(Result.size() - Tail.size()));
  }
}

} // namespace
