//===- HeaderMap.cpp - Include-name lookup tables held in memory ----------===//

#include "HeaderSearch/HeaderMap.h"

#include "Basic/FileManager.h"
#include "Foundation/SmallString.h"

#include <cstring>

using namespace tresk;

namespace {

// Offsets of the fields the lookup reads.
const uint64_t StringTableField = 8;
const uint64_t NumBucketsField = 16;
const uint64_t FirstBucket = 24;
const uint64_t BucketSize = 12;

char lowerASCII(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

// Reverses the four bytes: 0x01020304 becomes 0x04030201.
uint32_t byteSwap(uint32_t V) {
  return (V >> 24) | ((V >> 8) & 0xFF00u) | ((V << 8) & 0xFF0000u) | (V << 24);
}

} // namespace

HeaderMapImpl::HeaderMapImpl(std::unique_ptr<const ovra::MemoryBuffer> File,
                             bool NeedsByteSwap)
    : mappedFile(std::move(File)), swapBytes(NeedsByteSwap) {}

ovra::StringRef HeaderMapImpl::getFileName() const {
  return mappedFile->getBufferIdentifier();
}

// Lowering first puts names that differ only in case on the same bucket. "Ab" gives (97 + 98) * 13
// = 2535, which in a table of 8 buckets starts at index 7. A byte of 0x80 or above counts as
// negative and wraps in the unsigned sum.
uint32_t HeaderMapImpl::hashName(ovra::StringRef Name) {
  uint32_t Hash = 0;
  for (char C : Name)
    Hash += static_cast<uint32_t>(
                static_cast<int32_t>(static_cast<signed char>(lowerASCII(C)))) *
            13u;
  return Hash;
}

uint32_t HeaderMapImpl::read32(uint64_t Offset) const {
  uint32_t V;
  // Copying instead of casting the pointer avoids any alignment demand on the buffer.
  std::memcpy(&V, mappedFile->getBufferStart() + Offset, sizeof(V));
  return swapBytes ? byteSwap(V) : V;
}

ovra::Optional<ovra::StringRef>
HeaderMapImpl::getString(uint32_t StringTable, uint32_t StrOffset) const {
  // The sum wraps at 2^32, like the 32-bit field arithmetic of the format.
  uint32_t Start = StringTable + StrOffset;
  size_t Size = mappedFile->getBufferSize();
  if (Start >= Size)
    return ovra::None;
  const char *Begin = mappedFile->getBufferStart() + Start;
  // The search is bounded by the end of the file, so an unterminated string yields none. The
  // result points into the map's buffer and lives only as long as it.
  const void *Nul = std::memchr(Begin, '\0', Size - Start);
  if (!Nul)
    return ovra::None;
  return ovra::StringRef(Begin, static_cast<const char *>(Nul) - Begin);
}

ovra::StringRef
HeaderMapImpl::lookupFilename(ovra::StringRef Filename,
                              ovra::SmallVectorImpl<char> &DestPath) const {
  // The header and every bucket must lie inside the file and the bucket
  // count must be a power of two; a table that fails this maps nothing.
  uint64_t Size = mappedFile->getBufferSize();
  if (Size < FirstBucket)
    return ovra::StringRef();
  uint32_t StringTable = read32(StringTableField);
  uint32_t NumBuckets = read32(NumBucketsField);
  // The sum is done in 64 bits and cannot overflow for any 32-bit count. Eight buckets need 24 +
  // 12 * 8 = 120 bytes.
  if (NumBuckets == 0 || (NumBuckets & (NumBuckets - 1)) != 0 ||
      FirstBucket + BucketSize * NumBuckets > Size)
    return ovra::StringRef();

  uint32_t Mask = NumBuckets - 1;
  uint32_t Index = hashName(Filename) & Mask;
  // Linear probing that wraps at the end through Mask. Counting probes ends the search even when
  // the table has no empty bucket.
  for (uint32_t Probe = 0; Probe != NumBuckets;
       ++Probe, Index = (Index + 1) & Mask) {
    uint64_t Bucket = FirstBucket + BucketSize * Index;
    uint32_t Key = read32(Bucket);
    if (Key == 0)
      return ovra::StringRef();
    ovra::Optional<ovra::StringRef> KeyText = getString(StringTable, Key);
    // An unreadable key is passed over like a mismatch, so later buckets can still match.
    if (!KeyText || KeyText->size() != Filename.size() ||
        KeyText->compare_lower(Filename) != 0)
      continue;

    ovra::Optional<ovra::StringRef> Prefix =
        getString(StringTable, read32(Bucket + 4));
    ovra::Optional<ovra::StringRef> Suffix =
        getString(StringTable, read32(Bucket + 8));
    // The first matching key decides: if its prefix or suffix is unreadable, the lookup fails
    // without probing further. DestPath is left untouched when no key matches.
    DestPath.clear();
    if (!Prefix || !Suffix)
      return ovra::StringRef();
    DestPath.append(Prefix->begin(), Prefix->end());
    DestPath.append(Suffix->begin(), Suffix->end());
    return ovra::StringRef(DestPath.data(), DestPath.size());
  }
  return ovra::StringRef();
}

// An empty mapped path counts as not found. Dest points into Path, so it is valid only during this
// call.
const FileEntry *HeaderMap::LookupFile(ovra::StringRef Filename,
                                       FileManager &FM) const {
  ovra::SmallString<1024> Path;
  ovra::StringRef Dest = lookupFilename(Filename, Path);
  if (Dest.empty())
    return nullptr;
  return FM.getFile(Dest, /*OpenFile=*/false, /*CacheFailure=*/true);
}
