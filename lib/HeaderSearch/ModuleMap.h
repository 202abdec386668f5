//===- ModuleMap.h - Modules and the headers they own ----------*- C++ -*-===//
//
// The module map is the table of all modules and of the header files they
// own. Map files (see ModuleMapParser.h) and framework inference fill it;
// header search asks it which module owns a header; the preprocessor checks
// includes against it. Header declarations that carry a size or a
// modification time are resolved only when a file with that size or time
// is looked at.
//
// The map owns every module it creates (they live as long as the map) and
// its observers. It is embedded in a HeaderSearch and refers back to it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_HEADERSEARCH_MODULEMAP_H
#define TRESK_HEADERSEARCH_MODULEMAP_H

#include "Basic/LangOptions.h"
#include "Basic/SourceLocation.h"
#include "Foundation/DenseMap.h"
#include "Foundation/SmallPtrSet.h"
#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"
#include "Preprocessor/Module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tresk {

class DiagnosticsEngine;
class DirectoryEntry;
class FileEntry;
class HeaderSearch;
class ModuleMapObserver;
class SourceManager;
class TargetInfo;

class ModuleMap {
public:
  /// Bit 0 private, bit 1 textual.
  enum ModuleHeaderRole : unsigned {
    NormalHeader = 0,
    PrivateHeader = 1,
    TextualHeader = 2,
    PrivateTextualHeader = 3
  };

  static ModuleHeaderRole headerKindToRole(Module::HeaderKind Kind);
  static Module::HeaderKind headerRoleToKind(ModuleHeaderRole Role);

  /// A module with the role a header plays in it; a null module means no
  /// module. Packed in one word: the role times 2 in the low bits.
  class KnownHeader {
    uintptr_t Storage = 0;

  public:
    KnownHeader() = default;
    KnownHeader(Module *M, ModuleHeaderRole Role)
        : Storage(reinterpret_cast<uintptr_t>(M) |
                  (static_cast<uintptr_t>(Role) << 1)) {}

    Module *getModule() const {
      return reinterpret_cast<Module *>(Storage & ~uintptr_t(7));
    }
    ModuleHeaderRole getRole() const {
      return static_cast<ModuleHeaderRole>((Storage >> 1) & 3);
    }
    bool isAvailable() const { return getModule() && getModule()->available; }
    bool isAccessibleFrom(Module *M) const {
      return !(getRole() & PrivateHeader) ||
             (M && M->getTopLevelModule() == getModule()->getTopLevelModule());
    }
    explicit operator bool() const { return getModule() != nullptr; }
    bool operator==(const KnownHeader &O) const { return Storage == O.Storage; }
    bool operator!=(const KnownHeader &O) const { return Storage != O.Storage; }
  };

  /// The attribute flags of a module declaration.
  struct Attributes {
    unsigned isSystem : 1;
    unsigned isExternC : 1;
    unsigned isExhaustive : 1;
    unsigned noUndeclaredIncludes : 1;
    Attributes()
        : isSystem(0), isExternC(0), isExhaustive(0), noUndeclaredIncludes(0) {}
  };

  /// A directory whose frameworks may get inferred modules.
  struct InferredDirectory {
    bool inferModules = false;
    Attributes attributes;
    const FileEntry *moduleMapFile = nullptr;
    ovra::SmallVector<std::string, 2> excludedNames;
  };

  using HeaderOwnerList = ovra::SmallVector<KnownHeader, 1>;

  ModuleMap(SourceManager &SM, DiagnosticsEngine &Diags,
            const LangOptions &LangOpts, const TargetInfo *Target,
            HeaderSearch &HS);
  ModuleMap(const ModuleMap &) = delete;
  ModuleMap &operator=(const ModuleMap &) = delete;
  ~ModuleMap();

  void addObserver(std::unique_ptr<ModuleMapObserver> Observer);
  void setTarget(const TargetInfo &T) { target = &T; }
  const TargetInfo *getTarget() const { return target; }
  void setBuiltinIncludeDir(const DirectoryEntry *Dir) {
    builtinIncludeDir = Dir;
  }
  const DirectoryEntry *getBuiltinIncludeDir() const {
    return builtinIncludeDir;
  }
  const LangOptions &getLangOpts() const { return langOptions; }
  SourceManager &getSourceManager() const { return sourceManager; }
  DiagnosticsEngine &getDiagnostics() const { return diagnostics; }
  HeaderSearch &getHeaderSearch() const { return headerSearch; }
  Module *getCurrentModule() const { return currentModule; }
  unsigned getModuleCount() const { return moduleCount; }

  //===--- Modules --------------------------------------------------------===//

  Module *findModule(ovra::StringRef Name) const;
  std::pair<Module *, bool> findOrCreateModule(ovra::StringRef Name,
                                               Module *Parent, bool IsFramework,
                                               bool IsExplicit);
  Module *resolveModuleId(const ModuleNamePath &Id, Module *Context,
                          bool Complain) const;
  bool resolveUses(Module *M, bool Complain);
  bool resolveExports(Module *M, bool Complain);
  bool resolveConflicts(Module *M, bool Complain);

  /// Top-level modules by name.
  const ovra::StringMap<Module *> &modules() const { return topLevelModules; }

  //===--- Headers --------------------------------------------------------===//

