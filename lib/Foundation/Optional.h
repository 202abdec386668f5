//===- Optional.h - A value that may be absent -----------------*- C++ -*-===//
//
// ovra::Optional<T> holds storage for one T followed by a has-value flag.
// The value lives inside the Optional (no heap); it is constructed and
// destroyed with the Optional's state. ovra::None is the empty marker.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_OPTIONAL_H
#define OVRA_FOUNDATION_OPTIONAL_H

#include <cassert>
#include <new>
#include <type_traits>
#include <utility>

namespace ovra {

enum class NoneType { None = 1 };
constexpr NoneType None = NoneType::None;

template <typename T> class Optional {
  // No member of the union is set while empty: naming one in the
  // constructors makes the compiler clear the whole storage, which for a
  // large T costs more than the rest of the construction.
  union {
    T Value;
  };
  bool HasVal = false;

public:
  using value_type = T;

  Optional() noexcept {}
  Optional(NoneType) noexcept {}

  Optional(const T &Y) : HasVal(true) { ::new ((void *)&Value) T(Y); }
  Optional(T &&Y) : HasVal(true) { ::new ((void *)&Value) T(std::move(Y)); }

  Optional(const Optional &O) {
    if (O.HasVal)
      emplace(O.Value);
  }
  Optional(Optional &&O) noexcept(
      std::is_nothrow_move_constructible<T>::value) {
    if (O.HasVal)
      emplace(std::move(O.Value));
  }

  ~Optional() { reset(); }

  Optional &operator=(NoneType) {
    reset();
    return *this;
  }
  Optional &operator=(const T &Y) {
    if (HasVal)
      Value = Y;
    else
      emplace(Y);
    return *this;
  }
  Optional &operator=(T &&Y) {
    if (HasVal)
      Value = std::move(Y);
    else
      emplace(std::move(Y));
    return *this;
  }
  Optional &operator=(const Optional &O) {
    if (this == &O)
      return *this;
    if (!O.HasVal)
      reset();
    else
      *this = O.Value;
    return *this;
  }
  Optional &operator=(Optional &&O) {
    if (this == &O)
      return *this;
    if (!O.HasVal)
      reset();
    else
      *this = std::move(O.Value);
    return *this;
  }

  /// Destroys any held value and constructs a new one in place.
  template <typename... ArgTypes> T &emplace(ArgTypes &&... Args) {
    reset();
    ::new ((void *)&Value) T(std::forward<ArgTypes>(Args)...);
    HasVal = true;
    return Value;
  }

  void reset() {
    if (HasVal) {
      Value.~T();
      HasVal = false;
    }
  }

  bool hasValue() const { return HasVal; }
  bool has_value() const { return HasVal; }
  explicit operator bool() const { return HasVal; }

  const T *getPointer() const {
    assert(HasVal && "no value");
    return &Value;
  }
  T *getPointer() {
    assert(HasVal && "no value");
    return &Value;
  }
  const T &getValue() const & {
    assert(HasVal && "no value");
    return Value;
  }
  T &getValue() & {
    assert(HasVal && "no value");
    return Value;
  }
  T &&getValue() && {
    assert(HasVal && "no value");
    return std::move(Value);
  }

  const T *operator->() const { return getPointer(); }
  T *operator->() { return getPointer(); }
  const T &operator*() const & { return getValue(); }
  T &operator*() & { return getValue(); }
  T &&operator*() && { return std::move(*this).getValue(); }

  template <typename U> T getValueOr(U &&Other) const & {
    return HasVal ? Value : static_cast<T>(std::forward<U>(Other));
  }
  template <typename U> T getValueOr(U &&Other) && {
    return HasVal ? std::move(Value) : static_cast<T>(std::forward<U>(Other));
  }
};

template <typename T, typename U>
bool operator==(const Optional<T> &X, const Optional<U> &Y) {
  if (X && Y)
    return *X == *Y;
  return X.hasValue() == Y.hasValue();
}
template <typename T, typename U>
bool operator!=(const Optional<T> &X, const Optional<U> &Y) {
  return !(X == Y);
}
template <typename T, typename U>
bool operator<(const Optional<T> &X, const Optional<U> &Y) {
  if (X && Y)
    return *X < *Y;
  return X.hasValue() < Y.hasValue();
}
template <typename T> bool operator==(const Optional<T> &X, NoneType) {
  return !X;
}
template <typename T> bool operator==(NoneType, const Optional<T> &X) {
  return !X;
}
template <typename T> bool operator!=(const Optional<T> &X, NoneType) {
  return X.hasValue();
}
template <typename T> bool operator!=(NoneType, const Optional<T> &X) {
  return X.hasValue();
}
template <typename T> bool operator==(const Optional<T> &X, const T &Y) {
  return X && *X == Y;
}
template <typename T> bool operator==(const T &X, const Optional<T> &Y) {
  return Y && X == *Y;
}
template <typename T> bool operator!=(const Optional<T> &X, const T &Y) {
  return !(X == Y);
}
template <typename T> bool operator!=(const T &X, const Optional<T> &Y) {
  return !(X == Y);
}

} // namespace ovra

#endif // OVRA_FOUNDATION_OPTIONAL_H
