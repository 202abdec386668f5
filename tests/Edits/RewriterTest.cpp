// Rewrite buffers (edits in unedited offsets, in any order) and the
// rewriter over a source manager, including writing files back in place.

#include "Edits/Rewriter.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "Foundation/SmallString.h"
#include "Foundation/raw_ostream.h"
#include "System/MemoryBuffer.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tresk;

namespace {

//===----------------------------------------------------------------------===//
// RewriteBuffer
//===----------------------------------------------------------------------===//

TEST(RewriterBufferTest, EmptyTextTakesAnInsertion) {
  RewriteBuffer Buf;
  Buf.Initialize("");
  EXPECT_TRUE(Buf.begin().atEnd());
  Buf.ReplaceText(0, 0, "x");
  EXPECT_EQ("x", Buf.str());
}

TEST(RewriterBufferTest, SameOffsetEditsLandInFront) {
  // Replace (5, 3), then insert at 5: in front of the new text; at 8: after.
  RewriteBuffer Buf;
  Buf.Initialize("01234567890");
  Buf.ReplaceText(5, 3, "XY");
  Buf.ReplaceText(5, 0, "<");
  Buf.ReplaceText(8, 0, ">");
  EXPECT_EQ("01234<XY>890", Buf.str());

  // Insertions at one offset stack up in front of each other.
  RewriteBuffer Stack;
  Stack.Initialize("ab");
  for (char C = '1'; C <= '9'; ++C)
    Stack.ReplaceText(1, 0, std::string(1, C));
  EXPECT_EQ("a987654321b", Stack.str());
}

TEST(RewriterBufferTest, DeletionsAndEqualSizeReplacements) {
  RewriteBuffer Buf;
  Buf.Initialize("abcdefgh");
  Buf.ReplaceText(1, 2, "");   // delete "bc": later offsets move back
  Buf.ReplaceText(4, 2, "EF"); // same size: later offsets stay
  Buf.ReplaceText(7, 1, "H");
  EXPECT_EQ("adEFgH", Buf.str());
  std::string Out;
  ovra::raw_string_ostream OS(Out);
  Buf.write(OS);
  OS.flush();
  EXPECT_EQ("adEFgH", Out);
}

// Random non-overlapping edits at distinct unedited offsets, applied in a
// random order, must give what applying them in order to a string gives.
// Thousands of edits drive both trees through several levels.
TEST(RewriterBufferTest, MatchesStringUnderRandomEditOrders) {
  for (unsigned Seed = 11; Seed != 15; ++Seed) {
    SCOPED_TRACE(Seed);
    std::mt19937 Rng(Seed);
    auto Rand = [&](unsigned N) { return unsigned(Rng() % N); };
    std::string Original;
    for (unsigned I = 0; I != 30000; ++I)
      Original += char('a' + Rand(26));

    struct Edit {
      unsigned Offset, Length;
      std::string Text;
    };
    std::vector<Edit> Edits;
    unsigned Pos = 0;
    while (true) {
      Pos += 1 + Rand(12);
      unsigned Len = Rand(4);
      if (Pos + Len > Original.size())
        break;
      std::string Text(Rand(4), char('A' + Rand(26)));
      Edits.push_back({Pos, Len, Text});
      Pos += Len;
    }

    std::string Expected = Original;
    for (auto I = Edits.rbegin(); I != Edits.rend(); ++I)
      Expected.replace(I->Offset, I->Length, I->Text);

    std::shuffle(Edits.begin(), Edits.end(), Rng);
    RewriteBuffer Buf;
    Buf.Initialize(Original);
    for (const Edit &E : Edits)
      Buf.ReplaceText(E.Offset, E.Length, E.Text);
    EXPECT_EQ(Expected.size(), Buf.size());
    EXPECT_EQ(Expected, Buf.str());
  }
}

//===----------------------------------------------------------------------===//
// Rewriter over a source manager
//===----------------------------------------------------------------------===//

/// Records the ID and the text arguments of every diagnostic.
class RecordingConsumer : public DiagnosticConsumer {
public:
  struct Record {
    unsigned ID;
    std::vector<std::string> Args;
  };
  std::vector<Record> Records;

