// A program whose options must be given: a required "-out" and a required
// positional input, for the lower-bound checks of the option parser.
// With OPTIONS_DEMO_ERRSTREAM set it parses with an error stream and
// reports the result instead of exiting.
#include "Foundation/raw_ostream.h"
#include "System/CommandLine.h"

#include <cstdlib>
#include <string>

using namespace ovra;

static cl::opt<std::string> Out("out", cl::Required, cl::desc("Output file"));
static cl::opt<std::string> Input(cl::Positional, cl::Required,
                                  cl::desc("<input>"));
static cl::opt<std::string> Extra(cl::Positional, cl::desc("[extra]"));

int main(int argc, char **argv) {
  std::string ErrText;
  raw_string_ostream ErrStream(ErrText);
  bool UseStream = std::getenv("OPTIONS_DEMO_ERRSTREAM") != nullptr;
  bool OK = cl::ParseCommandLineOptions(argc, argv, "",
                                        UseStream ? &ErrStream : nullptr);
  raw_ostream &OS = outs();
  if (UseStream)
    OS << "parse " << (OK ? "ok" : "failed") << "\nstream: " << ErrStream.str()
       << "\n";
  OS << "out=" << Out.getValue() << " input=" << Input.getValue()
     << " extra=" << Extra.getValue() << "\n";
  return 0;
}
