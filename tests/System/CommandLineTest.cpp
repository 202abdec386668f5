// Tests of the command-line option library. The registry is process-wide,
// so parsing and printing run in child programs with registries of their
// own (tests/System/programs); the tokenizer and response-file expansion
// are exercised in process.
#include "System/CommandLine.h"

#include "Foundation/Allocator.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringSaver.h"
#include "System/Host.h"

#include "SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ovra;

namespace {

// The directory macro expands to a string literal that is joined with the program name at compile
// time. run() changes directory before execve, so a call that passes Cwd needs this path to be
// absolute.
const char DemoProgram[] = TRESK_TEST_BINARY_DIR "/System/OptionsDemoProgram";
const char RequiredProgram[] =
    TRESK_TEST_BINARY_DIR "/System/OptionsRequiredProgram";
const char DuplicateProgram[] =
    TRESK_TEST_BINARY_DIR "/System/OptionsDuplicateProgram";
const char BadPositionalProgram[] =
    TRESK_TEST_BINARY_DIR "/System/OptionsBadPositionalProgram";
const char BadConsumeAfterProgram[] =
    TRESK_TEST_BINARY_DIR "/System/OptionsBadConsumeAfterProgram";
const char SubCommandProgram[] =
    TRESK_TEST_BINARY_DIR "/System/OptionsSubCommandProgram";
const char PositionalProgram[] =
    TRESK_TEST_BINARY_DIR "/System/OptionsPositionalProgram";

// Holds what a child left behind. The default state is also what run() returns when it could not
// start or await a child, so a check for status 0 or 1 fails in that case.
struct RunResult {
  // A status of 127 comes from run() itself when redirection, chdir or execve failed in the child.
  int ExitCode = -1; // -1 when the child did not exit normally
  std::string Out;
  std::string Err;
};

// Runs Program with argument 0 set to its bare name, so messages that quote
// argument 0 are predictable. Env entries are "NAME=value" additions.
RunResult run(const char *Program, const std::vector<std::string> &Args,
              const std::vector<std::string> &Env = {},
              const std::string &Cwd = std::string()) {
  RunResult R;
  // Gives each run its own output files; they are read back into R while Dir is still in scope.
  systest::TempDir Dir;
  if (!Dir.ok())
    return R;
  std::string OutPath = Dir / "out", ErrPath = Dir / "err";
  std::string Name = Program;
  // Keeps the part after the last slash. With no slash, rfind gives npos and npos + 1 wraps to 0,
  // which keeps the whole name.
  Name = Name.substr(Name.rfind('/') + 1);

  // Argv owns the bytes and ArgPtrs only points into them, so Argv must be complete before the
  // pointers are taken and must not change afterwards. EnvStore and EnvPtrs below follow the same
  // rule.
  std::vector<std::string> Argv{Name};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  std::vector<char *> ArgPtrs;
  for (std::string &A : Argv)
    ArgPtrs.push_back(&A[0]);
  // execve finds the end of both arrays by a null pointer, since it is given no count.
  ArgPtrs.push_back(nullptr);

  // The child gets this list instead of the environment of the test process, so a variable such as
  // OPTIONS_DEMO_HIDE set in the caller's shell cannot change a result.
  std::vector<std::string> EnvStore{"PATH=/usr/bin:/bin"};
  EnvStore.insert(EnvStore.end(), Env.begin(), Env.end());
  std::vector<char *> EnvPtrs;
  for (std::string &E : EnvStore)
    EnvPtrs.push_back(&E[0]);
  EnvPtrs.push_back(nullptr);

  // Strings and pointer arrays are all built before the fork, so the child only has to make system
  // calls before it is replaced by the program.
  pid_t Child = ::fork();
  if (Child == 0) {
    // Output goes to files rather than pipes, so the parent can wait first and read later. A pipe
    // that nobody drains could fill up and block the child, and waitpid would then not return.
    int Out = ::open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int Err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Failures leave through _exit, which skips the exit handlers and stream buffers copied from
    // the test process; exit would run and flush them a second time.
    if (Out < 0 || Err < 0 || ::dup2(Out, 1) < 0 || ::dup2(Err, 2) < 0)
      ::_exit(127);
    // Comes after the output files are opened, so their paths are resolved against the original
    // directory.
    if (!Cwd.empty() && ::chdir(Cwd.c_str()) != 0)
      ::_exit(127);
    ::execve(Program, ArgPtrs.data(), EnvPtrs.data());
    ::_exit(127);
  }
  int Status = 0;
  // When fork fails nothing was started, and the short circuit avoids calling waitpid with -1,
  // which would wait for any child.
  if (Child < 0 || ::waitpid(Child, &Status, 0) != Child)
    return R;
  // A child killed by a signal has no exit status, so ExitCode stays -1, but its output is still
  // collected below and can help to explain the crash.
  if (WIFEXITED(Status))
    R.ExitCode = WEXITSTATUS(Status);
  R.Out = systest::readFile(OutPath);
  R.Err = systest::readFile(ErrPath);
  return R;
}

// compare clamps the length to what S holds, so an S shorter than Prefix gives false instead of
// reading past the end, and an empty Prefix gives true.
bool startsWith(const std::string &S, const std::string &Prefix) {
  return S.compare(0, Prefix.size(), Prefix) == 0;
}

// Ends just after the opening quote. Callers append the rejected argument and the closing quote
// themselves, which makes the check exact for that argument.
const char UnknownPrefix[] =
    "OptionsDemoProgram: Unknown command line argument '";

//===----------------------------------------------------------------------===//
// Parsing: successful command lines and the value each option receives
//===----------------------------------------------------------------------===//

struct ValueCase {
  // Excludes argument 0, which run() adds. The positions printed after "@" therefore start at 1
  // for the first entry here.
  std::vector<std::string> Args;
  std::vector<std::string> Lines; // each must appear as a whole output line
};

// Each row is one run of the demo program, which prints its options after a successful parse. A
// row lists only the lines it cares about; the empty command line at the top pins the defaults.
TEST(CommandLineParse, ValuesReachTheirOptions) {
  // The number after "@" is the position of the value, not of the option. In "-offset=1 a -offset
  // 2 -offset=3" the separate 2 is argument 4, which gives 2@4, while joined values carry the
  // position of their own argument. The number in brackets after style is 0 when the option was
  // not given and 1 when it was given once.
  const ValueCase Cases[] = {
      {{},
       {"style=file (0)", "cursor=0 level=0 big=0",
        "verbose=0 a=0 b=0 secret=0", "offset=[]", "files=[]", "rng-seed=0",
        "opt-bisect-limit=2147483647"}},
      {{"-style=google"}, {"style=google (1)"}},
      // One, two or three dashes name the same option; a value-required
      // option takes the next argument whatever it looks like.
      {{"--style", "-verbose"},
       {"style=-verbose (1)", "verbose=0 a=0 b=0 secret=0"}},
      {{"---style=x"}, {"style=x (1)"}},
      // An alias delivers to its option under the option's rules.
      {{"-s", "webkit"}, {"style=webkit (1)"}},
      // Bool spellings; a bool never takes the next argument.
      {{"-verbose"}, {"verbose=1 a=0 b=0 secret=0"}},
      {{"-verbose="}, {"verbose=1 a=0 b=0 secret=0"}},
      {{"-verbose=False"}, {"verbose=0 a=0 b=0 secret=0"}},
      {{"-verbose", "true"}, {"verbose=1 a=0 b=0 secret=0", "files=[true@2]"}},
      // Radix prefixes and ranges.
      {{"-cursor=0x10", "-level=-1"}, {"cursor=16 level=-1 big=0"}},
      {{"-cursor=010", "-level=0b11"}, {"cursor=8 level=3 big=0"}},
      {{"-cursor=4294967295", "-level=-2147483648"},
       {"cursor=4294967295 level=-2147483648 big=0"}},
      {{"-big=18446744073709551615"},
       {"cursor=0 level=0 big=18446744073709551615"}},
      // Lists keep every value with its argument index; comma-separated
      // values count one occurrence for each part.
      {{"-offset=1", "a", "-offset", "2", "-offset=3"},
       {"offset=[1@1,2@4,3@5]", "files=[a@2]"}},
      {{"-name=x,y", "-name=z"}, {"name=[x@1,y@1,z@2]", "name-occurrences=3"}},
      {{"-name=p,"}, {"name=[p@1,@1]", "name-occurrences=2"}},
      // A ZeroOrMore single option keeps the last value.
      {{"-tag=one", "-tag=two"}, {"D= filter= tag=two"}},
      // Grouping letters run together; a prefix option takes the rest.
      {{"-ab"}, {"verbose=0 a=1 b=1 secret=0"}},
      {{"-ba", "-DNAME=1"},
       {"verbose=0 a=1 b=1 secret=0", "D=NAME=1 filter= tag="}},
      {{"-D", "x"}, {"D=x filter= tag="}},
      // "--" makes everything after it positional, "--" and "-" included.
      {{"f", "--", "-style=x", "--", "-"},
       {"style=file (0)", "files=[f@1,-style=x@3,--@4,-@5]"}},
      {{"-"}, {"files=[-@1]"}},
      // Options of other components are registered and accepted.
      {{"-rng-seed=1"}, {"rng-seed=1"}},
      {{"-rng-seed=18446744073709551615", "-opt-bisect-limit=7"},
       {"rng-seed=18446744073709551615", "opt-bisect-limit=7"}},
      {{"-pass-remarks=", "-pass-remarks-missed=a.*b", "-pass-remarks-missed=c",
        "-use-dbg-addr", "-disable-symbolication"},
       {"style=file (0)"}},
  };
  for (const ValueCase &C : Cases) {
    std::string Joined;
    for (const std::string &A : C.Args)
      Joined += " " + A;
    // Every row fails at the same source lines, so the trace is what tells which command line was
    // running.
    SCOPED_TRACE("args:" + Joined);
    RunResult R = run(DemoProgram, C.Args);
    EXPECT_EQ(0, R.ExitCode);
    EXPECT_EQ("", R.Err);
    // Both strings are wrapped in line ends, so a match must be a whole line. The one put before
    // R.Out lets the first line match too, and without the closing one "cursor=0 level=0 big=1"
    // would be found in a line ending in "big=18".
    for (const std::string &Line : C.Lines)
      EXPECT_NE(std::string::npos, ("\n" + R.Out).find("\n" + Line + "\n"))
          << "missing line: " << Line << "\nin:\n"
          << R.Out;
  }
}

//===----------------------------------------------------------------------===//
// Parsing: errors, each with its exact text and exit status 1
//===----------------------------------------------------------------------===//

struct ErrorCase {
  std::vector<std::string> Args;
  // Compared with the whole of standard error, so an additional message fails the row as well.
  std::string Err;
};

TEST(CommandLineParse, ErrorsHaveExactTexts) {
  // The messages start with argument 0, which run() sets to the bare program name.
  const std::string P = "OptionsDemoProgram: ";
  // The numeric rows sit just outside the accepted ranges: 4294967296 is one more than a 32-bit
  // unsigned holds, 2147483648 one more than a signed one, and 18446744073709551616 one more than
  // 64 bits hold. "08" fails because the leading zero selects octal, where 8 is no digit. The last
  // row has three bad arguments and expects their messages in command-line order.
  const ErrorCase Cases[] = {
      {{"-style"}, P + "for the -style option: requires a value!\n"},
      {{"-verbose=yes"},
       P + "for the -verbose option: 'yes' is invalid value for boolean "
           "argument! Try 0 or 1\n"},
      {{"-cursor=4294967296"},
       P + "for the -cursor option: '4294967296' value invalid for uint "
           "argument!\n"},
      {{"-cursor=08"},
       P + "for the -cursor option: '08' value invalid for uint argument!\n"},
      {{"-cursor=-1"},
       P + "for the -cursor option: '-1' value invalid for uint argument!\n"},
      {{"-cursor="},
       P + "for the -cursor option: '' value invalid for uint argument!\n"},
      {{"-level=2147483648"},
       P + "for the -level option: '2147483648' value invalid for integer "
           "argument!\n"},
      {{"-big=18446744073709551616"},
       P + "for the -big option: '18446744073709551616' value invalid for "
           "uint argument!\n"},
      {{"-rng-seed=18446744073709551616"},
       P + "for the -rng-seed option: '18446744073709551616' value invalid "
           "for uint argument!\n"},
      // An option that may occur once, given twice.
      {{"-cursor=1", "-cursor=2"},
       P + "for the -cursor option: may only occur zero or one times!\n"},
      {{"-opt-bisect-limit=5", "-opt-bisect-limit=6"},
       P + "for the -opt-bisect-limit option: may only occur zero or one "
           "times!\n"},
      {{"-pass-remarks"},
       P + "for the -pass-remarks option: requires a value!\n"},
      // The help options take no value.
      {{"-help=1"},
       P + "for the -help option: does not allow a value! '1' specified.\n"},
      // Unknown options with the nearest registered name; the part after
      // "=" is kept for options that take a value.
      {{"-stlye=google"},
       P +
           "Unknown command line argument '-stlye=google'.  Try: "
           "'OptionsDemoProgram -help'\n" +
           P + "Did you mean '-style=google'?\n"},
      {{"--verbse=1"},
       P +
           "Unknown command line argument '--verbse=1'.  Try: "
           "'OptionsDemoProgram -help'\n" +
           P + "Did you mean '-verbose=1'?\n"},
      // A value-disallowed option is compared with the whole name.
      {{"-hlep"},
       P +
           "Unknown command line argument '-hlep'.  Try: "
           "'OptionsDemoProgram -help'\n" +
           P + "Did you mean '-help'?\n"},
      // Hidden options of other components are suggested too.
      {{"-rng-sed=3"},
       P +
           "Unknown command line argument '-rng-sed=3'.  Try: "
           "'OptionsDemoProgram -help'\n" +
           P + "Did you mean '-rng-seed=3'?\n"},
      // Every error is reported before the exit.
      {{"-cursor=x", "-bigg", "-level=y"},
       P + "for the -cursor option: 'x' value invalid for uint argument!\n" +
           P +
           "Unknown command line argument '-bigg'.  Try: "
           "'OptionsDemoProgram -help'\n" +
           P + "Did you mean '-big'?\n" + P +
           "for the -level option: 'y' value invalid for integer argument!\n"},
  };
  for (const ErrorCase &C : Cases) {
    std::string Joined;
    for (const std::string &A : C.Args)
      Joined += " " + A;
    SCOPED_TRACE("args:" + Joined);
    RunResult R = run(DemoProgram, C.Args);
    EXPECT_EQ(1, R.ExitCode);
    EXPECT_EQ(C.Err, R.Err);
    // Empty because the child exits inside the parser, before the program gets to print its
    // options.
    EXPECT_EQ("", R.Out);
  }
}

// The pattern is compiled as soon as its option is handled, so the run ends there. The "-help"
// that follows is never reached, which the empty standard output confirms.
TEST(CommandLineParse, InvalidRemarkPatternIsFatal) {
  RunResult R = run(DemoProgram, {"-pass-remarks-missed=(", "-help"});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_EQ("OVRA ERROR: Invalid regular expression '(' in -pass-remarks: "
            "parentheses not balanced\n",
            R.Err);
  EXPECT_EQ("", R.Out);
}

TEST(CommandLineParse, HelpEndsTheWalk) {
  // An error before "-help" is printed, then the help; the status is 0.
  RunResult R = run(DemoProgram, {"-bogus-thing", "-help"});
  // Help exits on the spot with 0, before the end of the walk where the earlier error would have
  // led to status 1.
  EXPECT_EQ(0, R.ExitCode);
  // UnknownPrefix is a character array, so it is turned into a std::string first to make the +
  // work.
  EXPECT_TRUE(startsWith(R.Err, std::string(UnknownPrefix) + "-bogus-thing'"))
      << R.Err;
  EXPECT_TRUE(startsWith(R.Out, "OVERVIEW: A demo of the options.\n")) << R.Out;

  // After "-help" nothing more is examined.
  R = run(DemoProgram, {"-help", "-bogus-thing"});
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_EQ("", R.Err);
  EXPECT_TRUE(startsWith(R.Out, "OVERVIEW: ")) << R.Out;
}

// The message quotes the whole argument, not just the letter left over. Only the start of the
// suggestion is compared, so the test does not settle which option counts as the nearest to "abx".
TEST(CommandLineParse, GroupingRemainderIsUnknown) {
  // "a" and "b" are taken from the group; "x" matches nothing.
  RunResult R = run(DemoProgram, {"-abx"});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_TRUE(startsWith(R.Err, std::string(UnknownPrefix) +
                                    "-abx'.  Try: 'OptionsDemoProgram -help'\n"
                                    "OptionsDemoProgram: Did you mean '-"))
      << R.Err;
}

// With OPTIONS_DEMO_ERRSTREAM set, a bad argument makes the parse return false instead of exiting,
// so the status is 0 and the message appears in the program's own output. The walk also goes on
// after the error: "-style=x" follows "-bigg" and is still stored.
TEST(CommandLineParse, ErrorStreamReturnsFalse) {
  RunResult R =
      run(DemoProgram, {"-bigg", "-style=x"}, {"OPTIONS_DEMO_ERRSTREAM=1"});
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_EQ("", R.Err);
  // The blank line before "style" arises because the collected text already ends its own line and
  // the program adds another line end after it.
  EXPECT_TRUE(startsWith(
      R.Out, "parse failed\nstream: OptionsDemoProgram: Unknown command line "
             "argument '-bigg'.  Try: 'OptionsDemoProgram -help'\n"
             "OptionsDemoProgram: Did you mean '-big'?\n\n"
             "style=x (1)\n"))
      << R.Out;

  // A clean parse leaves the stream empty, so nothing follows "stream: " on that line.
  R = run(DemoProgram, {"-style=y"}, {"OPTIONS_DEMO_ERRSTREAM=1"});
  EXPECT_TRUE(startsWith(R.Out, "parse ok\nstream: \nstyle=y (1)\n")) << R.Out;
}

// The program takes one required positional, one optional positional and a required -out. The runs
// go below the minimum, above the maximum and through both accepted counts.
TEST(CommandLineParse, RequiredOptionsAndPositionalCounts) {
  const std::string P = "OptionsRequiredProgram: ";
  // One run reports both problems, the missing positional before the missing option, so the first
  // failed check does not hide the second.
  RunResult R = run(RequiredProgram, {});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_EQ(P +
                "Not enough positional command line arguments specified!\n"
                "Must specify at least 1 positional argument: See: "
                "OptionsRequiredProgram -help\n" +
                P + "for the -out option: must be specified at least once!\n",
            R.Err);

  R = run(RequiredProgram, {"-out=o", "in", "ex", "more"});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_EQ(P + "Too many positional arguments specified!\n"
                "Can specify at most 2 positional arguments: See: "
                "OptionsRequiredProgram -help\n",
            R.Err);

  // -out takes "o" as its value, so "in" is the only positional argument and extra stays empty.
  R = run(RequiredProgram, {"in", "-out", "o"});
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_EQ("out=o input=in extra=\n", R.Out);

  R = run(RequiredProgram, {"-out=o", "in", "ex"});
  EXPECT_EQ("out=o input=in extra=ex\n", R.Out);

  // With an error stream the parser's own messages go there and the call
  // returns false; messages about one option still go to standard error.
  R = run(RequiredProgram, {"x"}, {"OPTIONS_DEMO_ERRSTREAM=1"});
  // The status is 0 because the parser returned to the program. "x" had already been delivered to
  // input when the missing -out was found.
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_EQ("parse failed\nstream: \nout= input=x extra=\n", R.Out);
  EXPECT_EQ(P + "for the -out option: must be specified at least once!\n",
            R.Err);
}

// These programs declare positional options that can never receive a value. The arguments passed
// are ordinary ones, since it is the declarations that are rejected, and neither program gets as
// far as its own output.
TEST(CommandLineParse, UnreachablePositionalsAreReported) {
  // Messages about an unnamed positional start with its help text; the
  // count after "all messed up" has no line end.
  RunResult R = run(BadPositionalProgram, {"a"});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_EQ("<last> option: error - option can never match, because another "
            "positional argument will match an unbounded number of values, "
            "and this option does not require a value!\n"
            "OptionsBadPositionalProgram: CommandLine Error: Option '' is all "
            "messed up!\n2",
            R.Err);
  EXPECT_EQ("", R.Out);

  // The expected text ends after a single message here, without the "all messed up" line of the
  // first program.
  R = run(BadConsumeAfterProgram, {"t", "x"});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_EQ("<maybe> option: error - this positional option will never be "
            "matched, because it does not Require a value, and a "
            "cl::ConsumeAfter option is active!\n",
            R.Err);
}

// Registration happens while static objects are built, so the failure comes before main and before
// any argument 0 is known. That is why the first line starts with a bare colon where a program
// name would be.
TEST(CommandLineRegistry, DuplicateNameIsFatalBeforeMain) {
  RunResult R = run(DuplicateProgram, {});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_EQ(": CommandLine Error: Option 'twice' registered more than once!\n"
            "OVRA ERROR: inconsistency in registered CommandLine options\n",
            R.Err);
  EXPECT_EQ("", R.Out);
}

// Unlike the tests that start a child, this one looks at the registry of the test process itself,
// so the names must come from the libraries linked into it.
TEST(CommandLineRegistry, AllSubCommandOptionsAreInTopLevel) {
  // The generic options live in every subcommand; "version" only at the
  // top level; the hidden options of other components are registered.
  StringMap<cl::Option *> &Top = cl::getRegisteredOptions();
  for (const char *Name :
       {"help", "help-hidden", "help-list", "help-list-hidden", "print-options",
        "print-all-options", "version", "disable-symbolication",
        "opt-bisect-limit", "pass-remarks", "pass-remarks-missed",
        "pass-remarks-analysis", "use-dbg-addr", "rng-seed"})
    EXPECT_EQ(1u, Top.count(Name)) << Name;
  StringMap<cl::Option *> &All = cl::getRegisteredOptions(*cl::AllSubCommands);
  EXPECT_EQ(1u, All.count("help"));
  EXPECT_EQ(0u, All.count("version"));
  // Compares pointers: the top level and the all-subcommands entry must share one Option object,
  // or a value set through one would not be seen through the other.
  EXPECT_EQ(Top.find("help")->second, All.find("help")->second);
}

TEST(CommandLineParse, SubCommandsConsumeAfterAndSinks) {
  struct Case {
    // Must not be empty, because the checks below print Args[0] to identify the row.
    std::vector<std::string> Args;
    std::string Out;
  };
  // Position decides who gets "-quiet". In the first row it comes after "run" and is handed to the
  // program as an argument, so quiet stays 0; in the second it comes before and sets the option.
  // In the sink row "--" only ends option matching and is not passed on itself, which leaves -q,
  // -x and w.
  const Case Cases[] = {
      // Top level: after the required positional, everything goes to the
      // consume-after option, dashes and all.
      {{"run", "-x", "--y", "-quiet", "z"},
       "sub=top fast=0 all=0 quiet=0\nprogram=run\nargs=[-x,--y,-quiet,z]\n"
       "unknown=[]\n"},
      {{"-quiet", "run"},
       "sub=top fast=0 all=0 quiet=1\nprogram=run\nargs=[]\nunknown=[]\n"},
      // A subcommand's own options plus those of every subcommand.
      {{"build", "-fast", "-quiet"},
       "sub=build fast=1 all=0 quiet=1\nprogram=\nargs=[]\nunknown=[]\n"},
      {{"clean", "-all"},
       "sub=clean fast=0 all=1 quiet=0\nprogram=\nargs=[]\nunknown=[]\n"},
      // A sink takes every unknown argument, positional ones included.
      {{"test", "-q", "--", "-x", "w"},
       "sub=test fast=0 all=0 quiet=0\nprogram=\nargs=[]\n"
       "unknown=[-q,-x,w]\n"},
  };
  for (const Case &C : Cases) {
    RunResult R = run(SubCommandProgram, C.Args);
    EXPECT_EQ(0, R.ExitCode) << C.Args[0];
    EXPECT_EQ("", R.Err) << C.Args[0];
    EXPECT_EQ(C.Out, R.Out) << C.Args[0];
  }

  // An option of another subcommand is unknown here.
  RunResult R = run(SubCommandProgram, {"build", "-all"});
  EXPECT_EQ(1, R.ExitCode);
  EXPECT_TRUE(startsWith(R.Err, "OptionsSubCommandProgram: Unknown command "
                                "line argument '-all'."))
      << R.Err;

  // A plain word where no positional option exists is unknown, and no
  // option is suggested for it.
  R = run(SubCommandProgram, {"build", "-fast", "stray"});
  EXPECT_EQ(1, R.ExitCode);
  // Compared whole, because the point is that no "Did you mean" line follows.
  EXPECT_EQ("OptionsSubCommandProgram: Unknown command line argument "
            "'stray'.  Try: 'OptionsSubCommandProgram -help'\n",
            R.Err);
}

TEST(CommandLineParse, LessCommonLayouts) {
  // The second location of "-loc" is reported while statics are built
  // (no program name yet) and the first target is kept.
  const std::string Loc =
      ": for the -loc option: cl::location(x) specified more than once!\n";
  const std::string P = "OptionsPositionalProgram: ";
  struct Case {
    std::vector<std::string> Args;
    // Kept per row because this table mixes accepted and rejected command lines.
    int Exit;
    std::string Out; // compared whole on success
    std::string Err; // after the location line
  };
  // In "-once=a -pair p q -pair=r s t" each -pair takes two values, and the joined r counts as the
  // first of its pair. That gives p@3, q@4, r@5 and s@6 with two occurrences, and t at position 7
  // is left for the positional list. In the "-run" row "-once=b" is a value, so once is not seen a
  // second time.
  const Case Cases[] = {
      {{"-once=a", "-loc"},
       0,
       "loc=10 once=a (1)\nrun=[]\npair=[]\npair-occurrences=0\n",
       ""},
      {{"-once=a", "-once=b"},
       1,
       "",
       P + "for the -once option: must occur exactly one time!\n"},
      // After a named positional that eats arguments, dash arguments are
      // its values, even ones naming a registered option.
      {{"-once=a", "-run", "x", "-y", "--z=1", "-once=b"},
       0,
       "loc=00 once=a (1)\nrun=[x@3,-y@4,--z=1@5,-once=b@6]\npair=[]\n"
       "pair-occurrences=0\n",
       ""},
      // Two values per occurrence; only the first counts as an occurrence.
      {{"-once=a", "-pair", "p", "q", "-pair=r", "s", "t"},
       0,
       "loc=00 once=a (1)\nrun=[t@7]\npair=[p@3,q@4,r@5,s@6]\n"
       "pair-occurrences=2\n",
       ""},
      {{"-once=a", "-pair", "p", "q", "-pair", "r"},
       1,
       "",
       P + "for the -pair option: not enough values!\n"},
      {{"-once=a", "-noval"},
       1,
       "",
       P + "for the -noval option: multi-valued option specified with "
           "ValueDisallowed modifier!\n"},
      // With a consume-after option every required positional takes one
      // value in order, the first one included.
      {{"ca", "a", "b", "c", "-d"},
       0,
       "first=a second=b\nrest=[c@4,-d@5]\n",
       ""},
      {{"ca", "a", "b"}, 0, "first=a second=b\nrest=[]\n", ""},
      {{"ca", "a"},
       1,
       "",
       P + "Not enough positional command line arguments specified!\n"
           "Must specify at least 2 positional arguments: See: "
           "OptionsPositionalProgram -help\n"},
  };
  for (const Case &C : Cases) {
    std::string Joined;
    for (const std::string &A : C.Args)
      Joined += " " + A;
    SCOPED_TRACE("args:" + Joined);
    RunResult R = run(PositionalProgram, C.Args);
    EXPECT_EQ(C.Exit, R.ExitCode);
    EXPECT_EQ(C.Out, R.Out);
    // The location message comes first because it is written before main, ahead of anything the
    // parser reports.
    EXPECT_EQ(Loc + C.Err, R.Err);
  }
}

// The layout depends on which subcommand is active: the top level lists the subcommands, and a
// selected one shows its own options together with the shared ones.
TEST(CommandLineHelp, SubCommandHelp) {
  RunResult R = run(SubCommandProgram, {"-help"});
  EXPECT_EQ(0, R.ExitCode);
  // "test" has no description, so its line ends after the name without a dash. The options are
  // padded to the longest name shown, "-help-list", which is why "-quiet" has five spaces after
  // it.
  EXPECT_EQ(
      "USAGE: OptionsSubCommandProgram [subcommand] [options] <program> "
      "<program arguments>...\n"
      "\n"
      "SUBCOMMANDS:\n"
      "\n"
      "  build - Build things\n"
      "  clean - Remove things\n"
      "  test\n"
      "\n"
      "  Type \"OptionsSubCommandProgram <subcommand> -help\" to get more "
      "help on a specific subcommand\n"
      "\n"
      "OPTIONS:\n"
      "\n"
      "General options:\n"
      "\n"
      "  -quiet     - Say less\n"
      "\n"
      "Generic Options:\n"
      "\n"
      "  -help      - Display available options (-help-hidden for more)\n"
      "  -help-list - Display list of available options "
      "(-help-list-hidden for more)\n"
      "  -version   - Display the version of this program\n",
      R.Out);

  R = run(SubCommandProgram, {"build", "-help"});
  EXPECT_EQ(0, R.ExitCode);
  // Only the start is compared, up to the options of this subcommand; the generic section after it
  // is covered by the separate check for "-version".
  EXPECT_TRUE(startsWith(R.Out, "SUBCOMMAND 'build': Build things\n"
                                "\n"
                                "USAGE: OptionsSubCommandProgram build "
                                "[options]\n"
                                "\n"
                                "OPTIONS:\n"
                                "\n"
                                "General options:\n"
                                "\n"
                                "  -fast      - Build fast\n"
                                "  -quiet     - Say less\n"))
      << R.Out;
  // "version" belongs to the top level only.
  EXPECT_EQ(std::string::npos, R.Out.find("-version"));

  R = run(SubCommandProgram, {"test", "-help"});
  // Without a description there is no "SUBCOMMAND" heading, so the text opens directly with the
  // usage line.
  EXPECT_TRUE(startsWith(R.Out, "USAGE: OptionsSubCommandProgram test "
                                "[options]\n\nOPTIONS:\n"))
      << R.Out;
}

//===----------------------------------------------------------------------===//
// Help and version output
//===----------------------------------------------------------------------===//

const char HelpHead[] = "OVERVIEW: A demo of the options.\n"
                        "\n"
                        "USAGE: OptionsDemoProgram [options] [<file> ...]\n"
                        "\n"
                        "OPTIONS:\n";

// The padding belongs to a listing that also shows "-filter=<pattern>" from the output category.
// That is 17 characters, so descriptions start after column 18 of the option field, and the second
// line of -level is indented by 22 to sit below its first. HideUnrelatedOptions has a narrower
// column and spells out its own copy.
const char InputCategoryNormal[] = "\n"
                                   "Input options:\n"
                                   "How the input is read.\n"
                                   "\n"
                                   "  -D=<string>       - Define a name\n"
                                   "  -big=<uint>       - A 64-bit number\n"
                                   "  -cursor=<uint>    - Cursor position\n"
                                   "  -level=<int>      - A signed level\n"
                                   "                      with a second line\n"
                                   "  -offset=<uint>    - Byte offsets\n"
                                   "  -s                - Alias for -style\n"
                                   "  -style=<string>   - The style to use\n";

// Categories come in alphabetical order, each with its options sorted by name. "General options"
// is missing because its options are all hidden, and -secret is left out for the same reason.
TEST(CommandLineHelp, CategorizedHelp) {
  RunResult R = run(DemoProgram, {"-help"});
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_EQ(std::string(HelpHead) +
                "\n"
                "Generic Options:\n"
                "\n"
                "  -help             - Display available options "
                "(-help-hidden for more)\n"
                "  -help-list        - Display list of available options "
                "(-help-list-hidden for more)\n"
                "  -version          - Display the version of this program\n" +
                InputCategoryNormal +
                "\n"
                "Output options:\n"
                "\n"
                "  -a                - Grouped switch a\n"
                "  -b                - Grouped switch b\n"
                "  -filter=<pattern> - Only show matches\n"
                "  -name=<string>    - Names, comma separated\n"
                "  -tag=<string>     - A tag; the last one counts\n"
                "  -verbose          - Talk more\n",
            R.Out);
  // Help that was asked for is regular output, so nothing may appear on standard error.
  EXPECT_EQ("", R.Err);
}

TEST(CommandLineHelp, HiddenHelpListsEveryComponentsOptions) {
  RunResult R = run(DemoProgram, {"-help-hidden"});
  EXPECT_EQ(0, R.ExitCode);
  // The hidden options bring this category back, and it sorts first. They also widen the column
  // for the whole listing: "-pass-remarks-analysis=<pattern>" is the longest entry with 32
  // characters.
  const std::string General =
      "\n"
      "General options:\n"
      "\n"
      "  -disable-symbolication           - Disable symbolizing crash "
      "backtraces.\n"
      "  -opt-bisect-limit=<int>          - Maximum optimization to perform\n"
      "  -pass-remarks=<pattern>          - Enable optimization remarks from "
      "passes whose name match the given regular expression\n"
      "  -pass-remarks-analysis=<pattern> - Enable optimization analysis "
      "remarks from passes whose name match the given regular expression\n"
      "  -pass-remarks-missed=<pattern>   - Enable missed optimization "
      "remarks from passes whose name match the given regular expression\n"
      "  -rng-seed=<seed>                 - Seed for the random number "
      "generator\n"
      "  -use-dbg-addr                    - Use ovra.dbg.addr for all local "
      "variables\n";
  EXPECT_TRUE(startsWith(R.Out, std::string(HelpHead) + General)) << R.Out;
  // Searched for with its full padding, so the line also proves that the wide column applies to
  // the categories further down.
  EXPECT_NE(std::string::npos,
            R.Out.find("  -secret                          - A hidden "
                       "switch\n"));
  EXPECT_NE(std::string::npos,
            R.Out.find("  -help-list-hidden                - Display list of "
                       "all available options\n"));
}

// The same visible options as in CategorizedHelp, but without category headings or descriptions.
// "-help-list" is absent from its own output, while "-help" and "-version" are mixed in with the
// rest.
TEST(CommandLineHelp, UncategorizedList) {
  RunResult R = run(DemoProgram, {"-help-list"});
  EXPECT_EQ(0, R.ExitCode);
  // One list in byte order: uppercase first; hidden options left out.
  EXPECT_EQ(std::string(HelpHead) +
                "  -D=<string>       - Define a name\n"
                "  -a                - Grouped switch a\n"
                "  -b                - Grouped switch b\n"
                "  -big=<uint>       - A 64-bit number\n"
                "  -cursor=<uint>    - Cursor position\n"
                "  -filter=<pattern> - Only show matches\n"
                "  -help             - Display available options "
                "(-help-hidden for more)\n"
                "  -level=<int>      - A signed level\n"
                "                      with a second line\n"
                "  -name=<string>    - Names, comma separated\n"
                "  -offset=<uint>    - Byte offsets\n"
                "  -s                - Alias for -style\n"
                "  -style=<string>   - The style to use\n"
                "  -tag=<string>     - A tag; the last one counts\n"
                "  -verbose          - Talk more\n"
                "  -version          - Display the version of this program\n",
            R.Out);
}

TEST(CommandLineHelp, HideUnrelatedOptions) {
  // Only the input category and the generic one stay; the width comes from
  // the widest option still listed (-style=<string>).
  RunResult R = run(DemoProgram, {"-help"}, {"OPTIONS_DEMO_HIDE=1"});
  EXPECT_EQ(0, R.ExitCode);
  // With the output category gone, "-filter=<pattern>" no longer sets the width. "-style=<string>"
  // does with 15 characters, so each description moves two columns to the left compared with
  // InputCategoryNormal.
  EXPECT_EQ(std::string(HelpHead) +
                "\n"
                "Generic Options:\n"
                "\n"
                "  -help           - Display available options "
                "(-help-hidden for more)\n"
                "  -help-list      - Display list of available options "
                "(-help-list-hidden for more)\n"
                "  -version        - Display the version of this program\n"
                "\n"
                "Input options:\n"
                "How the input is read.\n"
                "\n"
                "  -D=<string>     - Define a name\n"
                "  -big=<uint>     - A 64-bit number\n"
                "  -cursor=<uint>  - Cursor position\n"
                "  -level=<int>    - A signed level\n"
                "                    with a second line\n"
                "  -offset=<uint>  - Byte offsets\n"
                "  -s              - Alias for -style\n"
                "  -style=<string> - The style to use\n",
            R.Out);

  // Hidden help shows the emptied categories with a note.
  R = run(DemoProgram, {"-help-hidden"}, {"OPTIONS_DEMO_HIDE=1"});
  EXPECT_EQ(0, R.ExitCode);
  // The column grows again because hidden names are listed: it now fits "-print-all-options" with
  // its 18 characters.
  EXPECT_TRUE(startsWith(R.Out, std::string(HelpHead) +
                                    "\n"
                                    "General options:\n"
                                    "\n"
                                    "  This option category has no options.\n"
                                    "\n"
                                    "Generic Options:\n"
                                    "\n"
                                    "  -help              - Display available "
                                    "options (-help-hidden for more)\n"))
      << R.Out;
  // The output category sorts last, so its note is also the end of the whole text.
  const std::string Tail = "  -style=<string>    - The style to use\n"
                           "\n"
                           "Output options:\n"
                           "\n"
                           "  This option category has no options.\n";
  // The size check has to come first. With a shorter output the unsigned subtraction would wrap to
  // a huge offset and compare would throw instead of letting the test fail with the text shown.
  EXPECT_TRUE(R.Out.size() > Tail.size() &&
              R.Out.compare(R.Out.size() - Tail.size(), Tail.size(), Tail) == 0)
      << R.Out;
  // Options of the hidden categories are still accepted.
  R = run(DemoProgram, {"-verbose", "-rng-seed=5"}, {"OPTIONS_DEMO_HIDE=1"});
  EXPECT_EQ(0, R.ExitCode);
  // Hiding acts on the listings only: an option from an emptied category is still matched and
  // still stores its value.
  EXPECT_NE(std::string::npos, R.Out.find("verbose=1 a=0 b=0 secret=0\n"));
  EXPECT_NE(std::string::npos, R.Out.find("rng-seed=5\n"));
}

// OPTIONS_DEMO_HELP holds two switches in one number: 0 turns both off and 3 turns both on. Unlike
// "-help", the call comes back to the program.
TEST(CommandLineHelp, PrintHelpMessageDoesNotExit) {
  // PrintHelpMessage(false, false): the plain list; the program then
  // returns 0 on its own.
  RunResult R = run(DemoProgram, {"-verbose"}, {"OPTIONS_DEMO_HELP=0"});
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_TRUE(startsWith(R.Out, std::string(HelpHead) +
                                    "  -D=<string>       - Define a name\n"))
      << R.Out;
  // Categorized and hidden: the emptied "General options" does not occur
  // because nothing was hidden; the hidden width applies.
  R = run(DemoProgram, {}, {"OPTIONS_DEMO_HELP=3"});
  // Compared only as far as the first padded option, which is enough to show both the category
  // heading and the wide column.
  EXPECT_TRUE(startsWith(R.Out, std::string(HelpHead) +
                                    "\nGeneral options:\n\n"
                                    "  -disable-symbolication           - "))
      << R.Out;
}

TEST(CommandLineHelp, ValueListing) {
  // Values that differ from a remembered default, or all when forced;
  // lists print nothing and printer options cannot print a value.
  RunResult R = run(DemoProgram, {"-cursor=5", "-verbose", "-style=x"},
                    {"OPTIONS_DEMO_VALUES=1"});
  EXPECT_EQ(0, R.ExitCode);
  // The value field is padded to eight characters, so the defaults line up below each other; the
  // empty value of -filter fills it with spaces alone. -filter has no remembered default to
  // compare with, and -help holds no value, so each gets a fixed phrase instead.
  EXPECT_EQ("  -cursor      = 5        (default: 0)\n"
            "  -verbose     = 1        (default: 0)\n"
            "  -style       = x        (default: file)\n"
            "  -filter      =          (default: *no default*)\n"
            "  -help        = *cannot print option value*\n",
            R.Out);
}

TEST(CommandLineHelp, VersionOutput) {
  // This variable makes the program replace the standard version text with its own.
  RunResult R = run(DemoProgram, {"-version"}, {"OPTIONS_DEMO_VERSION=1"});
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_EQ("demo version 1.2.3\n", R.Out);

  // "-version" ends the run as "-help" does, so the unknown option after it is not reported and
  // the status stays 0.
  R = run(DemoProgram, {"-version", "-bogus"});
  EXPECT_EQ(0, R.ExitCode);
  // The processor differs between machines, so its name is looked up here in the same way as the
  // printer is expected to find it. "generic" is the answer for a processor that was not
  // recognised, and the printer shows that as "(unknown)".
  std::string CPU = sys::getHostCPUName().str();
  if (CPU == "generic")
    CPU = "(unknown)";
  // Build kind and default target are literal text, so a debug build or another target gives a
  // different output from the one expected here.
  EXPECT_EQ("OVRA (https://tresk-format.invalid/):\n"
            "  OVRA version 6.0.0\n"
            "  Optimized build.\n"
            "  Default target: x86_64-unknown-linux-gnu\n"
            "  Host CPU: " +
                CPU + "\n",
            R.Out);
  EXPECT_EQ("", R.Err);
}

//===----------------------------------------------------------------------===//
// Tokenizing and response files
//===----------------------------------------------------------------------===//

std::vector<std::string> toStrings(const SmallVectorImpl<const char *> &V) {
  // Copies the tokens, so the result stays valid after the allocator that holds them is gone. A
  // null pointer marks an end of line in the token list and becomes "<EOL>" to make it comparable.
  std::vector<std::string> Out;
  for (const char *S : V)
    Out.push_back(S ? S : "<EOL>");
  return Out;
}

// The rules differ from a shell in some places. A backslash also escapes inside single quotes, so
// 'a\'b' gives a'b; a pair of empty quotes gives no token; and a backslash at the very end is
// kept.
TEST(CommandLineTokenize, GNUCommandLine) {
  struct Case {
    const char *Text;
    // When set, line ends are recorded as null entries. The two line ends in "a\n\nb\n" give a
    // single mark between a and b, and an empty text still gives one.
    bool MarkEOLs;
    std::vector<std::string> Expected;
  };
  const Case Cases[] = {
      {"a \"b c\" \\d 'e f'", false, {"a", "b c", "d", "e f"}},
      {"  a\t\tb\r\nc  ", false, {"a", "b", "c"}},
      {"x\\", false, {"x\\"}},
      {"\"\" '' a", false, {"a"}},
      {"ab\"c d\"ef", false, {"abc def"}},
      {"\"a \\\" \\\\ b\"", false, {"a \" \\ b"}},
      {"'a\\'b'", false, {"a'b"}},
      // An unterminated quote ends the text with the token read so far.
      {"a \"b c", false, {"a", "b c"}},
      {"a\n\nb\n", true, {"a", "<EOL>", "b", "<EOL>"}},
      {"", true, {"<EOL>"}},
      {"", false, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Text);
    // The tokens are stored through Saver in this allocator, so it has to live until toStrings has
    // copied them.
    BumpPtrAllocator A;
    StringSaver Saver(A);
    SmallVector<const char *, 8> Argv;
    cl::TokenizeGNUCommandLine(C.Text, Saver, Argv, C.MarkEOLs);
    EXPECT_EQ(C.Expected, toStrings(Argv));
  }
}

// googletest builds a new fixture for every test, so each one starts with a directory of its own.
// Tests check Dir.ok() first, because no file can be written without it.
class CommandLineResponseFile : public ::testing::Test {
protected:
  systest::TempDir Dir;

