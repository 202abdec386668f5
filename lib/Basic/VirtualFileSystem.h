//===- VirtualFileSystem.h - Real and in-memory file systems ---*- C++ -*-===//
//
// The one door through which the source model reaches files. FileSystem is
// shared by an atomic intrusive reference count; the process-wide real file
// system lives until exit. An InMemoryFileSystem owns its whole tree and
// every buffer in it (always NUL-terminated copies); File objects belong to
// whoever opened them; directory iterators share their state among copies.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_VIRTUALFILESYSTEM_H
#define TRESK_BASIC_VIRTUALFILESYSTEM_H

#include "Foundation/ErrorOr.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Foundation/Optional.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"
#include "System/FileSystem.h"
#include "System/MemoryBuffer.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tresk {
namespace vfs {

/// The status of one file or directory; a plain copyable value.
class Status {
  std::string Name;
  ovra::sys::fs::UniqueID UID;
  ovra::sys::fs::TimePoint MTime;
  uint32_t User = 0;
  uint32_t Group = 0;
  uint64_t Size = 0;
  ovra::sys::fs::file_type Type = ovra::sys::fs::file_type::status_error;
  ovra::sys::fs::perms Perms = ovra::sys::fs::perms_not_known;

public:
  /// Whether the file is mapped by something else; always false here.
  bool IsVFSMapped = false;

  Status() = default;
  Status(const ovra::sys::fs::file_status &S);
  Status(ovra::StringRef Name, ovra::sys::fs::UniqueID UID,
         ovra::sys::fs::TimePoint MTime, uint32_t User, uint32_t Group,
         uint64_t Size, ovra::sys::fs::file_type Type,
         ovra::sys::fs::perms Perms);

  /// A status made from an operating-system status under a given name.
  static Status copyWithNewName(const ovra::sys::fs::file_status &In,
                                ovra::StringRef NewName);
  static Status copyWithNewName(const Status &In, ovra::StringRef NewName);

  ovra::StringRef getName() const { return Name; }
  ovra::sys::fs::file_type getType() const { return Type; }
  ovra::sys::fs::perms getPermissions() const { return Perms; }
  ovra::sys::fs::TimePoint getLastModificationTime() const { return MTime; }
  ovra::sys::fs::UniqueID getUniqueID() const { return UID; }
  uint32_t getUser() const { return User; }
  uint32_t getGroup() const { return Group; }
  uint64_t getSize() const { return Size; }

  bool equivalent(const Status &Other) const {
    return isStatusKnown() && Other.isStatusKnown() && UID == Other.UID;
  }
  bool isDirectory() const;
  bool isRegularFile() const;
  bool isOther() const;
  bool isSymlink() const;
  bool isStatusKnown() const;
  bool exists() const;
};

/// An open file; owned by whoever opened it.
class File {
public:
  virtual ~File();
  virtual ovra::ErrorOr<Status> status() = 0;
  /// The file's name; the base form is the name of status().
  virtual ovra::ErrorOr<std::string> getName();
  /// The file's contents. FileSize is -1 when unknown.
  virtual ovra::ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
  getBuffer(const ovra::Twine &Name, int64_t FileSize = -1,
            bool RequiresNullTerminator = true, bool IsVolatile = false) = 0;
  virtual std::error_code close() = 0;
};

namespace detail {

/// The state of one directory iteration.
struct DirIterImpl {
  virtual ~DirIterImpl();
  /// Advances; when no entry is left CurrentEntry becomes a default status.
  virtual std::error_code increment() = 0;

  Status CurrentEntry;
};

} // namespace detail

/// Iterates one directory; a null handle is the end. Copies share state.
class directory_iterator {
  std::shared_ptr<detail::DirIterImpl> Impl;

public:
  directory_iterator() = default;
  explicit directory_iterator(std::shared_ptr<detail::DirIterImpl> I)
      : Impl(std::move(I)) {
    if (Impl && !Impl->CurrentEntry.isStatusKnown())
      Impl.reset();
  }

  directory_iterator &increment(std::error_code &EC) {
    EC = Impl->increment();
    if (!Impl->CurrentEntry.isStatusKnown())
      Impl.reset();
    return *this;
  }

  const Status &operator*() const { return Impl->CurrentEntry; }
  const Status *operator->() const { return &Impl->CurrentEntry; }

