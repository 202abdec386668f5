// Runs the token lexer over a large real C++ text and prints the
// throughput. The text is the C++ standard-library headers found directly
// in the compiler's include directory (read as data only, about 0.7 MB),
// concatenated at run time. Usage: TokenLexerBench [include-dir] [runs]
#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"
#include "Engine/Encoding.h"
#include "Engine/FormatTokenLexer.h"
#include "Style/Format.h"
#include "System/MemoryBuffer.h"
#include "TestSupport/StdHeaders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tresk;

int main(int argc, char **argv) {
  std::string Dir = argc > 1 ? argv[1] : testsupport::stdHeaderDir();
  int Runs = argc > 2 ? std::atoi(argv[2]) : 10;
  size_t Files = 0;
  std::string Corpus = testsupport::concatenateHeaders(Dir, Files);
  if (Corpus.empty()) {
    std::fprintf(stderr, "no headers under '%s'\n", Dir.c_str());
    return 1;
  }

  FileManager FM{FileSystemOptions()};
  DiagnosticsEngine Diags(new DiagnosticIDs(), new DiagnosticOptions());
  SourceManager SM(Diags, FM);
  FileID ID =
      SM.createFileID(ovra::MemoryBuffer::getMemBuffer(Corpus, "corpus.h"));
  format::FormatStyle Style = format::getOVRAStyle();
  const format::encoding::Encoding Encoding =
      format::encoding::detectEncoding(Corpus);

  double Best = 0;
  size_t Tokens = 0;
  for (int Run = 0; Run < std::max(Runs, 1); ++Run) {
    auto Start = std::chrono::steady_clock::now();
    {
      format::FormatTokenLexer Lexer(SM, ID, 0, Style, Encoding);
      Tokens = Lexer.lex().size();
    }
    std::chrono::duration<double> Secs =
        std::chrono::steady_clock::now() - Start;
    double MBs = static_cast<double>(Corpus.size()) / (1 << 20) / Secs.count();
    Best = std::max(Best, MBs);
  }
  std::printf("token lexer: %.2f MB (%zu files, %zu tokens): %.1f MB/s "
              "(best of %d, arena and identifier table included)\n",
              static_cast<double>(Corpus.size()) / (1 << 20), Files, Tokens,
              Best, std::max(Runs, 1));
  return 0;
}
