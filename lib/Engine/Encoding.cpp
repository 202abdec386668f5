//===- Encoding.cpp - Text encoding and display widths --------------------===//

#include "Engine/Encoding.h"
#include "Foundation/ConvertUTF.h"
#include "Foundation/Unicode.h"

namespace tresk {
namespace format {
namespace encoding {

Encoding detectEncoding(ovra::StringRef Text) {
  const ovra::UTF8 *Ptr = reinterpret_cast<const ovra::UTF8 *>(Text.begin());
  const ovra::UTF8 *End = reinterpret_cast<const ovra::UTF8 *>(Text.end());
  return ovra::isLegalUTF8String(&Ptr, End) ? Encoding::UTF8
                                            : Encoding::Unknown;
}

unsigned columnWidth(ovra::StringRef Text, Encoding TextEncoding) {
  if (TextEncoding == Encoding::UTF8) {
    // Plain ASCII text is by far the common case and needs no table
    // lookups: every printable byte is one column.
    if (printableAsciiPrefix(Text) == Text.size())
      return static_cast<unsigned>(Text.size());
    int Width = ovra::sys::unicode::columnWidthUTF8(Text);
    if (Width >= 0)
      return static_cast<unsigned>(Width);
  }
  return static_cast<unsigned>(Text.size());
}

unsigned columnWidthWithTabs(ovra::StringRef Text, unsigned StartColumn,
                             unsigned TabWidth, Encoding TextEncoding) {
  unsigned TotalWidth = 0;
  ovra::StringRef Tail = Text;
  for (;;) {
    size_t TabPos = Tail.find('\t');
    if (TabPos == ovra::StringRef::npos)
      return TotalWidth + columnWidth(Tail, TextEncoding);
    TotalWidth += columnWidth(Tail.substr(0, TabPos), TextEncoding);
    // In 64 bits: the stop and the column it is counted from may each be
    // near 2^32.
    if (TotalWidth < MaxTabbedColumn) {
      uint64_t Column = uint64_t(StartColumn) + TotalWidth;
      uint64_t Next =
          TotalWidth + (TabWidth == 0 ? 1 : TabWidth - Column % TabWidth);
      TotalWidth = Next < MaxTabbedColumn ? unsigned(Next) : MaxTabbedColumn;
    }
    Tail = Tail.substr(TabPos + 1);
  }
}

unsigned getCodePointNumBytes(char FirstChar, Encoding TextEncoding) {
  if (TextEncoding != Encoding::UTF8)
    return 1;
  unsigned Bytes = ovra::getNumBytesForUTF8(static_cast<ovra::UTF8>(FirstChar));
  return Bytes == 0 ? 1 : Bytes;
}

} // namespace encoding
} // namespace format
} // namespace tresk
