//===- ScratchBuffer.cpp - Text of tokens made at run time ----------------===//

#include "Preprocessor/ScratchBuffer.h"

#include "Basic/SourceManager.h"
#include "System/MemoryBuffer.h"

#include <cstring>

using namespace tresk;

ScratchBuffer::ScratchBuffer(SourceManager &SM)
    : SourceMgr(SM), BytesUsed(ChunkSize) {}

SourceLocation ScratchBuffer::getToken(const char *Text, unsigned Length,
                                       const char *&Copy) {
  if (!CurBuffer || BytesUsed + Length + 2 > ChunkSize) {
    AllocScratchBuffer(Length + 2);
  } else {
    // The chunk's text grows: its line table must be rebuilt on next use.
    FileID FID = SourceMgr.getFileID(BufferStartLoc);
    bool Invalid = false;
    const SrcMgr::SLocEntry &Entry = SourceMgr.getSLocEntry(FID, &Invalid);
    if (Entry.isFile())
      if (const SrcMgr::ContentCache *Cache = Entry.getFile().getContentCache())
        Cache->SourceLineCache.clear();
  }

  CurBuffer[BytesUsed++] = '\n';
  Copy = CurBuffer + BytesUsed;
  std::memcpy(CurBuffer + BytesUsed, Text, Length);
  CurBuffer[BytesUsed + Length] = 0;
  BytesUsed += Length + 1;
  return BufferStartLoc.getLocWithOffset(
      static_cast<int>(BytesUsed - Length - 1));
}

void ScratchBuffer::AllocScratchBuffer(unsigned Requested) {
  unsigned Size = Requested <= ChunkSize ? ChunkSize : Requested;
  std::unique_ptr<ovra::MemoryBuffer> Buf =
      ovra::MemoryBuffer::getNewMemBuffer(Size, "<scratch space>");
  const SrcMgr::ContentCache *Cache =
      SourceMgr.createMemBufferContentCache(std::move(Buf));
  FileID FID = SourceMgr.createFileID(Cache, SourceLocation(), SrcMgr::C_User);
  BufferStartLoc = SourceMgr.getStartLocOfFile(FID);
  // The content cache holds its own copy of the chunk; the text is written
  // into that copy, which the source manager reads.
  CurBuffer = const_cast<char *>(Cache->getRawBuffer()->getBufferStart());
  BytesUsed = 0;
}
