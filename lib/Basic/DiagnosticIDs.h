//===- DiagnosticIDs.h - Static diagnostic table and levels ----*- C++ -*-===//
//
// The numbering of diagnostics (rows of DiagnosticKinds.def), their
// classes, severities and groups, and DiagnosticIDs: the decision logic that
// turns a diagnostic number into the level handed to a consumer. The table
// is immutable static data; DiagnosticIDs is shared between engines by a
// plain intrusive reference count.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_DIAGNOSTICIDS_H
#define TRESK_BASIC_DIAGNOSTICIDS_H

#include "Basic/SourceLocation.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tresk {

class DiagnosticsEngine;

/// Severity of a diagnostic in one severity state; 0 means unset.
enum DiagnosticSeverity : unsigned {
  SeverityIgnored = 1,
  SeverityRemark = 2,
  SeverityWarning = 3,
  SeverityError = 4,
  SeverityFatal = 5
};

/// The class a static diagnostic was declared with.
enum DiagnosticClass : unsigned {
  ClassNote = 1,
  ClassRemark = 2,
  ClassWarning = 3,
  ClassExtension = 4,
  ClassError = 5
};

namespace diag {

enum : unsigned {
  /// First ID of the custom diagnostics; static IDs lie below it.
  DIAG_UPPER_LIMIT = 6570,
  /// Stands for "no diagnostic".
  NoDiagnostic = 0xFFFFFFFFu
};

/// The static diagnostic IDs, by name.
enum Kind : unsigned {
#define DIAG(ID, NAME, CLASS, SEVERITY, GROUP, SFINAE, NOWERROR,               \
             SHOWINSYSHEADER, CATEGORY, TEXT)                                  \
  NAME = ID,
#include "Basic/DiagnosticKinds.def"
};

enum Flavor : unsigned { FlavorWarningOrError = 0, FlavorRemark = 1 };

} // namespace diag

/// The mapping of one diagnostic in one severity state: one byte holding
/// the severity (bits 0-2) and four flags.
class DiagnosticMapping {
  uint8_t Bits = 0;

  enum : uint8_t {
    SeverityMask = 0x07,
    SetByUserBit = 0x08,
    SetByPragmaBit = 0x10,
    NoWarningAsErrorBit = 0x20,
    NoErrorAsFatalBit = 0x40
  };

  void setBit(uint8_t B, bool V) {
    Bits = static_cast<uint8_t>(V ? (Bits | B) : (Bits & ~B));
  }

public:
  static DiagnosticMapping Make(unsigned Severity, bool IsUser, bool IsPragma) {
    DiagnosticMapping M;
    M.setSeverity(Severity);
    M.setBit(SetByUserBit, IsUser);
    M.setBit(SetByPragmaBit, IsPragma);
    return M;
  }

  unsigned getSeverity() const { return Bits & SeverityMask; }
  void setSeverity(unsigned S) {
    Bits = static_cast<uint8_t>((Bits & ~SeverityMask) | (S & SeverityMask));
  }
  bool isUser() const { return Bits & SetByUserBit; }
  bool isPragma() const { return Bits & SetByPragmaBit; }
  bool hasNoWarningAsError() const { return Bits & NoWarningAsErrorBit; }
  void setNoWarningAsError(bool V) { setBit(NoWarningAsErrorBit, V); }
  bool hasNoErrorAsFatal() const { return Bits & NoErrorAsFatalBit; }
  void setNoErrorAsFatal(bool V) { setBit(NoErrorAsFatalBit, V); }
  uint8_t getRaw() const { return Bits; }
};

/// One record of the static table.
struct StaticDiagInfoRec {
  uint16_t DiagID;
  /// Bits 0-2 default severity, 3-5 class, 6-7 substitution-failure
  /// response, 8 no-warning-as-error, 9 shown in system headers,
  /// 10-15 category.
  uint16_t Desc;
  uint16_t TextLen;
  const char *Text;
  const char *GroupName; // "" for none

