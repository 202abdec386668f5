//===- Hashing.h - Seeded 64-bit hashing of values and ranges --*- C++ -*-===//
//
// hash_code is a 64-bit hash value. hash_combine hashes a list of values and
// hash_combine_range a sequence, both with the process's execution seed
// (0xff51afd7ed558ccd unless fixed_seed_override is set). Results are stable
// within a build and on one host byte order; they are not a file format.
// Header only apart from the seed.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_HASHING_H
#define OVRA_FOUNDATION_HASHING_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

namespace ovra {

class hash_code {
  size_t value;

public:
  /// Leaves the value uninitialised, like a plain integer.
  hash_code() = default;
  hash_code(size_t value) : value(value) {}

  operator size_t() const { return value; }

  friend bool operator==(const hash_code &lhs, const hash_code &rhs) {
    return lhs.value == rhs.value;
  }
  friend bool operator!=(const hash_code &lhs, const hash_code &rhs) {
    return lhs.value != rhs.value;
  }

  friend size_t hash_value(const hash_code &code) { return code.value; }
};

template <typename T>
typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value,
                        hash_code>::type
hash_value(T value);

template <typename T> hash_code hash_value(const T *ptr);

template <typename T, typename U>
hash_code hash_value(const std::pair<T, U> &arg);

template <typename T> hash_code hash_value(const std::basic_string<T> &arg);

namespace hashing {
namespace detail {

/// When non-zero, replaces the execution seed. Nothing sets it in the
/// system; it is read once, on first use of the seed.
extern uint64_t fixed_seed_override;

inline uint64_t fetch64(const char *p) {
  uint64_t result;
  std::memcpy(&result, p, sizeof(result));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  result = __builtin_bswap64(result);
#endif
  return result;
}

inline uint32_t fetch32(const char *p) {
  uint32_t result;
  std::memcpy(&result, p, sizeof(result));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  result = __builtin_bswap32(result);
#endif
  return result;
}

static constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
static constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
static constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
static constexpr uint64_t k3 = 0xc949d7c7509e6557ULL;

/// Rotates right; a shift of 0 is the identity (no shift by 64).
inline uint64_t rotate(uint64_t val, size_t shift) {
  return shift == 0 ? val : ((val >> shift) | (val << (64 - shift)));
}

inline uint64_t shift_mix(uint64_t val) { return val ^ (val >> 47); }

inline uint64_t hash_16_bytes(uint64_t low, uint64_t high) {
  const uint64_t kMul = 0x9ddfea08eb382d69ULL;
  uint64_t a = (low ^ high) * kMul;
  a ^= (a >> 47);
  uint64_t b = (high ^ a) * kMul;
  b ^= (b >> 47);
  b *= kMul;
  return b;
}

inline uint64_t hash_1to3_bytes(const char *s, size_t len, uint64_t seed) {
  uint8_t a = static_cast<uint8_t>(s[0]);
  uint8_t b = static_cast<uint8_t>(s[len >> 1]);
  uint8_t c = static_cast<uint8_t>(s[len - 1]);
  uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
  uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
  return shift_mix(static_cast<uint64_t>(y) * k2 ^
                   static_cast<uint64_t>(z) * k3 ^ seed) *
         k2;
}

inline uint64_t hash_4to8_bytes(const char *s, size_t len, uint64_t seed) {
  uint64_t a = fetch32(s);
  return hash_16_bytes(len + (a << 3), seed ^ fetch32(s + len - 4));
}

inline uint64_t hash_9to16_bytes(const char *s, size_t len, uint64_t seed) {
  uint64_t a = fetch64(s);
  uint64_t b = fetch64(s + len - 8);
  return hash_16_bytes(seed ^ a, rotate(b + len, len)) ^ b;
}

inline uint64_t hash_17to32_bytes(const char *s, size_t len, uint64_t seed) {
  uint64_t a = fetch64(s) * k1;
  uint64_t b = fetch64(s + 8);
  uint64_t c = fetch64(s + len - 8) * k2;
  uint64_t d = fetch64(s + len - 16) * k0;
  return hash_16_bytes(rotate(a - b, 43) + rotate(c ^ seed, 30) + d,
                       a + rotate(b ^ k3, 20) - c + len + seed);
}

inline uint64_t hash_33to64_bytes(const char *s, size_t len, uint64_t seed) {
  uint64_t z = fetch64(s + 24);
  uint64_t a = fetch64(s) + (len + fetch64(s + len - 16)) * k0;
  uint64_t b = rotate(a + z, 52);
  uint64_t c = rotate(a, 37);
  a += fetch64(s + 8);
  c += rotate(a, 7);
  a += fetch64(s + 16);
  uint64_t vf = a + z;
  uint64_t vs = b + rotate(a, 31) + c;
  a = fetch64(s + 16) + fetch64(s + len - 32);
  z = fetch64(s + len - 8);
  b = rotate(a + z, 52);
  c = rotate(a, 37);
  a += fetch64(s + len - 24);
  c += rotate(a, 7);
  a += fetch64(s + len - 16);
  uint64_t wf = a + z;
  uint64_t ws = b + rotate(a, 31) + c;
  uint64_t r = shift_mix((vf + ws) * k2 + (wf + vs) * k0);
  return shift_mix((seed ^ (r * k0)) + vs) * k2;
}

/// Hash of up to 64 bytes.
inline uint64_t hash_short(const char *s, size_t length, uint64_t seed) {
  if (length >= 4 && length <= 8)
    return hash_4to8_bytes(s, length, seed);
  if (length > 8 && length <= 16)
    return hash_9to16_bytes(s, length, seed);
  if (length > 16 && length <= 32)
    return hash_17to32_bytes(s, length, seed);
  if (length > 32)
    return hash_33to64_bytes(s, length, seed);
  if (length != 0)
    return hash_1to3_bytes(s, length, seed);
  return k2 ^ seed;
}

/// The running state over 64-byte blocks.
struct hash_state {
  uint64_t h0 = 0, h1 = 0, h2 = 0, h3 = 0, h4 = 0, h5 = 0, h6 = 0;

