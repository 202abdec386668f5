//===- PredefinedStyles.cpp - The named styles ---------------------------===//
//
// Every named style is the base style with a few changes; each call builds
// a fresh record, nothing is cached.
//
//===----------------------------------------------------------------------===//

#include "Style/Format.h"

namespace tresk {
namespace format {

using FS = FormatStyle;
using LK = FormatStyle::LanguageKind;

// Not a name that getPredefinedStyle knows: it returns false for "file", so a caller has to deal
// with this value before looking up a named style.
const char *DefaultFormatStyle = "file";
// Has to remain a name that getPredefinedStyle accepts; this one selects the base style.
const char *DefaultFallbackStyle = "OVRA";

// Takes the base style, applies the changes shared by the languages, then adjusts single languages
// in the switch. That order matters: the Java case sets SpacesBeforeTrailingComments from 2 back
// to 1 and turns short if statements off again, which the shared block would undo if it ran later.
FormatStyle getGoogleStyle(LK Language) {
  // TextProto is the Proto style under another tag. The call recurses once, since Proto does not
  // enter this branch, and the tag is then put back so that a direct caller does not get a style
  // labelled Proto.
  if (Language == LK::TextProto) {
    FormatStyle S = getGoogleStyle(LK::Proto);
    S.Language = LK::TextProto;
    return S;
  }

  FormatStyle S = getOVRAStyle();
  S.Language = Language;
  S.AccessModifierOffset = -1;
  S.AlignEscapedNewlines = FS::EscapedNewlineAlignmentStyle::Left;
  S.AllowShortIfStatementsOnASingleLine = true;
  S.AllowShortLoopsOnASingleLine = true;
  S.AlwaysBreakBeforeMultilineStrings = true;
  S.AlwaysBreakTemplateDeclarations = true;
  S.ConstructorInitializerAllOnOneLineOrOnePerLine = true;
  S.DerivePointerAlignment = true;
  // <stdio.h> fits the second, third and last patterns, while <vector> has no .h and fits only the
  // last two.
  S.IncludeCategories = {
      {"^<ext/.*\\.h>", 2}, {"^<.*\\.h>", 1}, {"^<.*", 2}, {".*", 3}};
  S.IncludeIsMainRegex = "([-_](test|unittest))?$";
  S.IndentCaseLabels = true;
  S.KeepEmptyLinesAtTheStartOfBlocks = false;
  S.ObjCSpaceBeforeProtocolList = false;
  S.PenaltyBreakBeforeFirstCallParameter = 1;
  S.PenaltyReturnTypeOnItsOwnLine = 200;
  S.PointerAlignment = FS::PointerAlignmentStyle::Left;
  S.SpacesBeforeTrailingComments = 2;
  S.Standard = FS::LanguageStandard::Auto;

  switch (Language) {
  case LK::Java:
    S.AlignAfterOpenBracket = FS::BracketAlignmentStyle::DontAlign;
    S.AlignOperands = false;
    S.AlignTrailingComments = false;
    S.AllowShortFunctionsOnASingleLine = FS::ShortFunctionStyle::Empty;
    S.AllowShortIfStatementsOnASingleLine = false;
    S.AlwaysBreakBeforeMultilineStrings = false;
    S.BreakBeforeBinaryOperators = FS::BinaryOperatorStyle::NonAssignment;
    S.ColumnLimit = 100;
    S.SpaceAfterCStyleCast = true;
    S.SpacesBeforeTrailingComments = 1;
    break;
  case LK::JavaScript:
    S.AlignAfterOpenBracket = FS::BracketAlignmentStyle::AlwaysBreak;
    S.AlignOperands = false;
    S.AllowShortFunctionsOnASingleLine = FS::ShortFunctionStyle::Empty;
    S.AlwaysBreakBeforeMultilineStrings = false;
    S.BreakBeforeTernaryOperators = false;
    S.CommentPragmas = "(taze:|^/[ \t]*<|(@[A-Za-z_0-9-]+[ \\t]*{)|@see)";
    S.JavaScriptQuotes = FS::StringQuoteStyle::Single;
    S.JavaScriptWrapImports = false;
    S.MaxEmptyLinesToKeep = 3;
    S.NamespaceIndentation = FS::NamespaceIndentStyle::All;
    S.SpacesInContainerLiterals = false;
    break;
  case LK::ObjC:
    S.ColumnLimit = 100;
    break;
  case LK::Proto:
    S.AllowShortFunctionsOnASingleLine = FS::ShortFunctionStyle::None;
    S.SpacesInContainerLiterals = false;
    break;
  // These languages keep the shared settings. TextProto has already returned above and is named
  // only so that the switch needs no default.
  case LK::None:
  case LK::Cpp:
  case LK::Marlic:
  case LK::TextProto:
    break;
  }
  return S;
}

// Layers its changes on the Google style for the same language, so Google's per-language settings
// come through unless replaced. The last branch takes all languages but JavaScript and Java,
// including Proto and TextProto, whose short-function setting goes from Google's None to Inline.
FormatStyle getChromiumStyle(LK Language) {
  FormatStyle S = getGoogleStyle(Language);
  if (Language == LK::JavaScript) {
    S.AllowShortIfStatementsOnASingleLine = false;
    S.AllowShortLoopsOnASingleLine = false;
  } else if (Language == LK::Java) {
    // Turns back on what Google's Java case has just turned off.
    S.AllowShortIfStatementsOnASingleLine = true;
    S.BreakAfterJavaFieldAnnotations = true;
    S.ContinuationIndentWidth = 8;
    S.IndentWidth = 4;
  } else {
    S.AllowAllParametersOfDeclarationOnNextLine = false;
    S.AllowShortFunctionsOnASingleLine = FS::ShortFunctionStyle::Inline;
    S.AllowShortIfStatementsOnASingleLine = false;
    S.AllowShortLoopsOnASingleLine = false;
    S.BinPackParameters = false;
    S.DerivePointerAlignment = false;
    // Google raises ObjC to 100 columns. The other languages in this branch already have the base
    // limit of 80.
    if (Language == LK::ObjC)
      S.ColumnLimit = 80;
  }
  return S;
}

FormatStyle getMozillaStyle() {
  FormatStyle S = getOVRAStyle();
  S.AllowAllParametersOfDeclarationOnNextLine = false;
  S.AllowShortFunctionsOnASingleLine = FS::ShortFunctionStyle::Inline;
  S.AlwaysBreakAfterDefinitionReturnType =
      FS::DefinitionReturnTypeBreakingStyle::TopLevel;
  // As this is not None, the YAML mapping leaves it alone; with None there, the older setting
  // above would turn it into TopLevelDefinitions.
  S.AlwaysBreakAfterReturnType = FS::ReturnTypeBreakingStyle::TopLevel;
  S.AlwaysBreakTemplateDeclarations = true;
  S.BinPackArguments = false;
  S.BinPackParameters = false;
  S.BreakBeforeBraces = FS::BraceBreakingStyle::Mozilla;
  S.BreakConstructorInitializers =
      FS::ConstructorInitializerBreakingStyle::BeforeComma;
  S.BreakBeforeInheritanceComma = true;
  S.ConstructorInitializerIndentWidth = 2;
  S.ContinuationIndentWidth = 2;
  S.Cpp11BracedListStyle = false;
  S.FixNamespaceComments = false;
  S.IndentCaseLabels = true;
  S.ObjCSpaceAfterProperty = true;
  S.ObjCSpaceBeforeProtocolList = false;
  S.PenaltyReturnTypeOnItsOwnLine = 200;
  S.PointerAlignment = FS::PointerAlignmentStyle::Left;
  S.SpaceAfterTemplateKeyword = false;
  return S;
}

FormatStyle getWebKitStyle() {
  FormatStyle S = getOVRAStyle();
  // Moves together with IndentWidth below: the base pairs -2 with 2, this style -4 with 4.
  S.AccessModifierOffset = -4;
  S.AlignAfterOpenBracket = FS::BracketAlignmentStyle::DontAlign;
  S.AlignOperands = false;
  S.AlignTrailingComments = false;
  S.BreakBeforeBinaryOperators = FS::BinaryOperatorStyle::All;
  S.BreakBeforeBraces = FS::BraceBreakingStyle::WebKit;
  S.BreakConstructorInitializers =
      FS::ConstructorInitializerBreakingStyle::BeforeComma;
  S.ColumnLimit = 0;
  S.Cpp11BracedListStyle = false;
  S.FixNamespaceComments = false;
  S.IndentWidth = 4;
  S.NamespaceIndentation = FS::NamespaceIndentStyle::Inner;
  S.ObjCBlockIndentWidth = 4;
  S.ObjCSpaceAfterProperty = true;
  S.PointerAlignment = FS::PointerAlignmentStyle::Left;
  return S;
}

FormatStyle getGNUStyle() {
  FormatStyle S = getOVRAStyle();
  S.AlwaysBreakAfterDefinitionReturnType =
      FS::DefinitionReturnTypeBreakingStyle::All;
  // The same value that the YAML mapping derives from the older setting All, so the pair is
  // consistent.
  S.AlwaysBreakAfterReturnType = FS::ReturnTypeBreakingStyle::AllDefinitions;
  S.BreakBeforeBinaryOperators = FS::BinaryOperatorStyle::All;
  S.BreakBeforeBraces = FS::BraceBreakingStyle::GNU;
  S.ColumnLimit = 79;
  S.Cpp11BracedListStyle = false;
  S.FixNamespaceComments = false;
  S.SpaceBeforeParens = FS::SpaceBeforeParensOptions::Always;
  S.Standard = FS::LanguageStandard::Cpp03;
  return S;
}

// Equality skips the two sort settings but compares DisableFormat, so this style never equals
// another named one. The YAML writer does not try its name, and a dump of it therefore cites no
// base style.
FormatStyle getNoStyle() {
  FormatStyle S = getOVRAStyle();
  S.DisableFormat = true;
  S.SortIncludes = false;
  S.SortUsingDeclarations = false;
  return S;
}

// Looks the name up without regard to case. The result is built in a local and moved out only
// after a match, so an unknown name returns false and leaves *Style unchanged.
bool getPredefinedStyle(ovra::StringRef Name, LK Language, FormatStyle *Style) {
  FormatStyle Built;
  if (Name.equals_lower("ovra"))
    Built = getOVRAStyle();
  else if (Name.equals_lower("chromium"))
    Built = getChromiumStyle(Language);
  else if (Name.equals_lower("mozilla"))
    Built = getMozillaStyle();
  else if (Name.equals_lower("google"))
    Built = getGoogleStyle(Language);
  else if (Name.equals_lower("webkit"))
    Built = getWebKitStyle();
  else if (Name.equals_lower("gnu"))
    Built = getGNUStyle();
  else if (Name.equals_lower("none"))
    Built = getNoStyle();
  else
    return false;
  *Style = std::move(Built);
  // Most builders take no language and return the base's Cpp. Without this stamp a GNU style for
  // Java would never equal its candidate when the YAML writer searches for a base style.
  Style->Language = Language;
  return true;
}

} // namespace format
} // namespace tresk
