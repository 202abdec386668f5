/*
 * Checks how FileManager turns names into shared file and directory entries and reads their
 * contents. Most tests put files into an in-memory tree and ask through a counting wrapper, so
 * that unchanged call counts prove that an answer came from the cache. Failures can be cached too,
 * so it matters whether a file is added before or after the first query for its name. The tests
 * that need links or the system's own handling of names work in a real temporary directory.
 */
#include "Basic/FileManager.h"

#include "SourceModelTestHelpers.h"

#include "gtest/gtest.h"

using namespace tresk;
using smtest::buffer;
using smtest::CountingFileSystem;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
  // Queries go from FM through FS to MemFS. The tests add files to MemFS directly, which leaves
  // the counters in FS alone.
  FileManagerTest()
      : MemFS(new vfs::InMemoryFileSystem()), FS(new CountingFileSystem(MemFS)),
        FM(FileSystemOptions(), FS) {}

  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> MemFS;
  ovra::IntrusiveRefCntPtr<CountingFileSystem> FS;
  FileManager FM;
};

TEST_F(FileManagerTest, FindsAFileAndCachesIt) {
  ASSERT_TRUE(MemFS->addFile("a.cpp", 0, buffer("int a;")));
  const FileEntry *F = FM.getFile("a.cpp", false, true);
  ASSERT_NE(nullptr, F);
  EXPECT_EQ("a.cpp", F->getName());
  // UIDs follow the order in which files are first found: 0 here, and 1 for b.cpp below.
  EXPECT_EQ(0u, F->getUID());
  EXPECT_EQ(6, F->getSize());
  ASSERT_NE(nullptr, F->getDir());
  EXPECT_EQ(".", F->getDir()->getName()) << "the in-memory root";

  // A lookup may reach the file system by a status call or by an open, so the sum of both has to
  // stay the same.
  unsigned Calls = FS->StatusCalls + FS->OpenCalls;
  EXPECT_EQ(F, FM.getFile("a.cpp", false, true));
  EXPECT_EQ(Calls, FS->StatusCalls + FS->OpenCalls) << "answered from cache";

  ASSERT_TRUE(MemFS->addFile("b.cpp", 0, buffer("")));
  const FileEntry *G = FM.getFile("b.cpp");
  ASSERT_NE(nullptr, G);
  EXPECT_EQ(1u, G->getUID());
  EXPECT_EQ(2u, FM.getNumUniqueRealFiles());
}

TEST_F(FileManagerTest, CachedAndUncachedFailures) {
  // Both names are asked for before the files exist. They differ only in whether the failure is
  // remembered.
  EXPECT_EQ(nullptr, FM.getFile("late.cpp", false, /*CacheFailure=*/true));
  EXPECT_EQ(nullptr, FM.getFile("later.cpp", false, /*CacheFailure=*/false));
  ASSERT_TRUE(MemFS->addFile("late.cpp", 0, buffer("x")));
  ASSERT_TRUE(MemFS->addFile("later.cpp", 0, buffer("y")));

  unsigned Calls = FS->StatusCalls;
  EXPECT_EQ(nullptr, FM.getFile("late.cpp", false, true))
      << "a cached failure stays";
  EXPECT_EQ(Calls, FS->StatusCalls) << "without asking the file system";
  EXPECT_NE(nullptr, FM.getFile("later.cpp", false, true))
      << "an uncached failure is asked again";
}

TEST_F(FileManagerTest, UnusableNamesFail) {
  ASSERT_TRUE(MemFS->addFile("/dir/f", 0, buffer("x")));
  // None of these names ends in a file name. "/dir/f/" must fail although /dir/f exists, because
  // the separator at its end is not dropped for files.
  for (const char *Name : {"", "/dir/", "/dir//", "/", "/dir/f/"})
    EXPECT_EQ(nullptr, FM.getFile(Name)) << "'" << Name << "'";
  EXPECT_EQ(nullptr, FM.getFile("/dir")) << "a directory is not a file";
  EXPECT_EQ(nullptr, FM.getDirectory("/dir/f")) << "a file is not a directory";
}

TEST_F(FileManagerTest, TrailingSeparatorSharesTheDirectoryKey) {
  ASSERT_TRUE(MemFS->addFile("/dir/f", 0, buffer("x")));
  // For directories the separator at the end is dropped before the lookup. The entry is therefore
  // named "/dir", and the query without the separator needs no status call.
  const DirectoryEntry *D = FM.getDirectory("/dir/");
  ASSERT_NE(nullptr, D);
  EXPECT_EQ("/dir", D->getName());
  unsigned Calls = FS->StatusCalls;
  EXPECT_EQ(D, FM.getDirectory("/dir"));
  EXPECT_EQ(Calls, FS->StatusCalls);

  // Dropping the separator here would leave an empty name.
  const DirectoryEntry *Root = FM.getDirectory("/");
  ASSERT_NE(nullptr, Root);
  EXPECT_EQ("/", Root->getName()) << "a root keeps its separator";
}

