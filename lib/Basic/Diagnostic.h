//===- Diagnostic.h - The diagnostics engine -------------------*- C++ -*-===//
//
// DiagnosticsEngine receives numbered diagnostics, decides their level from
// the static table and its severity state, keeps the error bookkeeping and
// hands what survives to an optional DiagnosticConsumer. It shares its
// DiagnosticIDs and DiagnosticOptions by reference count, owns its consumer
// only when asked to, and never owns the SourceManager that registers with it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_DIAGNOSTIC_H
#define TRESK_BASIC_DIAGNOSTIC_H

#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/SourceLocation.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/DenseMap.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include <cassert>
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace tresk {

class Diagnostic;
class DiagnosticConsumer;
class IdentifierInfo;
class SourceManager;

/// A suggested edit attached to a diagnostic.
class FixItHint {
public:
  /// The text to remove or replace; a hint whose range is invalid is null.
  CharSourceRange ReplacedRange;
  /// Text of the source inserted at the replaced range, when valid.
  CharSourceRange CopiedRange;
  std::string InsertedText;
  /// The insertion goes before earlier insertions at the same place.
  bool InsertBeforeEarlier = false;

  FixItHint() = default;

  bool isNull() const { return !ReplacedRange.isValid(); }

  static FixItHint CreateInsertion(SourceLocation Loc, ovra::StringRef Text,
                                   bool BeforePreviousInsertions = false);
  static FixItHint
  CreateInsertionFromRange(SourceLocation Loc, CharSourceRange FromRange,
                           bool BeforePreviousInsertions = false);
  static FixItHint CreateRemoval(CharSourceRange RemoveRange);
  static FixItHint CreateRemoval(SourceRange RemoveRange) {
    return CreateRemoval(CharSourceRange::getTokenRange(RemoveRange));
  }
  static FixItHint CreateReplacement(CharSourceRange RemoveRange,
                                     ovra::StringRef Code);
  static FixItHint CreateReplacement(SourceRange RemoveRange,
                                     ovra::StringRef Code) {
    return CreateReplacement(CharSourceRange::getTokenRange(RemoveRange), Code);
  }
};

class DiagnosticBuilder;

class DiagnosticsEngine {
public:
  /// The kinds of argument slots; 0 to 5 as stored in ArgumentKinds.
  enum ArgumentKind : uint8_t {
    ArgText = 0,      ///< a std::string slot
    ArgCString = 1,   ///< const char *, NUL-terminated, in the value slot
    ArgSInt = 2,      ///< signed integer
    ArgUInt = 3,      ///< unsigned integer
    ArgTokenKind = 4, ///< token kind number
    ArgIdentifier = 5 ///< const IdentifierInfo *
  };

  enum : unsigned { MaxArguments = 10 };

  /// Formats an argument of a front-end kind into text.
  using ArgToStringFn = void (*)(ArgumentKind Kind, intptr_t Value,
                                 ovra::SmallVectorImpl<char> &Output,
                                 void *Cookie);

  /// Options is shared by its count: the engine adds a reference and drops
  /// it when destroyed, so a fresh `new DiagnosticOptions()` is freed with
  /// the last engine. The consumer is deleted with the engine only when
  /// OwnsConsumer is set.
  explicit DiagnosticsEngine(ovra::IntrusiveRefCntPtr<DiagnosticIDs> Ids,
                             DiagnosticOptions *Options,
                             DiagnosticConsumer *Consumer = nullptr,
                             bool OwnsConsumer = true);
  DiagnosticsEngine(const DiagnosticsEngine &) = delete;
  DiagnosticsEngine &operator=(const DiagnosticsEngine &) = delete;
  ~DiagnosticsEngine();

  const ovra::IntrusiveRefCntPtr<DiagnosticIDs> &getDiagnosticIDs() const {
    return Ids;
  }
  DiagnosticOptions *getDiagnosticOptions() const { return SharedOptions; }

  DiagnosticConsumer *getClient() const { return Consumer; }
  bool ownsClient() const { return OwnedConsumer != nullptr; }
  /// Replaces the consumer; the old one is deleted when it was owned.
  void setClient(DiagnosticConsumer *Client, bool ShouldOwnClient = true);

  bool hasSourceManager() const { return Sources != nullptr; }
  SourceManager &getSourceManager() const {
    assert(Sources && "no source manager registered");
    return *Sources;
  }
  void setSourceManager(SourceManager *SM) { Sources = SM; }

  // Switches.
  void setSuppressAllDiagnostics(bool Val = true) { SilenceAll = Val; }
  bool getSuppressAllDiagnostics() const { return SilenceAll; }
  void setSilenceAfterFatal(bool Val) { SilenceAfterFatal = Val; }
  /// 0 means no limit.
  void setErrorLimit(unsigned Limit) { MaxErrors = Limit; }
  unsigned getErrorLimit() const { return MaxErrors; }
  void IncrementAllExtensionsSilenced() { ++ExtensionsSilenced; }
  void DecrementAllExtensionsSilenced() { --ExtensionsSilenced; }
  bool hasAllExtensionsSilenced() const { return ExtensionsSilenced != 0; }

  // Switches of the current severity state.
  void setIgnoreAllWarnings(bool Val) { CurrentState()->WarningsIgnored = Val; }
  bool getIgnoreAllWarnings() const { return CurrentState()->WarningsIgnored; }
  void setEnableAllWarnings(bool Val) {
    CurrentState()->AllWarningsEnabled = Val;
  }
  void setWarningsAsErrors(bool Val) {
    CurrentState()->WarningsAreErrors = Val;
  }
  void setErrorsAsFatal(bool Val) { CurrentState()->ErrorsAreFatal = Val; }
  void setSuppressSystemWarnings(bool Val) {
    CurrentState()->SystemWarningsSuppressed = Val;
  }
  /// The floor severity of extension diagnostics.
  void setExtensionHandlingBehavior(unsigned Severity) {
    CurrentState()->ExtensionSeverity = Severity;
  }
  unsigned getExtensionHandlingBehavior() const {
    return CurrentState()->ExtensionSeverity;
  }
  /// Maps a diagnostic to a severity in the current state, as set by the
  /// user.
  void setSeverity(unsigned DiagID, unsigned Severity);

  // Bookkeeping.
  bool hasErrorOccurred() const { return HadError; }
  bool hasUncompilableErrorOccurred() const { return HadUncompilableError; }
  bool hasFatalErrorOccurred() const { return HadFatalError; }
  bool hasUnrecoverableErrorOccurred() const { return HadUnrecoverableError; }
  unsigned getNumErrors() const { return ErrorCount; }
  unsigned getNumWarnings() const { return WarningCount; }
  unsigned getTrapErrorCount() const { return TrapErrorCount; }
  unsigned getTrapUnrecoverableCount() const { return TrapUnrecoverableCount; }
  DiagnosticIDs::Level getLastLevel() const { return LastLevel; }

  void SetArgToStringFn(ArgToStringFn Fn, void *Cookie) {
    ArgToString = Fn;
    ArgToStringCookie = Cookie;
  }
  void ConvertArgToString(ArgumentKind Kind, intptr_t Value,
                          ovra::SmallVectorImpl<char> &Output) const {
    ArgToString(Kind, Value, Output, ArgToStringCookie);
  }

  /// Clears every count and flag and starts over with one fresh state.
  void Reset();

  /// Starts a diagnostic; it is emitted when the builder goes away.
  inline DiagnosticBuilder Report(SourceLocation Loc, unsigned DiagID);
  inline DiagnosticBuilder Report(unsigned DiagID);

  bool isDiagnosticInFlight() const { return CurrentId != diag::NoDiagnostic; }

  /// Emits the diagnostic being built. With Force, the level is computed
  /// and the diagnostic handed over without bookkeeping.
  bool EmitCurrentDiagnostic(bool Force = false);

  /// Keeps one diagnostic with two text arguments to be reported after the
  /// one in flight; a second request while one waits is dropped.
  void SetDelayedDiagnostic(unsigned DiagID, ovra::StringRef Arg1 = "",
                            ovra::StringRef Arg2 = "");

  /// Where a severity state applies: per file, a list of transitions.
  struct DiagState {
    ovra::DenseMap<unsigned, DiagnosticMapping> Mappings;
    bool WarningsIgnored = false;
    bool AllWarningsEnabled = false;
    bool WarningsAreErrors = false;
    bool ErrorsAreFatal = false;
    bool SystemWarningsSuppressed = false;
    unsigned ExtensionSeverity = SeverityIgnored;

    /// The mapping of DiagID, created from the table's defaults on first
    /// request. The reference is valid until the next new mapping.
    DiagnosticMapping &getOrAddMapping(unsigned DiagID);
  };

  class DiagStateMap {
  public:
    struct DiagStatePoint {
      DiagState *State;
      unsigned Offset;
    };
    struct File {
      File *Parent = nullptr;
      unsigned ParentOffset = 0;
      std::vector<DiagStatePoint> Transitions;
      DiagState *lookup(unsigned Offset) const;
    };

    DiagState *lookup(SourceManager &SM, SourceLocation Loc) const;
    File *getFile(SourceManager &SM, FileID ID) const;
    void clear() {
      Files.clear();
      FirstState = CurrentState = nullptr;
      CurrentStateLocation = SourceLocation();
    }

    mutable std::map<FileID, File> Files;
    DiagState *FirstState = nullptr;
    DiagState *CurrentState = nullptr;
    SourceLocation CurrentStateLocation;
  };

private:
  friend class DiagnosticIDs;
  friend class DiagnosticBuilder;
  friend class Diagnostic;

  DiagState *CurrentState() const { return StateMap.CurrentState; }
  DiagState *GetDiagStateForLoc(SourceLocation Loc) const;
  void ReportDelayed();

  // Switches.
  uint8_t ExtensionsSilenced = 0;
  bool SilenceAfterFatal = true;
  bool SilenceAll = false;
  unsigned MaxErrors = 0;

  ovra::IntrusiveRefCntPtr<DiagnosticIDs> Ids;
  DiagnosticOptions *SharedOptions = nullptr;
  DiagnosticConsumer *Consumer = nullptr;
  DiagnosticConsumer *OwnedConsumer = nullptr;
  SourceManager *Sources = nullptr;

  std::list<DiagState> States;
  DiagStateMap StateMap;
  std::vector<DiagState *> PushedStates;

  // Bookkeeping.
  bool HadError = false;
  bool HadUncompilableError = false;
  bool HadFatalError = false;
  bool HadUnrecoverableError = false;
  unsigned TrapErrorCount = 0;
  unsigned TrapUnrecoverableCount = 0;
  DiagnosticIDs::Level LastLevel = DiagnosticIDs::LevelIgnored;
  unsigned WarningCount = 0;
  unsigned ErrorCount = 0;

  ArgToStringFn ArgToString;
  void *ArgToStringCookie = nullptr;

  unsigned DelayedId = 0;
  std::string DelayedArg1;
  std::string DelayedArg2;

  // The diagnostic being built.
  SourceLocation CurrentLocation;
  unsigned CurrentId = diag::NoDiagnostic;
  uint8_t ArgumentCount = 0;
  ArgumentKind ArgumentKinds[MaxArguments];
  std::string ArgumentTexts[MaxArguments];
  intptr_t ArgumentValues[MaxArguments];
  ovra::SmallVector<CharSourceRange, 8> Ranges;
  ovra::SmallVector<FixItHint, 8> FixIts;
};

/// Collects the arguments, ranges and fix-its of the diagnostic in flight
/// and emits it when destroyed. Move-only; an emitted or moved-from builder
/// does nothing.
class DiagnosticBuilder {
  DiagnosticsEngine *Diag = nullptr;
  unsigned NumArgs = 0;

  friend class DiagnosticsEngine;
  explicit DiagnosticBuilder(DiagnosticsEngine *D) : Diag(D) {}

public:
  DiagnosticBuilder(DiagnosticBuilder &&Other)
      : Diag(Other.Diag), NumArgs(Other.NumArgs) {
    Other.Diag = nullptr;
  }
  DiagnosticBuilder(const DiagnosticBuilder &) = delete;
  DiagnosticBuilder &operator=(const DiagnosticBuilder &) = delete;
  DiagnosticBuilder &operator=(DiagnosticBuilder &&) = delete;
  /// Sending may allocate, and a failure there is thrown on; while
  /// unwinding, a diagnostic that cannot be sent is dropped, as a second
  /// throw would end the process.
  ~DiagnosticBuilder() noexcept(false) {
    try {
      Emit();
    } catch (...) {
      if (std::uncaught_exceptions() == 0)
        throw;
    }
  }

  /// Emits now; returns whether the diagnostic was handed over.
  bool Emit();

  void AddString(ovra::StringRef S) const;
  void AddTaggedVal(intptr_t V, DiagnosticsEngine::ArgumentKind Kind) const;
  void AddSourceRange(const CharSourceRange &R) const;
  void AddFixItHint(const FixItHint &Hint) const;

  bool isActive() const { return Diag != nullptr; }

private:
  bool reserveArg() const;
};

inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           ovra::StringRef S) {
  DB.AddString(S);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           const std::string &S) {
  DB.AddString(S);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           const char *Str) {
  DB.AddTaggedVal(reinterpret_cast<intptr_t>(Str),
                  DiagnosticsEngine::ArgCString);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB, int I) {
  DB.AddTaggedVal(I, DiagnosticsEngine::ArgSInt);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           unsigned I) {
  DB.AddTaggedVal(static_cast<intptr_t>(I), DiagnosticsEngine::ArgUInt);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           long I) {
  DB.AddTaggedVal(static_cast<intptr_t>(I), DiagnosticsEngine::ArgSInt);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           unsigned long I) {
  DB.AddTaggedVal(static_cast<intptr_t>(I), DiagnosticsEngine::ArgUInt);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           const IdentifierInfo *II) {
  DB.AddTaggedVal(reinterpret_cast<intptr_t>(II),
                  DiagnosticsEngine::ArgIdentifier);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           const CharSourceRange &R) {
  DB.AddSourceRange(R);
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           SourceRange R) {
  DB.AddSourceRange(CharSourceRange::getTokenRange(R));
  return DB;
}
inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           const FixItHint &Hint) {
  DB.AddFixItHint(Hint);
  return DB;
}

