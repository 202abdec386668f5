//===- FeatureTables.cpp - Names for the feature-check operators ----------===//
//
// Tables sorted by (length, bytes) and searched without allocation; every
// condition is a plain read of a switch.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/FeatureTables.h"

#include "Basic/DiagnosticIDs.h"
#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Foundation/ArrayRef.h"
#include "Preprocessor/TargetInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace tresk;

namespace {

// Answers whether a feature, extension or builtin name holds for the current language options and
// target. The feature and extension queries strip one pair of surrounding double underscores,
// binary-search a constant table for the exact name, and evaluate the condition tag stored in the
// row found. The extension query asks the feature table first and consults its own table only if
// that fails and the caller's severity permits. The builtin query uses no table: it checks the
// identifier's ID, then a few fixed spellings. Nothing here keeps mutable state, so queries may
// come in any order, but both tables must stay sorted for the search to work.
enum FeatCond : unsigned char {
  FeatAlways,
  FeatC11,
  FeatC11Tls,
  FeatCxx11,
  FeatCxx11Tls,
  FeatCxx14,
  FeatCxx,
  FeatCxxMs,
  FeatObjC2,
  FeatObjC2Modules,
  FeatNonFragileRuntime,
  FeatArc,
  FeatArcWeak,
  FeatBlocks,
  FeatModules,
  FeatCxxExceptions,
  FeatRtti,
  FeatTls,
  FeatCheckers // any bit of Mask is on in runtimeCheckers
};

// One table entry. Rows are ordered by Length first and by the bytes of Name second, so a new row
// goes after all shorter names and in byte order among equals: "objc_arc" precedes "objc_arr", and
// both follow the 7-byte "modules". A misplaced row compiles, but the binary search can then miss
// it or its neighbours.
struct FeatureRow {
  // Must equal the number of characters in Name, because the search trusts it and never measures
  // the string. As an unsigned char it caps names at 255 bytes; the longest one here has 47.
  unsigned char Length;
  const char *Name;
  // Selects the case in holds() that decides this row. A new enumerator needs a case there,
  // otherwise its rows answer false.
  FeatCond Condition;
  // Read only for FeatCheckers rows; other rows carry 0. A FeatCheckers row with a zero mask could
  // never hold.
  uint64_t Mask;
};

// The run-time checker rows (*_checking, safe_stack, hardened_allocator)
// carry names of our own; their bits are those of runtimeCheckers.
const FeatureRow FeatureRows[] = {
    {3, "tls", FeatTls, 0x0ull},
    {6, "blocks", FeatBlocks, 0x0ull},
    {6, "is_pod", FeatCxx, 0x0ull},
    {7, "is_enum", FeatCxx, 0x0ull},
    {7, "modules", FeatModules, 0x0ull},
    {8, "c_atomic", FeatC11, 0x0ull},
    {8, "cxx_rtti", FeatRtti, 0x0ull},
    {8, "is_class", FeatCxx, 0x0ull},
    {8, "is_empty", FeatCxx, 0x0ull},
    {8, "is_final", FeatCxx, 0x0ull},
    {8, "is_union", FeatCxx, 0x0ull},
    {8, "objc_arc", FeatArc, 0x0ull},
    {8, "objc_arr", FeatArc, 0x0ull},
    {9, "c_alignas", FeatC11, 0x0ull},
    {9, "c_alignof", FeatC11, 0x0ull},
    {9, "is_sealed", FeatCxxMs, 0x0ull},
    {9, "objc_bool", FeatAlways, 0x0ull},
    {10, "cxx_atomic", FeatCxx11, 0x0ull},
    {10, "is_base_of", FeatCxx, 0x0ull},
    {10, "is_literal", FeatCxx, 0x0ull},
    {10, "is_trivial", FeatCxx, 0x0ull},
    {10, "safe_stack", FeatCheckers, 0x80000000000ull},
    {11, "cxx_alignas", FeatCxx11, 0x0ull},
    {11, "cxx_alignof", FeatCxx11, 0x0ull},
    {11, "cxx_lambdas", FeatCxx11, 0x0ull},
    {11, "cxx_nullptr", FeatCxx11, 0x0ull},
    {11, "is_abstract", FeatCxx, 0x0ull},
    {11, "nullability", FeatAlways, 0x0ull},
    {11, "objc_kindof", FeatObjC2, 0x0ull},
    {12, "cxx_decltype", FeatCxx11, 0x0ull},
    {12, "cxx_noexcept", FeatCxx11, 0x0ull},
    {12, "objc_modules", FeatObjC2Modules, 0x0ull},
    {13, "cxx_auto_type", FeatCxx11, 0x0ull},
    {13, "cxx_constexpr", FeatCxx11, 0x0ull},
    {13, "cxx_range_for", FeatCxx11, 0x0ull},
    {13, "objc_arc_weak", FeatArcWeak, 0x0ull},
    {13, "objc_generics", FeatObjC2, 0x0ull},
    {14, "assume_nonnull", FeatAlways, 0x0ull},
    {14, "c_thread_local", FeatC11Tls, 0x0ull},
    {14, "cxx_attributes", FeatCxx11, 0x0ull},
    {14, "cxx_exceptions", FeatCxxExceptions, 0x0ull},
    {14, "is_polymorphic", FeatCxx, 0x0ull},
    {14, "objc_bridge_id", FeatAlways, 0x0ull},
    {15, "c_static_assert", FeatC11, 0x0ull},
    {15, "memory_checking", FeatCheckers, 0x4ull},
    {15, "objc_fixed_enum", FeatObjC2, 0x0ull},
    {15, "objc_weak_class", FeatAlways, 0x0ull},
    {15, "ownership_holds", FeatAlways, 0x0ull},
    {15, "ownership_takes", FeatAlways, 0x0ull},
    {15, "thread_checking", FeatCheckers, 0x8ull},
    {15, "underlying_type", FeatCxx, 0x0ull},
    {16, "address_checking", FeatCheckers, 0x3ull},
    {16, "cxx_strong_enums", FeatCxx11, 0x0ull},
    {16, "cxx_thread_local", FeatCxx11Tls, 0x0ull},
    {16, "has_nothrow_copy", FeatCxx, 0x0ull},
    {16, "has_trivial_copy", FeatCxx, 0x0ull},
    {16, "is_constructible", FeatCxx, 0x0ull},
    {17, "cxx_decltype_auto", FeatCxx14, 0x0ull},
    {17, "cxx_init_captures", FeatCxx14, 0x0ull},
    {17, "cxx_static_assert", FeatCxx11, 0x0ull},
    {17, "cxx_user_literals", FeatCxx11, 0x0ull},
    {17, "dataflow_checking", FeatCheckers, 0x40ull},
    {17, "is_convertible_to", FeatCxx, 0x0ull},
    {17, "objc_instancetype", FeatObjC2, 0x0ull},
    {17, "objc_subscripting", FeatNonFragileRuntime, 0x0ull},
    {17, "ownership_returns", FeatAlways, 0x0ull},
    {18, "cxx_implicit_moves", FeatCxx11, 0x0ull},
    {18, "hardened_allocator", FeatCheckers, 0x10000000000000ull},
    {18, "has_nothrow_assign", FeatCxx, 0x0ull},
    {18, "has_trivial_assign", FeatCxx, 0x0ull},
    {18, "hwaddress_checking", FeatCheckers, 0x6000000000000ull},
    {18, "is_standard_layout", FeatCxx, 0x0ull},
    {19, "arc_cf_code_audited", FeatAlways, 0x0ull},
    {19, "cxx_aggregate_nsdmi", FeatCxx14, 0x0ull},
    {19, "cxx_alias_templates", FeatCxx11, 0x0ull},
    {19, "cxx_binary_literals", FeatCxx14, 0x0ull},
    {19, "cxx_generic_lambdas", FeatCxx14, 0x0ull},
    {19, "cxx_trailing_return", FeatCxx11, 0x0ull},
    {19, "efficiency_checking", FeatCheckers, 0x800000000ull},
    {19, "objc_array_literals", FeatObjC2, 0x0ull},
    {19, "objc_class_property", FeatObjC2, 0x0ull},
    {19, "objc_nonfragile_abi", FeatNonFragileRuntime, 0x0ull},
    {20, "c_generic_selections", FeatC11, 0x0ull},
    {20, "cxx_override_control", FeatCxx11, 0x0ull},
    {20, "cxx_unicode_literals", FeatCxx11, 0x0ull},
    {21, "attribute_cf_consumed", FeatAlways, 0x0ull},
    {21, "attribute_ns_consumed", FeatAlways, 0x0ull},
    {21, "cxx_deleted_functions", FeatCxx11, 0x0ull},
    {21, "cxx_inline_namespaces", FeatCxx11, 0x0ull},
    {21, "cxx_relaxed_constexpr", FeatCxx14, 0x0ull},
    {21, "cxx_rvalue_references", FeatCxx11, 0x0ull},
    {21, "enumerator_attributes", FeatAlways, 0x0ull},
    {21, "is_trivially_copyable", FeatCxx, 0x0ull},
    {21, "nullability_on_arrays", FeatAlways, 0x0ull},
    {22, "attribute_availability", FeatAlways, 0x0ull},
    {22, "attribute_overloadable", FeatAlways, 0x0ull},
    {22, "cxx_variable_templates", FeatCxx14, 0x0ull},
    {22, "cxx_variadic_templates", FeatCxx11, 0x0ull},
    {22, "has_trivial_destructor", FeatCxx, 0x0ull},
    {22, "has_virtual_destructor", FeatCxx, 0x0ull},
    {22, "objc_boxed_expressions", FeatObjC2, 0x0ull},
    {22, "objc_generics_variance", FeatObjC2, 0x0ull},
    {23, "cxx_defaulted_functions", FeatCxx11, 0x0ull},
    {23, "cxx_raw_string_literals", FeatCxx11, 0x0ull},
    {23, "cxx_unrestricted_unions", FeatCxx11, 0x0ull},
    {23, "has_nothrow_constructor", FeatCxx, 0x0ull},
    {23, "has_trivial_constructor", FeatCxx, 0x0ull},
    {23, "is_trivially_assignable", FeatCxx, 0x0ull},
    {24, "cxx_explicit_conversions", FeatCxx11, 0x0ull},
    {24, "objc_dictionary_literals", FeatObjC2, 0x0ull},
    {25, "attribute_ext_vector_type", FeatAlways, 0x0ull},
    {25, "cxx_access_control_sfinae", FeatCxx11, 0x0ull},
    {25, "cxx_nonstatic_member_init", FeatCxx11, 0x0ull},
    {25, "cxx_return_type_deduction", FeatCxx14, 0x0ull},
    {26, "attribute_diagnose_if_objc", FeatAlways, 0x0ull},
    {26, "attribute_ns_consumes_self", FeatAlways, 0x0ull},
    {26, "attribute_objc_ivar_unused", FeatAlways, 0x0ull},
    {26, "attribute_unused_on_fields", FeatAlways, 0x0ull},
    {26, "c_thread_safety_attributes", FeatAlways, 0x0ull},
    {26, "cxx_contextual_conversions", FeatCxx14, 0x0ull},
    {26, "is_trivially_constructible", FeatCxx, 0x0ull},
    {26, "objc_bridge_id_on_typedefs", FeatAlways, 0x0ull},
    {27, "attribute_analyzer_noreturn", FeatAlways, 0x0ull},
    {27, "attribute_availability_tvos", FeatAlways, 0x0ull},
    {27, "cxx_delegating_constructors", FeatCxx11, 0x0ull},
    {27, "cxx_inheriting_constructors", FeatCxx11, 0x0ull},
    {28, "attribute_objc_method_family", FeatAlways, 0x0ull},
    {28, "cxx_generalized_initializers", FeatCxx11, 0x0ull},
    {28, "cxx_local_type_template_args", FeatCxx11, 0x0ull},
    {29, "attribute_cf_returns_retained", FeatAlways, 0x0ull},
    {29, "attribute_ns_returns_retained", FeatAlways, 0x0ull},
    {29, "cxx_constexpr_string_builtins", FeatCxx11, 0x0ull},
    {29, "objc_property_explicit_atomic", FeatAlways, 0x0ull},
    {30, "attribute_availability_watchos", FeatAlways, 0x0ull},
    {30, "objc_boxed_nsvalue_expressions", FeatObjC2, 0x0ull},
    {32, "objc_protocol_qualifier_mangling", FeatAlways, 0x0ull},
    {33, "attribute_cf_returns_not_retained", FeatAlways, 0x0ull},
    {33, "attribute_deprecated_with_message", FeatAlways, 0x0ull},
    {33, "attribute_ns_returns_not_retained", FeatAlways, 0x0ull},
    {33, "cxx_reference_qualified_functions", FeatCxx11, 0x0ull},
    {34, "attribute_availability_with_strict", FeatAlways, 0x0ull},
    {34, "attribute_cf_returns_on_parameters", FeatAlways, 0x0ull},
    {34, "attribute_unavailable_with_message", FeatAlways, 0x0ull},
    {34, "cxx_default_function_template_args", FeatCxx11, 0x0ull},
    {34, "objc_default_synthesize_properties", FeatObjC2, 0x0ull},
    {35, "attribute_availability_in_templates", FeatAlways, 0x0ull},
    {35, "attribute_availability_with_message", FeatAlways, 0x0ull},
    {36, "attribute_availability_app_extension", FeatAlways, 0x0ull},
    {36, "cxx_decltype_incomplete_return_types", FeatCxx11, 0x0ull},
    {37, "attribute_deprecated_with_replacement", FeatAlways, 0x0ull},
    {39, "attribute_availability_with_replacement", FeatAlways, 0x0ull},
    {47, "attribute_availability_with_version_underscores", FeatAlways, 0x0ull},
};
// Names that __has_extension accepts beyond the feature table, with the same sort order. Most
// repeat a feature name under a looser condition: "c_atomic" needs C11 as a feature but always
// holds here, and "cxx_init_captures" drops from C++14 to C++11. "overloadable_unmarked" has no
// feature row, so it can be true only as an extension.
const FeatureRow ExtensionRows[] = {
    {8, "c_atomic", FeatAlways, 0},
    {9, "c_alignas", FeatAlways, 0},
    {9, "c_alignof", FeatAlways, 0},
    {10, "cxx_atomic", FeatCxx, 0},
    {13, "cxx_range_for", FeatCxx, 0},
    {14, "c_thread_local", FeatTls, 0},
    {15, "c_static_assert", FeatAlways, 0},
    {17, "cxx_init_captures", FeatCxx11, 0},
    {19, "cxx_binary_literals", FeatAlways, 0},
    {20, "c_generic_selections", FeatAlways, 0},
    {20, "cxx_override_control", FeatCxx, 0},
    {21, "cxx_deleted_functions", FeatCxx, 0},
    {21, "cxx_inline_namespaces", FeatCxx, 0},
    {21, "cxx_rvalue_references", FeatCxx, 0},
    {21, "overloadable_unmarked", FeatAlways, 0},
    {22, "cxx_variable_templates", FeatCxx, 0},
    {22, "cxx_variadic_templates", FeatCxx, 0},
    {24, "cxx_explicit_conversions", FeatCxx, 0},
    {25, "cxx_nonstatic_member_init", FeatCxx, 0},
    {28, "cxx_local_type_template_args", FeatCxx, 0},
    {33, "cxx_reference_qualified_functions", FeatCxx, 0},
};

/// Builtin-function IDs start here in the identifier's keyword/builtin
/// field; lower values are Objective-C keyword IDs.
const unsigned FirstBuiltinID = 28;

// Evaluates a row's condition against the options and target. The row's name plays no part, so
// rows sharing a tag always get the same answer, except FeatCheckers rows, which also depend on
// their mask.
bool holds(const FeatureRow &Row, const LangOptions &LO,
           const TargetInfo &Target) {
  // Thread-local storage is a property of the target, not the language. The C11 and C++11 variants
  // below combine it with the language switch, while plain FeatTls uses it alone.
  bool Tls = Target.threadLocalStorageSupported;
  switch (Row.Condition) {
  case FeatAlways:
    return true;
  case FeatC11:
    return LO.LangC11;
  case FeatC11Tls:
    return LO.LangC11 && Tls;
  case FeatCxx11:
    return LO.LangCxx11;
  case FeatCxx11Tls:
    return LO.LangCxx11 && Tls;
  case FeatCxx14:
    return LO.LangCxx14;
  case FeatCxx:
    return LO.LangCxx;
  case FeatCxxMs:
    return LO.LangCxx && LO.MicrosoftExtensions;
  case FeatObjC2:
    return LO.LangObjC2;
  case FeatObjC2Modules:
    return LO.LangObjC2 && LO.modulesEnabled;
  // Only the listed runtime kinds qualify; any other value, such as 1 or 4, answers false, so a
  // newly added kind is rejected until it is listed here.
  case FeatNonFragileRuntime: {
    uint32_t K = LO.objCRuntimeKind;
    return K == 0 || K == 2 || K == 3 || K == 5 || K == 6;
  }
  case FeatArc:
    return LO.objCAutoRefCount;
  case FeatArcWeak:
    return LO.objCWeakReferences;
  case FeatBlocks:
    return LO.blocks;
  case FeatModules:
    return LO.modulesEnabled;
  case FeatCxxExceptions:
    return LO.cxxExceptions;
  case FeatRtti:
    // Both switches are required: turning off either one makes "cxx_rtti" false.
    return LO.rtti && LO.rttiData;
  case FeatTls:
    return Tls;
  case FeatCheckers:
    // One shared bit is enough. With mask 0x3, "address_checking" holds when the checkers contain
    // 0x1, 0x2 or both; with 0x4 alone it does not, though "memory_checking" does.
    return (LO.RuntimeCheckers & Row.Mask) != 0;
  }
  // Every enumerator returns from the switch, so this is reached only for a value outside the
  // enumeration.
  return false;
}

// Finds the row whose name equals Name exactly, or returns null. The array is taken by reference
// so that N is deduced, which lets the same code search both tables without a separate count to
// keep in step.
template <size_t N>
const FeatureRow *findRow(const FeatureRow (&Rows)[N], ovra::StringRef Name) {
  auto Less = [](const FeatureRow &R, ovra::StringRef S) {
    // Comparing lengths first means the memcmp below runs only on equal lengths, so it never reads
    // past either string and Name needs no terminating null. Length is widened for the comparison,
    // so a Name longer than 255 bytes cannot wrap round to match a short row.
    if (R.Length != S.size())
      return R.Length < S.size();
    return std::memcmp(R.Name, S.data(), S.size()) < 0;
  };
  // Gives the first row not ordered before Name, which is not necessarily a match. For "is_pod" it
  // passes "tls" and "blocks" and stops on the right row; for "is_foo" it stops on the same row,
  // since 'f' sorts before 'p', and the test below turns that into a miss.
  const FeatureRow *It = std::lower_bound(Rows, Rows + N, Name, Less);
  // The order of these tests matters: the end check guards the dereference, and the length check
  // guards the memcmp. An empty Name lands on the first row and fails on length.
  if (It == Rows + N || It->Length != Name.size() ||
      std::memcmp(It->Name, Name.data(), Name.size()) != 0)
    return nullptr;
  return It;
}

/// __name__ (four bytes or more) is looked up as name.
ovra::StringRef normalise(ovra::StringRef Name) {
  // The size test keeps the two underscore pairs from overlapping: "___" starts and ends with
  // "__", but subtracting 4 from its size would wrap. "__tls__" has 7 bytes and yields the 3 from
  // offset 2, "tls"; "____" yields the empty name, which matches no row. Only one layer is
  // removed.
  if (Name.size() >= 4 && Name.startswith("__") && Name.endswith("__"))
    return Name.substr(2, Name.size() - 4);
  return Name;
}

} // namespace

