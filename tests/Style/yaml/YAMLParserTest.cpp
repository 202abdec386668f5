//===- YAMLParserTest.cpp - Documents, nodes, values and parser errors ----===//

#include "Style/yaml/YAMLParser.h"

#include "YAMLTestSupport.h"

#include "Foundation/raw_ostream.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>

using namespace ovra;
using namespace ovra::yaml;

namespace {

using yamltest::collect;
using yamltest::NamedCase;

/// Compact form of a node tree: ~ for null, scalars as their value,
/// {k: v, ...}, [a, ...], *alias, |block|. Tests use shallow inputs only.
std::string dump(Node *N) {
  // A null pointer and a Null node print differently, so an expected "~" also shows that the
  // parser built a node.
  if (!N)
    return "<null>";
  switch (N->getType()) {
  case Node::NK_Null:
    return "~";
  case Node::NK_Scalar: {
    // The value may live in Storage, so it is copied into a std::string before Storage goes out of
    // scope.
    SmallString<32> Storage;
    return static_cast<ScalarNode *>(N)->getValue(Storage).str();
  }
  case Node::NK_BlockScalar:
    return "|" + static_cast<BlockScalarNode *>(N)->getValue().str() + "|";
  case Node::NK_Alias:
    return "*" + static_cast<AliasNode *>(N)->getName().str();
  case Node::NK_Mapping: {
    std::string Out = "{";
    bool First = true;
    // An entry is dumped in full, key before value, before the iterator moves on, so the text
    // follows input order.
    for (KeyValueNode &KV : *static_cast<MappingNode *>(N)) {
      if (!First)
        Out += ", ";
      First = false;
      Out += dump(KV.getKey());
      Out += ": ";
      Out += dump(KV.getValue());
    }
    return Out + "}";
  }
  case Node::NK_Sequence: {
    std::string Out = "[";
    bool First = true;
    for (Node &Item : *static_cast<SequenceNode *>(N)) {
      if (!First)
        Out += ", ";
      First = false;
      Out += dump(&Item);
    }
    return Out + "]";
  }
  // No expected tree holds a "?", so a node of another kind shows up as a mismatch.
  default:
    return "?";
  }
}

/// Every document's root, dumped and joined by " | "; errors collected.
struct Parsed {
  std::string Docs;
  std::string Errors;
  // Stays clear when the stream reports no error; Trees requires that, while Errors requires
  // invalid_argument.
  std::error_code EC;
};

// Nothing that points into the Stream or Input is returned: the trees and diagnostics are turned
// into strings during the walk. Input has to live until the walk ends, which a temporary made from
// a literal at the call does.
Parsed parse(const std::string &Input) {
  Parsed P;
  SourceMgr SM;
  // Set before the Stream exists, so that an error raised at any point of its life goes to
  // P.Errors.
  SM.setDiagnosticHandler(collect, &P.Errors);
  Stream S(Input, SM, false, &P.EC);
  // Bounds the walk: 100 documents are dumped, and the 101st adds " <runaway>" and stops.
  // StrayTerminatorsEndTheStream looks for that marker, so a walk that no longer advances fails a
  // test instead of hanging it.
  int Guard = 0;
  for (document_iterator I = S.begin(), E = S.end(); I != E; ++I) {
    if (++Guard > 100) {
      P.Docs += " <runaway>";
      break;
    }
    // The separator depends on the text so far, not on a count: if the first root dumps as an
    // empty string, no " | " precedes the second.
    if (!P.Docs.empty())
      P.Docs += " | ";
    P.Docs += dump((*I).getRoot());
  }
  return P;
}

TEST(YAMLParserTest, Trees) {
  const NamedCase Cases[] = {
      {"empty stream", "", "~"},
      {"comments only", "# a\n  # b\n", "~"},
      {"block mapping", "a: 1\nb: two\n", "{a: 1, b: two}"},
      {"bare word in a block mapping", "a: 1\nb\nc: 3\n", "{a: 1, b: ~, c: 3}"},
      {"flow mapping entry without colon", "{a, b: 1, c}",
       "{a: ~, b: 1, c: ~}"},
      {"trailing comma in a flow sequence", "[a, b,]", "[a, b]"},
      {"nested flow", "{a: [1, {b: c}]}", "{a: [1, {b: c}]}"},
      {"sequence of mappings", "- a\n- b: c\n  d: e\n", "[a, {b: c, d: e}]"},
      {"indentless sequence", "a:\n- x\n- y\nb: z\n", "{a: [x, y], b: z}"},
      {"empty value", "a:\nb: 1\n", "{a: ~, b: 1}"},
      {"explicit key", "? a\n: b\n", "{a: b}"},
      {"empty key", "?\n: b\n", "{~: b}"},
      {"inline mapping in a flow sequence", "[a: b, c]", "[{a: b}, c]"},
      {"anchor is kept out of the value", "a: &x 1\nb: *x\n", "{a: 1, b: *x}"},
      {"block scalar", "a: |\n  x\n  y\n", "{a: |x\ny\n|}"},
      {"single-quote pair", "'it''s'", "it's"},
      {"plain keeps tabs, loses spaces", "[a \t ]", "[a \t]"},
      {"plain keeps inner breaks", "k: a\n  b\n", "{k: a\n  b}"},
      {"escape x", "\"\\x41\"", "A"},
      {"escape u", "\"\\u00e9\"", "\xC3\xA9"},
      {"escape U", "\"\\U0001F600\"", "\xF0\x9F\x98\x80"},
      {"escape with non-hex digits", "\"\\xZZq\"", "\xEF\xBF\xBDq"},
      {"escape with too few digits", "\"\\u12\"", "12"},
      {"escape above U+10FFFF", "\"a\\U00110000b\"", "ab"},
      {"named escapes", "\"\\a\\b\\t\\\t\\n\\v\\f\\r\\e\\ \\\"\\/\\\\\"",
       "\a\b\t\t\n\v\f\r\x1b \"/\\"},
      {"unicode names", "\"\\N\\_\\L\\P\"",
       "\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9"},
      {"double-quoted over two lines", "\"a\n  b\"", "a\n  b"},
      {"CR LF inside double quotes", "\"a\r\nb\"", "a\nb"},
      {"escaped line break joins", "\"a\\\n  b\"", "a  b"},
      {"two documents", "{a: 1}\n---\n[b]\n", "{a: 1} | [b]"},
      {"several document ends in a row", "- a\n...\n...\n...\n--- [b]\n",
       "[a] | [b]"},
      {"version directive", "%YAML 1.2\n---\na: 1\n", "{a: 1}"},
      // A node after the root (without a marker) starts another document.
      {"second root without a marker", "[a] [b]", "[a] | [b]"},
  };
  for (const NamedCase &C : Cases) {
    Parsed P = parse(C.Input);
    EXPECT_EQ(C.Expected, P.Docs) << C.Name;
    // This and the next check also cover the malformed escapes, which must parse without a
    // diagnostic.
    EXPECT_EQ("", P.Errors) << C.Name;
    EXPECT_FALSE(P.EC) << C.Name;
  }
}

TEST(YAMLParserTest, NamedEscapesExactBytes) {
  // The table above passes through a C string; check the NUL byte here.
  SourceMgr SM;
  std::string Input = "\"a\\0b\"";
  Stream S(Input, SM, false);
  // The cast is unchecked and relies on the quoted input giving a Scalar node. The node is used
  // after the temporary iterator is destroyed, so its storage cannot belong to that iterator.
  auto *N = static_cast<ScalarNode *>((*S.begin()).getRoot());
  SmallString<8> Storage;
  // The length 3 is needed: built from the literal alone, the string would stop at the NUL and be
  // just "a".
  EXPECT_EQ(std::string("a\0b", 3), N->getValue(Storage).str());
}

TEST(YAMLParserTest, Errors) {
  // Expected holds the whole diagnostic: line and column counted from 1, message, source line and
  // caret line, so column 7 means six spaces before the caret. The position can lie past the
  // culprit: in "&a &b c" the second anchor starts at column 4, but the report points to column 7.
  const NamedCase Cases[] = {
      {"directive without document start", "%YAML 1.2\na: 1\n",
       "YAML:2:3: error: Unexpected token\na: 1\n  ^\n"},
      {"two anchors", "&a &b c",
       "YAML:1:7: error: Already encountered an anchor for this node!\n&a &b "
       "c\n      ^\n"},
      {"two tags", "!a !b c",
       "YAML:1:7: error: Already encountered a tag for this node!\n!a !b "
       "c\n      ^\n"},
      {"unknown escape", "\"a\\qb\"",
       "YAML:1:6: error: Unrecognized escape code!\n\"a\\qb\"\n     ^\n"},
      {"unexpected token in key value", "{a [b]}",
       "YAML:1:7: error: Unexpected token in Key Value.\n{a [b]}\n      ^\n"},
      {"block mapping", "a: 1\n- b\n",
       "YAML:2:2: error: Unexpected token. Expected Key or Block End\n- b\n "
       "^\n"},
      {"flow mapping", "{a: 1 ]",
       "YAML:1:7: error: Unexpected token. Expected Key, Flow Entry, or Flow "
       "Mapping End.\n{a: 1 ]\n      ^\n"},
      {"block sequence", "- a\nb: c\n",
       "YAML:2:3: error: Unexpected token. Expected Block Entry or Block "
       "End.\nb: c\n  ^\n"},
      {"unclosed flow sequence", "[a, b",
       "YAML:1:5: error: Could not find closing ]!\n[a, b\n    ^\n"},
      {"missing comma", "[a [b]]",
       "YAML:1:7: error: Expected , between entries!\n[a [b]]\n      ^\n"},
  };
  for (const NamedCase &C : Cases) {
    Parsed P = parse(C.Input);
    // Comparing the whole text also fails a case that prints a second diagnostic.
    EXPECT_EQ(C.Expected, P.Errors) << C.Name;
    EXPECT_EQ(std::errc::invalid_argument, P.EC) << C.Name;
  }
}

TEST(YAMLParserTest, StrayTerminatorsEndTheStream) {
  // A "]", "}" or "," where a document would start consumes nothing; the
  // document walk must end with an error instead of looping.
  const char *Inputs[] = {
      "]", "}", ",", "{IndentWidth: 4}}", "{a: 1},", "a: 1\n...\n]", "[a]]"};
  for (const char *In : Inputs) {
    Parsed P = parse(In);
    EXPECT_EQ(std::string::npos, P.Docs.find("<runaway>")) << In;
    EXPECT_EQ(std::errc::invalid_argument, P.EC) << In;
    // Just the message is matched here, because the position differs from input to input; one
    // exact text is checked after the loop.
    EXPECT_NE(std::string::npos, P.Errors.find("error: Unexpected token"))
        << In;
  }
  // The mapping closes at column 16, so the stray "}" is reported at column 17, with 16 spaces
  // before the caret.
  Parsed P = parse("{IndentWidth: 4}}");
  EXPECT_EQ("YAML:1:17: error: Unexpected token\n{IndentWidth: 4}}\n"
            "                ^\n",
            P.Errors);
}

TEST(YAMLParserTest, OnlyFirstErrorPrinted) {
  Parsed P = parse("[a 'b' 'c'] ]");
  // A printed diagnostic has one caret and the input has none, so counting "^" counts the
  // diagnostics.
  EXPECT_EQ(1, std::count(P.Errors.begin(), P.Errors.end(), '^'));
}

TEST(YAMLParserTest, Tags) {
  SourceMgr SM;
  std::string Errors;
  SM.setDiagnosticHandler(collect, &Errors);
  // The directive maps !e! to tag:e.org:, so !e!x expands to tag:e.org:x in the first document.
  // The second has no directive of its own, so the handle is unknown there and just the suffix x
  // is left.
  std::string Input = "%TAG !e! tag:e.org:\n--- !e!x [a]\n--- !e!x [b]\n";
  Stream S(Input, SM, false);
  document_iterator I = S.begin();
  EXPECT_EQ("tag:e.org:x", (*I).getRoot()->getVerbatimTag());
  // Nothing but the first root's tag has been read, so the increment has to pass over the unread
  // [a] to reach the next "---".
  ++I;
  // A fatal check, because the next one dereferences I.
  ASSERT_TRUE(I != S.end());
  // The second document has a fresh tag map.
  EXPECT_EQ("x", (*I).getRoot()->getVerbatimTag());
  EXPECT_NE(std::string::npos, Errors.find("error: Unknown tag handle !e!\n"));

  // Without a tag, the kind of node decides: str for plain and block scalars, seq or map for
  // collections. "!!" expands to tag:yaml.org,2002:, while "!local" and the verbatim form come
  // back as written.
  struct Case {
    std::string Input;
    const char *Tag;
  } Cases[] = {
      {"a", "tag:yaml.org,2002:str"},
      {"! a", "tag:yaml.org,2002:str"},
      {"!!int 3", "tag:yaml.org,2002:int"},
      {"!local a", "!local"},
      {"!<tag:x,2002:y> a", "!<tag:x,2002:y>"},
      {"!e!x a", "x"}, // unknown handle: the rest alone
      {"[a]", "tag:yaml.org,2002:seq"},
      {"{a: b}", "tag:yaml.org,2002:map"},
      {"|\n x\n", "tag:yaml.org,2002:str"},
  };
  for (const Case &C : Cases) {
    SourceMgr SM2;
    std::string Ignored;
    // Catches the diagnostic for the unknown handle; the loop compares tags alone.
    SM2.setDiagnosticHandler(collect, &Ignored);
    Stream S2(C.Input, SM2, false);
    EXPECT_EQ(C.Tag, (*S2.begin()).getRoot()->getVerbatimTag()) << C.Input;
  }
}

TEST(YAMLParserTest, NodeRanges) {
  SourceMgr SM;
  std::string Input = "key: 'val'\n";
  Stream S(Input, SM, false);
  auto *Map = static_cast<MappingNode *>((*S.begin()).getRoot());
  KeyValueNode &KV = *Map->begin();
  SMRange R = KV.getValue()->getSourceRange();
  // Ranges point into the caller's buffer. The opening quote is byte 5 and the closing one byte 9,
  // so the range includes both quotes and its end, 10, is exclusive.
  EXPECT_EQ(Input.data() + 5, R.Start.getPointer());
  EXPECT_EQ(Input.data() + 10, R.End.getPointer());
}

TEST(YAMLParserTest, AnchorsAndAliasesKeepNames) {
  SourceMgr SM;
  std::string Input = "- &first a\n- *first\n";
  Stream S(Input, SM, false);
  auto *Seq = static_cast<SequenceNode *>((*S.begin()).getRoot());
  auto It = Seq->begin();
  EXPECT_EQ("first", It->getAnchor());
  ++It;
  // Fatal on a mismatch, because the static_cast below is valid for an Alias node alone.
  ASSERT_EQ(Node::NK_Alias, It->getType());
  EXPECT_EQ("first", static_cast<AliasNode *>(&*It)->getName());
}

TEST(YAMLParserTest, BeginTwiceIsFatal) {
  // The block runs in a child process whose stderr is matched against the text, so the abort does
  // not end the test program.
  EXPECT_DEATH({
    SourceMgr SM;
    Stream S("a", SM, false);
    S.begin();
    S.begin();
  },
               "Can only iterate over the stream once");
}

// Runs F on a thread with a small stack, so unbounded recursion over input
// depth shows up as a crash.
void runWithSmallStack(void (*F)(void *), void *Arg) {
  // A thread's start routine gets a single pointer, so the function and its argument travel
  // together.
  struct Call {
    void (*F)(void *);
    void *Arg;
  } C{F, Arg};
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  // 128 KB over the 5000 levels used below is about 26 bytes a level, too little for a walk that
  // recurses once per level.
  pthread_attr_setstacksize(&Attr, 128 * 1024);
  pthread_t T;
  // On failure this returns at once, so pthread_join does not run on an unset T.
  ASSERT_EQ(0, pthread_create(&T, &Attr,
                              [](void *P) -> void * {
                                auto *Cl = static_cast<Call *>(P);
                                Cl->F(Cl->Arg);
                                return nullptr;
                              },
                              &C));
  // The thread reads C from this stack frame, so the function must not return before the thread
  // has ended.
  pthread_join(T, nullptr);
  pthread_attr_destroy(&Attr);
}

// Wraps "x" in Depth pairs: nested(2, "{a: ", "}") gives "{a: {a: x}}", and with an empty Close
// nested(2, "- ", "") gives "- - x".
std::string nested(int Depth, const char *Open, const char *Close) {
  std::string S;
  for (int I = 0; I < Depth; ++I)
    S += Open;
  S += "x";
  for (int I = 0; I < Depth; ++I)
    S += Close;
  return S;
}

TEST(YAMLParserTest, DeepNestingIsSkippedWithoutRecursion) {
  static std::string Inputs[] = {nested(5000, "[", "]"),
                                 nested(5000, "{a: ", "}"),
                                 nested(5000, "- ", "")};
  for (std::string &In : Inputs) {
    // The lambda captures nothing, which lets it convert to a plain function pointer; the text
    // reaches it through P.
    runWithSmallStack(
        [](void *P) {
          auto &Text = *static_cast<std::string *>(P);
          SourceMgr SM;
          std::error_code EC;
          Stream S(Text, SM, false, &EC);
          // Advancing skips the whole unread tree.
          for (document_iterator I = S.begin(), E = S.end(); I != E; ++I)
            (*I).getRoot();
          // A clear code shows that depth alone is not treated as an error.
          EXPECT_FALSE(EC);
        },
        &In);
  }
}

} // end anonymous namespace
