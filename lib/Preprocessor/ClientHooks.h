//===- ClientHooks.h - Hooks the preprocessor calls ------------*- C++ -*-===//
//
// The interfaces through which the preprocessor, header search and the
// module map report events to their client and ask it questions. This
// library only declares and calls them; every implementation is the
// client's. The holders borrow the hook objects (the module map alone owns
// its observers) and test the optional ones for null before each call.
//
// Operations are declared in the order callers rely on. Observers get
// empty default bodies so a client overrides only what it watches; the
// question-answering interfaces are pure.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_CLIENTHOOKS_H
#define TRESK_PREPROCESSOR_CLIENTHOOKS_H

#include "Basic/SourceLocation.h"
#include "Basic/SourceManager.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include <cstdint>
#include <utility>

namespace tresk {

class FileEntry;
class FileManager;
class HeaderFileInfo;
class IdentifierInfo;
class MacroArgs;
class MacroDefinition;
class MacroDirective;
class MacroInfo;
class Module;
class Preprocessor;
class Token;

/// How a pragma was introduced.
enum PragmaIntroducerKind : unsigned {
  PIK_HashPragma = 0, ///< the #pragma directive
  PIK__Pragma = 1,    ///< the _Pragma operator
  PIK___pragma = 2    ///< the __pragma operator
};

/// A module path as written: (name, location) pairs, top-level name first.
using ModuleIdPath =
    ovra::ArrayRef<std::pair<IdentifierInfo *, SourceLocation>>;

/// Receives the preprocessor's events. Only onFileNotFound answers.
class PreprocessorObserver {
public:
  /// Why onFileChange is called.
  enum FileChangeReason : uint32_t {
    EnterFile = 0,
    ExitFile = 1,
    RenameFile = 3 ///< a line directive changed the presumed file name
  };
  /// The value of an evaluated conditional.
  enum ConditionValueKind : uint32_t {
    CVK_NotEvaluated = 0,
    CVK_False = 1,
    CVK_True = 2
  };

  virtual ~PreprocessorObserver();

  virtual void onFileChange(SourceLocation /*Loc*/, FileChangeReason /*Reason*/,
                            SrcMgr::CharacteristicKind /*FileType*/,
                            FileID /*PrevFID*/) {}
  virtual void onFileSkipped(const FileEntry & /*SkippedFile*/,
                             const Token & /*FilenameTok*/,
                             SrcMgr::CharacteristicKind /*FileType*/) {}
  /// The first lookup of SpelledName failed. Returning true with a
  /// non-empty RecoveryPath names a directory to add to the search path
  /// before looking again.
  virtual bool onFileNotFound(ovra::StringRef /*SpelledName*/,
                              ovra::SmallVectorImpl<char> & /*RecoveryPath*/) {
    return false;
  }
  virtual void onInclusionDirective(
      SourceLocation /*HashLoc*/, const Token & /*DirectiveNameTok*/,
      ovra::StringRef /*LookupName*/, bool /*IsAngled*/,
      CharSourceRange /*FilenameRange*/, const FileEntry * /*File*/,
      ovra::StringRef /*SearchPath*/, ovra::StringRef /*RelativePath*/,
      const Module * /*Imported*/) {}
  virtual void onModuleImport(SourceLocation /*ImportLoc*/,
                              ModuleIdPath /*Path*/,
                              const Module * /*Imported*/) {}
  virtual void onIdent(SourceLocation /*Loc*/, ovra::StringRef /*Str*/) {}
  virtual void onPragmaDirective(SourceLocation /*Loc*/,
                                 PragmaIntroducerKind /*Introducer*/) {}
  virtual void onMacroExpansion(const Token & /*MacroNameTok*/,
                                const MacroDefinition & /*MD*/,
                                SourceRange /*Range*/,
                                const MacroArgs * /*Args*/) {}
  virtual void onMacroDefinition(const Token & /*MacroNameTok*/,
                                 const MacroDirective * /*MD*/) {}
  virtual void onMacroUndefinition(const Token & /*MacroNameTok*/,
                                   const MacroDefinition & /*MD*/,
                                   const MacroDirective * /*Undef*/) {}
  virtual void onDefinedOperator(const Token & /*MacroNameTok*/,
                                 const MacroDefinition & /*MD*/,
                                 SourceRange /*Range*/) {}
  /// Range runs from the '#' that began skipping to where skipping ended.
  virtual void onSkippedRange(SourceRange /*Range*/,
                              SourceLocation /*LastTokenLoc*/) {}
  virtual void onIf(SourceLocation /*Loc*/, SourceRange /*ConditionRange*/,
                    ConditionValueKind /*ConditionValue*/) {}
  virtual void onElif(SourceLocation /*Loc*/, SourceRange /*ConditionRange*/,
                      ConditionValueKind /*ConditionValue*/,
                      SourceLocation /*IfLoc*/) {}
  virtual void onIfdef(SourceLocation /*Loc*/, const Token & /*MacroNameTok*/,
                       const MacroDefinition & /*MD*/) {}
  virtual void onIfndef(SourceLocation /*Loc*/, const Token & /*MacroNameTok*/,
                        const MacroDefinition & /*MD*/) {}
  virtual void onElse(SourceLocation /*Loc*/, SourceLocation /*IfLoc*/) {}
  virtual void onEndif(SourceLocation /*Loc*/, SourceLocation /*IfLoc*/) {}
};

/// What a module import produced: the module (may be null) and a two-bit
/// outcome that tells an include what to do when no module came back
/// (0: end the directive; 1: drop the suggested module and enter the
/// header as text; 2: keep the suggestion and enter the header as text).
struct ModuleImportResult {
  Module *Imported = nullptr;
  unsigned Outcome : 2;

