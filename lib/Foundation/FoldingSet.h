//===- FoldingSet.h - Chained hash set of uniqued nodes --------*- C++ -*-===//
//
// A folding set finds nodes by their profile, a FoldingSetNodeID of 32-bit
// words, so that structurally equal objects can be kept unique. Nodes derive
// from FoldingSetNode, whose first word links them into a bucket chain; the
// set only links them and never owns or frees them. The set owns its bucket
// array.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_FOLDINGSET_H
#define OVRA_FOUNDATION_FOLDINGSET_H

#include "Foundation/Allocator.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ovra {

class FoldingSetNodeID;

/// A non-owning view of a profile's words, e.g. one interned in an arena.
class FoldingSetNodeIDRef {
  const unsigned *Data = nullptr;
  size_t Size = 0;

public:
  FoldingSetNodeIDRef() = default;
  FoldingSetNodeIDRef(const unsigned *D, size_t S) : Data(D), Size(S) {}

  /// The same hash as FoldingSetNodeID::ComputeHash over the same words.
  unsigned ComputeHash() const;

  bool operator==(FoldingSetNodeIDRef) const;
  bool operator!=(FoldingSetNodeIDRef RHS) const { return !(*this == RHS); }
  /// A total order: shorter profiles first, then word by word.
  bool operator<(FoldingSetNodeIDRef) const;

  const unsigned *getData() const { return Data; }
  size_t getSize() const { return Size; }
};

/// The profile of a node: the words its fields were added as.
class FoldingSetNodeID {
  SmallVector<unsigned, 32> Bits;

public:
  FoldingSetNodeID() = default;
  FoldingSetNodeID(FoldingSetNodeIDRef Ref)
      : Bits(Ref.getData(), Ref.getData() + Ref.getSize()) {}

  /// Two words: the low 32 bits of the address, then the high 32 bits.
  void AddPointer(const void *Ptr) {
    uint64_t V = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Ptr));
    Bits.push_back(static_cast<unsigned>(V));
    Bits.push_back(static_cast<unsigned>(V >> 32));
  }
  void AddInteger(signed I) { Bits.push_back(static_cast<unsigned>(I)); }
  void AddInteger(unsigned I) { Bits.push_back(I); }
  void AddInteger(long I) { AddInteger(static_cast<unsigned long long>(I)); }
  void AddInteger(unsigned long I) {
    AddInteger(static_cast<unsigned long long>(I));
  }
  void AddInteger(long long I) {
    AddInteger(static_cast<unsigned long long>(I));
  }
  /// Values that fit in 32 bits take one word, others two (low word first).
  void AddInteger(unsigned long long I) {
    AddInteger(static_cast<unsigned>(I));
    if (static_cast<unsigned>(I) != I)
      Bits.push_back(static_cast<unsigned>(I >> 32));
  }
  void AddBoolean(bool B) { AddInteger(B ? 1U : 0U); }
  /// The length, then the bytes packed four to a word, first byte lowest.
  void AddString(StringRef String);
  void AddNodeID(const FoldingSetNodeID &ID);

  template <typename T> inline void Add(const T &X);

  void clear() { Bits.clear(); }

  /// The range hash of the words, truncated to 32 bits.
  unsigned ComputeHash() const;

  bool operator==(const FoldingSetNodeID &RHS) const;
  bool operator==(const FoldingSetNodeIDRef RHS) const;
  bool operator!=(const FoldingSetNodeID &RHS) const { return !(*this == RHS); }
  bool operator!=(const FoldingSetNodeIDRef RHS) const {
    return !(*this == RHS);
  }
  bool operator<(const FoldingSetNodeID &RHS) const;
  bool operator<(const FoldingSetNodeIDRef RHS) const;

  /// Copies the words into Allocator and returns a view of the copy.
  FoldingSetNodeIDRef Intern(BumpPtrAllocator &Allocator) const;

  size_t size() const { return Bits.size(); }
  const unsigned *data() const { return Bits.data(); }
};

/// The untyped set: buckets, chains and the growth policy. The typed sets
/// below supply node profiles, equality and hashing.
class FoldingSetBase {
public:
  /// Derive nodes from this. A node in no set has a null link.
  class Node {
    void *NextInFoldingSetBucket = nullptr;

  public:
    Node() = default;
    void *getNextInBucket() const { return NextInFoldingSetBucket; }
    void SetNextInBucket(void *N) { NextInFoldingSetBucket = N; }
  };

  FoldingSetBase(const FoldingSetBase &) = delete;
  FoldingSetBase &operator=(const FoldingSetBase &) = delete;

  /// Unlinks every node (their own links are left as they are) and keeps
  /// the bucket array.
  void clear();

  unsigned size() const { return NumNodes; }
  bool empty() const { return NumNodes == 0; }
  unsigned getNumBuckets() const { return NumBuckets; }

  /// Grows the table so that EltCount nodes fit without another growth.
  void reserve(unsigned EltCount);

