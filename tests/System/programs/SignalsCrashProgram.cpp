// Child process for the signal tests. argv[1] picks what happens after the
// crash handlers are installed with argv[0]; lines on standard output tell
// the test how far the process got.

#include "Foundation/ErrorHandling.h"
#include "System/Signals.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

volatile int StopDepth = -1;

int recurse(int Depth) {
  volatile char Frame[512];
  Frame[0] = char(Depth);
  if (Depth == StopDepth)
    return Frame[0];
  return recurse(Depth + 1) + Frame[0];
}

// A store to a read-only page: a genuine fault, not undefined behaviour the
// compiler or a sanitizer could turn into something else.
void faultOnReadOnlyPage() {
  void *Page =
      ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Page == MAP_FAILED) {
    std::puts("no page");
    return;
  }
  *static_cast<volatile char *>(Page) = 1;
}

volatile sig_atomic_t OwnHandlerRan = 0;
void ownHandler(int) { OwnHandlerRan = 1; }

void interrupted() {
  const char Text[] = "interrupt function\n";
  ssize_t N = ::write(1, Text, sizeof(Text) - 1);
  (void)N;
}

bool isDefault(int Sig) {
  struct sigaction Current;
  return sigaction(Sig, nullptr, &Current) == 0 &&
         Current.sa_handler == SIG_DFL;
}

void say(const char *Line) {
  std::puts(Line);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  // No core files from the faults below.
  struct rlimit NoCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &NoCore);

  if (argc < 2)
    return 2;
  const char *Mode = argv[1];
  auto Is = [&](const char *Name) { return std::strcmp(Mode, Name) == 0; };

  // Set up before registration, so that it is the previous action.
  if (Is("sigpipe-ignored"))
    std::signal(SIGPIPE, SIG_IGN);
  if (Is("sigquit-own"))
    std::signal(SIGQUIT, ownHandler);

  if (Is("disable"))
    ovra::sys::DisableSymbolication = true;
  ovra::sys::PrintStackTraceOnErrorSignal(argv[0]);
  if (Is("twice"))
    ovra::sys::PrintStackTraceOnErrorSignal(argv[0]);
  say("registered");

  if (Is("segv") || Is("disable") || Is("twice")) {
    faultOnReadOnlyPage();
  } else if (Is("segv-stdin-closed")) {
    // The symbolizer's first file then gets descriptor 0.
    ::close(0);
    faultOnReadOnlyPage();
  } else if (Is("overflow")) {
    recurse(0);
  } else if (Is("raise-segv")) {
    ::raise(SIGSEGV);
    say("continued");
    if (isDefault(SIGSEGV) && isDefault(SIGTERM))
      say("previous actions restored");
  } else if (Is("sigquit-own")) {
    ::kill(::getpid(), SIGQUIT);
    say("continued");
    ::raise(SIGQUIT);
    if (OwnHandlerRan)
      say("own handler ran");
  } else if (Is("sigterm")) {
    ::raise(SIGTERM);
    say("continued");
  } else if (Is("sigpipe-ignored")) {
    ::raise(SIGPIPE);
    say("continued");
  } else if (Is("interrupt-function")) {
    ovra::sys::SetInterruptFunction(interrupted);
    ::raise(SIGINT);
    say("continued");
  } else if (Is("remove") && argc >= 4) {
    ovra::sys::RemoveFileOnSignal(argv[2]);
    ovra::sys::RemoveFileOnSignal(argv[3]);
    faultOnReadOnlyPage();
  } else if (Is("fatal") && argc >= 3) {
    ovra::sys::RemoveFileOnSignal(argv[2]);
    ovra::report_fatal_error("boom");
  } else {
    return 2;
  }
  return 0;
}
