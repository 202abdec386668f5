//===- HeaderSearch.cpp - Include-name lookup and include state -----------===//

#include "HeaderSearch/HeaderSearch.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/FileManager.h"
#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Basic/VirtualFileSystem.h"
#include "HeaderSearch/HeaderMap.h"
#include "Preprocessor/ClientHooks.h"
#include "Preprocessor/Preprocessor.h"
#include "System/Path.h"

#include <cstring>

using namespace tresk;
namespace path = ovra::sys::path;

// Resolves include names to files and keeps the per-file state that decides whether a file is
// entered again. HeaderSearch::LookupFile tries the includers' directories, then walks
// pathEntries, where each DirectoryLookup searches one plain directory, framework directory or
// header map and calls back into HeaderSearch for the framework cache and module ownership. Those
// ownership checks load module maps on demand and can refuse a file to a module that has not
// declared the dependency. The per-file and per-name tables can grow during nested calls, so
// records are copied out or fetched again instead of being held across such calls.
IncludeGuardQueries::~IncludeGuardQueries() = default;

namespace {
enum : unsigned {
  diag_ext_pp_microsoft_include = 907,
};
} // namespace

//===----------------------------------------------------------------------===//
// DirectoryLookup
//===----------------------------------------------------------------------===//

ovra::StringRef DirectoryLookup::getName() const {
  // A header map is named by its own file; normal and framework entries both answer through
  // getDir().
  if (isHeaderMap())
    return getHeaderMap()->getFileName();
  return getDir()->getName();
}

// Searches this one entry. Name is in-out: a header map with a relative target repoints it into
// RewrittenName, so the caller has to copy the text before that buffer is reused. NameRewritten
// can be true even when null is returned, because later entries must then be tried under the new
// name. An entry may fill the path outputs and still fail, so they are meaningful only when a file
// comes back.
const FileEntry *DirectoryLookup::LookupFile(
    ovra::StringRef &Name, HeaderSearch &HS, SourceLocation IncludeLoc,
    ovra::SmallVectorImpl<char> *SearchPathOut,
    ovra::SmallVectorImpl<char> *RelativePathOut, Module *Requester,
    ModuleMap::KnownHeader *ModuleSuggestion, bool &MarkedSystem,
    bool &NameRewritten, ovra::SmallVectorImpl<char> &RewrittenName) const {
  (void)IncludeLoc;
  MarkedSystem = false;
  NameRewritten = false;

  if (isNormalDir()) {
    ovra::SmallString<1024> Path(getDir()->getName());
    path::append(Path, Name);
    if (SearchPathOut) {
      SearchPathOut->clear();
      ovra::StringRef D = getDir()->getName();
      SearchPathOut->append(D.begin(), D.end());
    }
    if (RelativePathOut) {
      RelativePathOut->clear();
      RelativePathOut->append(Name.begin(), Name.end());
    }
    const FileEntry *File =
        HS.getFileMgr().getFile(Path.str(), /*OpenFile=*/true);
    if (!File)
      return nullptr;
    // A file that exists but is owned by a module Requester may not use counts as not found, and
    // the caller's walk goes on to later entries. Passing getDir() as the root stops the module
    // map search at this directory.
    if (!HS.findUsableModuleForHeader(File, getDir(), Requester,
                                      ModuleSuggestion,
                                      isSystemHeaderDirectory()))
      return nullptr;
    return File;
  }

  if (isFramework())
    return DoFrameworkLookup(Name, HS, SearchPathOut, RelativePathOut,
                             Requester, ModuleSuggestion, MarkedSystem);

  const HeaderMap *HM = getHeaderMap();
  ovra::SmallString<1024> Mapped;
  ovra::StringRef Dest = HM->lookupFilename(Name, Mapped);
  if (Dest.empty())
    return nullptr;

  const FileEntry *Result;
  if (path::is_relative(Dest)) {
    // A relative result renames the include; the same map must list the
    // new name too, else later entries are searched under it.
    RewrittenName.clear();
    RewrittenName.append(Dest.begin(), Dest.end());
    // If the map sends "Foo.h" to "Foo/Foo.h", Name becomes "Foo/Foo.h" and is looked up in this
    // same map at once. When that yields no file, the entries after this one are asked for
    // "Foo/Foo.h".
    Name = ovra::StringRef(RewrittenName.begin(), RewrittenName.size());
    NameRewritten = true;
    Result = HM->LookupFile(Name, HS.getFileMgr());
  } else {
    // An absolute target names the file itself, so Name stays as written and is what
    // RelativePathOut reports.
    Result = HS.getFileMgr().getFile(Dest);
  }
  if (Result) {
    // For a header map the reported search path is the map file's own name, not a directory.
    if (SearchPathOut) {
      SearchPathOut->clear();
      ovra::StringRef N = HM->getFileName();
      SearchPathOut->append(N.begin(), N.end());
    }
    if (RelativePathOut) {
      RelativePathOut->clear();
      RelativePathOut->append(Name.begin(), Name.end());
    }
  }
  return Result;
}

