// The named styles for every language, checked as their exact difference
// from the base style, which is written here from the style tables.
#include "Style/Format.h"
#include "StyleTestHelpers.h"

#include "gtest/gtest.h"

using namespace tresk::format;
using styletest::render;

namespace {

using FS = FormatStyle;
using LK = FS::LanguageKind;
using Changes = std::map<std::string, std::string>;

// The table test loops over this list, so a language kind that is missing here is simply not
// checked; a new kind has to be added by hand.
const LK AllLanguages[] = {LK::None, LK::Cpp,   LK::Java,   LK::JavaScript,
                           LK::ObjC, LK::Proto, LK::Marlic, LK::TextProto};

// Lays one table over another: a key already in Into takes the value from From, and keys that only
// Into has stay. Assigning through operator[] matters, because std::map::insert would keep the
// earlier value and the later layer would lose.
void overlay(Changes &Into, const Changes &From) {
  for (const auto &KV : From)
    Into[KV.first] = KV.second;
}

// General layer shared by Google and Chromium for each language. Values are the text that
// styletest::fields gives for a field, so enumerations, strings, lists and the negative offset
// pass through render, while booleans and plain numbers are spelled out.
const Changes &googleColumn() {
  static const Changes C = {
      {"AccessModifierOffset", render(-1)},
      {"AlignEscapedNewlines", render(FS::EscapedNewlineAlignmentStyle::Left)},
      {"AllowShortIfStatementsOnASingleLine", "true"},
      {"AllowShortLoopsOnASingleLine", "true"},
      {"AlwaysBreakBeforeMultilineStrings", "true"},
      {"AlwaysBreakTemplateDeclarations", "true"},
      {"ConstructorInitializerAllOnOneLineOrOnePerLine", "true"},
      {"DerivePointerAlignment", "true"},
      {"IncludeCategories",
       render(std::vector<FS::IncludeCategory>{
           {"^<ext/.*\\.h>", 2}, {"^<.*\\.h>", 1}, {"^<.*", 2}, {".*", 3}})},
      {"IncludeIsMainRegex", render("([-_](test|unittest))?$")},
      {"IndentCaseLabels", "true"},
      {"KeepEmptyLinesAtTheStartOfBlocks", "false"},
      {"ObjCSpaceBeforeProtocolList", "false"},
      {"PenaltyBreakBeforeFirstCallParameter", "1"},
      {"PenaltyReturnTypeOnItsOwnLine", "200"},
      {"PointerAlignment", render(FS::PointerAlignmentStyle::Left)},
      {"SpacesBeforeTrailingComments", "2"},
      {"Standard", render(FS::LanguageStandard::Auto)},
  };
  return C;
}

// Second Google layer, laid over googleColumn, so it may undo what the general layer set. For
// Java, SpacesBeforeTrailingComments goes from 2 to 1 and AllowShortIfStatementsOnASingleLine from
// true to false.
Changes googleLanguageColumn(LK Language) {
  switch (Language) {
  case LK::Java:
    return {
        {"AlignAfterOpenBracket", render(FS::BracketAlignmentStyle::DontAlign)},
        {"AlignOperands", "false"},
        {"AlignTrailingComments", "false"},
        {"AllowShortFunctionsOnASingleLine",
         render(FS::ShortFunctionStyle::Empty)},
        {"AllowShortIfStatementsOnASingleLine", "false"},
        {"AlwaysBreakBeforeMultilineStrings", "false"},
        {"BreakBeforeBinaryOperators",
         render(FS::BinaryOperatorStyle::NonAssignment)},
        {"ColumnLimit", "100"},
        {"SpaceAfterCStyleCast", "true"},
        {"SpacesBeforeTrailingComments", "1"},
    };
  case LK::JavaScript:
    return {
        {"AlignAfterOpenBracket",
         render(FS::BracketAlignmentStyle::AlwaysBreak)},
        {"AlignOperands", "false"},
        {"AllowShortFunctionsOnASingleLine",
         render(FS::ShortFunctionStyle::Empty)},
        {"AlwaysBreakBeforeMultilineStrings", "false"},
        {"BreakBeforeTernaryOperators", "false"},
        // 46 characters: a real TAB, and later a backslash and a "t".
        {"CommentPragmas",
         render("(taze:|^/[ \t]*<|(@[A-Za-z_0-9-]+[ \\t]*{)|@see)")},
        {"JavaScriptQuotes", render(FS::StringQuoteStyle::Single)},
        {"JavaScriptWrapImports", "false"},
        {"MaxEmptyLinesToKeep", "3"},
        {"NamespaceIndentation", render(FS::NamespaceIndentStyle::All)},
        {"SpacesInContainerLiterals", "false"},
    };
  case LK::ObjC:
    return {{"ColumnLimit", "100"}};
  case LK::Proto:
  case LK::TextProto:
    return {
        {"AllowShortFunctionsOnASingleLine",
         render(FS::ShortFunctionStyle::None)},
        {"SpacesInContainerLiterals", "false"},
    };
  // None, Cpp and Marlic end up here: their Google style is the general layer alone.
  default:
    return {};
  }
}

// Third layer, used for Chromium only and applied after both Google layers. Java and JavaScript
// have short lists of their own; the other languages share the default branch, so an entry added
// there does not reach those two.
Changes chromiumColumn(LK Language) {
  switch (Language) {
  case LK::JavaScript:
    return {{"AllowShortIfStatementsOnASingleLine", "false"},
            {"AllowShortLoopsOnASingleLine", "false"}};
  case LK::Java:
    // AllowShortIfStatementsOnASingleLine changes twice on the way here: the general layer says
    // true, Google's Java layer false, and this one true again. Dropping the entry would leave
    // false.
    return {{"AllowShortIfStatementsOnASingleLine", "true"},
            {"BreakAfterJavaFieldAnnotations", "true"},
            {"ContinuationIndentWidth", "8"},
            {"IndentWidth", "4"}};
  default: {
    Changes C = {
        {"AllowAllParametersOfDeclarationOnNextLine", "false"},
        {"AllowShortFunctionsOnASingleLine",
         render(FS::ShortFunctionStyle::Inline)},
        {"AllowShortIfStatementsOnASingleLine", "false"},
        {"AllowShortLoopsOnASingleLine", "false"},
        {"BinPackParameters", "false"},
        {"DerivePointerAlignment", "false"},
    };
    // Google's ObjC layer has already put 100 into the map, so the limit has to be stated again
    // here; otherwise Chromium for ObjC would be expected to have 100 columns.
    if (Language == LK::ObjC)
      C["ColumnLimit"] = "80";
    return C;
  }
  }
}

// Complete on its own and the same for every language: nothing from the Google layers is mixed in.
// AlwaysBreakAfterReturnType is TopLevel, not the TopLevelDefinitions that reading the older
// definition key alone produces, so both entries have to be listed.
const Changes MozillaColumn = {
    {"AllowAllParametersOfDeclarationOnNextLine", "false"},
    {"AllowShortFunctionsOnASingleLine",
     render(FS::ShortFunctionStyle::Inline)},
    {"AlwaysBreakAfterDefinitionReturnType",
     render(FS::DefinitionReturnTypeBreakingStyle::TopLevel)},
    {"AlwaysBreakAfterReturnType",
     render(FS::ReturnTypeBreakingStyle::TopLevel)},
    {"AlwaysBreakTemplateDeclarations", "true"},
    {"BinPackArguments", "false"},
    {"BinPackParameters", "false"},
    {"BreakBeforeBraces", render(FS::BraceBreakingStyle::Mozilla)},
    {"BreakConstructorInitializers",
     render(FS::ConstructorInitializerBreakingStyle::BeforeComma)},
    {"BreakBeforeInheritanceComma", "true"},
    {"ConstructorInitializerIndentWidth", "2"},
    {"ContinuationIndentWidth", "2"},
    {"Cpp11BracedListStyle", "false"},
    {"FixNamespaceComments", "false"},
    {"IndentCaseLabels", "true"},
    {"ObjCSpaceAfterProperty", "true"},
    {"ObjCSpaceBeforeProtocolList", "false"},
    {"PenaltyReturnTypeOnItsOwnLine", "200"},
    {"PointerAlignment", render(FS::PointerAlignmentStyle::Left)},
    {"SpaceAfterTemplateKeyword", "false"},
};

// Like the Mozilla and GNU columns, this one names only the brace preset. The single BraceWrapping
// flags are not listed as differences; a dump is what spells them out.
const Changes WebKitColumn = {
    {"AccessModifierOffset", render(-4)},
    {"AlignAfterOpenBracket", render(FS::BracketAlignmentStyle::DontAlign)},
    {"AlignOperands", "false"},
    {"AlignTrailingComments", "false"},
    {"BreakBeforeBinaryOperators", render(FS::BinaryOperatorStyle::All)},
    {"BreakBeforeBraces", render(FS::BraceBreakingStyle::WebKit)},
    {"BreakConstructorInitializers",
     render(FS::ConstructorInitializerBreakingStyle::BeforeComma)},
    {"ColumnLimit", "0"},
    {"Cpp11BracedListStyle", "false"},
    {"FixNamespaceComments", "false"},
    {"IndentWidth", "4"},
    {"NamespaceIndentation", render(FS::NamespaceIndentStyle::Inner)},
    {"ObjCBlockIndentWidth", "4"},
    {"ObjCSpaceAfterProperty", "true"},
    {"PointerAlignment", render(FS::PointerAlignmentStyle::Left)},
};

// The two return type entries form the pair that the configuration reader also derives from the
// older key alone: All there becomes AllDefinitions in the newer field.
const Changes GNUColumn = {
    {"AlwaysBreakAfterDefinitionReturnType",
     render(FS::DefinitionReturnTypeBreakingStyle::All)},
    {"AlwaysBreakAfterReturnType",
     render(FS::ReturnTypeBreakingStyle::AllDefinitions)},
    {"BreakBeforeBinaryOperators", render(FS::BinaryOperatorStyle::All)},
    {"BreakBeforeBraces", render(FS::BraceBreakingStyle::GNU)},
    {"ColumnLimit", "79"},
    {"Cpp11BracedListStyle", "false"},
    {"FixNamespaceComments", "false"},
    {"SpaceBeforeParens", render(FS::SpaceBeforeParensOptions::Always)},
    {"Standard", render(FS::LanguageStandard::Cpp03)},
};

// Apart from these three switches and the language, the style named "none" is expected to equal
// the base style.
const Changes NoneColumn = {
    {"DisableFormat", "true"},
    {"SortIncludes", "false"},
    {"SortUsingDeclarations", "false"},
};

/// The expected difference from the base style, as "Name=value".
std::set<std::string> expectedDiff(const std::string &Name, LK Language) {
  // OVRA has no branch below, so its map stays empty until the language is added. A name unknown
  // to this function would be treated the same way, which is why a new named style needs a branch
  // here as well as a place in the test's name list.
  Changes C;
  if (Name == "Google" || Name == "Chromium") {
    // The order is general, then language, then Chromium, and the last writer of a key wins. For
    // Chromium and ObjC, ColumnLimit is set to 100 by the second layer and to 80 by the third.
    overlay(C, googleColumn());
    overlay(C, googleLanguageColumn(Language));
    if (Name == "Chromium")
      overlay(C, chromiumColumn(Language));
  } else if (Name == "Mozilla") {
    C = MozillaColumn;
  } else if (Name == "WebKit") {
    C = WebKitColumn;
  } else if (Name == "GNU") {
    C = GNUColumn;
  } else if (Name == "none") {
    C = NoneColumn;
  }
  // Set for every name, since a predefined style is expected to carry the language it was
  // requested for. Java gives "Language=#2"; for the base style's own language the entry is
  // filtered out below.
  C["Language"] = render(Language);
  const std::map<std::string, std::string> Base =
      styletest::fields(getOVRAStyle());
  std::set<std::string> R;
  // Entries equal to the base are dropped because the actual diff holds only fields that differ; a
  // layer may well have set a value back to the base one. Base.at throws for a key the base style
  // lacks, so a misspelt name in a table makes the test fail instead of going unnoticed.
  for (const auto &KV : C)
    if (Base.at(KV.first) != KV.second)
      R.insert(KV.first + "=" + KV.second);
  return R;
}

// Seven names times eight languages give 56 styles. Both sides are whole sets, so a changed field
// that no table mentions fails just like a listed change that did not happen.
TEST(PredefinedStylesTest, EveryStyleForEveryLanguageMatchesTheTables) {
  const char *Names[] = {"OVRA",   "Google", "Chromium", "Mozilla",
                         "WebKit", "GNU",    "none"};
  for (const char *Name : Names) {
    for (LK Language : AllLanguages) {
      // A fresh target for each pair keeps settings of the previous style from leaking into the
      // next comparison.
      FormatStyle S = getOVRAStyle();
      ASSERT_TRUE(getPredefinedStyle(Name, Language, &S)) << Name;
      EXPECT_EQ(expectedDiff(Name, Language),
                styletest::diff(getOVRAStyle(), S))
          << Name << " for language " << static_cast<int>(Language);
    }
  }
}

TEST(PredefinedStylesTest, NamesMatchWithoutCaseAndOnlyWhole) {
  FormatStyle Google = getGoogleStyle(LK::Cpp);
  // Each spelling has to give the same style as getGoogleStyle, not merely be accepted.
  for (const char *Name : {"GOOGLE", "google", "Google", "gOoGlE"}) {
    FormatStyle S = getOVRAStyle();
    EXPECT_TRUE(getPredefinedStyle(Name, LK::Cpp, &S)) << Name;
    EXPECT_TRUE(styletest::diff(Google, S).empty()) << Name;
  }
  // Covers a mere prefix, a trailing blank, the empty name and words that are no style names; none
  // may match in part.
  for (const char *Name : {"goog", "google ", "", "ovra2", "file", "base"}) {
    FormatStyle S = getOVRAStyle();
    // The odd width acts as a marker: if a failing call wrote a style into S before giving up, 99
    // would be gone.
    S.IndentWidth = 99;
    EXPECT_FALSE(getPredefinedStyle(Name, LK::Cpp, &S)) << Name;
    EXPECT_EQ(99u, S.IndentWidth) << "style touched for " << Name;
  }
}

TEST(PredefinedStylesTest, ResultOverwritesTheWholeTarget) {
  // Lists of the previous content must not survive.
  FormatStyle S = getOVRAStyle();
  // Five entries are more than the three the base style has. Copying element by element over the
  // old list would leave "D" and "E" behind.
  S.ForEachMacros = {"A", "B", "C", "D", "E"};
  // The opposite case: an emptied list has to be filled again.
  S.RawStringFormats.clear();
  S.MacroBlockBegin = "BEGIN";
  ASSERT_TRUE(getPredefinedStyle("WebKit", LK::Java, &S));
  // The diff reports the values of its second argument, so the single entry allowed is the
  // requested language, here "Language=#2". Any leftover of the three changes above would add
  // another entry.
  EXPECT_TRUE(styletest::diff(getWebKitStyle(), S) ==
              std::set<std::string>{"Language=" + render(LK::Java)});
}

// Guards the two escapes that are easily mixed up when the pattern is edited. Counting from 0, the
// real tab is at index 11, inside the first bracket pair, while indexes 34 and 35 hold a backslash
// and a "t". Turning either into the other form changes the length from 46.
TEST(PredefinedStylesTest, JavaScriptPragmaPatternIsFortySixBytes) {
  const std::string P = getGoogleStyle(LK::JavaScript).CommentPragmas;
  EXPECT_EQ(46u, P.size());
  EXPECT_EQ('\t', P[11]);
  EXPECT_EQ("\\t", P.substr(34, 2));
}

} // namespace
