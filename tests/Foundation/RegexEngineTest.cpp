// Tests of the C-style regex engine: compile errors, program shapes, match
// offsets through both matcher builds, and the resource bounds.

// The test framework may pull in the C library's regex header, whose macros
// share our constants' names; the engine's header must come after it.
#include "gtest/gtest.h"

#include "Foundation/RegexEngine.h"
#include "Foundation/RegexUtils.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ovra::regex_detail;

// The C library's header may define these names as macros, which would silently replace the
// engine's constants in the code below. Comparing the numbers turns that into a compile error.
static_assert(REG_NEWLINE == 8 && REG_NOSUB == 4 && REG_NOTEOL == 2 &&
                  REG_ESPACE == 12,
              "the engine's constants must not be shadowed by other macros");

namespace {

// A compiled handle over a pattern that may hold NUL bytes.
struct Compiled {
  ovra_regex_t Re;
  // Holds the compile result. Construction does not fail on a bad pattern, so a test must check
  // this before it uses Re.program.
  int Code;
  // Clears the handle first, because the memset would otherwise wipe pattern_end. REG_PATTERN_END
  // is added to the caller's flags so that the length comes from pattern_end and not from the
  // first NUL.
  Compiled(const std::string &Pattern, int CFlags) {
    memset(&Re, 0, sizeof(Re));
    Re.pattern_end = Pattern.data() + Pattern.size();
    Code = ovra_regcomp(&Re, Pattern.data(), CFlags | REG_PATTERN_END);
  }
  // Runs after a failed compile as well, which works because such a compile leaves magic at 0.
  ~Compiled() { ovra_regfree(&Re); }
  // A copy would share the compiled program, and both destructors would then free it.
  Compiled(const Compiled &) = delete;
  Compiled &operator=(const Compiled &) = delete;
};

// Turns a result into one comparable string: "nomatch", "error 12", or a pair per entry such as
// "(1,4)(1,2)". An empty PM after a match gives an empty string, which the work budget test
// expects.
std::string formatMatch(int RC, const std::vector<ovra_regmatch_t> &PM) {
  if (RC == REG_NOMATCH)
    return "nomatch";
  if (RC != 0)
    return "error " + std::to_string(RC);
  std::string Out;
  for (const ovra_regmatch_t &M : PM)
    Out += "(" + std::to_string(M.rm_so) + "," + std::to_string(M.rm_eo) + ")";
  return Out;
}

// Matches Text as a range (so it may hold NUL bytes) with one entry per
// group, through the chosen build. The range is a buffer of its own size,
// so the sanitizer sees any read past its end.
std::string runMatch(const ovra_regex_t &Re, const std::string &Text,
                     int EFlags, MatcherBuild Build, size_t NMatch) {
  // Entry 0 carries the text range into the matcher even when the caller wants no offsets, so at
  // least one entry must exist.
  std::vector<ovra_regmatch_t> PM(NMatch ? NMatch : 1);
  PM[0].rm_so = 0;
  PM[0].rm_eo = ovra_regoff_t(Text.size());
  std::unique_ptr<char[]> Exact(new char[Text.size()]);
  memcpy(Exact.get(), Text.data(), Text.size());
  // REG_TEXT_RANGE makes the matcher take the start and end of the text from PM[0]; the buffer has
  // no terminating NUL to stop at.
  int RC = regexecWithBuild(&Re, Exact.get(), NMatch, PM.data(),
                            EFlags | REG_TEXT_RANGE, Build);
  // Drops the entry added for the range when NMatch is 0, so that it is not printed as a result.
  PM.resize(NMatch);
  return formatMatch(RC, PM);
}

// Runs every build that can take the program and insists they agree.
std::string matchAllBuilds(const ovra_regex_t &Re, const std::string &Text,
                           int EFlags, size_t NMatch) {
  // The large build takes a program of any length, so its answer is the one the others are held
  // to.
  std::string Large = runMatch(Re, Text, EFlags, MatcherBuild::Large, NMatch);
  // The small build is compared only up to 64 instructions, the most it can take.
  if (Re.program->code_length <= 64) {
    std::string Small = runMatch(Re, Text, EFlags, MatcherBuild::Small, NMatch);
    EXPECT_EQ(Small, Large) << "small and large builds disagree";
  }
  EXPECT_EQ(runMatch(Re, Text, EFlags, MatcherBuild::Auto, NMatch), Large);
  return Large;
}

const char *opName(unsigned Op) {
  static const char *const Names[] = {
      "?",           "END",        "CHAR",       "BOL",
      "EOL",         "ANY",        "ANYOF",      "BACKREF_BEGIN",
      "BACKREF_END", "PLUS_BEGIN", "PLUS_END",   "QUEST_BEGIN",
      "QUEST_END",   "LPAREN",     "RPAREN",     "CHOICE_BEGIN",
      "OR_FIRST",    "OR_SECOND",  "CHOICE_END", "BOW",
      "EOW"};
  // The table has 21 entries, 0 to 20; the bound keeps an unknown opcode from reading past it.
  return Op <= 20 ? Names[Op] : "?";
}

// The instructions between the two OP_ENDs; literals show their byte.
std::string dumpProgram(const regex_program *G) {
  std::string Out;
  // first_state and last_state index the OP_END at each end of the program, hence the start one
  // past the first and the stop before the last.
  for (int64_t PC = G->first_state + 1; PC < G->last_state; ++PC) {
    if (!Out.empty())
      Out += ", ";
    unsigned Op = opOf(G->code[PC]);
    Out += opName(Op);
    Out += ' ';
    if (Op == OP_CHAR)
      Out += char(operandOf(G->code[PC]));
    else
      Out += std::to_string(operandOf(G->code[PC]));
  }
  return Out;
}

} // namespace

// --- Compile errors
// -------------------------------------------------------------

