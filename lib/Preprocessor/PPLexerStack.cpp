//===- PPLexerStack.cpp - Entering and leaving files and token streams ----===//

#include "Basic/FileManager.h"
#include "Foundation/SmallPtrSet.h"
#include "Preprocessor/HeaderSearchHooks.h"
#include "Preprocessor/Preprocessor.h"
#include "System/MemoryBuffer.h"
#include "System/Path.h"

using namespace tresk;

// Keeps the stack of token sources: the live one sits in fileLexer, pthLexer or tokenLexer, and
// those it interrupted wait in lexerStack. The Enter functions save the live source with push()
// and install a new one; HandleEndOfFile and HandleEndOfTokenLexer finish it and bring the saved
// one back through RemoveTopOfLexerStack. An empty stack at the end of a file is taken as the end
// of the main file. Macro bodies copied for token lexers live in chunks used as a stack of runs,
// so they must be dropped in the order the lexers leave. Submodules are opened and closed
// alongside, each remembering the macro state to return to.
bool Preprocessor::isFileLexerOnTop() const {
  return (fileLexer && !fileLexer->isPragmaLexer()) || pthLexer;
}

static bool holdsFileLexer(const Preprocessor::IncludeStackInfo &E) {
  return (E.fileLexer && !E.fileLexer->isPragmaLexer()) || E.pthLexer;
}

bool Preprocessor::isInPrimaryFile() const {
  if (isFileLexerOnTop())
    return lexerStack.empty();
  for (size_t I = 1; I < lexerStack.size(); ++I)
    if (holdsFileLexer(lexerStack[I]))
      return false;
  return true;
}

PreprocessorLexer *Preprocessor::getCurrentFileLexer() const {
  if (isFileLexerOnTop())
    return fileLexerBase;
  for (size_t I = lexerStack.size(); I-- > 0;)
    if (holdsFileLexer(lexerStack[I]))
      return lexerStack[I].fileLexerBase;
  return nullptr;
}

// The three owning pointers are moved out and become null, but lexerKind, topFileSubmodule,
// fileLexerBase and dirLookup are only copied and keep their old values. The caller must reset
// those that do not apply to the new source, above all fileLexerBase, which would otherwise point
// at a lexer now owned by the stack.
void Preprocessor::push() {
  lexerStack.push_back(IncludeStackInfo{
      lexerKind, topFileSubmodule, std::move(fileLexer), fileLexerBase,
      std::move(tokenLexer), dirLookup, std::move(pthLexer)});
}

// Needs a non-empty lexerStack. Each live lexer is retired before the saved one takes its place,
// and E refers into the stack, so the entry may be removed only after its last field has been
// read.
void Preprocessor::PopIncludeMacroStack() {
  IncludeStackInfo &E = lexerStack.back();
  retire(std::move(fileLexer));
  fileLexer = std::move(E.fileLexer);
  retire(std::move(pthLexer));
  pthLexer = std::move(E.pthLexer);
  // Must come before tokenLexer is handed to retire(), because the runs are found by comparing the
  // lexer's address.
  dropCachedBodyOf(tokenLexer.get());
  retire(std::move(tokenLexer));
  tokenLexer = std::move(E.tokenLexer);
  fileLexerBase = E.fileLexerBase;
  dirLookup = E.dirLookup;
  topFileSubmodule = E.submodule;
  lexerKind = E.kind;
  lexerStack.pop_back();
}

// Hands out the most recently parked lexer or makes a new one. A reused lexer still holds its
// former state, so each caller runs Init before pushing it.
std::unique_ptr<TokenLexer> Preprocessor::takeTokenLexer() {
  if (spareTokenLexerCount == 0)
    return std::make_unique<TokenLexer>(*this);
  return std::move(spareTokenLexers[--spareTokenLexerCount]);
}

// Keeps up to eight finished token lexers for reuse and retires the rest. Null is accepted, so
// callers need not check whether a token lexer was live. The cached runs go first, since the same
// address may soon stand for another expansion.
void Preprocessor::parkTokenLexer(std::unique_ptr<TokenLexer> TL) {
  if (!TL)
    return;
  dropCachedBodyOf(TL.get());
  if (spareTokenLexerCount == 8) {
    retire(std::move(TL));
    return;
  }
  retire(std::move(spareTokenLexers[spareTokenLexerCount]));
  spareTokenLexers[spareTokenLexerCount++] = std::move(TL);
}

//===----------------------------------------------------------------------===//
// Substituted macro bodies
//===----------------------------------------------------------------------===//

// Room for the bodies of a few nested expansions; a longer body gets a
// chunk of its own size.
static constexpr size_t ExpandedTokenChunkSize = 256;

