//===- TokenLexer.cpp - Lexer over an array of tokens ---------------------===//

#include "Preprocessor/TokenLexer.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/DenseMap.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/MacroInfo.h"
#include "Preprocessor/Preprocessor.h"

using namespace tresk;

// Replays an array of tokens, either a plain list or the body of a macro being expanded. One of
// the two Init overloads sets up the stream; for a function-like macro with parameters it first
// builds the substituted body, handling '#', '#@', omitted commas and __VA_OPT__. Lex then hands
// out one token per call, performs the '##' pastes left in the body, moves locations into the
// expansion and passes identifiers to the preprocessor. The macro stays marked as expanding from
// Init until Lex reaches the end of the body.
VAOptExpansionContext::VAOptExpansionContext(IdentifierInfo *VaOpt)
    : vaOptIdent(VaOpt) {
  endToken.startToken();
  endToken.setKind(tok::eof);
}

// Forgets one finished __VA_OPT__ so that the next in the same body starts afresh. The parenthesis
// stack needs no clearing, since its last entry was popped just before the call.
void VAOptExpansionContext::reset() {
  optLoc = SourceLocation();
  sizeBeforeOpt = -1;
  spaceBeforeString = stringizeBefore = charizeBefore = false;
}

// Returns the lexer to an empty state, and is run first by both Init overloads so that one object
// can serve many streams. Only an owned array is deleted; macro bodies and cached expansions
// belong to others.
void TokenLexer::destroy() {
  if (ownsArray)
    delete[] tokenArray;
  tokenArray = nullptr;
  ownsArray = false;
  // The macro's expanding flag is not touched here: a parked lexer may be
  // reused while another replay of the same macro runs.
  macroRecord = nullptr;
  releaseArguments();
  expansionBegin = expansionEnd = expansionBase = SourceLocation();
}

void TokenLexer::releaseArguments() {
  if (arguments) {
    arguments->destroy(*preprocessor);
    arguments = nullptr;
  }
}

// Sets up a plain token list. After destroy() there is no macro record and no expansion range, so
// Lex neither pastes these tokens nor changes their locations.
void TokenLexer::Init(const Token *Toks, unsigned Count, bool DisableExpansion,
                      bool Owns) {
  destroy();
  tokenArray = Toks;
  arrayLength = Count;
  nextIndex = 0;
  ownsArray = Owns;
  noExpansion = DisableExpansion;
  pendingSpace = false;
  // Testing Count first keeps Toks[0] from being read when the list is empty.
  firstAtLineStart = Count && Toks[0].isAtStartOfLine();
  firstHasSpace = Count && Toks[0].hasLeadingSpace();
}

// Sets up the replay of a macro body. The lexer takes charge of ActualArgs, which
// releaseArguments() later hands back through destroy(); the body tokens remain the property of
// MI.
void TokenLexer::Init(const Token &Name, SourceLocation End, MacroInfo *MI,
                      MacroArgs *ActualArgs) {
  destroy();
  SourceManager &SM = preprocessor->getSourceManager();
  macroRecord = MI;
  arguments = ActualArgs;
  nextIndex = 0;
  expansionBegin = Name.getLocation();
  expansionEnd = End;
  firstAtLineStart = Name.isAtStartOfLine();
  firstHasSpace = Name.hasLeadingSpace();
  tokenArray = MI->bodyTokens.data();
  arrayLength = static_cast<unsigned>(MI->bodyTokens.size());
  pendingSpace = ownsArray = noExpansion = false;
  // Must be read before any entry for this expansion is created: isBeforeExpansion() takes local
  // locations from this offset upwards as already belonging to the expansion.
  startOffset = SM.getNextLocalOffset();
  // An empty body has no first token to take a location from, so expansionBase stays invalid.
  if (arrayLength) {
    bodyStart = SM.getExpansionLoc(tokenArray[0].getLocation());
    bodyLength = MI->getDefinitionLength(SM);
    expansionBase = SM.createExpansionLoc(bodyStart, expansionBegin,
                                          expansionEnd, bodyLength);
  }
  if (MI->isFunctionLike() && MI->parameterCount)
    ExpandFunctionArguments();
  // Set only after substitution, because arguments are pre-expanded there and may name this very
  // macro: in f(f(1)) the inner call must still expand.
  MI->set(MacroInfo::expanding);
}

