// Hidden options that other components contribute to every program built
// from these libraries. All are registered in the general category; apart
// from "disable-symbolication" nothing reads their values, but they are
// accepted, stored and take part in near-miss suggestions.
#include "Foundation/ErrorHandling.h"
#include "Foundation/Regex.h"
#include "System/CommandLine.h"
#include "System/Signals.h"

#include <climits>
#include <memory>
#include <string>

namespace ovra {

namespace {

// A compiled remark filter. Assigning a non-empty pattern compiles it and
// replaces the previous one; an invalid pattern is fatal.
struct PassRemarksOpt {
  std::shared_ptr<Regex> Pattern;

  void operator=(const std::string &Val) {
    if (Val.empty())
      return;
    Pattern = std::make_shared<Regex>(Val);
    std::string RegexError;
    if (!Pattern->isValid(RegexError))
      report_fatal_error("Invalid regular expression '" + Val +
                             "' in -pass-remarks: " + RegexError,
                         false);
  }
};

PassRemarksOpt PassRemarksPassedOptLoc;
PassRemarksOpt PassRemarksMissedOptLoc;
PassRemarksOpt PassRemarksAnalysisOptLoc;

cl::opt<bool, true> DisableSymbolicationOpt(
    "disable-symbolication", cl::desc("Disable symbolizing crash backtraces."),
    cl::location(sys::DisableSymbolication), cl::Hidden);

cl::opt<int> OptBisectLimit("opt-bisect-limit",
                            cl::desc("Maximum optimization to perform"),
                            cl::init(INT_MAX), cl::Optional, cl::Hidden);

cl::opt<PassRemarksOpt, true, cl::parser<std::string>> PassRemarks(
    "pass-remarks", cl::value_desc("pattern"),
    cl::desc("Enable optimization remarks from passes whose name match "
             "the given regular expression"),
    cl::Hidden, cl::location(PassRemarksPassedOptLoc), cl::ValueRequired,
    cl::ZeroOrMore);

cl::opt<PassRemarksOpt, true, cl::parser<std::string>> PassRemarksMissed(
    "pass-remarks-missed", cl::value_desc("pattern"),
    cl::desc("Enable missed optimization remarks from passes whose name "
             "match the given regular expression"),
    cl::Hidden, cl::location(PassRemarksMissedOptLoc), cl::ValueRequired,
    cl::ZeroOrMore);

cl::opt<PassRemarksOpt, true, cl::parser<std::string>> PassRemarksAnalysis(
    "pass-remarks-analysis", cl::value_desc("pattern"),
    cl::desc("Enable optimization analysis remarks from passes whose name "
             "match the given regular expression"),
    cl::Hidden, cl::location(PassRemarksAnalysisOptLoc), cl::ValueRequired,
    cl::ZeroOrMore);

cl::opt<bool> UseDbgAddr("use-dbg-addr",
                         cl::desc("Use ovra.dbg.addr for all local variables"),
                         cl::init(false), cl::Hidden);

cl::opt<unsigned long long>
    Seed("rng-seed", cl::value_desc("seed"),
         cl::desc("Seed for the random number generator"), cl::init(0ULL),
         cl::Hidden);

} // namespace

} // namespace ovra
