// The lexer stack beyond plain files: replaying tokens cached past the end
// of the main file, recursive macro names, the include-guard flag on macro
// records, the cache of substituted macro bodies, submodules with their
// macro states and module macros, and the depth-limit diagnostics.

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "PPTestSupport.h"
#include "Preprocessor/HeaderSearchHooks.h"
#include "Preprocessor/Module.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

// Lexes short sources token by token and compares the spellings, joined by spaces with <eof> for
// the end of file, with an expected sequence. Tests on the fixture load their text with start()
// and move on with lexN, lexRest or lexTo, while table-driven tests build a PreprocessorSetup per
// case so that macros, caches and recorded diagnostics do not carry over. Submodule tests put
// marker identifiers such as m1 between directives: lexing to a marker makes the directives before
// it take effect, and only then is EnterSubmodule or LeaveSubmodule called. Tests that record
// tokens or expand macros usually end by checking that the caches are back to zero.
class LexerStackTest : public MainFileTest {
protected:
  using MainFileTest::MainFileTest;

  /// Lexes up to and including the identifier Mark; its token is returned.
  Token lexTo(Preprocessor &PP, ovra::StringRef Mark) {
    // At least one token is read even if the caller already stands on Mark, so two calls with the
    // same Mark look for two occurrences.
    Token T;
    do
      PP.Lex(T);
    while (T.isNot(tok::eof) && spellingOrEof(PP, T) != Mark);
    // The loop also stops at the end of the file, so a missing marker fails here instead of
    // looping for good.
    EXPECT_EQ(Mark.str(), spellingOrEof(PP, T));
    return T;
  }
};

//===----------------------------------------------------------------------===//
// Backtracking across the end of the main file
//===----------------------------------------------------------------------===//

TEST_F(LexerStackTest, BacktrackingReplaysTokensReadPastTheEndOfFile) {
  // The mark is set after a has been read, so a is not recorded and cannot come back. The recorded
  // span is b, the end of the file and one more read after the end.
  Preprocessor &PP = start("a b\n");
  EXPECT_EQ("a", lexN(PP, 1));
  PP.EnableBacktrackAtThisPos();
  EXPECT_EQ("b <eof> <eof>", lexN(PP, 3));
  PP.Backtrack();
  // Once the main file had ended every Lex returned the end of file at
  // once, so the replay of b was lost.
  EXPECT_EQ("b <eof> <eof>", lexN(PP, 3));
  // The three recorded tokens are used up by now, so these two reads show what follows an
  // exhausted cache at the end of the file.
  EXPECT_EQ("<eof> <eof>", lexN(PP, 2));
  EXPECT_EQ(0u, PP.getTokenCacheSize()) << "fully replayed, no mark open";
}

// Committing closes the mark without rewinding, so the recorded a is not handed out a second time;
// the reads after it can only give the end of the file.
TEST_F(LexerStackTest, CommittedTokensAfterTheEndStayConsumed) {
  Preprocessor &PP = start("a\n");
  PP.EnableBacktrackAtThisPos();
  EXPECT_EQ("a <eof>", lexN(PP, 2));
  PP.CommitBacktrackedTokens();
  EXPECT_EQ("<eof> <eof>", lexN(PP, 2));
}

TEST_F(LexerStackTest,
       ReplayAtTheEndOfTheCompletionFileNeverReachesItsIncluder) {
  Preprocessor &PP = start("a b\n");
  ASSERT_TRUE(enterCompletionHeader(setup, PP).isValid());
  // The completion header holds x and y. With x read before the mark, the recording covers y and
  // two ends of file, while b still waits unread in the includer below.
  EXPECT_EQ("x", lexN(PP, 1));
  PP.EnableBacktrackAtThisPos();
  EXPECT_EQ("y <eof> <eof>", lexN(PP, 3));
  PP.Backtrack();
  // The first three of these five tokens come from the cache. The last two are read after it has
  // run dry, which is where lexing could fall through to the includer.
  EXPECT_EQ("y <eof> <eof> <eof> <eof>", lexN(PP, 5)) << "b is never read";
  EXPECT_EQ(0u, PP.getTokenCacheSize());
}

