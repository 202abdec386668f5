// The tables behind __has_feature, __has_extension and __has_builtin.

#include "Preprocessor/FeatureTables.h"

#include "Basic/DiagnosticIDs.h"
#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "PPTestSupport.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tresk;
using tresk::testing::c99;

namespace {

/// Std is 98, 11, 14 or 17.
LangOptions cxx(int Std) {
  LangOptions O;
  O.LangCxx = 1;
  // Any year but 98 turns on LangCxx11, so Std has to be one of the four listed years. The flags
  // build up: cxx(14) sets LangCxx, LangCxx11 and LangCxx14 and leaves LangCxx17 clear.
  O.LangCxx11 = Std != 98;
  O.LangCxx14 = Std == 14 || Std == 17;
  O.LangCxx17 = Std == 17;
  return O;
}

// One lookup: Setup changes default-constructed options and a default target, and hasFeatureName
// must then answer Expected for Name.
struct FeatureCase {
  const char *Name;
  // Takes both arguments by reference, so that its changes reach the options and target the loop
  // passes to the lookup.
  std::function<void(LangOptions &, SimpleTargetInfo &)> Setup;
  bool Expected;
};

// Names that depend on an option appear in rows that differ in that option alone, so a wrong
// answer points at the condition behind the name. For example, cxx_variable_templates is false
// under C++11 and true under C++14.
TEST(FeatureTables, Features) {
  auto None = [](LangOptions &, SimpleTargetInfo &) {};
  // Assigning cxx() replaces the whole LangOptions, so a setup that needs another option has to
  // set it after the assignment.
  auto Cxx11 = [](LangOptions &O, SimpleTargetInfo &) { O = cxx(11); };
  auto Cxx14 = [](LangOptions &O, SimpleTargetInfo &) { O = cxx(14); };
  auto NoTls = [](LangOptions &, SimpleTargetInfo &T) {
    T.threadLocalStorageSupported = false;
  };
  const FeatureCase Cases[] = {
      {"nullability", None, true},
      {"__nullability__", None, true},
      {"__nullability", None, false},
      {"nullability__", None, false},
      // Too short to be unwrapped; unknown as they stand.
      {"__", None, false},
      {"___", None, false},
      {"____", None, false},
      {"", None, false},
      {"unknown_thing", None, false},
      {"c_atomic", None, false},
      {"c_atomic", [](LangOptions &O, SimpleTargetInfo &) { O.LangC11 = 1; },
       true},
      {"c_thread_local",
       [](LangOptions &O, SimpleTargetInfo &) { O.LangC11 = 1; }, true},
      {"c_thread_local",
       [](LangOptions &O, SimpleTargetInfo &T) {
         // Same language mode as the row before, which expects true; the missing thread-local
         // support of the target is what turns the answer to false.
         O.LangC11 = 1;
         T.threadLocalStorageSupported = false;
       },
       false},
      {"cxx_lambdas", Cxx11, true},
      {"cxx_lambdas", None, false},
      {"cxx_variable_templates", Cxx11, false},
      {"cxx_variable_templates", Cxx14, true},
      {"cxx_thread_local", Cxx11, true},
      {"cxx_thread_local",
       [](LangOptions &O, SimpleTargetInfo &T) {
         // The C++ spelling follows the target as well: C++11 alone gives true in the row above.
         O = cxx(11);
         T.threadLocalStorageSupported = false;
       },
       false},
      {"is_pod", [](LangOptions &O, SimpleTargetInfo &) { O = cxx(98); }, true},
      {"is_sealed", [](LangOptions &O, SimpleTargetInfo &) { O = cxx(98); },
       false},
      {"is_sealed",
       [](LangOptions &O, SimpleTargetInfo &) {
         O = cxx(98);
         // Set after the assignment, which would otherwise reset it. The row above shows that
         // C++98 without this option does not have is_sealed.
         O.MicrosoftExtensions = 1;
       },
       true},
      {"objc_modules",
       [](LangOptions &O, SimpleTargetInfo &) { O.LangObjC2 = 1; }, false},
      {"objc_modules",
       [](LangOptions &O, SimpleTargetInfo &) {
         O.LangObjC2 = 1;
         // LangObjC2 without modules gives false in the row above, so both options are needed
         // here.
         O.modulesEnabled = 1;
       },
       true},
      {"objc_arr",
       [](LangOptions &O, SimpleTargetInfo &) { O.objCAutoRefCount = 1; },
       true},
      {"cxx_rtti", [](LangOptions &O, SimpleTargetInfo &) { O.rtti = 1; },
       false},
      {"cxx_rtti",
       [](LangOptions &O, SimpleTargetInfo &) { O.rtti = O.rttiData = 1; },
       true},
      {"tls", None, true},
      {"tls", NoTls, false},
      {"blocks", [](LangOptions &O, SimpleTargetInfo &) { O.blocks = 1; },
       true},
      {"address_checking",
       [](LangOptions &O, SimpleTargetInfo &) { O.RuntimeCheckers = 2; }, true},
      {"address_checking",
       [](LangOptions &O, SimpleTargetInfo &) { O.RuntimeCheckers = 4; },
       false},
      {"safe_stack",
       [](LangOptions &O, SimpleTargetInfo &) {
         // RuntimeCheckers is a bit mask. The cast comes before the shift because shifting a
         // 32-bit int by 43 is undefined. The address_checking rows above use the low bits: mask 2
         // (bit 1) turns the feature on, mask 4 (bit 2) does not.
         O.RuntimeCheckers = uint64_t(1) << 43;
       },
       true},
      {"hwaddress_checking",
       [](LangOptions &O, SimpleTargetInfo &) {
         O.RuntimeCheckers = uint64_t(1) << 50;
       },
       true},
      {"hardened_allocator",
       [](LangOptions &O, SimpleTargetInfo &) {
         // Sets each bit except 52, so a lookup that tests a wrong bit, or just a nonzero mask,
         // would answer true and fail the row.
         O.RuntimeCheckers = ~(uint64_t(1) << 52);
       },
       false},
  };
  for (const FeatureCase &C : Cases) {
    // Built anew for each row, so that nothing an earlier Setup changed carries over.
    LangOptions Opts;
    SimpleTargetInfo Target;
    C.Setup(Opts, Target);
    EXPECT_EQ(C.Expected, hasFeatureName(C.Name, Opts, Target)) << C.Name;
  }
}

// Both Objective-C names must accept the same set of runtime kinds. No other option is set, so the
// kind alone decides the answer.
TEST(FeatureTables, NonFragileRuntimeKinds) {
  SimpleTargetInfo Target;
  for (unsigned Kind = 0; Kind != 9; ++Kind) {
    LangOptions Opts;
    Opts.objCRuntimeKind = Kind;
    // Leaves 1, 4, 7 and 8 as the kinds that must answer false.
    bool Expected =
        Kind == 0 || Kind == 2 || Kind == 3 || Kind == 5 || Kind == 6;
    EXPECT_EQ(Expected, hasFeatureName("objc_nonfragile_abi", Opts, Target))
        << "kind " << Kind;
    EXPECT_EQ(Expected, hasFeatureName("objc_subscripting", Opts, Target))
        << "kind " << Kind;
  }
}

// hasExtensionName answers true for a name that is a feature in the given mode, or for an
// extension whose diagnostics are below error severity. The rows change the mode and the severity
// separately to tell these two ways apart.
TEST(FeatureTables, Extensions) {
  SimpleTargetInfo Target;
  struct Case {
    const char *Name;
    LangOptions Opts;
    unsigned Severity;
    bool Expected;
  } Cases[] = {
      // Extensions in every C++ mode, features only from their standard.
      {"cxx_variable_templates", cxx(98), SeverityIgnored, true},
      {"cxx_variable_templates", c99(), SeverityIgnored, false},
      {"cxx_init_captures", cxx(98), SeverityIgnored, false},
      {"cxx_init_captures", cxx(11), SeverityIgnored, true},
      {"__cxx_range_for__", cxx(98), SeverityWarning, true},
      // Extensions diagnosed as errors are not offered...
      {"c_atomic", c99(), SeverityError, false},
      {"c_atomic", c99(), SeverityFatal, false},
      {"c_atomic", c99(), SeverityWarning, true},
      {"c_atomic", c99(), SeverityIgnored, true},
      // ...but features still are.
      {"nullability", c99(), SeverityError, true},
      {"overloadable_unmarked", c99(), SeverityRemark, true},
      {"c_thread_local", c99(), SeverityIgnored, true},
      {"nothing_like_it", cxx(17), SeverityIgnored, false},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, hasExtensionName(C.Name, C.Opts, Target, C.Severity))
        << C.Name << " severity " << C.Severity;

  // The loop has already accepted c_thread_local with the same options and severity on the default
  // target, so lenient diagnostics do not make up for missing target support.
  SimpleTargetInfo NoTls;
  NoTls.threadLocalStorageSupported = false;
  EXPECT_FALSE(
      hasExtensionName("c_thread_local", c99(), NoTls, SeverityIgnored));
}

TEST(FeatureTables, Builtins) {
  LangOptions C = c99(), Cxx = cxx(11);
  // One table serves both languages: the language that counts is the options argument of
  // hasBuiltinName, as the two __make_integer_seq checks show.
  IdentifierTable Table(C);
  EXPECT_TRUE(hasBuiltinName(Table.get("__builtin_available"), C));
  EXPECT_TRUE(hasBuiltinName(Table.get("__is_target_os"), C));
  EXPECT_FALSE(hasBuiltinName(Table.get("__make_integer_seq"), C));
  EXPECT_TRUE(hasBuiltinName(Table.get("__make_integer_seq"), Cxx));
  EXPECT_TRUE(hasBuiltinName(Table.get("__type_pack_element"), Cxx));
  // The builtin table takes the spelling as it is.
  EXPECT_FALSE(hasBuiltinName(Table.get("builtin_available"), C));
  // Has to come before the ID is set below: here the identifier carries no builtin ID, and its
  // __builtin_ prefix alone is not enough.
  EXPECT_FALSE(hasBuiltinName(Table.get("__builtin_memcpy"), C));

  // An identifier that carries a builtin ID is a builtin whatever its name;
  // Objective-C keyword IDs below it are not.
  IdentifierInfo &Fn = Table.get("__builtin_memcpy");
  // 28 is the lowest value taken as a builtin ID, and 27, used below, is the highest that is not.
  // The two checks pin the boundary from both sides.
  Fn.setObjCOrBuiltinID(28);
  EXPECT_TRUE(hasBuiltinName(Fn, C));
  IdentifierInfo &AtWord = Table.get("some_word");
  AtWord.setObjCOrBuiltinID(27);
  EXPECT_FALSE(hasBuiltinName(AtWord, C));
}

} // namespace
