//===- TokenLexer.cpp - Lexer over an array of tokens ---------------------===//

#include "Preprocessor/TokenLexer.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/MacroInfo.h"
#include "Preprocessor/Preprocessor.h"

using namespace tresk;

void TokenLexer::destroy() {
  if (OwnsTokens)
    delete[] Tokens;
  Tokens = nullptr;
  OwnsTokens = false;
  // The macro's expanding flag is not touched here: a parked lexer may be
  // reused while another replay of the same macro runs.
  Macro = nullptr;
  if (Args) {
    Args->destroy(PP);
    Args = nullptr;
  }
  ExpansionBegin = ExpansionEnd = ExpansionBase = SourceLocation();
}

void TokenLexer::init(const Token *Toks, unsigned Count, bool DisableExpansion,
                      bool Owns) {
  destroy();
  Tokens = Toks;
  NumTokens = Count;
  CurTokenIdx = 0;
  OwnsTokens = Owns;
  DisableMacroExpansion = DisableExpansion;
  HasPendingFlags = false;
}

void TokenLexer::initMacro(const Token &Name, SourceLocation End, MacroInfo *MI,
                           MacroArgs *ActualArgs) {
  destroy();
  Macro = MI;
  Args = ActualArgs;
  PendingSpace = false;
  Tokens = MI->bodyTokens.data();
  NumTokens = static_cast<unsigned>(MI->bodyTokens.size());
  CurTokenIdx = 0;
  DisableMacroExpansion = false;
  // The first token takes the spacing of the name it replaces.
  HasPendingFlags = true;
  PendingAtStartOfLine = Name.isAtStartOfLine();
  PendingLeadingSpace = Name.hasLeadingSpace();
  ExpansionBegin = Name.getLocation();
  ExpansionEnd = End;
  if (NumTokens) {
    SourceManager &SM = PP.getSourceManager();
    SourceLocation BodyStart = SM.getExpansionLoc(Tokens[0].getLocation());
    BodyStartOffset = SM.getDecomposedExpansionLoc(BodyStart).second;
    BodyLength = MI->getDefinitionLength(SM);
    ExpansionBase = SM.createExpansionLoc(BodyStart, ExpansionBegin,
                                          ExpansionEnd, BodyLength);
  }
  if (MI->isFunctionLike() && MI->parameterCount)
    ExpandFunctionArguments();
  MI->set(MacroInfo::expanding);
}

SourceLocation TokenLexer::mapIntoExpansion(SourceLocation Loc) const {
  unsigned Offset = PP.getSourceManager().getDecomposedExpansionLoc(Loc).second;
  if (Offset >= BodyStartOffset && Offset - BodyStartOffset < BodyLength)
    return ExpansionBase.getLocWithOffset(
        static_cast<int>(Offset - BodyStartOffset));
  return ExpansionBase;
}

unsigned TokenLexer::isNextTokenLParen() const {
  if (CurTokenIdx == NumTokens)
    return 2;
  return Tokens[CurTokenIdx].is(tok::l_paren);
}

