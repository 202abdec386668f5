// The token record's compact storage: the precedence list packed into one
// word (inline bytes, heap block past seven levels or for a level above
// 255), what few tokens set (child lines, layout role, operator chain,
// last line width, selector width, block arguments) in a side record
// found by a 32-bit slot in the thread's table, the measures in 8 or 16
// bits (whole values past them in the side record) partly in the raw token's
// and the text's tail padding, and
// the flags kept as bits. The lists are checked against a plain vector.

#include "AnalyzerTestSupport.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "Engine/TokenAnnotator.h"
#include "Style/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

std::string dump(const std::vector<unsigned> &Levels) {
  std::string S;
  for (unsigned L : Levels)
    S += std::to_string(L) + " ";
  return S;
}

// Reads the list every way the engine does: indexing, front/back, forward
// and reverse iteration.
void expectSame(const std::vector<unsigned> &Want, const PrecedenceList &L,
                const std::string &Row) {
  ASSERT_EQ(Want.size(), L.size()) << Row;
  EXPECT_EQ(Want.empty(), L.empty()) << Row;
  std::vector<unsigned> Indexed, Forward, Reverse;
  for (unsigned I = 0; I < L.size(); ++I)
    Indexed.push_back(L[I]);
  for (prec::Level Level : L)
    Forward.push_back(Level);
  for (auto I = L.rbegin(), E = L.rend(); I != E; ++I)
    Reverse.insert(Reverse.begin(), *I);
  EXPECT_EQ(dump(Want), dump(Indexed)) << Row;
  EXPECT_EQ(dump(Want), dump(Forward)) << Row;
  EXPECT_EQ(dump(Want), dump(Reverse)) << Row;
  if (!Want.empty()) {
    EXPECT_EQ(Want.front(), unsigned(L.front())) << Row;
    EXPECT_EQ(Want.back(), unsigned(L.back())) << Row;
  }
}

TEST(PrecedenceListTest, MatchesAVectorAcrossTheInlineLimit) {
  std::vector<std::vector<unsigned>> Rows = {
      {},
      {1},
      {0, 0, 0},
      // Full inline word, with the largest level next to smaller ones.
      {31, 1, 31, 0, 17},
      // One past the inline room: moved to the side record with its
      // contents.
      {1, 2, 3, 4, 5, 6, 7, 8},
      // A level that needs more than five bits goes there at once.
      {3, 32, 2},
      {4000000000u},
  };
  std::vector<unsigned> Long;
  for (unsigned I = 0; I < 40; ++I)
    Long.push_back(I % 18);
  Rows.push_back(Long); // grows the side record's list more than once

  for (const std::vector<unsigned> &Want : Rows) {
    std::string Row = "levels: " + dump(Want);
    FormatToken L;
    std::vector<unsigned> Prefix;
    for (unsigned Level : Want) {
      L.addFakeLParen(static_cast<prec::Level>(Level));
      Prefix.push_back(Level);
      expectSame(Prefix, L.fakeLParens(), Row);
    }
    // The annotator clears the list for every run and fills it again; a
    // list kept whole in the side record is taken back into the word when
    // it fits.
    L.clearFakeLParens();
    expectSame({}, L.fakeLParens(), Row + " (cleared)");
    for (unsigned Level : Want)
      L.addFakeLParen(static_cast<prec::Level>(Level));
    expectSame(Want, L.fakeLParens(), Row + " (refilled)");
    L.clearFakeLParens();
    L.addFakeLParen(prec::Comma);
    expectSame({1}, L.fakeLParens(), Row + " (one after)");
  }
}

