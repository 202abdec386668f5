//===- SourceMgr.cpp - Buffers and caret-style diagnostics ----------------===//

#include "Style/yaml/SourceMgr.h"

#include "Foundation/raw_ostream.h"

#include <algorithm>
#include <cstring>

using namespace ovra;

// The source, caret and fix-it lines all expand tabs with this width; they line up only while they
// share it.
static const unsigned TabStop = 8;

bool SMFixIt::operator<(const SMFixIt &Other) const {
  // Sorted order is what lets buildFixItLine place texts from left to right. std::less gives a
  // total order even for pointers into different buffers, which the built-in < does not promise.
  if (Range.Start.getPointer() != Other.Range.Start.getPointer())
    return std::less<const char *>()(Range.Start.getPointer(),
                                     Other.Range.Start.getPointer());
  if (Range.End.getPointer() != Other.Range.End.getPointer())
    return std::less<const char *>()(Range.End.getPointer(),
                                     Other.Range.End.getPointer());
  return StringRef(Text).compare(Other.Text) < 0;
}

SourceMgr::~SourceMgr() = default;

unsigned SourceMgr::addBuffer(std::unique_ptr<MemoryBuffer> F,
                              SMLoc IncludeLoc) {
  SrcBuffer NB;
  NB.Buffer = std::move(F);
  NB.IncludeLoc = IncludeLoc;
  // Growing the vector moves the owning pointers, not the MemoryBuffer objects, so positions
  // handed out earlier stay valid. IDs stay valid too, since buffers are only ever appended.
  Buffers.push_back(std::move(NB));
  return unsigned(Buffers.size());
}

unsigned SourceMgr::findBuffer(SMLoc Loc) const {
  const char *Ptr = Loc.getPointer();
  if (!Ptr)
    return 0;
  // The library comparison is used because Ptr is tested against buffers it may not point into.
  std::less_equal<const char *> LE;
  for (unsigned I = 0, E = unsigned(Buffers.size()); I != E; ++I) {
    const MemoryBuffer *B = Buffers[I].Buffer.get();
    // The end is included: a position just past the last byte belongs here.
    if (LE(B->getBufferStart(), Ptr) && LE(Ptr, B->getBufferEnd()))
      return I + 1;
  }
  return 0;
}

std::pair<unsigned, unsigned>
SourceMgr::getLineAndColumn(SMLoc Loc, unsigned BufferID) const {
  // A caller that passes an ID itself must make sure that Loc lies in that buffer; only the ID's
  // range is checked below.
  if (BufferID == 0)
    BufferID = findBuffer(Loc);
  if (BufferID == 0 || BufferID > Buffers.size())
    return {0, 0};

  const MemoryBuffer *Buf = Buffers[BufferID - 1].Buffer.get();
  const char *BufStart = Buf->getBufferStart();
  const char *Ptr = Loc.getPointer();

  const char *From = BufStart;
  unsigned Line = 1;
  if (LineCache && LineCache->BufferID == BufferID && LineCache->Pos <= Ptr) {
    From = LineCache->Pos;
    Line = LineCache->Line;
  }
  // memchr finds the line feeds a word at a time.
  size_t Left = size_t(Ptr - From);
  while (Left) {
    const void *NL = std::memchr(From, '\n', Left);
    if (!NL)
      break;
    // With "a\nb\nc" and Ptr at 'c', the feeds at offsets 1 and 3 raise Line from 1 to 3. A feed
    // at Ptr itself is not counted, as it still belongs to the line it ends.
    ++Line;
    const char *After = static_cast<const char *>(NL) + 1;
    Left -= size_t(After - From);
    From = After;
  }

  if (!LineCache)
    LineCache.reset(new LineCacheTy());
  LineCache->BufferID = BufferID;
  // This is written even though the method is const, so calls on one manager from several threads
  // need outside locking.
  LineCache->Pos = Ptr;
  LineCache->Line = Line;

  // A carriage return alone also starts a new column count.
  const char *P = Ptr;
  while (P != BufStart && P[-1] != '\n' && P[-1] != '\r')
    --P;
  return {Line, unsigned(Ptr - P) + 1};
}

