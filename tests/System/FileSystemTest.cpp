/*
 * Exercises the ovra::sys::fs functions on real files, directories, links and fifos, and compares
 * the answers with direct POSIX calls or with values fixed in tables. Tests on the fixture get a
 * temporary directory of their own; the ones on time clamping, joining to a base and the program's
 * name work without it. Many of the functions return a std::error_code, which converts to true
 * when it holds an error, so EXPECT_FALSE around such a call means success and a std::errc
 * comparison names the failure wanted. Output arguments are often preset to a wrong value, such as
 * 123 or "junk", so that a call which forgets to write them is caught.
 */
#include "System/FileSystem.h"

#include "Foundation/SmallString.h"
#include "System/Path.h"
#include "System/Process.h"
#include "SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <limits>
#include <set>
#include <string>
#include <sys/mman.h>
#include <vector>

using namespace ovra;
namespace fs = ovra::sys::fs;
namespace path = ovra::sys::path;
using systest::TempDir;

namespace {

// GoogleTest builds a new fixture object for each test, so tests share no files. A fatal failure
// in SetUp keeps the test body from running, so bodies can rely on Dir being usable.
class FileSystemTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.ok()); }

  // Resolves links with the C library, independently of the functions under test. Tests need it
  // because the temporary directory may itself be reached through a link, and then its plain path
  // differs from what getcwd reports. Returns an empty string when the path can't be resolved.
  std::string real(const std::string &P) {
    char Buf[PATH_MAX];
    return ::realpath(P.c_str(), Buf) ? std::string(Buf) : std::string();
  }

  TempDir Dir;
};

TEST_F(FileSystemTest, StatusOfEachKind) {
  ASSERT_TRUE(systest::writeFile(Dir / "file", "hello", 0640));
  ASSERT_EQ(0, ::mkdir((Dir / "dir").c_str(), 0755));
  // The target is relative, so it is looked up from the directory that holds the link, whatever
  // the working directory is.
  ASSERT_EQ(0, ::symlink("file", (Dir / "link").c_str()));
  ASSERT_EQ(0, ::mkfifo((Dir / "fifo").c_str(), 0600));

  // The link is asked about twice: without following it is a link, with following it takes the
  // kind of its target.
  struct {
    const char *Name;
    bool Follow;
    fs::file_type Type;
  } Cases[] = {
      {"file", true, fs::file_type::regular_file},
      {"dir", true, fs::file_type::directory_file},
      {"link", false, fs::file_type::symlink_file},
      {"link", true, fs::file_type::regular_file},
      {"fifo", true, fs::file_type::fifo_file},
  };
  for (const auto &C : Cases) {
    fs::file_status S;
    EXPECT_FALSE(fs::status(Dir / C.Name, S, C.Follow)) << C.Name;
    EXPECT_EQ(C.Type, S.type()) << C.Name << " follow=" << C.Follow;
  }

  // The kind questions: only the link question looks at the link itself.
  struct {
    const char *Name;
    bool Directory, Regular, Symlink;
  } Kinds[] = {{"file", false, true, false},
               {"dir", true, false, false},
               {"link", false, true, true},
               {"fifo", false, false, false}};
  for (const auto &K : Kinds) {
    // Answer starts as the opposite of the expected value, so a call that succeeds without writing
    // it fails the test. For "dir", Directory is true, so Answer starts false and has to be turned
    // to true.
    bool Answer = !K.Directory;
    EXPECT_FALSE(fs::is_directory(Dir / K.Name, Answer)) << K.Name;
    EXPECT_EQ(K.Directory, Answer) << K.Name;
    Answer = !K.Regular;
    EXPECT_FALSE(fs::is_regular_file(Dir / K.Name, Answer)) << K.Name;
    EXPECT_EQ(K.Regular, Answer) << K.Name;
    Answer = !K.Symlink;
    EXPECT_FALSE(fs::is_symlink_file(Dir / K.Name, Answer)) << K.Name;
    EXPECT_EQ(K.Symlink, Answer) << K.Name;
  }

  fs::file_status S;
  ASSERT_FALSE(fs::status(Dir / "file", S));
  EXPECT_EQ(5u, S.getSize());
  EXPECT_EQ(fs::perms(0640), S.permissions());
  EXPECT_EQ(::getuid(), S.getUser());
  struct stat St;
  ASSERT_EQ(0, ::stat((Dir / "file").c_str(), &St));
  EXPECT_EQ(St.st_ino, S.getUniqueID().getFile());
  // The expected count is st_mtime, a whole number of seconds, scaled to nanoseconds. This pins
  // two things: the time point counts in nanoseconds, and the fraction of a second is dropped.
  EXPECT_EQ(St.st_mtime * 1000000000LL,
            S.getLastModificationTime().time_since_epoch().count());

  // The descriptor form agrees with the path form.
  int FD = ::open((Dir / "file").c_str(), O_RDONLY);
  ASSERT_GE(FD, 0);
  fs::file_status ByFD;
  EXPECT_FALSE(fs::status(FD, ByFD));
  ::close(FD);
  EXPECT_EQ(S.getUniqueID(), ByFD.getUniqueID());
  EXPECT_EQ(fs::file_type::regular_file, ByFD.type());
}

