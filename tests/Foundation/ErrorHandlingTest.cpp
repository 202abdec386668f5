//===- ErrorHandlingTest.cpp - Fatal and out-of-memory paths, in children -===//
//
// Each case runs in a forked child whose standard error (and, where the
// order matters, standard output) is a SOCK_SEQPACKET socket: every write(2)
// arrives as one message, so the tests see both the exact bytes and how many
// writes produced them.
//
//===----------------------------------------------------------------------===//

#include "Foundation/ErrorHandling.h"

#include "Foundation/Error.h"
#include "Foundation/Twine.h"
#include "Foundation/raw_ostream.h"

#include "gtest/gtest.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ovra;

namespace {

struct ChildResult {
  int Status = 0;
  std::vector<std::string> Writes; // one entry per write(2), in order
};

ChildResult runInChild(const std::function<void()> &Body, bool CaptureStdout) {
  ChildResult R;
  int Fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, Fds) != 0) {
    ADD_FAILURE() << "socketpair failed";
    return R;
  }
  // Nothing buffered in the parent's stdio may be flushed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t Pid = fork();
  if (Pid == 0) {
    close(Fds[0]);
    dup2(Fds[1], 2);
    if (CaptureStdout) {
      dup2(Fds[1], 1);
      // Buffer outs() whatever the parent's stdout was, so pending bytes
      // stay pending until exit.
      outs().SetBufferSize(4096);
    }
    close(Fds[1]);
    Body();
    _exit(77); // the fatal paths never return
  }
  close(Fds[1]);
  char Buf[65536];
  while (true) {
    ssize_t N = recv(Fds[0], Buf, sizeof(Buf), 0);
    if (N <= 0)
      break;
    R.Writes.emplace_back(Buf, static_cast<size_t>(N));
  }
  close(Fds[0]);
  waitpid(Pid, &R.Status, 0);
  return R;
}

bool exitedWith(int Status, int Code) {
  return WIFEXITED(Status) && WEXITSTATUS(Status) == Code;
}

bool killedBy(int Status, int Sig) {
  return WIFSIGNALED(Status) && WTERMSIG(Status) == Sig;
}

TEST(ErrorHandlingFatal, MessageIsOneWriteThenExitStatusOne) {
  const std::string Long(300, 'x'); // well past the 64 inline bytes
  std::string Part = "part";
  StringRef Ref("ref");
  struct Case {
    const char *Name;
    std::function<void()> Body;
    std::string Expected;
  } Cases[] = {
      {"empty C string", [] { report_fatal_error(""); }, "OVRA ERROR: \n"},
      {"null C string", [] { report_fatal_error((const char *)nullptr); },
       "OVRA ERROR: \n"},
      {"C string", [] { report_fatal_error("boom", false); },
       "OVRA ERROR: boom\n"},
      {"std::string", [&] { report_fatal_error(Long); },
       "OVRA ERROR: " + Long + "\n"},
      {"Twine", [&] { report_fatal_error(Twine(Part) + ":" + Ref + Twine(7)); },
       "OVRA ERROR: part:ref7\n"},
      // A failure where none may happen is fatal, with the error's text.
      {"cantFail",
       [] {
         cantFail(make_error<StringError>("inner", inconvertibleErrorCode()),
                  "must not fail");
       },
       "OVRA ERROR: must not fail\ninner\n"},
      {"unhandled payload",
       [] {
         handleAllErrors(
             make_error<StringError>("left over", inconvertibleErrorCode()),
             [](const ECError &) {});
       },
       "OVRA ERROR: Failure value returned from cantFail wrapped call\n"
       "left over\n"},
  };
  for (const Case &C : Cases) {
    ChildResult R = runInChild(C.Body, /*CaptureStdout=*/false);
    EXPECT_TRUE(exitedWith(R.Status, 1)) << C.Name << " status " << R.Status;
    ASSERT_EQ(1u, R.Writes.size()) << C.Name;
    EXPECT_EQ(C.Expected, R.Writes[0]) << C.Name;
  }
}

TEST(ErrorHandlingFatal, PendingStandardOutputIsFlushedAfterTheMessage) {
  ChildResult R = runInChild(
      [] {
        outs() << "pending";
        report_fatal_error("late");
      },
      /*CaptureStdout=*/true);
  EXPECT_TRUE(exitedWith(R.Status, 1));
  ASSERT_EQ(2u, R.Writes.size());
  EXPECT_EQ("OVRA ERROR: late\n", R.Writes[0]);
  EXPECT_EQ("pending", R.Writes[1]);
}

void writeHookMark() {
  ssize_t N = ::write(2, "hook\n", 5);
  (void)N;
}

TEST(ErrorHandlingFatal, RunsTheInterruptHandlerHookAfterTheMessage) {
  ChildResult R = runInChild(
      [] {
        sys::setRunInterruptHandlersHook(writeHookMark);
        report_fatal_error("with hook");
      },
      /*CaptureStdout=*/false);
  EXPECT_TRUE(exitedWith(R.Status, 1));
  ASSERT_EQ(2u, R.Writes.size());
  EXPECT_EQ("OVRA ERROR: with hook\n", R.Writes[0]);
  EXPECT_EQ("hook\n", R.Writes[1]);
}

TEST(ErrorHandlingBadAlloc, FixedTextOneWriteAbortAndNoFlush) {
  for (const char *Reason : {"Mutex allocation failed", "", "anything"}) {
    ChildResult R = runInChild(
        [Reason] {
          outs() << "never flushed";
          report_bad_alloc_error(Reason);
        },
        /*CaptureStdout=*/true);
    EXPECT_TRUE(killedBy(R.Status, SIGABRT)) << Reason;
    ASSERT_EQ(1u, R.Writes.size()) << Reason;
    EXPECT_EQ("OVRA ERROR: out of memory\n", R.Writes[0]);
    EXPECT_EQ(26u, R.Writes[0].size());
  }
}

TEST(ErrorHandlingUnreachable, PrintsPositionAndAborts) {
  ChildResult R = runInChild([] { ovra_unreachable("bad state"); },
                             /*CaptureStdout=*/false);
  EXPECT_TRUE(killedBy(R.Status, SIGABRT));
  ASSERT_EQ(1u, R.Writes.size());
  EXPECT_EQ(0u, R.Writes[0].find("bad state\nUNREACHABLE executed at "));
  EXPECT_NE(std::string::npos, R.Writes[0].find("ErrorHandlingTest.cpp:"));
}

} // namespace
