//===- Module.h - Module tree and module visibility ------------*- C++ -*-===//
//
// A Module is a named unit of headers declared by a module map or inferred
// for a framework; modules form a tree through `parent` and `submodules`.
// The module map creates every module and owns it for its own lifetime;
// nothing here frees one, and a module does not own its submodules.
// Availability only ever goes from available to unavailable.
//
// VisibleModuleSet records which modules are visible and from where, by
// each module's `visibilityIndex`; it only grows.
//
// Not copyable: modules are identified by address.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_MODULE_H
#define TRESK_PREPROCESSOR_MODULE_H

#include "Basic/SourceLocation.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/Optional.h"
#include "Foundation/STLExtras.h"
#include "Foundation/SmallPtrSet.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tresk {

class DirectoryEntry;
class FileEntry;
class LangOptions;
class TargetInfo;

/// A module named as written, from the top-level module down.
using ModuleNamePath =
    ovra::SmallVector<std::pair<std::string, SourceLocation>, 2>;

/// A set that remembers insertion order; small sets stay inline.
template <typename T, unsigned N> class InsertionOrderedSet {
  ovra::SmallVector<T, N> Items;
  ovra::SmallPtrSet<T, N> Seen;

public:
  using const_iterator = typename ovra::SmallVector<T, N>::const_iterator;

  /// True when V was not there before.
  bool insert(T V) {
    if (!Seen.insert(V).second)
      return false;
    Items.push_back(V);
    return true;
  }
  bool count(T V) const { return Seen.count(V) != 0; }
  size_t size() const { return Items.size(); }
  bool empty() const { return Items.empty(); }
  const_iterator begin() const { return Items.begin(); }
  const_iterator end() const { return Items.end(); }
  T operator[](size_t I) const { return Items[I]; }
};

class Module {
public:
  /// Indexes of `headersByKind`.
  enum HeaderKind : unsigned {
    HK_Normal = 0,
    HK_Textual = 1,
    HK_Private = 2,
    HK_PrivateTextual = 3,
    HK_Excluded = 4
  };
  enum : unsigned { NumHeaderKinds = 5 };

  struct Header {
    std::string nameAsWritten;
    const FileEntry *file = nullptr;
  };

  /// A header declaration not (yet) resolved to a file.
  struct UnresolvedHeaderDirective {
    uint32_t kind = HK_Normal;
    SourceLocation fileNameLocation;
    std::string fileName;
    bool umbrellaHeader = false;
    bool builtinHeaderAttached = false;
    ovra::Optional<int64_t> size;
    ovra::Optional<int64_t> modificationTime;
  };

  /// A feature name and whether it must be present (false for `!name`).
  struct Requirement {
    std::string feature;
    bool wanted = true;
  };

  struct LinkLibrary {
    std::string library;
    bool isFrameworkLink = false;
  };

  /// A resolved export. A null module with `wildcard` exports everything
  /// imported; a module with `wildcard` exports every imported module in
  /// that module's subtree.
  struct ExportEntry {
    Module *module = nullptr;
    bool wildcard = false;

    ExportEntry() = default;
    ExportEntry(Module *M, bool Wildcard) : module(M), wildcard(Wildcard) {}
  };

  struct UnresolvedExportDecl {
    SourceLocation exportLocation;
    ModuleNamePath path;
    bool wildcard = false;
  };

  struct Conflict {
    Module *other = nullptr;
    std::string message;
  };

  struct UnresolvedConflict {
    ModuleNamePath path;
    std::string message;
  };

  struct UmbrellaDirectoryRef {
    std::string nameAsWritten;
    const DirectoryEntry *directory = nullptr;
  };

  /// The umbrella: a directory, a header, or nothing.
  class Umbrella {
    const void *Ptr = nullptr;
    bool IsHeader = false;

  public:
    Umbrella() = default;
    Umbrella(const DirectoryEntry *Dir) : Ptr(Dir) {}
    Umbrella(const FileEntry *Header) : Ptr(Header), IsHeader(true) {}

    bool empty() const { return Ptr == nullptr; }
    const DirectoryEntry *getDirectory() const {
      return IsHeader ? nullptr : static_cast<const DirectoryEntry *>(Ptr);
    }
    const FileEntry *getHeader() const {
      return IsHeader ? static_cast<const FileEntry *>(Ptr) : nullptr;
    }
  };

  std::string name;
  SourceLocation definitionLocation;
  Module *parent;
  const DirectoryEntry *baseDirectory = nullptr;
  Umbrella umbrella;
  std::string umbrellaNameAsWritten;
  std::string exportAsName;
  std::vector<Module *> submodules;
  ovra::StringMap<unsigned> submoduleIndexByName;
  InsertionOrderedSet<const FileEntry *, 2> topLevelHeaderFiles;
  unsigned visibilityIndex;
  ovra::SmallVector<Header, 2> headersByKind[NumHeaderKinds];
  ovra::SmallVector<UnresolvedHeaderDirective, 1> pendingHeaders;
  ovra::SmallVector<UnresolvedHeaderDirective, 1> missingHeaderDirectives;
  ovra::SmallVector<Requirement, 2> requirements;

