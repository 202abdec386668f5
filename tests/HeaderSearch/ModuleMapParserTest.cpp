// The module-map language: tokens, module declarations, members and their
// diagnostics, over maps parsed from an in-memory tree.

#include "HeaderSearch/ModuleMapParser.h"

#include "Basic/VirtualFileSystem.h"
#include "HeaderSearchFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace tresk;
using namespace tresk::testing;

namespace {

// Feeds small module maps to the parser and checks three results: the module tree it builds, the
// diagnostic ids in the order they were reported, and the returned flag, which is true when the
// parsed map had errors. Files a map refers to have to be in the tree before the parse, because
// headers without a size and umbrella directories are looked up while it runs. Diagnostics pile up
// in one consumer for the length of a test, so an expected id list covers all parses since the
// last clear. Two groups of tests use real temporary directories instead, to exercise names
// holding a NUL.
class ModuleMapParserTest : public HeaderSearchTestBase {
protected:
  /// The named top-level module's dump, or "-" when it does not exist.
  std::string dump(const char *Name) {
    Module *M = map().findModule(Name);
    return M ? dumpModule(M) : "-";
  }
  // Texts come out in reporting order, notes included, so an index here matches the same index in
  // diagIds(). The tests below use this to pin one text to its id.
  std::vector<std::string> messages() const {
    std::vector<std::string> Out;
    for (const auto &R : setup.consumer.records)
      Out.push_back(R.message);
    return Out;
  }
};

TEST_F(ModuleMapParserTest, DeclarationsAndTheirDiagnostics) {
  struct Case {
    const char *text;
    // Expected ids in reporting order, with a note counted as its own entry. A redefinition
    // therefore takes two: 774 for the error and 930 for the note at the first definition.
    std::vector<unsigned> diags;
    const char *module; // module to dump
    // The dump puts submodules in braces and flags in brackets. "A{B,C[E]}" is A holding a plain B
    // and an explicit C, and "F[FSC]" is a framework module with the system and extern_c
    // attributes. "-" says that the declaration must leave no module behind.
    const char *tree;
    // Kept apart from diags because a report need not fail the parse: "module A { 42 }" reports
    // 758 and an unknown attribute reports 996, yet both expect false here.
    bool errors;
  } Cases[] = {
      {"module A { module B { } explicit module C { } }",
       {},
       "A",
       "A{B,C[E]}",
       false},
      {"framework module F [system] [extern_c] { }", {}, "F", "F[FSC]", false},
      {"module \"odd-name\" { }", {}, "odd-name", "odd-name", false},
      {"explicit module A { }", {765}, "A", "A", true},
      {"module A { }\nmodule A { module B { { } } }\nmodule After { }",
       {774, 930},
       "After",
       "After",
       true},
      {"module A { header \"x.h\"", {762, 928}, "A", "A[U]", true},
      {"module A\n", {755}, "A", "-", true},
      {"module { }", {761, 760, 760}, "A", "-", true},
      {"junk module A { }", {760}, "A", "A", true},
      // The rejected declaration leaves its body to the enclosing loops.
      {"module A { module B.C { } }", {775, 758, 760}, "A", "A", true},
      {"module A { }\nmodule A.B { }", {}, "A", "A{B}", false},
      {"module X.B { }", {761, 760, 760}, "X", "-", true},
      {"module A { }\nmodule A.Q.B { }", {771, 760, 760}, "A", "A", true},
      {"module A { 42 }", {758}, "A", "A", false},
      {"module A [unknown] { }", {996}, "A", "A", false},
      {"module A [1] [system] { }", {746, 760, 760}, "A", "-", true},
      {"module A [system { }", {763, 929}, "A", "-", false},
      {"module Darwin { }", {}, "Darwin", "Darwin", false},
      {"module * { }", {777}, "A", "-", true},
      {"explicit framework module * { }", {764}, "A", "-", false},
      {"framework module * { exclude Foo export * }",
       {754, 754},
       "A",
       "-",
       false},
      {"module A { module * { } }", {767}, "A", "A", true},
      {"module A { umbrella \"sub\" module * { export * } }",
       {},
       "A",
       "A[W]",
       false},
      {"module A { umbrella \"sub\" module * { }\n module * { } }",
       {768, 930},
       "A",
       "A[W]",
       true},
      {"module A { umbrella \"sub\" framework module * { exclude x } }",
       {766, 754, 754},
       "A",
       "A[W]",
       false},
      {"module A { umbrella \"sub\" module * { export x } }",
       {750},
       "A",
       "A[W]",
       false},
      {"module A { umbrella \"sub\" module * }", {756}, "A", "A[W]", true},
      {"extern module A \"missing.modulemap\"", {}, "A", "-", false},
      {"extern module A", {759}, "A", "-", true},
      {"extern junk", {760}, "A", "-", true},
      {"module A { } @", {779}, "A", "A", true},
  };
  // Numbers a directory for each case (/c0, /c1 and so on), so that no case meets the map file of
  // an earlier one.
  int N = 0;
  for (const Case &C : Cases) {
    // A fresh search per case: maps are parsed once per module map.
    search = std::make_unique<HeaderSearch>(settings, setup.sourceManager,
                                            setup.diagnostics,
                                            setup.langOptions, &setup.target);
    // Gives the rows with umbrella "sub" a real directory to cover. It has to use the same N as
    // the map below, which is why the increment waits until the parseMap call.
    add("/c" + std::to_string(N) + "/sub/s.h");
    // Drops the records of the previous case; otherwise its ids would lead the list compared
    // below.
    setup.consumer.clear();
    bool Errors =
        parseMap("/c" + std::to_string(N++) + "/module.modulemap", C.text);
    EXPECT_EQ(C.diags, diagIds()) << C.text;
    EXPECT_EQ(C.tree, dump(C.module)) << C.text;
    EXPECT_EQ(C.errors, Errors) << C.text;
  }
}

// "use X" names a module that does not exist, yet no text for it is expected: the parser just
// stores uses, and they are looked up when resolveUses is called. The three texts belong to the
// attribute and to the second declaration of A.
TEST_F(ModuleMapParserTest, DiagnosticTexts) {
  parseMap("/t/module.modulemap", "module A [bogus] { use X }\n"
                                  "module A { }\n");
  EXPECT_EQ((std::vector<std::string>{"unknown attribute 'bogus'",
                                      "redefinition of module 'A'",
                                      "previously defined here"}),
            messages());
}

TEST_F(ModuleMapParserTest, PragmaEndsTheMap) {
  add("/p/module.modulemap",
      "module A { }\n#pragma tresk module contents\nmodule B { }\n");
  // Calls parseModuleMapFile directly instead of going through parseMap, because the test needs
  // the offset at which parsing stopped.
  const FileEntry *F = file("/p/module.modulemap");
  unsigned Offset = 0;
  EXPECT_FALSE(
      map().parseModuleMapFile(F, false, F->getDir(), FileID(), &Offset));
  EXPECT_NE(nullptr, map().findModule("A"));
  EXPECT_EQ(nullptr, map().findModule("B"));
  EXPECT_EQ(13u, Offset); // the '#'

  // Split over two lines: the '#' is stray and the broken word is dropped.
  add("/q/module.modulemap", "#pragma tresk module\ncontents module C { }\n");
  F = file("/q/module.modulemap");
  // The first parse left 13 in this variable, so it goes back to 0 before it is passed again.
  Offset = 0;
  EXPECT_TRUE(
      map().parseModuleMapFile(F, false, F->getDir(), FileID(), &Offset));
  EXPECT_EQ(std::vector<unsigned>{779}, diagIds());
  EXPECT_NE(nullptr, map().findModule("C"));
  EXPECT_EQ(43u, Offset); // the end of the buffer
}

TEST_F(ModuleMapParserTest, IntegerLiteralsInHeaderAttributes) {
  // The contents matter by length alone: 17 bytes here, to match "size 17" and not 0x10, which is
  // 16.
  add("/i/a.h", "12345678901234567");
  add("/i/b.h", "12345678");
  // Covers hexadecimal, decimal and octal values (010 is 8), then malformed ones. "1.5" and "3u"
  // report twice, 779 for the bad literal and 769 for the value that is therefore absent, while
  // "size x" gives just 769. The repeated size accounts for 745 and the unknown attribute "color"
  // for 753.
  parseMap("/i/module.modulemap", "module A {\n"
                                  "  header \"a.h\" { size 0x10 size 17 }\n"
                                  "  header \"b.h\" { mtime 010 }\n"
                                  "  header \"c.h\" { size 1.5 }\n"
                                  "  header \"d.h\" { size 3u }\n"
                                  "  header \"e.h\" { color 3 }\n"
                                  "  header \"f.h\" { size x }\n"
                                  "}\n");
  EXPECT_EQ((std::vector<unsigned>{745, 779, 769, 779, 769, 753, 769}),
            diagIds());
  Module *A = map().findModule("A");
  ASSERT_NE(nullptr, A);
  // a.h: the second size (17) wins and matches, so it resolves when asked.
  map().resolveHeaderDirectives(file("/i/a.h"));
  ASSERT_EQ(1u, A->headersByKind[Module::HK_Normal].size());
  EXPECT_EQ("a.h", A->headersByKind[Module::HK_Normal][0].nameAsWritten);
  // Resolving a module's deferred headers takes all of them: b.h wanted
  // modification time 8 and is missing, which leaves the module available.
  bool Missing8 = false;
  // Searches by name and time because other headers of this map are missing as well, and their
  // order is of no interest here. The test for a present modificationTime has to come before the
  // dereference, since a directive may carry none.
  for (const auto &H : A->missingHeaderDirectives)
    if (H.fileName == "b.h" && H.modificationTime && *H.modificationTime == 8)
      Missing8 = true;
  EXPECT_TRUE(Missing8);
  EXPECT_TRUE(A->pendingHeaders.empty());
  // e.h had no size: resolved at once and missing.
  EXPECT_FALSE(A->available);
}

TEST_F(ModuleMapParserTest, SplicedIntegerLiteralIsReadAsItsSpelling) {
  // A backslash-newline inside the literal is not part of its spelling.
  add("/sp/a.h", "12345678901234567");
  // The map text holds 1, a backslash, a newline and 7. Reading the raw characters would stop at
  // the backslash or report a bad literal; the spelling without the splice is 17.
  parseMap("/sp/module.modulemap",
           "module A { header \"a.h\" { size 1\\\n7 } }\n");
  EXPECT_EQ(std::vector<unsigned>{}, diagIds());
  Module *A = map().findModule("A");
  ASSERT_NE(nullptr, A);
  // Nothing has asked for a.h yet, so the sized header still waits in pendingHeaders, where the
  // parsed value can be read. A header lookup before this point could resolve it and empty the
  // list.
  ASSERT_EQ(1u, A->pendingHeaders.size());
  ASSERT_TRUE(A->pendingHeaders[0].size.hasValue());
  EXPECT_EQ(17, *A->pendingHeaders[0].size);
}

TEST_F(ModuleMapParserTest, HeaderKindsAndUmbrellas) {
  for (const char *F : {"n.h", "p.h", "pt.h", "t.h", "x.h", "u.h"})
    add(std::string("/h/") + F);
  // Creates the directory that both A and B name as umbrella; "missing" is left out on purpose so
  // that C reports 995.
  add("/h/dir/d.h");
  // The expected ids follow the text. The second umbrella of A gives 778. exclude "x.h" gives 752
  // for the absent header keyword and 758 for the string left over. In "header x.h" the name is
  // not a string, so 752 is followed by 758 three times, for x, the dot and h. The missing
  // directory of C gives 995.
  parseMap("/h/module.modulemap", "module A {\n"
                                  "  header \"n.h\"\n"
                                  "  private header \"p.h\"\n"
                                  "  private textual header \"pt.h\"\n"
                                  "  textual header \"t.h\"\n"
                                  "  exclude header \"x.h\"\n"
                                  "  umbrella header \"u.h\"\n"
                                  "  umbrella \"dir\"\n"
                                  "  exclude \"x.h\"\n"
                                  "  header x.h\n"
                                  "}\n"
                                  "module B { umbrella \"dir\" }\n"
                                  "module C { umbrella \"missing\" }\n");
  Module *A = map().findModule("A");
  ASSERT_NE(nullptr, A);
  // Joins the names of one kind into a single string, so that one comparison checks contents,
  // order and count; a header filed twice or under the wrong kind shows up at once.
  auto Names = [&](unsigned Kind) {
    std::string Out;
    for (const auto &H : A->headersByKind[Kind])
      Out += H.nameAsWritten + ";";
    return Out;
  };
  EXPECT_EQ("n.h;", Names(Module::HK_Normal));
  EXPECT_EQ("t.h;", Names(Module::HK_Textual));
  EXPECT_EQ("p.h;", Names(Module::HK_Private));
  EXPECT_EQ("pt.h;", Names(Module::HK_PrivateTextual));
  EXPECT_EQ("x.h;", Names(Module::HK_Excluded));
  // The clash over the second umbrella leaves the first one in place.
  EXPECT_EQ(file("/h/u.h"), A->umbrella.getHeader());
  // "exclude" without "header" leaves the name to the body loop (758).
  EXPECT_EQ((std::vector<unsigned>{778, 752, 758, 752, 758, 758, 758, 995}),
            diagIds());
  // The second umbrella clashes at its name; a directory owned by another
  // module would clash at the keyword.
  Module *B = map().findModule("B");
  ASSERT_NE(nullptr, B);
  // The rejected umbrella of A must not have claimed the directory, or B would have been refused
  // it here.
  EXPECT_EQ(dir("/h/dir"), B->umbrella.getDirectory());
}

// Both modules name the same directory, and the one declared first keeps it. The id is the one
// used for a second umbrella within a single module, but the text names the owner, A. One record
// means that no note follows the error.
TEST_F(ModuleMapParserTest, UmbrellaDirectoryOwnedByAnotherModule) {
  add("/o/dir/d.h");
  parseMap("/o/module.modulemap",
           "module A { umbrella \"dir\" }\nmodule B { umbrella \"dir\" }\n");
  EXPECT_EQ(std::vector<unsigned>{778}, diagIds());
  ASSERT_EQ(1u, setup.consumer.records.size());
  EXPECT_EQ("umbrella for module 'A' already covers this directory",
            setup.consumer.records[0].message);
}

TEST_F(ModuleMapParserTest, RequiresAndItsExceptions) {
  add("/r/Tcl/a.h");
  add("/r/Tcl/b/c.h");
  add("/r/Tcl/ab.h");
  // Mixes a requirement list that must be kept (A) with two that are dropped for particular module
  // names (IOKit.avc and Tcl.Private). The last module has "!" with no feature after it, which
  // gives the single expected id, 751.
  parseMap("/r/module.modulemap",
           "module A { requires !cplusplus, opencl }\n"
           "module IOKit { module avc { requires cplusplus } }\n"
           "module Tcl { module Private { requires excluded\n"
           "  header \"n.h\"\n umbrella \"Tcl\" } }\n"
           "module Bad { requires ! }\n");
  Module *A = map().findModule("A");
  ASSERT_NE(nullptr, A);
  // The comma separates two requirements that keep their written order. A leading "!" is not part
  // of the feature name but clears wanted, so "!cplusplus" is stored as cplusplus with wanted
  // false.
  ASSERT_EQ(2u, A->requirements.size());
  EXPECT_EQ("cplusplus", A->requirements[0].feature);
  EXPECT_FALSE(A->requirements[0].wanted);
  EXPECT_EQ("opencl", A->requirements[1].feature);
  EXPECT_TRUE(A->requirements[1].wanted);
  EXPECT_TRUE(
      map().findModule("IOKit")->findSubmodule("avc")->requirements.empty());
  Module *P = map().findModule("Tcl")->findSubmodule("Private");
  ASSERT_NE(nullptr, P);
  // "requires excluded" leaves no requirement on Tcl.Private. Its effect goes to the headers of
  // the module instead, which the checks below find filed as textual.
  EXPECT_TRUE(P->requirements.empty());
  // Every file below the umbrella directory becomes textual, by name.
  std::string Textual;
  for (const auto &H : P->headersByKind[Module::HK_Textual])
    Textual += H.nameAsWritten + ";";
  // The files were added as a.h, b/c.h, ab.h but are expected sorted by path. "a.h" comes before
  // "ab.h" because the dot sorts before the letter b.
  EXPECT_EQ("/r/Tcl/a.h;/r/Tcl/ab.h;/r/Tcl/b/c.h;", Textual);
  // The missing n.h was made textual too.
  ASSERT_EQ(1u, P->missingHeaderDirectives.size());
  EXPECT_EQ(uint32_t(Module::HK_Textual), P->missingHeaderDirectives[0].kind);
  EXPECT_EQ(std::vector<unsigned>{751}, diagIds());
}

TEST_F(ModuleMapParserTest, ExportUseLinkConfigMacrosConflict) {
  // The expected ids in text order: the second export_as gives 744 and its repetition 994. Inside
  // S, export_as gives 776, use 780, config_macros 743, and the unquoted framework name 757, then
  // 758 for the leftover Kit. The trailing "export X." gives 773. The remaining declarations must
  // be silent, although X, U and Q name no modules.
  parseMap("/e/module.modulemap", "module A {\n"
                                  "  export *\n"
                                  "  export X.Y.*\n"
                                  "  export X.Y\n"
                                  "  export_as Pub\n"
                                  "  export_as Other\n"
                                  "  export_as Other\n"
                                  "  use U.V\n"
                                  "  link \"z\"\n"
                                  "  link framework \"Kit\"\n"
                                  "  config_macros [exhaustive] M1, M2\n"
                                  "  conflict Q, \"no Q\"\n"
                                  "  module S {\n"
                                  "    export_as Nope\n"
                                  "    use U\n"
                                  "    config_macros S1, S2\n"
                                  "    link framework Kit\n"
                                  "  }\n"
                                  "  export X.\n"
                                  "}\n");
  Module *A = map().findModule("A");
  ASSERT_NE(nullptr, A);
  // Three of the four export lines are stored; the unfinished "export X." adds nothing. A bare "*"
  // is an empty path with the wildcard set, and "X.Y.*" is a path of two names with the wildcard
  // set, so the star does not count as a path element.
  ASSERT_EQ(3u, A->pendingExports.size());
  EXPECT_TRUE(A->pendingExports[0].path.empty());
  EXPECT_TRUE(A->pendingExports[0].wildcard);
  EXPECT_EQ(2u, A->pendingExports[1].path.size());
  EXPECT_TRUE(A->pendingExports[1].wildcard);
  EXPECT_FALSE(A->pendingExports[2].wildcard);
  // The last name wins even though the change from Pub to Other was reported as a conflict.
  EXPECT_EQ("Other", A->exportAsName);
  ASSERT_EQ(1u, A->pendingUses.size());
  // First index the use declaration, then the component of its dotted path; each component pairs a
  // name with further data. "U.V" thus has U at 0 and V at 1.
  EXPECT_EQ("V", A->pendingUses[0][1].first);
  ASSERT_EQ(2u, A->linkLibraries.size());
  EXPECT_TRUE(A->linkLibraries[1].isFrameworkLink);
  EXPECT_EQ((std::vector<std::string>{"M1", "M2"}), A->configMacroNames);
  EXPECT_TRUE(A->exhaustiveConfigMacros);
  ASSERT_EQ(1u, A->pendingConflicts.size());
  EXPECT_EQ("no Q", A->pendingConflicts[0].message);
  Module *S = A->findSubmodule("S");
  ASSERT_NE(nullptr, S);
  // Macros and uses in a submodule are reported and then dropped, so S must hold neither.
  EXPECT_TRUE(S->configMacroNames.empty());
  EXPECT_TRUE(S->pendingUses.empty());
  EXPECT_EQ((std::vector<unsigned>{744, 994, 776, 780, 743, 757, 758, 773}),
            diagIds());
  auto Msgs = messages();
  // Index 0 is the text for 744 and index 5 the text for 757; both depend on the id order checked
  // just above.
  EXPECT_EQ("conflicting re-export of module 'A' as 'Pub' or 'Other'", Msgs[0]);
  EXPECT_EQ("expected framework name as a string", Msgs[5]);
}

TEST_F(ModuleMapParserTest, ConflictAndConfigMacroErrors) {
  // After an error the rest of the declaration goes back to the body loop. A missing comma gives
  // 748 and then 758 for the leftover "m"; a number in place of the message gives 749 and then 758
  // for the 3. The comma after M promises another macro, and the closing brace in its place gives
  // 747.
  parseMap("/x/module.modulemap", "module A {\n"
                                  "  conflict Q \"m\"\n"
                                  "  conflict Q.R, 3\n"
                                  "  config_macros M,\n"
                                  "}\n");
  EXPECT_EQ((std::vector<unsigned>{748, 758, 749, 758, 747}), diagIds());
  auto Msgs = messages();
  EXPECT_EQ("expected a message describing the conflict with 'Q.R'", Msgs[2]);
}

// The header is declared in Sub, but its absence is recorded on Top as well: the top-level module
// becomes unavailable and carries the missing directive, so a caller can learn the reason from Top
// alone.
TEST_F(ModuleMapParserTest, SubmoduleWithMissingHeaderDisablesTopLevel) {
  parseMap("/m/module.modulemap",
           "module Top { module Sub { header \"gone.h\" } module Fine { } }\n");
  Module *Top = map().findModule("Top");
  ASSERT_NE(nullptr, Top);
  EXPECT_FALSE(Top->available);
  ASSERT_EQ(1u, Top->missingHeaderDirectives.size());
  EXPECT_EQ("gone.h", Top->missingHeaderDirectives[0].fileName);
}

// The two maps share one search, so "module A.B" in the second file can extend the A of the first.
// That file is then listed as an additional map of A, because the file that defines A does not
// account for B.
TEST_F(ModuleMapParserTest, QualifiedTopLevelRecordsAdditionalMap) {
  parseMap("/one/module.modulemap", "module A { }\n");
  parseMap("/two/module.modulemap", "module A.B { }\n");
  Module *A = map().findModule("A");
  ASSERT_NE(nullptr, A->findSubmodule("B"));
  const auto *Extra = map().getAdditionalModuleMapFiles(A);
  ASSERT_NE(nullptr, Extra);
  EXPECT_TRUE(Extra->count(file("/two/module.modulemap")));
}

TEST_F(ModuleMapParserTest, ExternModuleParsesTheNamedMapOnce) {
  add("/ext/sub/other.modulemap", "module Ext { }\n");
  // The path is taken relative to the directory of the map that holds the declaration, so it leads
  // to /ext/sub. Parsing the named map a second time would declare Ext again and report a
  // redefinition, which the empty id list rules out.
  parseMap("/ext/module.modulemap",
           "extern module Ext \"sub/other.modulemap\"\n"
           "extern module Ext \"sub/other.modulemap\"\n");
  EXPECT_TRUE(diagIds().empty());
  Module *Ext = map().findModule("Ext");
  ASSERT_NE(nullptr, Ext);
  // The base directory is that of the map declaring Ext, not that of the map pointing to it.
  EXPECT_EQ(dir("/ext/sub"), Ext->baseDirectory);
}

// The real file system reads a name only up to a NUL: "other.modulemap\0x"
// must not parse other.modulemap.
TEST(ModuleMapParserRealFiles, ExternMapNameHoldingANulNamesNoFile) {
  // Has to be a writable array: mkdtemp replaces the six X characters in place with the name it
  // made.
  char Dir[] = "/tmp/mmap-nul-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(Dir));
  const std::string D = Dir;
  // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
  // the file closed before anything reads it.
  std::ofstream(D + "/other.modulemap") << "module Other { }\n";
  std::ofstream(D + "/module.modulemap")
      << "extern module Other \"other.modulemap\\0x\"\n";
  {
    // These objects hold references to one another, so each comes after the ones it is built from.
    // The enclosing block ends their lives before the files are removed below.
    LangOptions Lang;
    FileManager Files(FileSystemOptions(), vfs::getRealFileSystem());
    RecordingDiagnosticConsumer Consumer;
    DiagnosticsEngine Diags(new DiagnosticIDs(), new DiagnosticOptions(),
                            &Consumer, false);
    SourceManager Sources(Diags, Files);
    SimpleTargetInfo Target;
    HeaderSearchSettings Settings;
    HeaderSearch Search(Settings, Sources, Diags, Lang, &Target);
    const FileEntry *F = Files.getFile(D + "/module.modulemap");
    ASSERT_NE(nullptr, F);
    // No error is expected: an extern declaration whose map cannot be found is passed over
    // silently, as with "missing.modulemap" in the table above.
    EXPECT_FALSE(
        Search.getModuleMap().parseModuleMapFile(F, false, F->getDir()));
    EXPECT_EQ(nullptr, Search.getModuleMap().findModule("Other"));
  }
  // The files go first because rmdir refuses a directory that is not empty.
  std::remove((D + "/other.modulemap").c_str());
  std::remove((D + "/module.modulemap").c_str());
  rmdir(Dir);
}

// A header search over a fresh directory of the real file system, which
// reads a name only up to its first NUL.
class RealFileSearchTest : public ::testing::Test {
protected:
  std::string root;
  LangOptions lang;
  // Members are initialised in declaration order, and diags and sources take earlier members as
  // arguments. Moving one of them up would hand out an object not yet constructed.
  FileManager files{FileSystemOptions(), vfs::getRealFileSystem()};
  RecordingDiagnosticConsumer consumer;
  DiagnosticsEngine diags{new DiagnosticIDs(), new DiagnosticOptions(),
                          &consumer, false};
  SourceManager sources{diags, files};
  SimpleTargetInfo target;
  HeaderSearchSettings settings;
  // Created in SetUp once the settings are filled in. Being declared last, it is destroyed first,
  // while the objects it was built from still exist.
  std::unique_ptr<HeaderSearch> search;