// Copies Toks to storage that stays put and records the run under TL, so that it can be given back
// when TL leaves the stack. An empty body yields null and records no run. The returned pointer is
// good until the run is dropped and its slots are reused.
const Token *
Preprocessor::cacheMacroExpandedTokens(TokenLexer *TL,
                                       ovra::ArrayRef<Token> Toks) {
  if (Toks.empty())
    return nullptr;
  // The runs form a stack, so chunks after the newest run's chunk are
  // empty. Chunk storage is never freed or replaced: a lexer that has just
  // left the stack may still be finishing its last token.
  size_t C = cachingLexers.empty() ? 0 : cachingLexers.back().chunk;
  // A run is never split over two chunks. With 200 of 256 slots used, a body of 100 tokens does
  // not fit in the 56 left and goes to the next chunk; the 56 stay idle until the runs above are
  // gone.
  while (C < expandedTokenCache.size() &&
         expandedTokenCache[C].capacity - expandedTokenCache[C].used <
             Toks.size())
    ++C;
  if (C == expandedTokenCache.size()) {
    // Each new chunk doubles the last one, so bodies that grow a little at a
    // time share a few chunks instead of leaving one behind apiece.
    size_t Capacity = expandedTokenCache.empty()
                          ? ExpandedTokenChunkSize
                          : 2 * expandedTokenCache.back().capacity;
    expandedTokenCache.emplace_back();
    ExpandedTokenChunk &New = expandedTokenCache.back();
    // The body's size wins when doubling is not enough: a first body of 300 tokens gets a chunk of
    // 300 rather than 256, and the chunk after that starts from 600.
    New.capacity = std::max(Capacity, Toks.size());
    New.tokens.reset(new Token[New.capacity]);
  }
  ExpandedTokenChunk &Chunk = expandedTokenCache[C];
  Token *Copy = Chunk.tokens.get() + Chunk.used;
  std::copy(Toks.begin(), Toks.end(), Copy);
  cachingLexers.push_back({TL, C, Chunk.used});
  Chunk.used += Toks.size();
  return Copy;
}

// Needs at least one recorded run. Setting the fill mark back to the run's start frees it without
// touching the tokens, which is right only for the newest run: anything stored later in that chunk
// would be given up too.
void Preprocessor::removeCachedMacroExpandedTokensOfLastLexer() {
  const CachingLexerEntry &Last = cachingLexers.back();
  expandedTokenCache[Last.chunk].used = Last.start;
  cachingLexers.pop_back();
}

// Removes only runs at the top of the run stack. If another lexer's run lies above TL's, nothing
// is dropped, so lexers have to be dropped innermost first.
void Preprocessor::dropCachedBodyOf(const TokenLexer *TL) {
  // A lexer that substituted twice while on the stack owns both runs.
  while (TL && !cachingLexers.empty() && cachingLexers.back().lexer == TL)
    removeCachedMacroExpandedTokensOfLastLexer();
}

// Counts the tokens of live runs, not the capacity of the chunks, so idle tails and emptied chunks
// add nothing.
size_t Preprocessor::getMacroExpandedTokenCount() const {
  size_t N = 0;
  for (const ExpandedTokenChunk &C : expandedTokenCache)
    N += C.used;
  return N;
}

// Parking comes first so that the token lexer can be reused. The move leaves tokenLexer null, and
// the pop then finds nothing there to drop or retire.
void Preprocessor::RemoveTopOfLexerStack() {
  parkTokenLexer(std::move(tokenLexer));
  PopIncludeMacroStack();
}

// Returns true on failure, like EnterSourceFile. An invalid main file ID fails without a
// diagnostic, and a main file with no file entry leaves mainFileDirectory as it was.
bool Preprocessor::EnterMainSourceFile() {
  FileID Main = sourceManager->getMainFileID();
  if (Main.isInvalid())
    return true;
  if (const FileEntry *FE = sourceManager->getFileEntryForID(Main))
    mainFileDirectory = FE->getDir();
  return EnterSourceFile(Main, nullptr, SourceLocation());
}

