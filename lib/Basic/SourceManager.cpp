//===- SourceManager.cpp - One offset space for all text under work -------===//

#include "Basic/SourceManager.h"
#include "Basic/Diagnostic.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManagerInternals.h"

#include "Foundation/SmallVector.h"
#include "System/FileSystem.h"
#include "System/Path.h"

#include <algorithm>
#include <cstring>

using namespace tresk;
using namespace tresk::SrcMgr;
using ovra::MemoryBuffer;
using ovra::StringRef;

//===----------------------------------------------------------------------===//
// ContentCache
//===----------------------------------------------------------------------===//

ContentCache::~ContentCache() {
  // Ownership is kept in BufferAndFlags next to the pointer: replaceBuffer records there whether
  // the buffer is borrowed. A borrowed buffer is not deleted here, so its owner has to release it.
  if (shouldFreeBuffer())
    delete getRawBuffer();
}

// Prefers the size of a loaded buffer to the size recorded for the file, since the two can differ
// when the file changed on disk. Nothing is loaded for the answer, so createFileIDImpl can ask for
// it before any text is read. With neither buffer nor file entry the size is 0.
int64_t ContentCache::getFullSize() const {
  if (const MemoryBuffer *B = getRawBuffer())
    return int64_t(B->getBufferSize());
  return ContentsEntry ? ContentsEntry->getSize() : 0;
}

void ContentCache::replaceBuffer(const MemoryBuffer *B, bool DoNotFree) {
  // Installing the current buffer again must not reach the delete below, which would free the
  // memory about to be stored. Only the ownership bit changes here; other bits stay as they are.
  if (B && B == getRawBuffer()) {
    BufferAndFlags = DoNotFree ? (BufferAndFlags | DoNotFreeFlag)
                               : (BufferAndFlags & ~uintptr_t(DoNotFreeFlag));
    return;
  }
  if (shouldFreeBuffer())
    delete getRawBuffer();
  BufferAndFlags = reinterpret_cast<uintptr_t>(B);
  // A null B gets no flag, so the whole word stays zero and reads as no buffer.
  if (DoNotFree && B)
    BufferAndFlags |= DoNotFreeFlag;
}

namespace {

// Length is stored because some marks contain zero bytes, at which a length taken from the C
// string would stop.
struct ByteOrderMark {
  const char *Bytes;
  unsigned Length;
  const char *Name;
};

// Longest marks first where they overlap (UTF-32 LE before UTF-16 LE).
const ByteOrderMark RejectedMarks[] = {
    {"\x00\x00\xFE\xFF", 4, "UTF-32 (BE)"},
    {"\xFF\xFE\x00\x00", 4, "UTF-32 (LE)"},
    {"\xFE\xFF", 2, "UTF-16 (BE)"},
    {"\xFF\xFE", 2, "UTF-16 (LE)"},
    {"\x2B\x2F\x76", 3, "UTF-7"},
    {"\xF7\x64\x4C", 3, "UTF-1"},
    {"\xDD\x73\x66\x73", 4, "UTF-EBCDIC"},
    {"\x0E\xFE\xFF", 3, "SDSU"},
    {"\xFB\xEE\x28", 3, "BOCU-1"},
    {"\x84\x31\x95\x33", 4, "GB-18030"},
};

/// Reports DiagID with two text arguments, or keeps it for later when
/// another diagnostic is being built.
void reportOrDelay(DiagnosticsEngine &Diag, SourceLocation Loc, unsigned DiagID,
                   StringRef Arg1, StringRef Arg2, unsigned NumArgs) {
  // The delayed form takes no location, so Loc is dropped on this path, and both arguments are
  // passed whatever NumArgs says.
  if (Diag.isDiagnosticInFlight()) {
    Diag.SetDelayedDiagnostic(DiagID, Arg1, Arg2);
    return;
  }
  DiagnosticBuilder DB = Diag.Report(Loc, DiagID);
  DB << Arg1;
  if (NumArgs > 1)
    DB << Arg2;
}

} // namespace

// Loads the text on first use and keeps it, so later calls return the same buffer and its recorded
// state without going to the file. With the filler in place after a failed open, the error is not
// reported again. Null comes back when there is neither buffer nor file entry, so callers have to
// test for it.
const MemoryBuffer *ContentCache::getBuffer(DiagnosticsEngine &Diag,
                                            const SourceManager &SM,
                                            SourceLocation Loc,
                                            bool *Invalid) const {
  if (getRawBuffer() || !ContentsEntry) {
    if (Invalid)
      *Invalid = isBufferInvalid();
    return getRawBuffer();
  }

  ovra::ErrorOr<std::unique_ptr<MemoryBuffer>> BufferOrError =
      SM.getFileManager().getBufferForFile(
          ContentsEntry, SM.userFilesAreVolatile() && !IsSystemFile,
          /*ShouldCloseOpenFile=*/true);

  // The cache is logically const: loading is a lazy fill.
  ContentCache *Self = const_cast<ContentCache *>(this);

  if (!BufferOrError) {
    // Stand in for the missing file with filler text of its recorded size,
    // so that positions into it stay inside a buffer.
    static const char Filler[] = "<<<MISSING SOURCE FILE>>>\n";
    // The literal's terminating NUL is left out of the period of 26 characters, so none ends up in
    // the repeated text. A recorded size of 30 gives the whole phrase followed by its first 4
    // characters.
    const size_t Period = sizeof(Filler) - 1;
    size_t Size = ContentsEntry->getSize() > 0
                      ? static_cast<size_t>(ContentsEntry->getSize())
                      : 0;
    std::unique_ptr<ovra::WritableMemoryBuffer> FillerBuf =
        ovra::WritableMemoryBuffer::getNewUninitMemBuffer(Size, "<invalid>");
    // When no buffer of the full size is to be had, an empty one is tried, so that callers still
    // get a buffer rather than null.
    if (!FillerBuf)
      FillerBuf =
          ovra::WritableMemoryBuffer::getNewUninitMemBuffer(0, "<invalid>");
    if (FillerBuf) {
      char *Ptr = FillerBuf->getBufferStart();
      for (size_t I = 0, E = FillerBuf->getBufferSize(); I != E; ++I)
        Ptr[I] = Filler[I % Period];
    }
    Self->replaceBuffer(FillerBuf.release());
    std::string Message = BufferOrError.getError().message();
    reportOrDelay(Diag, Loc, diag::err_cannot_open_file,
                  ContentsEntry->getName(), Message, 2);
    // Marked only after the buffer is installed, because replaceBuffer rewrites the whole of
    // BufferAndFlags and with it any flag set before.
    setInvalid();
    if (Invalid)
      *Invalid = true;
    return getRawBuffer();
  }

  Self->replaceBuffer(BufferOrError->release());
  const MemoryBuffer *Buffer = getRawBuffer();

  // A size other than the recorded one means the file changed after its entry was made. Offsets
  // were handed out from the recorded size, so the new text may not fit its slice of the offset
  // space; it is kept but marked invalid.
  if (Buffer->getBufferSize() !=
      static_cast<uint64_t>(ContentsEntry->getSize())) {
    reportOrDelay(Diag, Loc, diag::err_file_modified, ContentsEntry->getName(),
                  "", 1);
    setInvalid();
    if (Invalid)
      *Invalid = true;
    return Buffer;
  }

  StringRef BufStr = Buffer->getBuffer();
  // The first match ends the loop, so table order decides where one mark begins with another. The
  // refused text stays installed and is still returned; the invalid mark alone tells callers not
  // to read it as source.
  for (const ByteOrderMark &Mark : RejectedMarks) {
    if (!BufStr.startswith(StringRef(Mark.Bytes, Mark.Length)))
      continue;
    reportOrDelay(Diag, Loc, diag::err_unsupported_bom, Mark.Name,
                  ContentsEntry->getName(), 2);
    setInvalid();
    break;
  }

  if (Invalid)
    *Invalid = isBufferInvalid();
  return Buffer;
}

ExternalSLocEntrySource::~ExternalSLocEntrySource() = default;

//===----------------------------------------------------------------------===//
// Line-directive notes
//===----------------------------------------------------------------------===//

unsigned LineTableInfo::getLineTableFilenameID(StringRef Name) {
  // A new name gets the next free index, and FilenamesByID holds its key at that index, so an ID
  // is a plain vector index and equal names share one. The vector points at the map's own key, not
  // at Name, whose characters belong to the caller.
  auto Inserted = FilenameIDs.try_emplace(
      Name, static_cast<unsigned>(FilenamesByID.size()));
  if (Inserted.second)
    FilenamesByID.push_back(Inserted.first->getKeyData());
  return Inserted.first->second;
}

