// The option registry, the command-line parser, response files, and the
// help and version printers with the generic options that invoke them.
#include "System/CommandLine.h"

#include "Foundation/ArrayRef.h"
#include "Foundation/ConvertUTF.h"
#include "Foundation/ErrorHandling.h"
#include "Foundation/SmallString.h"
#include "Foundation/StringSaver.h"
#include "Foundation/raw_ostream.h"
#include "System/FileSystem.h"
#include "System/Host.h"
#include "System/MemoryBuffer.h"
#include "System/Path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace ovra {
namespace cl {

// Out-of-line virtual anchors.
void GenericOptionValue::anchor() {}
void Option::anchor() {}
void basic_parser_impl::anchor() {}
void parser<bool>::anchor() {}
void parser<int>::anchor() {}
void parser<unsigned>::anchor() {}
void parser<unsigned long long>::anchor() {}
void parser<std::string>::anchor() {}

//===----------------------------------------------------------------------===//
// The registry
//===----------------------------------------------------------------------===//

namespace {

// The registry behind the free functions of this file. Options and subcommands enter it first,
// usually from static initialisers; ParseCommandLineOptions then picks one subcommand and matches
// arguments against that subcommand's own map and lists. An option valid in several subcommands
// therefore has to be entered into each of them, which is what the loops over
// RegisteredSubCommands do.
class CommandLineParser {
public:
  // Empty until the first parse, so a registration error raised from a static initialiser prints
  // with nothing before the colon.
  std::string ProgramName;
  // A view, not a copy: the text passed to the parse must stay alive for as long as help may be
  // printed.
  StringRef ProgramOverview;
  std::vector<StringRef> ExtraHelp;
  SmallPtrSet<OptionCategory *, 16> RegisteredOptionCategories;
  SmallPtrSet<SubCommand *, 4> RegisteredSubCommands;
  // Null until a parse has chosen one; printHelp then falls back to the top level. After a parse
  // it is never null, since an unrecognised name selects the top-level subcommand.
  SubCommand *ActiveSubCommand = nullptr;

  // Builds the two built-in subcommands. Must not reach GlobalParser: it is
  // still being constructed.
  CommandLineParser() {
    registerSubCommand(&*TopLevelSubCommand);
    registerSubCommand(&*AllSubCommands);
  }

  bool ParseCommandLineOptions(int argc, const char *const *argv,
                               StringRef Overview, raw_ostream *Errs);

  // Enters a name under which an option without an argument name of its own can be given, so one
  // option may sit in the map under several keys. An option that has its own name is left to
  // addOption. A name given to AllSubCommands is copied into the subcommands registered so far;
  // registerSubCommand covers the later ones.
  void addLiteralOption(Option &Opt, SubCommand *SC, StringRef Name) {
    if (Opt.hasArgStr())
      return;
    if (!SC->OptionsMap.insert(std::make_pair(Name, &Opt)).second) {
      errs() << ProgramName << ": CommandLine Error: Option '" << Name
             << "' registered more than once!\n";
      report_fatal_error("inconsistency in registered CommandLine options");
    }
    if (SC == &*AllSubCommands)
      for (SubCommand *Sub : RegisteredSubCommands)
        if (Sub != SC)
          addLiteralOption(Opt, Sub, Name);
  }

  // Files the option in the name map if it has a name, and in at most one of the special lists.
  // The tests run in order: a positional option that is also marked Sink counts as positional
  // only. Both kinds of error are printed before the fatal one ends the program.
  void addOption(Option *O, SubCommand *SC) {
    bool HadErrors = false;
    if (O->hasArgStr() &&
        !SC->OptionsMap.insert(std::make_pair(O->ArgStr, O)).second) {
      errs() << ProgramName << ": CommandLine Error: Option '" << O->ArgStr
             << "' registered more than once!\n";
      HadErrors = true;
    }
    if (O->getFormattingFlag() == Positional) {
      SC->PositionalOpts.push_back(O);
    } else if (O->getMiscFlags() & Sink) {
      SC->SinkOpts.push_back(O);
    } else if (O->getNumOccurrencesFlag() == ConsumeAfter) {
      if (SC->ConsumeAfterOpt) {
        O->error("Cannot specify more than one option with cl::ConsumeAfter!");
        HadErrors = true;
      }
      SC->ConsumeAfterOpt = O;
    }
    // A name clash is a fault of the program's own declarations.
    if (HadErrors)
      report_fatal_error("inconsistency in registered CommandLine options");
    // Copies the option to the subcommands known now; those registered later pull it from
    // AllSubCommands in registerSubCommand. Together the two make the result independent of
    // whether the option or the subcommand came first.
    if (SC == &*AllSubCommands)
      for (SubCommand *Sub : RegisteredSubCommands)
        if (Sub != SC)
          addOption(O, Sub);
  }

  void addOption(Option *O) {
    if (O->Subs.empty()) {
      addOption(O, &*TopLevelSubCommand);
    } else {
      for (SubCommand *SC : O->Subs)
        addOption(O, SC);
    }
  }

  // Relies on O->ArgStr still holding the old name, so it has to run before the field is changed.
  // The new name is inserted before the old one is erased; renaming an option to the name it
  // already has is thus reported as a clash.
  void updateArgStr(Option *O, StringRef NewName, SubCommand *SC) {
    if (!SC->OptionsMap.insert(std::make_pair(NewName, O)).second) {
      errs() << ProgramName << ": CommandLine Error: Option '" << NewName
             << "' registered more than once!\n";
      report_fatal_error("inconsistency in registered CommandLine options");
    }
    if (O->hasArgStr())
      SC->OptionsMap.erase(O->ArgStr);
  }

  void updateArgStr(Option *O, StringRef NewName) {
    if (O->Subs.empty()) {
      updateArgStr(O, NewName, &*TopLevelSubCommand);
      return;
    }
    for (SubCommand *SC : O->Subs) {
      // RegisteredSubCommands contains AllSubCommands itself, put there by the constructor, so
      // this loop renames the entry in the shared map as well and needs no extra call for it.
      if (SC == &*AllSubCommands) {
        for (SubCommand *Sub : RegisteredSubCommands)
          updateArgStr(O, NewName, Sub);
      } else {
        updateArgStr(O, NewName, SC);
      }
    }
  }

  // Call it once for a subcommand: a second call would add the shared options again and end in the
  // fatal "registered more than once" error. AllSubCommands returns early because it would
  // otherwise insert its own entries into the map being walked.
  void registerSubCommand(SubCommand *Sub) {
    RegisteredSubCommands.insert(Sub);
    if (Sub == &*AllSubCommands)
      return;
    // Options of every subcommand join this one too.
    for (auto &E : AllSubCommands->OptionsMap) {
      Option *O = E.second;
      if (O->isPositional() || O->isSink() || O->isConsumeAfter() ||
          O->hasArgStr())
        addOption(O, Sub);
      else
        addLiteralOption(*O, Sub, E.getKey());
    }
  }

  SubCommand *LookupSubCommand(StringRef Name) {
    for (SubCommand *S : RegisteredSubCommands) {
      if (S == &*AllSubCommands || S->getName().empty())
        continue;
      if (S->getName() == Name)
        return S;
    }
    // The top-level subcommand doubles as the "no match" answer. The caller compares against it to
    // decide whether the word was a subcommand name or an ordinary argument.
    return &*TopLevelSubCommand;
  }

