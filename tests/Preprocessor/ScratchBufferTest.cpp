// The scratch buffer: texts stored into one chunk keep line numbers that
// match the chunk's text as it grows.

#include "Preprocessor/ScratchBuffer.h"

#include "Basic/SourceManager.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

using namespace tresk;

namespace {

TEST(ScratchBuffer, LineNumbersFollowTheGrowingChunk) {
  PreprocessorSetup Setup{LangOptions()};
  SourceManager &SM = Setup.sourceManager;
  ScratchBuffer Scratch(SM);
  const char *Copy = nullptr;
  // Each text sits on a line of its own: the newline before it opens it.
  SourceLocation A = Scratch.getToken("a", 1, Copy);
  EXPECT_EQ(2u, SM.getSpellingLineNumber(A)); // builds the line table
  SourceLocation B = Scratch.getToken("b", 1, Copy);
  SourceLocation C = Scratch.getToken("c", 1, Copy);
  EXPECT_EQ(SM.getFileID(A), SM.getFileID(C));
  EXPECT_EQ(3u, SM.getSpellingLineNumber(B));
  EXPECT_EQ(4u, SM.getSpellingLineNumber(C));
  EXPECT_EQ(2u, SM.getSpellingLineNumber(A));
}

} // namespace