TEST_F(FileSystemTest, StatusOfFailedQueries) {
  ASSERT_TRUE(systest::writeFile(Dir / "file", "x"));
  ASSERT_EQ(0, ::symlink("missing", (Dir / "dangling").c_str()));

  // A name that can't be found gives file_not_found, while other errors give status_error:
  // "file/sub" treats a regular file as a directory. The dangling link counts as not found because
  // following it leads to a missing target.
  struct {
    const char *Name;
    bool Follow;
    std::errc Error;
    fs::file_type Type;
  } Cases[] = {
      {"missing", true, std::errc::no_such_file_or_directory,
       fs::file_type::file_not_found},
      {"file/sub", true, std::errc::not_a_directory,
       fs::file_type::status_error},
      {"dangling", true, std::errc::no_such_file_or_directory,
       fs::file_type::file_not_found},
  };
  for (const auto &C : Cases) {
    // A status that held values before is reset completely.
    fs::file_status S;
    ASSERT_FALSE(fs::status(Dir / "file", S));
    std::error_code EC = fs::status(Dir / C.Name, S, C.Follow);
    // Two error_code values are equal only if their categories match as well as their numbers, so
    // status has to report in the generic category. The bare std::errc comparisons in other tests
    // go through error_condition and are less strict.
    EXPECT_EQ(std::make_error_code(C.Error), EC) << C.Name;
    EXPECT_EQ(C.Type, S.type()) << C.Name;
    EXPECT_EQ(fs::perms_not_known, S.permissions()) << C.Name;
    EXPECT_EQ(0u, S.getSize()) << C.Name;
    EXPECT_EQ(fs::UniqueID(), S.getUniqueID()) << C.Name;
  }

  // Without following, the link itself is examined, and it exists even though its target doesn't.
  fs::file_status Dangling;
  EXPECT_FALSE(fs::status(Dir / "dangling", Dangling, false));
  EXPECT_TRUE(fs::is_symlink_file(Dangling));

  fs::UniqueID ID(7, 9);
  EXPECT_TRUE(fs::getUniqueID(Dir / "missing", ID));
  EXPECT_EQ(fs::UniqueID(7, 9), ID) << "written only on success";
}

// A file may carry any time; far ones clamp to the time point's range
// instead of overflowing.
TEST(FileSystemStatusTest, FarTimesClampToTheTimePointRange) {
  using std::chrono::system_clock;
  // The largest number of whole seconds that fits a signed 64-bit count of nanoseconds:
  // 9223372036. In the table, 1700000000 lies below it and is kept, while 99999999999 lies above
  // it and comes back as Max. Scaling the int64_t extremes by a billion without a check would
  // overflow.
  const int64_t Max = std::numeric_limits<int64_t>::max() / 1000000000LL;
  struct {
    int64_t Seconds, Expected;
  } Cases[] = {{0, 0},
               {1700000000, 1700000000},
               {99999999999, Max},
               {std::numeric_limits<int64_t>::max(), Max},
               {-99999999999, -Max},
               {std::numeric_limits<int64_t>::min(), -Max}};
  for (const auto &C : Cases) {
    fs::basic_file_status S(fs::file_type::regular_file, fs::perms::all_all,
                            C.Seconds, C.Seconds, 0, 0, 0);
    EXPECT_EQ(system_clock::to_time_t(S.getLastModificationTime()), C.Expected)
        << C.Seconds;
    EXPECT_EQ(system_clock::to_time_t(S.getLastAccessedTime()), C.Expected)
        << C.Seconds;
  }
}

// A hard link is another name for the same file, and a symbolic link is followed to it, so both
// must give the ID of "a". File "b" has the same content, which shows that identity doesn't depend
// on what a file holds.
TEST_F(FileSystemTest, UniqueIDFollowsLinks) {
  ASSERT_TRUE(systest::writeFile(Dir / "a", "1"));
  ASSERT_TRUE(systest::writeFile(Dir / "b", "1"));
  ASSERT_EQ(0, ::link((Dir / "a").c_str(), (Dir / "hard").c_str()));
  ASSERT_EQ(0, ::symlink("a", (Dir / "soft").c_str()));

  fs::UniqueID A, B, Hard, Soft;
  ASSERT_FALSE(fs::getUniqueID(Dir / "a", A));
  ASSERT_FALSE(fs::getUniqueID(Dir / "b", B));
  ASSERT_FALSE(fs::getUniqueID(Dir / "hard", Hard));
  ASSERT_FALSE(fs::getUniqueID(Dir / "soft", Soft));
  EXPECT_NE(A, B);
  EXPECT_EQ(A, Hard);
  EXPECT_EQ(A, Soft);

  bool Same = false;
  EXPECT_FALSE(fs::equivalent(Dir / "soft", Dir / "hard", Same));
  EXPECT_TRUE(Same);
  // Same is still true from the call before, so this also checks that a negative answer is
  // written.
  EXPECT_FALSE(fs::equivalent(Dir / "a", Dir / "b", Same));
  EXPECT_FALSE(Same);
  EXPECT_TRUE(fs::equivalent(Dir / "a", Dir / "missing", Same));
}

