//===- AnnotationReuseTest.cpp - Lines kept annotated across runs ---------===//
//
// A text with conditional branches is laid out once per run, and most
// lines are the same in every run. The pass framework leaves a line that
// the run before annotated and measured as it is. These tests run a pass
// that measures and lays out like the formatter, and checks every reused
// line against a fresh annotation and measurement of it: the reuse must
// leave exactly what annotating again would give.
//
//===----------------------------------------------------------------------===//

#include "Engine/TokenAnalyzer.h"

#include "AnalyzerTestSupport.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnnotator.h"
#include "Style/Format.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tresk {
namespace format {
namespace {

// What annotation and measurement leave on a line and its tokens, with a
// name per entry for the failure message.
struct LineState {
  std::vector<long long> Values;
  std::vector<std::string> Names;

  void add(const std::string &Name, long long Value) {
    Names.push_back(Name);
    Values.push_back(Value);
  }
};

LineState stateOf(const AnnotatedLine &Line) {
  LineState S;
  S.add("Kind", static_cast<long long>(Line.Kind));
  S.add("MightBeFunctionDeclaration", Line.MightBeFunctionDeclaration);
  S.add("IsMultiVarDeclaration", Line.IsMultiVarDeclaration);
  for (const FormatToken *T = Line.FirstToken; T; T = T->Next) {
    const std::string P = T->Text.str() + ".";
    auto Add = [&](const char *Name, long long Value) {
      S.add(P + Name, Value);
    };
    Add("Kind", T->getKind());
    Add("SyntacticType", static_cast<long long>(T->SyntacticType));
    Add("BreakBeforeRequired", T->BreakBeforeRequired);
    Add("BreakBeforeAllowed", T->BreakBeforeAllowed);
    Add("SpacesBefore", T->spacesBefore());
    Add("EndsTemplateDeclaration", T->EndsTemplateDeclaration);
    Add("PackingState", static_cast<long long>(T->PackingState));
    Add("EnclosingBracketKind", T->EnclosingBracketKind);
    Add("ArgumentCount", T->argumentCount());
    Add("BlockArgumentCount", T->blockArgumentCount());
    Add("LengthFromLineStart", T->lengthFromLineStart());
    Add("UnbreakableTailWidth", T->unbreakableTailWidth());
    Add("BindStrength", T->BindStrength);
    Add("NestingDepth", T->nestingDepth());
    Add("IndentDepth", T->indentDepth());
    Add("BreakPenalty", T->breakPenalty());
    Add("LongestSelectorWidth", T->longestSelectorWidth());
    Add("FakeLParens", static_cast<long long>(T->fakeLParens().size()));
    for (prec::Level L : T->fakeLParens())
      Add("FakeLParen", L);
    Add("FakeRParens", T->fakeRParens());
    Add("OperatorPos", T->operatorPos());
    Add("StartsBinaryExpr", T->StartsBinaryExpr);
    Add("EndsBinaryExpr", T->EndsBinaryExpr);
    Add("InMultiVarDeclaration", T->InMultiVarDeclaration);
    Add("MatchingBracket", T->MatchingBracket != nullptr);
    Add("NextOperatorToken", T->nextOperatorToken() != nullptr);
    Add("LayoutRole", T->layoutRole() != nullptr);
    if (const auto *List =
            dynamic_cast<const CommaSeparatedList *>(T->layoutRole())) {
      Add("CommaTokens", static_cast<long long>(List->CommaTokens.size()));
      for (unsigned W : List->ItemWidths)
        Add("ItemWidth", W);
      Add("Layouts", static_cast<long long>(List->Layouts.size()));
      for (const CommaSeparatedList::ColumnFormat &F : List->Layouts)
        Add("LayoutRowWidth", F.RowWidth);
    }
  }
  return S;
}

// Measures and lays out like the formatter pass (without its derived
// style) and checks each reused line before the layout reads it. As the
// formatter, it settles which lines may be kept before the layout, unless
// told to leave that to the check after the run.
class CheckingPass : public LayoutPass {
public:
  CheckingPass(const Environment &Env, const FormatStyle &Style,
               bool SettlesBeforeLayout = true)
      : LayoutPass(Env, Style), SettlesBeforeLayout(SettlesBeforeLayout) {}

