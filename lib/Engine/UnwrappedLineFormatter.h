//===- UnwrappedLineFormatter.h - Lays out the lines of a run -*- C++ -*-===//
//
// The line formatter lays out the annotated lines of one run: it decides
// which lines are formatted at all, joins short lines where the style allows
// it, computes every line's indent per nesting level and chooses the line
// breaks of each line, by a best-first penalty search over continuation-
// indenter states when the line does not fit. Nested blocks are laid out
// recursively. It owns nothing it is given; the indenter, the whitespace
// manager, the style and the lines must outlive it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_UNWRAPPEDLINEFORMATTER_H
#define TRESK_ENGINE_UNWRAPPEDLINEFORMATTER_H

#include "Foundation/SmallVector.h"
#include "Style/Format.h"

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tresk {

class SourceManager;

namespace format {

class AnnotatedLine;
class ContinuationIndenter;
class WhitespaceManager;
struct AdditionalKeywords;
struct FormatToken;
struct FormattingAttemptStatus;

class UnwrappedLineFormatter {
public:
  UnwrappedLineFormatter(ContinuationIndenter *Indenter,
                         WhitespaceManager *Whitespace,
                         const FormatStyle &Style,
                         const AdditionalKeywords &Keywords,
                         const SourceManager &SourceMgr,
                         FormattingAttemptStatus *Status);

  /// Not copyable: the penalty cache is keyed by the lists it has seen.
  UnwrappedLineFormatter(const UnwrappedLineFormatter &) = delete;
  UnwrappedLineFormatter &operator=(const UnwrappedLineFormatter &) = delete;
  ~UnwrappedLineFormatter();

  /// Lays out \p Lines and returns the penalty of the chosen layout. In a dry
  /// run nothing is joined or recorded. \p FirstStartColumn applies to the
  /// first line, \p NextStartColumn is added to every line's indent and
  /// \p LastStartColumn is the indent of a trailing end-of-file token.
  unsigned format(const ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
                  bool DryRun, unsigned AdditionalIndent = 0,
                  bool FixBadIndentation = false, unsigned FirstStartColumn = 0,
                  unsigned NextStartColumn = 0, unsigned LastStartColumn = 0);

  /// The caller ignores the penalty format returns: lines an earlier run
  /// has already laid out (see markFinalized) are then not searched again,
  /// since that would record nothing. The penalty of such a run is lower.
  void setPenaltyUnused() { PenaltyWanted = false; }

  /// Sets the line breaks and the indent before the first token of \p Line.
  void formatFirstToken(const AnnotatedLine &Line,
                        const AnnotatedLine *PreviousLine, unsigned Indent,
                        unsigned NewlineIndent);

  /// Lays out the tokens of \p Line from \p Rest (after its leading macro
  /// name or macro calls) as a line of its own at \p Indent, annotated
  /// apart, as the next run reads them once what is before is broken off.
  /// Returns the penalty.
  unsigned formatRestApart(const AnnotatedLine &Line, FormatToken &Rest,
                           unsigned Indent);
  /// Whether the line being laid out holds lines the joiner merged into it.
  bool layingOutJoinedLine() const { return LayingOutJoinedLine; }

  /// What a line search allocates, kept from one search to the next.
  struct SearchMemory;
  /// Lends the memory for a search one level deeper than those under way;
  /// each acquire is matched by a release, in reverse order.
  SearchMemory &acquireSearchMemory();
  void releaseSearchMemory();

private:
  ContinuationIndenter *Indenter;
  WhitespaceManager *Whitespace;
  const FormatStyle &Style;
  const AdditionalKeywords &Keywords;
  const SourceManager &SourceMgr;
  FormattingAttemptStatus *Status;
  bool PenaltyWanted = true;
  bool LayingOutJoinedLine = false;

  /// Penalty last computed for a (line list, additional indent) pair; dry
  /// runs of a nested block that is tried again are answered from here.
  std::map<std::pair<const void *, unsigned>, unsigned> PenaltyCache;

  /// One search memory per nesting depth reached so far.
  std::vector<std::unique_ptr<SearchMemory>> SearchPool;
  size_t SearchesActive = 0;
};

/// Freezes \p Tok, every following token of its line and, recursively, the
/// tokens of their nested lines, so later whitespace records leave them be.
void markFinalized(FormatToken *Tok);

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_UNWRAPPEDLINEFORMATTER_H
