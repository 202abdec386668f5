//===- ManagedStatic.cpp - Construction of lazily built globals -----------===//

#include "Foundation/ManagedStatic.h"

#include "Foundation/Mutex.h"

#include <pthread.h>

using namespace ovra;

namespace {

// Newest first. Never walked: managed objects live until the process ends.
const ManagedStaticBase *StaticList = nullptr;

sys::SmartMutex *ManagedStaticMutex = nullptr;
pthread_once_t mutex_init_flag = PTHREAD_ONCE_INIT;

void initializeMutex() { ManagedStaticMutex = new sys::SmartMutex(); }

sys::SmartMutex *getManagedStaticMutex() {
  pthread_once(&mutex_init_flag, initializeMutex);
  return ManagedStaticMutex;
}

} // namespace

void ManagedStaticBase::RegisterManagedStatic(void *(*Creator)(),
                                              void (*Deleter)(void *)) const {
  // Recursive, so a creator may itself use other managed statics.
  sys::SmartMutex *Mutex = getManagedStaticMutex();
  sys::SmartScopedLock Lock(*Mutex);

  if (!Ptr.load(std::memory_order_relaxed)) {
    void *Tmp = Creator();
    Ptr.store(Tmp, std::memory_order_release);
    DeleterFn = Deleter;
    Next = StaticList;
    StaticList = this;
  }
}
