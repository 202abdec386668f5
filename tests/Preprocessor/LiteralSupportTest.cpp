// The literal parsers: numeric constants (bases, digit separators,
// suffixes, values), character constants (escapes, UCNs, multi-character
// values) and string literals (joining, encodings, raw and Pascal strings),
// with the diagnostics each rule reports.

#include "Preprocessor/LiteralSupport.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/APInt.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tresk;

namespace {

// The order matters: options() compares modes with >=, so the C modes must come before Cxx98 and
// the C++ modes must stay in ascending order.
enum Mode { C89, C99, Cxx98, Cxx11, Cxx14, Cxx17 };

// C89 is the mode with none of these flags set. Later C++ modes include the earlier ones, so Cxx14
// sets LangCxx, LangCxx11 and LangCxx14. LangC99 is compared with == because the C++ modes do not
// set it.
LangOptions options(Mode M) {
  LangOptions Opts;
  Opts.LangC99 = M == C99;
  Opts.LangCxx = M >= Cxx98;
  Opts.LangCxx11 = M >= Cxx11;
  Opts.LangCxx14 = M >= Cxx14;
  Opts.LangCxx17 = M >= Cxx17;
  return Opts;
}

/// A run whose main file holds exactly Text, so that the spelling of a
/// literal can be the file itself.
struct LiteralRun {
  // Owns the preprocessor, the source manager and the recorded diagnostics. The members below
  // refer into it, so they must not be used after the run is gone.
  std::unique_ptr<PreprocessorSetup> setup;
  Preprocessor *pp;
  // Location of offset 0 of the main file. Since text is the whole file, an index into text is
  // also a file offset, which is what the offset checks rely on.
  SourceLocation start;
  ovra::StringRef text;

  LiteralRun(ovra::StringRef Text, const LangOptions &Opts)
      : setup(new PreprocessorSetup(Opts)) {
    FileID Main = setup->setMainFile("/t.cc", Text);
    EXPECT_TRUE(Main.isValid());
    pp = &setup->getPreprocessor();
    start = setup->sourceManager.getLocForStartOfFile(Main);
    // Views the source manager's buffer instead of the constructor argument, so the spelling given
    // to a parser and the locations it reports refer to the same characters.
    text = setup->sourceManager.getBufferData(Main);
    // Make the extensions and compatibility warnings visible.
    for (unsigned ID :
         {diag::ext_pp_four_char_constant, diag::ext_pp_nonstandard_escape,
          diag::ext_pp_string_too_long, diag::warn_pp_cxx98_compat_ucn_basic,
          diag::warn_pp_cxx98_compat_ucn_control,
          diag::ext_pp_gnu_binary_literal, diag::ext_pp_cxx14_binary_literal,
          diag::ext_pp_c99_hex_float, diag::ext_pp_cxx17_hex_float,
          diag::warn_pp_cxx98_compat_binary_literal,
          diag::warn_pp_cxx14_compat_hex_float})
      setup->diagnostics.setSeverity(ID, 3);
  }

  // Joins the messages in the order they were reported, separated by "; ", so one string
  // comparison checks their number, order and wording. An empty result means that nothing was
  // reported.
  std::string messages() const {
    std::string Out;
    for (const auto &R : setup->consumer.records) {
      if (!Out.empty())
        Out += "; ";
      Out += R.message;
    }
    return Out;
  }
  // at(0) throws when nothing was recorded, so callers check for records first.
  unsigned firstOffset() const {
    return setup->sourceManager.getFileOffset(
        setup->consumer.records.at(0).location);
  }

