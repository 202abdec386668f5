// StringMap and StringSet: table sizing, tombstones, rehashing, entry
// layout and lifetime, and a seeded comparison with std::map.
#include "Foundation/StringMap.h"
#include "Foundation/StringSet.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

using namespace ovra;

namespace {

// A one-byte key hashes to its byte, so its home bucket is byte & (B - 1).
std::string byteKey(unsigned B) { return std::string(1, char(B)); }

// Counts constructions and objects still alive, so tests can detect a value that was built
// needlessly, leaked or destroyed twice. The declared copy constructor suppresses the implicit
// move constructor, so moving a Tracked is counted as a copy.
struct Tracked {
  static int Live, Constructs;
  int V;
  Tracked() : V(0) {
    ++Live;
    ++Constructs;
  }
  explicit Tracked(int X) : V(X) {
    ++Live;
    ++Constructs;
  }
  Tracked(const Tracked &O) : V(O.V) {
    ++Live;
    ++Constructs;
  }
  ~Tracked() { --Live; }
};
// The counters are shared by the whole test program, so a test sets the ones it reads to zero
// before it creates its maps.
int Tracked::Live, Tracked::Constructs;

} // namespace

TEST(StringMapTest, NoTableUntilFirstInsertion) {
  StringMap<int> M;
  EXPECT_EQ(0u, M.getNumBuckets());
  // With no bucket array yet, find, count, lookup, erase and iteration each have to cope with zero
  // buckets; the second bucket check proves that none of them created a table.
  EXPECT_TRUE(M.find("a") == M.end());
  EXPECT_EQ(0u, M.count(""));
  EXPECT_EQ(0, M.lookup("a"));
  EXPECT_FALSE(M.erase("a"));
  EXPECT_TRUE(M.begin() == M.end());
  EXPECT_EQ(0u, M.getNumBuckets()) << "lookups must not allocate";

  M["a"] = 1;
  EXPECT_EQ(16u, M.getNumBuckets());
}

TEST(StringMapTest, GrowsPastThreeQuarters) {
  StringMap<int> M;
  for (unsigned I = 0; I != 12; ++I)
    M.try_emplace("key" + std::to_string(I), int(I));
  EXPECT_EQ(16u, M.getNumBuckets()) << "12 * 4 == 16 * 3 keeps 16";
  // The thirteenth entry is the first to exceed three quarters of 16, so the table doubles during
  // this call and the earlier keys are placed anew.
  M.try_emplace("key12", 12);
  EXPECT_EQ(32u, M.getNumBuckets()) << "13 * 4 > 16 * 3 doubles";
  for (unsigned I = 0; I != 13; ++I)
    EXPECT_EQ(int(I), M.lookup("key" + std::to_string(I)));
}

TEST(StringMapTest, ExpectedCountSizing) {
  // The presized table may be larger than the load limit demands: 12 entries would still fit in 16
  // buckets, yet an expected count of 12 gives 32. An expected count of 0 allocates nothing.
  struct Case {
    unsigned Expected, Buckets;
  } Cases[] = {{0, 0}, {1, 4}, {11, 16}, {12, 32}, {64, 128}, {8192, 16384}};
  for (const Case &C : Cases) {
    StringMap<int> M(C.Expected);
    EXPECT_EQ(C.Buckets, M.getNumBuckets()) << C.Expected;
    // The promised number of entries fits without rehashing.
    for (unsigned I = 0; I != C.Expected; ++I)
      M.try_emplace(std::to_string(I), 0);
    if (C.Expected) {
      EXPECT_EQ(C.Buckets, M.getNumBuckets()) << C.Expected;
    }
  }
}

