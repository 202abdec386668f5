// Operating-system files and directories: status queries and file identity,
// access checks, the current directory, creating, opening, removing and
// renaming files, unique and temporary names, directory iteration and
// memory-mapped regions. Failures are std::error_code values (errno in the
// generic category); paths are twines rendered into inline scratch storage.
// Descriptors handed out belong to the caller.
#ifndef OVRA_SYSTEM_FILESYSTEM_H
#define OVRA_SYSTEM_FILESYSTEM_H

#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace ovra {
namespace sys {
namespace fs {

/// The kind of a file in a status.
enum class file_type : uint32_t {
  status_error = 0, // Not known, or the status could not be read.
  file_not_found = 1,
  regular_file = 2,
  directory_file = 3,
  symlink_file = 4,
  block_file = 5,
  character_file = 6,
  fifo_file = 7,
  socket_file = 8,
  type_unknown = 9
};

/// The low twelve mode bits; perms_not_known when the status failed.
enum perms : uint32_t {
  no_perms = 0,
  owner_read = 0400,
  owner_write = 0200,
  owner_exe = 0100,
  owner_all = owner_read | owner_write | owner_exe,
  group_read = 040,
  group_write = 020,
  group_exe = 010,
  group_all = group_read | group_write | group_exe,
  others_read = 04,
  others_write = 02,
  others_exe = 01,
  others_all = others_read | others_write | others_exe,
  all_read = owner_read | group_read | others_read,
  all_write = owner_write | group_write | others_write,
  all_exe = owner_exe | group_exe | others_exe,
  all_all = owner_all | group_all | others_all,
  set_uid_on_exe = 04000,
  set_gid_on_exe = 02000,
  sticky_bit = 01000,
  all_perms = all_all | set_uid_on_exe | set_gid_on_exe | sticky_bit,
  perms_not_known = 0xFFFF
};

/// Nanosecond time point of the system clock.
using TimePoint = std::chrono::time_point<std::chrono::system_clock,
                                          std::chrono::nanoseconds>;

/// Identity of a file: two files are the same file when both parts match.
class UniqueID {
public:
  UniqueID() = default;
  UniqueID(uint64_t Device, uint64_t File) : Device(Device), File(File) {}

  uint64_t getDevice() const { return Device; }
  uint64_t getFile() const { return File; }

  bool operator==(const UniqueID &Other) const {
    return Device == Other.Device && File == Other.File;
  }
  bool operator!=(const UniqueID &Other) const { return !(*this == Other); }
  bool operator<(const UniqueID &Other) const {
    return Device < Other.Device ||
           (Device == Other.Device && File < Other.File);
  }

private:
  uint64_t Device = 0;
  uint64_t File = 0;
};

/// Status fields common to every query.
class basic_file_status {
public:
  /// The status of a directory entry: not known.
  basic_file_status() = default;
  explicit basic_file_status(file_type Type) : Type(Type) {}
  basic_file_status(file_type Type, perms Perms, int64_t ATime, int64_t MTime,
                    uint32_t UID, uint32_t GID, uint64_t Size)
      : fs_st_atime(ATime), fs_st_mtime(MTime), fs_st_uid(UID), fs_st_gid(GID),
        fs_st_size(Size), Type(Type), Perms(Perms) {}

  file_type type() const { return Type; }
  perms permissions() const { return Perms; }
  TimePoint getLastAccessedTime() const;
  TimePoint getLastModificationTime() const;
  uint32_t getUser() const { return fs_st_uid; }
  uint32_t getGroup() const { return fs_st_gid; }
  uint64_t getSize() const { return fs_st_size; }

