/*
 * Checks stack-trace printing and signal handling from two sides. Some tests call
 * printSymbolizedStackTrace inside this process. The others go through runCrashProgram, which
 * forks and executes a separate program, because a fault ends the process that suffers it; they
 * judge the result by wait status and captured output. In both groups PATH and TMPDIR steer the
 * code towards or away from a fake symbolizer, a shell script whose log files show how it was
 * started and what it was asked. The environment must therefore be set up before the call or the
 * fork, and the logs read afterwards.
 */
#include "System/Signals.h"

#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"
#include "SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

using namespace ovra;
using systest::EnvGuard;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

// Also passed as argument 0 of the child, so it is the module name expected in both raw and
// symbolized traces.
const char CrashProgram[] = TRESK_TEST_BINARY_DIR "/System/SignalsCrashProgram";

// Uses lstat, so a dangling symbolic link still counts as present. A failure of the call reads as
// absent.
bool pathExists(const std::string &Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0;
}

// A directory that cannot be opened counts as not empty, so a missing one fails the check instead
// of passing as clean.
bool isEmptyDir(const std::string &Path) {
  DIR *D = ::opendir(Path.c_str());
  if (!D)
    return false;
  bool Empty = true;
  while (struct dirent *E = ::readdir(D))
    if (std::strcmp(E->d_name, ".") && std::strcmp(E->d_name, ".."))
      Empty = false;
  ::closedir(D);
  return Empty;
}

// A final newline adds no empty entry, but blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b". Callers rely on this when they count log lines.
std::vector<std::string> splitLines(const std::string &Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    // Without a closing newline the rest of the text is the last line. Start then becomes size +
    // 1, which still ends the loop.
    if (End == std::string::npos)
      End = Text.size();
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Lines;
}

// The frame lines of a symbolised trace with each "0x" and 16 hex digits
// replaced by "ADDR"; a line whose address is malformed is kept unchanged,
// so the comparison fails on it.
std::vector<std::string> frameLines(const std::string &Err) {
  std::vector<std::string> Frames;
  for (const std::string &Line : splitLines(Err)) {
    if (Line.empty() || Line[0] != '#')
      continue;
    size_t Space = Line.find(' ');
    // In "#0 0x..." Space is 2, so "0x" sits at 3 and 4, the 16 digits at 5 to 20, and index 21
    // (Space + 19) must be the end or another space. The npos test has to come first, as the later
    // terms compute positions from Space.
    bool Good = Space != std::string::npos &&
                Line.compare(Space + 1, 2, "0x") == 0 &&
                Line.size() >= Space + 19 &&
                (Line.size() == Space + 19 || Line[Space + 19] == ' ');
    // Upper-case digits are rejected too, which pins the format to lower case. The casts matter
    // because the ctype functions are undefined for negative char values.
    for (size_t I = Space + 3; Good && I < Space + 19; ++I)
      Good = std::isxdigit(static_cast<unsigned char>(Line[I])) &&
             !std::isupper(static_cast<unsigned char>(Line[I]));
    Frames.push_back(Good ? Line.substr(0, Space) + " ADDR" +
                                Line.substr(Space + 19)
                          : Line);
  }
  return Frames;
}