// Splits Name at its first slash: "Foo/Bar/Baz.h" gives FwName "Foo" and Rest "Bar/Baz.h", tried
// as Foo.framework/Headers/Bar/Baz.h and then under PrivateHeaders. A name without a slash is not
// a framework include and fails at once. The entry that first has the framework directory claims
// FwName in the cache even if the header itself is missing there, and other entries then refuse
// that framework.
const FileEntry *DirectoryLookup::DoFrameworkLookup(
    ovra::StringRef Name, HeaderSearch &HS,
    ovra::SmallVectorImpl<char> *SearchPathOut,
    ovra::SmallVectorImpl<char> *RelativePathOut, Module *Requester,
    ModuleMap::KnownHeader *ModuleSuggestion, bool &MarkedSystem) const {
  FileManager &FM = HS.getFileMgr();
  size_t Slash = Name.find('/');
  if (Name.empty() || Slash == ovra::StringRef::npos)
    return nullptr;
  ovra::StringRef FwName = Name.substr(0, Slash);
  ovra::StringRef Rest = Name.substr(Slash + 1);

  // A framework is only ever found in the entry where it was first found.
  // The record is re-fetched after every call that could add to the cache.
  {
    HeaderSearch::FrameworkCacheEntry &CE = HS.lookupFrameworkCache(FwName);
    if (CE.location && CE.location != getFrameworkDir())
      return nullptr;
  }

  ovra::SmallString<1024> FrameworkPath;
  FrameworkPath += getFrameworkDir()->getName();
  if (FrameworkPath.empty() || FrameworkPath.back() != '/')
    FrameworkPath.push_back('/');
  FrameworkPath += FwName;
  FrameworkPath += ".framework/";

  // The directory must exist before the claim is recorded; otherwise a miss here would shut out
  // the later entry that really holds the framework.
  if (!HS.lookupFrameworkCache(FwName).location) {
    if (!FM.getDirectory(FrameworkPath.str()))
      return nullptr;
    bool Marked = false;
    // Only a user entry needs the marker check: HeaderSearch::LookupFile uses MarkedSystem to
    // promote C_User to C_System and leaves other characteristics alone.
    if (getDirCharacteristic() == SrcMgr::C_User) {
      ovra::SmallString<1024> Marker(FrameworkPath);
      Marker += ".system_framework";
      Marked = FM.getVirtualFileSystem()->exists(Marker.str());
    }
    HeaderSearch::FrameworkCacheEntry &CE = HS.lookupFrameworkCache(FwName);
    CE.location = getFrameworkDir();
    CE.markedSystem = Marked;
  }

  // Read from the cache so that lookups after the claiming one get the same answer without probing
  // for the marker again.
  MarkedSystem = HS.lookupFrameworkCache(FwName).markedSystem;
  if (RelativePathOut) {
    RelativePathOut->clear();
    RelativePathOut->append(Rest.begin(), Rest.end());
  }

  // Offset just past ".framework/", where "Private" is inserted on the second try to turn Headers
  // into PrivateHeaders in both buffers. For "/L/Foo.framework/" it is 17. The search path drops
  // its final slash, which lies after this offset, so the same offset fits both.
  unsigned OrigSize = FrameworkPath.size();
  FrameworkPath += "Headers/";
  if (SearchPathOut) {
    SearchPathOut->clear();
    SearchPathOut->append(FrameworkPath.begin(), FrameworkPath.end() - 1);
  }
  FrameworkPath += Rest;
  const FileEntry *FE =
      FM.getFile(FrameworkPath.str(), /*OpenFile=*/!ModuleSuggestion);
  if (!FE) {
    // Try PrivateHeaders.
    const char *Private = "Private";
    FrameworkPath.insert(FrameworkPath.begin() + OrigSize, Private,
                         Private + strlen(Private));
    if (SearchPathOut) {
      SearchPathOut->insert(SearchPathOut->begin() + OrigSize, Private,
                            Private + strlen(Private));
    }
    FE = FM.getFile(FrameworkPath.str(), /*OpenFile=*/!ModuleSuggestion);
    if (!FE)
      return nullptr;
  }

  bool IsSystem = getDirCharacteristic() != SrcMgr::C_User;
  // Module maps matter only if a suggestion is wanted or the requester restricts its includes. The
  // walk climbs from the header's directory to the nearest .framework directory, for example from
  // Foo.framework/Headers/Sub through Headers to Foo.framework, and leaves finding an enclosing
  // framework to the callee.
  if (ModuleSuggestion || (Requester && Requester->noUndeclaredIncludes)) {
    ovra::StringRef Dir = FE->getDir()->getName();
    while (true) {
      if (!FM.getDirectory(Dir))
        break;
      if (path::extension(Dir) == ".framework") {
        if (!HS.findUsableModuleForFrameworkHeader(FE, Dir, Requester,
                                                   ModuleSuggestion, IsSystem))
          return nullptr;
        return FE;
      }
      Dir = path::parent_path(Dir);
      if (Dir.empty())
        break;
    }
    // No .framework directory was reached, so the ordinary check is used. The null root lets its
    // module map search climb until the path has no parent left.
    if (!HS.findUsableModuleForHeader(FE, nullptr, Requester, ModuleSuggestion,
                                      IsSystem))
      return nullptr;
  }
  return FE;
}

//===----------------------------------------------------------------------===//
// HeaderSearch: set-up
//===----------------------------------------------------------------------===//

HeaderSearch::HeaderSearch(HeaderSearchSettings &Settings, SourceManager &SM,
                           DiagnosticsEngine &Diags,
                           const LangOptions &LangOpts,
                           const TargetInfo *Target)
    : settings(Settings), diagnostics(&Diags),
      fileManager(&SM.getFileManager()),
      moduleMap(SM, Diags, LangOpts, Target, *this) {}

HeaderSearch::~HeaderSearch() = default;

// Entries before AngledStart serve quoted names only. With five entries and AngledStart 2, a
// quoted name walks entries 0 to 4 and an angled one 2 to 4, unless a start entry is given. The
// name cache holds indices into the old list and must be emptied with it. DirectoryLookup pointers
// obtained from earlier lookups do not survive this call.
void HeaderSearch::setSearchPaths(std::vector<DirectoryLookup> Entries,
                                  unsigned AngledStart, unsigned SystemStart,
                                  bool NoIncluderDirectories) {
  pathEntries = std::move(Entries);
  firstAngledEntry = AngledStart;
  firstSystemEntry = SystemStart;
  skipIncluderDirectories = NoIncluderDirectories;
  nameCache.clear();
}

void HeaderSearch::addSearchPath(const DirectoryLookup &Entry, bool IsAngled) {
  if (IsAngled) {
    pathEntries.push_back(Entry);
  } else {
    // A quoted entry joins the end of the quoted run, so both boundaries move up by one: with
    // boundaries 1 and 3 it lands at index 1 and they become 2 and 4. Insertion shifts or
    // reallocates the entries, so pointers handed out earlier through FoundEntry must not be used
    // as a StartEntry afterwards.
    pathEntries.insert(pathEntries.begin() + firstAngledEntry, Entry);
    ++firstAngledEntry;
    ++firstSystemEntry;
  }
  // Cached indices would skip or misname the new entry.
  nameCache.clear();
}

// E must point into pathEntries itself; the subtraction has no meaning for a copy of an entry.
unsigned HeaderSearch::indexOf(const DirectoryLookup *E) const {
  return static_cast<unsigned>(E - pathEntries.data());
}

//===----------------------------------------------------------------------===//
// HeaderSearch: lookup
//===----------------------------------------------------------------------===//

