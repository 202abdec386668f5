// Signal handlers, file removal on signals and crash stack traces.
//
// The handler restores the previous actions first, so a second fault inside
// it (a corrupt heap, a broken symbolizer run) ends the process under the
// old action instead of looping. The trace buffers are static, and the
// trace capture is warmed up at registration, so the handler does no
// allocation of its own before the symbolizer step.

#include "System/Signals.h"

#include "Foundation/ErrorHandling.h"
#include "Foundation/FileDescriptor.h"
#include "Foundation/Format.h"
#include "Foundation/ManagedStatic.h"
#include "Foundation/Mutex.h"
#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"
#include "System/FileSystem.h"
#include "System/MemoryBuffer.h"
#include "System/Path.h"
#include "System/Program.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The unwinder's stack walk, from the compiler's runtime library. Declared
// here so that no toolchain header is needed.
extern "C" {
struct _Unwind_Context;
using OvraUnwindTraceFn = int (*)(struct _Unwind_Context *, void *);
int _Unwind_Backtrace(OvraUnwindTraceFn Fn, void *Arg);
uintptr_t _Unwind_GetIP(struct _Unwind_Context *Context);
}

using namespace ovra;
using namespace ovra::sys;

bool sys::DisableSymbolication = false;

namespace {

using CallbackAndCookie = std::pair<SignalHandlerCallback, void *>;

StringRef Argv0;
ManagedStatic<std::vector<CallbackAndCookie>> CallBacksToRun;
ManagedStatic<SmartMutex> SignalsMutex;
ManagedStatic<std::vector<std::string>> FilesToRemove;
std::atomic<void (*)()> InterruptFunction{nullptr};

const int IntSigs[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2};
const int KillSigs[] = {SIGILL,  SIGTRAP, SIGABRT, SIGFPE,  SIGBUS,
                        SIGSEGV, SIGQUIT, SIGSYS,  SIGXCPU, SIGXFSZ};
constexpr unsigned NumSigs = sizeof(IntSigs) / sizeof(IntSigs[0]) +
                             sizeof(KillSigs) / sizeof(KillSigs[0]);

struct SignalInfo {
  struct sigaction SA;
  int SigNo;
};
SignalInfo RegisteredSignalInfo[NumSigs];
volatile sig_atomic_t NumRegisteredSignals = 0;

stack_t OldAltStack;
void *NewAltStackPointer = nullptr;

// The larger of what the handler and the symbolizer step need; an existing
// stack at least this big is kept.
constexpr size_t AltStackSize = 2048 + 65536;
constexpr int MaxStackDepth = 256;

/// Blocks every signal for one scope, so that the handler never sees a
/// list halfway through a change.
class SignalBlocker {
public:
  SignalBlocker() {
    sigset_t All;
    sigfillset(&All);
    Active = pthread_sigmask(SIG_SETMASK, &All, &Saved) == 0;
  }
  ~SignalBlocker() {
    if (Active)
      pthread_sigmask(SIG_SETMASK, &Saved, nullptr);
  }
  SignalBlocker(const SignalBlocker &) = delete;
  SignalBlocker &operator=(const SignalBlocker &) = delete;

private:
  sigset_t Saved;
  bool Active;
};

bool isInterruptSignal(int Sig) {
  return std::find(std::begin(IntSigs), std::end(IntSigs), Sig) !=
         std::end(IntSigs);
}

} // namespace

static void CreateSigAltStack() {
  stack_t Current;
  if (sigaltstack(nullptr, &Current) != 0)
    return;
  if (Current.ss_flags & SS_ONSTACK)
    return;
  if (!(Current.ss_flags & SS_DISABLE) && Current.ss_sp &&
      Current.ss_size >= AltStackSize)
    return;

  void *Block = std::malloc(AltStackSize);
  if (!Block)
    return;
  stack_t AltStack;
  std::memset(&AltStack, 0, sizeof(AltStack));
  AltStack.ss_sp = Block;
  AltStack.ss_size = AltStackSize;
  AltStack.ss_flags = 0;
  if (sigaltstack(&AltStack, &OldAltStack) != 0) {
    std::free(Block);
    return;
  }
  NewAltStackPointer = Block;
}

static void SignalHandler(int Sig);

static void registerHandler(int Signal) {
  struct sigaction NewHandler;
  std::memset(&NewHandler, 0, sizeof(NewHandler));
  NewHandler.sa_handler = SignalHandler;
  NewHandler.sa_flags = SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&NewHandler.sa_mask);

  SignalInfo &Slot = RegisteredSignalInfo[NumRegisteredSignals];
  sigaction(Signal, &NewHandler, &Slot.SA);
  Slot.SigNo = Signal;
  NumRegisteredSignals = NumRegisteredSignals + 1;
}