  void handleDiagnostic(DiagnosticIDs::Level, const Diagnostic &Info) override {
    Record R{Info.getID(), {}};
    for (unsigned I = 0; I != Info.getNumArgs(); ++I)
      if (Info.getArgKind(I) == DiagnosticsEngine::ArgText)
        R.Args.push_back(Info.getArgStdStr(I));
    Records.push_back(R);
  }
};

/// A file manager over the real file system (or a given one), an engine
/// that records what it is told, and a source manager.
struct SourceWorld {
  explicit SourceWorld(ovra::IntrusiveRefCntPtr<vfs::FileSystem> FS = nullptr)
      : Files(FileSystemOptions(), std::move(FS)),
        Diags(ovra::IntrusiveRefCntPtr<DiagnosticIDs>(new DiagnosticIDs),
              new DiagnosticOptions, &Consumer, /*OwnsConsumer=*/false),
        Sources(Diags, Files) {}

  FileID addFile(const std::string &Name) {
    const FileEntry *Entry = Files.getFile(Name);
    if (!Entry)
      return FileID();
    return Sources.createFileID(Entry, SourceLocation(), SrcMgr::C_User);
  }

  RecordingConsumer Consumer;
  FileManager Files;
  DiagnosticsEngine Diags;
  SourceManager Sources;
};

std::string readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream SS;
  SS << In.rdbuf();
  return SS.str();
}

mode_t modeOf(const std::string &Path) {
  struct stat St;
  if (::stat(Path.c_str(), &St) != 0)
    return 0;
  return St.st_mode & 07777;
}

/// The names in a directory, sorted.
std::vector<std::string> listDir(const std::string &Dir) {
  std::vector<std::string> Names;
  if (DIR *D = ::opendir(Dir.c_str())) {
    while (struct dirent *E = ::readdir(D))
      if (std::strcmp(E->d_name, ".") && std::strcmp(E->d_name, ".."))
        Names.push_back(E->d_name);
    ::closedir(D);
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST(RewriterTest, ReplaceTextThroughLocations) {
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
      new vfs::InMemoryFileSystem);
  FS->addFile("/a.cc", 0, ovra::MemoryBuffer::getMemBuffer("int a;\n"));
  FS->addFile("/b.cc", 0, ovra::MemoryBuffer::getMemBuffer("int b;\n"));
  SourceWorld W(FS);
  FileID A = W.addFile("/a.cc");
  FileID B = W.addFile("/b.cc");
  ASSERT_TRUE(A.isValid() && B.isValid());

  Rewriter R(W.Sources);
  EXPECT_EQ("int a;\n", R.getRewrittenText(A)); // no buffer yet
  SourceLocation AStart = W.Sources.getLocForStartOfFile(A);
  EXPECT_FALSE(R.ReplaceText(AStart.getLocWithOffset(4), 1, "alpha"));
  EXPECT_FALSE(R.ReplaceText(AStart, 0, "// x\n"));
  EXPECT_EQ("// x\nint alpha;\n", R.getRewrittenText(A));
  EXPECT_EQ(nullptr, R.getRewriteBufferFor(B));

  // Refused: a macro location, a location in no file, a range reaching past
  // the end of the unedited text. None of them creates or changes a buffer.
  SourceLocation BStart = W.Sources.getLocForStartOfFile(B);
  EXPECT_TRUE(
      R.ReplaceText(SourceLocation::getMacroLoc(BStart.getOffset()), 1, "x"));
  EXPECT_TRUE(R.ReplaceText(SourceLocation(), 0, "x"));
  EXPECT_TRUE(R.ReplaceText(BStart.getLocWithOffset(5), 3, "x"));
  EXPECT_EQ(nullptr, R.getRewriteBufferFor(B));
  // The end of the text itself is a valid place to insert.
  EXPECT_FALSE(R.ReplaceText(BStart.getLocWithOffset(7), 0, "//\n"));
  EXPECT_EQ("int b;\n//\n", R.getRewrittenText(B));
}

TEST(RewriterTest, LargeFileIsOneStringOfItsOwn) {
  std::string Text(5000, 'q');
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
      new vfs::InMemoryFileSystem);
  FS->addFile("/big.cc", 0, ovra::MemoryBuffer::getMemBufferCopy(Text));
  SourceWorld W(FS);
  FileID ID = W.addFile("/big.cc");
  Rewriter R(W.Sources);
  const RewriteRope &Rope = R.getEditBuffer(ID).getRope();
  EXPECT_EQ(5000u, Rope.size());
  EXPECT_EQ(nullptr, Rope.getAllocChunk()); // no chunk was opened
  EXPECT_EQ(Text, R.getEditBuffer(ID).str());
}

