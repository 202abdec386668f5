// Language guessing and getStyle: predefined names, inline styles, the
// walk up the directory tree for configuration files, and the fallback.
#include "Basic/VirtualFileSystem.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Style/Format.h"
#include "StyleTestHelpers.h"
#include "System/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <fstream>

using namespace tresk::format;
using tresk::vfs::InMemoryFileSystem;

namespace {

using LK = FormatStyle::LanguageKind;

// Checks how a style is chosen for a source file: first the language guessed from the name and,
// for one extension, from the text, then the style that getStyle returns or the error it reports.
// The fixture tests put configuration files into an in-memory tree and query it through lookup,
// which fails the test on an error, or lookupError, which hands back the message. Both use the
// same FS, so a file added between two lookups can change the later answer. The last test passes a
// null file system and walks real directories instead. Whole styles are compared through
// styletest::diff, where an empty set means agreement.
TEST(StyleLookupTest, GuessesLanguageFromNameAndHeaderContents) {
  struct Case {
    const char *Name;
    const char *Code;
    LK Expected;
  };
  // The header rows mark the edges of the text check: "@end // X" and a final "@end" without a
  // newline count, "@endif" does not. A leading "-" counts in "- (void)m;" but not in "-(c);",
  // which continues a subtraction.
  const Case Cases[] = {
      {"a.java", "", LK::Java},
      {"a.JAVA", "", LK::Cpp}, // exact case
      {"a.js", "", LK::JavaScript},
      {"a.JS", "", LK::JavaScript},
      {"a.Ts", "", LK::JavaScript},
      {"a.m", "", LK::ObjC},
      {"a.mm", "", LK::ObjC},
      {"a.M", "", LK::Cpp}, // exact case
      {"a.proto", "", LK::Proto},
      {"a.PROTO", "", LK::Proto},
      {"a.protodevel", "", LK::Proto},
      {"a.textpb", "", LK::TextProto},
      {"a.pb.txt", "", LK::TextProto},
      {"a.TEXTPROTO", "", LK::TextProto},
      {"a.asciipb", "", LK::TextProto},
      {"a.txt", "", LK::Cpp},
      {"a.TD", "", LK::Marlic},
      {"a.td", "", LK::Marlic},
      {"a.cc", "@end", LK::Cpp},
      {"noext", "", LK::Cpp},
      // Only ".h" (exact case) is sniffed for Objective-C.
      {"a.h", "", LK::Cpp},
      {"a.h", "@interface X\n@end\n", LK::ObjC},
      {"a.h", "x\n@end // X", LK::ObjC},
      {"a.h", "@interface X\n@end", LK::ObjC},
      {"a.h", "int f();\n- (void)m;", LK::ObjC},
      {"a.h", "int f();\n+ (void)m;", LK::ObjC},
      {"a.h", "int a = b\n-(c);", LK::Cpp},
      {"a.h", "x\n@endif\n", LK::Cpp},
      {"a.H", "@interface X\n@end\n", LK::Cpp},
      {"a.hpp", "@interface X\n@end\n", LK::Cpp},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, guessLanguage(C.Name, C.Code))
        << C.Name << " with code '" << C.Code << "'";
  // The name alone gives Cpp for a header; the Objective-C results above come from the text that
  // guessLanguage also receives.
  EXPECT_EQ(LK::Cpp, getLanguageByFileName("a.h"));
}

TEST(StyleLookupTest, LanguageNamesForMessages) {
  EXPECT_STREQ("C++", getLanguageName(LK::Cpp));
  EXPECT_STREQ("Objective-C", getLanguageName(LK::ObjC));
  EXPECT_STREQ("TextProto", getLanguageName(LK::TextProto));
  EXPECT_STREQ("Unknown", getLanguageName(LK::Marlic));
  EXPECT_STREQ("Unknown", getLanguageName(LK::None));
}

/// A fixture over an in-memory tree; files are added with their text.
class StyleLookupTreeTest : public ::testing::Test {
protected:
  // Handed to getStyle as a raw pointer, so this member keeps the tree alive during a test.
  // Assigning a new file system drops the files added so far.
  ovra::IntrusiveRefCntPtr<InMemoryFileSystem> FS{new InMemoryFileSystem()};

  // A failed ASSERT_TRUE returns from this function only: the test is marked as failed, but its
  // body goes on. The macro also needs a function that returns void.
  void add(const std::string &Path, const std::string &Text) {
    // The buffer is made from a copy because Text is usually a temporary that is gone before a
    // lookup reads the file.
    ASSERT_TRUE(
        FS->addFile(Path, 0, ovra::MemoryBuffer::getMemBufferCopy(Text)))
        << Path;
  }