static void RunInterruptHandlersHook() { sys::RunInterruptHandlers(); }

static void RegisterHandlers() {
  sys::SmartScopedLock Guard(*SignalsMutex);
  if (NumRegisteredSignals != 0)
    return;

  // Work that would otherwise first happen inside the handler: the stack
  // walker loads its unwinder library on first use, and the error stream
  // is a function-local static.
  void *Warm[2];
  (void)::backtrace(Warm, 2);
  (void)errs();
  sys::setRunInterruptHandlersHook(RunInterruptHandlersHook);

  // A signal arriving halfway would restore only the records made so far
  // and leave the rest pointing here; it waits until all sixteen are in.
  SignalBlocker Blocked;
  CreateSigAltStack();
  for (int S : IntSigs)
    registerHandler(S);
  for (int S : KillSigs)
    registerHandler(S);
}

static void UnregisterHandlers() {
  for (unsigned I = 0, E = unsigned(NumRegisteredSignals); I != E; ++I)
    sigaction(RegisteredSignalInfo[I].SigNo, &RegisteredSignalInfo[I].SA,
              nullptr);
  NumRegisteredSignals = 0;
}

/// Deletes the registered files that are regular files. The caller holds
/// SignalsMutex. The list is never created here.
static void RemoveFilesToRemove() {
  if (!FilesToRemove.isConstructed())
    return;
  for (const std::string &File : *FilesToRemove) {
    struct stat Buf;
    if (::stat(File.c_str(), &Buf) != 0)
      continue;
    if (!S_ISREG(Buf.st_mode))
      continue;
    ::unlink(File.c_str());
  }
}

static void SignalHandler(int Sig) {
  UnregisterHandlers();

  sigset_t SigMask;
  sigfillset(&SigMask);
  sigprocmask(SIG_UNBLOCK, &SigMask, nullptr);

  SignalsMutex->lock();
  RemoveFilesToRemove();

  if (isInterruptSignal(Sig)) {
    SignalsMutex->unlock();
    if (void (*OldInterruptFunction)() = InterruptFunction.exchange(nullptr)) {
      OldInterruptFunction();
      return;
    }
    ::raise(Sig); // Now under the restored action.
    return;
  }

  SignalsMutex->unlock();
  if (CallBacksToRun.isConstructed()) {
    // By index: a callback may add another.
    std::vector<CallbackAndCookie> &CallBacks = *CallBacksToRun;
    for (size_t I = 0; I < CallBacks.size(); ++I) {
      CallbackAndCookie Entry = CallBacks[I];
      Entry.first(Entry.second);
    }
    CallBacks.clear();
  }
  // Returning re-runs a faulting instruction under the restored action. A
  // signal that was sent is not repeated.
}

void sys::RunInterruptHandlers() {
  sys::SmartScopedLock Guard(*SignalsMutex);
  RemoveFilesToRemove();
}

bool sys::RemoveFileOnSignal(StringRef Filename, std::string *ErrMsg) {
  (void)ErrMsg;
  {
    sys::SmartScopedLock Guard(*SignalsMutex);
    std::string Copy = Filename.str();
    SignalBlocker Blocked;
    FilesToRemove->push_back(std::move(Copy));
  }
  RegisterHandlers();
  return false;
}

void sys::DontRemoveFileOnSignal(StringRef Filename) {
  sys::SmartScopedLock Guard(*SignalsMutex);
  if (!FilesToRemove.isConstructed())
    return;
  std::vector<std::string> &Files = *FilesToRemove;
  auto RI = std::find(Files.rbegin(), Files.rend(), Filename.str());
  if (RI == Files.rend())
    return;
  SignalBlocker Blocked;
  Files.erase(RI.base() - 1);
}

void sys::SetInterruptFunction(void (*IF)()) {
  InterruptFunction.store(IF);
  RegisterHandlers();
}

void sys::AddSignalHandler(SignalHandlerCallback FnPtr, void *Cookie) {
  {
    // Built before the handler can look at it.
    std::vector<CallbackAndCookie> &CallBacks = *CallBacksToRun;
    SignalBlocker Blocked;
    CallBacks.emplace_back(FnPtr, Cookie);
  }
  RegisterHandlers();
}

//===----------------------------------------------------------------------===//
// Stack traces
//===----------------------------------------------------------------------===//

