//===- FileSystemStatCache.cpp - Status queries for the file manager ------===//

#include "Basic/FileSystemStatCache.h"
#include "Basic/VirtualFileSystem.h"

#include <chrono>

using namespace tresk;
namespace fs = ovra::sys::fs;

// Answers a status query from an installed cache or straight from the virtual file system, then
// checks that the result is of the kind asked for. Both file-system branches fill FileData through
// copyStatusToFileData, so the record has the same form whether the file was opened or only
// queried.
FileSystemStatCache::~FileSystemStatCache() = default;

void tresk::copyStatusToFileData(const vfs::Status &Status, FileData &Data) {
  Data.Name = Status.getName().str();
  Data.Size = Status.getSize();
  // duration_cast truncates toward zero, as the record wants.
  Data.ModTime = std::chrono::duration_cast<std::chrono::seconds>(
                     Status.getLastModificationTime().time_since_epoch())
                     .count();
  Data.UniqueID = Status.getUniqueID();
  Data.IsDirectory = Status.isDirectory();
  Data.IsNamedPipe = Status.getType() == fs::file_type::fifo_file;
  Data.InPCH = false;
  Data.IsVFSMapped = Status.IsVFSMapped;
}

bool FileSystemStatCache::get(ovra::StringRef Path, FileData &Data, bool isFile,
                              std::unique_ptr<vfs::File> *F,
                              FileSystemStatCache *Cache, vfs::FileSystem &FS) {
  LookupResult R;
  // An installed cache has the final word: its miss does not fall through to the branches below.
  if (Cache) {
    R = Cache->lookup(Path, Data, isFile, F, FS);
  } else if (!isFile || !F) {
    ovra::ErrorOr<vfs::Status> Status = FS.status(Path);
    if (Status) {
      R = CacheExists;
      copyStatusToFileData(*Status, Data);
    } else {
      R = CacheMissing;
    }
  } else {
    ovra::ErrorOr<std::unique_ptr<vfs::File>> OwnedFile =
        FS.openFileForRead(Path);
    if (!OwnedFile) {
      R = CacheMissing;
    } else {
      ovra::ErrorOr<vfs::Status> Status = (*OwnedFile)->status();
      if (Status) {
        R = CacheExists;
        copyStatusToFileData(*Status, Data);
        *F = std::move(*OwnedFile);
      } else {
        // The file just opened is closed when OwnedFile goes.
        F->reset();
        R = CacheMissing;
      }
    }
  }

  // A miss in the file-system branches leaves Data unfilled, so this return must come before the
  // kind check.
  if (R == CacheMissing)
    return true;

  // With isFile true and a directory found, this compares true with false and fails, so the opened
  // file is dropped too.
  if (Data.IsDirectory != !isFile) {
    if (F)
      F->reset();
    return true;
  }
  return false;
}
