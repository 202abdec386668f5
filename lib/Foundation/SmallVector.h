// SmallVector: a vector whose first N elements live inside the object and
// which moves to a malloc'ed heap block when it grows past them.
// The vector owns its elements and its heap block; SmallVectorImpl<T> is the
// size-independent view through which functions fill any vector of T.
// Iterators and references are invalidated by any growth.
#ifndef OVRA_FOUNDATION_SMALLVECTOR_H
#define OVRA_FOUNDATION_SMALLVECTOR_H

#include "Foundation/MathExtras.h"
#include "Foundation/MemAlloc.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ovra {

// The untyped core: three pointers, sizes are byte differences.
class SmallVectorBase {
protected:
  void *BeginX, *EndX, *CapacityX;

  SmallVectorBase(void *FirstEl, size_t TotalCapacity)
      : BeginX(FirstEl), EndX(FirstEl),
        CapacityX(static_cast<char *>(FirstEl) + TotalCapacity) {}

  // Growth of trivially copyable elements: at least doubles the byte
  // capacity (2c + element size) and reaches MinSizeInBytes.
  void grow_pod(void *FirstEl, size_t MinSizeInBytes, size_t TSize);

  // Heap block for element-wise growth; never returns null.
  static void *mallocForGrow(size_t Bytes);

public:
  size_t size_in_bytes() const {
    return size_t(static_cast<char *>(EndX) - static_cast<char *>(BeginX));
  }
  size_t capacity_in_bytes() const {
    return size_t(static_cast<char *>(CapacityX) - static_cast<char *>(BeginX));
  }
  bool empty() const { return BeginX == EndX; }
};

// Where the first inline element sits relative to the start of the object,
// whatever N is: SmallVector<T, N> puts its storage right after the base.
template <typename T> struct SmallVectorAlignmentAndSize {
  alignas(SmallVectorBase) char Base[sizeof(SmallVectorBase)];
  alignas(T) char FirstEl[sizeof(T)];
};

// Element access shared by the trivially and non-trivially copyable forms.
template <typename T> class SmallVectorTemplateCommon : public SmallVectorBase {
  static_assert(alignof(T) <= alignof(std::max_align_t),
                "heap storage comes from malloc, which gives no more");

  void *getFirstEl() const {
    return const_cast<void *>(reinterpret_cast<const void *>(
        reinterpret_cast<const char *>(this) +
        offsetof(SmallVectorAlignmentAndSize<T>, FirstEl)));
  }

protected:
  explicit SmallVectorTemplateCommon(size_t InlineCount)
      : SmallVectorBase(getFirstEl(), InlineCount * sizeof(T)) {}

  void grow_pod(size_t MinSizeInBytes, size_t TSize) {
    SmallVectorBase::grow_pod(getFirstEl(), MinSizeInBytes, TSize);
  }

  // True exactly while the elements are in the inline storage.
  bool isSmall() const { return BeginX == getFirstEl(); }

  // Empty with zero capacity at the inline address, which is never freed.
  void resetToSmall() { BeginX = EndX = CapacityX = getFirstEl(); }

  void setEnd(T *P) { this->EndX = P; }

  bool isReferenceToStorage(const void *V) const {
    std::uintptr_t P = reinterpret_cast<std::uintptr_t>(V);
    return P >= reinterpret_cast<std::uintptr_t>(BeginX) &&
           P < reinterpret_cast<std::uintptr_t>(EndX);
  }

public:
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using value_type = T;
  using iterator = T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reference = T &;
  using const_reference = const T &;
  using pointer = T *;
  using const_pointer = const T *;

  iterator begin() { return static_cast<iterator>(BeginX); }
  const_iterator begin() const { return static_cast<const_iterator>(BeginX); }
  iterator end() { return static_cast<iterator>(EndX); }
  const_iterator end() const { return static_cast<const_iterator>(EndX); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(end());
  }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const {
    return const_reverse_iterator(begin());
  }

  size_type size() const { return size_type(end() - begin()); }
  size_type max_size() const { return size_type(-1) / sizeof(T); }
  size_t capacity() const {
    return size_t(static_cast<const T *>(CapacityX) - begin());
  }

  pointer data() { return begin(); }
  const_pointer data() const { return begin(); }

  // REQUIRES: idx < size().
  reference operator[](size_type idx) {
    assert(idx < size());
    return begin()[idx];
  }
  const_reference operator[](size_type idx) const {
    assert(idx < size());
    return begin()[idx];
  }

  reference front() {
    assert(!empty());
    return begin()[0];
  }
  const_reference front() const {
    assert(!empty());
    return begin()[0];
  }
  reference back() {
    assert(!empty());
    return end()[-1];
  }
  const_reference back() const {
    assert(!empty());
    return end()[-1];
  }
};