  std::vector<Token> lexAll() {
    // EnterMainSourceFile returns true on failure, hence the negated check.
    EXPECT_FALSE(pp->EnterMainSourceFile());
    std::vector<Token> Toks;
    Token T;
    // The eof token ends the loop and is not stored, so the result can go straight to
    // StringLiteralParser.
    for (pp->Lex(T); T.isNot(tok::eof); pp->Lex(T))
      Toks.push_back(T);
    return Toks;
  }
};

//===----------------------------------------------------------------------===//
// Numeric constants
//===----------------------------------------------------------------------===//

TEST(NumericLiteralParser, FormsAndTheirReports) {
  // Each row also fixes the state left after a failure. "0bz" has no binary digit after the
  // prefix, so it is read as an octal 0 with a bad digit 'b' at offset 1, and radix stays 8. A
  // leading zero is provisional too: "09" fails as octal, but "09.5" and "09e1" turn out to be
  // floating and end with radix 10.
  struct Case {
    const char *text;
    Mode mode;
    bool failed;
    unsigned radix;
    // Can be true for a failed literal: "1e+" is known to be floating before its missing exponent
    // digits are reported.
    bool floating;
    const char *messages;
    int offset; // of the first report, -1 to skip
  } Cases[] = {
      {"0x1p3", Cxx11, false, 16, true,
       "hexadecimal floating literals are a C++17 feature", 0},
      {"0x1p3", C99, false, 16, true,
       "hexadecimal floating constants are a C99 feature", 0},
      {"0x1.8", Cxx11, true, 16, true,
       "hexadecimal floating literal requires an exponent", 5},
      {"0x1.8", C99, true, 16, true,
       "hexadecimal floating constant requires an exponent", 5},
      {"0x.p1", Cxx11, true, 16, true,
       "hexadecimal floating literal requires a significand", 3},
      {"0x1p", C99, true, 16, true, "exponent has no digits", 3},
      {"1e+", C99, true, 10, true, "exponent has no digits", 1},
      {"0b101", Cxx14, false, 2, false,
       "binary integer literals are incompatible with C++ standards before "
       "C++14",
       0},
      {"0b1", Cxx11, false, 2, false,
       "binary integer literals are a C++14 extension", 0},
      {"0b1", C99, false, 2, false,
       "binary integer literals are a GNU extension", 0},
      {"0b102", Cxx14, true, 2, false,
       "binary integer literals are incompatible with C++ standards before "
       "C++14; invalid digit '2' in binary constant",
       0},
      {"0bz", C99, true, 8, false, "invalid digit 'b' in octal constant", 1},
      {"0xg", C99, true, 8, false, "invalid suffix 'xg' on integer constant",
       1},
      {"12f", C99, true, 10, false, "invalid digit 'f' in decimal constant", 2},
      {"1.0f", C99, false, 10, true, "", -1},
      {"09", C99, true, 8, false, "invalid digit '9' in octal constant", 1},
      {"09.5", C99, false, 10, true, "", -1},
      {"09e1", C99, false, 10, true, "", -1},
      {"0", C99, false, 8, false, "", -1},
      {"017", C99, false, 8, false, "", -1},
      {"1'000", Cxx14, false, 10, false, "", -1},
      {"1'", Cxx14, true, 10, false,
       "digit separator cannot appear at end of digit sequence", 1},
      {"1.'5", Cxx14, true, 10, true,
       "digit separator cannot appear at start of digit sequence", 2},
      {"1.0ll", C99, true, 10, true, "invalid suffix 'll' on floating constant",
       3},
      {"1lL", C99, true, 10, false, "invalid suffix 'lL' on integer constant",
       1},
      {"1uu", C99, true, 10, false, "invalid suffix 'uu' on integer constant",
       1},
      {"1_x", C99, true, 10, false, "invalid suffix '_x' on integer constant",
       1},
      {"1_x", Cxx11, false, 10, false, "", -1},
      {"1s", Cxx11, true, 10, false, "invalid suffix 's' on integer constant",
       1},
      {"1s", Cxx14, false, 10, false, "", -1},
  };
  for (const Case &C : Cases) {
    LiteralRun R(C.text, options(C.mode));
    // The constructor does the parsing. The spelling is handed over directly without lexing, so
    // the recorded messages come from the parser alone.
    NumericLiteralParser P(R.text, R.start, *R.pp);
    SCOPED_TRACE(std::string(C.text) + " mode " + std::to_string(C.mode));
    EXPECT_EQ(C.failed, P.failed);
    EXPECT_EQ(C.radix, P.getRadix());
    EXPECT_EQ(C.floating, P.isFloatingLiteral());
    EXPECT_EQ(C.messages, R.messages());
    // firstOffset() needs a record. If an expected report is missing, the message comparison above
    // has already failed, and this guard keeps the test from throwing.
    if (C.offset >= 0 && !R.setup->consumer.records.empty()) {
      EXPECT_EQ(unsigned(C.offset), R.firstOffset());
    }
  }
}

TEST(NumericLiteralParser, SuffixFlags) {
  // The Microsoft options enable the sized suffixes such as i64, which accept no further suffix:
  // "1i64u" fails.
  LangOptions Ms = options(C99);
  Ms.MicrosoftExtensions = 1;
  LangOptions Half = options(C99);
  Half.halfSuffixAllowed = 1;
  // The flags string is built in a fixed order further down, not in the order of the spelling.
  // Expected values must follow it: "1LLU" gives "uL", and "1.0f16l" gives "lF".
  struct Case {
    const char *text;
    LangOptions opts;
    const char *flags; // u l L(long long) h f F(16) q i(imaginary) 8/6/3/4
    bool failed;
    const char *udSuffix;
  } Cases[] = {
      {"1ull", options(C99), "uL", false, ""},
      {"1LLU", options(C99), "uL", false, ""},
      {"1lu", options(C99), "ul", false, ""},
      {"1.0f16", options(C99), "F", false, ""},
      {"1.0f16l", options(C99), "lF", false, ""},
      {"1.0q", options(C99), "q", false, ""},
      {"1.0h", Half, "h", false, ""},
      {"1.0h", options(C99), "", true, ""},
      {"1.0fj", options(C99), "fi", false, ""},
      {"1i64", Ms, "4", false, ""},
      {"1i8", Ms, "8", false, ""},
      {"1i64u", Ms, "", true, ""},
      {"1.0i", Ms, "i", false, ""},
      {"1.0i", options(C99), "i", false, ""},
      {"1li", Ms, "", true, ""},
      {"1s", options(Cxx14), "", false, "s"},
      {"1i", options(Cxx14), "i", false, "i"},
      {"1_km", options(Cxx11), "", false, "_km"},
  };
  for (const Case &C : Cases) {
    LiteralRun R(C.text, C.opts);
    NumericLiteralParser P(R.text, R.start, *R.pp);
    SCOPED_TRACE(C.text);
    std::string Flags;
    if (P.unsignedSuffix)
      Flags += 'u';
    if (P.longSuffix)
      Flags += 'l';
    if (P.longLongSuffix)
      Flags += 'L';
    if (P.halfSuffix)
      Flags += 'h';
    if (P.floatSuffix)
      Flags += 'f';
    if (P.float16Suffix)
      Flags += 'F';
    if (P.float128Suffix)
      Flags += 'q';
    if (P.imaginarySuffix)
      Flags += 'i';
    // Zero means no sized suffix. Otherwise the last decimal digit of the width stands for it, so
    // 64 adds '4' and 8 adds '8'.
    if (P.sizedIntegerBits)
      Flags += std::to_string(P.sizedIntegerBits).back();
    EXPECT_EQ(C.failed, P.failed);
    // Flags are not compared after a failure, so the flags column has no effect in rows that
    // expect one.
    if (!C.failed) {
      EXPECT_EQ(C.flags, Flags);
    }
    // An empty udSuffix means that none is expected, and this is checked for failed rows too. A
    // suffix can count twice: "1i" in C++14 is both the imaginary suffix and the user-defined
    // suffix "i".
    EXPECT_EQ(*C.udSuffix != 0, P.hasUDSuffix());
    if (P.hasUDSuffix()) {
      EXPECT_EQ(C.udSuffix, P.getUDSuffix().str());
    }
  }
}

// GetIntegerValue takes its width from the APInt it is given and returns true on overflow, leaving
// the value reduced to that width. 18446744073709551616 is 2^64, so in 64 bits it overflows to 0,
// while one less fits exactly. 256 in 8 bits overflows to 0 in the same way.
TEST(NumericLiteralParser, IntegerValues) {
  struct Case {
    const char *text;
    unsigned width;
    bool overflow;
    uint64_t low; // low 64 bits of the value
  } Cases[] = {
      {"18446744073709551616", 64, true, 0},
      {"18446744073709551615", 64, false, ~uint64_t(0)},
      {"0xFFFFFFFFFFFFFFFF", 64, false, ~uint64_t(0)},
      {"0x10000000000000000", 64, true, 0},
      {"0x10000000000000000", 128, false, 0},
      {"256", 8, true, 0},
      {"255", 8, false, 255},
      {"1'000'000", 32, false, 1000000},
      {"0b1010", 32, false, 10},
      {"0777", 32, false, 511},
      {"0", 32, false, 0},
  };
  for (const Case &C : Cases) {
    // C++14 is the mode that accepts both the digit separators and the binary literal in the
    // table.
    LiteralRun R(C.text, options(Cxx14));
    NumericLiteralParser P(R.text, R.start, *R.pp);
    SCOPED_TRACE(C.text);
    // Stops the test here, so that a spelling that did not parse is not converted.
    ASSERT_FALSE(P.failed);
    ovra::APInt V(C.width, 0);
    EXPECT_EQ(C.overflow, P.GetIntegerValue(V));
    // The conversion must not widen or narrow the caller's APInt.
    EXPECT_EQ(C.width, V.getBitWidth());
    // Skips the 128-bit row, whose value is 2^64: its one set bit lies above the low 64 bits. That
    // bit is checked after the loop.
    if (C.width <= 64) {
      EXPECT_EQ(C.low, V.getZExtValue());
    }
  }
  LiteralRun R("0x10000000000000000", options(C99));
  NumericLiteralParser P(R.text, R.start, *R.pp);
  ovra::APInt V(128, 0);
  P.GetIntegerValue(V);
  // The literal is a 1 followed by 16 hex zeros, that is 16 * 4 = 64 zero bits, so shifting right
  // by 64 leaves exactly 1.
  EXPECT_EQ(1u, V.lshr(64).getZExtValue());
}

//===----------------------------------------------------------------------===//
// Character constants
//===----------------------------------------------------------------------===//

struct CharResult {
  uint64_t value;
  bool failed;
  bool multi;
  std::string messages;
};

// Passes the whole spelling, prefix and quotes included, without lexing it. Kind is not derived
// from Text, so the caller has to name the kind that matches the prefix.
CharResult parseChar(const std::string &Text, tok::TokenKind Kind,
                     const LangOptions &Opts) {
  LiteralRun R(Text, Opts);
  CharLiteralParser P(R.text.begin(), R.text.end(), R.start, *R.pp, Kind);
  return {P.value, P.failed, P.multiChar, R.messages()};
}

// A multi-character constant packs one byte per character, the first in the highest place: 'ab' is
// 0x61 * 256 + 0x62 = 0x6162. With five characters the first is shifted out of the 32 bits, so
// 'abcde' keeps the bytes of "bcde". An octal escape takes at most three digits: '\1234' is \123
// (0x53) followed by '4' (0x34), giving 0x5334. An escape that is out of range keeps its low 8
// bits: \777 is 0x1FF and becomes 0xFF.
TEST(CharLiteralParser, EscapesAndValues) {
  struct Case {
    const char *text;
    uint64_t value;
    const char *messages;
  } Cases[] = {
      {"'a'", 'a', ""},
      {"'\\a'", 7, ""},
      {"'\\b'", 8, ""},
      {"'\\f'", 12, ""},
      {"'\\n'", 10, ""},
      {"'\\r'", 13, ""},
      {"'\\t'", 9, ""},
      {"'\\v'", 11, ""},
      {"'\\\\'", '\\', ""},
      {"'\\''", '\'', ""},
      {"'\\\"'", '"', ""},
      {"'\\?'", '?', ""},
      {"'\\e'", 27, "use of non-standard escape character '\\e'"},
      {"'\\E'", 27, "use of non-standard escape character '\\E'"},
      {"'\\('", '(', "use of non-standard escape character '\\('"},
      {"'\\%'", '%', "use of non-standard escape character '\\%'"},
      {"'\\q'", 'q', "unknown escape sequence '\\q'"},
      {"'\\\x01'", 1, "unknown escape sequence '\\x1'"},
      {"'\\101'", 65, ""},
      {"'\\0'", 0, ""},
      {"'\\1234'", 0x5334, "multi-character character constant"},
      {"'\\777'", 0xFF, "octal escape sequence out of range"},
      {"'\\x41'", 0x41, ""},
      {"'\\x100'", 0, "hex escape sequence out of range"},
      {"'ab'", 0x6162, "multi-character character constant"},
      {"'abcd'", 0x61626364, "multi-character character constant"},
      {"'abcde'", 0x62636465,
       "multi-character character constant; character constant too long for "
       "its type"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.text);
    CharResult R = parseChar(C.text, tok::char_constant, options(C99));
    EXPECT_FALSE(R.failed);
    EXPECT_EQ(C.value, R.value);
    EXPECT_EQ(C.messages, R.messages);
  }
}

// Compares IDs because the wording cannot tell the two warnings apart: 'ab' and 'abcd' print the
// same text in the table above.
TEST(CharLiteralParser, FourCharacterConstantHasItsOwnWarning) {
  LiteralRun R("'abcd'", options(C99));
  CharLiteralParser P(R.text.begin(), R.text.end(), R.start, *R.pp,
                      tok::char_constant);
  EXPECT_EQ((std::vector<unsigned>{diag::ext_pp_four_char_constant}),
            R.setup->consumer.ids());
  EXPECT_TRUE(P.multiChar);
}

TEST(CharLiteralParser, PlainCharSignedness) {
  // With signed plain char the byte 0xFF is -1 and is sign-extended to 64 one bits; with unsigned
  // plain char it stays 255.
  for (bool Signed : {false, true}) {
    LangOptions Opts = options(C99);
    Opts.signedPlainChar = Signed;
    CharResult R = parseChar("'\\xFF'", tok::char_constant, Opts);
    EXPECT_EQ(Signed ? ~uint64_t(0) : 255u, R.value);
  }
}

TEST(CharLiteralParser, PrefixesAndMultipleCharacters) {
  // A wide constant does not pack its characters: the last one wins, so L'ab' has the value of 'b'
  // and the rest is reported as ignored.
  CharResult Wide = parseChar("L'ab'", tok::wide_char_constant, options(C99));
  EXPECT_EQ(uint64_t('b'), Wide.value);
  EXPECT_EQ("extraneous characters in character constant ignored",
            Wide.messages);
  // Extra characters in a u8 constant are reported, but the parser does not set failed; multiChar
  // is what records them.
  CharResult U8 = parseChar("u8'ab'", tok::utf8_char_constant, options(Cxx17));
  EXPECT_EQ("Unicode character literals may not contain multiple characters",
            U8.messages);
  EXPECT_FALSE(U8.failed);
  EXPECT_TRUE(U8.multi);
  // The source bytes C3 A9 are decoded as UTF-8 into the single code point U+00E9, so this is one
  // character and not two.
  CharResult U32 =
      parseChar("U'\xC3\xA9'", tok::utf32_char_constant, options(Cxx11));
  EXPECT_EQ(0xE9u, U32.value);
  EXPECT_EQ("", U32.messages);
  // U+1F600 is above 0xFFFF and would need two UTF-16 units, but a character constant holds one.
  CharResult U16 =
      parseChar("u'\\U0001F600'", tok::utf16_char_constant, options(Cxx11));
  EXPECT_TRUE(U16.failed);
  EXPECT_EQ("character too large for enclosing character literal type",
            U16.messages);
  // In a plain constant the decoded character U+00E9 is rejected even though 0xE9 would fit into 8
  // bits; it is not taken as two bytes either.
  CharResult Plain = parseChar("'\xC3\xA9'", tok::char_constant, options(C99));
  EXPECT_TRUE(Plain.failed);
  EXPECT_EQ("character too large for enclosing character literal type",
            Plain.messages);
  // A byte that is not valid UTF-8 is kept as it stands in a plain constant, with a report but no
  // failure. The wide constant below fails on the same byte.
  CharResult Bad = parseChar("'\xFF'", tok::char_constant, options(C99));
  EXPECT_FALSE(Bad.failed);
  EXPECT_EQ(0xFFu, Bad.value);
  EXPECT_EQ("illegal character encoding in character literal", Bad.messages);
  CharResult BadWide =
      parseChar("L'\xFF'", tok::wide_char_constant, options(C99));
  EXPECT_TRUE(BadWide.failed);
  EXPECT_EQ("illegal character encoding in character literal",
            BadWide.messages);
}

TEST(CharLiteralParser, UniversalCharacterNames) {
  struct Case {
    const char *text;
    Mode mode;
    bool failed;
    uint64_t value;
    const char *messages;
  } Cases[] = {
      {"'\\u0041'", C99, true, 0x41,
       "character 'A' cannot be specified by a universal character name"},
      {"'\\u0041'", Cxx98, true, 0x41,
       "character 'A' cannot be specified by a universal character name"},
      {"'\\u0041'", Cxx11, false, 0x41,
       "specifying character 'A' with a universal character name is "
       "incompatible with C++98"},
      {"'\\u0001'", C99, true, 1,
       "universal character name refers to a control character"},
      {"'\\u0001'", Cxx11, false, 1,
       "universal character name referring to a control character is "
       "incompatible with C++98"},
      {"'\\u0024'", C99, false, 0x24, ""},
      {"'\\u00'", C99, true, 0, "incomplete universal character name"},
      {"'\\u'", C99, true, 0, "\\u used with no following hex digits"},
      {"'\\uD800'", C99, true, 0, "invalid universal character"},
      {"'\\U00110000'", C99, true, 0, "invalid universal character"},
      {"'\\u00E9'", C89, true, 0xE9,
       "universal character names are only valid in C99 or C++; character "
       "too large for enclosing character literal type"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.text) + " mode " + std::to_string(C.mode));
    tok::TokenKind Kind = tok::char_constant;
    CharResult R = parseChar(C.text, Kind, options(C.mode));
    EXPECT_EQ(C.failed, R.failed);
    // The value is compared for successful rows alone, so the value column of a failing row is not
    // checked.
    if (!C.failed) {
      EXPECT_EQ(C.value, R.value);
    }
    EXPECT_EQ(C.messages, R.messages);
  }
  // The name that is too large for a plain constant fits a wide one, so the kind and not the name
  // decides.
  CharResult Wide =
      parseChar("L'\\u00E9'", tok::wide_char_constant, options(C99));
  EXPECT_FALSE(Wide.failed);
  EXPECT_EQ(0xE9u, Wide.value);
}

