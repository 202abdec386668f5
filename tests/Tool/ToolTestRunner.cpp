// End-to-end runner for the tresk-format binary.
//
//   ToolTestRunner <tool> <case.test>   runs one data-driven case
//   ToolTestRunner <tool> --bad-input   runs generated hostile inputs
//
// A case file holds "--- <directive>" sections; lines before the first one
// are comments. Directives:
//   --- args                 one line: the arguments (quotes group words;
//                            %T is the case's directory)
//   --- file NAME [opts]     a file to create (parent directories made)
//   --- dir NAME [mode=M]    a directory to create
//   --- chmod NAME MODE      applied after every file is made
//   --- symlink NAME TARGET  a symbolic link to create (after the files)
//   --- stdin [opts]         standard input (default: empty)
//   --- stdout [opts]        expected standard output (default: empty)
//   --- stderr [opts]        expected standard error (default: empty)
//   --- status N             expected exit status (default 0)
//   --- after NAME [opts]    expected contents (and mode=M) after the run
//   --- files                every path left in the directory, one a line
//                            (a symbolic link as "NAME -> TARGET")
//   --- as-nobody            run the tool as user nobody when run as root
//   --- stdout-full          standard output is /dev/full (writes fail)
//   --- stdout-has, --- stderr-has
//                            lines that must appear as whole lines of the
//                            output (instead of comparing it all)
// A line "=== NAME" starts another case of the same file; each case runs
// in a directory of its own, and blank lines before it are not content. argv[0]
// is always "tresk-format". Content options: noeol (drop the last newline),
// escaped (\n \r \t \\ \0 and \xHH stand for their bytes; literal newlines are
// kept), mode=M. The tool runs in a fresh directory, with a time limit (seconds
// in TRESK_TOOL_TEST_TIMEOUT) and a resident-memory limit (MiB in
// TRESK_TOOL_TEST_MEMORY_MB, default 2048), and must end by exiting, never
// by a signal.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a text description into a scratch directory, one run of the tool and a series of checks.
// parseCase fills a Case; runCase builds the directory from it and calls runTool, which forks,
// watches the child's time and memory and returns a RunResult; runCase then compares that result
// and the directory with the Case. runBadInputs goes through the same runTool with generated
// inputs, but asks for an orderly end instead of exact output. Errors passed to fatal stop the
// whole runner, whereas a failed check is printed and counted and the next case still runs.
struct Content {
  std::string Name;
  std::string Text;
  // -1 means that no mode was given; runCase then leaves the permissions alone, or skips the mode
  // check for an "after" item.
  int Mode = -1;
};

struct Case {
  std::string Name;
  std::vector<std::string> Args;
  std::vector<Content> Files;
  std::vector<Content> Dirs;
  std::vector<Content> Chmods;
  std::vector<Content> Symlinks; // Text is the link's target.
  std::string Stdin;
  std::string Stdout;
  std::string Stderr;
  int Status = 0;
  std::vector<Content> After;
  bool CheckFiles = false;
  std::vector<std::string> FileList;
  bool AsNobody = false;
  bool StdoutFull = false;
  // Set by the "-has" directives. A true flag replaces the exact comparison of that stream, so
  // Stdout or Stderr is then not looked at.
  bool StdoutPartial = false, StderrPartial = false;
  std::vector<std::string> StdoutHas, StderrHas;
};

// Empty lines are dropped, so a blank line before the next directive does not become an expected
// path or an expected line of output.
std::vector<std::string> bodyLines(const std::string &Body) {
  std::vector<std::string> Out;
  std::istringstream In(Body);
  std::string L;
  while (std::getline(In, L))
    if (!L.empty())
      Out.push_back(L);
  return Out;
}

// Declared early because runTool needs it before its definition further down.
uint64_t memoryLimitBytes();

// Status 2 keeps a set-up or format error apart from status 1, which main returns when cases or
// inputs fail.
[[noreturn]] void fatal(const std::string &Msg) {
  std::fprintf(stderr, "ToolTestRunner: %s\n", Msg.c_str());
  std::exit(2);
}

// A file that cannot be opened gives "", just as an empty one does; a caller that must tell the
// two apart passes Ok.
std::string readWhole(const std::string &Path, bool *Ok = nullptr) {
  std::ifstream In(Path, std::ios::binary);
  if (Ok)
    *Ok = bool(In);
  std::stringstream SS;
  SS << In.rdbuf();
  return SS.str();
}

bool writeWhole(const std::string &Path, const std::string &Text) {
  FILE *F = std::fopen(Path.c_str(), "wb");
  if (!F)
    return false;
  bool Ok = std::fwrite(Text.data(), 1, Text.size(), F) == Text.size();
  // Buffered bytes may not reach the file until fclose, so its result counts too. It is called
  // first so that the stream is closed even after a short write.
  return std::fclose(F) == 0 && Ok;
}

