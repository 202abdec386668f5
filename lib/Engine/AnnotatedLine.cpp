//===- AnnotatedLine.cpp - The annotated form of an unwrapped line --------===//

#include "Engine/AnnotatedLine.h"

#include "Engine/FormatToken.h"
#include "Engine/UnwrappedLineParser.h"

#include <cassert>
#include <iterator>

namespace tresk {
namespace format {

// One per line of every run: the flags fill the word before the 32-bit
// fields, so that the line carries almost no padding.
static_assert(sizeof(void *) != 8 || sizeof(AnnotatedLine) == 64,
              "AnnotatedLine grew");

AnnotatedLine::AnnotatedLine(const UnwrappedLine &Line, bool Tracked)
    : FirstToken(Line.Tokens.front().Tok), Level(Line.Level),
      FirstStartColumn(Line.FirstStartColumn),
      MatchingLineIndex(Line.MatchingLineIndex),
      InPPDirective(Line.InPPDirective),
      MustBeDeclaration(Line.MustBeDeclaration),
      LeadingEmptyLinesAffected(false), Settled(false), AnnotationReused(false),
      MeasurementsChanged(false), BreakAllowedBeforeJoin(false),
      RestAnnotatedApart(false), LateBreakRaised(false),
      IsMultiVarDeclaration(false), IndentsAsDirective(false),
      AnnotationInputsHeld(false), Tracked(Tracked), HoldsLayoutRoles(false) {
  assert(!Line.Tokens.empty() && "an annotated line needs a token");
  // The same tokens take part in the lines of every run, so the links are
  // rewritten each time. The first token's own child lines are left alone.
  FirstToken->Prev = nullptr;
  FormatToken *Current = FirstToken;
  try {
    for (auto I = std::next(Line.Tokens.begin()), E = Line.Tokens.end(); I != E;
         ++I) {
      const UnwrappedLineNode &Node = *I;
      FormatToken::linkAdjacent(*Current, *Node.Tok);
      Current = Node.Tok;
      // Tested first: most tokens have none, and an unwritten token costs
      // no write-back.
      if (!Current->childLines().empty())
        Current->clearChildLines();
      if (Node.ChildLines.empty())
        continue;
      for (const UnwrappedLine &Child : Node.ChildLines) {
        // The slot first, so that the new line is owned once it exists.
        ChildLines.push_back(nullptr);
        ChildLines.back() = new AnnotatedLine(Child, Tracked);
        Current->addChildLine(ChildLines.back());
      }
    }
  } catch (...) {
    // Out of memory: no destructor runs for a line under construction.
    releaseChildLines(Line);
    throw;
  }
  LastToken = Current;
  LastToken->Next = nullptr;
}

void AnnotatedLine::releaseChildLines(const UnwrappedLine &Line) noexcept {
  for (AnnotatedLine *Child : ChildLines)
    delete Child;
  ChildLines.clear();
  // No token may keep a line just freed.
  for (auto I = std::next(Line.Tokens.begin()), E = Line.Tokens.end(); I != E;
       ++I)
    if (!I->ChildLines.empty())
      I->Tok->clearChildLines();
}

void AnnotatedLine::takeFields(const Fields &F) noexcept {
  Level = F.Level;
  FirstStartColumn = F.FirstStartColumn;
  InPPDirective = F.InPPDirective;
  MustBeDeclaration = F.MustBeDeclaration;
}

// The constructors that neither allocate nor throw start from the empty
// line's, so that its list of the one-bit flags' first values serves them;
// the ones that can throw cannot: a throw after a delegated constructor
// would run the destructor over a half-built line.
AnnotatedLine::AnnotatedLine(const UnwrappedLine &Line, bool Tracked, LinkedTag)
    : AnnotatedLine(*Line.Tokens.front().Tok, EmptyTag()) {
  LastToken = Line.Tokens.back().Tok;
  Level = Line.Level;
  FirstStartColumn = Line.FirstStartColumn;
  MatchingLineIndex = Line.MatchingLineIndex;
  InPPDirective = Line.InPPDirective;
  MustBeDeclaration = Line.MustBeDeclaration;
  this->Tracked = Tracked;
  FirstToken->Prev = nullptr;
  LastToken->Next = nullptr;
#ifndef NDEBUG
  const FormatToken *Tok = FirstToken;
  for (const UnwrappedLineNode &Node : Line.Tokens) {
    assert(Node.Tok == Tok && Node.ChildLines.empty() &&
           Tok->childLines().empty() && "the tokens are not linked as given");
    Tok = Tok->Next;
  }
#endif
}

// Out of line, so that the line's constructor needs no frame.
__attribute__((noinline)) static void
relinkFar(ovra::ArrayRef<FormatToken *> Tokens) {
  for (size_t I = 1, E = Tokens.size(); I < E; ++I)
    FormatToken::linkAdjacent(*Tokens[I - 1], *Tokens[I]);
}

AnnotatedLine::AnnotatedLine(ovra::ArrayRef<FormatToken *> Tokens,
                             const Fields &F)
    : FirstToken(Tokens.front()), Level(F.Level),
      FirstStartColumn(F.FirstStartColumn), InPPDirective(F.InPPDirective),
      MustBeDeclaration(F.MustBeDeclaration), LeadingEmptyLinesAffected(false),
      Settled(false), AnnotationReused(false), MeasurementsChanged(false),
      BreakAllowedBeforeJoin(false), RestAnnotatedApart(false),
      LateBreakRaised(false), IsMultiVarDeclaration(false),
      IndentsAsDirective(false), AnnotationInputsHeld(false), Tracked(true),
      HoldsLayoutRoles(false) {
  // As the constructor from an unwrapped line, without nested lines.
  FirstToken->Prev = nullptr;
  FormatToken *Current = FirstToken;
  // One test of the distances for the whole line: the loop makes no call.
  uint64_t Pairs = 0;
  for (size_t I = 1, E = Tokens.size(); I < E; ++I) {
    FormatToken *Tok = Tokens[I];
    Pairs |= FormatToken::linkAdjacentUnchecked(*Current, *Tok);
    Current = Tok;
    if (!Current->childLines().empty())
      Current->clearChildLines();
  }
  LastToken = Current;
  LastToken->Next = nullptr;
  if (Pairs >= FormatToken::NearPairs)
    relinkFar(Tokens);
}

AnnotatedLine::AnnotatedLine(ovra::ArrayRef<FormatToken *> Tokens,
                             const Fields &F, LinkedTag)
    : AnnotatedLine(*Tokens.front(), EmptyTag()) {
  LastToken = Tokens.back();
  takeFields(F);
  FirstToken->Prev = nullptr;
  LastToken->Next = nullptr;
#ifndef NDEBUG
  const FormatToken *Tok = FirstToken;
  for (const FormatToken *Expected : Tokens) {
    assert(Expected == Tok && Tok->childLines().empty() &&
           "the tokens are not linked as given");
    Tok = Tok->Next;
  }
#endif
}

AnnotatedLine::AnnotatedLine(AdjacentTokens Tokens, const Fields &F) noexcept
    : AnnotatedLine(*Tokens.First, EmptyTag()) {
  takeFields(F);
  FirstToken->Prev = nullptr;
  FormatToken *Current = FirstToken;
  for (size_t I = 1, E = Tokens.Count; I < E; ++I) {
    FormatToken *Tok = Tokens[I];
    // One token's size apart: the distances fit.
    FormatToken::linkAdjacentUnchecked(*Current, *Tok);
    Current = Tok;
    if (!Current->childLines().empty())
      Current->clearChildLines();
  }
  LastToken = Current;
  LastToken->Next = nullptr;
}

AnnotatedLine::AnnotatedLine(AdjacentTokens Tokens, const Fields &F,
                             LinkedTag) noexcept
    : AnnotatedLine(*Tokens.First, EmptyTag()) {
  LastToken = Tokens[Tokens.Count - 1];
  takeFields(F);
  FirstToken->Prev = nullptr;
  LastToken->Next = nullptr;
#ifndef NDEBUG
  const FormatToken *Tok = FirstToken;
  for (size_t I = 0; I < Tokens.Count; ++I) {
    assert(Tokens[I] == Tok && Tok->childLines().empty() &&
           "the tokens are not linked as given");
    Tok = Tok->Next;
  }
#endif
}

void AnnotatedLine::clearAnnotation() {
  Kind = LineKind::Invalid;
  MightBeFunctionDeclaration = false;
  IsMultiVarDeclaration = false;
  releaseLayoutRoles();
}

void AnnotatedLine::releaseLayoutRoles() {
  if (!HoldsLayoutRoles)
    return;
  // The line's own tokens: the joiner's link from the last one to a line
  // it merged is cut (or that line's roles go with it anyway).
  for (FormatToken *Tok = FirstToken; Tok;
       Tok = Tok == LastToken ? nullptr : Tok->Next.get())
    if (Tok->layoutRole())
      Tok->setLayoutRole(nullptr);
  HoldsLayoutRoles = false;
}

void AnnotatedLine::collectLayoutRoleTokens(
    FormatToken &Last, ovra::SmallVectorImpl<FormatToken *> &Out) const {
  Out.clear();
  if (!HoldsLayoutRoles)
    return;
  for (FormatToken *Tok = FirstToken; Tok;
       Tok = Tok == &Last ? nullptr : Tok->Next.get())
    if (Tok->layoutRole())
      Out.push_back(Tok);
}

void AnnotatedLine::noteJoinerChange() {
  if (MeasurementsChanged)
    return;
  MeasurementsChanged = true;
  BreakAllowedBeforeJoin = FirstToken->BreakBeforeAllowed;
  SpacesBeforeJoin = FirstToken->spacesBefore();
}

void AnnotatedLine::restoreMeasurements(FormatToken &Last) {
  assert(MeasurementsChanged && "nothing to take back");
  FirstToken->BreakBeforeAllowed = BreakAllowedBeforeJoin;
  FirstToken->setSpacesBefore(SpacesBeforeJoin);
  // The joiner added the shift with unsigned arithmetic: subtracting it
  // gives every length back exactly.
  for (FormatToken *Tok = FirstToken; Tok; Tok = Tok->Next) {
    Tok->setLengthFromLineStart(Tok->lengthFromLineStart() - JoinShift);
    if (Tok == &Last)
      break;
  }
  MeasurementsChanged = false;
  JoinShift = 0;
}

AnnotatedLine::~AnnotatedLine() {
  for (AnnotatedLine *Child : ChildLines)
    delete Child;
  if (Tracked) {
    // Only a line with child lines gave its tokens any.
    if (!ChildLines.empty())
      for (FormatToken *Tok = FirstToken; Tok;
           Tok = Tok == LastToken ? nullptr : Tok->Next.get())
        if (!Tok->childLines().empty())
          Tok->clearChildLines();
    releaseLayoutRoles();
    return;
  }
  for (FormatToken *Tok = FirstToken; Tok;
       Tok = Tok == LastToken ? nullptr : Tok->Next.get()) {
    if (!Tok->childLines().empty())
      Tok->clearChildLines();
    if (Tok->layoutRole())
      Tok->setLayoutRole(nullptr);
  }
}

} // namespace format
} // namespace tresk