TEST_F(FileSystemTest, AccessAndExecute) {
  ASSERT_TRUE(systest::writeFile(Dir / "script", "#!/bin/sh\n", 0755));
  ASSERT_TRUE(systest::writeFile(Dir / "plain", "x", 0644));
  ASSERT_EQ(0, ::mkdir((Dir / "dir").c_str(), 0755));

  // The sense flips here: access returns an error code, so false means the file is there, while
  // exists and can_execute below return a plain yes or no.
  EXPECT_FALSE(fs::access(Dir / "plain", fs::AccessMode::Exist));
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::access(Dir / "missing", fs::AccessMode::Exist));
  EXPECT_TRUE(fs::exists(Dir / "dir"));
  EXPECT_FALSE(fs::exists(Dir / "missing"));
  EXPECT_TRUE(fs::can_execute(Dir / "script"));
  EXPECT_FALSE(fs::can_execute(Dir / "plain"));
  // Directories have execute bits but are never executable.
  EXPECT_EQ(std::errc::permission_denied,
            fs::access(Dir / "dir", fs::AccessMode::Execute));
  EXPECT_FALSE(fs::can_execute(Dir / "dir"));

  EXPECT_TRUE(fs::is_directory(Dir / "dir"));
  EXPECT_FALSE(fs::is_directory(Dir / "plain"));
  EXPECT_TRUE(fs::is_regular_file(Dir / "plain"));
  // The form with an output argument can tell "not a directory" from "could not look": a missing
  // path is an error here, not just a false answer.
  bool Result = true;
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::is_directory(Dir / "missing", Result));
  uint64_t Size = 0;
  EXPECT_FALSE(fs::file_size(Dir / "script", Size));
  // The script is nine visible characters and a newline, ten bytes in all.
  EXPECT_EQ(10u, Size);
}

TEST_F(FileSystemTest, Remove) {
  ASSERT_TRUE(systest::writeFile(Dir / "file", "x"));
  ASSERT_EQ(0, ::mkdir((Dir / "empty").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((Dir / "full").c_str(), 0755));
  ASSERT_TRUE(systest::writeFile(Dir / "full/x", "x"));
  ASSERT_EQ(0, ::mkfifo((Dir / "fifo").c_str(), 0600));
  ASSERT_EQ(0, ::symlink("full", (Dir / "link").c_str()));

  // The second argument decides whether a path that is already missing counts as success.
  EXPECT_FALSE(fs::remove(Dir / "missing", true));
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::remove(Dir / "missing", false));

  EXPECT_FALSE(fs::remove(Dir / "file"));
  EXPECT_FALSE(fs::exists(Dir / "file"));
  EXPECT_FALSE(fs::remove(Dir / "empty"));
  EXPECT_FALSE(fs::exists(Dir / "empty"));

  // A directory with entries is refused rather than emptied, so remove never works recursively.
  EXPECT_EQ(std::errc::directory_not_empty, fs::remove(Dir / "full"));
  EXPECT_TRUE(fs::exists(Dir / "full/x"));

  // unlink itself would accept a fifo, so this refusal has to come from remove looking at the kind
  // of file first. The status call after it confirms that the fifo is still there.
  EXPECT_EQ(std::errc::operation_not_permitted, fs::remove(Dir / "fifo"));
  fs::file_status S;
  EXPECT_FALSE(fs::status(Dir / "fifo", S));

  // A link goes, its target stays.
  EXPECT_FALSE(fs::remove(Dir / "link"));
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::status(Dir / "link", S, false));
  EXPECT_TRUE(fs::exists(Dir / "full/x"));
}

TEST_F(FileSystemTest, RenameReplacesTarget) {
  ASSERT_TRUE(systest::writeFile(Dir / "from", "new"));
  ASSERT_TRUE(systest::writeFile(Dir / "to", "old"));
  EXPECT_FALSE(fs::rename(Dir / "from", Dir / "to"));
  EXPECT_EQ("new", systest::readFile(Dir / "to"));
  EXPECT_FALSE(fs::exists(Dir / "from"));
  // The first rename took the source away, so repeating it has nothing to move.
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::rename(Dir / "from", Dir / "to"));
}

