// Shared helpers for the System tests: a fresh temporary directory that is
// removed with its contents, guards that restore an environment variable,
// the working directory and the umask, and a default SIGCHLD disposition.
#ifndef TRESK_TESTS_SYSTEM_SYSTEMTESTHELPERS_H
#define TRESK_TESTS_SYSTEM_SYSTEMTESTHELPERS_H

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport/TempDir.h"

namespace systest {

using testsupport::removeTree;

/// An ignored SIGCHLD survives exec and makes children unwaitable; a runner
/// that passes one down must not fail the tests that start programs. Set
/// once for the whole test program, before any test runs.
inline const bool ChildrenCanBeWaitedFor = (::signal(SIGCHLD, SIG_DFL), true);

/// A fresh directory, removed with its contents.
class TempDir : public testsupport::TempDir {
public:
  TempDir() : testsupport::TempDir("tresk-system-test") {}
};

inline bool writeFile(const std::string &Path, const std::string &Data,
                      mode_t Mode = 0644) {
  int FD = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, Mode);
  if (FD < 0)
    return false;
  size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = ::write(FD, Data.data() + Done, Data.size() - Done);
    if (N <= 0) {
      ::close(FD);
      return false;
    }
    Done += static_cast<size_t>(N);
  }
  return ::close(FD) == 0;
}

inline std::string readFile(const std::string &Path) {
  std::string Result;
  int FD = ::open(Path.c_str(), O_RDONLY);
  if (FD < 0)
    return Result;
  char Buf[4096];
  ssize_t N;
  while ((N = ::read(FD, Buf, sizeof(Buf))) > 0)
    Result.append(Buf, static_cast<size_t>(N));
  ::close(FD);
  return Result;
}

/// Sets or unsets an environment variable for one scope.
class EnvGuard {
public:
  explicit EnvGuard(const char *Name) : Name(Name) {
    if (const char *V = std::getenv(Name)) {
      HadValue = true;
      Old = V;
    }
  }
  EnvGuard(const char *Name, const char *Value) : EnvGuard(Name) { set(Value); }
  ~EnvGuard() {
    if (HadValue)
      ::setenv(Name, Old.c_str(), 1);
    else
      ::unsetenv(Name);
  }
  void set(const char *Value) {
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }

private:
  const char *Name;
  bool HadValue = false;
  std::string Old;
};

/// Restores the working directory on destruction.
class CwdGuard {
public:
  CwdGuard() { FD = ::open(".", O_RDONLY | O_DIRECTORY); }
  ~CwdGuard() {
    if (FD >= 0) {
      if (::fchdir(FD) != 0)
        std::perror("fchdir");
      ::close(FD);
    }
  }

private:
  int FD = -1;
};

class UmaskGuard {
public:
  explicit UmaskGuard(mode_t Mask) : Old(::umask(Mask)) {}
  ~UmaskGuard() { ::umask(Old); }

private:
  mode_t Old;
};

} // namespace systest

#endif // TRESK_TESTS_SYSTEM_SYSTEMTESTHELPERS_H