TEST(RegexCompile, ErrorCodes) {
  struct Case {
    const char *Pattern;
    int CFlags;
    int Code;
  };
  // B stands for the basic syntax, which is the absence of REG_EXTENDED.
  const int E = REG_EXTENDED, B = 0;
  // Close pairs show where one code gives way to another. "a{1x}" goes on with a wrong character
  // and is REG_BADBR, while "a{1" simply ends and is REG_EBRACE. A count may be at most 255, and
  // the upper count may not be below the lower. A back-reference needs a group that is already
  // closed, so "(a\1)" fails although group 1 has been opened. An empty alternative is refused on
  // either side of the bar.
  const Case Cases[] = {
      {"", E, REG_EMPTY},
      {"a|", E, REG_EMPTY},
      {"|a", E, REG_EMPTY},
      {"a||b", E, REG_EMPTY},
      {"(|a)", E, REG_EMPTY},
      {"*a", E, REG_BADRPT},
      {"(+a)", E, REG_BADRPT},
      {"^*", E, REG_BADRPT},
      {"a**", E, REG_BADRPT},
      {"a+?", E, REG_BADRPT},
      {"a*{2}", E, REG_BADRPT},
      {"a{2}*", E, REG_BADRPT},
      {"a{1}{2}", E, REG_BADRPT},
      {"{1}", E, REG_BADRPT},
      {"a{256}", E, REG_BADBR},
      {"a{2,1}", E, REG_BADBR},
      {"a{1x}", E, REG_BADBR},
      {"a{1000}{1000}", E, REG_BADBR},
      {"a{1", E, REG_EBRACE},
      {"a{1,", E, REG_EBRACE},
      {"a{1,2", E, REG_EBRACE},
      {"a\\", E, REG_EESCAPE},
      {"\\1", E, REG_ESUBREG},
      {"(a\\1)", E, REG_ESUBREG},
      {"(a)\\2", E, REG_ESUBREG},
      // The group's instructions were dropped by {0}; nothing to copy.
      {"(a){0}b\\1", E, REG_ESUBREG},
      {"(", E, REG_EPAREN},
      {")", E, REG_EPAREN},
      {"(a", E, REG_EPAREN},
      {"a)", E, REG_EPAREN},
      {"[a", E, REG_EBRACK},
      {"[", E, REG_EBRACK},
      {"[[:alpha:]", E, REG_EBRACK},
      {"[[.space", E, REG_EBRACK},
      {"[[:", E, REG_EBRACK},
      {"[a-c-e]", E, REG_ERANGE},
      {"[z-a]", E, REG_ERANGE},
      {"[--x]", E, REG_ERANGE},
      {"[a-\xe9]", E, REG_ERANGE},
      {"[[:foo:]]", E, REG_ECTYPE},
      {"[[:ALPHA:]]", E, REG_ECTYPE},
      {"[[:alpha]]", E, REG_ECTYPE},
      {"[[:-:]]", E, REG_ECTYPE},
      {"[[.xy.]]", E, REG_ECOLLATE},
      {"[[..]]", E, REG_ECOLLATE},
      {"[[=xy=]]", E, REG_ECOLLATE},
      {"[[=]=]]", E, REG_ECOLLATE},
      {"", B, REG_EMPTY},
      {"a\\)", B, REG_EPAREN},
      {"\\}", B, REG_EPAREN},
      {"\\(a", B, REG_EPAREN},
      {"\\{", B, REG_BADRPT},
      {"a**", B, REG_BADRPT},
      {"a\\{,3\\}", B, REG_BADBR},
      {"a\\{1x\\}", B, REG_BADBR},
      {"a\\{1", B, REG_EBRACE},
      {"\\1", B, REG_ESUBREG},
      {"\\(a\\1\\)", B, REG_ESUBREG},
      {"a\\", B, REG_EESCAPE},
      {"", REG_LITERAL, REG_EMPTY},
      {"a", REG_LITERAL | REG_EXTENDED, REG_INVARG},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, C.CFlags);
    EXPECT_EQ(R.Code, C.Code)
        << "pattern '" << C.Pattern << "' flags " << C.CFlags;
    // A failed compile leaves nothing to match or free.
    EXPECT_EQ(R.Re.magic, 0) << C.Pattern;
    // With magic at 0 the handle is refused before any matching, whatever the text.
    EXPECT_EQ(ovra_regexec(&R.Re, "a", 0, nullptr, 0), REG_BADPAT);
  }
}

TEST(RegexCompile, PatternEndBeforePatternIsInvalid) {
  ovra_regex_t Re;
  memset(&Re, 0, sizeof(Re));
  const char *P = "abc";
  Re.pattern_end = P;
  // The end lies one byte before the start, so the length would be negative; this has to be
  // refused before any byte is read.
  EXPECT_EQ(ovra_regcomp(&Re, P + 1, REG_EXTENDED | REG_PATTERN_END),
            REG_INVARG);
  ovra_regfree(&Re);
}

TEST(RegexCompile, LiteralsWhereOperatorsLookAlike) {
  // {pattern, flags, text that must match entirely}
  struct Case {
    const char *Pattern;
    int CFlags;
    const char *Text;
  };
  // What counts as an operator depends on place and syntax. An extended brace without a digit
  // after it is plain text. In basic syntax a star is plain at the start of the pattern, after the
  // leading anchor and after an opening group, and so are anchors in the middle. Inside brackets a
  // backslash is an ordinary member, so "[\]]" is a set holding a backslash followed by a literal
  // bracket, and matches those two characters.
  const Case Cases[] = {
      {"a{", REG_EXTENDED, "a{"},
      {"a{x", REG_EXTENDED, "a{x"},
      {"a{,3}", REG_EXTENDED, "a{,3}"},
      {"\\n", REG_EXTENDED, "n"},
      {"\\.", REG_EXTENDED, "."},
      {"\\0", REG_EXTENDED, "0"},
      {"*a", 0, "*a"},
      {"^*a", 0, "*a"},
      {"\\(*a\\)", 0, "*a"},
      {"a$b", 0, "a$b"},
      {"a^", 0, "a^"},
      {"x\\+", 0, "x+"},
      {"a\\?\\|b", 0, "a?|b"},
      {"a.c", REG_LITERAL, "a.c"},
      {"[\\]]", REG_EXTENDED, "\\]"},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, C.CFlags);
    ASSERT_EQ(R.Code, 0) << C.Pattern;
    std::string Text = C.Text;
    // The match has to span the whole text, so a character treated as an operator would show up as
    // a shorter match or none.
    EXPECT_EQ(matchAllBuilds(R.Re, Text, 0, 1),
              "(0," + std::to_string(Text.size()) + ")")
        << C.Pattern;
  }
}

// An empty pair of parentheses is allowed although an empty alternative such as "(|a)" is
// REG_EMPTY. It matches no characters at the first position, so both entries are (0,0).
TEST(RegexCompile, EmptyGroupIsValid) {
  Compiled R("()", REG_EXTENDED);
  ASSERT_EQ(R.Code, 0);
  EXPECT_EQ(R.Re.re_nsub, 1u);
  EXPECT_EQ(matchAllBuilds(R.Re, "xy", 0, 2), "(0,0)(0,0)");
}

// --- Program shapes
// -------------------------------------------------------------

TEST(RegexProgram, Shapes) {
  // An optional item is compiled as a choice between the item and nothing. The operands are
  // distances: CHOICE_BEGIN and OR_SECOND count forward to the next branch or the end, OR_FIRST
  // and CHOICE_END count back. Here CHOICE_BEGIN at 0 reaches OR_SECOND at 3, which reaches
  // CHOICE_END at 4, which points back to OR_FIRST at 2.
  const std::string Opt =
      "CHOICE_BEGIN 3, CHAR x, OR_FIRST 2, OR_SECOND 1, CHOICE_END 2";
  struct Case {
    const char *Pattern;
    int CFlags;
    std::string Dump;
  };
  // A star is a plus loop wrapped in a QUEST pair, so that it can be skipped. Counted repeats are
  // written out: "x{2,4}" becomes one required copy, two optional ones and a last required one.
  // Under REG_NEWLINE the dot turns into a set, since it must leave out the newline. Under
  // REG_ICASE the letter becomes a set of both cases, while the digit has only one form and stays
  // a CHAR.
  const Case Cases[] = {
      {"x*", REG_EXTENDED,
       "QUEST_BEGIN 4, PLUS_BEGIN 2, CHAR x, PLUS_END 2, QUEST_END 4"},
      {"x+", REG_EXTENDED, "PLUS_BEGIN 2, CHAR x, PLUS_END 2"},
      {"x?", REG_EXTENDED, Opt},
      {"a|b|c", REG_EXTENDED,
       "CHOICE_BEGIN 3, CHAR a, OR_FIRST 2, OR_SECOND 3, CHAR b, OR_FIRST 3, "
       "OR_SECOND 2, CHAR c, CHOICE_END 3"},
      // Optional copies come first.
      {"x{1,3}", REG_EXTENDED, Opt + ", " + Opt + ", CHAR x"},
      {"x{2,4}", REG_EXTENDED, "CHAR x, " + Opt + ", " + Opt + ", CHAR x"},
      {"x{3}", REG_EXTENDED, "CHAR x, CHAR x, CHAR x"},
      {"x{3,}", REG_EXTENDED,
       "CHAR x, CHAR x, PLUS_BEGIN 2, CHAR x, PLUS_END 2"},
      {"x{0,1}", REG_EXTENDED, Opt},
      {"x{0}y", REG_EXTENDED, "CHAR y"},
      {"(a)\\1", REG_EXTENDED,
       "LPAREN 1, CHAR a, RPAREN 1, BACKREF_BEGIN 1, CHAR a, BACKREF_END 1"},
      {"\\(a\\)\\1", 0,
       "LPAREN 1, CHAR a, RPAREN 1, BACKREF_BEGIN 1, CHAR a, BACKREF_END 1"},
      {"[[:<:]]abc[[:>:]]", REG_EXTENDED,
       "BOW 0, CHAR a, CHAR b, CHAR c, EOW 0"},
      {"^a$", 0, "BOL 0, CHAR a, EOL 0"},
      {".", REG_EXTENDED, "ANY 0"},
      {".", REG_EXTENDED | REG_NEWLINE, "ANYOF 0"},
      // A one-member set is a literal; equal sets are shared.
      {"[a]", REG_EXTENDED, "CHAR a"},
      {"[ab][ba]", REG_EXTENDED, "ANYOF 0, ANYOF 0"},
      {"[ab][bc]", REG_EXTENDED, "ANYOF 0, ANYOF 1"},
      {"a1", REG_EXTENDED | REG_ICASE, "ANYOF 0, CHAR 1"},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, C.CFlags);
    ASSERT_EQ(R.Code, 0) << C.Pattern;
    EXPECT_EQ(dumpProgram(R.Re.program), C.Dump) << C.Pattern;
    EXPECT_EQ(R.Re.program->first_state, 0);
    // The closing OP_END is the last instruction, which dumpProgram relies on for its loop bound.
    EXPECT_EQ(R.Re.program->last_state, R.Re.program->code_length - 1);
  }
}

