/*
 * Checks where MemoryBuffer objects get their bytes, whether borrowed, copied, read or mapped, and
 * that the byte after the data is NUL wherever that is promised. The first tests work on memory
 * alone. The file tests share a fixture that writes patterned files into a temporary directory,
 * opens them through the various entry points and compares contents, buffer kind, name and error
 * code. Pipes and a device cover sources whose size cannot be known beforehand.
 */
#include "System/MemoryBuffer.h"

#include "System/Process.h"
#include "SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace ovra;
using systest::TempDir;

namespace {

using BufferOrError = ErrorOr<std::unique_ptr<MemoryBuffer>>;

TEST(MemoryBufferTest, MemBufferBorrowsBytesAndCopiesName) {
  std::string Data = "text";
  std::string Name = "name";
  std::unique_ptr<MemoryBuffer> MB = MemoryBuffer::getMemBuffer(Data, Name);
  // Changing the string afterwards shows that the buffer holds its own copy of the name, while the
  // data pointer below is still the caller's.
  Name = "changed";
  EXPECT_EQ(Data.data(), MB->getBufferStart());
  EXPECT_EQ(4u, MB->getBufferSize());
  EXPECT_EQ("name", MB->getBufferIdentifier());
  // This kind is also reported for borrowed memory, so it means "not mapped" rather than "owned".
  EXPECT_EQ(MemoryBuffer::MemoryBuffer_Malloc, MB->getBufferKind());

  MemoryBufferRef Ref = MB->getMemBufferRef();
  std::unique_ptr<MemoryBuffer> Again = MemoryBuffer::getMemBuffer(Ref, false);
  EXPECT_EQ(Data.data(), Again->getBufferStart());
  EXPECT_EQ("name", Again->getBufferIdentifier());

  // Only three of the four bytes are passed, so the source has 't' where the terminator belongs.
  // The NUL found after "tex" must have been written into the copy.
  std::unique_ptr<MemoryBuffer> Copy =
      MemoryBuffer::getMemBufferCopy(StringRef(Data.data(), 3), "copy");
  ASSERT_TRUE(Copy);
  EXPECT_NE(Data.data(), Copy->getBufferStart());
  EXPECT_EQ("tex", Copy->getBuffer());
  EXPECT_EQ('\0', *Copy->getBufferEnd());
  EXPECT_EQ("copy", Copy->getBufferIdentifier());
}

TEST(MemoryBufferTest, WritableBufferLayout) {
  // Names of several lengths shift the padding before the data.
  for (const char *Name : {"", "a", "fifteen-chars!!", "a-much-longer-name"}) {
    std::unique_ptr<WritableMemoryBuffer> MB =
        WritableMemoryBuffer::getNewUninitMemBuffer(33, Name);
    ASSERT_TRUE(MB);
    uintptr_t Object = reinterpret_cast<uintptr_t>(MB.get());
    uintptr_t Data = reinterpret_cast<uintptr_t>(MB->getBufferStart());
    // Data starts a multiple of 16 bytes after the object itself, whatever the name length,
    // because the name and its padding lie between them.
    EXPECT_EQ(0u, (Data - Object) % 16) << Name;
    // Strictly greater, so at least one byte is left after the name's characters for its own
    // terminator.
    EXPECT_GT(Data - Object, sizeof(WritableMemoryBuffer) + strlen(Name));
    EXPECT_EQ(33u, MB->getBufferSize());
    EXPECT_EQ('\0', *MB->getBufferEnd());
    EXPECT_EQ(Name, MB->getBufferIdentifier());
    // Index 32 is the last of 33 bytes; the terminator at index 33 is left alone.
    MB->getBufferStart()[32] = 'x'; // writable to its last byte
  }

  std::unique_ptr<WritableMemoryBuffer> Zero =
      MemoryBuffer::getNewMemBuffer(100, "zero");
  ASSERT_TRUE(Zero);
  // 101 bytes are compared: the 100 requested and the terminator.
  EXPECT_EQ(std::string(101, '\0'), std::string(Zero->getBufferStart(), 101));

  // A size whose total overflows fails cleanly.
  EXPECT_FALSE(WritableMemoryBuffer::getNewUninitMemBuffer(SIZE_MAX - 8));
  EXPECT_FALSE(MemoryBuffer::getNewMemBuffer(SIZE_MAX));
}

class MemoryBufferFileTest : public ::testing::Test {
protected:
  // A fatal failure here makes the framework skip the test body, so no test runs without its
  // directory.
  void SetUp() override { ASSERT_TRUE(Dir.ok()); }

