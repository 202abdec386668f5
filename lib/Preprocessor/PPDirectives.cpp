//===- PPDirectives.cpp - Directive dispatch, conditionals, #define -------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/PreprocessorSettings.h"

#include <cstring>

using namespace tresk;

namespace {

/// Clears macro expansion for one read and puts it back afterwards.
struct ExpansionOff {
  bool &Flag;
  bool Saved;
  // Saved holds the value found on entry, not a fixed false, so nesting works: an inner object
  // puts back true and the outermost one puts back the original setting.
  explicit ExpansionOff(bool &F) : Flag(F), Saved(F) { Flag = true; }
  ~ExpansionOff() { Flag = Saved; }
};

// Marks the file as having no guard that covers all of it. ReadAnyToken stays true and GuardMacro
// null, so the next top-level #ifndef fails its caller's test, and leaveTopLevelConditional,
// seeing no macro, invalidates again.
void invalidateGuard(IncludeGuardTracker &G) {
  G.ReadAnyToken = true;
  G.JustAfterTopLevelIfndef = false;
  G.GuardMacro = nullptr;
  G.DefinedMacro = nullptr;
}

// Makes M the guard candidate when a top-level group opens before any other token. A non-null
// GuardMacro here means an earlier top-level group already had that role: with "#ifndef A ...
// #endif #ifndef B", the first #endif resets ReadAnyToken, so the caller lets B through and this
// check rejects both.
void enterTopLevelIfndef(IncludeGuardTracker &G, const IdentifierInfo *M,
                         SourceLocation Loc) {
  G.ReadAnyToken = true;
  if (G.GuardMacro || G.DidMacroExpansion) {
    invalidateGuard(G);
    return;
  }
  G.JustAfterTopLevelIfndef = true;
  G.GuardMacro = M;
  G.GuardLocation = Loc;
}

// With a candidate still in place, ReadAnyToken goes back to false, so from here on it tells
// whether anything follows the closing #endif. The candidate macro itself is kept.
void leaveTopLevelConditional(IncludeGuardTracker &G) {
  if (G.GuardMacro) {
    G.ReadAnyToken = false;
    G.JustAfterTopLevelIfndef = false;
  } else {
    invalidateGuard(G);
  }
}

bool isUserCharacteristic(SrcMgr::CharacteristicKind K) {
  return K == SrcMgr::C_User || K == SrcMgr::C_User_ModuleMap;
}

// "_Foo" and "__x" are reserved in both languages, "a__b" just in C++, and "_foo" in neither. The
// size test keeps Name[1] in range for the name "_".
bool isReservedMacroName(ovra::StringRef Name, bool Cxx) {
  if (Name.size() >= 2 && Name[0] == '_' &&
      (Name[1] == '_' || (Name[1] >= 'A' && Name[1] <= 'Z')))
    return true;
  return Cxx && Name.find("__") != ovra::StringRef::npos;
}

} // namespace

//===----------------------------------------------------------------------===//
// Shared directive services
//===----------------------------------------------------------------------===//

void Preprocessor::DiscardUntilEndOfDirective() {
  // Stops at tok::eof as well as tok::eod, since a last line without an end-of-directive token
  // would otherwise keep the loop running. It must not be called once the eod has been read, or it
  // would swallow tokens after the directive.
  Token Tmp;
  do {
    ExpansionOff Off(macroExpansionDisabled);
    Lex(Tmp);
  } while (Tmp.isNot(tok::eod) && Tmp.isNot(tok::eof));
}