TEST(StringMapTest, ErasureLeavesTombstoneThatInsertionReuses) {
  StringMap<int> M;
  // 'a' (97) and 'q' (113) share home bucket 1 of 16; 'A' (65) too.
  M["a"] = 1;
  // Bucket 1 is already taken by "a", so "q" lands further along the probe sequence. Erasing "a"
  // then leaves a gap that a lookup of "q" has to cross.
  M["q"] = 2;
  EXPECT_TRUE(M.erase("a"));
  // Erasing moves one entry from the item count to the tombstone count. Marking the bucket empty
  // instead would end the probe for "q" too early.
  EXPECT_EQ(1u, M.getNumTombstones());
  EXPECT_EQ(1u, M.size());
  // Lookups probe past the tombstone.
  EXPECT_EQ(2, M.lookup("q"));
  EXPECT_EQ(0u, M.count("a"));

  // "A" starts at bucket 1 as well. The probe has to go on past the tombstone to learn that "A" is
  // absent, and only then may the entry take the tombstone's place.
  auto R = M.try_emplace("A", 3);
  EXPECT_TRUE(R.second);
  EXPECT_EQ(0u, M.getNumTombstones()) << "the tombstone was reused";
  EXPECT_EQ(2u, M.size());
  EXPECT_EQ(3, M.lookup("A"));
  EXPECT_EQ(2, M.lookup("q"));
}

TEST(StringMapTest, SameSizeRehashDropsTombstones) {
  StringMap<int> M;
  // Bytes 0-11 fill buckets 0-11 without collisions.
  for (unsigned B = 0; B != 12; ++B)
    M[byteKey(B)] = int(B);
  for (unsigned B = 0; B != 10; ++B)
    M.erase(byteKey(B));
  // The table now holds 2 entries, 10 tombstones and 4 empty buckets. Tombstones use up empty
  // buckets as entries do, so they can force a rehash although the load is low.
  EXPECT_EQ(10u, M.getNumTombstones());
  M[byteKey(12)] = 12; // 16 - 13 = 3 empty: no rehash
  EXPECT_EQ(10u, M.getNumTombstones());
  M[byteKey(13)] = 13; // 16 - 14 = 2 <= 16 / 8: rehash at the same size
  EXPECT_EQ(0u, M.getNumTombstones());
  EXPECT_EQ(16u, M.getNumBuckets());
  // Entries 10 and 11 survived the erasures, 12 and 13 came later; the rehash has to carry over
  // these four and nothing else.
  EXPECT_EQ(4u, M.size());
  for (unsigned B : {10u, 11u, 12u, 13u})
    EXPECT_EQ(int(B), M.lookup(byteKey(B)));
  for (unsigned B = 0; B != 10; ++B)
    EXPECT_EQ(0u, M.count(byteKey(B)));
}

TEST(StringMapTest, KeysAreCountedBytes) {
  // Hash golden values: bytes are unsigned, h = h * 33 + b from 0.
  struct HashCase {
    // Keys with a NUL byte are built with an explicit length, since a view of a bare literal stops
    // at the first NUL.
    StringRef Key;
    unsigned Hash;
  } Hashes[] = {{"", 0u},
                {StringRef("\0", 1), 0u},
                {"a", 97u},
                {"ab", 97u * 33 + 98},
                {"\xff", 255u},
                {"\x80\x01", 0x80u * 33 + 1},
                // Past four bytes, where the hash takes four bytes a step
                // and the rest one by one.
                {"abcd", 3595978u},
                {"\xff\xfe\x80"
                 "abc\x01\x7f\xff",
                 3620490562u},
                {"kw_unsigned_long", 2391385485u}};
  // The arithmetic wraps modulo 2^32 for longer keys. "abcd" still fits: 97 * 35937 + 98 * 1089 +
  // 99 * 33 + 100 = 3595978.
  for (const HashCase &C : Hashes)
    EXPECT_EQ(C.Hash, StringMapImpl::hashKey(C.Key)) << C.Key.str();

  // "", "\0" and "\0\0" share a hash but are different keys.
  StringMap<int> M;
  // These keys have equal hashes and agree in all bytes they share, so only the comparison of
  // lengths keeps them apart.
  M[""] = 1;
  M[StringRef("\0", 1)] = 2;
  M[StringRef("\0\0", 2)] = 3;
  M[StringRef("a\0b", 3)] = 4;
  M[StringRef("a\0c", 3)] = 5;
  M["\xff"] = 6;
  EXPECT_EQ(6u, M.size());
  EXPECT_EQ(1, M.lookup(""));
  EXPECT_EQ(2, M.lookup(StringRef("\0", 1)));
  EXPECT_EQ(3, M.lookup(StringRef("\0\0", 2)));
  EXPECT_EQ(4, M.lookup(StringRef("a\0b", 3)));
  EXPECT_EQ(5, M.lookup(StringRef("a\0c", 3)));
  EXPECT_EQ(6, M.lookup("\xff"));
  EXPECT_EQ(0u, M.count("a"));

  // The key is stored after the record with a trailing NUL.
  auto &E = *M.find(StringRef("a\0c", 3));
  // The embedded NUL counts towards the length, the terminator does not.
  EXPECT_EQ(3u, E.getKeyLength());
  // Four bytes are compared: the three of the key and the terminator behind them.
  EXPECT_EQ(0, std::memcmp(E.getKeyData(), "a\0c\0", 4));
  // The fixed distance of sizeof(E) between record and key is what lets
  // GetStringMapEntryFromKeyData get back from a key pointer to its entry.
  EXPECT_EQ(reinterpret_cast<const char *>(&E) + sizeof(E), E.getKeyData());
  EXPECT_EQ(&E,
            &StringMapEntry<int>::GetStringMapEntryFromKeyData(E.getKeyData()));
}