namespace detail {

template <typename It>
using IfInputIterator = std::enable_if_t<
    std::is_convertible<typename std::iterator_traits<It>::iterator_category,
                        std::input_iterator_tag>::value>;

template <typename It>
constexpr bool IsForwardIterator =
    std::is_convertible<typename std::iterator_traits<It>::iterator_category,
                        std::forward_iterator_tag>::value;
} // namespace detail

// Operations for elements that are not trivially copyable: they are moved,
// copied and destroyed one by one.
template <typename T, bool = std::is_trivially_copyable<T>::value>
class SmallVectorTemplateBase : public SmallVectorTemplateCommon<T> {
protected:
  explicit SmallVectorTemplateBase(size_t InlineCount)
      : SmallVectorTemplateCommon<T>(InlineCount) {}

  // Destroys [S, E) from the last element to the first.
  static void destroy_range(T *S, T *E) {
    while (S != E) {
      --E;
      E->~T();
    }
  }

  template <typename It1, typename It2>
  static void uninitialized_move(It1 I, It1 E, It2 Dest) {
    std::uninitialized_copy(std::make_move_iterator(I),
                            std::make_move_iterator(E), Dest);
  }

  template <typename It1, typename It2>
  static void uninitialized_copy(It1 I, It1 E, It2 Dest) {
    std::uninitialized_copy(I, E, Dest);
  }

  // New capacity: least power of two above capacity + 2, or MinSize.
  T *mallocForGrow(size_t MinSize, size_t &NewCapacity) {
    NewCapacity = size_t(NextPowerOf2(this->capacity() + 2));
    if (NewCapacity < MinSize)
      NewCapacity = MinSize;
    if (NewCapacity == 0 || NewCapacity > this->max_size())
      NewCapacity = this->max_size();
    return static_cast<T *>(
        SmallVectorBase::mallocForGrow(NewCapacity * sizeof(T)));
  }

  void moveElementsForGrow(T *NewElts) {
    this->uninitialized_move(this->begin(), this->end(), NewElts);
    destroy_range(this->begin(), this->end());
  }

  void takeAllocationForGrow(T *NewElts, size_t NewCapacity) {
    size_t CurSize = this->size();
    if (!this->isSmall())
      std::free(this->begin());
    this->BeginX = NewElts;
    this->EndX = NewElts + CurSize;
    this->CapacityX = NewElts + NewCapacity;
  }

  // Returns where Elt is after making room for N more elements; Elt may
  // refer to an element of this vector.
  const T *reserveForParamAndGetAddress(const T &Elt, size_t N = 1) {
    size_t NewSize = this->size() + N;
    if (NewSize <= this->capacity())
      return &Elt;
    bool InStorage = this->isReferenceToStorage(&Elt);
    size_t Index = InStorage ? size_t(&Elt - this->begin()) : 0;
    grow(NewSize);
    return InStorage ? this->begin() + Index : &Elt;
  }
  T *reserveForParamAndGetAddress(T &Elt, size_t N = 1) {
    return const_cast<T *>(
        reserveForParamAndGetAddress(static_cast<const T &>(Elt), N));
  }

  // The new element is built before the old ones move, so the arguments
  // may refer into this vector.
  template <typename... ArgTypes> T &growAndEmplaceBack(ArgTypes &&... Args) {
    size_t NewCapacity;
    T *NewElts = mallocForGrow(0, NewCapacity);
    ::new (static_cast<void *>(NewElts + this->size()))
        T(std::forward<ArgTypes>(Args)...);
    moveElementsForGrow(NewElts);
    takeAllocationForGrow(NewElts, NewCapacity);
    this->setEnd(this->end() + 1);
    return this->back();
  }

public:
  // Element-wise growth to at least MinSize elements.
  void grow(size_t MinSize = 0) {
    size_t NewCapacity;
    T *NewElts = mallocForGrow(MinSize, NewCapacity);
    moveElementsForGrow(NewElts);
    takeAllocationForGrow(NewElts, NewCapacity);
  }

