// The command-line option library. Options are process-wide objects that
// register themselves with one global registry while static objects are
// constructed; nothing is ever unregistered, so an option must live until
// the process ends. ParseCommandLineOptions fills the option objects from
// argv; the help and version options print from inside the parse and end
// the process. Option names, help texts and categories are views the
// declaring code keeps alive (string literals in practice).
#ifndef OVRA_SYSTEM_COMMANDLINE_H
#define OVRA_SYSTEM_COMMANDLINE_H

#include "Foundation/ManagedStatic.h"
#include "Foundation/SmallPtrSet.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace ovra {

class raw_ostream;
class StringSaver;

namespace cl {

class Option;
class SubCommand;

/// Parses argv into the registered options. With Errs null, parse errors
/// go to errs() and end the process with status 1; with Errs given, the
/// parser's own messages go there and false is returned instead. Messages
/// reported through Option::error always go to errs(). argc must be >= 1.
bool ParseCommandLineOptions(int argc, const char *const *argv,
                             StringRef Overview = "",
                             raw_ostream *Errs = nullptr);

//===----------------------------------------------------------------------===//
// Flags
//===----------------------------------------------------------------------===//

enum NumOccurrencesFlag : unsigned {
  Optional = 0,     // at most once
  ZeroOrMore = 1,   // any number of times
  Required = 2,     // exactly once
  OneOrMore = 3,    // at least once
  ConsumeAfter = 4, // takes every argument after the positional ones
};

enum ValueExpected : unsigned {
  ValueOptional = 1,
  ValueRequired = 2,
  ValueDisallowed = 3,
};

enum OptionHidden : unsigned {
  NotHidden = 0,
  Hidden = 1,       // listed by the hidden help variants only
  ReallyHidden = 2, // never listed
};

enum FormattingFlags : unsigned {
  NormalFormatting = 0,
  Positional = 1, // a value without a dash
  Prefix = 2,     // the value follows the name without a separator
  Grouping = 3,   // single-letter options that may be run together
};

enum MiscFlags : unsigned {
  CommaSeparated = 1,     // a value is split at commas
  PositionalEatsArgs = 2, // an active positional takes dash arguments
  Sink = 4,               // receives every unknown argument
};

//===----------------------------------------------------------------------===//
// Categories and subcommands
//===----------------------------------------------------------------------===//

/// A heading under which the categorized help lists options.
class OptionCategory {
  StringRef Name;
  StringRef Description;

  void registerCategory();

public:
  OptionCategory(StringRef Name, StringRef Description = "")
      : Name(Name), Description(Description) {
    registerCategory();
  }
  StringRef getName() const { return Name; }
  StringRef getDescription() const { return Description; }
};

/// The default category of every option: "General options".
extern OptionCategory GeneralCategory;
/// The category of the generic help, version and printing options.
extern OptionCategory GenericCategory;

/// A set of options parsed together. The two built-in ones have no name.
class SubCommand {
  StringRef Name;
  StringRef Description;

protected:
  void registerSubCommand();

public:
  SubCommand(StringRef Name, StringRef Description = "")
      : Name(Name), Description(Description) {
    registerSubCommand();
  }
  SubCommand() = default;

  /// True when the last parse chose this subcommand.
  explicit operator bool() const;

  StringRef getName() const { return Name; }
  StringRef getDescription() const { return Description; }

  SmallVector<Option *, 4> PositionalOpts;
  SmallVector<Option *, 4> SinkOpts;
  StringMap<Option *> OptionsMap;
  Option *ConsumeAfterOpt = nullptr;
};

/// The subcommand parsed unless the first argument names another.
extern ManagedStatic<SubCommand> TopLevelSubCommand;
/// Options registered here are copied into every other subcommand.
extern ManagedStatic<SubCommand> AllSubCommands;

//===----------------------------------------------------------------------===//
// Option
//===----------------------------------------------------------------------===//

/// Base class of every option.
class Option {
  friend class alias;

  /// Handles one occurrence with its value; true when an error was
  /// reported.
  virtual bool handleOccurrence(unsigned Pos, StringRef ArgName,
                                StringRef Arg) = 0;

  virtual enum ValueExpected getValueExpectedFlagDefault() const {
    return ValueOptional;
  }

