// Positional options laid out so that one of them can never receive a
// value; every parse must report it. Built twice: with
// OPTIONS_CONSUME_AFTER defined a consume-after option makes an optional
// positional unreachable, without it an unbounded list does.
#include "Foundation/raw_ostream.h"
#include "System/CommandLine.h"

#include <string>

using namespace ovra;

#ifdef OPTIONS_CONSUME_AFTER
static cl::opt<std::string> Tool(cl::Positional, cl::Required,
                                 cl::desc("<tool>"));
static cl::opt<std::string> Maybe(cl::Positional, cl::desc("<maybe>"));
static cl::list<std::string> Rest(cl::ConsumeAfter, cl::desc("<rest>..."));
#else
static cl::list<std::string> Files(cl::Positional, cl::desc("<files>..."));
static cl::opt<std::string> Last(cl::Positional, cl::desc("<last>"));
#endif

int main(int argc, char **argv) {
  cl::ParseCommandLineOptions(argc, argv);
  outs() << "parsed\n";
  return 0;
}
