//===- TinyPtrVector.h - One-word vector of pointers -----------*- C++ -*-===//
//
// TinyPtrVector<T *> holds pointers to 8-byte-aligned objects in one word
// while it has at most one element; beyond that the word points (tagged with
// bit 2) to a heap SmallVector it owns. It never owns the pointees. Null
// elements are not allowed: a null word means the vector is empty.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_TINYPTRVECTOR_H
#define OVRA_FOUNDATION_TINYPTRVECTOR_H

#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <type_traits>

namespace ovra {

// Keeps a pointer sequence in the single word Val and switches to a heap vector when a second
// element arrives. Accessors and mutators test the state of the word, then work on Val itself or
// on the vector from getVec(). Growth goes through makeVec(), which overwrites Val, so a single
// element has to be saved first. Erasing and clearing keep a heap vector in place, so an empty
// container has two forms: a null word, or a tagged word whose vector has no elements.
template <typename EltTy> class TinyPtrVector {
  static_assert(std::is_pointer<EltTy>::value,
                "TinyPtrVector holds pointers only");

public:
  using VecTy = SmallVector<EltTy, 4>;
  using value_type = typename VecTy::value_type;
  using iterator = EltTy *;
  using const_iterator = const EltTy *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

private:
  // Word values up to 7 mean "no element"; otherwise bit 2 tells a heap
  // vector (address in the other bits) from the single element itself.
  static constexpr uintptr_t LowMask = 7;
  // Bit 2 is free because elements are 8-byte aligned: an element at 0x1000 is stored as 0x1000, a
  // vector at 0x1000 as 0x1004.
  static constexpr uintptr_t VecTag = 4;

  EltTy Val = nullptr;

  uintptr_t word() const { return reinterpret_cast<uintptr_t>(Val); }
  bool isNoElement() const { return word() <= LowMask; }
  bool isVector() const { return !isNoElement() && (word() & VecTag); }
  bool isSingle() const { return !isNoElement() && !(word() & VecTag); }
  // Clears the three low bits, so 0x1004 gives back 0x1000. Valid only while isVector() holds;
  // otherwise an element would be treated as a vector.
  VecTy *getVec() const { return reinterpret_cast<VecTy *>(word() & ~LowMask); }
  // Overwrites Val without saving or freeing what it held, so callers copy out a single element
  // first and do not call this while a heap vector is held.
  VecTy *makeVec() {
    VecTy *V = new VecTy();
    assert((reinterpret_cast<uintptr_t>(V) & LowMask) == 0);
    Val = reinterpret_cast<EltTy>(reinterpret_cast<uintptr_t>(V) | VecTag);
    return V;
  }
  static bool isStorable(EltTy E) {
    uintptr_t W = reinterpret_cast<uintptr_t>(E);
    return W != 0 && (W & LowMask) == 0;
  }

  void initFrom(const EltTy *B, const EltTy *E) {
    if (B == E)
      return;
    if (E - B == 1) {
      assert(isStorable(*B) && "null or misaligned element");
      Val = *B;
      return;
    }
    makeVec()->append(B, E);
  }

public:
  TinyPtrVector() = default;

  ~TinyPtrVector() {
    if (isVector())
      delete getVec();
  }

  // The copy gets a heap vector of its own; sharing the tagged word would make both destructors
  // delete the same vector.
  TinyPtrVector(const TinyPtrVector &RHS) {
    if (RHS.isVector())
      makeVec()->append(RHS.begin(), RHS.end());
    else
      Val = RHS.Val;
  }

  // Nulling the source hands over ownership of a heap vector, which would otherwise be deleted
  // twice.
  TinyPtrVector(TinyPtrVector &&RHS) : Val(RHS.Val) { RHS.Val = nullptr; }

  TinyPtrVector(std::initializer_list<EltTy> IL) {
    initFrom(IL.begin(), IL.end());
  }

  explicit TinyPtrVector(ArrayRef<EltTy> Elts) {
    initFrom(Elts.begin(), Elts.end());
  }

  TinyPtrVector &operator=(const TinyPtrVector &RHS) {
    // Self-assignment would otherwise clear the heap vector before reading the elements from it.
    if (this == &RHS)
      return *this;
    if (isVector()) {
      // Keep the heap vector: it is never turned back into one word.
      VecTy *V = getVec();
      V->clear();
      V->append(RHS.begin(), RHS.end());
      return *this;
    }
    if (RHS.isVector()) {
      Val = nullptr;
      makeVec()->append(RHS.begin(), RHS.end());
      return *this;
    }
    Val = RHS.Val;
    return *this;
  }

  TinyPtrVector &operator=(TinyPtrVector &&RHS) {
    // A self-move would otherwise delete the heap vector and then null the word, losing the
    // contents.
    if (this == &RHS)
      return *this;
    if (isVector())
      delete getVec();
    Val = RHS.Val;
    RHS.Val = nullptr;
    return *this;
  }

  operator ArrayRef<EltTy>() const { return ArrayRef<EltTy>(begin(), end()); }

  bool empty() const {
    if (isNoElement())
      return true;
    // A heap vector emptied by pop_back, clear or erase still has a non-null word, so the vector
    // itself must be asked.
    if (isVector())
      return getVec()->empty();
    return false;
  }

  unsigned size() const {
    if (isNoElement())
      return 0;
    if (isVector())
      return static_cast<unsigned>(getVec()->size());
    return 1;
  }

  iterator begin() {
    if (isVector())
      return getVec()->begin();
    // The word doubles as a one-element array. This address lies inside the container, so it stops
    // being a valid position once the elements move to the heap.
    return &Val;
  }
  iterator end() {
    if (isVector())
      return getVec()->end();
    return isNoElement() ? &Val : &Val + 1;
  }
  const_iterator begin() const {
    return const_cast<TinyPtrVector *>(this)->begin();
  }
  const_iterator end() const {
    return const_cast<TinyPtrVector *>(this)->end();
  }

  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(end());
  }
  const_reverse_iterator rend() const {
    return const_reverse_iterator(begin());
  }