  unsigned getDefaultSeverity() const { return Desc & 7u; }
  unsigned getClass() const { return (Desc >> 3) & 7u; }
  unsigned getSFINAE() const { return (Desc >> 6) & 3u; }
  bool isNoWarningAsError() const { return (Desc >> 8) & 1u; }
  bool isShownInSystemHeaders() const { return (Desc >> 9) & 1u; }
  unsigned getCategory() const { return (Desc >> 10) & 63u; }
  ovra::StringRef getText() const { return ovra::StringRef(Text, TextLen); }
};

/// The record of a static ID, or null (IDs 0, from DIAG_UPPER_LIMIT on, and
/// IDs without a row).
const StaticDiagInfoRec *GetDiagInfo(unsigned DiagID);

/// All static records in ascending ID order.
ovra::ArrayRef<StaticDiagInfoRec> getStaticDiagInfos();

/// Shared decision logic and the (always empty here) custom-diagnostic
/// table. Plain, non-atomic reference count.
class DiagnosticIDs {
public:
  enum Level {
    LevelIgnored = 0,
    LevelNote = 1,
    LevelRemark = 2,
    LevelWarning = 3,
    LevelError = 4,
    LevelFatal = 5
  };

  DiagnosticIDs();
  ~DiagnosticIDs();
  DiagnosticIDs(const DiagnosticIDs &) = delete;
  DiagnosticIDs &operator=(const DiagnosticIDs &) = delete;

  void Retain() const { ++RefCount; }
  void Release() const {
    if (--RefCount == 0)
      delete this;
  }
  unsigned getRefCount() const { return RefCount; }

  /// Registers a custom diagnostic (IDs from DIAG_UPPER_LIMIT on); the same
  /// level and text give the same ID.
  unsigned getCustomDiagID(Level L, ovra::StringRef Message);

  /// The message text of a static or custom ID; empty when unknown.
  ovra::StringRef getDescription(unsigned DiagID) const;

  static bool isBuiltinNote(unsigned DiagID);
  static bool isBuiltinWarningOrExtension(unsigned DiagID);
  static bool isBuiltinExtensionDiag(unsigned DiagID);
  static unsigned getCategoryNumberForDiag(unsigned DiagID);
  /// Name of a category number; numbers 33 and above give "".
  static ovra::StringRef getCategoryNameFromID(unsigned CategoryID);
  /// The group a static diagnostic belongs to, "" for none.
  static ovra::StringRef getWarningOptionForDiag(unsigned DiagID);
  static diag::Flavor getFlavor(unsigned DiagID);

  Level getDiagnosticLevel(unsigned DiagID, SourceLocation Loc,
                           const DiagnosticsEngine &Diag) const;
  unsigned getDiagnosticSeverity(unsigned DiagID, SourceLocation Loc,
                                 const DiagnosticsEngine &Diag) const;

  /// Appends the IDs of the named group (and its subgroups) of the given
  /// flavor. Returns true when the group is unknown or yields nothing.
  bool getDiagnosticsInGroup(diag::Flavor Flavor, ovra::StringRef Group,
                             ovra::SmallVectorImpl<unsigned> &Diags) const;

  /// Decides the current diagnostic of Diag, does the error bookkeeping and
  /// hands it to the consumer. Returns whether it was handed over.
  bool ProcessDiag(DiagnosticsEngine &Diag) const;
  /// Hands the current diagnostic over at level L without bookkeeping.
  void EmitDiag(DiagnosticsEngine &Diag, Level L) const;

private:
  struct CustomDiagInfo {
    std::vector<std::pair<Level, std::string>> Diags;
    std::map<std::pair<Level, std::string>, unsigned> IDs;
  };

  bool isUnrecoverable(unsigned DiagID) const;
  Level toLevel(unsigned Severity) const;

  mutable unsigned RefCount = 0;
  std::unique_ptr<CustomDiagInfo> CustomDiags;
};

} // namespace tresk

#endif // TRESK_BASIC_DIAGNOSTICIDS_H
