//===- DeltaTree.cpp - Size changes keyed by unedited offset --------------===//

#include "Edits/DeltaTree.h"

#include <cassert>
#include <cstring>

using namespace tresk;

namespace {

struct SourceDelta {
  unsigned Key;
  int Delta;
};

class DeltaTreeInteriorNode;

/// A node: up to 15 sorted entries and the sum of every delta in and below
/// it. Interior nodes add 16 children; child i holds the keys between
/// entry i-1 and entry i.
class DeltaTreeNode {
public:
  enum { MaxEntries = 15, MaxChildren = 16, SplitIndex = 7 };

  /// What a split hands to its parent: the two halves and the entry
  /// that moves up between them.
  struct InsertResult {
    DeltaTreeNode *LHS;
    DeltaTreeNode *RHS;
    SourceDelta Split;
  };

  explicit DeltaTreeNode(bool IsLeaf) : IsLeaf(IsLeaf) {}

  bool isLeaf() const { return IsLeaf; }
  int getFullDelta() const { return FullDelta; }
  bool isFull() const { return NumEntries == MaxEntries; }
  unsigned getNumEntries() const { return NumEntries; }
  const SourceDelta &getEntry(unsigned I) const { return Entries[I]; }

  /// Adds Delta at Key below this node. Returns true when the node split,
  /// with the halves in Res.
  bool doInsertion(unsigned Key, int Delta, InsertResult *Res);

  void destroy();

protected:
  /// Moves the upper half into a new node of the same kind.
  void doSplit(InsertResult &Res);
  void recomputeFullDelta();

  SourceDelta Entries[MaxEntries];
  unsigned char NumEntries = 0;
  bool IsLeaf;
  int FullDelta = 0;

  friend class DeltaTreeInteriorNode;
};

class DeltaTreeInteriorNode : public DeltaTreeNode {
public:
  DeltaTreeInteriorNode() : DeltaTreeNode(false) {}

  /// A new root over two halves of a split.
  explicit DeltaTreeInteriorNode(const InsertResult &IR)
      : DeltaTreeNode(false) {
    Children[0] = IR.LHS;
    Children[1] = IR.RHS;
    Entries[0] = IR.Split;
    FullDelta =
        IR.LHS->getFullDelta() + IR.RHS->getFullDelta() + IR.Split.Delta;
    NumEntries = 1;
  }

  DeltaTreeNode *getChild(unsigned I) const { return Children[I]; }