TEST(RegexProgram, BracketMembership) {
  // {pattern, flags, members as a list of bytes}
  struct Case {
    const char *Pattern;
    int CFlags;
    std::string Members;
  };
  // A bracket straight after the caret is a member and does not close the set, so "[^]a]" excludes
  // exactly two bytes. The NUL byte is among the remaining 254.
  std::string AllButA;
  for (int C = 0; C < 256; ++C)
    if (C != ']' && C != 'a')
      AllButA += char(C);
  // Control characters here are 1 to 31 and 127; NUL is left out of the class.
  std::string Cntrl;
  for (int C = 1; C < 32; ++C)
    Cntrl += char(C);
  Cntrl += '\177';
  // Members are listed in rising byte order because the check collects them that way. So "[\t ]",
  // written with a real backslash, reads as space, backslash, t. "[!--]" is a range from the
  // exclamation mark to the hyphen, and a hyphen at the end, as in "[a-]", stands for itself.
  const Case Cases[] = {
      {"[\\t ]", 0, " \\t"},
      {"[]a]", 0, "]a"},
      {"[a-]", 0, "-a"},
      {"[!--]", 0, "!\"#$%&'()*+,-"},
      {"[[:digit:]x]", 0, "0123456789x"},
      {"[[:xdigit:]]", 0, "0123456789ABCDEFabcdef"},
      {"[[:cntrl:]]", 0, Cntrl},
      {"[[:blank:][.tab.]]", 0, "\t "},
      {"[[.hyphen.]z]", 0, "-z"},
      {"[[=a=]b]", 0, "ab"},
      {"[a-c]", REG_ICASE, "ABCabc"},
      {"[^]a]", 0, AllButA},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, C.CFlags | REG_EXTENDED);
    ASSERT_EQ(R.Code, 0) << C.Pattern;
    const regex_program *G = R.Re.program;
    // code[0] is the opening OP_END, so a pattern made of one bracket has its set instruction at
    // 1. The instruction's operand is the index into sets.
    ASSERT_EQ(opOf(G->code[1]), unsigned(OP_ANYOF)) << C.Pattern;
    const regex_charset &Set = G->sets[operandOf(G->code[1])];
    std::string Got;
    // The counter is an int because an unsigned char would wrap to 0 before it reached 256.
    for (int B = 0; B < 256; ++B)
      if (setHas(Set, (unsigned char)B))
        Got += char(B);
    EXPECT_EQ(Got, C.Members) << C.Pattern;
  }
  // Newline-sensitive negation leaves the newline out.
  Compiled R("[^x]", REG_EXTENDED | REG_NEWLINE);
  ASSERT_EQ(R.Code, 0);
  const regex_charset &Set = R.Re.program->sets[0];
  EXPECT_FALSE(setHas(Set, '\n'));
  EXPECT_FALSE(setHas(Set, 'x'));
  EXPECT_TRUE(setHas(Set, '\0'));
}

TEST(RegexProgram, RequiredText) {
  struct Case {
    const char *Pattern;
    int CFlags;
    // The longest run of literal bytes that must appear in any match, which lets the engine reject
    // a text early.
    const char *Required; // null: none
  };
  // Text inside a choice does not count, since another branch may be taken: "x(ab|cd)yz" keeps
  // only "yz". In "ab+cde" the loop ends the first run, and "cde" is the longest. On a tie, as in
  // "a.b", the first run stays. Without regard to case, letters become sets and are no longer
  // literal, which leaves just the hyphen of "a-b".
  const Case Cases[] = {
      {"ab+cde", REG_EXTENDED, "cde"},
      {"x(ab|cd)yz", REG_EXTENDED, "yz"},
      {"(abc)?de", REG_EXTENDED, "de"},
      {"abc|abd", REG_EXTENDED, nullptr},
      {"a.b", REG_EXTENDED, "a"},
      {"abc", REG_EXTENDED | REG_ICASE, nullptr},
      {"a-b", REG_EXTENDED | REG_ICASE, "-"},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, C.CFlags);
    ASSERT_EQ(R.Code, 0) << C.Pattern;
    const regex_program *G = R.Re.program;
    if (!C.Required) {
      EXPECT_EQ(G->required_text, nullptr) << C.Pattern;
      EXPECT_EQ(G->required_length, 0) << C.Pattern;
    } else {
      ASSERT_NE(G->required_text, nullptr) << C.Pattern;
      EXPECT_STREQ(G->required_text, C.Required) << C.Pattern;
    }
  }
}

TEST(RegexProgram, CountsAndFlags) {
  // Both the plus and the star compile to a PLUS loop, one inside the other, which gives a
  // plus_depth of 2. The three groups are numbered by their opening parentheses across both
  // branches.
  Compiled R("^(a(b)*)+c$|(d)\\1", REG_EXTENDED);
  ASSERT_EQ(R.Code, 0);
  const regex_program *G = R.Re.program;
  EXPECT_EQ(R.Re.re_nsub, 3u);
  EXPECT_EQ(G->group_count, 3u);
  EXPECT_EQ(G->plus_depth, 2);
  EXPECT_EQ(G->bol_count, 1);
  EXPECT_EQ(G->eol_count, 1);
  EXPECT_EQ(G->has_backrefs, 1);
  // The mask picks out three bits of interest, so other internal flags may be set without failing
  // this check, but kMalformed must be clear.
  EXPECT_EQ(G->internal_flags & (kHasBol | kHasEol | kMalformed),
            kHasBol | kHasEol);
  EXPECT_EQ(G->cflags, REG_EXTENDED | REG_PATTERN_END);

  Compiled Dump("a", REG_EXTENDED | REG_DUMP);
  ASSERT_EQ(Dump.Code, 0);
  // REG_DUMP is accepted by the compile but not kept in the program's flags; REG_PATTERN_END is
  // there because Compiled adds it.
  EXPECT_EQ(Dump.Re.program->cflags, REG_EXTENDED | REG_PATTERN_END);
}

TEST(RegexProgram, FreeIsIdempotent) {
  ovra_regex_t Re;
  memset(&Re, 0, sizeof(Re));
  ovra_regfree(&Re); // never compiled: nothing happens
  ASSERT_EQ(ovra_regcomp(&Re, "a+", REG_EXTENDED), 0);
  // The magic value marks a handle as compiled. Freeing clears it, which makes a second free do
  // nothing and turns a later match into REG_BADPAT.
  EXPECT_EQ(Re.magic, kHandleMagic);
  ovra_regfree(&Re);
  EXPECT_EQ(Re.magic, 0);
  ovra_regfree(&Re);
  EXPECT_EQ(ovra_regexec(&Re, "a", 0, nullptr, 0), REG_BADPAT);
}

// --- Matching
// -------------------------------------------------------------------

