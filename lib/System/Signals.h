// Signal handling: one handler for the interrupt and crash signals, run on
// an alternate stack. A crash prints a stack trace on standard error, named
// by the external "ovra-symbolizer" when it is found, and lets the fault
// recur under the actions in place before registration. All state is
// process-wide and lives until exit; the program name passed in is a view
// the caller keeps alive (argv[0] itself).
#ifndef OVRA_SYSTEM_SIGNALS_H
#define OVRA_SYSTEM_SIGNALS_H

#include "Foundation/StringRef.h"

#include <string>

namespace ovra {

class raw_ostream;

namespace sys {

/// When set, crash traces are printed raw: no symbolizer is searched or
/// run. The hidden option "disable-symbolication" stores into this flag.
extern bool DisableSymbolication;

/// Installs the handlers (once) and adds the crash-trace printer to the
/// callbacks run on a crash signal. Argv0 must outlive the process. The
/// flag is not consulted on this platform.
void PrintStackTraceOnErrorSignal(StringRef Argv0,
                                  bool DisableCrashReporting = false);

/// Prints the calling point's stack trace on OS, symbolised when possible.
void PrintStackTrace(raw_ostream &OS);

/// A function run, with its cookie, when a crash signal arrives.
using SignalHandlerCallback = void (*)(void *);

/// Adds a crash callback and installs the handlers.
void AddSignalHandler(SignalHandlerCallback FnPtr, void *Cookie);

/// Registers a file to delete on a signal or a fatal error (only when it
/// is then a regular file), and installs the handlers. Always succeeds:
/// returns false and leaves ErrMsg alone.
bool RemoveFileOnSignal(StringRef Filename, std::string *ErrMsg = nullptr);

/// Forgets the last registration of Filename.
void DontRemoveFileOnSignal(StringRef Filename);

/// A function called, once, instead of re-raising an interrupt signal.
void SetInterruptFunction(void (*IF)());

/// Removes the registered files; the fatal-error path runs this before it
/// exits.
void RunInterruptHandlers();

namespace detail {
/// The symbolised printer behind the crash trace: runs the symbolizer on
/// the first Depth (at most 256) addresses of StackTrace and prints its
/// answer on OS. False when nothing could be symbolised, in which case the
/// caller prints the raw trace (after any lines already written).
bool printSymbolizedStackTrace(StringRef Argv0, void **StackTrace, int Depth,
                               raw_ostream &OS);
} // namespace detail

} // namespace sys
} // namespace ovra

#endif // OVRA_SYSTEM_SIGNALS_H
