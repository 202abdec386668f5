//===- AffectedRangeManager.h - Which lines the ranges touch ---*- C++ -*-===//
//
// The affected-range manager marks the annotated lines of a run that the
// requested character ranges touch (directly, through nested lines, by
// standing on the source line of an affected line, or by continuing an
// affected comment). Every pass asks it before editing. It keeps a copy of
// the ranges and refers to the source manager, which must outlive it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_AFFECTEDRANGEMANAGER_H
#define TRESK_ENGINE_AFFECTEDRANGEMANAGER_H

#include "Basic/SourceLocation.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"

namespace tresk {

class SourceManager;

namespace format {

class AnnotatedLine;
struct FormatToken;

/// Whether the formatter could format every line; written only by the line
/// formatter, created by the caller of the pipeline.
struct FormattingAttemptStatus {
  bool FormatComplete = true;
  /// 1-based line of a line that could not be formatted; 0 when none.
  unsigned Line = 0;
};

class AffectedRangeManager {
public:
  using LineIterator = AnnotatedLine **;

  AffectedRangeManager(const SourceManager &SourceMgr,
                       ovra::ArrayRef<CharSourceRange> Ranges);

  /// Marks the lines of [I, E) and their nested lines; true when at least
  /// one of them is affected.
  bool computeAffectedLines(LineIterator I, LineIterator E);

  /// Whether \p Range intersects one of the requested ranges (equal end
  /// points count as intersecting).
  bool affectsCharSourceRange(const CharSourceRange &Range) const;

  /// Whether a range spans the whole file: computeAffectedLines then marks
  /// every line and every nested line affected, so a pass that reads only
  /// IsAffected may skip it and take every line as affected.
  bool coversWholeFile() const { return CoversWholeFile; }

private:
  /// Whether the stretch from \p First (leading newlines only when asked)
  /// to the end of \p Last's text intersects a range.
  bool affectsTokenRange(const FormatToken &First, const FormatToken &Last,
                         bool IncludeLeadingNewlines) const;
  bool affectsLeadingEmptyLines(const FormatToken &Tok) const;
  void markAllAsAffected(LineIterator I, LineIterator E);
  /// What computeAffectedLines marks when a range spans the whole file.
  void markWholeFile(LineIterator I, LineIterator E);
  bool nonPPLineAffected(AnnotatedLine *Line,
                         const AnnotatedLine *PreviousLine);

  const SourceManager &SourceMgr;
  const ovra::SmallVector<CharSourceRange, 8> Ranges;
  /// Some range starts at or before the file's start and ends at or after
  /// its end, so that it touches every stretch of text in it.
  bool CoversWholeFile = false;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_AFFECTEDRANGEMANAGER_H
