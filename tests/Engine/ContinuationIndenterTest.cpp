// The continuation indenter: the state ordering of the penalty search, the
// shared scope stacks of its states, the initial state, the break rules,
// new-line columns and token placement on small hand-annotated lines (the
// annotator's output is set directly, so each case shows one rule at work).

#include "Engine/ContinuationIndenter.h"

#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Edits/Replacement.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "Engine/UnwrappedLineParser.h"
#include "Engine/WhitespaceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

//===----------------------------------------------------------------------===//
// Penalty arithmetic
//===----------------------------------------------------------------------===//

TEST(PenaltyArithmeticTest, SaturatesInsteadOfWrapping) {
  const unsigned Max = std::numeric_limits<unsigned>::max();
  EXPECT_EQ(5u, addPenalty(2, 3));
  EXPECT_EQ(Max, addPenalty(Max - 1, 1));
  EXPECT_EQ(Max, addPenalty(Max - 1, 2));
  EXPECT_EQ(Max, addPenalty(Max, Max));
  EXPECT_EQ(6u, multiplyPenalty(2, 3));
  EXPECT_EQ(0u, multiplyPenalty(0, Max));
  // 5000 columns past the limit at the usual excess price.
  EXPECT_EQ(Max, multiplyPenalty(5000, 1000000));
}

//===----------------------------------------------------------------------===//
// Ordering
//===----------------------------------------------------------------------===//

ParenState scope(unsigned Indent = 4) {
  return ParenState(Indent, Indent, false, false);
}

bool same(const LineState &A, const LineState &B) {
  return !(A < B) && !(B < A);
}
bool same(const ParenState &A, const ParenState &B) {
  return !(A < B) && !(B < A);
}

TEST(ParenStateTest, NewEntryDefaults) {
  ParenState S(6, 9, true, false);
  EXPECT_EQ(6u, S.ScopeIndent);
  EXPECT_EQ(9u, S.AnchorColumn);
  EXPECT_EQ(6u, S.BlockIndent);
  EXPECT_EQ(0u, S.FirstShiftColumn + S.TernaryColumn + S.SelectorColonColumn +
                    S.CallStartColumn + S.SubscriptColumn + S.ChainColumn +
                    S.VariableColumn);
  EXPECT_TRUE(S.OneItemPerLine);
  EXPECT_FALSE(S.NoBreak);
  EXPECT_TRUE(S.LastOperatorBroken);
  EXPECT_TRUE(S.AlignSelectorColons);
  EXPECT_FALSE(S.BreakBeforeCloser || S.BreakBeforeNextItem ||
               S.NoBreakInOperand || S.HasBroken || S.UnbrokenChain ||
               S.SelectorSeen || S.SeveralBlocks || S.BlockOnSameLine);
}

TEST(ParenStateTest, OrderingOfEveryField) {
  // Each row changes one field of B; "BFirst" says B must order first.
  struct Row {
    const char *Name;
    void (*Change)(ParenState &);
    bool BFirst;
  } Rows[] = {
      {"ScopeIndent+", [](ParenState &S) { S.ScopeIndent = 5; }, false},
      {"ScopeIndent-", [](ParenState &S) { S.ScopeIndent = 3; }, true},
      {"AnchorColumn", [](ParenState &S) { S.AnchorColumn = 5; }, false},
      {"BlockIndent", [](ParenState &S) { S.BlockIndent = 5; }, false},
      {"FirstShiftColumn", [](ParenState &S) { S.FirstShiftColumn = 1; },
       false},
      {"BreakBeforeCloser", [](ParenState &S) { S.BreakBeforeCloser = true; },
       true},
      {"TernaryColumn", [](ParenState &S) { S.TernaryColumn = 1; }, false},
      {"OneItemPerLine", [](ParenState &S) { S.OneItemPerLine = true; }, true},
      {"BreakBeforeNextItem",
       [](ParenState &S) { S.BreakBeforeNextItem = true; }, true},
      {"NoBreak", [](ParenState &S) { S.NoBreak = true; }, true},
      // LastOperatorBroken starts set: clearing it makes B order later.
      {"LastOperatorBroken",
       [](ParenState &S) { S.LastOperatorBroken = false; }, false},
      {"SelectorColonColumn", [](ParenState &S) { S.SelectorColonColumn = 1; },
       false},
      {"CallStartColumn", [](ParenState &S) { S.CallStartColumn = 1; }, false},
      {"SubscriptColumn", [](ParenState &S) { S.SubscriptColumn = 1; }, false},
      {"ChainColumn", [](ParenState &S) { S.ChainColumn = 1; }, false},
      {"VariableColumn", [](ParenState &S) { S.VariableColumn = 1; }, false},
      {"HasBroken", [](ParenState &S) { S.HasBroken = true; }, true},
      {"UnbrokenChain", [](ParenState &S) { S.UnbrokenChain = true; }, true},
      {"BlockOnSameLine", [](ParenState &S) { S.BlockOnSameLine = true; },
       true},
  };
  for (const Row &R : Rows) {
    ParenState A = scope(), B = scope();
    R.Change(B);
    EXPECT_EQ(R.BFirst, B < A) << R.Name;
    EXPECT_EQ(!R.BFirst, A < B) << R.Name;
  }
}

TEST(ParenStateTest, EarlierFieldsDecideFirst) {
  ParenState A = scope(), B = scope();
  A.ScopeIndent = 3; // A first by the first field...
  A.HasBroken = false;
  B.HasBroken = true; // ...although a later field would put B first.
  EXPECT_TRUE(A < B);
  EXPECT_FALSE(B < A);
}

TEST(ParenStateTest, FlagsOutsideTheOrderingAreIgnored) {
  ParenState A = scope(), B = scope();
  B.NoBreakInOperand = true;
  B.AlignSelectorColons = false;
  B.SelectorSeen = true;
  B.SeveralBlocks = true;
  EXPECT_TRUE(same(A, B));
}

TEST(LineStateTest, OrderingOfTheFieldsBeforeScopes) {
  FormatToken Tokens[2];
  LineState A;
  A.UpcomingToken = &Tokens[0];
  A.CurrentColumn = 10;
  A.Scopes.push_back(scope());
  struct Row {
    const char *Name;
    void (*Change)(LineState &);
    bool BFirst;
  } Rows[] = {
      {"CurrentColumn", [](LineState &S) { S.CurrentColumn = 11; }, false},
      {"ForbidContinuation", [](LineState &S) { S.ForbidContinuation = true; },
       true},
      {"LineStartDepth", [](LineState &S) { S.LineStartDepth = 1; }, false},
      {"LowestDepthOnLine", [](LineState &S) { S.LowestDepthOnLine = 1; },
       false},
      {"StringSequenceColumn", [](LineState &S) { S.StringSequenceColumn = 1; },
       false},
      {"TrailingCommentAnchor",
       [](LineState &S) { S.TrailingCommentAnchor = 1; }, true},
      {"Scopes", [](LineState &S) { S.Scopes.back().ScopeIndent = 9; }, false},
  };
  for (const Row &R : Rows) {
    LineState B = A;
    R.Change(B);
    EXPECT_EQ(R.BFirst, B < A) << R.Name;
    EXPECT_EQ(!R.BFirst, A < B) << R.Name;
  }
  // The upcoming token decides before everything else, in a fixed order.
  LineState Other = A;
  Other.UpcomingToken = &Tokens[1];
  Other.CurrentColumn = 0;
  EXPECT_NE(A < Other, Other < A);
  // Fields outside the ordering.
  LineState Same = A;
  Same.LineIndent = 99;
  Same.SourceLine = reinterpret_cast<const AnnotatedLine *>(&Tokens[1]);
  EXPECT_TRUE(same(A, Same));
}

TEST(LineStateTest, ScopesCompareLexicographically) {
  LineState A, B;
  A.Scopes.push_back(scope());
  B.Scopes.push_back(scope());
  B.Scopes.push_back(scope(8));
  // A proper prefix orders first.
  EXPECT_TRUE(A < B);
  EXPECT_FALSE(B < A);
  // The first differing entry decides, whatever the lengths.
  A.Scopes[0].ScopeIndent = 5;
  EXPECT_TRUE(B < A);
  // States that differ only in ignored flags of some scope are the same.
  LineState C = B;
  C.Scopes[1].SelectorSeen = true;
  C.Scopes[0].NoBreakInOperand = true;
  EXPECT_TRUE(same(B, C));
}

TEST(LineStateTest, CompareWithoutScopes) {
  LineState A, B;
  A.Scopes.push_back(scope());
  B.Scopes.push_back(scope(8));
  B.Scopes.push_back(scope(9));
  EXPECT_FALSE(same(A, B));
  B.CompareWithoutScopes = true; // Set on either side is enough.
  EXPECT_TRUE(same(A, B));
  // The fields before Scopes still count.
  B.StringSequenceColumn = 3;
  EXPECT_TRUE(A < B);
}

