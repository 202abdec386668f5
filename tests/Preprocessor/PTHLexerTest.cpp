// The pretokenized-header lexer over hand-built data: replay of records
// with their locations and identifiers, directives and the jump table for
// excluded groups, the per-file lookup, and data that is truncated,
// inconsistent or corrupted at random (every such table is refused or
// lexed without reading out of bounds).

#include "Preprocessor/PTHLexer.h"

#include "Preprocessor/PTHBuilder.h"

#include "Basic/DiagnosticIDs.h"
#include "PPTestSupport.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSetup.h"
#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

struct Replay {
  std::string tokens;
  std::vector<unsigned> diags;
  std::vector<unsigned> offsets;
  bool entered = false;
};

/// Makes a manager over B's data and replays File (which must be one of
/// B's files, or any other file added as the main file) through the
/// preprocessor. Text, when given, replaces the file's contents on disk.
Replay replay(const PTHBuilder &B, const std::string &Name,
              const std::string &Text, std::string *Error = nullptr) {
  PreprocessorSetup S;
  S.langOptions.LangC99 = 1;
  FileID FID = S.setMainFile(Name, Text);
  EXPECT_TRUE(FID.isValid());
  Preprocessor &PP = S.getPreprocessor();
  std::string Err;
  std::unique_ptr<PTHManager> M = PTHManager::create(
      ovra::MemoryBuffer::getMemBufferCopy(B.data, "pth"), B.layout, PP, Err);
  if (Error)
    *Error = Err;
  Replay R;
  if (!M)
    return R;
  std::unique_ptr<PTHLexer> L = M->CreateLexer(FID);
  if (!L)
    return R;
  R.entered = true;
  PP.setPTHManager(M.get());
  PP.EnterSourceFileWithPTH(std::move(L), nullptr);
  SourceLocation Start = S.sourceManager.getLocForStartOfFile(FID);
  Token T;
  for (unsigned Guard = 0; Guard != 10000; ++Guard) {
    PP.Lex(T);
    if (T.is(tok::eof))
      break;
    if (!R.tokens.empty())
      R.tokens += ' ';
    R.tokens += PP.getSpelling(T);
    if (T.getLocation().isFileID())
      R.offsets.push_back(T.getLocation().getOffset() - Start.getOffset());
  }
  R.diags = S.consumer.ids();
  return R;
}

Replay replayOne(const std::string &Text) {
  PTHBuilder B;
  B.files = {{"/pth.h", Text}};
  B.build();
  std::string Error;
  Replay R = replay(B, "/pth.h", Text, &Error);
  EXPECT_TRUE(Error.empty()) << Error;
  EXPECT_TRUE(R.entered);
  return R;
}

TEST(PTHLexerTest, ReplaysTokensAtTheirFileOffsets) {
  Replay R = replayOne("int x = 1;\n  y ( \"s\" ) # z\n");
  EXPECT_EQ("int x = 1 ; y ( \"s\" ) # z", R.tokens);
  EXPECT_EQ((std::vector<unsigned>{0, 4, 6, 8, 9, 13, 15, 17, 21, 23, 25}),
            R.offsets);
  EXPECT_TRUE(R.diags.empty());
}

TEST(PTHLexerTest, DirectivesAndMacrosWorkOnReplayedTokens) {
  Replay R = replayOne("#define Y x + 2\nY ;\n#undef Y\nY\n");
  EXPECT_EQ("x + 2 ; Y", R.tokens);
  EXPECT_TRUE(R.diags.empty());
}

TEST(PTHLexerTest, ExcludedGroupsAreSkippedThroughTheJumpTable) {
  struct Case {
    const char *text;
    const char *tokens;
  };
  const Case Cases[] = {
      {"#if 0\nA\n#elif 1\nB\n#else\nC\n#endif\nD\n", "B D"},
      {"#if 1\nA\n#elif 1\nB\n#else\nC\n#endif\nD\n", "A D"},
      {"#if 0\nA\n#elif 0\nB\n#else\nC\n#endif\nD\n", "C D"},
      {"#if 0\n#if 1\nX\n#else\nW\n#endif\nY\n#else\nZ\n#endif\nE\n", "Z E"},
      {"#define M\n#ifdef M\nA\n#endif\n#ifndef M\nB\n#else\nC\n#endif\n",
       "A C"},
      {"#if 0\n#endif\n#if 0\nA\n#endif\nB\n", "B"},
  };
  for (const Case &C : Cases) {
    Replay R = replayOne(C.text);
    EXPECT_EQ(C.tokens, R.tokens) << C.text;
    EXPECT_TRUE(R.diags.empty()) << C.text;
  }
}