  /// A state from the first 64-byte block and the seed.
  static hash_state create(const char *s, uint64_t seed) {
    hash_state state;
    state.h0 = 0;
    state.h1 = seed;
    state.h2 = hash_16_bytes(seed, k1);
    state.h3 = rotate(seed ^ k1, 49);
    state.h4 = seed * k1;
    state.h5 = shift_mix(seed);
    state.h6 = hash_16_bytes(state.h4, state.h5);
    state.mix(s);
    return state;
  }

  static void mix_32_bytes(const char *s, uint64_t &a, uint64_t &b) {
    a += fetch64(s);
    uint64_t c = fetch64(s + 24);
    b = rotate(b + a + c, 21);
    uint64_t d = a;
    a += fetch64(s + 8) + fetch64(s + 16);
    b += rotate(a, 44) + d;
    a += c;
  }

  /// Mixes one 64-byte block into the state.
  void mix(const char *s) {
    h0 = rotate(h0 + h1 + h3 + fetch64(s + 8), 37) * k1;
    h1 = rotate(h1 + h4 + fetch64(s + 48), 42) * k1;
    h0 ^= h6;
    h1 += h3 + fetch64(s + 40);
    h2 = rotate(h2 + h5, 33) * k1;
    h3 = h4 * k1;
    h4 = h0 + h5;
    mix_32_bytes(s, h3, h4);
    h5 = h2 + h6;
    h6 = h1 + fetch64(s + 16);
    mix_32_bytes(s + 32, h5, h6);
    std::swap(h2, h0);
  }

  /// The final hash for a total length in bytes.
  uint64_t finalize(size_t length) {
    return hash_16_bytes(hash_16_bytes(h3, h5) + shift_mix(h1) * k1 + h2,
                         hash_16_bytes(h4, h6) + shift_mix(length) * k1 + h0);
  }
};

/// The seed of every hash, computed once.
uint64_t get_execution_seed();

/// Types whose object bytes are their value (no padding).
template <typename T>
struct is_hashable_data
    : std::integral_constant<bool, ((std::is_integral<T>::value ||
                                     std::is_pointer<T>::value) &&
                                    64 % sizeof(T) == 0)> {};

template <typename T, typename U>
struct is_hashable_data<std::pair<T, U>>
    : std::integral_constant<
          bool, (is_hashable_data<T>::value && is_hashable_data<U>::value &&
                 (sizeof(T) + sizeof(U)) == sizeof(std::pair<T, U>))> {};

template <typename T>
typename std::enable_if<is_hashable_data<T>::value, T>::type
get_hashable_data(const T &value) {
  return value;
}
template <typename T>
typename std::enable_if<!is_hashable_data<T>::value, size_t>::type
get_hashable_data(const T &value) {
  using ::ovra::hash_value;
  return hash_value(value);
}

/// Copies value's bytes from offset on to buffer_ptr when they fit.
template <typename T>
bool store_and_advance(char *&buffer_ptr, char *buffer_end, const T &value,
                       size_t offset = 0) {
  size_t store_size = sizeof(value) - offset;
  if (buffer_ptr + store_size > buffer_end)
    return false;
  const char *value_data = reinterpret_cast<const char *>(&value);
  std::memcpy(buffer_ptr, value_data + offset, store_size);
  buffer_ptr += store_size;
  return true;
}

/// Hash of a sequence of values, buffered 64 bytes at a time.
template <typename InputIteratorT>
hash_code hash_combine_range_impl(InputIteratorT first, InputIteratorT last) {
  const uint64_t seed = get_execution_seed();
  char buffer[64], *buffer_ptr = buffer;
  char *const buffer_end = std::end(buffer);
  while (first != last &&
         store_and_advance(buffer_ptr, buffer_end, get_hashable_data(*first)))
    ++first;
  if (first == last)
    return hash_short(buffer, static_cast<size_t>(buffer_ptr - buffer), seed);
  assert(buffer_ptr == buffer_end);

  hash_state state = hash_state::create(buffer, seed);
  size_t length = 64;
  while (first != last) {
    // Fill as much of the buffer as we can, then rotate the new bytes to
    // the end so the block mixed is the last 64 bytes seen.
    buffer_ptr = buffer;
    while (first != last &&
           store_and_advance(buffer_ptr, buffer_end, get_hashable_data(*first)))
      ++first;
    std::rotate(buffer, buffer_ptr, buffer_end);
    state.mix(buffer);
    length += static_cast<size_t>(buffer_ptr - buffer);
  }
  return state.finalize(length);
}

/// Hash of a contiguous array of plain values, as bytes.
template <typename ValueT>
typename std::enable_if<is_hashable_data<ValueT>::value, hash_code>::type
hash_combine_range_impl(ValueT *first, ValueT *last) {
  const uint64_t seed = get_execution_seed();
  const char *s_begin = reinterpret_cast<const char *>(first);
  const char *s_end = reinterpret_cast<const char *>(last);
  const size_t length = static_cast<size_t>(s_end - s_begin);
  if (length <= 64)
    return hash_short(s_begin, length, seed);

  const char *s_aligned_end = s_begin + (length & ~size_t(63));
  hash_state state = hash_state::create(s_begin, seed);
  s_begin += 64;
  while (s_begin != s_aligned_end) {
    state.mix(s_begin);
    s_begin += 64;
  }
  if (length & 63)
    state.mix(s_end - 64);

  return state.finalize(length);
}

/// Accumulates the bytes of hash_combine's arguments.
struct hash_combine_recursive_helper {
  char buffer[64] = {};
  hash_state state;
  const uint64_t seed;

