//===- DiagnosticIDs.cpp - Static diagnostic table and levels -------------===//

#include "Basic/DiagnosticIDs.h"
#include "Basic/Diagnostic.h"
#include "Basic/SourceManager.h"

#include <algorithm>
#include <cstring>

using namespace tresk;

namespace {

constexpr uint16_t packDesc(unsigned Class, unsigned Severity, unsigned SFINAE,
                            unsigned NoWerror, unsigned ShowInSystemHeader,
                            unsigned Category) {
  return static_cast<uint16_t>((Severity & 7u) | ((Class & 7u) << 3) |
                               ((SFINAE & 3u) << 6) | ((NoWerror & 1u) << 8) |
                               ((ShowInSystemHeader & 1u) << 9) |
                               ((Category & 63u) << 10));
}

const StaticDiagInfoRec StaticDiagInfo[] = {
#define DIAG(ID, NAME, CLASS, SEVERITY, GROUP, SFINAE, NOWERROR,               \
             SHOWINSYSHEADER, CATEGORY, TEXT)                                  \
  {ID, packDesc(CLASS, SEVERITY, SFINAE, NOWERROR, SHOWINSYSHEADER, CATEGORY), \
   static_cast<uint16_t>(sizeof(TEXT) - 1), TEXT, GROUP},
#include "Basic/DiagnosticKinds.def"
};

constexpr size_t NumStaticDiags =
    sizeof(StaticDiagInfo) / sizeof(StaticDiagInfo[0]);

const char *const CategoryNameTable[] = {
    "",
    "Lexical or Preprocessor Issue",
    "Semantic Issue",
    "Lambda Issue",
    "Parse Issue",
    "ARC Semantic Issue",
    "ARC and @properties",
    "ARC Casting Rules",
    "ARC Parse Issue",
    "ARC Weak References",
    "ARC Restrictions",
    "OpenMP Issue",
    "Inline Assembly Issue",
    "Modules Issue",
    "Coroutines Issue",
    "AST Deserialization Issue",
    "Backend Issue",
    "Related Result Type Issue",
    "AST Serialization Issue",
    "Nullability Issue",
    "Generics Issue",
    "User-Defined Issue",
    "Refactoring Invocation Issue",
    "VTable ABI Issue",
    "Value Conversion Issue",
    "Documentation Issue",
    "ARC Retain Cycle",
    "Deprecations",
    "Format String Issue",
    "Cocoa API Issue",
    "#pragma message Directive",
    "Instrumentation Issue",
    "Unused Entity Issue",
    "",
};
constexpr unsigned NumCategories =
    sizeof(CategoryNameTable) / sizeof(CategoryNameTable[0]);

struct SubGroupRec {
  const char *Parent;
  const char *Child;
};
const SubGroupRec SubGroupTable[] = {
#define DIAG_SUBGROUP(PARENT, CHILD) {PARENT, CHILD},
#include "Basic/DiagnosticKinds.def"
    {nullptr, nullptr}};

/// A warning group: its members and subgroups, built once from the rows.
struct WarningGroup {
  std::string Name;
  std::vector<unsigned> Members;
  std::vector<size_t> SubGroups; // indexes into the sorted group table
};

struct GroupTable {
  // Sorted by name with byte comparison, shorter name first on a tie; entry
  // 0 is the empty name, as in the original record layout.
  std::vector<WarningGroup> Groups;

  GroupTable() {
    std::vector<std::string> Names;
    Names.push_back("");
    for (const StaticDiagInfoRec &R : StaticDiagInfo)
      if (*R.GroupName)
        Names.push_back(R.GroupName);
    for (const SubGroupRec &S : SubGroupTable)
      if (S.Parent) {
        Names.push_back(S.Parent);
        Names.push_back(S.Child);
      }
    std::sort(Names.begin(), Names.end());
    Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
    Groups.resize(Names.size());
    for (size_t I = 0; I != Names.size(); ++I)
      Groups[I].Name = Names[I];
    for (const StaticDiagInfoRec &R : StaticDiagInfo)
      if (*R.GroupName)
        Groups[find(R.GroupName)].Members.push_back(R.DiagID);
    for (const SubGroupRec &S : SubGroupTable)
      if (S.Parent)
        Groups[find(S.Parent)].SubGroups.push_back(find(S.Child));
  }