TEST(PTHLexerTest, OpenGroupsAtTheEndAreReported) {
  Replay R = replayOne("#if 0\nA\n");
  EXPECT_EQ("", R.tokens);
  EXPECT_EQ((std::vector<unsigned>{diag::err_pp_unterminated_conditional}),
            R.diags);
  R = replayOne("#if 1\nA\n");
  EXPECT_EQ("A", R.tokens);
  EXPECT_EQ((std::vector<unsigned>{diag::err_pp_unterminated_conditional}),
            R.diags);
}

TEST(PTHLexerTest, FilesAreFoundByHashAndFullName) {
  PTHBuilder B;
  B.bucketCount = 1; // every name in one bucket
  B.files = {{"/a/pth.h", "a\n"}, {"/a/pth.hh", "b\n"}, {"/b.h", "c\n"}};
  B.build();
  EXPECT_EQ("a", replay(B, "/a/pth.h", "a\n").tokens);
  EXPECT_EQ("b", replay(B, "/a/pth.hh", "b\n").tokens);
  EXPECT_EQ("c", replay(B, "/b.h", "c\n").tokens);
  // A prefix of a stored name, and a name that is not stored at all.
  EXPECT_FALSE(replay(B, "/a/pth", "x\n").entered);
  EXPECT_FALSE(replay(B, "/other.h", "x\n").entered);
  // Records made for a longer file are not replayed over a shorter one.
  EXPECT_FALSE(replay(B, "/b.h", "").entered);
}

/// Enters Name (with contents Text) as the main file while a manager over
/// B's data is installed, and returns what the preprocessor yields.
std::string enterWithManager(const PTHBuilder &B, const std::string &Name,
                             const std::string &Text) {
  PreprocessorSetup S;
  S.langOptions.LangC99 = 1;
  EXPECT_TRUE(S.setMainFile(Name, Text).isValid());
  Preprocessor &PP = S.getPreprocessor();
  std::string Err;
  std::unique_ptr<PTHManager> M = PTHManager::create(
      ovra::MemoryBuffer::getMemBufferCopy(B.data, "pth"), B.layout, PP, Err);
  EXPECT_TRUE(M) << Err;
  PP.setPTHManager(M.get());
  EXPECT_FALSE(PP.EnterMainSourceFile());
  std::string Out;
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T)) {
    IdentifierInfo *II = T.getIdentifierInfo();
    Out += (Out.empty() ? "" : " ") + (II ? II->getName().str() : "?");
  }
  return Out;
}

TEST(PTHLexerTest, EnteringAStoredFileReplaysItsRecords) {
  PTHBuilder B;
  B.files = {{"/pth.h", "x y\n"}};
  B.build();
  // The identifier records come from the stored tokens, not from the
  // text on disk.
  EXPECT_EQ("x y", enterWithManager(B, "/pth.h", "p q\n"));
  EXPECT_EQ("p q", enterWithManager(B, "/other.h", "p q\n"));
}

TEST(PTHLexerTest, ReplayedNamesAreTheNamesOfTheIncluder) {
  // A stored file stands in for lexing it: macros defined around it apply
  // inside, its own definitions apply after it, and builtins expand. An
  // invocation begun in it ends with it (868) and the includer goes on.
  const struct {
    const char *header, *main, *tokens;
    std::vector<unsigned> diags;
  } Cases[] = {
      {"M\n#define N 2\n__LINE__\n",
       "#define M 1\nfirst\nN\n",
       "first 1 3 2",
       {}},
      {"x F(\n",
       "#define F(a) [a]\nfirst\n1) F(2)\n",
       "first x F 1 ) [ 2 ]",
       {diag::err_pp_unterminated_macro_invocation,
        diag::note_pp_macro_defined_here}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.header);
    PTHBuilder B;
    B.files = {{"/pth.h", C.header}};
    B.build();
    PreprocessorSetup S;
    S.langOptions.LangC99 = 1;
    ASSERT_TRUE(S.addFile("/pth.h", C.header));
    ASSERT_TRUE(S.setMainFile("/main.c", C.main).isValid());
    Preprocessor &PP = S.getPreprocessor();
    std::string Err;
    std::unique_ptr<PTHManager> M = PTHManager::create(
        ovra::MemoryBuffer::getMemBufferCopy(B.data, "pth"), B.layout, PP, Err);
    ASSERT_TRUE(M) << Err;
    PP.setPTHManager(M.get());
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token T;
    PP.Lex(T);
    std::string Out = PP.getSpelling(T);
    // Enter the stored file after "first", as an include would.
    FileID F = enterIncludedFile(S, PP, S.fileManager.getFile("/pth.h"),
                                 T.getLocation());
    ASSERT_TRUE(F.isValid());
    lexToEnd(PP,
             [&](const Token &Tok) { appendWord(Out, PP.getSpelling(Tok)); });
    EXPECT_EQ(C.tokens, Out);
    EXPECT_EQ(C.diags, S.consumer.ids());
  }
}

