//===- WhitespaceManagerTest.cpp - Alignment and whitespace text ----------===//
//
// The manager is fed hand-made tokens: a tiny scanner below splits a text
// into identifiers, numbers, comments and one-character punctuators with
// their whitespace, columns and bracket depths, the way the token lexer and
// the annotator would. Most tests record every token where it stands in the
// input, so that only the manager's own work (alignment, tabs, escaped
// newlines, line endings) changes the text.
//
//===----------------------------------------------------------------------===//

#include "Engine/WhitespaceManager.h"

#include "Basic/SourceManager.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "Style/Format.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tresk {
namespace format {
namespace {

class WhitespaceManagerTest : public ::testing::Test {
protected:
  WhitespaceManagerTest() : Style(getOVRAStyle()) {
    Style.AlignTrailingComments = false;
    Style.AlignEscapedNewlines =
        FormatStyle::EscapedNewlineAlignmentStyle::DontAlign;
    Style.UseTab = FormatStyle::UseTabStyle::Never;
    Style.ColumnLimit = 80;
    Style.IndentWidth = 2;
    Style.TabWidth = 8;
  }

  // Makes W the token "w" after four blanks in a second buffer
  // ("xyz    w") of the environment's source manager.
  bool tokenInOtherBuffer(FormatToken &W) {
    SourceManager &SM = Env->getSourceManager();
    FileID Other =
        SM.createFileID(ovra::MemoryBuffer::getMemBufferCopy("xyz    w"));
    if (!Other.isValid())
      return false;
    SourceLocation OtherStart = SM.getLocForStartOfFile(Other);
    W.setWhitespaceBefore(SourceRange(OtherStart.getLocWithOffset(3),
                                      OtherStart.getLocWithOffset(7)));
    W.RawToken.startToken();
    W.RawToken.setKind(tok::identifier);
    W.RawToken.setLocation(OtherStart.getLocWithOffset(7));
    W.Text = "w";
    return true;
  }

  // Splits Text into tokens over a fresh environment.
  void scan(const std::string &Text) {
    Code = Text;
    Tokens.clear();
    Env = Environment::CreateVirtualEnvironment(Code, "test.cpp", {});
    SourceManager &SM = Env->getSourceManager();
    ovra::StringRef Buffer = SM.getBufferData(Env->getFileID());
    SourceLocation Start = SM.getLocForStartOfFile(Env->getFileID());
    auto Loc = [&](size_t Offset) {
      return Start.getLocWithOffset(static_cast<int>(Offset));
    };

    size_t Pos = 0, LineStart = 0;
    unsigned Parens = 0, Braces = 0;
    while (true) {
      size_t WsStart = Pos;
      unsigned Newlines = 0;
      bool Unescaped = false;
      size_t LastNewline = 0;
      while (Pos < Buffer.size()) {
        char C = Buffer[Pos];
        if (C == '\\' && Pos + 1 < Buffer.size() &&
            (Buffer[Pos + 1] == '\n' || Buffer[Pos + 1] == '\r')) {
          Pos += Buffer[Pos + 1] == '\r' ? 3 : 2;
          ++Newlines;
          Unescaped = false;
          LastNewline = Pos - WsStart;
          LineStart = Pos;
        } else if (C == '\n') {
          ++Pos;
          ++Newlines;
          Unescaped = true;
          LastNewline = Pos - WsStart;
          LineStart = Pos;
        } else if (C == ' ' || C == '\t' || C == '\r') {
          ++Pos;
        } else {
          break;
        }
      }
      auto Tok = std::make_unique<FormatToken>();
      Tok->setNewlineCountBefore(Newlines);
      Tok->HasUnescapedNewlineBefore = Unescaped;
      Tok->setLastNewlinePos(static_cast<unsigned>(LastNewline));
      Tok->setWhitespaceBefore(SourceRange(Loc(WsStart), Loc(Pos)));
      Tok->setSourceColumn(static_cast<unsigned>(Pos - LineStart));
      Tok->FirstInFile = Tokens.empty();
      Tok->RawToken.startToken();
      Tok->RawToken.setLocation(Loc(Pos));

      size_t End = Pos;
      tok::TokenKind Kind = tok::unknown;
      if (Pos == Buffer.size()) {
        Kind = tok::eof;
      } else if (Buffer.substr(Pos).startswith("//")) {
        End = Buffer.find_first_of("\r\n", Pos);
        if (End == ovra::StringRef::npos)
          End = Buffer.size();
        Kind = tok::comment;
        Tok->SyntacticType = TokenType::LineComment;
      } else if (Buffer.substr(Pos).startswith("/*")) {
        End = Buffer.find("*/", Pos) + 2;
        Kind = tok::comment;
        Tok->SyntacticType = TokenType::BlockComment;
      } else if (isalnum(static_cast<unsigned char>(Buffer[Pos])) ||
                 Buffer[Pos] == '_') {
        while (End < Buffer.size() &&
               (isalnum(static_cast<unsigned char>(Buffer[End])) ||
                Buffer[End] == '_'))
          ++End;
        ovra::StringRef Word = Buffer.slice(Pos, End);
        Kind = isdigit(static_cast<unsigned char>(Word[0]))
                   ? tok::numeric_constant
                   : Word == "operator" ? tok::kw_operator : tok::identifier;
      } else {
        End = Pos + 1;
        switch (Buffer[Pos]) {
        case '=':
          Kind = tok::equal;
          break;
        case ',':
          Kind = tok::comma;
          break;
        case ';':
          Kind = tok::semi;
          break;
        case '(':
          Kind = tok::l_paren;
          break;
        case ')':
          Kind = tok::r_paren;
          break;
        case '{':
          Kind = tok::l_brace;
          break;
        case '}':
          Kind = tok::r_brace;
          break;
        case '#':
          Kind = tok::hash;
          break;
        default:
          break;
        }
      }
      Tok->RawToken.setKind(Kind);
      Tok->Text = Buffer.slice(Pos, End);
      if (Kind == tok::r_paren && Parens)
        --Parens;
      if (Kind == tok::r_brace && Braces)
        --Braces;
      Tok->setNestingDepth(Parens);
      Tok->setIndentDepth(Braces);
      if (Kind == tok::l_paren)
        ++Parens;
      if (Kind == tok::l_brace)
        ++Braces;
      // Parenthesised tokens sit one level deeper than the brackets.
      if (Kind == tok::l_paren || Kind == tok::r_paren)
        Tok->setNestingDepth(Parens - (Kind == tok::l_paren ? 1 : 0));
      if (Kind == tok::r_paren)
        Tok->setNestingDepth(Parens + 1);
      Tokens.push_back(std::move(Tok));
      Pos = End;
      if (Kind == tok::eof)
        break;
    }
  }

  FormatToken &tok(ovra::StringRef Text, unsigned Occurrence = 0) {
    for (auto &T : Tokens)
      if (T->Text == Text && Occurrence-- == 0)
        return *T;
    ADD_FAILURE() << "no token " << Text.str();
    return *Tokens.back();
  }

