// Out-of-line growth for SmallVector.
#include "Foundation/SmallVector.h"

#include <cstring>

using namespace ovra;

// Bytes is already scaled: the typed mallocForGrow multiplies its element count by sizeof(T).
void *SmallVectorBase::mallocForGrow(size_t Bytes) {
  return safe_malloc(Bytes, "Allocation of SmallVector element failed.");
}

void SmallVectorBase::grow_pod(void *FirstEl, size_t MinSizeInBytes,
                               size_t TSize) {
  // Saved first, since EndX still refers to the old block once the elements move.
  size_t CurSizeBytes = size_in_bytes();
  // Adding TSize lets a zero capacity grow: 4-byte elements go 0, 4, 12, 28 bytes.
  size_t NewCapacityInBytes = 2 * capacity_in_bytes() + TSize;
  if (NewCapacityInBytes < MinSizeInBytes)
    NewCapacityInBytes = MinSizeInBytes;

  void *NewElts;
  if (BeginX == FirstEl) {
    // Leaving the inline storage: it is never freed, only copied out of.
    NewElts = safe_malloc(NewCapacityInBytes,
                          "Allocation of SmallVector element failed.");
    if (CurSizeBytes)
      std::memcpy(NewElts, BeginX, CurSizeBytes);
  } else {
    NewElts = safe_realloc(BeginX, NewCapacityInBytes,
                           "Reallocation of SmallVector element failed.");
  }

  // All three pointers are rebased onto the new block; CapacityX reads BeginX, so BeginX must be
  // set before it.
  EndX = static_cast<char *>(NewElts) + CurSizeBytes;
  BeginX = NewElts;
  CapacityX = static_cast<char *>(BeginX) + NewCapacityInBytes;
}
