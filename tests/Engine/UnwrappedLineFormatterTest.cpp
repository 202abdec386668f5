// The line formatter's penalty search against a brute-force reference: on
// lines short enough to enumerate every allowed break choice, the search
// must find the cheapest layout, also when one formatter searches line after
// line with the memory of the searches before. Also: dry runs record nothing,
// and deeply nested lines share their scope stacks between search states.

#include "Engine/UnwrappedLineFormatter.h"

#include "AnalyzerTestSupport.h"
#include "Engine/FormatToken.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

// Every allowed sequence of break decisions for the rest of the line; the
// cheapest total penalty. Lines here carry no nested blocks.
unsigned bruteForce(ContinuationIndenter &Indenter, const LineState &State) {
  if (!State.UpcomingToken)
    return 0;
  unsigned Best = UINT_MAX;
  for (bool Newline : {false, true}) {
    if (Newline ? !Indenter.canBreak(State) : Indenter.mustBreak(State))
      continue;
    LineState Next = State;
    unsigned Penalty = Indenter.addTokenToState(Next, Newline, true, 0);
    unsigned Rest = bruteForce(Indenter, Next);
    if (Rest != UINT_MAX)
      Best = std::min(Best, addPenalty(Penalty, Rest));
  }
  return Best;
}

struct Result {
  unsigned SearchPenalty = 0;
  unsigned ReferencePenalty = 0;
  size_t Lines = 0;
  size_t ReplacementsAfterDryRun = 0;
  bool AnyFrozen = false;
  // Lines whose search penalty differs from the reference, by index.
  std::vector<size_t> Mismatches;
};

// Annotates each run like the formatter pass does, then compares the dry
// search of every line with the reference.
class SearchProbe : public LayoutPass {
public:
  SearchProbe(const Environment &Env, const FormatStyle &Style, Result &R,
              bool OneFormatter)
      : LayoutPass(Env, Style), R(R), OneFormatter(OneFormatter) {}

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &Tokens) override {
    measureAll(Annotator, Lines);
    Annotator.setCommentLineLevels(Lines);
    RunLayout Run(*this, Tokens, /*BinPackInconclusive=*/true);
    // The formatter caches penalties by line list: each line gets a list
    // of its own, alive to the end.
    std::vector<ovra::SmallVector<AnnotatedLine *, 1>> Lists(Lines.size());
    for (AnnotatedLine *Line : Lines) {
      if (Line->FirstToken->is(tok::eof))
        continue;
      ovra::SmallVector<AnnotatedLine *, 1> &One = Lists[R.Lines];
      ++R.Lines;
      One.push_back(Line);
      UnwrappedLineFormatter Own = Run.newFormatter();
      unsigned Search =
          (OneFormatter ? Run.Formatter : Own).format(One, /*DryRun=*/true);
      R.SearchPenalty += Search;
      LineState Initial = Run.Indenter.getInitialState(0, 0, Line, true);
      unsigned Reference = bruteForce(Run.Indenter, Initial);
      R.ReferencePenalty += Reference;
      if (Search != Reference)
        R.Mismatches.push_back(R.Lines - 1);
      for (const FormatToken *Tok = Line->FirstToken; Tok; Tok = Tok->Next)
        R.AnyFrozen |= Tok->Frozen;
    }
    R.ReplacementsAfterDryRun += Run.Whitespace.generateReplacements().size();
    return {tooling::Replacements(), 0};
  }

private:
  Result &R;
  bool OneFormatter;
};

Result probe(const std::string &Code, const FormatStyle &Style,
             bool OneFormatter = false) {
  Result R;
  std::unique_ptr<Environment> Env = wholeTextEnvironment(Code, "probe.cpp");
  SearchProbe(*Env, Style, R, OneFormatter).process();
  return R;
}

// Lays out every line for real, as the formatter pass does.
class LayoutRun : public LayoutPass {
public:
  using LayoutPass::LayoutPass;

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &Tokens) override {
    measureAll(Annotator, Lines);
    RunLayout Run(*this, Tokens, /*BinPackInconclusive=*/true);
    unsigned Penalty = Run.Formatter.format(Lines, /*DryRun=*/false);
    return {Run.Whitespace.generateReplacements(), Penalty};
  }
};

void layout(const std::string &Code, const FormatStyle &Style,
            const char *FileName) {
  std::unique_ptr<Environment> Env = wholeTextEnvironment(Code, FileName);
  LayoutRun(*Env, Style).process();
}

std::string nested(const char *Before, const char *Open, const char *Middle,
                   const char *Close, unsigned Depth) {
  std::string Code = Before;
  for (unsigned I = 0; I != Depth; ++I)
    Code += Open;
  Code += Middle;
  for (unsigned I = 0; I != Depth; ++I)
    Code += Close;
  return Code + ";\n";
}

