//===- PreprocessorLexer.h - Base of stackable lexers ----------*- C++ -*-===//
//
// The abstract base of every lexer a preprocessor can stack: the attached
// preprocessor (null for a raw lexer), the file, the directive and raw-mode
// switches, include-guard state and the open conditional groups. The base
// owns only its conditional stack.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_LEXER_PREPROCESSORLEXER_H
#define TRESK_LEXER_PREPROCESSORLEXER_H

#include "Basic/SourceLocation.h"
#include "Foundation/SmallVector.h"
#include "Lexer/LexerHooks.h"

namespace tresk {

class FileEntry;
class Token;

class PreprocessorLexer {
  virtual void anchor();

protected:
  LexerPreprocessorHooks *Owner = nullptr;
  FileID File;
  unsigned EntriesAtCreation = 0;
  /// A directive line is being lexed: a newline ends it with eod.
  bool InDirective = false;
  /// An include file name is being lexed: '<' starts a header name.
  bool InIncludeName = false;
  /// No diagnostics, no calls into the owner, no directives, eof at end.
  bool RawMode = false;
  IncludeGuardTracker GuardTracker;
  ovra::SmallVector<ConditionalGroupState, 4> Conditionals;

  PreprocessorLexer() = default;
  PreprocessorLexer(LexerPreprocessorHooks *Owner, FileID FID);

public:
  PreprocessorLexer(const PreprocessorLexer &) = delete;
  PreprocessorLexer &operator=(const PreprocessorLexer &) = delete;
  virtual ~PreprocessorLexer() = default;

  virtual void IndirectLex(Token &Result) = 0;
  virtual SourceLocation getSourceLocation() = 0;

  /// Lexes an include directive's file name; raises 808 at an eod.
  void LexIncludeFilename(Token &Result);
  /// Null for an invalid file, an expansion entry or a buffer with no file.
  const FileEntry *getFileEntry() const;

  LexerPreprocessorHooks *getOwner() const { return Owner; }
  FileID getFileID() const { return File; }
  unsigned getEntriesAtCreation() const { return EntriesAtCreation; }
  bool isLexingRawMode() const { return RawMode; }
  void setLexingRawMode(bool V) { RawMode = V; }
  bool isParsingDirective() const { return InDirective; }
  void setParsingDirective(bool V) { InDirective = V; }
  bool isParsingFilename() const { return InIncludeName; }
  IncludeGuardTracker &getGuardTracker() { return GuardTracker; }

  // The conditional stack, for the directive handlers.
  void pushConditionalLevel(const ConditionalGroupState &S) {
    Conditionals.push_back(S);
  }
  bool popConditionalLevel(ConditionalGroupState &S) {
    if (Conditionals.empty())
      return false;
    S = Conditionals.back();
    Conditionals.pop_back();
    return true;
  }
  ConditionalGroupState &peekConditionalLevel() { return Conditionals.back(); }
  unsigned getConditionalStackDepth() const {
    return static_cast<unsigned>(Conditionals.size());
  }
  ovra::ArrayRef<ConditionalGroupState> getConditionalStack() const {
    return Conditionals;
  }
};

} // namespace tresk

#endif // TRESK_LEXER_PREPROCESSORLEXER_H
