//===- HeaderSearchHooksImpl.cpp - Include lookup for the preprocessor ----===//
//
// The include-lookup half of the HeaderSearchHooks interface: thin
// adapters from the preprocessor's view (modules as plain pointers,
// search-path entries as opaque pointers) to HeaderSearch and its module map.
//
//===----------------------------------------------------------------------===//

#include "HeaderSearch/HeaderSearch.h"

using namespace tresk;

namespace {

/// Copies a module suggestion out to the preprocessor's form.
void passSuggestion(const ModuleMap::KnownHeader &Known, Module **Out) {
  // A null Out means the caller wants no suggestion; the lookups below then got no place to store
  // one either.
  if (Out)
    *Out = Known.getModule();
}

} // namespace

const FileEntry *HeaderSearch::lookupIncludeFile(
    ovra::StringRef Name, SourceLocation IncludeLoc, bool IsAngled,
    const DirectoryLookup *StartEntry, const DirectoryLookup *&FoundEntry,
    ovra::ArrayRef<std::pair<const FileEntry *, const DirectoryEntry *>>
        Includers,
    ovra::SmallVectorImpl<char> *SearchPath,
    ovra::SmallVectorImpl<char> *RelativePath, Module *Requester,
    Module **SuggestedModule, bool *WasMapped, bool BypassCache,
    bool AssumeSystemIncluder) {
  // Filled by LookupFile only when the caller passed SuggestedModule; otherwise it stays
  // default-constructed and passSuggestion drops it.
  ModuleMap::KnownHeader Known;
  const FileEntry *FE = LookupFile(
      Name, IncludeLoc, IsAngled, StartEntry, FoundEntry, Includers, SearchPath,
      RelativePath, Requester, SuggestedModule ? &Known : nullptr, WasMapped,
      BypassCache, AssumeSystemIncluder);
  passSuggestion(Known, SuggestedModule);
  return FE;
}

const FileEntry *HeaderSearch::lookupSubframeworkHeader(
    ovra::StringRef Name, const FileEntry *ContextFile,
    ovra::SmallVectorImpl<char> *SearchPath,
    ovra::SmallVectorImpl<char> *RelativePath, Module *Requester,
    Module **SuggestedModule) {
  ModuleMap::KnownHeader Known;
  const FileEntry *FE =
      LookupSubframeworkHeader(Name, ContextFile, SearchPath, RelativePath,
                               Requester, SuggestedModule ? &Known : nullptr);
  passSuggestion(Known, SuggestedModule);
  return FE;
}

const DirectoryLookup *
HeaderSearch::nextSearchPathEntry(const DirectoryLookup *E) {
  unsigned I = indexOf(E);
  // An index at or past the size gives the end pointer, so the result stays within one past the
  // last entry. For the last entry the step below yields that same end pointer.
  if (I >= pathEntries.size())
    return pathEntries.data() + pathEntries.size();
  return pathEntries.data() + I + 1;
}

// Inserts a plain user directory at the end of the quoted or the angled group. With
// firstAngledEntry 2 and firstSystemEntry 5, a quoted directory goes in at 2 and the indices
// become 3 and 6; an angled one goes in at 5 and only firstSystemEntry moves, to 6.
void HeaderSearch::addRecoveryDirectory(const DirectoryEntry *Dir,
                                        bool IsAngled) {
  DirectoryLookup Entry(Dir, SrcMgr::C_User, /*IsFramework=*/false);
  // The old address, count and position must be saved before the insert, which may move the
  // storage. relocateEntry needs them to translate pointers taken earlier, and only the latest
  // insertion is remembered.
  entriesBeforeInsert = reinterpret_cast<uintptr_t>(pathEntries.data());
  countBeforeInsert = pathEntries.size();
  insertedAt = IsAngled ? firstSystemEntry : firstAngledEntry;
  pathEntries.insert(pathEntries.begin() + insertedAt, Entry);
  if (!IsAngled)
    ++firstAngledEntry;
  ++firstSystemEntry;
  // Cached indices would skip the new entry.
  nameCache.clear();
}

const DirectoryLookup *HeaderSearch::relocateEntry(const DirectoryLookup *E) {
  // The old storage may be freed: addresses are compared as integers only.
  uintptr_t P = reinterpret_cast<uintptr_t>(E);
  uintptr_t Size = sizeof(DirectoryLookup);
  // The upper bound is inclusive, so an old end pointer is translated too. A pointer outside the
  // old range, or not on an entry boundary, is returned unchanged; before any insertion the range
  // is empty and E comes back as it was.
  if (!E || P < entriesBeforeInsert ||
      P > entriesBeforeInsert + countBeforeInsert * Size ||
      (P - entriesBeforeInsert) % Size != 0)
    return E;
  size_t Index = (P - entriesBeforeInsert) / Size;
  // Entries from the insertion point on moved up by one. With insertedAt 2, old index 1 stays 1,
  // while 2 becomes 3.
  if (Index >= insertedAt)
    ++Index;
  return pathEntries.data() + Index;
}

ovra::StringRef HeaderSearch::getIncludeAlias(ovra::StringRef Name) {
  // A missing table and a missing alias both give an empty reference. A hit refers to the string
  // held in the table, so it lasts no longer than that entry.
  if (!includeAliases)
    return ovra::StringRef();
  auto It = includeAliases->find(Name);
  if (It == includeAliases->end())
    return ovra::StringRef();
  return It->second;
}

void HeaderSearch::markFileIncludedOnce(const FileEntry *File) {
  HeaderFileInfo &HFI = getFileInfo(File);
  HFI.importOnce = true;
  HFI.pragmaOnceSeen = true;
}

// Asking about a file without a record creates one, which may invalidate references that
// getFileInfo returned earlier.
unsigned HeaderSearch::getFoundCharacteristic(const FileEntry *File) {
  return getFileInfo(File).foundCharacteristic;
}

bool HeaderSearch::shouldEnterIncludeFile(Preprocessor &PP,
                                          const FileEntry *File, bool IsImport,
                                          bool WithModules,
                                          Module *LocalModule) {
  return ShouldEnterIncludeFile(PP, File, IsImport, WithModules, LocalModule);
}

// Not a pure query: a header below an umbrella directory may get an inferred submodule here.
// Headers that may only be included textually yield an empty result.
Module *HeaderSearch::findOwningModule(const FileEntry *File) {
  return moduleMap.findModuleForHeader(File, /*AllowTextual=*/false)
      .getModule();
}

void HeaderSearch::diagnoseHeaderInclusion(Module *RequestingModule,
                                           bool RequestingModuleIsInterface,
                                           SourceLocation FilenameLoc,
                                           ovra::StringRef Filename,
                                           const FileEntry *File) {
  moduleMap.diagnoseHeaderInclusion(RequestingModule,
                                    RequestingModuleIsInterface, FilenameLoc,
                                    Filename, File);
}

void HeaderSearch::resolveModuleReferences(Module *M) {
  // Quietly: what does not resolve yet stays pending for a later try.
  moduleMap.resolveExports(M, /*Complain=*/false);
  moduleMap.resolveUses(M, /*Complain=*/false);
  moduleMap.resolveConflicts(M, /*Complain=*/false);
}