TEST(StringMapTest, EntriesKeepTheirAddressesAcrossRehash) {
  StringMap<std::string> M;
  // Holds the address of the entry itself, not of the bucket that refers to it. Growth replaces
  // the buckets but must leave entries in place, since callers may keep such pointers.
  auto *First = &*M.try_emplace("first", "value").first;
  const char *Key = First->getKeyData();
  for (unsigned I = 0; I != 2000; ++I)
    M.try_emplace("k" + std::to_string(I), std::to_string(I));
  // The 2001 entries exceed three quarters of 2048, which is 1536, so several doublings have
  // happened since First was taken.
  EXPECT_GE(M.getNumBuckets(), 4096u);
  EXPECT_EQ(First, &*M.find("first"));
  EXPECT_EQ(Key, M.find("first")->getKeyData());
  EXPECT_STREQ("first", Key);
  EXPECT_EQ("value", First->second);
}

TEST(StringMapTest, IterationVisitsLiveEntriesOnce) {
  StringMap<int> M;
  std::set<std::string> Expected;
  for (unsigned I = 0; I != 100; ++I) {
    M["k" + std::to_string(I)] = int(I);
    Expected.insert("k" + std::to_string(I));
  }
  // Removes k0, k3 and so on up to k99, 34 keys in all, so iteration has to step over tombstones
  // as well as empty buckets.
  for (unsigned I = 0; I < 100; I += 3) {
    M.erase("k" + std::to_string(I));
    Expected.erase("k" + std::to_string(I));
  }
  std::set<std::string> Seen;
  // Counted separately because the set would hide an entry that was visited twice.
  unsigned Count = 0;
  for (auto &E : M) {
    Seen.insert(E.getKey().str());
    EXPECT_EQ("k" + std::to_string(E.second), E.getKey().str());
    ++Count;
  }
  EXPECT_EQ(Expected, Seen);
  EXPECT_EQ(Expected.size(), Count);

  // A table with only tombstones iterates as empty and stops at the end.
  StringMap<int> T;
  T["x"] = 1;
  T.erase("x");
  // begin() has to skip the tombstone and stop at the end of the table; the const iterators are
  // held to the same rule.
  EXPECT_TRUE(T.begin() == T.end());
  const StringMap<int> &CT = T;
  EXPECT_TRUE(CT.begin() == CT.end());
}

TEST(StringMapTest, TryEmplaceOfExistingKeyConstructsNothing) {
  StringMap<std::unique_ptr<int>> M;
  M.try_emplace("k", std::make_unique<int>(1));
  auto Arg = std::make_unique<int>(2);
  // std::move is only a cast. The pointer changes hands when a value is constructed from it, so a
  // failed insertion has to leave Arg as it was.
  auto R = M.try_emplace("k", std::move(Arg));
  EXPECT_FALSE(R.second);
  // ASSERT rather than EXPECT, because the next line dereferences Arg.
  ASSERT_TRUE(Arg) << "the argument was consumed";
  EXPECT_EQ(2, *Arg);
  EXPECT_EQ(1, *R.first->second);

  Tracked::Live = Tracked::Constructs = 0;
  {
    StringMap<Tracked> TM;
    TM.try_emplace("a", 5);
    // Taken after the first insertion, so the comparison covers only the second call, which must
    // not build even a temporary value.
    int Before = Tracked::Constructs;
    TM.try_emplace("a", 6);
    EXPECT_EQ(Before, Tracked::Constructs);
    EXPECT_EQ(5, TM.find("a")->second.V);
  }
  EXPECT_EQ(0, Tracked::Live);

  // Without arguments the value is value-initialised.
  StringMap<int> I;
  StringMap<int *> P;
  // Value-initialisation makes the int 0 and the pointer null; default-initialisation would leave
  // both indeterminate.
  EXPECT_EQ(0, I.try_emplace("x").first->second);
  EXPECT_EQ(nullptr, P.try_emplace("x").first->second);
}

