//===- RewriteRope.cpp - Edited text as a rope of shared pieces -----------===//

#include "Edits/RewriteRope.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

using namespace tresk;

RopeRefCountString *RopeRefCountString::create(unsigned Size) {
  void *Mem = std::malloc(sizeof(RopeRefCountString) + Size);
  // The edited text may ask for more than there is (a huge indent width):
  // that fails the file being edited, as a string too large would, and
  // not the whole process.
  if (!Mem)
    throw std::bad_alloc();
  RopeRefCountString *S = new (Mem) RopeRefCountString;
  S->RefCount = 0;
  return S;
}

void RopeRefCountString::Release() {
  assert(RefCount > 0 && "reference count underflow");
  if (--RefCount == 0) {
    this->~RopeRefCountString();
    std::free(this);
  }
}

namespace {

class RopePieceBTreeLeaf;
class RopePieceBTreeInterior;

/// Common part of leaves and interior nodes: the number of bytes below.
class RopePieceBTreeNode {
protected:
  /// Half of the fan-out: splits leave this many on each side.
  enum { WidthFactor = 8, MaxFanOut = 2 * WidthFactor };

  unsigned Size = 0;
  bool IsLeaf;

  explicit RopePieceBTreeNode(bool IsLeaf) : IsLeaf(IsLeaf) {}
  ~RopePieceBTreeNode() = default;

public:
  bool isLeaf() const { return IsLeaf; }
  unsigned size() const { return Size; }

  void destroy();

  /// Makes a piece boundary at Offset; returns a new right sibling when
  /// this node had to split.
  RopePieceBTreeNode *split(unsigned Offset);
  /// Inserts R at Offset, a piece boundary; returns a new right sibling
  /// when this node had to split.
  RopePieceBTreeNode *insert(unsigned Offset, const RopePiece &R);
  /// Erases NumBytes from Offset, a piece boundary.
  void erase(unsigned Offset, unsigned NumBytes);
};

class RopePieceBTreeLeaf : public RopePieceBTreeNode {
  unsigned char NumPieces = 0;
  RopePiece Pieces[MaxFanOut];
  /// The previous leaf's NextLeaf field, or null for the first leaf.
  RopePieceBTreeLeaf **PrevLeaf = nullptr;
  RopePieceBTreeLeaf *NextLeaf = nullptr;

public:
  RopePieceBTreeLeaf() : RopePieceBTreeNode(true) {}
  ~RopePieceBTreeLeaf() { removeFromLeafInOrder(); }

  bool isFull() const { return NumPieces == MaxFanOut; }
  unsigned getNumPieces() const { return NumPieces; }
  const RopePiece &getPiece(unsigned I) const { return Pieces[I]; }
  const RopePieceBTreeLeaf *getNextLeafInOrder() const { return NextLeaf; }

  void clear() {
    for (unsigned I = 0; I != NumPieces; ++I)
      Pieces[I] = RopePiece();
    NumPieces = 0;
    Size = 0;
  }

  /// Links this leaf into the list right after Node.
  void insertAfterLeafInOrder(RopePieceBTreeLeaf *Node) {
    assert(!PrevLeaf && !NextLeaf && "already in the list");
    PrevLeaf = &Node->NextLeaf;
    NextLeaf = Node->NextLeaf;
    if (NextLeaf)
      NextLeaf->PrevLeaf = &NextLeaf;
    Node->NextLeaf = this;
  }

  void removeFromLeafInOrder() {
    if (PrevLeaf) {
      *PrevLeaf = NextLeaf;
      if (NextLeaf)
        NextLeaf->PrevLeaf = PrevLeaf;
    } else if (NextLeaf) {
      NextLeaf->PrevLeaf = nullptr;
    }
    PrevLeaf = nullptr;
    NextLeaf = nullptr;
  }

  void recomputeSize() {
    unsigned S = 0;
    for (unsigned I = 0; I != NumPieces; ++I)
      S += Pieces[I].size();
    Size = S;
  }

  RopePieceBTreeNode *split(unsigned Offset);
  RopePieceBTreeNode *insert(unsigned Offset, const RopePiece &R);
  void erase(unsigned Offset, unsigned NumBytes);
};

class RopePieceBTreeInterior : public RopePieceBTreeNode {
  unsigned char NumChildren = 0;
  RopePieceBTreeNode *Children[MaxFanOut];

public:
  RopePieceBTreeInterior() : RopePieceBTreeNode(false) {}
  /// A new root over an old root and the sibling it split off.
  RopePieceBTreeInterior(RopePieceBTreeNode *LHS, RopePieceBTreeNode *RHS)
      : RopePieceBTreeNode(false) {
    Children[0] = LHS;
    Children[1] = RHS;
    NumChildren = 2;
    Size = LHS->size() + RHS->size();
  }
  ~RopePieceBTreeInterior() {
    for (unsigned I = 0; I != NumChildren; ++I)
      Children[I]->destroy();
  }