  DeltaTreeNode *Children[MaxChildren];
};

inline DeltaTreeInteriorNode *asInterior(DeltaTreeNode *N) {
  assert(!N->isLeaf() && "not an interior node");
  return static_cast<DeltaTreeInteriorNode *>(N);
}

void DeltaTreeNode::destroy() {
  if (IsLeaf) {
    delete this;
    return;
  }
  DeltaTreeInteriorNode *IN = asInterior(this);
  for (unsigned I = 0, E = NumEntries + 1u; I != E; ++I)
    IN->Children[I]->destroy();
  delete IN;
}

void DeltaTreeNode::recomputeFullDelta() {
  int Sum = 0;
  for (unsigned I = 0; I != NumEntries; ++I)
    Sum += Entries[I].Delta;
  if (!IsLeaf) {
    DeltaTreeInteriorNode *IN = asInterior(this);
    for (unsigned I = 0, E = NumEntries + 1u; I != E; ++I)
      Sum += IN->Children[I]->getFullDelta();
  }
  FullDelta = Sum;
}

void DeltaTreeNode::doSplit(InsertResult &Res) {
  assert(isFull() && "only a full node splits");
  DeltaTreeNode *New;
  if (IsLeaf) {
    New = new DeltaTreeNode(/*IsLeaf=*/true);
  } else {
    DeltaTreeInteriorNode *NewIN = new DeltaTreeInteriorNode();
    std::memcpy(NewIN->Children, &asInterior(this)->Children[SplitIndex + 1],
                (MaxChildren - (SplitIndex + 1)) * sizeof(DeltaTreeNode *));
    New = NewIN;
  }
  // Entries 8..14 move, entry 7 goes up, 0..6 stay.
  std::memcpy(New->Entries, &Entries[SplitIndex + 1],
              (MaxEntries - (SplitIndex + 1)) * sizeof(SourceDelta));
  New->NumEntries = MaxEntries - (SplitIndex + 1);
  NumEntries = SplitIndex;
  recomputeFullDelta();
  New->recomputeFullDelta();

  Res.LHS = this;
  Res.RHS = New;
  Res.Split = Entries[SplitIndex];
}

bool DeltaTreeNode::doInsertion(unsigned Key, int Delta, InsertResult *Res) {
  FullDelta += Delta;

  unsigned I = 0;
  while (I != NumEntries && Entries[I].Key < Key)
    ++I;
  if (I != NumEntries && Entries[I].Key == Key) {
    Entries[I].Delta += Delta;
    return false;
  }

  if (IsLeaf) {
    if (!isFull()) {
      std::memmove(&Entries[I + 1], &Entries[I],
                   (NumEntries - I) * sizeof(SourceDelta));
      Entries[I] = {Key, Delta};
      ++NumEntries;
      return false;
    }
    doSplit(*Res);
    // Each half had its sum recomputed, so the delta is added again there.
    DeltaTreeNode *Half = Res->Split.Key > Key ? Res->LHS : Res->RHS;
    Half->doInsertion(Key, Delta, nullptr);
    return true;
  }

  DeltaTreeInteriorNode *IN = asInterior(this);
  InsertResult ChildRes;
  if (!IN->Children[I]->doInsertion(Key, Delta, &ChildRes))
    return false;

  if (!isFull()) {
    // The child's halves take slots I and I+1, its moved-up entry slot I.
    std::memmove(&IN->Children[I + 2], &IN->Children[I + 1],
                 (NumEntries - I) * sizeof(DeltaTreeNode *));
    IN->Children[I] = ChildRes.LHS;
    IN->Children[I + 1] = ChildRes.RHS;
    std::memmove(&Entries[I + 1], &Entries[I],
                 (NumEntries - I) * sizeof(SourceDelta));
    Entries[I] = ChildRes.Split;
    ++NumEntries;
    return false;
  }

  // This node is full as well: split it, then place the child's right half
  // and moved-up entry in whichever half now holds the child's left half.
  IN->Children[I] = ChildRes.LHS;
  DeltaTreeNode *SubRHS = ChildRes.RHS;
  SourceDelta SubSplit = ChildRes.Split;
  doSplit(*Res);

  DeltaTreeInteriorNode *Half = SubSplit.Key < Res->Split.Key
                                    ? asInterior(Res->LHS)
                                    : asInterior(Res->RHS);
  unsigned J = 0;
  while (J != Half->NumEntries && Half->Entries[J].Key < SubSplit.Key)
    ++J;
  std::memmove(&Half->Children[J + 2], &Half->Children[J + 1],
               (Half->NumEntries - J) * sizeof(DeltaTreeNode *));
  Half->Children[J + 1] = SubRHS;
  std::memmove(&Half->Entries[J + 1], &Half->Entries[J],
               (Half->NumEntries - J) * sizeof(SourceDelta));
  Half->Entries[J] = SubSplit;
  ++Half->NumEntries;
  Half->FullDelta += SubSplit.Delta + SubRHS->getFullDelta();
  return true;
}

inline DeltaTreeNode *getRoot(void *Root) {
  return static_cast<DeltaTreeNode *>(Root);
}

} // namespace

DeltaTree::DeltaTree() : Root(new DeltaTreeNode(/*IsLeaf=*/true)) {}

DeltaTree::~DeltaTree() { getRoot(Root)->destroy(); }

int DeltaTree::getDeltaAt(unsigned Key) const {
  const DeltaTreeNode *Node = getRoot(Root);
  int Result = 0;
  while (true) {
    unsigned N = 0, E = Node->getNumEntries();
    for (; N != E && Node->getEntry(N).Key < Key; ++N)
      Result += Node->getEntry(N).Delta;
    if (Node->isLeaf())
      return Result;

    const DeltaTreeInteriorNode *IN =
        static_cast<const DeltaTreeInteriorNode *>(Node);
    for (unsigned C = 0; C != N; ++C)
      Result += IN->getChild(C)->getFullDelta();
    // Everything below child N lies before an entry whose key is Key.
    if (N != E && Node->getEntry(N).Key == Key)
      return Result + IN->getChild(N)->getFullDelta();
    Node = IN->getChild(N);
  }
}

void DeltaTree::AddDelta(unsigned Key, int Delta) {
  DeltaTreeNode::InsertResult Res;
  if (getRoot(Root)->doInsertion(Key, Delta, &Res))
    Root = new DeltaTreeInteriorNode(Res);
}
