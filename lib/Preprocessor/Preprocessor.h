//===- Preprocessor.h - The preprocessor and its lexer stack ---*- C++ -*-===//
//
// Preprocessor holds the collaborators of one preprocessing run (borrowed
// from the client), the stack of lexers it reads from (files and token
// streams), the identifier table, the scratch buffer and the state of token
// caching and module import. The lexer reaches it through the
// LexerPreprocessorHooks interface. Directive handlers live in
// PPDirectives.cpp, the #if evaluator in PPExpressions.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_PREPROCESSOR_H
#define TRESK_PREPROCESSOR_PREPROCESSOR_H

#include "Basic/Diagnostic.h"
#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceLocation.h"
#include "Basic/SourceManager.h"
#include "Foundation/Allocator.h"
#include "Foundation/DenseMap.h"
#include "Foundation/FoldingSet.h"
#include "Foundation/Optional.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/TinyPtrVector.h"
#include "Lexer/Lexer.h"
#include "Lexer/LexerHooks.h"
#include "Lexer/Token.h"
#include "Preprocessor/ClientHooks.h"
#include "Preprocessor/MacroInfo.h"
#include "Preprocessor/Module.h"
#include "Preprocessor/PTHLexer.h"
#include "Preprocessor/ScratchBuffer.h"
#include "Preprocessor/TokenLexer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tresk {

class DirectoryEntry;
class DirectoryLookup;
class FileEntry;
class FileManager;
class HeaderSearchHooks;
class PreprocessorSettings;
class TargetInfo;

/// How a macro name is used by a directive.
enum MacroUse { MU_Other = 0, MU_Define = 1, MU_Undef = 2 };

/// The definition of a name that applies at a point: the newest local
/// define entry and the active module macros.
class MacroDefinition {
public:
  MacroDirective *localDefine = nullptr;
  bool ambiguous = false;
  ovra::ArrayRef<ModuleMacro *> moduleMacroSet;

  MacroInfo *getMacroInfo() const {
    if (!moduleMacroSet.empty())
      return moduleMacroSet.back()->definition;
    return localDefine ? localDefine->info : nullptr;
  }
  explicit operator bool() const {
    return localDefine || !moduleMacroSet.empty();
  }
};

class Preprocessor : public LexerPreprocessorHooks {
  friend class MacroArgs;

public:
  /// The kind of lexer on top of the stack.
  enum CurLexerKind : uint32_t {
    CLK_Lexer = 0,
    CLK_PTHLexer = 1,
    CLK_TokenLexer = 2,
    CLK_CachingLexer = 3,
    CLK_LexAfterModuleImport = 4
  };

  /// One saved top of the lexer stack.
  struct IncludeStackInfo {
    CurLexerKind kind;
    Module *submodule;
    std::unique_ptr<Lexer> fileLexer;
    PreprocessorLexer *fileLexerBase;
    std::unique_ptr<TokenLexer> tokenLexer;
    const DirectoryLookup *dirLookup;
    std::unique_ptr<PTHLexer> pthLexer = nullptr;
  };

  /// The module-macro side of one name's history, made on first need.
  struct ModuleMacroInfo {
    MacroDirective *newest;
    /// The visible module macros that apply, oldest first.
    ovra::TinyPtrVector<ModuleMacro *> activeMacros;
    /// Visible-module generation activeMacros was computed for; 0 forces a
    /// recomputation.
    unsigned activeGeneration = 0;
    bool ambiguous = false;
    /// Module macros hidden by local directives made after them.
    ovra::TinyPtrVector<ModuleMacro *> overriddenByLocal;

    explicit ModuleMacroInfo(MacroDirective *MD) : newest(MD) {}
  };

  /// Macro state and visible modules of the unit or of one submodule.
  /// The macro history of one identifier: its newest entry, kept in the
  /// module information once there is one.
  struct MacroState {
    MacroDirective *newest = nullptr;
    ModuleMacroInfo *moduleInfo = nullptr;

    MacroDirective *getLatest() const {
      return moduleInfo ? moduleInfo->newest : newest;
    }
    void setLatest(MacroDirective *MD) {
      if (moduleInfo)
        moduleInfo->newest = MD;
      else
        newest = MD;
    }
    ModuleMacroInfo *getModuleInfo(Preprocessor &PP, const IdentifierInfo *II);
    void setOverriddenMacros(Preprocessor &PP,
                             ovra::ArrayRef<ModuleMacro *> Overrides);
  };

  struct SubmoduleState {
    VisibleModuleSet visibleSet;
    ovra::DenseMap<const IdentifierInfo *, MacroState> macroStates;
  };

  /// What an #if or #elif condition evaluated to.
  struct ConditionOutcome {
    bool isTrue;
    bool usedUndefinedIdentifier;
  };

  /// One submodule being built or entered.
  struct SubmoduleBuildEntry {
    Module *module;
    SourceLocation importLoc;
    bool isPragma;
    SubmoduleState *outerState;
    unsigned outerPendingNameCount;
  };

