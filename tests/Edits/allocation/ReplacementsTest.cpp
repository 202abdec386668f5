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

// An add that fails at any allocation leaves a set that is whole: each
// edit beside its own place, sorted, copied and destroyed without a fault,
// and with nothing lost. The adds cover a first edit, one at the end, one in
// a full chunk (a split), a join of two insertions and a merge with an equal
// edit (edits taken out, then put back).
TEST(ReplacementsAllocationTest, AFailedAddLeavesTheSetWhole) {
  const unsigned N = 200;
  Replacements Base;
  for (unsigned I = 0; I != N; ++I)
    ASSERT_FALSE(bool(Base.add(Replacement(Path, 4 * I, 1, textOf(I)))));
  struct Case {
    const char *Name;
    bool FromEmpty;
    Replacement R;
  };
  const Case Cases[] = {
      {"first", true, Replacement(Path, 5, 1, textOf(1))},
      {"at the end", false, Replacement(Path, 4 * N + 8, 2, textOf(2))},
      {"into a full chunk", false, Replacement(Path, 4 * 60 + 2, 1, textOf(3))},
      {"joined insertion", false, Replacement(Path, 4 * 70, 0, "")},
      {"merged", false, Replacement(Path, 4 * 30, 1, textOf(30))},
  };
  for (const Case &C : Cases) {
    Replacements Want = C.FromEmpty ? Replacements() : Base;
    ASSERT_FALSE(bool(Want.add(C.R))) << C.Name;
    bool Added = false;
    for (long Failing = 1; !Added && Failing < 2000; ++Failing) {
      SCOPED_TRACE(std::string(C.Name) + ", failing " +
                   std::to_string(Failing));
      const long LiveBefore = LiveAllocations.load();
      {
        Replacements Set = C.FromEmpty ? Replacements() : Base;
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

} // namespace
