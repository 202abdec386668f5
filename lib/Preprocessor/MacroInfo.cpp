//===- MacroInfo.cpp - Macro definitions, history entries, arguments ------===//

#include "Preprocessor/MacroInfo.h"

#include "Basic/DiagnosticIDs.h"
#include "Basic/SourceManager.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/Preprocessor.h"

#include <algorithm>
#include <new>

using namespace tresk;

// Sets the cached flag before computing, so later calls through getDefinitionLength read
// bodyLengthCache and stop coming here; tokens added to the body afterwards would not be counted.
// An empty body caches 0.
unsigned MacroInfo::getDefinitionLengthSlow(const SourceManager &SM) {
  set(lengthCached);
  bodyLengthCache = 0;
  if (bodyTokens.empty())
    return 0;
  const Token &First = bodyTokens.front(), &Last = bodyTokens.back();
  unsigned Begin = SM.getDecomposedExpansionLoc(First.getLocation()).second;
  unsigned End = SM.getDecomposedExpansionLoc(Last.getLocation()).second;
  // Spans from the first token's start to the last token's end, counting whatever lies between:
  // offsets 10 and 25 with a last token of length 3 give 18. Only offsets are kept, so both tokens
  // must lie in the same file.
  bodyLengthCache = End - Begin + Last.getLength();
  return bodyLengthCache;
}

// Compares shape, then tokens pairwise. With Syntactic set, parameters may be named differently as
// long as each use refers to the same position.
bool MacroInfo::isIdenticalTo(const MacroInfo &Other, const Preprocessor &PP,
                              bool Syntactic) const {
  const uint16_t Shape = functionStyle | stdVariadic | namedVariadic;
  if (bodyTokens.size() != Other.bodyTokens.size() ||
      parameterCount != Other.parameterCount ||
      (flags & Shape) != (Other.flags & Shape))
    return false;
  if (!Syntactic)
    for (uint32_t I = 0; I != parameterCount; ++I)
      if (parameterNames[I] != Other.parameterNames[I])
        return false;
  for (size_t I = 0, E = bodyTokens.size(); I != E; ++I) {
    const Token &A = bodyTokens[I], &B = Other.bodyTokens[I];
    if (A.getKind() != B.getKind())
      return false;
    // Spacing before the first token is not part of the body, so it is compared only from the
    // second token on.
    if (I != 0 && (A.isAtStartOfLine() != B.isAtStartOfLine() ||
                   A.hasLeadingSpace() != B.hasLeadingSpace()))
      return false;
    IdentifierInfo *AI = A.getIdentifierInfo(), *BI = B.getIdentifierInfo();
    if (tok::isLiteral(A.getKind()) || A.is(tok::eof) || (!AI && !BI)) {
      if (PP.getSpelling(A) != PP.getSpelling(B))
        return false;
      continue;
    }
    if (AI == BI)
      continue;
    if (!Syntactic)
      return false;
    // F(x) x+1 and F(y) y+1 match here, since x and y are both parameter 0. A differing name that
    // is no parameter gives -1 and fails.
    int Pos = getParameterNum(AI);
    if (Pos < 0 || Other.getParameterNum(BI) != Pos)
      return false;
  }
  return true;
}

// Walks from this entry towards older ones and stops at the first define. With no define in the
// chain, define stays null and isDefined() is false.
MacroDirective::ResolvedDefinition MacroDirective::getDefinition() {
  ResolvedDefinition R;
  bool SawVisibility = false;
  for (MacroDirective *MD = this; MD; MD = MD->older) {
    switch (MD->kind) {
    case MD_Undefine:
      // Older undefines overwrite newer ones, so after a define followed by two undefines the
      // location kept is that of the undefine nearest the define.
      R.undefLoc = MD->directiveLoc;
      break;
    case MD_Visibility:
      // The newest visibility entry wins; older ones are passed over.
      if (!SawVisibility) {
        SawVisibility = true;
        R.isPublic = MD->visibleOutside;
      }
      break;
    case MD_Define:
      R.define = MD;
      return R;
    }
  }
  return R;
}