  // Every token where the input has it; a line that starts with '#'
  // continues as a directive over escaped newlines. Reversed records the
  // same changes last token first. Moved, when given, starts its line at
  // MovedColumn instead, as a layout that re-indents that line would put it.
  // Untouched, when given, keeps its whitespace as it is.
  void recordAsIs(WhitespaceManager &WM, bool Reversed = false,
                  const FormatToken *Moved = nullptr, unsigned MovedColumn = 0,
                  const FormatToken *Untouched = nullptr) {
    struct Record {
      FormatToken *Tok;
      unsigned Spaces;
      bool Directive;
    };
    std::vector<Record> Records;
    bool InPP = false;
    unsigned PrevEnd = 0;
    for (auto &T : Tokens) {
      if (T->HasUnescapedNewlineBefore || T->FirstInFile)
        InPP = T->is(tok::hash);
      // As the line formatter records them: the break that starts a
      // directive's line (or the end of file) is not escaped.
      bool Directive = InPP && !T->HasUnescapedNewlineBefore;
      unsigned Spaces = T->newlineCountBefore() > 0 || T->FirstInFile
                            ? T->sourceColumn()
                            : T->sourceColumn() - PrevEnd;
      if (T.get() == Moved)
        Spaces = MovedColumn;
      Records.push_back({T.get(), Spaces, Directive});
      PrevEnd = T->sourceColumn() + static_cast<unsigned>(T->Text.size());
    }
    if (Reversed)
      std::reverse(Records.begin(), Records.end());
    for (const Record &R : Records)
      if (R.Tok == Untouched)
        WM.addUntouchableToken(*R.Tok, R.Directive);
      else
        WM.replaceWhitespace(
            *R.Tok, R.Tok->newlineCountBefore(), R.Spaces,
            R.Tok == Moved ? MovedColumn : R.Tok->sourceColumn(), R.Directive);
  }

  std::string apply(const tooling::Replacements &Replaces) {
    auto Result = tooling::applyAllReplacements(Code, Replaces);
    EXPECT_TRUE(static_cast<bool>(Result));
    if (!Result) {
      ovra::consumeError(Result.takeError());
      return "<error>";
    }
    return *Result;
  }

  bool crlf() const {
    return std::count(Code.begin(), Code.end(), '\r') * 2 >
           std::count(Code.begin(), Code.end(), '\n');
  }

  std::string formatAsIs(const std::string &Text) {
    scan(Text);
    WhitespaceManager WM(Env->getSourceManager(), Style, crlf());
    recordAsIs(WM);
    return apply(WM.generateReplacements());
  }

  FormatStyle Style;
  std::string Code;
  std::unique_ptr<Environment> Env;
  std::vector<std::unique_ptr<FormatToken>> Tokens;
};

TEST_F(WhitespaceManagerTest, NoChangesGiveAnEmptySet) {
  scan("int a;\n");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  EXPECT_TRUE(WM.generateReplacements().empty());
}

TEST_F(WhitespaceManagerTest, WhitespaceThatIsAlreadyRightMakesNoReplacement) {
  scan("int a;\n  b = 1;\n");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  recordAsIs(WM);
  EXPECT_EQ(Tokens.size(), WM.getChanges().size());
  EXPECT_TRUE(WM.generateReplacements().empty());
}

// Whitespace of the same length as the wanted text, or with the right line
// breaks in another form, is still rewritten; only the very text is kept.
TEST_F(WhitespaceManagerTest, OnlyTheExactWhitespaceIsKept) {
  struct Case {
    const char *Input;
    bool Crlf;
    unsigned Newlines, Spaces;
    const char *Expected;
    size_t Edits;
  } Cases[] = {
      {"a b", false, 0, 1, "a b", 0},
      {"a\tb", false, 0, 1, "a b", 1},
      {"a  b", false, 0, 1, "a b", 1},
      {"a\n  b", false, 1, 2, "a\n  b", 0},
      {"a \nb", false, 1, 1, "a\n b", 1},
      {"a\r\nb", false, 1, 0, "a\nb", 1},
      {"a\r\n  b", true, 1, 2, "a\r\n  b", 0},
      {"a\n\nb", true, 1, 0, "a\r\nb", 1},
      {"a\r\r\nb", true, 1, 1, "a\r\n b", 1},
  };
  for (const Case &C : Cases) {
    scan(C.Input);
    WhitespaceManager WM(Env->getSourceManager(), Style, C.Crlf);
    WM.replaceWhitespace(tok("a"), 0, 0, 0);
    WM.replaceWhitespace(tok("b"), C.Newlines, C.Spaces, C.Spaces);
    const tooling::Replacements &R = WM.generateReplacements();
    EXPECT_EQ(C.Edits, R.size()) << C.Input;
    EXPECT_EQ(C.Expected, apply(R)) << C.Input;
    for (const tooling::Replacement &E : R) {
      EXPECT_EQ("test.cpp", E.getFilePath()) << C.Input;
      EXPECT_EQ(1u, E.getOffset()) << C.Input;
    }
  }
}

// Whitespace that already holds the wanted line breaks and spaces is kept
// only when nothing else would be written there: tabs, backslashes before
// the line breaks and changes inside a token all still make an edit.
TEST_F(WhitespaceManagerTest, WhitespaceIsKeptOnlyWhenItIsTheWrittenText) {
  using UT = FormatStyle::UseTabStyle;
  struct Case {
    const char *Name;
    const char *Input;
    const char *Tok; // the changed token; null for the end of the file
    UT Mode;
    unsigned TabWidth, IndentDepth;
    bool Directive;
    unsigned Newlines, Spaces;
    const char *Expected;
    unsigned Offset, Length; // of the one edit, when there is one
  } Cases[] = {
      {"tab always", "a\n        b", "b", UT::Always, 8, 0, false, 1, 8,
       "a\n\tb", 1, 9},
      {"tab for indentation", "a\n        b", "b", UT::ForIndentation, 8, 4,
       false, 1, 8, "a\n\tb", 1, 9},
      {"tab for continuation", "a\n        b", "b",
       UT::ForContinuationAndIndentation, 8, 0, false, 1, 8, "a\n\tb", 1, 9},
      {"no tab stops", "a\n        b", "b", UT::Always, 0, 0, false, 1, 8,
       "a\n        b", 0, 0},
      {"escaped line break", "#define A\n  b", "b", UT::Never, 8, 0, true, 1, 2,
       "#define A \\\n  b", 9, 3},
      {"directive on one line", "#define A b", "b", UT::Never, 8, 0, true, 0, 1,
       "#define A b", 0, 0},
      {"start of the file", "  b", "b", UT::Never, 8, 0, false, 0, 0, "b", 0,
       2},
      {"empty range", "a(", "(", UT::Never, 8, 0, false, 0, 1, "a (", 1, 0},
      {"end of the file", "b \n", nullptr, UT::Never, 8, 0, false, 0, 0, "b", 1,
       2},
  };
  for (const Case &C : Cases) {
    Style.UseTab = C.Mode;
    Style.TabWidth = C.TabWidth;
    scan(C.Input);
    FormatToken &T = C.Tok ? tok(C.Tok) : *Tokens.back();
    T.setIndentDepth(C.IndentDepth);
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    WM.replaceWhitespace(T, C.Newlines, C.Spaces, C.Spaces, C.Directive);
    const tooling::Replacements &R = WM.generateReplacements();
    EXPECT_EQ(C.Expected, apply(R)) << C.Name;
    EXPECT_EQ(C.Expected == std::string(C.Input) ? 0u : 1u, R.size()) << C.Name;
    for (const tooling::Replacement &E : R) {
      EXPECT_EQ("test.cpp", E.getFilePath()) << C.Name;
      EXPECT_EQ(C.Offset, E.getOffset()) << C.Name;
      EXPECT_EQ(C.Length, E.getLength()) << C.Name;
    }
  }

  // The spaces wanted inside a comment are not the comment's own
  // whitespace, even where that is one space already.
  Style.UseTab = UT::Never;
  scan("a /*x  y*/");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  WM.replaceWhitespaceInToken(tok("/*x  y*/"), 3, 2, "", "", false, 0, 1);
  EXPECT_EQ("a /*x y*/", apply(WM.generateReplacements()));
}

// A change whose whitespace lies in another buffer is not an edit of this
// file at that buffer's offsets: the set refuses it, this file's edits
// stay.
TEST_F(WhitespaceManagerTest, ChangeInAnotherBufferIsNoEditOfThisFile) {
  scan("a  b  c  d");
  SourceManager &SM = Env->getSourceManager();
  FormatToken W;
  ASSERT_TRUE(tokenInOtherBuffer(W));

  WhitespaceManager WM(SM, Style, false);
  WM.replaceWhitespace(tok("b"), 0, 1, 2);
  WM.replaceWhitespace(W, 0, 1, 4);
  testing::internal::CaptureStderr();
  const tooling::Replacements &R = WM.generateReplacements();
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Err.empty());
  ASSERT_EQ(1u, R.size());
  EXPECT_EQ("test.cpp", R.begin()->getFilePath());
  EXPECT_EQ("a b  c  d", apply(R));
}

TEST_F(WhitespaceManagerTest, ReplaceWhitespaceRecordsTheBreakDecision) {
  scan("a  b\nc");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  WM.replaceWhitespace(tok("a"), 0, 0, 0);
  WM.replaceWhitespace(tok("b"), 2, 4, 4);
  WM.replaceWhitespace(tok("c"), 0, 1, 6);
  EXPECT_EQ(LayoutDecision::Continue, tok("a").BreakDecision);
  EXPECT_EQ(LayoutDecision::Break, tok("b").BreakDecision);
  EXPECT_EQ(LayoutDecision::Continue, tok("c").BreakDecision);
  EXPECT_EQ("a\n\n    b c", apply(WM.generateReplacements()));
}

TEST_F(WhitespaceManagerTest, ChangesRecordedInAnyOrderAreSorted) {
  Style.AlignTrailingComments = true;
  const char *Input = "int a; // c1\nint bbbb; // c2\n";
  std::string InOrder = formatAsIs(Input);
  EXPECT_EQ("int a;    // c1\nint bbbb; // c2\n", InOrder);

  scan(Input);
  WhitespaceManager Reversed(Env->getSourceManager(), Style, false);
  recordAsIs(Reversed, /*Reversed=*/true);
  EXPECT_EQ(InOrder, apply(Reversed.generateReplacements()));
}

// Orders where a few changes come late (merged into the rest) and where
// many do (sorted afresh) all end in source order.
TEST_F(WhitespaceManagerTest, ChangesRecordedNearlyInOrderAreSorted) {
  const std::vector<std::vector<unsigned>> Orders = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0},
      {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13, 14, 15, 16},
      {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 5},
      {16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
      {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 16},
  };
  for (const std::vector<unsigned> &Order : Orders) {
    scan("a b c d e f g h i j k l m n o p");
    ASSERT_EQ(Order.size(), Tokens.size());
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    for (unsigned I : Order)
      WM.replaceWhitespace(*Tokens[I], 0,
                           I == 0 || Tokens[I]->is(tok::eof) ? 0 : 2, 3 * I);
    EXPECT_EQ("a  b  c  d  e  f  g  h  i  j  k  l  m  n  o  p",
              apply(WM.generateReplacements()));
    ASSERT_EQ(Tokens.size(), WM.getChanges().size());
    for (unsigned I = 0; I != Tokens.size(); ++I)
      EXPECT_EQ(Tokens[I].get(), WM.getChanges()[I].changedToken())
          << "change " << I << " of order starting " << Order[0];
  }
}

