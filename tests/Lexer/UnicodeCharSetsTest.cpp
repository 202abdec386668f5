// The identifier-character tables against the counts and end points of the
// standards' annexes, and the rules that pick a table.
#include "Lexer/UnicodeCharSets.h"
#include "Lexer/Lexer.h"

#include "gtest/gtest.h"

using namespace tresk;
using ovra::sys::UnicodeCharRange;

namespace {

// Checks the identifier-character tables from two sides. The first test looks at the data: shape
// bundles a table with its expected end points, and a loop compares size, ends and order. The
// second goes through the Lexer's two queries, asking for chosen characters and dialects whether a
// character may appear in an identifier and whether it may begin one.
struct TableShape {
  const char *Name;
  const UnicodeCharRange *Ranges;
  size_t Size;
  UnicodeCharRange First, Last;
};

// N is deduced from the array, so the size is the table's real length and not a number kept by
// hand. The result points at the table itself, without copying it.
template <size_t N>
TableShape shape(const char *Name, const UnicodeCharRange (&R)[N],
                 UnicodeCharRange First, UnicodeCharRange Last) {
  return {Name, R, N, First, Last};
}

TEST(UnicodeCharSetsTest, TablesMatchTheAnnexes) {
  TableShape Tables[] = {
      shape("C11 allowed", C11AllowedIDCharRanges, {0x00A8, 0x00A8},
            {0xE0000, 0xEFFFD}),
      shape("C11 not initial", C11DisallowedInitialIDCharRanges,
            {0x0300, 0x036F}, {0xFE20, 0xFE2F}),
      shape("C++03 allowed", CXX03AllowedIDCharRanges, {0x00C0, 0x00D6},
            {0xFFDA, 0xFFDC}),
      shape("C99 allowed", C99AllowedIDCharRanges, {0x00AA, 0x00AA},
            {0xAC00, 0xD7A3}),
      shape("C99 not initial", C99DisallowedInitialIDCharRanges,
            {0x0660, 0x0669}, {0x0F20, 0x0F33}),
      shape("whitespace", UnicodeWhitespaceCharRanges, {0x0085, 0x0085},
            {0x3000, 0x3000}),
  };
  // Runs parallel to Tables, so a new table needs its count at the same position and a higher loop
  // bound.
  const size_t Counts[] = {45, 4, 173, 246, 14, 9};
  for (size_t T = 0; T != 6; ++T) {
    const TableShape &S = Tables[T];
    EXPECT_EQ(Counts[T], S.Size) << S.Name;
    EXPECT_EQ(S.First.Lower, S.Ranges[0].Lower) << S.Name;
    EXPECT_EQ(S.First.Upper, S.Ranges[0].Upper) << S.Name;
    EXPECT_EQ(S.Last.Lower, S.Ranges[S.Size - 1].Lower) << S.Name;
    EXPECT_EQ(S.Last.Upper, S.Ranges[S.Size - 1].Upper) << S.Name;
    // Binary search needs sorted, disjoint ranges.
    for (size_t I = 0; I != S.Size; ++I) {
      EXPECT_LE(S.Ranges[I].Lower, S.Ranges[I].Upper) << S.Name << " " << I;
      if (I) {
        // Strictly less, so neighbours may touch but not share a character: after a range ending
        // at 0x00D6 the next may start at 0x00D7, not at 0x00D6.
        EXPECT_LT(S.Ranges[I - 1].Upper, S.Ranges[I].Lower)
            << S.Name << " " << I;
      }
    }
  }
  // Every C99 digit range lies inside the C99 allowed table.
  ovra::sys::UnicodeCharSet C99(C99AllowedIDCharRanges);
  for (const UnicodeCharRange &D : C99DisallowedInitialIDCharRanges) {
    EXPECT_TRUE(C99.contains(D.Lower));
    EXPECT_TRUE(C99.contains(D.Upper));
  }
  // The last entry is a terminator with code point 0, hence the minus one. The order check below
  // has to stop before it, since 0 would break the ascending order.
  const size_t Homoglyphs =
      sizeof(SortedHomoglyphs) / sizeof(SortedHomoglyphs[0]) - 1;
  EXPECT_EQ(39u, Homoglyphs);
  EXPECT_EQ(0u, SortedHomoglyphs[Homoglyphs].CodePoint);
  for (size_t I = 1; I != Homoglyphs; ++I)
    EXPECT_LT(SortedHomoglyphs[I - 1].CodePoint, SortedHomoglyphs[I].CodePoint);
}

TEST(UnicodeCharSetsTest, DialectPicksTheTable) {
  LangOptions C89, C99, Cxx03, Cxx11, C11, Asm;
  C99.LangC99 = 1;
  Cxx03.LangCxx = 1;
  Cxx11.LangCxx = Cxx11.LangCxx11 = 1;
  C11.LangC11 = 1;
  // Copied once Cxx11 is complete, so the two differ in a single switch, and 0x00E9 being refused
  // for Asm alone is due to that switch.
  Asm = Cxx11;
  Asm.AssemblerPreprocessing = 1;
  // Allowed is for any position, Initial for the first character, so Initial is never true where
  // Allowed is false. 0x0660 shows the split: C99 takes it inside a name but not at its start,
  // while C++11 takes it in both places.
  struct {
    uint32_t C;
    const LangOptions *LO;
    bool Allowed, Initial;
  } Rows[] = {
      {0x00E9, &Cxx11, true, true},   {0x00E9, &Cxx03, true, true},
      {0x00E9, &C99, true, true},     {0x00A8, &Cxx11, true, true},
      {0x00A8, &Cxx03, false, false}, {0x00A8, &C89, false, false},
      {0x0301, &C11, true, false},    {0x0301, &Cxx03, false, false},
      {0x0660, &C99, true, false},    {0x0660, &Cxx11, true, true},
      {0x0E01, &Cxx03, true, true},   {0x1F600, &Cxx11, true, true},
      {0x1F600, &C99, false, false},  {0x00E9, &Asm, false, false},
      {0x00D7, &Cxx11, false, false},
  };
  for (const auto &R : Rows) {
    EXPECT_EQ(R.Allowed, Lexer::isAllowedIDChar(R.C, *R.LO)) << std::hex << R.C;
    EXPECT_EQ(R.Initial, Lexer::isAllowedInitiallyIDChar(R.C, *R.LO))
        << std::hex << R.C;
  }
}

} // namespace
