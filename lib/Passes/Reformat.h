//===- Reformat.h - The reformat pipeline ---------------------*- C++ -*-===//
//
// reformat runs the formatting passes over a text in a fixed order, each on
// a fresh environment over the text the earlier passes left, and returns
// one replacement set that applies to the text as given. The text must stay
// alive and unchanged for the duration of the call; nothing is kept after it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PASSES_REFORMAT_H
#define TRESK_PASSES_REFORMAT_H

#include "Edits/Replacement.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <string>
#include <utility>

namespace tresk {
namespace format {

struct FormattingAttemptStatus;

/// Formats \p Code in \p Ranges (byte offsets and lengths into \p Code) with
/// \p Style. \p FileName names the environment's file and every replacement.
/// \p Status, when given, is told about lines that could not be formatted.
tooling::Replacements reformat(const FormatStyle &Style, ovra::StringRef Code,
                               ovra::ArrayRef<tooling::Range> Ranges,
                               ovra::StringRef FileName = "<stdin>",
                               FormattingAttemptStatus *Status = nullptr);

/// As reformat, for a text followed by a NUL byte that may be read (a
/// std::string's text, a memory buffer made with its terminator): the first
/// pass then reads it where it is instead of a copy of it.
tooling::Replacements
reformatTerminated(const FormatStyle &Style, ovra::StringRef Code,
                   ovra::ArrayRef<tooling::Range> Ranges,
                   ovra::StringRef FileName = "<stdin>",
                   FormattingAttemptStatus *Status = nullptr);

/// As reformatTerminated, for a caller that writes the formatted text: the
/// call takes over \p Code and frees it once the passes work on a text of
/// their own, so that one text lives while they run. On return \p Code is
/// the text the last pass read and \p LastEdits that pass's edits on it,
/// which together make the formatted text; the edits returned apply to the
/// text as given.
tooling::Replacements reformatText(const FormatStyle &Style, std::string &Code,
                                   ovra::ArrayRef<tooling::Range> Ranges,
                                   tooling::Replacements &LastEdits,
                                   ovra::StringRef FileName = "<stdin>",
                                   FormattingAttemptStatus *Status = nullptr);

/// As reformatText, for a caller that needs of the edits on the text as
/// given only whether there are any (the result) and where they carry
/// \p Cursor, a position in that text, when it is given: the full set is
/// not built.
bool reformatForWriting(const FormatStyle &Style, std::string &Code,
                        ovra::ArrayRef<tooling::Range> Ranges,
                        tooling::Replacements &LastEdits, unsigned *Cursor,
                        ovra::StringRef FileName = "<stdin>",
                        FormattingAttemptStatus *Status = nullptr);

/// The text \p Fixes make of \p Code, as applyAllReplacements gives it (an
/// error where it gives one). Paths are not looked at.
ovra::ValueOrError<std::string> applyFixes(ovra::StringRef Code,
                                           const tooling::Replacements &Fixes);

namespace internal {

/// The pipeline itself: as reformat, but for a text that is a piece of an
/// enclosing one (a raw string's contents): its first line starts at
/// \p FirstStartColumn, every later line at \p NextStartColumn, and the
/// enclosing text goes on at \p LastStartColumn after its last line. Returns
/// the replacements and the total penalty of the chosen layout.
std::pair<tooling::Replacements, unsigned>
reformat(const FormatStyle &Style, ovra::StringRef Code,
         ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn,
         unsigned NextStartColumn, unsigned LastStartColumn,
         ovra::StringRef FileName, FormattingAttemptStatus *Status);

} // namespace internal
} // namespace format
} // namespace tresk

#endif // TRESK_PASSES_REFORMAT_H