  void push_back(const T &Elt) {
    if (this->EndX >= this->CapacityX) {
      growAndEmplaceBack(Elt);
      return;
    }
    ::new (static_cast<void *>(this->end())) T(Elt);
    this->setEnd(this->end() + 1);
  }

  void push_back(T &&Elt) {
    if (this->EndX >= this->CapacityX) {
      growAndEmplaceBack(std::move(Elt));
      return;
    }
    ::new (static_cast<void *>(this->end())) T(std::move(Elt));
    this->setEnd(this->end() + 1);
  }

  template <typename... ArgTypes> T &emplace_back(ArgTypes &&... Args) {
    if (this->EndX >= this->CapacityX)
      return growAndEmplaceBack(std::forward<ArgTypes>(Args)...);
    ::new (static_cast<void *>(this->end())) T(std::forward<ArgTypes>(Args)...);
    this->setEnd(this->end() + 1);
    return this->back();
  }

  void pop_back() {
    assert(!this->empty());
    this->setEnd(this->end() - 1);
    this->end()->~T();
  }
};

// Operations for trivially copyable elements: byte copies, no destructors,
// and growth through grow_pod.
template <typename T>
class SmallVectorTemplateBase<T, true> : public SmallVectorTemplateCommon<T> {
protected:
  explicit SmallVectorTemplateBase(size_t InlineCount)
      : SmallVectorTemplateCommon<T>(InlineCount) {}

  static void destroy_range(T *, T *) {}

  template <typename It1, typename It2>
  static void uninitialized_move(It1 I, It1 E, It2 Dest) {
    uninitialized_copy(I, E, Dest);
  }

  template <typename It1, typename It2>
  static void uninitialized_copy(It1 I, It1 E, It2 Dest) {
    std::uninitialized_copy(I, E, Dest);
  }

  // Same element type on both sides: one memcpy (never with a null source).
  template <typename T1, typename T2>
  static void uninitialized_copy(
      T1 *I, T1 *E, T2 *Dest,
      std::enable_if_t<std::is_same<std::remove_const_t<T1>, T2>::value> * =
          nullptr) {
    if (I != E)
      std::memcpy(reinterpret_cast<void *>(Dest), I, (E - I) * sizeof(T));
  }

  const T *reserveForParamAndGetAddress(const T &Elt, size_t N = 1) {
    size_t NewSize = this->size() + N;
    if (NewSize <= this->capacity())
      return &Elt;
    bool InStorage = this->isReferenceToStorage(&Elt);
    size_t Index = InStorage ? size_t(&Elt - this->begin()) : 0;
    // A single addition asks grow_pod for minimum 0, a wider one for the
    // new size.
    grow(N == 1 ? 0 : NewSize);
    return InStorage ? this->begin() + Index : &Elt;
  }
  T *reserveForParamAndGetAddress(T &Elt, size_t N = 1) {
    return const_cast<T *>(
        reserveForParamAndGetAddress(static_cast<const T &>(Elt), N));
  }

public:
  void grow(size_t MinSize = 0) {
    this->grow_pod(MinSize * sizeof(T), sizeof(T));
  }

  void push_back(const T &Elt) {
    const T *EltPtr = reserveForParamAndGetAddress(Elt);
    std::memcpy(reinterpret_cast<void *>(this->end()), EltPtr, sizeof(T));
    this->setEnd(this->end() + 1);
  }

  template <typename... ArgTypes> T &emplace_back(ArgTypes &&... Args) {
    if (this->EndX >= this->CapacityX) {
      push_back(T(std::forward<ArgTypes>(Args)...));
      return this->back();
    }
    ::new (static_cast<void *>(this->end())) T(std::forward<ArgTypes>(Args)...);
    this->setEnd(this->end() + 1);
    return this->back();
  }

  void pop_back() {
    assert(!this->empty());
    this->setEnd(this->end() - 1);
  }
};