TEST_F(FileManagerTest, TwoNamesOfOneFileShareTheEntry) {
  // Makes a status carry the name that was asked for. The two spellings then look like different
  // files by name, and only the identity of the file can bring them together.
  FS->RenameToQuery = true;
  ASSERT_TRUE(MemFS->addFile("/src/a.cpp", 0, buffer("abc")));
  const FileEntry *A = FM.getFile("/src/a.cpp");
  const FileEntry *B = FM.getFile("/src/./a.cpp");
  ASSERT_NE(nullptr, A);
  EXPECT_EQ(A, B);
  EXPECT_EQ("/src/./a.cpp", A->getName()) << "the last name used";
  EXPECT_EQ(1u, FM.getNumUniqueRealFiles());
}

TEST_F(FileManagerTest, StatusNameBecomesAnAlias) {
  // The in-memory tree reports the name a node was created with.
  ASSERT_TRUE(MemFS->addFile("/src/a.cpp", 0, buffer("abc")));
  // The query uses a roundabout spelling, but the status answers with "/src/a.cpp". That name is
  // entered as a second key, so asking for it later costs no status call.
  const FileEntry *A = FM.getFile("/src/../src/a.cpp");
  ASSERT_NE(nullptr, A);
  EXPECT_EQ("/src/a.cpp", A->getName());
  unsigned Calls = FS->StatusCalls;
  EXPECT_EQ(A, FM.getFile("/src/a.cpp"));
  EXPECT_EQ(Calls, FS->StatusCalls) << "the alias key was cached";
}

TEST_F(FileManagerTest, BufferSizeHintsAndOpenFiles) {
  ASSERT_TRUE(MemFS->addFile("/a", 0, buffer("12345")));
  const FileEntry *A = FM.getFile("/a");
  ASSERT_NE(nullptr, A);
  EXPECT_FALSE(A->hasOpenFile());

  auto Buf = FM.getBufferForFile(A, /*isVolatile=*/false);
  ASSERT_TRUE(Buf);
  EXPECT_EQ("12345", (*Buf)->getBuffer());
  // The terminating NUL lies just past the end and is not part of the five bytes.
  EXPECT_EQ('\0', *(*Buf)->getBufferEnd());
  ASSERT_TRUE(FM.getBufferForFile(A, /*isVolatile=*/true));
  // The first read passes on the known size, 5. The volatile read passes -1, because the size of a
  // file that may change cannot be relied on.
  EXPECT_EQ((std::vector<int64_t>{5, -1}), FS->SizeHints);

  ASSERT_TRUE(MemFS->addFile("/b", 0, buffer("xy")));
  // Opening during the lookup keeps the file handle in the entry, so the read below needs no
  // further open. ShouldCloseOpenFile then gives the handle up.
  const FileEntry *B = FM.getFile("/b", /*OpenFile=*/true);
  ASSERT_NE(nullptr, B);
  EXPECT_TRUE(B->hasOpenFile());
  EXPECT_EQ("/b", B->tryGetRealPathName());
  unsigned Opens = FS->OpenCalls;
  ASSERT_TRUE(FM.getBufferForFile(B, false, /*ShouldCloseOpenFile=*/true));
  EXPECT_EQ(Opens, FS->OpenCalls) << "the kept file was used";
  EXPECT_FALSE(B->hasOpenFile());
}

TEST_F(FileManagerTest, ReadFailureIsPassedThrough) {
  ASSERT_TRUE(MemFS->addFile("/locked", 0, buffer("x")));
  const FileEntry *F = FM.getFile("/locked");
  ASSERT_NE(nullptr, F);
  // Set only after getFile has succeeded, so the failure can come from nothing but the read.
  FS->FailOpen.insert("/locked");
  auto Buf = FM.getBufferForFile(F);
  EXPECT_EQ(EACCES, Buf.getError().value());
}

TEST_F(FileManagerTest, WorkingDirectoryOption) {
  ASSERT_TRUE(MemFS->addFile("/base/x.h", 0, buffer("x")));
  FileSystemOptions Opts;
  // Relative names are looked up below this directory, so "x.h" finds "/base/x.h".
  Opts.WorkingDir = "/base";
  FileManager Rel(Opts, FS);
  const FileEntry *F = Rel.getFile("x.h");
  ASSERT_NE(nullptr, F);
  auto Buf = Rel.getBufferForFile(F);
  ASSERT_TRUE(Buf);
  EXPECT_EQ("x", (*Buf)->getBuffer());

  ovra::SmallString<32> P("y.h");
  // Returns true when it changed the path in place. The absolute path below is left alone and
  // gives false.
  EXPECT_TRUE(Rel.FixupRelativePath(P));
  EXPECT_EQ("/base/y.h", std::string(P.data(), P.size()));
  ovra::SmallString<32> Q("/abs");
  EXPECT_FALSE(Rel.FixupRelativePath(Q));
}

