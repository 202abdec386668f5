//===- Preprocessor.cpp - Main token loop and identifier handling ---------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/FileManager.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/FeatureTables.h"
#include "Preprocessor/HeaderSearchHooks.h"
#include "Preprocessor/LiteralSupport.h"
#include "Preprocessor/PreprocessorSettings.h"
#include "Preprocessor/TargetInfo.h"

using namespace tresk;

// Runs the token loop: Lex asks the source named by lexerKind for a token and repeats until one is
// delivered, while handlers called on the way may enter or leave sources and so change lexerKind.
// Identifiers pass through HandleIdentifier, which may expand a macro or switch the loop to
// reading a module import path. Lex is re-entrant, so lexers that are finished with are parked by
// retire and freed only when the outermost call ends. The rest serves that loop and its clients:
// spellings and scratch tokens, string operands, comments, the saved preamble conditionals, code
// completion and module visibility.
HeaderSearchHooks::~HeaderSearchHooks() = default;

// The diagnostics engine, language options, target, source manager and identifier table are kept
// by address, so they must outlive the preprocessor. HeaderSearch may be null; getCurrentModule
// tests for it.
Preprocessor::Preprocessor(std::shared_ptr<PreprocessorSettings> Settings,
                           DiagnosticsEngine &Diags,
                           const LangOptions &LangOpts,
                           const TargetInfo &Target, SourceManager &SM,
                           IdentifierTable &Identifiers,
                           HeaderSearchHooks *HeaderSearch)
    : settings(std::move(Settings)), diagnostics(&Diags),
      langOptions(&LangOpts), target(&Target),
      fileManager(&SM.getFileManager()), sourceManager(&SM),
      scratchBuffer(new ScratchBuffer(SM)), headerSearch(HeaderSearch),
      identifiers(&Identifiers), activeSubmoduleState(&unitSubmoduleState) {
  // areEditorPlaceholdersEnabled dereferences settings without a test, so a null argument is
  // replaced by default settings here.
  if (!settings)
    settings = std::make_shared<PreprocessorSettings>();
  // Both names are looked up once so that HandleIdentifier can recognise them by address instead
  // of comparing text.
  vaArgsIdentifier = &identifiers->get("__VA_ARGS__");
  vaOptIdentifier = &identifiers->get("__VA_OPT__");
  // The token Lex hands out whenever no source can supply one. Its kind has to be set after
  // startToken, which resets the token.
  endToken.startToken();
  endToken.setKind(tok::eof);
  // The mark sits on the identifier, not on a token; HandleIdentifier acts on it only when the
  // token before was an '@'.
  if (LangOpts.modulesEnabled || LangOpts.importKeywordWithoutModules)
    identifiers->get("import").setModulesImport(true);
}

Preprocessor::~Preprocessor() {
  // Token lexers hand their argument records back to the free list, so
  // they go first.
  tokenLexer.reset();
  lexerStack.clear();
  for (auto &TL : spareTokenLexers)
    TL.reset();
  retiredTokenLexers.clear();
  // Body vectors that outgrew their inline storage own heap memory.
  for (MacroInfoChain *C = macroInfoChain; C; C = C->next)
    C->info.~MacroInfo();
  // By now the token lexers have handed back their records, so the list holds those too. The link
  // is read before release, since the record may not be touched afterwards.
  while (MacroArgs *A = freeMacroArgs) {
    freeMacroArgs = A->nextFree;
    A->release();
  }
}

//===----------------------------------------------------------------------===//
// Main token loop
//===----------------------------------------------------------------------===//

