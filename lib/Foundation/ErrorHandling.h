//===- ErrorHandling.h - Fatal errors and out-of-memory reports -*- C++ -*-===//
//
// The process-ending paths. report_fatal_error writes "OVRA ERROR: <reason>\n"
// to standard error in one write, runs the interrupt handlers and exits with
// status 1. report_bad_alloc_error writes "OVRA ERROR: out of memory\n" in one
// write, allocating nothing, and aborts. Neither returns.
//
// The interrupt handlers (removal of registered files) live in the system
// layer, which is built above this library. It plugs them in at start-up with
// setRunInterruptHandlersHook; until it does, the fatal path runs nothing
// there. This keeps the foundation library free of system-layer references.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_ERRORHANDLING_H
#define OVRA_FOUNDATION_ERRORHANDLING_H

#include "Foundation/Compiler.h"

#include <string>

namespace ovra {

class Twine;

/// Signature of a fatal-error handler slot. The system installs none; the
/// slots exist so the paths read them under their mutexes as specified.
using fatal_error_handler_t = void (*)(void *user_data,
                                       const std::string &reason,
                                       bool gen_crash_diag);

/// Ends the process: message on standard error, interrupt handlers, exit(1).
/// The flag only matters to an installed handler.
OVRA_ATTRIBUTE_NORETURN void report_fatal_error(const char *reason,
                                                bool gen_crash_diag = true);
OVRA_ATTRIBUTE_NORETURN void report_fatal_error(const std::string &reason,
                                                bool gen_crash_diag = true);
OVRA_ATTRIBUTE_NORETURN void report_fatal_error(const Twine &reason,
                                                bool gen_crash_diag = true);

/// Ends the process after an allocation failure of the support library:
/// one fixed 26-byte write, then abort(). The reason is not printed.
OVRA_ATTRIBUTE_NORETURN void report_bad_alloc_error(const char *Reason,
                                                    bool GenCrashDiag = true);

/// Reports an unreachable point and aborts; use ovra_unreachable.
OVRA_ATTRIBUTE_NORETURN void
ovra_unreachable_internal(const char *msg = nullptr, const char *file = nullptr,
                          unsigned line = 0);

namespace sys {
/// Hook run by report_fatal_error before it exits; null runs nothing. The
/// system layer installs its interrupt-handler runner here at start-up.
using RunInterruptHandlersFn = void (*)();
void setRunInterruptHandlersHook(RunInterruptHandlersFn Fn);
RunInterruptHandlersFn getRunInterruptHandlersHook();

/// Records that the process has begun its normal exit (standard output's
/// stream registers this). A fatal error after that point ends the process
/// with _Exit(1): calling exit() again from inside exit is undefined.
void noteExitInProgress();
} // namespace sys

} // namespace ovra

/// Marks a point the code can never reach; reaching it prints the message
/// with the source position and aborts, in every build mode.
#define ovra_unreachable(msg)                                                  \
  ::ovra::ovra_unreachable_internal(msg, __FILE__, __LINE__)

#endif // OVRA_FOUNDATION_ERRORHANDLING_H