TEST(LineStateTest, EquivalenceAndHashesAgreeWithTheOrdering) {
  // The search's seen set asks isEquivalent within hash buckets in place of
  // two comparisons: over states that differ in every kind of field, it
  // must say "same" exactly when the ordering does, and same states must
  // hash alike (without scopes whenever one side ignores them).
  FormatToken Tokens[2];
  LineState Base;
  Base.UpcomingToken = &Tokens[0];
  Base.CurrentColumn = 10;
  Base.Scopes.push_back(scope());
  Base.Scopes.push_back(scope(8));
  std::vector<void (*)(LineState &)> Changes = {
      [](LineState &) {},
      [](LineState &S) { S.UpcomingToken = S.UpcomingToken + 1; },
      [](LineState &S) { S.CurrentColumn = 11; },
      [](LineState &S) { S.ForbidContinuation = true; },
      [](LineState &S) { S.LineStartDepth = 2; },
      [](LineState &S) { S.LowestDepthOnLine = 2; },
      [](LineState &S) { S.StringSequenceColumn = 4; },
      [](LineState &S) { S.TrailingCommentAnchor = 4; },
      [](LineState &S) { S.LineIndent = 7; }, // outside the ordering
      [](LineState &S) { S.Scopes.pop_back(); },
      [](LineState &S) { S.Scopes.push_back(scope(12)); },
      [](LineState &S) { S.Scopes[0].ScopeIndent = 2; }, // below the top
      [](LineState &S) { S.Scopes[0].VariableColumn = 3; },
      [](LineState &S) { S.Scopes.back().AnchorColumn = 9; },
      [](LineState &S) { S.Scopes.back().BlockIndent = 9; },
      [](LineState &S) { S.Scopes.back().FirstShiftColumn = 1; },
      [](LineState &S) { S.Scopes.back().TernaryColumn = 1; },
      [](LineState &S) { S.Scopes.back().SelectorColonColumn = 1; },
      [](LineState &S) { S.Scopes.back().CallStartColumn = 1; },
      [](LineState &S) { S.Scopes.back().SubscriptColumn = 1; },
      [](LineState &S) { S.Scopes.back().ChainColumn = 1; },
      [](LineState &S) { S.Scopes.back().BreakBeforeCloser = true; },
      [](LineState &S) { S.Scopes.back().OneItemPerLine = true; },
      [](LineState &S) { S.Scopes.back().BreakBeforeNextItem = true; },
      [](LineState &S) { S.Scopes.back().NoBreak = true; },
      [](LineState &S) { S.Scopes.back().LastOperatorBroken = false; },
      [](LineState &S) { S.Scopes.back().HasBroken = true; },
      [](LineState &S) { S.Scopes.back().UnbrokenChain = true; },
      [](LineState &S) { S.Scopes.back().BlockOnSameLine = true; },
      // Flags outside the ordering.
      [](LineState &S) { S.Scopes.back().NoBreakInOperand = true; },
      [](LineState &S) { S.Scopes[0].AlignSelectorColons = false; },
      [](LineState &S) { S.Scopes.back().SelectorSeen = true; },
      [](LineState &S) { S.Scopes.back().SeveralBlocks = true; },
      // Below the top, where only the hash on all scopes looks.
      [](LineState &S) { S.Scopes[0].NoBreakInOperand = true; },
      [](LineState &S) { S.Scopes[0].SelectorSeen = true; },
      [](LineState &S) { S.Scopes[0].SeveralBlocks = true; },
  };
  std::vector<LineState> States;
  for (auto Change : Changes)
    for (bool WithoutScopes : {false, true}) {
      LineState S = Base;
      Change(S);
      S.CompareWithoutScopes = WithoutScopes;
      States.push_back(S);
    }
  for (size_t I = 0; I != States.size(); ++I)
    for (size_t J = 0; J != States.size(); ++J) {
      SCOPED_TRACE("states " + std::to_string(I) + " and " + std::to_string(J));
      const LineState &A = States[I], &B = States[J];
      bool Same = same(A, B);
      EXPECT_EQ(Same, A.isEquivalent(B));
      if (!Same)
        continue;
      EXPECT_EQ(A.hashWithoutScopes(), B.hashWithoutScopes());
      if (!A.CompareWithoutScopes && !B.CompareWithoutScopes) {
        EXPECT_EQ(A.hash(), B.hash());
        EXPECT_EQ(A.hashWithAllScopes(), B.hashWithAllScopes());
      }
    }
}

//===----------------------------------------------------------------------===//
// Scope stacks
//===----------------------------------------------------------------------===//

// Every field, those outside the ordering too.
std::vector<unsigned> fields(const ParenState &S) {
  return {S.ScopeIndent,         S.AnchorColumn,      S.BlockIndent,
          S.FirstShiftColumn,    S.TernaryColumn,     S.SelectorColonColumn,
          S.CallStartColumn,     S.SubscriptColumn,   S.ChainColumn,
          S.VariableColumn,      S.BreakBeforeCloser, S.OneItemPerLine,
          S.BreakBeforeNextItem, S.NoBreak,           S.NoBreakInOperand,
          S.LastOperatorBroken,  S.HasBroken,         S.UnbrokenChain,
          S.AlignSelectorColons, S.SelectorSeen,      S.SeveralBlocks,
          S.BlockOnSameLine};
}

TEST(ScopeStackTest, CopiesShareTheOuterEntries) {
  size_t Before = ScopeStack::liveNodes();
  {
    ScopeStack A;
    for (unsigned I = 0; I != 100; ++I)
      A.push_back(scope(I));
    EXPECT_EQ(Before + 99, ScopeStack::liveNodes()); // The innermost is inline.
    ScopeStack B = A;
    B.back().NoBreak = true;
    B.push_back(scope(7));
    B.pop_back();
    EXPECT_EQ(Before + 99, ScopeStack::liveNodes());
    // Changing an entry copies it and the entries inside it, no more.
    B[96].HasBroken = true;
    EXPECT_EQ(Before + 102, ScopeStack::liveNodes());
    EXPECT_FALSE(A[96].HasBroken);
    EXPECT_FALSE(A.back().NoBreak);
    EXPECT_TRUE(B[96].HasBroken && B.back().NoBreak);
    // Outer flags are set on copies of the entries that lack them.
    A[50].BreakBeforeNextItem = true;
    ScopeStack C = A;
    C.setOuterBreakBeforeNextItem();
    for (size_t I = 0; I != 99; ++I)
      EXPECT_TRUE(C[I].BreakBeforeNextItem) << I;
    EXPECT_FALSE(C.back().BreakBeforeNextItem);
    EXPECT_FALSE(A[51].BreakBeforeNextItem || A[49].BreakBeforeNextItem);
  }
  EXPECT_EQ(Before, ScopeStack::liveNodes());
}

TEST(ScopeStackTest, BehavesLikeAVectorOfCopies) {
  // Random operations on stacks that copy one another, against vectors of
  // entries: every stack must hold what its vector holds, whatever its
  // copies did, and compare as the vectors do.
  const size_t Stacks = 5;
  std::vector<ScopeStack> S(Stacks);
  std::vector<std::vector<ParenState>> V(Stacks);
  size_t Before = ScopeStack::liveNodes();
  std::mt19937 Random(8);
  auto pick = [&](size_t N) { return size_t(Random() % N); };
  auto randomScope = [&] {
    // Few values, so that entries often agree.
    ParenState P = scope(unsigned(pick(3)));
    P.BreakBeforeNextItem = pick(2);
    P.NoBreak = pick(4) == 0;
    P.SelectorSeen = pick(2); // outside the ordering
    return P;
  };
  for (unsigned Step = 0; Step != 4000; ++Step) {
    size_t I = pick(Stacks), J = pick(Stacks);
    size_t Size = V[I].size();
    switch (pick(9)) {
    case 0:
      S[I] = S[J];
      V[I] = V[J];
      break;
    case 1: {
      ScopeStack Moved(S[J]);
      S[I] = std::move(Moved);
      V[I] = V[J];
      break;
    }
    case 2:
    case 3:
      if (Size < 12) {
        ParenState P = randomScope();
        S[I].push_back(P);
        V[I].push_back(P);
      }
      break;
    case 4:
      if (Size > 0) {
        S[I].pop_back();
        V[I].pop_back();
      }
      break;
    case 5:
      if (Size > 0) {
        size_t K = pick(Size);
        unsigned Column = unsigned(pick(3));
        S[I][K].AnchorColumn = Column;
        V[I][K].AnchorColumn = Column;
        bool Flag = pick(2);
        S[I][K].BreakBeforeNextItem = Flag;
        V[I][K].BreakBeforeNextItem = Flag;
      }
      break;
    case 6:
      if (Size > 0) {
        S[I].setOuterBreakBeforeNextItem();
        for (size_t K = 0; K + 1 < Size; ++K)
          V[I][K].BreakBeforeNextItem = true;
      }
      break;
    case 7:
      if (Size > 0) {
        S[I].setOuterNoBreak();
        for (size_t K = 0; K + 1 < Size; ++K)
          V[I][K].NoBreak = true;
      }
      break;
    case 8:
      if (pick(8) == 0) {
        S[I].clear();
        V[I].clear();
      }
      break;
    }
    for (size_t A = 0; A != Stacks; ++A) {
      ASSERT_EQ(V[A].size(), S[A].size()) << "step " << Step;
      // Read through const: the mutable accessor would give the stack its
      // own copies and hide what sharing does between the steps.
      for (size_t K = 0; K != V[A].size(); ++K)
        ASSERT_EQ(fields(V[A][K]), fields(std::as_const(S[A])[K]))
            << "step " << Step;
      // The hash kept in shared entries must be that of a stack built
      // afresh from the same entries, whatever was changed since.
      ScopeStack Fresh;
      for (const ParenState &P : V[A])
        Fresh.push_back(P);
      ASSERT_EQ(Fresh.hash(), S[A].hash()) << "step " << Step;
      for (size_t B = 0; B != Stacks; ++B) {
        bool Less = std::lexicographical_compare(V[A].begin(), V[A].end(),
                                                 V[B].begin(), V[B].end());
        bool Greater = std::lexicographical_compare(V[B].begin(), V[B].end(),
                                                    V[A].begin(), V[A].end());
        int Expected = Less ? -1 : Greater ? 1 : 0;
        ASSERT_EQ(Expected, ScopeStack::compare(S[A], S[B])) << "step " << Step;
        ASSERT_EQ(Expected == 0, ScopeStack::equivalent(S[A], S[B]))
            << "step " << Step;
      }
    }
  }
  S.clear();
  EXPECT_EQ(Before, ScopeStack::liveNodes());
}

TEST(ScopeStackTest, HashFollowsChangesToEntriesItOwns) {
  // An entry only one stack holds is changed in place; the hash it keeps
  // for itself and the entries below must not go stale, or the search's
  // seen-set misses equivalent states.
  using Change = void (*)(ScopeStack &, std::vector<ParenState> &);
  Change Changes[] = {
      [](ScopeStack &S, std::vector<ParenState> &V) {
        S[1].AnchorColumn = V[1].AnchorColumn = 9;
      },
      [](ScopeStack &S, std::vector<ParenState> &V) {
        S[S.size() - 2].HasBroken = V[V.size() - 2].HasBroken = true;
      },
      [](ScopeStack &S, std::vector<ParenState> &V) {
        S.setOuterBreakBeforeNextItem();
        for (size_t K = 0; K + 1 < V.size(); ++K)
          V[K].BreakBeforeNextItem = true;
      },
      [](ScopeStack &S, std::vector<ParenState> &V) {
        S.setOuterNoBreak();
        for (size_t K = 0; K + 1 < V.size(); ++K)
          V[K].NoBreak = true;
      },
  };
  size_t I = 0;
  for (Change C : Changes) {
    SCOPED_TRACE(I++);
    ScopeStack S;
    std::vector<ParenState> V;
    for (unsigned K = 0; K != 5; ++K) {
      S.push_back(scope(K));
      V.push_back(scope(K));
    }
    size_t Before = S.hash();
    C(S, V);
    ScopeStack Fresh;
    for (const ParenState &P : V)
      Fresh.push_back(P);
    EXPECT_EQ(Fresh.hash(), S.hash());
    EXPECT_NE(Before, S.hash());
  }
}