  ModuleImportResult() : Outcome(0) {}
  ModuleImportResult(Module *M, unsigned Kind = 0)
      : Imported(M), Outcome(Kind & 3u) {}
};

/// Loads modules; called only while modules are enabled.
class ModuleImportHandler {
public:
  virtual ~ModuleImportHandler();

  /// Visibility is always 0 from this library.
  virtual ModuleImportResult importModule(SourceLocation ImportLoc,
                                          ModuleIdPath Path,
                                          uint32_t Visibility,
                                          bool IsInclusionDirective) = 0;

  /// Read after an import that returned no module with outcome 0: the
  /// current file is then ended at once.
  bool fatalImportFailure = false;
};

/// Watches comments.
class CommentObserver {
public:
  virtual ~CommentObserver();
  /// True when the observer has tokens pending.
  virtual bool onComment(Preprocessor &PP, SourceRange Comment) = 0;
};

/// Code-completion callbacks. After every call (and where no observer is
/// installed) the caller marks completion as reached and suppresses all
/// further diagnostics.
class CompletionObserver {
public:
  virtual ~CompletionObserver();

  virtual void onDirectiveCompletion(bool /*InConditional*/) {}
  virtual void onExcludedBlockCompletion() {}
  virtual void onMacroNameCompletion(bool /*IsDefinition*/) {}
  virtual void onExpressionCompletion() {}
  virtual void onMacroArgumentCompletion(IdentifierInfo * /*Macro*/,
                                         MacroInfo * /*MacroInfo*/,
                                         unsigned /*ArgumentIndex*/) {}
  virtual void onNaturalLanguageCompletion() {}
};

/// The client's pragma handlers; called only while pragmas are enabled.
/// Afterwards the caller discards what is left of the directive line.
class PragmaHandlerTree {
public:
  virtual ~PragmaHandlerTree();
  virtual void handlePragma(Preprocessor &PP, PragmaIntroducerKind Introducer,
                            Token &FirstToken) = 0;
};

/// Identifiers known outside this process's tables (for example from a
/// precompiled form).
class ExternalIdentifierSource {
public:
  virtual ~ExternalIdentifierSource();
  /// Brings an out-of-date identifier up to date; the caller then reads its
  /// flags and token kind again.
  virtual void refreshIdentifier(IdentifierInfo *II) = 0;
  /// The identifier stored under ID, or null.
  virtual IdentifierInfo *identifierById(uint32_t ID) = 0;
};

/// Header information known outside header search. Asked at most once per
/// file; the answer is merged only when it is marked as external.
class ExternalHeaderInfoSource {
public:
  virtual ~ExternalHeaderInfoSource();
  virtual HeaderFileInfo lookupHeaderInfo(const FileEntry *File) = 0;
};

/// Watches the module map; owned by it.
class ModuleMapObserver {
public:
  virtual ~ModuleMapObserver();

  /// After every parse of a map file (not for a map already parsed).
  virtual void onModuleMapFileRead(SourceLocation /*FileStart*/,
                                   const FileEntry & /*File*/,
                                   bool /*IsSystem*/) {}
  /// A new (module, role) owner was recorded for a header.
  virtual void onHeaderAdded(ovra::StringRef /*Filename*/) {}
  virtual void onUmbrellaHeaderAdded(FileManager * /*FileMgr*/,
                                     const FileEntry * /*Header*/) {}
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_CLIENTHOOKS_H
