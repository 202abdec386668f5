// SmallVector and SmallString: growth policies, element-wise operations
// counted through an instrumented element, and a seeded comparison with
// std::vector.
#include "Foundation/SmallVector.h"
#include "Foundation/SmallString.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace ovra;

namespace {

// An element that is not trivially copyable and records what is done to it.
struct Counted {
  // The counters are static, so every Counted in the program shares them. Live follows how many
  // objects exist now; the others count events since the last reset.
  static int Live, Constructs, CopyCtors, MoveCtors, CopyAssigns, MoveAssigns,
      Dtors;
  // Holds the Value of each destroyed object in order of destruction. An object that was moved
  // from appears as -1.
  static std::vector<int> DestroyedValues;

  int Value;

  // Zeroes Live as well. A test that calls this while elements exist must set Live back to their
  // number, or the destructors drive it below zero and the check in TearDown fails.
  static void reset() {
    Live = Constructs = CopyCtors = MoveCtors = CopyAssigns = MoveAssigns =
        Dtors = 0;
    DestroyedValues.clear();
  }

  Counted(int V = 0) : Value(V) {
    ++Live;
    ++Constructs;
  }
  Counted(const Counted &O) : Value(O.Value) {
    ++Live;
    ++CopyCtors;
  }
  // Marking the source with -1 lets a test tell a move from a copy by looking at the source
  // afterwards.
  Counted(Counted &&O) noexcept : Value(O.Value) {
    O.Value = -1;
    ++Live;
    ++MoveCtors;
  }
  Counted &operator=(const Counted &O) {
    Value = O.Value;
    ++CopyAssigns;
    return *this;
  }
  // The value is read before the source is marked, so moving an element onto itself leaves -1 and
  // becomes visible in the values.
  Counted &operator=(Counted &&O) noexcept {
    Value = O.Value;
    O.Value = -1;
    ++MoveAssigns;
    return *this;
  }
  ~Counted() {
    --Live;
    ++Dtors;
    DestroyedValues.push_back(Value);
  }
  bool operator==(const Counted &O) const { return Value == O.Value; }
};
int Counted::Live, Counted::Constructs, Counted::CopyCtors, Counted::MoveCtors,
    Counted::CopyAssigns, Counted::MoveAssigns, Counted::Dtors;
std::vector<int> Counted::DestroyedValues;

// Byte-wise copying of elements would bypass the counters, so the tests below depend on this
// property.
static_assert(!std::is_trivially_copyable<Counted>::value, "");

class SmallVectorCountedTest : public ::testing::Test {
protected:
  void SetUp() override { Counted::reset(); }
  // Vectors local to a test body are destroyed before this runs, so a nonzero count means an
  // element was leaked or destroyed twice.
  void TearDown() override { EXPECT_EQ(0, Counted::Live) << "leaked elements"; }
};

template <typename VecT> std::vector<int> values(const VecT &V) {
  std::vector<int> Out;
  for (const auto &E : V)
    Out.push_back(E.Value);
  return Out;
}

// Tells inline from heap storage by address alone. An element type that needed padding after the
// base would make this return false even for inline storage.
template <typename VecT> bool isInline(const VecT &V) {
  // The inline storage starts right after the three base pointers.
  return reinterpret_cast<const char *>(V.data()) ==
         reinterpret_cast<const char *>(&V) + sizeof(SmallVectorBase);
}

} // namespace

TEST(SmallVectorPodTest, LayoutPutsInlineStorageAfterBase) {
  SmallVector<char, 5> C;
  SmallVector<double, 3> D;
  SmallVector<int, 0> Z;
  EXPECT_TRUE(isInline(C));
  EXPECT_TRUE(isInline(D));
  EXPECT_EQ(0u, Z.capacity());
  EXPECT_EQ(5u, C.capacity());
  EXPECT_EQ(3u, D.capacity());
}

