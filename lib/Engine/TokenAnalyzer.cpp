//===- TokenAnalyzer.cpp - The framework every pass runs on ---------------===//

#include "Engine/TokenAnalyzer.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/Encoding.h"
#include "Engine/FormatToken.h"
#include "Engine/FormatTokenLexer.h"
#include "Engine/TokenAnnotator.h"
#include "Foundation/Compiler.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Foundation/TypedArena.h"
#include "Foundation/raw_ostream.h"
#include "System/MemoryBuffer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>

namespace tresk {
namespace format {

Environment::Environment(FileID MainFileId,
                         ovra::ArrayRef<CharSourceRange> CharRanges,
                         std::unique_ptr<FileManager> FileMgr,
                         std::unique_ptr<SourceManager> SourceMgr,
                         std::unique_ptr<DiagnosticsEngine> Diagnostics,
                         unsigned FirstStartColumn, unsigned NextStartColumn,
                         unsigned LastStartColumn)
    : MainFileId(MainFileId), CharRanges(CharRanges.begin(), CharRanges.end()),
      SourceMgr(*SourceMgr), FirstStartColumn(FirstStartColumn),
      NextStartColumn(NextStartColumn), LastStartColumn(LastStartColumn),
      OwnedFileMgr(std::move(FileMgr)),
      OwnedDiagnostics(std::move(Diagnostics)),
      OwnedSourceMgr(std::move(SourceMgr)) {}

Environment::~Environment() = default;

// Adds Code under Name and looks it up; null when the file system refuses
// the name or the lookup fails.
static const FileEntry *addVirtualFile(vfs::InMemoryFileSystem &FS,
                                       FileManager &FileMgr,
                                       ovra::StringRef Code,
                                       ovra::StringRef Name, bool InPlace) {
  // The lexer needs a NUL after the text. A text without one (a view into a
  // larger text, such as a raw string literal's contents) is copied by the
  // file system into a buffer of its own.
  std::unique_ptr<ovra::MemoryBuffer> Buffer = ovra::MemoryBuffer::getMemBuffer(
      Code, Name, /*RequiresNullTerminator=*/false);
  bool Added = InPlace ? FS.addFileInPlace(Name, 0, std::move(Buffer))
                       : FS.addFile(Name, 0, std::move(Buffer));
  if (!Added)
    return nullptr;
  return FileMgr.getFile(Name, /*OpenFile=*/false, /*CacheFailure=*/true);
}

std::unique_ptr<Environment> Environment::CreateVirtualEnvironment(
    ovra::StringRef Code, ovra::StringRef FileName,
    ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn,
    unsigned NextStartColumn, unsigned LastStartColumn, bool CodeIsTerminated) {
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> InMemoryFileSystem(
      new vfs::InMemoryFileSystem(/*UseNormalizedPaths=*/true));
  auto FileMgr =
      std::make_unique<FileManager>(FileSystemOptions(), InMemoryFileSystem);
  auto Diagnostics = std::make_unique<DiagnosticsEngine>(
      ovra::IntrusiveRefCntPtr<DiagnosticIDs>(new DiagnosticIDs),
      new DiagnosticOptions);
  auto SourceMgr = std::make_unique<SourceManager>(
      *Diagnostics, *FileMgr, /*UserFilesAreVolatile=*/false);

  const FileEntry *Entry = addVirtualFile(*InMemoryFileSystem, *FileMgr, Code,
                                          FileName, CodeIsTerminated);
  // A name the file system refuses (an empty one, say) must not leave the
  // text without a file.
  if (!Entry && FileName != PlaceholderFileName)
    Entry = addVirtualFile(*InMemoryFileSystem, *FileMgr, Code,
                           PlaceholderFileName, CodeIsTerminated);

  FileID ID;
  if (Entry) {
    SourceMgr->getOrCreateContentCache(Entry, /*isSystemFile=*/false);
    ID = SourceMgr->createFileID(Entry, SourceLocation(), SrcMgr::C_User);
  }

  SourceLocation Start =
      ID.isValid() ? SourceMgr->getLocForStartOfFile(ID) : SourceLocation();
  ovra::SmallVector<CharSourceRange, 8> CharRanges;
  for (const tooling::Range &R : Ranges) {
    SourceLocation Begin =
        Start.getLocWithOffset(static_cast<int>(R.getOffset()));
    SourceLocation End =
        Start.getLocWithOffset(static_cast<int>(R.getOffset() + R.getLength()));
    CharRanges.push_back(CharSourceRange::getCharRange(Begin, End));
  }

  return std::unique_ptr<Environment>(
      new Environment(ID, CharRanges, std::move(FileMgr), std::move(SourceMgr),
                      std::move(Diagnostics), FirstStartColumn, NextStartColumn,
                      LastStartColumn));
}

FrontEnd::FrontEnd() = default;

FrontEnd::~FrontEnd() = default;

// A token node is its token and the handle of its nested lines, a pointer
// that is null when there are none: two token lists that are bitwise equal
// hold the same tokens, and for each either no nested lines or one and the
// same list of them.
static_assert(sizeof(NestedLineList) == sizeof(void *) &&
                  sizeof(UnwrappedLineNode) == 2 * sizeof(void *),
              "a token node is a token and a nested-line handle");

// Whether two lines have the same fields; the outer line's (A's)
// matching-line index is left out: it is a run's own.
static bool sameFields(const UnwrappedLine &A, const UnwrappedLine &L,
                       const UnwrappedLine &R) {
  return L.Level == R.Level && L.InPPDirective == R.InPPDirective &&
         L.MustBeDeclaration == R.MustBeDeclaration &&
         (&L == &A || L.MatchingLineIndex == R.MatchingLineIndex) &&
         L.FirstStartColumn == R.FirstStartColumn &&
         L.Tokens.size() == R.Tokens.size();
}

// sameLine's walk node by node, for lines whose token lists differ
// bitwise (nested lines, or other tokens). Nesting is as deep as the
// input: an explicit stack. Kept apart so that the common case, settled by
// one block compare, needs no stack frame for it.
[[gnu::noinline]] static bool sameNodes(const UnwrappedLine &A,
                                        const UnwrappedLine &B) {
  ovra::SmallVector<std::pair<const UnwrappedLine *, const UnwrappedLine *>, 8>
      Pending;
  const UnwrappedLine *L = &A;
  const UnwrappedLine *R = &B;
  for (;;) {
    const UnwrappedLineNode *LTokens = L->Tokens.data();
    const UnwrappedLineNode *RTokens = R->Tokens.data();
    for (size_t I = 0, E = L->Tokens.size(); I < E; ++I) {
      if (LTokens[I].Tok != RTokens[I].Tok)
        return false;
      const NestedLineList &LChildren = LTokens[I].ChildLines;
      const NestedLineList &RChildren = RTokens[I].ChildLines;
      if (LChildren.size() != RChildren.size())
        return false;
      for (size_t J = 0, JE = LChildren.size(); J < JE; ++J)
        Pending.push_back({&LChildren[J], &RChildren[J]});
    }
    if (Pending.empty())
      return true;
    std::tie(L, R) = Pending.pop_back_val();
    if (!sameFields(A, *L, *R))
      return false;
  }
}

inline FormatToken *FrontEnd::PooledLine::token(size_t I) const {
  if (isAdjacent())
    return AnnotatedLine::AdjacentTokens{adjacentFront(), compactSize()}[I];
  if (isFull())
    return full().Line.Tokens[I].Tok;
  return viewed()[I];
}

inline FormatToken *FrontEnd::PooledLine::front() const { return token(0); }

inline FormatToken *FrontEnd::PooledLine::back() const {
  return token(size() - 1);
}

// Whether a pooled line's tokens, with no nested lines, are those of
// \p L, a line of as many tokens. \p Next gives the address of each token
// of the pooled line in turn.
template <typename NextT>
static OVRA_ATTRIBUTE_ALWAYS_INLINE bool sameTokens(NextT Next,
                                                    const UnwrappedLine &L) {
  const UnwrappedLineNode *Nodes = L.Tokens.data();
  const size_t N = L.Tokens.size();
  if (!L.holdsNestedLists()) {
    // Mostly the same line: no early exit, so the loop is vectorised.
    uintptr_t Diff = 0;
    for (size_t I = 0; I < N; ++I)
      Diff |= Next() ^ reinterpret_cast<uintptr_t>(Nodes[I].Tok);
    return Diff == 0;
  }
  for (size_t I = 0; I < N; ++I)
    if (Next() != reinterpret_cast<uintptr_t>(Nodes[I].Tok) ||
        !Nodes[I].ChildLines.empty())
      return false;
  return true;
}

static inline bool sameTokens(FormatToken *const *Toks,
                              const UnwrappedLine &L) {
  return sameTokens([&Toks] { return reinterpret_cast<uintptr_t>(*Toks++); },
                    L);
}

static inline bool sameAdjacentTokens(const FormatToken *First,
                                      const UnwrappedLine &L) {
  // A running address, not a product per token: the loop is vectorised.
  uintptr_t At = reinterpret_cast<uintptr_t>(First) - sizeof(FormatToken);
  return sameTokens([&At] { return At += sizeof(FormatToken); }, L);
}

// Whether \p L's tokens stand one after the other in memory.
static bool hasAdjacentTokens(const UnwrappedLine &L) {
  const UnwrappedLineNode *Nodes = L.Tokens.data();
  return sameAdjacentTokens(Nodes[0].Tok, L);
}

// Whether a pooled line and \p B are the same over the same tokens, nested
// lines included: everything an annotated line is built from but the outer
// lines' matching-line indexes (a run's own, kept beside the pooled line).
// Inlined: it decides most lines of every run at once.
static OVRA_ATTRIBUTE_ALWAYS_INLINE bool sameLine(const FrontEnd::PooledLine &A,
                                                  const UnwrappedLine &B) {
  if (!A.isFull()) {
    if (!A.hasFieldsOf(B))
      return false;
    return A.isAdjacent() ? sameAdjacentTokens(A.adjacentFront(), B)
                          : sameTokens(A.viewed(), B);
  }
  const FrontEnd::FullLine &F = A.full();
  if (F.Level != B.Level || F.InPPDirective != B.InPPDirective ||
      F.MustBeDeclaration != B.MustBeDeclaration ||
      F.FirstStartColumn != B.FirstStartColumn || F.Size != B.Tokens.size())
    return false;
  const UnwrappedLine &Full = F.Line;
  // Most lines have no nested lines: one block compare settles them.
  return Full.Tokens.empty() ||
         std::memcmp(Full.Tokens.data(), B.Tokens.data(),
                     Full.Tokens.size() * sizeof(UnwrappedLineNode)) == 0 ||
         sameNodes(Full, B);
}

static constexpr unsigned NoLine = ~0u;
// How far ahead in the run before a line found through the first-token map
// is looked for.
static constexpr size_t ResyncDistance = 64;

// Whether a line of a run has the matching line \p Matching when its line
// of the run before, Delta lines earlier, has \p Before: as loadRun shifts
// it.
static inline bool shiftedMatching(uint32_t Matching, uint32_t Before,
                                   uint32_t Delta) {
  return Matching == (Before == ~uint32_t(0) ? Before : Before + Delta);
}

static constexpr uint32_t Nowhere = ~uint32_t(0);

// The run's stored form grows with it: a line that stands as far from its
// line of the run before as the last one did, with its matching line as far
// away, extends the last stretch. An open stretch's count is written when
// it closes, so that a line extending it costs only the checks (which
// addLine makes itself for the line the run before has next).
inline void FrontEnd::appendLine(const LineRef &Ref, uint32_t P) {
  const uint32_t I = uint32_t(Parsing.size());
  Parsing.push_back(Ref);
  if (P != Nowhere) {
    const uint32_t Delta = I - P;
    if (shiftedMatching(Ref.Matching, PreviousRun[P].Matching, Delta)) {
      if (SegmentOpen && Delta == SegmentDelta)
        return;
      closeSegment(I);
      Storing.Segments.push_back({OwnSinceSegment, P, 0});
      OwnSinceSegment = 0;
      SegmentOpen = true;
      SegmentStart = I;
      SegmentDelta = Delta;
      return;
    }
  }
  closeSegment(I);
  Storing.Own.push_back(Ref);
  ++OwnSinceSegment;
}

// Kept out of addLine, so that its common path needs no more registers.
[[gnu::noinline]] void FrontEnd::appendLineApart(const LineRef &Ref,
                                                 uint32_t P) {
  appendLine(Ref, P);
}

// Once per line of every run; most lines are the line that followed the
// last match in the run before, settled here without a stack frame for the
// search.
inline void FrontEnd::addLine(const UnwrappedLine &TheLine,
                              UnwrappedLine *Movable) {
  // At most one pooled line equals TheLine, so the likely one is tried
  // first.
  if (NextInPreviousRun < PreviousRunSize) {
    const unsigned I = PreviousRun[NextInPreviousRun].Index;
    if (sameLine(Pool[I], TheLine)) {
      LastRuns[I] = ParsingRun;
      if (OVRA_UNLIKELY(!TheLine.ReadInOrder))
        ReadApart.push_back(I);
      const LineRef Ref(I, TheLine.MatchingLineIndex);
      const uint32_t P = uint32_t(NextInPreviousRun++);
      // An open stretch ends with the line before P there: this line stands
      // as far from P as its lines do from theirs.
      assert((!SegmentOpen || uint32_t(Parsing.size()) - P == SegmentDelta) &&
             "an open stretch out of step with the run before");
      if (SegmentOpen &&
          shiftedMatching(Ref.Matching, PreviousRun[P].Matching, SegmentDelta))
        Parsing.push_back(Ref);
      else
        appendLineApart(Ref, P);
      return;
    }
  }
  findOrPoolLine(TheLine, Movable);
}

void FrontEnd::consumeUnwrappedLine(const UnwrappedLine &TheLine) {
  addLine(TheLine, /*Movable=*/nullptr);
}

// Moving a line saves a copy of its token list.
void FrontEnd::takeUnwrappedLine(UnwrappedLine &TheLine) {
  addLine(TheLine, &TheLine);
}

[[gnu::noinline]] void FrontEnd::findOrPoolLine(const UnwrappedLine &TheLine,
                                                UnwrappedLine *Movable) {
  const unsigned Run = ParsingRun;
  const uint64_t Matching = TheLine.MatchingLineIndex;
  const FormatToken *First =
      TheLine.Tokens.empty() ? nullptr : TheLine.Tokens.front().Tok;
  auto Latest = LatestByFirstToken.try_emplace(First, NoLine);
  const unsigned Earlier = Latest.first->second;
  // Token pointers of a pooled line with the same tokens and no nested
  // lines, which a new pooled line without nested lines can view (tokens
  // that stand one after the other need none).
  FormatToken *const *SameTokens = nullptr;
  for (unsigned I = Earlier; I != NoLine; I = Pool[I].EarlierWithFirstToken) {
    const PooledLine &Pooled = Pool[I];
    if (!SameTokens && !Pooled.isFull() && !Pooled.isAdjacent() &&
        Pooled.compactSize() == TheLine.Tokens.size() &&
        sameTokens(Pooled.viewed(), TheLine))
      SameTokens = Pooled.viewed();
    if (sameLine(Pooled, TheLine)) {
      // Lines of the run before that this run lacks: the next few are
      // searched for this one, to follow the run before again.
      uint32_t Found = Nowhere;
      if (Run > 0 && LastRuns[I] == Run - 1) {
        const ovra::SmallVectorImpl<LineRef> &Previous = ParsedBefore;
        for (size_t P = NextInPreviousRun,
                    E = std::min(Previous.size(), P + ResyncDistance);
             P < E; ++P) {
          if (Previous[P].Index == I) {
            NextInPreviousRun = P + 1;
            Found = uint32_t(P);
            break;
          }
        }
      }
      LastRuns[I] = Run;
      if (!TheLine.ReadInOrder)
        ReadApart.push_back(I);
      appendLine({I, Matching}, Found);
      return;
    }
  }
  const unsigned Index = unsigned(Pool.size());
  PooledLine &Pooled = Pool.append();
  const bool Compact = !TheLine.holdsNestedLists() && !TheLine.Tokens.empty() &&
                       PooledLine::fits(TheLine);
  // The line keeps its token list: the parser reuses its room.
  if (Compact && SameTokens) {
    Pooled.setViewed(SameTokens, TheLine);
  } else if (Compact && hasAdjacentTokens(TheLine)) {
    Pooled.setAdjacent(TheLine.Tokens.front().Tok, TheLine);
  } else if (Compact) {
    const size_t Size = TheLine.Tokens.size();
    FormatToken **Copy = PooledTokens.Allocate<FormatToken *>(Size);
    for (size_t I = 0; I < Size; ++I)
      Copy[I] = TheLine.Tokens[I].Tok;
    Pooled.setViewed(Copy, TheLine);
  } else {
    FullLine &Full = FullLines.append();
    // Read before TheLine is moved from.
    Full.Size = uint32_t(TheLine.Tokens.size());
    Full.Level = TheLine.Level;
    Full.FirstStartColumn = TheLine.FirstStartColumn;
    Full.InPPDirective = TheLine.InPPDirective;
    Full.MustBeDeclaration = TheLine.MustBeDeclaration;
    Full.Index = Index;
    if (Movable)
      Full.Line = std::move(*Movable);
    else
      Full.Line = TheLine;
    // Every run's lines are kept until its analysis; the spare room the
    // parser's growth left in the token list would add up across runs.
    Full.Line.Tokens.shrink_to_fit();
    Pooled.setFull(&Full);
  }
  LastRuns.push_back(Run);
  if (!TheLine.ReadInOrder)
    ReadApart.push_back(Index);
  Pooled.EarlierWithFirstToken = Earlier;
  Latest.first->second = Index;
  appendLine({Index, Matching}, Nowhere);
}

void FrontEnd::makeParser(unsigned FirstStartColumn) {
  Parser = std::make_unique<UnwrappedLineParser>(
      Style, Lexer->getKeywords(), FirstStartColumn, Tokens, *this);
  Parser->takeOrdinaryFlags(Lexer->takeOrdinaryFlags());
}

unsigned FrontEnd::renumberBuiltRuns(unsigned LinkedBy) {
  for (size_t I = 0, E = Pool.size(); I < E; ++I)
    Pool[I].setBuiltIn(LinkedBy != 0 && Pool[I].builtIn() == LinkedBy);
  LastBuiltRun = 1;
  return LinkedBy != 0;
}

void FrontEnd::releaseLinesOf(unsigned Run, ovra::ArrayRef<LineRef> Lines) {
  // Views are left: their pointers may be shared with lines still to come.
  for (const LineRef &Ref : Lines) {
    const PooledLine &Pooled = Pool[Ref.Index];
    if (!Pooled.isFull())
      continue;
    FullLine &Full = Pooled.full();
    if (Full.LastRun == Run && !Full.Line.Tokens.empty())
      Full.Line = UnwrappedLine();
  }
}

void FrontEnd::releaseStoredRun(unsigned Run) {
  StoredRun &Stored = Runs[Run];
  std::vector<Segment>().swap(Stored.Segments);
  std::vector<LineRef>().swap(Stored.Own);
}

void FrontEnd::releaseRuns() {
  Pool = {};
  FullLines = {};
  PooledTokens.Reset();
  std::vector<StoredRun>().swap(Runs);
}

void FrontEnd::finishParse() {
  for (const auto &Latest : LatestByFirstToken) {
    unsigned I = Latest.second;
    while (Pool[I].EarlierWithFirstToken != NoLine)
      I = Pool[I].EarlierWithFirstToken;
    Pool[I].EarlierWithFirstToken = Latest.second;
  }
  LatestByFirstToken = ovra::DenseMap<const FormatToken *, unsigned>();
  for (size_t I = 0, E = FullLines.size(); I < E; ++I)
    FullLines[I].LastRun = LastRuns[FullLines[I].Index];
  // The parser links the first run's lines both ways as it reads them (the
  // Next links stay: no later run writes them; not in JavaScript, where
  // every line is built as before), and every run links each token back to
  // the one read before it. So a line of the last run that was read in order
  // finds its tokens linked as a line built then would leave them, but for
  // the ends: those count as built in run 1, which the first build takes as
  // the last built run (of the first run's lines, the ones over the same
  // tokens).
  if (Parser->linksFirstRun()) {
    for (const LineRef &Ref : ParsedBefore)
      Pool[Ref.Index].setBuiltIn(1);
    for (unsigned I : ReadApartBefore)
      Pool[I].setBuiltIn(0);
    LastBuiltRun = 1;
    LinksHeldBy = 1;
  }
  std::vector<unsigned>().swap(ReadApartBefore);
  std::vector<unsigned>().swap(ReadApart);
  ovra::SmallVector<uint32_t, 0> Freed(std::move(LastRuns));
}

void FrontEnd::finishRun() {
  closeSegment(uint32_t(Parsing.size()));
  if (OwnSinceSegment)
    Storing.Segments.push_back({OwnSinceSegment, 0, 0});
  Storing.Size = Parsing.size();
  Storing.Segments.shrink_to_fit();
  Storing.Own.shrink_to_fit();
  Runs.push_back(std::move(Storing));
  Storing = StoredRun();
  OwnSinceSegment = 0;
  ParsedBefore.swap(Parsing);
  Parsing.clear();
  ReadApartBefore.swap(ReadApart);
  ReadApart.clear();
  NextInPreviousRun = 0;
  PreviousRun = ParsedBefore.data();
  PreviousRunSize = ParsedBefore.size();
  ++ParsingRun;
  // Runs mostly have as many lines as the run before: no growth copies.
  Parsing.reserve(ParsedBefore.size());
}

void FrontEnd::loadRun(unsigned Run, ovra::ArrayRef<LineRef> Before,
                       std::vector<LineRef> &Out) const {
  const StoredRun &Stored = Runs[Run];
  Out.clear();
  Out.reserve(Stored.Size);
  const LineRef *Own = Stored.Own.data();
  for (const Segment &S : Stored.Segments) {
    Out.insert(Out.end(), Own, Own + S.Own);
    Own += S.Own;
    const size_t At = Out.size();
    const LineRef *From = Before.data() + S.PrevBegin;
    Out.insert(Out.end(), From, From + S.Count);
    const uint32_t Delta = uint32_t(At) - S.PrevBegin;
    if (Delta != 0)
      for (size_t I = At, E = Out.size(); I < E; ++I)
        if (Out[I].Matching != ~uint32_t(0))
          Out[I].Matching += Delta;
  }
  assert(Out.size() == Stored.Size && "a run loaded to another length");
}

bool FrontEnd::repeatsRunBefore(unsigned Run) const {
  // A run with every line of the run before in order is stored as one
  // segment of all of them.
  const StoredRun &Stored = Runs[Run];
  return Run > 0 && Stored.Segments.size() == 1 && Stored.Own.empty() &&
         Stored.Segments[0].PrevBegin == 0 &&
         Stored.Size == Runs[Run - 1].Size &&
         Stored.Size == Stored.Segments[0].Count;
}

void FrontEnd::freeze(FormatToken &Tok) {
  Tok.Frozen = true;
  FrozenByPass.push_back(&Tok);
}

void FrontEnd::thaw() {
  for (FormatToken *Tok : FrozenByPass)
    Tok->Frozen = false;
  FrozenByPass.clear();
}

// The widest indent step a pass uses, and the most blanks before a trailing
// comment (see the constructor). Steps add up over levels and brackets, the
// blanks only once a line.
static constexpr uint32_t MaxIndentWidth = 4096, MaxCommentSpaces = 1u << 17;

TokenAnalyzer::TokenAnalyzer(const Environment &Env, const FormatStyle &Style)
    : PassStyle(Style), Env(Env),
      AffectedRanges(Env.getSourceManager(), Env.getCharRanges()),
      TextEncoding(encoding::detectEncoding(
          Env.getSourceManager().getBufferData(Env.getFileID()))) {
  // Lengths and columns stop at encoding::MaxLineColumn, and a stopped
  // length must still read as past the limit: a wider limit would take every
  // line with a required break (which adds the limit to its length) as
  // fitting. No line narrower than the cap tells the two limits apart.
  PassStyle.ColumnLimit =
      std::min(PassStyle.ColumnLimit, encoding::MaxLineColumn - 1);
  // Indents are sums and products of these widths with levels and bracket
  // depths: wider than MaxIndentWidth, a step tells nothing more (every
  // indented line is past any real screen), and at that width the deepest
  // nesting the parser keeps stays far below MaxLineColumn. So no indent
  // sum stops or wraps, and a line is written with at most a few kilobytes
  // of blanks a level, not gigabytes.
  for (uint32_t *Width :
       {&PassStyle.IndentWidth, &PassStyle.ContinuationIndentWidth,
        &PassStyle.ConstructorInitializerIndentWidth,
        &PassStyle.ObjCBlockIndentWidth})
    *Width = std::min(*Width, MaxIndentWidth);
  PassStyle.SpacesBeforeTrailingComments =
      std::min(PassStyle.SpacesBeforeTrailingComments, MaxCommentSpaces);
  // A negative offset is applied in 64 bits and dropped when it would go
  // past column 0; a positive one is an indent like the others.
  PassStyle.AccessModifierOffset =
      std::min(PassStyle.AccessModifierOffset, int32_t(MaxIndentWidth));
  // Kept as one more than this: a count never reaches it.
  PassStyle.MaxEmptyLinesToKeep =
      std::min(PassStyle.MaxEmptyLinesToKeep, encoding::MaxLineColumn);
}

TokenAnalyzer::~TokenAnalyzer() = default;

void TokenAnalyzer::freezeForLaterRuns(FormatToken &Tok) {
  assert(Current && "only valid in analyze()");
  Current->freeze(Tok);
}

void TokenAnalyzer::reportRefused(ovra::StringRef Prefix, ovra::Error Err) {
  if (!Err)
    return;
  if (Current && Current->HoldRefusals) {
    ++Current->Refusals;
    ovra::consumeError(std::move(Err));
    return;
  }
  ovra::errs() << Prefix << ovra::toString(std::move(Err)) << "\n";
}

// Building a line can throw (it allocates nested lines, and far links);
// its slot then holds an empty line, so that the arena's sweep finds a line
// there. With LinkedTokens the tokens are linked as the line orders them.
static AnnotatedLine *
buildLine(ovra::SpecificBumpPtrAllocator<AnnotatedLine> &Arena,
          const FrontEnd::PooledLine &Source, bool LinkedTokens) {
  AnnotatedLine *Slot = Arena.Allocate();
  if (!Source.isFull()) {
    const AnnotatedLine::Fields Fields{Source.compactLevel(), 0,
                                       Source.compactInPPDirective(),
                                       Source.compactMustBeDeclaration()};
    if (Source.isAdjacent()) {
      // Neighbours in memory: the links are near, and nothing allocates.
      const AnnotatedLine::AdjacentTokens Tokens{Source.adjacentFront(),
                                                 Source.compactSize()};
      if (LinkedTokens)
        return new (Slot)
            AnnotatedLine(Tokens, Fields, AnnotatedLine::LinkedTag());
      return new (Slot) AnnotatedLine(Tokens, Fields);
    }
    const ovra::ArrayRef<FormatToken *> Tokens(
        const_cast<FormatToken **>(Source.viewed()), Source.compactSize());
    if (LinkedTokens)
      return new (Slot)
          AnnotatedLine(Tokens, Fields, AnnotatedLine::LinkedTag());
    // Linking allocates where two neighbours lie too far apart for a
    // link's distance.
    try {
      return new (Slot) AnnotatedLine(Tokens, Fields);
    } catch (...) {
      new (Slot) AnnotatedLine(*Source.front(), AnnotatedLine::EmptyTag());
      throw;
    }
  }
  const UnwrappedLine &Full = Source.full().Line;
  if (LinkedTokens)
    return new (Slot)
        AnnotatedLine(Full, /*Tracked=*/true, AnnotatedLine::LinkedTag());
  try {
    return new (Slot) AnnotatedLine(Full, /*Tracked=*/true);
  } catch (...) {
    new (Slot) AnnotatedLine(*Source.front(), AnnotatedLine::EmptyTag());
    throw;
  }
}

// Whether the pooled line \p Source has the tokens of \p Built, one with
// the same first token and no nested lines, read from the pool alone (a
// token read costs a cache miss); Unknown when Built's whole form is freed.
enum class SameTokens { Yes, No, Unknown };
static SameTokens sameTokensAs(const FrontEnd::PooledLine &Built,
                               const FrontEnd::PooledLine &Source) {
  const size_t Size = Source.size();
  if (Built.size() != Size)
    return SameTokens::No;
  if (Built.isAdjacent() && Source.isAdjacent())
    return SameTokens::Yes;
  if (Built.isFull() && Built.full().Line.Tokens.empty())
    return SameTokens::Unknown;
  if (Source.isFull() && Source.full().Line.holdsNestedLists())
    for (const UnwrappedLineNode &Node : Source.full().Line.Tokens)
      if (!Node.ChildLines.empty())
        return SameTokens::No;
  for (size_t I = 1; I < Size; ++I)
    if (Built.token(I) != Source.token(I))
      return SameTokens::No;
  return SameTokens::Yes;
}

// The edits of \p Run that \p Collected does not hold yet, in order. Both
// sets are sorted, so one walk finds them; it reads the places kept in the
// sets' order and reaches the edits collected (spread over the heap by now)
// only where one stands at the place of a new one. Kept out of process,
// whose inlining it would otherwise change.
OVRA_ATTRIBUTE_NOINLINE static void
collectFreshEdits(const tooling::Replacements &Collected,
                  const tooling::Replacements &Run,
                  ovra::SmallVectorImpl<const tooling::Replacement *> &Fresh) {
  auto Old = Collected.begin();
  const auto OldEnd = Collected.end();
  for (auto New = Run.begin(), NewEnd = Run.end(); New != NewEnd; ++New) {
    const unsigned Offset = New.offset();
    while (Old != OldEnd && Old.offset() < Offset)
      ++Old;
    const tooling::Replacement &R = *New;
    while (Old != OldEnd && Old.offset() == Offset && *Old < R)
      ++Old;
    if (Old == OldEnd || Old.offset() != Offset || *Old != R)
      Fresh.push_back(&R);
  }
}

void TokenAnalyzer::noteAnnotationInputs(AnnotatedLine &Line, size_t Position) {
  assert(!InputsSettled && "the words are checked already");
  if (Position >= InputSpans.size())
    InputSpans.resize(Position + 1);
  InputSpan &Span = InputSpans[Position];
  Span.Begin = uint32_t(AnnotationInputs.size());
  appendAnnotationInputs(Line, AnnotationInputs);
  Span.Size = uint32_t(AnnotationInputs.size()) - Span.Begin;
}

bool TokenAnalyzer::annotationInputsHeld(const AnnotatedLine &Line,
                                         size_t Position) const {
  if (!Line.ChildLines.empty())
    return false;
  if (Line.AnnotationReused)
    return true;
  const InputSpan Span =
      Position < InputSpans.size() ? InputSpans[Position] : InputSpan();
  return sameAnnotationInputs(
      Line,
      ovra::ArrayRef<uint32_t>(AnnotationInputs).slice(Span.Begin, Span.Size));
}

void TokenAnalyzer::settleAnnotationInputs(
    ovra::ArrayRef<AnnotatedLine *> Lines) {
  assert(Current && !InputsSettled && "only valid in analyze(), once");
  if (KeepsLines)
    for (size_t I = 0, E = Lines.size(); I < E; ++I)
      Lines[I]->AnnotationInputsHeld = annotationInputsHeld(*Lines[I], I);
  InputsSettled = true;
  std::vector<uint32_t>().swap(AnnotationInputs);
  std::vector<InputSpan>().swap(InputSpans);
}

void TokenAnalyzer::reserveAnnotationInputs(
    ovra::ArrayRef<FrontEnd::LineRef> Left,
    ovra::function_ref<bool(unsigned)> Logs) {
  size_t Words = 0;
  for (const FrontEnd::LineRef &Ref : Left)
    if (Logs(Ref.Index))
      Words += Current->Pool[Ref.Index].size() + 4;
  AnnotationInputs.reserve(AnnotationInputs.size() + Words + Words / 64);
}

bool TokenAnalyzer::mayEdit(ovra::ArrayRef<FormatToken *> /*Tokens*/) const {
  return true;
}

std::pair<tooling::Replacements, unsigned>
TokenAnalyzer::process(FrontEnd *Shared) {
  tooling::Replacements Result;
  std::unique_ptr<FrontEnd> Local;
  if (!Shared) {
    Local = std::make_unique<FrontEnd>();
    Shared = Local.get();
  }
  FrontEnd &Front = *Shared;
  if (!Front.Lexer) {
    Front.Style = PassStyle;
    Front.Lexer = std::make_unique<FormatTokenLexer>(
        Env.getSourceManager(), Env.getFileID(), Env.getFirstStartColumn(),
        Front.Style, TextEncoding);
    Front.Tokens = Front.Lexer->lex();
  }
  FormatTokenLexer &Lexer = *Front.Lexer;
  if (!mayEdit(Front.Tokens))
    return {Result, 0};
  if (!Front.Parsed) {
    Front.makeParser(Env.getFirstStartColumn());
    Front.Parser->parse();
    Front.Parsed = true;
    Front.finishParse();
    // The lines of the empty run finishRun opened after the last, and of
    // the last, are stored.
    // Moved out to be freed: a swap with an empty list would keep the room.
    for (auto *Parsed : {&Front.Parsing, &Front.ParsedBefore}) {
      ovra::SmallVector<FrontEnd::LineRef, 0> Freed;
      Freed = std::move(*Parsed);
    }
    Front.PreviousRun = nullptr;
    Front.PreviousRunSize = 0;
  }
  const bool Annotate = readsAnnotations() || Lexer.hasBlockCommentWithoutEnd();
  // The parser and the checks above were the list's last readers here.
  if (!Front.KeepRuns) {
    Front.Tokens = {};
    Lexer.releaseTokenList();
  }
  if (Annotate)
    Front.Annotated = true;
  Current = &Front;
  auto &Runs = Front.Runs;

  // Most lines are the same in every run. What annotation and measurement
  // give a line depends on its tokens, its own fields and the style, and
  // only the line joiner changes it afterwards (and takes that back after
  // the run, see AnnotatedLine::restoreMeasurements). A line annotated and
  // measured in the run before, that a new annotation would read the same
  // in (appendAnnotationInputs), is left as it is. Per pooled line: the
  // last run whose annotation of it still holds, and what annotation gave
  // the line itself.
  const bool Reuse = Annotate && reusesAnnotations();
  struct LineAnnotation {
    LineAnnotation()
        : MightBeFunctionDeclaration(false), IsMultiVarDeclaration(false),
          Settled(false), HasRoleSpan(false) {}
    unsigned Run = ~0u; // none
    uint8_t Kind = uint8_t(LineKind::Invalid);
    bool MightBeFunctionDeclaration : 1;
    bool IsMultiVarDeclaration : 1;
    bool Settled : 1;
    // The record has an entry in RoleSpans.
    bool HasRoleSpan : 1;
  };
  static_assert(sizeof(LineAnnotation) == 8, "one per pooled line");
  // A record serves the run after its own: the last run keeps none.
  std::vector<LineAnnotation> Reusable(
      Reuse && Runs.size() > 1 ? Front.Pool.size() : 0);
  // The role tokens of every record, each record's in one piece. A record
  // saved with other tokens than it held appends them anew; the old piece
  // is left until the pieces are packed, once they take twice the room the
  // records still hold.
  std::vector<FormatToken *> KeptRoles;
  size_t LiveRoles = 0;
  // Per record that ever kept roles (few lines hold a braced list): where
  // its tokens stand in KeptRoles, and how many the line keeps for its next
  // run. Kept apart so that every other record is half the size.
  struct RoleSpan {
    unsigned Begin = 0;
    unsigned Size = 0;
  };
  ovra::DenseMap<unsigned, RoleSpan> RoleSpans;
  auto RolesOf = [&KeptRoles](const RoleSpan &Span) {
    return ovra::ArrayRef<FormatToken *>(KeptRoles).slice(Span.Begin,
                                                          Span.Size);
  };
  auto PackKeptRoles = [&] {
    std::vector<FormatToken *> Packed;
    Packed.reserve(LiveRoles);
    for (auto &Entry : RoleSpans) {
      RoleSpan &Span = Entry.second;
      if (Span.Size == 0)
        continue;
      ovra::ArrayRef<FormatToken *> Roles = RolesOf(Span);
      Span.Begin = unsigned(Packed.size());
      Packed.insert(Packed.end(), Roles.begin(), Roles.end());
    }
    KeptRoles.swap(Packed);
  };
  // The pooled line kept in the run before whose tokens \p Source's are,
  // read the same by annotation and measurement but for the indent depths
  // (levels both zero or both not); NoRecord when there is none. A line of
  // the next run with the same tokens but another pooled line (one that
  // differs in its level: a branch that opens a block shifts every line
  // after it) may take over what that line kept. It is found among the
  // pooled lines with the same first token: each token stands in one line
  // of a run, so at most one of them was kept in the run before.
  static constexpr unsigned NoRecord = ~0u;
  auto findCounterpart = [&](unsigned Own, unsigned Run) {
    const FrontEnd::PooledLine &Source = Front.Pool[Own];
    // Own's record is not the one (see the caller); the ring of the pooled
    // lines with its first token holds every other.
    unsigned Index = Source.EarlierWithFirstToken;
    while (Index != Own && Reusable[Index].Run != Run - 1)
      Index = Front.Pool[Index].EarlierWithFirstToken;
    if (Index == Own)
      return NoRecord;
    const FrontEnd::PooledLine &Kept = Front.Pool[Index];
    if (Kept.inPPDirective() != Source.inPPDirective() ||
        Kept.mustBeDeclaration() != Source.mustBeDeclaration() ||
        Kept.firstStartColumn() != Source.firstStartColumn() ||
        (Kept.level() == 0) != (Source.level() == 0))
      return NoRecord;
    // Within a run every token stands in one line, and only building a
    // line links its tokens (the joiner links a line's last token to the
    // next line, and that link is undone before a line is kept), so the
    // links the kept line gave its tokens in the run before still hold as
    // far as its tokens are those of Source, in order, and its last token
    // has none after it.
    // So the pool tells, without a walk over the tokens, unless the kept
    // line's whole form is freed.
    const SameTokens Same = sameTokensAs(Kept, Source);
    if (Same != SameTokens::Unknown)
      return Same == SameTokens::Yes ? Index : NoRecord;
    const FormatToken *Tok = Source.front();
    if (Source.isAdjacent()) {
      // The tokens stand one after the other: the walk checks the links.
      const AnnotatedLine::AdjacentTokens Tokens{Source.adjacentFront(),
                                                 Source.compactSize()};
      for (size_t I = 1, E = Tokens.Count; I < E; ++I) {
        Tok = Tok->Next;
        if (Tok != Tokens[I])
          return NoRecord;
      }
      return Tok->Next ? NoRecord : Index;
    }
    for (size_t I = 0, E = Source.size(); I < E; ++I) {
      if (Source.isFull()) {
        const UnwrappedLineNode &Node = Source.full().Line.Tokens[I];
        if (Node.Tok != Tok || !Node.ChildLines.empty())
          return NoRecord;
      } else if (Source.token(I) != Tok) {
        return NoRecord;
      }
      if (I + 1 < E)
        Tok = Tok->Next;
    }
    return Tok->Next ? NoRecord : Index;
  };
  // Roles kept for a run that did not reuse them are released with the
  // pass, as every other run's are.
  auto ReleaseKeptRoles = [&] {
    for (const auto &Entry : RoleSpans)
      for (FormatToken *Tok : RolesOf(Entry.second))
        Tok->setLayoutRole(nullptr);
  };

  unsigned Penalty = 0;
  // A run's lines live until its analysis is done; one arena for all runs
  // spares a heap allocation and a free per line (tens of thousands a run).
  ovra::SpecificBumpPtrAllocator<AnnotatedLine> LineArena;
  // Per line of the current run: its last token as built.
  std::vector<FormatToken *> BuiltLast;
  // The tokens of a kept line that hold layout roles.
  ovra::SmallVector<FormatToken *, 8> Roles;
  // The lines of the current run and of the run before.
  std::vector<FrontEnd::LineRef> Lines;
  std::vector<FrontEnd::LineRef> LinesBefore;
  // Once the text is parsed (finishParse counts the lines the parse left
  // linked as built in run 1), only building a line writes its tokens'
  // links, but for their ends: the joiner links a line's last token to the
  // next line's first (the formatter's rest of a line after a macro name,
  // laid out apart, links its tokens the same and puts back the one before
  // it). Within a run every token stands in one line. So a line built in the
  // last run that was built (by any pass over these tokens) finds its tokens
  // linked as it left them but for the ends, which every line sets; and none of
  // them holds child lines, when the line gave none, as every line takes back
  // those it gave. A run that throws leaves no run to trust.
  //
  // Lines that differ only in their fields (a branch that opens a block
  // shifts every line after it) are pooled apart over the same tokens, so
  // a line built then may be another pooled line with the same first token
  // (at most one of them was built in a run).
  auto BuiltOverSameTokens = [&](unsigned Own, unsigned LinkedBy) {
    const FrontEnd::PooledLine &Source = Front.Pool[Own];
    unsigned Index = Source.EarlierWithFirstToken;
    while (Index != Own && Front.Pool[Index].builtIn() != LinkedBy)
      Index = Front.Pool[Index].EarlierWithFirstToken;
    return Index != Own &&
           sameTokensAs(Front.Pool[Index], Source) == SameTokens::Yes;
  };
  for (unsigned Run = 0, RunE = unsigned(Runs.size()); Run < RunE; ++Run) {
    LinesBefore.swap(Lines);
    Front.loadRun(Run, LinesBefore, Lines);
    const bool Repeats =
        Run > 0 && !Annotate && repeatsNoRun() && Front.repeatsRunBefore(Run);
    // A run is loaded once but for a later pass.
    if (!Front.KeepRuns)
      Front.releaseStoredRun(Run);
    if (Repeats)
      continue;
    unsigned LinkedBy = Front.LinksHeldBy;
    Front.LinksHeldBy = 0;
    if (Front.LastBuiltRun == FrontEnd::PooledLine::MaxBuiltRun)
      LinkedBy = Front.renumberBuiltRuns(LinkedBy);
    const unsigned Building = ++Front.LastBuiltRun;
    const bool Keeps = Reuse && Run + 1 < RunE;
    TokenAnnotator Annotator(PassStyle, Lexer.getKeywords());
    // Room for the run's own log only: later runs reuse most lines, which
    // log nothing, and the first run's room would stay to the end.
    std::vector<uint32_t>().swap(AnnotationInputs);
    KeepsLines = Keeps;
    InputsSettled = false;
    InputSpans.clear();
    if (Keeps)
      InputSpans.resize(Lines.size());
    if (KeptRoles.size() > 2 * LiveRoles + 1024)
      PackKeptRoles();
    ovra::SmallVector<AnnotatedLine *, 16> AnnotatedLines;
    AnnotatedLines.reserve(Lines.size());
    BuiltLast.clear();
    // Sized for the run: doubling would leave up to half of it spare.
    if (Reuse)
      BuiltLast.reserve(Lines.size());
    // Building a line reaches its first and last tokens through its pooled
    // line (a reused line writes only those two): lines apart, they are
    // misses the hardware does not foresee, so they are asked for some
    // lines ahead. A line's last token lies next to the next line's first.
    constexpr size_t TokensAhead = 8;
    const FrontEnd::LineRef *const PrefetchEnd =
        Lines.data() +
        (Lines.size() > TokensAhead ? Lines.size() - TokensAhead : 0);
    for (const FrontEnd::LineRef &Ref : Lines) {
      if (&Ref < PrefetchEnd)
        __builtin_prefetch(Front.Pool[(&Ref)[TokensAhead].Index].storage(), 1);
      FrontEnd::PooledLine &Pooled = Front.Pool[Ref.Index];
      const FrontEnd::PooledLine &Source = Pooled;
      // Looked for before the line links its tokens anew.
      unsigned From = NoRecord;
      if (Reuse && Run > 0) {
        if (Reusable[Ref.Index].Run == Run - 1)
          From = Ref.Index;
        else
          From = findCounterpart(Ref.Index, Run);
      }
      if (Reuse)
        BuiltLast.push_back(Source.back());
      // A kept line's tokens are linked as Source orders them (see
      // findCounterpart), and none holds child lines: the line gave none,
      // and every line that gives some takes them back when it goes.
      AnnotatedLines.push_back(buildLine(
          LineArena, Source,
          From != NoRecord ||
              (LinkedBy != 0 && (Source.builtIn() == LinkedBy ||
                                 BuiltOverSameTokens(Ref.Index, LinkedBy)))));
      AnnotatedLine &Line = *AnnotatedLines.back();
      // A line with nested lines gives their tokens child lines: it is
      // built whole in every run.
      Pooled.setBuiltIn(Line.ChildLines.empty() ? Building : 0);
      Line.MatchingLineIndex = Ref.matchingLineIndex();
      if (From != NoRecord) {
        LineAnnotation &Saved = Reusable[From];
        Line.Kind = LineKind(Saved.Kind);
        Line.MightBeFunctionDeclaration = Saved.MightBeFunctionDeclaration;
        Line.IsMultiVarDeclaration = Saved.IsMultiVarDeclaration;
        // Frozen flags only go up within a pass, the texts stay, and the
        // tokens are the same and hold no nested lines (see above): a line
        // settled then is settled now.
        Line.Settled = Saved.Settled;
        // The line is new: it has noted no roles of its own.
        if (Saved.HasRoleSpan) {
          RoleSpan &Span = RoleSpans.find(From)->second;
          if (Span.Size != 0) {
            Line.adoptLayoutRoles(RolesOf(Span));
            LiveRoles -= Span.Size;
            Span.Size = 0;
          }
        }
        Line.AnnotationReused = true;
        if (From != Ref.Index) {
          // What was kept is this line's now.
          Saved.Run = NoRecord;
          if (Front.Pool[From].level() != Source.level())
            Annotator.calculateIndentDepths(Line);
        }
      } else if (Keeps) {
        // A line logs a word per token and four after them, and a type read
        // ahead (rare) three more: when the rest of the run may not fit,
        // the log takes room for it at once rather than doubling.
        // A line whose own record is kept from the run before is reused,
        // and logs nothing; no other line's annotation takes its record
        // (each token stands in one line of a run).
        if (AnnotationInputs.capacity() - AnnotationInputs.size() <
            Source.size() + 4)
          reserveAnnotationInputs(
              ovra::ArrayRef<FrontEnd::LineRef>(Lines).drop_front(&Ref -
                                                                  Lines.data()),
              [&](unsigned Index) {
                return Run == 0 || Reusable[Index].Run != Run - 1;
              });
        const size_t Position = AnnotatedLines.size() - 1;
        noteAnnotationInputs(Line, Position);
        // Logged where the line may be kept: what annotation reads before
        // writing it, so that the check after the run asks only that.
        Annotator.annotate(Line, Line.ChildLines.empty() ? &AnnotationInputs
                                                         : nullptr);
        InputSpans[Position].Size =
            uint32_t(AnnotationInputs.size()) - InputSpans[Position].Begin;
      } else if (Annotate) {
        Annotator.annotate(Line);
      }
    }
    // The annotated lines hold all the analysis needs: release the run's
    // own lines now, so they are not kept through its analysis.
    if (!Front.KeepRuns) {
      Front.releaseLinesOf(Run, Lines);
      // A text of one run holds its pooled lines and its lines built at
      // once otherwise.
      if (Run + 1 == RunE)
        Front.releaseRuns();
    }

    std::pair<tooling::Replacements, unsigned> RunResult =
        analyze(Annotator, AnnotatedLines, Lexer);

    // Nested lines are built afresh in every run: such lines are annotated
    // again. The layout roles of a kept line stay on its tokens.
    if (Reuse && AnnotatedLines.size() == Lines.size()) {
      for (size_t I = 0, E = AnnotatedLines.size(); I < E; ++I) {
        AnnotatedLine &Line = *AnnotatedLines[I];
        // The joiner links a line's last token to the first token of a line
        // it merges into it; nothing reads that link after the run. A line
        // it merged another into ends in that line's token now, and one
        // merged into another is marked changed; every other line's last
        // token is left unlinked by its building, and is not touched.
        if (Line.LastToken != BuiltLast[I] || Line.MeasurementsChanged)
          BuiltLast[I]->Next = nullptr;
        if (!Keeps)
          continue;
        // Annotation reads some of what it writes itself (the types it
        // keeps, the types of tokens ahead, required breaks): a line whose
        // annotation changed them would come out otherwise next time.
        if (Line.RestAnnotatedApart ||
            !(InputsSettled ? Line.AnnotationInputsHeld
                            : annotationInputsHeld(Line, I)))
          continue;
        // The line joiner changes no word of those, and its changes to the
        // measurements are taken back.
        if (Line.MeasurementsChanged)
          Line.restoreMeasurements(*BuiltLast[I]);
        const unsigned Index = Lines[I].Index;
        LineAnnotation &Saved = Reusable[Index];
        // Written whole: the flags share a byte.
        LineAnnotation Record;
        Record.Run = Run;
        Record.Kind = uint8_t(Line.Kind);
        Record.MightBeFunctionDeclaration = Line.MightBeFunctionDeclaration;
        Record.IsMultiVarDeclaration = Line.IsMultiVarDeclaration;
        Record.Settled = Line.Settled;
        Record.HasRoleSpan = Saved.HasRoleSpan;
        Saved = Record;
        RoleSpan *Span =
            Saved.HasRoleSpan ? &RoleSpans.find(Index)->second : nullptr;
        if (Span && Span->Size != 0) {
          LiveRoles -= Span->Size;
          Span->Size = 0;
        }
        if (!Line.holdsLayoutRoles())
          continue;
        Line.collectLayoutRoleTokens(*BuiltLast[I], Roles);
        if (!Roles.empty()) {
          if (!Span) {
            Span = &RoleSpans[Index];
            Saved.HasRoleSpan = true;
          }
          // Mostly the roles the record held before, which stand in the
          // store still.
          if (Span->Begin + Roles.size() > KeptRoles.size() ||
              !std::equal(Roles.begin(), Roles.end(),
                          KeptRoles.begin() + Span->Begin)) {
            Span->Begin = unsigned(KeptRoles.size());
            KeptRoles.insert(KeptRoles.end(), Roles.begin(), Roles.end());
          }
          Span->Size = unsigned(Roles.size());
          LiveRoles += Roles.size();
          Line.handOverLayoutRoles();
        }
      }
    }

    // Destroys the lines in the order they were made.
    LineArena.DestroyAll();
    Front.LinksHeldBy = uint8_t(Building);

    // Saturating: a sum past the largest penalty must not wrap to a
    // small one.
    Penalty = RunResult.second > UINT32_MAX - Penalty
                  ? UINT32_MAX
                  : Penalty + RunResult.second;

    // A consistent set added edit by edit to an empty one stays the same.
    if (Result.empty()) {
      Result = std::move(RunResult.first);
      continue;
    }
    // Every run sees the text outside its own branches too, so a pass that
    // does not freeze what it has handled proposes the same edit again. An
    // edit already collected is skipped: adding an equal insertion would
    // double its text.
    ovra::SmallVector<const tooling::Replacement *, 16> Fresh;
    collectFreshEdits(Result, RunResult.first, Fresh);
    for (const tooling::Replacement *R : Fresh) {
      if (ovra::Error Err = Result.add(*R)) {
        reportRefused("", std::move(Err));
        ReleaseKeptRoles();
        Current = nullptr;
        return {tooling::Replacements(), 0};
      }
    }
  }
  ReleaseKeptRoles();
  Current = nullptr;
  // Moved: a copy of the whole set costs a node and two strings per edit.
  return {std::move(Result), Penalty};
}

} // namespace format
} // namespace tresk
