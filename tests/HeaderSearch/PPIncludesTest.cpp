//===- PPIncludesTest.cpp - Include directives and include lookup --------===//

#include "Basic/FileManager.h"
#include "Basic/VirtualFileSystem.h"
#include "HeaderSearch/HeaderSearch.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSettings.h"
#include "Preprocessor/PreprocessorSetup.h"
#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tresk {
// Runs a preprocessor with real header search over small file trees, mostly in memory, and checks
// both the tokens that come out and the diagnostic ids recorded. IncludeRun wires the managers
// together; a test adds its files, may call setPath and install an observer through pp(), then
// calls run, which enters the main file and lexes to its end. Order matters, since pp() builds the
// preprocessor on first use and setPath looks its directories up at once. Tests that need a
// location, a directory or a second buffer set up around the main file enter it and lex by hand.
bool isStandardHeaderName(ovra::StringRef Name);
} // namespace tresk

using namespace tresk;

namespace {

std::string lower(ovra::StringRef S) {
  std::string Out = S.str();
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, and a byte above 0x7F may be negative as a plain char.
  for (char &C : Out)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Out;
}

/// A file that reports the name it has on disk.
class RenamedFile : public vfs::File {
public:
  RenamedFile(std::unique_ptr<vfs::File> Inner, std::string RealName)
      : inner(std::move(Inner)), realName(std::move(RealName)) {}
  ovra::ErrorOr<vfs::Status> status() override { return inner->status(); }
  // Only the name differs from the wrapped file; status, contents and close are forwarded. This is
  // how a test can tell the spelling asked for from the spelling on disk.
  ovra::ErrorOr<std::string> getName() override { return realName; }
  ovra::ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
  getBuffer(const ovra::Twine &Name, int64_t FileSize,
            bool RequiresNullTerminator, bool IsVolatile) override {
    return inner->getBuffer(Name, FileSize, RequiresNullTerminator, IsVolatile);
  }
  std::error_code close() override { return inner->close(); }

private:
  std::unique_ptr<vfs::File> inner;
  std::string realName;
};

/// An in-memory file system that ignores letter case, as some hosts' do.
class CaseInsensitiveFileSystem : public vfs::FileSystem {
public:
  CaseInsensitiveFileSystem() : inner(new vfs::InMemoryFileSystem()) {}

  void addFile(const std::string &Path, const std::string &Text) {
    inner->addFile(Path, 0, ovra::MemoryBuffer::getMemBufferCopy(Text, Path));
    std::string Prefix;
    // Registers each directory prefix as well as the file, so that directory lookups ignore case
    // too. "/foo/bar.h" yields the keys "/foo" and "/foo/bar.h"; starting at 1 steps over the
    // leading slash, which would otherwise give an empty prefix.
    for (size_t I = 1; I <= Path.size(); ++I)
      if (I == Path.size() || Path[I] == '/')
        real[lower(Path.substr(0, I))] = Path.substr(0, I);
  }