TEST(RegexMatch, Table) {
  struct Case {
    const char *Pattern;
    int CFlags;
    const char *Text;
    int EFlags;
    const char *Expect; // whole match, then one entry per group
  };
  const int E = REG_EXTENDED, B = 0, I = REG_ICASE, N = REG_NEWLINE;
  // The overall match is settled first, leftmost and then longest, and the groups are fitted into
  // it. For "(a|ab)(c|bcd)" on "abcd", taking "ab" then "c" would cover three bytes, so "a" then
  // "bcd" wins with four. A group in a loop reports its last pass, which may be empty: "(a*)+" on
  // "aa" gives (2,2). In "(^a|b)+" on "abab" the second a is not at a line start, so the loop
  // stops at 2.
  const Case Cases[] = {
      // Leftmost, then longest.
      {"b", E, "abc", 0, "(1,2)"},
      {"a*", E, "baaa", 0, "(0,0)"},
      {"a|ab", E, "abc", 0, "(0,2)"},
      {"(a|ab)(c|bcd)", E, "abcd", 0, "(0,4)(0,1)(1,4)"},
      {"(wee|week)(knights|night)", E, "weeknights", 0, "(0,10)(0,3)(3,10)"},
      {"x*y|x", E, "xxx", 0, "(0,1)"},
      {"a.c", E, "xabcx", 0, "(1,4)"},
      {"abc", E, "abd", 0, "nomatch"},
      // Groups: the last pass of a loop; absent groups.
      {"(a)*", E, "aaa", 0, "(0,3)(2,3)"},
      {"(a)|b", E, "b", 0, "(0,1)(-1,-1)"},
      {"(a*)*", E, "b", 0, "(0,0)(0,0)"},
      {"(a*)+", E, "aa", 0, "(0,2)(2,2)"},
      {"((a)(b))c", E, "abc", 0, "(0,3)(0,2)(0,1)(1,2)"},
      // Only the last pass is cut into parts, so (b) reports no text.
      {"(a(b)?)+", E, "aba", 0, "(0,3)(2,3)(-1,-1)"},
      {"(ab|a)(bc|c)?", E, "abc", 0, "(0,3)(0,2)(2,3)"},
      {"()", E, "", 0, "(0,0)(0,0)"},
      // Anchors.
      {"^abc$", E, "abc", 0, "(0,3)"},
      {"^b", E, "ab", 0, "nomatch"},
      {"a$", E, "ba", 0, "(1,2)"},
      {"a^b", E, "ab", 0, "nomatch"},
      {"^$", E, "", 0, "(0,0)"},
      {"^^a$$", E, "a", 0, "(0,1)"},
      {"(^a|b)+", E, "abab", 0, "(0,2)(1,2)"},
      {"^a", E, "a", REG_NOTBOL, "nomatch"},
      {"a$", E, "a", REG_NOTEOL, "nomatch"},
      {"^a", E | N, "b\na", REG_NOTBOL, "(2,3)"},
      {"^b", E | N, "a\nb", 0, "(2,3)"},
      {"^b", E, "a\nb", 0, "nomatch"},
      {"a$", E | N, "a\nb", 0, "(0,1)"},
      {"a.b", E, "a\nb", 0, "(0,3)"},
      {"a.b", E | N, "a\nb", 0, "nomatch"},
      {"a[^x]b", E | N, "a\nb", 0, "nomatch"},
      {"a[^x]b", E, "a\nb", 0, "(0,3)"},
      // Word anchors.
      {"[[:<:]]is", E, "this is", 0, "(5,7)"},
      {"is[[:>:]]", E, "isthis is", 0, "(4,6)"},
      {"[[:<:]]a[[:>:]]", E, "ba a_ a", 0, "(6,7)"},
      {"[[:<:]]is", E, "is", REG_NOTBOL, "nomatch"},
      // Bracket expressions.
      {"[[:alpha:]]+", E, "12ab3", 0, "(2,4)"},
      {"[^a-c]+", E, "abcxyz", 0, "(3,6)"},
      {"[]a]+", E, "x]a]", 0, "(1,4)"},
      {"[^]a]", E, "]ab", 0, "(2,3)"},
      {"[\\t ]+", E, "\tx\\t \t", 0, "(2,5)"},
      {"[[.space.]]", E, "a b", 0, "(1,2)"},
      {"[[:digit:][:upper:]]+", E, "aB1c", 0, "(1,3)"},
      {"[[.NUL.]-]", E, "a-", 0, "(1,2)"},
      // Repetition counts.
      {"a{2,3}", E, "aaaa", 0, "(0,3)"},
      {"a{2}", E, "a", 0, "nomatch"},
      {"a{2,}", E, "aaaaa", 0, "(0,5)"},
      {"(ab){1,2}c", E, "ababc", 0, "(0,5)(2,4)"},
      {"a{0,1}b", E, "b", 0, "(0,1)"},
      {"(a){0,2}b", E, "aab", 0, "(0,3)(1,2)"},
      {"x{0}y", E, "xy", 0, "(1,2)"},
      {"a{1,3}", E, "aaaa", 0, "(0,3)"},
      // Back-references.
      {"(a*)\\1b", E, "aab", 0, "(0,3)(0,1)"},
      {"(a)\\1", E, "ab", 0, "nomatch"},
      {"(x)\\1(a|b)c", E, "xxbc", 0, "(0,4)(0,1)(2,3)"},
      {"(a)\\1b?c", E, "aac", 0, "(0,3)(0,1)"},
      {"(a)\\1b?c", E, "aabc", 0, "(0,4)(0,1)"},
      {"(.)\\1", E, "abccd", 0, "(2,4)(2,3)"},
      {"(a|b)*\\1", E, "abb", 0, "(0,3)(1,2)"},
      {"(a)|\\1", E, "x", 0, "nomatch"},
      {"()\\1*x", E, "x", 0, "(0,1)(0,0)"},
      {"(a*)*\\1", E, "aa", 0, "(0,2)(2,2)"},
      // Where each loop pass began is undone on back-tracking; a stale
      // position made an empty pass look new and this walk cycle forever.
      {"((a*)*)\\1", E, "aa", 0, "(0,2)(0,1)(1,1)"},
      {"([ab]+)=\\1", E, "xab=aba", 0, "(1,6)(1,3)"},
      {"\\(a\\)\\1", B, "aa", 0, "(0,2)(0,1)"},
      {"\\(a*\\)b\\1", B, "aabaa", 0, "(0,5)(0,2)"},
      // Basic syntax.
      {"a\\{2\\}", B, "aaa", 0, "(0,2)"},
      {"^ab$", B, "ab", 0, "(0,2)"},
      {"a*", B, "aa", 0, "(0,2)"},
      {"\\(ab\\)*c", B, "ababc", 0, "(0,5)(2,4)"},
      {"a|b", B, "b", 0, "nomatch"},
      {"a\\{1,\\}", B, "aaa", 0, "(0,3)"},
      // Case-insensitive.
      {"abc", E | I, "xABC", 0, "(1,4)"},
      {"[a-c]+", E | I, "xAbCx", 0, "(1,4)"},
      {"[^a]", E | I, "A", 0, "nomatch"},
      {"(A)\\1", E | I, "aa", 0, "(0,2)(0,1)"},
      {"\\n", E | I, "N", 0, "(0,1)"},
      // Bytes of 0x80 and above are ordinary, and not word characters.
      {"\xe9+", E, "a\xe9\xe9", 0, "(1,3)"},
      {".", E, "\xff", 0, "(0,1)"},
      {"[^a]", E, "\x80", 0, "(0,1)"},
      {"[[:<:]]b", E,
       "\xe9"
       "b",
       0, "(1,2)"},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, C.CFlags);
    ASSERT_EQ(R.Code, 0) << C.Pattern;
    // Asks for one entry for the whole match plus one per group.
    EXPECT_EQ(matchAllBuilds(R.Re, C.Text, C.EFlags, R.Re.re_nsub + 1),
              C.Expect)
        << "pattern '" << C.Pattern << "' text '" << C.Text << "'";
    // Without groups the whole match is the same.
    std::string Whole = C.Expect;
    // Keeps the first pair only: "(0,4)(0,1)(1,4)" is cut to "(0,4)".
    if (Whole != "nomatch")
      Whole = Whole.substr(0, Whole.find(')') + 1);
    EXPECT_EQ(matchAllBuilds(R.Re, C.Text, C.EFlags, 1), Whole)
        << "pattern '" << C.Pattern << "' text '" << C.Text << "'";
  }
}

