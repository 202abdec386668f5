//===- FileManager.cpp - Unique file and directory entries ----------------===//

#include "Basic/FileManager.h"

#include "Foundation/SmallString.h"
#include "System/Path.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

using namespace tresk;
namespace path = ovra::sys::path;

namespace {

// Marks a name whose lookup is running or has failed. Never dereferenced.
template <typename T> T *missingMarker() {
  return reinterpret_cast<T *>(~uintptr_t(0));
}

} // namespace

FileEntry::~FileEntry() = default;

void FileEntry::closeFile() const { File.reset(); }

FileManager::FileManager(const FileSystemOptions &FSO,
                         ovra::IntrusiveRefCntPtr<vfs::FileSystem> FS)
    : FileSystemOpts(FSO), FS(std::move(FS)), SeenDirEntries(64),
      SeenFileEntries(64) {
  if (!this->FS)
    this->FS = vfs::getRealFileSystem();
}

FileManager::~FileManager() = default;

void FileManager::setStatCache(std::unique_ptr<FileSystemStatCache> Cache) {
  StatCache = std::move(Cache);
}

const DirectoryEntry *FileManager::getDirectory(ovra::StringRef DirName,
                                                bool CacheFailure) {
  // The file system reads a name only up to a NUL, and so would find
  // another directory than the one named.
  if (DirName.contains('\0'))
    return nullptr;
  if (DirName.size() > 1 && DirName != path::root_path(DirName) &&
      path::is_separator(DirName.back()))
    DirName = DirName.substr(0, DirName.size() - 1);

  auto Inserted = SeenDirEntries.try_emplace(DirName, nullptr);
  DirectoryEntry *&NamedDirEnt = Inserted.first->second;
  if (!Inserted.second) {
    if (NamedDirEnt == missingMarker<DirectoryEntry>())
      return nullptr;
    if (NamedDirEnt)
      return NamedDirEnt;
  }
  NamedDirEnt = missingMarker<DirectoryEntry>();
  ovra::StringRef InternedDirName = Inserted.first->getKey();

  FileData Data;
  if (getStatValue(InternedDirName, Data, /*isFile=*/false, nullptr)) {
    if (!CacheFailure)
      SeenDirEntries.erase(Inserted.first);
    return nullptr;
  }

  DirectoryEntry &UDE = UniqueRealDirs[Data.UniqueID];
  NamedDirEnt = &UDE;
  if (UDE.Name.empty())
    UDE.Name = InternedDirName;
  return &UDE;
}

const FileEntry *FileManager::getFile(ovra::StringRef Filename, bool OpenFile,
                                      bool CacheFailure) {
  // As for directories: a NUL would end the name early.
  if (Filename.contains('\0'))
    return nullptr;
  auto Inserted = SeenFileEntries.try_emplace(Filename, nullptr);
  auto SeenIt = Inserted.first;
  // Entries never move, so this stays valid when the map rehashes.
  FileEntry *&NamedFileEnt = SeenIt->second;
  if (!Inserted.second) {
    if (NamedFileEnt == missingMarker<FileEntry>())
      return nullptr;
    if (NamedFileEnt)
      return NamedFileEnt;
  }
  NamedFileEnt = missingMarker<FileEntry>();
  ovra::StringRef InternedFileName = SeenIt->getKey();

  auto Fail = [&]() -> const FileEntry * {
    if (!CacheFailure)
      SeenFileEntries.erase(SeenIt);
    return nullptr;
  };

  // The parent directory: a name that is empty or ends in a separator
  // names no file.
  if (Filename.empty() || path::is_separator(Filename.back()))
    return Fail();
  ovra::StringRef DirName = path::parent_path(Filename);
  if (DirName.empty())
    DirName = ".";
  const DirectoryEntry *DirInfo = getDirectory(DirName, CacheFailure);
  if (!DirInfo)
    return Fail();

  std::unique_ptr<vfs::File> F;
  FileData Data;
  if (getStatValue(InternedFileName, Data, /*isFile=*/true,
                   OpenFile ? &F : nullptr))
    return Fail();

  FileEntry &UFE = UniqueRealFiles[Data.UniqueID];
  NamedFileEnt = &UFE;

  if (Data.Name != Filename) {
    // Also remember the name the file system reported; an existing key
    // keeps its value.
    auto Alias = SeenFileEntries.try_emplace(Data.Name, &UFE);
    InternedFileName = Alias.first->getKey();
  }

  if (UFE.isValid()) {
    // The same file reached by another name.
    if (DirInfo != UFE.Dir && Data.IsVFSMapped)
      UFE.Dir = DirInfo;
    UFE.Name = InternedFileName;
    if (F)
      F->close();
    return &UFE;
  }

  UFE.Name = InternedFileName;
  UFE.Size = static_cast<int64_t>(Data.Size);
  UFE.ModTime = Data.ModTime;
  UFE.Dir = DirInfo;
  UFE.UID = NextFileUID++;
  UFE.UniqueID = Data.UniqueID;
  UFE.IsNamedPipe = Data.IsNamedPipe;
  UFE.InPCH = Data.InPCH;
  UFE.File = std::move(F);
  UFE.IsValid = true;
  if (UFE.File) {
    ovra::ErrorOr<std::string> RealName = UFE.File->getName();
    if (RealName)
      UFE.RealPathName = *RealName;
  }
  return &UFE;
}

