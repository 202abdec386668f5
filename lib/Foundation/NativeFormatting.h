// Number rendering onto a raw_ostream: decimal integers (zero-padded or
// grouped by thousands), hexadecimal in four styles with an optional width,
// and floating point. Digits are built in stack buffers; nothing here keeps
// state or allocates on the common path.
#ifndef OVRA_FOUNDATION_NATIVEFORMATTING_H
#define OVRA_FOUNDATION_NATIVEFORMATTING_H

#include "Foundation/Optional.h"

#include <cstddef>
#include <cstdint>

namespace ovra {

class raw_ostream;

enum class FloatStyle { Exponent, ExponentUpper, Fixed, Percent };

// Integer: zero-padded to the minimum digit count. Number: digits in groups
// of three separated by ",", the minimum digit count ignored.
enum class IntegerStyle { Integer = 0, Number = 1 };

enum class HexPrintStyle {
  Upper = 0,
  Lower = 1,
  PrefixUpper = 2,
  PrefixLower = 3
};

// Digits after the point when no precision is given: 6 for the exponent
// styles, 2 for fixed and percent.
size_t getDefaultPrecision(FloatStyle Style);

bool isPrefixedHexStyle(HexPrintStyle S);

void write_integer(raw_ostream &S, unsigned int N, size_t MinDigits,
                   IntegerStyle Style);
void write_integer(raw_ostream &S, int N, size_t MinDigits, IntegerStyle Style);
void write_integer(raw_ostream &S, unsigned long N, size_t MinDigits,
                   IntegerStyle Style);
void write_integer(raw_ostream &S, long N, size_t MinDigits,
                   IntegerStyle Style);
void write_integer(raw_ostream &S, unsigned long long N, size_t MinDigits,
                   IntegerStyle Style);
void write_integer(raw_ostream &S, long long N, size_t MinDigits,
                   IntegerStyle Style);

// Writes max(significant digits + prefix, Width) bytes: "0x" when prefixed,
// zero fill, then the digits. Width is capped at 128.
void write_hex(raw_ostream &S, uint64_t N, HexPrintStyle Style,
               Optional<size_t> Width = None);

// Exponent styles write "%e"/"%E", Fixed "%f"; Percent writes N * 100 in
// fixed notation followed by "%". Precisions above 1100 digits (more than
// any double has) are treated as 1100.
void write_double(raw_ostream &S, double N, FloatStyle Style,
                  Optional<size_t> Precision = None);

} // namespace ovra

#endif
