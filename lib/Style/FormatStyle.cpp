//===- FormatStyle.cpp - Base style, equality, preset expansion ----------===//

#include "Style/Format.h"

namespace tresk {
namespace format {

using FS = FormatStyle;

// Compares the fifteen flags one by one and stops at the first difference. FormatStyle's own
// operator== does not call this, so two styles can compare equal while their brace flags differ;
// code that cares about the flags has to compare them itself. A flag added to the struct needs a
// clause here, a key in the BraceWrapping mapping and a place in the positional list of the GNU
// case in expandPresets.
bool FormatStyle::BraceWrappingFlags::
operator==(const BraceWrappingFlags &R) const {
  return AfterClass == R.AfterClass &&
         AfterControlStatement == R.AfterControlStatement &&
         AfterEnum == R.AfterEnum && AfterFunction == R.AfterFunction &&
         AfterNamespace == R.AfterNamespace &&
         AfterObjCDeclaration == R.AfterObjCDeclaration &&
         AfterStruct == R.AfterStruct && AfterUnion == R.AfterUnion &&
         AfterExternBlock == R.AfterExternBlock &&
         BeforeCatch == R.BeforeCatch && BeforeElse == R.BeforeElse &&
         IndentBraces == R.IndentBraces &&
         SplitEmptyFunction == R.SplitEmptyFunction &&
         SplitEmptyRecord == R.SplitEmptyRecord &&
         SplitEmptyNamespace == R.SplitEmptyNamespace;
}

// Builds the base style in a local record. The Google, Mozilla, WebKit, GNU and no-format builders
// start from this result and overwrite what differs, and Chromium does so by way of Google, so a
// value changed here reaches the named styles that do not set that field themselves. For example,
// ColumnLimit 80 carries into Mozilla, while WebKit replaces it with 0 and GNU with 79. The YAML
// reader also falls back to this style when it has no context style to copy.
FormatStyle getOVRAStyle() {
  FormatStyle S;
  S.AccessModifierOffset = -2;
  S.AlignAfterOpenBracket = FS::BracketAlignmentStyle::Align;
  S.AlignConsecutiveAssignments = false;
  S.AlignConsecutiveDeclarations = false;
  S.AlignEscapedNewlines = FS::EscapedNewlineAlignmentStyle::Right;
  S.AlignOperands = true;
  S.AlignTrailingComments = true;
  S.AllowAllParametersOfDeclarationOnNextLine = true;
  S.AllowShortBlocksOnASingleLine = false;
  S.AllowShortCaseLabelsOnASingleLine = false;
  S.AllowShortFunctionsOnASingleLine = FS::ShortFunctionStyle::All;
  S.AllowShortIfStatementsOnASingleLine = false;
  S.AllowShortLoopsOnASingleLine = false;
  // Both return-type settings start at None. The configuration mapping derives the newer one from
  // this older one only while the newer is still None, so another starting value there would leave
  // a configuration that gives just the older key without effect.
  S.AlwaysBreakAfterDefinitionReturnType =
      FS::DefinitionReturnTypeBreakingStyle::None;
  S.AlwaysBreakAfterReturnType = FS::ReturnTypeBreakingStyle::None;
  S.AlwaysBreakBeforeMultilineStrings = false;
  S.AlwaysBreakTemplateDeclarations = false;
  S.BinPackArguments = true;
  S.BinPackParameters = true;
  S.BreakBeforeBinaryOperators = FS::BinaryOperatorStyle::None;
  S.BreakBeforeBraces = FS::BraceBreakingStyle::Attach;
  // Replace the whole set first, then turn on the three split flags; the other way round they
  // would be lost. expandPresets builds the same set for Attach, the preset chosen above, so
  // expanding this style leaves its flags as they are.
  S.BraceWrapping = FS::BraceWrappingFlags();
  S.BraceWrapping.SplitEmptyFunction = true;
  S.BraceWrapping.SplitEmptyRecord = true;
  S.BraceWrapping.SplitEmptyNamespace = true;
  S.BreakBeforeTernaryOperators = true;
  // The reader honours BreakConstructorInitializersBeforeComma only when it finds BeforeColon
  // here, so another default would turn that key into a no-op for styles that inherit this one.
  S.BreakConstructorInitializers =
      FS::ConstructorInitializerBreakingStyle::BeforeColon;
  S.BreakAfterJavaFieldAnnotations = false;
  S.BreakStringLiterals = true;
  S.ColumnLimit = 80;
  S.CommentPragmas = "^ IWYU pragma:";
  S.BreakBeforeInheritanceComma = false;
  S.CompactNamespaces = false;
  S.ConstructorInitializerAllOnOneLineOrOnePerLine = false;
  S.ConstructorInitializerIndentWidth = 4;
  S.ContinuationIndentWidth = 4;
  S.Cpp11BracedListStyle = true;
  S.DerivePointerAlignment = false;
  S.DisableFormat = false;
  S.ExperimentalAutoDetectBinPacking = false;
  S.FixNamespaceComments = true;
  // Lists compare by position, so the same macros in another order give a style that no longer
  // equals this one, and its dump can then not name this style as its base.
  S.ForEachMacros = {"foreach", "Q_FOREACH", "BOOST_FOREACH"};
  S.IncludeBlocks = FS::IncludeBlockGroupingStyle::Preserve;
  // The patterns include the opening delimiter. "tresk/A.h" fits the first and the last, <vector>
  // and "gtest/gtest.h" fit the second and the last, and "A.h" fits only the last, since .*
  // matches anything. The catch-all stands after the specific patterns.
  S.IncludeCategories = {{"^\"(ovra|ovra-c|tresk|tresk-c)/", 2},
                         {"^(<|\"(gtest|gmock|isl|json)/)", 3},
                         {".*", 1}};
  S.IncludeIsMainRegex = "(Test)?$";
  S.IndentCaseLabels = false;
  S.IndentPPDirectives = FS::DirectiveIndentStyle::None;
  S.IndentWidth = 2;
  S.IndentWrappedFunctionNames = false;
  S.JavaScriptQuotes = FS::StringQuoteStyle::Leave;
  S.JavaScriptWrapImports = true;
  S.KeepEmptyLinesAtTheStartOfBlocks = true;
  // getGoogleStyle and getPredefinedStyle overwrite this with the language they were asked for. A
  // direct caller gets Cpp and has to set another language itself.
  S.Language = FS::LanguageKind::Cpp;
  S.MacroBlockBegin = "";
  S.MacroBlockEnd = "";
  S.MaxEmptyLinesToKeep = 1;
  S.NamespaceIndentation = FS::NamespaceIndentStyle::None;
  S.ObjCBlockIndentWidth = 2;
  S.ObjCSpaceAfterProperty = false;
  S.ObjCSpaceBeforeProtocolList = true;
  S.PenaltyBreakAssignment = 2;
  S.PenaltyBreakBeforeFirstCallParameter = 19;
  S.PenaltyBreakComment = 300;
  S.PenaltyBreakFirstLessLess = 120;
  S.PenaltyBreakString = 1000;
  S.PenaltyExcessCharacter = 1000000;
  S.PenaltyReturnTypeOnItsOwnLine = 60;
  S.PointerAlignment = FS::PointerAlignmentStyle::Right;
  // The lower-case style name is one that getPredefinedStyle accepts, because it ignores case;
  // together with TextProto it leads to the Proto variant of the Google style.
  S.RawStringFormats = {{"pb", FS::LanguageKind::TextProto, "google"}};
  S.ReflowComments = true;
  // Sorting is controlled separately from DisableFormat, so getNoStyle clears the two sort
  // settings as well as setting that flag.
  S.SortIncludes = true;
  S.SortUsingDeclarations = true;
  S.SpaceAfterCStyleCast = false;
  S.SpaceAfterTemplateKeyword = true;
  S.SpaceBeforeAssignmentOperators = true;
  S.SpaceBeforeParens = FS::SpaceBeforeParensOptions::ControlStatements;
  S.SpaceInEmptyParentheses = false;
  S.SpacesBeforeTrailingComments = 1;
  S.SpacesInAngles = false;
  S.SpacesInContainerLiterals = true;
  S.SpacesInCStyleCastParentheses = false;
  S.SpacesInParentheses = false;
  S.SpacesInSquareBrackets = false;
  S.Standard = FS::LanguageStandard::Cpp11;
  S.TabWidth = 8;
  S.UseTab = FS::UseTabStyle::Never;
  return S;
}

// Compares field by field, Language included, so the Google style for Java never equals the one
// for C++. The YAML writer uses this to find which named style a dump can cite. Because
// BraceWrapping is left out, two Custom styles with different flags count as equal. A new setting
// needs a default in getOVRAStyle, a key in the FormatStyle mapping and either a clause here or a
// place in the list below.
bool FormatStyle::operator==(const FormatStyle &R) const {
  // Not compared: AlwaysBreakAfterDefinitionReturnType, BraceWrapping,
  // IncludeIsMainRegex, ReflowComments, SortIncludes, SortUsingDeclarations.
  return AccessModifierOffset == R.AccessModifierOffset &&
         AlignAfterOpenBracket == R.AlignAfterOpenBracket &&
         AlignConsecutiveAssignments == R.AlignConsecutiveAssignments &&
         AlignConsecutiveDeclarations == R.AlignConsecutiveDeclarations &&
         AlignEscapedNewlines == R.AlignEscapedNewlines &&
         AlignOperands == R.AlignOperands &&
         AlignTrailingComments == R.AlignTrailingComments &&
         AllowAllParametersOfDeclarationOnNextLine ==
             R.AllowAllParametersOfDeclarationOnNextLine &&
         AllowShortBlocksOnASingleLine == R.AllowShortBlocksOnASingleLine &&
         AllowShortCaseLabelsOnASingleLine ==
             R.AllowShortCaseLabelsOnASingleLine &&
         AllowShortFunctionsOnASingleLine ==
             R.AllowShortFunctionsOnASingleLine &&
         AllowShortIfStatementsOnASingleLine ==
             R.AllowShortIfStatementsOnASingleLine &&
         AllowShortLoopsOnASingleLine == R.AllowShortLoopsOnASingleLine &&
         AlwaysBreakAfterReturnType == R.AlwaysBreakAfterReturnType &&
         AlwaysBreakBeforeMultilineStrings ==
             R.AlwaysBreakBeforeMultilineStrings &&
         AlwaysBreakTemplateDeclarations == R.AlwaysBreakTemplateDeclarations &&
         BinPackArguments == R.BinPackArguments &&
         BinPackParameters == R.BinPackParameters &&
         BreakBeforeBinaryOperators == R.BreakBeforeBinaryOperators &&
         BreakBeforeBraces == R.BreakBeforeBraces &&
         BreakBeforeTernaryOperators == R.BreakBeforeTernaryOperators &&
         BreakConstructorInitializers == R.BreakConstructorInitializers &&
         BreakAfterJavaFieldAnnotations == R.BreakAfterJavaFieldAnnotations &&
         BreakStringLiterals == R.BreakStringLiterals &&
         ColumnLimit == R.ColumnLimit && CommentPragmas == R.CommentPragmas &&
         BreakBeforeInheritanceComma == R.BreakBeforeInheritanceComma &&
         CompactNamespaces == R.CompactNamespaces &&
         ConstructorInitializerAllOnOneLineOrOnePerLine ==
             R.ConstructorInitializerAllOnOneLineOrOnePerLine &&
         ConstructorInitializerIndentWidth ==
             R.ConstructorInitializerIndentWidth &&
         ContinuationIndentWidth == R.ContinuationIndentWidth &&
         Cpp11BracedListStyle == R.Cpp11BracedListStyle &&
         DerivePointerAlignment == R.DerivePointerAlignment &&
         DisableFormat == R.DisableFormat &&
         ExperimentalAutoDetectBinPacking ==
             R.ExperimentalAutoDetectBinPacking &&
         FixNamespaceComments == R.FixNamespaceComments &&
         ForEachMacros == R.ForEachMacros && IncludeBlocks == R.IncludeBlocks &&
         IncludeCategories == R.IncludeCategories &&
         IndentCaseLabels == R.IndentCaseLabels &&
         IndentPPDirectives == R.IndentPPDirectives &&
         IndentWidth == R.IndentWidth &&
         IndentWrappedFunctionNames == R.IndentWrappedFunctionNames &&
         JavaScriptQuotes == R.JavaScriptQuotes &&
         JavaScriptWrapImports == R.JavaScriptWrapImports &&
         KeepEmptyLinesAtTheStartOfBlocks ==
             R.KeepEmptyLinesAtTheStartOfBlocks &&
         Language == R.Language && MacroBlockBegin == R.MacroBlockBegin &&
         MacroBlockEnd == R.MacroBlockEnd &&
         MaxEmptyLinesToKeep == R.MaxEmptyLinesToKeep &&
         NamespaceIndentation == R.NamespaceIndentation &&
         ObjCBlockIndentWidth == R.ObjCBlockIndentWidth &&
         ObjCSpaceAfterProperty == R.ObjCSpaceAfterProperty &&
         ObjCSpaceBeforeProtocolList == R.ObjCSpaceBeforeProtocolList &&
         PenaltyBreakAssignment == R.PenaltyBreakAssignment &&
         PenaltyBreakBeforeFirstCallParameter ==
             R.PenaltyBreakBeforeFirstCallParameter &&
         PenaltyBreakComment == R.PenaltyBreakComment &&
         PenaltyBreakFirstLessLess == R.PenaltyBreakFirstLessLess &&
         PenaltyBreakString == R.PenaltyBreakString &&
         PenaltyExcessCharacter == R.PenaltyExcessCharacter &&
         PenaltyReturnTypeOnItsOwnLine == R.PenaltyReturnTypeOnItsOwnLine &&
         PointerAlignment == R.PointerAlignment &&
         RawStringFormats == R.RawStringFormats &&
         SpaceAfterCStyleCast == R.SpaceAfterCStyleCast &&
         SpaceAfterTemplateKeyword == R.SpaceAfterTemplateKeyword &&
         SpaceBeforeAssignmentOperators == R.SpaceBeforeAssignmentOperators &&
         SpaceBeforeParens == R.SpaceBeforeParens &&
         SpaceInEmptyParentheses == R.SpaceInEmptyParentheses &&
         SpacesBeforeTrailingComments == R.SpacesBeforeTrailingComments &&
         SpacesInAngles == R.SpacesInAngles &&
         SpacesInContainerLiterals == R.SpacesInContainerLiterals &&
         SpacesInCStyleCastParentheses == R.SpacesInCStyleCastParentheses &&
         SpacesInParentheses == R.SpacesInParentheses &&
         SpacesInSquareBrackets == R.SpacesInSquareBrackets &&
         Standard == R.Standard && TabWidth == R.TabWidth && UseTab == R.UseTab;
}

// Returns a copy whose BraceWrapping spells out the preset in BreakBeforeBraces. The preset itself
// stays, so expanding twice gives the same result as expanding once. Flags stored next to a preset
// are dropped: a Stroustrup style that also carries AfterClass = true comes back with only
// AfterFunction, BeforeCatch, BeforeElse and the split flags set by this function.
FormatStyle expandPresets(const FormatStyle &Style) {
  // Custom is the one setting under which the stored flags count, so they go back as they are.
  // Without this return the reset below would wipe them.
  if (Style.BreakBeforeBraces == FS::BraceBreakingStyle::Custom)
    return Style;
  FormatStyle Expanded = Style;
  // An alias into the copy, so the assignments below change the returned style and not the
  // caller's.
  FS::BraceWrappingFlags &W = Expanded.BraceWrapping;
  // Start from a fresh record so that nothing carries over from the configuration text or the base
  // style. The split flags go on before the switch because a case may turn one off again.
  W = FS::BraceWrappingFlags();
  W.SplitEmptyFunction = true;
  W.SplitEmptyRecord = true;
  W.SplitEmptyNamespace = true;
  switch (Style.BreakBeforeBraces) {
  // Class and struct have separate flags: this case sets AfterClass alone, whereas Mozilla and
  // Allman set AfterStruct too.
  case FS::BraceBreakingStyle::Linux:
    W.AfterClass = true;
    W.AfterFunction = true;
    W.AfterNamespace = true;
    break;
  case FS::BraceBreakingStyle::Mozilla:
    W.AfterClass = true;
    W.AfterEnum = true;
    W.AfterFunction = true;
    W.AfterStruct = true;
    W.AfterUnion = true;
    W.AfterExternBlock = true;
    // Has to come after the default of true above. Mozilla is the only preset here that turns a
    // split flag off; empty functions and namespaces keep theirs.
    W.SplitEmptyRecord = false;
    break;
  case FS::BraceBreakingStyle::Stroustrup:
    W.AfterFunction = true;
    W.BeforeCatch = true;
    W.BeforeElse = true;
    break;
  case FS::BraceBreakingStyle::Allman:
    W.AfterClass = true;
    W.AfterControlStatement = true;
    W.AfterEnum = true;
    W.AfterFunction = true;
    W.AfterNamespace = true;
    W.AfterObjCDeclaration = true;
    W.AfterStruct = true;
    W.AfterExternBlock = true;
    W.BeforeCatch = true;
    W.BeforeElse = true;
    break;
  case FS::BraceBreakingStyle::GNU:
    // The list is positional and has one entry for each of the fifteen flags compared above. In
    // aggregate initialisation a list that is too short still compiles and leaves the remaining
    // flags at their defaults, so a new flag needs a new entry here.
    W = {true, true, true, true, true, true, true, true,
         true, true, true, true, true, true, true};
    break;
  case FS::BraceBreakingStyle::WebKit:
    // getWebKitStyle stores only the preset name and keeps the base flags, so this flag appears
    // once the style has passed through here. The Mozilla and GNU styles work the same way.
    W.AfterFunction = true;
    break;
  // Attach adds nothing to the split flags. Custom has already returned at the top; naming it lets
  // the switch do without a default, so compilers can warn about a preset that has no case.
  case FS::BraceBreakingStyle::Attach:
  case FS::BraceBreakingStyle::Custom:
    break;
  }
  return Expanded;
}

} // namespace format
} // namespace tresk