/// A valid two-file blob the hostile tests start from.
PTHBuilder hostileBase() {
  PTHBuilder B;
  B.files = {{"/pth.h", "#if 0\nA \"s\"\n#else\nB\n#endif\nC(1);\n"},
             {"/q.h", "#ifdef Q\nx\n#endif\n"}};
  B.build();
  return B;
}

TEST(PTHLexerTest, MalformedTablesAreRefused) {
  struct Mutation {
    const char *what;
    std::function<void(PTHBuilder &)> apply;
  };
  const Mutation Mutations[] = {
      {"bucket count not a power of two",
       [](PTHBuilder &B) { B.layout.bucketCount = 3; }},
      {"bucket array past the end",
       [](PTHBuilder &B) { B.layout.bucketArrayOffset = 0xfffffff0u; }},
      {"identifier table past the end",
       [](PTHBuilder &B) { B.layout.identifierCount = 0x40000000u; }},
      {"identifier spelling past the end",
       [](PTHBuilder &B) {
         B.set32(B.layout.identifierOffsetsOffset, uint32_t(B.data.size()));
       }},
      // Each spelling is checked once: shared ones would let a large
      // table take quadratic time.
      {"two identifiers sharing a spelling",
       [](PTHBuilder &B) {
         B.set32(B.layout.identifierOffsetsOffset + 4,
                 B.get32(B.layout.identifierOffsetsOffset));
       }},
      {"spelling base past the end",
       [](PTHBuilder &B) { B.layout.spellingBaseOffset = 0xffffff00u; }},
      {"token records past the end",
       [](PTHBuilder &B) {
         // Point every bucket item at the last bytes of the data.
         B.layout.bucketCount = 1;
         B.layout.bucketArrayOffset = uint32_t(B.data.size());
         uint32_t Item = uint32_t(B.data.size()) + 4;
         B.put32(Item);
         B.put16(1);
         B.put32(PTHManager::hashFileName("/pth.h"));
         B.put16(8);
         B.data += char(8);
         B.data += std::string("\1/pth.h", 7) + '\0';
         B.put32(uint32_t(B.data.size()) - 2);
         B.put32(B.conditionalOffsets[0]);
       }},
      {"conditional count that does not match",
       [](PTHBuilder &B) {
         B.set32(B.conditionalOffsets[0], B.get32(B.conditionalOffsets[0]) + 1);
       }},
      {"conditional link cleared",
       [](PTHBuilder &B) { B.set32(B.conditionalOffsets[0] + 4 + 8 + 4, 0); }},
      {"conditional entry not at its directive",
       [](PTHBuilder &B) { B.set32(B.conditionalOffsets[0] + 4, 12); }},
      {"annotation kind in a record",
       [](PTHBuilder &B) {
         B.data[B.tokenOffsets[1]] = char(uint8_t(tok::annot_module_end));
       }},
      {"identifier ID beyond the table",
       [](PTHBuilder &B) { B.set32(B.tokenOffsets[1] + 12 + 4, 9999); }},
      {"literal payload past the end",
       [](PTHBuilder &B) {
         // The string literal of the first file: '#', if, 0, eod, A, "s".
         B.set32(B.tokenOffsets[0] + 5 * 12 + 4, 0xfffffff0u);
       }},
      // An identifier ID on a record the lexer steers by would turn it
      // into an identifier: the end-of-file record into one read past.
      {"identifier ID on the end-of-file record",
       [](PTHBuilder &B) { B.set32(B.conditionalOffsets[0] - 12 + 4, 1); }},
      {"identifier ID on an end-of-directive record",
       [](PTHBuilder &B) { B.set32(B.tokenOffsets[0] + 3 * 12 + 4, 1); }},
      {"identifier ID on a directive's '#'",
       [](PTHBuilder &B) { B.set32(B.tokenOffsets[0] + 4, 1); }},
  };
  for (const Mutation &M : Mutations) {
    PTHBuilder B = hostileBase();
    M.apply(B);
    std::string Error;
    Replay R = replay(B, "/pth.h", B.files[0].text, &Error);
    EXPECT_FALSE(R.entered) << M.what;
    EXPECT_FALSE(Error.empty()) << M.what;
  }
}