TEST(RegexMatch, NulBytesInPatternAndText) {
  // The explicit length keeps the NUL; building the string from the literal alone would stop after
  // the a.
  Compiled R(std::string("a\0b", 3), REG_EXTENDED);
  ASSERT_EQ(R.Code, 0);
  EXPECT_EQ(matchAllBuilds(R.Re, std::string("xa\0b", 4), 0, 1), "(1,4)");
  EXPECT_EQ(matchAllBuilds(R.Re, std::string("xa\0c", 4), 0, 1), "nomatch");
  Compiled Neg("a[^x]b", REG_EXTENDED);
  ASSERT_EQ(Neg.Code, 0);
  EXPECT_EQ(matchAllBuilds(Neg.Re, std::string("a\0b", 3), 0, 1), "(0,3)");
}

TEST(RegexMatch, TextRangeAndArrayContract) {
  Compiled R("^abc$", REG_EXTENDED);
  ASSERT_EQ(R.Code, 0);
  const char *Text = "xxabcxx";
  // Selects "abc" inside "xxabcxx". Both anchors are expected to hold at the edges of the range,
  // although other bytes surround it.
  ovra_regmatch_t PM[1] = {{2, 5}};
  EXPECT_EQ(ovra_regexec(&R.Re, Text, 1, PM, REG_TEXT_RANGE), 0);
  EXPECT_EQ(PM[0].rm_so, 2); // offsets from the text pointer
  EXPECT_EQ(PM[0].rm_eo, 5);
  // The array is input as well as output, so the range is set again before each call.
  PM[0] = {2, 5};
  EXPECT_EQ(ovra_regexec(&R.Re, Text, 1, PM, REG_TEXT_RANGE | REG_NOTBOL),
            REG_NOMATCH);
  EXPECT_EQ(PM[0].rm_so, 2); // untouched
  EXPECT_EQ(PM[0].rm_eo, 5);
  // A range that ends before it starts, and then one with a negative start, are refused as bad
  // arguments instead of being reported as no match.
  PM[0] = {5, 2};
  EXPECT_EQ(ovra_regexec(&R.Re, Text, 1, PM, REG_TEXT_RANGE), REG_INVARG);
  PM[0] = {-1, 2};
  EXPECT_EQ(ovra_regexec(&R.Re, Text, 1, PM, REG_TEXT_RANGE), REG_INVARG);

  // Without a range the text ends at its NUL; unknown eflags bits are ignored.
  Compiled Tail("c$", REG_EXTENDED);
  ASSERT_EQ(Tail.Code, 0);
  EXPECT_EQ(ovra_regexec(&Tail.Re, "abc\0d", 0, nullptr, 0x100), 0);

  // Entries past the pattern's groups report -1; the rest of the array
  // stays untouched when nothing matches.
  Compiled G("(a)(b)(c)", REG_EXTENDED);
  ASSERT_EQ(G.Code, 0);
  // The entries are filled with 7, an offset none of the expected results contains, so entries the
  // matcher left alone can be told from those it wrote.
  ovra_regmatch_t Six[6];
  for (ovra_regmatch_t &M : Six)
    M = {7, 7};
  ASSERT_EQ(ovra_regexec(&G.Re, "xabc", 6, Six, 0), 0);
  // The pattern has three groups, so entries 1 to 3 are real and the last two must be set to -1.
  EXPECT_EQ(formatMatch(0, std::vector<ovra_regmatch_t>(Six, Six + 6)),
            "(1,4)(1,2)(2,3)(3,4)(-1,-1)(-1,-1)");
  for (ovra_regmatch_t &M : Six)
    M = {7, 7};
  ASSERT_EQ(ovra_regexec(&G.Re, "xabd", 6, Six, 0), REG_NOMATCH);
  EXPECT_EQ(Six[3].rm_so, 7);

  // REG_NOSUB reports no offsets.
  Compiled NoSub("b", REG_EXTENDED | REG_NOSUB);
  ASSERT_EQ(NoSub.Code, 0);
  ovra_regmatch_t One[1] = {{7, 7}};
  EXPECT_EQ(ovra_regexec(&NoSub.Re, "abc", 1, One, 0), 0);
  // Still 7, so the entry was not written although the match succeeded and the caller passed an
  // array.
  EXPECT_EQ(One[0].rm_so, 7);
}

// The line-start and word-start tests of the back-tracking walk look at the
// byte before the position only inside the range: under REG_NOTBOL a range
// that begins at the start of its buffer must not read the byte before it.
TEST(RegexMatch, AnchorsNeverReadBeforeTheRange) {
  // Both branches can match the same letter, but only the second one sets group 2. The expected
  // (0,1) for group 2 therefore proves that the anchored branch was refused. Had the newline
  // before the range been read as a line start, the first branch could have matched and left group
  // 2 at -1. The back-reference is there to force the back-tracking walk.
  for (const char *Pattern : {"(^a|(a))\\1", "([[:<:]]a|(a))\\1"}) {
    Compiled R(Pattern, REG_EXTENDED | REG_NEWLINE);
    ASSERT_EQ(R.Code, 0) << Pattern;
    // A newline just before the range must not count as a line start.
    const char Buffer[] = "\naa";
    for (MatcherBuild Build : {MatcherBuild::Small, MatcherBuild::Large}) {
      ovra_regmatch_t PM[3] = {{0, 2}, {0, 0}, {0, 0}};
      ASSERT_EQ(regexecWithBuild(&R.Re, Buffer + 1, 3, PM,
                                 REG_TEXT_RANGE | REG_NOTBOL, Build),
                0)
          << Pattern;
      EXPECT_EQ(formatMatch(0, std::vector<ovra_regmatch_t>(PM, PM + 3)),
                "(0,2)(0,1)(0,1)")
          << Pattern;
    }
    // A range at the very start of a heap block (checked by the sanitizer).
    char *Exact = static_cast<char *>(malloc(2));
    // The block holds the two bytes and no terminator, so a read on either side of the range
    // leaves the allocation.
    memcpy(Exact, "aa", 2);
    ovra_regmatch_t PM[3] = {{0, 2}, {0, 0}, {0, 0}};
    EXPECT_EQ(ovra_regexec(&R.Re, Exact, 3, PM, REG_TEXT_RANGE | REG_NOTBOL),
              0);
    free(Exact);
  }
}

TEST(RegexMatch, LargeBuildForLongPrograms) {
  // 70 literal bytes: more than 64 instructions, so the large build runs.
  std::string Lit(70, 'x');
  Lit[35] = 'y';
  Compiled R("(" + Lit + ")|z", REG_EXTENDED);
  ASSERT_EQ(R.Code, 0);
  ASSERT_GT(R.Re.program->code_length, 64);
  // The literal starts after "ab" and is 70 bytes long, so it ends at 72.
  EXPECT_EQ(runMatch(R.Re, "ab" + Lit + "c", 0, MatcherBuild::Auto, 2),
            "(2,72)(2,72)");
  // The small build is requested for a program longer than it can take; the answer must still be
  // right, with the z at 2 and group 1 unused.
  EXPECT_EQ(runMatch(R.Re, "abz", 0, MatcherBuild::Small, 2), "(2,3)(-1,-1)");
  // Back-references, anchors and loops in a long program.
  Compiled Long("^(a+)" + std::string(60, 'b') + "\\1$", REG_EXTENDED);
  ASSERT_EQ(Long.Code, 0);
  ASSERT_GT(Long.Re.program->code_length, 64);
  EXPECT_EQ(runMatch(Long.Re, "aa" + std::string(60, 'b') + "aa", 0,
                     MatcherBuild::Auto, 2),
            "(0,64)(0,2)");
  // The anchor and the b's force group 1 to take both leading a's, so the single a at the end
  // cannot repeat it.
  EXPECT_EQ(runMatch(Long.Re, "aa" + std::string(60, 'b') + "a", 0,
                     MatcherBuild::Auto, 2),
            "nomatch");
}

