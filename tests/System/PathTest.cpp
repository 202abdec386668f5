/*
 * Checks the path functions as pure text operations, in POSIX and Windows syntax, with no file
 * system access. Most tests are tables of a path, a style and the expected results, run through
 * one loop. Splitting into components comes first, then the queries for single parts, then the
 * functions that edit a SmallString in place. The last tests depend on environment variables and
 * set these through guards, so the settings of whoever runs the tests do not matter.
 */
#include "System/Path.h"

#include "Foundation/SmallString.h"
#include "SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovra;
namespace path = ovra::sys::path;
using path::Style;

namespace {

// The style is passed to begin alone, as end only marks a position. The POSIX default keeps
// results independent of the host.
std::vector<std::string> forward(StringRef P, Style S = Style::posix) {
  std::vector<std::string> Out;
  for (auto I = path::begin(P, S), E = path::end(P); I != E; ++I)
    Out.push_back(I->str());
  return Out;
}

std::vector<std::string> backward(StringRef P, Style S = Style::posix) {
  std::vector<std::string> Out;
  for (auto I = path::rbegin(P, S), E = path::rend(P); I != E; ++I)
    Out.push_back(I->str());
  return Out;
}

using Parts = std::vector<std::string>;

// Backward is spelled out rather than derived, because two rows are not mirror images: "//" and
// the Windows path "c:a" give fewer parts when walked from the end.
struct IterCase {
  const char *Path;
  Style S;
  Parts Forward;
  Parts Backward;
};

TEST(PathTest, ComponentIteration) {
  // A trailing separator counts as a final "." component, and a run of separators splits only
  // once. Exactly two leading separators followed by a name form a root name such as "//net"; with
  // three, as in "///a", there is only a root directory.
  const IterCase Cases[] = {
      {"", Style::posix, {}, {}},
      {"a", Style::posix, {"a"}, {"a"}},
      {"/", Style::posix, {"/"}, {"/"}},
      {"/a", Style::posix, {"/", "a"}, {"a", "/"}},
      {"a/b/", Style::posix, {"a", "b", "."}, {".", "b", "a"}},
      {"/a//b", Style::posix, {"/", "a", "b"}, {"b", "a", "/"}},
      {"///a", Style::posix, {"/", "a"}, {"a", "/"}},
      {"../a/.", Style::posix, {"..", "a", "."}, {".", "a", ".."}},
      {"//net/a", Style::posix, {"//net", "/", "a"}, {"a", "/", "//net"}},
      {"//net", Style::posix, {"//net"}, {"//net"}},
      {"//net/", Style::posix, {"//net", "/"}, {"/", "//net"}},
      {"//", Style::posix, {"/", "."}, {"."}},
      // A backslash is an ordinary character in POSIX syntax.
      {"a\\b", Style::posix, {"a\\b"}, {"a\\b"}},
      {"c:/a", Style::windows, {"c:", "/", "a"}, {"a", "/", "c:"}},
      {"c:\\a\\b",
       Style::windows,
       {"c:", "\\", "a", "b"},
       {"b", "a", "\\", "c:"}},
      {"c:a", Style::windows, {"c:", "a"}, {"c:a"}},
      {"\\\\net\\a",
       Style::windows,
       {"\\\\net", "\\", "a"},
       {"a", "\\", "\\\\net"}},
  };
  for (const IterCase &C : Cases) {
    EXPECT_EQ(C.Forward, forward(C.Path, C.S)) << "forward: " << C.Path;
    EXPECT_EQ(C.Backward, backward(C.Path, C.S)) << "backward: " << C.Path;
  }
}

TEST(PathTest, IteratorsOfDifferentPathsDiffer) {
  // Equality compares the path's start, not only the position.
  std::string A = "x/y", B = "x/y";
  EXPECT_NE(path::begin(A), path::begin(B));
  EXPECT_EQ(path::begin(A), path::begin(A));
  auto I = path::begin(A);
  ++I;
  // The difference is in bytes, not steps: one increment moves from 'x' to 'y', which is at offset
  // 2.
  EXPECT_EQ(2, I - path::begin(A));
}

// An empty string means that the path lacks the part; the has_ checks below rely on this.
struct QueryCase {
  const char *Path;
  Style S;
  const char *RootName, *RootDir, *RootPath, *Relative, *Parent, *Filename,
      *Stem, *Ext;
  // POSIX syntax needs only a root directory, Windows syntax a root name as well. Hence "/a" is
  // absolute in the first and relative in the second.
  bool Absolute;
};

TEST(PathTest, Queries) {
  // In "/a/" the file name is the implied ".", so the parent is "/a" and not "/". The last dot
  // splits stem from extension, even a leading one: ".b" has an empty stem. The names "." and ".."
  // are exempt and have no extension.
  const QueryCase Cases[] = {
      // Path      S             name     dir   root      rel     parent
      //   filename  stem   ext    absolute
      {"", Style::posix, "", "", "", "", "", "", "", "", false},
      {"/", Style::posix, "", "/", "/", "", "", "/", "/", "", true},
      {"/a", Style::posix, "", "/", "/", "a", "/", "a", "a", "", true},
      {"/a/", Style::posix, "", "/", "/", "a/", "/a", ".", ".", "", true},
      {"a/b", Style::posix, "", "", "", "a/b", "a", "b", "b", "", false},
      {"a", Style::posix, "", "", "", "a", "", "a", "a", "", false},
      {"a/b/", Style::posix, "", "", "", "a/b/", "a/b", ".", ".", "", false},
      {"./", Style::posix, "", "", "", "./", ".", ".", ".", "", false},
      {"//", Style::posix, "", "/", "/", "/", "", ".", ".", "", true},
      {"//net/a", Style::posix, "//net", "/", "//net/", "a", "//net/", "a", "a",
       "", true},
      {"//net", Style::posix, "//net", "", "//net", "", "", "//net", "//net",
       "", false},
      {"a/.b", Style::posix, "", "", "", "a/.b", "a", ".b", "", ".b", false},
      {"..", Style::posix, "", "", "", "..", "", "..", "..", "", false},
      {"d/a.tar.gz", Style::posix, "", "", "", "d/a.tar.gz", "d", "a.tar.gz",
       "a.tar", ".gz", false},
      {"a.", Style::posix, "", "", "", "a.", "", "a.", "a", ".", false},
      {"c:/a", Style::windows, "c:", "/", "c:/", "a", "c:/", "a", "a", "",
       true},
      {"c:\\x.y", Style::windows, "c:", "\\", "c:\\", "x.y", "c:\\", "x.y", "x",
       ".y", true},
      // A root directory without a drive is not absolute in Windows syntax.
      {"/a", Style::windows, "", "/", "/", "a", "/", "a", "a", "", false},
  };
  for (const QueryCase &C : Cases) {
    StringRef P = C.Path;
    SCOPED_TRACE(C.Path);
    EXPECT_EQ(C.RootName, path::root_name(P, C.S).str());
    EXPECT_EQ(C.RootDir, path::root_directory(P, C.S).str());
    EXPECT_EQ(C.RootPath, path::root_path(P, C.S).str());
    EXPECT_EQ(C.Relative, path::relative_path(P, C.S).str());
    EXPECT_EQ(C.Parent, path::parent_path(P, C.S).str());
    EXPECT_EQ(C.Filename, path::filename(P, C.S).str());
    EXPECT_EQ(C.Stem, path::stem(P, C.S).str());
    EXPECT_EQ(C.Ext, path::extension(P, C.S).str());
    EXPECT_EQ(C.Absolute, path::is_absolute(P, C.S));
    EXPECT_EQ(!C.Absolute, path::is_relative(P, C.S));
    // The first character tells whether the expected part is empty, so each has_ answer follows
    // from the same column as the part itself.
    EXPECT_EQ(*C.RootName != '\0', path::has_root_name(P, C.S));
    EXPECT_EQ(*C.RootDir != '\0', path::has_root_directory(P, C.S));
    EXPECT_EQ(*C.RootPath != '\0', path::has_root_path(P, C.S));
    EXPECT_EQ(*C.Relative != '\0', path::has_relative_path(P, C.S));
    EXPECT_EQ(*C.Parent != '\0', path::has_parent_path(P, C.S));
    EXPECT_EQ(*C.Filename != '\0', path::has_filename(P, C.S));
    EXPECT_EQ(*C.Stem != '\0', path::has_stem(P, C.S));
    EXPECT_EQ(*C.Ext != '\0', path::has_extension(P, C.S));
  }
}

TEST(PathTest, ExtractedPartsAreViewsIntoThePath) {
  std::string P = "/dir/file.txt";
  StringRef Ref = P;
  // In "/dir/file.txt" the name starts at offset 5 and its dot is at offset 9. Equal addresses
  // show that nothing was copied, so the results live only as long as the path.
  EXPECT_EQ(P.data() + 5, path::filename(Ref).data());
  EXPECT_EQ(P.data() + 9, path::extension(Ref).data());
  EXPECT_EQ(P.data(), path::parent_path(Ref).data());
}

TEST(PathTest, PredicatesRenderTwines) {
  std::string Dir = "/usr";
  EXPECT_TRUE(path::is_absolute(Dir + StringRef("/lib")));
  EXPECT_TRUE(path::has_extension(Twine("a") + Twine(".c")));
  // The piece "/b" has a root directory by itself but "a/b" has none, so the pieces must be joined
  // before the path is judged.
  EXPECT_FALSE(path::has_root_directory(Twine("a") + Twine("/b")));
}

struct AppendCase {
  const char *Base;
  // At most four, the number of components that the append call below passes.
  std::vector<const char *> Components;
  Style S;
  const char *Expected;
};

TEST(PathTest, Append) {
  // If the base ends in a separator, the component loses its leading ones: "a//" and "//b" give
  // "a//b". If only the component has one, it serves as the join. A separator is added when
  // neither side has one, in the form of the style, so "a/" stays as it is in Windows syntax while
  // "a" gains a backslash.
  const AppendCase Cases[] = {
      {"", {"b"}, Style::posix, "b"},
      {"/", {"b"}, Style::posix, "/b"},
      {"a/", {"/b"}, Style::posix, "a/b"},
      {"a", {"/b"}, Style::posix, "a/b"},
      {"a//", {"//b"}, Style::posix, "a//b"},
      // An empty view counts as a component and brings a separator.
      {"a", {""}, Style::posix, "a/"},
      {"a", {"b", "c", "d", "e"}, Style::posix, "a/b/c/d/e"},
      {"a", {"b\\c"}, Style::posix, "a/b\\c"},
      {"a", {"b"}, Style::windows, "a\\b"},
      {"a/", {"\\b"}, Style::windows, "a/b"},
      {"c:", {"a"}, Style::windows, "c:\\a"},
  };
  for (const AppendCase &C : Cases) {
    SmallString<64> P(C.Base);
    std::vector<StringRef> Refs(C.Components.begin(), C.Components.end());
    // Padded to four before the twines are made, since a Twine can refer to an element and a later
    // reallocation would leave it dangling.
    Refs.resize(4);
    unsigned N = static_cast<unsigned>(C.Components.size());
    // Unused places must be Twine(), which append skips. A Twine of an empty StringRef would count
    // as a component and add a separator.
    const Twine T0 = N > 0 ? Twine(Refs[0]) : Twine();
    const Twine T1 = N > 1 ? Twine(Refs[1]) : Twine();
    const Twine T2 = N > 2 ? Twine(Refs[2]) : Twine();
    const Twine T3 = N > 3 ? Twine(Refs[3]) : Twine();
    path::append(P, C.S, T0, T1, T2, T3);
    EXPECT_EQ(C.Expected, P.str().str()) << C.Base;
  }
}

TEST(PathTest, AppendSkipsEmptyKindTwines) {
  SmallString<64> P("a");
  path::append(P, Twine(), Twine());
  EXPECT_EQ("a", P.str());
  // A concatenated twine is one component, so the result is "a/bc" and not "a/b/c".
  path::append(P, Twine("b") + Twine("c"));
  EXPECT_EQ("a/bc", P.str());
}

TEST(PathTest, ReplaceExtension) {
  struct {
    // The dot in Ext is optional and an empty Ext removes the extension. Only the last one is
    // replaced, so "a.tar.gz" keeps ".tar", and ".hidden" counts as all extension.
    const char *Path, *Ext, *Expected;
  } Cases[] = {
      {"a.b/c", "x", "a.b/c.x"}, // a dot before the file name is no extension
      {"a.txt", ".md", "a.md"},  {"a.txt", "", "a"},
      {"dir/a", "", "dir/a"},    {"a.tar.gz", "bz2", "a.tar.bz2"},
      {".hidden", "x", ".x"},
  };
  for (const auto &C : Cases) {
    SmallString<64> P(C.Path);
    path::replace_extension(P, C.Ext);
    EXPECT_EQ(C.Expected, P.str().str()) << C.Path;
  }
}

TEST(PathTest, RemoveDots) {
  struct {
    const char *Path;
    // When set, ".." also cancels the component before it. In "a/../.." the first one cancels "a",
    // and the second has nothing left to cancel and stays. Directly below a root it is dropped
    // instead, so "/../a" becomes "/a".
    bool Fold;
    const char *Expected;
    // The expected return value: true whenever the text differs afterwards, even if only a doubled
    // separator was removed.
    bool Changed;
  } Cases[] = {
      {"/../a", true, "/a", true},
      {"../a", true, "../a", false},
      {"a/../..", true, "..", true},
      {"a//b/./", true, "a/b", true},
      {"", true, "", false},
      {"./", true, "", true},
      {"a/./b/../c", true, "a/c", true},
      {"../../a/..", true, "../..", true},
      {"//net/../a", true, "//net/a", true},
      {"/a/b", true, "/a/b", false},
      {"a/../b/.", false, "a/../b", true},
      {"a//b", false, "a/b", true},
  };
  for (const auto &C : Cases) {
    SmallString<64> P(C.Path);
    EXPECT_EQ(C.Changed, path::remove_dots(P, C.Fold)) << C.Path;
    EXPECT_EQ(C.Expected, P.str().str()) << C.Path;
  }
}

TEST(PathTest, RemoveDotsBeyondInlineRoom) {
  // More than 16 components and 256 bytes move to the heap.
  std::string In, Expected;
  // This builds 550 bytes of input; the result has 40 components and 469 bytes, so both limits are
  // still exceeded after the dots are gone.
  for (int I = 0; I < 40; ++I) {
    In += "component" + std::to_string(I) + "/./";
    Expected += (I ? "/" : "") + ("component" + std::to_string(I));
  }
  SmallString<64> P(In);
  EXPECT_TRUE(path::remove_dots(P, true));
  EXPECT_EQ(Expected, P.str().str());
}

TEST(PathTest, NativePosix) {
  struct {
    // A single backslash becomes a slash, while a pair is kept as an escaped backslash. Scanning
    // runs from the left, so of three backslashes the first two stay and the third is converted.
    const char *In, *Expected;
  } Cases[] = {
      {"a\\b", "a/b"},
      {"a\\\\b", "a\\\\b"},
      {"a\\\\\\b", "a\\\\/b"},
      {"\\", "/"},
      {"", ""},
  };
  for (const auto &C : Cases) {
    SmallString<64> P(C.In);
    path::native(P, Style::posix);
    EXPECT_EQ(C.Expected, P.str().str()) << C.In;
    // The old contents show that this overload replaces the output instead of appending to it.
    SmallString<64> Out("junk");
    path::native(Twine(C.In), Out, Style::posix);
    EXPECT_EQ(C.Expected, Out.str().str()) << C.In;
  }
}

TEST(PathTest, NativeWindowsExpandsHome) {
  systest::EnvGuard Home("HOME", "/home/u");
  SmallString<64> P("~/a/b");
  path::native(P, Style::windows);
  // The inserted home directory is not converted.
  EXPECT_EQ("/home/u\\a\\b", P.str());

  // A tilde with nothing after it is expanded too.
  SmallString<64> Tilde("~");
  path::native(Tilde, Style::windows);
  EXPECT_EQ("/home/u", Tilde.str());

  // Here a name follows the tilde directly, so it is not the home directory and only the separator
  // changes.
  SmallString<64> NotHome("~x/a");
  path::native(NotHome, Style::windows);
  EXPECT_EQ("~x\\a", NotHome.str());
}

TEST(PathTest, SystemTempDirectory) {
  systest::EnvGuard TmpDir("TMPDIR"), Tmp("TMP"), Temp("TEMP"),
      TempDir("TEMPDIR");
  // All four are unset first, so that the fallback "/tmp" can be seen.
  TmpDir.set(nullptr);
  Tmp.set(nullptr);
  Temp.set(nullptr);
  TempDir.set(nullptr);

  SmallString<64> R;
  path::system_temp_directory(true, R);
  EXPECT_EQ("/tmp", R.str());

  // Variables are set from the lowest priority up while the earlier ones stay set, so each result
  // shows the new one winning: TMPDIR, then TMP, then TEMP, with TEMPDIR last.
  TempDir.set("/d4");
  Temp.set("/d3");
  path::system_temp_directory(true, R);
  EXPECT_EQ("/d3", R.str());

  Tmp.set("/d2");
  path::system_temp_directory(true, R);
  EXPECT_EQ("/d2", R.str());

  // Set but empty still wins.
  TmpDir.set("");
  path::system_temp_directory(true, R);
  EXPECT_EQ("", R.str());

  // A directory that must survive reboots ignores the environment.
  TmpDir.set("/d1");
  path::system_temp_directory(false, R);
  EXPECT_EQ("/tmp", R.str());
}

} // namespace