void Preprocessor::Lex(Token &Result) {
  // Once lexing has stopped only a token stream entered since, or tokens
  // cached for a backtracking reader, come before the end of file.
  if (lexingStopped && lexerKind == CLK_CachingLexer && !InCachingLexMode()) {
    // This return comes before lexDepth is raised, so nothing retired is freed here and
    // previousTokenWasAtSign keeps its value.
    Result = endToken;
    return;
  }
  ++lexDepth;
  bool Delivered;
  // A source returns false when it has done work without producing a token, such as handling a
  // directive. lexerKind is read afresh on each round because that work may have changed the
  // source.
  do {
    switch (lexerKind) {
    case CLK_Lexer:
      Delivered = fileLexer->Lex(Result);
      break;
    case CLK_TokenLexer:
      Delivered = tokenLexer->Lex(Result);
      break;
    case CLK_PTHLexer:
      Delivered = pthLexer->Lex(Result);
      break;
    case CLK_LexAfterModuleImport:
      // Counts as delivered without a test, because it gets its token from a nested Lex, which
      // returns only with one.
      LexAfterModuleImport(Result);
      Delivered = true;
      break;
    case CLK_CachingLexer:
    default:
      // CLK_CachingLexer is also what recomputeCurLexerKind chooses when there is no lexer at all,
      // so the kind alone does not prove that cached tokens can be read.
      if (InCachingLexMode())
        CachingLex(Result);
      else
        Result = endToken; // nothing has been entered
      Delivered = true;
      break;
    }
    // A source that delivers nothing after lexing was stopped must not be asked again; the loop
    // ends with end of file instead.
    if (!Delivered && lexingStopped) {
      Result = endToken;
      Delivered = true;
    }
  } while (!Delivered);

  // Only the outermost call may free the retired lexers: during a nested one, a member function of
  // a retired lexer can still be running further up the stack.
  if (--lexDepth == 0) {
    retiredLexers.clear();
    retiredTokenLexers.clear();
    retiredPTHLexers.clear();
  }
  if (Result.is(tok::code_completion))
    completionIdentifier = Result.getIdentifierInfo();
  // Read by HandleIdentifier during the next Lex. For "@import" the call returning '@' sets it,
  // the call returning "import" sees it set and then clears it.
  previousTokenWasAtSign = Result.is(tok::at);
}

// Picks the kind from the lexers present, with the file lexer first. It also overwrites
// CLK_LexAfterModuleImport, which LexAfterModuleImport relies on to leave that mode.
void Preprocessor::recomputeCurLexerKind() {
  if (fileLexer)
    lexerKind = CLK_Lexer;
  else if (pthLexer)
    lexerKind = CLK_PTHLexer;
  else if (tokenLexer)
    lexerKind = CLK_TokenLexer;
  else
    lexerKind = CLK_CachingLexer;
}

// Takes ownership and keeps the lexer alive until the outermost Lex has finished. Null is accepted
// and adds nothing, so callers may pass whatever they hold.
void Preprocessor::retire(std::unique_ptr<Lexer> L) {
  if (L)
    retiredLexers.push_back(std::move(L));
}

void Preprocessor::retire(std::unique_ptr<TokenLexer> TL) {
  if (!TL)
    return;
  // One Lex may retire any number of lexers (a long chain of expansions
  // nested in arguments): their argument records, all that is large, go
  // back now; the lexers themselves wait, as one may still be returning.
  TL->releaseArguments();
  retiredTokenLexers.push_back(std::move(TL));
}

void Preprocessor::retire(std::unique_ptr<PTHLexer> L) {
  if (L)
    retiredPTHLexers.push_back(std::move(L));
}

//===----------------------------------------------------------------------===//
// Identifiers
//===----------------------------------------------------------------------===//

