// The global operator new and delete of an out-of-memory test binary: they
// count the blocks live and the bytes asked for, and fail the N-th call from
// when CallsUntilFailure is set to N. Included by the one source file of such a
// binary.
#ifndef TRESK_TESTS_TESTSUPPORT_COUNTINGNEW_H
#define TRESK_TESTS_TESTSUPPORT_COUNTINGNEW_H

#include "TestSupport/ReplacedNew.h"

#include <atomic>
#include <cstdlib>

namespace testsupport {
std::atomic<long> LiveAllocations{0};
std::atomic<long> CallsUntilFailure{0};
std::atomic<unsigned long long> BytesRequested{0};
} // namespace testsupport

void *testsupport::allocate(std::size_t Size) {
  if (CallsUntilFailure.load() > 0 && --CallsUntilFailure == 0)
    return nullptr;
  BytesRequested += Size;
  void *P = std::malloc(Size ? Size : 1);
  if (P)
    ++LiveAllocations;
  return P;
}

void testsupport::release(void *P) {
  if (!P)
    return;
  --LiveAllocations;
  std::free(P);
}

#endif