TEST(SmallVectorPodTest, GrowthPolicyDoublesPlusOne) {
  // One-byte elements without inline room: 0 -> 1 -> 3 -> 7 -> 15.
  SmallVector<char, 0> V;
  std::vector<size_t> Caps;
  for (int I = 0; I != 15; ++I) {
    // The capacity is sampled just before a push that has to grow, at sizes 0, 1, 3 and 7. The
    // final 15 is added after the loop.
    if (V.size() == V.capacity())
      Caps.push_back(V.capacity());
    V.push_back(char('a' + I));
  }
  Caps.push_back(V.capacity());
  EXPECT_EQ((std::vector<size_t>{0, 1, 3, 7, 15}), Caps);
  EXPECT_EQ("abcdefghijklmno", std::string(V.begin(), V.end()));

  // Appending n to a full vector of capacity c, size s: max(2c + 1, s + n).
  struct Case {
    unsigned Fill, Append;
    size_t Expected;
  } Cases[] = {{3, 1, 7}, {3, 4, 7}, {3, 5, 8}, {7, 20, 27}, {1, 2, 3}};
  // With 3 elements, adding 4 gives max(7, 7) = 7 and adding 5 gives max(7, 8) = 8. With 7, adding
  // 20 gives max(15, 27) = 27, so the doubling is too small there.
  for (const Case &C : Cases) {
    SmallVector<char, 0> W;
    W.reserve(C.Fill);
    W.append(C.Fill, 'x');
    // The formula is stated for a full vector, so reserve must have given exactly the requested
    // capacity.
    ASSERT_EQ(W.size(), W.capacity());
    std::string Add(C.Append, 'y');
    W.append(Add.begin(), Add.end());
    EXPECT_EQ(C.Expected, W.capacity()) << C.Fill << "+" << C.Append;
    EXPECT_EQ(std::string(C.Fill, 'x') + Add, std::string(W.begin(), W.end()));
  }
}

TEST(SmallVectorPodTest, LeavingInlineStorageCopiesAndNeverReturns) {
  SmallVector<int, 1> V;
  V.push_back(41);
  EXPECT_TRUE(isInline(V));
  V.push_back(42); // past the inline room
  EXPECT_FALSE(isInline(V));
  EXPECT_EQ(3u, V.capacity());
  EXPECT_EQ(41, V[0]);
  EXPECT_EQ(42, V[1]);
  for (int I = 0; I != 100; ++I)
    V.push_back(I);
  EXPECT_EQ(102u, V.size());
  EXPECT_EQ(41, V[0]);
  EXPECT_EQ(99, V.back());
  // Clearing drops the elements but keeps the heap buffer, so the next push has no reason to go
  // back inline.
  V.clear();
  V.push_back(1);
  EXPECT_FALSE(isInline(V)) << "inline storage is not used again";
}

TEST(SmallVectorPodTest, ResizeZeroFillsAndTruncates) {
  SmallVector<int, 2> V = {7, 7, 7};
  // Slots 1 and 2 held 7 before the shrink. If resize(4) left old memory in place, they would read
  // 7 instead of 0.
  V.resize(1);
  V.resize(4);
  EXPECT_EQ((std::vector<int>{7, 0, 0, 0}),
            std::vector<int>(V.begin(), V.end()));
  V.resize(6, 5);
  EXPECT_EQ((std::vector<int>{7, 0, 0, 0, 5, 5}),
            std::vector<int>(V.begin(), V.end()));
  V.truncate(2);
  EXPECT_EQ(2u, V.size());
  EXPECT_EQ(0, V.pop_back_val());
  EXPECT_EQ(1u, V.size());
}