TEST_F(LexerStackTest,
       ErasingReplayedTokensAfterTheCompletionFileKeepsLexingStopped) {
  // The includers stay on the stack below an empty top once the completion
  // file has ended; leaving caching mode must not pop back into them.
  for (bool EraseWhileReplaying : {false, true}) {
    // Both rounds need a setup of their own because each one runs the main file to its stop and
    // leaves the token cache changed.
    PreprocessorSetup Setup;
    ASSERT_TRUE(Setup.setMainFile("/main.c", "a b\n").isValid());
    Preprocessor &PP = Setup.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    ASSERT_TRUE(enterCompletionHeader(Setup, PP).isValid());
    Token T;
    PP.Lex(T); // x
    PP.Lex(T); // y
    // This read ends the completion file before the mark is set, so both tokens recorded below are
    // ends of file.
    PP.Lex(T);
    ASSERT_TRUE(T.is(tok::eof));
    PP.EnableBacktrackAtThisPos();
    PP.Lex(T);
    PP.Lex(T);
    // The range is taken while the mark is still open, since Backtrack and CommitBacktrackedTokens
    // each close it.
    Preprocessor::CachedTokensRange R = PP.LastCachedTokenRange();
    // After Backtrack the two recorded tokens are waiting to be read again when they are erased;
    // after a commit they are already consumed. Both orders must leave an empty cache and a
    // stopped lexer.
    if (EraseWhileReplaying) {
      PP.Backtrack();
      PP.EraseCachedTokens(R);
    } else {
      PP.CommitBacktrackedTokens();
      PP.EraseCachedTokens(R);
    }
    for (int I = 0; I != 4; ++I) {
      PP.Lex(T);
      EXPECT_TRUE(T.is(tok::eof))
          << PP.getSpelling(T) << " read from the includer";
    }
    EXPECT_EQ(0u, PP.getTokenCacheSize());
  }
}

TEST(MainFileEnd, EndOfFileChecksRunOnceWhenTheLexerIsKept) {
  // A kept main lexer meets its end again on every further Lex; the
  // unused-macro report belongs to the end of the unit, once.
  for (bool Keep : {false, true}) {
    PreprocessorSetup Setup;
    // The unused-macro diagnostic is raised to a warning here so that the check at the end of the
    // file has something to record. UNUSED is defined but never expanded, which gives it exactly
    // one macro to report.
    Setup.diagnostics.setSeverity(diag::warn_pp_macro_not_used,
                                  SeverityWarning);
    ASSERT_TRUE(
        Setup.setMainFile("/main.c", "#define UNUSED 1\na\n").isValid());
    Preprocessor &PP = Setup.getPreprocessor();
    PP.setKeepMainLexerAtEnd(Keep);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token T, First;
    PP.Lex(T);
    EXPECT_EQ("a", PP.getSpelling(T));
    // The first end of file is kept because its location is the reference: the repeated reads must
    // give the same location, whether or not the main lexer is kept.
    PP.Lex(First);
    ASSERT_TRUE(First.is(tok::eof));
    for (int I = 0; I != 3; ++I) {
      PP.Lex(T);
      EXPECT_TRUE(T.is(tok::eof)) << Keep;
      EXPECT_EQ(First.getLocation(), T.getLocation()) << Keep;
    }
    std::vector<unsigned> Ids = Setup.consumer.ids();
    // The end has been read four times by now, once into First and three times in the loop, so a
    // check repeated per read would count 4 instead of 1.
    EXPECT_EQ(1, std::count(Ids.begin(), Ids.end(),
                            unsigned(diag::warn_pp_macro_not_used)))
        << Keep;
  }
}

TEST(MainFileEnd, KeptLexerOfTheCompletionFileStaysAtItsEnd) {
  // The end-of-file token sits one character back in the completion file;
  // the kept lexer itself must stay at the end, not re-read that character.
  for (const char *Source : {"a;\n", ""}) {
    PreprocessorSetup Setup;
    ASSERT_TRUE(Setup.setMainFile("/main.c", Source).isValid());
    Preprocessor &PP = Setup.getPreprocessor();
    PP.setKeepMainLexerAtEnd(true);
    // The completion point is the offset just past the last character: 3 for "a;\n" and 0 for the
    // empty source.
    PP.setCodeCompletionPoint(Setup.fileManager.getFile("/main.c"),
                              static_cast<unsigned>(strlen(Source)));
    ASSERT_FALSE(PP.EnterMainSourceFile());
    // Six reads go well past the end in both cases: two tokens and four ends of file for the first
    // source, six ends of file for the empty one. A lexer that moved back would show up as a
    // repeated token.
    EXPECT_EQ(*Source ? "a ; <eof> <eof> <eof> <eof>"
                      : "<eof> <eof> <eof> <eof> <eof> <eof>",
              lexN(PP, 6))
        << Source;
  }
}