// Turns a location in the macro definition into the matching one in the expansion entry. With a
// body starting at offset 1000 and 20 long, offset 1007 becomes the base plus 7, while 1020 lies
// outside and gives the base itself. Start is compared first because the subtraction is unsigned
// and would wrap.
SourceLocation TokenLexer::mapIntoExpansion(SourceLocation Loc) const {
  uint32_t Offset = Loc.getOffset();
  uint32_t Start = bodyStart.getOffset();
  if (Offset >= Start && Offset - Start < bodyLength)
    return expansionBase.getLocWithOffset(static_cast<int>(Offset - Start));
  return expansionBase;
}

bool TokenLexer::isBeforeExpansion(SourceLocation Loc) const {
  return preprocessor->getSourceManager().isLoadedSourceLocation(Loc) ||
         Loc.getOffset() < startOffset;
}

// Three answers: 1 for a '(', 0 for another token, and 2 when the stream is used up and cannot
// tell, so callers must not treat the result as a plain boolean.
unsigned TokenLexer::isNextTokenLParen() const {
  if (nextIndex == arrayLength)
    return 2;
  return tokenArray[nextIndex].is(tok::l_paren);
}

// A directive's tokens end in eod, so it is still being parsed as long as that last token has not
// been handed out.
bool TokenLexer::isParsingPreprocessorDirective() const {
  return arrayLength && tokenArray[arrayLength - 1].is(tok::eod) &&
         nextIndex != arrayLength;
}

//===----------------------------------------------------------------------===//
// Argument substitution
//===----------------------------------------------------------------------===//

void TokenLexer::updateLocForMacroArgTokens(SourceLocation ParamLoc,
                                            Token *Begin, Token *End) {
  // Gives the tokens substituted for one parameter locations that lead both to their spelling in
  // the call and to the parameter's place in the body.
  SourceManager &SM = preprocessor->getSourceManager();
  SourceLocation ExpansionPoint = mapIntoExpansion(ParamLoc);
  // Close tokens share one argument entry: runs of locations of one sort,
  // ascending by at most 50, macro locations within one entry or within
  // argument entries of one expansion point. The latter are what an
  // earlier substitution made of one argument: a nested argument that
  // needed an entry per token there keeps one run when substituted again,
  // rather than an entry per token at every level it passes (levels x
  // tokens entries). A token's entry location plus its distance still
  // spells its own location either way.
  auto ArgExpansionPoint = [&SM](FileID FID) {
    const SrcMgr::SLocEntry &E = SM.getSLocEntry(FID);
    if (!E.isExpansion() || !E.getExpansion().isMacroArgExpansion())
      return SourceLocation();
    return E.getExpansion().getExpansionLocStart();
  };
  for (Token *Run = Begin; Run != End;) {
    SourceLocation First = Run->getLocation();
    SourceLocation Prev = First;
    FileID PrevFID = Prev.isMacroID() ? SM.getFileID(Prev) : FileID();
    Token *RunEnd = Run + 1;
    for (; RunEnd != End; ++RunEnd) {
      SourceLocation L = RunEnd->getLocation();
      // The order test comes before the subtraction, which would otherwise wrap for a location
      // that lies further back.
      if (L.isFileID() != Prev.isFileID() || L.getOffset() < Prev.getOffset() ||
          L.getOffset() - Prev.getOffset() > 50 ||
          SM.isLoadedSourceLocation(L) != SM.isLoadedSourceLocation(Prev))
        break;
      if (L.isMacroID()) {
        FileID FID = SM.getFileID(L);
        if (FID != PrevFID) {
          SourceLocation Point = ArgExpansionPoint(FID);
          if (Point.isInvalid() || Point != ArgExpansionPoint(PrevFID))
            break;
        }
        PrevFID = FID;
      }
      Prev = L;
    }
    // The entry reaches to the end of the run's last token. For tokens at offsets 100, 104 and
    // 106, the last 5 characters long, it is 6 + 5 = 11.
    unsigned Length =
        Prev.getOffset() - First.getOffset() + RunEnd[-1].getLength();
    SourceLocation Entry =
        SM.createMacroArgExpansionLoc(First, ExpansionPoint, Length);
    // Each token keeps its distance from the first: in that run the token at 104 ends up at the
    // entry's start plus 4.
    for (Token *T = Run; T != RunEnd; ++T)
      T->setLocation(Entry.getLocWithOffset(
          static_cast<int>(T->getLocation().getOffset() - First.getOffset())));
    Run = RunEnd;
  }
}