  /// A range of indices into the token cache.
  struct CachedTokensRange {
    uint64_t begin, end;
  };

  Preprocessor(std::shared_ptr<PreprocessorSettings> Settings,
               DiagnosticsEngine &Diags, const LangOptions &LangOpts,
               const TargetInfo &Target, SourceManager &SM,
               IdentifierTable &Identifiers,
               HeaderSearchHooks *HeaderSearch = nullptr);
  Preprocessor(const Preprocessor &) = delete;
  Preprocessor &operator=(const Preprocessor &) = delete;
  ~Preprocessor() override;

  //===--- Collaborators and hooks ---------------------------------------===//

  const LangOptions &getLangOpts() const override { return *langOptions; }
  SourceManager &getSourceManager() const override { return *sourceManager; }
  DiagnosticsEngine &getDiagnostics() const override { return *diagnostics; }
  const TargetInfo &getTargetInfo() const { return *target; }
  FileManager &getFileManager() const { return *fileManager; }
  IdentifierTable &getIdentifierTable() { return *identifiers; }
  PreprocessorSettings &getPreprocessorSettings() const { return *settings; }
  HeaderSearchHooks *getHeaderSearch() const { return headerSearch; }
  /// The directory quoted includes search when the includer is no file.
  const DirectoryEntry *getMainFileDirectory() const {
    return mainFileDirectory;
  }
  /// For a main file held in a buffer: where its quoted includes look.
  void setMainFileDirectory(const DirectoryEntry *D) { mainFileDirectory = D; }
  ScratchBuffer &getScratchBuffer() { return *scratchBuffer; }

  void setObserver(PreprocessorObserver *O) { observer = O; }
  void addCommentObserver(CommentObserver *O) { commentObservers.push_back(O); }
  void setModuleImportHandler(ModuleImportHandler *H) {
    moduleImportHandler = H;
  }
  void setExternalIdentifierSource(ExternalIdentifierSource *S) {
    externalIdentifierSource = S;
  }
  void setCompletionObserver(CompletionObserver *O) { completionObserver = O; }
  PreprocessorObserver *getObserver() const { return observer; }
  CompletionObserver *getCompletionObserver() const {
    return completionObserver;
  }
  /// Completion was reached: every further diagnostic is suppressed.
  void markCompletionReached() { completionReachedNow(); }
  /// The completion point: Offset bytes into File (null: none).
  void setCodeCompletionPoint(const FileEntry *File, unsigned Offset) {
    completionFile = File;
    completionOffset = Offset;
  }
  bool isCodeCompletionReached() const { return completionReached; }
  IdentifierInfo *getCodeCompletionIdentifier() const {
    return completionIdentifier;
  }

  void SetCommentRetentionState(bool KeepComments, bool KeepMacroComments) {
    returnCommentTokens = KeepComments | KeepMacroComments;
    keepCommentsInMacros = KeepMacroComments;
  }
  void setKeepMainLexerAtEnd(bool V) { keepMainLexerAtEnd = V; }
  void setUnitKind(uint32_t K) { unitKind = K; }
  void setBuiltinDefinesFile(FileID F) { builtinDefinesFile = F; }
  void setMacroExpansionDisabled(bool V) { macroExpansionDisabled = V; }
  bool isMacroExpansionDisabled() const { return macroExpansionDisabled; }
  /// Lex with macro expansion off for this one token; the switch is put
  /// back as it was, other state keeps what the read left.
  void LexUnexpandedToken(Token &Result) {
    bool Saved = macroExpansionDisabled;
    macroExpansionDisabled = true;
    Lex(Result);
    macroExpansionDisabled = Saved;
  }
  /// Start of an open "#pragma tresk arc_cf_code_audited" region (invalid:
  /// none).
  void setPragmaARCCFCodeAuditedLoc(SourceLocation L) {
    auditedRegionStart = L;
  }
  SourceLocation getPragmaARCCFCodeAuditedLoc() const {
    return auditedRegionStart;
  }
  /// Start of an open "#pragma tresk assume_nonnull" region.
  void setPragmaAssumeNonNullLoc(SourceLocation L) { nonnullRegionStart = L; }
  SourceLocation getPragmaAssumeNonNullLoc() const {
    return nonnullRegionStart;
  }
  /// Definition locations of macros reported at the end of the main file
  /// unless used.
  void addUnusedMacroCandidate(SourceLocation L) {
    unusedMacroCandidates.insert(L.getRawEncoding());
  }
  void removeUnusedMacroCandidate(SourceLocation L) {
    unusedMacroCandidates.erase(L.getRawEncoding());
  }
  void setPoisonDiagnostic(IdentifierInfo *II, unsigned DiagID) {
    poisonDiagnosticIds[II] = DiagID;
  }
  /// 0 off, 1 recording, 2 replaying.
  void setPreambleStackMode(uint32_t Mode) { preambleStackMode = Mode; }
  ovra::ArrayRef<ConditionalGroupState> getSavedPreambleConditionals() const {
    return savedPreambleConditionals;
  }
  void setSavedPreambleConditionals(ovra::ArrayRef<ConditionalGroupState> S) {
    savedPreambleConditionals.assign(S.begin(), S.end());
  }

