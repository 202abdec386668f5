//===- AllocatorList.h - Linked list with nodes from an arena --*- C++ -*-===//
//
// AllocatorList<T> is a circular doubly linked list with a sentinel whose
// nodes come from the list's own bump arena. Removing an element destroys it
// and unlinks its node; node memory goes back only with the arena (at
// destruction or resetAlloc()). The list owns its elements and its arena.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_ALLOCATORLIST_H
#define OVRA_FOUNDATION_ALLOCATORLIST_H

#include "Foundation/Allocator.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace ovra {

template <class T, class AllocatorT = BumpPtrAllocator> class AllocatorList {
  struct Links {
    Links *Prev = nullptr;
    Links *Next = nullptr;
  };

public:
  /// A node: the two links, then the element.
  struct Node : Links {
    T V;
    template <typename... ArgTs>
    explicit Node(ArgTs &&... Args) : V(std::forward<ArgTs>(Args)...) {}
  };

private:
  // The arena aligns nodes to 16 bytes, or more when the element needs it.
  static constexpr size_t NodeAlign = alignof(Node) > 16 ? alignof(Node) : 16;

  AllocatorT Alloc;
  Links Sentinel;
  size_t Count = 0;

  template <bool IsConst> class Iter {
    friend class AllocatorList;
    using LinkPtr =
        typename std::conditional<IsConst, const Links *, Links *>::type;
    LinkPtr L = nullptr;

  public:
    using difference_type = std::ptrdiff_t;
    using value_type = T;
    using pointer = typename std::conditional<IsConst, const T *, T *>::type;
    using reference = typename std::conditional<IsConst, const T &, T &>::type;
    using iterator_category = std::bidirectional_iterator_tag;

    Iter() = default;
    explicit Iter(LinkPtr L) : L(L) {}
    template <bool C = IsConst, typename = typename std::enable_if<C>::type>
    Iter(const Iter<false> &I) : L(I.L) {}

    reference operator*() const {
      using NodePtr =
          typename std::conditional<IsConst, const Node *, Node *>::type;
      return static_cast<NodePtr>(L)->V;
    }
    pointer operator->() const { return &**this; }
    Iter &operator++() {
      L = L->Next;
      return *this;
    }
    Iter operator++(int) {
      Iter Tmp = *this;
      L = L->Next;
      return Tmp;
    }
    Iter &operator--() {
      L = L->Prev;
      return *this;
    }
    Iter operator--(int) {
      Iter Tmp = *this;
      L = L->Prev;
      return Tmp;
    }
    friend bool operator==(const Iter &A, const Iter &B) { return A.L == B.L; }
    friend bool operator!=(const Iter &A, const Iter &B) { return A.L != B.L; }
  };

public:
  using value_type = T;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  AllocatorList() { Sentinel.Prev = Sentinel.Next = &Sentinel; }
  AllocatorList(const AllocatorList &X) : AllocatorList() {
    for (const T &E : X)
      push_back(E);
  }
  AllocatorList(AllocatorList &&X) : AllocatorList() {
    // The arena moves with its nodes; the sentinel does not.
    Alloc = std::move(X.Alloc);
    takeLinks(X);
  }
  AllocatorList &operator=(const AllocatorList &X) {
    if (this != &X) {
      clear();
      for (const T &E : X)
        push_back(E);
    }
    return *this;
  }
  AllocatorList &operator=(AllocatorList &&X) {
    if (this != &X) {
      clear();
      Alloc = std::move(X.Alloc);
      takeLinks(X);
    }
    return *this;
  }
  ~AllocatorList() { clear(); }

  /// A new unlinked node holding a copy of V, allocated from the arena.
  Node *create(const T &V) {
    void *Mem = Alloc.Allocate(sizeof(Node), NodeAlign);
    Node *N = ::new (Mem) Node(V);
    N->Prev = N->Next = nullptr;
    return N;
  }
  template <typename... ArgTs> Node *emplaceNode(ArgTs &&... Args) {
    void *Mem = Alloc.Allocate(sizeof(Node), NodeAlign);
    return ::new (Mem) Node(std::forward<ArgTs>(Args)...);
  }

  /// Links an unlinked node N before Pos and returns its position.
  iterator link(iterator Pos, Node *N) {
    assert(!N->Prev && !N->Next && "node is already linked");
    Links *At = Pos.L;
    N->Next = At;
    N->Prev = At->Prev;
    At->Prev->Next = N;
    At->Prev = N;
    ++Count;
    return iterator(N);
  }

  bool empty() const { return Count == 0; }
  size_t size() const { return Count; }

  iterator begin() { return iterator(Sentinel.Next); }
  iterator end() { return iterator(&Sentinel); }
  const_iterator begin() const { return const_iterator(Sentinel.Next); }
  const_iterator end() const { return const_iterator(&Sentinel); }

  T &front() {
    assert(!empty());
    return *begin();
  }
  const T &front() const {
    assert(!empty());
    return *begin();
  }
  T &back() {
    assert(!empty());
    return *std::prev(end());
  }
  const T &back() const {
    assert(!empty());
    return *std::prev(end());
  }

  iterator insert(iterator Pos, const T &V) { return link(Pos, create(V)); }
  template <typename... ArgTs>
  iterator emplace(iterator Pos, ArgTs &&... Args) {
    Node *N = emplaceNode(std::forward<ArgTs>(Args)...);
    N->Prev = N->Next = nullptr;
    return link(Pos, N);
  }
  void push_back(const T &V) { insert(end(), V); }
  void push_front(const T &V) { insert(begin(), V); }
  template <typename... ArgTs> void emplace_back(ArgTs &&... Args) {
    emplace(end(), std::forward<ArgTs>(Args)...);
  }

  /// Destroys the element at Pos and unlinks its node; returns the next
  /// position. The node's memory stays in the arena.
  iterator erase(iterator Pos) {
    assert(Pos != end() && "erasing the end");
    Links *L = Pos.L;
    Links *Next = L->Next;
    L->Prev->Next = Next;
    Next->Prev = L->Prev;
    static_cast<Node *>(L)->~Node();
    --Count;
    return iterator(Next);
  }
  iterator erase(iterator First, iterator Last) {
    while (First != Last)
      First = erase(First);
    return Last;
  }
  void pop_front() { erase(begin()); }
  void pop_back() { erase(std::prev(end())); }

  void clear() { erase(begin(), end()); }

  /// Clears the list and frees the arena's memory (keeping its first slab).
  void resetAlloc() {
    clear();
    Alloc.Reset();
  }

private:
  void takeLinks(AllocatorList &X) {
    if (X.empty())
      return;
    Sentinel.Next = X.Sentinel.Next;
    Sentinel.Prev = X.Sentinel.Prev;
    Sentinel.Next->Prev = &Sentinel;
    Sentinel.Prev->Next = &Sentinel;
    Count = X.Count;
    X.Sentinel.Prev = X.Sentinel.Next = &X.Sentinel;
    X.Count = 0;
  }
};

template <class T> using BumpPtrList = AllocatorList<T, BumpPtrAllocator>;

} // end namespace ovra

#endif // OVRA_FOUNDATION_ALLOCATORLIST_H