  void type(file_type V) { Type = V; }
  void permissions(perms P) { Perms = P; }

protected:
  int64_t fs_st_atime = 0;
  int64_t fs_st_mtime = 0;
  uint32_t fs_st_uid = 0;
  uint32_t fs_st_gid = 0;
  uint64_t fs_st_size = 0;
  file_type Type = file_type::status_error;
  perms Perms = perms_not_known;
};

/// A full status, with the identity and link count.
class file_status : public basic_file_status {
public:
  file_status() = default;
  explicit file_status(file_type Type) : basic_file_status(Type) {}
  file_status(file_type Type, perms Perms, uint64_t Dev, uint64_t Links,
              uint64_t Ino, int64_t ATime, int64_t MTime, uint32_t UID,
              uint32_t GID, uint64_t Size)
      : basic_file_status(Type, Perms, ATime, MTime, UID, GID, Size),
        fs_st_dev(Dev), fs_st_nlinks(Links), fs_st_ino(Ino) {}

  UniqueID getUniqueID() const { return UniqueID(fs_st_dev, fs_st_ino); }
  uint64_t getLinkCount() const { return fs_st_nlinks; }

private:
  uint64_t fs_st_dev = 0;
  uint64_t fs_st_nlinks = 0;
  uint64_t fs_st_ino = 0;
};

/// Flags for openFileForWrite and the unique-file creators.
enum OpenFlags : unsigned {
  OF_None = 0,
  OF_Exclusive = 1, // Fail when the file exists.
  OF_Append = 2,    // Append instead of truncating.
  OF_Text = 4,      // No effect on this platform.
  OF_ReadWrite = 8  // Open for reading too.
};

inline OpenFlags operator|(OpenFlags A, OpenFlags B) {
  return OpenFlags(unsigned(A) | unsigned(B));
}
inline OpenFlags &operator|=(OpenFlags &A, OpenFlags B) {
  A = A | B;
  return A;
}

enum class AccessMode { Exist = 0, Write = 1, Execute = 2 };

// Status predicates.
inline bool status_known(const basic_file_status &S) {
  return S.type() != file_type::status_error;
}
inline bool exists(const basic_file_status &S) {
  return status_known(S) && S.type() != file_type::file_not_found;
}
inline bool is_regular_file(const basic_file_status &S) {
  return S.type() == file_type::regular_file;
}
inline bool is_directory(const basic_file_status &S) {
  return S.type() == file_type::directory_file;
}
inline bool is_symlink_file(const basic_file_status &S) {
  return S.type() == file_type::symlink_file;
}
/// Exists, and is neither a regular file, a directory nor a link.
bool is_other(const basic_file_status &S);

/// `stat` (Follow) or `lstat` of a path. A failed query fills a status of
/// type file_not_found (ENOENT) or status_error and unknown permissions.
std::error_code status(const Twine &Path, file_status &Result,
                       bool Follow = true);
/// `fstat` of an open descriptor.
std::error_code status(int FD, file_status &Result);

/// Identity of a path, links followed; Result is written only on success.
std::error_code getUniqueID(const Twine &Path, UniqueID &Result);

std::error_code access(const Twine &Path, AccessMode Mode);
inline bool exists(const Twine &Path) {
  return !access(Path, AccessMode::Exist);
}
/// Readable and executable regular file.
bool can_execute(const Twine &Path);
inline bool can_write(const Twine &Path) {
  return !access(Path, AccessMode::Write);
}

/// Status convenience queries; links are followed.
std::error_code is_directory(const Twine &Path, bool &Result);
bool is_directory(const Twine &Path);
std::error_code is_regular_file(const Twine &Path, bool &Result);
bool is_regular_file(const Twine &Path);
std::error_code is_symlink_file(const Twine &Path, bool &Result);
bool is_symlink_file(const Twine &Path);
std::error_code file_size(const Twine &Path, uint64_t &Result);
/// Whether two paths name the same file; both must exist.
std::error_code equivalent(const Twine &A, const Twine &B, bool &Result);

/// The current directory: "PWD" when it is absolute and names the same
/// directory as ".", else the `getcwd` result.
std::error_code current_path(SmallVectorImpl<char> &Result);
std::error_code set_current_path(const Twine &Path);

/// Makes a relative Path absolute against CurrentDirectory, in place.
void make_absolute(const Twine &CurrentDirectory, SmallVectorImpl<char> &Path);
/// The same against the process's current directory.
std::error_code make_absolute(SmallVectorImpl<char> &Path);

/// The canonical path with every link resolved (`realpath`).
std::error_code real_path(const Twine &Path, SmallVectorImpl<char> &Result);

/// Creates one directory. An existing one is success with IgnoreExisting.
std::error_code create_directory(const Twine &Path, bool IgnoreExisting = true,
                                 unsigned Mode = all_all);
/// Creates a directory and every missing parent.
std::error_code create_directories(const Twine &Path,
                                   bool IgnoreExisting = true,
                                   unsigned Mode = all_all);

/// Removes a regular file, an empty directory or a link (not its target).
/// Other kinds fail with EPERM and stay.
std::error_code remove(const Twine &Path, bool IgnoreNonExisting = true);
std::error_code rename(const Twine &From, const Twine &To);

/// Opens for reading. With RealPath, also reports the opened file's real
/// path (empty when it cannot be found). FD is -1 on failure.
std::error_code openFileForRead(const Twine &Path, int &ResultFD,
                                SmallVectorImpl<char> *RealPath = nullptr);
/// Opens for writing, creating the file; Mode is subject to the umask.
std::error_code openFileForWrite(const Twine &Path, int &ResultFD,
                                 OpenFlags Flags = OF_None,
                                 unsigned Mode = 0666);

/// Creates a new file named after Model, each '%' replaced by a random
/// lower-case hexadecimal digit, exclusively. A relative model is relative
/// to the current directory. ResultPath holds the last name tried.
std::error_code createUniqueFile(const Twine &Model, int &ResultFD,
                                 SmallVectorImpl<char> &ResultPath,
                                 unsigned Mode = owner_read | owner_write,
                                 OpenFlags Flags = OF_ReadWrite);
/// Creates a new directory (mode 0700) named Prefix-XXXXXX in the
/// temporary directory (or relative to Prefix when it is absolute).
std::error_code createUniqueDirectory(const Twine &Prefix,
                                      SmallVectorImpl<char> &ResultPath);

/// Creates <tmp>/Prefix-XXXXXX[.Suffix] exclusively with mode 0600.
std::error_code createTemporaryFile(const Twine &Prefix, StringRef Suffix,
                                    int &ResultFD,
                                    SmallVectorImpl<char> &ResultPath,
                                    OpenFlags Flags = OF_None);
/// Only finds a free temporary name. Another process may take it before
/// it is used: prefer the form with a descriptor.
std::error_code createTemporaryFile(const Twine &Prefix, StringRef Suffix,
                                    SmallVectorImpl<char> &ResultPath);

/// The path of the running program; empty when it cannot be found. The
/// address is not consulted on this platform.
std::string getMainExecutable(const char *Argv0, void *MainAddr);

/// One entry of a directory iteration.
class directory_entry {
public:
  explicit directory_entry(const Twine &Path, bool FollowSymlinks = true,
                           basic_file_status Status = basic_file_status())
      : Path(Path.str()), FollowSymlinks(FollowSymlinks), Status(Status) {}
  directory_entry() = default;