  void SetUp() override {
    char Dir[] = "/tmp/fw-nul-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(Dir));
    root = Dir;
    settings.implicitModuleMaps = true;
    search =
        std::make_unique<HeaderSearch>(settings, sources, diags, lang, &target);
  }
  // Runs after a failed ASSERT in the test body too, so the directory does not stay behind.
  void TearDown() override { std::filesystem::remove_all(root); }
  // Rel is relative to root. The parent directories are made first because opening an output
  // stream does not create them. Without Text the file is empty, which is enough where its
  // existence is all that counts.
  void write(const std::string &Rel, const std::string &Text = "") {
    std::filesystem::path P = root + "/" + Rel;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P) << Text;
  }
};

// "Kit\0x" must not find the library file Kit of the framework.
TEST_F(RealFileSearchTest, ModuleNameHoldingANulGetsNoLinkLibrary) {
  // The library file that would give a module named plain Kit a link library; without it the final
  // check would hold for any name.
  write("Kit.framework/Kit");
  write("Kit.framework/Headers/Kit.h");
  write("Kit.framework/Modules/module.modulemap",
        "framework module \"Kit\\0x\" { umbrella header \"Kit.h\" }\n");
  ASSERT_EQ(ModuleMapLoadResult::LoadedNow,
            search->loadModuleMapFile(
                files.getDirectory(root + "/Kit.framework"), false, true));
  // The length has to be given: built from the literal alone, the string would end at the NUL and
  // ask for "Kit". The five bytes are K, i, t, NUL and x.
  Module *M = search->getModuleMap().findModule(std::string("Kit\0x", 5));
  ASSERT_NE(nullptr, M);
  EXPECT_TRUE(M->linkLibraries.empty());
}

