// The arena's slab rules, alignment, Reset and move; StringSaver copies;
// and the out-of-memory path of the checked allocators.
#include "Foundation/Allocator.h"
#include "Foundation/MemAlloc.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringSaver.h"
#include "Foundation/Twine.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace ovra;

namespace {
uintptr_t addr(const void *P) { return reinterpret_cast<uintptr_t>(P); }
} // namespace

// With no slab open, a zero-byte request returns null whatever the alignment, so callers must not
// take null here as a failure.
TEST(AllocatorTest, ZeroBytesOnEmptyArenaOpensNothing) {
  BumpPtrAllocator A;
  EXPECT_EQ(nullptr, A.Allocate(0, 1));
  EXPECT_EQ(nullptr, A.Allocate(0, 16));
  EXPECT_EQ(0u, A.GetNumSlabs());
  EXPECT_EQ(0u, A.getTotalMemory());
}

TEST(AllocatorTest, BumpsThroughOneSlab) {
  BumpPtrAllocator A;
  char *First = static_cast<char *>(A.Allocate(10, 1));
  char *Second = static_cast<char *>(A.Allocate(20, 1));
  EXPECT_EQ(First + 10, Second);
  // The two requests above end at Second + 20. The next multiple of 8 is at most 7 bytes further
  // on, which the two bounds below pin down.
  void *Aligned = A.Allocate(8, 8);
  EXPECT_EQ(0u, addr(Aligned) % 8);
  EXPECT_LE(addr(Second + 20), addr(Aligned));
  EXPECT_LT(addr(Aligned), addr(Second + 20 + 8));
  EXPECT_EQ(1u, A.GetNumSlabs());
  // 10 + 20 + 8 = 38: padding inserted for alignment is not counted.
  EXPECT_EQ(38u, A.getBytesAllocated());
}

// The padded size decides, not the size alone: 4095 bytes at alignment 2 and 4096 bytes at
// alignment 1 both come to 4096 and still share a normal slab.
TEST(AllocatorTest, OwnSlabThresholdIsSizePlusAlignmentMinusOne) {
  // size + alignment - 1 == 4096: a normal slab.
  {
    BumpPtrAllocator A;
    A.Allocate(4095, 2);
    EXPECT_EQ(1u, A.getSlabs().size());
    EXPECT_EQ(0u, A.getCustomSizedSlabs().size());
  }
  {
    BumpPtrAllocator A;
    A.Allocate(4096, 1);
    EXPECT_EQ(1u, A.getSlabs().size());
    EXPECT_EQ(0u, A.getCustomSizedSlabs().size());
  }
  // 4097: a slab of its own; the current slab stays current.
  for (size_t Align : {1u, 2u}) {
    BumpPtrAllocator A;
    char *Small = static_cast<char *>(A.Allocate(16, 1));
    // Both rounds reach the same padded size: 4097 + 1 - 1 for alignment 1 and 4096 + 2 - 1 for
    // alignment 2.
    void *Big = A.Allocate(4098 - Align, Align);
    ASSERT_EQ(1u, A.getCustomSizedSlabs().size());
    EXPECT_EQ(4097u, A.getCustomSizedSlabs()[0].Size);
    EXPECT_EQ(0u, addr(Big) % Align);
    EXPECT_EQ(1u, A.getSlabs().size());
    char *Next = static_cast<char *>(A.Allocate(16, 1));
    EXPECT_EQ(Small + 16, Next) << "the next small request uses the same slab";
    EXPECT_EQ(4096u + 4097u, A.getTotalMemory());
  }
}