  /// Index of the named group, or 0 when unknown (or empty).
  size_t find(ovra::StringRef Name) const {
    auto It = std::lower_bound(Groups.begin(), Groups.end(), Name,
                               [](const WarningGroup &G, ovra::StringRef N) {
                                 return ovra::StringRef(G.Name) < N;
                               });
    if (It == Groups.end() || ovra::StringRef(It->Name) != Name)
      return 0;
    return static_cast<size_t>(It - Groups.begin());
  }
};

const GroupTable &getGroupTable() {
  static const GroupTable Table;
  return Table;
}

/// The ID ranges and how many records each holds; an ID beyond its range's
/// records has none.
struct DiagRange {
  unsigned First;
  unsigned Last;
  unsigned Records;
};
const DiagRange DiagRanges[] = {
    {1, 300, 85},     {301, 500, 150},    {501, 600, 96},    {601, 720, 60},
    {721, 1120, 317}, {1121, 1620, 450},  {1621, 1770, 110}, {1771, 1870, 34},
    {1871, 1970, 2},  {1971, 5470, 3336}, {5471, 5570, 0},   {5571, 6569, 6},
};

bool isInsideItsRange(unsigned DiagID) {
  for (const DiagRange &R : DiagRanges)
    if (DiagID >= R.First && DiagID <= R.Last)
      return DiagID - R.First < R.Records;
  return false;
}

} // namespace

const StaticDiagInfoRec *tresk::GetDiagInfo(unsigned DiagID) {
  if (DiagID == 0 || DiagID >= diag::DIAG_UPPER_LIMIT ||
      !isInsideItsRange(DiagID))
    return nullptr;
  // The table carries only the rows the system reports, so it is searched
  // rather than indexed by range arithmetic.
  const StaticDiagInfoRec *Begin = StaticDiagInfo;
  const StaticDiagInfoRec *End = StaticDiagInfo + NumStaticDiags;
  const StaticDiagInfoRec *It = std::lower_bound(
      Begin, End, DiagID,
      [](const StaticDiagInfoRec &R, unsigned ID) { return R.DiagID < ID; });
  if (It == End || It->DiagID != DiagID)
    return nullptr;
  return It;
}

ovra::ArrayRef<StaticDiagInfoRec> tresk::getStaticDiagInfos() {
  return ovra::ArrayRef<StaticDiagInfoRec>(StaticDiagInfo, NumStaticDiags);
}

//===----------------------------------------------------------------------===//
// DiagnosticIDs
//===----------------------------------------------------------------------===//

DiagnosticIDs::DiagnosticIDs() = default;
DiagnosticIDs::~DiagnosticIDs() = default;

unsigned DiagnosticIDs::getCustomDiagID(Level L, ovra::StringRef Message) {
  if (!CustomDiags)
    CustomDiags.reset(new CustomDiagInfo());
  std::pair<Level, std::string> Key(L, Message.str());
  auto It = CustomDiags->IDs.find(Key);
  if (It != CustomDiags->IDs.end())
    return It->second;
  unsigned ID =
      diag::DIAG_UPPER_LIMIT + static_cast<unsigned>(CustomDiags->Diags.size());
  CustomDiags->Diags.push_back(Key);
  CustomDiags->IDs.emplace(std::move(Key), ID);
  return ID;
}

ovra::StringRef DiagnosticIDs::getDescription(unsigned DiagID) const {
  if (const StaticDiagInfoRec *R = GetDiagInfo(DiagID))
    return R->getText();
  if (DiagID >= diag::DIAG_UPPER_LIMIT && CustomDiags &&
      DiagID - diag::DIAG_UPPER_LIMIT < CustomDiags->Diags.size())
    return CustomDiags->Diags[DiagID - diag::DIAG_UPPER_LIMIT].second;
  return ovra::StringRef();
}

bool DiagnosticIDs::isBuiltinNote(unsigned DiagID) {
  const StaticDiagInfoRec *R = GetDiagInfo(DiagID);
  return R && R->getClass() == ClassNote;
}

bool DiagnosticIDs::isBuiltinWarningOrExtension(unsigned DiagID) {
  const StaticDiagInfoRec *R = GetDiagInfo(DiagID);
  return R &&
         (R->getClass() == ClassWarning || R->getClass() == ClassExtension);
}

bool DiagnosticIDs::isBuiltinExtensionDiag(unsigned DiagID) {
  const StaticDiagInfoRec *R = GetDiagInfo(DiagID);
  return R && R->getClass() == ClassExtension;
}

unsigned DiagnosticIDs::getCategoryNumberForDiag(unsigned DiagID) {
  const StaticDiagInfoRec *R = GetDiagInfo(DiagID);
  return R ? R->getCategory() : 0;
}