  ovra::ErrorOr<vfs::Status> status(const ovra::Twine &Path) override {
    return inner->status(onDisk(Path));
  }
  ovra::ErrorOr<std::unique_ptr<vfs::File>>
  openFileForRead(const ovra::Twine &Path) override {
    // The resolved spelling serves both to open the file and as its reported name, so a request
    // for "/Foo/Bar.h" opens "/foo/bar.h" and says so.
    std::string Real = onDisk(Path);
    auto F = inner->openFileForRead(Real);
    if (!F)
      return F.getError();
    return std::unique_ptr<vfs::File>(new RenamedFile(std::move(*F), Real));
  }
  vfs::directory_iterator dir_begin(const ovra::Twine &Dir,
                                    std::error_code &EC) override {
    return inner->dir_begin(onDisk(Dir), EC);
  }
  std::error_code setCurrentWorkingDirectory(const ovra::Twine &P) override {
    return inner->setCurrentWorkingDirectory(P);
  }
  ovra::ErrorOr<std::string> getCurrentWorkingDirectory() const override {
    return inner->getCurrentWorkingDirectory();
  }

private:
  // Turns a requested path into the spelling that was added. Letter case is ignored, and a
  // relative path is treated as starting at the root, because the working directory plays no part
  // here.
  std::string onDisk(const ovra::Twine &Path) {
    std::string P = Path.str();
    // Drop "." and resolve ".." so that the table finds the name.
    std::vector<std::string> Parts;
    size_t I = 0;
    while (I <= P.size()) {
      size_t J = P.find('/', I);
      if (J == std::string::npos)
        J = P.size();
      std::string C = P.substr(I, J - I);
      // A ".." at the root is dropped instead of popping an empty vector. "/a/../B.h" leaves just
      // "B.h", so the key looked up is "/b.h".
      if (C == "..") {
        if (!Parts.empty())
          Parts.pop_back();
      } else if (!C.empty() && C != ".") {
        Parts.push_back(C);
      }
      I = J + 1;
    }
    std::string Norm;
    for (const std::string &C : Parts)
      Norm += "/" + C;
    auto It = real.find(lower(Norm));
    // An unknown path goes back unchanged, which leaves it to the inner file system to report the
    // error. The root also takes this way, as its normalized form is empty.
    return It == real.end() ? P : It->second;
  }

  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> inner;
  // Maps the lower-case path to the path as it was added. Two paths that differ only in case share
  // a key, and the later one wins.
  std::map<std::string, std::string> real;
};

/// Records what the include directives tell an observer.
class IncludeObserver : public PreprocessorObserver {
public:
  struct Seen {
    std::string name;
    bool hadFile;
  };
  std::vector<Seen> directives;
  // Directory offered when a header is not found. Empty means that no recovery is offered and the
  // failure stands.
  std::string recoveryDir;

  bool onFileNotFound(ovra::StringRef,
                      ovra::SmallVectorImpl<char> &RecoveryPath) override {
    if (recoveryDir.empty())
      return false;
    RecoveryPath.append(recoveryDir.begin(), recoveryDir.end());
    return true;
  }
  void onInclusionDirective(SourceLocation, const Token &,
                            ovra::StringRef LookupName, bool, CharSourceRange,
                            const FileEntry *File, ovra::StringRef,
                            ovra::StringRef, const Module *) override {
    // The name is copied because a StringRef does not own its characters, while the records are
    // read after preprocessing has ended. A null File means the lookup failed.
    directives.push_back({LookupName.str(), File != nullptr});
  }
};

/// A preprocessor with real header search over a given file system.
class IncludeRun {
public:
  explicit IncludeRun(ovra::IntrusiveRefCntPtr<vfs::FileSystem> FS)
      : files(FileSystemOptions(), FS),
        diags(new DiagnosticIDs(), new DiagnosticOptions(), &consumer, false),
        sources(diags, files), identifiers(langOpts),
        search(searchSettings, sources, diags, langOpts, &target),
        settings(std::make_shared<PreprocessorSettings>()) {}

  /// Search path: the user directories, then the system ones.
  void setPath(const std::vector<std::string> &User,
               const std::vector<std::string> &System = {}) {
    // Call this after the headers have been added: adding a file to the in-memory file system is
    // what creates its directories, and they are looked up here.
    std::vector<DirectoryLookup> Path;
    for (const std::string &D : User)
      Path.emplace_back(files.getDirectory(D), SrcMgr::C_User, false);
    for (const std::string &D : System)
      Path.emplace_back(files.getDirectory(D), SrcMgr::C_System, false);
    // User.size() is the index of the first system entry: {"/inc", "/inc2"} with no system
    // directories gives 2, one past the end. The 0 before it lets angled names search the user
    // directories too, which tests such as the one including <a.h> from /inc rely on.
    search.setSearchPaths(std::move(Path), 0,
                          static_cast<unsigned>(User.size()), false);
  }

  // Built lazily so that a test can still change langOpts after constructing the run. Later calls
  // return the same object, so an observer installed before run is the one that run uses.
  Preprocessor &pp() {
    if (!preprocessor)
      preprocessor = std::make_unique<Preprocessor>(
          settings, diags, langOpts, target, sources, identifiers, &search);
    return *preprocessor;
  }

