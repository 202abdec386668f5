// Copies into the arena.
#include "Foundation/StringSaver.h"

#include "Foundation/SmallString.h"
#include "Foundation/Twine.h"

#include <cstring>

using namespace ovra;

// Copies S and a NUL into the arena; the Twine overload first gets a flat view, using Storage only
// if rendering is needed.
StringRef StringSaver::save(StringRef S) {
  char *P = Alloc.Allocate<char>(S.size() + 1);
  // An empty S may carry a null data pointer, which memcpy must not receive.
  if (!S.empty())
    std::memcpy(P, S.data(), S.size());
  P[S.size()] = '\0';
  return StringRef(P, S.size());
}

StringRef StringSaver::save(const Twine &S) {
  SmallString<128> Storage;
  return save(S.toStringRef(Storage));
}