  //===--- The main token loop --------------------------------------------===//

  void Lex(Token &Result) override;
  void recomputeCurLexerKind();
  CurLexerKind getCurLexerKind() const { return lexerKind; }

  //===--- Identifiers
  //-----------------------------------------------------===//

  IdentifierInfo *getIdentifierInfo(ovra::StringRef Name) const {
    return &identifiers->get(Name);
  }
  IdentifierInfo *getVaOptIdentifier() const { return vaOptIdentifier; }
  IdentifierInfo *LookUpIdentifierInfo(Token &Tok) override;
  bool HandleIdentifier(Token &Tok) override;
  void HandlePoisonedIdentifier(Token &Tok);
  void updateOutOfDateIdentifier(IdentifierInfo &II) const;

  //===--- Spelling and scratch tokens
  //-------------------------------------===//

  ovra::StringRef getSpelling(const Token &Tok,
                              ovra::SmallVectorImpl<char> &Buffer,
                              bool *Invalid = nullptr) const;
  std::string getSpelling(const Token &Tok, bool *Invalid = nullptr) const;
  void CreateString(ovra::StringRef Text, Token &Tok,
                    SourceLocation ExpansionStart = SourceLocation(),
                    SourceLocation ExpansionEnd = SourceLocation()) override;

  bool HandleComment(Token &Result, SourceRange Comment) override;
  /// Reads adjacent plain string literals starting at Result into Value.
  bool FinishLexStringLiteral(Token &Result, std::string &Value,
                              const char *DiagnosticTag,
                              bool AllowMacroExpansion);
  void replayPreambleConditionalStack();
  void CodeCompleteNaturalLanguage() override;

  //===--- Modules
  //---------------------------------------------------------===//

  void LexAfterModuleImport(Token &Result);
  void makeModuleVisible(Module *M, SourceLocation Loc);
  Module *getCurrentModule();
  VisibleModuleSet &getVisibleModules() {
    return activeSubmoduleState->visibleSet;
  }

  //===--- Directives
  //------------------------------------------------------===//

  void HandleDirective(Token &Hash) override;
  void DiscardUntilEndOfDirective();
  void CheckEndOfDirective(const char *DirType, bool EnableMacros = false);
  void ReadMacroName(Token &MacroNameTok, MacroUse IsDefineUndef = MU_Other,
                     bool *ShadowFlag = nullptr);
  bool CheckMacroName(Token &MacroNameTok, MacroUse IsDefineUndef,
                      bool *ShadowFlag = nullptr);
  void HandleIfDirective(Token &IfToken, const Token &HashToken,
                         bool ReadAnyTokensBeforeDirective);
  void HandleIfdefDirective(Token &Result, const Token &HashToken,
                            bool isIfndef, bool ReadAnyTokensBeforeDirective);
  void HandleElifDirective(Token &ElifToken, const Token &HashToken);
  void HandleElseDirective(Token &Result, const Token &HashToken);
  void HandleEndifDirective(Token &EndifToken);
  void SkipExcludedConditionalBlock(SourceLocation HashTokenLoc,
                                    SourceLocation IfTokenLoc,
                                    bool FoundNonSkipPortion, bool FoundElse,
                                    SourceLocation ElseLoc = SourceLocation());
  /// Reads the rest of an #if or #elif line; IfNDefMacro receives X for a
  /// condition of the form !defined X.
  ConditionOutcome EvaluateDirectiveExpression(IdentifierInfo *&IfNDefMacro);
  bool isInDirectiveCondition() const { return inDirectiveCondition; }
  void setExpandMacrosInDirectives(bool V) { expandMacrosInDirectives = V; }

  //===--- Include directives (PPIncludes.cpp)
  //-------------------------------------===//

