/*
 * Wraps POSIX calls on raw descriptors and turns their failures into std::error_code values in the
 * generic category. Opening, seeking, writing and closing are independent steps that share no
 * state here; the caller carries the descriptor from one to the next. The write loop hides partial
 * and interrupted writes, and the close runs with the thread's signals masked. Colour requests are
 * answered from a constant table of escape strings.
 */
#include "Foundation/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace ovra {
namespace sys {

// An E of 0 gives a code that tests as success, which closeSafely relies on.
static std::error_code errnoCode(int E) {
  return std::error_code(E, std::generic_category());
}

bool FileDescriptor::isTerminal(int FD) { return ::isatty(FD) == 1; }

size_t FileDescriptor::preferredBufferSize(int FD) {
  struct stat St;
  if (::fstat(FD, &St) != 0)
    return 0;
  // Interactive output should appear at once.
  if (S_ISCHR(St.st_mode) && ::isatty(FD))
    return 0;
  // Character devices that are not terminals, such as /dev/null, also get here and use their
  // reported block size.
  return St.st_blksize > 0 ? size_t(St.st_blksize) : 0;
}

std::error_code FileDescriptor::openForWrite(const char *Path, int &FD,
                                             unsigned Flags, unsigned Mode) {
  // With WF_Append and WF_Exclusive (2 | 1 = 3) the result is O_CREAT, O_CLOEXEC, O_WRONLY,
  // O_APPEND and O_EXCL; with no flags an existing file is truncated.
  int OpenFlags = O_CREAT | O_CLOEXEC;
  OpenFlags |= (Flags & WF_ReadWrite) ? O_RDWR : O_WRONLY;
  OpenFlags |= (Flags & WF_Append) ? O_APPEND : O_TRUNC;
  if (Flags & WF_Exclusive)
    OpenFlags |= O_EXCL;
  do {
    FD = ::open(Path, OpenFlags, mode_t(Mode));
  } while (FD < 0 && errno == EINTR);
  if (FD < 0) {
    int E = errno;
    FD = -1;
    return errnoCode(E);
  }
  return std::error_code();
}

bool FileDescriptor::currentOffset(int FD, uint64_t &Offset) {
  // A zero move from the current position reports the offset without changing it.
  off_t Loc = ::lseek(FD, 0, SEEK_CUR);
  if (Loc == off_t(-1))
    return false;
  Offset = uint64_t(Loc);
  return true;
}

std::error_code FileDescriptor::seekTo(int FD, uint64_t Offset) {
  if (::lseek(FD, off_t(Offset), SEEK_SET) == off_t(-1))
    return errnoCode(errno);
  return std::error_code();
}

std::error_code FileDescriptor::writeAll(int FD, const char *Ptr, size_t Size) {
  while (Size > 0) {
    // If each write completes, 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
    size_t Chunk = std::min(Size, MaxWriteSize);
    ssize_t Ret = ::write(FD, Ptr, Chunk);
    if (Ret < 0) {
      // A signal or a full non-blocking pipe: try the same piece again.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
        continue;
      return errnoCode(errno);
    }
    // After a partial write only the remainder is sent: if 4 of 10 bytes were taken, the next pass
    // starts 4 bytes on with Size 6.
    Ptr += Ret;
    Size -= size_t(Ret);
  }
  return std::error_code();
}

std::error_code FileDescriptor::closeSafely(int FD) {
  sigset_t FullSet, SavedSet;
  // A failure in either step before the close returns with FD still open.
  if (::sigfillset(&FullSet) < 0)
    return errnoCode(errno);
  // pthread_sigmask returns its error number instead of setting errno, and it changes the calling
  // thread's mask only.
  if (int EC = ::pthread_sigmask(SIG_SETMASK, &FullSet, &SavedSet))
    return errnoCode(EC);
  // Saved at once, since restoring the mask could overwrite errno. The mask is restored even when
  // close fails, and the close error takes precedence.
  int ErrnoFromClose = 0;
  if (::close(FD) < 0)
    ErrnoFromClose = errno;
  int EC = ::pthread_sigmask(SIG_SETMASK, &SavedSet, nullptr);
  if (ErrnoFromClose)
    return errnoCode(ErrnoFromClose);
  return errnoCode(EC);
}

#define OVRA_COLOR(FGBG, CODE, BOLD) "\033[0;" BOLD FGBG CODE "m"
#define OVRA_ALLCOLORS(FGBG, BOLD)                                             \
  {                                                                            \
    OVRA_COLOR(FGBG, "0", BOLD), OVRA_COLOR(FGBG, "1", BOLD),                  \
        OVRA_COLOR(FGBG, "2", BOLD), OVRA_COLOR(FGBG, "3", BOLD),              \
        OVRA_COLOR(FGBG, "4", BOLD), OVRA_COLOR(FGBG, "5", BOLD),              \
        OVRA_COLOR(FGBG, "6", BOLD), OVRA_COLOR(FGBG, "7", BOLD)               \
  }

// Indexed by background, bold, colour.
static const char ColorCodes[2][2][8][10] = {
    {OVRA_ALLCOLORS("3", ""), OVRA_ALLCOLORS("3", "1;")},
    {OVRA_ALLCOLORS("4", ""), OVRA_ALLCOLORS("4", "1;")}};

#undef OVRA_ALLCOLORS
#undef OVRA_COLOR

// The mask keeps the index within the eight colours: colour 9, bold, foreground becomes 9 & 7 = 1
// and yields "\033[0;1;31m". The leading 0 resets earlier attributes.
const char *FileDescriptor::outputColor(unsigned Color, bool Bold,
                                        bool Background) {
  return ColorCodes[Background ? 1 : 0][Bold ? 1 : 0][Color & 7];
}

const char *FileDescriptor::outputBold() { return "\033[1m"; }
const char *FileDescriptor::outputReverse() { return "\033[7m"; }
const char *FileDescriptor::resetColor() { return "\033[0m"; }

} // namespace sys
} // namespace ovra
