//===- ScratchBuffer.h - Text of tokens made at run time -------*- C++ -*-===//
//
// Stores the spellings of tokens the preprocessor makes up (stringized and
// pasted tokens, builtin macro values, pragma text) in chunks registered
// with the source manager as files named "<scratch space>", so that every
// made-up token has a real location and real text. Chunks belong to the
// source manager.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_SCRATCHBUFFER_H
#define TRESK_PREPROCESSOR_SCRATCHBUFFER_H

#include "Basic/SourceLocation.h"

namespace tresk {

class SourceManager;

class ScratchBuffer {
  SourceManager &SourceMgr;
  char *CurBuffer = nullptr;
  SourceLocation BufferStartLoc;
  /// Starts at the chunk size so that the first request allocates.
  unsigned BytesUsed;

public:
  enum : unsigned { ChunkSize = 4060 };

  explicit ScratchBuffer(SourceManager &SM);

  /// Stores a copy of Text (a newline before it, a NUL after it) and
  /// returns the location of its first character; Copy points at it.
  SourceLocation getToken(const char *Text, unsigned Length, const char *&Copy);

  /// Starts a new chunk of max(ChunkSize, Requested) bytes.
  void AllocScratchBuffer(unsigned Requested);
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_SCRATCHBUFFER_H