void SourceMgr::PrintIncludeStack(SMLoc IncludeLoc, raw_ostream &OS) const {
  // Walk outwards first so the outermost inclusion prints first; an
  // explicit list keeps deep include chains off the call stack.
  SmallVector<SMLoc, 4> Chain;
  SmallVector<unsigned, 4> ChainIDs;
  while (IncludeLoc.isValid()) {
    unsigned ID = findBuffer(IncludeLoc);
    if (ID == 0)
      break;
    Chain.push_back(IncludeLoc);
    ChainIDs.push_back(ID);
    // Each step moves to the place where the current buffer was included; a top-level buffer has a
    // null position, which ends the loop.
    IncludeLoc = Buffers[ID - 1].IncludeLoc;
    if (Chain.size() > Buffers.size())
      break; // A cycle of include positions; stop rather than spin.
  }
  for (size_t I = Chain.size(); I-- > 0;) {
    unsigned ID = ChainIDs[I];
    OS << "Included from " << Buffers[ID - 1].Buffer->getBufferIdentifier()
       << ":" << getLineAndColumn(Chain[I], ID).first << ":\n";
  }
}

SMDiagnostic SourceMgr::GetMessage(SMLoc Loc, DiagKind Kind, const Twine &Msg,
                                   ArrayRef<SMRange> Ranges,
                                   ArrayRef<SMFixIt> FixIts) const {
  std::vector<std::pair<unsigned, unsigned>> ColRanges;
  unsigned ID = findBuffer(Loc);
  if (ID == 0) {
    // No location (or one outside every buffer, which is treated alike).
    return SMDiagnostic(*this, SMLoc(), "<unknown>", 0, -1, Kind, Msg.str(),
                        StringRef(), ColRanges, FixIts);
  }

  const MemoryBuffer *CurMB = Buffers[ID - 1].Buffer.get();
  const char *BufStart = CurMB->getBufferStart();
  const char *BufEnd = CurMB->getBufferEnd();
  const char *Ptr = Loc.getPointer();

  // Stops at the same characters as the column scan in getLineAndColumn. The two must agree, since
  // print finds the line start again as Location minus Column.
  const char *LineStart = Ptr;
  while (LineStart != BufStart && LineStart[-1] != '\n' &&
         LineStart[-1] != '\r')
    --LineStart;
  const char *LineEnd = Ptr;
  while (LineEnd != BufEnd && LineEnd[0] != '\n' && LineEnd[0] != '\r')
    ++LineEnd;
  StringRef LineStr(LineStart, size_t(LineEnd - LineStart));

  std::less<const char *> LT;
  for (const SMRange &R : Ranges) {
    if (!R.isValid())
      continue;
    const char *S = R.Start.getPointer();
    const char *E = R.End.getPointer();
    // Keep only ranges that touch this line, clipped to it.
    if (LT(LineEnd, S) || LT(E, LineStart))
      continue;
    // Columns are 0-based byte offsets with an exclusive end. A range that starts on an earlier
    // line and ends 4 bytes into this one becomes (0, 4).
    if (LT(S, LineStart))
      S = LineStart;
    if (LT(LineEnd, E))
      E = LineEnd;
    ColRanges.push_back(
        std::make_pair(unsigned(S - LineStart), unsigned(E - LineStart)));
  }

  std::pair<unsigned, unsigned> LineAndCol = getLineAndColumn(Loc, ID);
  // SMDiagnostic stores a 0-based column, hence the -1; print adds the 1 back.
  return SMDiagnostic(*this, Loc, CurMB->getBufferIdentifier(),
                      int(LineAndCol.first), int(LineAndCol.second) - 1, Kind,
                      Msg.str(), LineStr, ColRanges, FixIts);
}

void SourceMgr::PrintMessage(raw_ostream &OS, const SMDiagnostic &Diagnostic,
                             bool ShowColors) const {
  // The handler replaces all output, the include stack as well, so it must print that itself if
  // wanted.
  if (DiagHandler) {
    DiagHandler(Diagnostic, DiagContext);
    return;
  }
  if (Diagnostic.getLoc().isValid()) {
    unsigned ID = findBuffer(Diagnostic.getLoc());
    if (ID)
      PrintIncludeStack(Buffers[ID - 1].IncludeLoc, OS);
  }
  Diagnostic.print(nullptr, OS, ShowColors);
}

