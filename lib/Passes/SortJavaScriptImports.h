//===- SortJavaScriptImports.h - JavaScript import sorting -----*- C++ -*-===//
//
// Sorts the block of import and export statements at the top of a
// JavaScript file by kind and module path, and the names inside each
// braced binding list; the block is replaced by one edit when it changes.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PASSES_SORTJAVASCRIPTIMPORTS_H
#define TRESK_PASSES_SORTJAVASCRIPTIMPORTS_H

#include "Edits/Replacement.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

namespace tresk {
namespace format {

/// The replacements that sort Code's imports, all with FileName as path.
/// With \p CodeIsTerminated the caller vouches that a NUL byte follows
/// Code (a std::string's text, a memory buffer made with its terminator),
/// which is then read where it is instead of a copy of it.
tooling::Replacements
sortJavaScriptImports(const FormatStyle &Style, ovra::StringRef Code,
                      ovra::ArrayRef<tooling::Range> Ranges,
                      ovra::StringRef FileName, bool CodeIsTerminated = false);

} // namespace format
} // namespace tresk

#endif // TRESK_PASSES_SORTJAVASCRIPTIMPORTS_H
