//===- STLExtras.h - Small generic helpers ---------------------*- C++ -*-===//
//
// function_ref (a non-owning reference to a callable: the callable's address
// and a trampoline; it must not outlive the callable), iterator_range, and
// small range algorithms and functors used across the code. Header only.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_STLEXTRAS_H
#define OVRA_FOUNDATION_STLEXTRAS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace ovra {

template <typename Fn> class function_ref;

/// Reference to a callable that is called synchronously. Two words: the
/// callable's address and a trampoline that casts it back and calls it.
template <typename Ret, typename... Params> class function_ref<Ret(Params...)> {
  Ret (*Callback)(intptr_t Callable, Params... Ps) = nullptr;
  intptr_t Callable = 0;

  template <typename Callee>
  static Ret callback_fn(intptr_t Callable, Params... Ps) {
    return (*reinterpret_cast<Callee *>(Callable))(std::forward<Params>(Ps)...);
  }

public:
  function_ref() = default;
  function_ref(std::nullptr_t) {}

  template <typename Callee,
            typename = typename std::enable_if<!std::is_same<
                typename std::remove_cv<
                    typename std::remove_reference<Callee>::type>::type,
                function_ref>::value>::type>
  function_ref(Callee &&C)
      : Callback(callback_fn<typename std::remove_reference<Callee>::type>),
        Callable(reinterpret_cast<intptr_t>(std::addressof(C))) {}

  Ret operator()(Params... Ps) const {
    return Callback(Callable, std::forward<Params>(Ps)...);
  }

  explicit operator bool() const { return Callback != nullptr; }
};

/// A pair of iterators usable in a range-based for.
template <typename IteratorT> class iterator_range {
  IteratorT BeginIt, EndIt;

public:
  template <typename Container>
  iterator_range(Container &&C) : BeginIt(C.begin()), EndIt(C.end()) {}
  iterator_range(IteratorT BeginIt, IteratorT EndIt)
      : BeginIt(std::move(BeginIt)), EndIt(std::move(EndIt)) {}

  IteratorT begin() const { return BeginIt; }
  IteratorT end() const { return EndIt; }
  bool empty() const { return BeginIt == EndIt; }
};

template <class T> iterator_range<T> make_range(T X, T Y) {
  return iterator_range<T>(std::move(X), std::move(Y));
}
template <typename T> iterator_range<T> make_range(std::pair<T, T> P) {
  return iterator_range<T>(std::move(P.first), std::move(P.second));
}

template <typename R> auto adl_begin(R &&Range) -> decltype(std::begin(Range)) {
  return std::begin(Range);
}
template <typename R> auto adl_end(R &&Range) -> decltype(std::end(Range)) {
  return std::end(Range);
}

template <typename R> auto reverse(R &&Range) {
  return make_range(std::make_reverse_iterator(std::end(Range)),
                    std::make_reverse_iterator(std::begin(Range)));
}

/// Number of elements of a built-in array.
template <class T, std::size_t N>
constexpr inline std::size_t array_lengthof(T (&)[N]) {
  return N;
}

/// Heap-allocates a T owned by a unique pointer. The standard one itself,
/// so unqualified calls with standard-library arguments stay unambiguous.
using std::make_unique;