  /// #include; also the tail of the other three include directives.
  /// LookupFrom / LookupFromFile start the search after that entry or file.
  void HandleIncludeDirective(SourceLocation HashLoc, Token &IncludeTok,
                              const DirectoryLookup *LookupFrom = nullptr,
                              const FileEntry *LookupFromFile = nullptr,
                              bool IsImport = false);
  void HandleIncludeNextDirective(SourceLocation HashLoc,
                                  Token &IncludeNextTok);
  void HandleImportDirective(SourceLocation HashLoc, Token &ImportTok);
  void HandleIncludeMacrosDirective(SourceLocation HashLoc,
                                    Token &IncludeMacrosTok);
  /// Strips the delimiters off Filename; true for an angled name, and true
  /// with an empty name after an error.
  bool GetIncludeFilenameSpelling(SourceLocation Loc,
                                  ovra::StringRef &Filename);
  /// Appends tokens up to '>' to Buffer (which holds "<"); true on failure.
  bool ConcatenateIncludeName(ovra::SmallVectorImpl<char> &Buffer,
                              SourceLocation &End);
  /// True (after a diagnostic) when M cannot be used.
  static bool checkModuleIsAvailable(const LangOptions &LangOpts,
                                     const TargetInfo &Target,
                                     DiagnosticsEngine &Diags, Module *M);
  /// Looks an include name up from the files doing the including.
  const FileEntry *
  LookupFile(SourceLocation FilenameLoc, ovra::StringRef Filename,
             bool IsAngled, const DirectoryLookup *FromDir,
             const FileEntry *FromFile, const DirectoryLookup *&CurDir,
             ovra::SmallVectorImpl<char> *SearchPath,
             ovra::SmallVectorImpl<char> *RelativePath,
             Module **SuggestedModule, bool *IsMapped, bool SkipCache = false);
  /// The module owning the file of Loc, else the current module, else null.
  Module *getModuleForLocation(SourceLocation Loc);
  /// A missing include file draws no diagnostic.
  void setQuietMissingIncludes(bool V) { quietMissingIncludes = V; }
  /// The search-path entry the file on top was found through.
  const DirectoryLookup *getCurrentDirLookup() const { return dirLookup; }

  //===--- Line, diagnostic and ident directives
  //---------------------------===//

  /// A GNU line marker: '#' followed by the number in DigitTok.
  void HandleDigitDirective(Token &DigitTok);
  void HandleLineDirective();
  /// #error (IsWarning false) or #warning: reports the rest of the line.
  void HandleUserDiagnosticDirective(Token &Tok, bool IsWarning);
  void HandleIdentSCCSDirective(Token &Tok);

  //===--- Pragmas
  //---------------------------------------------------------===//

  /// Tells the observer of a pragma and hands it to the pragma handlers.
  void HandlePragmaDirective(SourceLocation IntroducerLoc,
                             PragmaIntroducerKind Introducer);
  /// The _Pragma operator; Tok is the operator on entry and the token
  /// after the whole operator on return.
  void Handle_Pragma(Token &Tok);
  /// The __pragma operator, likewise.
  void HandleMicrosoft__pragma(Token &Tok);
  void setPragmaHandlers(PragmaHandlerTree *Handlers) {
    pragmaHandlers = Handlers;
  }
  PragmaHandlerTree *getPragmaHandlers() const { return pragmaHandlers; }
  /// When off, pragmas reach the observer but not the handlers.
  void setPragmaHandlingEnabled(bool V) { pragmaHandlingEnabled = V; }
  bool isPragmaHandlingEnabled() const { return pragmaHandlingEnabled; }

  //===--- Macro definitions
  //-----------------------------------------------===//

  MacroInfo *AllocateMacroInfo(SourceLocation L);
  void HandleDefineDirective(Token &DefineTok,
                             bool ImmediatelyAfterHeaderGuard);
  void HandleUndefDirective();
  void HandleMacroPublicDirective(Token &Tok);
  void HandleMacroPrivateDirective();
  MacroInfo *
  ReadOptionalMacroParameterListAndBody(const Token &MacroNameTok,
                                        bool ImmediatelyAfterHeaderGuard);
  bool ReadMacroParameterList(MacroInfo *MI, Token &LastTok);
  MacroDirective *appendDefMacroDirective(IdentifierInfo *II, MacroInfo *MI,
                                          SourceLocation Loc);
  void appendMacroDirective(IdentifierInfo *II, MacroDirective *MD);
  MacroDefinition getMacroDefinition(const IdentifierInfo *II);
  /// The macro record that applies to II now, or null.
  MacroInfo *getMacroInfo(const IdentifierInfo *II) {
    return getMacroDefinition(II).getMacroInfo();
  }
  bool isMacroDefined(const IdentifierInfo *II) {
    return static_cast<bool>(getMacroDefinition(II));
  }
  MacroDirective *getLocalMacroDirectiveHistory(const IdentifierInfo *II) const;
  bool isMacroDefinedInLocalModule(const IdentifierInfo *II, Module *M);
  /// Whether local directives must be tracked for the submodule being built.
  bool needModuleMacros() const;
  /// The module macro of (Mod, II), made when new (IsNew tells).
  ModuleMacro *addModuleMacro(Module *Mod, IdentifierInfo *II, MacroInfo *MI,
                              ovra::ArrayRef<ModuleMacro *> Overrides,
                              bool &IsNew);
  ModuleMacro *getModuleMacro(Module *Mod, const IdentifierInfo *II);
  /// The module macros of II that no other module macro overrides.
  ovra::ArrayRef<ModuleMacro *> getLeafModuleMacros(const IdentifierInfo *II);
  void updateModuleMacroInfo(const IdentifierInfo *II, ModuleMacroInfo &Info);
  /// II's macro state in the active submodule state (made when missing).
  MacroState &getMacroState(const IdentifierInfo *II) {
    return activeSubmoduleState->macroStates[II];
  }
  void markMacroAsUsed(MacroInfo *MI);
  /// Expands the macro that Tok names. True when Tok now holds the token to
  /// return, false when the caller must lex again. Function-like macros are
  /// expanded when
  /// followed by '(' only.
  bool HandleMacroExpandedIdentifier(Token &Tok, const MacroDefinition &MD);
  /// Whether the next token that will be read is '('.
  bool isNextPPTokenLParen();
  MacroArgs *ReadMacroCallArgumentList(Token &MacroName, MacroInfo *MI,
                                       SourceLocation &ExpansionEnd);
  /// Pushes a token lexer replaying MI's body for the invocation Tok..End.
  void EnterMacro(Token &Tok, SourceLocation End, MacroInfo *MI,
                  MacroArgs *Args);
  ovra::BumpPtrAllocator &getArena() { return arena; }

