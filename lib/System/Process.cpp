// Process-level services over POSIX calls.

#include "System/Process.h"

#include "Foundation/FileDescriptor.h"
#include "Foundation/Hashing.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace ovra;
using namespace ovra::sys;

// Thin static wrappers: descriptor and escape-string calls pass on to FileDescriptor, while the
// page size and the random seeding are each done once, through function-local statics.
unsigned Process::getPageSize() {
  static const unsigned PageSize = static_cast<unsigned>(::getpagesize());
  return PageSize;
}

std::error_code Process::SafelyCloseFileDescriptor(int FD) {
  return FileDescriptor::closeSafely(FD);
}

bool Process::FileDescriptorIsDisplayed(int FD) {
  return FileDescriptor::isTerminal(FD);
}

bool Process::FileDescriptorHasColors(int) { return false; }

bool Process::ColorNeedsFlush() { return false; }

// A short read counts as a failure too, so a partly filled Seed is never returned. In the fallback
// the process id keeps processes that read the same clock value from hashing the same input.
static unsigned getRandomNumberSeed() {
  int FD = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (FD != -1) {
    unsigned Seed;
    ssize_t Count = ::read(FD, &Seed, sizeof(Seed));
    ::close(FD);
    if (Count == static_cast<ssize_t>(sizeof(Seed)))
      return Seed;
  }
  int64_t Now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  return static_cast<unsigned>(
      static_cast<size_t>(hash_combine(Now, ::getpid())));
}

unsigned Process::GetRandomNumber() {
  // The comma operator runs srand inside the static's initializer, which C++ executes once even
  // when several threads arrive together.
  static const bool Seeded = (::srand(getRandomNumberSeed()), true);
  (void)Seeded;
  return static_cast<unsigned>(::rand());
}

const char *Process::OutputColor(char Code, bool Bold, bool BG) {
  // Only the low three bits count, so the number 1 and the character '1' (49) both select colour
  // 1.
  return FileDescriptor::outputColor(static_cast<unsigned char>(Code) & 7, Bold,
                                     BG);
}

const char *Process::OutputBold(bool) { return FileDescriptor::outputBold(); }

const char *Process::OutputReverse() { return FileDescriptor::outputReverse(); }

const char *Process::ResetColor() { return FileDescriptor::resetColor(); }