// Returns true if the file could not be opened, which has then been reported. Nothing has been
// pushed at that point, so the current source simply goes on. A pretokenized form is preferred,
// and the buffer is read only when CreateLexer gives none.
bool Preprocessor::EnterSourceFile(FileID FID, const DirectoryLookup *Dir,
                                   SourceLocation IncludeLoc) {
  ++enteredFileCount;
  if (lexerStack.size() > maxIncludeDepth)
    maxIncludeDepth = static_cast<unsigned>(lexerStack.size());

  if (pretokenizedHeaders)
    if (std::unique_ptr<PTHLexer> PL = pretokenizedHeaders->CreateLexer(FID)) {
      EnterSourceFileWithPTH(std::move(PL), Dir);
      return false;
    }

  bool Invalid = false;
  const ovra::MemoryBuffer *Buffer =
      sourceManager->getBuffer(FID, IncludeLoc, &Invalid);
  if (Invalid || !Buffer) {
    diagnostics->Report(IncludeLoc, diag::err_pp_error_opening_file)
        << sourceManager->getBufferName(
               sourceManager->getLocForStartOfFile(FID))
        << "";
    return true;
  }

  // completionFileStart is how HandleEndOfFile later recognizes this file, by comparing start
  // locations, so it has to be set before the lexer is entered.
  if (completionFile &&
      sourceManager->getFileEntryForID(FID) == completionFile) {
    completionFileStart = sourceManager->getLocForStartOfFile(FID);
    completionLoc = completionFileStart.getLocWithOffset(
        static_cast<int>(completionOffset));
  }

  EnterSourceFileWithLexer(std::make_unique<Lexer>(FID, Buffer, *this), Dir);
  return false;
}

// With nothing live there is nothing to save, so the first file goes in without a push.
// isInPrimaryFile and HandleEndOfFile rely on this when they read an empty stack as being in the
// main file.
void Preprocessor::EnterSourceFileWithLexer(std::unique_ptr<Lexer> TheLexer,
                                            const DirectoryLookup *Dir) {
  if (fileLexerBase || tokenLexer)
    push();
  fileLexerBase = nullptr;
  retire(std::move(fileLexer));
  fileLexer = std::move(TheLexer);
  fileLexerBase = fileLexer.get();
  dirLookup = Dir;
  // push() left the includer's submodule here. Without the reset, the end of this file would close
  // a submodule that belongs to the includer.
  topFileSubmodule = nullptr;
  if (lexerKind != CLK_LexAfterModuleImport)
    lexerKind = CLK_Lexer;

  if (observer && !fileLexer->isPragmaLexer()) {
    SourceLocation Start =
        sourceManager->getLocForStartOfFile(fileLexer->getFileID());
    observer->onFileChange(Start, PreprocessorObserver::EnterFile,
                           sourceManager->getFileCharacteristic(Start),
                           FileID());
  }
}

void Preprocessor::EnterTokenStream(const Token *Toks, unsigned NumToks,
                                    bool DisableMacroExpansion,
                                    bool OwnsTokens) {
  if (lexerKind == CLK_CachingLexer) {
    // Unread lookahead is still waiting, so the new tokens must go in front of it: with A B C
    // cached, read index 1 and stream X Y, the cache becomes A X Y B C and X is read next. The
    // insertion copies the tokens, so an owned array is freed here.
    if (cacheReadIndex < tokenCache.size()) {
      tokenCache.insert(tokenCache.begin() + cacheReadIndex, Toks,
                        Toks + NumToks);
      if (OwnsTokens)
        delete[] Toks;
      return;
    }
    // The stream goes under the caching entry. The same kind with nothing
    // on the stack (before any file, after the end of the main file) has no
    // entry to go under: the stream is simply pushed.
    bool WasCaching = InCachingLexMode() && !lexingStopped;
    // Once the cache is used up, its entry is taken off, the stream is pushed, and caching mode is
    // entered again on top, so later lookahead draws from the stream.
    if (WasCaching)
      PopIncludeMacroStack();
    pushTokenStream(Toks, NumToks, DisableMacroExpansion, OwnsTokens);
    if (WasCaching)
      EnterCachingLexMode();
    return;
  }
  pushTokenStream(Toks, NumToks, DisableMacroExpansion, OwnsTokens);
}

void Preprocessor::pushTokenStream(const Token *Toks, unsigned NumToks,
                                   bool DisableMacroExpansion,
                                   bool OwnsTokens) {
  std::unique_ptr<TokenLexer> TL = takeTokenLexer();
  TL->Init(Toks, NumToks, DisableMacroExpansion, OwnsTokens);
  pushTokenLexer(std::move(TL));
}

void Preprocessor::EnterMacro(Token &Tok, SourceLocation End, MacroInfo *MI,
                              MacroArgs *Args) {
  std::unique_ptr<TokenLexer> TL = takeTokenLexer();
  TL->Init(Tok, End, MI, Args);
  pushTokenLexer(std::move(TL));
}

// Unlike EnterSourceFileWithLexer this pushes even when nothing is live, so the end of a token
// lexer has an entry to pop. topFileSubmodule is not cleared, which is why HandleEndOfFile tests
// fileLexer together with it.
void Preprocessor::pushTokenLexer(std::unique_ptr<TokenLexer> TL) {
  push();
  fileLexerBase = nullptr;
  dirLookup = nullptr;
  tokenLexer = std::move(TL);
  if (lexerKind != CLK_LexAfterModuleImport)
    lexerKind = CLK_TokenLexer;
}

