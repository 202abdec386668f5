//===- SourceManagerInternals.h - Line-directive notes ---------*- C++ -*-===//
//
// LineTableInfo holds the line-directive notes of a SourceManager: the file
// names they introduce (interned, numbered in order of first use) and, per
// file, the notes in increasing offset order. Owned by its SourceManager.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_SOURCEMANAGERINTERNALS_H
#define TRESK_BASIC_SOURCEMANAGERINTERNALS_H

#include "Basic/SourceLocation.h"
#include "Basic/SourceManager.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"

#include <deque>
#include <map>
#include <vector>

namespace tresk {

/// One note: from FileOffset on, the presumed line of the next line is
/// LineNo and the presumed file FilenameID (-1 keeps the current name).
struct LineEntry {
  unsigned FileOffset;
  unsigned LineNo;
  int FilenameID;
  SrcMgr::CharacteristicKind FileKind;
  /// Offset in the same file of a virtual include point; 0 for none.
  unsigned IncludeOffset;

  static LineEntry get(unsigned Offs, unsigned Line, int Filename,
                       SrcMgr::CharacteristicKind FileKind,
                       unsigned IncludeOffset) {
    LineEntry E;
    E.FileOffset = Offs;
    E.LineNo = Line;
    E.FilenameID = Filename;
    E.FileKind = FileKind;
    E.IncludeOffset = IncludeOffset;
    return E;
  }
};

class LineTableInfo {
  // Names by first use; map entries never move, so the by-ID vector can
  // point at their NUL-terminated keys.
  ovra::StringMap<unsigned> FilenameIDs;
  std::vector<const char *> FilenamesByID;
  std::map<FileID, std::vector<LineEntry>> LineEntries;

public:
  void clear() {
    FilenameIDs.clear();
    FilenamesByID.clear();
    LineEntries.clear();
  }

  unsigned getLineTableFilenameID(ovra::StringRef Str);
  /// The NUL-terminated name of an ID.
  const char *getFilename(unsigned ID) const { return FilenamesByID[ID]; }
  unsigned getNumFilenames() const {
    return static_cast<unsigned>(FilenamesByID.size());
  }

  /// EntryExit: 0 neither, 1 entering a file, 2 leaving a file.
  void AddLineNote(FileID FID, unsigned Offset, unsigned LineNo, int FilenameID,
                   unsigned EntryExit, SrcMgr::CharacteristicKind FileKind);

  /// The note in effect at Offset, or null.
  const LineEntry *FindNearestLineEntry(FileID FID, unsigned Offset) const;

  const std::vector<LineEntry> *getEntries(FileID FID) const {
    auto It = LineEntries.find(FID);
    return It == LineEntries.end() ? nullptr : &It->second;
  }
};

} // namespace tresk

#endif // TRESK_BASIC_SOURCEMANAGERINTERNALS_H
