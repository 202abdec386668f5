//===- SourceManager.h - One offset space for all text under work -*- C++
//-*-===//
//
// SourceManager gives every byte of every registered file or buffer, and
// every macro expansion, a position in one 31-bit offset space, and maps
// positions back to entries, buffers, lines and columns. It owns its content
// caches (and the buffers they load, unless marked do-not-free), line tables
// and caches; it refers to, but does not own, its DiagnosticsEngine and
// FileManager, which must outlive it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_SOURCEMANAGER_H
#define TRESK_BASIC_SOURCEMANAGER_H

#include "Basic/SourceLocation.h"
#include "Foundation/DenseMap.h"
#include "Foundation/StringRef.h"
#include "System/MemoryBuffer.h"

#include <cassert>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tresk {

class DiagnosticsEngine;
class FileEntry;
class FileManager;
class LineTableInfo;
class SourceManager;

namespace SrcMgr {

/// The user or system kind of a file entry; 0 is the ordinary user file.
enum CharacteristicKind : unsigned {
  C_User = 0,
  C_System = 1,
  C_ExternCSystem = 2,
  C_User_ModuleMap = 3,
  C_System_ModuleMap = 4
};

inline bool isSystem(CharacteristicKind CK) {
  return CK != C_User && CK != C_User_ModuleMap;
}

/// One file's or memory buffer's lazily loaded buffer and line-start table.
class alignas(8) ContentCache {
  enum : uintptr_t {
    InvalidFlag = 0x02,
    DoNotFreeFlag = 0x04,
    FlagMask = 0x07
  };

  /// The buffer pointer with the invalid and do-not-free flags in its low
  /// bits; null while not loaded.
  mutable uintptr_t BufferAndFlags = 0;

  friend class tresk::SourceManager;

public:
  /// The entry whose name the text carries; null for a memory buffer.
  const FileEntry *OrigEntry;
  /// The entry whose bytes are read; null for a memory buffer.
  const FileEntry *ContentsEntry;
  /// Offsets of line starts, computed on first need; element 0 is 0.
  mutable std::vector<unsigned> SourceLineCache;
  /// A system file is never read as volatile.
  bool IsSystemFile = false;

  explicit ContentCache(const FileEntry *Ent = nullptr)
      : OrigEntry(Ent), ContentsEntry(Ent) {}
  ContentCache(const ContentCache &) = delete;
  ContentCache &operator=(const ContentCache &) = delete;
  /// Deletes the buffer unless it is marked do-not-free.
  ~ContentCache();

  /// The buffer, loaded through the file manager on first use. On a failed
  /// or rejected load the cache keeps a filler or the rejected buffer and
  /// reports invalid from then on.
  const ovra::MemoryBuffer *getBuffer(DiagnosticsEngine &Diag,
                                      const SourceManager &SM,
                                      SourceLocation Loc = SourceLocation(),
                                      bool *Invalid = nullptr) const;

  /// The buffer's size when loaded, else the contents entry's size.
  unsigned getSize() const { return static_cast<unsigned>(getFullSize()); }
  /// The same size before it is cut to 32 bits.
  int64_t getFullSize() const;

  const ovra::MemoryBuffer *getRawBuffer() const {
    return reinterpret_cast<const ovra::MemoryBuffer *>(BufferAndFlags &
                                                        ~uintptr_t(FlagMask));
  }
  bool isBufferInvalid() const { return BufferAndFlags & InvalidFlag; }
  bool shouldFreeBuffer() const { return !(BufferAndFlags & DoNotFreeFlag); }
  unsigned getNumLines() const {
    return static_cast<unsigned>(SourceLineCache.size());
  }

  /// Gives the cache a buffer: the old one is deleted unless do-not-free,
  /// the invalid flag is cleared.
  void replaceBuffer(const ovra::MemoryBuffer *B, bool DoNotFree = false);

private:
  void setInvalid() const { BufferAndFlags |= InvalidFlag; }
};

/// File information of an entry.
class FileInfo {
  uint32_t IncludeLoc;
  uint32_t NumCreatedFIDs : 31;
  uint32_t HasLineDirectives : 1;
  /// The content cache with the characteristic kind in its low 3 bits.
  uintptr_t ContentAndKind;

public:
  static FileInfo get(SourceLocation IL, const ContentCache *Con,
                      CharacteristicKind FileCharacter) {
    FileInfo X;
    X.IncludeLoc = IL.getRawEncoding();
    X.NumCreatedFIDs = 0;
    X.HasLineDirectives = 0;
    X.ContentAndKind = reinterpret_cast<uintptr_t>(Con) |
                       (static_cast<uintptr_t>(FileCharacter) & 7u);
    return X;
  }

