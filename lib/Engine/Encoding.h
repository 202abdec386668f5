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

#include <cstdint>

namespace tresk {
namespace format {
namespace encoding {

enum class Encoding : int32_t {
  UTF8 = 0,   ///< the whole buffer is legal UTF-8
  Unknown = 1 ///< anything else: widths count bytes
};

/// UTF8 when all of Text is legal UTF-8 (the empty text is), else Unknown.
Encoding detectEncoding(ovra::StringRef Text);

/// Display width of a text holding no tab: its Unicode column width when
/// the encoding is UTF8 and every character is measurable, else its byte
/// count.
unsigned columnWidth(ovra::StringRef Text, Encoding TextEncoding);

/// Columns Text occupies when it starts at StartColumn, tabs advancing to
/// the next multiple of TabWidth. With TabWidth 0 a tab counts as one
/// column (there are no tab stops to advance to).
unsigned columnWidthWithTabs(ovra::StringRef Text, unsigned StartColumn,
                             unsigned TabWidth, Encoding TextEncoding);

/// Bytes of the character that starts with FirstChar: the UTF-8 sequence
/// length under UTF8 (1 for a byte that cannot start one), else 1.
unsigned getCodePointNumBytes(char FirstChar, Encoding TextEncoding);

} // namespace encoding
} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_ENCODING_H
