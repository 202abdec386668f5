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
#include <utility>
#include <vector>

// The whole text formatted in one go.
inline std::string
formatWhole(const std::string &Code, const tresk::format::FormatStyle &Style,
            tresk::format::FormattingAttemptStatus *Status = nullptr) {
  return applied(Code, tresk::format::reformat(Style, Code, whole(Code),
                                               "test.cpp", Status));
}

// Strings, not pointers: inputs may hold NUL bytes. A table may list the
// style first or last.
struct GoldenCase {
  GoldenCase(std::string Name, tresk::format::FormatStyle Style,
             std::string Input, std::string Expected)
      : Name(std::move(Name)), Style(std::move(Style)), Input(std::move(Input)),
        Expected(std::move(Expected)) {}
  GoldenCase(std::string Name, std::string Input, std::string Expected,
             tresk::format::FormatStyle Style)
      : GoldenCase(std::move(Name), std::move(Style), std::move(Input),
                   std::move(Expected)) {}

  std::string Name;
  tresk::format::FormatStyle Style;
  std::string Input;
  std::string Expected;
};

// How a table's texts go through the pipeline.
using GoldenFormat = std::string (*)(const std::string &Code,
                                     const tresk::format::FormatStyle &Style);

inline void checkGolden(const std::vector<GoldenCase> &Cases,
                        GoldenFormat Format =
                            [](const std::string &Code,
                               const tresk::format::FormatStyle &Style) {
                              return formatWhole(Code, Style);
                            }) {
  for (const GoldenCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Expected, Format(C.Input, C.Style));
    EXPECT_EQ(C.Expected, Format(C.Expected, C.Style));
  }
}

#endif