  virtual void anchor();

public:
  int NumOccurrences = 0;

private:
  // The flag word: occurrences, value expected, visibility, formatting and
  // the miscellaneous bits.
  uint16_t Occurrences : 3;
  uint16_t Value : 2;
  uint16_t HiddenFlag : 2;
  uint16_t Formatting : 2;
  uint16_t Misc : 3;

public:
  unsigned Position = 0;
  unsigned AdditionalVals = 0;
  StringRef ArgStr;
  StringRef HelpStr;
  StringRef ValueStr;
  OptionCategory *Category;
  SmallPtrSet<SubCommand *, 4> Subs;
  bool FullyInitialized = false;

  enum NumOccurrencesFlag getNumOccurrencesFlag() const {
    return static_cast<enum NumOccurrencesFlag>(Occurrences);
  }
  /// The flag field, or the option kind's default when it is not set.
  enum ValueExpected getValueExpectedFlag() const {
    return Value ? static_cast<enum ValueExpected>(Value)
                 : getValueExpectedFlagDefault();
  }
  enum OptionHidden getOptionHiddenFlag() const {
    return static_cast<enum OptionHidden>(HiddenFlag);
  }
  enum FormattingFlags getFormattingFlag() const {
    return static_cast<enum FormattingFlags>(Formatting);
  }
  unsigned getMiscFlags() const { return Misc; }
  unsigned getPosition() const { return Position; }
  unsigned getNumAdditionalVals() const { return AdditionalVals; }
  int getNumOccurrences() const { return NumOccurrences; }

  bool hasArgStr() const { return !ArgStr.empty(); }
  bool isPositional() const { return getFormattingFlag() == Positional; }
  bool isSink() const { return getMiscFlags() & Sink; }
  bool isConsumeAfter() const {
    return getNumOccurrencesFlag() == ConsumeAfter;
  }
  bool isInAllSubCommands() const;

  /// Renames the option, re-keying it in its subcommands when registered.
  void setArgStr(StringRef S);
  void setDescription(StringRef S) { HelpStr = S; }
  void setValueStr(StringRef S) { ValueStr = S; }
  void setNumOccurrencesFlag(enum NumOccurrencesFlag Val) { Occurrences = Val; }
  void setValueExpectedFlag(enum ValueExpected Val) { Value = Val; }
  void setHiddenFlag(enum OptionHidden Val) { HiddenFlag = Val; }
  void setFormattingFlag(enum FormattingFlags V) { Formatting = V; }
  void setMiscFlag(enum MiscFlags M) { Misc |= M; }
  void setPosition(unsigned Pos) { Position = Pos; }
  void setCategory(OptionCategory &C) { Category = &C; }
  void addSubCommand(SubCommand &S) { Subs.insert(&S); }

protected:
  explicit Option(enum NumOccurrencesFlag OccurrencesFlag,
                  enum OptionHidden Hidden)
      : Occurrences(OccurrencesFlag), Value(0), HiddenFlag(Hidden),
        Formatting(NormalFormatting), Misc(0), Category(&GeneralCategory) {}

  inline void setNumAdditionalVals(unsigned N) { AdditionalVals = N; }

public:
  virtual ~Option() = default;

  /// Registers the option in its subcommands (the top-level one when it
  /// names none).
  void addArgument();

  /// Width of the help entry's name field.
  virtual size_t getOptionWidth() const = 0;
  /// Prints the help entry, descriptions starting at column GlobalWidth.
  virtual void printOptionInfo(size_t GlobalWidth) const = 0;
  /// Prints "name = value" when forced or when the value differs from the
  /// remembered default.
  virtual void printOptionValue(size_t GlobalWidth, bool Force) const = 0;
  /// Resets the value to the remembered default.
  virtual void setDefault() = 0;
  /// Further names the near-miss suggestion may propose.
  virtual void getExtraOptionNames(SmallVectorImpl<StringRef> &) {}

  /// Counts and checks one occurrence, then hands it to handleOccurrence.
  virtual bool addOccurrence(unsigned Pos, StringRef ArgName, StringRef Value,
                             bool MultiArg = false);

  /// Reports an error about this option on errs(); always returns true.
  /// A null ArgName means the option's own name.
  bool error(const Twine &Message, StringRef ArgName = StringRef());