  bool isFull() const { return NumChildren == MaxFanOut; }
  unsigned getNumChildren() const { return NumChildren; }
  const RopePieceBTreeNode *getChild(unsigned I) const { return Children[I]; }

  void recomputeSize() {
    unsigned S = 0;
    for (unsigned I = 0; I != NumChildren; ++I)
      S += Children[I]->size();
    Size = S;
  }

  RopePieceBTreeNode *split(unsigned Offset);
  RopePieceBTreeNode *insert(unsigned Offset, const RopePiece &R);
  void erase(unsigned Offset, unsigned NumBytes);

private:
  /// Places a new child after child I; returns a new right sibling when
  /// this node had to split.
  RopePieceBTreeNode *handleChildPiece(unsigned I, RopePieceBTreeNode *RHS);
};

//===----------------------------------------------------------------------===//
// Leaves
//===----------------------------------------------------------------------===//

RopePieceBTreeNode *RopePieceBTreeLeaf::split(unsigned Offset) {
  if (Offset == 0 || Offset >= size())
    return nullptr;

  // The piece that contains Offset: the first whose end lies beyond it.
  unsigned PieceOffs = 0, I = 0;
  while (Offset >= PieceOffs + Pieces[I].size())
    PieceOffs += Pieces[I++].size();
  if (PieceOffs == Offset)
    return nullptr;

  // Cut the piece; the tail (one more reference to the same string) goes
  // back in as a piece of its own.
  unsigned IntraOffset = Offset - PieceOffs;
  RopePiece Tail(Pieces[I].StrData, Pieces[I].StartOffs + IntraOffset,
                 Pieces[I].EndOffs);
  Size -= Pieces[I].size() - IntraOffset;
  Pieces[I].EndOffs = Pieces[I].StartOffs + IntraOffset;
  return insert(Offset, Tail);
}

RopePieceBTreeNode *RopePieceBTreeLeaf::insert(unsigned Offset,
                                               const RopePiece &R) {
  if (!isFull()) {
    unsigned I = 0;
    if (Offset == size()) {
      I = NumPieces;
    } else {
      unsigned SlotOffs = 0;
      while (SlotOffs < Offset)
        SlotOffs += Pieces[I++].size();
      assert(SlotOffs == Offset && "insertion not at a piece boundary");
    }
    for (unsigned J = NumPieces; J != I; --J)
      Pieces[J] = std::move(Pieces[J - 1]);
    Pieces[I] = R;
    ++NumPieces;
    Size += R.size();
    return nullptr;
  }

  // Full: the upper half moves to a new leaf linked in after this one.
  RopePieceBTreeLeaf *NewNode = new RopePieceBTreeLeaf();
  for (unsigned I = 0; I != WidthFactor; ++I)
    NewNode->Pieces[I] = std::move(Pieces[I + WidthFactor]);
  NewNode->NumPieces = WidthFactor;
  NumPieces = WidthFactor;
  recomputeSize();
  NewNode->recomputeSize();
  NewNode->insertAfterLeafInOrder(this);

  if (Offset <= size())
    this->insert(Offset, R);
  else
    NewNode->insert(Offset - size(), R);
  return NewNode;
}

void RopePieceBTreeLeaf::erase(unsigned Offset, unsigned NumBytes) {
  unsigned PieceOffs = 0, I = 0;
  while (Offset > PieceOffs)
    PieceOffs += Pieces[I++].size();
  assert(PieceOffs == Offset && "erasure not at a piece boundary");

  // Pieces wholly inside the range go at once.
  unsigned End = I;
  while (End != NumPieces && Pieces[End].size() <= NumBytes) {
    NumBytes -= Pieces[End].size();
    Size -= Pieces[End].size();
    ++End;
  }
  if (End != I) {
    unsigned Removed = End - I;
    for (unsigned J = End; J != NumPieces; ++J)
      Pieces[J - Removed] = std::move(Pieces[J]);
    for (unsigned J = NumPieces - Removed; J != NumPieces; ++J)
      Pieces[J] = RopePiece();
    NumPieces -= Removed;
  }

  // The rest comes off the front of the next piece.
  if (NumBytes && I != NumPieces) {
    assert(NumBytes < Pieces[I].size() && "erasure beyond the leaf");
    Pieces[I].StartOffs += NumBytes;
    Size -= NumBytes;
  }
}

//===----------------------------------------------------------------------===//
// Interior nodes
//===----------------------------------------------------------------------===//

RopePieceBTreeNode *RopePieceBTreeInterior::split(unsigned Offset) {
  if (Offset == 0 || Offset >= size())
    return nullptr;

  unsigned ChildOffset = 0, I = 0;
  while (Offset >= ChildOffset + Children[I]->size())
    ChildOffset += Children[I++]->size();
  if (ChildOffset == Offset)
    return nullptr;

  if (RopePieceBTreeNode *RHS = Children[I]->split(Offset - ChildOffset))
    return handleChildPiece(I, RHS);
  return nullptr;
}

RopePieceBTreeNode *RopePieceBTreeInterior::insert(unsigned Offset,
                                                   const RopePiece &R) {
  assert(NumChildren != 0 && "interior node without children");
  unsigned I = 0, ChildOffs = 0;
  if (Offset == size()) {
    I = NumChildren - 1u;
    ChildOffs = size() - Children[I]->size();
  } else {
    // An offset on a boundary goes to the end of the left child.
    while (Offset > ChildOffs + Children[I]->size())
      ChildOffs += Children[I++]->size();
  }
  Size += R.size();

  if (RopePieceBTreeNode *RHS = Children[I]->insert(Offset - ChildOffs, R))
    return handleChildPiece(I, RHS);
  return nullptr;
}

RopePieceBTreeNode *
RopePieceBTreeInterior::handleChildPiece(unsigned I, RopePieceBTreeNode *RHS) {
  // The bytes of RHS were already counted here, so sizes stay as they are.
  if (!isFull()) {
    for (unsigned J = NumChildren; J != I + 1; --J)
      Children[J] = Children[J - 1];
    Children[I + 1] = RHS;
    ++NumChildren;
    return nullptr;
  }

  RopePieceBTreeInterior *NewNode = new RopePieceBTreeInterior();
  std::memcpy(&NewNode->Children[0], &Children[WidthFactor],
              WidthFactor * sizeof(Children[0]));
  NewNode->NumChildren = WidthFactor;
  NumChildren = WidthFactor;

  if (I < WidthFactor)
    this->handleChildPiece(I, RHS);
  else
    NewNode->handleChildPiece(I - WidthFactor, RHS);

  recomputeSize();
  NewNode->recomputeSize();
  return NewNode;
}

void RopePieceBTreeInterior::erase(unsigned Offset, unsigned NumBytes) {
  Size -= NumBytes;

  // Skip the children that end at or before Offset.
  unsigned I = 0;
  while (I != NumChildren && Offset >= Children[I]->size())
    Offset -= Children[I++]->size();

  while (NumBytes && I != NumChildren) {
    RopePieceBTreeNode *CurChild = Children[I];

    if (Offset + NumBytes < CurChild->size()) {
      CurChild->erase(Offset, NumBytes);
      return;
    }

    if (Offset) {
      unsigned BytesFromChild = CurChild->size() - Offset;
      CurChild->erase(Offset, BytesFromChild);
      NumBytes -= BytesFromChild;
      Offset = 0;
      ++I;
      continue;
    }

    NumBytes -= CurChild->size();
    if (NumChildren == 1) {
      // The only child is emptied rather than destroyed: an interior node
      // without children could take no later insertion, and the leaf that
      // remains below keeps the leaf list whole.
      CurChild->erase(0, CurChild->size());
      return;
    }
    CurChild->destroy();
    --NumChildren;
    for (unsigned J = I; J != NumChildren; ++J)
      Children[J] = Children[J + 1];
  }
}

//===----------------------------------------------------------------------===//
// Dispatch on the node kind
//===----------------------------------------------------------------------===//

void RopePieceBTreeNode::destroy() {
  if (isLeaf())
    delete static_cast<RopePieceBTreeLeaf *>(this);
  else
    delete static_cast<RopePieceBTreeInterior *>(this);
}

RopePieceBTreeNode *RopePieceBTreeNode::split(unsigned Offset) {
  if (isLeaf())
    return static_cast<RopePieceBTreeLeaf *>(this)->split(Offset);
  return static_cast<RopePieceBTreeInterior *>(this)->split(Offset);
}

RopePieceBTreeNode *RopePieceBTreeNode::insert(unsigned Offset,
                                               const RopePiece &R) {
  assert(Offset <= size() && "insertion past the end");
  if (isLeaf())
    return static_cast<RopePieceBTreeLeaf *>(this)->insert(Offset, R);
  return static_cast<RopePieceBTreeInterior *>(this)->insert(Offset, R);
}

void RopePieceBTreeNode::erase(unsigned Offset, unsigned NumBytes) {
  assert(Offset + NumBytes <= size() && "erasure past the end");
  if (isLeaf())
    return static_cast<RopePieceBTreeLeaf *>(this)->erase(Offset, NumBytes);
  return static_cast<RopePieceBTreeInterior *>(this)->erase(Offset, NumBytes);
}

inline RopePieceBTreeNode *getRoot(void *P) {
  return static_cast<RopePieceBTreeNode *>(P);
}

} // namespace

