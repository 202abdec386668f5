// Lexes a large C++ text in the formatter's mode (raw, whitespace kept)
// and prints the throughput. The text is this project's own lib/ sources,
// repeated to about 50 MB. Usage: LexerBench [megabytes] [source-dir]
#include "Basic/LangOptions.h"
#include "Lexer/Lexer.h"
#include "TestSupport/StdHeaders.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tresk;

static void collect(const std::string &Dir, std::vector<std::string> &Files) {
  DIR *D = opendir(Dir.c_str());
  if (!D)
    return;
  while (dirent *E = readdir(D)) {
    std::string Name = E->d_name;
    if (Name == "." || Name == "..")
      continue;
    std::string Path = Dir + "/" + Name;
    struct stat St;
    if (stat(Path.c_str(), &St) != 0)
      continue;
    if (S_ISDIR(St.st_mode))
      collect(Path, Files);
    else if ((Name.size() > 4 &&
              Name.compare(Name.size() - 4, 4, ".cpp") == 0) ||
             (Name.size() > 2 && Name.compare(Name.size() - 2, 2, ".h") == 0))
      Files.push_back(Path);
  }
  closedir(D);
}

int main(int argc, char **argv) {
  size_t Megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  std::string Root = argc > 2 ? argv[2] : TRESK_SOURCE_DIR;
  std::vector<std::string> Files;
  collect(Root + "/lib", Files);
  std::string Corpus;
  for (const std::string &F : Files)
    Corpus += testsupport::readWholeFile(F);
  // Stops here because appending an empty corpus would never bring Text to its size, and the loop
  // below would not end.
  if (Corpus.empty()) {
    std::fprintf(stderr, "no sources under %s/lib\n", Root.c_str());
    return 1;
  }
  std::string Text;
  // The shift turns megabytes into bytes: 50 becomes 52,428,800. Whole copies are appended, so
  // Text may end up longer than this by less than one corpus.
  Text.reserve(Megabytes << 20);
  while (Text.size() < (Megabytes << 20))
    Text += Corpus;

  LangOptions LO;
  LO.LangCxx = LO.LangObjC = LO.LangObjC2 = LO.LineCommentsEnabled = 1;
  LO.BoolKeywords = LO.MicrosoftExtensions = LO.MicrosoftDeclSpecKeyword = 1;
  LO.LangCxx11 = LO.LangCxx14 = LO.LangCxx17 = LO.LangCxx2a = 1;
  LO.OperatorNameKeywords = 1;

  double Best = 0;
  size_t Tokens = 0;
  for (int Run = 0; Run != 3; ++Run) {
    auto Start = std::chrono::steady_clock::now();
    // A new lexer for each run starts again at the first byte. It points into Text, which must not
    // change while it runs.
    Lexer L(SourceLocation::getFileLoc(2), LO, Text.data(), Text.data(),
            Text.data() + Text.size());
    L.SetKeepWhitespaceMode(true);
    Token T;
    // Reset for each run, so the printed count is that of one pass, with the eof token included.
    Tokens = 0;
    do {
      L.Lex(T);
      ++Tokens;
    } while (T.isNot(tok::eof));
    std::chrono::duration<double> Secs =
        std::chrono::steady_clock::now() - Start;
    // 52,428,800 bytes in half a second give 100 MB/s.
    double MBs = static_cast<double>(Text.size()) / (1 << 20) / Secs.count();
    if (MBs > Best)
      Best = MBs;
  }
  std::printf("lexed %.1f MB (%zu tokens, %zu files repeated): %.1f MB/s\n",
              static_cast<double>(Text.size()) / (1 << 20), Tokens,
              Files.size(), Best);
  return 0;
}