  // Finds the option for an argument with its dashes removed; with "=",
  // the part before it names the option and the rest becomes Value.
  Option *LookupOption(SubCommand &Sub, StringRef &Arg, StringRef &Value) {
    if (Arg.empty())
      return nullptr;
    size_t EqualPos = Arg.find('=');
    // Without "=", Value is left alone, so its data pointer stays null; ProvideOption uses that to
    // tell "-x" from "-x=", where the value is present but empty.
    if (EqualPos == StringRef::npos) {
      auto I = Sub.OptionsMap.find(Arg);
      return I == Sub.OptionsMap.end() ? nullptr : I->second;
    }
    auto I = Sub.OptionsMap.find(Arg.substr(0, EqualPos));
    // On a miss Arg and Value are untouched, because the prefix, grouping and nearest-name lookups
    // that follow need the whole text. On a hit only the first "=" splits: "def=a=b" gives the
    // name "def" and the value "a=b".
    if (I == Sub.OptionsMap.end())
      return nullptr;
    Value = Arg.substr(EqualPos + 1);
    Arg = Arg.substr(0, EqualPos);
    return I->second;
  }
};

// Built on first use rather than at a fixed point of start-up, so options defined in other source
// files can register from their static initialisers in whatever order those run.
ManagedStatic<CommandLineParser> GlobalParser;

} // namespace

ManagedStatic<SubCommand> TopLevelSubCommand;
ManagedStatic<SubCommand> AllSubCommands;

OptionCategory GeneralCategory("General options");
OptionCategory GenericCategory("Generic Options");

void OptionCategory::registerCategory() {
  GlobalParser->RegisteredOptionCategories.insert(this);
}

void SubCommand::registerSubCommand() {
  GlobalParser->registerSubCommand(this);
}

SubCommand::operator bool() const {
  return GlobalParser->ActiveSubCommand == this;
}

//===----------------------------------------------------------------------===//
// Option
//===----------------------------------------------------------------------===//

void Option::addArgument() {
  GlobalParser->addOption(this);
  FullyInitialized = true;
}

// Before addArgument has run the name is merely stored, as no map holds the option yet. Afterwards
// the maps are renamed first, while ArgStr still has the old name they must erase.
void Option::setArgStr(StringRef S) {
  if (FullyInitialized)
    GlobalParser->updateArgStr(this, S);
  ArgStr = S;
}

bool Option::isInAllSubCommands() const {
  return Subs.count(&*AllSubCommands) != 0;
}

// The parser does not clear occurrence counts itself. Parsing twice without a reset makes an
// Optional option given once in each run fail on the second with "may only occur zero or one
// times!".
void Option::reset() {
  NumOccurrences = 0;
  setDefault();
}

// Returns true in all cases so that callers can write "return error(...)" under the convention
// that true means failure. A null ArgName stands for the option's own name; if the name is still
// empty, as for an unnamed positional option, the help text identifies the option instead.
bool Option::error(const Twine &Message, StringRef ArgName) {
  if (!ArgName.data())
    ArgName = ArgStr;
  raw_ostream &Errs = errs();
  if (ArgName.empty())
    Errs << HelpStr;
  else
    Errs << GlobalParser->ProgramName << ": for the -" << ArgName;
  Errs << " option: " << Message << "\n";
  return true;
}

bool Option::addOccurrence(unsigned Pos, StringRef ArgName, StringRef Value,
                           bool MultiArg) {
  // The second and later values of a multi-valued option belong to the same occurrence. Counting
  // them would make an Optional option that takes two values fail on its second value.
  if (!MultiArg)
    ++NumOccurrences;
  // Upper bounds are checked before the value is handed over, so a surplus occurrence is reported
  // and its value is not applied. The count has gone up by then.
  switch (getNumOccurrencesFlag()) {
  case Optional:
    if (NumOccurrences > 1)
      return error("may only occur zero or one times!", ArgName);
    break;
  case Required:
    if (NumOccurrences > 1)
      return error("must occur exactly one time!", ArgName);
    break;
  default:
    // The lower bounds are checked after the whole command line.
    break;
  }
  return handleOccurrence(Pos, ArgName, Value);
}

// FirstLineIndentedBy is the width already used on the line, with the three columns of " - "
// included. With Indent 20 and an option "help", the caller has printed 7 columns and passes 10;
// 10 spaces and " - " follow, so the text starts at column 20. Continuation lines are indented by
// the same 20 and line up under it.
void Option::printHelpStr(StringRef HelpStr, size_t Indent,
                          size_t FirstLineIndentedBy) {
  raw_ostream &OS = outs();
  std::pair<StringRef, StringRef> Split = HelpStr.split('\n');
  OS.indent(Indent > FirstLineIndentedBy ? Indent - FirstLineIndentedBy : 0)
      << " - " << Split.first << "\n";
  // Ends when no text is left: a blank line in the middle of the help is kept, while a single
  // trailing newline adds no line.
  while (!Split.second.empty()) {
    Split = Split.second.split('\n');
    OS.indent(Indent) << Split.first << "\n";
  }
}

void alias::done() {
  if (!hasArgStr())
    error("cl::alias must have argument name specified!");
  if (!AliasFor)
    report_fatal_error("cl::alias must have an cl::aliasopt(option) "
                       "specified!");
  // An alias lives where its option lives.
  for (SubCommand *SC : AliasFor->Subs)
    Subs.insert(SC);
  // Has to come after the copying of Subs, which addOption reads to choose the maps. If the set
  // were still empty the alias would be entered at the top level only.
  addArgument();
}

// Three columns for "  -" before the name and three for the " - " that printHelpStr writes after
// it.
size_t alias::getOptionWidth() const { return ArgStr.size() + 6; }

void alias::printOptionInfo(size_t GlobalWidth) const {
  outs() << "  -" << ArgStr;
  printHelpStr(HelpStr, GlobalWidth, ArgStr.size() + 6);
}

//===----------------------------------------------------------------------===//
// Parsers
//===----------------------------------------------------------------------===//

namespace {
// An absent value reads as the empty text.
StringRef present(StringRef Arg) { return Arg.data() ? Arg : StringRef(""); }

// Width of the value column in a value listing.
constexpr size_t MaxOptWidth = 8;
} // namespace

// Must agree with what printOptionInfo writes: the six columns of "  -" and " - " around the name,
// plus three for "=<" and ">" when a value name is shown. A mismatch would shift the help column
// for this option.
size_t basic_parser_impl::getOptionWidth(const Option &O) const {
  size_t Len = O.ArgStr.size() + 6;
  if (!getValueName().empty())
    Len += shownValueName(O).size() + 3;
  return Len;
}

void basic_parser_impl::printOptionInfo(const Option &O,
                                        size_t GlobalWidth) const {
  raw_ostream &OS = outs();
  OS << "  -" << O.ArgStr;
  if (!getValueName().empty())
    OS << "=<" << shownValueName(O) << '>';
  Option::printHelpStr(O.HelpStr, GlobalWidth, getOptionWidth(O));
}

// Pads the name to GlobalWidth, so the "=" that follows stands in the same column for names of
// different lengths. A name longer than that gets no padding; the test keeps the unsigned
// subtraction from wrapping.
void basic_parser_impl::printOptionName(const Option &O,
                                        size_t GlobalWidth) const {
  outs() << "  -" << O.ArgStr;
  outs().indent(GlobalWidth > O.ArgStr.size() ? GlobalWidth - O.ArgStr.size()
                                              : 0);
}

void basic_parser_impl::printOptionNoValue(const Option &O,
                                           size_t GlobalWidth) const {
  printOptionName(O, GlobalWidth);
  outs() << "= *cannot print option value*\n";
}

namespace {
// "= value", padding, " (default: ...)".
void printDiffTail(StringRef Text, bool HasDefault, StringRef DefaultText) {
  raw_ostream &OS = outs();
  OS << "= " << Text;
  // Short values are padded to eight columns, so "1" gets seven spaces and the defaults line up.
  // Longer values push the default to the right.
  OS.indent(Text.size() < MaxOptWidth ? MaxOptWidth - Text.size() : 0);
  OS << " (default: ";
  if (HasDefault)
    OS << DefaultText;
  else
    OS << "*no default*";
  OS << ")\n";
}
} // namespace

// As in the other parse functions, false means success and true means an error was reported. An
// absent value reads as true, which is how a bare "-flag" switches a flag on. Just the listed
// spellings count: "tRUE" or "yes" is an error, and Value then keeps what it had.
bool parser<bool>::parse(Option &O, StringRef, StringRef Arg, bool &Value) {
  Arg = present(Arg);
  if (Arg == "" || Arg == "true" || Arg == "TRUE" || Arg == "True" ||
      Arg == "1") {
    Value = true;
    return false;
  }
  if (Arg == "false" || Arg == "FALSE" || Arg == "False" || Arg == "0") {
    Value = false;
    return false;
  }
  return O.error("'" + Arg +
                 "' is invalid value for boolean argument! Try 0 or 1");
}

bool parser<int>::parse(Option &O, StringRef, StringRef Arg, int &Value) {
  Arg = present(Arg);
  long long LL;
  // Parses into the wider type and accepts the number only if narrowing leaves it unchanged.
  // 2147483648 fits a long long but not a 32-bit int, so the comparison fails and the error is
  // reported instead of a wrapped value. LL is read only after a successful parse.
  if (getAsSignedInteger(Arg, 0, LL) || static_cast<int>(LL) != LL)
    return O.error("'" + Arg + "' value invalid for integer argument!");
  Value = static_cast<int>(LL);
  return false;
}

bool parser<unsigned>::parse(Option &O, StringRef, StringRef Arg,
                             unsigned &Value) {
  Arg = present(Arg);
  unsigned long long ULL;
  // The same round trip as for int: with a 32-bit unsigned, 4294967296 narrows to 0, differs from
  // the parsed number and is rejected.
  if (getAsUnsignedInteger(Arg, 0, ULL) || static_cast<unsigned>(ULL) != ULL)
    return O.error("'" + Arg + "' value invalid for uint argument!");
  Value = static_cast<unsigned>(ULL);
  return false;
}

bool parser<unsigned long long>::parse(Option &O, StringRef, StringRef Arg,
                                       unsigned long long &Value) {
  Arg = present(Arg);
  if (getAsUnsignedInteger(Arg, 0, Value))
    return O.error("'" + Arg + "' value invalid for uint argument!");
  return false;
}

void parser<bool>::printOptionDiff(const Option &O, bool V,
                                   const OptVal &Default,
                                   size_t GlobalWidth) const {
  printOptionName(O, GlobalWidth);
  printDiffTail(V ? "1" : "0", Default.hasValue(),
                Default.getValue() ? "1" : "0");
}

void parser<int>::printOptionDiff(const Option &O, int V, const OptVal &Default,
                                  size_t GlobalWidth) const {
  printOptionName(O, GlobalWidth);
  std::string Val = std::to_string(V), Def = std::to_string(Default.getValue());
  printDiffTail(Val, Default.hasValue(), Def);
}

void parser<unsigned>::printOptionDiff(const Option &O, unsigned V,
                                       const OptVal &Default,
                                       size_t GlobalWidth) const {
  printOptionName(O, GlobalWidth);
  std::string Val = std::to_string(V), Def = std::to_string(Default.getValue());
  printDiffTail(Val, Default.hasValue(), Def);
}

void parser<unsigned long long>::printOptionDiff(const Option &O,
                                                 unsigned long long V,
                                                 const OptVal &Default,
                                                 size_t GlobalWidth) const {
  printOptionName(O, GlobalWidth);
  std::string Val = std::to_string(V), Def = std::to_string(Default.getValue());
  printDiffTail(Val, Default.hasValue(), Def);
}

void parser<std::string>::printOptionDiff(const Option &O, StringRef V,
                                          const OptVal &Default,
                                          size_t GlobalWidth) const {
  printOptionName(O, GlobalWidth);
  printDiffTail(V, Default.hasValue(), Default.getValue());
}

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

namespace {

// Gives each comma-separated piece as an occurrence of its own: "a,b" makes two calls, "a" in the
// loop and "b" in the final return, and "a," makes a second call with an empty piece. Outside a
// MultiArg call the pieces are counted one by one, so an Optional option rejects the second. The
// first error stops the rest, but earlier pieces stay applied.
bool CommaSeparateAndAddOccurrence(Option *Handler, unsigned Pos,
                                   StringRef ArgName, StringRef Value,
                                   bool MultiArg = false) {
  if ((Handler->getMiscFlags() & CommaSeparated) && !Value.empty()) {
    StringRef Val(Value);
    for (size_t Comma = Val.find(','); Comma != StringRef::npos;
         Comma = Val.find(',')) {
      if (Handler->addOccurrence(Pos, ArgName, Val.substr(0, Comma), MultiArg))
        return true;
      Val = Val.substr(Comma + 1);
    }
    Value = Val;
  }
  return Handler->addOccurrence(Pos, ArgName, Value, MultiArg);
}

// Applies one occurrence of Handler, taking values from the following
// arguments when it needs them. True on error.
bool ProvideOption(Option *Handler, StringRef ArgName, StringRef Value,
                   int argc, const char *const *argv, int &i) {
  // The total number of values a multi-valued option takes, the one given with the option
  // included; 0 marks an ordinary option with at most one value.
  unsigned NumAdditionalVals = Handler->getNumAdditionalVals();

  switch (Handler->getValueExpectedFlag()) {
  case ValueRequired:
    if (!Value.data()) {
      // The next argument is the value, whatever it looks like.
      if (i + 1 >= argc)
        return Handler->error("requires a value!");
      // Moves the caller's index too, so the walk over the arguments does not meet the value again
      // as an argument of its own.
      Value = StringRef(argv[++i]);
    }
    break;
  case ValueDisallowed:
    if (NumAdditionalVals > 0)
      return Handler->error(
          "multi-valued option specified with ValueDisallowed modifier!");
    if (Value.data())
      return Handler->error("does not allow a value! '" + Twine(Value) +
                            "' specified.");
    break;
  // An ordinary option of this kind never takes the following argument: in "-x 5" the 5 is handled
  // on its own, and only an attached value such as "-x=5" reaches the option.
  case ValueOptional:
    break;
  }

  if (NumAdditionalVals == 0)
    return CommaSeparateAndAddOccurrence(Handler, i, ArgName, Value);

  bool MultiArg = false;
  // For an option of two values given as "-p 3 4", the 3 was fetched above and is passed on here,
  // leaving one to take; the loop then fetches 4 with MultiArg set. Both values arrive, but the
  // option counts one occurrence.
  if (Value.data()) {
    if (CommaSeparateAndAddOccurrence(Handler, i, ArgName, Value, MultiArg))
      return true;
    --NumAdditionalVals;
    MultiArg = true;
  }
  while (NumAdditionalVals > 0) {
    if (i + 1 >= argc)
      return Handler->error("not enough values!");
    Value = StringRef(argv[++i]);
    if (CommaSeparateAndAddOccurrence(Handler, i, ArgName, Value, MultiArg))
      return true;
    MultiArg = true;
    --NumAdditionalVals;
  }
  return false;
}

// Hands one word to a positional option. With argc 0 and no argv, ProvideOption cannot fetch
// further arguments, so a positional option that wants two or more values fails with "not enough
// values!". Dummy absorbs index changes, and i still serves as the reported position.
bool ProvidePositionalOption(Option *Handler, StringRef Arg, int i) {
  int Dummy = i;
  return ProvideOption(Handler, Handler->ArgStr, Arg, 0, nullptr, Dummy);
}

bool isPrefixedOrGrouping(const Option *O) {
  return O->getFormattingFlag() == Prefix || O->getFormattingFlag() == Grouping;
}

bool isGrouping(const Option *O) { return O->getFormattingFlag() == Grouping; }

// Looks Name up, dropping its last character while nothing matches and
// more than one is left. Length receives the matched length.
Option *getOptionPred(StringRef Name, size_t &Length,
                      bool (*Pred)(const Option *),
                      const StringMap<Option *> &OptionsMap) {
  auto OMI = OptionsMap.find(Name);
  while (OMI == OptionsMap.end() && Name.size() > 1) {
    Name = Name.drop_back();
    OMI = OptionsMap.find(Name);
  }
  // The search stops at the longest registered beginning of the text, and only that one is tested.
  // If "lib" is an ordinary option and "l" a Prefix option, "libx" stops at "lib", fails the test
  // and gives null; "l" is not tried.
  if (OMI != OptionsMap.end() && Pred(OMI->second)) {
    Length = Name.size();
    return OMI->second;
  }
  return nullptr;
}

// A Prefix option with its value run on, or a run of Grouping options.
Option *HandlePrefixedOrGroupedOption(StringRef &Arg, StringRef &Value,
                                      bool &ErrorParsing,
                                      const StringMap<Option *> &OptionsMap) {
  // A single character has already failed the exact lookup in the caller, and there is nothing
  // shorter to try.
  if (Arg.size() == 1)
    return nullptr;

  size_t Length = 0;
  Option *PGOpt = getOptionPred(Arg, Length, isPrefixedOrGrouping, OptionsMap);
  if (!PGOpt)
    return nullptr;

  // With a Prefix option "I", "Ifoo" becomes the name "I" and the value "foo". Plain "I" and
  // "I=foo" do not get here, since LookupOption finds them first.
  if (PGOpt->getFormattingFlag() == Prefix) {
    Value = Arg.substr(Length);
    Arg = Arg.substr(0, Length);
    return PGOpt;
  }

  // Every letter but the last is given here; the last one is the handler.
  do {
    // For Grouping options l, s and v, "lsv" applies l and leaves "sv", applies s and leaves "v",
    // then stops because v matches all that remains; v is returned with Arg "v" for the caller to
    // apply. If some remainder matches no Grouping option the result is null and the argument is
    // reported as unknown, though the letters before it have already been applied.
    StringRef OneArgName = Arg.substr(0, Length);
    Arg = Arg.substr(Length);
    int Dummy = 0;
    // No further arguments are offered here, so an option in the middle of a group that requires a
    // value fails with "requires a value!". Only the last one of the group can take the next
    // argument.
    ErrorParsing |=
        ProvideOption(PGOpt, OneArgName, StringRef(), 0, nullptr, Dummy);
    PGOpt = getOptionPred(Arg, Length, isGrouping, OptionsMap);
  } while (PGOpt && Length != Arg.size());
  return PGOpt;
}

// The registered option closest to Arg by edit distance; the suggestion
// keeps a "=value" part when the option accepts one.
Option *LookupNearestOption(StringRef Arg,
                            const StringMap<Option *> &OptionsMap,
                            std::string &NearestString) {
  if (Arg.empty())
    return nullptr;
  std::pair<StringRef, StringRef> SplitArg = Arg.split('=');
  StringRef LHS = SplitArg.first;
  StringRef RHS = SplitArg.second;

  Option *Best = nullptr;
  unsigned BestDistance = 0;
  SmallVector<StringRef, 16> OptionNames;
  for (const auto &E : OptionsMap) {
    Option *O = E.second;
    OptionNames.clear();
    O->getExtraOptionNames(OptionNames);
    if (O->hasArgStr())
      OptionNames.push_back(O->ArgStr);

    bool PermitValue = O->getValueExpectedFlag() != ValueDisallowed;
    // An option that takes no value is compared with the whole text, "=value" included, which
    // makes it a more distant match for an argument that carries a value.
    StringRef Flag = PermitValue ? LHS : Arg;
    for (StringRef Name : OptionNames) {
      unsigned Distance =
          Name.edit_distance(Flag, /*AllowReplacements=*/true, BestDistance);
      // The first name is accepted whatever its distance, and later ones must be strictly closer.
      // There is no cut-off, so a suggestion is made even for a text unlike the registered names;
      // on a tie the one met first in the map stays.
      if (!Best || Distance < BestDistance) {
        Best = O;
        BestDistance = Distance;
        if (RHS.empty() || !PermitValue)
          NearestString = Name.str();
        else
          NearestString = (Twine(Name) + "=" + RHS).str();
      }
    }
  }
  return Best;
}

// True when at least one occurrence is needed. It serves both to count the positional values that
// must be present and to find options that were not given at the end of the parse.
bool RequiresValue(const Option *O) {
  return O->getNumOccurrencesFlag() == Required ||
         O->getNumOccurrencesFlag() == OneOrMore;
}

bool EatsUnboundedNumberOfValues(const Option *O) {
  return O->getNumOccurrencesFlag() == ZeroOrMore ||
         O->getNumOccurrencesFlag() == OneOrMore;
}

} // namespace

// Runs in four steps: expand response files, choose the subcommand, walk the arguments, then
// distribute the positional values and check for required options. Named options are applied
// during the walk, positional words mostly after it. Most errors set ErrorParsing and let the run
// go on, so one run can report several. With Errs given, failure returns false; without it the
// process exits with status 1.
bool CommandLineParser::ParseCommandLineOptions(int argc,
                                                const char *const *argv,
                                                StringRef Overview,
                                                raw_ostream *Errs) {
  SmallVector<const char *, 20> NewArgv(argv, argv + argc);
  // Owns the arguments read from response files; they are released when this function returns. The
  // arguments the caller passed in are not copied.
  BumpPtrAllocator A;
  StringSaver Saver(A);
  // The result is not looked at: an "@file" that could not be read stays in the list and is
  // handled as an ordinary argument.
  ExpandResponseFiles(Saver, TokenizeGNUCommandLine, NewArgv);
  // A response file in place of argument 0 may expand to nothing; the
  // program name is read unconditionally, so keep the original.
  if (NewArgv.empty())
    NewArgv.push_back(argv[0]);
  // Taken only after the expansion and the push above, since both may move the vector's storage.
  argv = NewArgv.data();
  argc = static_cast<int>(NewArgv.size());

  // Name, overview and active subcommand have to be set before the walk, because a help option
  // prints from inside it and reads all three.
  ProgramName = sys::path::filename(StringRef(argv[0])).str();
  ProgramOverview = Overview;
  bool IgnoreErrors = Errs != nullptr;
  if (!Errs)
    Errs = &errs();
  bool ErrorParsing = false;

  SubCommand *ChosenSubCommand = &*TopLevelSubCommand;
  int FirstArg = 1;
  // A first word without a dash may name a subcommand and is then skipped. If it names none it
  // stays in the range of the walk and is treated as a positional word.
  if (argc >= 2 && argv[FirstArg][0] != '-') {
    ChosenSubCommand = LookupSubCommand(StringRef(argv[FirstArg]));
    if (ChosenSubCommand != &*TopLevelSubCommand)
      FirstArg = 2;
  }
  ActiveSubCommand = ChosenSubCommand;

  auto &OptionsMap = ChosenSubCommand->OptionsMap;
  auto &PositionalOpts = ChosenSubCommand->PositionalOpts;
  auto &SinkOpts = ChosenSubCommand->SinkOpts;
  Option *ConsumeAfterOpt = ChosenSubCommand->ConsumeAfterOpt;

  // Count the positional values that must be present, and reject layouts
  // in which some positional option can never receive a value.
  unsigned NumPositionalRequired = 0;
  bool HasUnlimitedPositionals = false;
  if (!PositionalOpts.empty()) {
    bool UnboundedFound = false;
    for (Option *Opt : PositionalOpts) {
      if (RequiresValue(Opt)) {
        ++NumPositionalRequired;
      } else if (ConsumeAfterOpt) {
        if (PositionalOpts.size() > 1) {
          if (!IgnoreErrors)
            Opt->error("error - this positional option will never be "
                       "matched, because it does not Require a value, and a "
                       "cl::ConsumeAfter option is active!");
          ErrorParsing = true;
        }
      } else if (UnboundedFound && !Opt->hasArgStr()) {
        if (!IgnoreErrors)
          Opt->error("error - option can never match, because another "
                     "positional argument will match an unbounded number of "
                     "values, and this option does not require a value!");
        *Errs << ProgramName << ": CommandLine Error: Option '" << Opt->ArgStr
              << "' is all messed up!\n";
        *Errs << static_cast<unsigned long long>(PositionalOpts.size());
        ErrorParsing = true;
      }
      UnboundedFound |= EatsUnboundedNumberOfValues(Opt);
    }
    HasUnlimitedPositionals = UnboundedFound || ConsumeAfterOpt;
  }

  // Positional values with their argument indices, handed out after the
  // walk.
  SmallVector<std::pair<StringRef, unsigned>, 4> PositionalVals;
  Option *ActivePositionalArg = nullptr;
  bool DashDashFound = false;

  for (int i = FirstArg; i < argc; ++i) {
    Option *Handler = nullptr;
    Option *NearestHandler = nullptr;
    std::string NearestHandlerString;
    StringRef Value;
    StringRef ArgName;

    // A lone "-" counts as a positional word, as does everything after "--". If there are no
    // positional options, such a word falls through with a null Handler and goes to the sink
    // options or is reported as unknown.
    if (argv[i][0] != '-' || argv[i][1] == 0 || DashDashFound) {
      // After a positional option has been selected by its name, as in "-args a b", the words that
      // follow go to it at once and are not stored in PositionalVals.
      if (ActivePositionalArg) {
        ErrorParsing |=
            ProvidePositionalOption(ActivePositionalArg, argv[i], i);
        continue;
      }
      if (!PositionalOpts.empty()) {
        PositionalVals.push_back(
            std::make_pair(StringRef(argv[i]), static_cast<unsigned>(i)));
        // Once the required values are there, the rest belongs to the
        // consume-after option whatever it looks like.
        if (PositionalVals.size() >= NumPositionalRequired && ConsumeAfterOpt) {
          for (++i; i < argc; ++i)
            PositionalVals.push_back(
                std::make_pair(StringRef(argv[i]), static_cast<unsigned>(i)));
          break;
        }
        continue;
      }
    } else if (argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2] == 0 &&
               !DashDashFound) {
      DashDashFound = true;
      continue;
    } else if (ActivePositionalArg &&
               (ActivePositionalArg->getMiscFlags() & PositionalEatsArgs)) {
      ArgName = StringRef(argv[i] + 1);
      while (!ArgName.empty() && ArgName[0] == '-')
        ArgName = ArgName.substr(1);
      Handler = LookupOption(*ChosenSubCommand, ArgName, Value);
      if (!Handler || Handler->getFormattingFlag() != Positional) {
        ErrorParsing |=
            ProvidePositionalOption(ActivePositionalArg, argv[i], i);
        continue;
      }
    } else {
      ArgName = StringRef(argv[i] + 1);
      while (!ArgName.empty() && ArgName[0] == '-')
        ArgName = ArgName.substr(1);
      Handler = LookupOption(*ChosenSubCommand, ArgName, Value);
      if (!Handler)
        Handler = HandlePrefixedOrGroupedOption(ArgName, Value, ErrorParsing,
                                                OptionsMap);
      if (!Handler && SinkOpts.empty())
        NearestHandler =
            LookupNearestOption(ArgName, OptionsMap, NearestHandlerString);
    }

    if (!Handler) {
      if (SinkOpts.empty()) {
        *Errs << ProgramName << ": Unknown command line argument '" << argv[i]
              << "'.  Try: '" << argv[0] << " -help'\n";
        if (NearestHandler)
          *Errs << ProgramName << ": Did you mean '-" << NearestHandlerString
                << "'?\n";
        ErrorParsing = true;
      } else {
        // Sinks receive the argument as written, dashes included, with each registered sink
        // getting its own copy of the occurrence.
        for (Option *SinkOpt : SinkOpts)
          SinkOpt->addOccurrence(static_cast<unsigned>(i), "",
                                 StringRef(argv[i]));
      }
      continue;
    }

    // Naming a positional option only selects it; the words that follow supply its values until
    // another positional option is named.
    if (Handler->getFormattingFlag() == Positional)
      ActivePositionalArg = Handler;
    else
      ErrorParsing |= ProvideOption(Handler, ArgName, Value, argc, argv, i);
  }

