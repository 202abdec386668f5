// Module records: inherited flags, requirements and availability, names,
// uses, exports and the visible-module walk.

#include "Preprocessor/Module.h"

#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace tresk;

namespace {

/// Owns the modules of one test, numbered in creation order like the
/// module map numbers them.
class ModuleTest : public ::testing::Test {
protected:
  // Both are default-built and shared by a test's addRequirement and isAvailable calls. The
  // default LangOpts meets neither "opencl", "blocks" nor "objc", which several tests rely on to
  // get an unmet requirement. gtest builds a new fixture for each test, so a test may change
  // Target freely.
  LangOptions LangOpts;
  SimpleTargetInfo Target;
  // The modules sit behind unique_ptr so that growth of the vector moves only the pointers. The
  // raw Module pointers that make() hands out, and those kept in parents, exports and conflicts,
  // therefore stay valid until the fixture is destroyed.
  std::vector<std::unique_ptr<Module>> Owned;

  // Creates a module, keeps ownership in Owned and returns a borrowed pointer. The number passed
  // last is the vector's size before the insertion, so the first module gets 0 and the second 1. A
  // non-null Parent must come from an earlier make() call; constructing the child also enters it
  // in the parent's submodule list.
  Module *make(ovra::StringRef Name, Module *Parent = nullptr,
               bool IsFramework = false, bool IsExplicit = false) {
    Owned.emplace_back(new Module(Name, SourceLocation(), Parent, IsFramework,
                                  IsExplicit,
                                  static_cast<unsigned>(Owned.size())));
    return Owned.back().get();
  }

