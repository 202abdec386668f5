// The preprocessor's token loop over in-memory files: the main file and its
// end, entered files and token streams, the spare token lexers, identifier
// handling, module-import paths and string operands.

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "PPTestSupport.h"
#include "Preprocessor/PreprocessorSetup.h"
#include "Preprocessor/TargetInfo.h"
#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

struct Lexed {
  tok::TokenKind kind;
  std::string spelling;
  unsigned offset; // in the file of the token
};

class PreprocessorTest : public MainFileTest {
protected:
  using MainFileTest::MainFileTest;

  // Registers the text under Path and makes a FileID for it whose include position is IncludeLoc.
  // The file is not entered yet; the caller passes the FileID to EnterSourceFile. A Path already
  // registered with other contents fails the expectation here.
  FileID addFile(ovra::StringRef Path, ovra::StringRef Text,
                 SourceLocation IncludeLoc) {
    EXPECT_TRUE(setup.addFile(Path, Text));
    return setup.sourceManager.createFileID(setup.fileManager.getFile(Path),
                                            IncludeLoc, SrcMgr::C_User);
  }

  Lexed describe(const Token &T) {
    Preprocessor &PP = setup.getPreprocessor();
    return {T.getKind(), T.is(tok::eof) ? "" : PP.getSpelling(T),
            setup.sourceManager.getFileOffset(T.getLocation())};
  }
};

// Reads the main file to its end and then keeps asking, because callers may call Lex again after
// end of file and must get the same answer without a file lexer behind it.
TEST_F(PreprocessorTest, MainFileTokensAndTheEndOfFileThatStays) {
  Preprocessor &PP = start("int x = 1;\n");
  std::vector<tok::TokenKind> Kinds;
  Token T;
  // The kind is stored before the loop condition is tested, so the end-of-file token is part of
  // the list compared below.
  do {
    PP.Lex(T);
    Kinds.push_back(T.getKind());
  } while (T.isNot(tok::eof));
  EXPECT_EQ(
      (std::vector<tok::TokenKind>{tok::kw_int, tok::identifier, tok::equal,
                                   tok::numeric_constant, tok::semi, tok::eof}),
      Kinds);
  SourceLocation EofLoc = T.getLocation();
  // The text has 11 bytes. Ten come before the newline, so the empty end-of-file token sits on the
  // newline at offset 10 and not after it at 11.
  EXPECT_EQ(10u, setup.sourceManager.getFileOffset(EofLoc));
  EXPECT_EQ(0u, T.getLength());
  // The main lexer is gone; later calls give the same token.
  for (int I = 0; I < 3; ++I) {
    // A new token for each call, so a match cannot be a leftover from the call before.
    Token Again;
    PP.Lex(Again);
    EXPECT_TRUE(Again.is(tok::eof));
    EXPECT_EQ(EofLoc, Again.getLocation());
  }
  EXPECT_EQ(nullptr, PP.getCurrentFileLexer());
}

// One line break is "\n", "\r" or a mixed pair of the two, and at most one is stepped back over.
// "a\r\n" has three bytes but ends in a single break, giving offset 1; "a\n\n" also has three
// bytes but holds two breaks, so the first stays in front of the token and the offset is 2. Empty
// text has nothing to step over and stays at 0.
TEST(PreprocessorEndOfFile, EndOfFileTokenGoesBeforeOneFinalLineBreak) {
  struct Case {
    const char *text;
    unsigned offset;
  } Cases[] = {{"a", 1},     {"a\n", 1},   {"a\r\n", 1}, {"a\n\r", 1},
               {"a\n\n", 2}, {"a\r\r", 2}, {"", 0}};
  for (const Case &C : Cases) {
    // A setup per case is needed because the cases share one path, and a path already registered
    // refuses other contents.
    PreprocessorSetup Setup;
    ASSERT_TRUE(Setup.setMainFile("/m.c", C.text).isValid());
    Preprocessor &PP = Setup.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token T;
    do
      PP.Lex(T);
    while (T.isNot(tok::eof));
    EXPECT_EQ(C.offset, Setup.sourceManager.getFileOffset(T.getLocation()))
        << "text: " << ovra::StringRef(C.text).size() << " bytes";
  }
}

// The fixture's start() is left out on purpose: with no file or stream entered, Lex still has to
// produce a token, and end of file is what stops a caller's loop.
TEST_F(PreprocessorTest, NothingEnteredLexesEndOfFile) {
  Preprocessor &PP = setup.getPreprocessor();
  Token T;
  PP.Lex(T);
  EXPECT_TRUE(T.is(tok::eof));
}

