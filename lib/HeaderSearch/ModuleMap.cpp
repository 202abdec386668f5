//===- ModuleMap.cpp - Modules and the headers they own -------------------===//

#include "HeaderSearch/ModuleMap.h"

#include "Basic/Diagnostic.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "HeaderSearch/HeaderSearch.h"
#include "HeaderSearch/SanitizeFilename.h"
#include "Preprocessor/ClientHooks.h"
#include "System/Path.h"

#include <algorithm>

using namespace tresk;
namespace path = ovra::sys::path;

namespace {
// Keeps the modules and decides which of them owns a header, inferring modules for frameworks and
// for headers below umbrella directories. A header directive that gives a size or modification
// time is normally parked and resolved once a file with that size or time is asked about; the rest
// are resolved at once. An owner lookup resolves parked directives, reads headerOwners, then
// climbs the directories through umbrellaDirOwners. Both tables also cache what inference found,
// so code that reads headerOwners for an answer must call resolveHeaderDirectives first. An entry
// with an empty owner list marks an excluded header.
enum : unsigned {
  diag_err_no_module_named = 771,
  diag_err_no_module_named_visible = 772,
  diag_err_umbrella_already_covers = 778,
  diag_err_module_does_not_depend = 866,
  diag_warn_private_header = 1036,
  diag_warn_non_modular_in_framework = 1000,
  diag_warn_non_modular_in_module = 1001,
  diag_note_rename_private_module = 931,
};

/// Subframeworks nest through the file system; this bounds the recursion of
/// inference over them.
constexpr unsigned MaxFrameworkDepth = 64;
} // namespace

// An excluded header has no role of its own and would come out as PrivateTextualHeader, so callers
// must sort out HK_Excluded first, as resolveHeader and resolveAsBuiltinHeader do.
ModuleMap::ModuleHeaderRole ModuleMap::headerKindToRole(Module::HeaderKind K) {
  switch (K) {
  case Module::HK_Normal:
    return NormalHeader;
  case Module::HK_Textual:
    return TextualHeader;
  case Module::HK_Private:
    return PrivateHeader;
  case Module::HK_PrivateTextual:
  case Module::HK_Excluded:
    break;
  }
  return PrivateTextualHeader;
}

// Inverse of headerKindToRole for the four roles; addHeader uses the result as the index into
// headersByKind. It does not return HK_Excluded, whose list excludeHeader fills directly.
Module::HeaderKind ModuleMap::headerRoleToKind(ModuleHeaderRole Role) {
  switch (Role) {
  case NormalHeader:
    return Module::HK_Normal;
  case PrivateHeader:
    return Module::HK_Private;
  case TextualHeader:
    return Module::HK_Textual;
  case PrivateTextualHeader:
    break;
  }
  return Module::HK_PrivateTextual;
}

/// The kind a header gets when it may only be included textually.
static uint32_t makeTextual(uint32_t Kind) {
  // Privacy is kept: HK_Normal becomes HK_Textual and HK_Private becomes HK_PrivateTextual.
  // Textual kinds and HK_Excluded pass through unchanged, so applying it twice does no harm.
  switch (Kind) {
  case Module::HK_Normal:
  case Module::HK_Textual:
    return Module::HK_Textual;
  case Module::HK_Private:
  case Module::HK_PrivateTextual:
    return Module::HK_PrivateTextual;
  default:
    return Kind;
  }
}

// Accepts null and then answers false. findHeader relies on a true result to know that its list of
// frameworks is not empty.
static bool hasFrameworkAncestorOrSelf(const Module *M) {
  for (; M; M = M->parent)
    if (M->framework)
      return true;
  return false;
}

ModuleMap::ModuleMap(SourceManager &SM, DiagnosticsEngine &Diags,
                     const LangOptions &LangOpts, const TargetInfo *Target,
                     HeaderSearch &HS)
    : sourceManager(SM), diagnostics(Diags), langOptions(LangOpts),
      target(Target), headerSearch(HS) {}

ModuleMap::~ModuleMap() = default;

// The map takes ownership. Observers are notified in the order in which they were added.
void ModuleMap::addObserver(std::unique_ptr<ModuleMapObserver> Observer) {
  observers.push_back(std::move(Observer));
}

//===----------------------------------------------------------------------===//
// Modules
//===----------------------------------------------------------------------===//

Module *ModuleMap::findModule(ovra::StringRef Name) const {
  // This table holds top-level modules only; a submodule has to be reached through its parent's
  // findSubmodule.
  auto It = topLevelModules.find(Name);
  return It == topLevelModules.end() ? nullptr : It->second;
}

// Creates and owns the module but does not enter it in topLevelModules or set currentModule. A
// caller making a top-level module must do both, as findOrCreateModule and
// inferFrameworkModuleImpl do. The modules are allocated one by one, so raw pointers to them
// survive growth of ownedModules.
Module *ModuleMap::createModule(ovra::StringRef Name, Module *Parent,
                                bool IsFramework, bool IsExplicit) {
  ownedModules.push_back(std::make_unique<Module>(
      Name, SourceLocation(), Parent, IsFramework, IsExplicit, moduleCount++));
  return ownedModules.back().get();
}

std::pair<Module *, bool> ModuleMap::findOrCreateModule(ovra::StringRef Name,
                                                        Module *Parent,
                                                        bool IsFramework,
                                                        bool IsExplicit) {
  // An existing module is returned as it is, and IsFramework and IsExplicit are then ignored. The
  // bool in the result tells the caller whether the module is new.
  if (Module *Existing =
          Parent ? Parent->findSubmodule(Name) : findModule(Name))
    return {Existing, false};
  Module *M = createModule(Name, Parent, IsFramework, IsExplicit);
  if (!Parent) {
    // Only a top-level module can become the current one. Ownership and diagnostic checks compare
    // top-level modules against this pointer.
    if (Name == ovra::StringRef(langOptions.CurrentModuleName))
      currentModule = M;
    topLevelModules[Name] = M;
  }
  return {M, true};
}

