/*
 * Turns integers and doubles into text on a raw_ostream. Decimal integers of each width funnel
 * through a sign step that leaves an unsigned magnitude, then through a digit loop that fills a
 * stack buffer from its end, and finally through padding or comma grouping. Hexadecimal output is
 * laid out in one buffer of its full width and written in one call. Doubles go through snprintf,
 * with a heap string only when the stack buffer is too short.
 */
#include "Foundation/NativeFormatting.h"
#include "Foundation/raw_ostream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace ovra {

// Enough for any 64-bit value in decimal and for the widest hex field.
static constexpr size_t DigitBufferSize = 128;

// Writes the digits right-aligned, since division yields the last one first, and returns their
// count; the text starts that many bytes before the buffer's end and has no terminator. For 305 it
// stores 5, 0, 3 backwards and returns 3.
template <typename T>
static size_t formatToBuffer(T Value, char (&Buffer)[DigitBufferSize]) {
  char *EndPtr = Buffer + DigitBufferSize;
  char *CurPtr = EndPtr;
  // The test comes last so that zero still gives one digit.
  do {
    *--CurPtr = char('0' + Value % 10);
    Value /= 10;
  } while (Value);
  return size_t(EndPtr - CurPtr);
}

// Needs at least one digit. For 1234567 the length is 7, so the first group is "1" and the loop
// adds ",234" and ",567"; with six digits the remainder 0 becomes a first group of 3, which avoids
// a leading comma.
static void writeWithCommas(raw_ostream &S, const char *Digits, size_t Len) {
  // The first group takes 1 to 3 digits so that the rest come in threes.
  size_t First = Len % 3;
  if (First == 0)
    First = 3;
  S.write(Digits, First);
  for (size_t I = First; I < Len; I += 3) {
    S << ',';
    S.write(Digits + I, 3);
  }
}

template <typename T>
static void writeUnsignedImpl(raw_ostream &S, T N, size_t MinDigits,
                              IntegerStyle Style, bool IsNegative) {
  char NumberBuffer[DigitBufferSize];
  size_t Len = formatToBuffer(N, NumberBuffer);
  const char *Digits = NumberBuffer + DigitBufferSize - Len;

  // The sign goes out before the padding and does not count towards MinDigits: -7 with MinDigits 3
  // gives "-007".
  if (IsNegative)
    S << '-';

  if (Style == IntegerStyle::Number) {
    writeWithCommas(S, Digits, Len);
    return;
  }
  for (size_t I = Len; I < MinDigits; ++I)
    S << '0';
  S.write(Digits, Len);
}

static void writeUnsigned(raw_ostream &S, uint64_t N, size_t MinDigits,
                          IntegerStyle Style, bool IsNegative = false) {
  // 32-bit division is much cheaper, and most values are small.
  if (N <= UINT32_MAX)
    writeUnsignedImpl(S, uint32_t(N), MinDigits, Style, IsNegative);
  else
    writeUnsignedImpl(S, N, MinDigits, Style, IsNegative);
}

static void writeSigned(raw_ostream &S, int64_t N, size_t MinDigits,
                        IntegerStyle Style) {
  if (N >= 0) {
    writeUnsigned(S, uint64_t(N), MinDigits, Style);
    return;
  }
  // Negate in unsigned arithmetic so that INT64_MIN has a magnitude.
  uint64_t Magnitude = 0 - uint64_t(N);
  // For -5 the wrapped subtraction gives 5; for INT64_MIN it gives 2^63, which int64_t cannot
  // hold.
  writeUnsigned(S, Magnitude, MinDigits, Style, /*IsNegative=*/true);
}

