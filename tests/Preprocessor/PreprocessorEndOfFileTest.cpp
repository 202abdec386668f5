// What happens at the end of a file: the misspelled include guard, open
// pragma regions and module pragmas, the completion file, unused macros and
// the umbrella-directory check.

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "PPTestSupport.h"
#include "Preprocessor/HeaderSearchHooks.h"
#include "Preprocessor/Module.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

// Header search whose answers the tests set through its fields. It lets a test state what the
// preprocessor is told about files and modules, and see which guards it hands back.
struct FakeHeaderSearch : HeaderSearchHooks {
  // Filled by setGuardMacro. A later report for a file overwrites the earlier one, so size()
  // counts files and not calls.
  std::map<const FileEntry *, const IdentifierInfo *> guards;
  // Returned for every file alike; 1 makes each header look as if it is being entered for the
  // first time.
  unsigned entryCount = 1;
  Module *current = nullptr;
  std::vector<std::string> unavailable;
  void setGuardMacro(const FileEntry *File,
                     const IdentifierInfo *Macro) override {
    guards[File] = Macro;
  }
  unsigned getEntryCount(const FileEntry *) override { return entryCount; }
  // Knows one module at most: any name other than that of current gives null, as does a null
  // current. The flag makes no difference to the answer.
  Module *lookupModule(ovra::StringRef Name, bool) override {
    return current && current->name == Name ? current : nullptr;
  }
  // Matches on the exact path, so an entry in unavailable must be spelled the way the file was
  // added.
  bool isHeaderInUnavailableModule(const FileEntry *Header) override {
    for (const std::string &U : unavailable)
      if (Header->getName() == U)
        return true;
    return false;
  }
};

// Counts file changes of every reason. It sees only what happens after setObserver, so a test that
// installs it late leaves the entry into the main file out of the count.
struct ObserverCount : PreprocessorObserver {
  unsigned changes = 0;
  void onFileChange(SourceLocation, FileChangeReason,
                    SrcMgr::CharacteristicKind, FileID) override {
    ++changes;
  }
};

class EndOfFileTest : public MainFileTest {
protected:
  FakeHeaderSearch headers;

  using MainFileTest::MainFileTest;

  // Hides the base class's start so that no test can forget the hooks; the call has to be
  // qualified because this one-parameter overload hides the other.
  Preprocessor &start(ovra::StringRef Main) {
    return MainFileTest::start(Main, &headers);
  }

  /// Enters /guard.h (blank: no token reaches the tracker) from the first
  /// token of main and sets its guard tracker as the directive handlers
  /// would.
  void enterGuardedHeader(Preprocessor &PP, ovra::StringRef Guard,
                          ovra::StringRef Defined) {
    // Reading the first token gives the inclusion a valid location in main, and leaves the rest of
    // main to be read once the header ends.
    Token A;
    PP.Lex(A);
    // Thirty newlines give the header room for the offsets 8 and 18 used below while yielding no
    // token that would spoil the guard.
    ASSERT_TRUE(setup.addFile("/guard.h", std::string(30, '\n')));
    FileID F = enterIncludedFile(
        setup, PP, setup.fileManager.getFile("/guard.h"), A.getLocation());
    ASSERT_TRUE(F.isValid());
    SourceLocation Start = setup.sourceManager.getLocForStartOfFile(F);
    // The tracker belongs to the lexer of the current file, so it can be fetched only after the
    // header was entered; before that it would be main's.
    IncludeGuardTracker &G = PP.getCurrentFileLexer()->getGuardTracker();
    G.GuardMacro = PP.getIdentifierInfo(Guard);
    G.DefinedMacro = PP.getIdentifierInfo(Defined);
    G.GuardLocation = Start.getLocWithOffset(8);
    G.DefineLocation = Start.getLocWithOffset(18);
  }

