// End-to-end runner for the pp-dump test driver.
//
//   PPDumpTestRunner <pp-dump> <case.test>
//
// A case file holds "--- <directive>" sections; lines before the first one
// are comments. Directives:
//   --- args            one line: pp-dump's arguments, split at blanks
//                       (%T is the case's directory)
//   --- file NAME       a file to create, relative to the case's directory
//                       (parent directories made); the lines up to the next
//                       section are its contents
//   --- stdout          expected standard output (default: empty)
//   --- stderr          expected standard error (default: empty); %T is the
//                       case's directory
//   --- stderr-has      lines that must each appear as a whole line of
//                       standard error (instead of comparing it all)
//   --- status N        expected exit status (default 0)
// A line "=== NAME" starts another case of the same file. Each case runs in
// a fresh directory of its own (the working directory of the run), and blank
// lines before a "---" or "===" line are not content. pp-dump must end by
// exiting, within 20 seconds, never by a signal.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct File {
  std::string name, text;
};

struct Case {
  std::string name;
  std::string args;
  std::vector<File> files;
  std::string out, err;
  bool errPartial = false;
  int status = 0;
};

std::string replaceAll(std::string S, const std::string &From,
                       const std::string &To) {
  for (size_t P = 0; (P = S.find(From, P)) != std::string::npos; P += To.size())
    S.replace(P, From.size(), To);
  return S;
}

std::string joinBody(std::vector<std::string> Lines) {
  while (!Lines.empty() && Lines.back().empty())
    Lines.pop_back();
  std::string Out;
  for (const std::string &L : Lines)
    Out += L + "\n";
  return Out;
}

bool parse(const std::string &Path, std::vector<Case> &Cases) {
  std::ifstream In(Path);
  if (!In) {
    std::fprintf(stderr, "cannot read %s\n", Path.c_str());
    return false;
  }
  Cases.push_back(Case{"main", "", {}, "", "", false, 0});
  std::string Section, Argument, Line;
  std::vector<std::string> Body;
  bool Started = false;
  auto Flush = [&]() {
    Case &C = Cases.back();
    std::string Text = joinBody(Body);
    if (Section == "args")
      C.args = Text.empty() ? "" : Text.substr(0, Text.size() - 1);
    else if (Section == "file")
      C.files.push_back({Argument, Text});
    else if (Section == "stdout")
      C.out = Text;
    else if (Section == "stderr")
      C.err = Text;
    else if (Section == "stderr-has") {
      C.err = Text;
      C.errPartial = true;
    } else if (Section == "status")
      C.status = std::atoi(Argument.c_str());
    Body.clear();
    Section.clear();
  };
  while (std::getline(In, Line)) {
    if (Line.compare(0, 4, "=== ") == 0) {
      Flush();
      Cases.push_back(Case{Line.substr(4), "", {}, "", "", false, 0});
      Started = true;
      continue;
    }
    if (Line.compare(0, 4, "--- ") == 0) {
      Flush();
      std::string Rest = Line.substr(4);
      size_t Sp = Rest.find(' ');
      Section = Rest.substr(0, Sp);
      Argument = Sp == std::string::npos ? "" : Rest.substr(Sp + 1);
      if (Section != "args" && Section != "file" && Section != "stdout" &&
          Section != "stderr" && Section != "stderr-has" &&
          Section != "status") {
        std::fprintf(stderr, "%s: unknown section '%s'\n", Path.c_str(),
                     Section.c_str());
        return false;
      }
      Started = true;
      continue;
    }
    if (Started)
      Body.push_back(Line);
  }
  Flush();
  // A file without "===" lines is one case; with them, the part before the
  // first is dropped when it holds nothing.
  if (Cases.size() > 1 && Cases.front().args.empty() &&
      Cases.front().files.empty())
    Cases.erase(Cases.begin());
  return true;
}

bool writeFile(const std::string &Dir, const File &F) {
  std::string Path = Dir + "/" + F.name;
  for (size_t P = Dir.size() + 1; (P = Path.find('/', P)) != std::string::npos;
       ++P)
    mkdir(Path.substr(0, P).c_str(), 0755);
  std::ofstream Out(Path, std::ios::binary);
  Out << F.text;
  return static_cast<bool>(Out);
}

std::string readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::vector<std::string> splitWords(const std::string &S) {
  std::vector<std::string> Words;
  std::istringstream In(S);
  std::string W;
  while (In >> W)
    Words.push_back(W);
  return Words;
}