// Consumes the rest of the directive line, so callers must have read their operands before and
// must not read the line further. EnableMacros affects the first token alone; later ones are
// dropped unexpanded.
void Preprocessor::CheckEndOfDirective(const char *DirType, bool EnableMacros) {
  Token Tmp;
  if (EnableMacros) {
    Lex(Tmp);
  } else {
    ExpansionOff Off(macroExpansionDisabled);
    Lex(Tmp);
  }
  // Comments can arrive as tokens when they are being retained; they do not count as extra text
  // after a directive.
  while (Tmp.is(tok::comment)) {
    ExpansionOff Off(macroExpansionDisabled);
    Lex(Tmp);
  }
  if (Tmp.is(tok::eod))
    return;
  // A directive ended by the end of the file has nothing left to drop.
  if (Tmp.is(tok::eof))
    return;
  // The hint turns the extra text into a line comment, so it needs a language mode that has "//"
  // comments. While a token lexer is active the token may not come straight from the file's text,
  // and no hint is given.
  bool WithHint = (langOptions->LangC99 || langOptions->LangCxx ||
                   langOptions->gnuExtensions) &&
                  !tokenLexer;
  {
    // The enclosing block ends the builder's life before DiscardUntilEndOfDirective lexes on.
    DiagnosticBuilder DB =
        diagnostics->Report(Tmp.getLocation(), diag::ext_pp_extra_tokens);
    DB << DirType;
    if (WithHint)
      DB << FixItHint::CreateInsertion(Tmp.getLocation(), "//");
  }
  DiscardUntilEndOfDirective();
}

// Returns true when the token cannot serve as a macro name and false when it can, even if
// something was reported on the way. The token is left as it is; ReadMacroName does the recovery.
bool Preprocessor::CheckMacroName(Token &MacroNameTok, MacroUse IsDefineUndef,
                                  bool *ShadowFlag) {
  if (MacroNameTok.is(tok::eod)) {
    diagnostics->Report(MacroNameTok.getLocation(),
                        diag::err_pp_macro_name_missing);
    return true;
  }
  IdentifierInfo *II = MacroNameTok.getIdentifierInfo();
  if (!II || MacroNameTok.is(tok::eof)) {
    diagnostics->Report(MacroNameTok.getLocation(),
                        diag::err_pp_macro_not_identifier);
    return true;
  }
  // This reports without returning, so the name goes on through the checks below whichever
  // diagnostic was chosen. Op may be null, and a std::string must not be built from a null
  // pointer, hence the fallback to the token's name.
  if (II->isCPlusPlusOperatorKeyword()) {
    // In a system header under Microsoft compatibility the name stays a
    // plain identifier: no operator to spell then.
    const char *Op = tok::getPunctuatorSpelling(MacroNameTok.getKind());
    diagnostics->Report(MacroNameTok.getLocation(),
                        langOptions->MicrosoftExtensions
                            ? diag::ext_pp_operator_used_as_macro_name
                            : diag::err_pp_operator_used_as_macro_name)
        << II->getName()
        << (Op ? "'" + std::string(Op) + "'"
               : std::string(tok::getTokenName(MacroNameTok.getKind())));
  }
  // MU_Other lets "defined" through, so "#ifdef defined" is not rejected here while #define and
  // #undef of it are.
  if (IsDefineUndef != MU_Other && II->getPPKeywordID() == tok::pp_defined) {
    diagnostics->Report(MacroNameTok.getLocation(),
                        diag::err_pp_defined_macro_name);
    return true;
  }
  if (IsDefineUndef == MU_Undef && II->hasMacroDefinition()) {
    if (MacroInfo *MI = getMacroInfo(II))
      if (MI->has(MacroInfo::builtin))
        diagnostics->Report(MacroNameTok.getLocation(),
                            diag::ext_pp_undefining_builtin_macro);
  }
  // ShadowFlag is optional and is written just on the path that returns false. After a true return
  // it still holds whatever the caller put there.
  if (ShadowFlag)
    *ShadowFlag = false;

  SourceLocation Loc = MacroNameTok.getLocation();
  // The naming checks apply to names spelled directly in user files. Names from macro expansions,
  // system headers or the "<built-in>" buffer are left alone, and the validity tests come first
  // because the later ones look the location up.
  if (Loc.isValid() && !Loc.isMacroID() &&
      isUserCharacteristic(sourceManager->getFileCharacteristic(Loc)) &&
      sourceManager->getBufferName(Loc) != "<built-in>") {
    // Reserved is tested before the keyword check, so a name that is both gets the warning and
    // leaves ShadowFlag false.
    bool Reserved = isReservedMacroName(II->getName(), langOptions->LangCxx);
    if (IsDefineUndef == MU_Define) {
      if (Reserved)
        diagnostics->Report(Loc, diag::warn_pp_reserved_macro_name);
      else if (II->isKeyword(*langOptions)) {
        // Shadowing a keyword is not reported here but handed to the caller through the flag.
        // "final" and "override" are matched by spelling below because isKeyword does not have to
        // cover them.
        if (ShadowFlag)
          *ShadowFlag = true;
      } else if (langOptions->LangCxx11 &&
                 (II->isStr("final") || II->isStr("override"))) {
        if (ShadowFlag)
          *ShadowFlag = true;
      }
    } else if (IsDefineUndef == MU_Undef && Reserved) {
      diagnostics->Report(Loc, diag::warn_pp_reserved_macro_name);
    }
  }
  return false;
}

