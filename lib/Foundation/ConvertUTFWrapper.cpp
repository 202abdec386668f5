//===- ConvertUTFWrapper.cpp - String-level UTF helpers -------------------===//

#include "Foundation/ConvertUTF.h"

#include <cstring>
#include <vector>

namespace ovra {

namespace {
// Strict conversion into units of type UnitT at ResultPtr, which has room
// for one unit per source byte; on failure ErrorPtr marks the bad sequence.
template <typename UnitT>
bool convertToUnits(ConversionStatus (*Convert)(const UTF8 **, const UTF8 *,
                                                UnitT **, UnitT *,
                                                ConversionFlags),
                    const UTF8 *Begin, const UTF8 *End, char *&ResultPtr,
                    const UTF8 *&ErrorPtr) {
  const UTF8 *Pos = Begin;
  UnitT *Target = reinterpret_cast<UnitT *>(ResultPtr);
  // One unit per source byte is enough room, since a UTF-8 sequence never yields more units than
  // it has bytes: four bytes give two UTF-16 units or one UTF-32 unit.
  if (Convert(&Pos, End, &Target, Target + (End - Begin), strictConversion) !=
      conversionOK) {
    // ResultPtr stays put here, though units converted before the bad sequence may already be
    // stored behind it.
    ErrorPtr = Pos;
    return false;
  }
  // Target counts units, so the caller's pointer moves by whole units: "abc" as UTF-16 advances it
  // 6 bytes.
  ResultPtr = reinterpret_cast<char *>(Target);
  return true;
}
} // namespace

bool ConvertUTF8toWide(unsigned WideCharWidth, StringRef Source,
                       char *&ResultPtr, const UTF8 *&ErrorPtr) {
  ErrorPtr = nullptr;
  if (Source.empty())
    return true;
  const UTF8 *Begin = reinterpret_cast<const UTF8 *>(Source.data());
  const UTF8 *End = Begin + Source.size();
  if (WideCharWidth == 1) {
    const UTF8 *Pos = Begin;
    // Checking before copying means that, unlike the wider widths, a failure at width 1 writes
    // nothing to the output.
    if (!isLegalUTF8String(&Pos, End)) {
      ErrorPtr = Pos;
      return false;
    }
    std::memcpy(ResultPtr, Source.data(), Source.size());
    ResultPtr += Source.size();
    return true;
  }
  if (WideCharWidth == 2)
    return convertToUnits<UTF16>(ConvertUTF8toUTF16, Begin, End, ResultPtr,
                                 ErrorPtr);
  if (WideCharWidth == 4)
    return convertToUnits<UTF32>(ConvertUTF8toUTF32, Begin, End, ResultPtr,
                                 ErrorPtr);
  return true;
}

bool ConvertCodePointToUTF8(unsigned Source, char *&ResultPtr) {
  const UTF32 *SourceStart = &Source;
  // The converter advances this local cursor, so ResultPtr changes only once the conversion has
  // succeeded.
  UTF8 *TargetStart = reinterpret_cast<UTF8 *>(ResultPtr);
  ConversionStatus CR = ConvertUTF32toUTF8(
      &SourceStart, SourceStart + 1, &TargetStart,
      TargetStart + UNI_MAX_UTF8_BYTES_PER_CODE_POINT, strictConversion);
  if (CR != conversionOK)
    return false;
  ResultPtr = reinterpret_cast<char *>(TargetStart);
  return true;
}

bool hasUTF16ByteOrderMark(ArrayRef<char> S) {
  // Comparing with char literals keeps the test right where char is signed and the byte FF reads
  // as -1.
  return S.size() >= 2 && ((S[0] == '\xff' && S[1] == '\xfe') ||
                           (S[0] == '\xfe' && S[1] == '\xff'));
}

bool convertUTF16ToUTF8String(ArrayRef<char> SrcBytes, std::string &Out) {
  // Odd sizes are not UTF-16.
  if (SrcBytes.size() % 2)
    return false;
  // Returning here also keeps Units[0] below within bounds.
  if (SrcBytes.empty())
    return true;

  // Copy into real units: the bytes need not be 2-byte aligned.
  std::vector<UTF16> Units(SrcBytes.size() / 2);
  std::memcpy(Units.data(), SrcBytes.data(), SrcBytes.size());
  // The swap covers the mark too, turning it into 0xFEFF, so the one check below drops it in
  // either byte order.
  if (Units[0] == 0xFFFE) // A byte-order mark read in the wrong order.
    for (UTF16 &U : Units)
      U = static_cast<UTF16>((U << 8) | (U >> 8));

  const UTF16 *Src = Units.data();
  const UTF16 *SrcEnd = Src + Units.size();
  if (*Src == 0xFEFF)
    ++Src;

  // Four bytes per unit is ample: a lone unit needs at most three and a surrogate pair four in
  // total.
  Out.resize(Units.size() * UNI_MAX_UTF8_BYTES_PER_CODE_POINT + 1);
  UTF8 *Dst = reinterpret_cast<UTF8 *>(&Out[0]);
  UTF8 *DstEnd = Dst + Out.size();
  if (ConvertUTF16toUTF8(&Src, SrcEnd, &Dst, DstEnd, strictConversion) !=
      conversionOK) {
    Out.clear();
    return false;
  }
  // Trims the buffer to the bytes written: a mark plus "A" is 2 units, sized to 9 bytes and cut to
  // 1.
  Out.resize(reinterpret_cast<char *>(Dst) - &Out[0]);
  return true;
}

} // namespace ovra
