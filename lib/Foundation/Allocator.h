// Allocators: MallocAllocator (stateless, malloc/free) and the arena
// BumpPtrAllocatorImpl, which hands out memory by bumping a pointer through
// slabs it owns. Arena memory is never freed piece by piece: it all goes at
// Reset() or destruction, and no destructors run (see the typed arena).
#ifndef OVRA_FOUNDATION_ALLOCATOR_H
#define OVRA_FOUNDATION_ALLOCATOR_H

#include "Foundation/MemAlloc.h"
#include "Foundation/SmallVector.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace ovra {

// Typed helpers over a derived allocator's Allocate(Size, Alignment) and
// Deallocate(Ptr, Size).
template <typename Derived> class AllocatorBase {
public:
  void *Allocate(size_t Size, size_t Alignment) {
    return static_cast<Derived *>(this)->Allocate(Size, Alignment);
  }
  void Deallocate(const void *Ptr, size_t Size) {
    static_cast<Derived *>(this)->Deallocate(Ptr, Size);
  }

  // Room for Num objects of T, at T's alignment; nothing is constructed.
  template <typename T> T *Allocate(size_t Num = 1) {
    return static_cast<T *>(Allocate(Num * sizeof(T), alignof(T)));
  }

  template <typename T>
  std::enable_if_t<!std::is_same<std::remove_cv_t<T>, void>::value, void>
  Deallocate(T *Ptr, size_t Num = 1) {
    Deallocate(static_cast<const void *>(Ptr), Num * sizeof(T));
  }
};

class MallocAllocator : public AllocatorBase<MallocAllocator> {
public:
  void Reset() {}

  // malloc gives 16-byte alignment, enough for every request made of it.
  void *Allocate(size_t Size, size_t /*Alignment*/) {
    return safe_malloc(Size);
  }
  template <typename T> T *Allocate(size_t Num = 1) {
    return static_cast<T *>(Allocate(Num * sizeof(T), alignof(T)));
  }

  void Deallocate(const void *Ptr, size_t /*Size*/) {
    std::free(const_cast<void *>(Ptr));
  }
  template <typename T>
  std::enable_if_t<!std::is_same<std::remove_cv_t<T>, void>::value, void>
  Deallocate(T *Ptr, size_t Num = 1) {
    Deallocate(static_cast<const void *>(Ptr), Num * sizeof(T));
  }
};

// The arena. Normal slab number n holds SlabSize << min(30, n / 128)
// bytes; a request whose size + alignment - 1 exceeds SizeThreshold gets a
// slab of its own and leaves the current slab current.
// Not copyable (owns its slabs); movable.
template <typename AllocatorT = MallocAllocator, size_t SlabSize = 4096,
          size_t SizeThreshold = SlabSize>