// On return MacroNameTok is either a usable name or has kind tok::eod, with the rest of the line
// already consumed in the second case. Callers therefore need just one test for failure.
void Preprocessor::ReadMacroName(Token &MacroNameTok, MacroUse IsDefineUndef,
                                 bool *ShadowFlag) {
  {
    ExpansionOff Off(macroExpansionDisabled);
    Lex(MacroNameTok);
  }
  if (MacroNameTok.is(tok::code_completion)) {
    if (completionObserver)
      completionObserver->onMacroNameCompletion(IsDefineUndef == MU_Define);
    completionReachedNow();
    ExpansionOff Off(macroExpansionDisabled);
    Lex(MacroNameTok);
  }
  if (!CheckMacroName(MacroNameTok, IsDefineUndef, ShadowFlag))
    return;
  // If the bad token was itself the eod, the line is already finished, and discarding again would
  // eat the following line. For other tokens the rest is dropped first and the kind is then
  // overwritten as the failure mark.
  if (MacroNameTok.isNot(tok::eod)) {
    if (MacroNameTok.isNot(tok::eof))
      DiscardUntilEndOfDirective();
    MacroNameTok.setKind(tok::eod);
  }
}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

void Preprocessor::HandleDirective(Token &Result) {
  // Directive mode has to be on before the name is read, because the handlers rely on the line's
  // end arriving as tok::eod.
  if (fileLexerBase)
    fileLexerBase->setParsingDirective(true);
  if (fileLexer) {
    fileLexer->SetCommentRetentionState(false);
    fileLexer->SetKeepWhitespaceMode(false);
  }

  // The guard state is copied before the directive's own tokens are lexed, so that they cannot
  // affect it. The default of true for ReadAnyTokensBeforeDirective means that without a file
  // lexer no directive can open a guard.
  bool ImmediatelyAfterTopLevelIfndef = false;
  bool ReadAnyTokensBeforeDirective = true;
  if (fileLexerBase) {
    IncludeGuardTracker &G = fileLexerBase->getGuardTracker();
    ImmediatelyAfterTopLevelIfndef = G.JustAfterTopLevelIfndef;
    // The mark lasts for one directive: in "#ifndef A", "#define A", the #define sees true, and a
    // directive after it sees false.
    G.JustAfterTopLevelIfndef = false;
    ReadAnyTokensBeforeDirective = G.ReadAnyToken;
  }
  ++directiveCount;
  // The next Lex overwrites Result, but the '#' is still needed, as the start of skipped ranges
  // and as the first token given back in assembler mode.
  Token SavedHash = Result;

  {
    // Expansion is off so that a macro named like a directive, such as "else", cannot change which
    // directive this is.
    ExpansionOff Off(macroExpansionDisabled);
    Lex(Result);
  }

  IdentifierInfo *II =
      Result.is(tok::eod) ? nullptr : Result.getIdentifierInfo();
  tok::PPKeywordKind Kw = II ? II->getPPKeywordID() : tok::pp_not_keyword;

  // Inside macro arguments the listed directives are rejected and their lines dropped. Others are
  // reported as an extension and then handled normally.
  if (readingMacroArguments) {
    if (Kw == tok::pp_include || Kw == tok::pp___include_macros ||
        Kw == tok::pp_pragma || Kw == tok::pp_import ||
        Kw == tok::pp_include_next) {
      diagnostics->Report(Result.getLocation(), diag::err_pp_embedded_include)
          << II->getName();
      DiscardUntilEndOfDirective();
      return;
    }
    diagnostics->Report(Result.getLocation(), diag::ext_pp_embedded_directive);
  }

  // Directive handlers read with expansion as it is after the name.
  bool SavedExpansion = macroExpansionDisabled;
  if (expandMacrosInDirectives)
    macroExpansionDisabled = false;
  // A destructor does the restoring because the switch below leaves through many return
  // statements.
  struct Restore {
    bool &Flag;
    bool Value;
    ~Restore() { Flag = Value; }
  } RestoreExpansion{macroExpansionDisabled, SavedExpansion};

  switch (Result.getKind()) {
  case tok::eod:
    return; // the null directive
  case tok::eof:
    break;
  case tok::code_completion:
    if (completionObserver)
      completionObserver->onDirectiveCompletion(
          fileLexerBase && fileLexerBase->getConditionalStackDepth() != 0);
    completionReachedNow();
    return;
  // A line such as "# 12" is a line marker, except in assembler input, where it falls through to
  // the plain-text path.
  case tok::numeric_constant:
    if (langOptions->AssemblerPreprocessing)
      break;
    return HandleDigitDirective(Result);
  default:
    switch (Kw) {
    case tok::pp_if:
      return HandleIfDirective(Result, SavedHash, ReadAnyTokensBeforeDirective);
    case tok::pp_ifdef:
      // The final true keeps an #ifdef from becoming a guard candidate: HandleIfdefDirective does
      // not look at isIfndef for that, just at this argument.
      return HandleIfdefDirective(Result, SavedHash, false, true);
    case tok::pp_ifndef:
      return HandleIfdefDirective(Result, SavedHash, true,
                                  ReadAnyTokensBeforeDirective);
    case tok::pp_elif:
      return HandleElifDirective(Result, SavedHash);
    case tok::pp_else:
      return HandleElseDirective(Result, SavedHash);
    case tok::pp_endif:
      return HandleEndifDirective(Result);
    case tok::pp_define:
      return HandleDefineDirective(Result, ImmediatelyAfterTopLevelIfndef);
    case tok::pp_undef:
      return HandleUndefDirective();
    case tok::pp_line:
      return HandleLineDirective();
    case tok::pp_error:
      return HandleUserDiagnosticDirective(Result, false);
    case tok::pp_warning:
      diagnostics->Report(Result.getLocation(),
                          diag::ext_pp_warning_language_extension);
      return HandleUserDiagnosticDirective(Result, true);
    case tok::pp_ident:
    case tok::pp_sccs:
      return HandleIdentSCCSDirective(Result);
    case tok::pp_pragma:
      return HandlePragmaDirective(SavedHash.getLocation(), PIK_HashPragma);
    case tok::pp___public_macro:
      if (langOptions->modulesEnabled)
        return HandleMacroPublicDirective(Result);
      break;
    case tok::pp___private_macro:
      if (langOptions->modulesEnabled)
        return HandleMacroPrivateDirective();
      break;
    case tok::pp_include:
      return HandleIncludeDirective(SavedHash.getLocation(), Result);
    case tok::pp___include_macros:
      return HandleIncludeMacrosDirective(SavedHash.getLocation(), Result);
    case tok::pp_import:
      return HandleImportDirective(SavedHash.getLocation(), Result);
    case tok::pp_include_next:
      return HandleIncludeNextDirective(SavedHash.getLocation(), Result);
    default:
      break;
    }
    break;
  }

  // An unknown directive.
  if (langOptions->AssemblerPreprocessing) {
    // The whole line is ordinary text: no end-of-directive token for it.
    if (fileLexerBase)
      fileLexerBase->setParsingDirective(false);
    if (fileLexer)
      fileLexer->resetExtendedTokenMode();
    // The '#' and the token after it go back as an ordinary two-token stream, which takes over the
    // array and frees it. The remainder of the line is then lexed from the file as usual.
    Token *Toks = new Token[2];
    Toks[0] = SavedHash;
    Toks[1] = Result;
    // A "##" in a token stream could be taken for the paste operator, so its kind is changed.
    if (Toks[1].is(tok::hashhash))
      Toks[1].setKind(tok::unknown);
    EnterTokenStream(Toks, 2, false, /*OwnsTokens=*/true);
    return;
  }
  diagnostics->Report(Result.getLocation(),
                      diag::err_pp_invalid_preprocessing_directive);
  if (Result.isNot(tok::eof))
    DiscardUntilEndOfDirective();
}