// Arguments that refer into the vector itself must survive the growth that
// the call triggers.
TEST(SmallVectorPodTest, SelfReferencingArgumentsSurviveGrowth) {
  SmallVector<int, 2> V = {10, 20};
  V.push_back(V[0]); // grows
  EXPECT_EQ((std::vector<int>{10, 20, 10}),
            std::vector<int>(V.begin(), V.end()));

  // Once the elements have shifted, index 2 holds the old second value, 2. The expected leading 3
  // therefore requires the argument to be saved or its new position to be followed.
  SmallVector<int, 3> W = {1, 2, 3};
  W.insert(W.begin(), W.back()); // grows, then shifts the referenced value
  EXPECT_EQ((std::vector<int>{3, 1, 2, 3}),
            std::vector<int>(W.begin(), W.end()));

  SmallVector<int, 2> X = {5, 6};
  X.append(4, X[1]);
  EXPECT_EQ((std::vector<int>{5, 6, 6, 6, 6, 6}),
            std::vector<int>(X.begin(), X.end()));

  SmallVector<int, 2> Y = {8, 9};
  Y.insert(Y.begin(), 3, Y[1]);
  EXPECT_EQ((std::vector<int>{9, 9, 9, 8, 9}),
            std::vector<int>(Y.begin(), Y.end()));

  // Five copies exceed the four slots, and assign also discards the old contents, so the 3 has to
  // be taken before either happens.
  SmallVector<int, 4> Z = {1, 2, 3};
  Z.assign(5, Z[2]);
  EXPECT_EQ((std::vector<int>{3, 3, 3, 3, 3}),
            std::vector<int>(Z.begin(), Z.end()));
}

// From 0 the bound is 2, giving 4; from 1 it is 3, also giving 4. From 2 the bound is 4, and since
// the result must be strictly larger, it is 8.
TEST_F(SmallVectorCountedTest, ElementGrowthUsesPowersOfTwo) {
  // Least power of two strictly above capacity + 2.
  auto growthCapacities = [](auto &V) {
    std::vector<size_t> Caps{V.capacity()};
    // One element more than 32, so each starting size is followed up to the step from 32 to 64.
    for (int I = 0; I != 33; ++I) {
      V.emplace_back(I);
      if (V.capacity() != Caps.back())
        Caps.push_back(V.capacity());
    }
    return Caps;
  };
  SmallVector<Counted, 0> V0;
  SmallVector<Counted, 1> V1;
  SmallVector<Counted, 2> V2;
  SmallVector<Counted, 4> V4;
  SmallVector<Counted, 16> V16;
  EXPECT_EQ((std::vector<size_t>{0, 4, 8, 16, 32, 64}), growthCapacities(V0));
  EXPECT_EQ((std::vector<size_t>{1, 4, 8, 16, 32, 64}), growthCapacities(V1));
  EXPECT_EQ((std::vector<size_t>{2, 8, 16, 32, 64}), growthCapacities(V2));
  EXPECT_EQ((std::vector<size_t>{4, 8, 16, 32, 64}), growthCapacities(V4));
  EXPECT_EQ((std::vector<size_t>{16, 32, 64}), growthCapacities(V16));
}

TEST_F(SmallVectorCountedTest, GrowthMovesThenDestroysOldLastToFirst) {
  SmallVector<Counted, 2> V;
  V.emplace_back(1);
  V.emplace_back(2);
  Counted::reset();
  // The two elements already in V outlive the reset, so they are counted back in.
  Counted::Live = 2;
  V.emplace_back(3); // third element: capacity 2 -> 8
  EXPECT_EQ(8u, V.capacity());
  // One move per old element. The third is built in place from its argument and adds neither a
  // move nor a copy.
  EXPECT_EQ(2, Counted::MoveCtors);
  EXPECT_EQ(0, Counted::CopyCtors);
  // The moved-from originals die last to first.
  EXPECT_EQ((std::vector<int>{-1, -1}), Counted::DestroyedValues);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), values(V));

  // Moved-from elements all read -1, so destruction order is read here from elements that still
  // hold distinct values.
  SmallVector<Counted, 1> W;
  for (int I = 0; I != 4; ++I)
    W.emplace_back(I);
  // Growing from 1 to 4 slots already recorded a -1, which would otherwise precede the values from
  // clear.
  Counted::DestroyedValues.clear();
  W.clear();
  EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), Counted::DestroyedValues);
}

TEST_F(SmallVectorCountedTest, DestructionRunsLastToFirst) {
  {
    SmallVector<Counted, 2> V;
    for (int I = 0; I != 5; ++I)
      V.emplace_back(I);
    Counted::DestroyedValues.clear();
  }
  EXPECT_EQ((std::vector<int>{4, 3, 2, 1, 0}), Counted::DestroyedValues);
}