ModuleMacro *ModuleMacro::create(Preprocessor &PP, Module *Owner,
                                 IdentifierInfo *Name, MacroInfo *Definition,
                                 ovra::ArrayRef<ModuleMacro *> Overrides) {
  auto &A = PP.getArena();
  void *Mem = A.Allocate(sizeof(ModuleMacro), alignof(ModuleMacro));
  auto *MM = new (Mem) ModuleMacro(Owner, Name, Definition);
  MM->overrideCount = static_cast<uint32_t>(Overrides.size());
  if (!Overrides.empty()) {
    // The override list is copied into the arena because the node outlives the caller's array. The
    // overriddenByCount of the listed macros is not changed here.
    MM->overrides = A.Allocate<ModuleMacro *>(Overrides.size());
    for (size_t I = 0; I != Overrides.size(); ++I)
      MM->overrides[I] = Overrides[I];
  }
  return MM;
}

//===----------------------------------------------------------------------===//
// MacroArgs
//===----------------------------------------------------------------------===//

MacroArgs *MacroArgs::create(const MacroInfo *MI, ovra::ArrayRef<Token> Toks,
                             bool VariadicOmitted, Preprocessor &PP) {
  const uint32_t Need = static_cast<uint32_t>(Toks.size());
  MacroArgs **BestLink = nullptr;
  // Best-fit search of the free list: the smallest record holding at least Need tokens wins, and
  // an exact fit ends the search. Keeping the address of the link lets the record be unlinked
  // without tracking its predecessor.
  for (MacroArgs **Link = &PP.freeMacroArgsHead(); *Link;
       Link = &(*Link)->nextFree) {
    uint32_t Have = (*Link)->tokenCount;
    if (Have < Need)
      continue;
    if (!BestLink || Have < (*BestLink)->tokenCount)
      BestLink = Link;
    if (Have == Need)
      break;
  }

  MacroArgs *Result;
  if (BestLink) {
    Result = *BestLink;
    *BestLink = Result->nextFree;
    Result->nextFree = nullptr;
  } else {
    // The tokens sit directly behind the header in one block, where tokens() looks for them.
    void *Mem = ::operator new(sizeof(MacroArgs) + Need * sizeof(Token));
    Result = new (Mem) MacroArgs();
  }
  // This count is also the capacity the free-list search reads, so a 10-token record reused for 4
  // tokens is later offered as a 4-token one.
  Result->tokenCount = Need;
  Result->variadicOmitted = VariadicOmitted;
  Result->argumentCount = MI->parameterCount;
  Token *Dest = Result->tokensMutable();
  Result->argStarts.clear();
  for (uint32_t I = 0; I != Need; ++I) {
    // An argument starts at token 0 and after each eof: for F(a b, c) the tokens a, b, eof, c, eof
    // give starts 0 and 3.
    if (I == 0 || Toks[I - 1].is(tok::eof))
      Result->argStarts.push_back(I);
    new (Dest + I) Token(Toks[I]);
  }
  return Result;
}

// Recycles the record instead of freeing it. The caches must be emptied, because getPreExpArgument
// and getStringifiedArgument take a non-empty entry as already computed for the current
// invocation.
void MacroArgs::destroy(Preprocessor &PP) {
  stringizedArgs.clear();
  for (auto &V : expandedArgs)
    V.clear();
  nextFree = PP.freeMacroArgsHead();
  PP.freeMacroArgsHead() = this;
}

// Mirrors create: the block came from raw operator new with a trailing token array, so the
// destructor and the deallocation are separate steps.
void MacroArgs::release() {
  this->~MacroArgs();
  ::operator delete(static_cast<void *>(this));
}

unsigned MacroArgs::getArgLength(const Token *ArgPtr) {
  unsigned N = 0;
  for (; ArgPtr->isNot(tok::eof); ++ArgPtr)
    ++N;
  return N;
}