  /// Nodes the table holds before it grows: two per bucket.
  unsigned capacity() const { return NumBuckets * 2; }

protected:
  /// The bucket array: NumBuckets words, then an all-ones end marker. A
  /// bucket word is null or the first node of its chain; the last node of a
  /// chain links to its bucket's address with bit 0 set.
  void **Buckets;
  unsigned NumBuckets;
  unsigned NumNodes;

  explicit FoldingSetBase(unsigned Log2InitSize = 6);
  FoldingSetBase(FoldingSetBase &&Arg);
  FoldingSetBase &operator=(FoldingSetBase &&RHS);
  virtual ~FoldingSetBase();

  /// True when N equals the node profiled as ID (whose hash is IDHash);
  /// TempID is scratch space, cleared by the caller between calls.
  virtual bool NodeEquals(Node *N, const FoldingSetNodeID &ID, unsigned IDHash,
                          FoldingSetNodeID &TempID) const = 0;
  /// The hash of N's profile, computed in TempID.
  virtual unsigned ComputeNodeHash(Node *N, FoldingSetNodeID &TempID) const = 0;
  virtual void GetNodeProfile(Node *N, FoldingSetNodeID &ID) const = 0;

  /// Unlinks N; false when N was in no set.
  bool RemoveNode(Node *N);
  /// The node equal to N if there is one, else N after inserting it.
  Node *GetOrInsertNode(Node *N);
  /// The node equal to ID, or null with InsertPos set to ID's bucket.
  Node *FindNodeOrInsertPos(const FoldingSetNodeID &ID, void *&InsertPos);
  /// Links N (in no set yet) at InsertPos from FindNodeOrInsertPos, growing
  /// first when the set would hold more than two nodes per bucket.
  void InsertNode(Node *N, void *InsertPos);
  /// Moves every node into a fresh array of NewBucketCount buckets (a power
  /// of two above the current count).
  void GrowBucketCount(unsigned NewBucketCount);

private:
  void GrowHashTable();
};

using FoldingSetNode = FoldingSetBase::Node;

/// How a type is profiled and compared. By default the type has a member
/// Profile(FoldingSetNodeID &) const.
template <typename T> struct DefaultFoldingSetTrait {
  static void Profile(const T &X, FoldingSetNodeID &ID) { X.Profile(ID); }
  static void Profile(T &X, FoldingSetNodeID &ID) { X.Profile(ID); }

  static bool Equals(T &X, const FoldingSetNodeID &ID, unsigned /*IDHash*/,
                     FoldingSetNodeID &TempID) {
    FoldingSetTraitProfile(X, TempID);
    return TempID == ID;
  }
  static unsigned ComputeHash(T &X, FoldingSetNodeID &TempID) {
    FoldingSetTraitProfile(X, TempID);
    return TempID.ComputeHash();
  }

private:
  static void FoldingSetTraitProfile(T &X, FoldingSetNodeID &ID);
};

template <typename T> struct FoldingSetTrait : DefaultFoldingSetTrait<T> {};

template <typename T>
void DefaultFoldingSetTrait<T>::FoldingSetTraitProfile(T &X,
                                                       FoldingSetNodeID &ID) {
  FoldingSetTrait<T>::Profile(X, ID);
}

template <typename T> struct FoldingSetTrait<T *> {
  static void Profile(const T *X, FoldingSetNodeID &ID) { ID.AddPointer(X); }
};

template <typename T> inline void FoldingSetNodeID::Add(const T &X) {
  FoldingSetTrait<T>::Profile(X, *this);
}

/// Like FoldingSetTrait for types profiled with a context object.
template <typename T, typename Ctx> struct DefaultContextualFoldingSetTrait {
  static void Profile(T &X, FoldingSetNodeID &ID, Ctx Context) {
    X.Profile(ID, Context);
  }
  static bool Equals(T &X, const FoldingSetNodeID &ID, unsigned /*IDHash*/,
                     FoldingSetNodeID &TempID, Ctx Context);
  static unsigned ComputeHash(T &X, FoldingSetNodeID &TempID, Ctx Context);
};

template <typename T, typename Ctx>
struct ContextualFoldingSetTrait : DefaultContextualFoldingSetTrait<T, Ctx> {};

template <typename T, typename Ctx>
bool DefaultContextualFoldingSetTrait<T, Ctx>::Equals(
    T &X, const FoldingSetNodeID &ID, unsigned, FoldingSetNodeID &TempID,
    Ctx Context) {
  ContextualFoldingSetTrait<T, Ctx>::Profile(X, TempID, Context);
  return TempID == ID;
}

template <typename T, typename Ctx>
unsigned DefaultContextualFoldingSetTrait<T, Ctx>::ComputeHash(
    T &X, FoldingSetNodeID &TempID, Ctx Context) {
  ContextualFoldingSetTrait<T, Ctx>::Profile(X, TempID, Context);
  return TempID.ComputeHash();
}

/// Walks every node of a set, bucket by bucket, each chain in order.
class FoldingSetIteratorImpl {
protected:
  FoldingSetNode *NodePtr;