TEST_F(SmallVectorCountedTest, PushBackOfOwnElementWhileGrowing) {
  SmallVector<Counted, 2> V;
  V.emplace_back(7);
  V.emplace_back(8);
  // V is full with two elements, so this push moves the storage while its argument still refers to
  // the old one.
  V.push_back(V[0]);
  // The index is 1. There is room now, so nothing is reallocated: the 8 moves to the end and slot
  // 1 keeps the -1 marker.
  V.push_back(std::move(V[3 - 2]));
  EXPECT_EQ((std::vector<int>{7, -1, 7, 8}), values(V));
}

TEST_F(SmallVectorCountedTest, MoveAssignmentFromHeapStealsStorage) {
  SmallVector<Counted, 2> Src;
  for (int I = 0; I != 5; ++I)
    Src.emplace_back(I);
  // Five elements do not fit in two inline slots, so this is a heap address. Finding it again in
  // Dst proves the buffer changed owner.
  const Counted *Storage = Src.data();
  SmallVector<Counted, 2> Dst;
  Dst.emplace_back(99);
  Counted::reset();
  Counted::Live = 6;

  Dst = std::move(Src);
  EXPECT_EQ(Storage, Dst.data());
  EXPECT_EQ(0, Counted::MoveCtors + Counted::MoveAssigns + Counted::CopyCtors);
  // Just the element Dst held before is destroyed; the five stolen ones are untouched.
  EXPECT_EQ((std::vector<int>{99}), Counted::DestroyedValues);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), values(Dst));

  // The source is empty with zero capacity; its next push goes to the heap.
  EXPECT_TRUE(Src.empty());
  EXPECT_EQ(0u, Src.capacity());
  // With its buffer given away and capacity 0, the source grows as an empty vector without inline
  // room does: 0 -> 4.
  Src.emplace_back(5);
  EXPECT_FALSE(isInline(Src));
  EXPECT_EQ(4u, Src.capacity());
}

TEST_F(SmallVectorCountedTest, MoveAndCopyAssignmentFromInlineSource) {
  // Target size and capacity against the source size decide which elements
  // are assigned, constructed or destroyed.
  struct Case {
    const char *Name;
    unsigned TargetSize, SourceSize;
    int Assigns, Constructs, TargetDtors;
  } Cases[] = {
      {"target larger", 4, 2, 2, 0, 2},
      {"same size", 3, 3, 3, 0, 0},
      {"target smaller, room enough", 1, 3, 1, 2, 0},
      {"target empty", 0, 4, 0, 4, 0},
  };
  // The common length is assigned, a longer source constructs the rest, and a longer target
  // destroys its surplus. Target 4 and source 2 give 2 assignments and 2 destructions; target 1
  // and source 3 give 1 assignment and 2 constructions.
  for (const Case &C : Cases) {
    for (bool Move : {true, false}) {
      SmallVector<Counted, 4> Src, Dst;
      for (unsigned I = 0; I != C.SourceSize; ++I)
        Src.emplace_back(int(I));
      for (unsigned I = 0; I != C.TargetSize; ++I)
        Dst.emplace_back(100 + int(I));
      int LiveBefore = Counted::Live;
      Counted::reset();
      Counted::Live = LiveBefore;

      if (Move)
        Dst = std::move(Src);
      else
        Dst = Src;

      SCOPED_TRACE(std::string(C.Name) + (Move ? " (move)" : " (copy)"));
      EXPECT_EQ(C.Assigns, Move ? Counted::MoveAssigns : Counted::CopyAssigns);
      EXPECT_EQ(C.Constructs, Move ? Counted::MoveCtors : Counted::CopyCtors);
      EXPECT_EQ(0, Move ? Counted::CopyAssigns + Counted::CopyCtors
                        : Counted::MoveAssigns + Counted::MoveCtors);
      std::vector<int> Expected;
      for (unsigned I = 0; I != C.SourceSize; ++I)
        Expected.push_back(int(I));
      EXPECT_EQ(Expected, values(Dst));
      if (Move) {
        // Moved element by element; the source keeps its inline capacity.
        EXPECT_TRUE(Src.empty());
        EXPECT_EQ(4u, Src.capacity());
        // A move also destroys the emptied source elements. For target 4 and source 2 that makes 2
        // + 2 = 4 destructor calls.
        EXPECT_EQ(C.TargetDtors + int(C.SourceSize), Counted::Dtors);
      } else {
        EXPECT_EQ(Expected, values(Src));
        EXPECT_EQ(C.TargetDtors, Counted::Dtors);
      }
    }
  }
}

