//===- PPIncludes.cpp - Include, import and include-file lookup ----------===//
//
// The four directives that bring a file into the token stream (#include,
// #import, #include_next, #__include_macros), the file-name readers they
// share with __has_include, the preprocessor's side of include-file lookup
// (the includers and the include_next start), and the check that an include
// name spells its file's path with the case it has on disk.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "Basic/FileManager.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/HeaderSearchHooks.h"
#include "Preprocessor/PTHLexer.h"
#include "Preprocessor/PreprocessorSettings.h"
#include "System/Path.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace tresk;
namespace path = ovra::sys::path;

namespace {

/// An include is refused when this many lexers are saved under the top.
const unsigned MaxIncludeDepth = 199;

// Gives the directive's spelling for the check of the line's end. Kinds not listed, #include
// itself among them, read as "include".
const char *directiveName(tok::PPKeywordKind K) {
  switch (K) {
  case tok::pp_import:
    return "import";
  case tok::pp_include_next:
    return "include_next";
  case tok::pp___include_macros:
    return "__include_macros";
  default:
    return "include";
  }
}

/// Whether a saved lexer-stack entry reads a file (or a pretokenized one).
bool entryIsFile(const Preprocessor::IncludeStackInfo &E) {
  if (E.fileLexer)
    return !E.fileLexer->isPragmaLexer();
  return E.fileLexerBase != nullptr;
}

// The names are in lower case with `/` as separator, the form into which isStandardHeaderName
// folds its argument; an entry in another form could not match. The table is searched from the
// start, so its order by length has no effect on the result.
const char *const StandardHeaders[] = {"ios",
                                       "map",
                                       "new",
                                       "set",
                                       "list",
                                       "aio.h",
                                       "array",
                                       "cfenv",
                                       "cmath",
                                       "ctime",
                                       "deque",
                                       "ftw.h",
                                       "grp.h",
                                       "mutex",
                                       "pwd.h",
                                       "queue",
                                       "ratio",
                                       "regex",
                                       "stack",
                                       "tar.h",
                                       "tuple",
                                       "atomic",
                                       "bitset",
                                       "cctype",
                                       "cerrno",
                                       "cfloat",
                                       "chrono",
                                       "cpio.h",
                                       "cstdio",
                                       "cuchar",
                                       "cwchar",
                                       "fenv.h",
                                       "future",
                                       "glob.h",
                                       "iosfwd",
                                       "limits",
                                       "locale",
                                       "math.h",
                                       "memory",
                                       "ndbm.h",
                                       "poll.h",
                                       "random",
                                       "string",
                                       "thread",
                                       "time.h",
                                       "vector",
                                       "cassert",
                                       "ciso646",
                                       "climits",
                                       "clocale",
                                       "codecvt",
                                       "complex",
                                       "csetjmp",
                                       "csignal",
                                       "cstdarg",
                                       "cstddef",
                                       "cstdint",
                                       "cstdlib",
                                       "cstring",
                                       "ctgmath",
                                       "ctype.h",
                                       "cwctype",
                                       "dlfcn.h",
                                       "errno.h",
                                       "fcntl.h",
                                       "float.h",
                                       "fstream",
                                       "iconv.h",
                                       "iomanip",
                                       "istream",
                                       "netdb.h",
                                       "numeric",
                                       "ostream",
                                       "regex.h",
                                       "sched.h",
                                       "spawn.h",
                                       "sstream",
                                       "stdio.h",
                                       "trace.h",
                                       "uchar.h",
                                       "utility",
                                       "utime.h",
                                       "utmpx.h",
                                       "wchar.h",
                                       "assert.h",
                                       "ccomplex",
                                       "cstdbool",
                                       "dirent.h",
                                       "fmtmsg.h",
                                       "iostream",
                                       "iso646.h",
                                       "iterator",
                                       "libgen.h",
                                       "limits.h",
                                       "locale.h",
                                       "mqueue.h",
                                       "net/if.h",
                                       "search.h",
                                       "setjmp.h",
                                       "signal.h",
                                       "stdarg.h",
                                       "stddef.h",
                                       "stdint.h",
                                       "stdlib.h",
                                       "string.h",
                                       "sys/un.h",
                                       "syslog.h",
                                       "tgmath.h",
                                       "typeinfo",
                                       "ulimit.h",
                                       "unistd.h",
                                       "valarray",
                                       "wctype.h",
                                       "algorithm",
                                       "cinttypes",
                                       "complex.h",
                                       "cstdalign",
                                       "exception",
                                       "fnmatch.h",
                                       "pthread.h",
                                       "stdbool.h",
                                       "stdexcept",
                                       "streambuf",
                                       "strings.h",
                                       "stropts.h",
                                       "strstream",
                                       "sys/ipc.h",
                                       "sys/msg.h",
                                       "sys/sem.h",
                                       "sys/shm.h",
                                       "sys/uio.h",
                                       "termios.h",
                                       "threads.h",
                                       "typeindex",
                                       "wordexp.h",
                                       "functional",
                                       "inttypes.h",
                                       "langinfo.h",
                                       "monetary.h",
                                       "nl_types.h",
                                       "stdalign.h",
                                       "sys/mman.h",
                                       "sys/stat.h",
                                       "sys/time.h",
                                       "sys/wait.h",
                                       "arpa/inet.h",
                                       "semaphore.h",
                                       "stdatomic.h",
                                       "sys/times.h",
                                       "sys/types.h",
                                       "type_traits",
                                       "forward_list",
                                       "netinet/in.h",
                                       "shared_mutex",
                                       "sys/select.h",
                                       "sys/socket.h",
                                       "system_error",
                                       "netinet/tcp.h",
                                       "stdnoreturn.h",
                                       "sys/statvfs.h",
                                       "sys/utsname.h",
                                       "unordered_map",
                                       "unordered_set",
                                       "sys/resource.h",
                                       "initializer_list",
                                       "scoped_allocator",
                                       "condition_variable"};
// The length of `condition_variable`, which also sizes the buffer in isStandardHeaderName. A
// longer name added to the table needs a larger value here, or it is turned away before the
// search.
const size_t LongestStandardHeader = 18;

// Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale.
char lowerASCII(char C) { return C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C; }

bool equalsLowerASCII(ovra::StringRef A, ovra::StringRef B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (lowerASCII(A[I]) != lowerASCII(B[I]))
      return false;
  return true;
}

} // namespace

