//===- ErrorHandling.cpp - Fatal-error and out-of-memory paths ------------===//

#include "Foundation/ErrorHandling.h"

#include "Foundation/SmallVector.h"
#include "Foundation/Twine.h"
#include "Foundation/raw_ostream.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

using namespace ovra;

namespace {

// Handler slots. Nothing in the system fills them, but both paths read them
// as the contract says, each under its own plain mutex held only for the
// read. std::mutex is constant-initialised, so the paths work during static
// initialisation too.
fatal_error_handler_t ErrorHandler = nullptr;
void *ErrorHandlerUserData = nullptr;
std::mutex ErrorHandlerMutex;

fatal_error_handler_t BadAllocErrorHandler = nullptr;
void *BadAllocErrorHandlerUserData = nullptr;
std::mutex BadAllocErrorHandlerMutex;

std::atomic<sys::RunInterruptHandlersFn> InterruptHandlersHook{nullptr};

std::atomic<bool> ExitInProgress{false};

} // namespace

void sys::setRunInterruptHandlersHook(RunInterruptHandlersFn Fn) {
  InterruptHandlersHook.store(Fn, std::memory_order_release);
}

void sys::noteExitInProgress() {
  ExitInProgress.store(true, std::memory_order_release);
}

sys::RunInterruptHandlersFn sys::getRunInterruptHandlersHook() {
  return InterruptHandlersHook.load(std::memory_order_acquire);
}

void ovra::report_fatal_error(const char *Reason, bool GenCrashDiag) {
  report_fatal_error(Twine(Reason), GenCrashDiag);
}

void ovra::report_fatal_error(const std::string &Reason, bool GenCrashDiag) {
  report_fatal_error(Twine(Reason), GenCrashDiag);
}

void ovra::report_fatal_error(const Twine &Reason, bool GenCrashDiag) {
  fatal_error_handler_t Handler = nullptr;
  void *HandlerData = nullptr;
  {
    std::lock_guard<std::mutex> Lock(ErrorHandlerMutex);
    Handler = ErrorHandler;
    HandlerData = ErrorHandlerUserData;
  }

  if (Handler) {
    Handler(HandlerData, Reason.str(), GenCrashDiag);
  } else {
    // Format first, then one write: the message leaves whole even
    // when other output is interleaved on standard error.
    SmallVector<char, 64> Buffer;
    raw_svector_ostream OS(Buffer);
    OS << "OVRA ERROR: " << Reason << "\n";
    ssize_t Written = ::write(2, Buffer.data(), Buffer.size());
    (void)Written;
  }

  if (sys::RunInterruptHandlersFn Hook = sys::getRunInterruptHandlersHook())
    Hook();

  // Already inside exit (standard output failing as it is destroyed):
  // leave at once rather than re-enter exit.
  if (ExitInProgress.load(std::memory_order_acquire))
    std::_Exit(1);

  // Through the normal exit path, so buffered standard output is flushed
  // after the message.
  std::exit(1);
}

void ovra::report_bad_alloc_error(const char *Reason, bool GenCrashDiag) {
  fatal_error_handler_t Handler = nullptr;
  void *HandlerData = nullptr;
  {
    std::lock_guard<std::mutex> Lock(BadAllocErrorHandlerMutex);
    Handler = BadAllocErrorHandler;
    HandlerData = BadAllocErrorHandlerUserData;
  }

  if (Handler) {
    Handler(HandlerData, Reason, GenCrashDiag);
    // A handler must not return; if it does, fall through to the default.
  }

  // Memory is exhausted: no allocation and no formatting from here on.
  // The caller's reason is deliberately not printed.
  char Message[32];
  std::memcpy(Message, "OVRA ERROR: out of memory\n",
              sizeof("OVRA ERROR: out of memory\n"));
  ssize_t Written = ::write(2, Message, std::strlen(Message));
  (void)Written;
  std::abort();
}

void ovra::ovra_unreachable_internal(const char *msg, const char *file,
                                     unsigned line) {
  // A fixed stack buffer: this runs when the program state is already wrong.
  char Buffer[1024];
  int N;
  if (file)
    N = std::snprintf(Buffer, sizeof(Buffer),
                      "%s%sUNREACHABLE executed at %s:%u!\n", msg ? msg : "",
                      msg ? "\n" : "", file, line);
  else
    N = std::snprintf(Buffer, sizeof(Buffer), "%s%sUNREACHABLE executed!\n",
                      msg ? msg : "", msg ? "\n" : "");
  if (N > 0) {
    size_t Len = static_cast<size_t>(N) < sizeof(Buffer)
                     ? static_cast<size_t>(N)
                     : sizeof(Buffer) - 1;
    ssize_t Written = ::write(2, Buffer, Len);
    (void)Written;
  }
  std::abort();
}