TEST_F(LexerStackTest, TokenStreamsEnterWithNothingElseOnTheStack) {
  // Before any file and after the main file has ended the top is empty
  // (the caching kind without a caching entry); entering a stream there
  // used to call itself without end.
  auto stream = [&](Preprocessor &PP, ovra::StringRef Name) {
    // The array is handed over through OwnsTokens, so it has to come from new[] and must not be
    // freed here. startToken() resets the token before its kind and identifier are set.
    Token *Toks = new Token[1];
    Toks[0].startToken();
    Toks[0].setKind(tok::identifier);
    Toks[0].setIdentifierInfo(PP.getIdentifierInfo(Name));
    PP.EnterTokenStream(Toks, 1, /*DisableMacroExpansion=*/true,
                        /*OwnsTokens=*/true);
  };
  {
    // No main file is set or entered in this setup, so the stream is the first thing the
    // preprocessor ever reads from.
    PreprocessorSetup Setup;
    Preprocessor &PP = Setup.getPreprocessor();
    stream(PP, "first");
    Token T;
    PP.Lex(T);
    EXPECT_EQ("first", PP.getSpelling(T));
  }
  Preprocessor &PP = start("a\n");
  // Reading through the end of the file brings the preprocessor to the second empty state; a token
  // entered after that must still be delivered.
  EXPECT_EQ("a <eof>", lexN(PP, 2));
  stream(PP, "late");
  Token T;
  PP.Lex(T);
  EXPECT_EQ("late", PP.getSpelling(T));
}

TEST_F(LexerStackTest, NestedMarksReplayExpansionsThatLeftTheStack) {
  // The marked spans cover expansions that end (and park their lexers and
  // substituted bodies) while being recorded.
  Preprocessor &PP = start("#define F(x) [x G]\n#define G g\nF(1) F(F(2)) z\n");
  // F(1) expands to [ 1 g ] and F(F(2)) to [ [ 2 g ] g ]. The five tokens read under the outer
  // mark therefore take in the whole first expansion and the opening bracket of the second.
  PP.EnableBacktrackAtThisPos();
  EXPECT_EQ("[ 1 g ] [", lexN(PP, 5));
  // The inner mark lies after five recorded tokens, so the Backtrack that closes it rewinds to the
  // inner [ 2 g ] and leaves the outer recording open.
  PP.EnableBacktrackAtThisPos();
  EXPECT_EQ("[ 2 g ]", lexN(PP, 4));
  PP.Backtrack();
  EXPECT_EQ("[ 2", lexN(PP, 2));
  // This closes the outer mark and rewinds to its start, although only two of the four inner
  // tokens have been read again.
  PP.Backtrack();
  // Nine tokens come from the cache, [ 1 g ] [ [ 2 g ], and lexing then goes on live with g ] z.
  // Any token lost or doubled at that seam changes the string.
  EXPECT_EQ("[ 1 g ] [ [ 2 g ] g ] z <eof>", lexRest(PP));
  EXPECT_EQ(0u, PP.getMacroExpandedTokenCount());
  EXPECT_EQ(0u, PP.getTokenCacheSize());
  EXPECT_TRUE(setup.consumer.records.empty());
}

TEST_F(LexerStackTest, TokenStreamUnderAnExhaustedCacheIsReadNext) {
  Preprocessor &PP = start("a b\n");
  PP.EnableBacktrackAtThisPos();
  EXPECT_EQ("a", lexN(PP, 1));
  Token *Toks = new Token[1];
  Toks[0].startToken();
  Toks[0].setKind(tok::identifier);
  Toks[0].setIdentifierInfo(PP.getIdentifierInfo("s"));
  // Caching is on and everything cached has been read, so the stream is entered above a cache with
  // nothing left to give. Its s must come before the b still waiting in the file.
  PP.EnterTokenStream(Toks, 1, true, /*OwnsTokens=*/true);
  EXPECT_EQ("s b", lexN(PP, 2));
  // The mark was set before a, so the rewind covers a, s and b. The stream has been read out by
  // then, and s can only come back from the cache.
  PP.Backtrack();
  EXPECT_EQ("a s b <eof>", lexRest(PP)) << "the stream is cached as read";
}

//===----------------------------------------------------------------------===//
// Preamble replay
//===----------------------------------------------------------------------===//

