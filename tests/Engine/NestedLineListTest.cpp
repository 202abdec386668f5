// The lines nested in a token, kept behind one pointer per node and owned
// by the line that holds the node: copies of a line are deep and
// independent, a list made but left empty reads (and copies) as empty,
// moving a line hands its lists over, and a list keeps its address while
// the token list that refers to it grows, since the parser fills it through
// a pointer while the line grows.

#include "Engine/FormatToken.h"
#include "Engine/UnwrappedLineParser.h"
#include "LineDump.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using linedump::lineOf;

TEST(NestedLineListTest, CopiesAreDeepAndIndependent) {
  FormatToken A, B, C;
  UnwrappedLine Line = lineOf(&A, 0);
  Line.childLinesOf(Line.Tokens[0]).push_back(lineOf(&B, 1));
  // A grandchild, so that the copy has to reach two levels down.
  UnwrappedLine &Child = Line.Tokens[0].ChildLines[0];
  Child.childLinesOf(Child.Tokens[0]).push_back(lineOf(&C, 2));

  UnwrappedLine Copy = Line;
  ASSERT_EQ(1u, Copy.Tokens[0].ChildLines.size());
  const UnwrappedLine &CopiedChild = Copy.Tokens[0].ChildLines[0];
  ASSERT_EQ(1u, CopiedChild.Tokens[0].ChildLines.size());
  EXPECT_EQ(&C, CopiedChild.Tokens[0].ChildLines[0].Tokens[0].Tok);
  EXPECT_NE(&Child, &CopiedChild);

  Child.Level = 7;
  Child.Tokens.clear();
  EXPECT_EQ(1u, CopiedChild.Level);
  EXPECT_EQ(1u, CopiedChild.Tokens[0].ChildLines.size());

  // Assigning over a line that holds nested lines, from one without and
  // back.
  UnwrappedLine Plain = lineOf(&B, 3);
  Copy = Plain;
  EXPECT_TRUE(Copy.Tokens[0].ChildLines.empty());
  EXPECT_FALSE(Copy.holdsNestedLists());
  Copy = Line;
  ASSERT_EQ(1u, Copy.Tokens[0].ChildLines.size());
  EXPECT_EQ(7u, Copy.Tokens[0].ChildLines[0].Level);
  const UnwrappedLine &Self = Copy;
  Copy = Self;
  EXPECT_EQ(1u, Copy.Tokens[0].ChildLines.size());
}

TEST(NestedLineListTest, MadeButUnfilledReadsAsEmpty) {
  FormatToken A;
  UnwrappedLine Line = lineOf(&A, 0);
  const NestedLineList &Children = Line.Tokens[0].ChildLines;
  EXPECT_TRUE(Children.empty());
  EXPECT_EQ(Children.begin(), Children.end());
  Line.childLinesOf(Line.Tokens[0]); // as a nested block with no lines
  EXPECT_TRUE(Children.empty());
  EXPECT_EQ(0u, Children.size());
  // A copy refers to no list at all for it.
  UnwrappedLine Copy = Line;
  EXPECT_TRUE(Copy.Tokens[0].ChildLines.empty());
  EXPECT_FALSE(Copy.holdsNestedLists());
  unsigned Seen = 0;
  for (const UnwrappedLine &L : Copy.Tokens[0].ChildLines)
    Seen += L.Level + 1;
  EXPECT_EQ(0u, Seen);
}

