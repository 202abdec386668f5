//===- ArrayRef.h - Non-owning views of contiguous arrays ------*- C++ -*-===//
//
// ArrayRef<T> is a pointer and an element count over elements it does not
// own; MutableArrayRef<T> is the same with write access. Both must not
// outlive the array they view. Cheap to copy; pass by value.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_ARRAYREF_H
#define OVRA_FOUNDATION_ARRAYREF_H

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace ovra {

namespace detail {
// Matches containers that store their elements contiguously as T: anything
// with data() yielding a pointer convertible to const T* and a size().
template <typename C, typename T, typename = void>
struct is_contiguous_of : std::false_type {};
// Chosen only when every expression in the condition compiles and holds; otherwise substitution
// fails quietly and the false primary template applies. The pointee must equal T apart from const
// and volatile, so a container of a derived class is rejected even though its pointer converts to
// a base pointer: indexing with the base's size would land inside elements.
template <typename C, typename T>
struct is_contiguous_of<
    C, T,
    typename std::enable_if<
        std::is_convertible<decltype(std::declval<const C &>().data()),
                            const T *>::value &&
        std::is_same<
            typename std::remove_cv<typename std::remove_pointer<decltype(
                std::declval<const C &>().data())>::type>::type,
            typename std::remove_cv<T>::type>::value &&
        std::is_integral<decltype(std::declval<const C &>().size())>::value>::
        type> : std::true_type {};
} // namespace detail

// Read-only view: even the plain iterator is a const pointer. Copying it copies only the pointer
// and count. Bounds are checked by assert alone, so builds with NDEBUG perform no check.
template <typename T> class ArrayRef {
public:
  using value_type = T;
  using pointer = value_type *;
  using const_pointer = const value_type *;
  using reference = value_type &;
  using const_reference = const value_type &;
  using iterator = const_pointer;
  using const_iterator = const_pointer;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using size_type = size_t;
  using difference_type = ptrdiff_t;

private:
  const T *Data = nullptr;
  // Counted in elements, not bytes.
  size_type Length = 0;

public:
  ArrayRef() = default;
  ArrayRef(std::nullptr_t) {}
  // Keeps the address of OneElt, so that object must outlive the view.
  ArrayRef(const T &OneElt) : Data(&OneElt), Length(1) {}
  ArrayRef(const T *data, size_t length) : Data(data), Length(length) {}
  // Half-open range: end is one past the last element and must not precede begin, since a negative
  // difference would become a huge unsigned length.
  ArrayRef(const T *begin, const T *end)
      : Data(begin), Length(static_cast<size_t>(end - begin)) {}

  /// From any contiguous container of T (vectors, small vectors, arrays).
  template <typename C,
            typename = typename std::enable_if<
                !std::is_same<typename std::decay<C>::type, ArrayRef>::value &&
                detail::is_contiguous_of<C, T>::value>::type>
  ArrayRef(const C &Container)
      : Data(Container.data()), Length(static_cast<size_t>(Container.size())) {}

  // N comes from the array's type, so a string literal counts its terminator: "abc" gives a length
  // of 4.
  template <size_t N>
  constexpr ArrayRef(const T (&Arr)[N]) : Data(Arr), Length(N) {}

  // An empty list is stored as a null pointer with length 0. Otherwise the view points into the
  // list's backing array, which normally dies with the full expression, so this suits passing a
  // braced list as an argument.
  ArrayRef(const std::initializer_list<T> &Vec)
      : Data(Vec.begin() == Vec.end() ? (T *)nullptr : Vec.begin()),
        Length(Vec.size()) {}

  /// From an ArrayRef of pointers to a derived class.
  template <typename U>
  ArrayRef(
      const ArrayRef<U *> &A,
      typename std::enable_if<
          std::is_convertible<U *const *, T const *>::value>::type * = nullptr)
      : Data(A.data()), Length(A.size()) {}

  iterator begin() const { return Data; }
  iterator end() const { return Data + Length; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  bool empty() const { return Length == 0; }
  const T *data() const { return Data; }
  size_t size() const { return Length; }

  const T &front() const {
    assert(!empty());
    return Data[0];
  }
  const T &back() const {
    assert(!empty());
    return Data[Length - 1];
  }

  // Compares elements with ==, not addresses, so two empty views are equal whatever they point at.
  bool equals(ArrayRef RHS) const {
    if (Length != RHS.Length)
      return false;
    // The three-iterator form reads as many elements from RHS as this view holds, hence the length
    // check first.
    return std::equal(begin(), end(), RHS.begin());
  }

  /// Elements [N, N + M). REQUIRES: N + M <= size().
  ArrayRef<T> slice(size_t N, size_t M) const {
    // With size 5, slice(2, 3) views elements 2, 3 and 4. M may be 0, giving an empty view.
    assert(N + M <= size() && "Invalid specifier");
    return ArrayRef<T>(data() + N, M);
  }
  /// Elements from N on. REQUIRES: N <= size().
  ArrayRef<T> slice(size_t N) const { return slice(N, size() - N); }

  ArrayRef<T> drop_front(size_t N = 1) const {
    assert(size() >= N && "Dropping more elements than exist");
    return slice(N, size() - N);
  }
  ArrayRef<T> drop_back(size_t N = 1) const {
    assert(size() >= N && "Dropping more elements than exist");
    return slice(0, size() - N);
  }
  // Clamps instead of asserting: asking for more than exists returns the whole view. With size 5,
  // take_front(2) drops the last 3.
  ArrayRef<T> take_front(size_t N = 1) const {
    if (N >= size())
      return *this;
    return drop_back(size() - N);
  }
  ArrayRef<T> take_back(size_t N = 1) const {
    if (N >= size())
      return *this;
    // With size 5 and N = 2 this is drop_front(3), leaving elements 3 and 4. The early return
    // above keeps the subtraction from wrapping.
    return drop_front(size() - N);
  }

  const T &operator[](size_t Index) const {
    assert(Index < Length && "Invalid index!");
    return Data[Index];
  }

  // Copies the elements, so the result stays valid after the viewed array is gone.
  std::vector<T> vec() const { return std::vector<T>(Data, Data + Length); }
  operator std::vector<T>() const { return vec(); }
};

// Adds no fields: the pointer lives in the base as const T*. The accessors here hide the base's
// rather than override them, so access through an ArrayRef is read-only again.
template <typename T> class MutableArrayRef : public ArrayRef<T> {
public:
  using iterator = T *;
  using reverse_iterator = std::reverse_iterator<iterator>;

  MutableArrayRef() = default;
  MutableArrayRef(std::nullptr_t) {}
  MutableArrayRef(T &OneElt) : ArrayRef<T>(OneElt) {}
  MutableArrayRef(T *data, size_t length) : ArrayRef<T>(data, length) {}
  MutableArrayRef(T *begin, T *end) : ArrayRef<T>(begin, end) {}
  // Requires data() to yield exactly T*, which shuts out const containers.
  template <
      typename C,
      typename = typename std::enable_if<
          !std::is_same<typename std::decay<C>::type, MutableArrayRef>::value &&
          std::is_same<decltype(std::declval<C &>().data()), T *>::value>::type>
  MutableArrayRef(C &Container)
      : ArrayRef<T>(Container.data(), static_cast<size_t>(Container.size())) {}
  template <size_t N>
  constexpr MutableArrayRef(T (&Arr)[N]) : ArrayRef<T>(Arr) {}

  // The cast restores write access that the constructors required on the way in. Constness is
  // shallow: a const view still hands out writable elements.
  T *data() const { return const_cast<T *>(ArrayRef<T>::data()); }
  iterator begin() const { return data(); }
  iterator end() const { return data() + this->size(); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  T &front() const {
    assert(!this->empty());
    return data()[0];
  }
  T &back() const {
    assert(!this->empty());
    return data()[this->size() - 1];
  }

  // Redeclared so that slicing keeps write access; the base version would return an ArrayRef.
  MutableArrayRef<T> slice(size_t N, size_t M) const {
    assert(N + M <= this->size() && "Invalid specifier");
    return MutableArrayRef<T>(this->data() + N, M);
  }
  MutableArrayRef<T> slice(size_t N) const {
    return slice(N, this->size() - N);
  }
  MutableArrayRef<T> drop_front(size_t N = 1) const {
    assert(this->size() >= N && "Dropping more elements than exist");
    return slice(N, this->size() - N);
  }
  MutableArrayRef<T> drop_back(size_t N = 1) const {
    assert(this->size() >= N && "Dropping more elements than exist");
    return slice(0, this->size() - N);
  }
  MutableArrayRef<T> take_front(size_t N = 1) const {
    if (N >= this->size())
      return *this;
    return drop_back(this->size() - N);
  }
  MutableArrayRef<T> take_back(size_t N = 1) const {
    if (N >= this->size())
      return *this;
    return drop_front(this->size() - N);
  }

  T &operator[](size_t Index) const {
    assert(Index < this->size() && "Invalid index!");
    return data()[Index];
  }
};

template <typename T> ArrayRef<T> makeArrayRef(const T &OneElt) {
  return OneElt;
}
template <typename T> ArrayRef<T> makeArrayRef(const T *data, size_t length) {
  return ArrayRef<T>(data, length);
}
template <typename T> ArrayRef<T> makeArrayRef(const T *begin, const T *end) {
  return ArrayRef<T>(begin, end);
}
// More specialized than the single-element overload, so a vector yields a view of its elements,
// not a one-element view of the vector itself.
template <typename T> ArrayRef<T> makeArrayRef(const std::vector<T> &Vec) {
  return Vec;
}
template <typename T, size_t N> ArrayRef<T> makeArrayRef(const T (&Arr)[N]) {
  return ArrayRef<T>(Arr);
}
template <typename T> ArrayRef<T> makeArrayRef(const ArrayRef<T> &Vec) {
  return Vec;
}
template <typename T>
MutableArrayRef<T> makeMutableArrayRef(T *data, size_t length) {
  return MutableArrayRef<T>(data, length);
}

// T is deduced from both operands without implicit conversions, so a vector must be wrapped in an
// ArrayRef before comparing.
template <typename T> inline bool operator==(ArrayRef<T> LHS, ArrayRef<T> RHS) {
  return LHS.equals(RHS);
}
template <typename T> inline bool operator!=(ArrayRef<T> LHS, ArrayRef<T> RHS) {
  return !(LHS == RHS);
}

} // namespace ovra

#endif // OVRA_FOUNDATION_ARRAYREF_H
