//===- ConvertUTF.cpp - Conversions between UTF-8, UTF-16 and UTF-32 ------===//
//
// The encoding forms follow the Unicode Standard, chapter 3. Lenient UTF-8
// decoding replaces each maximal subpart of an ill-formed sequence by one
// U+FFFD, as the Standard recommends (section 3.9, "U+FFFD Substitution of
// Maximal Subparts").
//
//===----------------------------------------------------------------------===//

#include "Foundation/ConvertUTF.h"

#include <cstdint>
#include <cstring>

namespace ovra {

namespace {

constexpr UTF32 SurHighStart = 0xD800;
constexpr UTF32 SurHighEnd = 0xDBFF;
constexpr UTF32 SurLowStart = 0xDC00;
constexpr UTF32 SurLowEnd = 0xDFFF;
constexpr int HalfShift = 10;
constexpr UTF32 HalfBase = 0x0010000;
constexpr UTF32 HalfMask = 0x3FF;

// Trailing bytes announced by each lead byte. Values 4 and 5 belong to forms
// the Standard no longer allows; isLegalUTF8 rejects them.
const uint8_t trailingBytesForUTF8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

// Subtracted after summing the bytes shifted by 6 bits each: removes the lead
// and continuation marker bits in one step.
const UTF32 offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                  0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Marker bits of the lead byte, by sequence length.
const UTF8 firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Whether the Length bytes at Source form one well-formed sequence. The caller
// guarantees that Length bytes are there.
bool isLegalUTF8(const UTF8 *Source, unsigned Length) {
  if (Length < 1 || Length > 4)
    return false;
  UTF8 Lead = Source[0];
  if (Lead >= 0x80 && Lead < 0xC2)
    return false;
  if (Lead > 0xF4)
    return false;
  if (Length == 1)
    return true;
  UTF8 Second = Source[1];
  switch (Lead) {
  case 0xE0:
    if (Second < 0xA0 || Second > 0xBF)
      return false;
    break;
  case 0xED:
    if (Second < 0x80 || Second > 0x9F)
      return false;
    break;
  case 0xF0:
    if (Second < 0x90 || Second > 0xBF)
      return false;
    break;
  case 0xF4:
    if (Second < 0x80 || Second > 0x8F)
      return false;
    break;
  default:
    if (Second < 0x80 || Second > 0xBF)
      return false;
  }
  for (unsigned I = 2; I < Length; ++I)
    if (Source[I] < 0x80 || Source[I] > 0xBF)
      return false;
  return true;
}

// Length of the maximal subpart of the ill-formed sequence at Source: the
// longest prefix of some well-formed sequence, or one byte when there is none.
unsigned maximalSubpartLength(const UTF8 *Source, const UTF8 *SourceEnd) {
  UTF8 B1 = Source[0];
  if (SourceEnd - Source == 1 || B1 < 0xE0 || B1 > 0xF4)
    return 1;
  UTF8 B2 = Source[1];
  if (B1 <= 0xEF) {
    bool Ok;
    if (B1 == 0xE0)
      Ok = B2 >= 0xA0 && B2 <= 0xBF;
    else if (B1 == 0xED)
      Ok = B2 >= 0x80 && B2 <= 0x9F;
    else
      Ok = B2 >= 0x80 && B2 <= 0xBF;
    return Ok ? 2 : 1;
  }
  bool Ok;
  if (B1 == 0xF0)
    Ok = B2 >= 0x90 && B2 <= 0xBF;
  else if (B1 == 0xF4)
    Ok = B2 >= 0x80 && B2 <= 0x8F;
  else
    Ok = B2 >= 0x80 && B2 <= 0xBF;
  if (!Ok)
    return 1;
  if (SourceEnd - Source >= 3 && Source[2] >= 0x80 && Source[2] <= 0xBF)
    return 3;
  return 2;
}

// Decodes a well-formed sequence of ExtraBytes + 1 bytes.
UTF32 decodeUTF8(const UTF8 *Source, unsigned ExtraBytes) {
  UTF32 Ch = 0;
  for (unsigned I = 0; I <= ExtraBytes; ++I) {
    if (I)
      Ch <<= 6;
    Ch += Source[I];
  }
  return Ch - offsetsFromUTF8[ExtraBytes];
}

unsigned utf8Length(UTF32 Ch) {
  if (Ch < 0x80)
    return 1;
  if (Ch < 0x800)
    return 2;
  if (Ch < 0x10000)
    return 3;
  return 4;
}

// Writes Ch (at most U+10FFFF) as BytesToWrite bytes, last byte first.
void encodeUTF8(UTF32 Ch, unsigned BytesToWrite, UTF8 *Target) {
  for (unsigned I = BytesToWrite - 1; I > 0; --I) {
    Target[I] = static_cast<UTF8>((Ch & 0x3F) | 0x80);
    Ch >>= 6;
  }
  Target[0] = static_cast<UTF8>(Ch | firstByteMark[BytesToWrite]);
}

} // namespace

unsigned getNumBytesForUTF8(UTF8 FirstByte) {
  return trailingBytesForUTF8[FirstByte] + 1;
}

bool isLegalUTF8String(const UTF8 **Source, const UTF8 *SourceEnd) {
  const UTF8 *P = *Source;
  while (P != SourceEnd) {
    // Source text is mostly ASCII, and the formatter checks whole files:
    // eight bytes at a time while none has its top bit set.
    while (SourceEnd - P >= 8) {
      uint64_t Word;
      std::memcpy(&Word, P, 8);
      if (Word & 0x8080808080808080ULL)
        break;
      P += 8;
    }
    if (P == SourceEnd)
      break;
    if (*P < 0x80) { // ASCII needs no table lookup.
      ++P;
      continue;
    }
    unsigned Length = trailingBytesForUTF8[*P] + 1;
    if (Length > static_cast<size_t>(SourceEnd - P) ||
        !isLegalUTF8(P, Length)) {
      *Source = P;
      return false;
    }
    P += Length;
  }
  *Source = P;
  return true;
}

ConversionStatus ConvertUTF8toUTF32(const UTF8 **SourceStart,
                                    const UTF8 *SourceEnd, UTF32 **TargetStart,
                                    UTF32 *TargetEnd, ConversionFlags Flags) {
  ConversionStatus Result = conversionOK;
  const UTF8 *Source = *SourceStart;
  UTF32 *Target = *TargetStart;
  while (Source < SourceEnd) {
    unsigned Extra = trailingBytesForUTF8[*Source];
    bool Truncated = Extra >= static_cast<size_t>(SourceEnd - Source);
    if (Truncated && Flags == strictConversion) {
      Result = sourceExhausted;
      break;
    }
    // A replacement needs room like any other character.
    if (Target >= TargetEnd) {
      Result = targetExhausted;
      break;
    }
    if (Truncated || !isLegalUTF8(Source, Extra + 1)) {
      if (Flags == strictConversion) {
        Result = sourceIllegal;
        break;
      }
      Source += maximalSubpartLength(Source, SourceEnd);
      *Target++ = UNI_REPLACEMENT_CHAR;
      Result = sourceIllegal;
      continue;
    }
    *Target++ = decodeUTF8(Source, Extra);
    Source += Extra + 1;
  }
  *SourceStart = Source;
  *TargetStart = Target;
  return Result;
}

ConversionStatus ConvertUTF8toUTF16(const UTF8 **SourceStart,
                                    const UTF8 *SourceEnd, UTF16 **TargetStart,
                                    UTF16 *TargetEnd, ConversionFlags) {
  ConversionStatus Result = conversionOK;
  const UTF8 *Source = *SourceStart;
  UTF16 *Target = *TargetStart;
  while (Source < SourceEnd) {
    unsigned Extra = trailingBytesForUTF8[*Source];
    if (Extra >= static_cast<size_t>(SourceEnd - Source)) {
      Result = sourceExhausted;
      break;
    }
    if (!isLegalUTF8(Source, Extra + 1)) {
      Result = sourceIllegal;
      break;
    }
    UTF32 Ch = decodeUTF8(Source, Extra);
    if (Target >= TargetEnd) {
      Result = targetExhausted;
      break;
    }
    if (Ch <= UNI_MAX_BMP) {
      *Target++ = static_cast<UTF16>(Ch);
    } else {
      if (TargetEnd - Target < 2) {
        Result = targetExhausted;
        break;
      }
      Ch -= HalfBase;
      *Target++ = static_cast<UTF16>((Ch >> HalfShift) + SurHighStart);
      *Target++ = static_cast<UTF16>((Ch & HalfMask) + SurLowStart);
    }
    Source += Extra + 1;
  }
  *SourceStart = Source;
  *TargetStart = Target;
  return Result;
}

ConversionStatus ConvertUTF16toUTF8(const UTF16 **SourceStart,
                                    const UTF16 *SourceEnd, UTF8 **TargetStart,
                                    UTF8 *TargetEnd, ConversionFlags Flags) {
  ConversionStatus Result = conversionOK;
  const UTF16 *Source = *SourceStart;
  UTF8 *Target = *TargetStart;
  while (Source < SourceEnd) {
    const UTF16 *CharStart = Source;
    UTF32 Ch = *Source++;
    if (Ch >= SurHighStart && Ch <= SurHighEnd) {
      if (Source == SourceEnd) {
        Source = CharStart;
        Result = sourceExhausted;
        break;
      }
      UTF32 Ch2 = *Source;
      if (Ch2 >= SurLowStart && Ch2 <= SurLowEnd) {
        Ch =
            ((Ch - SurHighStart) << HalfShift) + (Ch2 - SurLowStart) + HalfBase;
        ++Source;
      } else if (Flags == strictConversion) {
        Source = CharStart;
        Result = sourceIllegal;
        break;
      }
    } else if (Flags == strictConversion && Ch >= SurLowStart &&
               Ch <= SurLowEnd) {
      Source = CharStart;
      Result = sourceIllegal;
      break;
    }
    unsigned Bytes = utf8Length(Ch);
    if (static_cast<size_t>(TargetEnd - Target) < Bytes) {
      Source = CharStart;
      Result = targetExhausted;
      break;
    }
    encodeUTF8(Ch, Bytes, Target);
    Target += Bytes;
  }
  *SourceStart = Source;
  *TargetStart = Target;
  return Result;
}

ConversionStatus ConvertUTF32toUTF8(const UTF32 **SourceStart,
                                    const UTF32 *SourceEnd, UTF8 **TargetStart,
                                    UTF8 *TargetEnd, ConversionFlags Flags) {
  ConversionStatus Result = conversionOK;
  const UTF32 *Source = *SourceStart;
  UTF8 *Target = *TargetStart;
  while (Source < SourceEnd) {
    UTF32 Ch = *Source;
    if (Flags == strictConversion && Ch >= SurHighStart && Ch <= SurLowEnd) {
      Result = sourceIllegal;
      break;
    }
    unsigned Bytes;
    bool Illegal = false;
    if (Ch > UNI_MAX_LEGAL_UTF32) {
      Ch = UNI_REPLACEMENT_CHAR;
      Bytes = 3;
      Illegal = true;
    } else {
      Bytes = utf8Length(Ch);
    }
    if (static_cast<size_t>(TargetEnd - Target) < Bytes) {
      Result = targetExhausted;
      break;
    }
    encodeUTF8(Ch, Bytes, Target);
    Target += Bytes;
    ++Source;
    if (Illegal)
      Result = sourceIllegal;
  }
  *SourceStart = Source;
  *TargetStart = Target;
  return Result;
}

} // namespace ovra
