//===- SourceMgrTest.cpp - Caret diagnostics ------------------------------===//

#include "Style/yaml/SourceMgr.h"

#include "Foundation/raw_ostream.h"
#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace ovra;

namespace {

// Checks how SourceMgr turns a pointer into a line and column, and how it prints a message with
// the source line, a caret, range marks and replacement texts. The fixture keeps the bytes in Text
// while SM refers to them: setBuffer sets up both, at turns an offset into a location, and print
// returns one message as a string. setBuffer must therefore run before at, and a second call may
// invalidate locations already taken. Lines, columns and buffer numbers start at 1.
class SourceMgrTest : public testing::Test {
protected:
  SourceMgr SM;
  std::string Text;
  unsigned ID = 0;

  void setBuffer(StringRef T, StringRef Name = "YAML") {
    // Text is set first because the buffer refers to these bytes without a copy, and at computes
    // its pointers from the same storage. The empty SMLoc means that no other buffer includes this
    // one.
    Text = T.str();
    ID = SM.addBuffer(MemoryBuffer::getMemBuffer(Text, Name, false), SMLoc());
  }
  SMLoc at(size_t Offset) const {
    return SMLoc::getFromPointer(Text.data() + Offset);
  }
  std::string print(SMLoc Loc, const std::string &Msg,
                    ArrayRef<SMRange> Ranges = {},
                    ArrayRef<SMFixIt> FixIts = {},
                    SourceMgr::DiagKind Kind = SourceMgr::DK_Error) {
    std::string Out;
    raw_string_ostream OS(Out);
    SM.PrintMessage(OS, Loc, Kind, Msg, Ranges, FixIts, false);
    // The stream may still hold text back, so it is flushed before Out is copied.
    OS.flush();
    return Out;
  }
};

TEST_F(SourceMgrTest, LineAndColumn) {
  // The second line starts at offset 3 and the third at 7. Offset 5 is the carriage return of
  // "\r\n", and 10 is the byte after the lone one at 9.
  setBuffer("ab\ncd\r\nef\rgh");
  struct Case {
    size_t Offset;
    unsigned Line, Column;
  } Cases[] = {
      {0, 1, 1},
      {1, 1, 2},
      {2, 1, 3}, // "\n" belongs to line 1
      {3, 2, 1},
      {5, 2, 3},
      {7, 3, 1},
      // A lone carriage return restarts the column, not the line count.
      {10, 3, 1},
      {11, 3, 2},
      {12, 3, 3}, // just past the last byte
  };
  for (const Case &C : Cases) {
    auto LC = SM.getLineAndColumn(at(C.Offset));
    EXPECT_EQ(C.Line, LC.first) << "offset " << C.Offset;
    EXPECT_EQ(C.Column, LC.second) << "offset " << C.Offset;
  }
  // Queries out of order (the cache must not count from a later position).
  EXPECT_EQ(1u, SM.getLineAndColumn(at(1)).first);
  EXPECT_EQ(3u, SM.getLineAndColumn(at(8)).first);
}

TEST_F(SourceMgrTest, FindBufferIncludesEnd) {
  setBuffer("abc");
  std::string Other = "xyz";
  unsigned ID2 =
      SM.addBuffer(MemoryBuffer::getMemBuffer(Other, "B", false), SMLoc());
  EXPECT_EQ(1u, ID);
  EXPECT_EQ(2u, ID2);
  // Offset 3 is one past "c", and the end position still belongs to the buffer.
  EXPECT_EQ(1u, SM.findBuffer(at(3)));
  EXPECT_EQ(2u, SM.findBuffer(SMLoc::getFromPointer(Other.data() + 1)));
  EXPECT_EQ(0u, SM.findBuffer(SMLoc()));
}

TEST_F(SourceMgrTest, PrintedForms) {
  // The lines start at offsets 0, 11, 23 and 29. Offset 25 is thus column 3 on the third line,
  // where the tab counts as one column in the number but is printed as eight blanks, so the caret
  // stands under the colon.
  setBuffer("key: value\nsecond line\n\tx: y\nna\xC3\xA9ve\n");
  struct Case {
    const char *Name;
    size_t Offset;
    // The end of each pair is not included: {5, 8} marks three columns, and {2, 15} on the line
    // starting at 11 marks its first four.
    std::vector<std::pair<size_t, size_t>> Ranges;
    const char *Expected;
  } Cases[] = {
      {"first byte", 0, {}, "YAML:1:1: error: msg\nkey: value\n^\n"},
      {"range of three from the caret",
       5,
       {{5, 8}},
       "YAML:1:6: error: msg\nkey: value\n     ^~~\n"},
      {"range from an earlier line is clipped to column 0",
       13,
       {{2, 15}},
       "YAML:2:3: error: msg\nsecond line\n~~^~\n"},
      {"range on another line draws nothing",
       13,
       {{0, 3}},
       "YAML:2:3: error: msg\nsecond line\n  ^\n"},
      {"position at a line break",
       10,
       {},
       "YAML:1:11: error: msg\nkey: value\n          ^\n"},
      {"tab before the caret",
       25,
       {},
       "YAML:3:3: error: msg\n        x: y\n         ^\n"},
      {"multi-byte line: no caret line",
       31,
       {},
       "YAML:4:3: error: msg\nna\xC3\xA9ve\n"},
  };
  for (const Case &C : Cases) {
    std::vector<SMRange> Ranges;
    for (auto &R : C.Ranges)
      Ranges.push_back(SMRange(at(R.first), at(R.second)));
    EXPECT_EQ(C.Expected, print(at(C.Offset), "msg", Ranges)) << C.Name;
  }
}

TEST_F(SourceMgrTest, NoLocationAndKinds) {
  setBuffer("x\n");
  // Without a location there is no buffer name, column or source line to show.
  EXPECT_EQ("<unknown>:0: error: gone\n", print(SMLoc(), "gone"));
  EXPECT_EQ("YAML:1:1: warning: w\nx\n^\n",
            print(at(0), "w", {}, {}, SourceMgr::DK_Warning));
  EXPECT_EQ("YAML:1:1: remark: r\nx\n^\n",
            print(at(0), "r", {}, {}, SourceMgr::DK_Remark));
  EXPECT_EQ("YAML:1:1: note: n\nx\n^\n",
            print(at(0), "n", {}, {}, SourceMgr::DK_Note));
}

TEST_F(SourceMgrTest, StdinName) {
  setBuffer("a", "-");
  EXPECT_EQ("<stdin>:1:1: error: m\na\n^\n", print(at(0), "m"));
}

TEST_F(SourceMgrTest, FixIts) {
  setBuffer("int foo;\n");
  // Overlapping replacement texts are set one blank apart; a text with a
  // tab is left out; the caret line marks what is replaced.
  SMFixIt A(SMRange(at(4), at(7)), "bar");
  // A fills columns 4 to 6 and B would start at 5, so B moves to column 8, leaving one blank. The
  // list is passed as B, Tab, A, so the output also shows that texts are placed by position.
  SMFixIt B(SMRange(at(5), at(5)), "zz");
  SMFixIt Tab(SMRange(at(0), at(3)), "a\tb");
  EXPECT_EQ("YAML:1:5: error: m\nint foo;\n    ^~~\n    bar zz\n",
            print(at(4), "m", {}, std::vector<SMFixIt>{B, Tab, A}));
}

TEST_F(SourceMgrTest, FixItsOrder) {
  setBuffer("abcdef");
  // With equal starts the earlier end comes first, so X precedes Y although its text is greater;
  // with equal ranges the text decides.
  SMFixIt X(SMRange(at(1), at(2)), "b");
  SMFixIt Y(SMRange(at(1), at(3)), "a");
  SMFixIt Z(SMRange(at(1), at(3)), "b");
  EXPECT_TRUE(X < Y);
  EXPECT_TRUE(Y < Z);
  EXPECT_FALSE(Z < Y);
}

TEST_F(SourceMgrTest, IncludeStackAndHandler) {
  setBuffer("top\nline2\n");
  std::string Inner = "inner";
  SM.addBuffer(MemoryBuffer::getMemBuffer(Inner, "inc.yaml", false), at(4));
  std::string Out;
  raw_string_ostream OS(Out);
  SM.PrintMessage(OS, SMLoc::getFromPointer(Inner.data() + 2),
                  SourceMgr::DK_Error, "m", {}, {}, false);
  OS.flush();
  EXPECT_EQ("Included from YAML:2:\ninc.yaml:1:3: error: m\ninner\n  ^\n", Out);

  struct Seen {
    int Calls = 0;
    std::string Message;
  } S;
  // The lambda captures nothing; its state comes through the context pointer, so S must live as
  // long as messages may arrive.
  SM.setDiagnosticHandler(
      [](const SMDiagnostic &D, void *Ctx) {
        auto *P = static_cast<Seen *>(Ctx);
        ++P->Calls;
        P->Message = D.getMessage().str();
      },
      &S);
  // With a handler set, the message goes there and nothing is written to the stream.
  EXPECT_EQ("", print(at(0), "to handler"));
  EXPECT_EQ(1, S.Calls);
  EXPECT_EQ("to handler", S.Message);
}

} // end anonymous namespace