TEST(AllocatorTest, SlabSizesDoubleEvery128Slabs) {
  EXPECT_EQ(4096u, BumpPtrAllocator::computeSlabSize(0));
  EXPECT_EQ(4096u, BumpPtrAllocator::computeSlabSize(127));
  EXPECT_EQ(8192u, BumpPtrAllocator::computeSlabSize(128));
  EXPECT_EQ(16384u, BumpPtrAllocator::computeSlabSize(256));
  // The factor stops at 2^30.
  EXPECT_EQ(size_t(4096) << 30, BumpPtrAllocator::computeSlabSize(30 * 128));
  // Without the cap, index 40 * 128 would give a factor of 2^40; it gives the same size as index
  // 30 * 128.
  EXPECT_EQ(size_t(4096) << 30, BumpPtrAllocator::computeSlabSize(40 * 128));

  BumpPtrAllocator A;
  // Each 4096-byte request fills a fresh 4096-byte slab.
  for (unsigned I = 0; I != 128; ++I)
    A.Allocate(4096, 1);
  EXPECT_EQ(128u, A.getSlabs().size());
  // The 129th slab is 8192 bytes: two full-slab requests fit in it.
  char *P1 = static_cast<char *>(A.Allocate(4096, 1));
  char *P2 = static_cast<char *>(A.Allocate(4096, 1));
  EXPECT_EQ(P1 + 4096, P2);
  EXPECT_EQ(129u, A.getSlabs().size());
  // 128 slabs of 4096 bytes and one of 8192; the requests have padded size 4096, so none of them
  // gets a slab of its own.
  EXPECT_EQ(128u * 4096 + 8192, A.getTotalMemory());
  EXPECT_EQ(0u, A.getCustomSizedSlabs().size());
}

TEST(AllocatorTest, AlignmentIsHonoured) {
  BumpPtrAllocator A;
  // The largest alignment covers both paths: 1 byte at 4096 has padded size 4096 and uses a normal
  // slab, while 3 bytes come to 4098 and get their own.
  for (size_t Align = 1; Align <= 4096; Align *= 2) {
    for (size_t Size : {size_t(1), size_t(3), size_t(100)}) {
      A.Allocate(1, 1); // knock the pointer off alignment
      void *P = A.Allocate(Size, Align);
      EXPECT_EQ(0u, addr(P) % Align) << Size << "@" << Align;
      std::memset(P, 0xAB, Size);
    }
  }
}

TEST(AllocatorTest, ResetKeepsOnlyTheFirstSlab) {
  BumpPtrAllocator A;
  char *First = static_cast<char *>(A.Allocate(100, 1));
  const void *FirstSlab = A.getSlabs()[0];
  // After 100 bytes the first slab has 3996 left, too few for 4000, and no slab holds two such
  // requests. Five requests therefore open five more slabs, six in all.
  for (unsigned I = 0; I != 5; ++I)
    A.Allocate(4000, 1);
  A.Allocate(10000, 8);
  EXPECT_EQ(6u, A.getSlabs().size());
  EXPECT_EQ(1u, A.getCustomSizedSlabs().size());

  // Reset invalidates every pointer handed out before it, since the first slab is reused from its
  // start.
  A.Reset();
  ASSERT_EQ(1u, A.getSlabs().size());
  EXPECT_EQ(FirstSlab, A.getSlabs()[0]);
  EXPECT_EQ(0u, A.getCustomSizedSlabs().size());
  EXPECT_EQ(0u, A.getBytesAllocated());
  EXPECT_EQ(First, A.Allocate(100, 1))
      << "allocation restarts at the slab start";

  // Reset must also cope with an arena that has no first slab to keep.
  BumpPtrAllocator Empty;
  Empty.Reset();
  EXPECT_EQ(0u, Empty.GetNumSlabs());
}

TEST(AllocatorTest, MoveTransfersSlabs) {
  BumpPtrAllocator A;
  char *P = static_cast<char *>(A.Allocate(10, 1));
  A.Allocate(5000, 1);
  BumpPtrAllocator B(std::move(A));
  EXPECT_EQ(0u, A.GetNumSlabs());
  EXPECT_EQ(2u, B.GetNumSlabs());
  // The bump position moves along with the slabs: B goes on right behind the 10 bytes that A
  // handed out, not in a new slab.
  EXPECT_EQ(P + 10, B.Allocate(1, 1));
  A = std::move(B);
  EXPECT_EQ(2u, A.GetNumSlabs());
  EXPECT_EQ(0u, B.GetNumSlabs());
}