TEST_F(FileSystemTest, CreateDirectories) {
  EXPECT_FALSE(fs::create_directories(Dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(Dir / "a/b/c"));
  // Creating a path that already exists succeeds by default; a caller that needs to know it made
  // the directory has to pass false for IgnoreExisting, as in the next check.
  EXPECT_FALSE(fs::create_directories(Dir / "a/b/c"));
  EXPECT_EQ(std::errc::file_exists,
            fs::create_directory(Dir / "a/b", /*IgnoreExisting=*/false));
  ASSERT_TRUE(systest::writeFile(Dir / "file", "x"));
  // An ancestor that is a regular file must surface as not_a_directory, not be taken for an
  // existing directory or reported as missing.
  EXPECT_EQ(std::errc::not_a_directory,
            fs::create_directories(Dir / "file/sub/dir"));
}

TEST_F(FileSystemTest, CurrentPathHonoursPwdOnlyWhenItIsHere) {
  // The working directory and the environment belong to the whole process, so a change left behind
  // would reach later tests in the same run.
  systest::CwdGuard Cwd;
  systest::EnvGuard Pwd("PWD");
  ASSERT_EQ(0, ::mkdir((Dir / "real").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((Dir / "other").c_str(), 0755));
  ASSERT_EQ(0, ::symlink("real", (Dir / "link").c_str()));
  ASSERT_EQ(0, ::chdir((Dir / "real").c_str()));
  char Buf[PATH_MAX];
  ASSERT_NE(nullptr, ::getcwd(Buf, sizeof(Buf)));
  // getcwd gives the path with links resolved, which is the answer wanted whenever PWD can't be
  // used.
  std::string Physical = Buf;

  // These are named strings because the table below stores their c_str() pointers. A pointer into
  // a temporary result of Dir / "link" would dangle before the loop reads it.
  std::string Link = Dir / "link";
  std::string Other = Dir / "other";
  struct {
    const char *Pwd;
    std::string Expected;
  } Cases[] = {
      {Link.c_str(), Link},         // a link to here: kept as given
      {"link", Physical},           // relative
      {Other.c_str(), Physical},    // stale
      {"/nonexistent/x", Physical}, // missing
      {nullptr, Physical},          // unset
  };
  for (const auto &C : Cases) {
    Pwd.set(C.Pwd);
    // The old content must be replaced, not appended to.
    SmallString<128> Result("junk");
    EXPECT_FALSE(fs::current_path(Result));
    EXPECT_EQ(C.Expected, Result.str().str()) << (C.Pwd ? C.Pwd : "(unset)");
  }
}

TEST_F(FileSystemTest, CurrentPathLongerThanInlineRoom) {
  systest::CwdGuard Cwd;
  systest::EnvGuard Pwd("PWD", nullptr);
  // The twenty components add 590 characters: ten of 29 and ten of 30. That is far beyond the 16
  // characters of inline room in Result, so the buffer has to grow, yet it stays well below
  // Linux's PATH_MAX, which the helper real relies on.
  std::string Deep = Dir.path();
  for (int I = 0; I < 20; ++I) {
    Deep += "/directory-with-a-long-name-" + std::to_string(I);
    ASSERT_EQ(0, ::mkdir(Deep.c_str(), 0755));
  }
  ASSERT_EQ(0, ::chdir(Deep.c_str()));
  SmallString<16> Result;
  EXPECT_FALSE(fs::current_path(Result));
  EXPECT_EQ(real(Deep), Result.str().str());
}

TEST_F(FileSystemTest, SetCurrentPath) {
  systest::CwdGuard Cwd;
  EXPECT_FALSE(fs::set_current_path(Dir.path()));
  char Buf[PATH_MAX];
  ASSERT_NE(nullptr, ::getcwd(Buf, sizeof(Buf)));
  EXPECT_EQ(real(Dir.path()), Buf);
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::set_current_path(Dir / "missing"));
}

TEST(FileSystemMakeAbsoluteTest, AgainstABase) {
  // The join works on text alone, so the bases needn't exist. An empty path still gains a
  // separator, an empty base leaves the path relative, an absolute path ignores the base, and ".."
  // is kept rather than folded away.
  struct {
    const char *Path, *Base, *Expected;
  } Cases[] = {
      {"a", "/home/u", "/home/u/a"},
      {"", "/home/u", "/home/u/"},
      {"a", "", "a"},
      {"/x", "/home/u", "/x"},
      {"a/b", "/", "/a/b"},
      {"../a", "/home/u/", "/home/u/../a"},
      // The base's network name is kept.
      {"a", "//net/dir", "//net/dir/a"},
      {"", "//net", "//net/"},
  };
  for (const auto &C : Cases) {
    SmallString<64> P(C.Path);
    // The base comes first; the second argument is both the input path and the place for the
    // result.
    fs::make_absolute(C.Base, P);
    EXPECT_EQ(C.Expected, P.str().str()) << C.Path << " against " << C.Base;
  }
}

TEST_F(FileSystemTest, MakeAbsoluteAgainstCurrentDirectory) {
  systest::CwdGuard Cwd;
  // With PWD unset, the base is the directory with links resolved, which is what real returns for
  // the comparison.
  systest::EnvGuard Pwd("PWD", nullptr);
  ASSERT_EQ(0, ::chdir(Dir.path().c_str()));
  SmallString<64> P("sub/file");
  EXPECT_FALSE(fs::make_absolute(P));
  EXPECT_EQ(real(Dir.path()) + "/sub/file", P.str().str());
}

TEST_F(FileSystemTest, RealPath) {
  ASSERT_EQ(0, ::mkdir((Dir / "d").c_str(), 0755));
  ASSERT_TRUE(systest::writeFile(Dir / "d/f", "x"));
  ASSERT_EQ(0, ::symlink("d", (Dir / "l").c_str()));
  SmallString<64> R;
  // The path is resolved step by step: "l" leads to "d", ".." goes back up to the temporary
  // directory, and "d/./f" then names the file. The link and both dot components must be gone from
  // the result.
  EXPECT_FALSE(fs::real_path(Dir / "l/../d/./f", R));
  EXPECT_EQ(real(Dir / "d/f"), R.str().str());
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::real_path(Dir / "missing", R));
}

