// Include sorting: blocks, priorities, the main header, duplicates,
// format-off lines, ranges and the cursor carried through.

#include "Passes/IncludeSorter.h"

#include "Foundation/Error.h"
#include "PassTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using IB = FormatStyle::IncludeBlockGroupingStyle;

FormatStyle styleWith(IB Blocks) {
  FormatStyle Style = getOVRAStyle();
  Style.IncludeBlocks = Blocks;
  return Style;
}

std::string sorted(const std::string &Code, const FormatStyle &Style,
                   const std::string &FileName = "x.cc") {
  return applied(Code, sortIncludes(Style, Code, whole(Code), FileName));
}

struct SortCase {
  const char *Name;
  IB Blocks;
  const char *Code;
  const char *Expected;
};

// OVRA categories: "tresk/..." 2, <...> 3, everything else 1.
const SortCase SortCases[] = {
    {"ByPriorityThenName", IB::Preserve,
     "#include <b.h>\n#include \"z.h\"\n#include \"tresk/a.h\"\n"
     "#include \"a.h\"\n",
     "#include \"a.h\"\n#include \"z.h\"\n#include \"tresk/a.h\"\n"
     "#include <b.h>\n"},
    {"IdenticalLinesRemoved", IB::Preserve,
     "#include \"b.h\"\n#include \"a.h\"\n#include \"b.h\"\n",
     "#include \"a.h\"\n#include \"b.h\"\n"},
    {"TrailingCommentKeepsBoth", IB::Preserve,
     "#include \"b.h\"\n#include \"a.h\"\n#include \"b.h\" // x\n",
     "#include \"a.h\"\n#include \"b.h\"\n#include \"b.h\" // x\n"},
    {"PreserveKeepsBlankLineBlocks", IB::Preserve,
     "#include \"b.h\"\n#include \"a.h\"\n\n#include \"d.h\"\n"
     "#include \"c.h\"\n",
     "#include \"a.h\"\n#include \"b.h\"\n\n#include \"c.h\"\n"
     "#include \"d.h\"\n"},
    {"MergeJoinsBlankLineBlocks", IB::Merge,
     "#include \"d.h\"\n#include \"a.h\"\n\n#include \"b.h\"\n"
     "#include \"c.h\"\n",
     "#include \"a.h\"\n#include \"b.h\"\n#include \"c.h\"\n"
     "#include \"d.h\"\n"},
    {"RegroupSeparatesPriorities", IB::Regroup,
     "#include <vector>\n#include \"b.h\"\n\n#include \"tresk/y.h\"\n"
     "#include \"a.h\"\n",
     "#include \"a.h\"\n#include \"b.h\"\n\n#include \"tresk/y.h\"\n\n"
     "#include <vector>\n"},
    {"CodeLineEndsBlock", IB::Merge,
     "#include \"b.h\"\n#include \"a.h\"\nint x;\n#include \"d.h\"\n"
     "#include \"c.h\"\n",
     "#include \"a.h\"\n#include \"b.h\"\nint x;\n#include \"c.h\"\n"
     "#include \"d.h\"\n"},
    {"TabsAndSpacesAroundHash", IB::Preserve,
     "\t#include \"b.h\"\n  #  include \"a.h\"\n",
     "  #  include \"a.h\"\n\t#include \"b.h\"\n"},
    {"IncludeNextAndImport", IB::Preserve,
     "#include_next \"b.h\"\n#import \"a.h\"\n",
     "#import \"a.h\"\n#include_next \"b.h\"\n"},
    {"BackslashJoinedLineMovesWhole", IB::Preserve,
     "#include \\\n  \"b.h\"\n#include \"a.h\"\n",
     "#include \"a.h\"\n#include \\\n  \"b.h\"\n"},
    {"LineJoinedAfterTheHash", IB::Preserve,
     "#include \"b.h\"\n#\\\ninclude \"a.h\"\n",
     "#\\\ninclude \"a.h\"\n#include \"b.h\"\n"},
    // The lexer joins across blanks after the backslash and across a
    // carriage return, and so does the layout.
    {"JoinedAcrossBlanksAndCarriageReturns", IB::Preserve,
     "#include \"d.h\"\r\n#\\\r\ninclude \"c.h\"\r\n"
     "#include \\ \t\r\n  \"b.h\"\r\n# \\  \ninclude \"a.h\"\r\n",
     "# \\  \ninclude \"a.h\"\r\n#include \\ \t\r\n  \"b.h\"\r\n"
     "#\\\r\ninclude \"c.h\"\r\n#include \"d.h\"\r\n"},
    {"BackslashJoinedCarriageReturnLineMovesWhole", IB::Preserve,
     "#include \\\r\n  \"b.h\"\r\n#include \"a.h\"\r\n",
     "#include \"a.h\"\r\n#include \\\r\n  \"b.h\"\r\n"},
    {"CarriageReturnsStayWithTheirLines", IB::Preserve,
     "#include \"b.h\"\r\n#include \"a.h\"\r\n",
     "#include \"a.h\"\r\n#include \"b.h\"\r\n"},
    {"LastLineWithoutNewline", IB::Preserve,
     "#include \"b.h\"\n#include \"a.h\"",
     "#include \"a.h\"\n#include \"b.h\""},
    {"OffRegionNeverMoves", IB::Preserve,
     "#include \"b.h\"\n#include \"a.h\"\n// tresk-format off\n"
     "#include \"d.h\"\n#include \"c.h\"\n  // tresk-format on  \n"
     "#include \"f.h\"\n#include \"e.h\"\n",
     "#include \"a.h\"\n#include \"b.h\"\n// tresk-format off\n"
     "#include \"d.h\"\n#include \"c.h\"\n  // tresk-format on  \n"
     "#include \"e.h\"\n#include \"f.h\"\n"},
    {"MarkerWithMoreTextIsNoMarker", IB::Preserve,
     "// tresk-format off here\n#include \"b.h\"\n#include \"a.h\"\n",
     "// tresk-format off here\n#include \"a.h\"\n#include \"b.h\"\n"},
    {"OffWithoutOnToTheEnd", IB::Preserve,
     "// tresk-format off\n#include \"b.h\"\n#include \"a.h\"\n",
     "// tresk-format off\n#include \"b.h\"\n#include \"a.h\"\n"},
    // The layout spaces the brackets of any other directive, which would
    // change the name this one sorts by on the next run.
    {"NameRightAfterTheDirectiveWord", IB::Preserve,
     "#include \"b.h\"\n#includes <a.h>\n#import_x \"a.h\"\n"
     "#include M <a.h>\n#include \"a.h\"\n",
     "#include \"b.h\"\n#includes <a.h>\n#import_x \"a.h\"\n"
     "#include M <a.h>\n#include \"a.h\"\n"},
    {"MismatchedDelimitersStillMatch", IB::Preserve,
     "#include <b.h\"\n#include \"a.h>\n",
     "#include \"a.h>\n#include <b.h\"\n"},
};

