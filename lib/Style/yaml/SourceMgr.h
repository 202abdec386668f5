//===- SourceMgr.h - Buffers and caret-style diagnostics -------*- C++ -*-===//
//
// SourceMgr owns named text buffers, maps a position (SMLoc, a pointer into
// one of them) to line and column, and prints "name:line:col: kind: msg",
// the source line and a caret line. Positions are valid while the manager
// lives; SMDiagnostic owns copies of everything it prints.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_STYLE_YAML_SOURCEMGR_H
#define OVRA_STYLE_YAML_SOURCEMGR_H

#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"
#include "System/MemoryBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ovra {

class raw_ostream;
class SMDiagnostic;

/// A position in a registered buffer; null means "no location".
class SMLoc {
  const char *Ptr = nullptr;

public:
  SMLoc() = default;
  static SMLoc getFromPointer(const char *P) {
    SMLoc L;
    L.Ptr = P;
    return L;
  }
  bool isValid() const { return Ptr != nullptr; }
  const char *getPointer() const { return Ptr; }
  bool operator==(const SMLoc &RHS) const { return Ptr == RHS.Ptr; }
  bool operator!=(const SMLoc &RHS) const { return Ptr != RHS.Ptr; }
};

/// A span of positions; valid when Start is not null.
class SMRange {
public:
  SMLoc Start, End;

  SMRange() = default;
  SMRange(SMLoc St, SMLoc En) : Start(St), End(En) {}
  bool isValid() const { return Start.isValid(); }
};

/// A suggested edit: replace Range by Text.
class SMFixIt {
  SMRange Range;
  std::string Text;

public:
  SMFixIt(SMRange R, const Twine &Replacement)
      : Range(R), Text(Replacement.str()) {}
  SMFixIt(SMLoc Loc, const Twine &Insertion)
      : Range(Loc, Loc), Text(Insertion.str()) {}

  StringRef getText() const { return Text; }
  SMRange getRange() const { return Range; }

  /// By range start, then range end, then text (byte-wise).
  bool operator<(const SMFixIt &Other) const;
};

class SourceMgr {
public:
  enum DiagKind : uint32_t {
    DK_Error = 0,
    DK_Warning = 1,
    DK_Remark = 2,
    DK_Note = 3
  };

  /// Receives each diagnostic instead of it being printed.
  using DiagHandlerTy = void (*)(const SMDiagnostic &, void *Context);

  struct SrcBuffer {
    std::unique_ptr<MemoryBuffer> Buffer;
    /// Where the buffer was included from; null for a top-level buffer.
    SMLoc IncludeLoc;
  };

  SourceMgr() = default;
  // Not copyable: positions point into the owned buffers.
  SourceMgr(const SourceMgr &) = delete;
  SourceMgr &operator=(const SourceMgr &) = delete;
  ~SourceMgr();

  /// Appends a buffer; returns its ID (index + 1).
  unsigned addBuffer(std::unique_ptr<MemoryBuffer> F, SMLoc IncludeLoc);

  /// The ID of the first buffer holding Loc (its end included), or 0.
  unsigned findBuffer(SMLoc Loc) const;

  unsigned getNumBuffers() const { return unsigned(Buffers.size()); }
  const MemoryBuffer *getMemoryBuffer(unsigned ID) const {
    return Buffers[ID - 1].Buffer.get();
  }
  SMLoc getIncludeLoc(unsigned ID) const { return Buffers[ID - 1].IncludeLoc; }

  void setDiagnosticHandler(DiagHandlerTy DH, void *Ctx = nullptr) {
    DiagHandler = DH;
    DiagContext = Ctx;
  }
  DiagHandlerTy getDiagHandler() const { return DiagHandler; }
  void *getDiagContext() const { return DiagContext; }

  /// 1-based line and 1-based column of Loc. BufferID 0: look it up.
  /// A position outside every buffer gives (0, 0).
  std::pair<unsigned, unsigned> getLineAndColumn(SMLoc Loc,
                                                 unsigned BufferID = 0) const;

  /// Prints "Included from name:line:" lines, outermost first.
  void PrintIncludeStack(SMLoc IncludeLoc, raw_ostream &OS) const;

  SMDiagnostic GetMessage(SMLoc Loc, DiagKind Kind, const Twine &Msg,
                          ArrayRef<SMRange> Ranges = {},
                          ArrayRef<SMFixIt> FixIts = {}) const;

  /// Hands the diagnostic to the handler, or prints it (with its include
  /// stack) to OS.
  void PrintMessage(raw_ostream &OS, SMLoc Loc, DiagKind Kind, const Twine &Msg,
                    ArrayRef<SMRange> Ranges = {},
                    ArrayRef<SMFixIt> FixIts = {},
                    bool ShowColors = true) const;
  /// The same on standard error.
  void PrintMessage(SMLoc Loc, DiagKind Kind, const Twine &Msg,
                    ArrayRef<SMRange> Ranges = {},
                    ArrayRef<SMFixIt> FixIts = {},
                    bool ShowColors = true) const;
  /// Prints an already built diagnostic (or hands it to the handler).
  void PrintMessage(raw_ostream &OS, const SMDiagnostic &Diagnostic,
                    bool ShowColors = true) const;

private:
  struct LineCacheTy {
    unsigned BufferID;
    const char *Pos;
    unsigned Line;
  };

  std::vector<SrcBuffer> Buffers;
  // Mutable: lookups from const printers still refresh the cache.
  mutable std::unique_ptr<LineCacheTy> LineCache;
  DiagHandlerTy DiagHandler = nullptr;
  void *DiagContext = nullptr;
};

/// One built diagnostic, ready to print.
class SMDiagnostic {
  const SourceMgr *Sources = nullptr;
  SMLoc Location;
  std::string BufferName;
  int Line = 0;
  int Column = 0;
  SourceMgr::DiagKind Kind = SourceMgr::DK_Error;
  std::string Message;
  std::string LineText;
  std::vector<std::pair<unsigned, unsigned>> ColumnRanges;
  SmallVector<SMFixIt, 4> FixIts;

public:
  SMDiagnostic() = default;
  /// A diagnostic without a source manager (no line text).
  SMDiagnostic(StringRef Filename, SourceMgr::DiagKind Knd, StringRef Msg)
      : BufferName(Filename), Line(-1), Column(-1), Kind(Knd), Message(Msg) {}
  SMDiagnostic(const SourceMgr &SM, SMLoc L, StringRef FN, int Line, int Col,
               SourceMgr::DiagKind Kind, StringRef Msg, StringRef LineStr,
               ArrayRef<std::pair<unsigned, unsigned>> Ranges,
               ArrayRef<SMFixIt> FixIts = {});

  const SourceMgr *getSourceMgr() const { return Sources; }
  SMLoc getLoc() const { return Location; }
  StringRef getFilename() const { return BufferName; }
  int getLineNo() const { return Line; }
  int getColumnNo() const { return Column; }
  SourceMgr::DiagKind getKind() const { return Kind; }
  StringRef getMessage() const { return Message; }
  StringRef getLineContents() const { return LineText; }
  ArrayRef<std::pair<unsigned, unsigned>> getRanges() const {
    return ColumnRanges;
  }
  ArrayRef<SMFixIt> getFixIts() const { return FixIts; }

  /// Writes the diagnostic; ProgName null or empty writes no program prefix.
  void print(const char *ProgName, raw_ostream &S, bool ShowColors = true,
             bool ShowKindLabel = true) const;
};

} // end namespace ovra

#endif // OVRA_STYLE_YAML_SOURCEMGR_H
