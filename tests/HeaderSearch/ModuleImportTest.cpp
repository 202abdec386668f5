//===- ModuleImportTest.cpp - Includes that turn into module imports ------===//
//
// An include of a header that a module owns, while modules are enabled,
// asks the module import handler instead of entering the header. These
// tests drive that path over real header search and module maps, with a
// handler that records its calls and answers what each test wants, from a
// file lexer and from a pretokenized file.
//
//===----------------------------------------------------------------------===//

#include "Basic/DiagnosticIDs.h"
#include "Basic/FileManager.h"
#include "Basic/VirtualFileSystem.h"
#include "HeaderSearch/HeaderSearch.h"
#include "HeaderSearch/ModuleMap.h"
#include "Preprocessor/ClientHooks.h"
#include "Preprocessor/Module.h"
#include "Preprocessor/PTHBuilder.h"
#include "Preprocessor/PTHLexer.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSettings.h"
#include "Preprocessor/PreprocessorSetup.h"
#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tresk;

namespace {

/// Records each import and answers with a chosen module and outcome.
class RecordingImportHandler : public ModuleImportHandler {
public:
  struct Call {
    std::string path;
    std::vector<SourceLocation> locations;
    SourceLocation importLoc;
    uint32_t visibility;
    bool fromInclude;
  };
  std::vector<Call> calls;

  explicit RecordingImportHandler(ModuleMap &Map) : map(Map) {}

  /// Answer with the module the path names (else none).
  bool answerModule = false;
  unsigned outcome = 0;
  /// Sets fatalImportFailure when answering.
  bool fatal = false;

  ModuleImportResult importModule(SourceLocation ImportLoc, ModuleIdPath Path,
                                  uint32_t Visibility,
                                  bool IsInclusionDirective) override {
    Call C{"", {}, ImportLoc, Visibility, IsInclusionDirective};
    Module *M = nullptr;
    for (const auto &Step : Path) {
      if (!C.path.empty())
        C.path += '.';
      C.path += Step.first->getName().str();
      C.locations.push_back(Step.second);
      M = M ? M->findSubmodule(Step.first->getName())
            : map.findModule(Step.first->getName());
    }
    calls.push_back(C);
    if (fatal)
      fatalImportFailure = true;
    return ModuleImportResult(answerModule ? M : nullptr, outcome);
  }

private:
  ModuleMap &map;
};

/// Records the module each inclusion directive reports as imported.
class ImportObserver : public PreprocessorObserver {
public:
  /// Per directive: the imported module's full name, "-" for none.
  std::vector<std::string> imported;

  void onInclusionDirective(SourceLocation, const Token &, ovra::StringRef,
                            bool, CharSourceRange, const FileEntry *,
                            ovra::StringRef, ovra::StringRef,
                            const Module *M) override {
    imported.push_back(M ? M->getFullModuleName() : "-");
  }
};

/// A preprocessor with modules enabled over header search on an in-memory
/// file system; /inc is the search path.
class ModuleImportTest : public ::testing::Test {
protected:
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> fs{
      new vfs::InMemoryFileSystem()};
  LangOptions langOpts;
  FileManager files{FileSystemOptions(), fs};
  RecordingDiagnosticConsumer consumer;
  DiagnosticsEngine diags{new DiagnosticIDs(), new DiagnosticOptions(),
                          &consumer, false};
  SourceManager sources{diags, files};
  SimpleTargetInfo target;
  std::unique_ptr<IdentifierTable> identifiers;
  HeaderSearchSettings searchSettings;
  std::unique_ptr<HeaderSearch> search;
  std::shared_ptr<PreprocessorSettings> settings =
      std::make_shared<PreprocessorSettings>();
  std::unique_ptr<RecordingImportHandler> handler;
  std::unique_ptr<PTHManager> pth;
  std::unique_ptr<Preprocessor> preprocessor;
  /// Puts /first before /inc on the search path.
  bool firstDir = false;

  ModuleImportTest() {
    langOpts.modulesEnabled = 1;
    searchSettings.implicitModuleMaps = true;
    add("/inc/module.modulemap", "module M {\n  header \"a.h\"\n"
                                 "  explicit module Sub { header \"s.h\" }\n"
                                 "}\n");
    add("/inc/a.h", "a\n");
    add("/inc/s.h", "s\n");
  }

  void add(const std::string &Path, const std::string &Text) {
    ASSERT_TRUE(
        fs->addFile(Path, 0, ovra::MemoryBuffer::getMemBufferCopy(Text, Path)));
  }