TEST(AllocatorTest, PlacementNewAndTypedAllocate) {
  struct Rec {
    double D;
    int I;
  };
  BumpPtrAllocator A;
  // One byte first, so that the record is aligned by the arena and not by luck of the slab start.
  A.Allocate(1, 1);
  Rec *R = new (A) Rec{1.5, 2};
  EXPECT_EQ(0u, addr(R) % alignof(Rec));
  EXPECT_EQ(2, R->I);
  uint64_t *W = A.Allocate<uint64_t>(3);
  EXPECT_EQ(0u, addr(W) % alignof(uint64_t));
  // Writes the last of three elements: the argument of the typed Allocate counts objects, not
  // bytes.
  W[2] = 7;
}

TEST(StringSaverTest, CopiesAreNulTerminatedAcrossSlabEdges) {
  BumpPtrAllocator A;
  StringSaver Saver(A);
  // Each saved reference is kept beside its source and compared only after all saves, so a later
  // save that overwrote an earlier copy would show.
  std::vector<std::pair<StringRef, std::string>> Saved;
  // 1000-byte strings: the fifth does not fit in the first slab.
  for (unsigned I = 0; I != 12; ++I) {
    std::string S(1000, char('a' + I));
    S += std::to_string(I);
    Saved.emplace_back(Saver.save(S), S);
  }
  // Each copy takes at least 1002 bytes with its digit and terminator, so a 4096-byte slab holds
  // four and twelve strings need three slabs.
  EXPECT_GE(A.getSlabs().size(), 3u);
  for (auto &P : Saved) {
    EXPECT_EQ(StringRef(P.second), P.first);
    EXPECT_EQ('\0', P.first.data()[P.first.size()]);
    EXPECT_NE(P.second.data(), P.first.data());
  }

  // A 5000-byte string goes to a slab of its own.
  std::string Long(5000, 'z');
  StringRef L = Saver.save(Long);
  EXPECT_EQ(StringRef(Long), L);
  EXPECT_EQ('\0', L.data()[5000]);
  EXPECT_EQ(1u, A.getCustomSizedSlabs().size());

  // An empty string still gets storage for its terminator, so the result can be used as a C
  // string.
  StringRef E = Saver.save(StringRef());
  EXPECT_TRUE(E.empty());
  ASSERT_NE(nullptr, E.data());
  EXPECT_EQ('\0', E.data()[0]);

  StringRef T = Saver.save(Twine("left-") + "right");
  EXPECT_EQ("left-right", T);
  EXPECT_EQ('\0', T.data()[T.size()]);
}

#ifndef __SANITIZE_ADDRESS__
// The sanitizer's allocator reports oversized requests itself, so these
// run in the plain build only.
TEST(AllocatorDeathTest, FailedAllocationsTakeTheOutOfMemoryPath) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Too large to be satisfied, yet small enough that doubling it in the safe_calloc call does not
  // wrap around to a small size.
  const size_t Huge = SIZE_MAX / 4;
  EXPECT_DEATH(safe_malloc(Huge), "^OVRA ERROR: out of memory\n$");
  EXPECT_DEATH(safe_realloc(nullptr, Huge), "^OVRA ERROR: out of memory\n$");
  EXPECT_DEATH(safe_calloc(Huge, 2), "^OVRA ERROR: out of memory\n$");
  // The bodies sit in lambdas because a comma outside parentheses, as in SmallVector<char, 4>,
  // would split the arguments of EXPECT_DEATH.
  auto growPod = [Huge] {
    SmallVector<char, 4> V;
    V.reserve(Huge);
  };
  auto growElements = [Huge] {
    SmallVector<std::string, 1> V;
    V.reserve(Huge / sizeof(std::string));
  };
  auto ownSlab = [Huge] {
    BumpPtrAllocator A;
    A.Allocate(Huge, 8);
  };
  EXPECT_DEATH(growPod(), "^OVRA ERROR: out of memory\n$");
  EXPECT_DEATH(growElements(), "^OVRA ERROR: out of memory\n$");
  EXPECT_DEATH(ownSlab(), "^OVRA ERROR: out of memory\n$");
}
#endif