  if (NumPositionalRequired > PositionalVals.size()) {
    *Errs << ProgramName
          << ": Not enough positional command line arguments specified!\n"
          << "Must specify at least " << NumPositionalRequired
          << " positional argument" << (NumPositionalRequired > 1 ? "s" : "")
          << ": See: " << argv[0] << " -help\n";
    ErrorParsing = true;
  } else if (!HasUnlimitedPositionals &&
             PositionalVals.size() > PositionalOpts.size()) {
    *Errs << ProgramName << ": Too many positional arguments specified!\n"
          << "Can specify at most "
          << static_cast<unsigned long long>(PositionalOpts.size())
          << " positional arguments: See: " << argv[0] << " -help\n";
    ErrorParsing = true;
  } else if (!ConsumeAfterOpt) {
    // Required options take one value each; the others share what is left
    // over, in order, leaving enough for the required ones after them.
    unsigned ValNo = 0;
    unsigned NumVals = static_cast<unsigned>(PositionalVals.size());
    for (Option *Opt : PositionalOpts) {
      // Throughout the loop the values left are at least as many as the required options still
      // waiting, so the unsigned subtraction below cannot wrap. With a OneOrMore input, a Required
      // output and the values a, b, c, the input takes a, then b because two values remain for one
      // waiting option, and stops; the output takes c.
      if (RequiresValue(Opt)) {
        ErrorParsing |= ProvidePositionalOption(
            Opt, PositionalVals[ValNo].first, PositionalVals[ValNo].second);
        ++ValNo;
        --NumPositionalRequired;
      }
      bool Done = Opt->getNumOccurrencesFlag() == Required;
      while (NumVals - ValNo > NumPositionalRequired && !Done) {
        // An Optional option takes one spare value and then stops. ZeroOrMore and OneOrMore go on
        // until only the values reserved for later required options are left.
        if (Opt->getNumOccurrencesFlag() == Optional)
          Done = true;
        ErrorParsing |= ProvidePositionalOption(
            Opt, PositionalVals[ValNo].first, PositionalVals[ValNo].second);
        ++ValNo;
      }
    }
  } else {
    // Every required positional takes its value in order, the first one
    // included: starting after it would leave it empty and shift the
    // values by one while the parse still reports success.
    unsigned ValNo = 0;
    for (size_t J = 0, E = PositionalOpts.size(); J != E; ++J)
      if (RequiresValue(PositionalOpts[J])) {
        ErrorParsing |= ProvidePositionalOption(PositionalOpts[J],
                                                PositionalVals[ValNo].first,
                                                PositionalVals[ValNo].second);
        ++ValNo;
      }
    // A sole positional option that is not required still gets the first word before the
    // consume-after option takes the rest. The layout check above ensures that this is the one
    // case where a non-required option stands beside a consume-after option.
    if (PositionalOpts.size() == 1 && ValNo == 0 && !PositionalVals.empty()) {
      ErrorParsing |= ProvidePositionalOption(PositionalOpts[0],
                                              PositionalVals[ValNo].first,
                                              PositionalVals[ValNo].second);
      ++ValNo;
    }
    for (; ValNo != PositionalVals.size(); ++ValNo)
      ErrorParsing |=
          ProvidePositionalOption(ConsumeAfterOpt, PositionalVals[ValNo].first,
                                  PositionalVals[ValNo].second);
  }