void LineTableInfo::AddLineNote(FileID FID, unsigned Offset, unsigned LineNo,
                                int FilenameID, unsigned EntryExit,
                                SrcMgr::CharacteristicKind FileKind) {
  // EntryExit is 0 for a plain line change, 1 for entering an included file and 2 for returning
  // from one. IncludeOffset says where in FID the file now in force was included, with 0 for no
  // inclusion. The rising offset order asserted below is what lets FindNearestLineEntry search by
  // bisection.
  std::vector<LineEntry> &Entries = LineEntries[FID];
  assert((Entries.empty() || Entries.back().FileOffset < Offset) &&
         "notes must be added in increasing offset order");

  unsigned IncludeOffset = 0;
  if (EntryExit == 0) {
    // A plain change stays at the include level of the note before it.
    IncludeOffset = Entries.empty() ? 0 : Entries.back().IncludeOffset;
  } else if (EntryExit == 1) {
    // The byte just before the note serves as the point of inclusion. A note at offset 41 gives
    // 40, so a later lookup at 40 finds what was in force before the entry.
    IncludeOffset = Offset - 1;
  } else if (EntryExit == 2) {
    // Leaving goes back one level by looking up the note in force where the current file was
    // entered. With a plain note at 10 and an entry at 41, whose include offset is 40, an exit at
    // 90 looks up 40, finds the note at 10 and takes over its include offset of 0.
    assert(!Entries.empty() && "leaving a file that has no notes");
    if (!Entries.empty())
      if (const LineEntry *Prev =
              FindNearestLineEntry(FID, Entries.back().IncludeOffset))
        IncludeOffset = Prev->IncludeOffset;
  }

  // An ID of -1 means the directive gave no name, so the previous note's name is kept. Without an
  // earlier note it stays -1, and getPresumedLoc then uses the file's own name.
  if (FilenameID == -1 && !Entries.empty())
    FilenameID = Entries.back().FilenameID;

  Entries.push_back(
      LineEntry::get(Offset, LineNo, FilenameID, FileKind, IncludeOffset));
}

const LineEntry *LineTableInfo::FindNearestLineEntry(FileID FID,
                                                     unsigned Offset) const {
  // The result points into the file's note vector, so it must not be held across another
  // AddLineNote for the same file.
  auto It = LineEntries.find(FID);
  if (It == LineEntries.end() || It->second.empty())
    return nullptr;
  const std::vector<LineEntry> &Entries = It->second;
  if (Entries.back().FileOffset <= Offset)
    return &Entries.back();
  // The search gives the first note past Offset, and the one before it is in force. With notes at
  // 10 and 41, offset 20 finds 41 and steps back to 10, while offset 5 finds the first note and
  // nothing applies yet.
  auto I = std::upper_bound(
      Entries.begin(), Entries.end(), Offset,
      [](unsigned O, const LineEntry &E) { return O < E.FileOffset; });
  if (I == Entries.begin())
    return nullptr;
  return &*--I;
}

//===----------------------------------------------------------------------===//
// SourceManager: construction and entries
//===----------------------------------------------------------------------===//

SourceManager::SourceManager(DiagnosticsEngine &Diag, FileManager &FileMgr,
                             bool UserFilesAreVolatile)
    : Diag(Diag), FileMgr(FileMgr), UserFilesAreVolatile(UserFilesAreVolatile) {
  // The tables need their sentinel before any lookup: getSLocEntry returns entry 0 for IDs that
  // name nothing, and getFileIDLocal relies on it to end its walk.
  clearIDTables();
  Diag.setSourceManager(this);
}

SourceManager::~SourceManager() {
  // An engine that outlives us must not keep a dangling pointer.
  if (Diag.hasSourceManager() && &Diag.getSourceManager() == this)
    Diag.setSourceManager(nullptr);
  LineTable.reset();
  // The content caches delete the buffers they own as the deque goes; the
  // fake content cache never owns the fake buffer.
}

// Drops the entries but keeps the content caches, so text already read is not read again. The
// remembered lookups have to go with the tables, because FileID numbers are handed out anew and
// would otherwise match different files.
void SourceManager::clearIDTables() {
  MainFileID = FileID();
  LocalSLocEntryTable.clear();
  LoadedSLocEntryTable.clear();
  SLocEntryLoaded.clear();
  LastLineNoFileIDQuery = FileID();
  LastLineNoContentCache = nullptr;
  LastFileIDLookup = FileID();
  IncludedLocMap.clear();
  IBTUCache.clear();
  IBTUCacheOverflow.clear();

  if (LineTable)
    LineTable->clear();

  // With the sentinel taking 0 and 1, the first file starts at offset 2, so no file position
  // encodes as 0, the invalid location.
  NextLocalOffset = 0;
  // Loaded entries grow downwards from bit 31, which is kept free to mark macro locations, while
  // local ones grow upwards. The create and allocate functions refuse requests that would make the
  // two ranges overlap.
  CurrentLoadedOffset = 1u << 31;
  // The sentinel entry 0 spans offsets 0 and 1.
  createExpansionLoc(SourceLocation(), SourceLocation(), SourceLocation(), 1);
}

ContentCache *SourceManager::getOrCreateContentCache(const FileEntry *FileEnt,
                                                     bool isSystemFile) {
  // There is one cache per FileEntry pointer, however often the file is included. isSystemFile
  // counts only on the call that creates the cache; later calls leave the flag alone.
  if (!FileEnt)
    return nullptr;
  ContentCache *&Entry = FileInfos[FileEnt];
  if (Entry)
    return Entry;
  // The storage is a deque, whose elements stay in place when it grows at the end, so the pointers
  // kept in FileInfos and in the entries remain good.
  ContentCacheStorage.emplace_back(FileEnt);
  Entry = &ContentCacheStorage.back();
  Entry->IsSystemFile = isSystemFile;
  return Entry;
}

// Unless DoNotFree is set, Buf is taken over and deleted as soon as its bytes are copied, so the
// caller must not touch it afterwards. If no copy can be made, Buf itself is installed with the
// ownership it came with. A null Buf yields a cache without text.
ContentCache *
SourceManager::createMemBufferContentCache(const MemoryBuffer *Buf,
                                           bool DoNotFree) {
  ContentCacheStorage.emplace_back();
  ContentCache *Entry = &ContentCacheStorage.back();
  MemBufferInfos.push_back(Entry);
  if (!Buf)
    return Entry;
  // Keep a NUL-terminated copy: nothing tells whether Buf has a NUL after
  // its bytes, and the lexer stops only at one.
  std::unique_ptr<MemoryBuffer> Copy = MemoryBuffer::getMemBufferCopy(
      Buf->getBuffer(), Buf->getBufferIdentifier());
  if (!Copy) {
    Entry->replaceBuffer(Buf, DoNotFree);
    return Entry;
  }
  if (!DoNotFree)
    delete Buf;
  Entry->replaceBuffer(Copy.release(), /*DoNotFree=*/false);
  return Entry;
}

FileID SourceManager::createFileID(const ContentCache *File,
                                   SourceLocation IncludePos,
                                   CharacteristicKind FileCharacter,
                                   int LoadedID, unsigned LoadedOffset) {
  if (!File)
    return FileID();
  return createFileIDImpl(File, IncludePos, FileCharacter, LoadedID,
                          LoadedOffset);
}

FileID SourceManager::createFileID(const FileEntry *SourceFile,
                                   SourceLocation IncludePos,
                                   CharacteristicKind FileCharacter,
                                   int LoadedID, unsigned LoadedOffset) {
  if (!SourceFile)
    return FileID();
  const ContentCache *IR =
      getOrCreateContentCache(SourceFile, isSystem(FileCharacter));
  return createFileIDImpl(IR, IncludePos, FileCharacter, LoadedID,
                          LoadedOffset);
}

FileID SourceManager::createFileID(std::unique_ptr<MemoryBuffer> Buffer,
                                   CharacteristicKind FileCharacter,
                                   int LoadedID, unsigned LoadedOffset,
                                   SourceLocation IncludeLoc) {
  if (!Buffer)
    return FileID();
  return createFileIDImpl(createMemBufferContentCache(std::move(Buffer)),
                          IncludeLoc, FileCharacter, LoadedID, LoadedOffset);
}