// Only the first component is searched for outwards: in Context, then in its ancestors, then among
// the top-level modules. For the path A.B seen from X.Y, A is sought in X.Y, then in X, then at
// top level; B must then be a direct submodule of the A that was found, with no second try further
// out. A null Context starts at top level.
Module *ModuleMap::resolveModuleId(const ModuleNamePath &Id, Module *Context,
                                   bool Complain) const {
  if (Id.empty())
    return nullptr;
  Module *Found = nullptr;
  for (Module *C = Context; C && !Found; C = C->parent)
    Found = C->findSubmodule(Id[0].first);
  if (!Found)
    Found = findModule(Id[0].first);
  if (!Found) {
    if (Complain)
      diagnostics.Report(Id[0].second, diag_err_no_module_named_visible)
          << Id[0].first
          << (Context ? Context->getFullModuleName() : std::string());
    return nullptr;
  }
  for (unsigned I = 1, N = Id.size(); I != N; ++I) {
    Module *Sub = Found->findSubmodule(Id[I].first);
    if (!Sub) {
      if (Complain)
        diagnostics.Report(Id[I].second, diag_err_no_module_named)
            << Id[I].first << Found->getFullModuleName()
            << SourceRange(Id[0].second, Id[I - 1].second);
      return nullptr;
    }
    Found = Sub;
  }
  return Found;
}

// Moves each use that now resolves to usedModules and keeps the others pending, so it can be
// called again after more modules are known. Returns true while something is still pending.
bool ModuleMap::resolveUses(Module *M, bool Complain) {
  // The list is taken out first because the loop pushes unresolved entries back onto the same
  // member.
  auto Pending = std::move(M->pendingUses);
  M->pendingUses.clear();
  for (auto &Use : Pending) {
    if (Module *Used = resolveModuleId(Use, M, Complain))
      M->usedModules.push_back(Used);
    else
      M->pendingUses.push_back(std::move(Use));
  }
  return !M->pendingUses.empty();
}

bool ModuleMap::resolveExports(Module *M, bool Complain) {
  auto Pending = std::move(M->pendingExports);
  M->pendingExports.clear();
  for (auto &Decl : Pending) {
    // An empty path is a bare wildcard. There is no name to look up, so it is stored as a null
    // module with the wildcard flag set and never stays pending.
    if (Decl.path.empty()) {
      M->exportList.push_back(Module::ExportEntry(nullptr, true));
      continue;
    }
    if (Module *Exported = resolveModuleId(Decl.path, M, Complain))
      M->exportList.push_back(Module::ExportEntry(Exported, Decl.wildcard));
    else
      M->pendingExports.push_back(std::move(Decl));
  }
  return !M->pendingExports.empty();
}

// Works like resolveUses, but the resolved entry also carries the message of the declaration.
bool ModuleMap::resolveConflicts(Module *M, bool Complain) {
  auto Pending = std::move(M->pendingConflicts);
  M->pendingConflicts.clear();
  for (auto &Decl : Pending) {
    if (Module *Other = resolveModuleId(Decl.path, M, Complain)) {
      Module::Conflict C;
      C.other = Other;
      C.message = Decl.message;
      M->conflicts.push_back(std::move(C));
    } else {
      M->pendingConflicts.push_back(std::move(Decl));
    }
  }
  return !M->pendingConflicts.empty();
}

//===----------------------------------------------------------------------===//
// Headers
//===----------------------------------------------------------------------===//

void ModuleMap::addUnresolvedHeader(Module *M,
                                    Module::UnresolvedHeaderDirective Header) {
  // On success the builtin file is already registered under the header's original kind. The
  // directive itself goes on below and stands for the system's own file of that name.
  if (resolveAsBuiltinHeader(M, Header)) {
    // The system header is then only included textually, after the builtin.
    Header.kind = makeTextual(Header.kind);
    // Lets resolveHeader accept that the system's own file is absent, since the builtin one
    // already serves the name.
    Header.builtinHeaderAttached = true;
  }
  // Parking needs a size or time to be found by later. An umbrella header cannot wait even with
  // one: it also decides the owner of other files in its directory, and looking those up would not
  // match its size.
  if ((!Header.size && !Header.modificationTime) || Header.umbrellaHeader ||
      Header.kind == Module::HK_Excluded) {
    resolveHeader(M, Header);
    return;
  }
  // The modification time is preferred as the key when both are given, so a directive is listed in
  // one table only. The tables name just the module; the directive itself is kept on M.
  if (Header.modificationTime)
    pendingByModTime[*Header.modificationTime].push_back(M);
  else
    pendingBySize[*Header.size].push_back(M);
  M->pendingHeaders.push_back(std::move(Header));
}

// Resolves everything M has pending, not just the directive that matched. M may still be listed
// under other sizes or times; when one of those comes up, the pending list is simply empty.
void ModuleMap::resolvePendingOf(Module *M) const {
  ModuleMap *Self = const_cast<ModuleMap *>(this);
  auto Pending = std::move(M->pendingHeaders);
  M->pendingHeaders.clear();
  for (auto &Header : Pending)
    Self->resolveHeader(M, Header);
}

// Resolves the directives that could mean File, judged by size or time alone. For a file of 120
// bytes, all modules parked under 120 are resolved, even those whose directive names another file.
// Being const, it leaves the changes to resolvePendingOf.
void ModuleMap::resolveHeaderDirectives(const FileEntry *File) const {
  auto BySize = pendingBySize.find(File->getSize());
  if (BySize != pendingBySize.end()) {
    // The group is moved out and erased before any resolving starts, so no table entry is in use
    // while other map state changes, and a group is tried once.
    auto Modules = std::move(BySize->second);
    pendingBySize.erase(File->getSize());
    for (Module *M : Modules)
      resolvePendingOf(M);
  }
  auto ByTime = pendingByModTime.find(File->getModificationTime());
  if (ByTime != pendingByModTime.end()) {
    auto Modules = std::move(ByTime->second);
    pendingByModTime.erase(File->getModificationTime());
    for (Module *M : Modules)
      resolvePendingOf(M);
  }
}