TEST(UnwrappedLineFormatterTest, DeepNestingSharesScopeStacks) {
  // Thousands of nested scopes, over which the search keeps thousands of
  // states. Copied whole with each state, the scope entries alive at once
  // ran into the tens of millions (gigabytes); shared between the states,
  // they stay a few per state and per level.
  struct Case {
    std::string Code;
    const char *FileName;
    FormatStyle Style;
    unsigned Depth;
    size_t MaxEntries;
  } Cases[] = {
      {nested("int a = ", "!", "x", "", 4000), "deep.cpp", getOVRAStyle(), 4000,
       40000},
      {nested("x = ", "`${", "x", "}`", 250), "deep.js",
       getGoogleStyle(FormatStyle::LanguageKind::JavaScript), 250, 100000},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.FileName);
    size_t Before = ScopeStack::liveNodes();
    ScopeStack::takePeakNodes();
    layout(C.Code, C.Style, C.FileName);
    size_t Peak = ScopeStack::takePeakNodes();
    EXPECT_LE(Peak, C.MaxEntries);
    EXPECT_GE(Peak, C.Depth); // The scopes did nest.
    // Every state is gone with its search, and so are its entries.
    EXPECT_EQ(Before, ScopeStack::liveNodes());
  }
}

TEST(UnwrappedLineFormatterTest, SearchFindsTheCheapestLayout) {
  // Each line is one statement that does not fit, with few enough tokens
  // to enumerate every break choice.
  const char *Lines[] = {
      "int x = aaaa + bbbbbb * cccc - dddd;",
      "call(first, second, third, fourth);",
      "value = cond ? left_side : right_side;",
      "a = f(g(h, i), j, k(l, m));",
      "return alpha && beta || gamma && delta;",
      "auto s = obj.first().second().third();",
      "int array[] = {one, two, three, four};",
      "out << alpha << \"text\" << beta << gamma;",
  };
  for (unsigned Limit : {15u, 22u, 30u}) {
    for (const char *Line : Lines) {
      SCOPED_TRACE(std::string(Line) + " limit " + std::to_string(Limit));
      FormatStyle Style = getOVRAStyle();
      Style.ColumnLimit = Limit;
      Result R = probe(Line, Style);
      ASSERT_EQ(1u, R.Lines);
      EXPECT_EQ(R.ReferencePenalty, R.SearchPenalty);
    }
  }
}

TEST(UnwrappedLineFormatterTest, NestedCallsFindTheCheapestLayout) {
  // States of nested calls often differ only below the innermost scope;
  // at these depths and limits so many of them meet that the seen set
  // changes its representation in the middle of the search, which must
  // neither lose a state nor take one for another.
  struct Case {
    unsigned Depth;
    unsigned Limit;
  } Cases[] = {{5, 15}, {5, 20}, {6, 15}, {6, 20}, {7, 15}};
  for (const Case &C : Cases) {
    std::string Line = "x = ";
    for (unsigned I = 0; I != C.Depth; ++I)
      Line += "f(a, ";
    Line += "b" + std::string(C.Depth, ')') + ";";
    SCOPED_TRACE(Line + " limit " + std::to_string(C.Limit));
    FormatStyle Style = getOVRAStyle();
    Style.ColumnLimit = C.Limit;
    Result R = probe(Line, Style);
    ASSERT_EQ(1u, R.Lines);
    EXPECT_EQ(R.ReferencePenalty, R.SearchPenalty);
  }
}

TEST(UnwrappedLineFormatterTest, SearchesAfterOthersFindTheCheapestLayout) {
  // One formatter keeps its search memory from line to line: a search must
  // start from nothing whatever the one before left behind (a grown queue,
  // a seen set that moved to its ordered form, many nodes).
  // Cheap after dear and dear after cheap: both orders.
  std::vector<std::string> Lines = {
      "int x = aaaa + bbbbbb * cccc - dddd;",
      "call(first, second, third, fourth);",
      "value = cond ? left_side : right_side;",
      "a = b;",
  };
  for (unsigned Depth : {7u, 5u, 6u}) {
    std::string Nested = "x = ";
    for (unsigned I = 0; I != Depth; ++I)
      Nested += "f(a, ";
    Lines.push_back(Nested + "b" + std::string(Depth, ')') + ";");
    Lines.push_back(Lines[Depth - 5]);
  }
  std::string Code;
  for (const std::string &Line : Lines)
    Code += Line + "\n";
  for (auto I = Lines.rbegin(); I != Lines.rend(); ++I)
    Code += *I + "\n";
  FormatStyle Style = getOVRAStyle();
  Style.ColumnLimit = 15;
  Result R = probe(Code, Style, /*OneFormatter=*/true);
  ASSERT_EQ(2 * Lines.size(), R.Lines);
  EXPECT_EQ(std::vector<size_t>(), R.Mismatches);
}

TEST(UnwrappedLineFormatterTest, DryRunRecordsNothing) {
  FormatStyle Style = getOVRAStyle();
  Style.ColumnLimit = 20;
  Result R = probe("int x = aaaa + bbbbbb * cccc - dddd;\nint  y;\n", Style);
  EXPECT_EQ(2u, R.Lines);
  EXPECT_EQ(0u, R.ReplacementsAfterDryRun);
  EXPECT_FALSE(R.AnyFrozen);
}

} // namespace