//===----------------------------------------------------------------------===//
// overwriteChangedFiles
//===----------------------------------------------------------------------===//

class RewriterOverwriteTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.ok()); }

  /// Writes Name with Text and mode, and registers it.
  FileID makeFile(SourceWorld &W, const std::string &Name,
                  const std::string &Text, mode_t Mode) {
    EXPECT_TRUE(Dir.write(Name, Text));
    EXPECT_EQ(0, ::chmod((Dir / Name).c_str(), Mode));
    return W.addFile(Dir / Name);
  }

  void edit(SourceWorld &W, Rewriter &R, FileID ID, unsigned Offset,
            unsigned Length, const std::string &Text) {
    SourceLocation Loc = W.Sources.getLocForStartOfFile(ID).getLocWithOffset(
        static_cast<int>(Offset));
    ASSERT_FALSE(R.ReplaceText(Loc, Length, Text));
  }

  testsupport::TempDir Dir{"tresk-edits"};
};

TEST_F(RewriterOverwriteTest, WritesContentAndKeepsPermissions) {
  SourceWorld W;
  // A private file stays private, a script stays executable, whatever the
  // process's file-creation mask.
  mode_t OldMask = ::umask(022);
  FileID Private = makeFile(W, "private.cc", "int a;\n", 0600);
  FileID Script = makeFile(W, "run.sh", "echo hi\n", 0755);
  FileID Odd = makeFile(W, "odd.cc", "x\n", 0640);
  Rewriter R(W.Sources);
  edit(W, R, Private, 4, 1, "alpha");
  edit(W, R, Script, 5, 2, "there");
  R.getEditBuffer(Odd); // written unchanged: every buffer is written
  EXPECT_FALSE(R.overwriteChangedFiles());
  ::umask(OldMask);

  EXPECT_EQ("int alpha;\n", readFile(Dir / "private.cc"));
  EXPECT_EQ("echo there\n", readFile(Dir / "run.sh"));
  EXPECT_EQ("x\n", readFile(Dir / "odd.cc"));
  EXPECT_EQ(0600u, modeOf(Dir / "private.cc"));
  EXPECT_EQ(0755u, modeOf(Dir / "run.sh"));
  EXPECT_EQ(0640u, modeOf(Dir / "odd.cc"));
  // No temporary file is left behind.
  EXPECT_EQ((std::vector<std::string>{"odd.cc", "private.cc", "run.sh"}),
            listDir(Dir.path()));
  EXPECT_TRUE(W.Consumer.Records.empty());
}

TEST_F(RewriterOverwriteTest, NoBuffersIsSuccess) {
  SourceWorld W;
  Rewriter R(W.Sources);
  EXPECT_FALSE(R.overwriteChangedFiles());
}

TEST_F(RewriterOverwriteTest, LongestFileNamesAreRewritten) {
  // A name near the directory-entry limit leaves no room for the
  // temporary's suffix; the temporary's name is cut short instead.
  const std::string Name = std::string(250, 'a') + ".cc";
  SourceWorld W;
  FileID ID = makeFile(W, Name, "old\n", 0644);
  Rewriter R(W.Sources);
  edit(W, R, ID, 0, 3, "new");
  EXPECT_FALSE(R.overwriteChangedFiles());
  EXPECT_EQ("new\n", readFile(Dir / Name));
  EXPECT_EQ((std::vector<std::string>{Name}), listDir(Dir.path()));
}

TEST_F(RewriterOverwriteTest, PercentSignsInThePathStayLiteral) {
  // A '%' in the path is part of the name: the temporary file goes beside
  // the file, not into some directory whose name matches with other digits.
  ASSERT_TRUE(Dir.mkdir("dir%1"));
  SourceWorld W;
  FileID ID = makeFile(W, "dir%1/a%%.cc", "old\n", 0644);
  Rewriter R(W.Sources);
  edit(W, R, ID, 0, 3, "new");
  EXPECT_FALSE(R.overwriteChangedFiles());
  EXPECT_EQ("new\n", readFile(Dir / "dir%1/a%%.cc"));
  EXPECT_EQ((std::vector<std::string>{"a%%.cc"}), listDir(Dir / "dir%1"));
  EXPECT_EQ((std::vector<std::string>{"dir%1"}), listDir(Dir.path()));
}

