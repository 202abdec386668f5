// An edit set as (offset, length, text) triples, for comparisons in tests.
#ifndef TRESK_TESTS_EDITS_EDITLIST_H
#define TRESK_TESTS_EDITS_EDITLIST_H

#include "Edits/Replacement.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace editlist {

using Edit = std::tuple<unsigned, unsigned, std::string>;

/// The set's (or list's) edits in order. The place the order keeps beside
/// each edit (what walks and searches read) must be the edit's own, after
/// any adds, joins, splits and copies.
template <typename SetT> std::vector<Edit> edits(const SetT &Set) {
  std::vector<Edit> Result;
  for (auto I = Set.begin(), E = Set.end(); I != E; ++I) {
    EXPECT_EQ(I->getOffset(), I.offset()) << I->toString();
    EXPECT_EQ(I->getLength(), I.length()) << I->toString();
    Result.emplace_back(I->getOffset(), I->getLength(),
                        I->getReplacementText().str());
  }
  return Result;
}

} // namespace editlist

#endif