TEST(CharLiteralParser, ReportsPointAtTheEscape) {
  LiteralRun R("'ab\\q'", options(C99));
  CharLiteralParser P(R.text.begin(), R.text.end(), R.start, *R.pp,
                      tok::char_constant);
  // The escape is reported before the multi-character warning. The assertion also protects the
  // indexing below.
  ASSERT_EQ(2u, R.setup->consumer.records.size());
  const auto &Escape = R.setup->consumer.records[0];
  EXPECT_EQ(unsigned(diag::ext_pp_unknown_escape), Escape.id);
  // In the text 'ab\q' the opening quote is at 0, a at 1, b at 2, the backslash at 3 and q at 4.
  // The report therefore points to 3, and its range ends at 5, one past the q.
  EXPECT_EQ(3u, R.setup->sourceManager.getFileOffset(Escape.location));
  ASSERT_EQ(1u, Escape.ranges.size());
  EXPECT_EQ(5u,
            R.setup->sourceManager.getFileOffset(Escape.ranges[0].getEnd()));
}

// The constant 'a' takes offsets 0 to 2, so the suffix starts at 3. The suffix is kept apart from
// the value, which remains that of the character.
TEST(CharLiteralParser, UserDefinedSuffix) {
  LiteralRun R("'a'_x", options(Cxx11));
  CharLiteralParser P(R.text.begin(), R.text.end(), R.start, *R.pp,
                      tok::char_constant);
  EXPECT_EQ(uint64_t('a'), P.value);
  EXPECT_EQ("_x", P.getUDSuffix().str());
  EXPECT_EQ(3u, P.userSuffixOffset);
}

