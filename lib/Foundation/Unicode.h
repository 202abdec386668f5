//===- Unicode.h - Printability and display width of code points -*- C++
//-*-===//
//
// Classifies code points as non-printable, combining (zero columns), double
// width or single width with fixed Unicode 6.2 tables, and measures UTF-8
// text in terminal columns. Stateless; the tables are static data.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_UNICODE_H
#define OVRA_FOUNDATION_UNICODE_H

#include "Foundation/StringRef.h"
#include "Foundation/UnicodeCharRanges.h"

#include <cstddef>

namespace ovra {
namespace sys {
namespace unicode {

enum ColumnWidthErrors {
  ErrorInvalidUTF8 = -2,
  ErrorNonPrintableCharacter = -1
};

/// False above U+10FFFF (negative values included) and for code points in
/// NonPrintableRanges; true otherwise.
bool isPrintable(int UCS);

/// Display width of \p Text in columns: combining marks count 0, wide and
/// fullwidth characters 2, others 1. Returns ErrorNonPrintableCharacter (-1)
/// or ErrorInvalidUTF8 (-2) for the first character that is either.
int columnWidthUTF8(StringRef Text);

// The generated tables (UnicodeTables.cpp): sorted, disjoint, inclusive.
extern const UnicodeCharRange NonPrintableRanges[];
extern const size_t NonPrintableRangesSize;
extern const UnicodeCharRange CombiningCharacterRanges[];
extern const size_t CombiningCharacterRangesSize;
extern const UnicodeCharRange DoubleWidthCharacterRanges[];
extern const size_t DoubleWidthCharacterRangesSize;

} // namespace unicode
} // namespace sys
} // namespace ovra

#endif // OVRA_FOUNDATION_UNICODE_H
