// Tests of target-triple parsing and normalisation and of the ARM
// architecture-name parser.
#include "System/Triple.h"

#include "System/ARMTargetParser.h"

#include <gtest/gtest.h>

#include <string>

using namespace ovra;

#pragma push_macro("linux")
#undef linux

namespace {

using A = Triple::Architecture;
using S = Triple::SubArchitecture;
using V = Triple::VendorKind;
using O = Triple::OSKind;
using E = Triple::EnvironmentKind;
using F = Triple::ObjectFormatKind;

// Rows are parsed as written, without normalisation, so position alone decides what a component
// means. In "aarch64-linux2-x-musleabi" the text "linux2" sits in the vendor slot and "x" in the
// OS slot: both come out unknown, while the fourth component still gives musleabi.
TEST(TripleParse, Components) {
  struct Case {
    const char *Text;
    A Arch;
    V Vendor;
    O OS;
    E Env;
    F Format;
  };
  // The object format comes from a suffix of the fourth component or, without one, from the other
  // components. "i386-pc-windows-coff" names its format and leaves the environment unknown;
  // "x86_64-pc-win32" gets coff by default, yet "mips-x-windows" gets elf on the same OS.
  const Case Cases[] = {
      {"x86_64-unknown-linux-gnu", A::x86_64, V::unknown, O::linux, E::gnu,
       F::elf},
      {"i686-apple-darwin17.0.0", A::x86, V::apple, O::darwin, E::unknown,
       F::macho},
      {"x86_64-pc-win32", A::x86_64, V::pc, O::win32, E::unknown, F::coff},
      {"wasm32-unknown-unknown", A::wasm32, V::unknown, O::unknown, E::unknown,
       F::elf},
      // The fourth component takes the rest of the text.
      {"x86_64-pc-linux-gnu-elf", A::x86_64, V::pc, O::linux, E::gnu, F::elf},
      {"armv7-none-linux-gnueabihf", A::arm, V::unknown, O::linux, E::gnueabihf,
       F::elf},
      {"aarch64-linux2-x-musleabi", A::aarch64, V::unknown, O::unknown,
       E::musleabi, F::elf},
      {"powerpc-apple-macos10.13", A::ppc, V::apple, O::macos, E::unknown,
       F::macho},
      {"ppc64-ibm-aix", A::ppc64, V::ibm, O::aix, E::unknown, F::elf},
      {"thumbv7-apple-ios", A::thumb, V::apple, O::ios, E::unknown, F::macho},
      {"mips-x-windows", A::mips, V::unknown, O::win32, E::unknown, F::elf},
      {"i386-pc-windows-coff", A::x86, V::pc, O::win32, E::unknown, F::coff},
      {"s390x-suse-linux", A::systemz, V::suse, O::linux, E::unknown, F::elf},
      {"le32", A::le32, V::unknown, O::unknown, E::unknown, F::elf},
      {"", A::unknown, V::unknown, O::unknown, E::unknown, F::elf},
  };
  for (const Case &C : Cases) {
    // Names the row in a failure message, since the EXPECT checks carry on through the remaining
    // rows.
    SCOPED_TRACE(C.Text);
    Triple T(C.Text);
    // Parsing must keep the caller's text unchanged, even for aliases such as "i686" or an unknown
    // vendor.
    EXPECT_EQ(C.Text, T.str());
    EXPECT_EQ(C.Arch, T.getArch());
    EXPECT_EQ(C.Vendor, T.getVendor());
    EXPECT_EQ(C.OS, T.getOS());
    EXPECT_EQ(C.Env, T.getEnvironment());
    EXPECT_EQ(C.Format, T.getObjectFormat());
  }
  // The values are compared numerically elsewhere; pin a few.
  EXPECT_EQ(32u, static_cast<unsigned>(A::x86_64));
  // Renumbering one of these enumerators fails here, but those not listed can still move
  // unnoticed.
  EXPECT_EQ(50u, static_cast<unsigned>(A::renderscript64));
  EXPECT_EQ(15u, static_cast<unsigned>(V::suse));
  EXPECT_EQ(31u, static_cast<unsigned>(O::amdpal));
  EXPECT_EQ(20u, static_cast<unsigned>(E::simulator));
  EXPECT_EQ(23u, static_cast<unsigned>(S::kalimba_v5));
}

// The architecture and sub-architecture come from the first component together, and the version
// can change the architecture: "armv6m" yields thumb although it starts with "arm", and "thumbv3"
// is rejected outright.
TEST(TripleParse, ArchitectureAndSubArchitecture) {
  struct Case {
    const char *Text;
    A Arch;
    S Sub;
  };
  // For ARM names the big-endian mark may stand before or after the version, so "armebv7" and
  // "armv7eb" agree. The 64-bit name takes "_be" only: "aarch64eb" is unknown.
  const Case Cases[] = {
      {"armv7", A::arm, S::arm_v7},
      {"armv7eb", A::armeb, S::arm_v7},
      {"armebv7", A::armeb, S::arm_v7},
      {"thumbv7em", A::thumb, S::arm_v7em},
      {"armv6m", A::thumb, S::arm_v6m},
      {"armebv6m", A::thumbeb, S::arm_v6m},
      {"thumbv3", A::unknown, S::none},
      {"arm64", A::aarch64, S::arm_v8},
      {"aarch64_be", A::aarch64_be, S::none},
      {"aarch64eb", A::unknown, S::none},
      {"armv8.2a", A::arm, S::arm_v8_2a},
      {"armv8m.base", A::arm, S::arm_v8m_baseline},
      {"armv5", A::arm, S::arm_v5},
      {"armv4", A::arm, S::none},
      {"armxyz", A::unknown, S::none},
      {"xscale", A::arm, S::arm_v5te},
      {"bpf", A::bpfel, S::none},
      {"bpf_be", A::bpfeb, S::none},
      {"bpfx", A::unknown, S::none},
      {"kalimba4", A::kalimba, S::none},
      {"i386", A::x86, S::none},
      {"x86_64h", A::x86_64, S::none},
      {"ab", A::unknown, S::none},
      {"sparc64", A::sparcv9, S::none},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Text);
    Triple T(C.Text);
    EXPECT_EQ(C.Arch, T.getArch());
    // A sub-architecture of none is not a parse failure by itself: "armv4" gives arm with none,
    // "armxyz" gives unknown with none. Only both checks together tell them apart.
    EXPECT_EQ(C.Sub, T.getSubArch());
  }
}