TEST_F(SmallVectorCountedTest, AssignmentBelowCapacityDestroysBeforeGrowing) {
  for (bool Move : {true, false}) {
    SmallVector<Counted, 2> Src, Dst;
    for (int I = 0; I != 2; ++I)
      Src.emplace_back(I);
    Dst.emplace_back(50);
    SmallVector<Counted, 8> Big;
    for (int I = 0; I != 6; ++I)
      Big.emplace_back(I);
    int LiveBefore = Counted::Live;
    Counted::reset();
    Counted::Live = LiveBefore;

    // Big is inline (8 slots); Dst has 2 slots and one element.
    if (Move)
      Dst = std::move(Big);
    else
      Dst = Big;
    // The old element is destroyed, nothing is moved twice, and the six
    // elements are constructed straight into the new storage.
    EXPECT_EQ(50, Counted::DestroyedValues.front());
    EXPECT_EQ(0, Counted::MoveAssigns + Counted::CopyAssigns);
    // A seventh construction would mean the old element had been carried into the new storage
    // before being dropped.
    EXPECT_EQ(6, Move ? Counted::MoveCtors : Counted::CopyCtors);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), values(Dst));
  }
}

TEST_F(SmallVectorCountedTest, SelfAssignmentAndSelfSwapChangeNothing) {
  SmallVector<Counted, 2> V;
  // Three elements exceed the inline room, so V owns heap storage. A self-move that released the
  // target's buffer first would lose the elements.
  for (int I = 0; I != 3; ++I)
    V.emplace_back(I);
  SmallVectorImpl<Counted> &Alias = V;
  Counted::reset();
  Counted::Live = 3;
  V = Alias;
  V = std::move(Alias);
  V.swap(Alias);
  EXPECT_EQ((std::vector<int>{0, 1, 2}), values(V));
  // Element-wise self-assignment or a pass through a temporary vector would show up in these
  // counts even if the values came out right.
  EXPECT_EQ(0, Counted::CopyAssigns + Counted::MoveAssigns + Counted::Dtors);
}

TEST_F(SmallVectorCountedTest, SwapHeapWithHeapExchangesPointers) {
  SmallVector<Counted, 1> A, B;
  // Both vectors outgrow their single inline slot, which is what makes a plain exchange of
  // pointers possible.
  for (int I = 0; I != 3; ++I)
    A.emplace_back(I);
  for (int I = 0; I != 5; ++I)
    B.emplace_back(10 + I);
  const Counted *PA = A.data(), *PB = B.data();
  Counted::reset();
  Counted::Live = 8;
  A.swap(B);
  EXPECT_EQ(PB, A.data());
  EXPECT_EQ(PA, B.data());
  EXPECT_EQ(0, Counted::MoveCtors + Counted::CopyCtors + Counted::Dtors);
  EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14}), values(A));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), values(B));
}

TEST_F(SmallVectorCountedTest, SwapSmallWithHeap) {
  SmallVector<Counted, 4> Small;
  for (int I = 0; I != 3; ++I)
    Small.emplace_back(I);
  SmallVector<Counted, 4> Heap;
  std::vector<int> HeapValues;
  for (int I = 0; I != 100; ++I) {
    Heap.emplace_back(1000 + I);
    HeapValues.push_back(1000 + I);
  }
  // The three elements of Small lie inside the object itself, so their storage cannot be handed
  // over; the elements have to change places while each vector ends up with enough room.
  Small.swap(Heap);
  EXPECT_GE(Small.capacity(), 100u);
  EXPECT_EQ(HeapValues, values(Small));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), values(Heap));

  // Two small vectors of different sizes.
  SmallVector<Counted, 4> X, Y;
  X.emplace_back(1);
  for (int I = 0; I != 4; ++I)
    Y.emplace_back(20 + I);
  X.swap(Y);
  EXPECT_EQ((std::vector<int>{20, 21, 22, 23}), values(X));
  EXPECT_EQ((std::vector<int>{1}), values(Y));
  EXPECT_TRUE(isInline(X));
  EXPECT_TRUE(isInline(Y));
}

