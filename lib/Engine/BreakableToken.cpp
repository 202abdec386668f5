//===- BreakableToken.cpp - Tokens whose text may be re-wrapped ----------===//
//
// String literals are cut at blanks, slashes or punctuation and re-opened on
// every new line; comments are cut at blanks, their whitespace compressed,
// their lines joined when the text runs on, and their continuation lines
// re-indented with the comment.
//
//===----------------------------------------------------------------------===//

#include "Engine/BreakableToken.h"

#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatToken.h"
#include "Engine/WhitespaceManager.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/Unicode.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

namespace tresk {
namespace format {

namespace {

using LK = FormatStyle::LanguageKind;

const ovra::StringLiteral Blanks = " \t\v\f\r";

bool isAsciiAlnum(char C) {
  return std::isalnum(static_cast<unsigned char>(C));
}
bool isAsciiPunct(char C) {
  return std::ispunct(static_cast<unsigned char>(C));
}
bool isOctal(char C) { return C >= '0' && C <= '7'; }
bool isHex(char C) { return std::isxdigit(static_cast<unsigned char>(C)); }

// Compiled once: a numbered-list item ("1.", "42.") that must not start a
// line made by a split, and the same followed by a space, which is never
// joined into the line before it.
ovra::Regex &numberedItemPattern() {
  static ovra::Regex Pattern("^[1-9][0-9]?\\.");
  return Pattern;
}
ovra::Regex &numberedItemWithSpacePattern() {
  static ovra::Regex Pattern("^[1-9][0-9]?\\. ");
  return Pattern;
}

// The split at the run of blanks around Text[Blank]: the words before it
// stay, the words after it move; NoSplit when no word is before it.
TextSplit splitAtBlank(ovra::StringRef Text, size_t Blank) {
  if (Blank == ovra::StringRef::npos)
    return NoSplit;
  ovra::StringRef BeforeCut = Text.substr(0, Blank).rtrim(Blanks);
  if (BeforeCut.empty())
    return NoSplit;
  ovra::StringRef AfterCut = Text.substr(Blank).ltrim(Blanks);
  return TextSplit{BeforeCut.size(),
                   unsigned(AfterCut.begin() - BeforeCut.end())};
}

unsigned widthAt(ovra::StringRef Text, unsigned StartColumn,
                 const FormatStyle &Style, encoding::Encoding Encoding) {
  return encoding::columnWidthWithTabs(Text, StartColumn, Style.TabWidth,
                                       Encoding);
}

// Bytes of the character starting at Text[Pos], never past the text's end.
size_t codePointLength(ovra::StringRef Text, size_t Pos,
                       encoding::Encoding Encoding) {
  size_t Length = encoding::getCodePointNumBytes(Text[Pos], Encoding);
  return std::max<size_t>(1, std::min(Length, Text.size() - Pos));
}

// Bytes of the escape sequence that starts with the backslash at Pos; never
// past the text's end.
size_t escapeLength(ovra::StringRef Text, size_t Pos) {
  size_t Left = Text.size() - Pos;
  if (Left == 1)
    return 1;
  char C = Text[Pos + 1];
  size_t Length;
  if (C == 'u') {
    Length = 6;
  } else if (C == 'U') {
    Length = 10;
  } else if (C == 'x') {
    Length = 2;
    while (Pos + Length < Text.size() && isHex(Text[Pos + Length]))
      ++Length;
  } else if (isOctal(C)) {
    Length = 2;
    while (Length < 4 && Pos + Length < Text.size() &&
           isOctal(Text[Pos + Length]))
      ++Length;
  } else {
    Length = 1 + encoding::getCodePointNumBytes(C, encoding::Encoding::UTF8);
  }
  return std::min(Length, Left);
}

TextSplit getStringSplit(ovra::StringRef Text, unsigned ContentStartColumn,
                         unsigned ColumnLimit, unsigned PostfixLength,
                         const FormatStyle &Style,
                         encoding::Encoding Encoding) {
  if (Text.empty() ||
      uint64_t(ContentStartColumn) + PostfixLength >= uint64_t(ColumnLimit))
    return NoSplit;
  unsigned MaxSplit = ColumnLimit - PostfixLength - ContentStartColumn;
  uint64_t Chars = 0;
  size_t SplitPoint = 0, SpaceOffset = 0, SlashOffset = 0, WordStartOffset = 0;
  while (SplitPoint < Text.size()) {
    size_t Remaining = Text.size() - SplitPoint;
    size_t Advance;
    if (Text[SplitPoint] == '\\') {
      Advance = escapeLength(Text, SplitPoint);
      // "\u" and "\U" take a fixed count of bytes, which may end inside
      // a multi-byte character: the unit then runs to that character's end.
      if (Encoding == encoding::Encoding::UTF8)
        while (Advance < Remaining &&
               (static_cast<unsigned char>(Text[SplitPoint + Advance]) &
                0xC0) == 0x80)
          ++Advance;
      Chars += Advance;
    } else {
      Advance = codePointLength(Text, SplitPoint, Encoding);
      Chars += widthAt(Text.substr(SplitPoint, Advance),
                       unsigned(ContentStartColumn + Chars), Style, Encoding);
    }
    if (Chars > MaxSplit || Advance >= Remaining)
      break;
    char First = Text[SplitPoint];
    if (Blanks.contains(First))
      SpaceOffset = SplitPoint;
    if (First == '/')
      SlashOffset = SplitPoint;
    if (Advance == 1 && !isAsciiAlnum(First))
      WordStartOffset = SplitPoint;
    SplitPoint += Advance;
  }
  if (SpaceOffset != 0)
    return TextSplit{SpaceOffset + 1, 0};
  if (SlashOffset != 0)
    return TextSplit{SlashOffset + 1, 0};
  if (WordStartOffset != 0)
    return TextSplit{WordStartOffset + 1, 0};
  if (SplitPoint != 0)
    return TextSplit{SplitPoint, 0};
  return NoSplit;
}

TextSplit getCommentSplit(ovra::StringRef Text, unsigned ContentStartColumn,
                          unsigned ColumnLimit, const FormatStyle &Style,
                          encoding::Encoding Encoding) {
  if (uint64_t(ColumnLimit) <= uint64_t(ContentStartColumn) + 1)
    return NoSplit;
  unsigned MaxSplit = ColumnLimit - ContentStartColumn + 1;
  size_t MaxSplitBytes = 0;
  // Each character is measured where it stands: a tab after other text
  // runs to the tab stop of its own column, as the line's length counts it.
  for (unsigned Width = 0; Width < MaxSplit && MaxSplitBytes < Text.size();) {
    size_t Length = codePointLength(Text, MaxSplitBytes, Encoding);
    Width += widthAt(Text.substr(MaxSplitBytes, Length),
                     ContentStartColumn + Width, Style, Encoding);
    MaxSplitBytes += Length;
  }

  size_t SpaceOffset = Text.find_last_of(Blanks, MaxSplitBytes);
  // A line must not start with what reads as a numbered-list item.
  // The item is at most three bytes; matching only those keeps a split of
  // a long line from scanning all of its tail.
  if (SpaceOffset != ovra::StringRef::npos &&
      numberedItemPattern().match(
          Text.substr(SpaceOffset + 1).ltrim(Blanks).take_front(3)))
    SpaceOffset = Text.find_last_of(Blanks, SpaceOffset);

  if (SpaceOffset == ovra::StringRef::npos ||
      Text.find_last_not_of(Blanks, SpaceOffset) == ovra::StringRef::npos) {
    // Nothing but leading whitespace before the limit: break at the first
    // blank after the first word, even past the limit.
    size_t FirstNonWhitespace = Text.find_first_not_of(Blanks);
    if (FirstNonWhitespace == ovra::StringRef::npos)
      return NoSplit;
    SpaceOffset = Text.find_first_of(
        Blanks, std::max<size_t>(MaxSplitBytes, FirstNonWhitespace));
  }
  if (SpaceOffset != ovra::StringRef::npos && SpaceOffset != 0) {
    ovra::StringRef BeforeCut = Text.substr(0, SpaceOffset).rtrim(Blanks);
    ovra::StringRef AfterCut = Text.substr(SpaceOffset).ltrim(Blanks);
    return TextSplit{BeforeCut.size(),
                     unsigned(AfterCut.begin() - BeforeCut.end())};
  }
  return NoSplit;
}

const ovra::StringLiteral SpecialMeaningPrefixes[] = {
    "@", "TODO", "FIXME", "XXX", "-# ", "- ", "+ ", "* "};

// Whether a comment line's content reads as running text that may be joined
// into the line before it.
bool mayReflowContent(ovra::StringRef Content) {
  Content = Content.trim(Blanks);
  for (ovra::StringRef Prefix : SpecialMeaningPrefixes)
    if (Content.startswith(Prefix))
      return false;
  if (numberedItemWithSpacePattern().match(Content))
    return false;
  if (Content.size() < 2 || Content.endswith("\\"))
    return false;
  return !isAsciiPunct(Content[0]) || !isAsciiPunct(Content[1]);
}

const ovra::StringLiteral KnownCStylePrefixes[] = {"///<", "//!<", "///", "//",
                                                   "//!"};
const ovra::StringLiteral KnownTextProtoPrefixes[] = {"//", "#"};

// The longest known comment prefix the line starts with, with the spaces
// that follow it.
ovra::StringRef getLineCommentIndentPrefix(ovra::StringRef Line,
                                           const FormatStyle &Style) {
  ovra::ArrayRef<ovra::StringLiteral> Known = KnownCStylePrefixes;
  if (Style.Language == LK::TextProto)
    Known = KnownTextProtoPrefixes;
  ovra::StringRef LongestPrefix;
  for (ovra::StringRef Prefix : Known)
    if (Prefix.size() > LongestPrefix.size() && Line.startswith(Prefix))
      LongestPrefix = Prefix;
  if (LongestPrefix.empty())
    return LongestPrefix;
  size_t End = Line.find_first_not_of(' ', LongestPrefix.size());
  return Line.substr(0, End);
}

// The prefix a line gets when its text follows the prefix without a space.
ovra::StringRef normalizedPrefix(ovra::StringRef Prefix,
                                 const FormatStyle &Style) {
  if (Prefix == "//")
    return "// ";
  if (Prefix == "///")
    return "/// ";
  if (Prefix == "//!")
    return "//! ";
  if (Prefix == "///<")
    return "///< ";
  if (Prefix == "//!<")
    return "//!< ";
  if (Prefix == "#" && Style.Language == LK::TextProto)
    return "# ";
  return Prefix;
}

// Whether Rest written right after Prefix makes the line start with a
// longer known prefix.
bool lengthensPrefix(ovra::StringRef Prefix, ovra::StringRef Rest,
                     const FormatStyle &Style) {
  ovra::ArrayRef<ovra::StringLiteral> KnownPrefixes = KnownCStylePrefixes;
  if (Style.Language == LK::TextProto)
    KnownPrefixes = KnownTextProtoPrefixes;
  for (ovra::StringRef Known : KnownPrefixes)
    if (Known.size() > Prefix.size() && Known.startswith(Prefix) &&
        Rest.startswith(Known.substr(Prefix.size())))
      return true;
  return false;
}

int clampedColumn(int Column) { return std::max(0, Column); }

} // namespace

unsigned getLineCommentPrefixGrowth(ovra::StringRef Line,
                                    const FormatStyle &Style) {
  Line = Line.ltrim(Blanks);
  ovra::StringRef SourcePrefix = getLineCommentIndentPrefix(Line, Style);
  if (Line.size() <= SourcePrefix.size() ||
      !isAsciiAlnum(Line[SourcePrefix.size()]))
    return 0;
  return unsigned(normalizedPrefix(SourcePrefix, Style).size() -
                  SourcePrefix.size());
}

bool switchesFormatting(const FormatToken &Token) {
  ovra::StringRef Content = Token.Text.substr(2).ltrim(" \t\n\v\f\r");
  return Content.startswith("tresk-format on") ||
         Content.startswith("tresk-format off");
}

//===----------------------------------------------------------------------===//
// BreakableToken
//===----------------------------------------------------------------------===//

BreakableToken::~BreakableToken() = default;

unsigned BreakableToken::getRemainingLength(unsigned LineIndex, unsigned Offset,
                                            unsigned StartColumn) const {
  return getRangeLength(LineIndex, Offset, ovra::StringRef::npos, StartColumn);
}

unsigned BreakableToken::getContentStartColumnAfterBreak(unsigned LineIndex,
                                                         unsigned,
                                                         TextSplit) const {
  return getContentStartColumn(LineIndex, /*Break=*/true);
}

TextSplit BreakableToken::getReflowSplit(unsigned, ovra::Regex &) const {
  return NoSplit;
}

void BreakableToken::reflow(unsigned, WhitespaceManager &) const {}

void BreakableToken::adaptStartOfLine(unsigned, WhitespaceManager &) const {}

TextSplit BreakableToken::getSplitAfterLastLine(unsigned) const {
  return NoSplit;
}

void BreakableToken::updateNextToken(LineState &) const {}

namespace {

// One character of a tab-free segment as columnWidth sees it: its bytes,
// its width, and whether it has a width at all (a control character, an
// unprintable or cut-off sequence makes columnWidth count the segment's
// bytes instead).
struct MeasuredChar {
  size_t Length;
  unsigned Width;
  bool Measurable;
};

MeasuredChar measureChar(ovra::StringRef Text, size_t Pos, size_t SegEnd,
                         encoding::Encoding Encoding) {
  if (Encoding != encoding::Encoding::UTF8)
    return {1, 1, true};
  unsigned char U = static_cast<unsigned char>(Text[Pos]);
  if (U < 0x80)
    return {1, 1, U >= 0x20 && U != 0x7f};
  size_t Length = encoding::getCodePointNumBytes(Text[Pos], Encoding);
  if (Length > SegEnd - Pos)
    return {SegEnd - Pos, 0, false};
  int Width = ovra::sys::unicode::columnWidthUTF8(Text.substr(Pos, Length));
  if (Width < 0)
    return {Length, 0, false};
  return {Length, unsigned(Width), true};
}

} // namespace

void BreakableToken::measureTailSegment(ovra::StringRef Text) const {
  TailWidthState &S = TailState;
  size_t Tab = Text.find('\t', S.Pos);
  S.SegEnd = Tab == ovra::StringRef::npos ? Text.size() : Tab;
  S.SegWidth = 0;
  S.SegUnmeasurable = 0;
  for (size_t P = S.Pos; P < S.SegEnd;) {
    // Runs of printable ASCII are one column a byte, measured a word at a
    // time.
    size_t Plain = encoding::printableAsciiPrefix(Text.slice(P, S.SegEnd));
    S.SegWidth += unsigned(Plain);
    P += Plain;
    if (P == S.SegEnd)
      break;
    MeasuredChar C = measureChar(Text, P, S.SegEnd, CharEncoding);
    S.SegWidth += C.Width;
    S.SegUnmeasurable += !C.Measurable;
    P += C.Length;
  }
}

void BreakableToken::resetTailWidth(ovra::StringRef Text, size_t Offset) const {
  TailState.TextData = Text.data();
  TailState.TextSize = Text.size();
  TailState.Pos = Offset;
  measureTailSegment(Text);
  TailState.RestWidth =
      TailState.SegEnd < Text.size()
          ? encoding::columnWidthWithTabs(Text.substr(TailState.SegEnd + 1), 0,
                                          StyleRef.TabWidth, CharEncoding)
          : 0;
}

bool BreakableToken::advanceTailWidth(ovra::StringRef Text,
                                      size_t Offset) const {
  TailWidthState &S = TailState;
  unsigned TabWidth = StyleRef.TabWidth;
  while (Offset > S.SegEnd) {
    // Step over the tab: the next segment starts at a tab stop, so the
    // rest after its own tab is the current rest less that segment and
    // its tab.
    S.Pos = S.SegEnd + 1;
    measureTailSegment(Text);
    if (S.SegEnd < Text.size()) {
      unsigned Segment =
          S.SegUnmeasurable ? unsigned(S.SegEnd - S.Pos) : S.SegWidth;
      unsigned Tab = TabWidth == 0 ? 1 : TabWidth - Segment % TabWidth;
      // A rest its tabs capped (wide stops) is measured anew.
      if (S.RestWidth >= encoding::MaxTabbedColumn ||
          uint64_t(Segment) + Tab > S.RestWidth)
        S.RestWidth = encoding::columnWidthWithTabs(Text.substr(S.SegEnd + 1),
                                                    0, TabWidth, CharEncoding);
      else
        S.RestWidth -= Segment + Tab;
    } else {
      S.RestWidth = 0;
    }
  }
  while (S.Pos < Offset) {
    MeasuredChar C = measureChar(Text, S.Pos, S.SegEnd, CharEncoding);
    if (S.Pos + C.Length > Offset)
      return false;
    S.SegWidth -= C.Width;
    S.SegUnmeasurable -= !C.Measurable;
    S.Pos += C.Length;
  }
  return true;
}

unsigned BreakableToken::getTailWidth(ovra::StringRef Text, size_t Offset,
                                      unsigned StartColumn) const {
  Offset = std::min(Offset, Text.size());
  TailWidthState &S = TailState;
  if (S.TextData != Text.data() || S.TextSize != Text.size() ||
      Offset < S.Pos || !advanceTailWidth(Text, Offset))
    resetTailWidth(Text, Offset);
  unsigned Width = S.SegUnmeasurable ? unsigned(S.SegEnd - S.Pos) : S.SegWidth;
  if (S.SegEnd == Text.size())
    return Width;
  // The tab after the segment, capped as columnWidthWithTabs caps it.
  unsigned TabWidth = StyleRef.TabWidth;
  if (Width < encoding::MaxTabbedColumn) {
    uint64_t Column = uint64_t(StartColumn) + Width;
    uint64_t Next = Width + (TabWidth == 0 ? 1 : TabWidth - Column % TabWidth);
    Width = Next < encoding::MaxTabbedColumn ? unsigned(Next)
                                             : encoding::MaxTabbedColumn;
  }
  return Width + S.RestWidth;
}

unsigned
BreakableToken::getLengthAfterCompression(unsigned RemainingTokenColumns,
                                          TextSplit Split) const {
  return RemainingTokenColumns + 1 - Split.Count;
}

unsigned BreakableToken::getRemainingLengthAfterCompression(
    unsigned LineIndex, unsigned TailOffset, TextSplit Split,
    unsigned StartColumn) const {
  return getLengthAfterCompression(
      getRemainingLength(LineIndex, TailOffset, StartColumn), Split);
}

//===----------------------------------------------------------------------===//
// BreakableStringLiteral
//===----------------------------------------------------------------------===//

BreakableStringLiteral::BreakableStringLiteral(
    const FormatToken &Tok, unsigned StartColumn, ovra::StringRef Prefix,
    ovra::StringRef Postfix, bool InPPDirective, encoding::Encoding Encoding,
    const FormatStyle &Style)
    : BreakableToken(Tok, InPPDirective, Encoding, Style),
      LiteralStartColumn(StartColumn), LiteralPrefix(Prefix),
      LiteralPostfix(Postfix), TailWidth(Tok.unbreakableTailWidth()) {
  // A text no longer than its opening and closing texts has no body.
  if (Tok.Text.size() >= Prefix.size() + Postfix.size())
    LiteralBody = Tok.Text.substr(
        Prefix.size(), Tok.Text.size() - Prefix.size() - Postfix.size());
  else
    LiteralBody = Tok.Text.substr(Tok.Text.size());
}

unsigned
BreakableStringLiteral::getRangeLength(unsigned, unsigned Offset,
                                       ovra::StringRef::size_type Length,
                                       unsigned StartColumn) const {
  return widthAt(LiteralBody.substr(Offset, Length), StartColumn, StyleRef,
                 CharEncoding);
}

unsigned
BreakableStringLiteral::getRemainingLength(unsigned, unsigned Offset,
                                           unsigned StartColumn) const {
  return TailWidth + unsigned(LiteralPostfix.size()) +
         getTailWidth(LiteralBody, Offset, StartColumn);
}

unsigned BreakableStringLiteral::getContentStartColumn(unsigned, bool) const {
  return LiteralStartColumn + unsigned(LiteralPrefix.size());
}

TextSplit BreakableStringLiteral::getSplit(unsigned, unsigned TailOffset,
                                           unsigned ColumnLimit,
                                           unsigned ContentStartColumn,
                                           ovra::Regex &) const {
  return getStringSplit(LiteralBody.substr(TailOffset), ContentStartColumn,
                        ColumnLimit, unsigned(LiteralPostfix.size()), StyleRef,
                        CharEncoding);
}

void BreakableStringLiteral::insertBreak(unsigned, unsigned TailOffset,
                                         TextSplit Split,
                                         WhitespaceManager &Whitespaces) const {
  Whitespaces.replaceWhitespaceInToken(
      OwnerToken, unsigned(LiteralPrefix.size() + TailOffset + Split.Offset),
      Split.Count, LiteralPostfix, LiteralPrefix, InDirective,
      /*Newlines=*/1, int(LiteralStartColumn));
}

//===----------------------------------------------------------------------===//
// BreakableComment
//===----------------------------------------------------------------------===//

BreakableComment::BreakableComment(const FormatToken &Tok, unsigned StartColumn,
                                   bool InPPDirective,
                                   encoding::Encoding Encoding,
                                   const FormatStyle &Style)
    : BreakableToken(Tok, InPPDirective, Encoding, Style),
      FirstColumn(StartColumn) {}

unsigned BreakableComment::getLineCount() const {
  return unsigned(LineTexts.size());
}

const FormatToken &BreakableComment::tokenAt(unsigned LineIndex) const {
  return LineTokens[LineIndex] ? *LineTokens[LineIndex] : OwnerToken;
}

unsigned BreakableComment::contentOffsetInToken(unsigned LineIndex) const {
  return unsigned(LineContents[LineIndex].data() -
                  tokenAt(LineIndex).Text.data());
}

TextSplit BreakableComment::getSplit(unsigned LineIndex, unsigned TailOffset,
                                     unsigned ColumnLimit,
                                     unsigned ContentStartColumn,
                                     ovra::Regex &CommentPragmasRegex) const {
  // Pragmas must stay on one line.
  if (PragmaRegex != &CommentPragmasRegex || PragmaLine != LineIndex) {
    PragmaRegex = &CommentPragmasRegex;
    PragmaLine = LineIndex;
    PragmaLineMatches = CommentPragmasRegex.match(LineContents[LineIndex]);
  }
  if (PragmaLineMatches)
    return NoSplit;
  return getCommentSplit(LineContents[LineIndex].substr(TailOffset),
                         ContentStartColumn, ColumnLimit, StyleRef,
                         CharEncoding);
}

// The stars of a box's right edge, alone at the end of the line.
static bool isBoxEdge(ovra::StringRef Rest) {
  return Rest.rtrim(Blanks).find_first_not_of('*') == ovra::StringRef::npos;
}

// Whether the layout compresses the blanks of a split before a box's edge
// rather than breaking there: only when the rest of the line then fits.
static bool compressesBeforeABoxEdge(const BreakableToken &Token,
                                     unsigned LineIndex, unsigned TailOffset,
                                     TextSplit Split,
                                     unsigned ContentStartColumn,
                                     unsigned ColumnLimit) {
  return ContentStartColumn +
             Token.getRemainingLengthAfterCompression(
                 LineIndex, TailOffset, Split, ContentStartColumn) <=
         ColumnLimit;
}

// Without a decoration a split starts a line with the text after it: a
// star there would read as the decoration of the comment's continuation
// lines on the next run, unless another line without a star is left to
// keep it empty. A comment of one line has none; one of two lines loses
// its last line when that is reflowed into the line a split of the first
// starts. Such a split is taken one word earlier.
static bool mayLoseItsLinesWithoutStars(unsigned LineIndex, size_t LineCount,
                                        bool LastLineMayReflow) {
  return LineIndex == 0 &&
         (LineCount == 1 || (LineCount == 2 && LastLineMayReflow));
}

TextSplit BreakableBlockComment::getSplit(
    unsigned LineIndex, unsigned TailOffset, unsigned ColumnLimit,
    unsigned ContentStartColumn, ovra::Regex &CommentPragmasRegex) const {
  if (LineIndex == 0 && TailOffset == 0)
    FirstLineBrokenBeforeText = false;
  TextSplit Split =
      BreakableComment::getSplit(LineIndex, TailOffset, ColumnLimit,
                                 ContentStartColumn, CommentPragmasRegex);
  if (Split.isNone())
    return Split;
  ovra::StringRef Text = LineContents[LineIndex].substr(TailOffset);
  // A decoration that ends in its star (lines decorated "*<TAB>" leave no
  // blank common to all) would close the comment before a line that starts
  // with "/": such a split is taken one word earlier.
  if (StarDecoration.endswith("*")) {
    while (!Split.isNone() &&
           Text.substr(Split.Offset + Split.Count).startswith("/"))
      Split =
          splitAtBlank(Text, Split.Offset == 0
                                 ? ovra::StringRef::npos
                                 : Text.find_last_of(Blanks, Split.Offset - 1));
    return Split;
  }
  if (!StarDecoration.empty())
    return Split;
  ovra::StringRef Rest = Text.substr(Split.Offset + Split.Count);
  if (!Rest.startswith("*") || FirstLineBrokenBeforeText ||
      !mayLoseItsLinesWithoutStars(LineIndex, LineContents.size(),
                                   LineContents.size() == 2 &&
                                       mayReflow(1, CommentPragmasRegex)) ||
      (isBoxEdge(Rest) &&
       compressesBeforeABoxEdge(*this, LineIndex, TailOffset, Split,
                                ContentStartColumn, ColumnLimit)))
    return Split;
  while (!Split.isNone() &&
         Text.substr(Split.Offset + Split.Count).startswith("*")) {
    Split = splitAtBlank(
        Text, Split.Offset == 0 ? ovra::StringRef::npos
                                : Text.find_last_of(Blanks, Split.Offset - 1));
  }
  return Split;
}

// The text after the split is measured where the one space puts it: a
// tab in the blanks dropped, or after them, takes other columns there.
unsigned BreakableComment::getRemainingLengthAfterCompression(
    unsigned LineIndex, unsigned TailOffset, TextSplit Split,
    unsigned StartColumn) const {
  unsigned ToSplit =
      widthAt(LineContents[LineIndex].substr(TailOffset, size_t(Split.Offset)),
              StartColumn, StyleRef, CharEncoding);
  return ToSplit + 1 +
         getRemainingLength(LineIndex,
                            TailOffset + unsigned(Split.Offset) + Split.Count,
                            StartColumn + ToSplit + 1);
}

unsigned BreakableBlockComment::getRemainingLengthAfterCompression(
    unsigned LineIndex, unsigned TailOffset, TextSplit Split,
    unsigned StartColumn) const {
  unsigned Length = BreakableComment::getRemainingLengthAfterCompression(
      LineIndex, TailOffset, Split, StartColumn);
  // Blanks compressed before the "*/" leave it on the line: its star is not
  // the decoration's, as it is after a break before it.
  if (LineIndex + 1 == LineContents.size() &&
      LineContents[LineIndex]
          .substr(TailOffset + size_t(Split.Offset) + Split.Count)
          .empty())
    Length += unsigned(StarDecoration.size());
  return Length;
}

void BreakableComment::compressWhitespace(
    unsigned LineIndex, unsigned TailOffset, TextSplit Split,
    WhitespaceManager &Whitespaces) const {
  unsigned Offset =
      contentOffsetInToken(LineIndex) + TailOffset + unsigned(Split.Offset);
  Whitespaces.replaceWhitespaceInToken(tokenAt(LineIndex), Offset, Split.Count,
                                       "", "",
                                       /*InPPDirective=*/false,
                                       /*Newlines=*/0, /*Spaces=*/1);
}

TextSplit
BreakableComment::getReflowSplit(unsigned LineIndex,
                                 ovra::Regex &CommentPragmasRegex) const {
  if (!mayReflow(LineIndex, CommentPragmasRegex))
    return NoSplit;
  size_t Trimmed = LineContents[LineIndex].find_first_not_of(Blanks);
  return TextSplit{0,
                   Trimmed == ovra::StringRef::npos ? 0u : unsigned(Trimmed)};
}

//===----------------------------------------------------------------------===//
// BreakableBlockComment
//===----------------------------------------------------------------------===//

// Columns past any real line (wide tab stops summed over many tokens)
// leave the int range: a column or shift stays at its bound instead.
static int clampedColumn(int64_t Column) {
  return int(std::clamp<int64_t>(Column, INT_MIN, INT_MAX));
}

// Lines starting with "**" in the comment's own column put the stars under
// the slash. A split of the first line starts a line in that column with
// the decoration "*" right before the text, above them: such lines are
// looked past, or the next run would move every star one column right.
static bool starsUnderTheSlash(ovra::ArrayRef<ovra::StringRef> LineContents,
                               ovra::ArrayRef<int> ContentColumns,
                               unsigned StartColumn) {
  for (size_t I = 1; I < LineContents.size(); ++I) {
    ovra::StringRef Line = LineContents[I];
    if (ContentColumns[I] != int(StartColumn) || !Line.startswith("*"))
      return false;
    if (Line.startswith("**"))
      return true;
    if (Line.size() < 2 || Blanks.contains(Line[1]))
      return false;
  }
  return false;
}

BreakableBlockComment::BreakableBlockComment(
    const FormatToken &Tok, unsigned StartColumn, unsigned OriginalStartColumn,
    bool FirstInLine, bool InPPDirective, encoding::Encoding Encoding,
    const FormatStyle &Style)
    : BreakableComment(Tok, StartColumn, InPPDirective, Encoding, Style) {
  // The text between "/*" and "*/"; a token too short to hold both
  // delimiters has no content.
  ovra::StringRef Text = Tok.Text;
  ovra::StringRef Content =
      Text.size() >= 4 ? Text.substr(2, Text.size() - 4) : Text.substr(0, 0);
  Content.split(LineTexts, '\n', -1, /*KeepEmpty=*/true);
  if (LineTexts.empty())
    LineTexts.push_back(Content);

  unsigned NumLines = unsigned(LineTexts.size());
  LineContents.resize(NumLines);
  ContentColumns.resize(NumLines);
  LineTokens.assign(NumLines, nullptr);
  LineContents[0] = LineTexts[0];
  ContentColumns[0] = int(StartColumn) + 2;
  TailWidth = Tok.unbreakableTailWidth();

  int IndentDelta =
      clampedColumn(int64_t(StartColumn) - int64_t(OriginalStartColumn));
  for (unsigned I = 1; I < NumLines; ++I)
    adjustWhitespace(I, IndentDelta);

  StarColumn = starsUnderTheSlash(LineContents, ContentColumns, StartColumn)
                   ? StartColumn
                   : StartColumn + 1;

  StarDecoration = "* ";
  if (NumLines == 1 && !FirstInLine)
    StarDecoration = "";
  for (unsigned I = 1; I < NumLines && !StarDecoration.empty(); ++I) {
    bool IsLast = I + 1 == NumLines;
    if (IsLast && LineContents[I].empty())
      continue;
    if (!IsLast && !LineContents[I].empty() &&
        StarDecoration.startswith(LineContents[I]))
      continue;
    while (!LineContents[I].startswith(StarDecoration))
      StarDecoration = StarDecoration.drop_back(1);
  }

  LastLineDecorated = true;
  int Indent = ContentColumns[0] + 1;
  for (unsigned I = 1; I < NumLines; ++I) {
    bool IsLast = I + 1 == NumLines;
    if (LineContents[I].empty()) {
      if (IsLast) {
        LastLineDecorated = false;
        // The closing "*/" lines up with the other stars.
        if (!StarDecoration.empty())
          ContentColumns[I] = int(StarColumn);
      } else if (StarDecoration.empty()) {
        ContentColumns[I] = 0;
      }
      continue;
    }
    size_t DecorationSize = StarDecoration.startswith(LineContents[I])
                                ? LineContents[I].size()
                                : StarDecoration.size();
    if (DecorationSize > 0)
      ContentColumns[I] = int(StarColumn + DecorationSize);
    LineContents[I] = LineContents[I].substr(DecorationSize);
    if (!StarDecoration.startswith(LineContents[I]))
      Indent = std::min(Indent, clampedColumn(ContentColumns[I]));
  }
  BreakIndent = unsigned(
      std::max<int>(clampedColumn(Indent), int(StarDecoration.size())));

  DelimitersOwnLines = false;
  if (Style.Language == LK::JavaScript || Style.Language == LK::Java) {
    ovra::StringRef First = LineTexts[0];
    if ((First == "*" || First.startswith("* ")) && NumLines > 1)
      DelimitersOwnLines = true;
    else if (NumLines == 1 && First.startswith("* "))
      DelimitersOwnLines =
          uint64_t(clampedColumn(ContentColumns[0])) +
              widthAt(First, unsigned(clampedColumn(ContentColumns[0])), Style,
                      Encoding) +
              2 >
          Style.ColumnLimit;
  }
}

void BreakableBlockComment::adjustWhitespace(unsigned LineIndex,
                                             int IndentDelta) {
  ovra::StringRef Previous = LineTexts[LineIndex - 1];
  size_t EndOfPreviousLine = Previous.size();
  // In a directive the line break is escaped; the backslash is written
  // again with the break. Under CRLF line ends it precedes the '\r'.
  ovra::StringRef WithoutCR = Previous.rtrim("\r");
  if (InDirective && WithoutCR.endswith("\\"))
    EndOfPreviousLine = WithoutCR.size() - 1;
  size_t LastNonBlank = Previous.find_last_not_of(Blanks, EndOfPreviousLine);
  EndOfPreviousLine =
      LastNonBlank == ovra::StringRef::npos ? 0 : LastNonBlank + 1;

  ovra::StringRef Line = LineTexts[LineIndex];
  size_t StartOfLine = Line.find_first_not_of(Blanks);
  if (StartOfLine == ovra::StringRef::npos)
    StartOfLine = Line.rtrim("\r\n").size();

  size_t PreviousContentOffset =
      size_t(LineContents[LineIndex - 1].data() - Previous.data());
  LineContents[LineIndex - 1] =
      EndOfPreviousLine > PreviousContentOffset
          ? Previous.slice(PreviousContentOffset, EndOfPreviousLine)
          : Previous.substr(PreviousContentOffset, 0);
  LineContents[LineIndex] = Line.substr(StartOfLine);
  ContentColumns[LineIndex] = clampedColumn(
      int64_t(widthAt(Line.substr(0, StartOfLine), 0, StyleRef, CharEncoding)) +
      IndentDelta);
}

unsigned
BreakableBlockComment::getRangeLength(unsigned LineIndex, unsigned Offset,
                                      ovra::StringRef::size_type Length,
                                      unsigned StartColumn) const {
  ovra::StringRef Content = LineContents[LineIndex];
  unsigned LineLength =
      Offset < Content.size() && Length >= Content.size() - Offset
          ? getTailWidth(Content, Offset, StartColumn)
          : widthAt(Content.substr(Offset, Length), StartColumn, StyleRef,
                    CharEncoding);
  if (LineIndex + 1 == LineContents.size()) {
    // The closing "*/"; with no content left its star is the decoration's.
    LineLength += 2;
    if (LineContents[LineIndex].substr(Offset).empty())
      LineLength -= unsigned(StarDecoration.size());
  }
  return LineLength;
}

unsigned BreakableBlockComment::getRemainingLength(unsigned LineIndex,
                                                   unsigned Offset,
                                                   unsigned StartColumn) const {
  return TailWidth +
         getRangeLength(LineIndex, Offset, ovra::StringRef::npos, StartColumn);
}

unsigned BreakableBlockComment::getContentStartColumn(unsigned LineIndex,
                                                      bool Break) const {
  if (Break)
    return BreakIndent;
  return unsigned(clampedColumn(ContentColumns[LineIndex]));
}

// A break of the first line before text without a star leaves a line that
// keeps the decoration empty on the next run, as a second line of the
// comment would.
void BreakableBlockComment::noteBreak(unsigned LineIndex, unsigned TailOffset,
                                      TextSplit Split) const {
  if (LineIndex == 0 &&
      !LineContents[0]
           .substr(TailOffset + size_t(Split.Offset) + Split.Count)
           .startswith("*"))
    FirstLineBrokenBeforeText = true;
}

void BreakableBlockComment::insertBreak(unsigned LineIndex, unsigned TailOffset,
                                        TextSplit Split,
                                        WhitespaceManager &Whitespaces) const {
  ovra::StringRef Content = LineContents[LineIndex];
  ovra::StringRef Prefix = StarDecoration;
  int Indent = int(BreakIndent);
  if (LineIndex + 1 == LineContents.size() &&
      Split.Offset + Split.Count == Content.substr(TailOffset).size()) {
    // The break goes just before "*/": its star needs no decoration.
    Prefix = "";
    if (Indent >= 2)
      Indent -= 2;
  }
  int Spaces = Indent - int(Prefix.size());
  // A bare star before a slash would end the comment: it keeps a blank.
  // (Splits avoid such lines; the break after "/**" cannot.)
  if (Prefix.endswith("*") &&
      Content.substr(TailOffset + Split.Offset + Split.Count).startswith("/"))
    Prefix = "* ";
  unsigned Offset =
      contentOffsetInToken(LineIndex) + TailOffset + unsigned(Split.Offset);
  Whitespaces.replaceWhitespaceInToken(OwnerToken, Offset, Split.Count, "",
                                       Prefix, InDirective, /*Newlines=*/1,
                                       Spaces);
}

void BreakableBlockComment::reflow(unsigned LineIndex,
                                   WhitespaceManager &Whitespaces) const {
  ovra::StringRef Previous = LineContents[LineIndex - 1];
  ovra::StringRef Content = LineContents[LineIndex];
  size_t FirstNonBlank = Content.find_first_not_of(Blanks);
  if (FirstNonBlank == ovra::StringRef::npos)
    FirstNonBlank = Content.size();
  unsigned Offset = unsigned(Previous.end() - OwnerToken.Text.data());
  unsigned Length = unsigned(Content.data() + FirstNonBlank - Previous.end());
  Whitespaces.replaceWhitespaceInToken(OwnerToken, Offset, Length, "",
                                       JoinPrefix, InDirective,
                                       /*Newlines=*/0, /*Spaces=*/0);
}

bool BreakableBlockComment::introducesBreakBeforeToken() const {
  return DelimitersOwnLines && LineTexts[0].substr(1).find_first_not_of(
                                   Blanks) != ovra::StringRef::npos;
}

void BreakableBlockComment::adaptStartOfLine(
    unsigned LineIndex, WhitespaceManager &Whitespaces) const {
  if (LineIndex == 0) {
    // "/** text" becomes "/**" with the text on the next line.
    if (introducesBreakBeforeToken()) {
      size_t Blank = LineTexts[0].substr(1).find_first_not_of(Blanks);
      insertBreak(0, 0, TextSplit{1, unsigned(Blank)}, Whitespaces);
    }
    return;
  }
  ovra::StringRef Prefix = StarDecoration;
  bool IsLast = LineIndex + 1 == LineContents.size();
  if (LineContents[LineIndex].empty()) {
    if (IsLast) {
      if (!LastLineDecorated)
        Prefix = "";
    } else {
      Prefix = StarDecoration.take_front(1);
    }
  } else if (ContentColumns[LineIndex] == 1) {
    Prefix = StarDecoration.take_front(1);
  }
  ovra::StringRef Previous = LineContents[LineIndex - 1];
  unsigned Offset = unsigned(Previous.end() - OwnerToken.Text.data());
  unsigned Length = unsigned(LineContents[LineIndex].data() - Previous.end());
  Whitespaces.replaceWhitespaceInToken(
      OwnerToken, Offset, Length, "", Prefix, InDirective, /*Newlines=*/1,
      ContentColumns[LineIndex] - int(Prefix.size()));
}

TextSplit
BreakableBlockComment::getSplitAfterLastLine(unsigned TailOffset) const {
  if (!DelimitersOwnLines)
    return NoSplit;
  ovra::StringRef Line = LineContents.back().substr(TailOffset);
  ovra::StringRef Trimmed = Line.rtrim(Blanks);
  if (Trimmed.empty())
    return NoSplit;
  return TextSplit{Trimmed.size(), unsigned(Line.size() - Trimmed.size())};
}

bool BreakableBlockComment::mayReflow(unsigned LineIndex,
                                      ovra::Regex &CommentPragmasRegex) const {
  if (LineIndex == 0)
    return false;
  ovra::StringRef IndentContent = LineContents[LineIndex];
  ovra::StringRef TrimmedLine = LineTexts[LineIndex].ltrim(Blanks);
  if (TrimmedLine.startswith("*"))
    IndentContent = TrimmedLine.substr(1);
  return !CommentPragmasRegex.match(IndentContent) &&
         mayReflowContent(LineContents[LineIndex]) && !OwnerToken.Frozen &&
         !switchesFormatting(tokenAt(LineIndex));
}

//===----------------------------------------------------------------------===//
// BreakableLineCommentSection
//===----------------------------------------------------------------------===//

BreakableLineCommentSection::BreakableLineCommentSection(
    const FormatToken &Tok, unsigned StartColumn, unsigned, bool,
    bool InPPDirective, encoding::Encoding Encoding, const FormatStyle &Style)
    : BreakableComment(Tok, StartColumn, InPPDirective, Encoding, Style) {
  if (Tok.isNot(TokenType::LineComment))
    return;
  const FormatToken *Current = &Tok;
  // Null for the lines of the first token, which is OwnerToken.
  FormatToken *LineToken = nullptr;
  while (true) {
    LastSectionToken = LineToken;
    size_t FirstLineIndex = LineTexts.size();
    Current->Text.split(LineTexts, '\n', -1, /*KeepEmpty=*/true);
    size_t NumLines = LineTexts.size();
    LineContents.resize(NumLines);
    LineTokens.resize(NumLines);
    ContentColumns.resize(NumLines);
    SourcePrefixes.resize(NumLines);
    LinePrefixes.resize(NumLines);
    SourceContentColumns.resize(NumLines);
    for (size_t I = FirstLineIndex; I < NumLines; ++I) {
      ovra::StringRef Line = LineTexts[I].ltrim(Blanks);
      LineTexts[I] = Line;
      ovra::StringRef SourcePrefix = getLineCommentIndentPrefix(Line, Style);
      ovra::StringRef LinePrefix = SourcePrefix;
      if (Line.size() > SourcePrefix.size() &&
          isAsciiAlnum(Line[SourcePrefix.size()]))
        LinePrefix = normalizedPrefix(SourcePrefix, Style);
      SourcePrefixes[I] = SourcePrefix;
      LinePrefixes[I] = LinePrefix;
      LineTokens[I] = LineToken;
      LineContents[I] = Line.substr(SourcePrefix.size()).rtrim(Blanks);
      SourceContentColumns[I] = int(
          StartColumn + widthAt(SourcePrefix, StartColumn, Style, Encoding));
      ContentColumns[I] =
          int(StartColumn + widthAt(LinePrefix, StartColumn, Style, Encoding));
    }
    FormatToken *Next = Current->Next;
    if (!Next || Next->isNot(TokenType::LineComment) ||
        !Next->ContinuesCommentSection)
      break;
    Current = LineToken = Next;
  }
}

bool BreakableLineCommentSection::continuesTokenLine(unsigned LineIndex) const {
  return LineIndex > 0 && LineTokens[LineIndex] == LineTokens[LineIndex - 1];
}

unsigned
BreakableLineCommentSection::getRangeLength(unsigned LineIndex, unsigned Offset,
                                            ovra::StringRef::size_type Length,
                                            unsigned StartColumn) const {
  ovra::StringRef Content = LineContents[LineIndex];
  if (Offset < Content.size() && Length >= Content.size() - Offset)
    return getTailWidth(Content, Offset, StartColumn);
  return widthAt(Content.substr(Offset, Length), StartColumn, StyleRef,
                 CharEncoding);
}

ovra::StringRef BreakableLineCommentSection::breakPrefix(
    unsigned LineIndex, unsigned TailOffset, TextSplit Split) const {
  // The new line's prefix follows its own text, as the next run reads it:
  // "//=== a b" keeps "//", but the "b" split off it gets "// b".
  // Text that would lengthen the prefix ("///" and "<x" read as "///<")
  // gets the space too.
  ovra::StringRef Rest = LineContents[LineIndex].substr(
      TailOffset + unsigned(Split.Offset) + Split.Count);
  ovra::StringRef Prefix = LinePrefixes[LineIndex];
  if (!Rest.empty() &&
      (isAsciiAlnum(Rest[0]) || lengthensPrefix(Prefix, Rest, StyleRef)))
    return normalizedPrefix(Prefix, StyleRef);
  return Prefix;
}

unsigned BreakableLineCommentSection::getContentStartColumn(unsigned LineIndex,
                                                            bool) const {
  // A break's own prefix is for getContentStartColumnAfterBreak to say.
  return unsigned(clampedColumn(ContentColumns[LineIndex]));
}

unsigned BreakableLineCommentSection::getContentStartColumnAfterBreak(
    unsigned LineIndex, unsigned TailOffset, TextSplit Split) const {
  ovra::StringRef Prefix = breakPrefix(LineIndex, TailOffset, Split);
  return unsigned(clampedColumn(ContentColumns[LineIndex] + int(Prefix.size()) -
                                int(LinePrefixes[LineIndex].size())));
}

// The comment after the closing brace of a namespace, when the namespace
// fixer runs: it writes the comment anew when the comment does not name the
// namespace, so the words a split moved to the next line would pile up on
// every run.
static bool isNamespaceEndComment(const FormatToken &Comment,
                                  const FormatStyle &Style) {
  const FormatToken *Brace = Comment.Prev;
  // The fixer reads the comment after "};" too.
  if (Brace && Brace->is(tok::semi))
    Brace = Brace->Prev;
  // Compact namespaces close on one line ("}}"): the first brace starts it.
  // Comments between the braces stay on that line too.
  while (Brace && Brace->is(tok::r_brace)) {
    const FormatToken *Before = Brace->getPreviousNonComment();
    if (!Before || Before->isNot(tok::r_brace))
      break;
    Brace = Before;
  }
  return Style.FixNamespaceComments && Brace && !Brace->Prev &&
         Brace->is(tok::r_brace) && Comment.Text.contains("namespace");
}

TextSplit BreakableLineCommentSection::getSplit(
    unsigned LineIndex, unsigned TailOffset, unsigned ColumnLimit,
    unsigned ContentStartColumn, ovra::Regex &CommentPragmasRegex) const {
  if (isNamespaceEndComment(tokenAt(LineIndex), StyleRef))
    return NoSplit;
  // The continuation of a comment ended by a backslash may have no "//"
  // to repeat: a break in it would turn the rest of the line into code.
  if (continuesTokenLine(LineIndex) && SourcePrefixes[LineIndex].empty())
    return NoSplit;
  TextSplit Split =
      BreakableComment::getSplit(LineIndex, TailOffset, ColumnLimit,
                                 ContentStartColumn, CommentPragmasRegex);
  // A line comment ending in a backslash swallows the next line: break
  // before such a word instead, or not at all.
  ovra::StringRef Text = LineContents[LineIndex].substr(TailOffset);
  while (!Split.isNone() && Text.substr(0, Split.Offset).endswith("\\")) {
    Split = splitAtBlank(Text, Text.find_last_of(Blanks, Split.Offset));
  }
  return Split;
}

void BreakableLineCommentSection::insertBreak(
    unsigned LineIndex, unsigned TailOffset, TextSplit Split,
    WhitespaceManager &Whitespaces) const {
  unsigned Offset =
      contentOffsetInToken(LineIndex) + TailOffset + unsigned(Split.Offset);
  Whitespaces.replaceWhitespaceInToken(
      tokenAt(LineIndex), Offset, Split.Count, "",
      breakPrefix(LineIndex, TailOffset, Split), InDirective, /*Newlines=*/1,
      SourceContentColumns[LineIndex] - int(SourcePrefixes[LineIndex].size()));
}

void BreakableLineCommentSection::reflow(unsigned LineIndex,
                                         WhitespaceManager &Whitespaces) const {
  FormatToken *LineToken = LineTokens[LineIndex];
  if (!LineToken)
    return;
  // The token joins the previous line, its prefix becoming one space.
  Whitespaces.replaceWhitespace(*LineToken, /*Newlines=*/0, /*Spaces=*/0,
                                FirstColumn, /*InPPDirective=*/false);
  Whitespaces.replaceWhitespaceInToken(
      *LineToken, 0, contentOffsetInToken(LineIndex), "", JoinPrefix,
      /*InPPDirective=*/false, /*Newlines=*/0, /*Spaces=*/0);
}

void BreakableLineCommentSection::adaptStartOfLine(
    unsigned LineIndex, WhitespaceManager &Whitespaces) const {
  if (LineIndex > 0 && LineTokens[LineIndex] &&
      LineTokens[LineIndex] != LineTokens[LineIndex - 1]) {
    // Every comment of the section starts in the section's first column.
    int Offset =
        int(LineContents[LineIndex].data() - LineTexts[LineIndex].data());
    int Column = clampedColumn(ContentColumns[LineIndex] - Offset +
                               int(SourcePrefixes[LineIndex].size()) -
                               int(LinePrefixes[LineIndex].size()));
    Whitespaces.replaceWhitespace(*LineTokens[LineIndex], /*Newlines=*/1,
                                  unsigned(Column), unsigned(Column),
                                  /*InPPDirective=*/false);
  }
  if (SourcePrefixes[LineIndex] != LinePrefixes[LineIndex]) {
    const FormatToken &LineToken = tokenAt(LineIndex);
    unsigned Offset =
        unsigned(LineTexts[LineIndex].data() - LineToken.Text.data() +
                 SourcePrefixes[LineIndex].size());
    Whitespaces.replaceWhitespaceInToken(LineToken, Offset, 0, "", "",
                                         /*InPPDirective=*/false,
                                         /*Newlines=*/0, /*Spaces=*/1);
  }
}

void BreakableLineCommentSection::updateNextToken(LineState &State) const {
  if (LastSectionToken)
    State.UpcomingToken = LastSectionToken->Next;
}

bool BreakableLineCommentSection::mayReflow(
    unsigned LineIndex, ovra::Regex &CommentPragmasRegex) const {
  if (LineIndex == 0)
    return false;
  // Comments continued by a backslash stay as they are: joining would
  // either cut through the token or end the continuation.
  if (continuesTokenLine(LineIndex) || tokenAt(LineIndex).Text.contains('\n') ||
      tokenAt(LineIndex - 1).Text.contains('\n'))
    return false;
  // A directive between the two comments (its tokens make a line of their
  // own) sits where a join would put the words: they would become code.
  const FormatToken &Above = tokenAt(LineIndex - 1);
  const FormatToken &Here = tokenAt(LineIndex);
  if (Here.Text.data() > Above.Text.end() &&
      size_t(Here.Text.data() - Above.Text.end()) >
          Here.whitespaceBefore().getEnd().getOffset() -
              Here.whitespaceBefore().getBegin().getOffset())
    return false;
  ovra::StringRef IndentContent = LineContents[LineIndex];
  ovra::StringRef TrimmedLine = LineTexts[LineIndex].ltrim(Blanks);
  if (TrimmedLine.startswith("//"))
    IndentContent = TrimmedLine.substr(2);
  return !CommentPragmasRegex.match(IndentContent) &&
         mayReflowContent(LineContents[LineIndex]) && !OwnerToken.Frozen &&
         !switchesFormatting(tokenAt(LineIndex)) &&
         SourcePrefixes[LineIndex] == SourcePrefixes[LineIndex - 1];
}

} // namespace format
} // namespace tresk