template <typename R, typename UnaryPredicate>
bool all_of(R &&Range, UnaryPredicate P) {
  return std::all_of(std::begin(Range), std::end(Range), P);
}
template <typename R, typename UnaryPredicate>
bool any_of(R &&Range, UnaryPredicate P) {
  return std::any_of(std::begin(Range), std::end(Range), P);
}
template <typename R, typename UnaryPredicate>
bool none_of(R &&Range, UnaryPredicate P) {
  return std::none_of(std::begin(Range), std::end(Range), P);
}
template <typename R, typename T>
auto find(R &&Range, const T &Val) -> decltype(std::begin(Range)) {
  return std::find(std::begin(Range), std::end(Range), Val);
}
template <typename R, typename UnaryPredicate>
auto find_if(R &&Range, UnaryPredicate P) -> decltype(std::begin(Range)) {
  return std::find_if(std::begin(Range), std::end(Range), P);
}
template <typename R, typename UnaryPredicate>
auto find_if_not(R &&Range, UnaryPredicate P) -> decltype(std::begin(Range)) {
  return std::find_if_not(std::begin(Range), std::end(Range), P);
}
template <typename R, typename UnaryPredicate>
auto remove_if(R &&Range, UnaryPredicate P) -> decltype(std::begin(Range)) {
  return std::remove_if(std::begin(Range), std::end(Range), P);
}
template <typename R, typename OutputIt, typename UnaryPredicate>
OutputIt copy_if(R &&Range, OutputIt Out, UnaryPredicate P) {
  return std::copy_if(std::begin(Range), std::end(Range), Out, P);
}
template <typename R, typename OutputIt>
OutputIt copy(R &&Range, OutputIt Out) {
  return std::copy(std::begin(Range), std::end(Range), Out);
}
template <typename R, typename E>
bool is_contained(R &&Range, const E &Element) {
  return std::find(std::begin(Range), std::end(Range), Element) !=
         std::end(Range);
}
template <typename R, typename E>
auto count(R &&Range, const E &Element) -> typename std::iterator_traits<
    decltype(std::begin(Range))>::difference_type {
  return std::count(std::begin(Range), std::end(Range), Element);
}
template <typename R, typename UnaryPredicate>
auto count_if(R &&Range, UnaryPredicate P) -> typename std::iterator_traits<
    decltype(std::begin(Range))>::difference_type {
  return std::count_if(std::begin(Range), std::end(Range), P);
}
template <typename R, typename T>
auto lower_bound(R &&Range, const T &Value) -> decltype(std::begin(Range)) {
  return std::lower_bound(std::begin(Range), std::end(Range), Value);
}
template <typename R, typename T, typename Compare>
auto lower_bound(R &&Range, const T &Value, Compare C)
    -> decltype(std::begin(Range)) {
  return std::lower_bound(std::begin(Range), std::end(Range), Value, C);
}
template <typename R, typename T>
auto upper_bound(R &&Range, const T &Value) -> decltype(std::begin(Range)) {
  return std::upper_bound(std::begin(Range), std::end(Range), Value);
}
template <typename R, typename Compare> void sort(R &&Range, Compare C) {
  std::sort(std::begin(Range), std::end(Range), C);
}
template <typename R> void sort(R &&Range) {
  std::sort(std::begin(Range), std::end(Range));
}
template <typename R, typename Compare> void stable_sort(R &&Range, Compare C) {
  std::stable_sort(std::begin(Range), std::end(Range), C);
}
/// Erases every element matching P from a container with erase(first, last).
template <typename Container, typename UnaryPredicate>
void erase_if(Container &C, UnaryPredicate P) {
  C.erase(std::remove_if(C.begin(), C.end(), P), C.end());
}

namespace detail {
template <typename T>
int array_pod_sort_comparator(const void *P1, const void *P2) {
  const T &L = *reinterpret_cast<const T *>(P1);
  const T &R = *reinterpret_cast<const T *>(P2);
  if (L < R)
    return -1;
  if (R < L)
    return 1;
  return 0;
}
} // namespace detail

/// Sorts plain data with qsort: small code, no template bloat per caller.
template <class IteratorTy>
inline void array_pod_sort(IteratorTy Start, IteratorTy End) {
  auto NElts = End - Start;
  if (NElts <= 1)
    return;
  using T = typename std::iterator_traits<IteratorTy>::value_type;
  std::qsort(&*Start, static_cast<size_t>(NElts), sizeof(T),
             detail::array_pod_sort_comparator<T>);
}
template <class IteratorTy, class T>
inline void array_pod_sort(IteratorTy Start, IteratorTy End,
                           int (*Compare)(const T *, const T *)) {
  auto NElts = End - Start;
  if (NElts <= 1)
    return;
  std::qsort(&*Start, static_cast<size_t>(NElts), sizeof(*Start),
             reinterpret_cast<int (*)(const void *, const void *)>(Compare));
}

/// Orders pairs by their first member.
struct less_first {
  template <typename T> bool operator()(const T &L, const T &R) const {
    return L.first < R.first;
  }
};
/// Orders pairs by their second member.
struct less_second {
  template <typename T> bool operator()(const T &L, const T &R) const {
    return L.second < R.second;
  }
};

/// Calls a function with the address of an object it has deleted.
template <typename T> struct deleter {
  void operator()(T *Ptr) { delete Ptr; }
};

/// Destroys the pointees of a range of owning raw pointers.
template <typename Container> void DeleteContainerPointers(Container &C) {
  for (auto *V : C)
    delete V;
  C.clear();
}

} // namespace ovra

#endif // OVRA_FOUNDATION_STLEXTRAS_H
