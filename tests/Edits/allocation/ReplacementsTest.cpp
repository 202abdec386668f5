// An edit set that runs out of memory while it copies itself or takes an
// edit frees all it made for that and stays whole, each edit beside its own
// place in the order. The global operator new of this binary counts what is
// live and can be made to fail on the N-th call from now.

#include "Edits/Replacement.h"

#include "../EditList.h"
#include "TestSupport/CountingNew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

using testsupport::BytesRequested;
using testsupport::CallsUntilFailure;
using testsupport::LiveAllocations;

using namespace tresk;
using namespace tresk::tooling;

namespace {

using editlist::Edit;
using editlist::edits;

// Long strings, so that every edit holds memory of its own.
const std::string Path = "a/path/longer/than/a/short/string.cc";
std::string textOf(unsigned I) { return std::string(40, char('a' + I % 26)); }

// A copy that fails at any allocation leaves nothing behind.
TEST(ReplacementsAllocationTest, AFailedCopyFreesWhatItMade) {
  for (unsigned N : {1u, 5u, 300u}) {
    Replacements Set;
    for (unsigned I = 0; I != N; ++I)
      ASSERT_FALSE(bool(Set.add(Replacement(Path, 3 * I, 1, textOf(I)))));
    const std::vector<Edit> Expected = edits(Set);
    bool Copied = false;
    for (long Failing = 1; !Copied && Failing < 2000; ++Failing) {
      SCOPED_TRACE(std::to_string(N) + " edits, failing " +
                   std::to_string(Failing));
      const long LiveBefore = LiveAllocations.load();
      CallsUntilFailure = Failing;
      try {
        Replacements Copy(Set);
        CallsUntilFailure = 0;
        Copied = true;
        EXPECT_EQ(Expected, edits(Copy));
      } catch (const std::bad_alloc &) {
        CallsUntilFailure = 0;
      }
      EXPECT_EQ(LiveBefore, LiveAllocations.load());
    }
    EXPECT_TRUE(Copied);
    EXPECT_EQ(Expected, edits(Set));
  }
}

// An add that fails at any allocation leaves the set as it was: each edit
// beside its own place, sorted, copied and destroyed without a fault, and
// with nothing lost. The adds cover a first edit, one at the end, one in a
// full chunk (a split), a join of two insertions, a merge with an equal edit
// and merges with runs of edits, one across a chunk's end (edits taken out,
// then others put in their place).
TEST(ReplacementsAllocationTest, AFailedAddLeavesTheSetWhole) {
  const unsigned N = 200;
  Replacements Base;
  for (unsigned I = 0; I != N; ++I)
    ASSERT_FALSE(bool(Base.add(Replacement(Path, 4 * I, 1, textOf(I)))));
  // Deletions: a deletion over several of them merges with them all.
  Replacements Deletions;
  for (unsigned I = 0; I != N; ++I)
    ASSERT_FALSE(bool(Deletions.add(Replacement(Path, 4 * I, 1, ""))));
  const Replacements Empty;
  Replacements Insertion;
  ASSERT_FALSE(bool(Insertion.add(Replacement(Path, 5, 0, textOf(5)))));
  struct Case {
    const char *Name;
    const Replacements &From;
    Replacement R;
  };
  const Case Cases[] = {
      {"first", Empty, Replacement(Path, 5, 1, textOf(1))},
      {"at the end", Base, Replacement(Path, 4 * N + 8, 2, textOf(2))},
      {"into a full chunk", Base, Replacement(Path, 4 * 60 + 2, 1, textOf(3))},
      {"joined insertion", Base, Replacement(Path, 4 * 70, 0, "")},
      {"joined with the only insertion", Insertion,
       Replacement(Path, 5, 0, textOf(5))},
      {"merged", Base, Replacement(Path, 4 * 30, 1, textOf(30))},
      {"merged with a run", Deletions, Replacement(Path, 4 * 40, 9, "")},
      {"merged with a run across chunks", Deletions,
       Replacement(Path, 4 * 120, 4 * 20 + 1, "")},
  };
  for (const Case &C : Cases) {
    Replacements Want = C.From;
    ASSERT_FALSE(bool(Want.add(C.R))) << C.Name;
    bool Added = false;
    const std::vector<Edit> Before = edits(C.From);
    for (long Failing = 1; !Added && Failing < 2000; ++Failing) {
      SCOPED_TRACE(std::string(C.Name) + ", failing " +
                   std::to_string(Failing));
      const long LiveBefore = LiveAllocations.load();
      {
        Replacements Set = C.From;
        CallsUntilFailure = Failing;
        try {
          ovra::Error Err = Set.add(C.R);
          CallsUntilFailure = 0;
          EXPECT_FALSE(bool(Err));
          ovra::consumeError(std::move(Err));
          Added = true;
          EXPECT_EQ(edits(Want), edits(Set));
        } catch (const std::bad_alloc &) {
          CallsUntilFailure = 0;
          const std::vector<Edit> Kept = edits(Set);
          EXPECT_EQ(Before, Kept);
          EXPECT_TRUE(std::is_sorted(Set.begin(), Set.end()));
          Replacements Copy(Set);
          EXPECT_EQ(Kept, edits(Copy));
        }
      }
      EXPECT_EQ(LiveBefore, LiveAllocations.load());
    }
    EXPECT_TRUE(Added) << C.Name;
  }
}

// A list that runs out of memory while it puts edits in the place of a run
// of its edits keeps the run and takes out the edits already put in: the
// new edits go in full chunks (splits, also two in one replace) and across
// chunk ends, more or fewer of them than the run, at the list's start and
// end.
TEST(ReplacementsAllocationTest, AFailedReplaceLeavesTheListAsItWas) {
  const unsigned N = 300;
  ReplacementList Base;
  for (unsigned I = 0; I != N; ++I)
    Base.insert(Replacement(Path, 4 * I, 1, textOf(I)));
  const std::vector<Edit> Before = edits(Base);
  struct Case {
    const char *Name;
    unsigned First, RunSize, NewEdits;
  };
  const Case Cases[] = {
      {"more than the run, in a full chunk", 60, 1, 5},
      {"fewer than the run, across a chunk end", 120, 20, 2},
      {"more than the run, across a chunk end", 126, 3, 9},
      {"enough to split a chunk twice", 128, 1, 100},
      {"at the start", 0, 3, 4},
      {"at the end", N - 3, 3, 6},
      {"none", 100, 5, 0},
  };
  for (const Case &C : Cases) {
    // The new edits fill the run's text, one byte each.
    ReplacementList With;
    std::vector<Edit> Want(Before.begin(), Before.begin() + C.First);
    for (unsigned K = 0; K != C.NewEdits; ++K) {
      With.insert(Replacement(Path, 4 * C.First + K, 1, textOf(K)));
      Want.emplace_back(4 * C.First + K, 1, textOf(K));
    }
    Want.insert(Want.end(), Before.begin() + C.First + C.RunSize, Before.end());
    bool Replaced = false;
    for (long Failing = 1; !Replaced && Failing < 2000; ++Failing) {
      SCOPED_TRACE(std::string(C.Name) + ", failing " +
                   std::to_string(Failing));
      const long LiveBefore = LiveAllocations.load();
      {
        ReplacementList List(Base);
        const auto First = std::next(List.begin(), C.First);
        const auto Last = std::next(First, C.RunSize);
        CallsUntilFailure = Failing;
        try {
          List.replace(First, Last, With);
          CallsUntilFailure = 0;
          Replaced = true;
          EXPECT_EQ(Want, edits(List));
        } catch (const std::bad_alloc &) {
          CallsUntilFailure = 0;
          EXPECT_EQ(Before, edits(List));
          ReplacementList Copy(List);
          EXPECT_EQ(Before, edits(Copy));
        }
      }
      EXPECT_EQ(LiveBefore, LiveAllocations.load());
    }
    EXPECT_TRUE(Replaced) << C.Name;
  }
}

// Merges that take out more edits than they put in leave free slots behind.
// Their room grows by doubling, so a merge late in a long series allocates
// about what one early in it did, not a copy of every free slot so far.
TEST(ReplacementsAllocationTest, MergesCostTheSameLateAsEarly) {
  const unsigned Pairs = 16384, Measured = 1024;
  Replacements Set;
  for (unsigned I = 0; I != 2 * Pairs; ++I)
    ASSERT_FALSE(bool(Set.add(Replacement(Path, 4 * I, 1, ""))));
  // Each deletion covers two of them and becomes one edit.
  auto mergePairs = [&](unsigned From, unsigned To) {
    const unsigned long long Before = BytesRequested.load();
    for (unsigned P = From; P != To; ++P) {
      ovra::Error Err = Set.add(Replacement(Path, 8 * P, 6, ""));
      EXPECT_FALSE(bool(Err));
      ovra::consumeError(std::move(Err));
    }
    return BytesRequested.load() - Before;
  };
  const unsigned long long Early = mergePairs(0, Measured);
  mergePairs(Measured, Pairs - Measured);
  const unsigned long long Late = mergePairs(Pairs - Measured, Pairs);
  EXPECT_EQ(Pairs, Set.size());
  EXPECT_LT(Late, 2 * Early);
}

} // namespace