  /// The style, or the error message prefixed with "error: ".
  FormatStyle lookup(const char *StyleName, const char *FileName,
                     const char *Fallback = "OVRA", const char *Code = "") {
    ovra::ValueOrError<FormatStyle> S =
        getStyle(StyleName, FileName, Fallback, Code, FS.get());
    if (!S) {
      // ASSERT macros cannot be used in a function that returns a value, so the failure is
      // recorded and a plain OVRA style returned. Checks in the caller may then fail as well,
      // after the real message.
      ADD_FAILURE() << "lookup failed: " << ovra::toString(S.takeError());
      return getOVRAStyle();
    }
    return *S;
  }

  // The counterpart for lookups that must fail. A lookup that succeeds yields "<no error>", which
  // equals none of the expected messages, so the caller's comparison fails.
  std::string lookupError(const char *StyleName, const char *FileName,
                          const char *Fallback = "OVRA",
                          const char *Code = "") {
    ovra::ValueOrError<FormatStyle> S =
        getStyle(StyleName, FileName, Fallback, Code, FS.get());
    if (S)
      return "<no error>";
    return ovra::toString(S.takeError());
  }
};

TEST_F(StyleLookupTreeTest, PredefinedNamesAndTheirErrors) {
  FormatStyle Google = getGoogleStyle(LK::Java);
  // The .java name must select the Java variant of the predefined style, and the style name is
  // matched regardless of case.
  EXPECT_TRUE(styletest::diff(Google, lookup("Google", "/x/a.java")).empty());
  EXPECT_TRUE(styletest::diff(Google, lookup("google", "/x/a.java")).empty());
  FormatStyle None = lookup("none", "/x/a.cc");
  EXPECT_TRUE(None.DisableFormat);

  struct Case {
    const char *Style;
    const char *Fallback;
    // Compared as a whole string, so for an empty fallback the message ends at the opening quote.
    const char *Message;
  };
  const Case Cases[] = {
      // The fallback is checked first, whatever the style name.
      {"Google", "nonsense", "Invalid fallback style \"nonsense"},
      {"file", "", "Invalid fallback style \""},
      {"{IndentWidth: 4}", "bad", "Invalid fallback style \"bad"},
      {"Googel", "OVRA", "Invalid value for -style"},
      {"", "OVRA", "Invalid value for -style"},
      {"files", "OVRA", "Invalid value for -style"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Message, lookupError(C.Style, "/x/a.cc", C.Fallback))
        << C.Style << " / " << C.Fallback;
}

TEST_F(StyleLookupTreeTest, InlineStylesStartFromTheBaseForTheGuessedLanguage) {
  FormatStyle S = lookup("{IndentWidth: 7}", "/x/a.java");
  FormatStyle Expected = getOVRAStyle();
  // diff covers Language too, so the expected base must carry the guessed language and not only
  // the new width.
  Expected.Language = LK::Java;
  Expected.IndentWidth = 7;
  EXPECT_TRUE(styletest::diff(Expected, S).empty());

  // BasedOnStyle uses the guessed language.
  S = lookup("{BasedOnStyle: Google, ColumnLimit: 120}", "/x/a.java");
  Expected = getGoogleStyle(LK::Java);
  Expected.ColumnLimit = 120;
  EXPECT_TRUE(styletest::diff(Expected, S).empty());

  // A configuration file on the way is not consulted for inline styles.
  add("/x/.tresk-format", "IndentWidth: 3\n");
  // Width 2 comes from the built-in base; 3 would mean that the file had been read.
  EXPECT_EQ(2u, lookup("{ColumnLimit: 100}", "/x/a.cc").IndentWidth);

  // The text names JavaScript while x.cc is guessed as C++. Such a mismatch has a message of its
  // own, distinct from that for a malformed value.
  EXPECT_EQ("Error parsing -style: Unsuitable",
            lookupError("{Language: JavaScript}", "/x/a.cc"));
  EXPECT_EQ("Error parsing -style: Invalid argument",
            lookupError("{IndentWidth: x}", "/x/a.cc"));
  // A stray closing brace must end with an error, not hang or pass.
  EXPECT_EQ("Error parsing -style: Invalid argument",
            lookupError("{IndentWidth: 4}}", "/x/a.cc"));
  EXPECT_EQ("Error parsing -style: Invalid argument",
            lookupError("{IndentWidth: 4},", "/x/a.cc"));
}

TEST_F(StyleLookupTreeTest, NearestConfigurationFileWins) {
  add("/a/.tresk-format", "IndentWidth: 3\n");
  add("/a/b/.tresk-format", "IndentWidth: 5\n");
  add("/a/b/c/x.cc", "");
  // The walk starts in /a/b/c, which has no configuration file, and stops in /a/b with 5 before it
  // reaches /a.
  EXPECT_EQ(5u, lookup("file", "/a/b/c/x.cc").IndentWidth);
  EXPECT_EQ(5u, lookup("FILE", "/a/b/c/x.cc").IndentWidth);
  EXPECT_EQ(3u, lookup("File", "/a/x.cc").IndentWidth);
  // The file need not exist.
  EXPECT_EQ(5u, lookup("file", "/a/b/missing/y.cc").IndentWidth);
  // The configuration starts from the base style for the guessed language.
  FormatStyle Js = lookup("file", "/a/b/c/x.js");
  // The file sets only IndentWidth, so the language and the column limit must come from the base
  // style.
  EXPECT_EQ(LK::JavaScript, Js.Language);
  EXPECT_EQ(80u, Js.ColumnLimit);
}

TEST_F(StyleLookupTreeTest, DotFileBeforeUnderscoreFileAndDirectoriesSkipped) {
  // The underscore file is broken: reading it would fail the lookup.
  add("/d/.tresk-format", "IndentWidth: 6\n");
  add("/d/_tresk-format", "IndentWidth: [\n");
  EXPECT_EQ(6u, lookup("file", "/d/x.cc").IndentWidth);

  add("/e/_tresk-format", "IndentWidth: 9\n");
  EXPECT_EQ(9u, lookup("file", "/e/x.cc").IndentWidth);

  // A directory named like a configuration file is not one.
  add("/f/.tresk-format/inner", "IndentWidth: 1\n");
  // Adding "inner" made .tresk-format a directory, so the search has to go on to the underscore
  // name beside it.
  add("/f/_tresk-format", "IndentWidth: 8\n");
  EXPECT_EQ(8u, lookup("file", "/f/x.cc").IndentWidth);
  add("/g/h/.tresk-format/inner", "IndentWidth: 1\n");
  // /g/h holds no usable file under either name, so here the walk moves on to the parent
  // directory.
  add("/g/.tresk-format", "IndentWidth: 4\n");
  EXPECT_EQ(4u, lookup("file", "/g/h/x.cc").IndentWidth);
}

TEST_F(StyleLookupTreeTest, UnsuitableFilesAreSkippedAndThenReported) {
  // For x.cc this nearer file is passed over, as it covers only JavaScript, and the parent's 7
  // applies; for x.js it fits and gives 1.
  add("/u/v/.tresk-format", "Language: JavaScript\nIndentWidth: 1\n");
  add("/u/.tresk-format", "IndentWidth: 7\n");
  EXPECT_EQ(7u, lookup("file", "/u/v/x.cc").IndentWidth);
  EXPECT_EQ(1u, lookup("file", "/u/v/x.js").IndentWidth);

  add("/p/q/.tresk-format", "Language: Java\n");
  add("/p/_tresk-format", "---\nLanguage: JavaScript\n...\n");
  // When files were found but none fits, the lookup fails instead of using the fallback. The
  // message lists the skipped files from the nearest outwards.
  EXPECT_EQ("Configuration file(s) do(es) not support C++: "
            "/p/q/.tresk-format, /p/_tresk-format",
            lookupError("file", "/p/q/r/x.cc"));
  EXPECT_EQ("Configuration file(s) do(es) not support Objective-C: "
            "/p/q/.tresk-format, /p/_tresk-format",
            lookupError("file", "/p/q/x.m"));
  // A comment-only file is unsuitable too, not an error.
  add("/c/.tresk-format", "# nothing here\n");
  // The .td name is guessed as Marlic, whose name in messages is "Unknown".
  EXPECT_EQ("Configuration file(s) do(es) not support Unknown: "
            "/c/.tresk-format",
            lookupError("file", "/c/x.td"));
}

TEST_F(StyleLookupTreeTest, BrokenConfigurationFilesFailTheLookup) {
  struct Case {
    const char *Text;
  };
  // A blank file is an error, unlike the comment-only file in the test above. So are two documents
  // for the same language, or two that name none.
  const Case Cases[] = {
      {"IndentWidth: [\n"},
      {"NoSuchKey: 1\n"},
      {"Language: Cpp\n---\nLanguage: Cpp\n"},
      {"IndentWidth: 1\n---\nIndentWidth: 2\n"},
      {"\n  \n"},
      {"BasedOnStyle: Nope\n"},
  };
  for (const Case &C : Cases) {
    // Each case writes to the same path, so it needs a tree without the file of the case before.
    FS = new InMemoryFileSystem();
    add("/b/.tresk-format", C.Text);
    EXPECT_EQ("Error reading /b/.tresk-format: Invalid argument",
              lookupError("file", "/b/x.cc"))
        << C.Text;
  }
}

TEST_F(StyleLookupTreeTest, FallbackWhenNothingIsFound) {
  add("/n/x.cc", "");
  FormatStyle S = lookup("file", "/n/x.cc", "Mozilla");
  EXPECT_TRUE(styletest::diff(getMozillaStyle(), S).empty());
  S = lookup("file", "/n/x.java", "google");
  // The fallback, too, is taken in its variant for the guessed language.
  EXPECT_TRUE(styletest::diff(getGoogleStyle(LK::Java), S).empty());
  S = lookup("file", "/n/x.cc", "none");
  EXPECT_TRUE(S.DisableFormat);
  // The "none" fallback switches off include sorting along with formatting.
  EXPECT_FALSE(S.SortIncludes);
}

TEST_F(StyleLookupTreeTest, RelativeNamesAndDotDotStayOnTheRealAncestors) {
  add("/w/build/.tresk-format", "IndentWidth: 5\n");
  add("/w/src/x.cc", "");
  // The relative names below are resolved against this directory, which belongs to FS and not to
  // the process. The result is true on failure, hence ASSERT_FALSE.
  ASSERT_FALSE(FS->setCurrentWorkingDirectory("/w/build"));
  EXPECT_EQ(5u, lookup("file", "x.cc").IndentWidth);
  // "/w/build/../src" is "/w/src": "/w/build" is not above it, so only the
  // fallback applies.
  EXPECT_EQ(2u, lookup("file", "../src/x.cc").IndentWidth);
  // A result of 5 would mean that /w/build had been visited as a textual parent of the name.
  EXPECT_EQ(2u, lookup("file", "/w/build/../src/x.cc").IndentWidth);
  add("/w/.tresk-format", "IndentWidth: 3\n");
  EXPECT_EQ(3u, lookup("file", "../src/./x.cc").IndentWidth);
}

TEST(StyleLookupRealTreeTest, WalksTheOperatingSystemFileSystem) {
  styletest::TempDir Dir;
  // Checked before use: with an empty path the directories below would be made at the root, as
  // "/top".
  ASSERT_FALSE(Dir.path().empty());
  const std::string Top = Dir.path() + "/top";
  const std::string Mid = Top + "/mid";
  const std::string Leaf = Mid + "/leaf";
  // mkdir creates one level at a time, so the parents come first.
  ASSERT_EQ(0, ::mkdir(Top.c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(Mid.c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(Leaf.c_str(), 0700));
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a lookup reads it.
  std::ofstream(Top + "/_tresk-format") << "BasedOnStyle: WebKit\n";
  std::ofstream(Mid + "/.tresk-format")
      << "---\nLanguage: JavaScript\nIndentWidth: 6\n...\n";

  // For x.cc the walk passes mid, whose file covers only JavaScript, and takes the WebKit style
  // from top.
  ovra::ValueOrError<FormatStyle> S =
      getStyle("file", Leaf + "/x.cc", "OVRA", "", nullptr);
  ASSERT_TRUE(bool(S)) << ovra::toString(S.takeError());
  EXPECT_TRUE(styletest::diff(getWebKitStyle(), *S).empty());

  S = getStyle("file", Leaf + "/x.js", "OVRA", "", nullptr);
  ASSERT_TRUE(bool(S)) << ovra::toString(S.takeError());
  EXPECT_EQ(6u, S->IndentWidth);
  EXPECT_EQ(LK::JavaScript, S->Language);

  // An unreadable configuration file is reported by its system message.
  if (::geteuid() != 0) {
    // Mode 0 removes read permission, but the superuser could still read the file, hence the user
    // check.
    ASSERT_EQ(0, ::chmod((Mid + "/.tresk-format").c_str(), 0));
    S = getStyle("file", Leaf + "/x.js", "OVRA", "", nullptr);
    ASSERT_FALSE(bool(S));
    // The bare system text is expected, without the "Error reading" prefix and path that a
    // malformed file gets. The walk does not go on to top either.
    EXPECT_EQ("Permission denied", ovra::toString(S.takeError()));
  }
}

} // namespace
