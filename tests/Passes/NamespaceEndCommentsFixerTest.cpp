// Namespace end comments: which closing braces get one, which existing
// comments are corrected and which are the user's own and stay, the
// compact-namespace joining, ranges, several preprocessor runs, and the
// pass as a step of the reformat pipeline.

#include "Passes/NamespaceEndCommentsFixer.h"

#include "Foundation/Error.h"
#include "PassTestSupport.h"
#include "Passes/Reformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

// The pass alone, without the formatter after it.
std::string fixRanges(const std::string &Code,
                      std::vector<tooling::Range> Ranges,
                      const FormatStyle &Style = getOVRAStyle()) {
  std::unique_ptr<Environment> Env =
      Environment::CreateVirtualEnvironment(Code, "test.cpp", Ranges);
  return applied(Code, NamespaceEndCommentsFixer(*Env, Style).process().first);
}

std::string fix(const std::string &Code,
                const FormatStyle &Style = getOVRAStyle()) {
  return fixRanges(Code, whole(Code), Style);
}

FormatStyle compact() {
  FormatStyle Style = getOVRAStyle();
  Style.CompactNamespaces = true;
  return Style;
}

struct FixCase {
  const char *Name;
  const char *Code;
  const char *Expected;
};

void check(const FixCase *Begin, const FixCase *End,
           const FormatStyle &Style = getOVRAStyle()) {
  for (const FixCase *C = Begin; C != End; ++C) {
    SCOPED_TRACE(C->Name);
    EXPECT_EQ(C->Expected, fix(C->Code, Style));
  }
}

// The comment goes right after the brace; the formatter spaces it later.
const FixCase AddedComments[] = {
    {"EmptyBody", "namespace a {\n}\n", "namespace a {\n}\n"},
    {"OneLineBody", "namespace a {\nint x;\n}\n", "namespace a {\nint x;\n}\n"},
    {"TwoLineBody", "namespace a {\nint x;\nint y;\n}\n",
     "namespace a {\nint x;\nint y;\n}// namespace a\n"},
    {"Anonymous", "namespace {\nint x;\nint y;\n}\n",
     "namespace {\nint x;\nint y;\n}// namespace\n"},
    {"QualifiedName", "namespace a::b {\nint x;\nint y;\n}\n",
     "namespace a::b {\nint x;\nint y;\n}// namespace a::b\n"},
    {"Inline", "inline namespace a {\nint x;\nint y;\n}\n",
     "inline namespace a {\nint x;\nint y;\n}// namespace a\n"},
    // Two words of the name stay apart.
    {"NestedInline", "namespace a::inline b {\nint x;\nint y;\n}\n",
     "namespace a::inline b {\nint x;\nint y;\n}// namespace a::inline b\n"},
    // Attributes are not part of the name.
    {"Attributes",
     "namespace [[deprecated]] a {\nint x;\nint y;\n}\n"
     "namespace __attribute__((visibility(\"default\"))) b {\nint x;\nint y;"
     "\n}\n",
     "namespace [[deprecated]] a {\nint x;\nint y;\n}// namespace a\n"
     "namespace __attribute__((visibility(\"default\"))) b {\nint x;\nint y;"
     "\n}// namespace b\n"},
    // So is a macro with arguments, after the name or before it.
    {"AttributeMacros",
     "namespace std VISIBLE(default) {\nint x;\nint y;\n}\n"
     "namespace EXPORT() b {\nint x;\nint y;\n}\n",
     "namespace std VISIBLE(default) {\nint x;\nint y;\n}// namespace std\n"
     "namespace EXPORT() b {\nint x;\nint y;\n}// namespace b\n"},
    // A macro that is the whole name, or ends a qualified one, stays in it.
    {"MacroAsName",
     "namespace NAME(x) {\nint x;\nint y;\n}\n"
     "inline namespace [[a]] NAME(v1) {\nint x;\nint y;\n}\n"
     "namespace a::NAME(x) {\nint x;\nint y;\n}\n",
     "namespace NAME(x) {\nint x;\nint y;\n}// namespace NAME(x)\n"
     "inline namespace [[a]] NAME(v1) {\nint x;\nint y;\n}"
     "// namespace NAME(v1)\n"
     "namespace a::NAME(x) {\nint x;\nint y;\n}// namespace a::NAME(x)\n"},
    {"UnclosedAttribute", "namespace [[a {\nint x;\nint y;\n}\n",
     "namespace [[a {\nint x;\nint y;\n}// namespace\n"},
    {"WrappedBrace", "namespace a\n{\nint x;\nint y;\n}\n",
     "namespace a\n{\nint x;\nint y;\n}// namespace a\n"},
    {"AfterSemicolon", "namespace a {\nint x;\nint y;\n};\n",
     "namespace a {\nint x;\nint y;\n};// namespace a\n"},
    {"CodeOnTheSameLine", "namespace a {\nint x;\nint y;\n} int z;\n",
     "namespace a {\nint x;\nint y;\n}// namespace a\n int z;\n"},
    // A backslash splices the next line on: without a line break of its
    // own the comment would comment that line out.
    {"EscapedLineBreakAfter", "namespace a {\nint x;\nint y;\n} \\\nint z;\n",
     "namespace a {\nint x;\nint y;\n}// namespace a\n \\\nint z;\n"},
    {"EscapedCrLfAfter", "namespace a {\nint x;\nint y;\n}\\\r\nint z;\n",
     "namespace a {\nint x;\nint y;\n}// namespace a\n\\\r\nint z;\n"},
    // A line break before a `#` would make it a directive, and without one
    // the comment would comment it out: no comment is added.
    {"HashAfter", "namespace a {\nint x;\nint y;\n} #include <x>\n",
     "namespace a {\nint x;\nint y;\n} #include <x>\n"},
    {"HashAfterEscapedLineBreak",
     "namespace a {\nint x;\nint y;\n}; \\\n#include <x>\n",
     "namespace a {\nint x;\nint y;\n}; \\\n#include <x>\n"},
    {"AtEndOfFileWithoutNewline", "namespace a {\nint x;\nint y;\n}",
     "namespace a {\nint x;\nint y;\n}// namespace a"},
    {"Nested", "namespace a {\nnamespace b {\nint x;\nint y;\n}\n}\n",
     "namespace a {\nnamespace b {\nint x;\nint y;\n}// namespace b\n"
     "}// namespace a\n"},
    {"NotANamespace", "struct a {\nint x;\nint y;\n};\n",
     "struct a {\nint x;\nint y;\n};\n"},
    {"ExternBlock", "extern \"C\" {\nint x;\nint y;\n}\n",
     "extern \"C\" {\nint x;\nint y;\n}\n"},
};