// Drops the comma at the end of Result when the variadic argument after it is left out, and says
// whether it did. Arguments other than the variadic one never qualify, and without '##' only
// Microsoft mode does this.
bool TokenLexer::MaybeRemoveCommaBeforeVaArgs(
    ovra::SmallVectorImpl<Token> &Result, bool HasPasteOperator,
    unsigned ArgIdx) {
  const LangOptions &LO = preprocessor->getLangOpts();
  if (!macroRecord->isVariadic() || ArgIdx + 1 != macroRecord->parameterCount)
    return false;
  if (!HasPasteOperator && !LO.MicrosoftCompatibility)
    return false;
  // In C99 mode without GNU extensions the comma stays if the variadic parameter is the only one.
  if (LO.LangC99 && !LO.gnuExtensions && macroRecord->parameterCount < 2)
    return false;
  if (Result.empty() || Result.back().isNot(tok::comma))
    return false;
  if (HasPasteOperator)
    preprocessor->getDiagnostics().Report(Result.back().getLocation(),
                                          diag::ext_pp_paste_comma);
  Result.pop_back();
  // A '##' that stood before the comma has lost its right operand and would otherwise paste with
  // whatever follows.
  if (!Result.empty() && Result.back().is(tok::hashhash))
    Result.pop_back();
  if (!Result.empty())
    Result.back().setFlag(Token::FollowedByRemovedComma);
  pendingSpace = false;
  return true;
}

// Replaces the tokens from sizeBeforeOpt to the end of Result with one string or character
// literal. Pastes must be done here, because Lex would find only the finished literal.
void TokenLexer::stringifyVAOPTContents(ovra::SmallVectorImpl<Token> &Result,
                                        VAOptExpansionContext &VCtx,
                                        SourceLocation VAOptRParenLoc) {
  const unsigned Begin = static_cast<unsigned>(VCtx.sizeBeforeOpt);
  const Token *Toks = Result.data() + Begin;
  const unsigned NumToks = static_cast<unsigned>(Result.size()) - Begin;
  ovra::SmallVector<Token, 64> Work;
  for (unsigned I = 0; I < NumToks; ++I) {
    Token T = Toks[I];
    if (I + 2 < NumToks && Toks[I + 1].is(tok::hashhash)) {
      unsigned Next = I + 1;
      pasteTokens(T, Toks, NumToks, Next, /*AllowCommentPaste=*/false);
      I = Next - 1;
    }
    Work.push_back(T);
  }
  // StringifyArgument gets a pointer without a count, so the list needs its own end mark.
  Work.push_back(VCtx.endToken);

  Token Lit = MacroArgs::StringifyArgument(
      Work.data(), *preprocessor, VCtx.charizeBefore,
      mapIntoExpansion(VCtx.optLoc), mapIntoExpansion(VAOptRParenLoc));
  if (VCtx.spaceBeforeString)
    Lit.setFlag(Token::SpaceBefore);
  Lit.setFlag(Token::MadeByStringizing);
  Result.resize(Begin);
  Result.push_back(Lit);
  pendingSpace = false;
}

