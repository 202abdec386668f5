//===- DenseMapInfo.h - Key traits for dense maps and sets -----*- C++ -*-===//
//
// DenseMapInfo<K> tells DenseMap and DenseSet how to hash and compare a key
// kind and which two values of it are reserved as the empty and tombstone
// markers. Stateless; owns nothing. Specialise it beside a key type of your
// own; PointerKeyInfo and IntegerKeyInfo are bases for the common shapes.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_DENSEMAPINFO_H
#define OVRA_FOUNDATION_DENSEMAPINFO_H

#include "Foundation/Hashing.h"
#include "Foundation/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace ovra {

namespace detail {

/// Mixes two 32-bit hashes into one. The inputs are widened as unsigned
/// values, so a hash with bit 31 set never smears ones into the high word.
inline unsigned combineHashValue(unsigned A, unsigned B) {
  uint64_t Key = (static_cast<uint64_t>(A) << 32) | static_cast<uint64_t>(B);
  Key += ~(Key << 32);
  Key ^= (Key >> 22);
  Key += ~(Key << 13);
  Key ^= (Key >> 8);
  Key += (Key << 3);
  Key ^= (Key >> 15);
  Key += ~(Key << 27);
  Key ^= (Key >> 31);
  return static_cast<unsigned>(Key);
}

} // end namespace detail

template <typename T> struct DenseMapInfo {
  // Only the specialisations below, and those beside their key types, exist.
  static_assert(sizeof(T) == 0, "no DenseMapInfo for this key type");
};

/// Keys that are pointers whose LowBits lowest bits are always clear for real
/// objects: the markers are -1 and -2 shifted past those bits, so that they
/// are never the address of a live object (-8/-16 for 8-byte alignment).
template <typename PtrT, unsigned LowBits> struct PointerKeyInfo {
  static_assert(std::is_pointer<PtrT>::value, "PointerKeyInfo needs a pointer");
  static_assert(LowBits < 32, "too many low bits");

  static PtrT getEmptyKey() {
    return reinterpret_cast<PtrT>(static_cast<uintptr_t>(-1) << LowBits);
  }
  static PtrT getTombstoneKey() {
    return reinterpret_cast<PtrT>(static_cast<uintptr_t>(-2) << LowBits);
  }
  static unsigned getHashValue(const volatile void *Ptr) {
    // Only the low 32 bits of the address take part; the low four bits are
    // mostly zero from alignment and are shifted out.
    unsigned X = static_cast<unsigned>(reinterpret_cast<uintptr_t>(Ptr));
    return (X >> 4) ^ (X >> 9);
  }
  static bool isEqual(PtrT LHS, PtrT RHS) { return LHS == RHS; }
};

template <typename T> struct DenseMapInfo<T *> : PointerKeyInfo<T *, 3> {};

/// Integer keys: the two largest values are reserved; the hash is key * 37
/// computed in unsigned arithmetic (never signed overflow) and truncated.
template <typename T> struct IntegerKeyInfo {
  static_assert(std::is_integral<T>::value, "IntegerKeyInfo needs an integer");

  static constexpr T getEmptyKey() { return std::numeric_limits<T>::max(); }
  static constexpr T getTombstoneKey() {
    return static_cast<T>(std::numeric_limits<T>::max() - 1);
  }
  static unsigned getHashValue(const T &Val) {
    // Widen through the unsigned type of the same width: zero-extension,
    // so a 32-bit key hashes the same whatever its signedness.
    using U = typename std::make_unsigned<T>::type;
    if (sizeof(T) <= sizeof(unsigned))
      return static_cast<unsigned>(static_cast<U>(Val)) * 37U;
    return static_cast<unsigned>(static_cast<uint64_t>(static_cast<U>(Val)) *
                                 37ULL);
  }
  static bool isEqual(const T &LHS, const T &RHS) { return LHS == RHS; }
};

template <> struct DenseMapInfo<char> : IntegerKeyInfo<char> {};
template <> struct DenseMapInfo<signed char> : IntegerKeyInfo<signed char> {};
template <>
struct DenseMapInfo<unsigned char> : IntegerKeyInfo<unsigned char> {};
template <> struct DenseMapInfo<short> : IntegerKeyInfo<short> {};
template <>
struct DenseMapInfo<unsigned short> : IntegerKeyInfo<unsigned short> {};
template <> struct DenseMapInfo<int> : IntegerKeyInfo<int> {};
template <> struct DenseMapInfo<unsigned> : IntegerKeyInfo<unsigned> {};
template <> struct DenseMapInfo<long> : IntegerKeyInfo<long> {};
template <>
struct DenseMapInfo<unsigned long> : IntegerKeyInfo<unsigned long> {};
template <> struct DenseMapInfo<long long> : IntegerKeyInfo<long long> {};
template <>
struct DenseMapInfo<unsigned long long> : IntegerKeyInfo<unsigned long long> {};

/// A pair is reserved only when both members are: (empty, x) is an ordinary
/// key for any ordinary x.
template <typename T, typename U> struct DenseMapInfo<std::pair<T, U>> {
  using Pair = std::pair<T, U>;
  using FirstInfo = DenseMapInfo<T>;
  using SecondInfo = DenseMapInfo<U>;

  static Pair getEmptyKey() {
    return Pair(FirstInfo::getEmptyKey(), SecondInfo::getEmptyKey());
  }
  static Pair getTombstoneKey() {
    return Pair(FirstInfo::getTombstoneKey(), SecondInfo::getTombstoneKey());
  }
  static unsigned getHashValue(const Pair &P) {
    return detail::combineHashValue(FirstInfo::getHashValue(P.first),
                                    SecondInfo::getHashValue(P.second));
  }
  static bool isEqual(const Pair &LHS, const Pair &RHS) {
    return FirstInfo::isEqual(LHS.first, RHS.first) &&
           SecondInfo::isEqual(LHS.second, RHS.second);
  }
};

/// String keys: the markers are views with impossible addresses and length
/// 0; they compare by address, every other view by its bytes.
template <> struct DenseMapInfo<StringRef> {
  static StringRef getEmptyKey() {
    return StringRef(reinterpret_cast<const char *>(~static_cast<uintptr_t>(0)),
                     0);
  }
  static StringRef getTombstoneKey() {
    return StringRef(reinterpret_cast<const char *>(~static_cast<uintptr_t>(1)),
                     0);
  }
  static unsigned getHashValue(StringRef Val) {
    return static_cast<unsigned>(static_cast<size_t>(hash_value(Val)));
  }
  static bool isEqual(StringRef LHS, StringRef RHS) {
    if (isMarker(RHS) || isMarker(LHS))
      return LHS.data() == RHS.data();
    return LHS == RHS;
  }

private:
  static bool isMarker(StringRef S) {
    return S.data() == getEmptyKey().data() ||
           S.data() == getTombstoneKey().data();
  }
};

} // end namespace ovra

#endif // OVRA_FOUNDATION_DENSEMAPINFO_H
