// Builtin macros and feature-check operators over in-memory files: the
// values of the location, counter, date and time macros, the operator
// frame with its diagnostics, each evaluation, and the target tests.

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "PPTestSupport.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

// Gives a readable name to the one diagnostic in the operator table below that is not written as a
// number.
const unsigned ExpectedStringLiteral = diag::err_pp_expected_string_literal;

// What one run produced. The kinds run parallel to the spellings in tokens, which matters where
// the text alone cannot tell an identifier from a keyword.
struct PPOutput {
  std::string tokens;
  Ids diags;
  std::vector<tok::TokenKind> kinds;
};

// Builds on c99() and adds the C11 flag, so features of both levels are on. The operator table
// needs it for c_atomic to count as a feature.
LangOptions c11() {
  LangOptions O = c99();
  O.LangC11 = 1;
  return O;
}

/// Preprocesses Text as the main file "/main.c" and returns the spellings
/// of its tokens, one space apart, their kinds and the diagnostics.
PPOutput
preprocess(const std::string &Text, const LangOptions &Opts = c99(),
           const char *Triple = "x86_64-unknown-linux-gnu",
           const std::function<void(PreprocessorSetup &)> &Prepare = nullptr) {
  // Target and hook are applied before getPreprocessor, so that the preprocessor is set up with
  // the final target, options and severities. The setup is local, which is why the result holds
  // copies of the spellings, kinds and ids.
  PreprocessorSetup S(Opts);
  S.target = SimpleTargetInfo(Triple);
  if (Prepare)
    Prepare(S);
  EXPECT_TRUE(S.setMainFile("/main.c", Text).isValid());
  Preprocessor &PP = S.getPreprocessor();
  // A false result means success here. The main file has to be registered before this call, and
  // tokens can be read only after it.
  EXPECT_FALSE(PP.EnterMainSourceFile());
  PPOutput R;
  lexToEnd(PP, [&](const Token &T) {
    appendWord(R.tokens, PP.getSpelling(T));
    R.kinds.push_back(T.getKind());
  });
  R.diags = S.consumer.ids();
  return R;
}

void runCases(const std::vector<Case> &Cases, const LangOptions &Opts,
              const char *Triple = "x86_64-unknown-linux-gnu") {
  // The qualified name selects the shared table runner rather than this wrapper of the same name.
  // Each row gets a preprocessor of its own, so counters and definitions do not carry over from
  // row to row.
  tresk::testing::runCases(Cases, [&](const char *Source) {
    return preprocess(Source, Opts, Triple);
  });
}

TEST(PPBuiltins, LocationAndCounterMacros) {
  runCases(
      {
          {"__LINE__\n\n__LINE__", "1 3", {}},
          // A macro spanning lines takes the line of its expansion's end.
          {"#define L __LINE__\nL\n#line 40\nL", "2 40", {}},
          {"__FILE__ __BASE_FILE__", "\"/main.c\" \"/main.c\"", {}},
          {"#line 7 \"a\\\\b\\\"c.h\"\n__FILE__", "\"a\\\\b\\\"c.h\"", {}},
          {"__INCLUDE_LEVEL__", "0", {}},
          {"__COUNTER__ __COUNTER__ __COUNTER__", "0 1 2", {}},
      },
      c99());
}

// Spellings alone would not show whether a value is a usable token. Line, counter and feature
// answers must be numeric constants, so that #if can evaluate them, and the file name must be a
// string literal.
TEST(PPBuiltins, ValuesHaveTheirTokenKinds) {
  PPOutput R = preprocess("__LINE__ __FILE__ __COUNTER__ __has_feature(x)");
  EXPECT_EQ((std::vector<tok::TokenKind>{
                tok::numeric_constant, tok::string_literal,
                tok::numeric_constant, tok::numeric_constant}),
            R.kinds);
}

TEST(PPBuiltins, BuiltinsAreMacrosThatWarnWhenRedefined) {
  // The operators and the location macros both answer to defined, with or without parentheses. The
  // two ids come in source order: the first from the #define, the second from the #undef.
  PPOutput R = preprocess("#if defined(__has_include) && defined __LINE__\n"
                          "yes\n#endif\n#define __FILE__ 1\n#undef __LINE__\n");
  EXPECT_EQ("yes", R.tokens);
  EXPECT_EQ((Ids{912, 913}), R.diags);
}