FileID SourceManager::createFileIDImpl(const ContentCache *File,
                                       SourceLocation IncludePos,
                                       CharacteristicKind FileCharacter,
                                       int LoadedID, unsigned LoadedOffset) {
  // A negative LoadedID fills a slot reserved by AllocateLoadedSLocEntries; any other value
  // appends a local entry and ignores LoadedOffset. An invalid FileID comes back when the slot
  // does not exist or the local space is full, so callers have to check the result.
  if (LoadedID < 0) {
    assert(LoadedID != -1 && "-1 names no entry");
    // Loaded IDs count down from -2, so -2 is index 0 and -5 is index 3.
    unsigned Index = static_cast<unsigned>(-LoadedID) - 2;
    if (LoadedID == -1 || Index >= LoadedSLocEntryTable.size())
      return FileID();
    LoadedSLocEntryTable[Index] = SLocEntry::get(
        LoadedOffset, FileInfo::get(IncludePos, File, FileCharacter));
    // From now on getSLocEntry takes the slot as it is instead of asking the external source.
    SLocEntryLoaded[Index] = true;
    return FileID::get(LoadedID);
  }
  // The size in full: one past 32 bits must be refused, not cut short.
  const uint64_t FileSize = uint64_t(std::max<int64_t>(File->getFullSize(), 0));
  // The local space must stay below the loaded one; refuse rather than wrap.
  if (uint64_t(NextLocalOffset) + FileSize + 1 > CurrentLoadedOffset)
    return FileID();
  LocalSLocEntryTable.push_back(SLocEntry::get(
      NextLocalOffset, FileInfo::get(IncludePos, File, FileCharacter)));
  // One offset more than the text is used up, so the end of a file has a location of its own and
  // even an empty file takes space. A first file of 10 bytes covers 2 to 11, its end is 12 and the
  // next entry starts at 13.
  NextLocalOffset += unsigned(FileSize) + 1;
  FileID FID = FileID::get(static_cast<int>(LocalSLocEntryTable.size() - 1));
  LastFileIDLookup = FID;
  return FID;
}

SourceLocation SourceManager::createExpansionLoc(
    SourceLocation SpellingLoc, SourceLocation ExpansionLocStart,
    SourceLocation ExpansionLocEnd, unsigned TokLength, int LoadedID,
    unsigned LoadedOffset) {
  ExpansionInfo Info =
      ExpansionInfo::create(SpellingLoc, ExpansionLocStart, ExpansionLocEnd);
  return createExpansionLocImpl(Info, TokLength, LoadedID, LoadedOffset);
}

SourceLocation
SourceManager::createMacroArgExpansionLoc(SourceLocation SpellingLoc,
                                          SourceLocation ExpansionLoc,
                                          unsigned TokLength) {
  ExpansionInfo Info =
      ExpansionInfo::createForMacroArg(SpellingLoc, ExpansionLoc);
  return createExpansionLocImpl(Info, TokLength, 0, 0);
}

SourceLocation SourceManager::createExpansionLocImpl(const ExpansionInfo &Info,
                                                     unsigned TokLength,
                                                     int LoadedID,
                                                     unsigned LoadedOffset) {
  // Follows the same slot and space rules as createFileIDImpl, but the result is the macro
  // location of the entry's first byte. An invalid location reports a missing slot or a full
  // space.
  if (LoadedID < 0) {
    unsigned Index = static_cast<unsigned>(-LoadedID) - 2;
    if (LoadedID == -1 || Index >= LoadedSLocEntryTable.size())
      return SourceLocation();
    LoadedSLocEntryTable[Index] = SLocEntry::get(LoadedOffset, Info);
    SLocEntryLoaded[Index] = true;
    return SourceLocation::getMacroLoc(LoadedOffset);
  }
  // Summed in 64 bits, so a huge TokLength cannot wrap around and pass the test.
  if (uint64_t(NextLocalOffset) + TokLength + 1 > CurrentLoadedOffset)
    return SourceLocation();
  LocalSLocEntryTable.push_back(SLocEntry::get(NextLocalOffset, Info));
  unsigned Start = NextLocalOffset;
  NextLocalOffset += TokLength + 1;
  return SourceLocation::getMacroLoc(Start);
}

// Reserves empty slots and TotalSize offsets just below the loaded range in use. The result pairs
// the lowest new ID with the lowest new offset, from which a caller can number upwards: three
// slots added to an empty table give -4, with -2 as the highest. A pair of zeros means there was
// no room.
std::pair<int, unsigned>
SourceManager::AllocateLoadedSLocEntries(unsigned NumSLocEntries,
                                         unsigned TotalSize) {
  // The local range never passes the loaded one, so this difference cannot wrap, as a sum with
  // TotalSize could.
  if (TotalSize > CurrentLoadedOffset - NextLocalOffset)
    return {0, 0};
  LoadedSLocEntryTable.resize(LoadedSLocEntryTable.size() + NumSLocEntries);
  SLocEntryLoaded.resize(LoadedSLocEntryTable.size());
  CurrentLoadedOffset -= TotalSize;
  int ID = -static_cast<int>(LoadedSLocEntryTable.size()) - 1;
  return {ID, CurrentLoadedOffset};
}

void SourceManager::setNumCreatedFIDsForFileID(FileID FID, unsigned NumFIDs) {
  int ID = FID.getOpaqueValue();
  // The count goes to local file entries only; loaded and unknown IDs return here, and an
  // expansion entry is left alone below.
  if (ID <= 0 || static_cast<unsigned>(ID) >= LocalSLocEntryTable.size())
    return;
  SLocEntry &Entry = LocalSLocEntryTable[ID];
  if (Entry.isFile())
    Entry.getFileMutable().setNumCreatedFIDs(NumFIDs);
}

//===----------------------------------------------------------------------===//
// Finding entries
//===----------------------------------------------------------------------===//

const SLocEntry &SourceManager::getSLocEntry(FileID FID, bool *Invalid) const {
  // Invalid is written only on failure, so callers must start it at false. An ID that names no
  // entry yields entry 0, which is an expansion, so callers check the flag or isFile before asking
  // for file data.
  int ID = FID.getOpaqueValue();
  if (ID > 0 && static_cast<unsigned>(ID) < LocalSLocEntryTable.size())
    return LocalSLocEntryTable[ID];
  if (ID < -1) {
    unsigned Index = static_cast<unsigned>(-ID) - 2;
    if (Index < LoadedSLocEntryTable.size()) {
      // Loaded slots are filled on demand, so this const lookup can change the table.
      if (!SLocEntryLoaded[Index])
        return loadSLocEntry(Index, Invalid);
      return LoadedSLocEntryTable[Index];
    }
  }
  // 0, -1, and IDs naming no allocated entry.
  if (Invalid)
    *Invalid = true;
  return LocalSLocEntryTable[0];
}

const SLocEntry &SourceManager::loadSLocEntry(unsigned Index,
                                              bool *Invalid) const {
  assert(Index < LoadedSLocEntryTable.size() && "invalid loaded index");
  // A true result from ReadSLocEntry means failure, as does having no external source at all.
  bool Failed = !ExternalSLocEntries || ExternalSLocEntries->ReadSLocEntry(
                                            -static_cast<int>(Index) - 2);
  if (Failed) {
    if (Invalid)
      *Invalid = true;
    // The source may have filled the slot before it failed, and that entry is then kept. Otherwise
    // a file entry with fake content goes in at offset 0, which the bisection in getFileIDLoaded
    // takes as a failed load. The loaded bit stays false, so the next lookup tries again.
    if (!SLocEntryLoaded[Index])
      LoadedSLocEntryTable[Index] = SLocEntry::get(
          0, FileInfo::get(SourceLocation(), getFakeContentCacheForRecovery(),
                           C_User));
  }
  return LoadedSLocEntryTable[Index];
}

unsigned SourceManager::getNextEntryOffset(FileID FID) const {
  // The start of the following entry is also the exclusive end of this one. Loaded entries follow
  // each other by rising ID: after -4 comes -3 at a higher offset, and after -2 the space ends at
  // bit 31.
  int ID = FID.getOpaqueValue();
  if (ID >= 0) {
    if (static_cast<unsigned>(ID) + 1 >= LocalSLocEntryTable.size())
      return NextLocalOffset;
    return LocalSLocEntryTable[ID + 1].getOffset();
  }
  if (ID == -2)
    return 1u << 31;
  return getSLocEntry(FileID::get(ID + 1)).getOffset();
}

bool SourceManager::isOffsetInFileID(FileID FID, unsigned SLocOffset) const {
  int ID = FID.getOpaqueValue();
  if (ID == -1)
    return false;
  const SLocEntry &Entry = getSLocEntry(FID);
  if (SLocOffset < Entry.getOffset())
    return false;
  if (ID == -2)
    return true;
  return SLocOffset < getNextEntryOffset(FID);
}