//===----------------------------------------------------------------------===//
// Conditional blocks
//===----------------------------------------------------------------------===//

void Preprocessor::HandleIfDirective(Token &IfToken, const Token &HashToken,
                                     bool ReadAnyTokensBeforeDirective) {
  ++ifCount;
  IdentifierInfo *IfNDefMacro = nullptr;
  SourceLocation ConditionStart = IfToken.getEndLoc();
  ConditionOutcome Outcome = EvaluateDirectiveExpression(IfNDefMacro);
  SourceLocation ConditionEnd =
      fileLexer ? fileLexer->getSourceLocation() : ConditionStart;

  if (!fileLexerBase)
    return;
  if (fileLexerBase->getConditionalStackDepth() == 0) {
    IncludeGuardTracker &G = fileLexerBase->getGuardTracker();
    // When the evaluation hands back a macro, the #if can guard the file as an #ifndef of that
    // macro would. It must be at the top level, come before any token and be true.
    if (IfNDefMacro && !ReadAnyTokensBeforeDirective && Outcome.isTrue)
      enterTopLevelIfndef(G, IfNDefMacro, IfToken.getLocation());
    else
      invalidateGuard(G);
  }
  if (observer)
    observer->onIf(IfToken.getLocation(),
                   SourceRange(ConditionStart, ConditionEnd),
                   Outcome.isTrue ? PreprocessorObserver::CVK_True
                                  : PreprocessorObserver::CVK_False);

  ConditionalGroupState S;
  S.IfLocation = IfToken.getLocation();
  // With singleFileOnly, a condition resting on an undefined identifier keeps all its branches.
  // For "#if FOO a #else b #endif", the level is pushed without FoundNonSkipped, so a is lexed,
  // HandleElseDirective finds the flag still false and b is lexed too.
  if (Outcome.usedUndefinedIdentifier && settings->singleFileOnly) {
    fileLexerBase->pushConditionalLevel(S);
  } else if (Outcome.isTrue) {
    S.FoundNonSkipped = true;
    fileLexerBase->pushConditionalLevel(S);
  } else {
    // Both flags are false because no branch has been entered and no #else seen, so the skip may
    // end at a true #elif or at the #else.
    SkipExcludedConditionalBlock(HashToken.getLocation(), IfToken.getLocation(),
                                 false, false);
  }
}

