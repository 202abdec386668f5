#include "Foundation/raw_ostream.h"
#include "Foundation/Format.h"
#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"

#include "gtest/gtest.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ovra;

namespace {

// A sink that records every write_impl call, with a chosen buffer size, so
// that writes take each branch of the buffering logic.
class RecordingStream : public raw_ostream {
public:
  explicit RecordingStream(size_t BufferSize) : BufferSize(BufferSize) {}
  ~RecordingStream() override { flush(); }

  // The pieces handed to the sink, joined with '|'.
  std::string pieces() const {
    std::string R;
    for (size_t I = 0; I < Chunks.size(); ++I)
      R += (I ? "|" : "") + Chunks[I];
    return R;
  }

  std::vector<std::string> Chunks;

private:
  void write_impl(const char *Ptr, size_t Size) override {
    Chunks.emplace_back(Ptr, Size);
    Received += Size;
  }
  uint64_t current_pos() const override { return Received; }
  size_t preferred_buffer_size() const override { return BufferSize; }

  size_t BufferSize;
  uint64_t Received = 0;
};

std::string readFile(const std::string &Path) {
  std::string R;
  int FD = ::open(Path.c_str(), O_RDONLY);
  if (FD < 0)
    return "<unreadable>";
  char Buf[4096];
  ssize_t N;
  while ((N = ::read(FD, Buf, sizeof(Buf))) > 0)
    R.append(Buf, size_t(N));
  ::close(FD);
  return R;
}

class ScratchDir {
public:
  ScratchDir() {
    const char *Base = std::getenv("TMPDIR");
    std::string Model =
        std::string(Base && *Base ? Base : "/tmp") + "/raw_ostream-test-XXXXXX";
    std::vector<char> Buf(Model.begin(), Model.end());
    Buf.push_back('\0');
    if (::mkdtemp(Buf.data()))
      Path = Buf.data();
  }
  ~ScratchDir() {
    for (const std::string &F : Files)
      ::unlink(F.c_str());
    if (!Path.empty())
      ::rmdir(Path.c_str());
  }
  std::string file(const std::string &Name) {
    Files.push_back(Path + "/" + Name);
    return Files.back();
  }
  std::string Path;

private:
  std::vector<std::string> Files;
};

bool isOpen(int FD) { return ::fcntl(FD, F_GETFD) != -1; }

} // namespace

//===----------------------------------------------------------------------===//
// Buffering
//===----------------------------------------------------------------------===//

TEST(raw_ostreamBuffering, WritesTakeEveryBranch) {
  struct Case {
    size_t BufferSize;
    std::vector<std::string> Writes; // "^" flushes.
    std::string Expected;            // Sink pieces after the writes.
    size_t Pending;                  // Bytes still buffered.
  };
  const Case Cases[] = {
      // Fits in the buffer: nothing reaches the sink.
      {3, {"ab"}, "", 2},
      // Exactly fills the buffer: still nothing.
      {3, {"abc"}, "", 3},
      // Larger than an empty buffer: whole multiples bypass it.
      {3, {"abcdefgh"}, "abcdef", 2},
      {3, {"abcdef"}, "abcdef", 0},
      // Partly full: top up, flush, then the bypass for the rest.
      {3, {"ab", "cdefgh"}, "abc|def", 2},
      {3, {"a", "bc", "d"}, "abc", 1},
      {3, {"ab", "^", "cd"}, "ab", 2},
      // One-byte buffer: every later byte pushes the previous one out.
      {1, {"a", "b", "c"}, "a|b", 1},
      {1, {"a", "bcd"}, "a|bcd", 0},
      // No preferred size: unbuffered, each write goes straight through.
      {0, {"a", "bcd", "", "e"}, "a|bcd|e", 0},
  };
  for (const Case &C : Cases) {
    RecordingStream S(C.BufferSize);
    std::string All;
    for (const std::string &W : C.Writes) {
      if (W == "^") {
        S.flush();
        continue;
      }
      S << W;
      All += W;
    }
    SCOPED_TRACE(testing::Message()
                 << "buffer " << C.BufferSize << ", " << All);
    EXPECT_EQ(C.Expected, S.pieces());
    EXPECT_EQ(C.Pending, S.GetNumBytesInBuffer());
    EXPECT_EQ(All.size(), S.tell());
    S.flush();
    std::string Joined;
    for (const std::string &P : S.Chunks)
      Joined += P;
    EXPECT_EQ(All, Joined);
  }
}