  //===--- The lexer stack
  //-------------------------------------------------===//

  bool isInPrimaryFile() const override;
  PreprocessorLexer *getCurrentFileLexer() const;
  /// True on failure (reported; nothing entered).
  bool EnterSourceFile(FileID FID, const DirectoryLookup *Dir,
                       SourceLocation IncludeLoc);
  /// Enters the source manager's main file.
  bool EnterMainSourceFile();
  void EnterSourceFileWithLexer(std::unique_ptr<Lexer> TheLexer,
                                const DirectoryLookup *Dir);
  void EnterTokenStream(const Token *Toks, unsigned NumToks,
                        bool DisableMacroExpansion, bool OwnsTokens);
  void PropagateLineStartLeadingSpaceInfo(const Token &Tok);
  bool HandleEndOfFile(Token &Result, bool IsEndOfMacro) override;
  bool HandleEndOfTokenLexer(Token &Result);
  void RemoveTopOfLexerStack();
  void PopIncludeMacroStack();
  /// A paste in a macro made a "//" comment: drops the rest of the line,
  /// tokens of enclosing macros included. Always true.
  bool HandleMicrosoftCommentPaste(Token &Tok);
  /// The submodule that the file on top begins (set by the include
  /// directives after entering it); ended at the end of that file.
  void setTopFileSubmodule(Module *M) { topFileSubmodule = M; }
  void EnterSubmodule(Module *M, SourceLocation ImportLoc, bool ForPragma);
  Module *LeaveSubmodule(bool ForPragma);
  void diagnoseMissingHeaderInUmbrellaDir(const Module &M);
  void collectAllSubModulesWithUmbrellaHeader(
      const Module &M, ovra::SmallVectorImpl<const Module *> &List);
  /// Number of saved entries under the top.
  unsigned getLexerStackDepth() const {
    return static_cast<unsigned>(lexerStack.size());
  }
  unsigned getSpareTokenLexerCount() const { return spareTokenLexerCount; }

  //===--- Builtin macros and pretokenized headers
  //------------------------===//

  /// Replaces the builtin macro's name token by its value.
  void ExpandBuiltinMacro(Token &Tok);
  /// Makes the builtin names macros flagged builtin (done once, while the
  /// preprocessor is built).
  bool RegisterBuiltinMacros();
  /// The local-time text of a modification time as __TIMESTAMP__ shows it
  /// ("Sun Sep  9 01:46:40 2001\n"), or a placeholder of question marks
  /// when the time has no local representation.
  static std::string getTimestampText(int64_t ModTime);
  /// Pretokenized headers consulted when a file is entered (may be null).
  void setPTHManager(PTHManager *M) { pretokenizedHeaders = M; }
  PTHManager *getPTHManager() const { return pretokenizedHeaders; }
  PTHLexer *getPTHLexer() const { return pthLexer.get(); }
  void EnterSourceFileWithPTH(std::unique_ptr<PTHLexer> PL,
                              const DirectoryLookup *Dir);
  /// Skipping an excluded group with the pretokenized lexer's jump table
  /// (the group is pushed here).
  void PTHSkipExcludedConditionalBlock(SourceLocation IfTokenLoc,
                                       bool FoundNonSkipPortion,
                                       bool FoundElse);
  /// The operand of __has_include / __has_include_next: whether the file
  /// exists, searched from LookupFrom / LookupFromFile.
  bool EvaluateHasIncludeCommon(Token &Tok, IdentifierInfo *II,
                                const DirectoryLookup *LookupFrom,
                                const FileEntry *LookupFromFile);

  //===--- Token caching and backtracking
  //----------------------------------===//