TEST_F(LexerStackTest, PendingPreambleSkipIsCarriedOutAfterTheBuiltins) {
  // The preamble ended inside "#if 0"; the main file goes on with the rest
  // of that group.
  Preprocessor &PP = start("skipped tokens\n#else\nkept\n#endif\nafter\n");
  ASSERT_TRUE(setup.addFile("/builtins.h", "#define B 1\n"));
  SourceLocation MainStart = setup.sourceManager.getLocForStartOfFile(
      setup.sourceManager.getMainFileID());
  // The builtins file is given the start of the main file as its include location, the same place
  // it is entered from below.
  FileID Builtins = setup.sourceManager.createFileID(
      setup.fileManager.getFile("/builtins.h"), MainStart, SrcMgr::C_User);
  PP.setBuiltinDefinesFile(Builtins);
  // One conditional is recorded as open, with its #if placed at the start of the main file. The
  // #else and #endif in the main text need this entry, as their #if is not part of that text.
  ConditionalGroupState Group;
  Group.IfLocation = MainStart;
  PP.setSavedPreambleConditionals(ovra::makeArrayRef(&Group, 1));
  // FoundNonSkip is false because no branch of the group has been taken yet, which lets the #else
  // branch be lexed. FoundElse is false so that this #else counts as the first one.
  PP.setPreambleSkip(MainStart, MainStart, /*FoundNonSkip=*/false,
                     /*FoundElse=*/false, SourceLocation());
  PP.setPreambleStackMode(2);
  // The builtins are entered on top of the main file and lexed first. Only at their end is the
  // skip carried out: "skipped tokens" is dropped, kept comes from the #else branch and after
  // follows the #endif.
  ASSERT_FALSE(PP.EnterSourceFile(Builtins, nullptr, MainStart));

  EXPECT_EQ("kept after <eof>", lexRest(PP));
  EXPECT_TRUE(setup.consumer.records.empty())
      << setup.consumer.records[0].message;
  EXPECT_FALSE(PP.hasPendingPreambleSkip());
  EXPECT_EQ(0u, PP.getPreambleStackMode());
}

//===----------------------------------------------------------------------===//
// Recursive macro names
//===----------------------------------------------------------------------===//

TEST_F(LexerStackTest, RecursiveMacroNamesStayAndAreReportedWhenEnabled) {
  // The first two rows share a source and differ only in the warning: the tokens must be the same
  // and just the report may disappear. In the last row A becomes B A, B becomes b, and the inner A
  // stays because it stems from A's own expansion.
  struct Case {
    const char *source;
    bool warningOn;
    const char *tokens;
    unsigned reports; // of "disabled expansion of recursive macro"
  } Cases[] = {
      {"#define A x A y\nA\n", true, "x A y <eof>", 1},
      {"#define A x A y\nA\n", false, "x A y <eof>", 0},
      // A function-like name inside its own body counts only when a '('
      // follows it.
      {"#define F(v) v F(v)\nF(1)\n", true, "1 F ( 1 ) <eof>", 1},
      {"#define F(v) F v\nF(1)\n", true, "F 1 <eof>", 0},
      // The name marked in the first expansion stays unexpanded when it
      // reaches an outer macro's body.
      {"#define A B A\n#define B b\nA\n", true, "b A <eof>", 1},
  };
  for (const Case &C : Cases) {
    PreprocessorSetup Setup;
    ASSERT_TRUE(Setup.setMainFile("/main.c", C.source).isValid());
    // With warningOn false the severity is left untouched, and the second row relies on the
    // diagnostic not being recorded in that state.
    if (C.warningOn)
      Setup.diagnostics.setSeverity(diag::warn_pp_disabled_macro_expansion,
                                    SeverityWarning);
    Preprocessor &PP = Setup.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    EXPECT_EQ(C.tokens, lexRest(PP)) << C.source;
    std::vector<unsigned> Ids = Setup.consumer.ids();
    // Only this one diagnostic is counted, so other records would not disturb the result.
    EXPECT_EQ(C.reports, static_cast<unsigned>(std::count(
                             Ids.begin(), Ids.end(),
                             unsigned(diag::warn_pp_disabled_macro_expansion))))
        << C.source;
  }
}

//===----------------------------------------------------------------------===//
// The include-guard flag
//===----------------------------------------------------------------------===//

