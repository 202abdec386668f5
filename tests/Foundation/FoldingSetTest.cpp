//===- FoldingSetTest.cpp - Chained hash set of uniqued nodes -------------===//

#include "Foundation/FoldingSet.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace ovra;

namespace {

struct Item : FoldingSetNode {
  int A;
  const void *P;
  Item(int A, const void *P = nullptr) : A(A), P(P) {}
  // These words are the node's identity: two items with the same A and P count as one. Neither
  // field should change while the node is in a set, since its hash would no longer lead to its
  // bucket.
  void Profile(FoldingSetNodeID &ID) const {
    ID.AddInteger(A);
    ID.AddPointer(P);
  }
};

// Goes through Item::Profile rather than adding the fields by hand, so a lookup key cannot drift
// from what the nodes themselves produce.
FoldingSetNodeID profileOf(int A, const void *P = nullptr) {
  FoldingSetNodeID ID;
  Item(A, P).Profile(ID);
  return ID;
}

TEST(FoldingSetTest, ProfilesAreWordsInOrder) {
  // A pointer is two words, low half first; pointers that differ only in
  // their upper 32 bits give different profiles.
  const void *Low = reinterpret_cast<const void *>(uintptr_t(0x12345678));
  const void *High =
      reinterpret_cast<const void *>((uintptr_t(0x9) << 32) | 0x12345678u);
  FoldingSetNodeID L, H;
  L.AddPointer(Low);
  H.AddPointer(High);
  ASSERT_EQ(H.size(), 2u);
  EXPECT_EQ(H.data()[0], 0x12345678u);
  EXPECT_EQ(H.data()[1], 0x9u);
  EXPECT_TRUE(L != H);
  EXPECT_TRUE(L < H || H < L);

  FoldingSetNodeID S;
  S.AddString("abcde");
  // The length comes first, then the bytes, four to a word with the first one lowest: 5, "abcd" as
  // 0x64636261, and the remaining "e" as 0x65.
  ASSERT_EQ(S.size(), 3u);
  EXPECT_EQ(S.data()[0], 5u);
  EXPECT_EQ(S.data()[1], 0x64636261u);
  EXPECT_EQ(S.data()[2], 0x65u);

  FoldingSetNodeID Wide;
  Wide.AddInteger(0x100000002ull);
  Wide.AddInteger(7ull);
  // The word count follows the value and not the type: 0x100000002 needs a low word of 2 and a
  // high word of 1, while 7ull fits in one, which makes three.
  ASSERT_EQ(Wide.size(), 3u);
  EXPECT_EQ(Wide.data()[0], 2u);
  EXPECT_EQ(Wide.data()[1], 1u);

  // An interned copy is equal and hashes alike.
  BumpPtrAllocator Arena;
  // The interned words live in Arena, so Arena has to outlast Ref.
  FoldingSetNodeIDRef Ref = S.Intern(Arena);
  EXPECT_TRUE(S == Ref);
  EXPECT_EQ(Ref.ComputeHash(), S.ComputeHash());
  EXPECT_TRUE(FoldingSetNodeID(Ref) == S);
  EXPECT_NE(S.ComputeHash(), L.ComputeHash());
}

TEST(FoldingSetTest, FindOrInsertUniquesNodes) {
  FoldingSet<Item> Set;
  Item X(1), Y(2), Dup(1);
  void *Pos = nullptr;
  EXPECT_EQ(Set.FindNodeOrInsertPos(profileOf(1), Pos), nullptr);
  ASSERT_NE(Pos, nullptr);
  // Pos comes from the lookup that missed, which saves InsertNode a second search; it is meant for
  // use before the set changes again.
  Set.InsertNode(&X, Pos);
  EXPECT_EQ(Set.FindNodeOrInsertPos(profileOf(1), Pos), &X);
  EXPECT_EQ(Pos, nullptr);
  // Dup has the same profile as X, so X is returned and Dup stays outside the set.
  EXPECT_EQ(Set.GetOrInsertNode(&Dup), &X);
  EXPECT_EQ(Set.GetOrInsertNode(&Y), &Y);
  EXPECT_EQ(Set.size(), 2u);

  // A lookup that misses sets the position to the bucket of its hash.
  void *Pos1, *Pos2;
  FoldingSetNodeID I1 = profileOf(100), I2 = profileOf(200);
  EXPECT_EQ(Set.FindNodeOrInsertPos(I1, Pos1), nullptr);
  EXPECT_EQ(Set.FindNodeOrInsertPos(I2, Pos2), nullptr);
  // With 64 buckets the index is the hash masked with 63. Subtracting two positions cancels the
  // unknown start of the bucket array and leaves the distance between the two indices.
  long Expected = long(I2.ComputeHash() & 63) - long(I1.ComputeHash() & 63);
  EXPECT_EQ(static_cast<void **>(Pos2) - static_cast<void **>(Pos1), Expected);

  EXPECT_TRUE(Set.RemoveNode(&X));
  EXPECT_FALSE(Set.RemoveNode(&X));
  EXPECT_EQ(Set.FindNodeOrInsertPos(profileOf(1), Pos), nullptr);
  EXPECT_EQ(Set.size(), 1u);
}

TEST(FoldingSetTest, GrowsAtTwoNodesPerBucketAndFindsEveryNode) {
  FoldingSet<Item> Set;
  std::vector<std::unique_ptr<Item>> Items;
  for (int I = 0; I != 1000; ++I)
    Items.emplace_back(new Item(I, &Set));
  for (int I = 0; I != 128; ++I)
    Set.InsertNode(Items[I].get());
  // 128 nodes in 64 buckets are exactly two per bucket, which is still allowed; the next insertion
  // doubles the table.
  EXPECT_EQ(Set.getNumBuckets(), 64u);
  Set.InsertNode(Items[128].get());
  EXPECT_EQ(Set.getNumBuckets(), 128u);
  for (int I = 129; I != 1000; ++I)
    Set.InsertNode(Items[I].get());
  // The table doubles on passing 128, 256 and 512 nodes, and 1000 stays below the next limit of
  // 1024.
  EXPECT_EQ(Set.getNumBuckets(), 512u);
  EXPECT_EQ(Set.size(), 1000u);
  void *Pos;
  for (int I = 0; I != 1000; ++I)
    EXPECT_EQ(Set.FindNodeOrInsertPos(profileOf(I, &Set), Pos), Items[I].get());

  // Seeded removals and re-insertions; iteration visits exactly the nodes
  // in the set, each once.
  std::mt19937 Rng(7);
  // A plain model of which items should be in the set, updated along with it and compared at the
  // end.
  std::set<int> In;
  for (int I = 0; I != 1000; ++I)
    In.insert(I);
  for (int Step = 0; Step != 5000; ++Step) {
    int I = int(Rng() % 1000);
    if (In.count(I)) {
      EXPECT_TRUE(Set.RemoveNode(Items[I].get()));
      In.erase(I);
    } else {
      EXPECT_EQ(Set.GetOrInsertNode(Items[I].get()), Items[I].get());
      In.insert(I);
    }
  }
  std::set<int> Seen;
  // insert reports false for a number already seen, so a node visited twice fails here.
  for (Item &N : Set)
    EXPECT_TRUE(Seen.insert(N.A).second);
  EXPECT_EQ(Seen, In);
  EXPECT_EQ(Set.size(), In.size());
  for (int I = 0; I != 1000; ++I) {
    Item *Found = Set.FindNodeOrInsertPos(profileOf(I, &Set), Pos);
    EXPECT_EQ(Found, In.count(I) ? Items[I].get() : nullptr) << I;
  }

  // Moving keeps the nodes; the source is left empty and usable.
  FoldingSet<Item> Moved(std::move(Set));
  EXPECT_EQ(Moved.size(), In.size());
  EXPECT_TRUE(Set.empty());
  EXPECT_TRUE(Set.begin() == Set.end());
  Item Extra(5000);
  Set.InsertNode(&Extra);
  EXPECT_EQ(Set.size(), 1u);
  Set.clear();
  EXPECT_TRUE(Set.begin() == Set.end());
}

struct Scaled : FoldingSetNode {
  int A;
  explicit Scaled(int A) : A(A) {}
  void Profile(FoldingSetNodeID &ID, int Factor) const {
    ID.AddInteger(A * Factor);
  }
};

TEST(FoldingSetTest, ContextualSetProfilesWithItsContext) {
  ContextualFoldingSet<Scaled, int> Set(10);
  Scaled A(3);
  Set.InsertNode(&A);
  FoldingSetNodeID ID;
  // The key is written out by hand as 3 * 10, which matches only if the set passed its context to
  // Profile as Factor.
  ID.AddInteger(30);
  void *Pos;
  EXPECT_EQ(Set.FindNodeOrInsertPos(ID, Pos), &A);
  Scaled B(3);
  EXPECT_EQ(Set.GetOrInsertNode(&B), &A);
  EXPECT_EQ(Set.getContext(), 10);
}

} // end anonymous namespace
