//===- FileSystemStatCache.h - Status queries for the file manager -*- C++
//-*-===//
//
// FileData is the file manager's record of one status query. A
// FileSystemStatCache may answer such queries before the file system is
// asked; none is installed by the system, so FileSystemStatCache::get
// normally goes straight to the virtual file system. Owns nothing.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_FILESYSTEMSTATCACHE_H
#define TRESK_BASIC_FILESYSTEMSTATCACHE_H

#include "Foundation/StringRef.h"
#include "System/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tresk {

namespace vfs {
class File;
class FileSystem;
class Status;
} // namespace vfs

/// The result of one status query.
struct FileData {
  std::string Name;
  uint64_t Size = 0;
  /// Whole seconds, rounded toward zero.
  int64_t ModTime = 0;
  ovra::sys::fs::UniqueID UniqueID;
  bool IsDirectory = false;
  bool IsNamedPipe = false;
  bool InPCH = false;
  bool IsVFSMapped = false;
};

void copyStatusToFileData(const vfs::Status &Status, FileData &Data);

class FileSystemStatCache {
public:
  enum LookupResult { CacheExists = 0, CacheMissing = 1 };

  virtual ~FileSystemStatCache();

  /// Fills Data for Path. With an out slot F and a file wanted, the file is
  /// opened and handed over. Returns true on failure: missing, or a file
  /// found where a directory was asked for (or the reverse).
  static bool get(ovra::StringRef Path, FileData &Data, bool isFile,
                  std::unique_ptr<vfs::File> *F, FileSystemStatCache *Cache,
                  vfs::FileSystem &FS);

protected:
  virtual LookupResult lookup(ovra::StringRef Path, FileData &Data, bool isFile,
                              std::unique_ptr<vfs::File> *F,
                              vfs::FileSystem &FS) = 0;
};

} // namespace tresk

#endif // TRESK_BASIC_FILESYSTEMSTATCACHE_H
