//===- PPMacros.cpp - #define, #undef, macro visibility and history -------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/SmallVector.h"

#include <new>

using namespace tresk;

namespace {

/// Reads one token with macro expansion off.
void lexUnexpanded(Preprocessor &PP, Token &Tok) {
  bool Saved = PP.isMacroExpansionDisabled();
  PP.setMacroExpansionDisabled(true);
  PP.Lex(Tok);
  PP.setMacroExpansionDisabled(Saved);
}

/// A keyword defined as its own underscore spelling (inline as __inline or
/// __inline__) does not hide anything.
bool isUnderscoreSpellingOf(ovra::StringRef Body, ovra::StringRef Name) {
  if (Body.startswith("__")) {
    Body = Body.drop_front(2);
    if (Body.size() >= 2 && Body.endswith("__"))
      Body = Body.drop_back(2);
  } else if (Body.startswith("_")) {
    Body = Body.drop_front(1);
  } else {
    return false;
  }
  return Body == Name;
}

} // namespace

MacroInfo *Preprocessor::AllocateMacroInfo(SourceLocation L) {
  void *Mem = arena.Allocate(sizeof(MacroInfoChain), alignof(MacroInfoChain));
  auto *Node = static_cast<MacroInfoChain *>(Mem);
  new (&Node->info) MacroInfo(L);
  Node->next = macroInfoChain;
  macroInfoChain = Node;
  return &Node->info;
}

void Preprocessor::markMacroAsUsed(MacroInfo *MI) {
  if (MI->has(MacroInfo::reportIfUnused) && !MI->has(MacroInfo::referenced))
    removeUnusedMacroCandidate(MI->defineLoc);
  MI->set(MacroInfo::referenced);
}

bool Preprocessor::ReadMacroParameterList(MacroInfo *MI, Token &Tok) {
  ovra::SmallVector<IdentifierInfo *, 32> Parameters;
  auto store = [&] {
    MI->parameterCount = static_cast<uint32_t>(Parameters.size());
    if (Parameters.empty())
      return;
    MI->parameterNames = arena.Allocate<IdentifierInfo *>(Parameters.size());
    for (size_t I = 0; I != Parameters.size(); ++I)
      MI->parameterNames[I] = Parameters[I];
  };

  while (true) {
    lexUnexpanded(*this, Tok);
    switch (Tok.getKind()) {
    case tok::r_paren:
      if (Parameters.empty()) {
        store();
        return false;
      }
      diagnostics->Report(Tok.getLocation(),
                          diag::err_pp_expected_identifier_macro_parameter);
      return true;
    case tok::eod:
      diagnostics->Report(Tok.getLocation(),
                          diag::err_pp_missing_rparen_macro_params);
      return true;
    case tok::ellipsis:
      if (!langOptions->LangC99)
        diagnostics->Report(Tok.getLocation(),
                            langOptions->LangCxx11
                                ? diag::warn_pp_cxx98_compat_variadic_macro
                                : diag::ext_pp_variadic_macro);
      if (langOptions->LangOpenCL) {
        diagnostics->Report(Tok.getLocation(),
                            diag::err_pp_variadic_macros_opencl);
        return true;
      }
      lexUnexpanded(*this, Tok);
      if (Tok.isNot(tok::r_paren)) {
        diagnostics->Report(Tok.getLocation(),
                            diag::err_pp_missing_rparen_macro_params);
        return true;
      }
      Parameters.push_back(vaArgsIdentifier);
      MI->set(MacroInfo::stdVariadic);
      store();
      return false;
    default:
      break;
    }

    IdentifierInfo *II = Tok.getIdentifierInfo();
    if (!II || Tok.is(tok::eof) || tok::isLiteral(Tok.getKind())) {
      diagnostics->Report(Tok.getLocation(),
                          diag::err_pp_invalid_token_macro_parameter);
      return true;
    }
    for (IdentifierInfo *P : Parameters)
      if (P == II) {
        diagnostics->Report(Tok.getLocation(),
                            diag::err_pp_duplicate_macro_parameter_name)
            << II->getName();
        return true;
      }
    Parameters.push_back(II);

    lexUnexpanded(*this, Tok);
    switch (Tok.getKind()) {
    case tok::comma:
      continue;
    case tok::r_paren:
      store();
      return false;
    case tok::ellipsis:
      diagnostics->Report(Tok.getLocation(), diag::ext_pp_named_variadic_macro);
      lexUnexpanded(*this, Tok);
      if (Tok.isNot(tok::r_paren)) {
        diagnostics->Report(Tok.getLocation(),
                            diag::err_pp_missing_rparen_macro_params);
        return true;
      }
      MI->set(MacroInfo::namedVariadic);
      store();
      return false;
    default:
      diagnostics->Report(Tok.getLocation(),
                          diag::err_pp_expected_comma_macro_parameter);
      return true;
    }
  }
}