const FileEntry *HeaderSearch::LookupFile(
    ovra::StringRef Name, SourceLocation IncludeLoc, bool IsAngled,
    const DirectoryLookup *StartEntry, const DirectoryLookup *&FoundEntry,
    ovra::ArrayRef<std::pair<const FileEntry *, const DirectoryEntry *>>
        Includers,
    ovra::SmallVectorImpl<char> *SearchPathOut,
    ovra::SmallVectorImpl<char> *RelativePathOut, Module *Requester,
    ModuleMap::KnownHeader *ModuleSuggestion, bool *WasMapped, bool BypassCache,
    bool AssumeSystemIncluder) {
  // Both outputs are reset before the first early return, so a caller that reuses its variables
  // does not see values from a previous lookup.
  if (WasMapped)
    *WasMapped = false;
  if (ModuleSuggestion)
    *ModuleSuggestion = ModuleMap::KnownHeader();
  // A name holding a NUL names no file. The file manager finds none for
  // it either, but the search would still fill the framework cache, the
  // name cache and the path outputs, and load framework module maps.
  if (Name.contains('\0'))
    return nullptr;
  // A file found beside an includer leaves FoundEntry as the caller set
  // it: the includer's own entry, where include_next then goes on.

  if (path::is_absolute(Name)) {
    // An absolute name belongs to no search entry. It also has no "next" entry to continue from,
    // so a lookup with a StartEntry fails.
    FoundEntry = nullptr;
    if (StartEntry)
      return nullptr;
    if (SearchPathOut)
      SearchPathOut->clear();
    if (RelativePathOut) {
      RelativePathOut->clear();
      RelativePathOut->append(Name.begin(), Name.end());
    }
    const FileEntry *FE = fileManager->getFile(Name, /*OpenFile=*/true);
    if (!FE)
      return nullptr;
    // With the file's own directory as root, only that directory is checked for a module map.
    if (!findUsableModuleForHeader(FE, FE->getDir(), Requester,
                                   ModuleSuggestion, false))
      return nullptr;
    return FE;
  }

  // The Microsoft search rule's candidate: a file found beside an outer
  // includer, returned unless the search path finds another one.
  const FileEntry *MSFE = nullptr;
  // The suggestion that goes with MSFE, kept aside because the walk over the search path writes to
  // the caller's ModuleSuggestion.
  ModuleMap::KnownHeader MSSuggestion;

  // Includer directories are tried in list order, for quoted names only. A hit beside the first
  // includer is returned at once. A hit beside a later one is returned at once only if the
  // diagnostic is ignored; otherwise it becomes MSFE and the search path is walked before the
  // choice is made.
  if (!IsAngled && !skipIncluderDirectories && !Includers.empty()) {
    ovra::SmallString<1024> TmpDir;
    bool First = true;
    for (const auto &IncluderAndDir : Includers) {
      const FileEntry *Includer = IncluderAndDir.first;
      TmpDir = IncluderAndDir.second->getName();
      // A root directory already ends with its separator.
      if (TmpDir.empty() || TmpDir.back() != '/')
        TmpDir.push_back('/');
      TmpDir.append(Name.begin(), Name.end());

      // An includer without a file has no record to consult, so the caller's assumption stands in
      // for it.
      bool IncluderIsSystem =
          Includer ? getFileInfo(Includer).foundCharacteristic != SrcMgr::C_User
                   : AssumeSystemIncluder;
      const FileEntry *FE =
          fileManager->getFile(TmpDir.str(), /*OpenFile=*/true);
      // A file refused by the module rules is treated as absent, and the next includer's directory
      // is tried.
      if (FE &&
          !findUsableModuleForHeader(
              FE, IncluderAndDir.second ? IncluderAndDir.second : FE->getDir(),
              Requester, ModuleSuggestion, IncluderIsSystem))
        FE = nullptr;
      if (FE) {
        // Without an includer file there is no state to inherit, so the copying below is skipped.
        if (!Includer)
          return FE;
        // Read the includer's values before fetching the other record: the
        // fetch may grow the table and move the includer's record.
        unsigned Characteristic, ViaIndexMap;
        ovra::StringRef FwName;
        {
          const HeaderFileInfo &From = getFileInfo(Includer);
          Characteristic = From.foundCharacteristic;
          ViaIndexMap = From.viaIndexMap;
          FwName = From.frameworkName;
        }
        HeaderFileInfo &To = getFileInfo(FE);
        // A file found beside its includer inherits the includer's standing: a neighbour of a
        // system header is a system header too. Passing on the index map mark and framework name
        // lets the neighbour's own quoted includes use the Framework/Name retry further down.
        To.foundCharacteristic = Characteristic;
        To.viaIndexMap = ViaIndexMap;
        To.frameworkName = FwName;
        if (SearchPathOut) {
          SearchPathOut->clear();
          ovra::StringRef D = IncluderAndDir.second->getName();
          SearchPathOut->append(D.begin(), D.end());
        }
        if (RelativePathOut) {
          RelativePathOut->clear();
          RelativePathOut->append(Name.begin(), Name.end());
        }
        if (First)
          return FE;
        if (diagnostics->getDiagnosticIDs()->getDiagnosticLevel(
                diag_ext_pp_microsoft_include, IncludeLoc, *diagnostics) ==
            DiagnosticIDs::LevelIgnored)
          return FE;
        MSFE = FE;
        if (ModuleSuggestion) {
          MSSuggestion = *ModuleSuggestion;
          *ModuleSuggestion = ModuleMap::KnownHeader();
        }
        break;
      }
      First = false;
    }
  }

  FoundEntry = nullptr;
  // Angled names skip the quoted-only entries. A given StartEntry overrides this for both forms
  // and is itself the first entry tried.
  unsigned Start = IsAngled ? firstAngledEntry : 0;
  if (StartEntry)
    Start = indexOf(StartEntry);

  // The record is keyed by the name as written; it is fetched again after
  // every call that may add records (and so move them).
  const ovra::StringRef WrittenName = Name;
  ovra::SmallString<64> MappedName;
  unsigned I = Start;
  {
    // The start index is stored plus one, so a search from entry 0 is stored as 1 and a stored 0
    // matches no start. On a match the walk begins at the entry that answered last time, which is
    // still asked for the file. A name remembers only its latest start: another start overwrites
    // the record.
    LookupFileCacheInfo &Cache = nameCache[WrittenName];
    if (!BypassCache && Cache.searchStart == Start + 1) {
      I = Cache.foundAt;
      // The header map that renamed the include may lie before foundAt and is then skipped, so its
      // rewrite has to be restored from the record.
      if (Cache.rewrittenName) {
        MappedName = Cache.rewrittenName;
        Name = MappedName.str();
        if (WasMapped)
          *WasMapped = true;
      }
    } else {
      // A different start may leave out the header map behind the old rewrite, so that rewrite is
      // dropped and the walk begins with the name as written.
      Cache.searchStart = Start + 1;
      Cache.rewrittenName = nullptr;
    }
  }

  ovra::SmallString<64> RewrittenName;
  for (unsigned E = static_cast<unsigned>(pathEntries.size()); I < E; ++I) {
    bool MarkedSystem = false, NameRewritten = false;
    const FileEntry *FE = pathEntries[I].LookupFile(
        Name, *this, IncludeLoc, SearchPathOut, RelativePathOut, Requester,
        ModuleSuggestion, MarkedSystem, NameRewritten, RewrittenName);
    if (NameRewritten) {
      // Keep the new name in the cache's arena; Name may point into
      // RewrittenName, which the next entry may reuse.
      char *Saved = static_cast<char *>(
          nameCache.getAllocator().Allocate(Name.size() + 1, 1));
      memcpy(Saved, Name.data(), Name.size());
      // The cache keeps a bare pointer, and a later hit recovers the length from this terminator.
      Saved[Name.size()] = '\0';
      nameCache[WrittenName].rewrittenName = Saved;
      Name = ovra::StringRef(Saved, Name.size());
      if (WasMapped)
        *WasMapped = true;
    }
    if (!FE)
      continue;

    const DirectoryLookup &Found = pathEntries[I];
    FoundEntry = &Found;
    {
      // The entry's characteristic replaces whatever an earlier lookup recorded. A marked
      // framework promotes only a user entry, and a matching prefix rule overrides both.
      HeaderFileInfo &HFI = getFileInfo(FE);
      HFI.foundCharacteristic = Found.getDirCharacteristic();
      if (Found.getDirCharacteristic() == SrcMgr::C_User && MarkedSystem)
        HFI.foundCharacteristic = SrcMgr::C_System;
      // Walked from the back so that the last matching rule wins: with "a/" as system followed by
      // "a/b/" as user, "a/b/x.h" becomes user. Rules are matched against the name after any
      // header map rewrite.
      for (auto R = systemPrefixRules.rbegin(), RE = systemPrefixRules.rend();
           R != RE; ++R) {
        if (Name.startswith(R->first)) {
          HFI.foundCharacteristic =
              R->second ? SrcMgr::C_System : SrcMgr::C_User;
          break;
        }
      }
    }
    if (Found.isIndexHeaderMap() && Name.contains('/')) {
      ovra::StringRef Fw = Name.substr(0, Name.find('/'));
      // For "Foo/Foo.h" the framework name is "Foo". It is interned in the pool because the record
      // outlives this call, while the storage behind Name may not.
      ovra::StringRef Uniqued = frameworkNamePool.insert(Fw).first->getKey();
      HeaderFileInfo &HFI = getFileInfo(FE);
      HFI.viaIndexMap = true;
      HFI.frameworkName = Uniqued;
    }

    // If the walk arrives at the very file held in MSFE there is no conflict, so it is returned as
    // an ordinary find without a diagnostic. A different file loses to MSFE, and the saved
    // suggestion replaces the one just computed.
    if (MSFE && MSFE != FE) {
      diagnostics->Report(IncludeLoc, diag_ext_pp_microsoft_include)
          << MSFE->getName();
      if (ModuleSuggestion)
        *ModuleSuggestion = MSSuggestion;
      return MSFE;
    }
    nameCache[WrittenName].foundAt = I;
    return FE;
  }

  // A quoted name inside a framework header found through an index header
  // map: retry as Framework/Name.
  if (!Includers.empty() && Includers.front().first && !IsAngled &&
      !Name.contains('/')) {
    const FileEntry *Includer = Includers.front().first;
    bool ViaIndex;
    ovra::StringRef FwName;
    {
      // Copied out in its own scope, since the nested lookup below may grow the table and leave a
      // reference to this record dangling.
      const HeaderFileInfo &IncluderInfo = getFileInfo(Includer);
      ViaIndex = IncluderInfo.viaIndexMap;
      FwName = IncluderInfo.frameworkName;
    }
    if (ViaIndex) {
      // If the includer belongs to framework Foo and asks for "B.h", the nested lookup searches
      // for "Foo/B.h" as an angled name. Being angled and containing a slash, that name cannot
      // trigger another retry, so the recursion is one level deep.
      ovra::SmallString<128> ScratchFilename(FwName);
      ScratchFilename.push_back('/');
      ScratchFilename.append(Name.begin(), Name.end());
      const FileEntry *FE = LookupFile(
          ScratchFilename.str(), IncludeLoc, /*IsAngled=*/true, StartEntry,
          FoundEntry, Includers.front(), SearchPathOut, RelativePathOut,
          Requester, ModuleSuggestion, WasMapped, /*BypassCache=*/false,
          /*AssumeSystemIncluder=*/false);
      if (MSFE && MSFE != FE) {
        diagnostics->Report(IncludeLoc, diag_ext_pp_microsoft_include)
            << MSFE->getName();
        if (ModuleSuggestion)
          *ModuleSuggestion = MSSuggestion;
        return MSFE;
      }
      // Read into a local first, because the second access may add a record and move this one. A
      // repeated lookup of the short name then starts its walk at the nested lookup's index before
      // it comes back to this retry.
      unsigned FoundAt = nameCache[ScratchFilename.str()].foundAt;
      nameCache[WrittenName].foundAt = FoundAt;
      return FE;
    }
  }

  // The search path had nothing, so the file beside the outer includer is the result. It is still
  // diagnosed, and its suggestion is put back.
  if (MSFE) {
    diagnostics->Report(IncludeLoc, diag_ext_pp_microsoft_include)
        << MSFE->getName();
    if (ModuleSuggestion)
      *ModuleSuggestion = MSSuggestion;
    return MSFE;
  }
  // An index past the end records a miss: with four entries it is 4, and a repeat from the same
  // start skips the whole walk until the search paths change.
  nameCache[WrittenName].foundAt = static_cast<uint32_t>(pathEntries.size());
  return nullptr;
}

