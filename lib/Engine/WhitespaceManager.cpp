//===- WhitespaceManager.cpp - The one producer of whitespace -------------===//
//
// Changes are recorded in any order, sorted by position, measured, aligned
// and finally written. Columns are display columns from 0; lengths between
// changes are bytes of the source text.
//
//===----------------------------------------------------------------------===//

#include "Engine/WhitespaceManager.h"

#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Engine/Encoding.h"
#include "Engine/FormatToken.h"
#include "Foundation/Optional.h"
#include "Foundation/raw_ostream.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <new>

namespace tresk {
namespace format {

using Change = WhitespaceManager::Change;

// One record per token of a run is alive until the edits are made.
static_assert(sizeof(void *) != 8 || sizeof(Change) == 16,
              "whitespace change record grew");

bool WhitespaceManager::Change::IsBeforeInFile::
operator()(const Change &C1, const Change &C2) const {
  return SourceMgr.isBeforeInTranslationUnit(C1.sourceWhitespace().getBegin(),
                                             C2.sourceWhitespace().getBegin());
}

WhitespaceManager::Change::Change(const FormatToken &Tok, bool EmitReplacement,
                                  int SpacesToInsert, unsigned TokenColumn,
                                  unsigned LineBreaks, SideData *Side,
                                  bool EscapeNewlines)
    : Ref((Side ? reinterpret_cast<uintptr_t>(Side) | SideBit
                : reinterpret_cast<uintptr_t>(&Tok)) |
          (EmitReplacement ? EmitBit : 0) | (EscapeNewlines ? EscapeBit : 0)),
      NarrowTokenColumn(TokenColumn < WideColumn ? TokenColumn : WideColumn),
      NarrowLineBreaks(LineBreaks < WideLineBreaks ? LineBreaks
                                                   : WideLineBreaks),
      KnownAsWritten(false), NarrowLengthToNext(0),
      NarrowSpaces(fitsNarrowSpaces(SpacesToInsert) ? SpacesToInsert
                                                    : WideSpaces),
      TrailingComment(false) {
  static_assert(alignof(FormatToken) > FlagBits && alignof(SideData) > FlagBits,
                "the flags fit below both records' alignment");
  assert(!Side || Side->Token == &Tok);
  assert((Side || !needsSide(LineBreaks, TokenColumn, SpacesToInsert,
                             EscapeNewlines)) &&
         "wide values are kept aside");
  if (!Side)
    return;
  Side->LineBreaks = LineBreaks;
  Side->TokenColumn = TokenColumn;
  Side->SpacesToInsert = SpacesToInsert;
}

Change::SideData &Change::widen(ovra::BumpPtrAllocator &Arena) {
  if (SideData *S = side())
    return *S;
  const FormatToken &Tok = *changedToken();
  auto *S = new (Arena.Allocate<SideData>())
      SideData{&Tok, Tok.whitespaceBefore(), {}, {}, NoHead, 0, false};
  Ref = (Ref & FlagBits) | reinterpret_cast<uintptr_t>(S) | SideBit;
  return *S;
}

WhitespaceManager::Change::SideData *
WhitespaceManager::newSide(const FormatToken &Tok) {
  return new (ChangeArena.Allocate<Change::SideData>()) Change::SideData{
      &Tok, Tok.whitespaceBefore(), {}, {}, Change::NoHead, 0, false};
}

void Change::setWideTokenColumn(unsigned Column,
                                ovra::BumpPtrAllocator &Arena) {
  widen(Arena).TokenColumn = Column;
  NarrowTokenColumn = WideColumn;
}

void Change::setWideSpacesToInsert(int Spaces, ovra::BumpPtrAllocator &Arena) {
  KnownAsWritten = false;
  widen(Arena).SpacesToInsert = Spaces;
  NarrowSpaces = WideSpaces;
}

void WhitespaceManager::setWideLengthToNext(Change &C, unsigned Length) {
  C.widen(ChangeArena).LengthToNext = Length;
  C.NarrowLengthToNext = Change::WideLength;
}

SourceRange WhitespaceManager::Change::sourceWhitespace() const {
  return withinToken() ? inToken()->SourceWhitespace
                       : changedToken()->whitespaceBefore();
}

std::pair<unsigned, unsigned> WhitespaceManager::Change::levelPair() const {
  return {changedToken()->indentDepth(), changedToken()->nestingDepth()};
}

static bool isComment(const Change &C) {
  return C.changedToken()->is(tok::comment);
}

void WhitespaceManager::replaceWhitespace(FormatToken &Tok, unsigned Newlines,
                                          unsigned Spaces,
                                          unsigned StartOfTokenColumn,
                                          bool InPPDirective) {
  if (Tok.Frozen)
    return;
  if (Changes.empty())
    startChanges(Tok);
  Tok.BreakDecision =
      Newlines > 0 ? LayoutDecision::Break : LayoutDecision::Continue;
  const bool Escape = InPPDirective && !Tok.FirstInFile;
  // Two calls: the common one has no side record to make first.
  if (OVRA_LIKELY(!Change::needsSide(Newlines, StartOfTokenColumn,
                                     static_cast<int>(Spaces), Escape)))
    Changes.emplace_back(Tok, /*EmitReplacement=*/true,
                         static_cast<int>(Spaces), StartOfTokenColumn, Newlines,
                         nullptr, Escape);
  else
    Changes.emplace_back(Tok, /*EmitReplacement=*/true,
                         static_cast<int>(Spaces), StartOfTokenColumn, Newlines,
                         newSide(Tok), Escape);
  noteStart(Tok.whitespaceBefore().getBegin().getRawEncoding());
  // Most whitespace stays as written; while the token is at hand, tell so
  // for generateChanges, which would otherwise read it once more.
  if (writesSpacesOnly() && (Newlines == 0 || !Escape))
    Changes.back().KnownAsWritten = isWhitespaceAsWritten(Changes.back());
}

void WhitespaceManager::addUntouchableToken(const FormatToken &Tok,
                                            bool InPPDirective) {
  if (Tok.Frozen)
    return;
  if (Changes.empty())
    startChanges(Tok);
  const bool Escape = InPPDirective && !Tok.FirstInFile;
  Changes.emplace_back(
      Tok, /*EmitReplacement=*/false,
      /*Spaces=*/0, Tok.sourceColumn(), Tok.newlineCountBefore(),
      sideFor(Tok, Tok.newlineCountBefore(), Tok.sourceColumn(), 0, Escape),
      Escape);
  noteStart(Tok.whitespaceBefore().getBegin().getRawEncoding());
}

ovra::Error
WhitespaceManager::addReplacement(const tooling::Replacement &Replacement) {
  return Replaces.add(Replacement);
}

void WhitespaceManager::replaceWhitespaceInToken(
    const FormatToken &Tok, unsigned Offset, unsigned ReplaceChars,
    ovra::StringRef PreviousPostfix, ovra::StringRef CurrentPrefix,
    bool InPPDirective, unsigned Newlines, int Spaces) {
  if (Tok.Frozen)
    return;
  if (Changes.empty())
    startChanges(Tok);
  SourceLocation Start = Tok.whitespaceBefore().getEnd().getLocWithOffset(
      static_cast<int>(Offset));
  SourceLocation End = Start.getLocWithOffset(static_cast<int>(ReplaceChars));
  // Few changes lie inside a token: the texts and the comment link of
  // such a change sit in the arena, out of the record every token has.
  auto *InToken = new (
      ChangeArena.Allocate<Change::SideData>()) Change::SideData{
      &Tok,
      SourceRange(Start, End),
      PreviousPostfix.empty() ? ovra::StringRef() : Saver.save(PreviousPostfix),
      CurrentPrefix.empty() ? ovra::StringRef() : Saver.save(CurrentPrefix),
      Change::NoHead,
      0};
  Changes.emplace_back(Tok, /*EmitReplacement=*/true, Spaces,
                       static_cast<unsigned>(std::max(0, Spaces)), Newlines,
                       InToken, InPPDirective && !Tok.FirstInFile);
  noteStart(Start.getRawEncoding());
}

const tooling::Replacements &WhitespaceManager::generateReplacements() {
  if (Changes.empty())
    return Replaces;

  sortChanges();

  calculateLineBreakInformation();
  alignConsecutiveDeclarations();
  alignConsecutiveAssignments();
  alignTrailingComments();
  generateChanges();

  return Replaces;
}

void WhitespaceManager::startChanges(const FormatToken &Tok) {
  FileID File = SourceMgr.getFileID(Tok.whitespaceBefore().getBegin());
  if (!File.isValid())
    return;
  FileText = SourceMgr.getBufferData(File);
  FileStart = SourceMgr.getLocForStartOfFile(File).getRawEncoding();
  const FileEntry *Entry = SourceMgr.getFileEntryForID(File);
  FilePath = Entry ? Entry->getName().str() : std::string();
  // About one change per token: measured, one per nine bytes of typical
  // code. Reserving for one per eight saves the copies of growing and,
  // above all, the moment when the old and the grown list both live.
  Changes.reserve(std::min<size_t>(FileText.size() / 8 + 16, ExpectedChanges));
}

void WhitespaceManager::sortChanges() {
  // Within one file the order of locations is the order of their raw
  // encodings, so the changes are sorted by those as plain numbers. Changes
  // from elsewhere (none are expected) fall back to the source manager's
  // order. The keys are read from the records as needed: a list of them
  // would live beside the records, which hold one per token.
  if (!StartsInFile) {
    std::sort(Changes.begin(), Changes.end(),
              Change::IsBeforeInFile(SourceMgr));
    SortedAnew = true;
    return;
  }
  // The layout code records changes mostly in source order.
  if (Late.empty())
    return;
  const unsigned E = Changes.size();
  auto KeyOf = [this](unsigned I) {
    return Changes[I].sourceWhitespace().getBegin().getRawEncoding();
  };
  // Mostly: the few changes recorded late lie a few places after where
  // they belong, so each moves back to its place, the records in between
  // one step on. Changes at one place keep the order they were recorded
  // in. Should the moves grow past a few per change, the rest is sorted
  // at once instead.
  const size_t MoveBudget = 2 * size_t(E) + 64;
  size_t Moves = 0;
  auto MoveBack = [&](unsigned I, uint32_t Key) {
    Change Held = std::move(Changes[I]);
    unsigned J = I;
    do {
      Changes[J] = std::move(Changes[J - 1]);
      --J;
    } while (J != 0 && Key < KeyOf(J - 1));
    Changes[J] = std::move(Held);
    Moves += I - J;
    // The changes from J to I moved; so did those of an earlier range
    // that reaches J, the ranges ending before I.
    unsigned From = J;
    while (!Moved.empty() && Moved.back().second + 1 >= J) {
      From = std::min(From, Moved.back().first);
      Moved.pop_back();
    }
    Moved.push_back({From, I});
    return Moves <= MoveBudget;
  };
  // A move shifts only changes before the one moved: the later ones keep
  // their places, and only the late ones move.
  if (!TooManyLate) {
    for (unsigned I : Late)
      if (!MoveBack(I, KeyOf(I))) {
        sortChangesByKeys();
        return;
      }
    return;
  }
  // The changes before the first late one are in order already.
  uint32_t Prev = KeyOf(Late.front() - 1);
  for (unsigned I = Late.front(); I != E; ++I) {
    const uint32_t Key = KeyOf(I);
    if (!(Key < Prev)) {
      Prev = Key;
      continue;
    }
    // Prev, the largest key so far, moves on to I.
    if (!MoveBack(I, Key)) {
      sortChangesByKeys();
      return;
    }
  }
}

void WhitespaceManager::noteLate() {
  if (Late.size() < MaxLate)
    Late.push_back(static_cast<unsigned>(Changes.size() - 1));
  else
    TooManyLate = true;
}

void WhitespaceManager::sortChangesByKeys() {
  SortedAnew = true;
  // The index breaks ties: changes at one place keep their order.
  ovra::SmallVector<std::pair<uint32_t, unsigned>, 16> Keys;
  Keys.reserve(Changes.size());
  for (unsigned I = 0, E = Changes.size(); I != E; ++I)
    Keys.push_back(
        {Changes[I].sourceWhitespace().getBegin().getRawEncoding(), I});
  std::sort(Keys.begin(), Keys.end());
  // Apply the order in place, cycle by cycle: each record moves once and no
  // second list of records is needed.
  for (unsigned I = 0, E = Keys.size(); I != E; ++I) {
    if (Keys[I].second == I)
      continue;
    Change Held = std::move(Changes[I]);
    unsigned J = I;
    while (Keys[J].second != I) {
      unsigned From = Keys[J].second;
      Changes[J] = std::move(Changes[From]);
      Keys[J].second = J;
      J = From;
    }
    Changes[J] = std::move(Held);
    Keys[J].second = J;
  }
}

/// The column after Whitespace written from Column, as the token lexer
/// counts it: a tab goes to the next tab stop, and a line feed, carriage
/// return, form feed or vertical tab starts over at column 0.
static unsigned columnAfterWhitespace(ovra::StringRef Whitespace,
                                      unsigned Column, unsigned TabWidth) {
  for (char Ch : Whitespace) {
    if (Ch == '\t')
      Column = encoding::columnAfterTab(Column, TabWidth);
    else if (Ch == '\n' || Ch == '\r' || Ch == '\f' || Ch == '\v')
      Column = 0;
    else
      ++Column;
  }
  return Column;
}

/// The columns of Text started at NewStart, when it takes Width started at
/// Start: only its first tab can land elsewhere, what follows starts at a
/// tab stop either way. None when the text before that tab is not plain
/// ASCII, whose width is then unknown here.
static ovra::Optional<int64_t> widthStartedAt(ovra::StringRef Text,
                                              unsigned Start, unsigned Width,
                                              unsigned NewStart,
                                              unsigned TabWidth) {
  const size_t Tab = Text.find('\t');
  if (Tab == ovra::StringRef::npos || TabWidth == 0)
    return int64_t(Width);
  for (char Ch : Text.substr(0, Tab))
    if (static_cast<unsigned char>(Ch) < 0x20 ||
        static_cast<unsigned char>(Ch) >= 0x7f)
      return ovra::None;
  auto ToTabStop = [&](int64_t Column) {
    return int64_t(TabWidth) - Column % TabWidth;
  };
  return int64_t(Width) - ToTabStop(int64_t(Start) + int64_t(Tab)) +
         ToTabStop(int64_t(NewStart) + int64_t(Tab));
}

/// A token left as it is on the line of the token before it (the rest of a
/// line the layout did not take) moves with that token. Token is the text
/// of that token, Whitespace the whitespace in between, as written; tabs in
/// either may take other widths at the new column. The caller checks that
/// no line break lies between them.
static void followMovedText(const WhitespaceManager::Change &P,
                            WhitespaceManager::Change &C, ovra::StringRef Token,
                            ovra::StringRef Whitespace, unsigned TabWidth,
                            ovra::BumpPtrAllocator &Arena) {
  if (C.emitReplacement() || C.cappedLineBreaks() != 0 || C.withinToken() ||
      P.withinToken() || P.changedToken()->SpansLines)
    return;
  const FormatToken &Before = *P.changedToken();
  const int64_t Shift = int64_t(P.tokenColumn()) - Before.sourceColumn();
  int64_t Column = int64_t(C.tokenColumn()) + Shift;
  // The shift holds unless a tab lies between the two tokens. Columns are
  // counted anew only where the count from the input's columns gives the
  // input column of the token: otherwise the plain shift is kept.
  if (Token.contains('\t') || Whitespace.contains('\t')) {
    const unsigned OldEnd = Before.sourceColumn() + Before.firstLineWidth();
    ovra::Optional<int64_t> Width =
        widthStartedAt(Token, Before.sourceColumn(), Before.firstLineWidth(),
                       P.tokenColumn(), TabWidth);
    if (Width && *Width >= 0 &&
        columnAfterWhitespace(Whitespace, OldEnd, TabWidth) == C.tokenColumn())
      Column = columnAfterWhitespace(
          Whitespace, unsigned(int64_t(P.tokenColumn()) + *Width), TabWidth);
  }
  C.setTokenColumn(Column < 0 ? 0u : unsigned(Column), Arena);
}

// The change in width of the text in [Begin, End) that the replacements
// made (a raw string reformatted in place), or 0 when one of them breaks
// the line: where that line ends is not known here. Ranges come in file
// order, so Cursor only moves forward.
static int replacedWidthChange(const tooling::Replacements &Replaces,
                               tooling::Replacements::const_iterator &Cursor,
                               unsigned Begin, unsigned End) {
  while (Cursor != Replaces.end() && Cursor->getOffset() < Begin)
    ++Cursor;
  int64_t Delta = 0;
  for (auto I = Cursor;
       I != Replaces.end() && I->getOffset() + I->getLength() <= End; ++I) {
    ovra::StringRef Text = I->getReplacementText();
    if (Text.find_first_of("\r\n") != ovra::StringRef::npos)
      return 0;
    Delta += int64_t(Text.size()) - int64_t(I->getLength());
  }
  return int(Delta);
}

void WhitespaceManager::linkCommentLine(unsigned I, bool IsComment,
                                        LineBreakWalk &Walk) {
  Change &C = Changes[I];
  if (!C.withinToken()) {
    Walk.CommentStart = IsComment ? I : Change::NoHead;
    return;
  }
  if (C.cappedLineBreaks() == 0)
    C.TrailingComment = false;
  Change::SideData &InToken = *C.inToken();
  InToken.CommentHead = Change::NoHead;
  InToken.HeadOffset = 0;
  if (!IsComment) {
    Walk.CommentStart = Change::NoHead;
  } else if (InToken.Token->is(TokenType::LineComment)) {
    Walk.CommentStart = I;
  } else {
    InToken.CommentHead = Walk.CommentStart;
    if (Walk.CommentStart != Change::NoHead)
      InToken.HeadOffset =
          static_cast<int>(C.tokenColumn()) -
          static_cast<int>(Changes[Walk.CommentStart].tokenColumn());
  }
}

// Taken once per change as it is recorded: inlined there, where no edits
// are passed, it costs no call.
OVRA_ATTRIBUTE_ALWAYS_INLINE void WhitespaceManager::lineBreakStep(
    unsigned I, LineBreakWalk &Walk,
    tooling::Replacements::const_iterator *ReplacedCursor) {
  Change &P = Changes[I - 1];
  Change &C = Changes[I];
  unsigned PrevEnd = offsetOf(P.sourceWhitespace().getEnd());
  unsigned NextStart = offsetOf(C.sourceWhitespace().getBegin());
  // Changes never overlap; should two ever do, the text between them is
  // taken as empty rather than read backwards.
  unsigned Gap = NextStart > PrevEnd ? NextStart - PrevEnd : 0;
  ovra::StringRef Between = FileText.substr(PrevEnd, Gap);
  size_t Newline = Between.find('\n');
  unsigned Length;
  if (Newline != ovra::StringRef::npos)
    Length = static_cast<unsigned>(Newline + P.prefixText().size());
  else
    Length = static_cast<unsigned>(Gap + C.postfixText().size() +
                                   P.prefixText().size());
  if (Newline == ovra::StringRef::npos && ReplacedCursor)
    Length = static_cast<unsigned>(std::max<int64_t>(
        0, int64_t(Length) + replacedWidthChange(Replaces, *ReplacedCursor,
                                                 PrevEnd, NextStart)));
  setLengthToNext(P, Length);

  // A same-line break inside a token continues the text of the change
  // outside the token that started the line. The column of such a change
  // is only its spaces, so the line ends where the whole text of the
  // change that started it ends.
  if (P.withinToken() && P.cappedLineBreaks() == 0) {
    Change &LastOutside = Changes[Walk.LastOutsideTokenChange];
    const unsigned LineLength = LastOutside.lengthToNext() + Length +
                                static_cast<unsigned>(P.spacesToInsert());
    setLengthToNext(LastOutside, LineLength);
    C.setPrevEndColumn(LastOutside.tokenColumn() + LineLength);
  } else {
    Walk.LastOutsideTokenChange = I - 1;
    C.setPrevEndColumn(P.tokenColumn() + Length);
  }
  if (Newline == ovra::StringRef::npos && !C.emitReplacement()) {
    const unsigned WhitespaceEnd = offsetOf(C.sourceWhitespace().getEnd());
    followMovedText(
        P, C, Between,
        FileText.slice(NextStart, std::max(NextStart, WhitespaceEnd)),
        Style.TabWidth, ChangeArena);
  }

  const bool PIsComment = isComment(P);
  P.TrailingComment =
      PIsComment &&
      P.sourceWhitespace().getEnd() != C.sourceWhitespace().getBegin() &&
      (C.cappedLineBreaks() > 0 || C.changedToken()->is(tok::eof) ||
       (isComment(C) && C.withinToken()));
  // Linked once the change's column and trailing state are final: right
  // after this step has passed it.
  if (OVRA_LIKELY(!P.withinToken()))
    Walk.CommentStart = PIsComment ? I - 1 : Change::NoHead;
  else
    linkCommentLine(I - 1, PIsComment, Walk);
}

bool WhitespaceManager::walkLineBreaks(
    unsigned Begin, unsigned End, unsigned RestoreFrom,
    tooling::Replacements::const_iterator *ReplacedCursor) {
  const unsigned E = Changes.size();
  // Only a step moves the column of a change left as it is (see
  // followMovedText), from the one it was recorded with.
  for (unsigned I = RestoreFrom, Stop = std::min(End, E); I < Stop; ++I) {
    Change &C = Changes[I];
    if (!C.emitReplacement() && !C.withinToken())
      C.setTokenColumn(C.changedToken()->sourceColumn(), ChangeArena);
  }
  // From a change outside a token the walk goes on as from the first.
  LineBreakWalk Walk;
  if (Begin == 0)
    Changes[0].setPrevEndColumn(0);
  const unsigned Last = End < E ? End : E - 1;
  for (unsigned I = Begin + 1; I <= Last; ++I)
    lineBreakStep(I, Walk, ReplacedCursor);
  if (End < E)
    return false;
  finishLastChange(Walk);
  return true;
}

void WhitespaceManager::finishLastChange(LineBreakWalk &Walk) {
  Change &Last = Changes.back();
  setLengthToNext(Last, 0);
  Last.TrailingComment = isComment(Last);
  linkCommentLine(Changes.size() - 1, Last.TrailingComment, Walk);
}

bool WhitespaceManager::walkLateChanges() {
  const unsigned E = Changes.size();
  // A walk started at a change outside a token needs nothing from before
  // it; one that ends at such a change whose whitespace is made anew
  // leaves it, and the state after it, as the steps as recorded had them.
  auto WalkStart = [&](unsigned Lo) {
    unsigned A = Lo == 0 ? 0 : Lo - 1;
    while (A > 0 && Changes[A].withinToken())
      --A;
    return A;
  };
  auto WalkEnd = [&](unsigned Hi) {
    unsigned B = Hi + 1;
    while (B < E && (Changes[B].withinToken() || !Changes[B].emitReplacement()))
      ++B;
    return B;
  };
  bool ReachedLast = false;
  for (size_t K = 0; K != Moved.size();) {
    const unsigned Lo = Moved[K].first;
    const unsigned A = WalkStart(Lo);
    unsigned B = WalkEnd(Moved[K].second);
    // A range that ends before B ends its walk at B too: B is sought again
    // only past it, so that the changes after many ranges (left as they
    // are, as in a stretch not laid out) are passed over once.
    while (++K != Moved.size() && WalkStart(Moved[K].first) < B)
      if (Moved[K].second >= B)
        B = WalkEnd(Moved[K].second);
    ReachedLast |= walkLineBreaks(A, B, std::min(A + 1, Lo), nullptr);
  }
  return ReachedLast;
}

void WhitespaceManager::calculateLineBreakInformation() {
  // The steps taken as the changes came hold where every change stood in
  // the file beside the same changes as now, and no edit had changed the
  // text's widths.
  if (!StartsInFile || TooManyLate || SortedAnew || !Replaces.empty()) {
    auto ReplacedCursor = Replaces.begin();
    walkLineBreaks(0, Changes.size(), 0,
                   Replaces.empty() ? nullptr : &ReplacedCursor);
    return;
  }
  if (!walkLateChanges())
    finishLastChange(RecordWalk);
}

// Moves the first match of every line in [Start, End) to Column, together
// with the rest of its line; continuation lines of a scope opened right
// after a declared function name move with their line.
template <typename F>
static void AlignTokenSequence(unsigned Start, unsigned End, unsigned Column,
                               F &&Matches,
                               ovra::SmallVectorImpl<Change> &Changes,
                               ovra::BumpPtrAllocator &Arena) {
  int Shift = 0;
  bool FoundMatchOnLine = false;
  ovra::SmallVector<unsigned, 16> ScopeStack;

  for (unsigned I = Start; I != End; ++I) {
    if (!ScopeStack.empty() &&
        Changes[I].levelPair() < Changes[ScopeStack.back()].levelPair())
      ScopeStack.pop_back();
    if (I != Start && Changes[I].levelPair() > Changes[I - 1].levelPair())
      ScopeStack.push_back(I);

    bool InsideNestedScope = !ScopeStack.empty();

    if (Changes[I].cappedLineBreaks() > 0 && !InsideNestedScope) {
      Shift = 0;
      FoundMatchOnLine = false;
    }

    if (!FoundMatchOnLine && !InsideNestedScope && Matches(Changes[I])) {
      FoundMatchOnLine = true;
      Shift =
          static_cast<int>(Column) - static_cast<int>(Changes[I].tokenColumn());
      Changes[I].setSpacesToInsert(Changes[I].spacesToInsert() + Shift, Arena);
    }

    if (InsideNestedScope && Changes[I].cappedLineBreaks() > 0) {
      unsigned ScopeStart = ScopeStack.back();
      if (Changes[ScopeStart - 1].changedToken()->is(
              TokenType::FunctionDeclarationName) ||
          (ScopeStart > Start + 1 && Changes[ScopeStart - 2].changedToken()->is(
                                         TokenType::FunctionDeclarationName)))
        Changes[I].setSpacesToInsert(Changes[I].spacesToInsert() + Shift,
                                     Arena);
    }

    Changes[I].setTokenColumn(Changes[I].tokenColumn() + Shift, Arena);
    if (I + 1 != Changes.size() && Changes[I + 1].side())
      Changes[I + 1].setPrevEndColumn(Changes[I + 1].side()->PrevEndColumn +
                                      Shift);
  }
}

// Aligns the matches of consecutive lines from StartAt on; a deeper scope
// is aligned on its own. The nesting of scopes comes from the input, so the
// scopes are kept on an explicit stack rather than on the call stack.
// Returns the index of the first change below the starting level.
template <typename F>
static unsigned AlignTokens(const FormatStyle &Style, F &&Matches,
                            ovra::SmallVectorImpl<Change> &Changes,
                            ovra::BumpPtrAllocator &Arena, unsigned StartAt) {
  struct Scope {
    std::pair<unsigned, unsigned> Level;
    unsigned MinColumn = 0;
    unsigned MaxColumn = UINT_MAX;
    unsigned StartOfSequence = 0;
    unsigned EndOfSequence = 0;
    unsigned CommasBeforeMatch = 0;
    unsigned CommasBeforeLastMatch = 0;
    unsigned MatchesInSequence = 0;
    bool FoundMatchOnLine = false;
  };

  auto AlignCurrentSequence = [&](Scope &S) {
    // A lone match already stands in its column: aligning it would move
    // nothing, and skipping it keeps deep nesting from costing a walk to
    // the end of every scope.
    if (S.StartOfSequence > 0 && S.StartOfSequence < S.EndOfSequence &&
        S.MatchesInSequence > 1)
      AlignTokenSequence(S.StartOfSequence, S.EndOfSequence, S.MinColumn,
                         Matches, Changes, Arena);
    S.MatchesInSequence = 0;
    S.MinColumn = 0;
    S.MaxColumn = UINT_MAX;
    S.StartOfSequence = 0;
    S.EndOfSequence = 0;
  };

  ovra::SmallVector<Scope, 8> Scopes;
  Scopes.emplace_back();
  Scopes.back().Level = StartAt < Changes.size()
                            ? Changes[StartAt].levelPair()
                            : std::pair<unsigned, unsigned>(0, 0);

  unsigned I = StartAt;
  const unsigned E = Changes.size();
  while (I != E) {
    Scope &S = Scopes.back();
    const Change &C = Changes[I];

    if (C.levelPair() < S.Level) {
      S.EndOfSequence = I;
      AlignCurrentSequence(S);
      Scopes.pop_back();
      if (Scopes.empty())
        return I;
      continue; // The enclosing scope goes on with this change.
    }

    if (C.cappedLineBreaks() != 0) {
      S.CommasBeforeMatch = 0;
      S.EndOfSequence = I;
      // A blank line or a line without a match ends the sequence.
      if (C.cappedLineBreaks() > 1 || !S.FoundMatchOnLine)
        AlignCurrentSequence(S);
      S.FoundMatchOnLine = false;
    }

    if (C.changedToken()->is(tok::comma)) {
      ++S.CommasBeforeMatch;
    } else if (C.levelPair() > S.Level) {
      Scope Inner;
      Inner.Level = C.levelPair();
      Scopes.push_back(Inner);
      continue; // The inner scope starts with this change.
    }

    if (!Matches(C)) {
      ++I;
      continue;
    }

    // Only the first match on a line, and only with as many commas before
    // it as the last match, belongs to the sequence.
    if (S.FoundMatchOnLine || S.CommasBeforeMatch != S.CommasBeforeLastMatch)
      AlignCurrentSequence(S);
    S.CommasBeforeLastMatch = S.CommasBeforeMatch;
    S.FoundMatchOnLine = true;
    if (S.StartOfSequence == 0)
      S.StartOfSequence = I;

    unsigned ChangeMinColumn = C.tokenColumn();
    int LineLengthAfter = -C.spacesToInsert();
    for (unsigned J = I; J != E && Changes[J].cappedLineBreaks() == 0; ++J)
      LineLengthAfter += Changes[J].spacesToInsert() +
                         static_cast<int>(Changes[J].lengthToNext());
    unsigned ChangeMaxColumn =
        Style.ColumnLimit - static_cast<unsigned>(LineLengthAfter);

    if (ChangeMinColumn > S.MaxColumn || ChangeMaxColumn < S.MinColumn) {
      AlignCurrentSequence(S);
      S.StartOfSequence = I;
    }
    ++S.MatchesInSequence;
    S.MinColumn = std::max(S.MinColumn, ChangeMinColumn);
    S.MaxColumn = std::min(S.MaxColumn, ChangeMaxColumn);
    ++I;
  }

  while (!Scopes.empty()) {
    Scopes.back().EndOfSequence = E;
    AlignCurrentSequence(Scopes.back());
    Scopes.pop_back();
  }
  return E;
}

void WhitespaceManager::alignConsecutiveDeclarations() {
  if (!Style.AlignConsecutiveDeclarations)
    return;
  AlignTokens(Style,
              [](const Change &C) {
                return C.changedToken()->isOneOf(
                    TokenType::StartOfName, TokenType::FunctionDeclarationName,
                    tok::kw_operator);
              },
              Changes, ChangeArena, /*StartAt=*/0);
}

void WhitespaceManager::alignConsecutiveAssignments() {
  if (!Style.AlignConsecutiveAssignments)
    return;
  AlignTokens(
      Style,
      [&](const Change &C) {
        // An equals sign that begins or ends its line is not aligned.
        if (C.cappedLineBreaks() != 0 || !C.changedToken()->is(tok::equal))
          return false;
        return &C == &Changes.back() || (&C + 1)->cappedLineBreaks() == 0;
      },
      Changes, ChangeArena, /*StartAt=*/0);
}

void WhitespaceManager::alignTrailingComments() {
  const unsigned E = Changes.size();
  unsigned MinColumn = 0;
  unsigned MaxColumn = UINT_MAX;
  unsigned StartOfSequence = 0;
  bool BreakBeforeNext = false;
  bool AfterHeldComment = false;
  bool SectionTrailsCode = false;
  unsigned Newlines = 0;

  // The first change after I whose token is not a comment, or E; asked in
  // rising order of I, so one forward cursor keeps long runs of comment
  // lines linear, and only comments on a line of their own ask.
  unsigned NextCodeIndex = 0;
  auto NextCode = [&](unsigned I) {
    if (NextCodeIndex <= I)
      NextCodeIndex = I + 1;
    while (NextCodeIndex < E && isComment(Changes[NextCodeIndex]))
      ++NextCodeIndex;
    return NextCodeIndex;
  };
  // The pieces of one broken comment line all lie on that line: asking for
  // each one's column from scratch would be quadratic in the line's length.
  ColumnCursor CommentCursor, NextCodeCursor;

  // A line comment trailing code moves with the lines of its section under
  // it (split off it, or comments continuing it): as far as the widest of
  // them lets it. Measured alone, it could go where one of them cannot
  // follow, and that line, left behind, would start a comment of its own on
  // the next run.
  auto SectionMaxColumn = [&](unsigned I, unsigned Max) {
    const Change &Head = Changes[I];
    if (Style.ColumnLimit == 0 || Head.cappedLineBreaks() != 0 ||
        !Head.changedToken()->is(TokenType::LineComment))
      return Max;
    for (unsigned J = I + 1; J != E && Max > Head.tokenColumn(); ++J) {
      const Change &D = Changes[J];
      if (D.withinToken() && D.cappedLineBreaks() == 0)
        continue;
      if (D.cappedLineBreaks() != 1 || !D.TrailingComment ||
          !D.changedToken()->is(TokenType::LineComment) ||
          !(D.changedToken()->ContinuesCommentSection ||
            (D.withinToken() && D.changedToken() == Head.changedToken())) ||
          D.tokenColumn() != Head.tokenColumn())
        break;
      const unsigned Own =
          !D.emitReplacement() || D.lengthToNext() > Style.ColumnLimit
              ? D.tokenColumn()
              : Style.ColumnLimit - D.lengthToNext();
      Max = std::min(Max, std::max(Own, Head.tokenColumn()));
    }
    return Max;
  };

  for (unsigned I = 0; I != E; ++I) {
    const Change &C = Changes[I];
    if (C.commentHead() != Change::NoHead)
      continue;
    Newlines += C.lineBreaks();
    if (!C.TrailingComment)
      continue;

    unsigned ChangeMinColumn = C.tokenColumn();
    unsigned ChangeMaxColumn;
    if (Style.ColumnLimit == 0)
      ChangeMaxColumn = UINT_MAX;
    else if (C.lengthToNext() > Style.ColumnLimit)
      ChangeMaxColumn = ChangeMinColumn;
    else
      ChangeMaxColumn = Style.ColumnLimit - C.lengthToNext();
    const bool BeforeBackslash = I + 1 != E && Changes[I + 1].escapeNewlines();
    if (!C.emitReplacement()) {
      ChangeMaxColumn = ChangeMinColumn; // It cannot move.
    } else if (Style.ColumnLimit != 0 &&
               C.lengthToNext() <= Style.ColumnLimit &&
               C.changedToken()->Text.find('\t') != ovra::StringRef::npos) {
      // A tab in the comment is wider or narrower where the comment goes:
      // measured as read, a comment moved right could end past the limit.
      const unsigned Room = BeforeBackslash ? 2 : 0;
      if (ChangeMaxColumn >= Room && Style.ColumnLimit >= Room)
        ChangeMaxColumn =
            lastColumnWithTabs(I, ChangeMinColumn, Style.ColumnLimit - Room) +
            Room;
    }
    if (BeforeBackslash)
      ChangeMaxColumn -= 2;
    ChangeMaxColumn = SectionMaxColumn(I, ChangeMaxColumn);

    bool AfterBraceInColumn0 =
        I > 0 && C.cappedLineBreaks() == 0 &&
        Changes[I - 1].changedToken()->is(tok::r_brace) &&
        Changes[I - 1].tokenColumn() == 0;

    // A comment on a line of its own that stands where the next code line
    // starts (or one indent to the right of it) belongs to that line.
    bool BelongsToNextLine = false;
    bool NextLaidOut = false;
    const unsigned NextCodeAt = C.cappedLineBreaks() == 1 ? NextCode(I) : E;
    if (NextCodeAt != E) {
      unsigned CommentColumn =
          inputColumn(C.sourceWhitespace().getEnd(), CommentCursor);
      unsigned NextColumn = inputColumn(
          Changes[NextCodeAt].sourceWhitespace().getEnd(), NextCodeCursor);
      // Where the comment and the next code both already stand as laid out,
      // the comment belongs to its own line too: an access specifier or
      // label left of it must not make it continue the comment above on the
      // next run. A comment continuing a section stands under the section's
      // first comment, not at an indent, and stays with it. Token columns
      // count tabs as the layout does.
      const Change &Next = Changes[NextCodeAt];
      NextLaidOut = Next.changedToken()->sourceColumn() == Next.tokenColumn();
      BelongsToNextLine =
          CommentColumn == NextColumn ||
          (CommentColumn == NextColumn + Style.IndentWidth &&
           (C.changedToken()->ContinuesCommentSection ||
            !underTrailingComment(I, CommentColumn, NextLaidOut))) ||
          (C.emitReplacement() && !C.withinToken() &&
           !C.changedToken()->ContinuesCommentSection &&
           C.changedToken()->sourceColumn() == C.tokenColumn() && NextLaidOut);
    }
    // A comment continuing the section of a trailing comment is laid out
    // under it, so its input column says nothing about the next run: it
    // stays in that comment's sequence, and so does the rest of the section.
    // Only a comment on a line of its own after them still starts a new
    // one, as it would after a comment split off.
    const bool ContinuesSection = C.changedToken()->ContinuesCommentSection;
    // So is every later line of a section that trails code: split off,
    // such a line would keep the column the section had before it was
    // aligned, neither under it nor at an indent.
    if (!C.withinToken() && (C.cappedLineBreaks() == 0 || !ContinuesSection))
      SectionTrailsCode = C.cappedLineBreaks() == 0;
    const bool HeldBySection =
        ContinuesSection && I > 0 &&
        (AfterHeldComment || (BelongsToNextLine && SectionTrailsCode));
    if (HeldBySection)
      BelongsToNextLine = false;

    if (!Style.AlignTrailingComments || AfterBraceInColumn0) {
      alignTrailingComments(StartOfSequence, I, MinColumn);
      MinColumn = ChangeMinColumn;
      MaxColumn = ChangeMinColumn;
      StartOfSequence = I;
    } else if (BreakBeforeNext || Newlines > 1 || ChangeMinColumn > MaxColumn ||
               ChangeMaxColumn < MinColumn ||
               (C.cappedLineBreaks() == 1 && I > 0 &&
                !Changes[I - 1].TrailingComment) ||
               BelongsToNextLine ||
               (AfterHeldComment && !ContinuesSection &&
                C.cappedLineBreaks() == 1 &&
                !standsUnderSection(I, NextLaidOut)) ||
               // An own-line comment laid out right of the comments above
               // would pull them to its indent, and let them go back on the
               // next run.
               (C.cappedLineBreaks() == 1 && I > 0 &&
                ChangeMinColumn > MinColumn)) {
      alignTrailingComments(StartOfSequence, I, MinColumn);
      MinColumn = ChangeMinColumn;
      MaxColumn = ChangeMaxColumn;
      StartOfSequence = I;
    } else {
      MinColumn = std::max(MinColumn, ChangeMinColumn);
      MaxColumn = std::min(MaxColumn, ChangeMaxColumn);
    }
    BreakBeforeNext = I == 0 || C.cappedLineBreaks() > 1 ||
                      (C.cappedLineBreaks() == 1 && StartOfSequence == I);
    AfterHeldComment = HeldBySection;
    Newlines = 0;
  }
  alignTrailingComments(StartOfSequence, E, MinColumn);
}

uint64_t WhitespaceManager::tabWidening(unsigned I, uint64_t Column) const {
  const unsigned TabWidth = Style.TabWidth;
  const unsigned E = Changes.size();
  // The text's bytes and its columns, in 64 bits: tab stops far apart add
  // up past 32.
  uint64_t At = Column + Changes[I].prefixText().size();
  uint64_t Bytes = At;
  unsigned Pos = offsetOf(Changes[I].sourceWhitespace().getEnd());
  for (unsigned J = I + 1;; ++J) {
    const unsigned End =
        J != E ? offsetOf(Changes[J].sourceWhitespace().getBegin())
               : unsigned(FileText.size());
    for (; Pos < End && Pos < FileText.size(); ++Pos) {
      const char Ch = FileText[Pos];
      if (Ch == '\n')
        return At - Bytes;
      if (Ch == '\t' && TabWidth != 0)
        At += TabWidth - At % TabWidth;
      else
        ++At;
      ++Bytes;
    }
    if (J == E || !Changes[J].withinToken() ||
        Changes[J].cappedLineBreaks() != 0)
      return At - Bytes;
    const unsigned Spaces = unsigned(std::max(0, Changes[J].spacesToInsert())) +
                            unsigned(Changes[J].prefixText().size());
    At += Spaces;
    Bytes += Spaces;
    Pos = std::max(Pos, offsetOf(Changes[J].sourceWhitespace().getEnd()));
  }
}

unsigned WhitespaceManager::lastColumnWithTabs(unsigned I, unsigned Low,
                                               unsigned EndLimit) const {
  const unsigned Length = Changes[I].lengthToNext();
  // Where the line from change I ends with the comment at Column.
  auto EndAt = [&](unsigned Column) -> uint64_t {
    return uint64_t(Column) + Length + tabWidening(I, Column);
  };
  // The end never falls as the comment moves right, and tabs only widen
  // it: the columns that fit run from 0 to one at or below the byte
  // measure's. Searched by halves, as one walk of the comment per column
  // costs the limit times the comment's length.
  if (EndAt(0) > EndLimit)
    return Low; // Too wide anywhere, as a comment longer than the limit.
  unsigned Fits = 0, TooFar = EndLimit - Length + 1;
  while (TooFar - Fits > 1) {
    const unsigned Mid = Fits + (TooFar - Fits) / 2;
    (EndAt(Mid) <= EndLimit ? Fits : TooFar) = Mid;
  }
  return Fits;
}

// One indent right of the next code is also where an alignment with the
// trailing comment above may have put a comment line: standing right under
// that comment, it stays with it, or it would leave it on the next run.
bool WhitespaceManager::underTrailingComment(unsigned I, unsigned CommentColumn,
                                             bool NextLaidOut) const {
  if (I == 0)
    return false;
  // The lines continuing that comment's section are laid out under it:
  // standing in one column with them, the comment stands under it too.
  // That, and a block comment under a directive's comment, can only be
  // the layout's own work when the next code stands as laid out; else the
  // comment belongs to that code as the input shows.
  ColumnCursor Cursor;
  unsigned Above = I - 1;
  while (NextLaidOut && Above > 0 && Changes[Above].cappedLineBreaks() == 1 &&
         Changes[Above].TrailingComment && !Changes[Above].withinToken() &&
         Changes[Above].changedToken()->ContinuesCommentSection &&
         inputColumn(Changes[Above].sourceWhitespace().getEnd(), Cursor) ==
             CommentColumn)
    --Above;
  if (!Changes[Above].TrailingComment || Changes[Above].cappedLineBreaks() != 0)
    return false;
  // A line comment under a directive's comment is read as part of the
  // directive on the next run: that is for the parser to settle. A block
  // comment never is.
  const FormatToken *First = Changes[Above].changedToken();
  while (First->Prev)
    First = First->Prev;
  if (First->is(tok::hash) &&
      (!NextLaidOut || !Changes[I].changedToken()->Text.startswith("/*")))
    return false;
  return inputColumn(Changes[Above].sourceWhitespace().getEnd(), Cursor) ==
         CommentColumn;
}

// Standing in the input in one column with the section above it, the
// comment line was laid out there: it stays in that section's sequence.
bool WhitespaceManager::standsUnderSection(unsigned I, bool NextLaidOut) const {
  ColumnCursor Cursor;
  return underTrailingComment(
      I, inputColumn(Changes[I].sourceWhitespace().getEnd(), Cursor),
      NextLaidOut);
}

// A change inside a comment with no line break of its own (blanks
// compressed to one, a reflowed line joined) is carried by the text before
// it on its line: giving it the shift too wrote its spaces once more than
// the line was measured with, past the limit, and the next run aligned the
// comment differently.
static bool movesWithTextBeforeIt(const Change &C) {
  return C.withinToken() && C.cappedLineBreaks() == 0;
}

void WhitespaceManager::alignTrailingComments(unsigned Start, unsigned End,
                                              unsigned Column) {
  for (unsigned I = Start; I != End; ++I) {
    Change &C = Changes[I];
    // Only trailing comments and their continuation lines move.
    if (!C.TrailingComment && !C.withinToken())
      continue;
    int Shift = 0;
    if (C.TrailingComment)
      Shift = static_cast<int>(Column) - static_cast<int>(C.tokenColumn());
    // Continuation lines follow their comment's start.
    if (const unsigned Head = C.commentHead(); Head != Change::NoHead)
      Shift = C.headOffset() + static_cast<int>(Changes[Head].tokenColumn()) -
              static_cast<int>(C.tokenColumn());
    if (!movesWithTextBeforeIt(C))
      C.setSpacesToInsert(C.spacesToInsert() + Shift, ChangeArena);
    C.setTokenColumn(C.tokenColumn() + Shift, ChangeArena);
    if (I + 1 != Changes.size() && Changes[I + 1].side())
      Changes[I + 1].setPrevEndColumn(Changes[I + 1].side()->PrevEndColumn +
                                      Shift);
  }
}

// A directive's escaped line breaks are aligned one column right of its
// longest line (or, aligned left, of the longest line). Computed when the
// text is written, after every other alignment has moved the lines, rather
// than kept in every change.
unsigned WhitespaceManager::backslashColumn(unsigned Index,
                                            EscapedNewlineRun &Run) const {
  using ENAS = FormatStyle::EscapedNewlineAlignmentStyle;
  const Change &C = Changes[Index];
  if (Style.AlignEscapedNewlines == ENAS::DontAlign || Index == 0 ||
      C.cappedLineBreaks() == 0 || !C.escapeNewlines())
    return 0;
  auto EndsRun = [](const Change &D) {
    return D.cappedLineBreaks() > 0 && !D.escapeNewlines();
  };
  if (Index >= Run.End) {
    // The run goes from the change after the last unescaped line break to
    // the next one. Index is its first escaped line break (any earlier one
    // would have found the run), so the changes before it add nothing.
    const unsigned Start = Index;
    unsigned End = Index;
    const unsigned E = Changes.size();
    while (End < E && !EndsRun(Changes[End]))
      ++End;
    unsigned MaxEndOfLine =
        Style.AlignEscapedNewlines == ENAS::Left ? 0 : Style.ColumnLimit;
    for (unsigned I = Start; I != End; ++I)
      if (Changes[I].cappedLineBreaks() > 0 && Changes[I].escapeNewlines())
        MaxEndOfLine = std::max(endColumnBefore(I) + 2, MaxEndOfLine);
    Run.End = End;
    Run.Column = MaxEndOfLine;
  }
  return endColumnBefore(Index) + 1 <= Run.Column ? Run.Column : 0;
}

// The end columns of changes count bytes; a tab in a token (a comment, a
// literal) reaches the next tab stop from where the token now stands.
unsigned WhitespaceManager::endColumnBefore(unsigned I) const {
  const unsigned End = Changes[I].prevEndColumn();
  if (I == 0)
    return End;
  // A token spanning lines that is written as it is (a block comment left
  // whole, a name spliced by a backslash) ends the line on its last line,
  // not its first.
  const unsigned From = offsetOf(Changes[I - 1].sourceWhitespace().getEnd());
  const unsigned To = offsetOf(Changes[I].sourceWhitespace().getBegin());
  if (From < To && To <= FileText.size()) {
    const ovra::StringRef Between = FileText.slice(From, To);
    const size_t LastBreak = Between.rfind('\n');
    if (LastBreak != ovra::StringRef::npos) {
      uint64_t Column = 0;
      for (char Ch : Between.substr(LastBreak + 1))
        Column = Ch == '\t' && Style.TabWidth != 0
                     ? encoding::columnAfterTab(
                           unsigned(std::min<uint64_t>(Column, UINT_MAX)),
                           Style.TabWidth)
                     : Column + 1;
      return unsigned(std::min<uint64_t>(
          Column + Changes[I].postfixText().size(), UINT_MAX));
    }
  }
  if (Style.TabWidth == 0)
    return End;
  // The line's text runs from the last change outside a token before I;
  // the changes after it up to I stand inside tokens on that line, and I
  // breaks the line.
  unsigned L = I - 1;
  while (L > 0 && Changes[L].withinToken() &&
         Changes[L].cappedLineBreaks() == 0)
    --L;
  return unsigned(std::min<uint64_t>(
      End + tabWidening(L, Changes[L].tokenColumn()), UINT_MAX));
}

/// Whether Text is horizontal whitespace and then a line break: after a
/// backslash, the two would read as an escaped newline.
static bool startsWithLineBreak(ovra::StringRef Text) {
  size_t I = Text.find_first_not_of(" \t\f\v");
  return I != ovra::StringRef::npos && (Text[I] == '\n' || Text[I] == '\r');
}

/// Whether writing Text over the file's whitespace [Begin, End) puts a line
/// break right after a backslash where the file had none. Blanks before a
/// break in the file count as none: they keep the backslash a token of its
/// own, which a break right after it would splice away.
static bool breaksAfterBackslash(ovra::StringRef FileText, uint32_t Begin,
                                 uint32_t End, ovra::StringRef Text) {
  return Begin > 0 && Begin <= End && End <= FileText.size() &&
         FileText[Begin - 1] == '\\' && startsWithLineBreak(Text) &&
         (Begin == End || (FileText[Begin] != '\n' && FileText[Begin] != '\r'));
}

/// Whether the file's whitespace [Begin, End) is blanks and a line break
/// right after a backslash: they splice the lines, and any other text there
/// would leave the backslash a stray character.
static bool splicesAfterBackslash(ovra::StringRef FileText, uint32_t Begin,
                                  uint32_t End) {
  if (Begin == 0 || Begin >= End || End > FileText.size() ||
      FileText[Begin - 1] != '\\')
    return false;
  ovra::StringRef Whitespace = FileText.slice(Begin, End);
  size_t Break = Whitespace.find_first_not_of(" \t\f\v");
  return Break != 0 && Break != ovra::StringRef::npos &&
         (Whitespace[Break] == '\n' || Whitespace[Break] == '\r');
}

/// Whether the file's whitespace [Begin, End) holds a line break that no
/// backslash escapes (a lone carriage return included).
static bool hasUnescapedLineBreak(ovra::StringRef FileText, uint32_t Begin,
                                  uint32_t End) {
  for (uint32_t I = Begin; I < End && I < FileText.size(); ++I) {
    if (FileText[I] != '\n' && FileText[I] != '\r')
      continue;
    uint32_t P = I;
    if (FileText[I] == '\n' && P > Begin && FileText[P - 1] == '\r')
      --P;
    while (P > 0 && (FileText[P - 1] == ' ' || FileText[P - 1] == '\t' ||
                     FileText[P - 1] == '\f' || FileText[P - 1] == '\v'))
      --P;
    if (P == 0 || FileText[P - 1] != '\\')
      return true;
  }
  return false;
}

/// Whether Text puts a line break before Tok, a `#` that is no directive's
/// own, where the file [Begin, End) had none: at the start of a line it
/// would read back as one. A break inside a directive is escaped and keeps
/// it.
static bool breaksBeforeStrayHash(const FormatToken &Tok, bool EscapeNewlines,
                                  ovra::StringRef Text,
                                  ovra::StringRef FileText, uint32_t Begin,
                                  uint32_t End) {
  return Tok.is(tok::hash) && !Tok.HasUnescapedNewlineBefore &&
         !Tok.FirstInFile && !EscapeNewlines &&
         Text.find_first_of("\r\n") != ovra::StringRef::npos &&
         !hasUnescapedLineBreak(FileText, Begin, End);
}

/// The changes [Begin, End) hold only comments (and changes within them)
/// that follow one another on one line, and End is the first change after them
/// that ends the run (Changes.size() when none does); EndsAtHash tells whether
/// it is a `#` that is no directive's own. Every comment of a long run may
/// break its line: each one that starts within the run ends there too.
struct CommentRunScan {
  unsigned Begin = 0;
  unsigned End = 0;
  bool EndsAtHash = false;
};

/// Finds where the run of comments from change \p From ends.
static void
scanCommentRun(const ovra::SmallVectorImpl<WhitespaceManager::Change> &Changes,
               unsigned From, CommentRunScan &Scan) {
  unsigned J = From;
  const unsigned E = Changes.size();
  bool AtHash = false;
  for (; J != E; ++J) {
    if (Changes[J].withinToken())
      continue;
    const FormatToken &Tok = *Changes[J].changedToken();
    if (Tok.HasUnescapedNewlineBefore || Tok.FirstInFile)
      break;
    if (Tok.is(tok::comment))
      continue;
    AtHash = Tok.is(tok::hash);
    break;
  }
  Scan.Begin = From;
  Scan.End = J;
  Scan.EndsAtHash = AtHash;
}

/// Whether Changes[I], a line break before a comment where the file had
/// none, starts a line of nothing but comments before a `#` that is no
/// directive's own: comments are blanks there, so that `#` would read back
/// as a directive. JavaScript reads no directive after comments.
static bool breaksBeforeCommentsOfStrayHash(
    const ovra::SmallVectorImpl<WhitespaceManager::Change> &Changes, unsigned I,
    bool IsJavaScript, ovra::StringRef Text, ovra::StringRef FileText,
    uint32_t Begin, uint32_t End, CommentRunScan &Scan) {
  const WhitespaceManager::Change &C = Changes[I];
  if (IsJavaScript || C.changedToken()->isNot(tok::comment) ||
      C.escapeNewlines() || Text.find_first_of("\r\n") == ovra::StringRef::npos)
    return false;
  if (I + 1 < Scan.Begin || I >= Scan.End)
    scanCommentRun(Changes, I + 1, Scan);
  return Scan.EndsAtHash && !hasUnescapedLineBreak(FileText, Begin, End);
}

void WhitespaceManager::generateChanges() {
  const bool SpacesOnly = writesSpacesOnly();
  std::string Text; // Reused so that its storage is allocated once.
  EscapedNewlineRun Run;
  CommentRunScan Scan;
  for (unsigned I = 0, E = Changes.size(); I != E; ++I) {
    // Only the tokens not frozen take changes: after the first run they lie
    // scattered over the file, each a miss the hardware does not foresee.
    if (I + 8 < E)
      __builtin_prefetch(Changes[I + 8].recordAddress());
    const Change &C = Changes[I];
    if (!C.emitReplacement())
      continue;
    // Most whitespace stays as it is: tell so before building any text.
    if (SpacesOnly && !C.withinToken() &&
        (C.cappedLineBreaks() == 0 || !C.escapeNewlines()) &&
        (C.KnownAsWritten || isWhitespaceAsWritten(C)))
      continue;
    ovra::StringRef Postfix = C.postfixText();
    Text.assign(Postfix.data(), Postfix.size());
    if (C.escapeNewlines() && C.cappedLineBreaks() != 0)
      appendEscapedNewlineText(Text, C.lineBreaks(), endColumnBefore(I),
                               backslashColumn(I, Run));
    else
      appendNewlineText(Text, C.lineBreaks());
    unsigned Width = static_cast<unsigned>(std::max(0, C.spacesToInsert()));
    appendIndentText(Text, C.changedToken()->indentDepth(), Width,
                     C.tokenColumn() - Width);
    ovra::StringRef Prefix = C.prefixText();
    Text.append(Prefix.data(), Prefix.size());
    // A line break right after a stray backslash would splice the next line
    // onto this one; where the input had none, leave the whitespace alone.
    // Inside a token (a comment) the backslash is text and may end a line.
    const SourceRange Range = C.sourceWhitespace();
    const uint32_t RawBegin = Range.getBegin().getRawEncoding();
    const uint32_t RawEnd = Range.getEnd().getRawEncoding();
    if (!C.withinToken() && inFileText(RawBegin) && inFileText(RawEnd) &&
        (breaksAfterBackslash(FileText, RawBegin - FileStart,
                              RawEnd - FileStart, Text) ||
         splicesAfterBackslash(FileText, RawBegin - FileStart,
                               RawEnd - FileStart)))
      continue;
    if (!C.withinToken() && inFileText(RawBegin) && inFileText(RawEnd) &&
        breaksBeforeStrayHash(*C.changedToken(), C.escapeNewlines(), Text,
                              FileText, RawBegin - FileStart,
                              RawEnd - FileStart))
      continue;
    if (!C.withinToken() && inFileText(RawBegin) && inFileText(RawEnd) &&
        breaksBeforeCommentsOfStrayHash(
            Changes, I, Style.Language == FormatStyle::LanguageKind::JavaScript,
            Text, FileText, RawBegin - FileStart, RawEnd - FileStart, Scan))
      continue;
    storeReplacement(Range, Text);
  }
}

bool WhitespaceManager::isWhitespaceAsWritten(const Change &C) const {
  const SourceRange Range = C.changedToken()->whitespaceBefore();
  // A location before the file's start wraps past its end: both lie in the
  // file's text, in order, when the offsets do.
  const uint32_t Begin = Range.getBegin().getRawEncoding() - FileStart;
  const uint32_t End = Range.getEnd().getRawEncoding() - FileStart;
  if (FileText.empty() || Begin > End || End > FileText.size())
    return false;
  // The text would be the line breaks, then the spaces.
  const uint64_t Breaks = C.lineBreaks();
  const uint64_t Spaces =
      static_cast<unsigned>(std::max(0, C.spacesToInsert()));
  const uint64_t BreakBytes = Breaks * (CrlfLineEnds ? 2 : 1);
  if (End - Begin != BreakBytes + Spaces)
    return false;
  const char *P = FileText.data() + Begin;
  for (uint64_t I = 0; I != Breaks; ++I) {
    if (CrlfLineEnds && *P++ != '\r')
      return false;
    if (*P++ != '\n')
      return false;
  }
  for (uint64_t I = 0; I != Spaces; ++I)
    if (*P++ != ' ')
      return false;
  return true;
}

tooling::Replacements WhitespaceManager::takeReplacements() {
  DeferStores = true;
  generateReplacements();
  DeferStores = false;
  // A swap with an empty list would copy into it, and clear() keeps the
  // room: the list is made anew.
  Changes.~SmallVector();
  new (&Changes) ovra::SmallVector<Change, 16>();
  ChangeArena.Reset();
  // Added in the order they were made, as storeReplacement would have; each
  // block of waiting edits is freed once the set holds them.
  ovra::StringRef Text;
  while (!Deferred.empty()) {
    const SourceRange Range = Deferred.pop(Text);
    addStoredReplacement(Range, Text);
  }
  Deferred.clear();
  return std::move(Replaces);
}

void WhitespaceManager::storeReplacement(SourceRange Range,
                                         ovra::StringRef Text) {
  unsigned Begin = offsetOf(Range.getBegin());
  unsigned End = offsetOf(Range.getEnd());
  if (End < Begin)
    return;
  // Whitespace that is already what we would write needs no replacement.
  if (End <= FileText.size() && FileText.slice(Begin, End) == Text)
    return;
  if (DeferStores) {
    Deferred.push(Range, Text);
    return;
  }
  addStoredReplacement(Range, Text);
}

// Steps between starts may go back: they are kept as zigzag numbers, small
// either way, in seven-bit groups.
static uint64_t zigzag(int64_t Value) {
  return (static_cast<uint64_t>(Value) << 1) ^
         static_cast<uint64_t>(Value >> 63);
}
static int64_t unzigzag(uint64_t Value) {
  return static_cast<int64_t>(Value >> 1) ^ -static_cast<int64_t>(Value & 1);
}

// A number in seven-bit groups, low first; the high bit says more follow.
static char *putNumber(char *P, uint64_t Value) {
  while (Value > 0x7f) {
    *P++ = static_cast<char>((Value & 0x7f) | 0x80);
    Value >>= 7;
  }
  *P++ = static_cast<char>(Value);
  return P;
}
static uint64_t getNumber(const char *&P) {
  // Most numbers take one group.
  const unsigned char First = static_cast<unsigned char>(*P++);
  if (OVRA_LIKELY(!(First & 0x80)))
    return First;
  uint64_t Value = First & 0x7f;
  for (unsigned Shift = 7;; Shift += 7) {
    const unsigned char Byte = static_cast<unsigned char>(*P++);
    Value |= uint64_t(Byte & 0x7f) << Shift;
    if (!(Byte & 0x80))
      return Value;
  }
}

void WhitespaceManager::EditQueue::push(SourceRange Range,
                                        ovra::StringRef Text) {
  // Three numbers of at most ten bytes each, then the text.
  const size_t Need = 30 + Text.size();
  if (Blocks.empty() || Blocks.back().Size - Blocks.back().Used < Need) {
    const size_t Size = std::max(BlockSize, Need);
    Blocks.push_back({std::unique_ptr<char[]>(new char[Size]), 0, Size});
  }
  Block &B = Blocks.back();
  const uint32_t Begin = Range.getBegin().getRawEncoding();
  const uint32_t End = Range.getEnd().getRawEncoding();
  char *P = B.Bytes.get() + B.Used;
  P = putNumber(P, zigzag(int64_t(Begin) - int64_t(LastPushed)));
  P = putNumber(P, zigzag(int64_t(End) - int64_t(Begin)));
  P = putNumber(P, Text.size());
  if (!Text.empty())
    std::memcpy(P, Text.data(), Text.size());
  B.Used = static_cast<size_t>(P - B.Bytes.get()) + Text.size();
  LastPushed = Begin;
}

SourceRange WhitespaceManager::EditQueue::pop(ovra::StringRef &Text) {
  assert(!empty() && "no edit waits");
  if (ReadPos == Blocks[ReadBlock].Used) {
    Blocks[ReadBlock].Bytes.reset();
    ++ReadBlock;
    ReadPos = 0;
  }
  const Block &B = Blocks[ReadBlock];
  const char *P = B.Bytes.get() + ReadPos;
  const uint32_t Begin =
      static_cast<uint32_t>(int64_t(LastTaken) + unzigzag(getNumber(P)));
  const uint32_t End =
      static_cast<uint32_t>(int64_t(Begin) + unzigzag(getNumber(P)));
  const size_t Size = static_cast<size_t>(getNumber(P));
  Text = ovra::StringRef(P, Size);
  ReadPos = static_cast<size_t>(P - B.Bytes.get()) + Size;
  LastTaken = Begin;
  return SourceRange(SourceLocation::getFromRawEncoding(Begin),
                     SourceLocation::getFromRawEncoding(End));
}

void WhitespaceManager::EditQueue::clear() {
  Blocks.clear();
  ReadBlock = ReadPos = 0;
  LastPushed = LastTaken = 0;
}

void WhitespaceManager::addStoredReplacement(SourceRange Range,
                                             ovra::StringRef Text) {
  const uint32_t RawBegin = Range.getBegin().getRawEncoding();
  const uint32_t RawEnd = Range.getEnd().getRawEncoding();
  const bool InFile = inFileText(RawBegin) && inFileText(RawEnd);
  const unsigned Begin = offsetOf(Range.getBegin());
  const unsigned End = offsetOf(Range.getEnd());
  // Within the file the edit's place is known already: no location lookups.
  ovra::Error Err = InFile
                        ? Replaces.add(tooling::Replacement(FilePath, Begin,
                                                            End - Begin, Text))
                        : Replaces.add(tooling::Replacement(
                              SourceMgr, CharSourceRange::getCharRange(Range),
                              Text, LangOptions()));
  if (Err)
    ovra::errs() << ovra::toString(std::move(Err)) << "\n";
}

unsigned WhitespaceManager::offsetOf(SourceLocation Loc) const {
  // Within one file, locations are its start plus the offset.
  uint32_t Raw = Loc.getRawEncoding();
  if (Raw >= FileStart && Raw - FileStart <= FileText.size())
    return Raw - FileStart;
  return SourceMgr.getFileOffset(Loc);
}

unsigned WhitespaceManager::inputColumn(SourceLocation Loc,
                                        ColumnCursor &Cursor) const {
  uint32_t Raw = Loc.getRawEncoding();
  if (!inFileText(Raw))
    return SourceMgr.getSpellingColumnNumber(Loc);
  const unsigned Offset = Raw - FileStart;
  const char *Data = FileText.data();
  // The width already measured up to the cursor still holds when Loc lies
  // on the cursor's line after it.
  unsigned WidthFrom = Cursor.Offset;
  if (Offset < Cursor.Offset) {
    // Behind the cursor: find the line start afresh.
    Cursor.LineStart = Offset;
    while (Cursor.LineStart > 0 && Data[Cursor.LineStart - 1] != '\n' &&
           Data[Cursor.LineStart - 1] != '\r')
      --Cursor.LineStart;
    WidthFrom = Cursor.LineStart;
  } else {
    // Only the last line end before Loc counts: looking back from Loc
    // stops there, so far jumps cost the length of one line, not the gap.
    for (unsigned I = Offset; I != Cursor.Offset; --I)
      if (Data[I - 1] == '\n' || Data[I - 1] == '\r') {
        Cursor.LineStart = I;
        WidthFrom = I;
        break;
      }
  }
  Cursor.Offset = Offset;
  if (Style.UseTab == FormatStyle::UseTabStyle::Never || Style.TabWidth == 0)
    return Offset - Cursor.LineStart + 1;
  // The output's tabs are read back as the columns they were written for;
  // counted as one column each, a comment laid out under another would no
  // longer seem to stand there on the next run.
  if (WidthFrom == Cursor.LineStart)
    Cursor.Width = 0;
  for (unsigned I = WidthFrom; I != Offset; ++I)
    Cursor.Width = Data[I] == '\t'
                       ? encoding::columnAfterTab(Cursor.Width, Style.TabWidth)
                       : Cursor.Width + 1;
  return Cursor.Width + 1;
}

void WhitespaceManager::appendNewlineText(std::string &Text,
                                          unsigned Newlines) {
  for (unsigned I = 0; I < Newlines; ++I)
    Text.append(CrlfLineEnds ? "\r\n" : "\n");
}

void WhitespaceManager::appendEscapedNewlineText(
    std::string &Text, unsigned Newlines, unsigned PreviousEndOfTokenColumn,
    unsigned EscapedNewlineColumn) {
  if (Newlines == 0)
    return;
  int Spaces = std::max(1, static_cast<int>(EscapedNewlineColumn) -
                               static_cast<int>(PreviousEndOfTokenColumn) - 1);
  for (unsigned I = 0; I < Newlines; ++I) {
    Text.append(static_cast<size_t>(Spaces), ' ');
    Text.append(CrlfLineEnds ? "\\\r\n" : "\\\n");
    Spaces = std::max(0, static_cast<int>(EscapedNewlineColumn) - 1);
  }
}

void WhitespaceManager::appendIndentText(std::string &Text,
                                         unsigned IndentDepth, unsigned Spaces,
                                         unsigned WhitespaceStartColumn) {
  const unsigned TabWidth = Style.TabWidth;
  // Tab stops every 0 columns do not exist: such a style gets spaces only.
  if (TabWidth == 0) {
    Text.append(Spaces, ' ');
    return;
  }
  using UT = FormatStyle::UseTabStyle;
  switch (Style.UseTab) {
  case UT::Never:
    Text.append(Spaces, ' ');
    break;
  case UT::Always: {
    unsigned FirstTabWidth = TabWidth - WhitespaceStartColumn % TabWidth;
    // A tab to the next stop is written only when a whole tab follows it.
    if (FirstTabWidth + TabWidth <= Spaces) {
      Spaces -= FirstTabWidth;
      Text.append("\t");
    } else if (WhitespaceStartColumn % TabWidth != 0) {
      // Off a tab stop every further tab would fall short of its width.
      Text.append(Spaces, ' ');
      break;
    }
    Text.append(Spaces / TabWidth, '\t');
    Text.append(Spaces % TabWidth, ' ');
    break;
  }
  case UT::ForIndentation:
    if (WhitespaceStartColumn == 0) {
      unsigned Indentation = IndentDepth * Style.IndentWidth;
      if (Indentation > Spaces)
        Indentation = Spaces;
      unsigned Tabs = Indentation / TabWidth;
      Text.append(Tabs, '\t');
      Spaces -= Tabs * TabWidth;
    }
    Text.append(Spaces, ' ');
    break;
  case UT::ForContinuationAndIndentation:
    if (WhitespaceStartColumn == 0) {
      unsigned Tabs = Spaces / TabWidth;
      Text.append(Tabs, '\t');
      Spaces -= Tabs * TabWidth;
    }
    Text.append(Spaces, ' ');
    break;
  }
}

} // namespace format
} // namespace tresk
