// What a pass frees early, and what it must still leave: the lexer's list
// of tokens goes once a pass has parsed a front end that no later pass
// takes over, and the lines of a run take their child lines off every
// token when they go.

#include "Passes/NamespaceEndCommentsFixer.h"
#include "Passes/UsingDeclarationsSorter.h"

#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "PassTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace tresk;
using namespace tresk::format;

namespace {

TEST(PassMemoryTest, OnlyAFrontEndKeptForALaterPassListsItsTokens) {
  // Two runs, so the list would be read again after the first if anything
  // still did.
  const std::string Code = "#if A\nnamespace a {\nusing b::y;\nusing b::x;\n"
                           "}\n#else\nint w;\n#endif\n";
  const FormatStyle Style = getOVRAStyle();
  for (bool Keep : {true, false}) {
    std::unique_ptr<Environment> Env =
        Environment::CreateVirtualEnvironment(Code, "a.cpp", whole(Code));
    FrontEnd Front;
    Front.KeepRuns = Keep;
    tooling::Replacements Edits =
        NamespaceEndCommentsFixer(*Env, Style).process(&Front).first;
    EXPECT_EQ(1u, Edits.size()) << Keep;
    ovra::ArrayRef<FormatToken *> Tokens = Front.getTokens();
    if (!Keep) {
      EXPECT_TRUE(Tokens.empty());
      continue;
    }
    ASSERT_FALSE(Tokens.empty());
    EXPECT_TRUE(Tokens.front()->is(tok::hash));
    EXPECT_TRUE(Tokens.back()->is(tok::eof));
    // The sorter reads the kept tokens and still finds its lines.
    Front.thaw();
    EXPECT_TRUE(UsingDeclarationsSorter::sortsAlikeBefore(*Env, Front, Edits));
  }
}

// A line finds the tokens it gave child lines by walking its own tokens:
// wherever such a token stands, none may keep a line after the run.
TEST(PassMemoryTest, NoTokenKeepsChildLinesAfterTheRuns) {
  struct Case {
    const char *Name;
    const char *Code;
  } Cases[] = {
      {"OneLambda", "auto f = [] { g(); };\n"},
      {"TwoLambdasOnALine", "h([] { a(); }, [] { b(); });\n"},
      {"NestedLambdas", "h([] { k([] { c(); }); });\n"},
      {"InTwoRuns", "#if A\nauto f = [] { g(); };\n#else\nh([] { b(); });\n"
                    "#endif\n"},
      // Cut off inside the body, the line ends on the brace that holds
      // the child lines.
      {"UnclosedAtTheEnd", "auto f = [] { g();\n"},
      {"UnclosedInADirective", "#define M [] { g();\nint y;\n"},
  };
  for (const Case &C : Cases) {
    // A namespace, or the fixer has nothing to look at.
    const std::string Code = std::string("namespace n {\nint x;\n}\n") + C.Code;
    std::unique_ptr<Environment> Env =
        Environment::CreateVirtualEnvironment(Code, "a.cpp", whole(Code));
    FrontEnd Front;
    Front.KeepRuns = true; // Keeps the list to look at.
    NamespaceEndCommentsFixer(*Env, getOVRAStyle()).process(&Front);
    ASSERT_FALSE(Front.getTokens().empty()) << C.Name;
    for (const FormatToken *Tok : Front.getTokens())
      EXPECT_TRUE(Tok->childLines().empty())
          << C.Name << ": " << Tok->Text.str();
  }
}

} // namespace