  /// Prints a (possibly multi-line) help text at column Indent, the first
  /// line after FirstLineIndentedBy already used columns.
  static void printHelpStr(StringRef HelpStr, size_t Indent,
                           size_t FirstLineIndentedBy);

  /// Clears the occurrence count and resets the value to its default.
  void reset();
};

//===----------------------------------------------------------------------===//
// Modifiers
//===----------------------------------------------------------------------===//

/// The help text.
struct desc {
  StringRef Desc;
  desc(StringRef Str) : Desc(Str) {}
  void apply(Option &O) const { O.setDescription(Desc); }
};

/// The value name shown in help ("=<pattern>").
struct value_desc {
  StringRef Desc;
  value_desc(StringRef Str) : Desc(Str) {}
  void apply(Option &O) const { O.setValueStr(Desc); }
};

/// The initial value, remembered as the default.
template <class Ty> struct initializer {
  const Ty &Init;
  initializer(const Ty &Val) : Init(Val) {}
  template <class Opt> void apply(Opt &O) const { O.setInitialValue(Init); }
};

template <class Ty> initializer<Ty> init(const Ty &Val) {
  return initializer<Ty>(Val);
}

/// The external variable an option stores into.
template <class Ty> struct LocationClass {
  Ty &Loc;
  LocationClass(Ty &L) : Loc(L) {}
  template <class Opt> void apply(Opt &O) const { O.setLocation(O, Loc); }
};

template <class Ty> LocationClass<Ty> location(Ty &L) {
  return LocationClass<Ty>(L);
}

/// The help category.
struct cat {
  OptionCategory &Category;
  cat(OptionCategory &C) : Category(C) {}
  template <class Opt> void apply(Opt &O) const { O.setCategory(Category); }
};

/// A subcommand the option belongs to.
struct sub {
  SubCommand &Sub;
  sub(SubCommand &S) : Sub(S) {}
  template <class Opt> void apply(Opt &O) const { O.addSubCommand(Sub); }
};

/// The option an alias stands for.
struct aliasopt {
  Option &Opt;
  explicit aliasopt(Option &O) : Opt(O) {}
  void apply(class alias &A) const;
};

template <class Mod> struct applicator {
  template <class Opt> static void opt(const Mod &M, Opt &O) { M.apply(O); }
};
template <size_t N> struct applicator<char[N]> {
  template <class Opt> static void opt(StringRef Str, Opt &O) {
    O.setArgStr(Str);
  }
};
template <size_t N> struct applicator<const char[N]> {
  template <class Opt> static void opt(StringRef Str, Opt &O) {
    O.setArgStr(Str);
  }
};
template <> struct applicator<StringRef> {
  template <class Opt> static void opt(StringRef Str, Opt &O) {
    O.setArgStr(Str);
  }
};
template <> struct applicator<const char *> {
  template <class Opt> static void opt(StringRef Str, Opt &O) {
    O.setArgStr(Str);
  }
};
template <> struct applicator<NumOccurrencesFlag> {
  static void opt(NumOccurrencesFlag N, Option &O) {
    O.setNumOccurrencesFlag(N);
  }
};
template <> struct applicator<ValueExpected> {
  static void opt(ValueExpected VE, Option &O) { O.setValueExpectedFlag(VE); }
};
template <> struct applicator<OptionHidden> {
  static void opt(OptionHidden OH, Option &O) { O.setHiddenFlag(OH); }
};
template <> struct applicator<FormattingFlags> {
  static void opt(FormattingFlags FF, Option &O) { O.setFormattingFlag(FF); }
};
template <> struct applicator<MiscFlags> {
  static void opt(MiscFlags MF, Option &O) { O.setMiscFlag(MF); }
};

template <class Opt> void apply(Opt *) {}
template <class Opt, class Mod, class... Mods>
void apply(Opt *O, const Mod &M, const Mods &... Ms) {
  applicator<Mod>::opt(M, *O);
  apply(O, Ms...);
}

//===----------------------------------------------------------------------===//
// Remembered defaults
//===----------------------------------------------------------------------===//

struct GenericOptionValue {
  virtual bool compare(const GenericOptionValue &V) const = 0;

protected:
  GenericOptionValue() = default;
  GenericOptionValue(const GenericOptionValue &) = default;
  GenericOptionValue &operator=(const GenericOptionValue &) = default;
  ~GenericOptionValue() = default;

private:
  virtual void anchor();
};

/// A default that holds no value: for types the library cannot print or
/// compare (printers, pattern holders).
template <class DataType> struct OptionValueBase : public GenericOptionValue {
  using WrapperType = OptionValueBase<DataType>;
  bool hasValue() const { return false; }
  const DataType &getValue() const = delete;
  template <class DT> void setValue(const DT &) {}
  template <class DT> bool compare(const DT &) const { return false; }
  bool compare(const GenericOptionValue &) const override { return false; }
};

/// A default that keeps a copy of the value and whether one was given.
template <class DataType> class OptionValueCopy : public GenericOptionValue {
  DataType Value{};
  bool Valid = false;

protected:
  ~OptionValueCopy() = default;

public:
  OptionValueCopy() = default;
  OptionValueCopy(const OptionValueCopy &) = default;
  OptionValueCopy &operator=(const OptionValueCopy &) = default;

  bool hasValue() const { return Valid; }
  const DataType &getValue() const { return Value; }
  void setValue(const DataType &V) {
    Valid = true;
    Value = V;
  }
  /// True only when a value is remembered and V differs from it.
  bool compare(const DataType &V) const { return Valid && (Value != V); }
  bool compare(const GenericOptionValue &V) const override {
    const OptionValueCopy<DataType> &VC =
        static_cast<const OptionValueCopy<DataType> &>(V);
    if (!VC.hasValue())
      return false;
    return compare(VC.getValue());
  }
};

template <class DataType>
struct OptionValueBaseSelector
    : std::integral_constant<bool,
                             std::is_arithmetic<DataType>::value ||
                                 std::is_same<DataType, std::string>::value> {};

template <class DataType,
          bool Copyable = OptionValueBaseSelector<DataType>::value>
struct OptionValue final : OptionValueBase<DataType> {
  OptionValue() = default;
  template <class DT> OptionValue(const DT &) {}
};

template <class DataType>
struct OptionValue<DataType, true> final : OptionValueCopy<DataType> {
  OptionValue() = default;
  OptionValue(const DataType &V) { this->setValue(V); }
  template <class DT> OptionValue<DataType, true> &operator=(const DT &V) {
    this->setValue(V);
    return *this;
  }
};

//===----------------------------------------------------------------------===//
// Parsers
//===----------------------------------------------------------------------===//

/// The help-layout half of every parser; holds no data.
class basic_parser_impl {
public:
  basic_parser_impl() = default;
  virtual ~basic_parser_impl() = default;

