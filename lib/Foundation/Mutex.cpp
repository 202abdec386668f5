//===- Mutex.cpp - pthread mutex wrapper ----------------------------------===//

#include "Foundation/Mutex.h"

#include "Foundation/ErrorHandling.h"

#include <cstdlib>
#include <pthread.h>

using namespace ovra;

bool ovra::ovra_is_multithreaded() { return true; }

sys::MutexImpl::MutexImpl(bool recursive) : data_(nullptr) {
  // The pthread object lives in its own block so this header needs no
  // pthread types.
  pthread_mutex_t *mutex =
      static_cast<pthread_mutex_t *>(std::malloc(sizeof(pthread_mutex_t)));
  if (mutex == nullptr)
    report_bad_alloc_error("Mutex allocation failed");

  // The attributes matter only to pthread_mutex_init; destroying them afterwards does not affect
  // the mutex.
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE
                                             : PTHREAD_MUTEX_NORMAL);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);

  data_ = mutex;
}

// No thread may hold or use the mutex by now: pthread leaves destroying a locked one undefined.
sys::MutexImpl::~MutexImpl() {
  pthread_mutex_t *mutex = static_cast<pthread_mutex_t *>(data_);
  pthread_mutex_destroy(mutex);
  std::free(mutex);
}

// Blocks while another thread holds the lock. The holder may lock a recursive mutex again, but
// deadlocks on a normal one.
bool sys::MutexImpl::acquire() {
  return pthread_mutex_lock(static_cast<pthread_mutex_t *>(data_)) == 0;
}

// A recursive mutex becomes free only after one release per successful acquire.
bool sys::MutexImpl::release() {
  return pthread_mutex_unlock(static_cast<pthread_mutex_t *>(data_)) == 0;
}

// Does not wait: a lock held by another thread gives false.
bool sys::MutexImpl::tryacquire() {
  return pthread_mutex_trylock(static_cast<pthread_mutex_t *>(data_)) == 0;
}