/// A stand-in "ovra-symbolizer": a shell script that logs its arguments,
/// its standard streams and its input into its directory, and answers
/// "??" for the first address, an inlined pair for the second and one
/// frame for every later one. A file "canned" replaces the answer, a file
/// "code" sets the exit status.
class FakeSymbolizer {
public:
  // A constructor has no result to return, so a failure leaves Ready false. Tests must check ok()
  // before they rely on the script.
  FakeSymbolizer() {
    if (!Dir.ok())
      return;
    ::mkdir(bin().c_str(), 0755);
    ::mkdir(tmp().c_str(), 0700);
    // The path is pasted between single quotes in the script, so it may contain spaces but no
    // single quote.
    std::string D = Dir.path();
    // The counter n numbers the input lines from 0 and selects the answer; each answer is function
    // and location lines closed by a blank line. With "canned" present the loop still reads and
    // logs the input, and the file is printed once at the end. Arguments are appended to the log,
    // so repeated runs can be counted. stat -L follows the descriptor links, so "modes" holds the
    // permissions of the redirected files themselves.
    std::string Script =
        "#!/bin/sh\n"
        "D='" +
        D +
        "'\n"
        "echo \"$*\" >> \"$D/args\"\n"
        // Captured first: the shell may apply a redirection to itself.
        "i=$(readlink /proc/$$/fd/0); o=$(readlink /proc/$$/fd/1)\n"
        "m=$(stat -L -c %a /proc/$$/fd/0 /proc/$$/fd/1)\n"
        "echo \"$i\" > \"$D/inpath\"; echo \"$o\" > \"$D/outpath\"\n"
        "echo \"$m\" > \"$D/modes\"\n"
        "n=0\n"
        "while IFS= read -r line; do\n"
        "  printf '%s\\n' \"$line\" >> \"$D/input\"\n"
        "  if [ ! -f \"$D/canned\" ]; then\n"
        "    case $n in\n"
        "      0) printf '??\\n??\\n\\n' ;;\n"
        "      1) printf "
        "'inner_fn\\ninner.c:1:2\\nouter_fn\\nouter.c:3:4\\n\\n' ;;\n"
        "      *) printf 'fn_%s\\nsrc.c:%s\\n\\n' $n $n ;;\n"
        "    esac\n"
        "  fi\n"
        "  n=$((n+1))\n"
        "done\n"
        "if [ -f \"$D/canned\" ]; then cat \"$D/canned\"; fi\n"
        "if [ -f \"$D/code\" ]; then exit $(cat \"$D/code\"); fi\n"
        "exit 0\n";
    Ready = writeFile(bin() + "/ovra-symbolizer", Script, 0755);
  }

  bool ok() const { return Ready; }
  std::string bin() const { return Dir / "bin"; }
  std::string tmp() const { return Dir / "tmp"; }
  std::string log(const char *Name) const { return readFile(Dir / Name); }
  // "args" is the first file the script writes, so its presence shows that the script started,
  // even if the run later counts as failed.
  bool ran() const { return pathExists(Dir / "args"); }
  void setCode(int Code) { writeFile(Dir / "code", std::to_string(Code)); }
  // An empty Answer still creates the file, so the script then prints nothing at all. That differs
  // from not calling this, which keeps the numbered answers.
  void setCanned(const std::string &Answer) {
    writeFile(Dir / "canned", Answer);
  }
  // The fake's directory comes first so that it wins over an installed symbolizer. The system
  // directories must follow, because the script itself runs readlink, stat and cat.
  std::string searchPath() const { return bin() + ":/usr/bin:/bin"; }

private:
  TempDir Dir;
  bool Ready = false;
};

// On Linux the initial status of -1 decodes as neither exited nor signaled, so both checks are
// false when no child could be started.
struct ChildRun {
  int Status = -1;
  std::string Out, Err;

  bool signaled(int Sig) const {
    return WIFSIGNALED(Status) && WTERMSIG(Status) == Sig;
  }
  bool exited(int Code) const {
    return WIFEXITED(Status) && WEXITSTATUS(Status) == Code;
  }
};

std::string describe(const ChildRun &R) {
  std::string Text;
  if (WIFSIGNALED(R.Status))
    Text = "killed by signal " + std::to_string(WTERMSIG(R.Status));
  else if (WIFEXITED(R.Status))
    Text = "exited with " + std::to_string(WEXITSTATUS(R.Status));
  else
    Text = "status " + std::to_string(R.Status);
  return Text + "\nstdout:\n" + R.Out + "stderr:\n" + R.Err;
}