FileID SourceManager::getFileIDSlow(unsigned SLocOffset) const {
  if (!SLocOffset)
    return FileID();
  // Offsets in the gap between the two ranges belong to no entry; they go on to the loaded search,
  // which answers them with an invalid FileID.
  if (SLocOffset < NextLocalOffset)
    return getFileIDLocal(SLocOffset);
  return getFileIDLoaded(SLocOffset);
}

FileID SourceManager::getFileIDLocal(unsigned SLocOffset) const {
  // Start at the last looked-up entry when it starts at or after the offset
  // (the answer then lies before it), else at the end of the table.
  const SLocEntry *Begin = LocalSLocEntryTable.data();
  // The walk steps back before it looks, so it relies on the offset not lying in the last
  // looked-up entry itself.
  const SLocEntry *I;
  int LastID = LastFileIDLookup.getOpaqueValue();
  if (LastID < 0 ||
      static_cast<unsigned>(LastID) >= LocalSLocEntryTable.size() ||
      LocalSLocEntryTable[LastID].getOffset() < SLocOffset)
    I = Begin + LocalSLocEntryTable.size();
  else
    I = Begin + LastID;

  // Nearby queries are common: probe a few entries back before searching.
  unsigned NumProbes = 0;
  while (true) {
    // Entry 0 starts at offset 0, so the walk finds a match before it can run off the front.
    --I;
    if (I->getOffset() <= SLocOffset) {
      FileID Res = FileID::get(static_cast<int>(I - Begin));
      // Expansions are not remembered, so lookups of macro locations leave the last file in place
      // for the next query.
      if (!I->isExpansion())
        LastFileIDLookup = Res;
      return Res;
    }
    if (++NumProbes == 8)
      break;
  }

  // Entry GreaterIndex starts above the offset and entry LessIndex at or below it throughout. Once
  // they are neighbours, say 5 and 4, the middle is 4; as entry 5 starts above the offset, the
  // containment test succeeds and the loop ends.
  unsigned GreaterIndex = static_cast<unsigned>(I - Begin);
  unsigned LessIndex = 0;
  while (true) {
    unsigned MiddleIndex = (GreaterIndex - LessIndex) / 2 + LessIndex;
    unsigned MidOffset = LocalSLocEntryTable[MiddleIndex].getOffset();
    if (MidOffset > SLocOffset) {
      GreaterIndex = MiddleIndex;
      continue;
    }
    FileID Res = FileID::get(static_cast<int>(MiddleIndex));
    if (isOffsetInFileID(Res, SLocOffset)) {
      if (!LocalSLocEntryTable[MiddleIndex].isExpansion())
        LastFileIDLookup = Res;
      return Res;
    }
    LessIndex = MiddleIndex;
  }
}

FileID SourceManager::getFileIDLoaded(unsigned SLocOffset) const {
  if (SLocOffset < CurrentLoadedOffset)
    return FileID();

  // Loaded entries are stored with decreasing offsets. Start after the last
  // looked-up loaded entry when it starts at or above the offset.
  const unsigned Size = static_cast<unsigned>(LoadedSLocEntryTable.size());
  // Index 0 is ID -2, the entry with the highest offset, so without a usable hint the walk starts
  // at the top of the space and goes down.
  unsigned I = 0;
  int LastID = LastFileIDLookup.getOpaqueValue();
  if (LastID < -1) {
    unsigned LastIndex = static_cast<unsigned>(-LastID) - 2;
    if (LastIndex < Size &&
        getLoadedSLocEntry(LastIndex).getOffset() >= SLocOffset)
      I = LastIndex + 1;
  }

  auto Answer = [this](unsigned Index) {
    FileID Res = FileID::get(-static_cast<int>(Index) - 2);
    if (!getLoadedSLocEntry(Index).isExpansion())
      LastFileIDLookup = Res;
    return Res;
  };

  // Offsets fall as the index rises, so the walk stops at the first entry that starts at or below
  // the offset. Each probe may load an entry from the external source.
  for (unsigned NumProbes = 0; NumProbes < 8 && I < Size; ++NumProbes, ++I)
    if (getLoadedSLocEntry(I).getOffset() <= SLocOffset)
      return Answer(I);

  // Entries in [Greater, Less) are searched; those before Greater start
  // above the offset.
  unsigned GreaterIndex = I;
  unsigned LessIndex = Size;
  // The order is the reverse of the local table: a middle entry above the offset rules out itself
  // and the indexes before it.
  while (GreaterIndex < LessIndex) {
    unsigned MiddleIndex = (LessIndex - GreaterIndex) / 2 + GreaterIndex;
    const SLocEntry &E = getLoadedSLocEntry(MiddleIndex);
    if (E.getOffset() == 0)
      return FileID(); // an entry that could not be loaded
    if (E.getOffset() > SLocOffset) {
      GreaterIndex = MiddleIndex + 1;
      continue;
    }
    if (isOffsetInFileID(FileID::get(-static_cast<int>(MiddleIndex) - 2),
                         SLocOffset))
      return Answer(MiddleIndex);
    LessIndex = MiddleIndex;
  }
  return FileID();
}

std::pair<FileID, unsigned>
SourceManager::getDecomposedLoc(SourceLocation Loc) const {
  // Macro locations are not followed here: the pair names the expansion entry itself and the
  // offset inside it.
  FileID FID = getFileID(Loc);
  bool Invalid = false;
  const SLocEntry &E = getSLocEntry(FID, &Invalid);
  if (Invalid)
    return {FileID(), 0};
  return {FID, Loc.getOffset() - E.getOffset()};
}

std::pair<FileID, unsigned>
SourceManager::getDecomposedExpansionLoc(SourceLocation Loc) const {
  FileID FID = getFileID(Loc);
  bool Invalid = false;
  const SLocEntry *E = &getSLocEntry(FID, &Invalid);
  if (Invalid)
    return {FileID(), 0};
  unsigned Offset = Loc.getOffset() - E->getOffset();
  // A file location is its own expansion point, so the walk through the entries is needed for
  // macro locations alone.
  if (Loc.isFileID() || !E->isExpansion())
    return {FID, Offset};
  return getDecomposedExpansionLocSlowCase(E);
}

std::pair<FileID, unsigned>
SourceManager::getDecomposedSpellingLoc(SourceLocation Loc) const {
  FileID FID = getFileID(Loc);
  bool Invalid = false;
  const SLocEntry *E = &getSLocEntry(FID, &Invalid);
  if (Invalid)
    return {FileID(), 0};
  unsigned Offset = Loc.getOffset() - E->getOffset();
  if (Loc.isFileID() || !E->isExpansion())
    return {FID, Offset};
  return getDecomposedSpellingLocSlowCase(E, Offset);
}

std::pair<FileID, unsigned>
SourceManager::getDecomposedExpansionLocSlowCase(const SLocEntry *E) const {
  FileID FID;
  SourceLocation Loc;
  unsigned Offset;
  do {
    // The offset inside the expansion is dropped at each level, because its tokens share the one
    // position where the macro was used.
    Loc = E->getExpansion().getExpansionLocStart();
    FID = getFileID(Loc);
    bool Invalid = false;
    E = &getSLocEntry(FID, &Invalid);
    if (Invalid)
      return {FileID(), 0};
    Offset = Loc.getOffset() - E->getOffset();
  } while (!Loc.isFileID() && E->isExpansion());
  return {FID, Offset};
}

std::pair<FileID, unsigned>
SourceManager::getDecomposedSpellingLocSlowCase(const SLocEntry *E,
                                                unsigned Offset) const {
  FileID FID;
  SourceLocation Loc;
  do {
    // Unlike in the expansion walk, the offset is carried along, because the entry's bytes match
    // those at the spelling location one to one. Offset 3 in an entry spelled at file offset 40
    // leads to 43, and nested entries repeat the step until a file is reached.
    Loc = E->getExpansion().getSpellingLoc().getLocWithOffset(
        static_cast<int>(Offset));
    FID = getFileID(Loc);
    bool Invalid = false;
    E = &getSLocEntry(FID, &Invalid);
    if (Invalid)
      return {FileID(), 0};
    Offset = Loc.getOffset() - E->getOffset();
  } while (!Loc.isFileID() && E->isExpansion());
  return {FID, Offset};
}

SourceLocation SourceManager::getStartLocOfFile(FileID FID) const {
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(FID, &Invalid);
  if (Invalid || !Entry.isFile())
    return SourceLocation();
  return SourceLocation::getFileLoc(Entry.getOffset());
}