TEST(PTHLexerTest, AHashInsideADirectiveIsAPlainToken) {
  // Only the first '#' is a directive; the others, flagged as starting a
  // line inside it, must not start directives within directives (a deep
  // recursion on such data).
  const unsigned Depth = 100000;
  std::string Text = "#";
  for (unsigned I = 0; I != Depth; ++I)
    Text += " #";
  Text += "\nx\n";
  PTHBuilder B;
  B.files = {{"/pth.h", Text}};
  B.build();
  for (unsigned I = 1; I <= Depth; ++I)
    B.data[B.tokenOffsets[0] + I * PTHLexer::RecordSize + 1] =
        char(Token::AtLineStart | Token::SpaceBefore);
  std::string Error;
  Replay R = replay(B, "/pth.h", Text, &Error);
  ASSERT_TRUE(R.entered) << Error;
  EXPECT_EQ("x", R.tokens);
  EXPECT_EQ(
      (std::vector<unsigned>{diag::err_pp_invalid_preprocessing_directive}),
      R.diags);
}

TEST(PTHLexerTest, AGroupLeftOpenHasNoSuccessor) {
  // The outer #if is never closed; linking it to the inner #endif would
  // end the excluded group there and hide the open conditional.
  PTHBuilder B;
  const std::string Text = "#if 0\n#if 1\n#endif\nA\n";
  B.files = {{"/pth.h", Text}};
  B.build();
  ASSERT_EQ(3u, B.get32(B.conditionalOffsets[0]));
  ASSERT_EQ(0u, B.get32(B.conditionalOffsets[0] + 4 + 4));
  ASSERT_TRUE(replay(B, "/pth.h", Text).entered);
  B.set32(B.conditionalOffsets[0] + 4 + 4, 2);
  std::string Error;
  EXPECT_FALSE(replay(B, "/pth.h", Text, &Error).entered);
  EXPECT_FALSE(Error.empty());
}

TEST(PTHLexerTest, FilesSharingRecordsAreRefused) {
  // Each file's records are checked once; a file starting inside another
  // file's records would check them again (and many such files would take
  // quadratic time), so stored files may not overlap.
  PTHBuilder B;
  B.files = {{"/a.h", "a b c\n"}, {"/b.h", "x\n"}};
  B.build();
  ASSERT_TRUE(replay(B, "/b.h", "x\n").entered);
  std::string Item;
  for (uint32_t V : {B.tokenOffsets[1], B.conditionalOffsets[1]})
    Item.append(reinterpret_cast<const char *>(&V), 4);
  size_t At = B.data.rfind(Item);
  ASSERT_NE(std::string::npos, At);
  B.set32(At, B.tokenOffsets[0] + PTHLexer::RecordSize);
  std::string Error;
  EXPECT_FALSE(replay(B, "/b.h", "x y z\n", &Error).entered);
  EXPECT_FALSE(Error.empty());
}

TEST(PTHLexerTest, BucketsSharingItemsAreRefused) {
  // A name sits in one bucket only; buckets pointing at the same items
  // would have them checked once per bucket (quadratic time on a large
  // table).
  PTHBuilder B;
  B.bucketCount = 2;
  B.files = {{"/pth.h", "x\n"}};
  B.build();
  ASSERT_TRUE(replay(B, "/pth.h", "x\n").entered);
  unsigned Used = PTHManager::hashFileName("/pth.h") & 1;
  B.set32(B.layout.bucketArrayOffset + 4 * (1 - Used),
          B.get32(B.layout.bucketArrayOffset + 4 * Used));
  std::string Error;
  EXPECT_FALSE(replay(B, "/pth.h", "x\n", &Error).entered);
  EXPECT_FALSE(Error.empty());
}

TEST(PTHLexerTest, TruncatedDataIsRefused) {
  PTHBuilder B = hostileBase();
  const std::string Full = B.data;
  for (size_t Len = 0; Len < Full.size(); ++Len) {
    B.data = Full.substr(0, Len);
    std::string Error;
    Replay R = replay(B, "/pth.h", B.files[0].text, &Error);
    EXPECT_FALSE(R.entered) << "length " << Len;
    EXPECT_FALSE(Error.empty()) << "length " << Len;
  }
}

TEST(PTHLexerTest, RandomCorruptionIsRefusedOrReplayedSafely) {
  // Whatever create() accepts must lex to the end without reading out of
  // bounds (the sanitizer run checks the reads).
  std::mt19937 Rng(2024);
  PTHBuilder Base = hostileBase();
  for (unsigned Round = 0; Round != 1500; ++Round) {
    PTHBuilder B = Base;
    unsigned Flips = 1 + Rng() % 4;
    for (unsigned F = 0; F != Flips; ++F)
      B.data[Rng() % B.data.size()] = char(Rng());
    for (const PTHBuilder::File &F : B.files)
      replay(B, F.name, F.text);
  }
}

} // namespace