namespace {

struct DlIteratePhdrData {
  void **StackTrace;
  int Depth;
  bool First;
  const char **Modules;
  intptr_t *Offsets;
  const char *MainExecutableName;
};

int dl_iterate_phdr_cb(dl_phdr_info *Info, size_t, void *Arg) {
  DlIteratePhdrData *Data = static_cast<DlIteratePhdrData *>(Arg);
  // The first object reported is the executable, whose own name is empty.
  const char *Name = Data->First ? Data->MainExecutableName : Info->dlpi_name;
  Data->First = false;
  for (int I = 0; I < Info->dlpi_phnum; ++I) {
    const ElfW(Phdr) *Phdr = &Info->dlpi_phdr[I];
    if (Phdr->p_type != PT_LOAD)
      continue;
    intptr_t Begin = intptr_t(Info->dlpi_addr + Phdr->p_vaddr);
    intptr_t End = Begin + intptr_t(Phdr->p_memsz);
    for (int J = 0; J < Data->Depth; ++J) {
      if (Data->Modules[J])
        continue;
      intptr_t Addr = intptr_t(Data->StackTrace[J]);
      if (Begin <= Addr && Addr < End) {
        Data->Modules[J] = Name;
        Data->Offsets[J] = Addr - intptr_t(Info->dlpi_addr);
      }
    }
  }
  return 0;
}

struct UnwindData {
  void **StackTrace;
  int MaxDepth;
  int Entries; // -1 while the walker's own frame is skipped.
};

int unwindFrame(struct _Unwind_Context *Context, void *Arg) {
  UnwindData *Data = static_cast<UnwindData *>(Arg);
  if (Data->Entries == -1) {
    Data->Entries = 0;
    return 0; // Continue.
  }
  uintptr_t IP = _Unwind_GetIP(Context);
  if (IP == 0 || Data->Entries >= Data->MaxDepth)
    return 5; // End of stack.
  Data->StackTrace[Data->Entries++] = reinterpret_cast<void *>(IP);
  return 0;
}

int unwindBacktrace(void **StackTrace, int MaxDepth) {
  UnwindData Data = {StackTrace, MaxDepth, -1};
  _Unwind_Backtrace(unwindFrame, &Data);
  return std::max(Data.Entries, 0);
}

int captureStackTrace(void **StackTrace) {
  int Depth = ::backtrace(StackTrace, MaxStackDepth);
  if (Depth == 0)
    Depth = unwindBacktrace(StackTrace, MaxStackDepth);
  return std::max(Depth, 0);
}

/// Closes and removes the symbolizer's files however the step ends, the
/// output file first.
struct SymbolizerFiles {
  int InputFD = -1;
  int OutputFD = -1;
  SmallString<128> InputPath;
  SmallString<128> OutputPath;

  ~SymbolizerFiles() {
    if (OutputFD >= 0) {
      ::close(OutputFD);
      fs::remove(OutputPath);
    }
    if (InputFD >= 0) {
      ::close(InputFD);
      fs::remove(InputPath);
    }
  }
};

/// Moves FD above the standard streams: a process started with one of them
/// closed gets its temporary files there, and the child's streams could not
/// be taken from them.
bool moveAboveStandardStreams(int &FD) {
  if (FD > 2)
    return true;
  int Moved = ::fcntl(FD, F_DUPFD_CLOEXEC, 3);
  if (Moved < 0)
    return false;
  ::close(FD);
  FD = Moved;
  return true;
}

void printAddress(raw_ostream &OS, int FrameNo, void *Addr) {
  OS << '#' << FrameNo << ' ' << format_hex(uint64_t(uintptr_t(Addr)), 18);
}

} // namespace