IdentifierInfo *Preprocessor::LookUpIdentifierInfo(Token &Tok) {
  IdentifierInfo *II;
  // With nothing to clean and no UCN the raw characters are the name itself, so the lookup needs
  // no copy.
  if (!Tok.needsCleaning() && !Tok.hasUCN()) {
    II = &identifiers->get(Tok.getRawIdentifier());
  } else {
    ovra::SmallString<64> Buffer;
    ovra::StringRef Spelling = getSpelling(Tok, Buffer);
    // The table is keyed by the expanded form, so an identifier written with a UCN and one written
    // with the character itself share one IdentifierInfo and thus one macro definition.
    if (Tok.hasUCN()) {
      ovra::SmallString<64> Expanded;
      expandUCNs(Expanded, Spelling);
      II = &identifiers->get(Expanded);
    } else {
      II = &identifiers->get(Spelling);
    }
  }
  Tok.setIdentifierInfo(II);
  tok::TokenKind Kind = II->getTokenID();
  // In Microsoft mode an operator word such as "and" stays an ordinary identifier in files that
  // are not user code. Only this token's kind changes; the shared IdentifierInfo keeps its keyword
  // ID for user files.
  if (langOptions->MicrosoftCompatibility && II->isCPlusPlusOperatorKeyword()) {
    SrcMgr::CharacteristicKind CK =
        sourceManager->getFileCharacteristic(Tok.getLocation());
    if (CK != SrcMgr::C_User && CK != SrcMgr::C_User_ModuleMap)
      Kind = tok::identifier;
  }
  Tok.setKind(Kind);
  return II;
}

void Preprocessor::updateOutOfDateIdentifier(IdentifierInfo &II) const {
  if (externalIdentifierSource)
    externalIdentifierSource->refreshIdentifier(&II);
}

// Tok must carry an IdentifierInfo. The result goes back through the source to the loop in Lex:
// true delivers Tok, while false, which can come only from the macro expansion, makes the loop ask
// the current source again.
bool Preprocessor::HandleIdentifier(Token &Tok) {
  IdentifierInfo &II = *Tok.getIdentifierInfo();

  if (II.isOutOfDate()) {
    bool IsSpecial = &II == vaArgsIdentifier || &II == vaOptIdentifier;
    bool WasPoisoned = II.isPoisoned();
    updateOutOfDateIdentifier(II);
    // The refresh may have changed the token ID, and Tok got its kind from the old one.
    Tok.setKind(II.getTokenID());
    // The refresh must not undo the poisoning of the variadic names.
    if (IsSpecial)
      II.setIsPoisoned(WasPoisoned);
  }

  if (II.isPoisoned() && fileLexerBase)
    HandlePoisonedIdentifier(Tok);

  if (II.hasMacroDefinition() && !macroExpansionDisabled) {
    MacroDefinition MD = getMacroDefinition(&II);
    if (MacroInfo *MI = MD.getMacroInfo()) {
      if (!Tok.getFlag(Token::NoExpand) && MI->isEnabled()) {
        // The lookahead for '(' is made only for function-like macros. Given "#define f(x) x", the
        // f in "f;" fails the test and goes on below as a plain identifier.
        if (MI->isObjectLike() || isNextPPTokenLParen())
          return HandleMacroExpandedIdentifier(Tok, MD);
      } else {
        // A macro named inside its own expansion stays as it is for good.
        Tok.setFlag(Token::NoExpand);
        if (MI->isObjectLike() || isNextPPTokenLParen())
          diagnostics->Report(Tok.getLocation(),
                              diag::warn_pp_disabled_macro_expansion);
      }
    }
  }

  if (II.isFutureCompatKeyword() && !macroExpansionDisabled) {
    bool Cxx2a = II.isStr("concept") || II.isStr("requires");
    diagnostics->Report(Tok.getLocation(), Cxx2a ? diag::warn_pp_cxx2a_keyword
                                                 : diag::warn_pp_cxx11_keyword)
        << II.getName();
    // The flag belongs to the identifier, so clearing it limits the warning to the first use of
    // each name.
    II.setIsFutureCompatKeyword(false);
  }

  if (II.isExtensionToken() && !macroExpansionDisabled)
    diagnostics->Report(Tok.getLocation(), diag::ext_pp_extension_used);

  // Import mode starts on "@import" or on the import keyword, but not while macro arguments are
  // read, expansion is off or tokens come from the cache. The import token itself is still
  // delivered as usual; the switch of lexerKind takes effect at the next Lex, which starts on the
  // path.
  if (((previousTokenWasAtSign && II.isModulesImport()) ||
       Tok.is(tok::kw_import)) &&
      !readingMacroArguments && !macroExpansionDisabled &&
      (langOptions->modulesEnabled ||
       langOptions->importKeywordWithoutModules) &&
      lexerKind != CLK_CachingLexer) {
    importKeywordLoc = Tok.getLocation();
    importPathSoFar.clear();
    importPathWantsName = true;
    lexerKind = CLK_LexAfterModuleImport;
  }
  return true;
}