  // The letters repeat every 26 bytes, which does not divide a page. With 4096-byte pages the
  // second page starts with 'o' (4096 % 26 is 14), so data taken from the wrong page does not
  // compare equal.
  std::string makeFile(const std::string &Name, size_t Size) {
    std::string Data(Size, 'x');
    for (size_t I = 0; I < Size; ++I)
      Data[I] = static_cast<char>('a' + I % 26);
    std::string P = Dir / Name;
    // ASSERT macros return without a value and cannot be used in a function that returns a string.
    EXPECT_TRUE(systest::writeFile(P, Data));
    return P;
  }

  // The framework builds a new fixture for each test, so tests can reuse file names without
  // meeting each other's files.
  TempDir Dir;
};

TEST_F(MemoryBufferFileTest, MapOrReadDecision) {
  // Rounding 16384 up gives 16384 itself with 4 KiB pages and 65536 with 64 KiB pages, so the
  // table holds for either size.
  const size_t Page = sys::Process::getPageSize();
  // The smallest exact page multiple that is large enough to map.
  const size_t PageMultiple = ((16384 + Page - 1) / Page) * Page;
  using Kind = MemoryBuffer::BufferKind;
  const Kind Heap = MemoryBuffer::MemoryBuffer_Malloc;
  const Kind Mapped = MemoryBuffer::MemoryBuffer_MMap;

  struct {
    size_t Size;
    bool RequiresNull;
    // A volatile file may change while the buffer is in use, so it is read into the heap even at a
    // size that would otherwise be mapped.
    bool Volatile;
    Kind Expected;
  } Cases[] = {
      {0, true, false, Heap},
      {100, true, false, Heap},
      {16383, true, false, Heap},
      {16383, false, false, Heap},
      {PageMultiple + 1, true, false, Mapped},
      {PageMultiple + 1, false, false, Mapped},
      {PageMultiple + 1, true, true, Heap},
      // No zero tail in the last page: the terminator needs a copy.
      {PageMultiple, true, false, Heap},
      {PageMultiple, false, false, Mapped},
  };
  for (const auto &C : Cases) {
    // The same name is rewritten for each case. The buffer of the previous case is destroyed at
    // the end of its iteration, so no mapping of the old contents is still alive.
    std::string P = makeFile("f", C.Size);
    SCOPED_TRACE(testing::Message()
                 << "size " << C.Size << " null " << C.RequiresNull
                 << " volatile " << C.Volatile);
    // A size of -1 means unknown, and getFile finds the real one itself.
    BufferOrError MB = MemoryBuffer::getFile(P, -1, C.RequiresNull, C.Volatile);
    ASSERT_TRUE(MB);
    EXPECT_EQ(C.Expected, (*MB)->getBufferKind());
    EXPECT_EQ(P, (*MB)->getBufferIdentifier());
    ASSERT_EQ(C.Size, (*MB)->getBufferSize());
    EXPECT_EQ(systest::readFile(P), (*MB)->getBuffer().str());
    // Without the request the end must not be read: for a mapped exact page multiple it lies
    // beyond the last mapped page.
    if (C.RequiresNull) {
      EXPECT_EQ('\0', *(*MB)->getBufferEnd());
    }
  }
}

TEST_F(MemoryBufferFileTest, StaleSizeKeepsTerminator) {
  // The caller believes the file is shorter than it is. Mapping that
  // prefix would put file bytes, not a NUL, after the buffer.
  std::string P = makeFile("grown", 20000);
  // One byte more than 16384, so by size and page remainder alone this would qualify for mapping.
  // The file's byte at that offset is 'f' (16385 % 26 is 5), which would stand where the NUL
  // belongs.
  const int64_t Stale = 16385;
  BufferOrError MB = MemoryBuffer::getFile(P, Stale, true);
  ASSERT_TRUE(MB);
  EXPECT_EQ(static_cast<size_t>(Stale), (*MB)->getBufferSize());
  EXPECT_EQ('\0', *(*MB)->getBufferEnd());
  EXPECT_EQ(systest::readFile(P).substr(0, Stale), (*MB)->getBuffer().str());
}

TEST_F(MemoryBufferFileTest, SizeBeyondTheFileIsNotMapped) {
  // Mapping pages past the end of the file would fault when read.
  std::string P = makeFile("shrunk", 20000);
  // No terminator is asked for, so the heap buffer expected below can only be due to the size
  // being larger than the file.
  BufferOrError MB = MemoryBuffer::getFile(P, 40000, false);
  ASSERT_TRUE(MB);
  EXPECT_EQ(MemoryBuffer::MemoryBuffer_Malloc, (*MB)->getBufferKind());
  ASSERT_EQ(40000u, (*MB)->getBufferSize());
  EXPECT_EQ(systest::readFile(P) + std::string(20000, '\0'),
            (*MB)->getBuffer().str());
}

TEST_F(MemoryBufferFileTest, ShrunkFileReadsZeroTail) {
  std::string P = makeFile("small", 100);
  // The read meets the end of the file after 100 bytes. The buffer keeps the 150 bytes the caller
  // asked for, and the last 50 are zero.
  BufferOrError MB = MemoryBuffer::getFile(P, 150);
  ASSERT_TRUE(MB);
  ASSERT_EQ(150u, (*MB)->getBufferSize());
  EXPECT_EQ(systest::readFile(P) + std::string(50, '\0'),
            (*MB)->getBuffer().str());
  EXPECT_EQ('\0', *(*MB)->getBufferEnd());
}

TEST_F(MemoryBufferFileTest, OpenFileLeavesDescriptorOpen) {
  std::string P = makeFile("open", 40000);
  int FD = ::open(P.c_str(), O_RDONLY);
  ASSERT_GE(FD, 0);
  BufferOrError MB = MemoryBuffer::getOpenFile(FD, "given-name", 40000);
  ASSERT_TRUE(MB);
  EXPECT_EQ("given-name", (*MB)->getBufferIdentifier());
  EXPECT_EQ(systest::readFile(P), (*MB)->getBuffer().str());
  // F_GETFD fails with -1 on a closed descriptor, so any other result shows that the buffer did
  // not close the caller's.
  EXPECT_NE(-1, ::fcntl(FD, F_GETFD));
  ::close(FD);
}

TEST_F(MemoryBufferFileTest, StreamsAreNeverMapped) {
  std::string P = makeFile("stream", 50000);
  // At 50000 bytes, not a page multiple, getFile would map this file; the stream entry point must
  // not.
  BufferOrError MB = MemoryBuffer::getFileAsStream(P);
  ASSERT_TRUE(MB);
  EXPECT_EQ(MemoryBuffer::MemoryBuffer_Malloc, (*MB)->getBufferKind());
  EXPECT_EQ(systest::readFile(P), (*MB)->getBuffer().str());
  EXPECT_EQ('\0', *(*MB)->getBufferEnd());

  // A character device is read to its end whatever size it reports.
  BufferOrError Null = MemoryBuffer::getFile("/dev/null");
  ASSERT_TRUE(Null);
  EXPECT_EQ(0u, (*Null)->getBufferSize());
  EXPECT_EQ('\0', *(*Null)->getBufferEnd());
}

TEST_F(MemoryBufferFileTest, PipeIsReadAsStream) {
  int Fds[2];
  ASSERT_EQ(0, ::pipe(Fds));
  // More than two 16 KiB pieces, still within the pipe's capacity.
  std::string Data(40000, 'p');
  // This is the first byte of the second 16 KiB piece, so a byte lost or repeated where the pieces
  // join moves the 'q' and fails the comparison.
  Data[16384] = 'q';
  ASSERT_EQ(static_cast<ssize_t>(Data.size()),
            ::write(Fds[1], Data.data(), Data.size()));
  ::close(Fds[1]);
  // The write end had to be closed first, since the reader sees the end of a pipe only when no
  // writer is left.
  BufferOrError MB = MemoryBuffer::getOpenFile(Fds[0], "pipe", uint64_t(-1));
  ::close(Fds[0]);
  ASSERT_TRUE(MB);
  EXPECT_EQ(Data, (*MB)->getBuffer().str());
  EXPECT_EQ('\0', *(*MB)->getBufferEnd());
}

TEST_F(MemoryBufferFileTest, DashMeansStandardInputOnlyForGetFileOrSTDIN) {
  int Fds[2];
  ASSERT_EQ(0, ::pipe(Fds));
  std::string Data = "from stdin\n";
  ASSERT_EQ(static_cast<ssize_t>(Data.size()),
            ::write(Fds[1], Data.data(), Data.size()));
  ::close(Fds[1]);
  // Descriptor 0 is saved, replaced by the pipe and restored before the result is examined, so a
  // failed assertion below cannot leave the test process with the wrong standard input.
  int SavedStdin = ::dup(0);
  ASSERT_GE(SavedStdin, 0);
  ASSERT_EQ(0, ::dup2(Fds[0], 0));
  ::close(Fds[0]);
  BufferOrError In = MemoryBuffer::getFileOrSTDIN("-");
  ::dup2(SavedStdin, 0);
  ::close(SavedStdin);
  ASSERT_TRUE(In);
  EXPECT_EQ(Data, (*In)->getBuffer().str());
  EXPECT_EQ("<stdin>", (*In)->getBufferIdentifier());
  EXPECT_EQ('\0', *(*In)->getBufferEnd());

  // getFile opens a file that is called "-".
  systest::CwdGuard Cwd;
  // The path has to be exactly "-", which works only relative to the current directory.
  ASSERT_EQ(0, ::chdir(Dir.path().c_str()));
  ASSERT_TRUE(systest::writeFile("-", "dash file"));
  BufferOrError Dash = MemoryBuffer::getFile("-");
  ASSERT_TRUE(Dash);
  EXPECT_EQ("dash file", (*Dash)->getBuffer());
  EXPECT_EQ("-", (*Dash)->getBufferIdentifier());
}

TEST_F(MemoryBufferFileTest, FailuresAreErrorCodes) {
  struct {
    std::string Path;
    std::errc Error;
  } Cases[] = {
      {Dir / "missing", std::errc::no_such_file_or_directory},
      {Dir.path(), std::errc::is_a_directory},
  };
  for (const auto &C : Cases) {
    BufferOrError A = MemoryBuffer::getFile(C.Path);
    // Fatal, because the error code is meaningful only when there is no buffer.
    ASSERT_FALSE(A) << C.Path;
    EXPECT_EQ(std::make_error_code(C.Error), A.getError()) << C.Path;
    BufferOrError B = MemoryBuffer::getFileOrSTDIN(C.Path);
    ASSERT_FALSE(B);
    EXPECT_EQ(std::make_error_code(C.Error), B.getError());
    BufferOrError S = MemoryBuffer::getFileAsStream(C.Path);
    ASSERT_FALSE(S);
    EXPECT_EQ(std::make_error_code(C.Error), S.getError());
  }
  BufferOrError Closed = MemoryBuffer::getOpenFile(-1, "bad", uint64_t(-1));
  ASSERT_FALSE(Closed);
  EXPECT_EQ(std::errc::bad_file_descriptor, Closed.getError());
}

} // namespace
