//===- Replacement.cpp - Text edits and conflict-free edit sets -----------===//

#include "Edits/Replacement.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "Edits/Rewriter.h"
#include "Foundation/Compiler.h"
#include "Foundation/raw_ostream.h"
#include "Lexer/Lexer.h"
#include "System/MemoryBuffer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>

using namespace tresk;
using namespace tresk::tooling;

char ReplacementError::ID = 0;

//===----------------------------------------------------------------------===//
// Replacement
//===----------------------------------------------------------------------===//

Replacement::Replacement(ovra::StringRef FilePath, unsigned Offset,
                         unsigned Length, ovra::StringRef ReplacementText)
    : FilePath(FilePath.str()), Offset(Offset), Length(Length),
      ReplacementText(ReplacementText.str()) {}

Replacement::Replacement(const SourceManager &Sources, SourceLocation Start,
                         unsigned Length, ovra::StringRef ReplacementText) {
  setFromSourceLocation(Sources, Start, Length, ReplacementText);
}

Replacement::Replacement(const SourceManager &Sources,
                         const CharSourceRange &Range,
                         ovra::StringRef ReplacementText,
                         const LangOptions &LangOpts) {
  setFromSourceRange(Sources, Range, ReplacementText, LangOpts);
}

void Replacement::setFromSourceLocation(const SourceManager &Sources,
                                        SourceLocation Start, unsigned Length,
                                        ovra::StringRef ReplacementText) {
  const std::pair<FileID, unsigned> DecomposedLocation =
      Sources.getDecomposedLoc(Start);
  const FileEntry *Entry =
      DecomposedLocation.first.isValid()
          ? Sources.getFileEntryForID(DecomposedLocation.first)
          : nullptr;
  this->FilePath = Entry ? Entry->getName().str() : std::string();
  this->Offset = DecomposedLocation.second;
  this->Length = Length;
  this->ReplacementText = ReplacementText.str();
}

void Replacement::setFromSourceRange(const SourceManager &Sources,
                                     const CharSourceRange &Range,
                                     ovra::StringRef ReplacementText,
                                     const LangOptions &LangOpts) {
  SourceLocation Start = Sources.getSpellingLoc(Range.getBegin());
  SourceLocation End = Sources.getSpellingLoc(Range.getEnd());
  std::pair<FileID, unsigned> StartLoc = Sources.getDecomposedLoc(Start);
  std::pair<FileID, unsigned> EndLoc = Sources.getDecomposedLoc(End);
  unsigned RangeLength = InvalidOffset;
  if (StartLoc.first == EndLoc.first) {
    RangeLength = EndLoc.second - StartLoc.second;
    if (Range.isTokenRange())
      RangeLength += Lexer::MeasureTokenLength(End, Sources, LangOpts);
  }
  setFromSourceLocation(Sources, Start, RangeLength, ReplacementText);
}

bool Replacement::apply(Rewriter &Rewrite) const {
  SourceManager &SM = Rewrite.getSourceMgr();
  const FileEntry *Entry =
      SM.getFileManager().getFile(FilePath, /*OpenFile=*/false,
                                  /*CacheFailure=*/true);
  if (!Entry)
    return false;

  FileID ID = SM.translateFile(Entry);
  if (ID.isInvalid())
    ID = SM.createFileID(Entry, SourceLocation(), SrcMgr::C_User);
  if (ID.isInvalid())
    return false;
  // Offsets past the file would wrap into the next entry's locations.
  if (uint64_t(Offset) + Length > SM.getFileIDSize(ID))
    return false;

  SourceLocation Start =
      SM.getLocForStartOfFile(ID).getLocWithOffset(static_cast<int>(Offset));
  // ReplaceText returns true on failure.
  return !Rewrite.ReplaceText(Start, Length, ReplacementText);
}

std::string Replacement::toString() const {
  std::string Result;
  ovra::raw_string_ostream Stream(Result);
  Stream << FilePath << ": " << Offset << ":+" << Length << ":\""
         << ReplacementText << "\"";
  Stream.flush();
  return Result;
}

/// Bytewise comparison with bytes as unsigned; a proper prefix is smaller.
static int compareBytes(ovra::StringRef LHS, ovra::StringRef RHS) {
  size_t Common = std::min(LHS.size(), RHS.size());
  if (Common) {
    // memcmp compares as unsigned char.
    if (int R = std::memcmp(LHS.data(), RHS.data(), Common))
      return R;
  }
  if (LHS.size() == RHS.size())
    return 0;
  return LHS.size() < RHS.size() ? -1 : 1;
}

bool tooling::operator<(const Replacement &LHS, const Replacement &RHS) {
  if (LHS.getOffset() != RHS.getOffset())
    return LHS.getOffset() < RHS.getOffset();
  if (LHS.getLength() != RHS.getLength())
    return LHS.getLength() < RHS.getLength();
  if (int C = compareBytes(LHS.getFilePath(), RHS.getFilePath()))
    return C < 0;
  return compareBytes(LHS.getReplacementText(), RHS.getReplacementText()) < 0;
}

bool tooling::operator==(const Replacement &LHS, const Replacement &RHS) {
  return LHS.getOffset() == RHS.getOffset() &&
         LHS.getLength() == RHS.getLength() &&
         LHS.getFilePath() == RHS.getFilePath() &&
         LHS.getReplacementText() == RHS.getReplacementText();
}