MacroInfo *Preprocessor::ReadOptionalMacroParameterListAndBody(
    const Token &MacroNameTok, bool ImmediatelyAfterHeaderGuard) {
  MacroInfo *MI = AllocateMacroInfo(MacroNameTok.getLocation());
  Token LastTok = MacroNameTok;
  Token Tok;

  // The variadic names are usable only inside a variadic macro's body.
  struct Repoison {
    IdentifierInfo *VaArgs, *VaOpt;
    ~Repoison() {
      VaArgs->setIsPoisoned(true);
      if (VaOpt)
        VaOpt->setIsPoisoned(true);
    }
  } RepoisonOnExit{vaArgsIdentifier, vaOptIdentifier};

  // Drops the rest of the line after an error.
  auto fail = [&]() -> MacroInfo * {
    if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
      DiscardUntilEndOfDirective();
    return nullptr;
  };

  lexUnexpanded(*this, Tok);
  if (Tok.is(tok::eod)) {
    if (ImmediatelyAfterHeaderGuard && fileLexerBase) {
      IncludeGuardTracker &G = fileLexerBase->getGuardTracker();
      G.DefinedMacro = MacroNameTok.getIdentifierInfo();
      G.DefineLocation = MacroNameTok.getLocation();
    }
  } else if (Tok.hasLeadingSpace()) {
    Tok.clearFlag(Token::SpaceBefore);
  } else if (Tok.is(tok::l_paren)) {
    MI->set(MacroInfo::functionStyle);
    if (ReadMacroParameterList(MI, LastTok)) {
      Tok = LastTok;
      return fail();
    }
    if (MI->has(MacroInfo::stdVariadic)) {
      vaArgsIdentifier->setIsPoisoned(false);
      if (vaOptIdentifier)
        vaOptIdentifier->setIsPoisoned(false);
    }
    lexUnexpanded(*this, Tok);
  } else {
    if (langOptions->LangC99 || langOptions->LangCxx11)
      diagnostics->Report(Tok.getLocation(),
                          diag::ext_pp_c99_whitespace_after_macro);
    else if (Tok.is(tok::unknown) || Tok.is(tok::at))
      diagnostics->Report(Tok.getLocation(),
                          diag::ext_pp_missing_whitespace_after_macro);
    else
      diagnostics->Report(Tok.getLocation(),
                          diag::warn_pp_missing_whitespace_after_macro);
  }

  if (Tok.isNot(tok::eod))
    LastTok = Tok;

  if (MI->isObjectLike()) {
    while (Tok.isNot(tok::eod) && Tok.isNot(tok::eof)) {
      LastTok = Tok;
      MI->bodyTokens.push_back(Tok);
      lexUnexpanded(*this, Tok);
    }
  } else {
    // Locations of the open parentheses of a __VA_OPT__ group.
    ovra::SmallVector<SourceLocation, 4> VaOptParens;
    while (Tok.isNot(tok::eod) && Tok.isNot(tok::eof)) {
      LastTok = Tok;
      if (langOptions->TraditionalPreprocessing &&
          Tok.isOneOf(tok::hash, tok::hashhash, tok::hashat)) {
        Tok.setKind(tok::unknown);
        MI->bodyTokens.push_back(Tok);
        lexUnexpanded(*this, Tok);
        continue;
      }
      if (Tok.is(tok::hashhash)) {
        Token Paste = Tok;
        lexUnexpanded(*this, Tok);
        if (Tok.getIdentifierInfo() == vaArgsIdentifier &&
            Tok.isNot(tok::eod) && !MI->bodyTokens.empty() &&
            MI->bodyTokens.back().is(tok::comma))
          MI->set(MacroInfo::commaPasting);
        MI->bodyTokens.push_back(Paste);
        continue;
      }
      if (Tok.isOneOf(tok::hash, tok::hashat)) {
        Token Op = Tok;
        lexUnexpanded(*this, Tok);
        IdentifierInfo *II =
            Tok.is(tok::eod) ? nullptr : Tok.getIdentifierInfo();
        if (II && vaOptIdentifier && II == vaOptIdentifier) {
          MI->bodyTokens.push_back(Op);
          continue;
        }
        if (II && MI->getParameterNum(II) >= 0) {
          MI->bodyTokens.push_back(Op);
          MI->bodyTokens.push_back(Tok);
          LastTok = Tok;
          lexUnexpanded(*this, Tok);
          continue;
        }
        if (Tok.isNot(tok::eod) && langOptions->AssemblerPreprocessing) {
          Op.setKind(tok::unknown);
          MI->bodyTokens.push_back(Op);
          continue;
        }
        diagnostics->Report(Tok.getLocation(),
                            diag::err_pp_stringize_not_parameter)
            << (Op.is(tok::hashat) ? 1 : 0);
        return fail();
      }
      if (vaOptIdentifier && Tok.getIdentifierInfo() == vaOptIdentifier &&
          Tok.isNot(tok::eod)) {
        MI->bodyTokens.push_back(Tok);
        if (!VaOptParens.empty()) {
          diagnostics->Report(Tok.getLocation(), diag::err_pp_va_opt_nested);
          return fail();
        }
        lexUnexpanded(*this, Tok);
        if (Tok.isNot(tok::l_paren)) {
          diagnostics->Report(Tok.getLocation(),
                              diag::err_pp_missing_lparen_va_opt);
          return fail();
        }
        MI->bodyTokens.push_back(Tok);
        VaOptParens.push_back(Tok.getLocation());
        LastTok = Tok;
        lexUnexpanded(*this, Tok);
        if (Tok.is(tok::hashhash)) {
          diagnostics->Report(Tok.getLocation(),
                              diag::err_pp_va_opt_paste_at_start);
          return fail();
        }
        continue;
      }
      MI->bodyTokens.push_back(Tok);
      if (!VaOptParens.empty()) {
        if (Tok.is(tok::l_paren)) {
          VaOptParens.push_back(Tok.getLocation());
        } else if (Tok.is(tok::r_paren)) {
          VaOptParens.pop_back();
          size_t N = MI->bodyTokens.size();
          if (VaOptParens.empty() && N >= 2 &&
              MI->bodyTokens[N - 2].is(tok::hashhash)) {
            diagnostics->Report(Tok.getLocation(),
                                diag::err_pp_va_opt_paste_at_end);
            return fail();
          }
        }
      }
      lexUnexpanded(*this, Tok);
    }
    if (!VaOptParens.empty()) {
      diagnostics->Report(Tok.getLocation(), diag::err_pp_missing_token_after)
          << tok::getTokenName(LastTok.getKind()) << "')'";
      diagnostics->Report(VaOptParens.back(), diag::note_pp_matching) << "'('";
      return fail();
    }
  }
  MI->lastLoc = LastTok.getLocation();
  return MI;
}