TEST(NamespaceEndCommentsFixerTest, AddsMissingComments) {
  check(std::begin(AddedComments), std::end(AddedComments));
}

// Comments the pattern accepts as end comments of the namespace itself.
const FixCase KeptComments[] = {
    {"Plain", "namespace a {\nint x;\nint y;\n} // namespace a\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n"},
    {"AfterAttributeMacro",
     "namespace std VISIBLE(default) {\nint x;\nint y;\n} // namespace std\n",
     "namespace std VISIBLE(default) {\nint x;\nint y;\n} // namespace std\n"},
    {"EndOf", "namespace a {\nint x;\nint y;\n} // end of namespace a\n",
     "namespace a {\nint x;\nint y;\n} // end of namespace a\n"},
    {"WordsInOtherCase",
     "namespace a {\nint x;\nint y;\n} // End Of NAMESPACE a\n",
     "namespace a {\nint x;\nint y;\n} // End Of NAMESPACE a\n"},
    {"EndWithPeriod", "namespace a {\nint x;\nint y;\n} // end namespace a.\n",
     "namespace a {\nint x;\nint y;\n} // end namespace a.\n"},
    {"BlockComment", "namespace a {\nint x;\nint y;\n} /* namespace a */\n",
     "namespace a {\nint x;\nint y;\n} /* namespace a */\n"},
    {"AnonymousWord", "namespace {\nint x;\nint y;\n} // anonymous namespace\n",
     "namespace {\nint x;\nint y;\n} // anonymous namespace\n"},
    {"UnnamedBare", "namespace {\nint x;\nint y;\n} // namespace\n",
     "namespace {\nint x;\nint y;\n} // namespace\n"},
    {"Qualified", "namespace a::b {\nint x;\nint y;\n} // namespace a::b\n",
     "namespace a::b {\nint x;\nint y;\n} // namespace a::b\n"},
};

