// A lexer attached to a preprocessor (a test double behind the hooks):
// directives, identifier lookup, comments, end of file, diagnostics,
// conflict markers, code completion and editor placeholders.
#include "LexerTestHelpers.h"

#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticTokenKinds.h"

#include "gtest/gtest.h"

#include <algorithm>

using namespace tresk;
using namespace lextest;

namespace {

// Lexes short texts with a lexer whose hooks lead to a FakePreprocessor, then checks the tokens,
// the calls the fake recorded and the diagnostics in W. start replaces the fake and the lexer for
// each text, and lexAll drains the lexer into one string of token kinds. The recorder in W
// outlives these restarts, so a test that checks several texts clears its ids in between. Flags
// that the lexer reads while it is constructed must be set between creating the fake and calling
// setUpLexer.
class LexerHooksTest : public ::testing::Test {
protected:
  // Declared first because the fake and the lexer are both built on it; destruction in reverse
  // order then removes the lexer, the fake and this last.
  SourceWorld W;
  std::unique_ptr<FakePreprocessor> PP;
  std::unique_ptr<Lexer> L;

  // Many of these diagnostics are off by default and would not be recorded. Ids in the range
  // without a description are skipped, and so are notes.
  void SetUp() override {
    // Report every lexer diagnostic, whatever its default.
    for (unsigned ID = 721; ID <= 1037; ++ID)
      if (!W.Diags.getDiagnosticIDs()->getDescription(ID).empty() &&
          !DiagnosticIDs::isBuiltinNote(ID))
        W.Diags.setSeverity(ID, SeverityWarning);
  }

  void start(const std::string &Text,
             const LangOptions &LO = formatterOptions()) {
    PP.reset(new FakePreprocessor(W, LO));
    setUpLexer(Text);
  }
  void setUpLexer(const std::string &Text) {
    FileID FID = W.addBuffer(Text);
    L.reset(new Lexer(FID, W.buffer(FID), *PP));
    PP->Current = L.get();
  }

  /// Kinds and spellings up to eof, lexing again whenever the preprocessor
  /// took over.
  std::string lexAll() {
    // Lex returns false when a call produced no token, for instance because a directive was handed
    // over; the loop then simply calls again. Such calls count towards the bound too, so a lexer
    // that makes no progress cannot hang the test.
    std::string Out;
    for (unsigned Guard = 0; Guard != 1000; ++Guard) {
      Token T;
      if (!L->Lex(T))
        continue;
      if (T.is(tok::eof))
        break;
      if (!Out.empty())
        Out += ' ';
      Out += tok::getTokenName(T.getKind());
      // Keywords carry identifier info as well, so int appears as kw_int'int' while punctuation
      // shows its kind alone.
      if (T.getIdentifierInfo())
        Out += "'" + T.getIdentifierInfo()->getName().str() + "'";
    }
    return Out;
  }