// Turns one directive into an umbrella, an excluded header or an owned header. When no file fits,
// it decides whether that makes the module unavailable.
void ModuleMap::resolveHeader(Module *M,
                              Module::UnresolvedHeaderDirective &Header) {
  ovra::SmallString<128> RelativePathName;
  if (const FileEntry *File = findHeader(M, Header, RelativePathName)) {
    if (Header.umbrellaHeader) {
      const DirectoryEntry *UmbrellaDir = File->getDir();
      // The subscript creates a null entry for a directory without an owner, which is why other
      // readers of this table also test the value for null. A directory that already has an owner
      // keeps it, and the new umbrella is reported and dropped.
      if (Module *Owner = umbrellaDirOwners[UmbrellaDir]) {
        diagnostics.Report(Header.fileNameLocation,
                           diag_err_umbrella_already_covers)
            << Owner->getFullModuleName();
      } else {
        setUmbrellaHeader(M, File, RelativePathName.str());
      }
      return;
    }
    Module::Header H;
    H.nameAsWritten = RelativePathName.str().str();
    H.file = File;
    if (Header.kind == Module::HK_Excluded)
      excludeHeader(M, std::move(H));
    else
      addHeader(M, std::move(H),
                headerKindToRole(static_cast<Module::HeaderKind>(Header.kind)),
                false);
    return;
  }

  if (Header.kind == Module::HK_Excluded)
    return;
  // A directive with a size or time that finds no matching file is recorded as missing but leaves
  // the module available. Without either, a missing file makes the module unavailable, unless a
  // builtin header took its place.
  bool Timed = Header.size || Header.modificationTime;
  if (Header.builtinHeaderAttached && !Timed)
    return;
  M->missingHeaderDirectives.push_back(Header);
  if (!Timed)
    M->markUnavailable(/*UnmetRequirement=*/false);
}

// Finds the file a directive means and leaves in RelativePathName the name to record for it: the
// path below the module's base directory, or the absolute path as written.
const FileEntry *
ModuleMap::findHeader(Module *M,
                      const Module::UnresolvedHeaderDirective &Header,
                      ovra::SmallVectorImpl<char> &RelativePathName) {
  FileManager &FM = sourceManager.getFileManager();
  auto GetFile = [&](ovra::StringRef Path) -> const FileEntry * {
    const FileEntry *File = FM.getFile(Path);
    if (!File)
      return nullptr;
    // A file with the right name but another size or time counts as not found.
    if (Header.size && File->getSize() != *Header.size)
      return nullptr;
    if (Header.modificationTime &&
        File->getModificationTime() != *Header.modificationTime)
      return nullptr;
    return File;
  };

  RelativePathName.clear();
  if (path::is_absolute(Header.fileName)) {
    RelativePathName.append(Header.fileName.begin(), Header.fileName.end());
    return GetFile(Header.fileName);
  }

  ovra::SmallString<128> FullPathName;
  if (M->baseDirectory)
    FullPathName = M->baseDirectory->getName();
  unsigned BaseSize = FullPathName.size();

  // The path is built in a copy, so each attempt starts from the base directory again and only
  // RelativePathName differs between attempts.
  auto Candidate = [&]() -> const FileEntry * {
    ovra::SmallString<128> Path(FullPathName);
    path::append(Path, ovra::StringRef(RelativePathName.begin(),
                                       RelativePathName.size()));
    return GetFile(Path.str());
  };

  if (hasFrameworkAncestorOrSelf(M)) {
    ovra::SmallVector<ovra::StringRef, 4> Frameworks;
    for (const Module *Mod = M; Mod; Mod = Mod->parent)
      if (Mod->framework)
        Frameworks.push_back(Mod->name);
    // Nested subframeworks, from the outside in, skipping the outermost.
    for (unsigned I = Frameworks.size() - 1; I != 0; --I) {
      // Frameworks lists the innermost module first. For framework modules A.B.C it is C, B, A,
      // and the loop runs with I = 2, then 1, giving
      // Frameworks/B.framework/Frameworks/C.framework. A is left out because the base directory is
      // the starting point.
      path::append(RelativePathName, "Frameworks");
      path::append(RelativePathName, Frameworks[I - 1] + ".framework");
    }
    // Remembers the length of the nested framework prefix, so that Headers/name can be cut off
    // again before PrivateHeaders is tried.
    unsigned RelativeSize = RelativePathName.size();
    path::append(RelativePathName, "Headers");
    path::append(RelativePathName, Header.fileName);
    if (const FileEntry *File = Candidate())
      return File;

    // A framework module named Private is looked up in the PrivateHeaders folder directly below
    // the base directory. For Fw.Private with both modules marked as frameworks, the attempts are
    // Frameworks/Private.framework/Headers/P.h and then PrivateHeaders/P.h.
    if (M->framework && M->name == "Private")
      RelativePathName.clear();
    else
      RelativePathName.resize(RelativeSize);
    FullPathName.resize(BaseSize);
    path::append(RelativePathName, "PrivateHeaders");
    path::append(RelativePathName, Header.fileName);
    return Candidate();
  }

  path::append(RelativePathName, Header.fileName);
  return Candidate();
}

// Compares whole names, so a name with a directory part such as sys/stdint.h does not match.
// findKnownHeader therefore passes the last path component only.
bool ModuleMap::isBuiltinHeader(ovra::StringRef FileName) {
  static const char *const Names[] = {"float.h",    "iso646.h", "limits.h",
                                      "stdalign.h", "stdarg.h", "stdatomic.h",
                                      "stdbool.h",  "stddef.h", "stdint.h",
                                      "tgmath.h",   "unwind.h"};
  for (const char *N : Names)
    if (FileName == N)
      return true;
  return false;
}

