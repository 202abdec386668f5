// StringMap: a hash table keyed by strings. Each entry is one allocation
// from the map's allocator holding the key length, the value and then the
// key bytes with a NUL; entries never move while they live, so owners may
// keep pointers to entries and keys. The map owns its entries and table.
#ifndef OVRA_FOUNDATION_STRINGMAP_H
#define OVRA_FOUNDATION_STRINGMAP_H

#include "Foundation/Allocator.h"
#include "Foundation/StringRef.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

namespace ovra {

template <typename ValueTy> class StringMapConstIterator;
template <typename ValueTy> class StringMapIterator;

// Header shared by every entry: the key length.
class StringMapEntryBase {
  unsigned StrLen;

public:
  explicit StringMapEntryBase(unsigned Len) : StrLen(Len) {}
  unsigned getKeyLength() const { return StrLen; }
};

// The untyped table. The block holds NumBuckets + 1 entry pointers (the
// last is the end sentinel, value 2) followed by NumBuckets + 1 32-bit full
// hashes. A bucket is null (empty), the tombstone (-4) or an entry.
class StringMapImpl {
protected:
  StringMapEntryBase **TheTable = nullptr;
  unsigned NumBuckets = 0;
  unsigned NumItems = 0;
  unsigned NumTombstones = 0;
  unsigned ItemSize;

protected:
  explicit StringMapImpl(unsigned itemSize) : ItemSize(itemSize) {}
  StringMapImpl(StringMapImpl &&RHS)
      : TheTable(RHS.TheTable), NumBuckets(RHS.NumBuckets),
        NumItems(RHS.NumItems), NumTombstones(RHS.NumTombstones),
        ItemSize(RHS.ItemSize) {
    RHS.TheTable = nullptr;
    RHS.NumBuckets = 0;
    RHS.NumItems = 0;
    RHS.NumTombstones = 0;
  }
  // Sized for InitSize entries without rehashing; 0 makes no table.
  StringMapImpl(unsigned InitSize, unsigned ItemSize);

  // Called after an insertion stored its entry and counted it; returns
  // where the entry of BucketNo now lies.
  unsigned RehashTable(unsigned BucketNo = 0);

  // The bucket of Key's live entry, or the bucket where Key is to go (its
  // hash slot already filled). Makes a 16-bucket table when there is none.
  unsigned LookupBucketFor(StringRef Key);

  // The bucket of Key, or -1.
  int FindKey(StringRef Key) const;

  // Unlinks the entry (leaving a tombstone) and returns it unfreed.
  StringMapEntryBase *RemoveKey(StringMapEntryBase *V);
  StringMapEntryBase *RemoveKey(StringRef Key);

  // A fresh zeroed table of Size buckets (a power of two).
  void init(unsigned Size);

  unsigned *getHashTable() const {
    return reinterpret_cast<unsigned *>(TheTable + NumBuckets + 1);
  }

public:
  static StringMapEntryBase *getTombstoneVal() {
    return reinterpret_cast<StringMapEntryBase *>(~uintptr_t(3));
  }
  static StringMapEntryBase *getEndSentinel() {
    return reinterpret_cast<StringMapEntryBase *>(uintptr_t(2));
  }

  // h = h * 33 + byte, from 0, over unsigned bytes.
  static unsigned hashKey(StringRef Key) {
    unsigned Result = 0;
    const unsigned char *I = Key.bytes_begin();
    const unsigned char *E = Key.bytes_end();
    // Four bytes a step, the same value (33^4, 33^3, 33^2, 33): the
    // products do not wait on each other.
    for (; E - I >= 4; I += 4)
      Result =
          Result * 1185921u + I[0] * 35937u + I[1] * 1089u + I[2] * 33u + I[3];
    for (; I != E; ++I)
      Result = Result * 33 + *I;
    return Result;
  }

  unsigned getNumBuckets() const { return NumBuckets; }
  unsigned getNumItems() const { return NumItems; }
  unsigned getNumTombstones() const { return NumTombstones; }

  bool empty() const { return NumItems == 0; }
  unsigned size() const { return NumItems; }