TEST(ScopeStackTest, StatesBreakingBelowOneChainShareItsFlaggedCopy) {
  // The search makes many states from one predecessor, and a line break
  // in each flags every enclosing scope. The flagged chain is made and
  // hashed once; a chain one entry deeper copies only that entry.
  const size_t Depth = 300, Siblings = 50;
  ScopeStack Parent;
  for (unsigned I = 0; I != Depth; ++I)
    Parent.push_back(scope(I));
  ScopeStack::takeEntriesCopied();
  ScopeStack::takeEntriesHashed();
  std::vector<ScopeStack> Broken(Siblings, Parent);
  for (ScopeStack &S : Broken) {
    S.setOuterBreakBeforeNextItem();
    S.hash();
  }
  EXPECT_EQ(Depth - 1, ScopeStack::takeEntriesCopied());
  EXPECT_EQ(Depth - 1, ScopeStack::takeEntriesHashed());
  for (size_t I = 0; I + 1 != Depth; ++I)
    ASSERT_TRUE(std::as_const(Broken.back())[I].BreakBeforeNextItem) << I;
  EXPECT_FALSE(std::as_const(Parent)[0].BreakBeforeNextItem);

  // The next token opens one more scope: only the entry it pushed is new.
  ScopeStack Child = Parent;
  Child.push_back(scope(1));
  std::vector<ScopeStack> Deeper(Siblings, Child);
  for (ScopeStack &S : Deeper) {
    S.setOuterBreakBeforeNextItem();
    S.hash();
  }
  EXPECT_EQ(1u, ScopeStack::takeEntriesCopied());
  EXPECT_EQ(1u, ScopeStack::takeEntriesHashed());
  EXPECT_TRUE(ScopeStack::equivalent(Deeper[0], Deeper[Siblings - 1]));
}

TEST(ScopeStackTest, AFlaggedCopyIsNotReusedOnceItsEntryChanges) {
  // B's line break leaves a flagged copy of the entries it shared with A.
  // When A, alone holding them now, changes one in place, that copy is
  // stale: A's own break must flag what A holds.
  using Change = void (*)(ScopeStack &, std::vector<ParenState> &);
  Change Changes[] = {
      [](ScopeStack &S, std::vector<ParenState> &V) {
        S[1].AnchorColumn = V[1].AnchorColumn = 9;
      },
      [](ScopeStack &S, std::vector<ParenState> &V) {
        S.setOuterNoBreak();
        for (size_t K = 0; K + 1 < V.size(); ++K)
          V[K].NoBreak = true;
      },
      [](ScopeStack &S, std::vector<ParenState> &V) {
        S.pop_back();
        V.pop_back();
        S.push_back(scope(7));
        V.push_back(scope(7));
        S.pop_back();
        V.pop_back();
      },
  };
  size_t I = 0;
  size_t Live = ScopeStack::liveNodes();
  for (Change C : Changes) {
    SCOPED_TRACE(I++);
    {
      ScopeStack A;
      std::vector<ParenState> V;
      for (unsigned K = 0; K != 6; ++K) {
        A.push_back(scope(K));
        V.push_back(scope(K));
      }
      {
        ScopeStack B = A;
        B.setOuterBreakBeforeNextItem();
      }
      C(A, V);
      A.setOuterBreakBeforeNextItem();
      for (size_t K = 0; K + 1 < V.size(); ++K)
        V[K].BreakBeforeNextItem = true;
      ASSERT_EQ(V.size(), A.size());
      for (size_t K = 0; K != V.size(); ++K)
        EXPECT_EQ(fields(V[K]), fields(A[K])) << K;
    }
    EXPECT_EQ(Live, ScopeStack::liveNodes());
  }
}

//===----------------------------------------------------------------------===//
// Hand-annotated lines
//===----------------------------------------------------------------------===//

// Builds one line over a real source buffer: each token is found in Code
// after the previous one, so its whitespace range, newline count and spaces
// are those of the text. The annotator's results (types, depths, break
// permissions) are set by each test directly.
class IndenterTest : public ::testing::Test {
protected:
  IndenterTest() : Idents(LangOpts), Keywords(Idents) {
    Style = getOVRAStyle();
    Style.ColumnLimit = 40;
  }

  void setCode(std::string Text) {
    // The line's destructor walks its tokens: drop it before them.
    Indenter.reset();
    Whitespace.reset();
    Line.reset();
    Tokens.clear();
    Code = std::move(Text);
    Env = Environment::CreateVirtualEnvironment(Code, "test.cpp", {});
    Pos = 0;
  }

  FormatToken &add(tok::TokenKind Kind, ovra::StringRef Text,
                   TokenType Type = TokenType::Unknown) {
    size_t Start = Code.find(Text.str(), Pos);
    EXPECT_NE(std::string::npos, Start) << Text.str();
    SourceManager &SM = Env->getSourceManager();
    SourceLocation FileStart = SM.getLocForStartOfFile(Env->getFileID());
    Tokens.emplace_back();
    FormatToken &Tok = Tokens.back();
    Tok.RawToken.startToken();
    Tok.RawToken.setKind(Kind);
    Tok.RawToken.setLocation(FileStart.getLocWithOffset(int(Start)));
    if (Kind == tok::identifier || tok::getKeywordSpelling(Kind))
      Tok.RawToken.setIdentifierInfo(&Idents.get(Text));
    Tok.Text = ovra::StringRef(Code.data() + Start, Text.size());
    ovra::StringRef Gap(Code.data() + Pos, Start - Pos);
    Tok.setWhitespaceBefore(SourceRange(FileStart.getLocWithOffset(int(Pos)),
                                        Tok.RawToken.getLocation()));
    Tok.setNewlineCountBefore(unsigned(Gap.count('\n')));
    Tok.HasUnescapedNewlineBefore = Tok.newlineCountBefore() > 0;
    size_t LastNewline = Gap.rfind('\n');
    Tok.setLastNewlinePos(
        LastNewline == ovra::StringRef::npos ? 0 : unsigned(LastNewline + 1));
    Tok.setSpacesBefore(Gap.empty() ? 0 : 1);
    Tok.setFirstLineWidth(unsigned(Text.size()));
    Tok.SyntacticType = Type;
    Tok.BreakBeforeAllowed = Tokens.size() > 1;
    Tok.FirstInFile = Start == 0;
    Pos = Start + Text.size();
    return Tok;
  }

  // Links the tokens into a line and computes their line lengths.
  void finish(LineKind Kind = LineKind::Other) {
    Indenter.reset();
    Whitespace.reset();
    Line.reset();
    UnwrappedLine Unwrapped;
    for (FormatToken &Tok : Tokens)
      Unwrapped.Tokens.push_back(UnwrappedLineNode(&Tok));
    Line = std::make_unique<AnnotatedLine>(Unwrapped);
    Line->Kind = Kind;
    unsigned Length = 0;
    for (FormatToken &Tok : Tokens) {
      if (&Tok != &Tokens.front())
        Length += Tok.spacesBefore();
      Length += Tok.firstLineWidth();
      Tok.setLengthFromLineStart(Length);
    }
    Whitespace = std::make_unique<WhitespaceManager>(Env->getSourceManager(),
                                                     Style, false);
    Indenter = std::make_unique<ContinuationIndenter>(
        Style, Keywords, Env->getSourceManager(), *Whitespace,
        encoding::Encoding::UTF8, false);
  }

  // The state with every token before Upcoming placed on the current line.
  LineState stateBefore(const FormatToken &Upcoming, unsigned Indent = 0) {
    LineState State = Indenter->getInitialState(Indent, 0, Line.get(), true);
    while (State.UpcomingToken != &Upcoming)
      Indenter->addTokenToState(State, false, true);
    return State;
  }

  std::string apply() {
    auto Result =
        tooling::applyAllReplacements(Code, Whitespace->generateReplacements());
    EXPECT_TRUE(bool(Result));
    return Result ? *Result : std::string();
  }

  FormatStyle Style;
  LangOptions LangOpts;
  IdentifierTable Idents;
  AdditionalKeywords Keywords;
  std::string Code;
  size_t Pos = 0;
  std::unique_ptr<Environment> Env;
  std::deque<FormatToken> Tokens;
  std::unique_ptr<AnnotatedLine> Line;
  std::unique_ptr<WhitespaceManager> Whitespace;
  std::unique_ptr<ContinuationIndenter> Indenter;
};

TEST_F(IndenterTest, InitialState) {
  // The first start column counts only when the token starts the text's
  // first line (no newline before it).
  setCode("a");
  add(tok::identifier, "a");
  finish();
  LineState State = Indenter->getInitialState(2, 7, Line.get(), true);
  EXPECT_EQ(8u, State.CurrentColumn);
  EXPECT_EQ(2u, State.LineIndent);
  EXPECT_EQ(nullptr, State.UpcomingToken);
  ASSERT_EQ(1u, State.Scopes.size());
  EXPECT_EQ(2u, State.Scopes[0].ScopeIndent);
  EXPECT_FALSE(State.Scopes[0].OneItemPerLine);

  Tokens.front().setNewlineCountBefore(1);
  State = Indenter->getInitialState(2, 7, Line.get(), true);
  EXPECT_EQ(3u, State.CurrentColumn);
}

TEST_F(IndenterTest, InitialStateOfDirectivesAndTextProtos) {
  setCode("#define X");
  add(tok::hash, "#");
  add(tok::identifier, "define").setSpacesBefore(0);
  add(tok::identifier, "X");
  Style.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
  finish(LineKind::PPDirective);
  // The hash stays in column 0, the directive is indented after it.
  LineState State = Indenter->getInitialState(4, 0, Line.get(), true);
  EXPECT_EQ(1u, State.CurrentColumn);
  Indenter->addTokenToState(State, false, true);
  EXPECT_EQ(4u + 7u, State.CurrentColumn);

  Style.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::None;
  Style.Language = FormatStyle::LanguageKind::TextProto;
  finish(LineKind::PPDirective);
  State = Indenter->getInitialState(4, 0, Line.get(), true);
  EXPECT_EQ(5u, State.CurrentColumn);
  EXPECT_TRUE(State.Scopes[0].OneItemPerLine);
  EXPECT_TRUE(State.Scopes[0].BreakBeforeNextItem);
}

