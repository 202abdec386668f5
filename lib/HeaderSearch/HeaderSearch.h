//===- HeaderSearch.h - Include-name lookup and include state --*- C++ -*-===//
//
// HeaderSearch turns the name of an include or import directive into a
// file: beside the includers, then along an ordered search path of plain
// directories, framework directories and header maps. It keeps the include
// state of every file it has seen (a flat table indexed by the file's UID),
// caches where names and frameworks were found, decides whether a found
// file is entered again, and owns the module map, whose map files it finds
// and loads lazily.
//
// The search path is set up by the creator before lookups start. Directory
// and file entries are borrowed from the file manager; header maps are
// borrowed from the creator and must outlive the object.
//
// Not copyable: the embedded module map refers back to this object.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_HEADERSEARCH_HEADERSEARCH_H
#define TRESK_HEADERSEARCH_HEADERSEARCH_H

#include "Basic/SourceLocation.h"
#include "Basic/SourceManager.h"
#include "Foundation/Allocator.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/DenseMap.h"
#include "Foundation/SmallString.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"
#include "Foundation/StringSet.h"
#include "HeaderSearch/ModuleMap.h"
#include "Preprocessor/HeaderSearchHooks.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tresk {

class DiagnosticsEngine;
class DirectoryEntry;
class ExternalHeaderInfoSource;
class ExternalIdentifierSource;
class FileEntry;
class FileManager;
class HeaderMap;
class HeaderSearch;
class IdentifierInfo;
class LangOptions;
class Module;
class Preprocessor;
class TargetInfo;

/// Option record of header search.
class HeaderSearchSettings {
public:
  /// Module-map files are looked for and loaded implicitly.
  bool implicitModuleMaps = false;
  /// Maps named by an extern module declaration take the declaring map's
  /// directory as their home instead of their own.
  bool externMapsUseIncluderDirectory = false;
};

/// The macro questions the include decision needs from the preprocessor.
/// The preprocessor's macro tables live elsewhere; whoever owns them
/// answers through this interface.
class IncludeGuardQueries {
public:
  virtual ~IncludeGuardQueries();
  /// Whether Guard is defined as seen from the local module M.
  virtual bool isMacroDefinedInLocalModule(const IdentifierInfo *Guard,
                                           Module *M) = 0;
  /// Whether Guard has a latest definition or module macros.
  virtual bool hasDefinitionOrModuleMacros(const IdentifierInfo *Guard) = 0;
};

/// Result of the module-map loaders.
enum class ModuleMapLoadResult : unsigned {
  LoadedBefore = 0,
  LoadedNow = 1,
  NoSuchDirectory = 2,
  Invalid = 3
};

/// One search-path entry: a directory, a framework directory or a header
/// map, with the characteristic given to headers found there.
class DirectoryLookup {
public:
  enum LookupKind : unsigned {
    LT_NormalDir = 0,
    LT_Framework = 1,
    LT_HeaderMap = 2
  };

  DirectoryLookup(const DirectoryEntry *Dir, SrcMgr::CharacteristicKind C,
                  bool IsFramework)
      : entry(Dir), characteristic(C),
        kind(IsFramework ? LT_Framework : LT_NormalDir), indexesFrameworks(0),
        subdirMapsLoaded(0) {}
  DirectoryLookup(const HeaderMap *Map, SrcMgr::CharacteristicKind C,
                  bool IsIndexHeaderMap)
      : entry(Map), characteristic(C), kind(LT_HeaderMap),
        indexesFrameworks(IsIndexHeaderMap), subdirMapsLoaded(0) {}

  LookupKind getLookupType() const { return static_cast<LookupKind>(kind); }
  bool isNormalDir() const { return kind == LT_NormalDir; }
  bool isFramework() const { return kind == LT_Framework; }
  bool isHeaderMap() const { return kind == LT_HeaderMap; }
  bool isIndexHeaderMap() const { return isHeaderMap() && indexesFrameworks; }

  /// The directory of a normal or framework entry, else null.
  const DirectoryEntry *getDir() const {
    return isHeaderMap() ? nullptr : static_cast<const DirectoryEntry *>(entry);
  }
  const DirectoryEntry *getFrameworkDir() const {
    return isFramework() ? getDir() : nullptr;
  }
  /// The header map of a header-map entry, else null.
  const HeaderMap *getHeaderMap() const {
    return isHeaderMap() ? static_cast<const HeaderMap *>(entry) : nullptr;
  }
  /// The directory name, or the header map's file name.
  ovra::StringRef getName() const;