void Preprocessor::HandleIfdefDirective(Token &Result, const Token &HashToken,
                                        bool isIfndef,
                                        bool ReadAnyTokensBeforeDirective) {
  ++ifCount;
  Token DirectiveTok = Result;
  Token MacroNameTok;
  ReadMacroName(MacroNameTok);
  if (MacroNameTok.is(tok::eod)) {
    // The matching #endif closes the group without further errors.
    SkipExcludedConditionalBlock(HashToken.getLocation(),
                                 DirectiveTok.getLocation(), false, false);
    return;
  }
  CheckEndOfDirective(isIfndef ? "ifndef" : "ifdef");

  IdentifierInfo *MII = MacroNameTok.getIdentifierInfo();
  MacroDefinition MD = getMacroDefinition(MII);
  MacroInfo *MI = MD.getMacroInfo();

  if (!fileLexerBase)
    return;
  if (fileLexerBase->getConditionalStackDepth() == 0) {
    IncludeGuardTracker &G = fileLexerBase->getGuardTracker();
    if (!MI && !ReadAnyTokensBeforeDirective)
      enterTopLevelIfndef(G, MII, MacroNameTok.getLocation());
    else
      invalidateGuard(G);
  }
  // Testing a macro counts as a use of it.
  if (MI)
    markMacroAsUsed(MI);

  if (observer) {
    if (isIfndef)
      observer->onIfndef(DirectiveTok.getLocation(), MacroNameTok, MD);
    else
      observer->onIfdef(DirectiveTok.getLocation(), MacroNameTok, MD);
  }

  ConditionalGroupState S;
  S.IfLocation = DirectiveTok.getLocation();
  // This comes before the normal choice, so an #ifndef of an undefined macro also leaves
  // FoundNonSkipped false and has its #else read as well.
  if (!MI && settings->singleFileOnly) {
    // The test is true for a defined macro under #ifdef and an undefined one under #ifndef. A
    // defined macro under #ifndef gives true != true, so its block is skipped.
    fileLexerBase->pushConditionalLevel(S);
  } else if ((MI != nullptr) != isIfndef) {
    S.FoundNonSkipped = true;
    fileLexerBase->pushConditionalLevel(S);
  } else {
    SkipExcludedConditionalBlock(HashToken.getLocation(),
                                 DirectiveTok.getLocation(), false, false);
  }
}