  SourceLocation getIncludeLoc() const {
    return SourceLocation::getFromRawEncoding(IncludeLoc);
  }
  const ContentCache *getContentCache() const {
    return reinterpret_cast<const ContentCache *>(ContentAndKind &
                                                  ~uintptr_t(7));
  }
  CharacteristicKind getFileCharacteristic() const {
    return static_cast<CharacteristicKind>(ContentAndKind & 7u);
  }
  bool hasLineDirectives() const { return HasLineDirectives; }
  void setHasLineDirectives() { HasLineDirectives = 1; }
  unsigned getNumCreatedFIDs() const { return NumCreatedFIDs; }
  void setNumCreatedFIDs(unsigned N) { NumCreatedFIDs = N & 0x7FFFFFFFu; }
};

/// Expansion information of an entry.
class ExpansionInfo {
  uint32_t SpellingLoc;
  uint32_t ExpansionLocStart;
  /// Invalid (0) marks a macro-argument expansion.
  uint32_t ExpansionLocEnd;

public:
  static ExpansionInfo create(SourceLocation SpellingLoc, SourceLocation Start,
                              SourceLocation End) {
    ExpansionInfo X;
    X.SpellingLoc = SpellingLoc.getRawEncoding();
    X.ExpansionLocStart = Start.getRawEncoding();
    X.ExpansionLocEnd = End.getRawEncoding();
    return X;
  }
  static ExpansionInfo createForMacroArg(SourceLocation SpellingLoc,
                                         SourceLocation ExpansionLoc) {
    return create(SpellingLoc, ExpansionLoc, SourceLocation());
  }

  SourceLocation getSpellingLoc() const {
    return SourceLocation::getFromRawEncoding(SpellingLoc);
  }
  SourceLocation getExpansionLocStart() const {
    return SourceLocation::getFromRawEncoding(ExpansionLocStart);
  }
  SourceLocation getExpansionLocEnd() const {
    SourceLocation End = SourceLocation::getFromRawEncoding(ExpansionLocEnd);
    return End.isInvalid() ? getExpansionLocStart() : End;
  }
  std::pair<SourceLocation, SourceLocation> getExpansionLocRange() const {
    return {getExpansionLocStart(), getExpansionLocEnd()};
  }
  bool isMacroArgExpansion() const {
    return SourceLocation::getFromRawEncoding(ExpansionLocEnd).isInvalid() &&
           SourceLocation::getFromRawEncoding(ExpansionLocStart).isValid();
  }
  bool isMacroBodyExpansion() const {
    return SourceLocation::getFromRawEncoding(ExpansionLocEnd).isValid();
  }
};

/// One entry: a 31-bit start offset, the is-expansion bit, and file or
/// expansion information.
class SLocEntry {
  uint32_t Offset : 31;
  uint32_t IsExpansion : 1;
  union {
    FileInfo File;
    ExpansionInfo Expansion;
  };

public:
  SLocEntry() : Offset(0), IsExpansion(0) {
    File = FileInfo::get(SourceLocation(), nullptr, C_User);
  }

  unsigned getOffset() const { return Offset; }
  bool isExpansion() const { return IsExpansion; }
  bool isFile() const { return !isExpansion(); }

  const FileInfo &getFile() const {
    assert(isFile() && "not a file entry");
    return File;
  }
  FileInfo &getFileMutable() {
    assert(isFile() && "not a file entry");
    return File;
  }
  const ExpansionInfo &getExpansion() const {
    assert(isExpansion() && "not an expansion entry");
    return Expansion;
  }

  static SLocEntry get(unsigned Offset, const FileInfo &FI) {
    SLocEntry E;
    E.Offset = Offset & 0x7FFFFFFFu;
    E.IsExpansion = 0;
    E.File = FI;
    return E;
  }
  static SLocEntry get(unsigned Offset, const ExpansionInfo &Expansion) {
    SLocEntry E;
    E.Offset = Offset & 0x7FFFFFFFu;
    E.IsExpansion = 1;
    E.Expansion = Expansion;
    return E;
  }
};

} // namespace SrcMgr

/// Reads loaded entries on demand. No component of the system provides
/// one; the loaded paths exist for completeness.
class ExternalSLocEntrySource {
public:
  virtual ~ExternalSLocEntrySource();
  /// Reads the entry of loaded FileID ID into the manager; true on failure.
  virtual bool ReadSLocEntry(int ID) = 0;
};