// Works in one pass, so the output of an escape is not read again: the four characters \\\\n in a
// body would give two backslashes and an n. A lone backslash at the very end is kept; unknown
// escapes are fatal.
std::string unescape(const std::string &S) {
  std::string Out;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] != '\\' || I + 1 == S.size()) {
      Out += S[I];
      continue;
    }
    char C = S[++I];
    switch (C) {
    case 'n':
      Out += '\n';
      break;
    case 'r':
      Out += '\r';
      break;
    case 't':
      Out += '\t';
      break;
    case '0':
      Out += '\0';
      break;
    case '\\':
      Out += '\\';
      break;
    case '\n':
      break; // an escaped line break joins lines
    case 'x':
      if (I + 2 < S.size() && std::isxdigit((unsigned char)S[I + 1]) &&
          std::isxdigit((unsigned char)S[I + 2])) {
        Out += static_cast<char>(std::stoi(S.substr(I + 1, 2), nullptr, 16));
        I += 2;
        break;
      }
      fatal("bad \\x escape");
    default:
      fatal(std::string("unknown escape \\") + C);
    }
  }
  return Out;
}

// Quotes may open and close inside a word, and backslashes are ordinary characters. The line -a 'b
// c'd "" gives the three words -a, b cd and an empty one. Newlines do not separate words, so
// callers remove or replace them first.
std::vector<std::string> splitWords(const std::string &Line) {
  std::vector<std::string> Words;
  std::string Cur;
  // Needed beside Cur because an empty quoted word leaves Cur empty and must still be pushed.
  bool InWord = false;
  char Quote = 0;
  for (char C : Line) {
    if (Quote) {
      if (C == Quote)
        Quote = 0;
      else
        Cur += C;
      continue;
    }
    if (C == '\'' || C == '"') {
      Quote = C;
      InWord = true;
      continue;
    }
    if (C == ' ' || C == '\t') {
      if (InWord)
        Words.push_back(Cur);
      Cur.clear();
      InWord = false;
      continue;
    }
    Cur += C;
    InWord = true;
  }
  if (Quote)
    fatal("unterminated quote in: " + Line);
  if (InWord)
    Words.push_back(Cur);
  return Words;
}

// Cuts the text into lines, then takes one "--- " head with the lines up to the next head as its
// body. File, dir, chmod, symlink and after items add up when repeated; for directives that set a
// single value or list, such as args or stdout, the last one wins.
Case parseCase(const std::string &Name, const std::string &Text) {
  Case C;
  C.Name = Name;
  std::vector<std::string> Lines;
  {
    size_t From = 0;
    while (From < Text.size()) {
      size_t NL = Text.find('\n', From);
      if (NL == std::string::npos) {
        Lines.push_back(Text.substr(From));
        break;
      }
      // The newline stays on the line, so joining lines again gives the body byte for byte, and a
      // last line without a newline stays without one.
      Lines.push_back(Text.substr(From, NL - From + 1));
      From = NL + 1;
    }
  }
  size_t I = 0;
  while (I < Lines.size() && Lines[I].compare(0, 4, "--- ") != 0)
    ++I;
  while (I < Lines.size()) {
    std::string Head = Lines[I++];
    if (!Head.empty() && Head.back() == '\n')
      Head.pop_back();
    // substr(4) cannot go past the end: both scanning loops stop just at lines that begin with the
    // four characters "--- ".
    std::vector<std::string> W = splitWords(Head.substr(4));
    if (W.empty())
      fatal("empty directive");
    std::string Body;
    while (I < Lines.size() && Lines[I].compare(0, 4, "--- ") != 0)
      Body += Lines[I++];
    Content Item;
    bool NoEOL = false, Escaped = false;
    // Index of the first option word: 1 after a bare directive, 2 when W[1] is a name.
    size_t First = 1;
    if (W[0] == "file" || W[0] == "after" || W[0] == "dir" || W[0] == "chmod") {
      if (W.size() < 2)
        fatal(W[0] + " needs a name");
      Item.Name = W[1];
      First = 2;
    }
    if (W[0] == "symlink") {
      if (W.size() != 3)
        fatal("symlink NAME TARGET");
      Item.Name = W[1];
      Item.Text = W[2];
      C.Symlinks.push_back(Item);
      continue;
    }
    if (W[0] == "chmod") {
      if (W.size() != 3)
        fatal("chmod NAME MODE");
      Item.Mode = std::stoi(W[2], nullptr, 8);
      C.Chmods.push_back(Item);
      continue;
    }
    // The number of "status" passes through this loop as well, which is why that directive is
    // exempt from the unknown-option error. Modes are read as octal, so mode=644 is stored as 420.
    for (size_t J = First; J < W.size(); ++J) {
      if (W[J] == "noeol")
        NoEOL = true;
      else if (W[J] == "escaped")
        Escaped = true;
      else if (W[J].compare(0, 5, "mode=") == 0)
        Item.Mode = std::stoi(W[J].substr(5), nullptr, 8);
      else if (W[0] != "status")
        fatal("unknown option " + W[J]);
    }
    // Comes before unescaping, so it takes off the literal line end and not an escaped one. With
    // both options, a body of a\n followed by a real newline becomes "a" and one newline.
    if (NoEOL && !Body.empty() && Body.back() == '\n')
      Body.pop_back();
    if (Escaped)
      Body = unescape(Body);
    Item.Text = Body;
    if (W[0] == "args") {
      std::string Line = Body;
      // splitWords does not split at newlines, so arguments spread over several lines need them
      // turned into blanks.
      std::replace(Line.begin(), Line.end(), '\n', ' ');
      C.Args = splitWords(Line);
    } else if (W[0] == "file") {
      C.Files.push_back(Item);
    } else if (W[0] == "dir") {
      C.Dirs.push_back(Item);
    } else if (W[0] == "stdin") {
      C.Stdin = Body;
    } else if (W[0] == "stdout") {
      C.Stdout = Body;
    } else if (W[0] == "stderr") {
      C.Stderr = Body;
    } else if (W[0] == "status") {
      if (W.size() != 2)
        fatal("status N");
      C.Status = std::stoi(W[1]);
    } else if (W[0] == "after") {
      C.After.push_back(Item);
    } else if (W[0] == "files") {
      C.CheckFiles = true;
      C.FileList = bodyLines(Body);
      // Sorted because runCase sorts what it finds; the order in the case file therefore does not
      // matter.
      std::sort(C.FileList.begin(), C.FileList.end());
    } else if (W[0] == "as-nobody") {
      C.AsNobody = true;
    } else if (W[0] == "stdout-full") {
      C.StdoutFull = true;
    } else if (W[0] == "stdout-has") {
      C.StdoutPartial = true;
      C.StdoutHas = bodyLines(Body);
    } else if (W[0] == "stderr-has") {
      C.StderrPartial = true;
      C.StderrHas = bodyLines(Body);
    } else {
      fatal("unknown directive " + W[0]);
    }
  }
  return C;
}

