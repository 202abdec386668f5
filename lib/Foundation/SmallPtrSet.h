// SmallPtrSet: a set of pointer-like values kept in an inline array of N
// slots, searched linearly, until it outgrows them and becomes an
// open-addressing hash table on the heap. The set owns its table; it holds
// the pointer values only, never what they point to.
#ifndef OVRA_FOUNDATION_SMALLPTRSET_H
#define OVRA_FOUNDATION_SMALLPTRSET_H

#include "Foundation/PointerLikeTypeTraits.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace ovra {

// The untyped core. Slots hold element words, the empty marker (-1) or the
// tombstone marker (-2). Small mode uses the first NumNonEmpty slots of the
// inline array; table mode a power-of-two bucket array.
class SmallPtrSetImplBase {
  friend class SmallPtrSetIteratorImpl;

protected:
  // Address of the inline array of the derived set.
  const void **SmallArray;
  // The inline array, or the heap bucket table.
  const void **CurArray;
  // N while small, else the bucket count.
  unsigned CurArraySize;
  // Small: slots in use at the front (elements and tombstones). Table:
  // buckets that are not empty (elements and tombstones).
  unsigned NumNonEmpty;
  unsigned NumTombstones;

  SmallPtrSetImplBase(const void **SmallStorage, unsigned SmallSize)
      : SmallArray(SmallStorage), CurArray(SmallStorage),
        CurArraySize(SmallSize), NumNonEmpty(0), NumTombstones(0) {}
  SmallPtrSetImplBase(const void **SmallStorage,
                      const SmallPtrSetImplBase &That);
  SmallPtrSetImplBase(const void **SmallStorage, unsigned SmallSize,
                      SmallPtrSetImplBase &&That);

  ~SmallPtrSetImplBase() {
    if (!isSmall())
      std::free(CurArray);
  }

public:
  using size_type = unsigned;

  SmallPtrSetImplBase &operator=(const SmallPtrSetImplBase &) = delete;

  bool empty() const { return size() == 0; }
  size_type size() const { return NumNonEmpty - NumTombstones; }

  void clear() {
    if (!isSmall()) {
      // A sparse big table is shrunk rather than refilled.
      if (size() * 4 < CurArraySize && CurArraySize > 32)
        return shrink_and_clear();
      std::memset(static_cast<void *>(CurArray), -1,
                  CurArraySize * sizeof(void *));
    }
    NumNonEmpty = 0;
    NumTombstones = 0;
  }

  // Frees the table and makes a fresh one sized for the old element count;
  // the set stays in table mode. REQUIRES: table mode.
  void shrink_and_clear();

  static void *getTombstoneMarker() {
    return reinterpret_cast<void *>(~uintptr_t(1));
  }
  static void *getEmptyMarker() {
    return reinterpret_cast<void *>(~uintptr_t(0));
  }

  // The hash of the table: of the low 32 bits x, (x >> 4) ^ (x >> 9).
  static unsigned getHashValue(const void *Ptr) {
    unsigned X = static_cast<unsigned>(reinterpret_cast<uintptr_t>(Ptr));
    return (X >> 4) ^ (X >> 9);
  }

  // Observers for tests and statistics.
  bool isSmall() const { return CurArray == SmallArray; }
  unsigned getCurArraySize() const { return CurArraySize; }
  unsigned getNumNonEmpty() const { return NumNonEmpty; }
  unsigned getNumTombstones() const { return NumTombstones; }

protected:
  const void **EndPointer() const {
    return isSmall() ? CurArray + NumNonEmpty : CurArray + CurArraySize;
  }