  // The qualified name is needed: inside the class a plain lexToEnd would find this member and not
  // the helper. The tokens are thrown away, since callers look only at diagnostics and recorded
  // guards.
  void lexToEnd(Preprocessor &PP) {
    tresk::testing::lexToEnd(PP, [](const Token &) {});
  }
};

// The names differ by one added letter. The guard is recorded all the same, and the warning is
// followed by a note whose fix-it puts FOO_H in place of the misspelled name.
TEST_F(EndOfFileTest, GuardFollowedByAMisspelledDefineIsReported) {
  Preprocessor &PP = start("a\n");
  enterGuardedHeader(PP, "FOO_H", "FOO_HH");
  lexToEnd(PP);
  const FileEntry *Guarded = setup.fileManager.getFile("/guard.h");
  EXPECT_EQ(PP.getIdentifierInfo("FOO_H"), headers.guards[Guarded]);
  ASSERT_EQ(2u, setup.consumer.records.size());
  EXPECT_EQ("FOO_H is used as a header guard here, followed by #define of a "
            "different macro",
            setup.consumer.records[0].message);
  const auto &Note = setup.consumer.records[1];
  EXPECT_EQ("FOO_HH is defined here; did you mean FOO_H?", Note.message);
  ASSERT_EQ(1u, Note.fixIts.size());
  EXPECT_EQ("FOO_H", Note.fixIts[0].InsertedText);
}

// Each case changes one thing against the reported one: the number of entries, the distance
// between the names, or the misspelling itself. Silence concerns the diagnostics only, as the
// guard must still be recorded in all three.
TEST_F(EndOfFileTest, GuardChecksThatStaySilent) {
  struct Case {
    const char *guard, *defined;
    unsigned entries;
  } Cases[] = {{"FOO_H", "FOO_HH", 2}, // second inclusion
               {"FOO_H", "BAR_XY", 1}, // too far apart
               {"FOO_H", "FOO_H", 1}}; // the guard itself
  for (const Case &C : Cases) {
    // A fresh setup for each case keeps records and guards from adding up, so the count of one
    // guard below holds for that case alone.
    PreprocessorSetup Setup;
    FakeHeaderSearch Headers;
    Headers.entryCount = C.entries;
    ASSERT_TRUE(Setup.setMainFile("/main.c", "a\n").isValid());
    Preprocessor &PP = Setup.getPreprocessor(&Headers);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token A;
    PP.Lex(A);
    ASSERT_TRUE(Setup.addFile("/g.h", "\n"));
    FileID F = enterIncludedFile(Setup, PP, Setup.fileManager.getFile("/g.h"),
                                 A.getLocation());
    ASSERT_TRUE(F.isValid());
    IncludeGuardTracker &G = PP.getCurrentFileLexer()->getGuardTracker();
    G.GuardMacro = PP.getIdentifierInfo(C.guard);
    G.DefinedMacro = PP.getIdentifierInfo(C.defined);
    lexToEnd(PP);
    EXPECT_TRUE(Setup.consumer.records.empty()) << C.defined;
    EXPECT_EQ(1u, Headers.guards.size());
  }
}

TEST_F(EndOfFileTest, TokenAfterTheGuardMeansNoGuard) {
  Preprocessor &PP = start("a\n");
  enterGuardedHeader(PP, "FOO_H", "FOO_HH");
  // Stands in for a token outside the guarded block. With it set, neither the guard is recorded
  // nor the near miss reported, although the names are those of the reported case.
  PP.getCurrentFileLexer()->getGuardTracker().ReadAnyToken = true;
  lexToEnd(PP);
  EXPECT_TRUE(headers.guards.empty());
  EXPECT_TRUE(setup.consumer.records.empty());
}