// Changes for one place are stored in the order they were recorded (the
// first wins, the other is refused), whether a few or many changes came
// late.
TEST_F(WhitespaceManagerTest, ChangesAtOnePlaceKeepTheirRecordingOrder) {
  struct Case {
    const char *Name;
    std::vector<unsigned> Order; // 17 stands for token 10 with 3 spaces
    const char *Expected;
  } Cases[] = {
      {"late, merged",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 10},
       "a b c d e f g h i j   k l m n o p"},
      {"late, merged, other order",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 10, 17},
       "a b c d e f g h i j k l m n o p"},
      {"in place, then late",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       "a b c d e f g h i j k l m n o p"},
      {"many late",
       {16, 15, 14, 13, 12, 11, 17, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
       "a b c d e f g h i j   k l m n o p"},
      // The two at one place stand side by side while the first change is
      // late: the second must not pass the first.
      {"side by side, another late",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 11, 12, 13, 14, 15, 16, 0},
       "a b c d e f g h i j k l m n o p"},
  };
  for (const Case &C : Cases) {
    scan("a  b  c  d  e  f  g  h  i  j  k  l  m  n  o  p");
    ASSERT_EQ(17u, Tokens.size());
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    for (unsigned I : C.Order) {
      if (I == 17)
        WM.replaceWhitespace(*Tokens[10], 0, 3, 3 * 10 + 2);
      else
        WM.replaceWhitespace(*Tokens[I], 0, I == 0 || I == 16 ? 0 : 1, 2 * I);
    }
    testing::internal::CaptureStderr();
    const tooling::Replacements &R = WM.generateReplacements();
    std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(C.Expected, apply(R)) << C.Name;
    EXPECT_EQ(15u, R.size()) << C.Name;
    EXPECT_FALSE(Err.empty()) << C.Name;
  }
}

// What the alignments read of each change (its length to the next, whether
// it trails, the head of a block comment's line, text moving with the
// token before it) comes out alike whichever change is recorded late, by
// how far, and whether one or two are, apart or at one place.
TEST_F(WhitespaceManagerTest, AnyChangeRecordedLateMeasuresAlike) {
  Style.AlignTrailingComments = true;
  const std::string Input = "int a; /* x\n        y */\nint bbbb; // z\n"
                            "  q r s; // w\nint c; // v\n";
  // Records the changes in Order, an index per record: one per token, the
  // block comment's second line fifth. q moves two columns right and r and
  // s, left as they are, go with it; so does the first token, left as it
  // is, where recorded after q.
  auto Layout = [&](const std::vector<unsigned> &Order) {
    scan(Input);
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    std::vector<std::function<void()>> Records;
    unsigned PrevEnd = 0;
    bool OnLineOfQ = false;
    for (auto &T : Tokens) {
      FormatToken *Tok = T.get();
      if (Tok->newlineCountBefore() > 0)
        OnLineOfQ = Tok->Text == "q";
      const unsigned Column = Tok->sourceColumn() + (OnLineOfQ ? 2 : 0);
      const unsigned Spaces = Tok->newlineCountBefore() > 0 || Tok->FirstInFile
                                  ? Tok->sourceColumn()
                                  : Tok->sourceColumn() - PrevEnd;
      PrevEnd = Tok->sourceColumn() + static_cast<unsigned>(Tok->Text.size());
      if (Tok->Text == "r" || Tok->Text == "s" || Tok->FirstInFile)
        Records.push_back([&WM, Tok] { WM.addUntouchableToken(*Tok, false); });
      else if (Tok->Text == "q")
        Records.push_back([&WM, Tok] { WM.replaceWhitespace(*Tok, 1, 4, 4); });
      else
        Records.push_back([&WM, Tok, Spaces, Column] {
          WM.replaceWhitespace(*Tok, Tok->newlineCountBefore(), Spaces, Column);
        });
    }
    FormatToken &Block = tok("/* x\n        y */");
    Records.insert(Records.begin() + 4, [&WM, &Block] {
      WM.replaceWhitespaceInToken(Block, 4, 9, "", "", false, 1, 8);
    });
    EXPECT_EQ(Records.size(), Order.size());
    for (unsigned I : Order)
      Records[I]();
    std::string Out = apply(WM.generateReplacements());
    for (const WhitespaceManager::Change &C : WM.getChanges())
      Out += " " + std::to_string(C.lengthToNext()) + "/" +
             std::to_string(C.tokenColumn()) + "/" +
             std::to_string(C.TrailingComment) + "/" +
             std::to_string(int(C.commentHead()));
    return Out;
  };
  scan(Input);
  const unsigned Count = static_cast<unsigned>(Tokens.size()) + 1;
  std::vector<unsigned> InOrder(Count);
  for (unsigned I = 0; I != Count; ++I)
    InOrder[I] = I;
  // Moves the records at From, up to Upto, to just after the one at After.
  auto Moved = [&InOrder](unsigned From, unsigned Upto, unsigned After) {
    std::vector<unsigned> Order = InOrder;
    std::rotate(Order.begin() + From, Order.begin() + Upto,
                Order.begin() + After + 1);
    return Order;
  };
  const std::string Expected = Layout(InOrder);
  EXPECT_EQ(0u, Expected.find("int a;     /* x\n            y */\n"
                              "int bbbb;  // z\n    q r s; // w\n"
                              "int c;     // v\n"))
      << Expected;
  for (unsigned I = 0; I != Count; ++I) {
    for (unsigned After = I + 1; After < Count; ++After)
      EXPECT_EQ(Expected, Layout(Moved(I, I + 1, After)))
          << "late: " << I << " after " << After;
    if (I + 3 < Count) {
      // Two apart, their moves overlapping, and two landing at one place.
      std::vector<unsigned> Two = InOrder;
      Two[I] = I + 2, Two[I + 1] = I, Two[I + 2] = I + 3, Two[I + 3] = I + 1;
      EXPECT_EQ(Expected, Layout(Two)) << "late: " << I << ", " << I + 1;
      EXPECT_EQ(Expected, Layout(Moved(I, I + 2, I + 3)))
          << "late: " << I << " and " << I + 1 << " after " << I + 3;
    }
    for (unsigned J = I + 1; J < Count; J += 3) {
      std::vector<unsigned> Order = Moved(J, J + 1, Count - 1);
      std::rotate(Order.begin() + I, Order.begin() + I + 1, Order.end());
      EXPECT_EQ(Expected, Layout(Order)) << "late: " << J << ", " << I;
    }
  }
}