  /// Sets the path to the parent of the old path joined with Filename.
  void replace_filename(const Twine &Filename,
                        basic_file_status Status = basic_file_status());

  const std::string &path() const { return Path; }
  bool follow() const { return FollowSymlinks; }
  /// The stored status; not known for entries made by iteration.
  const basic_file_status &stored_status() const { return Status; }
  /// Queries the entry's status, following links when the entry does.
  std::error_code status(file_status &Result) const;

  bool operator==(const directory_entry &RHS) const { return Path == RHS.Path; }
  bool operator!=(const directory_entry &RHS) const { return !(*this == RHS); }

private:
  std::string Path;
  bool FollowSymlinks = true;
  basic_file_status Status;
};

namespace detail {

/// State of one directory iteration; closes the stream when destroyed.
struct DirIterState {
  DirIterState() = default;
  DirIterState(const DirIterState &) = delete;
  DirIterState &operator=(const DirIterState &) = delete;
  ~DirIterState();

  void *IterationHandle = nullptr; // The open DIR stream.
  directory_entry CurrentEntry;
};

std::error_code directory_iterator_construct(DirIterState &State,
                                             StringRef Path,
                                             bool FollowSymlinks);
std::error_code directory_iterator_increment(DirIterState &State);
std::error_code directory_iterator_destruct(DirIterState &State);

} // namespace detail

/// Iterates the entries of one directory, "." and ".." excluded, in the
/// order the system gives them. Copies share one state.
class directory_iterator {
public:
  /// The end iterator.
  directory_iterator() = default;
  directory_iterator(const Twine &Path, std::error_code &EC,
                     bool FollowSymlinks = true);

