//===- Unicode.cpp - Printability and display width of code points --------===//

#include "Foundation/Unicode.h"
#include "Foundation/ConvertUTF.h"

namespace ovra {
namespace sys {
namespace unicode {

// The sets are built where they are used rather than as globals: the tables
// live in another translation unit, so a global set could be read by another
// static initialiser before its own initialisation ran.

bool isPrintable(int UCS) {
  if (UCS < 0 || UCS > 0x10FFFF)
    return false;
  UnicodeCharSet NonPrintables(NonPrintableRanges, NonPrintableRangesSize);
  return !NonPrintables.contains(static_cast<uint32_t>(UCS));
}

int columnWidthUTF8(StringRef Text) {
  const UTF8 *P = reinterpret_cast<const UTF8 *>(Text.data());
  const UTF8 *End = P + Text.size();
  UnicodeCharSet Combining(CombiningCharacterRanges,
                           CombiningCharacterRangesSize);
  UnicodeCharSet DoubleWidth(DoubleWidthCharacterRanges,
                             DoubleWidthCharacterRangesSize);
  int Columns = 0;
  while (P != End) {
    // ASCII: printable 0x20..0x7E take one column; the rest are controls.
    if (*P < 0x80) {
      if (*P < 0x20 || *P == 0x7F)
        return ErrorNonPrintableCharacter;
      ++Columns;
      ++P;
      continue;
    }
    unsigned Length = getNumBytesForUTF8(*P);
    if (Length > static_cast<size_t>(End - P))
      return ErrorInvalidUTF8;
    UTF32 Buf[1];
    const UTF8 *Start = P;
    UTF32 *Target = Buf;
    if (ConvertUTF8toUTF32(&Start, P + Length, &Target, Buf + 1,
                           strictConversion) != conversionOK)
      return ErrorInvalidUTF8;
    if (!isPrintable(static_cast<int>(Buf[0])))
      return ErrorNonPrintableCharacter;
    if (!Combining.contains(Buf[0]))
      Columns += DoubleWidth.contains(Buf[0]) ? 2 : 1;
    P += Length;
  }
  return Columns;
}

} // namespace unicode
} // namespace sys
} // namespace ovra