// Past the number of late changes noted one by one, and where the late
// changes move too far for them to be moved one by one, the changes still
// come in source order and measure as recorded in order.
TEST_F(WhitespaceManagerTest, ManyChangesRecordedLateMeasureAlike) {
  Style.AlignTrailingComments = true;
  std::string Input;
  for (unsigned I = 0; I != 700; ++I)
    Input += (I % 3 ? "x = 1; // c\n" : "yyy = 22; // d\n");
  scan(Input);
  const unsigned Count = static_cast<unsigned>(Tokens.size());
  auto Layout = [&](const std::vector<unsigned> &Order) {
    scan(Input);
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    for (unsigned I : Order) {
      const FormatToken &Tok = *Tokens[I];
      const unsigned Spaces =
          Tok.newlineCountBefore() > 0 || Tok.FirstInFile
              ? Tok.sourceColumn()
              : Tok.whitespaceBefore().getEnd().getRawEncoding() -
                    Tok.whitespaceBefore().getBegin().getRawEncoding();
      WM.replaceWhitespace(*Tokens[I], Tok.newlineCountBefore(), Spaces,
                           Tok.sourceColumn());
    }
    std::string Out = apply(WM.generateReplacements());
    for (const WhitespaceManager::Change &C : WM.getChanges())
      Out += " " + std::to_string(C.lengthToNext()) + "/" +
             std::to_string(C.TrailingComment);
    return Out;
  };
  std::vector<unsigned> InOrder(Count);
  for (unsigned I = 0; I != Count; ++I)
    InOrder[I] = I;
  const std::string Expected = Layout(InOrder);
  ASSERT_EQ(0u, Expected.find("yyy = 22; // d\nx = 1;    // c\n"));
  // Swapped neighbours: one late change each.
  for (unsigned Swaps : {1024u, 1025u, 1100u}) {
    std::vector<unsigned> Order = InOrder;
    for (unsigned K = 0; K != Swaps; ++K)
      std::swap(Order[3 * K + 1], Order[3 * K + 2]);
    EXPECT_EQ(Expected, Layout(Order)) << Swaps << " swaps";
  }
  // Three late changes, each moved back across most of the others, then
  // one moved by one place.
  std::vector<unsigned> Order = InOrder;
  std::rotate(Order.begin(), Order.begin() + 3, Order.end() - 100);
  EXPECT_EQ(Expected, Layout(Order)) << "first three moved";
  std::swap(Order[Count - 50], Order[Count - 49]);
  EXPECT_EQ(Expected, Layout(Order)) << "first three moved, then a swap";
}

TEST_F(WhitespaceManagerTest, FrozenTokensAreNeverRecorded) {
  scan("a  b  c");
  tok("b").Frozen = true;
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  WM.replaceWhitespace(tok("b"), 1, 0, 0);
  WM.addUntouchableToken(tok("b"), false);
  WM.replaceWhitespaceInToken(tok("b"), 0, 0, "x", "y", false, 1, 0);
  EXPECT_TRUE(WM.getChanges().empty());
  EXPECT_EQ(LayoutDecision::Undecided, tok("b").BreakDecision);
  WM.replaceWhitespace(tok("c"), 0, 1, 5);
  EXPECT_EQ("a  b c", apply(WM.generateReplacements()));
}

TEST_F(WhitespaceManagerTest, UntouchableTokensKeepTheirWhitespace) {
  scan("a  =  b;\n");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  for (auto &T : Tokens)
    WM.addUntouchableToken(*T, false);
  EXPECT_TRUE(WM.generateReplacements().empty());
  ASSERT_EQ(Tokens.size(), WM.getChanges().size());
  EXPECT_EQ(3u, WM.getChanges()[1].tokenColumn());
}

TEST_F(WhitespaceManagerTest, ChangesInsideATokenEditItsText) {
  scan("/* aaa   bbb */");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  FormatToken &C = *Tokens[0];
  WM.replaceWhitespace(C, 0, 0, 0);
  // Break after "aaa" with a continuation prefix, as a comment reflow would.
  WM.replaceWhitespaceInToken(C, 6, 3, "", "* ", false, 1, 1);
  EXPECT_EQ("/* aaa\n * bbb */", apply(WM.generateReplacements()));
}

TEST_F(WhitespaceManagerTest,
       TextsInsideATokenAreCopiedAndMoveWithTheirChange) {
  scan("/* aaa   bbb */ x;");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  FormatToken &C = *Tokens[0];
  // Recorded out of order, so that sorting moves the records.
  WM.replaceWhitespace(tok("x"), 0, 1, 16);
  {
    std::string Postfix = "~", Prefix = "* ";
    WM.replaceWhitespaceInToken(C, 6, 3, Postfix, Prefix, false, 1, 1);
    Postfix.assign(16, '!');
    Prefix.assign(16, '!');
  }
  WM.replaceWhitespace(C, 0, 0, 0);
  EXPECT_EQ("/* aaa~\n * bbb */ x;", apply(WM.generateReplacements()));
  ASSERT_EQ(3u, WM.getChanges().size());
  const auto &InToken = WM.getChanges()[1];
  EXPECT_TRUE(InToken.withinToken());
  EXPECT_EQ("~", InToken.postfixText());
  EXPECT_EQ("* ", InToken.prefixText());
  EXPECT_EQ("", WM.getChanges()[0].postfixText());
  EXPECT_EQ("", WM.getChanges()[2].prefixText());
}