  /// Preprocesses Main; the token spellings joined by spaces.
  std::string run(const std::string &Main,
                  SrcMgr::CharacteristicKind Kind = SrcMgr::C_User) {
    const FileEntry *FE = files.getFile(Main);
    EXPECT_NE(nullptr, FE) << Main;
    // EXPECT_NE records the failure but carries on, so the null entry has to be stopped here
    // before createFileID is given it.
    if (!FE)
      return "";
    sources.setMainFileID(sources.createFileID(FE, SourceLocation(), Kind));
    Preprocessor &P = pp();
    EXPECT_FALSE(P.EnterMainSourceFile());
    std::string Out;
    Token Tok;
    // The bound turns an include loop that never ends into a finished run with wrong output
    // instead of a hanging test.
    for (unsigned Guard = 0; Guard < 100000; ++Guard) {
      P.Lex(Tok);
      if (Tok.is(tok::eof))
        break;
      // Annotation tokens stand for parsed constructs and have no spelling of their own, so
      // getSpelling must not see them.
      if (Tok.isAnnotation())
        continue;
      if (!Out.empty())
        Out += ' ';
      Out += P.getSpelling(Tok);
    }
    return Out;
  }

  std::vector<unsigned> ids() const { return consumer.ids(); }

  // Members are constructed in this order whatever the initializer list says. Each must follow
  // what it is built from: diags takes &consumer, sources takes diags and files, and search takes
  // sources, diags and target. Destruction runs backwards, so the preprocessor goes before
  // everything it was given.
  LangOptions langOpts;
  FileManager files;
  RecordingDiagnosticConsumer consumer;
  DiagnosticsEngine diags;
  SourceManager sources;
  SimpleTargetInfo target;
  IdentifierTable identifiers;
  HeaderSearchSettings searchSettings;
  HeaderSearch search;
  std::shared_ptr<PreprocessorSettings> settings;
  std::unique_ptr<Preprocessor> preprocessor;
};

class MemoryIncludeTest : public ::testing::Test {
protected:
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> fs{
      new vfs::InMemoryFileSystem()};
  // Must stay below fs, which its initializer reads. GoogleTest creates a new fixture for each
  // test, so files and recorded ids do not carry over.
  IncludeRun r{fs};

  void add(const std::string &Path, const std::string &Text) {
    ASSERT_TRUE(
        fs->addFile(Path, 0, ovra::MemoryBuffer::getMemBufferCopy(Text, Path)));
  }
};

TEST_F(MemoryIncludeTest, DepthLimitRefusesTheIncludeAtExactly199Saved) {
  // main.c includes h1.h, h1.h includes h2.h and so on: while hN.h is on
  // top, N entries are saved under it, so h199.h's include is refused.
  for (unsigned Chain : {199u, 200u}) {
    SCOPED_TRACE(Chain);
    ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
        new vfs::InMemoryFileSystem());
    auto Add = [&](const std::string &P, const std::string &T) {
      FS->addFile(P, 0, ovra::MemoryBuffer::getMemBufferCopy(T, P));
    };
    Add("/main.c", "#include \"h1.h\"\n");
    // Only the last header has text, so the output shows directly whether the end of the chain was
    // reached.
    for (unsigned I = 1; I <= Chain; ++I)
      Add("/h" + std::to_string(I) + ".h",
          I == Chain ? "last\n"
                     : "#include \"h" + std::to_string(I + 1) + ".h\"\n");
    IncludeRun Run(FS);
    std::string Out = Run.run("/main.c");
    // With 199 headers the last include is issued by h198.h with 198 entries saved, so it passes
    // and h199.h supplies "last". With 200 one more comes from h199.h with 199 saved; it is
    // refused with 820 and the text in h200.h is not read.
    if (Chain == 199) {
      EXPECT_EQ("last", Out);
      EXPECT_TRUE(Run.ids().empty());
    } else {
      EXPECT_EQ("", Out);
      EXPECT_EQ(std::vector<unsigned>{820}, Run.ids());
    }
  }
}