  void swap(StringMapImpl &Other) {
    std::swap(TheTable, Other.TheTable);
    std::swap(NumBuckets, Other.NumBuckets);
    std::swap(NumItems, Other.NumItems);
    std::swap(NumTombstones, Other.NumTombstones);
  }
};

// One key and its value. Allocation size: sizeof(StringMapEntry) + key
// length + 1; the key bytes start right after the record.
template <typename ValueTy> class StringMapEntry : public StringMapEntryBase {
public:
  ValueTy second;

  explicit StringMapEntry(unsigned strLen)
      : StringMapEntryBase(strLen), second() {}
  template <typename... InitTy>
  StringMapEntry(unsigned strLen, InitTy &&... InitVals)
      : StringMapEntryBase(strLen), second(std::forward<InitTy>(InitVals)...) {}
  StringMapEntry(StringMapEntry &E) = delete;

  StringRef getKey() const { return StringRef(getKeyData(), getKeyLength()); }
  StringRef first() const { return getKey(); }

  const ValueTy &getValue() const { return second; }
  ValueTy &getValue() { return second; }
  void setValue(const ValueTy &V) { second = V; }

  // The key, NUL-terminated; it may hold NUL bytes of its own.
  const char *getKeyData() const {
    return reinterpret_cast<const char *>(this) + sizeof(StringMapEntry);
  }

  // Allocates an entry for Key from Allocator and constructs its value from
  // InitVals (value-initialised when there are none).
  template <typename AllocatorTy, typename... InitTy>
  static StringMapEntry *Create(StringRef Key, AllocatorTy &Allocator,
                                InitTy &&... InitVals) {
    size_t KeyLength = Key.size();
    // The stored length and the allocation size are 32-bit quantities; a
    // longer key would wrap them and overrun the entry.
    if (KeyLength > size_t(UINT32_MAX) - sizeof(StringMapEntry) - 1)
      detail::reportAllocationFailure("StringMap key too long.");
    size_t AllocSize = sizeof(StringMapEntry) + KeyLength + 1;
    size_t Alignment = alignof(StringMapEntry);

    void *Mem = Allocator.Allocate(AllocSize, Alignment);
    StringMapEntry *NewItem = ::new (Mem)
        StringMapEntry(unsigned(KeyLength), std::forward<InitTy>(InitVals)...);

    char *StrBuffer =
        reinterpret_cast<char *>(NewItem) + sizeof(StringMapEntry);
    if (KeyLength > 0)
      std::memcpy(StrBuffer, Key.data(), KeyLength);
    StrBuffer[KeyLength] = 0;
    return NewItem;
  }

  // Given the key data of an entry, returns the entry.
  static StringMapEntry &GetStringMapEntryFromKeyData(const char *KeyData) {
    char *Ptr = const_cast<char *>(KeyData) - sizeof(StringMapEntry<ValueTy>);
    return *reinterpret_cast<StringMapEntry *>(Ptr);
  }

  // Destroys the value and gives the memory back to Allocator.
  template <typename AllocatorTy> void Destroy(AllocatorTy &Allocator) {
    size_t AllocSize = sizeof(StringMapEntry) + getKeyLength() + 1;
    this->~StringMapEntry();
    Allocator.Deallocate(static_cast<void *>(this), AllocSize);
  }
};

// The typed map. Copyable when the value and the allocator are; movable.
template <typename ValueTy, typename AllocatorTy = MallocAllocator>
class StringMap : public StringMapImpl {
  AllocatorTy Allocator;

public:
  using MapEntryTy = StringMapEntry<ValueTy>;
  using mapped_type = ValueTy;
  using value_type = StringMapEntry<ValueTy>;
  using size_type = size_t;
  using const_iterator = StringMapConstIterator<ValueTy>;
  using iterator = StringMapIterator<ValueTy>;

  StringMap() : StringMapImpl(static_cast<unsigned>(sizeof(MapEntryTy))) {}

  explicit StringMap(unsigned InitialSize)
      : StringMapImpl(InitialSize, static_cast<unsigned>(sizeof(MapEntryTy))) {}

  explicit StringMap(AllocatorTy A)
      : StringMapImpl(static_cast<unsigned>(sizeof(MapEntryTy))),
        Allocator(std::move(A)) {}

  StringMap(unsigned InitialSize, AllocatorTy A)
      : StringMapImpl(InitialSize, static_cast<unsigned>(sizeof(MapEntryTy))),
        Allocator(std::move(A)) {}

  StringMap(std::initializer_list<std::pair<StringRef, ValueTy>> List)
      : StringMapImpl(unsigned(List.size()),
                      static_cast<unsigned>(sizeof(MapEntryTy))) {
    for (const auto &P : List)
      insert(P);
  }