//===----------------------------------------------------------------------===//
// ReplacementError
//===----------------------------------------------------------------------===//

static const char *getReplacementErrString(replacement_error Err) {
  switch (Err) {
  case replacement_error::fail_to_apply:
    return "Failed to apply a replacement.";
  case replacement_error::wrong_file_path:
    return "The new replacement's file path is different from the file path "
           "of existing replacements";
  case replacement_error::overlap_conflict:
    return "The new replacement overlaps with an existing replacement.";
  case replacement_error::insert_conflict:
    return "The new insertion has the same insert location as an existing "
           "replacement.";
  }
  return "";
}

std::string ReplacementError::message() const {
  std::string Message = getReplacementErrString(Kind);
  if (NewReplacement.hasValue())
    Message += "\nNew replacement: " + NewReplacement->toString();
  if (ExistingReplacement.hasValue())
    Message += "\nExisting replacement: " + ExistingReplacement->toString();
  return Message;
}

void ReplacementError::log(ovra::raw_ostream &OS) const { OS << message(); }

//===----------------------------------------------------------------------===//
// ReplacementList
//===----------------------------------------------------------------------===//

namespace {

using Entry = ReplacementList::Entry;
using Chunk = ReplacementList::Chunk;

// Most sets hold a few edits: the first chunk and block start small. Blocks
// double up to a size whose allocation is rare next to the edits it holds.
constexpr unsigned FirstChunkEntries = 4;
constexpr size_t FirstBlockSlots = 4;
constexpr size_t LargestBlockSlots = 512;

bool entryLess(const Entry &E, const Replacement &R) {
  if (E.Offset != R.getOffset())
    return E.Offset < R.getOffset();
  if (E.Length != R.getLength())
    return E.Length < R.getLength();
  return *E.R < R;
}

bool lessThanEntry(const Replacement &R, const Entry &E) {
  if (R.getOffset() != E.Offset)
    return R.getOffset() < E.Offset;
  if (R.getLength() != E.Length)
    return R.getLength() < E.Length;
  return R < *E.R;
}

/// Makes room for one entry at Pos of a chunk with room.
Entry *openGap(Chunk *K, size_t Pos) {
  Entry *At = K->entries() + Pos;
  if (Pos != K->Size)
    std::memmove(At + 1, At, (K->Size - Pos) * sizeof(Entry));
  ++K->Size;
  return At;
}

/// Room for one more chunk in the list, doubling it when full.
void roomForOneChunk(std::vector<Chunk *> &Chunks) {
  if (Chunks.size() == Chunks.capacity())
    Chunks.reserve(2 * Chunks.size());
}

/// Room for More free slots, doubling: an exact reserve would copy all the
/// free slots again for each run of edits taken out.
void roomForFreeSlots(std::vector<void *> &FreeSlots, size_t More) {
  const size_t Needed = FreeSlots.size() + More;
  if (Needed > FreeSlots.capacity())
    FreeSlots.reserve(std::max(Needed, 2 * FreeSlots.capacity()));
}

} // namespace

Chunk *ReplacementList::newChunk(unsigned Capacity) {
  void *Memory = ::operator new(sizeof(Chunk) + Capacity * sizeof(Entry));
  Chunk *K = new (Memory) Chunk;
  K->Size = 0;
  K->Capacity = Capacity;
  return K;
}

ReplacementList::ReplacementList(const ReplacementList &RHS) {
  if (RHS.empty())
    return;
  // One block and full chunks, in order.
  Blocks.reserve(1);
  void *Block = ::operator new(RHS.Count * sizeof(Replacement));
  Blocks.push_back(Block);
  NextSlot = static_cast<Replacement *>(Block);
  BlockEnd = NextSlot + RHS.Count;
  // No destructor runs for a list under construction: what a copy that
  // runs out of memory made so far is freed here. The room for the chunks
  // is taken first, so that a chunk made is always held.
  try {
    Chunks.reserve((RHS.Count + ChunkSize - 1) / ChunkSize);
    for (const Chunk *From : RHS.Chunks) {
      for (const Entry *E = From->entries(), *End = E + From->Size; E != End;
           ++E) {
        if (Chunks.empty() || Chunks.back()->Size == ChunkSize)
          Chunks.push_back(newChunk(std::min(ChunkSize, RHS.Count - Count)));
        Replacement *Slot = new (NextSlot) Replacement(*E->R);
        ++NextSlot;
        Chunk *K = Chunks.back();
        K->entries()[K->Size++] = {Slot, E->Offset, E->Length};
        ++Count;
      }
    }
  } catch (...) {
    release();
    throw;
  }
}

ReplacementList::ReplacementList(ReplacementList &&RHS) noexcept {
  takeFrom(RHS);
}

ReplacementList &ReplacementList::operator=(const ReplacementList &RHS) {
  if (this != &RHS)
    *this = ReplacementList(RHS);
  return *this;
}

ReplacementList &ReplacementList::operator=(ReplacementList &&RHS) noexcept {
  if (this == &RHS)
    return *this;
  release();
  takeFrom(RHS);
  return *this;
}