// The vendor name is the raw text between the first and second dash, whether or not it is a known
// vendor. A missing second component and an empty one both give an empty string.
TEST(TripleParse, VendorName) {
  EXPECT_EQ("", Triple("x86_64").getVendorName());
  EXPECT_EQ("", Triple("x86_64-").getVendorName());
  EXPECT_EQ("b", Triple("a-b").getVendorName());
  EXPECT_EQ("b", Triple("a-b-c-d").getVendorName());
}

// Normalisation moves recognised components to their own slots and lets the unrecognised ones fill
// what is left. In "pc-a", "pc" is a vendor and goes to the second slot, the architecture stays
// empty and "a" is pushed to third place: "-pc-a".
TEST(TripleNormalize, Table) {
  // Some names are also rewritten, and one may become two components: "mingw32" turns into
  // "windows-gnu", so the "macho" of "i686-pc-mingw32-macho" ends up fifth. A version suffix
  // survives the rewrite, as in "androideabi21" to "android21".
  const std::pair<const char *, const char *> Cases[] = {
      {"x86_64-unknown-linux-gnu", "x86_64-unknown-linux-gnu"},
      {"a-b-i386", "i386-a-b"},
      {"pc-a", "-pc-a"},
      {"i386-linux", "i386--linux"},
      {"x86_64-linux-gnu", "x86_64--linux-gnu"},
      {"linux-x86_64", "x86_64--linux"},
      {"gnu-linux-pc-i686", "i686-pc-linux-gnu"},
      {"arm-linux-androideabi", "arm--linux-android"},
      {"arm-linux-androideabi21", "arm--linux-android21"},
      {"armv7-suse-linux-gnueabi", "armv7-suse-linux-gnueabihf"},
      {"x86_64-pc-win32", "x86_64-pc-windows-msvc"},
      {"x86_64-pc-win32-elf", "x86_64-pc-windows-elf"},
      {"i686-pc-windows-gnu-elf", "i686-pc-windows-gnu-elf"},
      {"i686-pc-mingw32", "i686-pc-windows-gnu"},
      {"i686-pc-cygwin", "i686-pc-windows-cygnus"},
      {"i686-pc-mingw32-macho", "i686-pc-windows-gnu-macho"},
      {"i686-mingw32", "i686--windows-gnu"},
      // Empty components stay empty; nothing is filled in.
      {"", ""},
      {"--", "--"},
      {"a", "a"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.first);
    EXPECT_EQ(C.second, Triple::normalize(C.first));
  }
}

