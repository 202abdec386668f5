//===- StringRefTest.cpp - Searching, splitting, comparing and parsing ----===//

#include "Foundation/StringRef.h"

#include "Foundation/Hashing.h"
#include "Foundation/SmallVector.h"

#include "gtest/gtest.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace ovra;

namespace {

const size_t npos = StringRef::npos;

// Takes the SmallVectorImpl base, so vectors of any inline capacity can be passed. The copies are
// owned strings, which compare directly with a Want vector.
std::vector<std::string> strs(const SmallVectorImpl<StringRef> &Parts) {
  std::vector<std::string> Out;
  for (StringRef P : Parts)
    Out.push_back(P.str());
  return Out;
}

TEST(StringRefBasics, ViewsClampAndNeverReadOutside) {
  StringRef S("hello");
  EXPECT_EQ("llo", S.substr(2));
  // A start beyond the end is clamped to the end and gives an empty view; a length beyond the end
  // is cut in the same way.
  EXPECT_EQ("", S.substr(9));
  EXPECT_EQ("lo", S.substr(3, 100));
  EXPECT_EQ("ell", S.slice(1, 4));
  // An end before the start gives an empty view rather than a wrapped, huge length.
  EXPECT_EQ("", S.slice(4, 1));
  EXPECT_EQ("lo", S.slice(3, npos));
  EXPECT_EQ("", S.drop_front(10));
  EXPECT_EQ("", S.drop_back(10));
  EXPECT_EQ("hel", S.drop_back(2));
  EXPECT_EQ("hello", S.take_front(10));
  EXPECT_EQ("llo", S.take_back(3));
  // Index 5 equals the size and yields NUL. front() and back() do the same on a view without any
  // data, where nothing could be read.
  EXPECT_EQ('\0', S[5]);
  EXPECT_EQ('\0', StringRef().front());
  EXPECT_EQ('\0', StringRef().back());

  // A null pointer and a default view are both empty and equal to "".
  EXPECT_TRUE(StringRef((const char *)nullptr).empty());
  EXPECT_EQ(StringRef(), StringRef(""));
  EXPECT_TRUE(StringRef().startswith(""));
  EXPECT_TRUE(StringRef().endswith(""));
  EXPECT_EQ("", StringRef().str());

  EXPECT_EQ("a b", StringRef("  a b\t\n").trim());
  EXPECT_EQ("a b\t\n", StringRef("  a b\t\n").ltrim());
  EXPECT_EQ("xxa", StringRef("xxaxx").rtrim('x'));
  EXPECT_EQ("", StringRef("xxxx").trim('x'));
  EXPECT_EQ("", StringRef("").trim());

  StringRef P("prefix.rest");
  // The consume functions shorten the view only when the text matches: P goes from "prefix.rest"
  // to "rest", stays so after the failed "xx", and then becomes "re".
  EXPECT_TRUE(P.consume_front("prefix."));
  EXPECT_EQ("rest", P);
  EXPECT_FALSE(P.consume_back("xx"));
  EXPECT_TRUE(P.consume_back("st"));
  EXPECT_EQ("re", P);
}

TEST(StringRefCompare, OrderingAndCaseFolding) {
  struct Case {
    // Both expected results are exactly -1, 0 or 1, not just a sign, which is what allows the
    // negated check with swapped operands below.
    const char *L, *R;
    int Cmp, CmpLower;
  } Cases[] = {
      {"", "", 0, 0},
      {"a", "", 1, 1},
      {"ab", "abc", -1, -1}, // a proper prefix is less
      {"abc", "ab", 1, 1},
      {"ABC", "abc", -1, 0},
      {"abD", "abc", -1, 1},
      {"[", "a", -1, -1},       // '[' (0x5B) sorts after 'A' but before 'a'
      {"_", "A", 1, -1},        // folding A to a puts '_' (0x5F) below it
      {"\xC4", "\xE4", -1, -1}, // bytes >= 0x80 are not folded
      {"\xFF", "a", 1, 1},      // compared as unsigned bytes
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(C.Cmp, StringRef(C.L).compare(C.R)) << C.L << " vs " << C.R;
    EXPECT_EQ(C.CmpLower, StringRef(C.L).compare_lower(C.R))
        << C.L << " vs " << C.R;
    // Swapping the operands has to flip the sign, or sorting with this comparison would give
    // inconsistent orders.
    EXPECT_EQ(-C.CmpLower, StringRef(C.R).compare_lower(C.L));
  }
  EXPECT_TRUE(StringRef("abc") < StringRef("abd"));
  EXPECT_TRUE(StringRef("\xFF") > StringRef("a"));
  EXPECT_TRUE(StringRef("Hello").equals_lower("hELLO"));
  EXPECT_FALSE(StringRef("Hello").equals_lower("hELL"));

  EXPECT_TRUE(StringRef("FooBar").startswith_lower("fOO"));
  EXPECT_TRUE(StringRef("FooBar").startswith_lower(""));
  // A text shorter than the prefix has to be rejected before any bytes are compared.
  EXPECT_FALSE(StringRef("Fo").startswith_lower("foo"));
  EXPECT_TRUE(StringRef("FooBar").endswith_lower("BAR"));
  EXPECT_FALSE(StringRef("ar").endswith_lower("bar"));
  // 0xC4 and 0xE4 are an upper and lower case pair in Latin-1, but folding covers ASCII letters
  // only.
  EXPECT_FALSE(StringRef("\xC4x").startswith_lower("\xE4"));

  EXPECT_EQ("hello world 123 \xC4", StringRef("HeLLo WORLD 123 \xC4").lower());
  EXPECT_EQ("HELLO WORLD 123 \xE4", StringRef("hello World 123 \xE4").upper());
}

// The substring search takes one of three paths by needle and haystack size;
// every case is checked against a plain reference search.
size_t naiveFind(const std::string &H, const std::string &N, size_t From) {
  if (From > H.size())
    return npos;
  // An empty needle is found at From itself, including at the very end: "hello" from 5 gives 5,
  // and only 6 gives npos.
  size_t R = H.find(N, From);
  return R == std::string::npos ? npos : R;
}

TEST(StringRefFind, EveryPathAgreesWithAReferenceSearch) {
  std::string Long16 = "abcdefghijklmnopqrstuvwxyz";
  // One needle on each side of the 255-byte limit of the skip-table path, so both paths search the
  // same haystack.
  std::string Needle255(255, 'q'), Needle256(256, 'q');
  // The run of 40 is too short for either long needle, so the first match starts behind the "x" at
  // index 41. A search from 42 then has to match at 42.
  std::string Hay300 = std::string(40, 'q') + "x" + std::string(300, 'q');
  // Rows store only the inputs; the expected position is worked out by naiveFind, so a new row
  // needs no hand-counted index.
  struct Case {
    std::string Hay, Needle;
    size_t From;
  } Cases[] = {
      {"hello", "", 0},
      {"hello", "", 5},
      {"hello", "", 6},
      {"hello", "l", 0},
      {"hello", "l", 3},
      {"hello", "z", 0},
      {"hello", "lo", 0},
      {"hello", "hello", 0},
      {"hello", "hellox", 0},
      {"hello", "lo", 4},
      {"", "a", 0},
      {"", "", 0},
      // Skip-table path: haystack of 16 or more, needle of 2..255.
      {Long16, "xyz", 0}, // only in the last window
      {Long16, "yz", 0},
      {Long16, "abc", 1},
      {Long16, "mno", 0},
      {Long16, "zz", 0},
      {Long16, "abcdefghijklmnopqrstuvwxyz", 0},
      {"aaaaaaaaaaaaaaaaaaab", "ab", 0},
      {"abababababababababababac", "abac", 0},
      {std::string(20, 'a') + "ba", "ba", 3},
      // Needle lengths on both sides of 255 bytes.
      {Hay300, Needle255, 0},
      {Hay300, Needle256, 0},
      {Hay300, Needle255, 42},
      {Hay300, Needle256, 30},
  };
  for (const Case &C : Cases) {
    // The view points into C.Hay, which belongs to the table and outlives the search.
    StringRef H(C.Hay);
    EXPECT_EQ(naiveFind(C.Hay, C.Needle, C.From), H.find(C.Needle, C.From))
        << "'" << C.Hay.substr(0, 30) << "' find '" << C.Needle.substr(0, 30)
        << "' from " << C.From;
  }
  // Bytes >= 0x80 index the skip table correctly.
  std::string High = std::string(20, '\x80') + "\xFF\xFE";
  // With signed characters these bytes would be negative indices, so the search has to convert
  // them to unsigned first.
  EXPECT_EQ(20u, StringRef(High).find("\xFF\xFE"));
}

TEST(StringRefFind, CharacterAndReverseSearches) {
  StringRef S("hello world");
  EXPECT_EQ(2u, S.find('l'));
  // The start index is included in a forward search: the 'l' at 2 and 3 lie before 4, so the one
  // at 9 is found.
  EXPECT_EQ(9u, S.find('l', 4));
  EXPECT_EQ(npos, S.find('l', 11));
  EXPECT_EQ(npos, S.find('l', 100));
  EXPECT_EQ(9u, S.rfind('l'));
  EXPECT_EQ(3u, S.rfind('l', 9)); // below min(From, size)
  // Reverse searches exclude their bound, so with a bound of 0 there is nothing left to look at,
  // not even the 'h' at index 0.
  EXPECT_EQ(npos, S.rfind('h', 0));
  EXPECT_EQ(7u, S.rfind("or"));
  // An empty needle matches at the end when searching backwards, so the result is the size, 11.
  EXPECT_EQ(11u, S.rfind(""));
  EXPECT_EQ(npos, S.rfind("hello world!"));
  EXPECT_EQ(6u, S.find_lower("WOR"));
  // The start lies one past the size, where even an empty needle no longer matches.
  EXPECT_EQ(npos, S.find_lower("", 12));
  EXPECT_EQ(9u, S.rfind_lower('L'));
  EXPECT_EQ(0u, S.rfind_lower("HELLO"));
  EXPECT_EQ(9u, S.rfind_lower("LD")) << "the last match";
  EXPECT_EQ(3u, S.rfind_lower("Lo"));
  EXPECT_EQ(npos, S.rfind_lower("WORLDS"));
  EXPECT_EQ(npos, S.rfind_lower("HELLO WORLD!")) << "longer than the text";
  EXPECT_EQ(11u, S.rfind_lower(""));
  EXPECT_TRUE(S.contains("o w"));
  EXPECT_FALSE(S.contains('z'));
  EXPECT_EQ(3u, S.count('l'));
  EXPECT_EQ(2u, StringRef("aaaa").count("aa")); // non-overlapping
  // An empty needle would match at every position without advancing, so it is counted as zero
  // occurrences.
  EXPECT_EQ(0u, S.count(""));
}

TEST(StringRefFind, CharacterSetSearches) {
  StringRef S("ab,cd;ef");
  // The searches run while the table is being built, because the overloads take different
  // arguments; Op then names the call in a failure message.
  struct Case {
    const char *Op;
    // For the "last" searches the bound is exclusive: in "ab,cd;ef" the ';' sits at 5, so a bound
    // of 5 skips it and finds the ',' at 2.
    size_t Got, Want;
  } Cases[] = {
      {"first_of", S.find_first_of(",;"), 2},
      {"first_of from", S.find_first_of(",;", 3), 5},
      {"first_of none", S.find_first_of("xyz"), npos},
      {"first_of empty set", S.find_first_of(""), npos},
      {"first_of past end", S.find_first_of(",", 50), npos},
      {"first_not_of char", S.find_first_not_of('a'), 1},
      {"first_not_of char all", StringRef("aaa").find_first_not_of('a'), npos},
      {"first_not_of set", S.find_first_not_of("abc"), 2},
      {"first_not_of set from", S.find_first_not_of("cd", 3), 5},
      {"first_not_of empty set", S.find_first_not_of(""), 0},
      {"last_of", S.find_last_of(",;"), 5},
      {"last_of bounded", S.find_last_of(",;", 5), 2},
      {"last_of huge bound", S.find_last_of("a", npos), 0},
      {"last_of none", S.find_last_of("x"), npos},
      {"last_of zero bound", S.find_last_of("a", 0), npos},
      {"last_not_of char", StringRef("abbb").find_last_not_of('b'), 0},
      {"last_not_of char all", StringRef("bbb").find_last_not_of('b'), npos},
      {"last_not_of char bounded", S.find_last_not_of('f', 7), 6},
      {"last_not_of set", S.find_last_not_of("ef;"), 4},
      {"last_not_of set bounded", S.find_last_not_of("cd", 5), 2},
      {"last_not_of empty view", StringRef().find_last_not_of("x"), npos},
      // Bytes >= 0x80 are ordinary set members.
      {"high byte set", StringRef("a\xE9z").find_first_of("\xE9"), 1},
      {"high byte not", StringRef("\xE9\xE9z").find_first_not_of("\xE9"), 2},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Want, C.Got) << C.Op;
}

// A short set is tested in place for the first bytes and through a table
// after them; the answer must not depend on where the switch falls, on the
// set's size (repeats and a NUL among its characters), or on the starting
// point.
TEST(StringRefFind, NotOfSearchesAcrossEveryRunLength) {
  // The sets range from one to nine characters and include repeats and bytes from 0x80 up. The one
  // with a NUL needs an explicit length to keep it.
  const std::string Sets[] = {" ",
                              " \t",
                              " \t\n\v\f\r",
                              " \t\n\v\f\r\x80",
                              " \t\n\v\f\r\x80\xff@",
                              "@",
                              std::string(" \0", 2),
                              "  \t\t  \t\t\t"};
  for (const std::string &Set : Sets) {
    for (size_t Run = 0; Run <= 40; ++Run) {
      std::string Blanks;
      // Cycles through the set, so once the run is as long as the set, each of its characters has
      // been used.
      for (size_t I = 0; I < Run; ++I)
        Blanks += Set[I % Set.size()];
      // "x" ends the run at both ends; without it the answer is npos.
      for (bool Stop : {false, true}) {
        // With Stop set, the text is "x", then Run blanks, then "x", so its size is Run + 2 and
        // the closing "x" sits at index Run + 1.
        std::string Text = Stop ? "x" + Blanks + "x" : Blanks;
        StringRef S(Text);
        // The expected result when the search starts at 1, behind the leading "x". For a run of 3
        // the text has 5 characters and the answer is 4.
        size_t First = Stop ? 1 + Run : npos;
        size_t Last = Stop ? 0 : npos;
        // From the start, the leading "x" is found at once. The next check starts at 1 and so has
        // to cross the entire run.
        EXPECT_EQ(Stop ? 0u : npos, S.find_first_not_of(Set)) << Run;
        EXPECT_EQ(First, S.find_first_not_of(Set, Stop ? 1 : 0)) << Run;
        EXPECT_EQ(Stop ? Text.size() - 1 : npos, S.find_last_not_of(Set))
            << Run;
        // The bound is exclusive, so Text.size() - 1 hides the closing "x" and forces the search
        // back through the run to index 0.
        EXPECT_EQ(Last, S.find_last_not_of(Set, Stop ? Text.size() - 1 : npos))
            << Run;
        // A start past the end.
        EXPECT_EQ(npos, S.find_first_not_of(Set, Text.size() + 3)) << Run;
        // A bound past the end is clamped to the size, so the answer is the same as without a
        // bound.
        EXPECT_EQ(Stop ? Text.size() - 1 : npos,
                  S.find_last_not_of(Set, Text.size() + 3))
            << Run;
      }
    }
  }
}

TEST(StringRefSplit, PartsLimitsAndEmptyParts) {
  struct Case {
    const char *Text;
    const char *Sep;
    // Max limits how many times the text is cut, and -1 means no limit. The rest stays in one
    // piece: "a,,b" cut once gives "a" and ",b".
    int Max;
    // Without KeepEmpty an empty part is dropped, but its separator still uses up one cut: ",a,b"
    // with a limit of 1 gives just "a,b".
    bool KeepEmpty;
    std::vector<std::string> Want;
  } Cases[] = {
      {"a,,b", ",", -1, true, {"a", "", "b"}},
      {"a,,b", ",", -1, false, {"a", "b"}},
      {"a,,b", ",", 1, true, {"a", ",b"}},
      {"a,,b", ",", 1, false, {"a", ",b"}},
      {"a,,b", ",", 0, true, {"a,,b"}},
      {"", ",", -1, true, {""}},
      {"", ",", -1, false, {}},
      {",", ",", -1, true, {"", ""}},
      {",", ",", -1, false, {}},
      {",a,b,", ",", -1, false, {"a", "b"}},
      // Every separator found counts against the limit, kept or not.
      {",a,b", ",", 1, false, {"a,b"}},
      {"a::b::::c", "::", -1, true, {"a", "b", "", "c"}},
      {"a::b::::c", "::", 2, false, {"a", "b", "::c"}},
      // An empty separator matches nowhere (it would never advance).
      {"abc", "", 2, true, {"abc"}},
      {"abc", "", -1, false, {"abc"}},
  };
  for (const Case &C : Cases) {
    SmallVector<StringRef, 4> Parts;
    StringRef(C.Text).split(Parts, C.Sep, C.Max, C.KeepEmpty);
    EXPECT_EQ(C.Want, strs(Parts))
        << "'" << C.Text << "' at '" << C.Sep << "' max " << C.Max << " keep "
        << C.KeepEmpty;
    // A separator of one character has to give the same parts through the char overload, so such
    // rows are run a second time.
    if (StringRef(C.Sep).size() == 1) {
      SmallVector<StringRef, 4> CharParts;
      StringRef(C.Text).split(CharParts, C.Sep[0], C.Max, C.KeepEmpty);
      EXPECT_EQ(C.Want, strs(CharParts)) << "char form of '" << C.Text << "'";
    }
  }

  // Parts are appended after what the vector already holds.
  SmallVector<StringRef, 4> Parts;
  Parts.push_back("old");
  StringRef("x y").split(Parts, ' ');
  // The extra parentheses keep the commas of the initialiser list from being read as separators
  // between macro arguments.
  EXPECT_EQ((std::vector<std::string>{"old", "x", "y"}), strs(Parts));

  // split cuts at the first '=' and rsplit at the last, so the other '=' stays inside one of the
  // halves.
  EXPECT_EQ(std::make_pair(StringRef("key"), StringRef("v=1")),
            StringRef("key=v=1").split('='));
  EXPECT_EQ(std::make_pair(StringRef("key=v"), StringRef("1")),
            StringRef("key=v=1").rsplit('='));
  // Without a separator the whole text becomes the first half and the second is empty.
  EXPECT_EQ(std::make_pair(StringRef("none"), StringRef("")),
            StringRef("none").split("::"));
}

TEST(StringRefEditDistance, DistancesBoundsAndLongTexts) {
  struct Case {
    const char *From, *To;
    // When false, only insertions and deletions are allowed, so each replaced character costs 2:
    // the two replacements and one insertion for "sitting" add up to 5.
    bool Replace;
    // A Max of 0 means no bound, not a bound of zero: "kitten" to "sitting" still gives the full
    // distance of 3. With a bound of 2 the search gives up and returns 3, which is bound + 1.
    unsigned Max, Want;
  } Cases[] = {
      {"", "", true, 0, 0},
      {"", "abcd", true, 0, 4},
      {"abcd", "", true, 0, 4},
      {"kitten", "sitting", true, 0, 3},
      {"kitten", "sitting", false, 0, 5}, // replacement = delete + insert
      {"flaw", "lawn", true, 0, 2},
      {"abc", "abc", false, 0, 0},
      {"help", "hlep", true, 0, 2},
      // A row whose best entry exceeds the bound stops with bound + 1.
      {"aaaaaaaa", "bbbbbbbb", true, 2, 3},
      {"kitten", "sitting", true, 3, 3}, // reaching the bound is not exceeding
      {"kitten", "sitting", true, 2, 3},
      {"", "abcd", true, 1, 4}, // no row is ever computed for an empty source
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Want, StringRef(C.From).edit_distance(C.To, C.Replace, C.Max))
        << C.From << " -> " << C.To;

  // Targets of 63 and 64 bytes sit on both sides of the inline row.
  for (size_t N : {62u, 63u, 64u, 200u}) {
    // B ends up as A with one byte changed in the middle and two appended, so the distance is 1 +
    // 2 = 3 whatever N is.
    std::string A(N, 'a'), B(N, 'a');
    B[N / 2] = 'b';
    B += "cc";
    EXPECT_EQ(3u, StringRef(A).edit_distance(B)) << N;
    // From an empty source each of the N + 2 target bytes is an insertion.
    EXPECT_EQ(N + 2, StringRef("").edit_distance(B)) << N;
  }
}

// Integer parsing: one table per form.
TEST(StringRefParse, UnsignedWholeStringForms) {
  struct Case {
    const char *Text;
    // Radix 0 asks for the radix to be sensed from the prefix; any other value is used as given.
    unsigned Radix;
    // The parsing functions return true on failure, so this is the expected return value itself.
    bool Fails;
    // The limits are tested from both sides. In base 36, "3w5e11264sgsf" is 2^64 - 1, and raising
    // its last digit to 'g' must be reported as overflow.
    unsigned long long Want;
  } Cases[] = {
      {"0x1F", 0, false, 31},
      {"0X1f", 0, false, 31},
      {"010", 0, false, 8},
      {"0", 0, false, 0},
      {"0o17", 0, false, 15},
      {"0O17", 0, true, 0}, // capital O is no prefix
      {"0b101", 0, false, 5},
      {"0B11", 0, false, 3},
      {"0x", 0, true, 0},
      {"09", 0, true, 0}, // octal by its leading zero
      {"", 0, true, 0},
      {"", 10, true, 0},
      {"12ab", 0, true, 0},
      {"12ab", 16, false, 0x12ab},
      {"-1", 10, true, 0},
      {" 1", 10, true, 0},
      {"18446744073709551615", 0, false, 18446744073709551615ULL},
      {"18446744073709551616", 0, true, 0},
      {"99999999999999999999", 10, true, 0},
      {"0xFFFFFFFFFFFFFFFF", 0, false, 0xFFFFFFFFFFFFFFFFULL},
      {"0x10000000000000000", 0, true, 0},
      {"zz", 36, false, 35 * 36 + 35},
      {"ZZ", 36, false, 35 * 36 + 35},
      {"3w5e11264sgsf", 36, false, 18446744073709551615ULL},
      {"3w5e11264sgsg", 36, true, 0},
      {"1111", 2, false, 15},
      {"12", 2, true, 0},
      {"0x1F", 16, true, 0}, // an explicit radix takes no prefix
      {"1F", 16, false, 31},
      {"777", 8, false, 511},
  };
  for (const Case &C : Cases) {
    // Starts at a value that no row expects, so a parse that reports success without storing a
    // result is noticed, even where the result is 0.
    unsigned long long V = 12345;
    bool Failed = getAsUnsignedInteger(C.Text, C.Radix, V);
    EXPECT_EQ(C.Fails, Failed) << "'" << C.Text << "' radix " << C.Radix;
    // V is compared only if success was both expected and reported; its content after a failure is
    // left open here.
    if (!C.Fails && !Failed) {
      EXPECT_EQ(C.Want, V) << "'" << C.Text << "' radix " << C.Radix;
    }
    // uint64_t may be unsigned long, a type distinct from unsigned long long even at the same
    // width, so this call checks that it is accepted too.
    uint64_t V64 = 0;
    EXPECT_EQ(C.Fails, getAsUnsignedInteger(C.Text, C.Radix, V64));
  }
}

TEST(StringRefParse, SignedWholeStringForms) {
  struct Case {
    const char *Text;
    unsigned Radix;
    bool Fails;
    // The range is not symmetric: a magnitude of 2^63 is valid with a minus sign and gives
    // LLONG_MIN, but is too large without one.
    long long Want;
  } Cases[] = {
      {"-9223372036854775808", 0, false, LLONG_MIN},
      {"9223372036854775807", 0, false, LLONG_MAX},
      {"9223372036854775808", 0, true, 0},
      {"-9223372036854775809", 0, true, 0},
      {"-0", 0, false, 0},
      {"-", 0, true, 0},
      {"", 0, true, 0},
      {"--1", 0, true, 0},
      {"-0x10", 0, false, -16}, // radix sensed after the minus
      {"-010", 0, false, -8},
      {"+5", 0, true, 0},
      {"-12ab", 10, true, 0},
      {"42", 0, false, 42},
      {"-0x8000000000000000", 0, false, LLONG_MIN},
  };
  for (const Case &C : Cases) {
    long long V = 12345;
    bool Failed = getAsSignedInteger(C.Text, C.Radix, V);
    // A sign alone, a doubled minus and a leading plus all have to fail, as does text left over
    // after the digits.
    EXPECT_EQ(C.Fails, Failed) << "'" << C.Text << "'";
    if (!C.Fails && !Failed) {
      EXPECT_EQ(C.Want, V) << "'" << C.Text << "'";
    }
    int64_t V64 = 0;
    EXPECT_EQ(C.Fails, getAsSignedInteger(C.Text, C.Radix, V64));
  }
}

TEST(StringRefParse, ConsumeFormsAdvanceOnlyOnSuccess) {
  struct Case {
    const char *Text;
    bool Fails;
    long long Want;
    // The text that must remain in the view. For failing rows it equals Text, even where a minus
    // sign or a prefix had been recognised before the failure.
    const char *Rest;
  } Cases[] = {
      {"123abc", false, 123, "abc"},
      {"-5,6", false, -5, ",6"},
      {"0x1Fg", false, 31, "g"},
      {"-", true, 0, "-"},
      {"-x", true, 0, "-x"},
      {"abc", true, 0, "abc"},
      {"0x", true, 0, "0x"},
      {"9223372036854775808 tail", true, 0, "9223372036854775808 tail"},
      {"-9223372036854775809", true, 0, "-9223372036854775809"},
      {"-9223372036854775808!", false, LLONG_MIN, "!"},
  };
  for (const Case &C : Cases) {
    StringRef S(C.Text);
    long long V = 0;
    EXPECT_EQ(C.Fails, consumeSignedInteger(S, 0, V)) << C.Text;
    // Checked for failing rows as well: "0x" has to keep its prefix although no digit follows it.
    EXPECT_EQ(StringRef(C.Rest), S) << C.Text;
    if (!C.Fails) {
      EXPECT_EQ(C.Want, V) << C.Text;
    }
  }

  StringRef U("0b1012");
  unsigned long long UV = 0;
  // Parsing stops at the first character that is not a digit of the sensed radix: '2' is not
  // binary, so "101" gives 5 and "2" is left over.
  EXPECT_FALSE(consumeUnsignedInteger(U, 0, UV));
  EXPECT_EQ(5u, UV);
  EXPECT_EQ("2", U);

  // GetAutoSenseRadix drops exactly the prefix it recognised.
  struct Sense {
    // A leading zero means octal only if a digit follows: "07" loses its zero and gives 8, while
    // "0" and "0z" stay decimal and keep their text.
    const char *Text;
    unsigned Radix;
    const char *Rest;
  } Senses[] = {{"0x1", 16, "1"}, {"0b1", 2, "1"}, {"0o7", 8, "7"},
                {"07", 8, "7"},   {"0", 10, "0"},  {"0z", 10, "0z"},
                {"", 10, ""},     {"9", 10, "9"},  {"0O7", 10, "0O7"}};
  for (const Sense &C : Senses) {
    StringRef S(C.Text);
    // The function shortens the view it is given, so S is a fresh view for each row and is checked
    // again after the call.
    EXPECT_EQ(C.Radix, GetAutoSenseRadix(S)) << C.Text;
    EXPECT_EQ(StringRef(C.Rest), S) << C.Text;
  }
}

TEST(StringRefParse, TypedFormsRejectValuesThatDoNotFit) {
  int I = 0;
  EXPECT_FALSE(StringRef("-2147483648").getAsInteger(10, I));
  EXPECT_EQ(INT_MIN, I);
  // One above INT_MAX. The digits parse well as a wider number, so the failure comes from the
  // check against the target type.
  EXPECT_TRUE(StringRef("2147483648").getAsInteger(10, I));
  unsigned char UC = 0;
  EXPECT_FALSE(StringRef("0xff").getAsInteger(0, UC));
  EXPECT_EQ(255, UC);
  // 256 is one more than an unsigned char can hold; storing it unchecked would wrap to 0.
  EXPECT_TRUE(StringRef("256").getAsInteger(0, UC));
  unsigned U = 0;
  // An unsigned target rejects a minus sign instead of wrapping to 4294967295.
  EXPECT_TRUE(StringRef("-1").getAsInteger(10, U));
  EXPECT_TRUE(StringRef("4294967296").getAsInteger(10, U));

  StringRef S("300 rest");
  unsigned char Small = 0;
  // 300 does not fit in an unsigned char, so nothing may be consumed; the unchanged view then lets
  // the same digits be read again into a wider type.
  EXPECT_TRUE(S.consumeInteger(10, Small));
  EXPECT_EQ("300 rest", S); // unchanged on failure
  unsigned short Wide = 0;
  EXPECT_FALSE(S.consumeInteger(10, Wide));
  EXPECT_EQ(300, Wide);
  EXPECT_EQ(" rest", S);
}

TEST(StringRefHash, SameBytesSameHash) {
  // Two strings with separate storage, so equal hashes show that the bytes are hashed and not the
  // address.
  std::string A = "some text", B = "some text";
  EXPECT_EQ(hash_value(StringRef(A)), hash_value(StringRef(B)));
  EXPECT_NE(hash_value(StringRef("some text")),
            hash_value(StringRef("some texT")));
  // A std::string and a view of the same bytes have to hash alike, or a hash computed from one
  // could not be used to look up the other.
  EXPECT_EQ(hash_value(StringRef(A)), hash_value(A));
}

} // namespace
