// Include-name lookup over in-memory trees: search order, include_next,
// frameworks, header maps, the name cache and per-file include state.

#include "HeaderSearch/HeaderSearch.h"

#include "Basic/IdentifierTable.h"
#include "Foundation/SmallString.h"
#include "HeaderMapBuilder.h"
#include "HeaderSearch/HeaderMap.h"
#include "HeaderSearchFixture.h"
#include "Preprocessor/ClientHooks.h"
#include "Preprocessor/Preprocessor.h"
#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tresk;
using namespace tresk::testing;

namespace {

using Includers =
    std::vector<std::pair<const FileEntry *, const DirectoryEntry *>>;

// Wraps the base fixture's search so that a test can compare names and indexes rather than
// pointers. Each call of lookup() refills the three fields below, so a test must check them before
// its next lookup.
class HeaderSearchTest : public HeaderSearchTestBase {
protected:
  // In and out of the search: the entry that supplied the last file, or null when the file came
  // from an includer's directory or an absolute name. It points into the search's own list, so
  // changing the search paths can leave it stale until the next lookup.
  const DirectoryLookup *foundEntry = nullptr;
  // Where the last file was found, split in two: "/quote" and "q.h" for /quote/q.h. Tests that
  // call LookupFile directly with null for these leave the old values standing.
  ovra::SmallString<128> searchPath, relativePath;

