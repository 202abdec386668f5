// Formats a large real C++ text end to end and prints wall time, MB/s and
// peak memory: the system's C++ standard-library headers (by default the
// files directly under /usr/include/c++/<version>/tr1/, about 0.7 MB, or
// those directly under the version directory when it has no tr1; read as
// data only) concatenated at run time, then the same text four times over.
// When `astyle` is on PATH it is timed on the same input as a speed
// reference. Each time is the best of three runs, so that a busy machine
// blurs the ratios less.
// Usage: ReformatBench [header-dir] [1] (a second argument of 1 skips the
// four-times run, whose peak memory is four times as large)
#include "Passes/Reformat.h"
#include "TestSupport/StdHeaders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tresk;

static double peakMegabytes() {
  struct rusage Usage;
  getrusage(RUSAGE_SELF, &Usage);
  return double(Usage.ru_maxrss) / 1024.0; // ru_maxrss is in KB.
}

static const int Runs = 3;

static double formatOnce(const std::string &Text, size_t &Replacements) {
  format::FormatStyle Style = format::getOVRAStyle();
  auto Start = std::chrono::steady_clock::now();
  std::vector<tooling::Range> Ranges = {
      tooling::Range(0, unsigned(Text.size()))};
  tooling::Replacements Result =
      format::reformat(Style, Text, Ranges, "bench.cpp");
  std::chrono::duration<double> Secs = std::chrono::steady_clock::now() - Start;
  Replacements = Result.size();
  return Secs.count();
}

static double bestOf(const std::string &Text, size_t &Replacements) {
  double Best = formatOnce(Text, Replacements);
  for (int I = 1; I < Runs; ++I)
    Best = std::min(Best, formatOnce(Text, Replacements));
  return Best;
}

static bool onPath(const char *Program) {
  const char *Path = std::getenv("PATH");
  std::string Dirs = Path ? Path : "";
  size_t Pos = 0;
  while (Pos <= Dirs.size()) {
    size_t End = Dirs.find(':', Pos);
    if (End == std::string::npos)
      End = Dirs.size();
    std::string Candidate = Dirs.substr(Pos, End - Pos) + "/" + Program;
    if (access(Candidate.c_str(), X_OK) == 0)
      return true;
    Pos = End + 1;
  }
  return false;
}

static void timeAstyle(const std::string &Text, double Once);

int main(int argc, char **argv) {
  std::string Dir;
  size_t Files = 0;
  std::string Text;
  if (argc > 1) {
    Dir = argv[1];
    Text = testsupport::concatenateHeaders(Dir, Files);
  } else if (!(Dir = testsupport::stdHeaderDir()).empty()) {
    Text = testsupport::concatenateHeaders(Dir + "/tr1", Files);
    if (Text.empty())
      Text = testsupport::concatenateHeaders(Dir, Files);
    else
      Dir += "/tr1";
  }
  if (Text.empty()) {
    std::fprintf(stderr, "no headers found under '%s'\n", Dir.c_str());
    return 1;
  }
  double MB = double(Text.size()) / (1 << 20);
  std::printf("input: %zu files from %s, %.2f MB\n", Files, Dir.c_str(), MB);

  size_t Replacements = 0;
  double Once = bestOf(Text, Replacements);
  std::printf("1x: %.3f s, %.2f MB/s, %zu replacements, peak %.1f MB "
              "(%.1f bytes per input byte)\n",
              Once, MB / Once, Replacements, peakMegabytes(),
              peakMegabytes() * (1 << 20) / double(Text.size()));

  timeAstyle(Text, Once);
  if (argc > 2 && std::string(argv[2]) == "1")
    return 0;
  std::string Four = Text + Text + Text + Text;
  double Quad = bestOf(Four, Replacements);
  std::printf("4x: %.3f s, %.2f MB/s, %zu replacements, peak %.1f MB "
              "(%.1f bytes per input byte), %.2f times the 1x time\n",
              Quad, 4 * MB / Quad, Replacements, peakMegabytes(),
              peakMegabytes() * (1 << 20) / double(Four.size()), Quad / Once);

  return 0;
}

static void timeAstyle(const std::string &Text, double Once) {
  if (onPath("astyle")) {
    char Name[] = "/tmp/reformat-bench-XXXXXX";
    int FD = mkstemp(Name);
    if (FD >= 0) {
      FILE *F = fdopen(FD, "wb");
      std::fwrite(Text.data(), 1, Text.size(), F);
      std::fclose(F);
      std::string Command =
          std::string("astyle < ") + Name + " > /dev/null 2>&1";
      double Best = 0;
      int Status = 0;
      for (int I = 0; I < Runs; ++I) {
        auto Start = std::chrono::steady_clock::now();
        Status = std::system(Command.c_str());
        std::chrono::duration<double> Secs =
            std::chrono::steady_clock::now() - Start;
        Best = I == 0 ? Secs.count() : std::min(Best, Secs.count());
      }
      unlink(Name);
      std::printf("astyle 1x: %.3f s (exit %d); ratio %.2f\n", Best, Status,
                  Once / Best);
    }
  } else {
    std::printf("astyle: not on PATH, no reference time\n");
  }
}
