// Shared helpers for the source-model tests: a fresh temporary directory, a
// file system wrapper that counts and can fail calls, and a diagnostic
// consumer that records what it is handed.
#ifndef TRESK_TESTS_BASIC_SOURCEMODELTESTHELPERS_H
#define TRESK_TESTS_BASIC_SOURCEMODELTESTHELPERS_H

#include "Basic/Diagnostic.h"
#include "Basic/VirtualFileSystem.h"
#include "Foundation/SmallString.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TestSupport/TempDir.h"

namespace smtest {

using testsupport::removeTree;

/// A fresh directory, removed with its contents.
class TempDir : public testsupport::TempDir {
public:
  TempDir() : testsupport::TempDir("tresk-sourcemodel") {}
};

/// Wraps another file system: counts calls, can fail chosen paths, can
/// report statuses under the queried name, and records the size hints that
/// reach File::getBuffer.
class CountingFileSystem : public tresk::vfs::FileSystem {
public:
  // The initializer moves from the parameter, which hides the member of the same name; code in the
  // body would also see the parameter, already emptied.
  explicit CountingFileSystem(
      ovra::IntrusiveRefCntPtr<tresk::vfs::FileSystem> Inner)
      : Inner(std::move(Inner)) {}

  // Both counters go up before the failure sets are consulted, so a call made to fail is counted
  // too.
  unsigned StatusCalls = 0;
  unsigned OpenCalls = 0;
  // Entries match the queried text exactly, with no folding: "/d/./f" does not hit an entry
  // "/d/f".
  std::set<std::string> FailOpen;   // openFileForRead fails with EACCES
  std::set<std::string> FailStatus; // status fails with ENOENT
  /// Reported sizes replaced for these paths (status only).
  std::vector<std::pair<std::string, uint64_t>> FakeSizes;
  // When set, a successful status carries the queried path as its name, whatever name the wrapped
  // file system gave it.
  bool RenameToQuery = false;
  // Opened files hold a reference to this vector, so this object must outlive the files it hands
  // out.
  std::vector<int64_t> SizeHints;

  ovra::ErrorOr<tresk::vfs::Status> status(const ovra::Twine &P) override {
    ++StatusCalls;
    std::string Path = P.str();
    if (FailStatus.count(Path))
      return std::error_code(ENOENT, std::generic_category());
    ovra::ErrorOr<tresk::vfs::Status> S = Inner->status(Path);
    // A genuine error from the wrapped file system passes through unchanged, so size and name
    // replacement touch successful results alone.
    if (!S)
      return S;
    tresk::vfs::Status Result = *S;
    // The status is rebuilt with one field changed. The loop does not stop at a match, so with two
    // entries for one path the later size wins. A file opened through this wrapper still reports
    // its real size, because RecordingFile::status forwards directly.
    for (const auto &Fake : FakeSizes)
      if (Fake.first == Path)
        Result =
            tresk::vfs::Status(Result.getName(), Result.getUniqueID(),
                               Result.getLastModificationTime(),
                               Result.getUser(), Result.getGroup(), Fake.second,
                               Result.getType(), Result.getPermissions());
    // Runs after the size replacement, so one result can have both a fake size and the queried
    // name.
    if (RenameToQuery)
      Result = tresk::vfs::Status::copyWithNewName(Result, Path);
    return Result;
  }

  ovra::ErrorOr<std::unique_ptr<tresk::vfs::File>>
  openFileForRead(const ovra::Twine &P) override {
    ++OpenCalls;
    std::string Path = P.str();
    if (FailOpen.count(Path))
      return std::error_code(EACCES, std::generic_category());
    ovra::ErrorOr<std::unique_ptr<tresk::vfs::File>> F =
        Inner->openFileForRead(Path);
    if (!F)
      return F.getError();
    // The wrapper takes ownership of the opened file and gets the shared hint list, so hints from
    // several files end up in one vector in call order.
    return std::unique_ptr<tresk::vfs::File>(
        new RecordingFile(std::move(*F), SizeHints));
  }

  // Directory and working-directory calls are forwarded uncounted and cannot be made to fail here.
  tresk::vfs::directory_iterator dir_begin(const ovra::Twine &Dir,
                                           std::error_code &EC) override {
    return Inner->dir_begin(Dir, EC);
  }
  std::error_code setCurrentWorkingDirectory(const ovra::Twine &P) override {
    return Inner->setCurrentWorkingDirectory(P);
  }
  ovra::ErrorOr<std::string> getCurrentWorkingDirectory() const override {
    return Inner->getCurrentWorkingDirectory();
  }

private:
  class RecordingFile : public tresk::vfs::File {
    std::unique_ptr<tresk::vfs::File> F;
    std::vector<int64_t> &Hints;

  public:
    RecordingFile(std::unique_ptr<tresk::vfs::File> F,
                  std::vector<int64_t> &Hints)
        : F(std::move(F)), Hints(Hints) {}
    ovra::ErrorOr<tresk::vfs::Status> status() override { return F->status(); }
    ovra::ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
    getBuffer(const ovra::Twine &Name, int64_t FileSize, bool RequiresNull,
              bool IsVolatile) override {
      // Recorded before forwarding, so the hint is kept even when the read then fails.
      Hints.push_back(FileSize);
      return F->getBuffer(Name, FileSize, RequiresNull, IsVolatile);
    }
    std::error_code close() override { return F->close(); }
  };

  ovra::IntrusiveRefCntPtr<tresk::vfs::FileSystem> Inner;
};

/// Records every diagnostic it is handed, with its formatted message.
class RecordingConsumer : public tresk::DiagnosticConsumer {
public:
  // Owns copies of its strings, so a record stays usable after the diagnostic it came from is
  // gone.
  struct Record {
    tresk::DiagnosticIDs::Level Level;
    unsigned ID;
    std::string Message;
    std::vector<std::string> TextArgs;
  };
  std::vector<Record> Records;
  // Answer given by includeInCounts; a test may change it between diagnostics.
  bool Counts = true;

  bool includeInCounts() const override { return Counts; }
  void handleDiagnostic(tresk::DiagnosticIDs::Level Level,
                        const tresk::Diagnostic &Info) override {
    Record R;
    R.Level = Level;
    R.ID = Info.getID();
    ovra::SmallString<128> Text;
    Info.FormatDiagnostic(Text);
    R.Message.assign(Text.data(), Text.size());
    // Non-text arguments are skipped, so positions shift: for the arguments (integer, text), the
    // text is TextArgs[0] although its argument index is 1.
    for (unsigned I = 0; I != Info.getNumArgs(); ++I)
      if (Info.getArgKind(I) == tresk::DiagnosticsEngine::ArgText)
        R.TextArgs.push_back(Info.getArgStdStr(I));
    Records.push_back(R);
  }
};

// The bytes are copied, so Text may be a temporary or a slice of something shorter-lived than the
// buffer.
inline std::unique_ptr<ovra::MemoryBuffer> buffer(ovra::StringRef Text,
                                                  ovra::StringRef Name = "") {
  return ovra::MemoryBuffer::getMemBufferCopy(Text, Name);
}

} // namespace smtest

#endif // TRESK_TESTS_BASIC_SOURCEMODELTESTHELPERS_H
