//===- RawStringReformatHookInit.cpp - Installs the raw-string hook ------===//
//
// Lets the engine format raw-string contents with the whole pipeline. The
// library is linked whole, so this initialiser is always kept.
//
//===----------------------------------------------------------------------===//

#include "Engine/RawStringReformatHook.h"
#include "Passes/Reformat.h"

namespace tresk {
namespace format {

namespace {
struct RawStringReformatHookInstaller {
  RawStringReformatHookInstaller() {
    setRawStringReformatHook(&internal::reformat);
  }
} Installer;
} // namespace

} // namespace format
} // namespace tresk
