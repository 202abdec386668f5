//===- LexerHooks.h - What a lexer asks of its preprocessor ----*- C++ -*-===//
//
// The lexer reaches an attached preprocessor only through this interface,
// so the lexer library does not depend on the preprocessor's. The
// preprocessor implements it and owns the lexers it stacks; a raw lexer has
// no hooks. Also the per-file state records the preprocessor keeps in a
// lexer.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_LEXER_LEXERHOOKS_H
#define TRESK_LEXER_LEXERHOOKS_H

#include "Basic/SourceLocation.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/StringRef.h"

namespace tresk {

class DiagnosticsEngine;
class IdentifierInfo;
class LangOptions;
class SourceManager;
class Token;

/// One open conditional group (#if ... #endif) of a file.
struct ConditionalGroupState {
  SourceLocation IfLocation;
  bool WasSkipping = false;
  bool FoundNonSkipped = false;
  bool FoundElse = false;
};

/// Include-guard detection state; the lexer writes only the first two.
struct IncludeGuardTracker {
  bool ReadAnyToken = false;
  bool JustAfterTopLevelIfndef = false;
  bool DidMacroExpansion = false;
  const IdentifierInfo *GuardMacro = nullptr;
  const IdentifierInfo *DefinedMacro = nullptr;
  SourceLocation GuardLocation;
  SourceLocation DefineLocation;

  /// A token was formed from the dispatch.
  void ReadToken() {
    ReadAnyToken = true;
    JustAfterTopLevelIfndef = false;
  }
};

class LexerPreprocessorHooks {
public:
  virtual ~LexerPreprocessorHooks();

  //===--- Operations
  //------------------------------------------------------===//

  /// Reads and handles the whole directive that Hash starts.
  virtual void HandleDirective(Token &Hash) = 0;
  virtual bool isInPrimaryFile() const = 0;
  /// Ends the current file; true when Result holds a token.
  virtual bool HandleEndOfFile(Token &Result, bool IsEndOfMacro) = 0;
  virtual void CodeCompleteNaturalLanguage() = 0;
  /// Copies Text into scratch storage and points Tok at it.
  virtual void CreateString(ovra::StringRef Text, Token &Tok,
                            SourceLocation ExpansionStart,
                            SourceLocation ExpansionEnd) = 0;
  /// Resolves a raw_identifier token to its record and kind.
  virtual IdentifierInfo *LookUpIdentifierInfo(Token &Tok) = 0;
  /// Special handling of an identifier; true when Tok is ready.
  virtual bool HandleIdentifier(Token &Tok) = 0;
  virtual void Lex(Token &Result) = 0;
  /// Offers a comment to the comment handlers; true when Result was
  /// filled with the next token.
  virtual bool HandleComment(Token &Result, SourceRange Comment) = 0;

  //===--- State the lexer reads
  //-------------------------------------------===//

  virtual const LangOptions &getLangOpts() const = 0;
  virtual SourceManager &getSourceManager() const = 0;
  virtual DiagnosticsEngine &getDiagnostics() const = 0;
  /// The keep-comments setting.
  virtual bool getCommentRetentionState() const = 0;
  /// The preprocessed-output setting.
  virtual bool isPreprocessedOutput() const = 0;
  /// The settings switch that enables editor placeholders.
  virtual bool areEditorPlaceholdersEnabled() const = 0;
  /// Code completion: the file (invalid for none), its start location and
  /// the completion point.
  virtual FileID getCodeCompletionFileID() const = 0;
  virtual SourceLocation getCodeCompletionFileLoc() const = 0;
  virtual SourceLocation getCodeCompletionLoc() const = 0;
  /// The module loader's fatal-failure flag.
  virtual bool hadModuleLoaderFatalFailure() const = 0;
  virtual bool isRecordingPreamble() const = 0;
  virtual void setRecordedPreambleConditionalStack(
      ovra::ArrayRef<ConditionalGroupState> S) = 0;
};

} // namespace tresk

#endif // TRESK_LEXER_LEXERHOOKS_H
