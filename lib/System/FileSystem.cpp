// File-system operations over POSIX calls.

#include "System/FileSystem.h"

#include "Foundation/FileDescriptor.h"
#include "Foundation/SmallString.h"
#include "System/Path.h"
#include "System/Process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovra;
using namespace ovra::sys;
using namespace ovra::sys::fs;

namespace {

// Reads errno at the moment of the call, so it must directly follow the failed system call;
// another call in between could replace the value.
std::error_code errnoCode() {
  return std::error_code(errno, std::generic_category());
}

std::error_code errcCode(std::errc E) { return std::make_error_code(E); }

// Renders a path NUL-terminated; short paths stay in Storage's inline room.
const char *toCString(const Twine &Path, SmallVectorImpl<char> &Storage) {
  StringRef P = Path.toNullTerminatedStringRef(Storage);
  return P.data() ? P.data() : "";
}

// Maps the type bits of st_mode. The S_IS macros compare the whole type field, so one test at most
// matches and their order is free. The symlink case needs a mode from lstat, since stat reports
// the link's target.
file_type typeForMode(mode_t Mode) {
  if (S_ISDIR(Mode))
    return file_type::directory_file;
  if (S_ISREG(Mode))
    return file_type::regular_file;
  if (S_ISBLK(Mode))
    return file_type::block_file;
  if (S_ISCHR(Mode))
    return file_type::character_file;
  if (S_ISFIFO(Mode))
    return file_type::fifo_file;
  if (S_ISSOCK(Mode))
    return file_type::socket_file;
  if (S_ISLNK(Mode))
    return file_type::symlink_file;
  return file_type::type_unknown;
}

// Turns the outcome of stat, lstat or fstat into a file_status and an error code. Result is
// assigned on failure too: ENOENT gives file_not_found, any other error status_error. Buf is read
// only on success, because a failed call leaves it without usable contents.
std::error_code fillStatus(int StatRet, const struct stat &Buf,
                           file_status &Result) {
  if (StatRet != 0) {
    int Err = errno;
    Result = file_status(Err == ENOENT ? file_type::file_not_found
                                       : file_type::status_error);
    return std::error_code(Err, std::generic_category());
  }
  // The mask keeps the permission, set-id and sticky bits and drops the type: a regular file with
  // mode 0100644 gives regular_file and perms 0644.
  Result = file_status(
      typeForMode(Buf.st_mode), perms(Buf.st_mode & 07777),
      static_cast<uint64_t>(Buf.st_dev), static_cast<uint64_t>(Buf.st_nlink),
      static_cast<uint64_t>(Buf.st_ino), static_cast<int64_t>(Buf.st_atime),
      static_cast<int64_t>(Buf.st_mtime), static_cast<uint32_t>(Buf.st_uid),
      static_cast<uint32_t>(Buf.st_gid), static_cast<uint64_t>(Buf.st_size));
  return std::error_code();
}

enum FSEntity { FS_Dir = 0, FS_File = 1, FS_Name = 2 };

// A model without '%' names one fixed path, and a full directory never frees
// a name; both would retry forever. Six hex digits give 2^24 names, so a
// bound this size is reached only when the model cannot succeed.
const unsigned MaxUniqueAttempts = 128;

// Replaces each '%' of Model with a random hex digit and tries the name, starting again with fresh
// digits while it is taken. ResultPath holds the name tried last, also on failure. ResultFD is set
// only through the FS_File case, and Mode and Flags matter only there.
std::error_code createUniqueEntity(const Twine &Model, int &ResultFD,
                                   SmallVectorImpl<char> &ResultPath,
                                   bool MakeAbsolute, unsigned Mode,
                                   FSEntity Type, OpenFlags Flags) {
  SmallString<128> ModelStorage;
  Model.toVector(ModelStorage);
  // A relative model is placed under the system's temporary directory; an absolute one stays where
  // it points.
  if (MakeAbsolute && !path::is_absolute(Twine(ModelStorage))) {
    SmallString<128> TempDir;
    path::system_temp_directory(true, TempDir);
    path::append(TempDir, Twine(ModelStorage));
    ModelStorage.swap(TempDir);
  }

  static const char HexDigits[] = "0123456789abcdef";
  std::error_code EC = errcCode(std::errc::file_exists);
  for (unsigned Attempt = 0; Attempt != MaxUniqueAttempts; ++Attempt) {
    ResultPath.clear();
    ResultPath.append(ModelStorage.begin(), ModelStorage.end());
    // Keep a NUL past the end so the name can go to the system as it is.
    ResultPath.push_back('\0');
    ResultPath.pop_back();
    // Digits are looked up in ModelStorage, which keeps its '%' marks between attempts; ResultPath
    // has the same length, so the indexes agree. The mask takes the low four bits, so a random
    // 0x2b gives index 11 and the digit 'b'.
    for (size_t I = 0, E = ModelStorage.size(); I != E; ++I)
      if (ModelStorage[I] == '%')
        ResultPath[I] = HexDigits[Process::GetRandomNumber() & 15];
    const char *Name = ResultPath.data();

    // A continue inside this switch goes to the next attempt of the loop. It is reached only with
    // file_exists in EC, so running out of attempts reports that error.
    switch (Type) {
    case FS_File:
      EC = openFileForWrite(Name, ResultFD, Flags | OF_Exclusive, Mode);
      if (EC == std::errc::file_exists)
        continue;
      return EC;
    case FS_Dir:
      // mkdir tests for the name and creates it in one step, so two processes cannot both succeed
      // with the same name. The process umask may clear further bits of 0770.
      if (::mkdir(Name, 0770) == 0)
        return std::error_code();
      EC = errnoCode();
      if (EC == std::errc::file_exists)
        continue;
      return EC;
    case FS_Name:
      // Here a successful access call means the name is taken, and ENOENT is the wanted outcome.
      // Nothing is created. Other errors, such as an unsearchable directory, end the search, as
      // new digits would not help.
      if (::access(Name, F_OK) == 0) {
        EC = errcCode(std::errc::file_exists);
        continue;
      }
      if (errno == ENOENT)
        return std::error_code();
      return errnoCode();
    }
  }
  return EC;
}

bool isDotOrDotDot(const char *Name) {
  return Name[0] == '.' &&
         (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

// Forms "Dir/Bin" and resolves it; true when it names an existing file.
bool testDir(char Ret[PATH_MAX], const char *Dir, const char *Bin) {
  char FullPath[PATH_MAX];
  // snprintf returns the length the full text needs without its NUL, so a result equal to the
  // buffer size already means the text was cut.
  int Chars = std::snprintf(FullPath, sizeof(FullPath), "%s/%s", Dir, Bin);
  if (Chars < 0 || static_cast<size_t>(Chars) >= sizeof(FullPath))
    return false;
  if (!::realpath(FullPath, Ret))
    return false;
  struct stat SB;
  return ::stat(FullPath, &SB) == 0;
}

// Looks a program up much as a shell does: an absolute name as it stands, a name with a slash
// against the current directory, and a bare name in each PATH entry in order. Success leaves the
// resolved path in Ret. Only existence is tested, not permission to execute.
bool findProgramPath(char Ret[PATH_MAX], const char *Bin) {
  // For "/bin/ls" this forms "///bin/ls"; the repeated slashes count as one, and realpath gives
  // the plain form.
  if (Bin[0] == '/')
    return testDir(Ret, "/", Bin);
  if (std::strchr(Bin, '/')) {
    char Cwd[PATH_MAX];
    if (!::getcwd(Cwd, sizeof(Cwd)))
      return false;
    return testDir(Ret, Cwd, Bin);
  }
  const char *PathVar = std::getenv("PATH");
  if (!PathVar)
    return false;
  // strsep writes a NUL over each separator, and the string from getenv belongs to the
  // environment, so the search works on a copy. State moves along it and ends as null, while Copy
  // keeps the start for free.
  char *Copy = ::strdup(PathVar);
  if (!Copy)
    return false;
  bool Found = false;
  char *State = Copy;
  while (char *Dir = ::strsep(&State, ":")) {
    // An empty entry would resolve against "/"; it names no directory.
    if (*Dir && testDir(Ret, Dir, Bin)) {
      Found = true;
      break;
    }
  }
  std::free(Copy);
  return Found;
}

} // namespace

namespace ovra {
namespace sys {
namespace fs {

// Seconds as a time point, clamped to the nanosecond range (years 1677 to
// 2262): a file may carry any time, and the product must not overflow.
static TimePoint secondsToTimePoint(int64_t Seconds) {
  // The limit is 9223372036 seconds; multiplied by 1000000000 it still fits in int64_t, while one
  // second more would not.
  const int64_t Limit = std::numeric_limits<int64_t>::max() / 1000000000LL;
  if (Seconds > Limit)
    Seconds = Limit;
  else if (Seconds < -Limit)
    Seconds = -Limit;
  return TimePoint(std::chrono::nanoseconds(Seconds * 1000000000LL));
}

// The status holds whole seconds, so the time point has no sub-second part.
TimePoint basic_file_status::getLastAccessedTime() const {
  return secondsToTimePoint(fs_st_atime);
}

TimePoint basic_file_status::getLastModificationTime() const {
  return secondsToTimePoint(fs_st_mtime);
}

// True for what remains of an existing entry once files, directories and links are ruled out, such
// as a FIFO, a socket or a device.
bool is_other(const basic_file_status &S) {
  return exists(S) && !is_regular_file(S) && !is_directory(S) &&
         !is_symlink_file(S);
}

// With Follow a link is reported as its target, and a dangling link as file_not_found; without it
// the link itself is described.
std::error_code status(const Twine &Path, file_status &Result, bool Follow) {
  SmallString<128> Storage;
  const char *P = toCString(Path, Storage);
  struct stat Buf;
  int Ret = Follow ? ::stat(P, &Buf) : ::lstat(P, &Buf);
  return fillStatus(Ret, Buf, Result);
}

// Asks about the open file rather than a name, so a rename or removal after the open does not
// change which file is described.
std::error_code status(int FD, file_status &Result) {
  struct stat Buf;
  int Ret = ::fstat(FD, &Buf);
  return fillStatus(Ret, Buf, Result);
}

std::error_code getUniqueID(const Twine &Path, UniqueID &Result) {
  file_status Status;
  if (std::error_code EC = status(Path, Status))
    return EC;
  Result = Status.getUniqueID();
  return std::error_code();
}

// The system call checks against the real user and group IDs, not the effective ones, which
// matters in a set-id program.
std::error_code access(const Twine &Path, AccessMode Mode) {
  SmallString<128> Storage;
  const char *P = toCString(Path, Storage);
  int Flags = F_OK;
  switch (Mode) {
  case AccessMode::Exist:
    Flags = F_OK;
    break;
  case AccessMode::Write:
    Flags = W_OK;
    break;
  case AccessMode::Execute:
    // A script must be readable to run.
    Flags = R_OK | X_OK;
    break;
  }
  if (::access(P, Flags) == -1)
    return errnoCode();
  if (Mode == AccessMode::Execute) {
    // Directories carry execute bits but cannot be run.
    struct stat Buf;
    if (::stat(P, &Buf) != 0 || !S_ISREG(Buf.st_mode))
      return errcCode(std::errc::permission_denied);
  }
  return std::error_code();
}

// An error code converts to true on failure, so the negation means success. A missing file and a
// denied one both give false.
bool can_execute(const Twine &Path) {
  return !access(Path, AccessMode::Execute);
}

// Asks Is of Path's status (of the link itself when not Follow).
static std::error_code statusIs(const Twine &Path, bool &Result,
                                bool (*Is)(const basic_file_status &),
                                bool Follow = true) {
  file_status S;
  // Result stays untouched on an error, which is why the bool overloads below start theirs at
  // false.
  if (std::error_code EC = status(Path, S, Follow))
    return EC;
  Result = Is(S);
  return std::error_code();
}

std::error_code is_directory(const Twine &Path, bool &Result) {
  // The function pointer type of the parameter picks the overload that takes a basic_file_status
  // out of the set with this name.
  return statusIs(Path, Result, is_directory);
}

bool is_directory(const Twine &Path) {
  bool Result = false;
  return !is_directory(Path, Result) && Result;
}

std::error_code is_regular_file(const Twine &Path, bool &Result) {
  return statusIs(Path, Result, is_regular_file);
}

bool is_regular_file(const Twine &Path) {
  bool Result = false;
  return !is_regular_file(Path, Result) && Result;
}

// Must not follow: stat would describe the link's target, and the answer would never be true.
std::error_code is_symlink_file(const Twine &Path, bool &Result) {
  return statusIs(Path, Result, is_symlink_file, /*Follow=*/false);
}

bool is_symlink_file(const Twine &Path) {
  bool Result = false;
  return !is_symlink_file(Path, Result) && Result;
}

std::error_code file_size(const Twine &Path, uint64_t &Result) {
  file_status S;
  if (std::error_code EC = status(Path, S))
    return EC;
  Result = S.getSize();
  return std::error_code();
}

// Compares file identities, not spellings, so different paths to one file match. Both files must
// exist; an error on A is returned before B is examined, and Result is then left as it was.
std::error_code equivalent(const Twine &A, const Twine &B, bool &Result) {
  file_status SA, SB;
  if (std::error_code EC = status(A, SA))
    return EC;
  if (std::error_code EC = status(B, SB))
    return EC;
  Result = SA.getUniqueID() == SB.getUniqueID();
  return std::error_code();
}

std::error_code current_path(SmallVectorImpl<char> &Result) {
  Result.clear();

  // Trust "PWD" only when it names the directory we are in; it keeps the
  // links the user went through.
  const char *Pwd = std::getenv("PWD");
  struct stat PwdStatus, DotStatus;
  // Inode numbers are unique only within one device, so both fields must match. A stale PWD, left
  // behind by a chdir that did not update it, fails this test and getcwd decides.
  if (Pwd && path::is_absolute(Pwd) && ::stat(Pwd, &PwdStatus) == 0 &&
      ::stat(".", &DotStatus) == 0 && PwdStatus.st_ino == DotStatus.st_ino &&
      PwdStatus.st_dev == DotStatus.st_dev) {
    Result.append(Pwd, Pwd + std::strlen(Pwd));
    return std::error_code();
  }

  Result.reserve(PATH_MAX);
  // getcwd writes straight into the reserved room, behind the vector's back. The size therefore
  // stays 0 until set_size below takes it from the NUL-terminated text.
  while (::getcwd(Result.data(), Result.capacity()) == nullptr) {
    // A short buffer gives ERANGE on this platform; grow for both.
    if (errno != ENOMEM && errno != ERANGE)
      return errnoCode();
    Result.reserve(Result.capacity() * 2);
  }
  Result.set_size(std::strlen(Result.data()));
  return std::error_code();
}

// The current directory belongs to the whole process, so this changes how relative paths resolve
// in every thread.
std::error_code set_current_path(const Twine &Path) {
  SmallString<128> Storage;
  if (::chdir(toCString(Path, Storage)) == -1)
    return errnoCode();
  return std::error_code();
}

// Puts Path below CurrentDirectory unless it already has a root directory. With base "/usr/lib"
// and path "a/b" the parts are an empty root name, "/", "usr/lib" and "a/b", which join to
// "/usr/lib/a/b".
void make_absolute(const Twine &CurrentDirectory, SmallVectorImpl<char> &Path) {
  StringRef P(Path.data(), Path.size());
  if (path::has_root_directory(P))
    return;

  SmallString<128> BaseStorage;
  StringRef Base = CurrentDirectory.toStringRef(BaseStorage);

  // Each part is a view, so an empty one still counts as a component. A
  // path without a root name takes the base's, so a base on a network name
  // ("//net/dir") keeps it.
  StringRef PRootName = path::root_name(P);
  if (PRootName.empty())
    PRootName = path::root_name(Base);
  StringRef BRootDirectory = path::root_directory(Base);
  StringRef BRelativePath = path::relative_path(Base);
  StringRef PRelativePath = path::relative_path(P);

  SmallString<128> Result;
  path::append(Result, PRootName, BRootDirectory, BRelativePath, PRelativePath);
  // P and the parts cut from it point into Path, so the result is built in its own buffer and
  // swapped in only when they are no longer needed.
  Path.swap(Result);
}

std::error_code make_absolute(SmallVectorImpl<char> &Path) {
  // Tested before the current directory is asked for, so a rooted path succeeds even when that
  // directory cannot be read.
  if (path::has_root_directory(Twine(Path)))
    return std::error_code();
  SmallString<128> CurrentDir;
  if (std::error_code EC = current_path(CurrentDir))
    return EC;
  make_absolute(CurrentDir, Path);
  return std::error_code();
}

// Resolves links, "." and ".." through realpath, which needs the named file to exist. After a
// failure Result is empty.
std::error_code real_path(const Twine &Path, SmallVectorImpl<char> &Result) {
  Result.clear();
  SmallString<128> Storage;
  char Buffer[PATH_MAX];
  if (!::realpath(toCString(Path, Storage), Buffer))
    return errnoCode();
  Result.append(Buffer, Buffer + std::strlen(Buffer));
  return std::error_code();
}

std::error_code create_directory(const Twine &Path, bool IgnoreExisting,
                                 unsigned Mode) {
  SmallString<128> Storage;
  if (::mkdir(toCString(Path, Storage), Mode) == -1) {
    if (errno != EEXIST || !IgnoreExisting)
      return errnoCode();
  }
  return std::error_code();
}

// Tries the full path first, so the usual case costs one mkdir, and climbs only when a parent is
// missing. For "a/b/c" with only "a" present, the first try fails, the recursive call makes "a/b",
// and the last line makes "a/b/c". IgnoreExisting applies to the final directory alone.
std::error_code create_directories(const Twine &Path, bool IgnoreExisting,
                                   unsigned Mode) {
  SmallString<128> Storage;
  StringRef P = Path.toStringRef(Storage);

  std::error_code EC = create_directory(P, IgnoreExisting, Mode);
  if (EC != std::errc::no_such_file_or_directory)
    return EC;

  StringRef Parent = path::parent_path(P);
  // Ends the recursion: with no parent left to create, the first error stands.
  if (Parent.empty())
    return EC;
  // Parents that appear meanwhile are no error.
  if ((EC = create_directories(Parent, /*IgnoreExisting=*/true, Mode)))
    return EC;
  return create_directory(P, IgnoreExisting, Mode);
}

std::error_code remove(const Twine &Path, bool IgnoreNonExisting) {
  SmallString<128> Storage;
  const char *P = toCString(Path, Storage);

  struct stat Buf;
  // lstat judges a link by itself, so a link to a device can be removed although the device
  // cannot.
  if (::lstat(P, &Buf) != 0) {
    if (errno != ENOENT || !IgnoreNonExisting)
      return errnoCode();
    return std::error_code();
  }

  // Devices, FIFOs and sockets are never removed.
  if (!S_ISREG(Buf.st_mode) && !S_ISDIR(Buf.st_mode) && !S_ISLNK(Buf.st_mode))
    return errcCode(std::errc::operation_not_permitted);

  // Unlinks files and links, and removes directories only when they are empty. ENOENT is checked
  // again because another process may have removed the name since lstat.
  if (::remove(P) == -1) {
    if (errno != ENOENT || !IgnoreNonExisting)
      return errnoCode();
  }
  return std::error_code();
}

// An existing target is replaced in one step. Moving between file systems fails with EXDEV;
// nothing here falls back to copying.
std::error_code rename(const Twine &From, const Twine &To) {
  SmallString<128> FromStorage, ToStorage;
  if (::rename(toCString(From, FromStorage), toCString(To, ToStorage)) == -1)
    return errnoCode();
  return std::error_code();
}

std::error_code openFileForRead(const Twine &Path, int &ResultFD,
                                SmallVectorImpl<char> *RealPath) {
  SmallString<128> Storage;
  const char *P = toCString(Path, Storage);
  // A signal may interrupt the open, which is no real failure, so EINTR tries again. O_CLOEXEC
  // keeps the descriptor out of programs started by exec.
  while ((ResultFD = ::open(P, O_RDONLY | O_CLOEXEC)) < 0) {
    if (errno != EINTR) {
      ResultFD = -1;
      return errnoCode();
    }
  }

  // From here on the file is open and the call succeeds. If the real path cannot be found,
  // RealPath is just left empty.
  if (!RealPath)
    return std::error_code();
  RealPath->clear();

  // Probed once per process, at the first call that asks for a real path, and remembered.
  static const bool HasProcSelfFD = ::access("/proc/self/fd", R_OK) == 0;
  if (HasProcSelfFD) {
    char ProcPath[64];
    std::snprintf(ProcPath, sizeof(ProcPath), "/proc/self/fd/%d", ResultFD);
    char Buffer[PATH_MAX];
    // The link belongs to the descriptor, so it names the file actually opened, even if Path has
    // since come to mean another. readlink adds no NUL, so Count alone gives the length.
    ssize_t Count = ::readlink(ProcPath, Buffer, sizeof(Buffer));
    if (Count > 0)
      RealPath->append(Buffer, Buffer + Count);
  } else {
    char Buffer[PATH_MAX];
    if (::realpath(P, Buffer))
      RealPath->append(Buffer, Buffer + std::strlen(Buffer));
  }
  return std::error_code();
}

// The descriptor layer reads these bits as its own.
static_assert(unsigned(OF_Exclusive) == FileDescriptor::WF_Exclusive &&
                  unsigned(OF_Append) == FileDescriptor::WF_Append &&
                  unsigned(OF_Text) == FileDescriptor::WF_Text &&
                  unsigned(OF_ReadWrite) == FileDescriptor::WF_ReadWrite,
              "open flags differ from the descriptor write flags");

std::error_code openFileForWrite(const Twine &Path, int &ResultFD,
                                 OpenFlags Flags, unsigned Mode) {
  SmallString<128> Storage;
  return FileDescriptor::openForWrite(toCString(Path, Storage), ResultFD, Flags,
                                      Mode);
}

// Passes false for MakeAbsolute, so a relative model is created under the current directory and
// not the temporary one.
std::error_code createUniqueFile(const Twine &Model, int &ResultFD,
                                 SmallVectorImpl<char> &ResultPath,
                                 unsigned Mode, OpenFlags Flags) {
  return createUniqueEntity(Model, ResultFD, ResultPath, false, Mode, FS_File,
                            Flags);
}

// A prefix "build" gives a name such as "build-3fa09c", in the temporary directory unless the
// prefix is absolute.
std::error_code createUniqueDirectory(const Twine &Prefix,
                                      SmallVectorImpl<char> &ResultPath) {
  SmallString<128> Model;
  Prefix.toVector(Model);
  static const char Pattern[] = "-%%%%%%";
  // sizeof counts the closing NUL, so one is taken off and seven characters are appended: the dash
  // and six places for digits.
  Model.append(Pattern, Pattern + sizeof(Pattern) - 1);
  int Unused = -1;
  return createUniqueEntity(Model, Unused, ResultPath, true, 0, FS_Dir,
                            OF_None);
}

// Builds the model for both createTemporaryFile overloads: "log" with suffix "txt" becomes
// "log-%%%%%%.txt". The dot is added here, so a suffix is passed without one; an empty suffix adds
// nothing.
static void makeTemporaryModel(const Twine &Prefix, StringRef Suffix,
                               SmallVectorImpl<char> &Model) {
  Prefix.toVector(Model);
  static const char Pattern[] = "-%%%%%%";
  Model.append(Pattern, Pattern + sizeof(Pattern) - 1);
  if (!Suffix.empty()) {
    Model.push_back('.');
    Model.append(Suffix.begin(), Suffix.end());
  }
}

// Creates and opens the file, readable and writable by its owner only; on success the caller owns
// ResultFD and must close it.
std::error_code createTemporaryFile(const Twine &Prefix, StringRef Suffix,
                                    int &ResultFD,
                                    SmallVectorImpl<char> &ResultPath,
                                    OpenFlags Flags) {
  SmallString<128> Model;
  makeTemporaryModel(Prefix, Suffix, Model);
  return createUniqueEntity(Model, ResultFD, ResultPath, true,
                            owner_read | owner_write, FS_File, Flags);
}

// Only finds a name that is free at the time of the check: it creates no file and opens no
// descriptor.
std::error_code createTemporaryFile(const Twine &Prefix, StringRef Suffix,
                                    SmallVectorImpl<char> &ResultPath) {
  SmallString<128> Model;
  makeTemporaryModel(Prefix, Suffix, Model);
  int Unused = -1;
  return createUniqueEntity(Model, Unused, ResultPath, true,
                            owner_read | owner_write, FS_Name, OF_None);
}

// Prefers the kernel's own link to the running program and uses Argv0 only where that link is
// absent, since a caller of exec may pass any text there. An empty string means the path was not
// found.
std::string getMainExecutable(const char *Argv0, void *MainAddr) {
  (void)MainAddr;
  if (::access("/proc/self/exe", F_OK) == 0) {
    char ExePath[PATH_MAX];
    ssize_t Len = ::readlink("/proc/self/exe", ExePath, sizeof(ExePath));
    if (Len < 0)
      return std::string();
    return std::string(ExePath, static_cast<size_t>(Len));
  }
  if (!Argv0 || !*Argv0)
    return std::string();
  char ExePath[PATH_MAX];
  if (findProgramPath(ExePath, Argv0))
    return std::string(ExePath);
  return std::string();
}

void directory_entry::replace_filename(const Twine &Filename,
                                       basic_file_status St) {
  // parent_path gives a view into Path, so the new name is put together in a separate buffer
  // before Path is overwritten.
  SmallString<128> PathStr(path::parent_path(Path));
  path::append(PathStr, Filename);
  Path.assign(PathStr.begin(), PathStr.end());
  Status = St;
}

// The fs:: prefix is needed because this member hides the free functions of the same name.
std::error_code directory_entry::status(file_status &Result) const {
  return fs::status(Path, Result, FollowSymlinks);
}

namespace detail {

// Closes the stream if the walk was given up early; after a complete walk the handle is already
// null and nothing is closed twice.
DirIterState::~DirIterState() { directory_iterator_destruct(*this); }

// Opens the directory and moves on to its first real entry, so an empty directory is at its end as
// soon as this returns. When opendir fails, no handle is stored.
std::error_code directory_iterator_construct(DirIterState &State,
                                             StringRef Path,
                                             bool FollowSymlinks) {
  SmallString<128> PathNull(Path);
  DIR *Dir = ::opendir(PathNull.c_str());
  if (!Dir)
    return errnoCode();
  State.IterationHandle = Dir;

  // replace_filename on "Path/." then yields "Path/<name>".
  path::append(PathNull, ".");
  State.CurrentEntry = directory_entry(PathNull, FollowSymlinks);
  return directory_iterator_increment(State);
}

// Moves to the next name, skipping "." and "..". A null handle means the end was reached before,
// and further calls do nothing. A read error leaves the entry and the open handle as they were.
std::error_code directory_iterator_increment(DirIterState &State) {
  DIR *Dir = static_cast<DIR *>(State.IterationHandle);
  if (!Dir)
    return std::error_code();
  for (;;) {
    // readdir returns null both at the end and on an error and sets errno only for the error, so
    // errno must be cleared before each call.
    errno = 0;
    struct dirent *Entry = ::readdir(Dir);
    if (!Entry) {
      if (errno != 0)
        return errnoCode();
      return directory_iterator_destruct(State);
    }
    if (isDotOrDotDot(Entry->d_name))
      continue;
    State.CurrentEntry.replace_filename(Twine(Entry->d_name));
    return std::error_code();
  }
}

// Leaves the state as the end position: the null handle stops further reads, and the empty path is
// what atEnd looks for. Calling it again is harmless.
std::error_code directory_iterator_destruct(DirIterState &State) {
  if (State.IterationHandle)
    ::closedir(static_cast<DIR *>(State.IterationHandle));
  State.IterationHandle = nullptr;
  State.CurrentEntry = directory_entry(Twine(), /*FollowSymlinks=*/false);
  return std::error_code();
}

} // namespace detail

directory_iterator::directory_iterator(const Twine &Path, std::error_code &EC,
                                       bool FollowSymlinks)
    : State(std::make_shared<detail::DirIterState>()),
      FollowSymlinks(FollowSymlinks) {
  SmallString<128> Storage;
  EC = detail::directory_iterator_construct(*State, Path.toStringRef(Storage),
                                            FollowSymlinks);
}

// The state is held by a shared pointer, so iterators that share it all move together.
directory_iterator &directory_iterator::increment(std::error_code &EC) {
  EC = State ? detail::directory_iterator_increment(*State) : std::error_code();
  return *this;
}

bool directory_iterator::atEnd() const {
  return !State || State->CurrentEntry.path().empty();
}

// Any two iterators at their end are equal, whatever directory they walked, which lets a loop
// compare against a default-constructed one.
bool directory_iterator::operator==(const directory_iterator &RHS) const {
  if (State == RHS.State)
    return true;
  bool LEnd = atEnd(), REnd = RHS.atEnd();
  if (LEnd || REnd)
    return LEnd == REnd;
  return State->CurrentEntry == RHS.State->CurrentEntry;
}

recursive_directory_iterator::recursive_directory_iterator(const Twine &Path,
                                                           std::error_code &EC,
                                                           bool FollowSymlinks)
    : Stack(std::make_shared<SmallVector<directory_iterator, 8>>()),
      FollowSymlinks(FollowSymlinks) {
  Stack->push_back(directory_iterator(Path, EC, FollowSymlinks));
  // With nothing to visit the stack is dropped at once; a null Stack is the end position that
  // increment and pop test for.
  if (Stack->back() == directory_iterator())
    Stack.reset();
}

// Walks depth first, giving a directory before its contents. Stack holds one iterator per open
// level, and apart from the null Stack at the end, its top is the current entry.
recursive_directory_iterator &
recursive_directory_iterator::increment(std::error_code &EC) {
  EC = std::error_code();
  if (!Stack)
    return *this;
  const directory_iterator End;

  if (!NoPush) {
    // An entry whose status cannot be read is simply not entered.
    file_status St;
    if (!Stack->back()->status(St) && is_directory(St)) {
      directory_iterator Child(Stack->back()->path(), EC, FollowSymlinks);
      // An empty child is not pushed, as the top level must always have a current entry. If the
      // child cannot be opened, its error stays in EC while the walk still moves on to the next
      // sibling.
      if (!EC && Child != End) {
        Stack->push_back(Child);
        return *this;
      }
    }
  }
  // The request not to enter a directory holds for one step only.
  NoPush = false;

  std::error_code IncEC;
  Stack->back().increment(IncEC);
  // A finished level is popped and its parent moved past the directory just left. In a tree where
  // "a" holds only "x" and is followed by "b", the step after "a/x" pops "a" and lands on "b".
  while (!IncEC && Stack->back() == End) {
    Stack->pop_back();
    if (Stack->empty()) {
      Stack.reset();
      return *this;
    }
    Stack->back().increment(IncEC);
  }
  if (IncEC)
    EC = IncEC;
  return *this;
}

// Leaves the rest of the current level unvisited and goes on after its directory in the parent,
// climbing further while parents are finished too. Popping the last level ends the walk.
void recursive_directory_iterator::pop() {
  if (!Stack)
    return;
  const directory_iterator End;
  NoPush = false;
  Stack->pop_back();
  while (!Stack->empty()) {
    std::error_code EC;
    Stack->back().increment(EC);
    // A failed read leaves the level where it was; stop there.
    if (EC || Stack->back() != End)
      return;
    Stack->pop_back();
  }
  Stack.reset();
}

// Maps Length bytes from Offset, which must be a multiple of the page size that alignment returns;
// a Length of zero makes mmap fail. The mapping does not depend on FD staying open.
mapped_file_region::mapped_file_region(int FD, mapmode Mode, size_t Length,
                                       uint64_t Offset, std::error_code &EC)
    : Size(Length) {
  int Prot = Mode == readonly ? PROT_READ : (PROT_READ | PROT_WRITE);
  // Only readwrite carries changes through to the file. Any other writable mode gets private
  // pages, so its writes stay in this process.
  int Flags = Mode == readwrite ? MAP_SHARED : MAP_PRIVATE;
  void *Addr =
      ::mmap(nullptr, Length, Prot, Flags, FD, static_cast<off_t>(Offset));
  // MAP_FAILED is not null, so Mapping is set to null by hand; otherwise unmap would take the
  // failed address for a real mapping.
  if (Addr == MAP_FAILED) {
    EC = errnoCode();
    Mapping = nullptr;
    return;
  }
  Mapping = Addr;
  EC = std::error_code();
}

// The source is emptied so that only one object unmaps the region.
mapped_file_region::mapped_file_region(mapped_file_region &&Other)
    : Size(Other.Size), Mapping(Other.Mapping) {
  Other.Size = 0;
  Other.Mapping = nullptr;
}

mapped_file_region &mapped_file_region::operator=(mapped_file_region &&Other) {
  if (this != &Other) {
    // The old region must go before Size and Mapping are overwritten, as munmap needs both. The
    // self test keeps an object assigned to itself from losing its mapping.
    unmap();
    Size = Other.Size;
    Mapping = Other.Mapping;
    Other.Size = 0;
    Other.Mapping = nullptr;
  }
  return *this;
}

mapped_file_region::~mapped_file_region() { unmap(); }

// Clearing Mapping makes a second call do nothing, so the destructor may run after an explicit
// unmap.
void mapped_file_region::unmap() {
  if (Mapping)
    ::munmap(Mapping, Size);
  Mapping = nullptr;
}

int mapped_file_region::alignment() {
  return static_cast<int>(Process::getPageSize());
}

} // namespace fs
} // namespace sys
} // namespace ovra
