//===- Mutex.h - pthread mutexes, lock guards and one-time init -*- C++ -*-===//
//
// MutexImpl wraps a pthread mutex held in a malloc'd block it owns; the
// allocation failing is an out-of-memory fatal error. SmartMutex is the
// recursive form used by the managed statics and the signal state. Lock
// guards release on scope exit. Not copyable: each owns its pthread object.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_MUTEX_H
#define OVRA_FOUNDATION_MUTEX_H

#include <mutex>
#include <utility>

namespace ovra {

/// The process may have threads; locks are always taken.
bool ovra_is_multithreaded();

namespace sys {

class MutexImpl {
public:
  explicit MutexImpl(bool recursive = true);
  ~MutexImpl();
  MutexImpl(const MutexImpl &) = delete;
  MutexImpl &operator=(const MutexImpl &) = delete;

  /// Each returns true when the pthread call succeeded.
  bool acquire();
  bool release();
  bool tryacquire();

private:
  void *data_; // pthread_mutex_t, malloc'd
};

/// Recursive mutex: the same thread may lock it again.
class SmartMutex {
public:
  SmartMutex() : impl(/*recursive=*/true) {}
  SmartMutex(const SmartMutex &) = delete;
  SmartMutex &operator=(const SmartMutex &) = delete;

  bool lock() { return impl.acquire(); }
  bool unlock() { return impl.release(); }
  bool try_lock() { return impl.tryacquire(); }
  bool acquire() { return impl.acquire(); }
  bool release() { return impl.release(); }

private:
  MutexImpl impl;
};

/// Non-recursive mutex, for state that is locked only briefly.
class PlainMutex {
public:
  PlainMutex() : impl(/*recursive=*/false) {}
  PlainMutex(const PlainMutex &) = delete;
  PlainMutex &operator=(const PlainMutex &) = delete;

  bool lock() { return impl.acquire(); }
  bool unlock() { return impl.release(); }
  bool try_lock() { return impl.tryacquire(); }

private:
  MutexImpl impl;
};

using Mutex = SmartMutex;

/// Holds a mutex for its lifetime.
template <typename MutexT> class ScopedLockT {
  MutexT &mtx;

public:
  explicit ScopedLockT(MutexT &m) : mtx(m) { mtx.lock(); }
  ~ScopedLockT() { mtx.unlock(); }
  ScopedLockT(const ScopedLockT &) = delete;
  ScopedLockT &operator=(const ScopedLockT &) = delete;
};

using SmartScopedLock = ScopedLockT<SmartMutex>;
using ScopedLock = ScopedLockT<SmartMutex>;
using PlainScopedLock = ScopedLockT<PlainMutex>;

} // namespace sys

/// One-time initialisation: call_once runs F exactly once per flag, even
/// when several threads race to it.
/// A distinct type, so unqualified calls never pick the std overload.
struct once_flag {
  std::once_flag flag;
};
template <typename Function, typename... Args>
void call_once(once_flag &flag, Function &&F, Args &&... ArgList) {
  std::call_once(flag.flag, std::forward<Function>(F),
                 std::forward<Args>(ArgList)...);
}

} // namespace ovra

#endif // OVRA_FOUNDATION_MUTEX_H
