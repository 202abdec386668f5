// Replacements: the text form and order, the error messages, the rules for
// adding to a set, merging against sequential application, position and
// range carrying, and applying sets to text and through a rewriter.

#include "Edits/Replacement.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "Edits/Rewriter.h"
#include "Foundation/raw_ostream.h"
#include "System/MemoryBuffer.h"

#include "EditList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace tresk;
using namespace tresk::tooling;

namespace {

using editlist::Edit;
using editlist::edits;

Replacements makeSet(const std::vector<Edit> &Edits,
                     const std::string &Path = "f.cc") {
  Replacements Set;
  for (const Edit &E : Edits) {
    ovra::Error Err = Set.add(
        Replacement(Path, std::get<0>(E), std::get<1>(E), std::get<2>(E)));
    EXPECT_FALSE(bool(Err)) << ovra::toString(std::move(Err));
  }
  return Set;
}

/// The set in text form, for failure messages.
std::string describe(const Replacements &Set) {
  std::string S;
  for (const Replacement &R : Set)
    S += R.toString() + " ";
  return S;
}

/// Applies a set to a string the plain way: last edit first.
std::string applyNaively(std::string Text, const Replacements &Set) {
  for (auto I = Set.rbegin(); I != Set.rend(); ++I) {
    EXPECT_LE(uint64_t(I->getOffset()) + I->getLength(), Text.size());
    Text.replace(I->getOffset(), I->getLength(), I->getReplacementText().str());
  }
  return Text;
}

//===----------------------------------------------------------------------===//
// Replacement and ReplacementError
//===----------------------------------------------------------------------===//

TEST(ReplacementTest, TextForm) {
  EXPECT_EQ("a.cc: 3:+2:\"xy\"", Replacement("a.cc", 3, 2, "xy").toString());
  // The text is not escaped.
  EXPECT_EQ("b: 0:+0:\"\"\n\"\"", Replacement("b", 0, 0, "\"\n\"").toString());
}

TEST(ReplacementTest, Order) {
  // Each row: LHS < RHS, and not the other way round.
  const std::vector<std::pair<Replacement, Replacement>> Rows = {
      {{"z", 1, 9, "z"}, {"a", 2, 0, "a"}},    // offset first
      {{"z", 2, 0, "z"}, {"a", 2, 1, "a"}},    // then length: insertion first
      {{"a", 2, 1, "z"}, {"b", 2, 1, "a"}},    // then path
      {{"a", 2, 1, "ab"}, {"a", 2, 1, "b"}},   // then text, bytewise
      {{"a", 2, 1, "ab"}, {"a", 2, 1, "abc"}}, // a prefix is smaller
      {{"a", 2, 1, "\x7f"}, {"a", 2, 1, "\x80"}}, // bytes are unsigned
  };
  for (const auto &Row : Rows) {
    EXPECT_TRUE(Row.first < Row.second) << Row.first.toString();
    EXPECT_FALSE(Row.second < Row.first) << Row.first.toString();
    EXPECT_NE(Row.first, Row.second);
  }
  EXPECT_EQ(Replacement("a", 1, 2, "x"), Replacement("a", 1, 2, "x"));
  EXPECT_FALSE(Replacement("a", 1, 2, "x") < Replacement("a", 1, 2, "x"));
}

TEST(ReplacementTest, ErrorMessages) {
  Replacement New("a.cc", 3, 2, "xy"), Old("a.cc", 1, 4, "");
  ReplacementError Both(replacement_error::overlap_conflict, New, Old);
  EXPECT_EQ("The new replacement overlaps with an existing replacement.\n"
            "New replacement: a.cc: 3:+2:\"xy\"\n"
            "Existing replacement: a.cc: 1:+4:\"\"",
            Both.message());
  ReplacementError Failed(replacement_error::fail_to_apply, Old);
  EXPECT_EQ("Failed to apply a replacement.\n"
            "Existing replacement: a.cc: 1:+4:\"\"",
            Failed.message());
  EXPECT_EQ(replacement_error::fail_to_apply, Failed.get());
  EXPECT_FALSE(Failed.getNewReplacement().hasValue());
  EXPECT_EQ(ovra::inconvertibleErrorCode(), Failed.convertToErrorCode());

  // Inside an error value: its class is known and its text is the message.
  ovra::Error E = ovra::make_error<ReplacementError>(
      replacement_error::insert_conflict, New, Old);
  EXPECT_TRUE(E.isA<ReplacementError>());
  EXPECT_TRUE(E.isA<ovra::ErrorInfoBase>());
  EXPECT_FALSE(E.isA<ovra::StringError>());
  EXPECT_EQ("The new insertion has the same insert location as an existing "
            "replacement.\nNew replacement: a.cc: 3:+2:\"xy\"\n"
            "Existing replacement: a.cc: 1:+4:\"\"",
            ovra::toString(std::move(E)));
}

//===----------------------------------------------------------------------===//
// Replacements::add
//===----------------------------------------------------------------------===//

struct AddCase {
  const char *Name;
  std::vector<Edit> Initial;
  Replacement New;
  // On success, the set afterwards; on error, the message (set unchanged).
  std::vector<Edit> Expected;
  const char *Error;
};

TEST(ReplacementsAddTest, Rules) {
  const char *Overlap =
      "The new replacement overlaps with an existing replacement.\n"
      "New replacement: f.cc: 2:+2:\"zz\"\n"
      "Existing replacement: f.cc: 0:+5:\"abc\"";
  const char *Insert =
      "The new insertion has the same insert location as an existing "
      "replacement.\nNew replacement: f.cc: 3:+0:\"b\"\n"
      "Existing replacement: f.cc: 3:+0:\"a\"";
  const char *Swallowed =
      "The new replacement overlaps with an existing replacement.\n"
      "New replacement: f.cc: 0:+2:\"B\"\n"
      "Existing replacement: f.cc: 0:+1:\"B\"";
  const char *WrongPath =
      "The new replacement's file path is different from the file path of "
      "existing replacements\nNew replacement: g.cc: 100:+1:\"x\"\n"
      "Existing replacement: f.cc: 0:+1:\"\"";
  const char *OverLast =
      "The new replacement overlaps with an existing replacement.\n"
      "New replacement: f.cc: 6:+2:\"zz\"\n"
      "Existing replacement: f.cc: 5:+2:\"bc\"";
  const std::vector<AddCase> Cases = {
      {"into an empty set", {}, {"f.cc", 77, 3, "x"}, {{77, 3, "x"}}, nullptr},
      {"disjoint before and after",
       {{10, 2, "a"}},
       {"f.cc", 2, 3, "b"},
       {{2, 3, "b"}, {10, 2, "a"}},
       nullptr},
      {"adjacent edits stay apart",
       {{0, 2, "a"}, {4, 2, "c"}},
       {"f.cc", 2, 2, "b"},
       {{0, 2, "a"}, {2, 2, "b"}, {4, 2, "c"}},
       nullptr},
      {"equal replacement leaves the set as it is",
       {{3, 2, "xy"}},
       {"f.cc", 3, 2, "xy"},
       {{3, 2, "xy"}},
       nullptr},
      {"different insertions at one offset",
       {{3, 0, "a"}},
       {"f.cc", 3, 0, "b"},
       {},
       Insert},
      {"equal insertions at one offset join",
       {{3, 0, "a"}},
       {"f.cc", 3, 0, "a"},
       {{3, 0, "aa"}},
       nullptr},
      {"insertion at the start of a replaced range",
       {{3, 2, "r"}},
       {"f.cc", 3, 0, "i"},
       {{3, 0, "i"}, {3, 2, "r"}},
       nullptr},
      {"insertion at the end of a replaced range",
       {{3, 2, "r"}},
       {"f.cc", 5, 0, "i"},
       {{3, 2, "r"}, {5, 0, "i"}},
       nullptr},
      {"replacement after an insertion at its start",
       {{3, 0, "i"}},
       {"f.cc", 3, 2, "r"},
       {{3, 0, "i"}, {3, 2, "r"}},
       nullptr},
      {"deletion inside a deletion is absorbed",
       {{0, 4, ""}},
       {"f.cc", 1, 2, ""},
       {{0, 4, ""}},
       nullptr},
      {"deletion over two deletions joins them",
       {{0, 2, ""}, {3, 2, ""}},
       {"f.cc", 1, 3, ""},
       {{0, 5, ""}},
       nullptr},
      {"replacement inside a replacement conflicts",
       {{0, 5, "abc"}},
       {"f.cc", 2, 2, "zz"},
       {},
       Overlap},
      // Applied after the new edit, both "B" edits land at offset 0 and the
      // deletion removes the new "B": "BB". Applied before it, everything
      // goes under the new edit: "B". Order matters, so this conflicts.
      {"edits the new one swallows land on one spot",
       {{0, 1, "B"}, {1, 0, "B"}, {1, 1, ""}},
       {"f.cc", 0, 2, "B"},
       {},
       Swallowed},
      {"other path, far away",
       {{0, 1, ""}},
       {"g.cc", 100, 1, "x"},
       {},
       WrongPath},
      // Edits arriving after the last one of a longer set.
      {"after the last edit, touching it",
       {{0, 1, "a"}, {5, 2, "b"}},
       {"f.cc", 7, 1, "c"},
       {{0, 1, "a"}, {5, 2, "b"}, {7, 1, "c"}},
       nullptr},
      {"insertion at the end of the last edit",
       {{0, 1, "a"}, {5, 2, "b"}},
       {"f.cc", 7, 0, "i"},
       {{0, 1, "a"}, {5, 2, "b"}, {7, 0, "i"}},
       nullptr},
      {"insertion at the start of the last edit goes before it",
       {{0, 1, "a"}, {5, 2, "b"}},
       {"f.cc", 5, 0, "i"},
       {{0, 1, "a"}, {5, 0, "i"}, {5, 2, "b"}},
       nullptr},
      {"replacement at the offset of the last insertion goes after it",
       {{0, 1, "a"}, {5, 0, "i"}},
       {"f.cc", 5, 2, "r"},
       {{0, 1, "a"}, {5, 0, "i"}, {5, 2, "r"}},
       nullptr},
      {"insertion at the offset of the last insertion",
       {{0, 1, "a"}, {3, 0, "a"}},
       {"f.cc", 3, 0, "b"},
       {},
       Insert},
      {"equal insertion at the offset of the last insertion joins",
       {{0, 1, "a"}, {3, 0, "a"}},
       {"f.cc", 3, 0, "a"},
       {{0, 1, "a"}, {3, 0, "aa"}},
       nullptr},
      {"deletion overlapping the last deletion joins only with it",
       {{0, 1, ""}, {5, 2, ""}},
       {"f.cc", 6, 3, ""},
       {{0, 1, ""}, {5, 4, ""}},
       nullptr},
      {"replacement over the end of the last edit conflicts",
       {{0, 1, "a"}, {5, 2, "bc"}},
       {"f.cc", 6, 2, "zz"},
       {},
       OverLast},
      {"deletion ending where the last edit starts",
       {{0, 1, "a"}, {5, 2, "b"}},
       {"f.cc", 3, 2, ""},
       {{0, 1, "a"}, {3, 2, ""}, {5, 2, "b"}},
       nullptr},
      {"edit between two edits",
       {{0, 1, "a"}, {5, 2, "b"}},
       {"f.cc", 2, 1, "c"},
       {{0, 1, "a"}, {2, 1, "c"}, {5, 2, "b"}},
       nullptr},
      {"edit past the last valid one goes before an invalid offset",
       {{0, 1, ""}, {4294967295u, 0, "a"}},
       {"f.cc", 5, 1, "x"},
       {{0, 1, ""}, {5, 1, "x"}, {4294967295u, 0, "a"}},
       nullptr},
      {"invalid offset skips every check",
       {{0, 1, ""}, {4294967295u, 0, "a"}},
       {"f.cc", 4294967295u, 0, "b"},
       {{0, 1, ""}, {4294967295u, 0, "a"}, {4294967295u, 0, "b"}},
       nullptr},
  };
  // Each case both by reference and moved in.
  for (const AddCase &C : Cases)
    for (bool Move : {false, true}) {
      SCOPED_TRACE(C.Name);
      SCOPED_TRACE(Move ? "moved" : "by reference");
      Replacements Set = makeSet(C.Initial);
      std::vector<Edit> Before = edits(Set);
      ovra::Error Err = Move ? Set.add(Replacement(C.New)) : Set.add(C.New);
      if (C.Error) {
        ASSERT_TRUE(bool(Err));
        EXPECT_TRUE(Err.isA<ReplacementError>());
        EXPECT_EQ(C.Error, ovra::toString(std::move(Err)));
        EXPECT_EQ(Before, edits(Set));
      } else {
        EXPECT_FALSE(bool(Err)) << ovra::toString(std::move(Err));
        EXPECT_EQ(C.Expected, edits(Set));
      }
    }
}

TEST(ReplacementsAddTest, ErrorKindsAndPayload) {
  const std::vector<std::pair<Replacement, replacement_error>> Rows = {
      {{"g.cc", 9, 0, "x"}, replacement_error::wrong_file_path},
      {{"f.cc", 1, 1, "x"}, replacement_error::overlap_conflict},
      {{"f.cc", 0, 0, "y"}, replacement_error::insert_conflict},
  };
  for (const auto &Row : Rows) {
    Replacements Set = makeSet({{0, 0, "x"}, {0, 3, "abc"}});
    ovra::Error Err = Set.add(Row.first);
    ASSERT_TRUE(Err.isA<ReplacementError>());
    const ReplacementError &RE =
        static_cast<const ReplacementError &>(*Err.getPayload());
    EXPECT_EQ(Row.second, RE.get()) << Row.first.toString();
    ASSERT_TRUE(RE.getNewReplacement().hasValue());
    EXPECT_EQ(Row.first, *RE.getNewReplacement());
    EXPECT_TRUE(RE.getExistingReplacement().hasValue());
    ovra::consumeError(std::move(Err));
  }
}

// Edits at the invalid offset skip every check, but still sort as any
// element does (by length, then text), and an equal one is kept once.
TEST(ReplacementsAddTest, EditsAtTheInvalidOffsetKeepTheOrder) {
  const unsigned Invalid = Replacement::InvalidOffset;
  Replacements Set = makeSet({{Invalid, 2, "x"},
                              {Invalid, 0, "b"},
                              {5, 1, "y"},
                              {Invalid, 0, "a"},
                              {Invalid, 0, "b"}});
  EXPECT_EQ(std::vector<Edit>({{5, 1, "y"},
                               {Invalid, 0, "a"},
                               {Invalid, 0, "b"},
                               {Invalid, 2, "x"}}),
            edits(Set));
}

// Joining and merging take edits out of a set; what is left compares,
// copies and walks back to front like a set built with the result at once.
TEST(ReplacementsAddTest, ASetWithEditsTakenOutActsAsBuiltAfresh) {
  Replacements Set = makeSet({{3, 0, "a"}, {3, 0, "a"}, {8, 2, "cd"}});
  ASSERT_FALSE(bool(Set.add(Replacement("f.cc", 8, 2, "cd"))));
  const Replacements Fresh = makeSet({{3, 0, "aa"}, {8, 2, "cd"}});
  EXPECT_EQ(Fresh, Set);
  // A set with one edit fewer is a different set, compared either way.
  const Replacements Fewer = makeSet({{3, 0, "aa"}});
  EXPECT_NE(Fewer, Set);
  EXPECT_NE(Set, Fewer);
  Replacements Copy = Set;
  EXPECT_EQ(Fresh, Copy);
  std::vector<Edit> Backwards;
  for (auto I = Copy.rbegin(); I != Copy.rend(); ++I)
    Backwards.emplace_back(I->getOffset(), I->getLength(),
                           I->getReplacementText().str());
  EXPECT_EQ(std::vector<Edit>({{8, 2, "cd"}, {3, 0, "aa"}}), Backwards);
  Copy.clear();
  EXPECT_TRUE(Copy.empty());
  ASSERT_FALSE(bool(Copy.add(Replacement("f.cc", 1, 0, "z"))));
  EXPECT_EQ(std::vector<Edit>({{1, 0, "z"}}), edits(Copy));
}

// Thousands of edits added in order, and then in reverse order, each to a
// large set: the set takes them quickly and in order either way.
TEST(ReplacementsAddTest, ManyEditsInEitherOrder) {
  const unsigned N = 20000;
  Replacements Forward, Backward;
  for (unsigned I = 0; I != N; ++I) {
    ASSERT_FALSE(bool(Forward.add(Replacement("f", 3 * I, 1, " "))));
    ASSERT_FALSE(bool(Backward.add(Replacement("f", 3 * (N - 1 - I), 1, " "))));
  }
  EXPECT_EQ(N, Forward.size());
  EXPECT_EQ(Forward, Backward);
}

// Thousands of edits (a set keeps them in chunks of at most 128) added in
// the orders callers use and in hostile ones: each order gives the set built
// in order, walked the same either way. Then a copy takes edits in its middle
// without changing the original.
TEST(ReplacementsAddTest, LargeSetsInAnyAddOrder) {
  const unsigned N = 3000;
  std::vector<Replacement> Sorted;
  for (unsigned I = 0; I != N; ++I)
    Sorted.emplace_back("f", 4 * I, I % 3 ? 1 : 0, I % 2 ? " " : "x");
  std::vector<unsigned> Forward(N);
  for (unsigned I = 0; I != N; ++I)
    Forward[I] = I;
  std::vector<unsigned> Reversed(Forward.rbegin(), Forward.rend());
  std::vector<unsigned> Shuffled = Forward;
  std::shuffle(Shuffled.begin(), Shuffled.end(), std::mt19937(77));
  // A later run's edits, in order, each landing between two of the first's.
  std::vector<unsigned> TwoRuns;
  for (unsigned Start : {0u, 1u})
    for (unsigned I = Start; I < N; I += 2)
      TwoRuns.push_back(I);
  // Every chunk fills from its front, then from its back.
  std::vector<unsigned> Outwards;
  for (unsigned I = 0; I != N / 2; ++I) {
    Outwards.push_back(N / 2 - 1 - I);
    Outwards.push_back(N / 2 + I);
  }
  const std::pair<const char *, std::vector<unsigned>> Orders[] = {
      {"forward", Forward},  {"reversed", Reversed}, {"shuffled", Shuffled},
      {"two runs", TwoRuns}, {"outwards", Outwards},
  };
  std::vector<Edit> Expected;
  for (const Replacement &R : Sorted)
    Expected.emplace_back(R.getOffset(), R.getLength(),
                          R.getReplacementText().str());
  const std::vector<Edit> ExpectedBackwards(Expected.rbegin(), Expected.rend());
  Replacements InOrder;
  for (const auto &[Name, Order] : Orders) {
    Replacements Set;
    for (unsigned I : Order)
      ASSERT_FALSE(bool(Set.add(Sorted[I]))) << Name;
    EXPECT_EQ(N, Set.size()) << Name;
    EXPECT_EQ(Expected, edits(Set)) << Name;
    std::vector<Edit> Backwards;
    for (auto I = Set.rbegin(); I != Set.rend(); ++I)
      Backwards.emplace_back(I->getOffset(), I->getLength(),
                             I->getReplacementText().str());
    EXPECT_EQ(ExpectedBackwards, Backwards) << Name;
    if (InOrder.empty())
      InOrder = Set;
    EXPECT_EQ(InOrder, Set) << Name;
    // A rival of any edit (another text over its range, or another
    // insertion at its place) is refused, wherever the last add went.
    for (unsigned I : Shuffled) {
      const Replacement &R = Sorted[I];
      ovra::Error Err =
          Set.add(Replacement("f", R.getOffset(), R.getLength(), "rival"));
      EXPECT_TRUE(bool(Err)) << Name << " " << R.toString();
      ovra::consumeError(std::move(Err));
    }
    EXPECT_EQ(InOrder, Set) << Name;
  }

  Replacements Odd;
  for (unsigned I = 1; I < N; I += 2)
    ASSERT_FALSE(bool(Odd.add(Sorted[I])));
  const Replacements Original = Odd;
  Replacements Copy = Odd;
  for (unsigned I = 0; I < N; I += 2)
    ASSERT_FALSE(bool(Copy.add(Sorted[I])));
  EXPECT_EQ(InOrder, Copy);
  EXPECT_EQ(Original, Odd);
  EXPECT_EQ(N / 2, Odd.size());
}

// One deletion over a run of a large set's edits (edit I deletes the byte at
// 3 * I; the set keeps them in chunks of at most 128) merges with them into
// one edit, wherever the run starts and ends: inside a chunk, at a chunk's
// first or last edit, across a boundary leaving both sides large, over many
// chunks leaving both sides small, at either end of the set. The edits around
// it stay, the set walks the same either way, and it still takes edits on
// either side. The long path keeps each edit's strings on the heap, so an
// edit taken out and never destroyed leaks.
TEST(ReplacementsAddTest, EditOverARunOfALargeSet) {
  const std::string Path = "a/path/longer/than/a/short/string.cc";
  const unsigned N = 1000;
  std::string Text;
  for (unsigned I = 0; I != 3 * N; ++I)
    Text += char('a' + I % 26);
  const std::pair<unsigned, unsigned> Runs[] = {
      {10, 509},  {128, 300}, {123, 132}, {127, 128}, {200, 210},
      {256, 256}, {0, 127},   {0, 999},   {896, 999}, {5, 998},
  };
  for (auto [First, Last] : Runs) {
    Replacements Set;
    for (unsigned I = 0; I != N; ++I)
      ASSERT_FALSE(bool(Set.add(Replacement(Path, 3 * I, 1, ""))));
    const unsigned Start = 3 * First, End = 3 * (Last + 1);
    ASSERT_FALSE(bool(Set.add(Replacement(Path, Start, End - Start, ""))))
        << First << ".." << Last;
    std::vector<Edit> Expected;
    for (unsigned I = 0; I != First; ++I)
      Expected.emplace_back(3 * I, 1, "");
    Expected.emplace_back(Start, End - Start, "");
    for (unsigned I = Last + 1; I != N; ++I)
      Expected.emplace_back(3 * I, 1, "");
    EXPECT_EQ(Expected, edits(Set)) << First << ".." << Last;
    std::string Want;
    for (unsigned I = 0; I != Text.size(); ++I)
      if (I % 3 != 0 && (I < Start || I >= End))
        Want += Text[I];
    EXPECT_EQ(Want, applyNaively(Text, Set)) << First << ".." << Last;

    // An insertion right before the merged edit and one at the start of the
    // edit after it (or at the end of the text).
    const unsigned Before = Start ? Start - 1 : 0;
    ASSERT_FALSE(bool(Set.add(Replacement(Path, Before, 0, "<"))));
    ASSERT_FALSE(bool(Set.add(Replacement(Path, End, 0, ">"))));
    auto At = std::find(Expected.begin(), Expected.end(),
                        Edit(Start, End - Start, ""));
    At = Expected.insert(At, Edit(Before, 0, "<"));
    At = std::find_if(At, Expected.end(),
                      [&](const Edit &E) { return std::get<0>(E) >= End; });
    Expected.insert(At, Edit(End, 0, ">"));
    EXPECT_EQ(Expected, edits(Set)) << First << ".." << Last;
    std::vector<Edit> Backwards;
    for (auto I = Set.rbegin(); I != Set.rend(); ++I)
      Backwards.emplace_back(I->getOffset(), I->getLength(),
                             I->getReplacementText().str());
    EXPECT_EQ(std::vector<Edit>(Expected.rbegin(), Expected.rend()), Backwards)
        << First << ".." << Last;
  }
}

// Random edits, many overlapping, added to a growing set. An accepted edit
// that overlaps none must simply join the edits of the unedited text; one
// that overlaps must act as if applied after the set as it was (carried
// into its result) -- checked when no other edit merely touches it, since
// carrying through the whole set would swallow a touching insertion that
// the merge rightly leaves alone. The set keeps its invariants, and a
// refused edit leaves it unchanged.
TEST(ReplacementsAddTest, AcceptedEditsApplyAfterTheSet) {
  std::mt19937 Rng(4242);
  auto Rand = [&](unsigned N) { return unsigned(Rng() % N); };
  unsigned Accepted = 0, Refused = 0;
  for (unsigned Round = 0; Round != 300; ++Round) {
    std::string Text;
    for (unsigned I = 0; I != 40; ++I)
      Text += char('a' + Rand(5));
    Replacements Set;
    for (unsigned Step = 0; Step != 12; ++Step) {
      unsigned Offset = Rand(unsigned(Text.size()) + 1);
      unsigned Length = Rand(std::min(5u, unsigned(Text.size()) - Offset) + 1);
      std::string New;
      for (unsigned I = 0, E = Rand(4); I != E; ++I)
        New += char('A' + Rand(2));
      Replacement R("f", Offset, Length, New);

      Replacements Before = Set;
      bool Overlaps = false, Touches = false;
      std::vector<Replacement> Union(Before.begin(), Before.end());
      for (const Replacement &E : Before) {
        bool O = Range(E.getOffset(), E.getLength())
                     .overlapsWith(Range(Offset, Length));
        Overlaps |= O;
        Touches |= !O && (E.getOffset() == Offset + Length ||
                          E.getOffset() + E.getLength() == Offset);
      }
      Union.insert(std::upper_bound(Union.begin(), Union.end(), R), R);
      std::string Expected = Text;
      if (Overlaps) {
        Expected =
            applyNaively(applyNaively(Text, Before),
                         Replacements(Before.getReplacementInChangedCode(R)));
      } else {
        for (auto I = Union.rbegin(); I != Union.rend(); ++I)
          Expected.replace(I->getOffset(), I->getLength(),
                           I->getReplacementText().str());
      }
      if (ovra::Error Err = Set.add(R)) {
        ++Refused;
        ovra::consumeError(std::move(Err));
        ASSERT_EQ(Before, Set);
        continue;
      }
      ++Accepted;
      if (!Overlaps || !Touches) {
        ASSERT_EQ(Expected, applyNaively(Text, Set))
            << "before " << describe(Before) << "\nadded " << R.toString()
            << "\nafter " << describe(Set);
      }
      // Sorted, no overlaps, at most one insertion per offset.
      const Replacement *Prev = nullptr;
      for (const Replacement &E : Set) {
        if (Prev) {
          ASSERT_FALSE(Range(Prev->getOffset(), Prev->getLength())
                           .overlapsWith(Range(E.getOffset(), E.getLength())))
              << describe(Set);
          ASSERT_FALSE(Prev->getOffset() == E.getOffset() &&
                       Prev->getLength() == 0 && E.getLength() == 0)
              << describe(Set);
        }
        Prev = &E;
      }
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(Accepted, 1000u);
  EXPECT_GT(Refused, 100u);
}

// Edits arriving mostly in order, with what a shortcut for in-order edits
// could get wrong: an edit at the last one's offset, touching or overlapping
// its end, before it, insertions at one offset, another file. A twin set that
// also holds an edit at the invalid offset (it sorts last, so every add there
// searches the set) must give the same answers and the same edits.
TEST(ReplacementsAddTest, InOrderEditsMatchASearchedSet) {
  std::mt19937 Rng(1010);
  auto Rand = [&](unsigned N) { return unsigned(Rng() % N); };
  const Replacement Sentinel("f.cc", Replacement::InvalidOffset, 0, "s");
  const char *Texts[] = {"", "a", "b", "ab"};
  unsigned Accepted = 0, Refused = 0;
  for (unsigned Round = 0; Round != 400; ++Round) {
    Replacements Set, Searched(Sentinel);
    unsigned LastOffset = 0, LastEnd = 0;
    for (unsigned Step = 0; Step != 30; ++Step) {
      unsigned Offset = LastEnd;
      switch (Rand(6)) {
      case 0:
        Offset = LastOffset;
        break;
      case 1:
        Offset = LastEnd ? LastEnd - 1 : 0;
        break;
      case 2:
        Offset = LastEnd + Rand(3);
        break;
      case 3:
        Offset = Rand(LastEnd + 1);
        break;
      }
      unsigned Length = Rand(4) ? Rand(3) : 0;
      std::string Path = Step && !Rand(25) ? "g.cc" : "f.cc";
      Replacement R(Path, Offset, Length, Texts[Rand(4)]);
      LastOffset = Offset;
      LastEnd = std::max(LastEnd, Offset + Length);

      bool Move = Rand(2);
      ovra::Error Err = Move ? Set.add(Replacement(R)) : Set.add(R);
      ovra::Error SearchedErr = Searched.add(R);
      ASSERT_EQ(bool(Err), bool(SearchedErr)) << R.toString();
      if (Err) {
        ++Refused;
        ASSERT_EQ(ovra::toString(std::move(SearchedErr)),
                  ovra::toString(std::move(Err)));
      } else {
        ++Accepted;
      }
      std::vector<Edit> Expected = edits(Set);
      Expected.emplace_back(Sentinel.getOffset(), 0, "s");
      ASSERT_EQ(Expected, edits(Searched))
          << "added " << R.toString() << "\nset " << describe(Set);
    }
  }
  EXPECT_GT(Accepted, 5000u);
  EXPECT_GT(Refused, 1000u);
}

//===----------------------------------------------------------------------===//
// merge
//===----------------------------------------------------------------------===//

TEST(ReplacementsMergeTest, Examples) {
  EXPECT_EQ((std::vector<Edit>{{0, 1, "ac"}}),
            edits(makeSet({{0, 1, "ab"}}).merge(makeSet({{1, 1, "c"}}))));
  EXPECT_EQ((std::vector<Edit>{{2, 1, "x"}}),
            edits(Replacements().merge(makeSet({{2, 1, "x"}}))));
  EXPECT_EQ((std::vector<Edit>{{2, 1, "x"}}),
            edits(makeSet({{2, 1, "x"}}).merge(Replacements())));
  // Touching edits join: the second edit starts where the first one's new
  // text ends.
  EXPECT_EQ((std::vector<Edit>{{0, 2, "XYZ"}}),
            edits(makeSet({{0, 2, "XY"}}).merge(makeSet({{2, 0, "Z"}}))));
  // A second-set deletion spanning several first-set edits.
  Replacements First = makeSet({{1, 1, "B"}, {3, 1, "D"}});
  Replacements Second = makeSet({{0, 5, ""}});
  EXPECT_EQ("f", applyNaively("abcdef", First.merge(Second)));

  // A second-set insertion right after the second-set edit that replaced a
  // first-set insertion: both come out at one offset and must join in
  // order, not be ordered by text ("B" < "CC") nor folded when equal.
  EXPECT_EQ((std::vector<Edit>{{9, 0, "CCB"}}),
            edits(makeSet({{9, 0, "CA"}})
                      .merge(makeSet({{9, 2, "CC"}, {11, 0, "B"}}))));
  EXPECT_EQ(
      (std::vector<Edit>{{9, 0, "CC"}}),
      edits(
          makeSet({{9, 0, "C"}}).merge(makeSet({{9, 1, "C"}, {10, 0, "C"}}))));
}

/// A random valid set over a text of Size bytes: sorted edits with gaps of
/// 0 to 2 bytes (so many touch), lengths 0 to 3, texts of 0 to 3 bytes.
Replacements randomSet(std::mt19937 &Rng, unsigned Size) {
  auto Rand = [&](unsigned N) { return unsigned(Rng() % N); };
  Replacements Set;
  unsigned Pos = Rand(3);
  while (Pos <= Size) {
    unsigned Len = Rand(std::min(3u, Size - Pos) + 1);
    std::string Text;
    for (unsigned I = 0, E = Rand(4); I != E; ++I)
      Text += char('A' + Rand(3));
    // Two insertions at one offset may conflict; such an edit is dropped.
    ovra::consumeError(Set.add(Replacement("f", Pos, Len, Text)));
    Pos += Len + Rand(3);
  }
  return Set;
}

// Merging must give the text that applying both sets in turn gives, and a
// set that is sorted and free of overlaps.
TEST(ReplacementsMergeTest, MatchesSequentialApplication) {
  std::mt19937 Rng(301);
  for (unsigned Round = 0; Round != 3000; ++Round) {
    std::string Text;
    for (unsigned I = 0, E = Rng() % 30; I != E; ++I)
      Text += char('a' + Rng() % 5);
    Replacements First = randomSet(Rng, unsigned(Text.size()));
    std::string AfterFirst = applyNaively(Text, First);
    Replacements Second = randomSet(Rng, unsigned(AfterFirst.size()));
    std::string AfterBoth = applyNaively(AfterFirst, Second);

    Replacements Merged = First.merge(Second);
    SCOPED_TRACE(testing::Message() << "round " << Round << " text " << Text);
    unsigned LastEnd = 0;
    for (const Replacement &R : Merged) {
      ASSERT_LE(LastEnd, R.getOffset()) << R.toString();
      LastEnd = R.getOffset() + R.getLength();
    }
    ASSERT_LE(LastEnd, Text.size());
    ASSERT_EQ(AfterBoth, applyNaively(Text, Merged))
        << "first " << describe(First) << "\nsecond " << describe(Second)
        << "\nmerged " << describe(Merged);
    // The same through the text form of applyAllReplacements.
    if (Round % 50 == 0) {
      ovra::ValueOrError<std::string> Applied =
          applyAllReplacements(Text, Merged);
      ASSERT_TRUE(bool(Applied));
      EXPECT_EQ(AfterBoth, *Applied);
    }
  }
}

// One edit of the first set that many edits of the second set rewrite in
// turn (what carrying a whole-file range through a formatting set does).
TEST(ReplacementsMergeTest, ManyEditsInsideOneEdit) {
  std::string Text(100, 'x');
  Replacements First;
  ASSERT_FALSE(
      bool(First.add(Replacement("f", 10, 80, std::string(4000, 'a')))));
  std::string AfterFirst = applyNaively(Text, First);
  Replacements Second;
  for (unsigned I = 0; I < 1000; ++I) {
    // Replace, insert before and delete in turn, each inside the big edit.
    unsigned Offset = 12 + I * 4;
    Replacement R = I % 3 == 0 ? Replacement("f", Offset, 1, "BB")
                               : I % 3 == 1 ? Replacement("f", Offset, 0, "C")
                                            : Replacement("f", Offset, 2, "");
    ASSERT_FALSE(bool(Second.add(R)));
  }
  // The last one runs past the end of the big edit's text.
  ASSERT_FALSE(bool(Second.add(Replacement("f", 4009, 10, "E"))));
  std::string AfterBoth = applyNaively(AfterFirst, Second);
  Replacements Merged = First.merge(Second);
  EXPECT_EQ(AfterBoth, applyNaively(Text, Merged));
}

// A few edits merged with a dense set of later ones (a fixer's edits, then
// a formatter's), the later ones often touching or rewriting the few, and
// insertions of both sides meeting at one offset, also at the very end.
TEST(ReplacementsMergeTest, FewEditsAmongMany) {
  std::mt19937 Rng(77);
  for (unsigned Round = 0; Round != 200; ++Round) {
    std::string Text;
    for (unsigned I = 0; I != 200; ++I)
      Text += char('a' + Rng() % 5);
    Replacements First;
    for (unsigned I = 0; I != 4; ++I) {
      unsigned Offset = Rng() % 201;
      unsigned Length = Offset == 200 ? 0 : Rng() % 2;
      ovra::consumeError(First.add(
          Replacement("f", Offset, Length, std::string(Rng() % 3, 'X'))));
    }
    std::string AfterFirst = applyNaively(Text, First);
    Replacements Second = randomSet(Rng, unsigned(AfterFirst.size()));
    // An insertion at the very end, where a held one must still come out.
    if (Round % 2)
      ovra::consumeError(
          Second.add(Replacement("f", unsigned(AfterFirst.size()), 0, "E")));
    SCOPED_TRACE(testing::Message() << "round " << Round);
    Replacements Merged = First.merge(Second);
    const Replacement *Prev = nullptr;
    for (const Replacement &R : Merged) {
      if (Prev) {
        ASSERT_FALSE(Prev->getOffset() == R.getOffset() &&
                     Prev->getLength() == 0 && R.getLength() == 0)
            << describe(Merged);
      }
      Prev = &R;
    }
    ASSERT_EQ(applyNaively(AfterFirst, Second), applyNaively(Text, Merged))
        << "first " << describe(First) << "\nsecond " << describe(Second)
        << "\nmerged " << describe(Merged);
  }
  // The same sets either way round; empty ones give the other set.
  Replacements Some = makeSet({{1, 0, "a"}, {4, 2, ""}});
  EXPECT_EQ(Some, Replacements().merge(Some));
  EXPECT_EQ(Some, Some.merge(Replacements()));
  EXPECT_TRUE(Replacements().merge(Replacements()).empty());
}

//===----------------------------------------------------------------------===//
// Positions and ranges through a set
//===----------------------------------------------------------------------===//

TEST(ReplacementsShiftTest, ShiftedCodePosition) {
  struct Row {
    std::vector<Edit> Set;
    unsigned Position, Expected;
  };
  const std::vector<Row> Rows = {
      {{{5, 3, "xy"}}, 4, 4},
      {{{5, 3, "xy"}}, 5, 5},
      {{{5, 3, "xy"}}, 6, 6},
      {{{5, 3, "xy"}}, 7, 6}, // sticks to 'y'
      {{{5, 3, "xy"}}, 8, 7},
      {{{5, 0, "ab"}}, 5, 7}, // past an insertion
      {{{5, 3, ""}}, 6, 5},
      {{{5, 3, ""}}, 9, 6},
      {{{0, 1, "ab"}, {3, 1, ""}, {6, 0, "z"}}, 7, 8},
      {{{0, 1, "ab"}, {3, 1, ""}, {6, 0, "z"}}, 6, 7},
      {{}, 12, 12},
  };
  for (size_t I = 0; I != Rows.size(); ++I)
    EXPECT_EQ(Rows[I].Expected,
              makeSet(Rows[I].Set).getShiftedCodePosition(Rows[I].Position))
        << "row " << I;
}

TEST(ReplacementsShiftTest, ReplacementInChangedCode) {
  Replacements Set = makeSet({{0, 0, "xx"}, {10, 4, "y"}});
  Replacement Moved = Set.getReplacementInChangedCode({"f", 4, 3, "t"});
  EXPECT_EQ(Replacement("f", 6, 3, "t"), Moved);
  // A range ending inside a replaced range, beyond its new text, ends at
  // the new text's last byte.
  EXPECT_EQ(Replacement("f", 10, 2, ""),
            Set.getReplacementInChangedCode({"f", 8, 4, ""}));
}

TEST(ReplacementsRangesTest, AffectedRanges) {
  EXPECT_EQ(
      (std::vector<Range>{{0, 2}, {8, 0}, {10, 1}}),
      makeSet({{0, 1, "ab"}, {7, 3, ""}, {12, 0, "c"}}).getAffectedRanges());
  // Touching new texts join.
  EXPECT_EQ((std::vector<Range>{{0, 4}}),
            makeSet({{0, 1, "ab"}, {1, 1, "cd"}}).getAffectedRanges());
}

TEST(ReplacementsRangesTest, RangesAfterReplacements) {
  struct Row {
    std::vector<Edit> Set;
    std::vector<Range> Ranges, Expected;
  };
  const std::vector<Row> Rows = {
      // Through an empty set the ranges are only joined and sorted.
      {{}, {{10, 5}}, {{10, 5}}},
      {{}, {{0, 2}, {2, 3}}, {{0, 5}}},
      {{}, {{0, 2}, {3, 1}}, {{0, 2}, {3, 1}}},
      {{}, {{5, 0}, {1, 2}}, {{1, 2}, {5, 0}}},
      {{}, {{1, 5}, {2, 1}}, {{1, 5}}},
      // Edits outside the ranges show up as ranges of their own.
      {{{0, 0, "xx"}}, {{10, 5}}, {{0, 2}, {12, 5}}},
      {{{12, 1, ""}}, {{10, 5}}, {{10, 4}}},
      {{{20, 2, "abc"}}, {{10, 5}}, {{10, 5}, {20, 3}}},
      {{{14, 2, "abcd"}}, {{10, 5}}, {{10, 8}}},
      // One range holding every edit, some at its very ends, grows by what
      // they add; it may shrink to nothing.
      {{{0, 0, "ab"}, {3, 2, ""}, {10, 0, "c"}}, {{0, 10}}, {{0, 11}}},
      {{{10, 1, "xyz"}, {15, 0, "q"}}, {{10, 5}}, {{10, 8}}},
      {{{10, 5, ""}}, {{10, 5}}, {{10, 0}}},
      {{{4, 0, "ab"}}, {{4, 0}}, {{4, 2}}},
      // Edits that only touch the range from outside, or reach past it.
      {{{0, 2, "abc"}}, {{2, 5}}, {{0, 8}}},
      {{{7, 1, "zz"}}, {{2, 5}}, {{2, 7}}},
      {{{8, 1, "zz"}}, {{2, 5}}, {{2, 5}, {8, 2}}},
      {{{3, 1, "ab"}, {6, 2, "c"}}, {{2, 5}}, {{2, 6}}},
      {{{3, 1, "ab"}, {5, 2, "c"}}, {{2, 5}}, {{2, 5}}},
      // Two ranges: the later one moves by the edits inside the first.
      {{{3, 1, "ab"}}, {{0, 5}, {8, 2}}, {{0, 6}, {9, 2}}},
  };
  for (size_t I = 0; I != Rows.size(); ++I)
    EXPECT_EQ(Rows[I].Expected, calculateRangesAfterReplacements(
                                    makeSet(Rows[I].Set), Rows[I].Ranges))
        << "row " << I;
}

// One range through a set, whether it holds every edit or not, must come out
// as the general walk gives it; a second range far past every edit forces
// that walk and itself only moves by the set's growth.
TEST(ReplacementsRangesTest, OneRangeMatchesTheGeneralWalk) {
  std::mt19937 Rng(2020);
  auto Rand = [&](unsigned N) { return unsigned(Rng() % N); };
  unsigned AllInside = 0;
  for (unsigned Round = 0; Round != 1000; ++Round) {
    // Edits only within [Lo, Hi], so a range over exactly that window holds
    // them all with some at its very ends.
    unsigned Lo = Rand(15), Hi = Lo + Rand(16);
    Replacements Set;
    for (const Replacement &R : randomSet(Rng, 30))
      if (R.getOffset() >= Lo && R.getOffset() + R.getLength() <= Hi && Rand(3))
        ovra::consumeError(Set.add(R));
    if (Set.empty())
      continue;
    std::vector<Range> Ranges;
    Range Whole(Lo, Hi - Lo);
    switch (Rand(3)) {
    case 0:
      Ranges = {Whole};
      break;
    case 1: {
      // Two touching pieces that join into the window.
      unsigned Mid = Lo + Rand(Hi - Lo + 1);
      Ranges = {Range(Mid, Hi - Mid), Range(Lo, Mid - Lo)};
      break;
    }
    default: {
      unsigned Offset = Rand(31);
      Whole = Range(Offset, Rand(31 - Offset + 1));
      Ranges = {Whole};
    }
    }
    int Growth = 0;
    bool Inside = true;
    for (const Replacement &R : Set) {
      Growth += int(R.getReplacementText().size()) - int(R.getLength());
      Inside &= R.getOffset() >= Whole.getOffset() &&
                R.getOffset() + R.getLength() <=
                    Whole.getOffset() + Whole.getLength();
    }
    AllInside += Inside;
    std::vector<Range> Got = calculateRangesAfterReplacements(Set, Ranges);
    Ranges.push_back(Range(40, 1));
    std::vector<Range> Walked = calculateRangesAfterReplacements(Set, Ranges);
    ASSERT_FALSE(Walked.empty());
    EXPECT_EQ(Range(unsigned(40 + Growth), 1), Walked.back());
    Walked.pop_back();
    ASSERT_EQ(Walked, Got) << describe(Set) << "\nrange " << Whole.getOffset()
                           << "+" << Whole.getLength();
  }
  EXPECT_GT(AllInside, 300u);
}

//===----------------------------------------------------------------------===//
// Applying sets
//===----------------------------------------------------------------------===//

TEST(ReplacementsApplyTest, ToText) {
  ovra::ValueOrError<std::string> R =
      applyAllReplacements("abc", makeSet({{0, 1, "x"}, {2, 1, "z"}}));
  ASSERT_TRUE(bool(R));
  EXPECT_EQ("xbz", *R);

  ovra::ValueOrError<std::string> Same = applyAllReplacements("abc", {});
  ASSERT_TRUE(bool(Same));
  EXPECT_EQ("abc", *Same);

  // An insertion before a replacement at one offset, and one at the end.
  ovra::ValueOrError<std::string> Both = applyAllReplacements(
      "abcd", makeSet({{1, 0, "<"}, {1, 2, "BC"}, {4, 0, "!"}}));
  ASSERT_TRUE(bool(Both));
  EXPECT_EQ("a<BCd!", *Both);

  // A substring that is not followed by a NUL works as well.
  std::string Long = "hello world";
  ovra::ValueOrError<std::string> Sub = applyAllReplacements(
      ovra::StringRef(Long.data(), 5), makeSet({{5, 0, "!"}}));
  ASSERT_TRUE(bool(Sub));
  EXPECT_EQ("hello!", *Sub);
}

// The one-walk writer gives what the rewriter gives, for every valid set
// (insertions before replacements at one offset, edits that touch, edits
// at the end), and refuses what does not fit the text.
TEST(ReplacementsApplyTest, InOrderWalkMatchesTheRewriter) {
  auto walk = [](ovra::StringRef Text, const Replacements &Set) {
    std::string Out;
    ovra::raw_string_ostream OS(Out);
    writeAppliedInOrder(Text, Set, OS);
    OS.flush();
    return Out;
  };
  EXPECT_EQ("a<BCd!",
            walk("abcd", makeSet({{1, 0, "<"}, {1, 2, "BC"}, {4, 0, "!"}})));
  EXPECT_EQ("abc", walk("abc", {}));
  EXPECT_EQ("", walk("abc", makeSet({{0, 3, ""}})));

  std::mt19937 Rng(811);
  for (unsigned Round = 0; Round != 2000; ++Round) {
    std::string Text;
    for (unsigned I = 0, E = Rng() % 30; I != E; ++I)
      Text += char('a' + Rng() % 5);
    Replacements Set = randomSet(Rng, unsigned(Text.size()));
    SCOPED_TRACE(testing::Message() << "round " << Round << " text " << Text
                                    << " set " << describe(Set));
    ASSERT_TRUE(appliesInOrder(Set, Text.size()));
    ovra::ValueOrError<std::string> Applied = applyAllReplacements(Text, Set);
    ASSERT_TRUE(bool(Applied));
    EXPECT_EQ(*Applied, walk(Text, Set));
  }

  // Past the end of the text, or at the offset that stands for none.
  EXPECT_FALSE(appliesInOrder(makeSet({{0, 1, "x"}, {2, 5, "y"}}), 3));
  EXPECT_FALSE(appliesInOrder(makeSet({{4, 0, "!"}}), 3));
  EXPECT_TRUE(appliesInOrder(makeSet({{3, 0, "!"}}), 3));
  EXPECT_FALSE(
      appliesInOrder(makeSet({{Replacement::InvalidOffset, 0, "x"}}), 3));
}

TEST(ReplacementsApplyTest, ToTextFailureNamesTheEdit) {
  // The edit reaches past the end of the text: refused, not applied to
  // whatever lies beyond.
  ovra::ValueOrError<std::string> R =
      applyAllReplacements("abc", makeSet({{0, 1, "x"}, {2, 5, "y"}}));
  ASSERT_FALSE(bool(R));
  ovra::Error E = R.takeError();
  EXPECT_TRUE(E.isA<ReplacementError>());
  EXPECT_EQ("Failed to apply a replacement.\n"
            "Existing replacement: <stdin>: 2:+5:\"y\"",
            ovra::toString(std::move(E)));
}

struct RewriteWorld {
  RewriteWorld()
      : FS(new vfs::InMemoryFileSystem), Files(FileSystemOptions(), FS),
        Diags(ovra::IntrusiveRefCntPtr<DiagnosticIDs>(new DiagnosticIDs),
              new DiagnosticOptions),
        Sources(Diags, Files), Rewrite(Sources) {}

  FileID add(const std::string &Name, const char *Text) {
    FS->addFile(Name, 0, ovra::MemoryBuffer::getMemBuffer(Text));
    return Sources.createFileID(Files.getFile(Name), SourceLocation(),
                                SrcMgr::C_User);
  }

  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS;
  FileManager Files;
  DiagnosticsEngine Diags;
  SourceManager Sources;
  Rewriter Rewrite;
};

TEST(ReplacementsApplyTest, ThroughRewriter) {
  RewriteWorld W;
  FileID ID = W.add("/x.cc", "int a = b;\n");
  // The FileID is found again by the file's name.
  EXPECT_TRUE(applyAllReplacements(
      makeSet({{4, 1, "alpha"}, {8, 1, "beta"}}, "/x.cc"), W.Rewrite));
  EXPECT_EQ("int alpha = beta;\n", W.Rewrite.getRewrittenText(ID));

  // A failing edit (past the end) does not stop the others.
  EXPECT_FALSE(applyAllReplacements(
      makeSet({{0, 0, "// "}, {11, 2, "?"}}, "/x.cc"), W.Rewrite));
  EXPECT_EQ("// int alpha = beta;\n", W.Rewrite.getRewrittenText(ID));

  // Unknown files and empty paths fail.
  EXPECT_FALSE(
      applyAllReplacements(makeSet({{0, 0, "x"}}, "/nope.cc"), W.Rewrite));
  EXPECT_FALSE(
      applyAllReplacements(makeSet({{0, 0, "x"}, {1, 0, "y"}}, ""), W.Rewrite));
  EXPECT_FALSE(Replacement("/nope.cc", 0, 0, "").apply(W.Rewrite));
}

TEST(ReplacementsApplyTest, ApplyCreatesTheFileIDOnFirstUse) {
  RewriteWorld W;
  W.FS->addFile("/y.cc", 0, ovra::MemoryBuffer::getMemBuffer("abc"));
  EXPECT_TRUE(Replacement("/y.cc", 1, 1, "B").apply(W.Rewrite));
  const FileEntry *Entry = W.Files.getFile("/y.cc");
  FileID ID = W.Sources.translateFile(Entry);
  ASSERT_TRUE(ID.isValid());
  EXPECT_EQ("aBc", W.Rewrite.getRewrittenText(ID));
}

//===----------------------------------------------------------------------===//
// Replacements from source locations and ranges
//===----------------------------------------------------------------------===//

TEST(ReplacementTest, FromLocationsAndRanges) {
  RewriteWorld W;
  FileID A = W.add("/a.cc", "int foo = bar;\n");
  FileID B = W.add("/b.cc", "x\n");
  SourceLocation AStart = W.Sources.getLocForStartOfFile(A);
  LangOptions Opts;

  Replacement AtLoc(W.Sources, AStart.getLocWithOffset(4), 3, "baz");
  EXPECT_EQ(Replacement("/a.cc", 4, 3, "baz"), AtLoc);

  // A character range ends before its end; a token range includes the token
  // that starts at its end.
  CharSourceRange Chars = CharSourceRange::getCharRange(
      AStart.getLocWithOffset(4), AStart.getLocWithOffset(10));
  EXPECT_EQ(Replacement("/a.cc", 4, 6, "q"),
            Replacement(W.Sources, Chars, "q", Opts));
  CharSourceRange Tokens = CharSourceRange::getTokenRange(
      AStart.getLocWithOffset(4), AStart.getLocWithOffset(10));
  EXPECT_EQ(Replacement("/a.cc", 4, 9, "q"),
            Replacement(W.Sources, Tokens, "q", Opts));

  // Ends in two files give the invalid length.
  CharSourceRange Split =
      CharSourceRange::getTokenRange(AStart, W.Sources.getLocForStartOfFile(B));
  EXPECT_EQ(4294967295u, Replacement(W.Sources, Split, "", Opts).getLength());

  // A location in no file gives an inapplicable edit.
  Replacement Nowhere(W.Sources, SourceLocation(), 1, "x");
  EXPECT_FALSE(Nowhere.isApplicable());
  EXPECT_EQ("", Nowhere.getFilePath());
}

} // namespace