const Token *MacroArgs::getUnexpArgument(unsigned Arg) const {
  if (Arg < argStarts.size())
    return tokens() + argStarts[Arg];
  const Token *T = tokens();
  for (; Arg; ++T)
    if (T->is(tok::eof))
      --Arg;
  return T;
}

bool MacroArgs::invokedWithVariadicArgument(const MacroInfo *MI) const {
  if (!MI->isVariadic() || argumentCount == 0)
    return false;
  // The variadic parameter is the last one; an argument without tokens begins at its own eof and
  // counts as absent.
  return getUnexpArgument(argumentCount - 1)->isNot(tok::eof);
}

// Asks only whether some name has a macro definition, not whether it would really expand, so a
// function-like macro's name without parentheses also gives true.
bool MacroArgs::ArgNeedsPreexpansion(const Token *ArgTok,
                                     Preprocessor &) const {
  for (; ArgTok->isNot(tok::eof); ++ArgTok)
    if (IdentifierInfo *II = ArgTok->getIdentifierInfo())
      if (!tok::isLiteral(ArgTok->getKind()) && II->hasMacroDefinition())
        return true;
  return false;
}

const std::vector<Token> &MacroArgs::getPreExpArgument(unsigned Arg,
                                                       Preprocessor &PP) {
  // Resizing comes before the reference is taken, since it may move the inner vectors. An empty
  // vector means not computed yet: a finished one holds at least the eof.
  if (expandedArgs.size() < argumentCount)
    expandedArgs.resize(argumentCount);
  std::vector<Token> &Result = expandedArgs[Arg];
  if (!Result.empty())
    return Result;

  const Token *AT = getUnexpArgument(Arg);
  unsigned NumToks = getArgLength(AT) + 1; // the eof terminator too

  // Each nested level recurses through expansion, and keeps its own copy
  // of its arguments meanwhile: F(F(F(...))) nested N deep would hold about
  // N * N tokens. Past either limit the argument is used as written. The
  // outermost level is never refused, nor counted: a large argument holding
  // small invocations is ordinary input. The arguments the nested levels
  // are expanding at once may total 2M tokens, or twice the outermost
  // argument when that is more. That bounds the copies, not what the
  // expansions produce nor the source-location entries they make.
  constexpr unsigned MaxPreExpansionDepth = 200;
  constexpr size_t MinPreExpansionTokenBound = size_t(1) << 21;
  const bool Outermost = PP.preExpansionDepth == 0;
  // An outermost argument of 1,500,000 tokens raises the bound to 3,000,000; a small one leaves it
  // at 2,097,152.
  const size_t TokenBound =
      std::max(MinPreExpansionTokenBound, 2 * PP.preExpansionOuterTokens);
  if (PP.preExpansionDepth >= MaxPreExpansionDepth ||
      (!Outermost && PP.preExpansionTokens + NumToks > TokenBound)) {
    if (!PP.preExpansionDepthReported) {
      PP.preExpansionDepthReported = true;
      DiagnosticsEngine &D = PP.getDiagnostics();
      D.Report(AT->getLocation(), diag::err_pp_macro_args_too_deep);
    }
    // The unexpanded copy is cached like a real result, eof included, so later requests for this
    // argument return it too.
    Result.assign(AT, AT + NumToks);
    return Result;
  }
  // Outermost was fixed before the depth changes, so the subtraction at the end hits the same
  // counter as this addition.
  ++PP.preExpansionDepth;
  (Outermost ? PP.preExpansionOuterTokens : PP.preExpansionTokens) += NumToks;
  bool SavedPreExpansion = PP.argumentPreExpansion;
  PP.argumentPreExpansion = true;
  // The stream reads this record's tokens in place and does not own them.
  PP.EnterTokenStream(AT, NumToks, /*DisableMacroExpansion=*/false,
                      /*OwnsTokens=*/false);
  do {
    Result.emplace_back();
    Result.back().startToken();
    PP.Lex(Result.back());
  } while (Result.back().isNot(tok::eof));

  // Lookahead may have left a caching level on top of the stack; it must go first so that the next
  // pop removes the stream entered above. Popping now keeps the stream from outliving the tokens
  // it points to.
  if (PP.InCachingLexMode())
    PP.RemoveTopOfLexerStack();
  PP.RemoveTopOfLexerStack();
  PP.argumentPreExpansion = SavedPreExpansion;
  --PP.preExpansionDepth;
  (Outermost ? PP.preExpansionOuterTokens : PP.preExpansionTokens) -= NumToks;
  return Result;
}