//===----------------------------------------------------------------------===//
// String literals
//===----------------------------------------------------------------------===//

struct StringResult {
  std::string bytes;
  unsigned width;
  tok::TokenKind kind;
  bool failed;
  bool pascal;
  std::string messages;
  std::string suffix;
};

StringResult parseStrings(const std::string &Text, const LangOptions &Opts) {
  LiteralRun R(Text, Opts);
  std::vector<Token> Toks = R.lexAll();
  // Drops whatever the lexer reported, so that messages holds the reports of StringLiteralParser
  // alone.
  R.setup->consumer.clear();
  StringLiteralParser P(Toks, *R.pp);
  // The strings are copied by str(), since the parser and the run that back them are destroyed on
  // return.
  return {
      P.GetString().str(), P.getUnitByteWidth(), P.getKind(),          P.failed,
      P.pascalString,      R.messages(),         P.getUDSuffix().str()};
}

// Lays the units out in the byte order of the host, two bytes each: on a little-endian machine
// 0x00E9 becomes E9 00.
std::string units16(std::initializer_list<uint16_t> Units) {
  std::string Out(Units.size() * 2, '\0');
  size_t I = 0;
  for (uint16_t U : Units)
    std::memcpy(&Out[2 * I++], &U, 2);
  return Out;
}