TEST_F(MemoryIncludeTest, HeadersIncludingThemselvesTwiceUnwindAfterTheLimit) {
  // Unguarded, each level includes the next twice: without a bound past
  // the depth limit that is 2^199 entries. Once the limit was hit, files
  // already open are not entered again; a file that is not open still is.
  struct Row {
    const char *name;
    std::map<std::string, std::string> files;
    size_t tokens;    // one per header left open at the limit, and so on
    const char *tail; // how the output ends
  } Rows[] = {
      {"self",
       {{"/t.h", "#include \"t.h\"\n#include \"t.h\"\nt\n"}},
       199 + 2,
       "t t other end"},
      // The outer t.h's second include finds no u.h open and enters it.
      {"cycle",
       {{"/t.h", "#include \"u.h\"\n#include \"u.h\"\nt\n"},
        {"/u.h", "#include \"t.h\"\n#include \"t.h\"\nu\n"}},
       199 + 3,
       "t u u t other end"},
  };
  // In "self" each of the 199 open copies of t.h prints one t while unwinding, and main.c adds
  // "other" and "end". In "cycle" odd levels are t.h and even ones u.h, again 199 in all; the
  // second include at level 1 then enters u.h once more, where both includes of the open t.h are
  // skipped, so one extra u appears.
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.name);
    ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
        new vfs::InMemoryFileSystem());
    auto Add = [&](const std::string &P, const std::string &T) {
      FS->addFile(P, 0, ovra::MemoryBuffer::getMemBufferCopy(T, P));
    };
    Add("/main.c", "#include \"t.h\"\n#include \"other.h\"\nend\n");
    Add("/other.h", "other\n");
    for (const auto &F : R.files)
      Add(F.first, F.second);
    IncludeRun Run(FS);
    std::string Out = Run.run("/main.c");
    // run joins tokens with single spaces and none of these tokens contains one, so the count is
    // the number of spaces plus one, or 0 for empty output.
    size_t Tokens = Out.empty() ? 0 : 1;
    for (char C : Out)
      Tokens += C == ' ';
    EXPECT_EQ(R.tokens, Tokens);
    std::string Tail = R.tail;
    // An assertion and not an expectation, because the subtraction below would wrap around if the
    // output were shorter than the tail.
    ASSERT_GE(Out.size(), Tail.size());
    EXPECT_EQ(Tail, Out.substr(Out.size() - Tail.size()));
    // Only the deepest header's two includes are refused for depth.
    EXPECT_EQ((std::vector<unsigned>{820, 820}), Run.ids());
  }
}

TEST(IncludeLookupTest, ANameHoldingANulNamesNoFile) {
  // On the real file system: read up to the NUL, the name would be "a",
  // which exists beside the includer.
  char Dir[] = "/tmp/ppincludes-nul-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(Dir));
  // The NUL is held in a std::string so that concatenation keeps it; a "\0" literal would be taken
  // as an empty C string. Dir is an array because mkdtemp writes the generated name into it.
  std::string D = Dir, Nul(1, '\0');
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the preprocessor opens the file.
  std::ofstream(D + "/main.c") << "#include \"a" + Nul +
                                      "b.h\"\n#if __has_include(\"a" + Nul +
                                      "b.h\")\nfound\n#endif\n";
  std::ofstream(D + "/a") << "wrong\n";
  {
    IncludeRun Run(vfs::getRealFileSystem());
    // Empty output covers both directives: "wrong" would mean the include opened a, and "found"
    // that __has_include did.
    EXPECT_EQ("", Run.run(D + "/main.c"));
    std::vector<unsigned> Ids = Run.ids();
    // Looks for 812 among the ids instead of comparing the whole list, so further diagnostics
    // about the odd name do not matter.
    EXPECT_NE(Ids.end(), std::find(Ids.begin(), Ids.end(), 812u));
  }
  std::remove((D + "/main.c").c_str());
  std::remove((D + "/a").c_str());
  // rmdir removes only an empty directory, so both files have to go first.
  rmdir(Dir);
}

TEST_F(MemoryIncludeTest, RecoveryThroughTheObserverIsSilent) {
  // No search path is set and found.h is not beside main.c, so the angled and the quoted form both
  // fail at first and both depend on the observer. The header has no guard, hence "late" twice.
  add("/main.c", "#include <found.h>\n#include \"found.h\"\n");
  add("/late/found.h", "late\n");
  IncludeObserver Obs;
  Obs.recoveryDir = "/late";
  r.pp().setObserver(&Obs);
  EXPECT_EQ("late late", r.run("/main.c"));
  EXPECT_TRUE(r.ids().empty());
  ASSERT_EQ(2u, Obs.directives.size());
  EXPECT_TRUE(Obs.directives[0].hadFile);
}