// The flags and small enums are bit-fields set by the constructor rather
// than by member initializers: built over dirty memory, a token must still
// start with all of them at their defaults, its lists empty and no side
// record. (An optimised build may clear the
// flags' whole word at once; the debug build shows a flag left out.)
TEST(FormatTokenStorageTest, FreshTokensStartClean) {
  alignas(FormatToken) unsigned char Storage[sizeof(FormatToken)];
  std::memset(Storage, 0xFF, sizeof(Storage));
  FormatToken *Tok = new (Storage) FormatToken();
  EXPECT_FALSE(Tok->HasUnescapedNewlineBefore);
  EXPECT_FALSE(Tok->SpansLines);
  EXPECT_FALSE(Tok->FirstInFile);
  EXPECT_FALSE(Tok->BreakBeforeRequired);
  EXPECT_FALSE(Tok->BreakBeforeAllowed);
  EXPECT_FALSE(Tok->UnterminatedLiteral);
  EXPECT_FALSE(Tok->EndsTemplateDeclaration);
  EXPECT_FALSE(Tok->StartsBinaryExpr);
  EXPECT_FALSE(Tok->EndsBinaryExpr);
  EXPECT_FALSE(Tok->InMultiVarDeclaration);
  EXPECT_FALSE(Tok->ContinuesCommentSection);
  EXPECT_FALSE(Tok->Frozen);
  EXPECT_EQ(BraceKind::Unknown, Tok->Brace);
  EXPECT_EQ(TokenType::Unknown, Tok->SyntacticType);
  EXPECT_TRUE(Tok->fakeLParens().empty());
  EXPECT_TRUE(Tok->fakeLParens().begin() == Tok->fakeLParens().end());
  EXPECT_TRUE(Tok->fakeLParens().rbegin() == Tok->fakeLParens().rend());
  EXPECT_EQ(PackingVerdict::Inconclusive, Tok->PackingState);
  EXPECT_EQ(LayoutDecision::Undecided, Tok->BreakDecision);
  EXPECT_EQ(0u, Tok->nestingDepth());
  EXPECT_EQ(0u, Tok->BindStrength);
  EXPECT_EQ(tok::unknown, Tok->EnclosingBracketKind);
  EXPECT_TRUE(Tok->childLines().empty());
  EXPECT_FALSE(Tok->layoutRole());
  EXPECT_EQ(0u, Tok->operatorPos());
  EXPECT_EQ(nullptr, Tok->nextOperatorToken());
  EXPECT_EQ(nullptr, Tok->sideRecord());
  EXPECT_EQ(nullptr, Tok->Prev);
  EXPECT_EQ(nullptr, Tok->Next);
  EXPECT_EQ(nullptr, Tok->MatchingBracket);
  Tok->~FormatToken();
}

// The links keep distances in 32 bits: tokens whose distance does not fit
// (a token on the stack and one on the heap are gigabytes apart) keep the
// pointer in the side record. Every link reads back what was written, by
// pointer, by null and from another link, near and far in turn.
TEST(FormatTokenStorageTest, LinksReadBackNearAndFar) {
  std::vector<std::unique_ptr<FormatToken>> Heap;
  for (int I = 0; I < 3; ++I)
    Heap.push_back(std::make_unique<FormatToken>());
  FormatToken Array[3];
  FormatToken Stack;
  auto fits = [](const void *From, const void *To) {
    const long long D = (long long)(reinterpret_cast<uintptr_t>(To) -
                                    reinterpret_cast<uintptr_t>(From));
    return D >= INT32_MIN + 8 && D <= INT32_MAX - 8;
  };
  struct Pair {
    const char *Name;
    FormatToken *From, *To;
  } Pairs[] = {
      {"neighbours", &Array[0], &Array[1]},
      {"after the one before it", &Array[1], &Array[0]},
      {"backwards", &Array[2], &Array[0]},
      {"itself", &Array[1], &Array[1]},
      {"stack to heap", &Stack, Heap[0].get()},
      {"heap to stack", Heap[1].get(), &Stack},
      {"heap to heap", Heap[2].get(), Heap[0].get()},
  };
  bool SawFar = false;
  for (const Pair &P : Pairs) {
    FormatToken &T = *P.From;
    const bool Far = !fits(&T, P.To);
    SawFar |= Far;
    FormatToken *None = nullptr;
    for (int Round = 0; Round < 2; ++Round) {
      T.Next = P.To;
      T.Prev = P.To;
      T.MatchingBracket = P.To;
      EXPECT_TRUE(T.Next) << P.Name;
      EXPECT_EQ(P.To, T.Next) << P.Name;
      EXPECT_EQ(P.To, T.Prev) << P.Name;
      EXPECT_EQ(P.To, T.MatchingBracket) << P.Name;
      EXPECT_EQ(Far, T.sideRecord() != nullptr) << P.Name;
      // Near again, then null, each link on its own.
      T.Next = &T;
      EXPECT_EQ(&T, T.Next) << P.Name;
      EXPECT_EQ(P.To, T.Prev) << P.Name;
      T.Prev = None;
      EXPECT_EQ(nullptr, T.Prev) << P.Name;
      EXPECT_FALSE(T.Prev) << P.Name;
      EXPECT_EQ(P.To, T.MatchingBracket) << P.Name;
      T.MatchingBracket = nullptr;
      EXPECT_TRUE(T.MatchingBracket == nullptr) << P.Name;
      EXPECT_NE(nullptr, T.Next) << P.Name;
    }
    // Linked as neighbours in a line, both ways at once.
    FormatToken::linkAdjacent(T, *P.To);
    EXPECT_EQ(P.To, T.Next) << P.Name;
    EXPECT_EQ(&T, P.To->Prev) << P.Name;
    EXPECT_TRUE(T.Next && P.To->Prev) << P.Name;
    // Copied from another token's link: the target, not the distance.
    P.To->Next = P.From;
    T.Prev = P.To->Next;
    EXPECT_EQ(P.From, T.Prev) << P.Name;
    T.Next = P.To;
    Stack.Prev = T.Next;
    EXPECT_EQ(P.To, Stack.Prev) << P.Name;
    EXPECT_EQ(P.To, &*Stack.Prev) << P.Name;
    EXPECT_EQ(P.To->Next, Stack.Prev->Next) << P.Name;
    for (FormatToken *Tok : {&Array[0], &Array[1], &Array[2], &Stack,
                             Heap[0].get(), Heap[1].get(), Heap[2].get()}) {
      Tok->Next = nullptr;
      Tok->Prev = nullptr;
    }
  }
  // On this platform the stack and the heap lie far apart.
  EXPECT_TRUE(SawFar);
}

