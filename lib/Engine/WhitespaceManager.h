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
#include "Foundation/Error.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/StringSaver.h"
#include "Style/Format.h"

#include <cstdint>
#include <deque>
#include <string>

namespace tresk {

class SourceManager;

namespace format {

struct FormatToken;

class WhitespaceManager {
public:
  WhitespaceManager(const SourceManager &SourceMgr, const FormatStyle &Style,
                    bool CrlfLineEnds)
      : SourceMgr(SourceMgr), Style(Style), CrlfLineEnds(CrlfLineEnds),
        Saver(TextArena) {}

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

    /// What only a change inside a token carries: the bytes it replaces,
    /// the texts it adds around its line breaks and, for a continuation line
    /// of a block comment, the change where the comment starts.
    struct InTokenData {
      /// The token whose text the change lies in.
      const FormatToken *Token;
      SourceRange SourceWhitespace;
      ovra::StringRef PostfixText;
      ovra::StringRef PrefixText;
      // Computed by generateReplacements.
      const Change *CommentHead = nullptr;
      int HeadOffset = 0;
    };

    /// \p InToken is given for a change inside a token (else null); it and
    /// its texts must outlive the change (the manager keeps them in its
    /// arena).
    /// Without \p InToken the change replaces the whitespace before \p Tok.
    Change(const FormatToken &Tok, bool EmitReplacement, int SpacesToInsert,
           unsigned TokenColumn, unsigned LineBreaks, InTokenData *InToken,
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
    /// For a continuation line inside a block comment, the change where the
    /// comment starts; null otherwise.
    const Change *commentHead() const {
      return withinToken() ? inToken()->CommentHead : nullptr;
    }
    /// The column offset of such a line from the start of its comment.
    int headOffset() const { return withinToken() ? inToken()->HeadOffset : 0; }
    /// Whether the change lies inside a token's text.
    bool withinToken() const { return (Ref & InTokenBit) != 0; }

    /// The token before which the whitespace changes, or inside whose text
    /// the change lies; never null.
    const FormatToken *changedToken() const {
      return withinToken()
                 ? inToken()->Token
                 : reinterpret_cast<const FormatToken *>(Ref & ~FlagBits);
    }
    /// What a change inside a token carries; null for the others.
    InTokenData *inToken() const {
      return withinToken() ? reinterpret_cast<InTokenData *>(Ref & ~FlagBits)
                           : nullptr;
    }
    /// Text is generated for the change.
    bool emitReplacement() const { return (Ref & EmitBit) != 0; }
    /// The change continues a preprocessor directive: its line breaks are
    /// escaped.
    bool escapeNewlines() const { return (Ref & EscapeBit) != 0; }

  private:
    // One record exists for every token of a run, so it is kept small (32
    // bytes): what only changes inside a token use sits aside, its record
    // naming the token; the replaced bytes of the others are the token's
    // own whitespace; the column of an escaped line break's backslash is
    // derived when the text is written; and the two fixed flags sit in the
    // low bits of the one pointer, which both records' alignment leaves
    // free.
    static constexpr uintptr_t InTokenBit = 1, EmitBit = 2, EscapeBit = 4,
                               FlagBits = 7;
    uintptr_t Ref;

  public:
    unsigned TokenColumn;
    unsigned LineBreaks;
    int SpacesToInsert;

    // Computed by generateReplacements.
    unsigned LengthToNext = 0;
    unsigned PrevEndColumn = 0;
    bool TrailingComment = false;

    /// (IndentDepth, NestingDepth) of the token, compared lexicographically.
    std::pair<unsigned, unsigned> levelPair() const;
  };

  /// The recorded changes in their current order (sorted once
  /// generateReplacements has run).
  const ovra::SmallVectorImpl<Change> &getChanges() const { return Changes; }

private:
  /// Called before the first change: notes the file and makes room.
  void startChanges(const FormatToken &Tok);
  void sortChanges();
  /// Sorts the changes by \p Keys, their raw start locations, keeping the
  /// order of changes at one place.
  void sortChangesByKeys(ovra::ArrayRef<uint32_t> Keys);
  void calculateLineBreakInformation();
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
  void generateChanges();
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

  ovra::SmallVector<Change, 16> Changes;
  size_t ExpectedChanges = SIZE_MAX;
  // While takeReplacements generates, the edits wait here, their texts in
  // the arena, until the changes are freed. In blocks: a list that grows by
  // copying would live twice for a moment, at the peak of the run.
  struct StoredEdit {
    SourceRange Range;
    ovra::StringRef Text;
  };
  bool DeferStores = false;
  std::deque<StoredEdit> Deferred;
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
  ovra::BumpPtrAllocator TextArena;
  ovra::StringSaver Saver;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_WHITESPACEMANAGER_H
