//===- GoldenTestSupport.h - Golden tables through the pipeline -*- C++ -*-===//
//
// A golden case names a style, an input and the exact output the whole
// pipeline gives; formatting that output again must leave it as it is.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_PASSES_GOLDENTESTSUPPORT_H
#define TRESK_TESTS_PASSES_GOLDENTESTSUPPORT_H

#include "Passes/Reformat.h"

#include "PassTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The whole text formatted in one go.
inline std::string
formatWhole(const std::string &Code, const tresk::format::FormatStyle &Style,
            tresk::format::FormattingAttemptStatus *Status = nullptr) {
  return applied(Code, tresk::format::reformat(Style, Code, whole(Code),
                                               "test.cpp", Status));
}

struct GoldenCase {
  const char *Name;
  tresk::format::FormatStyle Style;
  const char *Input;
  const char *Expected;
};

inline void checkGolden(const std::vector<GoldenCase> &Cases) {
  for (const GoldenCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Expected, formatWhole(C.Input, C.Style));
    EXPECT_EQ(C.Expected, formatWhole(C.Expected, C.Style));
  }
}

#endif
