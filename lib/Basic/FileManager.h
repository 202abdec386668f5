//===- FileManager.h - Unique file and directory entries -------*- C++ -*-===//
//
// FileManager turns names into long-lived entries over a virtual file
// system: one FileEntry per file identity and one DirectoryEntry per
// directory identity, however many names reach them. It caches every name it
// was asked for, including failures when asked to. Entries are owned by the
// manager and stay valid for its life; it shares its file system by count.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_FILEMANAGER_H
#define TRESK_BASIC_FILEMANAGER_H

#include "Basic/FileSystemStatCache.h"
#include "Basic/VirtualFileSystem.h"
#include "Foundation/Allocator.h"
#include "Foundation/ErrorOr.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"
#include "System/FileSystem.h"
#include "System/MemoryBuffer.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace tresk {

/// File-system settings: when WorkingDir is not empty, relative names are
/// resolved against it before the file system is asked.
class FileSystemOptions {
public:
  std::string WorkingDir;
};

/// One directory: the first name under which it was found.
class DirectoryEntry {
  friend class FileManager;
  ovra::StringRef Name; // a key of the manager's directory-name cache

public:
  ovra::StringRef getName() const { return Name; }
};

/// One file with the data of its first lookup.
class FileEntry {
  friend class FileManager;

  ovra::StringRef Name; // a key of the manager's file-name cache
  std::string RealPathName;
  int64_t Size = 0;
  int64_t ModTime = 0;
  const DirectoryEntry *Dir = nullptr;
  unsigned UID = 0;
  ovra::sys::fs::UniqueID UniqueID;
  bool IsNamedPipe = false;
  bool InPCH = false;
  bool IsValid = false;
  /// Kept from a lookup that asked to open the file.
  mutable std::unique_ptr<vfs::File> File;

public:
  FileEntry() = default;
  FileEntry(const FileEntry &) = delete;
  FileEntry &operator=(const FileEntry &) = delete;
  ~FileEntry();

  /// The last name under which the file was looked up.
  ovra::StringRef getName() const { return Name; }
  /// The opened file's name when the file was opened at its first lookup.
  ovra::StringRef tryGetRealPathName() const { return RealPathName; }
  bool isValid() const { return IsValid; }
  int64_t getSize() const { return Size; }
  unsigned getUID() const { return UID; }
  const ovra::sys::fs::UniqueID &getUniqueID() const { return UniqueID; }
  bool isInPCH() const { return InPCH; }
  int64_t getModificationTime() const { return ModTime; }
  const DirectoryEntry *getDir() const { return Dir; }
  bool isNamedPipe() const { return IsNamedPipe; }
  bool hasOpenFile() const { return File != nullptr; }
  void closeFile() const;
};

class FileManager {
public:
  /// Uses the process-wide real file system when FS is null.
  explicit FileManager(const FileSystemOptions &FileSystemOpts,
                       ovra::IntrusiveRefCntPtr<vfs::FileSystem> FS = nullptr);
  FileManager(const FileManager &) = delete;
  FileManager &operator=(const FileManager &) = delete;
  ~FileManager();

  /// The entry of a directory, or null. One trailing separator is ignored
  /// except in a root path. A name holding a NUL names none (and is not
  /// remembered).
  const DirectoryEntry *getDirectory(ovra::StringRef DirName,
                                     bool CacheFailure = true);

  /// The entry of a file, or null. With CacheFailure a failed name stays
  /// failed without asking the file system again. A name holding a NUL
  /// names none (and is not remembered).
  const FileEntry *getFile(ovra::StringRef Filename, bool OpenFile = false,
                           bool CacheFailure = true);

  /// Reads a file's contents, NUL-terminated; the size of its first lookup
  /// is the size hint unless isVolatile.
  ovra::ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
  getBufferForFile(const FileEntry *Entry, bool isVolatile = false,
                   bool ShouldCloseOpenFile = true);

  /// The directory's real path (links resolved), or its name when that
  /// cannot be found; computed once.
  ovra::StringRef getCanonicalName(const DirectoryEntry *Dir);

  /// Fills Data for Path; true on failure.
  bool getStatValue(ovra::StringRef Path, FileData &Data, bool isFile,
                    std::unique_ptr<vfs::File> *F);

  /// Prefixes a relative path with the working directory when one is set.
  bool FixupRelativePath(ovra::SmallVectorImpl<char> &Path) const;

  const ovra::IntrusiveRefCntPtr<vfs::FileSystem> &
  getVirtualFileSystem() const {
    return FS;
  }
  FileSystemOptions &getFileSystemOpts() { return FileSystemOpts; }
  const FileSystemOptions &getFileSystemOpts() const { return FileSystemOpts; }

  /// Installs (or, with null, removes) a stat cache; the manager owns it.
  void setStatCache(std::unique_ptr<FileSystemStatCache> Cache);

  unsigned getNumUniqueRealFiles() const {
    return static_cast<unsigned>(UniqueRealFiles.size());
  }

private:
  FileSystemOptions FileSystemOpts;
  ovra::IntrusiveRefCntPtr<vfs::FileSystem> FS;

  // Ordered by device, then file number; the maps only grow, so pointers
  // to their entries stay valid.
  std::map<ovra::sys::fs::UniqueID, DirectoryEntry> UniqueRealDirs;
  std::map<ovra::sys::fs::UniqueID, FileEntry> UniqueRealFiles;

  // Name caches with their keys in their own arenas; keys never move, so
  // the entries' names point into them (NUL-terminated). A value is null
  // while new, the missing marker while its lookup runs or after it failed,
  // or the entry.
  ovra::StringMap<DirectoryEntry *, ovra::BumpPtrAllocator> SeenDirEntries;
  ovra::StringMap<FileEntry *, ovra::BumpPtrAllocator> SeenFileEntries;

  std::unordered_map<const DirectoryEntry *, ovra::StringRef> CanonicalDirNames;
  std::deque<std::string> CanonicalNameStorage;

  unsigned NextFileUID = 0;
  std::unique_ptr<FileSystemStatCache> StatCache;
};

} // namespace tresk

#endif // TRESK_BASIC_FILEMANAGER_H
