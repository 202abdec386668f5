//===- Format.h - The style record and its lookup --------------*- C++ -*-===//
//
// FormatStyle is the plain value that tells every formatting component how
// to lay code out. It owns all its strings and lists; copies are deep and
// independent. Styles come from getOVRAStyle, getPredefinedStyle,
// parseConfiguration or getStyle; brace-wrapping flags count only after
// expandPresets.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_STYLE_FORMAT_H
#define TRESK_STYLE_FORMAT_H

#include "Foundation/Error.h"
#include "Foundation/StringRef.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace ovra {
class SMDiagnostic;
}

namespace tresk {
namespace vfs {
class FileSystem;
}

namespace format {

/// The codes of parseConfiguration's own results.
enum class ParseError { Success = 0, InvalidArgument = 1, Unsuitable = 2 };

/// The error category of ParseError; one instance, made on first use.
class ParseErrorCategory final : public std::error_category {
public:
  const char *name() const noexcept override;
  std::string message(int EV) const override;
};
const std::error_category &getParseCategory();
std::error_code make_error_code(ParseError E);

struct FormatStyle {
  enum class LanguageKind : int32_t {
    None = 0,
    Cpp = 1,
    Java = 2,
    JavaScript = 3,
    ObjC = 4,
    Proto = 5,
    Marlic = 6,
    TextProto = 7
  };
  enum class BracketAlignmentStyle : int32_t { Align, DontAlign, AlwaysBreak };
  enum class EscapedNewlineAlignmentStyle : int32_t { DontAlign, Left, Right };
  enum class ShortFunctionStyle : int32_t {
    None,
    InlineOnly,
    Empty,
    Inline,
    All
  };
  enum class DefinitionReturnTypeBreakingStyle : int32_t {
    None,
    All,
    TopLevel
  };
  enum class ReturnTypeBreakingStyle : int32_t {
    None,
    All,
    TopLevel,
    AllDefinitions,
    TopLevelDefinitions
  };
  enum class BinaryOperatorStyle : int32_t { None, NonAssignment, All };
  enum class BraceBreakingStyle : int32_t {
    Attach,
    Linux,
    Mozilla,
    Stroustrup,
    Allman,
    GNU,
    WebKit,
    Custom
  };
  enum class ConstructorInitializerBreakingStyle : int32_t {
    BeforeColon,
    BeforeComma,
    AfterColon
  };
  enum class IncludeBlockGroupingStyle : int32_t { Preserve, Merge, Regroup };
  enum class DirectiveIndentStyle : int32_t { None, AfterHash };
  enum class StringQuoteStyle : int32_t { Leave, Single, Double };
  enum class NamespaceIndentStyle : int32_t { None, Inner, All };
  enum class PointerAlignmentStyle : int32_t { Left, Right, Middle };
  enum class SpaceBeforeParensOptions : int32_t {
    Never,
    ControlStatements,
    Always
  };
  enum class LanguageStandard : int32_t { Cpp03, Cpp11, Auto };
  enum class UseTabStyle : int32_t {
    Never,
    ForIndentation,
    ForContinuationAndIndentation,
    Always
  };

  /// Per-construct brace placement; configured values count only for
  /// BreakBeforeBraces Custom (expandPresets replaces them otherwise).
  struct BraceWrappingFlags {
    bool AfterClass = false;
    bool AfterControlStatement = false;
    bool AfterEnum = false;
    bool AfterFunction = false;
    bool AfterNamespace = false;
    bool AfterObjCDeclaration = false;
    bool AfterStruct = false;
    bool AfterUnion = false;
    bool AfterExternBlock = false;
    bool BeforeCatch = false;
    bool BeforeElse = false;
    bool IndentBraces = false;
    bool SplitEmptyFunction = false;
    bool SplitEmptyRecord = false;
    bool SplitEmptyNamespace = false;

    bool operator==(const BraceWrappingFlags &R) const;
    bool operator!=(const BraceWrappingFlags &R) const { return !(*this == R); }
  };

  /// One include-sorting rule: a pattern over the written include name.
  struct IncludeCategory {
    std::string Regex;
    int32_t Priority = 0;

    bool operator==(const IncludeCategory &R) const {
      return Regex == R.Regex && Priority == R.Priority;
    }
    bool operator!=(const IncludeCategory &R) const { return !(*this == R); }
  };

  /// Raw strings with this delimiter are formatted as Language in the
  /// predefined style BasedOnStyle.
  struct RawStringFormat {
    std::string Delimiter;
    LanguageKind Language = LanguageKind::None;
    std::string BasedOnStyle;