void Preprocessor::HandleDefineDirective(Token &DefineTok,
                                         bool ImmediatelyAfterHeaderGuard) {
  (void)DefineTok;
  ++defineCount;
  Token MacroNameTok;
  bool MacroShadowsKeyword = false;
  ReadMacroName(MacroNameTok, MU_Define, &MacroShadowsKeyword);
  if (MacroNameTok.is(tok::eod))
    return;

  if (fileLexer)
    fileLexer->SetCommentRetentionState(keepCommentsInMacros);

  MacroInfo *MI = ReadOptionalMacroParameterListAndBody(
      MacroNameTok, ImmediatelyAfterHeaderGuard);
  if (fileLexer)
    fileLexer->SetCommentRetentionState(false);
  if (!MI)
    return;

  IdentifierInfo *II = MacroNameTok.getIdentifierInfo();
  auto &Body = MI->bodyTokens;
  if (MacroShadowsKeyword) {
    bool Harmless = false;
    if (Body.size() == 1) {
      const Token &B = Body[0];
      if (B.getKind() == MacroNameTok.getKind())
        Harmless = true;
      else if (IdentifierInfo *BI = B.getIdentifierInfo())
        Harmless = BI->isKeyword(*langOptions) &&
                   isUnderscoreSpellingOf(BI->getName(), II->getName());
    } else if (Body.empty()) {
      Harmless = MacroNameTok.isOneOf(tok::kw_const, tok::kw_extern,
                                      tok::kw_inline, tok::kw_static);
    }
    if (!Harmless)
      diagnostics->Report(MacroNameTok.getLocation(),
                          diag::ext_pp_keyword_macro);
  }

  if (!Body.empty()) {
    if (Body.front().is(tok::hashhash)) {
      diagnostics->Report(Body.front().getLocation(),
                          diag::err_pp_paste_at_start);
      return;
    }
    if (Body.back().is(tok::hashhash)) {
      diagnostics->Report(Body.back().getLocation(), diag::err_pp_paste_at_end);
      return;
    }
  }

  if (II->hasMacroDefinition()) {
    if (MacroInfo *OtherMI = getMacroInfo(II)) {
      bool Syntactic = langOptions->MicrosoftExtensions;
      if (langOptions->LangObjC &&
          sourceManager->getFileID(OtherMI->defineLoc) == builtinDefinesFile &&
          (II->isStr("__strong") || II->isStr("__weak") ||
           II->isStr("__unsafe_unretained") || II->isStr("__autoreleasing"))) {
        if (!MI->isIdenticalTo(*OtherMI, *this, Syntactic))
          diagnostics->Report(MI->defineLoc, diag::warn_pp_objc_macro_redef);
        return;
      }
      if (OtherMI->has(MacroInfo::reportIfUnused) &&
          !OtherMI->has(MacroInfo::referenced))
        diagnostics->Report(OtherMI->defineLoc, diag::warn_pp_macro_not_used);
      if (OtherMI->has(MacroInfo::builtin)) {
        diagnostics->Report(MacroNameTok.getLocation(),
                            diag::ext_pp_redefining_builtin_macro);
      } else if (!OtherMI->has(MacroInfo::redefinitionSilent) &&
                 !MI->isIdenticalTo(*OtherMI, *this, Syntactic)) {
        diagnostics->Report(MI->defineLoc, diag::ext_pp_macro_redefined)
            << II->getName();
        diagnostics->Report(OtherMI->defineLoc,
                            diag::note_pp_previous_definition_here);
      }
      if (OtherMI->has(MacroInfo::reportIfUnused))
        removeUnusedMacroCandidate(OtherMI->defineLoc);
    }
  }

  MacroDirective *MD = appendDefMacroDirective(II, MI, MI->defineLoc);

  SourceLocation DefLoc = MI->defineLoc;
  if (sourceManager->isInMainFile(DefLoc) &&
      diagnostics->getDiagnosticIDs()->getDiagnosticLevel(
          diag::warn_pp_macro_not_used, DefLoc, *diagnostics) !=
          DiagnosticIDs::LevelIgnored) {
    MI->set(MacroInfo::reportIfUnused);
    addUnusedMacroCandidate(DefLoc);
  }

  if (observer)
    observer->onMacroDefinition(MacroNameTok, MD);
}

