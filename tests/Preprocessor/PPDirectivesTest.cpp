// Directive lines over in-memory files: dispatch and bad directives,
// conditional groups and their skipping, include guards, #define and
// #undef with their checks, and #if expressions.

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "Lexer/Lexer.h"
#include "PPTestSupport.h"
#include "Preprocessor/ClientHooks.h"
#include "Preprocessor/HeaderSearchHooks.h"
#include "Preprocessor/MacroInfo.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

// A header-search client that notes the guard macros the preprocessor finds. The other answers are
// neutral: one entry per file, no modules and no unavailable headers, so they do not influence the
// run.
class GuardRecorder : public HeaderSearchHooks {
public:
  std::vector<std::string> guards;
  void setGuardMacro(const FileEntry *, const IdentifierInfo *M) override {
    // The name is copied into a string because the identifier belongs to a preprocessor that is
    // gone by the time the test compares the list.
    guards.push_back(M->getName().str());
  }
  unsigned getEntryCount(const FileEntry *) override { return 1; }
  Module *lookupModule(ovra::StringRef, bool) override { return nullptr; }
  bool isHeaderInUnavailableModule(const FileEntry *) override { return false; }
};

// What one run produced, as copies that outlive the setup. Spellings and diagnostic ids are enough
// for the directive and expansion tables.
struct PPOutput {
  std::string tokens;
  std::vector<unsigned> diags;
};

/// Preprocesses Text as the main file; the spellings of the tokens it
/// yields, one space apart, and the diagnostics reported.
PPOutput preprocess(const std::string &Text, const LangOptions &Opts = c99(),
                    HeaderSearchHooks *HS = nullptr) {
  PreprocessorSetup S(Opts);
  EXPECT_TRUE(S.setMainFile("/main.c", Text).isValid());
  // HS may be null, in which case the run has no header-search client. A recorder passed in must
  // outlive this call and can be read after it.
  Preprocessor &PP = S.getPreprocessor(HS);
  EXPECT_FALSE(PP.EnterMainSourceFile());
  PPOutput R;
  lexToEnd(PP,
           [&](const Token &T) { appendWord(R.tokens, PP.getSpelling(T)); });
  R.diags = S.consumer.ids();
  return R;
}

// Binds one set of language options to the shared table runner. Each row is preprocessed from
// scratch, so macros defined in one row are unknown in the next.
void runTable(const std::vector<Case> &Cases, const LangOptions &Opts) {
  runCases(Cases, [&](const char *Source) { return preprocess(Source, Opts); });
}

} // namespace

TEST(PPDirectives, BadDirectivesReportAndDropTheirLine) {
  // Most rows put a lone x on the line after the bad directive. The output "x" then proves two
  // things at once: nothing of the bad line leaked out, and the error did not swallow the
  // following line. Where two ids are listed, their order counts: for "#endif junk" the extra
  // token is reported before the missing #if.
  runTable(
      {
          {"#\nx\n", "x", {}},
          {"#foo bar baz\nx\n",
           "x",
           {diag::err_pp_invalid_preprocessing_directive}},
          {"#assert a\n#unassert a\n#defined\nx\n", "x", {821, 821, 821}},
          {"#__public_macro M\nx\n", "x", {821}},
          {"#\"str\" more\nx\n", "x", {821}},
          // Bad macro names: the rest of the line never leaks out.
          {"#define\nx\n", "x", {diag::err_pp_macro_name_missing}},
          {"#define 1 a b\nx\n", "x", {diag::err_pp_macro_not_identifier}},
          {"#define defined 1\nx\n", "x", {diag::err_pp_defined_macro_name}},
          {"#undef \"s\" y\nx\n", "x", {diag::err_pp_macro_not_identifier}},
          {"#define F(a,) a\nx\n",
           "x",
           {diag::err_pp_expected_identifier_macro_parameter}},
          {"#define F(a b) a\nx\n",
           "x",
           {diag::err_pp_expected_comma_macro_parameter}},
          {"#define F(a, a) a\nx\n",
           "x",
           {diag::err_pp_duplicate_macro_parameter_name}},
          {"#define F(a\nx\n",
           "x",
           {diag::err_pp_expected_comma_macro_parameter}},
          {"#define F(...\nx\n",
           "x",
           {diag::err_pp_missing_rparen_macro_params}},
          {"#define F(1) q\nx\n",
           "x",
           {diag::err_pp_invalid_token_macro_parameter}},
          {"#define F(a) #b c\nx\n",
           "x",
           {diag::err_pp_stringize_not_parameter}},
          {"#define F(...) __VA_OPT__ x y\nx\n",
           "x",
           {diag::err_pp_missing_lparen_va_opt}},
          {"#define F(...) __VA_OPT__(__VA_OPT__(a))\nx\n",
           "x",
           {diag::err_pp_va_opt_nested}},
          {"#define F(...) __VA_OPT__(## a)\nx\n",
           "x",
           {diag::err_pp_va_opt_paste_at_start}},
          {"#define F(...) __VA_OPT__(a ##)\nx\n",
           "x",
           {diag::err_pp_va_opt_paste_at_end}},
          {"#define F(...) __VA_OPT__(a\nx\n",
           "x",
           {diag::err_pp_missing_token_after, diag::note_pp_matching}},
          {"#define A ## b\nx\n", "x", {diag::err_pp_paste_at_start}},
          {"#define A b ##\nx\n", "x", {diag::err_pp_paste_at_end}},
          {"#ifdef 3 4\n#endif\nx\n", "x", {diag::err_pp_macro_not_identifier}},
          {"#endif junk\nx\n",
           "x",
           {diag::ext_pp_extra_tokens, diag::err_pp_endif_without_if}},
          {"#else\nx\n", "x", {diag::err_pp_else_without_if}},
          {"#elif 1\nx\n", "x", {diag::err_pp_elif_without_if}},
          {"#ifdef A junk more\n#endif\nx\n", "x", {diag::ext_pp_extra_tokens}},
      },
      c99());
}

