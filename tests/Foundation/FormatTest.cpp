/*
 * Checks formatted output by streaming small formatting objects into a string and comparing the
 * whole text. The number, justification and printf tests mostly go through render, with tables of
 * cases for widths and fill. The variadic tests use an adapter that makes its options visible, so
 * that the choice of argument, the padding and the passing on of options all show in one expected
 * line.
 */
#include "Foundation/Format.h"
#include "Foundation/SmallString.h"
#include "Foundation/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>

using namespace ovra;

namespace {

// Accepts whatever has a stream operator, so one helper serves numbers, justified strings, format
// objects and formatv objects.
template <typename T> std::string render(const T &Obj) {
  std::string S;
  raw_string_ostream OS(S);
  OS << Obj;
  return OS.str();
}

} // namespace

TEST(FormatNumber, Table) {
  struct Case {
    FormattedNumber N;
    const char *Expected;
  };
  // The width is a minimum and never cuts digits. For hex it includes the prefix: 15 at width 6
  // leaves four digits, 0x000f, while 0x1234 at width 2 is printed in full.
  const Case Cases[] = {
      {format_decimal(42, 5), "   42"},
      {format_decimal(-42, 5), "  -42"},
      {format_decimal(123456, 3), "123456"},
      {format_decimal(0, 0), "0"},
      {format_decimal(INT64_MIN, 0), "-9223372036854775808"},
      // The width counts the "0x".
      {format_hex(15, 6), "0x000f"},
      {format_hex(255, 4, /*Upper=*/true), "0xFF"},
      {format_hex(0x1234, 2), "0x1234"},
      {format_hex(0, 0), "0x0"},
      {format_hex_no_prefix(0xab, 4), "00ab"},
      {format_hex_no_prefix(0xab, 1, /*Upper=*/true), "AB"},
      {format_hex_no_prefix(UINT64_MAX, 0), "ffffffffffffffff"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, render(C.N));

  // Padding wider than one 80-space piece.
  std::string Wide = render(format_decimal(7, 200));
  // One digit in a width of 200 leaves 199 spaces, so the padding has to be written in several
  // pieces.
  EXPECT_EQ(std::string(199, ' ') + "7", Wide);
}

TEST(FormatJustify, Table) {
  struct Case {
    FormattedString S;
    const char *Expected;
  };
  const Case Cases[] = {
      {left_justify("ab", 5), "ab   "},
      {right_justify("ab", 5), "   ab"},
      {center_justify("ab", 5), " ab  "}, // The odd space goes after.
      {center_justify("ab", 6), "  ab  "},
      {left_justify("abcdef", 3), "abcdef"}, // Never cut.
      {right_justify("", 2), "  "},
      {FormattedString("ab", 5, FormattedString::JustifyNone), "ab"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, render(C.S));
}

TEST(FormatPrintf, ObjectsOfSeveralArities) {
  EXPECT_EQ("2026-12-21", render(format("%04d-%02d-%02d", 2026, 12, 21)));
  EXPECT_EQ("\"Dec 21 2026\"",
            render(format("\"%s %2d %4d\"", "Dec", 21, 2026)));
  EXPECT_EQ("no args", render(format("no args")));
  // Longer than the vector's inline room and than the first guess of 127.
  std::string Long(500, 'w');
  SmallString<8> V;
  raw_svector_ostream OS(V);
  // The result has 502 characters, so both the vector and the formatting buffer must grow without
  // losing the start of the text.
  OS << format("<%s>", Long.c_str());
  EXPECT_EQ("<" + Long + ">", OS.str());
}

namespace {

// Writes its text, followed by the options it was given in brackets.
class TextAdapter : public format_adapter {
public:
  // Keeps only a view of the text, so the characters must outlive the adapter; the tests pass
  // literals.
  explicit TextAdapter(StringRef Text) : Text(Text) {}
  void format(raw_ostream &S, StringRef Options) override {
    S << Text;
    if (!Options.empty())
      S << '[' << Options << ']';
  }

private:
  StringRef Text;
};

} // namespace

TEST(FormatVariadic, OutputOfItems) {
  TextAdapter A("abc"), B("x");
  // Holds plain pointers, so A and B must stay alive until the object built from them has been
  // rendered.
  std::vector<format_adapter *> Adapters = {&A, &B};
  std::vector<ReplacementItem> Items = {
      ReplacementItem("lit:"),
      ReplacementItem(),                                   // Skipped.
      ReplacementItem("{0}", 0, 0, AlignStyle::Right, ""), // Unpadded.
      ReplacementItem("|"),
      ReplacementItem("{1}", 1, 5, AlignStyle::Left, ""),
      ReplacementItem("|"),
      ReplacementItem("{1}", 1, 5, AlignStyle::Center, ""),
      ReplacementItem("|"),
      ReplacementItem("{1}", 1, 4, AlignStyle::Center, ""),
      ReplacementItem("|"),
      ReplacementItem("{1}", 1, 5, AlignStyle::Right, ""),
      ReplacementItem("|"),
      ReplacementItem("{0}", 0, 2, AlignStyle::Right, "o"), // Too short to pad.
      ReplacementItem("|"),
      ReplacementItem("{7:x}", 7, 3, AlignStyle::Left,
                      "x"), // No such argument.
  };
  formatv_object_base Obj(std::move(Items), std::move(Adapters));
  // Centring "x" in 5 puts two spaces on each side, and in 4 one before and two after. Index 7 has
  // no adapter, so the item's own text {7:x} is written instead.
  EXPECT_EQ("lit:abc|x    |  x  | x  |    x|abc[o]|{7:x}", render(Obj));
}

TEST(FormatVariadic, AlignFillCharacter) {
  TextAdapter A("ab");
  std::string S;
  raw_string_ostream OS(S);
  // Five fill characters are needed around "ab": two go before and three after. The next call then
  // adds "ab-" to the same stream.
  FmtAlign(A, AlignStyle::Center, 7, '*').format(OS, "");
  FmtAlign(A, AlignStyle::Left, 3, '-').format(OS, "");
  EXPECT_EQ("**ab***ab-", OS.str());
}
