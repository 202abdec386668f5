// Macro expansion over in-memory files: the spacing of results,
// __VA_OPT__ stringizing, the one-token fast path, braced-initializer
// recovery, the Microsoft forms, argument locations, deferred expansion
// notices, code completion inside arguments, and module macros.

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "PPTestSupport.h"
#include "Preprocessor/MacroInfo.h"
#include "Preprocessor/Module.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

LangOptions cxx17() {
  LangOptions O;
  O.LangCxx = O.LangCxx11 = O.LangCxx14 = O.LangCxx17 = 1;
  O.BoolKeywords = 1;
  return O;
}

LangOptions microsoft() {
  LangOptions O = c99();
  O.MicrosoftCompatibility = 1;
  O.MicrosoftExtensions = 1;
  return O;
}

struct Output {
  /// Spellings one space apart.
  std::string tokens;
  /// Spellings with a space only where a token has leading whitespace.
  std::string spaced;
  Ids diags;
};

Output run(const std::string &Text, const LangOptions &Opts = c99(),
           const Ids &Enable = {}) {
  PreprocessorSetup S(Opts);
  for (unsigned Id : Enable)
    S.diagnostics.setSeverity(Id, SeverityWarning);
  EXPECT_TRUE(S.setMainFile("/main.c", Text).isValid());
  Preprocessor &PP = S.getPreprocessor();
  EXPECT_FALSE(PP.EnterMainSourceFile());
  Output R;
  lexToEnd(PP, [&](const Token &T) {
    std::string Spelling = PP.getSpelling(T);
    if (Spelling.empty() && T.isOneOf(tok::l_paren, tok::r_paren))
      Spelling = tok::getPunctuatorSpelling(T.getKind()); // made, unspelled
    appendWord(R.tokens, Spelling);
    if (!R.spaced.empty() && (T.hasLeadingSpace() || T.isAtStartOfLine()))
      R.spaced += ' ';
    R.spaced += Spelling;
  });
  R.diags = S.consumer.ids();
  return R;
}

void runTable(const std::vector<Case> &Cases, const LangOptions &Opts,
              const Ids &Enable = {}) {
  runCases(Cases,
           [&](const char *Source) { return run(Source, Opts, Enable); });
}

} // namespace

TEST(PPMacroExpansion, SpacingOfResults) {
  struct {
    const char *source;
    const char *spaced;
  } Cases[] = {
      // An empty macro passes its spacing on without taking the next
      // token's own.
      {"#define E\n#define M (E +)\nM\n", "( +)"},
      {"#define E\n#define M (E+)\nM\n", "(+)"},
      {"#define E\nx E y\n", "x y"},
      // The result takes the spacing of the name it replaces.
      {"#define O 1\n(O)( O)\n", "(1)( 1)"},
      {"#define F(x) [x]\n(F(a))( F( a ))\n", "([a])( [a])"},
      // Pasting keeps the left operand's spacing.
      {"#define C(a, b) < a ## b >\nC(x, y)\n", "< xy >"},
      // An empty argument before a paste leaves no gap.
      {"#define C(a, b) [a ## b]\nC(, y)\n", "[y]"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.source);
    Output R = run(C.source);
    EXPECT_EQ(C.spaced, R.spaced);
    EXPECT_TRUE(R.diags.empty());
  }
}