// A far write goes to the side record of the token a link lies in: no
// link or set of links stands anywhere else.
static_assert(!std::is_default_constructible<TokenLink<2>>::value &&
                  !std::is_default_constructible<TokenLinks>::value &&
                  !std::is_copy_assignable<TokenLinks>::value,
              "links live only in tokens");

// A line of pooled tokens links them with one distance test for the whole
// line; where a pair lies too far apart it links them all again, keeping
// the far pointers aside. The lines follow one another over the same
// tokens, as the runs of a pass do, so near links replace far ones and the
// other way round.
TEST(FormatTokenStorageTest, LinesOfPooledTokensLinkNearAndFar) {
  FormatToken Array[4];
  auto Heap = std::make_unique<FormatToken>();
  FormatToken *A = &Array[0], *B = &Array[1], *C = &Array[2], *D = &Array[3],
              *H = Heap.get();
  const std::vector<std::vector<FormatToken *>> Lines = {
      {A, B, C, D},    {D, H, A},    {C, A, D, B}, {H},
      {B, C, H, D, A}, {D, C, B, A}, {A, H},
  };
  const AnnotatedLine::Fields Fields{0, 0, false, false};
  for (size_t L = 0; L < Lines.size(); ++L) {
    const std::vector<FormatToken *> &Toks = Lines[L];
    AnnotatedLine Line(ovra::makeArrayRef(Toks), Fields);
    EXPECT_EQ(Toks.front(), Line.FirstToken) << L;
    EXPECT_EQ(Toks.back(), Line.LastToken) << L;
    for (size_t I = 0; I < Toks.size(); ++I) {
      EXPECT_EQ(I == 0 ? nullptr : Toks[I - 1], Toks[I]->Prev) << L << I;
      EXPECT_EQ(I + 1 == Toks.size() ? nullptr : Toks[I + 1], Toks[I]->Next)
          << L << I;
    }
  }
  // On this platform the stack and the heap lie far apart.
  EXPECT_NE(nullptr, H->sideRecord());
}