void Preprocessor::HandlePoisonedIdentifier(Token &Tok) {
  IdentifierInfo *II = Tok.getIdentifierInfo();
  // A token without an identifier is treated as one with no diagnostic of its own and gets the
  // general error.
  auto It = II ? poisonDiagnosticIds.find(II) : poisonDiagnosticIds.end();
  if (It != poisonDiagnosticIds.end())
    diagnostics->Report(Tok.getLocation(), It->second) << II->getName();
  else
    diagnostics->Report(Tok.getLocation(), diag::err_pp_used_poisoned_id);
}

//===----------------------------------------------------------------------===//
// Spelling and scratch tokens
//===----------------------------------------------------------------------===//

ovra::StringRef Preprocessor::getSpelling(const Token &Tok,
                                          ovra::SmallVectorImpl<char> &Buffer,
                                          bool *Invalid) const {
  // Names come from the identifier table where possible. A token with a UCN is excluded because
  // its table name is the expanded form, not what was written; raw identifiers and literals carry
  // a text pointer instead of an IdentifierInfo.
  if (Tok.isNot(tok::raw_identifier) && !Tok.hasUCN() && Tok.isNot(tok::eof) &&
      !Tok.isLiteral() && !Tok.isAnnotation())
    if (const IdentifierInfo *II = Tok.getIdentifierInfo())
      return II->getName();

  // Cleaning only removes or shortens characters, so the uncleaned token length is always room
  // enough.
  if (Tok.needsCleaning())
    Buffer.resize(Tok.getLength());
  const char *Ptr = Buffer.data();
  unsigned Len =
      Lexer::getSpelling(Tok, Ptr, *sourceManager, *langOptions, Invalid);
  // The result may point into Buffer or at text held elsewhere, so callers must use the returned
  // reference rather than Buffer, and keep Buffer alive as long as they use it.
  return ovra::StringRef(Ptr, Len);
}

std::string Preprocessor::getSpelling(const Token &Tok, bool *Invalid) const {
  // As the buffer form: a made-up identifier token has no text to read.
  ovra::SmallString<64> Buffer;
  return getSpelling(Tok, Buffer, Invalid).str();
}

// Tok's kind must be set before the call, because it decides whether the token gets a pointer to
// the scratch copy. Tokens that are neither raw identifiers nor literals receive only a length and
// a location.
void Preprocessor::CreateString(ovra::StringRef Text, Token &Tok,
                                SourceLocation ExpansionStart,
                                SourceLocation ExpansionEnd) {
  unsigned Len = static_cast<unsigned>(Text.size());
  Tok.setLength(Len);
  const char *Copy = nullptr;
  SourceLocation Loc = scratchBuffer->getToken(Text.data(), Len, Copy);
  // With a valid ExpansionStart the location becomes an expansion over the given range, spelled in
  // the scratch buffer; otherwise it is the scratch location itself.
  if (ExpansionStart.isValid())
    Loc = sourceManager->createExpansionLoc(Loc, ExpansionStart, ExpansionEnd,
                                            Len);
  Tok.setLocation(Loc);
  if (Tok.is(tok::raw_identifier))
    Tok.setRawIdentifierData(Copy);
  else if (Tok.isLiteral())
    Tok.setLiteralData(Copy);
}