//===----------------------------------------------------------------------===//
// RopePieceBTreeIterator
//===----------------------------------------------------------------------===//

RopePieceBTreeIterator::RopePieceBTreeIterator(const void *N) {
  const RopePieceBTreeNode *Node = static_cast<const RopePieceBTreeNode *>(N);
  // The leftmost leaf, then the first leaf that has a piece.
  while (!Node->isLeaf())
    Node = static_cast<const RopePieceBTreeInterior *>(Node)->getChild(0);
  const RopePieceBTreeLeaf *Leaf =
      static_cast<const RopePieceBTreeLeaf *>(Node);
  while (Leaf && Leaf->getNumPieces() == 0)
    Leaf = Leaf->getNextLeafInOrder();
  if (Leaf) {
    CurNode = Leaf;
    CurPiece = &Leaf->getPiece(0);
  }
}

void RopePieceBTreeIterator::MoveToNextPiece() {
  const RopePieceBTreeLeaf *Leaf =
      static_cast<const RopePieceBTreeLeaf *>(CurNode);
  CurChar = 0;
  if (CurPiece != &Leaf->getPiece(Leaf->getNumPieces() - 1)) {
    ++CurPiece;
    return;
  }
  do
    Leaf = Leaf->getNextLeafInOrder();
  while (Leaf && Leaf->getNumPieces() == 0);
  if (Leaf) {
    CurNode = Leaf;
    CurPiece = &Leaf->getPiece(0);
  } else {
    CurNode = nullptr;
    CurPiece = nullptr;
  }
}