TEST(StringMapTest, ValuesAreDestroyedExactlyOnce) {
  Tracked::Live = 0;
  {
    StringMap<Tracked> M;
    // The same steps run on an arena-backed map, so the shared Live count covers both ways of
    // allocating entries.
    StringMap<Tracked, BumpPtrAllocator> A;
    for (int I = 0; I != 50; ++I) {
      M.try_emplace("m" + std::to_string(I), I);
      A.try_emplace("a" + std::to_string(I), I);
    }
    EXPECT_EQ(100, Tracked::Live);
    M.erase("m3");
    // Erases through an iterator, while M erases by key; each has to destroy one value, which
    // takes Live from 100 to 98.
    A.erase(A.find("a3"));
    EXPECT_EQ(98, Tracked::Live);
    M.clear();
    // clear() destroys the 49 values left in M, and the 49 in A remain.
    EXPECT_EQ(49, Tracked::Live);
    EXPECT_EQ(0u, M.getNumTombstones());
    // The map has to stay usable after clear(). This value is also destroyed at the end of the
    // scope, along with those still in A.
    M.try_emplace("again", 1);
    EXPECT_EQ(1u, M.size());
  }
  EXPECT_EQ(0, Tracked::Live);
}

TEST(StringMapTest, ArenaBackedEntriesAreAligned) {
  StringMap<uint64_t, BumpPtrAllocator> M;
  // Zero to six leading 'x' characters vary the key lengths and so the allocation sizes; an arena
  // that merely packed entries end to end would soon misalign one.
  for (unsigned I = 0; I != 300; ++I)
    M.try_emplace(std::string(I % 7, 'x') + std::to_string(I), I);
  // Strictly greater, because the key bytes stored with each entry come on top of the records.
  EXPECT_GT(M.getAllocator().getBytesAllocated(),
            300u * sizeof(StringMapEntry<uint64_t>));
  for (auto &E : M)
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&E) %
                      alignof(StringMapEntry<uint64_t>));
  // 13 % 7 is 6, hence six 'x' characters before "13"; 8 % 7 is 1, hence one before "8".
  EXPECT_EQ(13u, M.lookup("xxxxxx13"));
  EXPECT_EQ(8u, M.lookup("x8"));
}

TEST(StringMapTest, CopyAndMove) {
  StringMap<std::string> M;
  for (unsigned I = 0; I != 40; ++I)
    M.try_emplace("k" + std::to_string(I), "v" + std::to_string(I));
  // Leaves a tombstone in the source, so the copy is made from a table that holds more than live
  // entries.
  M.erase("k5");
  StringMap<std::string> C(M);
  EXPECT_EQ(M.size(), C.size());
  for (auto &E : M) {
    auto It = C.find(E.getKey());
    ASSERT_TRUE(It != C.end());
    EXPECT_EQ(E.second, It->second);
    // Distinct addresses show that the copy owns its own entries and does not share them with M.
    EXPECT_NE(&E, &*It);
  }
  StringMap<std::string> Moved(std::move(C));
  // C is read after the move on purpose: the source must be left empty and without a table, and
  // the assignment below then fills it again.
  EXPECT_TRUE(C.empty());
  EXPECT_EQ(0u, C.getNumBuckets());
  EXPECT_EQ("v7", Moved.lookup("k7"));
  C = Moved;
  EXPECT_EQ("v9", C.lookup("k9"));
}