void Preprocessor::HandleUndefDirective() {
  ++undefCount;
  Token MacroNameTok;
  ReadMacroName(MacroNameTok, MU_Undef);
  if (MacroNameTok.is(tok::eod))
    return;
  CheckEndOfDirective("undef");

  IdentifierInfo *II = MacroNameTok.getIdentifierInfo();
  MacroDefinition MD = getMacroDefinition(II);
  MacroDirective *Undef = nullptr;
  if (MacroInfo *MI = MD.getMacroInfo()) {
    if (MI->has(MacroInfo::reportIfUnused)) {
      if (!MI->has(MacroInfo::referenced))
        diagnostics->Report(MI->defineLoc, diag::warn_pp_macro_not_used);
      removeUnusedMacroCandidate(MI->defineLoc);
    }
    void *Mem = arena.Allocate(sizeof(MacroDirective), alignof(MacroDirective));
    Undef = new (Mem)
        MacroDirective(MacroDirective::MD_Undefine, MacroNameTok.getLocation());
  }
  if (observer)
    observer->onMacroUndefinition(MacroNameTok, MD, Undef);
  if (Undef)
    appendMacroDirective(II, Undef);
}

static void handleVisibility(Preprocessor &PP, bool Public) {
  Token MacroNameTok;
  PP.ReadMacroName(MacroNameTok, MU_Undef);
  if (MacroNameTok.is(tok::eod))
    return;
  PP.CheckEndOfDirective(Public ? "__public_macro" : "__private_macro");
  IdentifierInfo *II = MacroNameTok.getIdentifierInfo();
  MacroDirective *MD =
      II->hasMacroDefinition() ? PP.getLocalMacroDirectiveHistory(II) : nullptr;
  if (!MD || MD->getDefinition().undefLoc.isValid()) {
    PP.getDiagnostics().Report(MacroNameTok.getLocation(),
                               diag::err_pp_no_macro_named)
        << II->getName();
    return;
  }
  void *Mem =
      PP.getArena().Allocate(sizeof(MacroDirective), alignof(MacroDirective));
  auto *Vis = new (Mem)
      MacroDirective(MacroDirective::MD_Visibility, MacroNameTok.getLocation());
  Vis->visibleOutside = Public;
  PP.appendMacroDirective(II, Vis);
}