TEST(FileManagerReal, CanonicalNameResolvesLinksOnce) {
  smtest::TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  ASSERT_TRUE(Dir.mkdir("real"));
  ASSERT_EQ(0, ::symlink((Dir / "real").c_str(), (Dir / "alias").c_str()));
  // The temporary directory may itself lie behind a link, so the expected name has to be resolved
  // too. realpath allocates the result, which is why it is freed below.
  char *Resolved = ::realpath((Dir / "real").c_str(), nullptr);
  ASSERT_NE(nullptr, Resolved);
  std::string Expected = Resolved;
  std::free(Resolved);

  FileManager FM{FileSystemOptions()};
  const DirectoryEntry *D = FM.getDirectory(Dir / "alias");
  ASSERT_NE(nullptr, D);
  EXPECT_EQ(Dir / "alias", D->getName());
  EXPECT_EQ(Expected, FM.getCanonicalName(D));
  // With the link gone, resolving it a second time could not give the expected name, so the answer
  // must have been kept.
  ASSERT_EQ(0, ::unlink((Dir / "alias").c_str()));
  EXPECT_EQ(Expected, FM.getCanonicalName(D)) << "computed once";
}

// The real file system reads a name only up to a NUL: "a.h\0x" would find
// a.h, and "d\0x" the directory d. Such names name nothing, and refusing
// one leaves the names before the NUL as they were.
TEST(FileManagerReal, NamesHoldingANulNameNothing) {
  smtest::TempDir Dir;
  ASSERT_TRUE(Dir.ok());
  ASSERT_TRUE(Dir.write("a.h", "x"));
  ASSERT_TRUE(Dir.mkdir("d"));
  FileManager FM{FileSystemOptions()};
  // The explicit length is needed: taken as a C string, the literal would end at its first byte
  // and be empty.
  const std::string Nul("\0x", 2);
  EXPECT_EQ(nullptr, FM.getFile(Dir / ("a.h" + Nul)));
  // Asked with and without caching of failures, since the refusal must not depend on that choice.
  EXPECT_EQ(nullptr, FM.getFile(Dir / ("a.h" + Nul), false, false));
  EXPECT_EQ(nullptr, FM.getDirectory(Dir / ("d" + Nul)));
  EXPECT_EQ(nullptr, FM.getDirectory(Dir / ("d" + Nul + "/")));
  EXPECT_EQ(nullptr, FM.getFile(Dir / ("d" + Nul + "/a.h")))
      << "nor in a directory so named";
  EXPECT_NE(nullptr, FM.getFile(Dir / "a.h"));
  EXPECT_NE(nullptr, FM.getDirectory(Dir / "d"));
  // Only a.h itself counts; none of the refused names has left an entry.
  EXPECT_EQ(1u, FM.getNumUniqueRealFiles());
}

TEST_F(FileManagerTest, NamesHoldingANulAskTheFileSystemNothing) {
  ASSERT_TRUE(MemFS->addFile("/dir/f", 0, buffer("x")));
  const std::string Nul("\0", 1);
  EXPECT_EQ(nullptr, FM.getFile("/dir/f" + Nul));
  EXPECT_EQ(nullptr, FM.getFile("/dir" + Nul + "/f"));
  EXPECT_EQ(nullptr, FM.getDirectory("/dir" + Nul));
  // The names are refused before a status or open call is made, even though a file and a directory
  // exist under the part before the NUL.
  EXPECT_EQ(0u, FS->StatusCalls + FS->OpenCalls);
}

TEST(FileManagerStatCache, KindMismatchFailsAndClosesTheFile) {
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
      new vfs::InMemoryFileSystem());
  ASSERT_TRUE(FS->addFile("/d/f", 0, buffer("x")));
  FileData Data;
  std::unique_ptr<vfs::File> F;
  // get returns true on failure. "/d" exists but is a directory where a file is wanted, so F must
  // come back empty.
  EXPECT_TRUE(
      FileSystemStatCache::get("/d", Data, /*isFile=*/true, &F, nullptr, *FS));
  EXPECT_EQ(nullptr, F);
  EXPECT_TRUE(FileSystemStatCache::get("/d/f", Data, /*isFile=*/false, nullptr,
                                       nullptr, *FS));
  // The matching kind succeeds, keeps the file open in F and fills Data.
  EXPECT_FALSE(FileSystemStatCache::get("/d/f", Data, true, &F, nullptr, *FS));
  EXPECT_NE(nullptr, F);
  EXPECT_EQ("/d/f", Data.Name);
  EXPECT_EQ(1u, Data.Size);
  EXPECT_FALSE(Data.IsDirectory);
}

} // namespace