TEST(FormatTokenStorageTest, ChildLinesReadAsTheVectorTheLineFormatterTakes) {
  // Stand-ins: the list only stores the pointers.
  AnnotatedLine *A = reinterpret_cast<AnnotatedLine *>(uintptr_t(16));
  AnnotatedLine *B = reinterpret_cast<AnnotatedLine *>(uintptr_t(32));
  AnnotatedLine *C = reinterpret_cast<AnnotatedLine *>(uintptr_t(48));

  FormatToken Tok;
  EXPECT_TRUE(Tok.childLines().empty());
  EXPECT_EQ(0u, Tok.childLines().size());
  EXPECT_EQ(Tok.childLines().begin(), Tok.childLines().end());
  const ovra::SmallVectorImpl<AnnotatedLine *> &None = Tok.childLines();
  EXPECT_TRUE(None.empty());
  Tok.clearChildLines();
  EXPECT_EQ(nullptr, Tok.sideRecord()) << "clearing made a record";

  Tok.addChildLine(A);
  Tok.addChildLine(B);
  Tok.addChildLine(C); // past the heap list's inline room
  ChildLineRange Some = Tok.childLines();
  ASSERT_EQ(3u, Some.size());
  EXPECT_EQ(A, Some.front());
  EXPECT_EQ(B, Some[1]);
  EXPECT_EQ(C, Some.back());
  std::vector<AnnotatedLine *> Walked(Some.begin(), Some.end());
  EXPECT_EQ((std::vector<AnnotatedLine *>{A, B, C}), Walked);
  const ovra::SmallVectorImpl<AnnotatedLine *> &AsVector = Some;
  EXPECT_EQ(3u, AsVector.size());
  EXPECT_EQ(C, AsVector[2]);

  // A token that had child lines gets them again in the next run: clearing
  // keeps the heap list.
  const TokenSideRecord::LineVector *Kept = Tok.sideRecord()->ChildLines.get();
  Tok.clearChildLines();
  EXPECT_TRUE(Tok.childLines().empty());
  EXPECT_EQ(Kept, Tok.sideRecord()->ChildLines.get());
  Tok.addChildLine(B);
  ASSERT_EQ(1u, Tok.childLines().size());
  EXPECT_EQ(B, Tok.childLines()[0]);
  const ovra::SmallVectorImpl<AnnotatedLine *> &Again = Tok.childLines();
  EXPECT_EQ(Kept, &Again);
}