bool TokenLexer::pasteTokens(Token &LHS) {
  SourceManager &SM = PP.getSourceManager();
  const LangOptions &LangOpts = PP.getLangOpts();
  do {
    SourceLocation OpLoc = Tokens[CurTokenIdx].getLocation();
    const Token &RHS = Tokens[CurTokenIdx + 1];
    bool InvalidL = false, InvalidR = false;
    std::string Left = PP.getSpelling(LHS, &InvalidL);
    std::string Right = PP.getSpelling(RHS, &InvalidR);
    if (InvalidL || InvalidR)
      return true;
    ovra::SmallString<128> Buffer;
    Buffer += Left;
    Buffer += Right;
    unsigned Len = static_cast<unsigned>(Buffer.size());

    Token Result;
    Result.startToken();
    bool LeftIsName = LHS.getIdentifierInfo() || LHS.is(tok::raw_identifier);
    bool RightIsName = RHS.getIdentifierInfo() || RHS.is(tok::raw_identifier);
    bool Valid;
    if (LeftIsName && RightIsName && !tok::isLiteral(LHS.getKind()) &&
        !tok::isLiteral(RHS.getKind())) {
      Result.setKind(tok::raw_identifier);
      PP.CreateString(Buffer, Result);
      Valid = true;
    } else {
      Token Tmp;
      Tmp.startToken();
      Tmp.setKind(tok::string_literal);
      PP.CreateString(Buffer, Tmp);
      const char *Text = Tmp.getLiteralData();
      Lexer Raw(SM.getSpellingLoc(Tmp.getLocation()), LangOpts, Text, Text,
                Text + Len);
      Raw.LexFromRawLexer(Result);
      Valid = Result.isNot(tok::eof) && Result.getLength() == Len;
      if (Valid && Result.is(tok::hashhash))
        Result.setKind(tok::unknown);
    }

    if (!Valid) {
      SourceLocation Where =
          OpLoc.isMacroID()
              ? OpLoc
              : SM.createExpansionLoc(OpLoc, ExpansionBegin, ExpansionEnd, 2);
      if (!LangOpts.AssemblerPreprocessing)
        PP.getDiagnostics().Report(
            Where, LangOpts.MicrosoftExtensions
                       ? diag::ext_pp_ms_invalid_token_paste
                       : diag::err_pp_pasting_formed_invalid_preprocessing)
            << Buffer.str();
      // Both tokens stay; the right one comes next.
      ++CurTokenIdx;
      return false;
    }

    Result.setFlagValue(Token::AtLineStart, LHS.isAtStartOfLine());
    Result.setFlagValue(Token::SpaceBefore, LHS.hasLeadingSpace());
    Result.setLocation(SM.createExpansionLoc(
        Result.getLocation(), ExpansionBegin, ExpansionEnd, Len));
    if (Result.is(tok::raw_identifier))
      PP.LookUpIdentifierInfo(Result);
    LHS = Result;
    CurTokenIdx += 2;
  } while (CurTokenIdx + 1 < NumTokens &&
           Tokens[CurTokenIdx].is(tok::hashhash));
  return false;
}

bool TokenLexer::Lex(Token &Tok) {
  if (CurTokenIdx == NumTokens) {
    if (Macro) {
      Macro->set(MacroInfo::expanding, false);
      Macro = nullptr;
    }
    // The flags of the token that follows come from the stream's end.
    Tok.startToken();
    Tok.setFlagValue(Token::AtLineStart,
                     HasPendingFlags && PendingAtStartOfLine);
    Tok.setFlagValue(Token::SpaceBefore,
                     HasPendingFlags && PendingLeadingSpace);
    return PP.HandleEndOfTokenLexer(Tok);
  }

  Tok = Tokens[CurTokenIdx++];
  if (Macro) {
    if (CurTokenIdx + 1 < NumTokens && Tokens[CurTokenIdx].is(tok::hashhash))
      if (pasteTokens(Tok))
        return true;
    if (ExpansionBegin.isValid() && Tok.getLocation().isFileID() &&
        Tok.isNot(tok::eof))
      Tok.setLocation(mapIntoExpansion(Tok.getLocation()));
  }
  if (HasPendingFlags) {
    Tok.setFlagValue(Token::AtLineStart, PendingAtStartOfLine);
    Tok.setFlagValue(Token::SpaceBefore, PendingLeadingSpace);
    HasPendingFlags = false;
  }

  if (IdentifierInfo *II = Tok.getIdentifierInfo()) {
    if (Tok.is(tok::identifier) || tok::isKeyword(Tok.getKind())) {
      if (Macro)
        Tok.setKind(II->getTokenID());
      if (DisableMacroExpansion)
        Tok.setFlag(Token::NoExpand);
      else if (II->isHandleIdentifierCase() && !Tok.getFlag(Token::NoExpand))
        return PP.HandleIdentifier(Tok);
    }
  }
  return true;
}