  bool raised(unsigned ID) const {
    return std::count(W.Recorder.IDs.begin(), W.Recorder.IDs.end(), ID) != 0;
  }
  // Pairs the two lists by index and returns the first match. A test that clears only the ids
  // breaks this pairing and should not call it afterwards.
  std::string messageOf(unsigned ID) const {
    for (size_t I = 0; I != W.Recorder.IDs.size(); ++I)
      if (W.Recorder.IDs[I] == ID)
        return W.Recorder.Messages[I];
    return "<not raised>";
  }
};

TEST_F(LexerHooksTest, DirectivesAreHandedOverOnlyAtPhysicalLineStart) {
  LangOptions LO = formatterOptions();
  // Needed for the last line, where %: stands for #. Leading blanks still leave it first on its
  // line, whereas the # after "int y;" is an ordinary hash token.
  LO.DigraphsEnabled = 1;
  PP.reset(new FakePreprocessor(W, LO));
  setUpLexer("#define X 1\nint y; # z\n  %:undef X\n");
  EXPECT_EQ("kw_int'int' identifier'y' semi hash identifier'z'", lexAll());
  ASSERT_EQ(2u, PP->Directives.size());
  EXPECT_EQ("define X 1", PP->Directives[0]);
  EXPECT_EQ("undef X", PP->Directives[1]);
  EXPECT_EQ(1u, PP->EndOfFileCalls);
}

TEST_F(LexerHooksTest, ModuleLoaderFailureEndsTheCall) {
  // The directive the failure cut off hands its end of file to the caller;
  // while the failure stands, later directives still produce nothing.
  start("#import x\n#define y\nz");
  PP->ModuleLoaderFailed = true;
  // Affects "#import x" only. Lexing is done by hand here because lexAll would stop at the early
  // eof and miss the rest of the buffer.
  PP->CutOffNextDirective = true;
  Token T;
  EXPECT_TRUE(L->Lex(T)) << "the caller must not lex on";
  EXPECT_TRUE(T.is(tok::eof));
  EXPECT_FALSE(L->Lex(T)) << "a later directive is no token";
  EXPECT_TRUE(L->Lex(T));
  EXPECT_TRUE(T.is(tok::identifier)) << "z";
  EXPECT_EQ(1u, T.getLength());
}

TEST_F(LexerHooksTest, IdentifiersAreResolvedThroughThePreprocessor) {
  start("int typeof foo and \xE2\x80\x8B");
  EXPECT_EQ("kw_int'int' kw_typeof'typeof' identifier'foo' ampamp'and' "
            "identifier'\xE2\x80\x8B'",
            lexAll());
  // "typeof" is a GNU extension, so it went through the special path.
  EXPECT_EQ(1u, PP->SpecialIdentifiers);
  // A lower bound, since the test does not depend on how often a name is looked up.
  EXPECT_GE(PP->LookUps, 4u);
}

TEST_F(LexerHooksTest, CommentsAreOfferedAndKeptOnRequest) {
  start("a // one\nb /* two */ c");
  EXPECT_EQ("identifier'a' identifier'b' identifier'c'", lexAll());
  ASSERT_EQ(2u, PP->Comments.size());
  SourceLocation Base = L->getSourceLocation(L->getBufferStart());
  EXPECT_EQ(Base.getLocWithOffset(2), PP->Comments[0].getBegin());
  EXPECT_EQ(Base.getLocWithOffset(8), PP->Comments[0].getEnd());
  EXPECT_EQ(Base.getLocWithOffset(11), PP->Comments[1].getBegin());
  EXPECT_EQ(Base.getLocWithOffset(20), PP->Comments[1].getEnd());

  PP.reset(new FakePreprocessor(W, formatterOptions()));
  // Set before setUpLexer because the lexer takes its return mode from the fake on construction,
  // as the check right after it shows.
  PP->KeepComments = true;
  setUpLexer("a // one\nb");
  EXPECT_EQ(Lexer::ReturnComments, L->getReturnMode());
  EXPECT_EQ("identifier'a' comment identifier'b'", lexAll());

  PP.reset(new FakePreprocessor(W, formatterOptions()));
  // The handler supplies a token of its own, so a semi appears where the comment was.
  PP->CommentHandlerWantsToken = true;
  setUpLexer("a /* x */ b");
  EXPECT_EQ("identifier'a' semi identifier'b'", lexAll());
}

TEST_F(LexerHooksTest, LineCommentInADirectiveBecomesABlockComment) {
  // Lex a directive's rest as a directive handler would.
  start("");
  PP->KeepComments = true;
  setUpLexer("X // note\n");
  L->setParsingDirective(true);
  Token T;
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::identifier));
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::comment));
  ASSERT_EQ(1u, PP->CreatedStrings.size());
  EXPECT_EQ("/* note*/", PP->CreatedStrings[0]);
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::eod));
  EXPECT_FALSE(L->isParsingDirective());
}