// What few tokens set lives in one side record behind one word: a token
// without the record reads the defaults, writing a default makes no record,
// and each field keeps its value when the others change.
TEST(FormatTokenStorageTest, SideFieldsAreIndependent) {
  struct Count {
    const char *Name;
    unsigned (FormatToken::*Get)() const;
    void (FormatToken::*Set)(unsigned);
  };
  const Count Counts[] = {
      {"LastLineWidth", &FormatToken::lastLineWidth,
       &FormatToken::setLastLineWidth},
      {"LongestSelectorWidth", &FormatToken::longestSelectorWidth,
       &FormatToken::setLongestSelectorWidth},
      {"BlockArgumentCount", &FormatToken::blockArgumentCount,
       &FormatToken::setBlockArgumentCount},
      {"OperatorPos", &FormatToken::operatorPos, &FormatToken::setOperatorPos},
  };

  FormatToken Tok, Other;
  for (const Count &C : Counts) {
    EXPECT_EQ(0u, (Tok.*C.Get)()) << C.Name;
    (Tok.*C.Set)(0);
    EXPECT_EQ(nullptr, Tok.sideRecord()) << C.Name;
  }
  EXPECT_EQ(nullptr, Tok.nextOperatorToken());
  EXPECT_EQ(nullptr, Tok.layoutRole());
  Tok.setNextOperatorToken(nullptr);
  Tok.setLayoutRole(nullptr);
  EXPECT_EQ(nullptr, Tok.sideRecord());

  // Each count on its own: the others still read 0 once the record exists.
  for (const Count &C : Counts) {
    FormatToken One;
    (One.*C.Set)(70000); // a width, not bounded by any field size
    for (const Count &D : Counts)
      EXPECT_EQ(&C == &D ? 70000u : 0u, (One.*D.Get)())
          << C.Name << " set, " << D.Name << " read";
    EXPECT_EQ(nullptr, One.nextOperatorToken()) << C.Name;
    EXPECT_EQ(nullptr, One.layoutRole()) << C.Name;
    EXPECT_TRUE(One.childLines().empty()) << C.Name;
  }

  unsigned Value = 3;
  for (const Count &C : Counts)
    (Tok.*C.Set)(Value++);
  Tok.setNextOperatorToken(&Other);
  auto Role = std::make_unique<CommaSeparatedList>(getOVRAStyle());
  TokenLayoutRole *RolePtr = Role.get();
  Tok.setLayoutRole(std::move(Role));
  AnnotatedLine *Line = reinterpret_cast<AnnotatedLine *>(uintptr_t(16));
  Tok.addChildLine(Line);
  Value = 3;
  for (const Count &C : Counts)
    EXPECT_EQ(Value++, (Tok.*C.Get)()) << C.Name;
  EXPECT_EQ(&Other, Tok.nextOperatorToken());
  EXPECT_EQ(RolePtr, Tok.layoutRole());
  ASSERT_EQ(1u, Tok.childLines().size());

  // A run clears them one by one, as the annotator and the line release do;
  // the record stays for the next run.
  const TokenSideRecord *Record = Tok.sideRecord();
  Tok.setLayoutRole(nullptr);
  EXPECT_EQ(nullptr, Tok.layoutRole());
  EXPECT_EQ(Line, Tok.childLines()[0]);
  Tok.clearChildLines();
  Tok.setOperatorPos(0);
  EXPECT_EQ(0u, Tok.operatorPos());
  EXPECT_EQ(&Other, Tok.nextOperatorToken());
  EXPECT_EQ(5u, Tok.blockArgumentCount());
  EXPECT_EQ(3u, Tok.lastLineWidth());
  EXPECT_TRUE(Tok.childLines().empty());
  Tok.setNextOperatorToken(nullptr);
  for (const Count &C : Counts)
    (Tok.*C.Set)(0);
  for (const Count &C : Counts)
    EXPECT_EQ(0u, (Tok.*C.Get)()) << C.Name;
  EXPECT_EQ(nullptr, Tok.nextOperatorToken());
  EXPECT_EQ(Record, Tok.sideRecord());
  // The other token never got a record of its own.
  EXPECT_EQ(nullptr, Other.sideRecord());
}

// Records are found by slot: tokens that come and go in any order (a pass's
// tokens, then the next pass's) each keep reading their own record, past the
// table's growth and through the reuse of freed slots.
TEST(FormatTokenStorageTest, SideRecordSlotsStayWithTheirTokens) {
  for (int Round = 0; Round < 2; ++Round) {
    std::vector<std::unique_ptr<FormatToken>> Tokens;
    for (unsigned I = 0; I < 700; ++I) {
      Tokens.push_back(std::make_unique<FormatToken>());
      Tokens.back()->setOperatorPos(I + 1);
    }
    // Free every third record, then take slots again, some past the end.
    for (unsigned I = 0; I < Tokens.size(); I += 3)
      Tokens[I].reset();
    for (unsigned I = 0; I < 400; ++I) {
      Tokens.push_back(std::make_unique<FormatToken>());
      Tokens.back()->setLastLineWidth(100000 + I);
    }
    std::vector<const TokenSideRecord *> Seen;
    for (unsigned I = 0; I < Tokens.size(); ++I) {
      if (!Tokens[I])
        continue;
      ASSERT_NE(nullptr, Tokens[I]->sideRecord()) << I;
      Seen.push_back(Tokens[I]->sideRecord());
      if (I < 700) {
        EXPECT_EQ(I + 1, Tokens[I]->operatorPos()) << I;
        EXPECT_EQ(0u, Tokens[I]->lastLineWidth()) << I;
      } else {
        EXPECT_EQ(100000 + I - 700, Tokens[I]->lastLineWidth()) << I;
        EXPECT_EQ(0u, Tokens[I]->operatorPos()) << I;
      }
    }
    std::sort(Seen.begin(), Seen.end());
    EXPECT_TRUE(std::adjacent_find(Seen.begin(), Seen.end()) == Seen.end())
        << "two tokens share a record";
  }
}