  // Returns the slot of Ptr and whether it was inserted now.
  std::pair<const void *const *, bool> insert_imp(const void *Ptr) {
    assert(Ptr != getEmptyMarker() && Ptr != getTombstoneMarker() &&
           "a marker value cannot be stored");
    if (isSmall()) {
      // The last tombstone passed is the one reused.
      const void **LastTombstone = nullptr;
      for (const void **APtr = SmallArray, **E = SmallArray + NumNonEmpty;
           APtr != E; ++APtr) {
        const void *Value = *APtr;
        if (Value == Ptr)
          return std::make_pair(APtr, false);
        if (Value == getTombstoneMarker())
          LastTombstone = APtr;
      }

      if (LastTombstone != nullptr) {
        *LastTombstone = Ptr;
        --NumTombstones;
        return std::make_pair(LastTombstone, true);
      }

      if (NumNonEmpty < CurArraySize) {
        SmallArray[NumNonEmpty++] = Ptr;
        return std::make_pair(SmallArray + (NumNonEmpty - 1), true);
      }
    }
    return insert_imp_big(Ptr);
  }

  // Returns whether Ptr was present; leaves a tombstone in its slot.
  bool erase_imp(const void *Ptr) {
    const void *const *P = find_imp(Ptr);
    if (P == EndPointer())
      return false;
    const void **Loc = const_cast<const void **>(P);
    *Loc = getTombstoneMarker();
    ++NumTombstones;
    return true;
  }

  // The slot holding Ptr, or EndPointer().
  const void *const *find_imp(const void *Ptr) const {
    if (isSmall()) {
      for (const void *const *APtr = SmallArray, *const *E =
                                                     SmallArray + NumNonEmpty;
           APtr != E; ++APtr)
        if (*APtr == Ptr)
          return APtr;
      return EndPointer();
    }
    const void *const *Bucket = FindBucketFor(Ptr);
    if (*Bucket == Ptr)
      return Bucket;
    return EndPointer();
  }

  std::pair<const void *const *, bool> insert_imp_big(const void *Ptr);

  // Quadratic probe: the slot of Ptr, else the first tombstone met, else
  // the empty slot that ended the probe.
  const void *const *FindBucketFor(const void *Ptr) const;

  // Rehashes into NewSize buckets (a power of two), dropping tombstones.
  void Grow(unsigned NewSize);

  void swap(SmallPtrSetImplBase &RHS);
  void CopyFrom(const SmallPtrSetImplBase &RHS);
  void MoveFrom(unsigned SmallSize, SmallPtrSetImplBase &&RHS);

private:
  void MoveHelper(unsigned SmallSize, SmallPtrSetImplBase &&RHS);
  void CopyHelper(const SmallPtrSetImplBase &RHS);
};

// Walks the slots in array order, skipping empty and tombstone slots.
class SmallPtrSetIteratorImpl {
protected:
  const void *const *Bucket;
  const void *const *End;

public:
  explicit SmallPtrSetIteratorImpl(const void *const *BP, const void *const *E)
      : Bucket(BP), End(E) {
    AdvanceIfNotValid();
  }

  bool operator==(const SmallPtrSetIteratorImpl &RHS) const {
    return Bucket == RHS.Bucket;
  }
  bool operator!=(const SmallPtrSetIteratorImpl &RHS) const {
    return Bucket != RHS.Bucket;
  }

protected:
  void AdvanceIfNotValid() {
    assert(Bucket <= End);
    while (Bucket != End &&
           (*Bucket == SmallPtrSetImplBase::getEmptyMarker() ||
            *Bucket == SmallPtrSetImplBase::getTombstoneMarker()))
      ++Bucket;
  }
};

template <typename PtrTy>
class SmallPtrSetIterator : public SmallPtrSetIteratorImpl {
  using PtrTraits = PointerLikeTypeTraits<PtrTy>;

public:
  using value_type = PtrTy;
  using reference = PtrTy;
  using pointer = PtrTy;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::forward_iterator_tag;

  explicit SmallPtrSetIterator(const void *const *BP, const void *const *E)
      : SmallPtrSetIteratorImpl(BP, E) {}

  PtrTy operator*() const {
    assert(Bucket < End);
    return PtrTraits::getFromVoidPointer(const_cast<void *>(*Bucket));
  }

  SmallPtrSetIterator &operator++() {
    ++Bucket;
    AdvanceIfNotValid();
    return *this;
  }

  SmallPtrSetIterator operator++(int) {
    SmallPtrSetIterator tmp = *this;
    ++*this;
    return tmp;
  }
};

