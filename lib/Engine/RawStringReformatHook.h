//===- RawStringReformatHook.h - Nested formatting of raw strings -*- C++ -*-=//
//
// The contents of a raw string literal with a configured delimiter are
// formatted by a nested run of the whole reformat pipeline. The pipeline
// lives above the engine, so the engine reaches it through this hook, which
// the pipeline's library installs from a static initialiser. Without a hook
// (the engine on its own) raw strings are laid out like any other token.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_RAWSTRINGREFORMATHOOK_H
#define TRESK_ENGINE_RAWSTRINGREFORMATHOOK_H

#include "Edits/Replacement.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <utility>

namespace tresk {
namespace format {

struct FormattingAttemptStatus;

/// The signature of the pipeline's nested entry point: style, code, ranges,
/// first, next and last start columns, file name, status; returns the
/// replacements and the penalty of the chosen layout.
using RawStringReformatFn = std::pair<tooling::Replacements, unsigned> (*)(
    const FormatStyle &Style, ovra::StringRef Code,
    ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn,
    unsigned NextStartColumn, unsigned LastStartColumn,
    ovra::StringRef FileName, FormattingAttemptStatus *Status);

/// Installs Fn (null removes the hook) and returns the previous one.
RawStringReformatFn setRawStringReformatHook(RawStringReformatFn Fn);

/// The installed hook, or null.
RawStringReformatFn getRawStringReformatHook();

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_RAWSTRINGREFORMATHOOK_H
