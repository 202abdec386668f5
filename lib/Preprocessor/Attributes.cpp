//===- Attributes.cpp - Which attribute names the target knows ------------===//
//
// Each list is sorted by (length, bytes) so a lookup is a binary search
// that compares lengths before contents and allocates nothing.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/Attributes.h"

#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Foundation/ArrayRef.h"
#include "Preprocessor/TargetInfo.h"

#include <algorithm>
#include <cstring>

using namespace tresk;

namespace {

// Answers whether an attribute name is known in a given spelling, as a number where 0 means no.
// hasAttribute trims the name, lets the syntax and scope pick one constant table and one answer
// column, then has findRow search that table and holds test the row's condition against the
// target. A row's number is returned only if both succeed. The tables are read-only and no state
// is kept between calls, so the result depends on the arguments alone. A new condition needs an
// enumerator here and a case in holds.
enum Cond : unsigned char {
  CondAlways,
  CondMips,   // mips, mipsel, mips64, mips64el
  CondMips32, // mips, mipsel
  CondX86Any, // 32-bit x86, x86_64
  CondAvr,
  CondInterrupt,  // 32-bit ARM, avr, x86, x86_64, msp430, mips, mipsel
  CondWindowsDll, // Windows-capable architecture on Windows
  CondElf,
  CondMsAbi // Windows-capable architecture with the Microsoft C++ ABI
};

// One known name with its answers and the target condition they share. The member order matters
// because the tables fill rows by position, and a row that stops after Condition gets 0 for both
// scoped answers.
struct AttrRow {
  // Must equal the number of characters in Name, since it is both the first sort key and the byte
  // count that findRow relies on when it compares contents. The longest name here has 46
  // characters, well within the 255 an unsigned char usually holds.
  unsigned char Length;
  const char *Name;
  // A row may exist only for its scoped answers: "fallthrough" in KeywordRows has 0 here and
  // 201603 in TreskAnswer, so the keyword form reports it as unknown while [[tresk::fallthrough]]
  // is known.
  int Answer; // 0: not in this form
  Cond Condition;
  // The keyword form's rows also stand for the [[tresk::name]] and
  // [[gnu::name]] spellings, which share their condition; 0: no such
  // spelling.
  int TreskAnswer = 0, GnuAnswer = 0;
};

// The __attribute__ names, with the answers of the two scoped double-bracket
// spellings. Rows whose names the language leaves to us: run-time checking
// exemptions (no_runtime_check takes the checker names, the others exempt
// one checker) and the function-tracing switches (trace_*).
const AttrRow KeywordRows[] = {
    {3, "far", 1, CondMips, 0, 1},
    {3, "hot", 1, CondAlways, 0, 1},
    {3, "pcs", 1, CondAlways, 0, 1},
    {4, "cold", 1, CondAlways, 0, 1},
    {4, "host", 1, CondAlways, 0, 0},
    {4, "mode", 1, CondAlways, 0, 1},
    {4, "near", 1, CondMips, 0, 1},
    {4, "pure", 1, CondAlways, 0, 1},
    {4, "used", 1, CondAlways, 0, 1},
    {4, "weak", 1, CondAlways, 0, 1},
    {5, "alias", 1, CondAlways, 0, 1},
    {5, "cdecl", 1, CondAlways, 0, 1},
    {5, "const", 1, CondAlways, 0, 1},
    {5, "ifunc", 1, CondElf, 0, 1},
    {5, "naked", 1, CondAlways, 0, 1},
    {5, "nosvm", 1, CondAlways, 0, 0},
    {6, "blocks", 1, CondAlways, 1, 0},
    {6, "common", 1, CondAlways, 0, 1},
    {6, "device", 1, CondAlways, 0, 0},
    {6, "format", 1, CondAlways, 0, 1},
    {6, "global", 1, CondAlways, 0, 0},
    {6, "kernel", 1, CondAlways, 0, 0},
    {6, "malloc", 1, CondAlways, 0, 1},
    {6, "mips16", 1, CondMips32, 0, 1},
    {6, "ms_abi", 1, CondAlways, 0, 1},
    {6, "packed", 1, CondAlways, 0, 1},
    {6, "pascal", 1, CondAlways, 1, 0},
    {6, "shared", 1, CondAlways, 0, 0},
    {6, "signal", 1, CondAvr, 0, 1},
    {6, "target", 1, CondAlways, 0, 1},
    {6, "unused", 1, CondAlways, 0, 201603},
    {7, "__const", 1, CondAlways, 0, 1},
    {7, "abi_tag", 1, CondAlways, 0, 1},
    {7, "aligned", 1, CondAlways, 0, 1},
    {7, "bounded", 1, CondAlways, 0, 0},
    {7, "cleanup", 1, CondAlways, 0, 1},
    {7, "flatten", 1, CondAlways, 0, 1},
    {7, "minsize", 1, CondAlways, 1, 0},
    {7, "nodebug", 1, CondAlways, 0, 1},
    {7, "nonnull", 1, CondAlways, 0, 1},
    {7, "nothrow", 1, CondAlways, 0, 1},
    {7, "nv_weak", 1, CondAlways, 0, 0},
    {7, "objc_gc", 1, CondAlways, 1, 0},
    {7, "optnone", 1, CondAlways, 1, 0},
    {7, "regcall", 1, CondAlways, 0, 1},
    {7, "regparm", 1, CondAlways, 0, 1},
    {7, "section", 1, CondAlways, 0, 1},
    {7, "stdcall", 1, CondAlways, 0, 1},
    {7, "weakref", 1, CondAlways, 0, 1},
    {8, "NSObject", 1, CondAlways, 1, 0},
    {8, "annotate", 1, CondAlways, 1, 0},
    {8, "constant", 1, CondAlways, 0, 0},
    {8, "fastcall", 1, CondAlways, 0, 1},
    {8, "ibaction", 1, CondAlways, 1, 0},
    {8, "iboutlet", 1, CondAlways, 1, 0},
    {8, "lockable", 1, CondAlways, 0, 0},
    {8, "nocommon", 1, CondAlways, 0, 1},
    {8, "noescape", 1, CondAlways, 1, 0},
    {8, "noinline", 1, CondAlways, 0, 1},
    {8, "nomips16", 1, CondMips32, 0, 1},
    {8, "noreturn", 1, CondAlways, 0, 1},
    {8, "sentinel", 1, CondAlways, 0, 1},
    {8, "sysv_abi", 1, CondAlways, 0, 1},
    {8, "thiscall", 1, CondAlways, 0, 1},
    {9, "dllexport", 1, CondWindowsDll, 0, 1},
    {9, "dllimport", 1, CondWindowsDll, 0, 1},
    {9, "enable_if", 1, CondAlways, 0, 0},
    {9, "flag_enum", 1, CondAlways, 1, 0},
    {9, "interrupt", 1, CondInterrupt, 0, 1},
    {9, "long_call", 1, CondMips, 0, 1},
    {9, "may_alias", 1, CondAlways, 0, 1},
    {9, "micromips", 1, CondMips32, 0, 1},
    {9, "ms_struct", 1, CondAlways, 0, 1},
    {9, "selectany", 1, CondAlways, 0, 1},
    {9, "swiftcall", 1, CondAlways, 1, 0},
    {9, "tls_model", 1, CondAlways, 0, 1},
    {9, "vecreturn", 1, CondAlways, 1, 0},
    {10, "alloc_size", 1, CondAlways, 0, 1},
    {10, "capability", 1, CondAlways, 1, 0},
    {10, "consumable", 1, CondAlways, 1, 0},
    {10, "convergent", 1, CondAlways, 1, 0},
    {10, "deprecated", 1, CondAlways, 0, 201309},
    {10, "destructor", 1, CondAlways, 0, 1},
    {10, "format_arg", 1, CondAlways, 0, 1},
    {10, "gnu_inline", 1, CondAlways, 0, 1},
    {10, "guarded_by", 1, CondAlways, 0, 0},
    {10, "short_call", 1, CondMips, 0, 1},
    {10, "vectorcall", 1, CondAlways, 1, 0},
    {10, "visibility", 1, CondAlways, 0, 1},
    {11, "align_value", 1, CondAlways, 0, 0},
    {11, "alloc_align", 1, CondAlways, 0, 1},
    {11, "cf_consumed", 1, CondAlways, 1, 0},
    {11, "constructor", 1, CondAlways, 0, 1},
    {11, "diagnose_if", 1, CondAlways, 0, 0},
    {11, "fallthrough", 0, CondAlways, 201603, 0},
    {11, "guarded_var", 1, CondAlways, 1, 0},
    {11, "noduplicate", 1, CondAlways, 1, 0},
    {11, "nomicromips", 1, CondMips32, 0, 1},
    {11, "ns_consumed", 1, CondAlways, 1, 0},
    {11, "objc_bridge", 1, CondAlways, 1, 0},
    {11, "unavailable", 1, CondAlways, 1, 0},
    {11, "vector_size", 1, CondAlways, 0, 1},
    {11, "warn_unused", 1, CondAlways, 0, 1},
    {11, "weak_import", 1, CondAlways, 1, 0},
    {12, "availability", 1, CondAlways, 0, 0},
    {12, "objc_boxable", 1, CondAlways, 1, 0},
    {12, "overloadable", 1, CondAlways, 1, 0},
    {12, "preserve_all", 1, CondAlways, 1, 0},
    {13, "address_space", 1, CondAlways, 1, 0},
    {13, "always_inline", 1, CondAlways, 0, 1},
    {13, "callable_when", 1, CondAlways, 1, 0},
    {13, "init_priority", 1, CondAlways, 0, 1},
    {13, "launch_bounds", 1, CondAlways, 0, 0},
    {13, "lock_returned", 1, CondAlways, 0, 0},
    {13, "preserve_most", 1, CondAlways, 1, 0},
    {13, "pt_guarded_by", 1, CondAlways, 0, 0},
    {13, "returns_twice", 1, CondAlways, 0, 1},
    {13, "set_typestate", 1, CondAlways, 1, 0},
    {13, "swift_context", 1, CondAlways, 1, 0},
    {13, "vec_type_hint", 1, CondAlways, 0, 0},
    {14, "acquired_after", 1, CondAlways, 0, 0},
    {14, "assume_aligned", 1, CondAlways, 0, 1},
    {14, "cudart_builtin", 1, CondAlways, 0, 0},
    {14, "device_builtin", 1, CondAlways, 0, 0},
    {14, "intel_ocl_bicc", 1, CondAlways, 1, 0},
    {14, "locks_excluded", 1, CondAlways, 0, 0},
    {14, "no_split_stack", 1, CondAlways, 0, 1},
    {14, "objc_exception", 1, CondAlways, 1, 0},
    {14, "objc_ownership", 1, CondAlways, 1, 0},
    {14, "pt_guarded_var", 1, CondAlways, 1, 0},
    {14, "test_typestate", 1, CondAlways, 1, 0},
    {14, "trace_log_args", 1, CondAlways, 1, 0},
    {15, "acquired_before", 1, CondAlways, 0, 0},
    {15, "amdgpu_num_sgpr", 1, CondAlways, 1, 0},
    {15, "amdgpu_num_vgpr", 1, CondAlways, 1, 0},
    {15, "ext_vector_type", 1, CondAlways, 0, 0},
    {15, "no_memory_check", 1, CondAlways, 1, 0},
    {15, "no_thread_check", 1, CondAlways, 0, 1},
    {15, "not_tail_called", 1, CondAlways, 1, 0},
    {15, "objc_root_class", 1, CondAlways, 1, 0},
    {15, "ownership_holds", 1, CondAlways, 1, 0},
    {15, "ownership_takes", 1, CondAlways, 1, 0},
    {15, "param_typestate", 1, CondAlways, 1, 0},
    {15, "returns_nonnull", 1, CondAlways, 0, 1},
    {15, "scoped_lockable", 1, CondAlways, 1, 0},
    {15, "type_visibility", 1, CondAlways, 1, 0},
    {15, "unlock_function", 1, CondAlways, 1, 0},
    {16, "internal_linkage", 1, CondAlways, 1, 0},
    {16, "neon_vector_type", 1, CondAlways, 1, 0},
    {16, "no_address_check", 1, CondAlways, 0, 1},
    {16, "no_runtime_check", 1, CondAlways, 1, 0},
    {16, "ns_consumes_self", 1, CondAlways, 1, 0},
    {16, "pass_object_size", 1, CondAlways, 1, 0},
    {16, "return_typestate", 1, CondAlways, 1, 0},
    {17, "analyzer_noreturn", 1, CondAlways, 0, 0},
    {17, "assert_capability", 1, CondAlways, 1, 0},
    {17, "objc_runtime_name", 1, CondAlways, 1, 0},
    {17, "ownership_returns", 1, CondAlways, 1, 0},
    {17, "shared_capability", 1, CondAlways, 1, 0},
    {17, "transparent_union", 1, CondAlways, 0, 1},
    {18, "acquire_capability", 1, CondAlways, 1, 0},
    {18, "assert_shared_lock", 1, CondAlways, 0, 0},
    {18, "carries_dependency", 1, CondAlways, 0, 0},
    {18, "disable_tail_calls", 1, CondAlways, 1, 0},
    {18, "enum_extensibility", 1, CondAlways, 1, 0},
    {18, "iboutletcollection", 1, CondAlways, 1, 0},
    {18, "objc_method_family", 1, CondAlways, 1, 0},
    {18, "opencl_unroll_hint", 1, CondAlways, 0, 0},
    {18, "release_capability", 1, CondAlways, 1, 0},
    {18, "swift_error_result", 1, CondAlways, 1, 0},
    {18, "warn_unused_result", 1, CondAlways, 201603, 201603},
    {19, "amdgpu_waves_per_eu", 1, CondAlways, 1, 0},
    {19, "cf_audited_transfer", 1, CondAlways, 1, 0},
    {19, "cf_returns_retained", 1, CondAlways, 1, 0},
    {19, "cf_unknown_transfer", 1, CondAlways, 1, 0},
    {19, "ns_returns_retained", 1, CondAlways, 1, 0},
    {19, "objc_bridge_mutable", 1, CondAlways, 1, 0},
    {19, "objc_bridge_related", 1, CondAlways, 0, 0},
    {19, "objc_requires_super", 1, CondAlways, 1, 0},
    {19, "requires_capability", 1, CondAlways, 1, 0},
    {20, "neon_polyvector_type", 1, CondAlways, 1, 0},
    {20, "objc_runtime_visible", 1, CondAlways, 1, 0},
    {20, "reqd_work_group_size", 1, CondAlways, 0, 0},
    {20, "shared_lock_function", 1, CondAlways, 0, 0},
    {20, "work_group_size_hint", 1, CondAlways, 0, 0},
    {21, "assert_exclusive_lock", 1, CondAlways, 0, 0},
    {21, "lto_visibility_public", 1, CondAlways, 1, 0},
    {21, "objc_precise_lifetime", 1, CondAlways, 1, 0},
    {21, "pointer_with_type_tag", 1, CondAlways, 0, 0},
    {21, "shared_locks_required", 1, CondAlways, 1, 0},
    {21, "swift_indirect_result", 1, CondAlways, 1, 0},
    {21, "type_tag_for_datatype", 1, CondAlways, 0, 0},
    {22, "argument_with_type_tag", 1, CondAlways, 0, 0},
    {22, "external_source_symbol", 1, CondAlways, 1, 0},
    {22, "no_instrument_function", 1, CondAlways, 0, 1},
    {22, "objc_independent_class", 1, CondAlways, 1, 0},
    {22, "trace_never_instrument", 1, CondAlways, 1, 0},
    {22, "try_acquire_capability", 1, CondAlways, 1, 0},
    {23, "cf_returns_not_retained", 1, CondAlways, 1, 0},
    {23, "exclusive_lock_function", 1, CondAlways, 0, 0},
    {23, "force_align_arg_pointer", 1, CondX86Any, 0, 1},
    {23, "ns_returns_autoreleased", 1, CondAlways, 1, 0},
    {23, "ns_returns_not_retained", 1, CondAlways, 1, 0},
    {23, "shared_trylock_function", 1, CondAlways, 0, 0},
    {23, "trace_always_instrument", 1, CondAlways, 1, 0},
    {24, "assert_shared_capability", 1, CondAlways, 1, 0},
    {24, "exclusive_locks_required", 1, CondAlways, 1, 0},
    {25, "acquire_shared_capability", 1, CondAlways, 1, 0},
    {25, "intel_reqd_sub_group_size", 1, CondAlways, 0, 0},
    {25, "no_caller_saved_registers", 1, CondX86Any, 0, 1},
    {25, "no_thread_safety_analysis", 1, CondAlways, 1, 0},
    {25, "release_shared_capability", 1, CondAlways, 1, 0},
    {26, "consumable_auto_cast_state", 1, CondAlways, 1, 0},
    {26, "exclusive_trylock_function", 1, CondAlways, 0, 0},
    {26, "no_address_safety_analysis", 1, CondAlways, 0, 1},
    {26, "objc_returns_inner_pointer", 1, CondAlways, 1, 0},
    {26, "release_generic_capability", 1, CondAlways, 1, 0},
    {26, "requires_shared_capability", 1, CondAlways, 1, 0},
    {27, "amdgpu_flat_work_group_size", 1, CondAlways, 1, 0},
    {27, "device_builtin_surface_type", 1, CondAlways, 0, 0},
    {27, "device_builtin_texture_type", 1, CondAlways, 0, 0},
    {27, "objc_designated_initializer", 1, CondAlways, 1, 0},
    {27, "objc_subclassing_restricted", 1, CondAlways, 1, 0},
    {28, "consumable_set_state_on_read", 1, CondAlways, 1, 0},
    {29, "try_acquire_shared_capability", 1, CondAlways, 1, 0},
    {31, "require_constant_initialization", 1, CondAlways, 1, 0},
    {34, "objc_requires_property_definitions", 1, CondAlways, 1, 0},
    {35, "objc_arc_weak_reference_unavailable", 1, CondAlways, 1, 0},
    {46, "objc_protocol_requires_explicit_implementation", 1, CondAlways, 1, 0},
};
// Names for the declspec form. The rows leave out the two scoped answers, which then default to 0;
// only Answer is read from this table. Conditions are set per table, so a name that also appears
// in KeywordRows, such as "dllexport", needs its condition repeated here.
const AttrRow DeclspecRows[] = {
    {4, "uuid", 1, CondAlways},
    {5, "align", 1, CondAlways},
    {5, "naked", 1, CondAlways},
    {6, "thread", 1, CondAlways},
    {7, "noalias", 1, CondAlways},
    {7, "nothrow", 1, CondAlways},
    {8, "__host__", 1, CondAlways},
    {8, "allocate", 1, CondAlways},
    {8, "noinline", 1, CondAlways},
    {8, "noreturn", 1, CondAlways},
    {8, "novtable", 1, CondMsAbi},
    {8, "property", 1, CondAlways},
    {8, "restrict", 1, CondAlways},
    {9, "dllexport", 1, CondWindowsDll},
    {9, "dllimport", 1, CondWindowsDll},
    {9, "selectany", 1, CondAlways},
    {10, "__device__", 1, CondAlways},
    {10, "__global__", 1, CondAlways},
    {10, "__shared__", 1, CondAlways},
    {10, "deprecated", 1, CondAlways},
    {11, "empty_bases", 1, CondMsAbi},
    {12, "__constant__", 1, CondAlways},
    {14, "layout_version", 1, CondMsAbi},
    {17, "__launch_bounds__", 1, CondAlways},
    {18, "__cudart_builtin__", 1, CondAlways},
    {18, "__device_builtin__", 1, CondAlways},
    {31, "__device_builtin_surface_type__", 1, CondAlways},
    {31, "__device_builtin_texture_type__", 1, CondAlways},
};
// Kept apart from the keyword table because "uuid" is known in this form and in the declspec form
// but has no row in KeywordRows.
const AttrRow SquareRows[] = {
    {4, "uuid", 1, CondAlways},
};
// Names for double brackets without a scope. A name that is only in KeywordRows is unknown here:
// [[packed]] gives 0 while [[gnu::packed]] gives 1. The answers are returned as they stand, so
// [[noreturn]] yields 200809 and not merely 1.
const AttrRow CxxNoneRows[] = {
    {6, "unused", 201603, CondAlways},
    {8, "noreturn", 200809, CondAlways},
    {9, "nodiscard", 201603, CondAlways},
    {10, "deprecated", 201309, CondAlways},
    {11, "fallthrough", 201603, CondAlways},
    {12, "maybe_unused", 201603, CondAlways},
    {18, "carries_dependency", 200809, CondAlways},
    {18, "warn_unused_result", 201603, CondAlways},
};
// Reached only through the gsl scope, so "suppress" without a scope is unknown.
const AttrRow CxxGslRows[] = {
    {8, "suppress", 1, CondAlways},
};
// The C form has its own table because its answers differ from the C++ ones for the same names:
// "nodiscard" gives 1 here and 201603 in CxxNoneRows.
const AttrRow CRows[] = {
    {9, "nodiscard", 1, CondAlways},
    {10, "deprecated", 1, CondAlways},
    {11, "fallthrough", 1, CondAlways},
    {12, "maybe_unused", 1, CondAlways},
};
// Two of these names contain a space that counts towards the length: "declare simd" is 7 + 1 + 4 =
// 12. The lookup compares the whole string, so the caller has to pass both words joined by exactly
// one space. With two rows to a line, the sort order runs left to right and then down.
const AttrRow PragmaRows[] = {
    {4, "loop", 1, CondAlways},          {6, "unroll", 1, CondAlways},
    {8, "init_seg", 1, CondAlways},      {8, "nounroll", 1, CondAlways},
    {12, "declare simd", 1, CondAlways}, {14, "declare target", 1, CondAlways},
};

// Takes the array by reference so that N is deduced, and a row added to a table is counted without
// further edits. The result is a view and not a copy; it stays valid because the tables live as
// long as the program.
template <size_t N> ovra::ArrayRef<AttrRow> rowsOf(const AttrRow (&Rows)[N]) {
  return ovra::ArrayRef<AttrRow>(Rows, N);
}

using Arch = ovra::Triple::Architecture;

// Covers both byte orders of arm and thumb but not aarch64, so "interrupt" is known on armeb and
// unknown on aarch64.
bool isArm32(Arch A) {
  return A == Arch::arm || A == Arch::armeb || A == Arch::thumb ||
         A == Arch::thumbeb;
}
bool isMips32(Arch A) { return A == Arch::mips || A == Arch::mipsel; }
// Adds the 64-bit variants to isMips32. The two are kept apart because some rows accept only the
// 32-bit ones: on mips64 "far" is known but "mips16" is not.
bool isMips(Arch A) {
  return isMips32(A) || A == Arch::mips64 || A == Arch::mips64el;
}
bool isX86(Arch A) { return A == Arch::x86 || A == Arch::x86_64; }
// Narrower than isArm32 on purpose of the Windows conditions: armeb and thumbeb are left out,
// while aarch64 is included.
bool isWindowsCapable(Arch A) {
  return A == Arch::arm || A == Arch::thumb || A == Arch::aarch64 || isX86(A);
}

// Decides from the target alone; language options are checked in hasAttribute. Each enumerator has
// a case that returns, so adding one to Cond without a case here would make its rows unknown on
// every target.
bool holds(Cond C, const TargetInfo &Target) {
  const ovra::Triple &T = Target.triple;
  Arch A = T.getArch();
  switch (C) {
  case CondAlways:
    return true;
  case CondMips:
    return isMips(A);
  case CondMips32:
    return isMips32(A);
  case CondX86Any:
    return isX86(A);
  case CondAvr:
    return A == Arch::avr;
  // Takes the 32-bit mips variants only, so "interrupt" is unknown on mips64 even though
  // "long_call", which uses CondMips, is known there.
  case CondInterrupt:
    return isArm32(A) || A == Arch::avr || isX86(A) || A == Arch::msp430 ||
           isMips32(A);
  case CondWindowsDll:
    // Both tests are needed: x86_64 with another operating system fails the second, and a Windows
    // target on an architecture outside the list fails the first.
    return isWindowsCapable(A) && T.getOS() == ovra::Triple::OSKind::win32;
  case CondElf:
    // Looks at the object format and not at the architecture or operating system, so "ifunc"
    // follows the kind of object file the target produces.
    return T.getObjectFormat() == ovra::Triple::ObjectFormatKind::elf;
  case CondMsAbi:
    // Tests the C++ ABI instead of the operating system. An x86_64 Windows target with a different
    // C++ ABI therefore still knows "dllexport" but not "novtable" or "empty_bases".
    return isWindowsCapable(A) &&
           Target.cxxAbiKind == TargetInfo::MicrosoftCxxAbi;
  }
  // Reached only if C holds a value outside the enumerators; such a row counts as unknown.
  return false;
}

// Binary search for an exact, case-sensitive match, or null if there is none. Rows must be sorted
// by length and then by bytes, because a row out of place can be missed without any error. The
// returned pointer refers into the table itself.
const AttrRow *findRow(ovra::ArrayRef<AttrRow> Rows, ovra::StringRef Name) {
  auto Less = [](const AttrRow &R, ovra::StringRef N) {
    // Comparing lengths first settles most steps without touching the characters. It also
    // guarantees that the memcmp below reads the same number of bytes from both strings, which
    // matters because a StringRef need not end in a null character.
    if (R.Length != N.size())
      return R.Length < N.size();
    // memcmp orders by unsigned byte value, so capitals and underscores come before lower-case
    // letters. That is why "NSObject" leads the names of length 8 and "__const" those of length 7.
    return std::memcmp(R.Name, N.data(), N.size()) < 0;
  };
  // Yields the first row not less than Name, which need not be a match. In KeywordRows "foo" sorts
  // after "far" and before "hot", so the search stops at "hot" and the check below rejects it.
  const AttrRow *It = std::lower_bound(Rows.begin(), Rows.end(), Name, Less);
  // The order of these tests matters. A name longer than the last row's gives end(), which must
  // not be dereferenced, and the length test keeps memcmp from running over strings of different
  // sizes. A 30-character name stops at the 31-character row in KeywordRows and fails on length.
  if (It == Rows.end() || It->Length != Name.size() ||
      std::memcmp(It->Name, Name.data(), Name.size()) != 0)
    return nullptr;
  return It;
}

} // namespace

