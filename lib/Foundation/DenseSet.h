//===- DenseSet.h - Open-addressing hash set for small keys ----*- C++ -*-===//
//
// DenseSet and SmallDenseSet are dense maps whose buckets hold the key alone
// (value type DenseSetEmpty). They own their bucket storage, never what a
// pointer key points to; insertion may move every element, invalidating
// iterators and references.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_DENSESET_H
#define OVRA_FOUNDATION_DENSESET_H

#include "Foundation/DenseMap.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace ovra {

namespace detail {

/// The set operations over a map type MapTy whose buckets are DenseSetPair.
template <typename ValueT, typename MapTy, typename ValueInfoT>
class DenseSetImpl {
  // The only state of the set; each operation below forwards to it. The key in a bucket is the
  // element, and the mapped DenseSetEmpty carries nothing.
  MapTy TheMap;

  // Wraps a map iterator and shows only the key of its bucket, as a const reference. Changing a
  // key in place would leave it in a bucket that no longer matches its hash.
  template <typename MapIterT> class Iter {
    // Lets the erase overloads reach the wrapped map iterator directly.
    friend class DenseSetImpl;
    MapIterT I;

  public:
    using difference_type = std::ptrdiff_t;
    using value_type = ValueT;
    using pointer = const ValueT *;
    using reference = const ValueT &;
    using iterator_category = std::forward_iterator_tag;

    Iter() = default;
    explicit Iter(const MapIterT &I) : I(I) {}
    // Mutable converts to const only, as the map's iterators do.
    template <typename OtherIterT,
              typename = typename std::enable_if<
                  !std::is_same<OtherIterT, MapIterT>::value &&
                  std::is_convertible<OtherIterT, MapIterT>::value>::type>
    Iter(const Iter<OtherIterT> &Other) : I(Other.base()) {}

    const MapIterT &base() const { return I; }
    reference operator*() const { return I->getFirst(); }
    pointer operator->() const { return &I->getFirst(); }
    Iter &operator++() {
      ++I;
      return *this;
    }
    Iter operator++(int) {
      Iter Tmp = *this;
      ++I;
      return Tmp;
    }
    friend bool operator==(const Iter &LHS, const Iter &RHS) {
      return LHS.I == RHS.I;
    }
    friend bool operator!=(const Iter &LHS, const Iter &RHS) {
      return LHS.I != RHS.I;
    }
  };

public:
  using key_type = ValueT;
  using value_type = ValueT;
  using size_type = unsigned;
  // Elements are keys: neither kind of iterator lets them change.
  using iterator = Iter<typename MapTy::iterator>;
  using const_iterator = Iter<typename MapTy::const_iterator>;

  // Reserves room but adds no elements. Parentheses and braces differ for integer sets:
  // DenseSet<unsigned> S(8) is empty with room for 8, while S{8} picks the initializer list and
  // holds the element 8.
  explicit DenseSetImpl(unsigned InitialReserve = 0) {
    if (InitialReserve)
      TheMap.reserve(InitialReserve);
  }

  DenseSetImpl(std::initializer_list<ValueT> Elems) : DenseSetImpl() {
    // The list's length is an upper bound, since duplicates collapse: {1, 1, 2} reserves for 3 and
    // ends with size 2.
    TheMap.reserve(static_cast<unsigned>(Elems.size()));
    insert(Elems.begin(), Elems.end());
  }

  // Reserves nothing beforehand, as the range may be single-pass and its length unknown; the map
  // grows while elements go in.
  template <typename InputIt>
  DenseSetImpl(const InputIt &I, const InputIt &E) : DenseSetImpl() {
    insert(I, E);
  }

  bool empty() const { return TheMap.empty(); }
  size_type size() const { return TheMap.size(); }
  size_t getMemorySize() const { return TheMap.getMemorySize(); }
  unsigned getNumBuckets() const { return TheMap.getNumBuckets(); }

  // Same as reserve: unlike resize on a standard container, it changes neither size() nor the
  // elements.
  void resize(size_t Size) { TheMap.reserve(static_cast<unsigned>(Size)); }
  void reserve(size_t Size) { TheMap.reserve(static_cast<unsigned>(Size)); }
  void clear() { TheMap.clear(); }
  void shrink_and_clear() { TheMap.shrink_and_clear(); }

  size_type count(const ValueT &V) const { return TheMap.count(V); }
  bool contains(const ValueT &V) const { return TheMap.count(V) != 0; }