class BumpPtrAllocatorImpl
    : public AllocatorBase<
          BumpPtrAllocatorImpl<AllocatorT, SlabSize, SizeThreshold>> {
  static_assert(SizeThreshold <= SlabSize,
                "a request up to the threshold must fit in a fresh slab");

public:
  BumpPtrAllocatorImpl() = default;

  template <typename T>
  explicit BumpPtrAllocatorImpl(T &&Allocator)
      : Allocator(std::forward<T>(Allocator)) {}

  BumpPtrAllocatorImpl(const BumpPtrAllocatorImpl &) = delete;
  BumpPtrAllocatorImpl &operator=(const BumpPtrAllocatorImpl &) = delete;

  BumpPtrAllocatorImpl(BumpPtrAllocatorImpl &&Old)
      : CurPtr(Old.CurPtr), End(Old.End), Slabs(std::move(Old.Slabs)),
        CustomSizedSlabs(std::move(Old.CustomSizedSlabs)),
        BytesAllocated(Old.BytesAllocated),
        Allocator(std::move(Old.Allocator)) {
    Old.CurPtr = Old.End = nullptr;
    Old.BytesAllocated = 0;
    Old.Slabs.clear();
    Old.CustomSizedSlabs.clear();
  }

  BumpPtrAllocatorImpl &operator=(BumpPtrAllocatorImpl &&RHS) {
    if (this == &RHS)
      return *this;
    DeallocateSlabs(Slabs.begin(), Slabs.end());
    DeallocateCustomSizedSlabs();
    CurPtr = RHS.CurPtr;
    End = RHS.End;
    BytesAllocated = RHS.BytesAllocated;
    Slabs = std::move(RHS.Slabs);
    CustomSizedSlabs = std::move(RHS.CustomSizedSlabs);
    Allocator = std::move(RHS.Allocator);
    RHS.CurPtr = RHS.End = nullptr;
    RHS.BytesAllocated = 0;
    RHS.Slabs.clear();
    RHS.CustomSizedSlabs.clear();
    return *this;
  }

  ~BumpPtrAllocatorImpl() {
    DeallocateSlabs(Slabs.begin(), Slabs.end());
    DeallocateCustomSizedSlabs();
  }

  // Frees every custom-sized slab and every normal slab but the first,
  // which becomes current and empty again.
  void Reset() {
    DeallocateCustomSizedSlabs();
    CustomSizedSlabs.clear();
    BytesAllocated = 0;
    if (Slabs.empty())
      return;
    CurPtr = static_cast<char *>(Slabs.front());
    End = CurPtr + SlabSize;
    DeallocateSlabs(std::next(Slabs.begin()), Slabs.end());
    Slabs.erase(std::next(Slabs.begin()), Slabs.end());
  }

  // Size bytes at Alignment, a power of two. A zero-byte request on an
  // arena without slabs returns null and opens nothing.
  void *Allocate(size_t Size, size_t Alignment) {
    assert(Alignment > 0 && (Alignment & (Alignment - 1)) == 0 &&
           "alignment is not a power of two");
    BytesAllocated += Size;

    // Address arithmetic in integers: CurPtr is null before the first slab.
    uintptr_t Cur = reinterpret_cast<uintptr_t>(CurPtr);
    size_t Adjustment = size_t(alignUp(Cur, Alignment) - Cur);
    if (Adjustment + Size >= Adjustment &&
        Adjustment + Size <= size_t(reinterpret_cast<uintptr_t>(End) - Cur)) {
      char *AlignedPtr = CurPtr + Adjustment;
      CurPtr = AlignedPtr + Size;
      return AlignedPtr;
    }

    size_t PaddedSize = Size + Alignment - 1;
    if (PaddedSize > SizeThreshold || PaddedSize < Size) {
      if (PaddedSize < Size)
        detail::reportAllocationFailure("Arena request too large.");
      // Room for the record first: a slab taken and then not recorded
      // would never be freed.
      CustomSizedSlabs.reserve(CustomSizedSlabs.size() + 1);
      void *NewSlab = Allocator.Allocate(PaddedSize, alignof(std::max_align_t));
      CustomSizedSlabs.push_back(CustomSlab{NewSlab, PaddedSize});
      return reinterpret_cast<void *>(
          alignUp(reinterpret_cast<uintptr_t>(NewSlab), Alignment));
    }

    StartNewSlab();
    uintptr_t AlignedAddr =
        alignUp(reinterpret_cast<uintptr_t>(CurPtr), Alignment);
    char *AlignedPtr = reinterpret_cast<char *>(AlignedAddr);
    assert(AlignedPtr + Size <= End && "slab too small for the request");
    CurPtr = AlignedPtr + Size;
    return AlignedPtr;
  }

  using AllocatorBase<BumpPtrAllocatorImpl>::Allocate;

  // Individual objects are never freed.
  void Deallocate(const void *, size_t) {}
  using AllocatorBase<BumpPtrAllocatorImpl>::Deallocate;

  size_t GetNumSlabs() const { return Slabs.size() + CustomSizedSlabs.size(); }

  size_t getTotalMemory() const {
    size_t TotalMemory = 0;
    for (size_t I = 0, E = Slabs.size(); I != E; ++I)
      TotalMemory += computeSlabSize(unsigned(I));
    for (const CustomSlab &S : CustomSizedSlabs)
      TotalMemory += S.Size;
    return TotalMemory;
  }

  // Sum of the sizes requested since construction or the last Reset.
  size_t getBytesAllocated() const { return BytesAllocated; }

  // Size of normal slab number SlabIdx (counting from 0).
  static size_t computeSlabSize(unsigned SlabIdx) {
    return SlabSize * (size_t(1) << std::min<size_t>(30, SlabIdx / 128));
  }

  // Read access for the typed arena, which walks the objects slab by slab.
  struct CustomSlab {
    void *Ptr;
    size_t Size;
  };
  const SmallVectorImpl<void *> &getSlabs() const { return Slabs; }
  const SmallVectorImpl<CustomSlab> &getCustomSizedSlabs() const {
    return CustomSizedSlabs;
  }
  // Next free byte of the current (last) normal slab; null before the first.
  const char *getCurPtr() const { return CurPtr; }

private:
  static uintptr_t alignUp(uintptr_t Addr, size_t Alignment) {
    return (Addr + Alignment - 1) & ~uintptr_t(Alignment - 1);
  }

  void StartNewSlab() {
    size_t AllocatedSlabSize = computeSlabSize(unsigned(Slabs.size()));
    Slabs.reserve(Slabs.size() + 1); // As for the custom slabs.
    void *NewSlab =
        Allocator.Allocate(AllocatedSlabSize, alignof(std::max_align_t));
    Slabs.push_back(NewSlab);
    CurPtr = static_cast<char *>(NewSlab);
    End = CurPtr + AllocatedSlabSize;
  }

  void DeallocateSlabs(void **I, void **E) {
    for (; I != E; ++I) {
      size_t AllocatedSlabSize =
          computeSlabSize(unsigned(std::distance(Slabs.begin(), I)));
      Allocator.Deallocate(*I, AllocatedSlabSize);
    }
  }

  void DeallocateCustomSizedSlabs() {
    for (const CustomSlab &S : CustomSizedSlabs)
      Allocator.Deallocate(S.Ptr, S.Size);
  }

  char *CurPtr = nullptr;
  char *End = nullptr;
  // Every normal slab in the order opened; the last one is current.
  SmallVector<void *, 4> Slabs;
  // Slabs made for single large requests, with their sizes.
  SmallVector<CustomSlab, 0> CustomSizedSlabs;
  size_t BytesAllocated = 0;
  AllocatorT Allocator;
};

// The one arena kind the system uses.
using BumpPtrAllocator = BumpPtrAllocatorImpl<>;

} // namespace ovra

// Placement form: new (Arena) T(...) allocates T from the arena.
template <typename AllocatorT, size_t SlabSize, size_t SizeThreshold>
void *operator new(size_t Size,
                   ovra::BumpPtrAllocatorImpl<AllocatorT, SlabSize,
                                              SizeThreshold> &Allocator) {
  return Allocator.Allocate(
      Size, std::min<size_t>(size_t(1) << __builtin_ctzll(Size | 16),
                             alignof(std::max_align_t)));
}

// Only called when a constructor in a placement new throws; nothing to do.
template <typename AllocatorT, size_t SlabSize, size_t SizeThreshold>
void operator delete(
    void *, ovra::BumpPtrAllocatorImpl<AllocatorT, SlabSize, SizeThreshold> &) {
}

#endif