TEST(PPMacroExpansion, VaOptStringizingAndPasting) {
  runTable(
      {
          {"#define F(a, ...) # __VA_OPT__(x ## y)\nF(1, 2) F(1) F(1,)\n",
           "\"xy\" \"\" \"\"",
           {}},
          {"#define S(...) #__VA_OPT__(__VA_ARGS__   end)\nS(a  b) S()\n",
           "\"a b end\" \"\"",
           {}},
          {"#define S(x, ...) [#__VA_OPT__(x)]\nS(\"q\", 1)\n",
           "[ \"\\\"q\\\"\" ]",
           {}},
          // An empty __VA_OPT__ takes a neighbouring paste with it.
          {"#define G(x, ...) x ## __VA_OPT__(y)\nG(a) G(a, 1)\n", "a ay", {}},
          {"#define H(x, ...) __VA_OPT__(y) ## x\nH(a) H(a, 1)\n", "a ya", {}},
          {"#define V(x, ...) f(x __VA_OPT__(,) __VA_ARGS__)\nV(1) V(1, 2)\n",
           "f ( 1 ) f ( 1 , 2 )",
           {}},
          // A __VA_OPT__ whose tokens begin with a placemarker: the '##'
          // before it pastes with that placemarker, and the tokens after it
          // stay apart (used to give "ba" and "bac").
          {"#define B(X, ...) b ## __VA_OPT__(X ## X a)\nB(, 1) B(x, 1)\n",
           "b a bxx a",
           {}},
          {"#define B(X, ...) b ## __VA_OPT__(X ## X a) ## c\nB(, 1)\n",
           "b ac",
           {}},
          {"#define B(X, ...) b ## __VA_OPT__(X X ## X a)\nB(, 1)\n",
           "b a",
           {}},
          {"#define B(X, ...) b ## __VA_OPT__(X ## X) ## c\nB(, 1)\n",
           "bc",
           {}},
          // An empty argument not next to '##' leaves no placemarker.
          {"#define B(X, ...) b ## __VA_OPT__(X a)\nB(, 1)\n", "ba", {}},
          // Nor does one pasted onto a token: the '##' after the __VA_OPT__
          // pastes that token (used to give "a c" and "bp c").
          {"#define A(X, ...) __VA_OPT__(a ## X) ## c\nA(, 1) A(x, 1)\n",
           "ac axc",
           {}},
          {"#define B(x, X, ...) b ## __VA_OPT__(x ## X) ## c\nB(p, , 1)\n",
           "bpc",
           {}},
      },
      cxx17());
}

// The examples of the language standard: __VA_OPT__ looks at the variadic
// argument after its expansion, and a __VA_OPT__ whose result ends in a
// placemarker pastes that placemarker, not its last token.
TEST(PPMacroExpansion, VaOptStandardExamples) {
  const char *Defs =
      "#define F(...) f(0 __VA_OPT__(,) __VA_ARGS__)\n"
      "#define G(X, ...) f(0, X __VA_OPT__(,) __VA_ARGS__)\n"
      "#define SDEF(sname, ...) S sname __VA_OPT__(= { __VA_ARGS__ })\n"
      "#define EMP\n"
      "#define H2(X, Y, ...) __VA_OPT__(X ## Y,) __VA_ARGS__\n"
      "#define H3(X, ...) #__VA_OPT__(X##X X##X)\n"
      "#define H4(X, ...) __VA_OPT__(a X ## X) ## b\n"
      "#define H5A(...) __VA_OPT__()/**/__VA_OPT__()\n"
      "#define H5B(X) a ## X ## b\n"
      "#define H5C(X) H5B(X)\n";
  runCases(
      {
          {"F(a, b, c)", "f ( 0 , a , b , c )", {}},
          {"F()", "f ( 0 )", {}},
          {"F(EMP)", "f ( 0 )", {}},
          {"F(EMP EMP)", "f ( 0 )", {}},
          {"G(a, b, c)", "f ( 0 , a , b , c )", {}},
          {"G(a, )", "f ( 0 , a )", {}},
          {"G(a)", "f ( 0 , a )", {}},
          {"G(a, EMP)", "f ( 0 , a )", {}},
          {"SDEF(foo);", "S foo ;", {}},
          {"SDEF(bar, 1, 2);", "S bar = { 1 , 2 } ;", {}},
          {"H2(a, b, c, d)", "ab , c , d", {}},
          {"H3(, 0)", "\"\"", {}},
          {"H4(, 1)", "a b", {}},
          {"H4(x, 1)", "a xxb", {}},
          {"H4(,)", "b", {}},
          {"H5C(H5A())", "ab", {}},
      },
      [&](const char *Source) {
        return run(std::string(Defs) + Source + "\n", cxx17());
      });
}