TEST(IncludeSorterTest, SortsBlocks) {
  for (const SortCase &C : SortCases)
    EXPECT_EQ(C.Expected, sorted(C.Code, styleWith(C.Blocks))) << C.Name;
}

// With no blank line to keep, the layout removes those between blocks, so
// they sort as one block; inside a block comment it keeps them, and so the
// blocks there stay apart (and keep the blank line).
TEST(IncludeSorterTest, BlankLinesTheLayoutKeepsEndBlocks) {
  FormatStyle NoBlank = getOVRAStyle();
  NoBlank.MaxEmptyLinesToKeep = 0;
  const struct {
    const char *Name;
    const char *Code;
    const char *Expected;
  } Cases[] = {
      {"between blocks", "#include \"b.h\"\n\n#include \"a.h\"\n",
       "#include \"a.h\"\n#include \"b.h\"\n"},
      {"inside a block comment",
       "/*\n#include \"d.h\"\n#include \"c.h\"\n\n#include \"a.h\"\n*/\n"
       "#include \"f.h\"\n\n#include \"e.h\"\n",
       "/*\n#include \"c.h\"\n#include \"d.h\"\n\n#include \"a.h\"\n*/\n"
       "#include \"e.h\"\n#include \"f.h\"\n"},
      {"a comment opened on a directive's line",
       "#include \"b.h\" /* x\n\n#include \"a.h\" */\n#include \"d.h\"\n\n"
       "#include \"c.h\"\n",
       "#include \"b.h\" /* x\n\n#include \"a.h\" */\n#include \"c.h\"\n"
       "#include \"d.h\"\n"},
      {"after a comment closed on its line",
       "/* x */ /* y\n */\n#include \"b.h\"\n\n#include \"a.h\"\n",
       "/* x */ /* y\n */\n#include \"a.h\"\n#include \"b.h\"\n"},
      {"no comment opened in a string or a line comment",
       "#include \"b.h\" // /*\nchar *s = \"/*\";\n#include \"d.h\"\n\n"
       "#include \"c.h\"\n",
       "#include \"b.h\" // /*\nchar *s = \"/*\";\n#include \"c.h\"\n"
       "#include \"d.h\"\n"},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.Expected, sorted(C.Code, NoBlank)) << C.Name;
}