// Uses lstat, so a symbolic link is unlinked itself and its target is left alone. Errors are
// ignored; a missing path is simply done.
void removeTree(const std::string &Path) {
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0)
    return;
  // A case may have taken the permissions of a directory away, and its entries could then be
  // neither listed nor removed; hence the chmod before opendir.
  if (S_ISDIR(St.st_mode)) {
    ::chmod(Path.c_str(), 0700);
    if (DIR *D = ::opendir(Path.c_str())) {
      while (struct dirent *E = ::readdir(D))
        if (std::strcmp(E->d_name, ".") && std::strcmp(E->d_name, ".."))
          removeTree(Path + "/" + E->d_name);
      ::closedir(D);
    }
    ::rmdir(Path.c_str());
  } else {
    ::unlink(Path.c_str());
  }
}

// Appends paths relative to Root, with Rel as the prefix during recursion: for a file c in a/b the
// call with Rel "a/b" adds "a/b/c". Directories add no line of their own, so an empty one leaves
// no trace. The order is that of readdir, and the caller must sort.
void listTree(const std::string &Root, const std::string &Rel,
              std::vector<std::string> &Out) {
  std::string Dir = Rel.empty() ? Root : Root + "/" + Rel;
  DIR *D = ::opendir(Dir.c_str());
  if (!D)
    return;
  while (struct dirent *E = ::readdir(D)) {
    if (!std::strcmp(E->d_name, ".") || !std::strcmp(E->d_name, ".."))
      continue;
    std::string Name = Rel.empty() ? E->d_name : Rel + "/" + E->d_name;
    struct stat St;
    std::string Path = Root + "/" + Name;
    bool Known = ::lstat(Path.c_str(), &St) == 0;
    if (Known && S_ISDIR(St.st_mode)) {
      listTree(Root, Name, Out);
    } else if (Known && S_ISLNK(St.st_mode)) {
      char Target[4096];
      ssize_t N = ::readlink(Path.c_str(), Target, sizeof(Target));
      // readlink writes no terminating NUL, so the string is built from the returned length; a
      // failure gives an empty target.
      Out.push_back(Name + " -> " + std::string(Target, N < 0 ? 0 : size_t(N)));
    } else {
      Out.push_back(Name);
    }
  }
  ::closedir(D);
}

// mkdtemp replaces the X characters inside Model itself, which is why Model holds the real path
// afterwards. The caller owns the directory and removes it.
std::string makeTempDir() {
  const char *Base = std::getenv("TMPDIR");
  std::string Model =
      std::string(Base && *Base ? Base : "/tmp") + "/tresk-tool-XXXXXX";
  if (!::mkdtemp(&Model[0]))
    fatal("cannot make a temporary directory");
  return Model;
}