  // The map holds no unnamed positional options; their lower bound was checked by the count of
  // values above. Help and version options have ended the process before this point, so "-help"
  // works even when required options were not given.
  for (const auto &E : OptionsMap) {
    if (RequiresValue(E.second) && E.second->getNumOccurrences() == 0) {
      E.second->error("must be specified at least once!");
      ErrorParsing = true;
    }
  }

  // Kept until now because a help option met during the walk prints it.
  ExtraHelp.clear();

  if (ErrorParsing && !IgnoreErrors) {
    outs().flush();
    exit(1);
  }
  return !ErrorParsing;
}

bool ParseCommandLineOptions(int argc, const char *const *argv,
                             StringRef Overview, raw_ostream *Errs) {
  return GlobalParser->ParseCommandLineOptions(argc, argv, Overview, Errs);
}

StringMap<Option *> &getRegisteredOptions(SubCommand &Sub) {
  // Make sure the registry (and with it the built-in subcommands) exists.
  (void)*GlobalParser;
  return Sub.OptionsMap;
}

//===----------------------------------------------------------------------===//
// Response files
//===----------------------------------------------------------------------===//

namespace {
bool isWhitespace(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}
bool isQuote(char C) { return C == '"' || C == '\''; }
} // namespace

void TokenizeGNUCommandLine(StringRef Src, StringSaver &Saver,
                            SmallVectorImpl<const char *> &NewArgv,
                            bool MarkEOLs) {
  SmallString<128> Token;
  for (size_t I = 0, E = Src.size(); I != E; ++I) {
    if (Token.empty()) {
      while (I != E && isWhitespace(Src[I])) {
        if (MarkEOLs && Src[I] == '\n')
          NewArgv.push_back(nullptr);
        ++I;
      }
      if (I == E)
        break;
    }

    char C = Src[I];

    // A backslash makes the next character literal; a final one is kept.
    if (I + 1 < E && C == '\\') {
      ++I;
      Token.push_back(Src[I]);
      continue;
    }

    if (isQuote(C)) {
      ++I;
      while (I != E && Src[I] != C) {
        // The backslash escapes inside single quotes as well as double ones, so 'a\'b' reads as
        // a'b.
        if (Src[I] == '\\' && I + 1 != E)
          ++I;
        Token.push_back(Src[I]);
        ++I;
      }
      // An unterminated quote ends the text; what was read stays.
      if (I == E)
        break;
      continue;
    }

    if (isWhitespace(C)) {
      if (!Token.empty())
        NewArgv.push_back(Saver.save(StringRef(Token)).data());
      Token.clear();
      continue;
    }

    Token.push_back(C);
  }
  if (!Token.empty())
    NewArgv.push_back(Saver.save(StringRef(Token)).data());
  if (MarkEOLs)
    NewArgv.push_back(nullptr);
}

