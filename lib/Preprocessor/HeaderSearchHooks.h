//===- HeaderSearchHooks.h - Header search as seen by a run --*- C++ -*-===//
//
// The preprocessor reaches include-file lookup, per-file include state and
// the module map only through this interface; the header-search library
// implements it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_HEADERSEARCHHOOKS_H
#define TRESK_PREPROCESSOR_HEADERSEARCHHOOKS_H

#include "Basic/SourceLocation.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include <utility>

namespace tresk {

class DirectoryEntry;
class DirectoryLookup;
class FileEntry;
class Preprocessor;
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
  /// Resolves the module's export, use and conflict declarations without
  /// complaints (a submodule is entered). The module map does it; a lookup
  /// without one has nothing to resolve.
  virtual void resolveModuleReferences(Module *M) { (void)M; }

  //===--- Include-file lookup --------------------------------------------===//

  /// Looks an include name up beside the includers (innermost first), then
  /// along the search path from StartEntry (null: its start). FoundEntry
  /// receives the entry that found the file. SuggestedModule, when given,
  /// receives the module that owns the header (or null).
  virtual const FileEntry *lookupIncludeFile(
      ovra::StringRef Name, SourceLocation IncludeLoc, bool IsAngled,
      const DirectoryLookup *StartEntry, const DirectoryLookup *&FoundEntry,
      ovra::ArrayRef<std::pair<const FileEntry *, const DirectoryEntry *>>
          Includers,
      ovra::SmallVectorImpl<char> *SearchPath,
      ovra::SmallVectorImpl<char> *RelativePath, Module *Requester,
      Module **SuggestedModule, bool *WasMapped, bool BypassCache,
      bool AssumeSystemIncluder) {
    (void)Name, (void)IncludeLoc, (void)IsAngled, (void)StartEntry;
    (void)Includers, (void)SearchPath, (void)RelativePath, (void)Requester;
    (void)WasMapped, (void)BypassCache, (void)AssumeSystemIncluder;
    FoundEntry = nullptr;
    if (SuggestedModule)
      *SuggestedModule = nullptr;
    return nullptr;
  }
  /// A framework header ContextFile includes Sub/rest: its subframeworks.
  virtual const FileEntry *
  lookupSubframeworkHeader(ovra::StringRef Name, const FileEntry *ContextFile,
                           ovra::SmallVectorImpl<char> *SearchPath,
                           ovra::SmallVectorImpl<char> *RelativePath,
                           Module *Requester, Module **SuggestedModule) {
    (void)Name, (void)ContextFile, (void)SearchPath, (void)RelativePath;
    (void)Requester;
    if (SuggestedModule)
      *SuggestedModule = nullptr;
    return nullptr;
  }
  /// The search-path entry after E (one past the last entry when E is the
  /// last one: a search from there finds nothing on the path).
  virtual const DirectoryLookup *nextSearchPathEntry(const DirectoryLookup *E) {
    (void)E;
    return nullptr;
  }
  /// Adds Dir as a user directory found by recovering from a missing
  /// include: before the system entries for an angled name, before the
  /// angled entries for a quoted one.
  virtual void addRecoveryDirectory(const DirectoryEntry *Dir, bool IsAngled) {
    (void)Dir, (void)IsAngled;
  }
  /// After addRecoveryDirectory: the entry that E, a pointer taken before
  /// the addition, is now (the entries may have moved). Null stays null.
  virtual const DirectoryLookup *relocateEntry(const DirectoryLookup *E) {
    return E;
  }
  /// The replacement of an include name through the include aliases, or
  /// the empty text.
  virtual ovra::StringRef getIncludeAlias(ovra::StringRef Name) {
    (void)Name;
    return ovra::StringRef();
  }
  /// "#pragma once" in File: it is never entered again.
  virtual void markFileIncludedOnce(const FileEntry *File) { (void)File; }
  /// The characteristic the header's search-path entry gave it.
  virtual unsigned getFoundCharacteristic(const FileEntry *File) {
    (void)File;
    return 0;
  }
  /// Whether an include (IsImport: an import) of File enters it; counts the
  /// entry when it does.
  virtual bool shouldEnterIncludeFile(Preprocessor &PP, const FileEntry *File,
                                      bool IsImport, bool WithModules,
                                      Module *LocalModule) {
    (void)PP, (void)File, (void)IsImport, (void)WithModules, (void)LocalModule;
    return true;
  }
  /// The module whose map owns File (textual headers excluded), or null.
  virtual Module *findOwningModule(const FileEntry *File) {
    (void)File;
    return nullptr;
  }
  /// Reports an include of File that RequestingModule may not make.
  virtual void diagnoseHeaderInclusion(Module *RequestingModule,
                                       bool RequestingModuleIsInterface,
                                       SourceLocation FilenameLoc,
                                       ovra::StringRef Filename,
                                       const FileEntry *File) {
    (void)RequestingModule, (void)RequestingModuleIsInterface;
    (void)FilenameLoc, (void)Filename, (void)File;
  }
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_HEADERSEARCHHOOKS_H