// The operations that do not depend on the inline size N.
template <typename T>
class SmallVectorImpl : public SmallVectorTemplateBase<T> {
  using SuperClass = SmallVectorTemplateBase<T>;

public:
  using iterator = typename SuperClass::iterator;
  using const_iterator = typename SuperClass::const_iterator;
  using reference = typename SuperClass::reference;
  using size_type = typename SuperClass::size_type;

protected:
  explicit SmallVectorImpl(unsigned N) : SuperClass(N) {}

  ~SmallVectorImpl() {
    this->destroy_range(this->begin(), this->end());
    if (!this->isSmall())
      std::free(this->begin());
  }

public:
  // Not copyable through the base: that would slice off the inline storage.
  SmallVectorImpl(const SmallVectorImpl &) = delete;

  void clear() {
    this->destroy_range(this->begin(), this->end());
    this->EndX = this->BeginX;
  }

  // Drops the elements past N. REQUIRES: N <= size().
  void truncate(size_type N) {
    assert(N <= this->size());
    this->destroy_range(this->begin() + N, this->end());
    this->setEnd(this->begin() + N);
  }

  // New elements are value-initialised (zero for plain types).
  void resize(size_type N) {
    if (N < this->size()) {
      truncate(N);
    } else if (N > this->size()) {
      reserve(N);
      for (auto I = this->end(), E = this->begin() + N; I != E; ++I)
        ::new (static_cast<void *>(I)) T();
      this->setEnd(this->begin() + N);
    }
  }

  void resize(size_type N, const T &NV) {
    if (N == this->size())
      return;
    if (N < this->size()) {
      truncate(N);
      return;
    }
    append(N - this->size(), NV);
  }

  void reserve(size_type N) {
    if (this->capacity() < N)
      this->grow(N);
  }

  T pop_back_val() {
    T Result = std::move(this->back());
    this->pop_back();
    return Result;
  }

  void swap(SmallVectorImpl &RHS);

  // Appends [in_start, in_end): counted first for forward ranges, so the
  // vector grows at most once.
  template <typename in_iter, typename = detail::IfInputIterator<in_iter>>
  void append(in_iter in_start, in_iter in_end) {
    if constexpr (!detail::IsForwardIterator<in_iter>) {
      for (; in_start != in_end; ++in_start)
        this->emplace_back(*in_start);
    } else {
      size_type NumInputs = size_type(std::distance(in_start, in_end));
      if (NumInputs > this->capacity() - this->size())
        this->grow(this->size() + NumInputs);
      this->uninitialized_copy(in_start, in_end, this->end());
      this->setEnd(this->end() + NumInputs);
    }
  }

  // Appends NumInputs copies of Elt, which may be an element of this vector.
  void append(size_type NumInputs, const T &Elt) {
    const T *EltPtr = this->reserveForParamAndGetAddress(Elt, NumInputs);
    std::uninitialized_fill_n(this->end(), NumInputs, *EltPtr);
    this->setEnd(this->end() + NumInputs);
  }

  void append(std::initializer_list<T> IL) { append(IL.begin(), IL.end()); }

  void assign(size_type NumElts, const T &Elt) {
    if (this->isReferenceToStorage(&Elt)) {
      T Copy(Elt);
      assign(NumElts, Copy);
      return;
    }
    clear();
    append(NumElts, Elt);
  }

  template <typename in_iter, typename = detail::IfInputIterator<in_iter>>
  void assign(in_iter in_start, in_iter in_end) {
    clear();
    append(in_start, in_end);
  }

  void assign(std::initializer_list<T> IL) {
    clear();
    append(IL);
  }

  // REQUIRES: I is a valid dereferenceable position.
  iterator erase(const_iterator CI) {
    iterator I = const_cast<iterator>(CI);
    assert(I >= this->begin() && I < this->end());
    std::move(I + 1, this->end(), I);
    this->pop_back();
    return I;
  }

