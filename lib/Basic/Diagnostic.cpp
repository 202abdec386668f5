//===- Diagnostic.cpp - The diagnostics engine ----------------------------===//

#include "Basic/Diagnostic.h"
#include "Basic/SourceManager.h"

#include <cstring>

using namespace tresk;

namespace {

// Builds, sends and formats diagnostics. A builder streams arguments, ranges and fix-its straight
// into slots held by the engine, so one diagnostic can be in flight at a time, marked by a
// CurrentId other than NoDiagnostic. Emitting passes the engine to DiagnosticIDs, clears that mark
// and then reports a delayed diagnostic, if one waits. Severities come from the state that applies
// at a location, found through per-file transition lists. Message text is expanded on request from
// the same slots, so it must be formatted while the diagnostic is still in flight.
void DummyArgToStringFn(DiagnosticsEngine::ArgumentKind, intptr_t,
                        ovra::SmallVectorImpl<char> &Output, void *) {
  const char Text[] = "<can't format argument>";
  Output.append(Text, Text + sizeof(Text) - 1);
}

} // namespace

//===----------------------------------------------------------------------===//
// FixItHint
//===----------------------------------------------------------------------===//

FixItHint FixItHint::CreateInsertion(SourceLocation Loc, ovra::StringRef Text,
                                     bool BeforePreviousInsertions) {
  // An insertion is a replacement of the empty character range [Loc, Loc), so nothing is removed.
  FixItHint Hint;
  Hint.ReplacedRange = CharSourceRange::getCharRange(Loc, Loc);
  Hint.InsertedText = Text.str();
  Hint.InsertBeforeEarlier = BeforePreviousInsertions;
  return Hint;
}

FixItHint FixItHint::CreateInsertionFromRange(SourceLocation Loc,
                                              CharSourceRange FromRange,
                                              bool BeforePreviousInsertions) {
  FixItHint Hint;
  Hint.ReplacedRange = CharSourceRange::getCharRange(Loc, Loc);
  // Only the range is recorded; InsertedText stays empty, and whoever applies the hint has to
  // fetch the source text.
  Hint.CopiedRange = FromRange;
  Hint.InsertBeforeEarlier = BeforePreviousInsertions;
  return Hint;
}

FixItHint FixItHint::CreateRemoval(CharSourceRange RemoveRange) {
  FixItHint Hint;
  Hint.ReplacedRange = RemoveRange;
  return Hint;
}

FixItHint FixItHint::CreateReplacement(CharSourceRange RemoveRange,
                                       ovra::StringRef Code) {
  FixItHint Hint;
  Hint.ReplacedRange = RemoveRange;
  Hint.InsertedText = Code.str();
  return Hint;
}

//===----------------------------------------------------------------------===//
// DiagnosticsEngine
//===----------------------------------------------------------------------===//

DiagnosticsEngine::DiagnosticsEngine(
    ovra::IntrusiveRefCntPtr<DiagnosticIDs> Ids, DiagnosticOptions *Options,
    DiagnosticConsumer *Client, bool OwnsConsumer)
    : Ids(std::move(Ids)), SharedOptions(Options), Consumer(Client),
      OwnedConsumer(OwnsConsumer ? Client : nullptr),
      ArgToString(DummyArgToStringFn) {
  // SharedOptions is a raw pointer, so the reference is counted by hand; the destructor's Release
  // balances it. Null options are accepted in both places.
  if (SharedOptions)
    SharedOptions->Retain();
  // These two arrays have no initializers in the class and would otherwise start out
  // indeterminate.
  for (unsigned I = 0; I != MaxArguments; ++I) {
    ArgumentKinds[I] = ArgText;
    ArgumentValues[I] = 0;
  }
  // Creates the first severity state. Until then CurrentState() is null, and setters such as
  // setIgnoreAllWarnings dereference it.
  Reset();
}

DiagnosticsEngine::~DiagnosticsEngine() {
  // Null when the consumer is not owned, which makes the delete a no-op.
  delete OwnedConsumer;
  OwnedConsumer = nullptr;
  if (SharedOptions)
    SharedOptions->Release();
}

void DiagnosticsEngine::setClient(DiagnosticConsumer *Client,
                                  bool ShouldOwnClient) {
  // Passing the client that is already owned must not delete it; the call then only changes or
  // keeps the ownership.
  if (OwnedConsumer && OwnedConsumer != Client)
    delete OwnedConsumer;
  Consumer = Client;
  OwnedConsumer = ShouldOwnClient ? Client : nullptr;
}

