//===- ErrorOr.h - A value or a std::error_code ----------------*- C++ -*-===//
//
// ErrorOr<T> holds either a T or a std::error_code, followed by a flag byte
// telling which. The value lives inside the object. Used for system-level
// failures (files, buffers, virtual file systems); richer failures use
// ValueOrError from Error.h.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_ERROROR_H
#define OVRA_FOUNDATION_ERROROR_H

#include <cassert>
#include <functional>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>

namespace ovra {

namespace detail {
/// The storage ErrorOr and ValueOrError share: a T (a reference is held as a
/// reference_wrapper) or an ErrT in one union, and the flag telling which.
template <class T, class ErrT> class ValueOrErrorStorage {
  // Every instantiation befriends the others, because moveConstruct reads the flag and storage of
  // a ValueOrErrorStorage built on a different T.
  template <class, class> friend class ValueOrErrorStorage;

  // A reference can be neither reseated nor placed in raw bytes, so for a reference T the storage
  // holds a reference_wrapper. Accessors still hand out the referred-to object, through the
  // wrapper's implicit conversion or toPointer.
  static const bool isRef = std::is_reference<T>::value;

protected:
  using wrap = std::reference_wrapper<typename std::remove_reference<T>::type>;
  using error_type = ErrT;

public:
  using storage_type = typename std::conditional<isRef, wrap, T>::type;

protected:
  using reference = typename std::remove_reference<T>::type &;
  using const_reference = const typename std::remove_reference<T>::type &;
  using pointer = typename std::remove_reference<T>::type *;
  using const_pointer = const typename std::remove_reference<T>::type *;

  // Chooses no state. A derived constructor that starts here must call moveConstruct or
  // copyConstruct before anything reads the flag or destroy runs.
  ValueOrErrorStorage() = default;
  // Sets only the flag; the derived constructor must then build the matching member with placement
  // new.
  explicit ValueOrErrorStorage(bool IsError) : HasError(IsError) {}

public:
  /// True when a value is held.
  explicit operator bool() const { return !HasError; }

  reference get() { return *getStorage(); }
  // Casting const away reuses the non-const overload and its assertion; the return type puts const
  // back and nothing is modified.
  const_reference get() const {
    return const_cast<ValueOrErrorStorage *>(this)->get();
  }

  pointer operator->() { return toPointer(getStorage()); }
  const_pointer operator->() const { return toPointer(getStorage()); }
  reference operator*() { return *getStorage(); }
  const_reference operator*() const { return *getStorage(); }

protected:
  // Expects raw storage: either a new object or one on which destroy has just run. Other keeps its
  // flag and a moved-from member, so its own destructor still has something valid to destroy.
  template <class OtherT>
  void moveConstruct(ValueOrErrorStorage<OtherT, ErrT> &&Other) {
    // The flag is copied first because getStorage and getErrorStorage assert on it.
    HasError = Other.HasError;
    if (!HasError)
      new (getStorage()) storage_type(std::move(*Other.getStorage()));
    else
      new (getErrorStorage()) error_type(std::move(*Other.getErrorStorage()));
  }

  // Ends the lifetime of whichever member the flag names, but leaves the flag as it was. The
  // caller must construct a new member before the object is used or destroyed again.
  void destroy() {
    if (!HasError)
      getStorage()->~storage_type();
    else
      getErrorStorage()->~error_type();
  }

  storage_type *getStorage() {
    assert(!HasError && "Cannot get value when an error exists!");
    return reinterpret_cast<storage_type *>(&TStorage);
  }
  const storage_type *getStorage() const {
    assert(!HasError && "Cannot get value when an error exists!");
    return reinterpret_cast<const storage_type *>(&TStorage);
  }
  error_type *getErrorStorage() {
    assert(HasError && "Cannot get error when a value exists!");
    return reinterpret_cast<error_type *>(&ErrorStorage);
  }
  const error_type *getErrorStorage() const {
    assert(HasError && "Cannot get error when a value exists!");
    return reinterpret_cast<const error_type *>(&ErrorStorage);
  }

private:
  // These overloads let operator-> serve both storage kinds: a plain value's address passes
  // through, while a reference_wrapper is unwrapped to the address of its referent.
  pointer toPointer(pointer Val) { return Val; }
  const_pointer toPointer(const_pointer Val) const { return Val; }
  pointer toPointer(wrap *Val) { return &Val->get(); }
  const_pointer toPointer(const wrap *Val) const { return &Val->get(); }

  // Raw aligned bytes, so the union never constructs or destroys a member by itself. Lifetimes are
  // run by placement new and destroy, and the room taken is that of the larger alternative.
  union {
    alignas(storage_type) unsigned char TStorage[sizeof(storage_type)];
    alignas(error_type) unsigned char ErrorStorage[sizeof(error_type)];
  };

protected:
  bool HasError : 1;
};
} // namespace detail

template <class T>
class ErrorOr : public detail::ValueOrErrorStorage<T, std::error_code> {
  // copyConstruct reads protected members of ErrorOr<OtherT>, which is an unrelated class unless
  // the two are friends.
  template <class OtherT> friend class ErrorOr;
  using Base = detail::ValueOrErrorStorage<T, std::error_code>;
  using Base::getErrorStorage;
  using Base::getStorage;
  using Base::HasError;

public:
  using typename Base::storage_type;

