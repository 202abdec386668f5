//===- RewriteRope.h - Edited text as a rope of shared pieces --*- C++ -*-===//
//
// RewriteRope holds a text as a sequence of RopePieces, each a slice of a
// reference-counted string, kept in a B-tree by byte position (16 pieces per
// leaf, 16 children per interior node, leaves linked in text order). Edits
// cut and add pieces and never copy the text. The rope owns its tree and
// holds one reference to the chunk that packs its small inserted strings.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_EDITS_REWRITEROPE_H
#define TRESK_EDITS_REWRITEROPE_H

#include "Foundation/StringRef.h"

#include <cstddef>

namespace tresk {

/// A string shared by the pieces that point into it: the count, then the
/// bytes. Counts are plain: a rope belongs to one thread.
struct RopeRefCountString {
  unsigned RefCount;

  char *data() { return reinterpret_cast<char *>(this + 1); }
  const char *data() const { return reinterpret_cast<const char *>(this + 1); }

  /// A new string with room for Size bytes and a count of 0.
  static RopeRefCountString *create(unsigned Size);

  void Retain() { ++RefCount; }
  void Release();
};

/// The bytes [StartOffs, EndOffs) of a shared string; holds one reference.
class RopePiece {
public:
  RopePiece() = default;
  RopePiece(RopeRefCountString *Str, unsigned Start, unsigned End)
      : StrData(Str), StartOffs(Start), EndOffs(End) {
    if (StrData)
      StrData->Retain();
  }
  RopePiece(const RopePiece &RP)
      : StrData(RP.StrData), StartOffs(RP.StartOffs), EndOffs(RP.EndOffs) {
    if (StrData)
      StrData->Retain();
  }
  RopePiece(RopePiece &&RP) noexcept
      : StrData(RP.StrData), StartOffs(RP.StartOffs), EndOffs(RP.EndOffs) {
    RP.StrData = nullptr;
    RP.StartOffs = RP.EndOffs = 0;
  }
  ~RopePiece() {
    if (StrData)
      StrData->Release();
  }

  RopePiece &operator=(const RopePiece &RHS) {
    if (StrData != RHS.StrData) {
      if (RHS.StrData)
        RHS.StrData->Retain();
      if (StrData)
        StrData->Release();
      StrData = RHS.StrData;
    }
    StartOffs = RHS.StartOffs;
    EndOffs = RHS.EndOffs;
    return *this;
  }
  RopePiece &operator=(RopePiece &&RHS) noexcept {
    if (this != &RHS) {
      if (StrData)
        StrData->Release();
      StrData = RHS.StrData;
      StartOffs = RHS.StartOffs;
      EndOffs = RHS.EndOffs;
      RHS.StrData = nullptr;
      RHS.StartOffs = RHS.EndOffs = 0;
    }
    return *this;
  }

  explicit operator bool() const { return StrData != nullptr; }
  unsigned size() const { return EndOffs - StartOffs; }
  const char *data() const { return StrData->data() + StartOffs; }
  ovra::StringRef str() const {
    return StrData ? ovra::StringRef(data(), size()) : ovra::StringRef();
  }
  const char &operator[](unsigned Offset) const {
    return StrData->data()[Offset + StartOffs];
  }

  RopeRefCountString *StrData = nullptr;
  unsigned StartOffs = 0;
  unsigned EndOffs = 0;
};

/// Walks the pieces of a tree in text order along the leaf list, without
/// descending the tree. Empty leaves are skipped.
class RopePieceBTreeIterator {
public:
  /// The end iterator.
  RopePieceBTreeIterator() = default;
  /// The first piece below N, a tree's root node.
  explicit RopePieceBTreeIterator(const void *N);

  bool atEnd() const { return CurPiece == nullptr; }
  const RopePiece &piece() const { return *CurPiece; }
  ovra::StringRef getPieceStrRef() const { return CurPiece->str(); }

  /// Moves to the start of the next piece.
  void MoveToNextPiece();