TEST(raw_ostreamBuffering, SingleBytes) {
  RecordingStream S(3);
  S << 'a' << 'b' << 'c';
  EXPECT_EQ("", S.pieces());
  S.write('d');
  EXPECT_EQ("abc", S.pieces());
  S << static_cast<unsigned char>('e');
  S.flush();
  EXPECT_EQ("abc|de", S.pieces());

  RecordingStream U(0);
  U << 'x';
  U.write('y');
  EXPECT_EQ("x|y", U.pieces());
}

TEST(raw_ostreamBuffering, SwitchingModesKeepsPendingBytes) {
  RecordingStream S(8);
  S << "abc";
  S.SetUnbuffered();
  EXPECT_EQ("abc", S.pieces());
  S << "de";
  EXPECT_EQ("abc|de", S.pieces());
  S.SetBufferSize(4);
  EXPECT_EQ(4u, S.GetBufferSize());
  S << "fg";
  EXPECT_EQ("abc|de", S.pieces());
  S.SetBuffered(); // Back to the preferred 8, flushing "fg".
  EXPECT_EQ("abc|de|fg", S.pieces());
  EXPECT_EQ(8u, S.GetBufferSize());
  // A zero-sized buffer would never drain; it means unbuffered.
  S.SetBufferSize(0);
  S << "h";
  EXPECT_EQ("abc|de|fg|h", S.pieces());
}

TEST(raw_ostreamBuffering, PaddingInPiecesOf80) {
  RecordingStream S(0);
  S.indent(200);
  ASSERT_EQ(3u, S.Chunks.size());
  EXPECT_EQ(std::string(80, ' '), S.Chunks[0]);
  EXPECT_EQ(std::string(80, ' '), S.Chunks[1]);
  EXPECT_EQ(std::string(40, ' '), S.Chunks[2]);

  RecordingStream Z(0);
  Z.write_zeros(81);
  ASSERT_EQ(2u, Z.Chunks.size());
  EXPECT_EQ(std::string(80, '\0'), Z.Chunks[0]);
  EXPECT_EQ(std::string(1, '\0'), Z.Chunks[1]);

  RecordingStream None(0);
  None.indent(0);
  EXPECT_TRUE(None.Chunks.empty());
}

//===----------------------------------------------------------------------===//
// Text output
//===----------------------------------------------------------------------===//

TEST(raw_ostreamText, Basics) {
  std::string Out;
  raw_string_ostream OS(Out);
  const char *Null = nullptr;
  OS << "a" << Null << StringRef() << std::string("b") << 'c' << -12 << ' '
     << 34u << ' ' << (long long)INT64_MIN << ' '
     << (unsigned long long)UINT64_MAX;
  EXPECT_EQ("abc-12 34 -9223372036854775808 18446744073709551615", OS.str());

  Out.clear();
  OS << (const void *)0x1234abcd << ' ' << (const void *)nullptr;
  OS.write_hex(0xBEEF);
  EXPECT_EQ("0x1234abcd 0x0beef", OS.str());

  Out.clear();
  OS << 1.5;
  EXPECT_EQ("1.500000e+00", OS.str());

  SmallString<8> V;
  V.append(3, 'z');
  Out.clear();
  OS << static_cast<const SmallVectorImpl<char> &>(V);
  EXPECT_EQ("zzz", OS.str());
}

