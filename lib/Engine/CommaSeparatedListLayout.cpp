//===- CommaSeparatedListLayout.cpp - Placing braced lists in columns ----===//
//
// The placement hooks of CommaSeparatedList: they run inside the
// continuation indenter's placement of the list's first tokens and lay the
// rest of the list out in the chosen column layout.
//
//===----------------------------------------------------------------------===//

#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatToken.h"

#include <cstdint>

namespace tresk {
namespace format {

namespace {

// Column-laid lists nested inside each other place their items through
// recursive calls; past this depth a nested list is priced as if no layout
// fitted, and the search places its tokens one by one instead.
constexpr unsigned MaxNestedListLayouts = 64;
thread_local unsigned NestedListLayouts = 0;

struct NestingGuard {
  NestingGuard() { ++NestedListLayouts; }
  ~NestingGuard() { --NestedListLayouts; }
};

// The penalty when no column layout fits: it makes bin-packed placements
// of the list much dearer than column layouts.
constexpr unsigned NoLayoutPenalty = 10000;

} // namespace

unsigned CommaSeparatedList::formatFromToken(
    LineState &State, ContinuationIndenter * /*Indenter*/, bool /*DryRun*/) {
  if (Layouts.size() == 1 || HasNestedBraces)
    State.Scopes.back().OneItemPerLine = true;
  return 0;
}

unsigned CommaSeparatedList::formatAfterToken(LineState &State,
                                              ContinuationIndenter *Indenter,
                                              bool DryRun) {
  if (!State.UpcomingToken || !State.UpcomingToken->Prev || Layouts.size() == 1)
    return 0;
  const FormatToken *Placed = State.UpcomingToken->Prev;
  const FormatToken *Opener = Placed->getPreviousNonComment();
  if (!Opener ||
      !(Opener->is(tok::l_brace) ||
        Opener->is(TokenType::ArrayInitializerLSquare)) ||
      Opener->Brace == BraceKind::Block || Opener->is(TokenType::DictLiteral) ||
      (Opener->Next &&
       Opener->Next->is(TokenType::DesignatedInitializerPeriod)))
    return 0;

  // Room from the start of the first item; none at all once the line is
  // already past the limit (then only single-column layouts qualify).
  int64_t Room = int64_t(ListStyle.ColumnLimit) - State.CurrentColumn +
                 Placed->firstLineWidth();
  const ColumnFormat *Format =
      chooseColumnFormat(Room < 0 ? 0u : unsigned(Room));
  if (!Format)
    return NoLayoutPenalty;
  if (State.UpcomingToken == Opener->MatchingBracket)
    return 0;
  if (NestedListLayouts >= MaxNestedListLayouts)
    return NoLayoutPenalty;
  NestingGuard Guard;

  unsigned Penalty = 0;
  unsigned Item = 0;
  unsigned Column = 0;
  while (State.UpcomingToken &&
         State.UpcomingToken != Opener->MatchingBracket) {
    const FormatToken *Tok = State.UpcomingToken;
    unsigned ExtraSpaces = 0;
    if (Item < CommaTokens.size() && Tok->Prev == CommaTokens[Item]) {
      if (!Tok->isTrailingComment()) {
        // Pad the item that just ended to its column's width.
        if (Column < Format->ColumnWidths.size() && Item < ItemWidths.size() &&
            Format->ColumnWidths[Column] > ItemWidths[Item])
          ExtraSpaces = Format->ColumnWidths[Column] - ItemWidths[Item];
        ++Column;
      }
      ++Item;
    }
    bool Newline = false;
    if (Column == Format->ColumnCount || Tok->BreakBeforeRequired) {
      Column = 0;
      Newline = true;
    }
    Penalty = addPenalty(Penalty, Indenter->addTokenToState(
                                      State, Newline, DryRun, ExtraSpaces));
  }
  return Penalty;
}

} // namespace format
} // namespace tresk