// The backslash joins the second line to the #define, so the "2" belongs to the directive and must
// not come out as a token. The first token seen is Y.
TEST_F(PreprocessorTest, DirectivesAreConsumedToTheEndOfTheirLine) {
  Preprocessor &PP = start("#define X 1 \\\n  2\nY\n#pragma once\nZ\n");
  EXPECT_EQ("Y Z <eof>", lexRest(PP));
  EXPECT_TRUE(setup.consumer.records.empty());
}

// Both vectors grow in the same call, so one index describes one change in both: changes[i] has
// the reason and position, previous[i] the file passed as the one before.
struct ObserverLog : PreprocessorObserver {
  std::vector<std::pair<FileChangeReason, SourceLocation>> changes;
  std::vector<FileID> previous;
  void onFileChange(SourceLocation Loc, FileChangeReason Reason,
                    SrcMgr::CharacteristicKind, FileID Prev) override {
    changes.push_back({Reason, Loc});
    previous.push_back(Prev);
  }
};

TEST_F(PreprocessorTest, EnteredFileIsReadAndLeftForTheIncluder) {
  Preprocessor &PP = start("a b\n");
  ObserverLog Log;
  // Set after start(), so entering the main file is not logged. That is why the log holds just two
  // changes at the end, one for going into /inc.h and one for coming back.
  PP.setObserver(&Log);
  Token A;
  PP.Lex(A);
  EXPECT_TRUE(PP.isInPrimaryFile());
  FileID Inc = addFile("/inc.h", "x y\n", A.getLocation());
  ASSERT_FALSE(PP.EnterSourceFile(Inc, nullptr, A.getLocation()));
  EXPECT_FALSE(PP.isInPrimaryFile());
  EXPECT_EQ(Inc, PP.getCurrentFileLexer()->getFileID());
  // The depth counts the lexers that wait below the current one. Here that is the main file's
  // lexer, suspended after "a".
  EXPECT_EQ(1u, PP.getLexerStackDepth());

  Token T;
  PP.Lex(T);
  EXPECT_EQ("x", PP.getSpelling(T));
  EXPECT_EQ(Inc, setup.sourceManager.getFileID(T.getLocation()));
  // The included file's end gives no token of its own: "y" is followed directly by the "b" of the
  // main file.
  EXPECT_EQ("y b <eof>", lexRest(PP));

  ASSERT_EQ(2u, Log.changes.size());
  EXPECT_EQ(PreprocessorObserver::EnterFile, Log.changes[0].first);
  EXPECT_EQ(setup.sourceManager.getLocForStartOfFile(Inc),
            Log.changes[0].second);
  EXPECT_EQ(PreprocessorObserver::ExitFile, Log.changes[1].first);
  // The includer's position: just after "a".
  EXPECT_EQ(setup.sourceManager.getMainFileID(),
            setup.sourceManager.getFileID(Log.changes[1].second));
  // In "a b" the main lexer stopped right after "a", at offset 1. The exit reports that stopping
  // point, not the start of "b" at offset 2.
  EXPECT_EQ(1u, setup.sourceManager.getFileOffset(Log.changes[1].second));
  EXPECT_EQ(Inc, Log.previous[1]);
  // This is a running total, covering the main file and /inc.h, and it does not drop when a file
  // is left.
  EXPECT_EQ(2u, PP.getEnteredFileCount());
}

TEST_F(PreprocessorTest, UnreadableFileIsReportedAndNotEntered) {
  Preprocessor &PP = start("a\n");
  Token A;
  PP.Lex(A);
  // A default FileID names no file. True means failure, and by then the error has been reported.
  // The lexer stack must be left as it was, so the main file simply goes on after "a".
  EXPECT_TRUE(PP.EnterSourceFile(FileID(), nullptr, A.getLocation()));
  ASSERT_EQ(1u, setup.consumer.records.size());
  EXPECT_EQ(unsigned(diag::err_pp_error_opening_file),
            setup.consumer.records[0].id);
  EXPECT_EQ(0u, PP.getLexerStackDepth());
  EXPECT_EQ("<eof>", lexRest(PP));
}

