//===- TypedArena.h - Arena of objects of one type -------------*- C++ -*-===//
//
// SpecificBumpPtrAllocator<T> is a bump arena from which only objects of type
// T are allocated, so its slabs hold them back to back and DestroyAll() can
// run every destructor in one sweep. The caller constructs each object it
// allocates; the arena owns the memory and, at DestroyAll() or destruction,
// destroys all the objects it handed out.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_TYPEDARENA_H
#define OVRA_FOUNDATION_TYPEDARENA_H

#include "Foundation/Allocator.h"
#include "Foundation/SmallVector.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace ovra {

template <typename T> class SpecificBumpPtrAllocator {
  BumpPtrAllocator Allocator;

  // A request for several objects that opens a new normal slab leaves the
  // tail of the previous one unused; the sweep must stop where the objects
  // did. Single-object requests never leave room for another object.
  struct SlabEnd {
    size_t SlabIndex;
    const char *End;
  };
  SmallVector<SlabEnd, 0> ShortSlabs;

public:
  SpecificBumpPtrAllocator() = default;
  SpecificBumpPtrAllocator(SpecificBumpPtrAllocator &&Old)
      : Allocator(std::move(Old.Allocator)),
        ShortSlabs(std::move(Old.ShortSlabs)) {
    Old.ShortSlabs.clear();
  }
  SpecificBumpPtrAllocator &operator=(SpecificBumpPtrAllocator &&RHS) {
    if (this == &RHS)
      return *this;
    DestroyAll();
    Allocator = std::move(RHS.Allocator);
    ShortSlabs = std::move(RHS.ShortSlabs);
    RHS.ShortSlabs.clear();
    return *this;
  }
  SpecificBumpPtrAllocator(const SpecificBumpPtrAllocator &) = delete;
  SpecificBumpPtrAllocator &
  operator=(const SpecificBumpPtrAllocator &) = delete;

  ~SpecificBumpPtrAllocator() { DestroyAll(); }

  /// Room for Num objects of T, back to back; the caller must construct all
  /// of them before the next DestroyAll().
  T *Allocate(size_t Num = 1) {
    if (Num == 1)
      return Allocator.template Allocate<T>(1);
    const char *Before = Allocator.getCurPtr();
    size_t SlabsBefore = Allocator.getSlabs().size();
    T *Result = Allocator.template Allocate<T>(Num);
    if (SlabsBefore != 0 && Allocator.getSlabs().size() != SlabsBefore)
      ShortSlabs.push_back(SlabEnd{SlabsBefore - 1, Before});
    return Result;
  }

  /// Destroys every object allocated so far, then resets the arena: custom
  /// slabs are freed and the first normal slab is kept, empty.
  void DestroyAll() {
    const SmallVectorImpl<void *> &Slabs = Allocator.getSlabs();
    size_t NextShort = 0;
    for (size_t I = 0, E = Slabs.size(); I != E; ++I) {
      const char *Start = static_cast<const char *>(Slabs[I]);
      const char *End;
      if (I + 1 == E)
        End = Allocator.getCurPtr();
      else
        End = Start + BumpPtrAllocator::computeSlabSize(unsigned(I));
      if (NextShort != ShortSlabs.size() &&
          ShortSlabs[NextShort].SlabIndex == I)
        End = ShortSlabs[NextShort++].End;
      destroyElements(Start, End);
    }
    for (const auto &S : Allocator.getCustomSizedSlabs()) {
      const char *Start = static_cast<const char *>(S.Ptr);
      destroyElements(Start, Start + S.Size);
    }
    ShortSlabs.clear();
    Allocator.Reset();
  }

  size_t GetNumSlabs() const { return Allocator.GetNumSlabs(); }
  size_t getTotalMemory() const { return Allocator.getTotalMemory(); }

private:
  /// Runs ~T on each object from Start (rounded up to T's alignment) while
  /// a whole object fits before End.
  static void destroyElements(const char *Start, const char *End) {
    if (std::is_trivially_destructible<T>::value)
      return;
    uintptr_t Begin = reinterpret_cast<uintptr_t>(Start);
    Begin = (Begin + alignof(T) - 1) & ~uintptr_t(alignof(T) - 1);
    uintptr_t Stop = reinterpret_cast<uintptr_t>(End);
    for (uintptr_t P = Begin; P + sizeof(T) <= Stop; P += sizeof(T))
      reinterpret_cast<T *>(P)->~T();
  }
};

} // end namespace ovra

#endif // OVRA_FOUNDATION_TYPEDARENA_H
