//===- TinyPtrVectorTest.cpp - One-word pointer vectors -------------------===//

#include "Foundation/TinyPtrVector.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace ovra;

namespace {

// Only the addresses of these objects matter, as the tests compare pointers and do not read X. The
// alignment keeps the low three bits of each address zero.
struct alignas(8) Elt {
  int X;
};

// Indices must stay below 16; the highest in use is 15.
Elt Pool[16];

// True while the elements live in the vector's own word, not on the heap.
bool isInline(const TinyPtrVector<Elt *> &V) {
  return reinterpret_cast<const void *>(V.begin()) ==
         reinterpret_cast<const void *>(&V);
}

std::vector<Elt *> contents(const TinyPtrVector<Elt *> &V) {
  return std::vector<Elt *>(V.begin(), V.end());
}

// N picks the storage form: 0 and 1 stay inline, 2 or more go to the heap. It may not exceed 16,
// the size of the pool.
TinyPtrVector<Elt *> make(unsigned N) {
  TinyPtrVector<Elt *> V;
  for (unsigned I = 0; I != N; ++I)
    V.push_back(&Pool[I]);
  return V;
}

TEST(TinyPtrVectorTest, PushBackStaysInlineForOneElement) {
  static_assert(sizeof(TinyPtrVector<Elt *>) == sizeof(void *), "one word");
  TinyPtrVector<Elt *> V;
  EXPECT_TRUE(V.empty());
  EXPECT_EQ(V.size(), 0u);
  EXPECT_TRUE(V.begin() == V.end());

  V.push_back(&Pool[0]);
  EXPECT_TRUE(isInline(V));
  EXPECT_EQ(V.size(), 1u);
  EXPECT_EQ(V.front(), &Pool[0]);
  EXPECT_EQ(V.back(), &Pool[0]);

  V.push_back(&Pool[1]);
  EXPECT_FALSE(isInline(V));
  EXPECT_EQ(contents(V), (std::vector<Elt *>{&Pool[0], &Pool[1]}));

  for (unsigned I = 2; I != 10; ++I)
    V.push_back(&Pool[I]);
  ASSERT_EQ(V.size(), 10u);
  for (unsigned I = 0; I != 10; ++I)
    EXPECT_EQ(V[I], &Pool[I]);
}

TEST(TinyPtrVectorTest, RangeInsertion) {
  struct Case {
    const char *Name;
    unsigned Initial;            // elements Pool[0..Initial)
    unsigned Pos;                // insertion index
    std::vector<unsigned> Range; // Pool indices to insert
    std::vector<unsigned> Expected;
    bool Inline;
  };
  // For vectors that start inline, the last flag follows the resulting count: 0 + 1 stays in the
  // word, 1 + 1 goes to the heap. In the last row 4 + 5 gives nine elements, with Pool[1] to
  // Pool[3] shifted behind the new ones.
  const Case Cases[] = {
      {"one into empty", 0, 0, {9}, {9}, true},
      {"two into empty", 0, 0, {9, 10}, {9, 10}, false},
      {"nothing into empty", 0, 0, {}, {}, true},
      {"one before single", 1, 0, {9}, {9, 0}, false},
      {"one after single", 1, 1, {9}, {0, 9}, false},
      {"nothing into single", 1, 0, {}, {0}, true},
      {"middle of heap", 4, 2, {9, 10, 11}, {0, 1, 9, 10, 11, 2, 3}, false},
      {"end of heap", 3, 3, {9}, {0, 1, 2, 9}, false},
      {"growth past four",
       4,
       1,
       {9, 10, 11, 12, 13},
       {0, 9, 10, 11, 12, 13, 1, 2, 3},
       false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TinyPtrVector<Elt *> V = make(C.Initial);
    std::vector<Elt *> Range, Expected;
    for (unsigned I : C.Range)
      Range.push_back(&Pool[I]);
    for (unsigned I : C.Expected)
      Expected.push_back(&Pool[I]);
    // Insertion can move the elements from the vector's word to the heap, so afterwards only the
    // returned iterator is used, measured from a fresh begin().
    auto It = V.insert(V.begin() + C.Pos, Range.begin(), Range.end());
    EXPECT_EQ(contents(V), Expected);
    // An empty range must return the insertion position too: "nothing into single" expects offset
    // 0.
    EXPECT_EQ(It - V.begin(), long(C.Pos));
    EXPECT_EQ(isInline(V), C.Inline);
  }
}

TEST(TinyPtrVectorTest, HeapFormIsNeverGivenBack) {
  TinyPtrVector<Elt *> V = make(2);
  V.pop_back();
  V.pop_back();
  EXPECT_TRUE(V.empty());
  EXPECT_EQ(V.size(), 0u);
  // The vector is empty but still in heap form, so this push does not go back to the word.
  V.push_back(&Pool[3]);
  EXPECT_FALSE(isInline(V));
  EXPECT_EQ(contents(V), std::vector<Elt *>{&Pool[3]});

  // Assigning a one-element vector to a heap one keeps the heap vector.
  TinyPtrVector<Elt *> One = make(1);
  V = One;
  EXPECT_FALSE(isInline(V));
  EXPECT_EQ(contents(V), std::vector<Elt *>{&Pool[0]});
  V.clear();
  EXPECT_TRUE(V.empty());
  EXPECT_FALSE(isInline(V));
}

TEST(TinyPtrVectorTest, SingleElementInsertAndErase) {
  TinyPtrVector<Elt *> V = make(1);
  auto It = V.insert(V.begin(), &Pool[5]);
  EXPECT_EQ(*It, &Pool[5]);
  EXPECT_EQ(contents(V), (std::vector<Elt *>{&Pool[5], &Pool[0]}));
  It = V.insert(V.end(), &Pool[6]);
  EXPECT_EQ(*It, &Pool[6]);
  // The iterator returned by erase stands at the element after the removed one: taking Pool[5] out
  // of {5, 0, 6} yields Pool[0].
  It = V.erase(V.begin());
  EXPECT_EQ(*It, &Pool[0]);
  EXPECT_EQ(contents(V), (std::vector<Elt *>{&Pool[0], &Pool[6]}));
  V.erase(V.begin(), V.end());
  EXPECT_TRUE(V.empty());

  TinyPtrVector<Elt *> S = make(1);
  EXPECT_TRUE(S.erase(S.begin()) == S.end());
  EXPECT_TRUE(S.empty());
  TinyPtrVector<Elt *> E;
  It = E.insert(E.end(), &Pool[2]);
  EXPECT_EQ(*It, &Pool[2]);
  EXPECT_TRUE(isInline(E));
}

TEST(TinyPtrVectorTest, CopiesAreDeepAndMovesTakeTheWord) {
  // The sizes cover the empty, the inline and the heap form.
  for (unsigned N : {0u, 1u, 3u}) {
    SCOPED_TRACE(std::to_string(N) + " elements");
    TinyPtrVector<Elt *> V = make(N);
    TinyPtrVector<Elt *> Copy(V);
    EXPECT_EQ(contents(Copy), contents(V));
    // If the copy shared heap storage with V, this push would show in V's size.
    Copy.push_back(&Pool[15]);
    EXPECT_EQ(V.size(), N);

    TinyPtrVector<Elt *> Assigned;
    Assigned = V;
    TinyPtrVector<Elt *> &Alias = Assigned;
    Assigned = Alias;
    EXPECT_EQ(contents(Assigned), contents(V));

    // Read before the move, which empties V. The comparison is limited to N > 1 because an inline
    // element lives in the vector object itself, so its address has to change.
    const Elt *const *OldBegin = V.begin();
    TinyPtrVector<Elt *> Moved(std::move(V));
    EXPECT_TRUE(V.empty());
    EXPECT_EQ(Moved.size(), N);
    if (N > 1) {
      EXPECT_EQ(Moved.begin(), OldBegin) << "heap storage is taken over";
    }

    // Move assignment over a heap vector frees it and takes the source.
    TinyPtrVector<Elt *> Target = make(5);
    Target = std::move(Moved);
    EXPECT_EQ(Target.size(), N);
    EXPECT_TRUE(Moved.empty());
    // The elements went from V to Moved to Target and now return, so a moved-from vector must
    // accept a new value.
    V = std::move(Target);
    EXPECT_EQ(V.size(), N);
  }
  TinyPtrVector<Elt *> List = {&Pool[1], &Pool[2]};
  ArrayRef<Elt *> Ref = List;
  EXPECT_EQ(Ref.size(), 2u);
  EXPECT_EQ(Ref[1], &Pool[2]);
}

} // end anonymous namespace