// Reached when an #elif is met in normal lexing, that is, after a branch that was being read. Its
// condition no longer matters, so it is dropped and reported as not evaluated; an #elif met while
// skipping is handled in SkipExcludedConditionalBlock.
void Preprocessor::HandleElifDirective(Token &ElifToken,
                                       const Token &HashToken) {
  ++elseCount;
  SourceLocation ConditionStart = ElifToken.getEndLoc();
  DiscardUntilEndOfDirective();
  SourceLocation ConditionEnd =
      fileLexer ? fileLexer->getSourceLocation() : ConditionStart;

  ConditionalGroupState CI;
  if (!fileLexerBase || !fileLexerBase->popConditionalLevel(CI)) {
    diagnostics->Report(ElifToken.getLocation(), diag::err_pp_elif_without_if);
    return;
  }
  // Depth 0 after the pop means the #elif belongs to an outermost group. A guard's group must not
  // have a second branch, so the candidate is dropped.
  if (fileLexerBase->getConditionalStackDepth() == 0)
    invalidateGuard(fileLexerBase->getGuardTracker());
  if (CI.FoundElse)
    diagnostics->Report(ElifToken.getLocation(), diag::err_pp_elif_after_else);
  if (observer)
    observer->onElif(ElifToken.getLocation(),
                     SourceRange(ConditionStart, ConditionEnd),
                     PreprocessorObserver::CVK_NotEvaluated, CI.IfLocation);

  if (!CI.FoundNonSkipped && settings->singleFileOnly) {
    ConditionalGroupState S;
    S.IfLocation = ElifToken.getLocation();
    fileLexerBase->pushConditionalLevel(S);
    return;
  }
  // The popped level is pushed again by the skipper, with the location of the original #if and a
  // branch marked as taken, so the skip runs on to the matching #endif.
  SkipExcludedConditionalBlock(HashToken.getLocation(), CI.IfLocation, true,
                               CI.FoundElse, ElifToken.getLocation());
}

void Preprocessor::HandleElseDirective(Token &Result, const Token &HashToken) {
  ++elseCount;
  CheckEndOfDirective("else");

  ConditionalGroupState CI;
  if (!fileLexerBase || !fileLexerBase->popConditionalLevel(CI)) {
    diagnostics->Report(Result.getLocation(), diag::err_pp_else_without_if);
    return;
  }
  if (fileLexerBase->getConditionalStackDepth() == 0)
    invalidateGuard(fileLexerBase->getGuardTracker());
  if (CI.FoundElse)
    diagnostics->Report(Result.getLocation(), diag::err_pp_else_after_else);
  if (observer)
    observer->onElse(Result.getLocation(), CI.IfLocation);

  if (!CI.FoundNonSkipped && settings->singleFileOnly) {
    // The level goes back with FoundElse set, so a second #else or a later #elif in this group is
    // still reported.
    CI.FoundElse = true;
    fileLexerBase->pushConditionalLevel(CI);
    return;
  }
  SkipExcludedConditionalBlock(HashToken.getLocation(), CI.IfLocation, true,
                               true, Result.getLocation());
}

void Preprocessor::HandleEndifDirective(Token &EndifToken) {
  ++endifCount;
  CheckEndOfDirective("endif");

  ConditionalGroupState CI;
  if (!fileLexerBase || !fileLexerBase->popConditionalLevel(CI)) {
    diagnostics->Report(EndifToken.getLocation(),
                        diag::err_pp_endif_without_if);
    return;
  }
  // The guard state is updated after CheckEndOfDirective has read the line, so tokens on the
  // #endif line itself cannot count as text following the group.
  if (fileLexerBase->getConditionalStackDepth() == 0)
    leaveTopLevelConditional(fileLexerBase->getGuardTracker());
  if (observer)
    observer->onEndif(EndifToken.getLocation(), CI.IfLocation);
}

namespace {

/// Drops the rest of a directive line while the file lexer is raw.
void discardRawLine(Lexer &L) {
  // Needs the lexer to be in directive mode, as otherwise no tok::eod marks the line's end.
  Token T;
  do
    L.Lex(T);
  while (T.isNot(tok::eod) && T.isNot(tok::eof));
}

} // namespace