  enum ValueExpected getValueExpectedFlagDefault() const {
    return ValueRequired;
  }
  void getExtraOptionNames(SmallVectorImpl<StringRef> &) {}
  void initialize() {}

  size_t getOptionWidth(const Option &O) const;
  void printOptionInfo(const Option &O, size_t GlobalWidth) const;
  void printOptionNoValue(const Option &O, size_t GlobalWidth) const;

  /// The value name shown in help; empty for none.
  virtual StringRef getValueName() const { return "value"; }

  virtual void anchor();

  void printOptionName(const Option &O, size_t GlobalWidth) const;

protected:
  // The value name help shows: the option's own, else the parser's.
  StringRef shownValueName(const Option &O) const {
    return O.ValueStr.empty() ? getValueName() : O.ValueStr;
  }
};

template <class DataType> class basic_parser : public basic_parser_impl {
public:
  using parser_data_type = DataType;
  using OptVal = OptionValue<DataType>;
};

template <class DataType> class parser;

template <> class parser<bool> : public basic_parser<bool> {
public:
  bool parse(Option &O, StringRef ArgName, StringRef Arg, bool &Val);
  enum ValueExpected getValueExpectedFlagDefault() const {
    return ValueOptional;
  }
  StringRef getValueName() const override { return StringRef(); }
  void printOptionDiff(const Option &O, bool V, const OptVal &Default,
                       size_t GlobalWidth) const;
  void anchor() override;
};

template <> class parser<int> : public basic_parser<int> {
public:
  bool parse(Option &O, StringRef ArgName, StringRef Arg, int &Val);
  StringRef getValueName() const override { return "int"; }
  void printOptionDiff(const Option &O, int V, const OptVal &Default,
                       size_t GlobalWidth) const;
  void anchor() override;
};

template <> class parser<unsigned> : public basic_parser<unsigned> {
public:
  bool parse(Option &O, StringRef ArgName, StringRef Arg, unsigned &Val);
  StringRef getValueName() const override { return "uint"; }
  void printOptionDiff(const Option &O, unsigned V, const OptVal &Default,
                       size_t GlobalWidth) const;
  void anchor() override;
};

template <>
class parser<unsigned long long> : public basic_parser<unsigned long long> {
public:
  bool parse(Option &O, StringRef ArgName, StringRef Arg,
             unsigned long long &Val);
  StringRef getValueName() const override { return "uint"; }
  void printOptionDiff(const Option &O, unsigned long long V,
                       const OptVal &Default, size_t GlobalWidth) const;
  void anchor() override;
};

template <> class parser<std::string> : public basic_parser<std::string> {
public:
  bool parse(Option &, StringRef, StringRef Arg, std::string &Value) {
    Value.assign(Arg.data() ? Arg.data() : "", Arg.size());
    return false;
  }
  StringRef getValueName() const override { return "string"; }
  void printOptionDiff(const Option &O, StringRef V, const OptVal &Default,
                       size_t GlobalWidth) const;
  void anchor() override;
};

//===----------------------------------------------------------------------===//
// opt
//===----------------------------------------------------------------------===//

template <class DataType, bool ExternalStorage, bool isClass>
class opt_storage {
  DataType *Location = nullptr;
  OptionValueBase<DataType> Default; // never holds a value

