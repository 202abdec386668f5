//===- YAMLOutputTest.cpp - Writing records through Output ----------------===//

#include "YAMLTestRecord.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::yaml;
using yamltest::Inner;
using yamltest::Record;

namespace {

// Checks the text that Output writes for records and scalars, and that Input reads it back as an
// equal record. write sends a value through an Output into a string, while the traits
// specialisations below tell the writer which keys and names the small local types use; Record and
// Inner come from the shared test header. Some tests compare a whole document, others look for one
// line within it. The last two drive Output by hand, without a record.
template <typename T> std::string write(T &Value, int WrapColumn = 70) {
  std::string Out;
  {
    // The inner block destroys Writer and then OS before Out is returned, so text still held by
    // the stream has arrived.
    raw_string_ostream OS(Out);
    Output Writer(OS, nullptr, WrapColumn);
    Writer << Value;
  }
  return Out;
}

// A record of one enumeration and one integer, as a style dump starts.
enum class Lang { None, Cpp, Java };
struct Pair {
  Lang L = Lang::Cpp;
  int32_t Offset = -2;
};
struct Keys {
  int32_t One = 1, Fifteen = 15, Sixteen = 16;
};

} // end anonymous namespace

namespace ovra {
namespace yaml {
// Traits must be specialised in the library's own namespace, which is why the unnamed namespace is
// closed above and opened again below.
template <> struct ScalarEnumerationTraits<Lang> {
  static void enumeration(IO &io, Lang &V) {
    io.enumCase(V, "None", Lang::None);
    // A second spelling of None. Output takes the first case that matches, so swapping this with
    // the line above would change the written text.
    io.enumCase(V, "false", Lang::None);
    io.enumCase(V, "Cpp", Lang::Cpp);
    io.enumCase(V, "Java", Lang::Java);
  }
};
template <> struct MappingTraits<Pair> {
  static void mapping(IO &io, Pair &P) {
    // No default is passed, so the key is written even while the field has its initial value, as
    // the first expectation below shows.
    io.mapOptional("Language", P.L);
    io.mapOptional("AccessModifierOffset", P.Offset);
  }
};
template <> struct MappingTraits<Keys> {
  static void mapping(IO &io, Keys &K) {
    io.mapOptional("K", K.One);
    io.mapOptional("FifteenCharsKey", K.Fifteen);
    io.mapOptional("SixteenCharsKeyX", K.Sixteen);
  }
};
} // end namespace yaml
} // end namespace ovra

