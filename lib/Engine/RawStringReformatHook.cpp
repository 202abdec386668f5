//===- RawStringReformatHook.cpp - Nested formatting of raw strings ------===//

#include "Engine/RawStringReformatHook.h"

namespace tresk {
namespace format {

namespace {
// Constant-initialised, so it is null before any static initialiser runs.
RawStringReformatFn TheHook = nullptr;
} // namespace

RawStringReformatFn setRawStringReformatHook(RawStringReformatFn Fn) {
  RawStringReformatFn Previous = TheHook;
  TheHook = Fn;
  return Previous;
}

RawStringReformatFn getRawStringReformatHook() { return TheHook; }

} // namespace format
} // namespace tresk