TEST_F(RewriterOverwriteTest, UncreatableTemporaryLeavesFileAndGoesOn) {
  ASSERT_TRUE(Dir.mkdir("sub"));
  SourceWorld W;
  FileID Gone = makeFile(W, "sub/a.cc", "moved\n", 0644);
  FileID Free = makeFile(W, "b.cc", "free\n", 0644);
  Rewriter R(W.Sources);
  edit(W, R, Gone, 0, 5, "MOVED");
  edit(W, R, Free, 0, 4, "FREE");
  // The file's directory is gone, so nothing can be created beside it
  // (this binds the superuser too, unlike a read-only directory).
  ASSERT_EQ(0, ::rename((Dir / "sub").c_str(), (Dir / "moved").c_str()));
  EXPECT_TRUE(R.overwriteChangedFiles());

  EXPECT_EQ("moved\n", readFile(Dir / "moved/a.cc"));
  EXPECT_EQ((std::vector<std::string>{"a.cc"}), listDir(Dir / "moved"));
  EXPECT_EQ("FREE\n", readFile(Dir / "b.cc")); // the next buffer is written
  EXPECT_EQ((std::vector<std::string>{"b.cc", "moved"}), listDir(Dir.path()));
  ASSERT_EQ(1u, W.Consumer.Records.size());
  EXPECT_EQ(unsigned(diag::err_unable_to_make_temp), W.Consumer.Records[0].ID);
  ASSERT_EQ(1u, W.Consumer.Records[0].Args.size());
  // No name was taken: the message gives the pattern of the names tried,
  // and why they failed.
  EXPECT_EQ((Dir / "sub/a.cc") + "-%%%%%%%%: No such file or directory",
            W.Consumer.Records[0].Args[0]);
}

TEST_F(RewriterOverwriteTest, FailedRenameRemovesTheTemporary) {
  SourceWorld W;
  FileID ID = makeFile(W, "a.cc", "text\n", 0644);
  Rewriter R(W.Sources);
  edit(W, R, ID, 0, 4, "TEXT");
  // The name now holds a non-empty directory, which no file can replace.
  ASSERT_EQ(0, ::unlink((Dir / "a.cc").c_str()));
  ASSERT_TRUE(Dir.mkdir("a.cc"));
  ASSERT_TRUE(Dir.write("a.cc/keep", "k"));
  EXPECT_TRUE(R.overwriteChangedFiles());
  EXPECT_EQ((std::vector<std::string>{"a.cc"}), listDir(Dir.path()));
  EXPECT_EQ((std::vector<std::string>{"keep"}), listDir(Dir / "a.cc"));
  ASSERT_EQ(1u, W.Consumer.Records.size());
  const RecordingConsumer::Record &Rec = W.Consumer.Records[0];
  EXPECT_EQ(unsigned(diag::err_unable_to_rename_temp), Rec.ID);
  ASSERT_EQ(3u, Rec.Args.size());
  EXPECT_EQ(Dir / "a.cc", Rec.Args[1]);
  EXPECT_FALSE(Rec.Args[2].empty()); // the system's message
}

// A write that fails (here: past the file-size limit) must neither replace
// the file nor end the process, and must not leave the temporary behind.
// Runs in a child so the limit and the ignored signal stay there.
TEST_F(RewriterOverwriteTest, FailedWriteLeavesTheOriginal) {
  std::string Original(100, 'o');
  std::string Big(1 << 16, 'n');
  ASSERT_TRUE(Dir.write("a.cc", Original));
  fflush(nullptr);
  pid_t Child = ::fork();
  ASSERT_NE(-1, Child);
  if (Child == 0) {
    SourceWorld W;
    FileID ID = W.addFile(Dir / "a.cc");
    Rewriter R(W.Sources);
    R.getEditBuffer(ID).ReplaceText(0, 100, Big);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    bool Failed = R.overwriteChangedFiles();
    _exit(Failed && W.Consumer.Records.size() == 1 ? 0 : 1);
  }
  int Status = 0;
  ASSERT_EQ(Child, ::waitpid(Child, &Status, 0));
  ASSERT_TRUE(WIFEXITED(Status)) << "the child did not exit normally";
  EXPECT_EQ(0, WEXITSTATUS(Status));
  EXPECT_EQ(Original, readFile(Dir / "a.cc"));
  EXPECT_EQ((std::vector<std::string>{"a.cc"}), listDir(Dir.path()));
}

} // namespace