TEST_F(LexerHooksTest, EndOfFileReportsOpenGroupsAndTheMissingNewline) {
  start("int x;");
  // Pushed twice below to stand for two nested open conditionals. Each is reported separately, and
  // the stack is empty afterwards.
  ConditionalGroupState G;
  G.IfLocation = L->getSourceLocation(L->getBufferStart());
  L->pushConditionalLevel(G);
  L->pushConditionalLevel(G);
  lexAll();
  EXPECT_EQ(2, std::count(W.Recorder.IDs.begin(), W.Recorder.IDs.end(),
                          unsigned(diag::err_pp_unterminated_conditional)));
  EXPECT_EQ(0u, L->getConditionalStackDepth());
  // With C++11 the compatibility warning is chosen while it is reported.
  EXPECT_TRUE(raised(diag::warn_cxx98_compat_no_newline_eof));
  EXPECT_EQ(1u, PP->EndOfFileCalls);

  W.Recorder.IDs.clear();
  // With the compatibility warning ignored, the same text falls back to the plain warning. The
  // C++03 run further down gets the extension diagnostic instead, so each of the three ids is
  // reached once.
  W.Diags.setSeverity(diag::warn_cxx98_compat_no_newline_eof, SeverityIgnored);
  start("int x;");
  lexAll();
  EXPECT_TRUE(raised(diag::warn_no_newline_eof));

  W.Recorder.IDs.clear();
  start("int x;", plainCxx03Options());
  lexAll();
  EXPECT_TRUE(raised(diag::ext_no_newline_eof));

  W.Recorder.IDs.clear();
  start("int x;\n");
  lexAll();
  EXPECT_FALSE(raised(diag::ext_no_newline_eof));
  EXPECT_FALSE(raised(diag::warn_no_newline_eof));

  // A recorded preamble takes the groups instead.
  W.Recorder.IDs.clear();
  start("x\n");
  // The open group is handed to the recording with its depth of 1 and is not reported, because the
  // text after a preamble may still close it.
  PP->RecordingPreamble = true;
  L->pushConditionalLevel(G);
  lexAll();
  EXPECT_EQ(1u, PP->RecordedPreambleDepth);
  EXPECT_FALSE(raised(diag::err_pp_unterminated_conditional));
}

TEST_F(LexerHooksTest, DiagnosticsOfMalformedText) {
  // Each row needs its id to be among those raised, not to be the only one. Text ends at its first
  // NUL, so inputs that contain one are built separately below. The \? escapes keep the compiler
  // of this test from seeing a trigraph.
  struct {
    const char *Text;
    unsigned ID;
  } Rows[] = {
      {"a\\ \nb", diag::backslash_newline_space},
      {"$x", diag::ext_dollar_in_identifier},
      {"\"abc\n", diag::ext_unterminated_char_or_string},
      {"''", diag::ext_empty_character},
      {"/* x", diag::err_unterminated_block_comment},
      {"/* /* */", diag::warn_nested_block_comment},
      {"R\"abc", diag::err_invalid_char_raw_delim},
      {"R\"aaaaaaaaaaaaaaaaa()\"", diag::err_raw_delim_too_long},
      {"R\"a(x", diag::err_unterminated_raw_string},
      {"R\"(x)\"", diag::warn_cxx98_compat_raw_string_literal},
      {"u8\"x\"", diag::warn_cxx98_compat_unicode_literal},
      {"u8'x'", diag::warn_cxx14_compat_u8_character_literal},
      {"1'0", diag::warn_cxx11_compat_digit_separator},
      {"a <=> b", diag::warn_cxx17_compat_spaceship},
      {"\xFF", diag::err_invalid_utf8},
      {"\xC3\x97", diag::err_non_ascii},
      {"\xC2\xA0x", diag::ext_unicode_whitespace},
      {"\\u0041", diag::err_ucn_escape_basic_charset},
      {"\\u0001", diag::err_ucn_control_character},
      {"\\ud800", diag::err_ucn_escape_invalid},
      {"\\u", diag::warn_ucn_escape_no_digits},
      {"\\u12", diag::warn_ucn_escape_incomplete},
      {"\\U1234x", diag::note_ucn_four_not_eight},
      {"?\?=", diag::trigraph_ignored},
      {"#@", diag::ext_charize_microsoft},
      {"a\x1a", diag::ext_ctrl_z_eof_microsoft},
      {"a\\u00a8", diag::warn_cxx98_compat_unicode_id},
      {"a\\u00a8", diag::warn_c99_compat_unicode_id},
      {"/* *?\?/\n/", diag::trigraph_ignored_block_comment},
      {"a // x\\\n b", diag::ext_multi_line_line_comment},
  };
  for (const auto &R : Rows) {
    W.Recorder.IDs.clear();
    start(R.Text);
    lexAll();
    EXPECT_TRUE(raised(R.ID)) << escape(R.Text) << " should raise " << R.ID;
  }

  // A NUL inside the buffer is skipped with a warning.
  W.Recorder.IDs.clear();
  // The explicit length of 4 keeps the bytes after the NUL, which a plain C string would lose.
  start(std::string("a\0b\n", 4));
  EXPECT_EQ("identifier'a' identifier'b'", lexAll());
  EXPECT_TRUE(raised(diag::null_in_file));

  // Invalid UTF-8 and forbidden characters are dropped, not tokens.
  start("a\xFF"
        "b\xC3\x97"
        "c\n");
  // The literals above are split after each hex escape because b and c are hex digits and would be
  // read as part of it.
  EXPECT_EQ("identifier'a' identifier'b' identifier'c'", lexAll());

  // Unicode whitespace separates tokens outside raw mode.
  start("a\xC2\xA0"
        "b\n");
  EXPECT_EQ("identifier'a' identifier'b'", lexAll());

  // Without C99 or C++ a UCN is no UCN.
  W.Recorder.IDs.clear();
  start("\\u00e9", LangOptions());
  lexAll();
  EXPECT_TRUE(raised(diag::warn_ucn_not_valid_in_c89));

  // Before C++11 a suffix after a literal warns.
  W.Recorder.IDs.clear();
  start("\"a\"_x \"a\"x\n", plainCxx03Options());
  lexAll();
  EXPECT_TRUE(raised(diag::warn_cxx11_compat_user_defined_literal));
  EXPECT_TRUE(raised(diag::warn_cxx11_compat_reserved_user_defined_literal));
  // A reserved suffix is an error (916), a warning (891) under Microsoft
  // compatibility.
  LangOptions MsCompat = formatterOptions();
  MsCompat.MicrosoftCompatibility = 1;
  // Each row also requires the other id to be absent, so reporting both would fail.
  const struct {
    LangOptions LO;
    unsigned Raised, NotRaised;
  } Suffix[] = {{formatterOptions(), 916, 891}, {MsCompat, 891, 916}};
  for (const auto &R : Suffix) {
    W.Recorder.IDs.clear();
    start("\"a\"xyz\n", R.LO);
    lexAll();
    EXPECT_TRUE(raised(R.Raised));
    EXPECT_FALSE(raised(R.NotRaised));
  }
}