  void addUnresolvedHeader(Module *M, Module::UnresolvedHeaderDirective Header);
  void resolveHeader(Module *M, Module::UnresolvedHeaderDirective &Header);
  const FileEntry *findHeader(Module *M,
                              const Module::UnresolvedHeaderDirective &Header,
                              ovra::SmallVectorImpl<char> &RelativePathName);
  bool resolveAsBuiltinHeader(Module *M,
                              const Module::UnresolvedHeaderDirective &Header);
  static bool isBuiltinHeader(ovra::StringRef FileName);
  void addHeader(Module *M, Module::Header Header, ModuleHeaderRole Role,
                 bool Imported = false);
  void excludeHeader(Module *M, Module::Header Header);
  void setUmbrellaHeader(Module *M, const FileEntry *UmbrellaHeader,
                         ovra::StringRef NameAsWritten);
  void setUmbrellaDir(Module *M, const DirectoryEntry *UmbrellaDir,
                      ovra::StringRef NameAsWritten);

  /// Resolves the deferred declarations naming File's size or time.
  void resolveHeaderDirectives(const FileEntry *File) const;

  /// The owner list of File, or null (after resolving and, for builtin
  /// headers, loading the system modules).
  const HeaderOwnerList *findKnownHeader(const FileEntry *File);
  KnownHeader
  findHeaderInUmbrellaDirs(const FileEntry *File,
                           ovra::SmallVectorImpl<const DirectoryEntry *> &Dirs);
  KnownHeader findModuleForHeader(const FileEntry *File,
                                  bool AllowTextual = false);
  KnownHeader findOrCreateModuleForHeaderInUmbrellaDir(const FileEntry *File);
  bool isHeaderInUnavailableModule(const FileEntry *Header);
  bool isHeaderUnavailableInModule(const FileEntry *Header,
                                   const Module *RequestingModule);
  void diagnoseHeaderInclusion(Module *RequestingModule,
                               bool RequestingModuleIsModuleInterface,
                               SourceLocation FilenameLoc,
                               ovra::StringRef Filename, const FileEntry *File);

  /// The map file that declares M, or null.
  const FileEntry *getContainingModuleMapFile(const Module *M) const;
  /// The map file that allowed the inferred module M, or null.
  const FileEntry *getInferenceAllowedBy(const Module *M) const;
  void addAdditionalModuleMapFile(const Module *M, const FileEntry *MapFile);
  /// Further map files of M, or null.
  const ovra::SmallPtrSet<const FileEntry *, 1> *
  getAdditionalModuleMapFiles(const Module *M) const;
  /// Note 931: rename BadName to Canonical, at M's definition.
  void diagnosePrivateModuleRename(ovra::StringRef BadName,
                                   ovra::StringRef Canonical, const Module *M);

  /// The module whose umbrella covers Dir, or null.
  Module *getUmbrellaDirOwner(const DirectoryEntry *Dir) const;
  /// The inference record of Dir, or null.
  const InferredDirectory *
  getInferredDirectory(const DirectoryEntry *Dir) const;

  //===--- Map files and framework inference -----------------------------===//

  /// Parses a map file once; true when it had errors. Offset, when given,
  /// says where to start and receives where parsing stopped.
  bool parseModuleMapFile(const FileEntry *File, bool IsSystem,
                          const DirectoryEntry *HomeDir, FileID ID = FileID(),
                          unsigned *Offset = nullptr,
                          SourceLocation ExternModuleLoc = SourceLocation());

  Module *inferFrameworkModule(const DirectoryEntry *FrameworkDir,
                               bool IsSystem, Module *Parent);
  Module *inferFrameworkModule(const DirectoryEntry *FrameworkDir,
                               Attributes Attrs, Module *Parent);

private:
  friend class ModuleMapParser;

  /// Builds a module and takes ownership of it.
  Module *createModule(ovra::StringRef Name, Module *Parent, bool IsFramework,
                       bool IsExplicit);
  Module *inferFrameworkModuleImpl(const DirectoryEntry *FrameworkDir,
                                   Attributes Attrs, Module *Parent,
                                   unsigned Depth);
  /// The inference record of Dir, created when missing.
  InferredDirectory &inferredDirectoryFor(const DirectoryEntry *Dir) {
    return inferredDirectories[Dir];
  }
  /// Resolves every deferred header declaration of M.
  void resolvePendingOf(Module *M) const;

  SourceManager &sourceManager;
  DiagnosticsEngine &diagnostics;
  const LangOptions &langOptions;
  const TargetInfo *target;
  HeaderSearch &headerSearch;
  std::vector<std::unique_ptr<ModuleMapObserver>> observers;
  const DirectoryEntry *builtinIncludeDir = nullptr;
  LangOptions mapLangOptions;
  Module *currentModule = nullptr;
  ovra::StringMap<Module *> topLevelModules;
  unsigned moduleCount = 0;
  // Mutable: resolving deferred headers is allowed on a const map.
  mutable ovra::DenseMap<const FileEntry *, HeaderOwnerList> headerOwners;
  mutable ovra::DenseMap<int64_t, ovra::SmallVector<Module *, 1>> pendingBySize;
  mutable ovra::DenseMap<int64_t, ovra::SmallVector<Module *, 1>>
      pendingByModTime;
  mutable ovra::DenseMap<const DirectoryEntry *, Module *> umbrellaDirOwners;
  ovra::DenseMap<const DirectoryEntry *, InferredDirectory> inferredDirectories;
  ovra::DenseMap<const Module *, const FileEntry *> inferenceAllowedBy;
  ovra::DenseMap<const Module *, ovra::SmallPtrSet<const FileEntry *, 1>>
      additionalMapFiles;
  ovra::DenseMap<const FileEntry *, bool> parsedMaps;
  std::vector<std::unique_ptr<Module>> ownedModules;
  /// Map files being parsed right now (extern declarations nest parses).
  unsigned activeParses = 0;
  /// Module bodies open right now, over all map files being parsed: the
  /// nesting bound counts them all, since extern maps nest inside bodies.
  unsigned openModuleBodies = 0;
};

} // namespace tresk

#endif // TRESK_HEADERSEARCH_MODULEMAP_H
