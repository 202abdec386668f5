// Checked wrappers over malloc, calloc and realloc for the support library.
// A failed allocation never returns: it ends the process through the
// out-of-memory path. The caller owns the returned block and frees it with
// std::free. The reason text names the failing site; it is not printed.
#ifndef OVRA_FOUNDATION_MEMALLOC_H
#define OVRA_FOUNDATION_MEMALLOC_H

#include <cstddef>
#include <cstdlib>

namespace ovra {
namespace detail {
// Out of line so that this header needs nothing but the C library.
[[noreturn]] void reportAllocationFailure(const char *Reason);
} // namespace detail

// A zero-byte request may legitimately give null; it is retried as one byte
// so that callers can tell success from failure by the pointer alone.
inline void *safe_malloc(size_t Sz, const char *Reason = "Allocation failed") {
  void *Result = std::malloc(Sz);
  if (Result == nullptr) {
    if (Sz == 0)
      return safe_malloc(1, Reason);
    detail::reportAllocationFailure(Reason);
  }
  return Result;
}

inline void *safe_calloc(size_t Count, size_t Sz,
                         const char *Reason = "Allocation failed") {
  void *Result = std::calloc(Count, Sz);
  if (Result == nullptr) {
    if (Count == 0 || Sz == 0)
      return safe_malloc(1, Reason);
    detail::reportAllocationFailure(Reason);
  }
  return Result;
}

inline void *safe_realloc(void *Ptr, size_t Sz,
                          const char *Reason = "Allocation failed") {
  void *Result = std::realloc(Ptr, Sz);
  if (Result == nullptr) {
    if (Sz == 0)
      return safe_malloc(1, Reason);
    detail::reportAllocationFailure(Reason);
  }
  return Result;
}

} // namespace ovra

#endif
