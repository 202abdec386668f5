// StringSaver copies strings into an arena it does not own, each with a
// terminating NUL, and hands back views of the copies. The copies live as
// long as the arena (until its Reset or destruction).
#ifndef OVRA_FOUNDATION_STRINGSAVER_H
#define OVRA_FOUNDATION_STRINGSAVER_H

#include "Foundation/Allocator.h"
#include "Foundation/StringRef.h"

#include <string>

namespace ovra {

class Twine;

class StringSaver {
public:
  explicit StringSaver(BumpPtrAllocator &Alloc) : Alloc(Alloc) {}

  BumpPtrAllocator &getAllocator() const { return Alloc; }

  // A NUL-terminated copy of S; the view's size does not count the NUL.
  StringRef save(StringRef S);
  StringRef save(const char *S) { return save(StringRef(S)); }
  StringRef save(const std::string &S) { return save(StringRef(S)); }
  StringRef save(const Twine &S);

private:
  BumpPtrAllocator &Alloc;
};

} // namespace ovra

#endif
