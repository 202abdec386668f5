//===- HeaderMapBuilder.h - Header-map images for tests --------*- C++ -*-===//
//
// Nothing in the system writes header maps; tests make their images here.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_HEADERSEARCH_HEADERMAPBUILDER_H
#define TRESK_TESTS_HEADERSEARCH_HEADERMAPBUILDER_H

#include "HeaderSearch/HeaderMap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tresk {
namespace testing {

struct MapEntry {
  std::string Key, Prefix, Suffix;
};

/// Writes a header-map file: header, buckets placed by the table's hash
/// with linear probing, then the string table (which starts with a NUL so
/// that offset 0 is never a real string).
class MapBuilder {
public:
  uint32_t NumBuckets = 8;
  bool OtherByteOrder = false;
  std::vector<MapEntry> Entries;

  std::string build() const {
    std::string Strings(1, '\0');
    auto AddString = [&](const std::string &S) {
      uint32_t Offset = static_cast<uint32_t>(Strings.size());
      Strings += S;
      Strings += '\0';
      return Offset;
    };
    std::vector<uint32_t> Buckets(3 * NumBuckets, 0);
    for (const MapEntry &E : Entries) {
      uint32_t I = HeaderMapImpl::hashName(E.Key) & (NumBuckets - 1);
      while (Buckets[3 * I] != 0)
        I = (I + 1) & (NumBuckets - 1);
      Buckets[3 * I] = AddString(E.Key);
      Buckets[3 * I + 1] = AddString(E.Prefix);
      Buckets[3 * I + 2] = AddString(E.Suffix);
    }
    std::string Out;
    uint32_t StringTable = 24 + 12 * NumBuckets;
    put(Out, 0x686d6170); // identification, unread by the lookup
    put(Out, 1);          // version
    put(Out, StringTable);
    put(Out, static_cast<uint32_t>(Entries.size()));
    put(Out, NumBuckets);
    put(Out, 0);
    for (uint32_t V : Buckets)
      put(Out, V);
    return Out + Strings;
  }

  void put(std::string &Out, uint32_t V) const {
    if (OtherByteOrder)
      V = (V >> 24) | ((V >> 8) & 0xFF00u) | ((V << 8) & 0xFF0000u) | (V << 24);
    char Bytes[4];
    std::memcpy(Bytes, &V, 4);
    Out.append(Bytes, 4);
  }
};

} // namespace testing
} // namespace tresk

#endif // TRESK_TESTS_HEADERSEARCH_HEADERMAPBUILDER_H
