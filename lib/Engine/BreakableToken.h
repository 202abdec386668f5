//===- BreakableToken.h - Tokens whose text may be re-wrapped --*- C++ -*-===//
//
// A breakable token wraps a string literal, a block comment or a run of line
// comments that the continuation indenter may split, reflow and re-indent.
// It cuts the token's text into logical lines, measures pieces of them,
// proposes split points and records every decision as an in-token change in
// the whitespace manager. It weighs nothing: the indenter compares the
// lengths it reports against the style's penalties.
//
// A breakable token lives for one call of the indenter; every text view it
// holds points into the token texts of the pass, which outlive it. The
// tokens and the style are not owned.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_BREAKABLETOKEN_H
#define TRESK_ENGINE_BREAKABLETOKEN_H

#include "Engine/Encoding.h"
#include "Foundation/Regex.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <cstdint>
#include <limits>

namespace tresk {
namespace format {

struct FormatToken;
struct LineState;
class WhitespaceManager;

/// A break that removes Count bytes at Offset bytes into the examined text
/// and puts a line break there.
struct TextSplit {
  uint64_t Offset;
  unsigned Count;

  bool isNone() const { return Offset == std::numeric_limits<uint64_t>::max(); }
  bool operator==(const TextSplit &Other) const {
    return Offset == Other.Offset && Count == Other.Count;
  }
  bool operator!=(const TextSplit &Other) const { return !(*this == Other); }
};

/// No break is possible.
constexpr TextSplit NoSplit = {std::numeric_limits<uint64_t>::max(), 0};

/// The comment's text (after its two delimiter characters, leading
/// whitespace dropped) starts with "tresk-format on" or "tresk-format off".
bool switchesFormatting(const FormatToken &Token);

/// The columns a comment line written as Line gains when its section is
/// laid out: a known prefix directly followed by a letter or digit gets a
/// blank.
unsigned getLineCommentPrefixGrowth(ovra::StringRef Line,
                                    const FormatStyle &Style);

class BreakableToken {
public:
  virtual ~BreakableToken();

  /// Number of logical lines.
  virtual unsigned getLineCount() const = 0;

  /// Width of Length bytes of the line's content from Offset, the first of
  /// them standing at StartColumn.
  virtual unsigned getRangeLength(unsigned LineIndex, unsigned Offset,
                                  ovra::StringRef::size_type Length,
                                  unsigned StartColumn) const = 0;

  /// Width of the line's content from Offset to its end plus whatever must
  /// stay on the line after it.
  virtual unsigned getRemainingLength(unsigned LineIndex, unsigned Offset,
                                      unsigned StartColumn) const;

  /// Column where the line's content starts; after a break when Break.
  virtual unsigned getContentStartColumn(unsigned LineIndex,
                                         bool Break) const = 0;

  /// Column where the content after Split of the content after TailOffset
  /// starts once the break is made; by default the one after any break.
  virtual unsigned getContentStartColumnAfterBreak(unsigned LineIndex,
                                                   unsigned TailOffset,
                                                   TextSplit Split) const;

  /// Where the line's content after TailOffset may be broken so that the
  /// first part fits ColumnLimit; NoSplit when it cannot.
  virtual TextSplit getSplit(unsigned LineIndex, unsigned TailOffset,
                             unsigned ColumnLimit, unsigned ContentStartColumn,
                             ovra::Regex &CommentPragmasRegex) const = 0;

  /// Told of every break a layout takes at Split of the content after
  /// TailOffset, in dry runs too; a layout starts with getSplit (0, 0).
  virtual void noteBreak(unsigned, unsigned, TextSplit) const {}
  /// Records a line break at Split of the content after TailOffset.
  virtual void insertBreak(unsigned LineIndex, unsigned TailOffset,
                           TextSplit Split,
                           WhitespaceManager &Whitespaces) const = 0;

  /// Records that the whitespace of Split becomes a single space.
  virtual void compressWhitespace(unsigned LineIndex, unsigned TailOffset,
                                  TextSplit Split,
                                  WhitespaceManager &Whitespaces) const = 0;

