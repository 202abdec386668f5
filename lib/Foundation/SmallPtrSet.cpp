// Table-mode operations of the pointer set.
#include "Foundation/SmallPtrSet.h"

#include "Foundation/MemAlloc.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ovra;

namespace {
// Implements the out-of-line half of a pointer set: growing, probing, copying, moving and
// swapping. Inserts arrive here once the inline array is full or a table is in use; insert_imp_big
// first makes room through Grow, then FindBucketFor picks the slot. Two counters, NumNonEmpty
// (tombstones included) and NumTombstones, drive the resizing, and their difference is the element
// count. Whether CurArray equals SmallArray decides the mode and who owns the memory, so the copy,
// move and swap paths must set CurArray before they rely on the mode again.
const char *const BucketFailure =
    "Allocation of SmallPtrSet bucket array failed.";

// Filling with 0xFF bytes makes each slot equal to the empty marker, the all-ones word, so a new
// table can be probed at once.
const void **allocateBuckets(unsigned N) {
  auto **Buckets = static_cast<const void **>(
      safe_malloc(sizeof(void *) * size_t(N), BucketFailure));
  std::memset(static_cast<void *>(Buckets), -1, sizeof(void *) * size_t(N));
  return Buckets;
}

// Least power of two not below A, for A >= 1.
unsigned powerOf2Ceil(unsigned A) {
  unsigned P = 1;
  while (P < A)
    P <<= 1;
  return P;
}
} // namespace

void SmallPtrSetImplBase::shrink_and_clear() {
  assert(!isSmall() && "shrink_and_clear of a small set");
  std::free(CurArray);

  // Room for about as many elements as before, at 1/2 load, at least 32.
  unsigned Size = size();
  // The count comes from the two counters, so it must be read before they are zeroed. With 20
  // elements, powerOf2Ceil gives 32 and the table gets 64 buckets; with 16 or fewer it gets 32.
  CurArraySize = Size > 16 ? 2 * powerOf2Ceil(Size) : 32;
  NumNonEmpty = NumTombstones = 0;
  CurArray = allocateBuckets(CurArraySize);
}

std::pair<const void *const *, bool>
SmallPtrSetImplBase::insert_imp_big(const void *Ptr) {
  // Resizing is decided before the lookup, so inserting a pointer already present can still move
  // the table and invalidate iterators. With 128 buckets, growth to 256 comes when 96 elements are
  // already held. The 64-bit products cannot wrap.
  if (uint64_t(size()) * 4 >= uint64_t(CurArraySize) * 3) {
    // Past 3/4 load (always so for a full small array): grow.
    unsigned NewSize = CurArraySize < 64 ? 128 : CurArraySize * 2;
    // An inline array may have any size; a table needs a power of two.
    if (isSmall())
      NewSize = powerOf2Ceil(NewSize);
    Grow(NewSize);
  } else if (CurArraySize - NumNonEmpty < CurArraySize / 8) {
    // Fewer than 1/8 of the buckets are empty: rehash at the same size to
    // drop the tombstones.
    Grow(CurArraySize);
  }
  // The resizing above guarantees empty buckets, without which a probe for an absent pointer would
  // never end.
  const void **Bucket = const_cast<const void **>(FindBucketFor(Ptr));
  if (*Bucket == Ptr)
    return std::make_pair(Bucket, false);

  // A reused tombstone was already counted in NumNonEmpty, so only the tombstone count changes;
  // either branch raises size() by one.
  if (*Bucket == getTombstoneMarker())
    --NumTombstones;
  else
    ++NumNonEmpty;
  *Bucket = Ptr;
  return std::make_pair(Bucket, true);
}