SourceLocation SourceManager::getLocForEndOfFile(FileID FID) const {
  SourceLocation Start = getStartLocOfFile(FID);
  if (Start.isInvalid())
    return Start;
  // This is the spare offset behind the text, one past the last byte, and it still maps back to
  // FID.
  return Start.getLocWithOffset(static_cast<int>(getFileIDSize(FID)));
}

const FileEntry *SourceManager::getFileEntryOf(FileID FID) const {
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(FID, &Invalid);
  if (Invalid || !Entry.isFile())
    return nullptr;
  const ContentCache *Content = Entry.getFile().getContentCache();
  return Content ? Content->OrigEntry : nullptr;
}

unsigned SourceManager::getFileIDSize(FileID FID) const {
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(FID, &Invalid);
  if (Invalid)
    return 0;
  // Takes off the spare offset that a local entry was given, which leaves the file size or token
  // length it was created with.
  return getNextEntryOffset(FID) - Entry.getOffset() - 1;
}

// Tries the main file, then the local and the loaded table by index, so a file with several
// entries gives the first one met. The scans compare FileEntry pointers, and going through the
// loaded table may pull entries in from the external source.
FileID SourceManager::translateFile(const FileEntry *SourceFile) const {
  if (!SourceFile)
    return FileID();

  if (MainFileID.isValid()) {
    bool Invalid = false;
    const SLocEntry &MainSLoc = getSLocEntry(MainFileID, &Invalid);
    if (Invalid)
      return FileID();
    if (MainSLoc.isFile()) {
      const ContentCache *MainCC = MainSLoc.getFile().getContentCache();
      if (MainCC && MainCC->OrigEntry) {
        if (MainCC->OrigEntry == SourceFile)
          return MainFileID;
        StringRef MainName = MainCC->OrigEntry->getName();
        StringRef Name = SourceFile->getName();
        // Two FileEntry objects can name one file on disk, for example through a link. The file
        // system is asked only when the last path parts agree, so a link under another name does
        // not match here. getUniqueID returns an error code, hence the negations.
        if (ovra::sys::path::filename(MainName) ==
            ovra::sys::path::filename(Name)) {
          ovra::sys::fs::UniqueID MainID, ID;
          if (!ovra::sys::fs::getUniqueID(MainName, MainID) &&
              !ovra::sys::fs::getUniqueID(Name, ID) && MainID == ID)
            return MainFileID;
        }
      }
    }
  }

  for (unsigned I = 0, N = local_sloc_entry_size(); I != N; ++I) {
    const SLocEntry &E = LocalSLocEntryTable[I];
    if (E.isFile() && E.getFile().getContentCache() &&
        E.getFile().getContentCache()->OrigEntry == SourceFile)
      return FileID::get(static_cast<int>(I));
  }
  for (unsigned I = 0, N = loaded_sloc_entry_size(); I != N; ++I) {
    const SLocEntry &E = getLoadedSLocEntry(I);
    if (E.isFile() && E.getFile().getContentCache() &&
        E.getFile().getContentCache()->OrigEntry == SourceFile)
      return FileID::get(-static_cast<int>(I) - 2);
  }
  return FileID();
}

//===----------------------------------------------------------------------===//
// Buffers and text
//===----------------------------------------------------------------------===//

const MemoryBuffer *SourceManager::getFakeBufferForRecovery() const {
  if (!FakeBufferForRecovery)
    FakeBufferForRecovery =
        MemoryBuffer::getMemBuffer("<<<INVALID BUFFER>>", "");
  return FakeBufferForRecovery.get();
}

const ContentCache *SourceManager::getFakeContentCacheForRecovery() const {
  if (!FakeContentCacheForRecovery) {
    FakeContentCacheForRecovery.reset(new ContentCache());
    // Borrowed, because the manager owns the fake buffer through its own pointer and a second
    // owner would free it twice.
    FakeContentCacheForRecovery->replaceBuffer(getFakeBufferForRecovery(),
                                               /*DoNotFree=*/true);
  }
  return FakeContentCacheForRecovery.get();
}

const MemoryBuffer *SourceManager::getBuffer(FileID FID, SourceLocation Loc,
                                             bool *Invalid) const {
  // Callers can use the result without a null test: where FID is no file or its cache yields no
  // buffer, they get the shared fake one. A real buffer may still come with Invalid set, such as
  // the filler for a missing file.
  bool MyInvalid = false;
  const SLocEntry &Entry = getSLocEntry(FID, &MyInvalid);
  const ContentCache *Content = MyInvalid || !Entry.isFile()
                                    ? nullptr
                                    : Entry.getFile().getContentCache();
  if (Content) {
    const MemoryBuffer *Buf = Content->getBuffer(Diag, *this, Loc, Invalid);
    if (Buf)
      return Buf;
  }
  if (Invalid)
    *Invalid = true;
  return getFakeBufferForRecovery();
}

StringRef SourceManager::getBufferData(FileID FID, bool *Invalid) const {
  bool MyInvalid = false;
  const MemoryBuffer *Buf = getBuffer(FID, &MyInvalid);
  if (Invalid)
    *Invalid = MyInvalid;
  // Even an existing buffer is withheld when it is marked invalid, so filler or refused text does
  // not reach callers through this method; getBuffer does return it.
  if (MyInvalid)
    return "<<<<<INVALID SOURCE LOCATION>>>>>";
  return Buf->getBuffer();
}

const char *SourceManager::getCharacterData(SourceLocation SL,
                                            bool *Invalid) const {
  // For a macro location this leads to the characters the token was spelled with, not to the macro
  // name at the place of use.
  std::pair<FileID, unsigned> LocInfo = getDecomposedSpellingLoc(SL);
  bool CharDataInvalid = false;
  const SLocEntry &Entry = getSLocEntry(LocInfo.first, &CharDataInvalid);
  const ContentCache *Content = CharDataInvalid || !Entry.isFile()
                                    ? nullptr
                                    : Entry.getFile().getContentCache();
  const MemoryBuffer *Buffer =
      Content
          ? Content->getBuffer(Diag, *this, SourceLocation(), &CharDataInvalid)
          : nullptr;
  if (!Buffer) {
    if (Invalid)
      *Invalid = true;
    return "<<<<INVALID BUFFER>>>>";
  }
  if (Invalid)
    *Invalid = CharDataInvalid;
  // An invalid buffer may be shorter than the offset, so its start is returned instead of a
  // pointer that could lie outside it.
  if (CharDataInvalid)
    return Buffer->getBufferStart();
  return Buffer->getBufferStart() + LocInfo.second;
}

StringRef SourceManager::getBufferName(SourceLocation Loc,
                                       bool *Invalid) const {
  if (Loc.isInvalid()) {
    if (Invalid)
      *Invalid = true;
    return "<invalid loc>";
  }
  if (Invalid)
    *Invalid = false;
  // The location is not expanded first. A macro location finds an expansion entry, which has no
  // text of its own, so it gets the fake buffer's name and a set flag.
  return getBuffer(getFileID(Loc), Invalid)->getBufferIdentifier();
}

CharacteristicKind
SourceManager::getFileCharacteristic(SourceLocation Loc) const {
  std::pair<FileID, unsigned> LocInfo = getDecomposedExpansionLoc(Loc);
  bool Invalid = false;
  const SLocEntry &SEntry = getSLocEntry(LocInfo.first, &Invalid);
  if (Invalid || !SEntry.isFile())
    return C_User;
  const FileInfo &FI = SEntry.getFile();
  // Line notes can change the kind in the middle of a file, as when preprocessed text enters and
  // leaves a system header. Before the first note the file's own kind applies.
  if (!FI.hasLineDirectives() || !LineTable)
    return FI.getFileCharacteristic();
  const LineEntry *Entry =
      LineTable->FindNearestLineEntry(LocInfo.first, LocInfo.second);
  return Entry ? Entry->FileKind : FI.getFileCharacteristic();
}

bool SourceManager::isInMainFile(SourceLocation Loc) const {
  if (Loc.isInvalid())
    return false;
  std::pair<FileID, unsigned> LocInfo = getDecomposedExpansionLoc(Loc);
  bool Invalid = false;
  const SLocEntry &SEntry = getSLocEntry(LocInfo.first, &Invalid);
  if (Invalid || !SEntry.isFile())
    return false;
  const FileInfo &FI = SEntry.getFile();
  // In preprocessed text an included file's lines sit in the same entry as the main file's. A
  // nonzero IncludeOffset shows that such a stretch is in force at this position.
  if (FI.hasLineDirectives() && LineTable) {
    const LineEntry *Entry =
        LineTable->FindNearestLineEntry(LocInfo.first, LocInfo.second);
    if (Entry && Entry->IncludeOffset)
      return false;
  }
  // The test is for a file that was included from nowhere. MainFileID is not consulted, so other
  // entries without an include location count as well.
  return FI.getIncludeLoc().isInvalid();
}

