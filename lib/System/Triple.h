// ovra::Triple: a target-triple text ("x86_64-unknown-linux-gnu") parsed
// once, in the constructor, into architecture, sub-architecture, vendor,
// operating system, environment and object format. A plain value that owns
// a copy of its text. The enumeration values are fixed: target queries
// compare them numerically.
#ifndef OVRA_SYSTEM_TRIPLE_H
#define OVRA_SYSTEM_TRIPLE_H

#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"

#include <cstdint>
#include <string>

namespace ovra {

class Triple {
public:
  // ORDER: the tables in Triple.cpp follow these values.
  enum class Architecture : uint32_t {
    unknown = 0,
    arm,
    armeb,
    aarch64,
    aarch64_be,
    arc,
    avr,
    bpfel,
    bpfeb,
    hexagon,
    mips,
    mipsel,
    mips64,
    mips64el,
    msp430,
    nios2,
    ppc,
    ppc64,
    ppc64le,
    r600,
    amdgcn,
    riscv32,
    riscv64,
    sparc,
    sparcv9,
    sparcel,
    systemz,
    tce,
    tcele,
    thumb,
    thumbeb,
    x86,
    x86_64,
    xcore,
    nvptx,
    nvptx64,
    le32,
    le64,
    amdil,
    amdil64,
    hsail,
    hsail64,
    spir,
    spir64,
    kalimba,
    shave,
    lanai,
    wasm32,
    wasm64,
    renderscript32,
    renderscript64
  };
  enum class SubArchitecture : uint32_t {
    none = 0,
    arm_v8_3a,
    arm_v8_2a,
    arm_v8_1a,
    arm_v8,
    arm_v8r,
    arm_v8m_baseline,
    arm_v8m_mainline,
    arm_v7,
    arm_v7em,
    arm_v7m,
    arm_v7s,
    arm_v7k,
    arm_v7ve,
    arm_v6,
    arm_v6m,
    arm_v6k,
    arm_v6t2,
    arm_v5,
    arm_v5te,
    arm_v4t,
    kalimba_v3,
    kalimba_v4,
    kalimba_v5
  };
  enum class VendorKind : uint32_t {
    unknown = 0,
    apple,
    pc,
    scei,
    bgp,
    bgq,
    fsl,
    ibm,
    img,
    mti,
    nvidia,
    csr,
    myriad,
    amd,
    mesa,
    suse
  };
#pragma push_macro("linux")
#undef linux
  enum class OSKind : uint32_t {
    unknown = 0,
    ananas,
    cloudabi,
    darwin,
    dragonfly,
    freebsd,
    fuchsia,
    ios,
    kfreebsd,
    linux,
    lv2,
    macos,
    netbsd,
    openbsd,
    solaris,
    win32,
    haiku,
    minix,
    rtems,
    nacl,
    cnk,
    aix,
    cuda,
    nvcl,
    amdhsa,
    ps4,
    elfiamcu,
    tvos,
    watchos,
    mesa3d,
    contiki,
    amdpal
  };
#pragma pop_macro("linux")
  enum class EnvironmentKind : uint32_t {
    unknown = 0,
    gnu,
    gnuabin32,
    gnuabi64,
    gnueabi,
    gnueabihf,
    gnux32,
    code16,
    eabi,
    eabihf,
    android,
    musl,
    musleabi,
    musleabihf,
    msvc,
    itanium,
    cygnus,
    amdopencl,
    coreclr,
    opencl,
    simulator
  };
  enum class ObjectFormatKind : uint32_t {
    unknown = 0,
    coff,
    elf,
    macho,
    wasm
  };

  /// The triple of the empty text.
  Triple() : Triple(Twine()) {}
  /// Renders Str and parses it; never fails (unknown parts are 0).
  explicit Triple(const Twine &Str);

  Architecture getArch() const { return Arch; }
  SubArchitecture getSubArch() const { return SubArch; }
  VendorKind getVendor() const { return Vendor; }
  OSKind getOS() const { return OS; }
  EnvironmentKind getEnvironment() const { return Environment; }
  ObjectFormatKind getObjectFormat() const { return ObjectFormat; }
  const std::string &str() const { return Data; }

  /// The text between the first and second "-" (to the end when there is
  /// no second one); empty without a "-".
  StringRef getVendorName() const;

  /// Darwin, macOS, iOS, tvOS or watchOS.
  bool isOSDarwin() const { return isDarwinFamily(OS); }
  static bool isDarwinFamily(OSKind OS);

  /// Puts the parts of a loosely written triple into their canonical
  /// positions ("i386-linux" -> "i386--linux").
  static std::string normalize(StringRef Str);

  /// The canonical name of an object format ("elf"); empty for unknown.
  static StringRef getObjectFormatTypeName(ObjectFormatKind Kind);

private:
  std::string Data;
  Architecture Arch = Architecture::unknown;
  SubArchitecture SubArch = SubArchitecture::none;
  VendorKind Vendor = VendorKind::unknown;
  OSKind OS = OSKind::unknown;
  EnvironmentKind Environment = EnvironmentKind::unknown;
  ObjectFormatKind ObjectFormat = ObjectFormatKind::unknown;
};

} // namespace ovra

#endif // OVRA_SYSTEM_TRIPLE_H
