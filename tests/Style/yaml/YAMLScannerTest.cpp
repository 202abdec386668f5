//===- YAMLScannerTest.cpp - Token sequences and scanner errors -----------===//

#include "Style/yaml/YAMLParser.h"

#include "YAMLTestSupport.h"

#include "Foundation/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

using namespace ovra;
using namespace ovra::yaml;

namespace {

using yamltest::collect;
using yamltest::NamedCase;

/// Scans Input to its end: "Kind" per token, with "(text)" for tokens that
/// carry text; stops after StreamEnd or Error.
std::string scan(const std::string &Input, std::string *Errors = nullptr,
                 std::error_code *EC = nullptr) {
  SourceMgr SM;
  // Filled even when the caller passes no Errors, so diagnostics are captured either way.
  std::string Diags;
  SM.setDiagnosticHandler(collect, &Diags);
  Scanner S(Input, SM, false, EC);
  std::string Out;
  // Caps the scan at 10000 tokens. A scanner that stopped advancing would give text with no
  // StreamEnd or Error at its end, and the comparison would fail instead of the test hanging.
  for (int Guard = 0; Guard < 10000; ++Guard) {
    Token T = S.getNext();
    if (!Out.empty())
      Out += ' ';
    Out += getTokenKindName(T.Kind);
    switch (T.Kind) {
    case Token::TK_Scalar:
    case Token::TK_Alias:
    case Token::TK_Anchor:
    case Token::TK_Tag:
    case Token::TK_VersionDirective:
    case Token::TK_TagDirective:
      // The range is the raw source text, so quotes, escapes and the leading &, * or ! are kept:
      // 'a''b' prints with all its quotes.
      Out += "(" + T.Range.str() + ")";
      break;
    case Token::TK_BlockScalar:
      // A block scalar prints its processed text instead of its source: "|\n a\n\n" gives "a\n",
      // without the header, the indentation or the extra blank line.
      Out += "(" + T.Text + ")";
      break;
    default:
      break;
    }
    // Tested after the token's name is added, so the result of a failed scan ends in "Error".
    if (T.Kind == Token::TK_StreamEnd || T.Kind == Token::TK_Error)
      break;
  }
  if (Errors)
    *Errors = Diags;
  return Out;
}

// A Key token stands before a key that was scanned before its ":" was seen. In "[a]: b"
// BlockMappingStart and Key come ahead of FlowSequenceStart, although the colon follows the "]".
// When the earlier token no longer counts as a key, as with a single-quoted scalar over two lines,
// it comes out first and BlockMappingStart and Value follow without a Key.
TEST(YAMLScannerTest, TokenSequences) {
  // Blanks and breaks after a plain scalar can belong to its token: "a # c" gives Scalar(a ) and
  // "[a,\n b\n]" gives Scalar(b\n). The three block scalar endings differ for the same body "a"
  // plus a blank line: clip keeps one break, strip none, keep both.
  const NamedCase Cases[] = {
      {"empty", "", "StreamStart StreamEnd"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a",
       "StreamStart Scalar(a) StreamEnd"},
      {"key value", "key: value\n",
       "StreamStart BlockMappingStart Key Scalar(key) Value Scalar(value) "
       "BlockEnd StreamEnd"},
      {"block sequence", "- a\n- b\n",
       "StreamStart BlockSequenceStart BlockEntry Scalar(a) BlockEntry "
       "Scalar(b) BlockEnd StreamEnd"},
      {"nested block", "a:\n  b: c\nd: e\n",
       "StreamStart BlockMappingStart Key Scalar(a) Value BlockMappingStart "
       "Key Scalar(b) Value Scalar(c) BlockEnd Key Scalar(d) Value Scalar(e) "
       "BlockEnd StreamEnd"},
      {"indentless sequence", "a:\n- x\n",
       "StreamStart BlockMappingStart Key Scalar(a) Value BlockEntry "
       "Scalar(x) BlockEnd StreamEnd"},
      {"flow mapping", "{a: b}",
       "StreamStart FlowMappingStart Key Scalar(a) Value Scalar(b) "
       "FlowMappingEnd StreamEnd"},
      {"flow sequence", "[a, b]",
       "StreamStart FlowSequenceStart Scalar(a) FlowEntry Scalar(b) "
       "FlowSequenceEnd StreamEnd"},
      {"flow sequence as key", "[a]: b",
       "StreamStart BlockMappingStart Key FlowSequenceStart Scalar(a) "
       "FlowSequenceEnd Value Scalar(b) BlockEnd StreamEnd"},
      {"explicit key", "? a\n: b\n",
       "StreamStart BlockMappingStart Key Scalar(a) Value Scalar(b) BlockEnd "
       "StreamEnd"},
      {"document start at the end", "---",
       "StreamStart DocumentStart StreamEnd"},
      {"document start after a sequence", "- a\n---",
       "StreamStart BlockSequenceStart BlockEntry Scalar(a) BlockEnd "
       "DocumentStart StreamEnd"},
      // A top-level plain scalar has no indentation limit: the marker is
      // part of it.
      {"top-level plain scalar runs on", "a\n---",
       "StreamStart Scalar(a\n---) StreamEnd"},
      {"dashes then a letter", "---a", "StreamStart Scalar(---a) StreamEnd"},
      {"document end", "- a\n...\n",
       "StreamStart BlockSequenceStart BlockEntry Scalar(a) BlockEnd "
       "DocumentEnd StreamEnd"},
      {"colon inside a word (block)", "a:b",
       "StreamStart Scalar(a:b) StreamEnd"},
      {"colon then comma (flow)", "[a:,b]",
       "StreamStart FlowSequenceStart Key Scalar(a) Value FlowEntry Scalar(b) "
       "FlowSequenceEnd StreamEnd"},
      {"double colon in block", "::a", "StreamStart Scalar(::a) StreamEnd"},
      {"lone dash at the end", "-", "StreamStart Scalar(-) StreamEnd"},
      {"multi-line plain keeps break and indentation", "a: b\n  c\n",
       "StreamStart BlockMappingStart Key Scalar(a) Value Scalar(b\n  c) "
       "BlockEnd StreamEnd"},
      {"last flow element before a bracket on its own line", "[a,\n b\n]",
       "StreamStart FlowSequenceStart Scalar(a) FlowEntry Scalar(b\n) "
       "FlowSequenceEnd StreamEnd"},
      {"quote pair", "'a''b'", "StreamStart Scalar('a''b') StreamEnd"},
      {"double-quoted key over two lines is a key", "\"k\n y\": v",
       "StreamStart BlockMappingStart Key Scalar(\"k\n y\") Value Scalar(v) "
       "BlockEnd StreamEnd"},
      {"single-quoted key over two lines is not", "'k\n y': v",
       "StreamStart Scalar('k\n y') BlockMappingStart Value Scalar(v) BlockEnd "
       "StreamEnd"},
      {"escaped quote inside double quotes", "\"a\\\"b\"",
       "StreamStart Scalar(\"a\\\"b\") StreamEnd"},
      {"anchor and alias", "- &x a\n- *x\n",
       "StreamStart BlockSequenceStart BlockEntry Anchor(&x) Scalar(a) "
       "BlockEntry Alias(*x) BlockEnd StreamEnd"},
      {"verbatim tag", "!<tag:a.b,2002:x%41> v",
       "StreamStart Tag(!<tag:a.b,2002:x%41>) Scalar(v) StreamEnd"},
      {"shorthand tag swallows a comma", "!a,b c",
       "StreamStart Tag(!a,b) Scalar(c) StreamEnd"},
      {"lone tag", "! a", "StreamStart Tag(!) Scalar(a) StreamEnd"},
      {"hash after a word is text", "a#b", "StreamStart Scalar(a#b) StreamEnd"},
      {"hash after a bracket is a comment", "[a]#c",
       "StreamStart FlowSequenceStart Scalar(a) FlowSequenceEnd StreamEnd"},
      {"comment after blank", "a # c\nb: 1",
       "StreamStart Scalar(a ) BlockMappingStart Key Scalar(b) Value "
       "Scalar(1) BlockEnd StreamEnd"},
      {"tabs before tokens count one column", "a:\n\tb: c\n",
       "StreamStart BlockMappingStart Key Scalar(a) Value BlockMappingStart "
       "Key Scalar(b) Value Scalar(c) BlockEnd BlockEnd StreamEnd"},
      {"yaml directive", "%YAML 1.2\n---\na",
       "StreamStart VersionDirective(%YAML 1.2) DocumentStart Scalar(a) "
       "StreamEnd"},
      {"tag directive", "%TAG !e! tag:e:\n---",
       "StreamStart TagDirective(%TAG !e! tag:e:) DocumentStart StreamEnd"},
      {"CR LF is one break", "a: 1\r\nb: 2\r\n",
       "StreamStart BlockMappingStart Key Scalar(a) Value Scalar(1) Key "
       "Scalar(b) Value Scalar(2) BlockEnd StreamEnd"},
      {"block scalar, clip", "|\n a\n\n",
       "StreamStart BlockScalar(a\n) StreamEnd"},
      {"block scalar, strip", "|-\n a\n\n",
       "StreamStart BlockScalar(a) StreamEnd"},
      {"block scalar, keep", "|+\n a\n\n",
       "StreamStart BlockScalar(a\n\n) StreamEnd"},
      {"block scalar, folded keeps breaks", "k: >\n  a\n  b\n",
       "StreamStart BlockMappingStart Key Scalar(k) Value BlockScalar(a\nb\n) "
       "BlockEnd StreamEnd"},
      {"block scalar, no break at the end", "|\n a",
       "StreamStart BlockScalar(a\n) StreamEnd"},
      {"block scalar, indicator as last byte", "|",
       "StreamStart BlockScalar() StreamEnd"},
      {"block scalar, explicit indentation", "|2\n   a\n  b\n",
       "StreamStart BlockScalar( a\nb\n) StreamEnd"},
      {"block scalar, top-level content at column 0 ends it", "|\na\n",
       "StreamStart BlockScalar() Scalar(a\n) StreamEnd"},
      {"block scalar, trailing comment less indented", "k: |\n    a\n  # c\n",
       "StreamStart BlockMappingStart Key Scalar(k) Value BlockScalar(a\n) "
       "BlockEnd StreamEnd"},
  };
  for (const NamedCase &C : Cases) {
    std::string Errors;
    // scan fills Errors during this check, so the check for an empty Errors has to come second.
    EXPECT_EQ(C.Expected, scan(C.Input, &Errors)) << C.Name;
    EXPECT_EQ("", Errors) << C.Name;
  }
}

TEST(YAMLScannerTest, SimpleKeyHorizon) {
  // A key whose ":" stands more than 1024 columns after its start is no
  // longer a candidate.
  std::string Near = "'a'" + std::string(1000, ' ') + ": b";
  // The colon stands 1003 columns after the key's start (3 for the quoted scalar, 1000 blanks),
  // within the limit of 1024, so a Key is expected.
  EXPECT_EQ("StreamStart BlockMappingStart Key Scalar('a') Value Scalar(b) "
            "BlockEnd StreamEnd",
            scan(Near));
  std::string Far = "'a'" + std::string(1030, ' ') + ": b";
  // Here the distance is 3 + 1030 = 1033. The scalar is given out as an ordinary token, and the
  // later ":" opens a mapping whose first token is Value, with no Key.
  EXPECT_EQ("StreamStart Scalar('a') BlockMappingStart Value Scalar(b) "
            "BlockEnd StreamEnd",
            scan(Far));
}

// A long run of "[" once cost a scan over every pending candidate per token
// (seconds for a 100 KB line); the keys inside must still be found.
TEST(YAMLScannerTest, LongRunOfFlowStarts) {
  // Each bracket opens a nested flow sequence that could itself be a key, so the number of pending
  // candidates grows with Depth.
  const int Depth = 100000;
  std::string Input =
      std::string(Depth, '[') + "a: b" + std::string(Depth, ']');
  SourceMgr SM;
  std::string Diags;
  SM.setDiagnosticHandler(collect, &Diags);
  // The scanner is driven directly because scan() stops after 10000 tokens, while this input has
  // over 200000.
  Scanner S(Input, SM, false);
  int Starts = 0, Ends = 0, Keys = 0;
  bool KeyBeforeA = false;
  // Any kind but TK_Key would do as a start value; TK_Error cannot be mistaken for an earlier
  // token, since the loop ends on it.
  Token::TokenKind Prev = Token::TK_Error;
  for (;;) {
    Token T = S.getNext();
    if (T.Kind == Token::TK_StreamEnd || T.Kind == Token::TK_Error)
      break;
    // The comparisons add 0 or 1, so one pass counts the three kinds.
    Starts += T.Kind == Token::TK_FlowSequenceStart;
    Ends += T.Kind == Token::TK_FlowSequenceEnd;
    Keys += T.Kind == Token::TK_Key;
    // Prev still holds the token before this one, because it is updated at the end of the round.
    if (T.Kind == Token::TK_Scalar && T.Range == "a")
      KeyBeforeA = Prev == Token::TK_Key;
    Prev = T.Kind;
  }
  EXPECT_EQ("", Diags);
  EXPECT_EQ(Depth, Starts);
  EXPECT_EQ(Depth, Ends);
  // Of all the candidates just "a" is followed by a ":", so the brackets must yield no Key.
  EXPECT_EQ(1, Keys);
  EXPECT_TRUE(KeyBeforeA);
}

TEST(YAMLScannerTest, Errors) {
  const NamedCase Cases[] = {
      {"unrecognized", "a: @b",
       "YAML:1:4: error: Unrecognized character while tokenizing.\na: @b\n   "
       "^\n"},
      {"colon at the end of a block", "? a\n:",
       "YAML:2:1: error: Unrecognized character while tokenizing.\n:\n^\n"},
      {"block scalar indicator in flow", "[|]",
       "YAML:1:2: error: Unrecognized character while tokenizing.\n[|]\n ^\n"},
      {"unclosed single quote", "'abc",
       "YAML:1:4: error: Expected quote at end of scalar\n'abc\n   ^\n"},
      {"unclosed double quote", "k: \"ab",
       "YAML:1:6: error: Expected quote at end of scalar\nk: \"ab\n     ^\n"},
      {"control byte in single quotes", "'a\x01'",
       "YAML:1:3: error: Expected quote at end of scalar\n'a\x01'\n  ^\n"},
      {"colon inside a word in flow", "[a:b]",
       "YAML:1:3: error: Found unexpected ':' while scanning a plain "
       "scalar\n[a:b]\n  ^\n"},
      {"tab in continuation indentation", "a: b\n\tc",
       "YAML:1:5: error: Found invalid tab character in indentation\na: b\n    "
       "^\n"},
      {"non-printable token start", "a: \x01",
       "YAML:1:4: error: Got empty plain scalar\na: \x01\n   ^\n"},
      {"empty anchor", "& a",
       "YAML:1:2: error: Got empty alias or anchor\n& a\n ^\n"},
      {"block scalar header", "a: |x\n",
       "YAML:1:5: error: Expected a line break after block scalar header\na: "
       "|x\n    ^\n"},
      {"long leading blank line", "a: |\n   \n b\n",
       "YAML:3:2: error: Leading all-spaces line must be smaller than the "
       "block indent\n b\n ^\n"},
      {"less indented text line", "a:\n  b: |\n     x\n    y\n",
       "YAML:4:5: error: A text line is less indented than the block "
       "scalar\n    y\n    ^\n"},
  };
  for (const NamedCase &C : Cases) {
    std::string Errors;
    std::error_code EC;
    std::string Tokens = scan(C.Input, &Errors, &EC);
    EXPECT_EQ(C.Expected, Errors) << C.Name;
    EXPECT_EQ(std::errc::invalid_argument, EC) << C.Name;
    // Searched for as a substring, because the tokens ahead of the error differ from case to case.
    EXPECT_NE(std::string::npos, Tokens.find("Error")) << C.Name;
  }
}

TEST(YAMLScannerTest, SilentFailures) {
  // An unknown directive and an unclosed verbatim tag fail the fetch but
  // print nothing and leave the error code alone.
  const char *Inputs[] = {"%FOO bar\n", "!<abc d", "!<ab\xC3\xA9>"};
  // The third input does contain a ">", but the two bytes of a non-ASCII character stand before
  // it, and it fails in the same way as the unclosed tag.
  for (const char *In : Inputs) {
    std::string Errors;
    std::error_code EC;
    std::string Tokens = scan(In, &Errors, &EC);
    // Error straight after StreamStart shows that no partial Tag or directive token is given out
    // first.
    EXPECT_EQ("StreamStart Error", Tokens) << In;
    EXPECT_EQ("", Errors) << In;
    // For such input the token kind is the one sign of failure that this test sees; a caller that
    // looks at the code alone would not notice it.
    EXPECT_FALSE(EC) << In;
  }
}

TEST(YAMLScannerTest, OnlyFirstErrorPrintedButEveryOneSetsCode) {
  SourceMgr SM;
  std::string Diags;
  SM.setDiagnosticHandler(collect, &Diags);
  std::error_code EC;
  // Two unrecognized characters, so two separate fetches fail.
  std::string Input = "@ @";
  Scanner S(Input, SM, false, &EC);
  // StreamStart is handed out before any text is judged, so the first "@" shows up in the second
  // call.
  EXPECT_EQ(Token::TK_StreamStart, S.getNext().Kind);
  EXPECT_EQ(Token::TK_Error, S.getNext().Kind);
  EXPECT_TRUE(S.failed());
  EXPECT_EQ(std::errc::invalid_argument, EC);
  // Cleared so that the check after the next call proves the second error set the code again, and
  // not that the first value was still there.
  EC = std::error_code();
  EXPECT_EQ(Token::TK_Error, S.getNext().Kind);
  EXPECT_EQ(std::errc::invalid_argument, EC);
  // Diags holds the first report alone, with the caret at column 1; the second "@" added nothing.
  EXPECT_EQ(
      "YAML:1:1: error: Unrecognized character while tokenizing.\n@ @\n^\n",
      Diags);
}

TEST(YAMLScannerTest, EndIsNeverRead) {
  // The view ends before bytes that would change the scan if read.
  std::string Backing = "a: 'x'''zz";
  // In the view, the quotes at bytes 5 and 6 form an escaped pair, so the scalar opened at byte 3
  // has no closing quote. Byte 7 of Backing is a third quote that would close it, so a read past
  // the end would turn the expected error into a valid scalar. StringRef does not own its bytes,
  // so Backing must outlive S.
  StringRef View(Backing.data(), 7); // "a: 'x''": the pair is cut off
  SourceMgr SM;
  std::string Diags;
  SM.setDiagnosticHandler(collect, &Diags);
  Scanner S(View, SM, false);
  Token T;
  do
    T = S.getNext();
  while (T.Kind != Token::TK_Error && T.Kind != Token::TK_StreamEnd);
  // The loop also ends on StreamEnd, so the kind is checked to tell a failure from a clean scan.
  EXPECT_EQ(Token::TK_Error, T.Kind);
  EXPECT_NE(std::string::npos, Diags.find("Expected quote at end of scalar"));

  std::string Dashes = "---x";
  EXPECT_EQ("StreamStart DocumentStart StreamEnd",
            scan(std::string(Dashes.data(), 3)));
}

TEST(YAMLScannerTest, EncodeUTF8) {
  // One code point for each encoded length from one to four bytes, then the first value above
  // U+10FFFF, which gives no bytes. For 0xE9 (binary 11101001) the top two bits go into 110xxxxx
  // and the low six into 10xxxxxx, which makes C3 A9.
  struct Case {
    uint32_t CP;
    const char *Bytes;
  } Cases[] = {{0x41, "A"},
               {0xE9, "\xC3\xA9"},
               {0x2028, "\xE2\x80\xA8"},
               {0x1F600, "\xF0\x9F\x98\x80"},
               {0x110000, ""}};
  for (const Case &C : Cases) {
    // A new buffer each round, so bytes of an earlier code point cannot mix with this one.
    SmallString<8> Out;
    encodeUTF8(C.CP, Out);
    // On failure the code point is printed in decimal: 0xE9 appears as 233.
    EXPECT_EQ(C.Bytes, Out.str().str()) << C.CP;
  }
}

} // end anonymous namespace
