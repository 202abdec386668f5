//===- StringExtrasTest.cpp - Tokenising, hex and number text -------------===//

#include "Foundation/StringExtras.h"

#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace ovra;

namespace {

// Copies the views that SplitString appends into owned strings, so a result can be compared with a
// row's Want vector in a single EXPECT_EQ.
std::vector<std::string> splitString(StringRef Text, StringRef Delims) {
  SmallVector<StringRef, 4> Parts;
  SplitString(Text, Parts, Delims);
  std::vector<std::string> Out;
  for (StringRef P : Parts)
    Out.push_back(P.str());
  return Out;
}

TEST(StringExtrasSplit, MaximalRunsAndNoEmptyTokens) {
  // Delims is a set of single characters, not one separator string: "a b\tc\n" splits at a space,
  // a tab and a newline alike. An empty set leaves the text whole.
  struct Case {
    const char *Text, *Delims;
    std::vector<std::string> Want;
  } Cases[] = {
      {"/usr/bin:/bin", ":", {"/usr/bin", "/bin"}},
      {"::a:::b::", ":", {"a", "b"}},
      {":::", ":", {}},
      {"", ":", {}},
      {"abc", ":", {"abc"}},
      {"a b\tc\n", " \t\n", {"a", "b", "c"}},
      {"abc", "", {"abc"}},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Want, splitString(C.Text, C.Delims)) << "'" << C.Text << "'";

  // The remainder keeps the delimiter that ended the token, here the space before "second"; only
  // the leading blanks are skipped.
  std::pair<StringRef, StringRef> T = getToken("  first second");
  EXPECT_EQ("first", T.first);
  EXPECT_EQ(" second", T.second);
  T = getToken("   ");
  EXPECT_TRUE(T.first.empty());
  EXPECT_TRUE(T.second.empty());
}

TEST(StringExtrasNumbers, TextOfNumbersAndHex) {
  EXPECT_EQ("0", utostr(0));
  EXPECT_EQ("18446744073709551615", utostr(UINT64_MAX));
  // The flag adds a minus sign to an unsigned magnitude, so 5 becomes "-5".
  EXPECT_EQ("-5", utostr(5, true));
  // The magnitude of INT64_MIN does not fit in int64_t, so negating it as a signed number would
  // overflow.
  EXPECT_EQ("-9223372036854775808", itostr(INT64_MIN));
  EXPECT_EQ("9223372036854775807", itostr(INT64_MAX));
  EXPECT_EQ("0", itostr(0));
  EXPECT_EQ("0", utohexstr(0));
  EXPECT_EQ("FFFFFFFFFFFFFFFF", utohexstr(UINT64_MAX));
  EXPECT_EQ("deadbeef", utohexstr(0xDEADBEEF, /*LowerCase=*/true));

  // The explicit length is needed because the first byte is NUL; a view built from the bare
  // literal would end there.
  EXPECT_EQ("00FF7F", toHex(StringRef("\x00\xFF\x7F", 3)));
  EXPECT_EQ("00ff7f", toHex(StringRef("\x00\xFF\x7F", 3), true));
  EXPECT_EQ(std::string("\x00\xFF\x7F", 3), fromHex("00ff7F"));
  EXPECT_EQ(std::string("\x0A\xBC", 2), fromHex("ABC")); // odd: leading 0

  for (char C = 0; C < 16; ++C) {
    EXPECT_EQ(static_cast<unsigned>(C), hexDigitValue(hexdigit(C)));
    EXPECT_EQ(static_cast<unsigned>(C), hexDigitValue(hexdigit(C, true)));
  }
  // 'g' follows the last hex letter and '/' (0x2F) comes just before '0', so these catch range
  // checks that are off by one.
  EXPECT_EQ(~0U, hexDigitValue('g'));
  EXPECT_EQ(~0U, hexDigitValue('/'));
  EXPECT_FALSE(isHexDigit('G'));

  unsigned V = 0;
  EXPECT_TRUE(to_integer("0x10", V)); // true on success
  EXPECT_EQ(16u, V);
  EXPECT_FALSE(to_integer("10z", V));
}

TEST(StringExtrasChars, AsciiOnlyClasses) {
  EXPECT_TRUE(isAlpha('a') && isAlpha('Z'));
  EXPECT_FALSE(isAlpha('\xE9'));
  // '@' (0x40) and '[' (0x5B) are the direct neighbours of 'A' to 'Z'.
  EXPECT_FALSE(isAlpha('@') || isAlpha('['));
  EXPECT_TRUE(isAlnum('9'));
  EXPECT_TRUE(isPrint(' ') && isPrint('~'));
  EXPECT_FALSE(isPrint('\x7F') || isPrint('\x1F') || isPrint('\x80'));
  EXPECT_TRUE(isASCII('\x7F'));
  EXPECT_FALSE(isASCII('\x80'));
  EXPECT_FALSE(isASCII(StringRef("ab\xC3\xA9")));
  EXPECT_EQ('a', toLower('A'));
  EXPECT_EQ('\xC4', toLower('\xC4'));
  EXPECT_EQ('Z', toUpper('z'));
  EXPECT_TRUE(isSpace('\v'));
  EXPECT_FALSE(isSpace('\0'));
}

TEST(StringExtrasText, SearchJoinAndEscapes) {
  EXPECT_EQ(4u, StrInStrNoCase("abcdEFgh", "efG"));
  EXPECT_EQ(StringRef::npos, StrInStrNoCase("abc", "abcd"));
  EXPECT_EQ(0u, StrInStrNoCase("abc", ""));

  std::vector<std::string> Words = {"a", "bc", ""};
  // The separator goes between elements even when one is empty, hence the trailing ", " after
  // "bc".
  EXPECT_EQ("a, bc, ", join(Words, ", "));
  EXPECT_EQ("", join(std::vector<std::string>(), ", "));

  std::string Out;
  raw_string_ostream OS(Out);
  // A backslash is doubled, while the quote and the unprintable bytes become a backslash and two
  // uppercase hex digits: '"' gives \22 and newline gives \0A.
  printEscapedString(StringRef("a\\b\"c\n\x01\xFF", 8), OS);
  OS << "|";
  printLowerCase("MiXeD", OS);
  EXPECT_EQ("a\\\\b\\22c\\0A\\01\\FF|mixed", OS.str());

  EXPECT_EQ("st", getOrdinalSuffix(1));
  // The last digit picks the suffix unless the number ends in 11 to 13: 22 gives "nd" and 103
  // gives "rd", but 113 gives "th".
  EXPECT_EQ("nd", getOrdinalSuffix(22));
  EXPECT_EQ("th", getOrdinalSuffix(11));
  EXPECT_EQ("th", getOrdinalSuffix(113));
  EXPECT_EQ("rd", getOrdinalSuffix(103));
  EXPECT_EQ(HashString("ab"), (unsigned('a') * 33u) + unsigned('b'));
  // A byte read as signed char would be -1 here and hash to 4294967295 instead of 255.
  EXPECT_EQ(HashString("\xFF"), 255u);
}

} // namespace