TEST_F(LexerHooksTest, MessagesCarryTheirArguments) {
  start("\\u0041 \"a\0\" \xEF\xBC\x9B\n");
  // The length is needed because of the NUL inside the literal: 6 bytes for the escape, 1 blank, 4
  // for the string, 1 blank and 3 for the last character make 15.
  std::string Nul("\\u0041 \"a\0\" \xEF\xBC\x9B\n", 15);
  start(Nul);
  lexAll();
  EXPECT_EQ("character 'A' cannot be specified by a universal character name",
            messageOf(diag::err_ucn_escape_basic_charset));
  EXPECT_EQ("null character(s) preserved in string literal",
            messageOf(diag::null_in_char_or_string));
  EXPECT_EQ("treating Unicode character <U+FF1B> as identifier character "
            "rather than as ';' symbol",
            messageOf(diag::warn_utf8_symbol_homoglyph));
}

TEST_F(LexerHooksTest, ConflictMarkersAreSkippedOutsideRawMode) {
  // Only the first side is lexed: the opening line is skipped, x comes through, and everything
  // from the middle marker to the end of the closing line is passed over.
  start("<<<<<<< mine\nx\n=======\ny\n>>>>>>> theirs\nz\n");
  EXPECT_EQ("identifier'x' identifier'z'", lexAll());
  EXPECT_TRUE(raised(diag::err_conflict_marker));

  start(">>>> ORIGINAL\nx\n==== THEIRS\ny\n<<<<\nz\n");
  EXPECT_EQ("identifier'x' identifier'z'", lexAll());

  // The terminator is looked for right after the four middle bytes.
  start("<<<<<<< a\nx\n====\n>>>>>>>\nz\n");
  EXPECT_EQ("identifier'x' identifier'z'", lexAll());

  // Without a terminator it is no marker.
  start("<<<<<<< mine\nx\n");
  // Seven < characters lex as three pairs and a single one, and the words on the line become
  // ordinary tokens.
  EXPECT_EQ("lessless lessless lessless less identifier'mine' identifier'x'",
            lexAll());
}

