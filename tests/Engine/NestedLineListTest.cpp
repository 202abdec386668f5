// The lines nested in a token, kept behind one pointer per node: copies are
// deep and independent, a list made but left empty reads (and copies) as
// empty, moving hands the list over and leaves the source empty, and the
// list keeps its address while its node moves, since the parser fills it
// through a pointer while the line that holds the node grows.

#include "Engine/FormatToken.h"
#include "Engine/UnwrappedLineParser.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

UnwrappedLine lineOf(FormatToken *Tok, unsigned Level) {
  UnwrappedLine Line;
  Line.Level = Level;
  Line.Tokens.emplace_back(Tok);
  return Line;
}

TEST(NestedLineListTest, CopiesAreDeepAndIndependent) {
  FormatToken A, B, C;
  UnwrappedLineNode Node(&A);
  Node.ChildLines.push_back(lineOf(&B, 1));
  // A grandchild, so that the copy has to reach two levels down.
  Node.ChildLines[0].Tokens[0].ChildLines.push_back(lineOf(&C, 2));

  UnwrappedLineNode Copy = Node;
  ASSERT_EQ(1u, Copy.ChildLines.size());
  ASSERT_EQ(1u, Copy.ChildLines[0].Tokens[0].ChildLines.size());
  EXPECT_EQ(&C, Copy.ChildLines[0].Tokens[0].ChildLines[0].Tokens[0].Tok);
  EXPECT_NE(&Node.ChildLines[0], &Copy.ChildLines[0]);

  Node.ChildLines[0].Level = 7;
  Node.ChildLines[0].Tokens[0].ChildLines.clear();
  EXPECT_EQ(1u, Copy.ChildLines[0].Level);
  EXPECT_EQ(1u, Copy.ChildLines[0].Tokens[0].ChildLines.size());

  // Assigning over a list that holds lines, from an empty one and back.
  UnwrappedLineNode Empty(&B);
  Copy = Empty;
  EXPECT_TRUE(Copy.ChildLines.empty());
  Copy = Node;
  ASSERT_EQ(1u, Copy.ChildLines.size());
  EXPECT_EQ(7u, Copy.ChildLines[0].Level);
  Copy = Copy;
  EXPECT_EQ(1u, Copy.ChildLines.size());
}

TEST(NestedLineListTest, MadeButUnfilledReadsAsEmpty) {
  FormatToken A;
  UnwrappedLineNode Node(&A);
  EXPECT_TRUE(Node.ChildLines.empty());
  EXPECT_EQ(Node.ChildLines.begin(), Node.ChildLines.end());
  Node.ChildLines.lines(); // as a nested block with no lines leaves it
  EXPECT_TRUE(Node.ChildLines.empty());
  EXPECT_EQ(0u, Node.ChildLines.size());
  UnwrappedLineNode Copy = Node;
  EXPECT_TRUE(Copy.ChildLines.empty());
  unsigned Seen = 0;
  for (const UnwrappedLine &L : Copy.ChildLines)
    Seen += L.Level + 1;
  EXPECT_EQ(0u, Seen);
}

TEST(NestedLineListTest, MovingHandsTheListOverAndKeepsItsAddress) {
  FormatToken A, B;
  std::vector<UnwrappedLineNode> Tokens;
  Tokens.emplace_back(&A);
  ovra::SmallVectorImpl<UnwrappedLine> *Target =
      &Tokens.back().ChildLines.lines();
  // The line grows (its nodes move) while the nested lines are filled.
  for (int I = 0; I < 100; ++I)
    Tokens.emplace_back(&B);
  Target->push_back(lineOf(&B, 1));
  Target->push_back(lineOf(&B, 2));
  ASSERT_EQ(2u, Tokens[0].ChildLines.size());
  EXPECT_EQ(2u, Tokens[0].ChildLines[1].Level);

  UnwrappedLineNode Moved = std::move(Tokens[0]);
  EXPECT_TRUE(Tokens[0].ChildLines.empty());
  ASSERT_EQ(2u, Moved.ChildLines.size());
  EXPECT_EQ(Target, &Moved.ChildLines.lines());

  // Move-assigning drops the target's own lines.
  Tokens[1].ChildLines.push_back(lineOf(&A, 5));
  Tokens[1] = std::move(Moved);
  ASSERT_EQ(2u, Tokens[1].ChildLines.size());
  EXPECT_EQ(1u, Tokens[1].ChildLines[0].Level);
  EXPECT_TRUE(Moved.ChildLines.empty());
}

} // namespace
