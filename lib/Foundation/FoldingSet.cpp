//===- FoldingSet.cpp - Chained hash set of uniqued nodes -----------------===//
//
// Bucket chains are rings: each node links to the next, and the last links
// back to its bucket with bit 0 set, so a node can be unlinked knowing only
// itself.
//
//===----------------------------------------------------------------------===//

#include "Foundation/FoldingSet.h"

#include "Foundation/ErrorHandling.h"
#include "Foundation/Hashing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace ovra;

//===----------------------------------------------------------------------===//
// Profiles

static unsigned hashWords(const unsigned *Begin, const unsigned *End) {
  // Both ComputeHash methods come through here, so a FoldingSetNodeID and an interned copy of its
  // words hash alike.
  return static_cast<unsigned>(static_cast<size_t>(
      hashing::detail::hash_combine_range_impl(Begin, End)));
}

unsigned FoldingSetNodeIDRef::ComputeHash() const {
  return hashWords(Data, Data + Size);
}

bool FoldingSetNodeIDRef::operator==(FoldingSetNodeIDRef RHS) const {
  if (Size != RHS.Size)
    return false;
  // A default-made view has null Data, and memcmp must not be given a null pointer even for zero
  // bytes.
  return Size == 0 || std::memcmp(Data, RHS.Data, Size * sizeof(*Data)) == 0;
}

bool FoldingSetNodeIDRef::operator<(FoldingSetNodeIDRef RHS) const {
  if (Size != RHS.Size)
    return Size < RHS.Size;
  return std::lexicographical_compare(Data, Data + Size, RHS.Data,
                                      RHS.Data + RHS.Size);
}

void FoldingSetNodeID::AddString(StringRef String) {
  size_t Size = String.size();
  // The length separates strings whose packed words agree: "a" and "a" plus a zero byte both pack
  // to 0x61, but follow the lengths 1 and 2. "abcde" adds 5, 0x64636261 and 0x65.
  AddInteger(static_cast<unsigned>(Size));
  if (Size == 0)
    return;
  const unsigned char *P =
      reinterpret_cast<const unsigned char *>(String.data());
  size_t Words = Size / 4;
  Bits.reserve(Bits.size() + Words + 1);
  for (size_t I = 0; I != Words; ++I, P += 4)
    Bits.push_back(unsigned(P[0]) | unsigned(P[1]) << 8 | unsigned(P[2]) << 16 |
                   unsigned(P[3]) << 24);
  // The last bytes, if any, share one word; its unused bytes stay zero.
  unsigned Tail = 0;
  // P now stands just past the whole words. Three left-over bytes "xyz" enter at case 3 and fall
  // through to give 0x7A7978; with none left, no word is added.
  switch (Size % 4) {
  case 3:
    Tail |= unsigned(P[2]) << 16;
    OVRA_FALLTHROUGH;
  case 2:
    Tail |= unsigned(P[1]) << 8;
    OVRA_FALLTHROUGH;
  case 1:
    Tail |= unsigned(P[0]);
    Bits.push_back(Tail);
    break;
  default:
    break;
  }
}

void FoldingSetNodeID::AddNodeID(const FoldingSetNodeID &ID) {
  Bits.append(ID.Bits.begin(), ID.Bits.end());
}

unsigned FoldingSetNodeID::ComputeHash() const {
  return hashWords(Bits.data(), Bits.data() + Bits.size());
}

bool FoldingSetNodeID::operator==(const FoldingSetNodeID &RHS) const {
  return *this == FoldingSetNodeIDRef(RHS.Bits.data(), RHS.Bits.size());
}

bool FoldingSetNodeID::operator==(FoldingSetNodeIDRef RHS) const {
  return FoldingSetNodeIDRef(Bits.data(), Bits.size()) == RHS;
}

bool FoldingSetNodeID::operator<(const FoldingSetNodeID &RHS) const {
  return *this < FoldingSetNodeIDRef(RHS.Bits.data(), RHS.Bits.size());
}

bool FoldingSetNodeID::operator<(FoldingSetNodeIDRef RHS) const {
  return FoldingSetNodeIDRef(Bits.data(), Bits.size()) < RHS;
}

FoldingSetNodeIDRef
FoldingSetNodeID::Intern(BumpPtrAllocator &Allocator) const {
  // The words are copied, so the view outlives this ID and lasts as long as the allocator's
  // memory.
  unsigned *New = Allocator.Allocate<unsigned>(Bits.size());
  if (!Bits.empty())
    std::memcpy(New, Bits.data(), Bits.size() * sizeof(unsigned));
  return FoldingSetNodeIDRef(New, Bits.size());
}

//===----------------------------------------------------------------------===//
// Buckets and chains

/// The node a link word names, or null at the end of a chain (a tagged
/// bucket address) or in an empty bucket.
static FoldingSetNode *GetNextPtr(void *NextInBucketPtr) {
  // Bit 0 is free for the tag because nodes and buckets are pointer-aligned. A null word passes
  // this test and leaves the cast as null.
  if (reinterpret_cast<uintptr_t>(NextInBucketPtr) & 1)
    return nullptr;
  return static_cast<FoldingSetNode *>(NextInBucketPtr);
}