TEST_F(IndenterTest, NoBreakBeforeAFunctionNameAfterAShortReturnType) {
  for (const char *ReturnType : {"void", "char", "unsigned"}) {
    setCode(std::string(ReturnType) + " f");
    add(tok::identifier, ReturnType);
    FormatToken &Name =
        add(tok::identifier, "f", TokenType::FunctionDeclarationName);
    finish();
    LineState State = stateBefore(Name);
    bool Short = State.CurrentColumn <= 5;
    EXPECT_EQ(!Short, Indenter->canBreak(State)) << ReturnType;
    Style.AlwaysBreakAfterReturnType =
        FormatStyle::ReturnTypeBreakingStyle::All;
    finish();
    EXPECT_TRUE(Indenter->canBreak(stateBefore(Name))) << ReturnType;
    Style.AlwaysBreakAfterReturnType =
        FormatStyle::ReturnTypeBreakingStyle::None;
  }
}

TEST_F(IndenterTest, AnnotationCallsLeadTheirLineOnChainsOfEveryLength) {
  // Chains past the plain walk's length keep the answers of the links they
  // walked: every link, asked in any order, answers as the plain walk does,
  // and a new layout forgets them when the links have changed.
  for (unsigned Links : {2u, 31u, 32u, 33u, 40u, 70u}) {
    for (bool AfterType : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << Links << " links, after a type: " << AfterType);
      std::string Text = AfterType ? "int" : "";
      for (unsigned I = 0; I != Links; ++I)
        Text += " X(a) FOOBAR";
      setCode(Text);
      if (AfterType)
        add(tok::kw_int, "int");
      std::vector<FormatToken *> RParens;
      for (unsigned I = 0; I != Links; ++I) {
        add(tok::identifier, "X");
        FormatToken &LParen = add(tok::l_paren, "(");
        add(tok::identifier, "a");
        FormatToken &RParen =
            add(tok::r_paren, ")", TokenType::FunctionAnnotationRParen);
        LParen.MatchingBracket = &RParen;
        RParen.MatchingBracket = &LParen;
        RParens.push_back(&RParen);
        add(tok::identifier, "FOOBAR");
      }
      finish();
      Indenter->getInitialState(0, 0, Line.get(), true);
      // The last link first: later ones find the earlier links' answers.
      for (unsigned I = Links; I-- != 0;)
        EXPECT_EQ(!AfterType, Indenter->annotationsLeadLine(*RParens[I])) << I;
      // A call in the middle that no longer counts cuts the chain there.
      const unsigned Cut = Links / 2;
      RParens[Cut]->SyntacticType = TokenType::Unknown;
      Indenter->getInitialState(0, 0, Line.get(), true);
      for (unsigned I = 0; I != Links; ++I)
        EXPECT_EQ(I < Cut && !AfterType,
                  I != Cut && Indenter->annotationsLeadLine(*RParens[I]))
            << I;
    }
  }
}

TEST_F(IndenterTest, CanBreakRespectsPermissionsAndNoBreak) {
  setCode("f(a, b)");
  FormatToken &F = add(tok::identifier, "f");
  FormatToken &LParen = add(tok::l_paren, "(");
  FormatToken &A = add(tok::identifier, "a");
  FormatToken &Comma = add(tok::comma, ",");
  FormatToken &B = add(tok::identifier, "b");
  FormatToken &RParen = add(tok::r_paren, ")");
  (void)F;
  LParen.setSpacesBefore(0);
  A.setSpacesBefore(0);
  Comma.setSpacesBefore(0);
  RParen.setSpacesBefore(0);
  LParen.MatchingBracket = &RParen;
  RParen.MatchingBracket = &LParen;
  for (FormatToken *Tok : {&A, &Comma, &B})
    Tok->setNestingDepth(1);
  Comma.BreakBeforeAllowed = false;
  finish();
  EXPECT_FALSE(Indenter->canBreak(stateBefore(Comma)));
  LineState State = stateBefore(B);
  EXPECT_TRUE(Indenter->canBreak(State));
  State.Scopes.back().NoBreak = true;
  EXPECT_FALSE(Indenter->canBreak(State));
  // An operand in progress forbids breaks, except before a comma.
  State.Scopes.back().NoBreak = false;
  State.Scopes.back().NoBreakInOperand = true;
  EXPECT_FALSE(Indenter->canBreak(State));
}

TEST_F(IndenterTest, BlockBraceForcesABreakUnlessClosedOrCommented) {
  // A lambda body opened on the line: what follows `{` starts a new line
  // when that moves it left, except a `}` or a comment.
  struct Case {
    tok::TokenKind Kind;
    const char *Text;
    bool Must;
  } Cases[] = {{tok::identifier, "x", true},
               {tok::r_brace, "}", false},
               {tok::comment, "// c", false}};
  for (const Case &C : Cases) {
    setCode(std::string("aaaaaaaa = [] { ") + C.Text);
    add(tok::identifier, "aaaaaaaa");
    add(tok::equal, "=");
    add(tok::l_square, "[", TokenType::LambdaLSquare);
    add(tok::r_square, "]").setSpacesBefore(0);
    FormatToken &Brace = add(tok::l_brace, "{");
    Brace.Brace = BraceKind::Block;
    FormatToken &Next = add(C.Kind, C.Text);
    finish();
    LineState State = stateBefore(Next);
    ASSERT_GT(State.CurrentColumn, Indenter->getNewLineColumn(State));
    EXPECT_EQ(C.Must, Indenter->mustBreak(State)) << C.Text;
  }
}

TEST_F(IndenterTest, StreamBreaksAfterEndlAndNewlineLiterals) {
  struct Case {
    tok::TokenKind Kind;
    const char *Text;
    bool Must;
  } Cases[] = {{tok::identifier, "endl", true},
               {tok::string_literal, "\"a\\n\"", true},
               {tok::char_constant, "'\\n'", true},
               {tok::string_literal, "\"a\"", false},
               {tok::identifier, "x", false}};
  for (const Case &C : Cases) {
    setCode(std::string("s << ") + C.Text + " << y");
    add(tok::identifier, "s");
    FormatToken &First = add(tok::lessless, "<<", TokenType::BinaryOperator);
    add(C.Kind, C.Text);
    FormatToken &Second = add(tok::lessless, "<<", TokenType::BinaryOperator);
    add(tok::identifier, "y");
    First.setNextOperatorToken(&Second);
    Second.setOperatorPos(1);
    finish();
    LineState State = stateBefore(Second);
    ASSERT_GT(State.CurrentColumn, Indenter->getNewLineColumn(State));
    EXPECT_EQ(C.Must, Indenter->mustBreak(State)) << C.Text;
  }
}

TEST_F(IndenterTest, NoLateRuleForcesABreakThatDoesNotMoveLeft) {
  // `x << endl << y` at indent 10, with the scope anchored far right: the
  // new-line column is not left of the current one, so the endl rule (and
  // every rule after the column check) stays silent.
  setCode("endl << y");
  add(tok::identifier, "endl");
  FormatToken &Shift = add(tok::lessless, "<<", TokenType::BinaryOperator);
  add(tok::identifier, "y");
  finish();
  LineState State = stateBefore(Shift);
  State.Scopes.back().ScopeIndent = 30;
  ASSERT_LE(State.CurrentColumn, Indenter->getNewLineColumn(State));
  EXPECT_FALSE(Indenter->mustBreak(State));
  // A required break is still required.
  Shift.BreakBeforeRequired = true;
  EXPECT_TRUE(Indenter->mustBreak(State));
}

TEST_F(IndenterTest, LateRulesNeedTheBreakToMoveStrictlyLeft) {
  // The same `endl << y`, with the new-line column on either side of the
  // current one: a break that leaves the `<<` where it is is not forced.
  setCode("endl << y");
  add(tok::identifier, "endl");
  FormatToken &Shift = add(tok::lessless, "<<", TokenType::BinaryOperator);
  add(tok::identifier, "y");
  finish();
  LineState State = stateBefore(Shift, /*Indent=*/10);
  unsigned Column = State.CurrentColumn;
  State.Scopes.back().ScopeIndent = Column;
  ASSERT_EQ(Column, Indenter->getNewLineColumn(State));
  EXPECT_FALSE(Indenter->mustBreak(State));
  State.Scopes.back().ScopeIndent = Column - 1;
  ASSERT_EQ(Column - 1, Indenter->getNewLineColumn(State));
  EXPECT_TRUE(Indenter->mustBreak(State));
}

TEST_F(IndenterTest, MemberAccessThatDoesNotFitMustBreak) {
  // "aaaa…a.bbbb…b()" where the chain up to the next `.` overflows.
  std::string Receiver(20, 'a'), Member(25, 'b');
  setCode(Receiver + "." + Member + "().c()");
  add(tok::identifier, Receiver);
  FormatToken &Dot = add(tok::period, ".");
  add(tok::identifier, Member);
  add(tok::l_paren, "(");
  add(tok::r_paren, ")");
  FormatToken &Dot2 = add(tok::period, ".");
  for (FormatToken &Tok : Tokens)
    if (&Tok != &Tokens.front())
      Tok.setSpacesBefore(0);
  Dot.setNextOperatorToken(&Dot2);
  finish();
  LineState State = stateBefore(Dot);
  // 20 + (49 - 21) > 40, and breaking moves the `.` left (to 4).
  EXPECT_EQ(4u, Indenter->getNewLineColumn(State));
  EXPECT_TRUE(Indenter->mustBreak(State));
  Style.ColumnLimit = 60;
  finish();
  EXPECT_FALSE(Indenter->mustBreak(stateBefore(Dot)));
  // Lengths the annotator stopped at the cap (wide tabs before the chain)
  // hide how long the chain is: it counts as past the limit, not as the few
  // columns between the capped lengths.
  for (FormatToken &Tok : Tokens)
    Tok.setLengthFromLineStart(
        std::min(encoding::MaxLineColumn - 30 + Tok.lengthFromLineStart(),
                 encoding::MaxLineColumn));
  EXPECT_TRUE(Indenter->mustBreak(stateBefore(Dot)));
}

