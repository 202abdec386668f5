// Thin POSIX layer for what the output streams need from the operating
// system: terminal test, preferred block size, opening a file for writing,
// seeking, a complete write loop and a close with signals blocked.
// Foundation may not use lib/System, so these live here; System wraps them.
// Nothing here owns a descriptor: callers decide when to close.
#ifndef OVRA_FOUNDATION_FILEDESCRIPTOR_H
#define OVRA_FOUNDATION_FILEDESCRIPTOR_H

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace ovra {
namespace sys {

// Static services on raw descriptors. Errors come back as errno values in
// the generic category.
class FileDescriptor {
public:
  // Bits for openForWrite. They are the bits of sys::fs::OpenFlags
  // (System/FileSystem.h), whose values convert to these implicitly.
  enum WriteFlags : unsigned {
    WF_None = 0,
    WF_Exclusive = 1, // O_EXCL: fail when the file exists.
    WF_Append = 2,    // O_APPEND instead of O_TRUNC.
    WF_Text = 4,      // No effect on this platform.
    WF_ReadWrite = 8, // O_RDWR instead of O_WRONLY.
  };

  // Writes are issued in pieces of at most this many bytes.
  static constexpr size_t MaxWriteSize = size_t(1) << 30;

  // True when isatty says FD is a terminal.
  static bool isTerminal(int FD);

  // The buffer size an output stream should use on FD: 0 (unbuffered) when
  // its status cannot be read or it is a terminal character device,
  // otherwise the file's preferred block size.
  static size_t preferredBufferSize(int FD);

  // Opens Path (NUL-terminated) for writing with O_CREAT and O_CLOEXEC plus
  // what Flags ask for; Mode is subject to the umask. Retries on EINTR. On
  // failure FD is -1.
  static std::error_code openForWrite(const char *Path, int &FD, unsigned Flags,
                                      unsigned Mode);

  // The descriptor's current offset; false when it cannot be read (pipes,
  // terminals, bad descriptors).
  static bool currentOffset(int FD, uint64_t &Offset);

  // Moves the offset to Offset from the start of the file.
  static std::error_code seekTo(int FD, uint64_t Offset);

  // Writes all Size bytes in pieces of at most MaxWriteSize, retrying on
  // EINTR and EAGAIN and continuing after partial writes. On any other error
  // the rest is dropped and the error returned.
  static std::error_code writeAll(int FD, const char *Ptr, size_t Size);

  // Closes FD with every signal blocked, so that a signal handler cannot run
  // in the middle of it.
  static std::error_code closeSafely(int FD);

  // Terminal escape strings (NUL-terminated, static storage). Colour is
  // taken modulo 8.
  static const char *outputColor(unsigned Color, bool Bold, bool Background);
  static const char *outputBold();
  static const char *outputReverse();
  static const char *resetColor();
};

} // namespace sys
} // namespace ovra

#endif
