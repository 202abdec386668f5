//===- DeepNestingWorkTest.cpp - Work bounds on deeply nested input ------===//
//
// Small inputs with hundreds of nested brackets of mixed kinds, or long
// runs of comments, made the layout search take seconds. These tests count
// the work the search does instead of timing it.
//
//===----------------------------------------------------------------------===//

#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatToken.h"
#include "Passes/Reformat.h"
#include "Style/Format.h"

#include "PassTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

using namespace tresk;
using namespace tresk::format;

namespace {

// Depth brackets of kinds picked by a fixed pseudo-random sequence around
// one name, as in "f(A<{[x]}>)".
std::string mixedNesting(unsigned Depth, uint32_t Seed) {
  static const char *const Pairs[][2] = {{"(", ")"}, {"[", "]"},  {"{", "}"},
                                         {"<", ">"}, {"f(", ")"}, {"A<", ">"}};
  std::string Open, Close;
  for (unsigned I = 0; I != Depth; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    const char *const *Pair = Pairs[(Seed >> 16) % 6];
    Open += Pair[0];
    Close.insert(0, Pair[1]);
  }
  return "int a;\n" + Open + "x" + Close + ";\nint b;\n";
}

std::string withoutWhitespace(const std::string &Text) {
  std::string Result;
  for (char C : Text)
    if (!std::isspace(static_cast<unsigned char>(C)))
      Result += C;
  return Result;
}

// Formats nested inputs of depths 40 and 50 in a JavaScript style, the
// counter read by Take reset before each, and checks that it stays below
// PerLevel for each level of depth and that no bracket is lost.
void expectWorkPerLevelBelow(size_t (*Take)(), size_t PerLevel) {
  struct Case {
    unsigned Depth;
    uint32_t Seed;
  } Cases[] = {{40, 11}, {50, 12}};
  FormatStyle Style = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Depth);
    std::string Code = mixedNesting(C.Depth, C.Seed);
    Take();
    std::string Out = applied(Code, reformat(Style, Code, whole(Code), "x.js"));
    size_t Counted = Take();
    EXPECT_LT(Counted, PerLevel * C.Depth);
    EXPECT_EQ(withoutWhitespace(Code), withoutWhitespace(Out));
  }
}

TEST(DeepNestingWorkTest, SeenStatesAreToldApartWithoutWalkingTheirScopes) {
  // States that differ only in an outer scope hashed alike, so the seen-set
  // fell back to ordering them, and each comparison walked both scope
  // stacks: millions of entries compared at depth 40, seconds at depth
  // 200. Hashed on all their scopes once they collide, they only meet
  // when equivalent. Some thousands per level now; it was millions in all.
  expectWorkPerLevelBelow(ScopeStack::takeEntriesCompared, 2000);
}

TEST(DeepNestingWorkTest, LineBreaksCopyEachOuterScopeOnce) {
  // A line break sets a flag on every enclosing scope. Each state the
  // search made from one predecessor copied the whole shared chain of
  // scopes for itself: work in proportion to the depth for every state,
  // tens of seconds on 1-2 KB inputs. The flagged chain is now made once
  // per shared entry: 32,432 and 24,568 entries copied, 349,044 and
  // 213,267 with a copy per state.
  expectWorkPerLevelBelow(ScopeStack::takeEntriesCopied, 1500);
}

TEST(DeepNestingWorkTest, BlockArgumentsAreScannedOnce) {
  // Without a column limit a method expression looks for the breaks of the
  // input and, after each block argument, for selector parts at the
  // block's depth. Blocks at alternating depths, as in
  // "f(^{ x; }, g(^{ y; }), ...)", had each search walk to the expression's
  // end: 1.5 million tokens for 800 blocks, seconds for some thousands.
  std::string Args;
  for (unsigned I = 0; I != 400; ++I)
    Args += "^{ x; }, g(^{ y; }), ";
  std::string Code = "void h() {\n  [obj m:f(" + Args + "z) last:1];\n}\n";
  FormatStyle Style = getWebKitStyle();
  Style.Language = FormatStyle::LanguageKind::ObjC;
  ContinuationIndenter::takeMethodExprTokensScanned();
  std::string Out = applied(Code, reformat(Style, Code, whole(Code), "x.m"));
  EXPECT_LT(ContinuationIndenter::takeMethodExprTokensScanned(), Code.size());
  EXPECT_EQ(withoutWhitespace(Code), withoutWhitespace(Out));
}