  void check_location() const {}

public:
  opt_storage() = default;

  bool setLocation(Option &O, DataType &L) {
    if (Location)
      return O.error("cl::location(x) specified more than once!");
    Location = &L;
    return false;
  }

  template <class T> void setValue(const T &V, bool = false) {
    if (Location)
      *Location = V;
  }

  DataType &getValue() { return *Location; }
  const DataType &getValue() const { return *Location; }
  operator DataType() const { return getValue(); }

  const OptionValueBase<DataType> &getDefault() const { return Default; }
  bool hasLocation() const { return Location != nullptr; }
};

// Internal storage of a class type: the option is the value (so an
// opt<std::string> is used like a std::string). A default is remembered
// only when an initializer gives one.
template <class DataType>
class opt_storage<DataType, false, true> : public DataType {
public:
  OptionValue<DataType> Default;

  template <class T> void setValue(const T &V, bool initial = false) {
    DataType::operator=(V);
    if (initial)
      Default = V;
  }

  DataType &getValue() { return *this; }
  const DataType &getValue() const { return *this; }
  const OptionValue<DataType> &getDefault() const { return Default; }
};

// Internal storage of a non-class type.
template <class DataType> class opt_storage<DataType, false, false> {
public:
  DataType Value{};
  OptionValue<DataType> Default;

  opt_storage() : Value(DataType()), Default(DataType()) {}

  template <class T> void setValue(const T &V, bool initial = false) {
    Value = V;
    if (initial)
      Default = V;
  }
  DataType &getValue() { return Value; }
  DataType getValue() const { return Value; }
  const OptionValue<DataType> &getDefault() const { return Default; }

  operator DataType() const { return getValue(); }
};

template <class DataType, bool ExternalStorage = false,
          class ParserClass = parser<DataType>>
class opt : public Option,
            public opt_storage<DataType, ExternalStorage,
                               std::is_class<DataType>::value> {
  ParserClass Parser;

  bool handleOccurrence(unsigned pos, StringRef ArgName,
                        StringRef Arg) override {
    typename ParserClass::parser_data_type Val =
        typename ParserClass::parser_data_type();
    if (Parser.parse(*this, ArgName, Arg, Val))
      return true;
    this->setValue(Val);
    this->setPosition(pos);
    return false;
  }

  enum ValueExpected getValueExpectedFlagDefault() const override {
    return Parser.getValueExpectedFlagDefault();
  }

  void getExtraOptionNames(SmallVectorImpl<StringRef> &OptionNames) override {
    return Parser.getExtraOptionNames(OptionNames);
  }

  size_t getOptionWidth() const override {
    return Parser.getOptionWidth(*this);
  }

  void printOptionInfo(size_t GlobalWidth) const override {
    Parser.printOptionInfo(*this, GlobalWidth);
  }

  void printOptionValue(size_t GlobalWidth, bool Force) const override {
    printValue(GlobalWidth, Force);
  }

  template <class T = DataType>
  typename std::enable_if<!ExternalStorage &&
                          OptionValueBaseSelector<T>::value>::type
  printValue(size_t GlobalWidth, bool Force) const {
    if (Force || this->getDefault().compare(this->getValue()))
      Parser.printOptionDiff(*this, this->getValue(), this->getDefault(),
                             GlobalWidth);
  }

  template <class T = DataType>
  typename std::enable_if<ExternalStorage ||
                          !OptionValueBaseSelector<T>::value>::type
  printValue(size_t GlobalWidth, bool Force) const {
    if (Force)
      Parser.printOptionNoValue(*this, GlobalWidth);
  }

  void setDefault() override { resetToDefault(); }

  template <class T = DataType>
  typename std::enable_if<!ExternalStorage &&
                          OptionValueBaseSelector<T>::value>::type
  resetToDefault() {
    const auto &V = this->getDefault();
    if (V.hasValue())
      this->setValue(V.getValue());
  }

  template <class T = DataType>
  typename std::enable_if<ExternalStorage ||
                          !OptionValueBaseSelector<T>::value>::type
  resetToDefault() {}

  void done() {
    addArgument();
    Parser.initialize();
  }

public:
  opt(const opt &) = delete;
  opt &operator=(const opt &) = delete;

  void setInitialValue(const DataType &V) { this->setValue(V, true); }

  ParserClass &getParser() { return Parser; }

  template <class T> DataType &operator=(const T &Val) {
    this->setValue(Val);
    return this->getValue();
  }

  template <class... Mods>
  explicit opt(const Mods &... Ms) : Option(Optional, NotHidden), Parser() {
    apply(this, Ms...);
    done();
  }
};

//===----------------------------------------------------------------------===//
// list
//===----------------------------------------------------------------------===//

/// The values of a list option, in argument order.
template <class DataType> class list_storage {
  std::vector<DataType> Storage;

public:
  using iterator = typename std::vector<DataType>::iterator;
  using const_iterator = typename std::vector<DataType>::const_iterator;

  iterator begin() { return Storage.begin(); }
  iterator end() { return Storage.end(); }
  const_iterator begin() const { return Storage.begin(); }
  const_iterator end() const { return Storage.end(); }
  size_t size() const { return Storage.size(); }
  bool empty() const { return Storage.empty(); }
  void clear() { Storage.clear(); }
  DataType &operator[](size_t Pos) { return Storage[Pos]; }
  const DataType &operator[](size_t Pos) const { return Storage[Pos]; }
  DataType &front() { return Storage.front(); }
  DataType &back() { return Storage.back(); }

  template <class T> void addValue(const T &V) { Storage.push_back(V); }

  const std::vector<DataType> &values() const { return Storage; }
  operator const std::vector<DataType> &() const { return Storage; }
};

template <class DataType, class StorageClass = bool,
          class ParserClass = parser<DataType>>
class list : public Option, public list_storage<DataType> {
  std::vector<unsigned> Positions;
  ParserClass Parser;