  /// The name of the file found, or "" when none.
  std::string lookup(const std::string &Name, bool Angled,
                     const Includers &From = {},
                     const DirectoryLookup *Start = nullptr,
                     bool Bypass = false, bool *Mapped = nullptr) {
    // The two nulls after relativePath are the requesting module and the slot for a suggested
    // module. Tests that need either one call LookupFile themselves.
    const FileEntry *FE = search->LookupFile(
        Name, SourceLocation(), Angled, Start, foundEntry, From, &searchPath,
        &relativePath, nullptr, nullptr, Mapped, Bypass);
    // Folding null into an empty string lets a failed lookup show up as a plain string mismatch,
    // with the wrong name printed.
    return FE ? FE->getName().str() : std::string();
  }
  // Turns the entry pointer into its position in the current search path. Valid only after a
  // lookup that went through an entry; with a null foundEntry the subtraction has no meaning.
  unsigned foundIndex() const {
    return static_cast<unsigned>(foundEntry - search->searchPath().data());
  }
};

TEST_F(HeaderSearchTest, QuotedAndAngledSearchOrder) {
  add("/src/a.h");
  add("/src/main.c");
  add("/quote/a.h");
  add("/quote/q.h");
  add("/sys/a.h");
  add("/sys/q.h");
  add("/sys/s.h");
  // The first number is where angled lookups start. With 1, /quote at index 0 serves quoted names
  // only, while /sys serves both kinds. The last argument turns off the search beside includers.
  search->setSearchPaths({userDir("/quote"), systemDir("/sys")}, 1, 1, false);
  Includers From{{file("/src/main.c"), dir("/src")}};

  // Quoted: beside the includer first, then from the first entry.
  EXPECT_EQ("/src/a.h", lookup("a.h", false, From));
  // Found beside main.c, so no search entry is involved.
  EXPECT_EQ(nullptr, foundEntry);
  // /src has no q.h, so the quoted search moves on to entry 0 and stops there, before the copy in
  // /sys.
  EXPECT_EQ("/quote/q.h", lookup("q.h", false, From));
  EXPECT_EQ(0u, foundIndex());
  EXPECT_EQ("/quote", searchPath.str());
  EXPECT_EQ("q.h", relativePath.str());
  // Angled: never beside the includer, and from the first angled entry.
  EXPECT_EQ("/sys/a.h", lookup("a.h", true, From));
  EXPECT_EQ("/sys/q.h", lookup("q.h", true, From));
  EXPECT_EQ(1u, foundIndex());
  // The header's record takes its kind from the entry that found it, here the system directory.
  EXPECT_EQ(SrcMgr::C_System,
            search->getFileInfo(file("/sys/q.h")).foundCharacteristic);
  EXPECT_EQ("", lookup("none.h", true, From));

  // An empty search path leaves only the includer directories.
  search->setSearchPaths({}, 0, 0, false);
  EXPECT_EQ("/src/a.h", lookup("a.h", false, From));
  EXPECT_EQ("", lookup("s.h", false, From));
  // Skipping includer directories.
  search->setSearchPaths({userDir("/quote")}, 1, 1, true);
  // The includer list still names /src, which holds an a.h, but the flag makes the search pass
  // over it.
  EXPECT_EQ("/quote/a.h", lookup("a.h", false, From));
}

TEST_F(HeaderSearchTest, IncludeNextStartsAfterTheFoundEntry) {
  add("/one/x.h");
  add("/two/x.h");
  add("/three/x.h");
  search->setSearchPaths({userDir("/one"), userDir("/two"), userDir("/three")},
                         0, 3, false);
  EXPECT_EQ("/one/x.h", lookup("x.h", true));
  // An include_next search resumes one entry past the last hit. Next is a separate variable
  // because the lookup overwrites foundEntry.
  const DirectoryLookup *Next = foundEntry + 1;
  EXPECT_EQ("/two/x.h", lookup("x.h", true, {}, Next));
  Next = foundEntry + 1;
  EXPECT_EQ("/three/x.h", lookup("x.h", true, {}, Next));
  // The last hit was entry 2 of 3, so Next is now one past the end. It may be passed as a start
  // but never dereferenced, and the search has nothing left to try.
  Next = foundEntry + 1;
  EXPECT_EQ("", lookup("x.h", true, {}, Next));
  // The plain lookup is not disturbed by the include_next records.
  EXPECT_EQ("/one/x.h", lookup("x.h", true));
}

TEST_F(HeaderSearchTest, AbsoluteNames) {
  add("/abs/x.h");
  search->setSearchPaths({userDir("/abs")}, 0, 1, false);
  EXPECT_EQ("/abs/x.h", lookup("/abs/x.h", true));
  // /abs is also a search directory, but an absolute name does not go through the entries. That
  // leaves no found entry, an empty search path and the whole name as the relative part.
  EXPECT_EQ(nullptr, foundEntry);
  EXPECT_EQ("", searchPath.str());
  EXPECT_EQ("/abs/x.h", relativePath.str());
  // With a start entry an absolute name is never found.
  EXPECT_EQ("", lookup("/abs/x.h", true, {}, &search->searchPath()[0]));
}

TEST_F(HeaderSearchTest, MicrosoftRuleForLaterIncluders) {
  add("/outer/m.h");
  add("/outer/outer.c");
  add("/inner/inner.h");
  add("/path/m.h");
  add("/path/same.h");
  add("/outer/same.h");
  search->setSearchPaths({userDir("/path")}, 1, 1, false);
  // Includers run from the innermost outwards: inner.h is the file holding the include, and
  // outer.c is the one that included it. Only a hit beside a later one falls under the Microsoft
  // rule.
  Includers From{{file("/inner/inner.h"), dir("/inner")},
                 {file("/outer/outer.c"), dir("/outer")}};

  // Beside the second includer while the path finds another file: the
  // includer-side file wins with warning 907.
  EXPECT_EQ("/outer/m.h", lookup("m.h", false, From));
  // /path/m.h would have been found by the ordinary rules, so the two ways disagree and the choice
  // is reported.
  EXPECT_EQ(std::vector<unsigned>{907}, diagIds());
  ASSERT_EQ(1u, setup.consumer.records.size());
  EXPECT_EQ("#include resolved using non-portable Microsoft search rules as: "
            "/outer/m.h",
            setup.consumer.records[0].message);
  // Empties the consumer so that the check after the next lookup sees only what that lookup
  // reports.
  setup.consumer.clear();

  // Ignored warning: returned at once.
  setup.diagnostics.setSeverity(907, SeverityIgnored);
  // same.h also exists in both /outer and /path, so only the changed severity explains the
  // silence.
  EXPECT_EQ("/outer/same.h", lookup("same.h", false, From));
  EXPECT_TRUE(diagIds().empty());
}

TEST_F(HeaderSearchTest, MicrosoftRuleSameFileOnPathIsSilent) {
  add("/outer/outer.c");
  add("/outer/p.h");
  add("/inner/inner.h");
  // The search path holds the second includer's own directory. Both ways therefore reach the same
  // file entry, and there is nothing non-portable to warn about.
  search->setSearchPaths({userDir("/outer")}, 1, 1, false);
  Includers From{{file("/inner/inner.h"), dir("/inner")},
                 {file("/outer/outer.c"), dir("/outer")}};
  EXPECT_EQ("/outer/p.h", lookup("p.h", false, From));
  EXPECT_TRUE(diagIds().empty());
}

TEST_F(HeaderSearchTest, IncluderStateIsCopiedAfterTheTableGrows) {
  // The includer's record sits early in the table; the found file's record
  // is created later and grows the table, which moves every record.
  add("/sys/inc.h");
  search->setSearchPaths({systemDir("/sys")}, 0, 1, false);
  // This lookup creates the includer's record and marks it C_System, the value that must later
  // reach beside.h.
  EXPECT_EQ("/sys/inc.h", lookup("inc.h", true));
  for (int I = 0; I != 64; ++I)
    add("/sys/other" + std::to_string(I) + ".h");
  add("/sys/late/beside.h");
  for (int I = 0; I != 64; ++I)
    file("/sys/other" + std::to_string(I) + ".h");
  // The pair joins inc.h with a directory that is not its own. Since /sys/late is no search entry,
  // the C_System expected below can come only from the includer's record.
  Includers From{{file("/sys/inc.h"), dir("/sys/late")}};
  EXPECT_EQ("/sys/late/beside.h", lookup("beside.h", false, From));
  EXPECT_EQ(
      SrcMgr::C_System,
      search->getFileInfo(file("/sys/late/beside.h")).foundCharacteristic);
}

TEST_F(HeaderSearchTest, SystemPrefixRulesLastMatchWins) {
  add("/inc/vendor/a.h");
  add("/inc/vendor/own/b.h");
  add("/inc/c.h");
  search->setSearchPaths({userDir("/inc")}, 0, 1, false);
  // Each rule pairs a prefix of the name as included with whether it means a system header.
  // vendor/own/b.h begins with both vendor/ and vendor/own/, and the later rule makes it C_User.
  // vendor/a.h matches vendor/ but not vendor/own/, so it becomes C_System although its entry is a
  // user directory.
  search->setSystemPrefixRules(
      {{"", false}, {"vendor/", true}, {"vendor/own/", false}});
  struct Case {
    const char *name;
    unsigned characteristic;
  } Cases[] = {{"vendor/a.h", SrcMgr::C_System},
               {"vendor/own/b.h", SrcMgr::C_User},
               {"c.h", SrcMgr::C_User}};
  for (const Case &C : Cases) {
    std::string Found = lookup(C.name, true);
    // Stops here on a failed lookup, since the record check below needs a real file.
    ASSERT_FALSE(Found.empty()) << C.name;
    EXPECT_EQ(C.characteristic,
              search->getFileInfo(file(Found)).foundCharacteristic)
        << C.name;
  }
}

TEST_F(HeaderSearchTest, AddingASearchDirectoryForgetsCachedLookups) {
  add("/late2/q.h");
  add("/late1/l.h");
  add("/base/b.h");
  search->setSearchPaths(
      {userDir("/base"), userDir("/late1"), userDir("/late2")}, 1, 3, false);
  // The quoted search passes /base and /late1 and stops at index 2, which the cache keeps for this
  // name.
  EXPECT_EQ("/late2/q.h", lookup("q.h", false));
  EXPECT_EQ(2u, foundIndex());
  // A new quoted entry goes before the first angled one; the remembered
  // index 2 would resume the search behind it.
  add("/front/q.h");
  search->addSearchPath(userDir("/front"), /*IsAngled=*/false);
  // The order is now /base, /front, /late1, /late2. The new entry took index 1, so the first
  // angled entry moved from 1 to 2.
  EXPECT_EQ(2u, search->getFirstAngledEntry());
  EXPECT_EQ("/front/q.h", lookup("q.h", false));
  // The insertion may have moved the entries in memory, so the index is taken only after the new
  // lookup has set foundEntry again.
  EXPECT_EQ(1u, foundIndex());
  // Angled entries go last.
  add("/tail/t.h");
  search->addSearchPath(userDir("/tail"), /*IsAngled=*/true);
  EXPECT_EQ("/tail/t.h", lookup("t.h", true));
  // /tail lands behind the four earlier entries and leaves the first angled index alone.
  EXPECT_EQ(4u, foundIndex());
}

TEST_F(HeaderSearchTest, FrameworksHeadersThenPrivateHeaders) {
  add("/fw/Kit.framework/Headers/Kit.h");
  add("/fw/Kit.framework/PrivateHeaders/Secret.h");
  add("/fw2/Kit.framework/Headers/Only2.h");
  add("/fw2/Other.framework/Headers/O.h");
  // The true passed to userDir makes each entry a framework directory. A name such as Kit/Kit.h is
  // then split at the slash and tried as Kit.framework/Headers/Kit.h.
  search->setSearchPaths({userDir("/fw", true), userDir("/fw2", true)}, 0, 2,
                         false);
  EXPECT_EQ("/fw/Kit.framework/Headers/Kit.h", lookup("Kit/Kit.h", true));
  EXPECT_EQ("/fw/Kit.framework/Headers", searchPath.str());
  EXPECT_EQ("Kit.h", relativePath.str());
  // Headers has no Secret.h, so the same framework's PrivateHeaders is tried next, and searchPath
  // names the directory that matched.
  EXPECT_EQ("/fw/Kit.framework/PrivateHeaders/Secret.h",
            lookup("Kit/Secret.h", true));
  EXPECT_EQ("/fw/Kit.framework/PrivateHeaders", searchPath.str());
  // Kit was first found in /fw: its other copy is never used.
  EXPECT_EQ("", lookup("Kit/Only2.h", true));
  // An earlier failed lookup leaves Other free to be found in /fw2.
  EXPECT_EQ("/fw2/Other.framework/Headers/O.h", lookup("Other/O.h", true));
  EXPECT_EQ(1u, foundIndex());
  // A name without '/' never reaches a framework lookup.
  add("/fw/plain.h");
  // The file does lie directly in /fw, but a framework entry does not serve it as an ordinary
  // directory would.
  EXPECT_EQ("", lookup("plain.h", true));
}

TEST_F(HeaderSearchTest, SystemFrameworkMarkerInUserEntry) {
  add("/fw/Sys.framework/Headers/S.h");
  // The marker has no text; its presence in the framework directory is what counts.
  add("/fw/Sys.framework/.system_framework");
  add("/fw/Usr.framework/Headers/U.h");
  search->setSearchPaths({userDir("/fw", true)}, 0, 1, false);
  EXPECT_EQ("/fw/Sys.framework/Headers/S.h", lookup("Sys/S.h", true));
  // The marker overrides the entry, which was added as a user directory.
  EXPECT_EQ(SrcMgr::C_System,
            search->getFileInfo(file("/fw/Sys.framework/Headers/S.h"))
                .foundCharacteristic);
  EXPECT_EQ("/fw/Usr.framework/Headers/U.h", lookup("Usr/U.h", true));
  // Same entry but no marker, so the header keeps the entry's own kind. The marker works per
  // framework, not for all of /fw.
  EXPECT_EQ(SrcMgr::C_User,
            search->getFileInfo(file("/fw/Usr.framework/Headers/U.h"))
                .foundCharacteristic);
}

TEST_F(HeaderSearchTest, SubframeworkHeaders) {
  add("/fw/Top.framework/Headers/Top.h");
  add("/fw/Top.framework/Frameworks/Sub.framework/Headers/S.h");
  add("/fw/Top.framework/Frameworks/Sub.framework/PrivateHeaders/P.h");
  const FileEntry *Top = file("/fw/Top.framework/Headers/Top.h");
  // No lookup has run for Top.h, so its record is filled in by hand. The subframework header found
  // from it must take over this kind, as checked below.
  search->getFileInfo(Top).foundCharacteristic = SrcMgr::C_System;
  ovra::SmallString<128> SP, RP;
  const FileEntry *FE = search->LookupSubframeworkHeader("Sub/S.h", Top, &SP,
                                                         &RP, nullptr, nullptr);
  ASSERT_NE(nullptr, FE);
  EXPECT_EQ("/fw/Top.framework/Frameworks/Sub.framework/Headers/S.h",
            FE->getName());
  EXPECT_EQ("/fw/Top.framework/Frameworks/Sub.framework/Headers", SP.str());
  EXPECT_EQ("S.h", RP.str());
  EXPECT_EQ(SrcMgr::C_System, search->getFileInfo(FE).foundCharacteristic);
  FE = search->LookupSubframeworkHeader("Sub/P.h", Top, &SP, &RP, nullptr,
                                        nullptr);
  ASSERT_NE(nullptr, FE);
  EXPECT_EQ("/fw/Top.framework/Frameworks/Sub.framework/PrivateHeaders",
            SP.str());
  // Without a slash there is no subframework name to look for.
  EXPECT_EQ(nullptr, search->LookupSubframeworkHeader("S.h", Top, &SP, &RP,
                                                      nullptr, nullptr));
  add("/plain/p.h");
  // The including file is not inside any .framework directory, so there is no parent framework
  // whose Frameworks directory could be searched.
  EXPECT_EQ(nullptr,
            search->LookupSubframeworkHeader("Sub/S.h", file("/plain/p.h"), &SP,
                                             &RP, nullptr, nullptr));
}

/// A header-map file image (machine byte order) of (name, result) pairs.
std::string buildHeaderMap(
    const std::vector<std::pair<std::string, std::string>> &Entries) {
  // The builder keeps its default of 8 buckets, so callers may pass at most eight pairs: its
  // probing loop ends only on a free bucket.
  MapBuilder B;
  for (const auto &E : Entries)
    B.Entries.push_back({E.first, "", E.second});
  // With an empty prefix, the suffix alone is the whole result the map gives.
  return B.build();
}

TEST_F(HeaderSearchTest, HeaderMapsAbsoluteAndRewritingResults) {
  add("/real/abs.h");
  add("/real/Fw/ren.h");
  add("/later/Other/gone.h");
  // The search entry below is given the address of this map, so Map must stay alive for as long as
  // lookups use it.
  HeaderMap Map(ovra::MemoryBuffer::getMemBufferCopy(
                    buildHeaderMap({{"abs.h", "/real/abs.h"},
                                    {"ren.h", "Fw/ren.h"},
                                    {"Fw/ren.h", "/real/Fw/ren.h"},
                                    {"gone.h", "Other/gone.h"}}),
                    "/maps/test.hmap"),
                false);
  search->setSearchPaths(
      {DirectoryLookup(&Map, SrcMgr::C_User, false), userDir("/later")}, 0, 2,
      false);
  bool Mapped = false;
  EXPECT_EQ("/real/abs.h", lookup("abs.h", true, {}, nullptr, false, &Mapped));
  // An absolute result names the file outright, so the include was not renamed and the flag stays
  // false.
  EXPECT_FALSE(Mapped);
  // For a hit in a header map, the search path is the map file's own name.
  EXPECT_EQ("/maps/test.hmap", searchPath.str());

  // A relative result renames the include inside the same map.
  EXPECT_EQ("/real/Fw/ren.h",
            lookup("ren.h", true, {}, nullptr, false, &Mapped));
  // Two steps in one map: ren.h gives the relative Fw/ren.h, and that name, looked up again, gives
  // /real/Fw/ren.h.
  EXPECT_TRUE(Mapped);
  EXPECT_EQ("Fw/ren.h", relativePath.str());

  // Not listed under its new name: later entries search the new name, and
  // the cache remembers the rewrite.
  EXPECT_EQ("/later/Other/gone.h",
            lookup("gone.h", true, {}, nullptr, false, &Mapped));
  // The map turns gone.h into Other/gone.h but has no key of that name. Entry 1 then joins /later
  // with the new name, not the one asked for.
  EXPECT_TRUE(Mapped);
  EXPECT_EQ(1u, foundIndex());
  // Cleared so that the cached lookup has to set the flag itself. Without this, the true left by
  // the first call would hide a lost rewrite.
  Mapped = false;
  EXPECT_EQ("/later/Other/gone.h",
            lookup("gone.h", true, {}, nullptr, false, &Mapped));
  EXPECT_TRUE(Mapped);
}

TEST_F(HeaderSearchTest, IndexHeaderMapRecordsTheFramework) {
  add("/real/Kit/k.h");
  add("/real/Kit/sibling.h");
  HeaderMap Map(ovra::MemoryBuffer::getMemBufferCopy(
                    buildHeaderMap({{"Kit/k.h", "/real/Kit/k.h"},
                                    {"Kit/sibling.h", "/real/Kit/sibling.h"}}),
                    "/maps/index.hmap"),
                false);
  // The last argument, true for a header map, makes it an index map, whose hits also record the
  // framework part of the name.
  search->setSearchPaths({DirectoryLookup(&Map, SrcMgr::C_User, true)}, 0, 1,
                         false);
  EXPECT_EQ("/real/Kit/k.h", lookup("Kit/k.h", true));
  // Read this reference before the next lookup: a new record can grow the table and move the old
  // ones.
  const HeaderFileInfo &HFI = search->getFileInfo(file("/real/Kit/k.h"));
  EXPECT_TRUE(HFI.viaIndexMap);
  EXPECT_EQ("Kit", HFI.frameworkName);
  // A quoted sibling name from that header is retried as Kit/sibling.h.
  add("/elsewhere/dir.c");
  // /elsewhere has no sibling.h, and the map has no key with that bare name. The lookup can
  // succeed only by putting the includer's recorded framework, Kit, in front.
  Includers From{{file("/real/Kit/k.h"), dir("/elsewhere")}};
  EXPECT_EQ("/real/Kit/sibling.h", lookup("sibling.h", false, From));
}

// Stands in for the preprocessor's macro state: both questions get the same answer, whatever macro
// or module is asked about, and a test flips it through one field.
class GuardQueries : public IncludeGuardQueries {
public:
  bool defined = true;
  bool isMacroDefinedInLocalModule(const IdentifierInfo *, Module *) override {
    return defined;
  }
  bool hasDefinitionOrModuleMacros(const IdentifierInfo *) override {
    return defined;
  }
};

TEST_F(HeaderSearchTest, ImportOnceAndIncludeGuards) {
  add("/inc/once.h");
  add("/inc/guarded.h");
  const FileEntry *Once = file("/inc/once.h");
  const FileEntry *Guarded = file("/inc/guarded.h");
  const LangOptions &LO = setup.langOptions;

  // The two flags after the file say whether this is an import and whether modules are on. The
  // first import enters and marks the file as import-once.
  EXPECT_TRUE(search->ShouldEnterIncludeFile(LO, Once, true, false, nullptr));
  EXPECT_FALSE(search->ShouldEnterIncludeFile(LO, Once, true, false, nullptr));
  // A later include of an imported file is skipped too.
  EXPECT_FALSE(search->ShouldEnterIncludeFile(LO, Once, false, false, nullptr));
  // Only entries that were allowed count, so the two refusals leave the count at 1.
  EXPECT_EQ(1u, search->getEntryCount(Once));

  IdentifierInfo &Guard = setup.getIdentifiers().get("GUARDED_H");
  EXPECT_TRUE(
      search->ShouldEnterIncludeFile(LO, Guarded, false, false, nullptr));
  // The guard is attached after the first entry, since it only becomes known once the file has
  // been read.
  search->setGuardMacro(Guarded, &Guard);
  // No #define is processed here; setting the flag on the identifier is enough for the guard to
  // count as defined.
  Guard.setHasMacroDefinition(true);
  EXPECT_FALSE(
      search->ShouldEnterIncludeFile(LO, Guarded, false, false, nullptr));
  EXPECT_EQ(1u, search->getEntryCount(Guarded));
  Guard.setHasMacroDefinition(false);
  EXPECT_TRUE(
      search->ShouldEnterIncludeFile(LO, Guarded, false, false, nullptr));
  // With the macro undefined again the guard no longer blocks the file, so a second entry is
  // allowed and counted.
  EXPECT_EQ(2u, search->getEntryCount(Guarded));
}

TEST_F(HeaderSearchTest, PreprocessorSeesIncludeStateThroughItsHooks) {
  add("/inc/p.h");
  const FileEntry *P = file("/inc/p.h");
  Preprocessor &PP = setup.getPreprocessor(search.get());
  EXPECT_EQ(search.get(), PP.getHeaderSearch());
  // This overload takes the preprocessor instead of the language options. The second import is
  // refused, and the state is visible through the preprocessor's own pointer to the same search.
  EXPECT_TRUE(search->ShouldEnterIncludeFile(PP, P, true, false, nullptr));
  EXPECT_FALSE(search->ShouldEnterIncludeFile(PP, P, true, false, nullptr));
  EXPECT_EQ(1u, PP.getHeaderSearch()->getEntryCount(P));
}

TEST_F(HeaderSearchTest, ImportedGuardedHeaderReenteredOnlyWithModules) {
  add("/inc/g.h");
  const FileEntry *G = file("/inc/g.h");
  IdentifierInfo &Guard = setup.getIdentifiers().get("G_H");
  // A copy, so that turning modules on does not change the options the rest of the setup uses.
  LangOptions LO = setup.langOptions;
  LO.modulesEnabled = true;
  GuardQueries Queries;
  Queries.defined = false;
  // The search is given a pointer, so Queries must outlive the calls below.
  search->setIncludeGuardQueries(&Queries);

  EXPECT_TRUE(search->ShouldEnterIncludeFile(LO, G, true, true, nullptr));
  search->setGuardMacro(G, &Guard);
  // With the modules flag off, an imported file stays closed even though its guard is not defined.
  EXPECT_FALSE(search->ShouldEnterIncludeFile(LO, G, true, false, nullptr));
  // With modules, a guarded header outside any module may come back while
  // its guard is not visible.
  Guard.setHasMacroDefinition(true);
  // The identifier has a definition somewhere, but Queries says it is not visible here, so the
  // file's contents are needed again.
  EXPECT_TRUE(search->ShouldEnterIncludeFile(LO, G, true, true, nullptr));
  Queries.defined = true;
  // Only the answer of Queries has changed since the last call, and that alone closes the file.
  EXPECT_FALSE(search->ShouldEnterIncludeFile(LO, G, true, true, nullptr));
}

TEST_F(HeaderSearchTest, ImportedModuleHeadersReentry) {
  add("/builtin/stddef.h");
  add("/builtin/other.h");
  add("/inc/modular.h");
  // Lying in this directory is not enough for re-entry: other.h is there too and is refused,
  // because its name is not a builtin one.
  map().setBuiltinIncludeDir(dir("/builtin"));
  const LangOptions &LO = setup.langOptions;
  struct Case {
    const char *path;
    bool inCurrentModule;
    bool reentered;
  } Cases[] = {
      {"/builtin/stddef.h", true, true}, // builtin header of this module
      {"/builtin/other.h", true, false}, // not a builtin name
      {"/inc/modular.h", false, false},  // module header, no guard
  };
  for (const Case &C : Cases) {
    const FileEntry *F = file(C.path);
    // The last argument says whether the header belongs to the module being built. It must be set
    // before the first entry, because re-entry is decided from this mark.
    search->MarkFileModuleHeader(F, ModuleMap::NormalHeader, C.inCurrentModule);
    EXPECT_TRUE(search->ShouldEnterIncludeFile(LO, F, true, true, nullptr))
        << C.path;
    // The first import always enters; the second shows the rule. Each case uses its own file, so
    // no state carries over.
    EXPECT_EQ(C.reentered,
              search->ShouldEnterIncludeFile(LO, F, true, true, nullptr))
        << C.path;
  }
}

// Returns one fixed record for any file and counts the requests, which lets the test prove that
// the answer is merged in once and then kept.
class ExternalInfo : public ExternalHeaderInfoSource {
public:
  unsigned asked = 0;
  HeaderFileInfo lookupHeaderInfo(const FileEntry *) override {
    ++asked;
    HeaderFileInfo HFI;
    // Marks a record known only from the external source. getFileInfo must clear it when it hands
    // out the record for local use.
    HFI.externalOnly = true;
    HFI.importOnce = true;
    HFI.entryCount = 3;
    HFI.foundCharacteristic = SrcMgr::C_System;
    return HFI;
  }
};

TEST_F(HeaderSearchTest, ExternalHeaderInfoMergedOnce) {
  add("/inc/e.h");
  const FileEntry *E = file("/inc/e.h");
  ExternalInfo Source;
  search->setExternalHeaderInfoSource(&Source);
  // Nothing is recorded locally yet, and with WantExternal false the source is not consulted, so
  // the result is null.
  EXPECT_EQ(nullptr, search->getExistingFileInfo(E, /*WantExternal=*/false));
  const HeaderFileInfo *Existing = search->getExistingFileInfo(E, true);
  ASSERT_NE(nullptr, Existing);
  EXPECT_TRUE(Existing->importOnce);
  EXPECT_EQ(3u, Existing->entryCount);
  HeaderFileInfo &HFI = search->getFileInfo(E);
  EXPECT_EQ(3u, HFI.entryCount);
  EXPECT_FALSE(HFI.externalOnly);
  EXPECT_EQ(SrcMgr::C_System, HFI.foundCharacteristic);
  // Three queries, one request: the first did not want external data, the second fetched it, and
  // getFileInfo reused the result.
  EXPECT_EQ(1u, Source.asked);
}

TEST_F(HeaderSearchTest, LookupModuleSearchNames) {
  add("/fw/A.framework/Headers/A.h");
  add("/fw/A.framework/Modules/module.modulemap",
      "framework module A { umbrella header \"A.h\" }\n"
      "framework module A_Private { }\n");
  add("/fw/B.framework/Headers/B.h");
  add("/fw/B.framework/Modules/module.modulemap",
      "framework module B { }\nframework module BPrivate { }\n");
  search->setSearchPaths({systemDir("/fw", true)}, 0, 0, false);
  // There is no A_Private.framework. Dropping the _Private ending leads to A.framework, whose map
  // declares A_Private next to A.
  Module *M = search->lookupModule("A_Private", true);
  ASSERT_NE(nullptr, M);
  EXPECT_EQ("A_Private", M->name);
  // The same fallback for a name that ends in Private without an underscore: B.framework's map
  // holds the module.
  M = search->lookupModule("BPrivate", true);
  ASSERT_NE(nullptr, M);
  EXPECT_EQ("BPrivate", M->name);
  // The module is a system one because its framework was reached through a system entry, not
  // because of anything in the map.
  EXPECT_TRUE(M->systemModule);
  EXPECT_EQ(nullptr, search->lookupModule("C", true));
  EXPECT_EQ(nullptr, search->lookupModule("Zed", false));
}

TEST_F(HeaderSearchTest, LookupModuleInDirectoriesAndSubdirectories) {
  add("/inc/module.modulemap", "module Top { header \"t.h\" }\n");
  add("/inc/t.h");
  add("/inc/Nested/module.modulemap", "module Nested { }\n");
  add("/inc/deep/module.modulemap", "module Deep { }\n");
  search->setSearchPaths({userDir("/inc")}, 0, 1, false);
  // Top comes from the map directly in the search directory.
  EXPECT_NE(nullptr, search->lookupModule("Top", true));
  // Nested is found by trying the subdirectory that bears the module's name. Deep below cannot be
  // found so, because its directory is spelled deep.
  EXPECT_NE(nullptr, search->lookupModule("Nested", true));
  // Found only through the walk over all subdirectories.
  EXPECT_NE(nullptr, search->lookupModule("Deep", true));
  // The entry remembers that all its subdirectories have been walked, so the costly walk need not
  // be repeated.
  EXPECT_TRUE(search->searchPath()[0].haveSearchedAllModuleMaps());
  // Implicit maps off: no search at all.
  settings.implicitModuleMaps = false;
  EXPECT_EQ(nullptr, search->lookupModule("Unknown", true));
}

TEST_F(HeaderSearchTest, ModuleMapLoadingOnceAndPrivateCompanion) {
  add("/d/module.modulemap", "module D { }\n");
  add("/d/module.private.modulemap", "module D_Private { }\n");
  // The module name is missing, so parsing this map fails with an error.
  add("/bad/module.map", "module {\n");
  EXPECT_EQ(ModuleMapLoadResult::LoadedNow,
            search->loadModuleMapFile(dir("/d"), false, false));
  // Loading the directory's main map also brought in module.private.modulemap beside it, without a
  // second call.
  EXPECT_NE(nullptr, map().findModule("D_Private"));
  EXPECT_EQ(ModuleMapLoadResult::LoadedBefore,
            search->loadModuleMapFile(dir("/d"), false, false));
  EXPECT_EQ(ModuleMapLoadResult::Invalid,
            search->loadModuleMapFile(dir("/bad"), false, false));
  setup.consumer.clear();
  // A failed map is remembered as well: the answer is the same, and no new errors reach the
  // cleared consumer.
  EXPECT_EQ(ModuleMapLoadResult::Invalid,
            search->loadModuleMapFile(dir("/bad"), false, false));
  EXPECT_TRUE(diagIds().empty()); // not parsed again
  add("/none/x.h");
  // A directory without any map gives the same result as a broken one.
  EXPECT_EQ(ModuleMapLoadResult::Invalid,
            search->loadModuleMapFile(dir("/none"), false, false));
  // A framework's map lives in Modules, else directly in the directory.
  add("/f/X.framework/module.map", "framework module X { }\n");
  // X.framework has no Modules directory, so the map directly inside it is used.
  EXPECT_EQ(file("/f/X.framework/module.map"),
            search->lookupModuleMapFile(dir("/f/X.framework"), true));
}

TEST_F(HeaderSearchTest, ModuleSuggestionForFoundHeader) {
  add("/inc/module.modulemap",
      "module M { header \"m.h\"\n textual header \"t.h\" }\n");
  add("/inc/m.h");
  add("/inc/t.h");
  search->setSearchPaths({userDir("/inc")}, 0, 1, false);
  ModuleMap::KnownHeader Suggested;
  // The lookup() helper has no slot for a suggestion, so this test calls LookupFile directly.
  const FileEntry *FE =
      search->LookupFile("m.h", SourceLocation(), true, nullptr, foundEntry, {},
                         nullptr, nullptr, nullptr, &Suggested);
  ASSERT_NE(nullptr, FE);
  ASSERT_TRUE(Suggested);
  EXPECT_EQ("M", Suggested.getModule()->name);
  // A textual owner is no suggestion.
  FE = search->LookupFile("t.h", SourceLocation(), true, nullptr, foundEntry,
                          {}, nullptr, nullptr, nullptr, &Suggested);
  ASSERT_NE(nullptr, FE);
  // Suggested still held M from the first lookup, so this also shows that a lookup resets the slot
  // when it has nothing to suggest.
  EXPECT_FALSE(Suggested);
}

TEST_F(HeaderSearchTest, NoUndeclaredIncludesRejectsUnusedModules) {
  add("/inc/module.modulemap",
      "module Req [no_undeclared_includes] { use Used }\n"
      "module Used { header \"u.h\" }\n"
      "module Other { header \"o.h\" }\n");
  add("/inc/u.h");
  add("/inc/o.h");
  search->setSearchPaths({userDir("/inc")}, 0, 1, false);
  // Loaded up front, because Req must exist as a module before it can be passed as the one making
  // the include.
  ASSERT_EQ(ModuleMapLoadResult::LoadedNow,
            search->loadModuleMapFile(dir("/inc"), false, false));
  Module *Req = map().findModule("Req");
  ASSERT_NE(nullptr, Req);
  // Looks a name up on behalf of Req, whose declared uses then limit which headers may be found.
  auto Find = [&](const char *Name) {
    return search->LookupFile(Name, SourceLocation(), true, nullptr, foundEntry,
                              {}, nullptr, nullptr, Req, nullptr);
  };
  // Req declares that it uses Used, which owns u.h, so the header is allowed.
  EXPECT_NE(nullptr, Find("u.h"));
  // o.h exists and is on the search path, but it belongs to Other, which Req does not use. The
  // lookup then answers as if there were no such file.
  EXPECT_EQ(nullptr, Find("o.h"));
}

} // namespace