TEST_F(MemoryIncludeTest, RecoveryKeepsTheIncludeNextStartOfOpenFiles) {
  // a.h is found in /inc; the recovery then puts /late before /inc (and
  // the search path moves). include_next in a.h must still go on after
  // /inc, not after whatever entry now sits where /inc was.
  add("/src/main.c", "#include <a.h>\n");
  // a.h comes from entry 0, so its include_next starts at entry 1, /inc2. Once /late is inserted
  // in front, entry 1 is /inc, and a start kept as a bare index would find the decoy b.h there and
  // print "wrong".
  add("/inc/a.h", "#include \"missing.h\"\n#include_next <b.h>\n");
  add("/inc/b.h", "wrong\n");
  add("/inc2/b.h", "right\n");
  add("/late/missing.h", "late\n");
  r.setPath({"/inc", "/inc2"});
  IncludeObserver Obs;
  Obs.recoveryDir = "/late";
  r.pp().setObserver(&Obs);
  EXPECT_EQ("late right", r.run("/src/main.c"));
  EXPECT_TRUE(r.ids().empty());
}

TEST_F(MemoryIncludeTest, QuietMissingIncludesStillReachTheObserver) {
  add("/main.c", "#include \"gone.h\"\nx\n");
  IncludeObserver Obs;
  r.pp().setObserver(&Obs);
  // Silences the diagnostic only. The directive is still reported, with a null file, so an
  // observer can collect missing headers without any error.
  r.pp().setQuietMissingIncludes(true);
  EXPECT_EQ("x", r.run("/main.c"));
  EXPECT_TRUE(r.ids().empty());
  ASSERT_EQ(1u, Obs.directives.size());
  EXPECT_EQ("gone.h", Obs.directives[0].name);
  EXPECT_FALSE(Obs.directives[0].hadFile);
}

TEST_F(MemoryIncludeTest, SingleFileOnlyReportsButNeverEnters) {
  add("/main.c", "#include \"a.h\"\nx\n");
  add("/a.h", "a\n");
  IncludeObserver Obs;
  r.pp().setObserver(&Obs);
  // The preprocessor already exists at this point, but it shares this settings object, so the flag
  // still takes effect.
  r.settings->singleFileOnly = true;
  EXPECT_EQ("x", r.run("/main.c"));
  ASSERT_EQ(1u, Obs.directives.size());
  EXPECT_TRUE(Obs.directives[0].hadFile);
}

TEST_F(MemoryIncludeTest, AuditedRegionIsReportedOnceAndTheIncludeGoesOn) {
  add("/main.c", "#include \"a.h\"\n#include \"a.h\"\n");
  add("/a.h", "a\n");
  const FileEntry *FE = r.files.getFile("/main.c");
  r.sources.setMainFileID(
      r.sources.createFileID(FE, SourceLocation(), SrcMgr::C_User));
  // The location can be formed only once the main file has an id, and it has to be in place before
  // the includes are lexed. That is why this test does not use run.
  r.pp().setPragmaARCCFCodeAuditedLoc(
      r.sources.getLocForStartOfFile(r.sources.getMainFileID()));
  ASSERT_FALSE(r.pp().EnterMainSourceFile());
  std::string Out;
  Token Tok;
  for (r.pp().Lex(Tok); Tok.isNot(tok::eof); r.pp().Lex(Tok))
    Out += r.pp().getSpelling(Tok);
  EXPECT_EQ("aa", Out);
  // Both ids belong to the first include, which also ends the region; the second include adds
  // nothing. Both headers are entered all the same, as "aa" shows.
  EXPECT_EQ((std::vector<unsigned>{818, 66}), r.ids());
}

TEST_F(MemoryIncludeTest, IncludeNextFromAFileFoundBesideItsIncluder) {
  // b.h was found beside main.c, not through a search-path entry.
  add("/main.c", "#include \"b.h\"\n");
  add("/b.h", "#include_next <c.h>\n");
  add("/inc/c.h", "c\n");
  r.setPath({"/inc"});
  EXPECT_EQ("c", r.run("/main.c"));
  // With no entry to continue after, the lookup warns with 946 and takes the path from its start,
  // so c.h is found in the very first entry.
  EXPECT_EQ(std::vector<unsigned>{946}, r.ids());
}

TEST_F(MemoryIncludeTest, IncludeNextAfterTheLastEntryFindsNothing) {
  add("/main.c", "#include <d.h>\n");
  // d.h comes from entry 0 of a path with one entry, so the search resumes at 1, past the end. It
  // must fail with 812 and not wrap around to d.h itself.
  add("/inc/d.h", "#include_next <d.h>\nd\n");
  r.setPath({"/inc"});
  EXPECT_EQ("d", r.run("/main.c"));
  EXPECT_EQ(std::vector<unsigned>{812}, r.ids());
}

