//===- RewriteBuffer.h - The edited text of one file -----------*- C++ -*-===//
//
// RewriteBuffer holds the current text of one file as a rope and maps
// offsets of the unedited text to current offsets through a delta tree, so
// edits given in unedited offsets can arrive in any order. The buffer owns
// its rope and tree; the unedited text is copied into the rope once.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_EDITS_REWRITEBUFFER_H
#define TRESK_EDITS_REWRITEBUFFER_H

#include "Edits/DeltaTree.h"
#include "Edits/RewriteRope.h"
#include "Foundation/StringRef.h"

#include <string>

namespace ovra {
class raw_ostream;
}

namespace tresk {

class RewriteBuffer {
public:
  RewriteBuffer() = default;
  RewriteBuffer(const RewriteBuffer &) = delete;
  RewriteBuffer &operator=(const RewriteBuffer &) = delete;

  using iterator = RewriteRope::iterator;
  iterator begin() const { return Buffer.begin(); }
  iterator end() const { return Buffer.end(); }
  unsigned size() const { return Buffer.size(); }

  /// Starts over from Text as the unedited text.
  void Initialize(ovra::StringRef Text) {
    Buffer.assign(Text.begin(), Text.end());
  }

  /// Replaces OrigLength bytes at OrigOffset of the unedited text by NewStr.
  /// A later edit at the same unedited offset lands in front of the text of
  /// an earlier one.
  void ReplaceText(unsigned OrigOffset, unsigned OrigLength,
                   ovra::StringRef NewStr);

  /// Writes the current text, piece by piece.
  ovra::raw_ostream &write(ovra::raw_ostream &Stream) const;

  /// The current text as one string.
  std::string str() const;

  const RewriteRope &getRope() const { return Buffer; }

private:
  /// Offsets become keys as 2 * offset + 1.
  unsigned getMappedOffset(unsigned OrigOffset) const {
    return OrigOffset + Deltas.getDeltaAt(2 * OrigOffset + 1);
  }
  void AddReplaceDelta(unsigned OrigOffset, int Change) {
    Deltas.AddDelta(2 * OrigOffset + 1, Change);
  }

  DeltaTree Deltas;
  RewriteRope Buffer;
};

} // namespace tresk

#endif