  bool erase(const ValueT &V) { return TheMap.erase(V); }
  void erase(iterator I) { TheMap.erase(I.I); }
  void erase(const_iterator I) {
    // The set's buckets are its own; dropping const here is sound.
    auto *B = const_cast<typename MapTy::value_type *>(&*I.I);
    // The map erases through its mutable iterator, so one is rebuilt on the same bucket. B is both
    // position and end, so the iterator only names this bucket and is not meant for walking on.
    TheMap.erase(typename MapTy::iterator(B, B, true));
  }

  void swap(DenseSetImpl &RHS) { TheMap.swap(RHS.TheMap); }

  iterator begin() { return iterator(TheMap.begin()); }
  iterator end() { return iterator(TheMap.end()); }
  const_iterator begin() const { return const_iterator(TheMap.begin()); }
  const_iterator end() const { return const_iterator(TheMap.end()); }

  iterator find(const ValueT &V) { return iterator(TheMap.find(V)); }
  const_iterator find(const ValueT &V) const {
    return const_iterator(TheMap.find(V));
  }
  // Hands Val to the map in its own type, so the caller need not build a ValueT just to search.
  template <class LookupKeyT> iterator find_as(const LookupKeyT &Val) {
    return iterator(TheMap.find_as(Val));
  }
  template <class LookupKeyT>
  const_iterator find_as(const LookupKeyT &Val) const {
    return const_iterator(TheMap.find_as(Val));
  }

  // The bool is true when V was added and false when an equal element was already there; in that
  // case the iterator points to the existing element, which is kept.
  std::pair<iterator, bool> insert(const ValueT &V) {
    auto R = TheMap.try_emplace(V);
    return {iterator(R.first), R.second};
  }
  std::pair<iterator, bool> insert(ValueT &&V) {
    auto R = TheMap.try_emplace(std::move(V));
    return {iterator(R.first), R.second};
  }

  template <typename InputIt> void insert(InputIt I, InputIt E) {
    for (; I != E; ++I)
      insert(*I);
  }
};

/// Sets are equal when they hold the same elements.
template <typename ValueT, typename MapTy, typename ValueInfoT>
bool operator==(const DenseSetImpl<ValueT, MapTy, ValueInfoT> &LHS,
                const DenseSetImpl<ValueT, MapTy, ValueInfoT> &RHS) {
  // With equal sizes and no duplicates, checking one direction is enough. {1, 2} and {1, 3} both
  // have size 2, but 2 is missing from the second, so they differ. Bucket order plays no part.
  if (LHS.size() != RHS.size())
    return false;
  for (const ValueT &E : LHS)
    if (!RHS.count(E))
      return false;
  return true;
}

template <typename ValueT, typename MapTy, typename ValueInfoT>
bool operator!=(const DenseSetImpl<ValueT, MapTy, ValueInfoT> &LHS,
                const DenseSetImpl<ValueT, MapTy, ValueInfoT> &RHS) {
  return !(LHS == RHS);
}

} // end namespace detail

// Values that ValueInfoT reserves as markers must not be inserted: with the default traits and a
// 32-bit int these are 2147483647 and 2147483646. Comparison comes from the base class and needs
// both sides to have the same map type.
template <typename ValueT, typename ValueInfoT = DenseMapInfo<ValueT>>
class DenseSet : public detail::DenseSetImpl<
                     ValueT,
                     DenseMap<ValueT, detail::DenseSetEmpty, ValueInfoT,
                              detail::DenseSetPair<ValueT>>,
                     ValueInfoT> {
  using BaseT =
      detail::DenseSetImpl<ValueT,
                           DenseMap<ValueT, detail::DenseSetEmpty, ValueInfoT,
                                    detail::DenseSetPair<ValueT>>,
                           ValueInfoT>;

public:
  using BaseT::BaseT;
};

// InlineBuckets is part of the map type, so sets that differ only in this number can be neither
// compared nor swapped with each other.
template <typename ValueT, unsigned InlineBuckets = 4,
          typename ValueInfoT = DenseMapInfo<ValueT>>
class SmallDenseSet
    : public detail::DenseSetImpl<
          ValueT,
          SmallDenseMap<ValueT, detail::DenseSetEmpty, InlineBuckets,
                        ValueInfoT, detail::DenseSetPair<ValueT>>,
          ValueInfoT> {
  using BaseT = detail::DenseSetImpl<
      ValueT,
      SmallDenseMap<ValueT, detail::DenseSetEmpty, InlineBuckets, ValueInfoT,
                    detail::DenseSetPair<ValueT>>,
      ValueInfoT>;

public:
  using BaseT::BaseT;
};

} // end namespace ovra

#endif // OVRA_FOUNDATION_DENSESET_H