/// The remembered ordering answer for one pair of FileIDs.
class InBeforeInTUCacheEntry {
  FileID LQueryFID, RQueryFID;
  bool IsLQFIDBeforeRQFID = false;
  FileID CommonFID;
  unsigned LCommonOffset = 0, RCommonOffset = 0;

public:
  bool isCacheValid(FileID LHS, FileID RHS) const {
    return LQueryFID == LHS && RQueryFID == RHS;
  }
  bool getCachedResult(unsigned LOffset, unsigned ROffset) const {
    // A side whose query FileID is the common one uses its own offset.
    if (LQueryFID != CommonFID)
      LOffset = LCommonOffset;
    if (RQueryFID != CommonFID)
      ROffset = RCommonOffset;
    if (LOffset == ROffset)
      return IsLQFIDBeforeRQFID;
    return LOffset < ROffset;
  }
  void setQueryFIDs(FileID LHS, FileID RHS, bool IsLFIDBeforeRFID) {
    CommonFID = FileID();
    LQueryFID = LHS;
    RQueryFID = RHS;
    IsLQFIDBeforeRQFID = IsLFIDBeforeRFID;
  }
  void clear() {
    LQueryFID = RQueryFID = FileID();
    IsLQFIDBeforeRQFID = false;
  }
  void setCommonLoc(FileID CommonFID_, unsigned LCommonOffset_,
                    unsigned RCommonOffset_) {
    CommonFID = CommonFID_;
    LCommonOffset = LCommonOffset_;
    RCommonOffset = RCommonOffset_;
  }
};

class SourceManager {
public:
  SourceManager(DiagnosticsEngine &Diag, FileManager &FileMgr,
                bool UserFilesAreVolatile = false);
  SourceManager(const SourceManager &) = delete;
  SourceManager &operator=(const SourceManager &) = delete;
  ~SourceManager();

  /// Empties both entry tables and every cache, then makes the sentinel
  /// entry, so the next file starts at offset 2.
  void clearIDTables();

  DiagnosticsEngine &getDiagnostics() const { return Diag; }
  FileManager &getFileManager() const { return FileMgr; }
  bool userFilesAreVolatile() const { return UserFilesAreVolatile; }

  FileID getMainFileID() const { return MainFileID; }
  void setMainFileID(FileID FID) { MainFileID = FID; }

  //===--------------------------------------------------------------------===//
  // Content caches and entries.
  //===--------------------------------------------------------------------===//

  /// The content cache of a file entry, made on first request.
  SrcMgr::ContentCache *getOrCreateContentCache(const FileEntry *SourceFile,
                                                bool isSystemFile = false);
  /// Whether a content cache exists for the entry (made by an earlier
  /// request); creates nothing.
  bool hasContentCache(const FileEntry *SourceFile) const {
    return FileInfos.count(SourceFile) != 0;
  }

  /// A content cache for a memory buffer. The cache keeps its own
  /// NUL-terminated copy of the bytes, because the lexer and the line scan
  /// rely on a NUL after the text and a buffer cannot promise one; Buf
  /// itself is deleted at once unless DoNotFree.
  SrcMgr::ContentCache *
  createMemBufferContentCache(const ovra::MemoryBuffer *Buf, bool DoNotFree);
  SrcMgr::ContentCache *
  createMemBufferContentCache(std::unique_ptr<ovra::MemoryBuffer> Buf) {
    return createMemBufferContentCache(Buf.release(), /*DoNotFree=*/false);
  }

  /// Appends a file entry (LoadedID 0) or fills loaded slot -LoadedID - 2.
  /// A null content cache gives the invalid FileID.
  FileID createFileID(const SrcMgr::ContentCache *File,
                      SourceLocation IncludePos,
                      SrcMgr::CharacteristicKind FileCharacter,
                      int LoadedID = 0, unsigned LoadedOffset = 0);
  /// Registers a file entry; a null entry gives the invalid FileID.
  FileID createFileID(const FileEntry *SourceFile, SourceLocation IncludePos,
                      SrcMgr::CharacteristicKind FileCharacter,
                      int LoadedID = 0, unsigned LoadedOffset = 0);
  /// Registers a memory buffer, which the manager then owns; a null buffer
  /// gives the invalid FileID.
  FileID createFileID(std::unique_ptr<ovra::MemoryBuffer> Buffer,
                      SrcMgr::CharacteristicKind FileCharacter = SrcMgr::C_User,
                      int LoadedID = 0, unsigned LoadedOffset = 0,
                      SourceLocation IncludeLoc = SourceLocation());