void TokenLexer::updateLocForMacroArgTokens(SourceLocation ParamLoc,
                                            Token *Begin, Token *End) {
  SourceManager &SM = PP.getSourceManager();
  SourceLocation ExpansionPoint =
      ParamLoc.isFileID() ? mapIntoExpansion(ParamLoc) : ParamLoc;
  for (Token *T = Begin; T != End; ++T)
    T->setLocation(SM.createMacroArgExpansionLoc(
        T->getLocation(), ExpansionPoint, T->getLength()));
}

bool TokenLexer::MaybeRemoveCommaBeforeVaArgs(
    ovra::SmallVectorImpl<Token> &Result, bool HasPasteOperator,
    unsigned ArgIdx) {
  const LangOptions &LO = PP.getLangOpts();
  if (!Macro->isVariadic() || ArgIdx + 1 != Macro->parameterCount)
    return false;
  if (!HasPasteOperator && !LO.MicrosoftCompatibility)
    return false;
  if (LO.LangC99 && !LO.gnuExtensions && Macro->parameterCount < 2)
    return false;
  if (Result.empty() || Result.back().isNot(tok::comma))
    return false;
  if (HasPasteOperator)
    PP.getDiagnostics().Report(Result.back().getLocation(),
                               diag::ext_pp_paste_comma);
  Result.pop_back();
  if (!Result.empty() && Result.back().is(tok::hashhash))
    Result.pop_back();
  if (!Result.empty())
    Result.back().setFlag(Token::FollowedByRemovedComma);
  PendingSpace = false;
  return true;
}