  iterator erase(const_iterator CS, const_iterator CE) {
    iterator S = const_cast<iterator>(CS);
    iterator E = const_cast<iterator>(CE);
    assert(S >= this->begin() && S <= E && E <= this->end());
    // An empty range would move the tail onto itself.
    if (S == E)
      return S;
    iterator NewEnd = std::move(E, this->end(), S);
    this->destroy_range(NewEnd, this->end());
    this->setEnd(NewEnd);
    return S;
  }

private:
  template <typename ArgType>
  iterator insert_one_impl(iterator I, ArgType &&Elt) {
    using EltTy = std::remove_reference_t<ArgType>;
    if (I == this->end()) {
      this->push_back(std::forward<ArgType>(Elt));
      return this->end() - 1;
    }
    assert(I >= this->begin() && I <= this->end());
    size_t Index = size_t(I - this->begin());
    EltTy *EltPtr = this->reserveForParamAndGetAddress(Elt);
    I = this->begin() + Index;

    ::new (static_cast<void *>(this->end())) T(std::move(this->back()));
    std::move_backward(I, this->end() - 1, this->end());
    this->setEnd(this->end() + 1);

    // The shift moved Elt one slot up when it lives in the moved tail.
    if (this->isReferenceToStorage(EltPtr) && EltPtr >= I)
      ++EltPtr;
    *I = std::forward<ArgType>(*EltPtr);
    return I;
  }

public:
  iterator insert(iterator I, T &&Elt) {
    return insert_one_impl(I, std::move(Elt));
  }
  iterator insert(iterator I, const T &Elt) { return insert_one_impl(I, Elt); }

  iterator insert(iterator I, size_type NumToInsert, const T &Elt) {
    size_t InsertElt = size_t(I - this->begin());
    if (I == this->end()) {
      append(NumToInsert, Elt);
      return this->begin() + InsertElt;
    }
    assert(I >= this->begin() && I <= this->end());
    // Nothing to insert; shifting by zero would move elements onto
    // themselves.
    if (NumToInsert == 0)
      return I;
    const T *EltPtr = this->reserveForParamAndGetAddress(Elt, NumToInsert);
    I = this->begin() + InsertElt;

    if (size_t(this->end() - I) >= NumToInsert) {
      T *OldEnd = this->end();
      append(std::move_iterator<iterator>(this->end() - NumToInsert),
             std::move_iterator<iterator>(this->end()));
      std::move_backward(I, OldEnd - NumToInsert, OldEnd);
      if (this->isReferenceToStorage(EltPtr) && EltPtr >= I)
        EltPtr += NumToInsert;
      std::fill_n(I, NumToInsert, *EltPtr);
      return I;
    }

    T *OldEnd = this->end();
    this->setEnd(this->end() + NumToInsert);
    size_t NumOverwritten = size_t(OldEnd - I);
    this->uninitialized_move(I, OldEnd, this->end() - NumOverwritten);
    if (this->isReferenceToStorage(EltPtr) && EltPtr >= I)
      EltPtr += NumToInsert;
    std::fill_n(I, NumOverwritten, *EltPtr);
    std::uninitialized_fill_n(OldEnd, NumToInsert - NumOverwritten, *EltPtr);
    return I;
  }

  // Inserts [From, To) before I and returns the position of the first
  // inserted element. REQUIRES: the range is not part of this vector.
  template <typename ItTy, typename = detail::IfInputIterator<ItTy>>
  iterator insert(iterator I, ItTy From, ItTy To) {
    size_t InsertElt = size_t(I - this->begin());
    if (I == this->end()) {
      append(From, To);
      return this->begin() + InsertElt;
    }
    assert(I >= this->begin() && I <= this->end());

    if constexpr (!detail::IsForwardIterator<ItTy>) {
      // A single-pass range cannot be counted: append, then rotate it in.
      size_t OldSize = this->size();
      append(From, To);
      std::rotate(this->begin() + InsertElt, this->begin() + OldSize,
                  this->end());
      return this->begin() + InsertElt;
    } else {
      size_t NumToInsert = size_t(std::distance(From, To));
      if (NumToInsert == 0)
        return I;
      reserve(this->size() + NumToInsert);
      I = this->begin() + InsertElt;

      if (size_t(this->end() - I) >= NumToInsert) {
        T *OldEnd = this->end();
        append(std::move_iterator<iterator>(this->end() - NumToInsert),
               std::move_iterator<iterator>(this->end()));
        std::move_backward(I, OldEnd - NumToInsert, OldEnd);
        std::copy(From, To, I);
        return I;
      }

      T *OldEnd = this->end();
      this->setEnd(this->end() + NumToInsert);
      size_t NumOverwritten = size_t(OldEnd - I);
      this->uninitialized_move(I, OldEnd, this->end() - NumOverwritten);
      for (T *J = I; NumOverwritten > 0; --NumOverwritten) {
        *J = *From;
        ++J;
        ++From;
      }
      this->uninitialized_copy(From, To, OldEnd);
      return I;
    }
  }