TEST(PPDirectives, ExtraTokensCarryTheCommentFixIt) {
  PreprocessorSetup S(c99());
  S.setMainFile("/main.c", "#ifdef A junk\n#endif\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  lexToEnd(PP, [](const Token &) {});
  // Exactly one record is required before it is indexed. The message names the directive that the
  // extra token follows, and the fix-it would turn the rest of the line into a comment.
  ASSERT_EQ(1u, S.consumer.records.size());
  const auto &R = S.consumer.records[0];
  EXPECT_EQ("extra tokens at end of #ifdef directive", R.message);
  ASSERT_EQ(1u, R.fixIts.size());
  EXPECT_EQ("//", R.fixIts[0].InsertedText);
}

TEST(PPDirectives, ConditionalGroupsAndSkipping) {
  // Once a group was taken, later conditions are not evaluated, so the 1/0 in the second row draws
  // nothing. A second #else is reported and its group is skipped: the row with a and b yields a
  // alone. Inside a skipped group only the conditional directives matter, and an #endif within a
  // string literal does not count as one.
  runTable(
      {
          {"#if 0\na\n#else\nb\n#endif\nc\n", "b c", {}},
          {"#if 1\na\n#elif 1/0\nb\n#else\nc\n#endif\n", "a", {}},
          {"#if 0\na\n#elif 1\nb\n#elif 1\nc\n#endif\n", "b", {}},
          {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif\n", "c", {}},
          {"#ifdef M\na\n#endif\n#define M\n#ifdef M\nb\n#endif\n"
           "#ifndef M\nc\n#endif\n",
           "b",
           {}},
          {"#define M\n#undef M\n#ifdef M\na\n#else\nb\n#endif\n", "b", {}},
          // Nested groups inside a skipped group are never evaluated.
          {"#if 0\n#if 1/0\na\n#elif )\nb\n#else\nc\n#endif\nd\n#endif\ne\n",
           "e",
           {}},
          {"#if 0\n#else\na\n#else\nb\n#endif\n",
           "a",
           {diag::err_pp_else_after_else}},
          {"#if 1\n#else\n#else\n#endif\nx\n",
           "x",
           {diag::err_pp_else_after_else}},
          {"#if 0\n#else\n#elif 1\n#endif\nx\n",
           "x",
           {diag::err_pp_elif_after_else}},
          // Directive-looking text in skipped groups.
          {"#if 0\n# define X\n#pragma junk\n#foo\n\"#endif\"\n#endif\nx\n",
           "x",
           {}},
          {"#if 0\n#endif junk\nx\n", "x", {diag::ext_pp_extra_tokens}},
          {"#if 0\na\n", "", {diag::err_pp_unterminated_conditional}},
      },
      c99());
}

// Two kinds of depth are tried. In Taken every #if is entered and stays open, while in Skipped the
// first #ifdef fails because X is undefined, and the rest are nested inside the text being
// skipped.
TEST(PPDirectives, ConditionalNestingDepthDoesNotUseTheStack) {
  const int Depth = 200000;
  std::string Taken, Skipped;
  for (int I = 0; I != Depth; ++I) {
    Taken += "#if 1\n";
    Skipped += "#ifdef X\n";
  }
  Taken += "x\n";
  Skipped += "y\n";
  for (int I = 0; I != Depth; ++I) {
    Taken += "#endif\n";
    Skipped += "#endif\n";
  }
  EXPECT_EQ("x", preprocess(Taken).tokens);
  // The z after the last #endif shows that the 200,000 nested levels were counted off exactly. One
  // too few or too many would lose z or report an unbalanced conditional.
  PPOutput R = preprocess(Skipped + "z\n");
  EXPECT_EQ("z", R.tokens);
  EXPECT_TRUE(R.diags.empty());
}

TEST(PPDirectives, IncludeGuardDetection) {
  struct GuardCase {
    const char *source;
    std::vector<std::string> guards;
  } Cases[] = {
      {"#ifndef G\n#define G\nint x;\n#endif\n", {"G"}},
      {"#if !defined(G)\n#define G\n#endif\n", {"G"}},
      {"#if !(defined G)\n#define G\n#endif\n", {"G"}},
      {"#if !defined G && 1\n#define G\n#endif\n", {}},
      {"int y;\n#ifndef G\n#define G\n#endif\n", {}},
      {"#ifndef G\n#define G\n#endif\nint y;\n", {}},
      {"#ifndef G\n#endif\n#ifndef H\n#endif\n", {}},
      {"#ifndef G\n#else\n#endif\n", {}},
  };
  for (const GuardCase &C : Cases) {
    SCOPED_TRACE(C.source);
    // A new recorder for each row keeps the guards of one source out of the next comparison. The
    // output tokens are of no interest here.
    GuardRecorder HS;
    preprocess(C.source, c99(), &HS);
    EXPECT_EQ(C.guards, HS.guards);
  }
}

//===----------------------------------------------------------------------===//
// Macro definitions
//===----------------------------------------------------------------------===//

namespace {

// Runs a source to its end and keeps the whole setup alive afterwards, so that tests can inspect
// macro records, histories and diagnostics. This is what the preprocess helper cannot offer, since
// its setup is gone when it returns.
class DefineTest : public ::testing::Test {
protected:
  std::unique_ptr<PreprocessorSetup> setup;
  // Borrowed from setup and replaced by each run. Macro and identifier pointers taken before a
  // second run belong to the old preprocessor and must not be used after it.
  Preprocessor *PP = nullptr;

  // Reads the source to the end of the file and drops the tokens. A new setup is built each time,
  // so a second call in the same test starts without macros or diagnostics from the first. A
  // failed assertion in here leaves only this function, not the calling test.
  void run(const std::string &Text, const LangOptions &Opts = c99()) {
    setup.reset(new PreprocessorSetup(Opts));
    setup->setMainFile("/main.c", Text);
    PP = &setup->getPreprocessor();
    ASSERT_FALSE(PP->EnterMainSourceFile());
    Token T;
    do
      PP->Lex(T);
    while (T.isNot(tok::eof));
  }
  // Looks up the definition in force at the end of the file. The tests assert that it is not null
  // before reading it.
  MacroInfo *macro(const char *Name) {
    return PP->getMacroInfo(PP->getIdentifierInfo(Name));
  }
  Ids ids() { return setup->consumer.ids(); }
  // Rebuilds the text of the body from its tokens, with one space wherever a token recorded white
  // space before it. The result shows the spacing that redefinition checks compare. The macro must
  // be defined, since the lookup is not checked here.
  std::string body(const char *Name) {
    std::string S;
    for (const Token &T : macro(Name)->bodyTokens) {
      if (!S.empty() && T.hasLeadingSpace())
        S += ' ';
      S += PP->getSpelling(T);
    }
    return S;
  }
};

} // namespace

TEST_F(DefineTest, RecordsShapeParametersAndBody) {
  run("#define OBJ   a +b\n"
      "#define F() \n"
      "#define G(x, y) x ## y # x\n"
      "#define V(...) f(0, ## __VA_ARGS__)\n"
      "#define N(x, rest...) rest\n");
  MacroInfo *Obj = macro("OBJ");
  ASSERT_TRUE(Obj);
  EXPECT_TRUE(Obj->isObjectLike());
  // White space between the name and the body is not part of the body, so the three spaces before
  // a leave no mark. The spacing inside is kept: in "a +b" the plus has a space before it and the
  // b has none.
  EXPECT_FALSE(Obj->bodyTokens[0].hasLeadingSpace());
  EXPECT_EQ("a +b", body("OBJ"));

  MacroInfo *F = macro("F");
  ASSERT_TRUE(F);
  EXPECT_TRUE(F->isFunctionLike());
  EXPECT_EQ(0u, F->parameterCount);
  EXPECT_TRUE(F->bodyTokens.empty());
  // The last location is the ')' of the empty parameter list.
  EXPECT_EQ(std::string("#define OBJ   a +b\n#define F(").size(),
            setup->sourceManager.getFileOffset(F->lastLoc));

  MacroInfo *G = macro("G");
  ASSERT_TRUE(G);
  // The count is asserted before the first name is read. Parameters keep their written order, and
  // the # and ## operators stay in the body as tokens.
  ASSERT_EQ(2u, G->parameterCount);
  EXPECT_EQ("x", G->parameterNames[0]->getName());
  EXPECT_EQ("x ## y # x", body("G"));

  MacroInfo *V = macro("V");
  ASSERT_TRUE(V);
  EXPECT_TRUE(V->has(MacroInfo::stdVariadic));
  // The sequence of a comma, ## and the variadic parameter is noted when the macro is defined,
  // apart from the variadic flag itself.
  EXPECT_TRUE(V->has(MacroInfo::commaPasting));
  // The variadic part counts as a parameter: V has just that one, and N has x and rest, which
  // makes two.
  EXPECT_EQ(1u, V->parameterCount);

  MacroInfo *N = macro("N");
  ASSERT_TRUE(N);
  EXPECT_TRUE(N->has(MacroInfo::namedVariadic));
  EXPECT_EQ(2u, N->parameterCount);
  EXPECT_TRUE(ids().empty());
  // The variadic names are poisoned again outside variadic bodies.
  EXPECT_TRUE(PP->getIdentifierInfo("__VA_ARGS__")->isPoisoned());
}

// In both modes the name ends at the plus and "+1" becomes the body. The language level only
// decides which diagnostic reports the missing space.
TEST_F(DefineTest, WhitespaceAfterTheName) {
  LangOptions C89;
  run("#define P+1\n", C89);
  EXPECT_EQ((Ids{diag::warn_pp_missing_whitespace_after_macro}), ids());
  EXPECT_EQ("+1", body("P"));
  run("#define P+1\n", c99());
  EXPECT_EQ((Ids{diag::ext_pp_c99_whitespace_after_macro}), ids());
}

TEST_F(DefineTest, Redefinitions) {
  struct {
    const char *source;
    Ids diags;
    bool msExtensions;
  } Cases[] = {
      {"#define A 1 + 2\n#define A 1 + 2\n", {}, false},
      {"#define A 1 + 2\n#define A   1 + 2\n", {}, false},
      {"#define A 1 + 2\n#define A 1 +2\n",
       {diag::ext_pp_macro_redefined, diag::note_pp_previous_definition_here},
       false},
      {"#define A 1\n#define A 2\n", {910, 68}, false},
      {"#define A\n#define A()\n", {910, 68}, false},
      {"#define F(a) a+1\n#define F(b) b+1\n", {910, 68}, false},
      {"#define F(a) a+1\n#define F(b) b+1\n", {}, true},
      {"#define F(a, b) a\n#define F(a, b) b\n", {910, 68}, true},
      {"#define A 1\n#undef A\n#define A 2\n", {}, false},
      // A failed redefinition leaves the old one in force.
      {"#define A 1\n#define A ## 2\n#define A 1\n",
       {diag::err_pp_paste_at_start},
       false},
  };
  // The extension flag is set per row on fresh C99 options, so the two rows with the same source
  // can expect different results.
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.source);
    LangOptions O = c99();
    O.MicrosoftExtensions = C.msExtensions;
    run(C.source, O);
    EXPECT_EQ(C.diags, ids());
  }
}

