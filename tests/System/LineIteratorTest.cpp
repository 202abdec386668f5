/*
 * Checks how line_iterator cuts a buffer into numbered lines under its blank-skipping and
 * comment-marker settings. The table test passes each text through one helper that copies it into
 * a MemoryBuffer and walks it to the end. A second test steps iterators by hand to pin down
 * equality, the end state and the fact that lines are views.
 */
#include "System/LineIterator.h"

#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ovra;

namespace {

using Lines = std::vector<std::pair<int64_t, std::string>>;

// Each line is copied into a std::string because the buffer behind the views is freed when this
// function returns.
Lines iterate(StringRef Text, bool SkipBlanks, char Marker) {
  // The copy supplies the terminating NUL the iterator relies on.
  std::unique_ptr<MemoryBuffer> MB = MemoryBuffer::getMemBufferCopy(Text);
  Lines Out;
  for (line_iterator I(*MB, SkipBlanks, Marker), E; I != E; ++I)
    Out.emplace_back(I.line_number(), I->str());
  return Out;
}

TEST(LineIteratorTest, Table) {
  // Skipped lines still count, so in "#c\n\n#d\ne\n#f" the only result is "e" with number 4. A
  // final newline ends a line without starting another: "a\n\n\n" has three lines, not four.
  struct {
    std::string Text;
    bool SkipBlanks;
    // Zero turns comment skipping off. A marker counts only in the first column, so " #d" and
    // "x#y" are kept.
    char Marker;
    Lines Expected;
  } Cases[] = {
      {"", true, 0, {}},
      {"", false, 0, {}},
      {"a\n\nb\n", true, 0, {{1, "a"}, {3, "b"}}},
      {"a\n\nb\n", false, 0, {{1, "a"}, {2, ""}, {3, "b"}}},
      {"a\n\n\n", false, 0, {{1, "a"}, {2, ""}, {3, ""}}},
      {"\na", false, 0, {{1, ""}, {2, "a"}}},
      {"\na", true, 0, {{2, "a"}}},
      {"\r\n\r\nx", false, 0, {{1, ""}, {2, ""}, {3, "x"}}},
      {"a\r\nb\r\n", true, 0, {{1, "a"}, {2, "b"}}},
      // A lone carriage return is an ordinary byte.
      {"a\rb\r\nc", true, 0, {{1, "a\rb"}, {2, "c"}}},
      {"#c\n #d\ne", true, '#', {{2, " #d"}, {3, "e"}}},
      {"#c\n\n#d\ne\n#f", true, '#', {{4, "e"}}},
      {"a\n#c\n\nb", false, '#', {{1, "a"}, {3, ""}, {4, "b"}}},
      {"#only", true, '#', {}},
      {"x#y\n", true, '#', {{1, "x#y"}}},
      // Iteration ends at an embedded NUL.
      {std::string("a\nb\0c\nd", 7), true, 0, {{1, "a"}, {2, "b"}}},
      {std::string("\0a", 2), true, 0, {}},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(C.Expected, iterate(C.Text, C.SkipBlanks, C.Marker))
        << "text '" << C.Text << "' skip " << C.SkipBlanks << " marker '"
        << (C.Marker ? C.Marker : '0') << "'";
  }
}

TEST(LineIteratorTest, EndStateAndEquality) {
  std::unique_ptr<MemoryBuffer> MB = MemoryBuffer::getMemBufferCopy("a\nb");
  line_iterator I(*MB), Copy(*MB), End;
  EXPECT_FALSE(I.is_at_eof());
  EXPECT_EQ(I, Copy);
  EXPECT_NE(I, End);
  ++Copy;
  EXPECT_NE(I, Copy);
  // Offset 2 is the 'b' of "a\nb".
  EXPECT_EQ(MB->getBufferStart() + 2, Copy->data()) << "a view into the buffer";
  ++Copy;
  EXPECT_TRUE(Copy.is_at_eof());
  EXPECT_EQ(End, Copy);
  // An iterator at the end may still be dereferenced and gives an empty line.
  EXPECT_TRUE(Copy->empty());

  std::unique_ptr<MemoryBuffer> Empty = MemoryBuffer::getMemBufferCopy("");
  EXPECT_EQ(End, line_iterator(*Empty));
}

} // namespace
