//===- TypedArenaTest.cpp - Arena of objects of one type ------------------===//

#include "Foundation/TypedArena.h"

#include "gtest/gtest.h"

#include <new>
#include <set>
#include <string>

using namespace ovra;

namespace {

// Objects register their address while alive, so a destructor run twice,
// or run on memory that never held an object, is caught.
std::set<const void *> LiveObjects;

template <size_t Size, size_t Align> struct alignas(Align) Tracked {
  char Payload[Size];
  std::string Owned; // Heap memory: a skipped destructor leaks it.
  Tracked() : Owned(40, 'x') { EXPECT_TRUE(LiveObjects.insert(this).second); }
  ~Tracked() { EXPECT_EQ(LiveObjects.erase(this), 1u) << "not a live object"; }
};

template <typename T> void fillAndDestroy() {
  SCOPED_TRACE("object size " + std::to_string(sizeof(T)) + ", alignment " +
               std::to_string(alignof(T)));
  LiveObjects.clear();
  SpecificBumpPtrAllocator<T> Arena;
  // Nothing allocated: nothing to destroy, and no slab appears.
  Arena.DestroyAll();
  EXPECT_EQ(Arena.GetNumSlabs(), 0u);

  size_t Made = 0;
  auto makeMany = [&](size_t N) {
    T *P = Arena.Allocate(N);
    for (size_t I = 0; I != N; ++I)
      new (P + I) T();
    Made += N;
  };
  for (int Round = 0; Round != 2; ++Round) {
    // Enough single objects for more than 128 normal slabs (slab sizes
    // double after the 128th), mixed with several-object requests: some
    // open a normal slab early and leave the old one's tail unused, some
    // are large enough for a slab of their own.
    size_t PerSlab = 4096 / sizeof(T);
    for (size_t I = 0; I != PerSlab * 140; ++I) {
      makeMany(1);
      if (I % 997 == 0)
        makeMany(PerSlab / 2 + 1);
      if (I % 2503 == 0)
        makeMany(PerSlab + 3);
    }
    EXPECT_GT(Arena.GetNumSlabs(), 130u);
    EXPECT_EQ(LiveObjects.size(), Made);

    Arena.DestroyAll();
    EXPECT_TRUE(LiveObjects.empty()) << LiveObjects.size() << " not destroyed";
    // One empty slab is kept and reused.
    EXPECT_EQ(Arena.GetNumSlabs(), 1u);
    EXPECT_EQ(Arena.getTotalMemory(), 4096u);
    Made = 0;
  }
  // Objects left at destruction are destroyed with the arena.
  {
    SpecificBumpPtrAllocator<T> Other;
    for (int I = 0; I != 10; ++I)
      new (Other.Allocate()) T();
    SpecificBumpPtrAllocator<T> Moved(std::move(Other));
    EXPECT_EQ(LiveObjects.size(), 10u);
  }
  EXPECT_TRUE(LiveObjects.empty());
}

TEST(TypedArenaTest, DestroyAllRunsEachDestructorOnce) {
  fillAndDestroy<Tracked<24, 8>>();
  fillAndDestroy<Tracked<8, 64>>();
  fillAndDestroy<Tracked<600, 16>>();
}

TEST(TypedArenaTest, ObjectsLieBackToBack) {
  SpecificBumpPtrAllocator<Tracked<24, 8>> Arena;
  using T = Tracked<24, 8>;
  T *A = new (Arena.Allocate()) T();
  T *B = new (Arena.Allocate()) T();
  EXPECT_EQ(reinterpret_cast<char *>(B) - reinterpret_cast<char *>(A),
            long(sizeof(T)));
}

} // end anonymous namespace