TEST(StringLiteralParser, JoiningAndEncodings) {
  StringResult Plain = parseStrings("\"a\" \"b\"", options(C99));
  EXPECT_EQ("ab", Plain.bytes);
  EXPECT_EQ(1u, Plain.width);

  // The unprefixed piece takes on the encoding of its neighbour, so both letters become four-byte
  // units.
  StringResult Wide = parseStrings("L\"a\" \"b\"", options(C99));
  EXPECT_EQ(tok::wide_string_literal, Wide.kind);
  EXPECT_EQ(4u, Wide.width);
  // The explicit length 8 keeps the zero bytes; without it the expected string would end after the
  // 'a'. The layout is that of a little-endian machine.
  EXPECT_EQ(std::string("a\0\0\0b\0\0\0", 8), Wide.bytes);

  // Two different prefixes have no common encoding, so joining them fails.
  StringResult Mixed = parseStrings("L\"a\" u\"b\"", options(Cxx11));
  EXPECT_TRUE(Mixed.failed);
  EXPECT_EQ("unsupported non-standard concatenation of string literals",
            Mixed.messages);

  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D, and its lower ten,
  // 0x200, give 0xDE00.
  StringResult Emoji = parseStrings("u\"\\U0001F600\"", options(Cxx11));
  EXPECT_EQ(units16({0xD83D, 0xDE00}), Emoji.bytes);

  // The two source bytes are one UTF-8 character, so they become a single 16-bit unit.
  StringResult Raw16 = parseStrings("u\"\xC3\xA9\"", options(Cxx11));
  EXPECT_EQ(units16({0xE9}), Raw16.bytes);

  StringResult Utf8 = parseStrings("u8\"\\u00E9\"", options(Cxx11));
  EXPECT_EQ("\xC3\xA9", Utf8.bytes);

  StringResult Escapes = parseStrings("\"\\x41\\101\\n\"", options(C99));
  EXPECT_EQ("AA\n", Escapes.bytes);
}