namespace tresk {

/// Whether Name is a well-known standard or system header name.
bool isStandardHeaderName(ovra::StringRef Name) {
  // A path whose first directory is `boost`, in any mix of case, counts as standard whatever
  // follows. An empty name has no first component and ends up matching nothing.
  path::const_iterator First = path::begin(Name);
  if (First != path::end(Name) && equalsLowerASCII(*First, "boost"))
    return true;
  // Has to precede the copy, since Normal has room for no more than this many characters and one
  // spare.
  if (Name.size() > LongestStandardHeader)
    return false;
  char Normal[LongestStandardHeader + 1];
  for (size_t I = 0; I < Name.size(); ++I) {
    unsigned char C = static_cast<unsigned char>(Name[I]);
    if (C & 0x80)
      return false;
    // `SYS/Types.h` becomes `sys/types.h`, which is in the table. What counts as a separator
    // follows the path library, so a backslash turns into `/` only where that library treats it as
    // one.
    Normal[I] = path::is_separator(Name[I]) ? '/' : lowerASCII(Name[I]);
  }
  ovra::StringRef N(Normal, Name.size());
  for (const char *H : StandardHeaders)
    if (N == H)
      return true;
  return false;
}

/// Warns when LookupName finds File only because the file system ignores
/// letter case; the fix-it respells the name as it is on disk.
void diagnoseIncludePathCase(DiagnosticsEngine &Diags,
                             ovra::StringRef LookupName,
                             ovra::StringRef SpelledName, bool IsAngled,
                             const FileEntry &File, unsigned Characteristic,
                             SourceLocation FilenameLoc,
                             SourceLocation FilenameEnd) {
  // Without a real path there is nothing to compare the name with, so no warning is given.
  ovra::StringRef RealPath = File.tryGetRealPathName();
  if (RealPath.empty())
    return;
  ovra::SmallVector<ovra::StringRef, 16> Components;
  // Where each component starts in the lookup name, and its length there.
  ovra::SmallVector<std::pair<size_t, size_t>, 16> Spans;
  for (path::const_iterator I = path::begin(LookupName),
                            E = path::end(LookupName);
       I != E; ++I) {
    ovra::StringRef C = *I;
    // For a component that is a slice of LookupName, the pointer difference is its offset. Text
    // that lies elsewhere has no such offset and is placed at the end of the name, so that nothing
    // of the spelled name is copied after it.
    size_t Off =
        C.data() >= LookupName.data() &&
                C.data() + C.size() <= LookupName.data() + LookupName.size()
            ? static_cast<size_t>(C.data() - LookupName.data())
            : LookupName.size();
    Components.push_back(C);
    Spans.push_back({Off, C.size()});
  }

  // The paths are compared from the file name backwards, because the name in an include is usually
  // relative while the real path is not. `Foo/Bar.h` against `/usr/include/foo/bar.h` pairs Bar.h
  // with bar.h and Foo with foo, and the rest of the real path is left over.
  path::reverse_iterator Real = path::rbegin(RealPath),
                         RealEnd = path::rend(RealPath);
  // Counts the `..` components whose directory has not been passed yet. In `Lib/../Bar.h` the
  // directory Lib has no counterpart in the real path, so it is stepped over instead of compared,
  // while Bar.h is checked as usual.
  unsigned PendingParents = 0;
  bool AnyReplaced = false;
  for (size_t I = Components.size(); I-- > 0;) {
    ovra::StringRef C = Components[I];
    if (C == ".")
      continue;
    if (C == "..") {
      ++PendingParents;
      continue;
    }
    if (PendingParents) {
      --PendingParents;
      continue;
    }
    // The real path is used up; the components still left keep their spelling.
    if (Real == RealEnd)
      continue;
    ovra::StringRef R = *Real;
    if (C == R) {
      ++Real;
      continue;
    }
    // The names differ by more than case, for instance through a symbolic link, so the two paths
    // no longer correspond. No warning is given then, even if a component nearer the end had
    // already been replaced.
    if (!equalsLowerASCII(C, R))
      return;
    Components[I] = R;
    AnyReplaced = true;
    ++Real;
  }
  if (!AnyReplaced)
    return;

  // The separators are copied from the spelled name, which lines up with
  // the lookup name character for character: a run of separators stays as
  // written, and the closing delimiter always ends the name.
  ovra::SmallString<128> Respelled;
  Respelled.push_back(IsAngled ? '<' : '"');
  bool Absolute = path::is_absolute(LookupName);
  // Copies a stretch of the spelled name. Both ends are cut to its size, and To is raised to From
  // if it is smaller, so offsets that do not fit copy less or nothing instead of reading outside
  // the string.
  auto Spelled = [&](size_t From, size_t To) {
    From = std::min(From, SpelledName.size());
    To = std::min(std::max(From, To), SpelledName.size());
    Respelled.append(SpelledName.begin() + From, SpelledName.begin() + To);
  };
  for (size_t I = 0; I < Components.size(); ++I) {
    size_t Start = Spans[I].first, Len = Spans[I].second;
    size_t Next =
        I + 1 < Components.size() ? Spans[I + 1].first : LookupName.size();
    // The root is taken from the spelled name up to the next component, so its spelling is not
    // replaced by that of the real path.
    if (I == 0 && Absolute) {
      Spelled(Start, Next); // the root, as written
      continue;
    }
    Respelled.append(Components[I].begin(), Components[I].end());
    if (I + 1 < Components.size())
      Spelled(Start + Len, Next);
  }
  Respelled.push_back(IsAngled ? '>' : '"');

  // A name found outside the user's own directories gets a separate diagnostic, unless it is a
  // standard header name, which gets the ordinary one wherever it was found.
  unsigned ID = diag::warn_pp_nonportable_include_path;
  if (Characteristic != SrcMgr::C_User && !isStandardHeaderName(LookupName))
    ID = diag::warn_pp_nonportable_system_include_path;
  Diags.Report(FilenameLoc, ID)
      << Respelled.str()
      << FixItHint::CreateReplacement(
             CharSourceRange::getCharRange(FilenameLoc, FilenameEnd),
             Respelled.str());
}

} // namespace tresk