  SourceLocation createExpansionLoc(SourceLocation SpellingLoc,
                                    SourceLocation ExpansionLocStart,
                                    SourceLocation ExpansionLocEnd,
                                    unsigned TokLength, int LoadedID = 0,
                                    unsigned LoadedOffset = 0);
  SourceLocation createMacroArgExpansionLoc(SourceLocation SpellingLoc,
                                            SourceLocation ExpansionLoc,
                                            unsigned TokLength);

  /// Makes room for NumSLocEntries loaded entries spanning TotalSize
  /// offsets below the current loaded offset; returns the lowest new ID
  /// and the new loaded offset.
  std::pair<int, unsigned> AllocateLoadedSLocEntries(unsigned NumSLocEntries,
                                                     unsigned TotalSize);
  void setExternalSLocEntrySource(ExternalSLocEntrySource *Source) {
    ExternalSLocEntries = Source;
  }

  //===--------------------------------------------------------------------===//
  // Finding entries.
  //===--------------------------------------------------------------------===//

  FileID getFileID(SourceLocation SpellingLoc) const {
    unsigned SLocOffset = SpellingLoc.getOffset();
    if (isOffsetInFileID(LastFileIDLookup, SLocOffset))
      return LastFileIDLookup;
    return getFileIDSlow(SLocOffset);
  }

  bool isOffsetInFileID(FileID FID, unsigned SLocOffset) const;

  /// (FileID, offset in it); (invalid, 0) for a location in no entry.
  std::pair<FileID, unsigned> getDecomposedLoc(SourceLocation Loc) const;
  std::pair<FileID, unsigned>
  getDecomposedExpansionLoc(SourceLocation Loc) const;
  std::pair<FileID, unsigned>
  getDecomposedSpellingLoc(SourceLocation Loc) const;

  /// The entry of an ID; IDs 0 and -1 (and unallocated loaded IDs) set
  /// Invalid and give entry 0. Invalid is only ever set, never cleared.
  const SrcMgr::SLocEntry &getSLocEntry(FileID FID,
                                        bool *Invalid = nullptr) const;
  const SrcMgr::SLocEntry &getEntryForID(FileID FID,
                                         bool *Invalid = nullptr) const {
    return getSLocEntry(FID, Invalid);
  }
  const SrcMgr::SLocEntry &loadSLocEntry(unsigned Index, bool *Invalid) const;

  unsigned local_sloc_entry_size() const {
    return static_cast<unsigned>(LocalSLocEntryTable.size());
  }
  const SrcMgr::SLocEntry &getLocalSLocEntry(unsigned Index) const {
    assert(Index < LocalSLocEntryTable.size() && "invalid local index");
    return LocalSLocEntryTable[Index];
  }
  unsigned loaded_sloc_entry_size() const {
    return static_cast<unsigned>(LoadedSLocEntryTable.size());
  }
  const SrcMgr::SLocEntry &getLoadedSLocEntry(unsigned Index,
                                              bool *Invalid = nullptr) const {
    assert(Index < LoadedSLocEntryTable.size() && "invalid loaded index");
    if (!SLocEntryLoaded[Index])
      return loadSLocEntry(Index, Invalid);
    return LoadedSLocEntryTable[Index];
  }

  unsigned getNextLocalOffset() const { return NextLocalOffset; }
  unsigned getCurrentLoadedOffset() const { return CurrentLoadedOffset; }

  bool isLocalSourceLocation(SourceLocation Loc) const {
    return Loc.getOffset() < NextLocalOffset;
  }
  bool isLoadedSourceLocation(SourceLocation Loc) const {
    return Loc.getOffset() >= CurrentLoadedOffset;
  }
  bool isLocalFileID(FileID FID) const { return FID.getOpaqueValue() > 0; }
  bool isLoadedFileID(FileID FID) const { return FID.getOpaqueValue() < -1; }

  /// Sets the number of entries created while a file was lexed, keeping
  /// its line-directive bit.
  void setNumCreatedFIDsForFileID(FileID FID, unsigned NumFIDs);

  /// The location of a file entry's first offset; invalid for an invalid
  /// or expansion entry.
  SourceLocation getStartLocOfFile(FileID FID) const;
  SourceLocation getLocForStartOfFile(FileID FID) const {
    return getStartLocOfFile(FID);
  }
  /// The start location plus the file's size.
  SourceLocation getLocForEndOfFile(FileID FID) const;

