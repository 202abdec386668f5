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
  // Once lexing has stopped the top stays empty: what lies below is either
  // nothing or the completion file's includers, which must not be read.
  if (InCachingLexMode() && !lexingStopped)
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
      if (!lexingStopped)
        RemoveTopOfLexerStack();
    }
    return;
  }

  if (lexingStopped) {
    // Nothing below the caching entry is alive any more (the completion
    // file's includers stay on the stack): the end of file stands for every
    // further token.
    Tok = endToken;
  } else {
    RemoveTopOfLexerStack();
    Lex(Tok);
  }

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