// --- Differential check against a small reference matcher ------------------

namespace {

// A tiny back-tracking matcher over a generated syntax tree: it answers only
// whether the pattern matches text[s, e) exactly, which is enough to derive
// the leftmost-longest whole match.
struct Node {
  // Lit uses C, Rep uses Min and Max, and Cat and Alt use Kids in order. Rep also keeps its body
  // in Kids, as the one entry at index 0.
  enum Kind { Lit, Any, Cat, Alt, Rep, Bol, Eol } K;
  char C = 0;
  int Min = 0, Max = 0; // Max -1: unbounded
  std::vector<Node> Kids;
};

// Stands for the rest of the pattern: it is called with the position reached so far and tells
// whether everything that follows can match from there.
typedef std::function<bool(size_t)> Cont;

struct RefMatcher {
  // Held by reference, so the text must outlive the matcher.
  const std::string &Text;
  // The trial end of the match. Characters at or beyond it may not be consumed, though the text
  // itself may go on.
  size_t End;

  // Tries N at position P and hands each position where N can end to K. A true result means N and
  // everything after it matched; a false one makes the caller try its next choice. Back-tracking
  // is thus plain return from the calls, with no saved state to undo.
  bool m(const Node &N, size_t P, const Cont &K) const {
    switch (N.K) {
    case Node::Lit:
      return P < End && Text[P] == N.C && K(P + 1);
    case Node::Any:
      return P < End && K(P + 1);
    case Node::Bol:
      return P == 0 && K(P);
    case Node::Eol:
      // Compares with the size of the text and not with End: a dollar sign holds only at the real
      // end, even while a shorter match is being tried.
      return P == Text.size() && K(P);
    case Node::Alt:
      for (const Node &Kid : N.Kids)
        if (m(Kid, P, K))
          return true;
      return false;
    case Node::Cat:
      return cat(N, 0, P, K);
    case Node::Rep:
      return rep(N, P, 0, K);
    }
    return false;
  }
  bool cat(const Node &N, size_t I, size_t P, const Cont &K) const {
    if (I == N.Kids.size())
      return K(P);
    return m(N.Kids[I], P, [&](size_t Q) { return cat(N, I + 1, Q, K); });
  }
  // Tries one more pass of the body before it considers stopping with Done passes. Since only yes
  // or no is returned, this order cannot change the answer. Without the progress check, an
  // unbounded loop over a body that matches nothing would recurse forever.
  bool rep(const Node &N, size_t P, int Done, const Cont &K) const {
    if (N.Max == -1 || Done < N.Max) {
      bool More = m(N.Kids[0], P, [&](size_t Q) {
        // Past the minimum an iteration must make progress.
        if (Q == P && Done >= N.Min)
          return false;
        return rep(N, Q, Done + 1, K);
      });
      if (More)
        return true;
    }
    // Stopping is allowed only once the minimum is met: with Min 2 and one pass done, the result
    // is false even if the rest would match.
    return Done >= N.Min && K(P);
  }
};

// Builds random syntax trees by mutual recursion from alternatives to sequences, pieces and atoms,
// and back to alternatives for a group. Only atom lowers Depth, and it does so when it opens a
// group.
struct Generator {
  uint32_t State;
  uint32_t next() {
    // A linear congruential step; unsigned arithmetic wraps by definition, so a fixed seed repeats
    // the same numbers on each run.
    State = State * 1103515245u + 12345u;
    // Takes 15 of the upper bits, because the low bits of such a generator repeat after very short
    // cycles.
    return (State >> 16) & 0x7fff;
  }
  unsigned pick(unsigned N) { return next() % N; }

  Node atom(int Depth) {
    // Of ten outcomes, four are literals, one each is the dot and the two anchors, and three open
    // a group. At depth 0 only the first seven can be drawn, so no group opens and the recursion
    // ends.
    unsigned R = pick(Depth > 0 ? 10 : 7);
    Node N;
    if (R < 4) {
      N.K = Node::Lit;
      N.C = "abc"[pick(3)];
    } else if (R < 5) {
      N.K = Node::Any;
    } else if (R < 6) {
      N.K = Node::Bol;
    } else if (R < 7) {
      N.K = Node::Eol;
    } else {
      N = alt(Depth - 1);
    }
    return N;
  }
  Node piece(int Depth) {
    Node A = atom(Depth);
    // Anchors are never repeated, because the compiler refuses a pattern such as "^*" with
    // REG_BADRPT. Of the other atoms, about one in three gets a repeat.
    if (A.K == Node::Bol || A.K == Node::Eol || pick(3) != 0)
      return A;
    // Each row is a minimum and a maximum, with -1 for no upper limit. The pick(7) below must stay
    // equal to the number of rows.
    static const int Reps[][2] = {{0, -1}, {1, -1}, {0, 1}, {2, 2},
                                  {1, 2},  {0, 2},  {2, -1}};
    const int *Rp = Reps[pick(7)];
    Node N;
    N.K = Node::Rep;
    N.Min = Rp[0];
    N.Max = Rp[1];
    N.Kids.push_back(A);
    return N;
  }
  Node cat(int Depth) {
    Node N;
    N.K = Node::Cat;
    for (unsigned I = 0, E = 1 + pick(3); I < E; ++I)
      N.Kids.push_back(piece(Depth));
    return N;
  }
  Node alt(int Depth) {
    Node N;
    N.K = Node::Alt;
    // Gives one to three branches. The product is 0 whenever either factor is, so about two thirds
    // of the results have a single branch.
    for (unsigned I = 0, E = 1 + pick(2) * pick(3); I < E; ++I)
      N.Kids.push_back(cat(Depth));
    return N;
  }
};

// Writes the tree as an extended pattern. A choice gets parentheses of its own unless Grouped says
// that nothing surrounds it, as at the top level; without them "a(b|c)" would turn into "ab|c".
std::string print(const Node &N, bool Grouped = false) {
  switch (N.K) {
  case Node::Lit:
    return std::string(1, N.C);
  case Node::Any:
    return ".";
  case Node::Bol:
    return "^";
  case Node::Eol:
    return "$";
  case Node::Cat: {
    std::string S;
    for (const Node &Kid : N.Kids)
      S += print(Kid);
    return S;
  }
  case Node::Alt: {
    std::string S;
    // An empty S means that no branch has been written yet, since the generator gives each branch
    // at least one piece; the bar therefore goes only between branches.
    for (const Node &Kid : N.Kids)
      S += (S.empty() ? "" : "|") + print(Kid);
    return Grouped ? S : "(" + S + ")";
  }
  case Node::Rep: {
    std::string S = print(N.Kids[0]);
    // Two repeat operators in a row, such as "a**", are refused by the compiler, so a repeat of a
    // repeat needs a group between them.
    if (N.Kids[0].K == Node::Rep)
      S = "(" + S + ")";
    // Chooses the short operator where there is one, so that the operators are tested as well as
    // the braces: 0 and -1 print as a star, 2 and -1 as "{2,}", 2 and 2 as "{2}".
    if (N.Min == 0 && N.Max == -1)
      return S + "*";
    if (N.Min == 1 && N.Max == -1)
      return S + "+";
    if (N.Min == 0 && N.Max == 1)
      return S + "?";
    if (N.Max == -1)
      return S + "{" + std::to_string(N.Min) + ",}";
    if (N.Min == N.Max)
      return S + "{" + std::to_string(N.Min) + "}";
    return S + "{" + std::to_string(N.Min) + "," + std::to_string(N.Max) + "}";
  }
  }
  return "";
}

} // namespace