  enum ValueExpected getValueExpectedFlagDefault() const override {
    return Parser.getValueExpectedFlagDefault();
  }

  void getExtraOptionNames(SmallVectorImpl<StringRef> &OptionNames) override {
    return Parser.getExtraOptionNames(OptionNames);
  }

  bool handleOccurrence(unsigned pos, StringRef ArgName,
                        StringRef Arg) override {
    typename ParserClass::parser_data_type Val =
        typename ParserClass::parser_data_type();
    if (Parser.parse(*this, ArgName, Arg, Val))
      return true;
    list_storage<DataType>::addValue(Val);
    setPosition(pos);
    Positions.push_back(pos);
    return false;
  }

  size_t getOptionWidth() const override {
    return Parser.getOptionWidth(*this);
  }

  void printOptionInfo(size_t GlobalWidth) const override {
    Parser.printOptionInfo(*this, GlobalWidth);
  }

  // Lists print no values.
  void printOptionValue(size_t, bool) const override {}

  void setDefault() override {}

  void done() {
    addArgument();
    Parser.initialize();
  }

public:
  list(const list &) = delete;
  list &operator=(const list &) = delete;

  ParserClass &getParser() { return Parser; }

  /// The argument index of the value at Optnum.
  unsigned getPosition(unsigned optnum) const { return Positions[optnum]; }