//===----------------------------------------------------------------------===//
// RopePieceBTree
//===----------------------------------------------------------------------===//

RopePieceBTree::RopePieceBTree() : Root(new RopePieceBTreeLeaf()) {}

RopePieceBTree::~RopePieceBTree() { getRoot(Root)->destroy(); }

unsigned RopePieceBTree::size() const { return getRoot(Root)->size(); }

void RopePieceBTree::clear() {
  RopePieceBTreeNode *R = getRoot(Root);
  if (R->isLeaf()) {
    static_cast<RopePieceBTreeLeaf *>(R)->clear();
    return;
  }
  R->destroy();
  Root = new RopePieceBTreeLeaf();
}

void RopePieceBTree::insert(unsigned Offset, const RopePiece &R) {
  if (RopePieceBTreeNode *RHS = getRoot(Root)->split(Offset))
    Root = new RopePieceBTreeInterior(getRoot(Root), RHS);
  if (RopePieceBTreeNode *RHS = getRoot(Root)->insert(Offset, R))
    Root = new RopePieceBTreeInterior(getRoot(Root), RHS);
}

void RopePieceBTree::erase(unsigned Offset, unsigned NumBytes) {
  if (RopePieceBTreeNode *RHS = getRoot(Root)->split(Offset))
    Root = new RopePieceBTreeInterior(getRoot(Root), RHS);
  getRoot(Root)->erase(Offset, NumBytes);
}

unsigned RopePieceBTree::getHeight() const {
  unsigned Height = 0;
  const RopePieceBTreeNode *Node = getRoot(Root);
  while (!Node->isLeaf()) {
    Node = static_cast<const RopePieceBTreeInterior *>(Node)->getChild(0);
    ++Height;
  }
  return Height;
}

//===----------------------------------------------------------------------===//
// RewriteRope
//===----------------------------------------------------------------------===//

RopePiece RewriteRope::MakeRopeString(const char *Start, const char *End) {
  assert(Start != End && "empty rope string");
  unsigned Len = static_cast<unsigned>(End - Start);

  // Room left in the current chunk: pack the bytes there.
  if (AllocBuffer && AllocOffs + Len <= AllocChunkSize) {
    std::memcpy(AllocBuffer->data() + AllocOffs, Start, Len);
    RopePiece Res(AllocBuffer, AllocOffs, AllocOffs + Len);
    AllocOffs += Len;
    return Res;
  }

  // Too big for any chunk: a string of its own; the chunk stays current.
  if (Len > AllocChunkSize) {
    RopeRefCountString *Res = RopeRefCountString::create(Len);
    std::memcpy(Res->data(), Start, Len);
    return RopePiece(Res, 0, Len);
  }

  // Open a new chunk; the old one lives on while pieces point into it.
  RopeRefCountString *Chunk = RopeRefCountString::create(AllocChunkSize);
  std::memcpy(Chunk->data(), Start, Len);
  Chunk->Retain();
  if (AllocBuffer)
    AllocBuffer->Release();
  AllocBuffer = Chunk;
  AllocOffs = Len;
  return RopePiece(AllocBuffer, 0, Len);
}