// All the files and streams are entered before a token is read from them, so they all wait at
// once. The first Lex below must then drop 200000 empty streams before it reaches a "z". Handling
// each finished level by a nested call could use up the call stack, so this has to work as a loop.
TEST_F(PreprocessorTest, DeeplyNestedFilesAndStreamsNeedNoCallStack) {
  Preprocessor &PP = start("a b\n");
  Token A;
  PP.Lex(A);
  // Files that each hold one token, then many empty token streams on top.
  const unsigned Files = 2000;
  for (unsigned I = 0; I < Files; ++I) {
    FileID F = addFile("/f" + std::to_string(I) + ".h", "z\n", A.getLocation());
    ASSERT_FALSE(PP.EnterSourceFile(F, nullptr, A.getLocation()));
  }
  for (unsigned I = 0; I < 200000; ++I)
    PP.EnterTokenStream(nullptr, 0, false, false);
  unsigned Zs = 0;
  Token T;
  // The loop ends on the first token that is not "z" and leaves it in T, where the check for "b"
  // finds it. Reaching "b" shows that all the nested files were left again.
  for (PP.Lex(T); T.is(tok::identifier) && PP.getSpelling(T) == "z"; PP.Lex(T))
    ++Zs;
  EXPECT_EQ(Files, Zs);
  EXPECT_EQ("b", PP.getSpelling(T));
  // Of the 200000 finished stream lexers only eight are kept for reuse, so a burst of streams does
  // not hold on to memory.
  EXPECT_EQ(8u, PP.getSpareTokenLexerCount());
}

TEST_F(PreprocessorTest, TokenStreamIsReadBeforeTheFileGoesOn) {
  Preprocessor &PP = start("a b c\n");
  Token T;
  PP.Lex(T);
  // The array comes from new[] because OwnsTokens is true below: the preprocessor takes it over,
  // and the test must not delete it. Both tokens are already consumed from the file, so seeing
  // them again can only come from the stream.
  Token *Stream = new Token[2];
  PP.Lex(Stream[0]); // b
  PP.Lex(Stream[1]); // c
  PP.EnterTokenStream(Stream, 2, /*DisableMacroExpansion=*/true,
                      /*OwnsTokens=*/true);
  EXPECT_FALSE(PP.isInPrimaryFile() && PP.getCurrentFileLexer() == nullptr);
  // A token stream on top of the main file does not count as another file, so the answer stays
  // true.
  EXPECT_TRUE(PP.isInPrimaryFile());
  PP.Lex(T);
  EXPECT_EQ("b", PP.getSpelling(T));
  // DisableMacroExpansion shows up as this flag on the tokens that come out of the stream, which
  // keeps them from being expanded later.
  EXPECT_TRUE(T.getFlag(Token::NoExpand));
  EXPECT_EQ("c <eof>", lexRest(PP));
}

TEST_F(PreprocessorTest, NineFinishedTokenStreamsLeaveEightParked) {
  Preprocessor &PP = start("a\n");
  Token T;
  PP.Lex(T);
  for (int I = 0; I < 9; ++I)
    PP.EnterTokenStream(nullptr, 0, false, false);
  // The nine lexers are all still stacked and in use. A lexer is parked only once its stream has
  // been read to the end, so none is spare yet.
  EXPECT_EQ(0u, PP.getSpareTokenLexerCount());
  EXPECT_EQ("<eof>", lexRest(PP));
  EXPECT_EQ(8u, PP.getSpareTokenLexerCount());
  // A parked lexer is taken again.
  PP.EnterTokenStream(nullptr, 0, false, false);
  // Entering a stream takes a parked lexer before making a new one: eight less one leaves seven.
  EXPECT_EQ(7u, PP.getSpareTokenLexerCount());
}

//===----------------------------------------------------------------------===//
// Token caching and backtracking
//===----------------------------------------------------------------------===//

TEST_F(PreprocessorTest, BacktrackReplaysTheTokensReadSinceTheMark) {
  Preprocessor &PP = start("a b c d e\n");
  // The mark is set before the first token. From here on, tokens taken from the file are also kept
  // in the cache, so that Backtrack can move the read position back to index 0.
  PP.EnableBacktrackAtThisPos();
  EXPECT_EQ(Preprocessor::CLK_CachingLexer, PP.getCurLexerKind());
  Token T;
  std::string First;
  for (int I = 0; I < 3; ++I) {
    PP.Lex(T);
    First += PP.getSpelling(T);
  }
  EXPECT_EQ("abc", First);
  PP.Backtrack();
  // "a b c" come from the cache and "d e" from the file; the change from one to the other must not
  // lose or repeat a token.
  EXPECT_EQ("a b c d e <eof>", lexRest(PP));
}

TEST_F(PreprocessorTest, CommitThenEraseDropsTheCachedTokens) {
  Preprocessor &PP = start("a b c d\n");
  PP.EnableBacktrackAtThisPos();
  Token T;
  for (int I = 0; I < 3; ++I)
    PP.Lex(T);
  // The range is half open and indexes the cache: 0 to 3 covers a, b and c at indexes 0, 1 and 2.
  Preprocessor::CachedTokensRange R = PP.LastCachedTokenRange();
  EXPECT_EQ(0u, R.begin);
  EXPECT_EQ(3u, R.end);
  // Committing drops the mark but keeps the read position after "c". The range then ends where
  // reading stands, so the erase can happen at once; with nothing left to replay, caching mode
  // ends too.
  PP.CommitBacktrackedTokens();
  PP.EraseCachedTokens(R);
  EXPECT_EQ(0u, PP.getTokenCacheSize());
  EXPECT_FALSE(PP.InCachingLexMode());
  EXPECT_EQ("d <eof>", lexRest(PP));
}