namespace {

// Reads one file and splits it into NewArgv. False means the file could not be read or its UTF-16
// text not converted; nothing has been added then. The file buffer is released on return, so the
// tokenizer must store its arguments through Saver and not point into the text.
bool ExpandResponseFile(StringRef FName, StringSaver &Saver,
                        TokenizerCallback Tokenizer,
                        SmallVectorImpl<const char *> &NewArgv, bool MarkEOLs,
                        bool RelativeNames) {
  ErrorOr<std::unique_ptr<MemoryBuffer>> MemBufOrErr =
      MemoryBuffer::getFile(FName, -1, /*RequiresNullTerminator=*/true,
                            /*IsVolatile=*/false);
  if (!MemBufOrErr)
    return false;
  MemoryBuffer &MemBuf = **MemBufOrErr;
  StringRef Str(MemBuf.getBufferStart(), MemBuf.getBufferSize());

  ArrayRef<char> BufRef(MemBuf.getBufferStart(), MemBuf.getBufferSize());
  // Declared at this level because Str may point into it until the tokenizer has finished.
  std::string UTF8Buf;
  // UTF-16 text is converted before splitting, as the tokenizer works byte by byte. A UTF-8 byte
  // order mark is dropped, or it would become part of the first argument.
  if (hasUTF16ByteOrderMark(BufRef)) {
    if (!convertUTF16ToUTF8String(BufRef, UTF8Buf))
      return false;
    Str = StringRef(UTF8Buf);
  } else if (Str.size() >= 3 && Str.startswith("\xEF\xBB\xBF")) {
    Str = Str.drop_front(3);
  }

  Tokenizer(Str, Saver, NewArgv, MarkEOLs);

  // Makes nested names relative to the file that mentions them: "@b.rsp" inside "cfg/a.rsp", with
  // "/w" as the current directory, becomes "@/w/cfg/b.rsp". If the current directory cannot be
  // read the name stays relative but still gets "cfg" in front.
  if (RelativeNames) {
    for (const char *&Arg : NewArgv) {
      if (!Arg || Arg[0] != '@')
        continue;
      StringRef FileName(Arg + 1);
      if (!sys::path::is_relative(FileName))
        continue;
      SmallString<128> ResponseFile;
      ResponseFile.push_back('@');
      if (sys::path::is_relative(FName)) {
        SmallString<128> CurDir;
        if (!sys::fs::current_path(CurDir))
          ResponseFile.append(CurDir.begin(), CurDir.end());
      }
      StringRef Parent = sys::path::parent_path(FName);
      if (!Parent.empty())
        sys::path::append(ResponseFile, Parent);
      sys::path::append(ResponseFile, FileName);
      Arg = Saver.save(StringRef(ResponseFile)).data();
    }
  }
  return true;
}

} // namespace

