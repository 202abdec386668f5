// Using-declaration sorting: the label order, blocks and what ends them,
// duplicates, lines that carry comments, ranges, and the pass as a step of
// the reformat pipeline.

#include "Passes/UsingDeclarationsSorter.h"

#include "Foundation/Error.h"
#include "PassTestSupport.h"
#include "Passes/Reformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

// The pass alone, without the formatter after it.
std::string sortRanges(const std::string &Code,
                       std::vector<tooling::Range> Ranges) {
  std::unique_ptr<Environment> Env =
      Environment::CreateVirtualEnvironment(Code, "test.cpp", Ranges);
  return applied(Code,
                 UsingDeclarationsSorter(*Env, getOVRAStyle()).process().first);
}

std::string sortAll(const std::string &Code) {
  return sortRanges(Code, whole(Code));
}

bool before(const char *A, const char *B) {
  return UsingDeclaration(nullptr, A) < UsingDeclaration(nullptr, B);
}

TEST(UsingDeclarationsSorterTest, LabelOrder) {
  struct OrderCase {
    const char *A;
    const char *B;
    bool ABeforeB;
    bool BBeforeA;
  };
  const OrderCase Cases[] = {
      {"a", "b", true, false},
      {"B", "a", false, true},
      // Case does not count, so the stable sort keeps their order.
      {"A", "a", false, false},
      {"a::b", "a::B", false, false},
      // At each level a plain name goes before a namespace that goes on.
      {"a::z", "a::b::c", true, false},
      {"z", "a::b", true, false},
      {"a", "a::b", true, false},
      {"a::b", "a::b::c", true, false},
      {"a::b::c", "a::c", false, true},
      {"a::b::c", "a::b::d", true, false},
      // A leading "::" makes no component of its own.
      {"::a", "a", false, false},
      {"::b", "a", false, true},
      // "typename " is part of the first component.
      {"typename a::b", "a::b", false, true},
      {"typename a::b", "z::b", true, false},
  };
  for (const OrderCase &C : Cases) {
    SCOPED_TRACE(std::string(C.A) + " vs " + C.B);
    EXPECT_EQ(C.ABeforeB, before(C.A, C.B));
    EXPECT_EQ(C.BBeforeA, before(C.B, C.A));
  }
}

struct SortCase {
  const char *Name;
  const char *Code;
  const char *Expected;
};

const SortCase SortCases[] = {
    {"Sorted", "using a;\nusing b;\n", "using a;\nusing b;\n"},
    {"Swapped", "using b;\nusing a;\n", "using a;\nusing b;\n"},
    {"PlainNameFirst", "using a::b::c;\nusing a::z;\n",
     "using a::z;\nusing a::b::c;\n"},
    {"TopLevelNameFirst", "using a::b;\nusing z;\n", "using z;\nusing a::b;\n"},
    {"EqualLabelsKeepOrder", "using a;\nusing A;\n", "using a;\nusing A;\n"},
    {"GlobalQualifier", "using ::std::b;\nusing std::a;\n",
     "using std::a;\nusing ::std::b;\n"},
    {"Typename", "using typename T::z;\nusing typename T::a;\nusing std::x;\n",
     "using std::x;\nusing typename T::a;\nusing typename T::z;\n"},
    {"SeveralNamesOnALine", "using d, e;\nusing c;\n",
     "using c;\nusing d, e;\n"},
    // The line break before a dropped duplicate goes with it.
    {"DuplicateDeleted", "using b;\nusing a;\nusing b;\nint x;\n",
     "using a;\nusing b;\nint x;\n"},
    {"DuplicatesAdjacentAfterSorting",
     "using a;\nusing b;\nusing a;\nusing a;\n", "using a;\nusing b;\n"},
    // Only byte-for-byte equal labels are duplicates.
    {"DifferentCaseIsNoDuplicate", "using A;\nusing a;\n",
     "using A;\nusing a;\n"},
    // Comments on a line move with it.
    {"LeadingComment", "using b;\n/* first */ using a;\n",
     "/* first */ using a;\nusing b;\n"},
    {"TrailingComment", "using b; // bee\nusing a; // ay\n",
     "using a; // ay\nusing b; // bee\n"},
    {"Indented", "namespace n {\n  using b;\n  using a;\n}\n",
     "namespace n {\n  using a;\n  using b;\n}\n"},
    // A line that declares several names is never dropped as a duplicate
    // of one that declares only the first: b would be lost.
    {"SeveralNamesKeptAfterDuplicate", "using a;\nusing a, b;\n",
     "using a;\nusing a, b;\n"},
    {"SingleNameDroppedAfterSeveral", "using a, b;\nusing a;\n",
     "using a, b;\n"},
    // Nor is a line that carries a comment: the comment would go with it.
    {"DuplicateWithCommentKept", "using a;\nusing b;\nusing a; // for f\n",
     "using a;\nusing a; // for f\nusing b;\n"},
    {"DuplicateWithLeadingCommentKept", "using a;\n/* f */ using a;\n",
     "using a;\n/* f */ using a;\n"},
    // The byte order mark and the CR of each line end lie outside the
    // lines; the declarations are still adjacent.
    {"ByteOrderMarkAndCrlf", "\xEF\xBB\xBFusing c;\r\nusing b;\r\nusing a;\r\n",
     "\xEF\xBB\xBFusing a;\r\nusing b;\r\nusing c;\r\n"},
};

