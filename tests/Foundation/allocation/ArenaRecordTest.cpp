// An arena that runs out of memory while it records a new slab must not
// have taken the slab yet: a slab taken and not recorded is never freed.
// malloc of this binary can be made to fail once; the slab lists grow with
// it, while the slabs come from a test allocator that says on standard
// error each time it hands one out.

#include "Foundation/Allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

#ifndef __SANITIZE_ADDRESS__
extern "C" void *__libc_malloc(size_t Size);

namespace {
std::atomic<bool> FailNextMalloc{false};
} // namespace

extern "C" void *malloc(size_t Size) {
  if (FailNextMalloc.exchange(false))
    return nullptr;
  return __libc_malloc(Size);
}

namespace {

struct SayingAllocator : ovra::AllocatorBase<SayingAllocator> {
  void Reset() {}
  void *Allocate(size_t Size, size_t /*Alignment*/) {
    ssize_t Written = ::write(2, "slab\n", 5);
    (void)Written;
    return __libc_malloc(Size);
  }
  void Deallocate(const void *Ptr, size_t /*Size*/) {
    std::free(const_cast<void *>(Ptr));
  }
};

using Arena = ovra::BumpPtrAllocatorImpl<SayingAllocator, 64>;

TEST(ArenaRecordDeathTest, NoSlabIsTakenBeforeItsRecordHasRoom) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The list of normal slabs holds four in place: the fifth grows it.
  auto NormalSlab = [] {
    Arena A;
    for (int I = 0; I != 4; ++I)
      A.Allocate(64, 1);
    FailNextMalloc = true;
    A.Allocate(64, 1);
  };
  // The list of own slabs holds none in place: the first grows it.
  auto OwnSlab = [] {
    Arena A;
    FailNextMalloc = true;
    A.Allocate(1000, 1);
  };
  EXPECT_DEATH(NormalSlab(), "^slab\nslab\nslab\nslab\nOVRA ERROR: out of "
                             "memory\n$");
  EXPECT_DEATH(OwnSlab(), "^OVRA ERROR: out of memory\n$");
}

} // namespace
#endif