  explicit FoldingSetIteratorImpl(void **Bucket);
  void advance();

public:
  bool operator==(const FoldingSetIteratorImpl &RHS) const {
    return NodePtr == RHS.NodePtr;
  }
  bool operator!=(const FoldingSetIteratorImpl &RHS) const {
    return NodePtr != RHS.NodePtr;
  }
};

template <class T> class FoldingSetIterator : public FoldingSetIteratorImpl {
public:
  using difference_type = std::ptrdiff_t;
  using value_type = T;
  using pointer = T *;
  using reference = T &;
  using iterator_category = std::forward_iterator_tag;

  explicit FoldingSetIterator(void **Bucket) : FoldingSetIteratorImpl(Bucket) {}

  T &operator*() const { return *static_cast<T *>(NodePtr); }
  T *operator->() const { return static_cast<T *>(NodePtr); }

  FoldingSetIterator &operator++() {
    advance();
    return *this;
  }
  FoldingSetIterator operator++(int) {
    FoldingSetIterator Tmp = *this;
    ++*this;
    return Tmp;
  }
};

/// The typed operations shared by FoldingSet and ContextualFoldingSet.
template <class T> class FoldingSetImpl : public FoldingSetBase {
protected:
  explicit FoldingSetImpl(unsigned Log2InitSize)
      : FoldingSetBase(Log2InitSize) {}
  FoldingSetImpl(FoldingSetImpl &&Arg) = default;
  FoldingSetImpl &operator=(FoldingSetImpl &&RHS) = default;
  ~FoldingSetImpl() override = default;

public:
  using iterator = FoldingSetIterator<T>;
  using const_iterator = FoldingSetIterator<const T>;

  iterator begin() { return iterator(Buckets); }
  iterator end() { return iterator(Buckets + NumBuckets); }
  const_iterator begin() const { return const_iterator(Buckets); }
  const_iterator end() const { return const_iterator(Buckets + NumBuckets); }

  bool RemoveNode(T *N) { return FoldingSetBase::RemoveNode(N); }

  T *GetOrInsertNode(T *N) {
    return static_cast<T *>(FoldingSetBase::GetOrInsertNode(N));
  }

  T *FindNodeOrInsertPos(const FoldingSetNodeID &ID, void *&InsertPos) {
    return static_cast<T *>(FoldingSetBase::FindNodeOrInsertPos(ID, InsertPos));
  }

  void InsertNode(T *N, void *InsertPos) {
    FoldingSetBase::InsertNode(N, InsertPos);
  }

  /// Inserts N, which must not be equal to a node already in the set.
  void InsertNode(T *N) {
    T *Inserted = GetOrInsertNode(N);
    (void)Inserted;
    assert(Inserted == N && "an equal node is already in the set");
  }
};

/// The set for types profiled by FoldingSetTrait<T>.
template <class T> class FoldingSet final : public FoldingSetImpl<T> {
  using Super = FoldingSetImpl<T>;
  using Node = typename Super::Node;

  void GetNodeProfile(Node *N, FoldingSetNodeID &ID) const override {
    FoldingSetTrait<T>::Profile(*static_cast<T *>(N), ID);
  }
  bool NodeEquals(Node *N, const FoldingSetNodeID &ID, unsigned IDHash,
                  FoldingSetNodeID &TempID) const override {
    return FoldingSetTrait<T>::Equals(*static_cast<T *>(N), ID, IDHash, TempID);
  }
  unsigned ComputeNodeHash(Node *N, FoldingSetNodeID &TempID) const override {
    return FoldingSetTrait<T>::ComputeHash(*static_cast<T *>(N), TempID);
  }

public:
  explicit FoldingSet(unsigned Log2InitSize = 6) : Super(Log2InitSize) {}
  FoldingSet(FoldingSet &&Arg) = default;
  FoldingSet &operator=(FoldingSet &&RHS) = default;
};

/// The set for types whose profile needs a context object (held by value).
template <class T, class Ctx>
class ContextualFoldingSet final : public FoldingSetImpl<T> {
  using Super = FoldingSetImpl<T>;
  using Node = typename Super::Node;

  Ctx Context;

  void GetNodeProfile(Node *N, FoldingSetNodeID &ID) const override {
    ContextualFoldingSetTrait<T, Ctx>::Profile(*static_cast<T *>(N), ID,
                                               Context);
  }
  bool NodeEquals(Node *N, const FoldingSetNodeID &ID, unsigned IDHash,
                  FoldingSetNodeID &TempID) const override {
    return ContextualFoldingSetTrait<T, Ctx>::Equals(*static_cast<T *>(N), ID,
                                                     IDHash, TempID, Context);
  }
  unsigned ComputeNodeHash(Node *N, FoldingSetNodeID &TempID) const override {
    return ContextualFoldingSetTrait<T, Ctx>::ComputeHash(*static_cast<T *>(N),
                                                          TempID, Context);
  }

public:
  explicit ContextualFoldingSet(Ctx Context, unsigned Log2InitSize = 6)
      : Super(Log2InitSize), Context(Context) {}

  Ctx getContext() const { return Context; }
};

} // end namespace ovra

#endif // OVRA_FOUNDATION_FOLDINGSET_H