// Past a few dozen parameters, names and arguments are found through
// tables: the results must be those of the short lists.
TEST(PPMacroExpansion, LongParameterLists) {
  const unsigned N = 300;
  std::string Params, Body, Args, Expected;
  for (unsigned I = 0; I != N; ++I) {
    std::string P = "p" + std::to_string(I), A = std::to_string(I);
    Params += (I ? "," : "") + P;
    Args += (I ? "," : "") + A;
    // Every parameter used plain, one in three also stringized, in
    // reverse order.
    unsigned R = N - 1 - I;
    Body += " p" + std::to_string(R);
    Expected += (I ? " " : "") + std::to_string(R);
    if (R % 3 == 0) {
      Body += " #p" + std::to_string(R);
      Expected += " \"" + std::to_string(R) + "\"";
    }
  }
  Output R = run("#define M(" + Params + ")" + Body + "\nM(" + Args + ") M(" +
                 Args + ", x)\n");
  EXPECT_EQ(Expected + " M", R.tokens);
  EXPECT_EQ(Ids({diag::err_pp_too_many_args, diag::note_pp_macro_defined_here}),
            R.diags);

  // A duplicate far down the list is still found.
  Output D = run("#define D(" + Params + ", p7) x\nD\n");
  EXPECT_EQ("D", D.tokens);
  EXPECT_EQ(Ids({diag::err_pp_duplicate_macro_parameter_name}), D.diags);
}

TEST(PPMacroExpansion, OneTokenBodiesAndRecursion) {
  // 939 is off by default; enabled here to see where it fires.
  const Ids Enable = {diag::warn_pp_disabled_macro_expansion};
  runTable(
      {
          {"#define A A\nA\n", "A", {}},
          {"#define F(x) F\nF(1)\n",
           "F",
           {diag::warn_pp_disabled_macro_expansion}},
          {"#define A B\n#define B A\nA\n",
           "A",
           {diag::warn_pp_disabled_macro_expansion}},
          {"#define ONE 1\n#define F(x) x\nONE F(ONE) F(2)\n", "1 1 2", {}},
          {"#define K int\nK x;\n", "int x ;", {}},
      },
      c99(), Enable);

  // The produced token points into the definition and expands from the
  // invocation.
  PreprocessorSetup S(c99());
  S.setMainFile("/main.c", "#define ONE 1\n  ONE\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  EXPECT_EQ(tok::numeric_constant, T.getKind());
  EXPECT_TRUE(T.isAtStartOfLine());
  EXPECT_TRUE(T.hasLeadingSpace());
  SourceManager &SM = S.sourceManager;
  ASSERT_TRUE(T.getLocation().isMacroID());
  EXPECT_EQ(12u, SM.getFileOffset(SM.getSpellingLoc(T.getLocation())));
  EXPECT_EQ(16u, SM.getFileOffset(SM.getExpansionLoc(T.getLocation())));
  EXPECT_EQ(1u, PP.getFastExpansionCount());
  EXPECT_EQ(1u, PP.getObjectExpansionCount());
}

TEST(PPMacroExpansion, BracedInitializerArguments) {
  PreprocessorSetup S(cxx17());
  S.setMainFile("/main.cpp", "#define F(x) <x>\nF(T{1, 2}) z\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  std::string Out;
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T))
    Out += (T.getLength()
                ? PP.getSpelling(T)
                : std::string("[") + tok::getTokenName(T.getKind()) + "]") +
           " ";
  // The wrapping parentheses are tokens of length 0.
  EXPECT_EQ("< [l_paren] T { 1 , 2 } [r_paren] > z ", Out);
  ASSERT_EQ((Ids{diag::err_pp_too_many_args, diag::note_pp_macro_defined_here,
                 diag::note_pp_suggest_parens_for_macro}),
            S.consumer.ids());
  const auto &Note = S.consumer.records[2];
  ASSERT_EQ(2u, Note.fixIts.size());
  SourceManager &SM = S.sourceManager;
  EXPECT_EQ(19u, SM.getFileOffset(Note.fixIts[0].ReplacedRange.getBegin()));
  EXPECT_EQ(26u, SM.getFileOffset(Note.fixIts[1].ReplacedRange.getBegin()));
  EXPECT_EQ("(", Note.fixIts[0].InsertedText);
  EXPECT_EQ(")", Note.fixIts[1].InsertedText);

  runTable(
      {
          // Two braced commas in one argument, and a plain second argument.
          {"#define G(x, y) x|y\nG(T{1, 2, 3}, 4)\n",
           "( T { 1 , 2 , 3 } ) | 4",
           {diag::err_pp_too_many_args, diag::note_pp_macro_defined_here,
            diag::note_pp_suggest_parens_for_macro}},
          // A braced list that starts an argument cannot be helped.
          {"#define F(x) x\nF({1, 2}) z\n",
           "F z",
           {diag::err_pp_too_many_args, diag::note_pp_macro_defined_here,
            diag::note_pp_init_list_at_macro_arg_start}},
          {"#define G(x, y) x\nG({1, 2}, 3) z\n",
           "G z",
           {diag::err_pp_too_many_args, diag::note_pp_macro_defined_here,
            diag::note_pp_init_list_at_macro_arg_start}},
          // Unbalanced brackets, or still too many arguments: no recovery.
          {"#define F(x) x\nF(a}, {b) z\n",
           "F z",
           {diag::err_pp_too_many_args, diag::note_pp_macro_defined_here}},
          {"#define F(x) x\nF(T{1, 2}, 3) z\n",
           "F z",
           {diag::err_pp_too_many_args, diag::note_pp_macro_defined_here}},
      },
      cxx17());
}