TEST_F(SmallVectorCountedTest, RangeInsertion) {
  // Every position in a vector of 5 with ranges shorter than, equal to and
  // longer than the tail, with and without growth, against std::vector.
  for (unsigned Inline : {0u, 16u}) {
    for (unsigned Pos = 0; Pos <= 5; ++Pos) {
      // At position 3 the tail has two elements, so lengths 1, 2 and 3 are shorter than, equal to
      // and longer than it. Length 0 must change nothing and still return the position.
      for (unsigned N = 0; N <= 7; ++N) {
        std::vector<int> Ref{0, 1, 2, 3, 4};
        std::vector<Counted> Range;
        for (unsigned I = 0; I != N; ++I)
          Range.emplace_back(100 + int(I));
        std::vector<int> RangeValues = values(Range);
        Ref.insert(Ref.begin() + Pos, RangeValues.begin(), RangeValues.end());

        // Five elements leave V0 with 8 slots (0 -> 4 -> 8), so ranges of up to three fit and
        // longer ones grow. V16 never grows, since 5 + 7 = 12.
        SmallVector<Counted, 0> V0;
        SmallVector<Counted, 16> V16;
        SmallVectorImpl<Counted> &V =
            Inline ? static_cast<SmallVectorImpl<Counted> &>(V16) : V0;
        for (int I = 0; I != 5; ++I)
          V.emplace_back(I);
        const std::vector<Counted> &ConstRange = Range;
        auto It =
            V.insert(V.begin() + Pos, ConstRange.begin(), ConstRange.end());
        // V.begin() is read again after the call because growth may have replaced the storage.
        EXPECT_EQ(V.begin() + Pos, It) << "pos " << Pos << " n " << N;
        EXPECT_EQ(Ref, values(V)) << "pos " << Pos << " n " << N;
        // The range is copied, never moved from.
        EXPECT_EQ(RangeValues, values(Range));
      }
    }
  }
}

namespace {
// A single-pass iterator: the range cannot be counted in advance.
struct OnePass {
  using iterator_category = std::input_iterator_tag;
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  using pointer = const int *;
  using reference = const int &;
  const int *P;
  const int &operator*() const { return *P; }
  // Postfix increment and subtraction are not provided, so insertion code that relied on them for
  // this iterator would not compile.
  OnePass &operator++() {
    ++P;
    return *this;
  }
  bool operator!=(const OnePass &O) const { return P != O.P; }
  bool operator==(const OnePass &O) const { return P == O.P; }
};
} // namespace

TEST(SmallVectorPodTest, InsertAndAppendFromSinglePassRange) {
  const int Src[] = {7, 8, 9};
  SmallVector<int, 2> V = {1, 2, 3};
  // Elements may arrive past the current capacity, so the returned iterator must refer to the
  // first inserted element, 7, in the final storage.
  auto It = V.insert(V.begin() + 1, OnePass{Src}, OnePass{Src + 3});
  EXPECT_EQ(V.begin() + 1, It);
  EXPECT_EQ((std::vector<int>{1, 7, 8, 9, 2, 3}),
            std::vector<int>(V.begin(), V.end()));
  V.append(OnePass{Src}, OnePass{Src + 2});
  EXPECT_EQ((std::vector<int>{1, 7, 8, 9, 2, 3, 7, 8}),
            std::vector<int>(V.begin(), V.end()));
}

