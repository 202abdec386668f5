// Process-level services: the page size, closing descriptors with signals
// blocked, terminal tests and escape strings, and random numbers for unique
// file names. All members are static; the cached values are one-time
// function statics.
#ifndef OVRA_SYSTEM_PROCESS_H
#define OVRA_SYSTEM_PROCESS_H

#include <system_error>

namespace ovra {
namespace sys {

class Process {
public:
  /// The system page size, asked once and cached.
  static unsigned getPageSize();

  /// Closes FD with every signal blocked, so that no handler runs halfway
  /// through. The result is close's error, else the mask restore's.
  static std::error_code SafelyCloseFileDescriptor(int FD);

  /// Whether FD is a terminal.
  static bool FileDescriptorIsDisplayed(int FD);
  /// Terminal colours are never reported.
  static bool FileDescriptorHasColors(int FD);
  /// Escape strings go into the stream like text.
  static bool ColorNeedsFlush();

  /// A pseudo-random number from the C library's generator, seeded on the
  /// first call from /dev/urandom, else from the clock and the process id.
  static unsigned GetRandomNumber();

  /// Terminal escape strings, in static storage. The colour is taken
  /// modulo 8 (0 black ... 7 white).
  static const char *OutputColor(char Code, bool Bold, bool BG);
  /// "\033[1m" whatever the flag.
  static const char *OutputBold(bool BG);
  static const char *OutputReverse();
  static const char *ResetColor();
};

} // namespace sys
} // namespace ovra

#endif // OVRA_SYSTEM_PROCESS_H
