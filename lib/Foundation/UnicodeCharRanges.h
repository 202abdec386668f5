//===- UnicodeCharRanges.h - Sorted tables of code-point ranges -*- C++ -*-===//
//
// A UnicodeCharSet is a view over a static, sorted array of disjoint inclusive
// code-point ranges and answers membership by binary search. It owns nothing:
// the array (normally a generated table) must outlive it.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_UNICODECHARRANGES_H
#define OVRA_FOUNDATION_UNICODECHARRANGES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ovra {
namespace sys {

/// One inclusive range of code points.
struct UnicodeCharRange {
  uint32_t Lower;
  uint32_t Upper;
};

/// Membership test over a sorted table of disjoint ranges.
class UnicodeCharSet {
public:
  constexpr UnicodeCharSet(const UnicodeCharRange *Ranges, size_t Size)
      : Ranges(Ranges), Size(Size) {}
  template <size_t N>
  constexpr UnicodeCharSet(const UnicodeCharRange (&Ranges)[N])
      : Ranges(Ranges), Size(N) {}

  /// True when some range holds \p C: the first range whose upper bound is
  /// not below C must also start at or before it.
  bool contains(uint32_t C) const {
    const UnicodeCharRange *I = std::partition_point(
        begin(), end(), [C](const UnicodeCharRange &R) { return R.Upper < C; });
    return I != end() && I->Lower <= C;
  }

  const UnicodeCharRange *begin() const { return Ranges; }
  const UnicodeCharRange *end() const { return Ranges + Size; }
  size_t size() const { return Size; }

private:
  const UnicodeCharRange *Ranges;
  size_t Size;
};

} // namespace sys
} // namespace ovra

#endif // OVRA_FOUNDATION_UNICODECHARRANGES_H
