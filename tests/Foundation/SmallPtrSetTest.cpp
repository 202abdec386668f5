// SmallPtrSet: small-mode scanning and tombstone reuse, the move to a table,
// growth and same-size rehash, clearing, copy, move and swap, and a seeded
// comparison with std::set.
#include "Foundation/SmallPtrSet.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <random>
#include <set>
#include <vector>

using namespace ovra;

namespace {

// Distinct addresses to store; the set never dereferences them.
int Pool[4096];
int *P(unsigned I) { return &Pool[I]; }

template <typename SetT> std::vector<int *> inOrder(const SetT &S) {
  return std::vector<int *>(S.begin(), S.end());
}

template <typename SetT> std::set<int *> asSet(const SetT &S) {
  return std::set<int *>(S.begin(), S.end());
}

} // namespace

TEST(SmallPtrSetTest, InlineSlotsThenTable) {
  SmallPtrSet<int *, 4> S;
  for (unsigned I = 0; I != 4; ++I)
    EXPECT_TRUE(S.insert(P(I)).second);
  EXPECT_TRUE(S.isSmall());
  EXPECT_EQ(4u, S.getCurArraySize());
  // Small sets keep insertion order.
  EXPECT_EQ((std::vector<int *>{P(0), P(1), P(2), P(3)}), inOrder(S));

  auto Dup = S.insert(P(2));
  EXPECT_FALSE(Dup.second);
  EXPECT_EQ(P(2), *Dup.first);

  EXPECT_TRUE(S.insert(P(4)).second);
  EXPECT_FALSE(S.isSmall());
  EXPECT_EQ(128u, S.getCurArraySize());
  EXPECT_EQ(5u, S.size());
  for (unsigned I = 0; I != 5; ++I)
    EXPECT_EQ(1u, S.count(P(I)));
  EXPECT_EQ(0u, S.count(P(5)));

  // From 64 inline slots on, the table is twice the inline size.
  SmallPtrSet<int *, 64> L;
  for (unsigned I = 0; I != 65; ++I)
    L.insert(P(I));
  EXPECT_EQ(128u, L.getCurArraySize());
  SmallPtrSet<int *, 128> XL;
  for (unsigned I = 0; I != 129; ++I)
    XL.insert(P(I));
  EXPECT_EQ(256u, XL.getCurArraySize());
  // An inline size that is not a power of two still gives a usable table.
  SmallPtrSet<int *, 80> Odd;
  for (unsigned I = 0; I != 200; ++I)
    Odd.insert(P(I));
  EXPECT_EQ(200u, Odd.size());
  for (unsigned I = 0; I != 200; ++I)
    ASSERT_EQ(1u, Odd.count(P(I))) << I;
}

TEST(SmallPtrSetTest, SmallErasureLeavesTombstonesReusedFromTheBack) {
  SmallPtrSet<int *, 8> S;
  for (unsigned I = 0; I != 5; ++I)
    S.insert(P(I));
  EXPECT_TRUE(S.erase(P(1)));
  EXPECT_TRUE(S.erase(P(3)));
  EXPECT_FALSE(S.erase(P(3)));
  EXPECT_EQ(3u, S.size());
  EXPECT_EQ(5u, S.getNumNonEmpty()) << "small slots are never compacted";
  EXPECT_EQ(2u, S.getNumTombstones());
  EXPECT_EQ((std::vector<int *>{P(0), P(2), P(4)}), inOrder(S));

  // The last tombstone passed (slot 3) takes the new pointer.
  S.insert(P(9));
  EXPECT_EQ((std::vector<int *>{P(0), P(2), P(9), P(4)}), inOrder(S));
  EXPECT_EQ(1u, S.getNumTombstones());
  EXPECT_EQ(5u, S.getNumNonEmpty());
  EXPECT_TRUE(S.isSmall());
}

