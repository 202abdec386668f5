//===- DenseSetTest.cpp - Dense sets against std::unordered_set -----------===//

#include "Foundation/DenseSet.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>

using namespace ovra;

namespace {

// Runs dense sets and a std::unordered_set through one seeded random sequence of operations and
// fails at the first disagreement. The reference holds key indices, not keys, so a key maker
// passed in by the test turns each index into the key under test. Two fixed cases then cover
// leaving the inline buckets, and construction, comparison and string keys. Node serves only for
// its address.
struct alignas(8) Node {
  int X;
};

// Seeded random insert/erase/find/clear/copy on SetT against a reference.
template <typename SetT, typename MakeKey>
void runAgainstReference(uint32_t Seed, unsigned KeyRange, MakeKey Make) {
  using KeyT = typename SetT::value_type;
  SCOPED_TRACE("seed " + std::to_string(Seed));
  std::mt19937 Rng(Seed);
  SetT S;
  // Holds indices, so Make must give distinct keys for distinct indices or the two sizes drift
  // apart.
  std::unordered_set<unsigned> Ref;
  auto checkSame = [&] {
    ASSERT_EQ(S.size(), Ref.size());
    unsigned Visited = 0;
    for (const KeyT &K : S) {
      (void)K;
      ++Visited;
    }
    ASSERT_EQ(Visited, Ref.size());
    // With the sizes already equal, finding each reference key also rules out extra elements in S.
    for (unsigned I : Ref)
      ASSERT_TRUE(S.contains(Make(I))) << I;
  };
  for (unsigned Step = 0; Step != 15000; ++Step) {
    // Op works as a percentage: 40 in 100 steps insert, 30 try to erase, and only one clears, so
    // the set has time to grow.
    unsigned Op = Rng() % 100;
    unsigned I = Rng() % KeyRange;
    KeyT K = Make(I);
    if (Op < 40) {
      auto R = S.insert(K);
      ASSERT_EQ(R.second, Ref.insert(I).second);
      ASSERT_TRUE(*R.first == K);
    } else if (Op < 65) {
      ASSERT_EQ(S.erase(K), Ref.erase(I) != 0);
    } else if (Op < 70) {
      auto It = S.find(K);
      ASSERT_EQ(It != S.end(), Ref.count(I) != 0);
      if (It != S.end()) {
        S.erase(It);
        Ref.erase(I);
      }
    } else if (Op < 90) {
      ASSERT_EQ(S.count(K), Ref.count(I));
    } else if (Op < 91) {
      S.clear();
      Ref.clear();
    } else if (Op < 93) {
      SetT Copy(S);
      ASSERT_TRUE(Copy == S);
      SetT Moved(std::move(Copy));
      ASSERT_TRUE(Copy.empty());
      // S carries on with the copied and moved table, so later steps test that one too.
      S.swap(Moved);
    } else {
      checkSame();
    }
  }
  checkSame();
}

TEST(DenseSetTest, MatchesUnorderedSetOnRandomOperations) {
  static Node *const Base = reinterpret_cast<Node *>(uintptr_t(0x500000));
  // Indices 0 to 6 differ only from bit 32 up; index 8 gives Base + 2^32 + 16.
  auto Ptr = [](unsigned I) {
    // Fake addresses, never dereferenced: several share each hash.
    return reinterpret_cast<Node *>(reinterpret_cast<uintptr_t>(Base) +
                                    (uintptr_t(I % 7) << 32) + (I / 7) * 16);
  };
  // The multiplier is odd, so distinct indices stay distinct modulo 2^32.
  auto Int = [](unsigned I) { return I * 2654435761u; };
  for (uint32_t Seed : {11u, 12u}) {
    for (unsigned Range : {30u, 2000u}) {
      runAgainstReference<DenseSet<unsigned>>(Seed, Range, Int);
      runAgainstReference<SmallDenseSet<unsigned, 2>>(Seed, Range, Int);
      runAgainstReference<SmallDenseSet<Node *, 2>>(Seed, Range, Ptr);
      runAgainstReference<SmallDenseSet<Node *, 8>>(Seed, Range, Ptr);
    }
  }
}

TEST(DenseSetTest, TwoBucketSetMovesToTheHeapAtItsSecondElement) {
  Node A, B;
  SmallDenseSet<Node *, 2> Visited;
  EXPECT_EQ(Visited.getNumBuckets(), 2u);
  EXPECT_TRUE(Visited.insert(&A).second);
  EXPECT_FALSE(Visited.insert(&A).second);
  EXPECT_EQ(Visited.getNumBuckets(), 2u);
  // Two entries in two buckets would pass the three-quarters limit and leave none empty.
  EXPECT_TRUE(Visited.insert(&B).second);
  EXPECT_EQ(Visited.getNumBuckets(), 64u);
  EXPECT_TRUE(Visited.contains(&A));
  EXPECT_TRUE(Visited.contains(&B));
}

TEST(DenseSetTest, ConstructionComparisonAndStrings) {
  DenseSet<unsigned> S = {1, 2, 3, 2};
  EXPECT_EQ(S.size(), 3u);
  DenseSet<unsigned> T(S.begin(), S.end());
  EXPECT_TRUE(S == T);
  T.erase(2u);
  EXPECT_TRUE(S != T);
  const DenseSet<unsigned> &CS = S;
  EXPECT_TRUE(CS.find(3) != CS.end());
  EXPECT_TRUE(CS.find(4) == CS.end());
  EXPECT_TRUE(CS.find(3) == S.find(3));

  std::string Owned = "key";
  DenseSet<StringRef> Names;
  Names.insert(StringRef(Owned));
  // The literal and Owned have different storage, so this match must come from content.
  EXPECT_TRUE(Names.contains("key"));
  EXPECT_FALSE(Names.contains(""));
  Names.insert("");
  EXPECT_TRUE(Names.contains(""));
}

} // end anonymous namespace
