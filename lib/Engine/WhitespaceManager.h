//===- WhitespaceManager.h - The one producer of whitespace ----*- C++ -*-===//
//
// The whitespace manager records, for one run of annotated lines, every
// whitespace decision the layout code makes (line breaks and spaces before a
// token, breaks inside a token's text), then sorts the records, aligns
// declarations, assignments, trailing comments and escaped newlines as the
// style asks, and turns each record whose text really changes into a
// replacement. It refers to the tokens, the source manager and the style
// without owning them; all three must outlive it. One manager per run.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_WHITESPACEMANAGER_H
#define TRESK_ENGINE_WHITESPACEMANAGER_H

#include "Basic/SourceLocation.h"
#include "Edits/Replacement.h"
#include "Foundation/Allocator.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/Compiler.h"
#include "Foundation/Error.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/StringSaver.h"
#include "Style/Format.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tresk {

class SourceManager;

namespace format {

struct FormatToken;

class WhitespaceManager {
public:
  WhitespaceManager(const SourceManager &SourceMgr, const FormatStyle &Style,
                    bool CrlfLineEnds)
      : SourceMgr(SourceMgr), Style(Style), CrlfLineEnds(CrlfLineEnds),
        Saver(ChangeArena) {}

  /// Not copyable: changes point at each other (comment heads).
  WhitespaceManager(const WhitespaceManager &) = delete;
  WhitespaceManager &operator=(const WhitespaceManager &) = delete;

  /// Replaces the whitespace before \p Tok by \p Newlines line breaks and
  /// \p Spaces columns, the token then starting at \p StartOfTokenColumn.
  /// Records the token's break decision. A frozen token is left alone.
  void replaceWhitespace(FormatToken &Tok, unsigned Newlines, unsigned Spaces,
                         unsigned StartOfTokenColumn,
                         bool InPPDirective = false);

  /// Keeps the whitespace before \p Tok as it is, while letting the
  /// alignments see the token's column.
  void addUntouchableToken(const FormatToken &Tok, bool InPPDirective);

  /// Adds a ready-made replacement; returns the set's verdict.
  ovra::Error addReplacement(const tooling::Replacement &Replacement);

  /// Replaces \p ReplaceChars bytes at \p Offset bytes into \p Tok's text
  /// by \p PreviousPostfix, \p Newlines line breaks, \p Spaces columns and
  /// \p CurrentPrefix.
  void replaceWhitespaceInToken(const FormatToken &Tok, unsigned Offset,
                                unsigned ReplaceChars,
                                ovra::StringRef PreviousPostfix,
                                ovra::StringRef CurrentPrefix,
                                bool InPPDirective, unsigned Newlines,
                                int Spaces);

  /// Aligns and generates the text of every change; runs once. The set
  /// stays valid as long as the manager.
  const tooling::Replacements &generateReplacements();
  /// generateReplacements, handing the set over instead of a copy of it
  /// (a node and two strings per edit); the manager keeps no edits then,
  /// and no changes either: the set is built once they are freed, so that
  /// the two do not live at once.
  tooling::Replacements takeReplacements();

  /// Tells how many changes the run will record at most, about one per
  /// token not frozen, so that the list is sized to the run rather than to
  /// the file. A guess: more still fit.
  void expectChanges(size_t Count) { ExpectedChanges = Count; }

  /// One whitespace change.
  struct Change {
    /// Orders changes by where their whitespace starts in the file.
    class IsBeforeInFile {
    public:
      explicit IsBeforeInFile(const SourceManager &SourceMgr)
          : SourceMgr(SourceMgr) {}
      bool operator()(const Change &C1, const Change &C2) const;

    private:
      const SourceManager &SourceMgr;
    };

    /// No change: a comment line without a head.
    static constexpr unsigned NoHead = ~0u;

    /// What only a few changes carry, kept aside: for a change inside a
    /// token, the bytes it replaces, the texts it adds around its line
    /// breaks and, for a continuation line of a block comment, the index of
    /// the change where the comment starts; for any change, a value too wide
    /// for the record; and for escaped line breaks, where the line before them
    /// ends.
    struct SideData {
      /// The token whose text the change lies in, or before which it lies.
      const FormatToken *Token;
      SourceRange SourceWhitespace;
      ovra::StringRef PostfixText;
      ovra::StringRef PrefixText;
      // Computed by generateReplacements.
      unsigned CommentHead = NoHead;
      int HeadOffset = 0;
      /// Whether the change lies inside Token's text.
      bool WithinToken = true;
      /// The wide values, where the record holds their marker.
      unsigned LineBreaks = 0;
      unsigned LengthToNext = 0;
      unsigned TokenColumn = 0;
      int SpacesToInsert = 0;
      /// Computed by generateReplacements; kept for every change that has a
      /// side record, and asked only of escaped line breaks.
      unsigned PrevEndColumn = 0;
    };