// Expands in place and returns true only if every "@" argument could be replaced. A file that
// fails stays in the list and the rest is still processed; reaching the limit returns at once,
// with the list expanded only up to that point.
bool ExpandResponseFiles(StringSaver &Saver, TokenizerCallback Tokenizer,
                         SmallVectorImpl<const char *> &Argv, bool MarkEOLs,
                         bool RelativeNames) {
  // Bounds the expansion of files that name themselves.
  constexpr unsigned MaxResponseFiles = 20;
  unsigned RspFiles = 0;
  bool AllExpanded = true;

  for (size_t I = 0; I != Argv.size();) {
    const char *Arg = Argv[I];
    if (!Arg || Arg[0] != '@') {
      ++I;
      continue;
    }
    if (RspFiles > MaxResponseFiles)
      return false;
    // Counts files over the whole list, not the depth of nesting, and failed attempts count too.
    ++RspFiles;

    SmallVector<const char *, 0> ExpandedArgv;
    if (!ExpandResponseFile(Arg + 1, Saver, Tokenizer, ExpandedArgv, MarkEOLs,
                            RelativeNames)) {
      AllExpanded = false;
      ++I;
      continue;
    }
    Argv.erase(Argv.begin() + I);
    Argv.insert(Argv.begin() + I, ExpandedArgv.begin(), ExpandedArgv.end());
  }
  return AllExpanded;
}