  bool operator==(const directory_iterator &RHS) const {
    return Impl == RHS.Impl;
  }
  bool operator!=(const directory_iterator &RHS) const {
    return !(*this == RHS);
  }
};

class FileSystem;

/// Depth-first walk of a directory tree; descends into a directory before
/// moving on. A null handle is the end.
class recursive_directory_iterator {
  using IterState = std::vector<directory_iterator>;

  FileSystem *FS = nullptr;
  std::shared_ptr<IterState> State;

public:
  recursive_directory_iterator() = default;
  recursive_directory_iterator(FileSystem &FS, const ovra::Twine &Path,
                               std::error_code &EC);

  recursive_directory_iterator &increment(std::error_code &EC);

  const Status &operator*() const { return *State->back(); }
  const Status *operator->() const { return &*State->back(); }

  bool operator==(const recursive_directory_iterator &Other) const {
    return State == Other.State;
  }
  bool operator!=(const recursive_directory_iterator &RHS) const {
    return !(*this == RHS);
  }

  /// Depth of the current entry; 0 for the entries of the start directory.
  int level() const { return static_cast<int>(State->size()) - 1; }
};

/// The abstract file system, shared by an atomic intrusive count.
class FileSystem {
  mutable std::atomic<int> RefCount{0};

public:
  FileSystem() = default;
  FileSystem(const FileSystem &) = delete;
  FileSystem &operator=(const FileSystem &) = delete;
  virtual ~FileSystem();

  void Retain() const { RefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }

  virtual ovra::ErrorOr<Status> status(const ovra::Twine &Path) = 0;
  virtual ovra::ErrorOr<std::unique_ptr<File>>
  openFileForRead(const ovra::Twine &Path) = 0;
  virtual directory_iterator dir_begin(const ovra::Twine &Dir,
                                       std::error_code &EC) = 0;
  virtual std::error_code
  setCurrentWorkingDirectory(const ovra::Twine &Path) = 0;
  virtual ovra::ErrorOr<std::string> getCurrentWorkingDirectory() const = 0;

  /// Opens Name and reads it whole; the file is closed afterwards.
  ovra::ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
  getBufferForFile(const ovra::Twine &Name, int64_t FileSize = -1,
                   bool RequiresNullTerminator = true, bool IsVolatile = false);

  /// Makes Path absolute against the working directory unless it already
  /// is; an empty working directory leaves a relative path relative.
  std::error_code makeAbsolute(ovra::SmallVectorImpl<char> &Path) const;

  bool exists(const ovra::Twine &Path);
};

/// A new counted reference to the process-wide operating-system file
/// system, created on first use.
ovra::IntrusiveRefCntPtr<FileSystem> getRealFileSystem();

/// The next identity for an in-memory node; process-wide, atomic, first
/// value 1.
ovra::sys::fs::UniqueID getNextVirtualUniqueID();

namespace detail {

class InMemoryDirectory;

/// A node of an in-memory tree.
class InMemoryNode {
public:
  enum InMemoryNodeKind { IME_File = 0, IME_Directory = 1 };

  InMemoryNode(Status Stat, InMemoryNodeKind Kind)
      : Stat(std::move(Stat)), Kind(Kind) {}
  virtual ~InMemoryNode();

  const Status &getStatus() const { return Stat; }
  InMemoryNodeKind getKind() const { return Kind; }
  /// A line of Indent spaces, the name and "\n"; directories add their
  /// entries indented by two more.
  virtual std::string toString(unsigned Indent) const = 0;

protected:
  Status Stat;
  InMemoryNodeKind Kind;
};

class InMemoryFile : public InMemoryNode {
  std::unique_ptr<ovra::MemoryBuffer> Buffer;

public:
  InMemoryFile(Status Stat, std::unique_ptr<ovra::MemoryBuffer> Buffer)
      : InMemoryNode(std::move(Stat), IME_File), Buffer(std::move(Buffer)) {}

  ovra::MemoryBuffer *getBuffer() const { return Buffer.get(); }
  std::string toString(unsigned Indent) const override;
};

class InMemoryDirectory : public InMemoryNode {
  // Byte-wise ordered, so iteration visits entries in name order.
  std::map<std::string, std::unique_ptr<InMemoryNode>> Entries;

public:
  using const_iterator =
      std::map<std::string, std::unique_ptr<InMemoryNode>>::const_iterator;