TEST(IncludeSorterTest, UnchangedBlockGivesNoEditOnlyWithPreserve) {
  const std::string Code = "#include \"a.h\"\n#include \"b.h\"\n";
  EXPECT_TRUE(
      sortIncludes(styleWith(IB::Preserve), Code, whole(Code), "x.cc").empty());
  // Merge and Regroup always rewrite a block, even to the same text.
  for (IB Blocks : {IB::Merge, IB::Regroup}) {
    tooling::Replacements R =
        sortIncludes(styleWith(Blocks), Code, whole(Code), "x.cc");
    ASSERT_EQ(1u, R.size());
    EXPECT_EQ(0u, R.begin()->getOffset());
    EXPECT_EQ(Code.size() - 1, R.begin()->getLength());
    EXPECT_EQ(Code.substr(0, Code.size() - 1), R.begin()->getReplacementText());
    EXPECT_EQ("x.cc", R.begin()->getFilePath());
  }
}

struct MainHeaderCase {
  const char *FileName;
  const char *Code;
  const char *Expected;
};

TEST(IncludeSorterTest, MainHeaderComesFirst) {
  const MainHeaderCase Cases[] = {
      {"foo.cc", "#include <vector>\n#include \"bar.h\"\n#include \"foo.h\"\n",
       "#include \"foo.h\"\n#include \"bar.h\"\n#include <vector>\n"},
      // Not a main source file: foo.h is an ordinary header.
      {"foo.h", "#include <vector>\n#include \"bar.h\"\n#include \"foo.h\"\n",
       "#include \"bar.h\"\n#include \"foo.h\"\n#include <vector>\n"},
      // IncludeIsMainRegex "(Test)?$" and a stem compared ignoring case.
      {"dir/FooTest.cpp", "#include \"bar.h\"\n#include \"sub/foo.h\"\n",
       "#include \"sub/foo.h\"\n#include \"bar.h\"\n"},
      {"fooBar.cc", "#include \"bar.h\"\n#include \"foo.h\"\n",
       "#include \"bar.h\"\n#include \"foo.h\"\n"},
      // Only in the first block.
      {"foo.cc",
       "#include \"z.h\"\n\nint x;\n#include \"a.h\"\n"
       "#include \"foo.h\"\n",
       "#include \"z.h\"\n\nint x;\n#include \"a.h\"\n#include \"foo.h\"\n"},
      // Only one main header: the second candidate keeps its category.
      {"foo.cc", "#include \"z/foo.h\"\n#include \"foo.h\"\n#include \"a.h\"\n",
       "#include \"z/foo.h\"\n#include \"a.h\"\n#include \"foo.h\"\n"},
      // Angle brackets never name the main header.
      {"vector.cc", "#include \"a.h\"\n#include <vector.h>\n",
       "#include \"a.h\"\n#include <vector.h>\n"},
      // The stem is taken literally: "a+" is not a pattern meaning "a...".
      {"a+.cc", "#include \"0.h\"\n#include \"a+.h\"\n",
       "#include \"a+.h\"\n#include \"0.h\"\n"},
      {"a(.cc", "#include \"0.h\"\n#include \"a(.h\"\n",
       "#include \"a(.h\"\n#include \"0.h\"\n"},
  };
  for (const MainHeaderCase &C : Cases)
    EXPECT_EQ(C.Expected, sorted(C.Code, styleWith(IB::Preserve), C.FileName))
        << C.FileName << ": " << C.Code;
}

