//===- HeaderSearchFixture.h - Header search over in-memory trees -*- C++
//-*-===//
//
// A header search over the setup kit's in-memory file system, with helpers
// to add files, build search paths and dump the module tree.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_HEADERSEARCH_HEADERSEARCHFIXTURE_H
#define TRESK_TESTS_HEADERSEARCH_HEADERSEARCHFIXTURE_H

#include "Basic/FileManager.h"
#include "HeaderSearch/HeaderSearch.h"
#include "HeaderSearch/ModuleMap.h"
#include "Preprocessor/Module.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tresk {
namespace testing {

class HeaderSearchTestBase : public ::testing::Test {
protected:
  PreprocessorSetup setup;
  HeaderSearchSettings settings;
  std::unique_ptr<HeaderSearch> search;

  HeaderSearchTestBase() {
    settings.implicitModuleMaps = true;
    setup.setMainFile("/main.c", "");
    search = std::make_unique<HeaderSearch>(settings, setup.sourceManager,
                                            setup.diagnostics,
                                            setup.langOptions, &setup.target);
  }

  void add(const std::string &Path, const std::string &Text = "",
           time_t ModTime = 0) {
    ASSERT_TRUE(setup.addFile(Path, Text, ModTime)) << Path;
  }
  const DirectoryEntry *dir(const std::string &Path) {
    return setup.fileManager.getDirectory(Path);
  }
  const FileEntry *file(const std::string &Path) {
    return setup.fileManager.getFile(Path);
  }
  DirectoryLookup userDir(const std::string &Path, bool Framework = false) {
    return DirectoryLookup(dir(Path), SrcMgr::C_User, Framework);
  }
  DirectoryLookup systemDir(const std::string &Path, bool Framework = false) {
    return DirectoryLookup(dir(Path), SrcMgr::C_System, Framework);
  }
  ModuleMap &map() { return search->getModuleMap(); }
  std::vector<unsigned> diagIds() const { return setup.consumer.ids(); }

  /// Parses a map file added at Path; true when it had errors.
  bool parseMap(const std::string &Path, const std::string &Text,
                bool IsSystem = false) {
    add(Path, Text);
    const FileEntry *F = file(Path);
    EXPECT_NE(nullptr, F);
    return map().parseModuleMapFile(F, IsSystem, F->getDir());
  }
};

/// "name[flags]{children}" for a module and its submodules, in order.
/// Flags: F framework, E explicit, S system, C extern_c, U unavailable,
/// I inferred, W infers submodules.
inline std::string dumpModule(const Module *M) {
  std::string Out;
  std::vector<std::pair<const Module *, unsigned>> Stack{{M, 0}};
  while (!Stack.empty()) {
    auto [Mod, Next] = Stack.back();
    if (Next == 0) {
      Out += Mod->name;
      std::string Flags;
      if (Mod->framework)
        Flags += 'F';
      if (Mod->explicitSubmodule)
        Flags += 'E';
      if (Mod->systemModule)
        Flags += 'S';
      if (Mod->externC)
        Flags += 'C';
      if (!Mod->available)
        Flags += 'U';
      if (Mod->inferred)
        Flags += 'I';
      if (Mod->infersSubmodules)
        Flags += 'W';
      if (!Flags.empty())
        Out += "[" + Flags + "]";
      if (!Mod->submodules.empty())
        Out += "{";
    }
    if (Next < Mod->submodules.size()) {
      if (Next)
        Out += ",";
      Stack.back().second = Next + 1;
      Stack.push_back({Mod->submodules[Next], 0});
      continue;
    }
    if (!Mod->submodules.empty())
      Out += "}";
    Stack.pop_back();
  }
  return Out;
}

} // namespace testing
} // namespace tresk

#endif // TRESK_TESTS_HEADERSEARCH_HEADERSEARCHFIXTURE_H