//===----------------------------------------------------------------------===//
// Expansion and spelling walks
//===----------------------------------------------------------------------===//

SourceLocation
SourceManager::getExpansionLocSlowCase(SourceLocation Loc) const {
  // Each round goes one expansion outwards, so a macro used inside another macro's body ends at
  // the outermost use, in a file.
  do {
    const SLocEntry &E = getSLocEntry(getFileID(Loc));
    // A macro location outside every expansion entry is malformed; stop.
    if (!E.isExpansion())
      return SourceLocation();
    Loc = E.getExpansion().getExpansionLocStart();
  } while (!Loc.isFileID());
  return Loc;
}

SourceLocation SourceManager::getSpellingLocSlowCase(SourceLocation Loc) const {
  do {
    std::pair<FileID, unsigned> LocInfo = getDecomposedLoc(Loc);
    const SLocEntry &E = getSLocEntry(LocInfo.first);
    if (!E.isExpansion())
      return SourceLocation();
    Loc = E.getExpansion().getSpellingLoc().getLocWithOffset(
        static_cast<int>(LocInfo.second));
  } while (!Loc.isFileID());
  return Loc;
}

std::pair<SourceLocation, SourceLocation>
SourceManager::getImmediateExpansionRange(SourceLocation Loc) const {
  const SLocEntry &E = getSLocEntry(getFileID(Loc));
  if (!E.isExpansion())
    return {Loc, Loc};
  return E.getExpansion().getExpansionLocRange();
}

std::pair<SourceLocation, SourceLocation>
SourceManager::getExpansionRange(SourceLocation Loc) const {
  if (Loc.isFileID())
    return {Loc, Loc};
  std::pair<SourceLocation, SourceLocation> Res =
      getImmediateExpansionRange(Loc);
  // The two ends are followed separately, since the start and the end of a range may themselves
  // lie in different expansions. The first loop keeps taking starts, the second ends.
  while (!Res.first.isFileID())
    Res.first = getImmediateExpansionRange(Res.first).first;
  while (!Res.second.isFileID())
    Res.second = getImmediateExpansionRange(Res.second).second;
  return Res;
}

bool SourceManager::isMacroArgExpansion(SourceLocation Loc) const {
  if (!Loc.isMacroID())
    return false;
  const SLocEntry &E = getSLocEntry(getFileID(Loc));
  return E.isExpansion() && E.getExpansion().isMacroArgExpansion();
}

bool SourceManager::isAtEndOfImmediateMacroExpansion(
    SourceLocation Loc, SourceLocation *MacroEnd) const {
  FileID FID = getFileID(Loc);
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(FID, &Invalid);
  if (Invalid || !Entry.isExpansion())
    return false;

  // Still inside the entry's slice (its spare offset excluded).
  unsigned NextOffsetInEntry = Loc.getOffset() + 1 - Entry.getOffset();
  // For an entry at offset 100 made for 3 bytes the size is 3: offset 101 gives 2 and is inside,
  // offset 102 gives 3 and is at the end.
  if (NextOffsetInEntry < getFileIDSize(FID))
    return false;

  const ExpansionInfo &Exp = Entry.getExpansion();
  // One macro argument may be spread over neighbouring entries that share an expansion start. Only
  // the last of them can be at the argument's end, so the following entry is checked, if there is
  // one: the newest local entry and ID -2 have none.
  if (Exp.isMacroArgExpansion()) {
    int ID = FID.getOpaqueValue();
    bool HasFollower =
        ID >= 0 ? static_cast<unsigned>(ID) + 1 < LocalSLocEntryTable.size()
                : ID < -2;
    if (HasFollower) {
      bool NextInvalid = false;
      const SLocEntry &Next = getSLocEntry(FileID::get(ID + 1), &NextInvalid);
      if (!NextInvalid && Next.isExpansion() &&
          Next.getExpansion().getExpansionLocStart() ==
              Exp.getExpansionLocStart())
        return false;
    }
  }

  if (MacroEnd)
    *MacroEnd = Exp.getExpansionLocEnd();
  return true;
}

//===----------------------------------------------------------------------===//
// Lines and columns
//===----------------------------------------------------------------------===//

bool SourceManager::computeLineNumbers(const ContentCache *Content) const {
  bool Invalid = false;
  const MemoryBuffer *Buffer =
      Content->getBuffer(Diag, *this, SourceLocation(), &Invalid);
  if (Invalid || !Buffer)
    return false;

  // The scan is bounded by the size, so it never depends on the NUL after
  // the buffer; a NUL inside the text is an ordinary byte.
  const unsigned char *Buf =
      reinterpret_cast<const unsigned char *>(Buffer->getBufferStart());
  const size_t Size = Buffer->getBufferSize();
  // Holds the offset at which each line starts. The bytes a, CR, LF, b, LF give 0, 3 and 5, where
  // the last is the empty line behind the final break.
  std::vector<unsigned> LineOffsets;
  LineOffsets.reserve(Size / 32 + 2);
  // This first start is there even for an empty file, so an empty SourceLineCache means not
  // computed yet, which is what the callers test.
  LineOffsets.push_back(0);
  size_t I = 0;
  while (I < Size) {
    unsigned char C = Buf[I];
    // Most bytes are above '\r'; test that first.
    if (C > '\r' || (C != '\n' && C != '\r')) {
      ++I;
      continue;
    }
    // CR LF and LF CR are one break; LF LF and CR CR are two.
    if (I + 1 < Size && (Buf[I + 1] == '\n' || Buf[I + 1] == '\r') &&
        Buf[I + 1] != C)
      ++I;
    ++I;
    LineOffsets.push_back(static_cast<unsigned>(I));
  }
  LineOffsets.shrink_to_fit();
  Content->SourceLineCache = std::move(LineOffsets);
  return true;
}

unsigned SourceManager::getLineNumber(FileID FID, unsigned FilePos,
                                      bool *Invalid) const {
  // An invalid FID has to stop here. After clearIDTables the remembered query is invalid as well,
  // so the comparison below would match and pick up a null content cache.
  if (FID.isInvalid()) {
    if (Invalid)
      *Invalid = true;
    return 1;
  }

  const ContentCache *Content;
  if (LastLineNoFileIDQuery == FID) {
    Content = LastLineNoContentCache;
  } else {
    bool MyInvalid = false;
    const SLocEntry &Entry = getSLocEntry(FID, &MyInvalid);
    if (MyInvalid || !Entry.isFile() || !Entry.getFile().getContentCache()) {
      if (Invalid)
        *Invalid = true;
      return 1;
    }
    Content = Entry.getFile().getContentCache();
  }

  if (Content->SourceLineCache.empty() && !computeLineNumbers(Content)) {
    if (Invalid)
      *Invalid = true;
    return 1;
  }
  if (Invalid)
    *Invalid = false;

  const unsigned *Start = Content->SourceLineCache.data();
  const unsigned *First = Start;
  const unsigned *Last = Start + Content->getNumLines();
  unsigned QueriedFilePos = FilePos + 1;

  // Nearby, increasing queries are the common case: narrow the search with
  // the previous answer before the binary search.
  if (LastLineNoFileIDQuery == FID) {
    // Moving forward, the answer cannot lie before the last line found, so the search starts
    // there. The looks 5, 10 and 20 lines ahead then set the upper end; further away the whole
    // rest is searched.
    if (QueriedFilePos >= LastLineNoFilePos) {
      First = Start + LastLineNoResult - 1;
      if (First + 5 < Last) {
        // Last may leave out the entry just tested, because lower_bound returns the end of its
        // range when no element fits, and that end is then the right answer.
        if (First[5] > QueriedFilePos)
          Last = First + 5;
        else if (First + 10 < Last) {
          if (First[10] > QueriedFilePos)
            Last = First + 10;
          else if (First + 20 < Last) {
            if (First[20] > QueriedFilePos)
              Last = First + 20;
          }
        }
      }
    } else if (LastLineNoResult < Content->getNumLines()) {
      // Moving backward, the previous result is the highest possible index; one is added because
      // Last is exclusive.
      Last = Start + LastLineNoResult + 1;
    }
  }

  const unsigned *Pos = std::lower_bound(First, Last, QueriedFilePos);
  unsigned LineNo = static_cast<unsigned>(Pos - Start);

  // getColumnNumber reads this remembered answer too, so both methods depend on these four fields
  // being updated together.
  LastLineNoFileIDQuery = FID;
  LastLineNoContentCache = Content;
  LastLineNoFilePos = QueriedFilePos;
  LastLineNoResult = LineNo;
  return LineNo;
}

