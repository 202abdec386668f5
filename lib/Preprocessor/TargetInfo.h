//===- TargetInfo.h - The machine the code is meant for --------*- C++ -*-===//
//
// What the preprocessor, the literal parsers, the attribute table and the
// module requirements need to know of the target: its triple, integer
// widths, the integer kinds of intmax_t, wchar_t, char16_t and char32_t,
// thread-local storage, the C++ ABI and a feature query. This library never
// builds one: the client supplies a complete description (one subclass per
// target is typical) and keeps it alive while its readers live.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_TARGETINFO_H
#define TRESK_PREPROCESSOR_TARGETINFO_H

#include "Foundation/StringRef.h"
#include "System/Triple.h"

#include <cstdint>

namespace tresk {

class TargetInfo {
public:
  /// The integer types. Signed and unsigned kinds alternate: every odd
  /// value is signed.
  enum IntType : unsigned {
    IntUnspecified = 0,
    IntSChar,
    IntUChar,
    IntSShort,
    IntUShort,
    IntSInt,
    IntUInt,
    IntSLong,
    IntULong,
    IntSLongLong,
    IntULongLong
  };

  /// The C++ ABI kind for which some declspec attributes exist.
  enum : uint32_t { MicrosoftCxxAbi = 8 };

  ovra::Triple triple;
  bool threadLocalStorageSupported = false;
  uint8_t intBits = 32;
  uint8_t longBits = 64;
  uint8_t longLongBits = 64;
  uint32_t cxxAbiKind = 0;
  IntType intMaxKind = IntSLong;
  IntType wideCharKind = IntSInt;
  IntType char16Kind = IntUShort;
  IntType char32Kind = IntUInt;

  TargetInfo() = default;
  explicit TargetInfo(const ovra::Triple &T) : triple(T) {}
  virtual ~TargetInfo();

  /// Width in bits: 16 for the short kinds, the member widths for int,
  /// long and long long, and 8 for every other value (the char kinds,
  /// IntUnspecified and anything out of range). char is always 8 bits and
  /// short always 16.
  unsigned getTypeWidth(IntType T) const;

  /// Whether T is a signed kind (its lowest bit).
  static bool isTypeSigned(IntType T) { return (T & 1u) != 0; }

  /// Whether the target has the named feature; module requirements ask it
  /// for every requirement name.
  virtual bool hasTargetFeature(ovra::StringRef Feature) const = 0;
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_TARGETINFO_H
