//===- YAMLTraitsTest.cpp - Reading records through Input -----------------===//

#include "YAMLTestRecord.h"
#include "YAMLTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

using namespace ovra;
using namespace ovra::yaml;
using yamltest::Color;
using yamltest::Flags;
using yamltest::Inner;
using yamltest::Record;

namespace {

using yamltest::collect;
using yamltest::NamedCase;

// Keeps the record, the error code and the printed messages together, so a test can compare all
// three after the Input that produced them is gone.
struct ReadResult {
  Record R;
  std::error_code EC;
  std::string Errors;
};

// Reads one record on top of Start. The target is filled from Start before any text is read, so a
// field whose key is absent ends with its Start value. Errors do not stop the call; they come back
// in EC and Errors.
ReadResult read(const std::string &Text, Record Start = Record()) {
  ReadResult Res;
  Res.R = Start;
  // collect casts its context back to std::string, so the fourth argument has to be the address of
  // one, and Res must outlive In.
  Input In(Text, nullptr, collect, &Res.Errors);
  In >> Res.R;
  // Taken after the extraction, since the conversions that can fail run inside operator>>.
  Res.EC = In.error();
  return Res;
}

TEST(YAMLTraitsTest, ReadsEveryKind) {
  ReadResult Res = read("Color: Blue\n"
                        "Int: -7\n"
                        "Unsigned: 0x50\n"
                        "Bool: true\n"
                        "Text: 'it''s'\n"
                        "List: [a, \"b c\"]\n"
                        "Flags: [A, C]\n"
                        "Nested:\n"
                        "  X: 3\n"
                        "  Name: inner\n"
                        "Items:\n"
                        "  - X: 1\n"
                        "  - Name: two\n");
  EXPECT_FALSE(Res.EC);
  EXPECT_EQ("", Res.Errors);
  // The values to check are those whose written form differs from the stored one: 0x50 is 5 * 16 =
  // 80, and the doubled quote in 'it''s' stands for a single one.
  const Record &R = Res.R;
  EXPECT_EQ(Color::Blue, R.C);
  EXPECT_EQ(-7, R.Int);
  EXPECT_EQ(80u, R.Unsigned);
  EXPECT_TRUE(R.Bool);
  EXPECT_EQ("it's", R.Text);
  EXPECT_EQ((std::vector<std::string>{"a", "b c"}), R.List);
  EXPECT_EQ(Flags(yamltest::F_A | yamltest::F_C), R.F);
  EXPECT_EQ(3, R.Nested.X);
  EXPECT_EQ("inner", R.Nested.Name);
  // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
  // vector.
  ASSERT_EQ(2u, R.Items.size());
  EXPECT_EQ(1, R.Items[0].X);
  EXPECT_EQ("two", R.Items[1].Name);
}

// Sequences are read element by element over what the vector already holds. A one-item list read
// over {x, y, z} replaces index 0 and leaves y and z, so callers that want a fresh list must clear
// it first.
TEST(YAMLTraitsTest, AbsentKeysKeepFieldsAndListsKeepTheirTail) {
  Record Start;
  Start.Int = 5;
  Start.List = {"x", "y", "z"};
  Start.Items = {Inner{1, "one"}, Inner{2, "two"}};
  ReadResult Res = read("List: [a]\nItems:\n  - Name: uno\n", Start);
  EXPECT_FALSE(Res.EC);
  EXPECT_EQ(5, Res.R.Int);
  EXPECT_EQ((std::vector<std::string>{"a", "y", "z"}), Res.R.List);
  // One item in the text, two in the result: the second start item survives in the same way as the
  // tail of List.
  ASSERT_EQ(2u, Res.R.Items.size());
  EXPECT_EQ(1, Res.R.Items[0].X); // only the keys present change an item
  EXPECT_EQ("uno", Res.R.Items[0].Name);
}

// Each row sets one key and lists the expected value of all three fields, so a conversion that
// wrote to a neighbouring field would show. The radix follows the prefix: 0x10 is 16, 017 is 8 + 7
// = 15 and 0b101 is 5.
TEST(YAMLTraitsTest, Conversions) {
  struct Case {
    const char *Text;
    // The lowest value is written as -2147483647 - 1 in the table because 2147483648 alone does
    // not fit a 32-bit int.
    int32_t Int;
    uint32_t Unsigned;
    bool Bool;
  } Good[] = {
      {"Int: -2147483648", -2147483647 - 1, 0, true},
      {"Int: 2147483647", 2147483647, 0, true},
      {"Int: 0x10", 16, 0, true},
      {"Unsigned: 4294967295", 0, 4294967295u, true},
      {"Unsigned: 017", 0, 15, true},
      {"Unsigned: 0b101", 0, 5, true},
      {"Bool: false", 0, 0, false},
  };
  for (const Case &C : Good) {
    Record Start;
    // Starting from true means that a false result can only come from reading "Bool: false"; the
    // other rows expect the true to survive.
    Start.Bool = true;
    ReadResult Res = read(C.Text, Start);
    EXPECT_FALSE(Res.EC) << C.Text;
    EXPECT_EQ(C.Int, Res.R.Int) << C.Text;
    EXPECT_EQ(C.Unsigned, Res.R.Unsigned) << C.Text;
    EXPECT_EQ(C.Bool, Res.R.Bool) << C.Text;
  }
}

// Pins message, position and underline together. Lines and columns count from 1: in "Unsigned:
// 080" the value follows ten characters, so it is reported at column 11, its caret line has ten
// spaces, and "^~~" spans its three characters.
TEST(YAMLTraitsTest, ReaderErrors) {
  const NamedCase Cases[] = {
      {"unsigned leading zero is octal", "Unsigned: 080",
       "YAML:1:11: error: invalid number\nUnsigned: 080\n          ^~~\n"},
      {"unsigned overflow", "Unsigned: 4294967296",
       "YAML:1:11: error: out of range number\nUnsigned: 4294967296\n"
       "          ^~~~~~~~~~\n"},
      {"unsigned negative", "Unsigned: -1",
       "YAML:1:11: error: invalid number\nUnsigned: -1\n          ^~\n"},
      {"signed underflow", "Int: -2147483649",
       "YAML:1:6: error: out of range number\nInt: -2147483649\n"
       "     ^~~~~~~~~~~\n"},
      {"bool spelled True", "Bool: True",
       "YAML:1:7: error: invalid boolean\nBool: True\n      ^~~~\n"},
      {"bool spelled yes", "Bool: yes",
       "YAML:1:7: error: invalid boolean\nBool: yes\n      ^~~\n"},
      {"bool spelled 1", "Bool: 1",
       "YAML:1:7: error: invalid boolean\nBool: 1\n      ^\n"},
      {"enumeration is case-sensitive", "Color: blue",
       "YAML:1:8: error: unknown enumerated scalar\nColor: blue\n       "
       "^~~~\n"},
      {"unknown key points at its value", "Int: 1\nBogus: 2\n",
       "YAML:2:8: error: unknown key 'Bogus'\nBogus: 2\n       ^\n"},
      {"scalar document", "just text",
       "YAML:1:1: error: not a mapping\njust text\n^~~~~~~~~\n"},
      {"empty scalar field", "Text:\n",
       // An empty value sits at the token after it (here the end).
       "YAML:2:1: error: unexpected scalar\n\n^\n"},
      {"empty enumeration", "Color:\nInt: 1\n",
       "YAML:2:1: error: unknown enumerated scalar\nInt: 1\n^\n"},
      {"sequence given a word", "List: nil",
       "YAML:1:7: error: not a sequence\nList: nil\n      ^~~\n"},
      {"mapping given a sequence", "Nested: [1]",
       "YAML:1:10: error: not a mapping\nNested: [1]\n         ^\n"},
      {"scalar given a mapping", "Text: {a: b}",
       "YAML:1:8: error: unexpected scalar\nText: {a: b}\n       ^\n"},
      {"alias", "Text: &a x\nInt: *a\n",
       "YAML:3:1: error: unknown node kind\n\n^\n"},
      {"collection as key", "[a]: 1\nInt: 2\n",
       "YAML:1:2: error: Map key must be a scalar\n[a]: 1\n ^\n"},
      {"bit set given a word", "Flags: A",
       "YAML:1:8: error: expected sequence of bit values\nFlags: A\n       "
       "^\n"},
      {"unknown bit", "Flags: [A, D]",
       "YAML:1:12: error: unknown bit value\nFlags: [A, D]\n           ^\n"},
      {"bit set item not a scalar", "Flags: [[A]]",
       "YAML:1:9: error: unexpected scalar in sequence of bit values\n"
       "Flags: [[A]]\n        ^\n"},
      {"missing required key", "Required: {Other: 1}",
       "YAML:1:12: error: missing required key 'Must'\nRequired: {Other: "
       "1}\n           ^\n"},
      // Scanner errors print once; the reader then reports at the key.
      {"scanner error is located too", "Int: 'a",
       "YAML:1:7: error: Expected quote at end of scalar\nInt: 'a\n      ^\n"
       "YAML:1:1: error: Map value must not be empty\nInt: 'a\n^~~\n"},
  };
  for (const NamedCase &C : Cases) {
    ReadResult Res = read(C.Input);
    EXPECT_EQ(C.Expected, Res.Errors) << C.Name;
    // The comparison is between an error condition and an error code, so it holds for any code
    // that is equivalent to invalid_argument.
    EXPECT_EQ(std::errc::invalid_argument, Res.EC) << C.Name;
  }
}

// A key with nothing after it is accepted for a mapping or a sequence and leaves the field as it
// was, whereas ReaderErrors shows the same form rejected for a scalar. The start values are
// non-empty so that a field being reset would be noticed.
TEST(YAMLTraitsTest, EmptyValues) {
  Record Start;
  Start.Nested = Inner{4, "kept"};
  Start.List = {"a"};
  ReadResult Res = read("Nested:\nList:\nInt: 2\n", Start);
  EXPECT_FALSE(Res.EC);
  EXPECT_EQ("", Res.Errors);
  EXPECT_EQ(4, Res.R.Nested.X); // an empty mapping value changes nothing
  EXPECT_EQ("kept", Res.R.Nested.Name);
  EXPECT_EQ((std::vector<std::string>{"a"}), Res.R.List);
  EXPECT_EQ(2, Res.R.Int);

  // These four spellings count as an empty list; another word, such as "nil" in ReaderErrors, is
  // refused as not being a sequence.
  for (const char *Null : {"~", "null", "Null", "NULL"}) {
    ReadResult N = read(std::string("List: ") + Null + "\n", Start);
    EXPECT_FALSE(N.EC) << Null;
    EXPECT_EQ((std::vector<std::string>{"a"}), N.R.List) << Null;
  }
}

TEST(YAMLTraitsTest, KeysAndDocuments) {
  // The later of two equal keys wins; a quoted key is matched by value; an
  // anchor is accepted.
  ReadResult Res = read("Int: 1\n'Int': 2\nText: &t x\n");
  EXPECT_FALSE(Res.EC);
  EXPECT_EQ(2, Res.R.Int);
  EXPECT_EQ("x", Res.R.Text);

  // Two unknown keys: one report.
  ReadResult Two = read("A: 1\nB: 2\n");
  // Each printed diagnostic has one caret and the input has none, so counting carets counts
  // reports.
  EXPECT_EQ(1, std::count(Two.Errors.begin(), Two.Errors.end(), '^'));
  // Which of the two keys gets named is left open; only the kind of message is checked.
  EXPECT_NE(std::string::npos, Two.Errors.find("error: unknown key '"));

  // Empty texts and texts of comments and markers hold no document.
  for (const char *Text : {"", "# c\n", "---\n...\n", "--- # c\n---\n"}) {
    std::string Errors;
    // Uses Input directly instead of read(), to tell "no document" (setCurrentDocument is false,
    // error unset) from a failed parse.
    Input In(Text, nullptr, collect, &Errors);
    EXPECT_FALSE(In.setCurrentDocument()) << Text;
    EXPECT_FALSE(In.error()) << Text;
  }

  {
    Input In{StringRef()}; // no bytes at all, not even a pointer
    EXPECT_FALSE(In.setCurrentDocument());
    EXPECT_FALSE(In.error());
  }

  std::vector<Record> Docs;
  std::string Errors;
  std::string Text = "---\nInt: 1\n---\n---\nInt: 2\n...\n";
  Input In(Text, nullptr, collect, &Errors);
  // Reading into a vector consumes the whole stream, adding one element for each non-empty
  // document.
  In >> Docs;
  EXPECT_FALSE(In.error());
  ASSERT_EQ(2u, Docs.size()); // the empty middle document is skipped
  EXPECT_EQ(1, Docs[0].Int);
  EXPECT_EQ(2, Docs[1].Int);
}

TEST(YAMLTraitsTest, ReaderStopsAfterFirstError) {
  // After "invalid number", nothing more is mapped: Text stays default.
  ReadResult Res = read("Int: x\nText: y\n");
  EXPECT_EQ(std::errc::invalid_argument, Res.EC);
  EXPECT_EQ("", Res.R.Text);
  // One caret means one report, so the error in Int was not followed by a second message for Text.
  EXPECT_EQ(1, std::count(Res.Errors.begin(), Res.Errors.end(), '^'));
}

// Each text has a token left over that cannot start a document. Reading all documents must report
// it and end; a reader that stayed on that token would never return from operator>>.
TEST(YAMLTraitsTest, StrayTerminatorsFailInsteadOfLooping) {
  for (const char *Text : {"{Int: 4}}", "]", "{Int: 4},", "Int: 4\n...\n}"}) {
    std::vector<Record> Docs;
    std::string Errors;
    Input In(Text, nullptr, collect, &Errors);
    In >> Docs;
    EXPECT_EQ(std::errc::invalid_argument, In.error()) << Text;
    EXPECT_NE(std::string::npos, Errors.find("error: Unexpected token"))
        << Text;
  }
}

TEST(YAMLTraitsTest, MapTagAndKeys) {
  std::string Errors;
  std::string Text = "!rec {a: 1, b: 2}";
  Input In(Text, nullptr, collect, &Errors);
  // mapTag and keys work on the current document, so selecting one has to come first and has to
  // succeed.
  ASSERT_TRUE(In.setCurrentDocument());
  EXPECT_TRUE(In.mapTag("!rec"));
  EXPECT_FALSE(In.mapTag("!other"));
  std::vector<StringRef> Keys = In.keys();
  // Sorted so that the test does not depend on the order in which keys() lists them.
  std::sort(Keys.begin(), Keys.end());
  ASSERT_EQ(2u, Keys.size());
  EXPECT_EQ("a", Keys[0]);
  EXPECT_EQ("b", Keys[1]);
}

struct DeepArg {
  std::string Text;
  // Starts as true, so a thread that ends without storing a result counts as a failure.
  bool Failed = true;
};

TEST(YAMLTraitsTest, DeepDocumentsBuildAndFreeWithoutRecursion) {
  // 5,000 levels of nesting on a 128 KiB stack: building the reader's tree
  // and destroying it must not recurse per level.
  for (int Kind = 0; Kind < 2; ++Kind) {
    // Kind 0 nests mappings and kind 1 nests sequences.
    DeepArg Arg;
    for (int I = 0; I < 5000; ++I)
      Arg.Text += Kind ? "[" : "{a: ";
    Arg.Text += "x";
    for (int I = 0; I < 5000; ++I)
      Arg.Text += Kind ? "]" : "}";
    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    // 131,072 bytes over 5,000 levels leaves about 26 bytes a level, too little for a stack frame
    // each, so recursion per level would overflow.
    pthread_attr_setstacksize(&Attr, 128 * 1024);
    pthread_t T;
    ASSERT_EQ(0, pthread_create(&T, &Attr,
                                [](void *P) -> void * {
                                  auto *A = static_cast<DeepArg *>(P);
                                  // In lives inside the thread function, so its destructor runs on
                                  // the small stack too and is covered by the same limit.
                                  Input In(A->Text);
                                  A->Failed = !In.setCurrentDocument() ||
                                              bool(In.error());
                                  return nullptr;
                                },
                                &Arg));
    // Arg and its text belong to this frame, so the thread must be finished before Failed is read
    // and before Arg goes out of scope.
    pthread_join(T, nullptr);
    pthread_attr_destroy(&Attr);
    EXPECT_FALSE(Arg.Failed) << Kind;
  }
}

} // end anonymous namespace