TEST_F(EndOfFileTest, OpenPragmaRegionsAreReportedAndClosed) {
  Preprocessor &PP = start("a b\n");
  Token A;
  PP.Lex(A);
  PP.setPragmaARCCFCodeAuditedLoc(A.getLocation());
  PP.setPragmaAssumeNonNullLoc(A.getLocation());
  // The end of a token stream is no end of file for them.
  PP.EnterTokenStream(nullptr, 0, false, false);
  Token B;
  PP.Lex(B);
  EXPECT_TRUE(setup.consumer.records.empty());
  lexToEnd(PP);
  EXPECT_EQ((std::vector<unsigned>{diag::err_pp_arc_cf_audited_not_ended,
                                   diag::err_pp_assume_nonnull_not_ended}),
            setup.consumer.ids());
  // Reporting also clears both locations, so the same open region cannot be reported again at a
  // later end of file.
  EXPECT_TRUE(PP.getPragmaARCCFCodeAuditedLoc().isInvalid());
  EXPECT_TRUE(PP.getPragmaAssumeNonNullLoc().isInvalid());
}

TEST_F(EndOfFileTest, OpenModulePragmaIsClosedWithAModuleEndToken) {
  Preprocessor &PP = start("a\n");
  Module M("M", SourceLocation(), nullptr, false, false, 0);
  Token A;
  PP.Lex(A);
  PP.EnterSubmodule(&M, A.getLocation(), /*ForPragma=*/true);
  EXPECT_EQ(nullptr, PP.LeaveSubmodule(false)) << "a pragma entry is on top";
  Token T;
  PP.Lex(T);
  ASSERT_TRUE(T.is(tok::annot_module_end));
  EXPECT_EQ(&M, T.getAnnotationValue());
  // Main is "a\n": a is at offset 0 and the newline at 1. The token sits on that last newline, not
  // at offset 2 behind it.
  EXPECT_EQ(1u, setup.sourceManager.getFileOffset(T.getLocation()));
  EXPECT_EQ((std::vector<unsigned>{diag::err_pp_module_begin_without_end}),
            setup.consumer.ids());
  // Closing by force still counts as leaving the module, so its contents become visible as after a
  // proper end.
  EXPECT_TRUE(PP.getVisibleModules().isVisible(&M));
  PP.Lex(T);
  EXPECT_TRUE(T.is(tok::eof));
}

TEST_F(EndOfFileTest, CompletionFileEndsLexingEvenWhenIncluded) {
  Preprocessor &PP = start("a b\n");
  FileID F = enterCompletionHeader(setup, PP);
  ASSERT_TRUE(F.isValid());
  EXPECT_EQ(3u, setup.sourceManager.getFileOffset(PP.getCodeCompletionLoc()));
  Token T;
  PP.Lex(T);
  EXPECT_EQ("x", PP.getSpelling(T));
  do
    PP.Lex(T);
  while (T.isNot(tok::eof));
  // The end of file lies in the completion header and not in main, which shows that lexing never
  // returned to the includer.
  EXPECT_EQ(F, setup.sourceManager.getFileID(T.getLocation()));
  Token Again;
  PP.Lex(Again);
  EXPECT_TRUE(Again.is(tok::eof));
  EXPECT_EQ(T.getLocation(), Again.getLocation()) << "b is never read";
}

// Kind 0 is the complete unit, where the warning is due; with kind 1 the same candidates must give
// nothing.
TEST_F(EndOfFileTest, UnusedMacrosOnlyForACompleteUnit) {
  for (uint32_t Kind : {0u, 1u}) {
    PreprocessorSetup Setup;
    Setup.diagnostics.setSeverity(diag::warn_pp_macro_not_used, 3);
    ASSERT_TRUE(Setup.setMainFile("/m.c", "a b\n").isValid());
    Preprocessor &PP = Setup.getPreprocessor();
    PP.setUnitKind(Kind);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token A, B;
    PP.Lex(A);
    PP.Lex(B);
    // Candidates are plain locations, so a and b can serve without any macro being defined. Taking
    // b out again leaves one warning, at a.
    PP.addUnusedMacroCandidate(A.getLocation());
    PP.addUnusedMacroCandidate(B.getLocation());
    PP.removeUnusedMacroCandidate(B.getLocation());
    Token T;
    PP.Lex(T);
    ASSERT_TRUE(T.is(tok::eof));
    if (Kind == 0) {
      ASSERT_EQ(1u, Setup.consumer.records.size());
      EXPECT_EQ(A.getLocation(), Setup.consumer.records[0].location);
    } else {
      EXPECT_TRUE(Setup.consumer.records.empty());
    }
  }
}