  explicit InMemoryDirectory(Status Stat)
      : InMemoryNode(std::move(Stat), IME_Directory) {}

  InMemoryNode *getChild(ovra::StringRef Name) const;
  InMemoryNode *addChild(ovra::StringRef Name,
                         std::unique_ptr<InMemoryNode> Child);

  const_iterator begin() const { return Entries.begin(); }
  const_iterator end() const { return Entries.end(); }

  std::string toString(unsigned Indent) const override;
};

} // namespace detail

/// A tree of directories and files held in memory. Nodes are never removed
/// or replaced.
class InMemoryFileSystem : public FileSystem {
  std::unique_ptr<detail::InMemoryDirectory> Root;
  std::string WorkingDirectory;
  bool UseNormalizedPaths = true;

  bool addFileImpl(const ovra::Twine &Path, time_t ModificationTime,
                   std::unique_ptr<ovra::MemoryBuffer> Buffer, bool InPlace,
                   ovra::Optional<uint32_t> User,
                   ovra::Optional<uint32_t> Group,
                   ovra::Optional<ovra::sys::fs::file_type> Type,
                   ovra::Optional<ovra::sys::fs::perms> Perms);

public:
  explicit InMemoryFileSystem(bool UseNormalizedPaths = true);
  ~InMemoryFileSystem() override;

  /// Adds a file (and the directories on its way). Returns false for an
  /// empty path, a file in the middle of the path, or an existing file with
  /// other contents; true when added or when identical contents exist. The
  /// bytes are copied into a NUL-terminated buffer the tree owns.
  bool addFile(const ovra::Twine &Path, time_t ModificationTime,
               std::unique_ptr<ovra::MemoryBuffer> Buffer,
               ovra::Optional<uint32_t> User = ovra::None,
               ovra::Optional<uint32_t> Group = ovra::None,
               ovra::Optional<ovra::sys::fs::file_type> Type = ovra::None,
               ovra::Optional<ovra::sys::fs::perms> Perms = ovra::None);

  /// As addFile, for a buffer whose bytes are followed by a NUL byte that
  /// may be read (a std::string's text, a buffer made with its terminator):
  /// the tree keeps \p Buffer itself instead of a copy, so the bytes it
  /// refers to must stay alive and unchanged as long as the file system.
  /// Without the NUL the bytes are copied as by addFile.
  bool addFileInPlace(const ovra::Twine &Path, time_t ModificationTime,
                      std::unique_ptr<ovra::MemoryBuffer> Buffer);

  /// As addFile, for a buffer that stays the caller's. Its bytes are
  /// copied, so it need not outlive the file system.
  bool addFileNoOwn(const ovra::Twine &Path, time_t ModificationTime,
                    ovra::MemoryBuffer *Buffer,
                    ovra::Optional<uint32_t> User = ovra::None,
                    ovra::Optional<uint32_t> Group = ovra::None,
                    ovra::Optional<ovra::sys::fs::file_type> Type = ovra::None,
                    ovra::Optional<ovra::sys::fs::perms> Perms = ovra::None);

  /// The tree as indented names, one per line.
  std::string toString() const;
  bool useNormalizedPaths() const { return UseNormalizedPaths; }

  ovra::ErrorOr<Status> status(const ovra::Twine &Path) override;
  ovra::ErrorOr<std::unique_ptr<File>>
  openFileForRead(const ovra::Twine &Path) override;
  directory_iterator dir_begin(const ovra::Twine &Dir,
                               std::error_code &EC) override;
  ovra::ErrorOr<std::string> getCurrentWorkingDirectory() const override {
    return WorkingDirectory;
  }
  std::error_code setCurrentWorkingDirectory(const ovra::Twine &Path) override;

  /// The node a path names: the start directory for an empty path, ENOENT
  /// for a missing path or one running through a file.
  ovra::ErrorOr<detail::InMemoryNode *> lookupNode(const ovra::Twine &Path);
};

/// Looks a path up from a start directory of an in-memory file system.
ovra::ErrorOr<detail::InMemoryNode *>
lookupInMemoryNode(const InMemoryFileSystem &FS, detail::InMemoryDirectory *Dir,
                   const ovra::Twine &P);

} // namespace vfs
} // namespace tresk

#endif // TRESK_BASIC_VIRTUALFILESYSTEM_H