TEST(StringLiteralParser, UserDefinedSuffixes) {
  // Equal suffixes on the pieces collapse into one suffix for the joined string, while differing
  // ones below make it fail.
  StringResult Same = parseStrings("\"a\"_x \"b\"_x", options(Cxx11));
  EXPECT_FALSE(Same.failed);
  EXPECT_EQ("_x", Same.suffix);
  EXPECT_EQ("ab", Same.bytes);
  StringResult Differ = parseStrings("\"a\"_x \"b\"_y", options(Cxx11));
  EXPECT_TRUE(Differ.failed);
  EXPECT_EQ("differing user-defined suffixes ('_x' and '_y') in string "
            "literal concatenation",
            Differ.messages);
}

TEST(StringLiteralParser, RawStrings) {
  // The text between the delimiters, )x" being the closing one, is taken literally except that CR
  // LF becomes a single LF. The backslash and n stay two characters instead of turning into a
  // newline.
  StringResult CrLf = parseStrings("R\"x(a\r\nb\\n)x\"", options(Cxx11));
  EXPECT_FALSE(CrLf.failed);
  EXPECT_EQ("a\nb\\n", CrLf.bytes);
  StringResult Empty = parseStrings("R\"()\"", options(Cxx11));
  EXPECT_EQ("", Empty.bytes);
}

