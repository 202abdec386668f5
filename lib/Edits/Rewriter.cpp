//===- Rewriter.cpp - Edit buffers over a source manager ------------------===//

#include "Edits/Rewriter.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"
#include "Foundation/SmallString.h"
#include "Foundation/Twine.h"
#include "Foundation/raw_ostream.h"
#include "System/FileSystem.h"
#include "System/Process.h"

#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

using namespace tresk;
namespace fs = ovra::sys::fs;

bool Rewriter::ReplaceText(SourceLocation Start, unsigned OrigLength,
                           ovra::StringRef NewStr) {
  if (!Start.isFileID())
    return true;
  std::pair<FileID, unsigned> Loc = SourceMgr->getDecomposedLoc(Start);
  if (Loc.first.isInvalid())
    return true;
  // The rope has no bounds of its own; an edit beyond the unedited text
  // would land somewhere else in the edited one.
  if (uint64_t(Loc.second) + OrigLength > SourceMgr->getFileIDSize(Loc.first))
    return true;
  getEditBuffer(Loc.first).ReplaceText(Loc.second, OrigLength, NewStr);
  return false;
}

RewriteBuffer &Rewriter::getEditBuffer(FileID FID) {
  auto I = RewriteBuffers.find(FID);
  if (I != RewriteBuffers.end())
    return I->second;
  RewriteBuffer &RB = RewriteBuffers[FID];
  bool Invalid = false;
  ovra::StringRef Text = SourceMgr->getBufferData(FID, &Invalid);
  RB.Initialize(Invalid ? ovra::StringRef() : Text);
  return RB;
}

std::string Rewriter::getRewrittenText(FileID FID) const {
  if (const RewriteBuffer *RB = getRewriteBufferFor(FID))
    return RB->str();
  bool Invalid = false;
  ovra::StringRef Text = SourceMgr->getBufferData(FID, &Invalid);
  return Invalid ? std::string() : Text.str();
}

namespace {

/// Creates FileName-XXXXXXXX (eight random hexadecimal digits; a file name
/// too long for that is cut short first) exclusively,
/// readable and writable by the owner only. Only the appended digits are
/// random: a '%' in FileName itself is an ordinary character, so the file
/// always lands beside FileName.
std::error_code createTemporaryBeside(ovra::StringRef FileName, int &FD,
                                      ovra::SmallVectorImpl<char> &TempName) {
  static const char HexDigits[] = "0123456789abcdef";
  // Each try picks from 2^32 names; failing this often means something
  // other than bad luck.
  const unsigned MaxAttempts = 128;
  std::error_code EC;
  for (unsigned Attempt = 0; Attempt != MaxAttempts; ++Attempt) {
    TempName.clear();
    // The suffix must not push a long file name past the longest name a
    // directory entry can have; the temporary only needs the same directory.
    const size_t MaxName = 255, Suffix = 9;
    size_t Slash = FileName.rfind('/');
    size_t BaseStart = Slash == ovra::StringRef::npos ? 0 : Slash + 1;
    size_t Keep = FileName.size();
    if (FileName.size() - BaseStart + Suffix > MaxName)
      Keep = BaseStart + (MaxName - Suffix);
    TempName.append(FileName.begin(), FileName.begin() + Keep);
    TempName.push_back('-');
    for (unsigned I = 0; I != 8; ++I)
      TempName.push_back(HexDigits[ovra::sys::Process::GetRandomNumber() & 15]);
    EC = fs::openFileForWrite(
        ovra::Twine(ovra::StringRef(TempName.data(), TempName.size())), FD,
        fs::OF_Exclusive | fs::OF_ReadWrite, fs::owner_read | fs::owner_write);
    if (EC != std::errc::file_exists)
      return EC;
  }
  return EC;
}

/// Gives the temporary file the owner, group and permission bits of the
/// file it will replace. Owner and group are copied where the process may
/// set them; a set-id bit is kept only when the matching owner or group
/// was. When the original's status cannot be read the file stays 0600.
void copyFileAttributes(int FD, ovra::StringRef FileName) {
  fs::file_status Original;
  if (fs::status(FileName, Original) || !fs::is_regular_file(Original) ||
      Original.permissions() == fs::perms_not_known)
    return;

  uid_t User = static_cast<uid_t>(Original.getUser());
  gid_t Group = static_cast<gid_t>(Original.getGroup());
  if (::fchown(FD, User, Group) != 0 &&
      ::fchown(FD, static_cast<uid_t>(-1), Group) != 0) {
    // Neither could be set: the file keeps the process's owner and group.
  }

  struct stat Now;
  if (::fstat(FD, &Now) != 0)
    return;
  mode_t Mode = Original.permissions() & (fs::all_all | fs::sticky_bit);
  if (Now.st_uid == User)
    Mode |= Original.permissions() & fs::set_uid_on_exe;
  if (Now.st_gid == Group)
    Mode |= Original.permissions() & fs::set_gid_on_exe;
  if (::fchmod(FD, Mode) != 0) {
    // Still owner-only, which is never wider than the original.
  }
}

/// Removes a temporary file, and closes its descriptor while it has no
/// other owner, unless it became the file it stands in for. Any exception
/// on the way (running out of memory among them) leaves no stray file.
class TemporaryFile {
public:
  TemporaryFile(const char *Name, int FD) : Name(Name), FD(FD) {}
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;
  ~TemporaryFile() {
    if (FD >= 0)
      ::close(FD);
    if (Name)
      ::unlink(Name);
  }
  /// The descriptor now belongs to a stream that closes it.
  void handOver() { FD = -1; }
  /// The file is in place; nothing to remove.
  void keep() { Name = nullptr; }

private:
  const char *Name;
  int FD;
};

} // namespace