TEST(PPMacroExpansion, MicrosoftForms) {
  runTable(
      {
          // The comma before an omitted variadic argument goes.
          {"#define V(x, ...) f(x, __VA_ARGS__)\nV(1) V(1, 2)\n",
           "f ( 1 ) f ( 1 , 2 )",
           {}},
          // A lone comma stays one argument when rescanned.
          {"#define COMMA ,\n#define G(a) [a]\n#define F(x) G(x)\nF(COMMA)\n",
           "[ , ]",
           {}},
          // L before a stringized argument makes a wide literal.
          {"#define W(x) L#x\nW(ab)\n", "L\"ab\"", {}},
          // Pasting two slashes starts a comment: the rest of the line
          // goes.
          {"#define C / ## /\na C b c\nnext\n", "a next", {}},
          {"#define BAD + ## -\nBAD\n",
           "+ -",
           {diag::ext_pp_ms_invalid_token_paste}},
      },
      microsoft());
  runTable(
      {
          {"#define V(x, ...) f(x, __VA_ARGS__)\nV(1)\n", "f ( 1 , )", {}},
          {"#define W(x) L#x\nW(ab)\n", "L \"ab\"", {}},
          {"#define COMMA ,\n#define G(a) [a]\n#define F(x) G(x)\nF(COMMA) z\n",
           "G z",
           {diag::err_pp_too_many_args, diag::note_pp_macro_defined_here}},
      },
      c99());
}

TEST(PPMacroExpansion, CloseArgumentTokensShareOneEntry) {
  PreprocessorSetup S(c99());
  std::string Far(60, ' ');
  S.setMainFile("/main.c", "#define F(x) x\nF(a b c" + Far + "d)\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  SourceManager &SM = S.sourceManager;
  std::vector<Token> Toks;
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T))
    Toks.push_back(T);
  ASSERT_EQ(4u, Toks.size());
  for (const Token &A : Toks) {
    ASSERT_TRUE(A.getLocation().isMacroID());
    EXPECT_TRUE(SM.isMacroArgExpansion(A.getLocation()));
  }
  FileID First = SM.getFileID(Toks[0].getLocation());
  EXPECT_EQ(First, SM.getFileID(Toks[1].getLocation()));
  EXPECT_EQ(First, SM.getFileID(Toks[2].getLocation()));
  EXPECT_NE(First, SM.getFileID(Toks[3].getLocation()));
  // Each token still spells from its own place.
  EXPECT_EQ(21u, SM.getFileOffset(SM.getSpellingLoc(Toks[2].getLocation())));
  EXPECT_EQ(22u + Far.size(),
            SM.getFileOffset(SM.getSpellingLoc(Toks[3].getLocation())));
}