TEST_F(DefineTest, UndefAndHistory) {
  run("#undef NEVER\n#define M 1\n#undef M\n");
  IdentifierInfo *Never = PP->getIdentifierInfo("NEVER");
  // An #undef of a name that was never defined leaves no entry behind and draws no diagnostic.
  EXPECT_EQ(nullptr, PP->getLocalMacroDirectiveHistory(Never));
  IdentifierInfo *M = PP->getIdentifierInfo("M");
  // The identifier keeps two facts apart: whether it is a macro now, and whether it ever was one.
  // After the #undef the first is false and the second stays true.
  EXPECT_FALSE(M->hasMacroDefinition());
  EXPECT_TRUE(M->hadMacroDefinition());
  EXPECT_FALSE(PP->isMacroDefined(M));
  // The history starts with the newest directive, which is the #undef. Resolving it goes on to the
  // older #define, so the definition is still found, but isDefined is false and undefLoc points at
  // the #undef.
  MacroDirective *H = PP->getLocalMacroDirectiveHistory(M);
  ASSERT_TRUE(H);
  EXPECT_EQ(MacroDirective::MD_Undefine, H->kind);
  MacroDirective::ResolvedDefinition R = H->getDefinition();
  ASSERT_TRUE(R.define);
  EXPECT_FALSE(R.isDefined());
  EXPECT_EQ(H->directiveLoc, R.undefLoc);
  EXPECT_TRUE(ids().empty());
}

TEST_F(DefineTest, VisibilityDirectives) {
  LangOptions O = c99();
  // Without modules these two directives are rejected as invalid. With them on, the first pair is
  // accepted because M is defined. The two errors come from the #__public_macro after the #undef
  // and from NONE, which was never a macro.
  O.modulesEnabled = 1;
  run("#define M 1\n#__private_macro M\n#__public_macro M\n"
      "#undef M\n#__public_macro M\n#__private_macro NONE\n",
      O);
  EXPECT_EQ((Ids{diag::err_pp_no_macro_named, diag::err_pp_no_macro_named}),
            ids());
}

TEST_F(DefineTest, KeywordMacros) {
  struct {
    const char *source;
    bool warns;
  } Cases[] = {
      {"#define inline __inline__\n", false},
      {"#define inline __inline\n", false},
      {"#define inline inline\n", false},
      {"#define inline\n", false},
      {"#define inline foo\n", true},
      {"#define while 1\n", true},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.source);
    // The steps of run() are repeated here because the severity has to be raised between building
    // the setup and reading the file, and run() builds its setup itself.
    setup.reset(new PreprocessorSetup(c99()));
    setup->diagnostics.setSeverity(diag::ext_pp_keyword_macro, SeverityWarning);
    setup->setMainFile("/main.c", C.source);
    PP = &setup->getPreprocessor();
    ASSERT_FALSE(PP->EnterMainSourceFile());
    Token T;
    do
      PP->Lex(T);
    while (T.isNot(tok::eof));
    EXPECT_EQ(C.warns, ids() == Ids{diag::ext_pp_keyword_macro});
  }
}

TEST_F(DefineTest, OffByDefaultWarningsWhenEnabled) {
  struct {
    const char *source;
    unsigned enabled;
    Ids diags;
  } Cases[] = {
      {"#define _Res 1\n#define __x 1\n#define ok_ 1\n#undef _Res\n",
       diag::warn_pp_reserved_macro_name,
       {1008, 1008, 1008}},
      // Unused macros: at the redefinition, the #undef, or the end of file;
      // #ifdef counts as a use.
      {"#define U 1\n#define U 2\n#define V\n#ifdef V\n#endif\n"
       "#define W\n#undef W\n",
       diag::warn_pp_macro_not_used,
       {949, 910, 68, 949, 949}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.source);
    setup.reset(new PreprocessorSetup(c99()));
    // Each row turns on only the warning it is about, so the other warnings that are off by
    // default cannot mix into the expected list.
    setup->diagnostics.setSeverity(C.enabled, SeverityWarning);
    setup->setMainFile("/main.c", C.source);
    PP = &setup->getPreprocessor();
    ASSERT_FALSE(PP->EnterMainSourceFile());
    Token T;
    do
      PP->Lex(T);
    while (T.isNot(tok::eof));
    EXPECT_EQ(C.diags, ids());
  }
}

//===----------------------------------------------------------------------===//
// #if expressions
//===----------------------------------------------------------------------===//

namespace {

// One #if condition with its outcome: value tells whether the first group is taken, and diags
// lists what is reported on the way. For a broken condition the value still says which group is
// read afterwards.
struct ExprCase {
  const char *expr;
  bool value;
  Ids diags;
};

// Puts each condition into an #if with an #else and checks which of the two words comes out.
// Enable names diagnostics that are off by default and are to be raised to warnings. An assertion
// that fails in here ends the whole table, but not the calling test.
void runExpressions(const std::vector<ExprCase> &Cases, const LangOptions &O,
                    const Ids &Enable = {}) {
  for (const ExprCase &C : Cases) {
    std::string Src =
        std::string("#if ") + C.expr + "\nyes\n#else\nno\n#endif\n";
    SCOPED_TRACE(Src);
    PreprocessorSetup S(O);
    for (unsigned ID : Enable)
      S.diagnostics.setSeverity(ID, SeverityWarning);
    S.setMainFile("/main.c", Src);
    Preprocessor &PP = S.getPreprocessor();
    ASSERT_FALSE(PP.EnterMainSourceFile());
    std::string Out;
    Token T;
    for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T))
      Out += PP.getSpelling(T);
    // One of the two words must appear, even after an error. A condition that could not be
    // evaluated counts as false, so the #else group is read and the result is "no".
    EXPECT_EQ(C.value ? "yes" : "no", Out);
    EXPECT_EQ(C.diags, S.consumer.ids());
  }
}

} // namespace

TEST(PPExpressions, ValuesAndOperators) {
  // Some rows separate one way of grouping from another: 10 - 2 - 3 is 5 from the left but 11 from
  // the right, and 0 ? 1 : 2 == 2 compares inside the last operand. Division truncates towards
  // zero, so -7 / 2 is -3 and -7 % 4 is -3. A constant of two characters combines their codes: 97
  // * 256 + 98 = 24930.
  runExpressions(
      {
          {"1 + 2 * 3 == 7", true, {}},
          {"(1 + 2) * 3 == 9", true, {}},
          {"10 - 2 - 3 == 5", true, {}},
          {"1 << 3 >> 1 == 4", true, {}},
          {"7 % 4 == 3 && -7 % 4 == -3", true, {}},
          {"-7 / 2 == -3", true, {}},
          {"(1 | 2) == 3 && (6 & 3) == 2 && (5 ^ 1) == 4", true, {}},
          {"~0 == -1", true, {}},
          {"!0 && !!5", true, {}},
          {"1 ? 0 : 1", false, {}},
          {"0 ? 1 : 2 == 2", true, {}},
          {"1 ? 2 : 0 ? 3 : 4", true, {}},
          {"'a' == 97", true, {}},
          {"'ab' == 24930", true, {diag::ext_pp_multichar_constant}},
          {"'\\xff' < 0", false, {}},
          {"true && !false", true, {}},
          {"UNDEFINED", false, {}},
          {"defined X || defined(Y)", false, {}},
          {"0x10 == 16 && 010 == 8", true, {}},
      },
      cxx11());
  LangOptions Signed = c99();
  // The same constant as in the table, with plain char signed: the byte 0xff is now read as -1 and
  // the comparison holds. In the table the flag is off, so the value is 255.
  Signed.signedPlainChar = 1;
  runExpressions({{"'\\xff' < 0", true, {}}}, Signed);
}