  void setNumAdditionalVals(unsigned n) { Option::setNumAdditionalVals(n); }

  template <class... Mods>
  explicit list(const Mods &... Ms) : Option(ZeroOrMore, NotHidden), Parser() {
    apply(this, Ms...);
    done();
  }
};

//===----------------------------------------------------------------------===//
// alias
//===----------------------------------------------------------------------===//

/// A second name for another option; occurrences go to that option.
class alias : public Option {
  Option *AliasFor = nullptr;

  bool handleOccurrence(unsigned pos, StringRef /*ArgName*/,
                        StringRef Arg) override {
    return AliasFor->handleOccurrence(pos, AliasFor->ArgStr, Arg);
  }

  bool addOccurrence(unsigned pos, StringRef /*ArgName*/, StringRef Value,
                     bool MultiArg = false) override {
    return AliasFor->addOccurrence(pos, AliasFor->ArgStr, Value, MultiArg);
  }

  enum ValueExpected getValueExpectedFlagDefault() const override {
    return AliasFor ? AliasFor->getValueExpectedFlag() : ValueOptional;
  }

  size_t getOptionWidth() const override;
  void printOptionInfo(size_t GlobalWidth) const override;
  // Aliases print no values.
  void printOptionValue(size_t, bool) const override {}
  void setDefault() override { AliasFor->setDefault(); }

  void done();

public:
  alias(const alias &) = delete;
  alias &operator=(const alias &) = delete;

  void setAliasFor(Option &O) {
    if (AliasFor)
      error("cl::alias must only have one cl::aliasopt(...) specified!");
    AliasFor = &O;
  }

  Option *getAliasedOption() const { return AliasFor; }

  template <class... Mods>
  explicit alias(const Mods &... Ms) : Option(Optional, NotHidden) {
    apply(this, Ms...);
    done();
  }
};

inline void aliasopt::apply(alias &A) const { A.setAliasFor(Opt); }

//===----------------------------------------------------------------------===//
// Help, version and the registry
//===----------------------------------------------------------------------===//

/// Prints the help for the subcommand of the last parse, to outs(); does
/// not exit.
void PrintHelpMessage(bool Hidden = false, bool Categorized = false);

/// Replaces the default version text; the last printer set is used.
void SetVersionPrinter(std::function<void(raw_ostream &)> Func);

/// Prints the default version text to outs().
void PrintVersionMessage();

/// Makes every option of Sub outside Category and the generic category
/// ReallyHidden.
void HideUnrelatedOptions(OptionCategory &Category,
                          SubCommand &Sub = *TopLevelSubCommand);

/// The options of a subcommand, by name.
StringMap<Option *> &
getRegisteredOptions(SubCommand &Sub = *TopLevelSubCommand);

//===----------------------------------------------------------------------===//
// Response files and tokenizing
//===----------------------------------------------------------------------===//

/// Splits Source like a shell command line into NewArgv (saved in Saver).
/// With MarkEOLs, each line end outside a token appends a null entry, and
/// so does the end of the text.
void TokenizeGNUCommandLine(StringRef Source, StringSaver &Saver,
                            SmallVectorImpl<const char *> &NewArgv,
                            bool MarkEOLs = false);

using TokenizerCallback = void (*)(StringRef Source, StringSaver &Saver,
                                   SmallVectorImpl<const char *> &NewArgv,
                                   bool MarkEOLs);

/// Replaces each "@file" argument by the file's tokens, in place and
/// recursively, at most 21 files per call. False when a file could not be
/// read or the limit was hit; such arguments stay unchanged.
bool ExpandResponseFiles(StringSaver &Saver, TokenizerCallback Tokenizer,
                         SmallVectorImpl<const char *> &Argv,
                         bool MarkEOLs = false, bool RelativeNames = false);

} // namespace cl
} // namespace ovra

#endif // OVRA_SYSTEM_COMMANDLINE_H