  StringMap(StringMap &&RHS)
      : StringMapImpl(std::move(RHS)), Allocator(std::move(RHS.Allocator)) {}

  StringMap(const StringMap &RHS)
      : StringMapImpl(static_cast<unsigned>(sizeof(MapEntryTy))),
        Allocator(RHS.Allocator) {
    if (RHS.empty())
      return;

    // Same bucket layout as RHS, so the stored hashes stay valid.
    init(RHS.NumBuckets);
    unsigned *HashTable = getHashTable(), *RHSHashTable = RHS.getHashTable();

    NumItems = RHS.NumItems;
    NumTombstones = RHS.NumTombstones;
    for (unsigned I = 0, E = NumBuckets; I != E; ++I) {
      StringMapEntryBase *Bucket = RHS.TheTable[I];
      if (!Bucket || Bucket == getTombstoneVal()) {
        TheTable[I] = Bucket;
        continue;
      }
      TheTable[I] = MapEntryTy::Create(
          static_cast<MapEntryTy *>(Bucket)->getKey(), Allocator,
          static_cast<MapEntryTy *>(Bucket)->getValue());
      HashTable[I] = RHSHashTable[I];
    }
  }

  StringMap &operator=(StringMap RHS) {
    StringMapImpl::swap(RHS);
    std::swap(Allocator, RHS.Allocator);
    return *this;
  }

  ~StringMap() {
    destroyAllEntries();
    std::free(TheTable);
  }

  AllocatorTy &getAllocator() { return Allocator; }
  const AllocatorTy &getAllocator() const { return Allocator; }

  iterator begin() { return iterator(TheTable, NumBuckets == 0); }
  iterator end() { return iterator(TheTable + NumBuckets, true); }
  const_iterator begin() const {
    return const_iterator(TheTable, NumBuckets == 0);
  }
  const_iterator end() const {
    return const_iterator(TheTable + NumBuckets, true);
  }

  iterator find(StringRef Key) {
    int Bucket = FindKey(Key);
    if (Bucket == -1)
      return end();
    return iterator(TheTable + Bucket, true);
  }
  const_iterator find(StringRef Key) const {
    int Bucket = FindKey(Key);
    if (Bucket == -1)
      return end();
    return const_iterator(TheTable + Bucket, true);
  }

  // The value for Key, or a value-initialised one when Key is absent.
  ValueTy lookup(StringRef Key) const {
    const_iterator It = find(Key);
    if (It != end())
      return It->second;
    return ValueTy();
  }

  // The value for Key, inserted value-initialised when absent.
  ValueTy &operator[](StringRef Key) { return try_emplace(Key).first->second; }

  size_type count(StringRef Key) const { return find(Key) == end() ? 0 : 1; }

  // Inserts an entry made by MapEntryTy::Create with this map's allocator.
  // Returns false, inserting nothing, when the key is present.
  bool insert(MapEntryTy *KeyValue) {
    unsigned BucketNo = LookupBucketFor(KeyValue->getKey());
    StringMapEntryBase *&Bucket = TheTable[BucketNo];
    if (Bucket && Bucket != getTombstoneVal())
      return false;
    if (Bucket == getTombstoneVal())
      --NumTombstones;
    Bucket = KeyValue;
    ++NumItems;
    RehashTable();
    return true;
  }

  std::pair<iterator, bool> insert(std::pair<StringRef, ValueTy> KV) {
    return try_emplace(KV.first, std::move(KV.second));
  }

  // Inserts Key with a value built from Args unless Key is present; then
  // nothing is built and Args are left untouched.
  template <typename... ArgsTy>
  std::pair<iterator, bool> try_emplace(StringRef Key, ArgsTy &&... Args) {
    unsigned BucketNo = LookupBucketFor(Key);
    StringMapEntryBase *&Bucket = TheTable[BucketNo];
    if (Bucket && Bucket != getTombstoneVal())
      return std::make_pair(iterator(TheTable + BucketNo, false), false);

    if (Bucket == getTombstoneVal())
      --NumTombstones;
    Bucket = MapEntryTy::Create(Key, Allocator, std::forward<ArgsTy>(Args)...);
    ++NumItems;

    BucketNo = RehashTable(BucketNo);
    return std::make_pair(iterator(TheTable + BucketNo, false), true);
  }

