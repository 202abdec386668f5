// The attribute-name table: name normalisation, scopes, syntax forms and
// the target and language conditions.

#include "Preprocessor/Attributes.h"

#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <string>

using namespace tresk;

namespace {

using S = AttrSyntax;
// Short names for the six syntax forms let a table row fit on one line. Because C is one of these
// constants, the loops below call their variable Case; a loop variable named C would hide the
// constant.
const S Kw = S::AttributeKeywordForm, Decl = S::DeclspecForm,
        Sq = S::SquareBracketForm, Cxx = S::CxxDoubleBracketForm,
        C = S::CDoubleBracketForm, Pragma = S::PragmaForm;

// One query and its answer. The rows are positional aggregates, so a new field has to go at the
// end with a default value, or the existing rows would shift their values into the wrong fields.
struct AttrCase {
  AttrSyntax Syntax;
  // A null scope and an empty one take different paths in ask(): null passes no identifier, while
  // "" passes an identifier with no characters. For noreturn in C++ double brackets both expect
  // 200809.
  const char *Scope; // null: no scope
  const char *Name;
  const char *Triple;
  bool Cxx11;
  bool BracketC;
  // The exact return value and not just a yes or no: 0 for an attribute that is not known under
  // these conditions, otherwise 1 or a version number such as 201603.
  int Expected;
  // Rows that stop after seven values get 0 here. Only rows about the C++ ABI need to spell it
  // out.
  unsigned AbiKind = 0;
};

// The neutral target for rows in which the triple is not what is being tested.
const char *const Linux = "x86_64-unknown-linux-gnu";
const char *const Win64 = "x86_64-pc-windows-msvc";

// Builds a fresh set of options, identifier table and target for each row, so nothing carries over
// from one row to the next. Expected is not read here; the caller compares it.
int ask(const AttrCase &Case) {
  LangOptions Opts;
  // The two language switches are independent. In C double brackets, deprecated gives 1 with only
  // BracketC set and 0 with only Cxx11 set. Both are set before the identifier table is built from
  // the options.
  Opts.LangCxx11 = Case.Cxx11;
  Opts.bracketAttributesInC = Case.BracketC;
  IdentifierTable Table(Opts);
  SimpleTargetInfo Target(Case.Triple);
  // The ABI kind is set apart from the triple, so a row can pair a Linux triple with kind 8 and
  // show which of the two decides the answer.
  Target.cxxAbiKind = Case.AbiKind;
  // Scope and name come from the same table, which lives until the lookup has returned.
  const IdentifierInfo *Scope = Case.Scope ? &Table.get(Case.Scope) : nullptr;
  return hasAttribute(Case.Syntax, Scope, &Table.get(Case.Name), Target, Opts);
}

TEST(Attributes, NamesScopesAndForms) {
  // Rows often come in pairs that differ in one input, so a failure points at one rule. For
  // example, gnu packed in C++ double brackets gives 1 with C++11 and 0 without it. Keep both
  // halves when changing a row.
  const AttrCase Cases[] = {
      // __name__ is looked up as name, once and only when wrapped on both
      // sides; four underscores are the empty name.
      {Kw, nullptr, "noreturn", Linux, false, false, 1},
      {Kw, nullptr, "__noreturn__", Linux, false, false, 1},
      {Kw, nullptr, "__packed", Linux, false, false, 0},
      {Kw, nullptr, "packed__", Linux, false, false, 0},
      {Kw, nullptr, "____", Linux, false, false, 0},
      {Kw, nullptr, "__const", Linux, false, false, 1},
      {Kw, nullptr, "NSObject", Linux, false, false, 1},
      {Kw, nullptr, "nsobject", Linux, false, false, 0},
      {Kw, nullptr, "no_runtime_check", Linux, false, false, 1},
      {Kw, nullptr, "trace_log_args", Linux, false, false, 1},
      {Kw, nullptr, "fallthrough", Linux, false, false, 0},
      {Decl, nullptr, "noreturn", Linux, false, false, 1},
      {Decl, nullptr, "__noreturn__", Linux, false, false, 1},
      // Declspec rows spelled with underscores need a second pair.
      {Decl, nullptr, "__host__", Linux, false, false, 0},
      {Decl, nullptr, "____host____", Linux, false, false, 1},
      {Decl, nullptr, "host", Linux, false, false, 0},
      {Sq, nullptr, "uuid", Linux, false, false, 1},
      {Sq, nullptr, "noreturn", Linux, false, false, 0},
      {Pragma, nullptr, "declare simd", Linux, false, false, 1},
      {Pragma, nullptr, "unroll", Linux, false, false, 1},
      // C++ double brackets: version numbers, all needing C++11.
      {Cxx, nullptr, "noreturn", Linux, true, false, 200809},
      {Cxx, nullptr, "__noreturn__", Linux, true, false, 200809},
      {Cxx, nullptr, "noreturn", Linux, false, false, 0},
      {Cxx, nullptr, "deprecated", Linux, true, false, 201309},
      {Cxx, nullptr, "nodiscard", Linux, true, false, 201603},
      {Cxx, "", "noreturn", Linux, true, false, 200809},
      {Cxx, "tresk", "fallthrough", Linux, true, false, 201603},
      {Cxx, "tresk", "no_memory_check", Linux, true, false, 1},
      {Cxx, "tresk", "no_address_check", Linux, true, false, 0},
      {Cxx, "tresk", "noreturn", Linux, true, false, 0},
      {Cxx, "gnu", "packed", Linux, true, false, 1},
      {Cxx, "gnu", "packed", Linux, false, false, 0},
      {Cxx, "gnu", "deprecated", Linux, true, false, 201309},
      {Cxx, "gnu", "no_thread_check", Linux, true, false, 1},
      {Cxx, "gsl", "suppress", Linux, true, false, 1},
      {Cxx, "gsl", "suppress", Linux, false, false, 0},
      // Scopes are taken as written.
      {Cxx, "GNU", "packed", Linux, true, false, 0},
      {Cxx, "__gnu__", "packed", Linux, true, false, 0},
      {Cxx, "other", "noreturn", Linux, true, false, 0},
      // C double brackets: no scope at all, and the C switch.
      {C, nullptr, "deprecated", Linux, false, true, 1},
      {C, nullptr, "deprecated", Linux, true, false, 0},
      {C, "gnu", "deprecated", Linux, false, true, 0},
      {C, nullptr, "noreturn", Linux, false, true, 0},
      // Other forms ignore the scope.
      {Kw, "whatever", "packed", Linux, false, false, 1},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message omits the
  // triple because each row here uses the Linux one, and prints a null scope as "(none)" to tell
  // it from an empty scope.
  for (const AttrCase &Case : Cases)
    EXPECT_EQ(Case.Expected, ask(Case))
        << "syntax " << unsigned(Case.Syntax) << " scope "
        << (Case.Scope ? Case.Scope : "(none)") << " name " << Case.Name
        << " cxx11 " << Case.Cxx11;
}

// A value outside the six named forms must give 0 instead of falling into some other form's names.
TEST(Attributes, SyntaxBeyondTheLastFormKnowsNothing) {
  // Each name is known under at least one real form in the table above, and both language switches
  // are on, so only the syntax value can account for the 0. The last 0 in the initializer fills
  // Expected, which ask() ignores.
  for (const char *Name : {"noreturn", "uuid", "unroll", "deprecated"})
    EXPECT_EQ(0, ask({static_cast<AttrSyntax>(6), nullptr, Name, Linux, true,
                      true, 0}))
        << Name;
}

TEST(Attributes, TargetConditions) {
  // Near misses mark the edge of each condition. On Windows, dllexport is known for aarch64 but
  // not for armeb; far is accepted on mips64el where mips16 is not. For novtable, Win64 with kind
  // 0 gives 0 while Linux with kind 8 gives 1, so the triple alone does not settle it.
  const AttrCase Cases[] = {
      {Kw, nullptr, "dllexport", Win64, false, false, 1},
      {Kw, nullptr, "dllexport", "x86_64-pc-win32", false, false, 1},
      {Kw, nullptr, "dllimport", "i686-pc-windows-msvc", false, false, 1},
      {Kw, nullptr, "dllexport", "aarch64-pc-windows-msvc", false, false, 1},
      {Kw, nullptr, "dllexport", Linux, false, false, 0},
      {Kw, nullptr, "dllexport", "armeb-pc-windows-msvc", false, false, 0},
      {Decl, nullptr, "dllexport", "thumb-pc-windows-msvc", false, false, 1},
      {Cxx, "gnu", "dllimport", Win64, true, false, 1},
      {Cxx, "gnu", "dllimport", Win64, false, false, 0},
      {Kw, nullptr, "interrupt", "thumb-none-eabi", false, false, 1},
      {Kw, nullptr, "interrupt", "msp430-none-elf", false, false, 1},
      {Kw, nullptr, "interrupt", "i386-pc-linux-gnu", false, false, 1},
      {Kw, nullptr, "interrupt", "mipsel-unknown-linux", false, false, 1},
      {Kw, nullptr, "interrupt", "mips64-unknown-linux", false, false, 0},
      {Kw, nullptr, "interrupt", "aarch64-unknown-linux", false, false, 0},
      {Kw, nullptr, "far", "mips64el-unknown-linux", false, false, 1},
      {Kw, nullptr, "mips16", "mips64el-unknown-linux", false, false, 0},
      {Kw, nullptr, "mips16", "mips-unknown-linux", false, false, 1},
      {Kw, nullptr, "signal", "avr-none-none", false, false, 1},
      {Kw, nullptr, "signal", Linux, false, false, 0},
      {Kw, nullptr, "force_align_arg_pointer", "i586-pc-linux", false, false,
       1},
      {Kw, nullptr, "no_caller_saved_registers", "arm-none-eabi", false, false,
       0},
      {Kw, nullptr, "ifunc", Linux, false, false, 1},
      {Kw, nullptr, "ifunc", "x86_64-apple-macosx", false, false, 0},
      // novtable: a Windows-capable architecture with the Microsoft C++
      // ABI, whatever the operating system.
      {Decl, nullptr, "novtable", Linux, false, false, 1, 8},
      {Decl, nullptr, "novtable", Win64, false, false, 0, 0},
      {Decl, nullptr, "novtable", "mips-unknown-linux", false, false, 0, 8},
      {Decl, nullptr, "empty_bases", "arm-pc-windows-msvc", false, false, 1, 8},
  };
  // The message names the triple and the ABI kind, the inputs that vary most here. It leaves out
  // the syntax and the C++11 switch, so the two gnu dllimport rows on Win64 are told apart by
  // their expected values, 1 and 0.
  for (const AttrCase &Case : Cases)
    EXPECT_EQ(Case.Expected, ask(Case))
        << Case.Name << " on " << Case.Triple << " abi " << Case.AbiKind;
}

} // namespace