//===----------------------------------------------------------------------===//
// Help and version printers
//===----------------------------------------------------------------------===//

namespace {

using StrOptionPairVector = SmallVector<std::pair<const char *, Option *>, 128>;
using StrSubCommandPairVector =
    SmallVector<std::pair<const char *, SubCommand *>, 128>;

// Collects the visible options in name order. ReallyHidden ones are left out even with ShowHidden.
// An option entered under several names is listed once, under the name met first in the map. The
// sort uses strcmp, so the keys must end in a null byte.
void sortOpts(StringMap<Option *> &OptMap, StrOptionPairVector &Opts,
              bool ShowHidden) {
  SmallPtrSet<Option *, 32> OptionSet;
  for (auto &E : OptMap) {
    Option *O = E.second;
    if (O->getOptionHiddenFlag() == ReallyHidden)
      continue;
    if (O->getOptionHiddenFlag() == Hidden && !ShowHidden)
      continue;
    if (!OptionSet.insert(O).second)
      continue;
    Opts.push_back(std::make_pair(E.getKeyData(), O));
  }
  std::sort(Opts.begin(), Opts.end(),
            [](const std::pair<const char *, Option *> &L,
               const std::pair<const char *, Option *> &R) {
              return std::strcmp(L.first, R.first) < 0;
            });
}

// Leaves out unnamed subcommands. The names are kept as plain pointers and later measured with
// strlen, so they must be null-terminated.
void sortSubCommands(const SmallPtrSetImpl<SubCommand *> &SubMap,
                     StrSubCommandPairVector &Subs) {
  for (SubCommand *S : SubMap) {
    if (S->getName().empty())
      continue;
    Subs.push_back(std::make_pair(S->getName().data(), S));
  }
  std::sort(Subs.begin(), Subs.end(),
            [](const std::pair<const char *, SubCommand *> &L,
               const std::pair<const char *, SubCommand *> &R) {
              return std::strcmp(L.first, R.first) < 0;
            });
}

// Help is triggered by assignment: an option whose storage is a HelpPrinter stores its parsed bool
// here, and operator= prints and exits. printHelp writes the parts common to both layouts and
// calls the virtual printOptions for the listing, which is the part CategorizedHelpPrinter
// replaces.
class HelpPrinter {
protected:
  const bool ShowHidden;

  static void printSubCommands(StrSubCommandPairVector &Subs,
                               size_t MaxSubLen) {
    for (const auto &S : Subs) {
      outs() << "  " << S.first;
      if (!S.second->getDescription().empty()) {
        // MaxSubLen must be at least the length of the longest name, or this unsigned subtraction
        // wraps; printHelp computes it from the same list.
        outs().indent(MaxSubLen - std::strlen(S.first));
        outs() << " - " << S.second->getDescription();
      }
      outs() << "\n";
    }
  }

public:
  explicit HelpPrinter(bool ShowHidden) : ShowHidden(ShowHidden) {}
  virtual ~HelpPrinter() = default;

  virtual void printOptions(StrOptionPairVector &Opts, size_t MaxArgLen) {
    for (const auto &Opt : Opts)
      Opt.second->printOptionInfo(MaxArgLen);
  }

  void printHelp() {
    CommandLineParser &P = *GlobalParser;
    // Help asked for before a parse has no active subcommand and shows the top level.
    SubCommand *Sub =
        P.ActiveSubCommand ? P.ActiveSubCommand : &*TopLevelSubCommand;
    raw_ostream &OS = outs();

    StrOptionPairVector Opts;
    sortOpts(Sub->OptionsMap, Opts, ShowHidden);
    StrSubCommandPairVector Subs;
    sortSubCommands(P.RegisteredSubCommands, Subs);

    if (!P.ProgramOverview.empty())
      OS << "OVERVIEW: " << P.ProgramOverview << "\n";

    if (Sub == &*TopLevelSubCommand) {
      OS << "USAGE: " << P.ProgramName;
      if (Subs.size() > 2)
        OS << " [subcommand]";
      OS << " [options]";
    } else {
      if (!Sub->getDescription().empty())
        OS << "SUBCOMMAND '" << Sub->getName() << "': " << Sub->getDescription()
           << "\n\n";
      OS << "USAGE: " << P.ProgramName << " " << Sub->getName() << " [options]";
    }

    for (Option *Opt : Sub->PositionalOpts) {
      if (Opt->hasArgStr())
        OS << " --" << Opt->ArgStr;
      OS << " " << Opt->HelpStr;
    }
    if (Sub->ConsumeAfterOpt)
      OS << " " << Sub->ConsumeAfterOpt->HelpStr;

    if (Sub == &*TopLevelSubCommand && !Subs.empty()) {
      size_t MaxSubLen = 0;
      for (const auto &S : Subs)
        MaxSubLen = std::max(MaxSubLen, std::strlen(S.first));
      OS << "\n\n";
      OS << "SUBCOMMANDS:\n\n";
      printSubCommands(Subs, MaxSubLen);
      OS << "\n";
      OS << "  Type \"" << P.ProgramName
         << " <subcommand> -help\" to get more help on a specific "
            "subcommand";
    }

    OS << "\n\n";

    // The width is taken over all listed options before printing, so the help texts share one
    // column across category headings too.
    size_t MaxArgLen = 0;
    for (const auto &Opt : Opts)
      MaxArgLen = std::max(MaxArgLen, Opt.second->getOptionWidth());

    OS << "OPTIONS:\n";
    printOptions(Opts, MaxArgLen);

    for (StringRef Text : P.ExtraHelp)
      OS << Text;
    P.ExtraHelp.clear();
  }

  // Printing ends the process: the help options act when set to true.
  void operator=(bool Value) {
    if (!Value)
      return;
    printHelp();
    outs().flush();
    exit(0);
  }
};

// Replaces only the option listing, grouping it under category headings. It has to bring in the
// base operator= by name, because the class's own implicit assignment would hide it and assigning
// true to a CategorizedHelpPrinter would not compile.
class CategorizedHelpPrinter : public HelpPrinter {
public:
  explicit CategorizedHelpPrinter(bool ShowHidden) : HelpPrinter(ShowHidden) {}

  // Byte order over the shorter length, then the shorter name first.
  static int OptionCategoryCompare(OptionCategory *const *A,
                                   OptionCategory *const *B) {
    StringRef NA = (*A)->getName(), NB = (*B)->getName();
    size_t N = std::min(NA.size(), NB.size());
    if (N) {
      if (int R = std::memcmp(NA.data(), NB.data(), N))
        return R < 0 ? -1 : 1;
    }
    if (NA.size() == NB.size())
      return 0;
    return NA.size() < NB.size() ? -1 : 1;
  }