// A change keeps its token and its two fixed flags in one word, and a
// change inside a token reaches its token through the side record: every
// kind of change, in and out of a directive, reads back what was recorded.
TEST_F(WhitespaceManagerTest, EachChangeReadsBackItsTokenAndFlags) {
  scan("a /* bb cc */ x;");
  FormatToken &Comment = *Tokens[1];
  struct Want {
    const FormatToken *Tok;
    bool Emit, Escape, Within;
  };
  for (bool InDirective : {false, true}) {
    SCOPED_TRACE(InDirective ? "in a directive" : "outside directives");
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    // Out of file order, so that sorting moves the records.
    WM.addUntouchableToken(tok(";"), InDirective);
    WM.replaceWhitespaceInToken(Comment, 5, 1, "", "", InDirective, 0, 1);
    WM.replaceWhitespace(tok("x"), 0, 1, 14, InDirective);
    // The first token of the file never continues a directive.
    WM.replaceWhitespace(tok("a"), 0, 0, 0, InDirective);
    WM.generateReplacements();
    const Want Wanted[] = {{&tok("a"), true, false, false},
                           {&Comment, true, InDirective, true},
                           {&tok("x"), true, InDirective, false},
                           {&tok(";"), false, InDirective, false}};
    ASSERT_EQ(4u, WM.getChanges().size());
    for (unsigned I = 0; I < 4; ++I) {
      const WhitespaceManager::Change &C = WM.getChanges()[I];
      EXPECT_EQ(Wanted[I].Tok, C.changedToken()) << I;
      EXPECT_EQ(Wanted[I].Emit, C.emitReplacement()) << I;
      EXPECT_EQ(Wanted[I].Escape, C.escapeNewlines()) << I;
      EXPECT_EQ(Wanted[I].Within, C.withinToken()) << I;
      EXPECT_EQ(Wanted[I].Within, C.inToken() != nullptr) << I;
    }
  }
}

TEST_F(WhitespaceManagerTest, RefusedReplacementIsReportedAndTheRestKept) {
  scan("a  b  c");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  WM.replaceWhitespace(tok("b"), 0, 1, 2);
  WM.replaceWhitespace(tok("b"), 0, 3, 4); // same range, other text
  WM.replaceWhitespace(tok("c"), 0, 1, 4);
  testing::internal::CaptureStderr();
  const tooling::Replacements &R = WM.generateReplacements();
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(2u, R.size());
  EXPECT_FALSE(Err.empty());
  EXPECT_EQ('\n', Err.back());
  std::string Out = apply(R);
  EXPECT_TRUE(Out == "a b c" || Out == "a   b c") << Out;
}

// The set handed over is built only after the changes are freed, from
// texts kept aside: it must hold every edit generateReplacements makes
// (also past the number of changes the manager was told to expect),
// each with its own text (the texts are built in one reused buffer), in
// the same order of adds (a refused duplicate keeps the first), with the
// same reports, beside an edit added before, one in another buffer and
// one that only removes whitespace (no text to keep).
TEST_F(WhitespaceManagerTest, TakenSetIsTheGeneratedOne) {
  scan("a  b  c\t d /* e   f */ g  ;");
  SourceManager &SM = Env->getSourceManager();
  FormatToken W;
  ASSERT_TRUE(tokenInOtherBuffer(W));
  FormatToken &Comment = *Tokens[4];
  ASSERT_TRUE(Comment.is(tok::comment));

  auto Record = [&](WhitespaceManager &WM) {
    EXPECT_FALSE(static_cast<bool>(
        WM.addReplacement(tooling::Replacement("test.cpp", 0, 0, "//\n"))));
    // Out of file order, so that sorting moves the records.
    WM.replaceWhitespace(tok("g"), 2, 3, 3);
    WM.replaceWhitespace(tok("b"), 0, 1, 2);
    WM.replaceWhitespace(tok("b"), 0, 3, 4); // same range, other text
    WM.replaceWhitespace(W, 0, 1, 4);
    WM.replaceWhitespace(tok("c"), 1, 2, 2);
    WM.replaceWhitespace(tok("d"), 0, 4, 7);
    WM.replaceWhitespaceInToken(Comment, 4, 3, "~", "* ", false, 1, 1);
    WM.replaceWhitespace(Comment, 0, 1, 12);
    WM.replaceWhitespace(tok(";"), 0, 0, 4); // an edit with no text
  };
  WhitespaceManager Generating(SM, Style, false);
  Record(Generating);
  testing::internal::CaptureStderr();
  const tooling::Replacements Generated = Generating.generateReplacements();
  const std::string GeneratedErr = testing::internal::GetCapturedStderr();

  WhitespaceManager Taking(SM, Style, false);
  // The expected count is a guess: changes past it are still kept.
  Taking.expectChanges(1);
  Record(Taking);
  testing::internal::CaptureStderr();
  const tooling::Replacements Taken = Taking.takeReplacements();
  const std::string TakenErr = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(Taking.getChanges().empty());
  EXPECT_FALSE(GeneratedErr.empty());
  EXPECT_EQ(GeneratedErr, TakenErr);
  ASSERT_EQ(7u, Generated.size());
  ASSERT_EQ(Generated.size(), Taken.size());
  auto G = Generated.begin();
  for (const tooling::Replacement &T : Taken) {
    EXPECT_EQ(G->getFilePath(), T.getFilePath()) << G->toString();
    EXPECT_EQ(G->getOffset(), T.getOffset()) << G->toString();
    EXPECT_EQ(G->getLength(), T.getLength()) << G->toString();
    EXPECT_EQ(G->getReplacementText(), T.getReplacementText()) << G->toString();
    ++G;
  }
  EXPECT_EQ("//\na b\n  c    d /* e~\n * f */\n\n   g;", apply(Taken));
}

// Enough edits that the waiting ones fill several blocks, an edit's parts
// falling across block ends at every place.
TEST_F(WhitespaceManagerTest, ManyTakenEditsAreTheGeneratedOnes) {
  std::string Input;
  for (unsigned I = 0; I != 3000; ++I)
    Input += "a" + std::string(1 + I % 3, ' ');
  scan(Input);
  auto Record = [&](WhitespaceManager &WM) {
    unsigned Column = 0;
    for (unsigned I = 0; I + 1 < Tokens.size(); ++I) {
      const unsigned Spaces = I == 0 ? 0 : (I * 7) % 5;
      Column += Spaces;
      WM.replaceWhitespace(*Tokens[I], 0, Spaces, Column);
      Column += 1;
    }
  };
  WhitespaceManager Generating(Env->getSourceManager(), Style, false);
  Record(Generating);
  const std::string Generated = apply(Generating.generateReplacements());
  WhitespaceManager Taking(Env->getSourceManager(), Style, false);
  Record(Taking);
  EXPECT_EQ(Generated, apply(Taking.takeReplacements()));
  EXPECT_NE(Input, Generated);
}

// The edits held while the changes are freed keep their texts' lengths:
// texts short and long, past a block's size, come back whole.
TEST_F(WhitespaceManagerTest, TakenTextsKeepTheirLengths) {
  for (unsigned Spaces : {2u, 127u, 128u, 255u, 4066u, 4067u, 70000u}) {
    scan("a b");
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    WM.replaceWhitespace(tok("a"), 0, 0, 0);
    WM.replaceWhitespace(tok("b"), 0, Spaces, 1 + Spaces);
    EXPECT_EQ("a" + std::string(Spaces, ' ') + "b",
              apply(WM.takeReplacements()))
        << Spaces << " spaces";
  }
}

TEST_F(WhitespaceManagerTest, AddReplacementHandsBackTheSetsVerdict) {
  scan("abc");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  EXPECT_FALSE(static_cast<bool>(
      WM.addReplacement(tooling::Replacement("test.cpp", 1, 1, "x"))));
  ovra::Error Err =
      WM.addReplacement(tooling::Replacement("test.cpp", 1, 1, "y"));
  EXPECT_TRUE(static_cast<bool>(Err));
  ovra::consumeError(std::move(Err));
}

struct FormatCase {
  const char *Name;
  const char *Input;
  const char *Expected;
};