  SrcMgr::CharacteristicKind getDirCharacteristic() const {
    return static_cast<SrcMgr::CharacteristicKind>(characteristic);
  }
  bool isSystemHeaderDirectory() const { return characteristic != 0; }

  bool haveSearchedAllModuleMaps() const { return subdirMapsLoaded; }
  void setSearchedAllModuleMaps(bool V) { subdirMapsLoaded = V; }

  /// Looks Name up in this entry. A header map may rewrite Name: it then
  /// points into RewrittenName and NameRewritten is set.
  const FileEntry *LookupFile(ovra::StringRef &Name, HeaderSearch &HS,
                              SourceLocation IncludeLoc,
                              ovra::SmallVectorImpl<char> *SearchPathOut,
                              ovra::SmallVectorImpl<char> *RelativePathOut,
                              Module *Requester,
                              ModuleMap::KnownHeader *ModuleSuggestion,
                              bool &MarkedSystem, bool &NameRewritten,
                              ovra::SmallVectorImpl<char> &RewrittenName) const;

  /// Looks a name of the form Fw/rest up as Fw.framework/Headers/rest, then
  /// Fw.framework/PrivateHeaders/rest.
  const FileEntry *
  DoFrameworkLookup(ovra::StringRef Name, HeaderSearch &HS,
                    ovra::SmallVectorImpl<char> *SearchPathOut,
                    ovra::SmallVectorImpl<char> *RelativePathOut,
                    Module *Requester, ModuleMap::KnownHeader *ModuleSuggestion,
                    bool &MarkedSystem) const;

private:
  const void *entry;
  unsigned characteristic : 2;
  unsigned kind : 2;
  unsigned indexesFrameworks : 1;
  unsigned subdirMapsLoaded : 1;
};

/// The include state of one file.
class HeaderFileInfo {
public:
  uint16_t importOnce : 1;
  uint16_t pragmaOnceSeen : 1;
  uint16_t foundCharacteristic : 3;
  uint16_t externalOnly : 1;
  uint16_t inModule : 1;
  uint16_t inCurrentModule : 1;
  uint16_t externalMerged : 1;
  uint16_t viaIndexMap : 1;
  uint16_t filledIn : 1;
  uint16_t entryCount = 0;
  uint32_t guardMacroId = 0;
  const IdentifierInfo *guardMacro = nullptr;
  ovra::StringRef frameworkName;

  HeaderFileInfo()
      : importOnce(0), pragmaOnceSeen(0), foundCharacteristic(0),
        externalOnly(0), inModule(0), inCurrentModule(0), externalMerged(0),
        viaIndexMap(0), filledIn(0) {}
};

class HeaderSearch : public HeaderSearchHooks {
public:
  /// Where a name was found the last time it was looked up.
  struct LookupFileCacheInfo {
    /// Start index of the cached search plus one; 0 = never searched.
    uint32_t searchStart = 0;
    /// Index of the entry that found the name, or the number of entries.
    uint32_t foundAt = 0;
    /// The name a header map rewrote the include name to (in the cache's
    /// arena), or null.
    const char *rewrittenName = nullptr;
  };

  /// Where a framework was found.
  struct FrameworkCacheEntry {
    const DirectoryEntry *location = nullptr;
    /// Holds ".system_framework" although found through a user entry.
    bool markedSystem = false;
  };

  HeaderSearch(HeaderSearchSettings &Settings, SourceManager &SM,
               DiagnosticsEngine &Diags, const LangOptions &LangOpts,
               const TargetInfo *Target);
  HeaderSearch(const HeaderSearch &) = delete;
  HeaderSearch &operator=(const HeaderSearch &) = delete;
  ~HeaderSearch() override;

  //===--- Search path set-up ---------------------------------------------===//

  /// Replaces the search path. Forgets every cached name lookup.
  void setSearchPaths(std::vector<DirectoryLookup> Entries,
                      unsigned AngledStart, unsigned SystemStart,
                      bool NoIncluderDirectories);
  /// Adds one entry: an angled entry at the end, a quoted one before the
  /// first angled entry. Forgets every cached name lookup, whose indices
  /// would otherwise skip the new entry.
  void addSearchPath(const DirectoryLookup &Entry, bool IsAngled);
  /// Rules deciding, by the written name, whether a header found on the
  /// search path is a system header; later rules win.
  void setSystemPrefixRules(std::vector<std::pair<std::string, bool>> Rules) {
    systemPrefixRules = std::move(Rules);
  }
  void setIncludeAliases(ovra::StringMap<std::string> *Aliases) {
    includeAliases = Aliases;
  }
  ovra::StringMap<std::string> *getIncludeAliases() const {
    return includeAliases;
  }
  void setExternalIdentifierSource(ExternalIdentifierSource *S) {
    externalIdentifiers = S;
  }
  void setExternalHeaderInfoSource(ExternalHeaderInfoSource *S) {
    externalHeaderInfo = S;
  }
  void setIncludeGuardQueries(IncludeGuardQueries *Q) { guardQueries = Q; }