// The newline count and the spaces sit in the raw token's tail padding, three
// other measures in the text's: whatever the lexer does to the raw token or
// the text must leave them alone.
TEST(FormatTokenStorageTest, RawTokenWritesKeepTheNewlineCount) {
  FormatToken Tok, Other;
  Tok.setNewlineCountBefore(0xA5u);
  Tok.setSpacesBefore(0x5Au);
  Tok.RawToken.startToken();
  EXPECT_EQ(0xA5u, Tok.newlineCountBefore());
  IdentifierTable Idents{LangOptions()};
  IdentifierInfo &Info = Idents.get("x");
  Token Raw;
  Raw.setKind(tok::identifier);
  Raw.setLength(7);
  Raw.setIdentifierInfo(&Info);
  Tok.RawToken = Raw;
  EXPECT_EQ(0xA5u, Tok.newlineCountBefore());
  Other.RawToken = Raw;
  RawTokenRecord &Ref = Tok.RawToken; // as the token lexer copies one
  Ref = RawTokenRecord();
  EXPECT_EQ(0xA5u, Tok.newlineCountBefore());
  EXPECT_EQ(0x5Au, Tok.spacesBefore());
  EXPECT_EQ(nullptr, Tok.getIdentifier());
  Ref = Other.RawToken;
  EXPECT_EQ(0xA5u, Tok.newlineCountBefore());
  EXPECT_EQ(0x5Au, Tok.spacesBefore());
  EXPECT_EQ(tok::identifier, Tok.getKind());
  EXPECT_EQ(&Info, Tok.getIdentifier());
  EXPECT_EQ(nullptr, Tok.sideRecord());
}

TEST(FormatTokenStorageTest, TextWritesKeepTheMeasuresAfterIt) {
  FormatToken Tok, Other;
  const SourceLocation Start = SourceLocation::getFromRawEncoding(100);
  Tok.setWhitespaceBefore(SourceRange(Start, Start.getLocWithOffset(0x5A)));
  Tok.setSourceColumn(0xA55Au);
  Tok.setFirstLineWidth(0xC3u);
  Tok.setUnbreakableTailWidth(0x3Cu);
  const char Buffer[] = "abc def";
  Other.Text = ovra::StringRef(Buffer + 4, 3);
  Tok.Text = ovra::StringRef(Buffer, 3);
  Tok.Text = Other.Text;
  TokenText &Ref = Tok.Text;
  Ref = TokenText();
  Ref = Other.Text;
  EXPECT_EQ(Start, Tok.whitespaceBefore().getBegin());
  EXPECT_EQ(Start.getLocWithOffset(0x5A), Tok.whitespaceBefore().getEnd());
  EXPECT_EQ(0xA55Au, Tok.sourceColumn());
  EXPECT_EQ(0xC3u, Tok.firstLineWidth());
  EXPECT_EQ(0x3Cu, Tok.unbreakableTailWidth());
  EXPECT_EQ("def", Tok.Text);
  EXPECT_EQ(Buffer + 4, Tok.Text.data());
  EXPECT_EQ(nullptr, Tok.sideRecord());
}

