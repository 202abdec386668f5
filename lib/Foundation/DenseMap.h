//===- DenseMap.h - Open-addressing hash map for small keys ----*- C++ -*-===//
//
// DenseMap keeps keys and values directly in one power-of-two bucket array
// and probes quadratically; SmallDenseMap keeps its first N buckets inline.
// The map owns its bucket array and the values in it, never what a pointer
// key or value points to. Any insertion may move every entry: iterators,
// pointers and references into the map are invalidated by growth.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_DENSEMAP_H
#define OVRA_FOUNDATION_DENSEMAP_H

#include "Foundation/Compiler.h"
#include "Foundation/DenseMapInfo.h"
#include "Foundation/ErrorHandling.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ovra {

namespace detail {

/// A map bucket: the key is a live object in every bucket; the value exists
/// only while the key is neither the empty nor the tombstone key, so it sits
/// in a union and the map constructs and destroys it by hand.
template <typename KeyT, typename ValueT> struct DenseMapPair {
  KeyT first;
  union {
    ValueT second;
  };

  explicit DenseMapPair(const KeyT &Key) : first(Key) {}
  explicit DenseMapPair(KeyT &&Key) : first(std::move(Key)) {}
  DenseMapPair(const DenseMapPair &) = delete;
  DenseMapPair &operator=(const DenseMapPair &) = delete;
  ~DenseMapPair() {}

  KeyT &getFirst() { return first; }
  const KeyT &getFirst() const { return first; }
  ValueT &getSecond() { return second; }
  const ValueT &getSecond() const { return second; }

  /// A copy of a live entry, for code that wants a plain pair.
  operator std::pair<KeyT, ValueT>() const { return {first, second}; }

  template <typename... Ts> void constructValue(Ts &&... Args) {
    ::new (static_cast<void *>(std::addressof(second)))
        ValueT(std::forward<Ts>(Args)...);
  }
  void destroyValue() { second.~ValueT(); }
  /// Constructs this value from Src's and destroys Src's.
  void moveValueFrom(DenseMapPair &Src) {
    constructValue(std::move(Src.second));
    Src.destroyValue();
  }
  void copyValueFrom(const DenseMapPair &Src) { constructValue(Src.second); }
};

/// The value type of a set: nothing at all.
struct DenseSetEmpty {};

/// A set bucket holds the key alone.
template <typename KeyT> struct DenseSetPair {
  KeyT key;

  explicit DenseSetPair(const KeyT &Key) : key(Key) {}
  explicit DenseSetPair(KeyT &&Key) : key(std::move(Key)) {}
  DenseSetPair(const DenseSetPair &) = delete;
  DenseSetPair &operator=(const DenseSetPair &) = delete;

  KeyT &getFirst() { return key; }
  const KeyT &getFirst() const { return key; }

  template <typename... Ts> void constructValue(Ts &&...) {}
  void destroyValue() {}
  void moveValueFrom(DenseSetPair &) {}
  void copyValueFrom(const DenseSetPair &) {}
};

/// The least power of two not below N (1 for 0), computed in 64 bits so
/// that requests of 0 or near 2^32 do not wrap.
inline uint64_t powerOf2AtLeast(uint64_t N) {
  if (N <= 1)
    return 1;
  return uint64_t(1) << (64 - __builtin_clzll(N - 1));
}

/// Bucket arrays come from the global allocation operator, over-aligned
/// when the bucket type needs it; every key in a fresh array is the empty key.
template <typename BucketT, typename KeyT>
BucketT *allocateBucketArray(unsigned Num, const KeyT &EmptyKey) {
  void *Mem;
  if (alignof(BucketT) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
    Mem = ::operator new(sizeof(BucketT) * size_t(Num),
                         std::align_val_t(alignof(BucketT)));
  else
    Mem = ::operator new(sizeof(BucketT) * size_t(Num));
  BucketT *Buckets = static_cast<BucketT *>(Mem);
  for (unsigned I = 0; I != Num; ++I)
    ::new (static_cast<void *>(Buckets + I)) BucketT(EmptyKey);
  return Buckets;
}

/// Destroys the keys of an array (values must already be gone) and frees it.
template <typename BucketT>
void freeBucketArray(BucketT *Buckets, unsigned Num) {
  if (!Buckets)
    return;
  if (!std::is_trivially_destructible<BucketT>::value)
    for (unsigned I = 0; I != Num; ++I)
      Buckets[I].~BucketT();
  if (alignof(BucketT) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
    ::operator delete(static_cast<void *>(Buckets),
                      std::align_val_t(alignof(BucketT)));
  else
    ::operator delete(static_cast<void *>(Buckets));
}

} // end namespace detail

template <typename KeyT, typename ValueT, typename KeyInfoT, typename BucketT,
          bool IsConst = false>
class DenseMapIterator;

/// The map's common code. DerivedT supplies the storage: getBuckets(),
/// getNumBuckets(), the entry and tombstone counters, grow() and
/// shrink_and_clear().
template <typename DerivedT, typename KeyT, typename ValueT, typename KeyInfoT,
          typename BucketT>
class DenseMapBase {
  template <typename T> using const_arg_type_t = const T &;

public:
  using size_type = unsigned;
  using key_type = KeyT;
  using mapped_type = ValueT;
  using value_type = BucketT;

  using iterator = DenseMapIterator<KeyT, ValueT, KeyInfoT, BucketT>;
  using const_iterator =
      DenseMapIterator<KeyT, ValueT, KeyInfoT, BucketT, true>;

  iterator begin() {
    if (empty())
      return end();
    return makeIterator(getBuckets(), getBucketsEnd());
  }
  iterator end() {
    return makeIterator(getBucketsEnd(), getBucketsEnd(), true);
  }
  const_iterator begin() const {
    if (empty())
      return end();
    return makeConstIterator(getBuckets(), getBucketsEnd());
  }
  const_iterator end() const {
    return makeConstIterator(getBucketsEnd(), getBucketsEnd(), true);
  }

  bool empty() const { return getNumEntries() == 0; }
  unsigned size() const { return getNumEntries(); }

  /// Grows the table so that NumEntries entries fit without another growth.
  void reserve(size_type NumEntries) {
    unsigned NumBuckets = getMinBucketToReserveForEntries(NumEntries);
    if (NumBuckets > getNumBuckets())
      derived().grow(NumBuckets);
  }

  void clear() {
    if (getNumEntries() == 0 && getNumTombstones() == 0)
      return;
    // A table mostly empty after a burst is shrunk rather than swept.
    if (uint64_t(getNumEntries()) * 4 < getNumBuckets() &&
        getNumBuckets() > 64) {
      derived().shrink_and_clear();
      return;
    }
    const KeyT EmptyKey = getEmptyKey(), TombstoneKey = getTombstoneKey();
    for (BucketT *P = getBuckets(), *E = getBucketsEnd(); P != E; ++P) {
      if (KeyInfoT::isEqual(P->getFirst(), EmptyKey))
        continue;
      if (!KeyInfoT::isEqual(P->getFirst(), TombstoneKey))
        P->destroyValue();
      P->getFirst() = EmptyKey;
    }
    setNumEntries(0);
    setNumTombstones(0);
  }

  size_type count(const_arg_type_t<KeyT> Val) const {
    const BucketT *TheBucket;
    return LookupBucketFor(Val, TheBucket) ? 1 : 0;
  }
  bool contains(const_arg_type_t<KeyT> Val) const { return count(Val) != 0; }

  iterator find(const_arg_type_t<KeyT> Val) {
    BucketT *TheBucket;
    if (LookupBucketFor(Val, TheBucket))
      return makeIterator(TheBucket, getBucketsEnd(), true);
    return end();
  }
  const_iterator find(const_arg_type_t<KeyT> Val) const {
    const BucketT *TheBucket;
    if (LookupBucketFor(Val, TheBucket))
      return makeConstIterator(TheBucket, getBucketsEnd(), true);
    return end();
  }

  /// Finds by a key of another type; KeyInfoT must hash and compare it the
  /// way it does the stored key.
  template <class LookupKeyT> iterator find_as(const LookupKeyT &Val) {
    BucketT *TheBucket;
    if (LookupBucketFor(Val, TheBucket))
      return makeIterator(TheBucket, getBucketsEnd(), true);
    return end();
  }
  template <class LookupKeyT>
  const_iterator find_as(const LookupKeyT &Val) const {
    const BucketT *TheBucket;
    if (LookupBucketFor(Val, TheBucket))
      return makeConstIterator(TheBucket, getBucketsEnd(), true);
    return end();
  }

  /// The value for Val, or a value-initialised one when it is absent.
  ValueT lookup(const_arg_type_t<KeyT> Val) const {
    const BucketT *TheBucket;
    if (LookupBucketFor(Val, TheBucket))
      return TheBucket->getSecond();
    return ValueT();
  }

  std::pair<iterator, bool> insert(const std::pair<KeyT, ValueT> &KV) {
    return try_emplace(KV.first, KV.second);
  }
  std::pair<iterator, bool> insert(std::pair<KeyT, ValueT> &&KV) {
    return try_emplace(std::move(KV.first), std::move(KV.second));
  }

  /// Inserts Key with a value built from Args unless Key is present; the
  /// arguments are left untouched when it is.
  template <typename... Ts>
  std::pair<iterator, bool> try_emplace(KeyT &&Key, Ts &&... Args) {
    BucketT *TheBucket;
    if (LookupBucketFor(Key, TheBucket))
      return {makeIterator(TheBucket, getBucketsEnd(), true), false};
    TheBucket =
        InsertIntoBucket(TheBucket, std::move(Key), std::forward<Ts>(Args)...);
    return {makeIterator(TheBucket, getBucketsEnd(), true), true};
  }
  template <typename... Ts>
  std::pair<iterator, bool> try_emplace(const KeyT &Key, Ts &&... Args) {
    BucketT *TheBucket;
    if (LookupBucketFor(Key, TheBucket))
      return {makeIterator(TheBucket, getBucketsEnd(), true), false};
    TheBucket = InsertIntoBucket(TheBucket, Key, std::forward<Ts>(Args)...);
    return {makeIterator(TheBucket, getBucketsEnd(), true), true};
  }

  template <typename InputIt> void insert(InputIt I, InputIt E) {
    for (; I != E; ++I)
      insert(static_cast<std::pair<KeyT, ValueT>>(*I));
  }

  bool erase(const KeyT &Val) {
    BucketT *TheBucket;
    if (!LookupBucketFor(Val, TheBucket))
      return false;
    eraseBucket(TheBucket);
    return true;
  }
  void erase(iterator I) { eraseBucket(&*I); }

  BucketT &FindAndConstruct(const KeyT &Key) {
    BucketT *TheBucket;
    if (LookupBucketFor(Key, TheBucket))
      return *TheBucket;
    return *InsertIntoBucket(TheBucket, Key);
  }
  ValueT &operator[](const KeyT &Key) { return FindAndConstruct(Key).second; }

  BucketT &FindAndConstruct(KeyT &&Key) {
    BucketT *TheBucket;
    if (LookupBucketFor(Key, TheBucket))
      return *TheBucket;
    return *InsertIntoBucket(TheBucket, std::move(Key));
  }
  ValueT &operator[](KeyT &&Key) {
    return FindAndConstruct(std::move(Key)).second;
  }

  /// True when Ptr points into the bucket array (so that it would be
  /// invalidated by an insertion).
  bool isPointerIntoBucketsArray(const void *Ptr) const {
    const void *B = getBuckets();
    const void *E = getBucketsEnd();
    return std::less_equal<const void *>()(B, Ptr) &&
           std::less<const void *>()(Ptr, E);
  }

  size_t getMemorySize() const {
    return size_t(getNumBuckets()) * sizeof(BucketT);
  }

protected:
  DenseMapBase() = default;

  /// Runs the destructor of every live value; the keys stay.
  void destroyAll() {
    if (std::is_trivially_destructible<ValueT>::value || getNumBuckets() == 0)
      return;
    const KeyT EmptyKey = getEmptyKey(), TombstoneKey = getTombstoneKey();
    for (BucketT *P = getBuckets(), *E = getBucketsEnd(); P != E; ++P)
      if (!KeyInfoT::isEqual(P->getFirst(), EmptyKey) &&
          !KeyInfoT::isEqual(P->getFirst(), TombstoneKey))
        P->destroyValue();
  }

  /// Zero counts and every key empty; no value may be live.
  void initEmpty() {
    setNumEntries(0);
    setNumTombstones(0);
    const KeyT EmptyKey = getEmptyKey();
    for (BucketT *B = getBuckets(), *E = getBucketsEnd(); B != E; ++B)
      B->getFirst() = EmptyKey;
  }

  /// Buckets needed to hold NumEntries entries without growing.
  static unsigned getMinBucketToReserveForEntries(unsigned NumEntries) {
    if (NumEntries == 0)
      return 0;
    return checkedBucketCount(
        detail::powerOf2AtLeast(uint64_t(NumEntries) * 4 / 3 + 2));
  }

  /// Buckets for a growth request: a power of two not below AtLeast, and at
  /// least 64.
  static unsigned bucketCountForGrow(uint64_t AtLeast) {
    return checkedBucketCount(
        std::max<uint64_t>(64, detail::powerOf2AtLeast(AtLeast)));
  }

  /// Moves the live entries of [OldBegin, OldEnd) into this map's buckets,
  /// all of which hold the empty key, and destroys the old values.
  void moveFromOldBuckets(BucketT *OldBegin, BucketT *OldEnd) {
    setNumEntries(0);
    setNumTombstones(0);
    const KeyT EmptyKey = getEmptyKey(), TombstoneKey = getTombstoneKey();
    for (BucketT *B = OldBegin; B != OldEnd; ++B) {
      if (KeyInfoT::isEqual(B->getFirst(), EmptyKey) ||
          KeyInfoT::isEqual(B->getFirst(), TombstoneKey))
        continue;
      BucketT *Dest;
      bool Found = LookupBucketFor(B->getFirst(), Dest);
      (void)Found;
      assert(!Found && "key present twice");
      Dest->getFirst() = std::move(B->getFirst());
      Dest->moveValueFrom(*B);
      incrementNumEntries();
    }
  }

  /// Copies Other's buckets one for one; this map has the same bucket count
  /// and no live values.
  template <typename OtherBaseT>
  void copyFrom(
      const DenseMapBase<OtherBaseT, KeyT, ValueT, KeyInfoT, BucketT> &Other) {
    assert(getNumBuckets() == Other.getNumBuckets());
    setNumEntries(Other.getNumEntries());
    setNumTombstones(Other.getNumTombstones());
    const KeyT EmptyKey = getEmptyKey(), TombstoneKey = getTombstoneKey();
    BucketT *Dest = getBuckets();
    const BucketT *Src = Other.getBuckets();
    for (unsigned I = 0, E = getNumBuckets(); I != E; ++I) {
      Dest[I].getFirst() = Src[I].getFirst();
      if (!KeyInfoT::isEqual(Src[I].getFirst(), EmptyKey) &&
          !KeyInfoT::isEqual(Src[I].getFirst(), TombstoneKey))
        Dest[I].copyValueFrom(Src[I]);
    }
  }

  static unsigned getHashValue(const KeyT &Val) {
    return KeyInfoT::getHashValue(Val);
  }
  template <typename LookupKeyT>
  static unsigned getHashValue(const LookupKeyT &Val) {
    return KeyInfoT::getHashValue(Val);
  }
  static KeyT getEmptyKey() { return KeyInfoT::getEmptyKey(); }
  static KeyT getTombstoneKey() { return KeyInfoT::getTombstoneKey(); }

private:
  template <typename, typename, typename, typename, typename>
  friend class DenseMapBase;

  static unsigned checkedBucketCount(uint64_t N) {
    // Bucket counts are 32-bit; a table that would need more cannot exist.
    if (N > (uint64_t(1) << 31))
      report_bad_alloc_error("DenseMap bucket count overflow");
    return static_cast<unsigned>(N);
  }

  iterator makeIterator(BucketT *P, BucketT *E, bool NoAdvance = false) {
    return iterator(P, E, NoAdvance);
  }
  const_iterator makeConstIterator(const BucketT *P, const BucketT *E,
                                   bool NoAdvance = false) const {
    return const_iterator(P, E, NoAdvance);
  }

  DerivedT &derived() { return *static_cast<DerivedT *>(this); }
  const DerivedT &derived() const {
    return *static_cast<const DerivedT *>(this);
  }

  unsigned getNumEntries() const { return derived().getNumEntries(); }
  void setNumEntries(unsigned Num) { derived().setNumEntries(Num); }
  void incrementNumEntries() { setNumEntries(getNumEntries() + 1); }
  void decrementNumEntries() { setNumEntries(getNumEntries() - 1); }
  unsigned getNumTombstones() const { return derived().getNumTombstones(); }
  void setNumTombstones(unsigned Num) { derived().setNumTombstones(Num); }
  void incrementNumTombstones() { setNumTombstones(getNumTombstones() + 1); }
  void decrementNumTombstones() { setNumTombstones(getNumTombstones() - 1); }
  const BucketT *getBuckets() const { return derived().getBuckets(); }
  BucketT *getBuckets() { return derived().getBuckets(); }
  unsigned getNumBuckets() const { return derived().getNumBuckets(); }
  BucketT *getBucketsEnd() { return getBuckets() + getNumBuckets(); }
  const BucketT *getBucketsEnd() const {
    return getBuckets() + getNumBuckets();
  }

  void eraseBucket(BucketT *TheBucket) {
    TheBucket->destroyValue();
    TheBucket->getFirst() = getTombstoneKey();
    decrementNumEntries();
    incrementNumTombstones();
  }

  template <typename KeyArg, typename... ValueArgs>
  BucketT *InsertIntoBucket(BucketT *TheBucket, KeyArg &&Key,
                            ValueArgs &&... Values) {
    TheBucket = InsertIntoBucketImpl(Key, Key, TheBucket);
    TheBucket->getFirst() = std::forward<KeyArg>(Key);
    TheBucket->constructValue(std::forward<ValueArgs>(Values)...);
    return TheBucket;
  }

  /// Readies a bucket for a new key, growing or rehashing first when the
  /// table is too full, and returns the bucket to fill.
  template <typename LookupKeyT>
  BucketT *InsertIntoBucketImpl(const KeyT &Key, const LookupKeyT &Lookup,
                                BucketT *TheBucket) {
    (void)Key;
    // Grow at three quarters load; rehash in place when fewer than one
    // eighth of the buckets are still empty (tombstones fill the rest).
    uint64_t NewNumEntries = uint64_t(getNumEntries()) + 1;
    unsigned NumBuckets = getNumBuckets();
    if (NewNumEntries * 4 >= uint64_t(NumBuckets) * 3) {
      derived().grow(uint64_t(NumBuckets) * 2);
      LookupBucketFor(Lookup, TheBucket);
    } else if (NumBuckets - (NewNumEntries + getNumTombstones()) <=
               NumBuckets / 8) {
      derived().grow(NumBuckets);
      LookupBucketFor(Lookup, TheBucket);
    }
    // With buckets present, only a marker key has no bucket to fill.
    if (OVRA_UNLIKELY(!TheBucket))
      report_fatal_error("the empty or tombstone key of a DenseMap was "
                         "inserted as a key");

    incrementNumEntries();
    if (!KeyInfoT::isEqual(TheBucket->getFirst(), getEmptyKey()))
      decrementNumTombstones();
    return TheBucket;
  }

  /// Finds the bucket of Val. Returns true with that bucket when Val is
  /// present; otherwise false with the bucket an insertion should use (the
  /// first tombstone on the probe path, else the empty bucket that ended it),
  /// or null when the map has no buckets or Val is a marker key.
  template <typename LookupKeyT>
  bool LookupBucketFor(const LookupKeyT &Val,
                       const BucketT *&FoundBucket) const {
    const BucketT *BucketsPtr = getBuckets();
    const unsigned NumBuckets = getNumBuckets();
    if (NumBuckets == 0) {
      FoundBucket = nullptr;
      return false;
    }
    const KeyT EmptyKey = getEmptyKey();
    const KeyT TombstoneKey = getTombstoneKey();
    // The markers are never stored: looking one up must not "find" a bucket
    // whose value was never constructed.
    if (OVRA_UNLIKELY(KeyInfoT::isEqual(Val, EmptyKey) ||
                      KeyInfoT::isEqual(Val, TombstoneKey))) {
      FoundBucket = nullptr;
      return false;
    }

    const BucketT *FoundTombstone = nullptr;
    unsigned BucketNo = getHashValue(Val) & (NumBuckets - 1);
    unsigned ProbeAmt = 1;
    while (true) {
      const BucketT *ThisBucket = BucketsPtr + BucketNo;
      if (KeyInfoT::isEqual(Val, ThisBucket->getFirst())) {
        FoundBucket = ThisBucket;
        return true;
      }
      if (KeyInfoT::isEqual(ThisBucket->getFirst(), EmptyKey)) {
        FoundBucket = FoundTombstone ? FoundTombstone : ThisBucket;
        return false;
      }
      if (!FoundTombstone &&
          KeyInfoT::isEqual(ThisBucket->getFirst(), TombstoneKey))
        FoundTombstone = ThisBucket;
      BucketNo = (BucketNo + ProbeAmt++) & (NumBuckets - 1);
    }
  }

  template <typename LookupKeyT>
  bool LookupBucketFor(const LookupKeyT &Val, BucketT *&FoundBucket) {
    const BucketT *ConstFoundBucket;
    bool Result = const_cast<const DenseMapBase *>(this)->LookupBucketFor(
        Val, ConstFoundBucket);
    FoundBucket = const_cast<BucketT *>(ConstFoundBucket);
    return Result;
  }
};

/// Maps compare equal when they hold the same keys with equal values.
template <typename DerivedT, typename KeyT, typename ValueT, typename KeyInfoT,
          typename BucketT>
bool operator==(
    const DenseMapBase<DerivedT, KeyT, ValueT, KeyInfoT, BucketT> &LHS,
    const DenseMapBase<DerivedT, KeyT, ValueT, KeyInfoT, BucketT> &RHS) {
  if (LHS.size() != RHS.size())
    return false;
  for (const auto &KV : LHS) {
    auto I = RHS.find(KV.first);
    if (I == RHS.end() || !(I->second == KV.second))
      return false;
  }
  return true;
}

template <typename DerivedT, typename KeyT, typename ValueT, typename KeyInfoT,
          typename BucketT>
bool operator!=(
    const DenseMapBase<DerivedT, KeyT, ValueT, KeyInfoT, BucketT> &LHS,
    const DenseMapBase<DerivedT, KeyT, ValueT, KeyInfoT, BucketT> &RHS) {
  return !(LHS == RHS);
}

/// The heap-only map: no buckets until the first insertion, then 64 or more.
template <typename KeyT, typename ValueT,
          typename KeyInfoT = DenseMapInfo<KeyT>,
          typename BucketT = detail::DenseMapPair<KeyT, ValueT>>
class DenseMap : public DenseMapBase<DenseMap<KeyT, ValueT, KeyInfoT, BucketT>,
                                     KeyT, ValueT, KeyInfoT, BucketT> {
  friend class DenseMapBase<DenseMap, KeyT, ValueT, KeyInfoT, BucketT>;
  using BaseT = DenseMapBase<DenseMap, KeyT, ValueT, KeyInfoT, BucketT>;

  BucketT *Buckets = nullptr;
  unsigned NumEntries = 0;
  unsigned NumTombstones = 0;
  unsigned NumBuckets = 0;

public:
  /// Sizes the table for InitialReserve entries (none allocated for 0).
  explicit DenseMap(unsigned InitialReserve = 0) { init(InitialReserve); }

  DenseMap(const DenseMap &Other) : BaseT() { copyFrom(Other); }

  DenseMap(DenseMap &&Other) : BaseT() { swap(Other); }

  template <typename InputIt> DenseMap(const InputIt &I, const InputIt &E) {
    init(static_cast<unsigned>(std::distance(I, E)));
    this->insert(I, E);
  }

  DenseMap(std::initializer_list<std::pair<KeyT, ValueT>> Vals) {
    init(static_cast<unsigned>(Vals.size()));
    this->insert(Vals.begin(), Vals.end());
  }

  ~DenseMap() {
    this->destroyAll();
    detail::freeBucketArray(Buckets, NumBuckets);
  }

  void swap(DenseMap &RHS) {
    std::swap(Buckets, RHS.Buckets);
    std::swap(NumEntries, RHS.NumEntries);
    std::swap(NumTombstones, RHS.NumTombstones);
    std::swap(NumBuckets, RHS.NumBuckets);
  }

  DenseMap &operator=(const DenseMap &Other) {
    if (&Other != this)
      copyFrom(Other);
    return *this;
  }

  DenseMap &operator=(DenseMap &&Other) {
    if (&Other == this)
      return *this;
    this->destroyAll();
    detail::freeBucketArray(Buckets, NumBuckets);
    Buckets = nullptr;
    NumEntries = NumTombstones = NumBuckets = 0;
    swap(Other);
    return *this;
  }

  /// Empties the map and sizes it for as many entries as it held.
  void shrink_and_clear() {
    unsigned OldNumEntries = NumEntries;
    this->destroyAll();
    unsigned NewNumBuckets = 0;
    if (OldNumEntries)
      NewNumBuckets = BaseT::bucketCountForGrow(uint64_t(OldNumEntries) * 2);
    if (NewNumBuckets == NumBuckets) {
      this->BaseT::initEmpty();
      return;
    }
    detail::freeBucketArray(Buckets, NumBuckets);
    Buckets = nullptr;
    NumBuckets = 0;
    allocateBuckets(NewNumBuckets);
    this->BaseT::initEmpty();
  }

  /// Grows to a power of two not below AtLeast (at least 64) and rehashes.
  void grow(uint64_t AtLeast) {
    unsigned OldNumBuckets = NumBuckets;
    BucketT *OldBuckets = Buckets;
    allocateBuckets(BaseT::bucketCountForGrow(AtLeast));
    if (!OldBuckets) {
      NumEntries = NumTombstones = 0;
      return;
    }
    this->moveFromOldBuckets(OldBuckets, OldBuckets + OldNumBuckets);
    detail::freeBucketArray(OldBuckets, OldNumBuckets);
  }

  unsigned getNumBuckets() const { return NumBuckets; }

private:
  void copyFrom(const DenseMap &Other) {
    this->destroyAll();
    detail::freeBucketArray(Buckets, NumBuckets);
    Buckets = nullptr;
    NumBuckets = 0;
    allocateBuckets(Other.NumBuckets);
    if (NumBuckets == 0) {
      NumEntries = NumTombstones = 0;
      return;
    }
    this->BaseT::copyFrom(Other);
  }

  void init(unsigned InitNumEntries) {
    unsigned InitBuckets =
        BaseT::getMinBucketToReserveForEntries(InitNumEntries);
    if (InitBuckets)
      InitBuckets = BaseT::bucketCountForGrow(InitBuckets);
    allocateBuckets(InitBuckets);
    NumEntries = NumTombstones = 0;
  }

  void allocateBuckets(unsigned Num) {
    NumBuckets = Num;
    Buckets =
        Num ? detail::allocateBucketArray<BucketT>(Num, BaseT::getEmptyKey())
            : nullptr;
  }

  unsigned getNumEntries() const { return NumEntries; }
  void setNumEntries(unsigned Num) { NumEntries = Num; }
  unsigned getNumTombstones() const { return NumTombstones; }
  void setNumTombstones(unsigned Num) { NumTombstones = Num; }
  BucketT *getBuckets() const { return Buckets; }
};

template <typename KeyT, typename ValueT, typename KeyInfoT, typename BucketT>
void swap(DenseMap<KeyT, ValueT, KeyInfoT, BucketT> &LHS,
          DenseMap<KeyT, ValueT, KeyInfoT, BucketT> &RHS) {
  LHS.swap(RHS);
}

/// The map with InlineBuckets buckets inside the object; it moves to a heap
/// array of 64 or more buckets when it outgrows them.
template <typename KeyT, typename ValueT, unsigned InlineBuckets = 4,
          typename KeyInfoT = DenseMapInfo<KeyT>,
          typename BucketT = detail::DenseMapPair<KeyT, ValueT>>
class SmallDenseMap
    : public DenseMapBase<
          SmallDenseMap<KeyT, ValueT, InlineBuckets, KeyInfoT, BucketT>, KeyT,
          ValueT, KeyInfoT, BucketT> {
  friend class DenseMapBase<SmallDenseMap, KeyT, ValueT, KeyInfoT, BucketT>;
  using BaseT = DenseMapBase<SmallDenseMap, KeyT, ValueT, KeyInfoT, BucketT>;

  static_assert(InlineBuckets > 0 && (InlineBuckets & (InlineBuckets - 1)) == 0,
                "the inline bucket count must be a power of two");

  struct LargeRep {
    BucketT *Buckets;
    unsigned NumBuckets;
  };

  // Bit 0: the buckets are inline; bits 1 to 31: live entries.
  unsigned SmallAndEntries = 1;
  unsigned NumTombstones = 0;
  alignas(BucketT) alignas(
      LargeRep) unsigned char Storage[sizeof(BucketT) * InlineBuckets >
                                              sizeof(LargeRep)
                                          ? sizeof(BucketT) * InlineBuckets
                                          : sizeof(LargeRep)];

public:
  explicit SmallDenseMap(unsigned NumInitBuckets = 0) { init(NumInitBuckets); }

  SmallDenseMap(const SmallDenseMap &Other) : BaseT() {
    init(0);
    copyFrom(Other);
  }

  SmallDenseMap(SmallDenseMap &&Other) : BaseT() { moveFrom(Other); }

  template <typename InputIt>
  SmallDenseMap(const InputIt &I, const InputIt &E) {
    init(0);
    this->reserve(static_cast<unsigned>(std::distance(I, E)));
    this->insert(I, E);
  }

  SmallDenseMap(std::initializer_list<std::pair<KeyT, ValueT>> Vals) {
    init(0);
    this->reserve(static_cast<unsigned>(Vals.size()));
    this->insert(Vals.begin(), Vals.end());
  }

  ~SmallDenseMap() {
    this->destroyAll();
    deallocateBuckets();
  }

  SmallDenseMap &operator=(const SmallDenseMap &Other) {
    if (&Other != this)
      copyFrom(Other);
    return *this;
  }

  SmallDenseMap &operator=(SmallDenseMap &&Other) {
    if (&Other == this)
      return *this;
    this->destroyAll();
    deallocateBuckets();
    moveFrom(Other);
    return *this;
  }

  void swap(SmallDenseMap &RHS) {
    if (&RHS == this)
      return;
    SmallDenseMap Tmp(std::move(*this));
    *this = std::move(RHS);
    RHS = std::move(Tmp);
  }

  /// Empties the map and sizes it for as many entries as it held; a map
  /// that held few enough goes back to its inline buckets.
  void shrink_and_clear() {
    unsigned OldSize = this->size();
    this->destroyAll();
    unsigned NewNumBuckets = 0;
    if (OldSize) {
      NewNumBuckets =
          static_cast<unsigned>(detail::powerOf2AtLeast(uint64_t(OldSize) * 2));
      if (NewNumBuckets > InlineBuckets && NewNumBuckets < 64u)
        NewNumBuckets = 64;
    }
    if ((isSmall() && NewNumBuckets <= InlineBuckets) ||
        (!isSmall() && NewNumBuckets == getLargeRep()->NumBuckets)) {
      this->BaseT::initEmpty();
      return;
    }
    deallocateBuckets();
    init(NewNumBuckets);
  }

  void grow(uint64_t AtLeast) {
    if (AtLeast >= InlineBuckets)
      AtLeast = BaseT::bucketCountForGrow(AtLeast);

    if (isSmall()) {
      if (AtLeast < InlineBuckets)
        return;
      // Park the live inline entries while the storage becomes a LargeRep.
      alignas(
          BucketT) unsigned char TmpStorage[sizeof(BucketT) * InlineBuckets];
      BucketT *TmpBegin = reinterpret_cast<BucketT *>(TmpStorage);
      BucketT *TmpEnd = TmpBegin;
      const KeyT EmptyKey = this->getEmptyKey();
      const KeyT TombstoneKey = this->getTombstoneKey();
      BucketT *Inline = getInlineBuckets();
      for (unsigned I = 0; I != InlineBuckets; ++I) {
        BucketT *P = Inline + I;
        if (!KeyInfoT::isEqual(P->getFirst(), EmptyKey) &&
            !KeyInfoT::isEqual(P->getFirst(), TombstoneKey)) {
          ::new (static_cast<void *>(TmpEnd)) BucketT(std::move(P->getFirst()));
          TmpEnd->moveValueFrom(*P);
          ++TmpEnd;
        }
      }
      destroyInlineKeys();
      setSmall(false);
      unsigned Num = static_cast<unsigned>(AtLeast);
      ::new (static_cast<void *>(Storage))
          LargeRep{detail::allocateBucketArray<BucketT>(Num, EmptyKey), Num};
      this->moveFromOldBuckets(TmpBegin, TmpEnd);
      for (BucketT *P = TmpBegin; P != TmpEnd; ++P)
        P->~BucketT();
      return;
    }

    LargeRep OldRep = *getLargeRep();
    getLargeRep()->~LargeRep();
    if (AtLeast <= InlineBuckets) {
      setSmall(true);
      constructInlineKeys();
    } else {
      unsigned Num = static_cast<unsigned>(AtLeast);
      ::new (static_cast<void *>(Storage)) LargeRep{
          detail::allocateBucketArray<BucketT>(Num, this->getEmptyKey()), Num};
    }
    this->moveFromOldBuckets(OldRep.Buckets,
                             OldRep.Buckets + OldRep.NumBuckets);
    detail::freeBucketArray(OldRep.Buckets, OldRep.NumBuckets);
  }

  bool isSmall() const { return SmallAndEntries & 1; }
  unsigned getNumBuckets() const {
    return isSmall() ? InlineBuckets : getLargeRep()->NumBuckets;
  }

private:
  unsigned getNumEntries() const { return SmallAndEntries >> 1; }
  void setNumEntries(unsigned Num) {
    assert(Num < (1U << 31) && "entry count overflow");
    SmallAndEntries = (Num << 1) | (SmallAndEntries & 1);
  }
  unsigned getNumTombstones() const { return NumTombstones; }
  void setNumTombstones(unsigned Num) { NumTombstones = Num; }
  void setSmall(bool Small) {
    SmallAndEntries = (SmallAndEntries & ~1U) | (Small ? 1U : 0U);
  }

  const BucketT *getInlineBuckets() const {
    assert(isSmall());
    return std::launder(reinterpret_cast<const BucketT *>(Storage));
  }
  BucketT *getInlineBuckets() {
    assert(isSmall());
    return std::launder(reinterpret_cast<BucketT *>(Storage));
  }
  const LargeRep *getLargeRep() const {
    assert(!isSmall());
    return std::launder(reinterpret_cast<const LargeRep *>(Storage));
  }
  LargeRep *getLargeRep() {
    assert(!isSmall());
    return std::launder(reinterpret_cast<LargeRep *>(Storage));
  }
  const BucketT *getBuckets() const {
    return isSmall() ? getInlineBuckets() : getLargeRep()->Buckets;
  }
  BucketT *getBuckets() {
    return isSmall() ? getInlineBuckets() : getLargeRep()->Buckets;
  }

  void constructInlineKeys() {
    const KeyT EmptyKey = this->getEmptyKey();
    for (unsigned I = 0; I != InlineBuckets; ++I)
      ::new (static_cast<void *>(Storage + I * sizeof(BucketT)))
          BucketT(EmptyKey);
  }
  void destroyInlineKeys() {
    if (std::is_trivially_destructible<BucketT>::value)
      return;
    BucketT *Inline = getInlineBuckets();
    for (unsigned I = 0; I != InlineBuckets; ++I)
      Inline[I].~BucketT();
  }

  /// Releases the storage (keys included); values must already be gone.
  void deallocateBuckets() {
    if (isSmall()) {
      destroyInlineKeys();
      return;
    }
    detail::freeBucketArray(getLargeRep()->Buckets, getLargeRep()->NumBuckets);
    getLargeRep()->~LargeRep();
  }

  /// Sets up empty storage of InitBuckets buckets (inline when they fit).
  void init(unsigned InitBuckets) {
    SmallAndEntries = 1;
    NumTombstones = 0;
    if (InitBuckets > InlineBuckets) {
      setSmall(false);
      unsigned Num = BaseT::bucketCountForGrow(InitBuckets);
      ::new (static_cast<void *>(Storage)) LargeRep{
          detail::allocateBucketArray<BucketT>(Num, this->getEmptyKey()), Num};
    } else {
      constructInlineKeys();
    }
  }

  void copyFrom(const SmallDenseMap &Other) {
    this->destroyAll();
    deallocateBuckets();
    SmallAndEntries = 1;
    if (Other.isSmall()) {
      constructInlineKeys();
    } else {
      setSmall(false);
      unsigned Num = Other.getNumBuckets();
      ::new (static_cast<void *>(Storage)) LargeRep{
          detail::allocateBucketArray<BucketT>(Num, this->getEmptyKey()), Num};
    }
    this->BaseT::copyFrom(Other);
  }

  /// Takes over Other's entries; this map holds no storage. Other is left
  /// empty and small.
  void moveFrom(SmallDenseMap &Other) {
    SmallAndEntries = Other.SmallAndEntries;
    NumTombstones = Other.NumTombstones;
    if (!Other.isSmall()) {
      ::new (static_cast<void *>(Storage)) LargeRep(*Other.getLargeRep());
      Other.getLargeRep()->~LargeRep();
      Other.SmallAndEntries = 1;
      Other.NumTombstones = 0;
      Other.constructInlineKeys();
      return;
    }
    // Same inline size and hash, so each entry keeps its bucket index.
    const KeyT EmptyKey = this->getEmptyKey();
    const KeyT TombstoneKey = this->getTombstoneKey();
    BucketT *Src = Other.getInlineBuckets();
    for (unsigned I = 0; I != InlineBuckets; ++I) {
      BucketT *Dest = ::new (static_cast<void *>(Storage + I * sizeof(BucketT)))
          BucketT(Src[I].getFirst());
      if (!KeyInfoT::isEqual(Src[I].getFirst(), EmptyKey) &&
          !KeyInfoT::isEqual(Src[I].getFirst(), TombstoneKey))
        Dest->moveValueFrom(Src[I]);
      Src[I].getFirst() = EmptyKey;
    }
    Other.SmallAndEntries = 1;
    Other.NumTombstones = 0;
  }
};

template <typename KeyT, typename ValueT, unsigned N, typename KeyInfoT,
          typename BucketT>
void swap(SmallDenseMap<KeyT, ValueT, N, KeyInfoT, BucketT> &LHS,
          SmallDenseMap<KeyT, ValueT, N, KeyInfoT, BucketT> &RHS) {
  LHS.swap(RHS);
}

/// Walks a bucket array in order, stopping only at live entries.
template <typename KeyT, typename ValueT, typename KeyInfoT, typename Bucket,
          bool IsConst>
class DenseMapIterator {
  friend class DenseMapIterator<KeyT, ValueT, KeyInfoT, Bucket, true>;
  friend class DenseMapIterator<KeyT, ValueT, KeyInfoT, Bucket, false>;

public:
  using difference_type = std::ptrdiff_t;
  using value_type =
      typename std::conditional<IsConst, const Bucket, Bucket>::type;
  using pointer = value_type *;
  using reference = value_type &;
  using iterator_category = std::forward_iterator_tag;

private:
  pointer Ptr = nullptr;
  pointer End = nullptr;

public:
  DenseMapIterator() = default;

  DenseMapIterator(pointer Pos, pointer E, bool NoAdvance = false)
      : Ptr(Pos), End(E) {
    if (!NoAdvance)
      AdvancePastEmptyBuckets();
  }

  // A mutable iterator converts to a const one, not the other way round.
  template <bool IsConstSrc,
            typename = typename std::enable_if<!IsConstSrc && IsConst>::type>
  DenseMapIterator(
      const DenseMapIterator<KeyT, ValueT, KeyInfoT, Bucket, IsConstSrc> &I)
      : Ptr(I.Ptr), End(I.End) {}

  reference operator*() const { return *Ptr; }
  pointer operator->() const { return Ptr; }

  friend bool operator==(const DenseMapIterator &LHS,
                         const DenseMapIterator &RHS) {
    return LHS.Ptr == RHS.Ptr;
  }
  friend bool operator!=(const DenseMapIterator &LHS,
                         const DenseMapIterator &RHS) {
    return LHS.Ptr != RHS.Ptr;
  }

  DenseMapIterator &operator++() {
    ++Ptr;
    AdvancePastEmptyBuckets();
    return *this;
  }
  DenseMapIterator operator++(int) {
    DenseMapIterator Tmp = *this;
    ++*this;
    return Tmp;
  }

private:
  void AdvancePastEmptyBuckets() {
    const KeyT Empty = KeyInfoT::getEmptyKey();
    const KeyT Tombstone = KeyInfoT::getTombstoneKey();
    while (Ptr != End && (KeyInfoT::isEqual(Ptr->getFirst(), Empty) ||
                          KeyInfoT::isEqual(Ptr->getFirst(), Tombstone)))
      ++Ptr;
  }
};

} // end namespace ovra

#endif // OVRA_FOUNDATION_DENSEMAP_H
