// PointerLikeTypeTraits<T>: how a pointer-like value converts to and from
// void* and how many of its low bits are always zero. Pointer sets store
// such values as machine words; a type of another subsystem that fits in a
// word specialises this beside its own definition. Stateless.
#ifndef OVRA_FOUNDATION_POINTERLIKETYPETRAITS_H
#define OVRA_FOUNDATION_POINTERLIKETYPETRAITS_H

#include <cstddef>
#include <cstdint>

namespace ovra {

template <typename T> struct PointerLikeTypeTraits;

namespace detail {
template <std::size_t N> constexpr int constantLog2() {
  static_assert((N & (N - 1)) == 0, "alignment is a power of two");
  int Log = 0;
  for (std::size_t V = N; V > 1; V >>= 1)
    ++Log;
  return Log;
}
} // namespace detail

template <typename T> struct PointerLikeTypeTraits<T *> {
  static void *getAsVoidPointer(T *P) { return P; }
  static T *getFromVoidPointer(void *P) { return static_cast<T *>(P); }
  // Evaluated only when used, so T may stay incomplete for the rest.
  static constexpr int NumLowBitsAvailable = detail::constantLog2<alignof(T)>();
};

template <> struct PointerLikeTypeTraits<void *> {
  static void *getAsVoidPointer(void *P) { return P; }
  static void *getFromVoidPointer(void *P) { return P; }
  // No knowledge of what is pointed at; 4-byte alignment is assumed.
  static constexpr int NumLowBitsAvailable = 2;
};

template <typename T> struct PointerLikeTypeTraits<const T> {
  using NonConst = PointerLikeTypeTraits<T>;
  static const void *getAsVoidPointer(const T P) {
    return NonConst::getAsVoidPointer(P);
  }
  static T getFromVoidPointer(const void *P) {
    return NonConst::getFromVoidPointer(const_cast<void *>(P));
  }
  static constexpr int NumLowBitsAvailable = NonConst::NumLowBitsAvailable;
};

template <typename T> struct PointerLikeTypeTraits<const T *> {
  using NonConst = PointerLikeTypeTraits<T *>;
  static const void *getAsVoidPointer(const T *P) {
    return NonConst::getAsVoidPointer(const_cast<T *>(P));
  }
  static const T *getFromVoidPointer(const void *P) {
    return NonConst::getFromVoidPointer(const_cast<void *>(P));
  }
  static constexpr int NumLowBitsAvailable = NonConst::NumLowBitsAvailable;
};

template <> struct PointerLikeTypeTraits<uintptr_t> {
  static void *getAsVoidPointer(uintptr_t P) {
    return reinterpret_cast<void *>(P);
  }
  static uintptr_t getFromVoidPointer(void *P) {
    return reinterpret_cast<uintptr_t>(P);
  }
  static constexpr int NumLowBitsAvailable = 0;
};

} // namespace ovra

#endif