// Appends Extra to an environment variable of the child.
void appendEnv(const char *Name, const char *Extra) {
  const char *Old = std::getenv(Name);
  // Keeps the options already set and puts Extra after them, where it overrides an earlier setting
  // of the same option: "a=1" becomes "a=1:exitcode=77". runTool calls this in the forked child,
  // so the runner's own environment stays as it was.
  std::string Value = Old && *Old ? std::string(Old) + ":" + Extra : Extra;
  ::setenv(Name, Value.c_str(), 1);
}

// TimedOut and TooMuchMemory must be tested before Exited and Status, because the runner's own
// SIGKILL would otherwise look like a crash of the tool.
struct RunResult {
  bool Exited = false;
  int Status = 0; // exit status, or the signal
  bool TimedOut = false;
  bool TooMuchMemory = false;
  double Seconds = 0;
  std::string Stdout;
  std::string Stderr;
};

// The child's streams are plain files, not pipes, so the parent need not drain them while it polls
// and a large output cannot block the child. Set-up failures in the child show up as exit status
// 125 and a failed execv as 127. TimeLimit is in seconds.
RunResult runTool(const std::string &Tool, const std::vector<std::string> &Args,
                  const std::string &Dir, const std::string &Stdin,
                  bool AsNobody, unsigned TimeLimit, bool StdoutFull = false) {
  // Beside the directory, so the tool never sees them.
  std::string InPath = Dir + ".stdin";
  std::string OutPath = Dir + ".stdout", ErrPath = Dir + ".stderr";
  if (!writeWhole(InPath, Stdin))
    fatal("cannot write " + InPath);

  auto Start = std::chrono::steady_clock::now();
  pid_t Pid = ::fork();
  if (Pid < 0)
    fatal("fork failed");
  if (Pid == 0) {
    // The files are opened before the change of directory and of user: relative paths still hold
    // here, and a child that becomes nobody could not open these 0600 files of root by itself.
    int In = ::open(InPath.c_str(), O_RDONLY);
    int Out = StdoutFull
                  ? ::open("/dev/full", O_WRONLY)
                  : ::open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int Err = ::open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (In < 0 || Out < 0 || Err < 0)
      ::_exit(125);
    ::dup2(In, 0);
    ::dup2(Out, 1);
    ::dup2(Err, 2);
    if (::chdir(Dir.c_str()) != 0)
      ::_exit(125);
    ::signal(SIGPIPE, SIG_DFL);
    // Sanitizer reports must not pass for the tool's own status 1.
    appendEnv("ASAN_OPTIONS", "exitcode=77");
    appendEnv("UBSAN_OPTIONS", "exitcode=77");
    if (AsNobody && ::geteuid() == 0) {
      // The group goes first, because after setuid the process no longer has the right to change
      // it. If either call fails the child stops instead of running the tool as root.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(125);
    }
    // Holds pointers into the strings of Args, which stay alive until execv replaces the process.
    std::vector<char *> Argv;
    // A fixed program name keeps the option library's messages stable.
    Argv.push_back(const_cast<char *>("tresk-format"));
    for (const std::string &A : Args)
      Argv.push_back(const_cast<char *>(A.c_str()));
    // execv finds the end of the list by this null pointer.
    Argv.push_back(nullptr);
    ::execv(Tool.c_str(), Argv.data());
    ::_exit(127);
  }

  RunResult R;
  int WStatus = 0;
  std::string Statm = "/proc/" + std::to_string(Pid) + "/statm";
  const uint64_t MemoryLimit = memoryLimitBytes();
  const uint64_t PageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  for (;;) {
    // With WNOHANG the call returns 0 while the child runs, so the loop can check both limits
    // about every 2 ms. After a kill, a blocking waitpid reaps the child and fills WStatus.
    pid_t Done = ::waitpid(Pid, &WStatus, WNOHANG);
    if (Done == Pid)
      break;
    // A runaway run must not take the (shared) machine's memory; the
    // resident size is watched instead of capping the address space,
    // which sanitizer builds need in plenty.
    std::ifstream In(Statm);
    uint64_t Size = 0, Resident = 0;
    // The first two numbers of statm are the total and the resident size, in pages. With 4096-byte
    // pages and a limit of 2048 MiB, 524288 pages still pass and 524289 do not. If the file cannot
    // be read, the test is false and the next waitpid decides.
    if (In >> Size >> Resident && Resident * PageSize > MemoryLimit) {
      R.TooMuchMemory = true;
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &WStatus, 0);
      break;
    }
    double Elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start)
            .count();
    if (Elapsed > TimeLimit) {
      R.TimedOut = true;
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &WStatus, 0);
      break;
    }
    ::usleep(2000);
  }
  R.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start)
          .count();
  R.Exited = WIFEXITED(WStatus);
  R.Status = R.Exited ? WEXITSTATUS(WStatus) : WTERMSIG(WStatus);
  // With StdoutFull the output file was not created by this run, and the missing file reads as an
  // empty output.
  R.Stdout = readWhole(OutPath);
  R.Stderr = readWhole(ErrPath);
  ::unlink(InPath.c_str());
  ::unlink(OutPath.c_str());
  ::unlink(ErrPath.c_str());
  return R;
}

