// An annotated line that runs out of memory while it builds its nested
// lines frees every line it made and leaves no token pointing at one. The
// global operator new of this binary counts what is live and can be made
// to fail on the N-th call from now. Only out-of-memory tests belong in
// this binary: the replacement hides new/delete mismatches from the
// sanitizers.

#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/UnwrappedLineParser.h"

#include "../LineDump.h"
#include "TestSupport/CountingNew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using testsupport::CallsUntilFailure;
using testsupport::LiveAllocations;

using namespace tresk;
using namespace tresk::format;

namespace {

using linedump::lineOf;

TEST(AnnotatedLineTest, RunningOutOfMemoryFreesTheNestedLinesMadeSoFar) {
  for (bool Tracked : {false, true}) {
    SCOPED_TRACE(Tracked ? "tracked" : "untracked");
    // A B{ C; D H{ E } } F{ G }: two tokens with nested lines, one of them
    // two lines, and a nested line with its own.
    FormatToken A, B, C, D, H, E, F, G;
    UnwrappedLine Line = lineOf(&A, 0);
    Line.Tokens.emplace_back(&B);
    Line.childLinesOf(Line.Tokens[1]).push_back(lineOf(&C, 1));
    Line.childLinesOf(Line.Tokens[1]).push_back(lineOf(&D, 1));
    UnwrappedLine &DLine = Line.Tokens[1].ChildLines[1];
    DLine.Tokens.emplace_back(&H);
    DLine.childLinesOf(DLine.Tokens[1]).push_back(lineOf(&E, 2));
    Line.Tokens.emplace_back(&F);
    Line.childLinesOf(Line.Tokens[2]).push_back(lineOf(&G, 1));
    // Once built, the tokens keep their lists of nested lines for the next
    // run; what a failed build leaves must be measured from there.
    delete new AnnotatedLine(Line, Tracked);

    bool Built = false;
    for (long Failing = 1; !Built && Failing < 100; ++Failing) {
      SCOPED_TRACE(Failing);
      const long LiveBefore = LiveAllocations.load();
      CallsUntilFailure = Failing;
      AnnotatedLine *Made = nullptr;
      try {
        Made = new AnnotatedLine(Line, Tracked);
      } catch (const std::bad_alloc &) {
      }
      CallsUntilFailure = 0;
      if (Made) {
        Built = true;
        EXPECT_EQ(2u, B.childLines().size());
        EXPECT_EQ(1u, H.childLines().size());
        delete Made;
      }
      EXPECT_EQ(LiveBefore, LiveAllocations.load());
      EXPECT_TRUE(B.childLines().empty());
      EXPECT_TRUE(H.childLines().empty());
      EXPECT_TRUE(F.childLines().empty());
    }
    EXPECT_TRUE(Built);
  }
}

TEST(AnnotatedLineTest, FarLinksGoToTheSideRecordWhichCanRunOut) {
  // A token on the stack lies too far from the heap for a link's distance:
  // its links to the heap tokens go to its side record, which is allocated.
  bool Failed = false, Built = false;
  for (long Failing = 1; !Built && Failing < 20; ++Failing) {
    SCOPED_TRACE(Failing);
    const long LiveBefore = LiveAllocations.load();
    {
      FormatToken Near;
      auto A = std::make_unique<FormatToken>();
      auto B = std::make_unique<FormatToken>();
      const uintptr_t Gap = reinterpret_cast<uintptr_t>(&Near) -
                            reinterpret_cast<uintptr_t>(A.get());
      if (Gap + (uintptr_t(1) << 31) < (uintptr_t(1) << 32))
        GTEST_SKIP() << "the stack lies near the heap";
      FormatToken *Tokens[] = {A.get(), &Near, B.get()};
      CallsUntilFailure = Failing;
      try {
        AnnotatedLine Line(Tokens, AnnotatedLine::Fields{0, 0, false, false});
        CallsUntilFailure = 0;
        Built = true;
        EXPECT_EQ(A.get(), Line.FirstToken);
        EXPECT_EQ(B.get(), Line.LastToken);
        EXPECT_EQ(nullptr, A->Prev.get());
        EXPECT_EQ(&Near, A->Next.get());
        EXPECT_EQ(A.get(), Near.Prev.get());
        EXPECT_EQ(B.get(), Near.Next.get());
        EXPECT_EQ(&Near, B->Prev.get());
        EXPECT_EQ(nullptr, B->Next.get());
      } catch (const std::bad_alloc &) {
        Failed = true;
      }
      CallsUntilFailure = 0;
    }
    EXPECT_EQ(LiveBefore, LiveAllocations.load());
  }
  EXPECT_TRUE(Failed);
  EXPECT_TRUE(Built);
}

TEST(AnnotatedLineTest, SideRecordTableThatCannotGrowKeepsItsRecords) {
  // Each new record may also grow the thread's table: make that second
  // allocation fail, and the record is freed, the token stays without one
  // and the records made before keep their values; the next try grows.
  const long LiveBefore = LiveAllocations.load();
  {
    std::vector<std::unique_ptr<FormatToken>> Tokens;
    unsigned Failures = 0;
    while (Tokens.size() < 1100) {
      auto Tok = std::make_unique<FormatToken>();
      const long Live = LiveAllocations.load();
      CallsUntilFailure = 2;
      try {
        Tok->setOperatorPos(unsigned(Tokens.size()) + 1);
      } catch (const std::bad_alloc &) {
        ++Failures;
        EXPECT_EQ(Live, LiveAllocations.load()) << Tokens.size();
        EXPECT_EQ(nullptr, Tok->sideRecord()) << Tokens.size();
        EXPECT_EQ(0u, Tok->operatorPos()) << Tokens.size();
        CallsUntilFailure = 0;
        Tok->setOperatorPos(unsigned(Tokens.size()) + 1);
      }
      CallsUntilFailure = 0;
      Tokens.push_back(std::move(Tok));
    }
    // The table grew past 256, 512 and 1024 slots.
    EXPECT_LE(3u, Failures);
    for (unsigned I = 0; I < Tokens.size(); ++I)
      EXPECT_EQ(I + 1, Tokens[I]->operatorPos()) << I;
    // Freed in another order than made.
    for (unsigned I = 0; I < Tokens.size(); I += 2)
      Tokens[I].reset();
  }
  EXPECT_EQ(LiveBefore, LiveAllocations.load());
}

} // namespace