  /// Lines may be joined into the line before them.
  virtual bool supportsReflow() const { return false; }

  /// (0, leading blanks to drop) when the line may be joined to the line
  /// before it, else NoSplit.
  virtual TextSplit getReflowSplit(unsigned LineIndex,
                                   ovra::Regex &CommentPragmasRegex) const;

  /// Records the joining of the line into the line before it.
  virtual void reflow(unsigned LineIndex, WhitespaceManager &Whitespaces) const;

  /// The token's own text needs a line break before it.
  virtual bool introducesBreakBeforeToken() const { return false; }

  /// Records the start of a line that is not joined to the one before.
  virtual void adaptStartOfLine(unsigned LineIndex,
                                WhitespaceManager &Whitespaces) const;

  /// A break after the last line's content (before a closing delimiter),
  /// or NoSplit.
  virtual TextSplit getSplitAfterLastLine(unsigned TailOffset) const;

  /// May move State's upcoming token past tokens this one covers.
  virtual void updateNextToken(LineState &State) const;

  /// The remaining width once Split's whitespace has become one space.
  unsigned getLengthAfterCompression(unsigned RemainingTokenColumns,
                                     TextSplit Split) const;

  /// getRemainingLength (LineIndex, TailOffset, StartColumn) once Split's
  /// whitespace has become one space; by default the bytes it drops count
  /// as columns.
  virtual unsigned
  getRemainingLengthAfterCompression(unsigned LineIndex, unsigned TailOffset,
                                     TextSplit Split,
                                     unsigned StartColumn) const;

protected:
  BreakableToken(const FormatToken &Tok, bool InPPDirective,
                 encoding::Encoding Encoding, const FormatStyle &Style)
      : OwnerToken(Tok), InDirective(InPPDirective), CharEncoding(Encoding),
        StyleRef(Style) {}

  /// Width of Text from Offset to its end when it starts at StartColumn,
  /// exactly as encoding::columnWidthWithTabs measures it. The breaking
  /// loop asks this of one long line at ever later offsets; the answer is
  /// carried forward from the previous call, so a whole line costs linear
  /// time instead of a full pass per split.
  unsigned getTailWidth(ovra::StringRef Text, size_t Offset,
                        unsigned StartColumn) const;

  const FormatToken &OwnerToken;
  const bool InDirective;
  const encoding::Encoding CharEncoding;
  const FormatStyle &StyleRef;

private:
  /// What getTailWidth knows of its last text from Pos on: the part up to
  /// the first tab at or after Pos (SegEnd, or the text's end) and the
  /// width of everything after that tab measured from a tab stop.
  struct TailWidthState {
    const char *TextData = nullptr;
    size_t TextSize = 0;
    size_t Pos = 0;
    size_t SegEnd = 0;
    unsigned SegWidth = 0; ///< summed widths of the measurable characters
    unsigned SegUnmeasurable = 0; ///< characters without a display width
    unsigned RestWidth = 0;       ///< after the tab at SegEnd, from a tab stop
  };
  /// Sets TailState to Text from Offset, measuring the rest in full.
  void resetTailWidth(ovra::StringRef Text, size_t Offset) const;
  /// Measures the part of TailState's text from Pos to the next tab.
  void measureTailSegment(ovra::StringRef Text) const;
  /// Moves TailState forward to Offset; false when Offset falls inside a
  /// character as the state has cut the text.
  bool advanceTailWidth(ovra::StringRef Text, size_t Offset) const;

  mutable TailWidthState TailState;
};

/// A string literal, repeated with its opening and closing text on every
/// line it is broken into.
class BreakableStringLiteral : public BreakableToken {
public:
  /// Prefix and Postfix are the literal's opening and closing texts; the
  /// body is what lies between them (empty when they cover the text).
  BreakableStringLiteral(const FormatToken &Tok, unsigned StartColumn,
                         ovra::StringRef Prefix, ovra::StringRef Postfix,
                         bool InPPDirective, encoding::Encoding Encoding,
                         const FormatStyle &Style);