TEST_F(MemoryIncludeTest, ImportOutsideObjectiveCIsAnExtensionAndEntersOnce) {
  // i.h has no guard of its own, so a second entry would print "i" twice; the single "i" is due to
  // #import alone.
  add("/main.c", "#import \"i.h\"\n#import \"i.h\"\n");
  add("/i.h", "i\n");
  EXPECT_EQ("i", r.run("/main.c"));
  EXPECT_TRUE(r.ids().empty()); // 905 is ignored by default
}

TEST_F(MemoryIncludeTest, IncludeMacrosKeepsTheDefinitionsAndDropsTokens) {
  add("/src/main.c", "X\n");
  add("/src/m.h", "#define X from_m\ndropped tokens\n");
  const FileEntry *FE = r.files.getFile("/src/main.c");
  r.sources.setMainFileID(
      r.sources.createFileID(FE, SourceLocation(), SrcMgr::C_User));
  Preprocessor &P = r.pp();
  ASSERT_FALSE(P.EnterMainSourceFile());
  FileID Builtin = r.sources.createFileID(ovra::MemoryBuffer::getMemBufferCopy(
      "#__include_macros \"/src/m.h\"\n##\n", "<built-in>"));
  P.setBuiltinDefinesFile(Builtin);
  // Entered after the main file, so it lies on top of the stack and is read first; X in main.c is
  // lexed when the macro is already defined. The ## in the buffer ends the stretch of dropped
  // tokens and is dropped with it.
  ASSERT_FALSE(P.EnterSourceFile(Builtin, nullptr, SourceLocation()));
  std::string Out;
  Token Tok;
  for (P.Lex(Tok); Tok.isNot(tok::eof); P.Lex(Tok))
    Out += P.getSpelling(Tok) + " ";
  EXPECT_EQ("from_m ", Out);
  EXPECT_TRUE(r.ids().empty());
}

TEST_F(MemoryIncludeTest, PragmaOnceMarkStopsReentry) {
  add("/src/o.h", "");
  const FileEntry *FE = r.files.getFile("/src/o.h");
  ASSERT_NE(nullptr, FE);
  // Asks header search directly, with no file entered. The same question gets the opposite answer
  // after the mark, so the mark alone makes the difference.
  EXPECT_TRUE(
      r.search.shouldEnterIncludeFile(r.pp(), FE, false, false, nullptr));
  r.search.markFileIncludedOnce(FE);
  EXPECT_FALSE(
      r.search.shouldEnterIncludeFile(r.pp(), FE, false, false, nullptr));
}

TEST(IncludeLookupTest, MicrosoftRuleSearchesBesideEveryFileOnTheStack) {
  // x.h sits beside main.c only; a/h.h, included from main.c, asks for it.
  for (bool MS : {false, true}) {
    SCOPED_TRACE(MS);
    ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
        new vfs::InMemoryFileSystem());
    auto Add = [&](const std::string &P, const std::string &T) {
      FS->addFile(P, 0, ovra::MemoryBuffer::getMemBufferCopy(T, P));
    };
    Add("/src/main.c", "#include \"a/h.h\"\n");
    Add("/src/a/h.h", "#include \"x.h\"\n");
    Add("/src/x.h", "x\n");
    IncludeRun Run(FS);
    Run.langOpts.MicrosoftCompatibility = MS;
    std::string Out = Run.run("/src/main.c");
    // Looking beside a/h.h fails in both runs. The Microsoft rule goes on to the directory of
    // main.c, finds /src/x.h and warns with 907; without it the search ends in 812.
    EXPECT_EQ(MS ? "x" : "", Out);
    std::vector<unsigned> Ids = Run.ids();
    if (MS)
      EXPECT_EQ(std::vector<unsigned>{907}, Ids);
    else
      EXPECT_EQ(std::vector<unsigned>{812}, Ids);
  }
}