TEST(RegexMatch, AgreesWithReferenceOnGeneratedPatterns) {
  Generator Gen{20261221u};
  const char *Texts[] = {"",     "a",    "ab",    "abc",  "cba",   "aab",
                         "abab", "bbca", "acbab", "aaaa", "cabcab"};
  int Checked = 0;
  for (int I = 0; I < 1500; ++I) {
    // Depth 2 allows groups nested two deep below the top-level choice.
    Node Tree = Gen.alt(2);
    std::string Pattern = print(Tree, /*Grouped=*/true);
    Compiled R(Pattern, REG_EXTENDED);
    ASSERT_EQ(R.Code, 0) << Pattern;
    for (const char *T : Texts) {
      std::string Text = T;
      std::string Expect = "nomatch";
      // Starts rise and ends fall, so the first hit is the leftmost match and, for that start, the
      // longest. S may equal the size of the text, where an empty match can still be found.
      for (size_t S = 0; S <= Text.size() && Expect == "nomatch"; ++S) {
        // The test lowers E before the body runs: for "ab" and S at 0 the body sees 2, 1 and 0.
        // Counting down this way reaches an end of 0 without the unsigned value wrapping inside
        // the body.
        for (size_t E = Text.size() + 1; E-- > S;) {
          RefMatcher Ref{Text, E};
          // The final continuation accepts only a match that stops exactly at E; a shorter one
          // gets its turn when E has come down to it.
          if (Ref.m(Tree, S, [&](size_t Q) { return Q == E; })) {
            Expect = "(" + std::to_string(S) + "," + std::to_string(E) + ")";
            break;
          }
        }
      }
      std::string Got = matchAllBuilds(R.Re, Text, 0, 1);
      ASSERT_EQ(Got, Expect)
          << "pattern '" << Pattern << "' text '" << Text << "'";
      // Asking for groups must not move the whole match.
      std::string WithGroups = matchAllBuilds(R.Re, Text, 0, R.Re.re_nsub + 1);
      // The whole match is the first entry, so it must be a prefix of the longer result; "nomatch"
      // compares the same way.
      ASSERT_EQ(WithGroups.substr(0, Got.size()), Got) << Pattern;
      ++Checked;
    }
  }
  EXPECT_GT(Checked, 0);
}

// --- Error texts
// ----------------------------------------------------------------

TEST(RegexError, TextsAndNames) {
  struct Case {
    int Code;
    // Null marks a number that belongs to no known error, for which the name lookups are skipped.
    const char *Name;
    const char *Text;
  };
  const Case Cases[] = {
      {REG_NOMATCH, "REG_NOMATCH", "ovra_regexec() failed to match"},
      {REG_BADPAT, "REG_BADPAT", "invalid regular expression"},
      {REG_ECOLLATE, "REG_ECOLLATE", "invalid collating element"},
      {REG_ECTYPE, "REG_ECTYPE", "invalid character class"},
      {REG_EESCAPE, "REG_EESCAPE", "trailing backslash (\\)"},
      {REG_ESUBREG, "REG_ESUBREG", "invalid backreference number"},
      {REG_EBRACK, "REG_EBRACK", "brackets ([ ]) not balanced"},
      {REG_EPAREN, "REG_EPAREN", "parentheses not balanced"},
      {REG_EBRACE, "REG_EBRACE", "braces not balanced"},
      {REG_BADBR, "REG_BADBR", "invalid repetition count(s)"},
      {REG_ERANGE, "REG_ERANGE", "invalid character range"},
      {REG_ESPACE, "REG_ESPACE", "out of memory"},
      {REG_BADRPT, "REG_BADRPT", "repetition-operator operand invalid"},
      {REG_EMPTY, "REG_EMPTY", "empty (sub)expression"},
      {REG_ASSERT, "REG_ASSERT", "\"can't happen\" -- you found a bug"},
      {REG_INVARG, "REG_INVARG", "invalid argument to regex routine"},
      {0, nullptr, "*** unknown regexp error code ***"},
      {17, nullptr, "*** unknown regexp error code ***"},
  };
  char Buf[128];
  for (const Case &C : Cases) {
    size_t N = ovra_regerror(C.Code, nullptr, Buf, sizeof(Buf));
    EXPECT_STREQ(Buf, C.Text) << C.Code;
    // The returned size counts the terminating NUL.
    EXPECT_EQ(N, strlen(C.Text) + 1);
    if (!C.Name)
      continue;
    // Or-ing in this flag asks for the constant's name in place of the message.
    ovra_regerror(C.Code | REG_CODE_TO_NAME, nullptr, Buf, sizeof(Buf));
    EXPECT_STREQ(Buf, C.Name);
    ovra_regex_t Named;
    memset(&Named, 0, sizeof(Named));
    // For a lookup by name, the handle's pattern_end field carries the name in; nothing is
    // compiled.
    Named.pattern_end = C.Name;
    ovra_regerror(REG_NAME_TO_CODE, &Named, Buf, sizeof(Buf));
    EXPECT_EQ(std::string(Buf), std::to_string(C.Code));
  }
  ovra_regerror(42 | REG_CODE_TO_NAME, nullptr, Buf, sizeof(Buf));
  // A code without a name is written in hexadecimal: 42 is 0x2a.
  EXPECT_STREQ(Buf, "REG_0x2a");
  ovra_regerror(0 | REG_CODE_TO_NAME, nullptr, Buf, sizeof(Buf));
  EXPECT_STREQ(Buf, "REG_0x0");
  ovra_regex_t Unknown;
  memset(&Unknown, 0, sizeof(Unknown));
  Unknown.pattern_end = "REG_NOPE";
  ovra_regerror(REG_NAME_TO_CODE, &Unknown, Buf, sizeof(Buf));
  // An unknown name yields the text "0", the number that stands for success.
  EXPECT_STREQ(Buf, "0");
}

TEST(RegexError, BufferSizes) {
  char Buf[8];
  memset(Buf, 'z', sizeof(Buf));
  // "out of memory" is 13 characters, and the NUL makes 14. The full size is returned however
  // small the buffer is, so a caller can measure first and then allocate.
  EXPECT_EQ(ovra_regerror(REG_ESPACE, nullptr, Buf, 0), 14u);
  EXPECT_EQ(Buf[0], 'z'); // nothing written
  EXPECT_EQ(ovra_regerror(REG_ESPACE, nullptr, Buf, 5), 14u);
  // Five bytes hold four characters and the NUL; the byte after them keeps its old value.
  EXPECT_STREQ(Buf, "out ");
  EXPECT_EQ(Buf[5], 'z');

  // Returns the length of the source without its NUL, whatever was copied. Size 0 writes nothing,
  // and size 1 has room for the NUL alone.
  EXPECT_EQ(ovra_strlcpy(Buf, "hello", 0), 5u);
  EXPECT_EQ(ovra_strlcpy(Buf, "hello", 1), 5u);
  EXPECT_STREQ(Buf, "");
  EXPECT_EQ(ovra_strlcpy(Buf, "hello", 8), 5u);
  EXPECT_STREQ(Buf, "hello");
}

// --- Resource bounds
// ------------------------------------------------------------