TEST(SmallVectorPodTest, MoveOnlyElements) {
  SmallVector<std::unique_ptr<int>, 1> V;
  for (int I = 0; I != 5; ++I)
    V.push_back(std::make_unique<int>(I));
  // 0 1 2 3 4 becomes 0 1 42 2 3 4, and erasing the front leaves 1 42 2 3 4. A unique_ptr cannot
  // be copied, so each shift has to move.
  V.insert(V.begin() + 2, std::make_unique<int>(42));
  V.erase(V.begin());
  SmallVector<std::unique_ptr<int>, 1> W;
  W.emplace_back(new int(-1));
  W.swap(V);
  std::vector<int> Got;
  for (auto &P : W)
    Got.push_back(*P);
  EXPECT_EQ((std::vector<int>{1, 42, 2, 3, 4}), Got);
  ASSERT_EQ(1u, V.size());
  EXPECT_EQ(-1, *V[0]);
  SmallVector<std::unique_ptr<int>, 1> X(std::move(W));
  EXPECT_EQ(5u, X.size());
  EXPECT_TRUE(W.empty());
}

namespace {
// The shape of a line tree: a line holds a list of token nodes, and each
// node holds child lines.
struct TreeNode;
// TreeNode is only declared at this point. The list keeps its nodes in separate allocations, so
// the two types can contain each other.
struct TreeLine {
  std::list<TreeNode> Tokens;
};
struct TreeNode {
  static int Live;
  std::string Text;
  SmallVector<TreeLine, 0> Children;
  explicit TreeNode(std::string T) : Text(std::move(T)) { ++Live; }
  // Declaring the copy constructor and destructor suppresses the implicit move, so each new node
  // passes through a constructor that raises Live.
  TreeNode(const TreeNode &O) : Text(O.Text), Children(O.Children) { ++Live; }
  ~TreeNode() { --Live; }
};
int TreeNode::Live;

// Adds three tokens to the line, each with two child lines while Depth is above zero. A line holds
// 3 nodes at depth 0, then 3 + 6 * 3 = 21, 129 and 777 at depth 3. The reference L stays valid
// because a call changes only the containers below its own line.
void fillTree(TreeLine &L, int Depth) {
  for (int I = 0; I != 3; ++I) {
    L.Tokens.emplace_back("token-with-a-long-heap-text-" + std::to_string(I));
    if (Depth > 0) {
      for (int C = 0; C != 2; ++C) {
        L.Tokens.back().Children.emplace_back();
        fillTree(L.Tokens.back().Children.back(), Depth - 1);
      }
    }
  }
}
} // namespace

TEST(SmallVectorTreeTest, DestroyingLinesReleasesWholeTree) {
  TreeNode::Live = 0;
  {
    SmallVector<TreeLine, 16> Lines;
    for (int I = 0; I != 20; ++I) { // past the inline room
      Lines.emplace_back();
      fillTree(Lines.back(), 3);
    }
    SmallVector<TreeLine, 16> Copy = Lines;
    SmallVector<TreeLine, 16> Moved = std::move(Copy);
    // Removes six of the twenty lines with their subtrees, leaving 14.
    Moved.erase(Moved.begin() + 3, Moved.begin() + 9);
    // The target has 20 lines and the source 14, so surplus lines must release their trees. Both
    // vectors then hold 14 * 777 nodes, 21756 together.
    Lines = Moved;
    EXPECT_GT(TreeNode::Live, 0);
  }
  EXPECT_EQ(0, TreeNode::Live);
}