  // Turns a plain number into a location with no source manager behind it. The visibility tests
  // compare such locations for equality and never decode them.
  static SourceLocation loc(unsigned Raw) {
    return SourceLocation::getFromRawEncoding(Raw);
  }
};

// Flags are copied from the parent when the child is constructed, so all of Top's flags are set
// before Sub is made. Setting them afterwards would test nothing about inheritance.
TEST_F(ModuleTest, SubmoduleInheritsOnlyTheInheritableFlags) {
  Module *Top = make("Top", nullptr, /*IsFramework=*/true);
  Top->systemModule = 1;
  Top->externC = 1;
  Top->noUndeclaredIncludes = 1;
  Top->infersSubmodules = 1;
  Top->inferredSubmodulesExplicit = 1;
  // The default options have no OpenCL, so this requirement is unmet and takes Top out of
  // availability. That gives Sub both an unavailable state and an unmet-requirement mark to
  // inherit.
  Top->addRequirement("opencl", true, LangOpts, Target);
  ASSERT_FALSE(Top->available);

  Module *Sub = make("Sub", Top);
  EXPECT_FALSE(Sub->available);
  EXPECT_TRUE(Sub->unmetRequirement);
  EXPECT_TRUE(Sub->systemModule);
  EXPECT_TRUE(Sub->externC);
  EXPECT_TRUE(Sub->noUndeclaredIncludes);
  // These four describe the one module they are set on. Top has framework and both inference flags
  // on, so a constructor that copied the parent's flags wholesale would fail here.
  EXPECT_FALSE(Sub->framework);
  EXPECT_FALSE(Sub->explicitSubmodule);
  EXPECT_FALSE(Sub->infersSubmodules);
  EXPECT_FALSE(Sub->inferredSubmodulesExplicit);
  EXPECT_EQ(Top, Sub->parent);
  EXPECT_EQ(Sub, Top->findSubmodule("Sub"));
  EXPECT_EQ(nullptr, Top->findSubmodule("Other"));

  // A module without a parent is the control: it shows that the values seen on Sub came from Top
  // and not from state shared between modules.
  Module *Plain = make("Plain");
  EXPECT_TRUE(Plain->available);
  EXPECT_FALSE(Plain->unmetRequirement);
  EXPECT_FALSE(Plain->systemModule);
}

// The submodule list and the name index may disagree: the list keeps both modules in creation
// order, while the lookup by name yields the later one. Code that must see each submodule has to
// walk the list.
TEST_F(ModuleTest, ASecondSubmoduleOfTheSameNameTakesTheIndexEntry) {
  Module *Top = make("Top");
  Module *First = make("Dup", Top);
  Module *Second = make("Dup", Top);
  EXPECT_EQ(Second, Top->findSubmodule("Dup"));
  ASSERT_EQ(2u, Top->submodules.size());
  EXPECT_EQ(First, Top->submodules[0]);
}

// One row of the availability table. Wanted false stands for a negated requirement; ModuleFeatures
// goes into the language options and TargetFeatures into the target, so a row can give the same
// name to either side. Available is the expected outcome for the module and its submodule alike.
struct RequirementCase {
  const char *Feature;
  bool Wanted;
  bool OpenCL, Cxx;
  std::vector<std::string> ModuleFeatures;
  std::vector<std::string> TargetFeatures;
  bool Available;
};

TEST_F(ModuleTest, RequirementsDecideAvailability) {
  // The first three rows show two ways to meet "opencl": the language flag, or the name listed in
  // ModuleFeatures. The last row does the same for a name the target would otherwise answer:
  // "sse2" is listed as a module feature, the target lists nothing, and the module is still
  // available.
  const RequirementCase Cases[] = {
      {"opencl", true, false, false, {}, {}, false},
      {"opencl", true, false, false, {"opencl"}, {}, true},
      {"opencl", true, true, false, {}, {}, true},
      // A negated requirement is unmet when the feature is present.
      {"cplusplus", false, false, true, {}, {}, false},
      {"cplusplus", false, false, false, {}, {}, true},
      // Names outside the table are the target's to answer...
      {"sse2", true, false, false, {}, {"sse2"}, true},
      {"sse2", true, false, false, {}, {}, false},
      // ...but the target's answer does not count for a table name.
      {"opencl", true, false, false, {}, {"opencl"}, false},
      {"sse2", true, false, false, {"sse2"}, {}, true},
  };
  for (const RequirementCase &C : Cases) {
    SCOPED_TRACE(std::string(C.Feature) + (C.Wanted ? "" : " (negated)"));
    LangOptions Opts;
    Opts.LangOpenCL = C.OpenCL;
    Opts.LangCxx = C.Cxx;
    Opts.ModuleFeatures = C.ModuleFeatures;
    SimpleTargetInfo T;
    T.features = C.TargetFeatures;
    // Sub is built before the requirement is added, so its state can change only if addRequirement
    // pushes the result down to existing submodules. M is declared first because Sub points to it
    // and is destroyed before it.
    Module M("M", SourceLocation(), nullptr, false, false, 0);
    Module Sub("Sub", SourceLocation(), &M, false, false, 1);
    M.addRequirement(C.Feature, C.Wanted, Opts, T);
    EXPECT_EQ(C.Available, bool(M.available));
    EXPECT_EQ(!C.Available, bool(M.unmetRequirement));
    EXPECT_EQ(C.Available, bool(Sub.available));
    EXPECT_EQ(!C.Available, bool(Sub.unmetRequirement));
    // The target is consulted for every requirement name.
    ASSERT_FALSE(T.featureQueries.empty());
    // The last query is compared, which shows that the name reaches the target unchanged even for
    // rows the language options decide, such as "opencl" with the OpenCL flag on.
    EXPECT_EQ(C.Feature, T.featureQueries.back());
  }
}

// The "tls" requirement is judged against the target at the moment it is added. A second module is
// needed for the supported case, because M has already lost its availability and does not get it
// back.
TEST_F(ModuleTest, TlsRequirementReadsTheTarget) {
  Module *M = make("M");
  Target.threadLocalStorageSupported = false;
  M->addRequirement("tls", true, LangOpts, Target);
  EXPECT_FALSE(M->available);
  Target.threadLocalStorageSupported = true;
  Module *N = make("N");
  N->addRequirement("tls", true, LangOpts, Target);
  EXPECT_TRUE(N->available);
}

// Two marks are involved: available, and unmetRequirement, which the argument of markUnavailable
// controls. Each can change in one direction only, and a change covers the whole subtree. The
// three-level chain makes sure that the walk goes beyond direct children.
TEST_F(ModuleTest, MarkUnavailableOnlyMovesTowardsUnavailable) {
  Module *Top = make("Top");
  Module *Sub = make("Sub", Top);
  Module *Leaf = make("Leaf", Sub);

  Top->markUnavailable(false);
  for (Module *M : {Top, Sub, Leaf}) {
    // Passing false means unavailable for some other cause, such as a missing header, so the
    // requirement mark must stay off on all three modules.
    EXPECT_FALSE(M->available) << M->name;
    EXPECT_FALSE(M->unmetRequirement) << M->name;
  }
  // An unavailable module can still gain the unmet-requirement mark, and
  // its subtree with it.
  Top->markUnavailable(true);
  for (Module *M : {Top, Sub, Leaf})
    EXPECT_TRUE(M->unmetRequirement) << M->name;
  // Nothing ever makes a module available again.
  Top->markUnavailable(false);
  // A later call with false must not wipe out the mark that the call with true left. The leaf is
  // checked because it lies furthest from the module the calls were made on.
  EXPECT_TRUE(Leaf->unmetRequirement);
  EXPECT_FALSE(Leaf->available);
}

TEST_F(ModuleTest, MarkUnavailableHandlesDeepTrees) {
  // Deep trees must not recurse on the call stack.
  Module *M = make("Root");
  Module *Root = M;
  // Each new module becomes the only child of the one before, giving a chain 100,000 levels below
  // Root. M ends up as the deepest one, so checking it alone shows that the walk got to the
  // bottom.
  for (int I = 0; I != 100000; ++I)
    M = make("S", M);
  Root->markUnavailable(true);
  EXPECT_FALSE(M->available);
  EXPECT_TRUE(M->unmetRequirement);
}

// isAvailable returns the answer and, when it is false, fills one of two out-parameters with a
// cause. Unmet requirements and missing headers are tried on separate modules, so that each
// finding can be told apart.
TEST_F(ModuleTest, IsAvailableReportsTheFirstCause) {
  Module *Top = make("Top");
  Module *Sub = make("Sub", Top);

  Module::Requirement Req;
  Module::UnresolvedHeaderDirective Missing;
  EXPECT_TRUE(Sub->isAvailable(LangOpts, Target, Req, Missing));

  // Both requirements are unmet and both belong to the parent, while the question is put to Sub.
  // The search therefore has to reach the parent, and there it must stop at "blocks", the one
  // added first.
  Top->addRequirement("blocks", true, LangOpts, Target);
  Top->addRequirement("objc", true, LangOpts, Target);
  EXPECT_FALSE(Sub->isAvailable(LangOpts, Target, Req, Missing));
  EXPECT_EQ("blocks", Req.feature);
  EXPECT_TRUE(Req.wanted);

  // Met requirements, but a header is missing: the first one is reported.
  Module *Other = make("Other");
  Module::UnresolvedHeaderDirective H1, H2;
  // H1 gets a kind and a size but no modification time, so the checks below can tell that the
  // record is copied whole, unset optional field included. H2 is there to be passed over.
  H1.fileName = "a.h";
  H1.kind = Module::HK_Private;
  H1.size = 42;
  H2.fileName = "b.h";
  Other->missingHeaderDirectives.push_back(H1);
  Other->missingHeaderDirectives.push_back(H2);
  // Adding records to the list does not touch the availability flag, so the module is marked by
  // hand. Without this call isAvailable would have no reason to look for a cause.
  Other->markUnavailable(false);
  Module::Requirement Untouched;
  // A preset value makes a stray write visible: with a header as the cause, the requirement
  // parameter has to come back unchanged.
  Untouched.feature = "unchanged";
  EXPECT_FALSE(Other->isAvailable(LangOpts, Target, Untouched, Missing));
  EXPECT_EQ("unchanged", Untouched.feature);
  EXPECT_EQ("a.h", Missing.fileName);
  EXPECT_EQ(uint32_t(Module::HK_Private), Missing.kind);
  ASSERT_TRUE(Missing.size.hasValue());
  EXPECT_EQ(42, *Missing.size);
  EXPECT_FALSE(Missing.modificationTime.hasValue());

  // Unavailable without a finding: both out-parameters stay as they were.
  Module *Bare = make("Bare");
  Bare->markUnavailable(false);
  Module::UnresolvedHeaderDirective Kept;
  Kept.fileName = "kept";
  Req.feature = "kept";
  EXPECT_FALSE(Bare->isAvailable(LangOpts, Target, Req, Kept));
  EXPECT_EQ("kept", Req.feature);
  EXPECT_EQ("kept", Kept.fileName);
}

// The plain form joins the components with dots and alters nothing. The quoted form looks at each
// component by itself: one that is an identifier stays bare, and another is put in quotes with its
// special characters escaped. In "Top.my-mod" only the second part has a character outside the
// identifier set, so the result is Top."my-mod".
TEST_F(ModuleTest, FullModuleNames) {
  struct Case {
    std::vector<std::string> Path;
    std::string Plain, Quoted;
  };
  // The rows also fix the edges of what counts as an identifier here: a leading underscore and
  // later digits are fine, a leading digit or a dollar sign is not. A control character without a
  // short escape is written as three octal digits, so byte 7 becomes \007.
  const Case Cases[] = {
      {{"A"}, "A", "A"},
      {{"A", "B", "C"}, "A.B.C", "A.B.C"},
      {{"Top", "my-mod"}, "Top.my-mod", "Top.\"my-mod\""},
      {{"Top", "say\"hi\""}, "Top.say\"hi\"", "Top.\"say\\\"hi\\\"\""},
      {{"Top", "two\nlines"}, "Top.two\nlines", "Top.\"two\\nlines\""},
      {{"Top", "tab\there"}, "Top.tab\there", "Top.\"tab\\there\""},
      {{"Top", "bell\x07"}, "Top.bell\x07", "Top.\"bell\\007\""},
      {{"9lives"}, "9lives", "\"9lives\""},
      {{"_ok9"}, "_ok9", "_ok9"},
      {{"dollar$"}, "dollar$", "\"dollar$\""},
      {{"Top", ""}, "Top.", "Top.\"\""},
  };
  for (const Case &C : Cases) {
    Module *M = nullptr;
    // Each name is created under the module before it, so M ends as the innermost module of the
    // path. The first pass has a null parent and makes the top-level module.
    for (const std::string &Name : C.Path)
      M = make(Name, M);
    EXPECT_EQ(C.Plain, M->getFullModuleName(false));
    EXPECT_EQ(C.Quoted, M->getFullModuleName(true));
  }
}

// The list must match the entire path from the top-level module down. Against {A, B}, A.B.C has a
// level too many, the lone B lacks its parent and A is too short; only A.B fits. A list with no
// names matches no module.
TEST_F(ModuleTest, FullModuleNameIs) {
  Module *A = make("A");
  Module *AB = make("B", A);
  Module *ABC = make("C", AB);
  Module *B = make("B");
  std::vector<ovra::StringRef> Names = {"A", "B"};
  EXPECT_TRUE(AB->fullModuleNameIs(Names));
  EXPECT_FALSE(ABC->fullModuleNameIs(Names));
  EXPECT_FALSE(B->fullModuleNameIs(Names));
  EXPECT_FALSE(A->fullModuleNameIs(Names));
  std::vector<ovra::StringRef> None, JustA = {"A"};
  EXPECT_FALSE(A->fullModuleNameIs(None));
  EXPECT_TRUE(A->fullModuleNameIs(JustA));
}

TEST_F(ModuleTest, SubmoduleRelationsAndUses) {
  Module *Top = make("Top");
  Module *Sub = make("Sub", Top);
  Module *Deep = make("Deep", Sub);
  Module *Lib = make("Lib");
  Module *LibPart = make("Part", Lib);
  Module *Other = make("Other");
  // A top-level module of this name may be used by others without a use declaration. The second
  // module has the same name but sits inside Other, and gets no such exception.
  Module *MaxAlign = make("_Builtin_stddef_max_align_t");
  Module *NestedMaxAlign = make("_Builtin_stddef_max_align_t", Other);

  // The relation is reflexive, so a module counts as its own submodule; callers that want strict
  // descendants must exclude that case themselves.
  EXPECT_TRUE(Deep->isSubModuleOf(Top));
  EXPECT_TRUE(Deep->isSubModuleOf(Deep));
  EXPECT_FALSE(Top->isSubModuleOf(Deep));
  EXPECT_EQ(Top, Deep->getTopLevelModule());

  // Modules under the same top-level module may use each other without a declaration, whichever
  // way the parent link runs. Lib is a tree of its own and is refused until Top declares it.
  EXPECT_TRUE(Deep->directlyUses(Sub));
  EXPECT_TRUE(Sub->directlyUses(Top));
  EXPECT_FALSE(Deep->directlyUses(Lib));
  EXPECT_TRUE(Deep->directlyUses(MaxAlign));
  EXPECT_FALSE(Deep->directlyUses(NestedMaxAlign));

  // The top-level module's uses count, not the submodule's own.
  Sub->usedModules.push_back(Lib);
  EXPECT_FALSE(Deep->directlyUses(LibPart));
  // The same declaration that had no effect on Sub takes effect on Top. It covers the named module
  // together with its submodules, so both Lib and Lib.Part become usable.
  Top->usedModules.push_back(Lib);
  EXPECT_TRUE(Deep->directlyUses(LibPart));
  EXPECT_TRUE(Deep->directlyUses(Lib));
  EXPECT_FALSE(Deep->directlyUses(Other));
}

TEST_F(ModuleTest, UmbrellaDirectory) {
  PreprocessorSetup Setup;
  // Adding the file also makes its directory known to the file manager, which is why getDirectory
  // can find /fw/Headers without a separate step.
  ASSERT_TRUE(Setup.addFile("/fw/Headers/Umbrella.h", ""));
  const FileEntry *Header = Setup.fileManager.getFile("/fw/Headers/Umbrella.h");
  const DirectoryEntry *Dir = Setup.fileManager.getDirectory("/fw/Headers");
  ASSERT_TRUE(Header && Dir);

  Module *M = make("M");
  Module::UmbrellaDirectoryRef None = M->getUmbrellaDir();
  EXPECT_EQ(nullptr, None.directory);

  // One umbrella field holds either a header or a directory. With a header in it, the directory is
  // derived from the header's own location.
  M->umbrella = Header;
  M->umbrellaNameAsWritten = "Umbrella.h";
  Module::UmbrellaDirectoryRef FromHeader = M->getUmbrellaDir();
  EXPECT_EQ(Header->getDir(), FromHeader.directory);
  EXPECT_EQ("", FromHeader.nameAsWritten);

  // Storing a directory replaces the header. The directory now comes back as it was stored,
  // together with the name it was written with.
  M->umbrella = Dir;
  M->umbrellaNameAsWritten = "Headers";
  Module::UmbrellaDirectoryRef FromDir = M->getUmbrellaDir();
  EXPECT_EQ(Dir, FromDir.directory);
  EXPECT_EQ("Headers", FromDir.nameAsWritten);
}

// Turns module pointers into full names so that a failed comparison prints readable text instead
// of addresses. The order is kept, because both the export order and the conflict path order are
// under test.
std::vector<std::string> names(ovra::ArrayRef<Module *> Modules) {
  std::vector<std::string> Result;
  for (Module *M : Modules)
    Result.push_back(M->getFullModuleName());
  return Result;
}

TEST_F(ModuleTest, ExportedModules) {
  Module *M = make("M");
  make("Implicit", M);
  make("Explicit", M, false, /*IsExplicit=*/true);
  Module *A = make("A");
  Module *AX = make("X", A);
  Module *B = make("B");
  Module *C = make("C");
  // The import order A.X, B, A is deliberately not alphabetical and puts B between the two modules
  // of A. That way the expected lists show that wildcard exports follow the order of import.
  M->importedModules.insert(AX);
  M->importedModules.insert(B);
  M->importedModules.insert(A);
  M->importedModules.insert(B); // kept once

  // Collects into a new vector on each call, so every comparison sees the complete result for the
  // export list as it stands at that point.
  auto Exported = [&]() {
    ovra::SmallVector<Module *, 8> Out;
    M->getExportedModules(Out);
    return names(Out);
  };

  // No wildcard: submodules that are not explicit, then explicit exports.
  M->exportList.push_back(Module::ExportEntry(C, false));
  // C is exported although M never imported it: a named export does not depend on the imports.
  // M.Explicit is left out because it was created as an explicit submodule.
  EXPECT_EQ((std::vector<std::string>{"M.Implicit", "C"}), Exported());

  // A.* exports the imported modules inside A, in import order.
  M->exportList.push_back(Module::ExportEntry(A, true));
  // The restriction takes in A itself as well as A.X. B is imported too but lies outside A, so it
  // stays out.
  EXPECT_EQ((std::vector<std::string>{"M.Implicit", "C", "A.X", "A"}),
            Exported());

  // '*' next to 'A.*': every imported module, each once.
  M->exportList.push_back(Module::ExportEntry(nullptr, true));
  EXPECT_EQ((std::vector<std::string>{"M.Implicit", "C", "A.X", "B", "A"}),
            Exported());

  // A restriction after '*' is ignored.
  M->exportList.push_back(Module::ExportEntry(B, true));
  EXPECT_EQ((std::vector<std::string>{"M.Implicit", "C", "A.X", "B", "A"}),
            Exported());

  // The output is appended to, never cleared.
  ovra::SmallVector<Module *, 8> Out;
  Out.push_back(C);
  M->getExportedModules(Out);
  // The one element already there plus the five exports give six. C now occurs twice, so existing
  // contents are not checked for duplicates either.
  EXPECT_EQ(6u, Out.size());
  EXPECT_EQ(C, Out[0]);
}

// M exports X and Y, X exports Y again, and Y leads back to M. Y is thus reachable by two paths
// and M through a cycle, so a walk that did not check what is already visible would repeat calls
// or never end.
TEST_F(ModuleTest, SetVisibleWalksExportsOnce) {
  Module *M = make("M");
  Module *X = make("X");
  Module *Y = make("Y");
  M->exportList.push_back(Module::ExportEntry(X, false));
  M->exportList.push_back(Module::ExportEntry(Y, false));
  X->exportList.push_back(Module::ExportEntry(Y, false));
  Y->exportList.push_back(Module::ExportEntry(M, false)); // a cycle

  VisibleModuleSet Set;
  unsigned Start = Set.generation;
  std::vector<Module *> Seen;
  auto Vis = [&](Module *V) { Seen.push_back(V); };
  auto NoConflict = [](ovra::ArrayRef<Module *>, Module *, ovra::StringRef) {
    ADD_FAILURE() << "no conflict expected";
  };
  Set.setVisible(M, loc(100), Vis, NoConflict);
  // The generation counts changes per setVisible call, not per module: three modules became
  // visible and it moved by one.
  EXPECT_EQ(Start + 1, Set.generation);
  EXPECT_TRUE(Set.isVisible(M));
  EXPECT_TRUE(Set.isVisible(X));
  EXPECT_TRUE(Set.isVisible(Y));
  // Modules reached through exports get the location of the import that started the walk, since
  // they have no import of their own.
  EXPECT_EQ(loc(100), Set.getImportLoc(Y));
  // One call per module made visible, each naming the module asked for.
  EXPECT_EQ((std::vector<Module *>{M, M, M}), Seen);

  // Already visible: no change at all.
  Set.setVisible(M, loc(200), Vis, NoConflict);
  Set.setVisible(Y, loc(200), Vis, NoConflict);
  EXPECT_EQ(Start + 1, Set.generation);
  EXPECT_EQ(loc(100), Set.getImportLoc(M));
  EXPECT_EQ(3u, Seen.size());
}

TEST_F(ModuleTest, SetVisibleOfAnUnavailableModuleCountsButShowsNothing) {
  Module *M = make("M");
  Module *X = make("X");
  M->exportList.push_back(Module::ExportEntry(X, false));
  M->markUnavailable(false);

  VisibleModuleSet Set;
  unsigned Start = Set.generation;
  unsigned Calls = 0;
  auto Vis = [&](Module *) { ++Calls; };
  auto NoConflict = [](ovra::ArrayRef<Module *>, Module *, ovra::StringRef) {};
  Set.setVisible(M, loc(100), Vis, NoConflict);
  // The generation still moves, so a reader that compares generations sees a change even though no
  // module became visible and the callback was not run.
  EXPECT_EQ(Start + 1, Set.generation);
  EXPECT_FALSE(Set.isVisible(M));
  EXPECT_FALSE(Set.isVisible(X));
  EXPECT_EQ(0u, Calls);
  // Unavailable exports are skipped, with what they export.
  Module *N = make("N");
  // X itself is available, but the only way to it from N goes through M. Skipping M must therefore
  // cut off X as well, while N becomes visible as usual.
  N->exportList.push_back(Module::ExportEntry(M, false));
  Set.setVisible(N, loc(100), Vis, NoConflict);
  EXPECT_TRUE(Set.isVisible(N));
  EXPECT_FALSE(Set.isVisible(X));
}

// The exports form the chain Start, Mid, X, and the conflict is declared at its far end. The
// reported path has to lead back from X to the module the caller asked for.
TEST_F(ModuleTest, ConflictPathRunsFromTheDeclarerToTheStart) {
  Module *Old = make("Old");
  Module *Start = make("Start");
  Module *Mid = make("Mid");
  Module *X = make("X");
  Start->exportList.push_back(Module::ExportEntry(Mid, false));
  Mid->exportList.push_back(Module::ExportEntry(X, false));
  Module::Conflict C;
  C.other = Old;
  C.message = "they clash";
  X->conflicts.push_back(C);
  Module::Conflict NotVisible;
  // This conflict names a module that is never made visible, so it must not be reported. It is why
  // exactly one path is expected below.
  NotVisible.other = make("Elsewhere");
  X->conflicts.push_back(NotVisible);

  VisibleModuleSet Set;
  auto Ignore = [](Module *) {};
  auto NoConflict = [](ovra::ArrayRef<Module *>, Module *, ovra::StringRef) {};
  // Old has to be visible before Start is processed, because a conflict is reported only when the
  // other module is visible already.
  Set.setVisible(Old, loc(10), Ignore, NoConflict);

  std::vector<std::vector<std::string>> Paths;
  std::vector<std::string> Messages;
  Set.setVisible(
      Start, loc(20), Ignore,
      [&](ovra::ArrayRef<Module *> Path, Module *Other, ovra::StringRef Msg) {
        // names() copies the path into strings, so the later checks do not depend on the array
        // view lasting beyond the callback.
        Paths.push_back(names(Path));
        EXPECT_EQ(Old, Other);
        Messages.push_back(Msg.str());
      });
  ASSERT_EQ(1u, Paths.size());
  EXPECT_EQ((std::vector<std::string>{"X", "Mid", "Start"}), Paths[0]);
  EXPECT_EQ("they clash", Messages[0]);
}

TEST_F(ModuleTest, SetVisibleHandlesLongExportChains) {
  // Each module exports the next; the walk must not recurse per link.
  Module *First = make("M");
  Module *Prev = First;
  // Prev moves along with the chain and ends on the last of 100,000 linked modules. The shared
  // name does no harm: these modules have no parent, and visibility is asked by pointer.
  for (int I = 0; I != 100000; ++I) {
    Module *Next = make("M");
    Prev->exportList.push_back(Module::ExportEntry(Next, false));
    Prev = Next;
  }
  VisibleModuleSet Set;
  auto Ignore = [](Module *) {};
  auto NoConflict = [](ovra::ArrayRef<Module *>, Module *, ovra::StringRef) {};
  Set.setVisible(First, loc(1), Ignore, NoConflict);
  EXPECT_TRUE(Set.isVisible(Prev));
}

} // namespace