TEST_F(PreprocessorTest, EraseAfterBacktrackWaitsForTheRangeToBeReadAgain) {
  Preprocessor &PP = start("a b c d\n");
  PP.EnableBacktrackAtThisPos();
  Token T;
  PP.Lex(T);
  PP.Lex(T);
  Preprocessor::CachedTokensRange R = PP.LastCachedTokenRange();
  PP.Backtrack();
  // After Backtrack the read position is 0 while the range ends at 2. Erasing now would lose "a"
  // and "b" before they are replayed, so the request is remembered and the cache keeps its two
  // tokens. Reading "b" brings the position to 2, and the erase is carried out then.
  PP.EraseCachedTokens(R);
  EXPECT_EQ(2u, PP.getTokenCacheSize());
  PP.Lex(T);
  EXPECT_EQ("a", PP.getSpelling(T));
  PP.Lex(T);
  EXPECT_EQ("b", PP.getSpelling(T));
  EXPECT_EQ(0u, PP.getTokenCacheSize());
  EXPECT_FALSE(PP.InCachingLexMode());
  EXPECT_EQ("c d <eof>", lexRest(PP));
}

TEST_F(PreprocessorTest, NestedBacktrackReturnsToTheInnerMarkOnly) {
  Preprocessor &PP = start("a b c d\n");
  Token T;
  PP.EnableBacktrackAtThisPos();
  PP.Lex(T); // a
  // Marks stack up. The outer one stands at cache index 0 and this one at index 1, after "a". The
  // first Backtrack uses up the inner mark and returns to "b"; the second uses the outer one and
  // returns to "a".
  PP.EnableBacktrackAtThisPos();
  PP.Lex(T); // b
  PP.Lex(T); // c
  PP.Backtrack();
  PP.Lex(T);
  EXPECT_EQ("b", PP.getSpelling(T));
  PP.Backtrack();
  PP.Lex(T);
  EXPECT_EQ("a", PP.getSpelling(T));
  EXPECT_EQ("b c d <eof>", lexRest(PP));
  // Read past the cache with no mark open: the cache is emptied.
  EXPECT_EQ(0u, PP.getTokenCacheSize());
}

TEST_F(PreprocessorTest, CachingLexOutsideCachingModeLeavesTheToken) {
  Preprocessor &PP = start("a\n");
  Token T;
  T.startToken();
  // The semicolon is a sentinel that the file does not contain. If it is still there after the
  // call, CachingLex returned without writing to the token.
  T.setKind(tok::semi);
  PP.CachingLex(T);
  EXPECT_TRUE(T.is(tok::semi));
}

TEST_F(PreprocessorTest, TokenStreamEnteredUnderTheCacheIsReadNext) {
  Preprocessor &PP = start("a b c\n");
  Token Saved[1];
  PP.Lex(Saved[0]); // a
  PP.EnableBacktrackAtThisPos();
  Token T;
  // This leaves "b" in the cache and, after Backtrack, unread. A stream stacked as an ordinary
  // lexer below the cache would come out after "b", which is why its tokens have to go into the
  // cache itself at index 0, giving a, b, c.
  PP.Lex(T); // b, cached
  PP.Backtrack();
  // Inside the cached tokens: inserted at the read position.
  Token *Stream = new Token[1];
  Stream[0] = Saved[0];
  PP.EnterTokenStream(Stream, 1, false, true);
  EXPECT_EQ("a b c <eof>", lexRest(PP));
}

//===----------------------------------------------------------------------===//
// Scratch tokens and spelling
//===----------------------------------------------------------------------===//

TEST_F(PreprocessorTest, ScratchTextsFollowEachOtherInOneChunk) {
  // Texts are packed with a NUL after each and a newline before the next. "abc" therefore takes 3
  // + 1 + 1 = 5 bytes up to the start of "de", which is the distance between the two locations.
  ScratchBuffer Scratch(setup.sourceManager);
  const char *First = nullptr, *Second = nullptr;
  SourceLocation A = Scratch.getToken("abc", 3, First);
  SourceLocation B = Scratch.getToken("de", 2, Second);
  ASSERT_TRUE(A.isValid());
  EXPECT_EQ(A.getLocWithOffset(5), B);
  // The explicit length of 7 is needed because the text holds a NUL, where a plain C string would
  // end.
  EXPECT_EQ(std::string("abc\0\nde", 7), std::string(First, 7));
  EXPECT_EQ(0, Second[2]);
  EXPECT_EQ("<scratch space>", setup.sourceManager.getBufferName(A));
  EXPECT_EQ("abc", ovra::StringRef(setup.sourceManager.getCharacterData(A), 3));
}