    /// \p Side is given for a change inside a token and wherever
    /// needsSide says so (else null); it and its texts must outlive the
    /// change (the manager keeps them in its arena).
    /// Unless \p Side says the change lies inside a token, it replaces the
    /// whitespace before \p Tok.
    Change(const FormatToken &Tok, bool EmitReplacement, int SpacesToInsert,
           unsigned TokenColumn, unsigned LineBreaks, SideData *Side,
           bool EscapeNewlines);

    /// The bytes the change replaces.
    SourceRange sourceWhitespace() const;

    /// Text added at the end of the previous line, before the line breaks.
    ovra::StringRef postfixText() const {
      return withinToken() ? inToken()->PostfixText : ovra::StringRef();
    }
    /// Text written after the indentation of the new line.
    ovra::StringRef prefixText() const {
      return withinToken() ? inToken()->PrefixText : ovra::StringRef();
    }
    /// For a continuation line inside a block comment, the index of the
    /// change where the comment starts; NoHead otherwise.
    unsigned commentHead() const {
      return withinToken() ? inToken()->CommentHead : NoHead;
    }
    /// The column offset of such a line from the start of its comment.
    int headOffset() const { return withinToken() ? inToken()->HeadOffset : 0; }
    /// Whether the change lies inside a token's text.
    bool withinToken() const { return side() && side()->WithinToken; }

    /// The token before which the whitespace changes, or inside whose text
    /// the change lies; never null.
    const FormatToken *changedToken() const {
      return side() ? side()->Token
                    : reinterpret_cast<const FormatToken *>(Ref & ~FlagBits);
    }
    /// Where changedToken() is read from: the token or the side record.
    const void *recordAddress() const {
      return reinterpret_cast<const void *>(Ref & ~FlagBits);
    }
    /// What a change inside a token carries; null for the others.
    SideData *inToken() const { return withinToken() ? side() : nullptr; }
    /// What the change keeps aside, if anything.
    SideData *side() const {
      return (Ref & SideBit) ? reinterpret_cast<SideData *>(Ref & ~FlagBits)
                             : nullptr;
    }
    /// The line breaks before the token, counted up to WideLineBreaks:
    /// enough to compare with a few, and read from the record alone.
    unsigned cappedLineBreaks() const { return NarrowLineBreaks; }
    /// The line breaks before the token.
    unsigned lineBreaks() const {
      return NarrowLineBreaks != WideLineBreaks ? NarrowLineBreaks
                                                : side()->LineBreaks;
    }
    /// The bytes from the change's end to the next change on its line, or to
    /// the line's end; computed by generateReplacements.
    unsigned lengthToNext() const {
      return NarrowLengthToNext != WideLength ? NarrowLengthToNext
                                              : side()->LengthToNext;
    }
    /// Text is generated for the change.
    bool emitReplacement() const { return (Ref & EmitBit) != 0; }
    /// The change continues a preprocessor directive: its line breaks are
    /// escaped.
    bool escapeNewlines() const { return (Ref & EscapeBit) != 0; }

    /// The column the token starts in.
    unsigned tokenColumn() const {
      return NarrowTokenColumn != WideColumn ? NarrowTokenColumn
                                             : side()->TokenColumn;
    }
    void setTokenColumn(unsigned Column, ovra::BumpPtrAllocator &Arena) {
      if (OVRA_LIKELY(Column < WideColumn))
        NarrowTokenColumn = Column;
      else
        setWideTokenColumn(Column, Arena);
    }
    /// The columns of whitespace before the token (negative inside a token
    /// where the line is written shorter).
    int spacesToInsert() const {
      return NarrowSpaces != WideSpaces ? int(NarrowSpaces)
                                        : side()->SpacesToInsert;
    }
    void setSpacesToInsert(int Spaces, ovra::BumpPtrAllocator &Arena) {
      KnownAsWritten = false;
      if (OVRA_LIKELY(fitsNarrowSpaces(Spaces)))
        NarrowSpaces = Spaces;
      else
        setWideSpacesToInsert(Spaces, Arena);
    }
    /// For escaped line breaks, the column where the line before them
    /// ends; computed by generateReplacements.
    unsigned prevEndColumn() const {
      assert(escapeNewlines() && cappedLineBreaks() > 0 &&
             "kept for escaped line breaks only");
      return side()->PrevEndColumn;
    }
    /// Only escaped line breaks keep the column: the others drop it.
    void setPrevEndColumn(unsigned Column) {
      if (SideData *S = side())
        S->PrevEndColumn = Column;
    }