ovra::StringRef DiagnosticIDs::getCategoryNameFromID(unsigned CategoryID) {
  if (CategoryID >= NumCategories)
    return "";
  return CategoryNameTable[CategoryID];
}

ovra::StringRef DiagnosticIDs::getWarningOptionForDiag(unsigned DiagID) {
  const StaticDiagInfoRec *R = GetDiagInfo(DiagID);
  return R ? ovra::StringRef(R->GroupName) : ovra::StringRef();
}

diag::Flavor DiagnosticIDs::getFlavor(unsigned DiagID) {
  const StaticDiagInfoRec *R = GetDiagInfo(DiagID);
  return R && R->getClass() == ClassRemark ? diag::FlavorRemark
                                           : diag::FlavorWarningOrError;
}

DiagnosticIDs::Level DiagnosticIDs::toLevel(unsigned Severity) const {
  switch (Severity) {
  case SeverityRemark:
    return LevelRemark;
  case SeverityWarning:
    return LevelWarning;
  case SeverityError:
    return LevelError;
  case SeverityFatal:
    return LevelFatal;
  default:
    return LevelIgnored;
  }
}

DiagnosticIDs::Level
DiagnosticIDs::getDiagnosticLevel(unsigned DiagID, SourceLocation Loc,
                                  const DiagnosticsEngine &Diag) const {
  if (DiagID >= diag::DIAG_UPPER_LIMIT) {
    if (CustomDiags &&
        DiagID - diag::DIAG_UPPER_LIMIT < CustomDiags->Diags.size())
      return CustomDiags->Diags[DiagID - diag::DIAG_UPPER_LIMIT].first;
    return LevelFatal;
  }
  if (isBuiltinNote(DiagID))
    return LevelNote;
  return toLevel(getDiagnosticSeverity(DiagID, Loc, Diag));
}

unsigned
DiagnosticIDs::getDiagnosticSeverity(unsigned DiagID, SourceLocation Loc,
                                     const DiagnosticsEngine &Diag) const {
  DiagnosticsEngine::DiagState *State = Diag.GetDiagStateForLoc(Loc);
  DiagnosticMapping &Mapping = State->getOrAddMapping(DiagID);
  const StaticDiagInfoRec *Rec = GetDiagInfo(DiagID);

  unsigned Result = Mapping.getSeverity();
  if (Result == 0)
    Result = SeverityFatal;

  if (Result == SeverityIgnored && State->AllWarningsEnabled &&
      !Mapping.isUser() && !(Rec && Rec->getClass() == ClassRemark))
    Result = SeverityWarning;

  if (Rec && Rec->getClass() == ClassExtension) {
    if (Rec->getDefaultSeverity() == SeverityIgnored &&
        Diag.ExtensionsSilenced != 0)
      return SeverityIgnored;
    if (!Mapping.isUser())
      Result = std::max(Result, State->ExtensionSeverity);
  }

  if (Result == SeverityIgnored)
    return SeverityIgnored;

  if (Result == SeverityWarning) {
    if (State->WarningsIgnored)
      return SeverityIgnored;
    if (State->WarningsAreErrors && !Mapping.hasNoWarningAsError())
      Result = SeverityError;
  }

  if (Result == SeverityError && State->ErrorsAreFatal &&
      !Mapping.hasNoErrorAsFatal())
    Result = SeverityFatal;

  if (Rec && !Rec->isShownInSystemHeaders() && Loc.isValid() &&
      State->SystemWarningsSuppressed && Diag.hasSourceManager()) {
    SourceManager &SM = Diag.getSourceManager();
    SourceLocation ExpLoc = SM.getExpansionLoc(Loc);
    unsigned Kind = SM.getFileCharacteristic(ExpLoc);
    if (Kind != 0 && Kind != 3)
      return SeverityIgnored;
  }
  return Result;
}

bool DiagnosticIDs::isUnrecoverable(unsigned DiagID) const {
  if (DiagID >= diag::DIAG_UPPER_LIMIT)
    return true;
  // "%0 is unavailable" and its variant stay recoverable.
  if (DiagID == 3745 || DiagID == 3747)
    return false;
  const StaticDiagInfoRec *Rec = GetDiagInfo(DiagID);
  if (!Rec)
    return true;
  if (Rec->getClass() < ClassError)
    return false;
  if (getCategoryNameFromID(Rec->getCategory()).startswith("ARC "))
    return false;
  return true;
}

