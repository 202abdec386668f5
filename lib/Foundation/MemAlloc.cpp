// Failure path of the checked allocation wrappers.
#include "Foundation/MemAlloc.h"

#include "Foundation/ErrorHandling.h"

void ovra::detail::reportAllocationFailure(const char *Reason) {
  report_bad_alloc_error(Reason, true);
}