TEST_F(IndenterTest, PlacedColumnsStopAtTheCap) {
  // Three hundred tokens of 2^24 columns (a tab at the widest stops each)
  // on one line: the column ran past 2^32 and wrapped to a few columns.
  std::string Text;
  for (unsigned I = 0; I != 300; ++I)
    Text += "a ";
  setCode(Text);
  for (unsigned I = 0; I != 300; ++I)
    add(tok::identifier, "a").setFirstLineWidth(1u << 24);
  finish();
  LineState State = Indenter->getInitialState(0, 0, Line.get(), true);
  unsigned Column = State.CurrentColumn;
  while (State.UpcomingToken) {
    Indenter->addTokenToState(State, false, true);
    ASSERT_GE(State.CurrentColumn, Column);
    Column = State.CurrentColumn;
  }
  EXPECT_EQ(encoding::MaxLineColumn, State.CurrentColumn);
}

TEST_F(IndenterTest, BreaksForcedWithoutTheScopeFlags) {
  // Rules that force a break while the scope asks for none (no
  // BreakBeforeNextItem, no BreakBeforeCloser) and continuation is allowed:
  // each row builds its line and returns the token to ask about.
  struct Case {
    const char *Name;
    std::function<const FormatToken &()> Build;
  };
  const std::string Far(24, 'a');
  auto memberAccess = [&](tok::TokenKind Kind, const char *Text) {
    return [&, Kind, Text]() -> const FormatToken & {
      // The chain up to the next access overflows the limit of 40.
      setCode(Far + Text + "bbbbbbbbbbbbbbbbbbbb()." + "c");
      add(tok::identifier, Far);
      FormatToken &Access = add(Kind, Text);
      add(tok::identifier, "bbbbbbbbbbbbbbbbbbbb");
      add(tok::l_paren, "(");
      add(tok::r_paren, ")");
      FormatToken &Next = add(tok::period, ".");
      add(tok::identifier, "c");
      for (FormatToken &Tok : Tokens)
        Tok.setSpacesBefore(0);
      Access.setNextOperatorToken(&Next);
      return Access;
    };
  };
  const Case Cases[] = {
      {"->", memberAccess(tok::arrow, "->")},
      {"->*", memberAccess(tok::arrowstar, "->*")},
      {"string literal",
       [&]() -> const FormatToken & {
         Style.AlwaysBreakBeforeMultilineStrings = true;
         setCode("aaaaaaaa = \"x\" \"y\"");
         add(tok::identifier, "aaaaaaaa");
         add(tok::equal, "=", TokenType::BinaryOperator);
         FormatToken &String = add(tok::string_literal, "\"x\"");
         add(tok::string_literal, "\"y\"");
         return String;
       }},
      {"asm colon",
       [&]() -> const FormatToken & {
         setCode("a : b");
         add(tok::identifier, "a");
         FormatToken &Colon = add(tok::colon, ":", TokenType::InlineASMColon);
         add(tok::identifier, "b");
         return Colon;
       }},
      {"selector part of a method",
       [&]() -> const FormatToken & {
         setCode("- aaaaaaaa b");
         add(tok::minus, "-", TokenType::ObjCMethodSpecifier);
         add(tok::identifier, "aaaaaaaa");
         return add(tok::identifier, "b", TokenType::ObjCMethodExpr);
       }},
      {"proto message opener",
       [&]() -> const FormatToken & {
         Style.Language = FormatStyle::LanguageKind::Proto;
         setCode("option aaaaaaaaaaaaa = <bbbbbbbbbbbbbbbbbbbb: 1>");
         add(tok::identifier, "option");
         add(tok::identifier, "aaaaaaaaaaaaa");
         add(tok::equal, "=");
         FormatToken &Open = add(tok::less, "<");
         FormatToken &Field = add(tok::identifier, "bbbbbbbbbbbbbbbbbbbb");
         add(tok::colon, ":").setSpacesBefore(0);
         add(tok::numeric_constant, "1");
         FormatToken &Close = add(tok::greater, ">");
         Field.setSpacesBefore(0);
         Close.setSpacesBefore(0);
         Open.MatchingBracket = &Close;
         Close.MatchingBracket = &Open;
         return Field;
       }},
      {"array initializer",
       [&]() -> const FormatToken & {
         setCode("aaaaaaaaaaaaaaaa = [bbbbbbbbbbbbbb, cccccccccccccc]");
         add(tok::identifier, "aaaaaaaaaaaaaaaa");
         add(tok::equal, "=");
         FormatToken &Open =
             add(tok::l_square, "[", TokenType::ArrayInitializerLSquare);
         FormatToken &First = add(tok::identifier, "bbbbbbbbbbbbbb");
         add(tok::comma, ",").setSpacesBefore(0);
         add(tok::identifier, "cccccccccccccc");
         FormatToken &Close = add(tok::r_square, "]");
         First.setSpacesBefore(0);
         Close.setSpacesBefore(0);
         Open.setArgumentCount(2);
         Open.MatchingBracket = &Close;
         Close.MatchingBracket = &Open;
         return First;
       }},
      {"function annotation",
       [&]() -> const FormatToken & {
         setCode("aaaaaaaa ATTR(x) int");
         add(tok::identifier, "aaaaaaaa");
         add(tok::identifier, "ATTR");
         add(tok::l_paren, "(").setSpacesBefore(0);
         add(tok::identifier, "x").setSpacesBefore(0);
         add(tok::r_paren, ")", TokenType::FunctionAnnotationRParen)
             .setSpacesBefore(0);
         return add(tok::kw_int, "int");
       }},
      {"Java annotation",
       [&]() -> const FormatToken & {
         setCode("@Overridden public");
         add(tok::at, "@");
         add(tok::identifier, "Overridden", TokenType::LeadingJavaAnnotation)
             .setSpacesBefore(0);
         return add(tok::kw_public, "public");
       }},
      {"block comment over lines",
       [&]() -> const FormatToken & {
         setCode("aaaaaaaa /* x\n y */ b");
         add(tok::identifier, "aaaaaaaa");
         FormatToken &Comment =
             add(tok::comment, "/* x\n y */", TokenType::BlockComment);
         Comment.SpansLines = true;
         Comment.setFirstLineWidth(4);
         return add(tok::identifier, "b");
       }},
      {"template declaration",
       [&]() -> const FormatToken & {
         setCode("template <typename T> void");
         add(tok::kw_template, "template");
         FormatToken &Open = add(tok::less, "<", TokenType::TemplateOpener);
         add(tok::kw_typename, "typename").setSpacesBefore(0);
         add(tok::identifier, "T");
         FormatToken &Close = add(tok::greater, ">", TokenType::TemplateCloser);
         Close.setSpacesBefore(0);
         Close.EndsTemplateDeclaration = true;
         Open.MatchingBracket = &Close;
         Close.MatchingBracket = &Open;
         return add(tok::kw_void, "void");
       }},
  };
  const FormatStyle Base = Style;
  for (const Case &C : Cases) {
    Style = Base;
    const FormatToken &Tok = C.Build();
    finish();
    LineState State = stateBefore(Tok);
    const ParenState &Scope = State.Scopes.back();
    ASSERT_FALSE(Scope.BreakBeforeNextItem || Scope.BreakBeforeCloser ||
                 State.ForbidContinuation)
        << C.Name;
    EXPECT_TRUE(Indenter->mustBreak(State)) << C.Name;
  }
}

TEST_F(IndenterTest, NewLineColumns) {
  // f(aaa,
  //   bbb) -- arguments align after the parenthesis.
  setCode("f(aaa, bbb);");
  add(tok::identifier, "f");
  FormatToken &LParen = add(tok::l_paren, "(");
  FormatToken &A = add(tok::identifier, "aaa");
  FormatToken &Comma = add(tok::comma, ",");
  FormatToken &B = add(tok::identifier, "bbb");
  FormatToken &RParen = add(tok::r_paren, ")");
  FormatToken &Semi = add(tok::semi, ";");
  LParen.setSpacesBefore(0);
  A.setSpacesBefore(0);
  Comma.setSpacesBefore(0);
  RParen.setSpacesBefore(0);
  Semi.setSpacesBefore(0);
  LParen.MatchingBracket = &RParen;
  RParen.MatchingBracket = &LParen;
  for (FormatToken *Tok : {&A, &Comma, &B})
    Tok->setNestingDepth(1);
  A.addFakeLParen(prec::Comma);
  B.setFakeRParens(1);
  finish();
  EXPECT_EQ(4u, Indenter->getNewLineColumn(stateBefore(B, 2)));
  // `)` before `;` goes back to the enclosing anchor.
  EXPECT_EQ(2u, Indenter->getNewLineColumn(stateBefore(RParen, 2)));
  // `(` itself: a continuation of the statement.
  EXPECT_EQ(6u, Indenter->getNewLineColumn(stateBefore(LParen, 2)));
}

TEST_F(IndenterTest, NewLineColumnsOfInitializersAndShifts) {
  setCode("A() : a(1) {}");
  add(tok::identifier, "A");
  add(tok::l_paren, "(").setSpacesBefore(0);
  add(tok::r_paren, ")").setSpacesBefore(0);
  FormatToken &Colon = add(tok::colon, ":", TokenType::CtorInitializerColon);
  finish();
  EXPECT_EQ(6u, Indenter->getNewLineColumn(stateBefore(Colon, 2)));

  // Later `<<` align with the first one of the scope.
  setCode("out << aaa << bbb;");
  add(tok::identifier, "out");
  add(tok::lessless, "<<", TokenType::BinaryOperator);
  add(tok::identifier, "aaa");
  FormatToken &Second = add(tok::lessless, "<<", TokenType::BinaryOperator);
  finish();
  EXPECT_EQ(6u, Indenter->getNewLineColumn(stateBefore(Second, 2)));
}