TEST(PPExpressions, UnsignedPromotionAndOverflow) {
  // Values are 64 bits wide. Signed overflow wraps and is reported, so the largest value plus 1 is
  // negative. A shift by 64 still has a defined result: 0 for 1 << 64, and -1 for -8 >> 64, where
  // the sign fills all bits. A hexadecimal constant becomes unsigned silently when it needs the
  // top bit, while a decimal one is reported. Operands that are not evaluated draw nothing.
  runExpressions(
      {
          {"-1 > 0u", true, {diag::warn_pp_negative_converted_unsigned}},
          {"-1 > 0", false, {}},
          {"0x7fffffffffffffff + 1 < 0", true, {diag::warn_pp_expr_overflow}},
          {"-9223372036854775807 - 1 < 0", true, {}},
          {"-(-9223372036854775807 - 1) < 0",
           true,
           {diag::warn_pp_expr_overflow}},
          {"(1 << 64) == 0", true, {diag::warn_pp_expr_overflow}},
          {"(-8 >> 64) == -1", true, {diag::warn_pp_expr_overflow}},
          {"18446744073709551615 > 0",
           true,
           {diag::ext_pp_integer_too_large_for_signed}},
          {"0xffffffffffffffff > 0", true, {}},
          {"18446744073709551616", false, {diag::err_pp_integer_too_large}},
          {"0 && (1 / 0)", false, {}},
          {"0 ? 1 / 0 : 2", true, {}},
          {"1 || 0x7fffffffffffffff * 2", true, {}},
      },
      c99());
}