// Each text costs its length plus 2, for the newline and the NUL. The one-byte text uses 3 of a
// 4060-byte chunk. Adding 10 bytes brings that to 15, which fits; 4058 more needs 4060 and no
// longer fits, so a new chunk is made. A text needing more than 4060 gets a chunk of just its own
// size, as 4059 + 2 = 4061 shows.
TEST_F(PreprocessorTest, ScratchChunkSizes) {
  struct Case {
    unsigned length;
    bool newChunk; // after one 1-byte text
    unsigned chunkSize;
  } Cases[] = {{4058, true, 4060},
               {4059, true, 4061},
               {10000, true, 10002},
               {10, false, 4060}};
  for (const Case &C : Cases) {
    ScratchBuffer Scratch(setup.sourceManager);
    const char *Copy = nullptr;
    std::string Text(C.length, 'q');
    SourceLocation First = Scratch.getToken("x", 1, Copy);
    SourceLocation Loc = Scratch.getToken(Text.data(), C.length, Copy);
    FileID FID = setup.sourceManager.getFileID(Loc);
    // Each chunk is a separate file to the source manager, so differing FileIDs are the sign that
    // a new chunk was started.
    EXPECT_EQ(C.newChunk, FID != setup.sourceManager.getFileID(First))
        << C.length;
    EXPECT_EQ(C.chunkSize, setup.sourceManager.getFileIDSize(FID)) << C.length;
    EXPECT_EQ(0, Copy[C.length]);
  }
  // An empty chunk takes 4058 bytes (4060 with the newline and NUL).
  ScratchBuffer Scratch(setup.sourceManager);
  const char *Copy = nullptr;
  std::string Text(4058, 'q');
  SourceLocation Loc = Scratch.getToken(Text.data(), 4058, Copy);
  EXPECT_EQ(4060u, setup.sourceManager.getFileIDSize(
                       setup.sourceManager.getFileID(Loc)));
}

TEST_F(PreprocessorTest, CreateStringMakesARealToken) {
  Preprocessor &PP = start("a\n");
  Token T;
  T.startToken();
  // The kind is set before CreateString. Afterwards the copied text is reached through the
  // accessor that suits the kind: getLiteralData here, getRawIdentifier for the raw identifier
  // below.
  T.setKind(tok::string_literal);
  PP.CreateString("\"hi\"", T);
  EXPECT_EQ(4u, T.getLength());
  EXPECT_EQ("\"hi\"", PP.getSpelling(T));
  EXPECT_EQ("\"hi\"", ovra::StringRef(T.getLiteralData(), 4));

  Token A;
  PP.Lex(A);
  Token M;
  M.startToken();
  M.setKind(tok::raw_identifier);
  // With expansion positions given, the token's location becomes a macro location that ties the
  // scratch text to "a" in the file, instead of pointing straight into the scratch space.
  PP.CreateString("made", M, A.getLocation(), A.getLocation());
  EXPECT_TRUE(M.getLocation().isMacroID());
  EXPECT_EQ("made", M.getRawIdentifier());
}

//===----------------------------------------------------------------------===//
// Identifiers
//===----------------------------------------------------------------------===//

TEST_F(PreprocessorTest, IdentifiersAreInternedByTheirCleanedSpelling) {
  LangOptions Opts;
  Opts.LangC99 = 1;
  PreprocessorSetup Setup(Opts);
  // The lexer sees "ab", a backslash and line break, then "cd", which is one identifier split over
  // two lines. The second is written with a universal character name. Lookup must use the cleaned
  // text, "abcd" and the UTF-8 bytes C3 A9 followed by "x", or one name would have several
  // identifier objects.
  ASSERT_TRUE(Setup.setMainFile("/m.c", "ab\\\ncd \\u00E9x\n").isValid());
  Preprocessor &PP = Setup.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  ASSERT_TRUE(T.is(tok::identifier));
  EXPECT_EQ("abcd", T.getIdentifierInfo()->getName());
  PP.Lex(T);
  ASSERT_TRUE(T.is(tok::identifier));
  EXPECT_EQ("\xC3\xA9x", T.getIdentifierInfo()->getName());
}

