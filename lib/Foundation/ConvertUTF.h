//===- ConvertUTF.h - Conversions between UTF-8, UTF-16 and UTF-32 -*- C++
//-*-===//
//
// Converters between the three Unicode encoding forms (code units in machine
// byte order) with strict and lenient modes, UTF-8 well-formedness checks and
// a few string-level helpers. Callers own every buffer; the converters write
// only between the target cursor and the target end they are given.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_CONVERTUTF_H
#define OVRA_FOUNDATION_CONVERTUTF_H

#include "Foundation/ArrayRef.h"
#include "Foundation/StringRef.h"

#include <cstdint>
#include <string>

namespace ovra {

typedef uint32_t UTF32;
typedef uint16_t UTF16;
typedef uint8_t UTF8;

constexpr UTF32 UNI_REPLACEMENT_CHAR = 0x0000FFFD;
constexpr UTF32 UNI_MAX_BMP = 0x0000FFFF;
constexpr UTF32 UNI_MAX_LEGAL_UTF32 = 0x0010FFFF;
constexpr unsigned UNI_MAX_UTF8_BYTES_PER_CODE_POINT = 4;

enum ConversionStatus {
  conversionOK = 0,    // the whole source was converted
  sourceExhausted = 1, // the source ends inside a sequence
  targetExhausted = 2, // no room for the next character
  sourceIllegal = 3    // an ill-formed sequence was met
};

enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

// Every converter advances *SourceStart and *TargetStart past the last
// character it converted completely; on a strict stop the source cursor is
// left at the start of the offending sequence. Lenient mode replaces
// ill-formed UTF-8 (UTF8toUTF32) by U+FFFD and encodes lone UTF-16 or UTF-32
// surrogates as they are.
ConversionStatus ConvertUTF8toUTF16(const UTF8 **SourceStart,
                                    const UTF8 *SourceEnd, UTF16 **TargetStart,
                                    UTF16 *TargetEnd, ConversionFlags Flags);
ConversionStatus ConvertUTF8toUTF32(const UTF8 **SourceStart,
                                    const UTF8 *SourceEnd, UTF32 **TargetStart,
                                    UTF32 *TargetEnd, ConversionFlags Flags);
ConversionStatus ConvertUTF16toUTF8(const UTF16 **SourceStart,
                                    const UTF16 *SourceEnd, UTF8 **TargetStart,
                                    UTF8 *TargetEnd, ConversionFlags Flags);
ConversionStatus ConvertUTF32toUTF8(const UTF32 **SourceStart,
                                    const UTF32 *SourceEnd, UTF8 **TargetStart,
                                    UTF8 *TargetEnd, ConversionFlags Flags);

/// True when [*Source, SourceEnd) is well-formed UTF-8; otherwise false with
/// *Source on the first ill-formed (or truncated) sequence.
bool isLegalUTF8String(const UTF8 **Source, const UTF8 *SourceEnd);

/// The sequence length (1 to 6) announced by a lead byte. Continuation bytes
/// give 1 and bytes that can never lead give 2 to 6: callers must still check
/// the sequence and the bytes left.
unsigned getNumBytesForUTF8(UTF8 FirstByte);

/// Converts UTF-8 to code units of WideCharWidth bytes (1, 2 or 4) at
/// ResultPtr, which must have room (and alignment) for Source.size() units.
/// On success ResultPtr moves past the units written; on failure ErrorPtr
/// marks where conversion stopped. Other widths do nothing and succeed.
bool ConvertUTF8toWide(unsigned WideCharWidth, StringRef Source,
                       char *&ResultPtr, const UTF8 *&ErrorPtr);

/// Writes the UTF-8 form of one code point (1 to 4 bytes) and advances
/// ResultPtr. Fails for surrogates and values above U+10FFFF, leaving
/// ResultPtr where it was (above U+10FFFF the bytes of U+FFFD are stored at
/// ResultPtr all the same, so it must have room for 4 bytes).
bool ConvertCodePointToUTF8(unsigned Source, char *&ResultPtr);

/// True when there are at least two bytes and they are FE FF or FF FE.
bool hasUTF16ByteOrderMark(ArrayRef<char> SrcBytes);

/// Converts UTF-16 bytes (machine order, or the other order when they begin
/// with a swapped byte-order mark; a leading mark is dropped) to UTF-8.
/// \p Out must be empty on entry; it is empty again on failure.
bool convertUTF16ToUTF8String(ArrayRef<char> SrcBytes, std::string &Out);

} // namespace ovra

#endif // OVRA_FOUNDATION_CONVERTUTF_H