bool DiagnosticIDs::getDiagnosticsInGroup(
    diag::Flavor Flavor, ovra::StringRef Group,
    ovra::SmallVectorImpl<unsigned> &Diags) const {
  const GroupTable &Table = getGroupTable();
  size_t Index = Table.find(Group);
  if (Index == 0)
    return true;

  // Returns true when nothing of the flavor was found below the group.
  struct Collector {
    const GroupTable &Table;
    diag::Flavor Flavor;
    ovra::SmallVectorImpl<unsigned> &Out;
    unsigned Depth = 0;

    bool collect(size_t Idx) {
      const WarningGroup &G = Table.Groups[Idx];
      if (G.Members.empty() && G.SubGroups.empty())
        return Flavor == diag::FlavorRemark;
      // A cycle in the subgroup rows would otherwise recurse forever.
      if (Depth > Table.Groups.size())
        return true;
      bool NotFound = true;
      for (unsigned ID : G.Members) {
        if (DiagnosticIDs::getFlavor(ID) != Flavor)
          continue;
        Out.push_back(ID);
        NotFound = false;
      }
      ++Depth;
      for (size_t Sub : G.SubGroups)
        NotFound &= collect(Sub);
      --Depth;
      return NotFound;
    }
  };
  Collector C{Table, Flavor, Diags};
  return C.collect(Index);
}

bool DiagnosticIDs::ProcessDiag(DiagnosticsEngine &Diag) const {
  unsigned DiagID = Diag.CurrentId;
  bool IsCustom = DiagID >= diag::DIAG_UPPER_LIMIT;
  const StaticDiagInfoRec *Rec = IsCustom ? nullptr : GetDiagInfo(DiagID);

  Level L;
  if (IsCustom)
    L = getDiagnosticLevel(DiagID, Diag.CurrentLocation, Diag);
  else if (Rec && Rec->getClass() == ClassNote)
    L = LevelNote;
  else
    L = toLevel(getDiagnosticSeverity(DiagID, Diag.CurrentLocation, Diag));

  bool IsErrorLevel = L == LevelError || L == LevelFatal;
  bool Unrecoverable = IsErrorLevel && isUnrecoverable(DiagID);
  if (IsErrorLevel) {
    ++Diag.TrapErrorCount;
    if (Unrecoverable)
      ++Diag.TrapUnrecoverableCount;
  }

  if (Diag.SilenceAll)
    return false;

  if (L != LevelNote) {
    if (Diag.LastLevel == LevelFatal)
      Diag.HadFatalError = true;
    Diag.LastLevel = L;
  }

  DiagnosticConsumer *Client = Diag.Consumer;
  if (Diag.HadFatalError && Diag.SilenceAfterFatal) {
    if (IsErrorLevel && Client && Client->includeInCounts())
      ++Diag.ErrorCount;
    return false;
  }

  if (L == LevelIgnored || (L == LevelNote && Diag.LastLevel == LevelIgnored))
    return false;

  if (IsErrorLevel) {
    if (IsCustom) {
      Diag.HadUnrecoverableError = true;
    } else {
      if (Unrecoverable)
        Diag.HadUnrecoverableError = true;
      if (!Rec || Rec->getDefaultSeverity() == SeverityError ||
          Rec->getDefaultSeverity() == SeverityFatal)
        Diag.HadUncompilableError = true;
    }
    Diag.HadError = true;
    if (Client && Client->includeInCounts())
      ++Diag.ErrorCount;

    if (Diag.MaxErrors != 0 && L == LevelError &&
        Diag.ErrorCount > Diag.MaxErrors) {
      Diag.SetDelayedDiagnostic(diag::fatal_too_many_errors);
      return false;
    }
  }

  if (DiagID == diag::fatal_too_many_errors)
    Diag.HadFatalError = true;

  if (Client) {
    Client->handleDiagnostic(L, Diagnostic(&Diag));
    if (Client->includeInCounts() && L == LevelWarning)
      ++Diag.WarningCount;
  }
  Diag.CurrentId = diag::NoDiagnostic;
  return true;
}

void DiagnosticIDs::EmitDiag(DiagnosticsEngine &Diag, Level L) const {
  if (DiagnosticConsumer *Client = Diag.Consumer) {
    Client->handleDiagnostic(L, Diagnostic(&Diag));
    if (Client->includeInCounts() && L == LevelWarning)
      ++Diag.WarningCount;
  }
  Diag.CurrentId = diag::NoDiagnostic;
}