//===----------------------------------------------------------------------===//
// File-name readers
//===----------------------------------------------------------------------===//

bool Preprocessor::ConcatenateIncludeName(ovra::SmallVectorImpl<char> &Buffer,
                                          SourceLocation &End) {
  // Rebuilds a name from separate tokens, as happens when it comes out of a macro; the caller has
  // already put the `<` in Buffer. With `#define H <sys/types.h>` the tokens `sys`, `/`, `types`,
  // `.`, `h` and `>` are joined to `<sys/types.h>`. Returns true on failure, when the end of the
  // line has already been read, so the caller must not discard it again.
  Token CurTok;
  Lex(CurTok);
  ovra::SmallString<128> Spelling;
  while (CurTok.isNot(tok::eod) && CurTok.isNot(tok::eof)) {
    // Moves along with the tokens and so ends up on the `>`; the caller adds 1 to get the end of
    // the name.
    End = CurTok.getLocation();
    if (CurTok.is(tok::code_completion)) {
      completionReachedNow();
      Lex(CurTok);
      continue;
    }
    // White space in front of a token becomes one space in the name, however long it was.
    if (CurTok.hasLeadingSpace())
      Buffer.push_back(' ');
    ovra::StringRef Text = getSpelling(CurTok, Spelling);
    Buffer.append(Text.begin(), Text.end());
    // Stops without reading on, so that the rest of the line is left for CheckEndOfDirective.
    if (CurTok.is(tok::greater))
      return false;
    Lex(CurTok);
  }
  // The line (or, from a token stream, the input) ended before '>'.
  diagnostics->Report(CurTok.getLocation(), diag::err_pp_expects_filename);
  return true;
}

// Strips the delimiters from Buffer and returns whether they were angle brackets. A failure shows
// as an empty Buffer and not in the return value, which is true both for an error and for
// `<name>`, so callers have to test Buffer before they use the result.
bool Preprocessor::GetIncludeFilenameSpelling(SourceLocation Loc,
                                              ovra::StringRef &Buffer) {
  bool IsAngled;
  // The size test is there for a lone `"`, which would otherwise count as both the opening and the
  // closing quote.
  if (Buffer.size() >= 2 && Buffer.front() == '"' && Buffer.back() == '"') {
    IsAngled = false;
  } else if (Buffer.size() >= 2 && Buffer.front() == '<' &&
             Buffer.back() == '>') {
    IsAngled = true;
  } else {
    diagnostics->Report(Loc, diag::err_pp_expects_filename);
    Buffer = ovra::StringRef();
    return true;
  }
  if (Buffer.size() <= 2) {
    diagnostics->Report(Loc, diag::err_pp_empty_filename);
    Buffer = ovra::StringRef();
    return true;
  }
  Buffer = Buffer.substr(1, Buffer.size() - 2);
  return IsAngled;
}

//===----------------------------------------------------------------------===//
// Include-file lookup
//===----------------------------------------------------------------------===//

Module *Preprocessor::getModuleForLocation(SourceLocation Loc) {
  // A location in an included file belongs to the module that owns that file, and the answer may
  // be null. The main file, an invalid location and a location without a file entry fall through
  // to the module being built, if one is named.
  if (Loc.isValid() && !sourceManager->isInMainFile(Loc)) {
    // A macro location is first mapped to the place where the macro was expanded, so the file
    // using the macro counts and not the one defining it.
    SourceLocation FileLoc =
        Loc.isMacroID() ? sourceManager->getExpansionLoc(Loc) : Loc;
    FileID FID = sourceManager->getFileID(FileLoc);
    if (FID.isValid())
      if (const FileEntry *FE = sourceManager->getFileEntryForID(FID))
        return headerSearch ? headerSearch->findOwningModule(FE) : nullptr;
  }
  if (!langOptions->CurrentModuleName.empty() && headerSearch)
    return headerSearch->lookupModule(langOptions->CurrentModuleName, true);
  return nullptr;
}