// True means that Result now holds a token to deliver instead of the comment. False leaves Result
// alone, which is also the answer when comments are themselves returned as tokens.
bool Preprocessor::HandleComment(Token &Result, SourceRange Comment) {
  bool AnyPending = false;
  // There is no early exit: every observer hears of the comment even after one has asked for a new
  // token.
  for (CommentObserver *O : commentObservers)
    if (O->onComment(*this, Comment))
      AnyPending = true;
  if (!AnyPending || returnCommentTokens)
    return false;
  Lex(Result);
  return true;
}

bool Preprocessor::FinishLexStringLiteral(Token &Result, std::string &Value,
                                          const char *DiagnosticTag,
                                          bool AllowMacroExpansion) {
  if (Result.isNot(tok::string_literal)) {
    diagnostics->Report(Result.getLocation(),
                        diag::err_pp_expected_string_literal)
        << 0 << DiagnosticTag;
    return false;
  }

  ovra::SmallVector<Token, 4> Strings;
  // Gathers adjacent literals, so Result ends on the first token after them. For "a" "b"; two
  // tokens are collected and Result is the ';', also when parsing them fails below. A suffix is
  // reported but does not end the run.
  do {
    Strings.push_back(Result);
    if (Result.hasUDSuffix())
      diagnostics->Report(Result.getLocation(), diag::err_pp_string_udl);
    if (AllowMacroExpansion) {
      Lex(Result);
    } else {
      // The previous setting is restored rather than cleared, as the caller may already have
      // expansion disabled.
      bool Saved = macroExpansionDisabled;
      macroExpansionDisabled = true;
      Lex(Result);
      macroExpansionDisabled = Saved;
    }
  } while (Result.is(tok::string_literal));

  StringLiteralParser Literal(Strings, *this);
  if (Literal.failed)
    return false;
  if (Literal.pascalString) {
    diagnostics->Report(Strings[0].getLocation(),
                        diag::err_pp_expected_string_literal)
        << 0 << DiagnosticTag;
    return false;
  }
  Value = Literal.GetString().str();
  return true;
}

void Preprocessor::replayPreambleConditionalStack() {
  if (preambleStackMode != 2)
    return;
  if (fileLexerBase) {
    ConditionalGroupState Dropped;
    // The saved levels replace whatever the lexer has on its stack instead of being added to it,
    // so the stack is emptied first.
    while (fileLexerBase->popConditionalLevel(Dropped)) {
    }
    for (const ConditionalGroupState &S : savedPreambleConditionals)
      fileLexerBase->pushConditionalLevel(S);
  }
  savedPreambleConditionals.clear();
  // Leaving the replay mode before the skipper runs makes a second call return at once, so the
  // levels are pushed only once.
  preambleStackMode = 0;
  if (!hasPreambleSkip)
    return;
  // The skipper takes the pending flag and goes on in the group already on
  // the replayed stack (groups nested in it may sit above it).
  SkipExcludedConditionalBlock(preambleSkipHashLoc, preambleSkipIfLoc,
                               preambleSkipFoundNonSkip, preambleSkipFoundElse,
                               preambleSkipElseLoc);
}

// Only stores the state; replayPreambleConditionalStack hands it to the skipper once the
// conditional stack has been restored.
void Preprocessor::setPreambleSkip(SourceLocation HashLoc, SourceLocation IfLoc,
                                   bool FoundNonSkip, bool FoundElse,
                                   SourceLocation ElseLoc) {
  preambleSkipHashLoc = HashLoc;
  preambleSkipIfLoc = IfLoc;
  preambleSkipFoundNonSkip = FoundNonSkip;
  preambleSkipFoundElse = FoundElse;
  preambleSkipElseLoc = ElseLoc;
  hasPreambleSkip = true;
}

void Preprocessor::completionReachedNow() {
  completionReached = true;
  // From here on the rest of the input is lexed without diagnostics, so anything worth reporting
  // has to be reported before this call.
  diagnostics->setSuppressAllDiagnostics(true);
}

void Preprocessor::CodeCompleteNaturalLanguage() {
  if (completionObserver)
    completionObserver->onNaturalLanguageCompletion();
  completionReachedNow();
}

