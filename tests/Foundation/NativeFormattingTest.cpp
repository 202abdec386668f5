/*
 * Checks the exact text written for integers, hexadecimal numbers and doubles. Three small helpers
 * each send one value through a string-backed stream and return what arrived, so a test can
 * compare whole strings. The table tests walk rows of value, style, padding or precision and
 * expected text. Other tests cover argument types, the width cap and doubles whose text is very
 * long or not a number.
 */
#include "Foundation/NativeFormatting.h"
#include "Foundation/raw_ostream.h"

#include "gtest/gtest.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace ovra;

namespace {

// T is deduced from the argument, so the type at the call site, cast or not, selects which
// write_integer overload runs.
template <typename T>
std::string integer(T N, size_t MinDigits, IntegerStyle Style) {
  std::string S;
  raw_string_ostream OS(S);
  write_integer(OS, N, MinDigits, Style);
  return OS.str();
}

// A Width of None asks for no padding; a number is the least total length of the text.
std::string hex(uint64_t N, HexPrintStyle Style, Optional<size_t> Width) {
  std::string S;
  raw_string_ostream OS(S);
  write_hex(OS, N, Style, Width);
  return OS.str();
}

// A Precision of None falls back to the style's default, which EachStyle checks through
// getDefaultPrecision.
std::string dbl(double N, FloatStyle Style, Optional<size_t> Precision) {
  std::string S;
  raw_string_ostream OS(S);
  write_double(OS, N, Style, Precision);
  return OS.str();
}

} // namespace

TEST(NativeFormattingInteger, Table) {
  const IntegerStyle Int = IntegerStyle::Integer, Num = IntegerStyle::Number;
  struct Case {
    int64_t Value;
    // Counts digits only, not the sign: -5 with 3 gives "-005", and INT64_MIN, which has 19
    // digits, gets two zeros at 21. That value also has no positive counterpart in int64_t, so it
    // cannot be negated in place.
    size_t MinDigits;
    IntegerStyle Style;
    const char *Expected;
  };
  const Case Cases[] = {
      {0, 0, Int, "0"},
      {0, 3, Int, "000"},
      {-5, 3, Int, "-005"},
      {-5, 0, Int, "-5"},
      {12345, 3, Int, "12345"},
      {INT64_MAX, 0, Int, "9223372036854775807"},
      {INT64_MIN, 0, Int, "-9223372036854775808"},
      {INT64_MIN, 21, Int, "-009223372036854775808"},
      // Around the switch from 32-bit to 64-bit division.
      {4294967295LL, 0, Int, "4294967295"},
      {4294967296LL, 0, Int, "4294967296"},
      {-4294967296LL, 0, Int, "-4294967296"},
      // Grouping ignores the minimum digit count.
      {1234567, 10, Num, "1,234,567"},
      {123, 0, Num, "123"},
      {1000, 0, Num, "1,000"},
      {-12345, 0, Num, "-12,345"},
      {0, 5, Num, "0"},
      {INT64_MIN, 0, Num, "-9,223,372,036,854,775,808"},
  };
  for (const Case &C : Cases) {
    // int64_t is long on some platforms and long long on others; the cast pins the table to one
    // overload.
    EXPECT_EQ(C.Expected, integer((long long)C.Value, C.MinDigits, C.Style))
        << C.Value << " min " << C.MinDigits;
  }
}

// The argument types here are unsigned, int, unsigned long, long and unsigned long long, each at
// or near a limit or with a sign.
TEST(NativeFormattingInteger, EveryOverload) {
  const IntegerStyle Int = IntegerStyle::Integer;
  EXPECT_EQ("4294967295", integer(UINT32_MAX, 0, Int));
  EXPECT_EQ("-2147483648", integer(INT32_MIN, 0, Int));
  EXPECT_EQ("18446744073709551615", integer((unsigned long)UINT64_MAX, 0, Int));
  EXPECT_EQ("-7", integer(-7L, 0, Int));
  EXPECT_EQ("18,446,744,073,709,551,615",
            integer((unsigned long long)UINT64_MAX, 0, IntegerStyle::Number));
  EXPECT_EQ("007", integer(7u, 3, Int));
}