  /// Makes the preprocessor once the options are final; Stored files are
  /// then replayed from pretokenized data instead of being lexed.
  Preprocessor &pp(const std::vector<PTHBuilder::File> &Stored = {}) {
    if (preprocessor)
      return *preprocessor;
    identifiers = std::make_unique<IdentifierTable>(langOpts);
    search = std::make_unique<HeaderSearch>(searchSettings, sources, diags,
                                            langOpts, &target);
    std::vector<DirectoryLookup> Path;
    if (firstDir)
      Path.emplace_back(files.getDirectory("/first"), SrcMgr::C_User, false);
    Path.emplace_back(files.getDirectory("/inc"), SrcMgr::C_User, false);
    unsigned Count = unsigned(Path.size());
    search->setSearchPaths(std::move(Path), 0, Count, false);
    handler = std::make_unique<RecordingImportHandler>(search->getModuleMap());
    preprocessor = std::make_unique<Preprocessor>(
        settings, diags, langOpts, target, sources, *identifiers, search.get());
    preprocessor->setModuleImportHandler(handler.get());
    if (!Stored.empty()) {
      PTHBuilder D;
      D.files = Stored;
      D.build();
      std::string Error;
      pth = PTHManager::create(
          ovra::MemoryBuffer::getMemBufferCopy(D.data, "pth"), D.layout,
          *preprocessor, Error);
      EXPECT_TRUE(pth) << Error;
      preprocessor->setPTHManager(pth.get());
    }
    return *preprocessor;
  }

  /// Preprocesses Main up to the Eofs'th end of file. Annotations show as
  /// <include:M>, <begin:M> and <end:M>, earlier ends of file as <eof>.
  std::string run(const std::string &Main, unsigned Eofs = 1) {
    Preprocessor &P = pp();
    const FileEntry *FE = files.getFile(Main);
    EXPECT_NE(nullptr, FE) << Main;
    if (!FE)
      return "";
    sources.setMainFileID(
        sources.createFileID(FE, SourceLocation(), SrcMgr::C_User));
    EXPECT_FALSE(P.EnterMainSourceFile());
    std::string Out;
    Token Tok;
    for (unsigned Guard = 0; Guard != 1000; ++Guard) {
      P.Lex(Tok);
      std::string Text;
      if (Tok.is(tok::eof)) {
        if (--Eofs == 0)
          break;
        Text = "<eof>";
      } else if (Tok.isAnnotation()) {
        const char *Kind =
            Tok.is(tok::annot_module_include)
                ? "include"
                : Tok.is(tok::annot_module_begin)
                      ? "begin"
                      : Tok.is(tok::annot_module_end) ? "end" : "?";
        auto *M = static_cast<const Module *>(Tok.getAnnotationValue());
        Text = std::string("<") + Kind + ":" +
               (M ? M->getFullModuleName() : "") + ">";
      } else {
        Text = P.getSpelling(Tok);
      }
      Out += (Out.empty() ? "" : " ") + Text;
    }
    return Out;
  }

  Module *module(ovra::StringRef Name) {
    return search->getModuleMap().findModule(Name);
  }
  unsigned offsetOf(SourceLocation Loc) {
    return sources.getDecomposedLoc(Loc).second;
  }
};

TEST_F(ModuleImportTest, TheHandlersAnswerDecidesWhatTheIncludeDoes) {
  struct Row {
    const char *name;
    bool answerModule;
    unsigned outcome;
    const char *tokens;
    const char *observed; // module the observer sees imported; "" not called
    int visible;          // -1: not checked
  } Rows[] = {
      // Imported: the header stays out, an annotation stands for it.
      {"imported", true, 0, "<include:M> after", "-M", 1},
      {"imported, outcome ignored", true, 2, "<include:M> after", "-M", 1},
      // Outcome 1: entered as text with no module.
      {"textual", false, 1, "a after", "--", 0},
      // Outcome 2: entered as text, still as the module's header.
      {"textual in module", false, 2, "<begin:M> a <end:M> after", "--", -1},
      // Outcome 0: the directive ends, nothing is entered or reported.
      {"failed", false, 0, "after", "-", 0},
  };
  add("/src/main.c", "#include \"x.h\"\n#include <a.h>\nafter\n");
  add("/src/x.h", "");
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.name);
    // A fresh preprocessor for each row.
    preprocessor.reset();
    consumer.clear();
    ImportObserver Obs;
    Preprocessor &P = pp();
    P.setObserver(&Obs);
    handler->answerModule = R.answerModule;
    handler->outcome = R.outcome;
    EXPECT_EQ(R.tokens, run("/src/main.c"));
    std::string Observed;
    for (const std::string &M : Obs.imported)
      Observed += M;
    EXPECT_EQ(R.observed, Observed);
    EXPECT_TRUE(consumer.ids().empty());

