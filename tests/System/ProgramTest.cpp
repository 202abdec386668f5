#include "System/Program.h"

#include "Foundation/Error.h"
#include "SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ovra;
using namespace ovra::sys;
using systest::EnvGuard;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

// Runs `/bin/sh -c Script` and returns the result code and message.
struct ShellRun {
  int Result;
  std::string Message;
  bool ExecutionFailed;
};

ShellRun runShell(const char *Script,
                  ArrayRef<Optional<StringRef>> Redirects = {},
                  unsigned MemoryLimit = 0, unsigned Seconds = 0,
                  const char **Env = nullptr) {
  const char *Args[] = {"sh", "-c", Script, nullptr};
  ShellRun R;
  R.ExecutionFailed = true;
  R.Result = ExecuteAndWait("/bin/sh", Args, Env, Redirects, Seconds,
                            MemoryLimit, &R.Message, &R.ExecutionFailed);
  return R;
}

// Both ways of starting a child: posix_spawn (no memory limit), and fork
// with a memory limit.
class ProgramExecTest : public ::testing::TestWithParam<unsigned> {};

TEST(ProgramTest, FindProgramByName) {
  TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  std::string First = Dir / "first", Second = Dir / "second";
  ASSERT_EQ(0, ::mkdir(First.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(Second.c_str(), 0755));
  // In the first directory the names exist but cannot be run.
  ASSERT_TRUE(writeFile(First + "/tool", "#!/bin/sh\n", 0644));
  ASSERT_EQ(0, ::mkdir((First + "/subdir-tool").c_str(), 0755));
  ASSERT_TRUE(writeFile(Second + "/tool", "#!/bin/sh\n", 0755));
  ASSERT_TRUE(writeFile(Second + "/subdir-tool", "#!/bin/sh\n", 0755));

  EnvGuard Path("PATH");
  // Empty entries are dropped, not taken as the current directory.
  std::string PathValue = ":" + First + "::" + Second + ":";
  Path.set(PathValue.c_str());
  {
    systest::CwdGuard Cwd;
    ASSERT_EQ(0, ::chdir(Dir.path().c_str()));
    ASSERT_TRUE(writeFile(Dir / "only-here", "#!/bin/sh\n", 0755));
    EXPECT_FALSE(findProgramByName("only-here"));
  }

  ErrorOr<std::string> Found = findProgramByName("tool");
  ASSERT_TRUE(Found);
  EXPECT_EQ(Second + "/tool", *Found);
  Found = findProgramByName("subdir-tool");
  ASSERT_TRUE(Found);
  EXPECT_EQ(Second + "/subdir-tool", *Found);

  // An explicit list replaces PATH.
  StringRef OnlyFirst[] = {First};
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            findProgramByName("tool", OnlyFirst).getError());
  StringRef Both[] = {StringRef(), Second, First};
  Found = findProgramByName("tool", Both);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Second + "/tool", *Found);

  // A name with a slash is taken as it is, even when nothing is there.
  Found = findProgramByName("no/such/program");
  ASSERT_TRUE(Found);
  EXPECT_EQ("no/such/program", *Found);

  Path.set(nullptr);
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            findProgramByName("sh").getError());
}

TEST(ProgramTest, MissingExecutableStartsNoChild) {
  const char *Args[] = {"missing", nullptr};
  std::string Message;
  bool Failed = false;
  EXPECT_EQ(-1, ExecuteAndWait("/no/such/dir/missing", Args, nullptr, {}, 0, 0,
                               &Message, &Failed));
  EXPECT_TRUE(Failed);
  EXPECT_EQ("Executable \"/no/such/dir/missing\" doesn't exist!", Message);
  int Status;
  EXPECT_EQ(-1, ::waitpid(-1, &Status, WNOHANG));
  EXPECT_EQ(ECHILD, errno);

  ProcessInfo PI = ExecuteNoWait("/no/such/dir/missing", Args, nullptr, {}, 0,
                                 nullptr, &Failed);
  EXPECT_TRUE(Failed);
  EXPECT_EQ(0, PI.Pid);
}

TEST_P(ProgramExecTest, ReturnCodesAndMessages) {
  struct Case {
    const char *Script;
    int Result;
    std::string Message;
  } Cases[] = {
      {"exit 0", 0, ""},
      {"exit 3", 3, ""},
      {"exit 255", 255, ""},
      {"ulimit -c 0; kill -SEGV $$", -2, ::strsignal(SIGSEGV)},
      {"exit 127", -1, StrError(ENOENT)},
      {"exit 126", -1, "Program could not be executed"},
  };
  for (const Case &C : Cases) {
    ShellRun R = runShell(C.Script, {}, GetParam());
    EXPECT_EQ(C.Result, R.Result) << C.Script;
    EXPECT_EQ(C.Message, R.Message) << C.Script;
    EXPECT_FALSE(R.ExecutionFailed) << C.Script;
  }
}

