// Token kind values, names, spellings and range tests; the character
// class table; operator precedence.
#include "Basic/TokenKinds.h"
#include "Basic/CharInfo.h"
#include "Basic/OperatorPrecedence.h"

#include "gtest/gtest.h"

#include <cstring>
#include <set>
#include <string>

using namespace tresk;

namespace {

// Pins kinds at and around group edges to literal numbers. Adding or removing a kind moves the
// ones after it, so the first failing row shows roughly where the list changed: if l_square still
// matches but spaceship does not, the change lies between 19 and 50.
TEST(TokenKindsTest, FixedValuesOtherComponentsIndexBy) {
  struct {
    tok::TokenKind Kind;
    unsigned Value;
    const char *Name;
  } Rows[] = {
      {tok::unknown, 0, "unknown"},
      {tok::raw_identifier, 6, "raw_identifier"},
      {tok::numeric_constant, 7, "numeric_constant"},
      {tok::angle_string_literal, 15, "angle_string_literal"},
      {tok::utf32_string_literal, 18, "utf32_string_literal"},
      {tok::l_square, 19, "l_square"},
      {tok::spaceship, 50, "spaceship"},
      {tok::hashat, 68, "hashat"},
      {tok::at, 72, "at"},
      {tok::caretcaret, 75, "caretcaret"},
      {tok::kw_auto, 76, "kw_auto"},
      {tok::kw_const, 80, "kw_const"},
      {tok::kw_extern, 87, "kw_extern"},
      {tok::kw_inline, 92, "kw_inline"},
      {tok::kw_static, 101, "kw_static"},
      {tok::kw___func__, 120, "kw___func__"},
      {tok::kw_false, 132, "kw_false"},
      {tok::kw_true, 146, "kw_true"},
      {tok::kw_module, 168, "kw_module"},
      {tok::kw_import, 169, "kw_import"},
      {tok::kw_L__FUNCTION__, 194, "kw_L__FUNCTION__"},
      {tok::kw___declspec, 264, "kw___declspec"},
      {tok::kw___unknown_anytype, 332, "kw___unknown_anytype"},
      {tok::annot_reserved_333, 333, "annot_reserved_333"},
      {tok::annot_module_include, 359, "annot_module_include"},
      {tok::annot_module_end, 361, "annot_module_end"},
  };
  // The name is streamed into the message because a bare number mismatch would not tell which row
  // failed.
  for (const auto &R : Rows) {
    EXPECT_EQ(R.Value, static_cast<unsigned>(R.Kind)) << R.Name;
    EXPECT_STREQ(R.Name, tok::getTokenName(R.Kind));
  }
  // NUM_TOKENS is one past the last kind, 361 + 1 = 362. It is not a kind itself, and its name
  // lookup must give null rather than read past the table.
  EXPECT_EQ(362u, static_cast<unsigned>(tok::NUM_TOKENS));
  EXPECT_EQ(nullptr, tok::getTokenName(tok::NUM_TOKENS));
}

TEST(TokenKindsTest, SpellingsComeFromTheSameTable) {
  EXPECT_STREQ("<=>", tok::getPunctuatorSpelling(tok::spaceship));
  EXPECT_STREQ("->*", tok::getPunctuatorSpelling(tok::arrowstar));
  // Asking for the wrong sort of spelling gives null, not an empty string, so callers must test
  // the result before using it as text. The l_paren check below is the same rule in the other
  // direction.
  EXPECT_EQ(nullptr, tok::getPunctuatorSpelling(tok::kw_int));
  EXPECT_STREQ("int", tok::getKeywordSpelling(tok::kw_int));
  EXPECT_STREQ("__declspec", tok::getKeywordSpelling(tok::kw___declspec));
  EXPECT_EQ(nullptr, tok::getKeywordSpelling(tok::l_paren));
  // Every keyword kind is kw_ followed by its spelling, and no spelling
  // repeats.
  std::set<std::string> Seen;
  // Relies on the keywords being contiguous from 76 to 332, both ends included, which makes 257
  // kinds. The counter is unsigned because an enum value cannot be incremented directly.
  for (unsigned K = tok::kw_auto; K <= tok::kw___unknown_anytype; ++K) {
    auto Kind = static_cast<tok::TokenKind>(K);
    // The left side is a std::string, so this compares characters and not pointers: "kw_" + "int"
    // must equal the name "kw_int".
    EXPECT_EQ(std::string("kw_") + tok::getKeywordSpelling(Kind),
              tok::getTokenName(Kind));
    // insert().second is false when the text is already in the set, which is how a repeated
    // spelling is caught.
    EXPECT_TRUE(Seen.insert(tok::getKeywordSpelling(Kind)).second);
    // A zero gate would leave a keyword with no language condition at all, so each must have some
    // bit set.
    EXPECT_NE(0u, tok::getKeywordGate(Kind));
  }
  // These compare the whole mask, so an extra bit fails as well as a missing one. kw__Atomic
  // carries GateNotOpenCL in addition to GateAll.
  EXPECT_EQ(unsigned(GateAll), tok::getKeywordGate(tok::kw___unknown_anytype));
  EXPECT_EQ(unsigned(GateAll | GateNotOpenCL),
            tok::getKeywordGate(tok::kw__Atomic));
}

// Rows sit on both sides of each edge, such as 6/7, 18/19, 75/76 and 332/333, so an off-by-one in
// a range comparison flips a row. Kind 15, angle_string_literal, lies between string literals yet
// is not one, so isStringLiteral cannot be a plain range from 13 to 18.
TEST(TokenKindsTest, RangeTestsAtEveryGroupBoundary) {
  struct {
    unsigned Kind;
    bool Literal, String, Keyword, Annotation, NoRecord;
  } Rows[] = {
      {1, false, false, false, false, true},   // eof
      {6, false, false, false, false, false},  // raw_identifier
      {7, true, false, false, false, true},    // numeric_constant
      {12, true, false, false, false, true},   // utf32_char_constant
      {13, true, true, false, false, true},    // string_literal
      {15, true, false, false, false, true},   // angle_string_literal
      {18, true, true, false, false, true},    // utf32_string_literal
      {19, false, false, false, false, false}, // l_square
      {75, false, false, false, false, false}, // caretcaret
      {76, false, false, true, false, false},  // kw_auto
      {332, false, false, true, false, false}, // kw___unknown_anytype
      {333, false, false, false, true, true},  // annot_reserved_333
      {361, false, false, false, true, true},  // annot_module_end
  };
  for (const auto &R : Rows) {
    auto K = static_cast<tok::TokenKind>(R.Kind);
    EXPECT_EQ(R.Literal, tok::isLiteral(K)) << R.Kind;
    EXPECT_EQ(R.String, tok::isStringLiteral(K)) << R.Kind;
    EXPECT_EQ(R.Keyword, tok::isKeyword(K)) << R.Kind;
    EXPECT_EQ(R.Annotation, tok::isAnnotation(K)) << R.Kind;
    // In these rows the answer is true for eof, literals and annotations, and false for raw
    // identifiers, punctuators and keywords.
    EXPECT_EQ(R.NoRecord, tok::hasNoIdentifierRecord(K)) << R.Kind;
  }
}

// Checks the table's exact bits first, then the predicates built over the same characters. A
// letter may carry two bits: 'a' is 0x040 | 0x010 and 'A' is 0x020 | 0x010, while 'g' and 'Z' lack
// 0x010, the bit shared by hexadecimal letters of either case.
TEST(TokenKindsTest, CharacterClasses) {
  struct {
    unsigned char C;
    uint16_t Bits;
  } Rows[] = {
      {'\t', 0x001}, {'\v', 0x001}, {'\f', 0x001}, {'\n', 0x002}, {'\r', 0x002},
      {' ', 0x004},  {'0', 0x008},  {'9', 0x008},  {'a', 0x050},  {'f', 0x050},
      {'g', 0x040},  {'A', 0x030},  {'Z', 0x020},  {'_', 0x080},  {'.', 0x100},
      {'"', 0x200},  {'{', 0x200},  {'~', 0x200},  {'$', 0x400},  {'(', 0x400},
      {'\\', 0x400}, {'`', 0x400},  {'@', 0x400},  {0, 0},        {26, 0},
      {127, 0},      {128, 0},      {255, 0},
  };
  // The index is an unsigned char, so 128 and 255 cannot turn negative. The int conversion makes a
  // failure print the code instead of a raw character.
  for (const auto &R : Rows)
    EXPECT_EQ(R.Bits, charinfo::InfoTable[R.C]) << int(R.C);
  // 32 punctuation characters, 62 alphanumerics, 95 printables.
  unsigned Punct = 0, Alnum = 0, Printable = 0;
  // The counter is wider than a character so that it can reach 256 and end the loop. Each
  // predicate adds 0 or 1, and the totals must agree: 32 + 62 + 1 for the space = 95.
  for (unsigned C = 0; C != 256; ++C) {
    Punct += isPunctuation(static_cast<unsigned char>(C));
    Alnum += isAlphanumeric(static_cast<unsigned char>(C));
    Printable += isPrintable(static_cast<unsigned char>(C));
  }
  EXPECT_EQ(32u, Punct);
  EXPECT_EQ(62u, Alnum);
  EXPECT_EQ(95u, Printable);
  // A quote may appear in a raw string delimiter, but '(' ends the delimiter and a space is not
  // allowed in it.
  EXPECT_TRUE(isRawStringDelimBody('"'));
  EXPECT_FALSE(isRawStringDelimBody('('));
  EXPECT_FALSE(isRawStringDelimBody(' '));
  EXPECT_TRUE(isPreprocessingNumberBody('.'));
  // A dollar sign counts as part of an identifier only when the caller asks for it through the
  // second argument.
  EXPECT_FALSE(isIdentifierBody('$'));
  EXPECT_TRUE(isIdentifierBody('$', true));
}

// GreaterIsOp is false where '>' would close a template argument list. There '>' is no operator,
// and under C++11 neither is '>>', since it may close two lists as in A<B<int>>; before C++11 it
// remains a shift. The tokens '>=' and '>>=' keep their levels even then.
TEST(TokenKindsTest, BinaryOperatorPrecedence) {
  struct {
    tok::TokenKind Kind;
    bool GreaterIsOp, Cxx11;
    PrecedenceLevel Level;
  } Rows[] = {
      {tok::periodstar, true, true, prec::PointerToMember},
      {tok::arrowstar, true, true, prec::PointerToMember},
      {tok::percent, true, true, prec::Multiplicative},
      {tok::minus, true, true, prec::Additive},
      {tok::lessless, false, true, prec::Shift},
      {tok::greatergreater, true, true, prec::Shift},
      {tok::greatergreater, false, false, prec::Shift},
      {tok::greatergreater, false, true, prec::NotBinary},
      {tok::spaceship, true, true, prec::ThreeWay},
      {tok::greater, true, false, prec::Relational},
      {tok::greater, false, false, prec::NotBinary},
      {tok::greaterequal, false, true, prec::Relational},
      {tok::exclaimequal, true, true, prec::Equality},
      {tok::amp, true, true, prec::BitwiseAnd},
      {tok::caret, true, true, prec::ExclusiveOr},
      {tok::pipe, true, true, prec::InclusiveOr},
      {tok::caretcaret, true, true, prec::LogicalAnd},
      {tok::pipepipe, true, true, prec::LogicalOr},
      {tok::question, true, true, prec::Conditional},
      {tok::greatergreaterequal, false, true, prec::Assignment},
      {tok::pipeequal, true, true, prec::Assignment},
      {tok::comma, true, true, prec::Comma},
      {tok::l_paren, true, true, prec::NotBinary},
      {tok::arrow, true, true, prec::NotBinary},
      {tok::kw_int, true, true, prec::NotBinary},
  };
  // Tokens that are not binary operators must yield NotBinary, so a parser can use the result to
  // stop without a separate check.
  for (const auto &R : Rows)
    EXPECT_EQ(R.Level, getBinOpPrecedence(R.Kind, R.GreaterIsOp, R.Cxx11))
        << tok::getTokenName(R.Kind);
}

} // namespace