// Header search itself (not only the preprocessor before it) must find no
// file for a name holding a NUL: a.h\0x used to find a.h.
TEST_F(RealFileSearchTest, IncludeNamesHoldingANulFindNoFile) {
  write("inc/a.h");
  write("fw/Top.framework/Headers/Top.h");
  write("fw/Top.framework/Frameworks/Sub.framework/Headers/S.h");
  search->setSearchPaths(
      {DirectoryLookup(files.getDirectory(root + "/inc"), SrcMgr::C_User,
                       /*IsFramework=*/false),
       DirectoryLookup(files.getDirectory(root + "/fw"), SrcMgr::C_User,
                       /*IsFramework=*/true)},
      0, 2, false);
  // Passes no including files, so a name can be found through the two search paths or as an
  // absolute path. Found is an output the call requires and the test ignores.
  auto Finds = [&](const std::string &Name) {
    const DirectoryLookup *Found = nullptr;
    return search->LookupFile(Name, SourceLocation(), true, nullptr, Found, {},
                              nullptr, nullptr, nullptr, nullptr, nullptr,
                              false) != nullptr;
  };
  // A subframework header is looked up from the file that includes it. Top.h lies in
  // Top.framework, which is what leads "Sub/S.h" to Frameworks/Sub.framework/Headers/S.h inside
  // it.
  const FileEntry *Top =
      files.getFile(root + "/fw/Top.framework/Headers/Top.h");
  ASSERT_NE(nullptr, Top);
  auto FindsSub = [&](const std::string &Name) {
    return search->LookupSubframeworkHeader(Name, Top, nullptr, nullptr,
                                            nullptr, nullptr) != nullptr;
  };
  // The explicit length keeps the NUL and the x; from the bare literal the string would be empty
  // and the names below would stay unchanged.
  const std::string Nul("\0x", 2);
  // One name for each route: a plain include directory, an absolute path and a framework
  // directory.
  for (const std::string &Name :
       {std::string("a.h"), root + "/inc/a.h", std::string("Top/Top.h")}) {
    SCOPED_TRACE(Name);
    // The plain name must be found first. Otherwise the next check could pass merely because the
    // tree or the search paths were set up wrongly.
    EXPECT_TRUE(Finds(Name));
    EXPECT_FALSE(Finds(Name + Nul));
  }
  EXPECT_TRUE(FindsSub("Sub/S.h"));
  EXPECT_FALSE(FindsSub("Sub/S.h" + Nul));
}