// Builds the substituted body in Result, walking the macro's tokens once. The definition itself is
// never written to, since later expansions read it again. '##' operators stay in Result for Lex to
// carry out, except where an empty argument, a comma or __VA_OPT__ settles them here.
void TokenLexer::ExpandFunctionArguments() {
  Preprocessor &PP = *preprocessor;
  const LangOptions &LO = PP.getLangOpts();
  ovra::SmallVector<Token, 128> Result;
  bool Changed = false;
  // __VA_OPT__ asks whether the variadic argument has tokens once expanded
  // (an argument naming only empty macros has none); decided at the first
  // __VA_OPT__, so that bodies without one pre-expand nothing extra.
  bool VariadicGiven = false, VariadicKnown = false;
  auto variadicGiven = [&] {
    if (!VariadicKnown) {
      VariadicKnown = true;
      VariadicGiven = arguments->invokedWithVariadicArgument(macroRecord);
      const unsigned Last = macroRecord->parameterCount - 1;
      const Token *VaArg = arguments->getUnexpArgument(Last);
      // The pre-expanded list includes a closing eof, so a size of 1 means that nothing was left
      // after expansion.
      if (VariadicGiven && arguments->ArgNeedsPreexpansion(VaArg, PP))
        VariadicGiven = arguments->getPreExpArgument(Last, PP).size() > 1;
    }
    return VariadicGiven;
  };
  VAOptExpansionContext VCtx(PP.getVaOptIdentifier());
  // Result size just after an empty argument next to '##' inside the
  // __VA_OPT__ left a placemarker there; none: -1.
  size_t PlacemarkerEnd = size_t(-1);
  // The __VA_OPT__'s tokens begin with such a placemarker, right after a
  // '##' that precedes the __VA_OPT__: that '##' pastes with the placemarker
  // and so leaves its left operand alone.
  bool LeadingPlacemarker = false;
  // A long parameter list is looked up through a map: scanning it for
  // every body token would be quadratic.
  ovra::DenseMap<const IdentifierInfo *, unsigned> ParamIndex;
  if (macroRecord->parameterCount > 32)
    for (unsigned P = 0; P != macroRecord->parameterCount; ++P)
      ParamIndex.try_emplace(macroRecord->parameterNames[P], P);
  // Yields the parameter's index, or -1 for a token that names none. The map stays empty for up to
  // 32 parameters, and that emptiness selects the direct search.
  auto paramOf = [&](const Token &T) -> int {
    IdentifierInfo *II = T.getIdentifierInfo();
    if (!II || tok::isLiteral(T.getKind()))
      return -1;
    if (ParamIndex.empty())
      return macroRecord->getParameterNum(II);
    auto It = ParamIndex.find(II);
    return It == ParamIndex.end() ? -1 : static_cast<int>(It->second);
  };

  for (unsigned I = 0, E = arrayLength; I != E; ++I) {
    const Token &CurTok = tokenArray[I];
    // The space is held back rather than set at once, because the token may vanish as an empty
    // argument; the next token placed then gets it. Space after a '##' does not count.
    if (I != 0 && tokenArray[I - 1].isNot(tok::hashhash) &&
        CurTok.hasLeadingSpace())
      pendingSpace = true;

    if (VCtx.vaOptIdent) {
      if (CurTok.getIdentifierInfo() == VCtx.vaOptIdent && !VCtx.isInside() &&
          I + 1 < E && tokenArray[I + 1].is(tok::l_paren)) {
        // This entry stands for the opening parenthesis of the __VA_OPT__ itself. Nested
        // parentheses add their own, so the __VA_OPT__ ends only at its matching ')'.
        VCtx.openParens.push_back(SourceLocation());
        VCtx.optLoc = CurTok.getLocation();
        VCtx.sizeBeforeOpt = static_cast<int>(Result.size());
        ++I; // the '('
        Changed = true;
        continue;
      }
      if (VCtx.isInside()) {
        if (CurTok.is(tok::l_paren)) {
          VCtx.openParens.push_back(CurTok.getLocation());
        } else if (CurTok.is(tok::r_paren)) {
          VCtx.openParens.pop_back();
          if (!VCtx.isInside()) {
            if (VCtx.stringizeBefore || VCtx.charizeBefore) {
              stringifyVAOPTContents(Result, VCtx, CurTok.getLocation());
            } else if (Result.size() ==
                       static_cast<size_t>(VCtx.sizeBeforeOpt)) {
              // An empty __VA_OPT__ takes a neighbouring '##' with it.
              if (!Result.empty() && Result.back().is(tok::hashhash))
                Result.pop_back();
              else if (I + 1 < E && tokenArray[I + 1].is(tok::hashhash))
                ++I;
            } else {
              if (LeadingPlacemarker) {
                // Removes the '##' directly before the __VA_OPT__, whose tokens begin at
                // sizeBeforeOpt. Everything after it moves down by one, so PlacemarkerEnd has to
                // follow.
                Result.erase(Result.begin() + (VCtx.sizeBeforeOpt - 1));
                if (PlacemarkerEnd != size_t(-1))
                  --PlacemarkerEnd;
              }
              // The result ends in a placemarker: a '##' after the
              // __VA_OPT__ pastes with that, which leaves both sides alone.
              if (PlacemarkerEnd == Result.size() && I + 1 < E &&
                  tokenArray[I + 1].is(tok::hashhash))
                ++I;
            }
            VCtx.reset();
            PlacemarkerEnd = size_t(-1);
            LeadingPlacemarker = false;
            continue;
          }
        }
        // Contents are skipped only after the parentheses above were counted; skipping earlier
        // would miss the closing ')'.
        if (!variadicGiven())
          continue;
      }
    }

    if (CurTok.isOneOf(tok::hash, tok::hashat) && I + 1 < E) {
      const Token &Next = tokenArray[I + 1];
      int ArgNo = paramOf(Next);
      if (ArgNo >= 0) {
        SourceLocation Start = mapIntoExpansion(CurTok.getLocation());
        SourceLocation Stop = mapIntoExpansion(Next.getLocation());
        Token Res = CurTok.is(tok::hash)
                        ? arguments->getStringifiedArgument(unsigned(ArgNo), PP,
                                                            Start, Stop)
                        : MacroArgs::StringifyArgument(
                              arguments->getUnexpArgument(unsigned(ArgNo)), PP,
                              true, Start, Stop);
        Res.setFlag(Token::MadeByStringizing);
        if (pendingSpace)
          Res.setFlag(Token::SpaceBefore);
        pendingSpace = false;
        Result.push_back(Res);
        Changed = true;
        // The parameter has been used up by the operator and must not be substituted a second
        // time.
        ++I;
        continue;
      }
      // The literal can be made only once the contents are known, so the operator is dropped and
      // remembered until the closing ')'. Its leading space is saved too, or the first token
      // inside would take it.
      if (VCtx.vaOptIdent && Next.getIdentifierInfo() == VCtx.vaOptIdent) {
        (CurTok.is(tok::hash) ? VCtx.stringizeBefore : VCtx.charizeBefore) =
            true;
        VCtx.spaceBeforeString = pendingSpace;
        pendingSpace = false;
        Changed = true;
        continue;
      }
    }

    // PasteBefore looks at the macro body, PasteBeforeInResult at what has been built. They differ
    // when an empty argument took the '##' away: for x ## b with an empty x, b sees the operator
    // in the body but not in Result.
    const bool PasteBefore = I != 0 && tokenArray[I - 1].is(tok::hashhash);
    const bool PasteAfter = I + 1 != E && tokenArray[I + 1].is(tok::hashhash);
    const bool PasteBeforeInResult =
        !Result.empty() && Result.back().is(tok::hashhash);
    int ArgNo = paramOf(CurTok);
    if (ArgNo < 0) {
      Result.push_back(CurTok);
      if (pendingSpace) {
        Result.back().setFlag(Token::SpaceBefore);
        pendingSpace = false;
      } else if (PasteBefore && !PasteBeforeInResult) {
        // The left operand was empty and no space is pending, so the gap written after the '##'
        // must not show up in the output.
        Result.back().clearFlag(Token::SpaceBefore);
      }
      continue;
    }

    Changed = true;
    const unsigned Arg = static_cast<unsigned>(ArgNo);
    const bool IsVaArgs =
        macroRecord->isVariadic() && Arg + 1 == macroRecord->parameterCount;
    const Token *ArgTok = arguments->getUnexpArgument(Arg);
    // Finishes argument tokens just appended from Start on. A '##' that came in with an argument
    // is ordinary text, and its kind is changed so that Lex does not paste with it. With Respace,
    // the first token takes the parameter's spacing in the body instead of its spacing in the
    // call.
    auto placeArgument = [&](size_t Start, bool Respace) {
      for (size_t J = Start; J != Result.size(); ++J)
        if (Result[J].is(tok::hashhash))
          Result[J].setKind(tok::unknown);
      if (expansionBegin.isValid())
        updateLocForMacroArgTokens(CurTok.getLocation(), Result.data() + Start,
                                   Result.data() + Result.size());
      if (Respace) {
        Result[Start].clearFlag(Token::AtLineStart);
        Result[Start].setFlagValue(Token::SpaceBefore, pendingSpace);
      }
      pendingSpace = false;
    };

    // Away from '##' a parameter is replaced by its fully expanded argument; next to one, the code
    // further down uses the argument's tokens as written.
    if (!PasteBefore && !PasteAfter) {
      // Microsoft drops the comma before an omitted variadic argument.
      if (arguments->variadicOmitted && IsVaArgs &&
          MaybeRemoveCommaBeforeVaArgs(Result, /*HasPasteOperator=*/false, Arg))
        continue;
      const Token *First = ArgTok;
      unsigned Count = MacroArgs::getArgLength(ArgTok);
      if (arguments->ArgNeedsPreexpansion(ArgTok, PP)) {
        const std::vector<Token> &Pre = arguments->getPreExpArgument(Arg, PP);
        First = Pre.data();
        Count = static_cast<unsigned>(Pre.size() - 1);
      }
      if (Count) {
        size_t Start = Result.size();
        Result.append(First, First + Count);
        if (Count == 1 && LO.MicrosoftCompatibility &&
            Result.back().is(tok::comma))
          Result.back().setFlag(Token::LoneCommaArgument);
        placeArgument(Start, true);
      }
      continue;
    }

    unsigned Count = MacroArgs::getArgLength(ArgTok);
    if (Count) {
      // In ", ## __VA_ARGS__" with a non-empty argument nothing is pasted: the '##' is removed,
      // comma and argument both stay, and the argument keeps its own spacing.
      bool CommaPaste = false;
      if (PasteBeforeInResult && Result.size() >= 2 &&
          Result[Result.size() - 2].is(tok::comma) && IsVaArgs) {
        PP.getDiagnostics().Report(Result.back().getLocation(),
                                   diag::ext_pp_paste_comma);
        Result.pop_back();
        CommaPaste = true;
      }
      size_t Start = Result.size();
      Result.append(ArgTok, ArgTok + Count);
      placeArgument(Start, !CommaPaste);
      continue;
    }

    // An empty argument next to '##' takes the operator with it.
    bool Absorbed = false; // pasted onto a real left operand: no placemarker
    // The operator after the argument goes first: a ## x ## b with an empty x leaves a ## b, and x
    // ## b leaves b. With an operator only before it, a ## x leaves a. Inside a __VA_OPT__ that
    // operator is removed only if it was written inside as well.
    if (PasteAfter) {
      ++I;
    } else if (PasteBeforeInResult &&
               (!VCtx.isInside() ||
                Result.size() > static_cast<size_t>(VCtx.sizeBeforeOpt))) {
      Result.pop_back();
      Absorbed = true;
    } else if (PasteBeforeInResult) {
      LeadingPlacemarker = true; // kept while the __VA_OPT__ may stay empty
    }
    // For ", ## __VA_ARGS__" with the argument omitted, the '##' has just been popped, so the
    // comma is now last and can be removed.
    if (arguments->variadicOmitted)
      MaybeRemoveCommaBeforeVaArgs(Result, true, Arg);
    if (VCtx.isInside())
      PlacemarkerEnd = Absorbed ? size_t(-1) : Result.size();
  }

  // Nothing was replaced, so the lexer goes on reading the macro's own array and no cached copy is
  // made.
  if (!Changed)
    return;
  arrayLength = static_cast<unsigned>(Result.size());
  // The substituted body lives in the preprocessor's cache until this
  // lexer leaves the stack.
  tokenArray = PP.cacheMacroExpandedTokens(this, Result);
}

