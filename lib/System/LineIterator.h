// Forward iteration over the lines of a NUL-terminated memory buffer,
// optionally skipping blank lines and lines that start with a comment
// character. Lines are views into the buffer, which must outlive the
// iterator; iteration stops at the first NUL byte.
#ifndef OVRA_SYSTEM_LINEITERATOR_H
#define OVRA_SYSTEM_LINEITERATOR_H

#include "Foundation/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ovra {

class MemoryBuffer;

/// A line ends at "\n" or "\r\n" (not part of the line); a lone "\r" is an
/// ordinary byte.
class line_iterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = StringRef;
  using difference_type = std::ptrdiff_t;
  using pointer = const StringRef *;
  using reference = const StringRef &;

  /// The end iterator.
  line_iterator() = default;
  /// Positioned on the first line. CommentMarker 0 means none.
  explicit line_iterator(const MemoryBuffer &Buffer, bool SkipBlanks = true,
                         char CommentMarker = '\0');

  /// Moves to the next line, or to the end.
  void advance();

  bool is_at_eof() const { return BufferStart == nullptr; }
  bool is_at_end() const { return is_at_eof(); }
  /// 1-based number of the current line.
  int64_t line_number() const { return LineNumber; }

  reference operator*() const { return CurrentLine; }
  pointer operator->() const { return &CurrentLine; }
  line_iterator &operator++() {
    advance();
    return *this;
  }
  line_iterator operator++(int) {
    line_iterator Tmp(*this);
    advance();
    return Tmp;
  }

  friend bool operator==(const line_iterator &L, const line_iterator &R) {
    if (L.BufferStart != R.BufferStart)
      return false;
    return !L.BufferStart || L.CurrentLine.begin() == R.CurrentLine.begin();
  }
  friend bool operator!=(const line_iterator &L, const line_iterator &R) {
    return !(L == R);
  }

private:
  const char *BufferStart = nullptr; // Null once the iteration has ended.
  char CommentMarker = '\0';
  bool SkipBlanks = true;
  int64_t LineNumber = 1;
  StringRef CurrentLine;
};

} // namespace ovra

#endif // OVRA_SYSTEM_LINEITERATOR_H