  EltTy operator[](unsigned I) const {
    assert(I < size() && "index out of range");
    return begin()[I];
  }
  EltTy front() const {
    assert(!empty() && "front() on an empty vector");
    return *begin();
  }
  EltTy back() const {
    assert(!empty() && "back() on an empty vector");
    return *(end() - 1);
  }

  void push_back(EltTy NewVal) {
    assert(isStorable(NewVal) && "null or misaligned element");
    if (isNoElement()) {
      Val = NewVal;
      return;
    }
    if (isSingle()) {
      // Saved before makeVec() replaces Val with the tagged address. Pushing B onto {A} builds the
      // vector {A} here, and the shared line below makes it {A, B}.
      EltTy Old = Val;
      makeVec()->push_back(Old);
    }
    getVec()->push_back(NewVal);
  }

  void pop_back() {
    assert(!empty() && "pop_back() on an empty vector");
    if (isVector())
      getVec()->pop_back();
    else
      Val = nullptr;
  }

  void clear() {
    if (isVector())
      getVec()->clear();
    else
      Val = nullptr;
  }

  iterator erase(iterator I) {
    assert(I >= begin() && I < end() && "erasing outside the vector");
    if (isVector())
      return getVec()->erase(I);
    // With the word null, begin() and end() are both &Val, so the returned iterator is the end.
    Val = nullptr;
    return end();
  }

  iterator erase(iterator S, iterator E) {
    assert(S >= begin() && S <= E && E <= end() && "bad erase range");
    if (isVector())
      return getVec()->erase(S, E);
    if (S != E)
      Val = nullptr;
    return end();
  }

  iterator insert(iterator I, EltTy Elt) {
    assert(I >= begin() && I <= end() && "inserting outside the vector");
    // Also covers the empty container, where begin() equals end(). The position is recomputed
    // afterwards because push_back may have moved the elements to the heap.
    if (I == end()) {
      push_back(Elt);
      return end() - 1;
    }
    assert(isStorable(Elt) && "null or misaligned element");
    if (isSingle()) {
      EltTy Old = Val;
      makeVec()->push_back(Old);
      I = getVec()->begin(); // I was the only element.
    }
    return getVec()->insert(I, Elt);
  }

  /// Inserts [From, To) before I and returns the position of the first
  /// inserted element. A one-element range into an empty vector stays in
  /// the word.
  template <typename ItTy> iterator insert(iterator I, ItTy From, ItTy To) {
    assert(I >= begin() && I <= end() && "inserting outside the vector");
    if (From == To)
      return I;
    size_t Offset = static_cast<size_t>(I - begin());
    if (isNoElement()) {
      if (std::next(From) == To) {
        assert(isStorable(*From) && "null or misaligned element");
        Val = *From;
        return begin();
      }
      makeVec();
    } else if (isSingle()) {
      EltTy Old = Val;
      makeVec()->push_back(Old);
    }
    VecTy *V = getVec();
    return V->insert(V->begin() + Offset, From, To);
  }
};

} // end namespace ovra

#endif // OVRA_FOUNDATION_TINYPTRVECTOR_H
