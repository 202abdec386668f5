//===- YAMLTestSupport.h - Pieces the YAML tests share ----------*- C++ -*-===//
//
// The handler that collects printed diagnostics, and the row of the tables
// that map a named input to the text it must give (a dump or the messages).
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_STYLE_YAML_YAMLTESTSUPPORT_H
#define TRESK_TESTS_STYLE_YAML_YAMLTESTSUPPORT_H

#include "Foundation/raw_ostream.h"
#include "Style/yaml/SourceMgr.h"

#include <string>

namespace yamltest {

/// A diagnostic handler: appends the printed message to the std::string at
/// Ctx.
inline void collect(const ovra::SMDiagnostic &D, void *Ctx) {
  std::string &S = *static_cast<std::string *>(Ctx);
  ovra::raw_string_ostream OS(S);
  D.print(nullptr, OS, false);
}

struct NamedCase {
  const char *Name;
  std::string Input;
  const char *Expected;
};

} // namespace yamltest

#endif // TRESK_TESTS_STYLE_YAML_YAMLTESTSUPPORT_H