// Looks for a framework nested in the one that holds ContextFile. From
// /L/Foo.framework/Headers/A.h, the name "Sub/X.h" is tried as
// /L/Foo.framework/Frameworks/Sub.framework/Headers/X.h and then under PrivateHeaders. ContextFile
// must not be null, since its name supplies the outer path.
const FileEntry *HeaderSearch::LookupSubframeworkHeader(
    ovra::StringRef Name, const FileEntry *ContextFile,
    ovra::SmallVectorImpl<char> *SearchPathOut,
    ovra::SmallVectorImpl<char> *RelativePathOut, Module *Requester,
    ModuleMap::KnownHeader *ModuleSuggestion) {
  // A name holding a NUL names no file: refused before the framework cache
  // and the path outputs are touched.
  size_t Slash = Name.find('/');
  if (Name.empty() || Slash == ovra::StringRef::npos || Name.contains('\0'))
    return nullptr;

  // The includer must itself live in a framework.
  ovra::StringRef ContextName = ContextFile->getName();
  size_t FwPos = 0;
  // The first ".framework" followed by a separator is taken, which is the outermost framework in
  // the path. A match inside a longer word such as ".frameworks/", or at the very end of the name,
  // is passed over and the scan resumes behind it.
  while (true) {
    FwPos = ContextName.find(".framework", FwPos);
    if (FwPos == ovra::StringRef::npos)
      return nullptr;
    size_t After = FwPos + strlen(".framework");
    if (After < ContextName.size() &&
        (ContextName[After] == '/' || ContextName[After] == '\\')) {
      FwPos = After;
      break;
    }
    FwPos = After;
  }

  ovra::StringRef SubName = Name.substr(0, Slash);
  ovra::StringRef Rest = Name.substr(Slash + 1);
  // FwPos is the position of the separator, so adding one keeps it in the prefix.
  ovra::SmallString<1024> FrameworkName(ContextName.substr(0, FwPos + 1));
  FrameworkName += "Frameworks/";
  FrameworkName += SubName;
  FrameworkName += ".framework/";

  // A record that already holds a directory: its short key is compared
  // with the full path, and equal lengths with different bytes fail.
  if (frameworkCache[SubName].location &&
      SubName.size() == FrameworkName.size() && SubName != FrameworkName.str())
    return nullptr;
  if (!frameworkCache[SubName].location) {
    const DirectoryEntry *Dir = fileManager->getDirectory(FrameworkName.str());
    if (!Dir)
      return nullptr;
    frameworkCache[SubName].location = Dir;
  }

  if (RelativePathOut) {
    RelativePathOut->clear();
    RelativePathOut->append(Rest.begin(), Rest.end());
  }

  unsigned OrigSize = FrameworkName.size();
  ovra::SmallString<1024> HeadersPath(FrameworkName);
  HeadersPath += "Headers/";
  if (SearchPathOut) {
    SearchPathOut->clear();
    SearchPathOut->append(HeadersPath.begin(), HeadersPath.end() - 1);
  }
  HeadersPath += Rest;
  const FileEntry *FE = fileManager->getFile(HeadersPath.str(), true);
  if (!FE) {
    HeadersPath.resize(OrigSize);
    HeadersPath += "PrivateHeaders/";
    if (SearchPathOut) {
      SearchPathOut->clear();
      SearchPathOut->append(HeadersPath.begin(), HeadersPath.end() - 1);
    }
    HeadersPath += Rest;
    FE = fileManager->getFile(HeadersPath.str(), true);
    if (!FE)
      return nullptr;
  }

  // The value goes through a local because fetching the second record may grow the table and move
  // the first.
  unsigned Characteristic = getFileInfo(ContextFile).foundCharacteristic;
  getFileInfo(FE).foundCharacteristic = Characteristic;

  FrameworkName.pop_back(); // the final '/'
  if (!findUsableModuleForFrameworkHeader(FE, FrameworkName.str(), Requester,
                                          ModuleSuggestion,
                                          /*IsSystemFramework=*/false))
    return nullptr;
  return FE;
}