  // Runs the expansion on a copy of Args and returns the final argument list. Result is optional
  // and receives what ExpandResponseFiles returned, which is false when some response file could
  // not be expanded.
  std::vector<std::string> expand(std::vector<std::string> Args,
                                  bool *Result = nullptr) {
    BumpPtrAllocator A;
    StringSaver Saver(A);
    SmallVector<const char *, 8> Argv;
    for (const std::string &S : Args)
      Argv.push_back(Saver.save(S).data());
    // Argv is changed in place: a response file argument is replaced by the tokens read from the
    // file, and the entries after it move along.
    bool R = cl::ExpandResponseFiles(Saver, cl::TokenizeGNUCommandLine, Argv);
    if (Result)
      *Result = R;
    return toStrings(Argv);
  }
};

// "@outer" first becomes a, "b c", d, "e f", "@inner" and z; the nested argument then becomes x
// and y at its own place, before z. The two line ends in "inner" only separate tokens and leave no
// marks.
TEST_F(CommandLineResponseFile, SplicesInPlaceAndNests) {
  ASSERT_TRUE(Dir.ok());
  ASSERT_TRUE(systest::writeFile(Dir / "outer", "a \"b c\" \\d 'e f' @" +
                                                    (Dir / "inner") + " z"));
  ASSERT_TRUE(systest::writeFile(Dir / "inner", "x\ny\n"));
  // Set to the opposite of the expected answer here and in the tests below, so a helper that
  // failed to store the result would be noticed.
  bool Result = false;
  EXPECT_EQ((std::vector<std::string>{"prog", "first", "a", "b c", "d", "e f",
                                      "x", "y", "z", "last"}),
            expand({"prog", "first", "@" + (Dir / "outer"), "last"}, &Result));
  EXPECT_TRUE(Result);
}

// One unreadable file does not stop the others: "@missing" stays as written, the argument after it
// is still replaced by k, and only the result tells that something was left. A lone "@" stays as
// well.
TEST_F(CommandLineResponseFile, MissingFileStaysAndReportsFalse) {
  ASSERT_TRUE(Dir.ok());
  ASSERT_TRUE(systest::writeFile(Dir / "ok", "k"));
  bool Result = true;
  EXPECT_EQ(
      (std::vector<std::string>{"prog", "@" + (Dir / "missing"), "k", "@"}),
      expand({"prog", "@" + (Dir / "missing"), "@" + (Dir / "ok"), "@"},
             &Result));
  EXPECT_FALSE(Result);
}

TEST_F(CommandLineResponseFile, ByteOrderMarks) {
  ASSERT_TRUE(Dir.ok());
  // "a é" in UTF-16 little-endian and big-endian, each with its mark.
  const std::string LE("\xFF\xFE"
                       "a\0 \0\xE9\0",
                       8);
  const std::string BE("\xFE\xFF"
                       "\0a\0 \0\xE9",
                       8);
  ASSERT_TRUE(systest::writeFile(Dir / "le", LE));
  ASSERT_TRUE(systest::writeFile(Dir / "be", BE));
  ASSERT_TRUE(systest::writeFile(Dir / "u8", "\xEF\xBB\xBF"
                                             "a \xC3\xA9"));
  // All three files must give the same UTF-8 arguments, with no trace of the mark in the first
  // one.
  const std::vector<std::string> Want{"p", "a", "\xC3\xA9"};
  EXPECT_EQ(Want, expand({"p", "@" + (Dir / "le")}));
  EXPECT_EQ(Want, expand({"p", "@" + (Dir / "be")}));
  EXPECT_EQ(Want, expand({"p", "@" + (Dir / "u8")}));

  // An odd number of UTF-16 bytes cannot be converted: the argument stays.
  ASSERT_TRUE(systest::writeFile(Dir / "bad", std::string("\xFF\xFE"
                                                          "a\0b",
                                                          5)));
  bool Result = true;
  EXPECT_EQ((std::vector<std::string>{"p", "@" + (Dir / "bad")}),
            expand({"p", "@" + (Dir / "bad")}, &Result));
  EXPECT_FALSE(Result);
}

// Every expansion of the file yields one more "x" and the same "@" argument again, so it would go
// on without end. The limit cuts it off after 21 expansions; the last reference then stays in the
// list and the call returns false.
TEST_F(CommandLineResponseFile, SelfReferenceStopsAfterTwentyOne) {
  ASSERT_TRUE(Dir.ok());
  std::string Self = Dir / "self";
  ASSERT_TRUE(systest::writeFile(Self, "x @" + Self));
  bool Result = true;
  std::vector<std::string> Got = expand({"p", "@" + Self, "end"}, &Result);
  std::vector<std::string> Want{"p"};
  // One "x" for each expansion, so this number has to follow the limit if that ever changes.
  Want.insert(Want.end(), 21, "x");
  Want.push_back("@" + Self);
  // The argument after the reference must still be there, behind everything that was spliced in.
  Want.push_back("end");
  EXPECT_EQ(Want, Got);
  EXPECT_FALSE(Result);
}

// Goes through the real parser in a child, where the file contents must be in place before options
// are matched. The file gives three arguments, so "in.c" is at position 3 and "@missing" at 4,
// although the latter was second on the command line.
TEST_F(CommandLineResponseFile, ParserExpandsBeforeMatching) {
  ASSERT_TRUE(Dir.ok());
  ASSERT_TRUE(systest::writeFile(Dir / "args", "-style=from-file\n-ab in.c"));
  RunResult R =
      run(DemoProgram, {"@" + (Dir / "args"), "@missing", "-verbose"});
  // Expansion reports false for a missing file, yet the parser goes on: the status is 0 and
  // nothing is printed about it.
  EXPECT_EQ(0, R.ExitCode);
  EXPECT_EQ("", R.Err);
  EXPECT_NE(std::string::npos, R.Out.find("style=from-file (1)\n")) << R.Out;
  EXPECT_NE(std::string::npos, R.Out.find("verbose=1 a=1 b=1 secret=0\n"));
  // A missing file leaves its argument, here taken as a file name; the
  // positions count the expanded arguments.
  EXPECT_NE(std::string::npos, R.Out.find("files=[in.c@3,@missing@4]\n"))
      << R.Out;
}

} // namespace