TEST(PPExpressions, NegativeToUnsignedMessage) {
  PreprocessorSetup S(c99());
  S.setMainFile("/main.c", "#if -1 > 0u\n#endif\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  // A single call is enough: looking for the first token processes both directives, and the
  // condition is evaluated on the way.
  PP.Lex(T);
  ASSERT_EQ(1u, S.consumer.records.size());
  // The message gives the value before and after the conversion. In 64 bits, -1 becomes 2^64 - 1,
  // the largest unsigned value.
  EXPECT_EQ("left side of operator converted from negative value to "
            "unsigned: -1 to 18446744073709551615",
            S.consumer.records[0].message);
}

TEST(PPExpressions, Errors) {
  // Tokens left over after a complete expression do not undo its value, so "1 )" and "1, 2" are
  // reported but still count as true. "1 2" fails inside the expression and counts as false. In
  // (1, 0) the comma yields its last operand, 0, and the row has no diagnostic because the
  // extension warning is not enabled here.
  runExpressions(
      {
          {"", false, {diag::err_pp_expected_value_expression}},
          {")", false, {diag::err_pp_expected_value_expression}},
          {"1 2", false, {diag::err_pp_expected_binary_operator}},
          {"1 + 2 3", false, {diag::err_pp_expected_binary_operator}},
          {"1 )", true, {diag::err_pp_expected_eol_expression}},
          {"1, 2", true, {diag::err_pp_expected_eol_expression}},
          {"(1, 0)", false, {}},
          {"(1 : 2)", false, {diag::err_pp_colon_without_question}},
          {"1 : 2", true, {diag::err_pp_expected_eol_expression}},
          {"1 ? 2",
           false,
           {diag::err_pp_expected_token, diag::note_pp_matching}},
          {"(1",
           false,
           {diag::err_pp_expected_rparen_expression, diag::note_pp_matching}},
          {"defined(X",
           false,
           {diag::err_pp_missing_token_after, diag::note_pp_matching}},
          {"defined", false, {diag::err_pp_macro_name_missing}},
          {"FOO(1)", false, {diag::err_pp_function_like_macro_not_defined}},
          {"1 / 0",
           false,
           {diag::err_pp_division_zero_preprocessor_expression}},
          {"1 % 0",
           false,
           {diag::err_pp_remainder_zero_preprocessor_expression}},
          {"1.0", false, {diag::err_pp_float_in_expression}},
          {"1i", false, {diag::err_pp_float_in_expression}},
          {"\"s\"", false, {diag::err_pp_invalid_expression_start}},
      },
      c99());
}

TEST(PPExpressions, CommaAndUndefinedIdentifierWarnings) {
  // The default options stand for C before C99. The first row differs between the two modes: the
  // comma there is in an operand that is not evaluated, and from C99 on that is allowed without a
  // warning.
  LangOptions C89;
  // A dead comma still draws the warning before C99.
  runExpressions({{"0 && (1, 2)", false, {diag::ext_pp_comma_expr}},
                  {"(1, 2)", true, {diag::ext_pp_comma_expr}}},
                 C89, {diag::ext_pp_comma_expr});
  runExpressions(
      {{"0 && (1, 2)", false, {}}, {"(1, 2)", true, {diag::ext_pp_comma_expr}}},
      c99(), {diag::ext_pp_comma_expr});
  runExpressions({{"UNDEFINED", false, {diag::warn_pp_undef_identifier}},
                  {"0 && UNDEFINED", false, {}}},
                 c99(), {diag::warn_pp_undef_identifier});
}

TEST(PPExpressions, DeepNestingIsRejectedNotOverflowed) {
  struct {
    std::string open, close;
  } Shapes[] = {
      {"(", ")"}, {"-", ""}, {"!", ""}, {"1 ? 1 : ", ""}, {"(1 + ", ")"}};
  for (const auto &S : Shapes) {
    std::string E;
    for (int I = 0; I != 100000; ++I)
      E += S.open;
    E += "1";
    for (int I = 0; I != 100000; ++I)
      E += S.close;
    // The condition has to be rejected as a whole and still leave the directive balanced. The word
    // after comes through and yes does not, so the group was skipped and its #endif was found.
    PPOutput R = preprocess("#if " + E + "\nyes\n#endif\nafter\n");
    EXPECT_EQ("after", R.tokens) << S.open;
    EXPECT_FALSE(R.diags.empty()) << S.open;
  }
  // Moderate nesting still evaluates.
  std::string E;
  // A hundred levels are accepted, which keeps the limit from being set so low that ordinary
  // conditions fail.
  for (int I = 0; I != 100; ++I)
    E += "(";
  E += "1";
  for (int I = 0; I != 100; ++I)
    E += ")";
  EXPECT_EQ("yes", preprocess("#if " + E + "\nyes\n#endif\n").tokens);
}

//===----------------------------------------------------------------------===//
// Object-like expansion
//===----------------------------------------------------------------------===//

TEST(PPExpansion, ObjectLikeMacros) {
  // A name being expanded is not expanded again inside its own result: A gives x B, B gives y A,
  // and that A stays. The operands of ## are taken unexpanded, so K ## 2 is K2 and not v2. A ##
  // made by pasting is an ordinary token and no operator. When a paste gives no valid token, both
  // parts are kept and an error is reported.
  runTable(
      {
          {"#define A 1 + 2\nx A y\n", "x 1 + 2 y", {}},
          {"#define E\na E b E\n", "a b", {}},
          {"#define A 1\nA\n#undef A\nA\n", "1 A", {}},
          // Recursion is blocked: each name expands once.
          {"#define A A\nA\n", "A", {}},
          {"#define A B\n#define B A\nA B\n", "A B", {}},
          {"#define A x B\n#define B y A\nA\n", "x y A", {}},
          {"#define A B C\n#define B 1\n#define C 2\nA\n", "1 2", {}},
          // Pastes.
          {"#define CAT a ## b\nCAT\n", "ab", {}},
          {"#define CAT3 a ## b ## 1\nCAT3\n", "ab1", {}},
          {"#define PP + ## +\nPP\n", "++", {}},
          {"#define BAD + ## -\nBAD\n",
           "+ -",
           {diag::err_pp_pasting_formed_invalid_preprocessing}},
          {"#define HH # ## #\nHH\n", "##", {}},
          {"#define INT in ## t\nINT x;\n", "int x ;", {}},
          {"#define K v\n#define PK K ## 2\nPK\n", "K2", {}},
          // Expanded inside #if conditions.
          {"#define X 1\n#if X == 1\nyes\n#endif\n", "yes", {}},
          {"#define D defined(X)\n#if D\n#endif\nz\n",
           "z",
           {diag::warn_pp_defined_in_macro}},
      },
      c99());
}

// The rows follow one invocation from collecting its arguments to rescanning the result. They
// cover arguments next to # and ##, variadic rules, wrong argument counts, and directives met
// while arguments are being read.
TEST(PPExpansion, FunctionLikeMacros) {
  // A name without a following parenthesis is left alone, but white space before it is allowed, so
  // F (2) expands and the last F does not. Inner parentheses protect commas: F((a, b), c) has two
  // arguments. V(a) drops the comma before ## because the variadic argument is missing, while
  // V(a,) keeps it because the argument is present, though empty. After a wrong count the name
  // remains and its argument list is dropped, giving "F z".
  runTable(
      {
          {"#define F(x) [x]\nF(1) F (2) F\n", "[ 1 ] [ 2 ] F", {}},
          {"#define F(x, y) x - y\nF((a, b), c)\n", "( a , b ) - c", {}},
          {"#define F(x) x\nF(\n  a\n  b)\n", "a b", {}},
          {"#define F(x) #x\nF(a   b) F() F(\"q\\\"\")\n",
           "\"a b\" \"\" \"\\\"q\\\\\\\"\\\"\"",
           {}},
          {"#define CAT(a, b) a ## b\nCAT(x, y) CAT(, y) CAT(x, ) CAT(,)\n",
           "xy y x",
           {}},
          {"#define CAT(a, b) a ## b\n#define xy 1\nCAT(x, y)\n", "1", {}},
          // Arguments are expanded first, except next to # and ##.
          {"#define A 1\n#define F(x) x #x\nF(A)\n", "1 \"A\"", {}},
          {"#define A 1\n#define G(x) x ## 2\nG(A)\n", "A2", {}},
          {"#define F(x) x\n#define G(x) F(x) + F(x)\nG(3)\n", "3 + 3", {}},
          // Recursion through arguments is still blocked.
          {"#define F(x) F(x)\nF(1)\n", "F ( 1 )", {}},
          {"#define F(x) x\nF(F(2))\n", "2", {}},
          {"#define E() e\nE() E( )\n", "e e", {}},
          // Variadic rules.
          {"#define V(...) f(__VA_ARGS__)\nV() V(1) V(1, 2)\n",
           "f ( ) f ( 1 ) f ( 1 , 2 )",
           {}},
          {"#define V(fmt, ...) p(fmt, ## __VA_ARGS__)\nV(a) V(a,) V(a, b)\n",
           "p ( a ) p ( a , ) p ( a , b )",
           {}},
          {"#define V(x, ...) x __VA_OPT__(: __VA_ARGS__)\nV(1) V(1, 2)\n",
           "1 1 : 2",
           {}},
          {"#define N(x, rest...) x rest\nN(1, 2, 3)\n", "1 2 , 3", {}},
          {"#define V(x, ...) x\nV()\n", "", {}},
          // Argument-count errors: no expansion.
          {"#define F(x, y) x\nF(1) z\n",
           "F z",
           {diag::err_pp_too_few_args, diag::note_pp_macro_defined_here}},
          {"#define F(x) x\nF(1, 2) z\n",
           "F z",
           {diag::err_pp_too_many_args, diag::note_pp_macro_defined_here}},
          {"#define F(x) x\nF(1\n",
           "",
           {diag::err_pp_unterminated_macro_invocation,
            diag::note_pp_macro_defined_here}},
          // Directives inside arguments.
          {"#define F(x) x\nF(a\n#ifdef Q\nb\n#else\nc\n#endif\n)\n",
           "a c",
           {}},
          {"#define F(x) x\nF(a\n#include \"x.h\"\n)\n",
           "a",
           {diag::err_pp_embedded_include}},
          {"#define F(x) x\n#if F(1) + F(0)\nyes\n#endif\n", "yes", {}},
      },
      c99());
}

TEST(PPExpansion, CharizingUnderMicrosoftExtensions) {
  LangOptions MS = c99();
  MS.MicrosoftExtensions = 1;
  // The operator needs text that fits one character. For ab the error is reported and a space
  // character takes its place, so the expansion still yields a valid token.
  runTable(
      {{"#define F(x) #@x\nF(a)\n", "'a'", {}},
       {"#define F(x) #@x\nF(ab)\n", "' '", {diag::err_pp_invalid_charize}}},
      MS);
}

TEST(PPExpansion, TokensKeepTheNameSpacingAndExpansionLocations) {
  PreprocessorSetup S(c99());
  S.setMainFile("/main.c", "#define A b c\nx(A)\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T); // x
  PP.Lex(T); // (
  PP.Lex(T); // b
  EXPECT_EQ("b", PP.getSpelling(T));
  // The first token of an expansion takes its spacing from the macro name, not from the body. A
  // follows the parenthesis directly, so b has no space before it, while c keeps the space it has
  // in the body.
  EXPECT_FALSE(T.hasLeadingSpace());
  ASSERT_TRUE(T.getLocation().isMacroID());
  SourceManager &SM = S.sourceManager;
  // One token has two positions: the spelling location is in the macro body, at offset 10, and the
  // expansion location is where A stands in the second line, at offset 16.
  EXPECT_EQ(std::string("#define A ").size(),
            SM.getFileOffset(SM.getSpellingLoc(T.getLocation())));
  EXPECT_EQ(std::string("#define A b c\nx(").size(),
            SM.getFileOffset(SM.getExpansionLoc(T.getLocation())));
  PP.Lex(T); // c
  EXPECT_TRUE(T.hasLeadingSpace());
  PP.Lex(T); // )
  EXPECT_EQ(tok::r_paren, T.getKind());
  // The closing parenthesis comes from the file again, which shows that the expansion ended after
  // c and its location no longer applies.
  EXPECT_TRUE(T.getLocation().isFileID());
}

TEST(PPExpansion, LongMacroChainsDoNotRecurse) {
  const int N = 50000;
  std::string Src;
  // M0 expands to M1, and so on up to M49999, which gives M50000. That last name has no
  // definition, so it is what remains when the whole chain has been followed.
  for (int I = 0; I != N; ++I)
    Src +=
        "#define M" + std::to_string(I) + " M" + std::to_string(I + 1) + "\n";
  Src += "M0\n";
  PPOutput R = preprocess(Src);
  EXPECT_EQ("M" + std::to_string(N), R.tokens);
  EXPECT_TRUE(R.diags.empty());
}

// Each level of F(F(F(...))) keeps a copy of its arguments while the inner
// one is expanded: 12,000 levels used to hold 200 copies of 36,000 tokens.
// Nesting is refused at 200 levels, or sooner once the levels hold too many
// tokens between them; the rest is left as written, with one 739.
TEST(PPExpansion, NestedInvocationsInArgumentsAreBounded) {
  // How many of the nested invocations must be expanded for a given depth. The cases past a limit
  // allow a range, because the test fixes roughly where nesting is refused and not the exact
  // level.
  struct DepthCase {
    unsigned depth;
    unsigned minExpanded, maxExpanded;
  } Cases[] = {
      {150, 150, 150},  // within both limits
      {400, 195, 205},  // the depth limit
      {12000, 10, 100}, // the token limit, long before 200 levels
  };
  for (const DepthCase &C : Cases) {
    SCOPED_TRACE(C.depth);
    std::string Text = "#define F(x) x\n";
    for (unsigned I = 0; I != C.depth; ++I)
      Text += "F(";
    Text += "1";
    Text.append(C.depth, ')');
    PPOutput R = preprocess(Text + "\nend\n");
    unsigned Left = 0;
    // Each invocation that is left as written shows as one F in the output, so the count is the
    // number of refused levels. The loop steps past each match; otherwise find would return the
    // same position for ever.
    for (size_t P = 0; (P = R.tokens.find('F', P)) != std::string::npos; ++P)
      ++Left;
    // The subtraction gives the expanded levels. At depth 400, for example, 200 names left over
    // mean that 200 levels were expanded, which lies within 195 to 205.
    EXPECT_GE(C.depth - Left, C.minExpanded);
    EXPECT_LE(C.depth - Left, C.maxExpanded);
    // A refusal is reported once for the whole nest, not once for each level that is given up.
    EXPECT_EQ(C.depth == 150 ? Ids() : Ids({diag::err_pp_macro_args_too_deep}),
              R.diags);
    // The line after the invocation must still be read, so that refusing to nest deeper does not
    // lose the rest of the file.
    EXPECT_EQ("end", R.tokens.substr(R.tokens.size() - 3));
  }
}

/// The distinct argument records that expansions were given.
struct ArgumentRecords : PreprocessorObserver {
  // The set is keyed by address, so a record that is released and used again for another expansion
  // counts once. Its size therefore tells how many separate records were needed. The pointers are
  // compared but never followed, since the records may be gone.
  std::set<const MacroArgs *> records;
  void onMacroExpansion(const Token &, const MacroDefinition &, SourceRange,
                        const MacroArgs *Args) override {
    // Args is null for an expansion without an argument list, and such expansions are not counted.
    if (Args)
      records.insert(Args);
  }
};

/// N macros, F<i>(x) expanding to F<i-1>(x), invoked nested inside one
/// another around 1, F<N-1> outermost.
std::string nestedDistinctMacros(unsigned N) {
  // For N = 3 the text defines F0, F1 and F2 and then calls F2(F1(F0(1))). Each call runs down its
  // chain of macros to F0, which yields the argument, so the entire nest comes down to 1.
  std::string Text = "#define F0(x) x\n";
  for (unsigned I = 1; I != N; ++I)
    Text += "#define F" + std::to_string(I) + "(x) F" + std::to_string(I - 1) +
            "(x)\n";
  for (unsigned I = 0; I != N; ++I)
    Text += "F" + std::to_string(N - 1 - I) + "(";
  return Text + "1" + std::string(N, ')') + "\nend\n";
}

std::string preprocessCounting(const std::string &Text, ArgumentRecords &C,
                               Ids &Diags) {
  PreprocessorSetup S(c99());
  EXPECT_TRUE(S.setMainFile("/main.c", Text).isValid());
  Preprocessor &PP = S.getPreprocessor();
  // The observer is set before the main file is entered, so that no expansion is missed. It
  // belongs to the caller and must outlive the preprocessor, which ends with this function.
  PP.setObserver(&C);
  EXPECT_FALSE(PP.EnterMainSourceFile());
  std::string Out;
  lexToEnd(PP, [&](const Token &T) { appendWord(Out, PP.getSpelling(T)); });
  Diags = S.consumer.ids();
  return Out;
}

// All of this is read by one Lex of the main file. The argument records of
// the expansions that finish inside it used to stay with their lexers until
// that Lex returned: 60 levels held about 1,400 records at once (300
// levels, past the depth limit, 720 MB).
TEST(PPExpansion, FinishedExpansionsGiveTheirArgumentsBack) {
  ArgumentRecords C;
  Ids Diags;
  EXPECT_EQ("1 end", preprocessCounting(nestedDistinctMacros(60), C, Diags));
  EXPECT_EQ(Ids(), Diags);
  // Sixty nested calls, each with a chain of macros behind it, cause far more than 200 expansions
  // with arguments. Staying below that bound is possible only if finished records are given back
  // and reused while the reading goes on.
  EXPECT_LT(C.records.size(), 200u);
}

// A large argument at ordinary depth is no deep nesting: the outermost
// level's tokens are not counted, and a nested argument about as large as
// them is expanded (it used to be refused past 2M tokens).
TEST(PPExpansion, LargeArgumentsAtOrdinaryDepthAreExpanded) {
  std::string Text = "#define F(x) x\n#define G(y) [y]\n#define M m\nF(G(";
  // The count is 2,097,168, a little above two million tokens. They form the argument of G, which
  // is itself the argument of F, so the nesting is only two deep.
  for (unsigned I = 0; I != (1u << 21) + 16; ++I)
    Text += "1 ";
  PPOutput R = preprocess(Text + "M))\nend\n");
  EXPECT_EQ(Ids(), R.diags);
  const std::string Tail = "1 1 m ] end";
  // The output must be longer than the tail before the subtraction below, which would otherwise
  // wrap around. Only the end is compared, since printing millions of tokens on a failure would
  // help nobody.
  ASSERT_GT(R.tokens.size(), Tail.size());
  // The m shows that M was expanded within the large argument, and the bracket after it that G was
  // substituted. Had the nested argument been refused, M would still stand there.
  EXPECT_EQ(Tail, R.tokens.substr(R.tokens.size() - Tail.size()));
}

// F0(F1(...F239(1)...)): past the depth limit the inner invocations are
// substituted as written through every level. A pre-expanded argument made
// one argument entry per token, and every later substitution of it one
// more per token: 240 levels made about 1.6M source-manager entries (1,000
// levels 935 MB and 51 s). Tokens, their spellings and their expansion
// point must come out as before.
TEST(PPExpansion, ArgumentsPastTheDepthLimitKeepTheirLocations) {
  const unsigned N = 240;
  std::string Text = "#define F0(x) x\n";
  for (unsigned I = 1; I != N; ++I)
    Text += "#define F" + std::to_string(I) + "(x) F" + std::to_string(I - 1) +
            "(x)\n";
  // This offset divides the text: definitions lie before it and the invocation starts at it. It is
  // also the position of the outermost F0, where each token of the result must claim to be
  // expanded.
  const size_t CallOffset = Text.size();
  for (unsigned I = 0; I != N; ++I)
    Text += "F" + std::to_string(I) + "(";
  Text += "1" + std::string(N, ')') + "\nend\n";

  PreprocessorSetup S(c99());
  FileID Main = S.setMainFile("/main.c", Text);
  ASSERT_TRUE(Main.isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  SourceManager &SM = S.sourceManager;

  // The first 200 levels are expanded; the rest stay as written, but for
  // the innermost, which its own expansion turned into F238(1).
  std::string Expected;
  // F200 to F238 remain, which makes 39 names and as many closing parentheses. F239 is missing
  // because its own body replaced it.
  for (unsigned I = 200; I != N - 1; ++I)
    Expected += "F" + std::to_string(I) + " ( ";
  Expected += "1";
  for (unsigned I = 200; I != N - 1; ++I)
    Expected += " )";
  Expected += " end";

  std::string Out;
  // Bad tokens are counted, but only the first one is described. With a wrong location scheme
  // nearly every token fails, and one example is enough to find the cause.
  unsigned Wrong = 0;
  lexToEnd(PP, [&](const Token &T) {
    std::string Spelling = PP.getSpelling(T);
    appendWord(Out, Spelling);
    if (Spelling == "end")
      return;
    SourceLocation L = T.getLocation();
    std::pair<FileID, unsigned> Sp = SM.getDecomposedLoc(SM.getSpellingLoc(L));
    // Both locations are broken down into a file and an offset. The spelling must lie in the main
    // file and the text at that offset must be the token itself, while the expansion point must be
    // the start of the whole invocation.
    std::pair<FileID, unsigned> Ex = SM.getDecomposedLoc(SM.getExpansionLoc(L));
    // Each name left was written in a macro body (F<i> in F<i+1>'s), the 1
    // in the invocation.
    bool FromBody = Spelling[0] == 'F';
    // The offsets are also checked against CallOffset, because the text occurs on both sides of
    // it: a name such as F210 stands in a definition and in the call. Without this test a location
    // on the wrong side would pass the text comparison.
    if (Sp.first != Main || (Spelling == "1" && Sp.second < CallOffset) ||
        (FromBody && Sp.second > CallOffset) ||
        Text.compare(Sp.second, Spelling.size(), Spelling) != 0 ||
        Ex != std::make_pair(Main, unsigned(CallOffset))) {
      if (Wrong++ == 0)
        ADD_FAILURE() << Spelling << " spelled at " << Sp.second
                      << ", expanded at " << Ex.second;
    }
  });
  EXPECT_EQ(Expected, Out);
  EXPECT_EQ(0u, Wrong);
  EXPECT_EQ(Ids({diag::err_pp_macro_args_too_deep}), S.consumer.ids());
  // The 200 expanded levels make about 40,000 entries; each level past
  // them used to add 40,000 more.
  EXPECT_LT(SM.local_sloc_entry_size(), 60000u);
}

// J passes its argument on to I: the two runs J made of it (the tokens lie
// more than 50 apart) become one run of I's, and each token keeps its own
// spelling and its place at the end of the expansion or not. Tokens of two
// arguments of K stay in entries of their own.
TEST(PPExpansion, ArgumentRunsPassedOnShareOneEntry) {
  // Sixty spaces put a and b further apart than the distance up to which neighbouring argument
  // tokens are grouped, so J has to make two runs.
  const std::string Far(60, ' ');
  const std::string Text = "#define I(x) x\n#define J(x) I(x)\n"
                           "#define K(x, y) I(x y)\nJ(a" +
                           Far + "b)\nK(c, d)\n";
  PreprocessorSetup S(c99());
  ASSERT_TRUE(S.setMainFile("/main.c", Text).isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  SourceManager &SM = S.sourceManager;
  std::vector<Token> Toks;
  lexToEnd(PP, [&](const Token &T) { Toks.push_back(T); });
  ASSERT_EQ(4u, Toks.size());
  // The source offsets of a, b, c and d. The search strings include a parenthesis so that they
  // match in the invocations and not in the definitions above them.
  const size_t Spelled[] = {Text.find("J(a") + 2, Text.find("b)"),
                            Text.find("K(c") + 2, Text.find("d)")};
  for (unsigned I = 0; I != 4; ++I) {
    SCOPED_TRACE(I);
    SourceLocation L = Toks[I].getLocation();
    ASSERT_TRUE(L.isMacroID());
    EXPECT_TRUE(SM.isMacroArgExpansion(L));
    EXPECT_EQ(Spelled[I], SM.getFileOffset(SM.getSpellingLoc(L)));
  }
  // Equal file ids mean that both tokens lie in one entry, although J had placed them in two. For
  // K the ids must differ, because c and d come from separate arguments that merely stand next to
  // each other in I's body.
  EXPECT_EQ(SM.getFileID(Toks[0].getLocation()),
            SM.getFileID(Toks[1].getLocation()));
  EXPECT_NE(SM.getFileID(Toks[2].getLocation()),
            SM.getFileID(Toks[3].getLocation()));

  // The offsets of the closing parentheses of the two calls. The end of an expansion is reported
  // there, as that is where the invocation ends in the file.
  const size_t JClose = Text.find("b)") + 1, KClose = Text.rfind(')');
  const LangOptions &LO = PP.getLangOpts();
  SourceLocation End;
  // Sharing an entry must not make a look like the last token: b follows it in the same expansion.
  // For b the answer is true, and End leads to the parenthesis that closes J.
  EXPECT_FALSE(Lexer::isAtEndOfMacroExpansion(Toks[0].getLocation(), SM, LO));
  ASSERT_TRUE(
      Lexer::isAtEndOfMacroExpansion(Toks[1].getLocation(), SM, LO, &End));
  EXPECT_EQ(JClose, SM.getFileOffset(End));
  EXPECT_FALSE(Lexer::isAtEndOfMacroExpansion(Toks[2].getLocation(), SM, LO));
  ASSERT_TRUE(
      Lexer::isAtEndOfMacroExpansion(Toks[3].getLocation(), SM, LO, &End));
  EXPECT_EQ(KClose, SM.getFileOffset(End));
  // Both tokens have the same expansion point, so their order can come only from their positions
  // within the shared entry. Those must follow the order in the source.
  EXPECT_TRUE(SM.isBeforeInTranslationUnit(Toks[0].getLocation(),
                                           Toks[1].getLocation()));
}

//===----------------------------------------------------------------------===//
// Argument records
//===----------------------------------------------------------------------===//

TEST(MacroArgs, FreeListPicksTheSmallestFit) {
  PreprocessorSetup S(c99());
  S.setMainFile("/main.c", "");
  Preprocessor &PP = S.getPreprocessor();
  MacroInfo *MI = PP.AllocateMacroInfo(SourceLocation());
  // Makes a record for N tokens. Here only the number matters, because the free list chooses by
  // size, so the tokens are plain end markers.
  auto make = [&](unsigned N) {
    std::vector<Token> Toks(N);
    for (Token &T : Toks) {
      T.startToken();
      T.setKind(tok::eof);
    }
    return MacroArgs::create(MI, Toks, false, PP);
  };
  // The sizes are released in the order 10, 4, 6, so neither the first nor the last one released
  // is the right choice for each request. A list that took the first match would hand out the 10
  // for a request of 5.
  MacroArgs *A10 = make(10), *A4 = make(4), *A6 = make(6);
  A10->destroy(PP);
  A4->destroy(PP);
  A6->destroy(PP);
  MacroArgs *Got5 = make(5);
  // Of the free records, 4 is too small and 6 is a closer fit than 10. The record then reports 5
  // tokens, the number asked for, and not the 6 it has room for.
  EXPECT_EQ(A6, Got5);
  EXPECT_EQ(5u, Got5->tokenCount);
  MacroArgs *Got4 = make(4);
  EXPECT_EQ(A4, Got4);
  MacroArgs *Got11 = make(11);
  // Only the record for 10 is still free, and it cannot hold 11 tokens, so a new one has to be
  // made.
  EXPECT_NE(A10, Got11);
  // A10 is not destroyed again: it went to the free list above and was not handed out since.
  Got5->destroy(PP);
  Got4->destroy(PP);
  Got11->destroy(PP);
}

TEST(MacroArgs, ArgumentQueriesAndStringizing) {
  PreprocessorSetup S(c99());
  // The lexer supplies real tokens with spellings and spacing: a and b, then a string and a
  // character constant, then c and a lone backslash. The final x is not read.
  S.setMainFile("/main.c", "a   b\n"
                           "\"x\\\"y\" 'q'\n"
                           "c\\ x\n");
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  // Arguments: (a b) (empty) ("x\"y" 'q') (c \) with eof terminators.
  std::vector<Token> Toks;
  Token T, Eof;
  // Arguments are stored one after another, each closed by an end marker. The marker is built by
  // hand, since the source has no such tokens between the arguments.
  Eof.startToken();
  Eof.setKind(tok::eof);
  for (int I = 0; I != 2; ++I) {
    PP.Lex(T);
    Toks.push_back(T);
  }
  // The first marker closes the argument "a b". The second has nothing before it and so forms the
  // empty argument.
  Toks.push_back(Eof);
  Toks.push_back(Eof);
  for (int I = 0; I != 2; ++I) {
    PP.Lex(T);
    Toks.push_back(T);
  }
  Toks.push_back(Eof);
  for (int I = 0; I != 2; ++I) {
    PP.Lex(T);
    Toks.push_back(T);
  }
  Toks.push_back(Eof);

  MacroInfo *MI = PP.AllocateMacroInfo(SourceLocation());
  MI->parameterCount = 4;
  MacroArgs *Args = MacroArgs::create(MI, Toks, false, PP);
  // The length counts the tokens up to the marker, so an empty argument gives 0 and not 1.
  EXPECT_EQ(2u, MacroArgs::getArgLength(Args->getUnexpArgument(0)));
  EXPECT_EQ(0u, MacroArgs::getArgLength(Args->getUnexpArgument(1)));
  // Whether a call has a variadic argument depends on the macro as well as on the record. The same
  // arguments give the other answer once the macro is marked as variadic.
  EXPECT_FALSE(Args->invokedWithVariadicArgument(MI));
  MI->set(MacroInfo::stdVariadic);
  EXPECT_TRUE(Args->invokedWithVariadicArgument(MI));

  auto str = [&](unsigned N) {
    return PP.getSpelling(Args->getStringifiedArgument(N, PP, SourceLocation(),
                                                       SourceLocation()));
  };
  // The three spaces in the source become one. In the third argument the quotes and the backslash
  // inside the string get a backslash each, while the character constant has nothing that needs
  // one.
  EXPECT_EQ("\"a b\"", str(0));
  EXPECT_EQ("\"\"", str(1));
  EXPECT_EQ("\"\\\"x\\\\\\\"y\\\" 'q'\"", str(2));
  // No diagnostic may have come up before the last argument, so the one expected below can be
  // traced to it.
  EXPECT_TRUE(S.consumer.ids().empty());
  // A single backslash at the end would escape the closing quote of the result. It is dropped with
  // a warning and c alone remains.
  EXPECT_EQ("\"c\"", str(3));
  EXPECT_EQ((Ids{diag::warn_pp_invalid_stringize_backslash}), S.consumer.ids());

  // The true argument asks for a character constant instead of a string. Two tokens with a space
  // between them do not fit in one character, so the result is a space character together with an
  // error.
  Token Ch = MacroArgs::StringifyArgument(Args->getUnexpArgument(0), PP, true,
                                          SourceLocation(), SourceLocation());
  EXPECT_EQ("' '", PP.getSpelling(Ch));
  EXPECT_EQ(diag::err_pp_invalid_charize, S.consumer.ids().back());
  Args->destroy(PP);
}

//===----------------------------------------------------------------------===//
// Dispatch details and the preamble's unfinished skip
//===----------------------------------------------------------------------===//

TEST(PPDirectives, AssemblerLinesComeBackWhole) {
  // An unknown directive in assembly source is ordinary text up to the end
  // of its line; the directive's end never reaches the client.
  LangOptions O = c99();
  O.AssemblerPreprocessing = 1;
  PreprocessorSetup S(O);
  // The four lines are an unknown directive, a number after the hash, a hash alone and ordinary
  // text. The lone hash is an empty directive and leaves nothing behind.
  ASSERT_TRUE(S.setMainFile("/main.S", "# foo bar\n#5 x\n#\nnext\n").isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  std::string Out;
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T)) {
    EXPECT_FALSE(T.is(tok::eod)) << Out;
    // A bar marks each token that starts a line, so the expected text also shows that the returned
    // tokens keep their line-start flag. The spelling alone could not tell where one line ends and
    // the next begins.
    if (!Out.empty())
      Out += T.isAtStartOfLine() ? " | " : " ";
    Out += PP.getSpelling(T);
  }
  EXPECT_EQ("# foo bar | # 5 x | next", Out);
  EXPECT_EQ(Ids{}, S.consumer.ids());
}

TEST(PPDirectives, OperatorNameMessageSpellsTheOperator) {
  LangOptions O = cxx11();
  // With this option the word "and" is an operator token, not an identifier, so defining it is an
  // error and the line is dropped. The message can name the symbol it stands for.
  O.OperatorNameKeywords = 1;
  PreprocessorSetup S(O);
  ASSERT_TRUE(S.setMainFile("/main.cpp", "#define and 1\nx\n").isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  EXPECT_EQ("x", PP.getSpelling(T));
  ASSERT_EQ(1u, S.consumer.records.size());
  EXPECT_EQ(diag::err_pp_operator_used_as_macro_name, S.consumer.records[0].id);
  EXPECT_EQ("C++ operator and (aka '&&') used as a macro name",
            S.consumer.records[0].message);

  // In a system header under Microsoft compatibility the name is no operator
  // token: there is nothing to spell, and no crash for it.
  O.MicrosoftExtensions = 1;
  O.MicrosoftCompatibility = 1;
  PreprocessorSetup M(O);
  // The milder diagnostic has to be raised to a warning to be recorded at all. It is set before
  // the preprocessor is made, like the options.
  M.diagnostics.setSeverity(diag::ext_pp_operator_used_as_macro_name,
                            SeverityWarning);
  ASSERT_TRUE(M.setMainFile("/main.cpp", "\n").isValid());
  ASSERT_TRUE(M.addFile("/s.h", "#define and 1\nand\n"));
  Preprocessor &MP = M.getPreprocessor();
  ASSERT_FALSE(MP.EnterMainSourceFile());
  SourceLocation At =
      M.sourceManager.getLocForStartOfFile(M.sourceManager.getMainFileID());
  // The header is entered directly as a system file, with a location in the main file as the place
  // of inclusion. No #include is needed, and the file kind can be chosen here.
  FileID Sys = enterIncludedFile(M, MP, M.fileManager.getFile("/s.h"), At,
                                 SrcMgr::C_System);
  ASSERT_TRUE(Sys.isValid());
  MP.Lex(T);
  // The definition was accepted this time: "and" on the second line of the header expands to 1.
  EXPECT_EQ("1", MP.getSpelling(T));
  ASSERT_EQ(1u, M.consumer.records.size());
  EXPECT_EQ("C++ operator and (aka identifier) used as a macro name",
            M.consumer.records[0].message);
}

TEST(PPDirectives, RecordingKeepsTheSkipThatTheFileEnds) {
  // Each source ends inside a skipped group. groups is the number of open conditionals that must
  // be saved, and foundNonSkip tells whether a branch of the outermost one was taken before: after
  // "#if 1" and "#else" it was, so a later branch must not be taken either.
  struct {
    const char *source;
    size_t groups;
    bool foundNonSkip;
  } Cases[] = {
      {"#if 0\na\n", 1, false},
      // The nested group is kept with the one being skipped.
      {"#if 0\n#if 1\n", 2, false},
      {"#if 1\n#else\nb\n", 1, true},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.source);
    PreprocessorSetup S(c99());
    ASSERT_TRUE(S.setMainFile("/main.c", C.source).isValid());
    Preprocessor &PP = S.getPreprocessor();
    // Recording has to be switched on before the main file is entered, so that its conditionals
    // are recorded from the first line.
    PP.setPreambleStackMode(1);
    ASSERT_FALSE(PP.EnterMainSourceFile());
    Token T;
    PP.Lex(T);
    // Everything after the conditional is skipped, so the first token is already the end of the
    // file. The state is saved on the way there.
    EXPECT_TRUE(T.is(tok::eof));
    EXPECT_TRUE(PP.hasPendingPreambleSkip());
    // The count is asserted first because element 0 is read next. That element is the outermost
    // group, since the levels are stored from the outside in.
    ASSERT_EQ(C.groups, PP.getSavedPreambleConditionals().size());
    EXPECT_EQ(C.foundNonSkip,
              PP.getSavedPreambleConditionals()[0].FoundNonSkipped);
    // Saved for the replay, not reported as unterminated.
    EXPECT_EQ(Ids{}, S.consumer.ids());
  }

  // Outside recording nothing is kept.
  PreprocessorSetup S(c99());
  ASSERT_TRUE(S.setMainFile("/main.c", "#if 0\n").isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  EXPECT_FALSE(PP.hasPendingPreambleSkip());
  EXPECT_EQ(Ids{diag::err_pp_unterminated_conditional}, S.consumer.ids());

  // Nor for a header that ends inside a group: the replay would skip the
  // main file's text in its place.
  PreprocessorSetup H(c99());
  ASSERT_TRUE(H.setMainFile("/main.c", "m\nn\n").isValid());
  ASSERT_TRUE(H.addFile("/h.h", "#if 0\nh\n"));
  Preprocessor &HP = H.getPreprocessor();
  HP.setPreambleStackMode(1);
  ASSERT_FALSE(HP.EnterMainSourceFile());
  // The first token is read so that its location can serve as the place of inclusion. The main
  // file still has n left, which shows later whether reading went on behind the header.
  HP.Lex(T);
  ASSERT_EQ("m", HP.getSpelling(T));
  SourceLocation At = T.getLocation();
  FileID Header = enterIncludedFile(H, HP, H.fileManager.getFile("/h.h"), At);
  ASSERT_TRUE(Header.isValid());
  // The header is skipped from its #if to its end, so this call leaves it and returns the next
  // token of the main file. The open group is reported as unterminated instead of being saved.
  HP.Lex(T);
  EXPECT_EQ("n", HP.getSpelling(T));
  EXPECT_FALSE(HP.hasPendingPreambleSkip());
  EXPECT_EQ(Ids{diag::err_pp_unterminated_conditional}, H.consumer.ids());
}

TEST(PPDirectives, PendingSkipContinuesTheGroupAlreadyOpen) {
  // The group left by the preamble is on the stack already; carrying out
  // its skip opens no second one.
  PreprocessorSetup S(c99());
  ASSERT_TRUE(
      S.setMainFile("/main.c", "a\nskipped\n#endif\nafter\n").isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  ASSERT_EQ("a", PP.getSpelling(T));
  SourceLocation Start =
      S.sourceManager.getLocForStartOfFile(S.sourceManager.getMainFileID());
  // This stands for the level that the preamble left open. It is pushed by hand because the text
  // of the main file contains the #endif but not the #if.
  ConditionalGroupState Open;
  Open.IfLocation = Start;
  PP.getCurrentFileLexer()->pushConditionalLevel(Open);
  // The skip is registered and then carried out with the same arguments. Carrying it out has to
  // clear the registration, or the same text would be skipped twice.
  PP.setPreambleSkip(Start, Start, false, false, SourceLocation());
  PP.SkipExcludedConditionalBlock(Start, Start, false, false, SourceLocation());
  EXPECT_FALSE(PP.hasPendingPreambleSkip());
  // The #endif removes one level. A depth of 0 thus shows that the skip worked on the level
  // already there; if it had pushed its own, one would be left.
  EXPECT_EQ(0u, PP.getCurrentFileLexer()->getConditionalStackDepth());
  PP.Lex(T);
  EXPECT_EQ("after", PP.getSpelling(T));
  PP.Lex(T);
  EXPECT_TRUE(T.is(tok::eof));
  EXPECT_EQ(Ids{}, S.consumer.ids());
}

TEST(PPExpressions, DefinedProducedByAMacro) {
  // Object-like expansions warn by default; function-like ones draw the
  // extension, off by default.
  PreprocessorSetup S(c99());
  S.diagnostics.setSeverity(diag::ext_pp_defined_in_macro, SeverityWarning);
  // X is undefined, so the first condition is false and a is missing from the output. F(Y) gives
  // "defined Y", which is 0, and F(F) gives "defined F", which is 1, so b is read. Both sides of
  // the || are evaluated, and so the extension is reported twice. In "#if defined D" the operator
  // stands in the directive itself and D is not expanded, so c comes without a warning.
  ASSERT_TRUE(S.setMainFile("/main.c", "#define D defined(X)\n"
                                       "#define F(x) defined x\n"
                                       "#if D\na\n#endif\n"
                                       "#if F(Y) || F(F)\nb\n#endif\n"
                                       "#if defined D\nc\n#endif\n")
                  .isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  std::string Out;
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T))
    Out += PP.getSpelling(T);
  EXPECT_EQ("bc", Out);
  EXPECT_EQ((Ids{diag::warn_pp_defined_in_macro, diag::ext_pp_defined_in_macro,
                 diag::ext_pp_defined_in_macro}),
            S.consumer.ids());
}
