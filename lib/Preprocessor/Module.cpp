//===- Module.cpp - Module tree and module visibility ---------------------===//

#include "Preprocessor/Module.h"

#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Foundation/raw_ostream.h"
#include "Preprocessor/TargetInfo.h"

#include <algorithm>

using namespace tresk;

// Links modules into a tree, works out which can be used, and spreads visibility along exports.
// The constructor hooks a child into its parent and copies the inherited flags; addRequirement and
// markUnavailable push unavailability down the subtree, while isAvailable climbs the ancestors for
// the reason. getExportedModules flattens the export list, and setVisible follows those lists
// depth first, storing a location under the visibilityIndex of every module it reaches.
// Requirements should be settled before setVisible runs, because it skips an unavailable module
// and does not look at that module's exports.
Module::Module(ovra::StringRef Name, SourceLocation DefinitionLoc,
               Module *Parent, bool IsFramework, bool IsExplicit,
               unsigned VisibilityIndex)
    : name(Name.str()), definitionLocation(DefinitionLoc), parent(Parent),
      visibilityIndex(VisibilityIndex), unmetRequirement(0), available(1),
      framework(IsFramework), explicitSubmodule(IsExplicit), systemModule(0),
      externC(0), inferred(0), infersSubmodules(0),
      inferredSubmodulesExplicit(0), inferredSubmodulesExportAll(0),
      exhaustiveConfigMacros(0), noUndeclaredIncludes(0) {
  if (!Parent)
    return;
  // A child starts with its parent's failure flags. markUnavailable relies on this when it stops
  // at a submodule that needs no update, without looking below it.
  unmetRequirement = Parent->unmetRequirement;
  if (!Parent->available)
    available = 0;
  systemModule = Parent->systemModule;
  externC = Parent->externC;
  noUndeclaredIncludes = Parent->noUndeclaredIncludes;
  // The index is taken before the push, so it is the slot this module is about to fill: with two
  // submodules already present it is 2.
  Parent->submoduleIndexByName[name] =
      static_cast<unsigned>(Parent->submodules.size());
  Parent->submodules.push_back(this);
}

/// Whether a requirement's feature is present. The target is asked about
/// every name, but its answer counts only for names the table lacks; a
/// feature that is off can still be granted through moduleFeatures.
static bool hasFeature(ovra::StringRef Feature, const LangOptions &LangOpts,
                       const TargetInfo &Target) {
  bool Matched = true;
  bool HasIt;
  if (Feature == "altivec")
    HasIt = LangOpts.AltiVecKeywords;
  else if (Feature == "blocks")
    HasIt = LangOpts.blocks;
  else if (Feature == "coroutines")
    HasIt = LangOpts.CoroutinesKeywords;
  else if (Feature == "cplusplus")
    HasIt = LangOpts.LangCxx;
  else if (Feature == "cplusplus11")
    HasIt = LangOpts.LangCxx11;
  else if (Feature == "freestanding")
    HasIt = LangOpts.freestanding;
  else if (Feature == "gnuinlineasm")
    HasIt = LangOpts.gnuInlineAsm;
  else if (Feature == "objc")
    HasIt = LangOpts.LangObjC;
  else if (Feature == "objc_arc")
    HasIt = LangOpts.objCAutoRefCount;
  else if (Feature == "opencl")
    HasIt = LangOpts.LangOpenCL;
  else if (Feature == "tls")
    HasIt = Target.threadLocalStorageSupported;
  else if (Feature == "zvector")
    HasIt = LangOpts.zVector;
  else
    Matched = HasIt = false;
  bool TargetHasIt = Target.hasTargetFeature(Feature);
  if (!Matched)
    HasIt = TargetHasIt;
  if (HasIt)
    return true;
  const std::vector<std::string> &Extra = LangOpts.ModuleFeatures;
  return std::find(Extra.begin(), Extra.end(), Feature) != Extra.end();
}

bool Module::isAvailable(const LangOptions &LangOpts, const TargetInfo &Target,
                         Requirement &Req,
                         UnresolvedHeaderDirective &MissingHeader) const {
  if (available)
    return true;
  // Unavailability spreads downwards, so the cause may sit in an ancestor. The nearest level with
  // a cause wins, and at one level a requirement is reported before a missing header.
  for (const Module *Current = this; Current; Current = Current->parent) {
    for (const Requirement &R : Current->requirements)
      if (hasFeature(R.feature, LangOpts, Target) != R.wanted) {
        Req = R;
        return false;
      }
    if (!Current->missingHeaderDirectives.empty()) {
      MissingHeader = Current->missingHeaderDirectives.front();
      return false;
    }
  }
  return false;
}