TEST(IncludeSorterTest, CategoryPriorities) {
  FormatStyle Style = getOVRAStyle();
  Style.IncludeCategories = {{"(", 5},        // never compiles, never matches
                             {"^<GTEST/", 7}, // matched ignoring case
                             {"^\"", 2}};
  IncludeCategoryManager Categories(Style, "a.cc");
  EXPECT_EQ(7, Categories.getIncludePriority("<gtest/gtest.h>", false));
  EXPECT_EQ(2, Categories.getIncludePriority("\"a.h\"", false));
  EXPECT_EQ(INT32_MAX, Categories.getIncludePriority("<vector>", false));
  EXPECT_EQ(0, Categories.getIncludePriority("\"a.h\"", true));
  EXPECT_EQ(2, Categories.getIncludePriority("\"b.h\"", true));
}

TEST(IncludeSorterTest, OnlyBlocksTheRangesReach) {
  const std::string Code =
      "#include \"b.h\"\n#include \"a.h\"\nint x;\n"; // block is [0, 29)
  const std::string Sorted = "#include \"a.h\"\n#include \"b.h\"\nint x;\n";
  struct {
    unsigned Offset, Length;
    bool Sorts;
  } Cases[] = {
      {29, 0, false}, // touches the end only
      {29, 5, false}, // starts at the end
      {30, 3, false}, // after the block
      {28, 1, true},  // the last byte
      {10, 0, true},  // empty, strictly inside
      {0, 0, false},  // empty, at the start
  };
  for (const auto &C : Cases) {
    std::vector<tooling::Range> Ranges = {tooling::Range(C.Offset, C.Length)};
    std::string Result =
        applied(Code, sortIncludes(getOVRAStyle(), Code, Ranges, "x.cc"));
    EXPECT_EQ(C.Sorts ? Sorted : Code, Result) << C.Offset << "+" << C.Length;
  }
}

struct CursorCase {
  const char *Name;
  IB Blocks;
  const char *Code;
  unsigned Cursor;
  unsigned Expected;
};

TEST(IncludeSorterTest, CursorFollowsTheText) {
  const CursorCase Cases[] = {
      // In the second of two identical lines: same distance from the end
      // of the line that survives.
      {"InRemovedDuplicate", IB::Preserve,
       "#include \"b.h\"\n#include \"a.h\"\n#include \"b.h\"\n", 33, 18},
      {"InMovedLine", IB::Preserve, "#include \"b.h\"\n#include \"a.h\"\n", 25,
       10},
      // After a block that shrank, and in a later block after it.
      {"AfterShrunkBlock", IB::Preserve,
       "#include \"b.h\"\n#include \"a.h\"\n#include \"b.h\"\nint x;\n", 49,
       34},
      {"InLaterBlock", IB::Preserve,
       "#include \"b.h\"\n#include \"b.h\"\n\nint x;\n#include \"d.h\"\n"
       "#include \"c.h\"\n",
       63, 33},
      // In an unchanged later block: only the earlier edit moves it.
      {"InUnchangedLaterBlock", IB::Preserve,
       "#include \"b.h\"\n#include \"b.h\"\nint x;\n#include \"c.h\"\n", 47,
       32},
      // Merge drops the blank line between blocks.
      {"AfterMergedBlocks", IB::Merge,
       "#include \"b.h\"\n\n#include \"a.h\"\nint x;\n", 35, 34},
      {"BeforeEverything", IB::Preserve,
       "int x;\n#include \"b.h\"\n#include \"a.h\"\n", 4, 4},
      {"NothingChanges", IB::Preserve,
       "#include \"a.h\"\n#include \"b.h\"\nint x;\n", 33, 33},
  };
  for (const CursorCase &C : Cases) {
    std::string Code = C.Code;
    unsigned Cursor = C.Cursor;
    tooling::Replacements R =
        sortIncludes(styleWith(C.Blocks), Code, whole(Code), "x.cc", &Cursor);
    EXPECT_EQ(C.Expected, Cursor) << C.Name;
    // The character under the cursor is the same before and after.
    std::string After = applied(Code, R);
    if (C.Cursor < Code.size() && Cursor < After.size()) {
      EXPECT_EQ(Code[C.Cursor], After[Cursor]) << C.Name;
    }
  }
}