void Preprocessor::PropagateLineStartLeadingSpaceInfo(const Token &Tok) {
  if (tokenLexer) {
    tokenLexer->PropagateLineStartLeadingSpaceInfo(Tok);
    return;
  }
  if (fileLexer) {
    Token Copy = Tok;
    fileLexer->PropagateLineStartLeadingSpaceInfo(Copy);
  }
}

/// Where the main file's end-of-file token goes: the buffer end, moved back
/// over one final line break (a CR LF or LF CR pair counts as one).
SourceLocation Preprocessor::endOfMainFilePosition(Lexer &L) const {
  const char *Begin = L.getBufferStart();
  const char *End = L.getBufferEnd();
  if (End != Begin && (End[-1] == '\n' || End[-1] == '\r')) {
    --End;
    // The two characters must differ to count as a pair: "\r\n" is stepped over whole, while
    // "\n\n" loses just its last character.
    if (End != Begin && (End[-1] == '\n' || End[-1] == '\r') &&
        End[-1] != End[0])
      --End;
  }
  return L.getSourceLocation(End);
}

// Needs a live fileLexerBase. Records the guard macro for the file, then warns if the file tested
// one name and defined a similar one.
void Preprocessor::checkHeaderGuard() {
  IncludeGuardTracker &G = fileLexerBase->getGuardTracker();
  if (G.ReadAnyToken || !G.GuardMacro)
    return;
  const FileEntry *FE = fileLexerBase->getFileEntry();
  if (!FE)
    return;
  const IdentifierInfo *Guard = G.GuardMacro;
  if (headerSearch)
    headerSearch->setGuardMacro(FE, Guard);
  if (Guard->hasMacroDefinition())
    if (MacroInfo *MI = getMacroInfo(Guard))
      MI->set(MacroInfo::headerGuard);

  const IdentifierInfo *Defined = G.DefinedMacro;
  bool GuardDefined = langOptions->modulesEnabled ? isMacroDefined(Guard)
                                                  : Guard->hasMacroDefinition();
  // The mismatch is looked at only on the file's first entry, so a header included many times is
  // not reported each time. A guard that is defined by now did its job even if another name was
  // defined first.
  if (!Defined || Defined == Guard || GuardDefined || !headerSearch ||
      headerSearch->getEntryCount(FE) != 1)
    return;
  ovra::StringRef GuardName = Guard->getName();
  ovra::StringRef DefinedName = Defined->getName();
  // Half the longer name is the limit for calling two names a misspelling. FOO_H and FO_H differ
  // by 1 against a limit of 2 and are reported; FOO_H and BAR_H differ by 3 and are taken as
  // unrelated.
  unsigned Half =
      static_cast<unsigned>(std::max(GuardName.size(), DefinedName.size()) / 2);
  if (GuardName.edit_distance(DefinedName, true, Half) > Half)
    return;
  diagnostics->Report(G.GuardLocation, diag::warn_pp_header_guard_mismatch)
      << GuardName << SourceRange(G.GuardLocation);
  diagnostics->Report(G.DefineLocation, diag::note_pp_guard_defined_here)
      << DefinedName << GuardName << SourceRange(G.DefineLocation)
      << FixItHint::CreateReplacement(SourceRange(G.DefineLocation), GuardName);
}

// The token covers no text: it starts and ends at At. The module travels as the annotation value.
static void makeModuleEndToken(Token &Result, SourceLocation At, Module *M) {
  Result.startToken();
  Result.setKind(tok::annot_module_end);
  Result.setLocation(At);
  Result.setAnnotationEndLoc(At);
  Result.setAnnotationValue(M);
}