TEST(PreprocessorIdentifiers, OperatorWordsInSystemHeadersUnderMsCompat) {
  for (bool System : {false, true}) {
    LangOptions Opts;
    Opts.LangCxx = 1;
    Opts.OperatorNameKeywords = 1;
    Opts.MicrosoftCompatibility = 1;
    PreprocessorSetup Setup(Opts);
    ASSERT_TRUE(Setup.addFile("/m.h", "and\n"));
    // The FileID is made by hand because the test has to choose between a system and a user file.
    // It must then be set as the main file, since EnterMainSourceFile takes no argument to say
    // which file to enter.
    FileID Main = Setup.sourceManager.createFileID(
        Setup.fileManager.getFile("/m.h"), SourceLocation(),
        System ? SrcMgr::C_System : SrcMgr::C_User);
    Setup.sourceManager.setMainFileID(Main);
    Preprocessor &PP = Setup.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token T;
    PP.Lex(T);
    // With the same options and text, "and" is the && operator in a user file and an ordinary name
    // in a system header.
    EXPECT_EQ(System ? tok::identifier : tok::ampamp, T.getKind()) << System;
  }
}

TEST(PreprocessorIdentifiers, FutureKeywordIsReportedOnce) {
  LangOptions Opts;
  Opts.LangCxx = 1; // C++98: constexpr is a future keyword
  PreprocessorSetup Setup(Opts);
  Setup.diagnostics.setSeverity(diag::warn_pp_cxx11_keyword, 3);
  Setup.diagnostics.setSeverity(diag::warn_pp_cxx2a_keyword, 3);
  ASSERT_TRUE(
      Setup.setMainFile("/m.cc", "constexpr constexpr concept\n").isValid());
  Preprocessor &PP = Setup.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  lexToEnd(PP, [](const Token &) {});
  // Three words give two reports: the second "constexpr" is silent, and offset 0 below shows that
  // the first one was the one reported.
  ASSERT_EQ(2u, Setup.consumer.records.size());
  EXPECT_EQ("'constexpr' is a keyword in C++11",
            Setup.consumer.records[0].message);
  EXPECT_EQ(0u, Setup.sourceManager.getFileOffset(
                    Setup.consumer.records[0].location));
  EXPECT_EQ("'concept' is a keyword in C++2a",
            Setup.consumer.records[1].message);
}

TEST_F(PreprocessorTest, PoisonedIdentifiersAreReportedFromFilesOnly) {
  Preprocessor &PP = start("bad worse bad\n");
  PP.getIdentifierInfo("bad")->setIsPoisoned();
  IdentifierInfo *Worse = PP.getIdentifierInfo("worse");
  Worse->setIsPoisoned();
  // "worse" gets its own diagnostic, while "bad" keeps the general one for poisoned names.
  PP.setPoisonDiagnostic(Worse, diag::warn_pp_cxx11_keyword);
  setup.diagnostics.setSeverity(diag::warn_pp_cxx11_keyword, 3);
  Token Bad;
  PP.Lex(Bad);
  Token *Stream = new Token[1];
  // This "bad" was already reported when it was lexed from the file. Its copy comes back through a
  // stream and must not be reported again, so four poisoned tokens give three reports: the first
  // "bad", "worse" and the last "bad".
  Stream[0] = Bad;
  Stream[0].clearFlag(Token::NoExpand);
  PP.EnterTokenStream(Stream, 1, false, true);
  // A poisoned identifier is still delivered as a token; the report does not remove it from the
  // output.
  EXPECT_EQ("bad worse bad <eof>", lexRest(PP));
  EXPECT_EQ((std::vector<unsigned>{diag::err_pp_used_poisoned_id,
                                   diag::warn_pp_cxx11_keyword,
                                   diag::err_pp_used_poisoned_id}),
            setup.consumer.ids());
  EXPECT_EQ("'worse' is a keyword in C++11", setup.consumer.records[1].message);
}

//===----------------------------------------------------------------------===//
// Module import paths
//===----------------------------------------------------------------------===//

struct ImportLog : ModuleImportHandler {
  std::vector<std::vector<std::string>> paths;
  std::vector<SourceLocation> firstLocs;
  ModuleImportResult importModule(SourceLocation, ModuleIdPath Path, uint32_t,
                                  bool) override {
    std::vector<std::string> Names;
    for (const auto &P : Path)
      Names.push_back(P.first->getName().str());
    paths.push_back(Names);
    // Reads the first path element without a check, so the handler relies on being called with at
    // least one name.
    firstLocs.push_back(Path[0].second);
    return ModuleImportResult();
  }
};

/// A unit with modules on whose imports go to an ImportLog.
struct ImportRun {
  PreprocessorSetup setup;
  ImportLog log;