  // Lets a function return an enumerator directly. For example,
  // std::errc::no_such_file_or_directory passes the enable_if test and is stored as a
  // generic-category error code.
  template <class E>
  ErrorOr(E ErrorCode,
          typename std::enable_if<std::is_error_code_enum<E>::value ||
                                      std::is_error_condition_enum<E>::value,
                                  void *>::type = nullptr)
      : Base(true) {
    new (getErrorStorage()) std::error_code(make_error_code(ErrorCode));
  }

  // The flag depends on the constructor, not on the code: a default std::error_code still makes an
  // object that tests false, although getError() then equals success.
  ErrorOr(std::error_code EC) : Base(true) {
    new (getErrorStorage()) std::error_code(EC);
  }

  // Takes part only when OtherT converts to T, which keeps it away from unrelated arguments. With
  // a reference T only the reference is stored, so the referent must outlive this object.
  template <class OtherT>
  ErrorOr(OtherT &&Val,
          typename std::enable_if<std::is_convertible<OtherT, T>::value>::type
              * = nullptr)
      : Base(false) {
    new (getStorage()) storage_type(std::forward<OtherT>(Val));
  }

  ErrorOr(const ErrorOr &Other) : Base() { copyConstruct(Other); }

  template <class OtherT>
  ErrorOr(const ErrorOr<OtherT> &Other,
          typename std::enable_if<std::is_convertible<OtherT, T>::value>::type
              * = nullptr) {
    copyConstruct(Other);
  }

  // The base is left without a state here; moveConstruct supplies both flag and member.
  ErrorOr(ErrorOr &&Other) { this->moveConstruct(std::move(Other)); }

  template <class OtherT>
  ErrorOr(ErrorOr<OtherT> &&Other,
          typename std::enable_if<std::is_convertible<OtherT, T>::value>::type
              * = nullptr) {
    this->moveConstruct(std::move(Other));
  }

  ErrorOr &operator=(const ErrorOr &Other) {
    // Without this test, self-assignment would destroy the member and then copy from it.
    if (this != &Other) {
      // The old member must go while the flag still describes it, since copyConstruct overwrites
      // the flag. This order also lets an assignment switch between value and error.
      this->destroy();
      copyConstruct(Other);
    }
    return *this;
  }

  ErrorOr &operator=(ErrorOr &&Other) {
    if (this != &Other) {
      this->destroy();
      this->moveConstruct(std::move(Other));
    }
    return *this;
  }

  ~ErrorOr() { this->destroy(); }

  /// The held error code, or the success code when a value is held.
  std::error_code getError() const {
    return HasError ? *getErrorStorage() : std::error_code();
  }

private:
  // Like moveConstruct, needs raw storage and sets the flag before asking for a storage pointer.
  // In the error branch Other.getError() returns the held code, as Other's flag is set.
  template <class OtherT> void copyConstruct(const ErrorOr<OtherT> &Other) {
    HasError = Other.HasError;
    if (!HasError)
      new (getStorage()) storage_type(*Other.getStorage());
    else
      new (getErrorStorage()) std::error_code(Other.getError());
  }
};

// A held value compares as the success code, so it does not match an enumerator for a real
// failure. Condition enumerators such as std::errc match by category equivalence, not by identical
// value and category.
template <class T, class E>
typename std::enable_if<std::is_error_code_enum<E>::value ||
                            std::is_error_condition_enum<E>::value,
                        bool>::type
operator==(const ErrorOr<T> &Err, E Code) {
  return Err.getError() == Code;
}

} // namespace ovra

#endif // OVRA_FOUNDATION_ERROROR_H