/// Runs Tool with Args in Dir; false when it did not exit normally.
bool run(const std::string &Tool, const std::vector<std::string> &Args,
         const std::string &Dir, int &Status) {
  pid_t Pid = fork();
  if (Pid < 0)
    return false;
  if (Pid == 0) {
    if (chdir(Dir.c_str()) != 0)
      _exit(127);
    int Out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int Err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int Null = open("/dev/null", O_RDONLY);
    if (Out < 0 || Err < 0 || Null < 0)
      _exit(127);
    dup2(Null, 0);
    dup2(Out, 1);
    dup2(Err, 2);
    alarm(20);
    std::vector<char *> Argv;
    Argv.push_back(const_cast<char *>("pp-dump"));
    for (const std::string &A : Args)
      Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Tool.c_str(), Argv.data());
    _exit(127);
  }
  int WS = 0;
  while (waitpid(Pid, &WS, 0) < 0)
    if (errno != EINTR)
      return false;
  if (!WIFEXITED(WS)) {
    std::fprintf(stderr, "pp-dump ended by signal %d\n",
                 WIFSIGNALED(WS) ? WTERMSIG(WS) : 0);
    return false;
  }
  Status = WEXITSTATUS(WS);
  return true;
}

bool runCase(const std::string &Tool, const std::string &Base, unsigned Index,
             const Case &C) {
  std::string Dir = Base + "/case" + std::to_string(Index);
  std::string Clean = "rm -rf '" + Dir + "'";
  if (std::system(Clean.c_str()) != 0 || mkdir(Dir.c_str(), 0755) != 0) {
    std::fprintf(stderr, "cannot make %s\n", Dir.c_str());
    return false;
  }
  for (const File &F : C.files)
    if (!writeFile(Dir, F)) {
      std::fprintf(stderr, "cannot write %s\n", F.name.c_str());
      return false;
    }
  std::vector<std::string> Args = splitWords(replaceAll(C.args, "%T", Dir));
  int Status = 0;
  if (!run(Tool, Args, Dir, Status))
    return false;
  std::string Out = readFile(Dir + "/stdout.txt");
  std::string Err = readFile(Dir + "/stderr.txt");
  std::string WantErr = replaceAll(C.err, "%T", Dir);
  bool Ok = true;
  if (Status != C.status) {
    std::fprintf(stderr, "[%s] status %d, expected %d\n", C.name.c_str(),
                 Status, C.status);
    Ok = false;
  }
  if (Out != C.out) {
    std::fprintf(stderr, "[%s] stdout differs\n--- got\n%s--- expected\n%s",
                 C.name.c_str(), Out.c_str(), C.out.c_str());
    Ok = false;
  }
  if (C.errPartial) {
    std::string Padded = "\n" + Err;
    std::istringstream Want(WantErr);
    std::string Line;
    while (std::getline(Want, Line))
      if (Padded.find("\n" + Line + "\n") == std::string::npos) {
        std::fprintf(stderr, "[%s] stderr lacks the line: %s\n--- got\n%s",
                     C.name.c_str(), Line.c_str(), Err.c_str());
        Ok = false;
      }
  } else if (Err != WantErr) {
    std::fprintf(stderr, "[%s] stderr differs\n--- got\n%s--- expected\n%s",
                 C.name.c_str(), Err.c_str(), WantErr.c_str());
    Ok = false;
  }
  return Ok;
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc != 3) {
    std::fprintf(stderr, "usage: PPDumpTestRunner <pp-dump> <case.test>\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::vector<Case> Cases;
  if (!parse(Argv[2], Cases))
    return 1;
  std::string Name = Argv[2];
  size_t Slash = Name.rfind('/');
  if (Slash != std::string::npos)
    Name = Name.substr(Slash + 1);
  char Cwd[4096];
  if (!getcwd(Cwd, sizeof Cwd))
    return 1;
  std::string Base = std::string(Cwd) + "/ppdump-" + Name;
  mkdir(Base.c_str(), 0755);
  bool Ok = true;
  for (unsigned I = 0; I < Cases.size(); ++I)
    if (!runCase(Argv[1], Base, I, Cases[I])) {
      std::fprintf(stderr, "case '%s' of %s failed\n", Cases[I].name.c_str(),
                   Argv[2]);
      Ok = false;
    }
  return Ok ? 0 : 1;
}