/// The bucket a chain-ending link word points back to.
static void **GetBucketPtr(void *NextInBucketPtr) {
  uintptr_t Ptr = reinterpret_cast<uintptr_t>(NextInBucketPtr);
  assert((Ptr & 1) && "not a bucket pointer");
  return reinterpret_cast<void **>(Ptr & ~uintptr_t(1));
}

static void **GetBucketFor(unsigned Hash, void **Buckets, unsigned NumBuckets) {
  // The mask works only for a power-of-two count: with 64 buckets, hash 0x1234 gives 0x1234 & 63 =
  // 52.
  return Buckets + (Hash & (NumBuckets - 1));
}

// Bit 0 is set here too, so GetNextPtr takes the marker for an empty bucket; firstNodeFrom must
// compare with it first or it would run off the array.
static void *const EndMarker = reinterpret_cast<void *>(~uintptr_t(0));

/// NumBuckets null words and the end marker.
static void **AllocateBuckets(unsigned NumBuckets) {
  void **Buckets =
      static_cast<void **>(std::calloc(size_t(NumBuckets) + 1, sizeof(void *)));
  if (!Buckets)
    report_bad_alloc_error("Allocation of Buckets failed.");
  Buckets[NumBuckets] = EndMarker;
  return Buckets;
}

FoldingSetBase::FoldingSetBase(unsigned Log2InitSize) {
  assert(5 < Log2InitSize && Log2InitSize < 32 &&
         "initial hash table size out of range");
  NumBuckets = 1U << Log2InitSize;
  Buckets = AllocateBuckets(NumBuckets);
  NumNodes = 0;
}

// The moved chains stay valid because their tagged end links hold addresses inside the bucket
// array, which changes owner but not place.
FoldingSetBase::FoldingSetBase(FoldingSetBase &&Arg)
    : Buckets(Arg.Buckets), NumBuckets(Arg.NumBuckets), NumNodes(Arg.NumNodes) {
  // The source stays usable: it gets a fresh, empty table.
  Arg.NumBuckets = 64;
  Arg.Buckets = AllocateBuckets(Arg.NumBuckets);
  Arg.NumNodes = 0;
}

FoldingSetBase &FoldingSetBase::operator=(FoldingSetBase &&RHS) {
  if (this == &RHS)
    return *this;
  std::free(Buckets);
  Buckets = RHS.Buckets;
  NumBuckets = RHS.NumBuckets;
  NumNodes = RHS.NumNodes;
  RHS.NumBuckets = 64;
  RHS.Buckets = AllocateBuckets(RHS.NumBuckets);
  RHS.NumNodes = 0;
  return *this;
}

FoldingSetBase::~FoldingSetBase() { std::free(Buckets); }

void FoldingSetBase::clear() {
  // The end marker at Buckets[NumBuckets] is left alone, since iteration still needs it. Nodes
  // keep their non-null links, so InsertNode asserts on them until those are reset.
  if (NumBuckets)
    std::memset(Buckets, 0, NumBuckets * sizeof(void *));
  NumNodes = 0;
}

void FoldingSetBase::GrowBucketCount(unsigned NewBucketCount) {
  assert((NewBucketCount & (NewBucketCount - 1)) == 0 &&
         "bucket count must be a power of two");
  assert(NewBucketCount > NumBuckets && "the table only grows");
  void **OldBuckets = Buckets;
  unsigned OldNumBuckets = NumBuckets;

  Buckets = AllocateBuckets(NewBucketCount);
  NumBuckets = NewBucketCount;
  // InsertNode counts every node again below, so keeping the old total would double it.
  NumNodes = 0;

  // Every node is re-linked at the head of its new chain; one scratch ID
  // serves the whole walk.
  FoldingSetNodeID TempID;
  for (unsigned I = 0; I != OldNumBuckets; ++I) {
    void *Probe = OldBuckets[I];
    while (FoldingSetNode *NodeInBucket = GetNextPtr(Probe)) {
      // The successor must be read before the link is cleared, and the link must be cleared
      // because InsertNode asserts that it is null.
      Probe = NodeInBucket->getNextInBucket();
      NodeInBucket->SetNextInBucket(nullptr);
      unsigned Hash = ComputeNodeHash(NodeInBucket, TempID);
      TempID.clear();
      InsertNode(NodeInBucket, GetBucketFor(Hash, Buckets, NumBuckets));
    }
  }
  std::free(OldBuckets);
}

void FoldingSetBase::GrowHashTable() {
  // Doubling 1U << 31 would wrap to 0.
  if (NumBuckets >= (1U << 31))
    report_bad_alloc_error("Allocation of Buckets failed.");
  GrowBucketCount(NumBuckets * 2);
}