bool ModuleMap::resolveAsBuiltinHeader(
    Module *M, const Module::UnresolvedHeaderDirective &Header) {
  // Only relative, non-umbrella headers of system modules outside frameworks qualify. A module
  // based in the builtin directory is left out because its ordinary lookup already starts there.
  if (Header.kind == Module::HK_Excluded ||
      path::is_absolute(Header.fileName) || hasFrameworkAncestorOrSelf(M) ||
      !M->systemModule || Header.umbrellaHeader || !builtinIncludeDir ||
      builtinIncludeDir == M->baseDirectory ||
      !isBuiltinHeader(Header.fileName))
    return false;
  ovra::SmallString<128> BuiltinPath(builtinIncludeDir->getName());
  path::append(BuiltinPath, Header.fileName);
  const FileEntry *File =
      sourceManager.getFileManager().getFile(BuiltinPath.str());
  if (!File)
    return false;
  Module::Header H;
  H.nameAsWritten = BuiltinPath.str().str();
  H.file = File;
  addHeader(M, std::move(H),
            headerKindToRole(static_cast<Module::HeaderKind>(Header.kind)),
            false);
  return true;
}

void ModuleMap::addHeader(Module *M, Module::Header Header,
                          ModuleHeaderRole Role, bool Imported) {
  const FileEntry *File = Header.file;
  KnownHeader KH(M, Role);
  {
    // The reference into headerOwners ends with this block, before other objects are called. An
    // owner that is already listed ends the call here, so the header is not recorded, marked or
    // announced twice.
    HeaderOwnerList &Owners = headerOwners[File];
    if (std::find(Owners.begin(), Owners.end(), KH) != Owners.end())
      return;
    Owners.push_back(KH);
  }
  M->headersByKind[headerRoleToKind(Role)].push_back(std::move(Header));

  // While a module is being compiled, imported headers are marked only if they belong to the
  // current module. Otherwise imported headers are not marked at all, and the others are marked as
  // outside the current module.
  if (langOptions.compilingModuleKind != 0) {
    bool InCurrent = M->getTopLevelModule() == currentModule;
    if (InCurrent || !Imported)
      headerSearch.MarkFileModuleHeader(File, Role, InCurrent);
  } else if (!Imported) {
    headerSearch.MarkFileModuleHeader(File, Role, false);
  }
  for (const auto &Observer : observers)
    Observer->onHeaderAdded(File->getName());
}

void ModuleMap::excludeHeader(Module *M, Module::Header Header) {
  // An empty owner list keeps the file out of umbrella inference.
  headerOwners[Header.file];
  M->headersByKind[Module::HK_Excluded].push_back(std::move(Header));
}

void ModuleMap::setUmbrellaHeader(Module *M, const FileEntry *UmbrellaHeader,
                                  ovra::StringRef NameAsWritten) {
  // The umbrella header becomes a normal header of M, and its directory is assigned to M,
  // replacing any earlier owner. A caller that must not take over a directory has to check first,
  // as resolveHeader does.
  headerOwners[UmbrellaHeader].push_back(KnownHeader(M, NormalHeader));
  M->umbrella = Module::Umbrella(UmbrellaHeader);
  M->umbrellaNameAsWritten = NameAsWritten.str();
  umbrellaDirOwners[UmbrellaHeader->getDir()] = M;
  for (const auto &Observer : observers)
    Observer->onUmbrellaHeaderAdded(&sourceManager.getFileManager(),
                                    UmbrellaHeader);
}

// Claims the directory without naming any header. Files below it get their owner later, when
// findHeaderInUmbrellaDirs climbs to this directory.
void ModuleMap::setUmbrellaDir(Module *M, const DirectoryEntry *UmbrellaDir,
                               ovra::StringRef NameAsWritten) {
  M->umbrella = Module::Umbrella(UmbrellaDir);
  M->umbrellaNameAsWritten = NameAsWritten.str();
  umbrellaDirOwners[UmbrellaDir] = M;
}

// Null means nothing is known about File, whereas a pointer to an empty list means it was
// excluded. The pointer leads into headerOwners, so copy the list before doing anything that may
// add owners.
const ModuleMap::HeaderOwnerList *
ModuleMap::findKnownHeader(const FileEntry *File) {
  resolveHeaderDirectives(File);
  auto It = headerOwners.find(File);
  if (It != headerOwners.end())
    return &It->second;
  // Builtin headers are claimed by system modules through resolveAsBuiltinHeader, so the owner may
  // become known only once the system module maps are loaded. Loading can change the table, hence
  // the second find.
  if (headerSearch.getSettings().implicitModuleMaps && builtinIncludeDir &&
      File->getDir() == builtinIncludeDir &&
      isBuiltinHeader(path::filename(File->getName()))) {
    headerSearch.loadTopLevelSystemModules();
    It = headerOwners.find(File);
    if (It != headerOwners.end())
      return &It->second;
  }
  return nullptr;
}

// Climbs from the file's directory towards the root until a directory has an owner. Dirs receives
// the unowned directories passed on the way, innermost first: for /a/b/c/x.h with /a owned, it
// gets /a/b/c and then /a/b. It is filled even when no owner turns up.
ModuleMap::KnownHeader ModuleMap::findHeaderInUmbrellaDirs(
    const FileEntry *File,
    ovra::SmallVectorImpl<const DirectoryEntry *> &Dirs) {
  if (umbrellaDirOwners.empty())
    return KnownHeader();
  FileManager &FM = sourceManager.getFileManager();
  const DirectoryEntry *Dir = File->getDir();
  // Parents are taken from the canonical name, so the climb follows the real location of the
  // directory rather than the path used to reach it.
  std::string DirName = FM.getCanonicalName(Dir).str();
  while (true) {
    auto It = umbrellaDirOwners.find(Dir);
    if (It != umbrellaDirOwners.end() && It->second)
      return KnownHeader(It->second, NormalHeader);
    Dirs.push_back(Dir);
    ovra::StringRef Parent = path::parent_path(DirName);
    if (Parent.empty())
      return KnownHeader();
    Dir = FM.getDirectory(Parent);
    if (!Dir)
      return KnownHeader();
    DirName = Parent.str();
  }
}

