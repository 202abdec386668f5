// The rope against a plain std::string under seeded random edits, plus the
// leaf split, chunk packing and piece sharing rules.

#include "Edits/RewriteRope.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace tresk;

namespace {

std::string ropeText(const RewriteRope &Rope) {
  std::string Text;
  for (auto I = Rope.begin(); !I.atEnd(); I.MoveToNextPiece())
    Text += I.getPieceStrRef().str();
  return Text;
}

std::string ropeTextByChars(const RewriteRope &Rope) {
  std::string Text;
  for (auto I = Rope.begin(), E = Rope.end(); I != E; ++I)
    Text += *I;
  return Text;
}

void insertText(RewriteRope &Rope, unsigned Offset, const std::string &S) {
  Rope.insert(Offset, S.data(), S.data() + S.size());
}

TEST(RewriteRopeTest, EmptyRopeHasNoPieces) {
  RewriteRope Rope;
  EXPECT_TRUE(Rope.begin().atEnd());
  EXPECT_EQ(0u, Rope.size());
  insertText(Rope, 0, "x");
  EXPECT_EQ("x", ropeText(Rope));
}

// Seventeen one-byte pieces appended: the seventeenth splits the full leaf
// 8/8, lands in the new leaf and gives the tree a two-child root.
TEST(RewriteRopeTest, SeventeenthPieceSplitsTheLeaf) {
  RewriteRope Rope;
  std::string Expected;
  for (int I = 0; I != 17; ++I) {
    std::string Byte(1, char('a' + I));
    insertText(Rope, Rope.size(), Byte);
    Expected += Byte;
    EXPECT_EQ(I < 16 ? 0u : 1u, Rope.getTree().getHeight()) << I;
  }
  EXPECT_EQ(Expected, ropeText(Rope));
  EXPECT_EQ(Expected, ropeTextByChars(Rope));
  unsigned Pieces = 0;
  for (auto I = Rope.begin(); !I.atEnd(); I.MoveToNextPiece())
    ++Pieces;
  EXPECT_EQ(17u, Pieces);
}

TEST(RewriteRopeTest, SmallStringsShareAChunkLargeOnesGetTheirOwn) {
  RewriteRope Rope;
  std::string A = "abc", B = "defg";
  RopePiece PA = Rope.MakeRopeString(A.data(), A.data() + A.size());
  RopePiece PB = Rope.MakeRopeString(B.data(), B.data() + B.size());
  EXPECT_EQ(PA.StrData, PB.StrData);
  EXPECT_EQ("abc", PA.str());
  EXPECT_EQ("defg", PB.str());
  EXPECT_EQ(7u, Rope.getAllocOffset());

  const RopeRefCountString *Chunk = Rope.getAllocChunk();
  std::string Big(5000, 'z');
  RopePiece PBig = Rope.MakeRopeString(Big.data(), Big.data() + Big.size());
  EXPECT_NE(Chunk, PBig.StrData);
  EXPECT_EQ(Chunk, Rope.getAllocChunk());
  EXPECT_EQ(7u, Rope.getAllocOffset());
  EXPECT_EQ(Big, PBig.str().str());

  // A string that no longer fits opens a new chunk.
  std::string Fill(RewriteRope::AllocChunkSize - 7 + 1, 'f');
  RopePiece PFill = Rope.MakeRopeString(Fill.data(), Fill.data() + Fill.size());
  EXPECT_NE(Chunk, Rope.getAllocChunk());
  EXPECT_EQ(Fill.size(), Rope.getAllocOffset());
  // The old chunk lives on while its pieces do.
  EXPECT_EQ("abc", PA.str());
}

TEST(RewriteRopeTest, PiecesOutliveTheRope) {
  RopePiece Kept;
  {
    RewriteRope Rope;
    insertText(Rope, 0, "hello world");
    Rope.erase(5, 1); // cuts the piece in two over the same string
    Kept = Rope.begin().piece();
    EXPECT_EQ("helloworld", ropeText(Rope));
  }
  EXPECT_EQ("hello", Kept.str());
  EXPECT_EQ(1u, Kept.StrData->RefCount);
}

// Seeded random inserts and erasures, many of them tiny, so the trees grow
// several levels, leaves and interior nodes split, whole children are
// erased and emptied leaves are skipped by iteration.
TEST(RewriteRopeTest, MatchesStringUnderRandomEdits) {
  for (unsigned Seed = 1; Seed != 6; ++Seed) {
    SCOPED_TRACE(Seed);
    std::mt19937 Rng(Seed);
    RewriteRope Rope;
    std::string Model;
    auto Rand = [&](unsigned N) { return N ? unsigned(Rng() % N) : 0u; };
    for (unsigned Step = 0; Step != 6000; ++Step) {
      unsigned Kind = Rand(10);
      if (Kind < 6 || Model.empty()) {
        unsigned Offset = Rand(unsigned(Model.size()) + 1);
        // Mostly short texts, sometimes longer than a chunk.
        unsigned Len = Rand(20) == 0 ? 4100 + Rand(200) : 1 + Rand(6);
        std::string S;
        for (unsigned I = 0; I != Len; ++I)
          S += char('a' + Rand(26));
        insertText(Rope, Offset, S);
        Model.insert(Offset, S);
      } else if (Kind < 9) {
        unsigned Offset = Rand(unsigned(Model.size()));
        unsigned Len = 1 + Rand(Rand(4) == 0 ? 400 : 8);
        Len = std::min<unsigned>(Len, unsigned(Model.size()) - Offset);
        Rope.erase(Offset, Len);
        Model.erase(Offset, Len);
      } else if (Rand(50) == 0) {
        // Erase nearly everything, then everything: whole subtrees go.
        if (Rand(2)) {
          Rope.erase(1, unsigned(Model.size()) - 1);
          Model.erase(1);
        } else {
          Rope.erase(0, unsigned(Model.size()));
          Model.clear();
        }
      }
      ASSERT_EQ(Model.size(), Rope.size()) << "step " << Step;
      if (Step % 250 == 0) {
        ASSERT_EQ(Model, ropeText(Rope)) << "step " << Step;
      }
    }
    EXPECT_EQ(Model, ropeText(Rope));
    EXPECT_EQ(Model, ropeTextByChars(Rope));
  }
}

TEST(RewriteRopeTest, DeepTreeErasedWholeTakesNewText) {
  RewriteRope Rope;
  std::string Model;
  for (unsigned I = 0; I != 3000; ++I) {
    std::string Byte(1, char('a' + I % 26));
    insertText(Rope, I / 2, Byte); // into the middle: no two adjacent merge
    Model.insert(I / 2, Byte);
  }
  ASSERT_GE(Rope.getTree().getHeight(), 2u);
  ASSERT_EQ(Model, ropeText(Rope));
  Rope.erase(0, Rope.size());
  EXPECT_EQ(0u, Rope.size());
  EXPECT_TRUE(Rope.begin().atEnd());
  insertText(Rope, 0, "again");
  insertText(Rope, 5, "!");
  insertText(Rope, 0, ">");
  EXPECT_EQ(">again!", ropeText(Rope));
  Rope.clear();
  EXPECT_EQ(0u, Rope.getTree().getHeight());
  EXPECT_EQ("", ropeText(Rope));
}

TEST(RewriteRopeTest, OutOfRangeEditsAreClamped) {
  RewriteRope Rope;
  insertText(Rope, 0, "abc");
  insertText(Rope, 10, "d"); // past the end: appended
  Rope.erase(2, 100);        // to the end only
  Rope.erase(7, 1);          // nothing there
  EXPECT_EQ("ab", ropeText(Rope));
}

} // namespace
