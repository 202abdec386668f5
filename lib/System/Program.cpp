// Program search and child processes over posix_spawn, or fork and exec
// when a memory limit must be set in the child.

#include "System/Program.h"

#include "Foundation/Error.h"
#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringExtras.h"
#include "System/FileSystem.h"
#include "System/Path.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts other programs and collects them. The public launch functions go through the static
// Execute, which fills in the child's pid; those that wait hand it to Wait, which turns the raw
// wait status into a return code. Execute uses posix_spawn with file actions when there is no
// memory limit, else fork, with the limits set in the child before exec. Setup failures make
// Execute return false, while a failed exec can also surface later as exit status 126 or 127,
// which Wait maps to -1.
extern char **environ;

using namespace ovra;
using namespace ovra::sys;

ErrorOr<std::string> sys::findProgramByName(StringRef Name,
                                            ArrayRef<StringRef> Paths) {
  if (Name.find('/') != StringRef::npos)
    return std::string(Name);

  SmallVector<StringRef, 16> EnvironmentPaths;
  if (Paths.empty()) {
    const char *PathEnv = std::getenv("PATH");
    if (!PathEnv)
      return std::make_error_code(std::errc::no_such_file_or_directory);
    SplitString(PathEnv, EnvironmentPaths, ":");
    // Paths now views EnvironmentPaths, whose entries point into the environment string, so
    // neither may change before the loop ends.
    Paths = EnvironmentPaths;
  }

  SmallString<128> FilePath;
  for (StringRef Dir : Paths) {
    if (Dir.empty())
      continue;
    FilePath.assign(Dir.begin(), Dir.end());
    path::append(FilePath, Name);
    if (fs::can_execute(FilePath.c_str()))
      return std::string(FilePath.str());
  }
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

/// Sets *ErrMsg to Prefix, ": " and the text of ErrNum (-1: errno). Always
/// returns false, so that failing paths can return it directly.
static bool MakeErrMsg(std::string *ErrMsg, const std::string &Prefix,
                       int ErrNum = -1) {
  if (!ErrMsg)
    return false;
  // Callers that run other calls after the failure must save errno and pass it in, as the fork
  // path in Execute does.
  if (ErrNum == -1)
    ErrNum = errno;
  *ErrMsg = Prefix + ": " + StrError(ErrNum);
  return false;
}

namespace {

// What a forked child reports through its status pipe when it fails
// before exec. Exec failures themselves travel as exit codes 126 and 127.
enum ChildStage : int {
  StageOpenInput = 0,
  StageOpenOutput = 1,
  StageDup2 = 2,
  StageStderrToStdout = 3
};

// Crosses the pipe as raw bytes, which works because both ends are the same program image. It is
// far below the size up to which pipe writes are atomic, so the parent sees a whole record or
// none.
struct ChildFailure {
  int Stage;
  int Errno;
  int Stream;
};

} // namespace

// Never returns, and its callers rely on that. errno is copied before write can change it, and
// _exit is used so that the child neither flushes copies of the parent's stdio buffers nor runs
// its exit handlers.
static void reportChildFailure(int StatusFD, int Stage, int Stream) {
  ChildFailure F = {Stage, errno, Stream};
  ssize_t Written;
  do
    Written = ::write(StatusFD, &F, sizeof(F));
  while (Written < 0 && errno == EINTR);
  ::_exit(126);
}

/// Redirects one standard stream of a forked child to Path (null: leave
/// it). Only async-signal-safe calls: the child of a fork runs it.
static void RedirectIO(const char *Path, int Stream, int StatusFD) {
  if (!Path)
    return;
  // Without O_TRUNC an older, longer file keeps its tail: 4 bytes written over a 10-byte file
  // leave the last 6 in place.
  int Flags = Stream == 0 ? O_RDONLY : (O_WRONLY | O_CREAT);
  int FD;
  do
    FD = ::open(Path, Flags, 0666);
  while (FD < 0 && errno == EINTR);
  if (FD < 0)
    reportChildFailure(StatusFD, Stream == 0 ? StageOpenInput : StageOpenOutput,
                       Stream);
  // If the stream was closed in the parent, open may return that very number. Then the redirect is
  // already done, and closing FD would undo it.
  if (FD != Stream) {
    if (::dup2(FD, Stream) < 0)
      reportChildFailure(StatusFD, StageDup2, Stream);
    ::close(FD);
  }
}

// Runs in the parent, which still has the path texts, so the child sends only numbers. Stage 1,
// stream 1 and ENOENT with path "/x/out" give "Cannot open file '/x/out' for output: " and the
// error text.
static std::string failureMessage(const ChildFailure &F,
                                  const char *const Paths[3]) {
  std::string Prefix;
  switch (F.Stage) {
  case StageOpenInput:
  case StageOpenOutput:
    Prefix = std::string("Cannot open file '") +
             (F.Stream >= 0 && F.Stream < 3 && Paths[F.Stream] ? Paths[F.Stream]
                                                               : "") +
             "' for " + (F.Stage == StageOpenInput ? "input" : "output");
    break;
  case StageStderrToStdout:
    Prefix = "Can't redirect stderr to stdout";
    break;
  default:
    Prefix = "Cannot dup2";
    break;
  }
  return Prefix + ": " + StrError(F.Errno);
}

/// Starts the child. Redirects holds paths, RedirectFDs descriptors; at
/// most one of them is non-empty.
static bool Execute(ProcessInfo &PI, StringRef Program, const char **Args,
                    const char **Env, ArrayRef<Optional<StringRef>> Redirects,
                    ArrayRef<int> RedirectFDs, unsigned MemoryLimit,
                    std::string *ErrMsg) {
  // Program is taken as a path and not searched for on "PATH"; callers with a bare name resolve it
  // through findProgramByName first.
  if (!fs::exists(Program)) {
    if (ErrMsg)
      *ErrMsg =
          std::string("Executable \"") + Program.str() + "\" doesn't exist!";
    return false;
  }
  if ((!Redirects.empty() && Redirects.size() != 3) ||
      (!RedirectFDs.empty() && RedirectFDs.size() != 3))
    return MakeErrMsg(ErrMsg, "Cannot dup2", EINVAL);
  // The duplications run one after another, so a source among 0 to 2 could already be overwritten:
  // with {-1, 2, 1}, copying 2 onto 1 would leave the next step copying the new 1 back onto 2.
  for (size_t I = 0; I != RedirectFDs.size(); ++I)
    if (RedirectFDs[I] >= 0 && RedirectFDs[I] <= 2)
      return MakeErrMsg(ErrMsg, "Cannot dup2", EINVAL);

  // NUL-terminated copies made before any child exists.
  std::string ProgramStorage = Program.str();
  std::string PathStorage[3];
  // Null means the stream is inherited. The other entries point into PathStorage, which stays
  // alive in this frame until the child has started or failed.
  const char *Paths[3] = {nullptr, nullptr, nullptr};
  bool ErrorToOutput = false;
  if (!Redirects.empty()) {
    for (unsigned I = 0; I != 3; ++I) {
      if (!Redirects[I])
        continue;
      PathStorage[I] = Redirects[I]->empty() ? std::string("/dev/null")
                                             : Redirects[I]->str();
      Paths[I] = PathStorage[I].c_str();
    }
    // Equal texts share one open file, and so one offset; opening the file twice would let output
    // and error overwrite each other. The comparison is textual, so "log" and "./log" count as
    // different.
    ErrorToOutput =
        Redirects[1] && Redirects[2] && *Redirects[1] == *Redirects[2];
  }
  char **ChildEnv = Env ? const_cast<char **>(Env) : environ;
  char **ChildArgs = const_cast<char **>(Args);

  if (MemoryLimit == 0) {
    posix_spawn_file_actions_t FileActionsStore;
    posix_spawn_file_actions_t *FileActions = nullptr;
    if (!Redirects.empty() || !RedirectFDs.empty()) {
      FileActions = &FileActionsStore;
      if (int EC = posix_spawn_file_actions_init(FileActions))
        return MakeErrMsg(ErrMsg, "Cannot dup2", EC);
    }
    // Declared only after a successful init, so each return below destroys the actions exactly
    // once; the pointer is null when nothing is redirected.
    struct ActionsGuard {
      posix_spawn_file_actions_t *Actions;
      ~ActionsGuard() {
        if (Actions)
          posix_spawn_file_actions_destroy(Actions);
      }
    } Guard{FileActions};

    if (!Redirects.empty()) {
      if (Paths[0])
        if (int EC = posix_spawn_file_actions_addopen(FileActions, 0, Paths[0],
                                                      O_RDONLY, 0666))
          return MakeErrMsg(ErrMsg, "Cannot dup2", EC);
      if (Paths[1])
        if (int EC = posix_spawn_file_actions_addopen(FileActions, 1, Paths[1],
                                                      O_WRONLY | O_CREAT, 0666))
          return MakeErrMsg(ErrMsg, "Cannot dup2", EC);
      // File actions run in the order they were added, so descriptor 1 is already the opened file
      // when it is copied onto 2.
      if (ErrorToOutput) {
        if (int EC = posix_spawn_file_actions_adddup2(FileActions, 1, 2))
          return MakeErrMsg(ErrMsg, "Can't redirect stderr to stdout", EC);
      } else if (Paths[2]) {
        if (int EC = posix_spawn_file_actions_addopen(FileActions, 2, Paths[2],
                                                      O_WRONLY | O_CREAT, 0666))
          return MakeErrMsg(ErrMsg, "Cannot dup2", EC);
      }
    }
    // dup2 clears close-on-exec on the copy, so a descriptor the caller opened with that flag
    // still reaches the program as stream I.
    for (int I = 0; I != int(RedirectFDs.size()); ++I)
      if (RedirectFDs[I] >= 0)
        if (int EC = posix_spawn_file_actions_adddup2(FileActions,
                                                      RedirectFDs[I], I))
          return MakeErrMsg(ErrMsg, "Cannot dup2", EC);

    pid_t PID = 0;
    // The error is the return value, not errno, hence the explicit Err. An exec failure may appear
    // here or, as POSIX allows, as exit status 127, which Wait handles.
    int Err = posix_spawn(&PID, ProgramStorage.c_str(), FileActions,
                          /*attrp=*/nullptr, ChildArgs, ChildEnv);
    if (Err)
      return MakeErrMsg(ErrMsg, "posix_spawn failed", Err);
    PI.Pid = PID;
    return true;
  }

  // A memory limit needs code in the child between fork and exec. A
  // close-on-exec pipe carries a failure before exec back to the parent;
  // a successful exec closes it with nothing written.
  int StatusPipe[2];
  if (::pipe2(StatusPipe, O_CLOEXEC) != 0)
    return MakeErrMsg(ErrMsg, "Couldn't fork");
  // Widened before multiplying: 4096 megabytes is 4294967296 bytes, which would wrap to 0 in a
  // 32-bit unsigned.
  rlim_t Limit = rlim_t(MemoryLimit) * 1048576;

  pid_t Child = ::fork();
  if (Child == -1) {
    // The two closes may change errno before the message is built.
    int Saved = errno;
    ::close(StatusPipe[0]);
    ::close(StatusPipe[1]);
    return MakeErrMsg(ErrMsg, "Couldn't fork", Saved);
  }

  // Other threads do not exist in the child, and one of them may have held the heap lock at the
  // fork. Everything that allocates was therefore done earlier.
  if (Child == 0) {
    ::close(StatusPipe[0]);
    // Keep the status pipe clear of the three streams being replaced.
    int StatusFD = StatusPipe[1];
    if (StatusFD <= 2) {
      // The pipe lands this low when the process was started with a standard stream closed. The
      // copy must be close-on-exec too, or the parent's read would block until the new program
      // ended.
      int Moved = ::fcntl(StatusFD, F_DUPFD_CLOEXEC, 3);
      if (Moved >= 0)
        StatusFD = Moved;
    }
    if (!Redirects.empty()) {
      RedirectIO(Paths[0], 0, StatusFD);
      RedirectIO(Paths[1], 1, StatusFD);
      if (ErrorToOutput) {
        if (::dup2(1, 2) == -1)
          reportChildFailure(StatusFD, StageStderrToStdout, 2);
      } else {
        RedirectIO(Paths[2], 2, StatusFD);
      }
    }
    for (int I = 0; I != int(RedirectFDs.size()); ++I)
      if (RedirectFDs[I] >= 0 && ::dup2(RedirectFDs[I], I) == -1)
        reportChildFailure(StatusFD, StageDup2, I);

    struct rlimit R;
    if (::getrlimit(RLIMIT_DATA, &R) == 0) {
      // Only the soft limit is replaced; the hard limit goes back as it was read.
      R.rlim_cur = Limit;
      ::setrlimit(RLIMIT_DATA, &R);
    }
    if (::getrlimit(RLIMIT_RSS, &R) == 0) {
      R.rlim_cur = Limit;
      ::setrlimit(RLIMIT_RSS, &R);
    }

    // exec returns only on failure. Nothing is written to the pipe then; the exit status alone
    // tells Wait.
    if (Env)
      ::execve(ProgramStorage.c_str(), ChildArgs, ChildEnv);
    else
      ::execv(ProgramStorage.c_str(), ChildArgs);
    ::_exit(errno == ENOENT ? 127 : 126);
  }

  ::close(StatusPipe[1]);
  // The read blocks until the child reports or its end of the pipe closes. The parent's own write
  // end has to be closed first, or end of file would never come. Zero bytes also follow a failed
  // exec, so returning true means only that setup succeeded.
  ChildFailure Failure;
  ssize_t Got;
  do
    Got = ::read(StatusPipe[0], &Failure, sizeof(Failure));
  while (Got < 0 && errno == EINTR);
  ::close(StatusPipe[0]);
  if (Got == ssize_t(sizeof(Failure))) {
    // The child ended before exec; collect it so that no zombie remains.
    int Status;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    if (ErrMsg)
      *ErrMsg = failureMessage(Failure, Paths);
    return false;
  }
  PI.Pid = Child;
  return true;
}

int sys::ExecuteAndWait(StringRef Program, const char **Args, const char **Env,
                        ArrayRef<Optional<StringRef>> Redirects,
                        unsigned SecondsToWait, unsigned MemoryLimit,
                        std::string *ErrMsg, bool *ExecutionFailed) {
  ProcessInfo PI;
  if (!Execute(PI, Program, Args, Env, Redirects, {}, MemoryLimit, ErrMsg)) {
    if (ExecutionFailed)
      *ExecutionFailed = true;
    // ExecutionFailed separates this -1 from one produced by Wait: a child that starts but exits
    // with 127 also gives -1, with the flag false.
    return -1;
  }
  if (ExecutionFailed)
    *ExecutionFailed = false;
  // Zero seconds means no limit here but a mere poll in Wait, so it is turned into
  // WaitUntilTerminates.
  return Wait(PI, SecondsToWait, SecondsToWait == 0, ErrMsg).ReturnCode;
}

ProcessInfo sys::ExecuteNoWait(StringRef Program, const char **Args,
                               const char **Env,
                               ArrayRef<Optional<StringRef>> Redirects,
                               unsigned MemoryLimit, std::string *ErrMsg,
                               bool *ExecutionFailed) {
  ProcessInfo PI;
  bool Started =
      Execute(PI, Program, Args, Env, Redirects, {}, MemoryLimit, ErrMsg);
  if (ExecutionFailed)
    *ExecutionFailed = !Started;
  // After a failed start Pid is still 0, which Wait rejects with an error instead of waiting for
  // some other child.
  return PI;
}

int sys::ExecuteAndWaitWithDescriptors(StringRef Program, const char **Args,
                                       const char **Env,
                                       ArrayRef<int> RedirectFDs,
                                       unsigned SecondsToWait,
                                       std::string *ErrMsg,
                                       bool *ExecutionFailed) {
  ProcessInfo PI;
  // With no memory limit this takes the posix_spawn route. The child shares file offsets with the
  // caller's descriptors, so its reads and writes move them for the caller too.
  if (!Execute(PI, Program, Args, Env, {}, RedirectFDs, /*MemoryLimit=*/0,
               ErrMsg)) {
    if (ExecutionFailed)
      *ExecutionFailed = true;
    return -1;
  }
  if (ExecutionFailed)
    *ExecutionFailed = false;
  return Wait(PI, SecondsToWait, SecondsToWait == 0, ErrMsg).ReturnCode;
}

// Does nothing: its only purpose is to make waitpid return with EINTR.
static void TimeOutHandler(int) {}

// A time limit borrows the process-wide alarm clock and SIGALRM action, so nothing else may use
// either until the call returns.
ProcessInfo sys::Wait(const ProcessInfo &PI, unsigned SecondsToWait,
                      bool WaitUntilTerminates, std::string *ErrMsg) {
  ProcessInfo WaitResult;
  // Pid 0 or below would wait for some other child of the process group.
  if (PI.Pid <= 0) {
    MakeErrMsg(ErrMsg, "Error waiting for child process", ECHILD);
    WaitResult.ReturnCode = -1;
    return WaitResult;
  }

  struct sigaction Act, Old;
  bool AlarmSet = false;
  int WaitPidOptions = 0;
  if (WaitUntilTerminates) {
    // Also keeps the timeout branch below from being taken in a wait without a limit.
    SecondsToWait = 0;
  } else if (SecondsToWait) {
    std::memset(&Act, 0, sizeof(Act));
    Act.sa_handler = TimeOutHandler;
    sigemptyset(&Act.sa_mask);
    Act.sa_flags = 0; // No SA_RESTART: the alarm must interrupt waitpid.
    sigaction(SIGALRM, &Act, &Old);
    ::alarm(SecondsToWait);
    AlarmSet = true;
  } else {
    WaitPidOptions = WNOHANG;
  }
  // The alarm is switched off before the old action returns; otherwise a late SIGALRM could meet
  // the default action and end this process. Clearing AlarmSet makes a second call harmless.
  auto CancelAlarm = [&] {
    if (AlarmSet) {
      ::alarm(0);
      sigaction(SIGALRM, &Old, nullptr);
      AlarmSet = false;
    }
  };

  int Status = 0;
  pid_t Got;
  // An unlimited wait resumes after an interruption. With a time limit EINTR has to leave the
  // loop, because that is how the timeout shows.
  do
    Got = ::waitpid(PI.Pid, &Status, WaitPidOptions);
  while (WaitUntilTerminates && Got == -1 && errno == EINTR);
  WaitResult.Pid = Got;

  if (Got == 0) {
    // Still running (only possible with WNOHANG).
    return WaitResult;
  }
  if (Got == -1) {
    int Saved = errno;
    // SIGKILL alone would leave a zombie, so the child is collected by a second wait, this time
    // without a limit.
    if (SecondsToWait && Saved == EINTR) {
      ::kill(PI.Pid, SIGKILL);
      CancelAlarm();
      pid_t Reaped;
      do
        Reaped = ::waitpid(PI.Pid, &Status, 0);
      while (Reaped == -1 && errno == EINTR);
      if (Reaped == PI.Pid)
        MakeErrMsg(ErrMsg, "Child timed out", 0);
      else
        MakeErrMsg(ErrMsg, "Child timed out but wouldn't die");
      WaitResult.Pid = Reaped;
      WaitResult.ReturnCode = -2;
      return WaitResult;
    }
    CancelAlarm();
    MakeErrMsg(ErrMsg, "Error waiting for child process", Saved);
    WaitResult.ReturnCode = -1;
    return WaitResult;
  }
  CancelAlarm();

  if (WIFEXITED(Status)) {
    int Result = WEXITSTATUS(Status);
    WaitResult.ReturnCode = Result;
    // Statuses 127 and 126 are read as a failed exec, even if the program itself chose them. Other
    // values pass through, so exit 3 returns 3.
    if (Result == 127) {
      if (ErrMsg)
        *ErrMsg = StrError(ENOENT);
      WaitResult.ReturnCode = -1;
    } else if (Result == 126) {
      if (ErrMsg)
        *ErrMsg = "Program could not be executed";
      WaitResult.ReturnCode = -1;
    }
  } else if (WIFSIGNALED(Status)) {
    if (ErrMsg) {
      *ErrMsg = ::strsignal(WTERMSIG(Status));
#ifdef WCOREDUMP
      if (WCOREDUMP(Status))
        *ErrMsg += " (core dumped)";
#endif
    }
    // Shared with the timeout result; only ErrMsg tells the two apart.
    WaitResult.ReturnCode = -2;
  }
  return WaitResult;
}

// POSIX streams have no separate text mode, so the empty error code simply reports success.
std::error_code sys::ChangeStdinToBinary() { return std::error_code(); }

std::error_code sys::ChangeStdoutToBinary() { return std::error_code(); }
