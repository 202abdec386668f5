//===- StyleConfig.cpp - The style's YAML schema, parsing and dumping -----===//
//
// One mapping function per record serves both reading (Input) and writing
// (Output). The key order below is the order the writer writes and the
// reader applies; the reader looks keys up by name, so the order of keys in
// the text does not matter.
//
//===----------------------------------------------------------------------===//

#include "Style/Format.h"
#include "Style/yaml/YAMLTraits.h"

using tresk::format::FormatStyle;
using FS = FormatStyle;

// Lets vectors of these element types be mapped as YAML sequences, as ForEachMacros,
// IncludeCategories and RawStringFormats need. The two record types also need the MappingTraits
// further down, which describe a single element.
OVRA_YAML_IS_SEQUENCE_VECTOR(std::string)
OVRA_YAML_IS_SEQUENCE_VECTOR(FormatStyle::IncludeCategory)
OVRA_YAML_IS_SEQUENCE_VECTOR(FormatStyle::RawStringFormat)

namespace ovra {
namespace yaml {

// Serves both the Language key of a whole style and the one inside a RawStringFormats entry, so a
// new language needs one line here for both.
template <> struct ScalarEnumerationTraits<FS::LanguageKind> {
  static void enumeration(IO &IO, FS::LanguageKind &Value) {
    using E = FormatStyle::LanguageKind;
    IO.enumCase(Value, "Cpp", E::Cpp);
    IO.enumCase(Value, "Java", E::Java);
    IO.enumCase(Value, "JavaScript", E::JavaScript);
    IO.enumCase(Value, "ObjC", E::ObjC);
    IO.enumCase(Value, "Proto", E::Proto);
    IO.enumCase(Value, "Marlic", E::Marlic);
    IO.enumCase(Value, "TextProto", E::TextProto);
    // Without a word for None a raw-string entry that names no language
    // would be dumped as an empty value that the reader rejects.
    IO.enumCase(Value, "None", E::None);
  }
};

// The boolean words also serve the old key AlignEscapedNewlinesLeft, which is read through this
// table into the same field: true gives Left and false gives Right. DontAlign can be asked for
// only by its own word.
template <> struct ScalarEnumerationTraits<FS::EscapedNewlineAlignmentStyle> {
  static void enumeration(IO &IO, FS::EscapedNewlineAlignmentStyle &Value) {
    using E = FormatStyle::EscapedNewlineAlignmentStyle;
    IO.enumCase(Value, "DontAlign", E::DontAlign);
    IO.enumCase(Value, "Left", E::Left);
    IO.enumCase(Value, "Right", E::Right);
    IO.enumCase(Value, "true", E::Left);
    IO.enumCase(Value, "false", E::Right);
  }
};

// PointerBindsToType is read through this table too, so its true becomes Left and its false
// becomes Right. Middle has no boolean form.
template <> struct ScalarEnumerationTraits<FS::PointerAlignmentStyle> {
  static void enumeration(IO &IO, FS::PointerAlignmentStyle &Value) {
    using E = FormatStyle::PointerAlignmentStyle;
    IO.enumCase(Value, "Middle", E::Middle);
    IO.enumCase(Value, "Left", E::Left);
    IO.enumCase(Value, "Right", E::Right);
    IO.enumCase(Value, "true", E::Left);
    IO.enumCase(Value, "false", E::Right);
  }
};

// Here true means ControlStatements, not Always, which suits the old key
// SpaceAfterControlStatementKeyword that is read into the same field. Changing the boolean entries
// would change the meaning of that key.
template <> struct ScalarEnumerationTraits<FS::SpaceBeforeParensOptions> {
  static void enumeration(IO &IO, FS::SpaceBeforeParensOptions &Value) {
    using E = FormatStyle::SpaceBeforeParensOptions;
    IO.enumCase(Value, "Never", E::Never);
    IO.enumCase(Value, "ControlStatements", E::ControlStatements);
    IO.enumCase(Value, "Always", E::Always);
    IO.enumCase(Value, "false", E::Never);
    IO.enumCase(Value, "true", E::ControlStatements);
  }
};

// A boolean chooses between Align and DontAlign; AlwaysBreak, which Google's JavaScript style
// uses, needs its word.
template <> struct ScalarEnumerationTraits<FS::BracketAlignmentStyle> {
  static void enumeration(IO &IO, FS::BracketAlignmentStyle &Value) {
    using E = FormatStyle::BracketAlignmentStyle;
    IO.enumCase(Value, "Align", E::Align);
    IO.enumCase(Value, "DontAlign", E::DontAlign);
    IO.enumCase(Value, "AlwaysBreak", E::AlwaysBreak);
    IO.enumCase(Value, "true", E::Align);
    IO.enumCase(Value, "false", E::DontAlign);
  }
};

// None and All have a boolean twin each. Inline, InlineOnly and Empty lie between them and can be
// given only by word.
template <> struct ScalarEnumerationTraits<FS::ShortFunctionStyle> {
  static void enumeration(IO &IO, FS::ShortFunctionStyle &Value) {
    using E = FormatStyle::ShortFunctionStyle;
    IO.enumCase(Value, "None", E::None);
    IO.enumCase(Value, "false", E::None);
    IO.enumCase(Value, "All", E::All);
    IO.enumCase(Value, "true", E::All);
    IO.enumCase(Value, "Inline", E::Inline);
    IO.enumCase(Value, "InlineOnly", E::InlineOnly);
    IO.enumCase(Value, "Empty", E::Empty);
  }
};

// These words do not carry over unchanged to the newer setting: where the FormatStyle mapping
// derives one from the other, All here becomes AllDefinitions there and TopLevel becomes
// TopLevelDefinitions.
template <>
struct ScalarEnumerationTraits<FS::DefinitionReturnTypeBreakingStyle> {
  static void enumeration(IO &IO,
                          FS::DefinitionReturnTypeBreakingStyle &Value) {
    using E = FormatStyle::DefinitionReturnTypeBreakingStyle;
    IO.enumCase(Value, "None", E::None);
    IO.enumCase(Value, "All", E::All);
    IO.enumCase(Value, "TopLevel", E::TopLevel);
    IO.enumCase(Value, "false", E::None);
    IO.enumCase(Value, "true", E::All);
  }
};

// Has no boolean forms, unlike the older setting above. All and AllDefinitions are separate
// values, as are TopLevel and TopLevelDefinitions; the older key can lead only to the two that end
// in Definitions.
template <> struct ScalarEnumerationTraits<FS::ReturnTypeBreakingStyle> {
  static void enumeration(IO &IO, FS::ReturnTypeBreakingStyle &Value) {
    using E = FormatStyle::ReturnTypeBreakingStyle;
    IO.enumCase(Value, "None", E::None);
    IO.enumCase(Value, "All", E::All);
    IO.enumCase(Value, "TopLevel", E::TopLevel);
    IO.enumCase(Value, "TopLevelDefinitions", E::TopLevelDefinitions);
    IO.enumCase(Value, "AllDefinitions", E::AllDefinitions);
  }
};

// A boolean true means All, so NonAssignment, the choice of Google's Java style, has to be written
// out.
template <> struct ScalarEnumerationTraits<FS::BinaryOperatorStyle> {
  static void enumeration(IO &IO, FS::BinaryOperatorStyle &Value) {
    using E = FormatStyle::BinaryOperatorStyle;
    IO.enumCase(Value, "All", E::All);
    IO.enumCase(Value, "true", E::All);
    IO.enumCase(Value, "None", E::None);
    IO.enumCase(Value, "false", E::None);
    IO.enumCase(Value, "NonAssignment", E::NonAssignment);
  }
};

// Custom is the word a configuration needs for its BraceWrapping flags to survive expandPresets;
// under the other words that function rebuilds the flags from the preset.
template <> struct ScalarEnumerationTraits<FS::BraceBreakingStyle> {
  static void enumeration(IO &IO, FS::BraceBreakingStyle &Value) {
    using E = FormatStyle::BraceBreakingStyle;
    IO.enumCase(Value, "Attach", E::Attach);
    IO.enumCase(Value, "Linux", E::Linux);
    IO.enumCase(Value, "Mozilla", E::Mozilla);
    IO.enumCase(Value, "Stroustrup", E::Stroustrup);
    IO.enumCase(Value, "Allman", E::Allman);
    IO.enumCase(Value, "GNU", E::GNU);
    IO.enumCase(Value, "WebKit", E::WebKit);
    IO.enumCase(Value, "Custom", E::Custom);
  }
};

// The old boolean key for this setting does not go through this table, as those for pointers and
// escaped newlines do. The FormatStyle mapping reads it into a bool and converts it there.
template <>
struct ScalarEnumerationTraits<FS::ConstructorInitializerBreakingStyle> {
  static void enumeration(IO &IO,
                          FS::ConstructorInitializerBreakingStyle &Value) {
    using E = FormatStyle::ConstructorInitializerBreakingStyle;
    IO.enumCase(Value, "BeforeColon", E::BeforeColon);
    IO.enumCase(Value, "BeforeComma", E::BeforeComma);
    IO.enumCase(Value, "AfterColon", E::AfterColon);
  }
};

// The named styles all keep the base's Preserve, so Merge and Regroup do not come from a
// BasedOnStyle.
template <> struct ScalarEnumerationTraits<FS::IncludeBlockGroupingStyle> {
  static void enumeration(IO &IO, FS::IncludeBlockGroupingStyle &Value) {
    using E = FormatStyle::IncludeBlockGroupingStyle;
    IO.enumCase(Value, "Preserve", E::Preserve);
    IO.enumCase(Value, "Merge", E::Merge);
    IO.enumCase(Value, "Regroup", E::Regroup);
  }
};

template <> struct ScalarEnumerationTraits<FS::DirectiveIndentStyle> {
  static void enumeration(IO &IO, FS::DirectiveIndentStyle &Value) {
    using E = FormatStyle::DirectiveIndentStyle;
    IO.enumCase(Value, "None", E::None);
    IO.enumCase(Value, "AfterHash", E::AfterHash);
  }
};

// The base uses Leave and Google's JavaScript style Single; no named style selects Double.
template <> struct ScalarEnumerationTraits<FS::StringQuoteStyle> {
  static void enumeration(IO &IO, FS::StringQuoteStyle &Value) {
    using E = FormatStyle::StringQuoteStyle;
    IO.enumCase(Value, "Leave", E::Leave);
    IO.enumCase(Value, "Single", E::Single);
    IO.enumCase(Value, "Double", E::Double);
  }
};

template <> struct ScalarEnumerationTraits<FS::NamespaceIndentStyle> {
  static void enumeration(IO &IO, FS::NamespaceIndentStyle &Value) {
    using E = FormatStyle::NamespaceIndentStyle;
    IO.enumCase(Value, "None", E::None);
    IO.enumCase(Value, "Inner", E::Inner);
    IO.enumCase(Value, "All", E::All);
  }
};

// Each dated standard has two spellings for one value, so "Cpp11" and "C++11" read alike.
template <> struct ScalarEnumerationTraits<FS::LanguageStandard> {
  static void enumeration(IO &IO, FS::LanguageStandard &Value) {
    using E = FormatStyle::LanguageStandard;
    IO.enumCase(Value, "Cpp03", E::Cpp03);
    IO.enumCase(Value, "C++03", E::Cpp03);
    IO.enumCase(Value, "Cpp11", E::Cpp11);
    IO.enumCase(Value, "C++11", E::Cpp11);
    IO.enumCase(Value, "Auto", E::Auto);
  }
};

// Booleans reach only the two extremes, Never and Always; the two mixed modes need their words.
template <> struct ScalarEnumerationTraits<FS::UseTabStyle> {
  static void enumeration(IO &IO, FS::UseTabStyle &Value) {
    using E = FormatStyle::UseTabStyle;
    IO.enumCase(Value, "Never", E::Never);
    IO.enumCase(Value, "false", E::Never);
    IO.enumCase(Value, "Always", E::Always);
    IO.enumCase(Value, "true", E::Always);
    IO.enumCase(Value, "ForIndentation", E::ForIndentation);
    IO.enumCase(Value, "ForContinuationAndIndentation",
                E::ForContinuationAndIndentation);
  }
};

// The keys are optional, and a flag that is not given keeps its starting value. After a
// BasedOnStyle that is the base style's value, because the named styles set a preset without
// expanding it: BasedOnStyle: Mozilla with BreakBeforeBraces: Custom starts from the base flags,
// not from the ones expandPresets would give Mozilla.
template <> struct MappingTraits<FormatStyle::BraceWrappingFlags> {
  static void mapping(IO &IO, FS::BraceWrappingFlags &Wrapping) {
    IO.mapOptional("AfterClass", Wrapping.AfterClass);
    IO.mapOptional("AfterControlStatement", Wrapping.AfterControlStatement);
    IO.mapOptional("AfterEnum", Wrapping.AfterEnum);
    IO.mapOptional("AfterFunction", Wrapping.AfterFunction);
    IO.mapOptional("AfterNamespace", Wrapping.AfterNamespace);
    IO.mapOptional("AfterObjCDeclaration", Wrapping.AfterObjCDeclaration);
    IO.mapOptional("AfterStruct", Wrapping.AfterStruct);
    IO.mapOptional("AfterUnion", Wrapping.AfterUnion);
    IO.mapOptional("AfterExternBlock", Wrapping.AfterExternBlock);
    IO.mapOptional("BeforeCatch", Wrapping.BeforeCatch);
    IO.mapOptional("BeforeElse", Wrapping.BeforeElse);
    IO.mapOptional("IndentBraces", Wrapping.IndentBraces);
    IO.mapOptional("SplitEmptyFunction", Wrapping.SplitEmptyFunction);
    IO.mapOptional("SplitEmptyRecord", Wrapping.SplitEmptyRecord);
    IO.mapOptional("SplitEmptyNamespace", Wrapping.SplitEmptyNamespace);
  }
};

// Describes one element of IncludeCategories. Neither key is required, so an entry with a Regex
// and no Priority is not rejected by this mapping.
template <> struct MappingTraits<FormatStyle::IncludeCategory> {
  static void mapping(IO &IO, FS::IncludeCategory &Category) {
    IO.mapOptional("Regex", Category.Regex);
    IO.mapOptional("Priority", Category.Priority);
  }
};

// BasedOnStyle is kept here as plain text and is not looked up, so this mapping accepts a misspelt
// name, unlike the BasedOnStyle key of a whole style.
template <> struct MappingTraits<FormatStyle::RawStringFormat> {
  static void mapping(IO &IO, FS::RawStringFormat &Format) {
    IO.mapOptional("Delimiter", Format.Delimiter);
    IO.mapOptional("Language", Format.Language);
    IO.mapOptional("BasedOnStyle", Format.BasedOnStyle);
  }
};

template <> struct MappingTraits<FormatStyle> {
  // The sequence of calls decides which value wins on reading: Language, then BasedOnStyle, which
  // replaces the whole record, then the old spellings, then the current keys. A current key moved
  // above the BasedOnStyle step would lose its value. The record is taken by non-const reference
  // for writing as well, and the adjustments below can change it, so configurationAsText passes a
  // copy of its own.
  static void mapping(IO &IO, FormatStyle &Style) {
    // Comes first because both branches depend on it: the writer builds its candidates for this
    // language, and the reader saves it around the BasedOnStyle lookup.
    IO.mapOptional("Language", Style.Language);

    if (IO.outputting()) {
      static const char *const StyleNames[] = {"OVRA",    "Google", "Chromium",
                                               "Mozilla", "WebKit", "GNU"};
      // The first equal style wins. Equality ignores several settings, so a match does not mean
      // the styles are identical; nothing is lost, as the keys for those settings are written out
      // below.
      for (const char *Name : StyleNames) {
        FormatStyle Predefined;
        // The candidate gets the style's own language, since operator== compares Language and
        // would otherwise reject nearly everything but C++. The flags filled in by expandPresets
        // do not prevent a match, because BraceWrapping is not compared.
        if (tresk::format::getPredefinedStyle(Name, Style.Language,
                                              &Predefined) &&
            Style == Predefined) {
          StringRef NameRef = Name;
          // The leading # turns the written line into a YAML comment. It tells a person where the
          // style came from, while on reading back the keys that follow carry the values.
          IO.mapOptional("# BasedOnStyle", NameRef);
          break;
        }
      }
    } else {
      StringRef BasedOnStyle;
      IO.mapOptional("BasedOnStyle", BasedOnStyle);
      // Without the key the record keeps the defaults that DocumentListTraits::element copied into
      // it.
      if (!BasedOnStyle.empty()) {
        // The predefined style is built for the requested language (the
        // context style's), not for the document's own.
        FormatStyle::LanguageKind OldLanguage = Style.Language;
        // The context is the style the caller handed to parseConfiguration. It may be null for
        // other users of the reader, and the document's own language then takes its place.
        const auto *Context = static_cast<FormatStyle *>(IO.getContext());
        FormatStyle::LanguageKind Language =
            Context ? Context->Language : Style.Language;
        // A match overwrites the entire record, including what it inherited from a first document
        // without a language. If that one sets IndentWidth: 4 and a later one says BasedOnStyle:
        // Google, the later one starts from Google's 2. An unknown name sets an error and ends the
        // mapping, and parseConfiguration then returns that error.
        if (!tresk::format::getPredefinedStyle(BasedOnStyle, Language,
                                               &Style)) {
          IO.setError(Twine("Unknown value for BasedOnStyle: ") + BasedOnStyle);
          return;
        }
        // parseConfiguration picks a document by this tag, so it must be the document's own. If
        // the caller wants Java and the document has BasedOnStyle: Google but no Language, the
        // lookup yields the Java variant with ColumnLimit 100 and the tag Java; this line makes
        // the tag None again, and the document still counts as the general one.
        Style.Language = OldLanguage;
      }

      // Old spellings, applied before their successors so that those win.
      IO.mapOptional("AlignEscapedNewlinesLeft", Style.AlignEscapedNewlines);
      // With DerivePointerBinding: true and DerivePointerAlignment: false in one document, this
      // call stores true and the later one replaces it with false, wherever the two keys stand in
      // the text.
      IO.mapOptional("DerivePointerBinding", Style.DerivePointerAlignment);
      IO.mapOptional("IndentFunctionDeclarationAfterType",
                     Style.IndentWrappedFunctionNames);
      IO.mapOptional("PointerBindsToType", Style.PointerAlignment);
      IO.mapOptional("SpaceAfterControlStatementKeyword",
                     Style.SpaceBeforeParens);
    }

    IO.mapOptional("AccessModifierOffset", Style.AccessModifierOffset);
    IO.mapOptional("AlignAfterOpenBracket", Style.AlignAfterOpenBracket);
    IO.mapOptional("AlignConsecutiveAssignments",
                   Style.AlignConsecutiveAssignments);
    IO.mapOptional("AlignConsecutiveDeclarations",
                   Style.AlignConsecutiveDeclarations);
    // Overrides AlignEscapedNewlinesLeft, which was read into the same field above: the old key
    // with true and this one with Right end as Right.
    IO.mapOptional("AlignEscapedNewlines", Style.AlignEscapedNewlines);
    IO.mapOptional("AlignOperands", Style.AlignOperands);
    IO.mapOptional("AlignTrailingComments", Style.AlignTrailingComments);
    IO.mapOptional("AllowAllParametersOfDeclarationOnNextLine",
                   Style.AllowAllParametersOfDeclarationOnNextLine);
    IO.mapOptional("AllowShortBlocksOnASingleLine",
                   Style.AllowShortBlocksOnASingleLine);
    IO.mapOptional("AllowShortCaseLabelsOnASingleLine",
                   Style.AllowShortCaseLabelsOnASingleLine);
    IO.mapOptional("AllowShortFunctionsOnASingleLine",
                   Style.AllowShortFunctionsOnASingleLine);
    IO.mapOptional("AllowShortIfStatementsOnASingleLine",
                   Style.AllowShortIfStatementsOnASingleLine);
    IO.mapOptional("AllowShortLoopsOnASingleLine",
                   Style.AllowShortLoopsOnASingleLine);
    // This key and the next must both be mapped before the check that follows, which looks at the
    // two results together.
    IO.mapOptional("AlwaysBreakAfterDefinitionReturnType",
                   Style.AlwaysBreakAfterDefinitionReturnType);
    IO.mapOptional("AlwaysBreakAfterReturnType",
                   Style.AlwaysBreakAfterReturnType);
    // The older key only decides when the newer one was left at None.
    if (Style.AlwaysBreakAfterDefinitionReturnType !=
            FormatStyle::DefinitionReturnTypeBreakingStyle::None &&
        Style.AlwaysBreakAfterReturnType ==
            FormatStyle::ReturnTypeBreakingStyle::None) {
      // A document with only AlwaysBreakAfterDefinitionReturnType: TopLevel ends with
      // TopLevelDefinitions in the newer setting. An explicit None in the newer key looks the same
      // as a missing one and is replaced too. When writing, both keys have already gone out at
      // this point, so only the record in memory changes.
      if (Style.AlwaysBreakAfterDefinitionReturnType ==
          FormatStyle::DefinitionReturnTypeBreakingStyle::All)
        Style.AlwaysBreakAfterReturnType =
            FormatStyle::ReturnTypeBreakingStyle::AllDefinitions;
      else if (Style.AlwaysBreakAfterDefinitionReturnType ==
               FormatStyle::DefinitionReturnTypeBreakingStyle::TopLevel)
        Style.AlwaysBreakAfterReturnType =
            FormatStyle::ReturnTypeBreakingStyle::TopLevelDefinitions;
    }
    IO.mapOptional("AlwaysBreakBeforeMultilineStrings",
                   Style.AlwaysBreakBeforeMultilineStrings);
    IO.mapOptional("AlwaysBreakTemplateDeclarations",
                   Style.AlwaysBreakTemplateDeclarations);
    IO.mapOptional("BinPackArguments", Style.BinPackArguments);
    IO.mapOptional("BinPackParameters", Style.BinPackParameters);
    // Its position relative to BreakBeforeBraces does not matter: reading a preset does not touch
    // the flags. They are reconciled later, in expandPresets.
    IO.mapOptional("BraceWrapping", Style.BraceWrapping);
    IO.mapOptional("BreakBeforeBinaryOperators",
                   Style.BreakBeforeBinaryOperators);
    IO.mapOptional("BreakBeforeBraces", Style.BreakBeforeBraces);
    IO.mapOptional("BreakBeforeInheritanceComma",
                   Style.BreakBeforeInheritanceComma);
    IO.mapOptional("BreakBeforeTernaryOperators",
                   Style.BreakBeforeTernaryOperators);

    // Held only while this document is mapped; always written as false.
    bool BreakConstructorInitializersBeforeComma = false;
    IO.mapOptional("BreakConstructorInitializersBeforeComma",
                   BreakConstructorInitializersBeforeComma);
    // Has to be mapped before the test below, which needs the final value of the newer key.
    IO.mapOptional("BreakConstructorInitializers",
                   Style.BreakConstructorInitializers);
    // The old key acts only on the default. With it set to true, a style still at BeforeColon
    // becomes BeforeComma, but one that says AfterColon keeps it. Setting it to false does not
    // undo the BeforeComma of a Mozilla base.
    if (BreakConstructorInitializersBeforeComma &&
        Style.BreakConstructorInitializers ==
            FormatStyle::ConstructorInitializerBreakingStyle::BeforeColon)
      Style.BreakConstructorInitializers =
          FormatStyle::ConstructorInitializerBreakingStyle::BeforeComma;

    IO.mapOptional("BreakAfterJavaFieldAnnotations",
                   Style.BreakAfterJavaFieldAnnotations);
    IO.mapOptional("BreakStringLiterals", Style.BreakStringLiterals);
    IO.mapOptional("ColumnLimit", Style.ColumnLimit);
    IO.mapOptional("CommentPragmas", Style.CommentPragmas);
    IO.mapOptional("CompactNamespaces", Style.CompactNamespaces);
    IO.mapOptional("ConstructorInitializerAllOnOneLineOrOnePerLine",
                   Style.ConstructorInitializerAllOnOneLineOrOnePerLine);
    IO.mapOptional("ConstructorInitializerIndentWidth",
                   Style.ConstructorInitializerIndentWidth);
    IO.mapOptional("ContinuationIndentWidth", Style.ContinuationIndentWidth);
    IO.mapOptional("Cpp11BracedListStyle", Style.Cpp11BracedListStyle);
    IO.mapOptional("DerivePointerAlignment", Style.DerivePointerAlignment);
    IO.mapOptional("DisableFormat", Style.DisableFormat);
    IO.mapOptional("ExperimentalAutoDetectBinPacking",
                   Style.ExperimentalAutoDetectBinPacking);
    IO.mapOptional("FixNamespaceComments", Style.FixNamespaceComments);
    IO.mapOptional("ForEachMacros", Style.ForEachMacros);
    IO.mapOptional("IncludeBlocks", Style.IncludeBlocks);
    IO.mapOptional("IncludeCategories", Style.IncludeCategories);
    // Left out of operator==, so a style that differs from a named one only here is still dumped
    // with that name in the comment; this line preserves the actual value.
    IO.mapOptional("IncludeIsMainRegex", Style.IncludeIsMainRegex);
    IO.mapOptional("IndentCaseLabels", Style.IndentCaseLabels);
    IO.mapOptional("IndentPPDirectives", Style.IndentPPDirectives);
    IO.mapOptional("IndentWidth", Style.IndentWidth);
    IO.mapOptional("IndentWrappedFunctionNames",
                   Style.IndentWrappedFunctionNames);
    IO.mapOptional("JavaScriptQuotes", Style.JavaScriptQuotes);
    IO.mapOptional("JavaScriptWrapImports", Style.JavaScriptWrapImports);
    IO.mapOptional("KeepEmptyLinesAtTheStartOfBlocks",
                   Style.KeepEmptyLinesAtTheStartOfBlocks);
    IO.mapOptional("MacroBlockBegin", Style.MacroBlockBegin);
    IO.mapOptional("MacroBlockEnd", Style.MacroBlockEnd);
    IO.mapOptional("MaxEmptyLinesToKeep", Style.MaxEmptyLinesToKeep);
    IO.mapOptional("NamespaceIndentation", Style.NamespaceIndentation);
    IO.mapOptional("ObjCBlockIndentWidth", Style.ObjCBlockIndentWidth);
    IO.mapOptional("ObjCSpaceAfterProperty", Style.ObjCSpaceAfterProperty);
    IO.mapOptional("ObjCSpaceBeforeProtocolList",
                   Style.ObjCSpaceBeforeProtocolList);
    IO.mapOptional("PenaltyBreakAssignment", Style.PenaltyBreakAssignment);
    IO.mapOptional("PenaltyBreakBeforeFirstCallParameter",
                   Style.PenaltyBreakBeforeFirstCallParameter);
    IO.mapOptional("PenaltyBreakComment", Style.PenaltyBreakComment);
    IO.mapOptional("PenaltyBreakFirstLessLess",
                   Style.PenaltyBreakFirstLessLess);
    IO.mapOptional("PenaltyBreakString", Style.PenaltyBreakString);
    IO.mapOptional("PenaltyExcessCharacter", Style.PenaltyExcessCharacter);
    IO.mapOptional("PenaltyReturnTypeOnItsOwnLine",
                   Style.PenaltyReturnTypeOnItsOwnLine);
    // Overrides PointerBindsToType from the block of old spellings; with neither key given, the
    // value of the base style or template stands.
    IO.mapOptional("PointerAlignment", Style.PointerAlignment);
    IO.mapOptional("RawStringFormats", Style.RawStringFormats);
    // This and the two sort settings are also ignored by operator==, so these lines are what
    // records a difference in them.
    IO.mapOptional("ReflowComments", Style.ReflowComments);
    IO.mapOptional("SortIncludes", Style.SortIncludes);
    IO.mapOptional("SortUsingDeclarations", Style.SortUsingDeclarations);
    IO.mapOptional("SpaceAfterCStyleCast", Style.SpaceAfterCStyleCast);
    IO.mapOptional("SpaceAfterTemplateKeyword",
                   Style.SpaceAfterTemplateKeyword);
    IO.mapOptional("SpaceBeforeAssignmentOperators",
                   Style.SpaceBeforeAssignmentOperators);
    // Runs after SpaceAfterControlStatementKeyword was read into the same field, so an explicit
    // Always here beats the old key's ControlStatements.
    IO.mapOptional("SpaceBeforeParens", Style.SpaceBeforeParens);
    IO.mapOptional("SpaceInEmptyParentheses", Style.SpaceInEmptyParentheses);
    IO.mapOptional("SpacesBeforeTrailingComments",
                   Style.SpacesBeforeTrailingComments);
    IO.mapOptional("SpacesInAngles", Style.SpacesInAngles);
    IO.mapOptional("SpacesInContainerLiterals",
                   Style.SpacesInContainerLiterals);
    IO.mapOptional("SpacesInCStyleCastParentheses",
                   Style.SpacesInCStyleCastParentheses);
    IO.mapOptional("SpacesInParentheses", Style.SpacesInParentheses);
    IO.mapOptional("SpacesInSquareBrackets", Style.SpacesInSquareBrackets);
    IO.mapOptional("Standard", Style.Standard);
    IO.mapOptional("TabWidth", Style.TabWidth);
    IO.mapOptional("UseTab", Style.UseTab);
  }
};

/// Document I of a stream being read. New records copy a template: the
/// first document when it names no language (it supplies every later
/// document's defaults), else the caller's style with no language.
template <> struct DocumentListTraits<std::vector<FormatStyle>> {
  // Zero when parseConfiguration starts, as it passes an empty vector; the list then grows through
  // element().
  static size_t size(IO &, std::vector<FormatStyle> &Seq) { return Seq.size(); }
  // Creates the record on first request and otherwise returns the existing one. Growing the vector
  // can move its elements, so a returned reference holds only until a later document is requested.
  static FormatStyle &element(IO &IO, std::vector<FormatStyle> &Seq,
                              size_t Index) {
    if (Index >= Seq.size()) {
      FormatStyle Template;
      // By the time a second document is created the first has been mapped, so its Language is
      // known. If the first sets IndentWidth: 4 and names no language, the second starts with 4;
      // if the first says Cpp, the second starts from the caller's style.
      if (!Seq.empty() &&
          Seq.front().Language == FormatStyle::LanguageKind::None) {
        Template = Seq.front();
      } else {
        if (const auto *Context = static_cast<FormatStyle *>(IO.getContext()))
          Template = *Context;
        else
          Template = tresk::format::getOVRAStyle();
        // The copied style carries the caller's language. Clearing it makes a document that omits
        // Language show up as None, which the test above and the checks in parseConfiguration rely
        // on.
        Template.Language = FormatStyle::LanguageKind::None;
      }
      Seq.resize(Index + 1, Template);
    }
    return Seq[Index];
  }
};

} // namespace yaml
} // namespace ovra