TEST_F(WhitespaceManagerTest, AlignConsecutiveAssignments) {
  Style.AlignConsecutiveAssignments = true;
  const FormatCase Cases[] = {
      {"short and long", "a = 1;\nbbb = 2;\n", "a   = 1;\nbbb = 2;\n"},
      {"blank line", "a = 1;\n\nbbb = 2;\n", "a = 1;\n\nbbb = 2;\n"},
      {"line without equals", "a = 1;\nf();\nbbb = 2;\n",
       "a = 1;\nf();\nbbb = 2;\n"},
      // The second equals sign starts the sequence anew.
      {"two on one line", "a = b = 1;\nccc = 2;\n", "a = b = 1;\nccc   = 2;\n"},
      {"other comma count", "x, a = 1;\nbbb = 2;\n", "x, a = 1;\nbbb = 2;\n"},
      {"same comma count", "x, a = 1;\ny, bbb = 2;\n",
       "x, a   = 1;\ny, bbb = 2;\n"},
      {"equals begins line", "a\n= 1;\nbb = 2;\n", "a\n= 1;\nbb = 2;\n"},
      {"equals ends line", "a =\n1;\nbb = 2;\n", "a =\n1;\nbb = 2;\n"},
      {"three lines", "aa = 1;\nb = 2;\ncccc = 3;\n",
       "aa   = 1;\nb    = 2;\ncccc = 3;\n"},
      // Inner matches align among themselves; a continuation line of a
      // scope not opened after a declared name stays where it is.
      {"nested scope", "x = f(a = 1,\n      bbb = 2);\nyy = 3;\n",
       "x  = f(a   = 1,\n      bbb = 2);\nyy = 3;\n"},
  };
  for (const FormatCase &C : Cases)
    EXPECT_EQ(C.Expected, formatAsIs(C.Input)) << C.Name;
}

TEST_F(WhitespaceManagerTest, AssignmentsStopAtTheColumnLimit) {
  Style.AlignConsecutiveAssignments = true;
  // "a = 1;" with its '=' at column 9 would end at column 13.
  Style.ColumnLimit = 12;
  EXPECT_EQ("a = 1;\nbbbbbbbb = 2;\n", formatAsIs("a = 1;\nbbbbbbbb = 2;\n"));
  Style.ColumnLimit = 13;
  EXPECT_EQ("a        = 1;\nbbbbbbbb = 2;\n",
            formatAsIs("a = 1;\nbbbbbbbb = 2;\n"));
  // Without a limit nothing bounds the alignment.
  Style.ColumnLimit = 0;
  EXPECT_EQ("a        = 1;\nbbbbbbbb = 2;\n",
            formatAsIs("a = 1;\nbbbbbbbb = 2;\n"));
}

TEST_F(WhitespaceManagerTest, DeeplyNestedScopesAlignWithoutRecursion) {
  // Each scope is aligned on its own; the nesting comes from the input.
  Style.AlignConsecutiveAssignments = true;
  const unsigned Depth = 5000;
  std::string Input;
  for (unsigned I = 0; I < Depth; ++I)
    Input += "a = (\n";
  Input += "bb = 1,\nc = 2";
  Input += std::string(Depth, ')');
  std::string Expected = Input;
  Expected.replace(Expected.find("c = 2"), 5, "c  = 2");
  EXPECT_EQ(Expected, formatAsIs(Input));
}

TEST_F(WhitespaceManagerTest, AlignConsecutiveDeclarations) {
  Style.AlignConsecutiveDeclarations = true;
  scan("int a;\nunsigned bbb;\nint operator;\n");
  tok("a").SyntacticType = TokenType::StartOfName;
  tok("bbb").SyntacticType = TokenType::StartOfName;
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  recordAsIs(WM);
  EXPECT_EQ("int      a;\nunsigned bbb;\nint      operator;\n",
            apply(WM.generateReplacements()));

  // The parameter list opened right after the declared name moves with it.
  scan("int f(int x,\n      int y);\nunsigned g;\n");
  tok("f").SyntacticType = TokenType::FunctionDeclarationName;
  tok("g").SyntacticType = TokenType::StartOfName;
  WhitespaceManager WM2(Env->getSourceManager(), Style, false);
  recordAsIs(WM2);
  EXPECT_EQ("int      f(int x,\n           int y);\nunsigned g;\n",
            apply(WM2.generateReplacements()));
}

TEST_F(WhitespaceManagerTest, AlignTrailingComments) {
  Style.AlignTrailingComments = true;
  const FormatCase Cases[] = {
      {"two lines", "int a; // c1\nint bbbb; // c2\n",
       "int a;    // c1\nint bbbb; // c2\n"},
      {"blank line", "int a; // c1\n\nint bbbb; // c2\n",
       "int a; // c1\n\nint bbbb; // c2\n"},
      {"line without comment", "int a; // c1\nint b;\nint cccc; // c2\n",
       "int a; // c1\nint b;\nint cccc; // c2\n"},
      // A comment right after a closing brace in column 0 keeps its column.
      {"after brace in column 0", "} // c1\nint bbbb; // c2\n",
       "} // c1\nint bbbb; // c2\n"},
      {"after other code", "x; // c1\nint bbbb; // c2\n",
       "x;        // c1\nint bbbb; // c2\n"},
      // An own-line comment continues the trailing comment above it
      // (OwnLineCommentAndItsIndent) unless it stands where the next code
      // line starts, or one indent to the right of it.
      {"own line at next code", "int a; // c1\n// c2\nint bb;\n",
       "int a; // c1\n// c2\nint bb;\n"},
      {"own line one indent in", "int a; // c1\n  // c2\nint bb;\n",
       "int a; // c1\n  // c2\nint bb;\n"},
      // The next code line is found however far the last one was.
      {"next code after a jump",
       "int a; // c1\n       // c2\nint bb;\nxxxxxxxxxx; // c3\n  // c4\nint "
       "cc;\n",
       "int a; // c1\n       // c2\nint bb;\nxxxxxxxxxx; // c3\n  // c4\nint "
       "cc;\n"},
  };
  for (const FormatCase &C : Cases)
    EXPECT_EQ(C.Expected, formatAsIs(C.Input)) << C.Name;
}

// The layout puts an own-line comment at its line's indent. One written
// elsewhere continues the trailing comment above it. One written at that
// indent is laid out for its own line even where the next code starts left
// of it (an access specifier, a label): continuing the comment above, it
// would move on the next run. Nor does an own-line comment pull the comments
// above it right: at its indent on the next run, it would let them go back.
TEST_F(WhitespaceManagerTest, OwnLineCommentAndItsIndent) {
  Style.AlignTrailingComments = true;
  struct Case {
    const char *Name, *Input;
    unsigned Indent;
    const char *Expected;
  } Cases[] = {
      {"written elsewhere, it continues", "int a; // c1\n    // c2\nint bb;\n",
       0, "int a; // c1\n       // c2\nint bb;\n"},
      {"at its indent before an access specifier",
       "  int a;  // c1\n  // c2\n public:\n", 2,
       "  int a;  // c1\n  // c2\n public:\n"},
      {"right of the comment above", "#endif // A\n      // c2\n  h();\n", 8,
       "#endif // A\n        // c2\n  h();\n"},
      // The next code line lies past the comment lines after it: one indent
      // right of that code, the comment is laid out for it.
      {"one indent in, before more comment lines",
       "int a; // c1\n  // c2\n    // c3\nint bb;\n", 0,
       "int a; // c1\n// c2\n    // c3\nint bb;\n"},
  };
  for (const Case &C : Cases) {
    scan(C.Input);
    WhitespaceManager WM(Env->getSourceManager(), Style, crlf());
    recordAsIs(WM, /*Reversed=*/false, &tok("// c2"), C.Indent);
    EXPECT_EQ(C.Expected, apply(WM.generateReplacements())) << C.Name;
  }
}