// Returns true when Result holds a token for the caller, and false when a source was popped
// without producing one, so the caller has to lex again. IsEndOfMacro means a token lexer ran out,
// in which case the checks tied to a file's end are skipped.
bool Preprocessor::HandleEndOfFile(Token &Result, bool IsEndOfMacro) {
  // An open "#pragma ... module begin" is closed by force; the lexer stays,
  // so the next call meets the end of the file again.
  if (((fileLexer && topFileSubmodule) || lexerStack.empty()) &&
      !openSubmoduleEntries.empty() && openSubmoduleEntries.back().isPragma) {
    diagnostics->Report(openSubmoduleEntries.back().importLoc,
                        diag::err_pp_module_begin_without_end);
    Module *M = LeaveSubmodule(true);
    SourceLocation At =
        fileLexer ? endOfMainFilePosition(*fileLexer) : Result.getLocation();
    makeModuleEndToken(Result, At, M);
    if (readingMacroArguments) {
      // The module end is no argument: the invocation ends here as at a
      // plain end of file, and the module end comes right after it.
      const bool InMainFile = lexerStack.empty();
      // InMainFile had to be read first, because this push makes lexerStack non-empty. The array
      // takes its copy of the module-end token before Result is turned into the end of file.
      EnterTokenStream(new Token[1]{Result}, 1,
                       /*DisableMacroExpansion=*/true, /*OwnsTokens=*/true);
      Result.startToken();
      Result.setKind(tok::eof);
      Result.setLocation(At);
      invocationCutAtFileEnd = true;
      invocationCutAtMainFileEnd = InMainFile;
    }
    return true;
  }

  if (fileLexerBase)
    checkHeaderGuard();

  bool IsPragmaLexer = fileLexer && fileLexer->isPragmaLexer();
  if (!IsEndOfMacro && !IsPragmaLexer) {
    if (auditedRegionStart.isValid()) {
      diagnostics->Report(auditedRegionStart,
                          diag::err_pp_arc_cf_audited_not_ended);
      auditedRegionStart = SourceLocation();
    }
    if (nonnullRegionStart.isValid()) {
      diagnostics->Report(nonnullRegionStart,
                          diag::err_pp_assume_nonnull_not_ended);
      nonnullRegionStart = SourceLocation();
    }
  }

  if (!lexerStack.empty()) {
    if (completionFile && fileLexer && fileLexerBase == fileLexer.get() &&
        sourceManager->getLocForStartOfFile(fileLexer->getFileID()) ==
            completionFileStart) {
      const char *Pos = fileLexer->getBufferLocation();
      const char *End = fileLexer->getBufferEnd();
      Result.startToken();
      Result.setKind(tok::eof);
      Result.setLocation(fileLexer->getSourceLocation(Pos));
      // The token spans the unread rest of the buffer: stopping at offset 40 of 100 gives a length
      // of 60.
      Result.setLength(static_cast<unsigned>(End - Pos));
      fileLexer->seek(static_cast<unsigned>(End - fileLexer->getBufferStart()),
                      false);
      retire(std::move(fileLexer));
      fileLexerBase = nullptr;
      recomputeCurLexerKind();
      // Lexing ends with the completion file.
      endToken = Result;
      lexingStopped = true;
      return true;
    }
    if (completionFile && pthLexer &&
        sourceManager->getLocForStartOfFile(pthLexer->getFileID()) ==
            completionFileStart) {
      pthLexer->getEOF(Result);
      retire(std::move(pthLexer));
      fileLexerBase = nullptr;
      recomputeCurLexerKind();
      endToken = Result;
      lexingStopped = true;
      return true;
    }

    // Arguments that reach the end of an included file end the invocation
    // there: the includer's tokens are never its arguments.
    Token InvocationEnd;
    const bool EndsInvocation = readingMacroArguments && !IsEndOfMacro &&
                                !IsPragmaLexer && (fileLexer || pthLexer);
    // Built while the leaving lexer is still live, since its end position is out of reach after
    // the pop. It is kept apart from Result, which may first have to carry a module-end token.
    if (EndsInvocation) {
      InvocationEnd.startToken();
      InvocationEnd.setKind(tok::eof);
      if (fileLexer)
        InvocationEnd.setLocation(endOfMainFilePosition(*fileLexer));
      else
        pthLexer->getEOF(InvocationEnd);
    }

    FileID ExitedFID;
    bool LeftBuiltinDefines = false;
    if (!IsEndOfMacro && fileLexerBase) {
      FileID FID = fileLexerBase->getFileID();
      bool Invalid = false;
      const SrcMgr::SLocEntry &Entry =
          sourceManager->getSLocEntry(FID, &Invalid);
      // Only files that were included get a count. With 10 entries when the lexer was created and
      // 14 now, the stored value is 14 - 10 + 1 = 5.
      if (!Invalid && Entry.isFile() &&
          Entry.getFile().getIncludeLoc().isValid())
        sourceManager->setNumCreatedFIDsForFileID(
            FID, sourceManager->local_sloc_entry_size() -
                     fileLexerBase->getEntriesAtCreation() + 1);
      ExitedFID = FID;
      LeftBuiltinDefines = FID == builtinDefinesFile;
    }

    bool MadeModuleEnd = false;
    if (fileLexer && topFileSubmodule) {
      SourceLocation At = endOfMainFilePosition(*fileLexer);
      Module *M = LeaveSubmodule(false);
      makeModuleEndToken(Result, At, M);
      MadeModuleEnd = true;
    }

    RemoveTopOfLexerStack();

    if (tokenLexer)
      tokenLexer->PropagateLineStartLeadingSpaceInfo(Result);
    else if (fileLexer)
      fileLexer->PropagateLineStartLeadingSpaceInfo(Result);

    // Reported after the pop, so the location is where the includer resumes, while ExitedFID,
    // saved earlier, names the file just left.
    if (observer && !IsEndOfMacro && fileLexerBase) {
      SourceLocation Loc = fileLexerBase->getSourceLocation();
      observer->onFileChange(Loc, PreprocessorObserver::ExitFile,
                             sourceManager->getFileCharacteristic(Loc),
                             ExitedFID);
    }

    if (LeftBuiltinDefines)
      replayPreambleConditionalStack();
    if (EndsInvocation) {
      // The module-end token comes right after the cut invocation.
      if (MadeModuleEnd)
        EnterTokenStream(new Token[1]{Result}, 1,
                         /*DisableMacroExpansion=*/true, /*OwnsTokens=*/true);
      // Overwritten only now, after a module-end token in Result has been copied into the stream
      // that follows the cut invocation.
      Result = InvocationEnd;
      invocationCutAtFileEnd = true;
      return true;
    }
    return MadeModuleEnd;
  }

  // The end of the main file.
  if (fileLexer) {
    SourceLocation At = endOfMainFilePosition(*fileLexer);
    Result.startToken();
    Result.setKind(tok::eof);
    Result.setLength(0);
    // A kept lexer stays at the end even when the token moves back.
    fileLexer->seek(sourceManager->getFileOffset(At), false);
    if (completionFile && sourceManager->getLocForStartOfFile(
                              fileLexer->getFileID()) == completionFileStart)
      At = At.getLocWithOffset(-1);
    Result.setLocation(At);
    if (!keepMainLexerAtEnd)
      retire(std::move(fileLexer));
  } else if (pthLexer) {
    // A pretokenized lexer is not kept: fileLexerBase must not outlive it.
    pthLexer->getEOF(Result);
    retire(std::move(pthLexer));
    fileLexerBase = nullptr;
    endToken = Result;
    lexingStopped = true;
    recomputeCurLexerKind();
  }
  if (!keepMainLexerAtEnd) {
    fileLexerBase = nullptr;
    endToken = Result;
    lexingStopped = true;
    recomputeCurLexerKind();
  }

  // A kept main lexer meets its end again on every further Lex.
  if (mainFileEndChecked)
    return true;
  // Set before the checks below, so the unused macro and umbrella header warnings come out once
  // however often the end is reached.
  mainFileEndChecked = true;
  if (unitKind == 0)
    for (unsigned Raw : unusedMacroCandidates)
      diagnostics->Report(SourceLocation::getFromRawEncoding(Raw),
                          diag::warn_pp_macro_not_used);

  if (Module *M = getCurrentModule()) {
    ovra::SmallVector<const Module *, 32> WithUmbrella;
    collectAllSubModulesWithUmbrellaHeader(*M, WithUmbrella);
    for (const Module *Sub : WithUmbrella)
      diagnoseMissingHeaderInUmbrellaDir(*Sub);
  }
  return true;
}