  ovra::ArrayRef<DirectoryLookup> searchPath() const { return pathEntries; }
  unsigned getFirstAngledEntry() const { return firstAngledEntry; }
  unsigned getFirstSystemEntry() const { return firstSystemEntry; }
  void setFirstSystemEntry(unsigned I) { firstSystemEntry = I; }

  HeaderSearchSettings &getSettings() const { return settings; }
  FileManager &getFileMgr() const { return *fileManager; }
  DiagnosticsEngine &getDiags() const { return *diagnostics; }
  ModuleMap &getModuleMap() { return moduleMap; }
  const ModuleMap &getModuleMap() const { return moduleMap; }

  //===--- Lookup ---------------------------------------------------------===//

  /// Includers: (includer file, its directory) pairs, innermost first.
  const FileEntry *LookupFile(
      ovra::StringRef Name, SourceLocation IncludeLoc, bool IsAngled,
      const DirectoryLookup *StartEntry, const DirectoryLookup *&FoundEntry,
      ovra::ArrayRef<std::pair<const FileEntry *, const DirectoryEntry *>>
          Includers,
      ovra::SmallVectorImpl<char> *SearchPathOut,
      ovra::SmallVectorImpl<char> *RelativePathOut, Module *Requester,
      ModuleMap::KnownHeader *ModuleSuggestion, bool *WasMapped = nullptr,
      bool BypassCache = false, bool AssumeSystemIncluder = false);

  /// A framework header includes Sub/rest: look in its Frameworks folder.
  const FileEntry *
  LookupSubframeworkHeader(ovra::StringRef Name, const FileEntry *ContextFile,
                           ovra::SmallVectorImpl<char> *SearchPathOut,
                           ovra::SmallVectorImpl<char> *RelativePathOut,
                           Module *Requester,
                           ModuleMap::KnownHeader *ModuleSuggestion);

  //===--- Include state --------------------------------------------------===//

  /// The record of File, created when missing. The reference is valid only
  /// until the next call that may create a record.
  HeaderFileInfo &getFileInfo(const FileEntry *File);
  /// The record of File, or null when none was filled in.
  const HeaderFileInfo *getExistingFileInfo(const FileEntry *File,
                                            bool WantExternal = true);
  void MarkFileModuleHeader(const FileEntry *File,
                            ModuleMap::ModuleHeaderRole Role,
                            bool InCurrentModule);
  /// Whether an include or import of File enters it (and if so counts the
  /// entry).
  bool ShouldEnterIncludeFile(Preprocessor &PP, const FileEntry *File,
                              bool IsImport, bool WithModules,
                              Module *LocalModule);
  /// The same decision with the language options given directly.
  bool ShouldEnterIncludeFile(const LangOptions &LangOpts,
                              const FileEntry *File, bool IsImport,
                              bool WithModules, Module *LocalModule);

  //===--- Modules --------------------------------------------------------===//

  Module *lookupModule(ovra::StringRef ModuleName, bool AllowSearch) override;
  Module *lookupModule(ovra::StringRef ModuleName, ovra::StringRef SearchName);
  ModuleMapLoadResult loadModuleMapFile(const DirectoryEntry *Dir,
                                        bool IsSystem, bool IsFramework);
  ModuleMapLoadResult loadModuleMapFileImpl(const FileEntry *File,
                                            bool IsSystem,
                                            const DirectoryEntry *Dir,
                                            FileID ID = FileID(),
                                            unsigned *Offset = nullptr);
  const FileEntry *lookupModuleMapFile(const DirectoryEntry *Dir,
                                       bool IsFramework);
  bool hasModuleMap(ovra::StringRef FileName, const DirectoryEntry *Root,
                    bool IsSystem);
  void loadSubdirectoryModuleMaps(DirectoryLookup &Entry);
  void loadTopLevelSystemModules();
  bool suggestOwningModule(const FileEntry *File, Module *Requester,
                           ModuleMap::KnownHeader *SuggestedModule);
  bool findUsableModuleForHeader(const FileEntry *File,
                                 const DirectoryEntry *Root, Module *Requester,
                                 ModuleMap::KnownHeader *SuggestedModule,
                                 bool IsSystemHeaderDir);
  bool findUsableModuleForFrameworkHeader(
      const FileEntry *File, ovra::StringRef FrameworkName, Module *Requester,
      ModuleMap::KnownHeader *SuggestedModule, bool IsSystemFramework);