// End comments that name another namespace are rewritten in place.
const FixCase CorrectedComments[] = {
    {"OtherName", "namespace a {\nint x;\nint y;\n} // namespace b\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n"},
    {"NamesCompareExactly", "namespace a {\nint x;\nint y;\n} // namespace A\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n"},
    {"AnonymousWordOnNamed",
     "namespace a {\nint x;\nint y;\n} // anonymous namespace\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n"},
    {"NameOnAnonymous", "namespace {\nint x;\nint y;\n} // namespace a\n",
     "namespace {\nint x;\nint y;\n} // namespace\n"},
    {"BareOnNamed", "namespace a {\nint x;\nint y;\n} // namespace\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n"},
    {"BlockCommentOtherName",
     "namespace a {\nint x;\nint y;\n} /* end of namespace b */\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n"},
    // Correcting does not depend on the body's length.
    {"ShortNamespace", "namespace a {\n} // namespace b\n",
     "namespace a {\n} // namespace a\n"},
    // A block comment followed by code keeps the code on its own line.
    {"BlockCommentThenCode",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ int z;\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n int z;\n"},
    {"BlockCommentThenHash",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ #include <x>\n",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ #include <x>\n"},
    // Only comments stand between the comment and the `#`.
    {"BlockCommentsThenHash",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ /* c */ #include "
     "<x>\n",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ /* c */ #include "
     "<x>\n"},
    {"BlockCommentsThenEscapedHash",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ /* c */ \\\n#x\n",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ /* c */ \\\n#x\n"},
    {"BlockCommentThenEscapedLineBreak",
     "namespace a {\nint x;\nint y;\n} /* namespace b */ \\\nint z;\n",
     "namespace a {\nint x;\nint y;\n} // namespace a\n \\\nint z;\n"},
};

// A comment after the brace that is no end comment is the user's: it is
// neither overwritten nor joined by an added one.
const FixCase UserComments[] = {
    {"LineComment", "namespace a {\nint x;\nint y;\n} // see bug 12\n",
     "namespace a {\nint x;\nint y;\n} // see bug 12\n"},
    {"BlockComment", "namespace a {\nint x;\nint y;\n} /* keep */\n",
     "namespace a {\nint x;\nint y;\n} /* keep */\n"},
    {"MentionsNamespace",
     "namespace a {\nint x;\nint y;\n} // namespace a ends here\n",
     "namespace a {\nint x;\nint y;\n} // namespace a ends here\n"},
    {"AfterSemicolon", "namespace a {\nint x;\nint y;\n}; // keep\n",
     "namespace a {\nint x;\nint y;\n}; // keep\n"},
};

TEST(NamespaceEndCommentsFixerTest, ExistingComments) {
  {
    SCOPED_TRACE("kept");
    check(std::begin(KeptComments), std::end(KeptComments));
  }
  {
    SCOPED_TRACE("corrected");
    check(std::begin(CorrectedComments), std::end(CorrectedComments));
  }
  {
    SCOPED_TRACE("user's own");
    check(std::begin(UserComments), std::end(UserComments));
  }
}

TEST(NamespaceEndCommentsFixerTest, CommentBeforeTheClosingBrace) {
  // The end comment must follow the brace, never comment it out.
  EXPECT_EQ("namespace a {\nint x;\nint y;\n/* c */ }// namespace a\n",
            fix("namespace a {\nint x;\nint y;\n/* c */ }\n"));
}

const FixCase CompactCases[] = {
    {"InnerCommentsMergedIntoOuter",
     "namespace a { namespace b {\nint x;\nint y;\n}}\n",
     "namespace a { namespace b {\nint x;\nint y;\n}}// namespace a::b\n"},
    {"ThreeLevels", "namespace a { namespace b { namespace c {\nint x;\n}}}\n",
     "namespace a { namespace b { namespace c {\nint x;\n}}}"
     "// namespace a::b::c\n"},
    {"InnerEndCommentDropped",
     "namespace a {\nnamespace b {\nint x;\nint y;\n} // namespace b\n"
     "} // namespace a\n",
     "namespace a {\nnamespace b {\nint x;\nint y;\n} \n"
     "} // namespace a::b\n"},
    {"InnerUserCommentKept",
     "namespace a {\nnamespace b {\nint x;\nint y;\n} // see bug 12\n}\n",
     "namespace a {\nnamespace b {\nint x;\nint y;\n} // see bug 12\n"
     "}// namespace a::b\n"},
    // b was not opened on the line right after a's: nothing is joined.
    {"NotConsecutive",
     "namespace a {\nint w;\nnamespace b {\nint x;\nint y;\n}\n}\n",
     "namespace a {\nint w;\nnamespace b {\nint x;\nint y;\n}// namespace b\n"
     "}// namespace a\n"},
};

TEST(NamespaceEndCommentsFixerTest, CompactNamespaces) {
  check(std::begin(CompactCases), std::end(CompactCases), compact());
}

TEST(NamespaceEndCommentsFixerTest, OnlyAffectedClosingLines) {
  const std::string Code = "namespace a {\nint x;\nint y;\n}\n"
                           "namespace b {\nint x;\nint y;\n}\n";
  const unsigned SecondBrace = unsigned(Code.rfind('}'));
  EXPECT_EQ("namespace a {\nint x;\nint y;\n}\n"
            "namespace b {\nint x;\nint y;\n}// namespace b\n",
            fixRanges(Code, {tooling::Range(SecondBrace, 0)}));
  // A range over the opening line only does not touch the closing brace.
  EXPECT_EQ(Code, fixRanges(Code, {tooling::Range(0, 5)}));
  EXPECT_EQ(Code, fixRanges(Code, {}));
}

TEST(NamespaceEndCommentsFixerTest, FormattingOffAndDirectives) {
  const std::string Off = "// tresk-format off\nnamespace a {\nint x;\nint y;\n"
                          "}\n// tresk-format on\n";
  EXPECT_EQ(Off, fix(Off));
  // Braces inside a macro definition are not namespace ends.
  const std::string Macro =
      "#define NS namespace a { \\\n  int x; \\\n  int y; \\\n  }\n";
  EXPECT_EQ(Macro, fix(Macro));
}

TEST(NamespaceEndCommentsFixerTest, EveryRunHandlesTheBraceOnce) {
  // Each branch yields a run over the same closing brace; the first run
  // decides and later runs leave the brace alone, so nothing conflicts.
  const std::string Code =
      "namespace a {\n#if X\nint x;\n#else\nint y;\n#endif\nint z;\n}\n";
  testing::internal::CaptureStderr();
  std::string Fixed = fix(Code);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ("namespace a {\n#if X\nint x;\n#else\nint y;\n#endif\nint z;\n"
            "}// namespace a\n",
            Fixed);
}

// The pipeline runs the pass for C++ when FixNamespaceComments is set, and
// the formatter then places the comment.
TEST(NamespaceEndCommentsFixerTest, InThePipeline) {
  const std::string Code = "namespace a {\nint x;\nint y;\n}\n";
  auto Format = [&](const FormatStyle &Style, const std::string &FileName) {
    return applied(Code, reformat(Style, Code, whole(Code), FileName));
  };
  EXPECT_EQ("namespace a {\nint x;\nint y;\n} // namespace a\n",
            Format(getOVRAStyle(), "a.cpp"));
  FormatStyle Off = getOVRAStyle();
  Off.FixNamespaceComments = false;
  EXPECT_EQ(Code, Format(Off, "a.cpp"));
  FormatStyle ObjC = getOVRAStyle();
  ObjC.Language = FormatStyle::LanguageKind::ObjC;
  EXPECT_EQ(Code, Format(ObjC, "a.mm"));

  const std::string Nested =
      "namespace a {\nnamespace b {\nint x;\nint y;\n}\n}\n";
  EXPECT_EQ(
      "namespace a { namespace b {\nint x;\nint y;\n}} // namespace a::b\n",
      applied(Nested, reformat(compact(), Nested, whole(Nested), "a.cpp")));
}

} // namespace
