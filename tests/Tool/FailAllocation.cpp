// A preloaded library for the tool tests: the global operator new fails
// (throws std::bad_alloc, or gives null for the nothrow forms) on exactly
// the N-th call, N from TRESK_FAIL_ALLOCATION; with no N it fails nothing.
// When TRESK_ALLOCATION_COUNT names a file, the number of calls is written
// there at exit, so a test can try every one of them in turn.

#include "TestSupport/ReplacedNew.h"

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long Calls = 0;

unsigned long failingCall() {
  // Read on every call: operator new runs before any static initializer
  // of this library could.
  const char *Value = std::getenv("TRESK_FAIL_ALLOCATION");
  return Value ? std::strtoul(Value, nullptr, 10) : 0;
}

struct CountWriter {
  ~CountWriter() {
    if (const char *Path = std::getenv("TRESK_ALLOCATION_COUNT"))
      if (std::FILE *Out = std::fopen(Path, "w")) {
        std::fprintf(Out, "%lu\n", Calls);
        std::fclose(Out);
      }
  }
} Writer;

} // namespace

void *testsupport::allocate(std::size_t Size) {
  ++Calls;
  if (Calls == failingCall())
    return nullptr;
  return std::malloc(Size ? Size : 1);
}

void testsupport::release(void *P) { std::free(P); }
