#include "System/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <set>
#include <signal.h>
#include <unistd.h>

using ovra::sys::Process;

namespace {

TEST(ProcessTest, SafelyCloseFileDescriptor) {
  // A known mask, not the one the runner happened to pass down.
  sigset_t Known, Original;
  sigemptyset(&Known);
  sigaddset(&Known, SIGUSR1);
  ASSERT_EQ(0, pthread_sigmask(SIG_SETMASK, &Known, &Original));

  int Fds[2];
  ASSERT_EQ(0, ::pipe(Fds));
  EXPECT_FALSE(Process::SafelyCloseFileDescriptor(Fds[0]));
  EXPECT_EQ(-1, ::fcntl(Fds[0], F_GETFD));
  // A second close reports the bad descriptor.
  EXPECT_EQ(std::errc::bad_file_descriptor,
            Process::SafelyCloseFileDescriptor(Fds[0]));
  ::close(Fds[1]);

  // The signal mask is as it was.
  sigset_t Mask;
  ASSERT_EQ(0, pthread_sigmask(SIG_SETMASK, &Original, &Mask));
  EXPECT_TRUE(sigismember(&Mask, SIGUSR1));
  EXPECT_FALSE(sigismember(&Mask, SIGINT));
  EXPECT_FALSE(sigismember(&Mask, SIGTERM));
}

TEST(ProcessTest, PipesAreNotDisplayed) {
  int Fds[2];
  ASSERT_EQ(0, ::pipe(Fds));
  EXPECT_FALSE(Process::FileDescriptorIsDisplayed(Fds[0]));
  EXPECT_FALSE(Process::FileDescriptorHasColors(Fds[1]));
  ::close(Fds[0]);
  ::close(Fds[1]);
}

TEST(ProcessTest, RandomNumbersVaryInTheirLowBits) {
  // Unique names use the low four bits; they must not be constant.
  std::set<unsigned> Low;
  for (int I = 0; I < 256; ++I)
    Low.insert(Process::GetRandomNumber() & 15);
  EXPECT_GT(Low.size(), 8u);
}

TEST(ProcessTest, EscapeStrings) {
  struct Case {
    char Color;
    bool Bold, BG;
    const char *Text;
  } Cases[] = {
      {0, false, false, "\033[0;30m"},  {1, false, false, "\033[0;31m"},
      {2, true, false, "\033[0;1;32m"}, {3, false, true, "\033[0;43m"},
      {7, true, true, "\033[0;1;47m"},  {12, false, false, "\033[0;34m"},
  };
  for (const Case &C : Cases)
    EXPECT_STREQ(C.Text, Process::OutputColor(C.Color, C.Bold, C.BG))
        << int(C.Color) << C.Bold << C.BG;
  EXPECT_STREQ("\033[1m", Process::OutputBold(true));
  EXPECT_STREQ("\033[7m", Process::OutputReverse());
  EXPECT_STREQ("\033[0m", Process::ResetColor());
}

} // namespace