// The measures take 8 bits, three of them 16; a larger value (a line of
// 70,000 columns, 100,000 blank lines, 300 spaces, a large style option) is
// kept whole in the side record, separately for each measure.
TEST(FormatTokenStorageTest, MeasuresKeepWholeValuesPastTheirFields) {
  struct M {
    const char *Name;
    unsigned (FormatToken::*Get)() const;
    void (FormatToken::*Set)(unsigned);
    /// The largest value the field itself holds.
    unsigned Narrow;
  };
  const M Measures[] = {
      {"NewlineCountBefore", &FormatToken::newlineCountBefore,
       &FormatToken::setNewlineCountBefore, 0xFE},
      {"SpacesBefore", &FormatToken::spacesBefore,
       &FormatToken::setSpacesBefore, 0xFE},
      {"FirstLineWidth", &FormatToken::firstLineWidth,
       &FormatToken::setFirstLineWidth, 0xFE},
      {"LengthFromLineStart", &FormatToken::lengthFromLineStart,
       &FormatToken::setLengthFromLineStart, 0xFFFE},
      {"LastNewlinePos", &FormatToken::lastNewlinePos,
       &FormatToken::setLastNewlinePos, 0xFE},
      {"ArgumentCount", &FormatToken::argumentCount,
       &FormatToken::setArgumentCount, 0xFE},
      {"SourceColumn", &FormatToken::sourceColumn,
       &FormatToken::setSourceColumn, 0xFFFE},
      {"NestingDepth", &FormatToken::nestingDepth,
       &FormatToken::setNestingDepth, 0xFE},
      {"UnbreakableTailWidth", &FormatToken::unbreakableTailWidth,
       &FormatToken::setUnbreakableTailWidth, 0xFE},
      {"IndentDepth", &FormatToken::indentDepth, &FormatToken::setIndentDepth,
       0xFE},
      {"BreakPenalty", &FormatToken::breakPenalty,
       &FormatToken::setBreakPenalty, 0xFFFE},
      {"FakeRParens", &FormatToken::fakeRParens, &FormatToken::setFakeRParens,
       0xFE},
  };
  // The whitespace's length is read through its range, below.
  static_assert(sizeof(Measures) / sizeof(Measures[0]) + 1 ==
                    unsigned(Measure::Count),
                "one row per measure");

  // Each measure on its own, across its field's edge and back: the others
  // keep reading 0, and only a value that does not fit makes a record.
  for (const M &C : Measures) {
    FormatToken Tok;
    const unsigned Values[] = {
        1,           C.Narrow, C.Narrow + 1, C.Narrow + 2, 70000u, 7,
        0xFFFFFFFFu, 0xFEu,    0xFFFEu,      0x10000u,     0};
    for (const unsigned &V : Values) {
      (Tok.*C.Set)(V);
      EXPECT_EQ(V, (Tok.*C.Get)()) << C.Name << " = " << V;
      for (const M &D : Measures) {
        if (&D != &C) {
          EXPECT_EQ(0u, (Tok.*D.Get)())
              << C.Name << " = " << V << ", " << D.Name << " read";
        }
      }
      if (&V <= &Values[1]) {
        EXPECT_EQ(nullptr, Tok.sideRecord()) << C.Name;
      }
    }
    EXPECT_NE(nullptr, Tok.sideRecord()) << C.Name;
  }

  // All at once, each whole value apart (the whitespace's length, a measure
  // with no row, too), and narrow again after.
  FormatToken Tok;
  const SourceLocation WsStart = SourceLocation::getFromRawEncoding(7);
  const SourceLocation WsEnd = WsStart.getLocWithOffset(100000);
  Tok.setWhitespaceBefore(SourceRange(WsStart, WsEnd));
  unsigned Wide = 65536;
  for (const M &C : Measures)
    (Tok.*C.Set)(Wide++);
  Wide = 65536;
  for (const M &C : Measures)
    EXPECT_EQ(Wide++, (Tok.*C.Get)()) << C.Name;
  EXPECT_EQ(WsEnd, Tok.whitespaceBefore().getEnd());
  unsigned Narrow = 100;
  for (const M &C : Measures)
    (Tok.*C.Set)(Narrow++);
  Narrow = 100;
  for (const M &C : Measures)
    EXPECT_EQ(Narrow++, (Tok.*C.Get)()) << C.Name;

  // The whitespace is kept as its start and length: any range comes back as
  // it was, also one ending before it starts.
  const std::pair<uint32_t, uint32_t> Ranges[] = {
      {0, 0},        {5, 9},          {7, 7 + 0xFE},
      {7, 7 + 0xFF}, {7, 7 + 0xFFFE}, {7, 7 + 0xFFFF},
      {1, 100001},   {100, 3},        {0xFFFFFFF0u, 0x10}};
  for (const auto &R : Ranges) {
    FormatToken Ws;
    Ws.setWhitespaceBefore(
        SourceRange(SourceLocation::getFromRawEncoding(R.first),
                    SourceLocation::getFromRawEncoding(R.second)));
    EXPECT_EQ(R.first, Ws.whitespaceBefore().getBegin().getRawEncoding())
        << R.first << "-" << R.second;
    EXPECT_EQ(R.second, Ws.whitespaceBefore().getEnd().getRawEncoding())
        << R.first << "-" << R.second;
    EXPECT_EQ(R.second, Ws.getStartOfNonWhitespace().getRawEncoding());
    EXPECT_EQ(0u, Ws.newlineCountBefore());
  }
}