TEST(IncludeLookupTest, MainFileFromABufferSearchesTheMainFileDirectory) {
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
      new vfs::InMemoryFileSystem());
  FS->addFile("/proj/near.h", 0,
              ovra::MemoryBuffer::getMemBufferCopy("near\n", "/proj/near.h"));
  IncludeRun Run(FS);
  // A buffer has no file entry and so no directory to search beside. The directory has to be given
  // before the first Lex, which is when the include is handled.
  FileID Main = Run.sources.createFileID(
      ovra::MemoryBuffer::getMemBufferCopy("#include \"near.h\"\n", "<stdin>"));
  Run.sources.setMainFileID(Main);
  Preprocessor &P = Run.pp();
  ASSERT_FALSE(P.EnterMainSourceFile());
  // A client that knows where the buffer belongs says so.
  P.setMainFileDirectory(Run.files.getDirectory("/proj"));
  Token Tok;
  std::string Out;
  for (P.Lex(Tok); Tok.isNot(tok::eof); P.Lex(Tok))
    Out += P.getSpelling(Tok);
  EXPECT_EQ("near", Out);
  EXPECT_TRUE(Run.ids().empty());
}

TEST(IncludePathCaseTest, StandardHeaderList) {
  // Case is ignored, but otherwise the whole name must match, so one extra letter or byte is
  // enough to fail. Names under boost/ are accepted whatever follows, and a backslash does not
  // count as a separator.
  struct Row {
    const char *name;
    bool listed;
  } Rows[] = {
      {"stdio.h", true},
      {"Stdio.H", true},
      {"sys/types.h", true},
      {"condition_variable", true},
      {"boost/anything/at_all.hpp", true},
      {"BOOST/Config.hpp", true},
      {"mylib.h", false},
      {"condition_variables", false},
      {"stdio.h\xc3", false},
      {"sys\\types.h", false},
      {"", false},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(R.listed, isStandardHeaderName(R.name)) << R.name;
}

TEST(IncludePathCaseTest, RespellsTheNameWithTheCaseOnDisk) {
  // The two ids follow the standard header list: Stdio.h and BOOST/Config.hpp, included from a
  // system header, give 950, while MyLib.h, which is not listed, gives 951.
  struct Row {
    const char *include; // the directive's name, delimiters included
    const char *onDisk;  // the header's real path
    bool systemIncluder; // the including file is a system header
    unsigned id;         // 0: no warning
    const char *fixIt;
  } Rows[] = {
      {"\"Foo/Bar.h\"", "/foo/bar.h", false, 950, "\"foo/bar.h\""},
      {"\"foo/bar.h\"", "/foo/bar.h", false, 0, ""},
      // Repeated separators are kept and the closing quote stays.
      {"\"Foo//bar.h\"", "/foo/bar.h", false, 950, "\"foo//bar.h\""},
      {"\"a/../B.h\"", "/b.h", false, 950, "\"a/../b.h\""},
      {"<Stdio.h>", "/sys/stdio.h", true, 950, "<stdio.h>"},
      {"<MyLib.h>", "/sys/mylib.h", true, 951, "<mylib.h>"},
      {"<BOOST/Config.hpp>", "/sys/boost/config.hpp", true, 950,
       "<boost/config.hpp>"},
      {"\"/Abs/Path.h\"", "/abs/path.h", false, 950, "\"/abs/path.h\""},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.include);
    ovra::IntrusiveRefCntPtr<CaseInsensitiveFileSystem> FS(
        new CaseInsensitiveFileSystem());
    FS->addFile("/main.c", std::string("#include ") + R.include + "\n");
    FS->addFile(R.onDisk, "x\n");
    IncludeRun Run(FS);
    // Shown so that the test sees which of the two it was.
    Run.diags.setSeverity(951, 3);
    // Only headers under /sys need a search path. The others are found beside /main.c or by their
    // absolute name.
    if (std::string(R.onDisk).compare(0, 5, "/sys/") == 0)
      Run.setPath({}, {"/sys"});
    Run.run("/main.c", R.systemIncluder ? SrcMgr::C_System : SrcMgr::C_User);
    if (!R.id) {
      EXPECT_TRUE(Run.ids().empty());
      continue;
    }
    // Asserted so that indexing the first record is valid; the same holds for the fix-it below.
    // The replacement is compared with its delimiters, since it covers the whole name token.
    ASSERT_EQ(1u, Run.consumer.records.size());
    const auto &Rec = Run.consumer.records[0];
    EXPECT_EQ(R.id, Rec.id);
    ASSERT_EQ(1u, Rec.fixIts.size());
    EXPECT_EQ(R.fixIt, Rec.fixIts[0].InsertedText);
    EXPECT_NE(std::string::npos, Rec.message.find(R.fixIt));
  }
}

} // namespace