namespace {

TEST(YAMLOutputTest, DocumentAndKeyPadding) {
  Pair P;
  EXPECT_EQ("---\nLanguage:        Cpp\nAccessModifierOffset: -2\n...\n",
            write(P));
  // Key and colon are padded so that values start at column 17, counted from 0. The 15-character
  // key just fits with one blank; the 16-character key keeps that one blank and pushes its value
  // to column 18.
  Keys K;
  EXPECT_EQ("---\n"
            "K:               1\n"
            "FifteenCharsKey: 15\n"
            "SixteenCharsKeyX: 16\n"
            "...\n",
            write(K));
  // The first matching spelling is written, even when a later one matches.
  P.L = Lang::None;
  EXPECT_EQ("---\nLanguage:        None\nAccessModifierOffset: -2\n...\n",
            write(P));
}

TEST(YAMLOutputTest, Collections) {
  Record R;
  R.List = {"a", "b"};
  R.Items = {Inner{1, "r1"}, Inner{2, "r2"}};
  R.F = yamltest::Flags(yamltest::F_A | yamltest::F_C);
  R.Numbers = {1, 2};
  // Lists of strings and records are written one element per line, flags and numbers in brackets
  // on one line. The keys of a list element line up after its "- ", and padding is counted from
  // the key's own indentation.
  EXPECT_EQ("---\n"
            "Color:           Red\n"
            "Int:             0\n"
            "Unsigned:        0\n"
            "Bool:            false\n"
            "Text:            ''\n"
            "List:            \n"
            "  - a\n"
            "  - b\n"
            "Flags:           [ A, C ]\n"
            "Nested:          \n"
            "  X:               0\n"
            "  Name:            ''\n"
            "Items:           \n"
            "  - X:               1\n"
            "    Name:            r1\n"
            "  - X:               2\n"
            "    Name:            r2\n"
            "Numbers:         [ 1, 2 ]\n"
            "...\n",
            write(R));
}

TEST(YAMLOutputTest, FlowSequenceWraps) {
  Record R;
  for (int I = 0; I < 30; ++I)
    R.Numbers.push_back(1000 + I);
  // With a limit of 40 the first numbers start at columns 19, 25, 31 and 37, so 1003 ends at
  // column 40 and the line breaks before 1004.
  std::string Out = write(R, 40);
  size_t Start = Out.find("Numbers:");
  ASSERT_NE(std::string::npos, Start);
  // The bracket stands at column 17; continuation lines start two further
  // in, and a broken line ends in ", ".
  EXPECT_NE(std::string::npos,
            Out.find("1003, \n                   1004, ", Start))
      << Out;
}

TEST(YAMLOutputTest, QuotingRule) {
  struct Case {
    const char *Text;
    // Single keeps a text from being read as a number, a boolean, null or structure; Double is for
    // control characters, line breaks and bytes beyond ASCII, and wins when both apply, as for "
    // \x01". Only complete number forms count: "1e5" is quoted, "1e" and "1.2.3" are not.
    QuotingType Q;
  } Cases[] = {
      {"", QuotingType::Single},
      {"yes", QuotingType::None},
      {"abc", QuotingType::None},
      {"a b", QuotingType::None},
      {"a/b.c-d_e^f", QuotingType::None},
      {"-x", QuotingType::None},
      {"true", QuotingType::Single},
      {"NULL", QuotingType::Single},
      {"~", QuotingType::Single},
      {"-", QuotingType::Single},
      {"+", QuotingType::Single},
      {"007", QuotingType::Single},
      {"0x1F", QuotingType::Single},
      {"0o17", QuotingType::Single},
      {"1e5", QuotingType::Single},
      {".5", QuotingType::Single},
      {"-3", QuotingType::Single},
      {"+2.5E-3", QuotingType::Single},
      {".inf", QuotingType::Single},
      {".NaN", QuotingType::Single},
      {"1.2.3", QuotingType::None},
      {"1e", QuotingType::None},
      {"trail ", QuotingType::Single},
      {" lead", QuotingType::Single},
      {",x", QuotingType::Single},
      {"a'b", QuotingType::Single},
      {"a: b", QuotingType::Single},
      {"x #y", QuotingType::Single},
      {"\x01", QuotingType::Double},
      {"\xC3\xA9", QuotingType::Double},
      {"a\tb", QuotingType::None},
      // Beyond the plain rule: texts that would not read back equal.
      {"a\nb", QuotingType::Double},
      {"a\rb", QuotingType::Double},
      {" \x01", QuotingType::Double},
      {"- x", QuotingType::Single},
      {"-\tx", QuotingType::Single},
      {"---", QuotingType::Single},
      {"... x", QuotingType::Single},
      {"\x85", QuotingType::Double},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Q, needsQuotes(C.Text)) << '"' << C.Text << '"';
}

TEST(YAMLOutputTest, ScalarForms) {
  struct Case {
    std::string Text;
    // The tab becomes \x09 only because \x01 already forces double quotes; "a\tb" in the test
    // above needs none. Bytes beyond ASCII get the quotes but are written unescaped.
    const char *Written;
  } Cases[] = {
      {"", "''"},
      {"a'b", "'a''b'"},
      {"true", "'true'"},
      {"plain", "plain"},
      {std::string("a\x01\t\"b", 5), "\"a\\x01\\x09\\\"b\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"a\nb", "\"a\\x0ab\""},
      // A backslash inside double quotes must not read as an escape.
      {"c:\\x\x01", "\"c:\\\\x\\x01\""},
  };
  for (const Case &C : Cases) {
    Record R;
    R.Text = C.Text;
    std::string Out = write(R);
    // The newlines on both sides tie the match to a whole line, so nothing may follow the value.
    std::string Want = std::string("\nText:            ") + C.Written + "\n";
    EXPECT_NE(std::string::npos, Out.find(Want)) << C.Text << "\n" << Out;
  }
}

TEST(YAMLOutputTest, RoundTrip) {
  // Everything written reads back equal, tricky strings included.
  const char *Texts[] = {
      "",       "plain", "a\nb",  "- x",      "-\tx", "a: b",       "x #y",
      "'q'",    "c:\\d", "t\x01", "\xC3\xA9", "---",  "...",        " lead",
      "trail ", "true",  "007",   "a,b",      "[x]",  "\"dq\"",     "a\r\nb",
      "?x",     "& a",   "!t",    "%p",       "a\tb", "\tlead",     "#",
      "x\x7f",  "- ",    "{",     "a\\x41",   "a:b",  "key: v # c", "|"};
  for (const char *T : Texts) {
    Record R;
    R.C = yamltest::Color::Blue;
    // The smallest 32-bit value is written as a subtraction, because 2147483648 does not fit in an
    // int.
    R.Int = -2147483647 - 1;
    R.Unsigned = 4294967295u;
    R.Bool = true;
    R.Text = T;
    // The same text also goes into a list, a nested record, a record in a list and Words, so that
    // quoting is tried in each of these places.
    R.List = {T, "second"};
    R.F = yamltest::F_B;
    R.Nested = Inner{7, T};
    R.Items = {Inner{1, T}, Inner{2, "b"}};
    R.Numbers = {3, -4};
    R.Words = {StringRef(T), "w"};
    std::string Out = write(R);

    Record Back;
    std::string Errors;
    // The handler gathers the reader's diagnostics in Errors, so a failed case shows them next to
    // the written text.
    Input In(Out, nullptr,
             [](const SMDiagnostic &D, void *Ctx) {
               raw_string_ostream OS(*static_cast<std::string *>(Ctx));
               D.print(nullptr, OS, false);
             },
             &Errors);
    In >> Back;
    EXPECT_FALSE(In.error()) << '"' << T << "\"\n" << Out << Errors;
    // The absence of an error is not enough: a text could be read without complaint and still come
    // back changed, for example without its trailing blank.
    EXPECT_TRUE(R == Back) << '"' << T << "\"\n" << Out;
  }
}

TEST(YAMLOutputTest, DocumentListAndElision) {
  std::vector<Record> Docs(2);
  Docs[1].Int = 5;
  std::string Out = write(Docs);
  EXPECT_EQ(0u, Out.find("---\nColor:"));
  EXPECT_NE(std::string::npos, Out.find("\n---\nColor:"));
  // Five is the length of "\n...\n", so the end mark must be the last thing written.
  EXPECT_EQ(Out.size() - 5, Out.rfind("\n...\n"));
  // Empty sequences of a top-level document are left out.
  EXPECT_EQ(std::string::npos, Out.find("List:"));
  EXPECT_EQ(std::string::npos, Out.find("Items:"));
}

TEST(YAMLOutputTest, BlockScalar) {
  std::string Out;
  raw_string_ostream OS(Out);
  Output W(OS);
  // The calls follow the order that a mapping needs: open it, announce the key, write the value,
  // close the key, close the mapping.
  W.beginMapping();
  bool UseDefault;
  void *Save;
  // preflightKey fills UseDefault and Save, which is why both are left unset above. Its result
  // says whether to write the value, and Save must be handed back to postflightKey.
  ASSERT_TRUE(W.preflightKey("Body", false, false, UseDefault, Save));
  StringRef Text = "line one\n\nline three";
  W.blockScalarString(Text);
  W.postflightKey(Save);
  W.endMapping();
  // No document was opened, so neither "---" nor "..." is expected. The empty middle line still
  // gets its two blanks of indentation.
  OS.flush();
  // The key's padding comes before " |".
  EXPECT_EQ("\nBody:             |\n  line one\n  \n  line three\n", Out);
}

TEST(YAMLOutputTest, KeysIsFatal) {
  // EXPECT_DEATH runs the block in a child process, so its end does not stop the other tests, and
  // matches the pattern against what the child writes to standard error.
  EXPECT_DEATH({
    std::string S;
    raw_string_ostream OS(S);
    Output W(OS);
    W.keys();
  },
               "invalid call");
}

} // end anonymous namespace