// The shift turns MiB into bytes: 2048 << 20 is 2147483648. A value of 0 does not switch the limit
// off, since any resident page is then above it.
uint64_t memoryLimitBytes() {
  uint64_t MiB = 2048;
  if (const char *S = std::getenv("TRESK_TOOL_TEST_MEMORY_MB"))
    MiB = std::strtoull(S, nullptr, 10);
  return MiB << 20;
}

// The environment variable overrides whatever default the caller passes, so one setting governs
// both the case files and the generated inputs.
unsigned timeLimit(unsigned Default) {
  if (const char *S = std::getenv("TRESK_TOOL_TEST_TIMEOUT"))
    return static_cast<unsigned>(std::atoi(S));
  return Default;
}

// Makes invisible differences visible in failure messages. A newline becomes a visible \n plus a
// real line break, so the text keeps its layout and a missing last newline can be spotted.
std::string show(const std::string &S) {
  std::string Out;
  // As unsigned char, bytes from 128 up are not taken for control characters below 32; they pass
  // through unchanged.
  for (unsigned char C : S) {
    if (C == '\n')
      Out += "\\n\n";
    else if (C == '\r')
      Out += "\\r";
    else if (C == '\t')
      Out += "\\t";
    else if (C < 32 || C == 127) {
      char Buf[8];
      std::snprintf(Buf, sizeof Buf, "\\x%02x", C);
      Out += Buf;
    } else
      Out += static_cast<char>(C);
  }
  return Out;
}

bool expectSame(const char *What, const std::string &Expected,
                const std::string &Actual) {
  if (Expected == Actual)
    return true;
  std::fprintf(stderr, "%s differs.\n--- expected\n%s\n--- actual\n%s\n---\n",
               What, show(Expected).c_str(), show(Actual).c_str());
  return false;
}

// A hit counts when it is bounded by line ends or the ends of Text. For Line "b" in "ab\nb\n", the
// hit at 1 follows an a and is passed over; the one at 3 follows a newline and ends before one, so
// it matches.
bool hasLine(const std::string &Text, const std::string &Line) {
  size_t From = 0;
  while ((From = Text.find(Line, From)) != std::string::npos) {
    bool AtStart = From == 0 || Text[From - 1] == '\n';
    size_t End = From + Line.size();
    if (AtStart && (End == Text.size() || Text[End] == '\n'))
      return true;
    ++From;
  }
  return false;
}

// Reports all the missing lines first and prints the actual text once after them.
bool expectLines(const char *What, const std::vector<std::string> &Lines,
                 const std::string &Actual) {
  bool Ok = true;
  for (const std::string &L : Lines) {
    if (hasLine(Actual, L))
      continue;
    std::fprintf(stderr, "%s lacks the line: %s\n", What, show(L).c_str());
    Ok = false;
  }
  if (!Ok)
    std::fprintf(stderr, "--- actual %s\n%s\n---\n", What,
                 show(Actual).c_str());
  return Ok;
}