  void EnterCachingLexMode();
  void EnableBacktrackAtThisPos();
  void CommitBacktrackedTokens();
  void Backtrack();
  bool isBacktrackEnabled() const { return !backtrackMarks.empty(); }
  CachedTokensRange LastCachedTokenRange();
  void EraseCachedTokens(CachedTokensRange R);
  void CachingLex(Token &Tok);
  size_t getTokenCacheSize() const { return tokenCache.size(); }

  //===--- Substituted macro bodies
  //----------------------------------------===//

  /// Keeps Toks, the substituted body that TL replays, in the shared cache
  /// and returns the copy (null for no tokens). The copy stays where it is
  /// until TL's entry is dropped.
  const Token *cacheMacroExpandedTokens(TokenLexer *TL,
                                        ovra::ArrayRef<Token> Toks);
  /// Drops the newest cached body (its lexer is leaving the stack).
  void removeCachedMacroExpandedTokensOfLastLexer();
  size_t getMacroExpandedTokenCount() const;

  //===--- Preamble replay
  //-------------------------------------------------===//

  /// Records the group left unfinished at the end of a preamble, skipped
  /// as soon as the replay runs.
  void setPreambleSkip(SourceLocation HashLoc, SourceLocation IfLoc,
                       bool FoundNonSkip, bool FoundElse,
                       SourceLocation ElseLoc);
  bool hasPendingPreambleSkip() const { return hasPreambleSkip; }
  /// The pending skip is being carried out.
  void clearPreambleSkip() { hasPreambleSkip = false; }
  uint32_t getPreambleStackMode() const { return preambleStackMode; }
  bool InCachingLexMode() const {
    return !fileLexerBase && !tokenLexer && !lexerStack.empty();
  }

  //===--- State the lexer reads
  //-------------------------------------------===//

  bool getCommentRetentionState() const override { return returnCommentTokens; }
  bool isPreprocessedOutput() const override { return false; }
  bool areEditorPlaceholdersEnabled() const override;
  FileID getCodeCompletionFileID() const override;
  SourceLocation getCodeCompletionFileLoc() const override {
    return completionFileStart;
  }
  SourceLocation getCodeCompletionLoc() const override { return completionLoc; }
  bool hadModuleLoaderFatalFailure() const override;
  bool isRecordingPreamble() const override { return preambleStackMode == 1; }
  void setRecordedPreambleConditionalStack(
      ovra::ArrayRef<ConditionalGroupState> S) override {
    savedPreambleConditionals.assign(S.begin(), S.end());
  }

  //===--- Statistics
  //------------------------------------------------------===//

  unsigned getEnteredFileCount() const { return enteredFileCount; }
  unsigned getDirectiveCount() const { return directiveCount; }
  unsigned getPragmaCount() const { return pragmaCount; }
  unsigned getSkippedBlockCount() const { return skippedBlockCount; }
  unsigned getMaxIncludeDepth() const { return maxIncludeDepth; }
  unsigned getObjectExpansionCount() const { return objectExpansionCount; }
  unsigned getFunctionExpansionCount() const { return functionExpansionCount; }
  unsigned getFastExpansionCount() const { return fastExpansionCount; }
  unsigned getFastPasteCount() const { return fastPasteCount; }
  unsigned getSlowPasteCount() const { return slowPasteCount; }
  void countPaste(bool Fast) { ++(Fast ? fastPasteCount : slowPasteCount); }

private:
  MacroArgs *&freeMacroArgsHead() { return freeMacroArgs; }
  void finishSkipping(SourceLocation HashLoc, const Token &Last);
  void push();
  std::unique_ptr<TokenLexer> takeTokenLexer();
  void parkTokenLexer(std::unique_ptr<TokenLexer> TL);
  bool isFileLexerOnTop() const;
  void retire(std::unique_ptr<Lexer> L);
  void retire(std::unique_ptr<TokenLexer> TL);
  void retire(std::unique_ptr<PTHLexer> L);
  void completionReachedNow();
  SourceLocation endOfMainFilePosition(Lexer &L) const;
  void checkHeaderGuard();
  /// Drops TL's cached substituted body when it is the newest one.
  void dropCachedBodyOf(const TokenLexer *TL);
  /// Puts an initialised token lexer on top of the stack.
  void pushTokenLexer(std::unique_ptr<TokenLexer> TL);
  /// EnterTokenStream without the caching-lexer cases.
  void pushTokenStream(const Token *Toks, unsigned NumToks,
                       bool DisableMacroExpansion, bool OwnsTokens);

  // Collaborators.
  std::shared_ptr<PreprocessorSettings> settings;
  DiagnosticsEngine *diagnostics;
  const LangOptions *langOptions;
  const TargetInfo *target;
  FileManager *fileManager;
  SourceManager *sourceManager;
  std::unique_ptr<ScratchBuffer> scratchBuffer;
  HeaderSearchHooks *headerSearch;
  ModuleImportHandler *moduleImportHandler = nullptr;
  ExternalIdentifierSource *externalIdentifierSource = nullptr;

