//===- Rewriter.h - Edit buffers over a source manager ---------*- C++ -*-===//
//
// Rewriter keeps one RewriteBuffer per FileID of a source manager, created
// on first use from the file's unedited text, and writes the edited files
// back whole. The source manager is borrowed and must outlive the rewriter;
// the buffers are owned and live until the rewriter is destroyed.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_EDITS_REWRITER_H
#define TRESK_EDITS_REWRITER_H

#include "Basic/SourceLocation.h"
#include "Edits/RewriteBuffer.h"
#include "Foundation/StringRef.h"

#include <map>
#include <string>

namespace tresk {

class LangOptions;
class SourceManager;

class Rewriter {
public:
  using buffer_iterator = std::map<FileID, RewriteBuffer>::iterator;
  using const_buffer_iterator = std::map<FileID, RewriteBuffer>::const_iterator;

  Rewriter() = default;
  explicit Rewriter(SourceManager &SM) : SourceMgr(&SM) {}
  /// The language options play no part in replacing text; this form is for
  /// callers that keep them at hand.
  Rewriter(SourceManager &SM, const LangOptions &) : SourceMgr(&SM) {}
  Rewriter(const Rewriter &) = delete;
  Rewriter &operator=(const Rewriter &) = delete;

  void setSourceMgr(SourceManager &SM) { SourceMgr = &SM; }
  SourceManager &getSourceMgr() const { return *SourceMgr; }

  /// Replaces OrigLength bytes of unedited text at Start by NewStr. Returns
  /// true on failure: a macro location, a location in no file, or a range
  /// reaching past the end of the file's unedited text.
  bool ReplaceText(SourceLocation Start, unsigned OrigLength,
                   ovra::StringRef NewStr);

  /// The buffer of FID, made from its unedited text on first use.
  RewriteBuffer &getEditBuffer(FileID FID);

  /// The buffer of FID, or null when nothing asked for one yet.
  const RewriteBuffer *getRewriteBufferFor(FileID FID) const {
    auto I = RewriteBuffers.find(FID);
    return I == RewriteBuffers.end() ? nullptr : &I->second;
  }

  /// The current text of FID: the edited text when it has a buffer, else
  /// the unedited text.
  std::string getRewrittenText(FileID FID) const;

  buffer_iterator buffer_begin() { return RewriteBuffers.begin(); }
  buffer_iterator buffer_end() { return RewriteBuffers.end(); }
  const_buffer_iterator buffer_begin() const { return RewriteBuffers.begin(); }
  const_buffer_iterator buffer_end() const { return RewriteBuffers.end(); }

  /// Writes every buffer over its file through a temporary file beside it
  /// that takes the file's permissions and is renamed over it. A file that
  /// cannot be written keeps its old contents and leaves no temporary file.
  /// Failures are reported to the source manager's diagnostics engine; a
  /// buffer whose FileID has no file entry also counts as a failure.
  /// Returns true when any file was not written.
  bool overwriteChangedFiles();

private:
  SourceManager *SourceMgr = nullptr;
  std::map<FileID, RewriteBuffer> RewriteBuffers;
};

} // namespace tresk

#endif
