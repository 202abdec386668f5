// Tests of ovra::Regex, the owning wrapper over the regex engine.

#include "Foundation/Regex.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace ovra;

namespace {

// Renders a group list as one string, so a test can compare all groups at once. A null data
// pointer prints as null, which keeps a group that took no part apart from one that matched empty
// text and prints as [].
std::string joinGroups(const SmallVectorImpl<StringRef> &Groups) {
  std::string Out;
  for (StringRef G : Groups) {
    Out += "[";
    Out += G.data() ? std::string(G.data(), G.size()) : std::string("null");
    Out += "]";
  }
  return Out;
}

} // namespace

TEST(RegexWrapper, FlagsSelectSyntaxCaseAndLines) {
  struct Case {
    const char *Pattern;
    unsigned Flags;
    const char *Text;
    bool Matches;
  };
  // In basic syntax a bare + is an ordinary character and interval braces need backslashes.
  // NewlineSensitive lets ^ and $ match around the middle b, and also stops the dot from matching
  // a newline.
  const Case Cases[] = {
      {"a+b", Regex::NoFlags, "xaab", true},
      {"a+b", Regex::BasicSyntax, "xaab", false},
      {"a+b", Regex::BasicSyntax, "a+b", true},
      {"a\\{2\\}", Regex::BasicSyntax, "aa", true},
      {"^ABC$", Regex::CaseInsensitive, "abc", true},
      {"^ABC$", Regex::NoFlags, "abc", false},
      {"^b$", Regex::NewlineSensitive, "a\nb\nc", true},
      {"^b$", Regex::NoFlags, "a\nb\nc", false},
      {"a.b", Regex::NewlineSensitive, "a\nb", false},
      {"^B", Regex::CaseInsensitive | Regex::NewlineSensitive, "a\nb", true},
  };
  for (const Case &C : Cases) {
    Regex R(C.Pattern, C.Flags);
    std::string Err;
    // Stops at a pattern that fails to compile. Otherwise its false match result would pass for
    // the rows that expect no match.
    ASSERT_TRUE(R.isValid(Err)) << C.Pattern << ": " << Err;
    EXPECT_EQ(R.match(C.Text), C.Matches) << C.Pattern << " / " << C.Text;
  }
}

TEST(RegexWrapper, GroupsAreViewsIntoTheText) {
  Regex R("([a-z]+)(-([0-9]+))?(x)?");
  SmallVector<StringRef, 4> Groups;
  std::string Text = "  abc-42!";
  ASSERT_TRUE(R.match(Text, &Groups));
  // Entry 0 is the whole match, and the rest are numbered by opening parenthesis. After 42 comes
  // "!", so (x)? takes no part and its view is null.
  EXPECT_EQ(joinGroups(Groups), "[abc-42][abc][-42][42][null]");
  // The match starts after two spaces, hence offset 2. Text must outlive Groups, which only points
  // into it.
  EXPECT_EQ(Groups[1].data(), Text.data() + 2);

  // The vector is cleared first; a non-match leaves it alone.
  Groups.clear();
  Groups.push_back("stale");
  EXPECT_FALSE(R.match("123", &Groups));
  EXPECT_EQ(joinGroups(Groups), "[stale]");

  // More groups than the inline room of the match array.
  Regex Many("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
  ASSERT_TRUE(Many.match("abcdefghij", &Groups));
  // Ten groups plus the whole match make 11. The assert guards the read of Groups[10].
  ASSERT_EQ(Groups.size(), 11u);
  EXPECT_EQ(Groups[10], "j");
}

TEST(RegexWrapper, PatternAndTextMayHoldNulAndNeedNoTerminator) {
  const char Buffer[] = {'x', 'a', '\0', 'b', 'y', 'z'};
  Regex R(StringRef(Buffer + 1, 3)); // "a\0b", not terminated after
  std::string Err;
  ASSERT_TRUE(R.isValid(Err));
  SmallVector<StringRef, 2> Groups;
  ASSERT_TRUE(R.match(StringRef(Buffer, 5), &Groups));
  EXPECT_EQ(Groups[0], StringRef(Buffer + 1, 3));
  // The view ends right after the NUL, so the b that follows in memory must not be found.
  EXPECT_FALSE(R.match(StringRef(Buffer, 3)));

  // "$" is the end of the view, not of the bytes behind it.
  Regex End("b$");
  EXPECT_TRUE(End.match(StringRef(Buffer, 4)));
  EXPECT_FALSE(End.match(StringRef(Buffer, 5)));
  // "^" is its start.
  Regex Start("^a");
  EXPECT_TRUE(Start.match(StringRef(Buffer + 1, 2)));

  Regex Empty("^$");
  EXPECT_TRUE(Empty.match(StringRef()));
}

TEST(RegexWrapper, InvalidPatternsReportTheEngineText) {
  struct Case {
    const char *Pattern;
    unsigned Flags;
    const char *Message;
  };
  const Case Cases[] = {
      {"", Regex::NoFlags, "empty (sub)expression"},
      {"(", Regex::NoFlags, "parentheses not balanced"},
      {"a{1", Regex::NoFlags, "braces not balanced"},
      {"[[:foo:]]", Regex::NoFlags, "invalid character class"},
      {"a\\", Regex::NoFlags, "trailing backslash (\\)"},
      {"\\)", Regex::BasicSyntax, "parentheses not balanced"},
  };
  for (const Case &C : Cases) {
    Regex R(C.Pattern, C.Flags);
    // The preset text shows that isValid replaces the string instead of appending to it.
    std::string Err = "junk";
    EXPECT_FALSE(R.isValid(Err)) << C.Pattern;
    EXPECT_EQ(Err, C.Message) << C.Pattern;
    EXPECT_FALSE(R.match("anything"));
  }
}

TEST(RegexWrapper, MovedFromIsInvalid) {
  Regex A("b+");
  Regex B(std::move(A));
  std::string Err;
  EXPECT_TRUE(B.isValid(Err));
  EXPECT_TRUE(B.match("abbc"));
  // A is used after the move on purpose: it must report a generic error and match nothing.
  EXPECT_FALSE(A.isValid(Err));
  EXPECT_EQ(Err, "invalid regular expression");
  EXPECT_FALSE(A.match("b"));

  Regex C("c");
  // C already holds a compiled pattern, which the assignment must replace; "b" matches only under
  // the one taken from B.
  C = std::move(B);
  EXPECT_TRUE(C.match("b"));
  EXPECT_FALSE(B.match("b"));

  // Vectors grow by moving their elements.
  std::vector<Regex> Patterns;
  for (int I = 0; I < 20; ++I)
    Patterns.emplace_back("^x" + std::to_string(I) + "$");
  EXPECT_TRUE(Patterns[13].match("x13"));
  EXPECT_FALSE(Patterns[13].match("x12"));
}

TEST(RegexWrapper, EngineErrorDuringMatchSticks) {
  // Exponential back-tracking runs into the engine's work bound, which is
  // reported as running out of memory, and the pattern stays unusable.
  Regex R("((a*)*)\\1b");
  std::string Err;
  ASSERT_TRUE(R.isValid(Err));
  EXPECT_TRUE(R.match("aab"));
  // The text ends in "aab", which matched above, so false here comes from the engine error and not
  // from a missing match.
  EXPECT_FALSE(R.match(std::string(31, 'a') + "b"));
  EXPECT_FALSE(R.isValid(Err));
  EXPECT_EQ(Err, "out of memory");
  EXPECT_FALSE(R.match("aab"));
}
