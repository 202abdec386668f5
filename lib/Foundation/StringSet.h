// StringSet: a set of strings, a StringMap whose values are unused chars.
// The set owns copies of its keys, allocated from AllocatorTy.
#ifndef OVRA_FOUNDATION_STRINGSET_H
#define OVRA_FOUNDATION_STRINGSET_H

#include "Foundation/StringMap.h"

#include <initializer_list>
#include <utility>

namespace ovra {

template <typename AllocatorTy = MallocAllocator>
class StringSet : public StringMap<char, AllocatorTy> {
  using base = StringMap<char, AllocatorTy>;

public:
  StringSet() = default;
  StringSet(std::initializer_list<StringRef> List) {
    for (StringRef S : List)
      insert(S);
  }
  explicit StringSet(AllocatorTy A) : base(std::move(A)) {}

  std::pair<typename base::iterator, bool> insert(StringRef Key) {
    return base::try_emplace(Key, '\0');
  }

  template <typename InputIt> void insert(InputIt Begin, InputIt End) {
    for (auto It = Begin; It != End; ++It)
      base::try_emplace(*It, '\0');
  }
};

} // namespace ovra

#endif