TEST(ARMTargetParser, Names) {
  // The canonical name drops the ARM prefix and the endian mark; an empty result means the name
  // was rejected, as for "aarch64_beeb" with its two marks. The version is not checked at this
  // stage: "armv" still yields "v".
  const std::pair<const char *, const char *> Canonical[] = {
      {"armv7-a", "v7-a"},  {"armxyz", ""},
      {"aarch64_beeb", ""}, {"thumb", "thumb"},
      {"armebv7", "v7"},    {"armv7eb", "v7"},
      {"thumbv6m", "v6m"},  {"aarch64_be", "aarch64_be"},
      {"xscale", "xscale"}, {"arm64", "arm64"},
      {"armv", "v"},
  };
  for (const auto &C : Canonical)
    EXPECT_EQ(C.second, ARM::getCanonicalArchName(C.first).str()) << C.first;

  // The prefix is optional here, and 0 is the answer for unknown or empty names. Different
  // spellings may share a number, as "armv6" and "armv6j" do with 10.
  const std::pair<const char *, unsigned> Variants[] = {
      {"v7", 15},     {"armv8.2a", 22}, {"arm64", 20},  {"armv6", 10},
      {"foo", 0},     {"v8m.base", 25}, {"armv7k", 31}, {"iwmmxt2", 28},
      {"armv6j", 10}, {"", 0},
  };
  for (const auto &C : Variants)
    EXPECT_EQ(C.second, ARM::parseArch(C.first)) << C.first;

  EXPECT_EQ(ARM::InstructionSet::aarch64, ARM::parseArchISA("arm64e"));
  EXPECT_EQ(ARM::InstructionSet::thumb, ARM::parseArchISA("thumbeb"));
  EXPECT_EQ(ARM::InstructionSet::invalid, ARM::parseArchISA("x86"));
  EXPECT_EQ(ARM::Endianness::big, ARM::parseArchEndian("armv7eb"));
  EXPECT_EQ(ARM::Endianness::little, ARM::parseArchEndian("aarch64"));
  EXPECT_EQ(ARM::Endianness::big, ARM::parseArchEndian("aarch64_be"));
  // An unknown architecture has no byte order at all; it must not fall back to little.
  EXPECT_EQ(ARM::Endianness::invalid, ARM::parseArchEndian("mips"));
  EXPECT_EQ(ARM::Profile::M, ARM::parseArchProfile("thumbv7em"));
  EXPECT_EQ(ARM::Profile::R, ARM::parseArchProfile("armv8r"));
  // Invalid here only means that the version has no profile; "armv6" itself is a known
  // architecture.
  EXPECT_EQ(ARM::Profile::invalid, ARM::parseArchProfile("armv6"));
  // The version is 8 although the name holds no such digit; the 64 must not be read as one.
  EXPECT_EQ(8u, ARM::parseArchVersion("aarch64"));
  EXPECT_EQ(0u, ARM::parseArchVersion("mips"));
}

} // namespace

#pragma pop_macro("linux")