// Picks one owner for File, with known owners ahead of umbrella inference. An excluded header has
// an empty owner list, so the result is empty and no submodule is inferred for it.
ModuleMap::KnownHeader ModuleMap::findModuleForHeader(const FileEntry *File,
                                                      bool AllowTextual) {
  auto Filter = [&](KnownHeader H) {
    // The filter runs on the chosen owner, not on the candidates. If a textual owner wins the
    // ranking, the result is empty even though a lower-ranked owner was not textual.
    if (!AllowTextual && (H.getRole() & TextualHeader))
      return KnownHeader();
    return H;
  };

  if (const HeaderOwnerList *Owners = findKnownHeader(File)) {
    KnownHeader Best;
    for (const KnownHeader &H : *Owners) {
      // A module that belongs to the one being built wins at once, even if it is unavailable or
      // holds the header privately.
      if (currentModule && H.getModule()->getTopLevelModule() == currentModule)
        return Filter(H);
      if (!Best) {
        Best = H;
        continue;
      }
      bool HAvail = H.getModule()->available,
           BestAvail = Best.getModule()->available;
      // The ranking is available before unavailable, then public before private, then modular
      // before textual; a tie keeps the earlier owner. An available private owner thus beats an
      // unavailable public one, since the later criteria are not reached.
      if (HAvail != BestAvail) {
        if (HAvail)
          Best = H;
        continue;
      }
      bool HPriv = H.getRole() & PrivateHeader,
           BestPriv = Best.getRole() & PrivateHeader;
      if (HPriv != BestPriv) {
        if (!HPriv)
          Best = H;
        continue;
      }
      bool HText = H.getRole() & TextualHeader,
           BestText = Best.getRole() & TextualHeader;
      if (HText != BestText && !HText)
        Best = H;
    }
    return Filter(Best);
  }
  return Filter(findOrCreateModuleForHeaderInUmbrellaDir(File));
}

// Finds the owner through the umbrella directories, creates submodules where the umbrella module
// infers them, and stores the answer so that findKnownHeader supplies it next time.
ModuleMap::KnownHeader
ModuleMap::findOrCreateModuleForHeaderInUmbrellaDir(const FileEntry *File) {
  ovra::SmallVector<const DirectoryEntry *, 2> SkippedDirs;
  KnownHeader H = findHeaderInUmbrellaDirs(File, SkippedDirs);
  if (!H)
    return KnownHeader();

  Module *Result = H.getModule();
  Module *UmbrellaModule = Result;
  // The directory's recorded owner may be a submodule inferred earlier, which has no umbrella of
  // its own. The inference settings are on the ancestor that has one.
  while (!UmbrellaModule->getUmbrellaDir().directory && UmbrellaModule->parent)
    UmbrellaModule = UmbrellaModule->parent;

  if (UmbrellaModule->infersSubmodules) {
    // An inferred module has no definition location to lead back to a map file, so the map that
    // permitted the inference is carried along and recorded for each new submodule.
    const FileEntry *AllowingMap =
        UmbrellaModule->inferred ? getInferenceAllowedBy(UmbrellaModule)
                                 : getContainingModuleMapFile(UmbrellaModule);
    bool Explicit = UmbrellaModule->inferredSubmodulesExplicit;
    auto Infer = [&](ovra::StringRef FileOrDirName) {
      ovra::SmallString<32> NameBuf;
      ovra::StringRef Name =
          sanitizeFilenameAsIdentifier(path::stem(FileOrDirName), NameBuf);
      // Result is both the parent and the outcome, so successive calls nest. A submodule that
      // already has this name is reused.
      Result = findOrCreateModule(Name, Result, /*IsFramework=*/false, Explicit)
                   .first;
      inferenceAllowedBy[Result] = AllowingMap;
      Result->inferred = true;
      // Testing for an empty list keeps a reused submodule from gaining a second wildcard export.
      if (UmbrellaModule->inferredSubmodulesExportAll &&
          Result->exportList.empty())
        Result->exportList.push_back(Module::ExportEntry(nullptr, true));
    };
    // Walks from the outermost directory inwards. With /u owned by M and the file /u/a/b/x.h,
    // SkippedDirs is /u/a/b, /u/a; this creates M.a and M.a.b and records them as the directories'
    // owners, and the call after the loop adds M.a.b.x.
    for (unsigned I = SkippedDirs.size(); I != 0; --I) {
      Infer(SkippedDirs[I - 1]->getName());
      umbrellaDirOwners[SkippedDirs[I - 1]] = Result;
    }
    Infer(File->getName());
    Result->topLevelHeaderFiles.insert(File);
  } else {
    // Without inference, the passed directories belong to the found module directly. Recording
    // that makes the next climb from any of them stop at once.
    for (const DirectoryEntry *D : SkippedDirs)
      umbrellaDirOwners[D] = Result;
  }

  KnownHeader Header(Result, NormalHeader);
  headerOwners[File].push_back(Header);
  return Header;
}

bool ModuleMap::isHeaderInUnavailableModule(const FileEntry *Header) {
  return isHeaderUnavailableInModule(Header, nullptr);
}

