// Header ownership, umbrella inference, deferred and builtin headers, use
// checks and framework module inference.

#include "HeaderSearch/ModuleMap.h"

#include "HeaderSearchFixture.h"

#include <gtest/gtest.h>

using namespace tresk;
using namespace tresk::testing;

namespace {

// Declares modules over an in-memory tree and then asks the module map which module owns a header,
// how stored uses, exports and conflicts resolve, and which frameworks get a module without a map
// of their own. Files are added first, then the map is parsed, then it is queried. A query can
// change the map: looking up a header may create inferred submodules or resolve headers waiting
// for their size, so the order of the lookups within a test matters. The framework tests derive
// from the same fixture and share one tree built in SetUp.
class ModuleMapTest : public HeaderSearchTestBase {
protected:
  Module *mod(const char *Name) { return map().findModule(Name); }
  // Gives the full module name and the role number, for instance "Cur.Sub/1". In the tests below 0
  // is a normal header, 1 a private one and 2 a textual one. "-" means that no module owns the
  // file under the given AllowTextual.
  std::string ownerOf(const std::string &Path, bool AllowTextual = false) {
    ModuleMap::KnownHeader H =
        map().findModuleForHeader(file(Path), AllowTextual);
    if (!H)
      return "-";
    return H.getModule()->getFullModuleName() + "/" +
           std::to_string(H.getRole());
  }
};

TEST_F(ModuleMapTest, OwnersAreNotDuplicatedPerRole) {
  add("/o/h.h");
  Module *M = map().findOrCreateModule("M", nullptr, false, false).first;
  Module::Header H;
  H.nameAsWritten = "h.h";
  H.file = file("/o/h.h");
  // Three additions must leave two owners: the repeated normal role is dropped, while the private
  // role of the same module is an entry of its own.
  map().addHeader(M, H, ModuleMap::NormalHeader);
  map().addHeader(M, H, ModuleMap::NormalHeader);
  map().addHeader(M, H, ModuleMap::PrivateHeader);
  const auto *Owners = map().findKnownHeader(file("/o/h.h"));
  ASSERT_NE(nullptr, Owners);
  EXPECT_EQ(2u, Owners->size());
  EXPECT_EQ(1u, M->headersByKind[Module::HK_Normal].size());
  EXPECT_EQ(1u, M->headersByKind[Module::HK_Private].size());
  // Adding the header also marks the file in the header search, not just in the module map.
  EXPECT_TRUE(search->getFileInfo(file("/o/h.h")).inModule);
}

TEST_F(ModuleMapTest, PreferenceBetweenOwners) {
  for (const char *F : {"pv.h", "av.h", "tx.h", "first.h", "only.h"})
    add(std::string("/p/") + F);
  // A comes first in the map, so pv.h and tx.h show that a better role beats declaration order,
  // and first.h shows that order decides between equals. gone.h is never created; it is there to
  // make U unavailable.
  parseMap("/p/module.modulemap",
           "module A { private header \"pv.h\"\n header \"av.h\"\n"
           "  textual header \"tx.h\"\n header \"first.h\"\n"
           "  textual header \"only.h\" }\n"
           "module B { header \"pv.h\"\n header \"tx.h\"\n"
           "  header \"first.h\" }\n"
           "module U { header \"av.h\"\n header \"gone.h\" }\n");
  // The av.h check below means nothing unless U really is unavailable.
  ASSERT_FALSE(mod("U")->available);
  EXPECT_EQ("B/0", ownerOf("/p/pv.h"));    // public over private
  EXPECT_EQ("A/0", ownerOf("/p/av.h"));    // available over unavailable
  EXPECT_EQ("B/0", ownerOf("/p/tx.h"));    // non-textual over textual
  EXPECT_EQ("A/0", ownerOf("/p/first.h")); // else the first declared
  // A textual owner only when textual roles are allowed.
  EXPECT_EQ("-", ownerOf("/p/only.h"));
  EXPECT_EQ("A/2", ownerOf("/p/only.h", true));
}

TEST_F(ModuleMapTest, ModuleBeingBuiltWins) {
  add("/c/x.h");
  // Set before the parse, so that Cur is already known as the module being built when the map
  // declares it.
  setup.langOptions.CurrentModuleName = "Cur";
  parseMap("/c/module.modulemap",
           "module Other { header \"x.h\" }\n"
           "module Cur { module Sub { private header \"x.h\" } }\n");
  EXPECT_EQ(mod("Cur"), map().getCurrentModule());
  // By the usual preference the public header of Other would win over a private one. The module
  // being built comes first, and its submodules count as part of it.
  EXPECT_EQ("Cur.Sub/1", ownerOf("/c/x.h"));
}

TEST_F(ModuleMapTest, UmbrellaDirectoryInfersSubmodules) {
  add("/u/inc/sub/x.h");
  add("/u/inc/class.h");
  add("/u/inc/ex.h");
  parseMap("/u/module.modulemap",
           "module A { umbrella \"inc\" exclude header \"inc/ex.h\"\n"
           "  module * { export * } }\n");
  // This lookup creates the submodules: one per directory below the umbrella, then one for the
  // file without its extension, so sub/x.h becomes A.sub.x.
  EXPECT_EQ("A.sub.x/0", ownerOf("/u/inc/sub/x.h"));
  // "class" is a keyword and cannot serve as a module name, so an underscore is appended.
  EXPECT_EQ("A.class_/0", ownerOf("/u/inc/class.h"));
  Module *X = mod("A")->findSubmodule("sub")->findSubmodule("x");
  ASSERT_NE(nullptr, X);
  EXPECT_TRUE(X->inferred);
  // The "export *" in the wildcard declaration is carried over to the inferred module as a single
  // wildcard entry.
  ASSERT_EQ(1u, X->exportList.size());
  EXPECT_TRUE(X->exportList[0].wildcard);
  EXPECT_TRUE(X->topLevelHeaderFiles.count(file("/u/inc/sub/x.h")));
  // The second lookup finds the same module.
  EXPECT_EQ("A.sub.x/0", ownerOf("/u/inc/sub/x.h"));
  EXPECT_EQ(1u, mod("A")->findSubmodule("sub")->submodules.size());
  // An excluded header belongs to no module and counts as unavailable.
  EXPECT_EQ("-", ownerOf("/u/inc/ex.h"));
  EXPECT_TRUE(map().isHeaderInUnavailableModule(file("/u/inc/ex.h")));
  EXPECT_FALSE(map().isHeaderInUnavailableModule(file("/u/inc/class.h")));
}

// With no "module *" in the map no submodule is inferred: W itself owns a header two levels down,
// and it is also reported as the owner of the directory in between, which the map does not
// mention.
TEST_F(ModuleMapTest, UmbrellaWithoutWildcardOwnsEverythingBelow) {
  add("/w/inc/deep/y.h");
  parseMap("/w/module.modulemap", "module W { umbrella \"inc\" }\n");
  EXPECT_EQ("W/0", ownerOf("/w/inc/deep/y.h"));
  EXPECT_EQ(mod("W"), map().getUmbrellaDirOwner(dir("/w/inc/deep")));
}

TEST_F(ModuleMapTest, DeferredHeadersWaitForTheirSize) {
  add("/s/h.h", "abcd");
  add("/s/other.h", "xy");
  parseMap("/s/module.modulemap",
           "module Never { header \"h.h\" { size 99 } }\n"
           "module Now { header \"h.h\" { size 4 } }\n");
  // Pending headers are matched by file size. other.h has 2 bytes, which fits neither 4 nor 99, so
  // both declarations go on waiting. h.h has 4 and settles the one in Now.
  EXPECT_EQ("-", ownerOf("/s/other.h"));
  EXPECT_FALSE(mod("Now")->pendingHeaders.empty());
  EXPECT_EQ("Now/0", ownerOf("/s/h.h"));
  EXPECT_TRUE(mod("Now")->pendingHeaders.empty());
  // A size no file has leaves the declaration pending; the module stays
  // available.
  EXPECT_FALSE(mod("Never")->pendingHeaders.empty());
  EXPECT_TRUE(mod("Never")->available);
}

TEST_F(ModuleMapTest, BuiltinHeaderStandsInForMissingOne) {
  add("/builtin/stddef.h");
  add("/sysroot/other.h");
  map().setBuiltinIncludeDir(dir("/builtin"));
  parseMap("/sysroot/module.modulemap",
           "module libc [system] { header \"stddef.h\"\n"
           "  header \"stdint.h\" }\n");
  Module *Libc = mod("libc");
  ASSERT_NE(nullptr, Libc);
  // stddef.h comes from the builtin directory; the missing stdint.h has
  // no builtin stand-in and makes the module unavailable.
  ASSERT_EQ(1u, Libc->headersByKind[Module::HK_Normal].size());
  // The name is recorded as the path in the builtin directory, not as the "stddef.h" written in
  // the map.
  EXPECT_EQ("/builtin/stddef.h",
            Libc->headersByKind[Module::HK_Normal][0].nameAsWritten);
  ASSERT_EQ(1u, Libc->missingHeaderDirectives.size());
  EXPECT_EQ("stdint.h", Libc->missingHeaderDirectives[0].fileName);

  add("/sysroot2/x.h");
  parseMap("/sysroot2/module.modulemap",
           "module libc2 [system] { header \"stddef.h\" }\n");
  EXPECT_TRUE(mod("libc2")->available);
  EXPECT_TRUE(mod("libc2")->missingHeaderDirectives.empty());
}

// The file system reads a name only up to a NUL: "h.h\0x" used to find
// h.h. Such a header is missing, and such a directory is not found.
TEST_F(ModuleMapTest, NamesHoldingANulNameNoFile) {
  add("/n/h.h");
  add("/n/inc/i.h");
  // Tests both ways to get a NUL into a name: the escape \0 inside the quoted name and a raw zero
  // byte in the map text. The raw byte is appended as a char because a string built from a literal
  // would end there.
  parseMap("/n/module.modulemap",
           std::string("module Escaped { header \"h.h\\0x\" }\n"
                       "module Raw { header \"h.h") +
               '\0' +
               "x\" }\n"
               "module Umbrella { umbrella \"inc\\0x\" }\n");
  for (const char *Name : {"Escaped", "Raw"}) {
    SCOPED_TRACE(Name);
    ASSERT_NE(nullptr, mod(Name));
    EXPECT_FALSE(mod(Name)->available);
    ASSERT_EQ(1u, mod(Name)->missingHeaderDirectives.size());
    // The length 5 keeps the NUL and the x in the expected name. The directive must report the
    // whole name, not the part before the NUL.
    EXPECT_EQ(std::string("h.h\0x", 5),
              mod(Name)->missingHeaderDirectives[0].fileName);
  }
  EXPECT_EQ("-", ownerOf("/n/h.h"));
  EXPECT_EQ(std::vector<unsigned>{995}, diagIds()) // directory not found
  ;
  EXPECT_EQ("-", ownerOf("/n/inc/i.h"));
}

// An umbrella header covers the directory it lies in, so b.h asks for a directory that A already
// has. B is still declared, but without an umbrella.
TEST_F(ModuleMapTest, SecondUmbrellaHeaderInOneDirectory) {
  add("/two/a.h");
  add("/two/b.h");
  parseMap("/two/module.modulemap", "module A { umbrella header \"a.h\" }\n"
                                    "module B { umbrella header \"b.h\" }\n");
  EXPECT_EQ(std::vector<unsigned>{778}, diagIds());
  EXPECT_TRUE(mod("B")->umbrella.empty());
}

TEST_F(ModuleMapTest, PrivateFrameworkModuleUsesPrivateHeaders) {
  add("/fw/Kit.framework/Headers/Kit.h");
  add("/fw/Kit.framework/PrivateHeaders/Secret.h");
  add("/fw/Kit.framework/Modules/module.modulemap",
      "framework module Kit { header \"Kit.h\"\n"
      "  explicit framework module Private { header \"Secret.h\" } }\n");
  ASSERT_EQ(ModuleMapLoadResult::LoadedNow,
            search->loadModuleMapFile(dir("/fw/Kit.framework"), false, true));
  EXPECT_TRUE(diagIds().empty());
  Module *P = mod("Kit")->findSubmodule("Private");
  ASSERT_NE(nullptr, P);
  EXPECT_TRUE(P->available);
  ASSERT_EQ(1u, P->headersByKind[Module::HK_Normal].size());
  // The map says "Secret.h", and the name is recorded with the subdirectory in which it was found.
  // That a plain "Kit.h" next to it comes from Headers shows that the Private module alone is sent
  // to PrivateHeaders.
  EXPECT_EQ("PrivateHeaders/Secret.h",
            P->headersByKind[Module::HK_Normal][0].nameAsWritten);
}

TEST_F(ModuleMapTest, ResolvingUsesExportsAndConflicts) {
  // A names B before B is declared. The parser therefore just stores the dotted names, and the
  // resolve calls look them up once the whole map is known.
  parseMap("/r/module.modulemap",
           "module A { module S { } use B\n export S\n export *\n"
           "  conflict B.C, \"why\" }\n"
           "module B { module C { } }\n"
           "module D { use Nope\n export B.Nope }\n");
  Module *A = mod("A");
  // False means that everything was resolved. Entries that resolve leave the pending list and
  // reappear in usedModules.
  EXPECT_FALSE(map().resolveUses(A, true));
  EXPECT_TRUE(A->pendingUses.empty());
  ASSERT_EQ(1u, A->usedModules.size());
  EXPECT_EQ(mod("B"), A->usedModules[0]);
  EXPECT_FALSE(map().resolveExports(A, true));
  ASSERT_EQ(2u, A->exportList.size());
  EXPECT_EQ(A->findSubmodule("S"), A->exportList[0].module);
  // "export *" names no module, so its entry has a null module and the wildcard set. Code that
  // walks the list has to allow for the null.
  EXPECT_EQ(nullptr, A->exportList[1].module);
  EXPECT_TRUE(A->exportList[1].wildcard);
  EXPECT_FALSE(map().resolveConflicts(A, true));
  ASSERT_EQ(1u, A->conflicts.size());
  EXPECT_EQ("why", A->conflicts[0].message);

  Module *D = mod("D");
  EXPECT_TRUE(map().resolveUses(D, true));
  EXPECT_TRUE(map().resolveExports(D, true));
  // A use that cannot be resolved stays pending instead of being dropped.
  EXPECT_EQ(1u, D->pendingUses.size());
  // 772 is for a first name that cannot be found from D, and 771 for a later component that is
  // absent from a module already found, here Nope in B. Hence the different wording of the two
  // texts.
  EXPECT_EQ((std::vector<unsigned>{772, 771}), diagIds());
  EXPECT_EQ("no module named 'Nope' visible from 'D'",
            setup.consumer.records[0].message);
  EXPECT_EQ("no module named 'Nope' in 'B'", setup.consumer.records[1].message);
}

TEST_F(ModuleMapTest, IncludeChecksForTheModuleBeingBuilt) {
  add("/i/priv.h");
  add("/i/pub.h");
  add("/i/loose.h");
  setup.langOptions.CurrentModuleName = "Cur";
  setup.langOptions.declaredUseRequired = true;
  setup.langOptions.compilingModuleKind = 1;
  parseMap("/i/module.modulemap",
           "module Lib { private header \"priv.h\"\n header \"pub.h\" }\n"
           "module Cur { }\n");
  Module *Cur = mod("Cur");
  // priv.h gives 1036 alone: although Cur does not declare a use of Lib either, the missing
  // dependency is not reported on top of the private header. pub.h then shows that second error,
  // 866, by itself.
  map().diagnoseHeaderInclusion(Cur, true, SourceLocation(), "priv.h",
                                file("/i/priv.h"));
  map().diagnoseHeaderInclusion(Cur, true, SourceLocation(), "pub.h",
                                file("/i/pub.h"));
  setup.diagnostics.setSeverity(1001, SeverityWarning);
  map().diagnoseHeaderInclusion(Cur, true, SourceLocation(), "loose.h",
                                file("/i/loose.h"));
  // Includes from other modules are not examined.
  map().diagnoseHeaderInclusion(mod("Lib"), true, SourceLocation(), "pub.h",
                                file("/i/pub.h"));
  EXPECT_EQ((std::vector<unsigned>{1036, 866, 1001}), diagIds());
  EXPECT_EQ("module Cur does not depend on a module exporting 'pub.h'",
            setup.consumer.records[1].message);
  setup.langOptions.CurrentModuleName.clear();
  setup.langOptions.declaredUseRequired = false;
  setup.langOptions.compilingModuleKind = 0;
}

class FrameworkInferenceTest : public ModuleMapTest {
protected:
  // /F has a map that allows inference for the frameworks in it except Skip, and /G has none. Bare
  // and NoUmb lack a header named after themselves. class.framework has class_.h, which matches
  // the adjusted module name and not the directory.
  void SetUp() override {
    add("/F/module.modulemap",
        "framework module * [system] { exclude Skip }\n");
    add("/F/Kit.framework/Headers/Kit.h");
    add("/F/Kit.framework/Kit.tbd");
    add("/F/Kit.framework/Frameworks/Sub.framework/Headers/Sub.h");
    add("/F/Kit.framework/Frameworks/Sub.framework/Sub");
    add("/F/Kit.framework/Frameworks/Bare.framework/Headers/x.h");
    add("/F/Skip.framework/Headers/Skip.h");
    add("/F/NoUmb.framework/Headers/other.h");
    add("/F/class.framework/Headers/class_.h");
    add("/G/Solo.framework/Headers/Solo.h");
  }
};

TEST_F(FrameworkInferenceTest, AllowedByTheParentDirectory) {
  // The call passes false, yet the dump shows S: the system flag comes from the [system] attribute
  // in the map of the parent directory. Sub is inferred along with Kit, while Bare, having no
  // Bare.h, is left out.
  Module *Kit =
      map().inferFrameworkModule(dir("/F/Kit.framework"), false, nullptr);
  ASSERT_NE(nullptr, Kit);
  EXPECT_EQ("Kit[FSIW]{Sub[FSIW]}", dumpModule(Kit));
  EXPECT_EQ(file("/F/Kit.framework/Headers/Kit.h"), Kit->umbrella.getHeader());
  EXPECT_EQ("Kit.h", Kit->umbrellaNameAsWritten);
  EXPECT_TRUE(Kit->inferredSubmodulesExportAll);
  ASSERT_EQ(1u, Kit->exportList.size());
  // A link library for the top-level framework only.
  ASSERT_EQ(1u, Kit->linkLibraries.size());
  // Kit.tbd is enough to count as the library; there is no plain Kit file in this tree. Sub does
  // have such a file and still gets no link library.
  EXPECT_EQ("Kit", Kit->linkLibraries[0].library);
  EXPECT_TRUE(Kit->findSubmodule("Sub")->linkLibraries.empty());
  EXPECT_EQ(file("/F/module.modulemap"), map().getInferenceAllowedBy(Kit));

  unsigned Count = map().getModuleCount();
  // A second request returns the module already inferred and creates nothing new.
  EXPECT_EQ(
      Kit, map().inferFrameworkModule(dir("/F/Kit.framework"), false, nullptr));
  EXPECT_EQ(Count, map().getModuleCount());
}

TEST_F(FrameworkInferenceTest, RefusedCases) {
  // Three reasons to refuse: Skip is excluded by the map, NoUmb has no NoUmb.h to act as umbrella,
  // and Solo lies in /G, where no map allows inference. The count of 0 at the end shows that a
  // refusal leaves no half-built module behind.
  EXPECT_EQ(nullptr, map().inferFrameworkModule(dir("/F/Skip.framework"), false,
                                                nullptr));
  EXPECT_EQ(nullptr, map().inferFrameworkModule(dir("/F/NoUmb.framework"),
                                                false, nullptr));
  EXPECT_EQ(nullptr, map().inferFrameworkModule(dir("/G/Solo.framework"), false,
                                                nullptr));
  EXPECT_EQ(nullptr, mod("Skip"));
  EXPECT_EQ(nullptr, mod("NoUmb"));
  EXPECT_EQ(nullptr, mod("Solo"));
  EXPECT_EQ(0u, map().getModuleCount());
}

TEST_F(FrameworkInferenceTest, SanitisedName) {
  Module *M =
      map().inferFrameworkModule(dir("/F/class.framework"), false, nullptr);
  ASSERT_NE(nullptr, M);
  EXPECT_EQ("class_", M->name);
  EXPECT_EQ(M, mod("class_"));
}

TEST_F(FrameworkInferenceTest, LookupModuleInfersFromFrameworkEntries) {
  // /F is entered as a framework directory, so the name Kit leads to /F/Kit.framework. That
  // directory holds no map, which leaves inference as the way to get the module.
  search->setSearchPaths({userDir("/F", true)}, 0, 1, false);
  Module *Kit = search->lookupModule("Kit", true);
  ASSERT_NE(nullptr, Kit);
  EXPECT_TRUE(Kit->inferred);
  EXPECT_TRUE(Kit->systemModule);
}

TEST_F(FrameworkInferenceTest, FrameworkHeaderLookupSuggestsInferredModule) {
  search->setSearchPaths({userDir("/F", true)}, 0, 1, false);
  const DirectoryLookup *Found = nullptr;
  ModuleMap::KnownHeader Suggested;
  const FileEntry *FE =
      search->LookupFile("Kit/Kit.h", SourceLocation(), true, nullptr, Found,
                         {}, nullptr, nullptr, nullptr, &Suggested);
  ASSERT_NE(nullptr, FE);
  ASSERT_TRUE(Suggested);
  EXPECT_EQ("Kit", Suggested.getModule()->name);
}

TEST_F(ModuleMapTest, DeepSubframeworksAreBounded) {
  add("/D/module.modulemap", "framework module * { }\n");
  std::string Path = "/D/N.framework";
  // Builds 80 frameworks, one inside the other, each with an umbrella header so that it qualifies
  // for inference. Unbounded, the chain below the first would be 79 deep.
  for (int I = 0; I != 80; ++I) {
    add(Path + "/Headers/N.h");
    Path += "/Frameworks/N.framework";
  }
  Module *N = map().inferFrameworkModule(dir("/D/N.framework"), false, nullptr);
  ASSERT_NE(nullptr, N);
  unsigned Depth = 0;
  // Follows the first submodule down and counts the steps below N, so 64 means 65 modules with N
  // included.
  for (Module *M = N; !M->submodules.empty(); M = M->submodules[0])
    ++Depth;
  EXPECT_EQ(64u, Depth);
}

} // namespace