//===----------------------------------------------------------------------===//
// Returning tokens
//===----------------------------------------------------------------------===//

bool TokenLexer::pasteTokens(Token &LHS, const Token *Toks, unsigned NumToks,
                             unsigned &Index, bool AllowCommentPaste) {
  // Pastes LHS with the operands that follow and leaves the result in LHS. Index comes in at the
  // '##', or at the right operand itself for a Microsoft L before a string, and goes out at the
  // next unread token. A true result makes Lex return at once without its remaining steps; a paste
  // that merely fails gives false.
  Preprocessor &PP = *preprocessor;
  SourceManager &SM = PP.getSourceManager();
  const LangOptions &LO = PP.getLangOpts();

  if (LO.MicrosoftExtensions && Index >= 2 && Toks[Index - 2].is(tok::hashhash))
    LHS.clearFlag(Token::SpaceBefore);
  SourceLocation StartLoc = LHS.getLocation();
  bool Pasted = false;
  // The right operand of the last paste that succeeded.
  unsigned LastRight = Index;

  ovra::SmallString<128> Buffer;
  ovra::SmallString<64> LeftBuf, RightBuf;
  do {
    SourceLocation OpLoc = Toks[Index].getLocation();
    if (Toks[Index].is(tok::hashhash))
      ++Index;
    if (Index >= NumToks)
      break;
    const Token &RHS = Toks[Index];
    bool InvalidL = false, InvalidR = false;
    ovra::StringRef Left = PP.getSpelling(LHS, LeftBuf, &InvalidL);
    ovra::StringRef Right = PP.getSpelling(RHS, RightBuf, &InvalidR);
    if (InvalidL || InvalidR)
      return true;
    Buffer.clear();
    Buffer += Left;
    Buffer += Right;
    const unsigned Len = static_cast<unsigned>(Buffer.size());

    Token Result;
    Result.startToken();
    auto isName = [](const Token &T) {
      return T.is(tok::raw_identifier) ||
             (T.getIdentifierInfo() && !tok::isLiteral(T.getKind()));
    };
    bool Valid;
    // Two names joined always form a name, so no lexing is needed. The identifier is looked up
    // after the loop, for the final spelling only.
    if (isName(LHS) && isName(RHS)) {
      Result.setKind(tok::raw_identifier);
      PP.CreateString(Buffer, Result);
      PP.countPaste(true);
      Valid = true;
    } else {
      PP.countPaste(false);
      Token Tmp;
      Tmp.startToken();
      Tmp.setKind(tok::string_literal);
      PP.CreateString(Buffer, Tmp);
      const char *Text = Tmp.getLiteralData();
      // The joined text is lexed again and counts as valid only if a single token covers all of
      // it. '+' and '=' give '+=' of length 2, while '+' and '/' give just '+', and 1 is not 2.
      Lexer Raw(SM.getSpellingLoc(Tmp.getLocation()), LO, Text, Text,
                Text + Len);
      Raw.LexFromRawLexer(Result);
      Valid = Result.isNot(tok::eof) && Result.getLength() == Len;
      // A '##' produced by pasting is not an operator, so it gets another kind.
      if (Valid && Result.is(tok::hashhash))
        Result.setKind(tok::unknown);
    }

    if (!Valid) {
      SourceLocation Where =
          OpLoc.isMacroID()
              ? OpLoc
              : SM.createExpansionLoc(OpLoc, expansionBegin, expansionEnd, 2);
      if (LO.MicrosoftExtensions && AllowCommentPaste && LHS.is(tok::slash) &&
          RHS.is(tok::slash)) {
        PP.getDiagnostics().Report(Where, diag::ext_pp_comment_paste_microsoft);
        // Control passes to the preprocessor here, so the macro is released first, as Lex does at
        // the end of the body.
        if (macroRecord)
          macroRecord->set(MacroInfo::expanding, false);
        macroRecord = nullptr;
        return PP.HandleMicrosoftCommentPaste(LHS);
      }
      if (!LO.AssemblerPreprocessing)
        PP.getDiagnostics().Report(
            Where, LO.MicrosoftExtensions
                       ? diag::ext_pp_ms_invalid_token_paste
                       : diag::err_pp_pasting_formed_invalid_preprocessing)
            << Buffer.str();
      // Both tokens stay; the right one comes next.
      if (!Pasted)
        return false;
      break;
    }

    // The result stands where the left operand stood and inherits its line start and spacing.
    Result.setFlagValue(Token::AtLineStart, LHS.isAtStartOfLine());
    Result.setFlagValue(Token::SpaceBefore, LHS.hasLeadingSpace());
    LHS = Result;
    Pasted = true;
    // In a ## b ## c the loop goes round again with ab as the left operand. It stops when no '##'
    // with a token behind it follows.
    LastRight = Index++;
  } while (Index + 1 < NumToks && Toks[Index].is(tok::hashhash));

  if (!Pasted)
    return false;

  // The result spans from the left operand to the last right one, both
  // taken up to the entry of this expansion.
  SourceLocation Start = StartLoc, Stop = Toks[LastRight].getLocation();
  if (expansionBase.isValid()) {
    if (Start.isFileID())
      Start = mapIntoExpansion(Start);
    if (Stop.isFileID())
      Stop = mapIntoExpansion(Stop);
    FileID Base = SM.getFileID(expansionBase);
    // An operand from an argument, or one pasted earlier, sits in nested entries. Each step goes
    // one expansion outwards until the entry of this expansion is reached, taking the start of the
    // range for the left end and its end for the right.
    while (Start.isMacroID() && SM.getFileID(Start) != Base)
      Start = SM.getImmediateExpansionRange(Start).first;
    while (Stop.isMacroID() && SM.getFileID(Stop) != Base)
      Stop = SM.getImmediateExpansionRange(Stop).second;
  } else {
    Start = expansionBegin;
    Stop = expansionEnd;
  }
  if (Start.isValid())
    LHS.setLocation(
        SM.createExpansionLoc(LHS.getLocation(), Start, Stop, LHS.getLength()));
  if (LHS.is(tok::raw_identifier))
    PP.LookUpIdentifierInfo(LHS);
  return false;
}