// Drops counts, flags, severity states and any waiting delayed diagnostic. The consumer, source
// manager, error limit and silencing switches keep their values.
void DiagnosticsEngine::Reset() {
  ErrorCount = 0;
  WarningCount = 0;
  TrapErrorCount = 0;
  TrapUnrecoverableCount = 0;
  HadError = false;
  HadUncompilableError = false;
  HadFatalError = false;
  HadUnrecoverableError = false;
  LastLevel = DiagnosticIDs::LevelIgnored;
  CurrentId = diag::NoDiagnostic;
  DelayedId = 0;

  // The map and the pushed list hold plain pointers into States, so they are emptied before the
  // states are destroyed.
  StateMap.clear();
  PushedStates.clear();
  States.clear();

  // States is a std::list, so the address taken here stays valid when more states are added.
  States.emplace_back();
  StateMap.FirstState = StateMap.CurrentState = &States.back();
  StateMap.CurrentStateLocation = SourceLocation();
}

// Changes the current state in place. The mapping is fetched first so that its no-warning-as-error
// and no-error-as-fatal flags can be carried over into the record that replaces it.
void DiagnosticsEngine::setSeverity(unsigned DiagID, unsigned Severity) {
  DiagnosticMapping &M = CurrentState()->getOrAddMapping(DiagID);
  M.setSeverity(Severity);
  DiagnosticMapping User = DiagnosticMapping::Make(Severity, true, false);
  User.setNoWarningAsError(M.hasNoWarningAsError());
  User.setNoErrorAsFatal(M.hasNoErrorAsFatal());
  M = User;
}

DiagnosticMapping &
DiagnosticsEngine::DiagState::getOrAddMapping(unsigned DiagID) {
  auto Inserted = Mappings.try_emplace(DiagID, DiagnosticMapping());
  DiagnosticMapping &M = Inserted.first->second;
  // Defaults are filled in only for a new entry, so an earlier setSeverity is kept. An ID without
  // a table record becomes fatal.
  if (Inserted.second) {
    const StaticDiagInfoRec *Rec = GetDiagInfo(DiagID);
    M.setSeverity(Rec ? Rec->getDefaultSeverity() : SeverityFatal);
    M.setNoWarningAsError(Rec && Rec->isNoWarningAsError());
  }
  return M;
}

DiagnosticsEngine::DiagState *
DiagnosticsEngine::GetDiagStateForLoc(SourceLocation Loc) const {
  // Locations cannot be resolved to a file and offset without a source manager, so the current
  // state stands in.
  if (!Sources)
    return StateMap.CurrentState;
  return StateMap.lookup(*Sources, Loc);
}

DiagnosticsEngine::DiagState *
DiagnosticsEngine::DiagStateMap::File::lookup(unsigned Offset) const {
  // The last transition at or before the offset; the first one is at 0.
  DiagState *Result = Transitions.empty() ? nullptr : Transitions[0].State;
  // Relies on transitions being sorted by offset. With transitions at 0, 40 and 90, offset 60
  // passes 40, stops at 90 and yields the state set at 40.
  for (const DiagStatePoint &P : Transitions) {
    if (P.Offset > Offset)
      break;
    Result = P.State;
  }
  return Result;
}

DiagnosticsEngine::DiagState *
DiagnosticsEngine::DiagStateMap::lookup(SourceManager &SM,
                                        SourceLocation Loc) const {
  if (Files.empty())
    return FirstState;
  std::pair<FileID, unsigned> Decomp = SM.getDecomposedLoc(Loc);
  const File *F = getFile(SM, Decomp.first);
  DiagState *S = F->lookup(Decomp.second);
  return S ? S : FirstState;
}

DiagnosticsEngine::DiagStateMap::File *
DiagnosticsEngine::DiagStateMap::getFile(SourceManager &SM, FileID ID) const {
  auto It = Files.find(ID);
  if (It != Files.end())
    return &It->second;
  // The entry is created before the parent is resolved.
  File &F = Files[ID];
  if (ID.isValid()) {
    std::pair<FileID, unsigned> Decomp = SM.getDecomposedIncludedLoc(ID);
    // Recurses up the include chain until an invalid FileID ends it. The file then starts, at
    // offset 0, with the state its parent had at the point of inclusion.
    File *Parent = getFile(SM, Decomp.first);
    // getFile may have grown the map; F stays valid (node-based map).
    F.Parent = Parent;
    F.ParentOffset = Decomp.second;
    DiagState *S = Parent->lookup(Decomp.second);
    F.Transitions.push_back({S ? S : FirstState, 0});
  } else {
    F.Transitions.push_back({FirstState, 0});
  }
  return &F;
}

