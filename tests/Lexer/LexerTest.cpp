// The raw lexer: token kinds, lengths and flags per dialect, the
// keep-whitespace and keep-comment modes, and the buffer edges.
#include "LexerTestHelpers.h"

#include "Basic/CharInfo.h"

#include "gtest/gtest.h"

#include <random>

using namespace tresk;
using namespace lextest;

namespace {

// One table row: source text and the dump expected for it. Both are plain C strings, so a row
// cannot hold a NUL byte; tests that need one build a std::string with an explicit length.
struct Case {
  const char *Input;
  // Tokens in order, separated by one space, each written as kind name, optional flag letters in
  // braces, then the spelling in single quotes. The spelling keeps splices: a newline is printed
  // as backslash-n but a backslash is not doubled, so ab, backslash, newline, cd appears as
  // ab\\ncd. In the tables C goes with splices and trigraphs, U with universal character names, X
  // with literal suffixes, L with line starts and S with preceding space.
  const char *Expected;
};

// The defaults skip whitespace and comments and print only LiteralFlags, so most tables need not
// mention line starts or spaces. Mask changes only what the dump prints; Mode is what changes the
// lexing.
std::string lexDump(const std::string &Text, const LangOptions &LO,
                    unsigned char Mode = Lexer::ReturnNone,
                    unsigned short Mask = LiteralFlags) {
  return dump(lexRaw(Text, LO, Mode), Mask);
}

// EXPECT_EQ lets the remaining rows run after one fails, and the input is printed because all rows
// share one source line.
void runTable(const LangOptions &LO, const Case *Begin, const Case *End) {
  for (const Case *C = Begin; C != End; ++C)
    EXPECT_EQ(C->Expected, lexDump(C->Input, LO)) << "input: " << C->Input;
}

//===----------------------------------------------------------------------===//
// Punctuators
//===----------------------------------------------------------------------===//

TEST(LexerPunctuators, EveryPunctuatorWithFormatterOptions) {
  std::string Text;
  std::string Expected;
  // The loop relies on the enumerators from l_square to caretcaret being punctuators that have a
  // spelling. A kind added inside this range is tested without further work, but if it depends on
  // a dialect switch it must join the exclusions in the loop.
  for (unsigned K = tok::l_square; K <= tok::caretcaret; ++K) {
    auto Kind = static_cast<tok::TokenKind>(K);
    // Switch-gated spellings are checked below.
    if (Kind == tok::lesslessless || Kind == tok::greatergreatergreater ||
        Kind == tok::caretcaret)
      continue;
    // The space after each spelling stops neighbours from merging under longest match: without it
    // a less followed by an equal would be read as one token.
    Text += tok::getPunctuatorSpelling(Kind);
    Text += ' ';
    // The separator goes between entries only, since the dump does not end in a space.
    if (!Expected.empty())
      Expected += ' ';
    Expected += std::string(tok::getTokenName(Kind)) + "'" +
                tok::getPunctuatorSpelling(Kind) + "'";
  }
  EXPECT_EQ(Expected, lexDump(Text, formatterOptions()));
}

TEST(LexerPunctuators, DialectSwitches) {
  // Where a longer spelling is switched off, the longest enabled one wins and the rest is lexed
  // again. Seven less signs therefore become three lessless tokens and one less, and the digraph
  // spellings fall apart into single characters.
  static const Case Formatter[] = {
      {"<<<", "lessless'<<' less'<'"},
      {">>>", "greatergreater'>>' greater'>'"},
      {"^^", "caret'^' caret'^'"},
      {"#@", "hashat'#@'"},
      {"%:", "percent'%' colon':'"},
      {"<:", "less'<' colon':'"},
      {"<%%>", "less'<' percent'%' percent'%' greater'>'"},
      {"..", "period'.' period'.'"},
      {"....", "ellipsis'...' period'.'"},
      {"<=>", "spaceship'<=>'"},
      {"a->*b.*c", "raw_identifier'a' arrowstar'->*' raw_identifier'b' "
                   "periodstar'.*' raw_identifier'c'"},
      // Trigraphs are off: the question marks stay.
      {"?\?=", "question'?' question'?' equal'='"},
      {"|?\?!", "pipe'|' question'?' question'?' exclaim'!'"},
      // Conflict markers are not recognised in raw mode.
      {"<<<<<<<", "lessless'<<' lessless'<<' lessless'<<' less'<'"},
      {"=======", "equalequal'==' equalequal'==' equalequal'==' equal'='"},
  };
  runTable(formatterOptions(), std::begin(Formatter), std::end(Formatter));

  // Without the three-way comparison operator the longest match is lessequal, which leaves the
  // greater sign on its own.
  static const Case Cxx03[] = {
      {"<=>", "lessequal'<=' greater'>'"},
  };
  runTable(formatterCxx03Options(), std::begin(Cxx03), std::end(Cxx03));

  LangOptions C = c99Options();
  // Spellings that exist only in C++ split into their C parts, and the at sign has no meaning
  // here, so it comes out as unknown.
  static const Case InC[] = {
      {"a::b", "raw_identifier'a' colon':' colon':' raw_identifier'b'"},
      {"->*", "arrow'->' star'*'"},
      {".*", "period'.' star'*'"},
      {"#@", "hash'#' unknown'@'"},
      {"@", "unknown'@'"},
  };
  runTable(C, std::begin(InC), std::end(InC));
  // This switch alone is enough to join two colons; the options are still those of C.
  C.ColonColonOutsideCxx = 1;
  EXPECT_EQ("coloncolon'::'", lexDump("::", C));

  LangOptions Other = formatterOptions();
  // Both switches are set on one copy, so the table covers the kinds that the loop over every
  // punctuator leaves out. In the last row the triple less sign is taken first and the equal sign
  // is left over; there is no assignment form of it.
  Other.LangCuda = Other.LangOpenCL = 1;
  static const Case CudaOpenCL[] = {
      {"<<< >>>", "lesslessless'<<<' greatergreatergreater'>>>'"},
      {"^^", "caretcaret'^^'"},
      {"<<<=", "lesslessless'<<<' equal'='"},
  };
  runTable(Other, std::begin(CudaOpenCL), std::end(CudaOpenCL));
}

TEST(LexerPunctuators, DigraphsAndTheLessColonColonRule) {
  LangOptions LO = formatterOptions();
  // The formatter options leave digraphs off, as the DialectSwitches table shows, so they must be
  // enabled here.
  LO.DigraphsEnabled = 1;
  // After <:: the fourth character decides. With a the result is < and ::, with > it is the two
  // digraphs <: and :>, and with another colon it is <: followed by ::.
  static const Case Cases[] = {
      {"<: :> <% %>", "l_square'<:' r_square':>' l_brace'<%' r_brace'%>'"},
      {"%: %:%: %:@", "hash'%:' hashhash'%:%:' hashat'%:@'"},
      // <:: followed by neither : nor > is < and ::.
      {"<::a", "less'<' coloncolon'::' raw_identifier'a'"},
      {"<::>", "l_square'<:' r_square':>'"},
      {"<:::", "l_square'<:' coloncolon'::'"},
  };
  runTable(LO, std::begin(Cases), std::end(Cases));

  // Before C++11 <:: is always the digraph.
  LangOptions Old = formatterCxx03Options();
  Old.DigraphsEnabled = 1;
  // The same input as in the C++11 table now gives three tokens, because the digraph is taken
  // without looking at the fourth character.
  EXPECT_EQ("l_square'<:' colon':' raw_identifier'a'", lexDump("<::a", Old));
}

TEST(LexerPunctuators, TrigraphsWhenEnabled) {
  LangOptions LO = formatterOptions();
  LO.TrigraphsEnabled = 1;
  // The escaped question marks in these C++ literals keep the compiler that builds this test from
  // replacing the trigraphs itself; the lexer still receives plain question marks. A decoded
  // trigraph takes part in longest match, so a pipe followed by the trigraph for a pipe is one
  // pipepipe. Of three question marks before an equal sign, the first stands alone and the other
  // two start the trigraph.
  static const Case Cases[] = {
      {"?\?=", "hash{C}'?\?='"},
      {"?\?(?\?)", "l_square{C}'?\?(' r_square{C}'?\?)'"},
      {"|?\?!", "pipepipe{C}'|?\?!'"},
      // ?\?/ is a backslash and can splice lines.
      {"a?\?/\nb", "raw_identifier{C}'a?\?/\\nb'"},
      {"?\?\?=", "question'?' hash{C}'?\?='"},
  };
  runTable(LO, std::begin(Cases), std::end(Cases));
}

//===----------------------------------------------------------------------===//
// Identifiers and universal character names
//===----------------------------------------------------------------------===//

TEST(LexerIdentifiers, Formatter) {
  // Spliced names stay one token, marked C because the spelling differs from the name. Characters
  // written directly in UTF-8 get no flag, while names written with a backslash escape get U. An
  // escape with too few hex digits is no escape at all: the backslash alone is unknown and u00 is
  // lexed as an ordinary identifier. An incomplete UTF-8 sequence gives an unknown token of one
  // byte.
  static const Case Cases[] = {
      {"foo _bar b4z", "raw_identifier'foo' raw_identifier'_bar' "
                       "raw_identifier'b4z'"},
      {"$a a$b", "raw_identifier'$a' raw_identifier'a$b'"},
      // A splice inside an identifier belongs to it.
      {"ab\\\ncd", "raw_identifier{C}'ab\\\\ncd'"},
      {"ab\\  \ncd", "raw_identifier{C}'ab\\  \\ncd'"},
      {"ab\\\r\ncd", "raw_identifier{C}'ab\\\\r\\ncd'"},
      {"ab\\\n\\\ncd", "raw_identifier{C}'ab\\\\n\\\\ncd'"},
      // Two equal newline bytes are no single escape: the splice reads as
      // a newline, which ends the identifier before the backslash.
      {"ab\\\n\ncd", "raw_identifier'ab' raw_identifier'cd'"},
      {"\\u00e9x", "raw_identifier{U}'\\u00e9x'"},
      {"a\\u00E9", "raw_identifier{U}'a\\u00E9'"},
      {"\\U000000e9", "raw_identifier{U}'\\U000000e9'"},
      {"a\\u00\\\ne9", "raw_identifier{CU}'a\\u00\\\\ne9'"},
      // U+0041 may not be named by a UCN: the whole name is one token.
      {"\\u0041", "unknown{U}'\\u0041'"},
      {"\\u00 x", "unknown'\\' raw_identifier'u00' raw_identifier'x'"},
      {"\\ x", "unknown'\\' raw_identifier'x'"},
      // $ may be named, but C11 rules do not allow it in identifiers.
      {"\\u0024", "unknown{U}'\\u0024'"},
      {"\\ud800", "unknown{U}'\\ud800'"},
      {"\xC3\xA9t\xC3\xA9", "raw_identifier'\\xC3\\xA9t\\xC3\\xA9'"},
      {"\xE4\xB8\xAD", "raw_identifier'\\xE4\\xB8\\xAD'"},
      // U+00A0 is no whitespace in raw mode and starts nothing.
      {"\xC2\xA0", "unknown'\\xC2\\xA0'"},
      {"\xFF"
       "a",
       "unknown'\\xFF' raw_identifier'a'"},
      {"\xC3", "unknown'\\xC3'"},
      // U+0300 may continue an identifier but not start one.
      {"\xCC\x80", "unknown'\\xCC\\x80'"},
      {"a\xCC\x80", "raw_identifier'a\\xCC\\x80'"},
      {"@interface", "at'@' raw_identifier'interface'"},
  };
  runTable(formatterOptions(), std::begin(Cases), std::end(Cases));
}

TEST(LexerIdentifiers, DialectRules) {
  LangOptions NoDollar = formatterOptions();
  NoDollar.DollarInIdentifiers = 0;
  // With the switch off the dollar sign is an unknown token of its own and cuts the name in two.
  EXPECT_EQ("raw_identifier'a' unknown'$' raw_identifier'b'",
            lexDump("a$b", NoDollar));

  // Without C99 or C++ a backslash-u is just a backslash.
  LangOptions C89;
  // Default-constructed options have neither language set, so after the lone backslash the rest is
  // a normal identifier.
  EXPECT_EQ("unknown'\\' raw_identifier'u00e9'", lexDump("\\u00e9", C89));

  // C99 rules: Arabic-Indic digits may continue but not start.
  LangOptions C99 = c99Options();
  // The bytes D9 A0 encode U+0660. After a letter they extend the identifier; alone, on the next
  // line, the whole two-byte character is one unknown token.
  EXPECT_EQ("raw_identifier'a\\xD9\\xA0'", lexDump("a\xD9\xA0", C99));
  EXPECT_EQ("unknown'\\xD9\\xA0'", lexDump("\xD9\xA0", C99));
  // U+00A8 is allowed by C11 but not by C99 or C++03.
  EXPECT_EQ("unknown'\\xC2\\xA8'", lexDump("\xC2\xA8", C99));
  EXPECT_EQ("unknown'\\xC2\\xA8'", lexDump("\xC2\xA8", plainCxx03Options()));
  // The same two bytes as in the two checks before, so only the dialect's character set makes the
  // difference.
  EXPECT_EQ("raw_identifier'\\xC2\\xA8'",
            lexDump("\xC2\xA8", formatterOptions()));
  // C++03 lets every allowed character start an identifier.
  EXPECT_EQ("raw_identifier'\\xE0\\xB8\\x81'",
            lexDump("\xE0\xB8\x81", plainCxx03Options()));

  // The assembler dialect takes no universal character names.
  LangOptions Asm = formatterOptions();
  // The C++ switches remain set in this copy, so the checks show that the assembler switch takes
  // precedence over them. It also turns off identifiers written directly in UTF-8.
  Asm.AssemblerPreprocessing = 1;
  EXPECT_EQ("unknown'\\' raw_identifier'u00e9'", lexDump("\\u00e9", Asm));
  EXPECT_EQ("unknown'\\xC3\\xA9'", lexDump("\xC3\xA9", Asm));
}

//===----------------------------------------------------------------------===//
// Numbers
//===----------------------------------------------------------------------===//

TEST(LexerNumbers, PreprocessingNumbers) {
  // A sign belongs to the number only after an exponent letter: e in decimal numbers, p in
  // hexadecimal ones. That is why 1p-3 splits before the minus and 0x1p-3 does not. A single quote
  // is a digit separator only if a suitable character follows; in the row with a quoted space it
  // starts a character constant instead.
  static const Case Formatter[] = {
      {"1e+5 1E-5", "numeric_constant'1e+5' numeric_constant'1E-5'"},
      {"0x1p-3", "numeric_constant'0x1p-3'"},
      // With Microsoft extensions 0x1e+5 is 0x1e + 5.
      {"0x1e+5", "numeric_constant'0x1e' plus'+' numeric_constant'5'"},
      {"1.2.3", "numeric_constant'1.2.3'"},
      {"0x1.fp+1_km", "numeric_constant'0x1.fp+1_km'"},
      {".5f", "numeric_constant'.5f'"},
      {"1'000'000", "numeric_constant'1'000'000'"},
      {"1' '", "numeric_constant'1' char_constant'' ''"},
      {"1p-3", "numeric_constant'1p' minus'-' numeric_constant'3'"},
      {"0x1_p-3", "numeric_constant'0x1_p-3'"},
      {"1\\\n2", "numeric_constant{C}'1\\\\n2'"},
      {"1\\u00e9", "numeric_constant{U}'1\\u00e9'"},
      {"1\xC3\xA9", "numeric_constant'1\\xC3\\xA9'"},
  };
  runTable(formatterOptions(), std::begin(Formatter), std::end(Formatter));

  // These options lack the Microsoft rule, so 0x1e+5 stays one number: the e is a hex digit, but
  // the sign after it is still absorbed. Without digit separators the quote ends the number and
  // opens the character constant '0'.
  static const Case Cxx03[] = {
      {"0x1e+5", "numeric_constant'0x1e+5'"},
      // No digit separators before C++14.
      {"1'0'", "numeric_constant'1' char_constant''0''"},
      // p+ only in hex numbers, and not after an underscore before C++17.
      {"0x1_p-3", "numeric_constant'0x1_p' minus'-' numeric_constant'3'"},
      {"0x1p-3", "numeric_constant'0x1p-3'"},
  };
  runTable(plainCxx03Options(), std::begin(Cxx03), std::end(Cxx03));

  // C99 accepts the sign after p even without a hex prefix, unlike the formatter options, which
  // split this input.
  EXPECT_EQ("numeric_constant'1p-3'", lexDump("1p-3", c99Options()));
}

TEST(LexerNumbers, LongRunsOfSeparatorsDoNotRecurse) {
  // One digit plus 200000 pairs of separator and digit make 400001 characters. A lexer that called
  // itself once per separator would need a stack frame for each pair and could overflow the stack.
  std::string Text = "1";
  for (int I = 0; I != 200000; ++I)
    Text += "'1";
  std::vector<LexedToken> Toks = lexRaw(Text, formatterOptions(), 0);
  // ASSERT rather than EXPECT, because the next line reads the first element.
  ASSERT_EQ(1u, Toks.size());
  EXPECT_EQ(Text.size(), Toks[0].Text.size());
}

//===----------------------------------------------------------------------===//
// String and character literals
//===----------------------------------------------------------------------===//

TEST(LexerLiterals, EncodingPrefixes) {
  // The prefix is part of the token and selects its kind, but only when a quote follows directly;
  // otherwise the same letters are the start of an ordinary identifier, as in Lx or u8. An escaped
  // quote does not close a literal, while a quote after an escaped backslash does.
  static const Case Formatter[] = {
      {"\"a\" L\"a\" u\"a\" U\"a\" u8\"a\"",
       "string_literal'\"a\"' wide_string_literal'L\"a\"' "
       "utf16_string_literal'u\"a\"' utf32_string_literal'U\"a\"' "
       "utf8_string_literal'u8\"a\"'"},
      {"'a' L'a' u'a' U'a' u8'a'",
       "char_constant''a'' wide_char_constant'L'a'' "
       "utf16_char_constant'u'a'' utf32_char_constant'U'a'' "
       "utf8_char_constant'u8'a''"},
      {"R\"(a)\" LR\"(a)\" uR\"(a)\" UR\"(a)\" u8R\"(a)\"",
       "string_literal'R\"(a)\"' wide_string_literal'LR\"(a)\"' "
       "utf16_string_literal'uR\"(a)\"' utf32_string_literal'UR\"(a)\"' "
       "utf8_string_literal'u8R\"(a)\"'"},
      {"Lx ux u8x Ux Rx u8", "raw_identifier'Lx' raw_identifier'ux' "
                             "raw_identifier'u8x' raw_identifier'Ux' "
                             "raw_identifier'Rx' raw_identifier'u8'"},
      {"\"a\\\"b\" '\\''", "string_literal'\"a\\\"b\"' char_constant''\\'''"},
      {"\"a\\\\\"", "string_literal'\"a\\\\\"'"},
      {"\"a\\\nb\"", "string_literal{C}'\"a\\\\nb\"'"},
  };
  runTable(formatterOptions(), std::begin(Formatter), std::end(Formatter));

  // A NUL inside a literal is kept.
  std::string WithNul("\"a\0b\" x", 7);
  // The input was built with an explicit length of 7, since construction from the bare literal
  // would stop at the NUL. The dump shows that byte as \x00, and the x after the literal proves
  // that lexing went on past it.
  EXPECT_EQ("string_literal'\"a\\x00b\"' raw_identifier'x'",
            lexDump(WithNul, formatterOptions()));

  // u8 character constants need C++17; raw strings need C++11.
  LangOptions Cxx11 = formatterOptions();
  // All the later standards are cleared, which leaves C++11 as the newest one.
  Cxx11.LangCxx14 = Cxx11.LangCxx17 = Cxx11.LangCxx2a = 0;
  // The prefix is not dropped: it becomes an identifier of its own in front of a plain character
  // constant.
  EXPECT_EQ("raw_identifier'u8' char_constant''a''", lexDump("u8'a'", Cxx11));
  EXPECT_EQ("raw_identifier'R' string_literal'\"(a)\"'",
            lexDump("R\"(a)\"", plainCxx03Options()));
  EXPECT_EQ("raw_identifier'u' string_literal'\"a\"'",
            lexDump("u\"a\"", plainCxx03Options()));
  LangOptions C11 = c99Options();
  // C11 has the u prefix but no raw strings, so one input shows both outcomes.
  C11.LangC11 = 1;
  EXPECT_EQ("utf16_string_literal'u\"a\"' raw_identifier'R' "
            "string_literal'\"(a)\"'",
            lexDump("u\"a\" R\"(a)\"", C11));
}

TEST(LexerLiterals, UserDefinedSuffixes) {
  // A suffix starting with an underscore is always taken. Without one it must equal a standard
  // suffix as a whole: sv and s are joined to a string, but svx is not cut after sv and becomes a
  // separate identifier. The s suffix is for strings only, so after a character constant it stands
  // alone. With a universal character name in the suffix the token carries both X and U.
  static const Case Formatter[] = {
      {"\"a\"_abc", "string_literal{X}'\"a\"_abc'"},
      {"\"a\"sv \"a\"s",
       "string_literal{X}'\"a\"sv' string_literal{X}'\"a\"s'"},
      {"\"a\"xyz", "string_literal'\"a\"' raw_identifier'xyz'"},
      {"\"a\"svx", "string_literal'\"a\"' raw_identifier'svx'"},
      {"'a'_x 'a's", "char_constant{X}''a'_x' char_constant''a'' "
                     "raw_identifier's'"},
      {"R\"(a)\"_x", "string_literal{X}'R\"(a)\"_x'"},
      {"\"a\"_\\u00e9", "string_literal{XU}'\"a\"_\\u00e9'"},
  };
  runTable(formatterOptions(), std::begin(Formatter), std::end(Formatter));
  // Without C++11 the suffix is always a separate identifier, so macros written directly after a
  // string keep working.
  EXPECT_EQ("string_literal'\"a\"' raw_identifier'_abc'",
            lexDump("\"a\"_abc", plainCxx03Options()));
  EXPECT_EQ("string_literal'\"a\"' raw_identifier'_abc'",
            lexDump("\"a\"_abc", c99Options()));
}

TEST(LexerLiterals, MalformedLiteralsBecomeUnknown) {
  // An unterminated ordinary literal becomes unknown up to the line break, which is not part of
  // it, so the next line lexes normally. An unterminated raw string has no such stop: with the
  // closing delimiter abd instead of abc the token runs to the end of the buffer. Sixteen
  // delimiter characters are the longest accepted. Splices and trigraphs in a raw body set no C
  // flag, because the body is taken byte for byte.
  static const Case Formatter[] = {
      {"\"abc\nx", "unknown'\"abc' raw_identifier'x'"},
      {"'ab\r\nx", "unknown''ab' raw_identifier'x'"},
      {"\"abc", "unknown'\"abc'"},
      {"\"abc\\", "unknown'\"abc\\'"},
      {"'' x", "unknown'''' raw_identifier'x'"},
      {"R\"abc(a\nb\\\"c)abc\" x",
       "string_literal'R\"abc(a\\nb\\\"c)abc\"' raw_identifier'x'"},
      {"R\"abc(x)abd\" y", "unknown'R\"abc(x)abd\" y'"},
      // 17 delimiter characters: unknown through the next double quote.
      {"R\"aaaaaaaaaaaaaaaaa(x)\" y",
       "unknown'R\"aaaaaaaaaaaaaaaaa(x)\"' raw_identifier'y'"},
      {"R\"aaaaaaaaaaaaaaaa(x)aaaaaaaaaaaaaaaa\"",
       "string_literal'R\"aaaaaaaaaaaaaaaa(x)aaaaaaaaaaaaaaaa\"'"},
      // The recovery stops at a double quote inside the delimiter.
      {"R\"ab\"c\nd", "unknown'R\"ab\"' raw_identifier'c' raw_identifier'd'"},
      {"R\"a b(x)a b\"", "unknown'R\"a b(x)a b\"'"},
      {"R\"(abc", "unknown'R\"(abc'"},
      // Raw string bodies are not decoded.
      {"R\"(a\\\nb)\"", "string_literal'R\"(a\\\\nb)\"'"},
      {"R\"(?\?=)\"", "string_literal'R\"(?\?=)\"'"},
  };
  runTable(formatterOptions(), std::begin(Formatter), std::end(Formatter));
}

//===----------------------------------------------------------------------===//
// Keep-whitespace mode: flags and byte coverage
//===----------------------------------------------------------------------===//

TEST(LexerKeepWhitespace, TokenStream) {
  // In this mode whitespace comes back as tokens of kind unknown. A run of blanks ends before a
  // newline, and a token that begins with a newline takes the whitespace after it as well, so two
  // blanks, a newline and two blanks give two tokens. An unterminated block comment is unknown up
  // to the end. The slash directly after an opening slash and star does not close the comment. In
  // the last row the splice at the very end belongs to no token.
  static const Case Cases[] = {
      {"a  \n  b", "raw_identifier{L}'a' unknown'  ' unknown'\\n  ' "
                   "raw_identifier{L}'b'"},
      {" \t\n\v\f\n x", "unknown{L}' \\t' unknown'\\n\\x0B\\x0C\\n ' "
                        "raw_identifier{L}'x'"},
      {"a\v b", "raw_identifier{L}'a' unknown{S}'\\x0B ' raw_identifier'b'"},
      {"a \\\n b", "raw_identifier{L}'a' unknown' ' unknown{SC}'\\\\n ' "
                   "raw_identifier'b'"},
      {"a\r\nb", "raw_identifier{L}'a' unknown'\\r\\n' raw_identifier{L}'b'"},
      {"a // c\nb", "raw_identifier{L}'a' unknown' ' comment'// c' "
                    "unknown'\\n' raw_identifier{L}'b'"},
      {"// a\\\nb\nc", "comment{LC}'// a\\\\nb' unknown'\\n' "
                       "raw_identifier{L}'c'"},
      {"// a\\ \nb\nc", "comment{LC}'// a\\ \\nb' unknown'\\n' "
                        "raw_identifier{L}'c'"},
      {"/* a */b", "comment{L}'/* a */' raw_identifier'b'"},
      {"/*/ a */", "comment{L}'/*/ a */'"},
      {"/**/", "comment{L}'/**/'"},
      {"/* /* */x", "comment{L}'/* /* */' raw_identifier'x'"},
      {"/* a *\\\n/x", "comment{L}'/* a *\\\\n/' raw_identifier'x'"},
      {"/* a", "unknown{L}'/* a'"},
      {"#define X", "hash{L}'#' raw_identifier'define' unknown' ' "
                    "raw_identifier'X'"},
      {"x\\\n", "raw_identifier{L}'x'"},
  };
  // The input is escaped in the message because these rows contain control characters.
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, lexDump(C.Input, formatterOptions(),
                                  Lexer::ReturnWhitespace, AllFlags))
        << "input: " << escape(C.Input);
}

