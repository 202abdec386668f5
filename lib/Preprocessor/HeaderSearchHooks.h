//===- HeaderSearchHooks.h - Header search as seen by a run --*- C++ -*-===//
//
// The preprocessor reaches include-file lookup, per-file include state and
// the module map only through this interface; the header-search library
// implements it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_HEADERSEARCHHOOKS_H
#define TRESK_PREPROCESSOR_HEADERSEARCHHOOKS_H

#include "Foundation/StringRef.h"

namespace tresk {

class FileEntry;
class IdentifierInfo;
class Module;

class HeaderSearchHooks {
public:
  virtual ~HeaderSearchHooks();

  /// Records the controlling macro of a header's include guard.
  virtual void setGuardMacro(const FileEntry *File,
                             const IdentifierInfo *Macro) = 0;
  /// How many times the header has been entered.
  virtual unsigned getEntryCount(const FileEntry *File) = 0;
  /// The module named Name, searching the module maps when AllowSearch.
  virtual Module *lookupModule(ovra::StringRef Name, bool AllowSearch) = 0;
  /// Whether the module map places the header in an unavailable module.
  virtual bool isHeaderInUnavailableModule(const FileEntry *Header) = 0;
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_HEADERSEARCHHOOKS_H