// Produces the next token. True means Tok is ready; where the preprocessor takes over, its own
// answer is passed on.
bool TokenLexer::Lex(Token &Tok) {
  Preprocessor &PP = *preprocessor;
  if (nextIndex == arrayLength) {
    if (macroRecord) {
      // The name may expand again from here on, and the record is dropped so that the flag is
      // cleared once per replay.
      macroRecord->set(MacroInfo::expanding, false);
      macroRecord = nullptr;
    }
    // The flags of the token that follows come from the stream's end.
    Tok.startToken();
    Tok.setFlagValue(Token::AtLineStart, firstAtLineStart);
    Tok.setFlagValue(Token::SpaceBefore, firstHasSpace || pendingSpace);
    if (arrayLength == 0)
      Tok.setFlag(Token::AfterEmptyMacro);
    return PP.HandleEndOfTokenLexer(Tok);
  }

  const bool IsFirst = nextIndex == 0;
  Tok = tokenArray[nextIndex++];
  bool Pasted = false;
  if (macroRecord && nextIndex < arrayLength) {
    const Token &Next = tokenArray[nextIndex];
    // In Microsoft mode an L directly before a stringized parameter is joined to it without any
    // '##', giving a wide literal.
    bool MicrosoftWide = PP.getLangOpts().MicrosoftCompatibility &&
                         Next.getFlag(Token::MadeByStringizing) &&
                         Tok.is(tok::identifier) && Tok.getLength() == 1 &&
                         PP.getSpelling(Tok) == "L";
    if ((Next.is(tok::hashhash) && nextIndex + 1 < arrayLength) ||
        MicrosoftWide) {
      unsigned Before = nextIndex;
      if (pasteTokens(Tok, tokenArray, arrayLength, nextIndex,
                      /*AllowCommentPaste=*/true))
        return true;
      // A failed paste only steps over the '##', if there is one. With the '##' at index 1,
      // failure leaves 2 and success at least 3; in the L case the string is at 1, and success
      // leaves 2.
      Pasted = nextIndex != (MicrosoftWide ? Before : Before + 1);
    }
  }

  // Tokens still located in the definition are moved into the expansion. Substituted arguments and
  // pasted tokens got their locations after startOffset was taken and are left alone.
  if (expansionBegin.isValid() && isBeforeExpansion(Tok.getLocation())) {
    if (Tok.is(tok::comment))
      Tok.setLocation(PP.getSourceManager().createExpansionLoc(
          Tok.getLocation(), expansionBegin, expansionEnd, Tok.getLength()));
    else
      Tok.setLocation(mapIntoExpansion(Tok.getLocation()));
  }

  // The first token takes its line start and spacing from the macro name, or from the list's own
  // first token, whatever the body says. Later tokens can only gain these flags.
  if (IsFirst) {
    Tok.setFlagValue(Token::AtLineStart, firstAtLineStart);
    Tok.setFlagValue(Token::SpaceBefore, firstHasSpace);
  } else {
    if (firstAtLineStart)
      Tok.setFlag(Token::AtLineStart);
    if (firstHasSpace)
      Tok.setFlag(Token::SpaceBefore);
  }
  firstAtLineStart = firstHasSpace = false;

  if (Tok.is(tok::eof) || Tok.isLiteral() || Tok.isAnnotation())
    return true;
  IdentifierInfo *II = Tok.getIdentifierInfo();
  // A completion token carries its identifier but keeps its kind.
  if (!II || !(Tok.is(tok::identifier) || tok::isKeyword(Tok.getKind())))
    return true;
  // The kind is read afresh from the identifier, so a name formed by pasting can turn out to be a
  // keyword.
  Tok.setKind(II->getTokenID());
  if (Pasted && II->isPoisoned())
    PP.HandlePoisonedIdentifier(Tok);
  // A list set up with expansion disabled marks its identifiers for good, so they are not expanded
  // if the tokens are read again later.
  if (noExpansion)
    Tok.setFlag(Token::NoExpand);
  else if (II->isHandleIdentifierCase() && !Tok.getFlag(Token::NoExpand))
    return PP.HandleIdentifier(Tok);
  return true;
}