    ASSERT_EQ(1u, handler->calls.size());
    const RecordingImportHandler::Call &C = handler->calls[0];
    EXPECT_EQ("M", C.path);
    // At the directive name of line 2; the path at the file name.
    EXPECT_EQ(15u + 1, offsetOf(C.importLoc));
    ASSERT_EQ(1u, C.locations.size());
    EXPECT_EQ(15u + 9, offsetOf(C.locations[0]));
    EXPECT_EQ(0u, C.visibility);
    EXPECT_TRUE(C.fromInclude);
    ASSERT_NE(nullptr, module("M"));
    if (R.visible >= 0) {
      EXPECT_EQ(R.visible == 1, P.getVisibleModules().isVisible(module("M")));
    }
  }
}

TEST_F(ModuleImportTest, AnImportPathRunsFromTheTopLevelModuleDown) {
  add("/src/main.c", "#include <s.h>\n");
  pp();
  handler->answerModule = true;
  EXPECT_EQ("<include:M.Sub>", run("/src/main.c"));
  ASSERT_EQ(1u, handler->calls.size());
  EXPECT_EQ("M.Sub", handler->calls[0].path);
  ASSERT_EQ(2u, handler->calls[0].locations.size());
  EXPECT_EQ(9u, offsetOf(handler->calls[0].locations[0]));
  EXPECT_EQ(9u, offsetOf(handler->calls[0].locations[1]));
  // The import made the submodule visible.
  EXPECT_TRUE(
      pp().getVisibleModules().isVisible(module("M")->findSubmodule("Sub")));
}

TEST_F(ModuleImportTest, NoImportWhereTheHeaderIsTheCurrentModulesOwn) {
  struct Row {
    const char *name;
    const char *currentModule;
    bool textual;
    bool singleFileOnly;
    const char *tokens;
    unsigned imports;
  } Rows[] = {
      {"own module", "M", false, false, "<begin:M> a <end:M>", 0},
      {"own module, headers textual", "M", true, false, "a", 0},
      {"other module", "N", false, false, "<include:M>", 1},
      // Never entered, so never imported; the annotation still says
      // which module the header belongs to.
      {"single file only", "", false, true, "<include:M>", 0},
  };
  add("/src/main.c", "#include <a.h>\n");
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.name);
    preprocessor.reset();
    consumer.clear();
    langOpts.CurrentModuleName = R.currentModule;
    langOpts.CurrentModuleHeadersTextual = R.textual;
    settings->singleFileOnly = R.singleFileOnly;
    pp();
    handler->answerModule = true;
    EXPECT_EQ(R.tokens, run("/src/main.c"));
    EXPECT_EQ(R.imports, handler->calls.size());
    EXPECT_TRUE(consumer.ids().empty());
  }
}

TEST_F(ModuleImportTest, AnUnavailableModuleEndsTheDirectiveWithANote) {
  struct Row {
    const char *module;
    const char *members;
    std::vector<unsigned> ids;
    const char *message;
  } Rows[] = {
      {"U",
       "requires nosuchfeature\n  header \"u.h\"",
       {diag::err_pp_module_unavailable_feature, diag::note_pp_implicit_import},
       "module 'U' requires feature 'nosuchfeature'"},
      {"V",
       "header \"u.h\"\n  header \"gone.h\"",
       {diag::err_pp_header_not_found, diag::note_pp_implicit_import},
       "header 'gone.h' not found"},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.module);
    preprocessor.reset();
    consumer.clear();
    std::string Dir = std::string("/inc/") + R.module;
    add(Dir + "/module.modulemap",
        std::string("module ") + R.module + " {\n  " + R.members + "\n}\n");
    add(Dir + "/u.h", "u\n");
    std::string Main = std::string("/src/") + R.module + ".c";
    add(Main, std::string("#include <") + R.module + "/u.h>\nafter\n");
    EXPECT_EQ("after", run(Main));
    EXPECT_TRUE(handler->calls.empty());
    ASSERT_EQ(R.ids, consumer.ids());
    EXPECT_EQ(R.message, consumer.records[0].message);
    EXPECT_EQ(std::string("submodule of top-level module '") + R.module +
                  "' implicitly imported here",
              consumer.records[1].message);
    EXPECT_EQ(9u, offsetOf(consumer.records[1].location));
  }
}

