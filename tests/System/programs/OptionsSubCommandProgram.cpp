// Named subcommands, a consume-after option and a sink for the option
// tests. Prints the chosen subcommand and the values after parsing.
#include "Foundation/raw_ostream.h"
#include "System/CommandLine.h"

#include <string>

using namespace ovra;

static cl::SubCommand Build("build", "Build things");
static cl::SubCommand Clean("clean", "Remove things");
static cl::SubCommand Test("test");

static cl::opt<bool> Fast("fast", cl::desc("Build fast"), cl::sub(Build));
static cl::opt<bool> All("all", cl::desc("Remove all"), cl::sub(Clean));
static cl::opt<bool> Quiet("quiet", cl::desc("Say less"),
                           cl::sub(*cl::AllSubCommands));

// Top level: a program name followed by its own arguments.
static cl::opt<std::string> Program(cl::Positional, cl::Required,
                                    cl::desc("<program>"));
static cl::list<std::string> ProgramArgs(cl::ConsumeAfter,
                                         cl::desc("<program arguments>..."));

// "test": every unknown argument is collected.
static cl::list<std::string> Unknown(cl::Sink, cl::desc("unknown"),
                                     cl::sub(Test));

static void printList(raw_ostream &OS, const char *Name,
                      const cl::list<std::string> &L) {
  OS << Name << "=[";
  for (size_t I = 0; I != L.size(); ++I)
    OS << (I ? "," : "") << L[I];
  OS << "]\n";
}

int main(int argc, char **argv) {
  cl::ParseCommandLineOptions(argc, argv);
  raw_ostream &OS = outs();
  OS << "sub=" << (Build ? "build" : Clean ? "clean" : Test ? "test" : "top")
     << " fast=" << (Fast ? 1 : 0) << " all=" << (All ? 1 : 0)
     << " quiet=" << (Quiet ? 1 : 0) << "\n";
  OS << "program=" << Program.getValue() << "\n";
  printList(OS, "args", ProgramArgs);
  printList(OS, "unknown", Unknown);
  return 0;
}