TEST_F(WhitespaceManagerTest, TrailingCommentsAndTheColumnLimit) {
  Style.AlignTrailingComments = true;
  const char *Input = "x; // 12345678901234567890\nyyyyy; // c\n";
  Style.ColumnLimit = 20; // the first comment is too long to move right
  EXPECT_EQ(Input, formatAsIs(Input));
  Style.ColumnLimit = 0;
  EXPECT_EQ("x;     // 12345678901234567890\nyyyyy; // c\n", formatAsIs(Input));
}

TEST_F(WhitespaceManagerTest, UntouchableTrailingCommentCannotMove) {
  Style.AlignTrailingComments = true;
  scan("int a; // c1\nint bbbb; // c2\n");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  for (auto &T : Tokens)
    WM.addUntouchableToken(*T, false);
  EXPECT_TRUE(WM.generateReplacements().empty());
}

TEST_F(WhitespaceManagerTest, BlockCommentContinuationFollowsItsFirstLine) {
  Style.AlignTrailingComments = true;
  scan("int a; /* x\n        y */\nint bbbb; // z\n");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  recordAsIs(WM);
  // The continuation line, as the comment's breakable token records it.
  FormatToken &Block = tok("/* x\n        y */");
  WM.replaceWhitespaceInToken(Block, 4, 9, "", "", false, 1, 8);
  EXPECT_EQ("int a;    /* x\n" + std::string(11, ' ') +
                "y */\nint bbbb; // z\n",
            apply(WM.generateReplacements()));
}

// A block comment whose last line goes on with code is no trailing comment
// there, yet that line still follows the comment's start when it aligns.
TEST_F(WhitespaceManagerTest, BlockCommentEndBeforeCodeFollowsItsFirstLine) {
  Style.AlignTrailingComments = true;
  scan("int bbbb; // z\nint a; /* x\n        y */ int c;\n");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  recordAsIs(WM);
  FormatToken &Block = tok("/* x\n        y */");
  WM.replaceWhitespaceInToken(Block, 4, 9, "", "", false, 1, 8);
  EXPECT_EQ("int bbbb; // z\nint a;    /* x\n" + std::string(11, ' ') +
                "y */ int c;\n",
            apply(WM.generateReplacements()));
}

// Line-break counts and lengths past what a change's record holds are kept
// aside whole, on both sides of the record's bounds: the blank lines stay
// as many, and a long line still sets the column of its directive's
// backslashes.
TEST_F(WhitespaceManagerTest, WideCountsAreKeptWhole) {
  for (unsigned Breaks : {126u, 127u, 128u, 254u, 255u, 256u, 301u}) {
    const std::string Blank = "a;" + std::string(Breaks, '\n') + "b;\n";
    EXPECT_EQ(Blank, formatAsIs(Blank)) << Breaks << " line breaks";
  }
  Style.AlignEscapedNewlines = FormatStyle::EscapedNewlineAlignmentStyle::Left;
  for (unsigned Length : {65534u, 65535u, 65536u, 70000u}) {
    const std::string Long(Length, 'x');
    EXPECT_EQ("#define A" + std::string(Length - 6, ' ') + "\\\n  " + Long +
                  " \\\n  y\n",
              formatAsIs("#define A \\\n  " + Long + " \\\n  y\n"))
        << Length << " columns";
  }
}

// A wide length is kept aside without changing what the change is: one
// with wide line breaks keeps them, one inside a token stays there, and one
// before a token still replaces that token's whitespace.
TEST_F(WhitespaceManagerTest, WideLengthsKeepWhatTheChangeIs) {
  const std::string Long(70000, 'x');
  const std::string Both = "a;" + std::string(300, '\n') + Long + ";\n";
  EXPECT_EQ(Both, formatAsIs(Both));

  // A continuation line of a block comment, rewritten as it was.
  scan("a; /* x\n        " + Long + " */\n");
  WhitespaceManager WM(Env->getSourceManager(), Style, false);
  recordAsIs(WM);
  WM.replaceWhitespaceInToken(tok("/* x\n        " + Long + " */"), 4, 9, "",
                              "", false, 1, 8);
  EXPECT_EQ(Code, apply(WM.generateReplacements()));

  // A trailing comment past the record's bound still aligns.
  Style.AlignTrailingComments = true;
  Style.ColumnLimit = 100000;
  EXPECT_EQ("a;   // " + Long + "\nbbb; // c\n",
            formatAsIs("a; // " + Long + "\nbbb; // c\n"));
}

// Columns and spaces past what the record holds are kept whole, also when
// an alignment moves them there.
TEST_F(WhitespaceManagerTest, WideColumnsAndSpacesAreKeptWhole) {
  // The tabs depend on where the whitespace starts: the token's column less
  // its 10 columns of indent, taken modulo the tab width.
  Style.UseTab = FormatStyle::UseTabStyle::Always;
  Style.TabWidth = 7;
  struct Case {
    unsigned Column;
    unsigned Tabs, Spaces;
  } Cases[] = {
      {0xfffffeu, 0, 10}, // starts 3 past a stop: no whole tab after it
      {0xffffffu, 2, 0},  // 4 past: a tab of 3, then one of 7
      {0x1000000u, 2, 1}, // 5 past: 2, 7 and a space
      {0x1000006u, 2, 0}, {0xffffffffu, 1, 3}, // on a stop
  };
  for (const Case &C : Cases) {
    scan("x y");
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    WM.replaceWhitespace(tok("y"), 0, 10, C.Column);
    EXPECT_EQ("x" + std::string(C.Tabs, '\t') + std::string(C.Spaces, ' ') +
                  "y",
              apply(WM.generateReplacements()))
        << "column " << C.Column;
    EXPECT_EQ(C.Column, WM.getChanges()[0].tokenColumn());
  }

  // Aligning the second comment under the first gives it as many spaces
  // as the first line is long.
  Style = getOVRAStyle();
  Style.AlignTrailingComments = true;
  Style.ColumnLimit = 0;
  for (unsigned Length : {16382u, 16383u, 16384u, 16385u, 40000u}) {
    const std::string Long(Length, 'x');
    EXPECT_EQ(Long + "; // a\nb;" + std::string(Length, ' ') + "// c\n",
              formatAsIs(Long + "; // a\nb; // c\n"))
        << Length << " columns";
  }
}

// Columns and spaces set in turns on both sides of what the record holds
// read back whole: a narrow value set after a wide one is not hidden by the
// one kept aside, whether the change had a side record from the start or
// got one on the way.
TEST_F(WhitespaceManagerTest, ChangesKeepEveryColumnAndSpaces) {
  using Change = WhitespaceManager::Change;
  scan("a b");
  const FormatToken &B = tok("b");
  ovra::BumpPtrAllocator Arena;
  Change::SideData InToken{&B, B.whitespaceBefore(), {}, {}, Change::NoHead, 0};
  const unsigned Columns[] = {0,        0xfffffe, 0x1000000,  5,
                              0xffffff, 0xfffffe, 0xffffffff, 7};
  const int Spaces[] = {0,      16383, -16385,  3,       16384, -16383,
                        -16384, 16383, INT_MIN, INT_MAX, -1};
  for (Change::SideData *Side : {(Change::SideData *)nullptr, &InToken}) {
    Change C(B, /*EmitReplacement=*/true, 1, 2, 1, Side,
             /*EscapeNewlines=*/false);
    for (unsigned Column : Columns) {
      C.setTokenColumn(Column, Arena);
      EXPECT_EQ(Column, C.tokenColumn()) << "side " << (Side != nullptr);
      EXPECT_EQ(1, C.spacesToInsert());
    }
    for (int S : Spaces) {
      C.setSpacesToInsert(S, Arena);
      EXPECT_EQ(S, C.spacesToInsert()) << "side " << (Side != nullptr);
      EXPECT_EQ(7u, C.tokenColumn());
    }
    EXPECT_EQ(1u, C.lineBreaks());
    EXPECT_EQ(Side != nullptr, C.withinToken());
    EXPECT_EQ(&B, C.changedToken());
  }
}