    bool operator==(const RawStringFormat &R) const {
      return Delimiter == R.Delimiter && Language == R.Language &&
             BasedOnStyle == R.BasedOnStyle;
    }
    bool operator!=(const RawStringFormat &R) const { return !(*this == R); }
  };

  // Record order. The in-class values are neutral placeholders so that a
  // default-constructed record is never uninitialised; the base values are
  // those of getOVRAStyle().
  int32_t AccessModifierOffset = 0;
  BracketAlignmentStyle AlignAfterOpenBracket = BracketAlignmentStyle::Align;
  bool AlignConsecutiveAssignments = false;
  bool AlignConsecutiveDeclarations = false;
  EscapedNewlineAlignmentStyle AlignEscapedNewlines =
      EscapedNewlineAlignmentStyle::DontAlign;
  bool AlignOperands = false;
  bool AlignTrailingComments = false;
  bool AllowAllParametersOfDeclarationOnNextLine = false;
  bool AllowShortBlocksOnASingleLine = false;
  bool AllowShortCaseLabelsOnASingleLine = false;
  ShortFunctionStyle AllowShortFunctionsOnASingleLine =
      ShortFunctionStyle::None;
  bool AllowShortIfStatementsOnASingleLine = false;
  bool AllowShortLoopsOnASingleLine = false;
  DefinitionReturnTypeBreakingStyle AlwaysBreakAfterDefinitionReturnType =
      DefinitionReturnTypeBreakingStyle::None;
  ReturnTypeBreakingStyle AlwaysBreakAfterReturnType =
      ReturnTypeBreakingStyle::None;
  bool AlwaysBreakBeforeMultilineStrings = false;
  bool AlwaysBreakTemplateDeclarations = false;
  bool BinPackArguments = false;
  bool BinPackParameters = false;
  BinaryOperatorStyle BreakBeforeBinaryOperators = BinaryOperatorStyle::None;
  BraceBreakingStyle BreakBeforeBraces = BraceBreakingStyle::Attach;
  BraceWrappingFlags BraceWrapping;
  bool BreakBeforeTernaryOperators = false;
  ConstructorInitializerBreakingStyle BreakConstructorInitializers =
      ConstructorInitializerBreakingStyle::BeforeColon;
  bool BreakAfterJavaFieldAnnotations = false;
  bool BreakStringLiterals = false;
  uint32_t ColumnLimit = 0;
  std::string CommentPragmas;
  bool BreakBeforeInheritanceComma = false;
  bool CompactNamespaces = false;
  bool ConstructorInitializerAllOnOneLineOrOnePerLine = false;
  uint32_t ConstructorInitializerIndentWidth = 0;
  uint32_t ContinuationIndentWidth = 0;
  bool Cpp11BracedListStyle = false;
  bool DerivePointerAlignment = false;
  bool DisableFormat = false;
  bool ExperimentalAutoDetectBinPacking = false;
  bool FixNamespaceComments = false;
  std::vector<std::string> ForEachMacros;
  IncludeBlockGroupingStyle IncludeBlocks = IncludeBlockGroupingStyle::Preserve;
  std::vector<IncludeCategory> IncludeCategories;
  std::string IncludeIsMainRegex;
  bool IndentCaseLabels = false;
  DirectiveIndentStyle IndentPPDirectives = DirectiveIndentStyle::None;
  uint32_t IndentWidth = 0;
  bool IndentWrappedFunctionNames = false;
  StringQuoteStyle JavaScriptQuotes = StringQuoteStyle::Leave;
  bool JavaScriptWrapImports = false;
  bool KeepEmptyLinesAtTheStartOfBlocks = false;
  LanguageKind Language = LanguageKind::None;
  std::string MacroBlockBegin;
  std::string MacroBlockEnd;
  uint32_t MaxEmptyLinesToKeep = 0;
  NamespaceIndentStyle NamespaceIndentation = NamespaceIndentStyle::None;
  uint32_t ObjCBlockIndentWidth = 0;
  bool ObjCSpaceAfterProperty = false;
  bool ObjCSpaceBeforeProtocolList = false;
  uint32_t PenaltyBreakAssignment = 0;
  uint32_t PenaltyBreakBeforeFirstCallParameter = 0;
  uint32_t PenaltyBreakComment = 0;
  uint32_t PenaltyBreakFirstLessLess = 0;
  uint32_t PenaltyBreakString = 0;
  uint32_t PenaltyExcessCharacter = 0;
  uint32_t PenaltyReturnTypeOnItsOwnLine = 0;
  PointerAlignmentStyle PointerAlignment = PointerAlignmentStyle::Left;
  std::vector<RawStringFormat> RawStringFormats;
  bool ReflowComments = false;
  bool SortIncludes = false;
  bool SortUsingDeclarations = false;
  bool SpaceAfterCStyleCast = false;
  bool SpaceAfterTemplateKeyword = false;
  bool SpaceBeforeAssignmentOperators = false;
  SpaceBeforeParensOptions SpaceBeforeParens = SpaceBeforeParensOptions::Never;
  bool SpaceInEmptyParentheses = false;
  uint32_t SpacesBeforeTrailingComments = 0;
  bool SpacesInAngles = false;
  bool SpacesInContainerLiterals = false;
  bool SpacesInCStyleCastParentheses = false;
  bool SpacesInParentheses = false;
  bool SpacesInSquareBrackets = false;
  LanguageStandard Standard = LanguageStandard::Cpp03;
  uint32_t TabWidth = 0;
  UseTabStyle UseTab = UseTabStyle::Never;

