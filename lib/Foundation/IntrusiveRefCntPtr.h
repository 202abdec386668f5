//===- IntrusiveRefCntPtr.h - Shared ownership by embedded count -*- C++
//-*-===//
//
// IntrusiveRefCntPtr<T> shares ownership of an object that carries its own
// reference count: RefCountedBase (plain count, one thread) or
// ThreadSafeRefCountedBase (atomic count). The last pointer to let go
// deletes the object; a null pointer is never retained or released.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_INTRUSIVEREFCNTPTR_H
#define OVRA_FOUNDATION_INTRUSIVEREFCNTPTR_H

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace ovra {

/// A plain count for objects used by one thread; the object is deleted
/// through its static type Derived when the count drops to zero.
template <class Derived> class RefCountedBase {
  mutable uint32_t RefCount = 0;

public:
  RefCountedBase() = default;
  // A copy is a new object: it starts unowned.
  RefCountedBase(const RefCountedBase &) {}
  RefCountedBase &operator=(const RefCountedBase &) { return *this; }

  void Retain() const { ++RefCount; }
  void Release() const {
    assert(RefCount > 0 && "reference count already zero");
    if (--RefCount == 0)
      delete static_cast<const Derived *>(this);
  }
  /// The current count, for tests and assertions.
  uint32_t UseCount() const { return RefCount; }

protected:
  ~RefCountedBase() {
    assert(RefCount == 0 && "destroyed while still referenced");
  }
};

/// An atomic count that may be retained and released from several threads;
/// the object is deleted through Derived, whose destructor is normally
/// virtual.
template <class Derived> class ThreadSafeRefCountedBase {
  mutable std::atomic<int32_t> RefCount{0};

protected:
  ThreadSafeRefCountedBase() = default;
  ThreadSafeRefCountedBase(const ThreadSafeRefCountedBase &) {}
  ThreadSafeRefCountedBase &operator=(const ThreadSafeRefCountedBase &) {
    return *this;
  }
  ~ThreadSafeRefCountedBase() {
    assert(RefCount.load(std::memory_order_relaxed) == 0 &&
           "destroyed while still referenced");
  }

public:
  void Retain() const { RefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    // Acquire-release so the deleting thread sees every other thread's
    // writes to the object.
    int32_t NewRefCount = RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    assert(NewRefCount >= 0 && "reference count went below zero");
    if (NewRefCount == 0)
      delete static_cast<const Derived *>(this);
  }
  int32_t UseCount() const { return RefCount.load(std::memory_order_relaxed); }
};

/// How a pointee is retained and released; specialise it for types that
/// count by other means.
template <typename T> struct IntrusiveRefCntPtrInfo {
  static void retain(T *Obj) { Obj->Retain(); }
  static void release(T *Obj) { Obj->Release(); }
};

template <typename T> class IntrusiveRefCntPtr {
  T *Obj = nullptr;

  template <class X> friend class IntrusiveRefCntPtr;

public:
  using element_type = T;

  IntrusiveRefCntPtr() = default;
  IntrusiveRefCntPtr(std::nullptr_t) {}
  IntrusiveRefCntPtr(T *Obj) : Obj(Obj) { retain(); }
  IntrusiveRefCntPtr(const IntrusiveRefCntPtr &S) : Obj(S.Obj) { retain(); }
  IntrusiveRefCntPtr(IntrusiveRefCntPtr &&S) : Obj(S.Obj) { S.Obj = nullptr; }

  template <class X, typename = typename std::enable_if<
                         std::is_convertible<X *, T *>::value>::type>
  IntrusiveRefCntPtr(IntrusiveRefCntPtr<X> &&S) : Obj(S.get()) {
    S.Obj = nullptr;
  }
  template <class X, typename = typename std::enable_if<
                         std::is_convertible<X *, T *>::value>::type>
  IntrusiveRefCntPtr(const IntrusiveRefCntPtr<X> &S) : Obj(S.get()) {
    retain();
  }

  ~IntrusiveRefCntPtr() { release(); }

  // By value: copy and move both land here, and self-assignment is safe
  // because the new pointee is retained before the old one is released.
  IntrusiveRefCntPtr &operator=(IntrusiveRefCntPtr S) {
    swap(S);
    return *this;
  }

  T &operator*() const { return *Obj; }
  T *operator->() const { return Obj; }
  T *get() const { return Obj; }
  explicit operator bool() const { return Obj != nullptr; }

  void swap(IntrusiveRefCntPtr &Other) { std::swap(Obj, Other.Obj); }

  void reset() {
    release();
    Obj = nullptr;
  }

  /// Forgets the pointee without releasing it.
  void resetWithoutRelease() { Obj = nullptr; }

private:
  void retain() {
    if (Obj)
      IntrusiveRefCntPtrInfo<T>::retain(Obj);
  }
  void release() {
    if (Obj)
      IntrusiveRefCntPtrInfo<T>::release(Obj);
  }
};

template <class T, class U>
inline bool operator==(const IntrusiveRefCntPtr<T> &A,
                       const IntrusiveRefCntPtr<U> &B) {
  return A.get() == B.get();
}
template <class T, class U>
inline bool operator!=(const IntrusiveRefCntPtr<T> &A,
                       const IntrusiveRefCntPtr<U> &B) {
  return A.get() != B.get();
}
template <class T, class U>
inline bool operator==(const IntrusiveRefCntPtr<T> &A, U *B) {
  return A.get() == B;
}
template <class T, class U>
inline bool operator!=(const IntrusiveRefCntPtr<T> &A, U *B) {
  return A.get() != B;
}
template <class T, class U>
inline bool operator==(T *A, const IntrusiveRefCntPtr<U> &B) {
  return A == B.get();
}
template <class T, class U>
inline bool operator!=(T *A, const IntrusiveRefCntPtr<U> &B) {
  return A != B.get();
}
template <class T>
inline bool operator==(std::nullptr_t, const IntrusiveRefCntPtr<T> &B) {
  return !B;
}
template <class T>
inline bool operator==(const IntrusiveRefCntPtr<T> &A, std::nullptr_t B) {
  return B == A;
}
template <class T>
inline bool operator!=(std::nullptr_t A, const IntrusiveRefCntPtr<T> &B) {
  return !(A == B);
}
template <class T>
inline bool operator!=(const IntrusiveRefCntPtr<T> &A, std::nullptr_t B) {
  return !(A == B);
}

template <typename T>
void swap(IntrusiveRefCntPtr<T> &LHS, IntrusiveRefCntPtr<T> &RHS) {
  LHS.swap(RHS);
}

/// Builds a T with new and hands it to a first owning pointer.
template <typename T, typename... Args>
IntrusiveRefCntPtr<T> makeIntrusiveRefCnt(Args &&... A) {
  return IntrusiveRefCntPtr<T>(new T(std::forward<Args>(A)...));
}

} // end namespace ovra

#endif // OVRA_FOUNDATION_INTRUSIVEREFCNTPTR_H