TEST_F(ModuleMapParserTest, FrameworkModuleGetsLinkLibrary) {
  add("/fw/Kit.framework/Kit");
  add("/fw/Kit.framework/Headers/Kit.h");
  // Inner is a framework module too but is nested in Kit. The single link library belongs to the
  // top-level module, and Inner must get none.
  add("/fw/Kit.framework/Modules/module.modulemap",
      "framework module Kit { umbrella header \"Kit.h\"\n"
      "  framework module Inner { } }\n");
  ASSERT_EQ(ModuleMapLoadResult::LoadedNow,
            search->loadModuleMapFile(dir("/fw/Kit.framework"), false, true));
  Module *Kit = map().findModule("Kit");
  ASSERT_NE(nullptr, Kit);
  ASSERT_EQ(1u, Kit->linkLibraries.size());
  EXPECT_EQ("Kit", Kit->linkLibraries[0].library);
  EXPECT_TRUE(Kit->linkLibraries[0].isFrameworkLink);
  EXPECT_TRUE(Kit->findSubmodule("Inner")->linkLibraries.empty());
  EXPECT_EQ(file("/fw/Kit.framework/Headers/Kit.h"), Kit->umbrella.getHeader());
}

TEST_F(ModuleMapParserTest, PrivateModuleNames) {
  add("/pm/module.modulemap", "module Foo { }\n");
  add("/pm/module.private.modulemap",
      "module Foo.Private { }\nmodule FooPrivate { }\n");
  ASSERT_EQ(ModuleMapLoadResult::LoadedNow,
            search->loadModuleMapFile(dir("/pm"), false, false));
  // Each of the two private modules gives a warning and a note 931: 993 for the submodule form
  // Foo.Private and 992 for the name FooPrivate. That makes R[3] the note of the second pair,
  // which carries the suggested spelling Foo_Private.
  EXPECT_EQ((std::vector<unsigned>{993, 931, 992, 931}), diagIds());
  const auto &R = setup.consumer.records;
  ASSERT_EQ(4u, R.size());
  EXPECT_EQ("private submodule 'Foo.Private' in private module map, expected "
            "top-level module",
            R[0].message);
  ASSERT_EQ(1u, R[3].fixIts.size());
  EXPECT_EQ("Foo_Private", R[3].fixIts[0].InsertedText);
}

