// ARM architecture names: reads texts such as "armv7-a", "thumbv6m" or
// "aarch64_be" into an instruction set, an endianness, a profile, a
// version and a variant (the row of the architecture table). Pure
// functions over constant tables; returned views point into the argument.
#ifndef OVRA_SYSTEM_ARMTARGETPARSER_H
#define OVRA_SYSTEM_ARMTARGETPARSER_H

#include "Foundation/StringRef.h"

namespace ovra {
namespace ARM {

enum class InstructionSet { invalid = 0, arm = 1, thumb = 2, aarch64 = 3 };
enum class Endianness { invalid = 0, little = 1, big = 2 };
enum class Profile { invalid = 0, A = 1, R = 2, M = 3 };

/// Number of rows of the architecture table; a variant is a row index.
constexpr unsigned NumArchVariants = 32;

/// The table name of a variant ("armv7-a" for 15); "invalid" when out of
/// range.
StringRef getArchName(unsigned Variant);

/// The part of an ARM architecture name after its family prefix and
/// endianness marker ("v7" for armebv7); empty when the text is not a
/// well-formed ARM name, the whole text when nothing is left.
StringRef getCanonicalArchName(StringRef Arch);
/// The variant whose table name ends with the canonical name's synonym;
/// 0 when none does.
unsigned parseArch(StringRef Arch);
InstructionSet parseArchISA(StringRef Arch);
Endianness parseArchEndian(StringRef Arch);
Profile parseArchProfile(StringRef Arch);
unsigned parseArchVersion(StringRef Arch);

} // namespace ARM
} // namespace ovra

#endif // OVRA_SYSTEM_ARMTARGETPARSER_H
