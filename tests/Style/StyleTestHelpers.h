// Helpers for the style tests: every field of a style rendered as
// "Name=value" (so two styles can be compared on all fields, including
// those that equality skips), and a fresh temporary directory.
#ifndef TRESK_TESTS_STYLE_STYLETESTHELPERS_H
#define TRESK_TESTS_STYLE_STYLETESTHELPERS_H

#include "Style/Format.h"

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "TestSupport/TempDir.h"

namespace styletest {

using tresk::format::FormatStyle;

// Turns a FormatStyle into text so that two styles can be compared field by field and a mismatch
// can be read in the test output. Each render overload handles one kind of value; fields calls
// them to fill a map from field name to text, and diff compares two such maps. A member that
// fields does not list goes unnoticed by diff, so a new style member has to be added there as
// well. TempDir stands apart from this and serves tests that need real files.
inline std::string render(bool V) { return V ? "true" : "false"; }
// Signed and unsigned values have an overload each, so that -2 stays "-2" and 4294967295 does not
// turn into -1.
inline std::string render(int32_t V) { return std::to_string(V); }
inline std::string render(uint32_t V) { return std::to_string(V); }
// The quotes set the string "true" apart from the boolean. Quotes inside V are not escaped, so the
// text is meant for comparing and reading, not for parsing back.
inline std::string render(const std::string &V) { return "\"" + V + "\""; }
// Without this overload a const char * would go to the bool one, since that built-in conversion is
// preferred to building a std::string, and would print as "true".
inline std::string render(const char *V) { return render(std::string(V)); }
// Enumerators are shown by number, such as "#0", so a new enumeration needs no table of names
// here. enable_if removes the template for other types, and the "#" keeps the result apart from a
// plain integer.
template <typename E>
typename std::enable_if<std::is_enum<E>::value, std::string>::type render(E V) {
  return "#" + std::to_string(static_cast<int>(V));
}
// A comma follows each element, so a list holding one empty string gives ["",] while an empty list
// gives [].
inline std::string render(const std::vector<std::string> &V) {
  std::string R = "[";
  for (const std::string &S : V)
    R += render(S) + ",";
  return R + "]";
}
// The order of the elements is kept, so the same categories in another order count as a
// difference.
inline std::string render(const std::vector<FormatStyle::IncludeCategory> &V) {
  std::string R = "[";
  for (const auto &C : V)
    R += "(" + render(C.Regex) + "," + render(C.Priority) + ")";
  return R + "]";
}
// The overloads for the element types must stand above the list overloads: these are ordinary
// functions and find only what is declared before them.
inline std::string render(const std::vector<FormatStyle::RawStringFormat> &V) {
  std::string R = "[";
  for (const auto &F : V)
    R += "(" + render(F.Delimiter) + "," + render(F.Language) + "," +
         render(F.BasedOnStyle) + ")";
  return R + "]";
}
// Gives one digit per flag, so a difference is read by position: the first digit is AfterClass and
// the last SplitEmptyNamespace. Changing the array's order changes that reading but not whether
// two styles compare equal.
inline std::string render(const FormatStyle::BraceWrappingFlags &W) {
  const bool Flags[] = {W.AfterClass,         W.AfterControlStatement,
                        W.AfterEnum,          W.AfterFunction,
                        W.AfterNamespace,     W.AfterObjCDeclaration,
                        W.AfterStruct,        W.AfterUnion,
                        W.AfterExternBlock,   W.BeforeCatch,
                        W.BeforeElse,         W.IndentBraces,
                        W.SplitEmptyFunction, W.SplitEmptyRecord,
                        W.SplitEmptyNamespace};
  std::string R;
  for (bool F : Flags)
    R += F ? '1' : '0';
  return R;
}

/// Every field of the record, by name.
inline std::map<std::string, std::string> fields(const FormatStyle &S) {
  std::map<std::string, std::string> M;
// #N makes the key from the member's own name, so key and value cannot drift apart. The type of
// S.N picks the overload, and a field of a new class type needs one of its own. The macro relies
// on the local names S and M.
#define STYLE_FIELD(N) M[#N] = render(S.N);
  STYLE_FIELD(AccessModifierOffset)
  STYLE_FIELD(AlignAfterOpenBracket)
  STYLE_FIELD(AlignConsecutiveAssignments)
  STYLE_FIELD(AlignConsecutiveDeclarations)
  STYLE_FIELD(AlignEscapedNewlines)
  STYLE_FIELD(AlignOperands)
  STYLE_FIELD(AlignTrailingComments)
  STYLE_FIELD(AllowAllParametersOfDeclarationOnNextLine)
  STYLE_FIELD(AllowShortBlocksOnASingleLine)
  STYLE_FIELD(AllowShortCaseLabelsOnASingleLine)
  STYLE_FIELD(AllowShortFunctionsOnASingleLine)
  STYLE_FIELD(AllowShortIfStatementsOnASingleLine)
  STYLE_FIELD(AllowShortLoopsOnASingleLine)
  STYLE_FIELD(AlwaysBreakAfterDefinitionReturnType)
  STYLE_FIELD(AlwaysBreakAfterReturnType)
  STYLE_FIELD(AlwaysBreakBeforeMultilineStrings)
  STYLE_FIELD(AlwaysBreakTemplateDeclarations)
  STYLE_FIELD(BinPackArguments)
  STYLE_FIELD(BinPackParameters)
  STYLE_FIELD(BreakBeforeBinaryOperators)
  STYLE_FIELD(BreakBeforeBraces)
  STYLE_FIELD(BraceWrapping)
  STYLE_FIELD(BreakBeforeTernaryOperators)
  STYLE_FIELD(BreakConstructorInitializers)
  STYLE_FIELD(BreakAfterJavaFieldAnnotations)
  STYLE_FIELD(BreakStringLiterals)
  STYLE_FIELD(ColumnLimit)
  STYLE_FIELD(CommentPragmas)
  STYLE_FIELD(BreakBeforeInheritanceComma)
  STYLE_FIELD(CompactNamespaces)
  STYLE_FIELD(ConstructorInitializerAllOnOneLineOrOnePerLine)
  STYLE_FIELD(ConstructorInitializerIndentWidth)
  STYLE_FIELD(ContinuationIndentWidth)
  STYLE_FIELD(Cpp11BracedListStyle)
  STYLE_FIELD(DerivePointerAlignment)
  STYLE_FIELD(DisableFormat)
  STYLE_FIELD(ExperimentalAutoDetectBinPacking)
  STYLE_FIELD(FixNamespaceComments)
  STYLE_FIELD(ForEachMacros)
  STYLE_FIELD(IncludeBlocks)
  STYLE_FIELD(IncludeCategories)
  STYLE_FIELD(IncludeIsMainRegex)
  STYLE_FIELD(IndentCaseLabels)
  STYLE_FIELD(IndentPPDirectives)
  STYLE_FIELD(IndentWidth)
  STYLE_FIELD(IndentWrappedFunctionNames)
  STYLE_FIELD(JavaScriptQuotes)
  STYLE_FIELD(JavaScriptWrapImports)
  STYLE_FIELD(KeepEmptyLinesAtTheStartOfBlocks)
  STYLE_FIELD(Language)
  STYLE_FIELD(MacroBlockBegin)
  STYLE_FIELD(MacroBlockEnd)
  STYLE_FIELD(MaxEmptyLinesToKeep)
  STYLE_FIELD(NamespaceIndentation)
  STYLE_FIELD(ObjCBlockIndentWidth)
  STYLE_FIELD(ObjCSpaceAfterProperty)
  STYLE_FIELD(ObjCSpaceBeforeProtocolList)
  STYLE_FIELD(PenaltyBreakAssignment)
  STYLE_FIELD(PenaltyBreakBeforeFirstCallParameter)
  STYLE_FIELD(PenaltyBreakComment)
  STYLE_FIELD(PenaltyBreakFirstLessLess)
  STYLE_FIELD(PenaltyBreakString)
  STYLE_FIELD(PenaltyExcessCharacter)
  STYLE_FIELD(PenaltyReturnTypeOnItsOwnLine)
  STYLE_FIELD(PointerAlignment)
  STYLE_FIELD(RawStringFormats)
  STYLE_FIELD(ReflowComments)
  STYLE_FIELD(SortIncludes)
  STYLE_FIELD(SortUsingDeclarations)
  STYLE_FIELD(SpaceAfterCStyleCast)
  STYLE_FIELD(SpaceAfterTemplateKeyword)
  STYLE_FIELD(SpaceBeforeAssignmentOperators)
  STYLE_FIELD(SpaceBeforeParens)
  STYLE_FIELD(SpaceInEmptyParentheses)
  STYLE_FIELD(SpacesBeforeTrailingComments)
  STYLE_FIELD(SpacesInAngles)
  STYLE_FIELD(SpacesInContainerLiterals)
  STYLE_FIELD(SpacesInCStyleCastParentheses)
  STYLE_FIELD(SpacesInParentheses)
  STYLE_FIELD(SpacesInSquareBrackets)
  STYLE_FIELD(Standard)
  STYLE_FIELD(TabWidth)
  STYLE_FIELD(UseTab)
#undef STYLE_FIELD
  return M;
}

/// "Name=value" for each field where S differs from Base.
inline std::set<std::string> diff(const FormatStyle &Base,
                                  const FormatStyle &S) {
  // B cannot be const, because operator[] below may insert. Both maps come from fields and have
  // the same keys, so nothing is inserted.
  std::map<std::string, std::string> B = fields(Base), F = fields(S);
  std::set<std::string> R;
  // Only the value from S is reported: if IndentWidth is 2 in Base and 7 in S, the set holds
  // "IndentWidth=7". Swapping the arguments reports the other value.
  for (const auto &KV : F)
    if (B[KV.first] != KV.second)
      R.insert(KV.first + "=" + KV.second);
  return R;
}

/// A fresh directory, removed with its contents.
class TempDir : public testsupport::TempDir {
public:
  // The base class has the same name, so it is written with its namespace.
  TempDir() : testsupport::TempDir("tresk-style") {}
};

} // namespace styletest

#endif // TRESK_TESTS_STYLE_STYLETESTHELPERS_H