TEST_F(LexerStackTest, ControllingMacroIsFlaggedAtTheEndOfItsHeader) {
  // G_H is still defined at the end in every row, so a macro record is found each time and only
  // its flag differs. The last row has no #ifndef and so nothing that could act as a guard.
  struct Case {
    const char *header;
    const char *macro;
    bool flagged;
  } Cases[] = {
      {"#ifndef G_H\n#define G_H 1\nint x;\n#endif\n", "G_H", true},
      // A token after the #endif spoils the guard.
      {"#ifndef G_H\n#define G_H 1\n#endif\nint y;\n", "G_H", false},
      {"#define G_H 1\n", "G_H", false},
  };
  for (const Case &C : Cases) {
    PreprocessorSetup Setup;
    ASSERT_TRUE(Setup.setMainFile("/main.c", "a\n").isValid());
    ASSERT_TRUE(Setup.addFile("/g.h", C.header));
    Preprocessor &PP = Setup.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token A;
    // The token a is read just to get a location from which the header can be entered.
    PP.Lex(A);
    FileID F = enterIncludedFile(Setup, PP, Setup.fileManager.getFile("/g.h"),
                                 A.getLocation());
    ASSERT_TRUE(F.isValid());
    // Whether a macro guards the whole header is known only at the header's end, so everything is
    // lexed before the flag is looked at. The tokens themselves do not matter here.
    lexToEnd(PP, [](const Token &) {});
    MacroInfo *MI = PP.getMacroInfo(PP.getIdentifierInfo(C.macro));
    ASSERT_NE(nullptr, MI) << C.header;
    EXPECT_EQ(C.flagged, MI->has(MacroInfo::headerGuard)) << C.header;
  }
}

//===----------------------------------------------------------------------===//
// Substituted macro bodies
//===----------------------------------------------------------------------===//

TEST_F(LexerStackTest, CachedBodiesStayInPlaceAndLeaveInStackOrder) {
  Preprocessor &PP = start("");
  // The cache never reads through the lexer pointers: distinct addresses
  // are enough.
  char Owners[32];
  // The addresses are used as identities only and must never be dereferenced as TokenLexer
  // objects. Tags stay between 1 and 8, which keeps them within Owners and apart from the 30 used
  // for the empty body.
  auto owner = [&](unsigned I) {
    return reinterpret_cast<TokenLexer *>(&Owners[I]);
  };
  struct Run {
    const Token *copy;
    unsigned size;
    unsigned tag;
  };
  std::vector<Run> Runs;
  auto push = [&](unsigned Size) {
    // The tag is the run's position on the stack, counted from 1. After three runs are popped,
    // tags 6 to 8 are given out again, which is harmless because their earlier holders have left
    // Runs.
    unsigned Tag = static_cast<unsigned>(Runs.size()) + 1;
    std::vector<Token> Toks(Size);
    for (unsigned I = 0; I != Size; ++I) {
      Toks[I].startToken();
      // The length carries the run and the index, for example 200005 for token 5 of run 2. Sizes
      // stay far below 100000, so no two live tokens share a value.
      Toks[I].setLength(Tag * 100000 + I);
    }
    const Token *Copy = PP.cacheMacroExpandedTokens(owner(Tag), Toks);
    // On failure this leaves just the lambda, which must therefore return void, and the run is not
    // added to Runs.
    ASSERT_NE(nullptr, Copy);
    Runs.push_back({Copy, Size, Tag});
  };
  auto intact = [&] {
    // Reads go through the pointers handed out at push time, so a run that was moved or
    // overwritten by a later one shows up as a wrong length.
    for (const Run &R : Runs)
      for (unsigned I = 0; I != R.size; ++I)
        if (R.copy[I].getLength() != R.tag * 100000 + I)
          return false;
    return true;
  };
  auto cached = [&] {
    size_t N = 0;
    for (const Run &R : Runs)
      N += R.size;
    return N;
  };

  // Sizes around and beyond a chunk, so that runs move on to new chunks.
  for (unsigned Size : {3u, 300u, 1u, 256u, 5u, 1000u, 2u, 255u})
    push(Size);
  EXPECT_TRUE(intact());
  EXPECT_EQ(cached(), PP.getMacroExpandedTokenCount());

  EXPECT_EQ(nullptr, PP.cacheMacroExpandedTokens(owner(30), {}))
      << "an empty body is not cached";

  // The last three runs, of 1000, 2 and 255 tokens, leave first. That drops the count from 1822 to
  // 565, and the next three pushes bring it to 1529, reusing room that was given back.
  for (int I = 0; I != 3; ++I) {
    PP.removeCachedMacroExpandedTokensOfLastLexer();
    Runs.pop_back();
  }
  for (unsigned Size : {700u, 4u, 260u})
    push(Size);
  EXPECT_TRUE(intact());
  EXPECT_EQ(cached(), PP.getMacroExpandedTokenCount());

  // Runs and the cache must be popped in step, since each removal takes off just the newest run.
  // The older ones are checked after every removal to show that giving room back does not touch
  // them.
  while (!Runs.empty()) {
    PP.removeCachedMacroExpandedTokensOfLastLexer();
    Runs.pop_back();
    EXPECT_TRUE(intact());
  }
  EXPECT_EQ(0u, PP.getMacroExpandedTokenCount());
}