class UmbrellaTest : public EndOfFileTest {
protected:
  // The options name the module being compiled; the tests put a Module of the same name in
  // headers.current, since lookupModule finds it by name.
  UmbrellaTest() : EndOfFileTest(compilingModule("Top")) {}
};

// Of the five files under /fw only sub/missed.hpp is reported, which shows that subdirectories are
// searched and the path is given relative to /fw. Top.h and used.h count as read, gone.h is
// unavailable and notes.txt is no header.
TEST_F(UmbrellaTest, HeadersTheUmbrellaLeavesOutAreReported) {
  ASSERT_TRUE(setup.addFile("/fw/Top.h", "\n"));
  ASSERT_TRUE(setup.addFile("/fw/used.h", "\n"));
  ASSERT_TRUE(setup.addFile("/fw/sub/missed.hpp", "\n"));
  ASSERT_TRUE(setup.addFile("/fw/gone.h", "\n"));
  ASSERT_TRUE(setup.addFile("/fw/notes.txt", "\n"));
  Module Top("Top", SourceLocation(), nullptr, false, false, 0);
  Top.umbrella = Module::Umbrella(setup.fileManager.getFile("/fw/Top.h"));
  headers.current = &Top;
  headers.unavailable.push_back("/fw/gone.h");
  // Main includes nothing, so a content cache made by hand is what marks these two headers as
  // having been read.
  setup.sourceManager.getOrCreateContentCache(
      setup.fileManager.getFile("/fw/used.h"));
  setup.sourceManager.getOrCreateContentCache(
      setup.fileManager.getFile("/fw/Top.h"));

  Preprocessor &PP = start("a\n");
  lexToEnd(PP);
  ASSERT_EQ(1u, setup.consumer.records.size());
  EXPECT_EQ("umbrella header for module 'Top' does not include header "
            "'sub/missed.hpp'",
            setup.consumer.records[0].message);
}

// missed.h is left out of the umbrella just as in the test above, but the lowered severity keeps
// it from being reported.
TEST_F(UmbrellaTest, CheckIsSkippedWhenItsWarningIsOff) {
  setup.diagnostics.setSeverity(diag::warn_pp_incomplete_umbrella, 1);
  ASSERT_TRUE(setup.addFile("/fw/Top.h", "\n"));
  ASSERT_TRUE(setup.addFile("/fw/missed.h", "\n"));
  Module Top("Top", SourceLocation(), nullptr, false, false, 0);
  Top.umbrella = Module::Umbrella(setup.fileManager.getFile("/fw/Top.h"));
  headers.current = &Top;
  Preprocessor &PP = start("a\n");
  lexToEnd(PP);
  EXPECT_TRUE(setup.consumer.records.empty());
}

} // namespace