namespace detail {
// T* -> const T*, for the lookup parameters.
template <typename T> struct AddConstPastPointer { using type = const T; };
template <typename T> struct AddConstPastPointer<T *> {
  using type = const T *;
};
} // namespace detail

// The typed operations, independent of the inline size.
template <typename PtrType> class SmallPtrSetImpl : public SmallPtrSetImplBase {
  using ConstPtrType = typename detail::AddConstPastPointer<PtrType>::type;
  using PtrTraits = PointerLikeTypeTraits<PtrType>;
  using ConstPtrTraits = PointerLikeTypeTraits<ConstPtrType>;

protected:
  using SmallPtrSetImplBase::SmallPtrSetImplBase;

public:
  using iterator = SmallPtrSetIterator<PtrType>;
  using const_iterator = SmallPtrSetIterator<PtrType>;
  using key_type = ConstPtrType;
  using value_type = PtrType;

  SmallPtrSetImpl(const SmallPtrSetImpl &) = delete;

  // Returns the position of Ptr and whether it was not yet present.
  std::pair<iterator, bool> insert(PtrType Ptr) {
    auto P = insert_imp(PtrTraits::getAsVoidPointer(Ptr));
    return std::make_pair(makeIterator(P.first), P.second);
  }

  bool erase(PtrType Ptr) {
    return erase_imp(PtrTraits::getAsVoidPointer(Ptr));
  }

  size_type count(ConstPtrType Ptr) const {
    return find_imp(ConstPtrTraits::getAsVoidPointer(Ptr)) != EndPointer();
  }
  iterator find(ConstPtrType Ptr) const {
    return makeIterator(find_imp(ConstPtrTraits::getAsVoidPointer(Ptr)));
  }

  template <typename IterT> void insert(IterT I, IterT E) {
    for (; I != E; ++I)
      insert(*I);
  }
  void insert(std::initializer_list<PtrType> IL) {
    insert(IL.begin(), IL.end());
  }

  iterator begin() const { return makeIterator(CurArray); }
  iterator end() const { return makeIterator(EndPointer()); }

private:
  iterator makeIterator(const void *const *P) const {
    return iterator(P, EndPointer());
  }
};

// A set with room for SmallSize pointers inside the object.
template <typename PtrType, unsigned SmallSize>
class SmallPtrSet : public SmallPtrSetImpl<PtrType> {
  using BaseT = SmallPtrSetImpl<PtrType>;

  const void *SmallStorage[SmallSize ? SmallSize : 1];

public:
  SmallPtrSet() : BaseT(SmallStorage, SmallSize) {}
  SmallPtrSet(const SmallPtrSet &That) : BaseT(SmallStorage, That) {}
  SmallPtrSet(SmallPtrSet &&That)
      : BaseT(SmallStorage, SmallSize, std::move(That)) {}

  template <typename It>
  SmallPtrSet(It I, It E) : BaseT(SmallStorage, SmallSize) {
    this->insert(I, E);
  }

  SmallPtrSet(std::initializer_list<PtrType> IL)
      : BaseT(SmallStorage, SmallSize) {
    this->insert(IL.begin(), IL.end());
  }

  SmallPtrSet &operator=(const SmallPtrSet &RHS) {
    if (&RHS != this)
      this->CopyFrom(RHS);
    return *this;
  }

  SmallPtrSet &operator=(SmallPtrSet &&RHS) {
    if (&RHS != this)
      this->MoveFrom(SmallSize, std::move(RHS));
    return *this;
  }

  SmallPtrSet &operator=(std::initializer_list<PtrType> IL) {
    this->clear();
    this->insert(IL.begin(), IL.end());
    return *this;
  }

  void swap(SmallPtrSet &RHS) { SmallPtrSetImplBase::swap(RHS); }
};

template <typename T, unsigned N>
inline void swap(SmallPtrSet<T, N> &LHS, SmallPtrSet<T, N> &RHS) {
  LHS.swap(RHS);
}

} // namespace ovra

#endif
