//===- PPMacros.cpp - #define, #undef, macro visibility and history -------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/DenseMap.h"
#include "Foundation/SmallPtrSet.h"
#include "Foundation/SmallVector.h"
#include "Preprocessor/PTHLexer.h"

#include <algorithm>
#include <new>

using namespace tresk;

namespace {

/// A keyword defined as its own underscore spelling (inline as __inline or
/// __inline__) does not hide anything.
bool isUnderscoreSpellingOf(ovra::StringRef Body, ovra::StringRef Name) {
  // Peels one layer of underscores and compares what is left. "__inline__" becomes "inline__" and
  // then "inline"; "_inline" becomes "inline". A trailing "__" is dropped solely after a leading
  // "__", so "_inline__" leaves "inline__" and does not match "inline".
  if (Body.startswith("__")) {
    Body = Body.drop_front(2);
    if (Body.size() >= 2 && Body.endswith("__"))
      Body = Body.drop_back(2);
  } else if (Body.startswith("_")) {
    Body = Body.drop_front(1);
  } else {
    // Without a leading underscore the body is a different word, or the name itself. The caller
    // settles the second case earlier by comparing token kinds.
    return false;
  }
  return Body == Name;
}

} // namespace

// The arena returns raw memory, so the MacroInfo is constructed in place and the link is set by
// hand. Each node goes to the front of macroInfoChain before its definition has been read, so the
// chain also holds definitions that are rejected later.
MacroInfo *Preprocessor::AllocateMacroInfo(SourceLocation L) {
  void *Mem = arena.Allocate(sizeof(MacroInfoChain), alignof(MacroInfoChain));
  auto *Node = static_cast<MacroInfoChain *>(Mem);
  new (&Node->info) MacroInfo(L);
  Node->next = macroInfoChain;
  macroInfoChain = Node;
  return &Node->info;
}

// The candidate entry is keyed by the definition's location. The test has to come before the flag
// is set: once referenced is on, further uses skip the removal.
void Preprocessor::markMacroAsUsed(MacroInfo *MI) {
  if (MI->has(MacroInfo::reportIfUnused) && !MI->has(MacroInfo::referenced))
    removeUnusedMacroCandidate(MI->defineLoc);
  MI->set(MacroInfo::referenced);
}