  unsigned getOffsetInFile(SourceLocation Loc) const {
    return getDecomposedLoc(Loc).second;
  }
  unsigned getFileOffset(SourceLocation SpellingLoc) const {
    return getOffsetInFile(SpellingLoc);
  }

  /// The naming entry of a file entry's content cache, or null.
  const FileEntry *getFileEntryOf(FileID FID) const;
  const FileEntry *getFileEntryForID(FileID FID) const {
    return getFileEntryOf(FID);
  }

  /// The size of an entry's slice without its spare offset; 0 for invalid.
  unsigned getFileIDSize(FileID FID) const;

  /// The first FileID registered for a file entry, or the invalid one.
  FileID translateFile(const FileEntry *SourceFile) const;

  //===--------------------------------------------------------------------===//
  // Buffers and text. Each writes Invalid (when given) on every call.
  //===--------------------------------------------------------------------===//

  const ovra::MemoryBuffer *getBuffer(FileID FID, SourceLocation Loc,
                                      bool *Invalid = nullptr) const;
  const ovra::MemoryBuffer *getBuffer(FileID FID,
                                      bool *Invalid = nullptr) const {
    return getBuffer(FID, SourceLocation(), Invalid);
  }
  ovra::StringRef getBufferData(FileID FID, bool *Invalid = nullptr) const;
  const char *getCharacterData(SourceLocation SL,
                               bool *Invalid = nullptr) const;
  ovra::StringRef getBufferName(SourceLocation Loc,
                                bool *Invalid = nullptr) const;

  SrcMgr::CharacteristicKind getFileCharacteristic(SourceLocation Loc) const;
  bool isInMainFile(SourceLocation Loc) const;

  /// The one "<<<INVALID BUFFER>>" buffer, with an empty identifier.
  const ovra::MemoryBuffer *getFakeBufferForRecovery() const;
  const SrcMgr::ContentCache *getFakeContentCacheForRecovery() const;

  //===--------------------------------------------------------------------===//
  // Expansion and spelling walks.
  //===--------------------------------------------------------------------===//

  /// A file location is its own expansion location.
  SourceLocation getExpansionLoc(SourceLocation Loc) const {
    return Loc.isFileID() ? Loc : getExpansionLocSlowCase(Loc);
  }
  /// A file location is its own spelling location.
  SourceLocation getSpellingLoc(SourceLocation Loc) const {
    return Loc.isFileID() ? Loc : getSpellingLocSlowCase(Loc);
  }
  SourceLocation getExpansionLocSlowCase(SourceLocation Loc) const;
  SourceLocation getSpellingLocSlowCase(SourceLocation Loc) const;

  std::pair<SourceLocation, SourceLocation>
  getImmediateExpansionRange(SourceLocation Loc) const;
  std::pair<SourceLocation, SourceLocation>
  getExpansionRange(SourceLocation Loc) const;

  bool isMacroArgExpansion(SourceLocation Loc) const;
  bool
  isAtEndOfImmediateMacroExpansion(SourceLocation Loc,
                                   SourceLocation *MacroEnd = nullptr) const;

  //===--------------------------------------------------------------------===//
  // Lines and columns (1-based).
  //===--------------------------------------------------------------------===//

  unsigned getLineNumber(FileID FID, unsigned FilePos,
                         bool *Invalid = nullptr) const;
  unsigned getColumnNumber(FileID FID, unsigned FilePos,
                           bool *Invalid = nullptr) const;
  unsigned getSpellingLineNumber(SourceLocation Loc,
                                 bool *Invalid = nullptr) const;
  unsigned getSpellingColumnNumber(SourceLocation Loc,
                                   bool *Invalid = nullptr) const;
  unsigned getExpansionLineNumber(SourceLocation Loc,
                                  bool *Invalid = nullptr) const;
  unsigned getExpansionColumnNumber(SourceLocation Loc,
                                    bool *Invalid = nullptr) const;

  /// The location of a line and column; a line past the last gives the
  /// last byte, a column past the line's end the line break.
  SourceLocation translateLineCol(FileID FID, unsigned Line,
                                  unsigned Col) const;

  //===--------------------------------------------------------------------===//
  // Line-directive notes and presumed positions.
  //===--------------------------------------------------------------------===//