  // Destroys every entry; the table keeps its size.
  void clear() {
    if (empty())
      return;
    for (unsigned I = 0, E = NumBuckets; I != E; ++I) {
      StringMapEntryBase *&Bucket = TheTable[I];
      if (Bucket && Bucket != getTombstoneVal())
        static_cast<MapEntryTy *>(Bucket)->Destroy(Allocator);
      Bucket = nullptr;
    }
    NumItems = 0;
    NumTombstones = 0;
  }

  // Unlinks KeyValue without destroying it; the caller takes it over.
  void remove(MapEntryTy *KeyValue) { RemoveKey(KeyValue); }

  void erase(iterator I) {
    MapEntryTy &V = *I;
    remove(&V);
    V.Destroy(Allocator);
  }

  bool erase(StringRef Key) {
    iterator I = find(Key);
    if (I == end())
      return false;
    erase(I);
    return true;
  }

private:
  void destroyAllEntries() {
    if (empty())
      return;
    for (unsigned I = 0, E = NumBuckets; I != E; ++I) {
      StringMapEntryBase *Bucket = TheTable[I];
      if (Bucket && Bucket != getTombstoneVal())
        static_cast<MapEntryTy *>(Bucket)->Destroy(Allocator);
    }
  }
};

// Walks the bucket array, skipping empty and tombstone buckets; stops at
// the end sentinel.
template <typename DerivedTy, typename ValueTy> class StringMapIterBase {
protected:
  StringMapEntryBase **Ptr = nullptr;

public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = ValueTy;
  using difference_type = std::ptrdiff_t;
  using pointer = value_type *;
  using reference = value_type &;

  StringMapIterBase() = default;

  explicit StringMapIterBase(StringMapEntryBase **Bucket,
                             bool NoAdvance = false)
      : Ptr(Bucket) {
    if (!NoAdvance)
      AdvancePastEmptyBuckets();
  }

  DerivedTy &operator=(const DerivedTy &Other) {
    Ptr = Other.Ptr;
    return static_cast<DerivedTy &>(*this);
  }

  bool operator==(const DerivedTy &RHS) const { return Ptr == RHS.Ptr; }
  bool operator!=(const DerivedTy &RHS) const { return Ptr != RHS.Ptr; }

  DerivedTy &operator++() {
    ++Ptr;
    AdvancePastEmptyBuckets();
    return static_cast<DerivedTy &>(*this);
  }

  DerivedTy operator++(int) {
    DerivedTy Tmp(static_cast<DerivedTy &>(*this));
    ++*this;
    return Tmp;
  }

private:
  void AdvancePastEmptyBuckets() {
    while (*Ptr == nullptr || *Ptr == StringMapImpl::getTombstoneVal())
      ++Ptr;
  }
};

template <typename ValueTy>
class StringMapConstIterator
    : public StringMapIterBase<StringMapConstIterator<ValueTy>,
                               const StringMapEntry<ValueTy>> {
  using base = StringMapIterBase<StringMapConstIterator<ValueTy>,
                                 const StringMapEntry<ValueTy>>;

public:
  StringMapConstIterator() = default;
  explicit StringMapConstIterator(StringMapEntryBase **Bucket,
                                  bool NoAdvance = false)
      : base(Bucket, NoAdvance) {}

  const StringMapEntry<ValueTy> &operator*() const {
    return *static_cast<const StringMapEntry<ValueTy> *>(*this->Ptr);
  }
  const StringMapEntry<ValueTy> *operator->() const { return &**this; }
};

template <typename ValueTy>
class StringMapIterator : public StringMapIterBase<StringMapIterator<ValueTy>,
                                                   StringMapEntry<ValueTy>> {
  using base =
      StringMapIterBase<StringMapIterator<ValueTy>, StringMapEntry<ValueTy>>;

public:
  StringMapIterator() = default;
  explicit StringMapIterator(StringMapEntryBase **Bucket,
                             bool NoAdvance = false)
      : base(Bucket, NoAdvance) {}

  StringMapEntry<ValueTy> &operator*() const {
    return *static_cast<StringMapEntry<ValueTy> *>(*this->Ptr);
  }
  StringMapEntry<ValueTy> *operator->() const { return &**this; }

  operator StringMapConstIterator<ValueTy>() const {
    return StringMapConstIterator<ValueTy>(this->Ptr, true);
  }
};

} // namespace ovra

#endif