// A null RequestingModule asks about any module; otherwise only RequestingModule and its
// submodules count. Unlike findModuleForHeader, this creates no submodules and caches no
// directories.
bool ModuleMap::isHeaderUnavailableInModule(const FileEntry *Header,
                                            const Module *RequestingModule) {
  resolveHeaderDirectives(Header);
  auto It = headerOwners.find(Header);
  if (It != headerOwners.end()) {
    for (const KnownHeader &H : It->second) {
      Module *M = H.getModule();
      if (!M->available)
        continue;
      // One suitable available owner is enough to answer false. With a requesting module it must
      // lie inside that module; without one, a purely textual owner does not count.
      if (RequestingModule) {
        if (M->isSubModuleOf(RequestingModule))
          return false;
      } else if (H.getRole() != TextualHeader) {
        return false;
      }
    }
    return true;
  }

  auto IsUnavailable = [&](const Module *M) {
    return !M->available &&
           (!RequestingModule || M->isSubModuleOf(RequestingModule));
  };

  FileManager &FM = sourceManager.getFileManager();
  const DirectoryEntry *Dir = Header->getDir();
  ovra::SmallVector<const DirectoryEntry *, 2> SkippedDirs;
  std::string DirName = Dir->getName().str();
  while (true) {
    auto Known = umbrellaDirOwners.find(Dir);
    if (Known != umbrellaDirOwners.end() && Known->second) {
      Module *Found = Known->second;
      if (IsUnavailable(Found))
        return true;
      Module *UmbrellaModule = Found;
      while (!UmbrellaModule->getUmbrellaDir().directory &&
             UmbrellaModule->parent)
        UmbrellaModule = UmbrellaModule->parent;
      // Follows the names that findOrCreateModuleForHeaderInUmbrellaDir would use, from the
      // outermost directory down to the file, without creating anything. A submodule that does not
      // exist yet cannot be unavailable, so a missing name answers false; an unavailable one on
      // the way answers true.
      if (UmbrellaModule->infersSubmodules) {
        for (unsigned I = SkippedDirs.size(); I != 0; --I) {
          ovra::SmallString<32> NameBuf;
          ovra::StringRef Name = sanitizeFilenameAsIdentifier(
              path::stem(SkippedDirs[I - 1]->getName()), NameBuf);
          Found = Found ? Found->findSubmodule(Name) : findModule(Name);
          if (!Found)
            return false;
          if (IsUnavailable(Found))
            return true;
        }
        ovra::SmallString<32> NameBuf;
        ovra::StringRef Name = sanitizeFilenameAsIdentifier(
            path::stem(Header->getName()), NameBuf);
        Found = Found->findSubmodule(Name);
        if (!Found)
          return false;
      }
      return IsUnavailable(Found);
    }
    SkippedDirs.push_back(Dir);
    ovra::StringRef Parent = path::parent_path(DirName);
    if (Parent.empty())
      return false;
    Dir = FM.getDirectory(Parent);
    if (!Dir)
      return false;
    DirName = Parent.str();
  }
}

void ModuleMap::diagnoseHeaderInclusion(Module *RequestingModule,
                                        bool RequestingModuleIsModuleInterface,
                                        SourceLocation FilenameLoc,
                                        ovra::StringRef Filename,
                                        const FileEntry *File) {
  // Only includes made from the module being built are checked.
  const Module *CurrentTop =
      currentModule ? currentModule->getTopLevelModule() : nullptr;
  const Module *RequesterTop =
      RequestingModule ? RequestingModule->getTopLevelModule() : nullptr;
  // Null equals null here, so an include made outside any module goes on to the checks when no
  // current module is set.
  if (RequesterTop != CurrentTop)
    return;

  if (RequestingModule) {
    // Uses and parked headers are resolved first, because directlyUses and the owner list below
    // would otherwise miss declarations that are still pending.
    resolveUses(RequestingModule, /*Complain=*/false);
    auto Pending = std::move(RequestingModule->pendingHeaders);
    RequestingModule->pendingHeaders.clear();
    for (auto &Header : Pending)
      resolveHeader(RequestingModule, Header);
  }

  if (const HeaderOwnerList *Known = findKnownHeader(File)) {
    // A header that was explicitly excluded may be included without a diagnostic.
    if (Known->empty())
      return;
    Module *Private = nullptr;
    Module *NotUsed = nullptr;
    // Copy: resolving may add owners.
    HeaderOwnerList Owners = *Known;
    // The first owner that permits the include ends the check silently. A problem is reported only
    // after every owner has been refused, and a private header takes precedence over an undeclared
    // use.
    for (const KnownHeader &H : Owners) {
      Module *M = H.getModule();
      if (RequestingModule) {
        if ((H.getRole() & PrivateHeader) &&
            M->getTopLevelModule() != RequesterTop) {
          Private = M;
          continue;
        }
        if (!langOptions.declaredUseRequired ||
            RequestingModule->directlyUses(M))
          return;
        NotUsed = M;
      } else {
        if (!(H.getRole() & PrivateHeader))
          return;
        Private = M;
      }
    }
    if (Private) {
      diagnostics.Report(FilenameLoc, diag_warn_private_header) << Filename;
      return;
    }
    // NotUsed is set only in the branch with a requesting module, so RequestingModule is not null
    // here.
    if (NotUsed)
      diagnostics.Report(FilenameLoc, diag_err_module_does_not_depend)
          << RequestingModule->getFullModuleName() << Filename;
    return;
  }

  ovra::SmallVector<const DirectoryEntry *, 2> Dirs;
  // A header below an umbrella directory belongs to a module, even if no submodule was inferred
  // for it yet, and needs no warning. The collected directories are not used.
  if (findHeaderInUmbrellaDirs(File, Dirs))
    return;
  if (langOptions.declaredUseStrict && RequestingModule) {
    diagnostics.Report(FilenameLoc, diag_err_module_does_not_depend)
        << RequestingModule->getFullModuleName() << Filename;
    return;
  }
  // What remains is a header that no module owns. It matters when a module's interface includes it
  // while a module is being compiled, and the top-level module decides which of the two warnings
  // applies.
  if (RequestingModule && RequestingModuleIsModuleInterface &&
      langOptions.compilingModuleKind != 0) {
    unsigned ID = RequestingModule->getTopLevelModule()->framework
                      ? diag_warn_non_modular_in_framework
                      : diag_warn_non_modular_in_module;
    diagnostics.Report(FilenameLoc, ID)
        << RequestingModule->getFullModuleName() << File->getName();
  }
}