//===----------------------------------------------------------------------===//
// HeaderSearch: include state
//===----------------------------------------------------------------------===//

void HeaderSearch::mergeExternal(HeaderFileInfo &HFI, const FileEntry *File) {
  // Set before asking, so the external source is consulted once per record whatever it answers.
  HFI.externalMerged = true;
  HeaderFileInfo Other = externalHeaderInfo->lookupHeaderInfo(File);
  // Without this flag the answer carries no external record, and the local one is left as it is.
  if (!Other.externalOnly)
    return;
  // Flags and counts accumulate, so a local count of 2 and an external count of 3 give 5. The
  // guard macro is taken over only when neither a macro nor an id is known locally, whereas the
  // characteristic and the index map mark are overwritten by the external values.
  HFI.importOnce |= Other.importOnce;
  HFI.pragmaOnceSeen |= Other.pragmaOnceSeen;
  HFI.inModule |= Other.inModule;
  HFI.entryCount = static_cast<uint16_t>(HFI.entryCount + Other.entryCount);
  if (!HFI.guardMacro && !HFI.guardMacroId) {
    HFI.guardMacro = Other.guardMacro;
    HFI.guardMacroId = Other.guardMacroId;
  }
  HFI.foundCharacteristic = Other.foundCharacteristic;
  HFI.viaIndexMap = Other.viaIndexMap;
  // Has to come before filledIn is set below. A record with no local data becomes external-only,
  // while one that already had data keeps its flag.
  HFI.externalOnly = HFI.filledIn ? HFI.externalOnly : 1;
  HFI.filledIn = true;
  if (HFI.frameworkName.empty())
    HFI.frameworkName = Other.frameworkName;
}

// Records are indexed by the file's UID and created on demand: UID 7 grows the table to at least 8
// slots. The returned reference dies when a later call grows the table. Calling this also claims
// the record as local by clearing externalOnly, even if the caller only reads; getExistingFileInfo
// looks without claiming.
HeaderFileInfo &HeaderSearch::getFileInfo(const FileEntry *File) {
  unsigned Index = File->getUID();
  if (includeStates.size() <= Index)
    includeStates.resize(Index + 1);
  HeaderFileInfo &HFI = includeStates[Index];
  if (externalHeaderInfo && !HFI.externalMerged)
    mergeExternal(HFI, File);
  HFI.filledIn = true;
  HFI.externalOnly = false;
  return HFI;
}

// Returns null when nothing is known about File. With WantExternal false, only records holding
// local data count. With WantExternal true and an external source set, the table may grow, which
// invalidates references obtained earlier.
const HeaderFileInfo *HeaderSearch::getExistingFileInfo(const FileEntry *File,
                                                        bool WantExternal) {
  unsigned Index = File->getUID();
  HeaderFileInfo *HFI;
  if (externalHeaderInfo) {
    if (Index >= includeStates.size()) {
      if (!WantExternal)
        return nullptr;
      includeStates.resize(Index + 1);
    }
    HFI = &includeStates[Index];
    // Tested before the merge, which could otherwise fill an empty record with external data the
    // caller did not ask for.
    if (!WantExternal && (!HFI->filledIn || HFI->externalOnly))
      return nullptr;
    if (!HFI->externalMerged)
      mergeExternal(*HFI, File);
  } else {
    if (Index >= includeStates.size())
      return nullptr;
    HFI = &includeStates[Index];
  }
  if (!HFI->filledIn || (HFI->externalOnly && !WantExternal))
    return nullptr;
  return HFI;
}