TEST(raw_ostreamText, WriteEscaped) {
  struct Case {
    std::string In;
    bool Hex;
    const char *Expected;
  };
  const Case Cases[] = {
      {"plain text~", false, "plain text~"},
      {"\\\t\n\"", false, "\\\\\\t\\n\\\""},
      {"\x01", false, "\\001"},
      {"\x01", true, "\\x01"},
      {"\xFF", false, "\\377"},
      {"\xFF", true, "\\xFF"},
      {std::string("a\0b", 3), false, "a\\000b"},
      {"\x7F\r", false, "\\177\\015"},
      {"\x7F\r", true, "\\x7F\\x0D"},
  };
  for (const Case &C : Cases) {
    std::string Out;
    raw_string_ostream OS(Out);
    OS.write_escaped(C.In, C.Hex);
    EXPECT_EQ(C.Expected, OS.str()) << "hex " << C.Hex;
  }
}

namespace {
// Counts snprint calls and the sizes it was offered.
class CountingFormat : public format_object_base {
public:
  explicit CountingFormat(std::string Text)
      : format_object_base("%s"), Text(std::move(Text)) {}
  int snprint(char *Buffer, unsigned BufferSize) const override {
    Sizes.push_back(BufferSize);
    return std::snprintf(Buffer, BufferSize, "%s", Text.c_str());
  }
  std::string Text;
  mutable std::vector<unsigned> Sizes;
};
} // namespace

TEST(raw_ostreamText, FormatObjectRetriesAtReportedLength) {
  // Straight into the free space when it fits.
  {
    RecordingStream S(16);
    S << "abc";
    CountingFormat F("hello");
    S << F;
    EXPECT_EQ(std::vector<unsigned>{13}, F.Sizes);
    S.flush();
    EXPECT_EQ("abchello", S.pieces());
  }
  // Too long for the free space: once more at the exact reported length.
  {
    RecordingStream S(16);
    S << "abcdefghijk"; // 5 bytes left.
    CountingFormat F("0123456789");
    S << F;
    EXPECT_EQ((std::vector<unsigned>{5, 11}), F.Sizes);
    S.flush();
    std::string Joined;
    for (const std::string &P : S.Chunks)
      Joined += P;
    EXPECT_EQ("abcdefghijk0123456789", Joined);
  }
  // No buffer (3 bytes or less free): start at 127, then the exact size.
  {
    RecordingStream S(0);
    CountingFormat Short("xy");
    S << Short;
    EXPECT_EQ(std::vector<unsigned>{127}, Short.Sizes);
    std::string Long(300, 'q');
    CountingFormat F(Long);
    S << F;
    EXPECT_EQ((std::vector<unsigned>{127, 301}), F.Sizes);
    EXPECT_EQ("xy|" + Long, S.pieces());
  }
  // A real format object.
  std::string Out;
  raw_string_ostream OS(Out);
  OS << format("%02d:%s:%3d", 7, "ab", 12);
  EXPECT_EQ("07:ab: 12", OS.str());
}

//===----------------------------------------------------------------------===//
// In-memory streams
//===----------------------------------------------------------------------===//

TEST(raw_ostreamMemory, StringStreamIsCompleteAfterFlush) {
  std::string Out;
  {
    raw_string_ostream OS(Out);
    OS << "pending";
    EXPECT_EQ("", Out); // Still in the 8192-byte buffer.
    EXPECT_EQ(7u, OS.tell());
    OS.flush();
    EXPECT_EQ("pending", Out);
    OS << std::string(10000, 'x');
    OS << "!";
  }
  EXPECT_EQ(10008u, Out.size()); // The destructor flushed the rest.
  EXPECT_EQ('!', Out.back());
}

