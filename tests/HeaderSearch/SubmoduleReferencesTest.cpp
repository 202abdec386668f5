// Entering a submodule under local submodule visibility resolves the
// module's exports, uses and conflicts through header search, quietly.

#include "HeaderSearchFixture.h"

#include "Preprocessor/Preprocessor.h"

#include <gtest/gtest.h>

using namespace tresk;
using namespace tresk::testing;

namespace {

// Parses a module map through the fixture, enters module M by hand and checks that its references,
// until then only names, have become module pointers. The parse has to come first, and the
// language options must be set before getPreprocessor is called. Entering M both resolves the
// references and makes M visible.
class SubmoduleReferencesTest : public HeaderSearchTestBase {};

TEST_F(SubmoduleReferencesTest, EnteringResolvesReferencesWithoutComplaints) {
  // Missing names no module in the map. It tests that an unresolvable export is tolerated when
  // parsing and again when M is entered.
  parseMap("/m/module.modulemap", "module M {\n"
                                  "  export N\n"
                                  "  export Missing\n"
                                  "  use N\n"
                                  "  conflict C, \"no C with M\"\n"
                                  "}\n"
                                  "module N { }\n"
                                  "module C { }\n");
  ASSERT_TRUE(diagIds().empty());
  Module *M = map().findModule("M");
  Module *N = map().findModule("N");
  Module *C = map().findModule("C");
  ASSERT_TRUE(M && N && C);

  setup.langOptions.modulesEnabled = true;
  setup.langOptions.localSubmoduleVisibility = true;
  Preprocessor &PP = setup.getPreprocessor(search.get());
  ASSERT_FALSE(PP.EnterMainSourceFile());
  SourceLocation At = setup.sourceManager.getLocForStartOfFile(
      setup.sourceManager.getMainFileID());
  PP.EnterSubmodule(M, At, false);

  ASSERT_EQ(1u, M->exportList.size());
  EXPECT_EQ(N, M->exportList[0].module);
  ASSERT_EQ(1u, M->pendingExports.size()) << "Missing stays pending";
  ASSERT_EQ(1u, M->usedModules.size());
  EXPECT_EQ(N, M->usedModules[0]);
  ASSERT_EQ(1u, M->conflicts.size());
  EXPECT_EQ(C, M->conflicts[0].other);
  // The resolved export is followed when M becomes visible.
  EXPECT_TRUE(PP.getVisibleModules().isVisible(M));
  EXPECT_TRUE(PP.getVisibleModules().isVisible(N));
  EXPECT_FALSE(PP.getVisibleModules().isVisible(C));
  EXPECT_TRUE(diagIds().empty()) << "no complaint about Missing";
  // Leaving hands back the module that was entered, so enter and leave calls pair up.
  EXPECT_EQ(M, PP.LeaveSubmodule(false));
}

} // namespace