void HeaderSearch::MarkFileModuleHeader(const FileEntry *File,
                                        ModuleMap::ModuleHeaderRole Role,
                                        bool InCurrentModule) {
  // Outside the current module, a textual header or one already marked has nothing to change.
  // Returning here avoids getFileInfo, which would turn an external-only record into a local one.
  if (!InCurrentModule) {
    if (Role & ModuleMap::TextualHeader)
      return;
    const HeaderFileInfo *Existing = getExistingFileInfo(File, true);
    if (Existing && Existing->inModule)
      return;
  }
  HeaderFileInfo &HFI = getFileInfo(File);
  // Marks are only added, not withdrawn. A textual header of the current module gets
  // inCurrentModule but gains no inModule mark.
  HFI.inModule |= !(Role & ModuleMap::TextualHeader);
  HFI.inCurrentModule |= InCurrentModule;
}

// The preprocessor contributes only its language options here.
bool HeaderSearch::ShouldEnterIncludeFile(Preprocessor &PP,
                                          const FileEntry *File, bool IsImport,
                                          bool WithModules,
                                          Module *LocalModule) {
  return ShouldEnterIncludeFile(PP.getLangOpts(), File, IsImport, WithModules,
                                LocalModule);
}

// Two gates in a row: the once-only rule, then the guard macro. A true result also counts the
// entry, so this must be asked once per include directive, and only when the file will really be
// entered.
bool HeaderSearch::ShouldEnterIncludeFile(const LangOptions &LangOpts,
                                          const FileEntry *File, bool IsImport,
                                          bool WithModules,
                                          Module *LocalModule) {
  // Set when the once-only rule applies: an import of a file entered before, or a plain include of
  // a file that was imported at some point. The first import sees a count of 0 and passes.
  bool TryReenter = false;
  {
    HeaderFileInfo &HFI = getFileInfo(File);
    if (IsImport) {
      HFI.importOnce = true;
      TryReenter = HFI.entryCount != 0;
    } else if (HFI.importOnce) {
      TryReenter = true;
    }
  }

  // Yields the guard macro, or null if none is known. An outdated identifier is refreshed before
  // its definition is tested, and a guard known only by id is resolved and stored so that the
  // translation need not be repeated. The record is fetched anew after each external call, which
  // may have grown the table.
  auto ResolveGuard = [&]() -> const IdentifierInfo * {
    HeaderFileInfo &HFI = getFileInfo(File);
    if (HFI.guardMacro) {
      if (HFI.guardMacro->isOutOfDate() && externalIdentifiers)
        externalIdentifiers->refreshIdentifier(
            const_cast<IdentifierInfo *>(HFI.guardMacro));
    } else if (externalIdentifiers && HFI.guardMacroId) {
      const IdentifierInfo *II =
          externalIdentifiers->identifierById(HFI.guardMacroId);
      getFileInfo(File).guardMacro = II;
    }
    return getFileInfo(File).guardMacro;
  };

  if (TryReenter) {
    if (!WithModules)
      return false;
    moduleMap.resolveHeaderDirectives(File);
    // With modules, a once-only file can still be entered in two cases: it is a builtin header, in
    // the builtin directory, of the module being built, or it belongs to no module and has a guard
    // macro. In both cases the guard check below still applies.
    bool Allowed;
    {
      const HeaderFileInfo &HFI = getFileInfo(File);
      bool Builtin =
          HFI.inModule && HFI.inCurrentModule &&
          moduleMap.getBuiltinIncludeDir() &&
          moduleMap.getBuiltinIncludeDir() == File->getDir() &&
          ModuleMap::isBuiltinHeader(path::filename(File->getName()));
      Allowed = Builtin;
      if (!Allowed && !HFI.inModule)
        Allowed = ResolveGuard() != nullptr;
    }
    if (!Allowed)
      return false;
  }

  // For a local module the guard must be defined within that module when guardQueries is set, so a
  // definition made elsewhere does not suppress the file. Otherwise the identifier's own flag
  // decides, but with modules enabled and guardQueries set it also needs confirmation there.
  if (const IdentifierInfo *Guard = ResolveGuard()) {
    bool Skip;
    if (LocalModule)
      Skip = guardQueries
                 ? guardQueries->isMacroDefinedInLocalModule(Guard, LocalModule)
                 : Guard->hasMacroDefinition();
    else
      Skip = Guard->hasMacroDefinition() &&
             (!LangOpts.modulesEnabled || !guardQueries ||
              guardQueries->hasDefinitionOrModuleMacros(Guard));
    if (Skip)
      return false;
  }

  // Fetched again because resolving the guard may have moved the record. The count set here is
  // what makes the next import of this file subject to the once-only rule.
  HeaderFileInfo &HFI = getFileInfo(File);
  ++HFI.entryCount;
  return true;
}

void HeaderSearch::setGuardMacro(const FileEntry *File,
                                 const IdentifierInfo *Macro) {
  getFileInfo(File).guardMacro = Macro;
}

// Goes through getFileInfo, so merely asking for the count creates or claims the record.
unsigned HeaderSearch::getEntryCount(const FileEntry *File) {
  return getFileInfo(File).entryCount;
}

bool HeaderSearch::isHeaderInUnavailableModule(const FileEntry *Header) {
  return moduleMap.isHeaderInUnavailableModule(Header);
}

//===----------------------------------------------------------------------===//
// HeaderSearch: modules
//===----------------------------------------------------------------------===//

Module *HeaderSearch::lookupModule(ovra::StringRef ModuleName,
                                   bool AllowSearch) {
  // A module that is already known is returned without touching the file system, even when
  // searching is not allowed.
  if (Module *M = moduleMap.findModule(ModuleName))
    return M;
  if (!AllowSearch || !settings.implicitModuleMaps)
    return nullptr;
  ovra::StringRef SearchName = ModuleName;
  Module *M = lookupModule(ModuleName, SearchName);
  // A private module may live in the framework of its public counterpart. "Foo_Private" loses 8
  // characters and "FooPrivate" loses 7, and both then search Foo.framework. The module asked for
  // keeps its full name; only the directory searched changes.
  if (!M && SearchName.endswith("_Private")) {
    SearchName = SearchName.drop_back(8);
    M = lookupModule(ModuleName, SearchName);
  }
  if (!M && SearchName.endswith("Private")) {
    SearchName = SearchName.drop_back(7);
    M = lookupModule(ModuleName, SearchName);
  }
  return M;
}