void SourceMgr::PrintMessage(raw_ostream &OS, SMLoc Loc, DiagKind Kind,
                             const Twine &Msg, ArrayRef<SMRange> Ranges,
                             ArrayRef<SMFixIt> FixIts, bool ShowColors) const {
  PrintMessage(OS, GetMessage(Loc, Kind, Msg, Ranges, FixIts), ShowColors);
}

void SourceMgr::PrintMessage(SMLoc Loc, DiagKind Kind, const Twine &Msg,
                             ArrayRef<SMRange> Ranges, ArrayRef<SMFixIt> FixIts,
                             bool ShowColors) const {
  PrintMessage(errs(), Loc, Kind, Msg, Ranges, FixIts, ShowColors);
}

//===----------------------------------------------------------------------===//
// SMDiagnostic
//===----------------------------------------------------------------------===//

SMDiagnostic::SMDiagnostic(const SourceMgr &SM, SMLoc L, StringRef FN, int Ln,
                           int Col, SourceMgr::DiagKind Knd, StringRef Msg,
                           StringRef LineStr,
                           ArrayRef<std::pair<unsigned, unsigned>> Ranges,
                           ArrayRef<SMFixIt> Hints)
    : Sources(&SM), Location(L), BufferName(FN), Line(Ln), Column(Col),
      Kind(Knd), Message(Msg), LineText(LineStr),
      ColumnRanges(Ranges.begin(), Ranges.end()),
      FixIts(Hints.begin(), Hints.end()) {
  // buildFixItLine relies on this order: it tracks only the end of the last text it placed.
  std::sort(FixIts.begin(), FixIts.end());
}

// Places the fix-it texts on their own line and marks what they replace.
static void buildFixItLine(std::string &CaretLine, std::string &FixItLine,
                           ArrayRef<SMFixIt> FixIts, const char *LineStart,
                           const char *LineEnd) {
  std::less<const char *> LT;
  size_t PrevHintEndCol = 0;
  for (const SMFixIt &Fix : FixIts) {
    StringRef Text = Fix.getText();
    // A line break or tab would upset the one-line column layout, so such a fix-it is left out,
    // its '~' marks included.
    if (Text.find_first_of("\n\r\t") != StringRef::npos)
      continue;
    SMRange R = Fix.getRange();
    const char *S = R.Start.getPointer();
    const char *E = R.End.getPointer();
    if (LT(LineEnd, S) || LT(E, LineStart))
      continue;

    size_t FirstCol = LT(S, LineStart) ? 0 : size_t(S - LineStart);
    // A text that would run into the previous one goes one blank after it.
    size_t HintCol = FirstCol;
    // Two insertions at column 5, the first "foo", show this: "foo" ends at 8, and as 5 < 8 the
    // second text goes to 9.
    if (HintCol < PrevHintEndCol)
      HintCol = PrevHintEndCol + 1;
    size_t LastModified = HintCol + Text.size();
    if (LastModified > FixItLine.size())
      FixItLine.resize(LastModified, ' ');
    std::copy(Text.begin(), Text.end(), FixItLine.begin() + HintCol);
    PrevHintEndCol = LastModified;

    // Marks cover the replaced range, not the possibly shifted text, and are clipped to the line.
    // A pure insertion has equal ends and adds no marks.
    size_t LastCol =
        LT(E, LineEnd) ? size_t(E - LineStart) : size_t(LineEnd - LineStart);
    for (size_t C = FirstCol; C < LastCol && C < CaretLine.size(); ++C)
      CaretLine[C] = '~';
  }
}

static void printSourceLine(raw_ostream &S, StringRef LineContents) {
  unsigned OutCol = 0;
  for (char C : LineContents) {
    // OutCol counts printed columns, not bytes. In "ab\tc" the tab starts at column 2 and gives
    // six blanks, so 'c' lands on column 8; a tab already at a stop gives a full eight.
    if (C != '\t') {
      S << C;
      ++OutCol;
      continue;
    }
    // A tab is one blank, then blanks up to the next tab stop.
    do {
      S << ' ';
      ++OutCol;
    } while (OutCol % TabStop != 0);
  }
  S << '\n';
}

