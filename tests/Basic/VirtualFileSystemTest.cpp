/*
 * Checks the in-memory and the real file system through the common FileSystem interface. The
 * in-memory tests build a small tree with the add functions and then query it by status, open,
 * iteration or working directory; the real ones do the same against a temporary directory and the
 * process's own directory. Three local helpers turn listings and file contents into plain strings,
 * so that tests can compare whole results at once. Node identities come from a counter shared by
 * all in-memory instances, so the identity test depends on what is created between its files.
 */
#include "Basic/VirtualFileSystem.h"

#include "SourceModelTestHelpers.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::vfs;
namespace fs = ovra::sys::fs;
using smtest::buffer;

namespace {

// Lists one level, in the order the iterator gives. A default-constructed iterator is the end. EC
// is tested before the comparison, so a failure ends the loop and the caller gets the names
// gathered so far along with the error.
std::vector<std::string> listDir(FileSystem &FS, const std::string &Dir,
                                 std::error_code &EC) {
  std::vector<std::string> Names;
  for (directory_iterator I = FS.dir_begin(Dir, EC), E; !EC && I != E;
       I.increment(EC))
    Names.push_back(I->getName().str());
  return Names;
}

// Lists a whole subtree. Unlike listDir it checks the error itself, so a failed walk is reported
// here and callers just compare names.
std::vector<std::string> walk(FileSystem &FS, const std::string &Dir) {
  std::vector<std::string> Names;
  std::error_code EC;
  for (recursive_directory_iterator I(FS, Dir, EC), E; !EC && I != E;
       I.increment(EC))
    Names.push_back(I->getName().str());
  // An error_code converts to false when it holds no error, so EXPECT_FALSE on one means success,
  // here and in the tests below.
  EXPECT_FALSE(EC);
  return Names;
}

// A failed read becomes text such as "<error ...>", so a comparison in the caller fails and shows
// the reason instead of dereferencing a missing buffer.
std::string contents(FileSystem &FS, const std::string &Path) {
  auto Buf = FS.getBufferForFile(Path);
  if (!Buf)
    return "<error " + Buf.getError().message() + ">";
  // The string is a copy, made before Buf frees the bytes.
  return (*Buf)->getBuffer().str();
}

TEST(VirtualFileSystemInMemory, TreeShapeAndNodeNames) {
  InMemoryFileSystem FS;
  EXPECT_TRUE(FS.addFile("a.cpp", 0, buffer("x")));
  EXPECT_TRUE(FS.addFile("/src/b.cpp", 0, buffer("yy")));
  // A relative name with no working directory hangs off the root; an
  // absolute one creates "/" and "/src" on the way.
  EXPECT_EQ("\n  /\n    /src\n      /src/b.cpp\n  a.cpp\n", FS.toString());

  auto Dir = FS.status("/src");
  ASSERT_TRUE(Dir);
  EXPECT_TRUE(Dir->isDirectory());
  EXPECT_EQ("/src", Dir->getName());
  // A directory made on the way records the size of the buffer that made it
  // and the owner's rwx bits on top of the file's permissions.
  EXPECT_EQ(2u, Dir->getSize());
  EXPECT_EQ(fs::all_all, Dir->getPermissions());

  // The empty path reaches the unnamed root above everything. It is not "/", which the listing
  // above shows as an ordinary child of that root.
  auto Root = FS.status("");
  ASSERT_TRUE(Root);
  EXPECT_EQ("", Root->getName());
  EXPECT_TRUE(Root->isDirectory());
  EXPECT_EQ(fs::all_all, Root->getPermissions());
}

TEST(VirtualFileSystemInMemory, NormalisedPathsReachOneNodeButKeepTheirName) {
  InMemoryFileSystem FS;
  ASSERT_TRUE(FS.addFile("/src/./x/../a.cpp", 0, buffer("abc")));
  // The lookup uses the folded path, but the status reports the name as it was given to addFile,
  // not the one asked for.
  auto S = FS.status("/src/a.cpp");
  ASSERT_TRUE(S);
  EXPECT_EQ("/src/./x/../a.cpp", S->getName());
  EXPECT_EQ("abc", contents(FS, "/src//a.cpp"));
  // No "x" directory was made: the path was folded first.
  EXPECT_EQ(ENOENT, FS.status("/src/x").getError().value());
}

// Adding to an existing path succeeds when it would change nothing and fails otherwise, and a
// failed add leaves the first contents in place. Callers must therefore read false as "not added",
// not as "replaced".
TEST(VirtualFileSystemInMemory, AddFileConflicts) {
  InMemoryFileSystem FS;
  EXPECT_TRUE(FS.addFile("/f", 0, buffer("one")));
  EXPECT_TRUE(FS.addFile("/f", 0, buffer("one"))) << "identical bytes";
  EXPECT_FALSE(FS.addFile("/f", 0, buffer("two")));
  EXPECT_EQ("one", contents(FS, "/f"));
  EXPECT_FALSE(FS.addFile("/f/g", 0, buffer("")))
      << "a file cannot stand in the middle of a path";
  // An empty path and a null buffer are refused with false.
  EXPECT_FALSE(FS.addFile("", 0, buffer("")));
  EXPECT_FALSE(FS.addFile("/d", 0, nullptr));
  EXPECT_TRUE(FS.addFile("/e", 0, buffer("")));
  EXPECT_TRUE(FS.addFile("/e", 0, buffer(""))) << "two empty files are equal";
  // A path naming an existing directory accepts only a directory.
  EXPECT_TRUE(FS.addFile("/dir/x", 0, buffer("")));
  EXPECT_FALSE(FS.addFile("/dir", 0, buffer("text")));
  EXPECT_TRUE(FS.addFile("/dir", 0, buffer(""), ovra::None, ovra::None,
                         fs::file_type::directory_file));
}

TEST(VirtualFileSystemInMemory, LookupErrors) {
  InMemoryFileSystem FS;
  ASSERT_TRUE(FS.addFile("/d/f", 0, buffer("x")));
  // A path that runs through a file gives ENOENT, just like a missing name. Iterating that same
  // file gives ENOTDIR instead, and opening a directory gives EINVAL.
  EXPECT_EQ(ENOENT, FS.status("/d/missing").getError().value());
  EXPECT_EQ(ENOENT, FS.status("/d/f/under").getError().value());
  EXPECT_EQ(EINVAL, FS.openFileForRead("/d").getError().value());

  std::error_code EC;
  directory_iterator I = FS.dir_begin("/d/f", EC);
  EXPECT_EQ(ENOTDIR, EC.value());
  EXPECT_TRUE(I == directory_iterator());
  // Cleared so that the next check sees what this call sets and not the earlier ENOTDIR.
  EC = std::error_code();
  I = FS.dir_begin("/nothing", EC);
  EXPECT_EQ(ENOENT, EC.value());
  EXPECT_TRUE(I == directory_iterator());
}

TEST(VirtualFileSystemInMemory, IterationIsByteWiseOrderedAndDescendsFirst) {
  InMemoryFileSystem FS;
  // Added out of order on purpose for the check: the expected order must come from the tree.
  // Comparison is by byte, so "B" (0x42) sorts before "a" (0x61).
  for (const char *P : {"/r/b", "/r/a/y", "/r/B", "/r/a/x", "/r/c/z"})
    ASSERT_TRUE(FS.addFile(P, 0, buffer(P)));
  ASSERT_TRUE(FS.addFile("/empty", 0, buffer(""), ovra::None, ovra::None,
                         fs::file_type::directory_file));

  std::error_code EC;
  EXPECT_EQ((std::vector<std::string>{"/r/B", "/r/a", "/r/b", "/r/c"}),
            listDir(FS, "/r", EC));
  EXPECT_FALSE(EC);

  // A directory is named first, then its contents, then its next sibling: "/r/a", "/r/a/x",
  // "/r/a/y", "/r/b".
  EXPECT_EQ((std::vector<std::string>{"/r/B", "/r/a", "/r/a/x", "/r/a/y",
                                      "/r/b", "/r/c", "/r/c/z"}),
            walk(FS, "/r"));

  // An empty directory also yields the end iterator, so the error code is the one thing that tells
  // it apart from a failed lookup.
  EC = std::error_code();
  EXPECT_TRUE(FS.dir_begin("/empty", EC) == directory_iterator());
  EXPECT_FALSE(EC);
  EXPECT_TRUE(walk(FS, "/empty").empty());
}

TEST(VirtualFileSystemInMemory, IdentitiesAreProcessWideAndIncreaseByOne) {
  // Both trees exist before the first file is added, so creating them cannot disturb the numbers
  // compared below.
  InMemoryFileSystem A, B;
  ASSERT_TRUE(A.addFile("/x", 0, buffer("")));
  // "y" and "z" are relative and hang directly off their roots, so no directory is made between
  // the three files and their identities are consecutive.
  ASSERT_TRUE(B.addFile("y", 0, buffer("")));
  ASSERT_TRUE(A.addFile("z", 0, buffer("")));
  uint64_t X = A.status("/x")->getUniqueID().getFile();
  uint64_t Y = B.status("y")->getUniqueID().getFile();
  uint64_t Z = A.status("z")->getUniqueID().getFile();
  EXPECT_EQ(X + 1, Y);
  EXPECT_EQ(Y + 1, Z);
  EXPECT_EQ(~uint64_t(0), A.status("/x")->getUniqueID().getDevice());
}

TEST(VirtualFileSystemInMemory, FileBufferKeepsIdentifierAndATerminator) {
  // The bytes come from the middle of a larger text: no NUL follows them.
  std::string Text = "prefix-SOURCE-suffix";
  // "prefix-" is 7 characters long, so the slice starts at 7 and takes the 6 of "SOURCE"; the byte
  // after it is '-'.
  ovra::StringRef Slice = ovra::StringRef(Text).substr(7, 6);
  InMemoryFileSystem FS;
  ASSERT_TRUE(FS.addFile(
      "/a.cpp", 5,
      ovra::MemoryBuffer::getMemBuffer(Slice, "stored-name", false)));
  auto F = FS.openFileForRead("/a.cpp");
  ASSERT_TRUE(F);
  // The name passed here does not replace the identifier stored with the buffer, as the checks
  // below show.
  auto Buf = (*F)->getBuffer("asked-name", -1, true, false);
  ASSERT_TRUE(Buf);
  EXPECT_EQ("SOURCE", (*Buf)->getBuffer());
  EXPECT_EQ("stored-name", (*Buf)->getBufferIdentifier());
  // The tree keeps its own NUL-terminated copy, so the promise holds.
  EXPECT_EQ('\0', *(*Buf)->getBufferEnd());
  // A different address proves that the bytes were copied and not just referred to.
  EXPECT_NE(Slice.data(), (*Buf)->getBufferStart());

  auto S = (*F)->status();
  ASSERT_TRUE(S);
  EXPECT_EQ(6u, S->getSize());
  // The second argument of addFile is a modification time in seconds since the epoch, so the 5
  // given above comes back as 5 seconds.
  EXPECT_EQ(5, std::chrono::duration_cast<std::chrono::seconds>(
                   S->getLastModificationTime().time_since_epoch())
                   .count());
  EXPECT_EQ("/a.cpp", *(*F)->getName());
  EXPECT_FALSE((*F)->close());
}

TEST(VirtualFileSystemInMemory, AddFileNoOwnCopiesTheCallersBytes) {
  InMemoryFileSystem FS;
  {
    std::unique_ptr<ovra::MemoryBuffer> Caller = buffer("temporary", "t");
    // A raw pointer is passed, so ownership stays with Caller, which frees its bytes at the end of
    // this block.
    ASSERT_TRUE(FS.addFileNoOwn("/t", 0, Caller.get()));
  }
  // The caller's buffer is gone; the tree must not refer to it.
  EXPECT_EQ("temporary", contents(FS, "/t"));
}

TEST(VirtualFileSystemInMemory, AddFileInPlaceKeepsOnlyTerminatedBytes) {
  // A whole string has a NUL after its bytes; a slice of it has not, and
  // must get a terminated copy however it was handed in. An empty view
  // with no bytes at all has nothing to read after it and is copied too.
  const std::string Text = "prefix-SOURCE-suffix";
  const ovra::StringRef Whole(Text);
  const ovra::StringRef Slice = Whole.substr(7, 6);
  struct Case {
    ovra::StringRef Bytes;
    bool KeptInPlace;
  } Cases[] = {{Whole, true}, {Slice, false}, {ovra::StringRef(), false}};
  for (const Case &C : Cases) {
    // A new tree for each case, because all of them use the same path and different bytes there
    // would be refused.
    InMemoryFileSystem FS;
    // All cases pass false, so the buffer promises nothing about the byte after its end, and the
    // whole string is still expected to be kept in place.
    ASSERT_TRUE(FS.addFileInPlace(
        "/a.cpp", 0,
        ovra::MemoryBuffer::getMemBuffer(C.Bytes, "a", /*Terminated=*/false)))
        << C.Bytes.str();
    auto Buf = FS.getBufferForFile("/a.cpp");
    ASSERT_TRUE(Buf);
    EXPECT_EQ(C.Bytes, (*Buf)->getBuffer());
    // Compares addresses, not text: equal means the caller's bytes are used directly, so they must
    // outlive the tree. For the empty view the start must differ from its null pointer, which is
    // what makes reading the terminator below possible.
    EXPECT_EQ(C.KeptInPlace, (*Buf)->getBufferStart() == C.Bytes.data())
        << C.Bytes.str();
    EXPECT_EQ('\0', *(*Buf)->getBufferEnd());
    // Adding the same bytes again is accepted, other bytes are not.
    EXPECT_TRUE(FS.addFileInPlace(
        "/a.cpp", 0, ovra::MemoryBuffer::getMemBuffer(C.Bytes, "a", false)));
    EXPECT_FALSE(FS.addFileInPlace("/a.cpp", 0, buffer("other", "a")));
  }
}

TEST(VirtualFileSystemInMemory, WorkingDirectoryResolvesRelativeNames) {
  InMemoryFileSystem FS;
  ASSERT_TRUE(FS.addFile("/src/a.cpp", 0, buffer("a")));
  // "/src/sub" was never created, so the path is folded to "/src" by its text alone.
  EXPECT_FALSE(FS.setCurrentWorkingDirectory("/src/sub/.."));
  EXPECT_EQ("/src", *FS.getCurrentWorkingDirectory());
  EXPECT_EQ("a", contents(FS, "a.cpp"));
  // Adding resolves relative names the same way as looking them up; the absolute name finds this
  // file.
  ASSERT_TRUE(FS.addFile("b.cpp", 0, buffer("b")));
  EXPECT_EQ("b", contents(FS, "/src/b.cpp"));

  // makeAbsolute rewrites the path in place. The result is built from data and size because the
  // small string need not end in a NUL.
  ovra::SmallString<32> Path("x/y");
  EXPECT_FALSE(FS.makeAbsolute(Path));
  EXPECT_EQ("/src/x/y", std::string(Path.data(), Path.size()));
}

TEST(VirtualFileSystemInMemory, SharedOwnershipFreesWithTheLastReference) {
  // Static because a member function of a local class cannot use an automatic variable of the
  // enclosing function. It keeps its value between runs, hence the reset below.
  static int Destroyed;
  struct Tracked : InMemoryFileSystem {
    ~Tracked() override { ++Destroyed; }
  };
  Destroyed = 0;
  // The object is deleted through a FileSystem pointer, so the count also depends on the base
  // destructor being virtual.
  ovra::IntrusiveRefCntPtr<FileSystem> A(new Tracked());
  {
    ovra::IntrusiveRefCntPtr<FileSystem> B = A;
    // Drops one of two references. B still holds the object, which must go away when B leaves its
    // block.
    A.reset();
    EXPECT_EQ(0, Destroyed);
  }
  EXPECT_EQ(1, Destroyed);
}

TEST(VirtualFileSystemReal, StatusReadAndIterateATemporaryTree) {
  smtest::TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  ASSERT_TRUE(Dir.write("a.txt", "hello"));
  // The directory must exist before a file is written into it.
  ASSERT_TRUE(Dir.mkdir("sub"));
  ASSERT_TRUE(Dir.write("sub/b.txt", ""));
  ASSERT_EQ(0, ::symlink((Dir / "a.txt").c_str(), (Dir / "link").c_str()));

  ovra::IntrusiveRefCntPtr<FileSystem> FS = getRealFileSystem();
  EXPECT_EQ(FS.get(), getRealFileSystem().get()) << "one instance";

  auto S = FS->status(Dir / "link");
  ASSERT_TRUE(S);
  EXPECT_TRUE(S->isRegularFile()) << "links are followed";
  EXPECT_EQ(Dir / "link", S->getName()) << "named as queried";
  EXPECT_EQ(5u, S->getSize());
  // Equivalence goes by the identity of the file and not by name, so the link and its target match
  // although their names differ.
  EXPECT_TRUE(S->equivalent(*FS->status(Dir / "a.txt")));
  EXPECT_EQ(ENOENT, FS->status(Dir / "none").getError().value());
  EXPECT_EQ(ENOENT, FS->openFileForRead(Dir / "none").getError().value());

  auto F = FS->openFileForRead(Dir / "link");
  ASSERT_TRUE(F);
  // The open file's own name is the resolved target, while its status keeps the name it was opened
  // by. Code that needs one must not use the other.
  EXPECT_EQ(Dir / "a.txt", *(*F)->getName()) << "the real path";
  auto FStat = (*F)->status();
  ASSERT_TRUE(FStat);
  EXPECT_EQ(Dir / "link", FStat->getName());
  auto Buf = (*F)->getBuffer(Dir / "link", -1, true, false);
  ASSERT_TRUE(Buf);
  EXPECT_EQ("hello", (*Buf)->getBuffer());
  EXPECT_EQ('\0', *(*Buf)->getBufferEnd());
  EXPECT_FALSE((*F)->close());
  EXPECT_FALSE((*F)->close()) << "closing twice is harmless";

  std::vector<std::string> Walked = walk(*FS, Dir.path());
  // The operating system returns entries in no fixed order, so they are sorted here; the in-memory
  // walk needs no such step.
  std::sort(Walked.begin(), Walked.end());
  EXPECT_EQ((std::vector<std::string>{Dir / "a.txt", Dir / "link", Dir / "sub",
                                      Dir / "sub/b.txt"}),
            Walked);

  std::error_code EC;
  // Same contract as in memory: iterating a regular file gives the end iterator and ENOTDIR.
  EXPECT_TRUE(FS->dir_begin(Dir / "sub/b.txt", EC) == directory_iterator());
  EXPECT_EQ(ENOTDIR, EC.value());
}

TEST(VirtualFileSystemReal, MakeAbsoluteUsesTheProcessDirectory) {
  ovra::IntrusiveRefCntPtr<FileSystem> FS = getRealFileSystem();
  // Read at run time because the tests may be started from any directory.
  auto CWD = FS->getCurrentWorkingDirectory();
  ASSERT_TRUE(CWD);
  ovra::SmallString<64> Path("rel/file");
  EXPECT_FALSE(FS->makeAbsolute(Path));
  EXPECT_EQ(*CWD + "/rel/file", std::string(Path.data(), Path.size()));
  // A path that is already absolute must come back unchanged, without the working directory in
  // front.
  ovra::SmallString<64> Abs("/already");
  EXPECT_FALSE(FS->makeAbsolute(Abs));
  EXPECT_EQ("/already", std::string(Abs.data(), Abs.size()));
}

} // namespace
