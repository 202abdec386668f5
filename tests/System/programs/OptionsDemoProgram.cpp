// A small program for the option-library tests: options in two
// categories, a positional list, grouping and prefix options, an alias and
// a hidden switch. After parsing it prints every value on standard output.
// Environment switches: OPTIONS_DEMO_HIDE hides everything outside the
// input category; OPTIONS_DEMO_VERSION installs a version printer;
// OPTIONS_DEMO_ERRSTREAM parses with an error stream (no exit on error);
// OPTIONS_DEMO_HELP=<n> calls PrintHelpMessage after parsing (n: 0-3);
// OPTIONS_DEMO_VALUES prints value listings of a few options instead.
#include "Foundation/raw_ostream.h"
#include "System/CommandLine.h"

#include "PrintList.h"

#include <cstdlib>
#include <string>

using namespace ovra;

// Both categories stand above the options that refer to them, because statics in one file are
// constructed in order of declaration.
static cl::OptionCategory InputCat("Input options", "How the input is read.");
static cl::OptionCategory OutputCat("Output options");

// Without "-style" the value is "file" with zero occurrences, which main prints as "style=file
// (0)".
static cl::opt<std::string> Style("style", cl::desc("The style to use"),
                                  cl::init("file"), cl::cat(InputCat));
// Bound to Style, which must therefore be declared first. main prints nothing for the alias
// itself, so its effect shows up in Style.
static cl::alias StyleAlias("s", cl::desc("Alias for -style"),
                            cl::aliasopt(Style), cl::cat(InputCat));
static cl::opt<unsigned> Cursor("cursor", cl::desc("Cursor position"),
                                cl::cat(InputCat));
static cl::opt<int> Level("level",
                          cl::desc("A signed level\nwith a second line"),
                          cl::cat(InputCat));
static cl::opt<unsigned long long> Big("big", cl::desc("A 64-bit number"),
                                       cl::cat(InputCat));
static cl::list<unsigned> Offsets("offset", cl::desc("Byte offsets"),
                                  cl::cat(InputCat));
static cl::opt<std::string> Define("D", cl::Prefix, cl::desc("Define a name"),
                                   cl::cat(InputCat));
static cl::list<std::string> Files(cl::Positional, cl::desc("[<file> ...]"),
                                   cl::cat(InputCat));

static cl::opt<bool> Verbose("verbose", cl::desc("Talk more"),
                             cl::cat(OutputCat));
static cl::opt<std::string> Filter("filter", cl::value_desc("pattern"),
                                   cl::desc("Only show matches"),
                                   cl::cat(OutputCat));
// One occurrence can add several values: "-name=a,b" stores two but counts once, hence the
// separate occurrence line in main.
static cl::list<std::string> Names("name", cl::CommaSeparated,
                                   cl::desc("Names, comma separated"),
                                   cl::cat(OutputCat));
static cl::opt<std::string> Tag("tag", cl::ZeroOrMore,
                                cl::desc("A tag; the last one counts"),
                                cl::cat(OutputCat));
// Grouping lets the one-letter switches share a dash, so "-ab" sets both FlagA and FlagB.
static cl::opt<bool> FlagA("a", cl::Grouping, cl::desc("Grouped switch a"),
                           cl::cat(OutputCat));
static cl::opt<bool> FlagB("b", cl::Grouping, cl::desc("Grouped switch b"),
                           cl::cat(OutputCat));
static cl::opt<bool> Secret("secret", cl::Hidden, cl::desc("A hidden switch"),
                            cl::cat(OutputCat));

// Settings that affect parsing are applied first, then the command line is parsed, then one kind
// of output is chosen. The help branch is tested before the value listing and wins if both
// variables are set.
int main(int argc, char **argv) {
  // The environment switches test for presence only, so even "0" turns this one on. It has to come
  // before parsing, which may itself print the help.
  if (std::getenv("OPTIONS_DEMO_HIDE"))
    cl::HideUnrelatedOptions(InputCat);
  if (std::getenv("OPTIONS_DEMO_VERSION"))
    cl::SetVersionPrinter(
        [](raw_ostream &OS) { OS << "demo version 1.2.3\n"; });

  // The stream writes into this string, so the string is declared first and destroyed last.
  std::string ErrText;
  raw_string_ostream ErrStream(ErrText);
  bool UseStream = std::getenv("OPTIONS_DEMO_ERRSTREAM") != nullptr;
  // With a null stream a parse error ends the process, so OK is only worth reporting when
  // UseStream is set.
  bool OK = cl::ParseCommandLineOptions(argc, argv, "A demo of the options.\n",
                                        UseStream ? &ErrStream : nullptr);

  raw_ostream &OS = outs();
  if (const char *Help = std::getenv("OPTIONS_DEMO_HELP")) {
    // Bit 0 becomes the first argument and bit 1 the second: 2 passes zero and non-zero, 3 sets
    // both. Text that is not a number counts as 0.
    int N = std::atoi(Help);
    cl::PrintHelpMessage(N & 1, N & 2);
    return 0;
  }
  if (std::getenv("OPTIONS_DEMO_VALUES")) {
    // Taking the base class lets options of different value types go through one call.
    auto List = [](const cl::Option &O, bool Force) {
      O.printOptionValue(/*GlobalWidth=*/12, Force);
    };
    List(Cursor, false);
    List(Level, false);
    List(Verbose, false);
    List(Style, false);
    List(Filter, true);
    List(Offsets, true);
    // The help option is not declared here, so it is looked up by name; the dereference relies on
    // the library having registered it.
    List(*cl::getRegisteredOptions()["help"], true);
    return 0;
  }
  if (UseStream)
    OS << "parse " << (OK ? "ok" : "failed") << "\nstream: " << ErrStream.str()
       << "\n";

  // The count tells a default from the same value given explicitly: "-style=file" prints "(1)"
  // instead of "(0)".
  OS << "style=" << Style.getValue() << " (" << Style.getNumOccurrences()
     << ")\n";
  OS << "cursor=" << Cursor.getValue() << " level=" << Level.getValue()
     << " big=" << Big.getValue() << "\n";
  OS << "verbose=" << (Verbose ? 1 : 0) << " a=" << (FlagA ? 1 : 0)
     << " b=" << (FlagB ? 1 : 0) << " secret=" << (Secret ? 1 : 0) << "\n";
  OS << "D=" << Define.getValue() << " filter=" << Filter.getValue()
     << " tag=" << Tag.getValue() << "\n";
  printList(OS, "offset", Offsets);
  printList(OS, "name", Names);
  OS << "name-occurrences=" << Names.getNumOccurrences() << "\n";
  printList(OS, "files", Files);

  // Options of other components are reachable through the registry.
  auto &Map = cl::getRegisteredOptions();
  // Looked up with find, so that an option nobody registered just drops its line from the output.
  auto Seed = Map.find("rng-seed");
  if (Seed != Map.end())
    OS << "rng-seed="
       << static_cast<cl::opt<unsigned long long> *>(Seed->second)->getValue()
       << "\n";
  auto Bisect = Map.find("opt-bisect-limit");
  // The cast is unchecked: its value type must match the one the option was declared with, here
  // int and for the seed above unsigned long long.
  if (Bisect != Map.end())
    OS << "opt-bisect-limit="
       << static_cast<cl::opt<int> *>(Bisect->second)->getValue() << "\n";
  return 0;
}