namespace {

TEST_F(EndOfFileTest, IncludedSubmoduleEndsWithItsFile) {
  Preprocessor &PP = start("a b\n");
  Module M("M", SourceLocation(), nullptr, false, false, 0);
  Token A;
  PP.Lex(A);
  ASSERT_TRUE(setup.addFile("/m.h", "x\n"));
  FileID F = enterIncludedFile(setup, PP, setup.fileManager.getFile("/m.h"),
                               A.getLocation());
  ASSERT_TRUE(F.isValid());
  // The file has to be entered first: setTopFileSubmodule ties M to the file on top, and the end
  // of that file then closes it. The order expected is x, the end of M located in /m.h, then b.
  PP.EnterSubmodule(&M, A.getLocation(), /*ForPragma=*/false);
  PP.setTopFileSubmodule(&M);
  Token T;
  PP.Lex(T);
  EXPECT_EQ("x", PP.getSpelling(T));
  PP.Lex(T);
  ASSERT_TRUE(T.is(tok::annot_module_end));
  EXPECT_EQ(&M, T.getAnnotationValue());
  EXPECT_EQ(F, setup.sourceManager.getFileID(T.getLocation()));
  EXPECT_TRUE(PP.getVisibleModules().isVisible(&M));
  PP.Lex(T);
  EXPECT_EQ("b", PP.getSpelling(T));
}

// An invocation begun in an included file used to take the includer's
// tokens as its arguments. Its file's end ends it: 868, the name comes back
// unexpanded, then the module ends (a module pragma still open in the file,
// then the file's own submodule), then the includer's tokens. The forced end
// of the pragma's module used to become an argument token.
TEST_F(EndOfFileTest, InvocationEndsWithItsIncludedFile) {
  enum Kind { Plain, Submodule, OpenPragma };
  const char *Names[] = {"plain header", "submodule header",
                         "module pragma open in a submodule header"};
  for (Kind K : {Plain, Submodule, OpenPragma}) {
    SCOPED_TRACE(Names[K]);
    PreprocessorSetup Setup;
    ASSERT_TRUE(
        Setup.setMainFile("/main.c", "#define F(x) [x]\na 1) b\n").isValid());
    Preprocessor &PP = Setup.getPreprocessor(&headers);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Module M("M", SourceLocation(), nullptr, false, false, 0);
    Module P("P", SourceLocation(), nullptr, false, false, 1);
    Token A;
    // Reading a also takes in the #define line before it, so F is a macro by the time the header
    // uses it. What is left of main, "1) b", would complete the invocation if it were read as
    // arguments.
    PP.Lex(A);
    ASSERT_TRUE(Setup.addFile("/m.h", "x F(\n"));
    FileID F = enterIncludedFile(Setup, PP, Setup.fileManager.getFile("/m.h"),
                                 A.getLocation());
    ASSERT_TRUE(F.isValid());
    if (K != Plain) {
      PP.EnterSubmodule(&M, A.getLocation(), /*ForPragma=*/false);
      PP.setTopFileSubmodule(&M);
    }
    // P is entered after M and so lies inside it; the ends must come in the reverse order, P
    // before M.
    if (K == OpenPragma)
      PP.EnterSubmodule(&P, A.getLocation(), /*ForPragma=*/true);
    std::vector<std::string> Tokens;
    Token T;
    for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T)) {
      // A module end is an annotation with no spelling of its own, so it is shown by the name of
      // the module it carries.
      if (T.isNot(tok::annot_module_end))
        Tokens.push_back(PP.getSpelling(T));
      else
        Tokens.push_back("<end " +
                         static_cast<Module *>(T.getAnnotationValue())->name +
                         ">");
    }
    std::vector<std::string> Expected = {"x", "F", "1", ")", "b"};
    if (K != Plain)
      Expected.insert(Expected.begin() + 2, "<end M>");
    if (K == OpenPragma)
      Expected.insert(Expected.begin() + 2, "<end P>");
    EXPECT_EQ(Expected, Tokens);
    std::vector<unsigned> Diags = {diag::err_pp_unterminated_macro_invocation,
                                   diag::note_pp_macro_defined_here};
    if (K == OpenPragma)
      Diags.insert(Diags.begin(), diag::err_pp_module_begin_without_end);
    EXPECT_EQ(Diags, Setup.consumer.ids());
  }
}