bool FileManager::FixupRelativePath(ovra::SmallVectorImpl<char> &Path) const {
  ovra::StringRef PathRef(Path.data(), Path.size());
  if (FileSystemOpts.WorkingDir.empty() || path::is_absolute(PathRef))
    return false;
  ovra::SmallString<128> NewPath(FileSystemOpts.WorkingDir);
  path::append(NewPath, PathRef);
  Path.clear();
  Path.append(NewPath.begin(), NewPath.end());
  return true;
}

bool FileManager::getStatValue(ovra::StringRef Path, FileData &Data,
                               bool isFile, std::unique_ptr<vfs::File> *F) {
  if (FileSystemOpts.WorkingDir.empty())
    return FileSystemStatCache::get(Path, Data, isFile, F, StatCache.get(),
                                    *FS);
  ovra::SmallString<128> FilePath(Path);
  FixupRelativePath(FilePath);
  return FileSystemStatCache::get(
      ovra::StringRef(FilePath.data(), FilePath.size()), Data, isFile, F,
      StatCache.get(), *FS);
}

ovra::ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
FileManager::getBufferForFile(const FileEntry *Entry, bool isVolatile,
                              bool ShouldCloseOpenFile) {
  int64_t FileSize = isVolatile ? -1 : Entry->getSize();
  ovra::StringRef Filename = Entry->getName();

  if (Entry->File) {
    auto Result =
        Entry->File->getBuffer(Filename, FileSize,
                               /*RequiresNullTerminator=*/true, isVolatile);
    if (ShouldCloseOpenFile)
      Entry->closeFile();
    return Result;
  }

  if (FileSystemOpts.WorkingDir.empty())
    return FS->getBufferForFile(Filename, FileSize,
                                /*RequiresNullTerminator=*/true, isVolatile);

  ovra::SmallString<128> FilePath(Filename);
  FixupRelativePath(FilePath);
  return FS->getBufferForFile(ovra::StringRef(FilePath.data(), FilePath.size()),
                              FileSize, /*RequiresNullTerminator=*/true,
                              isVolatile);
}

ovra::StringRef FileManager::getCanonicalName(const DirectoryEntry *Dir) {
  auto Known = CanonicalDirNames.find(Dir);
  if (Known != CanonicalDirNames.end())
    return Known->second;

  ovra::StringRef CanonicalName = Dir->getName();
  // realpath with a null buffer allocates exactly what it needs, so no
  // result can overrun a fixed buffer.
  std::string DirName = Dir->getName().str();
  if (char *Resolved = ::realpath(DirName.c_str(), nullptr)) {
    ovra::StringRef Result(Resolved);
    if (Result.empty()) {
      CanonicalName = ovra::StringRef();
    } else {
      CanonicalNameStorage.push_back(Result.str());
      CanonicalName = CanonicalNameStorage.back();
    }
    std::free(Resolved);
  }

  CanonicalDirNames.emplace(Dir, CanonicalName);
  return CanonicalName;
}