TEST_F(IndenterTest, ConstructorInitializerColonBreaks) {
  using BCI = FormatStyle::ConstructorInitializerBreakingStyle;
  using SFS = FormatStyle::ShortFunctionStyle;
  // Where the initializer list must break when "Foo() : aaaaaaaaaa(1) {}"
  // (24 columns) does not fit: before the colon, or after it.
  struct Case {
    BCI Breaking;
    unsigned Limit;
    SFS ShortFunctions;
    bool BeforeColon, AfterColon;
  } Cases[] = {
      {BCI::BeforeColon, 20, SFS::None, true, false},
      {BCI::BeforeComma, 20, SFS::None, true, false},
      {BCI::AfterColon, 20, SFS::None, false, true},
      {BCI::BeforeColon, 30, SFS::None, false, false},
      {BCI::AfterColon, 30, SFS::None, false, false},
      // Without a limit nothing fits, except that short functions kept on
      // one line keep their initializers too.
      {BCI::BeforeColon, 0, SFS::None, true, false},
      {BCI::BeforeColon, 0, SFS::All, false, false},
      {BCI::BeforeComma, 0, SFS::All, true, false},
  };
  for (const Case &C : Cases) {
    setCode("Foo() : aaaaaaaaaa(1) {}");
    add(tok::identifier, "Foo");
    add(tok::l_paren, "(").setSpacesBefore(0);
    add(tok::r_paren, ")").setSpacesBefore(0);
    FormatToken &Colon = add(tok::colon, ":", TokenType::CtorInitializerColon);
    FormatToken &Member = add(tok::identifier, "aaaaaaaaaa");
    add(tok::l_paren, "(").setSpacesBefore(0);
    add(tok::numeric_constant, "1").setSpacesBefore(0);
    add(tok::r_paren, ")").setSpacesBefore(0);
    add(tok::l_brace, "{");
    add(tok::r_brace, "}").setSpacesBefore(0);
    Style.BreakConstructorInitializers = C.Breaking;
    Style.ColumnLimit = C.Limit;
    Style.AllowShortFunctionsOnASingleLine = C.ShortFunctions;
    finish();
    std::string Row = std::to_string(int(C.Breaking)) + "/" +
                      std::to_string(C.Limit) + "/" +
                      std::to_string(int(C.ShortFunctions));
    EXPECT_EQ(C.BeforeColon, Indenter->mustBreak(stateBefore(Colon))) << Row;
    EXPECT_EQ(C.AfterColon, Indenter->mustBreak(stateBefore(Member))) << Row;
  }
}

TEST_F(IndenterTest, BreakPenalties) {
  // g(aa, bb, cc): the first break in the scope costs 15 more.
  setCode("g(aa, bb, cc)");
  add(tok::identifier, "g");
  FormatToken &LParen = add(tok::l_paren, "(");
  FormatToken &A = add(tok::identifier, "aa");
  add(tok::comma, ",").setSpacesBefore(0);
  FormatToken &B = add(tok::identifier, "bb");
  add(tok::comma, ",").setSpacesBefore(0);
  FormatToken &C = add(tok::identifier, "cc");
  FormatToken &RParen = add(tok::r_paren, ")");
  LParen.setSpacesBefore(0);
  A.setSpacesBefore(0);
  RParen.setSpacesBefore(0);
  LParen.MatchingBracket = &RParen;
  RParen.MatchingBracket = &LParen;
  B.setBreakPenalty(7);
  C.setBreakPenalty(3);
  finish();
  LineState State = stateBefore(B);
  EXPECT_EQ(15u + 7u, Indenter->addTokenToState(State, true, true));
  // Aligned after the parenthesis.
  EXPECT_EQ(2u + 2u, State.CurrentColumn);
  Indenter->addTokenToState(State, false, true);
  EXPECT_EQ(3u, Indenter->addTokenToState(State, true, true));
}

TEST_F(IndenterTest, FirstLessLessBreakCostsExtraNearTheLineStart) {
  // Up to a third of the limit (integer division: 13 for 40).
  for (unsigned Column : {13u, 14u}) {
    std::string Name(Column, 'x');
    setCode(Name + " << a");
    add(tok::identifier, Name);
    FormatToken &Shift = add(tok::lessless, "<<", TokenType::BinaryOperator);
    add(tok::identifier, "a");
    Style.PenaltyBreakFirstLessLess = 120;
    finish();
    LineState State = stateBefore(Shift);
    ASSERT_EQ(Column, State.CurrentColumn);
    unsigned Penalty = Indenter->addTokenToState(State, true, true);
    EXPECT_EQ(Column <= 13 ? 15u + 120u : 15u, Penalty) << Column;
  }
}

TEST_F(IndenterTest, NewlineCountIsCapped) {
  // Five newlines before a token placed on a new line: at most
  // MaxEmptyLinesToKeep + 1 are kept, and at least one is written.
  setCode("a =\n\n\n\n\nb;");
  add(tok::identifier, "a");
  add(tok::equal, "=");
  FormatToken &B = add(tok::identifier, "b");
  add(tok::semi, ";").setSpacesBefore(0);
  Style.MaxEmptyLinesToKeep = 1;
  finish();
  LineState State = Indenter->getInitialState(0, 0, Line.get(), false);
  Indenter->addTokenToState(State, false, false);
  ASSERT_EQ(&B, State.UpcomingToken);
  Indenter->addTokenToState(State, true, false);
  Indenter->addTokenToState(State, false, false);
  EXPECT_EQ(nullptr, State.UpcomingToken);
  EXPECT_EQ("a =\n\n    b;", apply());
  EXPECT_EQ(LayoutDecision::Break, B.BreakDecision);
}

// A trailing line comment is measured as it will be written: a bare
// prefix followed by a letter or digit gains a blank, any other start keeps
// its width (the common "// " case is answered without measuring).
TEST_F(IndenterTest, LaidOutCommentWidthCountsTheBlankABarePrefixGains) {
  struct Row {
    const char *Comment;
    unsigned Width;
  } Rows[] = {
      {"// a", 4}, {"//  a", 5}, {"// ", 3},   {"//", 2},     {"//a", 4},
      {"//7", 4},  {"///a", 5},  {"//!a", 5},  {"///<a", 6},  {"//!<a", 6},
      {"//-a", 4}, {"/// a", 5}, {"//\ta", 4}, {"///< a", 6},
  };
  for (const Row &R : Rows) {
    std::string Comment = R.Comment;
    setCode("x; " + Comment);
    add(tok::identifier, "x");
    add(tok::semi, ";").setSpacesBefore(0);
    FormatToken &C = add(tok::comment, Comment, TokenType::LineComment);
    finish();
    EXPECT_EQ(R.Width, Indenter->getLaidOutCommentWidth(C, C, *Line))
        << R.Comment;
    EXPECT_EQ(3 + R.Width, Indenter->getLaidOutLineLength(*Line)) << R.Comment;
  }
}

TEST_F(IndenterTest, DryRunsRecordNothing) {
  setCode("a =\nb;");
  add(tok::identifier, "a");
  add(tok::equal, "=");
  FormatToken &B = add(tok::identifier, "b");
  add(tok::semi, ";").setSpacesBefore(0);
  finish();
  LineState State = Indenter->getInitialState(0, 0, Line.get(), true);
  while (State.UpcomingToken)
    Indenter->addTokenToState(State, false, true);
  EXPECT_EQ(LayoutDecision::Undecided, B.BreakDecision);
  EXPECT_TRUE(Whitespace->generateReplacements().empty());
}

TEST_F(IndenterTest, ShiftOnANewLineAnchorsItsOperands) {
  setCode("s << a << b");
  add(tok::identifier, "s");
  FormatToken &First = add(tok::lessless, "<<", TokenType::BinaryOperator);
  add(tok::identifier, "a");
  FormatToken &Second = add(tok::lessless, "<<", TokenType::BinaryOperator);
  add(tok::identifier, "b");
  First.setNextOperatorToken(&Second);
  finish();
  LineState State = stateBefore(First, 2);
  Indenter->addTokenToState(State, true, true);
  EXPECT_EQ(6u + 2u, State.CurrentColumn);
  EXPECT_EQ(6u + 3u, State.Scopes.back().AnchorColumn);
}

TEST_F(IndenterTest, PlacedOperatorsSetTheColumnsOfTheirScope) {
  // Each row places the middle token of `a OP b` (OP at column 2, b at 4)
  // on the current line and reads the scope entry it should have set.
  struct Case {
    const char *Name;
    tok::TokenKind Kind;
    const char *Text;
    TokenType Type;
    bool BreakBeforeTernary;
    bool PlaceLast; // Read after `b` is placed too.
    unsigned (*Read)(const ParenState &);
    unsigned Expected;
  };
  const Case Cases[] = {
      {"? breaking before", tok::question, "?", TokenType::ConditionalExpr,
       true, false, [](const ParenState &S) { return S.TernaryColumn; }, 2},
      {"? breaking after", tok::question, "?", TokenType::ConditionalExpr,
       false, true, [](const ParenState &S) { return S.TernaryColumn; }, 4},
      {"<<", tok::lessless, "<<", TokenType::BinaryOperator, true, false,
       [](const ParenState &S) { return S.FirstShiftColumn; }, 2},
      {"lambda arrow", tok::arrow, "->", TokenType::LambdaArrow, true, false,
       [](const ParenState &S) { return S.AnchorColumn; }, 2},
      {"comma", tok::comma, ",", TokenType::Unknown, true, false,
       [](const ParenState &S) { return unsigned(S.NoBreakInOperand); }, 0},
      {"member access", tok::period, ".", TokenType::Unknown, true, false,
       [](const ParenState &S) { return S.CallStartColumn; }, 2},
      // Kinds that count without their usual type.
      {"untyped ?", tok::question, "?", TokenType::Unknown, true, false,
       [](const ParenState &S) { return S.TernaryColumn; }, 2},
      {"untyped <<", tok::lessless, "<<", TokenType::Unknown, true, false,
       [](const ParenState &S) { return S.FirstShiftColumn; }, 2},
      {"->", tok::arrow, "->", TokenType::Unknown, true, false,
       [](const ParenState &S) { return S.CallStartColumn; }, 2},
      {"->*", tok::arrowstar, "->*", TokenType::Unknown, true, false,
       [](const ParenState &S) { return S.CallStartColumn; }, 2},
      // Types that count whatever the kind.
      {"binary operator", tok::plus, "+", TokenType::BinaryOperator, true,
       false, [](const ParenState &S) { return unsigned(S.NoBreakInOperand); },
       0},
      {"inheritance colon", tok::colon, ":", TokenType::InheritanceColon, true,
       false, [](const ParenState &S) { return unsigned(S.OneItemPerLine); },
       1},
      {"selector name", tok::identifier, "x", TokenType::SelectorName, true,
       false, [](const ParenState &S) { return unsigned(S.SelectorSeen); }, 1},
      {"ternary colon", tok::colon, ":", TokenType::ConditionalExpr, true,
       false,
       [](const ParenState &S) { return unsigned(S.LastOperatorBroken); }, 0},
  };
  for (const Case &C : Cases) {
    setCode(std::string("a ") + C.Text + " b." + "c");
    add(tok::identifier, "a");
    FormatToken &Op = add(C.Kind, C.Text, C.Type);
    FormatToken &B = add(tok::identifier, "b");
    FormatToken &Dot = add(tok::period, ".");
    add(tok::identifier, "c");
    Dot.setSpacesBefore(0);
    // A member access starts a call chain only with a later one.
    Op.setNextOperatorToken(&Dot);
    Style.BreakBeforeTernaryOperators = C.BreakBeforeTernary;
    finish();
    LineState State = stateBefore(Op);
    State.Scopes.back().NoBreakInOperand = true;
    State.Scopes.back().LastOperatorBroken = true;
    Indenter->addTokenToState(State, false, true);
    if (C.PlaceLast)
      Indenter->addTokenToState(State, false, true);
    ASSERT_EQ(C.PlaceLast ? &Dot : &B, State.UpcomingToken) << C.Name;
    EXPECT_EQ(C.Expected, C.Read(State.Scopes.back())) << C.Name;
  }
}

