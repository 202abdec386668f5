// Less common option layouts for the option-library tests. Top level: a
// required option, a named positional that eats dash arguments, a list
// taking two values per occurrence, a value-disallowed list that would take
// extra values, and a bool given two locations. Subcommand "ca": two
// required positionals before a consume-after list. Prints every value.
#include "Foundation/raw_ostream.h"
#include "System/CommandLine.h"

#include "PrintList.h"

#include <string>

using namespace ovra;

static bool LocFirst = false, LocSecond = false;
// The second location is reported during static construction and ignored.
static cl::opt<bool, true> Loc("loc", cl::desc("Stored in the first target"),
                               cl::location(LocFirst), cl::location(LocSecond));

static cl::opt<std::string> Once("once", cl::Required,
                                 cl::desc("Given exactly once"));
static cl::list<std::string> Run("run", cl::Positional, cl::PositionalEatsArgs,
                                 cl::desc("Arguments after -run"));
static cl::list<std::string> Pair("pair", cl::desc("Two values each time"));
static cl::list<std::string> NoVal("noval", cl::ValueDisallowed,
                                   cl::desc("Takes no value"));

static cl::SubCommand CA("ca", "Consume-after layout");
static cl::opt<std::string> First(cl::Positional, cl::Required,
                                  cl::desc("<first>"), cl::sub(CA));
static cl::opt<std::string> Second(cl::Positional, cl::Required,
                                   cl::desc("<second>"), cl::sub(CA));
static cl::list<std::string> Rest(cl::ConsumeAfter, cl::desc("<rest>..."),
                                  cl::sub(CA));

int main(int argc, char **argv) {
  Pair.setNumAdditionalVals(2);
  NoVal.setNumAdditionalVals(1);
  cl::ParseCommandLineOptions(argc, argv);
  raw_ostream &OS = outs();
  if (CA) {
    OS << "first=" << First.getValue() << " second=" << Second.getValue()
       << "\n";
    printList(OS, "rest", Rest);
    return 0;
  }
  OS << "loc=" << LocFirst << LocSecond << " once=" << Once.getValue() << " ("
     << Once.getNumOccurrences() << ")\n";
  printList(OS, "run", Run);
  printList(OS, "pair", Pair);
  OS << "pair-occurrences=" << Pair.getNumOccurrences() << "\n";
  return 0;
}