bool DiagnosticsEngine::EmitCurrentDiagnostic(bool Force) {
  // Already emitted (for instance forced while its builder was alive).
  if (CurrentId == diag::NoDiagnostic)
    return false;
  bool Emitted;
  // The forced path asks for the level and emits directly, bypassing ProcessDiag; it also leaves a
  // delayed diagnostic waiting for the next normal emission.
  if (Force) {
    DiagnosticIDs::Level L =
        Ids->getDiagnosticLevel(CurrentId, CurrentLocation, *this);
    Emitted = L != DiagnosticIDs::LevelIgnored;
    if (Emitted)
      Ids->EmitDiag(*this, L);
  } else {
    Emitted = Ids->ProcessDiag(*this);
  }
  // Must be cleared before ReportDelayed, which puts its own diagnostic in flight using the same
  // slots.
  CurrentId = diag::NoDiagnostic;
  if (!Force && DelayedId != 0)
    ReportDelayed();
  return Emitted;
}

void DiagnosticsEngine::SetDelayedDiagnostic(unsigned DiagID,
                                             ovra::StringRef Arg1,
                                             ovra::StringRef Arg2) {
  if (DelayedId != 0)
    return;
  DelayedId = DiagID;
  // The texts are copied because they are read only after the current diagnostic is finished.
  DelayedArg1 = Arg1.str();
  DelayedArg2 = Arg2.str();
}

void DiagnosticsEngine::ReportDelayed() {
  // Each round may set a new delayed diagnostic (the error limit does);
  // report those the same way until none is left.
  while (DelayedId != 0) {
    unsigned ID = DelayedId;
    // Cleared before processing, since SetDelayedDiagnostic ignores requests while an ID is
    // waiting.
    DelayedId = 0;
    CurrentLocation = SourceLocation();
    CurrentId = ID;
    // No builder is involved here, so the slots, the argument count and the empty range lists are
    // set up by hand.
    ArgumentKinds[0] = ArgText;
    ArgumentTexts[0] = DelayedArg1;
    ArgumentKinds[1] = ArgText;
    ArgumentTexts[1] = DelayedArg2;
    ArgumentCount = 2;
    Ranges.clear();
    FixIts.clear();
    Ids->ProcessDiag(*this);
    CurrentId = diag::NoDiagnostic;
  }
}

//===----------------------------------------------------------------------===//
// DiagnosticBuilder
//===----------------------------------------------------------------------===//

bool DiagnosticBuilder::Emit() {
  if (!Diag)
    return false;
  DiagnosticsEngine *D = Diag;
  // Detached before sending, so the destructor's own Emit call does nothing after an explicit one,
  // even if sending throws.
  Diag = nullptr;
  // Report set the engine's count to 0; the builder's count reaches it only here.
  D->ArgumentCount = static_cast<uint8_t>(NumArgs);
  try {
    return D->EmitCurrentDiagnostic(false);
  } catch (...) {
    // The next report must not find this one still in flight.
    D->CurrentId = diag::NoDiagnostic;
    throw;
  }
}

bool DiagnosticBuilder::reserveArg() const {
  assert(NumArgs < DiagnosticsEngine::MaxArguments &&
         "too many arguments to a diagnostic");
  // With asserts disabled, an eleventh argument is silently dropped. A builder that was emitted or
  // moved from also refuses arguments.
  return Diag && NumArgs < DiagnosticsEngine::MaxArguments;
}

void DiagnosticBuilder::AddString(ovra::StringRef S) const {
  if (!reserveArg())
    return;
  Diag->ArgumentKinds[NumArgs] = DiagnosticsEngine::ArgText;
  // The text is copied, so the caller's string may die before the diagnostic is emitted.
  Diag->ArgumentTexts[NumArgs] = S.str();
  // The builder is logically const while streaming, like an ostream.
  ++const_cast<DiagnosticBuilder *>(this)->NumArgs;
}

void DiagnosticBuilder::AddTaggedVal(
    intptr_t V, DiagnosticsEngine::ArgumentKind Kind) const {
  if (!reserveArg())
    return;
  Diag->ArgumentKinds[NumArgs] = Kind;
  // Pointer kinds store just the address; the C string or identifier must outlive the emission.
  Diag->ArgumentValues[NumArgs] = V;
  ++const_cast<DiagnosticBuilder *>(this)->NumArgs;
}

void DiagnosticBuilder::AddSourceRange(const CharSourceRange &R) const {
  if (Diag)
    Diag->Ranges.push_back(R);
}

void DiagnosticBuilder::AddFixItHint(const FixItHint &Hint) const {
  // Null hints are filtered out, so callers can stream a default-constructed FixItHint with no
  // effect.
  if (Diag && !Hint.isNull())
    Diag->FixIts.push_back(Hint);
}

//===----------------------------------------------------------------------===//
// Diagnostic
//===----------------------------------------------------------------------===//