TEST_F(FileSystemTest, OpenFileForReadReportsRealPath) {
  ASSERT_TRUE(systest::writeFile(Dir / "target", "data"));
  ASSERT_EQ(0, ::symlink("target", (Dir / "link").c_str()));

  int FD = 123;
  SmallString<64> RealPath("junk");
  // Opening through the link must report the path of the target, since that is the file actually
  // opened.
  ASSERT_FALSE(fs::openFileForRead(Dir / "link", FD, &RealPath));
  ASSERT_GE(FD, 0);
  char Buf[8];
  EXPECT_EQ(4, ::read(FD, Buf, sizeof(Buf)));
  // Closed on exec.
  EXPECT_TRUE(::fcntl(FD, F_GETFD) & FD_CLOEXEC);
  ::close(FD);
  EXPECT_EQ(real(Dir / "target"), RealPath.str().str());

  FD = 123;
  // On failure the descriptor is set to -1, so the caller can't go on using the stale 123.
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::openFileForRead(Dir / "missing", FD, &RealPath));
  EXPECT_EQ(-1, FD);
}

TEST_F(FileSystemTest, OpenFileForWriteFlags) {
  std::string P = Dir / "out";
  // One file runs through the next steps, and each depends on the content left by the one before:
  // ten digits, then "abc", then "abcdef", which the last two opens must leave as it is.
  ASSERT_TRUE(systest::writeFile(P, "0123456789"));

  int FD;
  ASSERT_FALSE(fs::openFileForWrite(P, FD));
  ASSERT_EQ(3, ::write(FD, "abc", 3));
  ::close(FD);
  EXPECT_EQ("abc", systest::readFile(P)) << "truncated by default";

  ASSERT_FALSE(fs::openFileForWrite(P, FD, fs::OF_Append));
  ASSERT_EQ(3, ::write(FD, "def", 3));
  ::close(FD);
  EXPECT_EQ("abcdef", systest::readFile(P));

  // OF_Append matters here too: without it the open would truncate the file and there would be no
  // first byte to read back.
  ASSERT_FALSE(fs::openFileForWrite(P, FD, fs::OF_Append | fs::OF_ReadWrite));
  char C = 0;
  EXPECT_EQ(1, ::pread(FD, &C, 1, 0)) << "readable with OF_ReadWrite";
  EXPECT_EQ('a', C);
  ::close(FD);

  FD = 123;
  EXPECT_EQ(std::errc::file_exists,
            fs::openFileForWrite(P, FD, fs::OF_Exclusive));
  EXPECT_EQ(-1, FD);
  EXPECT_EQ("abcdef", systest::readFile(P));

  // A umask of 0 lets the requested mode through unchanged. Under a umask of 077, for example,
  // 0640 would come out as 0600 and the check below would fail.
  systest::UmaskGuard Mask(0);
  ASSERT_FALSE(fs::openFileForWrite(Dir / "mode", FD, fs::OF_None, 0640));
  ::close(FD);
  struct stat St;
  ASSERT_EQ(0, ::stat((Dir / "mode").c_str(), &St));
  EXPECT_EQ(0640u, St.st_mode & 07777);
}

// Accepts lowercase hex digits only. An empty string passes as well, so the caller has to check
// the length separately.
bool isHexName(StringRef S) {
  for (char C : S)
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f')))
      return false;
  return true;
}