void Preprocessor::HandleMacroPublicDirective(Token &Tok) {
  (void)Tok;
  handleVisibility(*this, true);
}

void Preprocessor::HandleMacroPrivateDirective() {
  handleVisibility(*this, false);
}

//===----------------------------------------------------------------------===//
// Macro history
//===----------------------------------------------------------------------===//

MacroDirective *Preprocessor::appendDefMacroDirective(IdentifierInfo *II,
                                                      MacroInfo *MI,
                                                      SourceLocation Loc) {
  void *Mem = arena.Allocate(sizeof(MacroDirective), alignof(MacroDirective));
  auto *MD = new (Mem) MacroDirective(MacroDirective::MD_Define, Loc);
  MD->info = MI;
  appendMacroDirective(II, MD);
  return MD;
}

void Preprocessor::appendMacroDirective(IdentifierInfo *II,
                                        MacroDirective *MD) {
  MacroState &S = activeSubmoduleState->macroStates[II];
  MD->older = S.newest;
  S.newest = MD;

  if (!openSubmoduleEntries.empty() && (langOptions->localSubmoduleVisibility ||
                                        langOptions->compilingModuleKind != 0))
    submoduleTouchedNames.push_back(II);

  if (!II->hasMacroDefinition())
    II->setHasMacroDefinition(true);

  if (!MD->getDefinition().isDefined())
    II->setHasMacroDefinition(false);

  if (II->isFromExternalSource())
    II->setChangedSinceLoad(true);
}

MacroDefinition Preprocessor::getMacroDefinition(const IdentifierInfo *II) {
  MacroDefinition Result;
  if (!II || !II->hasMacroDefinition())
    return Result;
  auto It = activeSubmoduleState->macroStates.find(II);
  if (It == activeSubmoduleState->macroStates.end())
    return Result;
  MacroDirective *MD = It->second.newest;
  while (MD && MD->kind == MacroDirective::MD_Visibility)
    MD = MD->older;
  if (MD && MD->kind == MacroDirective::MD_Define)
    Result.localDefine = MD;
  return Result;
}