TEST(NestedLineListTest, MovingHandsTheListsOverAndKeepsTheirAddress) {
  FormatToken A, B;
  UnwrappedLine Line = lineOf(&A, 0);
  ovra::SmallVectorImpl<UnwrappedLine> *Target =
      &Line.childLinesOf(Line.Tokens.back());
  // The line grows (its nodes move) while the nested lines are filled.
  for (int I = 0; I < 100; ++I)
    Line.Tokens.emplace_back(&B);
  Target->push_back(lineOf(&B, 1));
  Target->push_back(lineOf(&B, 2));
  ASSERT_EQ(2u, Line.Tokens[0].ChildLines.size());
  EXPECT_EQ(2u, Line.Tokens[0].ChildLines[1].Level);
  // A second nested block on the same token adds to the same list.
  EXPECT_EQ(Target, &Line.childLinesOf(Line.Tokens[0]));

  UnwrappedLine Moved = std::move(Line);
  EXPECT_FALSE(Line.holdsNestedLists());
  ASSERT_EQ(2u, Moved.Tokens[0].ChildLines.size());
  EXPECT_EQ(Target, &Moved.childLinesOf(Moved.Tokens[0]));

  // Move-assigning frees the target's own lists and takes the source's.
  UnwrappedLine Other = lineOf(&B, 4);
  Other.childLinesOf(Other.Tokens[0]).push_back(lineOf(&A, 5));
  Other = std::move(Moved);
  ASSERT_EQ(2u, Other.Tokens[0].ChildLines.size());
  EXPECT_EQ(1u, Other.Tokens[0].ChildLines[0].Level);
  EXPECT_FALSE(Moved.holdsNestedLists());
}

// A pooled line may view nodes that other lines view too: nothing done to
// the view may write them, and whatever grows or copies it gets a list of
// its own.
TEST(UnwrappedLineTokensTest, AViewIsNeverWrittenThrough) {
  FormatToken A, B, C;
  UnwrappedLineNode Kept[2] = {UnwrappedLineNode(&A), UnwrappedLineNode(&B)};
  auto ViewOfKept = [&] {
    UnwrappedLineTokens View;
    View.borrow(Kept, 2);
    return View;
  };
  auto ExpectKeptIntact = [&](const char *After) {
    EXPECT_EQ(&A, Kept[0].Tok) << After;
    EXPECT_EQ(&B, Kept[1].Tok) << After;
  };

  UnwrappedLineTokens View = ViewOfKept();
  ASSERT_TRUE(View.isView());
  EXPECT_EQ(Kept, View.data());
  // The parser appends in place only while a list has room of its own.
  EXPECT_TRUE(View.full());

  UnwrappedLineTokens Copy = View;
  EXPECT_FALSE(Copy.isView());
  EXPECT_NE(Kept, Copy.data());
  Copy[1].Tok = &C;
  ExpectKeptIntact("writing a copy");

  View.push_back(UnwrappedLineNode(&C));
  EXPECT_FALSE(View.isView());
  ASSERT_EQ(3u, View.size());
  EXPECT_EQ(&A, View[0].Tok);
  EXPECT_EQ(&C, View[2].Tok);
  ExpectKeptIntact("appending");

  View = ViewOfKept();
  const UnwrappedLineNode One[1] = {UnwrappedLineNode(&C)};
  View.assign(One, One + 1);
  EXPECT_FALSE(View.isView());
  EXPECT_EQ(&C, View.front().Tok);
  ExpectKeptIntact("assigning fewer nodes");

  View = ViewOfKept();
  View.reserve(1);
  EXPECT_FALSE(View.isView());
  EXPECT_EQ(2u, View.size());

  View = ViewOfKept();
  View.clear();
  EXPECT_TRUE(View.empty());
  EXPECT_EQ(nullptr, View.data());
  View.emplace_back(&C);
  ExpectKeptIntact("clearing, then appending");
}

// As with a vector, a list may be given one of its own nodes to append,
// also when that makes it grow, and a view one of the nodes it views.
TEST(UnwrappedLineTokensTest, AppendingOwnNodeSurvivesGrowth) {
  FormatToken A, B;
  UnwrappedLineTokens List;
  List.emplace_back(&A);
  List.emplace_back(&B);
  ASSERT_TRUE(List.full());
  List.push_back(List.front());
  ASSERT_EQ(3u, List.size());
  EXPECT_EQ(&A, List[2].Tok);
  EXPECT_EQ(&B, List[1].Tok);

  UnwrappedLineNode Kept[1] = {UnwrappedLineNode(&B)};
  UnwrappedLineTokens View;
  View.borrow(Kept, 1);
  View.push_back(View.back());
  ASSERT_EQ(2u, View.size());
  EXPECT_EQ(&B, View[0].Tok);
  EXPECT_EQ(&B, View[1].Tok);
}

} // namespace