// Tests for the module after each load and stops as soon as it is known. A plain directory is
// tried in widening steps: its own map, the map in a subdirectory named after the module, then all
// its immediate subdirectories. Header maps are skipped because they have no directory to hold a
// module map.
Module *HeaderSearch::lookupModule(ovra::StringRef ModuleName,
                                   ovra::StringRef SearchName) {
  for (unsigned I = 0; I != pathEntries.size(); ++I) {
    if (pathEntries[I].isHeaderMap())
      continue;
    bool IsSystem = pathEntries[I].isSystemHeaderDirectory();
    if (pathEntries[I].isFramework()) {
      ovra::SmallString<128> FrameworkDirName(
          pathEntries[I].getDir()->getName());
      path::append(FrameworkDirName, SearchName + ".framework");
      const DirectoryEntry *FrameworkDir =
          fileManager->getDirectory(FrameworkDirName.str());
      if (!FrameworkDir)
        continue;
      if (Module *M = moduleMap.findModule(ModuleName))
        return M;
      ModuleMapLoadResult R = loadModuleMapFile(FrameworkDir, IsSystem, true);
      // The lookup just above failed with this map already loaded, so asking again could not
      // succeed.
      if (R == ModuleMapLoadResult::LoadedBefore ||
          R == ModuleMapLoadResult::NoSuchDirectory)
        continue;
      // A framework without a usable map can still provide its module by inference.
      if (R == ModuleMapLoadResult::Invalid && settings.implicitModuleMaps)
        moduleMap.inferFrameworkModule(FrameworkDir, IsSystem, nullptr);
      if (Module *M = moduleMap.findModule(ModuleName))
        return M;
      continue;
    }

    const DirectoryEntry *Dir = pathEntries[I].getDir();
    if (loadModuleMapFile(Dir, IsSystem, false) ==
        ModuleMapLoadResult::LoadedNow) {
      if (Module *M = moduleMap.findModule(ModuleName))
        return M;
    }
    // This uses ModuleName, not SearchName: the shortened private name applies to framework
    // directories only.
    ovra::SmallString<128> NestedModuleMapDirName(Dir->getName());
    path::append(NestedModuleMapDirName, ModuleName);
    if (const DirectoryEntry *Nested =
            fileManager->getDirectory(NestedModuleMapDirName.str())) {
      if (loadModuleMapFile(Nested, IsSystem, false) ==
          ModuleMapLoadResult::LoadedNow) {
        if (Module *M = moduleMap.findModule(ModuleName))
          return M;
      }
    }
    if (!pathEntries[I].haveSearchedAllModuleMaps()) {
      loadSubdirectoryModuleMaps(pathEntries[I]);
      if (Module *M = moduleMap.findModule(ModuleName))
        return M;
    }
  }
  return nullptr;
}

// Remembers parse outcomes per directory. A directory without a map file reports Invalid but is
// not recorded, so a later call probes it again, unless hasModuleMap has since recorded it as
// covered by a parent's map.
ModuleMapLoadResult HeaderSearch::loadModuleMapFile(const DirectoryEntry *Dir,
                                                    bool IsSystem,
                                                    bool IsFramework) {
  auto Known = examinedDirectories.find(Dir);
  if (Known != examinedDirectories.end())
    return Known->second ? ModuleMapLoadResult::LoadedBefore
                         : ModuleMapLoadResult::Invalid;
  const FileEntry *MapFile = lookupModuleMapFile(Dir, IsFramework);
  if (!MapFile)
    return ModuleMapLoadResult::Invalid;
  ModuleMapLoadResult R = loadModuleMapFileImpl(MapFile, IsSystem, Dir);
  if (R == ModuleMapLoadResult::Invalid)
    examinedDirectories[Dir] = false;
  else if (R == ModuleMapLoadResult::LoadedNow)
    examinedDirectories[Dir] = true;
  return R;
}

ModuleMapLoadResult
HeaderSearch::loadModuleMapFileImpl(const FileEntry *File, bool IsSystem,
                                    const DirectoryEntry *Dir, FileID ID,
                                    unsigned *Offset) {
  auto Known = parsedMapFiles.find(File);
  if (Known != parsedMapFiles.end())
    return Known->second ? ModuleMapLoadResult::LoadedBefore
                         : ModuleMapLoadResult::Invalid;
  // Marked before parsing so that a map reached again while it is being parsed reports
  // LoadedBefore instead of recursing. The parser returns true on failure, which turns the mark to
  // false.
  parsedMapFiles[File] = true;
  if (moduleMap.parseModuleMapFile(File, IsSystem, Dir, ID, Offset)) {
    parsedMapFiles[File] = false;
    return ModuleMapLoadResult::Invalid;
  }

  ovra::StringRef FileName = path::filename(File->getName());
  const char *Companion = nullptr;
  // Each map name has its own private companion, parsed right after it from the same directory. A
  // missing companion is ignored, but one that fails to parse makes the result Invalid although
  // the main map has parsed by then.
  if (FileName == "module.modulemap")
    Companion = "module.private.modulemap";
  else if (FileName == "module.map")
    Companion = "module_private.map";
  if (Companion) {
    ovra::SmallString<128> PrivatePath(path::parent_path(File->getName()));
    path::append(PrivatePath, Companion);
    if (const FileEntry *PrivateFile =
            fileManager->getFile(PrivatePath.str())) {
      if (moduleMap.parseModuleMapFile(PrivateFile, IsSystem, Dir)) {
        parsedMapFiles[File] = false;
        return ModuleMapLoadResult::Invalid;
      }
    }
  }
  return ModuleMapLoadResult::LoadedNow;
}

const FileEntry *HeaderSearch::lookupModuleMapFile(const DirectoryEntry *Dir,
                                                   bool IsFramework) {
  if (!settings.implicitModuleMaps)
    return nullptr;
  // For /L/Foo.framework this tries Modules/module.modulemap and then module.map directly in
  // /L/Foo.framework; module.map is not looked for under Modules.
  ovra::SmallString<128> ModuleMapFileName(Dir->getName());
  if (IsFramework)
    path::append(ModuleMapFileName, "Modules");
  path::append(ModuleMapFileName, "module.modulemap");
  if (const FileEntry *F = fileManager->getFile(ModuleMapFileName.str()))
    return F;
  ModuleMapFileName = Dir->getName();
  path::append(ModuleMapFileName, "module.map");
  return fileManager->getFile(ModuleMapFileName.str());
}