  /// Character-level access, for tests and small readers.
  char operator*() const { return (*CurPiece)[CurChar]; }
  RopePieceBTreeIterator &operator++() {
    if (CurChar + 1 < CurPiece->size())
      ++CurChar;
    else
      MoveToNextPiece();
    return *this;
  }

  bool operator==(const RopePieceBTreeIterator &RHS) const {
    return CurPiece == RHS.CurPiece && CurChar == RHS.CurChar;
  }
  bool operator!=(const RopePieceBTreeIterator &RHS) const {
    return !(*this == RHS);
  }

private:
  const void *CurNode = nullptr; // a RopePieceBTreeLeaf
  const RopePiece *CurPiece = nullptr;
  unsigned CurChar = 0;
};

/// The B-tree of pieces. Every edit first makes a piece boundary at its
/// offset. Nodes are never merged after an erasure.
class RopePieceBTree {
public:
  RopePieceBTree();
  /// Not copyable: the leaves are linked to each other by address.
  RopePieceBTree(const RopePieceBTree &) = delete;
  RopePieceBTree &operator=(const RopePieceBTree &) = delete;
  ~RopePieceBTree();

  using iterator = RopePieceBTreeIterator;
  iterator begin() const { return iterator(Root); }
  iterator end() const { return iterator(); }

  unsigned size() const;
  bool empty() const { return size() == 0; }

  void clear();

  /// REQUIRES: Offset <= size().
  void insert(unsigned Offset, const RopePiece &R);
  /// REQUIRES: Offset + NumBytes <= size().
  void erase(unsigned Offset, unsigned NumBytes);

  /// The number of tree levels above the leaves; for tests.
  unsigned getHeight() const;

private:
  void *Root; // a RopePieceBTreeNode
};

/// The rope: its tree plus the chunk that new small strings are packed into.
class RewriteRope {
public:
  /// Small strings share chunks of this many bytes (with the count, one
  /// chunk stays below 4096); longer ones get a string of their own.
  enum { AllocChunkSize = 4080 };

  RewriteRope() = default;
  RewriteRope(const RewriteRope &) = delete;
  RewriteRope &operator=(const RewriteRope &) = delete;
  ~RewriteRope() {
    if (AllocBuffer)
      AllocBuffer->Release();
  }

  using iterator = RopePieceBTree::iterator;
  iterator begin() const { return Chunks.begin(); }
  iterator end() const { return Chunks.end(); }
  unsigned size() const { return Chunks.size(); }
  bool empty() const { return size() == 0; }

  void clear() { Chunks.clear(); }

  /// Replaces the whole text by a copy of [Start, End).
  void assign(const char *Start, const char *End) {
    clear();
    if (Start != End)
      Chunks.insert(0, MakeRopeString(Start, End));
  }

  /// Inserts a copy of [Start, End); an offset past the end appends.
  void insert(unsigned Offset, const char *Start, const char *End) {
    if (Start == End)
      return;
    if (Offset > size())
      Offset = size();
    Chunks.insert(Offset, MakeRopeString(Start, End));
  }

  /// Erases NumBytes at Offset, clamped to the text.
  void erase(unsigned Offset, unsigned NumBytes) {
    unsigned Size = size();
    if (Offset >= Size)
      return;
    if (NumBytes > Size - Offset)
      NumBytes = Size - Offset;
    if (NumBytes)
      Chunks.erase(Offset, NumBytes);
  }

  /// A piece holding a copy of [Start, End). REQUIRES: Start != End.
  RopePiece MakeRopeString(const char *Start, const char *End);

  /// The chunk small strings currently go to, and its used bytes; for tests.
  const RopeRefCountString *getAllocChunk() const { return AllocBuffer; }
  unsigned getAllocOffset() const { return AllocOffs; }
  const RopePieceBTree &getTree() const { return Chunks; }

private:
  RopePieceBTree Chunks;
  RopeRefCountString *AllocBuffer = nullptr;
  // Starts full, so the first string always opens a chunk.
  unsigned AllocOffs = AllocChunkSize;
};

} // namespace tresk

#endif