// The \p escape becomes a leading length byte. The length covers the joined string, so "\pab"
// "\pc" starts with 3, and the second \p adds nothing to the contents. Being one byte, the length
// can count up to 255 characters; 256 fail.
TEST(StringLiteralParser, PascalStrings) {
  LangOptions Opts = options(C99);
  Opts.pascalStringEscape = 1;
  StringResult P = parseStrings("\"\\pabc\"", Opts);
  EXPECT_TRUE(P.pascal);
  // The expected string is split after the escape because a, b and c are hex digits and would
  // otherwise be read as part of \x03. Other literals in these tests are split for the same
  // reason.
  EXPECT_EQ("\x03"
            "abc",
            P.bytes);
  StringResult Joined = parseStrings("\"\\pab\" \"\\pc\"", Opts);
  EXPECT_EQ("\x03"
            "abc",
            Joined.bytes);
  StringResult Long =
      parseStrings("\"\\p" + std::string(256, 'z') + "\"", Opts);
  EXPECT_TRUE(Long.failed);
  EXPECT_EQ("Pascal string is too long", Long.messages);
  StringResult Fits =
      parseStrings("\"\\p" + std::string(255, 'z') + "\"", Opts);
  EXPECT_FALSE(Fits.failed);
  StringResult Off = parseStrings("\"\\pabc\"", options(C99));
  EXPECT_FALSE(Off.pascal);
}

TEST(StringLiteralParser, InvalidEncodings) {
  // An invalid byte passes through a plain string unchanged and is just reported. The UTF-16
  // string below has to convert it, cannot, and so fails.
  StringResult Plain = parseStrings("\"a\xFF"
                                    "b\"",
                                    options(C99));
  EXPECT_FALSE(Plain.failed);
  EXPECT_EQ("a\xFF"
            "b",
            Plain.bytes);
  EXPECT_EQ("illegal character encoding in string literal", Plain.messages);
  StringResult Utf16 = parseStrings("u\"a\xFF"
                                    "b\"",
                                    options(Cxx11));
  EXPECT_TRUE(Utf16.failed);
  EXPECT_EQ("illegal character encoding in string literal", Utf16.messages);

  // One report, one range per bad sequence.
  LiteralRun R("\"\xFF"
               "a\xC3(\"",
               options(C99));
  std::vector<Token> Toks = R.lexAll();
  R.setup->consumer.clear();
  StringLiteralParser P(Toks, *R.pp);
  ASSERT_EQ(1u, R.setup->consumer.records.size());
  const auto &Rec = R.setup->consumer.records[0];
  // The report points at the first bad byte: the opening quote is at offset 0 and the byte FF at
  // 1.
  EXPECT_EQ(1u, R.setup->sourceManager.getFileOffset(Rec.location));
  ASSERT_EQ(2u, Rec.ranges.size());
  // C3 starts a two-byte sequence, but the '(' after it is no continuation byte. The bad range is
  // therefore C3 alone, from 3 to 4, and the '(' is left out.
  EXPECT_EQ(3u, R.setup->sourceManager.getFileOffset(Rec.ranges[1].getBegin()));
  EXPECT_EQ(4u, R.setup->sourceManager.getFileOffset(Rec.ranges[1].getEnd()));
}

// Tests both sides of the limit: a string of exactly limit characters is quiet, one more is
// reported. The length leaves out the quotes, so 510 letters in C89 are reported as length 510
// against 509.
TEST(StringLiteralParser, OverlengthLimits) {
  struct Case {
    Mode mode;
    unsigned limit;
    const char *standard;
  } Cases[] = {{C89, 509, "C90"}, {C99, 4095, "ISO C99"}};
  for (const Case &C : Cases) {
    StringResult At =
        parseStrings("\"" + std::string(C.limit, 'x') + "\"", options(C.mode));
    EXPECT_EQ("", At.messages);
    StringResult Over = parseStrings(
        "\"" + std::string(C.limit + 1, 'x') + "\"", options(C.mode));
    EXPECT_EQ("string literal of length " + std::to_string(C.limit + 1) +
                  " exceeds maximum length " + std::to_string(C.limit) +
                  " that " + C.standard + " compilers are required to support",
              Over.messages);
  }
}

TEST(StringLiteralParser, QuietWithoutComplaints) {
  LiteralRun R("u\"\\uD800\"", options(Cxx11));
  std::vector<Token> Toks = R.lexAll();
  // Removes any reports made while lexing, so that the check for no records is about the parser
  // alone.
  R.setup->consumer.clear();
  StringLiteralParser P(Toks, *R.pp, /*Complain=*/false);
  EXPECT_TRUE(P.failed);
  EXPECT_TRUE(R.setup->consumer.records.empty());
}

TEST(StringLiteralParser, NoTokensFails) {
  LiteralRun R("", options(C99));
  // The empty text serves to set up a preprocessor. The parser must not look at a first token
  // here; it fails and reports the failure instead.
  StringLiteralParser P(ovra::ArrayRef<Token>(), *R.pp);
  EXPECT_TRUE(P.failed);
  EXPECT_EQ("failure when lexing a string", R.messages());
}

TEST(ExpandUCNs, ShortAndLongNames) {
  ovra::SmallString<32> Out;
  expandUCNs(Out, "a\\u00E9b\\U0001F600");
  EXPECT_EQ("a\xC3\xA9"
            "b\xF0\x9F\x98\x80",
            Out.str());
}