  using HelpPrinter::operator=;

protected:
  void printOptions(StrOptionPairVector &Opts, size_t MaxArgLen) override {
    CommandLineParser &P = *GlobalParser;
    std::vector<OptionCategory *> SortedCategories;
    for (OptionCategory *C : P.RegisteredOptionCategories)
      SortedCategories.push_back(C);
    // The set of pointers has no useful order of its own, so sorting by name keeps the output the
    // same from run to run.
    std::sort(SortedCategories.begin(), SortedCategories.end(),
              [](OptionCategory *L, OptionCategory *R) {
                return OptionCategoryCompare(&L, &R) < 0;
              });

    std::map<OptionCategory *, std::vector<Option *>> CategorizedOptions;
    for (OptionCategory *C : SortedCategories)
      CategorizedOptions[C];
    // An option of an unregistered category lands in a list never printed.
    for (const auto &Opt : Opts)
      CategorizedOptions[Opt.second->Category].push_back(Opt.second);

    raw_ostream &OS = outs();
    for (OptionCategory *C : SortedCategories) {
      const std::vector<Option *> &CategoryOptions = CategorizedOptions[C];
      bool IsEmptyCategory = CategoryOptions.empty();
      // Empty categories are skipped in the normal listing; the hidden one shows them with a note.
      if (!ShowHidden && IsEmptyCategory)
        continue;

      OS << "\n";
      OS << C->getName() << ":\n";
      if (!C->getDescription().empty())
        OS << C->getDescription() << "\n\n";
      else
        OS << "\n";

      if (IsEmptyCategory) {
        OS << "  This option category has no options.\n";
        continue;
      }
      for (const Option *Opt : CategoryOptions)
        Opt->printOptionInfo(MaxArgLen);
    }
  }
};

// Postpones the choice between the plain and the grouped listing until the help option is actually
// given. At construction time other source files may not have registered their categories yet, so
// the count would be unreliable.
class HelpPrinterWrapper {
  HelpPrinter &UncategorizedPrinter;
  CategorizedHelpPrinter &CategorizedPrinter;

public:
  HelpPrinterWrapper(HelpPrinter &UncategorizedPrinter,
                     CategorizedHelpPrinter &CategorizedPrinter)
      : UncategorizedPrinter(UncategorizedPrinter),
        CategorizedPrinter(CategorizedPrinter) {}

  void operator=(bool Value);
};

// Definition order matters: objects in one source file are initialised from top to bottom, so the
// printers exist before the wrappers that refer to them, and the wrappers before the options that
// store into them.
HelpPrinter UncategorizedNormalPrinter(false);
HelpPrinter UncategorizedHiddenPrinter(true);
CategorizedHelpPrinter CategorizedNormalPrinter(false);
CategorizedHelpPrinter CategorizedHiddenPrinter(true);

HelpPrinterWrapper WrappedNormalPrinter(UncategorizedNormalPrinter,
                                        CategorizedNormalPrinter);
HelpPrinterWrapper WrappedHiddenPrinter(UncategorizedHiddenPrinter,
                                        CategorizedHiddenPrinter);

// Placeholder address in the first line of the default version text.
constexpr const char *ProjectURL = "https://tresk-format.invalid/";

std::function<void(raw_ostream &)> *OverrideVersionPrinter() {
  // Function-local so a printer may be set from another static initialiser.
  static std::function<void(raw_ostream &)> Printer;
  return &Printer;
}

// Works like HelpPrinter: assigning true prints and ends the process. The replacement printer is
// consulted only in operator=; print() writes the built-in text.
class VersionPrinter {
public:
  void print() {
    raw_ostream &OS = outs();
    OS << "OVRA (" << ProjectURL << "):\n  ";
    OS << "OVRA"
       << " version "
       << "6.0.0";
    OS << "\n  ";
    OS << "Optimized build";
    OS << ".\n";
    StringRef CPU = sys::getHostCPUName();
    if (CPU == "generic")
      CPU = "(unknown)";
    OS << "  Default target: " << sys::getDefaultTargetTriple() << '\n'
       << "  Host CPU: " << CPU << '\n';
  }

  void operator=(bool OptionWasSpecified) {
    if (!OptionWasSpecified)
      return;
    // An empty function tests false, which means no replacement has been set.
    if (*OverrideVersionPrinter()) {
      (*OverrideVersionPrinter())(outs());
    } else {
      print();
    }
    outs().flush();
    exit(0);
  }
};

VersionPrinter VersionPrinterInstance;

// The generic options.
opt<HelpPrinter, true, parser<bool>>
    HLOp("help-list",
         desc("Display list of available options (-help-list-hidden for more)"),
         location(UncategorizedNormalPrinter), Hidden, ValueDisallowed,
         cat(GenericCategory), sub(*AllSubCommands));

opt<HelpPrinter, true, parser<bool>>
    HLHOp("help-list-hidden", desc("Display list of all available options"),
          location(UncategorizedHiddenPrinter), Hidden, ValueDisallowed,
          cat(GenericCategory), sub(*AllSubCommands));

// "-help" carries no value, parser<bool> reads that as true, and storing it through the location
// runs HelpPrinterWrapper::operator=. As the option belongs to all subcommands, "prog sub -help"
// lists the options of sub, which is already active when the walk meets the option.
opt<HelpPrinterWrapper, true, parser<bool>>
    HOp("help", desc("Display available options (-help-hidden for more)"),
        location(WrappedNormalPrinter), ValueDisallowed, cat(GenericCategory),
        sub(*AllSubCommands));

opt<HelpPrinterWrapper, true, parser<bool>>
    HHOp("help-hidden", desc("Display all available options"),
         location(WrappedHiddenPrinter), Hidden, ValueDisallowed,
         cat(GenericCategory), sub(*AllSubCommands));

opt<bool>
    PrintOptions("print-options",
                 desc("Print non-default options after command line parsing"),
                 Hidden, init(false), cat(GenericCategory),
                 sub(*AllSubCommands));

opt<bool>
    PrintAllOptions("print-all-options",
                    desc("Print all option values after command line parsing"),
                    Hidden, init(false), cat(GenericCategory),
                    sub(*AllSubCommands));

// Names no subcommand, so it belongs to the top level only, unlike the help options above.
opt<VersionPrinter, true, parser<bool>>
    VersOp("version", desc("Display the version of this program"),
           location(VersionPrinterInstance), ValueDisallowed,
           cat(GenericCategory));

// Defined down here because it changes HLOp, which must be declared first.
void HelpPrinterWrapper::operator=(bool Value) {
  if (!Value)
    return;
  // With more than the generic category, group the listing and offer the
  // plain list too.
  if (GlobalParser->RegisteredOptionCategories.size() > 1) {
    // Must precede the assignment below, which prints and does not return; otherwise "-help-list"
    // would be missing from the listing it is meant to appear in.
    HLOp.setHiddenFlag(NotHidden);
    CategorizedPrinter = true;
  } else {
    UncategorizedPrinter = true;
  }
  // Both printers exit; nothing returns here.
}

} // namespace

// Unlike the help options this returns to the caller. It shows the active subcommand, and the
// extra help text appears only in the first call because printHelp clears it.
void PrintHelpMessage(bool Hidden, bool Categorized) {
  if (!Hidden && !Categorized)
    UncategorizedNormalPrinter.printHelp();
  else if (!Hidden && Categorized)
    CategorizedNormalPrinter.printHelp();
  else if (Hidden && !Categorized)
    UncategorizedHiddenPrinter.printHelp();
  else
    CategorizedHiddenPrinter.printHelp();
}

void PrintVersionMessage() { VersionPrinterInstance.print(); }

// Affects the "-version" option but not PrintVersionMessage. Passing an empty function brings the
// built-in text back.
void SetVersionPrinter(std::function<void(raw_ostream &)> Func) {
  *OverrideVersionPrinter() = std::move(Func);
}

// Keeps the given category and the generic options and marks the others ReallyHidden, so that
// "-help-hidden" leaves them out as well. They can still be given on the command line, since the
// parser does not look at the hidden flag.
void HideUnrelatedOptions(OptionCategory &Category, SubCommand &Sub) {
  for (auto &E : getRegisteredOptions(Sub)) {
    if (E.second->Category != &Category &&
        E.second->Category != &GenericCategory)
      E.second->setHiddenFlag(ReallyHidden);
  }
}

} // namespace cl
} // namespace ovra
