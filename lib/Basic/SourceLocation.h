//===- SourceLocation.h - Positions in the source offset space -*- C++ -*-===//
//
// Plain value types naming positions in a SourceManager's single 31-bit
// offset space: SourceLocation (bit 31 marks a macro location), FileID (an
// entry number), SourceRange and CharSourceRange. They own nothing and are
// meaningful only together with the SourceManager that made them.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_SOURCELOCATION_H
#define TRESK_BASIC_SOURCELOCATION_H

#include <cstdint>
#include <string>
#include <utility>

namespace tresk {

class SourceManager;

/// An entry of a SourceManager: 0 is invalid, positive IDs are local
/// entries, -2, -3, ... loaded ones; -1 names nothing.
class FileID {
  int ID = 0;

public:
  FileID() = default;

  bool isValid() const { return ID != 0; }
  bool isInvalid() const { return ID == 0; }

  bool operator==(const FileID &RHS) const { return ID == RHS.ID; }
  bool operator!=(const FileID &RHS) const { return ID != RHS.ID; }
  bool operator<(const FileID &RHS) const { return ID < RHS.ID; }
  bool operator<=(const FileID &RHS) const { return ID <= RHS.ID; }
  bool operator>(const FileID &RHS) const { return ID > RHS.ID; }
  bool operator>=(const FileID &RHS) const { return ID >= RHS.ID; }

  static FileID getSentinel() { return get(-1); }
  unsigned getHashValue() const { return static_cast<unsigned>(ID); }

  /// The raw entry number; for the source manager and for hashing.
  int getOpaqueValue() const { return ID; }
  static FileID get(int V) {
    FileID F;
    F.ID = V;
    return F;
  }
};

/// A 32-bit position: 0 is invalid, bit 31 set marks a position inside a
/// macro expansion entry, the low 31 bits are the offset.
class SourceLocation {
  uint32_t ID = 0;

  static constexpr uint32_t MacroIDBit = 1u << 31;

public:
  SourceLocation() = default;

  bool isFileID() const { return (ID & MacroIDBit) == 0; }
  bool isMacroID() const { return (ID & MacroIDBit) != 0; }

  bool isValid() const { return ID != 0; }
  bool isInvalid() const { return ID == 0; }

  /// The location moved by a signed number of bytes.
  SourceLocation getLocWithOffset(int Offset) const {
    SourceLocation L;
    L.ID = ID + static_cast<uint32_t>(Offset);
    return L;
  }

  /// The offset in the source manager's space (bit 31 cleared).
  uint32_t getOffset() const { return ID & ~MacroIDBit; }

  uint32_t getRawEncoding() const { return ID; }
  static SourceLocation getFromRawEncoding(uint32_t Encoding) {
    SourceLocation L;
    L.ID = Encoding;
    return L;
  }
  /// "file:line:col" (presumed position) or "<invalid loc>"; for messages
  /// and test output.
  std::string printToString(const SourceManager &SM) const;

  const void *getPtrEncoding() const {
    return reinterpret_cast<const void *>(static_cast<uintptr_t>(ID));
  }

  static SourceLocation getFileLoc(uint32_t Offset) {
    SourceLocation L;
    L.ID = Offset & ~MacroIDBit;
    return L;
  }
  static SourceLocation getMacroLoc(uint32_t Offset) {
    SourceLocation L;
    L.ID = Offset | MacroIDBit;
    return L;
  }

  bool operator==(const SourceLocation &RHS) const { return ID == RHS.ID; }
  bool operator!=(const SourceLocation &RHS) const { return ID != RHS.ID; }
  /// Raw encoding order; only meaningful inside one entry.
  bool operator<(const SourceLocation &RHS) const { return ID < RHS.ID; }
};

/// A begin and an end location.
class SourceRange {
  SourceLocation B;
  SourceLocation E;

public:
  SourceRange() = default;
  SourceRange(SourceLocation Loc) : B(Loc), E(Loc) {}
  SourceRange(SourceLocation Begin, SourceLocation End) : B(Begin), E(End) {}

  SourceLocation getBegin() const { return B; }
  SourceLocation getEnd() const { return E; }
  void setBegin(SourceLocation L) { B = L; }
  void setEnd(SourceLocation L) { E = L; }

  bool isValid() const { return B.isValid() && E.isValid(); }
  bool isInvalid() const { return !isValid(); }

  bool operator==(const SourceRange &X) const { return B == X.B && E == X.E; }
  bool operator!=(const SourceRange &X) const { return !(*this == X); }
};

/// A range whose end is either the start of the last token (token range)
/// or one past the last character (character range).
class CharSourceRange {
  SourceRange Range;
  bool IsTokenRange = false;

public:
  CharSourceRange() = default;
  CharSourceRange(SourceRange R, bool IsTokenRange)
      : Range(R), IsTokenRange(IsTokenRange) {}

  static CharSourceRange getTokenRange(SourceRange R) { return {R, true}; }
  static CharSourceRange getCharRange(SourceRange R) { return {R, false}; }
  static CharSourceRange getTokenRange(SourceLocation B, SourceLocation E) {
    return getTokenRange(SourceRange(B, E));
  }
  static CharSourceRange getCharRange(SourceLocation B, SourceLocation E) {
    return getCharRange(SourceRange(B, E));
  }

  bool isTokenRange() const { return IsTokenRange; }
  bool isCharRange() const { return !IsTokenRange; }

  SourceLocation getBegin() const { return Range.getBegin(); }
  SourceLocation getEnd() const { return Range.getEnd(); }
  SourceRange getAsRange() const { return Range; }

  void setBegin(SourceLocation L) { Range.setBegin(L); }
  void setEnd(SourceLocation L) { Range.setEnd(L); }
  void setTokenRange(bool TR) { IsTokenRange = TR; }

  bool isValid() const { return Range.isValid(); }
  bool isInvalid() const { return !isValid(); }
};

/// The result of SourceManager::getPresumedLoc: a file name (null marks an
/// invalid result), a line, a column and an include location.
class PresumedPosition {
  const char *Filename = nullptr;
  unsigned Line = 0;
  unsigned Col = 0;
  SourceLocation IncludeLoc;

public:
  PresumedPosition() = default;
  PresumedPosition(const char *FN, unsigned Ln, unsigned Co, SourceLocation IL)
      : Filename(FN), Line(Ln), Col(Co), IncludeLoc(IL) {}

  bool isInvalid() const { return Filename == nullptr; }
  bool isValid() const { return Filename != nullptr; }

  const char *getFilename() const { return Filename; }
  unsigned getLine() const { return Line; }
  unsigned getColumn() const { return Col; }
  SourceLocation getIncludeLoc() const { return IncludeLoc; }
};

} // namespace tresk

#endif // TRESK_BASIC_SOURCELOCATION_H