  // The handler is in place before the main file is entered, so an import at the very start is
  // logged as well. It is registered by address, so the object has to stay where it was built.
  ImportRun(const LangOptions &Opts, ovra::StringRef Name, ovra::StringRef Main)
      : setup(withModules(Opts)) {
    EXPECT_TRUE(setup.setMainFile(Name, Main).isValid());
    pp().setModuleImportHandler(&log);
    EXPECT_FALSE(pp().EnterMainSourceFile());
  }
  Preprocessor &pp() { return setup.getPreprocessor(); }
  // Works on its own copy of the options, so the caller's set is unchanged. It runs in the
  // initializer because the setup takes its options at construction.
  static LangOptions withModules(LangOptions Opts) {
    Opts.modulesEnabled = 1;
    return Opts;
  }
};

LangOptions objC() {
  LangOptions Opts;
  Opts.LangObjC = 1;
  return Opts;
}

LangOptions cxxWithModuleKeywords() {
  LangOptions Opts;
  Opts.LangCxx = 1;
  Opts.ModulesKeywords = 1;
  return Opts;
}

TEST(PreprocessorModules, AtImportReadsTheDottedPath) {
  ImportRun Run(objC(), "/m.m", "@import A.B; x\n");
  std::vector<tok::TokenKind> Kinds;
  lexToEnd(Run.pp(), [&](const Token &T) { Kinds.push_back(T.getKind()); });
  // The import does not swallow its tokens: "import" after the @ comes out as an identifier,
  // followed by the path A . B, the semicolon and "x".
  EXPECT_EQ((std::vector<tok::TokenKind>{
                tok::at, tok::identifier, tok::identifier, tok::period,
                tok::identifier, tok::semi, tok::identifier}),
            Kinds);
  ASSERT_EQ(1u, Run.log.paths.size());
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), Run.log.paths[0]);
}

TEST(PreprocessorModules, ImportKeywordJoinsThePathIntoOneName) {
  ImportRun Run(cxxWithModuleKeywords(), "/m.cc", "import A.B;\n");
  lexToEnd(Run.pp(), [](const Token &) {});
  ASSERT_EQ(1u, Run.log.paths.size());
  // Unlike the @import form above, which gives two elements, the keyword form hands over a single
  // name with the dot inside it. Its location is that of "A", offset 7, just behind "import ".
  EXPECT_EQ((std::vector<std::string>{"A.B"}), Run.log.paths[0]);
  EXPECT_EQ(7u, Run.setup.sourceManager.getFileOffset(Run.log.firstLocs[0]));
}

TEST(PreprocessorModules, ImportUnderTheCachingLexerIsNoImport) {
  ImportRun Run(cxxWithModuleKeywords(), "/m.cc", "x import A;\n");
  Preprocessor &PP = Run.pp();
  Token T;
  PP.Lex(T);
  // The mark puts the caching lexer in charge before "import" is read. Neither the first reading
  // nor the replay from the cache may call the handler, since speculative tokens could otherwise
  // load a module.
  PP.EnableBacktrackAtThisPos();
  PP.Lex(T);
  PP.Lex(T);
  PP.Backtrack();
  PP.Lex(T);
  PP.Lex(T);
  PP.CommitBacktrackedTokens();
  EXPECT_TRUE(Run.log.paths.empty());
}

//===----------------------------------------------------------------------===//
// Comments and string operands
//===----------------------------------------------------------------------===//

TEST_F(PreprocessorTest, CommentStaysWithoutCommentObservers) {
  Preprocessor &PP = start("a /* c */ b\n");
  // start() has already entered the file, and the lexer made there does not pick up this change,
  // hence the second entry below. Reading then begins again at "a", and the comment is the second
  // token.
  PP.SetCommentRetentionState(true, false);
  PP.EnterMainSourceFile(); // a fresh lexer in comment mode
  Token T;
  PP.Lex(T);
  PP.Lex(T);
  EXPECT_TRUE(T.is(tok::comment));
}

// Answers true after entering a token stream, as a handler with pending
// tokens does.
struct PendingComments : CommentObserver {
  unsigned seen = 0;
  const Token *inject = nullptr;
  // Returning true tells the preprocessor that tokens are waiting, so it has to fetch the next one
  // from the stream instead of going on in the file. Without inject the comment is just counted.
  // The array is handed over to the preprocessor, so a new one is made each time.
  bool onComment(Preprocessor &PP, SourceRange) override {
    ++seen;
    if (!inject)
      return false;
    Token *Stream = new Token[1];
    Stream[0] = *inject;
    PP.EnterTokenStream(Stream, 1, true, true);
    return true;
  }
};

TEST_F(PreprocessorTest, ObserverWithPendingTokensGetsTheNextToken) {
  Preprocessor &PP = start("a /* c */ b /* d */\n");
  PendingComments One, Two;
  PP.addCommentObserver(&One);
  PP.addCommentObserver(&Two);
  Token A;
  PP.Lex(A);
  // Set after "a" has been read, so both comments inject a copy of it. The first copy comes before
  // "b" and the second before end of file, giving "a b a".
  One.inject = &A;
  EXPECT_EQ("a b a <eof>", lexRest(PP));
  EXPECT_EQ(2u, One.seen);
  EXPECT_EQ(2u, Two.seen) << "every observer is offered every comment";
}