/// Runs the crash program with Argv (argument 0 first) and the environment
/// changed by Overrides (a null value unsets). Sanitizer runtimes are told
/// to leave the crash signals to the program.
ChildRun runCrashProgram(
    const std::vector<std::string> &Argv,
    const std::vector<std::pair<std::string, const char *>> &Overrides) {
  ChildRun R;
  TempDir Capture;
  if (!Capture.ok())
    return R;

  std::vector<std::string> EnvStorage;
  for (char **E = environ; *E; ++E) {
    std::string Entry = *E;
    std::string Name = Entry.substr(0, Entry.find('='));
    // The inherited ASAN_OPTIONS is left out of the copy because an extended one is added below;
    // keeping both would put the name in the environment twice.
    bool Replaced = Name == "ASAN_OPTIONS";
    for (const auto &O : Overrides)
      Replaced |= O.first == Name;
    if (!Replaced)
      EnvStorage.push_back(Entry);
  }
  for (const auto &O : Overrides)
    if (O.second)
      EnvStorage.push_back(O.first + "=" + O.second);
  const char *Asan = std::getenv("ASAN_OPTIONS");
  // The runner's own options are kept, and these go after them because a later setting overrides
  // an earlier one.
  EnvStorage.push_back(std::string("ASAN_OPTIONS=") + (Asan ? Asan : "") +
                       ":detect_leaks=0:handle_segv=0:handle_sigbus=0:"
                       "handle_sigfpe=0:handle_sigill=0:handle_abort=0");

  // Pointers are taken only now that the string vectors are complete. Another push_back into
  // EnvStorage could move its strings and leave these pointers dangling.
  std::vector<char *> ArgPtrs, EnvPtrs;
  for (const std::string &A : Argv)
    ArgPtrs.push_back(const_cast<char *>(A.c_str()));
  ArgPtrs.push_back(nullptr);
  for (std::string &E : EnvStorage)
    EnvPtrs.push_back(&E[0]);
  EnvPtrs.push_back(nullptr);

  std::string OutPath = Capture / "out", ErrPath = Capture / "err";
  pid_t Child = ::fork();
  if (Child < 0)
    return R;
  if (Child == 0) {
    // Ignored or blocked signals survive exec: start from the defaults, so
    // that the runner's own signal state cannot decide the outcome.
    for (int Sig = 1; Sig < NSIG; ++Sig)
      if (Sig != SIGKILL && Sig != SIGSTOP)
        ::signal(Sig, SIG_DFL);
    sigset_t None;
    sigemptyset(&None);
    ::sigprocmask(SIG_SETMASK, &None, nullptr);
    int Out = ::open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int Err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit keeps the forked copy from flushing the parent's stdio buffers or running its exit
    // handlers. The two codes tell a failed redirection (120) from a failed execve (121) in the
    // text from describe.
    if (Out < 0 || Err < 0 || ::dup2(Out, 1) < 0 || ::dup2(Err, 2) < 0)
      ::_exit(120);
    ::execve(CrashProgram, ArgPtrs.data(), EnvPtrs.data());
    ::_exit(121);
  }
  // A hung handler must fail the test, not stall it.
  for (int Waited = 0;; Waited += 10) {
    // WNOHANG makes this a poll every 10 ms, so the loop can give up, which a blocking wait could
    // not.
    pid_t Got = ::waitpid(Child, &R.Status, WNOHANG);
    if (Got == Child)
      break;
    // Waited adds up the sleeps, so the limit is about a minute. The child is killed and then
    // reaped with a blocking wait, so no zombie remains for later tests. A child killed here has a
    // SIGKILL status, which does not match the signals the tests expect.
    if (Got < 0 || Waited > 60000) {
      ::kill(Child, SIGKILL);
      ::waitpid(Child, &R.Status, 0);
      R.Err = "timed out\n";
      return R;
    }
    ::usleep(10000);
  }
  // Read only after the child has been reaped, when it can write nothing more.
  R.Out = readFile(OutPath);
  R.Err = readFile(ErrPath);
  return R;
}