  /// Whether each reused line is annotated and measured again for the
  /// check: that takes the reused state off the line (its layout roles
  /// among it), so a check of what a run hands on to the next leaves it.
  bool ComparesReusedLines = true;
  unsigned Reused = 0;
  /// The layout roles reused lines came into their run with.
  unsigned RolesOnReusedLines = 0;
  /// The first token of each reused line.
  std::vector<std::string> ReusedFirst;
  /// Lines that came into a run already taken as settled.
  unsigned SettledBefore = 0;
  std::vector<std::string> Mismatches;
  /// Every token of every run's lines.
  std::vector<const FormatToken *> SeenTokens;

protected:
  bool reusesAnnotations() const override { return true; }

  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &Tokens) override {
    AffectedRanges.computeAffectedLines(Lines.begin(), Lines.end());
    for (const AnnotatedLine *Line : Lines)
      for (const FormatToken *T = Line->FirstToken; T; T = T->Next)
        SeenTokens.push_back(T);
    // A line taken as settled is not laid out: every token must be frozen,
    // none a raw string and none hold nested lines.
    for (const AnnotatedLine *Line : Lines) {
      if (!Line->Settled)
        continue;
      ++SettledBefore;
      for (const FormatToken *T = Line->FirstToken; T; T = T->Next)
        if (!T->Frozen || !T->childLines().empty() ||
            T->Text.find("R\"") != ovra::StringRef::npos)
          Mismatches.push_back("taken as settled: " + T->Text.str());
    }
    for (AnnotatedLine *Line : Lines) {
      if (!Line->AnnotationReused) {
        Annotator.calculateFormattingInformation(*Line);
        continue;
      }
      ++Reused;
      ReusedFirst.push_back(Line->FirstToken->Text.str());
      for (const FormatToken *T = Line->FirstToken; T; T = T->Next)
        RolesOnReusedLines += T->layoutRole() != nullptr;
      if (!ComparesReusedLines)
        continue;
      LineState Kept = stateOf(*Line);
      Line->clearAnnotation();
      Annotator.annotate(*Line);
      Annotator.calculateFormattingInformation(*Line);
      LineState Fresh = stateOf(*Line);
      if (Kept.Values == Fresh.Values)
        continue;
      size_t I = 0;
      while (I < Kept.Values.size() && I < Fresh.Values.size() &&
             Kept.Values[I] == Fresh.Values[I])
        ++I;
      Mismatches.push_back(
          I < Kept.Names.size()
              ? Kept.Names[I] + ": kept " + std::to_string(Kept.Values[I]) +
                    ", fresh " +
                    (I < Fresh.Values.size() ? std::to_string(Fresh.Values[I])
                                             : std::string("none"))
              : std::string("fresh state is longer"));
    }
    Annotator.setCommentLineLevels(Lines);
    if (SettlesBeforeLayout)
      settleAnnotationInputs(Lines);

    RunLayout Run(*this, Tokens, /*BinPackInconclusive=*/false);
    Run.Formatter.setPenaltyUnused();
    Run.Formatter.format(Lines, /*DryRun=*/false);
    return {Run.Whitespace.takeReplacements(), 0};
  }

private:
  const bool SettlesBeforeLayout;
};

struct ReuseCase {
  const char *What;
  const char *Language; // file name
  const char *Shared;   // the lines every run has
};

// Each shared text once after a conditional, so that it is part of two
// runs, and once inside a third branch, so that a run lacks it in between.
std::string twoRuns(const char *Shared) {
  return std::string("#if A\nint a;\n#else\nint b;\n#endif\n") + Shared +
         "\n#if C\nint c;\n#elif D\nint d;\n#endif\n";
}

TEST(AnnotationReuseTest, ReusedLinesEqualAFreshAnnotation) {
  const ReuseCase Cases[] = {
      // Annotation gives a type it keeps for the next run, and that type
      // changes the next annotation.
      {"kept type", "x.java", "a->b(c, d)->e(f, g);"},
      // A rule looks at the type of a token ahead, which still holds what
      // the last annotation gave it.
      {"type of a token ahead", "x.js", "while (!*ok) {\n  f();\n}"},
      {"overloaded call operator", "x.cpp",
       "bool operator()(int a, int b) const { return a < b; }"},
      // Measurement pins a break before an item it has already measured.
      {"trailing comment in a list", "x.cpp",
       "int x[] = {1,\n           2, // two\n           3};"},
      {"enumerator comments", "x.cpp",
       "enum E {\n  A,\n  B, ///< b\n  C ///< c\n};"},
      // The line joiner shifts and respaces the lines it merges.
      {"short function", "x.cpp", "void f() { return; }"},
      {"empty block", "x.cpp", "void g() {\n}"},
      {"short if", "x.cpp", "void h() {\n  if (a) return;\n}"},
      // Layout roles stay with a kept line.
      {"braced list", "x.cpp", "int y[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};"},
      {"declarations", "x.cpp",
       "int *p, *q;\nstd::vector<std::vector<int>> v;\ntemplate <typename T> "
       "void t(T a, T b);"},
      // Never settled: a raw string's nested edits pass the frozen check,
      // and a short function joins its lines around a nested block.
      {"raw string", "x.cpp", "const char *r = R\"(a   b)\";\nint z;"},
      {"nested block in a short function", "x.cpp",
       "void k() {\n  g([] { return 1; });\n}\nvoid m() {\n}"},
  };
  for (const FormatStyle &Style :
       {getOVRAStyle(), getGoogleStyle(FormatStyle::LanguageKind::Cpp)}) {
    for (const ReuseCase &C : Cases) {
      for (bool Settles : {true, false}) {
        FormatStyle S = Style;
        if (ovra::StringRef(C.Language).endswith(".java"))
          S = getGoogleStyle(FormatStyle::LanguageKind::Java);
        if (ovra::StringRef(C.Language).endswith(".js"))
          S = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
        // A third branch makes a third run, which takes what the second run
        // found settled.
        std::string Code = twoRuns(C.Shared) +
                           "#if E\nint e;\n#elif F\nint f;\n#else\nint g;\n"
                           "#endif\n";
        auto Env = wholeTextEnvironment(Code, C.Language);
        CheckingPass Pass(*Env, S, Settles);
        Pass.process();
        EXPECT_GT(Pass.Reused, 0u) << C.What;
        EXPECT_GT(Pass.SettledBefore, 0u) << C.What;
        for (const std::string &M : Pass.Mismatches)
          ADD_FAILURE() << C.What << (Settles ? " (settled)" : "") << ": " << M;
      }
    }
  }
}

// The first run's annotation is kept too: with two runs, the second reuses
// the shared lines, unless the first run's measurement pinned a break
// before a token it had measured already.
TEST(AnnotationReuseTest, TheSecondRunReusesTheFirstRunsLines) {
  struct TwoRunCase {
    const char *Shared;
    const char *First;
    bool ExpectReuse;
  };
  const TwoRunCase Cases[] = {
      {"x = y * z;", "x", true},
      {"f(a, /* b */ c);", "f", true},
      {"v = {1,\n     2, // two\n     3};", "v", false},
  };
  for (const TwoRunCase &C : Cases) {
    const std::string Code =
        std::string("#if A\nint a;\n#else\nint b;\n#endif\n") + C.Shared + "\n";
    auto Env = wholeTextEnvironment(Code, "x.cpp");
    CheckingPass Pass(*Env, getOVRAStyle());
    Pass.process();
    EXPECT_EQ(std::count(Pass.ReusedFirst.begin(), Pass.ReusedFirst.end(),
                         C.First) == 1,
              C.ExpectReuse)
        << C.Shared;
    for (const std::string &M : Pass.Mismatches)
      ADD_FAILURE() << C.Shared << ": " << M;
  }
}

// A branch that opens a block shifts the level of every line after it, so
// the runs have other lines over the same tokens. A run's lines at the
// level of a line kept in the run before take over what it kept where the
// tokens are the same.
TEST(AnnotationReuseTest, LinesOverTheSameTokensAtAnotherLevel) {
  const char *const Shared = "int f(int x);\n"
                             "std::vector<int> g(const int *p, int &r);\n"
                             "template <typename T> struct S : B<T> {\n"
                             "  S() : m(1) {}\n"
                             "  int m;\n"
                             "};\n"
                             "int y[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};\n";
  struct LevelCase {
    const char *What;
    std::string Code;
    bool ExpectReuse;
    // How many runs reuse the shared line that starts with "std": a run
    // whose line is another pooled line than the one kept takes it over.
    long StdReused;
  };
  const LevelCase Cases[] = {
      {"levels 2, 1, 2",
       std::string("struct O {\n#if A\nstruct N {\n#elif B\nint b;\n"
                   "#else\nstruct M {\n#endif\n") +
           Shared + "#if A\n};\n#elif B\n#else\n};\n#endif\n};\n",
       true, 2},
      // Lines at the top level are measured otherwise (breaks after return
      // types, say): they are annotated again.
      {"levels 1, 0, 1",
       std::string("#if A\nstruct N {\n#elif B\nint b;\n#else\n"
                   "struct M {\n#endif\n") +
           Shared + "#if A\n};\n#elif B\n#else\n};\n#endif\n",
       false, 0},
      // Kept at level 1 in the second run, then at the top level, where
      // return types are broken after otherwise.
      {"levels 1, 1, 0",
       std::string("#if A\nstruct N {\n#elif B\nstruct M {\n#else\n"
                   "#endif\n") +
           Shared + "#if A\n};\n#elif B\n};\n#else\n#endif\n",
       false, 1},
      // Same first and last token and as many tokens, other tokens between.
      {"other tokens between",
       "int a = f(\n#if A\n    1\n#elif B\n    2\n#else\n    3\n#endif\n"
       ");\n",
       false, 0},
  };
  FormatStyle TopLevelBreaks = getOVRAStyle();
  TopLevelBreaks.AlwaysBreakAfterReturnType =
      FormatStyle::ReturnTypeBreakingStyle::TopLevel;
  FormatStyle Tabs = getOVRAStyle();
  Tabs.UseTab = FormatStyle::UseTabStyle::ForIndentation;
  for (const FormatStyle &Style : {getOVRAStyle(), TopLevelBreaks, Tabs}) {
    for (const LevelCase &C : Cases) {
      auto Env = wholeTextEnvironment(C.Code, "x.cpp");
      CheckingPass Pass(*Env, Style);
      Pass.process();
      if (C.ExpectReuse) {
        EXPECT_GT(Pass.Reused, 0u) << C.What;
      }
      EXPECT_EQ(C.StdReused, std::count(Pass.ReusedFirst.begin(),
                                        Pass.ReusedFirst.end(), "std"))
          << C.What;
      for (const std::string &M : Pass.Mismatches)
        ADD_FAILURE() << C.What << ": " << M;
    }
  }
}

// The lists of a kept line hold their layout roles into the next run that
// reuses the line, also where a line at another level takes them over and
// hands them on in turn, and every role is gone when the pass is done.
TEST(AnnotationReuseTest, KeptListsPassFromRunToRunAndGoAfterThePass) {
  const std::string Lists = "int y[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};\n"
                            "f({1, 2}, {3, 4}, g(5, 6));\n"
                            "int z[] = {1, 2};\n";
  struct ListCase {
    const char *What;
    std::string Code;
    // The braced lists with a comma (four) in each run after the first.
    unsigned ReusedRoles;
  };
  const ListCase Cases[] = {
      {"same level",
       "#if A\nint a;\n#elif B\nint b;\n#else\nint c;\n"
       "#endif\n" +
           Lists,
       8},
      // Levels 2, 1, 2, 1: each run takes over what the other level's lines
      // kept in the run before.
      {"levels 2, 1, 2, 1",
       "struct O {\n#if A\nstruct N {\n#elif B\nint b;\n#elif C\n"
       "struct M {\n#else\nint d;\n#endif\n" +
           Lists + "#if A\n};\n#elif B\n#elif C\n};\n#else\n#endif\n};\n",
       12},
  };
  for (const ListCase &C : Cases) {
    // The roles the kept lines carry, the same whether or not the check
    // annotates them again.
    unsigned Roles[2] = {0, 0};
    for (bool Compares : {true, false}) {
      auto Env = wholeTextEnvironment(C.Code, "x.cpp");
      FrontEnd Front; // Keeps the tokens alive after the pass.
      CheckingPass Pass(*Env, getOVRAStyle());
      Pass.ComparesReusedLines = Compares;
      Pass.process(&Front);
      // Every run after the first reuses the list lines.
      EXPECT_GE(Pass.Reused, 9u) << C.What;
      Roles[Compares] = Pass.RolesOnReusedLines;
      for (const std::string &M : Pass.Mismatches)
        ADD_FAILURE() << C.What << ": " << M;
      for (const FormatToken *Tok : Pass.SeenTokens)
        EXPECT_EQ(nullptr, Tok->layoutRole())
            << C.What << (Compares ? "" : " (unchecked)") << ": "
            << Tok->Text.str();
    }
    EXPECT_EQ(Roles[1], C.ReusedRoles) << C.What;
    EXPECT_EQ(Roles[0], Roles[1]) << C.What;
  }
}

// Compact namespaces respace the closing lines before the joiner merges
// them; that must be taken back like the merge itself, also where the
// merge is refused (no column limit and the closings on lines of their
// own).
TEST(AnnotationReuseTest, CompactNamespaceClosingsAreTakenBack) {
  const char *const Closings[] = {
      "namespace A {\nnamespace B {\nint x;\n}\n}",
      "namespace A {\nnamespace B {\nint x;\n} // B\n} // A",
  };
  for (unsigned Limit : {80u, 0u}) {
    FormatStyle Style = getOVRAStyle();
    Style.CompactNamespaces = true;
    Style.ColumnLimit = Limit;
    for (const char *Shared : Closings) {
      std::string Code = twoRuns(Shared);
      auto Env = wholeTextEnvironment(Code, "x.cpp");
      CheckingPass Pass(*Env, Style);
      Pass.process();
      EXPECT_GT(Pass.Reused, 0u) << Shared;
      for (const std::string &M : Pass.Mismatches)
        ADD_FAILURE() << "limit " << Limit << ", " << Shared << ": " << M;
    }
  }
}

// The reuse check compares what annotation reads word for word: a change
// to one token's kind, type or required break, or a line that the joiner
// extended, must not pass for the same line.
class InputsPass : public TokenAnalyzer {
public:
  InputsPass(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &, ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    if (Lines.size() < 2)
      return {};
    AnnotatedLine &Line = *Lines[0];
    std::vector<uint32_t> Words;
    appendAnnotationInputs(Line, Words);
    EXPECT_TRUE(sameAnnotationInputs(Line, Words));
    FormatToken &Mid = *Line.FirstToken->Next;
    const std::function<void(bool Undo)> Changes[] = {
        [&](bool Undo) {
          Line.FirstToken->setKind(Undo ? tok::kw_int : tok::kw_char);
        },
        [&](bool Undo) {
          Mid.SyntacticType =
              Undo ? TokenType::PointerOrReference : TokenType::BinaryOperator;
        },
        [&](bool Undo) { Mid.BreakBeforeRequired = !Undo; },
        [&](bool Undo) {
          Line.LastToken->Next = Undo ? nullptr : Lines[1]->FirstToken;
        },
    };
    for (const auto &Change : Changes) {
      Change(/*Undo=*/false);
      EXPECT_FALSE(sameAnnotationInputs(Line, Words));
      Change(/*Undo=*/true);
      EXPECT_TRUE(sameAnnotationInputs(Line, Words));
    }
    Words.push_back(Words.back());
    EXPECT_FALSE(sameAnnotationInputs(Line, Words));
    EXPECT_FALSE(sameAnnotationInputs(
        Line, ovra::ArrayRef<uint32_t>(Words).slice(0, Words.size() - 2)));
    Checked = true;
    return {};
  }

public:
  bool Checked = false;
};

// Annotated with a read log, a line is kept where a new annotation would
// read the same: a token's type may change where the reset clears it
// anyway, and a required break where measurement raised it before reading
// it; the rest must hold.
class LoggedInputsPass : public TokenAnalyzer {
public:
  LoggedInputsPass(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

  struct Change {
    const char *What;
    std::function<void(AnnotatedLine &Line)> Apply;
    bool Holds;
  };
  std::vector<Change> Changes;
  unsigned Checked = 0;

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    for (const Change &C : Changes) {
      AnnotatedLine &Line = *Lines[0];
      // Annotated and measured as the pass framework does for a line it
      // may keep, from what the run before left.
      std::vector<uint32_t> Words;
      appendAnnotationInputs(Line, Words);
      Line.clearAnnotation();
      Line.LateBreakRaised = false;
      Annotator.annotate(Line, &Words);
      Annotator.calculateFormattingInformation(Line);
      EXPECT_TRUE(sameAnnotationInputs(Line, Words)) << C.What;
      C.Apply(Line);
      EXPECT_EQ(sameAnnotationInputs(Line, Words), C.Holds) << C.What;
      ++Checked;
    }
    return {};
  }
};

// Token \p Index of \p Line.
FormatToken &tokenAt(AnnotatedLine &Line, unsigned Index) {
  FormatToken *Tok = Line.FirstToken;
  while (Index-- > 0)
    Tok = Tok->Next;
  return *Tok;
}

TEST(AnnotationReuseTest, LoggedInputsAskOnlyWhatAnnotationRead) {
  struct Case {
    const char *Code;
    const char *Language;
    LoggedInputsPass::Change Change;
  };
  auto SetType = [](unsigned Index, TokenType Type) {
    return
        [=](AnnotatedLine &Line) { tokenAt(Line, Index).SyntacticType = Type; };
  };
  const Case Cases[] = {
      // "int * p ;": the reset clears the "*"'s type, unless it is one the
      // annotator keeps.
      {"int *p;\nint q;\n",
       "x.cpp",
       {"a type the reset clears", SetType(1, TokenType::BinaryOperator),
        true}},
      {"int *p;\nint q;\n",
       "x.cpp",
       {"a type the reset keeps", SetType(1, TokenType::OverloadedOperator),
        false}},
      {"int *p;\nint q;\n",
       "x.cpp",
       {"a kind",
        [](AnnotatedLine &Line) { Line.FirstToken->setKind(tok::kw_char); },
        false}},
      {"int *p;\nint q;\n",
       "x.cpp",
       {"a break measurement raised before reading it",
        [](AnnotatedLine &Line) {
          tokenAt(Line, 2).BreakBeforeRequired = true;
        },
        true}},
      {"int *p;\nint q;\n",
       "x.cpp",
       {"a break raised after measuring the token",
        [](AnnotatedLine &Line) { Line.LateBreakRaised = true; }, false}},
      {"int *p;\nint q;\n",
       "x.cpp",
       {"a line the joiner extended",
        [](AnnotatedLine &Line) { Line.LastToken->Next = Line.FirstToken; },
        false}},
      // "import std ;" stops the annotating parser at "std": every rule
      // reads the ";" as it is.
      {"import std;\nint q;\n",
       "x.cpp",
       {"a token the parser never reached",
        SetType(2, TokenType::BinaryOperator), false}},
      {"import std;\nint q;\n",
       "x.cpp",
       {"the token the parser stopped at",
        SetType(1, TokenType::BinaryOperator), true}},
      // "a = ! b ;": the "!" looks at the type "b" still has from the run
      // before.
      {"a = !b;\nq();\n",
       "x.js",
       {"a type read ahead, the same answer",
        SetType(3, TokenType::UnaryOperator), true}},
      {"a = !b;\nq();\n",
       "x.js",
       {"a type read ahead, another answer",
        SetType(3, TokenType::BinaryOperator), false}},
  };
  for (const Case &C : Cases) {
    const std::string Code = C.Code;
    auto Env = wholeTextEnvironment(Code, C.Language);
    FormatStyle Style =
        ovra::StringRef(C.Language).endswith(".js")
            ? getGoogleStyle(FormatStyle::LanguageKind::JavaScript)
            : getOVRAStyle();
    LoggedInputsPass Pass(*Env, Style);
    Pass.Changes.push_back(C.Change);
    Pass.process();
    EXPECT_EQ(Pass.Checked, 1u) << C.Change.What;
  }
}

TEST(AnnotationReuseTest, InputsCompareExactly) {
  const std::string Code = "int *p;\nint q;\n";
  auto Env = wholeTextEnvironment(Code, "x.cpp");
  InputsPass Pass(*Env, getOVRAStyle());
  Pass.process();
  EXPECT_TRUE(Pass.Checked);
}

// Lays out one run like CheckingPass, but first takes the lines at the given
// indexes as laid out by an earlier run: their tokens frozen and each line
// marked settled.
class PresettledPass : public LayoutPass {
public:
  PresettledPass(const Environment &Env, const FormatStyle &Style,
                 std::vector<size_t> Settled)
      : LayoutPass(Env, Style), Presettled(std::move(Settled)) {}