unsigned SourceManager::getColumnNumber(FileID FID, unsigned FilePos,
                                        bool *Invalid) const {
  bool MyInvalid = false;
  const MemoryBuffer *Buf = getBuffer(FID, &MyInvalid);
  if (Invalid)
    *Invalid = MyInvalid;
  if (MyInvalid)
    return 1;

  // A position equal to the size is accepted, so the end of the file has a column too.
  if (FilePos > Buf->getBufferSize()) {
    if (Invalid)
      *Invalid = true;
    return 1;
  }

  const char *Data = Buf->getBufferStart();
  // The last line looked up need not hold FilePos, so its range is tested below. When that was the
  // final line of the file, there is no next start to read and the plain walk further down is
  // used.
  if (LastLineNoFileIDQuery == FID && LastLineNoContentCache &&
      !LastLineNoContentCache->SourceLineCache.empty() &&
      LastLineNoResult < LastLineNoContentCache->getNumLines()) {
    const unsigned *SLC = LastLineNoContentCache->SourceLineCache.data();
    unsigned LineStart = SLC[LastLineNoResult - 1];
    unsigned LineEnd = SLC[LastLineNoResult];
    if (FilePos >= LineStart && FilePos < LineEnd) {
      // At the second byte of a two-byte break, count from the first.
      if (FilePos + 1 == LineEnd && FilePos > LineStart &&
          (Data[FilePos - 1] == '\r' || Data[FilePos - 1] == '\n'))
        --FilePos;
      // For the bytes a, b, CR, LF the first line spans 0 to 4. Position 3, the LF, was moved back
      // to 2 above, so it gets column 3, the same as the CR.
      return FilePos - LineStart + 1;
    }
  }

  // Without a usable line entry, walk back to the previous break. LineStart is tested before the
  // read, so the walk does not go in front of the buffer.
  unsigned LineStart = FilePos;
  while (LineStart && Data[LineStart - 1] != '\n' &&
         Data[LineStart - 1] != '\r')
    --LineStart;
  return FilePos - LineStart + 1;
}

namespace {
using DecomposeFn =
    std::pair<FileID, unsigned> (SourceManager::*)(SourceLocation) const;
using MeasureFn = unsigned (SourceManager::*)(FileID, unsigned, bool *) const;

// The line or column of a location's spelling or expansion position; an
// invalid location is 0 with the flag set.
unsigned lineOrColumnOf(const SourceManager &SM, SourceLocation Loc,
                        bool *Invalid, DecomposeFn Decompose,
                        MeasureFn Measure) {
  if (Loc.isInvalid()) {
    if (Invalid)
      *Invalid = true;
    return 0;
  }
  if (Invalid)
    *Invalid = false;
  // Decompose selects the spelling or the expansion position and Measure the line or the column.
  // Measure writes the flag again, so a failure there replaces the false set above.
  std::pair<FileID, unsigned> LocInfo = (SM.*Decompose)(Loc);
  return (SM.*Measure)(LocInfo.first, LocInfo.second, Invalid);
}
} // namespace

unsigned SourceManager::getSpellingLineNumber(SourceLocation Loc,
                                              bool *Invalid) const {
  return lineOrColumnOf(*this, Loc, Invalid,
                        &SourceManager::getDecomposedSpellingLoc,
                        &SourceManager::getLineNumber);
}

unsigned SourceManager::getSpellingColumnNumber(SourceLocation Loc,
                                                bool *Invalid) const {
  return lineOrColumnOf(*this, Loc, Invalid,
                        &SourceManager::getDecomposedSpellingLoc,
                        &SourceManager::getColumnNumber);
}

// Counts physical lines of the file; line directives play no part here, unlike in getPresumedLoc.
unsigned SourceManager::getExpansionLineNumber(SourceLocation Loc,
                                               bool *Invalid) const {
  return lineOrColumnOf(*this, Loc, Invalid,
                        &SourceManager::getDecomposedExpansionLoc,
                        &SourceManager::getLineNumber);
}

unsigned SourceManager::getExpansionColumnNumber(SourceLocation Loc,
                                                 bool *Invalid) const {
  return lineOrColumnOf(*this, Loc, Invalid,
                        &SourceManager::getDecomposedExpansionLoc,
                        &SourceManager::getColumnNumber);
}

SourceLocation SourceManager::translateLineCol(FileID FID, unsigned Line,
                                               unsigned Col) const {
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(FID, &Invalid);
  if (Invalid || !Entry.isFile())
    return SourceLocation();

  // Lines and columns count from 1; 0 is read as 1 rather than indexing
  // before the table.
  if (Line == 0)
    Line = 1;
  if (Col == 0)
    Col = 1;

  SourceLocation FileLoc = SourceLocation::getFileLoc(Entry.getOffset());
  // The start of a file needs no text, so this case neither loads the buffer nor fails when the
  // file cannot be read.
  if (Line == 1 && Col == 1)
    return FileLoc;

  const ContentCache *Content = Entry.getFile().getContentCache();
  if (!Content)
    return SourceLocation();
  // Computing the line table also loads the text, so the raw buffer may be fetched only after this
  // step.
  if (Content->SourceLineCache.empty() && !computeLineNumbers(Content))
    return SourceLocation();
  const MemoryBuffer *Buffer = Content->getRawBuffer();
  if (!Buffer)
    return SourceLocation();

  unsigned Size = static_cast<unsigned>(Buffer->getBufferSize());
  // Lines past the end are clamped to the last byte of the file rather than refused.
  if (Line > Content->getNumLines())
    return FileLoc.getLocWithOffset(Size ? static_cast<int>(Size - 1) : 0);

  unsigned FilePos = Content->SourceLineCache[Line - 1];
  const char *Buf = Buffer->getBufferStart() + FilePos;
  unsigned BufLength = Size - FilePos;
  // A file that ends in a line break has an empty last line. Its start is returned here, because
  // BufLength - 1 below would wrap around.
  if (BufLength == 0)
    return FileLoc.getLocWithOffset(static_cast<int>(FilePos));

  unsigned I = 0;
  while (I < BufLength - 1 && I < Col - 1 && Buf[I] != '\n' && Buf[I] != '\r')
    ++I;
  return FileLoc.getLocWithOffset(static_cast<int>(FilePos + I));
}

//===----------------------------------------------------------------------===//
// Line-directive notes and presumed positions
//===----------------------------------------------------------------------===//

LineTableInfo &SourceManager::getLineTable() {
  // Created by the first name or note. The position queries test LineTable for null instead of
  // calling this, so they do not create it.
  if (!LineTable)
    LineTable.reset(new LineTableInfo());
  return *LineTable;
}

unsigned SourceManager::getLineTableFilenameID(StringRef Name) {
  return getLineTable().getLineTableFilenameID(Name);
}

void SourceManager::AddLineNote(SourceLocation Loc, unsigned LineNo,
                                int FilenameID, bool IsFileEntry,
                                bool IsFileExit, CharacteristicKind FileKind) {
  // A note belongs to a file, so a macro location is moved to its expansion point first. The flag
  // set below is what makes getPresumedLoc, getFileCharacteristic and isInMainFile look at the
  // notes. Notes of one file have to be added in rising offset order.
  std::pair<FileID, unsigned> LocInfo = getDecomposedExpansionLoc(Loc);
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(LocInfo.first, &Invalid);
  if (Invalid || !Entry.isFile())
    return;
  // The entry lives in one of our tables; the bit is part of our state.
  const_cast<SLocEntry &>(Entry).getFileMutable().setHasLineDirectives();

  unsigned EntryExit = IsFileEntry ? 1 : IsFileExit ? 2 : 0;
  getLineTable().AddLineNote(LocInfo.first, LocInfo.second, LineNo, FilenameID,
                             EntryExit, FileKind);
}

