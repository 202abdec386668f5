//===- DeepNestingWorkTest.cpp - Work bounds on deeply nested input ------===//
//
// Small inputs with hundreds of nested brackets of mixed kinds made the
// layout search take seconds. These tests count the work the search does
// instead of timing it.
//
//===----------------------------------------------------------------------===//

#include "Engine/ContinuationIndenter.h"
#include "Passes/Reformat.h"
#include "Style/Format.h"

#include "PassTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

using namespace tresk;
using namespace tresk::format;

namespace {

// Depth brackets of kinds picked by a fixed pseudo-random sequence around
// one name, as in "f(A<{[x]}>)".
std::string mixedNesting(unsigned Depth, uint32_t Seed) {
  static const char *const Pairs[][2] = {{"(", ")"}, {"[", "]"},  {"{", "}"},
                                         {"<", ">"}, {"f(", ")"}, {"A<", ">"}};
  std::string Open, Close;
  for (unsigned I = 0; I != Depth; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    const char *const *Pair = Pairs[(Seed >> 16) % 6];
    Open += Pair[0];
    Close.insert(0, Pair[1]);
  }
  return "int a;\n" + Open + "x" + Close + ";\nint b;\n";
}

std::string withoutWhitespace(const std::string &Text) {
  std::string Result;
  for (char C : Text)
    if (!std::isspace(static_cast<unsigned char>(C)))
      Result += C;
  return Result;
}

TEST(DeepNestingWorkTest, SeenStatesAreToldApartWithoutWalkingTheirScopes) {
  // States that differ only in an outer scope hashed alike, so the seen-set
  // fell back to ordering them, and each comparison walked both scope
  // stacks: millions of entries compared at depth 40, seconds at depth
  // 200. Hashed on all their scopes once they collide, they only meet
  // when equivalent.
  struct Case {
    unsigned Depth;
    uint32_t Seed;
  } Cases[] = {{40, 11}, {50, 12}};
  FormatStyle Style = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Depth);
    std::string Code = mixedNesting(C.Depth, C.Seed);
    ScopeStack::takeEntriesCompared();
    std::string Out = applied(Code, reformat(Style, Code, whole(Code), "x.js"));
    size_t Compared = ScopeStack::takeEntriesCompared();
    // Some thousands per level now; it was millions in all.
    EXPECT_LT(Compared, size_t(2000) * C.Depth);
    EXPECT_EQ(withoutWhitespace(Code), withoutWhitespace(Out));
  }
}

TEST(DeepNestingWorkTest, LineBreaksCopyEachOuterScopeOnce) {
  // A line break sets a flag on every enclosing scope. Each state the
  // search made from one predecessor copied the whole shared chain of
  // scopes for itself: work in proportion to the depth for every state,
  // tens of seconds on 1-2 KB inputs. The flagged chain is now made once
  // per shared entry.
  struct Case {
    unsigned Depth;
    uint32_t Seed;
  } Cases[] = {{40, 11}, {50, 12}};
  FormatStyle Style = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Depth);
    std::string Code = mixedNesting(C.Depth, C.Seed);
    ScopeStack::takeEntriesCopied();
    std::string Out = applied(Code, reformat(Style, Code, whole(Code), "x.js"));
    size_t Copied = ScopeStack::takeEntriesCopied();
    // 32,432 and 24,568 now; 349,044 and 213,267 with a copy per state.
    EXPECT_LT(Copied, size_t(1500) * C.Depth);
    EXPECT_EQ(withoutWhitespace(Code), withoutWhitespace(Out));
  }
}

} // namespace
