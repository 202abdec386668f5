// File names turned into module identifiers.

#include "HeaderSearch/SanitizeFilename.h"

#include "Foundation/SmallString.h"

#include <gtest/gtest.h>

using namespace tresk;

namespace {

TEST(SanitizeFilename, RewritesNamesIntoIdentifiers) {
  struct Case {
    const char *Input;
    const char *Expected;
  };
  const Case Cases[] = {
      {"Foo", "Foo"},
      {"foo-bar", "foo_bar"},
      {"my.module", "my_module"},
      {"a b", "a_b"},
      {"$x", "_x"},
      {"-if", "_if"},
      {"3d", "_3d"},
      {"3", "_3"},
      {"9class", "_9class"},
      {"caf\xc3\xa9", "caf__"}, // two UTF-8 bytes, two underscores
      // Keywords gain one underscore, whatever the language.
      {"class", "class_"},
      {"while", "while_"},
      {"_Bool", "_Bool_"},
      {"__declspec", "__declspec_"},
      {"__unknown_anytype", "__unknown_anytype_"},
      {"__objc_yes", "__objc_yes_"},
      {"L__FUNCTION__", "L__FUNCTION___"},
      {"__is_pod", "__is_pod_"},
      {"image2d_t", "image2d_t_"},
      {"read_only", "read_only_"},
      {"pipe", "pipe_"},
      {"private", "private_"},
      {"import", "import_"},
      {"__asm__", "__asm___"},
      // Operator words and @-only words are not keywords here.
      {"and", "and"},
      {"xor", "xor"},
      {"interface", "interface"},
      {"not_keyword", "not_keyword"},
      {"synthesize", "synthesize"},
      // Rewriting can produce a keyword, which then gains its underscore.
      {"char16-t", "char16_t_"},
      {"if-", "if_"},
  };
  for (const Case &C : Cases) {
    ovra::SmallString<32> Buffer;
    ovra::StringRef Result = sanitizeFilenameAsIdentifier(C.Input, Buffer);
    EXPECT_EQ(C.Expected, Result.str()) << "input: " << C.Input;
  }
}

TEST(SanitizeFilename, ValidNamesAreNotCopied) {
  ovra::SmallString<32> Buffer;
  ovra::StringRef Input = "Foo_Bar9";
  ovra::StringRef Result = sanitizeFilenameAsIdentifier(Input, Buffer);
  EXPECT_EQ(Input.data(), Result.data());
  EXPECT_TRUE(Buffer.empty());

  ovra::StringRef Empty;
  Result = sanitizeFilenameAsIdentifier(Empty, Buffer);
  EXPECT_TRUE(Result.empty());
  EXPECT_TRUE(Buffer.empty());

  // A rewritten name lives in the buffer.
  Result = sanitizeFilenameAsIdentifier("a-b", Buffer);
  EXPECT_EQ(Buffer.data(), Result.data());
}

TEST(SanitizeFilename, KeywordSetIsFixed) {
  // 311 distinct words, whatever the language options.
  EXPECT_TRUE(isModuleNameKeyword("catch"));
  EXPECT_TRUE(isModuleNameKeyword("protected"));
  EXPECT_FALSE(isModuleNameKeyword("class_"));
  EXPECT_FALSE(isModuleNameKeyword("bitand"));
  EXPECT_FALSE(isModuleNameKeyword("autoreleasepool"));
  EXPECT_FALSE(isModuleNameKeyword(""));
}

} // namespace