    /// Whether a change with these values needs a side record.
    static bool needsSide(unsigned LineBreaks, unsigned TokenColumn, int Spaces,
                          bool EscapeNewlines) {
      return LineBreaks >= WideLineBreaks || TokenColumn >= WideColumn ||
             !fitsNarrowSpaces(Spaces) || (EscapeNewlines && LineBreaks > 0);
    }

    /// Counts from these on are kept aside.
    static constexpr unsigned WideLineBreaks = 0x7f, WideLength = 0xffff,
                              WideColumn = 0xffffff;
    /// Spaces from this marker down are kept aside, as are those above
    /// NarrowSpacesMax.
    static constexpr int WideSpaces = -(1 << 14), NarrowSpacesMax = 1 << 14;

  private:
    friend class WhitespaceManager;
    static bool fitsNarrowSpaces(int Spaces) {
      return Spaces > WideSpaces && Spaces < NarrowSpacesMax;
    }
    /// The side record, made when the change has none yet.
    SideData &widen(ovra::BumpPtrAllocator &Arena);
    OVRA_ATTRIBUTE_NOINLINE void
    setWideTokenColumn(unsigned Column, ovra::BumpPtrAllocator &Arena);
    OVRA_ATTRIBUTE_NOINLINE void
    setWideSpacesToInsert(int Spaces, ovra::BumpPtrAllocator &Arena);

    // One record exists for every token of a run, so it is kept small (16
    // bytes): what only changes inside a token use sits aside, its record
    // naming the token; the replaced bytes of the others are the token's
    // own whitespace; the column of an escaped line break's backslash is
    // derived when the text is written, and the end of the line before it
    // is kept aside (few lines are escaped); the three fixed flags sit in
    // the low bits of the one pointer, which both records' alignment leaves
    // free; and columns, spaces, line-break counts and lengths take a few
    // bits each, a wider one kept aside behind a marker (a few blank lines,
    // a line's length and a column in it are what they count).
    static constexpr uintptr_t SideBit = 1, EmitBit = 2, EscapeBit = 4,
                               FlagBits = 7;
    uintptr_t Ref;
    unsigned NarrowTokenColumn : 24;
    unsigned NarrowLineBreaks : 7;
    // The whitespace before the token already is the line breaks and spaces
    // asked for: found while the token was at hand, so that writing the
    // text reads it no more. Cleared when the spaces change; unset says
    // nothing.
    unsigned KnownAsWritten : 1;
    unsigned NarrowLengthToNext : 16;
    int NarrowSpaces : 15;

  public:
    // Computed by generateReplacements.
    bool TrailingComment : 1;

    /// (IndentDepth, NestingDepth) of the token, compared lexicographically.
    std::pair<unsigned, unsigned> levelPair() const;
  };

