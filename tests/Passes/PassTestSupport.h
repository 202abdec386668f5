//===- PassTestSupport.h - Shared pieces of the pass tests -----*- C++ -*-===//
//
// Applying a pass's replacements to its input, and the range over a whole
// text.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_PASSES_PASSTESTSUPPORT_H
#define TRESK_TESTS_PASSES_PASSTESTSUPPORT_H

#include "Edits/Replacement.h"
#include "Foundation/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The text after the replacements; a failure to apply fails the test.
inline std::string applied(const std::string &Code,
                           const tresk::tooling::Replacements &Replaces) {
  auto Result = tresk::tooling::applyAllReplacements(Code, Replaces);
  if (!Result) {
    ADD_FAILURE() << ovra::toString(Result.takeError());
    return "<apply failed>";
  }
  return *Result;
}

inline std::vector<tresk::tooling::Range> whole(const std::string &Code) {
  return {tresk::tooling::Range(0, unsigned(Code.size()))};
}

#endif
