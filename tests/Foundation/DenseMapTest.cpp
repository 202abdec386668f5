//===- DenseMapTest.cpp - Dense maps against std::unordered_map -----------===//

#include "Foundation/DenseMap.h"
#include "Foundation/SmallPtrSet.h"
#include "Foundation/SmallVector.h"
#include "Foundation/TinyPtrVector.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

using namespace ovra;

namespace {

// A value that counts its lives and copies and notices use after death.
// The checks only count faults (tested once per test): an assertion per
// access would dominate the run time in unoptimised builds.
struct Counted {
  static int Live;
  static int Copies;
  static int Faults;
  static constexpr unsigned AliveMagic = 0xA11CE5u;

  unsigned Magic = AliveMagic;
  int V;

  Counted(int V = 0) : V(V) { ++Live; }
  Counted(const Counted &O) : V(O.get()) {
    ++Live;
    ++Copies;
  }
  Counted(Counted &&O) : V(O.get()) { ++Live; }
  Counted &operator=(const Counted &O) {
    V = O.get();
    ++Copies;
    return *this;
  }
  Counted &operator=(Counted &&O) {
    V = O.get();
    return *this;
  }
  ~Counted() {
    // A second destruction, or one of memory never constructed.
    if (Magic != AliveMagic)
      ++Faults;
    Magic = 0;
    --Live;
  }
  int get() const {
    if (Magic != AliveMagic)
      ++Faults;
    return V;
  }
};
int Counted::Live = 0;
int Counted::Copies = 0;
int Counted::Faults = 0;

struct alignas(8) Obj {
  int X;
};

template <typename V> V makeValue(int I) { return V(I); }
template <> std::string makeValue<std::string>(int I) {
  // Long enough to live on the heap, so a bad move shows up under ASan.
  return "value-" + std::to_string(I) + std::string(24, '.');
}

int valueOf(int V) { return V; }
int valueOf(const Counted &V) { return V.get(); }
int valueOf(const std::string &V) {
  return V.empty() ? 0 : std::stoi(V.substr(6));
}

// Key makers spread small indices over the interesting bits of each type.
template <typename K> struct KeyMaker;
template <> struct KeyMaker<unsigned> {
  static unsigned make(unsigned I) { return I * 7919u; }
};
template <> struct KeyMaker<int> {
  static int make(unsigned I) { return int(I) - 500; }
};
template <> struct KeyMaker<uint64_t> {
  // Keys equal in their low 32 bits, differing only above.
  static uint64_t make(unsigned I) { return (uint64_t(I) << 32) | 0x1234u; }
};
template <> struct KeyMaker<Obj *> {
  // Fake addresses (never dereferenced) that collide in the hash: they
  // differ only in bits 32 and up or in the low four bits.
  static Obj *make(unsigned I) {
    return reinterpret_cast<Obj *>((uintptr_t(I / 2) << 32) |
                                   (uintptr_t(I % 2) << 3) | 0x10000u);
  }
};
template <> struct KeyMaker<std::pair<unsigned, unsigned>> {
  // The first member is often the empty key of unsigned: still ordinary.
  static std::pair<unsigned, unsigned> make(unsigned I) {
    return {I % 3 == 0 ? ~0u : I, I / 3};
  }
};

template <typename MapT>
void checkSame(const MapT &M, const std::unordered_map<unsigned, int> &Ref) {
  using KeyT = typename MapT::key_type;
  ASSERT_EQ(M.size(), Ref.size());
  ASSERT_EQ(M.empty(), Ref.empty());
  // Iteration visits each live entry exactly once.
  std::set<KeyT> Visited;
  for (const auto &KV : M) {
    EXPECT_TRUE(Visited.insert(KV.first).second);
    EXPECT_EQ(&*M.find(KV.first), &KV);
  }
  EXPECT_EQ(Visited.size(), Ref.size());
  for (const auto &R : Ref) {
    auto I = M.find(KeyMaker<KeyT>::make(R.first));
    ASSERT_TRUE(I != M.end()) << "key index " << R.first;
    EXPECT_EQ(valueOf(I->second), R.second);
  }
}

// Runs a seeded random sequence of operations on MapT and on a reference
// map keyed by the key index, comparing results as it goes.
template <typename MapT>
void runAgainstReference(uint32_t Seed, unsigned KeyRange, unsigned Steps) {
  using KeyT = typename MapT::key_type;
  using ValueT = typename MapT::mapped_type;
  SCOPED_TRACE("seed " + std::to_string(Seed) + ", key range " +
               std::to_string(KeyRange));
  std::mt19937 Rng(Seed);
  MapT M;
  std::unordered_map<unsigned, int> Ref;

  for (unsigned Step = 0; Step != Steps; ++Step) {
    unsigned Op = Rng() % 10000;
    unsigned Index = Rng() % KeyRange;
    KeyT Key = KeyMaker<KeyT>::make(Index);
    int Val = int(Rng() % 100000);

    if (Op < 3000) {
      auto R = M.try_emplace(Key, makeValue<ValueT>(Val));
      bool RefInserted = Ref.emplace(Index, Val).second;
      ASSERT_EQ(R.second, RefInserted);
      ASSERT_EQ(valueOf(R.first->second), Ref[Index]);
    } else if (Op < 4500) {
      M[Key] = makeValue<ValueT>(Val);
      Ref[Index] = Val;
    } else if (Op < 6500) {
      ASSERT_EQ(M.erase(Key), Ref.erase(Index) != 0);
    } else if (Op < 7000) {
      auto I = M.find(Key);
      ASSERT_EQ(I != M.end(), Ref.count(Index) != 0);
      if (I != M.end()) {
        M.erase(I);
        Ref.erase(Index);
      }
    } else if (Op < 9000) {
      const MapT &CM = M;
      auto I = CM.find(Key);
      ASSERT_EQ(CM.count(Key), Ref.count(Index));
      ASSERT_EQ(I != CM.end(), Ref.count(Index) != 0);
      if (I != CM.end()) {
        ASSERT_EQ(valueOf(I->second), Ref[Index]);
      }
    } else if (Op < 9003) {
      M.clear();
      Ref.clear();
    } else if (Op < 9006) {
      M.shrink_and_clear();
      Ref.clear();
    } else if (Op < 9100) {
      M.reserve(Rng() % (2 * KeyRange));
    } else if (Op < 9120) {
      // A copy is independent of its source.
      MapT Copy(M);
      checkSame(Copy, Ref);
      Copy.clear();
      ASSERT_EQ(M.size(), Ref.size());
      MapT Other;
      Other = M;
      MapT &Alias = Other;
      Other = Alias;
      M = std::move(Other);
    } else if (Op < 9200) {
      MapT Moved(std::move(M));
      ASSERT_TRUE(M.empty());
      M.try_emplace(KeyMaker<KeyT>::make(0), makeValue<ValueT>(1));
      M = std::move(Moved);
    } else if (Op < 9250) {
      MapT Other;
      Other.swap(M);
      ASSERT_TRUE(M.empty());
      M.swap(Other);
    } else if (Op < 9980) {
      // An absent key looks up as a value-initialised value.
      ASSERT_EQ(valueOf(M.lookup(Key)), Ref.count(Index) ? Ref[Index] : 0);
    } else {
      checkSame(M, Ref);
    }
  }
  checkSame(M, Ref);
}

template <typename MapT> void runSeeds() {
  // Clearing is rare, so the wide key range grows the map to thousands of
  // entries between clears; the narrow one churns tombstones.
  for (uint32_t Seed : {1u, 2u}) {
    runAgainstReference<MapT>(Seed, 40, 4000);
    runAgainstReference<MapT>(Seed + 100, 3000, 12000);
  }
}

TEST(DenseMapTest, MatchesUnorderedMapOnRandomOperations) {
  runSeeds<DenseMap<unsigned, int>>();
  runSeeds<DenseMap<int, std::string>>();
  runSeeds<DenseMap<uint64_t, Counted>>();
  runSeeds<DenseMap<Obj *, int>>();
  runSeeds<DenseMap<std::pair<unsigned, unsigned>, Counted>>();
  EXPECT_EQ(Counted::Live, 0) << "values leaked or destroyed twice";
  EXPECT_EQ(Counted::Faults, 0) << "dead values used or destroyed";
}

TEST(DenseMapTest, SmallMapMatchesUnorderedMapOnRandomOperations) {
  runSeeds<SmallDenseMap<unsigned, Counted, 4>>();
  runSeeds<SmallDenseMap<uint64_t, std::string, 16>>();
  runSeeds<SmallDenseMap<int, int, 1>>();
  runSeeds<SmallDenseMap<Obj *, Counted, 2>>();
  EXPECT_EQ(Counted::Live, 0) << "values leaked or destroyed twice";
  EXPECT_EQ(Counted::Faults, 0) << "dead values used or destroyed";
}

TEST(DenseMapTest, BucketCountsAtTheGrowthThresholds) {
  DenseMap<unsigned, int> M;
  // Lookups in a map that never held an entry allocate nothing.
  EXPECT_TRUE(M.find(5) == M.end());
  EXPECT_EQ(M.count(5), 0u);
  EXPECT_EQ(M.lookup(5), 0);
  EXPECT_FALSE(M.erase(5));
  EXPECT_TRUE(M.begin() == M.end());
  EXPECT_EQ(M.getNumBuckets(), 0u);
  EXPECT_EQ(M.getMemorySize(), 0u);

  M[0] = 0;
  EXPECT_EQ(M.getNumBuckets(), 64u);
  for (unsigned I = 1; I != 47; ++I)
    M[I] = int(I);
  EXPECT_EQ(M.size(), 47u);
  EXPECT_EQ(M.getNumBuckets(), 64u);
  M[47] = 47;
  EXPECT_EQ(M.getNumBuckets(), 128u);
  for (unsigned I = 0; I != 48; ++I)
    EXPECT_EQ(M.lookup(I), int(I));

  DenseMap<unsigned, int> R47, R48;
  R47.reserve(47);
  R48.reserve(48);
  EXPECT_EQ(R47.getNumBuckets(), 64u);
  EXPECT_EQ(R48.getNumBuckets(), 128u);
  DenseMap<unsigned, int> Sized(47);
  EXPECT_EQ(Sized.getNumBuckets(), 64u);

  // A sparse table is shrunk by clear(); shrink_and_clear sizes for the
  // entries it held.
  for (unsigned I = 0; I != 1000; ++I)
    M[I] = 1;
  EXPECT_EQ(M.getNumBuckets(), 2048u);
  for (unsigned I = 10; I != 1000; ++I)
    M.erase(I);
  M.clear();
  EXPECT_TRUE(M.empty());
  EXPECT_EQ(M.getNumBuckets(), 64u);
  M.shrink_and_clear();
  EXPECT_EQ(M.getNumBuckets(), 0u);
}

TEST(DenseMapTest, TombstonesAreRehashedAwayAtTheSameSize) {
  // Churn with fresh keys: without the in-place rehash the tombstones would
  // fill every bucket and a lookup for an absent key would never end.
  DenseMap<unsigned, int> M;
  SmallDenseMap<unsigned, int, 8> S;
  for (unsigned I = 0; I != 20000; ++I) {
    M[I] = int(I);
    S[I] = int(I);
    if (I >= 8) {
      EXPECT_TRUE(M.erase(I - 8));
      EXPECT_TRUE(S.erase(I - 8));
    }
    EXPECT_EQ(M.count(I + 1), 0u);
    EXPECT_EQ(S.count(I + 1), 0u);
  }
  EXPECT_EQ(M.size(), 8u);
  EXPECT_EQ(M.getNumBuckets(), 64u);
  EXPECT_EQ(S.getNumBuckets(), 64u);
  for (unsigned I = 20000 - 8; I != 20000; ++I) {
    EXPECT_EQ(M.lookup(I), int(I));
    EXPECT_EQ(S.lookup(I), int(I));
  }
}

template <unsigned N> void checkSmallMapLeavesInlineAt(unsigned MovesAt) {
  SCOPED_TRACE("inline buckets " + std::to_string(N));
  Counted::Copies = 0;
  {
    SmallDenseMap<unsigned, Counted, N> M;
    EXPECT_TRUE(M.isSmall());
    EXPECT_EQ(M.getNumBuckets(), N);
    for (unsigned I = 1; I < MovesAt; ++I) {
      M.try_emplace(I * 1000u, int(I));
      EXPECT_TRUE(M.isSmall()) << "entry " << I;
    }
    M.try_emplace(MovesAt * 1000u, int(MovesAt));
    EXPECT_FALSE(M.isSmall());
    EXPECT_EQ(M.getNumBuckets(), 64u);
    for (unsigned I = 1; I <= MovesAt; ++I)
      EXPECT_EQ(M.find(I * 1000u)->second.get(), int(I));
    EXPECT_EQ(Counted::Live, int(MovesAt));
    // Growth moves the values; it never copies them.
    EXPECT_EQ(Counted::Copies, 0);
  }
  EXPECT_EQ(Counted::Live, 0);
}

TEST(DenseMapTest, SmallMapLeavesItsInlineBucketsAtThreeQuarters) {
  checkSmallMapLeavesInlineAt<2>(2);
  checkSmallMapLeavesInlineAt<16>(12);
  checkSmallMapLeavesInlineAt<4>(3);

  // shrink_and_clear may return a map with few entries to its inline room.
  SmallDenseMap<unsigned, int, 4> M;
  for (unsigned I = 0; I != 3; ++I)
    M[I] = 1;
  EXPECT_FALSE(M.isSmall());
  M.erase(0u);
  M.erase(1u);
  M.shrink_and_clear();
  EXPECT_TRUE(M.isSmall());
  M[7] = 7;
  EXPECT_EQ(M.lookup(7), 7);
}

TEST(DenseMapTest, GrowthMovesValuesAndKeepsTheirContents) {
  Obj Objs[3];
  DenseMap<unsigned, TinyPtrVector<Obj *>> Vectors;
  DenseMap<unsigned, std::unique_ptr<int>> Owned;
  DenseMap<unsigned, SmallPtrSet<Obj *, 1>> Sets;
  DenseMap<unsigned, SmallVector<unsigned, 1>> Lists;
  Counted::Copies = 0;
  {
    DenseMap<unsigned, Counted> Plain;
    for (unsigned I = 0; I != 1000; ++I) {
      TinyPtrVector<Obj *> &V = Vectors[I];
      for (unsigned J = 0; J <= I % 3; ++J)
        V.push_back(&Objs[J]);
      Owned[I] = std::unique_ptr<int>(new int(int(I)));
      // One element stays inline, more go to the heap.
      for (unsigned J = 0; J <= I % 3; ++J) {
        Sets[I].insert(&Objs[J]);
        Lists[I].push_back(I + J);
      }
      Plain.try_emplace(I, int(I));
    }
    EXPECT_EQ(Counted::Copies, 0);
    EXPECT_EQ(Counted::Live, 1000);
    for (unsigned I = 0; I != 1000; ++I) {
      const TinyPtrVector<Obj *> &V = Vectors.find(I)->second;
      ASSERT_EQ(V.size(), I % 3 + 1);
      for (unsigned J = 0; J != V.size(); ++J)
        EXPECT_EQ(V[J], &Objs[J]);
      EXPECT_EQ(*Owned.find(I)->second, int(I));
      const SmallPtrSet<Obj *, 1> &Set = Sets.find(I)->second;
      const SmallVector<unsigned, 1> &List = Lists.find(I)->second;
      ASSERT_EQ(Set.size(), I % 3 + 1);
      ASSERT_EQ(List.size(), I % 3 + 1);
      for (unsigned J = 0; J <= I % 3; ++J) {
        EXPECT_EQ(Set.count(&Objs[J]), 1u);
        EXPECT_EQ(List[J], I + J);
      }
      EXPECT_EQ(Plain.find(I)->second.get(), int(I));
    }
    // Erasing destroys exactly the erased value.
    Plain.erase(5u);
    EXPECT_EQ(Counted::Live, 999);
  }
  EXPECT_EQ(Counted::Live, 0);
}

TEST(DenseMapTest, TryEmplaceLeavesArgumentsAloneWhenTheKeyExists) {
  DenseMap<unsigned, std::unique_ptr<int>> M;
  M.try_emplace(1u, new int(1));
  std::unique_ptr<int> P(new int(2));
  auto R = M.try_emplace(1u, std::move(P));
  EXPECT_FALSE(R.second);
  ASSERT_TRUE(P != nullptr);
  EXPECT_EQ(*R.first->second, 1);
}

TEST(DenseMapTest, IteratorsAndPlainPairs) {
  DenseMap<unsigned, int> M = {{1, 10}, {2, 20}, {3, 30}};
  DenseMap<unsigned, int>::const_iterator CI = M.find(2);
  EXPECT_TRUE(CI == M.find(2));
  EXPECT_EQ(CI->second, 20);
  std::set<std::pair<unsigned, int>> Pairs(M.begin(), M.end());
  EXPECT_EQ(Pairs,
            (std::set<std::pair<unsigned, int>>{{1, 10}, {2, 20}, {3, 30}}));
  DenseMap<unsigned, int> Copy(M.begin(), M.end());
  EXPECT_TRUE(Copy == M);
  Copy[4] = 40;
  EXPECT_TRUE(Copy != M);
  EXPECT_TRUE(M.isPointerIntoBucketsArray(&*M.find(1)));
  EXPECT_FALSE(M.isPointerIntoBucketsArray(&Copy));
}

//===----------------------------------------------------------------------===//
// Key traits

template <typename T> void checkIntegerMarkers() {
  using Info = DenseMapInfo<T>;
  EXPECT_EQ(Info::getEmptyKey(), std::numeric_limits<T>::max());
  EXPECT_EQ(Info::getTombstoneKey(), T(std::numeric_limits<T>::max() - 1));
  // Every other value, including 0 and (when signed) -1, is an ordinary key.
  DenseMap<T, int> M;
  const T Ordinary[] = {T(0), std::is_signed<T>::value ? T(-1) : T(2),
                        T(std::numeric_limits<T>::max() - 2),
                        std::numeric_limits<T>::min(), T(1)};
  for (T K : Ordinary)
    M[K] = 1;
  EXPECT_EQ(M.size(),
            std::set<T>(std::begin(Ordinary), std::end(Ordinary)).size());
  for (T K : Ordinary)
    EXPECT_EQ(M.count(K), 1u);
}

TEST(DenseMapInfoTest, IntegerMarkersAreTheTwoLargestValues) {
  checkIntegerMarkers<char>();
  checkIntegerMarkers<signed char>();
  checkIntegerMarkers<unsigned char>();
  checkIntegerMarkers<short>();
  checkIntegerMarkers<unsigned short>();
  checkIntegerMarkers<int>();
  checkIntegerMarkers<unsigned>();
  checkIntegerMarkers<long>();
  checkIntegerMarkers<unsigned long>();
  checkIntegerMarkers<long long>();
  checkIntegerMarkers<unsigned long long>();
  // The signed 64-bit markers are 2^63-1 and 2^63-2; 2^63-3 is a key.
  EXPECT_EQ(DenseMapInfo<int64_t>::getTombstoneKey(), INT64_MAX - 1);
}

TEST(DenseMapInfoTest, ThirtyTwoBitKeysAreZeroExtended) {
  // 32-bit values widened into 64-bit keys must not meet the 64-bit markers.
  DenseMap<uint64_t, int> M;
  const uint32_t Big[] = {0xFFFFFFFFu, 0xFFFFFFFEu};
  for (uint32_t V : Big)
    M[uint64_t(V)] = int(V & 3);
  EXPECT_EQ(M.size(), 2u);
  EXPECT_EQ(M.lookup(0xFFFFFFFFull), 3);
  EXPECT_EQ(M.lookup(0xFFFFFFFEull), 2);

  // The hash of a 32-bit key does not depend on its signedness or on being
  // widened first.
  EXPECT_EQ(DenseMapInfo<int>::getHashValue(-1),
            DenseMapInfo<unsigned>::getHashValue(0xFFFFFFFFu));
  EXPECT_EQ(DenseMapInfo<uint64_t>::getHashValue(0xFFFFFFFFull),
            DenseMapInfo<unsigned>::getHashValue(0xFFFFFFFFu));
  EXPECT_EQ(DenseMapInfo<unsigned>::getHashValue(5), 185u);
  EXPECT_EQ(DenseMapInfo<unsigned>::getHashValue(0xFFFFFFFFu), 0xFFFFFFDBu);
  EXPECT_EQ(DenseMapInfo<int64_t>::getHashValue(int64_t(1) << 40 | 5), 185u);

  // A pair mixes member hashes widened without sign extension.
  using PairInfo = DenseMapInfo<std::pair<unsigned, unsigned>>;
  EXPECT_EQ(detail::combineHashValue(0, 0), 0x9c352659u);
  EXPECT_EQ(detail::combineHashValue(1, 2), 0x209cfeb0u);
  EXPECT_EQ(detail::combineHashValue(0, 0x80000000u), 0x0e19a179u);
  EXPECT_EQ(PairInfo::getHashValue({0xFFFFFFFFu, 5u}), 0x9d4a7b05u);
}

TEST(DenseMapInfoTest, MarkerKeysAreNeverFoundAndCannotBeStored) {
  DenseMap<unsigned, std::string> M;
  for (unsigned I = 0; I != 100; ++I)
    M[I] = "v";
  // Empty and erased buckets hold these keys but no value.
  M.erase(5u);
  for (unsigned Marker : {~0u, ~0u - 1}) {
    EXPECT_EQ(M.count(Marker), 0u);
    EXPECT_TRUE(M.find(Marker) == M.end());
    EXPECT_EQ(M.lookup(Marker), "");
    EXPECT_FALSE(M.erase(Marker));
  }
  EXPECT_EQ(M.size(), 99u);
  EXPECT_DEATH(M[~0u] = "x", "OVRA ERROR: the empty or tombstone key");
  SmallDenseMap<Obj *, int, 2> S;
  EXPECT_DEATH(S[DenseMapInfo<Obj *>::getTombstoneKey()] = 1,
               "OVRA ERROR: the empty or tombstone key");
}

TEST(DenseMapInfoTest, PairsAreReservedOnlyWhenBothMembersAre) {
  DenseMap<std::pair<unsigned, unsigned>, int> M;
  const std::pair<unsigned, unsigned> Keys[] = {
      {0, 5}, {~0u, 5}, {5, ~0u}, {~0u, ~0u - 1}, {~0u - 1, ~0u}, {0, 0}};
  for (unsigned I = 0; I != 6; ++I)
    M[Keys[I]] = int(I);
  EXPECT_EQ(M.size(), 6u);
  for (unsigned I = 0; I != 6; ++I)
    EXPECT_EQ(M.lookup(Keys[I]), int(I));
  EXPECT_EQ(M.count({~0u, ~0u - 2}), 0u);
}

TEST(DenseMapInfoTest, PointerMarkersAndCollidingAddresses) {
  EXPECT_EQ(reinterpret_cast<intptr_t>(DenseMapInfo<Obj *>::getEmptyKey()), -8);
  EXPECT_EQ(reinterpret_cast<intptr_t>(DenseMapInfo<Obj *>::getTombstoneKey()),
            -16);
  // The form used for pointers that keep only one low bit free.
  using OneBit = PointerKeyInfo<Obj *, 1>;
  EXPECT_EQ(reinterpret_cast<intptr_t>(OneBit::getEmptyKey()), -2);
  EXPECT_EQ(reinterpret_cast<intptr_t>(OneBit::getTombstoneKey()), -4);

  uintptr_t Base = 0x7f0000001000u;
  Obj *A = reinterpret_cast<Obj *>(Base);
  Obj *HighBit = reinterpret_cast<Obj *>(Base + (uintptr_t(1) << 32));
  Obj *LowBits = reinterpret_cast<Obj *>(Base + 8);
  EXPECT_EQ(DenseMapInfo<Obj *>::getHashValue(A),
            DenseMapInfo<Obj *>::getHashValue(HighBit));
  EXPECT_EQ(DenseMapInfo<Obj *>::getHashValue(A),
            DenseMapInfo<Obj *>::getHashValue(LowBits));
  EXPECT_EQ(DenseMapInfo<Obj *>::getHashValue(A),
            (0x1000u >> 4) ^ (0x1000u >> 9));

  DenseMap<Obj *, int> M;
  M[A] = 1;
  M[HighBit] = 2;
  M[LowBits] = 3;
  EXPECT_EQ(M.lookup(A), 1);
  EXPECT_EQ(M.lookup(HighBit), 2);
  EXPECT_EQ(M.lookup(LowBits), 3);
}

TEST(DenseMapInfoTest, StringKeysCompareByContent) {
  DenseMap<StringRef, int> M;
  std::string A = "alpha", B = "alpha";
  M[StringRef(A)] = 1;
  EXPECT_EQ(M.lookup(StringRef(B)), 1);
  // The empty string is an ordinary key, distinct from both markers.
  M[StringRef()] = 2;
  M[StringRef("")] = 3;
  EXPECT_EQ(M.size(), 2u);
  EXPECT_EQ(M.lookup(StringRef("")), 3);
  EXPECT_FALSE(DenseMapInfo<StringRef>::isEqual(
      StringRef(""), DenseMapInfo<StringRef>::getEmptyKey()));
  EXPECT_FALSE(DenseMapInfo<StringRef>::isEqual(
      DenseMapInfo<StringRef>::getEmptyKey(),
      DenseMapInfo<StringRef>::getTombstoneKey()));
}

} // end anonymous namespace
