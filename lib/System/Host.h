// The machine the system runs on: the default target triple and the name
// of the host processor, read from the x86 identification instruction.
// Both are stateless; the processor name points at a constant string.
#ifndef OVRA_SYSTEM_HOST_H
#define OVRA_SYSTEM_HOST_H

#include "Foundation/StringRef.h"

#include <string>

namespace ovra {
namespace sys {

/// "x86_64-unknown-linux-gnu", with a Darwin kernel release filled in for
/// Darwin and macOS triples, normalised.
std::string getDefaultTargetTriple();

/// A processor name such as "skylake"; "generic" when nothing better is
/// known.
StringRef getHostCPUName();

namespace detail {

/// Feature bits the processor-name decision reads.
enum HostFeature : unsigned {
  FeatMMX = 1u << 0,
  FeatSSE = 1u << 1,
  FeatSSE2 = 1u << 2,
  FeatSSE3 = 1u << 3,
  FeatSSSE3 = 1u << 4,
  FeatSSE41 = 1u << 5,
  FeatSSE42 = 1u << 6,
  FeatMOVBE = 1u << 7,
  FeatAVX = 1u << 8,
  FeatAVX2 = 1u << 9,
  FeatAVX512ER = 1u << 10,
  FeatAVX512VL = 1u << 11,
  FeatAVX512VBMI = 1u << 12,
  FeatADX = 1u << 13,
  FeatCLFLUSHOPT = 1u << 14,
  FeatSHA = 1u << 15,
  FeatEM64T = 1u << 16,
};

/// Vendor words of identification leaf 0 (EBX).
constexpr unsigned VendorIntel = 0x756E6547; // "Genu"
constexpr unsigned VendorAMD = 0x68747541;   // "Auth"

/// The name for a processor described by its leaf-0 vendor word, brand
/// index, family and model (extended fields already folded in) and the
/// HostFeature bits.
StringRef getHostCPUNameFor(unsigned VendorWord, unsigned BrandIndex,
                            unsigned Family, unsigned Model, unsigned Features);

/// The OS-version step of the default triple: a "-darwin" triple gets the
/// kernel release appended after "-darwin", a "-macos" one is rewritten to
/// "-darwin" plus the release.
std::string updateTripleOSVersion(std::string TargetTriple,
                                  StringRef KernelRelease);

} // namespace detail
} // namespace sys
} // namespace ovra

#endif // OVRA_SYSTEM_HOST_H