void Preprocessor::collectAllSubModulesWithUmbrellaHeader(
    const Module &M, ovra::SmallVectorImpl<const Module *> &List) {
  // Pre-order over an explicit stack: module trees come from input.
  ovra::SmallVector<const Module *, 32> Stack;
  Stack.push_back(&M);
  while (!Stack.empty()) {
    const Module *Cur = Stack.pop_back_val();
    if (Cur->umbrella.getHeader())
      List.push_back(Cur);
    // Pushed last to first so that the first child is popped first. For M with children A and B,
    // where A has a child C, the visit runs M, A, C, B.
    for (size_t I = Cur->submodules.size(); I-- > 0;)
      Stack.push_back(Cur->submodules[I]);
  }
}

void Preprocessor::diagnoseMissingHeaderInUmbrellaDir(const Module &M) {
  SourceLocation StartLoc =
      sourceManager->getLocForStartOfFile(sourceManager->getMainFileID());
  // Asked first because the walk below reads a whole directory tree, which is wasted effort if the
  // warning is turned off.
  if (diagnostics->getDiagnosticIDs()->getDiagnosticSeverity(
          diag::warn_pp_incomplete_umbrella, StartLoc, *diagnostics) ==
      SeverityIgnored)
    return;
  // An umbrella header's directory is its umbrella directory.
  const DirectoryEntry *Dir = M.umbrella.getDirectory();
  if (!Dir && M.umbrella.getHeader())
    Dir = M.umbrella.getHeader()->getDir();
  if (!Dir)
    return;

  vfs::FileSystem &FS = *fileManager->getVirtualFileSystem();
  std::error_code EC;
  for (vfs::recursive_directory_iterator Entry(FS, Dir->getName(), EC), End;
       Entry != End && !EC; Entry.increment(EC)) {
    ovra::StringRef Path = Entry->getName();
    ovra::StringRef Ext = ovra::sys::path::extension(Path);
    if (Ext != ".h" && Ext != ".H" && Ext != ".hh" && Ext != ".hpp")
      continue;
    const FileEntry *Header = fileManager->getFile(Path, /*OpenFile=*/false);
    // A header the source manager already has content for counts as covered by the umbrella, and
    // only the others go on to be reported.
    if (!Header || sourceManager->hasContentCache(Header))
      continue;
    if (headerSearch && headerSearch->isHeaderInUnavailableModule(Header))
      continue;

    // The path below the umbrella directory, found by walking up.
    std::string Relative = Path.str();
    // Directories are compared as entries, not as text, so a different spelling of the umbrella
    // directory still matches. For /inc/Foo/sub/a.h below /inc/Foo the walk tries /inc/Foo/sub,
    // then /inc/Foo, and leaves sub/a.h. If no parent matches, the full path is shown.
    for (ovra::StringRef Parent = ovra::sys::path::parent_path(Path);
         !Parent.empty(); Parent = ovra::sys::path::parent_path(Parent)) {
      if (fileManager->getDirectory(Parent) == Dir) {
        Relative = Path.drop_front(Parent.size()).ltrim("/").str();
        break;
      }
      if (ovra::sys::path::parent_path(Parent) == Parent)
        break;
    }
    diagnostics->Report(StartLoc, diag::warn_pp_incomplete_umbrella)
        << M.getFullModuleName() << Relative;
  }
}

