// The style record: base values, equality's blind spots, value semantics
// and brace-preset expansion.
#include "Style/Format.h"
#include "StyleTestHelpers.h"

#include "gtest/gtest.h"

using namespace tresk::format;
using styletest::fields;
using styletest::render;

namespace {

using FS = FormatStyle;

// Checks style records by turning them into text: fields() maps each field name to its rendered
// value and render() does the same for a single value, so a failure can name the field and show
// both sides. Every test starts from getOVRAStyle(), most of them change a copy of it, and then
// equality, copying and moving or expandPresets is put to the test. Brace flags are rendered as
// fifteen digits of 0 and 1, so the base value 000000000000111 has just the three SplitEmpty flags
// on.
TEST(FormatStyleTest, BaseStyleHasTheDocumentedValues) {
  // Written from the base-value table, one entry per field.
  const std::map<std::string, std::string> Expected = {
      {"AccessModifierOffset", render(-2)},
      {"AlignAfterOpenBracket", render(FS::BracketAlignmentStyle::Align)},
      {"AlignConsecutiveAssignments", "false"},
      {"AlignConsecutiveDeclarations", "false"},
      {"AlignEscapedNewlines", render(FS::EscapedNewlineAlignmentStyle::Right)},
      {"AlignOperands", "true"},
      {"AlignTrailingComments", "true"},
      {"AllowAllParametersOfDeclarationOnNextLine", "true"},
      {"AllowShortBlocksOnASingleLine", "false"},
      {"AllowShortCaseLabelsOnASingleLine", "false"},
      {"AllowShortFunctionsOnASingleLine", render(FS::ShortFunctionStyle::All)},
      {"AllowShortIfStatementsOnASingleLine", "false"},
      {"AllowShortLoopsOnASingleLine", "false"},
      {"AlwaysBreakAfterDefinitionReturnType",
       render(FS::DefinitionReturnTypeBreakingStyle::None)},
      {"AlwaysBreakAfterReturnType", render(FS::ReturnTypeBreakingStyle::None)},
      {"AlwaysBreakBeforeMultilineStrings", "false"},
      {"AlwaysBreakTemplateDeclarations", "false"},
      {"BinPackArguments", "true"},
      {"BinPackParameters", "true"},
      {"BreakBeforeBinaryOperators", render(FS::BinaryOperatorStyle::None)},
      {"BreakBeforeBraces", render(FS::BraceBreakingStyle::Attach)},
      {"BraceWrapping", "000000000000111"},
      {"BreakBeforeTernaryOperators", "true"},
      {"BreakConstructorInitializers",
       render(FS::ConstructorInitializerBreakingStyle::BeforeColon)},
      {"BreakAfterJavaFieldAnnotations", "false"},
      {"BreakStringLiterals", "true"},
      {"ColumnLimit", "80"},
      {"CommentPragmas", render("^ IWYU pragma:")},
      {"BreakBeforeInheritanceComma", "false"},
      {"CompactNamespaces", "false"},
      {"ConstructorInitializerAllOnOneLineOrOnePerLine", "false"},
      {"ConstructorInitializerIndentWidth", "4"},
      {"ContinuationIndentWidth", "4"},
      {"Cpp11BracedListStyle", "true"},
      {"DerivePointerAlignment", "false"},
      {"DisableFormat", "false"},
      {"ExperimentalAutoDetectBinPacking", "false"},
      {"FixNamespaceComments", "true"},
      {"ForEachMacros", render(std::vector<std::string>{"foreach", "Q_FOREACH",
                                                        "BOOST_FOREACH"})},
      {"IncludeBlocks", render(FS::IncludeBlockGroupingStyle::Preserve)},
      {"IncludeCategories", render(std::vector<FS::IncludeCategory>{
                                {"^\"(ovra|ovra-c|tresk|tresk-c)/", 2},
                                {"^(<|\"(gtest|gmock|isl|json)/)", 3},
                                {".*", 1}})},
      {"IncludeIsMainRegex", render("(Test)?$")},
      {"IndentCaseLabels", "false"},
      {"IndentPPDirectives", render(FS::DirectiveIndentStyle::None)},
      {"IndentWidth", "2"},
      {"IndentWrappedFunctionNames", "false"},
      {"JavaScriptQuotes", render(FS::StringQuoteStyle::Leave)},
      {"JavaScriptWrapImports", "true"},
      {"KeepEmptyLinesAtTheStartOfBlocks", "true"},
      {"Language", render(FS::LanguageKind::Cpp)},
      {"MacroBlockBegin", render("")},
      {"MacroBlockEnd", render("")},
      {"MaxEmptyLinesToKeep", "1"},
      {"NamespaceIndentation", render(FS::NamespaceIndentStyle::None)},
      {"ObjCBlockIndentWidth", "2"},
      {"ObjCSpaceAfterProperty", "false"},
      {"ObjCSpaceBeforeProtocolList", "true"},
      {"PenaltyBreakAssignment", "2"},
      {"PenaltyBreakBeforeFirstCallParameter", "19"},
      {"PenaltyBreakComment", "300"},
      {"PenaltyBreakFirstLessLess", "120"},
      {"PenaltyBreakString", "1000"},
      {"PenaltyExcessCharacter", "1000000"},
      {"PenaltyReturnTypeOnItsOwnLine", "60"},
      {"PointerAlignment", render(FS::PointerAlignmentStyle::Right)},
      {"RawStringFormats", render(std::vector<FS::RawStringFormat>{
                               {"pb", FS::LanguageKind::TextProto, "google"}})},
      {"ReflowComments", "true"},
      {"SortIncludes", "true"},
      {"SortUsingDeclarations", "true"},
      {"SpaceAfterCStyleCast", "false"},
      {"SpaceAfterTemplateKeyword", "true"},
      {"SpaceBeforeAssignmentOperators", "true"},
      {"SpaceBeforeParens",
       render(FS::SpaceBeforeParensOptions::ControlStatements)},
      {"SpaceInEmptyParentheses", "false"},
      {"SpacesBeforeTrailingComments", "1"},
      {"SpacesInAngles", "false"},
      {"SpacesInContainerLiterals", "true"},
      {"SpacesInCStyleCastParentheses", "false"},
      {"SpacesInParentheses", "false"},
      {"SpacesInSquareBrackets", "false"},
      {"Standard", render(FS::LanguageStandard::Cpp11)},
      {"TabWidth", "8"},
      {"UseTab", render(FS::UseTabStyle::Never)},
  };
  const std::map<std::string, std::string> Actual = fields(getOVRAStyle());
  // The sizes are compared because the loop below walks the expected names only: a field added to
  // the record but not to the table is noticed here and nowhere else.
  EXPECT_EQ(Expected.size(), Actual.size());
  for (const auto &KV : Expected) {
    auto It = Actual.find(KV.first);
    // A missing name must stop the test, since the next line dereferences the iterator.
    ASSERT_NE(It, Actual.end()) << KV.first;
    EXPECT_EQ(KV.second, It->second) << KV.first;
  }
}

// Two records that compare equal can still differ in brace flags or in include sorting, so
// equality does not stand for an exact match. A new field belongs either in the comparison or in
// the first group of this table.
TEST(FormatStyleTest, EqualitySkipsExactlySixFields) {
  struct Case {
    const char *Name;
    // The changes are plain function pointers, which only lambdas without captures convert to.
    // Each one has to move its field away from the base value, or a row that stays equal would
    // prove nothing.
    void (*Change)(FormatStyle &);
    bool StaysEqual;
  };
  const Case Cases[] = {
      // The six fields equality does not examine.
      {"AlwaysBreakAfterDefinitionReturnType",
       [](FormatStyle &S) {
         S.AlwaysBreakAfterDefinitionReturnType =
             FS::DefinitionReturnTypeBreakingStyle::All;
       },
       true},
      {"BraceWrapping",
       [](FormatStyle &S) { S.BraceWrapping.AfterEnum = true; }, true},
      {"IncludeIsMainRegex", [](FormatStyle &S) { S.IncludeIsMainRegex = "x"; },
       true},
      {"ReflowComments", [](FormatStyle &S) { S.ReflowComments = false; },
       true},
      {"SortIncludes", [](FormatStyle &S) { S.SortIncludes = false; }, true},
      {"SortUsingDeclarations",
       [](FormatStyle &S) { S.SortUsingDeclarations = false; }, true},
      // A sample of the compared fields, one of each kind, and the first
      // and last of the record.
      {"AccessModifierOffset",
       [](FormatStyle &S) { S.AccessModifierOffset = 0; }, false},
      {"UseTab", [](FormatStyle &S) { S.UseTab = FS::UseTabStyle::Always; },
       false},
      {"Language", [](FormatStyle &S) { S.Language = FS::LanguageKind::Java; },
       false},
      {"CommentPragmas", [](FormatStyle &S) { S.CommentPragmas += "x"; },
       false},
      {"MacroBlockEnd", [](FormatStyle &S) { S.MacroBlockEnd = "E"; }, false},
      {"ForEachMacros", [](FormatStyle &S) { S.ForEachMacros.pop_back(); },
       false},
      {"IncludeCategories order",
       [](FormatStyle &S) {
         // The same entries remain in a different order, so this row fails if the lists are
         // compared as sets instead of position by position.
         std::swap(S.IncludeCategories[0], S.IncludeCategories[1]);
       },
       false},
      {"IncludeCategories priority",
       [](FormatStyle &S) { S.IncludeCategories[2].Priority = 7; }, false},
      {"RawStringFormats language",
       [](FormatStyle &S) {
         // The base entry has TextProto here. Together with the next row this shows that the parts
         // of a raw string format are compared one by one.
         S.RawStringFormats[0].Language = FS::LanguageKind::Proto;
       },
       false},
      {"RawStringFormats based-on",
       [](FormatStyle &S) { S.RawStringFormats[0].BasedOnStyle = "ovra"; },
       false},
      {"DisableFormat", [](FormatStyle &S) { S.DisableFormat = true; }, false},
      {"TabWidth", [](FormatStyle &S) { S.TabWidth = 4; }, false},
      {"SpacesInSquareBrackets",
       [](FormatStyle &S) { S.SpacesInSquareBrackets = true; }, false},
  };
  for (const Case &C : Cases) {
    // A fresh base per case keeps the changes from adding up, so each result can be put down to a
    // single field.
    FormatStyle Base = getOVRAStyle();
    FormatStyle Changed = Base;
    C.Change(Changed);
    // Equality is asked in both directions because a comparison that treats its two sides
    // differently could pass in one of them.
    EXPECT_EQ(C.StaysEqual, Base == Changed) << C.Name;
    EXPECT_EQ(C.StaysEqual, Changed == Base) << C.Name;
    // This ties the two operators together: != must give the opposite of == in every row,
    // including those where a real difference is ignored.
    EXPECT_NE(C.StaysEqual, Base != Changed) << C.Name;
  }
}

TEST(FormatStyleTest, CopiesAreDeepAndMovesEmptyTheSource) {
  FormatStyle Original = getOVRAStyle();
  FormatStyle Copy = Original;
  // The edits reach different depths: a list grows, a string inside a list entry is replaced, a
  // list is cleared and one character is overwritten. Any storage shared between the two records
  // would let one of them show through in Original.
  Copy.ForEachMacros.push_back("EXTRA");
  Copy.IncludeCategories[0].Regex = "changed";
  Copy.RawStringFormats.clear();
  Copy.CommentPragmas[0] = '#';
  EXPECT_EQ(3u, Original.ForEachMacros.size());
  EXPECT_EQ("^\"(ovra|ovra-c|tresk|tresk-c)/",
            Original.IncludeCategories[0].Regex);
  EXPECT_EQ(1u, Original.RawStringFormats.size());
  EXPECT_EQ("^ IWYU pragma:", Original.CommentPragmas);

  // Original was left untouched by the edits to the copy, so it still holds the full base values
  // when it is moved from.
  FormatStyle Moved = std::move(Original);
  EXPECT_EQ(3u, Moved.ForEachMacros.size());
  // A moved-from record may still be queried. The fields tested here all had content in the base
  // style, so finding them empty shows that the move took it.
  EXPECT_TRUE(Original.ForEachMacros.empty());
  EXPECT_TRUE(Original.IncludeCategories.empty());
  EXPECT_TRUE(Original.RawStringFormats.empty());
  EXPECT_TRUE(Original.CommentPragmas.empty());
  EXPECT_TRUE(Original.IncludeIsMainRegex.empty());
}

TEST(FormatStyleTest, ExpandPresetsFillsBraceWrappingFromThePreset) {
  // Flags in order: AfterClass, AfterControlStatement, AfterEnum,
  // AfterFunction, AfterNamespace, AfterObjCDeclaration, AfterStruct,
  // AfterUnion, AfterExternBlock, BeforeCatch, BeforeElse, IndentBraces,
  // SplitEmptyFunction, SplitEmptyRecord, SplitEmptyNamespace.
  struct Case {
    // The expected digits follow the flag order above. For Mozilla, 101100111000101 turns on
    // AfterClass, AfterEnum, AfterFunction, AfterStruct, AfterUnion, AfterExternBlock,
    // SplitEmptyFunction and SplitEmptyNamespace, and leaves the rest off.
    FS::BraceBreakingStyle Preset;
    const char *Expected;
  };
  const Case Cases[] = {
      {FS::BraceBreakingStyle::Attach, "000000000000111"},
      {FS::BraceBreakingStyle::Linux, "100110000000111"},
      {FS::BraceBreakingStyle::Mozilla, "101100111000101"},
      {FS::BraceBreakingStyle::Stroustrup, "000100000110111"},
      {FS::BraceBreakingStyle::Allman, "111111101110111"},
      {FS::BraceBreakingStyle::GNU, "111111111111111"},
      {FS::BraceBreakingStyle::WebKit, "000100000000111"},
  };
  for (const Case &C : Cases) {
    FormatStyle S = getOVRAStyle();
    S.BreakBeforeBraces = C.Preset;
    // Configured flags are overwritten by every preset but Custom: start
    // from the opposite of the expected value to see each one replaced.
    FS::BraceWrappingFlags &W = S.BraceWrapping;
    std::string Flags = C.Expected;
    // The pointers must stand in the same order as the digits, since both are walked with one
    // index. They point into S, so writing through them changes the record that is expanded below.
    bool *Fields[] = {&W.AfterClass,         &W.AfterControlStatement,
                      &W.AfterEnum,          &W.AfterFunction,
                      &W.AfterNamespace,     &W.AfterObjCDeclaration,
                      &W.AfterStruct,        &W.AfterUnion,
                      &W.AfterExternBlock,   &W.BeforeCatch,
                      &W.BeforeElse,         &W.IndentBraces,
                      &W.SplitEmptyFunction, &W.SplitEmptyRecord,
                      &W.SplitEmptyNamespace};
    // A digit 0 sets its flag and a 1 clears it. For Linux, 100110000000111, AfterClass starts as
    // false and AfterControlStatement as true, and the expansion has to turn both round.
    for (size_t I = 0; I < 15; ++I)
      *Fields[I] = Flags[I] == '0';
    // The result goes into a second record and S keeps the inverted flags, which the comparison
    // below depends on.
    FormatStyle Expanded = expandPresets(S);
    EXPECT_EQ(C.Expected, render(Expanded.BraceWrapping))
        << static_cast<int>(C.Preset);
    // Nothing else changes.
    EXPECT_EQ(styletest::diff(S, Expanded).size(), 1u);
  }
}

TEST(FormatStyleTest, ExpandPresetsKeepsCustomFlags) {
  FormatStyle S = getOVRAStyle();
  S.BreakBeforeBraces = FS::BraceBreakingStyle::Custom;
  // A value-initialized set has every flag off, unlike the base style with its last three on. If
  // the expansion filled in defaults for Custom, those three would come back as 1.
  S.BraceWrapping = FS::BraceWrappingFlags();
  EXPECT_EQ("000000000000000", render(expandPresets(S).BraceWrapping));
  // AfterUnion is the eighth flag and IndentBraces the twelfth, which puts the two ones of
  // 000000010001000 at those places.
  S.BraceWrapping.AfterUnion = true;
  S.BraceWrapping.IndentBraces = true;
  EXPECT_EQ("000000010001000", render(expandPresets(S).BraceWrapping));
}

} // namespace
