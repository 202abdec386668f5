// #line, GNU line markers, #error, #warning, #ident and #sccs over
// in-memory files: the presumed positions the line table gives the tokens
// that follow, the diagnostics, and what the observer hears. A failing
// directive records nothing and drops the rest of its line.

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "PPTestSupport.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

// Each test feeds a small source text to a fresh preprocessor and compares a short textual record
// of the outcome with the expected one. The helper run builds the preprocessor, attaches the event
// log before the main file is entered, lexes to the end and then copies tokens, diagnostics and
// events into a Result. Tables of sources go through runTable, which calls run once per row, so
// neither line notes nor macros carry over between rows. The last test bypasses run and drives the
// directive handler by hand, because its token cannot come from source text.
LangOptions c89() { return LangOptions(); }

// Version is the two-digit year of the standard, so 98 compares greater than 14. Without the
// explicit test against 98, cxx(98) would switch on the C++14 rules. cxx(11) sets only the C++11
// flag of the two, and cxx(14) sets both.
LangOptions cxx(unsigned Version) {
  LangOptions O;
  O.LangCxx = 1;
  O.BoolKeywords = 1;
  O.LangCxx11 = Version != 98;
  O.LangCxx14 = Version != 98 && Version >= 14;
  return O;
}

struct EventLog : PreprocessorObserver {
  std::vector<std::string> events;
  // Reason and kind are written as their enumerator numbers, so "change 0 1" is reason 0 with file
  // kind 1. The " prev" suffix appears only for a valid previous file, so an expected string
  // without it also checks that none was passed.
  void onFileChange(SourceLocation, FileChangeReason Reason,
                    SrcMgr::CharacteristicKind Kind, FileID Prev) override {
    events.push_back("change " + std::to_string(Reason) + " " +
                     std::to_string(Kind) + (Prev.isValid() ? " prev" : ""));
  }
  void onIdent(SourceLocation, ovra::StringRef Str) override {
    events.push_back("ident " + Str.str());
  }
};

struct Result {
  /// Each token as spelling@presumed-file:line, with :k<N> for a file
  /// kind other than user.
  std::string tokens;
  // Runs parallel to messages and offsets: entry i of all three comes from the same diagnostic
  // record, in the order reported.
  std::vector<unsigned> diags;
  std::vector<std::string> messages;
  /// File offsets of the diagnostics.
  std::vector<unsigned> offsets;
  /// Observer events after the main file was entered.
  std::vector<std::string> events;
};

// Enable lists diagnostics to set to warning severity, which has to happen before lexing starts
// for them to be recorded from the first line on.
Result run(const std::string &Text, const LangOptions &Opts = c99(),
           const std::vector<unsigned> &Enable = {}) {
  PreprocessorSetup S(Opts);
  for (unsigned ID : Enable)
    S.diagnostics.setSeverity(ID, SeverityWarning);
  EXPECT_TRUE(S.setMainFile("/main.c", Text).isValid());
  Preprocessor &PP = S.getPreprocessor();
  EventLog Log;
  // The observer must be in place before the main file is entered. The first logged event is
  // dropped below on the assumption that it is that entry; attaching later would drop a real one.
  PP.setObserver(&Log);
  EXPECT_FALSE(PP.EnterMainSourceFile());

  Result R;
  lexToEnd(PP, [&](const Token &T) {
    // A token inside a file renamed by a directive gets the new name here, while the diagnostics'
    // offsets below remain physical positions in the text.
    PresumedPosition P = S.sourceManager.getPresumedLoc(T.getLocation());
    appendWord(R.tokens, PP.getSpelling(T) + "@" +
                             (P.isValid() ? P.getFilename() : "?") + ":" +
                             std::to_string(P.getLine()));
    unsigned Kind = S.sourceManager.getFileCharacteristic(T.getLocation());
    if (Kind != SrcMgr::C_User)
      R.tokens += ":k" + std::to_string(Kind);
  });
  // Everything is copied out here because the setup, with its source manager and consumer, is
  // destroyed on return. Locations could not be turned into offsets after that.
  for (const auto &Rec : S.consumer.records) {
    R.diags.push_back(Rec.id);
    R.messages.push_back(Rec.message);
    R.offsets.push_back(S.sourceManager.getFileOffset(Rec.location));
  }
  // The first event is the main file being entered.
  if (!Log.events.empty())
    R.events.assign(Log.events.begin() + 1, Log.events.end());
  return R;
}