MacroDirective *
Preprocessor::getLocalMacroDirectiveHistory(const IdentifierInfo *II) const {
  if (!II->hadMacroDefinition())
    return nullptr;
  auto It = activeSubmoduleState->macroStates.find(II);
  return It == activeSubmoduleState->macroStates.end() ? nullptr
                                                       : It->second.newest;
}

//===----------------------------------------------------------------------===//
// Expansion
//===----------------------------------------------------------------------===//

bool Preprocessor::HandleMacroExpandedIdentifier(Token &Tok,
                                                 const MacroDefinition &MD) {
  MacroInfo *MI = MD.getMacroInfo();
  if (!MI)
    return true;
  if (fileLexerBase)
    fileLexerBase->getGuardTracker().DidMacroExpansion = true;
  SourceLocation End = Tok.getLocation();
  MacroArgs *Args = nullptr;
  if (MI->isFunctionLike()) {
    bool Saved = readingMacroArguments;
    readingMacroArguments = true;
    Args = ReadMacroCallArgumentList(Tok, MI, End);
    readingMacroArguments = Saved;
    if (!Args)
      return true;
  }
  markMacroAsUsed(MI);
  if (observer)
    observer->onMacroExpansion(Tok, MD, SourceRange(Tok.getLocation(), End),
                               Args);
  if (MI->bodyTokens.empty()) {
    if (Args)
      Args->destroy(*this);
    Tok.setFlag(Token::AfterEmptyMacro);
    PropagateLineStartLeadingSpaceInfo(Tok);
    return false;
  }
  EnterMacro(Tok, End, MI, Args);
  return false;
}

bool Preprocessor::isNextPPTokenLParen() {
  unsigned Val;
  if (fileLexer)
    Val = fileLexer->isNextPPTokenLParen();
  else if (tokenLexer)
    Val = tokenLexer->isNextTokenLParen();
  else
    Val = 2;
  if (Val != 2)
    return Val == 1;
  // An invocation never continues into the including file.
  if (fileLexer)
    return false;
  for (size_t I = lexerStack.size(); I-- > 0;) {
    IncludeStackInfo &E = lexerStack[I];
    if (E.fileLexer)
      return E.fileLexer->isNextPPTokenLParen() == 1;
    if (E.fileLexerBase)
      return false;
    if (E.tokenLexer) {
      Val = E.tokenLexer->isNextTokenLParen();
      if (Val != 2)
        return Val == 1;
    }
  }
  return false;
}