TEST_F(FileSystemTest, TemporaryFileNamesAndModes) {
  // Sends the temporary files into the test's own directory, which also makes the expected prefix
  // known.
  systest::EnvGuard TmpDir("TMPDIR", Dir.path().c_str());
  systest::UmaskGuard Mask(0);

  struct {
    // The suffix is given without its dot: "txt" leads to a name like "x-3fa09c.txt", and an empty
    // suffix adds no dot at all.
    const char *Suffix;
    const char *Tail;
  } Cases[] = {{"txt", ".txt"}, {"", ""}};
  for (const auto &C : Cases) {
    int FD = -1;
    SmallString<128> Result;
    ASSERT_FALSE(fs::createTemporaryFile("x", C.Suffix, FD, Result));
    ASSERT_GE(FD, 0);
    std::string Name = Result.str().str();
    std::string Prefix = Dir.path() + "/x-";
    // This has to be a fatal check: the later substr calls throw if the name is shorter than the
    // prefix and its six hex digits.
    ASSERT_EQ(Prefix.size() + 6 + std::strlen(C.Tail), Name.size()) << Name;
    EXPECT_EQ(Prefix, Name.substr(0, Prefix.size()));
    EXPECT_TRUE(isHexName(StringRef(Name).substr(Prefix.size(), 6))) << Name;
    EXPECT_EQ(C.Tail, Name.substr(Prefix.size() + 6));

    struct stat St;
    ASSERT_EQ(0, ::fstat(FD, &St));
    EXPECT_EQ(0600u, St.st_mode & 07777) << "owner only, even with umask 0";
    ::close(FD);
    EXPECT_TRUE(fs::exists(Name));
  }

  // The name-only form creates nothing.
  SmallString<128> Free;
  ASSERT_FALSE(fs::createTemporaryFile("name", "", Free));
  EXPECT_TRUE(StringRef(Free.str()).startswith(Dir.path() + "/name-"));
  EXPECT_FALSE(fs::exists(Free.str()));

  // An absolute prefix is not moved into the temporary directory.
  ASSERT_EQ(0, ::mkdir((Dir / "elsewhere").c_str(), 0755));
  int FD = -1;
  SmallString<128> Abs;
  std::string AbsPrefix = Dir / "elsewhere/p";
  // The same call as above, but the absolute prefix must win over TMPDIR.
  ASSERT_FALSE(fs::createTemporaryFile(AbsPrefix, "", FD, Abs));
  ::close(FD);
  EXPECT_TRUE(StringRef(Abs.str()).startswith(AbsPrefix + "-"));
}

TEST_F(FileSystemTest, UniqueFileIsExclusiveAndReadWrite) {
  // Half the 16 names of "f-%" exist; each must survive untouched.
  std::set<std::string> Taken;
  for (char C : StringRef("02468ace")) {
    std::string Name = Dir / (std::string("f-") + C);
    ASSERT_TRUE(systest::writeFile(Name, "keep"));
    Taken.insert(Name);
  }
  // Four rounds are few enough to leave names free: eight are taken at the start and eleven before
  // the last round, so five of the sixteen remain. Each result joins Taken, so a name handed out
  // twice is caught too.
  for (int I = 0; I < 4; ++I) {
    int FD = -1;
    SmallString<128> Result;
    ASSERT_FALSE(fs::createUniqueFile(Dir / "f-%", FD, Result));
    EXPECT_EQ(0u, Taken.count(Result.str().str())) << Result.str().str();
    // Opened for reading and writing by default.
    ASSERT_EQ(2, ::write(FD, "hi", 2));
    char Buf[2];
    // pread takes its own offset, so the data can be read back although the write left the file
    // position at 2.
    EXPECT_EQ(2, ::pread(FD, Buf, 2, 0));
    ::close(FD);
    Taken.insert(Result.str().str());
  }
  for (char C : StringRef("02468ace"))
    EXPECT_EQ("keep", systest::readFile(Dir / (std::string("f-") + C)));
}

TEST_F(FileSystemTest, UniqueNameRetriesAreBounded) {
  // A model without '%' that exists can never succeed; it must fail
  // rather than spin.
  ASSERT_TRUE(systest::writeFile(Dir / "fixed", "keep"));
  int FD = 123;
  SmallString<128> Result;
  EXPECT_EQ(std::errc::file_exists,
            fs::createUniqueFile(Dir / "fixed", FD, Result));
  EXPECT_EQ(-1, FD);
  // Even on failure, Result holds the name that was tried.
  EXPECT_EQ(Dir / "fixed", Result.str().str());
  EXPECT_EQ("keep", systest::readFile(Dir / "fixed"));

  // Other errors end the search at once.
  EXPECT_EQ(std::errc::no_such_file_or_directory,
            fs::createUniqueFile(Dir / "missing/f-%%%%", FD, Result));
}

TEST_F(FileSystemTest, UniqueDirectory) {
  systest::EnvGuard TmpDir("TMPDIR", Dir.path().c_str());
  SmallString<128> A, B;
  ASSERT_FALSE(fs::createUniqueDirectory("d", A));
  ASSERT_FALSE(fs::createUniqueDirectory("d", B));
  EXPECT_NE(A.str(), B.str());
  EXPECT_TRUE(fs::is_directory(A.str()));
  struct stat St;
  ASSERT_EQ(0, ::stat(A.c_str(), &St));
  // The umask can be read only by setting it, so it is set to 0 and put back at once. A file
  // created by another thread in between would get no mask.
  mode_t Mask = ::umask(0);
  ::umask(Mask);
  // With a umask of 022, for example, 0770 becomes 0750. Masking with 0777 drops the file type and
  // special bits such as setgid, which a new directory can inherit from its parent.
  EXPECT_EQ(0770u & ~Mask, St.st_mode & 0777u) << "0770 under the umask";
  EXPECT_EQ(0u, St.st_mode & 07u) << "never open to others";
}