// Builds the directory in a fixed order (directories, files, links, then modes), runs the tool,
// and checks streams, files and listing before removing everything.
bool runCase(const std::string &Tool, const Case &C) {
  std::string Dir = makeTempDir();
  for (const Content &D : C.Dirs) {
    std::string P = Dir + "/" + D.Name;
    // Makes each parent before its child: "a/b" gives "a" at I = 1 and "a/b" at I = 3. A directory
    // that exists already makes mkdir fail, which is harmless here.
    for (size_t I = 0; I <= D.Name.size(); ++I)
      if (I == D.Name.size() || D.Name[I] == '/')
        ::mkdir((Dir + "/" + D.Name.substr(0, I)).c_str(), 0755);
    if (D.Mode >= 0)
      ::chmod(P.c_str(), static_cast<mode_t>(D.Mode));
  }
  for (const Content &F : C.Files) {
    // Stops before the end of the name, unlike the loop above, so just the parents are made and
    // the last part is left for the file.
    for (size_t I = 0; I < F.Name.size(); ++I)
      if (F.Name[I] == '/')
        ::mkdir((Dir + "/" + F.Name.substr(0, I)).c_str(), 0755);
    std::string P = Dir + "/" + F.Name;
    if (!writeWhole(P, F.Text))
      fatal("cannot write " + P);
    if (F.Mode >= 0)
      ::chmod(P.c_str(), static_cast<mode_t>(F.Mode));
  }
  for (const Content &L : C.Symlinks)
    if (::symlink(L.Text.c_str(), (Dir + "/" + L.Name).c_str()) != 0)
      fatal("cannot make the link " + L.Name);
  // mkdtemp creates the directory with mode 0700, which would keep another user out of it.
  if (C.AsNobody)
    ::chmod(Dir.c_str(), 0755);
  // Comes last because a directory without write or search permission would keep an ordinary user
  // from creating the files and links inside it.
  for (const Content &M : C.Chmods)
    ::chmod((Dir + "/" + M.Name).c_str(), static_cast<mode_t>(M.Mode));

  std::vector<std::string> Args;
  // A is a copy, so the Case itself keeps its %T.
  for (std::string A : C.Args) {
    for (size_t P; (P = A.find("%T")) != std::string::npos;)
      A.replace(P, 2, Dir);
    Args.push_back(A);
  }

  RunResult R = runTool(Tool, Args, Dir, C.Stdin, C.AsNobody, timeLimit(60),
                        C.StdoutFull);
  // Later checks go on after a failure, so one run reports all differences; &= also evaluates its
  // right side when Ok is already false.
  bool Ok = true;
  if (R.TimedOut) {
    std::fprintf(stderr, "timed out after %.1f s\n", R.Seconds);
    Ok = false;
  } else if (R.TooMuchMemory) {
    std::fprintf(stderr, "used more than %llu MiB\n",
                 static_cast<unsigned long long>(memoryLimitBytes() >> 20));
    Ok = false;
  } else if (!R.Exited) {
    std::fprintf(stderr, "ended by signal %d\n", R.Status);
    Ok = false;
  } else if (R.Status != C.Status) {
    std::fprintf(stderr, "exit status %d, expected %d\n", R.Status, C.Status);
    Ok = false;
  }
  // The directory's name differs from run to run, so expected output can name it just through %T.
  // The expected contents of "after" files are compared without this replacement.
  auto Subst = [&](std::string S) {
    for (size_t P; (P = S.find("%T")) != std::string::npos;)
      S.replace(P, 2, Dir);
    return S;
  };
  std::vector<std::string> OutHas, ErrHas;
  for (const std::string &L : C.StdoutHas)
    OutHas.push_back(Subst(L));
  for (const std::string &L : C.StderrHas)
    ErrHas.push_back(Subst(L));
  Ok &= C.StdoutPartial
            ? expectLines("standard output", OutHas, R.Stdout)
            : expectSame("standard output", Subst(C.Stdout), R.Stdout);
  Ok &= C.StderrPartial
            ? expectLines("standard error", ErrHas, R.Stderr)
            : expectSame("standard error", Subst(C.Stderr), R.Stderr);
  for (const Content &A : C.After) {
    std::string P = Dir + "/" + A.Name;
    bool Read;
    std::string Text = readWhole(P, &Read);
    if (!Read) {
      std::fprintf(stderr, "%s is missing after the run\n", A.Name.c_str());
      Ok = false;
      continue;
    }
    // Exact comparison, line ends included, without the lenient form that the two streams have.
    Ok &= expectSame(A.Name.c_str(), A.Text, Text);
    if (A.Mode >= 0) {
      struct stat St;
      ::stat(P.c_str(), &St);
      // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
      // becomes 0644. stat follows a link, so for a link the target's mode is compared.
      if (int(St.st_mode & 07777) != A.Mode) {
        std::fprintf(stderr, "%s has mode %o, expected %o\n", A.Name.c_str(),
                     unsigned(St.st_mode & 07777), unsigned(A.Mode));
        Ok = false;
      }
    }
  }
  // Both lists are sorted and joined into one text, so a file the tool left behind shows up as
  // well as a missing one.
  if (C.CheckFiles) {
    std::vector<std::string> Found;
    listTree(Dir, "", Found);
    std::sort(Found.begin(), Found.end());
    std::string E, F;
    for (const std::string &S : C.FileList)
      E += S + "\n";
    for (const std::string &S : Found)
      F += S + "\n";
    Ok &= expectSame("file list", E, F);
  }
  removeTree(Dir);
  if (!Ok)
    std::fprintf(stderr, "FAILED: %s\n\n", C.Name.c_str());
  return Ok;
}