// Spellings that no lexed literal has (a trailing lone backslash, no
// closing quote) fail without reading past their end.
TEST(LiteralParsers, TruncatedSpellingsFailInsideTheirText) {
  for (const char *Text : {"'\\'", "'", "'ab"}) {
    SCOPED_TRACE(Text);
    std::string Copy(Text);
    LiteralRun R(Copy, options(Cxx11));
    CharLiteralParser P(R.text.begin(), R.text.end(), R.start, *R.pp,
                        tok::char_constant);
    EXPECT_TRUE(P.failed);
  }
  for (const char *Text : {"\"\\\"", "\"abc", "u\"", "\"x\\\"_s"}) {
    SCOPED_TRACE(Text);
    LiteralRun R(Text, options(Cxx11));
    Token T;
    // The token is built by hand since the lexer would not form a string literal from these
    // spellings. Its location and length cover the whole file, so its spelling is exactly Text.
    T.startToken();
    T.setKind(tok::string_literal);
    T.setLocation(R.start);
    T.setLength(static_cast<unsigned>(R.text.size()));
    StringLiteralParser P(ovra::ArrayRef<Token>(T), *R.pp);
    EXPECT_TRUE(P.failed);
  }
}

// The names sit on either side of the points where the encoded length changes. UTF-8 grows to two
// bytes at U+0080, three at U+0800 and four at U+10000; UTF-16 needs a surrogate pair from
// U+10000. For U+10FFFF the offset from 0x10000 is 0xFFFFF, both ten-bit halves are 0x3FF, and the
// pair is DBFF DFFF.
TEST(StringLiteralParser, UCNEncodingsAtTheirBoundaries) {
  struct Case {
    const char *text;
    // A std::string rather than a const char pointer, because the UTF-16 and UTF-32 rows contain
    // zero bytes.
    std::string bytes;
  } Cases[] = {
      {"u8\"\\u007F\"", "\x7F"},
      {"u8\"\\u0080\"", "\xC2\x80"},
      {"u8\"\\u07FF\"", "\xDF\xBF"},
      {"u8\"\\u0800\"", "\xE0\xA0\x80"},
      {"u8\"\\uFFFF\"", "\xEF\xBF\xBF"},
      {"u8\"\\U00010000\"", "\xF0\x90\x80\x80"},
      {"u8\"\\U0010FFFF\"", "\xF4\x8F\xBF\xBF"},
      {"u\"\\uFFFF\"", units16({0xFFFF})},
      {"u\"\\U00010000\"", units16({0xD800, 0xDC00})},
      {"u\"\\U0010FFFF\"", units16({0xDBFF, 0xDFFF})},
      {"U\"\\U0010FFFF\"", std::string("\xFF\xFF\x10\x00", 4)},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.text);
    StringResult R = parseStrings(C.text, options(Cxx11));
    EXPECT_FALSE(R.failed);
    EXPECT_EQ(C.bytes, R.bytes);
  }
  // One past the last code point, and both ends of the surrogate range D800 to DFFF, are rejected
  // whatever the encoding of the string.
  for (const char *Bad :
       {"U\"\\U00110000\"", "u\"\\uDFFF\"", "u8\"\\uD800\""}) {
    SCOPED_TRACE(Bad);
    StringResult R = parseStrings(Bad, options(Cxx11));
    EXPECT_TRUE(R.failed);
    EXPECT_EQ("invalid universal character", R.messages);
  }
}

// An escape that is too large is reported without setting failed, and the value keeps the low bits
// that fit the character type. 0x123456789 in 32 bits leaves 0x23456789, 0x10000 in 16 bits leaves
// 0, and octal 400, which is 256, leaves 0 in 8 bits.
TEST(CharLiteralParser, EscapeWidthLimits) {
  struct Case {
    const char *text;
    tok::TokenKind kind;
    uint64_t value;
    const char *messages;
  } Cases[] = {
      // Leading zeros never overflow; the ninth significant digit does.
      {"'\\x000000000041'", tok::char_constant, 0x41, ""},
      {"U'\\x12345678'", tok::utf32_char_constant, 0x12345678, ""},
      {"U'\\x123456789'", tok::utf32_char_constant, 0x23456789,
       "hex escape sequence out of range"},
      {"u'\\xFFFF'", tok::utf16_char_constant, 0xFFFF, ""},
      {"u'\\x10000'", tok::utf16_char_constant, 0,
       "hex escape sequence out of range"},
      {"'\\400'", tok::char_constant, 0, "octal escape sequence out of range"},
      {"U'\\U0010FFFF'", tok::utf32_char_constant, 0x10FFFF, ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.text);
    CharResult R = parseChar(C.text, C.kind, options(Cxx11));
    EXPECT_FALSE(R.failed);
    EXPECT_EQ(C.value, R.value);
    EXPECT_EQ(C.messages, R.messages);
  }
}

} // namespace