const void *const *SmallPtrSetImplBase::FindBucketFor(const void *Ptr) const {
  unsigned ArraySize = CurArraySize;
  // The mask replaces a modulo, which works only for power-of-two sizes. Address 0x1000 hashes to
  // 256 ^ 8 = 264, which is bucket 8 of 128.
  unsigned Bucket = getHashValue(Ptr) & (ArraySize - 1);
  unsigned ProbeAmt = 1;
  const void *const *Array = CurArray;
  const void *const *Tombstone = nullptr;
  while (true) {
    if (Array[Bucket] == Ptr)
      return Array + Bucket;
    if (Array[Bucket] == getEmptyMarker())
      return Tombstone ? Tombstone : Array + Bucket;
    // The search must go on past a tombstone, since Ptr may sit further along the chain; stopping
    // here could store it twice.
    if (Array[Bucket] == getTombstoneMarker() && !Tombstone)
      Tombstone = Array + Bucket;

    // The step grows by one each time, so bucket 8 is followed by 9, 11 and 14. With a
    // power-of-two size these steps reach every bucket.
    Bucket = (Bucket + ProbeAmt++) & (ArraySize - 1);
  }
}

void SmallPtrSetImplBase::Grow(unsigned NewSize) {
  assert(NewSize && (NewSize & (NewSize - 1)) == 0 &&
         "bucket count must be a power of two");
  const void **OldBuckets = CurArray;
  // The end and the mode are both derived from CurArray, so they are captured before it is
  // replaced.
  const void **OldEnd = EndPointer();
  bool WasSmall = isSmall();

  CurArray = allocateBuckets(NewSize);
  CurArraySize = NewSize;

  for (const void **BucketPtr = OldBuckets; BucketPtr != OldEnd; ++BucketPtr) {
    const void *Elt = *BucketPtr;
    // The old elements are distinct and the new table has no tombstones, so each lookup ends at an
    // empty bucket.
    if (Elt != getTombstoneMarker() && Elt != getEmptyMarker())
      *const_cast<const void **>(FindBucketFor(Elt)) = Elt;
  }

  if (!WasSmall)
    std::free(OldBuckets);
  // The tombstones were left behind: 113 non-empty buckets with 40 tombstones become 73.
  NumNonEmpty -= NumTombstones;
  NumTombstones = 0;
}

SmallPtrSetImplBase::SmallPtrSetImplBase(const void **SmallStorage,
                                         const SmallPtrSetImplBase &That) {
  SmallArray = SmallStorage;
  if (That.isSmall())
    CurArray = SmallArray;
  else
    CurArray = static_cast<const void **>(
        safe_malloc(sizeof(void *) * size_t(That.CurArraySize), BucketFailure));
  // CopyHelper overwrites every bucket of the table, so the raw allocation needs no marker fill.
  CopyHelper(That);
}

SmallPtrSetImplBase::SmallPtrSetImplBase(const void **SmallStorage,
                                         unsigned SmallSize,
                                         SmallPtrSetImplBase &&That) {
  SmallArray = SmallStorage;
  MoveHelper(SmallSize, std::move(That));
}

void SmallPtrSetImplBase::CopyFrom(const SmallPtrSetImplBase &RHS) {
  assert(&RHS != this && "self-copy should be handled by the caller");
  if (RHS.isSmall()) {
    if (!isSmall())
      std::free(CurArray);
    CurArray = SmallArray;
  } else if (isSmall()) {
    // A table never goes into the inline array, even one of equal size:
    // small mode scans only the front slots.
    CurArray = static_cast<const void **>(
        safe_malloc(sizeof(void *) * size_t(RHS.CurArraySize), BucketFailure));
  } else if (CurArraySize != RHS.CurArraySize) {
    // Tables of equal size skip this and reuse their memory.
    CurArray = static_cast<const void **>(safe_realloc(
        CurArray, sizeof(void *) * size_t(RHS.CurArraySize), BucketFailure));
  }
  CopyHelper(RHS);
}

void SmallPtrSetImplBase::CopyHelper(const SmallPtrSetImplBase &RHS) {
  CurArraySize = RHS.CurArraySize;
  // Tombstones are copied too. Bucket positions depend only on pointer value and table size, so
  // the copy needs no rehash.
  std::copy(RHS.CurArray, RHS.EndPointer(), CurArray);
  NumNonEmpty = RHS.NumNonEmpty;
  NumTombstones = RHS.NumTombstones;
}

