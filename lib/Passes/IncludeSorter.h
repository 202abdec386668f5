//===- IncludeSorter.h - Sorting of include directives ---------*- C++ -*-===//
//
// sortIncludes reorders the #include and #import lines of each block of
// consecutive directives by the style's include categories (the file's
// main header first) and then by name, drops repeated identical lines, and
// merges or regroups blocks as IncludeBlocks asks. It works on the raw text
// line by line and returns replacements on it; JavaScript goes to the
// import sorter instead. Directives are views into the caller's text,
// which must outlive them.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PASSES_INCLUDESORTER_H
#define TRESK_PASSES_INCLUDESORTER_H

#include "Edits/Replacement.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/Regex.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <cstdint>
#include <vector>

namespace tresk {
namespace format {

/// One recognised directive line.
struct IncludeDirective {
  /// The included name with its delimiters, as written.
  ovra::StringRef IncludeName;
  /// The whole line (indentation, trailing comment, a carriage return and
  /// lines joined by a trailing backslash included), newline excluded.
  ovra::StringRef LineText;
  /// Offset of the line's start in the text.
  unsigned LineOffset;
  /// 0 for the main header; INT32_MAX when no category matches.
  int32_t CategoryPriority;
};

/// The directives of one block; most blocks are short.
using IncludeBlock = ovra::SmallVector<IncludeDirective, 16>;

/// Priorities of include names for one file under one style. The category
/// patterns are compiled once, ignoring case; a pattern that does not
/// compile never matches.
class IncludeCategoryManager {
public:
  IncludeCategoryManager(const FormatStyle &Style, ovra::StringRef FileName);
  // Not copyable: owns the compiled patterns.
  IncludeCategoryManager(const IncludeCategoryManager &) = delete;
  IncludeCategoryManager &operator=(const IncludeCategoryManager &) = delete;

  /// The priority of IncludeName (delimiters included). With
  /// CheckMainHeader, a quoted name whose stem matches the source file's
  /// stem (followed by IncludeIsMainRegex) gets 0.
  int32_t getIncludePriority(ovra::StringRef IncludeName, bool CheckMainHeader);

private:
  bool isMainHeader(ovra::StringRef IncludeName) const;

  const FormatStyle &Style;
  bool IsMainSourceFile;
  ovra::StringRef FileName;
  ovra::StringRef SourceFileStem;
  std::vector<ovra::Regex> CategoryPatterns;
};

/// The include-sorting (or, for JavaScript, import-sorting) replacements
/// for Code, every one with FileName as its path. Cursor, when given, is an
/// offset in Code on entry and the matching offset in the sorted text on
/// return. \p CodeIsTerminated: as for sortJavaScriptImports (the import
/// sorter then reads Code in place).
tooling::Replacements
sortIncludes(const FormatStyle &Style, ovra::StringRef Code,
             ovra::ArrayRef<tooling::Range> Ranges, ovra::StringRef FileName,
             unsigned *Cursor = nullptr, bool CodeIsTerminated = false);

/// Sorts every block of Code into a copy of Replaces and returns it.
tooling::Replacements
sortCppIncludes(const FormatStyle &Style, ovra::StringRef Code,
                ovra::ArrayRef<tooling::Range> Ranges, ovra::StringRef FileName,
                tooling::Replacements &Replaces, unsigned *Cursor);

/// Sorts one block, adding at most one replacement to Replaces. Cursor is
/// moved only when it lies in one of the block's lines; it is then an
/// offset in the text after Replaces (earlier blocks' edits included).
void sortCppIncludes(const FormatStyle &Style,
                     const ovra::SmallVectorImpl<IncludeDirective> &Includes,
                     ovra::ArrayRef<tooling::Range> Ranges,
                     ovra::StringRef FileName, tooling::Replacements &Replaces,
                     unsigned *Cursor);

} // namespace format
} // namespace tresk

#endif // TRESK_PASSES_INCLUDESORTER_H