// The text opens 20000 modules inside one another and closes them all. The parser has to give up
// at some depth, report that once and skip the rest with its braces balanced; finding After shows
// that it came out at the top level again.
TEST_F(ModuleMapParserTest, DeepNestingIsBoundedNotRecursedWithoutEnd) {
  std::string Text;
  const int Depth = 20000;
  for (int I = 0; I != Depth; ++I)
    Text += "module M" + std::to_string(I) + " { ";
  for (int I = 0; I != Depth; ++I)
    Text += "} ";
  Text += "module After { }\n";
  EXPECT_TRUE(parseMap("/deep/module.modulemap", Text));
  EXPECT_NE(nullptr, map().findModule("After"));
  EXPECT_EQ(1u, diagIds().size());
}

} // namespace

namespace {

TEST_F(ModuleMapParserTest, ExternCyclesAndChainsEnd) {
  // A map naming itself is parsed once.
  EXPECT_FALSE(parseMap("/cyc/module.modulemap",
                        "module Self { }\n"
                        "extern module Self \"module.modulemap\"\n"));
  EXPECT_NE(nullptr, map().findModule("Self"));
  // A long chain of distinct maps stops at a fixed depth with an error.
  const int Length = 200;
  // Every map declares one module and names the next map, so m1 leads to m2 and onwards. All of
  // them have to exist before m0 is parsed, since that single parse follows the whole chain.
  for (int I = Length; I != 0; --I)
    add("/chain/m" + std::to_string(I) + ".modulemap",
        "module M" + std::to_string(I) + " { }\nextern module N \"m" +
            std::to_string(I + 1) + ".modulemap\"\n");
  // The error belongs to the innermost map; the outer one parsed cleanly.
  EXPECT_FALSE(
      parseMap("/chain/m0.modulemap", "extern module N \"m1.modulemap\"\n"));
  EXPECT_NE(nullptr, map().findModule("M1"));
  // M1 was reached and M150 was not, so the chain stopped in between. The test leaves the exact
  // depth open.
  EXPECT_EQ(nullptr, map().findModule("M150"));
  EXPECT_EQ(1u, diagIds().size());
}

TEST_F(ModuleMapParserTest, NestingBoundHoldsAcrossExternMaps) {
  // Each map nests modules just below the bound and names the next map at
  // its innermost level: the bound must count all maps being parsed, or
  // the chain multiplies the recursion depth.
  const int Maps = 70, Depth = 250;
  // Writes the maps before any is parsed. Counted per map, 250 levels would stay within the bound
  // each time, yet 70 maps could stack up to 17500 levels.
  for (int M = Maps - 1; M >= 0; --M) {
    std::string Text;
    for (int I = 0; I != Depth; ++I)
      Text += "module M" + std::to_string(M) + "_" + std::to_string(I) + " { ";
    Text += "extern module X \"/ext" + std::to_string(M + 1) +
            "/module.modulemap\" ";
    for (int I = 0; I != Depth; ++I)
      Text += "} ";
    add("/ext" + std::to_string(M) + "/module.modulemap", Text);
  }
  const FileEntry *F = file("/ext0/module.modulemap");
  EXPECT_FALSE(map().parseModuleMapFile(F, false, F->getDir()));
  EXPECT_NE(nullptr, map().findModule("M0_0"));
  EXPECT_NE(nullptr, map().findModule("M1_0"));
  // M1_0 exists and M2_0 does not, which places the stop inside the second map, before its extern
  // declaration was reached.
  EXPECT_EQ(nullptr, map().findModule("M2_0"));
  // The second map gets the few levels left; its deeper body is skipped,
  // and with it the extern declaration that would go on.
  EXPECT_EQ(std::vector<std::string>{"module declarations nested too deeply"},
            messages());
}

} // namespace