TEST(SmallVectorRandomTest, MatchesStdVector) {
  // The fixed seed repeats the same sequence, so a reported step can be replayed.
  std::mt19937 Rng(301);
  auto rnd = [&](unsigned N) { return unsigned(Rng() % N); };

  // A single inline slot makes the vectors cross between inline and heap storage at very small
  // sizes.
  SmallVector<std::string, 1> A, B;
  std::vector<std::string> RA, RB;
  for (int Step = 0; Step != 20000; ++Step) {
    // The suffix has 0, 20 or 40 characters, mixing short strings with ones long enough to need
    // their own allocation in common libraries.
    std::string S =
        "v" + std::to_string(rnd(1000)) + std::string(rnd(3) * 20, 'x');
    unsigned Op = rnd(12);
    switch (Op) {
    case 0:
    case 1:
      A.push_back(S);
      RA.push_back(S);
      break;
    case 2:
      if (!A.empty()) {
        A.pop_back();
        RA.pop_back();
      }
      break;
    case 3: {
      // Adding one allows insertion at the end and keeps the modulus nonzero when A is empty.
      unsigned P = rnd(unsigned(A.size()) + 1);
      A.insert(A.begin() + P, S);
      RA.insert(RA.begin() + P, S);
      break;
    }
    case 4: {
      unsigned P = rnd(unsigned(A.size()) + 1);
      std::vector<std::string> R(rnd(6), S);
      A.insert(A.begin() + P, R.begin(), R.end());
      RA.insert(RA.begin() + P, R.begin(), R.end());
      break;
    }
    case 5:
      if (!A.empty()) {
        unsigned P = rnd(unsigned(A.size()));
        // E ranges from P to the size, both included. With 5 elements and P = 3, it is 3, 4 or 5;
        // equal bounds test an empty erase.
        unsigned E = P + rnd(unsigned(A.size()) - P + 1);
        A.erase(A.begin() + P, A.begin() + E);
        RA.erase(RA.begin() + P, RA.begin() + E);
      }
      break;
    case 6: {
      // The new size is at most 39, which also keeps the vectors from growing without limit over
      // the run.
      unsigned N = rnd(40);
      A.resize(N);
      RA.resize(N);
      break;
    }
    case 7: {
      unsigned N = rnd(5);
      A.append(N, S);
      RA.insert(RA.end(), N, S);
      break;
    }
    case 8:
      A.swap(B);
      RA.swap(RB);
      break;
    case 9:
      B = A;
      RB = RA;
      break;
    case 10:
      B = std::move(A);
      RB = std::move(RA);
      // A is expected to be empty after the move, so the reference is emptied explicitly instead
      // of relying on its moved-from state.
      RA.clear();
      break;
    case 11: {
      unsigned P = rnd(unsigned(A.size()) + 1);
      unsigned N = rnd(4);
      A.insert(A.begin() + P, N, S);
      RA.insert(RA.begin() + P, N, S);
      break;
    }
    }
    // Both pairs are compared after every operation, so a mismatch is reported at the step that
    // caused it.
    ASSERT_EQ(RA, std::vector<std::string>(A.begin(), A.end()))
        << "step " << Step << " op " << Op;
    ASSERT_EQ(RB, std::vector<std::string>(B.begin(), B.end()))
        << "step " << Step << " op " << Op;
    ASSERT_LE(A.size(), A.capacity());
  }
}

TEST(SmallStringTest, TextOperations) {
  SmallString<4> S("ab");
  S += "cd"; // exactly full
  ASSERT_EQ(4u, S.capacity());
  // The NUL is written past the end without being counted; a full buffer
  // grows for it.
  const char *C = S.c_str();
  // C is used before the string changes again, since later growth could leave it pointing at
  // released storage.
  EXPECT_STREQ("abcd", C);
  EXPECT_EQ(4u, S.size());
  EXPECT_GT(S.capacity(), 4u);

  // The empty piece must add nothing: 4 + 1 + 2 + 0 + 2 = 9 characters.
  S.append({"-", "ef", "", "gh"});
  EXPECT_EQ("abcd-efgh", S.str());
  S += 'i';
  EXPECT_TRUE(S.startswith("abcd"));
  EXPECT_TRUE(S.endswith("hi"));
  EXPECT_EQ(5u, S.find("efg"));
  EXPECT_EQ(StringRef("-ef"), S.substr(4, 3));
  S = "x";
  EXPECT_EQ(0, S.compare("x"));
  // The explicit length keeps the embedded NUL; a length taken from the literal as a C string
  // would stop after "a".
  S.assign(StringRef("a\0b", 3));
  EXPECT_EQ(3u, S.size());
  StringRef Ref = S;
  EXPECT_EQ(StringRef("a\0b", 3), Ref);

  SmallString<8> Empty;
  // Even with nothing stored, c_str has to write a terminator into the first slot.
  EXPECT_STREQ("", Empty.c_str());
  EXPECT_TRUE(Empty.empty());
}