void runTable(const std::vector<Case> &Cases, const LangOptions &Opts,
              const Ids &Enable = {}) {
  runCases(Cases,
           [&](const char *Source) { return run(Source, Opts, Enable); });
}

// With these enabled, an empty diagnostic list in a row shows that the number raised no range
// complaint, not merely that the complaint was switched off.
const Ids LineExtensions = {diag::ext_pp_line_zero,
                            diag::ext_pp_line_number_too_large,
                            diag::warn_pp_cxx98_compat_line_too_big};

} // namespace

TEST(PPLineDirectives, LineDirectiveSetsThePresumedPosition) {
  runTable(
      {
          {"#line 10\nx\ny\n", "x@/main.c:10 y@/main.c:11", {}},
          {"a\n#line 10 \"foo.c\"\nx\n", "a@/main.c:1 x@foo.c:10", {}},
          // The name is decoded; later directives without one keep it.
          {"#line 7 \"a\\\\b.c\"\n#line 20\nx\n", "x@a\\b.c:20", {}},
          {"#define L 42\n#define F \"m.c\"\n#line L F\nx\n", "x@m.c:42", {}},
          {"#line 010\nx\n",
           "x@/main.c:10",
           {diag::warn_pp_line_directive_octal}},
          {"#line 0\nx\n", "x@/main.c:0", {diag::ext_pp_line_zero}},
          {"#line 4294967295\nx\n",
           "x@/main.c:4294967295",
           {diag::ext_pp_line_number_too_large}},
          // The extension warning of extra tokens does not stop it.
          {"#line 5 \"f.c\" extra\nx\n",
           "x@f.c:5",
           {diag::ext_pp_extra_tokens}},
      },
      c99(), LineExtensions);
}