TEST_F(LexerStackTest, CachedBodyStorageFollowsTheLargestBodyNotTheirSum) {
  // Chunks are never freed, so a run of ever longer bodies (one expansion
  // after another) must not leave a chunk behind per body.
  Preprocessor &PP = start("");
  char Owner;
  TokenLexer *TL = reinterpret_cast<TokenLexer *>(&Owner);
  std::vector<const Token *> Starts;
  // Sizes run from 1 to 2999, and each body is removed before the next is cached, so the cache is
  // empty at every call.
  for (unsigned Size = 1; Size != 3000; ++Size) {
    std::vector<Token> Toks(Size);
    const Token *Copy = PP.cacheMacroExpandedTokens(TL, Toks);
    // As every body starts in an empty cache, a start address not seen before is taken as a new
    // chunk.
    if (std::find(Starts.begin(), Starts.end(), Copy) == Starts.end())
      Starts.push_back(Copy);
    PP.removeCachedMacroExpandedTokensOfLastLexer();
  }
  // The arguments read as 6 >= count: this is an upper bound on the number of different start
  // addresses, not an exact figure.
  EXPECT_GE(6u, Starts.size()) << "chunks made for 2999 bodies";
  EXPECT_EQ(0u, PP.getMacroExpandedTokenCount());
}

TEST_F(LexerStackTest, NestedSubstitutedBodiesSurviveEachOther) {
  // F's body is longer than a cache chunk and is substituted while G's body
  // is still being replayed from the cache.
  std::string FBody, Expected = "[ ";
  // Each round adds three tokens to F's body, 600 in all, and the matching "( 1 )" to the expected
  // text.
  for (int I = 0; I != 200; ++I) {
    FBody += "(x) ";
    Expected += "( 1 ) ";
  }
  // The 2 and the closing bracket belong to G's body and are read after F's 600 tokens. They come
  // out right only if caching F's body left G's cached body alone.
  Expected += "2 ] <eof>";
  Preprocessor &PP = start("#define F(x) " + FBody +
                           "\n#define G(y, z) [ F(y) z ]\n" + "G(1, 2)\n");
  EXPECT_EQ(Expected, lexRest(PP));
  EXPECT_EQ(0u, PP.getMacroExpandedTokenCount());
  EXPECT_TRUE(setup.consumer.records.empty());
}

//===----------------------------------------------------------------------===//
// Submodules
//===----------------------------------------------------------------------===//

LangOptions localVisibility() {
  LangOptions Opts;
  Opts.localSubmoduleVisibility = true;
  Opts.modulesEnabled = true;
  return Opts;
}

// The fixture turns on local submodule visibility, under which a submodule keeps a macro state
// apart from that of the unit around it. M is built without a parent, and the same object is
// entered again to test what its state remembers.
class LocalVisibilityTest : public LexerStackTest {
protected:
  LocalVisibilityTest() : LexerStackTest(localVisibility()) {}
  Module M{"M", SourceLocation(), nullptr, false, false, 0};
};

TEST_F(LocalVisibilityTest, SubmoduleStartsFromTheUnitsMacrosOnlyOnce) {
  Preprocessor &PP = start("#define X 1\nm1\n#define Z 3\nm2\n"
                           "#define Y 2\nm3\nm4\n");
  IdentifierInfo *X = PP.getIdentifierInfo("X");
  IdentifierInfo *Y = PP.getIdentifierInfo("Y");
  IdentifierInfo *Z = PP.getIdentifierInfo("Z");

  // Stopping at m1 fixes the order: X is already defined in the unit, while the definition of Z is
  // read only after M has been entered.
  Token Mark = lexTo(PP, "m1");
  PP.EnterSubmodule(&M, Mark.getLocation(), false);
  EXPECT_TRUE(PP.isMacroDefined(X)) << "copied from the unit";
  EXPECT_TRUE(PP.getVisibleModules().isVisible(&M));
  lexTo(PP, "m2");
  EXPECT_EQ(&M, PP.LeaveSubmodule(false));

  ModuleMacro *Exported = PP.getModuleMacro(&M, Z);
  ASSERT_NE(nullptr, Exported) << "Z was defined inside M";
  ASSERT_NE(nullptr, Exported->getMacroInfo());
  // X was visible inside M through the copy alone. Being copied does not count as a definition by
  // M, so nothing is exported for it.
  EXPECT_EQ(nullptr, PP.getModuleMacro(&M, X)) << "X was not touched in M";
  EXPECT_EQ(nullptr, PP.getLocalMacroDirectiveHistory(Z))
      << "the unit's own history has no Z";

  // Y is defined between the two visits, while the unit's own state is active. That makes it a
  // macro M could only know if the second entry copied the unit's macros again.
  Mark = lexTo(PP, "m3");
  PP.EnterSubmodule(&M, Mark.getLocation(), false);
  EXPECT_FALSE(PP.isMacroDefined(Y)) << "the second entry copies nothing";
  EXPECT_TRUE(PP.isMacroDefined(Z)) << "M keeps its own state";
  EXPECT_EQ(&M, PP.LeaveSubmodule(false));
  EXPECT_EQ("m4 <eof>", lexRest(PP));
  EXPECT_TRUE(setup.consumer.records.empty());
}