namespace {

/// Appends argument Idx of Info as text.
void formatArgument(const Diagnostic &Info, unsigned Idx,
                    ovra::SmallVectorImpl<char> &Out) {
  // A placeholder without a matching argument expands to nothing.
  if (Idx >= Info.getNumArgs())
    return;
  switch (Info.getArgKind(Idx)) {
  case DiagnosticsEngine::ArgText: {
    const std::string &S = Info.getArgStdStr(Idx);
    Out.append(S.data(), S.data() + S.size());
    return;
  }
  case DiagnosticsEngine::ArgCString: {
    const char *S = Info.getArgCStr(Idx);
    if (!S)
      S = "(null)";
    Out.append(S, S + std::strlen(S));
    return;
  }
  case DiagnosticsEngine::ArgSInt:
  case DiagnosticsEngine::ArgUInt: {
    std::string S =
        Info.getArgKind(Idx) == DiagnosticsEngine::ArgSInt
            ? std::to_string(static_cast<long long>(Info.getArgSInt(Idx)))
            : std::to_string(
                  static_cast<unsigned long long>(Info.getArgUInt(Idx)));
    Out.append(S.data(), S.data() + S.size());
    return;
  }
  default:
    // Token kinds and identifiers go through the registered callback; until SetArgToStringFn is
    // called, that prints the fixed placeholder text.
    Info.getDiags()->ConvertArgToString(Info.getArgKind(Idx),
                                        Info.getRawArg(Idx), Out);
    return;
  }
}

/// Formats Text[Pos, End) into Out; used for the message and, recursively,
/// for the chosen alternative of a %select.
void formatText(const Diagnostic &Info, const char *Pos, const char *End,
                ovra::SmallVectorImpl<char> &Out) {
  while (Pos != End) {
    if (*Pos != '%') {
      Out.push_back(*Pos++);
      continue;
    }
    ++Pos;
    // A lone '%' at the end of the text is dropped.
    if (Pos == End)
      break;
    if (*Pos == '%') {
      Out.push_back(*Pos++);
      continue;
    }
    // %modifier{...}N or %N.
    const char *ModStart = Pos;
    while (Pos != End && *Pos >= 'a' && *Pos <= 'z')
      ++Pos;
    ovra::StringRef Modifier(ModStart, static_cast<size_t>(Pos - ModStart));
    const char *ArgStart = nullptr, *ArgEnd = nullptr;
    if (Pos != End && *Pos == '{') {
      ArgStart = ++Pos;
      // Counts braces so that a nested %select does not end the outer one at its first '}'.
      unsigned Depth = 1;
      while (Pos != End) {
        if (*Pos == '{')
          ++Depth;
        else if (*Pos == '}' && --Depth == 0)
          break;
        ++Pos;
      }
      ArgEnd = Pos;
      if (Pos != End)
        ++Pos;
    }
    // Without a digit the placeholder produces nothing, and scanning resumes at the current
    // character.
    if (Pos == End || *Pos < '0' || *Pos > '9')
      continue;
    // One digit is read, matching the ten argument slots: "%12" gives argument 1 followed by a
    // literal '2'.
    unsigned ArgNo = static_cast<unsigned>(*Pos++ - '0');
    if (Modifier == "select" && ArgStart) {
      intptr_t Choice = ArgNo < Info.getNumArgs() ? Info.getRawArg(ArgNo) : 0;
      // Walk to the chosen '|'-separated alternative at nesting depth 0.
      const char *AltStart = ArgStart;
      unsigned Depth = 0;
      for (const char *P = ArgStart; P != ArgEnd; ++P) {
        if (*P == '{')
          ++Depth;
        else if (*P == '}')
          --Depth;
        else if (*P == '|' && Depth == 0) {
          // Choice counts down at each top-level '|'. For "%select{a|b|c}1", the first '|' lowers
          // it to 0 and moves AltStart to "b"; the second finds 0 and ends the alternative there.
          if (Choice == 0) {
            ArgEnd = P;
            break;
          }
          --Choice;
          AltStart = P + 1;
        }
      }
      // The recursive call expands placeholders inside the alternative. A choice past the end uses
      // the last alternative: 5 with "a|b" prints "b". If there is no '|', a nonzero choice prints
      // nothing.
      if (Choice == 0 || AltStart != ArgStart)
        formatText(Info, AltStart, ArgEnd, Out);
      continue;
    }
    formatArgument(Info, ArgNo, Out);
  }
}

} // namespace

// Looks up the description by the ID in flight and appends to OutStr without clearing it.
void Diagnostic::FormatDiagnostic(ovra::SmallVectorImpl<char> &OutStr) const {
  ovra::StringRef Text = DiagObj->getDiagnosticIDs()->getDescription(getID());
  formatText(*this, Text.data(), Text.data() + Text.size(), OutStr);
}

// Defined out of line so that, on ABIs with key functions, the class's vtable is emitted in this
// one place.
DiagnosticConsumer::~DiagnosticConsumer() = default;