TEST(RegexSafety, HostilePatternsFailToCompileCleanly) {
  // Repeats Open, then one a, then Close: a depth of 2 with parentheses gives "((a))". An empty
  // Close leaves all the groups open.
  auto Nested = [](int Depth, const char *Open, const char *Close) {
    std::string P;
    for (int I = 0; I < Depth; ++I)
      P += Open;
    P += "a";
    for (int I = 0; I < Depth; ++I)
      P += Close;
    return P;
  };
  struct Case {
    std::string Pattern;
    int CFlags;
    int Code;
  };
  // Distinct two-member sets, more than the set bound allows.
  std::string ManySets;
  int Sets = 0;
  // B starts above A, so no pair comes up twice in another order. That matters because equal sets
  // are stored once and would not count towards the bound. The loops stop at kMaxCharsets + 1
  // sets, the first number that is too many.
  for (int A = 1; A < 256 && Sets <= kMaxCharsets; ++A)
    for (int B = A + 1; B < 256 && Sets <= kMaxCharsets; ++B) {
      // These characters have a meaning of their own inside brackets and would change the set or
      // its end.
      if (strchr("[]^-", A) || strchr("[]^-", B))
        continue;
      ManySets += std::string("[") + char(A) + char(B) + "]";
      ++Sets;
    }
  // The bounds are tried from both sides. A literal costs one instruction and the two OP_ENDs take
  // two more, so kMaxProgramLength - 2 letters just fit. Nested counts multiply: three levels of
  // 255 ask for over 16 million copies from a very short pattern. The group that is opened 100000
  // times and never closed reports the nesting limit, not the missing parenthesis.
  const Case Cases[] = {
      {Nested(kMaxNestingDepth, "(", ")"), REG_EXTENDED, 0},
      {Nested(kMaxNestingDepth + 1, "(", ")"), REG_EXTENDED, REG_ESPACE},
      {Nested(100000, "(", ")"), REG_EXTENDED, REG_ESPACE},
      {Nested(100000, "\\(", "\\)"), 0, REG_ESPACE},
      {Nested(100000, "(", ""), REG_EXTENDED, REG_ESPACE},
      {"((a{255}){255}){255}", REG_EXTENDED, REG_ESPACE},
      {"(((a{2,255}){2,255}){2,255}){2,255}", REG_EXTENDED, REG_ESPACE},
      {"\\(\\(a\\{255\\}\\)\\{255\\}\\)\\{255\\}", 0, REG_ESPACE},
      {std::string(size_t(kMaxProgramLength), 'a'), REG_EXTENDED, REG_ESPACE},
      {std::string(size_t(kMaxProgramLength) - 2, 'a'), REG_EXTENDED, 0},
      {ManySets, REG_EXTENDED, REG_ESPACE},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, C.CFlags);
    // The message shows only the first 40 characters, as some patterns are very long.
    EXPECT_EQ(R.Code, C.Code) << C.Pattern.substr(0, 40);
  }
}

// The required run is looked for by its rarest byte; every place the run
// starts must still be found, wherever that byte falls in it.
TEST(RegexMatch, RequiredTextFoundAtEveryPlace) {
  struct Case {
    const char *Pattern;
    const char *Text;
    const char *Want;
  };
  const Case Cases[] = {
      {"^ IWYU pragma:", " IWYU pragma: keep", "(0,13)"},
      {"^ IWYU pragma:", "  IWYU pragma: keep", "nomatch"},
      {"^ IWYU pragma:", " a b c d IWYU pragma:", "nomatch"},
      {" IWYU pragma:", "a b  c  IWYU pragma:", "(7,20)"},
      {" IWYU pragma:", "IWYU pragma: IWYU pragma:", "(12,25)"},
      {" IWYU pragma:", " IWYU pragma", "nomatch"},
      // The rarest byte ('Q') is the run's last: a candidate at the very
      // end of the range, and one too early to leave room before it.
      {"x* abQ", "Q abQ", "(1,5)"},
      {"x* abQ", "abQ", "nomatch"},
      // Overlapping candidates.
      {"a*:a:b", ":a:a:b", "(1,6)"},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, REG_EXTENDED);
    ASSERT_EQ(R.Code, 0) << C.Pattern;
    // Makes sure that a required run exists, as the search for it is what these rows exercise.
    ASSERT_NE(R.Re.program->required_text, nullptr) << C.Pattern;
    EXPECT_EQ(matchAllBuilds(R.Re, C.Text, 0, 1), C.Want)
        << C.Pattern << " on " << C.Text;
  }
}

// The walk over a state set skips instructions in neither set, but the
// work budget counts them as a full walk would: one long literal that never
// starts costs its length in visits per text byte either way.
TEST(RegexSafety, WorkBudgetCountsEveryInstruction) {
  // A length of 40 gives 42 instructions and runs in both builds; 200 is beyond the small build's
  // 64 and runs in the large one only.
  for (int Length : {40, 200}) {
    std::string Pattern(size_t(Length), 'q');
    Compiled R(Pattern, REG_EXTENDED | REG_NOSUB);
    ASSERT_EQ(R.Code, 0);
    // No required text may reject the text before the matcher runs.
    ASSERT_EQ(R.Re.program->required_length, Length);
    const regex_program *G = R.Re.program;
    // Counts the instructions between the two OP_ENDs, which is Length here. Dividing the work
    // limit by it gives the number of text bytes the budget can pay for.
    int64_t PerByte = G->last_state - (G->first_state + 1);
    size_t Budget = size_t(kMaxMatchWork / PerByte);
    // Staying a tenth below and going a tenth above the limit leaves room for the literal added at
    // the end and for small differences in counting.
    std::string Under(Budget * 9 / 10, 'b');
    std::string Over(Budget * 11 / 10, 'b');
    // The text ends in the literal, so the required-text test passes.
    Under += Pattern;
    Over += Pattern;
    for (MatcherBuild Build : {MatcherBuild::Small, MatcherBuild::Large}) {
      if (Build == MatcherBuild::Small && G->code_length > 64)
        continue;
      // A match with no groups asked for reports nothing.
      EXPECT_EQ(runMatch(R.Re, Under, 0, Build, 0), "") << Length;
      // Running out of budget is reported as REG_ESPACE and not as a failed match, so a caller can
      // tell "gave up" from "not found".
      EXPECT_EQ(runMatch(R.Re, Over, 0, Build, 0),
                "error " + std::to_string(REG_ESPACE))
          << Length;
    }
  }
}

TEST(RegexSafety, PathologicalMatchesFinishOrFailCleanly) {
  struct Case {
    const char *Pattern;
    std::string Text;
  };
  const std::string As(20000, 'a');
  // The texts make a careless matcher blow up: nested stars over many a's, a start search that
  // runs to the end from each position, and references that can be split in very many ways. For
  // "^(a*)\1b" the 2001 a's are an odd number, so no two equal halves exist and each split has to
  // be tried before it fails.
  const Case Cases[] = {
      {"(a*)*b", As},
      {"(a*)*b", As + "b"},
      {"(a*)*$", As},
      {"((a*)*|b)*$", As.substr(0, 5000)},
      // Quadratic start search: every start keeps ".*" alive to the end.
      {".*X|Y", std::string(100000, 'x') + "Y"},
      // Exponentially many ways to split the a's before the reference fails.
      {"((a*)*)\\1b", As.substr(0, 31) + "b"},
      {"^(a*)\\1b", As.substr(0, 2001) + "b"},
      {"(.*)(.*)(.*)(.*)(.*)\\5\\4\\3\\2\\1x", As.substr(0, 40) + "x"},
  };
  for (const Case &C : Cases) {
    Compiled R(C.Pattern, REG_EXTENDED);
    ASSERT_EQ(R.Code, 0) << C.Pattern;
    for (MatcherBuild Build : {MatcherBuild::Small, MatcherBuild::Large}) {
      std::string Got = runMatch(R.Re, C.Text, 0, Build, R.Re.re_nsub + 1);
      // Which of the three outcomes comes up may depend on the work limit, so each is accepted;
      // the point is that the call returns, and with no other error code. At least one entry is
      // asked for, so Got is never empty and its first character can be read.
      EXPECT_TRUE(Got == "nomatch" || Got[0] == '(' ||
                  Got == "error " + std::to_string(REG_ESPACE))
          << C.Pattern << ": " << Got;
    }
  }
}