TEST(PPLineDirectives, BadLineDirectivesRecordNothingAndDropTheirLine) {
  runTable(
      {
          {"#line\nx\n", "x@/main.c:2", {diag::err_pp_line_requires_integer}},
          {"#line foo 5\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_requires_integer}},
          {"#line 4294967296 \"f\"\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_requires_integer}},
          {"#line 99999999999999999999999\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_requires_integer}},
          {"#line 0x10 \"f\" more\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_digits}},
          {"#line 12u\nx\n", "x@/main.c:2", {diag::err_pp_line_digits}},
          {"#line 5 foo \"f\"\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_invalid_filename}},
          {"#line 5 L\"w.c\"\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_invalid_filename}},
          {"#line 5 5\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_invalid_filename}},
          // The decoder's own error.
          {"#line 5 \"\\x\" x\nx\n",
           "x@/main.c:2",
           {diag::err_pp_hex_escape_no_digits}},
      },
      c99());
}

// The limit is exclusive: C89 accepts 32767 quietly and complains at 32768, while C99 moves the
// same step to 2147483647 and 2147483648. The complaint is only an extension notice, so the number
// is still used.
TEST(PPLineDirectives, LineNumberLimitDependsOnTheLanguage) {
  Result C89 = run("#line 32768\nx\n", c89(), LineExtensions);
  EXPECT_EQ("x@/main.c:32768", C89.tokens);
  // ASSERT rather than EXPECT, since messages[0] below would be out of range if no diagnostic had
  // been recorded.
  ASSERT_EQ(Ids{diag::ext_pp_line_number_too_large}, C89.diags);
  EXPECT_EQ("C requires #line number to be less than 32768, allowed as "
            "extension",
            C89.messages[0]);

  EXPECT_EQ(Ids{}, run("#line 32767\nx\n", c89(), LineExtensions).diags);
  EXPECT_EQ(Ids{}, run("#line 2147483647\nx\n", c99(), LineExtensions).diags);
  Result C99 = run("#line 2147483648\nx\n", c99(), LineExtensions);
  ASSERT_EQ(Ids{diag::ext_pp_line_number_too_large}, C99.diags);
  EXPECT_EQ("C requires #line number to be less than 2147483648, allowed as "
            "extension",
            C99.messages[0]);

  // Under C++11 a large number only draws the C++98 compatibility warning.
  EXPECT_EQ(Ids{diag::warn_pp_cxx98_compat_line_too_big},
            run("#line 40000\nx\n", cxx(11), LineExtensions).diags);
  // C++98 shares the C89 limit, so 32768 is already too large here.
  EXPECT_EQ(Ids{diag::ext_pp_line_number_too_large},
            run("#line 32768\nx\n", cxx(98), LineExtensions).diags);
}

TEST(PPLineDirectives, DigitSeparatorsAndTheBadCharacterLocation) {
  EXPECT_EQ("x@/main.c:1000", run("#line 1'000\nx\n", cxx(14)).tokens);

  // "#line " fills offsets 0 to 5, so the '0' is at 6 and the offending 'x' at 7.
  Result R = run("#line 0x10\nx\n");
  ASSERT_EQ(Ids{diag::err_pp_line_digits}, R.diags);
  EXPECT_EQ("#line directive requires a simple digit sequence", R.messages[0]);
  // At the 'x', the second character of the number.
  EXPECT_EQ(7u, R.offsets[0]);
}

// In C++11 the suffix belongs to the string token itself. The same error is expected from #line,
// from a line marker and from #ident, and the marker's trailing flag 1 is dropped with the rest of
// the line.
TEST(PPLineDirectives, UserDefinedSuffixOnTheFileName) {
  runTable(
      {{"#line 5 \"f.c\"_x\nx\n", "x@/main.c:2", {diag::err_pp_string_udl}},
       {"# 5 \"f.c\"_x 1\nx\n", "x@/main.c:2", {diag::err_pp_string_udl}},
       {"#ident \"v\"_x\nx\n", "x@/main.c:2", {diag::err_pp_string_udl}}},
      cxx(11));
}

TEST(PPLineDirectives, PascalStringsAreNoFileNames) {
  LangOptions O = c99();
  // With this option a leading \p in a string marks a Pascal string, so the operand "\pf.c" is
  // refused as a name. The two directive forms report it under different diagnostics.
  O.pascalStringEscape = 1;
  runTable({{"#line 5 \"\\pf.c\"\nx\n",
             "x@/main.c:2",
             {diag::err_pp_line_invalid_filename}},
            {"# 5 \"\\pf.c\" 1\nx\n",
             "x@/main.c:2",
             {diag::err_pp_line_marker_invalid_filename}}},
           O);
}

// Flags follow the name: 1 enters a file, 2 returns from one, 3 marks a system header (k1), and 3
// followed by 4 gives k2. A marker with a name but no flag 3 returns to the user kind, whereas one
// with only a number keeps both name and kind.
TEST(PPLineDirectives, LineMarkersSetNameLineAndKind) {
  runTable(
      {
          {"# 5\nx\n", "x@/main.c:5", {}},
          {"# 5 \"a.h\"\nx\n", "x@a.h:5", {}},
          {"# 1 \"a.h\" 1\nx\n# 3 \"/main.c\" 2\ny\n",
           "x@a.h:1 y@/main.c:3",
           {}},
          {"# 1 \"s.h\" 3\nx\n", "x@s.h:1:k1", {}},
          {"# 1 \"s.h\" 1 3\nx\n", "x@s.h:1:k1", {}},
          {"# 1 \"s.h\" 3 4\nx\n", "x@s.h:1:k2", {}},
          // Only the number: the kind stays.
          {"# 1 \"s.h\" 3\n# 9\nx\n", "x@s.h:9:k1", {}},
          // No range check for markers.
          {"# 4294967295\nx\n", "x@/main.c:4294967295", {}},
          {"# 010\nx\n", "x@/main.c:10", {diag::warn_pp_line_directive_octal}},
      },
      c99(), LineExtensions);
}

// Flags must come in rising order without repeats: 4 needs a 3 before it, and 1 and 2 exclude each
// other. A well-formed "2 3" fails for another reason, as no file has been entered that it could
// leave.
TEST(PPLineDirectives, BadLineMarkersRecordNothingAndDropTheirLine) {
  runTable(
      {
          {"# 1 \"s.h\" 4\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_flag}},
          {"# 1 \"s.h\" 1 2\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_flag}},
          {"# 1 \"s.h\" 3 3\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_flag}},
          {"# 1 \"s.h\" 3 1\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_flag}},
          {"# 1 \"s.h\" 3 4 5 6\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_flag}},
          {"# 1 \"s.h\" 1 foo bar\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_flag}},
          {"# 1 \"s.h\" 0x3\nx\n", "x@/main.c:2", {diag::err_pp_line_digits}},
          {"# 1 \"s.h\" 2 3\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_pop_empty}},
          {"# 1 foo\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_filename}},
          {"# 1 L\"w.h\" 1\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_invalid_filename}},
          {"# 4294967296 \"a.h\"\nx\n",
           "x@/main.c:2",
           {diag::err_pp_line_marker_requires_integer}},
          {"# 1x\nx\n", "x@/main.c:2", {diag::err_pp_line_digits}},
      },
      c99());

  // The diagnostic id is shared with #line, so only the message text shows which directive was at
  // fault.
  Result R = run("# 0x1\nx\n");
  ASSERT_EQ(1u, R.messages.size());
  EXPECT_EQ("GNU line marker directive requires a simple digit sequence",
            R.messages[0]);
  EXPECT_EQ("GNU line marker directive interprets number as decimal, not "
            "octal",
            run("# 07\n").messages.at(0));
}

TEST(PPLineDirectives, LeavingNeedsAnEnteredFileOfThisOne) {
  // Entered and left twice over: the second exit returns to the main file.
  Result R = run("# 1 \"a.h\" 1\n"
                 "# 1 \"b.h\" 1\n"
                 "b\n"
                 "# 2 \"a.h\" 2\n"
                 "a\n"
                 "# 5 \"/main.c\" 2\n"
                 "m\n"
                 "# 6 \"/main.c\" 2\n"
                 "n\n");
  EXPECT_EQ("b@b.h:1 a@a.h:2 m@/main.c:5 n@/main.c:7", R.tokens);
  EXPECT_EQ(Ids{diag::err_pp_line_marker_pop_empty}, R.diags);
}

TEST(PPLineDirectives, ObserverHearsOfRecordedNotesOnly) {
  Result R = run("#line 10\n"
                 "#line 0x1\n"
                 "# 1 \"a.h\" 1 3\n"
                 "# 5\n"
                 "# 1 \"a.h\" 4\n"
                 "# 2 \"/main.c\" 2\n"
                 "# 3 \"c.h\"\n"
                 "#line 4 foo\n");
  // Five of the eight directives are recorded. Reason 0 goes with flag 1, reason 1 with flag 2,
  // and 3 with the rest; "# 5" reports kind 1 because it inherits it from the marker before. The
  // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"change 3 0", "change 0 1", "change 3 1",
                                      "change 1 0", "change 3 0"}),
            R.events);
  EXPECT_EQ(
      (Ids{diag::err_pp_line_digits, diag::err_pp_line_marker_invalid_flag,
           diag::err_pp_line_invalid_filename}),
      R.diags);
}

TEST(PPLineDirectives, ErrorAndWarningReportTheirLineAsWritten) {
  Result R = run("#error   \tboom  /* c */ \"q\n"
                 "x\n"
                 "#warning  careful\\\n  there\n"
                 "#error\n"
                 "y\n",
                 c99(), {diag::ext_pp_warning_language_extension});
  EXPECT_EQ("x@/main.c:2 y@/main.c:6", R.tokens);
  // #warning yields two records, the extension notice first and then the user's text.
  EXPECT_EQ(
      (Ids{diag::err_pp_user_error, diag::ext_pp_warning_language_extension,
           diag::warn_pp_user_warning, diag::err_pp_user_error}),
      R.diags);
  ASSERT_EQ(4u, R.messages.size());
  // Leading spaces are stripped but the tab after them is kept, as are the comment and the
  // unmatched quote: the text is not tokenized.
  EXPECT_EQ("\tboom  /* c */ \"q", R.messages[0]);
  EXPECT_EQ("#warning is a language extension", R.messages[1]);
  // The backslash and newline vanish, while the two spaces that begin the next physical line stay.
  EXPECT_EQ("careful  there", R.messages[2]);
  EXPECT_EQ("", R.messages[3]);

  // Inside a skipped group nothing is said.
  EXPECT_EQ(Ids{}, run("#if 0\n#error no\n#warning no\n#endif\n").diags);
}

TEST(PPLineDirectives, IdentHandsItsStringToTheObserver) {
  Result R = run("#ident \"v1.2\"\n"
                 "#sccs L\"wide\"\n"
                 "#ident 5 6\n"
                 "#ident\n"
                 "#sccs \"v\" extra\n"
                 "#ident u8\"no\"\n"
                 "x\n",
                 cxx(11), {diag::ext_pp_ident_language_extension});
  EXPECT_EQ("x@/main.c:7", R.tokens);
  // The observer gets the spelling with its quotes and prefix. Extra tokens after the string do
  // not stop the call, so "v" is still reported, but the number, the missing operand and the u8
  // string produce no event.
  EXPECT_EQ((std::vector<std::string>{"ident \"v1.2\"", "ident L\"wide\"",
                                      "ident \"v\""}),
            R.events);
  const unsigned Ext = diag::ext_pp_ident_language_extension;
  // Each of the six directives first draws the extension notice, then at most one more diagnostic.
  // "#ident 5 6" gives a single error, since the 6 is discarded with the line.
  EXPECT_EQ(
      (Ids{Ext, Ext, Ext, diag::err_pp_invalid_ident_directive, Ext,
           diag::err_pp_invalid_ident_directive, Ext, diag::ext_pp_extra_tokens,
           Ext, diag::err_pp_invalid_ident_directive}),
      R.diags);
  // Index 7 belongs to the #sccs line with the extra token; the message says #ident for both
  // spellings.
  EXPECT_EQ("extra tokens at end of #ident directive", R.messages[7]);
}

TEST(PPLineDirectives, UnreadableNumberStillDropsTheLine) {
  // A number whose text cannot be read is not reported, but what follows
  // it on the line must not reach the client.
  PreprocessorSetup S(c99());
  ASSERT_TRUE(S.setMainFile("/main.c", "a b c\nx\n").isValid());
  Preprocessor &PP = S.getPreprocessor();
  ASSERT_FALSE(PP.EnterMainSourceFile());
  Token T;
  PP.Lex(T);
  ASSERT_EQ("a", PP.getSpelling(T));
  // Puts the lexer in the state it has within a directive, where the end of the line ends the
  // token stream. The "b c" still unread then plays the part of the directive's remaining tokens.
  PP.getCurrentFileLexer()->setParsingDirective(true);

  Token Number;
  Number.startToken();
  Number.setKind(tok::numeric_constant);
  // The token claims two characters but is given no location, so there is no text to read its
  // number from.
  Number.setLength(2);
  PP.HandleDigitDirective(Number);
  PP.Lex(T);
  // Getting x here, not b, shows that the handler consumed the line up to its end before
  // returning.
  EXPECT_EQ("x", PP.getSpelling(T));
  EXPECT_TRUE(S.consumer.records.empty());
}
