//===- HeaderMap.h - Include-name lookup tables held in memory -*- C++ -*-===//
//
// A header map maps include names to paths. HeaderMapImpl reads one map
// file held in memory in place; HeaderMap owns one and resolves the mapped
// path through the file manager. Whoever opens a map decides its byte
// order; the reader still checks every offset it follows, so a malformed
// or hostile table answers "not found" and never reads outside the file.
//
// File layout (32-bit fields in the file's byte order): the string-table
// offset at 8, the bucket count N (a power of two) at 16, then N buckets of
// 12 bytes from offset 24, each holding the key, prefix and suffix as
// offsets into the string table (key 0: empty bucket). Strings end in NUL.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_HEADERSEARCH_HEADERMAP_H
#define TRESK_HEADERSEARCH_HEADERMAP_H

#include "Foundation/Optional.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "System/MemoryBuffer.h"

#include <cstdint>
#include <memory>

namespace tresk {

class FileEntry;
class FileManager;

class HeaderMapImpl {
public:
  /// NeedsByteSwap: the file's 32-bit fields are in the other byte order
  /// than the machine's.
  HeaderMapImpl(std::unique_ptr<const ovra::MemoryBuffer> File,
                bool NeedsByteSwap);
  HeaderMapImpl(const HeaderMapImpl &) = delete;
  HeaderMapImpl &operator=(const HeaderMapImpl &) = delete;

  /// The mapped path (prefix then suffix) written into DestPath, or an
  /// empty result when Filename is not mapped or its entry is malformed.
  /// Keys match without regard to ASCII case.
  ovra::StringRef lookupFilename(ovra::StringRef Filename,
                                 ovra::SmallVectorImpl<char> &DestPath) const;

  /// The map file's name (its buffer's identifier).
  ovra::StringRef getFileName() const;

  /// The hash the table is laid out by: the sum of 13 times each byte
  /// lowered (taken as a signed byte), modulo 2^32.
  static uint32_t hashName(ovra::StringRef Name);

private:
  std::unique_ptr<const ovra::MemoryBuffer> mappedFile;
  bool swapBytes;

  /// Reads the 32-bit field at Offset; REQUIRES: Offset + 4 <= size.
  uint32_t read32(uint64_t Offset) const;
  /// The string at StrOffset in the string table, or none when it starts
  /// outside the file or has no NUL before the end.
  ovra::Optional<ovra::StringRef> getString(uint32_t StringTable,
                                            uint32_t StrOffset) const;
};

class HeaderMap : private HeaderMapImpl {
public:
  HeaderMap(std::unique_ptr<const ovra::MemoryBuffer> File, bool NeedsByteSwap)
      : HeaderMapImpl(std::move(File), NeedsByteSwap) {}

  using HeaderMapImpl::getFileName;
  using HeaderMapImpl::lookupFilename;

  /// The entry of the mapped path (asked for without opening it), or null
  /// when the name is not mapped or the path does not exist.
  const FileEntry *LookupFile(ovra::StringRef Filename, FileManager &FM) const;
};

} // namespace tresk

#endif // TRESK_HEADERSEARCH_HEADERMAP_H