void TokenLexer::ExpandFunctionArguments() {
  ovra::SmallVector<Token, 128> Result;
  bool Changed = false;
  bool VariadicGiven = Args->invokedWithVariadicArgument(Macro);
  IdentifierInfo *VaOpt = PP.getIdentifierInfo("__VA_OPT__");
  // Open parentheses of the __VA_OPT__ being substituted.
  unsigned VaOptDepth = 0;
  size_t SizeBeforeOpt = 0;

  for (unsigned I = 0, E = NumTokens; I != E; ++I) {
    const Token &CurTok = Tokens[I];
    if (I != 0 && Tokens[I - 1].isNot(tok::hashhash) &&
        CurTok.hasLeadingSpace())
      PendingSpace = true;

    if (Macro->has(MacroInfo::stdVariadic) ||
        Macro->has(MacroInfo::namedVariadic)) {
      if (CurTok.getIdentifierInfo() == VaOpt && VaOptDepth == 0 && I + 1 < E &&
          Tokens[I + 1].is(tok::l_paren)) {
        VaOptDepth = 1;
        SizeBeforeOpt = Result.size();
        ++I;
        Changed = true;
        continue;
      }
      if (VaOptDepth) {
        if (CurTok.is(tok::l_paren)) {
          ++VaOptDepth;
        } else if (CurTok.is(tok::r_paren) && --VaOptDepth == 0) {
          if (Result.size() == SizeBeforeOpt) {
            if (!Result.empty() && Result.back().is(tok::hashhash))
              Result.pop_back();
            else if (I + 1 < E && Tokens[I + 1].is(tok::hashhash))
              ++I;
          }
          continue;
        }
        if (!VariadicGiven)
          continue;
      }
    }

    if (CurTok.isOneOf(tok::hash, tok::hashat) && I + 1 < E) {
      int ArgNo = Macro->getParameterNum(Tokens[I + 1].getIdentifierInfo());
      if (ArgNo >= 0) {
        SourceLocation Start = mapIntoExpansion(CurTok.getLocation());
        SourceLocation Stop = mapIntoExpansion(Tokens[I + 1].getLocation());
        Token Res =
            CurTok.is(tok::hash)
                ? Args->getStringifiedArgument(unsigned(ArgNo), PP, Start, Stop)
                : MacroArgs::StringifyArgument(
                      Args->getUnexpArgument(unsigned(ArgNo)), PP, true, Start,
                      Stop);
        Res.setFlag(Token::MadeByStringizing);
        if (PendingSpace)
          Res.setFlag(Token::SpaceBefore);
        PendingSpace = false;
        Result.push_back(Res);
        Changed = true;
        ++I;
        continue;
      }
    }

    bool PasteBefore = I != 0 && Tokens[I - 1].is(tok::hashhash);
    bool PasteAfter = I + 1 != E && Tokens[I + 1].is(tok::hashhash);
    bool PasteBeforeInResult =
        !Result.empty() && Result.back().is(tok::hashhash);
    IdentifierInfo *II = CurTok.getIdentifierInfo();
    int ArgNo = (II && !tok::isLiteral(CurTok.getKind()))
                    ? Macro->getParameterNum(II)
                    : -1;
    if (ArgNo < 0) {
      Result.push_back(CurTok);
      if (PendingSpace) {
        Result.back().setFlag(Token::SpaceBefore);
        PendingSpace = false;
      } else if (PasteBefore && !PasteBeforeInResult) {
        Result.back().clearFlag(Token::SpaceBefore);
      }
      continue;
    }

    Changed = true;
    unsigned Arg = static_cast<unsigned>(ArgNo);
    const Token *ArgTok = Args->getUnexpArgument(Arg);
    if (!PasteBefore && !PasteAfter) {
      const Token *First = ArgTok;
      unsigned Count = MacroArgs::getArgLength(ArgTok);
      if (Args->ArgNeedsPreexpansion(ArgTok, PP)) {
        const std::vector<Token> &Pre = Args->getPreExpArgument(Arg, PP);
        First = Pre.data();
        Count = static_cast<unsigned>(Pre.size() - 1);
      }
      if (Count) {
        size_t Start = Result.size();
        Result.append(First, First + Count);
        for (size_t J = Start; J != Result.size(); ++J)
          if (Result[J].is(tok::hashhash))
            Result[J].setKind(tok::unknown);
        if (ExpansionBegin.isValid())
          updateLocForMacroArgTokens(CurTok.getLocation(),
                                     Result.data() + Start,
                                     Result.data() + Result.size());
        Result[Start].clearFlag(Token::AtLineStart);
        Result[Start].setFlagValue(Token::SpaceBefore, PendingSpace);
        PendingSpace = false;
      }
      continue;
    }

    unsigned Count = MacroArgs::getArgLength(ArgTok);
    if (Count) {
      bool CommaPaste = false;
      if (PasteBeforeInResult && Result.size() >= 2 &&
          Result[Result.size() - 2].is(tok::comma) &&
          Arg + 1 == Macro->parameterCount && Macro->isVariadic()) {
        PP.getDiagnostics().Report(Result.back().getLocation(),
                                   diag::ext_pp_paste_comma);
        Result.pop_back();
        CommaPaste = true;
      }
      size_t Start = Result.size();
      Result.append(ArgTok, ArgTok + Count);
      for (size_t J = Start; J != Result.size(); ++J)
        if (Result[J].is(tok::hashhash))
          Result[J].setKind(tok::unknown);
      if (ExpansionBegin.isValid())
        updateLocForMacroArgTokens(CurTok.getLocation(), Result.data() + Start,
                                   Result.data() + Result.size());
      if (!CommaPaste) {
        Result[Start].clearFlag(Token::AtLineStart);
        Result[Start].setFlagValue(Token::SpaceBefore, PendingSpace);
      }
      PendingSpace = false;
      continue;
    }

    // An empty argument next to '##' takes the operator with it.
    if (PasteAfter)
      ++I;
    else if (PasteBeforeInResult &&
             (VaOptDepth == 0 || Result.size() > SizeBeforeOpt))
      Result.pop_back();
    if (Args->variadicOmitted)
      MaybeRemoveCommaBeforeVaArgs(Result, true, Arg);
  }

  if (!Changed)
    return;
  Token *Copy = new Token[Result.size()];
  for (size_t J = 0; J != Result.size(); ++J)
    Copy[J] = Result[J];
  Tokens = Copy;
  NumTokens = static_cast<unsigned>(Result.size());
  OwnsTokens = true;
}