void Preprocessor::SkipExcludedConditionalBlock(SourceLocation HashTokenLoc,
                                                SourceLocation IfTokenLoc,
                                                bool FoundNonSkipPortion,
                                                bool FoundElse,
                                                SourceLocation ElseLoc) {
  // Lexes raw tokens until a directive ends the skip. At the group's own #endif the level is
  // popped; at an #else or a true #elif it stays on the stack, so the directive closing that
  // branch finds it later.
  ++skippedBlockCount;
  // A skip the preamble left unfinished continues the group it opened.
  bool GroupIsOpen = hasPreambleSkip;
  hasPreambleSkip = false;
  if (pthLexer) {
    // The stored-token skipper opens the group itself.
    ConditionalGroupState Open;
    // The open level is popped first so that the group does not end up on the stack twice.
    if (GroupIsOpen && fileLexerBase)
      fileLexerBase->popConditionalLevel(Open);
    return PTHSkipExcludedConditionalBlock(IfTokenLoc, FoundNonSkipPortion,
                                           FoundElse);
  }
  if (!fileLexer || !fileLexerBase)
    return;
  Lexer &L = *fileLexer;
  if (!GroupIsOpen) {
    // WasSkipping is not set here but is set for groups found inside the block. That difference
    // tells the skipper's own #endif, #else and #elif from nested ones.
    ConditionalGroupState S;
    S.IfLocation = IfTokenLoc;
    S.FoundNonSkipped = FoundNonSkipPortion;
    S.FoundElse = FoundElse;
    L.pushConditionalLevel(S);
  }

  L.setLexingRawMode(true);
  Token Tok;
  // Leaves the directive line, putting the lexer's comment mode back.
  auto endLine = [&] {
    L.setParsingDirective(false);
    L.SetCommentRetentionState(returnCommentTokens);
  };
  while (true) {
    L.Lex(Tok);
    if (Tok.is(tok::code_completion)) {
      if (completionObserver)
        completionObserver->onExcludedBlockCompletion();
      completionReachedNow();
      continue;
    }
    if (Tok.is(tok::eof)) {
      // Recording a preamble: the replay carries out the rest of the skip.
      // Only the main file's groups are kept for it (the lexer reports a
      // header's open groups).
      if (preambleStackMode == 1 && isInPrimaryFile())
        setPreambleSkip(HashTokenLoc, IfTokenLoc, FoundNonSkipPortion,
                        FoundElse, ElseLoc);
      break;
    }
    if (Tok.isNot(tok::hash) || !Tok.isAtStartOfLine())
      continue;

    // Directive mode comes before the name is read, so a lone '#' yields tok::eod rather than the
    // next line's first token.
    L.setParsingDirective(true);
    L.SetCommentRetentionState(false);
    L.SetKeepWhitespaceMode(false);
    L.Lex(Tok);
    if (Tok.isNot(tok::raw_identifier)) {
      if (Tok.is(tok::eof))
        break;
      // After an eod the line is finished, and discarding would swallow the next line, which might
      // hold the #endif.
      if (Tok.isNot(tok::eod))
        discardRawLine(L);
      endLine();
      continue;
    }

    ovra::StringRef RI = Tok.getRawIdentifier();
    char FirstChar = RI[0];
    // A cheap filter: the directives that matter start with 'e' or 'i', so "define" is dropped at
    // its 'd'. "include" passes and ends in the last else below. Other first characters also pass,
    // since a raw spelling may begin with a line splice that needs cleaning.
    if (FirstChar >= 'a' && FirstChar <= 'z' && FirstChar != 'e' &&
        FirstChar != 'i') {
      discardRawLine(L);
      endLine();
      continue;
    }
    ovra::SmallString<20> NameBuf;
    ovra::StringRef Name = RI;
    if (Tok.needsCleaning()) {
      std::string Clean = Lexer::getSpelling(Tok, *sourceManager, *langOptions);
      // NameBuf keeps the cleaned text alive after Clean goes out of scope, since Name just refers
      // to it.
      NameBuf = Clean;
      Name = NameBuf;
    }
    // The longest name compared below is "ifndef" with 6 characters, so a name this long cannot
    // match.
    if (Name.size() >= 20) {
      discardRawLine(L);
      endLine();
      continue;
    }

    // Nested conditions are not evaluated. For "#if 0, #if X, #else, #endif, #else", the inner
    // #else and #endif meet a level with WasSkipping set and are passed over, and the last #else
    // ends the skip.
    if (Name == "if" || Name == "ifdef" || Name == "ifndef") {
      discardRawLine(L);
      ConditionalGroupState S;
      S.IfLocation = Tok.getLocation();
      S.WasSkipping = true;
      L.pushConditionalLevel(S);
    } else if (Name == "endif") {
      ConditionalGroupState CI;
      bool Popped = L.popConditionalLevel(CI);
      if (Popped && !CI.WasSkipping) {
        // CheckEndOfDirective reads through the preprocessor and may report, so raw mode is lifted
        // for it.
        L.setLexingRawMode(false);
        CheckEndOfDirective("endif");
        L.setLexingRawMode(true);
        if (L.getConditionalStackDepth() == 0)
          leaveTopLevelConditional(L.getGuardTracker());
        if (observer)
          observer->onEndif(Tok.getLocation(), CI.IfLocation);
        break;
      }
      discardRawLine(L);
    } else if (Name == "else") {
      ConditionalGroupState &CI = L.peekConditionalLevel();
      if (CI.FoundElse)
        diagnostics->Report(Tok.getLocation(), diag::err_pp_else_after_else);
      CI.FoundElse = true;
      // FoundElse is set for nested groups too, so a duplicate #else is reported at any depth, but
      // the skip ends just for its own group with no branch taken yet.
      if (!CI.WasSkipping && !CI.FoundNonSkipped) {
        CI.FoundNonSkipped = true;
        // Copied out because CI refers into the conditional stack, and lexing happens before the
        // observer needs the location.
        SourceLocation IfLoc = CI.IfLocation;
        L.setLexingRawMode(false);
        CheckEndOfDirective("else");
        L.setLexingRawMode(true);
        if (observer)
          observer->onElse(Tok.getLocation(), IfLoc);
        break;
      }
      discardRawLine(L);
    } else if (Name == "elif") {
      ConditionalGroupState &CI = L.peekConditionalLevel();
      if (CI.FoundElse)
        diagnostics->Report(Tok.getLocation(), diag::err_pp_elif_after_else);
      // Once a branch was taken, or in a nested group, the condition is dropped unevaluated, so
      // errors in its expression are not raised.
      if (CI.WasSkipping || CI.FoundNonSkipped) {
        discardRawLine(L);
      } else {
        SourceLocation ConditionStart = Tok.getEndLoc();
        Token ElifTok = Tok;
        // The expression needs identifiers looked up and macros expanded, which raw mode does not
        // do.
        L.setLexingRawMode(false);
        IdentifierInfo *IfNDefMacro = nullptr;
        bool Taken = EvaluateDirectiveExpression(IfNDefMacro).isTrue;
        L.setLexingRawMode(true);
        // The evaluation may have grown the stack's storage.
        ConditionalGroupState &Top = L.peekConditionalLevel();
        if (observer)
          observer->onElif(ElifTok.getLocation(),
                           SourceRange(ConditionStart, L.getSourceLocation()),
                           Taken ? PreprocessorObserver::CVK_True
                                 : PreprocessorObserver::CVK_False,
                           Top.IfLocation);
        // A true condition ends the skip, and FoundNonSkipped keeps later branches of the group
        // out. A false one falls to endLine and the search goes on.
        if (Taken) {
          Top.FoundNonSkipped = true;
          Tok = ElifTok;
          break;
        }
      }
    } else {
      discardRawLine(L);
    }
    endLine();
  }

  // The breaks above bypass endLine, so raw mode, directive mode and comment retention are all put
  // back here for whichever way the loop ended.
  L.setLexingRawMode(false);
  L.setParsingDirective(false);
  L.SetCommentRetentionState(returnCommentTokens);
  // Tok is the token that ended the skip: the name of the #endif, #else or #elif, or the end of
  // file.
  if (observer)
    observer->onSkippedRange(SourceRange(HashTokenLoc, L.getSourceLocation()),
                             Tok.getLocation());
}