  //===--- What the preprocessor sees ------------------------------------===//

  void setGuardMacro(const FileEntry *File,
                     const IdentifierInfo *Macro) override;
  unsigned getEntryCount(const FileEntry *File) override;
  bool isHeaderInUnavailableModule(const FileEntry *Header) override;
  const FileEntry *lookupIncludeFile(
      ovra::StringRef Name, SourceLocation IncludeLoc, bool IsAngled,
      const DirectoryLookup *StartEntry, const DirectoryLookup *&FoundEntry,
      ovra::ArrayRef<std::pair<const FileEntry *, const DirectoryEntry *>>
          Includers,
      ovra::SmallVectorImpl<char> *SearchPath,
      ovra::SmallVectorImpl<char> *RelativePath, Module *Requester,
      Module **SuggestedModule, bool *WasMapped, bool BypassCache,
      bool AssumeSystemIncluder) override;
  const FileEntry *
  lookupSubframeworkHeader(ovra::StringRef Name, const FileEntry *ContextFile,
                           ovra::SmallVectorImpl<char> *SearchPath,
                           ovra::SmallVectorImpl<char> *RelativePath,
                           Module *Requester,
                           Module **SuggestedModule) override;
  const DirectoryLookup *nextSearchPathEntry(const DirectoryLookup *E) override;
  void addRecoveryDirectory(const DirectoryEntry *Dir, bool IsAngled) override;
  const DirectoryLookup *relocateEntry(const DirectoryLookup *E) override;
  ovra::StringRef getIncludeAlias(ovra::StringRef Name) override;
  void markFileIncludedOnce(const FileEntry *File) override;
  unsigned getFoundCharacteristic(const FileEntry *File) override;
  bool shouldEnterIncludeFile(Preprocessor &PP, const FileEntry *File,
                              bool IsImport, bool WithModules,
                              Module *LocalModule) override;
  Module *findOwningModule(const FileEntry *File) override;
  void diagnoseHeaderInclusion(Module *RequestingModule,
                               bool RequestingModuleIsInterface,
                               SourceLocation FilenameLoc,
                               ovra::StringRef Filename,
                               const FileEntry *File) override;
  void resolveModuleReferences(Module *M) override;

  /// The cache record of a framework name (created when missing).
  FrameworkCacheEntry &lookupFrameworkCache(ovra::StringRef FWName) {
    return frameworkCache[FWName];
  }

private:
  friend class DirectoryLookup;

  /// Merges the external source's record of File into HFI once.
  void mergeExternal(HeaderFileInfo &HFI, const FileEntry *File);
  /// The entry index of E in pathEntries.
  unsigned indexOf(const DirectoryLookup *E) const;

  HeaderSearchSettings &settings;
  DiagnosticsEngine *diagnostics;
  FileManager *fileManager;
  std::vector<DirectoryLookup> pathEntries;
  unsigned firstAngledEntry = 0;
  unsigned firstSystemEntry = 0;
  bool skipIncluderDirectories = false;
  std::vector<std::pair<std::string, bool>> systemPrefixRules;
  std::vector<HeaderFileInfo> includeStates;
  ovra::StringMap<LookupFileCacheInfo, ovra::BumpPtrAllocator> nameCache;
  ovra::StringMap<FrameworkCacheEntry, ovra::BumpPtrAllocator> frameworkCache;
  ovra::StringMap<std::string> *includeAliases = nullptr;
  ModuleMap moduleMap;
  ovra::DenseMap<const DirectoryEntry *, bool> examinedDirectories;
  ovra::DenseMap<const FileEntry *, bool> parsedMapFiles;
  ovra::StringSet<ovra::BumpPtrAllocator> frameworkNamePool;
  ExternalIdentifierSource *externalIdentifiers = nullptr;
  ExternalHeaderInfoSource *externalHeaderInfo = nullptr;
  IncludeGuardQueries *guardQueries = nullptr;
  /// Where the search path was before the last recovery addition, and the
  /// index it inserted at, so that older entry pointers can be relocated.
  uintptr_t entriesBeforeInsert = 0;
  size_t countBeforeInsert = 0;
  size_t insertedAt = 0;
};

} // namespace tresk

#endif // TRESK_HEADERSEARCH_HEADERSEARCH_H