namespace tresk {
namespace format {

// Streaming a std::error_code prints this name, a colon and the number.
const char *ParseErrorCategory::name() const noexcept {
  return "tresk-format.parse_error";
}

// Turns the number back into the ParseError that make_error_code stored. Success leaves the switch
// and shares the final return.
std::string ParseErrorCategory::message(int EV) const {
  switch (static_cast<ParseError>(EV)) {
  case ParseError::InvalidArgument:
    return "Invalid argument";
  case ParseError::Unsuitable:
    return "Unsuitable";
  case ParseError::Success:
    break;
  }
  return "Success";
}

// Error categories compare by address, so all codes have to refer to this one object. An
// error_code keeps only a pointer to it, which is why it has static lifetime.
const std::error_category &getParseCategory() {
  // A function-local static: initialised once, safely across threads.
  static const ParseErrorCategory Category;
  return Category;
}

// Pairs the enumerator's number with the category above, whose message() can then decode it. An
// error_code tests as true for any non-zero number, so the value of ParseError::Success decides
// how a successful result tests.
std::error_code make_error_code(ParseError E) {
  return std::error_code(static_cast<int>(E), getParseCategory());
}

// Style is input and output: its Language says which document is wanted, its settings serve as
// defaults, and on success it receives the chosen document. On the error returns *Style has not
// been assigned to.
std::error_code parseConfiguration(ovra::StringRef Text, FormatStyle *Style,
                                   ConfigDiagHandler Handler,
                                   void *HandlerContext) {
  using LK = FormatStyle::LanguageKind;
  const LK Language = Style->Language;
  // Text that is empty or only whitespace counts as an invalid argument, not as a request for the
  // defaults.
  if (Text.trim().empty())
    return make_error_code(ParseError::InvalidArgument);

  // The reader works in place and looks at the byte after the text, so it
  // gets a NUL-terminated copy: callers pass views such as argv slices.
  const std::string Buffer(Text.data(), Text.size());
  // Parsing goes into a separate list because *Style is still needed as the context while
  // documents are read, and so that a failure halfway leaves it alone.
  std::vector<FormatStyle> Styles;
  // Passing Style as context is what lets element() copy it and the FormatStyle mapping see the
  // requested language. Buffer is declared before the reader and so outlives it.
  ovra::yaml::Input Input(Buffer, Style, Handler, HandlerContext);
  Input >> Styles;
  if (Input.error())
    return Input.error();

  // The whole list is checked before a document is chosen, so a duplicate or misplaced one fails
  // the parse even when another document would have matched.
  for (size_t I = 0; I < Styles.size(); ++I) {
    // Only the first document may omit its language, since it supplies the defaults for the rest.
    // This also means that a None found below is at index 0.
    if (I > 0 && Styles[I].Language == LK::None)
      return make_error_code(ParseError::InvalidArgument);
    // Compares with the earlier documents only, which covers each pair once: of three documents, 1
    // with 0, then 2 with 0 and 1.
    for (size_t J = 0; J < I; ++J)
      if (Styles[I].Language == Styles[J].Language)
        return make_error_code(ParseError::InvalidArgument);
  }

  // Goes backwards so that a document for the exact language is met before the general one at
  // index 0. With None, Cpp and Java, a request for Java takes index 2, and one for Proto passes 2
  // and 1 and ends at 0. The decrement inside the condition keeps the unsigned index from
  // wrapping, and an empty list skips the loop.
  for (size_t I = Styles.size(); I-- > 0;) {
    if (Styles[I].Language == Language || Styles[I].Language == LK::None) {
      *Style = std::move(Styles[I]);
      // The general document carries None, so the language the caller asked for is put back.
      Style->Language = Language;
      return make_error_code(ParseError::Success);
    }
  }
  // Reached when the documents are valid but none names the requested language and there is no
  // general one.
  return make_error_code(ParseError::Unsuitable);
}

// Dumps the style through the same mapping that reads it. The brace flags come out as the preset
// defines them, not as they happen to be stored.
std::string configurationAsText(const FormatStyle &Style) {
  std::string Text;
  {
    // The inner scope ends the writer and the stream before Text is returned, so anything they
    // still hold is written into it first.
    ovra::raw_string_ostream Stream(Text);
    ovra::yaml::Output Output(Stream, nullptr, 70);
    // The mapping needs a record it may modify, and the parameter is const. Expanding first also
    // makes a WebKit style show AfterFunction as true in the dump.
    FormatStyle Expanded = expandPresets(Style);
    Output << Expanded;
  }
  return Text;
}

} // namespace format
} // namespace tresk