int runCaseFile(const std::string &Tool, const std::string &Path) {
  bool Read;
  std::string Text = readWhole(Path, &Read);
  if (!Read)
    fatal("cannot read " + Path);
  // Split at "=== NAME" lines; text before the first is one unnamed case
  // only when it holds directives.
  std::vector<std::pair<std::string, std::string>> Parts;
  // Until a "=== " line sets another name, a case is reported under the path of its file.
  std::string Name = Path, Chunk;
  size_t From = 0;
  // Ends the current case and starts an empty chunk. Text without any "--- ", such as comments
  // ahead of the first case, is dropped instead of being run.
  auto Flush = [&] {
    // Blank lines before the next "===" only separate cases; content that
    // must end in blank lines is written escaped.
    while (Chunk.size() >= 2 && Chunk.compare(Chunk.size() - 2, 2, "\n\n") == 0)
      Chunk.pop_back();
    if (Chunk.find("--- ") != std::string::npos)
      Parts.push_back({Name, Chunk});
    Chunk.clear();
  };
  while (From < Text.size()) {
    size_t NL = Text.find('\n', From);
    std::string Line = Text.substr(
        From, NL == std::string::npos ? std::string::npos : NL - From + 1);
    From = NL == std::string::npos ? Text.size() : NL + 1;
    if (Line.compare(0, 4, "=== ") == 0) {
      Flush();
      Name = Line.substr(4);
      while (!Name.empty() && (Name.back() == '\n' || Name.back() == ' '))
        Name.pop_back();
      continue;
    }
    Chunk += Line;
  }
  // The last case has no "=== " line after it to end it.
  Flush();
  if (Parts.empty())
    fatal("no case in " + Path);
  int Failed = 0;
  for (const auto &P : Parts)
    if (!runCase(Tool, parseCase(P.first, P.second)))
      ++Failed;
  std::fprintf(stderr, "%zu case(s), %d failed\n", Parts.size(), Failed);
  return Failed ? 1 : 0;
}

//===----------------------------------------------------------------------===//
// Hostile inputs
//===----------------------------------------------------------------------===//

std::vector<std::pair<std::string, std::string>> badInputs() {
  std::vector<std::pair<std::string, std::string>> In;
  // The one generator feeds all the random inputs in turn, so adding or moving a draw changes the
  // inputs made after it. The engine's sequence is fixed by the C++ standard, and using % rather
  // than a library distribution keeps the picks the same everywhere.
  std::mt19937 Rng(20261227); // fixed, so a failure can be reproduced
  for (int I = 0; I < 4; ++I) {
    std::string S(4096, '\0');
    for (char &C : S)
      C = static_cast<char>(Rng() & 0xff);
    In.push_back({"random bytes " + std::to_string(I), S});
  }
  {
    // Random picks from a C-like alphabet reach deeper into the parser.
    static const char *const Pieces[] = {
        "{",  "}",     "(",      ")",     "[",         "]",        "<",
        ">",  ";",     ",",      "#",     "#if 1\n",   "#endif\n", "#else\n",
        "\n", " ",     "\"",     "'",     "/*",        "*/",       "//",
        "\\", "R\"x(", ")x\"",   "class", "namespace", "template", "int",
        "x",  "=",     "::",     "->",    "?",         ":",        "@",
        "`",  "${",    "import", "0x1p3", "\t",        "\r\n"};
    for (int I = 0; I < 6; ++I) {
      std::string S;
      for (int J = 0; J < 3000; ++J)
        S += Pieces[Rng() % (sizeof(Pieces) / sizeof(Pieces[0]))];
      In.push_back({"random tokens " + std::to_string(I), S});
    }
  }
  // The length is given because a plain C string would end at the first NUL, after "int a;". The
  // 22 bytes include the NUL after the newline but not the literal's own terminator.
  In.push_back({"NUL bytes", std::string("int a;\0\0int b = '\0';\n\0", 22)});
  // Mixes bytes that never occur in UTF-8 (ff, fe), a lead byte without its continuation (c3 28),
  // cut-off sequences (e2 82 and f0 90) and an overlong form (c0 af).
  In.push_back(
      {"invalid UTF-8",
       "int \xff\xfe x = \"\xc3\x28\xe2\x82\";\n// \xf0\x90\n\xc0\xaf;\n"});
  In.push_back(
      {"unterminated block comment", "int a; /* never closed\nint b;\n"});
  In.push_back({"unterminated string", "const char *s = \"abc\nint b;\n"});
  In.push_back({"unterminated char", "char c = 'a\n"});
  In.push_back({"unterminated raw string", "auto s = R\"delim(abc\n)\" x\n"});
  In.push_back({"unterminated template string", "let s = `abc ${ x\n"});
  In.push_back({"stray braces", "}}}} ))) ]]] int a; {{{ ((( [[[\n"});
  In.push_back({"stray directives",
                "#endif\n#else\n#elif\n#if\n#define\n#\n#include\n#pragma\n"
                "#endif\n#endif\n"});
  In.push_back({"conflict markers", "<<<<<<< a\nint a;\n=======\nint b;\n"
                                    ">>>>>>> b\n>>>>>>>\n"});
  // A tool that recurses once per level goes 5000 calls deep here; running out of stack would end
  // it by a signal, which counts as a failure.
  const int Deep = 5000;
  In.push_back({"deep parentheses", "int a = " + std::string(Deep, '(') + "1" +
                                        std::string(Deep, ')') + ";\n"});
  In.push_back({"deep braces", "void f() " + std::string(Deep, '{') +
                                   std::string(Deep, '}') + "\n"});
  In.push_back({"deep brackets", "int a = x" + std::string(Deep, '[') + "0" +
                                     std::string(Deep, ']') + ";\n"});
  In.push_back({"deep angles", "A" + std::string(Deep, '<') + "int" +
                                   std::string(Deep, '>') + " a;\n"});
  In.push_back({"unclosed deep nesting",
                std::string(Deep, '{') + std::string(Deep, '(') + "\n"});
  {
    std::string S;
    for (int I = 0; I < 2000; ++I)
      S += "#if A\n";
    S += "int a;\n";
    // Closes the 2000 open conditionals from the inside out, giving each an #else branch on the
    // way.
    for (int I = 0; I < 2000; ++I)
      S += "#else\nint b;\n#endif\n";
    In.push_back({"deep conditionals", S});
  }
  {
    std::string S = "namespace a {\n";
    for (int I = 0; I < 2000; ++I)
      S += "namespace n" + std::to_string(I) + " {\n";
    // One brace more than the loop opened, for the outer namespace a.
    S += std::string(2001, '}') + "\n";
    In.push_back({"deep namespaces", S});
  }
  In.push_back({"long comment line", "// " + std::string(200000, 'x') + "\n"});
  In.push_back({"long string line",
                "const char *s = \"" + std::string(200000, 'y') + "\";\n"});
  {
    std::string S = "int a[] = {";
    for (int I = 0; I < 5000; ++I)
      S += std::to_string(I) + ", ";
    S += "};\n";
    In.push_back({"long initializer", S});
  }
  {
    std::string S = "x = a";
    for (int I = 0; I < 3000; ++I)
      S += " + a";
    S += ";\n";
    In.push_back({"long expression", S});
  }
  In.push_back({"only a backslash", "\\"});
  In.push_back({"carriage returns only", "\r\r\r\rint a;\r"});
  return In;
}

