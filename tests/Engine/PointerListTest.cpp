// A line's pointer lists keep one pointer in place of the heap pointer and
// move to the heap past it: the values must survive every crossing of that
// edge, by growth and by assignment, either way.

#include "Engine/AnnotatedLine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

std::vector<FormatToken *> contentsOf(const PointerList<FormatToken> &List) {
  ovra::ArrayRef<FormatToken *> View = List;
  EXPECT_EQ(List.size(), View.size());
  return std::vector<FormatToken *>(View.begin(), View.end());
}

TEST(PointerListTest, GrowthKeepsEveryValueAcrossTheInlineEdge) {
  FormatToken Toks[5];
  PointerList<FormatToken> List;
  std::vector<FormatToken *> Expected;
  EXPECT_TRUE(List.empty());
  for (FormatToken &Tok : Toks) {
    List.push_back(&Tok);
    Expected.push_back(&Tok);
    EXPECT_EQ(Expected, contentsOf(List)) << Expected.size();
    EXPECT_EQ(&Tok, List.back());
  }
  List.clear();
  EXPECT_TRUE(List.empty());
  List.push_back(&Toks[3]);
  EXPECT_EQ(std::vector<FormatToken *>{&Toks[3]}, contentsOf(List));
}

TEST(PointerListTest, AssignmentCrossesTheInlineEdgeBothWays) {
  FormatToken A, B, C;
  FormatToken *const Three[] = {&A, &B, &C};
  struct Step {
    size_t From, Count;
  } Steps[] = {{0, 1}, {0, 3}, {2, 1}, {1, 2}, {0, 0}, {1, 1}};
  for (bool StartOnHeap : {false, true}) {
    PointerList<FormatToken> List;
    if (StartOnHeap)
      List.assign(Three, Three + 3);
    for (const Step &S : Steps) {
      List.assign(Three + S.From, Three + S.From + S.Count);
      EXPECT_EQ(
          std::vector<FormatToken *>(Three + S.From, Three + S.From + S.Count),
          contentsOf(List))
          << StartOnHeap << " " << S.From << "+" << S.Count;
    }
  }
}

} // namespace