  /// The recorded changes in their current order (sorted once
  /// generateReplacements has run).
  const ovra::SmallVectorImpl<Change> &getChanges() const { return Changes; }

private:
  /// Called before the first change: notes the file and makes room.
  void startChanges(const FormatToken &Tok);
  /// A side record for a change before \p Tok with these values, where
  /// they need one; null otherwise.
  Change::SideData *sideFor(const FormatToken &Tok, unsigned LineBreaks,
                            unsigned TokenColumn, int Spaces,
                            bool EscapeNewlines) {
    return OVRA_LIKELY(!Change::needsSide(LineBreaks, TokenColumn, Spaces,
                                          EscapeNewlines))
               ? nullptr
               : newSide(Tok);
  }
  /// A side record for a change before \p Tok, in the arena.
  OVRA_ATTRIBUTE_NOINLINE Change::SideData *newSide(const FormatToken &Tok);
  /// Sets \p C's length to the next change, aside when it is wide.
  void setLengthToNext(Change &C, unsigned Length) {
    if (OVRA_LIKELY(Length < Change::WideLength))
      C.NarrowLengthToNext = static_cast<uint16_t>(Length);
    else
      setWideLengthToNext(C, Length);
  }
  OVRA_ATTRIBUTE_NOINLINE void setWideLengthToNext(Change &C, unsigned Length);
  void sortChanges();
  /// Notes where the whitespace of the change just recorded starts, \p Raw,
  /// so that sortChanges knows whether the list is in file order without
  /// reading every change's token again.
  void noteStart(uint32_t Raw) {
    if (OVRA_UNLIKELY(!inFileText(Raw)))
      StartsInFile = false;
    else if (OVRA_LIKELY(Raw >= MaxStart))
      MaxStart = Raw;
    else
      noteLate();
    // Wasted where the walk is taken again anyway.
    if (OVRA_LIKELY(StartsInFile && !TooManyLate)) {
      if (Changes.size() > 1)
        lineBreakStep(static_cast<unsigned>(Changes.size() - 1), RecordWalk,
                      nullptr);
      else
        Changes[0].setPrevEndColumn(0);
    }
  }
  /// Notes that the change just recorded starts before one recorded
  /// earlier.
  OVRA_ATTRIBUTE_NOINLINE void noteLate();
  /// Sorts the changes, all in the file, by their raw start locations,
  /// keeping the order of changes at one place.
  void sortChangesByKeys();
  void calculateLineBreakInformation();
  /// Where the walk of the line-break information stands: the change
  /// outside a token that started the line's text, and the change where the
  /// comment under way starts (NoHead: none).
  struct LineBreakWalk {
    unsigned LastOutsideTokenChange = 0;
    unsigned CommentStart = Change::NoHead;
  };
  /// The walk's step from change I - 1 to change I; with \p ReplacedCursor,
  /// lengths count what the edits already made change.
  void lineBreakStep(unsigned I, LineBreakWalk &Walk,
                     tooling::Replacements::const_iterator *ReplacedCursor);
  /// Links change I, once its column and trailing state are final, to the
  /// change where its block comment starts.
  void linkCommentLine(unsigned I, bool IsComment, LineBreakWalk &Walk);
  /// The walk's steps from change Begin + 1 up to change End (the last
  /// change when End is past it), after the columns a step moves are set
  /// back from change \p RestoreFrom on, then the last change's own step
  /// when End is past it. Returns whether it took that step.
  bool walkLineBreaks(unsigned Begin, unsigned End, unsigned RestoreFrom,
                      tooling::Replacements::const_iterator *ReplacedCursor);
  /// Walks again where the changes recorded late were measured beside
  /// others than they now stand beside; returns whether a walk reached the
  /// last change.
  bool walkLateChanges();
  /// The last change's step: nothing follows it.
  void finishLastChange(LineBreakWalk &Walk);
  void alignConsecutiveDeclarations();
  void alignConsecutiveAssignments();
  void alignTrailingComments();
  void alignTrailingComments(unsigned Start, unsigned End, unsigned Column);
  /// The changes whose escaped line breaks share one backslash column: a
  /// directive's lines, from the change after an unescaped break up to the
  /// next one.
  struct EscapedNewlineRun {
    unsigned End = 0;
    unsigned Column = 0;
  };
  /// The backslash column of the escaped line breaks of change \p Index
  /// (0 when they are not aligned). Asked in rising index order: \p Run,
  /// the last run found, serves until the index passes its end.
  unsigned backslashColumn(unsigned Index, EscapedNewlineRun &Run) const;
  /// Where the text before change \p I, which breaks its line, ends, in
  /// columns: its prefix's column plus the extra width of the tabs on that
  /// line.
  unsigned endColumnBefore(unsigned I) const;
  void generateChanges();
  /// Whether the indentation of a change outside a token is its spaces
  /// alone.
  bool writesSpacesOnly() const {
    return Style.UseTab == FormatStyle::UseTabStyle::Never ||
           Style.TabWidth == 0;
  }
  /// Whether the whitespace before \p C's token already is the line breaks
  /// and spaces the change asks for (a change outside a token).
  bool isWhitespaceAsWritten(const Change &C) const;
  void storeReplacement(SourceRange Range, ovra::StringRef Text);
  void addStoredReplacement(SourceRange Range, ovra::StringRef Text);
  void appendNewlineText(std::string &Text, unsigned Newlines);
  void appendEscapedNewlineText(std::string &Text, unsigned Newlines,
                                unsigned PreviousEndOfTokenColumn,
                                unsigned EscapedNewlineColumn);
  void appendIndentText(std::string &Text, unsigned IndentDepth,
                        unsigned Spaces, unsigned WhitespaceStartColumn);
  /// Byte offset of \p Loc in the file of the changes.
  unsigned offsetOf(SourceLocation Loc) const;
  /// Whether the raw location \p Raw lies in the file's text (its end
  /// included).
  bool inFileText(uint32_t Raw) const {
    return !FileText.empty() && Raw >= FileStart &&
           Raw - FileStart <= FileText.size();
  }
  /// A position in the file and the start of its line, so that columns of
  /// positions met in file order are found by scanning forward only.
  struct ColumnCursor {
    unsigned Offset = 0;
    unsigned LineStart = 0;
    /// Display width from LineStart to Offset, when tabs are expanded.
    unsigned Width = 0;
  };
  /// The 1-based input column of \p Loc, moving \p Cursor to it. Where the
  /// output is written with tabs, a tab runs to the next tab stop, as the
  /// columns of the layout do.
  unsigned inputColumn(SourceLocation Loc, ColumnCursor &Cursor) const;
  /// Whether the comment line of change I stands in the input right under
  /// the trailing comment of the line before it. \p NextLaidOut: the next
  /// code line already stands in the column it is laid out in.
  bool underTrailingComment(unsigned I, unsigned CommentColumn,
                            bool NextLaidOut) const;
  /// underTrailingComment at the input column of change I.
  bool standsUnderSection(unsigned I, bool NextLaidOut) const;
  /// The last column change I's trailing comment can stand in and still
  /// end by \p EndLimit, its tabs measured where it goes; \p Low when it
  /// fits nowhere.
  unsigned lastColumnWithTabs(unsigned I, unsigned Low,
                              unsigned EndLimit) const;
  /// How many columns more than bytes the rest of change \p I's line takes
  /// with its token at \p Column: tabs in the token and in the same-line
  /// changes inside it reach the next tab stop. Up to the line's end or the
  /// first change outside the token.
  uint64_t tabWidening(unsigned I, uint64_t Column) const;