void SmallPtrSetImplBase::MoveFrom(unsigned SmallSize,
                                   SmallPtrSetImplBase &&RHS) {
  if (!isSmall())
    std::free(CurArray);
  MoveHelper(SmallSize, std::move(RHS));
}

void SmallPtrSetImplBase::MoveHelper(unsigned SmallSize,
                                     SmallPtrSetImplBase &&RHS) {
  assert(&RHS != this && "self-move should be handled by the caller");
  if (RHS.isSmall()) {
    // After MoveFrom has freed a table, this also replaces the dangling pointer.
    CurArray = SmallArray;
    std::copy(RHS.CurArray, RHS.CurArray + RHS.NumNonEmpty, CurArray);
  } else {
    // Take the table; the source falls back to its own inline array.
    CurArray = RHS.CurArray;
    RHS.CurArray = RHS.SmallArray;
  }

  CurArraySize = RHS.CurArraySize;
  NumNonEmpty = RHS.NumNonEmpty;
  NumTombstones = RHS.NumTombstones;

  // The source must be inline, empty and back at its inline capacity; keeping the old bucket count
  // would let later inserts overrun its inline array.
  RHS.CurArraySize = SmallSize;
  RHS.NumNonEmpty = 0;
  RHS.NumTombstones = 0;
}

void SmallPtrSetImplBase::swap(SmallPtrSetImplBase &RHS) {
  if (this == &RHS)
    return;

  // Two tables: exchange them.
  if (!isSmall() && !RHS.isSmall()) {
    std::swap(CurArray, RHS.CurArray);
    std::swap(CurArraySize, RHS.CurArraySize);
    std::swap(NumNonEmpty, RHS.NumNonEmpty);
    std::swap(NumTombstones, RHS.NumTombstones);
    return;
  }

  // One table: it changes hands, the small elements are copied across.
  auto SwapSmallAndBig = [](SmallPtrSetImplBase &Small,
                            SmallPtrSetImplBase &Big) {
    // The copy must precede the counter swap, because it uses the small set's own slot count.
    std::copy(Small.CurArray, Small.CurArray + Small.NumNonEmpty,
              Big.SmallArray);
    std::swap(Small.CurArraySize, Big.CurArraySize);
    std::swap(Small.NumNonEmpty, Big.NumNonEmpty);
    std::swap(Small.NumTombstones, Big.NumTombstones);
    // The table pointer is handed over before Big drops it, so exactly one set owns the table.
    Small.CurArray = Big.CurArray;
    Big.CurArray = Big.SmallArray;
  };
  if (!isSmall() && RHS.isSmall()) {
    SwapSmallAndBig(RHS, *this);
    return;
  }
  if (isSmall() && !RHS.isSmall()) {
    SwapSmallAndBig(*this, RHS);
    return;
  }

  // Both small (and of the same inline size): exchange the used slots.
  assert(CurArraySize == RHS.CurArraySize);
  // With 5 and 2 used slots, the first 2 are exchanged and the other 3 copied to the shorter side.
  // The counters are swapped last because the copies need the old values.
  unsigned MinNonEmpty = std::min(NumNonEmpty, RHS.NumNonEmpty);
  std::swap_ranges(SmallArray, SmallArray + MinNonEmpty, RHS.SmallArray);
  if (NumNonEmpty > MinNonEmpty)
    std::copy(SmallArray + MinNonEmpty, SmallArray + NumNonEmpty,
              RHS.SmallArray + MinNonEmpty);
  else
    std::copy(RHS.SmallArray + MinNonEmpty, RHS.SmallArray + RHS.NumNonEmpty,
              SmallArray + MinNonEmpty);
  std::swap(NumNonEmpty, RHS.NumNonEmpty);
  std::swap(NumTombstones, RHS.NumTombstones);
}