TEST(LexerKeepWhitespace, CommentsWithoutLineSplices) {
  // Without line splices a backslash before a line break is comment text:
  // the line after it is code, and no star and slash split by it close a
  // block comment. Outside comments the splice stays.
  LangOptions LO = formatterOptions();
  LO.NoLineSplices = 1;
  // The row with a star and slash split by a splice is the one to compare with the TokenStream
  // table: there it closes the comment, here the comment never ends and the token is unknown. No
  // comment here carries C, since nothing in it has to be removed, while the splice between a and
  // b in the last row still does.
  static const Case Cases[] = {
      {"// a\\\nb", "comment{L}'// a\\' unknown'\\n' raw_identifier{L}'b'"},
      {"// a\\ \r\nb",
       "comment{L}'// a\\ ' unknown'\\r\\n' raw_identifier{L}'b'"},
      {"/**\\\n/ b */c", "comment{L}'/**\\\\n/ b */' raw_identifier'c'"},
      {"/* a *\\\n/x", "unknown{L}'/* a *\\\\n/x'"},
      {"/* a *\\\n/ */x", "comment{L}'/* a *\\\\n/ */' raw_identifier'x'"},
      {"a \\\n b", "raw_identifier{L}'a' unknown' ' unknown{SC}'\\\\n ' "
                   "raw_identifier'b'"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected,
              lexDump(C.Input, LO, Lexer::ReturnWhitespace, AllFlags))
        << "input: " << escape(C.Input);
}

TEST(LexerKeepWhitespace, NulAndCtrlZ) {
  // The length of 3 keeps the NUL in the string. Inside the buffer it is a token, not the end:
  // only the buffer limit ends the input.
  std::string Nul("a\0b", 3);
  EXPECT_EQ(
      "raw_identifier{L}'a' unknown{S}'\\x00' raw_identifier'b'",
      dump(lexRaw(Nul, formatterOptions(), Lexer::ReturnWhitespace), AllFlags));

  // Ctrl-Z ends the stream: eof sits at the buffer limit, again and again.
  std::string Text = "a\x1a b";
  // Driven by hand instead of through lexRaw, because the test has to go on lexing after eof. The
  // pointers are the buffer start, the position to start from and the end.
  Lexer L(SourceLocation::getFileLoc(10), formatterOptions(), Text.data(),
          Text.data(), Text.data() + Text.size());
  L.SetKeepWhitespaceMode(true);
  Token T;
  L.Lex(T);
  EXPECT_TRUE(T.is(tok::raw_identifier));
  // Repeated calls must not move on or read further. The text has 4 bytes and the base is 10, so
  // eof is at 14 although Ctrl-Z itself is at 11.
  for (int I = 0; I != 3; ++I) {
    L.Lex(T);
    EXPECT_TRUE(T.is(tok::eof));
    EXPECT_EQ(0u, T.getLength());
    EXPECT_EQ(SourceLocation::getFileLoc(10 + 4), T.getLocation());
  }
  LangOptions NoMs = formatterOptions();
  NoMs.MicrosoftExtensions = 0;
  // Without Microsoft extensions the same byte is merely an unknown character, and b after it is
  // reached.
  EXPECT_EQ("raw_identifier'a' unknown'\\x1A' raw_identifier'b'",
            lexDump(Text, NoMs));
}

TEST(LexerKeepWhitespace, ByteOrderMarkAndStartOffset) {
  std::string Text = "\xEF\xBB\xBFint";
  std::vector<LexedToken> Toks =
      lexRaw(Text, formatterOptions(), Lexer::ReturnWhitespace);
  // Even in this mode the mark gets no token: the only token starts at offset 3, past the three
  // bytes of the mark, and still counts as being at a line start.
  ASSERT_EQ(1u, Toks.size());
  EXPECT_EQ(3u, Toks[0].Offset);
  EXPECT_TRUE(Toks[0].Flags & Token::AtLineStart);

  // Started at an offset, the lexer skips no mark there.
  std::string Twice = "x\xEF\xBB\xBF";
  // The start position is one past the buffer start, exactly on the mark's first byte.
  Lexer L(SourceLocation::getFileLoc(2), formatterOptions(), Twice.data(),
          Twice.data() + 1, Twice.data() + Twice.size());
  Token T;
  L.Lex(T);
  // U+FEFF there is an ordinary identifier character.
  EXPECT_TRUE(T.is(tok::raw_identifier));
  // Base 2 plus offset 1 gives 3, so locations count from the buffer start, not from the position
  // where lexing began.
  EXPECT_EQ(SourceLocation::getFileLoc(3), T.getLocation());
  EXPECT_EQ(3u, T.getLength());
}

// Every byte belongs to exactly one token; whitespace tokens alone carry no
// SpaceBefore. Randomly joined fragments find seams the table misses.
TEST(LexerKeepWhitespace, EveryByteIsCoveredOnce) {
  // The fragments include openers without closers, splices and broken UTF-8, so that joining them
  // produces unfinished literals and comments. They are std::string objects because one holds a
  // single NUL, which a C string could not represent.
  static const std::string Fragments[] = {
      " ",        "\t",
      "\n",       "\r\n",
      "\r",       "\v",
      "\f",       "\\\n",
      "\\ \n",    "a",
      "_1",       "$",
      "1",        "1e",
      "+",        "-",
      "'",        "\"",
      "\\",       "/",
      "*",        "//",
      "/*",       "*/",
      "?",        "?\?",
      "=",        "<",
      ">",        ":",
      "%",        "#",
      "@",        ".",
      "u8",       "R\"(",
      ")\"",      "L",
      "\xC3\xA9", "\xC2\xA0",
      "\xFF",     "\\u00e9",
      "\\u",      "<<<<<<<",
      "|",        "&",
      "^",        "{",
      "}",        "[",
      "]",        "(",
      ")",        ";",
      ",",        "~",
      "!",        std::string(1, '\0'),
      "`",        "\x01",
  };
  // The seed is fixed, and the output of std::mt19937 is set by the standard, so a failing round
  // can be reproduced.
  std::mt19937 Rng(301);
  const size_t N = sizeof(Fragments) / sizeof(Fragments[0]);
  for (int Round = 0; Round != 3000; ++Round) {
    std::string Text;
    // Between 0 and 23 fragments; with none the text is just the final semicolon, so it is never
    // empty.
    int Len = static_cast<int>(Rng() % 24);
    for (int I = 0; I != Len; ++I) {
      Text += Fragments[Rng() % N];
    }
    // A splice right before the end decodes to the terminator and is
    // covered by no token; end on a plain byte.
    Text += ';';
    std::vector<LexedToken> Toks =
        lexRaw(Text, formatterOptions(), Lexer::ReturnWhitespace);
    std::string Joined;
    for (const LexedToken &T : Toks) {
      // Joined holds all the bytes seen so far. A gap or an overlap shows here at the token where
      // it happens, while the comparison after the loop catches bytes missing at the end.
      EXPECT_EQ(Joined.size(), T.Offset) << escape(Text);
      Joined += T.Text;
      // Whitespace shares the kind unknown with stray bytes, so the first byte has to tell them
      // apart. Backslash is included because a whitespace token may begin with a splice; a stray
      // lone backslash is exempted from the flag check along with it. The cast keeps bytes such as
      // FF from becoming negative where char is signed.
      bool Whitespace = T.Kind == tok::unknown &&
                        (isWhitespace(static_cast<unsigned char>(T.Text[0])) ||
                         T.Text[0] == 0 || T.Text[0] == '\\');
      if (!Whitespace) {
        EXPECT_FALSE(T.Flags & Token::SpaceBefore) << escape(Text);
      }
    }
    EXPECT_EQ(Text, Joined) << escape(Text);
    // This must stop the test on failure, since front on an empty vector is undefined.
    ASSERT_FALSE(Toks.empty());
    EXPECT_TRUE(Toks.front().Flags & Token::AtLineStart);
  }
}

//===----------------------------------------------------------------------===//
// Skipping modes: flags of the returned tokens
//===----------------------------------------------------------------------===//

TEST(LexerSkipping, LineStartAndSpaceFlags) {
  // A skipped comment counts as space even with no blank around it. A newline clears the space
  // flag, and blanks after it set it again: a name directly after a newline has only L, an
  // indented one has L and S. An unterminated block comment disappears without a token.
  static const Case Cases[] = {
      {"a // c\nb", "raw_identifier{L}'a' raw_identifier{L}'b'"},
      {"a /* c */ b", "raw_identifier{L}'a' raw_identifier{S}'b'"},
      {"a /* c */b", "raw_identifier{L}'a' raw_identifier{S}'b'"},
      {"a/* c */b", "raw_identifier{L}'a' raw_identifier{S}'b'"},
      {"a /* c */\nb", "raw_identifier{L}'a' raw_identifier{L}'b'"},
      {"  a\n  b", "raw_identifier{LS}'a' raw_identifier{LS}'b'"},
      {"a \\\n b", "raw_identifier{L}'a' raw_identifier{S}'b'"},
      {"a /* x", "raw_identifier{L}'a'"},
      {"a // c", "raw_identifier{L}'a'"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected,
              lexDump(C.Input, formatterOptions(), Lexer::ReturnNone,
                      Token::AtLineStart | Token::SpaceBefore))
        << "input: " << escape(C.Input);
}

TEST(LexerSkipping, KeepCommentsMode) {
  unsigned short Mask = Token::AtLineStart | Token::SpaceBefore;
  EXPECT_EQ("comment{L}'// a' raw_identifier{L}'b' comment{S}'/* c */'",
            lexDump("// a\nb /* c */", formatterOptions(),
                    Lexer::ReturnComments, Mask));
  // A broken block comment is dropped: eof comes next.
  std::vector<LexedToken> Toks =
      lexRaw("a /* b", formatterOptions(), Lexer::ReturnComments, true);
  // The tokens are a and the eof that the last argument of lexRaw asks for. The other calls leave
  // that argument out and get no eof.
  ASSERT_EQ(2u, Toks.size());
  EXPECT_EQ(tok::eof, Toks[1].Kind);

  // In C89 // still starts a comment unless a star follows.
  LangOptions C89;
  EXPECT_EQ("comment{L}'// x'",
            lexDump("// x", C89, Lexer::ReturnComments, Mask));
  // The first slash is a division sign and the second opens the block comment, which is how C89
  // reads this text.
  EXPECT_EQ("slash{L}'/' comment'/* x */'",
            lexDump("//* x */", C89, Lexer::ReturnComments, Mask));
}

TEST(LexerSkipping, BlockCommentsOfEveryLengthAndAlignment) {
  // The 16-byte scan starts at an aligned position; vary the comment
  // length and the slash position across that boundary.
  for (unsigned Prefix = 0; Prefix != 20; ++Prefix)
    for (unsigned Body = 0; Body != 70; ++Body) {
      // Prefixes of 0 to 19 blanks move the comment through all 16 positions of a block, and
      // bodies of up to 69 characters span several blocks, so both the scan by blocks and the
      // handling of the remainder are exercised.
      std::string Text(Prefix, ' ');
      Text += "/*";
      // Slashes at body positions 3, 10, 17 and so on follow an x, never a star, so none of them
      // may end the comment. A step of 7 puts them at a different place in each 16-byte block.
      for (unsigned I = 0; I != Body; ++I)
        Text += (I % 7 == 3) ? '/' : 'x';
      // The y shows that lexing resumes right behind the comment, and the last slash lies beyond
      // it, where a scan that missed the closing one might stop.
      Text += "*/y /";
      EXPECT_EQ("comment'/*" + Text.substr(Prefix + 2, Body) +
                    "*/' "
                    "raw_identifier'y' slash'/'",
                lexDump(Text, formatterOptions(), Lexer::ReturnComments, 0))
          << Prefix << " " << Body;
    }
}

TEST(LexerState, ReturnModeAndSeek) {
  std::string Text = "a /*c*/ b";
  Lexer L(SourceLocation::getFileLoc(2), formatterOptions(), Text.data(),
          Text.data(), Text.data() + Text.size());
  Token T;
  L.Lex(T);
  EXPECT_TRUE(T.is(tok::raw_identifier));
  // The mode may change between tokens and applies from the next call: the comment is returned now
  // and would have been skipped before.
  L.setReturnMode(Lexer::ReturnComments);
  L.Lex(T);
  EXPECT_TRUE(T.is(tok::comment));
  L.setReturnMode(Lexer::ReturnNone);
  L.Lex(T);
  EXPECT_EQ("b", T.getRawIdentifier());
  // The result is true because the end of the buffer was reached, and the token is still filled in
  // as eof.
  EXPECT_TRUE(L.LexFromRawLexer(T));
  EXPECT_TRUE(T.is(tok::eof));
  // Going back after eof is allowed. Offset 2 is the start of the comment, which the current mode
  // skips, so b comes next. No newline precedes b; its line-start flag comes from the second
  // argument and survives the skipped comment.
  L.seek(2, true);
  L.Lex(T);
  EXPECT_EQ("b", T.getRawIdentifier());
  EXPECT_TRUE(T.isAtStartOfLine());
}

TEST(LexerState, BufferLexerUsesTheFileStartLocation) {
  SourceWorld W;
  // This buffer comes first so that the second one has a different start location; the inequality
  // check below confirms it.
  FileID A = W.addBuffer("0123456789");
  FileID B = W.addBuffer("\xEF\xBB\xBFx y");
  Lexer L(B, W.buffer(B), W.SM, formatterOptions());
  EXPECT_TRUE(L.isLexingRawMode());
  EXPECT_TRUE(L.getFileID().isInvalid()) << "raw lexers name no file";
  Token T;
  L.Lex(T);
  // The x lies behind the three-byte mark, so its location is the file start plus 3: the skipped
  // mark still counts in locations.
  EXPECT_EQ(W.SM.getStartLocOfFile(B).getLocWithOffset(3), T.getLocation());
  EXPECT_NE(W.SM.getStartLocOfFile(A), W.SM.getStartLocOfFile(B));
  // An invalid file gives an invalid base.
  Lexer Bad(FileID(), W.buffer(B), W.SM, formatterOptions());
  // The buffer passed in is a valid one, so the invalid base can only come from the file ID.
  EXPECT_TRUE(Bad.getBaseLocation().isInvalid());
}

} // namespace