  IdentifierInfo *vaArgsIdentifier;
  IdentifierInfo *vaOptIdentifier;

  // Flag word.
  bool returnCommentTokens = false;
  bool keepCommentsInMacros = false;
  bool readingMacroArguments = false;
  bool macroExpansionDisabled = false;
  bool quietMissingIncludes = false;
  /// An include was refused for depth; from then on an include of a file
  /// that is already open is refused too, so that a header including
  /// itself more than once unwinds in linear time.
  bool includeDepthLimitReached = false;

  IdentifierTable *identifiers;
  PragmaHandlerTree *pragmaHandlers = nullptr;
  std::vector<CommentObserver *> commentObservers;
  bool keepMainLexerAtEnd = false;
  uint32_t unitKind = 0;

  // Code completion.
  CompletionObserver *completionObserver = nullptr;
  const FileEntry *completionFile = nullptr;
  unsigned completionOffset = 0;
  SourceLocation completionLoc;
  SourceLocation completionFileStart;

  // Module import.
  SourceLocation importKeywordLoc;
  ovra::SmallVector<std::pair<IdentifierInfo *, SourceLocation>, 2>
      importPathSoFar;
  bool previousTokenWasAtSign = false;
  bool importPathWantsName = false;

  const DirectoryEntry *mainFileDirectory = nullptr;
  SourceLocation auditedRegionStart;
  SourceLocation nonnullRegionStart;
  bool completionReached = false;
  IdentifierInfo *completionIdentifier = nullptr;

  // Preamble replay.
  ovra::SmallVector<ConditionalGroupState, 4> savedPreambleConditionals;
  uint32_t preambleStackMode = 0;

  // The top of the lexer stack.
  std::unique_ptr<Lexer> fileLexer;
  PreprocessorLexer *fileLexerBase = nullptr;
  const DirectoryLookup *dirLookup = nullptr;
  std::unique_ptr<TokenLexer> tokenLexer;
  CurLexerKind lexerKind = CLK_CachingLexer;
  Module *topFileSubmodule = nullptr;
  std::vector<IncludeStackInfo> lexerStack;

  PreprocessorObserver *observer = nullptr;

  ovra::SmallVector<SubmoduleBuildEntry, 8> openSubmoduleEntries;
  std::set<unsigned> unusedMacroCandidates;
  std::map<const Module *, SubmoduleState> submoduleStates;
  SubmoduleState unitSubmoduleState;
  SubmoduleState *activeSubmoduleState;

  // Macro records and history entries; never freed one by one.
  ovra::BumpPtrAllocator arena;
  struct MacroInfoChain {
    MacroInfo info;
    MacroInfoChain *next;
  };
  MacroInfoChain *macroInfoChain = nullptr;
  /// Names given a local directive while a submodule is built.
  std::vector<IdentifierInfo *> submoduleTouchedNames;
  MacroArgs *freeMacroArgs = nullptr;
  // Module macros, keyed by owner then name; the information records are
  // kept for the preprocessor's life.
  ovra::FoldingSet<ModuleMacro> moduleMacroSet;
  ovra::DenseMap<const IdentifierInfo *, ovra::TinyPtrVector<ModuleMacro *>>
      unoverriddenModuleMacros;
  std::vector<std::unique_ptr<ModuleMacroInfo>> moduleMacroInfos;
  /// Expansions met while an outer invocation's arguments were read; told
  /// to the observer after the outer expansion.
  struct DeferredExpansionNotice {
    Token name;
    MacroDirective *localDefine;
    bool ambiguous;
    /// A copy: directives met meanwhile may change the active set.
    std::vector<ModuleMacro *> moduleMacros;
    SourceRange range;
  };
  std::vector<DeferredExpansionNotice> deferredExpansionNotices;
  unsigned objectExpansionCount = 0, functionExpansionCount = 0;
  unsigned fastExpansionCount = 0, fastPasteCount = 0, slowPasteCount = 0;
  bool argumentPreExpansion = false;
  /// The end of file the argument reader meets is that of an included file
  /// (HandleEndOfFile has left it already): the includer goes on.
  bool invocationCutAtFileEnd = false;
  /// With invocationCutAtFileEnd: the cut came at the end of the main file,
  /// before its forced module end; that token takes the name's place, as the
  /// end of file does at a plain end.
  bool invocationCutAtMainFileEnd = false;
  /// Arguments being pre-expanded inside one another; bounded, since each
  /// level recurses.
  unsigned preExpansionDepth = 0;
  /// Argument tokens the nested levels hold between them: each level keeps
  /// its own copy of its arguments while the inner one is expanded.
  size_t preExpansionTokens = 0;
  /// Argument tokens of the outermost level (not counted above).
  size_t preExpansionOuterTokens = 0;
  bool preExpansionDepthReported = false;
  bool inDirectiveCondition = false;
  bool expandMacrosInDirectives = false;
  bool pragmaHandlingEnabled = true;
  /// _Pragma and __pragma operators being read inside one another; each
  /// level recurses through macro expansion, so it is bounded.
  unsigned pragmaOperatorDepth = 0;
  bool pragmaDepthReported = false;

