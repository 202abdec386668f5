//===- ManagedStatic.h - Lazily constructed process-wide objects -*- C++
//-*-===//
//
// ManagedStatic<T> is a global whose object is built on first use, under one
// process-wide recursive mutex, and never destroyed. The base is constant-
// initialised (all zero at load), so a ManagedStatic may be used from any
// other static initialiser. The object lives until the process ends.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_MANAGEDSTATIC_H
#define OVRA_FOUNDATION_MANAGEDSTATIC_H

#include <atomic>
#include <cstddef>

namespace ovra {

/// Default creator: a default-constructed heap object.
template <class C> struct object_creator {
  static void *call() { return new C(); }
};

/// Default deleter: recorded at construction, never called.
template <typename T> struct object_deleter {
  static void call(void *Ptr) { delete static_cast<T *>(Ptr); }
};
template <typename T, size_t N> struct object_deleter<T[N]> {
  static void call(void *Ptr) { delete[] static_cast<T *>(Ptr); }
};

class ManagedStaticBase {
protected:
  mutable std::atomic<void *> Ptr{nullptr};
  mutable void (*DeleterFn)(void *) = nullptr;
  mutable const ManagedStaticBase *Next = nullptr;

  /// Builds the object under the process-wide mutex unless another caller
  /// got there first.
  void RegisterManagedStatic(void *(*creator)(), void (*deleter)(void *)) const;

public:
  constexpr ManagedStaticBase() = default;

  /// True once the object has been built.
  bool isConstructed() const {
    return Ptr.load(std::memory_order_relaxed) != nullptr;
  }
};

template <class C, class Creator = object_creator<C>,
          class Deleter = object_deleter<C>>
class ManagedStatic : public ManagedStaticBase {
  void *get() const {
    void *Tmp = Ptr.load(std::memory_order_acquire);
    if (!Tmp) {
      RegisterManagedStatic(Creator::call, Deleter::call);
      Tmp = Ptr.load(std::memory_order_acquire);
    }
    return Tmp;
  }

public:
  constexpr ManagedStatic() = default;

  C &operator*() { return *static_cast<C *>(get()); }
  const C &operator*() const { return *static_cast<C *>(get()); }
  C *operator->() { return &**this; }
  const C *operator->() const { return &**this; }
};

} // namespace ovra

#endif // OVRA_FOUNDATION_MANAGEDSTATIC_H