TEST(UsingDeclarationsSorterTest, SortsBlocks) {
  for (const SortCase &C : SortCases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Expected, sortAll(C.Code));
  }
}

// Each of these lines ends the block before it; the blocks on both sides
// are sorted on their own.
TEST(UsingDeclarationsSorterTest, BlockSeparators) {
  const char *const Separators[] = {
      "\n",                     // a blank line
      "using namespace std;\n", // a using-directive
      "using T = int;\n",       // an alias declaration
      "int x;\n",               // any other line
      "#define M 1\n",          // a directive
      "using a::operator+;\n",  // not a plain name
  };
  for (const char *Separator : Separators) {
    SCOPED_TRACE(Separator);
    std::string Code = std::string("using d;\nusing c;\n") + Separator +
                       "using b;\nusing a;\n";
    std::string Expected = std::string("using c;\nusing d;\n") + Separator +
                           "using a;\nusing b;\n";
    EXPECT_EQ(Expected, sortAll(Code));
  }
}

// The sides of a version-control conflict are sorted in runs of their
// own; a declaration never moves across a conflict marker.
TEST(UsingDeclarationsSorterTest, ConflictMarkersEndTheBlock) {
  const std::string Code = "using b;\n<<<<<<< HEAD\nusing a;\n=======\n"
                           "using c;\n>>>>>>> other\n";
  EXPECT_EQ(Code, sortAll(Code));
  const std::string Unsorted = "using d;\nusing c;\n<<<<<<< HEAD\nusing b;\n"
                               "using a;\n=======\nusing e;\n>>>>>>> other\n";
  EXPECT_EQ("using c;\nusing d;\n<<<<<<< HEAD\nusing a;\nusing b;\n"
            "=======\nusing e;\n>>>>>>> other\n",
            sortAll(Unsorted));
  // The same with a byte order mark and CRLF line ends.
  const std::string Marked = "\xEF\xBB\xBFusing b;\r\n<<<<<<< HEAD\r\n"
                             "using a;\r\n=======\r\nusing c;\r\n"
                             ">>>>>>> other\r\nusing a;\r\n";
  EXPECT_EQ(Marked, sortAll(Marked));
}

TEST(UsingDeclarationsSorterTest, OnlyAffectedBlocks) {
  const std::string Code = "using d;\nusing c;\n\nusing b;\nusing a;\n";
  // A range on the last line sorts its block, and all of it.
  EXPECT_EQ("using d;\nusing c;\n\nusing a;\nusing b;\n",
            sortRanges(Code, {tooling::Range(unsigned(Code.size()) - 3, 1)}));
  EXPECT_EQ("using c;\nusing d;\n\nusing b;\nusing a;\n",
            sortRanges(Code, {tooling::Range(0, 1)}));
  EXPECT_EQ(Code, sortRanges(Code, {}));
}

TEST(UsingDeclarationsSorterTest, FormattingOffEndsTheBlock) {
  const std::string Code = "using d;\nusing c;\n// tresk-format off\n"
                           "using b;\nusing a;\n// tresk-format on\n";
  EXPECT_EQ("using c;\nusing d;\n// tresk-format off\n"
            "using b;\nusing a;\n// tresk-format on\n",
            sortAll(Code));
  // The marker may stand on the line itself, before the declaration.
  const std::string OnTheLine = "using c;\n/* tresk-format off */ using b;\n"
                                "using a;\n/* tresk-format on */\n";
  EXPECT_EQ(OnTheLine, sortAll(OnTheLine));
}

// The pipeline runs the sorter for C++ when SortUsingDeclarations is set.
TEST(UsingDeclarationsSorterTest, InThePipeline) {
  const std::string Code = "using b;\nusing a;\n";
  auto Format = [&](const FormatStyle &Style) {
    return applied(Code, reformat(Style, Code, whole(Code), "a.cpp"));
  };
  EXPECT_EQ("using a;\nusing b;\n", Format(getOVRAStyle()));
  FormatStyle Off = getOVRAStyle();
  Off.SortUsingDeclarations = false;
  EXPECT_EQ(Code, Format(Off));
  FormatStyle Java = getOVRAStyle();
  Java.Language = FormatStyle::LanguageKind::Java;
  EXPECT_EQ(Code, Format(Java));
}

} // namespace