TEST_F(IndenterTest, PlacedOpeningSquaresSetTheColumnsOfTheirOuterScope) {
  // `a[b]` with the `[` at column 1: the scope the `[` opens sits on top,
  // the column belongs to the scope around it.
  struct Case {
    const char *Name;
    TokenType Type;
    unsigned (*Read)(const ParenState &);
  };
  const Case Cases[] = {
      {"subscript", TokenType::ArraySubscriptLSquare,
       [](const ParenState &S) { return S.SubscriptColumn; }},
      {"lambda introducer", TokenType::LambdaLSquare,
       [](const ParenState &S) { return S.AnchorColumn; }},
  };
  for (const Case &C : Cases) {
    setCode("a[b]");
    add(tok::identifier, "a");
    FormatToken &Open = add(tok::l_square, "[", C.Type);
    add(tok::identifier, "b");
    FormatToken &Close = add(tok::r_square, "]");
    Open.MatchingBracket = &Close;
    Close.MatchingBracket = &Open;
    finish();
    LineState State = stateBefore(Open);
    ASSERT_EQ(0u, C.Read(State.Scopes.back())) << C.Name;
    Indenter->addTokenToState(State, false, true);
    ASSERT_EQ(2u, State.Scopes.size()) << C.Name;
    EXPECT_EQ(1u, C.Read(State.Scopes[0])) << C.Name;
  }
}

TEST_F(IndenterTest, TokensAfterOpenersCommasAndOperatorsTakeTheAnchor) {
  // Each row places `b` after OP in `a OP b`, with an opener's closer and a
  // member access after it, and reads the anchor of the innermost scope.
  struct Case {
    const char *Name;
    tok::TokenKind Kind;
    const char *Text;
    TokenType Type;
    tok::TokenKind CloserKind; // tok::unknown: OP opens no scope.
    const char *Closer;
  };
  const Case Cases[] = {
      {"(", tok::l_paren, "(", TokenType::Unknown, tok::r_paren, ")"},
      {"[", tok::l_square, "[", TokenType::Unknown, tok::r_square, "]"},
      {"{", tok::l_brace, "{", TokenType::Unknown, tok::r_brace, "}"},
      {",", tok::comma, ",", TokenType::Unknown, tok::unknown, ""},
      {"selector :", tok::colon, ":", TokenType::ObjCMethodExpr, tok::unknown,
       ""},
      // Types that count whatever the kind.
      {"initializer colon", tok::identifier, "x",
       TokenType::CtorInitializerColon, tok::unknown, ""},
      {"binary operator", tok::identifier, "x", TokenType::BinaryOperator,
       tok::unknown, ""},
      {"ternary operator", tok::identifier, "x", TokenType::ConditionalExpr,
       tok::unknown, ""},
      {"inheritance colon", tok::identifier, "x", TokenType::InheritanceColon,
       tok::unknown, ""},
      {"template opener", tok::identifier, "x", TokenType::TemplateOpener,
       tok::identifier, "y"},
      {"template string", tok::identifier, "`x${", TokenType::TemplateString,
       tok::identifier, "y"},
  };
  for (const Case &C : Cases) {
    bool Opens = C.CloserKind != tok::unknown;
    std::string Text = std::string("a ") + C.Text + " b";
    if (Opens)
      Text += std::string(" ") + C.Closer + " .c";
    setCode(Text);
    add(tok::identifier, "a");
    FormatToken &Op = add(C.Kind, C.Text, C.Type);
    FormatToken &B = add(tok::identifier, "b");
    if (Opens) {
      FormatToken &Close = add(C.CloserKind, C.Closer);
      add(tok::period, ".");
      add(tok::identifier, "c");
      Op.MatchingBracket = &Close;
      Close.MatchingBracket = &Op;
    }
    Style.BreakConstructorInitializers =
        FormatStyle::ConstructorInitializerBreakingStyle::AfterColon;
    finish();
    LineState State = stateBefore(B);
    ASSERT_EQ(Opens ? 2u : 1u, State.Scopes.size()) << C.Name;
    State.Scopes.back().AnchorColumn = 99;
    Indenter->addTokenToState(State, false, true);
    EXPECT_EQ(unsigned(Text.find('b')), State.Scopes.back().AnchorColumn)
        << C.Name;
  }
}

TEST_F(IndenterTest, AfterHashIndentAndTabCorrection) {
  setCode("#if X");
  add(tok::hash, "#");
  FormatToken &If = add(tok::kw_if, "if");
  If.setSpacesBefore(0);
  add(tok::identifier, "X");
  Style.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
  for (auto UseTab :
       {FormatStyle::UseTabStyle::Never, FormatStyle::UseTabStyle::Always}) {
    Style.UseTab = UseTab;
    Style.TabWidth = 4;
    finish(LineKind::PPDirective);
    LineState State = Indenter->getInitialState(4, 0, Line.get(), false);
    Indenter->addTokenToState(State, false, false);
    Indenter->addTokenToState(State, false, false);
    EXPECT_EQ(1u + 4u + 2u + 2u, State.CurrentColumn);
    EXPECT_EQ(UseTab == FormatStyle::UseTabStyle::Never ? "#    if X"
                                                        : "#\tif X",
              apply());
  }
}

TEST_F(IndenterTest, LongArgumentListKeepsTheMemberCallOnItsLine) {
  // f(aaaaaaaaaa).g: the `)` closes 11 columns of arguments.
  for (unsigned Width : {9u, 10u}) {
    std::string Arg(Width, 'a');
    setCode("f(" + Arg + ").g");
    add(tok::identifier, "f");
    FormatToken &LParen = add(tok::l_paren, "(");
    add(tok::identifier, Arg).setSpacesBefore(0);
    FormatToken &RParen = add(tok::r_paren, ")");
    FormatToken &Dot = add(tok::period, ".");
    add(tok::identifier, "g");
    LParen.setSpacesBefore(0);
    RParen.setSpacesBefore(0);
    Dot.setSpacesBefore(0);
    LParen.MatchingBracket = &RParen;
    RParen.MatchingBracket = &LParen;
    finish();
    LineState State = stateBefore(Dot);
    Indenter->addTokenToState(State, false, true);
    EXPECT_EQ(Width + 1 > 10, State.Scopes.back().NoBreak) << Width;
  }
}

TEST_F(IndenterTest, ImplicitStringLiteralKeepsItsInputSpacing) {
  setCode("a    $ b");
  add(tok::identifier, "a");
  FormatToken &Stray = add(tok::unknown, "$", TokenType::ImplicitStringLiteral);
  add(tok::identifier, "b");
  finish();
  LineState State = Indenter->getInitialState(0, 0, Line.get(), false);
  EXPECT_EQ(0u, Indenter->addTokenToState(State, true, false));
  EXPECT_EQ(6u, State.CurrentColumn);
  Indenter->addTokenToState(State, false, false);
  // Only `b` is recorded; the stray character's whitespace is untouched.
  EXPECT_EQ(LayoutDecision::Undecided, Stray.BreakDecision);
  EXPECT_EQ("a    $ b", apply());
}

TEST_F(IndenterTest, VariableColumnOfAPointerDeclaration) {
  setCode("int *p = q");
  add(tok::kw_int, "int");
  add(tok::star, "*", TokenType::PointerOrReference);
  FormatToken &P = add(tok::identifier, "p", TokenType::StartOfName);
  P.setSpacesBefore(0);
  FormatToken &Equal = add(tok::equal, "=", TokenType::BinaryOperator);
  add(tok::identifier, "q");
  finish();
  LineState State = stateBefore(Equal);
  Indenter->addTokenToState(State, false, true);
  EXPECT_EQ(4u, State.Scopes.back().VariableColumn);
}

TEST_F(IndenterTest, BracedListWithTrailingCommaIsOneItemPerLine) {
  setCode("x = {1, 2,}");
  add(tok::identifier, "x");
  add(tok::equal, "=");
  FormatToken &LBrace = add(tok::l_brace, "{");
  LBrace.Brace = BraceKind::BracedInit;
  FormatToken &One = add(tok::numeric_constant, "1");
  add(tok::comma, ",").setSpacesBefore(0);
  FormatToken &Two = add(tok::numeric_constant, "2");
  FormatToken &Trailing = add(tok::comma, ",");
  FormatToken &RBrace = add(tok::r_brace, "}");
  One.setSpacesBefore(0);
  Trailing.setSpacesBefore(0);
  RBrace.setSpacesBefore(0);
  LBrace.MatchingBracket = &RBrace;
  RBrace.MatchingBracket = &LBrace;
  Style.BinPackArguments = true;
  finish();
  LineState State = stateBefore(One);
  EXPECT_TRUE(State.Scopes.back().OneItemPerLine);
  EXPECT_TRUE(State.Scopes.back().BreakBeforeNextItem);
  // Even with bin-packing on, the next item may not join the first.
  EXPECT_TRUE(Indenter->mustBreak(stateBefore(Two)));
}