TEST(raw_ostreamMemory, VectorStreamIsCurrentAfterEveryWrite) {
  SmallString<4> V;
  raw_svector_ostream OS(V);
  OS << "abc";
  EXPECT_EQ("abc", OS.str());
  OS << 'd' << 42;
  EXPECT_EQ("abcd42", StringRef(V.data(), V.size()));
  EXPECT_EQ(6u, OS.tell());
  EXPECT_EQ(0u, OS.GetNumBytesInBuffer());

  OS.pwrite("XY", 2, 1);
  EXPECT_EQ("aXYd42", OS.str());
  EXPECT_EQ(6u, OS.tell());
}

//===----------------------------------------------------------------------===//
// File streams
//===----------------------------------------------------------------------===//

TEST(raw_ostreamFile, WritesNamedFile) {
  ScratchDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  std::string Path = Dir.file("out.txt");
  {
    std::error_code EC;
    raw_fd_ostream OS(Path, EC);
    ASSERT_FALSE(EC);
    EXPECT_TRUE(OS.supportsSeeking());
    EXPECT_FALSE(OS.is_displayed());
    EXPECT_FALSE(OS.has_colors());
    OS << "hello " << 42 << '\n';
    EXPECT_EQ(9u, OS.tell());
  }
  EXPECT_EQ("hello 42\n", readFile(Path));

  // Without the append flag the file is truncated; with it, extended.
  {
    std::error_code EC;
    raw_fd_ostream OS(Path, EC, sys::FileDescriptor::WF_None);
    ASSERT_FALSE(EC);
    OS << "new";
  }
  EXPECT_EQ("new", readFile(Path));
  {
    std::error_code EC;
    raw_fd_ostream OS(Path, EC,
                      sys::FileDescriptor::WF_Append |
                          sys::FileDescriptor::WF_Text);
    ASSERT_FALSE(EC);
    OS << "+more";
  }
  EXPECT_EQ("new+more", readFile(Path));

  // Exclusive creation of an existing file fails and leaves no descriptor.
  {
    std::error_code EC;
    raw_fd_ostream OS(Path, EC, sys::FileDescriptor::WF_Exclusive);
    EXPECT_EQ(std::errc::file_exists, EC);
    EXPECT_EQ(-1, OS.getFD());
  }

  // The permission bits are 0666 under the umask.
  std::string Fresh = Dir.file("fresh.txt");
  mode_t Old = ::umask(022);
  {
    std::error_code EC;
    raw_fd_ostream OS(Fresh, EC);
    ASSERT_FALSE(EC);
  }
  ::umask(Old);
  struct stat St;
  ASSERT_EQ(0, ::stat(Fresh.c_str(), &St));
  EXPECT_EQ(0644u, St.st_mode & 0777);
}

TEST(raw_ostreamFile, SeekAndPwrite) {
  ScratchDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  std::string Path = Dir.file("seek.bin");
  {
    std::error_code EC;
    raw_fd_ostream OS(Path, EC);
    ASSERT_FALSE(EC);
    OS << "0123456789";
    OS.pwrite("ab", 2, 3); // Buffered bytes are flushed first.
    EXPECT_EQ(10u, OS.tell());
    OS << "Z";
    EXPECT_EQ(4u, OS.seek(4));
    OS << "c";
    EXPECT_EQ(5u, OS.tell());
  }
  EXPECT_EQ("012ac56789Z", readFile(Path));
}

TEST(raw_ostreamFile, ColourCodesDoNotCountAsOutput) {
  ScratchDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  std::string Path = Dir.file("colour.txt");
  {
    std::error_code EC;
    raw_fd_ostream OS(Path, EC);
    ASSERT_FALSE(EC);
    OS << "a";
    OS.changeColor(raw_ostream::RED, /*Bold=*/true);
    OS << "b";
    OS.changeColor(raw_ostream::SAVEDCOLOR)
        .changeColor(raw_ostream::BLUE, false, true);
    OS.reverseColor().resetColor();
    EXPECT_EQ(2u, OS.tell());
  }
  EXPECT_EQ("a\033[0;1;31mb\033[1m\033[0;44m\033[7m\033[0m", readFile(Path));
}