bool Rewriter::overwriteChangedFiles() {
  bool AllWritten = true;
  DiagnosticsEngine &Diag = SourceMgr->getDiagnostics();
  ovra::SmallString<256> TempName;
  for (auto &Entry : RewriteBuffers) {
    const FileEntry *File = SourceMgr->getFileEntryForID(Entry.first);
    if (!File) {
      // A buffer with no file behind it has nowhere to go.
      AllWritten = false;
      continue;
    }
    ovra::StringRef FileName = File->getName();
    // Renaming over a symbolic link would replace the link with a plain
    // file; the file it points to is the one to rewrite, beside itself.
    ovra::SmallString<256> LinkTarget;
    struct stat Link;
    if (::lstat(FileName.str().c_str(), &Link) == 0 && S_ISLNK(Link.st_mode) &&
        !fs::real_path(FileName, LinkTarget))
      FileName = LinkTarget.str();

    int FD = -1;
    if (std::error_code EC = createTemporaryBeside(FileName, FD, TempName)) {
      // No name was taken: the message names the pattern, and says why.
      AllWritten = false;
      Diag.Report(diag::err_unable_to_make_temp)
          << (FileName + "-%%%%%%%%: " + EC.message()).str();
      continue;
    }
    // The name must not move while the guard holds it: TempName is not
    // touched again until the guard is gone.
    TemporaryFile Temporary(TempName.c_str(), FD);
    copyFileAttributes(FD, FileName);

    std::error_code EC;
    {
      ovra::raw_fd_ostream OS(FD, /*shouldClose=*/true);
      Temporary.handOver();
      Entry.second.write(OS);
      OS.close();
      // A failed write must not replace the file, nor end the process.
      EC = OS.error();
      OS.clear_error();
    }
    if (!EC)
      EC = fs::rename(TempName, FileName);
    if (!EC) {
      Temporary.keep();
      continue;
    }
    // A write failure is reported like a failed rename: either way the
    // temporary could not become the file, and the message says why.
    AllWritten = false;
    Diag.Report(diag::err_unable_to_rename_temp)
        << TempName.str() << FileName << EC.message();
  }
  return !AllWritten;
}