// Climbs from the file's directory until a map loads or Root has been tried. For /p/inc/a/b.h with
// Root /p/inc it checks /p/inc/a, then /p/inc, then gives up. A null Root matches no directory, so
// the climb then ends only at a missing directory or an empty parent path.
bool HeaderSearch::hasModuleMap(ovra::StringRef FileName,
                                const DirectoryEntry *Root, bool IsSystem) {
  if (!settings.implicitModuleMaps)
    return false;
  ovra::SmallVector<const DirectoryEntry *, 2> FixUpDirectories;
  ovra::StringRef DirName = FileName;
  while (true) {
    DirName = path::parent_path(DirName);
    if (DirName.empty())
      return false;
    const DirectoryEntry *Dir = fileManager->getDirectory(DirName);
    if (!Dir)
      return false;
    ModuleMapLoadResult R = loadModuleMapFile(
        Dir, IsSystem, path::extension(Dir->getName()) == ".framework");
    if (R == ModuleMapLoadResult::LoadedBefore ||
        R == ModuleMapLoadResult::LoadedNow) {
      // The directories passed on the way are covered by this map too. Recording them lets the
      // next header from one of them stop at its first step.
      for (const DirectoryEntry *D : FixUpDirectories)
        examinedDirectories[D] = true;
      return true;
    }
    if (Dir == Root)
      return false;
    FixUpDirectories.push_back(Dir);
  }
}

// Goes one level down only, and once per entry.
void HeaderSearch::loadSubdirectoryModuleMaps(DirectoryLookup &Entry) {
  if (Entry.haveSearchedAllModuleMaps())
    return;
  bool IsSystem = Entry.isSystemHeaderDirectory();
  bool IsFramework = Entry.isFramework();
  std::error_code EC;
  ovra::SmallString<128> DirNative;
  path::native(Entry.getDir()->getName(), DirNative);
  vfs::FileSystem &FS = *fileManager->getVirtualFileSystem();
  // Collect first: loading may not disturb the iteration.
  std::vector<std::string> Names;
  for (vfs::directory_iterator Dir = FS.dir_begin(DirNative, EC), End;
       Dir != End && !EC; Dir.increment(EC)) {
    bool IsFrameworkDir = path::extension(Dir->getName()) == ".framework";
    // A framework entry takes only its .framework children, a plain entry only the others.
    if (IsFrameworkDir == IsFramework)
      Names.push_back(Dir->getName().str());
  }
  for (const std::string &Name : Names)
    if (const DirectoryEntry *D = fileManager->getDirectory(Name))
      loadModuleMapFile(D, IsSystem, IsFramework);
  Entry.setSearchedAllModuleMaps(true);
}

// Visits all normal entries, user ones included, and passes each entry's own system flag along.
void HeaderSearch::loadTopLevelSystemModules() {
  if (!settings.implicitModuleMaps)
    return;
  for (unsigned I = 0; I != pathEntries.size(); ++I) {
    if (!pathEntries[I].isNormalDir())
      continue;
    loadModuleMapFile(pathEntries[I].getDir(),
                      pathEntries[I].isSystemHeaderDirectory(), false);
  }
}

// Once the maps that may name File are loaded: suggests File's owner (not
// for a textual header) and says whether Requester may use that owner.
bool HeaderSearch::suggestOwningModule(
    const FileEntry *File, Module *Requester,
    ModuleMap::KnownHeader *SuggestedModule) {
  // Called for its side effect: it merges the external record for File before ownership is looked
  // up.
  if (externalHeaderInfo)
    getExistingFileInfo(File, /*WantExternal=*/true);
  ModuleMap::KnownHeader Owner =
      moduleMap.findModuleForHeader(File, /*AllowTextual=*/true);
  // A textual header is not suggested for import, but its owner still counts in the uses check
  // below.
  if (SuggestedModule)
    *SuggestedModule = (Owner.getRole() & ModuleMap::TextualHeader)
                           ? ModuleMap::KnownHeader()
                           : Owner;
  // Uses are resolved first so that directlyUses can compare them with the owner. A file without
  // an owner is open to any requester.
  if (Requester && Requester->noUndeclaredIncludes && Owner) {
    moduleMap.resolveUses(Requester, /*Complain=*/false);
    return Requester->directlyUses(Owner.getModule());
  }
  return true;
}

// True means the file may be used, which includes a null File. No module map is loaded unless a
// suggestion is wanted or the requester restricts its includes.
bool HeaderSearch::findUsableModuleForHeader(
    const FileEntry *File, const DirectoryEntry *Root, Module *Requester,
    ModuleMap::KnownHeader *SuggestedModule, bool IsSystemHeaderDir) {
  if (!File)
    return true;
  if (!SuggestedModule && !(Requester && Requester->noUndeclaredIncludes))
    return true;
  // Only the loading matters; even if no map is found, File may be named by one loaded earlier.
  hasModuleMap(File->getName(), Root, IsSystemHeaderDir);
  return suggestOwningModule(File, Requester, SuggestedModule);
}

bool HeaderSearch::findUsableModuleForFrameworkHeader(
    const FileEntry *File, ovra::StringRef FrameworkName, Module *Requester,
    ModuleMap::KnownHeader *SuggestedModule, bool IsSystemFramework) {
  if (!File)
    return true;
  if (!SuggestedModule && !(Requester && Requester->noUndeclaredIncludes))
    return true;

  // Find the outermost framework around this one.
  const DirectoryEntry *TopFrameworkDir = nullptr;
  if (const DirectoryEntry *Dir = fileManager->getDirectory(FrameworkName)) {
    // The climb follows the canonical name, which may differ from the path as spelled. It runs to
    // the top instead of stopping at the first match, so for /L/A.framework/Frameworks/B.framework
    // the last match is A.framework and the module name becomes "A".
    std::string Canonical = fileManager->getCanonicalName(Dir).str();
    ovra::StringRef DirName = Canonical;
    TopFrameworkDir = Dir;
    while (!DirName.empty()) {
      const DirectoryEntry *D = fileManager->getDirectory(DirName);
      if (!D)
        break;
      if (path::extension(DirName) == ".framework")
        TopFrameworkDir = D;
      DirName = path::parent_path(DirName);
    }
  }
  if (TopFrameworkDir) {
    ovra::StringRef ModuleName = path::stem(TopFrameworkDir->getName());
    // A module already known needs no loading. Otherwise the framework's map is tried, and
    // inference steps in when it is absent or invalid.
    if (!moduleMap.findModule(ModuleName)) {
      if (loadModuleMapFile(TopFrameworkDir, IsSystemFramework, true) ==
              ModuleMapLoadResult::Invalid &&
          settings.implicitModuleMaps)
        moduleMap.inferFrameworkModule(TopFrameworkDir, IsSystemFramework,
                                       nullptr);
    }
  }

  // Reached even when the framework directory was not found, since a map loaded earlier may
  // already name File.
  return suggestOwningModule(File, Requester, SuggestedModule);
}
