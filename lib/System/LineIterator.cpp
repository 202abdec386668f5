// Line iteration over NUL-terminated buffers.

#include "System/LineIterator.h"

#include "System/MemoryBuffer.h"

#include <cassert>

using namespace ovra;

// Walks a NUL-terminated buffer line by line. CurrentLine doubles as the cursor: advance() resumes
// at its end, steps over that line's terminator, skips what the options exclude and measures the
// next line. The terminating NUL bounds every scan, which is why P[1] is read only after a '\r'.
static bool isAtLineEnd(const char *P) {
  return *P == '\n' || (*P == '\r' && P[1] == '\n');
}

static bool skipIfAtLineEnd(const char *&P) {
  if (*P == '\n') {
    ++P;
    return true;
  }
  if (*P == '\r' && P[1] == '\n') {
    P += 2;
    return true;
  }
  return false;
}

line_iterator::line_iterator(const MemoryBuffer &Buffer, bool SkipBlanks,
                             char CommentMarker)
    : BufferStart(Buffer.getBufferSize() ? Buffer.getBufferStart() : nullptr),
      CommentMarker(CommentMarker), SkipBlanks(SkipBlanks), LineNumber(1),
      CurrentLine(BufferStart, 0) {
  if (!BufferStart)
    return;
  assert(Buffer.getBufferEnd()[0] == '\0' && "buffer is not NUL-terminated");
  // With blanks kept, a leading line end is the first (empty) line.
  if (SkipBlanks || !isAtLineEnd(BufferStart))
    advance();
}

void line_iterator::advance() {
  assert(BufferStart && "advancing past the end");
  const char *Pos = CurrentLine.end();

  // On the constructor's call this matches only when the buffer opens with a line end; otherwise
  // the count stays 1 here.
  if (skipIfAtLineEnd(Pos))
    ++LineNumber;

  if (!SkipBlanks && isAtLineEnd(Pos)) {
    // The next line is this blank one.
  } else if (CommentMarker == '\0') {
    while (skipIfAtLineEnd(Pos))
      ++LineNumber;
  } else {
    for (;;) {
      // Tested on each pass, so a blank line after a comment is returned rather than swallowed.
      if (isAtLineEnd(Pos) && !SkipBlanks)
        break;
      if (*Pos == CommentMarker) {
        do {
          ++Pos;
        } while (*Pos != '\0' && !isAtLineEnd(Pos));
      }
      if (!skipIfAtLineEnd(Pos))
        break;
      ++LineNumber;
    }
  }

  // A final line end opens no further line: "a\n" yields just "a".
  if (*Pos == '\0') {
    BufferStart = nullptr;
    CurrentLine = StringRef();
    return;
  }

  size_t Length = 0;
  while (Pos[Length] != '\0' && !isAtLineEnd(&Pos[Length]))
    ++Length;
  CurrentLine = StringRef(Pos, Length);
}