TEST_F(LexerHooksTest, CodeCompletionPoints) {
  // The three NULs lie at offsets 3, 9 and 14: between tokens, inside the comment and inside the
  // string. Each part below makes one of them the completion point, and the others are then
  // ordinary NULs.
  std::string Text("ab \0 // x\0y\n\"s\0\"", 16);
  start(Text);
  const char *Begin = L->getBufferStart();
  // Set after start, because the file id and the buffer address exist only once the lexer does.
  PP->CompletionFile = L->getFileID();
  PP->CompletionLoc = L->getSourceLocation(Begin + 3);
  Token T;
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::identifier));
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::code_completion));
  EXPECT_EQ(1u, T.getLength());

  // Inside a comment: natural language, and lexing is cut off.
  start(Text);
  PP->CompletionFile = L->getFileID();
  PP->CompletionLoc = L->getSourceLocation(L->getBufferStart() + 9);
  EXPECT_EQ("identifier'ab'", lexAll());
  EXPECT_EQ(1u, PP->NaturalLanguageCompletions);

  // Inside a string literal.
  start(Text);
  PP->CompletionFile = L->getFileID();
  PP->CompletionLoc = L->getSourceLocation(L->getBufferStart() + 14);
  EXPECT_EQ("identifier'ab' unknown", lexAll());
  EXPECT_EQ(1u, PP->NaturalLanguageCompletions);

  // At the end of an identifier that is no keyword.
  start("abc def");
  PP->CompletionFile = L->getFileID();
  PP->CompletionLoc = L->getSourceLocation(L->getBufferStart() + 3);
  // Offset 3 is just past the c. The token keeps the identifier typed so far, and def is not lexed
  // because the input is cut off there.
  EXPECT_EQ("code_completion'abc'", lexAll());
}

TEST_F(LexerHooksTest, EditorPlaceholders) {
  start("f(<#int x#>);");
  EXPECT_EQ("identifier'f' l_paren less hash kw_int'int' identifier'x' "
            "hash greater r_paren semi",
            lexAll());

  start("f(<#int x#>);");
  // Consulted while lexing, so setting it after start is early enough. The third Lex then returns
  // the whole "<#int x#>", 9 characters, as one identifier.
  PP->Placeholders = true;
  Token T;
  L->Lex(T);
  L->Lex(T);
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::identifier));
  EXPECT_TRUE(T.isEditorPlaceholder());
  EXPECT_EQ(9u, T.getLength());
  EXPECT_TRUE(raised(diag::err_placeholder_in_source));
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::r_paren));
}

TEST_F(LexerHooksTest, PeekingAndIncludeNames) {
  start("  (x");
  // The answer has three values: 1 for a parenthesis, 0 for some other token and 2 when the buffer
  // ends before the next token, as it does after x.
  EXPECT_EQ(1u, L->isNextPPTokenLParen());
  Token T;
  L->Lex(T);
  EXPECT_TRUE(T.is(tok::l_paren)) << "peeking does not move";
  EXPECT_EQ(0u, L->isNextPPTokenLParen());
  L->Lex(T);
  EXPECT_EQ(2u, L->isNextPPTokenLParen());

  start("<foo/bar.h> <a\\>b> <x\n");
  L->LexIncludeFilename(T);
  EXPECT_TRUE(T.is(tok::angle_string_literal));
  EXPECT_EQ(11u, T.getLength());
  L->LexIncludeFilename(T);
  EXPECT_TRUE(T.is(tok::angle_string_literal));
  EXPECT_EQ(6u, T.getLength()) << "an escaped > does not close";
  L->LexIncludeFilename(T);
  EXPECT_TRUE(T.is(tok::less)) << "an unterminated name is a lone <";

  // An empty line in a directive leaves no name to read, so the result is eod together with the
  // error.
  start("\n");
  L->setParsingDirective(true);
  L->LexIncludeFilename(T);
  EXPECT_TRUE(T.is(tok::eod));
  EXPECT_TRUE(raised(diag::err_pp_expects_filename));
}

TEST_F(LexerHooksTest, TokenKindsFormatAsTaggedArguments) {
  start("");
  // The report is a temporary that is emitted when the statement ends, so its message can be read
  // on the next line.
  W.Diags.Report(diag::err_pp_expects_filename) << tok::l_paren;
  // The argument was accepted as a token kind; the row has no %0, so the
  // message is unchanged.
  EXPECT_EQ("expected \"FILENAME\" or <FILENAME>",
            messageOf(diag::err_pp_expects_filename));
}

} // namespace
