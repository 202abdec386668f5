// Tests of the version text.
#include "Basic/Version.h"

#include <gtest/gtest.h>

using namespace tresk;

namespace {

TEST(VersionText, ToolLine) {
  EXPECT_EQ("tags/RELEASE_600/final", getTreskRepositoryPath());
  EXPECT_EQ("(tags/RELEASE_600/final)", getTreskFullRepositoryVersion());
  EXPECT_EQ("tresk-format version 6.0.0 (tags/RELEASE_600/final)",
            getTreskToolFullVersion("tresk-format"));
  EXPECT_EQ(" version 6.0.0 (tags/RELEASE_600/final)",
            getTreskToolFullVersion(""));
  EXPECT_EQ("t version 6.0.0 ", detail::toolFullVersion("t", ""));
}

TEST(VersionText, RepositoryPathFromKeyword) {
  const std::pair<const char *, const char *> Cases[] = {
      {"$URL: https://h/zmo/tags/RELEASE_600/final/lib/Basic/Version.cpp $",
       "tags/RELEASE_600/final"},
      // Without "zmo/" everything from offset 4 stays.
      {"$URL: https://h/trunk/lib/Basic/Version.cpp $", ": https://h/trunk"},
      // Without "/lib/Basic" the text runs to the end before the cuts.
      {"$URL: https://h/zmo/branches/x $", "branches/x $"},
      {"$URL: https://h/zmo/a/src/tools/tresk/lib/Basic/V.cpp $", "a"},
      // The marker before offset 4 leaves nothing.
      {"/lib/Basic", ""},
      {"$UR", ""},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.second, detail::repositoryPathFromKeyword(C.first)) << C.first;
}

} // namespace