void write_integer(raw_ostream &S, unsigned int N, size_t MinDigits,
                   IntegerStyle Style) {
  writeUnsigned(S, N, MinDigits, Style);
}
void write_integer(raw_ostream &S, int N, size_t MinDigits,
                   IntegerStyle Style) {
  writeSigned(S, N, MinDigits, Style);
}
void write_integer(raw_ostream &S, unsigned long N, size_t MinDigits,
                   IntegerStyle Style) {
  writeUnsigned(S, N, MinDigits, Style);
}
void write_integer(raw_ostream &S, long N, size_t MinDigits,
                   IntegerStyle Style) {
  writeSigned(S, N, MinDigits, Style);
}
void write_integer(raw_ostream &S, unsigned long long N, size_t MinDigits,
                   IntegerStyle Style) {
  writeUnsigned(S, N, MinDigits, Style);
}
void write_integer(raw_ostream &S, long long N, size_t MinDigits,
                   IntegerStyle Style) {
  writeSigned(S, N, MinDigits, Style);
}

bool isPrefixedHexStyle(HexPrintStyle S) {
  return S == HexPrintStyle::PrefixLower || S == HexPrintStyle::PrefixUpper;
}

// The width includes the prefix and never truncates digits. For 0x1f in PrefixLower with width 6,
// two nibbles plus the prefix need 4, so 6 characters are written: "0x001f".
void write_hex(raw_ostream &S, uint64_t N, HexPrintStyle Style,
               Optional<size_t> Width) {
  constexpr size_t MaxWidth = DigitBufferSize;
  size_t W = std::min(MaxWidth, Width.getValueOr(size_t(0)));

  unsigned Nibbles = 1;
  for (uint64_t V = N >> 4; V; V >>= 4)
    ++Nibbles;
  bool Prefix = isPrefixedHexStyle(Style);
  bool Upper =
      Style == HexPrintStyle::Upper || Style == HexPrintStyle::PrefixUpper;
  size_t NumChars = std::max(W, size_t(Nibbles) + (Prefix ? 2 : 0));

  char NumberBuffer[MaxWidth];
  std::memset(NumberBuffer, '0', NumChars);
  if (Prefix)
    NumberBuffer[1] = 'x';
  const char *HexDigits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits overwrite the zero fill from the right. NumChars leaves room for every nibble after the
  // prefix, so the 'x' survives; zero skips the loop and shows the fill.
  char *CurPtr = NumberBuffer + NumChars;
  while (N) {
    *--CurPtr = HexDigits[N & 15];
    N >>= 4;
  }
  S.write(NumberBuffer, NumChars);
}

size_t getDefaultPrecision(FloatStyle Style) {
  switch (Style) {
  case FloatStyle::Exponent:
  case FloatStyle::ExponentUpper:
    return 6;
  case FloatStyle::Fixed:
  case FloatStyle::Percent:
    return 2;
  }
  // Reached only by a value outside the enumerators.
  return 6;
}

void write_double(raw_ostream &S, double N, FloatStyle Style,
                  Optional<size_t> Precision) {
  // No double has more meaningful digits after the point than this.
  constexpr size_t MaxPrecision = 1100;
  size_t Prec =
      std::min(MaxPrecision, Precision.getValueOr(getDefaultPrecision(Style)));

  const char *Fmt = "%.*f";
  if (Style == FloatStyle::Exponent)
    Fmt = "%.*e";
  else if (Style == FloatStyle::ExponentUpper)
    Fmt = "%.*E";

  // The scaling precedes rounding, so 0.125 at the default precision becomes 12.5 and prints as
  // "12.50%".
  double V = Style == FloatStyle::Percent ? N * 100.0 : N;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  char Buffer[DigitBufferSize];
  int Len = std::snprintf(Buffer, sizeof(Buffer), Fmt, int(Prec), V);
  // snprintf returns the full length without the terminator, so 127 characters still fit and 128
  // take the heap path, whose string has one extra byte for the NUL.
  if (Len >= 0 && size_t(Len) < sizeof(Buffer)) {
    S.write(Buffer, size_t(Len));
  } else if (Len > 0) {
    // Fixed notation of a huge value or a long precision.
    std::string Big(size_t(Len) + 1, '\0');
    int Len2 = std::snprintf(&Big[0], Big.size(), Fmt, int(Prec), V);
    if (Len2 > 0)
      S.write(Big.data(), std::min(size_t(Len2), size_t(Len)));
  }
#pragma GCC diagnostic pop

  if (Style == FloatStyle::Percent)
    S << '%';
}

} // namespace ovra