TEST(PPBuiltins, DateAndTimeAreMadeOnceWithFixedShapes) {
  PPOutput R = preprocess("__DATE__ __TIME__ __DATE__ __TIME__");
  ASSERT_EQ(4u, R.kinds.size());
  std::smatch M;
  // The date contains spaces and the time has none. The greedy third group therefore runs up to
  // the last space and takes the whole second date, leaving the second time to the fourth group. A
  // one-digit day is padded with a space, and the seconds may reach 60.
  ASSERT_TRUE(std::regex_match(
      R.tokens, M,
      std::regex("(\"[A-Z][a-z][a-z] [ 1-3][0-9] [0-9]{4}\") "
                 "(\"[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\") (.*) (.*)")))
      << R.tokens;
  // Equal texts show that the values are kept after their first use. If each use read the clock, a
  // tick between two of them could change the time.
  EXPECT_EQ(M[1].str(), M[3].str());
  EXPECT_EQ(M[2].str(), M[4].str());
  for (tok::TokenKind K : R.kinds)
    EXPECT_EQ(tok::string_literal, K);
  EXPECT_TRUE(R.diags.empty()); // 1004 is off by default
}

/// Runs Text as a main file with the given modification time, in UTC.
std::string timestampOf(time_t ModTime) {
  const char *OldTZ = std::getenv("TZ");
  // The old value is copied because setenv may invalidate the text that getenv returned. A missing
  // variable is remembered through OldTZ, since unset and empty do not mean the same.
  std::string Saved = OldTZ ? OldTZ : "";
  setenv("TZ", "UTC", 1);
  tzset();
  PreprocessorSetup S(c99());
  // The file is added and entered by hand instead of through setMainFile because the modification
  // time has to be given along with the text.
  S.addFile("/stamped.c", "__TIMESTAMP__", ModTime);
  const FileEntry *FE = S.fileManager.getFile("/stamped.c");
  EXPECT_NE(nullptr, FE);
  S.sourceManager.setMainFileID(
      S.sourceManager.createFileID(FE, SourceLocation(), SrcMgr::C_User));
  Preprocessor &PP = S.getPreprocessor();
  EXPECT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  std::string Result = PP.getSpelling(T);
  if (OldTZ)
    setenv("TZ", Saved.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library reads TZ again on tzset, so the restored zone takes effect here and later tests
  // are not left running in UTC.
  tzset();
  return Result;
}

TEST(PPBuiltins, TimestampIsTheFilesModificationTime) {
  // One billion seconds after the start of 1970 is 9 September 2001, 01:46:40 UTC. The token has
  // the quotes but no line break, although the text from getTimestampText ends in one.
  EXPECT_EQ("\"Sun Sep  9 01:46:40 2001\"", timestampOf(1000000000));
}

TEST(PPBuiltins, TimestampOfAnUnrepresentableTimeIsThePlaceholder) {
  // Years beyond what the C library can break down: the placeholder, not
  // a read through a null result.
  const char *Placeholder = "??? ??? ?? ??:??:?? ????\n";
  // Both ends of the 64-bit range are tried, because a year can be out of reach in either
  // direction.
  EXPECT_EQ(Placeholder, Preprocessor::getTimestampText(
                             std::numeric_limits<int64_t>::max()));
  EXPECT_EQ(Placeholder, Preprocessor::getTimestampText(
                             std::numeric_limits<int64_t>::min()));
  // Zero is an ordinary time, not a sign that none is known, so it has to give the date on which
  // the epoch starts.
  EXPECT_EQ("Thu Jan  1 00:00:00 1970\n", [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return Preprocessor::getTimestampText(0);
  }());
}

TEST(PPBuiltins, FeatureOperatorFrame) {
  // Recovery differs by error. In (c_atomic y) the first operand still decides, so the answer is 1
  // despite two diagnostics. Extra parentheses are reported once, however deep they go. A missing
  // opening parenthesis gives 0 and uses up the token found in its place, so "1 x" leaves x. When
  // the file ends before the closing parenthesis, no answer token is produced.
  runCases(
      {
          {"__has_feature(c_atomic)", "1", {}},
          {"__has_feature(__c_atomic__)", "1", {}},
          {"__has_feature(no_such)", "0", {}},
          // Operands are read unexpanded.
          {"#define X c_atomic\n__has_feature(X) X", "0 c_atomic", {}},
          // An extra operand: 801 at it naming the first, then the note.
          {"__has_feature(c_atomic y)", "1", {801, 63}},
          {"__has_feature((c_atomic))", "1", {844}},
          {"__has_feature(((x)))", "0", {844}},
          {"__has_feature(a, b)", "0", {861}},
          {"__has_feature()", "0", {860}},
          {"__has_feature(123)", "0", {733}},
          {"__has_feature 1 x", "0 x", {801}},
          {"__has_feature(c_atomic", "", {868}},
          {"__is_identifier(foo) __is_identifier(1)", "1 0", {}},
          {"__has_builtin(__builtin_available) "
           "__has_builtin(__make_integer_seq)",
           "1 0",
           {}},
          {"__has_attribute(packed) __has_attribute(no_such_attr)", "1 0", {}},
          {"__has_declspec_attribute(noalias)", "1", {}},
          {"__has_warning(\"-Wundef\") __has_warning(\"-Wno_such_group\")",
           "1 0",
           {}},
          {"__has_warning(\"undef\")", "0", {989}},
          {"__has_warning(undef)", "0", {ExpectedStringLiteral}},
      },
      c11());
}

TEST(PPBuiltins, FeatureOperatorAtTheEndOfADirective) {
  // The end of the directive is left for the #if to see.
  PPOutput R = preprocess("#if __has_feature\n#endif\nz");
  // Seeing z shows that the #endif was still recognised. Only the first diagnostic is compared,
  // since the #if may go on to report the broken condition itself.
  EXPECT_EQ("z", R.tokens);
  ASSERT_FALSE(R.diags.empty());
  EXPECT_EQ(801u, R.diags[0]);
  R = preprocess("#if __has_feature(c_atomic\n#endif\nz", c11());
  EXPECT_EQ("z", R.tokens);
  ASSERT_FALSE(R.diags.empty());
  EXPECT_EQ(868u, R.diags[0]);
}

TEST(PPBuiltins, LanguageDependentAnswers) {
  // The same questions can have other answers in C: int is a keyword here, and __make_integer_seq
  // exists here but is denied in the C11 table. An attribute with a version answers with that
  // number instead of 1, as nodiscard does with 201603.
  runCases({{"__is_identifier(int) __is_identifier(foo)", "0 1", {}},
            {"__has_builtin(__make_integer_seq)", "1", {}},
            // The scope decides which table is asked.
            {"__has_cpp_attribute(gnu::packed) __has_cpp_attribute(packed)",
             "1 0",
             {}},
            {"__has_cpp_attribute(nodiscard) x", "201603 x", {}},
            {"__has_cpp_attribute(gnu::1)", "0", {733}}},
           cxx11());
}

TEST(PPBuiltins, ExtensionAnswerFollowsTheExtensionSeverity) {
  // Under C99 c_atomic is not a feature of the language but is accepted as an extension, so the
  // two operators disagree. Once extensions are treated as errors, __has_extension must answer 0
  // too.
  EXPECT_EQ("1 0", preprocess("__has_extension(c_atomic) "
                              "__has_feature(c_atomic)")
                       .tokens);
  PPOutput R =
      preprocess("__has_extension(c_atomic)", c99(), "x86_64-unknown-linux-gnu",
                 [](PreprocessorSetup &S) {
                   S.diagnostics.setExtensionHandlingBehavior(SeverityError);
                 });
  EXPECT_EQ("0", R.tokens);
}

TEST(PPBuiltins, BuildingModuleAndModuleName) {
  LangOptions O = c99();
  O.compilingModuleKind = 1;
  O.CurrentModuleName = "Foo";
  // The whole name is compared: Fo is a prefix of Foo and still gives 0. The second table keeps
  // CurrentModuleName and clears only the module kind, so the kind alone decides there.
  runCases({{"__building_module(Foo) __building_module(Fo)", "1 0", {}},
            {"__building_module(1)", "0", {731}},
            {"__MODULE__", "Foo", {}}},
           O);
  // Not building a module: the name never matches.
  O.compilingModuleKind = 0;
  runCases({{"__building_module(Foo)", "0", {}}}, O);
}

TEST(PPBuiltins, TargetTests) {
  struct TargetCase {
    const char *triple;
    const char *source;
    const char *tokens;
  };
  // Vendor names match without regard to case. A thumb target answers to both arm and thumb, but
  // not to the big-endian armeb. On macOS and iOS triples darwin is accepted as the common name,
  // while ios does not match a macOS triple.
  const TargetCase Cases[] = {
      {"x86_64-unknown-linux-gnu",
       "__is_target_arch(x86_64) __is_target_arch(arm) "
       "__is_target_vendor(UNKNOWN) __is_target_os(linux) "
       "__is_target_os(darwin) __is_target_environment(gnu) "
       "__is_target_environment(msvc)",
       "1 0 1 1 0 1 0"},
      {"thumb-unknown-linux-gnueabi",
       "__is_target_arch(arm) __is_target_arch(thumb) __is_target_arch(armeb)",
       "1 1 0"},
      {"x86_64-apple-macosx10.12",
       "__is_target_vendor(Apple) "
       "__is_target_os(darwin) __is_target_os(ios)",
       "1 1 0"},
      {"arm64-apple-ios", "__is_target_os(darwin)", "1"},
      // An empty vendor text matches unknown.
      {"x86_64", "__is_target_vendor(unknown)", "1"},
  };
  for (const TargetCase &C : Cases) {
    PPOutput R = preprocess(C.source, c99(), C.triple);
    EXPECT_EQ(C.tokens, R.tokens) << C.triple << ": " << C.source;
    EXPECT_TRUE(R.diags.empty()) << C.triple;
  }
}

TEST(PPBuiltins, IdentifierOperator) {
  LangOptions O = cxx11();
  O.MicrosoftExtensions = 1;
  // The keyword int has to come out as a plain identifier, which the kinds show and the spelling
  // cannot. Comments around the operand are dropped.
  PPOutput R = preprocess("__identifier(int) __identifier(/**/ x /**/)", O);
  EXPECT_EQ("int x", R.tokens);
  EXPECT_EQ((std::vector<tok::TokenKind>{tok::identifier, tok::identifier}),
            R.kinds);
  EXPECT_TRUE(R.diags.empty());
  // After a wrong operand the token is passed on as it is. In (a b) the name a is accepted and b
  // is swallowed by the error, so the closing parenthesis stays in the output: "a ) c".
  runCases({{"__identifier(1) z", "1 z", {815}},
            {"__identifier int", "int", {801}},
            {"__identifier(a b) c", "a ) c", {801, 63}},
            // The end of a directive ends the operator and is not dropped:
            // the #endif is still seen.
            {"#if __identifier(a\n#endif\nz", "z", {801, 63, 807}}},
           O);
  // Without Microsoft extensions it is a plain name.
  EXPECT_EQ("__identifier ( x )", preprocess("__identifier(x)").tokens);
}

TEST(PPBuiltins, IncludeChecksOutsideADirective) {
  // Outside a directive the names are passed through unexpanded. No header name is read either, so
  // <b> arrives as three separate tokens.
  PPOutput R = preprocess("__has_include(\"a.h\") __has_include_next(<b>)");
  EXPECT_EQ("__has_include ( \"a.h\" ) __has_include_next ( < b > )", R.tokens);
  // The search start of __has_include_next is decided first.
  EXPECT_EQ((Ids{791, 947, 791}), R.diags);
}

TEST(PPBuiltins, IncludeCheckOperandErrors) {
  // A header that cannot be found is a plain 0 and draws no diagnostic. In the last row the
  // operator stops at the end of the line, and z after the #endif shows that the conditional was
  // closed properly.
  runCases(
      {{"#if __has_include(\"no-such.h\")\nyes\n#else\nno\n#endif", "no", {}},
       {"#if __has_include(<no/such.h>)\nyes\n#else\nno\n#endif", "no", {}},
       // In the main file, include_next warns and searches from the
       // start.
       {"#if __has_include_next(\"x.h\")\n#endif\nz", "z", {947}},
       {"#if __has_include(\"x.h\"\n#endif\nz", "z", {801, 63, 807}}},
      c99());
}

} // namespace