void Module::addRequirement(ovra::StringRef Feature, bool RequiredState,
                            const LangOptions &LangOpts,
                            const TargetInfo &Target) {
  Requirement R;
  R.feature = Feature.str();
  R.wanted = RequiredState;
  // Stored even when it is met, because isAvailable tests the list again with the options it is
  // given.
  requirements.push_back(std::move(R));
  if (hasFeature(Feature, LangOpts, Target) != RequiredState)
    markUnavailable(/*UnmetRequirement=*/true);
}

void Module::markUnavailable(bool UnmetRequirement) {
  // A module already unavailable for another reason still needs a visit when a requirement fails,
  // to gain unmetRequirement. With UnmetRequirement false, such a module is left alone.
  auto NeedsUpdate = [UnmetRequirement](const Module *M) {
    return M->available || (UnmetRequirement && !M->unmetRequirement);
  };
  if (!NeedsUpdate(this))
    return;
  ovra::SmallVector<Module *, 2> Stack;
  Stack.push_back(this);
  while (!Stack.empty()) {
    Module *Current = Stack.pop_back_val();
    if (!NeedsUpdate(Current))
      continue;
    Current->available = 0;
    if (UnmetRequirement)
      Current->unmetRequirement = 1;
    // A submodule that needs no update is skipped with its whole subtree, which is correct as long
    // as flags set on a parent are also set on its descendants.
    for (Module *Sub : Current->submodules)
      if (NeedsUpdate(Sub))
        Stack.push_back(Sub);
  }
}

Module *Module::findSubmodule(ovra::StringRef Name) const {
  auto It = submoduleIndexByName.find(Name);
  if (It == submoduleIndexByName.end())
    return nullptr;
  return submodules[It->getValue()];
}

bool Module::isSubModuleOf(const Module *Other) const {
  for (const Module *M = this; M; M = M->parent)
    if (M == Other)
      return true;
  return false;
}

/// Not empty, an ASCII letter or '_' first, then letters, digits or '_'.
static bool isPlainIdentifier(ovra::StringRef Name) {
  if (Name.empty())
    return false;
  auto IsHead = [](char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_';
  };
  if (!IsHead(Name[0]))
    return false;
  for (char C : Name.drop_front())
    if (!IsHead(C) && !(C >= '0' && C <= '9'))
      return false;
  return true;
}

std::string Module::getFullModuleName(bool AllowStringLiterals) const {
  ovra::SmallVector<ovra::StringRef, 2> Names;
  for (const Module *M = this; M; M = M->parent)
    Names.push_back(M->name);

  std::string Result;
  ovra::raw_string_ostream OS(Result);
  // Names run from this module up to the root, so they are written from the back. The test comes
  // before the decrement, which lets the unsigned index reach 0 without wrapping: three names give
  // 2, 1, 0.
  for (size_t I = Names.size(); I-- > 0;) {
    if (I + 1 != Names.size())
      OS << '.';
    ovra::StringRef Name = Names[I];
    // Under a parent A, a component named a.b comes out as A.a.b without literals and as A."a.b"
    // with them, where the quotes show that the dot is part of the name.
    if (!AllowStringLiterals || isPlainIdentifier(Name)) {
      OS << Name;
      continue;
    }
    OS << '"';
    OS.write_escaped(Name);
    OS << '"';
  }
  OS.flush();
  return Result;
}

bool Module::fullModuleNameIs(ovra::ArrayRef<ovra::StringRef> NameParts) const {
  // Walk up from this module against the names from the back.
  size_t Remaining = NameParts.size();
  for (const Module *M = this; M; M = M->parent) {
    // Remaining is tested first so that the index cannot wrap below zero. For A.B against {A, B},
    // B matches slot 1 and A slot 0, leaving 0; against {X, A, B} one name is left over and the
    // result is false.
    if (Remaining == 0 || NameParts[Remaining - 1] != M->name)
      return false;
    --Remaining;
  }
  return Remaining == 0;
}

Module::UmbrellaDirectoryRef Module::getUmbrellaDir() const {
  UmbrellaDirectoryRef Result;
  // For an umbrella header the directory is the one holding it, and nameAsWritten stays empty.
  // With no umbrella, getDirectory gives null below.
  if (const FileEntry *Header = umbrella.getHeader()) {
    Result.directory = Header->getDir();
    return Result;
  }
  Result.nameAsWritten = umbrellaNameAsWritten;
  Result.directory = umbrella.getDirectory();
  return Result;
}

