//===- ContinuationIndenter.cpp - Token-by-token line layout -------------===//
//
// The state ordering, the initial state, the break rules, the column of a
// new line and the placement of a token on the current or a new line.
//
//===----------------------------------------------------------------------===//

#include "Engine/ContinuationIndenter.h"

#include "Basic/OperatorPrecedence.h"
#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnnotator.h"
#include "Engine/UnwrappedLineParser.h"
#include "Engine/WhitespaceManager.h"
#include "Foundation/Compiler.h"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace tresk {
namespace format {

bool endsLineInComments(const FormatToken &Tok) {
  if (Tok.isNot(tok::comment) || !Tok.getPreviousNonComment())
    return false;
  for (const FormatToken *Next = Tok.Next; Next; Next = Next->Next)
    if (Next->isNot(tok::comment))
      return false;
  return true;
}

bool isMacroLineIfAlone(const AnnotatedLine &Line, const FormatToken &Left,
                        const FormatToken &Right, const FormatStyle &Style) {
  // The parser's rule for an all-capital macro standing alone on a line.
  return Style.Language != FormatStyle::LanguageKind::JavaScript &&
         &Left == Line.FirstToken && Left.is(tok::identifier) &&
         Left.Text.size() >= 5 && isAllUpperCase(Left.Text) &&
         tokenCanStartNewLine(Right);
}

namespace {

using LanguageKind = FormatStyle::LanguageKind;

prec::Level getPrecedence(const FormatToken &Tok) {
  return getBinOpPrecedence(Tok.getKind(), /*GreaterThanIsOperator=*/true,
                            /*CXX11=*/true);
}

bool isProto(const FormatStyle &Style) {
  return Style.Language == LanguageKind::Proto ||
         Style.Language == LanguageKind::TextProto;
}

// A `<` that opens a text-format message rather than a template.
bool isProtoMessageOpener(const FormatToken &Tok, const FormatStyle &Style) {
  if (Tok.isNot(tok::less))
    return false;
  if (Style.Language == LanguageKind::TextProto)
    return true;
  return Style.Language == LanguageKind::Proto &&
         (Tok.nestingDepth() > 0 || (Tok.Prev && Tok.Prev->is(tok::equal)));
}

// Width from Tok to its matching bracket, extended over the tokens that
// may not be separated from it.
unsigned getLengthToMatchingBracket(const FormatToken &Tok) {
  if (!Tok.MatchingBracket)
    return 0;
  const FormatToken *End = Tok.MatchingBracket;
  while (End->Next && !End->Next->BreakBeforeAllowed)
    End = End->Next;
  return encoding::addColumns(
      encoding::columnsBetween(Tok.lengthFromLineStart(),
                               End->lengthFromLineStart()),
      1);
}

bool startsNextItem(const FormatToken &Current, const FormatStyle &Style) {
  const FormatToken &Previous = *Current.Prev;
  if (Current.is(TokenType::CtorInitializerComma) &&
      Style.BreakConstructorInitializers ==
          FormatStyle::ConstructorInitializerBreakingStyle::BeforeComma)
    return true;
  if (Style.Language == LanguageKind::Proto &&
      Current.is(TokenType::SelectorName))
    return true;
  return Previous.is(tok::comma) && !Current.isTrailingComment() &&
         (Previous.isNot(TokenType::CtorInitializerComma) ||
          Style.BreakConstructorInitializers !=
              FormatStyle::ConstructorInitializerBreakingStyle::BeforeComma) &&
         (Previous.isNot(TokenType::InheritanceComma) ||
          !Style.BreakBeforeInheritanceComma);
}

bool isBuilderSegment(const FormatToken &Current) {
  return Current.isMemberAccess() && Current.Prev &&
         Current.Prev->closesScope();
}

bool isLiteral(const FormatToken &Tok) { return tok::isLiteral(Tok.getKind()); }

// The walks back over a chain of annotation calls that start over at the
// first link on a line of many: past this many links the later walks stop
// at the first link an earlier one went through.
constexpr unsigned ShortChainLinks = 32;

// Whether R is a link of a chain of annotation calls, each before the
// next but for comments and a macro name between two; Next gets the link
// before it (null: the line's start).
bool stepsToLinkBefore(const FormatToken *R, const FormatToken *&Next) {
  if (!R->is(TokenType::FunctionAnnotationRParen) || !R->MatchingBracket ||
      !R->MatchingBracket->Prev)
    return false;
  const FormatToken *Name = R->MatchingBracket->Prev;
  R = Name->getPreviousNonComment();
  // A macro name between two annotations stands alone too.
  if (R && R->isNot(TokenType::FunctionAnnotationRParen) &&
      isMacroNameBetweenAnnotations(*R))
    R = R->getPreviousNonComment();
  Next = R;
  return true;
}

enum class ChainLead { No, Yes, Long };

// Whether the annotation call closed by RParen leads the line, for a chain
// of at most ShortChainLinks links; Long past that.
ChainLead walkShortChain(const FormatToken &RParen) {
  const FormatToken *R = &RParen;
  for (unsigned Links = 0; R; ++Links) {
    if (Links == ShortChainLinks)
      return ChainLead::Long;
    if (!stepsToLinkBefore(R, R))
      return ChainLead::No;
  }
  return ChainLead::Yes;
}

// Whether a break before Current, after PreviousNonComment, sets apart the
// macro calls that begin Line: the next run reads what follows the last of
// them as a line of its own. A comment before the first call keeps them on
// one line.
OVRA_ATTRIBUTE_ALWAYS_INLINE bool
restStartsItsOwnLine(const FormatToken *PreviousNonComment,
                     const FormatToken &Current, const AnnotatedLine &Line,
                     const FormatStyle &Style,
                     const ContinuationIndenter &Indenter) {
  if (!PreviousNonComment ||
      !PreviousNonComment->is(TokenType::FunctionAnnotationRParen) ||
      Current.nestingDepth() != 0 ||
      Style.Language == FormatStyle::LanguageKind::JavaScript ||
      Line.FirstToken->is(tok::comment) ||
      !Indenter.annotationsLeadLine(*PreviousNonComment))
    return false;
  const FormatToken *Rest = PreviousNonComment->getNextNonComment();
  return Rest && tokenCanStartNewLine(*Rest);
}

thread_local size_t MethodExprTokensScanned = 0;
thread_local size_t CommentRunTokensWalked = 0;
thread_local size_t AnnotationLinksWalked = 0;

// Whether RBrace closes a block whose "}" starts a line of its own
// without a column limit: one with statements (no line is joined then),
// or an empty block literal that breaks before its "}".
bool closesBrokenBlock(const FormatToken &RBrace) {
  const FormatToken *LBrace = RBrace.MatchingBracket;
  return RBrace.is(tok::r_brace) && LBrace &&
         (!LBrace->childLines().empty() ||
          (LBrace->is(TokenType::ObjCBlockLBrace) &&
           RBrace.BreakBeforeRequired));
}

} // namespace

//===----------------------------------------------------------------------===//
// Scope stacks
//===----------------------------------------------------------------------===//

namespace {

// The entries of this thread's scope stacks. Freed entries are reused;
// when the last one is freed (between lines, once the search's states are
// gone) the pool starts over and keeps a few slabs for the next line.
class ScopeNodePool {
public:
  ScopeNodePool() = default;
  ScopeNodePool(const ScopeNodePool &) = delete;
  ScopeNodePool &operator=(const ScopeNodePool &) = delete;
  ~ScopeNodePool() {
    for (char *Slab : Slabs)
      ::operator delete(Slab);
  }

  ScopeStackNode *allocate() {
    if (OVRA_ADDRESS_SANITIZER_BUILD) {
      // Under the address sanitizer each entry is its own allocation, so
      // that a use of a freed entry is reported, not hidden by the reuse.
      auto *Node =
          static_cast<ScopeStackNode *>(::operator new(sizeof(ScopeStackNode)));
      Peak = std::max(Peak, ++Live);
      return Node;
    }
    ScopeStackNode *Node;
    if (Free) {
      Node = Free;
      Free = Free->Below;
    } else {
      if (Cur == End)
        nextSlab();
      Node = reinterpret_cast<ScopeStackNode *>(Cur);
      Cur += sizeof(ScopeStackNode);
    }
    ++Live;
    return Node;
  }

  void deallocate(ScopeStackNode *Node) {
    if (OVRA_ADDRESS_SANITIZER_BUILD) {
      ::operator delete(Node);
      --Live;
      return;
    }
    Node->Below = Free;
    Free = Node;
    if (--Live == 0)
      startOver();
  }

  size_t live() const { return Live; }

  size_t takePeak() {
    size_t Result = std::max(Peak, handedOut());
    Peak = OVRA_ADDRESS_SANITIZER_BUILD ? Live : 0;
    return Result;
  }

private:
  // Slabs of 16 KiB. Four are kept between lines, so that the next
  // line's search does not allocate again what the last one gave back; more
  // would stay at the run's peak memory for nothing (the benchmark inputs
  // showed no gain from keeping 256 KiB).
  static constexpr size_t SlabBytes = size_t(16) << 10;
  static constexpr size_t KeptSlabs = 4;
  static constexpr size_t NodesPerSlab = SlabBytes / sizeof(ScopeStackNode);

  void nextSlab() {
    if (Used == Slabs.size()) {
      Slabs.reserve(Slabs.size() + 1); // No slab is lost if this throws.
      Slabs.push_back(static_cast<char *>(
          ::operator new(NodesPerSlab * sizeof(ScopeStackNode))));
    }
    Cur = Slabs[Used++];
    End = Cur + NodesPerSlab * sizeof(ScopeStackNode);
  }

  // Entries taken from the slabs since the last start: the most that were
  // alive at once, as freed ones are reused first.
  size_t handedOut() const {
    return Used == 0
               ? 0
               : (Used - 1) * NodesPerSlab +
                     size_t(Cur - Slabs[Used - 1]) / sizeof(ScopeStackNode);
  }

  void startOver() {
    Peak = std::max(Peak, handedOut());
    Free = nullptr;
    for (size_t I = KeptSlabs; I < Slabs.size(); ++I)
      ::operator delete(Slabs[I]);
    if (Slabs.size() > KeptSlabs)
      Slabs.resize(KeptSlabs);
    Used = 0;
    Cur = End = nullptr;
  }