bool Preprocessor::areEditorPlaceholdersEnabled() const {
  return settings->lexEditorPlaceholders;
}

FileID Preprocessor::getCodeCompletionFileID() const {
  return completionFileStart.isValid()
             ? sourceManager->getFileID(completionFileStart)
             : FileID();
}

bool Preprocessor::hadModuleLoaderFatalFailure() const {
  return moduleImportHandler && moduleImportHandler->fatalImportFailure;
}

//===----------------------------------------------------------------------===//
// Modules
//===----------------------------------------------------------------------===//

void Preprocessor::LexAfterModuleImport(Token &Result) {
  // Must come before the Lex below: with lexerKind still at CLK_LexAfterModuleImport, that call
  // would come straight back here and recurse without end.
  recomputeCurLexerKind();
  Lex(Result);

  // Each call handles one token and still delivers it. For "A.B;" the calls store A, see the '.',
  // store B, and on ';' perform the import, so the caller receives the ';' after the module was
  // loaded.
  if (importPathWantsName && Result.is(tok::identifier)) {
    importPathSoFar.push_back(
        {Result.getIdentifierInfo(), Result.getLocation()});
    importPathWantsName = false;
    // Set after the nested Lex, overriding the kind it left behind; the next call recomputes the
    // real source before reading.
    lexerKind = CLK_LexAfterModuleImport;
    return;
  }
  if (!importPathWantsName && Result.is(tok::period)) {
    importPathWantsName = true;
    lexerKind = CLK_LexAfterModuleImport;
    return;
  }

  if (importPathSoFar.empty())
    return;

  // Here a dotted name is one module name, not a path: A and B become the single identifier "A.B",
  // located at A.
  if (langOptions->ModulesKeywords) {
    std::string Joined;
    for (size_t I = 0; I != importPathSoFar.size(); ++I) {
      if (I)
        Joined += '.';
      Joined += importPathSoFar[I].first->getName();
    }
    SourceLocation FirstLoc = importPathSoFar[0].second;
    importPathSoFar.clear();
    importPathSoFar.push_back({&identifiers->get(Joined), FirstLoc});
  }

  // Stays null when modules are off, no handler is set or the import fails; the observer is still
  // told, with the null module.
  Module *Imported = nullptr;
  if (langOptions->modulesEnabled && moduleImportHandler) {
    ModuleImportResult R = moduleImportHandler->importModule(
        importKeywordLoc, importPathSoFar, 0, false);
    Imported = R.Imported;
    if (Imported)
      makeModuleVisible(Imported, importKeywordLoc);
  }
  if (observer &&
      (langOptions->modulesEnabled || langOptions->importKeywordWithoutModules))
    observer->onModuleImport(importKeywordLoc, importPathSoFar, Imported);
}

void Preprocessor::makeModuleVisible(Module *M, SourceLocation Loc) {
  activeSubmoduleState->visibleSet.setVisible(
      M, Loc, [](Module *) {},
      [&](ovra::ArrayRef<Module *> Path, Module *Conflict,
          ovra::StringRef Message) {
        diagnostics->Report(importKeywordLoc, diag::warn_pp_module_conflict)
            << (Path.empty() ? std::string() : Path[0]->getFullModuleName())
            << Conflict->getFullModuleName() << Message;
      });
  // Also records the import on the innermost open submodule, except when that submodule is M
  // itself.
  if (!openSubmoduleEntries.empty() && openSubmoduleEntries.back().module != M)
    openSubmoduleEntries.back().module->importedModules.insert(M);
}

// Null unless a module is being compiled and header search hooks are present, so callers must test
// the result.
Module *Preprocessor::getCurrentModule() {
  if (!langOptions->compilingModuleKind || !headerSearch)
    return nullptr;
  return headerSearch->lookupModule(langOptions->CurrentModuleName, true);
}

bool tresk::HasFeature(const Preprocessor &PP, ovra::StringRef Name) {
  return hasFeatureName(Name, PP.getLangOpts(), PP.getTargetInfo());
}