// Looks up an include name and returns null if no file is found; reporting that is left to the
// caller. FromDir and FromFile serve #include_next: FromDir is the search-path entry to start at,
// while FromFile is a file whose own entry has to be found first, so that the search can start
// after it.
const FileEntry *Preprocessor::LookupFile(
    SourceLocation FilenameLoc, ovra::StringRef Filename, bool IsAngled,
    const DirectoryLookup *FromDir, const FileEntry *FromFile,
    const DirectoryLookup *&CurDir, ovra::SmallVectorImpl<char> *SearchPath,
    ovra::SmallVectorImpl<char> *RelativePath, Module **SuggestedModule,
    bool *IsMapped, bool SkipCache) {
  // The outputs are reset before the first return. HandleIncludeDirective may look a name up
  // several times with the same variables and must not see a module left from an earlier try.
  if (SuggestedModule)
    *SuggestedModule = nullptr;
  if (IsMapped)
    *IsMapped = false;
  CurDir = dirLookup;
  // A name holding a NUL names no file; the file system would read it only
  // up to the NUL, and so open another file.
  if (!headerSearch || Filename.contains('\0'))
    return nullptr;
  Module *Requester = getModuleForLocation(FilenameLoc);
  bool RequesterIsInterface = !sourceManager->isInMainFile(FilenameLoc);

  ovra::SmallVector<std::pair<const FileEntry *, const DirectoryEntry *>, 16>
      Includers;
  bool BuildSystemModule = false;
  // The directories of the including files are collected only for an ordinary include. With
  // FromDir or FromFile the list stays empty, so that an #include_next does not begin again in the
  // directory of the current file.
  if (!FromDir && !FromFile) {
    PreprocessorLexer *Current = getCurrentFileLexer();
    FileID FID = Current ? Current->getFileID() : FileID();
    const FileEntry *FileEnt =
        FID.isValid() ? sourceManager->getFileEntryForID(FID) : nullptr;
    FileID MainFID = sourceManager->getMainFileID();
    // Normally the current file has an entry and its own directory is used. A buffer without one
    // uses the directory set for the main file if it is the main file, and otherwise the working
    // directory, with the main file standing in as the includer.
    if (FileEnt) {
      if (FileEnt->getDir())
        Includers.push_back({FileEnt, FileEnt->getDir()});
    } else if (FID == MainFID && mainFileDirectory) {
      Includers.push_back({nullptr, mainFileDirectory});
      if (Module *M = getCurrentModule())
        BuildSystemModule = M->systemModule;
    } else if (const FileEntry *MainEnt =
                   sourceManager->getFileEntryForID(MainFID)) {
      if (const DirectoryEntry *Dot = fileManager->getDirectory("."))
        Includers.push_back({MainEnt, Dot});
    }
    // Microsoft's rule for quoted names: after the directory of the current file come those of the
    // files that included it, from the innermost outwards.
    if (langOptions->MicrosoftCompatibility && !IsAngled)
      for (size_t I = lexerStack.size(); I-- > 0;) {
        const IncludeStackInfo &E = lexerStack[I];
        if (!entryIsFile(E) || !E.fileLexerBase)
          continue;
        if (const FileEntry *FE = E.fileLexerBase->getFileEntry())
          if (FE->getDir())
            Includers.push_back({FE, FE->getDir()});
      }
  }

  // Successful results go through here, so the three ways of finding a file below share one module
  // check. It is skipped when the caller asked for no module and for assembler input.
  auto OwnershipCheck = [&](const FileEntry *FE) {
    if (SuggestedModule && !langOptions->AssemblerPreprocessing)
      headerSearch->diagnoseHeaderInclusion(Requester, RequesterIsInterface,
                                            FilenameLoc, Filename, FE);
    return FE;
  };

  if (FromFile) {
    // Search on past the entry where the start file is found.
    const DirectoryLookup *TmpFromDir = nullptr;
    // Suppose the directories A, B and C each hold x.h and FromFile is the copy in B. The first
    // round finds A/x.h, the second starts at B and meets FromFile, and FromDir becomes C. A round
    // that finds nothing, or a file without a search-path entry, clears FromDir, so the lookup
    // below starts at the beginning.
    for (;;) {
      const DirectoryLookup *TmpCurDir = dirLookup;
      const FileEntry *FE = headerSearch->lookupIncludeFile(
          Filename, FilenameLoc, IsAngled, TmpFromDir, TmpCurDir, Includers,
          SearchPath, RelativePath, Requester, SuggestedModule, nullptr,
          SkipCache, false);
      if (!FE || !TmpCurDir) {
        FromDir = nullptr;
        break;
      }
      TmpFromDir = headerSearch->nextSearchPathEntry(TmpCurDir);
      if (FE == FromFile) {
        FromDir = TmpFromDir;
        break;
      }
    }
  }

  const FileEntry *FE = headerSearch->lookupIncludeFile(
      Filename, FilenameLoc, IsAngled, FromDir, CurDir, Includers, SearchPath,
      RelativePath, Requester, SuggestedModule, IsMapped, SkipCache,
      BuildSystemModule);
  if (FE)
    return OwnershipCheck(FE);

  // A framework header may include a subframework of its own framework.
  if (fileLexerBase && (!fileLexer || !fileLexer->isPragmaLexer()))
    if (const FileEntry *Current = fileLexerBase->getFileEntry())
      if ((FE = headerSearch->lookupSubframeworkHeader(
               Filename, Current, SearchPath, RelativePath, Requester,
               SuggestedModule)))
        return OwnershipCheck(FE);
  // After the current file, the files that led to it are tried as the framework header, innermost
  // first.
  for (size_t I = lexerStack.size(); I-- > 0;) {
    const IncludeStackInfo &E = lexerStack[I];
    if (!entryIsFile(E) || !E.fileLexerBase)
      continue;
    if (const FileEntry *Outer = E.fileLexerBase->getFileEntry())
      if ((FE = headerSearch->lookupSubframeworkHeader(
               Filename, Outer, SearchPath, RelativePath, Requester,
               SuggestedModule)))
        return OwnershipCheck(FE);
  }
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Modules
//===----------------------------------------------------------------------===//

bool Preprocessor::checkModuleIsAvailable(const LangOptions &LangOpts,
                                          const TargetInfo &Target,
                                          DiagnosticsEngine &Diags, Module *M) {
  // Returns true when the module is not available, the reverse of what the name suggests, after
  // reporting why: the missing header if one with a location was recorded, and otherwise the
  // requirement that was not met.
  Module::Requirement Requirement;
  Module::UnresolvedHeaderDirective MissingHeader;
  if (M->isAvailable(LangOpts, Target, Requirement, MissingHeader))
    return false;
  if (MissingHeader.fileNameLocation.isValid())
    Diags.Report(MissingHeader.fileNameLocation, diag::err_pp_header_not_found)
        << static_cast<unsigned>(MissingHeader.umbrellaHeader ? 1 : 0)
        << MissingHeader.fileName;
  else
    Diags.Report(M->definitionLocation, diag::err_pp_module_unavailable_feature)
        << M->getFullModuleName() << static_cast<unsigned>(Requirement.wanted)
        << Requirement.feature;
  return true;
}

//===----------------------------------------------------------------------===//
// The directives
//===----------------------------------------------------------------------===//

namespace {

/// Ends lexing of the file that holds the directive: Tok becomes an
/// end-of-file token. The groups still open in the file are dropped
/// unreported; they were cut off, not left unterminated.
void cutOffFile(Lexer *FileLexer, PTHLexer *PTH, PreprocessorLexer *Base,
                Token &Tok) {
  // Does nothing unless Base is the very lexer passed as FileLexer, or as PTH when there is no
  // Lexer. Dropping groups or moving the position in another lexer would disturb a file that does
  // not hold the directive.
  if (!Base || (FileLexer && FileLexer != Base) || (!FileLexer && PTH != Base))
    return;
  ConditionalGroupState Dropped;
  while (Base->popConditionalLevel(Dropped)) {
  }
  if (FileLexer) {
    const char *BufEnd = FileLexer->getBufferEnd();
    // Taken before the seek, because the end-of-file token covers the unread rest of the buffer
    // from here. The lexer is then moved to the end, so the next read from this file finds its end
    // at once.
    const char *Pos = FileLexer->getBufferLocation();
    Tok.startToken();
    Tok.setKind(tok::eof);
    Tok.setLocation(FileLexer->getSourceLocation(Pos));
    Tok.setLength(static_cast<unsigned>(BufEnd - Pos));
    FileLexer->seek(static_cast<unsigned>(BufEnd - FileLexer->getBufferStart()),
                    false);
    return;
  }
  PTH->cutOffLexing(Tok);
}

} // namespace

// Carries out the include directives, which differ in LookupFrom, LookupFromFile, IsImport and the
// keyword in IncludeTok. The order is fixed: read the name, finish the line, find the file, try a
// module import in its place, ask whether the file has to be entered, tell the observer, and at
// last enter the file or make the module visible. Nothing of the file is lexed here; it is pushed
// on the lexer stack for later reads.
void Preprocessor::HandleIncludeDirective(SourceLocation HashLoc,
                                          Token &IncludeTok,
                                          const DirectoryLookup *LookupFrom,
                                          const FileEntry *LookupFromFile,
                                          bool IsImport) {
  tok::PPKeywordKind Kind =
      IncludeTok.getIdentifierInfo()
          ? IncludeTok.getIdentifierInfo()->getPPKeywordID()
          : tok::pp_include;
  Token FilenameTok;
  // The file lexer can read a bracketed name as one token. Without a file lexer the name comes
  // from Lex as ordinary tokens, and a bracketed one then starts with a lone `<`.
  if (fileLexerBase)
    fileLexerBase->LexIncludeFilename(FilenameTok);
  else
    Lex(FilenameTok);

  ovra::SmallString<128> FilenameBuffer;
  ovra::StringRef Filename;
  SourceLocation End;
  SourceLocation FilenameEnd;
  switch (FilenameTok.getKind()) {
  // The end of the line has been read already; discarding here would remove the next line.
  case tok::eod:
    return;
  case tok::string_literal:
  case tok::angle_string_literal:
    Filename = getSpelling(FilenameTok, FilenameBuffer);
    End = FilenameTok.getLocation();
    // FilenameEnd is one past the closing delimiter, while End is the start of the last token. In
    // the `<` case below End is the `>` itself, hence the offset of 1.
    FilenameEnd =
        End.getLocWithOffset(static_cast<int>(FilenameTok.getLength()));
    break;
  case tok::less:
    FilenameBuffer.push_back('<');
    if (ConcatenateIncludeName(FilenameBuffer, End))
      return;
    Filename = FilenameBuffer.str();
    FilenameEnd = End.getLocWithOffset(1);
    break;
  default:
    diagnostics->Report(FilenameTok.getLocation(),
                        diag::err_pp_expects_filename);
    if (FilenameTok.isNot(tok::eof))
      DiscardUntilEndOfDirective();
    return;
  }
  CharSourceRange FilenameRange =
      CharSourceRange::getCharRange(FilenameTok.getLocation(), FilenameEnd);
  ovra::StringRef OriginalFilename = Filename;
  bool IsAngled =
      GetIncludeFilenameSpelling(FilenameTok.getLocation(), Filename);
  if (Filename.empty()) {
    DiscardUntilEndOfDirective();
    return;
  }
  (void)OriginalFilename;

  // The line has to be finished before a file is pushed on the lexer stack. Afterwards Lex would
  // read from the new file, and the rest of this line would turn up only on the return from it.
  CheckEndOfDirective(directiveName(Kind), /*EnableMacros=*/true);

  // The limit counts the saved entries of the lexer stack, whether or not they are files. The
  // directive is dropped, and the flag set here makes later includes of a file that is already
  // open return early.
  if (lexerStack.size() >= MaxIncludeDepth) {
    diagnostics->Report(FilenameTok.getLocation(),
                        diag::err_pp_include_nested_too_deeply);
    includeDepthLimitReached = true;
    return;
  }

  // Such a region may not stretch into another file. Clearing its start ends it here, so that the
  // next include does not report the same region again. The region below is treated alike.
  if (auditedRegionStart.isValid()) {
    diagnostics->Report(HashLoc, diag::err_pp_include_in_arc_cf_audited);
    diagnostics->Report(auditedRegionStart, diag::note_pp_pragma_entered_here);
    auditedRegionStart = SourceLocation();
  }
  if (nonnullRegionStart.isValid()) {
    diagnostics->Report(HashLoc, diag::err_pp_include_in_assume_nonnull);
    diagnostics->Report(nonnullRegionStart, diag::note_pp_pragma_entered_here);
    nonnullRegionStart = SourceLocation();
  }

  // Declared outside the block because Filename only refers to its characters and is used until
  // the end of the method.
  std::string AliasBuffer;
  if (headerSearch) {
    ovra::StringRef Alias = headerSearch->getIncludeAlias(Filename);
    if (!Alias.empty()) {
      AliasBuffer = Alias.str();
      Filename = AliasBuffer;
    }
  }

  // Under Microsoft compatibility the name is looked up in the host's path
  // form; a doubled backslash stays as written.
  ovra::SmallString<128> NormalizedPath;
  ovra::StringRef LookupName = Filename;
  if (langOptions->MicrosoftCompatibility) {
    // The result has as many characters as Filename: a single backslash becomes one `/`, and a
    // doubled one is copied as two, so `a\b\\c.h` becomes `a/b\\c.h`. diagnoseIncludePathCase
    // depends on this when it copies separators from Filename at offsets found in LookupName.
    for (size_t I = 0; I < Filename.size(); ++I) {
      char C = Filename[I];
      if (C == '\\' && I + 1 < Filename.size() && Filename[I + 1] == '\\') {
        NormalizedPath.push_back('\\');
        NormalizedPath.push_back('\\');
        ++I;
        continue;
      }
      NormalizedPath.push_back(C == '\\' ? '/' : C);
    }
    LookupName = NormalizedPath.str();
  }

  ovra::SmallString<1024> SearchPath, RelativePath;
  const DirectoryLookup *CurDir = nullptr;
  Module *SuggestedModule = nullptr;
  bool IsMapped = false;
  const FileEntry *File = LookupFile(
      FilenameTok.getLocation(), LookupName, IsAngled, LookupFrom,
      LookupFromFile, CurDir, observer ? &SearchPath : nullptr,
      observer ? &RelativePath : nullptr, &SuggestedModule, &IsMapped);

  if (!File) {
    // After a failed lookup the observer may name a directory to add to the search path. The
    // second lookup skips the cache, which might otherwise answer with the first failure.
    if (observer && headerSearch) {
      ovra::SmallString<128> RecoveryPath;
      if (observer->onFileNotFound(Filename, RecoveryPath))
        if (const DirectoryEntry *Dir =
                fileManager->getDirectory(RecoveryPath.str())) {
          headerSearch->addRecoveryDirectory(Dir, IsAngled);
          // The search path may have moved: every entry pointer held on
          // the lexer stack is renewed.
          dirLookup = headerSearch->relocateEntry(dirLookup);
          for (IncludeStackInfo &E : lexerStack)
            E.dirLookup = headerSearch->relocateEntry(E.dirLookup);
          LookupFrom = headerSearch->relocateEntry(LookupFrom);
          File = LookupFile(FilenameTok.getLocation(), LookupName, IsAngled,
                            LookupFrom, LookupFromFile, CurDir, nullptr,
                            nullptr, &SuggestedModule, &IsMapped,
                            /*SkipCache=*/true);
        }
    }
    if (!File && !quietMissingIncludes) {
      // An angled name that is found when looked up as a quoted one is reported with a fix-it, but
      // the file is kept and handled further. This spares the user the errors that would follow
      // from its missing declarations.
      if (IsAngled) {
        File = LookupFile(
            FilenameTok.getLocation(), LookupName, false, LookupFrom,
            LookupFromFile, CurDir, observer ? &SearchPath : nullptr,
            observer ? &RelativePath : nullptr, &SuggestedModule, &IsMapped);
        if (File) {
          std::string Quoted = "\"" + Filename.str() + "\"";
          diagnostics->Report(FilenameTok.getLocation(),
                              diag::err_pp_file_not_found_angled_use_quotes)
              << Filename
              << FixItHint::CreateReplacement(FilenameRange, Quoted);
        }
      }
      if (!File)
        diagnostics->Report(FilenameTok.getLocation(),
                            diag::err_pp_file_not_found)
            << Filename << FilenameRange;
    }
  }

  // After the depth limit, a file that is already open is not entered
  // again: each level of a header that includes itself twice would
  // otherwise double the work of unwinding. The first error says why.
  if (File && includeDepthLimitReached) {
    if (fileLexerBase && fileLexerBase->getFileEntry() == File)
      return;
    for (const IncludeStackInfo &E : lexerStack)
      if (entryIsFile(E) && E.fileLexerBase &&
          E.fileLexerBase->getFileEntry() == File)
        return;
  }

  // With singleFileOnly no file is entered, though names are still looked up and passed to the
  // observer.
  bool ShouldEnter = !settings->singleFileOnly;

  // A header that belongs to a module is imported instead of read. Headers of the module being
  // built are the exception; their text is what that module is made from.
  if (File && ShouldEnter && SuggestedModule && langOptions->modulesEnabled &&
      SuggestedModule->getTopLevelModule()->name !=
          langOptions->CurrentModuleName) {
    if (checkModuleIsAvailable(*langOptions, *target, *diagnostics,
                               SuggestedModule)) {
      diagnostics->Report(FilenameTok.getLocation(),
                          diag::note_pp_implicit_import)
          << SuggestedModule->getTopLevelModule()->name;
      return;
    }
    ovra::SmallVector<std::pair<IdentifierInfo *, SourceLocation>, 2> Path;
    // The parent chain runs from the submodule outwards, so the path is collected backwards and
    // then reversed: for C inside B inside A the list becomes A, B, C and the suggested text
    // `@import A.B.C;`.
    for (Module *Mod = SuggestedModule; Mod; Mod = Mod->parent)
      Path.push_back({getIdentifierInfo(Mod->name), FilenameTok.getLocation()});
    std::reverse(Path.begin(), Path.end());
    if (langOptions->LangObjC2) {
      std::string Joined;
      for (size_t I = 0; I < Path.size(); ++I) {
        if (I)
          Joined += '.';
        Joined += Path[I].first->getName().str();
      }
      unsigned Selector = Kind == tok::pp_import
                              ? 1
                              : Kind == tok::pp_include_next
                                    ? 2
                                    : Kind == tok::pp___include_macros ? 3 : 0;
      diagnostics->Report(HashLoc, diag::warn_pp_auto_module_import)
          << Selector << Joined
          << FixItHint::CreateReplacement(
                 CharSourceRange::getCharRange(HashLoc, FilenameEnd),
                 "@import " + Joined + ";");
    }
    // A successful import replaces the text of the file. Otherwise Outcome decides: 0 gives up the
    // directive, 1 forgets the module so that the file is plain text, and other values keep
    // SuggestedModule, so that the file can be entered as a submodule below.
    ShouldEnter = false;
    ModuleImportResult Imported;
    if (moduleImportHandler)
      Imported = moduleImportHandler->importModule(
          IncludeTok.getLocation(), Path, 0, /*IsInclusionDirective=*/true);
    if (!Imported.Imported) {
      if (Imported.Outcome == 0) {
        // A fatal failure also ends the file holding the directive, and IncludeTok, which the
        // caller can see, becomes its end-of-file token.
        if (moduleImportHandler && moduleImportHandler->fatalImportFailure)
          cutOffFile(fileLexer.get(), pthLexer.get(), fileLexerBase,
                     IncludeTok);
        return;
      }
      if (Imported.Outcome == 1)
        SuggestedModule = nullptr;
      ShouldEnter = !settings->singleFileOnly;
    }
  }

  SrcMgr::CharacteristicKind FileCharacter =
      sourceManager->getFileCharacteristic(FilenameTok.getLocation());
  // The higher of the two kinds wins, so a file found in a user directory but included from a
  // system header still counts as system code.
  if (File && headerSearch)
    FileCharacter = std::max(FileCharacter,
                             static_cast<SrcMgr::CharacteristicKind>(
                                 headerSearch->getFoundCharacteristic(File)));

  // Set only when the file itself needs no reading, for instance because it was read before under
  // #import. It keeps this case apart from an include replaced by a module import, since both
  // leave ShouldEnter false.
  bool SkipHeader = false;
  if (File && ShouldEnter && headerSearch &&
      !headerSearch->shouldEnterIncludeFile(*this, File, IsImport,
                                            langOptions->modulesEnabled,
                                            SuggestedModule)) {
    ShouldEnter = false;
    SkipHeader = true;
  }

  // Told only now, because the module argument depends on the final ShouldEnter: the module is
  // passed when the file is not entered. The call is also made when no file was found, so File may
  // be null here.
  if (observer) {
    observer->onInclusionDirective(HashLoc, IncludeTok, LookupName, IsAngled,
                                   FilenameRange, File, SearchPath.str(),
                                   RelativePath.str(),
                                   ShouldEnter ? nullptr : SuggestedModule);
    // SkipHeader implies that File is set, so it can be dereferenced. A skipped header that has a
    // module is not reported as skipped, since the include may still make that module visible.
    if (SkipHeader && !SuggestedModule)
      observer->onFileSkipped(*File, FilenameTok, FileCharacter);
  }

  if (!File)
    return;

  // A mapped name is expected to differ from the path of its file, so comparing their case would
  // only give false warnings.
  if (!IsMapped)
    diagnoseIncludePathCase(*diagnostics, LookupName, Filename, IsAngled, *File,
                            FileCharacter, FilenameTok.getLocation(),
                            FilenameEnd);

  if (!ShouldEnter) {
    // Without a module nothing is left to do for a file that is not entered.
    if (!SuggestedModule)
      return;
    if (SkipHeader && langOptions->CurrentModuleHeadersTextual &&
        SuggestedModule->getTopLevelModule()->name ==
            langOptions->CurrentModuleName)
      return;
    makeModuleVisible(SuggestedModule, HashLoc);
    // The annotation marks the place in the token stream where the module became visible. For
    // __include_macros it would be pointless, because HandleIncludeMacrosDirective throws away the
    // tokens that follow. The array is allocated on the heap because the token stream takes
    // ownership of it.
    if (Kind != tok::pp___include_macros) {
      Token *Annot = new Token[1];
      Annot->startToken();
      Annot->setKind(tok::annot_module_include);
      Annot->setLocation(HashLoc);
      Annot->setAnnotationEndLoc(End);
      Annot->setAnnotationValue(SuggestedModule);
      EnterTokenStream(Annot, 1, /*DisableMacroExpansion=*/true,
                       /*OwnsTokens=*/true);
    }
    return;
  }

  // If the name came out of a macro, the file is attached to the end of the expansion, a place in
  // the including file and not inside the macro.
  SourceLocation IncludePos = End;
  if (IncludePos.isMacroID())
    IncludePos = sourceManager->getExpansionRange(IncludePos).second;
  FileID FID = sourceManager->createFileID(File, IncludePos, FileCharacter);
  if (FID.isInvalid() ||
      EnterSourceFile(FID, CurDir, FilenameTok.getLocation()))
    return;

  if (SuggestedModule) {
    // When headers of the module being built are treated as text, the file is entered without
    // opening a submodule and without an annotation.
    if (langOptions->CurrentModuleHeadersTextual &&
        SuggestedModule->getTopLevelModule()->name ==
            langOptions->CurrentModuleName)
      return;
    // Set after EnterSourceFile because it describes the file now on top;
    // HandleIncludeNextDirective tests it to choose how to search on. The annotation is pushed
    // last of all and is therefore read before the first token of the file.
    topFileSubmodule = SuggestedModule;
    EnterSubmodule(SuggestedModule, HashLoc, /*ForPragma=*/false);
    Token *Annot = new Token[1];
    Annot->startToken();
    Annot->setKind(tok::annot_module_begin);
    Annot->setLocation(HashLoc);
    Annot->setAnnotationEndLoc(End);
    Annot->setAnnotationValue(SuggestedModule);
    EnterTokenStream(Annot, 1, /*DisableMacroExpansion=*/true,
                     /*OwnsTokens=*/true);
  }
}

// Works out where the search has to go on and leaves the rest to HandleIncludeDirective. At most
// one of Lookup and LookupFromFile is set at the end; with neither, the directive acts like a
// plain #include.
void Preprocessor::HandleIncludeNextDirective(SourceLocation HashLoc,
                                              Token &IncludeNextTok) {
  diagnostics->Report(IncludeNextTok.getLocation(),
                      diag::ext_pp_include_next_language_extension);
  const DirectoryLookup *Lookup = dirLookup;
  const FileEntry *LookupFromFile = nullptr;
  if (isInPrimaryFile() && langOptions->MainFileIsHeader) {
    // The main file is a header: search on from where it was found.
  } else if (isInPrimaryFile()) {
    // A main file that is no header gives no place to go on from, so the user is warned and the
    // search starts at the beginning.
    Lookup = nullptr;
    diagnostics->Report(IncludeNextTok.getLocation(),
                        diag::warn_pp_include_next_in_primary);
  } else if (topFileSubmodule) {
    // For a file entered as a submodule dirLookup is not used. LookupFile repeats the search until
    // it meets this very file and goes on from the entry after it.
    LookupFromFile = fileLexerBase ? fileLexerBase->getFileEntry() : nullptr;
    Lookup = nullptr;
  } else if (!Lookup) {
    // A file without a search-path entry, such as one included by its absolute path, has no next
    // entry. Lookup stays null and the search starts at the beginning.
    diagnostics->Report(IncludeNextTok.getLocation(),
                        diag::warn_pp_include_next_absolute_path);
  } else {
    Lookup = headerSearch ? headerSearch->nextSearchPathEntry(Lookup) : nullptr;
  }
  HandleIncludeDirective(HashLoc, IncludeNextTok, Lookup, LookupFromFile,
                         false);
}

// Differs from #include in IsImport, which is handed to shouldEnterIncludeFile so that a file
// already read need not be entered again.
void Preprocessor::HandleImportDirective(SourceLocation HashLoc,
                                         Token &ImportTok) {
  // Outside Objective-C, the Microsoft form of the directive names a type library; it is refused
  // and the rest of its line dropped. Other modes report an extension and go on.
  if (!langOptions->LangObjC) {
    if (langOptions->MicrosoftCompatibility) {
      diagnostics->Report(ImportTok.getLocation(),
                          diag::err_pp_import_type_library_unsupported);
      DiscardUntilEndOfDirective();
      return;
    }
    diagnostics->Report(ImportTok.getLocation(),
                        diag::ext_pp_import_language_extension);
  }
  HandleIncludeDirective(HashLoc, ImportTok, nullptr, nullptr, true);
}

void Preprocessor::HandleIncludeMacrosDirective(SourceLocation HashLoc,
                                                Token &IncludeMacrosTok) {
  // Accepted only in the buffer named `<built-in>`, because the loop below counts on the `##`
  // placed after the directive there. In another file it could swallow the input up to its end.
  if (sourceManager->getBufferName(IncludeMacrosTok.getLocation()) !=
      "<built-in>") {
    diagnostics->Report(IncludeMacrosTok.getLocation(),
                        diag::err_pp_include_macros_out_of_predefines);
    DiscardUntilEndOfDirective();
    return;
  }
  HandleIncludeDirective(HashLoc, IncludeMacrosTok, nullptr, nullptr, false);
  // The file's tokens are dropped up to the "##" the built-in buffer puts
  // after the directive; the end of the input also stops the loop.
  Token Tmp;
  // Lex still carries out the directives it meets, so the macros defined in the file take effect
  // although its other tokens are lost. If no file was entered, the loop just reads up to the
  // `##`.
  do {
    Lex(Tmp);
  } while (Tmp.isNot(tok::hashhash) && Tmp.isNot(tok::eof));
}