// Returns the full paths of the entries, sorted because a directory yields them in no fixed order.
// A default-constructed iterator marks the end. An error also stops the loop and leaves a partial
// or empty list, so callers must look at EC before trusting the result.
std::vector<std::string> listDir(const std::string &P, std::error_code &EC) {
  std::vector<std::string> Names;
  fs::directory_iterator I(P, EC), E;
  for (; !EC && I != E; I.increment(EC))
    Names.push_back(I->path());
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST_F(FileSystemTest, DirectoryIteration) {
  std::error_code EC;
  EXPECT_TRUE(listDir(Dir.path(), EC).empty()) << "only . and ..";
  // An empty list could also come from a failed open, so the error code is checked separately.
  EXPECT_FALSE(EC);

  ASSERT_TRUE(systest::writeFile(Dir / "b", ""));
  ASSERT_TRUE(systest::writeFile(Dir / "a", ""));
  ASSERT_EQ(0, ::mkdir((Dir / "c").c_str(), 0755));
  std::vector<std::string> Expected = {Dir / "a", Dir / "b", Dir / "c"};
  EXPECT_EQ(Expected, listDir(Dir.path(), EC));
  EXPECT_FALSE(EC);
  // A trailing separator does not double up.
  EXPECT_EQ(Expected, listDir(Dir.path() + "/", EC));

  fs::directory_iterator Missing(Dir / "missing", EC);
  EXPECT_EQ(std::errc::no_such_file_or_directory, EC);
  // A failed open leaves the iterator equal to the end, so a loop over it runs zero times instead
  // of touching an entry that isn't there.
  EXPECT_EQ(fs::directory_iterator(), Missing);

  fs::directory_iterator NotDir(Dir / "a", EC);
  EXPECT_EQ(std::errc::not_a_directory, EC);
  EXPECT_EQ(fs::directory_iterator(), NotDir);
}

TEST_F(FileSystemTest, DirectoryIteratorCopiesShareState) {
  ASSERT_TRUE(systest::writeFile(Dir / "a", ""));
  ASSERT_TRUE(systest::writeFile(Dir / "b", ""));
  std::error_code EC;
  fs::directory_iterator I(Dir.path(), EC);
  ASSERT_FALSE(EC);
  fs::directory_iterator Copy = I;
  // Either file may come first, so the test remembers the name it got instead of expecting "a".
  std::string First = I->path();
  Copy.increment(EC);
  EXPECT_NE(First, I->path());
  EXPECT_EQ(I, Copy);
  I.increment(EC);
  EXPECT_EQ(fs::directory_iterator(), Copy);
  // After the end, the shared entry can still be read, but it has been reset and carries no valid
  // status.
  EXPECT_EQ(fs::file_type::status_error, Copy->stored_status().type());
}

// Lists each entry as its path below Root and its depth, with direct children at level 0: for Root
// ".../t", the entry ".../t/a/b" becomes {"a/b", 1}. The cut removes Root and one separator, so
// Root must not end in a slash. As in listDir, EC tells whether the list is complete.
std::vector<std::pair<std::string, int>>
walk(const std::string &Root, bool Follow, std::error_code &EC) {
  std::vector<std::pair<std::string, int>> Out;
  fs::recursive_directory_iterator I(Root, EC, Follow), E;
  for (; !EC && I != E; I.increment(EC))
    Out.emplace_back(I->path().substr(Root.size() + 1), I.level());
  std::sort(Out.begin(), Out.end());
  return Out;
}

TEST_F(FileSystemTest, RecursiveDirectoryIteration) {
  ASSERT_FALSE(fs::create_directories(Dir / "t/a/b"));
  ASSERT_TRUE(systest::writeFile(Dir / "t/a/b/f", ""));
  ASSERT_TRUE(systest::writeFile(Dir / "t/a/g", ""));
  ASSERT_TRUE(systest::writeFile(Dir / "t/h", ""));
  ASSERT_EQ(0, ::mkdir((Dir / "t/empty").c_str(), 0755));
  ASSERT_EQ(0, ::symlink("a/b", (Dir / "t/l").c_str()));

  std::error_code EC;
  using Walk = std::vector<std::pair<std::string, int>>;
  // Written in sorted order to match walk. The link "l" is listed as an entry but not entered.
  Walk NoFollow = {{"a", 0},     {"a/b", 1}, {"a/b/f", 2}, {"a/g", 1},
                   {"empty", 0}, {"h", 0},   {"l", 0}};
  EXPECT_EQ(NoFollow, walk(Dir / "t", false, EC));
  EXPECT_FALSE(EC);

  Walk Follow = NoFollow;
  // Following the link enters "a/b" a second time under the name "l", and the single file there
  // adds one entry at level 1.
  Follow.emplace_back("l/f", 1);
  std::sort(Follow.begin(), Follow.end());
  EXPECT_EQ(Follow, walk(Dir / "t", true, EC));
  EXPECT_FALSE(EC);

  fs::recursive_directory_iterator Missing(Dir / "missing", EC);
  EXPECT_EQ(std::errc::no_such_file_or_directory, EC);
  EXPECT_EQ(fs::recursive_directory_iterator(), Missing);
}

TEST_F(FileSystemTest, RecursiveIterationNoPushAndPop) {
  ASSERT_FALSE(fs::create_directories(Dir / "t/a/deep"));
  ASSERT_TRUE(systest::writeFile(Dir / "t/a/deep/x", ""));
  ASSERT_TRUE(systest::writeFile(Dir / "t/a/y", ""));

  std::error_code EC;
  std::vector<std::string> Seen;
  fs::recursive_directory_iterator I(Dir / "t", EC), E;
  for (; !EC && I != E; I.increment(EC)) {
    std::string P = I->path();
    // The extra 3 drops "/t/", which leaves "a/deep" for ".../t/a/deep".
    Seen.push_back(P.substr(Dir.path().size() + 3));
    // The descent happens in the next increment, so it has to be called off while "deep" is still
    // the current entry. "a/deep" itself is therefore seen, but "a/deep/x" isn't.
    if (P == Dir / "t/a/deep")
      I.no_push();
  }
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ((std::vector<std::string>{"a", "a/deep", "a/y"}), Seen);

  // pop() leaves a level and continues in its parent.
  fs::recursive_directory_iterator J(Dir / "t", EC);
  // "t" holds nothing but "a", so the first entry is certain whatever the directory order.
  ASSERT_EQ(Dir / "t/a", J->path());
  J.increment(EC);
  EXPECT_EQ(1, J.level());
  // J is at one of the entries in "a". Popping skips the rest of "a" and moves on in "t", which
  // has no further entry, so the walk is over.
  J.pop();
  EXPECT_EQ(fs::recursive_directory_iterator(), J);
}

TEST_F(FileSystemTest, MappedFileRegion) {
  std::string P = Dir / "map";
  ASSERT_TRUE(systest::writeFile(P, "0123456789"));
  // Opened for reading and writing because a shared writable mapping needs both.
  int FD = ::open(P.c_str(), O_RDWR);
  ASSERT_GE(FD, 0);
  std::error_code EC;
  {
    fs::mapped_file_region R(FD, fs::mapped_file_region::readonly, 10, 0, EC);
    ASSERT_FALSE(EC);
    EXPECT_EQ("0123456789", StringRef(R.const_data(), R.size()).str());
  }
  {
    fs::mapped_file_region R(FD, fs::mapped_file_region::priv, 10, 0, EC);
    ASSERT_FALSE(EC);
    // Writes to the private mapping go to a copy of the page, so the file keeps its "0".
    R.data()[0] = 'p';
  }
  EXPECT_EQ("0123456789", systest::readFile(P)) << "private changes are lost";
  {
    fs::mapped_file_region R(FD, fs::mapped_file_region::readwrite, 10, 0, EC);
    ASSERT_FALSE(EC);
    R.data()[0] = 'w';
    // The mapping passes to Moved and R becomes empty, which its conversion to bool shows. The
    // byte written through R is still visible at the new owner.
    fs::mapped_file_region Moved(std::move(R));
    EXPECT_FALSE(R);
    EXPECT_EQ('w', Moved.const_data()[0]);
  }
  EXPECT_EQ("w123456789", systest::readFile(P)) << "shared changes persist";

  // An offset that is not page aligned is refused.
  fs::mapped_file_region Bad(FD, fs::mapped_file_region::readonly, 4, 1, EC);
  EXPECT_EQ(std::errc::invalid_argument, EC);
  EXPECT_EQ(nullptr, Bad.const_data());
  ::close(FD);
  // Callers can round an offset down to a multiple of this value to make it acceptable for
  // mapping.
  EXPECT_EQ(static_cast<int>(::sysconf(_SC_PAGESIZE)),
            fs::mapped_file_region::alignment());
}

TEST(FileSystemMainExecutableTest, NamesThisProgram) {
  std::string Exe = fs::getMainExecutable(nullptr, nullptr);
  char Buf[PATH_MAX];
  ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof(Buf));
  ASSERT_GT(N, 0);
  // readlink doesn't add a terminating null, so the string is built from the returned length.
  EXPECT_EQ(std::string(Buf, static_cast<size_t>(N)), Exe);
  // Ties the test to the name of the built program: renaming the SystemTests binary makes this
  // check fail.
  EXPECT_EQ("SystemTests", path::filename(Exe));
}

} // namespace
