//===- Hashing.cpp - The execution seed -----------------------------------===//

#include "Foundation/Hashing.h"

namespace ovra {
namespace hashing {
namespace detail {

uint64_t fixed_seed_override = 0;

uint64_t get_execution_seed() {
  // Fixed rather than random so hashes (and any order derived from them)
  // are the same from run to run.
  static const uint64_t seed =
      fixed_seed_override ? fixed_seed_override : 0xff51afd7ed558ccdULL;
  return seed;
}

} // namespace detail
} // namespace hashing
} // namespace ovra