  // Statistics.
  unsigned directiveCount = 0, defineCount = 0, undefCount = 0;
  unsigned pragmaCount = 0;
  unsigned ifCount = 0, elseCount = 0, endifCount = 0, skippedBlockCount = 0;
  unsigned enteredFileCount = 0;
  unsigned maxIncludeDepth = 0;

  FileID builtinDefinesFile;
  unsigned spareTokenLexerCount = 0;
  std::unique_ptr<TokenLexer> spareTokenLexers[8];

  // Token caching.
  ovra::SmallVector<Token, 1> tokenCache;
  uint64_t cacheReadIndex = 0;
  std::vector<uint64_t> backtrackMarks;
  ovra::Optional<CachedTokensRange> pendingCachedErase;

  // Substituted macro bodies, a stack of token runs that never move while
  // their lexer replays them: a chunk is kept once made, and a run that
  // does not fit the current chunk goes to the next one.
  struct ExpandedTokenChunk {
    std::unique_ptr<Token[]> tokens;
    size_t capacity = 0;
    size_t used = 0;
  };
  std::vector<ExpandedTokenChunk> expandedTokenCache;
  struct CachingLexerEntry {
    TokenLexer *lexer;
    size_t chunk;
    size_t start;
  };
  std::vector<CachingLexerEntry> cachingLexers;

  // The group a preamble left unfinished (see setPreambleSkip).
  SourceLocation preambleSkipHashLoc, preambleSkipIfLoc, preambleSkipElseLoc;
  bool preambleSkipFoundNonSkip = false, preambleSkipFoundElse = false;
  bool hasPreambleSkip = false;

  ovra::DenseMap<IdentifierInfo *, unsigned> poisonDiagnosticIds;
  /// Once lexing has stopped (the main or the completion file ended and
  /// its lexer is gone), every Lex returns this token.
  Token endToken;
  bool lexingStopped = false;
  /// The end-of-unit checks ran (a kept main lexer meets its end again).
  bool mainFileEndChecked = false;
  /// Lexers that left the stack while one of their own calls was running;
  /// destroyed when the outermost Lex returns.
  std::vector<std::unique_ptr<Lexer>> retiredLexers;
  std::vector<std::unique_ptr<TokenLexer>> retiredTokenLexers;
  std::vector<std::unique_ptr<PTHLexer>> retiredPTHLexers;
  unsigned lexDepth = 0;

  // Builtin macros and pretokenized headers.
  PTHManager *pretokenizedHeaders = nullptr;
  std::unique_ptr<PTHLexer> pthLexer;
  IdentifierInfo *builtinLine = nullptr, *builtinFile = nullptr;
  IdentifierInfo *builtinDate = nullptr, *builtinTime = nullptr;
  IdentifierInfo *builtinIncludeLevel = nullptr, *builtinBaseFile = nullptr;
  IdentifierInfo *builtinTimestamp = nullptr, *builtinCounter = nullptr;
  IdentifierInfo *builtinPragmaOperator = nullptr;
  IdentifierInfo *builtinMsPragmaOperator = nullptr;
  IdentifierInfo *builtinIdentifierOperator = nullptr;
  IdentifierInfo *builtinHasFeature = nullptr, *builtinHasExtension = nullptr;
  IdentifierInfo *builtinHasBuiltin = nullptr, *builtinHasAttribute = nullptr;
  IdentifierInfo *builtinHasInclude = nullptr;
  IdentifierInfo *builtinHasIncludeNext = nullptr;
  IdentifierInfo *builtinHasWarning = nullptr, *builtinIsIdentifier = nullptr;
  IdentifierInfo *builtinBuildingModule = nullptr, *builtinModule = nullptr;
  IdentifierInfo *builtinHasCppAttribute = nullptr;
  IdentifierInfo *builtinHasCAttribute = nullptr;
  IdentifierInfo *builtinHasDeclspecAttribute = nullptr;
  IdentifierInfo *builtinIsTargetArch = nullptr;
  IdentifierInfo *builtinIsTargetVendor = nullptr;
  IdentifierInfo *builtinIsTargetOs = nullptr;
  SourceLocation dateLiteralLoc, timeLiteralLoc;
  uint32_t nextCounterValue = 0;
  uint32_t builtinExpansionCount = 0;
  /// Registered as the object is built: every field above is ready then.
  bool builtinMacrosRegistered = RegisterBuiltinMacros();
};

/// The __has_feature answer for Name under the preprocessor's options and
/// target.
bool HasFeature(const Preprocessor &PP, ovra::StringRef Name);

} // namespace tresk

#endif // TRESK_PREPROCESSOR_PREPROCESSOR_H