TEST(SmallPtrSetTest, TableRehashesInPlaceWhenTombstonesCrowdIt) {
  SmallPtrSet<int *, 1> S;
  for (unsigned I = 0; I != 90; ++I)
    S.insert(P(I));
  ASSERT_EQ(128u, S.getCurArraySize());
  // Replace elements one at a time: the size stays at 90 while tombstones
  // pile up, until fewer than 1/8 of the buckets are empty.
  bool SawRehash = false;
  unsigned Next = 90;
  std::set<int *> Ref(S.begin(), S.end());
  for (unsigned Round = 0; Round != 500 && !SawRehash; ++Round) {
    int *Victim = *Ref.begin();
    S.erase(Victim);
    Ref.erase(Victim);
    bool Crowded = 128 - S.getNumNonEmpty() < 128 / 8;
    S.insert(P(Next));
    Ref.insert(P(Next));
    ++Next;
    if (Crowded) {
      SawRehash = true;
      EXPECT_EQ(128u, S.getCurArraySize());
      EXPECT_EQ(0u, S.getNumTombstones());
      EXPECT_EQ(90u, S.getNumNonEmpty());
    }
  }
  EXPECT_TRUE(SawRehash);
  EXPECT_EQ(Ref, asSet(S));
}

TEST(SmallPtrSetTest, ClearShrinksSparseTables) {
  SmallPtrSet<int *, 4> S;
  for (unsigned I = 0; I != 10; ++I)
    S.insert(P(I));
  ASSERT_EQ(128u, S.getCurArraySize());
  S.clear(); // 4 * 10 < 128: a fresh 32-bucket table
  EXPECT_EQ(32u, S.getCurArraySize());
  EXPECT_FALSE(S.isSmall());
  EXPECT_TRUE(S.empty());
  for (unsigned I = 0; I != 10; ++I)
    S.insert(P(I));
  S.clear(); // 32 buckets: refilled only
  EXPECT_EQ(32u, S.getCurArraySize());
  EXPECT_TRUE(S.begin() == S.end());

  SmallPtrSet<int *, 4> Dense;
  for (unsigned I = 0; I != 40; ++I)
    Dense.insert(P(I));
  Dense.clear(); // 4 * 40 >= 128: refilled only
  EXPECT_EQ(128u, Dense.getCurArraySize());

  // shrink_and_clear sizes for the old element count.
  struct Case {
    unsigned Elements, Buckets;
  } Cases[] = {{16, 32}, {17, 64}, {40, 128}, {64, 128}, {65, 256}};
  for (const Case &C : Cases) {
    SmallPtrSet<int *, 1> T;
    for (unsigned I = 0; I != C.Elements; ++I)
      T.insert(P(I));
    T.shrink_and_clear();
    EXPECT_EQ(C.Buckets, T.getCurArraySize()) << C.Elements;
    EXPECT_TRUE(T.empty());
  }
}

TEST(SmallPtrSetTest, MoveCopyAndSwap) {
  SmallPtrSet<int *, 4> Small{P(0), P(1)};
  SmallPtrSet<int *, 4> Big;
  for (unsigned I = 10; I != 30; ++I)
    Big.insert(P(I));

  SmallPtrSet<int *, 4> FromSmall(std::move(Small));
  EXPECT_TRUE(FromSmall.isSmall());
  EXPECT_EQ((std::set<int *>{P(0), P(1)}), asSet(FromSmall));
  EXPECT_TRUE(Small.empty());
  EXPECT_TRUE(Small.isSmall());
  EXPECT_EQ(4u, Small.getCurArraySize());

  SmallPtrSet<int *, 4> FromBig(std::move(Big));
  EXPECT_FALSE(FromBig.isSmall());
  EXPECT_EQ(20u, FromBig.size());
  EXPECT_TRUE(Big.empty());
  EXPECT_TRUE(Big.isSmall());
  Big.insert(P(99)); // the source is usable again
  EXPECT_EQ(1u, Big.count(P(99)));

  SmallPtrSet<int *, 4> Copy(FromBig);
  EXPECT_EQ(asSet(FromBig), asSet(Copy));
  Copy = FromSmall;
  EXPECT_TRUE(Copy.isSmall());
  EXPECT_EQ(asSet(FromSmall), asSet(Copy));
  Copy = FromBig;
  EXPECT_EQ(asSet(FromBig), asSet(Copy));

  FromSmall.swap(FromBig);
  EXPECT_EQ(20u, FromSmall.size());
  EXPECT_TRUE(FromBig.isSmall());
  EXPECT_EQ((std::set<int *>{P(0), P(1)}), asSet(FromBig));
  FromSmall.swap(Copy); // two tables
  EXPECT_EQ(20u, Copy.size());
  SmallPtrSet<int *, 4> Other{P(7)};
  FromBig.swap(Other); // two small sets
  EXPECT_EQ((std::set<int *>{P(7)}), asSet(FromBig));
  EXPECT_EQ((std::set<int *>{P(0), P(1)}), asSet(Other));
}

