/*
 * Checks three tables of code point ranges and the functions that search them. The tables are
 * tested first for structure (sorted, disjoint, of known size) and then for particular rows. After
 * that, isPrintable is compared with fixed cases and with the bounds of its own table, and
 * columnWidthUTF8 with encoded strings whose results depend on all three tables and on UTF-8
 * validity. The last test runs UnicodeCharSet on a small array of its own. A change to a table
 * therefore usually needs matching changes to the counts, rows and cases here.
 */
#include "Foundation/Unicode.h"

#include <gtest/gtest.h>

#include <string>

using namespace ovra::sys;
using namespace ovra::sys::unicode;

namespace {

// Ties a range array to its length and to a name that appears in failure messages, so that one
// loop can serve all three tables.
struct Table {
  const char *Name;
  const UnicodeCharRange *Ranges;
  size_t Size;
};

// Both bounds belong to a range, hence the + 1: 0x0000 to 0x001F counts as 32.
uint64_t codePoints(const Table &T) {
  uint64_t N = 0;
  for (size_t I = 0; I < T.Size; ++I)
    N += T.Ranges[I].Upper - T.Ranges[I].Lower + 1;
  return N;
}

// Looks for a row with exactly these bounds. A row that merely contains the range does not match,
// so splitting or merging rows makes the test fail even if the covered code points stay the same.
bool hasRow(const Table &T, uint32_t Lower, uint32_t Upper) {
  for (size_t I = 0; I < T.Size; ++I)
    if (T.Ranges[I].Lower == Lower && T.Ranges[I].Upper == Upper)
      return true;
  return false;
}

const Table NonPrintable = {"NonPrintable", NonPrintableRanges,
                            NonPrintableRangesSize};
const Table Combining = {"Combining", CombiningCharacterRanges,
                         CombiningCharacterRangesSize};
const Table DoubleWidth = {"DoubleWidth", DoubleWidthCharacterRanges,
                           DoubleWidthCharacterRangesSize};

TEST(UnicodeTest, TablesAreSortedDisjointAndSized) {
  for (const Table &T : {NonPrintable, Combining, DoubleWidth}) {
    for (size_t I = 0; I < T.Size; ++I) {
      EXPECT_LE(T.Ranges[I].Lower, T.Ranges[I].Upper) << T.Name << " " << I;
      EXPECT_LE(T.Ranges[I].Upper, 0x10FFFFu) << T.Name << " " << I;
      // The first row has no predecessor. The strict comparison rejects overlapping and repeated
      // rows but allows adjacent ones, where Lower is the previous Upper + 1.
      if (I) {
        EXPECT_LT(T.Ranges[I - 1].Upper, T.Ranges[I].Lower)
            << T.Name << " " << I;
      }
    }
  }
  // The row count and the code point total together catch a lost row as well as a changed bound.
  // Both must be updated whenever a table changes.
  EXPECT_EQ(548u, NonPrintable.Size);
  EXPECT_EQ(866932u, codePoints(NonPrintable));
  EXPECT_EQ(218u, Combining.Size);
  EXPECT_EQ(1292u, codePoints(Combining));
  EXPECT_EQ(15u, DoubleWidth.Size);
}

TEST(UnicodeTest, TablesHoldTheKnownRows) {
  // The first two tables are only sampled, but all 15 rows of DoubleWidth are listed. Together
  // with the size check above, this fixes that table completely.
  const struct {
    const Table *T;
    uint32_t Lower, Upper;
  } Rows[] = {
      {&NonPrintable, 0x0000, 0x001F},     {&NonPrintable, 0x007F, 0x009F},
      {&NonPrintable, 0x034F, 0x034F},     {&NonPrintable, 0x0378, 0x0379},
      {&NonPrintable, 0x037F, 0x0383},     {&NonPrintable, 0x0528, 0x0530},
      {&NonPrintable, 0x115F, 0x1160},     {&NonPrintable, 0x200B, 0x200F},
      {&NonPrintable, 0x202A, 0x202E},     {&NonPrintable, 0x2060, 0x206F},
      {&NonPrintable, 0x20BB, 0x20CF},     {&NonPrintable, 0x2E3C, 0x2E7F},
      {&NonPrintable, 0x3164, 0x3164},     {&NonPrintable, 0xFFA0, 0xFFA0},
      {&NonPrintable, 0xFFFE, 0xFFFF},     {&NonPrintable, 0x2FA1E, 0xF0000},
      {&NonPrintable, 0x10FFFE, 0x10FFFF}, {&Combining, 0x0300, 0x036F},
      {&Combining, 0x0483, 0x0489},        {&Combining, 0x1DC0, 0x1DE6},
      {&Combining, 0x20D0, 0x20F0},        {&Combining, 0xFE00, 0xFE0F},
      {&Combining, 0xFE20, 0xFE26},        {&Combining, 0xE0100, 0xE01EF},
      {&DoubleWidth, 0x1100, 0x11FF},      {&DoubleWidth, 0x2329, 0x232A},
      {&DoubleWidth, 0x2E80, 0x303E},      {&DoubleWidth, 0x3040, 0xA4CF},
      {&DoubleWidth, 0xAC00, 0xD7A3},      {&DoubleWidth, 0xD7B0, 0xD7C6},
      {&DoubleWidth, 0xD7CB, 0xD7FB},      {&DoubleWidth, 0xF900, 0xFAFF},
      {&DoubleWidth, 0xFE10, 0xFE19},      {&DoubleWidth, 0xFE30, 0xFE6F},
      {&DoubleWidth, 0xFF01, 0xFF60},      {&DoubleWidth, 0xFFE0, 0xFFE6},
      {&DoubleWidth, 0x20000, 0x2A6DF},    {&DoubleWidth, 0x2A700, 0x2B81F},
      {&DoubleWidth, 0x2F800, 0x2FA1F},
  };
  for (const auto &R : Rows)
    EXPECT_TRUE(hasRow(*R.T, R.Lower, R.Upper))
        << R.T->Name << " " << std::hex << R.Lower << "-" << R.Upper;

  // The first five and the last non-printable rows, in place.
  const uint32_t First[][2] = {{0x0000, 0x001F},
                               {0x007F, 0x009F},
                               {0x034F, 0x034F},
                               {0x0378, 0x0379},
                               {0x037F, 0x0383}};
  for (size_t I = 0; I < 5; ++I) {
    EXPECT_EQ(First[I][0], NonPrintableRanges[I].Lower) << I;
    EXPECT_EQ(First[I][1], NonPrintableRanges[I].Upper) << I;
  }
  EXPECT_EQ(0x10FFFEu, NonPrintableRanges[NonPrintableRangesSize - 1].Lower);
  EXPECT_EQ(0xE01EFu,
            CombiningCharacterRanges[CombiningCharacterRangesSize - 1].Upper);
}

// The argument is a signed int, so -1 is a possible input and must be rejected, as must values
// above 0x10FFFF. The other cases sit mostly in pairs around a bound, such as 0x007E and 0x007F.
TEST(UnicodeTest, IsPrintable) {
  const struct {
    int CP;
    bool Printable;
  } Cases[] = {
      {-1, false},         {0x0000, false},   {0x001F, false},
      {0x0020, true},      {0x007E, true},    {0x007F, false},
      {0x009F, false},     {0x00A0, true},    {0x00AD, true},
      {0x034E, true},      {0x034F, false},   {0x0350, true},
      {0x0377, true},      {0x0378, false},   {0x0379, false},
      {0x037A, true},      {0x0600, false},   {0x200A, true},
      {0x200B, false},     {0x200F, false},   {0x2010, true},
      {0x20BA, true},      {0x20BB, false},   {0xD800, false},
      {0xDFFF, false},     {0xE000, true},    {0xFEFF, false},
      {0xFFFD, true},      {0xFFFE, false},   {0x2FA1D, true},
      {0x2FA1E, false},    {0xF0000, false},  {0xF0001, true},
      {0xFFFFD, true},     {0x100000, true},  {0x10FFFD, true},
      {0x10FFFE, false},   {0x10FFFF, false}, {0x110000, false},
      {0x7FFFFFFF, false},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.Printable, isPrintable(C.CP)) << std::hex << C.CP;

  // The search agrees with a linear scan on both sides of every bound.
  for (size_t I = 0; I < NonPrintableRangesSize; ++I) {
    const UnicodeCharRange &R = NonPrintableRanges[I];
    EXPECT_FALSE(isPrintable(R.Lower)) << std::hex << R.Lower;
    EXPECT_FALSE(isPrintable(R.Upper)) << std::hex << R.Upper;
    // Lower - 1 is printable only if the previous row does not end there. For row 1, 0x1F + 1 is
    // below 0x7F, so 0x7E is checked. Row 0 starts at 0, which makes the flag false and keeps
    // Lower - 1 from wrapping around.
    bool GapBefore =
        I == 0 ? R.Lower > 0 : NonPrintableRanges[I - 1].Upper + 1 < R.Lower;
    if (GapBefore) {
      EXPECT_TRUE(isPrintable(R.Lower - 1)) << std::hex << R.Lower - 1;
    }
  }
}

TEST(UnicodeTest, ColumnWidthUTF8) {
  const struct {
    const char *Name;
    // A std::string with an explicit length can carry the NUL of the "nul" case; a plain C string
    // would end before it.
    std::string Text;
    // Holds either a number of columns or one of the two error constants. Double-width characters
    // count 2, so U+4E00 and U+4E01 give 4, and combining ones add 0, so "e" with U+0301 gives 1.
    // U+FE0F lies in the combining table and still expects the non-printable error, so
    // printability has to be decided before width.
    int Width;
  } Cases[] = {
      {"empty", "", 0},
      {"ascii", "int main() {}", 13},
      {"tab", "a\tb", ErrorNonPrintableCharacter},
      {"delete", "\x7F", ErrorNonPrintableCharacter},
      {"nul", std::string("a\0", 2), ErrorNonPrintableCharacter},
      {"C1 control", "\xC2\x85", ErrorNonPrintableCharacter},
      {"zero width space", "a\xE2\x80\x8B", ErrorNonPrintableCharacter},
      {"combining acute", "e\xCC\x81", 1},
      {"variation selector", "\xEF\xB8\x8F", ErrorNonPrintableCharacter},
      {"e acute", "\xC3\xA9", 1},
      {"CJK", "\xE4\xB8\x80\xE4\xB8\x81", 4},
      {"hangul", "\xEA\xB0\x80", 2},
      {"fullwidth A", "\xEF\xBC\xA1", 2},
      {"halfwidth katakana", "\xEF\xBD\xB1", 1},
      {"supplementary ideograph", "\xF0\xA0\x80\x80", 2},
      {"emoji", "\xF0\x9F\x98\x80", 1},
      {"private use", "\xEE\x80\x80", 1},
      {"plane 15 start", "\xF3\xB0\x80\x80", ErrorNonPrintableCharacter},
      {"plane 15 next", "\xF3\xB0\x80\x81", 1},
      {"lone continuation", "a\x80", ErrorInvalidUTF8},
      {"5-byte lead", "\xF8\x88\x80\x80\x80", ErrorInvalidUTF8},
      {"FF lead", "\xFF", ErrorInvalidUTF8},
      {"truncated", "ab\xE4\xB8", ErrorInvalidUTF8},
      {"overlong", "\xC0\xAF", ErrorInvalidUTF8},
      {"encoded surrogate", "\xED\xA0\x80", ErrorInvalidUTF8},
      {"above max", "\xF4\x90\x80\x80", ErrorInvalidUTF8},
      // The first failing character decides.
      {"control before bad", "\t\x80", ErrorNonPrintableCharacter},
      {"bad before control", "\x80\t", ErrorInvalidUTF8},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.Width, columnWidthUTF8(C.Text)) << C.Name;
}

TEST(UnicodeCharSet, ContainsExactlyTheRanges) {
  static const UnicodeCharRange Ranges[] = {
      {0x41, 0x43}, {0x50, 0x50}, {0x100, 0x1FF}};
  UnicodeCharSet Set(Ranges);
  // Both ends of each range are probed, including the one-element range at 0x50.
  for (uint32_t C : {0x41u, 0x42u, 0x43u, 0x50u, 0x100u, 0x1FFu})
    EXPECT_TRUE(Set.contains(C)) << std::hex << C;
  // These values lie just outside the ranges, plus the two extremes of the code space.
  for (uint32_t C :
       {0x0u, 0x40u, 0x44u, 0x4Fu, 0x51u, 0xFFu, 0x200u, 0x10FFFFu})
    EXPECT_FALSE(Set.contains(C)) << std::hex << C;

  // The explicit count of 0 must win over the array: 0x41 is its first value and still may not be
  // found.
  UnicodeCharSet Empty(Ranges, 0);
  EXPECT_FALSE(Empty.contains(0x41));
}

} // namespace