TEST_P(ProgramExecTest, Redirections) {
  TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  std::string In = Dir / "in", Out = Dir / "out", Err = Dir / "err",
              Both = Dir / "both";
  ASSERT_TRUE(writeFile(In, "from the input file\n"));

  // Three files.
  Optional<StringRef> Three[] = {StringRef(In), StringRef(Out), StringRef(Err)};
  ShellRun R = runShell("cat; echo to-stderr >&2", Three, GetParam());
  EXPECT_EQ(0, R.Result) << R.Message;
  EXPECT_EQ("from the input file\n", readFile(Out));
  EXPECT_EQ("to-stderr\n", readFile(Err));

  // The same text for output and error: one shared file, in write order.
  Optional<StringRef> Shared[] = {None, StringRef(Both), StringRef(Both)};
  R = runShell("echo one; echo two >&2; echo three", Shared, GetParam());
  EXPECT_EQ(0, R.Result) << R.Message;
  EXPECT_EQ("one\ntwo\nthree\n", readFile(Both));

  // An existing longer file is written from its start, not truncated.
  ASSERT_TRUE(writeFile(Out, "0123456789\n"));
  Optional<StringRef> OutOnly[] = {None, StringRef(Out), None};
  R = runShell("printf ab", OutOnly, GetParam());
  EXPECT_EQ(0, R.Result) << R.Message;
  EXPECT_EQ("ab23456789\n", readFile(Out));

  // An empty text is /dev/null; an absent entry inherits, whatever this
  // process's own standard error is (it may be /dev/null itself).
  char OwnErr[4096];
  ssize_t Len = ::readlink("/proc/self/fd/2", OwnErr, sizeof(OwnErr) - 1);
  ASSERT_GT(Len, 0) << "standard error must be open";
  OwnErr[Len] = '\0';
  EnvGuard Expected("TRESK_PROGRAM_TEST_ERR", OwnErr);
  Optional<StringRef> Null[] = {StringRef(""), StringRef(""), None};
  R = runShell("test \"$(readlink /proc/$$/fd/1)\" = /dev/null && "
               "test \"$(readlink /proc/$$/fd/0)\" = /dev/null && "
               "test \"$(readlink /proc/$$/fd/2)\" = "
               "\"$TRESK_PROGRAM_TEST_ERR\"",
               Null, GetParam());
  EXPECT_EQ(0, R.Result) << R.Message;
}

TEST_P(ProgramExecTest, FailedRedirectionFailsTheStart) {
  Optional<StringRef> Bad[] = {None, StringRef("/no/such/dir/out"), None};
  ShellRun R = runShell("exit 0", Bad, GetParam());
  EXPECT_EQ(-1, R.Result);
  EXPECT_TRUE(R.ExecutionFailed);
  if (GetParam() == 0)
    EXPECT_EQ("posix_spawn failed: " + StrError(ENOENT), R.Message);
  else
    EXPECT_EQ("Cannot open file '/no/such/dir/out' for output: " +
                  StrError(ENOENT),
              R.Message);
  int Status;
  EXPECT_EQ(-1, ::waitpid(-1, &Status, WNOHANG)) << "a child was left behind";
}

TEST_P(ProgramExecTest, EnvironmentIsPassed) {
  const char *Env[] = {"TRESK_PROGRAM_TEST=value", nullptr};
  ShellRun R = runShell("test \"$TRESK_PROGRAM_TEST\" = value && "
                        "test -z \"$HOME\"",
                        {}, GetParam(), 0, Env);
  EXPECT_EQ(0, R.Result) << R.Message;

  // Without one the child sees this process's environment.
  EnvGuard Var("TRESK_PROGRAM_TEST", "inherited");
  R = runShell("test \"$TRESK_PROGRAM_TEST\" = inherited", {}, GetParam());
  EXPECT_EQ(0, R.Result) << R.Message;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, ProgramExecTest,
                         ::testing::Values(0u, 1024u));

TEST(ProgramTest, MemoryLimitReachesTheChild) {
  TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  std::string Out = Dir / "limits";
  Optional<StringRef> Redirects[] = {None, StringRef(Out), None};
  // 64 MB, reported by the shell in kilobytes.
  ShellRun R = runShell("ulimit -d; ulimit -m", Redirects, 64);
  EXPECT_EQ(0, R.Result) << R.Message;
  EXPECT_EQ("65536\n65536\n", readFile(Out));
}