// Returns null for a module without a definition location, such as one made by inference;
// getInferenceAllowedBy answers for those.
const FileEntry *ModuleMap::getContainingModuleMapFile(const Module *M) const {
  if (!M || M->definitionLocation.isInvalid())
    return nullptr;
  SourceLocation Loc = sourceManager.getExpansionLoc(M->definitionLocation);
  return sourceManager.getFileEntryForID(sourceManager.getFileID(Loc));
}

const FileEntry *ModuleMap::getInferenceAllowedBy(const Module *M) const {
  auto It = inferenceAllowedBy.find(M);
  return It == inferenceAllowedBy.end() ? nullptr : It->second;
}

// The files are kept as a set, so naming the same map twice for a module leaves one entry.
void ModuleMap::addAdditionalModuleMapFile(const Module *M,
                                           const FileEntry *MapFile) {
  additionalMapFiles[M].insert(MapFile);
}

const ovra::SmallPtrSet<const FileEntry *, 1> *
ModuleMap::getAdditionalModuleMapFiles(const Module *M) const {
  auto It = additionalMapFiles.find(M);
  return It == additionalMapFiles.end() ? nullptr : &It->second;
}

void ModuleMap::diagnosePrivateModuleRename(ovra::StringRef BadName,
                                            ovra::StringRef Canonical,
                                            const Module *M) {
  SourceLocation Loc = M->definitionLocation;
  auto D = diagnostics.Report(Loc, diag_note_rename_private_module);
  D << BadName;
  // The suggested replacement needs a place in the source, so a module without a valid location
  // gets the note alone.
  if (Loc.isValid())
    D << FixItHint::CreateReplacement(SourceRange(Loc, Loc), Canonical);
}

// Null covers both a directory without an entry and an entry whose owner was never set.
Module *ModuleMap::getUmbrellaDirOwner(const DirectoryEntry *Dir) const {
  auto It = umbrellaDirOwners.find(Dir);
  return It == umbrellaDirOwners.end() ? nullptr : It->second;
}

// A record may exist just to show that the directory's map was already looked for, so callers must
// still test inferModules.
const ModuleMap::InferredDirectory *
ModuleMap::getInferredDirectory(const DirectoryEntry *Dir) const {
  auto It = inferredDirectories.find(Dir);
  return It == inferredDirectories.end() ? nullptr : &It->second;
}

//===----------------------------------------------------------------------===//
// Framework module inference
//===----------------------------------------------------------------------===//

/// Gives a top-level framework module a link library when the framework
/// holds its library file.
static void inferFrameworkLink(Module *M, const DirectoryEntry *FrameworkDir,
                               FileManager &FM) {
  // A name holding a NUL names no library file. The file manager would
  // refuse the path too, unless the extension cut below drops the NUL.
  if (M->name.find('\0') != std::string::npos)
    return;
  // For Foo in /L/Foo.framework this tries /L/Foo.framework/Foo and then Foo.tbd beside it. If
  // neither file exists, the module gets no link library.
  ovra::SmallString<128> LibName(FrameworkDir->getName());
  path::append(LibName, M->name);
  path::replace_extension(LibName, "");
  bool Found = FM.getFile(LibName.str()) != nullptr;
  if (!Found) {
    path::replace_extension(LibName, ".tbd");
    Found = FM.getFile(LibName.str()) != nullptr;
  }
  if (Found) {
    Module::LinkLibrary L;
    L.library = M->name;
    L.isFrameworkLink = true;
    M->linkLibraries.push_back(std::move(L));
  }
}

namespace tresk {
// Shared with the map-file parser.
void inferFrameworkLinkFor(Module *M, const DirectoryEntry *FrameworkDir,
                           FileManager &FM) {
  inferFrameworkLink(M, FrameworkDir, FM);
}
} // namespace tresk

Module *ModuleMap::inferFrameworkModule(const DirectoryEntry *FrameworkDir,
                                        bool IsSystem, Module *Parent) {
  Attributes Attrs;
  Attrs.isSystem = IsSystem;
  return inferFrameworkModule(FrameworkDir, Attrs, Parent);
}

Module *ModuleMap::inferFrameworkModule(const DirectoryEntry *FrameworkDir,
                                        Attributes Attrs, Module *Parent) {
  return inferFrameworkModuleImpl(FrameworkDir, Attrs, Parent, 0);
}

