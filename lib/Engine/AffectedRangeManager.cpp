//===- AffectedRangeManager.cpp - Which lines the ranges touch ------------===//

#include "Engine/AffectedRangeManager.h"

#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"

#include <cstdint>

namespace tresk {
namespace format {

AffectedRangeManager::AffectedRangeManager(
    const SourceManager &SourceMgr, ovra::ArrayRef<CharSourceRange> Ranges)
    : SourceMgr(SourceMgr), Ranges(Ranges.begin(), Ranges.end()) {
  // Every stretch of text a line is tested with lies within the file: a
  // range over all of it (a whole-file format, the common case) touches
  // each of them.
  for (const CharSourceRange &R : this->Ranges) {
    const FileID File = SourceMgr.getFileID(R.getBegin());
    if (File.isInvalid())
      continue;
    if (R.getBegin().getRawEncoding() <=
            SourceMgr.getLocForStartOfFile(File).getRawEncoding() &&
        R.getEnd().getRawEncoding() >=
            SourceMgr.getLocForEndOfFile(File).getRawEncoding()) {
      CoversWholeFile = true;
      break;
    }
  }
}

bool AffectedRangeManager::computeAffectedLines(LineIterator I,
                                                LineIterator E) {
  // Each line of every run is marked: the walk below would read two tokens
  // per line to find each of them affected.
  if (CoversWholeFile) {
    markWholeFile(I, E);
    return I != E;
  }
  bool SomeLineAffected = false;
  const AnnotatedLine *PreviousLine = nullptr;
  while (I != E) {
    AnnotatedLine *Line = *I;
    Line->LeadingEmptyLinesAffected =
        affectsLeadingEmptyLines(*Line->FirstToken);

    // A directive whose body continues over escaped newlines comes as
    // several lines; it is affected as a whole or not at all.
    if (Line->InPPDirective) {
      FormatToken *Last = Line->LastToken;
      LineIterator PPEnd = I + 1;
      while (PPEnd != E && !(*PPEnd)->FirstToken->HasUnescapedNewlineBefore) {
        Last = (*PPEnd)->LastToken;
        ++PPEnd;
      }
      if (affectsTokenRange(*Line->FirstToken, *Last,
                            /*IncludeLeadingNewlines=*/false)) {
        SomeLineAffected = true;
        markAllAsAffected(I, PPEnd);
      }
      I = PPEnd;
      continue;
    }

    if (nonPPLineAffected(Line, PreviousLine))
      SomeLineAffected = true;
    PreviousLine = Line;
    ++I;
  }
  return SomeLineAffected;
}

bool AffectedRangeManager::affectsCharSourceRange(
    const CharSourceRange &Range) const {
  // Every location here lies in the environment's one file, where the
  // order of locations is the order of their raw encodings; comparing
  // those saves two location decompositions per token.
  const uint32_t Begin = Range.getBegin().getRawEncoding();
  const uint32_t End = Range.getEnd().getRawEncoding();
  for (const CharSourceRange &R : Ranges) {
    // Closed intervals: touching end points intersect.
    if (!(End < R.getBegin().getRawEncoding()) &&
        !(R.getEnd().getRawEncoding() < Begin))
      return true;
  }
  return false;
}

bool AffectedRangeManager::affectsTokenRange(
    const FormatToken &First, const FormatToken &Last,
    bool IncludeLeadingNewlines) const {
  SourceLocation Start = First.whitespaceBefore().getBegin();
  if (!IncludeLeadingNewlines)
    Start = Start.getLocWithOffset(static_cast<int>(First.lastNewlinePos()));
  // The text starts where its whitespace ends (a stripped escaped newline
  // before it belongs to the whitespace).
  SourceLocation End = Last.whitespaceBefore().getEnd().getLocWithOffset(
      static_cast<int>(Last.Text.size()));
  return affectsCharSourceRange(CharSourceRange::getCharRange(Start, End));
}

bool AffectedRangeManager::affectsLeadingEmptyLines(
    const FormatToken &Tok) const {
  SourceLocation Start = Tok.whitespaceBefore().getBegin();
  return affectsCharSourceRange(CharSourceRange::getCharRange(
      Start, Start.getLocWithOffset(static_cast<int>(Tok.lastNewlinePos()))));
}

namespace {

/// Walks the line trees of [I, E) depth first, over an explicit stack: the
/// parser bounds the nesting of child lines, yet the stack costs nothing.
/// Visit(Pos, End, Descend) takes one or more lines from Pos on, before End,
/// and returns the position after them; the walk then goes through the
/// child lines of *Pos first when Visit has set Descend.
template <typename VisitT>
void walkLineTrees(AnnotatedLine **I, AnnotatedLine **E, VisitT Visit) {
  ovra::SmallVector<std::pair<AnnotatedLine **, AnnotatedLine **>, 8> Pending;
  Pending.push_back({I, E});
  while (!Pending.empty()) {
    std::pair<AnnotatedLine **, AnnotatedLine **> &Top = Pending.back();
    if (Top.first == Top.second) {
      Pending.pop_back();
      continue;
    }
    AnnotatedLine *Line = *Top.first;
    bool Descend = false;
    Top.first = Visit(Top.first, Top.second, Descend);
    if (Descend && !Line->ChildLines.empty())
      Pending.push_back({Line->ChildLines.data(),
                         Line->ChildLines.data() + Line->ChildLines.size()});
  }
}

} // namespace

void AffectedRangeManager::markAllAsAffected(LineIterator I, LineIterator E) {
  walkLineTrees(I, E, [](LineIterator Pos, LineIterator, bool &Descend) {
    (*Pos)->IsAffected = true;
    Descend = true;
    return Pos + 1;
  });
}

void AffectedRangeManager::markWholeFile(LineIterator I, LineIterator E) {
  // computeAffectedLines' walk where every test of a range succeeds: a
  // directive is marked as a whole (its later lines keep their leading-lines
  // flag, its lines their children-affected flag), any other line through
  // its first token, and its children through computeAffectedLines.
  auto Mark = [this](LineIterator Pos, LineIterator End, bool &Descend) {
    AnnotatedLine *Line = *Pos;
    Line->LeadingEmptyLinesAffected = true;
    if (Line->InPPDirective) {
      LineIterator PPEnd = Pos + 1;
      while (PPEnd != End && !(*PPEnd)->FirstToken->HasUnescapedNewlineBefore)
        ++PPEnd;
      markAllAsAffected(Pos, PPEnd);
      return PPEnd;
    }
    Line->IsAffected = true;
    Line->ChildrenAffected = !Line->ChildLines.empty();
    Descend = Line->ChildrenAffected;
    return Pos + 1;
  };
  walkLineTrees(I, E, Mark);
}

bool AffectedRangeManager::nonPPLineAffected(
    AnnotatedLine *Line, const AnnotatedLine *PreviousLine) {
  AnnotatedLine **Children = Line->ChildLines.data();
  Line->ChildrenAffected =
      computeAffectedLines(Children, Children + Line->ChildLines.size());

  bool SomeTokenAffected = false;
  bool SomeFirstChildAffected = false;
  // The first token's leading newlines are the line's own blank lines;
  // a later token's count only when no nested block ends before it.
  bool IncludeLeadingNewlines = false;
  // Once a token is affected so is the line, and the rest of the walk
  // could add nothing.
  for (const FormatToken *Tok = Line->FirstToken;
       Tok && !SomeTokenAffected && !SomeFirstChildAffected; Tok = Tok->Next) {
    if (affectsTokenRange(*Tok, *Tok, IncludeLeadingNewlines))
      SomeTokenAffected = true;
    if (!Tok->childLines().empty() && Tok->childLines().front()->IsAffected)
      SomeFirstChildAffected = true;
    IncludeLeadingNewlines = Tok->childLines().empty();
  }

  // Standing on the source line of an affected line.
  bool LineMoved = PreviousLine && PreviousLine->IsAffected &&
                   Line->FirstToken->newlineCountBefore() == 0;

  bool IsContinuedComment =
      Line->FirstToken->is(tok::comment) && !Line->FirstToken->Next &&
      Line->FirstToken->newlineCountBefore() <= 1 && PreviousLine &&
      PreviousLine->IsAffected && PreviousLine->LastToken->is(tok::comment);

  if (SomeTokenAffected || SomeFirstChildAffected || LineMoved ||
      IsContinuedComment) {
    Line->IsAffected = true;
    return true;
  }
  return Line->ChildrenAffected;
}

} // namespace format
} // namespace tresk