  unsigned unmetRequirement : 1;
  unsigned available : 1;
  unsigned framework : 1;
  unsigned explicitSubmodule : 1;
  unsigned systemModule : 1;
  unsigned externC : 1;
  unsigned inferred : 1;
  unsigned infersSubmodules : 1;
  unsigned inferredSubmodulesExplicit : 1;
  unsigned inferredSubmodulesExportAll : 1;
  unsigned exhaustiveConfigMacros : 1;
  unsigned noUndeclaredIncludes : 1;

  SourceLocation wildcardSubmoduleLocation;
  InsertionOrderedSet<Module *, 2> importedModules;
  ovra::SmallVector<ExportEntry, 2> exportList;
  ovra::SmallVector<UnresolvedExportDecl, 2> pendingExports;
  ovra::SmallVector<Module *, 2> usedModules;
  ovra::SmallVector<ModuleNamePath, 2> pendingUses;
  ovra::SmallVector<LinkLibrary, 2> linkLibraries;
  std::vector<std::string> configMacroNames;
  std::vector<UnresolvedConflict> pendingConflicts;
  std::vector<Conflict> conflicts;

  /// Builds the record and, with a parent, registers it as the parent's
  /// newest submodule (an earlier submodule of the same name loses its
  /// entry in the name index). Flags that a submodule inherits come from
  /// the parent.
  Module(ovra::StringRef Name, SourceLocation DefinitionLoc, Module *Parent,
         bool IsFramework, bool IsExplicit, unsigned VisibilityIndex);
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  /// True when usable. Otherwise the first unmet requirement (walking from
  /// this module up through its ancestors) or the first missing header is
  /// copied out; when neither is found both are left unchanged.
  bool isAvailable(const LangOptions &LangOpts, const TargetInfo &Target,
                   Requirement &Req,
                   UnresolvedHeaderDirective &MissingHeader) const;

  /// Records a requirement and marks the module (and its subtree)
  /// unavailable when it is not met.
  void addRequirement(ovra::StringRef Feature, bool RequiredState,
                      const LangOptions &LangOpts, const TargetInfo &Target);

  /// Makes this module and its submodules unavailable; with
  /// UnmetRequirement, also marks them as failing a requirement.
  void markUnavailable(bool UnmetRequirement);

  Module *findSubmodule(ovra::StringRef Name) const;

  /// Whether Other is this module or one of its ancestors.
  bool isSubModuleOf(const Module *Other) const;

  Module *getTopLevelModule() {
    Module *M = this;
    while (M->parent)
      M = M->parent;
    return M;
  }
  const Module *getTopLevelModule() const {
    return const_cast<Module *>(this)->getTopLevelModule();
  }

  /// The dotted name from the top-level module down. With
  /// AllowStringLiterals a component that is not an identifier is written
  /// as an escaped string literal.
  std::string getFullModuleName(bool AllowStringLiterals = false) const;

  /// Whether the path from the top-level module down is exactly NameParts.
  bool fullModuleNameIs(ovra::ArrayRef<ovra::StringRef> NameParts) const;

  UmbrellaDirectoryRef getUmbrellaDir() const;

  /// Whether code in this module may use Requested: the same top-level
  /// module, a module the top-level module uses, or the builtin
  /// max_align_t module.
  bool directlyUses(const Module *Requested) const;

  /// Appends (never clears) the modules this module exports: its
  /// non-explicit submodules, its explicit exports, and the imported
  /// modules its wildcard exports select.
  void getExportedModules(ovra::SmallVectorImpl<Module *> &Exported) const;
};

/// The modules made visible so far, with where each became visible.
class VisibleModuleSet {
public:
  using VisibleCallback = ovra::function_ref<void(Module *M)>;
  using ConflictCallback =
      ovra::function_ref<void(ovra::ArrayRef<Module *> Path, Module *Conflict,
                              ovra::StringRef Message)>;

  /// Indexed by visibilityIndex; an invalid location (or an index past the
  /// end) means not visible.
  std::vector<SourceLocation> importLocations;
  /// Counts the setVisible calls that were not no-ops.
  unsigned generation = 0;

  bool isVisible(const Module *M) const {
    return M->visibilityIndex < importLocations.size() &&
           importLocations[M->visibilityIndex].isValid();
  }
  SourceLocation getImportLoc(const Module *M) const {
    return M->visibilityIndex < importLocations.size()
               ? importLocations[M->visibilityIndex]
               : SourceLocation();
  }

  /// Makes M and, transitively, what it exports visible at Loc, calling
  /// Vis (with M) for each module that becomes visible and Cb for each
  /// conflict with a module that is then visible. The walk is depth first
  /// over an explicit stack, so long export chains cannot exhaust the call
  /// stack.
  void setVisible(Module *M, SourceLocation Loc, VisibleCallback Vis,
                  ConflictCallback Cb);
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_MODULE_H