MacroArgs *Preprocessor::ReadMacroCallArgumentList(Token &MacroName,
                                                   MacroInfo *MI,
                                                   SourceLocation &End) {
  unsigned NumFixedArgsLeft = MI->parameterCount;
  bool IsVariadic = MI->isVariadic();
  ovra::SmallVector<Token, 64> ArgTokens;
  Token Tok;
  auto lexArg = [&] {
    bool Saved = macroExpansionDisabled;
    macroExpansionDisabled = true;
    Lex(Tok);
    macroExpansionDisabled = Saved;
  };
  lexArg(); // the '('
  unsigned NumActuals = 0;
  SourceLocation TooManyArgsLoc;
  bool ElidedComma = false;

  while (Tok.isNot(tok::r_paren)) {
    SourceLocation ArgStartLoc = Tok.getLocation();
    size_t ArgTokenStart = ArgTokens.size();
    unsigned NumParens = 0;
    while (true) {
      lexArg();
      if (Tok.is(tok::eof) || Tok.is(tok::eod)) {
        diagnostics->Report(MacroName.getLocation(),
                            diag::err_pp_unterminated_macro_invocation);
        diagnostics->Report(MI->defineLoc, diag::note_pp_macro_defined_here)
            << MacroName.getIdentifierInfo()->getName();
        MacroName = Tok;
        return nullptr;
      }
      if (Tok.is(tok::comment) && !keepCommentsInMacros)
        continue;
      if (Tok.is(tok::l_paren)) {
        ++NumParens;
      } else if (Tok.is(tok::r_paren)) {
        if (NumParens-- == 0) {
          End = Tok.getLocation();
          if (!ArgTokens.empty() &&
              ArgTokens.back().getFlag(Token::FollowedByRemovedComma))
            ElidedComma = true;
          break;
        }
      } else if (Tok.is(tok::comma) && NumParens == 0 &&
                 !Tok.getFlag(Token::LoneCommaArgument) &&
                 !(IsVariadic && NumFixedArgsLeft <= 1)) {
        break;
      } else if (IdentifierInfo *II = Tok.getIdentifierInfo()) {
        if (!tok::isLiteral(Tok.getKind()))
          if (MacroInfo *Inner = getMacroInfo(II))
            if (!Inner->isEnabled())
              Tok.setFlag(Token::NoExpand);
      }
      ArgTokens.push_back(Tok);
    }

    if (ArgTokens.empty() && Tok.is(tok::r_paren))
      break;
    if (!IsVariadic && NumFixedArgsLeft == 0 && TooManyArgsLoc.isInvalid())
      TooManyArgsLoc = ArgTokens.size() != ArgTokenStart
                           ? ArgTokens[ArgTokenStart].getLocation()
                           : ArgStartLoc;
    if (ArgTokens.size() == ArgTokenStart && !langOptions->LangC99)
      diagnostics->Report(Tok.getLocation(),
                          langOptions->LangCxx11
                              ? diag::warn_pp_cxx98_compat_empty_macro_args
                              : diag::ext_pp_empty_macro_args);
    Token EOFTok;
    EOFTok.startToken();
    EOFTok.setKind(tok::eof);
    EOFTok.setLocation(Tok.getLocation());
    EOFTok.setLength(0);
    ArgTokens.push_back(EOFTok);
    ++NumActuals;
    if (NumFixedArgsLeft)
      --NumFixedArgsLeft;
  }

  unsigned MinArgsExpected = MI->parameterCount;
  ovra::StringRef Name = MacroName.getIdentifierInfo()->getName();
  if (NumActuals > MinArgsExpected && !IsVariadic) {
    diagnostics->Report(TooManyArgsLoc, diag::err_pp_too_many_args);
    diagnostics->Report(MI->defineLoc, diag::note_pp_macro_defined_here)
        << Name;
    return nullptr;
  }

  bool VariadicOmitted = false;
  if (NumActuals < MinArgsExpected) {
    Token EOFTok;
    EOFTok.startToken();
    EOFTok.setKind(tok::eof);
    EOFTok.setLocation(Tok.getLocation());
    EOFTok.setLength(0);
    if (NumActuals == 0 && MinArgsExpected == 1) {
      VariadicOmitted = IsVariadic;
      ArgTokens.push_back(EOFTok);
    } else if ((IsVariadic || ElidedComma) &&
               (NumActuals + 1 == MinArgsExpected ||
                (NumActuals == 0 && MinArgsExpected == 2))) {
      VariadicOmitted = true;
      if (!MI->has(MacroInfo::commaPasting)) {
        diagnostics->Report(Tok.getLocation(),
                            diag::ext_pp_missing_varargs_arg);
        diagnostics->Report(MI->defineLoc, diag::note_pp_macro_defined_here)
            << Name;
      }
      ArgTokens.push_back(EOFTok);
      if (NumActuals == 0 && MinArgsExpected == 2)
        ArgTokens.push_back(EOFTok);
    } else {
      diagnostics->Report(Tok.getLocation(), diag::err_pp_too_few_args);
      diagnostics->Report(MI->defineLoc, diag::note_pp_macro_defined_here)
          << Name;
      return nullptr;
    }
  }
  return MacroArgs::create(MI, ArgTokens, VariadicOmitted, *this);
}