bool Module::directlyUses(const Module *Requested) const {
  const Module *Top = getTopLevelModule();
  if (Requested->isSubModuleOf(Top))
    return true;
  // The use list is read from the top-level module; a list on the submodule itself is not
  // consulted. Using a module also covers its submodules.
  for (const Module *Used : Top->usedModules)
    if (Requested->isSubModuleOf(Used))
      return true;
  return !Requested->parent && Requested->name == "_Builtin_stddef_max_align_t";
}

void Module::getExportedModules(
    ovra::SmallVectorImpl<Module *> &Exported) const {
  for (Module *Sub : submodules)
    if (!Sub->explicitSubmodule)
      Exported.push_back(Sub);

  bool AnyWildcard = false;
  bool UnrestrictedWildcard = false;
  ovra::SmallVector<Module *, 4> WildcardRestrictions;
  for (const ExportEntry &E : exportList) {
    if (!E.wildcard) {
      Exported.push_back(E.module);
      continue;
    }
    AnyWildcard = true;
    // Later restrictions no longer matter, but the loop goes on because plain exports further down
    // the list must still be appended.
    if (UnrestrictedWildcard)
      continue;
    if (E.module) {
      WildcardRestrictions.push_back(E.module);
    } else {
      WildcardRestrictions.clear();
      UnrestrictedWildcard = true;
    }
  }
  if (!AnyWildcard)
    return;

  for (Module *Imported : importedModules) {
    if (UnrestrictedWildcard) {
      Exported.push_back(Imported);
      continue;
    }
    for (Module *Restriction : WildcardRestrictions)
      if (Imported->isSubModuleOf(Restriction)) {
        Exported.push_back(Imported);
        // One matching restriction is enough; without the break, an import inside two of them
        // would be appended twice.
        break;
      }
  }
}

void VisibleModuleSet::setVisible(Module *M, SourceLocation Loc,
                                  VisibleCallback Vis, ConflictCallback Cb) {
  if (isVisible(M))
    return;
  // Counted before availability is checked, so the number rises even when M is unavailable and
  // nothing becomes visible.
  ++generation;

  // One frame per module being visited; Exporter is the index of the frame
  // whose export led here (-1 for M). Frames are popped only after all of
  // their exports, so the indices stay valid.
  struct Frame {
    Module *Visited;
    int Exporter;
    ovra::SmallVector<Module *, 16> Exports;
    size_t NextExport = 0;
  };
  std::vector<Frame> Stack;

  auto Visit = [&](Module *V, int Exporter) {
    if (!V || !V->available)
      return;
    if (importLocations.size() <= V->visibilityIndex)
      importLocations.resize(V->visibilityIndex + 1);
    else if (importLocations[V->visibilityIndex].isValid())
      return;
    // Marked before its exports are walked, which ends cycles: if A exports B and B exports A, the
    // second visit to A returns early. Loc must be valid for the mark to be seen.
    importLocations[V->visibilityIndex] = Loc;
    Vis(M);
    Stack.emplace_back();
    Frame &F = Stack.back();
    F.Visited = V;
    F.Exporter = Exporter;
    V->getExportedModules(F.Exports);
  };

  Visit(M, -1);
  while (!Stack.empty()) {
    size_t Top = Stack.size() - 1;
    if (Stack[Top].NextExport < Stack[Top].Exports.size()) {
      // The export is copied out and the counter advanced before Visit, which may reallocate
      // Stack. For the same reason the loop uses indices instead of holding a Frame reference.
      Module *Next = Stack[Top].Exports[Stack[Top].NextExport++];
      Visit(Next, static_cast<int>(Top));
      continue;
    }
    Module *V = Stack[Top].Visited;
    // Checked once the exports are done, so a conflicting module that they made visible is noticed
    // too.
    for (const Module::Conflict &C : V->conflicts) {
      if (!isVisible(C.other))
        continue;
      ovra::SmallVector<Module *, 8> Path;
      // Runs from the conflicting module back to M: if A exports B and B exports C, a conflict on
      // C gives the path C, B, A.
      for (int I = static_cast<int>(Top); I >= 0; I = Stack[I].Exporter)
        Path.push_back(Stack[I].Visited);
      Cb(Path, C.other, C.message);
    }
    Stack.pop_back();
  }
}
