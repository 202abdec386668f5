//===- DeltaTree.h - Size changes keyed by unedited offset -----*- C++ -*-===//
//
// DeltaTree maps a key to the sum of the deltas recorded at all smaller
// keys. It is a B-tree with 15 entries and 16 children per node, each node
// caching the sum of everything below it, so both the lookup and the update
// are logarithmic in the number of keys. The tree owns all of its nodes.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_EDITS_DELTATREE_H
#define TRESK_EDITS_DELTATREE_H

namespace tresk {

class DeltaTree {
public:
  DeltaTree();
  /// Not copyable: a copy would have to duplicate every node, and nothing
  /// needs one.
  DeltaTree(const DeltaTree &) = delete;
  DeltaTree &operator=(const DeltaTree &) = delete;
  ~DeltaTree();

  /// The sum of the deltas of all entries whose key is smaller than Key.
  int getDeltaAt(unsigned Key) const;

  /// Adds Delta at Key; the entry stays even when its sum reaches 0.
  void AddDelta(unsigned Key, int Delta);

private:
  void *Root; // a DeltaTreeNode, kept opaque to keep the node types private
};

} // namespace tresk

#endif