TEST_F(ModuleImportTest,
       AutoImportWarningNamesTheDirectiveAndSuggestsAnImport) {
  struct Row {
    const char *directive;
    bool inHeader; // in a header found on the path (for include_next)
    const char *message;
  } Rows[] = {
      {"#include <a.h>", false, "treating #include as an import of module 'M'"},
      {"#import <s.h>", false,
       "treating #import as an import of module 'M.Sub'"},
      {"#include_next <a.h>", true,
       "treating #include_next as an import of module 'M'"},
  };
  langOpts.LangObjC = 1;
  langOpts.LangObjC2 = 1;
  for (unsigned I = 0; I != sizeof(Rows) / sizeof(Rows[0]); ++I) {
    const Row &R = Rows[I];
    SCOPED_TRACE(R.directive);
    preprocessor.reset();
    consumer.clear();
    std::string N = std::to_string(I), Line = std::string(R.directive) + "\n";
    // include_next goes on after /first, where the header was found.
    add("/first/h" + N + ".h", R.inHeader ? Line : "");
    add("/src/main" + N + ".m",
        R.inHeader ? "#include <h" + N + ".h>\n" : Line);
    firstDir = true;
    pp();
    diags.setSeverity(diag::warn_pp_auto_module_import, 3);
    handler->answerModule = true;
    run("/src/main" + N + ".m");
    ASSERT_EQ(1u, consumer.records.size());
    const RecordingDiagnosticConsumer::Record &D = consumer.records[0];
    EXPECT_EQ(diag::warn_pp_auto_module_import, D.id);
    EXPECT_EQ(R.message, D.message);
    EXPECT_EQ(0u, offsetOf(D.location));
    ASSERT_EQ(1u, D.fixIts.size());
    std::string Path =
        std::string(R.message).substr(std::string(R.message).find('\'') + 1);
    Path.pop_back();
    EXPECT_EQ("@import " + Path + ";", D.fixIts[0].InsertedText);
    // From the '#' to the end of the file name.
    EXPECT_EQ(0u, offsetOf(D.fixIts[0].ReplacedRange.getBegin()));
    EXPECT_EQ(std::strlen(R.directive),
              offsetOf(D.fixIts[0].ReplacedRange.getEnd()));
  }
}

TEST_F(ModuleImportTest, AFatalFailureCutsTheFileOffAtTheDirective) {
  // h.h's guard is still open where the file is cut: that is no
  // unterminated group. main.c goes on after h.h.
  // Directives after the cut, while the failure stands, still hand the
  // client no token of their own.
  add("/src/main.c",
      "#include \"h.h\"\nafter\n#define X 1\nX\n#if X\ny\n#endif\n");
  add("/src/h.h", "#ifndef H\n#define H\n#include <a.h>\ncut\n#endif\n");
  pp();
  handler->fatal = true;
  // The file lexer hands the end of file to the client at once.
  EXPECT_EQ("<eof> after 1 y", run("/src/main.c", 2));
  EXPECT_EQ(1u, handler->calls.size());
  EXPECT_TRUE(consumer.ids().empty());
}

TEST_F(ModuleImportTest, AFatalFailureCutsAPretokenizedFileOff) {
  struct Row {
    const char *name;
    const char *main;
    const char *tokens;
  } Rows[] = {
      {"main file", "/src/h.h", ""},
      // The stored file ends at the directive and main.c goes on; unlike
      // a file lexer's, this cut hands no end of file to the client.
      {"included", "/src/main.c", "AFTER 1"},
  };
  // The stored header says "cut", the one on disk "CUT": the output
  // shows which was read.
  const std::string Header =
      "#ifndef H\n#define H\n#include \"a.h\"\ncut\n#endif\n";
  std::string OnDisk = Header;
  OnDisk.replace(OnDisk.find("cut"), 3, "CUT");
  add("/src/h.h", OnDisk);
  add("/src/main.c", "#include \"h.h\"\nAFTER\n#define X 1\nX\n");
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.name);
    preprocessor.reset();
    consumer.clear();
    pp({{"/src/h.h", Header}});
    handler->fatal = true;
    EXPECT_EQ(R.tokens, run(R.main));
    EXPECT_EQ(1u, handler->calls.size());
    EXPECT_TRUE(consumer.ids().empty());
  }
}

TEST_F(ModuleImportTest, APretokenizedFileImportsLikeALexedOne) {
  // Without a fatal failure the stored file goes on after the directive.
  const std::string Header = "#include \"a.h\"\nrest\n";
  add("/src/h.h", "#include \"a.h\"\nREST\n");
  add("/src/main.c", "#include \"h.h\"\n");
  pp({{"/src/h.h", Header}});
  handler->answerModule = true;
  EXPECT_EQ("<include:M> rest", run("/src/main.c"));
  EXPECT_EQ(1u, handler->calls.size());
}

} // namespace