TEST_F(IndenterTest, MultiLineTokenContinuesOnItsLastLine) {
  setCode("xxxxxxx = R\"(aaaa\nbb)\";");
  add(tok::identifier, "xxxxxxx");
  add(tok::equal, "=", TokenType::BinaryOperator);
  FormatToken &Raw = add(tok::string_literal, "R\"(aaaa\nbb)\"");
  Raw.SpansLines = true;
  Raw.setFirstLineWidth(7);
  Raw.setLastLineWidth(4);
  add(tok::semi, ";").setSpacesBefore(0);
  Style.ColumnLimit = 10;
  Style.PenaltyExcessCharacter = 100;
  finish();
  LineState State = stateBefore(Raw);
  State.Scopes.push_back(scope());
  // The first line ends in column 17, 7 past the limit; the last line is
  // within it.
  EXPECT_EQ(700u, Indenter->addTokenToState(State, false, true));
  EXPECT_EQ(4u, State.CurrentColumn);
  for (size_t I = 0; I < State.Scopes.size(); ++I)
    EXPECT_TRUE(State.Scopes[I].BreakBeforeNextItem);
  EXPECT_EQ(0u, Indenter->addTokenToState(State, false, true));
  EXPECT_EQ(5u, State.CurrentColumn);
}

TEST_F(IndenterTest, ExcessColumnsCostPerColumnAndSaturate) {
  setCode("aaaa bbbb");
  add(tok::identifier, "aaaa");
  FormatToken &B = add(tok::identifier, "bbbb");
  Style.ColumnLimit = 6;
  Style.PenaltyExcessCharacter = 1000000;
  finish();
  LineState State = stateBefore(B);
  EXPECT_EQ(3u * 1000000u, Indenter->addTokenToState(State, false, true));
  // Far past the limit the sum stays at the largest penalty.
  B.setFirstLineWidth(50000);
  State = stateBefore(B);
  EXPECT_EQ(std::numeric_limits<unsigned>::max(),
            Indenter->addTokenToState(State, false, true));
}

TEST_F(IndenterTest, RawStringStyles) {
  Style.RawStringFormats.clear();
  std::string Long(16, 'd');
  Style.RawStringFormats.push_back(
      {"pb", FormatStyle::LanguageKind::TextProto, "google"});
  // The first entry of a delimiter wins.
  Style.RawStringFormats.push_back(
      {"pb", FormatStyle::LanguageKind::JavaScript, "google"});
  Style.RawStringFormats.push_back(
      {Long, FormatStyle::LanguageKind::Proto, "no-such-style"});
  Style.RawStringFormats.push_back(
      {"", FormatStyle::LanguageKind::Cpp, "google"});
  Style.RawStringFormats.push_back(
      {"x", FormatStyle::LanguageKind::Cpp, "google"});
  Style.ColumnLimit = 50;
  struct Case {
    std::string Text;
    bool Found;
    FormatStyle::LanguageKind Language;
  } Cases[] = {
      {"R\"pb(a: 1)pb\"", true, FormatStyle::LanguageKind::TextProto},
      {"R\"(a)\"", true, FormatStyle::LanguageKind::Cpp},
      {"R\"" + Long + "(a)" + Long + "\"", true,
       FormatStyle::LanguageKind::Proto},
      // The `(` must come within the first 19 characters.
      {"R\"" + Long + "d(a)" + Long + "d\"", false,
       FormatStyle::LanguageKind::None},
      {"R\"pb(a)pc\"", false, FormatStyle::LanguageKind::None},
      {"R\"pb(a)p\"", false, FormatStyle::LanguageKind::None},
      {"R\"x(", false, FormatStyle::LanguageKind::None},
      {"R\"()", false, FormatStyle::LanguageKind::None},
      {"u8R\"pb(a)pb\"", false, FormatStyle::LanguageKind::None},
      {"R\"q(a)q\"", false, FormatStyle::LanguageKind::None},
  };
  for (const Case &C : Cases) {
    setCode("#define A " + C.Text);
    add(tok::hash, "#");
    add(tok::identifier, "define").setSpacesBefore(0);
    add(tok::identifier, "A");
    FormatToken &Literal = add(tok::string_literal, C.Text);
    finish(LineKind::PPDirective);
    Line->InPPDirective = true;
    ovra::Optional<FormatStyle> Raw =
        Indenter->getRawStringStyle(Literal, stateBefore(Literal));
    ASSERT_EQ(C.Found, bool(Raw)) << C.Text;
    if (!Raw)
      continue;
    EXPECT_EQ(C.Language, Raw->Language) << C.Text;
    // The nested text gets the line's effective limit.
    EXPECT_EQ(48u, Raw->ColumnLimit) << C.Text;
  }
  // Only string literals qualify.
  setCode("R\"pb(a)pb\"");
  FormatToken &Other = add(tok::identifier, "R\"pb(a)pb\"");
  finish();
  EXPECT_FALSE(bool(Indenter->getRawStringStyle(
      Other, Indenter->getInitialState(0, 0, Line.get(), true))));
}

// A braced list with a column layout: after its first item is placed, the
// rest of the list follows in the chosen columns.
class BracedListTest : public IndenterTest {
protected:
  // "x = {<items>};" with the list's role computed over the line.
  FormatToken &list(const std::vector<std::string> &Items,
                    const std::string &Name = "x") {
    std::string Text = Name + " = {";
    for (size_t I = 0; I != Items.size(); ++I)
      Text += (I ? ", " : "") + Items[I];
    setCode(Text + "};");
    add(tok::identifier, Name);
    add(tok::equal, "=", TokenType::BinaryOperator);
    FormatToken &LBrace = add(tok::l_brace, "{");
    LBrace.Brace = BraceKind::BracedInit;
    LBrace.setArgumentCount(unsigned(Items.size()));
    auto Role = std::make_unique<CommaSeparatedList>(Style);
    for (size_t I = 0; I != Items.size(); ++I) {
      FormatToken &Item = add(tok::identifier, Items[I]);
      Item.setNestingDepth(1);
      if (I == 0)
        Item.setSpacesBefore(0);
      if (I + 1 != Items.size()) {
        FormatToken &Comma = add(tok::comma, ",");
        Comma.setSpacesBefore(0);
        Comma.setNestingDepth(1);
        Role->CommaFound(&Comma);
      }
    }
    FormatToken &RBrace = add(tok::r_brace, "}");
    RBrace.setSpacesBefore(0);
    FormatToken &Semi = add(tok::semi, ";");
    Semi.setSpacesBefore(0);
    Semi.BreakBeforeAllowed = false;
    LBrace.MatchingBracket = &RBrace;
    RBrace.MatchingBracket = &LBrace;
    LBrace.setLayoutRole(std::move(Role));
    finish();
    LBrace.layoutRole()->precomputeFormattingInfos(&LBrace);
    return LBrace;
  }
};

TEST_F(BracedListTest, ItemsAreLaidOutInColumns) {
  Style.ColumnLimit = 20;
  FormatToken &LBrace = list({"aa", "b", "cc", "d", "ee", "f"});
  auto &Role = static_cast<CommaSeparatedList &>(*LBrace.layoutRole());
  // 1 to 5 columns fit (6 are too wide); 4 and 5 take two rows as 3 do
  // but are wider, so no room chooses them.
  ASSERT_EQ(3u, Role.Layouts.size());
  LineState State = Indenter->getInitialState(0, 0, Line.get(), false);
  Indenter->addTokenToState(State, false, false); // =
  Indenter->addTokenToState(State, false, false); // {
  // Placing the first item lays out the list up to its closing brace:
  // 15 columns are left, so three columns of width 3 are chosen. The one
  // line break costs the first break of the scope.
  EXPECT_EQ(15u, Indenter->addTokenToState(State, false, false));
  EXPECT_EQ(LBrace.MatchingBracket, State.UpcomingToken);
  while (State.UpcomingToken)
    Indenter->addTokenToState(State, false, false);
  EXPECT_EQ("x = {aa, b,  cc,\n     d,  ee, f};", apply());
}

TEST_F(BracedListTest, NoRoomLeftMeansOneColumn) {
  // The list starts past the limit: the room left is negative, not a huge
  // unsigned value, so only the one-column layout qualifies.
  Style.ColumnLimit = 20;
  std::string Name(30, 'n');
  list({"aa", "b", "cc", "d", "ee", "f"}, Name);
  LineState State = Indenter->getInitialState(0, 0, Line.get(), false);
  while (State.UpcomingToken)
    Indenter->addTokenToState(State, false, false);
  std::string Pad(34, ' ');
  EXPECT_EQ(Name + " = {aa,\n" + Pad + "b,\n" + Pad + "cc,\n" + Pad + "d,\n" +
                Pad + "ee,\n" + Pad + "f};",
            apply());
}

TEST_F(BracedListTest, ListsWithoutAFittingLayoutAreExpensive) {
  // Two commas: the list has a role but no layouts at all.
  FormatToken &LBrace = list({"a", "b", "c"});
  ASSERT_TRUE(
      static_cast<CommaSeparatedList &>(*LBrace.layoutRole()).Layouts.empty());
  LineState State = stateBefore(*LBrace.Next);
  EXPECT_EQ(10000u, Indenter->addTokenToState(State, false, true));
  // Nothing beyond the first item was placed.
  EXPECT_EQ(LBrace.Next->Next, State.UpcomingToken);
}

TEST_F(IndenterTest, ScopesNeverRunOutOnUnbalancedInput) {
  // Closers and fake closing parentheses without openers.
  setCode("a ) ] } ;");
  add(tok::identifier, "a").setFakeRParens(5);
  add(tok::r_paren, ")").setFakeRParens(3);
  add(tok::r_square, "]");
  add(tok::r_brace, "}");
  add(tok::semi, ";").setFakeRParens(2);
  finish();
  LineState State = Indenter->getInitialState(0, 0, Line.get(), true);
  while (State.UpcomingToken) {
    Indenter->mustBreak(State);
    Indenter->canBreak(State);
    Indenter->addTokenToState(State, true, true);
    ASSERT_GE(State.Scopes.size(), 1u);
  }
}

TEST_F(IndenterTest, ColumnLimitWrapsOnShortDirectiveLines) {
  setCode("#define A aaaa");
  add(tok::hash, "#");
  add(tok::identifier, "define").setSpacesBefore(0);
  add(tok::identifier, "A");
  FormatToken &Body = add(tok::identifier, "aaaa");
  Style.ColumnLimit = 1;
  finish(LineKind::PPDirective);
  Line->InPPDirective = true;
  LineState State = stateBefore(Body);
  EXPECT_EQ(std::numeric_limits<unsigned>::max(),
            Indenter->getColumnLimit(State));
  // No excess is charged against the wrapped limit.
  EXPECT_EQ(0u, Indenter->addTokenToState(State, false, true));
}

} // namespace