  hash_combine_recursive_helper() : seed(get_execution_seed()) {}

  /// Appends data's bytes; when the buffer fills, the part that fits
  /// completes it, it is mixed, and the rest starts the buffer again.
  template <typename T>
  char *combine_data(size_t &length, char *buffer_ptr, char *buffer_end,
                     T data) {
    if (!store_and_advance(buffer_ptr, buffer_end, data)) {
      size_t partial_store_size = static_cast<size_t>(buffer_end - buffer_ptr);
      std::memcpy(buffer_ptr, &data, partial_store_size);

      if (length == 0) {
        state = hash_state::create(buffer, seed);
        length = 64;
      } else {
        state.mix(buffer);
        length += 64;
      }
      buffer_ptr = buffer;
      store_and_advance(buffer_ptr, buffer_end, data, partial_store_size);
    }
    return buffer_ptr;
  }

  template <typename T, typename... Ts>
  hash_code combine(size_t length, char *buffer_ptr, char *buffer_end,
                    const T &arg, const Ts &... args) {
    buffer_ptr =
        combine_data(length, buffer_ptr, buffer_end, get_hashable_data(arg));
    return combine(length, buffer_ptr, buffer_end, args...);
  }

  hash_code combine(size_t length, char *buffer_ptr, char *buffer_end) {
    if (length == 0)
      return hash_short(buffer, static_cast<size_t>(buffer_ptr - buffer), seed);

    // Put the bytes written since the last mix at the end; the older bytes
    // of the previous block stay in front.
    std::rotate(buffer, buffer_ptr, buffer_end);
    state.mix(buffer);
    length += static_cast<size_t>(buffer_ptr - buffer);
    return state.finalize(length);
  }
};

inline hash_code hash_integer_value(uint64_t value) {
  const uint64_t seed = get_execution_seed();
  const char *s = reinterpret_cast<const char *>(&value);
  const uint64_t a = fetch32(s);
  return hash_16_bytes(seed + (a << 3), fetch32(s + 4));
}

} // namespace detail
} // namespace hashing

/// Hash of a sequence [first, last).
template <typename InputIteratorT>
hash_code hash_combine_range(InputIteratorT first, InputIteratorT last) {
  return ::ovra::hashing::detail::hash_combine_range_impl(first, last);
}

/// Hash of the values, in order.
template <typename... Ts> hash_code hash_combine(const Ts &... args) {
  ::ovra::hashing::detail::hash_combine_recursive_helper helper;
  return helper.combine(0, helper.buffer, helper.buffer + 64, args...);
}

template <typename T>
typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value,
                        hash_code>::type
hash_value(T value) {
  return ::ovra::hashing::detail::hash_integer_value(
      static_cast<uint64_t>(value));
}

template <typename T> hash_code hash_value(const T *ptr) {
  return ::ovra::hashing::detail::hash_integer_value(
      reinterpret_cast<uintptr_t>(ptr));
}

template <typename T, typename U>
hash_code hash_value(const std::pair<T, U> &arg) {
  return hash_combine(arg.first, arg.second);
}

template <typename T> hash_code hash_value(const std::basic_string<T> &arg) {
  return hash_combine_range(arg.data(), arg.data() + arg.size());
}

} // namespace ovra

#endif // OVRA_FOUNDATION_HASHING_H