  /// Field-by-field, except AlwaysBreakAfterDefinitionReturnType,
  /// BraceWrapping, IncludeIsMainRegex, ReflowComments, SortIncludes and
  /// SortUsingDeclarations, which equality does not look at.
  bool operator==(const FormatStyle &R) const;
  bool operator!=(const FormatStyle &R) const { return !(*this == R); }
};

/// The base style: every other style starts from it. Language is Cpp.
FormatStyle getOVRAStyle();

/// Google's style for Language (TextProto is Proto's with its own Language).
FormatStyle getGoogleStyle(FormatStyle::LanguageKind Language);
FormatStyle getChromiumStyle(FormatStyle::LanguageKind Language);
FormatStyle getMozillaStyle();
FormatStyle getWebKitStyle();
FormatStyle getGNUStyle();
/// The base style with formatting, include and using sorting switched off.
FormatStyle getNoStyle();

/// Fills *Style with the predefined style Name (any ASCII case) for
/// Language and returns true; returns false and leaves *Style alone when
/// Name is unknown.
bool getPredefinedStyle(ovra::StringRef Name,
                        FormatStyle::LanguageKind Language, FormatStyle *Style);

/// A copy whose BraceWrapping follows BreakBeforeBraces (Custom: unchanged).
FormatStyle expandPresets(const FormatStyle &Style);

/// Reads configuration text for the language in Style->Language, starting
/// every document from *Style. On failure *Style is unchanged. Reader
/// messages go to standard error, or to Handler when one is given.
using ConfigDiagHandler = void (*)(const ovra::SMDiagnostic &, void *Context);
std::error_code parseConfiguration(ovra::StringRef Text, FormatStyle *Style,
                                   ConfigDiagHandler Handler = nullptr,
                                   void *HandlerContext = nullptr);

/// The YAML text of Style (one document, presets expanded).
std::string configurationAsText(const FormatStyle &Style);

/// The language guessed from a file name alone (Cpp when unrecognised).
FormatStyle::LanguageKind getLanguageByFileName(ovra::StringRef FileName);

/// The file-name guess, refined for ".h" files by sniffing Code for
/// Objective-C.
FormatStyle::LanguageKind guessLanguage(ovra::StringRef FileName,
                                        ovra::StringRef Code);

/// The language's name in messages ("C++", "Objective-C", ..., "Unknown").
const char *getLanguageName(FormatStyle::LanguageKind Language);

/// The tool's default -style and -fallback-style values.
extern const char *DefaultFormatStyle;
extern const char *DefaultFallbackStyle;

/// The style for FileName: inline "{...}" YAML, a predefined name, or
/// "file" (search FileName's directory and its ancestors for
/// ".tresk-format" / "_tresk-format", else FallbackStyleName). FS null
/// means the real file system. Failures are string errors.
ovra::ValueOrError<FormatStyle> getStyle(ovra::StringRef StyleName,
                                         ovra::StringRef FileName,
                                         ovra::StringRef FallbackStyleName,
                                         ovra::StringRef Code = "",
                                         vfs::FileSystem *FS = nullptr);

} // namespace format
} // namespace tresk

namespace std {
template <> struct is_error_code_enum<tresk::format::ParseError> : true_type {};
} // namespace std

#endif // TRESK_STYLE_FORMAT_H