  std::vector<char *> Slabs;
  // Slabs[0, Used) have handed out entries; Cur..End is the rest of the
  // last of them.
  size_t Used = 0;
  char *Cur = nullptr;
  char *End = nullptr;
  ScopeStackNode *Free = nullptr;
  size_t Live = 0;
  size_t Peak = 0;
};

thread_local ScopeNodePool ScopeNodes;
thread_local size_t EntriesCompared = 0;
thread_local size_t EntriesCopied = 0;
thread_local size_t EntriesHashed = 0;

// Inlined: the pushes and copies of the search's inner loop call it.
OVRA_ATTRIBUTE_ALWAYS_INLINE ScopeStackNode *
newScopeNode(const ParenState &Scope, ScopeStackNode *Below) {
  ScopeStackNode *Node = ScopeNodes.allocate();
  new (&Node->Scope) ParenState(Scope);
  Node->Refs = 1;
  Node->ChainHashKnown = false;
  Node->Below = Below;
  Node->Flagged = nullptr;
  return Node;
}

// Makes Link's entry one that only Link refers to, copying it if it is
// shared; returns it.
ScopeStackNode *ownEntry(ScopeStackNode *&Link) {
  ScopeStackNode *Node = Link;
  if (Node->Refs == 1)
    return Node;
  ScopeStackNode *Copy = newScopeNode(Node->Scope, Node->Below);
  ++EntriesCopied;
  Copy->OutwardsBreakBeforeNextItem = Node->OutwardsBreakBeforeNextItem;
  if (Node->Below)
    ++Node->Below->Refs;
  --Node->Refs; // Still held by another stack.
  Link = Copy;
  return Copy;
}

} // namespace

void ScopeStack::releaseChain(ScopeStackNode *Node) {
  // Deep stacks are long chains, and a freed entry lets go of its flagged
  // copy, another chain: free them in a loop. An entry whose flagged copy
  // goes too is kept for a while as the cell of a list of the copies still
  // to free, so that nothing is allocated here (this runs in destructors).
  ScopeStackNode *Pending = nullptr;
  for (;;) {
    ScopeStackNode *Below = Node->Below;
    ScopeStackNode *Flagged = Node->Flagged;
    if (Flagged && --Flagged->Refs == 0) {
      Node->Below = Flagged;
      Node->Flagged = Pending;
      Pending = Node;
    } else {
      ScopeNodes.deallocate(Node);
    }
    if (Below && --Below->Refs == 0) {
      Node = Below;
      continue;
    }
    if (!Pending)
      return;
    ScopeStackNode *Cell = Pending;
    Node = Cell->Below;
    Pending = Cell->Flagged;
    ScopeNodes.deallocate(Cell);
  }
}

ScopeStackNode *ScopeStack::unshare(size_t Steps) {
  ScopeStackNode **Link = &Outer;
  for (;; --Steps) {
    ScopeStackNode *Node = ownEntry(*Link);
    // The caller may change the entry's flags.
    Node->OutwardsBreakBeforeNextItem = false;
    Node->ChainHashKnown = false;
    dropFlagged(Node);
    if (Steps == 0)
      return Node;
    Link = &Node->Below;
  }
}

void ScopeStack::push_back(const ParenState &Scope) {
  // The new outer entry takes over this stack's reference to the old one.
  if (Size != 0) {
    bool Outwards = Innermost.BreakBeforeNextItem &&
                    (!Outer || Outer->OutwardsBreakBeforeNextItem);
    Outer = newScopeNode(Innermost, Outer);
    Outer->OutwardsBreakBeforeNextItem = Outwards;
  }
  Innermost = Scope;
  ++Size;
}

void ScopeStack::pop_back() {
  if (--Size == 0)
    return;
  ScopeStackNode *Old = Outer;
  Innermost = Old->Scope;
  Outer = Old->Below;
  if (Old->Refs == 1) {
    // Its reference to the entry below passes to this stack.
    dropFlagged(Old);
    ScopeNodes.deallocate(Old);
    return;
  }
  --Old->Refs;
  if (Outer)
    ++Outer->Refs;
}

namespace {
// The chain of Top, a shared entry without a flagged copy, with
// BreakBeforeNextItem set on every entry. A chain the stacks share never
// changes, so each entry's flagged copy is made once and kept in the entry: the
// states the search makes from one state all break below the same entries, and
// a chain that grew by one entry since the last line break copies only that
// one.
ScopeStackNode *flaggedChain(ScopeStackNode *Top) {
  ovra::SmallVector<ScopeStackNode *, 16> Path;
  ScopeStackNode *Node = Top;
  for (; Node && !Node->OutwardsBreakBeforeNextItem && !Node->Flagged;
       Node = Node->Below)
    Path.push_back(Node);
  ScopeStackNode *Below =
      !Node ? nullptr : Node->Flagged ? Node->Flagged : Node;
  for (size_t I = Path.size(); I != 0; --I) {
    ScopeStackNode *Entry = Path[I - 1];
    if (Entry->Scope.BreakBeforeNextItem && Entry->Below == Below) {
      // Remember it, shared or not: it is a fact about values that stay.
      Entry->OutwardsBreakBeforeNextItem = true;
      Below = Entry;
      continue;
    }
    ScopeStackNode *Copy = newScopeNode(Entry->Scope, Below);
    ++EntriesCopied;
    if (Below)
      ++Below->Refs;
    Copy->Scope.BreakBeforeNextItem = true;
    Copy->OutwardsBreakBeforeNextItem = true;
    Entry->Flagged = Copy; // Takes the copy's first reference.
    Below = Copy;
  }
  return Below;
}
} // namespace

void ScopeStack::setOuterBreakBeforeNextItem() {
  // The entries only this stack holds are changed in place, down to the
  // first one that is shared, has a flagged copy or is known to have the
  // flag all the way out. Unless the last, that one gives way to its
  // flagged chain, which is made first: a failed allocation leaves the
  // stack as it was.
  size_t Owned = 0;
  ScopeStackNode **Link = &Outer;
  for (ScopeStackNode *Node = *Link;
       Node && !Node->OutwardsBreakBeforeNextItem && !Node->Flagged &&
       Node->Refs == 1;
       Node = *Link, ++Owned)
    Link = &Node->Below;
  ScopeStackNode *Rest = *Link;
  if (Rest && !Rest->OutwardsBreakBeforeNextItem) {
    ScopeStackNode *Flagged =
        Rest->Flagged ? Rest->Flagged : flaggedChain(Rest);
    ++Flagged->Refs;
    *Link = Flagged;
    release(Rest);
  }
  ScopeStackNode *Node = Outer;
  for (; Owned; --Owned, Node = Node->Below) {
    Node->Scope.BreakBeforeNextItem = true;
    Node->OutwardsBreakBeforeNextItem = true;
    Node->ChainHashKnown = false;
  }
}

void ScopeStack::setOuterNoBreak() {
  size_t Deepest = 0;
  bool Any = false;
  size_t Steps = 0;
  for (const ScopeStackNode *Node = Outer; Node; Node = Node->Below, ++Steps)
    if (!Node->Scope.NoBreak) {
      Deepest = Steps;
      Any = true;
    }
  if (!Any)
    return;
  ScopeStackNode **Link = &Outer;
  for (Steps = 0;; ++Steps) {
    ScopeStackNode *Node = ownEntry(*Link);
    Node->Scope.NoBreak = true;
    Node->ChainHashKnown = false;
    dropFlagged(Node);
    if (Steps == Deepest)
      return;
    Link = &Node->Below;
  }
}

int ScopeStack::compare(const ScopeStack &A, const ScopeStack &B) {
  size_t Common = std::min(A.Size, B.Size);
  if (Common == 0)
    return A.Size < B.Size ? -1 : A.Size > B.Size ? 1 : 0;
  // Entry Common - 1 of each, and the outer entry below it.
  const ParenState *X = &A.Innermost, *Y = &B.Innermost;
  const ScopeStackNode *NextX = A.Outer, *NextY = B.Outer;
  for (size_t I = A.Size; I > Common; --I) {
    X = &NextX->Scope;
    NextX = NextX->Below;
  }
  for (size_t I = B.Size; I > Common; --I) {
    Y = &NextY->Scope;
    NextY = NextY->Below;
  }
  // Walking out, each difference is further out than the last: the last
  // one found decides. From a shared entry on everything is the same.
  int Result = 0;
  size_t Walked = 1;
  for (;; ++Walked) {
    if (X != Y && !X->isEquivalent(*Y))
      Result = *X < *Y ? -1 : 1;
    if (NextX == NextY)
      break;
    X = &NextX->Scope;
    Y = &NextY->Scope;
    NextX = NextX->Below;
    NextY = NextY->Below;
  }
  EntriesCompared += Walked;
  if (Result != 0)
    return Result;
  return A.Size < B.Size ? -1 : A.Size > B.Size ? 1 : 0;
}

bool ScopeStack::equivalent(const ScopeStack &A, const ScopeStack &B) {
  bool Result = A.Size == B.Size &&
                (A.Size == 0 || A.Innermost.isEquivalent(B.Innermost));
  size_t Walked = 1;
  for (const ScopeStackNode *X = A.Outer, *Y = B.Outer; Result && X != Y;
       X = X->Below, Y = Y->Below, ++Walked)
    Result = X->Scope.isEquivalent(Y->Scope);
  EntriesCompared += Walked;
  return Result;
}

namespace {
// The fields isEquivalent compares, and only those.
uint32_t scopeHash(uint32_t Below, const ParenState &S) {
  uint64_t Words[] = {
      S.ScopeIndent | uint64_t(S.AnchorColumn) << 32,
      S.BlockIndent ^ uint64_t(S.FirstShiftColumn) << 16 ^
          uint64_t(S.TernaryColumn) << 32 ^
          uint64_t(S.SelectorColonColumn) << 48,
      S.CallStartColumn ^ uint64_t(S.SubscriptColumn) << 16 ^
          uint64_t(S.ChainColumn) << 32 ^ uint64_t(S.VariableColumn) << 40 ^
          (uint64_t(S.BreakBeforeCloser) | uint64_t(S.OneItemPerLine) << 1 |
           uint64_t(S.BreakBeforeNextItem) << 2 | uint64_t(S.NoBreak) << 3 |
           uint64_t(S.LastOperatorBroken) << 4 | uint64_t(S.HasBroken) << 5 |
           uint64_t(S.UnbrokenChain) << 6 | uint64_t(S.BlockOnSameLine) << 7)
              << 56};
  uint64_t Hash = Below;
  for (uint64_t Word : Words) {
    Hash = (Hash ^ Word) * 0x9e3779b97f4a7c15ULL;
    Hash ^= Hash >> 29;
  }
  return uint32_t(Hash ^ (Hash >> 32));
}

// Fills in the hashes not known yet, which sit at the top of the chain:
// finds the first known one, then works upwards. Deep stacks: no recursion.
uint32_t chainHash(ScopeStackNode *Top) {
  if (Top->ChainHashKnown)
    return Top->ChainHash;
  ovra::SmallVector<ScopeStackNode *, 16> Unknown;
  ScopeStackNode *Node = Top;
  for (; Node && !Node->ChainHashKnown; Node = Node->Below)
    Unknown.push_back(Node);
  uint32_t Hash = Node ? Node->ChainHash : 0;
  for (size_t I = Unknown.size(); I != 0; --I) {
    ScopeStackNode *N = Unknown[I - 1];
    Hash = scopeHash(Hash, N->Scope);
    ++EntriesHashed;
    N->ChainHash = Hash;
    N->ChainHashKnown = true;
  }
  return Hash;
}
} // namespace

size_t ScopeStack::hash() const {
  if (Size == 0)
    return 0;
  // The innermost entry changes with nearly every placement: its three
  // main columns are enough to spread the states over the buckets.
  uint64_t Top = Innermost.ScopeIndent ^
                 uint64_t(Innermost.AnchorColumn) << 21 ^
                 uint64_t(Innermost.BlockIndent) << 42 ^ uint64_t(Size) << 56;
  uint32_t Below = Outer ? chainHash(Outer) : 0;
  return Top + Below * 0x9e3779b97f4a7c15ULL;
}

size_t ContinuationIndenter::takeAnnotationLinksWalked() {
  size_t Count = AnnotationLinksWalked;
  AnnotationLinksWalked = 0;
  return Count;
}

bool ContinuationIndenter::annotationsLeadLine(
    const FormatToken &RParen) const {
  ChainLead Short = walkShortChain(RParen);
  if (Short != ChainLead::Long)
    return Short == ChainLead::Yes;
  // Every link of a chain gives the answer of the first link.
  ChainLinks.clear();
  const FormatToken *R = &RParen;
  bool Leads = true;
  while (R) {
    auto Known = LeadingChains.find(R);
    if (Known != LeadingChains.end()) {
      Leads = Known->second;
      break;
    }
    ++AnnotationLinksWalked;
    ChainLinks.push_back(R);
    if (!stepsToLinkBefore(R, R)) {
      Leads = false;
      break;
    }
  }
  for (const FormatToken *Link : ChainLinks)
    LeadingChains[Link] = Leads;
  LayoutCachesFilled = true;
  return Leads;
}

size_t ContinuationIndenter::takeCommentRunTokensWalked() {
  size_t Count = CommentRunTokensWalked;
  CommentRunTokensWalked = 0;
  return Count;
}

size_t ContinuationIndenter::takeMethodExprTokensScanned() {
  size_t Count = MethodExprTokensScanned;
  MethodExprTokensScanned = 0;
  return Count;
}

size_t ScopeStack::takeEntriesCompared() {
  size_t Count = EntriesCompared;
  EntriesCompared = 0;
  return Count;
}

size_t ScopeStack::takeEntriesCopied() {
  size_t Count = EntriesCopied;
  EntriesCopied = 0;
  return Count;
}

size_t ScopeStack::takeEntriesHashed() {
  size_t Count = EntriesHashed;
  EntriesHashed = 0;
  return Count;
}

size_t ScopeStack::liveNodes() { return ScopeNodes.live(); }

size_t ScopeStack::takePeakNodes() { return ScopeNodes.takePeak(); }

//===----------------------------------------------------------------------===//
// Ordering
//===----------------------------------------------------------------------===//

// Flags compare "set orders first": true when A is set and B is not.
#define TRESK_COMPARE_COLUMN(Field)                                            \
  if (Field != Other.Field)                                                    \
    return Field < Other.Field;
#define TRESK_COMPARE_FLAG(Field)                                              \
  if (Field != Other.Field)                                                    \
    return Field;

bool ParenState::operator<(const ParenState &Other) const {
  TRESK_COMPARE_COLUMN(ScopeIndent)
  TRESK_COMPARE_COLUMN(AnchorColumn)
  TRESK_COMPARE_COLUMN(BlockIndent)
  TRESK_COMPARE_COLUMN(FirstShiftColumn)
  TRESK_COMPARE_FLAG(BreakBeforeCloser)
  TRESK_COMPARE_COLUMN(TernaryColumn)
  TRESK_COMPARE_FLAG(OneItemPerLine)
  TRESK_COMPARE_FLAG(BreakBeforeNextItem)
  TRESK_COMPARE_FLAG(NoBreak)
  TRESK_COMPARE_FLAG(LastOperatorBroken)
  TRESK_COMPARE_COLUMN(SelectorColonColumn)
  TRESK_COMPARE_COLUMN(CallStartColumn)
  TRESK_COMPARE_COLUMN(SubscriptColumn)
  TRESK_COMPARE_COLUMN(ChainColumn)
  TRESK_COMPARE_COLUMN(VariableColumn)
  TRESK_COMPARE_FLAG(HasBroken)
  TRESK_COMPARE_FLAG(UnbrokenChain)
  return BlockOnSameLine && !Other.BlockOnSameLine;
}

bool LineState::operator<(const LineState &Other) const {
  if (UpcomingToken != Other.UpcomingToken)
    return std::less<const FormatToken *>()(UpcomingToken, Other.UpcomingToken);
  TRESK_COMPARE_COLUMN(CurrentColumn)
  TRESK_COMPARE_FLAG(ForbidContinuation)
  TRESK_COMPARE_FLAG(RestEndsDirective)
  TRESK_COMPARE_COLUMN(LineStartDepth)
  TRESK_COMPARE_COLUMN(LowestDepthOnLine)
  TRESK_COMPARE_COLUMN(StringSequenceColumn)
  TRESK_COMPARE_COLUMN(TrailingCommentAnchor)
  if (CompareWithoutScopes || Other.CompareWithoutScopes)
    return false;
  return ScopeStack::compare(Scopes, Other.Scopes) < 0;
}

#undef TRESK_COMPARE_COLUMN
#undef TRESK_COMPARE_FLAG

bool ParenState::isEquivalent(const ParenState &Other) const {
  return ScopeIndent == Other.ScopeIndent &&
         AnchorColumn == Other.AnchorColumn &&
         BlockIndent == Other.BlockIndent &&
         FirstShiftColumn == Other.FirstShiftColumn &&
         BreakBeforeCloser == Other.BreakBeforeCloser &&
         TernaryColumn == Other.TernaryColumn &&
         OneItemPerLine == Other.OneItemPerLine &&
         BreakBeforeNextItem == Other.BreakBeforeNextItem &&
         NoBreak == Other.NoBreak &&
         LastOperatorBroken == Other.LastOperatorBroken &&
         SelectorColonColumn == Other.SelectorColonColumn &&
         CallStartColumn == Other.CallStartColumn &&
         SubscriptColumn == Other.SubscriptColumn &&
         ChainColumn == Other.ChainColumn &&
         VariableColumn == Other.VariableColumn &&
         HasBroken == Other.HasBroken && UnbrokenChain == Other.UnbrokenChain &&
         BlockOnSameLine == Other.BlockOnSameLine;
}

bool LineState::isEquivalent(const LineState &Other) const {
  if (UpcomingToken != Other.UpcomingToken ||
      CurrentColumn != Other.CurrentColumn ||
      ForbidContinuation != Other.ForbidContinuation ||
      RestEndsDirective != Other.RestEndsDirective ||
      LineStartDepth != Other.LineStartDepth ||
      LowestDepthOnLine != Other.LowestDepthOnLine ||
      StringSequenceColumn != Other.StringSequenceColumn ||
      TrailingCommentAnchor != Other.TrailingCommentAnchor)
    return false;
  if (CompareWithoutScopes || Other.CompareWithoutScopes)
    return true;
  return ScopeStack::equivalent(Scopes, Other.Scopes);
}

namespace {
// One multiply and a fold per step: the hash runs for every state the
// search expands.
inline size_t mixHash(uint64_t Hash, uint64_t Value) {
  Hash = (Hash ^ Value) * 0x9e3779b97f4a7c15ULL;
  return size_t(Hash ^ (Hash >> 32));
}
} // namespace

size_t LineState::hashWithoutScopes() const {
  // TrailingCommentAnchor and RestEndsDirective are left out: set only on
  // the state after a comment or after one break of a directive, they
  // seldom tell states apart, and equal states hash alike.
  uint64_t Fields = CurrentColumn ^ uint64_t(LineStartDepth) << 20 ^
                    uint64_t(LowestDepthOnLine) << 30 ^
                    uint64_t(StringSequenceColumn) << 40 ^
                    uint64_t(ForbidContinuation) << 63;
  return mixHash(reinterpret_cast<uintptr_t>(UpcomingToken), Fields);
}

size_t LineState::hash() const {
  // The depth and the innermost scope tell most states apart; the other
  // fields only decide between states that collide here.
  if (Scopes.empty())
    return hashWithoutScopes();
  const ParenState &Top = Scopes.back();
  uint64_t Fields = Top.ScopeIndent ^ uint64_t(Top.AnchorColumn) << 21 ^
                    uint64_t(Top.BlockIndent) << 42 ^
                    uint64_t(Scopes.size()) << 56;
  return mixHash(hashWithoutScopes(), Fields);
}

size_t LineState::hashWithAllScopes() const {
  return mixHash(hashWithoutScopes(), Scopes.hash());
}

//===----------------------------------------------------------------------===//
// The indenter
//===----------------------------------------------------------------------===//

ContinuationIndenter::ContinuationIndenter(const FormatStyle &Style,
                                           const AdditionalKeywords &Keywords,
                                           const SourceManager &Sources,
                                           WhitespaceManager &Whitespace,
                                           encoding::Encoding TextEncoding,
                                           bool BinPackInconclusive)
    : Style(Style), Keywords(Keywords), Sources(Sources),
      Whitespace(Whitespace), TextEncoding(TextEncoding),
      BinPackInconclusive(BinPackInconclusive),
      CommentPragmaRegex(Style.CommentPragmas), RawStringStyles(Style) {}

ContinuationIndenter::~ContinuationIndenter() = default;

unsigned ContinuationIndenter::getColumnLimit(const LineState &State) const {
  // Room for the " \" that continues a directive; wraps below 2 on purpose
  // (the comparisons against it then never fire).
  return Style.ColumnLimit - (State.SourceLine &&
                                      State.SourceLine->InPPDirective &&
                                      !State.RestEndsDirective
                                  ? 2
                                  : 0);
}

ContinuationIndenter::CommentRunEnds
ContinuationIndenter::commentRunEnds(const FormatToken &Comment) {
  const FormatToken *Before = Comment.Prev;
  const FormatToken *After = Comment.Next;
  if ((!Before || Before->isNot(tok::comment)) &&
      (!After || After->isNot(tok::comment)))
    return {Before, After};
  auto Known = CommentRuns.find(&Comment);
  if (Known != CommentRuns.end())
    return Known->second;
  const FormatToken *First = &Comment;
  while (First->Prev && First->Prev->is(tok::comment))
    First = First->Prev;
  const FormatToken *Last = &Comment;
  while (Last->Next && Last->Next->is(tok::comment))
    Last = Last->Next;
  CommentRunEnds Ends{First->Prev, Last->Next};
  for (const FormatToken *Tok = First; Tok != Ends.After; Tok = Tok->Next) {
    ++CommentRunTokensWalked;
    CommentRuns[Tok] = Ends;
  }
  LayoutCachesFilled = true;
  return Ends;
}

const FormatToken *
ContinuationIndenter::previousNonComment(const FormatToken &Tok) {
  const FormatToken *Prev = Tok.Prev;
  return Prev && Prev->is(tok::comment) ? commentRunEnds(*Prev).Before : Prev;
}

const FormatToken *
ContinuationIndenter::nextNonComment(const FormatToken &Tok) {
  const FormatToken *Next = Tok.Next;
  return Next && Next->is(tok::comment) ? commentRunEnds(*Next).After : Next;
}

const FormatToken &
ContinuationIndenter::firstNonComment(const FormatToken &Tok) {
  if (Tok.isNot(tok::comment))
    return Tok;
  const FormatToken *After = commentRunEnds(Tok).After;
  return After ? *After : Tok;
}

bool ContinuationIndenter::endsInComments(const FormatToken &Tok) {
  if (Tok.isNot(tok::comment))
    return false;
  CommentRunEnds Ends = commentRunEnds(Tok);
  return Ends.Before && !Ends.After;
}

LineState ContinuationIndenter::getInitialState(unsigned FirstIndent,
                                                unsigned FirstStartColumn,
                                                const AnnotatedLine *Line,
                                                bool DryRun) {
  // Lines are joined, and a line's rest is laid out apart, between
  // layouts: the links the runs were found through may have changed.
  if (LayoutCachesFilled) {
    CommentRuns.clear();
    LeadingChains.clear();
    LayoutCachesFilled = false;
  }
  LineState State;
  State.LineIndent = FirstIndent;
  if (FirstStartColumn && Line->FirstToken->newlineCountBefore() == 0)
    State.CurrentColumn = FirstStartColumn;
  else
    State.CurrentColumn = FirstIndent;
  // With indentation after the hash, the `#` itself stays in column 0.
  if (Style.IndentPPDirectives ==
          FormatStyle::DirectiveIndentStyle::AfterHash &&
      (Line->Kind == LineKind::PPDirective || Line->Kind == LineKind::Import))
    State.CurrentColumn = 0;
  State.SourceLine = Line;
  State.UpcomingToken = Line->FirstToken;
  State.Scopes.push_back(ParenState(FirstIndent, FirstIndent,
                                    /*OneItemPerLine=*/false,
                                    /*NoBreak=*/false));
  State.ForbidContinuation = false;
  State.RestEndsDirective = false;
  State.LineStartDepth = 0;
  State.LowestDepthOnLine = 0;
  State.StringSequenceColumn = 0;
  State.TrailingCommentAnchor = LineState::NoAnchor;
  State.CompareWithoutScopes = false;
  if (Style.Language == LanguageKind::TextProto) {
    State.Scopes.back().OneItemPerLine = true;
    State.Scopes.back().BreakBeforeNextItem = true;
  }
  moveStateToNextToken(State, DryRun, /*Newline=*/false);
  return State;
}

bool ContinuationIndenter::canBreak(const LineState &State) {
  const FormatToken &Current = *State.UpcomingToken;
  if (!Current.Prev)
    return false;
  const FormatToken &Previous = *Current.Prev;
  const ParenState &Scope = State.Scopes.back();

  if (!Current.BreakBeforeAllowed &&
      !(Scope.BreakBeforeCloser && Current.closesBlockOrBlockTypeList(Style)))
    return false;
  // Keep "({" and "{{" of a nested braced initializer together.
  if (!Current.BreakBeforeRequired && Previous.is(tok::l_brace) &&
      Previous.isNot(TokenType::DictLiteral) &&
      Previous.Brace == BraceKind::BracedInit && Previous.Prev &&
      Previous.Prev->isOneOf(tok::l_paren, tok::l_brace, tok::comma))
    return false;
  // Breaking after an opener of a scope deeper than the line's lowest point
  // would indent the continuation left of its own context.
  if (Previous.opensScope() && Previous.isNot(tok::l_brace) &&
      State.LowestDepthOnLine < State.LineStartDepth &&
      State.LowestDepthOnLine < Current.nestingDepth())
    return false;
  if (Current.isMemberAccess() && Scope.UnbrokenChain)
    return false;
  if (Previous.is(tok::l_brace) && State.Scopes.size() >= 2) {
    const ParenState &Enclosing = State.Scopes[State.Scopes.size() - 2];
    if (Enclosing.BlockOnSameLine && Enclosing.SeveralBlocks)
      return false;
  }
  if (Current.isNot(TokenType::BinaryOperator)) {
    if (Current.is(TokenType::FunctionDeclarationName) &&
        State.CurrentColumn <= 5 &&
        Style.AlwaysBreakAfterReturnType ==
            FormatStyle::ReturnTypeBreakingStyle::None)
      return false;
    if (Current.isNot(tok::comma) && Scope.NoBreakInOperand)
      return false;
  }
  return !Scope.NoBreak;
}

// Whether Current begins a string that will span lines (see mustBreak).
bool ContinuationIndenter::nextIsMultilineString(const LineState &State) {
  const FormatToken &Current = *State.UpcomingToken;
  if (!Current.isStringLiteral() ||
      Current.is(TokenType::ImplicitStringLiteral))
    return false;
  if (Current.Text.startswith("R\""))
    return false;
  if (Current.SpansLines)
    return true;
  const FormatToken *Next = nextNonComment(Current);
  if (Next && Next->isStringLiteral())
    return true;
  return Style.ColumnLimit != 0 && uint64_t(State.CurrentColumn) +
                                           Current.firstLineWidth() +
                                           Current.unbreakableTailWidth() >
                                       Style.ColumnLimit;
}

// Whether a rule of mustBreak that holds without the scope's
// BreakBeforeNextItem and BreakBeforeCloser and the state's
// ForbidContinuation could force a break between Previous and Current:
// each of them needs one of these kinds or types, and most tokens have none.
static bool mayBreakUnflagged(const FormatToken &Current,
                              const FormatToken &Previous) {
  switch (Current.getKind()) {
  case tok::period:
  case tok::arrow:
  case tok::arrowstar:
  case tok::lessless:
    return true;
  default:
    break;
  }
  if (Current.isStringLiteral())
    return true;
  switch (Current.SyntacticType) {
  case TokenType::InlineASMColon:
  case TokenType::CtorInitializerColon:
  case TokenType::ObjCMethodExpr:
    return true;
  default:
    break;
  }
  switch (Previous.getKind()) {
  case tok::l_brace:
  case tok::less:
    return true;
  default:
    break;
  }
  switch (Previous.SyntacticType) {
  case TokenType::ArrayInitializerLSquare:
  case TokenType::CtorInitializerColon:
  case TokenType::FunctionAnnotationRParen:
  case TokenType::LeadingJavaAnnotation:
  case TokenType::BlockComment:
    return true;
  default:
    return Previous.EndsTemplateDeclaration;
  }
}

bool ContinuationIndenter::mustBreak(const LineState &State) {
  const FormatToken &Current = *State.UpcomingToken;
  if (!Current.Prev)
    return false;
  const FormatToken &Previous = *Current.Prev;
  const ParenState &Scope = State.Scopes.back();
  const AnnotatedLine &Line = *State.SourceLine;
  using BCIStyle = FormatStyle::ConstructorInitializerBreakingStyle;

  if (Current.BreakBeforeRequired ||
      (&Line == MacroNameLine && &Previous == Line.FirstToken))
    return true;
  if (!Scope.BreakBeforeNextItem && !Scope.BreakBeforeCloser &&
      !State.ForbidContinuation && !mayBreakUnflagged(Current, Previous))
    return false;
  if (Current.is(TokenType::InlineASMColon))
    return true;
  if (Scope.BreakBeforeCloser && Current.closesBlockOrBlockTypeList(Style))
    return true;
  // No break may come before a comment in a directive, and so the next
  // item does not force one there: with no way on, the layout would keep
  // the line unbroken up to the comment.
  if (Scope.BreakBeforeNextItem && Current.isNot(tok::r_brace) &&
      Current.isNot(tok::r_paren) && !Current.isTrailingComment() &&
      !endsInComments(Current) &&
      !(Line.InPPDirective && Current.is(tok::comment) &&
        !Current.BreakBeforeAllowed) &&
      (startsNextItem(Current, Style) || Previous.is(tok::semi) ||
       (Current.is(TokenType::StartOfName) &&
        Previous.is(TokenType::TemplateCloser) &&
        (Style.Language == LanguageKind::Cpp ||
         Style.Language == LanguageKind::ObjC) &&
        (Previous.nestingDepth() == 1 || Style.BinPackParameters)) ||
       (Style.BreakBeforeTernaryOperators &&
        Current.is(TokenType::ConditionalExpr) &&
        Previous.isNot(tok::question)) ||
       (!Style.BreakBeforeTernaryOperators &&
        Previous.is(TokenType::ConditionalExpr))))
    return true;
  if (Style.ColumnLimit != 0 &&
      ((Previous.is(tok::l_brace) && Previous.is(TokenType::DictLiteral)) ||
       (Previous.is(TokenType::ArrayInitializerLSquare) &&
        Previous.argumentCount() > 1) ||
       isProtoMessageOpener(Previous, Style)) &&
      encoding::addColumns(State.CurrentColumn,
                           getLengthToMatchingBracket(Previous)) -
              1 >
          getColumnLimit(State))
    return true;

  const FormatToken &InitializerTok =
      Style.BreakConstructorInitializers == BCIStyle::AfterColon ? Previous
                                                                 : Current;
  if (InitializerTok.is(TokenType::CtorInitializerColon) &&
      (encoding::addColumns(
           State.CurrentColumn,
           encoding::columnsBetween(Previous.lengthFromLineStart(),
                                    getLaidOutLineLength(Line))) >
           getColumnLimit(State) ||
       Scope.BreakBeforeNextItem) &&
      (Style.AllowShortFunctionsOnASingleLine !=
           FormatStyle::ShortFunctionStyle::All ||
       Style.BreakConstructorInitializers != BCIStyle::BeforeColon ||
       Style.ColumnLimit != 0))
    return true;
  if (Current.is(TokenType::SelectorName) && Scope.SelectorSeen &&
      Scope.BreakBeforeNextItem)
    return true;
  if (Current.is(TokenType::ObjCMethodExpr) &&
      Previous.isNot(TokenType::SelectorName)) {
    const FormatToken &LineStart = firstNonComment(*Line.FirstToken);
    if (LineStart.is(TokenType::ObjCMethodSpecifier))
      return true;
  }

  // The column a break would give is the costly part of the checks, and
  // most tokens are decided without it: compute it once, when first asked.
  unsigned NewLineColumn = 0;
  bool NewLineColumnKnown = false;
  auto newLineColumn = [&] {
    if (!NewLineColumnKnown) {
      // A break after a short macro call moves the rest no further left
      // than it continues the line: it stays free, not forced.
      NewLineColumn = getNewLineColumn(State, /*RestAtLineIndent=*/false);
      NewLineColumnKnown = true;
    }
    return NewLineColumn;
  };
  if (Current.isMemberAccess() && Style.ColumnLimit != 0) {
    unsigned ChainLength =
        Current.nextOperatorToken()
            ? encoding::columnsBetween(
                  Current.lengthFromLineStart(),
                  Current.nextOperatorToken()->lengthFromLineStart())
            : 0;
    if (uint64_t(State.CurrentColumn) + ChainLength > Style.ColumnLimit &&
        (State.CurrentColumn > newLineColumn() ||
         Current.nestingDepth() < State.LineStartDepth))
      return true;
  }
  if (isBuilderSegment(Current) &&
      (Scope.ChainColumn != 0 || Scope.BreakBeforeNextItem) &&
      !(State.CurrentColumn <= newLineColumn() &&
        Style.Language == LanguageKind::JavaScript))
    return true;

  // The rules below never force a break that would not move the token left;
  // they only read the state, so they are asked first.
  auto laterRuleHolds = [&]() -> bool {
    if (Style.AlwaysBreakBeforeMultilineStrings &&
        (newLineColumn() == State.LineIndent + Style.ContinuationIndentWidth ||
         Previous.is(tok::comma) || Current.nestingDepth() < 2) &&
        !Previous.isOneOf(tok::kw_return, tok::lessless, tok::at) &&
        !Previous.isOneOf(TokenType::InlineASMColon,
                          TokenType::ConditionalExpr) &&
        nextIsMultilineString(State))
      return true;

    if (Previous.is(TokenType::BinaryOperator) && Current.BreakBeforeAllowed) {
      prec::Level Precedence = getPrecedence(Previous);
      bool IsComparison =
          (Precedence == prec::Relational || Precedence == prec::Equality ||
           Precedence == prec::ThreeWay) &&
          Previous.Prev && Previous.Prev->isNot(TokenType::BinaryOperator);
      if (Scope.BreakBeforeNextItem && !Current.isTrailingComment() &&
          Precedence != prec::Assignment &&
          (!IsComparison || Previous.Prev->EndsBinaryExpr))
        return true;
    } else if (Current.is(TokenType::BinaryOperator) &&
               Current.BreakBeforeAllowed && Scope.BreakBeforeNextItem) {
      return true;
    }

    if (Current.is(tok::lessless) &&
        Current.isNot(TokenType::OverloadedOperator) &&
        Scope.BreakBeforeNextItem && Scope.FirstShiftColumn == 0)
      return true;
    if (Current.nestingDepth() == 0 && !Current.isTrailingComment() &&
        (Previous.EndsTemplateDeclaration ||
         (Previous.is(TokenType::FunctionAnnotationRParen) &&
          !KeepingWrittenBreaks && !restFromMacroNameFits(State, Previous)) ||
         (Previous.is(TokenType::LeadingJavaAnnotation) &&
          !Current.isOneOf(tok::l_paren, TokenType::LeadingJavaAnnotation) &&
          !Current.opensCallTypeArguments())))
      return true;
    if (Scope.BreakBeforeNextItem && Previous.isNot(tok::kw_template) &&
        (Current.is(TokenType::FunctionDeclarationName) ||
         (Current.is(tok::kw_operator) && Previous.isNot(tok::coloncolon))))
      return true;
    if (Style.ColumnLimit != 0 && Previous.is(tok::l_brace) &&
        Previous.Brace == BraceKind::Block && Current.isNot(tok::r_brace) &&
        Current.isNot(tok::comment))
      return true;
    if (Current.is(tok::lessless) &&
        ((Previous.is(tok::identifier) && Previous.Text == "endl") ||
         (isLiteral(Previous) &&
          (Previous.Text.endswith("\\n\"") || Previous.Text == "'\\n'"))))
      return true;
    if (Previous.is(TokenType::BlockComment) && Previous.SpansLines)
      return true;
    return State.ForbidContinuation;
  };
  return laterRuleHolds() && State.CurrentColumn > newLineColumn();
}

bool ContinuationIndenter::restFromMacroNameFits(
    const LineState &State, const FormatToken &RParen) const {
  // Back over the annotation calls before it to the name.
  const FormatToken *Name = &RParen;
  while (Name && Name->is(TokenType::FunctionAnnotationRParen)) {
    if (!Name->MatchingBracket || !Name->MatchingBracket->Prev)
      return false;
    Name = Name->MatchingBracket->Prev->getPreviousNonComment();
  }
  if (!Name || !isMacroNameBetweenAnnotations(*Name))
    return false;
  // Without a limit every rest fits.
  if (Style.ColumnLimit == 0)
    return true;
  const FormatToken &Last = *State.SourceLine->LastToken;
  const unsigned Width =
      encoding::addColumns(encoding::columnsBetween(Name->lengthFromLineStart(),
                                                    Last.lengthFromLineStart()),
                           Name->firstLineWidth());
  const ParenState &Outer = std::as_const(State.Scopes)[0];
  return encoding::addColumns(std::max(Outer.AnchorColumn, Outer.ScopeIndent),
                              Width) <= getColumnLimit(State);
}

bool ContinuationIndenter::breakSetsRestApart(const FormatToken &Current,
                                              const AnnotatedLine &Line) {
  return restStartsItsOwnLine(previousNonComment(Current), Current, Line, Style,
                              *this);
}

bool ContinuationIndenter::isMacroNameAfterBrokenOff(
    const LineState &State, const FormatToken &Name,
    const FormatToken &Next) const {
  const FormatToken *Before = Name.Prev;
  if (!Before)
    return false;
  bool BrokenOff = (Before->is(TokenType::FunctionAnnotationRParen) &&
                    annotationsLeadLine(*Before)) ||
                   (MacroNameLine && State.SourceLine == MacroNameLine &&
                    Before == MacroNameLine->FirstToken);
  return BrokenOff && Name.nestingDepth() == 0 && Name.is(tok::identifier) &&
         Name.Text.size() >= 5 && isAllUpperCase(Name.Text) &&
         Style.Language != LanguageKind::JavaScript &&
         tokenCanStartNewLine(Next);
}

unsigned ContinuationIndenter::getNewLineColumn(const LineState &State,
                                                bool RestAtLineIndent) {
  if (!State.UpcomingToken || !State.UpcomingToken->Prev)
    return 0;
  const FormatToken &Current = *State.UpcomingToken;
  const FormatToken &Previous = *Current.Prev;
  const FormatToken &NextNonComment = firstNonComment(Current);
  const FormatToken *PreviousNonComment = previousNonComment(Current);
  const ParenState &Scope = State.Scopes.back();
  const ParenState *Enclosing = State.Scopes.size() >= 2
                                    ? &State.Scopes[State.Scopes.size() - 2]
                                    : nullptr;
  unsigned ContinuationIndent =
      std::max(Scope.ScopeIndent, Scope.AnchorColumn) +
      Style.ContinuationIndentWidth;
  using BCIStyle = FormatStyle::ConstructorInitializerBreakingStyle;

  // A comment continuing a section starts under the one before it. A
  // section laid out as a whole places its comments itself; this is for the
  // ones it leaves (no column limit, no reflowing), which would otherwise
  // drift and no longer read as part of the section on the next run.
  // The comments of an import line are not classified, so the section is
  // told by the text.
  if (Current.ContinuesCommentSection && Current.is(tok::comment) &&
      Previous.is(tok::comment) && !Previous.Text.startswith("/*") &&
      !Previous.SpansLines && State.CurrentColumn >= Previous.firstLineWidth())
    return State.CurrentColumn - Previous.firstLineWidth();
  // After the comments that begin the line, a token that starts a new line
  // starts what the next run reads as a line of its own.
  if (!PreviousNonComment)
    return State.LineIndent;
  // The rest of a line after its leading macro name broken off starts
  // where a line of its own would: outside the scopes of the expressions
  // that start with the name (a continued operand's indent, say).
  if (MacroNameLine && State.SourceLine == MacroNameLine &&
      &Previous == MacroNameLine->FirstToken) {
    const ParenState &Outer = std::as_const(State.Scopes)[0];
    return std::max(Outer.AnchorColumn, Outer.ScopeIndent);
  }
  // So does the rest after a macro name that follows a leading annotation
  // call or that leading macro name.
  if (isMacroNameAfterBrokenOff(State, Previous, Current))
    return std::max(Scope.AnchorColumn, Scope.ScopeIndent);
  if (Style.Language == LanguageKind::Java &&
      Current.isOneOf(Keywords.kw_extends, Keywords.kw_implements))
    return std::max(Scope.AnchorColumn,
                    Scope.ScopeIndent + Style.ContinuationIndentWidth);
  if (NextNonComment.is(tok::l_brace) &&
      NextNonComment.Brace == BraceKind::Block)
    return Current.nestingDepth() == 0 ? State.LineIndent : Scope.ScopeIndent;
  if ((Current.isOneOf(tok::r_square, tok::r_brace) ||
       (Current.is(tok::greater) && isProto(Style))) &&
      Enclosing) {
    if (Current.closesBlockOrBlockTypeList(Style))
      return Enclosing->BlockIndent;
    if (Current.MatchingBracket &&
        Current.MatchingBracket->Brace == BraceKind::BracedInit)
      return Enclosing->AnchorColumn;
    return State.LineIndent;
  }
  if (Current.is(tok::r_paren) && Enclosing &&
      (!Current.Next || Current.Next->isOneOf(tok::semi, tok::l_brace)))
    return Enclosing->AnchorColumn;
  // The closing piece of a template-string substitution; the opening piece
  // pushed a scope, but unbalanced input may not have one below.
  if (NextNonComment.is(TokenType::TemplateString) &&
      NextNonComment.closesScope())
    return Enclosing ? Enclosing->AnchorColumn : Scope.AnchorColumn;
  if (Current.is(tok::identifier) && Current.Next &&
      (Current.Next->is(TokenType::DictLiteral) ||
       (isProto(Style) && (Current.Next->is(TokenType::TemplateOpener) ||
                           Current.Next->is(tok::l_brace)))))
    return Scope.ScopeIndent;
  if (NextNonComment.is(TokenType::ObjCStringLiteral) &&
      State.StringSequenceColumn != 0)
    return State.StringSequenceColumn - 1;
  if (NextNonComment.isStringLiteral() && State.StringSequenceColumn != 0)
    return State.StringSequenceColumn;
  if (NextNonComment.is(tok::lessless) && Scope.FirstShiftColumn != 0)
    return Scope.FirstShiftColumn;
  if (NextNonComment.isMemberAccess())
    return Scope.ChainColumn != 0 ? Scope.ChainColumn : ContinuationIndent;
  if (Scope.TernaryColumn != 0 &&
      ((NextNonComment.is(tok::colon) &&
        NextNonComment.is(TokenType::ConditionalExpr)) ||
       Previous.is(TokenType::ConditionalExpr)))
    return Scope.TernaryColumn;
  if (Previous.is(tok::comma) && Scope.VariableColumn != 0)
    return Scope.VariableColumn;
  // What follows the macro calls that begin the line starts a line of its
  // own on the next run: at the line's indent, not inside an expression
  // that began with the first call.
  if (RestAtLineIndent &&
      restStartsItsOwnLine(PreviousNonComment, Current, *State.SourceLine,
                           Style, *this)) {
    const ParenState &Outer = std::as_const(State.Scopes)[0];
    return std::max(Outer.AnchorColumn, Outer.ScopeIndent);
  }
  if ((PreviousNonComment &&
       (PreviousNonComment->EndsTemplateDeclaration ||
        PreviousNonComment->isOneOf(
            TokenType::AttributeParen, TokenType::FunctionAnnotationRParen,
            TokenType::JavaAnnotation, TokenType::LeadingJavaAnnotation))) ||
      (!Style.IndentWrappedFunctionNames &&
       NextNonComment.isOneOf(tok::kw_operator,
                              TokenType::FunctionDeclarationName)))
    return std::max(Scope.AnchorColumn, Scope.ScopeIndent);
  if (NextNonComment.is(TokenType::SelectorName)) {
    if (!Scope.SelectorSeen) {
      if (NextNonComment.longestSelectorWidth() == 0)
        return Scope.ScopeIndent;
      unsigned Base =
          Style.IndentWrappedFunctionNames
              ? std::max(Scope.ScopeIndent,
                         State.LineIndent + Style.ContinuationIndentWidth)
              : Scope.ScopeIndent;
      return Base + NextNonComment.longestSelectorWidth() -
             NextNonComment.firstLineWidth();
    }
    if (!Scope.AlignSelectorColons)
      return Scope.ScopeIndent;
    if (Scope.SelectorColonColumn > NextNonComment.firstLineWidth())
      return Scope.SelectorColonColumn - NextNonComment.firstLineWidth();
    return Scope.ScopeIndent;
  }
  if (NextNonComment.is(tok::colon) &&
      NextNonComment.is(TokenType::ObjCMethodExpr))
    return Scope.SelectorColonColumn;
  if (NextNonComment.is(TokenType::ArraySubscriptLSquare))
    return Scope.SubscriptColumn != 0 ? Scope.SubscriptColumn
                                      : ContinuationIndent;
  if (NextNonComment.is(tok::identifier) && NextNonComment.fakeRParens() == 0 &&
      NextNonComment.Next && NextNonComment.Next->is(TokenType::ObjCMethodExpr))
    return Scope.ScopeIndent;
  if (NextNonComment.isOneOf(TokenType::PointerOrReference,
                             TokenType::StartOfName) ||
      Previous.isOneOf(tok::equal, tok::coloncolon) ||
      Previous.is(TokenType::JsTypeColon))
    return ContinuationIndent;
  if (PreviousNonComment && PreviousNonComment->is(tok::colon) &&
      PreviousNonComment->isOneOf(TokenType::ObjCMethodExpr,
                                  TokenType::DictLiteral))
    return ContinuationIndent;
  if (NextNonComment.is(TokenType::CtorInitializerComma))
    return Scope.ScopeIndent;
  if (PreviousNonComment &&
      PreviousNonComment->is(TokenType::CtorInitializerColon) &&
      Style.BreakConstructorInitializers == BCIStyle::AfterColon)
    return Scope.ScopeIndent;
  if (NextNonComment.isOneOf(TokenType::CtorInitializerColon,
                             TokenType::InheritanceColon,
                             TokenType::InheritanceComma))
    return State.LineIndent + Style.ConstructorInitializerIndentWidth;
  if (Previous.is(tok::r_paren) && !Current.isBinaryOperator() &&
      Current.isNot(tok::colon) && Current.isNot(tok::comment))
    return ContinuationIndent;
  if (Scope.ScopeIndent == State.LineIndent && PreviousNonComment &&
      PreviousNonComment->isNot(tok::r_brace))
    return Scope.ScopeIndent + Style.ContinuationIndentWidth;
  return Scope.ScopeIndent;
}

//===----------------------------------------------------------------------===//
// Placement
//===----------------------------------------------------------------------===//

// Whether the next run reads Comment, a comment that code follows on its
// line, as a trailing comment that the operands skip, once the token after
// it starts a new line: the scopes of the expressions that start at it then
// start at that token. Only a token that ends a statement part keeps an own
// line comment after it as an operand. REQUIRES: Comment is a comment.
static bool trailsOnceBrokenAfter(const FormatToken &Comment, bool Newline) {
  const FormatToken *Prev = Comment.Prev;
  const FormatToken *Next = Comment.Next;
  if (Comment.isTrailingComment() || !Prev || Prev->is(tok::comment) ||
      Next->is(tok::comment) || Next->is(TokenType::SelectorName) ||
      Comment.fakeRParens() != 0)
    return false;
  return !Newline ||
         !(Prev->is(tok::semi) ||
           Prev->isOneOf(TokenType::InlineASMColon, TokenType::SelectorName));
}

// After these operators only an operand that starts a binary expression
// takes the anchor.
static bool anchorsOnlyExpressionAfter(const FormatToken &Previous) {
  return getPrecedence(Previous) == prec::Assignment ||
         (Previous.is(tok::lessless) && Previous.operatorPos() == 0 &&
          !Previous.nextOperatorToken());
}

unsigned ContinuationIndenter::addTokenToState(LineState &State, bool Newline,
                                               bool DryRun,
                                               unsigned ExtraSpaces) {
  FormatToken &Current = *State.UpcomingToken;
  State.ForbidContinuation = false;

  // A stray character keeps the spacing it had in the input; only directive
  // names after it (as in "# define") are laid out normally.
  if (Current.is(TokenType::ImplicitStringLiteral) &&
      (!Current.Prev ||
       Current.Prev->getPPKeywordID() == tok::pp_not_keyword)) {
    State.TrailingCommentAnchor = LineState::NoAnchor;
    unsigned EndColumn =
        Sources.getSpellingColumnNumber(Current.whitespaceBefore().getEnd());
    if (Current.lastNewlinePos() != 0)
      State.CurrentColumn = EndColumn;
    else
      State.CurrentColumn +=
          EndColumn - Sources.getSpellingColumnNumber(
                          Current.whitespaceBefore().getBegin());
    moveStateToNextToken(State, DryRun, /*Newline=*/false);
    return 0;
  }

  // Most tokens are neither a comment nor the token after one: they take
  // the short way, which the search runs for every token it places.
  if (Current.isNot(tok::comment) &&
      State.TrailingCommentAnchor == LineState::NoAnchor) {
    unsigned Penalty = 0;
    if (Newline)
      Penalty = addTokenOnNewLine(State, DryRun);
    else
      addTokenOnCurrentLine(State, DryRun, ExtraSpaces);
    return addPenalty(Penalty, moveStateToNextToken(State, DryRun, Newline));
  }
  return addTokenAtComment(State, Newline, DryRun, ExtraSpaces);
}

unsigned ContinuationIndenter::addTokenAtComment(LineState &State, bool Newline,
                                                 bool DryRun,
                                                 unsigned ExtraSpaces) {
  FormatToken &Current = *State.UpcomingToken;
  unsigned CommentAnchor = State.TrailingCommentAnchor;
  State.TrailingCommentAnchor = LineState::NoAnchor;

  // A new line after a comment that code followed: the next run reads the
  // comment as trailing, and the scopes it opened open here.
  bool Reopened = false;
  if (Newline && CommentAnchor != LineState::NoAnchor &&
      Current.isNot(tok::comment)) {
    size_t Opened = Current.Prev->fakeLParens().size();
    if (State.Scopes.size() > Opened) {
      for (size_t I = 0; I < Opened; ++I)
        State.Scopes.pop_back();
      State.Scopes.back().AnchorColumn = CommentAnchor;
      Reopened = true;
    }
  }

  bool Trails =
      Current.is(tok::comment) && trailsOnceBrokenAfter(Current, Newline);
  unsigned AnchorBefore = Trails ? State.Scopes.back().AnchorColumn : 0;
  unsigned Penalty = 0;
  if (Newline)
    Penalty = addTokenOnNewLine(State, DryRun);
  else
    addTokenOnCurrentLine(State, DryRun, ExtraSpaces);
  if (Trails) {
    // Read as trailing, the comment sets no anchor on a new line and starts
    // no expression after an operator.
    const FormatToken *Previous = Current.Prev;
    bool AnchoredAsExpression =
        !Newline && Current.StartsBinaryExpr &&
        Previous->isOneOf(TokenType::BinaryOperator, TokenType::ConditionalExpr,
                          TokenType::CtorInitializerColon) &&
        !(Previous->is(TokenType::CtorInitializerColon) &&
          Style.BreakConstructorInitializers ==
              FormatStyle::ConstructorInitializerBreakingStyle::AfterColon) &&
        anchorsOnlyExpressionAfter(*Previous);
    State.TrailingCommentAnchor = Newline || AnchoredAsExpression
                                      ? AnchorBefore
                                      : State.Scopes.back().AnchorColumn;
  }
  return addPenalty(Penalty,
                    moveStateToNextToken(State, DryRun, Newline, Reopened));
}

unsigned ContinuationIndenter::addTokenOnNewLine(LineState &State,
                                                 bool DryRun) {
  FormatToken &Current = *State.UpcomingToken;
  const FormatToken *Previous = Current.Prev;
  const FormatToken *PreviousNonComment = previousNonComment(Current);
  const FormatToken &NextNonComment = firstNonComment(Current);
  const AnnotatedLine &Line = *State.SourceLine;
  ParenState &Scope = State.Scopes.back();

  // The first break inside a scope costs extra, so that breaks cluster.
  // Not the break after a macro call that begins the line: the next run
  // reads that call as a line of its own, and what follows it as a new
  // line, whose first break costs the extra again.
  unsigned Penalty = 0;
  const bool SetsRestApart =
      restStartsItsOwnLine(PreviousNonComment, Current, Line, Style, *this);
  if (!SetsRestApart) {
    Penalty = Scope.HasBroken ? 0 : 15;
    Scope.HasBroken = true;
  }
  Penalty = addPenalty(Penalty, Current.breakPenalty());

  if (NextNonComment.is(tok::lessless) && Scope.FirstShiftColumn == 0 &&
      (State.CurrentColumn <= Style.ColumnLimit / 3 ||
       Scope.BreakBeforeNextItem))
    Penalty = addPenalty(Penalty, Style.PenaltyBreakFirstLessLess);

  State.CurrentColumn = getNewLineColumn(State);
  // Set apart at the end of a directive, a rest that fits whole is the
  // directive's last line on the next run: the full limit holds for it.
  State.RestEndsDirective =
      SetsRestApart && &Line == DirectiveEndLine &&
      Line.LastToken->lengthFromLineStart() >= Current.lengthFromLineStart() &&
      State.CurrentColumn + Line.LastToken->lengthFromLineStart() -
              Current.lengthFromLineStart() + Current.firstLineWidth() <=
          Style.ColumnLimit;

  // A JavaScript function expression on the right of `=` at the top level
  // keeps its body indented from the statement.
  if (Current.isNot(TokenType::LambdaArrow) &&
      !(Style.Language == LanguageKind::JavaScript &&
        Current.nestingDepth() == 0 && PreviousNonComment &&
        PreviousNonComment->is(tok::equal) &&
        Current.isOneOf(Keywords.kw_async, Keywords.kw_function)))
    Scope.BlockIndent = State.CurrentColumn;

  if (NextNonComment.isMemberAccess()) {
    if (Scope.ChainColumn == 0)
      Scope.ChainColumn = State.CurrentColumn;
  } else if (NextNonComment.is(TokenType::SelectorName)) {
    if (!Scope.SelectorSeen) {
      if (NextNonComment.longestSelectorWidth() == 0) {
        Scope.AlignSelectorColons = false;
      } else {
        unsigned Base =
            Style.IndentWrappedFunctionNames
                ? std::max(Scope.ScopeIndent,
                           State.LineIndent + Style.ContinuationIndentWidth)
                : Scope.ScopeIndent;
        Scope.SelectorColonColumn =
            Base + NextNonComment.longestSelectorWidth();
      }
    } else if (Scope.AlignSelectorColons &&
               Scope.SelectorColonColumn <= NextNonComment.firstLineWidth()) {
      Scope.SelectorColonColumn =
          State.CurrentColumn + NextNonComment.firstLineWidth();
    }
  } else if (PreviousNonComment && PreviousNonComment->is(tok::colon) &&
             PreviousNonComment->isOneOf(TokenType::ObjCMethodExpr,
                                         TokenType::DictLiteral) &&
             State.Scopes.size() >= 2) {
    State.Scopes[State.Scopes.size() - 2].AnchorColumn =
        std::max(Scope.AnchorColumn, Scope.ScopeIndent) +
        Style.ContinuationIndentWidth;
  }

  if ((PreviousNonComment &&
       PreviousNonComment->isOneOf(tok::comma, tok::semi) &&
       !Scope.OneItemPerLine) ||
      (Previous && Previous->is(TokenType::BinaryOperator)))
    Scope.BreakBeforeNextItem = false;
  if (Previous &&
      Previous->isOneOf(TokenType::TemplateCloser, TokenType::JavaAnnotation) &&
      Current.nestingDepth() == 0)
    Scope.BreakBeforeNextItem = false;
  if (NextNonComment.is(tok::question) ||
      (PreviousNonComment && PreviousNonComment->is(tok::question)))
    Scope.BreakBeforeNextItem = true;
  if (Current.is(TokenType::BinaryOperator) && Current.BreakBeforeAllowed)
    Scope.BreakBeforeNextItem = false;

  if (!DryRun) {
    unsigned MaxNewlines =
        Current.is(tok::r_brace) && Current.MatchingBracket &&
                !Current.MatchingBracket->childLines().empty()
            ? 1
            : Style.MaxEmptyLinesToKeep + 1;
    unsigned Newlines =
        std::max(1u, std::min(Current.newlineCountBefore(), MaxNewlines));
    // A line comment continuing a directive's trailing comment stands
    // after the directive's end; a backslash before it would splice it
    // into the comment above.
    Whitespace.replaceWhitespace(
        Current, Newlines, State.CurrentColumn, State.CurrentColumn,
        Line.InPPDirective && !Current.HasUnescapedNewlineBefore);
  }

  if (!Current.isTrailingComment())
    Scope.AnchorColumn = State.CurrentColumn;
  // Operands of a broken `<<` line up after the operator and its space.
  if (Current.is(tok::lessless))
    Scope.AnchorColumn = State.CurrentColumn + 3;

  State.LineStartDepth = Current.nestingDepth();
  State.LowestDepthOnLine = Current.nestingDepth();

  // Every enclosing item is now broken too, except around a closing brace
  // of a block that began on its item's line outside C++.
  bool KeepOuterItems =
      Style.Language != LanguageKind::Cpp &&
      Style.Language != LanguageKind::ObjC && Current.is(tok::r_brace) &&
      State.Scopes.size() >= 2 &&
      std::as_const(State.Scopes)[State.Scopes.size() - 2].BlockOnSameLine;
  if (!KeepOuterItems)
    State.Scopes.setOuterBreakBeforeNextItem();

  if (PreviousNonComment) {
    if (!(PreviousNonComment->isOneOf(tok::comma, tok::colon, tok::semi) ||
          (PreviousNonComment->is(TokenType::TemplateCloser) &&
           Current.nestingDepth() == 0) ||
          PreviousNonComment->isOneOf(
              TokenType::BinaryOperator, TokenType::FunctionAnnotationRParen,
              TokenType::JavaAnnotation, TokenType::LeadingJavaAnnotation) ||
          Current.is(TokenType::BinaryOperator) ||
          PreviousNonComment->opensScope() ||
          // Like an annotation: the next run reads the name as a line of
          // its own, after which nothing is broken yet.
          ((Current.BreakBeforeRequired || &Line == MacroNameLine) &&
           isMacroLineIfAlone(Line, *PreviousNonComment, Current, Style)) ||
          isMacroNameAfterBrokenOff(State, *PreviousNonComment, Current)))
      Scope.BreakBeforeNextItem = true;
    if (PreviousNonComment->is(tok::l_brace) ||
        PreviousNonComment->is(TokenType::ArrayInitializerLSquare) ||
        isProtoMessageOpener(*PreviousNonComment, Style))
      Scope.BreakBeforeCloser = true;
  }

  if (Scope.OneItemPerLine) {
    if (!(Previous && (Previous->isOneOf(tok::l_paren, tok::l_brace) ||
                       Previous->is(TokenType::BinaryOperator))))
      Scope.BreakBeforeNextItem = true;
    else if ((!Style.AllowAllParametersOfDeclarationOnNextLine &&
              Line.MustBeDeclaration) ||
             Previous->is(TokenType::DictLiteral))
      Scope.BreakBeforeNextItem = true;
  }
  return Penalty;
}

// Whether a token placed after Previous may take its scope's anchor or
// indent from it: only openers, commas, colons and operators set them.
static bool anchorsFollowingToken(const FormatToken &Previous) {
  switch (Previous.getKind()) {
  case tok::l_paren:
  case tok::l_square:
  case tok::l_brace:
  case tok::comma:
  case tok::colon:
    return true;
  default:
    break;
  }
  switch (Previous.SyntacticType) {
  case TokenType::CtorInitializerColon:
  case TokenType::BinaryOperator:
  case TokenType::ConditionalExpr:
  case TokenType::InheritanceColon:
  case TokenType::TemplateOpener:
  case TokenType::TemplateString:
    return true;
  default:
    return false;
  }
}

void ContinuationIndenter::addTokenOnCurrentLine(LineState &State, bool DryRun,
                                                 unsigned ExtraSpaces) {
  FormatToken &Current = *State.UpcomingToken;
  const FormatToken *Previous = Current.Prev;
  const AnnotatedLine &Line = *State.SourceLine;
  ParenState &Scope = State.Scopes.back();

  // Remember where the declared name starts, so that further declarators
  // of the statement can line up with it.
  if (Current.is(tok::equal) &&
      (Line.FirstToken->is(tok::kw_for) || Current.nestingDepth() == 0) &&
      Scope.VariableColumn == 0) {
    Scope.VariableColumn = State.CurrentColumn;
    for (const FormatToken *Tok = Previous;
         Tok && Scope.VariableColumn >= Tok->firstLineWidth();
         Tok = Tok->Prev) {
      Scope.VariableColumn -= Tok->firstLineWidth();
      if (Tok->spacesBefore() != 0)
        break;
    }
    if (Previous && Previous->InMultiVarDeclaration)
      Scope.AnchorColumn = Scope.VariableColumn;
  }

  unsigned Spaces = Current.spacesBefore() + ExtraSpaces;
  int Correction = 0;
  if (Style.IndentPPDirectives ==
          FormatStyle::DirectiveIndentStyle::AfterHash &&
      Previous && Previous->is(tok::hash) && State.LineIndent > 0 &&
      (Line.Kind == LineKind::PPDirective || Line.Kind == LineKind::Import)) {
    Spaces += State.LineIndent;
    // The tab writer counts the `#` as part of the indent.
    if (Style.UseTab != FormatStyle::UseTabStyle::Never)
      Correction = -1;
  }

  if (!DryRun)
    Whitespace.replaceWhitespace(Current, /*Newlines=*/0, Spaces,
                                 State.CurrentColumn + Spaces + Correction,
                                 /*InPPDirective=*/false);

  if (Style.BreakBeforeInheritanceComma &&
      Current.is(TokenType::InheritanceColon))
    Scope.NoBreak = true;

  if (Current.is(TokenType::SelectorName) && !Scope.SelectorSeen) {
    unsigned MinColumn = std::max(
        State.LineIndent + Style.ContinuationIndentWidth, Scope.ScopeIndent);
    unsigned FirstColonColumn =
        State.CurrentColumn + Spaces + Current.firstLineWidth();
    if (Current.longestSelectorWidth() == 0)
      Scope.AlignSelectorColons = false;
    else
      Scope.SelectorColonColumn = std::max(
          MinColumn + Current.longestSelectorWidth(), FirstColonColumn);
  }

  if (Previous &&
      Style.AlignAfterOpenBracket ==
          FormatStyle::BracketAlignmentStyle::AlwaysBreak &&
      (Previous->isOneOf(tok::l_paren, tok::l_square) ||
       Previous->is(TokenType::TemplateOpener)) &&
      State.CurrentColumn > getNewLineColumn(State) &&
      (!Previous->Prev ||
       !Previous->Prev->isOneOf(tok::kw_for, tok::kw_while, tok::kw_switch)) &&
      !Current.fakeLParens().empty() && Current.fakeLParens().back() > 0)
    Scope.NoBreak = true;

  if (Previous && Previous->is(TokenType::TemplateString) &&
      Previous->opensScope())
    Scope.NoBreak = true;

  if (Previous &&
      Style.AlignAfterOpenBracket !=
          FormatStyle::BracketAlignmentStyle::DontAlign &&
      Previous->opensScope() && Previous->isNot(TokenType::ObjCMethodExpr) &&
      (Current.isNot(TokenType::LineComment) ||
       Previous->Brace == BraceKind::BracedInit))
    Scope.ScopeIndent = State.CurrentColumn + Spaces;

  if (Previous && Scope.OneItemPerLine && startsNextItem(Current, Style))
    Scope.NoBreak = true;

  if (isBuilderSegment(Current) &&
      State.CurrentColumn > getNewLineColumn(State))
    Scope.UnbrokenChain = true;

  if (Current.is(TokenType::LambdaArrow) &&
      Style.Language == LanguageKind::Java)
    Scope.NoBreak = true;

  // A member call after a long argument list stays on its line.
  if (Current.isMemberAccess() && Previous && Previous->is(tok::r_paren) &&
      Previous->MatchingBracket &&
      Previous->lengthFromLineStart() >
          Previous->MatchingBracket->lengthFromLineStart() &&
      encoding::columnsBetween(Previous->MatchingBracket->lengthFromLineStart(),
                               Previous->lengthFromLineStart()) > 10)
    Scope.NoBreak = true;

  // Operand rule: once an operand starts on the operator's line, the
  // operand is not broken unless the operators themselves are.
  const FormatToken *Operator = previousNonComment(Current);
  if (Current.isNot(tok::comment) && Operator &&
      (Operator->is(TokenType::BinaryOperator) ||
       (Operator->is(tok::comma) &&
        !Operator->isOneOf(TokenType::CtorInitializerComma,
                           TokenType::OverloadedOperator)) ||
       (Operator->is(tok::colon) &&
        Operator->is(TokenType::ConditionalExpr)))) {
    prec::Level Precedence = getPrecedence(*Operator);
    if (Precedence != prec::Assignment && Precedence != prec::Relational &&
        Precedence != prec::ThreeWay) {
      bool BreakBeforeOperator = Operator->BreakBeforeRequired ||
                                 Operator->is(tok::lessless) ||
                                 (Operator->is(TokenType::BinaryOperator) &&
                                  Style.BreakBeforeBinaryOperators !=
                                      FormatStyle::BinaryOperatorStyle::None) ||
                                 (Operator->is(TokenType::ConditionalExpr) &&
                                  Style.BreakBeforeTernaryOperators);
      bool TwoOperands = Operator->operatorPos() == 0 &&
                         !Operator->nextOperatorToken() &&
                         Operator->isNot(TokenType::ConditionalExpr);
      if ((!BreakBeforeOperator && !(TwoOperands && Style.AlignOperands)) ||
          (BreakBeforeOperator && !Scope.LastOperatorBroken))
        Scope.NoBreakInOperand = true;
    }
  }

  // Not capped here (the spaces are few, so a column at the cap does not
  // wrap): moveStateToNextToken caps the sum with the token's width.
  State.CurrentColumn += Spaces;

  if (!Previous || !anchorsFollowingToken(*Previous))
    return;
  if (Current.isNot(tok::comment) && Previous->is(tok::l_paren) &&
      ((Previous->Prev && Previous->Prev->isOneOf(tok::kw_if, tok::kw_for)) ||
       [&] {
         const FormatToken *Before = previousNonComment(*Previous);
         if (!Before || Before->isNot(tok::kw_constexpr))
           return false;
         const FormatToken *BeforeThat = previousNonComment(*Before);
         return BeforeThat && BeforeThat->is(tok::kw_if);
       }())) {
    // Conditions of if and for align with the opening parenthesis.
    Scope.AnchorColumn = State.CurrentColumn;
    Scope.BlockIndent = State.CurrentColumn;
  } else if (Current.isNot(tok::comment) && Current.isNot(tok::caret) &&
             ((Previous->is(tok::comma) &&
               Previous->isNot(TokenType::OverloadedOperator)) ||
              (Previous->is(tok::colon) &&
               Previous->is(TokenType::ObjCMethodExpr)))) {
    Scope.AnchorColumn = State.CurrentColumn;
  } else if (Previous->is(TokenType::CtorInitializerColon) &&
             Style.BreakConstructorInitializers ==
                 FormatStyle::ConstructorInitializerBreakingStyle::AfterColon) {
    Scope.ScopeIndent = State.CurrentColumn;
    Scope.AnchorColumn = State.CurrentColumn;
  } else if (Previous->isOneOf(TokenType::BinaryOperator,
                               TokenType::ConditionalExpr,
                               TokenType::CtorInitializerColon) &&
             (!anchorsOnlyExpressionAfter(*Previous) ||
              Current.StartsBinaryExpr)) {
    Scope.AnchorColumn = State.CurrentColumn;
  } else if (Previous->is(TokenType::InheritanceColon)) {
    Scope.ScopeIndent = State.CurrentColumn;
    Scope.AnchorColumn = State.CurrentColumn;
  } else if (Previous->opensScope()) {
    // A trailing call after the bracket aligns with the bracket's content.
    if (Previous->MatchingBracket && State.Scopes.size() >= 2 &&
        std::as_const(State.Scopes)[State.Scopes.size() - 2].ChainColumn == 0) {
      const FormatToken *After = nextNonComment(*Previous->MatchingBracket);
      if (After && After->isMemberAccess())
        Scope.AnchorColumn = State.CurrentColumn;
    }
  }
}

// Whether the token is of a kind or type that moves one of the columns or
// flags of its scope when placed.
static bool tracksScopeColumns(const FormatToken &Tok) {
  switch (Tok.getKind()) {
  case tok::comma:
  case tok::lessless:
  case tok::question:
  case tok::period:
  case tok::arrow:
  case tok::arrowstar:
    return true;
  default:
    break;
  }
  switch (Tok.SyntacticType) {
  case TokenType::BinaryOperator:
  case TokenType::InheritanceColon:
  case TokenType::ConditionalExpr:
  case TokenType::ArraySubscriptLSquare:
  case TokenType::SelectorName:
  case TokenType::CtorInitializerColon:
  case TokenType::LambdaLSquare:
  case TokenType::LambdaArrow:
    return true;
  default:
    return false;
  }
}

unsigned ContinuationIndenter::moveStateToNextToken(LineState &State,
                                                    bool DryRun, bool Newline,
                                                    bool Reopened) {
  FormatToken &Current = *State.UpcomingToken;
  const FormatToken *PreviousNonComment = previousNonComment(Current);
  const AnnotatedLine &Line = *State.SourceLine;
  using BCIStyle = FormatStyle::ConstructorInitializerBreakingStyle;
  // Read once: the stores into the state below make the compiler read the
  // token's kind and type again for each test.
  const bool OpensScope = Current.opensScope();
  const bool ClosesScope = Current.closesScope();

  {
    ParenState &Scope = State.Scopes.back();
    // Most tokens are of no kind and type the scope's columns follow:
    // they only lower the line's depth and, with the ternary operators
    // breaking after, may follow a `?`.
    if (tracksScopeColumns(Current)) {
      if (Current.is(tok::comma) || Current.is(TokenType::BinaryOperator))
        Scope.NoBreakInOperand = false;
      if (Current.is(TokenType::InheritanceColon))
        Scope.OneItemPerLine = true;
      if (Current.is(tok::lessless) &&
          Current.isNot(TokenType::OverloadedOperator)) {
        if (Scope.FirstShiftColumn == 0)
          Scope.FirstShiftColumn = State.CurrentColumn;
        else
          Scope.LastOperatorBroken = Newline;
      }
      if (Current.is(TokenType::BinaryOperator) && Current.isNot(tok::lessless))
        Scope.LastOperatorBroken = Newline;
      if (Current.is(TokenType::ConditionalExpr) && Current.Prev &&
          Current.Prev->isNot(TokenType::ConditionalExpr))
        Scope.LastOperatorBroken = Newline;
      if (Current.is(TokenType::ArraySubscriptLSquare) &&
          Scope.SubscriptColumn == 0)
        Scope.SubscriptColumn = State.CurrentColumn;
      if (Style.BreakBeforeTernaryOperators && Current.is(tok::question))
        Scope.TernaryColumn = State.CurrentColumn;
      if (Current.isMemberAccess())
        Scope.CallStartColumn =
            Current.nextOperatorToken() ? State.CurrentColumn : 0;
      if (Current.is(TokenType::SelectorName)) {
        Scope.SelectorSeen = true;
        if (Style.IndentWrappedFunctionNames)
          Scope.ScopeIndent = State.LineIndent + Style.ContinuationIndentWidth;
      }
      if (Current.is(TokenType::CtorInitializerColon)) {
        if (Style.BreakConstructorInitializers == BCIStyle::AfterColon) {
          Scope.ScopeIndent =
              State.LineIndent + Style.ConstructorInitializerIndentWidth;
          Scope.BlockIndent = Scope.ScopeIndent;
          if (Style.ConstructorInitializerAllOnOneLineOrOnePerLine)
            Scope.OneItemPerLine = true;
        } else {
          // Past the colon and its space (before the colon), or level with
          // it (before the comma).
          Scope.ScopeIndent =
              State.CurrentColumn +
              (Style.BreakConstructorInitializers == BCIStyle::BeforeColon ? 2
                                                                           : 0);
          Scope.BlockIndent = Scope.ScopeIndent;
          if (Style.ConstructorInitializerAllOnOneLineOrOnePerLine)
            Scope.OneItemPerLine = true;
          Scope.BreakBeforeNextItem = false;
        }
      }
      if (Current.is(TokenType::InheritanceColon))
        Scope.ScopeIndent = State.LineIndent + Style.ContinuationIndentWidth;
      else if (Current.isOneOf(TokenType::BinaryOperator,
                               TokenType::ConditionalExpr) &&
               Newline)
        Scope.BlockIndent = State.CurrentColumn + Current.firstLineWidth() + 1;
      if (Current.isOneOf(TokenType::LambdaLSquare, TokenType::LambdaArrow))
        Scope.AnchorColumn = State.CurrentColumn;
    }
    if (!Style.BreakBeforeTernaryOperators && Current.isNot(tok::colon)) {
      const FormatToken *Tok = Current.Prev;
      if (Reopened)
        Tok = Tok->Prev;
      while (Tok && Tok->isTrailingComment())
        Tok = Tok->Prev;
      if (Tok && Tok->is(tok::question))
        Scope.TernaryColumn = State.CurrentColumn;
    }
    if (!OpensScope && !ClosesScope &&
        Current.isNot(TokenType::PointerOrReference))
      State.LowestDepthOnLine =
          std::min(State.LowestDepthOnLine, Current.nestingDepth());
  }

  // Nested blocks: a block that follows its item on the same line keeps
  // the outer items from breaking once the block itself starts a new line.
  if (Current.isNot(tok::comment) && PreviousNonComment &&
      ((PreviousNonComment->is(tok::l_brace) &&
        PreviousNonComment->isNot(TokenType::DictLiteral)) ||
       PreviousNonComment->is(TokenType::ArrayInitializerLSquare)) &&
      State.Scopes.size() >= 2) {
    // Copies of shared scopes are made only for a change.
    const ScopeStack &Scopes = State.Scopes;
    if (Scopes[Scopes.size() - 2].BlockOnSameLine) {
      if (Newline)
        State.Scopes.setOuterNoBreak();
      State.Scopes[Scopes.size() - 2].BlockOnSameLine = false;
    }
  }
  if (PreviousNonComment &&
      ((PreviousNonComment->isOneOf(tok::l_paren, tok::comma, tok::colon) &&
        !PreviousNonComment->isOneOf(TokenType::DictLiteral,
                                     TokenType::ObjCMethodExpr)) ||
       PreviousNonComment->isOneOf(TokenType::BinaryOperator,
                                   TokenType::ConditionalExpr)))
    State.Scopes.back().BlockOnSameLine =
        !Newline && (PreviousNonComment->isNot(tok::l_paren) ||
                     PreviousNonComment->argumentCount() > 1);

  // Most tokens open no scope, real or fake: spare them the calls.
  if (Reopened || !Current.fakeLParens().empty())
    moveStatePastFakeLParens(State, Reopened);

  if (ClosesScope && State.Scopes.size() >= 2 &&
      (Current.isOneOf(tok::r_paren, tok::r_square) ||
       Current.isOneOf(TokenType::TemplateString, TokenType::TemplateCloser) ||
       (Current.is(tok::r_brace) && &Current != Line.FirstToken)))
    State.Scopes.pop_back();
  if (Current.is(tok::r_square)) {
    const FormatToken *Next = nextNonComment(Current);
    if (Next && Next->isNot(tok::l_square))
      State.Scopes.back().SubscriptColumn = 0;
  }

  bool AllowBreak =
      !State.Scopes.back().NoBreak && !State.Scopes.back().NoBreakInOperand;

  if (OpensScope)
    moveStatePastScopeOpener(State);

  for (unsigned I = 0, N = Current.fakeRParens();
       I < N && State.Scopes.size() > 1; ++I) {
    unsigned VariableColumn = State.Scopes.back().VariableColumn;
    State.Scopes.pop_back();
    State.Scopes.back().VariableColumn = VariableColumn;
  }

  if (Current.is(TokenType::ObjCStringLiteral) &&
      State.StringSequenceColumn == 0)
    State.StringSequenceColumn = State.CurrentColumn + 1;
  else if (Current.isStringLiteral() && State.StringSequenceColumn == 0)
    State.StringSequenceColumn = State.CurrentColumn;
  else if (!Current.isOneOf(tok::comment, tok::identifier, tok::hash) &&
           !Current.isStringLiteral())
    State.StringSequenceColumn = 0;

  // A string literal is measured where it goes by handleEndOfLine, which
  // finds its start from the width it was read with.
  State.CurrentColumn = encoding::addColumns(
      State.CurrentColumn,
      Current.is(tok::comment)
          ? getWidthAtColumn(Current, State.CurrentColumn, /*InLayout=*/true)
          : (tok::isLiteral(Current.getKind()) && !Current.isStringLiteral()
                 ? getLiteralWidthAtColumn(Current, State.CurrentColumn)
                 : Current.firstLineWidth()));
  State.UpcomingToken = Current.Next;

  // Only strings, comments and tokens spanning lines have end-of-line work;
  // any other token costs just its excess over the limit.
  unsigned Penalty = 0;
  if (Current.SpansLines || Current.isStringLiteral() ||
      Current.is(tok::comment)) {
    Penalty = handleEndOfLine(Current, State, DryRun, AllowBreak);
  } else {
    unsigned Limit = getColumnLimit(State);
    if (State.CurrentColumn > Limit)
      Penalty = multiplyPenalty(State.CurrentColumn - Limit,
                                Style.PenaltyExcessCharacter);
  }

  if (Current.layoutRole())
    Current.layoutRole()->formatFromToken(State, this, DryRun);
  if (PreviousNonComment && PreviousNonComment->layoutRole())
    Penalty =
        addPenalty(Penalty, PreviousNonComment->layoutRole()->formatAfterToken(
                                State, this, DryRun));
  return Penalty;
}

void ContinuationIndenter::moveStatePastFakeLParens(LineState &State,
                                                    bool Reopened) {
  const FormatToken &Current = *State.UpcomingToken;
  const FormatToken *Previous = previousNonComment(Current);
  bool SkipFirstExtraIndent =
      Previous &&
      (Previous->opensScope() || Previous->isOneOf(tok::semi, tok::kw_return) ||
       (getPrecedence(*Previous) == prec::Assignment && Style.AlignOperands) ||
       Previous->is(TokenType::ObjCMethodExpr));
  bool TrailingComment = Current.isTrailingComment();

  auto Push = [&](prec::Level Level) {
    const ParenState &Inner = State.Scopes.back();
    ParenState NewScope = Inner;
    NewScope.HasBroken = false;
    NewScope.LastOperatorBroken = true;
    NewScope.NoBreak = Inner.NoBreak || Inner.NoBreakInOperand;
    if (Level > prec::Comma)
      NewScope.OneItemPerLine = false;
    if (!TrailingComment && (Style.AlignOperands || Level < prec::Assignment) &&
        (!Previous || Previous->isNot(tok::kw_return) ||
         (Style.Language != LanguageKind::Java && Level > 0)) &&
        (Style.AlignAfterOpenBracket !=
             FormatStyle::BracketAlignmentStyle::DontAlign ||
         Level != prec::Comma || Current.nestingDepth() == 0))
      NewScope.ScopeIndent = std::max(
          {State.CurrentColumn, NewScope.ScopeIndent, Inner.AnchorColumn});
    if (Level > 0)
      NewScope.AnchorColumn =
          std::max(NewScope.AnchorColumn, State.CurrentColumn);
    if (Level != prec::Conditional && Current.isNot(TokenType::UnaryOperator) &&
        Style.AlignAfterOpenBracket !=
            FormatStyle::BracketAlignmentStyle::DontAlign)
      NewScope.CallStartColumn = State.CurrentColumn;
    if (Level == prec::Conditional ||
        (!SkipFirstExtraIndent && Level > prec::Assignment && !TrailingComment))
      NewScope.ScopeIndent += Style.ContinuationIndentWidth;
    if ((Previous && !Previous->opensScope()) || Level != prec::Comma)
      NewScope.BreakBeforeNextItem = false;
    State.Scopes.push_back(NewScope);
    SkipFirstExtraIndent = false;
  };
  // The comment's levels enclose the token's own.
  if (Reopened)
    for (auto I = Current.Prev->fakeLParens().rbegin(),
              E = Current.Prev->fakeLParens().rend();
         I != E; ++I)
      Push(*I);
  for (auto I = Current.fakeLParens().rbegin(),
            E = Current.fakeLParens().rend();
       I != E; ++I)
    Push(*I);
}

void ContinuationIndenter::moveStatePastScopeOpener(LineState &State,
                                                    bool /*Unused*/) {
  const FormatToken &Current = *State.UpcomingToken;
  if (!Current.opensScope())
    return;
  if (Current.MatchingBracket && Current.Brace == BraceKind::Block) {
    moveStateToNewBlock(State);
    return;
  }

  const ParenState &Inner = State.Scopes.back();
  const AnnotatedLine &Line = *State.SourceLine;
  unsigned NewIndent;
  unsigned Anchor = Inner.AnchorColumn;
  unsigned NestedBlockIndent =
      std::max(Inner.CallStartColumn, Inner.BlockIndent);
  bool OneItemPerLine;
  bool BreakBeforeNextItem = false;

  if (Current.is(tok::l_brace) ||
      Current.is(TokenType::ArrayInitializerLSquare) ||
      isProtoMessageOpener(Current, Style)) {
    if (Current.opensBlockOrBlockTypeList(Style))
      NewIndent =
          Style.IndentWidth + std::min(State.CurrentColumn, Inner.BlockIndent);
    else
      NewIndent = Inner.AnchorColumn + Style.ContinuationIndentWidth;
    bool EndsInComma = Current.MatchingBracket &&
                       Current.MatchingBracket->Prev &&
                       Current.MatchingBracket->Prev->is(tok::comma);
    const FormatToken *First = nextNonComment(Current);
    OneItemPerLine =
        EndsInComma || Current.is(TokenType::DictLiteral) || isProto(Style) ||
        !Style.BinPackArguments ||
        (First && First->isOneOf(TokenType::DesignatedInitializerLSquare,
                                 TokenType::DesignatedInitializerPeriod));
    BreakBeforeNextItem = EndsInComma;
    if (Current.argumentCount() > 1)
      NestedBlockIndent = std::max(NestedBlockIndent, State.CurrentColumn + 1);
  } else {
    NewIndent = Style.ContinuationIndentWidth +
                std::max(Inner.AnchorColumn, Inner.CallStartColumn);
    if (Current.is(tok::less) && Current.EnclosingBracketKind == tok::l_paren) {
      NewIndent = std::max(NewIndent, Inner.ScopeIndent);
      Anchor = std::max(Anchor, Inner.ScopeIndent);
    }
    const FormatToken *BeforeCloser =
        Current.MatchingBracket ? previousNonComment(*Current.MatchingBracket)
                                : nullptr;
    bool EndsInComma = BeforeCloser && BeforeCloser->is(tok::comma);
    OneItemPerLine =
        (Style.Language == LanguageKind::JavaScript && EndsInComma) ||
        (Line.MustBeDeclaration && !Style.BinPackParameters) ||
        (!Line.MustBeDeclaration && !Style.BinPackArguments) ||
        (Style.ExperimentalAutoDetectBinPacking &&
         (Current.PackingState == PackingVerdict::OnePerLine ||
          (Current.PackingState == PackingVerdict::Inconclusive &&
           !BinPackInconclusive)));
    if (Current.is(TokenType::ObjCMethodExpr) && Current.MatchingBracket) {
      if (Style.ColumnLimit != 0) {
        BreakBeforeNextItem =
            State.CurrentColumn + getLengthToMatchingBracket(Current) >
            getColumnLimit(State);
      } else {
        // Without a limit, keep the input's decision to break the call.
        // A broken block argument puts its "}" on a line of its own, and
        // the scopes around it break before their next items: the next
        // run cannot tell those breaks from the input's, so only breaks
        // before the first broken block count. The selector parts after
        // a broken block in their scope go below it, so all parts break.
        // A break before the "[" is no break of the call: the scopes
        // around it break before it after a block too.
        // One walk: the depths whose scopes hold a broken block are bits
        // (a formatted line is at most MaxAnnotationNestingDepth deep).
        static_assert(MaxAnnotationNestingDepth < 64, "depths fit the bits");
        uint64_t BlockDepths = 0;
        for (const FormatToken *Tok = Current.Next;
             Tok && Tok != Current.MatchingBracket; Tok = Tok->Next) {
          ++MethodExprTokensScanned;
          if (closesBrokenBlock(*Tok)) {
            // The block's depth and all below it.
            unsigned Depth =
                std::min(unsigned(Tok->MatchingBracket->nestingDepth()), 62u);
            BlockDepths |= (uint64_t(2) << Depth) - 1;
            continue;
          }
          bool InputBreak =
              BlockDepths == 0 &&
              (Tok->BreakBeforeRequired || Tok->BreakBeforeAllowed) &&
              Tok->newlineCountBefore() > 0;
          bool PartAfterBlock =
              Tok->is(TokenType::SelectorName) &&
              (BlockDepths >> std::min(Tok->nestingDepth(), 63u) & 1);
          if (InputBreak || PartAfterBlock) {
            BreakBeforeNextItem = true;
            break;
          }
        }
      }
    }
    if (Style.Language == LanguageKind::JavaScript && EndsInComma)
      BreakBeforeNextItem = true;
  }

  bool NoBreak = false;
  if (Current.childLines().empty() &&
      !Current.isOneOf(TokenType::ArrayInitializerLSquare,
                       TokenType::DictLiteral))
    NoBreak = Inner.NoBreak || Inner.NoBreakInOperand ||
              (Current.is(TokenType::TemplateOpener) && Inner.UnbrokenChain);

  ParenState NewScope(NewIndent, Anchor, OneItemPerLine, NoBreak);
  NewScope.BlockIndent = NestedBlockIndent;
  NewScope.BreakBeforeNextItem = BreakBeforeNextItem;
  NewScope.SeveralBlocks = Current.blockArgumentCount() > 1;
  State.Scopes.push_back(NewScope);
}

void ContinuationIndenter::moveStateToNewBlock(LineState &State,
                                               bool /*Unused*/) {
  const FormatToken &Current = *State.UpcomingToken;
  unsigned NestedBlockIndent = State.Scopes.back().BlockIndent;
  unsigned Indent = NestedBlockIndent + (Current.is(TokenType::ObjCBlockLBrace)
                                             ? Style.ObjCBlockIndentWidth
                                             : Style.IndentWidth);
  ParenState NewScope(Indent, State.Scopes.back().AnchorColumn,
                      /*OneItemPerLine=*/true, /*NoBreak=*/false);
  NewScope.BlockIndent = NestedBlockIndent;
  NewScope.BreakBeforeNextItem = true;
  State.Scopes.push_back(NewScope);
}

} // namespace format
} // namespace tresk