TEST(StringMapTest, RandomOperationsMatchStdMap) {
  // A fixed seed makes every run take the same steps, so a failure reported with its step number
  // can be reproduced.
  std::mt19937 Rng(301);
  StringMap<int> M;
  std::map<std::string, int> Ref;
  // Short keys over a small alphabet collide often and keep tombstones
  // around.
  auto randomKey = [&] {
    std::string K;
    // Lengths 0 to 3 over four characters allow only 1 + 4 + 16 + 64 = 85 keys, so the 30000 steps
    // keep hitting the same ones.
    unsigned Len = Rng() % 4;
    for (unsigned I = 0; I != Len; ++I)
      K.push_back("ab\0\xf0"[Rng() % 4]);
    return K;
  };
  for (int Step = 0; Step != 30000; ++Step) {
    std::string K = randomKey();
    switch (Rng() % 5) {
    case 0:
    case 1: {
      int V = int(Rng() % 1000);
      bool Inserted = M.try_emplace(K, V).second;
      // Both maps keep the old value when the key exists, so the flags have to agree and V is
      // dropped on both sides.
      EXPECT_EQ(Ref.emplace(K, V).second, Inserted);
      break;
    }
    case 2:
      EXPECT_EQ(Ref.erase(K) == 1, M.erase(K)) << Step;
      break;
    case 3:
      // operator[] creates a missing entry with value 0 in both maps, so the result is 1 for a new
      // key.
      M[K] += 1;
      Ref[K] += 1;
      break;
    case 4: {
      auto It = M.find(K);
      auto RIt = Ref.find(K);
      // Has to stop the test on a mismatch, since one of the iterators dereferenced below would
      // otherwise be the end iterator.
      ASSERT_EQ(RIt == Ref.end(), It == M.end()) << Step;
      if (It != M.end()) {
        EXPECT_EQ(RIt->second, It->second);
      }
      break;
    }
    }
    ASSERT_EQ(Ref.size(), M.size());
    // The load limit also holds before the first insertion, as 0 <= 0; the strict check below
    // would fail on 0 < 0 and is therefore guarded.
    ASSERT_LE(M.getNumItems() * 4, M.getNumBuckets() * 3);
    // At least one empty bucket always ends a probe.
    if (M.getNumBuckets()) {
      ASSERT_LT(M.getNumItems() + M.getNumTombstones(), M.getNumBuckets());
    }
  }
  std::map<std::string, int> Seen;
  for (auto &E : M)
    Seen.emplace(E.getKey().str(), E.second);
  // Comparing whole maps also finds entries that the random lookups never touched, whether
  // missing, extra or holding a wrong value.
  EXPECT_EQ(Ref, Seen);
}

TEST(StringSetTest, InsertAndCount) {
  StringSet<> S{"a", "b"};
  EXPECT_TRUE(S.insert("c").second);
  EXPECT_FALSE(S.insert("a").second);
  EXPECT_EQ(3u, S.size());
  EXPECT_EQ(1u, S.count("b"));
  EXPECT_EQ(0u, S.count("d"));
  StringSet<BumpPtrAllocator> A;
  A.insert("x");
  EXPECT_EQ(1u, A.count("x"));
}

// The entry size and the stored length are 32-bit: a key whose length does
// not fit must end the process instead of wrapping the allocation size.
TEST(StringMapDeathTest, OverlongKeyTakesTheFatalPath) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The views below claim billions of bytes but point at this single one, so the test needs no
  // huge buffer. Huge is 2^32 + 1 bytes long, which would become 1 if cut to 32 bits.
  static const char Byte = 'k';
  // The length is checked before a single byte of the key is read.
  StringRef Huge(&Byte, size_t(UINT32_MAX) + 2);
  MallocAllocator A;
  EXPECT_DEATH(StringMapEntry<int>::Create(Huge, A),
               "OVRA ERROR: out of memory");
  // This length fits in 32 bits by itself. With the record and the trailing NUL added the total is
  // UINT32_MAX + 1, one more than 32 bits can hold.
  StringRef JustOver(&Byte, size_t(UINT32_MAX) - sizeof(StringMapEntry<int>));
  EXPECT_DEATH(StringMapEntry<int>::Create(JustOver, A),
               "OVRA ERROR: out of memory");
}
