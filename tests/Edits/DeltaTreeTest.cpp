// The delta tree against a plain ordered map under seeded random updates.

#include "Edits/DeltaTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace tresk;

namespace {

// Checks every key, its neighbours and the extremes against the model.
void expectMatchesModel(const DeltaTree &Tree,
                        const std::map<unsigned, int> &Model) {
  // Prefix[I] is the sum of the first I entries of the model.
  std::vector<unsigned> Keys;
  std::vector<int> Prefix(1, 0);
  for (auto &E : Model) {
    Keys.push_back(E.first);
    Prefix.push_back(Prefix.back() + E.second);
  }
  auto Expected = [&](unsigned Key) {
    return Prefix[std::lower_bound(Keys.begin(), Keys.end(), Key) -
                  Keys.begin()];
  };
  std::vector<unsigned> Probes = {0u, 1u, 0xFFFFFFFFu};
  for (unsigned K : Keys) {
    Probes.push_back(K);
    Probes.push_back(K + 1);
    if (K)
      Probes.push_back(K - 1);
  }
  for (unsigned Key : Probes)
    ASSERT_EQ(Expected(Key), Tree.getDeltaAt(Key)) << "key " << Key;
}

TEST(DeltaTreeTest, EmptyAndSingleEntry) {
  DeltaTree Tree;
  EXPECT_EQ(0, Tree.getDeltaAt(0));
  EXPECT_EQ(0, Tree.getDeltaAt(100));
  Tree.AddDelta(11, 5);
  EXPECT_EQ(0, Tree.getDeltaAt(11)); // strictly smaller keys only
  EXPECT_EQ(5, Tree.getDeltaAt(12));
  // Deltas at one key add up, and an entry that sums to 0 stays harmless.
  Tree.AddDelta(11, -5);
  EXPECT_EQ(0, Tree.getDeltaAt(12));
  Tree.AddDelta(11, 3);
  EXPECT_EQ(3, Tree.getDeltaAt(12));
}

// Enough keys for three levels of nodes, inserted in three orders, with
// repeated keys and deltas that cancel. Each order drives splits through
// other paths: ascending fills the right edge, descending the left, random
// the middle of full interior nodes.
TEST(DeltaTreeTest, MatchesModelUnderManyInsertionOrders) {
  const unsigned NumKeys = 4000;
  for (int Order = 0; Order != 3; ++Order) {
    SCOPED_TRACE(Order);
    std::mt19937 Rng(301 + Order);
    std::vector<unsigned> Keys;
    for (unsigned I = 0; I != NumKeys; ++I)
      Keys.push_back(2 * I + 1);
    if (Order == 1)
      std::reverse(Keys.begin(), Keys.end());
    if (Order == 2)
      std::shuffle(Keys.begin(), Keys.end(), Rng);

    DeltaTree Tree;
    std::map<unsigned, int> Model;
    std::uniform_int_distribution<int> DeltaDist(-20, 20);
    for (size_t I = 0; I != Keys.size(); ++I) {
      int D = DeltaDist(Rng);
      Tree.AddDelta(Keys[I], D);
      Model[Keys[I]] += D;
      // Now and then revisit an earlier key, sometimes cancelling it.
      if (I % 7 == 3) {
        unsigned Old = Keys[Rng() % (I + 1)];
        int Back = (I % 14 == 3) ? -Model[Old] : DeltaDist(Rng);
        Tree.AddDelta(Old, Back);
        Model[Old] += Back;
      }
      if (I % 997 == 0)
        expectMatchesModel(Tree, Model);
    }
    expectMatchesModel(Tree, Model);
  }
}

} // namespace