TEST_F(LocalVisibilityTest, VisibilityDirectivesDecideWhatIsExported) {
  Preprocessor &PP = start("m0\n"
                           "#define P 1\n#__private_macro P\n"
                           "#define Q 1\n#__private_macro Q\n"
                           "#__public_macro Q\n"
                           "#define R 1\n#undef R\n"
                           "m1\n");
  // M is entered before the first #define and left after the last directive, so P, Q and R all
  // have their whole history inside M.
  Token Mark = lexTo(PP, "m0");
  PP.EnterSubmodule(&M, Mark.getLocation(), false);
  lexTo(PP, "m1");
  EXPECT_EQ(&M, PP.LeaveSubmodule(false));
  EXPECT_TRUE(setup.consumer.records.empty());

  // The latest visibility directive decides: P ends private and is not exported, while Q goes from
  // private to public and is.
  EXPECT_EQ(nullptr, PP.getModuleMacro(&M, PP.getIdentifierInfo("P")))
      << "private";
  EXPECT_NE(nullptr, PP.getModuleMacro(&M, PP.getIdentifierInfo("Q")))
      << "made public again after being private";
  EXPECT_EQ(nullptr, PP.getModuleMacro(&M, PP.getIdentifierInfo("R")))
      << "an undefinition that overrides nothing exports nothing";
}

// Records each module whose references are to be resolved, in call order and with repeats, so a
// test can check the number of calls too. The other hooks give fixed answers that need no real
// headers or module maps.
struct ResolvingHeaderSearch : HeaderSearchHooks {
  std::vector<Module *> resolved;
  void setGuardMacro(const FileEntry *, const IdentifierInfo *) override {}
  unsigned getEntryCount(const FileEntry *) override { return 1; }
  Module *lookupModule(ovra::StringRef, bool) override { return nullptr; }
  bool isHeaderInUnavailableModule(const FileEntry *) override { return false; }
  void resolveModuleReferences(Module *M) override { resolved.push_back(M); }
};

TEST(SubmoduleEntry, ResolvesTheModulesReferencesOnlyWithLocalVisibility) {
  for (bool Local : {false, true}) {
    LangOptions Opts;
    Opts.localSubmoduleVisibility = Local;
    PreprocessorSetup Setup(Opts);
    ResolvingHeaderSearch Headers;
    ASSERT_TRUE(Setup.setMainFile("/main.c", "a\n").isValid());
    Preprocessor &PP = Setup.getPreprocessor(&Headers);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Module M("M", SourceLocation(), nullptr, false, false, 0);
    // M is entered twice to show that its references are resolved on each entry, not just the
    // first: two records with local visibility and none without.
    for (int I = 0; I != 2; ++I) {
      PP.EnterSubmodule(&M, SourceLocation(), false);
      EXPECT_EQ(&M, PP.LeaveSubmodule(false));
    }
    std::vector<Module *> Expected;
    if (Local)
      Expected = {&M, &M};
    EXPECT_EQ(Expected, Headers.resolved);
  }
}

// The options name A as the module being compiled. B is built with A as its parent and so belongs
// to it, while Other stands outside, which is what decides whether leaving a submodule turns its
// macros into module macros.
class CompilingModuleTest : public LexerStackTest {
protected:
  CompilingModuleTest() : LexerStackTest(compilingModule("A")) {}
  Module A{"A", SourceLocation(), nullptr, false, false, 0};
  Module B{"B", SourceLocation(), &A, false, false, 1};
  Module Other{"Other", SourceLocation(), nullptr, false, false, 2};
};