bool sys::detail::printSymbolizedStackTrace(StringRef Argv0, void **StackTrace,
                                            int Depth, raw_ostream &OS) {
  if (DisableSymbolication)
    return false;
  // A process that is itself the symbolizer never runs it.
  if (Argv0.contains("ovra-symbolizer"))
    return false;
  if (Depth <= 0)
    return false;
  Depth = std::min(Depth, MaxStackDepth);

  ErrorOr<std::string> SymbolizerPath =
      std::make_error_code(std::errc::no_such_file_or_directory);
  if (!Argv0.empty()) {
    StringRef Parent = path::parent_path(Argv0);
    if (!Parent.empty())
      SymbolizerPath = findProgramByName("ovra-symbolizer", Parent);
  }
  if (!SymbolizerPath)
    SymbolizerPath = findProgramByName("ovra-symbolizer");
  if (!SymbolizerPath)
    return false;

  std::string MainExecutableName =
      Argv0.empty() ? fs::getMainExecutable(nullptr, nullptr) : Argv0.str();

  // Static, so that the crash path does not allocate them.
  static const char *Modules[MaxStackDepth];
  static intptr_t Offsets[MaxStackDepth];
  std::fill(Modules, Modules + Depth, nullptr);
  std::fill(Offsets, Offsets + Depth, 0);
  DlIteratePhdrData Data = {StackTrace, Depth,   true,
                            Modules,    Offsets, MainExecutableName.c_str()};
  dl_iterate_phdr(dl_iterate_phdr_cb, &Data);

  // Both files are created exclusively with mode 0600 and reach the child
  // as descriptors: no name in the shared directory is opened twice.
  SymbolizerFiles Files;
  if (fs::createTemporaryFile("symbolizer-input", "", Files.InputFD,
                              Files.InputPath, fs::OF_ReadWrite) ||
      !moveAboveStandardStreams(Files.InputFD))
    return false;
  if (fs::createTemporaryFile("symbolizer-output", "", Files.OutputFD,
                              Files.OutputPath, fs::OF_ReadWrite) ||
      !moveAboveStandardStreams(Files.OutputFD))
    return false;

  {
    SmallString<4096> Input;
    raw_svector_ostream Lines(Input);
    for (int I = 0; I < Depth; ++I)
      if (Modules[I])
        Lines << Modules[I] << ' ' << format_hex(uint64_t(Offsets[I]), 0)
              << '\n';
    if (FileDescriptor::writeAll(Files.InputFD, Input.data(), Input.size()))
      return false;
    // The child reads from the shared offset, now at the end.
    if (::lseek(Files.InputFD, 0, SEEK_SET) != 0)
      return false;
  }

  const char *Args[] = {"ovra-symbolizer", "--functions=linkage", "--inlining",
                        "--demangle", nullptr};
  int Redirects[] = {Files.InputFD, Files.OutputFD, -1};
  int RunResult = ExecuteAndWaitWithDescriptors(*SymbolizerPath, Args,
                                                /*Env=*/nullptr, Redirects);
  if (RunResult != 0)
    return false;

  fs::file_status OutputStatus;
  if (fs::status(Files.OutputFD, OutputStatus))
    return false;
  ErrorOr<std::unique_ptr<MemoryBuffer>> OutputBuf = MemoryBuffer::getOpenFile(
      Files.OutputFD, Files.OutputPath, OutputStatus.getSize());
  if (!OutputBuf)
    return false;
  StringRef Output = (*OutputBuf)->getBuffer();
  SmallVector<StringRef, 32> Lines;
  Output.split(Lines, "\n");
  auto CurLine = Lines.begin();

  int FrameNo = 0;
  for (int I = 0; I < Depth; ++I) {
    if (!Modules[I]) {
      printAddress(OS, FrameNo++, StackTrace[I]);
      OS << '\n';
      continue;
    }
    // One pair of lines per frame, inlined frames first; an empty line
    // ends the address.
    for (;;) {
      if (CurLine == Lines.end())
        return false;
      StringRef FunctionName = *CurLine++;
      if (FunctionName.empty())
        break;
      printAddress(OS, FrameNo++, StackTrace[I]);
      OS << ' ';
      if (!FunctionName.startswith("??"))
        OS << FunctionName << ' ';
      if (CurLine == Lines.end())
        return false;
      StringRef FileLineInfo = *CurLine++;
      if (!FileLineInfo.startswith("??"))
        OS << FileLineInfo;
      else
        OS << '(' << Modules[I] << '+' << format_hex(uint64_t(Offsets[I]), 0)
           << ')';
      OS << '\n';
    }
  }
  return true;
}

// The crash callback installed by PrintStackTraceOnErrorSignal.
static void PrintStackTraceSignalHandler(void *) {
  // Static: the handler may be running on a small alternate stack.
  static void *StackTrace[MaxStackDepth];
  int Depth = captureStackTrace(StackTrace);
  if (Depth == 0)
    return;
  if (sys::detail::printSymbolizedStackTrace(Argv0, StackTrace, Depth, errs()))
    return;
  ::backtrace_symbols_fd(StackTrace, Depth, STDERR_FILENO);
}

void sys::PrintStackTrace(raw_ostream &OS) {
  void *StackTrace[MaxStackDepth];
  int Depth = captureStackTrace(StackTrace);
  if (Depth == 0)
    return;
  if (sys::detail::printSymbolizedStackTrace(Argv0, StackTrace, Depth, OS))
    return;
  char **Symbols = ::backtrace_symbols(StackTrace, Depth);
  if (!Symbols) {
    for (int I = 0; I < Depth; ++I) {
      printAddress(OS, I, StackTrace[I]);
      OS << '\n';
    }
    return;
  }
  for (int I = 0; I < Depth; ++I)
    OS << Symbols[I] << '\n';
  std::free(Symbols);
}

void sys::PrintStackTraceOnErrorSignal(StringRef Argv0Arg, bool) {
  Argv0 = Argv0Arg;
  AddSignalHandler(PrintStackTraceSignalHandler, nullptr);
}

namespace {
// The fatal-error path runs the interrupt handlers through this hook from
// the start, not only once a handler has been registered.
struct InstallInterruptHandlersHook {
  InstallInterruptHandlersHook() {
    sys::setRunInterruptHandlersHook(RunInterruptHandlersHook);
  }
} InstallHookAtStartUp;
} // namespace