// backtrace_symbols_fd writes "module(symbol+offset)[address]" lines.
bool hasRawTrace(const std::string &Err) {
  // The symbolized form for an unknown function is "(module+0x12)", where "+" follows the path.
  // Looking for the path directly followed by "(" therefore tells the two formats apart.
  return Err.find(std::string(CrashProgram) + "(") != std::string::npos &&
         Err.find(")[0x") != std::string::npos;
}

// Supplies an address known to lie in this executable. It is not called; its address is enough.
void localFunction() {}

TEST(SignalsTest, SymbolizedTraceFormat) {
  FakeSymbolizer Fake;
  ASSERT_TRUE(Fake.ok());
  EnvGuard Path("PATH", Fake.searchPath().c_str());
  EnvGuard Tmp("TMPDIR", Fake.tmp().c_str());

  char *F = reinterpret_cast<char *>(&localFunction);
  // The middle address lies in no loaded segment.
  void *Trace[] = {F, reinterpret_cast<void *>(0x10), F + 1};
  std::string Printed;
  raw_string_ostream OS(Printed);
  // The directory of argument 0 does not exist, so the fake has to be found through PATH.
  ASSERT_TRUE(
      sys::detail::printSymbolizedStackTrace("/fake/dir/tool", Trace, 3, OS));
  OS.flush();

  EXPECT_EQ("--functions=linkage --inlining --demangle\n", Fake.log("args"));
  // The first object reported is this executable, named by argument 0.
  std::vector<std::string> Input = splitLines(Fake.log("input"));
  // Three addresses give two input lines because 0x10 belongs to no module and is not sent. The
  // fake's second answer, the inlined pair, therefore belongs to Trace[2].
  ASSERT_EQ(2u, Input.size());
  const std::string Prefix = "/fake/dir/tool 0x";
  ASSERT_EQ(0u, Input[0].find(Prefix)) << Input[0];
  ASSERT_EQ(0u, Input[1].find(Prefix)) << Input[1];
  std::string Offset = Input[0].substr(Prefix.size());
  // The two addresses are one byte apart, so their module offsets must be too. This checks the
  // offsets without knowing where the executable was loaded.
  EXPECT_EQ(std::strtoull(Offset.c_str(), nullptr, 16) + 1,
            std::strtoull(Input[1].c_str() + Prefix.size(), nullptr, 16));

  char Addr[3][32];
  for (int I = 0; I < 3; ++I)
    std::snprintf(Addr[I], sizeof(Addr[I]), "0x%016llx",
                  static_cast<unsigned long long>(uintptr_t(Trace[I])));
  EXPECT_EQ(std::string("#0 ") + Addr[0] + " (/fake/dir/tool+0x" + Offset +
                ")\n" + "#1 " + Addr[1] + "\n" + "#2 " + Addr[2] +
                " inner_fn inner.c:1:2\n" + "#3 " + Addr[2] +
                " outer_fn outer.c:3:4\n",
            Printed);

  // The child read and wrote the files created for it, private ones in
  // the temporary directory, and they are gone afterwards.
  EXPECT_EQ(0u, Fake.log("inpath").find(Fake.tmp() + "/symbolizer-input-"));
  EXPECT_EQ(0u, Fake.log("outpath").find(Fake.tmp() + "/symbolizer-output-"));
  EXPECT_EQ("600\n600\n", Fake.log("modes"));
  EXPECT_TRUE(isEmptyDir(Fake.tmp()));
}

// PATH leaves the fake out, so its log can only exist if it was found in the directory of argument
// 0. No file named "tool" is needed there.
TEST(SignalsTest, SymbolizerBesideArgumentZeroComesFirst) {
  FakeSymbolizer Fake;
  ASSERT_TRUE(Fake.ok());
  EnvGuard Path("PATH", "/usr/bin:/bin");
  EnvGuard Tmp("TMPDIR", Fake.tmp().c_str());
  void *Trace[] = {reinterpret_cast<void *>(&localFunction)};
  std::string Printed;
  raw_string_ostream OS(Printed);
  EXPECT_TRUE(sys::detail::printSymbolizedStackTrace(Fake.bin() + "/tool",
                                                     Trace, 1, OS));
  EXPECT_TRUE(Fake.ran());
}