// Builds the position to show to users from the expansion point, then adjusts it by the line note
// in force if UseLineDirectives is set. An invalid result means that there is no file or that its
// text is marked invalid. The name is kept as a pointer, not copied, so the result must not
// outlive the manager.
PresumedPosition SourceManager::getPresumedLoc(SourceLocation Loc,
                                               bool UseLineDirectives) const {
  if (Loc.isInvalid())
    return PresumedPosition();

  std::pair<FileID, unsigned> LocInfo = getDecomposedExpansionLoc(Loc);
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(LocInfo.first, &Invalid);
  if (Invalid || !Entry.isFile())
    return PresumedPosition();

  const FileInfo &FI = Entry.getFile();
  const ContentCache *C = FI.getContentCache();
  if (!C)
    return PresumedPosition();

  // Both kinds of name are NUL-terminated: entry names are cache keys,
  // buffer identifiers are stored with a NUL.
  const char *Filename;
  if (C->OrigEntry) {
    Filename = C->OrigEntry->getName().data();
  } else {
    const MemoryBuffer *Buf = C->getBuffer(Diag, *this);
    Filename = Buf ? Buf->getBufferIdentifier().data() : "";
  }

  unsigned LineNo = getLineNumber(LocInfo.first, LocInfo.second, &Invalid);
  if (Invalid)
    return PresumedPosition();
  // Asked right after the line of the same position, so the column can use the line start that
  // getLineNumber has just remembered.
  unsigned ColNo = getColumnNumber(LocInfo.first, LocInfo.second, &Invalid);
  if (Invalid)
    return PresumedPosition();

  SourceLocation IncludeLoc = FI.getIncludeLoc();

  if (UseLineDirectives && FI.hasLineDirectives() && LineTable) {
    if (const LineEntry *Note =
            LineTable->FindNearestLineEntry(LocInfo.first, LocInfo.second)) {
      if (Note->FilenameID != -1)
        Filename =
            LineTable->getFilename(static_cast<unsigned>(Note->FilenameID));
      unsigned MarkerLineNo = getLineNumber(LocInfo.first, Note->FileOffset);
      LineNo = Note->LineNo + (LineNo - MarkerLineNo - 1);
      // The offset is relative to this same file, so the include point lies in the text that holds
      // the note and replaces the entry's own include location.
      if (Note->IncludeOffset)
        IncludeLoc =
            getStartLocOfFile(LocInfo.first)
                .getLocWithOffset(static_cast<int>(Note->IncludeOffset));
    }
  }

  return PresumedPosition(Filename, LineNo, ColNo, IncludeLoc);
}

//===----------------------------------------------------------------------===//
// Include order
//===----------------------------------------------------------------------===//

std::pair<FileID, unsigned>
SourceManager::getDecomposedIncludedLoc(FileID FID) const {
  if (FID.isInvalid())
    return {FileID(), 0};

  // Only this one insertion happens before the reference is last used, so
  // no rehash can move the value under it.
  auto Inserted = IncludedLocMap.try_emplace(
      FID.getOpaqueValue(), std::pair<FileID, unsigned>(FileID(), 0));
  std::pair<FileID, unsigned> &DecompLoc = Inserted.first->second;
  if (!Inserted.second)
    return DecompLoc;

  // One step up leads to the include location of a file or to the start of the expansion for a
  // macro entry. An invalid FileID marks the top of the chain and stays in the map as well, so
  // entries without a parent are not examined again.
  bool Invalid = false;
  const SLocEntry &Entry = getSLocEntry(FID, &Invalid);
  if (!Invalid) {
    SourceLocation UpperLoc = Entry.isExpansion()
                                  ? Entry.getExpansion().getExpansionLocStart()
                                  : Entry.getFile().getIncludeLoc();
    if (UpperLoc.isValid())
      DecompLoc = getDecomposedLoc(UpperLoc);
  }
  return DecompLoc;
}

InBeforeInTUCacheEntry &SourceManager::getInBeforeInTUCache(FileID LFID,
                                                            FileID RFID) const {
  std::pair<int, int> Key(LFID.getOpaqueValue(), RFID.getOpaqueValue());
  auto It = IBTUCache.find(Key);
  if (It != IBTUCache.end())
    return It->second;
  // Once the map is full, further pairs share the single overflow slot, so a caller must check
  // that the slot belongs to its pair before using the result.
  if (IBTUCache.size() < MaxInBeforeInTUCacheEntries)
    return IBTUCache[Key];
  return IBTUCacheOverflow;
}

// The first part of the result says whether both positions share an include tree, the second
// whether the left one comes first. On a cache miss the arguments are moved up their chains;
// without a common file both end at the top, and isBeforeInTranslationUnit then compares those
// outermost files.
std::pair<bool, bool> SourceManager::isInTheSameTranslationUnit(
    std::pair<FileID, unsigned> &LOffs,
    std::pair<FileID, unsigned> &ROffs) const {
  if (LOffs.first == ROffs.first)
    return {true, LOffs.second < ROffs.second};

  InBeforeInTUCacheEntry &Cache =
      getInBeforeInTUCache(LOffs.first, ROffs.first);
  if (Cache.isCacheValid(LOffs.first, ROffs.first))
    return {true, Cache.getCachedResult(LOffs.second, ROffs.second)};

  Cache.setQueryFIDs(LOffs.first, ROffs.first, LOffs.first < ROffs.first);

  // The left side's include chain. Chains are as deep as the include
  // nesting, so a small vector searched linearly serves.
  ovra::SmallVector<std::pair<FileID, unsigned>, 16> LChain;
  auto FindInChain =
      [&LChain](FileID FID) -> const std::pair<FileID, unsigned> * {
    for (const auto &Link : LChain)
      if (Link.first == FID)
        return &Link;
    return nullptr;
  };
  // Each link holds a file and the place in it from which the link before was included or
  // expanded. Meeting the right side's file ends the climb early.
  while (true) {
    if (!FindInChain(LOffs.first))
      LChain.push_back(LOffs);
    if (LOffs.first == ROffs.first)
      break;
    std::pair<FileID, unsigned> Upper = getDecomposedIncludedLoc(LOffs.first);
    if (Upper.first.isInvalid())
      break;
    LOffs = Upper;
  }

  // The first file on the right side's way up that is also in the left chain is the nearest common
  // one. If the left file is included at offset 10 of the main file and the right one at 30, both
  // sides end in the main file, leaving 10 and 30 to compare.
  while (true) {
    if (const std::pair<FileID, unsigned> *Link = FindInChain(ROffs.first)) {
      LOffs = *Link;
      break;
    }
    std::pair<FileID, unsigned> Upper = getDecomposedIncludedLoc(ROffs.first);
    if (Upper.first.isInvalid())
      break;
    ROffs = Upper;
  }

  if (LOffs.first == ROffs.first) {
    Cache.setCommonLoc(LOffs.first, LOffs.second, ROffs.second);
    return {true, Cache.getCachedResult(LOffs.second, ROffs.second)};
  }
  // setQueryFIDs has already claimed the slot for this pair, so it is cleared to keep a later
  // query from taking it for a finished result.
  Cache.clear();
  return {false, false};
}

bool SourceManager::isBeforeInTranslationUnit(SourceLocation LHS,
                                              SourceLocation RHS) const {
  if (LHS == RHS)
    return false;

  std::pair<FileID, unsigned> LOffs = getDecomposedLoc(LHS);
  std::pair<FileID, unsigned> ROffs = getDecomposedLoc(RHS);
  // An invalid location sorts before a valid one, and of two invalid ones neither is before the
  // other.
  if (LOffs.first.isInvalid() || ROffs.first.isInvalid())
    return LOffs.first.isInvalid() && !ROffs.first.isInvalid();

  std::pair<bool, bool> InSameTU = isInTheSameTranslationUnit(LOffs, ROffs);
  if (InSameTU.first)
    return InSameTU.second;

  StringRef LB = getBuffer(LOffs.first)->getBufferIdentifier();
  StringRef RB = getBuffer(ROffs.first)->getBufferIdentifier();
  bool LIsBuiltins = LB == "<built-in>";
  bool RIsBuiltins = RB == "<built-in>";
  // Built-in text sorts before other buffers; two built-in buffers are ordered by FileID, lower
  // first.
  if (LIsBuiltins || RIsBuiltins) {
    if (LIsBuiltins != RIsBuiltins)
      return LIsBuiltins;
    return LOffs.first < ROffs.first;
  }
  bool LIsAsm = LB == "<inline asm>";
  bool RIsAsm = RB == "<inline asm>";
  // Inline assembly sorts after the other buffers, and of two assembly buffers neither is before
  // the other.
  if (LIsAsm || RIsAsm)
    return RIsAsm && !LIsAsm;
  bool LIsScratch = LB == "<scratch space>";
  bool RIsScratch = RB == "<scratch space>";
  // Reached only when neither side is built-in text or inline assembly; scratch space then sorts
  // before an ordinary file.
  if (LIsScratch != RIsScratch)
    return LIsScratch;
  return LOffs.second < ROffs.second;
}
