//===- Encoding.h - Text encoding and display widths -----------*- C++ -*-===//
//
// Every width in the engine (token widths, source columns, string splits)
// is a number of display columns computed here. A pass measures in display
// columns only when its whole text is legal UTF-8; otherwise a byte is a
// column. Stateless functions over caller-owned text.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_ENCODING_H
#define TRESK_ENGINE_ENCODING_H

#include "Foundation/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tresk {
namespace format {
namespace encoding {

enum class Encoding : int32_t {
  UTF8 = 0,   ///< the whole buffer is legal UTF-8
  Unknown = 1 ///< anything else: widths count bytes
};

/// UTF8 when all of Text is legal UTF-8 (the empty text is), else Unknown.
Encoding detectEncoding(ovra::StringRef Text);

/// Bytes at the start of Text that are printable ASCII (0x20 to 0x7e), each
/// one column under any encoding. Eight bytes at a time: a byte below 0x20
/// borrows into its top bit when 0x20 is taken from it, one of 0x7f and
/// above has its top bit set after adding 1 (or before); the lowest such
/// byte of a word is always caught, so a word that passes is all printable.
inline size_t printableAsciiPrefix(ovra::StringRef Text) {
  const char *Begin = Text.data();
  const char *P = Begin;
  const char *E = P + Text.size();
  constexpr uint64_t Ones = 0x0101010101010101ULL;
  constexpr uint64_t Tops = 0x8080808080808080ULL;
  for (; E - P >= 8; P += 8) {
    uint64_t W;
    std::memcpy(&W, P, 8);
    if ((((W - Ones * 0x20) & ~W) | (W + Ones) | W) & Tops)
      break;
  }
  for (; P != E; ++P) {
    unsigned char U = static_cast<unsigned char>(*P);
    if (U < 0x20 || U >= 0x7f)
      break;
  }
  return size_t(P - Begin);
}

/// Display width of a text holding no tab: its Unicode column width when
/// the encoding is UTF8 and every character is measurable, else its byte
/// count.
unsigned columnWidth(ovra::StringRef Text, Encoding TextEncoding);

/// Where tabs stop adding columns. Wide tab stops make columns past any
/// real line (5,000 tabs of a million columns), and the column sums of the
/// layout must not wrap: a tab goes at most to this column, and one at or
/// past it adds nothing, so a line of a few hundred such widths still sums
/// below 2^32. Text without tabs is never capped.
constexpr unsigned MaxTabbedColumn = 1u << 24;

/// Where line lengths and columns of the layout stop growing: a line that
/// long is past any column limit below it by more than any penalty can
/// tell apart, so its lengths need not be exact, and two values at most
/// this add up without wrapping. Reached by a few hundred tokens with
/// tabs at wide stops, or by huge indent widths.
constexpr unsigned MaxLineColumn = 1u << 31;

/// A + B, stopping at MaxLineColumn.
inline unsigned addColumns(unsigned A, unsigned B) {
  uint64_t Sum = uint64_t(A) + B;
  return Sum < MaxLineColumn ? unsigned(Sum) : MaxLineColumn;
}

/// The width from the point of a line at length From to the later one at
/// length To. A length stopped at MaxLineColumn no longer tells how far it
/// is past From: from below the cap the width is then taken as
/// MaxLineColumn too, so that nothing after a line's capped part is read as
/// fitting from before it. Between two stopped lengths the width is unknown
/// and taken as 0: what stands there goes on later lines of the layout, and
/// these are mostly short (a required break adds a whole column limit, so
/// wide limits reach the cap with ordinary code). REQUIRES: From is at
/// most To.
inline unsigned columnsBetween(unsigned From, unsigned To) {
  return To >= MaxLineColumn && From < MaxLineColumn ? MaxLineColumn
                                                     : To - From;
}

/// The column after a tab at Column: the next multiple of TabWidth (one
/// column on with TabWidth 0), capped at MaxTabbedColumn.
inline unsigned columnAfterTab(unsigned Column, unsigned TabWidth) {
  if (Column >= MaxTabbedColumn)
    return Column;
  uint64_t Next =
      uint64_t(Column) + (TabWidth == 0 ? 1 : TabWidth - Column % TabWidth);
  return Next < MaxTabbedColumn ? unsigned(Next) : MaxTabbedColumn;
}

/// Columns Text occupies when it starts at StartColumn, tabs advancing to
/// the next multiple of TabWidth; a tab takes the width at most to
/// MaxTabbedColumn. With TabWidth 0 a tab counts as one column (there are
/// no tab stops to advance to).
unsigned columnWidthWithTabs(ovra::StringRef Text, unsigned StartColumn,
                             unsigned TabWidth, Encoding TextEncoding);

/// Bytes of the character that starts with FirstChar: the UTF-8 sequence
/// length under UTF8 (1 for a byte that cannot start one), else 1.
unsigned getCodePointNumBytes(char FirstChar, Encoding TextEncoding);

} // namespace encoding
} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_ENCODING_H