  directory_iterator &increment(std::error_code &EC);

  const directory_entry &operator*() const { return State->CurrentEntry; }
  const directory_entry *operator->() const { return &State->CurrentEntry; }

  bool operator==(const directory_iterator &RHS) const;
  bool operator!=(const directory_iterator &RHS) const {
    return !(*this == RHS);
  }

private:
  bool atEnd() const;

  std::shared_ptr<detail::DirIterState> State;
  bool FollowSymlinks = true;
};

/// Depth-first walk of a directory tree: each directory's entries are
/// visited right after the directory. Linked directories are entered only
/// when links are followed.
class recursive_directory_iterator {
public:
  recursive_directory_iterator() = default;
  recursive_directory_iterator(const Twine &Path, std::error_code &EC,
                               bool FollowSymlinks = true);

  recursive_directory_iterator &increment(std::error_code &EC);

  const directory_entry &operator*() const { return *Stack->back(); }
  const directory_entry *operator->() const { return &*Stack->back(); }

  /// Depth of the current entry; 0 for the entries of the root.
  int level() const { return static_cast<int>(Stack->size()) - 1; }
  /// Leaves the current directory level; the walk goes on in its parent.
  void pop();
  /// Does not descend into the current entry on the next increment.
  void no_push() { NoPush = true; }

  bool operator==(const recursive_directory_iterator &RHS) const {
    return Stack == RHS.Stack;
  }
  bool operator!=(const recursive_directory_iterator &RHS) const {
    return !(*this == RHS);
  }

private:
  std::shared_ptr<SmallVector<directory_iterator, 8>> Stack;
  bool FollowSymlinks = true;
  bool NoPush = false;
};

/// A memory mapping of part of an open file; unmapped when destroyed.
class mapped_file_region {
public:
  enum mapmode {
    readonly = 0,  // PROT_READ, MAP_PRIVATE.
    readwrite = 1, // Shared: changes reach the file.
    priv = 2       // Private: changes are lost.
  };

  mapped_file_region() = default;
  mapped_file_region(int FD, mapmode Mode, size_t Length, uint64_t Offset,
                     std::error_code &EC);
  mapped_file_region(mapped_file_region &&Other);
  mapped_file_region &operator=(mapped_file_region &&Other);
  mapped_file_region(const mapped_file_region &) = delete;
  mapped_file_region &operator=(const mapped_file_region &) = delete;
  ~mapped_file_region();

  explicit operator bool() const { return Mapping != nullptr; }
  size_t size() const { return Size; }
  /// Writable bytes; only for the read-write and private modes.
  char *data() const { return static_cast<char *>(Mapping); }
  const char *const_data() const { return static_cast<const char *>(Mapping); }

  /// Offsets of mappings must be multiples of this (the page size).
  static int alignment();

private:
  void unmap();

  size_t Size = 0;
  void *Mapping = nullptr;
};

} // namespace fs
} // namespace sys
} // namespace ovra

#endif // OVRA_SYSTEM_FILESYSTEM_H