  bool Joined = false;

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &Tokens) override {
    measureAll(Annotator, Lines);
    Annotator.setCommentLineLevels(Lines);
    for (size_t I : Presettled) {
      for (FormatToken *T = Lines[I]->FirstToken; T; T = T->Next)
        T->Frozen = true;
      Lines[I]->Settled = true;
    }
    RunLayout Run(*this, Tokens, /*BinPackInconclusive=*/false);
    Run.Formatter.setPenaltyUnused();
    Run.Formatter.format(Lines, /*DryRun=*/false);
    Joined = Lines.size() >= 3 && Lines[0]->LastToken == Lines[2]->LastToken;
    return {Run.Whitespace.takeReplacements(), 0};
  }

private:
  std::vector<size_t> Presettled;
};

// A joined line is settled only when every line joined into it is: a part
// that an earlier run laid out does not spare the others their layout.
TEST(AnnotationReuseTest, JoinedLineWithAnUnsettledPartIsLaidOut) {
  const std::string Code = "void f() {\n  return   1;\n}\n";
  FormatStyle Style = getOVRAStyle();
  Style.AllowShortFunctionsOnASingleLine = FormatStyle::ShortFunctionStyle::All;
  const std::vector<std::vector<size_t>> Cases = {{0}, {2}};
  for (const std::vector<size_t> &Settled : Cases) {
    auto Env = wholeTextEnvironment(Code, "x.cpp");
    PresettledPass Pass(*Env, Style, Settled);
    tooling::Replacements Fixes = Pass.process().first;
    EXPECT_TRUE(Pass.Joined) << "settled part: " << Settled[0];
    ovra::ValueOrError<std::string> Result =
        tooling::applyAllReplacements(Code, Fixes);
    ASSERT_TRUE(bool(Result));
    EXPECT_NE(Result->find("return 1;"), std::string::npos) << *Result;
  }
}

} // namespace
} // namespace format
} // namespace tresk
