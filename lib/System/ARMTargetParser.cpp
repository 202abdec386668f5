// ARM architecture-name parsing over the fixed variant table.
#include "System/ARMTargetParser.h"

namespace ovra {
namespace ARM {

namespace {

// One row per variant. Version is the major number only, so "armv8.1-a" holds 8, and
// Profile::invalid also marks known architectures without a profile, such as "armv6".
struct ArchRow {
  const char *Name;
  Profile Prof;
  unsigned Version;
};

// Row order is the variant number.
const ArchRow ARCHNames[NumArchVariants] = {
    {"invalid", Profile::invalid, 0}, {"armv2", Profile::invalid, 2},
    {"armv2a", Profile::invalid, 2},  {"armv3", Profile::invalid, 3},
    {"armv3m", Profile::invalid, 3},  {"armv4", Profile::invalid, 4},
    {"armv4t", Profile::invalid, 4},  {"armv5t", Profile::invalid, 5},
    {"armv5te", Profile::invalid, 5}, {"armv5tej", Profile::invalid, 5},
    {"armv6", Profile::invalid, 6},   {"armv6k", Profile::invalid, 6},
    {"armv6t2", Profile::invalid, 6}, {"armv6kz", Profile::invalid, 6},
    {"armv6-m", Profile::M, 6},       {"armv7-a", Profile::A, 7},
    {"armv7ve", Profile::A, 7},       {"armv7-r", Profile::R, 7},
    {"armv7-m", Profile::M, 7},       {"armv7e-m", Profile::M, 7},
    {"armv8-a", Profile::A, 8},       {"armv8.1-a", Profile::A, 8},
    {"armv8.2-a", Profile::A, 8},     {"armv8.3-a", Profile::A, 8},
    {"armv8-r", Profile::R, 8},       {"armv8-m.base", Profile::M, 8},
    {"armv8-m.main", Profile::M, 8},  {"iwmmxt", Profile::invalid, 5},
    {"iwmmxt2", Profile::invalid, 5}, {"xscale", Profile::invalid, 5},
    {"armv7s", Profile::invalid, 7},  {"armv7k", Profile::A, 7},
};

// Maps an alternative spelling to the tail of a name in ARCHNames, by exact, case-sensitive match
// in a single pass. Each To must therefore end some row's name. Unmatched input comes back
// unchanged and still points into the caller's text.
StringRef getArchSynonym(StringRef Arch) {
  struct Synonym {
    const char *From, *To;
  };
  static const Synonym Table[] = {
      {"v5", "v5t"},
      {"v5e", "v5te"},
      {"v6j", "v6"},
      {"v6hl", "v6k"},
      {"v6m", "v6-m"},
      {"v6sm", "v6-m"},
      {"v6s-m", "v6-m"},
      {"v6z", "v6kz"},
      {"v6zk", "v6kz"},
      {"v7", "v7-a"},
      {"v7a", "v7-a"},
      {"v7hl", "v7-a"},
      {"v7l", "v7-a"},
      {"v7r", "v7-r"},
      {"v7m", "v7-m"},
      {"v7em", "v7e-m"},
      {"v8", "v8-a"},
      {"v8a", "v8-a"},
      {"aarch64", "v8-a"},
      {"arm64", "v8-a"},
      {"v8.1a", "v8.1-a"},
      {"v8.2a", "v8.2-a"},
      {"v8.3a", "v8.3-a"},
      {"v8r", "v8-r"},
      {"v8m.base", "v8-m.base"},
      {"v8m.main", "v8-m.main"},
  };
  for (const Synonym &S : Table)
    if (Arch == S.From)
      return S.To;
  return Arch;
}

// The variant of an already canonical name.
unsigned lookUpCanonical(StringRef Name) {
  StringRef Syn = getArchSynonym(Name);
  if (Syn.empty())
    return 0;
  // Rows carry the "arm" prefix that canonical names lack, hence the suffix test: "v7l" becomes
  // "v7-a", which ends "armv7-a", row 15. The first match wins, so a new row placed earlier can
  // capture a later row's suffix.
  for (unsigned I = 0; I != NumArchVariants; ++I)
    if (StringRef(ARCHNames[I].Name).endswith(Syn))
      return I;
  return 0;
}

// The variant behind the profile and version queries: the canonical name
// is taken twice, and an empty one finds variant 0.
unsigned lookUpTwice(StringRef Arch) {
  StringRef Name = getCanonicalArchName(getCanonicalArchName(Arch));
  return lookUpCanonical(Name);
}

} // namespace

StringRef getArchName(unsigned Variant) {
  return Variant < NumArchVariants ? ARCHNames[Variant].Name : "invalid";
}

// Strips the architecture prefix and one big-endian marker, leaving text such as "v7" from
// "armebv7" or "armv7eb". An empty result means the name was rejected.
StringRef getCanonicalArchName(StringRef Arch) {
  size_t Skip = StringRef::npos;
  StringRef A = Arch;
  // Must be tested before "arm"; otherwise "arm64v8a" would leave "64v8a", which the version check
  // below rejects.
  if (A.startswith("arm64")) {
    Skip = 5;
  } else if (A.startswith("arm")) {
    Skip = 3;
  } else if (A.startswith("thumb")) {
    Skip = 5;
  } else if (A.startswith("aarch64")) {
    Skip = 7;
    // With this prefix big-endian is spelled "_be", so "eb" anywhere rejects the name.
    if (A.contains("eb"))
      return StringRef();
    if (A.substr(7, 3) == "_be")
      Skip = 10;
  }

  if (Skip != StringRef::npos && A.substr(Skip, 2) == "eb")
    Skip += 2;
  else if (A.endswith("eb"))
    A = A.drop_back(2);

  if (Skip != StringRef::npos)
    A = A.substr(Skip);

  // A bare prefix is returned whole, which lets "arm64" reach its synonym "v8-a".
  if (A.empty())
    return Arch;

  // Only prefixed names must continue with 'v' and a digit; "xscale" and "iwmmxt" pass because
  // they have no prefix. One marker is already gone, so "armebv7eb" still contains "eb" here and
  // is rejected.
  if (Skip != StringRef::npos) {
    if (A.size() >= 2 && (A[0] != 'v' || A[1] < '0' || A[1] > '9'))
      return StringRef();
    if (A.contains("eb"))
      return StringRef();
  }
  return A;
}

unsigned parseArch(StringRef Arch) {
  StringRef Name = getCanonicalArchName(Arch);
  if (Name.empty())
    return 0;
  return lookUpCanonical(Name);
}

// Looks at the prefix alone, so a result other than invalid does not prove that parseArch knows
// the name. "arm64" has to be tested before "arm".
InstructionSet parseArchISA(StringRef Arch) {
  if (Arch.startswith("aarch64") || Arch.startswith("arm64"))
    return InstructionSet::aarch64;
  if (Arch.startswith("thumb"))
    return InstructionSet::thumb;
  if (Arch.startswith("arm"))
    return InstructionSet::arm;
  return InstructionSet::invalid;
}

Endianness parseArchEndian(StringRef Arch) {
  // Markers right after the prefix come first, since "armebv7" does not end in "eb" and would
  // otherwise be reported as little.
  if (Arch.startswith("armeb") || Arch.startswith("thumbeb") ||
      Arch.startswith("aarch64_be"))
    return Endianness::big;
  if (Arch.startswith("arm") || Arch.startswith("thumb"))
    return Arch.endswith("eb") ? Endianness::big : Endianness::little;
  if (Arch.startswith("aarch64"))
    return Endianness::little;
  return Endianness::invalid;
}

// Profile::invalid is ambiguous: it is returned for unknown names and for known ones without a
// profile.
Profile parseArchProfile(StringRef Arch) {
  return ARCHNames[lookUpTwice(Arch)].Prof;
}

// Unknown names give 0, the version of row 0; every other row has a nonzero version.
unsigned parseArchVersion(StringRef Arch) {
  return ARCHNames[lookUpTwice(Arch)].Version;
}

} // namespace ARM
} // namespace ovra
