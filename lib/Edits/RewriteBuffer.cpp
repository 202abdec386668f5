//===- RewriteBuffer.cpp - The edited text of one file --------------------===//

#include "Edits/RewriteBuffer.h"

#include "Foundation/raw_ostream.h"

using namespace tresk;

// Edits a file's text by offsets into the unedited text: a replacement maps its offset to the
// current buffer, changes the bytes there, then records the size change under the original offset.
void RewriteBuffer::ReplaceText(unsigned OrigOffset, unsigned OrigLength,
                                ovra::StringRef NewStr) {
  unsigned RealOffset = getMappedOffset(OrigOffset);
  if (OrigLength)
    Buffer.erase(RealOffset, OrigLength);
  if (!NewStr.empty())
    Buffer.insert(RealOffset, NewStr.begin(), NewStr.end());
  unsigned NewSize = static_cast<unsigned>(NewStr.size());
  // The unsigned difference wraps when text shrinks and the cast makes it negative: 2 bytes for 5
  // give -3.
  if (NewSize != OrigLength)
    AddReplaceDelta(OrigOffset, static_cast<int>(NewSize - OrigLength));
}

ovra::raw_ostream &RewriteBuffer::write(ovra::raw_ostream &Stream) const {
  for (iterator I = begin(); !I.atEnd(); I.MoveToNextPiece()) {
    ovra::StringRef Piece = I.getPieceStrRef();
    Stream.write(Piece.data(), Piece.size());
  }
  return Stream;
}

std::string RewriteBuffer::str() const {
  std::string Result;
  // Reserving the whole size first spares regrowth while pieces are appended.
  Result.reserve(size());
  for (iterator I = begin(); !I.atEnd(); I.MoveToNextPiece()) {
    ovra::StringRef Piece = I.getPieceStrRef();
    Result.append(Piece.data(), Piece.size());
  }
  return Result;
}