  unsigned getLineTableFilenameID(ovra::StringRef Name);
  void AddLineNote(SourceLocation Loc, unsigned LineNo, int FilenameID,
                   bool IsFileEntry, bool IsFileExit,
                   SrcMgr::CharacteristicKind FileKind);
  bool hasLineTable() const { return LineTable != nullptr; }
  LineTableInfo &getLineTable();

  PresumedPosition getPresumedLoc(SourceLocation Loc,
                                  bool UseLineDirectives = true) const;

  //===--------------------------------------------------------------------===//
  // Include order.
  //===--------------------------------------------------------------------===//

  std::pair<FileID, unsigned> getDecomposedIncludedLoc(FileID FID) const;
  InBeforeInTUCacheEntry &getInBeforeInTUCache(FileID LFID, FileID RFID) const;
  /// (found, before) for two decomposed locations; both are moved up to a
  /// common file when one is found.
  std::pair<bool, bool>
  isInTheSameTranslationUnit(std::pair<FileID, unsigned> &LOffs,
                             std::pair<FileID, unsigned> &ROffs) const;
  bool isBeforeInTranslationUnit(SourceLocation LHS, SourceLocation RHS) const;

private:
  friend class SrcMgr::ContentCache;

  FileID getFileIDSlow(unsigned SLocOffset) const;
  FileID getFileIDLocal(unsigned SLocOffset) const;
  FileID getFileIDLoaded(unsigned SLocOffset) const;
  FileID createFileIDImpl(const SrcMgr::ContentCache *File,
                          SourceLocation IncludePos,
                          SrcMgr::CharacteristicKind FileCharacter,
                          int LoadedID, unsigned LoadedOffset);
  SourceLocation createExpansionLocImpl(const SrcMgr::ExpansionInfo &Info,
                                        unsigned TokLength, int LoadedID,
                                        unsigned LoadedOffset);
  std::pair<FileID, unsigned>
  getDecomposedExpansionLocSlowCase(const SrcMgr::SLocEntry *E) const;
  std::pair<FileID, unsigned>
  getDecomposedSpellingLocSlowCase(const SrcMgr::SLocEntry *E,
                                   unsigned Offset) const;
  /// The start of the entry following FID (next local offset for the last
  /// local entry, 2^31 for ID -2).
  unsigned getNextEntryOffset(FileID FID) const;
  /// Builds the line-start table of a content cache; false on failure.
  bool computeLineNumbers(const SrcMgr::ContentCache *Content) const;

  DiagnosticsEngine &Diag;
  FileManager &FileMgr;
  bool UserFilesAreVolatile;

  // Content caches live here until the manager is destroyed; a deque keeps
  // their addresses fixed.
  std::deque<SrcMgr::ContentCache> ContentCacheStorage;
  ovra::DenseMap<const FileEntry *, SrcMgr::ContentCache *> FileInfos;
  std::vector<SrcMgr::ContentCache *> MemBufferInfos;

  std::vector<SrcMgr::SLocEntry> LocalSLocEntryTable;
  mutable std::vector<SrcMgr::SLocEntry> LoadedSLocEntryTable;
  unsigned NextLocalOffset = 0;
  unsigned CurrentLoadedOffset = 1u << 31;
  mutable std::vector<bool> SLocEntryLoaded;
  ExternalSLocEntrySource *ExternalSLocEntries = nullptr;

  mutable FileID LastFileIDLookup;
  FileID MainFileID;

  std::unique_ptr<LineTableInfo> LineTable;

  // The last successful getLineNumber query.
  mutable FileID LastLineNoFileIDQuery;
  mutable const SrcMgr::ContentCache *LastLineNoContentCache = nullptr;
  mutable unsigned LastLineNoFilePos = 0;
  mutable unsigned LastLineNoResult = 0;

  mutable ovra::DenseMap<int, std::pair<FileID, unsigned>> IncludedLocMap;

  // The ordering cache stops growing at this many pairs so that it cannot
  // grow without bound; later new pairs share the overflow entry.
  static constexpr unsigned MaxInBeforeInTUCacheEntries = 300;
  mutable ovra::DenseMap<std::pair<int, int>, InBeforeInTUCacheEntry> IBTUCache;
  mutable InBeforeInTUCacheEntry IBTUCacheOverflow;

  mutable std::unique_ptr<ovra::MemoryBuffer> FakeBufferForRecovery;
  mutable std::unique_ptr<SrcMgr::ContentCache> FakeContentCacheForRecovery;
};

} // namespace tresk

#endif // TRESK_BASIC_SOURCEMANAGER_H
