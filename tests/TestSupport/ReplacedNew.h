// Replaces the global operator new and delete of a binary (or of a
// preloaded library) with testsupport::allocate and testsupport::release,
// which the one source file that includes this header defines. allocate
// gives null when there is no memory: the throwing forms throw
// std::bad_alloc then. release is given null too.
#ifndef TRESK_TESTS_TESTSUPPORT_REPLACEDNEW_H
#define TRESK_TESTS_TESTSUPPORT_REPLACEDNEW_H

#include <cstddef>
#include <new>

namespace testsupport {
void *allocate(std::size_t Size);
void release(void *P);
} // namespace testsupport

void *operator new(std::size_t Size) {
  if (void *P = testsupport::allocate(Size))
    return P;
  throw std::bad_alloc();
}
void *operator new[](std::size_t Size) {
  if (void *P = testsupport::allocate(Size))
    return P;
  throw std::bad_alloc();
}
void *operator new(std::size_t Size, const std::nothrow_t &) noexcept {
  return testsupport::allocate(Size);
}
void *operator new[](std::size_t Size, const std::nothrow_t &) noexcept {
  return testsupport::allocate(Size);
}
void operator delete(void *P) noexcept { testsupport::release(P); }
void operator delete[](void *P) noexcept { testsupport::release(P); }
void operator delete(void *P, std::size_t) noexcept { testsupport::release(P); }
void operator delete[](void *P, std::size_t) noexcept {
  testsupport::release(P);
}
void operator delete(void *P, const std::nothrow_t &) noexcept {
  testsupport::release(P);
}
void operator delete[](void *P, const std::nothrow_t &) noexcept {
  testsupport::release(P);
}

#endif