TEST_F(CompilingModuleTest, NestedSubmodulesExportOnlyTheirOwnNames) {
  Preprocessor &PP = start("m0\n#define a1 1\nm1\n#define b1 2\nm2\nm3\n");
  IdentifierInfo *A1 = PP.getIdentifierInfo("a1");
  IdentifierInfo *B1 = PP.getIdentifierInfo("b1");

  // lexTo runs as an argument and so finishes before the call: A is entered ahead of a1, and B
  // between a1 and b1. Submodules are then left in reverse order, B first.
  PP.EnterSubmodule(&A, lexTo(PP, "m0").getLocation(), false);
  PP.EnterSubmodule(&B, lexTo(PP, "m1").getLocation(), false);
  lexTo(PP, "m2");
  EXPECT_EQ(&B, PP.LeaveSubmodule(false));
  EXPECT_NE(nullptr, PP.getModuleMacro(&B, B1));
  // Names touched before B was entered belong to A.
  EXPECT_EQ(nullptr, PP.getModuleMacro(&B, A1));
  EXPECT_EQ(nullptr, PP.getLocalMacroDirectiveHistory(B1))
      << "the module macro replaces the local history";

  lexTo(PP, "m3");
  EXPECT_EQ(&A, PP.LeaveSubmodule(false));
  EXPECT_NE(nullptr, PP.getModuleMacro(&A, A1));
  EXPECT_EQ(nullptr, PP.getModuleMacro(&A, B1)) << "exported by B already";
  // Leaving with no submodule open is allowed and is reported by the null result.
  EXPECT_EQ(nullptr, PP.LeaveSubmodule(false)) << "nothing left open";
}

TEST_F(CompilingModuleTest, OtherModulesKeepTheirLocalMacros) {
  Preprocessor &PP = start("m0\n#define o1 1\nm1\n");
  IdentifierInfo *O1 = PP.getIdentifierInfo("o1");
  // Other is entered before o1 is defined, so o1 is touched inside it just as a1 is inside A in
  // the test above. The difference in the result comes from the module alone.
  PP.EnterSubmodule(&Other, lexTo(PP, "m0").getLocation(), false);
  lexTo(PP, "m1");
  EXPECT_EQ(&Other, PP.LeaveSubmodule(false));
  EXPECT_EQ(nullptr, PP.getModuleMacro(&Other, O1));
  // Since no module macro takes over, the local history has to survive, or the definition of o1
  // would be lost on leaving.
  EXPECT_NE(nullptr, PP.getLocalMacroDirectiveHistory(O1));
  EXPECT_TRUE(PP.getVisibleModules().isVisible(&Other));
}

//===----------------------------------------------------------------------===//
// Depth limits
//===----------------------------------------------------------------------===//

TEST(DepthLimitRows, HaveRowsOfTheirOwn) {
  struct Row {
    unsigned id;
    const char *text;
  } Rows[] = {
      {diag::err_pp_expression_too_deep,
       "preprocessor expression is nested too deeply"},
      {diag::err_mmap_nested_too_deeply,
       "module declarations nested too deeply"},
      {diag::err_mmap_extern_too_deep, "extern module maps nested too deeply"},
  };
  PreprocessorSetup Setup;
  const DiagnosticIDs &Ids = *Setup.diagnostics.getDiagnosticIDs();
  // Each limit needs its own entry with its own text and a default level of error. No source
  // location is needed to ask for the level.
  for (const Row &R : Rows) {
    EXPECT_NE(nullptr, GetDiagInfo(R.id)) << R.id;
    EXPECT_EQ(R.text, Ids.getDescription(R.id).str());
    EXPECT_EQ(DiagnosticIDs::LevelError,
              Ids.getDiagnosticLevel(R.id, SourceLocation(), Setup.diagnostics))
        << R.id;
  }
}

TEST_F(LexerStackTest, DeepDirectiveExpressionReportsItsRow) {
  // The expression is well formed and would simply be 1, so the 2000 nested parentheses are the
  // only reason for a diagnostic.
  std::string Source = "#if " + std::string(2000, '(') + "1" +
                       std::string(2000, ')') + "\nx\n#endif\ny\n";
  Preprocessor &PP = start(Source);
  // The tokens are read and dropped, because only the recorded diagnostics matter here.
  lexRest(PP);
  std::vector<unsigned> Ids = setup.consumer.ids();
  ASSERT_FALSE(Ids.empty());
  // Only the first diagnostic is fixed; whatever may follow it is left open.
  EXPECT_EQ(unsigned(diag::err_pp_expression_too_deep), Ids[0]);
}

} // namespace