void FoldingSetBase::reserve(unsigned EltCount) {
  if (EltCount <= capacity())
    return;
  // Half of EltCount, rounded up, since a bucket counts for two nodes. From 64 buckets,
  // reserve(200) wants 100 and gets 128. EltCount is above capacity() here, so Want exceeds
  // NumBuckets and the table really grows.
  uint64_t Want = (uint64_t(EltCount) + 1) / 2;
  uint64_t NewCount = 1;
  while (NewCount < Want)
    NewCount <<= 1;
  if (NewCount > (uint64_t(1) << 31))
    report_bad_alloc_error("Allocation of Buckets failed.");
  GrowBucketCount(static_cast<unsigned>(NewCount));
}

FoldingSetBase::Node *
FoldingSetBase::FindNodeOrInsertPos(const FoldingSetNodeID &ID,
                                    void *&InsertPos) {
  unsigned IDHash = ID.ComputeHash();
  void **Bucket = GetBucketFor(IDHash, Buckets, NumBuckets);
  void *Probe = *Bucket;
  InsertPos = nullptr;

  FoldingSetNodeID TempID;
  while (Node *NodeInBucket = GetNextPtr(Probe)) {
    if (NodeEquals(NodeInBucket, ID, IDHash, TempID))
      return NodeInBucket;
    TempID.clear();
    Probe = NodeInBucket->getNextInBucket();
  }
  // This is an address in the current bucket array, so it is good only until the table grows.
  InsertPos = Bucket;
  return nullptr;
}

void FoldingSetBase::InsertNode(Node *N, void *InsertPos) {
  assert(!N->getNextInBucket() && "node is already in a set");
  // With 64 buckets, the 129th node doubles the table. Growing frees the array InsertPos points
  // into, so the bucket is looked up again from N's own profile.
  if (uint64_t(NumNodes) + 1 > uint64_t(capacity())) {
    GrowHashTable();
    FoldingSetNodeID TempID;
    InsertPos = GetBucketFor(ComputeNodeHash(N, TempID), Buckets, NumBuckets);
  }
  ++NumNodes;

  void **Bucket = static_cast<void **>(InsertPos);
  void *Next = *Bucket;
  // An empty bucket: the new node ends the chain and links back to it.
  if (!Next)
    Next = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(Bucket) | 1);
  N->SetNextInBucket(Next);
  *Bucket = N;
}

// Following the ring from N's own link leads to whatever points at N, a node or the bucket, which
// then takes over N's old link. In bucket -> A -> N, that link is the tagged bucket address: the
// walk goes to the bucket, then to A, and A becomes the new end of the chain. No profile or hash
// is computed.
bool FoldingSetBase::RemoveNode(Node *N) {
  void *Ptr = N->getNextInBucket();
  if (!Ptr)
    return false;

  --NumNodes;
  N->SetNextInBucket(nullptr);

  // Walk the ring from N's successor round to N's predecessor.
  void *NodeNextPtr = Ptr;
  while (true) {
    if (Node *NodeInBucket = GetNextPtr(Ptr)) {
      Ptr = NodeInBucket->getNextInBucket();
      if (Ptr == N) {
        NodeInBucket->SetNextInBucket(NodeNextPtr);
        return true;
      }
    } else {
      void **Bucket = GetBucketPtr(Ptr);
      Ptr = *Bucket;
      if (Ptr == N) {
        // N headed the chain; when it also ended it the bucket is empty.
        *Bucket = GetNextPtr(NodeNextPtr) ? NodeNextPtr : nullptr;
        return true;
      }
    }
  }
}

FoldingSetBase::Node *FoldingSetBase::GetOrInsertNode(Node *N) {
  FoldingSetNodeID ID;
  GetNodeProfile(N, ID);
  void *IP;
  if (Node *E = FindNodeOrInsertPos(ID, IP))
    return E;
  InsertNode(N, IP);
  return N;
}

//===----------------------------------------------------------------------===//
// Iteration

/// Skips empty buckets; stops at the end marker with a null node.
static FoldingSetNode *firstNodeFrom(void **Bucket) {
  while (*Bucket != EndMarker && !GetNextPtr(*Bucket))
    ++Bucket;
  // The null node makes a finished walk compare equal to end(), which is built from the marker's
  // address.
  return *Bucket == EndMarker ? nullptr
                              : static_cast<FoldingSetNode *>(*Bucket);
}

FoldingSetIteratorImpl::FoldingSetIteratorImpl(void **Bucket)
    : NodePtr(firstNodeFrom(Bucket)) {}

void FoldingSetIteratorImpl::advance() {
  // The link is read from the current node, so advance past a node before removing it from the
  // set. An end iterator has a null NodePtr and must not be advanced.
  void *Probe = NodePtr->getNextInBucket();
  if (FoldingSetNode *NextNode = GetNextPtr(Probe)) {
    NodePtr = NextNode;
    return;
  }
  // The last link names its own bucket, so the iterator need not store a bucket position; the
  // search resumes one bucket further on.
  NodePtr = firstNodeFrom(GetBucketPtr(Probe) + 1);
}