// An unknown name and a known name whose condition fails both give false; callers cannot tell them
// apart.
bool tresk::hasFeatureName(ovra::StringRef Name, const LangOptions &LangOpts,
                           const TargetInfo &Target) {
  const FeatureRow *Row = findRow(FeatureRows, normalise(Name));
  return Row && holds(*Row, LangOpts, Target);
}

// Name is passed on as written, because hasFeatureName normalises it itself; normalising
// beforehand would strip a second layer of underscores.
bool tresk::hasExtensionName(ovra::StringRef Name, const LangOptions &LangOpts,
                             const TargetInfo &Target,
                             unsigned ExtensionSeverity) {
  if (hasFeatureName(Name, LangOpts, Target))
    return true;
  // Tested after the feature lookup, so a strict severity hides only names that are mere
  // extensions. A severity equal to SeverityWarning still reaches the table. In C++11 mode,
  // "cxx_init_captures" is therefore true at warning level and false above it, unless C++14 is on
  // too.
  if (ExtensionSeverity > SeverityWarning)
    return false;
  const FeatureRow *Row = findRow(ExtensionRows, normalise(Name));
  return Row && holds(*Row, LangOpts, Target);
}

// Unlike the two queries above, this one compares the spelling exactly as written, since the
// underscores are part of these names.
bool tresk::hasBuiltinName(const IdentifierInfo &II,
                           const LangOptions &LangOpts) {
  // The field is shared with Objective-C keywords, so a nonzero ID is not enough: 27 is a keyword
  // and falls through to the spelling checks, while 28 is already a builtin.
  if (II.getObjCOrBuiltinID() >= FirstBuiltinID)
    return true;
  ovra::StringRef Name = II.getName();
  // These two depend on the language, so this returns at once with the C++ switch: in C they
  // answer false.
  if (Name == "__make_integer_seq" || Name == "__type_pack_element")
    return LangOpts.LangCxx;
  // Names accepted in every language mode although their ID is below the builtin range. Any other
  // spelling answers false, so a further name of this kind has to be added here.
  return Name == "__builtin_available" || Name == "__is_target_arch" ||
         Name == "__is_target_vendor" || Name == "__is_target_os" ||
         Name == "__is_target_environment";
}