Token MacroArgs::StringifyArgument(const Token *ArgToks, Preprocessor &PP,
                                   bool Charify, SourceLocation ExpansionStart,
                                   SourceLocation ExpansionEnd) {
  Token Tok;
  Tok.startToken();
  Tok.setKind(Charify ? tok::char_constant : tok::string_literal);

  const Token *ArgTokStart = ArgToks;
  ovra::SmallString<128> Result;
  Result += '"';
  for (bool First = true; ArgToks->isNot(tok::eof); ++ArgToks, First = false) {
    const Token &T = *ArgToks;
    // Any whitespace or line break between tokens becomes one space; space before the first token
    // is dropped.
    if (!First && (T.hasLeadingSpace() || T.isAtStartOfLine()))
      Result += ' ';
    if (tok::isStringLiteral(T.getKind()) ||
        T.isOneOf(tok::char_constant, tok::wide_char_constant,
                  tok::utf8_char_constant, tok::utf16_char_constant,
                  tok::utf32_char_constant)) {
      bool Invalid = false;
      std::string Spelling = PP.getSpelling(T, &Invalid);
      // Quotes and backslashes inside a literal would otherwise end or alter the new literal.
      if (!Invalid)
        Result += Lexer::Stringify(Spelling);
    } else if (T.is(tok::code_completion)) {
      PP.CodeCompleteNaturalLanguage();
    } else {
      ovra::SmallString<32> Buf;
      bool Invalid = false;
      ovra::StringRef S = PP.getSpelling(T, Buf, &Invalid);
      if (!Invalid)
        Result += S;
    }
  }

  // An odd run of trailing backslashes would escape the closing quote, so one is dropped: a lone
  // backslash leaves an empty string, while two are kept. The loop stops short of the opening
  // quote.
  if (Result.size() > 1 && Result.back() == '\\') {
    size_t Run = 0;
    for (size_t I = Result.size(); I > 1 && Result[I - 1] == '\\'; --I)
      ++Run;
    if (Run & 1) {
      PP.getDiagnostics().Report(ArgToks[-1].getLocation(),
                                 diag::warn_pp_invalid_stringize_backslash);
      Result.pop_back();
    }
  }
  Result += '"';

  if (Charify) {
    Result[0] = '\'';
    Result[Result.size() - 1] = '\'';
    // Accepts one character between the quotes (size 3) or a backslash and one more (size 4). An
    // empty argument has size 2 and ab has size 4 without a backslash; both are reported and
    // become a quoted space.
    bool Ok = (Result.size() == 3 && Result[1] != '\'') ||
              (Result.size() == 4 && Result[1] == '\\');
    if (!Ok) {
      PP.getDiagnostics().Report(ArgTokStart->getLocation(),
                                 diag::err_pp_invalid_charize);
      Result = "' '";
    }
  }
  PP.CreateString(Result, Tok, ExpansionStart, ExpansionEnd);
  return Tok;
}

const Token &MacroArgs::getStringifiedArgument(unsigned Arg, Preprocessor &PP,
                                               SourceLocation ExpansionStart,
                                               SourceLocation ExpansionEnd) {
  if (stringizedArgs.empty()) {
    stringizedArgs.resize(argumentCount);
    for (Token &T : stringizedArgs)
      T.startToken();
  }
  // A started token is not yet a string_literal, which marks the slot as uncomputed. Later calls
  // return the first result, with the expansion locations given then.
  if (stringizedArgs[Arg].isNot(tok::string_literal))
    stringizedArgs[Arg] = StringifyArgument(getUnexpArgument(Arg), PP, false,
                                            ExpansionStart, ExpansionEnd);
  return stringizedArgs[Arg];
}