  ovra::SmallVector<Change, 16> Changes;
  size_t ExpectedChanges = SIZE_MAX;
  // What noteStart found: the largest start so far; the changes that start
  // before it, in the order recorded (a few per run: the lines of a
  // directive met inside a statement), only the first once there are
  // MaxLate; and whether every change starts in the file's text.
  uint32_t MaxStart = 0;
  static constexpr size_t MaxLate = 1024;
  ovra::SmallVector<unsigned, 8> Late;
  bool TooManyLate = false;
  bool StartsInFile = true;
  // The line-break information is worked out as the changes come, while
  // their tokens are at hand (file order being the order recorded but for
  // the late ones): the walk's state, and the ranges of changes the sort
  // moved a late change across, from its place to where it was recorded.
  LineBreakWalk RecordWalk;
  ovra::SmallVector<std::pair<unsigned, unsigned>, 8> Moved;
  // The sort fell back to sorting all changes: the walk is taken again.
  bool SortedAnew = false;
  // While takeReplacements generates, the edits wait here until the
  // changes and side records are freed. Packed as bytes (the start as a
  // step from the last one's, the length, the text's length and the text),
  // an edit takes about half of what a record of locations and a text
  // pointer would; in blocks, which the set frees as it takes them, and
  // which never grow by copying.
  class EditQueue {
  public:
    EditQueue() = default;
    EditQueue(const EditQueue &) = delete;
    EditQueue &operator=(const EditQueue &) = delete;

    void push(SourceRange Range, ovra::StringRef Text);
    bool empty() const {
      return Blocks.empty() ||
             (ReadBlock + 1 == Blocks.size() && ReadPos == Blocks.back().Used);
    }
    /// Takes the first edit out; \p Text views its text until the next
    /// pop or clear.
    SourceRange pop(ovra::StringRef &Text);
    void clear();

  private:
    /// An edit never spans two blocks: one too long for a block gets a
    /// block of its own size.
    struct Block {
      std::unique_ptr<char[]> Bytes;
      size_t Used;
      size_t Size;
    };
    static constexpr size_t BlockSize = 4096;
    std::vector<Block> Blocks;
    // Where the next edit to take out starts. A block read to its end is
    // freed by the next pop, once the text it views was taken.
    size_t ReadBlock = 0, ReadPos = 0;
    // The start of the last edit pushed and of the last one taken out.
    uint32_t LastPushed = 0, LastTaken = 0;
  };
  bool DeferStores = false;
  EditQueue Deferred;
  const SourceManager &SourceMgr;
  tooling::Replacements Replaces;
  const FormatStyle &Style;
  bool CrlfLineEnds;
  // The text of the changes' file and the raw encoding of its start, so
  // that offsets and text need no location lookups.
  ovra::StringRef FileText;
  uint32_t FileStart = 0;
  // The name the edits carry.
  std::string FilePath;
  // The side records and the texts they hold, freed with the changes.
  ovra::BumpPtrAllocator ChangeArena;
  ovra::StringSaver Saver;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_WHITESPACEMANAGER_H