TEST(raw_ostreamFile, PipeIsBufferedByBlockSize) {
  int P[2];
  ASSERT_EQ(0, ::pipe(P));
  ASSERT_EQ(0, ::fcntl(P[0], F_SETFL, O_NONBLOCK));
  struct stat St;
  ASSERT_EQ(0, ::fstat(P[1], &St));
  size_t Block = size_t(St.st_blksize);
  ASSERT_GT(Block, 0u);
  char Buf[65536];
  {
    raw_fd_ostream OS(P[1], /*shouldClose=*/true);
    EXPECT_FALSE(OS.supportsSeeking());
    OS << "small";
    EXPECT_EQ(Block, OS.GetBufferSize());
    EXPECT_EQ(-1, ::read(P[0], Buf, sizeof(Buf))); // Nothing sent yet.
    OS.flush();
    EXPECT_EQ(5, ::read(P[0], Buf, sizeof(Buf)));

    // More than an empty buffer holds: whole blocks go at once.
    std::string Big(2 * Block + 7, 'b');
    OS << Big;
    EXPECT_EQ(ssize_t(2 * Block), ::read(P[0], Buf, sizeof(Buf)));
    EXPECT_EQ(7u, OS.GetNumBytesInBuffer());
    EXPECT_EQ(5 + Big.size(), OS.tell());
  }
  // The destructor flushed and closed the write end.
  EXPECT_EQ(7, ::read(P[0], Buf, sizeof(Buf)));
  EXPECT_EQ(0, ::read(P[0], Buf, sizeof(Buf)));
  ::close(P[0]);
}

TEST(raw_ostreamFile, TerminalIsUnbuffered) {
  int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) {
    if (Master >= 0)
      ::close(Master);
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  int Slave = ::open(::ptsname(Master), O_RDWR | O_NOCTTY);
  ASSERT_GE(Slave, 0);
  {
    raw_fd_ostream OS(Slave, /*shouldClose=*/true);
    EXPECT_TRUE(OS.is_displayed());
    EXPECT_FALSE(OS.has_colors()); // Never, even on a terminal.
    OS << "x";
    EXPECT_EQ(0u, OS.GetBufferSize());
    EXPECT_EQ(0u, OS.GetNumBytesInBuffer());
  }
  char C = 0;
  EXPECT_EQ(1, ::read(Master, &C, 1));
  EXPECT_EQ('x', C);
  ::close(Master);
}

TEST(raw_ostreamFile, StandardDescriptorsAreNeverClosed) {
  {
    raw_fd_ostream OS(STDERR_FILENO, /*shouldClose=*/true, /*unbuffered=*/true);
  }
  EXPECT_TRUE(isOpen(STDERR_FILENO));
  {
    raw_fd_ostream OS(STDOUT_FILENO, /*shouldClose=*/true);
    OS.close();
    EXPECT_EQ(-1, OS.getFD());
  }
  EXPECT_TRUE(isOpen(STDOUT_FILENO));

  // Any other descriptor is closed when asked, and only then.
  int P[2];
  ASSERT_EQ(0, ::pipe(P));
  {
    raw_fd_ostream Keep(P[0], /*shouldClose=*/false);
    raw_fd_ostream Close(P[1], /*shouldClose=*/true);
  }
  EXPECT_TRUE(isOpen(P[0]));
  EXPECT_FALSE(isOpen(P[1]));
  ::close(P[0]);
}

TEST(raw_ostreamFile, WriteErrorsAreRecorded) {
  int FD = ::open("/dev/full", O_WRONLY);
  if (FD < 0)
    GTEST_SKIP() << "no /dev/full";
  raw_fd_ostream OS(FD, /*shouldClose=*/true, /*unbuffered=*/true);
  OS << "x";
  EXPECT_EQ(std::errc::no_space_on_device, OS.error());
  OS << "y"; // Later writes are still attempted.
  EXPECT_TRUE(OS.has_error());
  EXPECT_EQ(2u, OS.tell());
  OS.clear_error(); // Else the destructor would end the process.
}