// Takes RHS's storage into this list (which holds none) and leaves RHS empty.
void ReplacementList::takeFrom(ReplacementList &RHS) noexcept {
  Chunks = std::move(RHS.Chunks);
  Count = RHS.Count;
  Finger = RHS.Finger;
  Blocks = std::move(RHS.Blocks);
  NextSlot = RHS.NextSlot;
  BlockEnd = RHS.BlockEnd;
  FreeSlots = std::move(RHS.FreeSlots);
  RHS.Chunks.clear();
  RHS.Blocks.clear();
  RHS.FreeSlots.clear();
  RHS.Count = 0;
  RHS.Finger = 0;
  RHS.NextSlot = RHS.BlockEnd = nullptr;
}

void ReplacementList::release() {
  for (Chunk *K : Chunks) {
    for (Entry *E = K->entries(), *End = E + K->Size; E != End; ++E)
      E->R->~Replacement();
    ::operator delete(K);
  }
  for (void *Block : Blocks)
    ::operator delete(Block);
}

void ReplacementList::clear() {
  release();
  // Fresh lists: clear() would keep the room.
  std::vector<Chunk *>().swap(Chunks);
  std::vector<void *>().swap(Blocks);
  std::vector<void *>().swap(FreeSlots);
  Count = 0;
  Finger = 0;
  NextSlot = BlockEnd = nullptr;
}

void *ReplacementList::allocateSlot() {
  if (!FreeSlots.empty()) {
    void *Slot = FreeSlots.back();
    FreeSlots.pop_back();
    return Slot;
  }
  if (NextSlot == BlockEnd) {
    const size_t Slots =
        std::max(FirstBlockSlots, std::min(LargestBlockSlots, size_t(Count)));
    // Room before the block, so a failed push leaks nothing; doubled, as an
    // exact reserve would copy the whole list for every new block.
    if (Blocks.size() == Blocks.capacity())
      Blocks.reserve(std::max<size_t>(8, 2 * Blocks.size()));
    void *Block = ::operator new(Slots * sizeof(Replacement));
    Blocks.push_back(Block);
    NextSlot = static_cast<Replacement *>(Block);
    BlockEnd = NextSlot + Slots;
  }
  return NextSlot++;
}

ReplacementList::const_iterator ReplacementList::lowerBound(unsigned Offset) {
  // The first chunk whose last edit is at or after Offset holds it: mostly
  // the chunk of the last edit or the one after it.
  const size_t N = Chunks.size();
  auto Holds = [&](size_t C) {
    return Chunks[C]->back().Offset >= Offset &&
           (C == 0 || Chunks[C - 1]->back().Offset < Offset);
  };
  size_t C;
  if (Finger < N && Holds(Finger)) {
    C = Finger;
  } else if (Finger + 1 < N && Holds(Finger + 1)) {
    C = Finger + 1;
  } else {
    size_t Lo = 0, Hi = N;
    while (Lo < Hi) {
      size_t Mid = Lo + (Hi - Lo) / 2;
      if (Chunks[Mid]->back().Offset < Offset)
        Lo = Mid + 1;
      else
        Hi = Mid;
    }
    if (Lo == N)
      return end();
    C = Lo;
  }
  const Chunk *K = Chunks[C];
  const Entry *First = K->entries();
  const Entry *I = std::lower_bound(
      First, First + K->Size, Offset,
      [](const Entry &E, unsigned Offset) { return E.Offset < Offset; });
  return const_iterator(Chunks.data() + C, unsigned(I - First));
}

