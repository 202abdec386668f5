// Several threads formatting at once: a token finds its side record in its
// own thread's table, so passes on other threads (whose tables grow, reuse
// slots and go with their last record) must neither see nor disturb each
// other's records, nor those of tokens the calling thread holds meanwhile.

#include "Passes/Reformat.h"

#include "Engine/FormatToken.h"
#include "GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

// Many side records per pass (comma lists, nested blocks, operator chains),
// measures past their narrow fields (a token past column 255, 300 blank
// lines, a 300-column comment line, a string wider than 255 columns) and
// conditional branches, so that each pass runs more than once.
std::string recordHeavyInput() {
  std::string Code;
  for (int I = 0; I < 60; ++I) {
    const std::string N = std::to_string(I);
    Code += "#if A" + N + "\nint f" + N +
            "(int a, int b, int c) { return g([&](int x) { return x + a; }, "
            "{1, 2, 3}, a * b + c * a - b); }\n#else\nint f" +
            N + "(int a) { return a; }\n#endif\n";
    Code += std::string(300, ' ') + "int v" + N + " = h(1, 2) + k(3, 4);\n";
    if (I % 20 == 0) {
      Code += std::string(300, '\n');
      Code += "/* " + std::string(300, 'c') + "\n */\n";
      Code += "const char *s" + N + " = \"" + std::string(280, 's') + "\";\n";
    }
  }
  return Code;
}

TEST(ReformatThreadsTest, ConcurrentPassesMatchASerialOne) {
  const std::string Code = recordHeavyInput();
  const FormatStyle Styles[] = {getOVRAStyle(),
                                getGoogleStyle(FormatStyle::LanguageKind::Cpp)};
  std::string Expected[2];
  for (int S = 0; S < 2; ++S)
    Expected[S] = formatWhole(Code, Styles[S]);
  ASSERT_NE(Code, Expected[0]);

  // Tokens of this thread, with records, alive through the other passes.
  std::vector<std::unique_ptr<FormatToken>> Held;
  for (unsigned I = 0; I < 1000; ++I) {
    Held.push_back(std::make_unique<FormatToken>());
    Held.back()->setOperatorPos(I + 1);
    Held.back()->setSourceColumn(1000 + I);
  }

  constexpr int Threads = 6, Passes = 3;
  std::vector<std::string> Results(Threads * Passes);
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      for (int P = 0; P < Passes; ++P)
        Results[T * Passes + P] = formatWhole(Code, Styles[(T + P) % 2]);
    });
  // Records made and freed here while the others run.
  for (int Round = 0; Round < 20; ++Round) {
    std::vector<std::unique_ptr<FormatToken>> Passing;
    for (unsigned I = 0; I < 300; ++I) {
      Passing.push_back(std::make_unique<FormatToken>());
      Passing.back()->setBlockArgumentCount(I + 1);
    }
    for (unsigned I = 0; I < Held.size(); I += 2)
      Held[I]->setLastLineWidth(Round + 1);
  }
  for (std::thread &W : Workers)
    W.join();

  for (int T = 0; T < Threads; ++T)
    for (int P = 0; P < Passes; ++P)
      EXPECT_EQ(Expected[(T + P) % 2], Results[T * Passes + P])
          << "thread " << T << ", pass " << P;
  for (unsigned I = 0; I < Held.size(); ++I) {
    EXPECT_EQ(I + 1, Held[I]->operatorPos()) << I;
    EXPECT_EQ(1000 + I, Held[I]->sourceColumn()) << I;
    EXPECT_EQ(I % 2 ? 0u : 20u, Held[I]->lastLineWidth()) << I;
  }
  // And this thread's table still serves a pass after the others' went.
  Held.clear();
  EXPECT_EQ(Expected[0], formatWhole(Code, Styles[0]));
}

} // namespace