// At the end of the main file the invocation ends as there without a module
// pragma (868, the name gone), but the forced module end still comes before
// the end of file.
TEST_F(EndOfFileTest, InvocationAtTheMainFileEndKeepsTheModuleEnd) {
  Preprocessor &PP = start("#define F(x) [x]\na F(1\n");
  Module M("M", SourceLocation(), nullptr, false, false, 0);
  Token T;
  PP.Lex(T);
  EXPECT_EQ("a", PP.getSpelling(T));
  PP.EnterSubmodule(&M, T.getLocation(), /*ForPragma=*/true);
  // Collecting the arguments of F runs into the end of main. Neither F nor its argument 1 comes
  // back; the next token is already the end of M.
  PP.Lex(T);
  ASSERT_TRUE(T.is(tok::annot_module_end));
  EXPECT_EQ(&M, T.getAnnotationValue());
  PP.Lex(T);
  EXPECT_TRUE(T.is(tok::eof));
  EXPECT_EQ((std::vector<unsigned>{diag::err_pp_module_begin_without_end,
                                   diag::err_pp_unterminated_macro_invocation,
                                   diag::note_pp_macro_defined_here}),
            setup.consumer.ids());
  // Reading past the end gives the end of file again, with no module end left over to appear a
  // second time.
  PP.Lex(T);
  EXPECT_TRUE(T.is(tok::eof));
}

TEST_F(EndOfFileTest, PragmaStringLexerIsNoFile) {
  Preprocessor &PP = start("a b\n");
  ObserverCount Count;
  Token A;
  PP.Lex(A);
  PP.setObserver(&Count);
  Token Text;
  Text.startToken();
  Text.setKind(tok::string_literal);
  PP.CreateString("x y", Text);
  // The length 3 is that of "x y". Both ends of the expansion range are a, which is why the tokens
  // read from the string have macro locations.
  PP.EnterSourceFileWithLexer(
      std::unique_ptr<Lexer>(Lexer::Create_PragmaLexer(
          Text.getLocation(), A.getLocation(), A.getLocation(), 3, PP)),
      nullptr);
  // Main stays the primary file while the string is on top, and the current file lexer is still
  // main's.
  EXPECT_TRUE(PP.isInPrimaryFile());
  EXPECT_EQ(setup.sourceManager.getMainFileID(),
            PP.getCurrentFileLexer()->getFileID());
  Token T;
  PP.Lex(T);
  EXPECT_EQ("x", PP.getSpelling(T));
  EXPECT_TRUE(T.getLocation().isMacroID());
  PP.Lex(T);
  EXPECT_EQ("y", PP.getSpelling(T));
  PP.Lex(T);
  EXPECT_TRUE(T.is(tok::eod)) << "the pragma text is a directive line";
  PP.Lex(T);
  EXPECT_EQ("b", PP.getSpelling(T));
  EXPECT_EQ(0u, Count.changes) << "no file change for a pragma string";
}

TEST_F(EndOfFileTest, CommentPasteDropsTheRestOfTheLine) {
  for (bool OnDirectiveLine : {false, true}) {
    PreprocessorSetup Setup;
    ASSERT_TRUE(Setup.setMainFile("/m.c", "a b c\nd\n").isValid());
    Preprocessor &PP = Setup.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token A;
    PP.Lex(A);
    // Two copies of a: one is read below, the other is still waiting in the stream when the paste
    // happens and has to be dropped with "b c".
    Token *Stream = new Token[2];
    Stream[0] = A;
    Stream[1] = A;
    PP.EnterTokenStream(Stream, 2, true, true);
    Token T;
    PP.Lex(T); // the first stream token; the paste happens after it
    // Main's lexer is reached although the stream lies on top of it. With the flag set, the paste
    // must stop at the end of the directive and give eod; without it, it goes on to d on the next
    // line.
    if (OnDirectiveLine)
      PP.getCurrentFileLexer()->setParsingDirective(true);
    EXPECT_TRUE(PP.HandleMicrosoftCommentPaste(T));
    if (OnDirectiveLine) {
      EXPECT_TRUE(T.is(tok::eod));
    } else {
      EXPECT_EQ("d", PP.getSpelling(T));
      EXPECT_FALSE(PP.getCurrentFileLexer()->isParsingDirective());
    }
    // Whatever mode was used to skip the line, normal lexing must be back afterwards in both
    // cases.
    EXPECT_FALSE(PP.getCurrentFileLexer()->isLexingRawMode());
  }
}

} // namespace