TEST(ProgramTest, TimeoutKillsASleepingChild) {
  // The runner's signal state is inherited: the alarm must get through, and
  // the action to come back is whatever was there before.
  sigset_t Alarm, OldMask;
  sigemptyset(&Alarm);
  sigaddset(&Alarm, SIGALRM);
  ASSERT_EQ(0, pthread_sigmask(SIG_UNBLOCK, &Alarm, &OldMask));
  struct sigaction Before;
  ASSERT_EQ(0, sigaction(SIGALRM, nullptr, &Before));

  auto Start = std::chrono::steady_clock::now();
  ShellRun R = runShell("exec sleep 30", {}, 0, /*Seconds=*/1);
  auto Elapsed = std::chrono::steady_clock::now() - Start;
  EXPECT_EQ(-2, R.Result);
  EXPECT_EQ("Child timed out: ", R.Message);
  EXPECT_LT(Elapsed, std::chrono::seconds(10));

  // The alarm is cancelled and the old action is back.
  EXPECT_EQ(0u, ::alarm(0));
  struct sigaction Current;
  ASSERT_EQ(0, sigaction(SIGALRM, nullptr, &Current));
  EXPECT_EQ(Before.sa_handler, Current.sa_handler);

  // A child that ends in time is not touched by the limit.
  R = runShell("exit 4", {}, 0, /*Seconds=*/5);
  EXPECT_EQ(4, R.Result);
  EXPECT_EQ(0u, ::alarm(0));
  pthread_sigmask(SIG_SETMASK, &OldMask, nullptr);
}

TEST(ProgramTest, WaitPollsAndBlocks) {
  TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  std::string Gate = Dir / "gate";
  std::string Script = "while [ ! -e '" + Gate +
                       "' ]; do sleep 0.05; done; "
                       "exit 7";
  const char *Args[] = {"sh", "-c", Script.c_str(), nullptr};
  std::string Message;
  ProcessInfo PI = ExecuteNoWait("/bin/sh", Args, nullptr, {}, 0, &Message);
  ASSERT_NE(0, PI.Pid) << Message;

  ProcessInfo Polled = Wait(PI, 0, /*WaitUntilTerminates=*/false);
  EXPECT_EQ(0, Polled.Pid);
  EXPECT_EQ(0, Polled.ReturnCode);

  ASSERT_TRUE(writeFile(Gate, ""));
  ProcessInfo Done = Wait(PI, 0, /*WaitUntilTerminates=*/true, &Message);
  EXPECT_EQ(PI.Pid, Done.Pid);
  EXPECT_EQ(7, Done.ReturnCode);

  // Collected already: a second wait fails instead of reaping another.
  Done = Wait(PI, 0, true, &Message);
  EXPECT_EQ(-1, Done.ReturnCode);
  EXPECT_EQ("Error waiting for child process: " + StrError(ECHILD), Message);
  // No process at all is refused, never a wait for any child.
  EXPECT_EQ(-1, Wait(ProcessInfo(), 0, true).ReturnCode);
}

TEST(ProgramTest, DescriptorRedirections) {
  TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  std::string In = Dir / "in", Out = Dir / "out";
  ASSERT_TRUE(writeFile(In, "through a descriptor\n"));
  int InFD = ::open(In.c_str(), O_RDONLY | O_CLOEXEC);
  int OutFD = ::open(Out.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GT(InFD, 2);
  ASSERT_GT(OutFD, 2);

  const char *Args[] = {"sh", "-c", "cat; echo done", nullptr};
  int FDs[] = {InFD, OutFD, -1};
  std::string Message;
  EXPECT_EQ(0, ExecuteAndWaitWithDescriptors("/bin/sh", Args, nullptr, FDs, 0,
                                             &Message))
      << Message;
  EXPECT_EQ("through a descriptor\ndone\n", readFile(Out));
  // The descriptors stay open and the caller's.
  EXPECT_NE(-1, ::fcntl(InFD, F_GETFD));
  EXPECT_NE(-1, ::fcntl(OutFD, F_GETFD));

  // The standard descriptors themselves cannot be used as sources.
  int Bad[] = {-1, 2, -1};
  bool Failed = false;
  EXPECT_EQ(-1, ExecuteAndWaitWithDescriptors("/bin/sh", Args, nullptr, Bad, 0,
                                              &Message, &Failed));
  EXPECT_TRUE(Failed);
  ::close(InFD);
  ::close(OutFD);
}

} // namespace
