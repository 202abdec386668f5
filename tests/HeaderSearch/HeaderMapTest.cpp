// Header-map lookups over hand-built tables, well-formed and corrupt.

#include "HeaderSearch/HeaderMap.h"

#include "Basic/FileManager.h"
#include "Foundation/SmallString.h"
#include "HeaderMapBuilder.h"
#include "Preprocessor/PreprocessorSetup.h"
#include "System/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::testing;

namespace {

/// Overwrites the 32-bit field at Offset in the builder's byte order.
void patch(std::string &Bytes, size_t Offset, uint32_t V, bool Swap = false) {
  if (Swap)
    V = (V >> 24) | ((V >> 8) & 0xFF00u) | ((V << 8) & 0xFF0000u) | (V << 24);
  std::memcpy(&Bytes[Offset], &V, 4);
}

HeaderMapImpl makeMap(const std::string &Bytes, bool Swap = false) {
  // Reads must stay within the buffer's size, not lean on the NUL the
  // buffer keeps past its end.
  return HeaderMapImpl(ovra::MemoryBuffer::getMemBufferCopy(Bytes, "test.hmap"),
                       Swap);
}

std::string lookup(const HeaderMapImpl &Map, ovra::StringRef Name) {
  ovra::SmallString<64> Dest;
  return Map.lookupFilename(Name, Dest).str();
}

MapBuilder sampleBuilder() {
  MapBuilder B;
  B.Entries = {{"bar.h", "Foo/", "bar.h"},
               {"Abs.h", "/usr/include/", "abs.h"},
               {"sub/Deep.h", "", "deep/inner.h"}};
  return B;
}

TEST(HeaderMap, Lookups) {
  HeaderMapImpl Map = makeMap(sampleBuilder().build());
  EXPECT_EQ("test.hmap", Map.getFileName());
  struct Case {
    const char *Name, *Expected;
  } Cases[] = {
      {"bar.h", "Foo/bar.h"},
      {"BAR.H", "Foo/bar.h"}, // keys match without regard to case
      {"Abs.h", "/usr/include/abs.h"},
      {"sub/deep.h", "deep/inner.h"},
      {"missing.h", ""},
      {"bar.hh", ""},
      {"", ""},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Expected, lookup(Map, C.Name)) << C.Name;
}

TEST(HeaderMap, OtherByteOrderGivesTheSameAnswers) {
  MapBuilder Native = sampleBuilder();
  MapBuilder Swapped = sampleBuilder();
  Swapped.OtherByteOrder = true;
  HeaderMapImpl A = makeMap(Native.build(), false);
  HeaderMapImpl B = makeMap(Swapped.build(), true);
  for (const char *Name : {"bar.h", "ABS.h", "sub/Deep.h", "nope.h"})
    EXPECT_EQ(lookup(A, Name), lookup(B, Name)) << Name;
  EXPECT_EQ("Foo/bar.h", lookup(B, "bar.h"));
  // Read in the wrong order, the table is not trusted.
  HeaderMapImpl Wrong = makeMap(Native.build(), true);
  EXPECT_EQ("", lookup(Wrong, "bar.h"));
}

TEST(HeaderMap, FullTableWithoutTheNameEndsAfterEveryBucket) {
  MapBuilder B;
  B.NumBuckets = 4;
  B.Entries = {
      {"a.h", "", "1"}, {"b.h", "", "2"}, {"c.h", "", "3"}, {"d.h", "", "4"}};
  HeaderMapImpl Map = makeMap(B.build());
  EXPECT_EQ("", lookup(Map, "e.h"));
  EXPECT_EQ("3", lookup(Map, "c.h"));
}

TEST(HeaderMap, HashTakesBytesAsSigned) {
  EXPECT_EQ(0u, HeaderMapImpl::hashName(""));
  EXPECT_EQ(13u * 'a', HeaderMapImpl::hashName("A"));
  EXPECT_EQ(uint32_t(-13), HeaderMapImpl::hashName("\xff"));
  // Stored and looked up through the same hash, high bytes are found.
  MapBuilder B;
  B.Entries = {{"caf\xc3\xa9.h", "x/", "y.h"}};
  EXPECT_EQ("x/y.h", lookup(makeMap(B.build()), "caf\xc3\xa9.h"));
}

// Corrupt tables: every offset comes from the file, so each must be checked
// before it is followed; a bad table answers "not found".
TEST(HeaderMap, CorruptTablesFindNothing) {
  MapBuilder B;
  B.Entries = {{"bar.h", "Foo/", "bar.h"}};
  const std::string Good = B.build();
  ASSERT_EQ("Foo/bar.h", lookup(makeMap(Good), "bar.h"));
  uint32_t Bucket = 24 + 12 * (HeaderMapImpl::hashName("bar.h") & 7);
  uint32_t StringTable = 24 + 12 * 8;

  struct Case {
    const char *What;
    std::string Bytes;
  };
  std::vector<Case> Cases;
  auto With = [&](const char *What, size_t Offset, uint32_t V) {
    std::string Bytes = Good;
    patch(Bytes, Offset, V);
    Cases.push_back({What, Bytes});
  };
  With("suffix offset past the end", Bucket + 8, 0x10000);
  With("prefix offset past the end", Bucket + 4, 0xFFFFFF00u);
  With("key offset past the end", Bucket, 0x7FFFFFFF);
  With("string table past the end", 8, 0xFFFFFFF0u);
  With("zero buckets", 16, 0);
  With("bucket count not a power of two", 16, 6);
  With("buckets past the end", 16, 1u << 30);
  With("bucket count that overflows 32-bit sizes", 16, 0x80000000u);
  Cases.push_back({"header cut short", Good.substr(0, 20)});
  Cases.push_back({"buckets cut short", Good.substr(0, 24 + 12 * 4)});
  Cases.push_back({"empty file", std::string()});
  {
    // The key string runs to the end of the file without a NUL.
    std::string Bytes =
        Good.substr(0, StringTable) + std::string(1, '\0') + "bar.h";
    patch(Bytes, Bucket, 1);
    Cases.push_back({"key without terminator", Bytes});
  }
  for (const Case &C : Cases)
    EXPECT_EQ("", lookup(makeMap(C.Bytes), "bar.h")) << C.What;
}

TEST(HeaderMap, SuffixWithoutTerminatorFailsTheLookup) {
  MapBuilder B;
  B.Entries = {{"bar.h", "Foo/", "bar.h"}};
  std::string Bytes = B.build();
  // Drop the suffix's NUL: the file now ends inside the suffix.
  ASSERT_EQ('\0', Bytes.back());
  Bytes.pop_back();
  ovra::SmallString<64> Dest("stale");
  HeaderMapImpl Map = makeMap(Bytes);
  EXPECT_EQ("", Map.lookupFilename("bar.h", Dest).str());
  EXPECT_TRUE(Dest.empty());
}

TEST(HeaderMap, LookupFileGoesThroughTheFileManager) {
  PreprocessorSetup Setup;
  ASSERT_TRUE(Setup.addFile("/src/Foo/bar.h", "int x;\n"));
  MapBuilder B;
  B.Entries = {{"bar.h", "/src/Foo/", "bar.h"}, {"gone.h", "/src/", "gone.h"}};
  HeaderMap Map(ovra::MemoryBuffer::getMemBufferCopy(B.build(), "m.hmap"),
                false);
  const FileEntry *Found = Map.LookupFile("BAR.h", Setup.fileManager);
  ASSERT_NE(nullptr, Found);
  EXPECT_EQ(Setup.fileManager.getFile("/src/Foo/bar.h"), Found);
  EXPECT_EQ(nullptr, Map.LookupFile("gone.h", Setup.fileManager));
  EXPECT_EQ(nullptr, Map.LookupFile("other.h", Setup.fileManager));
}

} // namespace