// Returns the module for a framework directory, creating it if inference is permitted and the
// umbrella header exists, and null otherwise. Depth counts the nesting of subframeworks and starts
// at 0 in the public overload.
Module *ModuleMap::inferFrameworkModuleImpl(const DirectoryEntry *FrameworkDir,
                                            Attributes Attrs, Module *Parent,
                                            unsigned Depth) {
  FileManager &FM = sourceManager.getFileManager();
  // The module is named after the real directory, so a link with another name leads to the same
  // module.
  std::string FrameworkDirName = FM.getCanonicalName(FrameworkDir).str();
  ovra::StringRef Stem = path::stem(FrameworkDirName);
  ovra::SmallString<32> ModuleNameBuf;
  std::string ModuleName =
      sanitizeFilenameAsIdentifier(Stem, ModuleNameBuf).str();

  // A module already known by this name is returned before any check of permission or files.
  if (Module *Existing =
          Parent ? Parent->findSubmodule(ModuleName) : findModule(ModuleName))
    return Existing;

  const FileEntry *AllowingMap = nullptr;
  // A top-level framework needs permission from a module map in the directory that holds it. A
  // subframework needs none of its own and takes over the map that allowed its parent.
  if (!Parent) {
    ovra::StringRef ParentName = path::parent_path(FrameworkDirName);
    if (ParentName.empty())
      return nullptr;
    const DirectoryEntry *ParentDir = FM.getDirectory(ParentName);
    if (!ParentDir)
      return nullptr;
    if (inferredDirectories.find(ParentDir) == inferredDirectories.end()) {
      bool IsFrameworkDir = ParentName.endswith(".framework");
      if (const FileEntry *MapFile =
              headerSearch.lookupModuleMapFile(ParentDir, IsFrameworkDir))
        parseModuleMapFile(MapFile, Attrs.isSystem, ParentDir);
      // Look for the parent's map only once.
      inferredDirectories[ParentDir];
    }
    // Looked up again because parsing the map may have filled in the record. If it did not, the
    // record is a default one, and inferModules decides whether to go on.
    const InferredDirectory &Record = inferredDirectories[ParentDir];
    if (!Record.inferModules)
      return nullptr;
    for (const std::string &Excluded : Record.excludedNames)
      if (Excluded == Stem)
        return nullptr;
    // Attributes from the map are added to those passed in and never remove one.
    Attrs.isSystem |= Record.attributes.isSystem;
    Attrs.isExternC |= Record.attributes.isExternC;
    Attrs.isExhaustive |= Record.attributes.isExhaustive;
    Attrs.noUndeclaredIncludes |= Record.attributes.noUndeclaredIncludes;
    AllowingMap = Record.moduleMapFile;
  } else {
    AllowingMap = Parent->inferred ? getInferenceAllowedBy(Parent)
                                   : getContainingModuleMapFile(Parent);
  }

  ovra::SmallString<128> UmbrellaName(FrameworkDir->getName());
  // For Foo.framework this is Foo.framework/Headers/Foo.h. It is checked before the module is
  // created, so a framework without it leaves no partly built module behind.
  path::append(UmbrellaName, "Headers", ModuleName + ".h");
  const FileEntry *UmbrellaHeader = FM.getFile(UmbrellaName.str());
  if (!UmbrellaHeader)
    return nullptr;

  Module *Result = createModule(ModuleName, Parent, /*IsFramework=*/true,
                                /*IsExplicit=*/false);
  inferenceAllowedBy[Result] = AllowingMap;
  Result->inferred = true;
  // createModule does not register the module, so this repeats what findOrCreateModule does for
  // top-level modules. It comes before the subframeworks are visited, so lookups made meanwhile
  // already find the module.
  if (!Parent) {
    if (ModuleName == langOptions.CurrentModuleName)
      currentModule = Result;
    topLevelModules[ModuleName] = Result;
  }
  if (Attrs.isSystem)
    Result->systemModule = true;
  if (Attrs.isExternC)
    Result->externC = true;
  if (Attrs.isExhaustive)
    Result->exhaustiveConfigMacros = true;
  if (Attrs.noUndeclaredIncludes)
    Result->noUndeclaredIncludes = true;
  Result->baseDirectory = FrameworkDir;

  setUmbrellaHeader(Result, UmbrellaHeader, ModuleName + ".h");

  // The module re-exports everything it imports, and headers below its umbrella directory later
  // get submodules that do the same.
  Result->exportList.push_back(Module::ExportEntry(nullptr, true));
  Result->infersSubmodules = true;
  Result->inferredSubmodulesExportAll = true;

  // Subframeworks.
  if (Depth < MaxFrameworkDepth) {
    ovra::SmallString<128> SubframeworksDirName(FrameworkDir->getName());
    path::append(SubframeworksDirName, "Frameworks");
    path::native(SubframeworksDirName);
    std::error_code EC;
    std::vector<std::string> Candidates;
    vfs::FileSystem &FS = *FM.getVirtualFileSystem();
    // The names are copied out first, so the directory iterator is finished before the recursion
    // starts. An error, such as a missing Frameworks folder, ends the scan and leaves the names
    // gathered so far.
    for (vfs::directory_iterator Dir = FS.dir_begin(SubframeworksDirName, EC),
                                 End;
         Dir != End && !EC; Dir.increment(EC))
      if (Dir->getName().endswith(".framework"))
        Candidates.push_back(Dir->getName().str());
    for (const std::string &Name : Candidates) {
      const DirectoryEntry *SubframeworkDir = FM.getDirectory(Name);
      if (!SubframeworkDir)
        continue;
      // Only a framework whose real location lies below this one counts; a
      // link to a framework elsewhere does not.
      std::string SubCanonical = FM.getCanonicalName(SubframeworkDir).str();
      bool FoundParent = false;
      // Climbs the subframework's real path and compares directory entries rather than text. The
      // parent may be several levels up: both /A.framework/Frameworks/B.framework and a deeper
      // folder inside A.framework are accepted.
      ovra::StringRef Walk = SubCanonical;
      while (true) {
        Walk = path::parent_path(Walk);
        if (Walk.empty())
          break;
        if (FM.getDirectory(Walk) == FrameworkDir) {
          FoundParent = true;
          break;
        }
      }
      if (!FoundParent)
        continue;
      // The subframework attaches to Result and inherits the combined attributes. The return value
      // is ignored because a subframework that yields no module does not affect this one.
      inferFrameworkModuleImpl(SubframeworkDir, Attrs, Result, Depth + 1);
    }
  }

  // Only the outermost framework gets a link library; a framework nested in another is skipped.
  if (!Result->parent || !hasFrameworkAncestorOrSelf(Result->parent))
    inferFrameworkLink(Result, FrameworkDir, FM);
  return Result;
}