//===----------------------------------------------------------------------===//
// Failures reported at destruction, checked in child processes
//===----------------------------------------------------------------------===//

namespace {

// Death-test children re-run the test body from the start, so a scratch
// file travels to them through the environment.
const char *const ChildFileVar = "RAW_OSTREAM_TEST_FILE";

// Children must start from a fresh process: outs() is built once per
// process, and a forked copy would inherit the parent's stream state.
class raw_ostreamExitDeathTest : public testing::Test {
protected:
  void SetUp() override { SavedStyle = GTEST_FLAG_GET(death_test_style); }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, SavedStyle); }

private:
  std::string SavedStyle;
};

} // namespace

TEST_F(raw_ostreamExitDeathTest, FullDeviceOnStandardOutput) {
  if (::access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  EXPECT_EXIT(
      {
        int FD = ::open("/dev/full", O_WRONLY);
        ::dup2(FD, STDOUT_FILENO);
        outs() << "formatted output";
        std::exit(0);
      },
      testing::ExitedWithCode(1),
      "^OVRA ERROR: IO failure on output stream: No space left on device\n$");
}

TEST_F(raw_ostreamExitDeathTest, FailedOpenIsReportedAtDestruction) {
  EXPECT_EXIT(
      {
        std::error_code EC;
        {
          raw_fd_ostream OS("/nonexistent-dir/x/y", EC);
          if (EC != std::errc::no_such_file_or_directory || OS.getFD() != -1)
            std::exit(3);
          OS << "lost";
        }
        std::exit(0);
      },
      testing::ExitedWithCode(1),
      "OVRA ERROR: IO failure on output stream: Bad file descriptor");
}

TEST_F(raw_ostreamExitDeathTest, StandardOutputLosesNothingAtExit) {
  const char *Inherited = std::getenv(ChildFileVar);
  std::unique_ptr<ScratchDir> Dir;
  if (!Inherited)
    Dir.reset(new ScratchDir());
  std::string Path =
      Inherited ? std::string(Inherited) : Dir->file("stdout.txt");
  ASSERT_FALSE(Path.empty());
  ::setenv(ChildFileVar, Path.c_str(), 1);
  std::string Expected;
  for (int I = 0; I < 5000; ++I)
    Expected += "line " + std::to_string(I) + "\n";
  EXPECT_EXIT(
      {
        std::fflush(stdout); // The test driver's own banner is not ours.
        int FD = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(FD, STDOUT_FILENO);
        ::close(FD);
        for (int I = 0; I < 5000; ++I)
          outs() << "line " << I << '\n';
        // Buffered: the tail is still pending when exit starts.
        if (outs().GetNumBytesInBuffer() == 0)
          std::exit(4);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  ::unsetenv(ChildFileVar);
  std::string Actual = readFile(Path);
  EXPECT_EQ(Expected.size(), Actual.size());
  EXPECT_TRUE(Expected == Actual);
}

TEST_F(raw_ostreamExitDeathTest, StandardErrorIsUnbufferedAndIndependent) {
  EXPECT_EXIT(
      {
        int Null = ::open("/dev/null", O_WRONLY);
        ::dup2(Null, STDOUT_FILENO);
        outs() << "buffered";
        errs() << "first";
        // errs() wrote at once and did not flush outs().
        if (errs().GetNumBytesInBuffer() != 0 ||
            outs().GetNumBytesInBuffer() != 8)
          std::exit(5);
        errs() << " second";
        std::_Exit(0); // Skip exit handling: only what was written counts.
      },
      testing::ExitedWithCode(0), "^first second$");
}