TEST(DeepNestingWorkTest, RunsOfCommentsAreWalkedOnce) {
  // The layout asks for the tokens before and after a comment at every
  // comment it places; walking the run each time took a minute for 20,000
  // comments in a loop head. Each run is now walked once per line layout.
  // In JavaScript the layout and the break rules also asked, for each
  // comment, whether a break in it would end the statement, walking the
  // run to the code on both sides: 100 million comments stepped over here,
  // and a minute and a half for 100,000 comments after "x = a".
  const unsigned Count = 2000;
  std::string Run;
  for (unsigned I = 0; I != Count; ++I)
    Run += "/* c */ ";
  const struct {
    const char *Name, *Before, *After, *FileName;
    unsigned ColumnLimit; // 0: the style's own
  } Cases[] = {
      {"loop head", "void f() {\n  for (int i = 0; ", "i < n; ++i) {\n  }\n}\n",
       "x.cpp", 0},
      {"before the loop's )", "void f() {\n  for (int i = 0; i < n; ++i ",
       ") {\n  }\n}\n", "x.cpp", 0},
      {"call arguments", "void f() {\n  g(a, ", "b);\n}\n", "x.cpp", 0},
      {"braced list", "int x[] = {1, ", "2};\n", "x.cpp", 0},
      {"template arguments", "A<int, ", "B> x;\n", "x.cpp", 0},
      {"condition", "void f() {\n  if (a && ", "b) {\n  }\n}\n", "x.cpp", 0},
      {"ending the line", "int x = 1; ", "\nint y;\n", "x.cpp", 0},
      {"object literal", "var x = {a: 1, ", "b: 2};\n", "x.js", 0},
      // Whether a break inside one of them would end the statement is a
      // question about the code around the whole run.
      {"after a JavaScript value", "x = a ", ";\n", "x.js", 0},
      // A line of comments alone after a statement: at 20 columns one or
      // two stand on each line, and the search tries a break before each.
      {"a line of comments after a statement", "f();\n", "\n", "x.cpp", 20},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Code = C.Before + Run + C.After;
    FormatStyle Style = getOVRAStyle();
    if (ovra::StringRef(C.FileName).endswith(".js"))
      Style = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
    if (C.ColumnLimit != 0) {
      Style = getGoogleStyle(FormatStyle::LanguageKind::Cpp);
      Style.ColumnLimit = C.ColumnLimit;
    }
    ContinuationIndenter::takeCommentRunTokensWalked();
    FormatToken::takeCommentsSkipped();
    std::string Out =
        applied(Code, reformat(Style, Code, whole(Code), C.FileName));
    EXPECT_LT(ContinuationIndenter::takeCommentRunTokensWalked(), 4 * Count);
    EXPECT_LT(FormatToken::takeCommentsSkipped(), 16 * Count);
    EXPECT_EQ(withoutWhitespace(Code), withoutWhitespace(Out));
  }
}

TEST(DeepNestingWorkTest, CommentsBeforeALineAreWalkedOnce) {
  // Questions about a line's first code, asked at every token of some kind,
  // walked the comments before it each time: 40 seconds for 100,000
  // comments before a call of 10,000 function literals.
  const unsigned Count = 2000;
  std::string Run;
  for (unsigned I = 0; I != Count; ++I)
    Run += "/* c */ ";
  const struct {
    const char *Name, *Before, *Item, *After, *FileName;
  } Cases[] = {
      // The penalties: whether the line starts with `for`.
      {"a + chain", "int x = a", " + b", ";\n", "x.cpp"},
      // The break rules at a block's brace: whether the line declares an
      // enum, a class or a struct.
      {"function literals", "f(", "function() { a(); }, ", "0);\n", "x.js"},
      {"lambdas", "int x = f(", "[] { a(); }, ", "0);\n", "x.cpp"},
      // The parser at a `(` and at a `=`: whether the line declares a type
      // alias; at a declaration's comma: whether the line is a `for`.
      {"calls", "x = ", "f(a) + ", "0;\n", "x.js"},
      {"assignments", "x = ", "a = ", "0;\n", "x.js"},
      {"declarators", "int a", ", b", ";\n", "x.cpp"},
      // The spaces: whether the line is a directive, at a `<`.
      {"comparisons", "bool x = a", " < b", ";\n", "x.cpp"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Code = Run + C.Before;
    for (unsigned I = 0; I != Count; ++I)
      Code += C.Item;
    Code += C.After;
    FormatStyle Style = getOVRAStyle();
    if (ovra::StringRef(C.FileName).endswith(".js"))
      Style = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
    FormatToken::takeCommentsSkipped();
    std::string Out =
        applied(Code, reformat(Style, Code, whole(Code), C.FileName));
    EXPECT_LT(FormatToken::takeCommentsSkipped(), 16 * Count);
    EXPECT_EQ(withoutWhitespace(Code), withoutWhitespace(Out));
  }
}

TEST(DeepNestingWorkTest, ChainsOfAnnotationCallsAreWalkedOnce) {
  // Whether the calls before a token lead its line was asked at each break
  // the search tried, and walked back to the line's start each time: 6
  // seconds for a line of 10,000 calls and names.
  const unsigned Count = 2000;
  const struct {
    const char *Name, *Item, *After;
  } Cases[] = {
      {"calls and names", "X(a) FOOBAR ", "int x;\n"},
      {"calls", "FOO1(a) ", "int x;\n"},
      {"calls with comments", "FOO(a, b) /* c */ ", "void f();\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Code;
    for (unsigned I = 0; I != Count; ++I)
      Code += C.Item;
    Code += C.After;
    ContinuationIndenter::takeAnnotationLinksWalked();
    std::string Out =
        applied(Code, reformat(getOVRAStyle(), Code, whole(Code), "x.cpp"));
    EXPECT_LT(ContinuationIndenter::takeAnnotationLinksWalked(), 4 * Count);
    EXPECT_EQ(withoutWhitespace(Code), withoutWhitespace(Out));
  }
}

} // namespace