TEST(PPMacroExpansion, PastedTokensSpanTheirOperandsInTheBody) {
  PreprocessorSetup S(c99());
  S.setMainFile("/main.c", "#define CAT(a, b) a ## b\nCAT(x, y)\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  EXPECT_EQ("xy", PP.getSpelling(T));
  EXPECT_EQ(tok::identifier, T.getKind());
  SourceManager &SM = S.sourceManager;
  auto Immediate = SM.getImmediateExpansionRange(T.getLocation());
  EXPECT_EQ(18u, SM.getFileOffset(SM.getSpellingLoc(Immediate.first)));
  EXPECT_EQ(23u, SM.getFileOffset(SM.getSpellingLoc(Immediate.second)));
  auto Full = SM.getExpansionRange(T.getLocation());
  EXPECT_EQ(25u, SM.getFileOffset(Full.first));
  EXPECT_EQ(33u, SM.getFileOffset(Full.second));
  EXPECT_EQ(1u, PP.getFastPasteCount());

  // When a later paste of a chain fails, the result ends at the last
  // operand it took in, not at the failed operator.
  PreprocessorSetup S2(c99());
  S2.setMainFile("/main.c", "#define P a ## b ## +\nP\n");
  Preprocessor &PP2 = S2.getPreprocessor();
  ASSERT_FALSE(PP2.EnterMainSourceFile());
  PP2.Lex(T);
  EXPECT_EQ("ab", PP2.getSpelling(T));
  SourceManager &SM2 = S2.sourceManager;
  auto Chain = SM2.getImmediateExpansionRange(T.getLocation());
  EXPECT_EQ(10u, SM2.getFileOffset(SM2.getSpellingLoc(Chain.first)));
  EXPECT_EQ(15u, SM2.getFileOffset(SM2.getSpellingLoc(Chain.second)));
  PP2.Lex(T);
  EXPECT_EQ("+", PP2.getSpelling(T));
  EXPECT_EQ(Ids({diag::err_pp_pasting_formed_invalid_preprocessing}),
            S2.consumer.ids());
}

namespace {

class ExpansionRecorder : public PreprocessorObserver {
public:
  std::vector<std::string> names;
  void onMacroExpansion(const Token &Name, const MacroDefinition &, SourceRange,
                        const MacroArgs *) override {
    names.push_back(Name.getIdentifierInfo()->getName().str());
  }
};

class ArgumentCompletion : public CompletionObserver {
public:
  std::vector<std::pair<std::string, unsigned>> calls;
  void onMacroArgumentCompletion(IdentifierInfo *Macro, MacroInfo *,
                                 unsigned Arg) override {
    calls.emplace_back(Macro ? Macro->getName().str() : "", Arg);
  }
};

} // namespace

TEST(PPMacroExpansion, NoticesOfExpansionsInsideArgumentsComeAfter) {
  PreprocessorSetup S(c99());
  S.setMainFile("/main.c", "#define ONE 1\n#define F(x) x\n#define G(x) x\n"
                           "F(a\n#if ONE\nb\n#endif\n) G(ONE)\n");
  Preprocessor &PP = S.getPreprocessor();
  ExpansionRecorder Rec;
  PP.setObserver(&Rec);
  ASSERT_FALSE(PP.EnterMainSourceFile());
  lexToEnd(PP, [](const Token &) {});
  EXPECT_EQ((std::vector<std::string>{"F", "ONE", "G", "ONE"}), Rec.names);
}

TEST(PPMacroExpansion, CompletionInsideArguments) {
  PreprocessorSetup S(c99());
  const std::string Text = "#define F(x, y, z) x y z\nF(a, b";
  S.setMainFile("/main.c", Text);
  Preprocessor &PP = S.getPreprocessor();
  ArgumentCompletion Completion;
  PP.setCompletionObserver(&Completion);
  PP.setCodeCompletionPoint(S.fileManager.getFile("/main.c"),
                            static_cast<unsigned>(Text.size()));
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  T.startToken();
  for (int I = 0; I != 10 && T.isNot(tok::eof); ++I)
    PP.Lex(T);
  EXPECT_TRUE(T.is(tok::eof));
  ASSERT_EQ(1u, Completion.calls.size());
  EXPECT_EQ("F", Completion.calls[0].first);
  EXPECT_EQ(1u, Completion.calls[0].second);
  EXPECT_TRUE(PP.isCodeCompletionReached());
  // The end of the file after the completion point is no unterminated
  // invocation.
  EXPECT_TRUE(S.consumer.ids().empty());
}

//===----------------------------------------------------------------------===//
// Module macros
//===----------------------------------------------------------------------===//

namespace {

/// A unit whose main file defines A_X, B_X and C_X, then stops before
/// the line "X" so that module macros can be added first.
class ModuleMacroTest : public ::testing::Test {
protected:
  ModuleMacroTest() : setup(options()) {
    setup.setMainFile("/main.c", "#define A_X 1\n#define B_X 2\n"
                                 "#define C_X 1\n;\nX\n");
    PP = &setup.getPreprocessor();
    EXPECT_FALSE(PP->EnterMainSourceFile());
    Token Semi;
    PP->Lex(Semi);
    EXPECT_EQ(tok::semi, Semi.getKind());
    where = Semi.getLocation();
    X = PP->getIdentifierInfo("X");
    modA.reset(new Module("A", where, nullptr, false, false, 0));
    modB.reset(new Module("B", where, nullptr, false, false, 1));
    modC.reset(new Module("C", where, nullptr, false, false, 2));
  }

  static LangOptions options() {
    LangOptions O = c99();
    O.modulesEnabled = 1;
    return O;
  }

  MacroInfo *def(const char *Name) {
    return PP->getMacroInfo(PP->getIdentifierInfo(Name));
  }

  ModuleMacro *add(Module *M, MacroInfo *MI,
                   ovra::ArrayRef<ModuleMacro *> Overrides = {}) {
    bool IsNew = false;
    ModuleMacro *MM = PP->addModuleMacro(M, X, MI, Overrides, IsNew);
    EXPECT_TRUE(IsNew);
    return MM;
  }

  /// The rest of the file: the tokens X became.
  std::string rest() {
    std::string Out;
    Token T;
    for (PP->Lex(T); T.isNot(tok::eof); PP->Lex(T))
      Out += PP->getSpelling(T);
    return Out;
  }

  PreprocessorSetup setup;
  Preprocessor *PP;
  SourceLocation where;
  IdentifierInfo *X;
  std::unique_ptr<Module> modA, modB, modC;
};

} // namespace

TEST_F(ModuleMacroTest, DisagreeingVisibleModulesAreAmbiguous) {
  ModuleMacro *MA = add(modA.get(), def("A_X"));
  ModuleMacro *MB = add(modB.get(), def("B_X"));
  EXPECT_FALSE(PP->isMacroDefined(X)) << "nothing visible yet";
  PP->makeModuleVisible(modA.get(), where);
  PP->makeModuleVisible(modB.get(), where);

  MacroDefinition MD = PP->getMacroDefinition(X);
  ASSERT_EQ(2u, MD.moduleMacroSet.size());
  EXPECT_EQ(MA, MD.moduleMacroSet[0]);
  EXPECT_EQ(MB, MD.moduleMacroSet[1]);
  EXPECT_TRUE(MD.ambiguous);
  EXPECT_EQ(def("B_X"), MD.getMacroInfo());

  // Asking again finds the same module macro.
  bool IsNew = true;
  EXPECT_EQ(MA, PP->addModuleMacro(modA.get(), X, nullptr, {}, IsNew));
  EXPECT_FALSE(IsNew);

  EXPECT_EQ("2", rest());
  EXPECT_EQ(
      (Ids{diag::warn_pp_ambiguous_macro, diag::note_pp_expanding_definition,
           diag::note_pp_other_definition}),
      setup.consumer.ids());
}

TEST_F(ModuleMacroTest, IdenticalOrSystemDefinitionsAreNotAmbiguous) {
  add(modA.get(), def("A_X"));
  add(modC.get(), def("C_X")); // the same tokens
  PP->makeModuleVisible(modA.get(), where);
  PP->makeModuleVisible(modC.get(), where);
  EXPECT_FALSE(PP->getMacroDefinition(X).ambiguous);

  add(modB.get(), def("B_X"));
  PP->makeModuleVisible(modB.get(), where);
  MacroDefinition MD = PP->getMacroDefinition(X);
  EXPECT_EQ(3u, MD.moduleMacroSet.size());
  EXPECT_TRUE(MD.ambiguous);

  // From system modules only, the disagreement is not reported.
  modA->systemModule = modB->systemModule = modC->systemModule = 1;
  PP->getMacroState(X).setOverriddenMacros(*PP, {}); // recompute
  MD = PP->getMacroDefinition(X);
  EXPECT_EQ(3u, MD.moduleMacroSet.size());
  EXPECT_FALSE(MD.ambiguous);
}

TEST_F(ModuleMacroTest, OverridesHideWhatTheyOverride) {
  ModuleMacro *MA = add(modA.get(), def("A_X"));
  ModuleMacro *MB =
      add(modB.get(), def("B_X"), ovra::ArrayRef<ModuleMacro *>(MA));
  EXPECT_EQ(1u, MA->overriddenByCount);
  ovra::ArrayRef<ModuleMacro *> Leaves = PP->getLeafModuleMacros(X);
  ASSERT_EQ(1u, Leaves.size());
  EXPECT_EQ(MB, Leaves[0]);

  // Only A visible: B hides nothing, A applies.
  PP->makeModuleVisible(modA.get(), where);
  MacroDefinition MD = PP->getMacroDefinition(X);
  ASSERT_EQ(1u, MD.moduleMacroSet.size());
  EXPECT_EQ(MA, MD.moduleMacroSet[0]);

  // B visible too: B's definition overrides A's without ambiguity.
  PP->makeModuleVisible(modB.get(), where);
  MD = PP->getMacroDefinition(X);
  ASSERT_EQ(1u, MD.moduleMacroSet.size());
  EXPECT_EQ(MB, MD.moduleMacroSet[0]);
  EXPECT_FALSE(MD.ambiguous);
  EXPECT_EQ("2", rest());
  EXPECT_TRUE(setup.consumer.ids().empty());
}

TEST_F(ModuleMacroTest, ExportedUndefinitionAndLocalDirectives) {
  ModuleMacro *MA = add(modA.get(), def("A_X"));
  add(modB.get(), nullptr,
      ovra::ArrayRef<ModuleMacro *>(MA)); // B undefines A's X
  PP->makeModuleVisible(modA.get(), where);
  PP->makeModuleVisible(modB.get(), where);
  EXPECT_TRUE(PP->getMacroDefinition(X).moduleMacroSet.empty());
  EXPECT_FALSE(PP->isMacroDefined(X));

  // A local definition hides the module macros that applied.
  ModuleMacro *MC = add(modC.get(), def("C_X"));
  PP->makeModuleVisible(modC.get(), where);
  ASSERT_EQ(1u, PP->getMacroDefinition(X).moduleMacroSet.size());
  PP->appendDefMacroDirective(X, def("B_X"), where);
  MacroDefinition MD = PP->getMacroDefinition(X);
  EXPECT_TRUE(MD.moduleMacroSet.empty());
  EXPECT_EQ(def("B_X"), MD.getMacroInfo());
  Preprocessor::ModuleMacroInfo *Info =
      PP->getMacroState(X).getModuleInfo(*PP, X);
  ASSERT_NE(nullptr, Info);
  ASSERT_EQ(1u, Info->overriddenByLocal.size());
  EXPECT_EQ(MC, Info->overriddenByLocal[0]);

  // Overrides set from outside replace that list.
  PP->getMacroState(X).setOverriddenMacros(*PP, {});
  EXPECT_EQ(0u, Info->overriddenByLocal.size());
  EXPECT_EQ(0u, Info->activeGeneration);
}