bool ReplacementList::findPlace(const_iterator Hint, const Replacement &R,
                                size_t &ChunkIndex, size_t &Pos) const {
  // The hint is right when R sorts strictly between its neighbours.
  auto EntryAt = [](const_iterator I) -> const Entry & {
    return (*I.C)->entries()[I.I];
  };
  if ((Hint == begin() || entryLess(EntryAt(std::prev(Hint)), R)) &&
      (Hint == end() || lessThanEntry(R, EntryAt(Hint)))) {
    ChunkIndex = indexOf(Hint);
    Pos = Hint.I;
    return true;
  }
  size_t Lo = 0, Hi = Chunks.size();
  while (Lo < Hi) {
    size_t Mid = Lo + (Hi - Lo) / 2;
    if (entryLess(Chunks[Mid]->back(), R))
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  ChunkIndex = Lo;
  Pos = 0;
  if (Lo == Chunks.size())
    return true;
  const Chunk *K = Chunks[Lo];
  const Entry *First = K->entries();
  const Entry *I = std::lower_bound(First, First + K->Size, R, entryLess);
  Pos = size_t(I - First);
  // Not less than R, and R not less than it: equal.
  return lessThanEntry(R, *I);
}

// Kept out of line, as it was before it took the catch: inlined, it makes
// the insert paths too large to be inlined where edits are added.
OVRA_ATTRIBUTE_NOINLINE void
ReplacementList::insertAt(size_t ChunkIndex, size_t Pos, Replacement *Slot) {
  try {
    placeAt(ChunkIndex, Pos, Slot);
  } catch (...) {
    // The edit made for the slot goes, and the slot is free again: it was
    // the block's last one, or taken from the free slots, which keep room.
    Slot->~Replacement();
    if (Slot + 1 == NextSlot)
      --NextSlot;
    else
      FreeSlots.push_back(Slot);
    throw;
  }
}

void ReplacementList::placeAt(size_t ChunkIndex, size_t Pos,
                              Replacement *Slot) {
  const Entry E{Slot, Slot->getOffset(), Slot->getLength()};
  // Chunks are allocated before anything changes, so running out of memory
  // leaves the list as it was.
  if (Chunks.empty()) {
    Chunks.reserve(1);
    Chunk *First = newChunk(FirstChunkEntries);
    Chunks.push_back(First);
    *openGap(First, 0) = E;
    Finger = 0;
    ++Count;
    return;
  }
  if (ChunkIndex == Chunks.size()) {
    ChunkIndex = Chunks.size() - 1;
    Pos = Chunks.back()->Size;
  }
  Chunk *K = Chunks[ChunkIndex];
  if (K->Size == K->Capacity && K->Capacity < ChunkSize) {
    // A chunk made small (a set's first, a copy's last) grows to full size.
    Chunk *Grown = newChunk(std::min(ChunkSize, 2 * K->Capacity));
    std::memcpy(Grown->entries(), K->entries(), K->Size * sizeof(Entry));
    Grown->Size = K->Size;
    ::operator delete(K);
    Chunks[ChunkIndex] = K = Grown;
  }
  if (K->Size < K->Capacity) {
    *openGap(K, Pos) = E;
  } else if (Pos == ChunkSize) {
    // After a full chunk: at the front of the next one when it has room,
    // else in a chunk of its own (edits added in order fill chunks up).
    Chunk *Next =
        ChunkIndex + 1 < Chunks.size() ? Chunks[ChunkIndex + 1] : nullptr;
    if (!Next || Next->Size == Next->Capacity) {
      roomForOneChunk(Chunks);
      Next = newChunk(ChunkSize);
      Chunks.insert(Chunks.begin() + std::ptrdiff_t(ChunkIndex + 1), Next);
    }
    *openGap(Next, 0) = E;
    ++ChunkIndex;
  } else {
    // A full chunk splits in halves.
    const unsigned Half = ChunkSize / 2;
    roomForOneChunk(Chunks);
    Chunk *Upper = newChunk(ChunkSize);
    std::memcpy(Upper->entries(), K->entries() + Half,
                (ChunkSize - Half) * sizeof(Entry));
    Upper->Size = ChunkSize - Half;
    K->Size = Half;
    Chunks.insert(Chunks.begin() + std::ptrdiff_t(ChunkIndex + 1), Upper);
    if (Pos <= Half) {
      *openGap(K, Pos) = E;
    } else {
      *openGap(Upper, Pos - Half) = E;
      ++ChunkIndex;
    }
  }
  Finger = ChunkIndex;
  ++Count;
}

void ReplacementList::erase(const_iterator First, const_iterator Last) {
  if (First == Last)
    return;
  // Room for the freed slots first: an edit destroyed and still in the
  // order would be destroyed again with the list.
  roomForFreeSlots(FreeSlots, size_t(std::distance(First, Last)));
  for (const_iterator I = First; I != Last; ++I) {
    Replacement *R = (*I.C)->entries()[I.I].R;
    R->~Replacement();
    FreeSlots.push_back(R);
    --Count;
  }
  size_t C = indexOf(First);
  const size_t LastC = indexOf(Last);
  // Takes out the entries from From up to To of chunk K.
  auto Cut = [](Chunk *K, size_t From, size_t To) {
    Entry *Es = K->entries();
    std::memmove(Es + From, Es + To, (K->Size - To) * sizeof(Entry));
    K->Size -= unsigned(To - From);
  };
  if (C == LastC) {
    Cut(Chunks[C], First.I, Last.I);
  } else {
    Cut(Chunks[C], First.I, Chunks[C]->Size);
    if (LastC < Chunks.size())
      Cut(Chunks[LastC], 0, Last.I);
    for (size_t I = C + 1; I != LastC; ++I)
      ::operator delete(Chunks[I]);
    Chunks.erase(Chunks.begin() + std::ptrdiff_t(C + 1),
                 Chunks.begin() + std::ptrdiff_t(LastC));
  }
  // No chunk is left empty, and one left small joins its neighbour, so
  // taking edits out never leaves many tiny chunks behind.
  if (Chunks[C]->Size == 0) {
    ::operator delete(Chunks[C]);
    Chunks.erase(Chunks.begin() + std::ptrdiff_t(C));
  } else {
    ++C;
  }
  if (C > 0 && C < Chunks.size() &&
      Chunks[C - 1]->Size + Chunks[C]->Size <= ChunkSize / 2 &&
      Chunks[C - 1]->Capacity == ChunkSize) {
    Chunk *Prev = Chunks[C - 1];
    std::memcpy(Prev->entries() + Prev->Size, Chunks[C]->entries(),
                Chunks[C]->Size * sizeof(Entry));
    Prev->Size += Chunks[C]->Size;
    ::operator delete(Chunks[C]);
    Chunks.erase(Chunks.begin() + std::ptrdiff_t(C));
  }
  Finger = 0;
}

void ReplacementList::replace(const_iterator First, const_iterator Last,
                              const ReplacementList &With) {
  assert(First != Last && "an empty run has no place");
  // The new edits go in before the run, and the run goes once they all
  // are in. Taking edits out allocates nothing once the free slots have
  // room for them, so a failure part-way takes out the new edits put in.
  const size_t RunSize = size_t(std::distance(First, Last));
  roomForFreeSlots(FreeSlots, RunSize + With.size());
  // Places count from the start of First's chunk. An edit goes in before
  // the run's first edit, so no chunk before the one it goes to changes:
  // the cursor (chunk C, starting at place Base) moves only forwards.
  const size_t FirstChunk = indexOf(First), Start = First.I;
  size_t C = FirstChunk, Base = 0;
  auto At = [&](size_t Place) {
    while (C != Chunks.size() && Place - Base >= Chunks[C]->Size)
      Base += Chunks[C++]->Size;
    return const_iterator(Chunks.data() + C, unsigned(Place - Base));
  };
  size_t Added = 0;
  try {
    for (const Replacement &R : With) {
      const const_iterator I = At(Start + Added);
      Replacement *Slot = new (allocateSlot()) Replacement(R);
      insertAt(indexOf(I), I.I, Slot);
      ++Added;
    }
  } catch (...) {
    C = FirstChunk;
    Base = 0;
    const const_iterator From = At(Start);
    erase(From, At(Start + Added));
    throw;
  }
  const const_iterator From = At(Start + Added);
  erase(From, At(Start + Added + RunSize));
}

bool ReplacementList::operator==(const ReplacementList &RHS) const {
  if (Count != RHS.Count)
    return false;
  const_iterator I = begin(), J = RHS.begin(), E = end();
  for (; I != E; ++I, ++J)
    if (*I != *J)
      return false;
  return true;
}

//===----------------------------------------------------------------------===//
// Replacements
//===----------------------------------------------------------------------===//

Replacement
Replacements::getReplacementInChangedCode(const Replacement &R) const {
  unsigned NewStart = getShiftedCodePosition(R.getOffset());
  unsigned NewEnd = getShiftedCodePosition(R.getOffset() + R.getLength());
  return Replacement(R.getFilePath(), NewStart, NewEnd - NewStart,
                     R.getReplacementText());
}

ovra::Error Replacements::add(const Replacement &R) { return addImpl(R); }

ovra::Error Replacements::add(Replacement &&R) { return addImpl(std::move(R)); }

// Kept out of line: the rare join inlined makes the paths that add edits
// in order too large for their own inlining.
OVRA_ATTRIBUTE_NOINLINE ovra::Error
Replacements::joinInsertion(const_iterator I, const Replacement &R) {
  // Two insertions at one place are fine only when their order does not
  // matter; then they become one.
  std::string RI = R.getReplacementText().str() + I->getReplacementText().str();
  std::string IR = I->getReplacementText().str() + R.getReplacementText().str();
  if (RI != IR)
    return ovra::make_error<ReplacementError>(
        replacement_error::insert_conflict, R, *I);
  // In I's place (same offset, no length): nothing to allocate, so
  // running out of memory cannot take I out.
  Replaces.assign(I, Replacement(R.getFilePath(), R.getOffset(), 0, RI));
  return ovra::Error::success();
}

template <typename ReplacementT>
ovra::Error Replacements::addImpl(ReplacementT &&R) {
  // Every edit of a set belongs to the first edit's file.
  if (!Replaces.empty() && R.getFilePath() != Replaces.front().getFilePath())
    return ovra::make_error<ReplacementError>(
        replacement_error::wrong_file_path, R, Replaces.front());

  // An edit at the invalid offset is kept without any check.
  if (R.getOffset() == Replacement::InvalidOffset) {
    Replaces.insert(std::forward<ReplacementT>(R));
    return ovra::Error::success();
  }

  // The first edit that starts at or after R's end. All paths are equal,
  // so this is the first element not smaller than (path, end, 0, "").
  unsigned End = R.getOffset() + R.getLength();
  // R sorts right before I unless it overlaps: I is a hint for inserting.
  // Edits mostly come in order: when the last edit starts before End, no
  // edit does at or after it, and the search is not needed.
  auto I = !Replaces.empty() && Replaces.lastOffset() < End
               ? Replaces.end()
               : Replaces.lowerBound(End);

  // The places are read from the order: the edits stored are reached only
  // where R meets one.
  if (I != Replaces.end() && I.offset() == R.getOffset()) {
    // Only an insertion at the start of I gets here.
    if (I.length() != 0) {
      Replaces.insert(I, std::forward<ReplacementT>(R));
      return ovra::Error::success();
    }
    return joinInsertion(I, R);
  }

  if (I == Replaces.begin()) {
    Replaces.insert(I, std::forward<ReplacementT>(R));
    return ovra::Error::success();
  }

  Range RRange(R.getOffset(), R.getLength());
  auto Last = std::prev(I);
  if (!Range(Last.offset(), Last.length()).overlapsWith(RRange)) {
    Replaces.insert(I, std::forward<ReplacementT>(R));
    return ovra::Error::success();
  }

  // The run of edits just before I that overlap R.
  auto First = Last;
  while (First != Replaces.begin()) {
    auto Prev = std::prev(First);
    if (!Range(Prev.offset(), Prev.length()).overlapsWith(RRange))
      break;
    First = Prev;
  }
  Replacements OverlapReplaces(First, I);
  ovra::ValueOrError<Replacements> Merged =
      OverlapReplaces.mergeIfOrderIndependent(R);
  if (!Merged)
    return Merged.takeError();
  Replaces.replace(First, I, Merged->Replaces);
  return ovra::Error::success();
}

Replacements Replacements::getCanonicalReplacements() const {
  std::vector<Replacement> NewReplaces;
  for (const Replacement &R : Replaces) {
    if (NewReplaces.empty() ||
        NewReplaces.back().getOffset() + NewReplaces.back().getLength() <
            R.getOffset()) {
      NewReplaces.push_back(R);
      continue;
    }
    const Replacement &Prev = NewReplaces.back();
    Replacement Joined(
        R.getFilePath(), Prev.getOffset(), Prev.getLength() + R.getLength(),
        Prev.getReplacementText().str() + R.getReplacementText().str());
    NewReplaces.back() = std::move(Joined);
  }
  return Replacements(NewReplaces.begin(), NewReplaces.end());
}

ovra::ValueOrError<Replacements>
Replacements::mergeIfOrderIndependent(const Replacement &R) const {
  Replacements Rs(R);
  // This set first, then R carried into its result...
  Replacements ShiftedR(getReplacementInChangedCode(R));
  // ...against R first, then this set carried into R's result.
  // Edits R swallows can land on one spot as insertions. A set would fold
  // equal ones into one and order the rest by text, hiding what applying
  // them after R really gives (and so accepting an edit whose order does
  // matter): join them in their own order instead. Carried positions never
  // decrease, so the list stays in set order.
  std::vector<Replacement> Shifted;
  for (const Replacement &Existing : Replaces) {
    Replacement Next = Rs.getReplacementInChangedCode(Existing);
    if (!Shifted.empty() && Shifted.back().getLength() == 0 &&
        Next.getLength() == 0 &&
        Shifted.back().getOffset() == Next.getOffset()) {
      Shifted.back() = Replacement(Next.getFilePath(), Next.getOffset(), 0,
                                   Shifted.back().getReplacementText().str() +
                                       Next.getReplacementText().str());
      continue;
    }
    Shifted.push_back(std::move(Next));
  }
  Replacements ShiftedReplaces(Shifted.begin(), Shifted.end());

  Replacements MergeShiftedR = merge(ShiftedR);
  Replacements MergeShiftedReplaces = Rs.merge(ShiftedReplaces);
  if (MergeShiftedR.getCanonicalReplacements() ==
      MergeShiftedReplaces.getCanonicalReplacements())
    return MergeShiftedR;
  return ovra::make_error<ReplacementError>(replacement_error::overlap_conflict,
                                            R, *Replaces.begin());
}

namespace {

/// One edit of a merged set under construction. It starts from an element
/// of either set and keeps taking the next element of the other set while
/// that one touches it. Offsets are in the unedited text. Most edits touch
/// none: the text is copied only once another edit joins.
class MergedReplacement {
public:
  /// R comes from the first set when FromFirst, else from the second; it
  /// must outlive this edit.
  MergedReplacement(const Replacement &R, bool FromFirst, int Delta)
      : NextIsSecond(FromFirst), FilePath(R.getFilePath()),
        Offset(FromFirst ? R.getOffset() : R.getOffset() + Delta),
        Length(R.getLength()), StartText(R.getReplacementText()) {
    int Growth = static_cast<int>(StartText.size() - Length);
    OwnDelta = FromFirst ? Delta : Delta + Growth;
    FirstGrowth = FromFirst ? Growth : 0;
  }

  bool nextIsSecond() const { return NextIsSecond; }

  /// Whether E (of the side this edit takes next) starts strictly after
  /// this edit, so it is not part of it; touching edits join.
  bool endsBefore(const Replacement &E) const {
    if (NextIsSecond)
      return uint64_t(Offset) + textSize() <
             uint64_t(unsigned(E.getOffset() + OwnDelta));
    return Offset + Length < E.getOffset();
  }

  void merge(const Replacement &E) {
    if (!Copied) {
      Tail.assign(StartText.data(), StartText.size());
      Copied = true;
    }
    ovra::StringRef EText = E.getReplacementText();
    if (NextIsSecond) {
      // E edits this edit's new text (or runs past its end).
      unsigned Start = E.getOffset() + OwnDelta;
      unsigned REnd = Start + E.getLength();
      unsigned End = Offset + static_cast<unsigned>(textSize());
      if (REnd > End) {
        Length += REnd - End;
        NextIsSecond = false;
      }
      // Edits of one set come in order, so the text before Start is final:
      // move it to Done instead of copying the whole text for every edit.
      size_t Rel = Start - Offset;
      if (Rel < Done.size()) {
        Tail = Done + Tail.substr(Pos);
        Done.clear();
        Pos = 0;
      }
      size_t Keep = std::min(Rel - Done.size(), Tail.size() - Pos);
      Done.append(Tail, Pos, Keep);
      Pos += Keep;
      Done.append(EText.data(), EText.size());
      size_t Skip = std::min<size_t>(REnd - Start, Tail.size() - Pos);
      Pos += Skip;
      OwnDelta += static_cast<int>(EText.size() - E.getLength());
    } else {
      // E is an edit of the unedited text that this edit's range reaches.
      unsigned End = Offset + Length;
      ovra::StringRef Rest = EText.substr(End - E.getOffset());
      Tail.append(Rest.data(), Rest.size());
      if (uint64_t(E.getOffset()) + EText.size() > End) {
        Length = E.getOffset() + E.getLength() - Offset;
        NextIsSecond = true;
      } else {
        Length += E.getLength() - static_cast<unsigned>(EText.size());
      }
      FirstGrowth += static_cast<int>(EText.size() - E.getLength());
    }
  }

  int firstGrowth() const { return FirstGrowth; }
  size_t textSize() const {
    return Copied ? Done.size() + Tail.size() - Pos : StartText.size();
  }

  bool isInsertion() const { return Length == 0; }
  unsigned offset() const { return Offset; }

  Replacement asReplacement() const {
    if (!Copied)
      return Replacement(FilePath, Offset, Length, StartText);
    return Replacement(FilePath, Offset, Length, Done + Tail.substr(Pos));
  }

  /// Appends this edit to a set whose elements all sort before it.
  template <typename SetT> void appendTo(SetT &Set) const {
    Set.insert(Set.end(), asReplacement());
  }

private:
  bool NextIsSecond;
  ovra::StringRef FilePath; // in the element it started from
  unsigned Offset;
  unsigned Length;
  // The text of the element it started from, until another edit joins.
  ovra::StringRef StartText;
  bool Copied = false;
  // Once copied, the new text is Done followed by Tail from Pos on.
  std::string Done;
  std::string Tail;
  size_t Pos = 0;
  int OwnDelta;
  int FirstGrowth;
};

} // namespace

Replacements Replacements::merge(const Replacements &ReplacesToMerge) const {
  if (empty())
    return ReplacesToMerge;
  if (ReplacesToMerge.empty())
    return *this;

  const ReplacementsImpl &First = Replaces;
  const ReplacementsImpl &Second = ReplacesToMerge.Replaces;
  // Added to an offset of Second to make it an offset of the unedited text.
  int Delta = 0;
  // The merged edits come in order, each appended to the set as it is
  // done. An insertion waits in Held, since the next edit may join it.
  Replacements Result;
  ovra::Optional<Replacement> Held;

  auto FirstI = First.begin(), SecondI = Second.begin();
  while (FirstI != First.end() || SecondI != Second.end()) {
    bool NextIsFirst =
        SecondI == Second.end() ||
        (FirstI != First.end() &&
         FirstI->getOffset() < unsigned(SecondI->getOffset() + Delta));
    MergedReplacement Merged(NextIsFirst ? *FirstI : *SecondI, NextIsFirst,
                             Delta);
    ++(NextIsFirst ? FirstI : SecondI);

    while (true) {
      auto &I = Merged.nextIsSecond() ? SecondI : FirstI;
      auto E = Merged.nextIsSecond() ? Second.end() : First.end();
      if (I == E || Merged.endsBefore(*I))
        break;
      Merged.merge(*I);
      ++I;
    }
    Delta -= Merged.firstGrowth();
    // The extension above follows one side only, so an edit of the other
    // side that starts where an insertion ended comes out as a second
    // insertion at the same offset. Within a set those would be ordered by
    // their texts (and equal ones folded into one), which loses or reorders
    // text: join them in the order they were made instead.
    if (Held && Merged.isInsertion() && Held->getOffset() == Merged.offset()) {
      Replacement Next = Merged.asReplacement();
      Held = Replacement(Held->getFilePath(), Next.getOffset(), 0,
                         Held->getReplacementText().str() +
                             Next.getReplacementText().str());
      continue;
    }
    if (Held) {
      Result.Replaces.insert(Result.Replaces.end(), std::move(*Held));
      Held.reset();
    }
    if (Merged.isInsertion())
      Held = Merged.asReplacement();
    else
      Merged.appendTo(Result.Replaces);
  }
  if (Held)
    Result.Replaces.insert(Result.Replaces.end(), std::move(*Held));
  return Result;
}

unsigned Replacements::getShiftedCodePosition(unsigned Position) const {
  unsigned Offset = 0;
  for (const Replacement &R : Replaces) {
    unsigned REnd = R.getOffset() + R.getLength();
    unsigned TextSize = static_cast<unsigned>(R.getReplacementText().size());
    if (REnd <= Position) {
      Offset += TextSize - R.getLength();
      continue;
    }
    if (R.getOffset() < Position && R.getOffset() + TextSize <= Position) {
      // Inside a replaced range that the new text does not reach: stick to
      // the last byte of the new text.
      Position = R.getOffset() + TextSize;
      if (TextSize > 0)
        --Position;
    }
    break;
  }
  return Position + Offset;
}

//===----------------------------------------------------------------------===//
// Ranges and application
//===----------------------------------------------------------------------===//

/// Sorted by offset then length, with overlapping or touching ranges
/// joined.
static std::vector<Range> combineAndSortRanges(std::vector<Range> Ranges) {
  std::sort(Ranges.begin(), Ranges.end(), [](const Range &L, const Range &R) {
    if (L.getOffset() != R.getOffset())
      return L.getOffset() < R.getOffset();
    return L.getLength() < R.getLength();
  });
  std::vector<Range> Result;
  for (const Range &R : Ranges) {
    if (Result.empty() ||
        Result.back().getOffset() + Result.back().getLength() < R.getOffset()) {
      Result.push_back(R);
      continue;
    }
    unsigned LastEnd = Result.back().getOffset() + Result.back().getLength();
    unsigned NewEnd = std::max(LastEnd, R.getOffset() + R.getLength());
    Result.back() =
        Range(Result.back().getOffset(), NewEnd - Result.back().getOffset());
  }
  return Result;
}

std::vector<Range> Replacements::getAffectedRanges() const {
  std::vector<Range> ChangedRanges;
  ChangedRanges.reserve(Replaces.size());
  unsigned Shift = 0;
  for (const Replacement &R : Replaces) {
    unsigned TextSize = static_cast<unsigned>(R.getReplacementText().size());
    ChangedRanges.push_back(Range(R.getOffset() + Shift, TextSize));
    Shift += TextSize - R.getLength();
  }
  return combineAndSortRanges(std::move(ChangedRanges));
}

std::vector<Range>
tooling::calculateRangesAfterReplacements(const Replacements &Replaces,
                                          const std::vector<Range> &Ranges) {
  std::vector<Range> MergedRanges = combineAndSortRanges(Ranges);
  if (Replaces.empty())
    return MergedRanges;
  // One range that holds every edit (a whole text, mostly) merges with
  // them into one edit over it: the range just grows by what they add.
  if (MergedRanges.size() == 1) {
    const Range Only = MergedRanges.front();
    const uint64_t End = uint64_t(Only.getOffset()) + Only.getLength();
    int64_t Growth = 0;
    bool Inside = true;
    for (const Replacement &R : Replaces) {
      if (R.getOffset() < Only.getOffset() ||
          uint64_t(R.getOffset()) + R.getLength() > End) {
        Inside = false;
        break;
      }
      Growth += int64_t(R.getReplacementText().size()) - R.getLength();
    }
    if (Inside)
      return {Range(Only.getOffset(), unsigned(Only.getLength() + Growth))};
  }
  // Each requested range becomes an edit of itself by blanks, so merging
  // carries it like any other edit.
  Replacements FakeReplaces;
  ovra::StringRef FilePath = Replaces.begin()->getFilePath();
  for (const Range &R : MergedRanges)
    ovra::consumeError(
        FakeReplaces.add(Replacement(FilePath, R.getOffset(), R.getLength(),
                                     std::string(R.getLength(), ' '))));
  return FakeReplaces.merge(Replaces).getAffectedRanges();
}

bool tooling::applyAllReplacements(const Replacements &Replaces,
                                   Rewriter &Rewrite) {
  bool Result = true;
  // Last first: the text after an edit moves, the text before it does not.
  for (auto I = Replaces.rbegin(), E = Replaces.rend(); I != E; ++I) {
    if (I->isApplicable())
      Result = I->apply(Rewrite) && Result;
    else
      Result = false;
  }
  return Result;
}

bool tooling::appliesInOrder(const Replacements &Replaces, size_t CodeSize) {
  uint64_t End = 0;
  for (const Replacement &R : Replaces) {
    if (R.getOffset() < End)
      return false;
    End = uint64_t(R.getOffset()) + R.getLength();
    if (End > CodeSize)
      return false;
  }
  return true;
}

void tooling::writeAppliedInOrder(ovra::StringRef Code,
                                  const Replacements &Replaces,
                                  ovra::raw_ostream &OS) {
  assert(appliesInOrder(Replaces, Code.size()) && "edits out of order");
  size_t Pos = 0;
  for (const Replacement &R : Replaces) {
    OS << Code.slice(Pos, R.getOffset()) << R.getReplacementText();
    Pos = size_t(R.getOffset()) + R.getLength();
  }
  OS << Code.substr(Pos);
}

ovra::ValueOrError<std::string>
tooling::applyAllReplacements(ovra::StringRef Code,
                              const Replacements &Replaces) {
  if (Replaces.empty())
    return Code.str();

  // A private world holding the text as the one in-memory file "<stdin>".
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> InMemoryFileSystem(
      new vfs::InMemoryFileSystem);
  FileManager Files(FileSystemOptions(), InMemoryFileSystem);
  DiagnosticsEngine Diagnostics(
      ovra::IntrusiveRefCntPtr<DiagnosticIDs>(new DiagnosticIDs),
      new DiagnosticOptions);
  SourceManager SourceMgr(Diagnostics, Files);
  Rewriter Rewrite(SourceMgr);
  InMemoryFileSystem->addFile(
      "<stdin>", 0,
      // The file system copies the bytes and ends them with a NUL, so Code
      // itself needs none.
      ovra::MemoryBuffer::getMemBuffer(Code, "<stdin>",
                                       /*RequiresNullTerminator=*/false));
  FileID ID = SourceMgr.createFileID(Files.getFile("<stdin>"), SourceLocation(),
                                     SrcMgr::C_User);
  for (auto I = Replaces.rbegin(), E = Replaces.rend(); I != E; ++I) {
    Replacement Replace("<stdin>", I->getOffset(), I->getLength(),
                        I->getReplacementText());
    if (!Replace.apply(Rewrite))
      return ovra::make_error<ReplacementError>(
          replacement_error::fail_to_apply, Replace);
  }
  return Rewrite.getRewrittenText(ID);
}