inline DiagnosticBuilder DiagnosticsEngine::Report(SourceLocation Loc,
                                                   unsigned DiagID) {
  assert(CurrentId == diag::NoDiagnostic && "multiple diagnostics in flight");
  CurrentLocation = Loc;
  CurrentId = DiagID;
  ArgumentCount = 0;
  Ranges.clear();
  FixIts.clear();
  return DiagnosticBuilder(this);
}

inline DiagnosticBuilder DiagnosticsEngine::Report(unsigned DiagID) {
  return Report(SourceLocation(), DiagID);
}

/// Read-only view of the engine's diagnostic in flight, given to consumers.
class Diagnostic {
  const DiagnosticsEngine *DiagObj;

public:
  explicit Diagnostic(const DiagnosticsEngine *DO) : DiagObj(DO) {}

  const DiagnosticsEngine *getDiags() const { return DiagObj; }
  unsigned getID() const { return DiagObj->CurrentId; }
  SourceLocation getLocation() const { return DiagObj->CurrentLocation; }
  bool hasSourceManager() const { return DiagObj->hasSourceManager(); }
  SourceManager &getSourceManager() const {
    return DiagObj->getSourceManager();
  }

  unsigned getNumArgs() const { return DiagObj->ArgumentCount; }
  DiagnosticsEngine::ArgumentKind getArgKind(unsigned Idx) const {
    assert(Idx < getNumArgs() && "argument index out of range");
    return DiagObj->ArgumentKinds[Idx];
  }
  const std::string &getArgStdStr(unsigned Idx) const {
    assert(getArgKind(Idx) == DiagnosticsEngine::ArgText);
    return DiagObj->ArgumentTexts[Idx];
  }
  const char *getArgCStr(unsigned Idx) const {
    assert(getArgKind(Idx) == DiagnosticsEngine::ArgCString);
    return reinterpret_cast<const char *>(DiagObj->ArgumentValues[Idx]);
  }
  intptr_t getArgSInt(unsigned Idx) const {
    return DiagObj->ArgumentValues[Idx];
  }
  uintptr_t getArgUInt(unsigned Idx) const {
    return static_cast<uintptr_t>(DiagObj->ArgumentValues[Idx]);
  }
  const IdentifierInfo *getArgIdentifier(unsigned Idx) const {
    return reinterpret_cast<const IdentifierInfo *>(
        DiagObj->ArgumentValues[Idx]);
  }
  intptr_t getRawArg(unsigned Idx) const {
    return DiagObj->ArgumentValues[Idx];
  }

  ovra::ArrayRef<CharSourceRange> getRanges() const {
    return ovra::ArrayRef<CharSourceRange>(DiagObj->Ranges.data(),
                                           DiagObj->Ranges.size());
  }
  ovra::ArrayRef<FixItHint> getFixItHints() const {
    return ovra::ArrayRef<FixItHint>(DiagObj->FixIts.data(),
                                     DiagObj->FixIts.size());
  }

  /// Appends the message with its %N placeholders and %select{...}N
  /// choices filled in from the arguments.
  void FormatDiagnostic(ovra::SmallVectorImpl<char> &OutStr) const;
};

/// The receiver of diagnostics that survive the engine's decision.
class DiagnosticConsumer {
public:
  DiagnosticConsumer() = default;
  virtual ~DiagnosticConsumer();

  /// Whether this consumer's diagnostics count as errors and warnings.
  virtual bool includeInCounts() const { return true; }
  virtual void handleDiagnostic(DiagnosticIDs::Level Level,
                                const Diagnostic &Info) = 0;
};

} // namespace tresk

#endif // TRESK_BASIC_DIAGNOSTIC_H