void SMDiagnostic::print(const char *ProgName, raw_ostream &S, bool ShowColors,
                         bool ShowKindLabel) const {
  // Colours need both the caller's wish and a stream that supports them; each later colour change
  // tests this one flag.
  bool UseColors = ShowColors && S.has_colors();
  if (UseColors)
    S.changeColor(raw_ostream::SAVEDCOLOR, true);

  if (ProgName && ProgName[0])
    S << ProgName << ": ";

  if (!BufferName.empty()) {
    if (BufferName == "-")
      S << "<stdin>";
    else
      S << BufferName;
    if (Line != -1) {
      S << ':' << Line;
      if (Column != -1)
        S << ':' << (Column + 1);
    }
    S << ": ";
  }

  if (ShowKindLabel) {
    raw_ostream::Colors Color = raw_ostream::RED;
    const char *Word = "error: ";
    switch (Kind) {
    case SourceMgr::DK_Error:
      break;
    case SourceMgr::DK_Warning:
      Color = raw_ostream::MAGENTA;
      Word = "warning: ";
      break;
    case SourceMgr::DK_Remark:
      Color = raw_ostream::BLUE;
      Word = "remark: ";
      break;
    case SourceMgr::DK_Note:
      Color = raw_ostream::BLACK;
      Word = "note: ";
      break;
    }
    if (UseColors)
      S.changeColor(Color, true);
    S << Word;
    if (UseColors) {
      S.resetColor();
      // The reset after the label also drops the bold set at the start, so it is switched on again
      // for the message.
      S.changeColor(raw_ostream::SAVEDCOLOR, true);
    }
  }

  S << Message << '\n';
  if (UseColors)
    S.resetColor();

  // Diagnostics built without a source manager have both at -1; those from GetMessage without a
  // location have only Column at -1.
  if (Line == -1 || Column == -1)
    return;

  // No caret line for multi-byte characters: byte columns would not line up.
  for (char C : LineText) {
    if (static_cast<unsigned char>(C) >= 0x80) {
      printSourceLine(S, LineText);
      return;
    }
  }

  const size_t N = LineText.size();
  // One cell more than the text, so that the caret can stand just past the last character, as for
  // an error at the end of a line.
  std::string CaretLine(N + 1, ' ');
  for (const auto &R : ColumnRanges) {
    size_t End = std::min<size_t>(R.second, N + 1);
    for (size_t C = R.first; C < End; ++C)
      CaretLine[C] = '~';
  }

  std::string FixItLine;
  if (!FixIts.empty()) {
    // Fix-its hold pointers rather than columns, so the line start is rebuilt from the location to
    // turn them into offsets.
    const char *LineStart = Location.getPointer() - Column;
    buildFixItLine(CaretLine, FixItLine, FixIts, LineStart, LineStart + N);
  }

  // Written after the range and fix-it marks so that the caret shows on top of any '~'.
  CaretLine[std::min<size_t>(size_t(Column), N)] = '^';
  // Trailing blanks go; the caret guarantees that at least one character remains.
  CaretLine.erase(CaretLine.find_last_not_of(' ') + 1);

  printSourceLine(S, LineText);

  if (UseColors)
    S.changeColor(raw_ostream::GREEN, true);
  unsigned OutCol = 0;
  for (size_t I = 0, E = CaretLine.size(); I != E; ++I) {
    if (I >= N || LineText[I] != '\t') {
      S << CaretLine[I];
      ++OutCol;
      continue;
    }
    // The mark is repeated over the tab's full width to stay under the expanded source line: a
    // caret on a tab at column 0 prints as eight '^'.
    do {
      S << CaretLine[I];
      ++OutCol;
    } while (OutCol % TabStop != 0);
  }
  S << '\n';
  if (UseColors)
    S.resetColor();

  // Empty when there were no fix-its or none of them could be placed on this line.
  if (FixItLine.empty())
    return;
  OutCol = 0;
  for (size_t I = 0, E = FixItLine.size(); I < E; ++I) {
    if (I >= N || LineText[I] != '\t') {
      S << FixItLine[I];
      ++OutCol;
      continue;
    }
    // Keep a replacement's characters together across the tab.
    do {
      S << FixItLine[I];
      if (FixItLine[I] != ' ')
        ++I;
      ++OutCol;
    } while (OutCol % TabStop != 0 && I != E);
  }
  S << '\n';
}