// A table as large as the inline array must not be copied into it: small
// mode only scans the front slots.
TEST(SmallPtrSetTest, CopyOfTableIntoSmallSetOfEqualSize) {
  SmallPtrSet<int *, 32> Src;
  for (unsigned I = 0; I != 33; ++I)
    Src.insert(P(I));
  for (unsigned I = 0; I != 20; ++I)
    Src.erase(P(I));
  Src.shrink_and_clear(); // 13 elements: a 32-bucket table
  for (unsigned I = 100; I != 110; ++I)
    Src.insert(P(I * 8));
  ASSERT_FALSE(Src.isSmall());
  ASSERT_EQ(32u, Src.getCurArraySize());

  SmallPtrSet<int *, 32> Dst;
  Dst.insert(P(1));
  Dst = Src;
  EXPECT_EQ(10u, Dst.size());
  for (unsigned I = 100; I != 110; ++I)
    EXPECT_EQ(1u, Dst.count(P(I * 8))) << I;
  EXPECT_EQ(0u, Dst.count(P(1)));
}

namespace {
// A word-sized handle stored through its own traits.
struct Handle {
  uint32_t Raw;
};
} // namespace

namespace ovra {
template <> struct PointerLikeTypeTraits<Handle> {
  // Zero-extended, so no 32-bit value can equal a 64-bit marker.
  static void *getAsVoidPointer(Handle H) {
    return reinterpret_cast<void *>(uintptr_t(H.Raw));
  }
  static Handle getFromVoidPointer(const void *P) {
    return Handle{uint32_t(reinterpret_cast<uintptr_t>(P))};
  }
  static constexpr int NumLowBitsAvailable = 0;
};
} // namespace ovra

TEST(SmallPtrSetTest, PointerLikeValuesNearTheMarkers) {
  SmallPtrSet<Handle, 2> S;
  for (uint32_t V : {0u, 0xFFFFFFFFu, 0xFFFFFFFEu, 1u, 0x80000000u})
    EXPECT_TRUE(S.insert(Handle{V}).second) << V;
  EXPECT_EQ(5u, S.size());
  for (uint32_t V : {0u, 0xFFFFFFFFu, 0xFFFFFFFEu, 1u, 0x80000000u})
    EXPECT_EQ(1u, S.count(Handle{V})) << V;
  std::set<uint32_t> Seen;
  for (Handle H : S)
    Seen.insert(H.Raw);
  EXPECT_EQ((std::set<uint32_t>{0u, 0xFFFFFFFFu, 0xFFFFFFFEu, 1u, 0x80000000u}),
            Seen);
}

TEST(SmallPtrSetTest, RandomOperationsMatchStdSet) {
  std::mt19937 Rng(301);
  SmallPtrSet<int *, 1> S1;
  SmallPtrSet<int *, 8> S8;
  SmallPtrSet<int *, 32> S32;
  std::set<int *> Ref;
  for (int Step = 0; Step != 40000; ++Step) {
    // Addresses 8 bytes apart collide in pairs on the hash.
    int *X = P((Rng() % 300) * 2);
    unsigned Op = Rng() % 100;
    if (Op < 55) {
      bool Inserted = Ref.insert(X).second;
      ASSERT_EQ(Inserted, S1.insert(X).second);
      ASSERT_EQ(Inserted, S8.insert(X).second);
      ASSERT_EQ(Inserted, S32.insert(X).second);
    } else if (Op < 99) {
      bool Erased = Ref.erase(X) == 1;
      ASSERT_EQ(Erased, S1.erase(X));
      ASSERT_EQ(Erased, S8.erase(X));
      ASSERT_EQ(Erased, S32.erase(X));
    } else {
      Ref.clear();
      S1.clear();
      S8.clear();
      S32.clear();
    }
    ASSERT_EQ(Ref.size(), S1.size());
    ASSERT_EQ(Ref.size(), S8.size());
    ASSERT_EQ(Ref.size(), S32.size());
    if (Step % 97 == 0) {
      ASSERT_EQ(Ref, asSet(S1)) << Step;
      ASSERT_EQ(Ref, asSet(S8)) << Step;
      ASSERT_EQ(Ref, asSet(S32)) << Step;
      ASSERT_EQ(Ref.size(), inOrder(S8).size()) << "duplicates in iteration";
    }
  }
}
