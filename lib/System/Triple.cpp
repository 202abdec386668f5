// Triple parsing and normalisation over the fixed spelling tables.
#include "System/Triple.h"

#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "System/ARMTargetParser.h"

#include <utility>

#pragma push_macro("linux")
#undef linux

namespace ovra {

using Arch = Triple::Architecture;
using SubArch = Triple::SubArchitecture;
using Vendor = Triple::VendorKind;
using OS = Triple::OSKind;
using Env = Triple::EnvironmentKind;
using ObjFmt = Triple::ObjectFormatKind;

namespace {

template <typename E> struct Spelling {
  const char *Text;
  E Value;
};

const Spelling<Arch> ArchSpellings[] = {
    {"arm", Arch::arm},
    {"xscale", Arch::arm},
    {"armeb", Arch::armeb},
    {"xscaleeb", Arch::armeb},
    {"aarch64", Arch::aarch64},
    {"arm64", Arch::aarch64},
    {"aarch64_be", Arch::aarch64_be},
    {"arc", Arch::arc},
    {"avr", Arch::avr},
    {"hexagon", Arch::hexagon},
    {"mips", Arch::mips},
    {"mipseb", Arch::mips},
    {"mipsallegrex", Arch::mips},
    {"mipsel", Arch::mipsel},
    {"mipsallegrexel", Arch::mipsel},
    {"mips64", Arch::mips64},
    {"mips64eb", Arch::mips64},
    {"mips64el", Arch::mips64el},
    {"msp430", Arch::msp430},
    {"nios2", Arch::nios2},
    {"powerpc", Arch::ppc},
    {"ppc32", Arch::ppc},
    {"powerpc64", Arch::ppc64},
    {"ppu", Arch::ppc64},
    {"ppc64", Arch::ppc64},
    {"powerpc64le", Arch::ppc64le},
    {"ppc64le", Arch::ppc64le},
    {"r600", Arch::r600},
    {"amdgcn", Arch::amdgcn},
    {"riscv32", Arch::riscv32},
    {"riscv64", Arch::riscv64},
    {"sparc", Arch::sparc},
    {"sparcv9", Arch::sparcv9},
    {"sparc64", Arch::sparcv9},
    {"sparcel", Arch::sparcel},
    {"s390x", Arch::systemz},
    {"systemz", Arch::systemz},
    {"tce", Arch::tce},
    {"tcele", Arch::tcele},
    {"thumb", Arch::thumb},
    {"thumbeb", Arch::thumbeb},
    {"i386", Arch::x86},
    {"i486", Arch::x86},
    {"i586", Arch::x86},
    {"i686", Arch::x86},
    {"i786", Arch::x86},
    {"i886", Arch::x86},
    {"i986", Arch::x86},
    {"amd64", Arch::x86_64},
    {"x86_64", Arch::x86_64},
    {"x86_64h", Arch::x86_64},
    {"xcore", Arch::xcore},
    {"nvptx", Arch::nvptx},
    {"nvptx64", Arch::nvptx64},
    {"le32", Arch::le32},
    {"le64", Arch::le64},
    {"amdil", Arch::amdil},
    {"amdil64", Arch::amdil64},
    {"hsail", Arch::hsail},
    {"hsail64", Arch::hsail64},
    {"spir", Arch::spir},
    {"spir64", Arch::spir64},
    {"shave", Arch::shave},
    {"lanai", Arch::lanai},
    {"wasm32", Arch::wasm32},
    {"wasm64", Arch::wasm64},
    {"renderscript32", Arch::renderscript32},
    {"renderscript64", Arch::renderscript64},
};

const Spelling<Vendor> VendorSpellings[] = {
    {"apple", Vendor::apple}, {"pc", Vendor::pc},
    {"scei", Vendor::scei},   {"bgp", Vendor::bgp},
    {"bgq", Vendor::bgq},     {"fsl", Vendor::fsl},
    {"ibm", Vendor::ibm},     {"img", Vendor::img},
    {"mti", Vendor::mti},     {"nvidia", Vendor::nvidia},
    {"csr", Vendor::csr},     {"myriad", Vendor::myriad},
    {"amd", Vendor::amd},     {"mesa", Vendor::mesa},
    {"suse", Vendor::suse},
};

// Prefixes, tried in order.
const Spelling<OS> OSSpellings[] = {
    {"ananas", OS::ananas},     {"cloudabi", OS::cloudabi},
    {"darwin", OS::darwin},     {"dragonfly", OS::dragonfly},
    {"freebsd", OS::freebsd},   {"fuchsia", OS::fuchsia},
    {"ios", OS::ios},           {"kfreebsd", OS::kfreebsd},
    {"linux", OS::linux},       {"lv2", OS::lv2},
    {"macos", OS::macos},       {"netbsd", OS::netbsd},
    {"openbsd", OS::openbsd},   {"solaris", OS::solaris},
    {"win32", OS::win32},       {"windows", OS::win32},
    {"haiku", OS::haiku},       {"minix", OS::minix},
    {"rtems", OS::rtems},       {"nacl", OS::nacl},
    {"cnk", OS::cnk},           {"aix", OS::aix},
    {"cuda", OS::cuda},         {"nvcl", OS::nvcl},
    {"amdhsa", OS::amdhsa},     {"ps4", OS::ps4},
    {"elfiamcu", OS::elfiamcu}, {"tvos", OS::tvos},
    {"watchos", OS::watchos},   {"mesa3d", OS::mesa3d},
    {"contiki", OS::contiki},   {"amdpal", OS::amdpal},
};

// Prefixes, tried in order: longer spellings before the ones they extend.
const Spelling<Env> EnvSpellings[] = {
    {"eabihf", Env::eabihf},
    {"eabi", Env::eabi},
    {"gnuabin32", Env::gnuabin32},
    {"gnuabi64", Env::gnuabi64},
    {"gnueabihf", Env::gnueabihf},
    {"gnueabi", Env::gnueabi},
    {"gnux32", Env::gnux32},
    {"code16", Env::code16},
    {"gnu", Env::gnu},
    {"android", Env::android},
    {"musleabihf", Env::musleabihf},
    {"musleabi", Env::musleabi},
    {"musl", Env::musl},
    {"msvc", Env::msvc},
    {"itanium", Env::itanium},
    {"cygnus", Env::cygnus},
    {"amdopencl", Env::amdopencl},
    {"coreclr", Env::coreclr},
    {"opencl", Env::opencl},
    {"simulator", Env::simulator},
};

// Suffixes, tried in order.
const Spelling<ObjFmt> FormatSpellings[] = {
    {"coff", ObjFmt::coff},
    {"elf", ObjFmt::elf},
    {"macho", ObjFmt::macho},
    {"wasm", ObjFmt::wasm},
};

// Sub-architecture of each ARM variant, in variant order.
const SubArch VariantSubArch[ARM::NumArchVariants] = {
    SubArch::none,
    SubArch::none,
    SubArch::none,
    SubArch::none,
    SubArch::none,
    SubArch::none,
    SubArch::arm_v4t,
    SubArch::arm_v5,
    SubArch::arm_v5te,
    SubArch::arm_v5te,
    SubArch::arm_v6,
    SubArch::arm_v6k,
    SubArch::arm_v6t2,
    SubArch::arm_v6k,
    SubArch::arm_v6m,
    SubArch::arm_v7,
    SubArch::arm_v7ve,
    SubArch::arm_v7,
    SubArch::arm_v7m,
    SubArch::arm_v7em,
    SubArch::arm_v8,
    SubArch::arm_v8_1a,
    SubArch::arm_v8_2a,
    SubArch::arm_v8_3a,
    SubArch::arm_v8r,
    SubArch::arm_v8m_baseline,
    SubArch::arm_v8m_mainline,
    SubArch::arm_v5te,
    SubArch::arm_v5te,
    SubArch::arm_v5te,
    SubArch::arm_v7s,
    SubArch::arm_v7k,
};

Arch parseARMArch(StringRef C) {
  ARM::InstructionSet ISA = ARM::parseArchISA(C);
  ARM::Endianness Endian = ARM::parseArchEndian(C);
  Arch Result = Arch::unknown;
  if (Endian == ARM::Endianness::little) {
    switch (ISA) {
    case ARM::InstructionSet::arm:
      Result = Arch::arm;
      break;
    case ARM::InstructionSet::thumb:
      Result = Arch::thumb;
      break;
    case ARM::InstructionSet::aarch64:
      Result = Arch::aarch64;
      break;
    default:
      break;
    }
  } else if (Endian == ARM::Endianness::big) {
    switch (ISA) {
    case ARM::InstructionSet::arm:
      Result = Arch::armeb;
      break;
    case ARM::InstructionSet::thumb:
      Result = Arch::thumbeb;
      break;
    case ARM::InstructionSet::aarch64:
      Result = Arch::aarch64_be;
      break;
    default:
      break;
    }
  }

  StringRef Name = ARM::getCanonicalArchName(C);
  if (Name.empty())
    return Arch::unknown;
  // No Thumb before version 4.
  if (ISA == ARM::InstructionSet::thumb && Name.size() > 1 &&
      (Name.startswith("v2") || Name.startswith("v3")))
    return Arch::unknown;
  // The M profile of version 6 is Thumb only.
  if (ARM::parseArchProfile(Name) == ARM::Profile::M &&
      ARM::parseArchVersion(Name) == 6)
    return Endian == ARM::Endianness::big ? Arch::thumbeb : Arch::thumb;
  return Result;
}

Arch parseBPFArch(StringRef C) {
  if (C == "bpf" || C == "bpf_le" || C == "bpfel")
    return Arch::bpfel;
  if (C == "bpf_be" || C == "bpfeb")
    return Arch::bpfeb;
  return Arch::unknown;
}

Arch parseArch(StringRef C) {
  for (const auto &S : ArchSpellings)
    if (C == S.Text)
      return S.Value;
  if (C.startswith("kalimba"))
    return Arch::kalimba;
  if (C.size() <= 2)
    return Arch::unknown;
  if (C.startswith("arm") || C.startswith("thumb") || C.startswith("aarch64"))
    return parseARMArch(C);
  if (C.startswith("bpf"))
    return parseBPFArch(C);
  return Arch::unknown;
}

SubArch parseSubArch(StringRef C) {
  StringRef Name = ARM::getCanonicalArchName(C);
  if (!Name.empty())
    return VariantSubArch[ARM::parseArch(Name)];
  if (C.endswith("kalimba3"))
    return SubArch::kalimba_v3;
  if (C.endswith("kalimba4"))
    return SubArch::kalimba_v4;
  if (C.endswith("kalimba5"))
    return SubArch::kalimba_v5;
  return SubArch::none;
}

Vendor parseVendor(StringRef C) {
  for (const auto &S : VendorSpellings)
    if (C == S.Text)
      return S.Value;
  return Vendor::unknown;
}

OS parseOS(StringRef C) {
  for (const auto &S : OSSpellings)
    if (C.startswith(S.Text))
      return S.Value;
  return OS::unknown;
}

Env parseEnvironment(StringRef C) {
  for (const auto &S : EnvSpellings)
    if (C.startswith(S.Text))
      return S.Value;
  return Env::unknown;
}

ObjFmt parseFormat(StringRef C) {
  for (const auto &S : FormatSpellings)
    if (C.endswith(S.Text))
      return S.Value;
  return ObjFmt::unknown;
}

ObjFmt defaultFormat(Arch A, OS O) {
  switch (A) {
  case Arch::unknown:
  case Arch::arm:
  case Arch::aarch64:
  case Arch::thumb:
  case Arch::x86:
  case Arch::x86_64:
    if (Triple::isDarwinFamily(O))
      return ObjFmt::macho;
    if (O == OS::win32)
      return ObjFmt::coff;
    return ObjFmt::elf;
  case Arch::ppc:
  case Arch::ppc64:
    return Triple::isDarwinFamily(O) ? ObjFmt::macho : ObjFmt::elf;
  default:
    return ObjFmt::elf;
  }
}

} // namespace

Triple::Triple(const Twine &Str) : Data(Str.str()) {
  SmallVector<StringRef, 4> Components;
  StringRef(Data).split(Components, '-', /*MaxSplit=*/3);
  Arch = parseArch(Components[0]);
  SubArch = parseSubArch(Components[0]);
  if (Components.size() > 1)
    Vendor = parseVendor(Components[1]);
  if (Components.size() > 2)
    OS = parseOS(Components[2]);
  if (Components.size() > 3) {
    Environment = parseEnvironment(Components[3]);
    ObjectFormat = parseFormat(Components[3]);
  }
  if (ObjectFormat == ObjectFormatKind::unknown)
    ObjectFormat = defaultFormat(Arch, OS);
}

StringRef Triple::getVendorName() const {
  StringRef Tmp = StringRef(Data).split('-').second;
  return Tmp.split('-').first;
}

bool Triple::isDarwinFamily(OSKind O) {
  return O == OSKind::darwin || O == OSKind::macos || O == OSKind::ios ||
         O == OSKind::tvos || O == OSKind::watchos;
}

StringRef Triple::getObjectFormatTypeName(ObjectFormatKind Kind) {
  switch (Kind) {
  case ObjectFormatKind::coff:
    return "coff";
  case ObjectFormatKind::elf:
    return "elf";
  case ObjectFormatKind::macho:
    return "macho";
  case ObjectFormatKind::wasm:
    return "wasm";
  default:
    return "";
  }
}

std::string Triple::normalize(StringRef Str) {
  bool IsMinGW32 = false;
  bool IsCygwin = false;

  SmallVector<StringRef, 4> Components;
  Str.split(Components, '-');

  Architecture A = Architecture::unknown;
  VendorKind V = VendorKind::unknown;
  OSKind O = OSKind::unknown;
  EnvironmentKind E = EnvironmentKind::unknown;
  ObjectFormatKind F = ObjectFormatKind::unknown;
  if (!Components.empty())
    A = parseArch(Components[0]);
  if (Components.size() > 1)
    V = parseVendor(Components[1]);
  if (Components.size() > 2) {
    O = parseOS(Components[2]);
    IsCygwin = Components[2].startswith("cygwin");
    IsMinGW32 = Components[2].startswith("mingw");
  }
  if (Components.size() > 3)
    E = parseEnvironment(Components[3]);
  if (Components.size() > 4)
    F = parseFormat(Components[4]);

  bool Found[4] = {A != Architecture::unknown, V != VendorKind::unknown,
                   O != OSKind::unknown, E != EnvironmentKind::unknown};

  // Move each missing part to its position when some component names one,
  // shifting the components that are not yet placed.
  for (unsigned Pos = 0; Pos != 4; ++Pos) {
    if (Found[Pos])
      continue;
    for (unsigned Idx = 0; Idx != Components.size(); ++Idx) {
      if (Idx < 4 && Found[Idx])
        continue;
      StringRef Comp = Components[Idx];
      bool Valid = false;
      switch (Pos) {
      case 0:
        A = parseArch(Comp);
        Valid = A != Architecture::unknown;
        break;
      case 1:
        V = parseVendor(Comp);
        Valid = V != VendorKind::unknown;
        break;
      case 2:
        O = parseOS(Comp);
        IsCygwin = Comp.startswith("cygwin");
        IsMinGW32 = Comp.startswith("mingw");
        Valid = O != OSKind::unknown || IsCygwin || IsMinGW32;
        break;
      case 3:
        E = parseEnvironment(Comp);
        Valid = E != EnvironmentKind::unknown;
        if (!Valid) {
          F = parseFormat(Comp);
          Valid = F != ObjectFormatKind::unknown;
        }
        break;
      }
      if (!Valid)
        continue;

      if (Pos < Idx) {
        StringRef Current;
        std::swap(Current, Components[Idx]);
        for (unsigned I = Pos; !Current.empty(); ++I) {
          while (I < 4 && Found[I])
            ++I;
          std::swap(Current, Components[I]);
        }
      } else if (Pos > Idx) {
        do {
          // Insert one empty component at Idx.
          StringRef Current("");
          for (unsigned I = Idx; I < Components.size();) {
            std::swap(Current, Components[I]);
            if (Current.empty())
              break;
            while (++I < 4 && Found[I])
              ;
          }
          if (!Current.empty())
            Components.push_back(Current);
          while (++Idx < 4 && Found[Idx])
            ;
        } while (Idx < Pos);
      }
      Found[Pos] = true;
      break;
    }
  }

  // Replacement texts must outlive the join below.
  std::string Android;
  if (E == EnvironmentKind::android && Components.size() > 3 &&
      Components[3].startswith("androideabi")) {
    Android = "android" + Components[3].substr(11).str();
    Components[3] = Android;
  }

  if (V == VendorKind::suse && E == EnvironmentKind::gnueabi &&
      Components.size() > 3)
    Components[3] = "gnueabihf";

  if (O == OSKind::win32) {
    Components.resize(4);
    Components[2] = "windows";
    if (E == EnvironmentKind::unknown) {
      if (F == ObjectFormatKind::unknown || F == ObjectFormatKind::coff)
        Components[3] = "msvc";
      else
        Components[3] = getObjectFormatTypeName(F);
    }
  } else if (IsMinGW32) {
    Components.resize(4);
    Components[2] = "windows";
    Components[3] = "gnu";
  } else if (IsCygwin) {
    Components.resize(4);
    Components[2] = "windows";
    Components[3] = "cygnus";
  }
  if (IsMinGW32 || IsCygwin ||
      (O == OSKind::win32 && E != EnvironmentKind::unknown)) {
    if (F != ObjectFormatKind::unknown && F != ObjectFormatKind::coff) {
      Components.resize(5);
      Components[4] = getObjectFormatTypeName(F);
    }
  }

  std::string Normalized;
  for (unsigned I = 0, N = Components.size(); I != N; ++I) {
    if (I)
      Normalized += '-';
    Normalized.append(Components[I].data(), Components[I].size());
  }
  return Normalized;
}

} // namespace ovra

#pragma pop_macro("linux")
