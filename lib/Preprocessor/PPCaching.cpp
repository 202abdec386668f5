//===- PPCaching.cpp - Token caching and backtracking ---------------------===//

#include "Preprocessor/Preprocessor.h"

using namespace tresk;

void Preprocessor::EnterCachingLexMode() {
  if (InCachingLexMode())
    return;
  push();
  fileLexerBase = nullptr;
  lexerKind = CLK_CachingLexer;
}

void Preprocessor::EnableBacktrackAtThisPos() {
  backtrackMarks.push_back(cacheReadIndex);
  EnterCachingLexMode();
}

void Preprocessor::CommitBacktrackedTokens() { backtrackMarks.pop_back(); }

void Preprocessor::Backtrack() {
  cacheReadIndex = backtrackMarks.back();
  backtrackMarks.pop_back();
  recomputeCurLexerKind();
}

Preprocessor::CachedTokensRange Preprocessor::LastCachedTokenRange() {
  return {backtrackMarks.back(), cacheReadIndex};
}

void Preprocessor::EraseCachedTokens(CachedTokensRange R) {
  if (R.begin == R.end)
    return;
  if (cacheReadIndex == R.begin) {
    // The reader is about to read the range again; erase it after that.
    pendingCachedErase = R;
    return;
  }
  tokenCache.erase(tokenCache.begin() + R.begin, tokenCache.begin() + R.end);
  cacheReadIndex = R.begin;
  if (InCachingLexMode())
    RemoveTopOfLexerStack();
}

void Preprocessor::CachingLex(Token &Tok) {
  if (!InCachingLexMode())
    return;

  if (cacheReadIndex < tokenCache.size()) {
    Tok = tokenCache[cacheReadIndex++];
    if (pendingCachedErase && pendingCachedErase->end == cacheReadIndex) {
      CachedTokensRange R = *pendingCachedErase;
      tokenCache.erase(tokenCache.begin() + R.begin,
                       tokenCache.begin() + R.end);
      cacheReadIndex = R.begin;
      pendingCachedErase.reset();
      RemoveTopOfLexerStack();
    }
    return;
  }

  RemoveTopOfLexerStack();
  Lex(Tok);

  if (!isBacktrackEnabled()) {
    if (cacheReadIndex < tokenCache.size()) {
      EnterCachingLexMode();
    } else {
      tokenCache.clear();
      cacheReadIndex = 0;
    }
    return;
  }

  EnterCachingLexMode();
  tokenCache.push_back(Tok);
  ++cacheReadIndex;
}
