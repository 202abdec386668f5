// Finding and running other programs: search on "PATH", starting a child
// with its standard streams redirected to paths or to open descriptors,
// and waiting for it with an optional time limit. Argument and environment
// arrays belong to the caller and must outlive the call that starts the
// child; a started child is the caller's until Wait has collected it.
#ifndef OVRA_SYSTEM_PROGRAM_H
#define OVRA_SYSTEM_PROGRAM_H

#include "Foundation/ArrayRef.h"
#include "Foundation/ErrorOr.h"
#include "Foundation/Optional.h"
#include "Foundation/StringRef.h"

#include <string>
#include <system_error>

namespace ovra {
namespace sys {

/// A child process: its id (0 for none) and, once collected, its return
/// code in the terms of Wait.
struct ProcessInfo {
  int Pid = 0;
  int ReturnCode = 0;
};

/// The first directory's Name that is an executable regular file. A name
/// with a '/' is returned unchecked. With no directories, "PATH" is
/// searched; empty entries never mean the current directory.
ErrorOr<std::string> findProgramByName(StringRef Name,
                                       ArrayRef<StringRef> Paths = {});

/// Redirections are empty (all three streams inherited) or exactly three
/// entries for standard input, output and error. An absent entry inherits
/// that stream, an empty text means "/dev/null", any other text is a path.
/// Output files are created (mode 0666 under the umask) but not truncated.
/// Env null passes this process's environment. MemoryLimit is in megabytes
/// (0 for none) and caps the child's data and resident size.
///
/// Returns the child's exit status; -1 when it could not be started or
/// executed, or the wait failed; -2 when a signal or the time limit
/// (SecondsToWait, 0 for none) ended it. ErrMsg receives the reason.
int ExecuteAndWait(StringRef Program, const char **Args,
                   const char **Env = nullptr,
                   ArrayRef<Optional<StringRef>> Redirects = {},
                   unsigned SecondsToWait = 0, unsigned MemoryLimit = 0,
                   std::string *ErrMsg = nullptr,
                   bool *ExecutionFailed = nullptr);

/// Starts the child and returns at once; Pid is 0 when it did not start.
ProcessInfo ExecuteNoWait(StringRef Program, const char **Args,
                          const char **Env = nullptr,
                          ArrayRef<Optional<StringRef>> Redirects = {},
                          unsigned MemoryLimit = 0,
                          std::string *ErrMsg = nullptr,
                          bool *ExecutionFailed = nullptr);

/// As ExecuteAndWait, with the child's standard streams taken from open
/// descriptors instead of paths: RedirectFDs is empty or holds three
/// entries, each -1 (inherit) or a descriptor above 2, which stays the
/// caller's. Files the caller created exclusively reach the child without
/// being opened again by name.
int ExecuteAndWaitWithDescriptors(StringRef Program, const char **Args,
                                  const char **Env, ArrayRef<int> RedirectFDs,
                                  unsigned SecondsToWait = 0,
                                  std::string *ErrMsg = nullptr,
                                  bool *ExecutionFailed = nullptr);

/// Collects a child. WaitUntilTerminates blocks until it ends; otherwise
/// SecondsToWait > 0 kills it with SIGKILL when the time runs out, and 0
/// only polls (Pid 0 in the result while it still runs).
ProcessInfo Wait(const ProcessInfo &PI, unsigned SecondsToWait,
                 bool WaitUntilTerminates, std::string *ErrMsg = nullptr);

/// Binary mode for the standard streams; nothing to do on this platform.
std::error_code ChangeStdinToBinary();
std::error_code ChangeStdoutToBinary();

} // namespace sys
} // namespace ovra

#endif // OVRA_SYSTEM_PROGRAM_H