// Runs each input under each file name, so the same bytes are tried with several file extensions.
// The directory can be shared because input and output lie beside it and are written anew for each
// run.
int runBadInputs(const std::string &Tool) {
  static const char *const Names[] = {"x.cc", "x.js", "x.java",  "x.proto",
                                      "x.m",  "x.td", "x.textpb"};
  unsigned Limit = timeLimit(30);
  int Failures = 0;
  std::string Dir = makeTempDir();
  for (const auto &Input : badInputs()) {
    for (const char *Name : Names) {
      std::vector<std::string> Args = {"-style=OVRA",
                                       std::string("-assume-filename=") + Name};
      RunResult R = runTool(Tool, Args, Dir, Input.second, false, Limit);
      // Statuses 0 and 1 are both accepted, since malformed input may rightly be refused. The text
      // search is needed because a sanitizer can print a "runtime error" and let the program carry
      // on to a normal exit status.
      bool Bad = R.TimedOut || R.TooMuchMemory || !R.Exited ||
                 (R.Status != 0 && R.Status != 1) ||
                 R.Stderr.find("Sanitizer") != std::string::npos ||
                 R.Stderr.find("runtime error") != std::string::npos;
      if (Bad) {
        ++Failures;
        std::fprintf(stderr, "FAIL %s as %s: %s %d after %.1f s\n%s\n",
                     Input.first.c_str(), Name,
                     R.TimedOut ? "timed out"
                                : R.TooMuchMemory
                                      ? "too much memory"
                                      : R.Exited ? "exit status" : "signal",
                     R.Status, R.Seconds, R.Stderr.substr(0, 2000).c_str());
      } else if (R.Seconds > Limit / 3.0) {
        // A warning that does not count as a failure: with a limit of 30 it appears above 10
        // seconds.
        std::fprintf(stderr, "slow: %s as %s took %.1f s\n",
                     Input.first.c_str(), Name, R.Seconds);
      }
    }
  }
  removeTree(Dir);
  std::fprintf(stderr, "%d failure(s)\n", Failures);
  return Failures ? 1 : 0;
}

} // namespace

// Returns 0 when all passed and 1 when something failed; wrong usage or a missing tool ends with 2
// through fatal.
int main(int argc, char **argv) {
  if (argc != 3)
    fatal("usage: ToolTestRunner <tool> <case.test> | --bad-input");
  // The tool's output may be a closed pipe in a test; never die of that.
  ::signal(SIGPIPE, SIG_IGN);
  // The tool runs in another directory, so a relative path would not do.
  char *Tool = ::realpath(argv[1], nullptr);
  // Given a null buffer, realpath allocates the result with malloc, or returns null if the path
  // does not resolve. Hence the copy into ToolPath and the std::free.
  if (!Tool)
    fatal(std::string("no tool at ") + argv[1]);
  std::string ToolPath = Tool;
  std::free(Tool);
  if (std::string(argv[2]) == "--bad-input")
    return runBadInputs(ToolPath);
  return runCaseFile(ToolPath, argv[2]);
}