  unsigned getLineCount() const override { return 1; }
  unsigned getRangeLength(unsigned LineIndex, unsigned Offset,
                          ovra::StringRef::size_type Length,
                          unsigned StartColumn) const override;
  unsigned getRemainingLength(unsigned LineIndex, unsigned Offset,
                              unsigned StartColumn) const override;
  unsigned getContentStartColumn(unsigned LineIndex, bool Break) const override;
  TextSplit getSplit(unsigned LineIndex, unsigned TailOffset,
                     unsigned ColumnLimit, unsigned ContentStartColumn,
                     ovra::Regex &CommentPragmasRegex) const override;
  void insertBreak(unsigned LineIndex, unsigned TailOffset, TextSplit Split,
                   WhitespaceManager &Whitespaces) const override;
  void compressWhitespace(unsigned, unsigned, TextSplit,
                          WhitespaceManager &) const override {}

protected:
  unsigned LiteralStartColumn;
  ovra::StringRef LiteralPrefix;
  ovra::StringRef LiteralPostfix;
  ovra::StringRef LiteralBody;
  unsigned TailWidth;
};

/// What block comments and line-comment sections share: lines with a
/// content part each, comment splitting, whitespace compression and the
/// reflow test.
class BreakableComment : public BreakableToken {
public:
  unsigned getLineCount() const override;
  TextSplit getSplit(unsigned LineIndex, unsigned TailOffset,
                     unsigned ColumnLimit, unsigned ContentStartColumn,
                     ovra::Regex &CommentPragmasRegex) const override;
  void compressWhitespace(unsigned LineIndex, unsigned TailOffset,
                          TextSplit Split,
                          WhitespaceManager &Whitespaces) const override;
  bool supportsReflow() const override { return true; }
  TextSplit getReflowSplit(unsigned LineIndex,
                           ovra::Regex &CommentPragmasRegex) const override;
  unsigned
  getRemainingLengthAfterCompression(unsigned LineIndex, unsigned TailOffset,
                                     TextSplit Split,
                                     unsigned StartColumn) const override;

  /// The line may be joined into the line before it.
  virtual bool mayReflow(unsigned LineIndex,
                         ovra::Regex &CommentPragmasRegex) const = 0;

protected:
  BreakableComment(const FormatToken &Tok, unsigned StartColumn,
                   bool InPPDirective, encoding::Encoding Encoding,
                   const FormatStyle &Style);

  /// The token that holds line LineIndex.
  const FormatToken &tokenAt(unsigned LineIndex) const;
  /// Offset of line LineIndex's content in its token's text.
  unsigned contentOffsetInToken(unsigned LineIndex) const;

  ovra::SmallVector<ovra::StringRef, 16> LineTexts;
  ovra::SmallVector<ovra::StringRef, 16> LineContents;
  ovra::SmallVector<FormatToken *, 16> LineTokens;
  ovra::SmallVector<int, 16> ContentColumns;
  unsigned FirstColumn;
  ovra::StringRef JoinPrefix = " ";

private:
  /// getSplit asks whether the pragma pattern matches the whole line once
  /// per split of it; the answer for the last line asked is kept.
  mutable const ovra::Regex *PragmaRegex = nullptr;
  mutable unsigned PragmaLine = 0;
  mutable bool PragmaLineMatches = false;
};

class BreakableBlockComment : public BreakableComment {
public:
  /// OriginalStartColumn is where the comment stood in the input; every
  /// continuation line moves by as much as the comment moved.
  BreakableBlockComment(const FormatToken &Tok, unsigned StartColumn,
                        unsigned OriginalStartColumn, bool FirstInLine,
                        bool InPPDirective, encoding::Encoding Encoding,
                        const FormatStyle &Style);

