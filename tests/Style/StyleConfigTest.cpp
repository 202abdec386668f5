// Configuration text to style and back: the schema's keys and words, the
// multi-document rules, list merging, located reader errors and the dump.
#include "Style/Format.h"
#include "Style/yaml/SourceMgr.h"
#include "StyleTestHelpers.h"

#include "Foundation/raw_ostream.h"

#include "gtest/gtest.h"

using namespace tresk::format;
using styletest::render;

namespace {

using FS = FormatStyle;
using LK = FS::LanguageKind;

// Used by the round-trip test for the predefined styles; a language kind left out of this list is
// not checked there.
const LK AllLanguages[] = {LK::None, LK::Cpp,   LK::Java,   LK::JavaScript,
                           LK::ObjC, LK::Proto, LK::Marlic, LK::TextProto};

// Diagnostic callback for parseConfiguration. Context must point to a std::string, since the cast
// cannot check it; parse() passes the address of Parsed::Diagnostics. Colours are off because the
// tests compare the printed text character by character.
void captureDiagnostic(const ovra::SMDiagnostic &D, void *Context) {
  std::string &Out = *static_cast<std::string *>(Context);
  ovra::raw_string_ostream OS(Out);
  D.print(nullptr, OS, /*ShowColors=*/false);
}

// Everything one call of parseConfiguration produces. After a failure Style still holds the
// starting style, which the failure test relies on, and Diagnostics is empty when the error did
// not come from the reader.
struct Parsed {
  std::error_code EC;
  FormatStyle Style;
  std::string Diagnostics;
};

/// Parses Text for Language starting from Start (the base style for that
/// language when not given), collecting the reader's messages.
Parsed parse(const std::string &Text, LK Language = LK::Cpp,
             const FormatStyle *Start = nullptr) {
  Parsed P;
  if (Start) {
    // Language plays no part in this branch: the language carried by Start decides which documents
    // apply. A caller that passes Start has to set its Language first.
    P.Style = *Start;
  } else {
    P.Style = getOVRAStyle();
    // The language must be in the style before the call, because the parser picks the matching
    // document by it.
    P.Style.Language = Language;
  }
  // The style is both input and output: keys the text does not mention keep the values set above.
  P.EC = parseConfiguration(Text, &P.Style, captureDiagnostic, &P.Diagnostics);
  return P;
}

// The same start that parse() uses by default, for tests that need it as an expected value or as
// an explicit starting style.
FormatStyle baseFor(LK Language) {
  FormatStyle S = getOVRAStyle();
  S.Language = Language;
  return S;
}

TEST(StyleConfigTest, ParseErrorCategory) {
  const std::error_category &C = getParseCategory();
  // Error codes compare their category by address, so the category has to be one single object for
  // codes from different calls to be equal.
  EXPECT_EQ(&C, &getParseCategory());
  EXPECT_STREQ("tresk-format.parse_error", C.name());
  EXPECT_EQ("Success", C.message(0));
  EXPECT_EQ("Invalid argument", C.message(1));
  EXPECT_EQ("Unsuitable", C.message(2));
  // Numbers outside the known range, 3 and -1 here, are expected to give the text for success
  // rather than fail.
  EXPECT_EQ("Success", C.message(3));
  EXPECT_EQ("Success", C.message(-1));
  // Compiles only while ParseError converts implicitly to std::error_code; the tables below depend
  // on that conversion too.
  std::error_code EC = ParseError::Unsuitable;
  EXPECT_EQ(&C, &EC.category());
  // Success must have the value 0, because an error_code counts as "no error" only for 0. Callers
  // test the result in just that way.
  EXPECT_FALSE(std::error_code(ParseError::Success));
}

// Each case pairs a text with a function that builds the full expected style. All fields are
// compared, so a key that changes something besides its own field fails here.
TEST(StyleConfigTest, ParsedTextsGiveTheseStyles) {
  struct Case {
    const char *Text;
    LK Language;
    // A plain function pointer, so a case can name getOVRAStyle directly or use a lambda without
    // captures, and the style is built only when the case runs.
    FormatStyle (*Expected)();
  };
  const Case Cases[] = {
      // BasedOnStyle applies first wherever it stands.
      {"BasedOnStyle: google\nIndentWidth: 8\n", LK::Cpp,
       [] {
         FormatStyle S = getGoogleStyle(LK::Cpp);
         S.IndentWidth = 8;
         return S;
       }},
      {"IndentWidth: 8\nBasedOnStyle: Mozilla\n", LK::Cpp,
       [] {
         // The width stands before BasedOnStyle in the text. Applying the keys strictly in order
         // would let Mozilla replace the 8 again.
         FormatStyle S = getMozillaStyle();
         S.IndentWidth = 8;
         return S;
       }},
      {"{BasedOnStyle: Chromium}", LK::ObjC,
       [] { return getChromiumStyle(LK::ObjC); }},
      {"BasedOnStyle: ''\nIndentWidth: 3\n", LK::Cpp,
       [] {
         FormatStyle S = getOVRAStyle();
         S.IndentWidth = 3;
         return S;
       }},
      // Lists are read in place: the inherited tail survives.
      {"ForEachMacros: [FOO]\n", LK::Cpp,
       [] {
         // One item replaces only the first of the three inherited macros, giving FOO, Q_FOREACH,
         // BOOST_FOREACH. The empty list in the next case therefore changes nothing.
         FormatStyle S = getOVRAStyle();
         S.ForEachMacros[0] = "FOO";
         return S;
       }},
      {"ForEachMacros: []\n", LK::Cpp, getOVRAStyle},
      {"ForEachMacros:\n  - A\n  - B\n  - C\n  - D\n", LK::Cpp,
       [] {
         // Three items overwrite the inherited ones and the fourth makes the list longer.
         FormatStyle S = getOVRAStyle();
         S.ForEachMacros = {"A", "B", "C", "D"};
         return S;
       }},
      {"IncludeCategories:\n  - Regex: 'x'\n", LK::Cpp,
       [] {
         // Merging goes down into the entries: only Regex is replaced, and the first category
         // keeps its inherited priority of 2.
         FormatStyle S = getOVRAStyle();
         S.IncludeCategories[0].Regex = "x";
         return S;
       }},
      {"RawStringFormats:\n  - Delimiter: pb\n  - Delimiter: cc\n"
       "    BasedOnStyle: OVRA\n    Language: Cpp\n",
       LK::Cpp,
       [] {
         // The first item meets the inherited "pb" entry and leaves its other fields alone. The
         // second has no counterpart, so it is appended with just what the text says.
         FormatStyle S = getOVRAStyle();
         S.RawStringFormats.push_back({"cc", LK::Cpp, "OVRA"});
         return S;
       }},
      // Fold-ups of the older keys.
      {"AlwaysBreakAfterDefinitionReturnType: TopLevel\n", LK::Cpp,
       [] {
         // The older key sets its own field and also the newer one, where TopLevel becomes
         // TopLevelDefinitions because the older key spoke of definitions only.
         FormatStyle S = getOVRAStyle();
         S.AlwaysBreakAfterDefinitionReturnType =
             FS::DefinitionReturnTypeBreakingStyle::TopLevel;
         S.AlwaysBreakAfterReturnType =
             FS::ReturnTypeBreakingStyle::TopLevelDefinitions;
         return S;
       }},
      {"AlwaysBreakAfterDefinitionReturnType: true\n", LK::Cpp,
       [] {
         // Two steps work together: the alias "true" reads as All, and All then folds up to
         // AllDefinitions.
         FormatStyle S = getOVRAStyle();
         S.AlwaysBreakAfterDefinitionReturnType =
             FS::DefinitionReturnTypeBreakingStyle::All;
         S.AlwaysBreakAfterReturnType =
             FS::ReturnTypeBreakingStyle::AllDefinitions;
         return S;
       }},
      {"AlwaysBreakAfterDefinitionReturnType: TopLevel\n"
       "AlwaysBreakAfterReturnType: All\n",
       LK::Cpp,
       [] {
         // When the newer key is given as well, its value stands and the fold-up must not replace
         // it.
         FormatStyle S = getOVRAStyle();
         S.AlwaysBreakAfterDefinitionReturnType =
             FS::DefinitionReturnTypeBreakingStyle::TopLevel;
         S.AlwaysBreakAfterReturnType = FS::ReturnTypeBreakingStyle::All;
         return S;
       }},
      {"BreakConstructorInitializersBeforeComma: true\n", LK::Cpp,
       [] {
         // The older key is a boolean, which the newer enumeration expresses as BeforeComma.
         FormatStyle S = getOVRAStyle();
         S.BreakConstructorInitializers =
             FS::ConstructorInitializerBreakingStyle::BeforeComma;
         return S;
       }},
      {"BreakConstructorInitializersBeforeComma: true\n"
       "BreakConstructorInitializers: AfterColon\n",
       LK::Cpp,
       [] {
         // An explicit AfterColon wins over the older boolean, so the fold-up may act only where
         // the newer key has not set another value.
         FormatStyle S = getOVRAStyle();
         S.BreakConstructorInitializers =
             FS::ConstructorInitializerBreakingStyle::AfterColon;
         return S;
       }},
      // Legacy keys, alone and beside their successors.
      {"PointerBindsToType: true\n", LK::Cpp,
       [] {
         // The boolean is taken as an alias word of PointerAlignment, where "true" means Left. In
         // the next case the successor is present too and its Right wins.
         FormatStyle S = getOVRAStyle();
         S.PointerAlignment = FS::PointerAlignmentStyle::Left;
         return S;
       }},
      {"PointerBindsToType: true\nPointerAlignment: Right\n", LK::Cpp,
       getOVRAStyle},
      {"AlignEscapedNewlinesLeft: true\nDerivePointerBinding: true\n"
       "IndentFunctionDeclarationAfterType: true\n"
       "SpaceAfterControlStatementKeyword: false\n",
       LK::Cpp,
       [] {
         // Each legacy key hands its value to a field with another name. The last one turns
         // "false" into Never, as the alias of SpaceBeforeParens does.
         FormatStyle S = getOVRAStyle();
         S.AlignEscapedNewlines = FS::EscapedNewlineAlignmentStyle::Left;
         S.DerivePointerAlignment = true;
         S.IndentWrappedFunctionNames = true;
         S.SpaceBeforeParens = FS::SpaceBeforeParensOptions::Never;
         return S;
       }},
      // Alias words.
      {"UseTab: true\nStandard: C++03\nAllowShortFunctionsOnASingleLine: "
       "false\nBreakBeforeBinaryOperators: true\nAlignAfterOpenBracket: "
       "false\n",
       LK::Cpp,
       [] {
         FormatStyle S = getOVRAStyle();
         S.UseTab = FS::UseTabStyle::Always;
         S.Standard = FS::LanguageStandard::Cpp03;
         S.AllowShortFunctionsOnASingleLine = FS::ShortFunctionStyle::None;
         S.BreakBeforeBinaryOperators = FS::BinaryOperatorStyle::All;
         S.AlignAfterOpenBracket = FS::BracketAlignmentStyle::DontAlign;
         return S;
       }},
      // Nested mapping; scalars of every kind.
      {"BraceWrapping:\n  AfterEnum: true\n  SplitEmptyRecord: false\n"
       "AccessModifierOffset: -4\nPenaltyExcessCharacter: 0x10\n"
       "CommentPragmas: '^ KEEP'\n",
       LK::Cpp,
       [] {
         // The nested mapping changes two flags and leaves the others as inherited. Numbers may be
         // hexadecimal, so 0x10 is 16, and the access modifier offset may be negative.
         FormatStyle S = getOVRAStyle();
         S.BraceWrapping.AfterEnum = true;
         S.BraceWrapping.SplitEmptyRecord = false;
         S.AccessModifierOffset = -4;
         S.PenaltyExcessCharacter = 16;
         S.CommentPragmas = "^ KEEP";
         return S;
       }},
      // Several documents: a first one without Language supplies defaults.
      {"IndentWidth: 4\n---\nLanguage: JavaScript\nColumnLimit: 100\n",
       LK::JavaScript,
       [] {
         // Both documents contribute: the width of 4 comes from the defaults, the limit of 100
         // from the JavaScript document laid over them.
         FormatStyle S = baseFor(LK::JavaScript);
         S.IndentWidth = 4;
         S.ColumnLimit = 100;
         return S;
       }},
      {"IndentWidth: 4\n---\nLanguage: JavaScript\nColumnLimit: 100\n", LK::Cpp,
       [] {
         // Same text, but no document for Cpp: the defaults alone are enough for success, and the
         // limit of 100 meant for JavaScript must not show up.
         FormatStyle S = getOVRAStyle();
         S.IndentWidth = 4;
         return S;
       }},
      {"IndentWidth: 4\n---\nLanguage: JavaScript\nColumnLimit: 100\n",
       LK::Java,
       [] {
         // As for Cpp, and the language stays the requested Java even though the defaults name
         // none.
         FormatStyle S = baseFor(LK::Java);
         S.IndentWidth = 4;
         return S;
       }},
      {"---\nLanguage: Java\nIndentWidth: 1\n---\nLanguage: Cpp\n"
       "IndentWidth: 6\n...\n",
       LK::Cpp,
       [] {
         // Here the first document names a language, so it supplies no defaults; its width of 1
         // must not reach the Cpp style.
         FormatStyle S = getOVRAStyle();
         S.IndentWidth = 6;
         return S;
       }},
      {"Language: Cpp\n", LK::Cpp, getOVRAStyle},
      // A document's own Language survives its BasedOnStyle: were it
      // replaced by the requested one, the two documents would clash.
      {"Language: JavaScript\nBasedOnStyle: Google\n---\nLanguage: Cpp\n"
       "IndentWidth: 5\n",
       LK::Cpp,
       [] {
         FormatStyle S = getOVRAStyle();
         S.IndentWidth = 5;
         return S;
       }},
      {"Language: JavaScript\nBasedOnStyle: Google\n---\nLanguage: Cpp\n"
       "IndentWidth: 5\n",
       LK::JavaScript, [] { return getGoogleStyle(LK::JavaScript); }},
  };
  for (const Case &C : Cases) {
    Parsed P = parse(C.Text, C.Language);
    EXPECT_FALSE(P.EC) << C.Text << ": " << P.EC.message();
    // Success must also be silent: a message printed along with a good result counts as a failure.
    EXPECT_EQ("", P.Diagnostics) << C.Text;
    // Comparing with an empty set, rather than asking for emptiness, makes a failure list the
    // fields that differ.
    EXPECT_EQ(std::set<std::string>(), styletest::diff(C.Expected(), P.Style))
        << C.Text;
  }
}

/// The value written for Key in a dump, without the padding.
std::string dumpedValue(const std::string &Dump, const std::string &Key) {
  // The leading newline and the colon tie the match to a whole key at the start of a line, so
  // neither a longer key nor an indented nested one is found. The first key is found as well,
  // because a dump begins with a "---" line.
  const std::string Needle = "\n" + Key + ":";
  size_t Pos = Dump.find(Needle);
  if (Pos == std::string::npos)
    return "<missing>";
  // Skips the padding only. From "UseTab:          Never" this returns "Never"; for a list key the
  // search stops at the newline and the result is empty.
  Pos = Dump.find_first_not_of(' ', Pos + Needle.size());
  return Dump.substr(Pos, Dump.find('\n', Pos) - Pos);
}

// Checks three things for each word: that it is read, that it gives the expected number, and that
// the dump writes the preferred word for that number.
TEST(StyleConfigTest, EveryEnumerationWordReadsAndWritesItsValue) {
  // From the word table: word, the value read (record numbering), and the
  // word written back (null: the same word).
  struct Case {
    const char *Key;
    const char *Word;
    int Value;
    const char *Written;
  };
  // The numbers follow the declarations of the enumerations, not the order of the words: for short
  // functions InlineOnly is 1, Empty 2, Inline 3 and All 4. Reordering an enumeration breaks rows
  // here even if all words still read correctly. What "true" means also varies by key:
  // ControlStatements for SpaceBeforeParens, but Always for UseTab. Language has no row for 0, the
  // value of None.
  const Case Cases[] = {
      {"Language", "Cpp", 1, nullptr},
      {"Language", "Java", 2, nullptr},
      {"Language", "JavaScript", 3, nullptr},
      {"Language", "ObjC", 4, nullptr},
      {"Language", "Proto", 5, nullptr},
      {"Language", "Marlic", 6, nullptr},
      {"Language", "TextProto", 7, nullptr},
      {"AlignEscapedNewlines", "DontAlign", 0, nullptr},
      {"AlignEscapedNewlines", "Left", 1, nullptr},
      {"AlignEscapedNewlines", "Right", 2, nullptr},
      {"AlignEscapedNewlines", "true", 1, "Left"},
      {"AlignEscapedNewlines", "false", 2, "Right"},
      {"PointerAlignment", "Middle", 2, nullptr},
      {"PointerAlignment", "Left", 0, nullptr},
      {"PointerAlignment", "Right", 1, nullptr},
      {"PointerAlignment", "true", 0, "Left"},
      {"PointerAlignment", "false", 1, "Right"},
      {"SpaceBeforeParens", "Never", 0, nullptr},
      {"SpaceBeforeParens", "ControlStatements", 1, nullptr},
      {"SpaceBeforeParens", "Always", 2, nullptr},
      {"SpaceBeforeParens", "false", 0, "Never"},
      {"SpaceBeforeParens", "true", 1, "ControlStatements"},
      {"AlignAfterOpenBracket", "Align", 0, nullptr},
      {"AlignAfterOpenBracket", "DontAlign", 1, nullptr},
      {"AlignAfterOpenBracket", "AlwaysBreak", 2, nullptr},
      {"AlignAfterOpenBracket", "true", 0, "Align"},
      {"AlignAfterOpenBracket", "false", 1, "DontAlign"},
      {"AllowShortFunctionsOnASingleLine", "None", 0, nullptr},
      {"AllowShortFunctionsOnASingleLine", "false", 0, "None"},
      {"AllowShortFunctionsOnASingleLine", "All", 4, nullptr},
      {"AllowShortFunctionsOnASingleLine", "true", 4, "All"},
      {"AllowShortFunctionsOnASingleLine", "Inline", 3, nullptr},
      {"AllowShortFunctionsOnASingleLine", "InlineOnly", 1, nullptr},
      {"AllowShortFunctionsOnASingleLine", "Empty", 2, nullptr},
      {"AlwaysBreakAfterDefinitionReturnType", "None", 0, nullptr},
      {"AlwaysBreakAfterDefinitionReturnType", "All", 1, nullptr},
      {"AlwaysBreakAfterDefinitionReturnType", "TopLevel", 2, nullptr},
      {"AlwaysBreakAfterDefinitionReturnType", "false", 0, "None"},
      {"AlwaysBreakAfterDefinitionReturnType", "true", 1, "All"},
      {"AlwaysBreakAfterReturnType", "None", 0, nullptr},
      {"AlwaysBreakAfterReturnType", "All", 1, nullptr},
      {"AlwaysBreakAfterReturnType", "TopLevel", 2, nullptr},
      {"AlwaysBreakAfterReturnType", "TopLevelDefinitions", 4, nullptr},
      {"AlwaysBreakAfterReturnType", "AllDefinitions", 3, nullptr},
      {"BreakBeforeBinaryOperators", "All", 2, nullptr},
      {"BreakBeforeBinaryOperators", "true", 2, "All"},
      {"BreakBeforeBinaryOperators", "None", 0, nullptr},
      {"BreakBeforeBinaryOperators", "false", 0, "None"},
      {"BreakBeforeBinaryOperators", "NonAssignment", 1, nullptr},
      {"BreakBeforeBraces", "Attach", 0, nullptr},
      {"BreakBeforeBraces", "Linux", 1, nullptr},
      {"BreakBeforeBraces", "Mozilla", 2, nullptr},
      {"BreakBeforeBraces", "Stroustrup", 3, nullptr},
      {"BreakBeforeBraces", "Allman", 4, nullptr},
      {"BreakBeforeBraces", "GNU", 5, nullptr},
      {"BreakBeforeBraces", "WebKit", 6, nullptr},
      {"BreakBeforeBraces", "Custom", 7, nullptr},
      {"BreakConstructorInitializers", "BeforeColon", 0, nullptr},
      {"BreakConstructorInitializers", "BeforeComma", 1, nullptr},
      {"BreakConstructorInitializers", "AfterColon", 2, nullptr},
      {"IncludeBlocks", "Preserve", 0, nullptr},
      {"IncludeBlocks", "Merge", 1, nullptr},
      {"IncludeBlocks", "Regroup", 2, nullptr},
      {"IndentPPDirectives", "None", 0, nullptr},
      {"IndentPPDirectives", "AfterHash", 1, nullptr},
      {"JavaScriptQuotes", "Leave", 0, nullptr},
      {"JavaScriptQuotes", "Single", 1, nullptr},
      {"JavaScriptQuotes", "Double", 2, nullptr},
      {"NamespaceIndentation", "None", 0, nullptr},
      {"NamespaceIndentation", "Inner", 1, nullptr},
      {"NamespaceIndentation", "All", 2, nullptr},
      {"Standard", "Cpp03", 0, nullptr},
      {"Standard", "C++03", 0, "Cpp03"},
      {"Standard", "Cpp11", 1, nullptr},
      {"Standard", "C++11", 1, "Cpp11"},
      {"Standard", "Auto", 2, nullptr},
      {"UseTab", "Never", 0, nullptr},
      {"UseTab", "false", 0, "Never"},
      {"UseTab", "Always", 3, nullptr},
      {"UseTab", "true", 3, "Always"},
      {"UseTab", "ForIndentation", 1, nullptr},
      {"UseTab", "ForContinuationAndIndentation", 2, nullptr},
  };
  for (const Case &C : Cases) {
    const std::string Key = C.Key;
    // A document naming a language is read only for that language.
    const LK Language = Key == "Language" ? static_cast<LK>(C.Value) : LK::Cpp;
    // For the Language key the request follows the word under test; asking for Cpp with "Language:
    // Java" would end as Unsuitable.
    Parsed P = parse(Key + ": " + C.Word + "\n", Language);
    // Nothing after a failed read is worth comparing, so this check ends the whole test and prints
    // the reader's message.
    ASSERT_FALSE(P.EC) << Key << ": " << C.Word << "\n" << P.Diagnostics;
    // Enumeration fields are rendered as "#" and their number, for example "#3" for UseTab:
    // Always. A key that fields() does not know gives an empty string here and so fails the
    // comparison.
    EXPECT_EQ("#" + std::to_string(C.Value), styletest::fields(P.Style)[Key])
        << Key << ": " << C.Word;
    // This is where aliases show: "C++03" reads as 0 and must come back as "Cpp03".
    EXPECT_EQ(C.Written ? C.Written : C.Word,
              dumpedValue(configurationAsText(P.Style), Key))
        << Key << ": " << C.Word;
  }
}

// Checks the code, the exact message and that the caller's style is unchanged for each kind of
// failure.
TEST(StyleConfigTest, FailuresLeaveTheStyleAndSayWhy) {
  struct Case {
    const char *Text;
    std::error_code Code;
    const char *Diagnostics; // a trailing '*' compares the prefix only
  };
  // Errors found by the reader carry the generic invalid_argument code, which is not equal to
  // ParseError::InvalidArgument because the categories differ. The two must not be swapped in the
  // table.
  const std::error_code Reader =
      std::make_error_code(std::errc::invalid_argument);
  // The rows without a message are rejected by the document rules: blank text, two documents for
  // one language, or a missing Language in any document but the first. A text with only a comment
  // is Unsuitable, not invalid. Columns count from 1 and point at the value, also for an unknown
  // key: "NoSuchKey: 1" is reported at column 12. The number 4294967296 is 2 to the power of 32,
  // one more than 32 unsigned bits can hold, and gets a different message from -1.
  const Case Cases[] = {
      {"", ParseError::InvalidArgument, ""},
      {" \t\n\v\f\r", ParseError::InvalidArgument, ""},
      {"# only a comment\n", ParseError::Unsuitable, ""},
      {"Language: JavaScript\n", ParseError::Unsuitable, ""},
      {"Language: Cpp\n---\nLanguage: Cpp\n", ParseError::InvalidArgument, ""},
      {"IndentWidth: 1\n---\nIndentWidth: 2\n", ParseError::InvalidArgument,
       ""},
      {"Language: Java\n---\nIndentWidth: 2\n", ParseError::InvalidArgument,
       ""},
      {"IndentWidth: 4\nNoSuchKey: 1\n", Reader,
       "YAML:2:12: error: unknown key 'NoSuchKey'\n"
       "NoSuchKey: 1\n"
       "           ^\n"},
      {"UseTab: Sometimes\n", Reader,
       "YAML:1:9: error: unknown enumerated scalar\n"
       "UseTab: Sometimes\n"
       "        ^~~~~~~~~\n"},
      // Enumeration words and booleans are case-sensitive.
      {"Language: cpp\n", Reader,
       "YAML:1:11: error: unknown enumerated scalar\n"
       "Language: cpp\n"
       "          ^~~\n"},
      {"DisableFormat: True\n", Reader,
       "YAML:1:16: error: invalid boolean\n"
       "DisableFormat: True\n"
       "               ^~~~\n"},
      {"IndentWidth: abc\n", Reader,
       "YAML:1:14: error: invalid number\n"
       "IndentWidth: abc\n"
       "             ^~~\n"},
      {"IndentWidth: -1\n", Reader,
       "YAML:1:14: error: invalid number\n"
       "IndentWidth: -1\n"
       "             ^~\n"},
      {"ColumnLimit: 4294967296\n", Reader,
       "YAML:1:14: error: out of range number\n"
       "ColumnLimit: 4294967296\n"
       "             ^~~~~~~~~~\n"},
      {"BraceWrapping: 3\n", Reader,
       "YAML:1:16: error: not a mapping\n"
       "BraceWrapping: 3\n"
       "               ^\n"},
      {"ForEachMacros: FOO\n", Reader,
       "YAML:1:16: error: not a sequence\n"
       "ForEachMacros: FOO\n"
       "               ^~~\n"},
      {"BasedOnStyle: Nope\n", Reader,
       "YAML:1:1: error: Unknown value for BasedOnStyle: Nope\n"
       "BasedOnStyle: Nope\n"
       "^*"},
      // The second document's error stops the stream.
      {"Language: Cpp\n---\nLanguage: Java\nTabWidth: x\n", Reader,
       "YAML:4:11: error: invalid number\n"
       "TabWidth: x\n"
       "          ^\n"},
  };
  for (const Case &C : Cases) {
    FormatStyle Start = getOVRAStyle();
    // A marker that differs from every width in the texts. "IndentWidth: 4" followed by an unknown
    // key must leave 99, so keys read before the error may not reach the caller's style.
    Start.IndentWidth = 99;
    Parsed P = parse(C.Text, LK::Cpp, &Start);
    // Equality includes the category, so this tells a reader error from one raised by the document
    // rules.
    EXPECT_EQ(C.Code, P.EC) << C.Text << ": " << P.EC.message();
    std::string Expected = C.Diagnostics;
    // An empty expectation demands that no message was printed at all, and back() may not be
    // called on an empty string, hence the order of the two tests.
    if (!Expected.empty() && Expected.back() == '*') {
      // Without the star, the rest is compared with an equally long start of the message. For the
      // unknown base style this leaves the length of the underline open.
      Expected.pop_back();
      EXPECT_EQ(Expected, P.Diagnostics.substr(0, Expected.size())) << C.Text;
    } else {
      EXPECT_EQ(Expected, P.Diagnostics) << C.Text;
    }
    // Compares the whole style with the starting one, not just the marker.
    EXPECT_TRUE(styletest::diff(Start, P.Style).empty()) << C.Text;
  }
}

TEST(StyleConfigTest, StrayClosersAtTopLevelAreErrors) {
  // Each must end with an error instead of looping or being ignored.
  for (const char *Text : {"{IndentWidth: 4}}", "{IndentWidth: 4},", "]",
                           "IndentWidth: 4\n...\n]\n", "}\n"}) {
    Parsed P = parse(Text);
    EXPECT_TRUE(bool(P.EC)) << Text;
    // Unsuitable would mean that the text was read to its end and merely held nothing for Cpp. A
    // stray closer has to be reported as a syntax error instead, with a message.
    EXPECT_NE(std::error_code(ParseError::Unsuitable), P.EC) << Text;
    EXPECT_NE("", P.Diagnostics) << Text;
  }
}

// Fixes the written form itself, padding included, since the round-trip tests would pass with any
// layout the reader accepts.
TEST(StyleConfigTest, DumpLayout) {
  const std::string Dump = configurationAsText(getOVRAStyle());
  // Position 0 ties the match to the start of the dump. Values begin after 17 characters:
  // "Language:" has 9 and gets 8 blanks, "UseTab:" has 7 and gets 10. A key too long for that,
  // such as AccessModifierOffset, is followed by a single blank.
  EXPECT_EQ(0u, Dump.find("---\n"
                          "Language:        Cpp\n"
                          "# BasedOnStyle:  OVRA\n"
                          "AccessModifierOffset: -2\n"
                          "AlignAfterOpenBracket: Align\n"))
      << Dump;
  // This older boolean is still written, unlike the legacy keys checked further down.
  EXPECT_NE(std::string::npos,
            Dump.find("\nBreakConstructorInitializersBeforeComma: false\n"));
  // The padding is written after a list key as well, so the blanks before the line break belong to
  // the expected text.
  EXPECT_NE(std::string::npos,
            Dump.find("\nForEachMacros:   \n  - foreach\n  - Q_FOREACH\n"
                      "  - BOOST_FOREACH\n"));
  EXPECT_NE(std::string::npos,
            Dump.find("\nIncludeCategories: \n"
                      "  - Regex:           '^\"(ovra|ovra-c|tresk|tresk-c)/'\n"
                      "    Priority:        2\n"));
  EXPECT_NE(std::string::npos, Dump.find("\nUseTab:          Never\n...\n"));
  // The end marker with its newline is 4 characters long and must be the very last thing in the
  // dump.
  EXPECT_EQ(Dump.size() - 4, Dump.rfind("...\n"));
  // Legacy and reading-only keys are never written.
  for (const char *Key : {"BasedOnStyle:", "PointerBindsToType",
                          "DerivePointerBinding", "AlignEscapedNewlinesLeft"})
    EXPECT_EQ(std::string::npos, Dump.find(std::string("\n") + Key)) << Key;

  FormatStyle S = getOVRAStyle();
  S.SortIncludes = false; // equality ignores it
  EXPECT_NE(std::string::npos,
            configurationAsText(S).find("\n# BasedOnStyle:  OVRA\n"));
  // With 100 columns the style equals no predefined one for Cpp, so the comment naming a base must
  // disappear.
  S.ColumnLimit = 100;
  EXPECT_EQ(std::string::npos, configurationAsText(S).find("# BasedOnStyle"));

  // The first equal predefined style is named.
  EXPECT_NE(std::string::npos, configurationAsText(getGoogleStyle(LK::Java))
                                   .find("\n# BasedOnStyle:  Google\n"));
  // Chromium is built on Google but differs from it for Cpp, so the search must go past Google and
  // not settle for a near match.
  EXPECT_NE(std::string::npos, configurationAsText(getChromiumStyle(LK::Cpp))
                                   .find("\n# BasedOnStyle:  Chromium\n"));
  // Alias words are written in their first spelling.
  Parsed P = parse("UseTab: true\nStandard: C++03\n");
  ASSERT_FALSE(P.EC);
  const std::string Written = configurationAsText(P.Style);
  EXPECT_NE(std::string::npos, Written.find("\nUseTab:          Always\n"));
  EXPECT_NE(std::string::npos, Written.find("\nStandard:        Cpp03\n"));
  // Empty lists are left out.
  S = getOVRAStyle();
  // Leaving the key out loses nothing on reading, because an empty list in the text would keep the
  // inherited entries too.
  S.ForEachMacros.clear();
  EXPECT_EQ(std::string::npos, configurationAsText(S).find("ForEachMacros"));
}

TEST(StyleConfigTest, DumpExpandsBracePresets) {
  FormatStyle S = getOVRAStyle();
  // Only the preset is changed; the single brace flags in S still have their base values. The
  // "true" entries expected below can therefore come only from expanding the preset while dumping.
  S.BreakBeforeBraces = FS::BraceBreakingStyle::Allman;
  const std::string Dump = configurationAsText(S);
  EXPECT_NE(std::string::npos,
            Dump.find("\nBraceWrapping:   \n  AfterClass:      true\n"
                      "  AfterControlStatement: true\n"));
  // The preset does not simply switch everything on, so a flag that must be false is checked too.
  EXPECT_NE(std::string::npos, Dump.find("\n  AfterUnion:      false\n"));
}

/// Dumps S, reads the text back over the base style for S's language and
/// checks that every field (not only those equality compares) survived.
void expectRoundTrip(const FormatStyle &S, const std::string &What) {
  // The dump is the only link between the two styles, so a field that it omits or that the reader
  // misreads comes back with its base value and shows up in the diff.
  const std::string Text = configurationAsText(S);
  // The starting style needs the same language as S, or the Language line in the dump would make
  // the document unsuitable.
  FormatStyle Start = baseFor(S.Language);
  Parsed P = parse(Text, S.Language, &Start);
  // A fatal check in a helper leaves only the helper; the calling loop goes on with its next
  // style.
  ASSERT_FALSE(P.EC) << What << ": " << P.EC.message() << "\n"
                     << P.Diagnostics << Text;
  // The dump writes the brace flags of a preset in full, so the text reads back as the expanded
  // style. Comparing with S itself would report those flags for presets such as GNU.
  EXPECT_EQ(std::set<std::string>(), styletest::diff(expandPresets(S), P.Style))
      << What << "\n"
      << Text;
}

// Covers all 56 pairs of name and language, including "none", whose switches matter only if the
// dump writes them.
TEST(StyleConfigTest, EveryPredefinedStyleRoundTrips) {
  for (const char *Name :
       {"OVRA", "Google", "Chromium", "Mozilla", "WebKit", "GNU", "none"}) {
    for (LK Language : AllLanguages) {
      FormatStyle S = getOVRAStyle();
      ASSERT_TRUE(getPredefinedStyle(Name, Language, &S));
      expectRoundTrip(S, std::string(Name) + " for language " +
                             std::to_string(static_cast<int>(Language)));
    }
  }
}

TEST(StyleConfigTest, AwkwardStringsRoundTrip) {
  // Strings that plain YAML text would change or reject: line breaks, outer blanks, leading
  // indicators, " #" and ": " inside, words and numbers that look like other types, control
  // characters and UTF-8 bytes. The writer has to quote or escape where needed, and the reader has
  // to undo it exactly.
  const char *Texts[] = {
      "",
      "a\nb",
      "line\r\nend",
      "- item",
      "-\titem",
      "-",
      "? key",
      ": value",
      "#comment",
      "a #b",
      "a: b",
      "'q'",
      "\"dq\"",
      " lead",
      "trail ",
      "\ttab",
      "true",
      "Null",
      "~",
      "-3",
      "+7",
      "0x1F",
      "007",
      "1e5",
      ".inf",
      "{a}",
      "[b]",
      "*star",
      "&amp",
      "!tag",
      "%pct",
      "@at",
      "`tick",
      "|pipe",
      ">gt",
      "a,b",
      ",lead",
      "\xc3\xa9t\xc3\xa9",
      "\x01",
      "back\\slash",
      "^ IWYU pragma:",
      "(taze:|^/[ \t]*<|(@[A-Za-z_0-9-]+[ \\t]*{)|@see)",
  };
  for (const char *T : Texts) {
    FormatStyle S = getOVRAStyle();
    // The same text is put into different positions: a value at top level, a list item, and fields
    // of mappings within a list. Quoting rules depend on the position, so one place would not be
    // enough.
    S.CommentPragmas = T;
    S.MacroBlockBegin = T;
    // As long as the inherited lists, whose tails would otherwise survive.
    S.ForEachMacros = {T, "after", "more"};
    S.IncludeCategories = {{T, 5}, {"a", 1}, {"b", 2}};
    S.RawStringFormats = {{T, LK::Cpp, T}};
    // The text is part of the label because expectRoundTrip cannot tell which case called it.
    expectRoundTrip(S, std::string("text '") + T + "'");
  }
}

TEST(StyleConfigTest, EntriesWithoutLanguageRoundTrip) {
  // A raw-string entry added without a language has LanguageKind None.
  Parsed P = parse("RawStringFormats:\n  - Delimiter: a\n  - Delimiter: b\n");
  ASSERT_FALSE(P.EC) << P.Diagnostics;
  // The first item overwrites the inherited entry; the second is new and has nothing to inherit a
  // language from.
  ASSERT_EQ(2u, P.Style.RawStringFormats.size());
  EXPECT_EQ(LK::None, P.Style.RawStringFormats[1].Language);
  expectRoundTrip(P.Style, "raw-string entry without language");

  // Also when the entry sits where the starting style has one with a
  // language.
  FormatStyle S = getOVRAStyle();
  // This entry lands on one that has a language in the starting style. If the dump left out the
  // None, the reader would keep the inherited language and the round trip would fail.
  S.RawStringFormats = {{"x", LK::None, ""}};
  expectRoundTrip(S, "first entry without language");
}

// Shows the limit of a dump: read over a longer list it replaces entries by position and does not
// shorten the list. Three written macros cover a, b and c, while d and e remain.
TEST(StyleConfigTest, DumpedListsKeepLongerInheritedTails) {
  FormatStyle Start = getOVRAStyle();
  Start.ForEachMacros = {"a", "b", "c", "d", "e"};
  Parsed P = parse(configurationAsText(getOVRAStyle()), LK::Cpp, &Start);
  ASSERT_FALSE(P.EC);
  // The extra parentheses are needed because the preprocessor would otherwise split the macro
  // argument at the commas inside the braces.
  EXPECT_EQ((std::vector<std::string>{"foreach", "Q_FOREACH", "BOOST_FOREACH",
                                      "d", "e"}),
            P.Style.ForEachMacros);
}

} // namespace
