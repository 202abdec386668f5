// The untyped string-map table: probing, removal and rehashing.
#include "Foundation/StringMap.h"

#include "Foundation/MathExtras.h"
#include "Foundation/MemAlloc.h"

#include <cassert>
#include <cstring>

using namespace ovra;

namespace {
// Bucket count that holds NumEntries without growing: the least power of
// two above 4/3 of them plus one, all in 32 bits (0 when none fits there).
unsigned getMinBucketToReserveForEntries(unsigned NumEntries) {
  if (NumEntries == 0)
    return 0;
  return static_cast<unsigned>(NextPowerOf2(NumEntries * 4 / 3 + 1));
}

// Pointer slots and hash words of a table of NumBuckets buckets, each with
// the extra sentinel slot.
StringMapEntryBase **allocateTable(unsigned NumBuckets, const char *Reason) {
  auto **Table = static_cast<StringMapEntryBase **>(
      safe_calloc(size_t(NumBuckets) + 1,
                  sizeof(StringMapEntryBase **) + sizeof(unsigned), Reason));
  Table[NumBuckets] = StringMapImpl::getEndSentinel();
  return Table;
}

bool keyEquals(const StringMapEntryBase *Item, unsigned ItemSize,
               StringRef Key) {
  if (Item->getKeyLength() != Key.size())
    return false;
  if (Key.empty())
    return true;
  const char *ItemStr = reinterpret_cast<const char *>(Item) + ItemSize;
  return std::memcmp(ItemStr, Key.data(), Key.size()) == 0;
}
} // namespace

StringMapImpl::StringMapImpl(unsigned InitSize, unsigned itemSize)
    : ItemSize(itemSize) {
  if (InitSize) {
    // A count whose bucket number does not fit in 32 bits gets the default.
    unsigned Buckets = getMinBucketToReserveForEntries(InitSize);
    init(Buckets ? Buckets : 16);
  }
}

void StringMapImpl::init(unsigned InitSize) {
  assert((InitSize & (InitSize - 1)) == 0 &&
         "bucket count must be a power of two");
  unsigned NewNumBuckets = InitSize ? InitSize : 16;
  NumItems = 0;
  NumTombstones = 0;
  TheTable =
      allocateTable(NewNumBuckets, "Allocation of StringMap table failed.");
  NumBuckets = NewNumBuckets;
}

unsigned StringMapImpl::LookupBucketFor(StringRef Name) {
  if (NumBuckets == 0)
    init(16);
  unsigned HTSize = NumBuckets;
  unsigned FullHashValue = hashKey(Name);
  unsigned BucketNo = FullHashValue & (HTSize - 1);
  unsigned *HashTable = getHashTable();

  unsigned ProbeAmt = 1;
  int FirstTombstone = -1;
  while (true) {
    StringMapEntryBase *BucketItem = TheTable[BucketNo];
    if (!BucketItem) {
      // Absent: reuse the first tombstone passed, else this empty bucket.
      if (FirstTombstone != -1) {
        HashTable[FirstTombstone] = FullHashValue;
        return unsigned(FirstTombstone);
      }
      HashTable[BucketNo] = FullHashValue;
      return BucketNo;
    }

    if (BucketItem == getTombstoneVal()) {
      if (FirstTombstone == -1)
        FirstTombstone = int(BucketNo);
    } else if (HashTable[BucketNo] == FullHashValue &&
               keyEquals(BucketItem, ItemSize, Name)) {
      return BucketNo;
    }

    // Quadratic probing: steps of 1, 2, 3, ...
    BucketNo = (BucketNo + ProbeAmt) & (HTSize - 1);
    ++ProbeAmt;
  }
}

int StringMapImpl::FindKey(StringRef Key) const {
  unsigned HTSize = NumBuckets;
  if (HTSize == 0)
    return -1;
  unsigned FullHashValue = hashKey(Key);
  unsigned BucketNo = FullHashValue & (HTSize - 1);
  unsigned *HashTable = getHashTable();

  unsigned ProbeAmt = 1;
  while (true) {
    StringMapEntryBase *BucketItem = TheTable[BucketNo];
    if (!BucketItem)
      return -1;

    if (BucketItem != getTombstoneVal() &&
        HashTable[BucketNo] == FullHashValue &&
        keyEquals(BucketItem, ItemSize, Key))
      return int(BucketNo);

    BucketNo = (BucketNo + ProbeAmt) & (HTSize - 1);
    ++ProbeAmt;
  }
}

StringMapEntryBase *StringMapImpl::RemoveKey(StringMapEntryBase *V) {
  const char *VStr = reinterpret_cast<const char *>(V) + ItemSize;
  StringMapEntryBase *V2 = RemoveKey(StringRef(VStr, V->getKeyLength()));
  assert(V == V2 && "entry was not in the map");
  return V2;
}

StringMapEntryBase *StringMapImpl::RemoveKey(StringRef Key) {
  int Bucket = FindKey(Key);
  if (Bucket == -1)
    return nullptr;

  StringMapEntryBase *Result = TheTable[Bucket];
  TheTable[Bucket] = getTombstoneVal();
  --NumItems;
  ++NumTombstones;
  assert(NumItems + NumTombstones <= NumBuckets);
  return Result;
}

unsigned StringMapImpl::RehashTable(unsigned BucketNo) {
  unsigned NewSize;
  // Grow past 3/4 full; rehash in place when fewer than 1/8 of the buckets
  // are empty, which clears out the tombstones.
  if (NumItems * 4 > NumBuckets * 3) {
    NewSize = NumBuckets * 2;
  } else if (NumBuckets - (NumItems + NumTombstones) <= NumBuckets / 8) {
    NewSize = NumBuckets;
  } else {
    return BucketNo;
  }

  unsigned NewBucketNo = BucketNo;
  StringMapEntryBase **NewTableArray =
      allocateTable(NewSize, "Allocation of StringMap hash table failed.");
  unsigned *NewHashArray =
      reinterpret_cast<unsigned *>(NewTableArray + NewSize + 1);
  unsigned *HashTable = getHashTable();

  // Stored hashes are reused; only pointers move.
  for (unsigned I = 0, E = NumBuckets; I != E; ++I) {
    StringMapEntryBase *Bucket = TheTable[I];
    if (Bucket && Bucket != getTombstoneVal()) {
      unsigned FullHash = HashTable[I];
      unsigned NewBucket = FullHash & (NewSize - 1);
      if (NewTableArray[NewBucket]) {
        unsigned ProbeSize = 1;
        do {
          NewBucket = (NewBucket + ProbeSize++) & (NewSize - 1);
        } while (NewTableArray[NewBucket]);
      }

      NewTableArray[NewBucket] = Bucket;
      NewHashArray[NewBucket] = FullHash;
      if (I == BucketNo)
        NewBucketNo = NewBucket;
    }
  }

  std::free(TheTable);

  TheTable = NewTableArray;
  NumBuckets = NewSize;
  NumTombstones = 0;
  return NewBucketNo;
}