  iterator insert(iterator I, std::initializer_list<T> IL) {
    return insert(I, IL.begin(), IL.end());
  }

  template <typename... ArgTypes>
  iterator emplace(iterator I, ArgTypes &&... Args) {
    if (I == this->end()) {
      this->emplace_back(std::forward<ArgTypes>(Args)...);
      return this->end() - 1;
    }
    return insert(I, T(std::forward<ArgTypes>(Args)...));
  }

  SmallVectorImpl &operator=(const SmallVectorImpl &RHS);
  SmallVectorImpl &operator=(SmallVectorImpl &&RHS);

private:
  // The element-wise part of copy (const VecT) and move assignment.
  template <bool Move, typename VecT> void assignElements(VecT &RHS);

public:
  bool operator==(const SmallVectorImpl &RHS) const {
    if (this->size() != RHS.size())
      return false;
    return std::equal(this->begin(), this->end(), RHS.begin());
  }
  bool operator!=(const SmallVectorImpl &RHS) const { return !(*this == RHS); }

  bool operator<(const SmallVectorImpl &RHS) const {
    return std::lexicographical_compare(this->begin(), this->end(), RHS.begin(),
                                        RHS.end());
  }

  // Sets the size without constructing anything.
  // REQUIRES: N <= capacity(); for N > size() the caller has written the
  // new elements (plain types only).
  void set_size(size_type N) {
    assert(N <= this->capacity());
    this->setEnd(this->begin() + N);
  }
};

template <typename T> void SmallVectorImpl<T>::swap(SmallVectorImpl<T> &RHS) {
  if (this == &RHS)
    return;

  // Two heap vectors exchange their pointers.
  if (!this->isSmall() && !RHS.isSmall()) {
    std::swap(this->BeginX, RHS.BeginX);
    std::swap(this->EndX, RHS.EndX);
    std::swap(this->CapacityX, RHS.CapacityX);
    return;
  }
  if (RHS.size() > this->capacity())
    this->grow(RHS.size());
  if (this->size() > RHS.capacity())
    RHS.grow(this->size());

  size_t NumShared = std::min(this->size(), RHS.size());
  for (size_type i = 0; i != NumShared; ++i)
    std::swap((*this)[i], RHS[i]);

  // The longer vector hands its extra elements to the shorter one.
  auto MoveTail = [NumShared](SmallVectorImpl &From, SmallVectorImpl &To) {
    size_t EltDiff = From.size() - NumShared;
    // Moved rather than copied: the originals are destroyed right after.
    From.uninitialized_move(From.begin() + NumShared, From.end(), To.end());
    To.setEnd(To.end() + EltDiff);
    From.destroy_range(From.begin() + NumShared, From.end());
    From.setEnd(From.begin() + NumShared);
  };
  if (this->size() > RHS.size())
    MoveTail(*this, RHS);
  else if (RHS.size() > this->size())
    MoveTail(RHS, *this);
}

template <typename T>
template <bool Move, typename VecT>
inline void SmallVectorImpl<T>::assignElements(VecT &RHS) {
  // Onto elements already constructed, by copy or by move.
  auto AssignRange = [](auto From, auto To, iterator Dest) {
    if constexpr (Move)
      return std::move(From, To, Dest);
    else
      return std::copy(From, To, Dest);
  };

  size_t RHSSize = RHS.size();
  size_t CurSize = this->size();
  // Enough constructed elements: assign onto them, destroy the rest.
  if (CurSize >= RHSSize) {
    iterator NewEnd = this->begin();
    if (RHSSize)
      NewEnd = AssignRange(RHS.begin(), RHS.end(), NewEnd);
    this->destroy_range(NewEnd, this->end());
    this->setEnd(NewEnd);
    return;
  }

  // Destroy before growing so that nothing is moved only to be overwritten.
  if (this->capacity() < RHSSize) {
    this->destroy_range(this->begin(), this->end());
    this->setEnd(this->begin());
    CurSize = 0;
    this->grow(RHSSize);
  } else if (CurSize) {
    AssignRange(RHS.begin(), RHS.begin() + CurSize, this->begin());
  }

  if constexpr (Move)
    this->uninitialized_move(RHS.begin() + CurSize, RHS.end(),
                             this->begin() + CurSize);
  else
    this->uninitialized_copy(RHS.begin() + CurSize, RHS.end(),
                             this->begin() + CurSize);
  this->setEnd(this->begin() + RHSSize);
}