  unsigned getRangeLength(unsigned LineIndex, unsigned Offset,
                          ovra::StringRef::size_type Length,
                          unsigned StartColumn) const override;
  unsigned getRemainingLength(unsigned LineIndex, unsigned Offset,
                              unsigned StartColumn) const override;
  unsigned
  getRemainingLengthAfterCompression(unsigned LineIndex, unsigned TailOffset,
                                     TextSplit Split,
                                     unsigned StartColumn) const override;
  unsigned getContentStartColumn(unsigned LineIndex, bool Break) const override;
  TextSplit getSplit(unsigned LineIndex, unsigned TailOffset,
                     unsigned ColumnLimit, unsigned ContentStartColumn,
                     ovra::Regex &CommentPragmasRegex) const override;
  void noteBreak(unsigned LineIndex, unsigned TailOffset,
                 TextSplit Split) const override;
  void insertBreak(unsigned LineIndex, unsigned TailOffset, TextSplit Split,
                   WhitespaceManager &Whitespaces) const override;
  void reflow(unsigned LineIndex,
              WhitespaceManager &Whitespaces) const override;
  bool introducesBreakBeforeToken() const override;
  void adaptStartOfLine(unsigned LineIndex,
                        WhitespaceManager &Whitespaces) const override;
  TextSplit getSplitAfterLastLine(unsigned TailOffset) const override;
  bool mayReflow(unsigned LineIndex,
                 ovra::Regex &CommentPragmasRegex) const override;

private:
  void adjustWhitespace(unsigned LineIndex, int IndentDelta);

  unsigned BreakIndent = 0;
  bool LastLineDecorated = true;
  ovra::StringRef StarDecoration;
  unsigned StarColumn = 0;
  bool DelimitersOwnLines = false;
  unsigned TailWidth = 0;
  /// The layout has broken the first line before text that does not start
  /// with a star: a line the decoration cannot be read from.
  mutable bool FirstLineBrokenBeforeText = false;
};

/// A run of line comments: the given token and each following line comment
/// that continues its section.
class BreakableLineCommentSection : public BreakableComment {
public:
  BreakableLineCommentSection(const FormatToken &Tok, unsigned StartColumn,
                              unsigned OriginalStartColumn, bool FirstInLine,
                              bool InPPDirective, encoding::Encoding Encoding,
                              const FormatStyle &Style);

  unsigned getRangeLength(unsigned LineIndex, unsigned Offset,
                          ovra::StringRef::size_type Length,
                          unsigned StartColumn) const override;
  unsigned getContentStartColumn(unsigned LineIndex, bool Break) const override;
  unsigned getContentStartColumnAfterBreak(unsigned LineIndex,
                                           unsigned TailOffset,
                                           TextSplit Split) const override;
  TextSplit getSplit(unsigned LineIndex, unsigned TailOffset,
                     unsigned ColumnLimit, unsigned ContentStartColumn,
                     ovra::Regex &CommentPragmasRegex) const override;
  void insertBreak(unsigned LineIndex, unsigned TailOffset, TextSplit Split,
                   WhitespaceManager &Whitespaces) const override;
  void reflow(unsigned LineIndex,
              WhitespaceManager &Whitespaces) const override;
  void adaptStartOfLine(unsigned LineIndex,
                        WhitespaceManager &Whitespaces) const override;
  void updateNextToken(LineState &State) const override;
  bool mayReflow(unsigned LineIndex,
                 ovra::Regex &CommentPragmasRegex) const override;

private:
  /// The line continues the line before it in the same token (a comment
  /// that ends its line with a backslash).
  bool continuesTokenLine(unsigned LineIndex) const;
  /// The prefix of the line made by a break at Split of the content after
  /// TailOffset.
  ovra::StringRef breakPrefix(unsigned LineIndex, unsigned TailOffset,
                              TextSplit Split) const;

  ovra::SmallVector<ovra::StringRef, 16> SourcePrefixes;
  ovra::SmallVector<ovra::StringRef, 16> LinePrefixes;
  ovra::SmallVector<int, 16> SourceContentColumns;
  FormatToken *LastSectionToken = nullptr;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_BREAKABLETOKEN_H