TEST_F(WhitespaceManagerTest, EscapedNewlines) {
  using ENAS = FormatStyle::EscapedNewlineAlignmentStyle;
  const char *Input = "#define A \\\n  int x; \\\n  int yyyy;\nint z;\n";
  Style.AlignEscapedNewlines = ENAS::DontAlign;
  EXPECT_EQ(Input, formatAsIs(Input));
  Style.AlignEscapedNewlines = ENAS::Left;
  EXPECT_EQ("#define A \\\n  int x;  \\\n  int yyyy;\nint z;\n",
            formatAsIs(Input));
  Style.AlignEscapedNewlines = ENAS::Right;
  Style.ColumnLimit = 20;
  // Each line with its backslash is exactly 20 columns wide.
  EXPECT_EQ("#define A" + std::string(10, ' ') + "\\\n  int x;" +
                std::string(11, ' ') + "\\\n  int yyyy;\nint z;\n",
            formatAsIs(Input));
  // A line longer than the limit pushes the column out.
  Style.ColumnLimit = 9;
  EXPECT_EQ("#define A \\\n  int x;  \\\n  int yyyy;\nint z;\n",
            formatAsIs(Input));

  // Each directive has its own column, also when the changes are recorded
  // out of order; a line without a backslash between two directives
  // counts for neither.
  Style.AlignEscapedNewlines = ENAS::Left;
  const char *Two = "#define A \\\n  int xxxxxx; \\\n  y\nint zzzzzzzzzzzz;\n"
                    "#define B \\\n  w \\\n  v\n";
  const char *TwoAligned = "#define A     \\\n  int xxxxxx; \\\n  y\n"
                           "int zzzzzzzzzzzz;\n"
                           "#define B \\\n  w       \\\n  v\n";
  EXPECT_EQ(TwoAligned, formatAsIs(Two));
  scan(Two);
  WhitespaceManager Reversed(Env->getSourceManager(), Style, false);
  recordAsIs(Reversed, /*Reversed=*/true);
  EXPECT_EQ(TwoAligned, apply(Reversed.generateReplacements()));
  // Right: the first directive's longer line pushes its column past the
  // limit, the second stays at the limit.
  Style.AlignEscapedNewlines = ENAS::Right;
  Style.ColumnLimit = 14;
  EXPECT_EQ("#define A     \\\n  int xxxxxx; \\\n  y\nint zzzzzzzzzzzz;\n"
            "#define B    \\\n  w          \\\n  v\n",
            formatAsIs(Two));

  // A line whose break is left as it is still counts for the column, and
  // so does a line that an alignment made longer.
  Style.AlignEscapedNewlines = ENAS::Left;
  scan("#define A \\\n  int xxxxxx; \\\n  y\n");
  WhitespaceManager Untouched(Env->getSourceManager(), Style, false);
  recordAsIs(Untouched, false, nullptr, 0, &tok("y"));
  EXPECT_EQ("#define A     \\\n  int xxxxxx; \\\n  y\n",
            apply(Untouched.generateReplacements()));
  Style.AlignConsecutiveAssignments = true;
  EXPECT_EQ("#define A      \\\n  int x   = 1; \\\n  int yyy = 2;\n",
            formatAsIs("#define A \\\n  int x = 1; \\\n  int yyy = 2;\n"));
  Style.AlignConsecutiveAssignments = false;
  // So does one whose trailing comment the alignment moved right.
  Style.AlignTrailingComments = true;
  Style.ColumnLimit = 80;
  EXPECT_EQ("#define A         \\\n  a;      /* c */ \\\n"
            "  bbbbbb; /* d */ \\\n  x\n",
            formatAsIs("#define A \\\n  a; /* c */ \\\n"
                       "  bbbbbb; /* d */ \\\n  x\n"));

  // An empty line inside the directive gets a bare backslash.
  Style.AlignEscapedNewlines = ENAS::DontAlign;
  EXPECT_EQ("#define A \\\n\\\n  x\n",
            formatAsIs("#define A   \\\n  \\\n  x\n"));
}

TEST_F(WhitespaceManagerTest, LineEndsFollowTheInput) {
  scan("a;\r\nb;\r\n");
  ASSERT_TRUE(crlf());
  WhitespaceManager WM(Env->getSourceManager(), Style, true);
  WM.replaceWhitespace(tok("b"), 2, 0, 0);
  EXPECT_EQ("a;\r\n\r\nb;\r\n", apply(WM.generateReplacements()));

  Style.AlignEscapedNewlines = FormatStyle::EscapedNewlineAlignmentStyle::Left;
  EXPECT_EQ("#define A \\\r\n  int x;  \\\r\n  y\r\n",
            formatAsIs("#define A \\\r\n  int x; \\\r\n  y\r\n"));
}

TEST_F(WhitespaceManagerTest, IndentTextPerUseTab) {
  using UT = FormatStyle::UseTabStyle;
  struct Case {
    UT Mode;
    unsigned TabWidth;
    unsigned StartColumn; // where the whitespace starts
    unsigned Width;
    unsigned IndentDepth;
    unsigned Tabs, Spaces; // expected
  } Cases[] = {
      {UT::Never, 8, 0, 10, 1, 0, 10},
      {UT::ForIndentation, 4, 0, 10, 2, 1, 6}, // 2 x IndentWidth 2 = 4
      {UT::ForIndentation, 4, 0, 10, 4, 2, 2},
      {UT::ForIndentation, 4, 2, 10, 4, 0, 10},
      {UT::ForContinuationAndIndentation, 4, 0, 10, 0, 2, 2},
      {UT::ForContinuationAndIndentation, 4, 2, 10, 0, 0, 10},
      {UT::Always, 8, 2, 4, 0, 0, 4},
      {UT::Always, 8, 2, 20, 0, 2, 6},
      // Off a tab stop with no whole tab after the first one: spaces only,
      // so the text lands on its column.
      {UT::Always, 8, 2, 10, 0, 0, 10},
      {UT::Always, 8, 0, 8, 0, 1, 0},
      {UT::Always, 8, 0, 15, 0, 1, 7},
      {UT::Always, 8, 0, 17, 0, 2, 1},
      // No tab stops at all: spaces, and no division by zero.
      {UT::Always, 0, 2, 10, 0, 0, 10},
      {UT::ForIndentation, 0, 0, 10, 2, 0, 10},
      {UT::ForContinuationAndIndentation, 0, 0, 10, 0, 0, 10},
  };
  for (const Case &C : Cases) {
    Style.UseTab = C.Mode;
    Style.TabWidth = C.TabWidth;
    std::string Prefix(C.StartColumn, 'x');
    scan(Prefix + " y");
    FormatToken &Y = tok("y");
    Y.setIndentDepth(C.IndentDepth);
    WhitespaceManager WM(Env->getSourceManager(), Style, false);
    WM.replaceWhitespace(Y, 0, C.Width, C.StartColumn + C.Width);
    EXPECT_EQ(Prefix + std::string(C.Tabs, '\t') + std::string(C.Spaces, ' ') +
                  "y",
              apply(WM.generateReplacements()))
        << "mode " << static_cast<int>(C.Mode) << " tab " << C.TabWidth
        << " start " << C.StartColumn << " width " << C.Width;
  }
}

} // namespace
} // namespace format
} // namespace tresk
