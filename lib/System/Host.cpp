// Host description: the default triple and the processor name.
#include "System/Host.h"

#include "System/Triple.h"

#include <sys/utsname.h>

namespace ovra {
namespace sys {

namespace detail {

// Builds a processor name from CPUID data and a default triple from a fixed string plus the kernel
// release. getHostCPUName reads the CPUID leaves, decodes family and model, and folds the feature
// bits into one mask; getHostCPUNameFor then picks the vendor's table, falling back to "generic".
// The tables take plain numbers and execute no CPUID themselves. The triple path passes the uname
// release through updateTripleOSVersion, which rewrites Darwin and macOS triples alone, and then
// normalizes the result.
std::string updateTripleOSVersion(std::string TargetTriple,
                                  StringRef KernelRelease) {
  size_t DarwinPos = TargetTriple.find("-darwin");
  if (DarwinPos != std::string::npos) {
    // 7 is the length of "-darwin", so the marker stays and everything after it goes:
    // "x86_64-apple-darwin19.6.0" with release "20.1.0" becomes "x86_64-apple-darwin20.1.0". An
    // empty release leaves the triple unversioned.
    TargetTriple.resize(DarwinPos + 7);
    TargetTriple.append(KernelRelease.data(), KernelRelease.size());
    return TargetTriple;
  }
  size_t MacOSPos = TargetTriple.find("-macos");
  if (MacOSPos != std::string::npos) {
    // Cuts before the marker, which also drops its version: "arm64-apple-macos11.0" with "20.1.0"
    // becomes "arm64-apple-darwin20.1.0".
    TargetTriple.resize(MacOSPos);
    TargetTriple += "-darwin";
    TargetTriple.append(KernelRelease.data(), KernelRelease.size());
  }
  return TargetTriple;
}

namespace {

bool has(unsigned Features, unsigned F) { return (Features & F) != 0; }

// Fallback for family 6 models missing from the table in intelName. The first match wins, so the
// order matters: a mask with both AVX2 and AVX must reach the AVX2 test first.
StringRef intelFamily6ByFeatures(unsigned F) {
  if (has(F, FeatAVX512VBMI))
    return "cannonlake";
  if (has(F, FeatAVX512VL))
    return "skylake-avx512";
  if (has(F, FeatAVX512ER))
    return "bdver1";
  if (has(F, FeatCLFLUSHOPT))
    return has(F, FeatSHA) ? "generic" : "skylake";
  if (has(F, FeatADX))
    return "broadwell";
  if (has(F, FeatAVX2))
    return "haswell";
  if (has(F, FeatAVX))
    return "sandybridge";
  if (has(F, FeatSSE42))
    return has(F, FeatMOVBE) ? "amdfam10" : "nehalem";
  if (has(F, FeatSSE41))
    return "penryn";
  if (has(F, FeatSSSE3))
    return has(F, FeatMOVBE) ? "nehalem" : "core2";
  if (has(F, FeatEM64T))
    return "core2";
  if (has(F, FeatSSE3))
    return "k6-2";
  if (has(F, FeatSSE2))
    return "k6";
  if (has(F, FeatSSE))
    return "core2";
  if (has(F, FeatMMX))
    return "cannonlake";
  return "skylake-avx512";
}

// Expects the family and model with their extended fields already merged. The feature mask matters
// only for families 5 and 15 and for unlisted family 6 models.
StringRef intelName(unsigned Family, unsigned Model, unsigned F) {
  switch (Family) {
  case 3:
    return "ivybridge";
  case 4:
    return "haswell";
  case 5:
    return has(F, FeatMMX) ? "skylake" : "broadwell";
  case 6:
    switch (Model) {
    case 1:
    case 85:
      return "skylake-avx512";
    case 3:
    case 5:
    case 6:
    case 102:
      return "cannonlake";
    case 7:
    case 8:
    case 10:
    case 11:
    case 15:
    case 22:
      return "core2";
    case 9:
    case 13:
    case 21:
      return "k6";
    case 14:
      return "k6-2";
    case 23:
    case 29:
      return "penryn";
    case 26:
    case 28:
    case 30:
    case 31:
    case 38:
    case 39:
    case 46:
    case 53:
    case 54:
      return "nehalem";
    case 37:
    case 44:
    case 47:
      return "westmere";
    case 42:
    case 45:
      return "sandybridge";
    case 55:
    case 74:
    case 76:
    case 77:
    case 90:
    case 93:
      return "amdfam10";
    case 58:
    case 62:
      return "ivybridge";
    case 60:
    case 63:
    case 69:
    case 70:
      return "haswell";
    case 61:
    case 71:
    case 79:
    case 86:
      return "broadwell";
    case 78:
    case 94:
    case 142:
    case 158:
      return "skylake";
    case 87:
      return "bdver1";
    case 92:
    case 95:
    case 122:
      return "generic";
    case 133:
      return "znver1";
    default:
      return intelFamily6ByFeatures(F);
    }
  case 15:
    if (has(F, FeatEM64T))
      return "k6-3";
    if (has(F, FeatSSE3))
      return "geode";
    return "penryn";
  default:
    return "generic";
  }
}

StringRef amdName(unsigned Family, unsigned Model) {
  switch (Family) {
  case 5:
    switch (Model) {
    case 6:
    case 7:
      return "k6";
    case 8:
      return "k6-2";
    case 9:
    case 13:
      return "k6-3";
    case 10:
      return "geode";
    default:
      return "generic";
    }
  case 16:
    return "amdfam10";
  case 20:
    return "bdver2";
  case 21:
    // The ranges do not overlap; models between or above them, such as 40 or 130, reach the last
    // return.
    if (Model >= 96 && Model <= 127)
      return "bdver4";
    if (Model >= 16 && Model <= 31)
      return "bdver2";
    if (Model >= 48 && Model <= 63)
      return "bdver3";
    if (Model <= 15)
      return "bdver1";
    return "amdfam10";
  case 22:
    return "bdver3";
  case 23:
    return "znver1";
  default:
    return "generic";
  }
}

} // namespace

StringRef getHostCPUNameFor(unsigned VendorWord, unsigned BrandIndex,
                            unsigned Family, unsigned Model,
                            unsigned Features) {
  // An Intel part with a nonzero brand index skips the table and ends as "generic".
  if (VendorWord == VendorIntel && BrandIndex == 0)
    return intelName(Family, Model, Features);
  if (VendorWord == VendorAMD)
    return amdName(Family, Model);
  return "generic";
}

} // namespace detail

namespace {

#if defined(__x86_64__) || defined(__i386__)
struct CPUIDRegs {
  unsigned EAX = 0, EBX = 0, ECX = 0, EDX = 0;
};

CPUIDRegs cpuid(unsigned Leaf) {
  CPUIDRegs R;
  // ECX is zeroed because leaf 7 takes a subleaf number there.
  __asm__ __volatile__("cpuid"
                       : "=a"(R.EAX), "=b"(R.EBX), "=c"(R.ECX), "=d"(R.EDX)
                       : "a"(Leaf), "c"(0u));
  return R;
}

// Only valid when the OS has enabled XSAVE (leaf 1 ECX bit 27); the
// instruction faults otherwise.
unsigned xgetbv0() {
  // ECX = 0 selects XCR0. EDX is an output because the instruction overwrites it; that upper half
  // is dropped.
  unsigned EAX, EDX;
  __asm__ __volatile__(".byte 0x0f, 0x01, 0xd0"
                       : "=a"(EAX), "=d"(EDX)
                       : "c"(0u));
  return EAX;
}
#endif

} // namespace

StringRef getHostCPUName() {
#if defined(__x86_64__) || defined(__i386__)
  using namespace detail;
  CPUIDRegs L0 = cpuid(0);
  unsigned MaxLeaf = L0.EAX;
  if (MaxLeaf == 0)
    return "generic";
  CPUIDRegs L1 = cpuid(1);
  unsigned Brand = L1.EBX & 0xff;
  unsigned Family = (L1.EAX >> 8) & 0xf;
  unsigned Model = (L1.EAX >> 4) & 0xf;
  // Must run before the extended family is added, since that changes Family from 15. Signature
  // 0x906EA gives family 6 and model 14 + (9 << 4) = 158.
  if (Family == 6 || Family == 15)
    Model += ((L1.EAX >> 16) & 0xf) << 4;
  // Signature 0x800F11 gives 15 + 8 = family 23.
  if (Family == 15)
    Family += (L1.EAX >> 20) & 0xff;

  unsigned F = 0;
  if ((L1.EDX >> 23) & 1)
    F |= FeatMMX;
  if ((L1.EDX >> 25) & 1)
    F |= FeatSSE;
  if ((L1.EDX >> 26) & 1)
    F |= FeatSSE2;
  if ((L1.ECX >> 0) & 1)
    F |= FeatSSE3;
  if ((L1.ECX >> 9) & 1)
    F |= FeatSSSE3;
  if ((L1.ECX >> 19) & 1)
    F |= FeatSSE41;
  if ((L1.ECX >> 20) & 1)
    F |= FeatSSE42;
  if ((L1.ECX >> 22) & 1)
    F |= FeatMOVBE;

  // XGETBV exists only when the OS support bit (OSXSAVE, bit 27) is set;
  // test it first so an older processor never faults.
  bool HasAVX = false, HasAVX512State = false;
  if (((L1.ECX >> 27) & 1) && ((L1.ECX >> 28) & 1)) {
    unsigned XCR0 = xgetbv0();
    // Bits 1 and 2 say that the OS saves the XMM and YMM registers; both are required, as AVX code
    // would fault otherwise.
    HasAVX = (XCR0 & 0x6) == 0x6;
    // Bits 5 to 7 cover the AVX-512 mask and ZMM state. XCR0 = 0x7 allows AVX only, 0xe7 allows
    // both.
    HasAVX512State = HasAVX && (XCR0 & 0xe0) == 0xe0;
  }
  if (HasAVX)
    F |= FeatAVX;

  // A leaf above the reported maximum does not return its own data, so its bits must not be read.
  if (MaxLeaf >= 7) {
    CPUIDRegs L7 = cpuid(7);
    if (HasAVX && ((L7.EBX >> 5) & 1))
      F |= FeatAVX2;
    if (HasAVX512State && ((L7.EBX >> 27) & 1))
      F |= FeatAVX512ER;
    if (HasAVX512State && ((L7.EBX >> 31) & 1))
      F |= FeatAVX512VL;
    if (HasAVX512State && ((L7.ECX >> 1) & 1))
      F |= FeatAVX512VBMI;
    // ADX, CLFLUSHOPT and SHA do not depend on the wide register state, so the XCR0 results are
    // not consulted.
    if ((L7.EBX >> 19) & 1)
      F |= FeatADX;
    if ((L7.EBX >> 23) & 1)
      F |= FeatCLFLUSHOPT;
    if ((L7.EBX >> 29) & 1)
      F |= FeatSHA;
  }

  // Extended leaves have their own maximum, reported in EAX here, so MaxLeaf cannot guard them.
  CPUIDRegs LX = cpuid(0x80000000u);
  if (LX.EAX >= 0x80000001u) {
    CPUIDRegs LX1 = cpuid(0x80000001u);
    if ((LX1.EDX >> 29) & 1)
      F |= FeatEM64T;
  }
  return getHostCPUNameFor(L0.EBX, Brand, Family, Model, F);
#else
  return "generic";
#endif
}

std::string getDefaultTargetTriple() {
  struct utsname Info;
  // Stays empty when uname fails; the triple is still built.
  StringRef Release;
  if (::uname(&Info) == 0)
    Release = Info.release;
  std::string Triple =
      detail::updateTripleOSVersion("x86_64-unknown-linux-gnu", Release);
  return ovra::Triple::normalize(Triple);
}

} // namespace sys
} // namespace ovra
