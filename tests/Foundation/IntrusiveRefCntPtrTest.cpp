//===- IntrusiveRefCntPtrTest.cpp - Shared ownership by embedded count ----===//

#include "Foundation/IntrusiveRefCntPtr.h"

#include "gtest/gtest.h"

#include <thread>
#include <vector>

using namespace ovra;

namespace {

struct Table : RefCountedBase<Table> {
  static int Destroyed;
  int Value;
  explicit Table(int V = 0) : Value(V) {}
  ~Table() { ++Destroyed; }
};
int Table::Destroyed = 0;

struct FileSystemBase : ThreadSafeRefCountedBase<FileSystemBase> {
  virtual ~FileSystemBase() = default;
};
struct MemoryFileSystem : FileSystemBase {
  static int Destroyed;
  ~MemoryFileSystem() override { ++Destroyed; }
};
int MemoryFileSystem::Destroyed = 0;

// A pointee counted by the traits hook, so that every retain and release
// the pointer makes can be observed.
struct Hooked {
  int Count = 0;
};
int Retains = 0, Releases = 0;

} // end anonymous namespace

namespace ovra {
template <> struct IntrusiveRefCntPtrInfo<Hooked> {
  static void retain(Hooked *H) {
    ++Retains;
    ++H->Count;
  }
  static void release(Hooked *H) {
    ++Releases;
    --H->Count;
  }
};
} // end namespace ovra

namespace {

TEST(IntrusiveRefCntPtrTest, CopyMoveAndReassignAdjustTheCount) {
  Table::Destroyed = 0;
  {
    IntrusiveRefCntPtr<Table> A = makeIntrusiveRefCnt<Table>(7);
    EXPECT_EQ(A->UseCount(), 1u);
    IntrusiveRefCntPtr<Table> B = A;
    EXPECT_EQ(A->UseCount(), 2u);
    IntrusiveRefCntPtr<Table> C = std::move(B);
    EXPECT_FALSE(B);
    EXPECT_EQ(A->UseCount(), 2u);
    // Self-assignment keeps the pointee alive.
    IntrusiveRefCntPtr<Table> &Alias = C;
    C = Alias;
    EXPECT_EQ(A->UseCount(), 2u);
    EXPECT_EQ(C->Value, 7);

    // Reassigning releases the old pointee; the last owner deletes it.
    IntrusiveRefCntPtr<Table> Other(new Table(8));
    C = Other;
    EXPECT_EQ(A->UseCount(), 1u);
    EXPECT_EQ(Other->UseCount(), 2u);
    A = nullptr;
    EXPECT_EQ(Table::Destroyed, 1);
    // Releasing one of two owners keeps the shared table.
    Other.reset();
    EXPECT_EQ(Table::Destroyed, 1);
    EXPECT_EQ(C->Value, 8);
    EXPECT_TRUE(C == C.get());
    EXPECT_TRUE(C != nullptr);
  }
  EXPECT_EQ(Table::Destroyed, 2);
}

TEST(IntrusiveRefCntPtrTest, NullIsNeverRetainedOrReleased) {
  Retains = Releases = 0;
  {
    IntrusiveRefCntPtr<Hooked> N;
    IntrusiveRefCntPtr<Hooked> Copy = N;
    IntrusiveRefCntPtr<Hooked> Moved = std::move(Copy);
    Moved = N;
    N.reset();
    EXPECT_TRUE(N == nullptr);
  }
  EXPECT_EQ(Retains, 0);
  EXPECT_EQ(Releases, 0);

  Hooked H;
  {
    IntrusiveRefCntPtr<Hooked> P(&H);
    IntrusiveRefCntPtr<Hooked> Q = P;
    EXPECT_EQ(H.Count, 2);
    Q.resetWithoutRelease();
  }
  EXPECT_EQ(Retains, 2);
  EXPECT_EQ(Releases, 1);
}

TEST(IntrusiveRefCntPtrTest,
     ThreadSafeCountDeletesThroughTheVirtualDestructor) {
  MemoryFileSystem::Destroyed = 0;
  IntrusiveRefCntPtr<MemoryFileSystem> Concrete(new MemoryFileSystem());
  IntrusiveRefCntPtr<FileSystemBase> Base = Concrete;
  EXPECT_EQ(Base->UseCount(), 2);
  IntrusiveRefCntPtr<FileSystemBase> Taken = std::move(Concrete);
  EXPECT_FALSE(Concrete);
  EXPECT_EQ(Base->UseCount(), 2);

  // Copies made and dropped on several threads leave the count balanced.
  std::vector<std::thread> Threads;
  for (int T = 0; T != 4; ++T)
    Threads.emplace_back([&Base] {
      for (int I = 0; I != 20000; ++I) {
        IntrusiveRefCntPtr<FileSystemBase> Local = Base;
        (void)Local;
      }
    });
  for (std::thread &T : Threads)
    T.join();
  EXPECT_EQ(Base->UseCount(), 2);

  Taken.reset();
  EXPECT_EQ(MemoryFileSystem::Destroyed, 0);
  Base.reset();
  EXPECT_EQ(MemoryFileSystem::Destroyed, 1);
}

TEST(IntrusiveRefCntPtrTest, CopiedObjectsStartUnowned) {
  IntrusiveRefCntPtr<Table> A(new Table(3));
  IntrusiveRefCntPtr<Table> B(new Table(*A));
  EXPECT_EQ(A->UseCount(), 1u);
  EXPECT_EQ(B->UseCount(), 1u);
  EXPECT_EQ(B->Value, 3);
}

} // end anonymous namespace