TEST(IncludeSorterTest, CursorBehindManyRewrittenBlocks) {
  // Merge rewrites every block, so each one adds an edit; the cursor sits
  // in the last block, behind all of them.
  std::string Code;
  const unsigned Blocks = 50000;
  for (unsigned I = 0; I < Blocks; ++I)
    Code += "#include \"a.h\"\nx;\n";
  unsigned Cursor = static_cast<unsigned>(Code.size()) - 8;
  tooling::Replacements R =
      sortIncludes(styleWith(IB::Merge), Code, whole(Code), "x.cc", &Cursor);
  EXPECT_EQ(Blocks, R.size());
  EXPECT_EQ(Code.size() - 8, Cursor);
}

TEST(IncludeSorterTest, LanguagesAndSwitches) {
  const std::string Code = "#include \"b.h\"\n#include \"a.h\"\n";
  FormatStyle Off = getOVRAStyle();
  Off.SortIncludes = false;
  EXPECT_TRUE(sortIncludes(Off, Code, whole(Code), "x.cc").empty());

  // Markup after leading blanks is left alone.
  const std::string Markup = " \n\t<a>\n" + Code;
  EXPECT_TRUE(
      sortIncludes(getOVRAStyle(), Markup, whole(Markup), "x.cc").empty());

  // Java imports carry no '#': nothing to sort.
  FormatStyle Java = getOVRAStyle();
  Java.Language = FormatStyle::LanguageKind::Java;
  const std::string JavaCode = "import b.B;\nimport a.A;\n";
  EXPECT_TRUE(sortIncludes(Java, JavaCode, whole(JavaCode), "X.java").empty());

  // Every other non-JavaScript language sorts directives.
  FormatStyle Proto = getOVRAStyle();
  Proto.Language = FormatStyle::LanguageKind::ObjC;
  EXPECT_EQ("#include \"a.h\"\n#include \"b.h\"\n", sorted(Code, Proto, "x.m"));
}

TEST(IncludeSorterTest, RefusedEditIsReportedAndLeftOut) {
  // An edit for another file already in the set makes every add fail.
  const std::string Code = "#include \"b.h\"\n#include \"a.h\"\n";
  tooling::Replacement Existing("other.cc", 40, 0, "");
  tooling::Replacements Replaces(Existing);
  unsigned Cursor = 20;
  testing::internal::CaptureStderr();
  tooling::Replacements Result = sortCppIncludes(
      getOVRAStyle(), Code, whole(Code), "x.cc", Replaces, &Cursor);
  std::string Err = testing::internal::GetCapturedStderr();

  tooling::Replacement New("x.cc", 0, 29, "#include \"a.h\"\n#include \"b.h\"");
  EXPECT_EQ(ovra::toString(ovra::make_error<tooling::ReplacementError>(
                tooling::replacement_error::wrong_file_path, New, Existing)) +
                "\n",
            Err);
  EXPECT_EQ(tooling::Replacements(Existing), Result);
  EXPECT_EQ(20u, Cursor); // the block stays, so the cursor does too
}

} // namespace