// Returns 0 when the name is unknown in this syntax, for this target or under these language
// options, and otherwise the number from the table. Attr must not be null; Scope may be. Only the
// two double-bracket forms look at the scope.
int tresk::hasAttribute(AttrSyntax Syntax, const IdentifierInfo *Scope,
                        const IdentifierInfo *Attr, const TargetInfo &Target,
                        const LangOptions &LangOpts) {
  ovra::StringRef Name = Attr->getName();
  // Treats "__packed__" like "packed": 10 characters, from which substr(2, 6) keeps the middle. At
  // least 4 characters are required so that the two pairs of underscores cannot overlap; for "___"
  // the size minus 4 would wrap around. "____" becomes empty and matches no row. A name with
  // underscores on one side only, such as "__const", is looked up as written.
  if (Name.size() >= 4 && Name.startswith("__") && Name.endswith("__"))
    Name = Name.substr(2, Name.size() - 4);
  // A null Scope becomes an empty name, so the cases below need only one test for "no scope".
  // Underscores are not trimmed from the scope.
  ovra::StringRef ScopeName = Scope ? Scope->getName() : ovra::StringRef();

  ovra::ArrayRef<AttrRow> Rows;
  // Selects which answer column to read at the end. It stays on Answer unless a tresk or gnu scope
  // switches it, which lets three spellings share one table.
  int AttrRow::*Answer = &AttrRow::Answer;
  // Set only for the C++ double-bracket form and checked after the lookup, so without C++11
  // [[gnu::packed]] gives 0 while the keyword form of "packed" still gives 1.
  bool NeedsCxx11 = false;
  switch (Syntax) {
  case AttrSyntax::AttributeKeywordForm:
    Rows = rowsOf(KeywordRows);
    break;
  case AttrSyntax::DeclspecForm:
    Rows = rowsOf(DeclspecRows);
    break;
  case AttrSyntax::SquareBracketForm:
    Rows = rowsOf(SquareRows);
    break;
  case AttrSyntax::CxxDoubleBracketForm:
    NeedsCxx11 = true;
    if (ScopeName.empty())
      Rows = rowsOf(CxxNoneRows);
    else if (ScopeName == "tresk" || ScopeName == "gnu") {
      // Both scopes search the keyword table and differ only in the column. For "unused" the gnu
      // scope returns 201603 and the tresk scope 0, because that row has no tresk spelling.
      Rows = rowsOf(KeywordRows);
      Answer = ScopeName == "gnu" ? &AttrRow::GnuAnswer : &AttrRow::TreskAnswer;
    } else if (ScopeName == "gsl")
      Rows = rowsOf(CxxGslRows);
    else
      return 0;
    break;
  case AttrSyntax::CDoubleBracketForm:
    // A scope makes any name unknown in the C form, even one that the C++ form accepts, and the
    // language option has to be on as well.
    if (!ScopeName.empty() || !LangOpts.bracketAttributesInC)
      return 0;
    Rows = rowsOf(CRows);
    break;
  case AttrSyntax::PragmaForm:
    Rows = rowsOf(PragmaRows);
    break;
  // A syntax without a table is answered with 0 here, before any lookup.
  default:
    return 0;
  }

  const AttrRow *Row = findRow(Rows, Name);
  // The null test has to come first, since the last operand reads the row's condition.
  if (!Row || (NeedsCxx11 && !LangOpts.LangCxx11) ||
      !holds(Row->Condition, Target))
    return 0;
  // May still be 0 for a row that was found and whose condition holds, when the name lacks this
  // spelling: [[gnu::blocks]] finds the "blocks" row, but its GnuAnswer is 0.
  return Row->*Answer;
}