template <typename T>
SmallVectorImpl<T> &SmallVectorImpl<T>::
operator=(const SmallVectorImpl<T> &RHS) {
  if (this != &RHS)
    assignElements<false>(RHS);
  return *this;
}

template <typename T>
SmallVectorImpl<T> &SmallVectorImpl<T>::operator=(SmallVectorImpl<T> &&RHS) {
  if (this == &RHS)
    return *this;

  // A heap source is taken over whole; it is left empty with no capacity.
  if (!RHS.isSmall()) {
    this->destroy_range(this->begin(), this->end());
    if (!this->isSmall())
      std::free(this->begin());
    this->BeginX = RHS.BeginX;
    this->EndX = RHS.EndX;
    this->CapacityX = RHS.CapacityX;
    RHS.resetToSmall();
    return *this;
  }

  assignElements<true>(RHS);
  RHS.clear();
  return *this;
}

// The inline storage, placed right after the base.
template <typename T, unsigned N> struct SmallVectorStorage {
  alignas(T) char InlineElts[N * sizeof(T)];
};
template <typename T> struct alignas(T) SmallVectorStorage<T, 0> {};

// A vector of T with room for N elements inside the object.
template <typename T, unsigned N>
class SmallVector : public SmallVectorImpl<T>, SmallVectorStorage<T, N> {
public:
  SmallVector() : SmallVectorImpl<T>(N) {}

  ~SmallVector() {
    // Destroy while the inline storage is still part of a live object.
    this->destroy_range(this->begin(), this->end());
    this->setEnd(this->begin());
  }

  explicit SmallVector(size_t Size, const T &Value = T())
      : SmallVectorImpl<T>(N) {
    this->assign(Size, Value);
  }

  template <typename ItTy, typename = detail::IfInputIterator<ItTy>>
  SmallVector(ItTy S, ItTy E) : SmallVectorImpl<T>(N) {
    this->append(S, E);
  }

  SmallVector(std::initializer_list<T> IL) : SmallVectorImpl<T>(N) {
    this->assign(IL);
  }

  SmallVector(const SmallVector &RHS) : SmallVectorImpl<T>(N) {
    if (!RHS.empty())
      SmallVectorImpl<T>::operator=(RHS);
  }

  SmallVector(SmallVector &&RHS) : SmallVectorImpl<T>(N) {
    if (!RHS.empty())
      SmallVectorImpl<T>::operator=(std::move(RHS));
  }

  SmallVector(SmallVectorImpl<T> &&RHS) : SmallVectorImpl<T>(N) {
    if (!RHS.empty())
      SmallVectorImpl<T>::operator=(std::move(RHS));
  }

  SmallVector &operator=(const SmallVector &RHS) {
    SmallVectorImpl<T>::operator=(RHS);
    return *this;
  }

  SmallVector &operator=(SmallVector &&RHS) {
    SmallVectorImpl<T>::operator=(std::move(RHS));
    return *this;
  }

  SmallVector &operator=(const SmallVectorImpl<T> &RHS) {
    SmallVectorImpl<T>::operator=(RHS);
    return *this;
  }

  SmallVector &operator=(SmallVectorImpl<T> &&RHS) {
    SmallVectorImpl<T>::operator=(std::move(RHS));
    return *this;
  }

  SmallVector &operator=(std::initializer_list<T> IL) {
    this->assign(IL);
    return *this;
  }
};

template <typename T, unsigned N>
inline size_t capacity_in_bytes(const SmallVector<T, N> &X) {
  return X.capacity_in_bytes();
}

template <typename T>
inline void swap(SmallVectorImpl<T> &LHS, SmallVectorImpl<T> &RHS) {
  LHS.swap(RHS);
}
template <typename T, unsigned N>
inline void swap(SmallVector<T, N> &LHS, SmallVector<T, N> &RHS) {
  LHS.swap(RHS);
}

} // namespace ovra

#endif