// The expression parser of every run fills the lists of the same tokens
// again: a token starting a dozen nested operator levels needs the heap
// block, and the token's list is cleared and refilled once per run.
class FakeParenProbe : public TokenAnalyzer {
public:
  FakeParenProbe(const Environment &Env, const FormatStyle &Style,
                 std::vector<std::string> &Runs)
      : TokenAnalyzer(Env, Style), Runs(Runs) {}

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    std::string Run;
    for (AnnotatedLine *Line : Lines) {
      Annotator.calculateFormattingInformation(*Line);
      for (const FormatToken *Tok = Line->FirstToken; Tok; Tok = Tok->Next) {
        if (Tok->fakeLParens().empty())
          continue;
        Run += Tok->Text.str() + "[";
        for (prec::Level Level : Tok->fakeLParens())
          Run += std::to_string(Level) + ",";
        Run += "] ";
      }
    }
    Runs.push_back(Run);
    return {tooling::Replacements(), 0};
  }

private:
  std::vector<std::string> &Runs;
};

TEST(PrecedenceListTest, EngineListsPastTheInlineRoomSurviveEveryRun) {
  std::string Code = "#if A\n"
                     "int y = u + v;\n"
                     "#else\n"
                     "int y = w;\n"
                     "#endif\n"
                     "int x = a ->* b * c + d << e < f == g & h ^ i | j && k "
                     "|| l ? m : n;\n";
  std::unique_ptr<Environment> Env = wholeTextEnvironment(Code, "input.cpp");
  FormatStyle Style = getOVRAStyle();
  std::vector<std::string> Runs;
  FakeParenProbe Probe(*Env, Style, Runs);
  Probe.process();
  ASSERT_EQ(2u, Runs.size());
  // Innermost level first: every operator level from pointer-to-member
  // down to the conditional opens before `a`.
  const std::string Chain = "a[15,14,13,12,10,9,8,7,6,5,4,3,] ";
  EXPECT_EQ("int[2,] u[13,] int[2,] " + Chain, Runs[0]);
  EXPECT_EQ("int[2,] int[2,] " + Chain, Runs[1]);
}

// The bracket measures share the flags' word with just the bits the
// annotator's depth limit leaves them. Nested template brackets raise the
// bind strength fastest (12 a level): far past the limit, every name the
// annotator reaches holds its full depth and strength, and the reached
// depth is the deepest the limit allows.
class BracketProbe : public TokenAnalyzer {
public:
  BracketProbe(const Environment &Env, const FormatStyle &Style,
               std::vector<std::pair<unsigned, unsigned>> &Names)
      : TokenAnalyzer(Env, Style), Names(Names) {}

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &, ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    for (AnnotatedLine *Line : Lines)
      for (const FormatToken *Tok = Line->FirstToken; Tok; Tok = Tok->Next)
        if (Tok->is(tok::identifier))
          Names.push_back({Tok->nestingDepth(), Tok->BindStrength});
    return {tooling::Replacements(), 0};
  }

private:
  std::vector<std::pair<unsigned, unsigned>> &Names;
};

TEST(FormatTokenStorageTest, BracketMeasuresKeepTheirRangePastTheDepthLimit) {
  const unsigned Depth = 3000;
  std::string Code = "A";
  for (unsigned I = 0; I < Depth; ++I)
    Code += "<A";
  Code += std::string(Depth, '>') + " x;\n";
  std::unique_ptr<Environment> Env = wholeTextEnvironment(Code, "input.cpp");
  std::vector<std::pair<unsigned, unsigned>> Names;
  BracketProbe Probe(*Env, getOVRAStyle(), Names);
  Probe.process();
  ASSERT_EQ(Depth + 2, Names.size());
  unsigned Reached = 0;
  for (unsigned K = 0; K <= Depth; ++K) {
    // Names past the point where the annotator gave up keep the values of
    // a fresh token.
    if (K > 0 && Names[K] == std::make_pair(0u, 0u))
      continue;
    EXPECT_EQ(K, Names[K].first) << "name " << K;
    EXPECT_EQ(1 + 12 * K, Names[K].second) << "name " << K;
    Reached = K;
  }
  EXPECT_GE(Reached, 500u);
}

} // namespace