TEST(SignalsTest, SymbolizationFailuresReturnFalse) {
  struct Case {
    const char *Name;
    const char *Argv0;
    bool OnPath;
    bool MissingTmp;
    bool Disable;
    int Code;
    // Null keeps the script's numbered answers, while "" makes it answer nothing.
    const char *Canned;
    // Whether the fake should have started, which separates failures before the launch from those
    // found in its exit status or answer.
    bool Runs;
  } Cases[] = {
      {"non-zero exit", "/fake/tool", true, false, false, 3, nullptr, true},
      // The answer for the first address lacks its location line.
      {"too few lines", "/fake/tool", true, false, false, 0, "fn", true},
      {"no answer at all", "/fake/tool", true, false, false, 0, "", true},
      {"no symbolizer", "/fake/tool", false, false, false, 0, nullptr, false},
      {"missing temp dir", "/fake/tool", true, true, false, 0, nullptr, false},
      {"disabled", "/fake/tool", true, false, true, 0, nullptr, false},
      {"is the symbolizer", "/x/ovra-symbolizer-wrapper", true, false, false, 0,
       nullptr, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new fake for each case, so that ran() cannot see the log of an earlier one.
    FakeSymbolizer Fake;
    ASSERT_TRUE(Fake.ok());
    if (C.Code)
      Fake.setCode(C.Code);
    if (C.Canned)
      Fake.setCanned(C.Canned);
    EnvGuard Path("PATH",
                  C.OnPath ? Fake.searchPath().c_str() : "/usr/bin:/bin");
    std::string TmpDir = C.MissingTmp ? Fake.tmp() + "/missing" : Fake.tmp();
    EnvGuard Tmp("TMPDIR", TmpDir.c_str());
    sys::DisableSymbolication = C.Disable;

    void *Trace[] = {reinterpret_cast<void *>(&localFunction),
                     reinterpret_cast<char *>(&localFunction) + 1};
    std::string Printed;
    raw_string_ostream OS(Printed);
    EXPECT_FALSE(sys::detail::printSymbolizedStackTrace(C.Argv0, Trace, 2, OS));
    // The flag outlives the case, so it is put back at once for the cases and tests that follow.
    sys::DisableSymbolication = false;
    EXPECT_EQ(C.Runs, Fake.ran());
    EXPECT_TRUE(isEmptyDir(Fake.tmp())) << "temporary files left behind";
  }
}

TEST(SignalsTest, CrashIsSymbolizedThenRecurs) {
  FakeSymbolizer Fake;
  ASSERT_TRUE(Fake.ok());
  ChildRun R = runCrashProgram(
      {CrashProgram, "segv"},
      {{"PATH", Fake.searchPath().c_str()}, {"TMPDIR", Fake.tmp().c_str()}});
  ASSERT_TRUE(R.signaled(SIGSEGV)) << describe(R);
  EXPECT_EQ("registered\n", R.Out);
  EXPECT_EQ("--functions=linkage --inlining --demangle\n", Fake.log("args"));

  std::vector<std::string> Input = splitLines(Fake.log("input"));
  // Three lines are needed to reach the fake's three kinds of answer: unknown, inlined pair and
  // single frame.
  ASSERT_GE(Input.size(), 3u);
  // The main executable is named by argument 0; the handler's frames are
  // in it (a sanitizer runtime may put its own frame first).
  bool MainExecutableSeen = false;
  for (const std::string &Line : Input)
    MainExecutableSeen |= Line.find(std::string(CrashProgram) + " 0x") == 0;
  EXPECT_TRUE(MainExecutableSeen) << Fake.log("input");

  std::vector<std::string> Frames = frameLines(R.Err);
  ASSERT_GE(Frames.size(), 4u) << R.Err;
  // "??" for both lines: the module and offset instead.
  size_t Space = Input[0].rfind(' ');
  ASSERT_NE(std::string::npos, Space);
  // Splitting at the last space allows spaces in the module path. An input of "/bin/x 0x1f" must
  // come back as "#0 ADDR (/bin/x+0x1f)".
  EXPECT_EQ("#0 ADDR (" + Input[0].substr(0, Space) + "+" +
                Input[0].substr(Space + 1) + ")",
            Frames[0]);
  EXPECT_EQ("#1 ADDR inner_fn inner.c:1:2", Frames[1]);
  EXPECT_EQ("#2 ADDR outer_fn outer.c:3:4", Frames[2]);
  EXPECT_EQ("#3 ADDR fn_2 src.c:2", Frames[3]);
  // Every input line gave one frame, the inlined one two.
  EXPECT_LE(Input.size() + 1, Frames.size());
  EXPECT_FALSE(hasRawTrace(R.Err)) << R.Err;
  EXPECT_TRUE(isEmptyDir(Fake.tmp()));
}

// With standard input closed the symbolizer's files start at descriptor 0;
// they must still reach the child as its input and output.
TEST(SignalsTest, CrashWithStandardInputClosedIsSymbolized) {
  FakeSymbolizer Fake;
  ASSERT_TRUE(Fake.ok());
  ChildRun R = runCrashProgram(
      {CrashProgram, "segv-stdin-closed"},
      {{"PATH", Fake.searchPath().c_str()}, {"TMPDIR", Fake.tmp().c_str()}});
  ASSERT_TRUE(R.signaled(SIGSEGV)) << describe(R);
  EXPECT_TRUE(Fake.ran());
  std::vector<std::string> Frames = frameLines(R.Err);
  ASSERT_GE(Frames.size(), 3u) << R.Err;
  // This text is the answer to the second input line, so seeing it proves that both the input and
  // the output file reached the symbolizer.
  EXPECT_EQ("#1 ADDR inner_fn inner.c:1:2", Frames[1]);
  EXPECT_FALSE(hasRawTrace(R.Err)) << R.Err;
  EXPECT_TRUE(isEmptyDir(Fake.tmp()));
}

// After an overflow the normal stack has no room for the handler's own frame. Without an alternate
// stack the process would die with no trace, so symbolized frames here show that the handler ran
// on one.
TEST(SignalsTest, StackOverflowIsReportedFromTheAlternateStack) {
  FakeSymbolizer Fake;
  ASSERT_TRUE(Fake.ok());
  ChildRun R = runCrashProgram(
      {CrashProgram, "overflow"},
      {{"PATH", Fake.searchPath().c_str()}, {"TMPDIR", Fake.tmp().c_str()}});
  ASSERT_TRUE(R.signaled(SIGSEGV)) << describe(R);
  std::vector<std::string> Frames = frameLines(R.Err);
  ASSERT_GE(Frames.size(), 3u) << R.Err;
  EXPECT_EQ("#1 ADDR inner_fn inner.c:1:2", Frames[1]);
}

TEST(SignalsTest, RawTraceWhenNotSymbolized) {
  struct Case {
    const char *Name;
    const char *Mode;
    bool OnPath;
    bool MissingTmp;
  } Cases[] = {
      {"no symbolizer anywhere", "segv", false, false},
      {"disabled", "disable", true, false},
      // The trace is still printed and the process still dies by the fault.
      {"missing temp dir", "segv", true, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    FakeSymbolizer Fake;
    ASSERT_TRUE(Fake.ok());
    std::string PathValue = C.OnPath ? Fake.searchPath() : "/usr/bin:/bin";
    std::string TmpDir = C.MissingTmp ? Fake.tmp() + "/missing" : Fake.tmp();
    ChildRun R =
        runCrashProgram({CrashProgram, C.Mode}, {{"PATH", PathValue.c_str()},
                                                 {"TMPDIR", TmpDir.c_str()}});
    EXPECT_TRUE(R.signaled(SIGSEGV)) << describe(R);
    EXPECT_TRUE(hasRawTrace(R.Err)) << R.Err;
    // Raw lines begin with the module path, not "#", so any frame found here would mean a
    // symbolized trace was printed as well.
    EXPECT_TRUE(frameLines(R.Err).empty()) << R.Err;
    EXPECT_FALSE(Fake.ran());
  }
}

// Returning from the handler of a real fault runs the faulting instruction again, which raises the
// signal anew. A sent signal has no such instruction, so the program goes on and prints
// "continued".
TEST(SignalsTest, SentSignals) {
  struct Case {
    const char *Mode;
    int Signal; // Expected terminating signal, or 0 for exit status 0.
    const char *Out;
    bool Trace;
  } Cases[] = {
      // A crash signal that was sent prints a trace but does not recur.
      {"raise-segv", 0, "registered\ncontinued\nprevious actions restored\n",
       true},
      {"sigquit-own", 0, "registered\ncontinued\nown handler ran\n", true},
      // Interrupt signals are raised again under the previous action.
      {"sigterm", SIGTERM, "registered\n", false},
      {"sigpipe-ignored", 0, "registered\ncontinued\n", false},
      {"interrupt-function", 0, "registered\ninterrupt function\ncontinued\n",
       false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Mode);
    // The fake is not on this PATH, so the expected traces are in the raw format that hasRawTrace
    // recognises.
    ChildRun R =
        runCrashProgram({CrashProgram, C.Mode}, {{"PATH", "/usr/bin:/bin"}});
    if (C.Signal)
      EXPECT_TRUE(R.signaled(C.Signal)) << describe(R);
    else
      EXPECT_TRUE(R.exited(0)) << describe(R);
    // The whole output is compared, so the order of the handler's and the program's lines counts,
    // and an extra line after a fatal signal fails the case.
    EXPECT_EQ(C.Out, R.Out);
    EXPECT_EQ(C.Trace, hasRawTrace(R.Err)) << R.Err;
  }
}

TEST(SignalsTest, TwoRegistrationsPrintTwice) {
  FakeSymbolizer Fake;
  ASSERT_TRUE(Fake.ok());
  ChildRun R = runCrashProgram(
      {CrashProgram, "twice"},
      {{"PATH", Fake.searchPath().c_str()}, {"TMPDIR", Fake.tmp().c_str()}});
  EXPECT_TRUE(R.signaled(SIGSEGV)) << describe(R);
  // Each run of the fake appends one line to "args", so two lines mean that two traces were
  // symbolized.
  EXPECT_EQ(2u, splitLines(Fake.log("args")).size());
}

TEST(SignalsTest, RegisteredFilesAreRemoved) {
  TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  std::string File = Dir / "partial-output", Kept = Dir / "a-directory";
  ASSERT_TRUE(writeFile(File, "half written"));
  ASSERT_EQ(0, ::mkdir(Kept.c_str(), 0755));

  ChildRun R = runCrashProgram({CrashProgram, "remove", File, Kept},
                               {{"PATH", "/usr/bin:/bin"}});
  EXPECT_TRUE(R.signaled(SIGSEGV)) << describe(R);
  EXPECT_FALSE(pathExists(File));
  EXPECT_TRUE(pathExists(Kept)) << "only regular files are removed";

  // The fatal-error path runs the same removal before it exits.
  ASSERT_TRUE(writeFile(File, "half written"));
  R = runCrashProgram({CrashProgram, "fatal", File}, {});
  EXPECT_TRUE(R.exited(1)) << describe(R);
  // An exact match, so the fatal-error path must print its message and no stack trace.
  EXPECT_EQ("OVRA ERROR: boom\n", R.Err);
  EXPECT_FALSE(pathExists(File));
}

} // namespace