TEST_F(PreprocessorTest, FinishLexStringLiteralJoinsAdjacentStrings) {
  Preprocessor &PP = start("\"a\" \"b\" x\n");
  Token T;
  PP.Lex(T);
  std::string Value;
  // T must already hold the first string. The call reads on while strings follow, joins their
  // contents without the quotes, and leaves T on the first token after them, here "x".
  EXPECT_TRUE(PP.FinishLexStringLiteral(T, Value, "test", true));
  EXPECT_EQ("ab", Value);
  EXPECT_EQ("x", PP.getSpelling(T));
}

TEST(PreprocessorStrings, FinishLexStringLiteralRejectsOtherTokens) {
  // The first text does not begin with a string at all. The second does, but its u8 prefix makes
  // it another kind of literal, which is refused in the same way. C++11 is on so that u8"a" is
  // lexed as one token.
  for (const char *Text : {"x \"a\"\n", "u8\"a\" y\n"}) {
    LangOptions Opts;
    Opts.LangCxx = 1;
    Opts.LangCxx11 = 1;
    PreprocessorSetup Setup(Opts);
    ASSERT_TRUE(Setup.setMainFile("/m.cc", Text).isValid());
    Preprocessor &PP = Setup.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token T;
    PP.Lex(T);
    SourceLocation Before = T.getLocation();
    std::string Value;
    EXPECT_FALSE(PP.FinishLexStringLiteral(T, Value, "pragma", true));
    EXPECT_EQ(Before, T.getLocation()) << "nothing consumed";
    ASSERT_EQ(1u, Setup.consumer.records.size());
    EXPECT_EQ("expected string literal in pragma",
              Setup.consumer.records[0].message);
  }
}

TEST_F(PreprocessorTest, PreambleReplayOnlyInReplayMode) {
  Preprocessor &PP = start("a\n");
  ConditionalGroupState G;
  PP.setSavedPreambleConditionals(ovra::makeArrayRef(&G, 1));
  // In modes 0 and 1 the replay does nothing, and the saved groups must survive it, because the
  // same list is still needed for mode 2 below. There the one group moves to the file lexer and
  // the saved list becomes empty.
  for (uint32_t Mode : {0u, 1u}) {
    PP.setPreambleStackMode(Mode);
    PP.replayPreambleConditionalStack();
    EXPECT_EQ(0u, PP.getCurrentFileLexer()->getConditionalStackDepth());
  }
  PP.setPreambleStackMode(2);
  PP.replayPreambleConditionalStack();
  EXPECT_EQ(1u, PP.getCurrentFileLexer()->getConditionalStackDepth());
  EXPECT_TRUE(PP.getSavedPreambleConditionals().empty());
}

TEST_F(PreprocessorTest, PreambleSkipGoesOnInsideItsNestedGroups) {
  // The preamble ended inside "#if 0", within a group nested in it: both
  // #endifs below belong to the skip.
  Preprocessor &PP = start("#endif\nleaked\n#endif\nafter\n");
  ConditionalGroupState Groups[2];
  // The inner group was opened while text was already being skipped, so its #endif must not end
  // the skip. The first #endif closes this group and "leaked" stays hidden; the second closes the
  // outer one, and "after" is the first token to come out.
  Groups[1].WasSkipping = true;
  PP.setSavedPreambleConditionals(Groups);
  SourceLocation None;
  PP.setPreambleSkip(None, None, false, false, None);
  PP.setPreambleStackMode(2);
  // The saved groups, the pending skip and the mode all have to be set before this call, which
  // acts on them together.
  PP.replayPreambleConditionalStack();
  EXPECT_EQ("after <eof>", lexRest(PP));
  EXPECT_FALSE(PP.hasPendingPreambleSkip());
}

// No file is entered: the answer depends on the options alone. A name with two underscores on both
// sides counts as the plain name, and an unknown name gives false whatever the options are.
TEST(PreprocessorFeatures, HasFeatureUsesTheRunsOptions) {
  for (bool Blocks : {false, true}) {
    LangOptions Opts;
    Opts.blocks = Blocks;
    PreprocessorSetup Setup(Opts);
    Preprocessor &PP = Setup.getPreprocessor();
    EXPECT_EQ(Blocks, HasFeature(PP, "blocks"));
    EXPECT_EQ(Blocks, HasFeature(PP, "__blocks__"));
    EXPECT_FALSE(HasFeature(PP, "no_such_feature"));
  }
}

} // namespace