TEST(NativeFormattingHex, Table) {
  const HexPrintStyle U = HexPrintStyle::Upper, L = HexPrintStyle::Lower,
                      PU = HexPrintStyle::PrefixUpper,
                      PL = HexPrintStyle::PrefixLower;
  struct Case {
    uint64_t Value;
    HexPrintStyle Style;
    // The width includes the "0x" prefix: 15 at width 6 becomes two prefix characters and four
    // digits, "0x000f". The upper-case style raises the digits but leaves the x small.
    Optional<size_t> Width;
    const char *Expected;
  };
  const Case Cases[] = {
      {0, L, None, "0"},
      {0, PL, None, "0x0"},
      {15, PL, size_t(6), "0x000f"},
      {15, PU, size_t(6), "0x000F"},
      {0xabcdef, U, None, "ABCDEF"},
      {0xabcdef, L, size_t(2), "abcdef"}, // A width never cuts digits.
      {0xabcdef, PL, size_t(8), "0xabcdef"},
      {UINT64_MAX, PL, None, "0xffffffffffffffff"},
      {0x10, L, size_t(0), "10"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, hex(C.Value, C.Style, C.Width)) << C.Expected;

  // Widths are capped at 128 bytes.
  std::string Wide = hex(0x1f, HexPrintStyle::PrefixLower, size_t(1000));
  // The 128 characters are the two of the prefix, 124 zeros and the two digits of 1f.
  ASSERT_EQ(128u, Wide.size());
  EXPECT_EQ("0x", Wide.substr(0, 2));
  EXPECT_EQ(std::string(124, '0') + "1f", Wide.substr(2));

  EXPECT_TRUE(isPrefixedHexStyle(HexPrintStyle::PrefixUpper));
  EXPECT_FALSE(isPrefixedHexStyle(HexPrintStyle::Lower));
}

TEST(NativeFormattingDouble, EachStyle) {
  const FloatStyle E = FloatStyle::Exponent, EU = FloatStyle::ExponentUpper,
                   F = FloatStyle::Fixed, P = FloatStyle::Percent;
  struct Case {
    double Value;
    // Percent multiplies by 100 before rounding, so 0.123456 with one decimal reads 12.3%.
    FloatStyle Style;
    Optional<size_t> Precision;
    const char *Expected;
  };
  const Case Cases[] = {
      {1.5, E, None, "1.500000e+00"},
      {-1234.5, EU, None, "-1.234500E+03"},
      {1234.5, E, size_t(2), "1.23e+03"},
      {3.14159, F, None, "3.14"},
      {3.14159, F, size_t(4), "3.1416"},
      {2.5, F, size_t(0), "2"}, // Round half to even.
      {0.25, P, None, "25.00%"},
      {0.123456, P, size_t(1), "12.3%"},
      {-0.0, F, None, "-0.00"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, dbl(C.Value, C.Style, C.Precision)) << C.Expected;

  // These defaults are what the None rows above rely on: six decimals for exponents, two for fixed
  // and percent.
  EXPECT_EQ(6u, getDefaultPrecision(E));
  EXPECT_EQ(6u, getDefaultPrecision(EU));
  EXPECT_EQ(2u, getDefaultPrecision(F));
  EXPECT_EQ(2u, getDefaultPrecision(P));
}

TEST(NativeFormattingDouble, LongAndSpecialValues) {
  // Longer than the stack buffer: rendered in full all the same.
  std::string Huge = dbl(1e300, FloatStyle::Fixed, size_t(1));
  // 1e300 has 301 digits before the point; the point and one decimal make 303, so position 301 is
  // the point.
  EXPECT_EQ(303u, Huge.size());
  // 1e300 has no exact double. The text shows the nearest double in full, hence 525 after the
  // zeros.
  EXPECT_EQ("10000000000000000525", Huge.substr(0, 20));
  EXPECT_EQ(".0", Huge.substr(301));
  std::string Precise = dbl(1.0, FloatStyle::Fixed, size_t(200));
  EXPECT_EQ(202u, Precise.size());
  EXPECT_EQ("1." + std::string(200, '0'), Precise);

  // Infinity and NaN take neither precision nor exponent; only the upper-case style changes their
  // letters.
  EXPECT_EQ("inf", dbl(std::numeric_limits<double>::infinity(),
                       FloatStyle::Exponent, None));
  EXPECT_EQ("-INF", dbl(-std::numeric_limits<double>::infinity(),
                        FloatStyle::ExponentUpper, None));
  EXPECT_EQ("nan", dbl(std::nan(""), FloatStyle::Fixed, None));
}