// Expects the '(' to be consumed already. Returns false on success with Tok on the ')', and true
// after reporting an error with Tok on the token where reading stopped, which tells the caller
// whether the line's end was already reached. MI receives the names through store(), which the
// failing paths do not call.
bool Preprocessor::ReadMacroParameterList(MacroInfo *MI, Token &Tok) {
  ovra::SmallVector<IdentifierInfo *, 32> Parameters;
  // Duplicate check without rescanning the list for every name.
  ovra::SmallPtrSet<IdentifierInfo *, 32> Seen;
  // Parameters is a local buffer, so the names are copied into the arena, where they outlive this
  // call together with MI. An empty list, as in "F()", leaves the count at 0 and allocates
  // nothing.
  auto store = [&] {
    MI->parameterCount = static_cast<uint32_t>(Parameters.size());
    if (Parameters.empty())
      return;
    MI->parameterNames = arena.Allocate<IdentifierInfo *>(Parameters.size());
    for (size_t I = 0; I != Parameters.size(); ++I)
      MI->parameterNames[I] = Parameters[I];
  };

  while (true) {
    LexUnexpandedToken(Tok);
    switch (Tok.getKind()) {
    case tok::r_paren:
      // A ')' in this position is fine just for an empty list. With names already read it follows
      // a comma, as in "(a,)", and a name is missing.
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
      // This report does not stop the parse: a variadic macro is still accepted in older modes.
      // The OpenCL check that follows does reject it.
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
      LexUnexpandedToken(Tok);
      if (Tok.isNot(tok::r_paren)) {
        diagnostics->Report(Tok.getLocation(),
                            diag::err_pp_missing_rparen_macro_params);
        return true;
      }
      // The ellipsis takes a slot of its own under the __VA_ARGS__ name, so "(a, ...)" has a
      // parameterCount of 2. ReadMacroCallArgumentList relies on this when it counts arguments.
      Parameters.push_back(vaArgsIdentifier);
      MI->set(MacroInfo::stdVariadic);
      store();
      return false;
    default:
      break;
    }

    // Anything with identifier info may name a parameter, keywords included. Punctuation has none
    // and is refused here.
    IdentifierInfo *II = Tok.getIdentifierInfo();
    if (!II || Tok.is(tok::eof) || tok::isLiteral(Tok.getKind())) {
      diagnostics->Report(Tok.getLocation(),
                          diag::err_pp_invalid_token_macro_parameter);
      return true;
    }
    if (!Seen.insert(II).second) {
      diagnostics->Report(Tok.getLocation(),
                          diag::err_pp_duplicate_macro_parameter_name)
          << II->getName();
      return true;
    }
    Parameters.push_back(II);

    LexUnexpandedToken(Tok);
    switch (Tok.getKind()) {
    case tok::comma:
      continue;
    case tok::r_paren:
      store();
      return false;
    // In "(a, rest...)" the ellipsis belongs to the name just stored. No extra slot is added, so
    // the count is 2 here as well, and __VA_ARGS__ is not a parameter of this macro.
    case tok::ellipsis:
      diagnostics->Report(Tok.getLocation(), diag::ext_pp_named_variadic_macro);
      LexUnexpandedToken(Tok);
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

// Reads the rest of a #define line after the name and returns the filled MacroInfo, or null once
// an error has been reported. Tok is the lookahead throughout: each branch of the body loops must
// either lex the next token or leave an unprocessed one in Tok before going round again. LastTok
// trails behind it to supply the end location and the token named in the missing ')' error.
MacroInfo *Preprocessor::ReadOptionalMacroParameterListAndBody(
    const Token &MacroNameTok, bool ImmediatelyAfterHeaderGuard) {
  MacroInfo *MI = AllocateMacroInfo(MacroNameTok.getLocation());
  Token LastTok = MacroNameTok;
  Token Tok;

  // The variadic names are usable only inside a variadic macro's body.
  struct Repoison {
    // Running this in a destructor covers every return, including the error exits taken in the
    // middle of the body. VaOpt may be null, VaArgs may not.
    IdentifierInfo *VaArgs, *VaOpt;
    ~Repoison() {
      VaArgs->setIsPoisoned(true);
      if (VaOpt)
        VaOpt->setIsPoisoned(true);
    }
  } RepoisonOnExit{vaArgsIdentifier, vaOptIdentifier};

  // Drops the rest of the line after an error.
  auto fail = [&]() -> MacroInfo * {
    // Several errors are found on the end-of-directive token itself. Discarding then would look
    // for another line end and swallow the line that follows.
    if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
      DiscardUntilEndOfDirective();
    return nullptr;
  };

  LexUnexpandedToken(Tok);
  if (Tok.is(tok::eod)) {
    // An empty definition right after the guard test, as in "#ifndef X" then "#define X", is what
    // makes X a guard candidate. A definition with a body or parameters does not reach this
    // branch.
    if (ImmediatelyAfterHeaderGuard && fileLexerBase) {
      IncludeGuardTracker &G = fileLexerBase->getGuardTracker();
      G.DefinedMacro = MacroNameTok.getIdentifierInfo();
      G.DefineLocation = MacroNameTok.getLocation();
    }
  } else if (Tok.hasLeadingSpace()) {
    // The space between the name and the body is a separator and not part of the body, so the
    // first body token must not carry it.
    Tok.clearFlag(Token::SpaceBefore);
  } else if (Tok.is(tok::l_paren)) {
    // The '(' counts as a parameter list just because no space precedes it: "#define F(x)" takes a
    // parameter, while "#define F (x)" went through the branch above and has "(x)" as its body.
    MI->set(MacroInfo::functionStyle);
    // The list reader works on LastTok. On failure its stopping token is copied to Tok, because
    // fail() looks at Tok to decide whether anything remains on the line.
    if (ReadMacroParameterList(MI, LastTok)) {
      Tok = LastTok;
      return fail();
    }
    // A macro with a named variadic parameter, such as "rest...", does not set stdVariadic, so
    // both special names stay poisoned in its body.
    if (MI->has(MacroInfo::stdVariadic)) {
      vaArgsIdentifier->setIsPoisoned(false);
      if (vaOptIdentifier)
        vaOptIdentifier->setIsPoisoned(false);
    }
    LexUnexpandedToken(Tok);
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

  // In an object-like macro '#' and '##' need no checks here, so the tokens are stored as they
  // come. The misplaced '##' at either end is caught later by HandleDefineDirective.
  if (MI->isObjectLike()) {
    while (Tok.isNot(tok::eod) && Tok.isNot(tok::eof)) {
      LastTok = Tok;
      MI->bodyTokens.push_back(Tok);
      LexUnexpandedToken(Tok);
    }
  } else {
    // Locations of the open parentheses of a __VA_OPT__ group.
    ovra::SmallVector<SourceLocation, 4> VaOptParens;
    // A long parameter list is searched through a map, made on first use.
    ovra::DenseMap<const IdentifierInfo *, unsigned> ParamIndex;
    // Up to 32 parameters a linear search is used. With 33 or more, the first query fills the map
    // and later ones reuse it, so a long body does not rescan the list for each '#'.
    auto isParameter = [&](const IdentifierInfo *II) {
      if (MI->parameterCount <= 32)
        return MI->getParameterNum(II) >= 0;
      if (ParamIndex.empty())
        for (unsigned P = 0; P != MI->parameterCount; ++P)
          ParamIndex.try_emplace(MI->parameterNames[P], P);
      return ParamIndex.find(II) != ParamIndex.end();
    };
    while (Tok.isNot(tok::eod) && Tok.isNot(tok::eof)) {
      LastTok = Tok;
      if (langOptions->TraditionalPreprocessing &&
          Tok.isOneOf(tok::hash, tok::hashhash, tok::hashat)) {
        // In traditional mode these characters are plain text. Changing the kind keeps them in the
        // body while preventing later code from treating them as operators.
        Tok.setKind(tok::unknown);
        MI->bodyTokens.push_back(Tok);
        LexUnexpandedToken(Tok);
        continue;
      }
      if (Tok.is(tok::hashhash)) {
        Token Paste = Tok;
        LexUnexpandedToken(Tok);
        // Recognises ", ## __VA_ARGS__". The comma is tested as the last stored token, so this has
        // to happen before Paste is pushed. The flag later silences the missing-variadic-argument
        // report.
        if (Tok.getIdentifierInfo() == vaArgsIdentifier &&
            Tok.isNot(tok::eod) && !MI->bodyTokens.empty() &&
            MI->bodyTokens.back().is(tok::comma))
          MI->set(MacroInfo::commaPasting);
        MI->bodyTokens.push_back(Paste);
        // Tok already holds the operand after '##', so the loop goes round without lexing and the
        // operand gets the full set of checks.
        continue;
      }
      if (Tok.isOneOf(tok::hash, tok::hashat)) {
        Token Op = Tok;
        LexUnexpandedToken(Tok);
        IdentifierInfo *II =
            Tok.is(tok::eod) ? nullptr : Tok.getIdentifierInfo();
        // "#__VA_OPT__" is accepted, but just the operator is stored here. Tok stays on the name
        // so that the __VA_OPT__ branch checks its parentheses on the next round.
        if (II && vaOptIdentifier && II == vaOptIdentifier) {
          MI->bodyTokens.push_back(Op);
          continue;
        }
        if (II && isParameter(II)) {
          MI->bodyTokens.push_back(Op);
          MI->bodyTokens.push_back(Tok);
          LastTok = Tok;
          LexUnexpandedToken(Tok);
          continue;
        }
        // Assembler sources use '#' for other purposes, so one that is not followed by a parameter
        // is kept as an ordinary token instead of being an error. The token after it is still
        // unprocessed.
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
        // A non-empty stack means the body is still inside an earlier __VA_OPT__ group, and groups
        // cannot nest.
        if (!VaOptParens.empty()) {
          diagnostics->Report(Tok.getLocation(), diag::err_pp_va_opt_nested);
          return fail();
        }
        LexUnexpandedToken(Tok);
        if (Tok.isNot(tok::l_paren)) {
          diagnostics->Report(Tok.getLocation(),
                              diag::err_pp_missing_lparen_va_opt);
          return fail();
        }
        MI->bodyTokens.push_back(Tok);
        VaOptParens.push_back(Tok.getLocation());
        LastTok = Tok;
        LexUnexpandedToken(Tok);
        // The token after the '(' is inspected here because a group may not begin with '##'. Any
        // other token, an immediate ')' included, is left for the next round.
        if (Tok.is(tok::hashhash)) {
          diagnostics->Report(Tok.getLocation(),
                              diag::err_pp_va_opt_paste_at_start);
          return fail();
        }
        continue;
      }
      MI->bodyTokens.push_back(Tok);
      // Inside a group all parentheses are stacked, with the group's own '(' at the bottom. For
      // "__VA_OPT__(f(x))" the stack goes 1, 2, 1, 0, and just the last ')' ends the group.
      if (!VaOptParens.empty()) {
        if (Tok.is(tok::l_paren)) {
          VaOptParens.push_back(Tok.getLocation());
        } else if (Tok.is(tok::r_paren)) {
          VaOptParens.pop_back();
          // The ')' has been pushed already, so the token before it is at N - 2. A '##' there
          // would have no right operand within the group.
          size_t N = MI->bodyTokens.size();
          if (VaOptParens.empty() && N >= 2 &&
              MI->bodyTokens[N - 2].is(tok::hashhash)) {
            diagnostics->Report(Tok.getLocation(),
                                diag::err_pp_va_opt_paste_at_end);
            return fail();
          }
        }
      }
      LexUnexpandedToken(Tok);
    }
    // The line ended inside a group. back() is the innermost '(' still open, which is the one the
    // note points to.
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

// Reads the definition, applies the checks that need the whole body, compares it with any
// definition in force, and only then appends it to the name's history. Each early return before
// appendDefMacroDirective leaves the previous definition untouched.
void Preprocessor::HandleDefineDirective(Token &DefineTok,
                                         bool ImmediatelyAfterHeaderGuard) {
  (void)DefineTok;
  ++defineCount;
  Token MacroNameTok;
  bool MacroShadowsKeyword = false;
  ReadMacroName(MacroNameTok, MU_Define, &MacroShadowsKeyword);
  // ReadMacroName signals an unusable name by leaving an end-of-directive token, so there is
  // nothing more to read on this line.
  if (MacroNameTok.is(tok::eod))
    return;

  // Comment retention is switched on for the body alone and must be switched off again before the
  // null check below; otherwise a faulty definition would leave it on for the text that follows.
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
    // Three forms pass without a report: a body of the same token kind as the name ("#define for
    // for"), an underscore spelling of it ("#define inline __inline"), and an empty body for
    // const, extern, inline or static.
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

  // '##' needs an operand on both sides, so it can be neither the first nor the last body token. A
  // body consisting of "##" alone is reported once, by the first test.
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

  // All of this must run before the new directive is appended, since afterwards getMacroInfo would
  // find the new definition instead of the old one.
  if (II->hasMacroDefinition()) {
    if (MacroInfo *OtherMI = getMacroInfo(II)) {
      bool Syntactic = langOptions->MicrosoftExtensions;
      // The four ownership qualifiers keep their predefined meaning. A differing user definition
      // draws a warning, an identical one none, and in both cases the new definition is dropped.
      if (langOptions->LangObjC &&
          sourceManager->getFileID(OtherMI->defineLoc) == builtinDefinesFile &&
          (II->isStr("__strong") || II->isStr("__weak") ||
           II->isStr("__unsafe_unretained") || II->isStr("__autoreleasing"))) {
        if (!MI->isIdenticalTo(*OtherMI, *this, Syntactic))
          diagnostics->Report(MI->defineLoc, diag::warn_pp_objc_macro_redef);
        return;
      }
      // Once replaced, the old definition can no longer be used, so this is the last chance to
      // report it as unused. Its candidate entry is removed below for the same reason.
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
  // Tracking is limited to macros defined in the main file, and is skipped when the warning is
  // ignored at that location. The flag and the candidate entry are set together, since
  // markMacroAsUsed uses the flag to decide whether there is an entry to remove.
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
  // Taken before the undefine is appended, so the observer receives the definition that is going
  // away. For a name with no macro, Undef stays null: the observer is still told, but the history
  // does not grow.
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

// Shared by the public and private directives. It appends a visibility entry to the local history,
// which leaves the definition itself alone because getMacroDefinition steps over such entries.
static void handleVisibility(Preprocessor &PP, bool Public) {
  Token MacroNameTok;
  PP.ReadMacroName(MacroNameTok, MU_Undef);
  if (MacroNameTok.is(tok::eod))
    return;
  PP.CheckEndOfDirective(Public ? "__public_macro" : "__private_macro");
  IdentifierInfo *II = MacroNameTok.getIdentifierInfo();
  // Just the local history counts here. A macro known solely through an imported module has no
  // local directive and is reported as not defined, as is one whose latest definition was
  // undefined.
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

// The one place where a name's history grows. Define, undefine and visibility entries all pass
// through it, so the hidden module macros and the identifier's flags stay in step with the newest
// entry.
void Preprocessor::appendMacroDirective(IdentifierInfo *II,
                                        MacroDirective *MD) {
  MacroState &S = activeSubmoduleState->macroStates[II];
  // The history is a list linked from newest to oldest, so the old head has to be saved in MD
  // before MD replaces it.
  MD->older = S.getLatest();
  S.setLatest(MD);

  // Local directives hide the module macros that applied until now.
  if (ModuleMacroInfo *Info = S.getModuleInfo(*this, II)) {
    // The macros are moved, not just cleared: updateModuleMacroInfo reads overriddenByLocal when
    // it rebuilds the active list, and would otherwise bring them back. With none active, nothing
    // is left to be ambiguous.
    for (ModuleMacro *M : Info->activeMacros)
      Info->overriddenByLocal.push_back(M);
    Info->activeMacros.clear();
    Info->ambiguous = false;
  }

  if (needModuleMacros())
    submoduleTouchedNames.push_back(II);

  // The flag is raised first and then lowered again if the name has neither a live local
  // definition nor an unoverridden module macro. After a local #undef of a name that a module also
  // defines, it stays set, so lookups still go on to consult the module macros.
  if (!II->hasMacroDefinition())
    II->setHasMacroDefinition(true);

  if (!MD->getDefinition().isDefined() &&
      unoverriddenModuleMacros.find(II) == unoverriddenModuleMacros.end())
    II->setHasMacroDefinition(false);

  if (II->isFromExternalSource())
    II->setChangedSinceLoad(true);
}

// Combines the newest local define with the module macros active for the current submodule state.
// If the newest entry that is not a visibility entry is an undefine, localDefine stays empty, but
// module macros may still supply a definition.
MacroDefinition Preprocessor::getMacroDefinition(const IdentifierInfo *II) {
  MacroDefinition Result;
  // Most identifiers are not macros; this returns before operator[] could create a MacroState for
  // them.
  if (!II || !II->hasMacroDefinition())
    return Result;
  MacroState &S = activeSubmoduleState->macroStates[II];
  MacroDirective *MD = S.getLatest();
  while (MD && MD->kind == MacroDirective::MD_Visibility)
    MD = MD->older;
  if (MD && MD->kind == MacroDirective::MD_Define)
    Result.localDefine = MD;
  if (ModuleMacroInfo *Info = S.getModuleInfo(*this, II)) {
    Result.moduleMacroSet = Info->activeMacros;
    Result.ambiguous = Info->ambiguous;
  }
  return Result;
}

MacroDirective *
Preprocessor::getLocalMacroDirectiveHistory(const IdentifierInfo *II) const {
  if (!II->hadMacroDefinition())
    return nullptr;
  // Uses find so that merely asking does not add a state to the map, which this const method could
  // not do anyway.
  auto It = activeSubmoduleState->macroStates.find(II);
  return It == activeSubmoduleState->macroStates.end() ? nullptr
                                                       : It->second.getLatest();
}

//===----------------------------------------------------------------------===//
// Module macros
//===----------------------------------------------------------------------===//

bool Preprocessor::needModuleMacros() const {
  if (openSubmoduleEntries.empty())
    return false;
  return langOptions->localSubmoduleVisibility ||
         langOptions->compilingModuleKind != 0;
}

// Looks in the state recorded for M, not in the active one. A missing state, a missing name, an
// empty history and a final undefine all give false.
bool Preprocessor::isMacroDefinedInLocalModule(const IdentifierInfo *II,
                                               Module *M) {
  if (!II->hasMacroDefinition())
    return false;
  auto SIt = submoduleStates.find(M);
  if (SIt == submoduleStates.end())
    return false;
  auto &States = SIt->second.macroStates;
  auto It = States.find(II);
  if (It == States.end())
    return false;
  MacroDirective *MD = It->second.getLatest();
  return MD && MD->getDefinition().isDefined();
}

Preprocessor::ModuleMacroInfo *
Preprocessor::MacroState::getModuleInfo(Preprocessor &PP,
                                        const IdentifierInfo *II) {
  // The refresh comes first because it may change the macro flag tested next.
  if (II->isOutOfDate())
    PP.updateOutOfDateIdentifier(const_cast<IdentifierInfo &>(*II));
  const LangOptions &LO = PP.getLangOpts();
  // Null tells callers that no module macro can apply: the name has no macro, modules are off, or
  // no module has become visible yet (generation 0).
  if (!II->hasMacroDefinition() ||
      (!LO.modulesEnabled && !LO.localSubmoduleVisibility) ||
      PP.activeSubmoduleState->visibleSet.generation == 0)
    return nullptr;
  // Created on first need. The vector owns the object through a unique_ptr, so the raw pointer
  // kept in the state stays valid when the vector grows.
  if (!moduleInfo) {
    PP.moduleMacroInfos.push_back(std::make_unique<ModuleMacroInfo>(newest));
    moduleInfo = PP.moduleMacroInfos.back().get();
  }
  // The cached list holds for one generation of the visible set. When visibility has changed
  // since, the list is rebuilt before it is handed out.
  if (moduleInfo->activeGeneration !=
      PP.activeSubmoduleState->visibleSet.generation)
    PP.updateModuleMacroInfo(II, *moduleInfo);
  return moduleInfo;
}

void Preprocessor::MacroState::setOverriddenMacros(
    Preprocessor &PP, ovra::ArrayRef<ModuleMacro *> Overrides) {
  if (!moduleInfo) {
    if (Overrides.empty())
      return;
    PP.moduleMacroInfos.push_back(std::make_unique<ModuleMacroInfo>(newest));
    moduleInfo = PP.moduleMacroInfos.back().get();
  }
  moduleInfo->overriddenByLocal = ovra::TinyPtrVector<ModuleMacro *>(Overrides);
  // Generation 0 marks the cached list as stale. getModuleInfo returns early when the visible set
  // is at 0, so a stored 0 cannot match there and forces a rebuild.
  moduleInfo->activeGeneration = 0;
}

ModuleMacro *Preprocessor::getModuleMacro(Module *Mod,
                                          const IdentifierInfo *II) {
  ovra::FoldingSetNodeID ID;
  ModuleMacro::Profile(ID, Mod, II);
  void *InsertPos;
  return moduleMacroSet.FindNodeOrInsertPos(ID, InsertPos);
}

// There is at most one ModuleMacro for a module and name. If it exists it is returned unchanged
// with IsNew false, and MI and Overrides are ignored. Otherwise the new node becomes a leaf, and
// the nodes it overrides stop being leaves.
ModuleMacro *
Preprocessor::addModuleMacro(Module *Mod, IdentifierInfo *II, MacroInfo *MI,
                             ovra::ArrayRef<ModuleMacro *> Overrides,
                             bool &IsNew) {
  ovra::FoldingSetNodeID ID;
  ModuleMacro::Profile(ID, Mod, II);
  void *InsertPos;
  if (ModuleMacro *Existing =
          moduleMacroSet.FindNodeOrInsertPos(ID, InsertPos)) {
    IsNew = false;
    return Existing;
  }
  ModuleMacro *New = ModuleMacro::create(*this, Mod, II, MI, Overrides);
  moduleMacroSet.InsertNode(New, InsertPos);

  // overriddenByCount is the number of nodes overriding O. A count of 0 before the increment means
  // O was still a leaf, so the leaf list has to be filtered; if every override was hidden already,
  // the list can stay as it is.
  bool HidAny = false;
  for (ModuleMacro *O : Overrides) {
    HidAny |= O->overriddenByCount == 0;
    ++O->overriddenByCount;
  }
  auto &Leaves = unoverriddenModuleMacros[II];
  if (HidAny) {
    ovra::TinyPtrVector<ModuleMacro *> Kept;
    for (ModuleMacro *M : Leaves)
      if (M->overriddenByCount == 0)
        Kept.push_back(M);
    Leaves = std::move(Kept);
  }
  // Nothing can override a node that was just created, so it is a leaf whatever it overrides
  // itself.
  Leaves.push_back(New);

  if (!II->hasMacroDefinition())
    II->setHasMacroDefinition(true);
  IsNew = true;
  return New;
}

ovra::ArrayRef<ModuleMacro *>
Preprocessor::getLeafModuleMacros(const IdentifierInfo *II) {
  auto It = unoverriddenModuleMacros.find(II);
  if (It == unoverriddenModuleMacros.end())
    return {};
  return It->second;
}

static bool isInSystemHeader(const SourceManager &SM, SourceLocation Loc) {
  if (Loc.isInvalid())
    return false;
  unsigned C = SM.getFileCharacteristic(Loc);
  return C != 0 && C != 3;
}

// Works out which module macros apply, given the modules now visible. It starts from the leaves: a
// visible macro is taken and hides what it overrides, while a hidden one is passed through to the
// macros below it.
void Preprocessor::updateModuleMacroInfo(const IdentifierInfo *II,
                                         ModuleMacroInfo &Info) {
  const VisibleModuleSet &Visible = activeSubmoduleState->visibleSet;
  // Recorded before the early return, so a name without module macros is not examined again until
  // visibility changes.
  Info.activeGeneration = Visible.generation;
  auto Leaf = unoverriddenModuleMacros.find(II);
  if (Leaf == unoverriddenModuleMacros.end())
    return;

  Info.activeMacros.clear();
  // How many overriders of each module macro are hidden; -1: never reached.
  ovra::DenseMap<ModuleMacro *, int> NumHiddenOverrides;
  // -1 blocks these macros for good: the counting below skips negative values, and a leaf marked
  // this way does not enter the worklist.
  for (ModuleMacro *M : Info.overriddenByLocal)
    NumHiddenOverrides[M] = -1;

  ovra::SmallVector<ModuleMacro *, 16> Worklist;
  for (ModuleMacro *M : Leaf->second) {
    auto It = NumHiddenOverrides.find(M);
    if (It == NumHiddenOverrides.end() || It->second == 0)
      Worklist.push_back(M);
  }
  while (!Worklist.empty()) {
    ModuleMacro *MM = Worklist.pop_back_val();
    if (Visible.isVisible(MM->owner)) {
      // A visible entry without a definition stands for an undefine. It adds nothing to the list
      // but still ends the walk, so the macros it overrides are not reached through it.
      if (MM->definition)
        Info.activeMacros.push_back(MM);
      continue;
    }
    for (ModuleMacro *O : MM->getOverriddenMacros()) {
      int &Count = NumHiddenOverrides[O];
      // An overridden macro surfaces once all its overriders are known to be hidden. With two
      // overriders, the first hidden one brings the count to 1 and the second to 2, which queues
      // it; if one of the two is visible, the count stops at 1 and the macro stays hidden.
      if (Count >= 0 && ++Count == static_cast<int>(O->overriddenByCount))
        Worklist.push_back(O);
    }
  }
  // The worklist is popped from its end, so two visible leaves A and B are collected as B, A.
  // Reversing restores the order in which they were added.
  std::reverse(Info.activeMacros.begin(), Info.activeMacros.end());

  // Disagreeing definitions are ambiguous unless all come from system code.
  MacroInfo *Current = nullptr;
  bool AllFromSystem = true;
  MacroDirective *MD = Info.newest;
  // Visibility entries say nothing about the definition, so the comparison starts from the define
  // beneath them, if that is what the history ends with.
  while (MD && MD->kind == MacroDirective::MD_Visibility)
    MD = MD->older;
  if (MD && MD->kind == MacroDirective::MD_Define) {
    Current = MD->info;
    AllFromSystem = isInSystemHeader(*sourceManager, MD->directiveLoc);
  }
  bool Ambiguous = false;
  // Each definition is compared with the one before it, starting from the local one. One differing
  // pair is enough to mark the macro ambiguous, and one definition from outside system code is
  // enough to let that mark stand.
  for (ModuleMacro *Active : Info.activeMacros) {
    MacroInfo *Next = Active->definition;
    if (Current && Current != Next &&
        !Current->isIdenticalTo(*Next, *this, /*Syntactic=*/true))
      Ambiguous = true;
    AllFromSystem &= (Active->owner && Active->owner->systemModule) ||
                     isInSystemHeader(*sourceManager, Next->defineLoc);
    Current = Next;
  }
  Info.ambiguous = Ambiguous && !AllFromSystem;
}

//===----------------------------------------------------------------------===//
// Expansion
//===----------------------------------------------------------------------===//

/// Warns that visible modules disagree about the macro Tok names.
static void reportAmbiguousMacro(DiagnosticsEngine &Diags, const Token &Tok,
                                 const MacroDefinition &MD,
                                 const MacroInfo *Chosen) {
  ovra::StringRef Name = Tok.getIdentifierInfo()->getName();
  Diags.Report(Tok.getLocation(), diag::warn_pp_ambiguous_macro) << Name;
  Diags.Report(Chosen->defineLoc, diag::note_pp_expanding_definition) << Name;
  auto other = [&](const MacroInfo *Other) {
    if (Other && Other != Chosen)
      Diags.Report(Other->defineLoc, diag::note_pp_other_definition) << Name;
  };
  // The chosen definition is skipped because it already has its own note, and so are undefine
  // entries, whose definition is null.
  if (MD.localDefine)
    other(MD.localDefine->info);
  for (ModuleMacro *M : MD.moduleMacroSet)
    other(M->definition);
}

// Returns true when Tok holds a token to use: the name itself, a builtin's result, or a one-token
// body. Returns false when the body was entered as a token stream or was empty, so the next token
// must be lexed.
bool Preprocessor::HandleMacroExpandedIdentifier(Token &Tok,
                                                 const MacroDefinition &MD) {
  MacroInfo *MI = MD.getMacroInfo();
  if (!MI)
    return true;
  // Recorded as soon as the name proves to be a macro, ahead of the returns below, so a builtin or
  // a failed invocation counts too.
  if (fileLexerBase)
    fileLexerBase->getGuardTracker().DidMacroExpansion = true;

  if (MI->has(MacroInfo::builtin)) {
    // The observer is told first, while Tok still holds the macro's name.
    if (observer)
      observer->onMacroExpansion(Tok, MD, SourceRange(Tok.getLocation()),
                                 nullptr);
    ExpandBuiltinMacro(Tok);
    return true;
  }

  SourceLocation End = Tok.getLocation();
  MacroArgs *Args = nullptr;
  if (MI->isFunctionLike()) {
    // The old value is restored instead of being set to false, since this expansion may itself lie
    // within the arguments of an outer one. The observer code below depends on that outer value.
    bool Saved = readingMacroArguments;
    readingMacroArguments = true;
    Args = ReadMacroCallArgumentList(Tok, MI, End);
    readingMacroArguments = Saved;
    // The argument reader has already reported the problem. The macro is not marked as used and no
    // expansion is counted.
    if (!Args)
      return true;
    ++functionExpansionCount;
  } else {
    ++objectExpansionCount;
  }
  markMacroAsUsed(MI);

  if (observer) {
    SourceRange Range(Tok.getLocation(), End);
    if (readingMacroArguments) {
      // Met inside an outer invocation's arguments: told after it.
      deferredExpansionNotices.push_back(
          {Tok, MD.localDefine, MD.ambiguous,
           std::vector<ModuleMacro *>(MD.moduleMacroSet.begin(),
                                      MD.moduleMacroSet.end()),
           Range});
    } else {
      observer->onMacroExpansion(Tok, MD, Range, Args);
      if (!deferredExpansionNotices.empty()) {
        std::vector<DeferredExpansionNotice> Pending;
        // The list is swapped out before the callbacks run, so a notice deferred by a callback
        // cannot disturb the loop. The outer expansion is reported first, then the inner ones in
        // the order they were met, without their arguments.
        Pending.swap(deferredExpansionNotices);
        for (const DeferredExpansionNotice &N : Pending) {
          MacroDefinition Def;
          Def.localDefine = N.localDefine;
          Def.ambiguous = N.ambiguous;
          Def.moduleMacroSet = N.moduleMacros;
          observer->onMacroExpansion(N.name, Def, N.range, nullptr);
        }
      }
    }
  }

  if (MD.ambiguous)
    reportAmbiguousMacro(*diagnostics, Tok, MD, MI);

  if (MI->bodyTokens.empty()) {
    // Args is destroyed here because no token stream takes it over; the same holds for the
    // in-place path further down.
    if (Args)
      Args->destroy(*this);
    // The macro leaves no token behind, so its line-start and leading-space state has to be
    // carried over to the token that follows.
    Tok.setFlag(Token::AfterEmptyMacro);
    PropagateLineStartLeadingSpaceInfo(Tok);
    ++fastExpansionCount;
    return false;
  }

  if (MI->bodyTokens.size() > 1) {
    EnterMacro(Tok, End, MI, Args);
    return false;
  }

  // A one-token body is produced in place unless the token may expand.
  const Token &Body = MI->bodyTokens[0];
  IdentifierInfo *BodyII = (tok::isLiteral(Body.getKind()) || Body.is(tok::eof))
                               ? nullptr
                               : Body.getIdentifierInfo();
  if (BodyII) {
    if (BodyII->isOutOfDate())
      updateOutOfDateIdentifier(*BodyII);
    // The body token is itself a macro that may expand, so it has to be rescanned through a token
    // stream. A macro whose body is its own name is left out, as it could not expand again.
    if (BodyII->hasMacroDefinition() && BodyII != Tok.getIdentifierInfo()) {
      MacroInfo *Inner = getMacroInfo(BodyII);
      if (Inner && Inner->isEnabled()) {
        EnterMacro(Tok, End, MI, Args);
        return false;
      }
    }
    // The single token is a parameter, as in "#define ID(x) x", and the argument has to be
    // substituted for it.
    if (MI->isFunctionLike() && MI->getParameterNum(BodyII) >= 0) {
      EnterMacro(Tok, End, MI, Args);
      return false;
    }
  }

  if (Args)
    Args->destroy(*this);
  // Taken from the macro name before Tok is overwritten: the replacement stands where the name
  // stood, so it takes over the name's spacing and not that of the body.
  bool AtStartOfLine = Tok.isAtStartOfLine();
  bool HasLeadingSpace = Tok.hasLeadingSpace();
  SourceLocation NameLoc = Tok.getLocation();
  Tok = Body;
  Tok.setFlagValue(Token::AtLineStart, AtStartOfLine);
  Tok.setFlagValue(Token::SpaceBefore, HasLeadingSpace);
  Tok.setLocation(sourceManager->createExpansionLoc(Body.getLocation(), NameLoc,
                                                    End, Body.getLength()));
  if (BodyII) {
    MacroInfo *Inner = getMacroInfo(BodyII);
    if (Inner && (Inner == MI || !Inner->isEnabled())) {
      // The token names this macro or one being expanded at the moment, and must stay unexpanded
      // for good, even after that macro is enabled again. "#define X X" is a common idiom and gets
      // no warning.
      Tok.setFlag(Token::NoExpand);
      if (Inner != MI || !MI->isObjectLike())
        diagnostics->Report(Tok.getLocation(),
                            diag::warn_pp_disabled_macro_expansion);
    }
  }
  ++fastExpansionCount;
  return true;
}

// Decides whether a function-like macro's name is being invoked, without consuming a token. An
// exhausted macro expansion lets the search go on outward, since the '(' may come from the text
// after the expansion; the end of a file stops it.
bool Preprocessor::isNextPPTokenLParen() {
  // 2: the source is exhausted; 1: '('; 0: something else.
  auto ask = [](Lexer *L, PTHLexer *P, TokenLexer *T) -> unsigned {
    if (L)
      return L->isNextPPTokenLParen();
    if (P)
      return P->peekKind() == tok::eof ? 2 : P->peekKind() == tok::l_paren;
    if (T)
      return T->isNextTokenLParen();
    return 2;
  };
  unsigned Val = ask(fileLexer.get(), pthLexer.get(), tokenLexer.get());
  if (Val != 2)
    return Val == 1;
  // An invocation never continues into the including file.
  if (fileLexer || pthLexer)
    return false;
  for (size_t I = lexerStack.size(); I-- > 0;) {
    IncludeStackInfo &E = lexerStack[I];
    Val = ask(E.fileLexer.get(), E.pthLexer.get(), E.tokenLexer.get());
    if (Val != 2)
      return Val == 1;
    // This entry is a file that has run out, so the including file behind it is not consulted.
    if (E.fileLexer || E.pthLexer || E.fileLexerBase)
      return false;
  }
  return false;
}

namespace {

// Arguments are stored in one flat token list, each closed by such a zero-length eof. Two
// terminators in a row therefore mean an empty argument.
Token makeArgTerminator(SourceLocation Loc) {
  Token EOFTok;
  EOFTok.startToken();
  EOFTok.setKind(tok::eof);
  EOFTok.setLocation(Loc);
  EOFTok.setLength(0);
  return EOFTok;
}

/// Whether the parentheses and braces of Toks pair up properly.
bool areBracketsBalanced(ovra::ArrayRef<Token> Toks) {
  ovra::SmallVector<tok::TokenKind, 8> Open;
  for (const Token &T : Toks) {
    if (T.isOneOf(tok::l_paren, tok::l_brace)) {
      Open.push_back(T.getKind());
    } else if (T.isOneOf(tok::r_paren, tok::r_brace)) {
      // Each closing token must match the most recent open one, so "({)}" fails although the
      // counts agree.
      tok::TokenKind Want = T.is(tok::r_paren) ? tok::l_paren : tok::l_brace;
      if (Open.empty() || Open.back() != Want)
        return false;
      Open.pop_back();
    }
  }
  return Open.empty();
}

/// Rebuilds an argument list whose argument splits came from commas inside
/// braces: those commas join their argument again, and an argument holding
/// one is wrapped in parentheses (recorded in ParenRanges). An argument that
/// starts with such a braced list is recorded in InitLists: parentheses
/// cannot help it.
void regroupBracedArguments(const Preprocessor &PP, ovra::ArrayRef<Token> Old,
                            ovra::SmallVectorImpl<Token> &New,
                            unsigned &NumArgs,
                            ovra::SmallVectorImpl<SourceRange> &ParenRanges,
                            ovra::SmallVectorImpl<SourceRange> &InitLists) {
  const SourceManager &SM = PP.getSourceManager();
  ovra::SmallVector<Token, 32> Arg;
  bool HasBracedComma = false;
  unsigned Braces = 0;
  SourceLocation ClosingBrace;
  NumArgs = 0;
  for (const Token &T : Old) {
    // An eof met inside braces was a comma in the source. For "X{1,2}" the list holds "X{1", eof,
    // "2}", eof: the first eof turns back into a comma, and the second, with the braces closed,
    // ends the single argument.
    if (T.is(tok::eof) && Braces) {
      Token Comma = T;
      Comma.setKind(tok::comma);
      Comma.setLength(1);
      Arg.push_back(Comma);
      HasBracedComma = true;
      continue;
    }
    if (T.isNot(tok::eof)) {
      if (T.is(tok::l_brace)) {
        ++Braces;
      } else if (T.is(tok::r_brace) && Braces && --Braces == 0 &&
                 HasBracedComma && ClosingBrace.isInvalid()) {
        ClosingBrace = T.getLocation();
      }
      Arg.push_back(T);
      continue;
    }
    ++NumArgs;
    // This argument was not split inside braces, so it is copied through without parentheses.
    if (!HasBracedComma || Arg.empty()) {
      New.append(Arg.begin(), Arg.end());
      New.push_back(T);
      Arg.clear();
      continue;
    }
    SourceLocation Start = Arg.front().getLocation();
    SourceLocation Stop = Lexer::getLocForEndOfToken(Arg.back().getLocation(),
                                                     0, SM, PP.getLangOpts());
    if (Arg.front().is(tok::l_brace)) {
      InitLists.push_back(
          SourceRange(Start, Lexer::getLocForEndOfToken(ClosingBrace, 0, SM,
                                                        PP.getLangOpts())));
      ClosingBrace = SourceLocation();
    }
    ParenRanges.push_back(SourceRange(Start, Stop));
    Token Paren;
    Paren.startToken();
    Paren.setKind(tok::l_paren);
    Paren.setLocation(Start);
    // The added parentheses have no text in the source, so their length is zero and they sit
    // exactly at the argument's two ends.
    Paren.setLength(0);
    New.push_back(Paren);
    New.append(Arg.begin(), Arg.end());
    Paren.setKind(tok::r_paren);
    Paren.setLocation(Stop);
    New.push_back(Paren);
    New.push_back(T);
    Arg.clear();
    HasBracedComma = false;
  }
}

} // namespace

// Reads the arguments from '(' to the matching ')' and packs them into a MacroArgs. Returns null
// after reporting an error. End is set once the closing ')' is found. On success the flat list
// holds a terminator for each parameter, with empty arguments added or split ones joined where
// needed.
MacroArgs *Preprocessor::ReadMacroCallArgumentList(Token &MacroName,
                                                   MacroInfo *MI,
                                                   SourceLocation &End) {
  unsigned NumFixedArgsLeft = MI->parameterCount;
  bool IsVariadic = MI->isVariadic();
  ovra::SmallVector<Token, 64> ArgTokens;
  Token Tok;
  auto lexArg = [&] {
    // Arguments are collected unexpanded, so expansion is off for each token read and then put
    // back to what the caller had.
    bool Saved = macroExpansionDisabled;
    macroExpansionDisabled = true;
    Lex(Tok);
    macroExpansionDisabled = Saved;
  };
  lexArg(); // the '('
  unsigned NumActuals = 0;
  SourceLocation TooManyArgsLoc;
  bool ElidedComma = false;
  bool SawCompletion = false;

  while (Tok.isNot(tok::r_paren)) {
    // The inner loop stopped at the end of input after a completion point. No ')' will come, so
    // the outer loop has to end here.
    if (SawCompletion && Tok.isOneOf(tok::eof, tok::eod))
      break;
    SourceLocation ArgStartLoc = Tok.getLocation();
    size_t ArgTokenStart = ArgTokens.size();
    unsigned NumParens = 0;
    while (true) {
      lexArg();
      if (Tok.is(tok::eof) || Tok.is(tok::eod)) {
        // Both flags describe this one interruption. They are copied and cleared so that a later
        // invocation does not mistake them for its own.
        const bool CutAtFileEnd = invocationCutAtFileEnd && Tok.is(tok::eof);
        const bool CutAtMainFileEnd =
            CutAtFileEnd && invocationCutAtMainFileEnd;
        invocationCutAtFileEnd = false;
        invocationCutAtMainFileEnd = false;
        if (SawCompletion && CutAtFileEnd)
          break;
        if (SawCompletion) {
          // Hand the end back so that the completion point is seen once.
          Token *Copy = new Token[1];
          Copy[0] = Tok;
          EnterTokenStream(Copy, 1, /*DisableMacroExpansion=*/true,
                           /*OwnsTokens=*/true);
          break;
        }
        diagnostics->Report(MacroName.getLocation(),
                            diag::err_pp_unterminated_macro_invocation);
        diagnostics->Report(MI->defineLoc, diag::note_pp_macro_defined_here)
            << MacroName.getIdentifierInfo()->getName();
        // At the end of an included file the name is handed back as it is,
        // and lexing goes on in the includer.
        if (CutAtMainFileEnd)
          Lex(MacroName); // the forced module end
        else if (!CutAtFileEnd)
          MacroName = Tok;
        return nullptr;
      }
      if (Tok.is(tok::comment) && !keepCommentsInMacros)
        continue;
      if (Tok.is(tok::l_paren)) {
        ++NumParens;
      } else if (Tok.is(tok::r_paren)) {
        // The closing ')' of the call is the one met with no inner '(' open; in "F((a), b)" the
        // first ')' just takes the count from 1 back to 0.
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
      } else if (Tok.is(tok::code_completion)) {
        SawCompletion = true;
        if (completionObserver)
          completionObserver->onMacroArgumentCompletion(
              MacroName.getIdentifierInfo(), MI, NumActuals);
        markCompletionReached();
      } else if (IdentifierInfo *II = Tok.getIdentifierInfo()) {
        // The mark is set while the inner macro is disabled. By the time the argument is
        // substituted, that macro may be enabled again and the name would wrongly expand.
        if (!tok::isLiteral(Tok.getKind()))
          if (MacroInfo *Inner = getMacroInfo(II))
            if (!Inner->isEnabled())
              Tok.setFlag(Token::NoExpand);
      }
      ArgTokens.push_back(Tok);
    }

    // "F()" leaves NumActuals at 0. Whether that means no argument or one empty argument depends
    // on the parameter count and is settled after the loop.
    if (ArgTokens.empty() && Tok.is(tok::r_paren))
      break;
    // Remembers the first surplus argument for the error below. Reading goes on regardless,
    // because the full list is needed to try the regrouping.
    if (!IsVariadic && NumFixedArgsLeft == 0 && TooManyArgsLoc.isInvalid())
      TooManyArgsLoc = ArgTokens.size() != ArgTokenStart
                           ? ArgTokens[ArgTokenStart].getLocation()
                           : ArgStartLoc;
    if (ArgTokens.size() == ArgTokenStart && !langOptions->LangC99)
      diagnostics->Report(Tok.getLocation(),
                          langOptions->LangCxx11
                              ? diag::warn_pp_cxx98_compat_empty_macro_args
                              : diag::ext_pp_empty_macro_args);
    ArgTokens.push_back(makeArgTerminator(Tok.getLocation()));
    ++NumActuals;
    if (NumFixedArgsLeft && !SawCompletion)
      --NumFixedArgsLeft;
  }

  unsigned MinArgsExpected = MI->parameterCount;
  ovra::StringRef Name = MacroName.getIdentifierInfo()->getName();

  if (SawCompletion) {
    // While completing, missing arguments are not an error; empty ones are filled in up to the
    // parameter count.
    for (; NumActuals < MinArgsExpected; ++NumActuals)
      ArgTokens.push_back(makeArgTerminator(Tok.getLocation()));
    return MacroArgs::create(MI, ArgTokens, false, *this);
  }

  if (NumActuals > MinArgsExpected && !IsVariadic) {
    diagnostics->Report(TooManyArgsLoc, diag::err_pp_too_many_args);
    diagnostics->Report(MI->defineLoc, diag::note_pp_macro_defined_here)
        << Name;
    // Commas inside braced lists may have split the arguments.
    if (!areBracketsBalanced(ArgTokens))
      return nullptr;
    ovra::SmallVector<Token, 64> Regrouped;
    ovra::SmallVector<SourceRange, 4> ParenRanges, InitLists;
    unsigned NumRegrouped = 0;
    regroupBracedArguments(*this, ArgTokens, Regrouped, NumRegrouped,
                           ParenRanges, InitLists);
    // An argument that starts with a brace would turn into "({1, 2})" when wrapped, which does not
    // help, so it is pointed out and the call is given up.
    if (!InitLists.empty()) {
      DiagnosticBuilder DB = diagnostics->Report(
          MacroName.getLocation(), diag::note_pp_init_list_at_macro_arg_start);
      for (SourceRange R : InitLists)
        DB << R;
      return nullptr;
    }
    // Without a wrapped argument, or with a count that still does not match, the braces do not
    // explain the surplus.
    if (ParenRanges.empty() || NumRegrouped != MinArgsExpected)
      return nullptr;
    {
      DiagnosticBuilder DB = diagnostics->Report(
          MacroName.getLocation(), diag::note_pp_suggest_parens_for_macro);
      for (SourceRange R : ParenRanges)
        DB << FixItHint::CreateInsertion(R.getBegin(), "(")
           << FixItHint::CreateInsertion(R.getEnd(), ")");
    }
    // The call goes on with the repaired list, as if the suggested parentheses had been written,
    // which avoids follow-up errors from a missing expansion.
    ArgTokens.swap(Regrouped);
    NumActuals = NumRegrouped;
  }

  bool VariadicOmitted = false;
  if (NumActuals < MinArgsExpected) {
    Token EOFTok = makeArgTerminator(Tok.getLocation());
    // "F()" with one parameter is a call with one empty argument. If that parameter is the
    // variadic one, it also counts as omitted.
    if (NumActuals == 0 && MinArgsExpected == 1) {
      VariadicOmitted = IsVariadic;
      ArgTokens.push_back(EOFTok);
    } else if ((IsVariadic || ElidedComma) &&
               (NumActuals + 1 == MinArgsExpected ||
                (NumActuals == 0 && MinArgsExpected == 2))) {
      VariadicOmitted = true;
      // A body that uses ", ## __VA_ARGS__" is written with an omitted variadic argument in mind,
      // so the report is left out for it.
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