// The lexer is parked before the shared end handling runs, so HandleEndOfFile finds no token lexer
// and just restores the saved source.
bool Preprocessor::HandleEndOfTokenLexer(Token &Result) {
  parkTokenLexer(std::move(tokenLexer));
  return HandleEndOfFile(Result, true);
}

// Drops the rest of the line in which a macro pasted together a comment start, then leaves the
// next usable token in Tok. The live source is a token lexer, so the file lexer to steer is sought
// among the saved entries.
bool Preprocessor::HandleMicrosoftCommentPaste(Token &Tok) {
  PreprocessorLexer *FoundLexer = nullptr;
  bool LexerWasInDirective = false;
  for (size_t I = lexerStack.size(); I-- > 0;) {
    if (PreprocessorLexer *L = lexerStack[I].fileLexerBase) {
      FoundLexer = L;
      break;
    }
  }
  if (FoundLexer) {
    // Directive mode makes the file lexer return an end-of-directive token at the line's end,
    // which gives the loop below its stopping point. The former mode is remembered because the
    // macro may itself stand in a directive.
    FoundLexer->setLexingRawMode(true);
    LexerWasInDirective = FoundLexer->isParsingDirective();
    FoundLexer->setParsingDirective(true);
  }

  if (!HandleEndOfTokenLexer(Tok))
    Lex(Tok);
  while (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
    Lex(Tok);

  // Without a file lexer underneath the end-of-directive token is
  // returned as it is.
  if (Tok.is(tok::eof) || !FoundLexer)
    return true;
  FoundLexer->setLexingRawMode(false);
  // Inside a directive the end token belongs to whoever is reading that directive, so it is handed
  // on and directive mode stays set. Otherwise it was only a marker, and lexing continues with the
  // next line.
  if (LexerWasInDirective)
    return true;
  FoundLexer->setParsingDirective(false);
  Lex(Tok);
  return true;
}

//===----------------------------------------------------------------------===//
// Submodules
//===----------------------------------------------------------------------===//

void Preprocessor::EnterSubmodule(Module *M, SourceLocation ImportLoc,
                                  bool ForPragma) {
  // The entry keeps what LeaveSubmodule needs: the macro state to return to and the number of
  // names touched so far. Names added beyond that number belong to this submodule.
  SubmoduleBuildEntry Entry{
      M, ImportLoc, ForPragma, activeSubmoduleState,
      static_cast<unsigned>(submoduleTouchedNames.size())};
  if (!langOptions->localSubmoduleVisibility) {
    openSubmoduleEntries.push_back(Entry);
    return;
  }

  if (headerSearch)
    headerSearch->resolveModuleReferences(M);
  // A module entered again finds its earlier state and keeps it; seeding from the unit and making
  // the module visible happen on the first entry only.
  auto Inserted = submoduleStates.emplace(M, SubmoduleState());
  SubmoduleState &State = Inserted.first->second;
  if (Inserted.second) {
    // A submodule starts from the macros the unit has so far.
    for (auto &KV : unitSubmoduleState.macroStates) {
      MacroState &Outer = KV.second;
      ovra::SmallVector<ModuleMacro *, 4> Overridden;
      if (Outer.moduleInfo)
        Overridden.append(Outer.moduleInfo->overriddenByLocal.begin(),
                          Outer.moduleInfo->overriddenByLocal.end());
      if (!Outer.getLatest() && Overridden.empty())
        continue;
      auto New = State.macroStates.try_emplace(KV.first);
      if (!New.second)
        continue;
      MacroState &Copy = New.first->second;
      // The copy shares the unit's newest directive, which is where LeaveSubmodule ends its walk,
      // so inherited macros are not exported as the submodule's own.
      Copy.setLatest(Outer.getLatest());
      Copy.setOverriddenMacros(*this, Overridden);
    }
  }

  openSubmoduleEntries.push_back(Entry);
  activeSubmoduleState = &State;
  if (Inserted.second)
    makeModuleVisible(M, ImportLoc);
}

Module *Preprocessor::LeaveSubmodule(bool ForPragma) {
  if (openSubmoduleEntries.empty() ||
      openSubmoduleEntries.back().isPragma != ForPragma)
    return nullptr;
  SubmoduleBuildEntry Entry = openSubmoduleEntries.back();
  bool LocalVisibility = langOptions->localSubmoduleVisibility;
  bool MakeModuleMacros =
      LocalVisibility || (langOptions->compilingModuleKind &&
                          Entry.module->getTopLevelModule()->name ==
                              langOptions->CurrentModuleName);

  if (MakeModuleMacros) {
    ovra::SmallPtrSet<const IdentifierInfo *, 8> Visited;
    // With 3 names pending at entry and 5 now, only indexes 3 and 4 are looked at. A name may have
    // been touched repeatedly, and Visited lets it through once.
    for (size_t I = Entry.outerPendingNameCount;
         I < submoduleTouchedNames.size(); ++I) {
      IdentifierInfo *II = submoduleTouchedNames[I];
      if (!Visited.insert(II).second)
        continue;
      auto It = activeSubmoduleState->macroStates.find(II);
      if (It == activeSubmoduleState->macroStates.end())
        continue;
      MacroState &State = It->second;

      // Directives older than the outer state's newest were not made here.
      SubmoduleState *Outer =
          LocalVisibility ? &unitSubmoduleState : Entry.outerState;
      MacroDirective *Stop = nullptr;
      if (Outer && Outer != activeSubmoduleState) {
        auto OuterIt = Outer->macroStates.find(II);
        if (OuterIt != Outer->macroStates.end())
          Stop = OuterIt->second.getLatest();
      }

      bool ExplicitlyPublic = false;
      // Runs from newest to oldest, so the latest visibility directive decides: a private one met
      // first ends the walk with no export, while a public one makes older private ones
      // irrelevant. The first define or undefine reached is the final state of the macro and ends
      // the walk.
      for (MacroDirective *MD = State.getLatest(); MD && MD != Stop;
           MD = MD->older) {
        if (MD->kind == MacroDirective::MD_Visibility) {
          if (MD->visibleOutside)
            ExplicitlyPublic = true;
          else if (!ExplicitlyPublic)
            break;
          continue;
        }
        MacroInfo *Definition =
            MD->kind == MacroDirective::MD_Define ? MD->info : nullptr;
        ovra::SmallVector<ModuleMacro *, 4> Overrides;
        if (State.moduleInfo)
          Overrides.append(State.moduleInfo->overriddenByLocal.begin(),
                           State.moduleInfo->overriddenByLocal.end());
        // An undefine is worth exporting only if it hides macros from other modules; with nothing
        // to override there is nothing to record.
        if (Definition || !Overrides.empty()) {
          bool IsNew;
          addModuleMacro(Entry.module, II, Definition, Overrides, IsNew);
        }
        if (!LocalVisibility) {
          // The module macro replaces the local history outside.
          State.setLatest(nullptr);
          State.setOverriddenMacros(*this, {});
        }
        break;
      }
    }
    // The names handled above are cut off, leaving the enclosing submodule its own pending ones.
    submoduleTouchedNames.resize(Entry.outerPendingNameCount);
    if (LocalVisibility)
      activeSubmoduleState = Entry.outerState;
  }

  openSubmoduleEntries.pop_back();
  // Done after the entry is popped, so the module becomes visible to the surrounding code. Entry
  // is a copy and outlives the pop.
  makeModuleVisible(Entry.module, Entry.importLoc);
  return Entry.module;
}
