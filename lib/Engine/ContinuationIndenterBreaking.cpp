//===- ContinuationIndenterBreaking.cpp - End-of-token layout work -------===//
//
// What happens after a token has been placed: raw strings with a configured
// delimiter are formatted as code of their own language, multi-line tokens
// move the column to their last line, and string literals and comments that
// protrude past the limit are split, reflowed and re-indented through a
// breakable token.
//
//===----------------------------------------------------------------------===//

#include "Engine/ContinuationIndenter.h"

#include "Basic/SourceManager.h"
#include "Edits/Replacement.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/BreakableToken.h"
#include "Engine/FormatToken.h"
#include "Engine/RawStringReformatHook.h"
#include "Engine/UnwrappedLineParser.h"
#include "Engine/WhitespaceManager.h"
#include "Foundation/Error.h"
#include "Foundation/raw_ostream.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace tresk {
namespace format {

namespace {

// The delimiter of a raw string literal `R"delim(...)delim"`, or none. The
// opening parenthesis must come within the first 19 characters, so a
// delimiter has at most 16 characters.
ovra::Optional<ovra::StringRef> getRawStringDelimiter(ovra::StringRef Text) {
  if (Text.size() < 5 || !Text.startswith("R\"") || !Text.endswith("\""))
    return ovra::None;
  size_t LParen = Text.substr(0, 19).find('(');
  if (LParen == ovra::StringRef::npos)
    return ovra::None;
  ovra::StringRef Delimiter = Text.substr(2, LParen - 2);
  size_t Size = Delimiter.size();
  size_t RParen = Text.size() - Size - 2;
  if (Text[RParen] != ')' || Text.substr(RParen + 1, Size) != Delimiter)
    return ovra::None;
  return Delimiter;
}

// Whether nothing but blanks follows the last token of a directive line up
// to an unescaped line end (or the end of the text): the directive ends
// there and that line gets no backslash.
bool endsDirective(const FormatToken &Tok, const SourceManager &Sources) {
  if (Tok.Next)
    return false;
  ovra::StringRef Buffer = Sources.getBufferData(
      Sources.getFileID(Tok.whitespaceBefore().getBegin()));
  if (Tok.Text.data() < Buffer.begin() || Tok.Text.end() > Buffer.end())
    return false;
  ovra::StringRef Rest =
      Buffer.substr(size_t(Tok.Text.end() - Buffer.begin())).ltrim(" \t\v\f\r");
  return Rest.empty() || Rest.front() == '\n';
}

// Whether Current is a one-line block comment that ends its directive
// within the full column limit: that line gets no backslash, and the line
// formatter counts the full limit there.
bool endsDirectiveWithinLimit(const FormatToken &Current,
                              const LineState &State, const FormatStyle &Style,
                              const SourceManager &Sources) {
  return State.SourceLine && State.SourceLine->InPPDirective &&
         Current.is(TokenType::BlockComment) && !Current.SpansLines &&
         State.CurrentColumn <= Style.ColumnLimit &&
         endsDirective(Current, Sources);
}

// A block comment counts its closing "*/" in every range of its last line.
// A range that ends at a split inside the line is not followed by it: the
// "*/" stays after the rest of the line.
unsigned closerInRange(const FormatToken &Current, const BreakableToken &Token,
                       unsigned LineIndex) {
  return Current.is(TokenType::BlockComment) &&
                 LineIndex + 1 == Token.getLineCount()
             ? 2
             : 0;
}

} // namespace

RawStringFormatStyleManager::RawStringFormatStyleManager(
    const FormatStyle &CodeStyle) {
  for (const FormatStyle::RawStringFormat &Format :
       CodeStyle.RawStringFormats) {
    FormatStyle Style;
    if (!getPredefinedStyle(Format.BasedOnStyle, Format.Language, &Style)) {
      Style = getOVRAStyle();
      Style.Language = Format.Language;
    }
    Style.ColumnLimit = CodeStyle.ColumnLimit;
    DelimiterStyle.try_emplace(Format.Delimiter, std::move(Style));
  }
}

ovra::Optional<FormatStyle>
RawStringFormatStyleManager::get(ovra::StringRef Delimiter) const {
  auto It = DelimiterStyle.find(Delimiter);
  if (It == DelimiterStyle.end())
    return ovra::None;
  return It->second;
}

ovra::Optional<FormatStyle>
ContinuationIndenter::getRawStringStyle(const FormatToken &Current,
                                        const LineState &State) {
  if (!Current.isStringLiteral())
    return ovra::None;
  ovra::Optional<ovra::StringRef> Delimiter =
      getRawStringDelimiter(Current.Text);
  if (!Delimiter)
    return ovra::None;
  ovra::Optional<FormatStyle> RawStyle = RawStringStyles.get(*Delimiter);
  if (!RawStyle)
    return ovra::None;
  RawStyle->ColumnLimit = getColumnLimit(State);
  return RawStyle;
}

// The limit breakProtrudingToken lays Current out against.
static unsigned breakColumnLimit(const FormatToken &Current,
                                 const LineState &State,
                                 const FormatStyle &Style) {
  bool InPPDirective = State.SourceLine && State.SourceLine->InPPDirective;
  // Room for the " \" of a directive; wraps below 2 like getColumnLimit.
  return InPPDirective && Current.isNot(TokenType::LineComment)
             ? Style.ColumnLimit - 2
             : Style.ColumnLimit;
}

unsigned ContinuationIndenter::handleEndOfLine(const FormatToken &Current,
                                               LineState &State, bool DryRun,
                                               bool AllowBreak) {
  unsigned Limit = getColumnLimit(State);
  unsigned Penalty = 0;
  // Only a string literal can have a raw-string style; the style is a large
  // value, so it is not made (nor its storage cleared, nor torn down) for
  // every other token.
  ovra::Optional<unsigned> RawPenalty;
  if (Current.isStringLiteral() && getRawStringReformatHook())
    if (ovra::Optional<FormatStyle> RawStyle =
            getRawStringStyle(Current, State))
      RawPenalty = reformatRawStringLiteral(Current, State, *RawStyle, DryRun);
  // A literal left whole is written as it is: a tab in it runs to the tab
  // stop after where it goes. A breakable token measures it there itself.
  bool MeasuredWhereItGoes = false;
  if (RawPenalty) {
    Penalty = *RawPenalty;
  } else if (Current.SpansLines && Current.isNot(TokenType::BlockComment)) {
    // What follows a multi-line token starts on its last line; nothing
    // after it may join an earlier item's line.
    State.Scopes.back().BreakBeforeNextItem = true;
    State.Scopes.setOuterBreakBeforeNextItem();
    unsigned EndColumn = State.CurrentColumn;
    State.CurrentColumn = Current.lastLineWidth();
    if (EndColumn > Limit)
      Penalty =
          multiplyPenalty(EndColumn - Limit, Style.PenaltyExcessCharacter);
  } else if (State.SourceLine && State.SourceLine->Kind == LineKind::Import) {
    // Import lines are never broken.
  } else if ((Current.isStringLiteral() || Current.is(tok::comment)) &&
             Current.unbreakableTailWidth() <
                 breakColumnLimit(Current, State, Style)) {
    // Only these can become breakable tokens; for anything else breaking
    // would change nothing, so the state copies are saved. The breakable
    // token is made once for the layouts tried below: they all start from
    // the same state. Nor is it made where the layout would leave it whole
    // at once (no column limit, say): a line comment's reads the rest of
    // its section, once for each comment of a section left as it is.
    std::unique_ptr<BreakableToken> Token =
        createBreakableToken(Current, State, AllowBreak);
    if (Token && Token->getLineCount() != 0) {
      MeasuredWhereItGoes = true;
      LineState Original = State;
      BreakResult Lenient = breakProtrudingToken(Current, *Token, State,
                                                 /*DryRun=*/true,
                                                 /*Strict=*/false);
      Penalty = Lenient.first;
      bool Strict = false;
      if (Lenient.second) {
        // The lenient policy kept a line past the limit; a strict layout
        // may still come out cheaper.
        LineState StrictState = Original;
        unsigned StrictPenalty =
            breakProtrudingToken(Current, *Token, StrictState,
                                 /*DryRun=*/true, /*Strict=*/true)
                .first;
        Strict = StrictPenalty <= Penalty;
        if (Strict) {
          Penalty = StrictPenalty;
          State = std::move(StrictState);
        }
      }
      if (!DryRun)
        breakProtrudingToken(Current, *Token, Original, /*DryRun=*/false,
                             Strict);
    }
  }
  if (!MeasuredWhereItGoes && !RawPenalty && !Current.SpansLines &&
      Current.isStringLiteral()) {
    const unsigned Start = State.CurrentColumn - Current.firstLineWidth();
    State.CurrentColumn =
        encoding::addColumns(Start, getLiteralWidthAtColumn(Current, Start));
  }
  // Such a comment is left whole, and costs nothing: charged for the
  // backslash's room, it would lose to splitting itself earlier on the line,
  // a split the next run would undo.
  if (State.CurrentColumn > Limit &&
      !endsDirectiveWithinLimit(Current, State, Style, Sources))
    Penalty =
        addPenalty(Penalty, multiplyPenalty(State.CurrentColumn - Limit,
                                            Style.PenaltyExcessCharacter));
  return Penalty;
}

unsigned ContinuationIndenter::reformatRawStringLiteral(
    const FormatToken &Current, LineState &State,
    const FormatStyle &RawStringStyle, bool DryRun) {
  ovra::Optional<ovra::StringRef> Delimiter =
      getRawStringDelimiter(Current.Text);
  RawStringReformatFn Reformat = getRawStringReformatHook();
  ovra::StringRef Text = Current.Text;
  size_t DelimiterSize = Delimiter ? Delimiter->size() : 0;
  size_t PrefixSize = DelimiterSize + 3; // R"delim(
  size_t SuffixSize = DelimiterSize + 2; // )delim"
  if (!Delimiter || !Reformat || Text.size() < PrefixSize + SuffixSize)
    return 0;

  unsigned StartColumn = State.CurrentColumn - Current.firstLineWidth();
  unsigned FirstStartColumn = StartColumn + unsigned(PrefixSize);
  bool ContentStartsOnNewLine =
      Text.size() > PrefixSize && Text[PrefixSize] == '\n';
  unsigned NextStartColumn =
      ContentStartsOnNewLine
          ? State.Scopes.back().ScopeIndent + Style.IndentWidth
          : FirstStartColumn;
  unsigned LastStartColumn = Current.newlineCountBefore() > 0
                                 ? StartColumn
                                 : State.Scopes.back().ScopeIndent;
  ovra::StringRef RawText =
      Text.substr(PrefixSize, Text.size() - PrefixSize - SuffixSize);

  tooling::Range WholeText(0, unsigned(RawText.size()));
  std::pair<tooling::Replacements, unsigned> Fixes =
      Reformat(RawStringStyle, RawText, WholeText, FirstStartColumn,
               NextStartColumn, LastStartColumn, "<stdin>", nullptr);

  ovra::ValueOrError<std::string> NewCode =
      tooling::applyAllReplacements(RawText, Fixes.first);
  // A directive ends at the first line break no backslash escapes, and a
  // backslash written into a raw string would be part of its value: in a
  // directive, contents over several lines, before or after, stay as they
  // are (an escaped line break in them is part of the string).
  bool InPPDirective = State.SourceLine && State.SourceLine->InPPDirective;
  if (!NewCode ||
      (InPPDirective &&
       (RawText.contains('\n') || ovra::StringRef(*NewCode).contains('\n')))) {
    // The literal stays as it is. The column is already at the end of its
    // first line; a literal that spans lines ends on its last line.
    if (!NewCode)
      ovra::consumeError(NewCode.takeError());
    if (Current.SpansLines)
      State.CurrentColumn = Current.lastLineWidth();
    return 0;
  }

  if (!DryRun) {
    SourceLocation ContentStart =
        Current.getStartOfNonWhitespace().getLocWithOffset(int(PrefixSize));
    for (const tooling::Replacement &Fix : Fixes.first) {
      ovra::Error Err = Whitespace.addReplacement(tooling::Replacement(
          Sources, ContentStart.getLocWithOffset(int(Fix.getOffset())),
          Fix.getLength(), Fix.getReplacementText()));
      if (Err)
        ovra::errs() << "Failed to reformat raw string: "
                     << ovra::toString(std::move(Err)) << "\n";
    }
  }

  ovra::StringRef NewText = *NewCode;
  size_t LastNewline = NewText.rfind('\n');
  unsigned EndColumn;
  if (LastNewline == ovra::StringRef::npos)
    EndColumn = FirstStartColumn +
                encoding::columnWidthWithTabs(NewText, FirstStartColumn,
                                              Style.TabWidth, TextEncoding);
  else
    EndColumn = encoding::columnWidthWithTabs(NewText.substr(LastNewline + 1),
                                              0, Style.TabWidth, TextEncoding);
  State.CurrentColumn = EndColumn + unsigned(SuffixSize);
  return Fixes.second;
}

std::unique_ptr<BreakableToken>
ContinuationIndenter::createBreakableToken(const FormatToken &Current,
                                           LineState &State, bool AllowBreak) {
  using LK = FormatStyle::LanguageKind;
  unsigned StartColumn = State.CurrentColumn - Current.firstLineWidth();
  bool InPPDirective = State.SourceLine && State.SourceLine->InPPDirective;
  if (Current.isStringLiteral()) {
    if (Style.Language == LK::Java || Style.Language == LK::JavaScript ||
        !Style.BreakStringLiterals || !AllowBreak)
      return nullptr;
    if ((State.SourceLine && State.SourceLine->Kind == LineKind::PPDirective) ||
        Current.UnterminatedLiteral || Current.Text.empty())
      return nullptr;
    ovra::StringRef Text = Current.Text;
    ovra::StringRef Prefix, Postfix;
    if (Text.endswith("\"")) {
      for (ovra::StringRef Candidate :
           {"@\"", "\"", "u\"", "U\"", "u8\"", "L\""})
        if (Text.startswith(Candidate)) {
          Prefix = Candidate;
          Postfix = "\"";
          break;
        }
    }
    if (Prefix.empty()) {
      if (Text.size() > 3 && Text.startswith("_T(\"") && Text.endswith("\")")) {
        Prefix = "_T(\"";
        Postfix = "\")";
      } else {
        return nullptr;
      }
    }
    // Opening and closing texts that overlap leave nothing to break.
    if (Text.size() < Prefix.size() + Postfix.size())
      return nullptr;
    return std::make_unique<BreakableStringLiteral>(
        Current, StartColumn, Prefix, Postfix, InPPDirective, TextEncoding,
        Style);
  }
  if (Current.is(TokenType::BlockComment)) {
    if (!Style.ReflowComments || switchesFormatting(Current))
      return nullptr;
    if (keepsJSCommentWhole(Current, /*InLayout=*/true))
      return nullptr;
    return std::make_unique<BreakableBlockComment>(
        Current, StartColumn, Current.sourceColumn(), !Current.Prev,
        InPPDirective, TextEncoding, Style);
  }
  if (makesLineCommentSection(Current))
    return std::make_unique<BreakableLineCommentSection>(
        Current, StartColumn, Current.sourceColumn(), !Current.Prev,
        /*InPPDirective=*/false, TextEncoding, Style);
  return nullptr;
}

bool ContinuationIndenter::makesLineCommentSection(const FormatToken &Current) {
  return Current.is(TokenType::LineComment) &&
         (!Current.Prev ||
          Current.Prev->isNot(TokenType::ImplicitStringLiteral)) &&
         Style.ReflowComments &&
         !CommentPragmaRegex.match(Current.Text.substr(2)) &&
         !switchesFormatting(Current);
}

unsigned
ContinuationIndenter::getLaidOutCommentWidth(const FormatToken &Comment,
                                             const FormatToken &SectionStart,
                                             const AnnotatedLine &Line) {
  if (Comment.isNot(TokenType::LineComment))
    return Comment.firstLineWidth();
  // The usual comment: a blank after "//" already, so no prefix grows (the
  // longer prefixes all go on with another character).
  if (Comment.Text.startswith("// "))
    return Comment.firstLineWidth();
  unsigned Growth = getLineCommentPrefixGrowth(
      Comment.Text.substr(0, Comment.Text.find('\n')), Style);
  // Only a section that handleEndOfLine and breakProtrudingToken lay out
  // has its prefixes normalised.
  if (Growth == 0 || Line.Kind == LineKind::Import || SectionStart.SpansLines ||
      SectionStart.unbreakableTailWidth() >= Style.ColumnLimit ||
      !makesLineCommentSection(SectionStart))
    return Comment.firstLineWidth();
  return Comment.firstLineWidth() + Growth;
}

bool ContinuationIndenter::keepsJSCommentWhole(const FormatToken &Comment,
                                               bool InLayout) {
  // A line break inside a block comment is one between the code around it:
  // where that ends the statement the comment stays on one line.
  if (Style.Language != FormatStyle::LanguageKind::JavaScript ||
      Comment.SpansLines)
    return false;
  // In a layout the code around a run of comments is found once for the
  // whole run: a walk per comment made a long run quadratic. Between
  // layouts lines are joined, and the links are walked.
  const FormatToken *Before, *After;
  if (InLayout) {
    CommentRunEnds Ends = commentRunEnds(Comment);
    Before = Ends.Before;
    After = Ends.After;
  } else {
    Before = Comment.getPreviousNonComment();
    After = Comment.getNextNonComment();
  }
  if (!Before || !After)
    return false;
  // The test asks of the line's first code only whether it is Before; the
  // line's first token has no Prev.
  const FormatToken *FirstCode =
      (InLayout ? previousNonComment(*Before) : Before->getPreviousNonComment())
          ? nullptr
          : Before;
  return UnwrappedLineParser::breakEndsJSStatementAt(Keywords, *Before, *After,
                                                     FirstCode);
}

unsigned ContinuationIndenter::getWidthAtColumn(const FormatToken &Tok,
                                                unsigned Column,
                                                bool InLayout) {
  if (!Tok.isOneOf(TokenType::BlockComment, TokenType::LineComment) ||
      Tok.SpansLines || Tok.sourceColumn() == Column ||
      Tok.Text.find('\t') == ovra::StringRef::npos)
    return Tok.firstLineWidth();
  // A comment laid out as a breakable token is measured there.
  if (Tok.is(TokenType::BlockComment)
          ? Style.ReflowComments && !switchesFormatting(Tok) &&
                !keepsJSCommentWhole(Tok, InLayout)
          : makesLineCommentSection(Tok))
    return Tok.firstLineWidth();
  // A comment continuing this one's section finds its start from where
  // this one ends (getNewLineColumn).
  if (Tok.is(TokenType::LineComment) && Tok.Next &&
      Tok.Next->ContinuesCommentSection)
    return Tok.firstLineWidth();
  return encoding::columnWidthWithTabs(Tok.Text, Column, Style.TabWidth,
                                       TextEncoding);
}

unsigned ContinuationIndenter::getLiteralWidthAtColumn(const FormatToken &Tok,
                                                       unsigned Column) {
  if (Tok.SpansLines || Tok.sourceColumn() == Column ||
      Tok.Text.find('\t') == ovra::StringRef::npos)
    return Tok.firstLineWidth();
  return encoding::columnWidthWithTabs(Tok.Text, Column, Style.TabWidth,
                                       TextEncoding);
}

unsigned ContinuationIndenter::getFitWidthAtColumn(const FormatToken &Tok,
                                                   unsigned Column) {
  if (Tok.is(TokenType::BlockComment) && !Tok.SpansLines &&
      Tok.sourceColumn() != Column &&
      Tok.Text.find('\t') != ovra::StringRef::npos)
    return encoding::columnWidthWithTabs(Tok.Text, Column, Style.TabWidth,
                                         TextEncoding);
  return getWidthAtColumn(Tok, Column, /*InLayout=*/false);
}

unsigned ContinuationIndenter::getCompressedEndWidth(const FormatToken &Comment,
                                                     unsigned Column) {
  if (Comment.isNot(TokenType::BlockComment) || Comment.SpansLines ||
      !Style.ReflowComments || switchesFormatting(Comment) ||
      !Comment.Text.endswith("*/") ||
      keepsJSCommentWhole(Comment, /*InLayout=*/false))
    return 0;
  ovra::StringRef Text = Comment.Text.drop_back(2);
  size_t End = Text.find_last_not_of(" \t");
  if (End == ovra::StringRef::npos || End < 2 || End + 1 == Text.size())
    return 0;
  return encoding::columnWidthWithTabs(Text.substr(0, End + 1), Column,
                                       Style.TabWidth, TextEncoding) +
         3;
}

unsigned ContinuationIndenter::getLaidOutLineLength(const AnnotatedLine &Line) {
  const FormatToken &Last = *Line.LastToken;
  if (Last.isNot(TokenType::LineComment) || Last.ContinuesCommentSection)
    return Last.lengthFromLineStart();
  return encoding::addColumns(
      encoding::columnsBetween(Last.firstLineWidth(),
                               Last.lengthFromLineStart()),
      getLaidOutCommentWidth(Last, Last, Line));
}

// The excess of a comment section whose first line, ending at FirstEnd,
// has no room to split, less the excess of its last line (the caller
// counts that one): its lines' own excess, but no less than that of the
// lines a reflow would join, joined. A comment written as one line is left
// whole there, so a section split where there was room must not cost less
// there than that line did. Nor less than its lines: joined, how far past
// the limit they start is paid once, and the section would be drawn
// further right.
template <typename ExcessFn>
static unsigned noRoomSectionExcess(const BreakableToken &Token,
                                    unsigned FirstEnd, ovra::Regex &Pragmas,
                                    ExcessFn excessPenalty) {
  auto column = [](uint64_t Column, uint64_t Max) {
    return unsigned(std::min(Column, Max));
  };
  const uint64_t MaxEnd = std::numeric_limits<unsigned>::max();
  const unsigned Last = Token.getLineCount() - 1;
  unsigned ByLines = excessPenalty(FirstEnd);
  unsigned ByJoins = 0;
  // Kept in 64 bits: a long section of wide tabs passes the 32-bit columns.
  uint64_t JoinedEnd = FirstEnd;
  unsigned LastEnd = FirstEnd;
  for (unsigned I = 1; I <= Last; ++I) {
    const unsigned Start = Token.getContentStartColumn(I, false);
    LastEnd = Start + Token.getRemainingLength(I, 0, Start);
    if (I < Last)
      ByLines = addPenalty(ByLines, excessPenalty(LastEnd));
    const TextSplit Join = Token.getReflowSplit(I, Pragmas);
    if (Join.isNone()) {
      ByJoins = addPenalty(ByJoins, excessPenalty(column(JoinedEnd, MaxEnd)));
      JoinedEnd = LastEnd;
      continue;
    }
    const unsigned JoinStart = column(JoinedEnd + 1, encoding::MaxTabbedColumn);
    JoinedEnd += 1 + Token.getRemainingLength(
                         I, unsigned(Join.Offset) + Join.Count, JoinStart);
  }
  ByJoins = addPenalty(ByJoins, excessPenalty(column(JoinedEnd, MaxEnd)));
  const unsigned Own = excessPenalty(LastEnd);
  return std::max(ByLines, ByJoins > Own ? ByJoins - Own : 0u);
}

BreakResult ContinuationIndenter::breakProtrudingToken(
    const FormatToken &Current, const BreakableToken &Token, LineState &State,
    bool DryRun, bool Strict) {
  bool InPPDirective = State.SourceLine && State.SourceLine->InPPDirective;
  unsigned ColumnLimit = breakColumnLimit(Current, State, Style);
  if (Current.unbreakableTailWidth() >= ColumnLimit)
    return BreakResult(0, false);
  // Splitting a comment that fits where the directive ends would leave a
  // comment spanning lines, which on the next run keeps the directive's
  // body off the directive's first line.
  if (endsDirectiveWithinLimit(Current, State, Style, Sources)) {
    // Measured where it goes: a tab in it may reach past the limit there.
    const unsigned ContentStart = Token.getContentStartColumn(0, false);
    if (ContentStart + Token.getRemainingLength(0, 0, ContentStart) <=
        Style.ColumnLimit)
      return BreakResult(0, false);
  }
  // A broken block comment must not be continued on its last line, and the
  // comments after it on its line cannot move to a line of their own.
  if (Current.is(TokenType::BlockComment) && !Current.isTrailingComment() &&
      endsInComments(Current))
    return BreakResult(0, false);

  const bool EndsDirective =
      InPPDirective && Current.is(TokenType::BlockComment) &&
      !Current.SpansLines && endsDirective(Current, Sources);
  const unsigned ExcessPrice = Style.PenaltyExcessCharacter;
  auto excessPenalty = [&](unsigned Column) {
    return Column > ColumnLimit
               ? multiplyPenalty(Column - ColumnLimit, ExcessPrice)
               : 0u;
  };
  unsigned StartColumn = State.CurrentColumn - Current.firstLineWidth();
  unsigned BreakPenalty = Current.isStringLiteral() ? Style.PenaltyBreakString
                                                    : Style.PenaltyBreakComment;
  unsigned Penalty = 0;
  bool Exceeded = false;
  bool BreakInserted = Token.introducesBreakBeforeToken();
  // Whether the current line was joined into the line before it.
  bool Reflow = false;
  // Bytes of the current line's content already laid out.
  unsigned TailOffset = 0;
  unsigned ContentStartColumn = Token.getContentStartColumn(0, false);
  unsigned RemainingTokenColumns =
      Token.getRemainingLength(0, TailOffset, ContentStartColumn);
  if (!DryRun)
    Token.adaptStartOfLine(0, Whitespace);

  // The section's lines were weighed as one line (see below).
  bool LinesWeighedJoined = false;
  for (unsigned LineIndex = 0, EndIndex = Token.getLineCount();
       LineIndex != EndIndex; ++LineIndex) {
    bool NewBreakBefore = false;
    bool TryReflow = Reflow;
    while (ContentStartColumn + RemainingTokenColumns > ColumnLimit) {
      TextSplit Split = Token.getSplit(LineIndex, TailOffset, ColumnLimit,
                                       ContentStartColumn, CommentPragmaRegex);
      if (Split.isNone()) {
        if (LineIndex == 0 && LineIndex + 1 < EndIndex &&
            Current.is(TokenType::LineComment) &&
            ColumnLimit <= ContentStartColumn + 1) {
          // No room to split here: weighed by its lines alone, a section
          // split where there was room would draw the code to this column
          // on the next run.
          Penalty = addPenalty(
              Penalty, noRoomSectionExcess(
                           Token, ContentStartColumn + RemainingTokenColumns,
                           CommentPragmaRegex, excessPenalty));
          LinesWeighedJoined = true;
        }
        // A line that cannot be broken costs its excess here; the last
        // line's excess is the column's, counted by the caller.
        if (LineIndex + 1 < EndIndex && !LinesWeighedJoined)
          Penalty = addPenalty(Penalty, excessPenalty(ContentStartColumn +
                                                      RemainingTokenColumns));
        break;
      }
      if (LineIndex + 1 == EndIndex) {
        // The blanks before a "*/" that goes on a line of its own: that
        // break is made after the loop, as when the line fits, and the next
        // run makes it. Compressed, the "*/" would stay on the line.
        TextSplit EndSplit = Token.getSplitAfterLastLine(TailOffset);
        if (!EndSplit.isNone() && EndSplit.Offset == Split.Offset &&
            EndSplit.Count == Split.Count) {
          Penalty = addPenalty(
              Penalty, excessPenalty(ContentStartColumn +
                                     Token.getRangeLength(LineIndex, TailOffset,
                                                          Split.Offset,
                                                          ContentStartColumn) -
                                     closerInRange(Current, Token, LineIndex)));
          break;
        }
      }
      if (Token.supportsReflow()) {
        // Compressing the split's whitespace may already make the line
        // fit up to the next split point.
        unsigned ToSplitColumns =
            Token.getRangeLength(LineIndex, TailOffset, Split.Offset,
                                 ContentStartColumn) -
            closerInRange(Current, Token, LineIndex);
        TextSplit NextSplit = Token.getSplit(
            LineIndex, TailOffset + unsigned(Split.Offset) + Split.Count,
            ColumnLimit, ContentStartColumn + ToSplitColumns + 1,
            CommentPragmaRegex);
        // Up to the next split, the text after this one is measured where
        // the compression puts it, one column after the text before: its
        // tabs run to the stops after there, and the "*/" does not follow.
        unsigned ToNextSplitColumns =
            NextSplit.isNone()
                ? Token.getRemainingLengthAfterCompression(
                      LineIndex, TailOffset, Split, ContentStartColumn)
                : ToSplitColumns + 1 +
                      Token.getRangeLength(
                          LineIndex,
                          TailOffset + unsigned(Split.Offset) + Split.Count,
                          NextSplit.Offset,
                          ContentStartColumn + ToSplitColumns + 1) -
                      closerInRange(Current, Token, LineIndex);
        // The end of a comment that ends the directive needs no room for a
        // " \": compressed to end within the limit, it is left whole there
        // on the next run.
        bool ContinueOnLine =
            ContentStartColumn + ToNextSplitColumns <=
            (NextSplit.isNone() && !BreakInserted && EndsDirective
                 ? Style.ColumnLimit
                 : ColumnLimit);
        unsigned ExcessCharactersPenalty = 0;
        if (!ContinueOnLine && !Strict) {
          ExcessCharactersPenalty =
              excessPenalty(ContentStartColumn + ToNextSplitColumns);
          if (ExcessCharactersPenalty < BreakPenalty) {
            Exceeded = true;
            ContinueOnLine = true;
          }
        }
        if (ContinueOnLine) {
          TryReflow = true;
          if (!DryRun)
            Token.compressWhitespace(LineIndex, TailOffset, Split, Whitespace);
          ContentStartColumn += ToSplitColumns + 1;
          Penalty = addPenalty(Penalty, ExcessCharactersPenalty);
          TailOffset += unsigned(Split.Offset) + Split.Count;
          RemainingTokenColumns = Token.getRemainingLength(
              LineIndex, TailOffset, ContentStartColumn);
          continue;
        }
      }
      // A comment split after a word longer than the room still leaves
      // its line too long; the break must not hide that excess.
      unsigned SplitLineEnd = 0;
      if (Token.supportsReflow()) {
        SplitLineEnd = ContentStartColumn +
                       Token.getRangeLength(LineIndex, TailOffset, Split.Offset,
                                            ContentStartColumn);
        // On a block comment's last line that length counts the "*/",
        // which the break moves to the next line.
        if (Current.is(TokenType::BlockComment) &&
            LineIndex + 1 == Token.getLineCount() && SplitLineEnd >= 2)
          SplitLineEnd -= 2;
      }
      const unsigned LineEnd = ContentStartColumn + RemainingTokenColumns;
      ContentStartColumn =
          Token.getContentStartColumnAfterBreak(LineIndex, TailOffset, Split);
      unsigned NewRemainingTokenColumns = Token.getRemainingLength(
          LineIndex, TailOffset + unsigned(Split.Offset) + Split.Count,
          ContentStartColumn);
      // A rest that is split again does gain: the blanks of that split
      // (before a "*/", say) are dropped, and with them their tabs.
      if (NewRemainingTokenColumns == RemainingTokenColumns &&
          ContentStartColumn + NewRemainingTokenColumns >= LineEnd &&
          Token
              .getSplit(LineIndex,
                        TailOffset + unsigned(Split.Offset) + Split.Count,
                        ColumnLimit, ContentStartColumn, CommentPragmaRegex)
              .isNone()) {
        // The break would gain nothing (a tab after the split can take up
        // the columns it saves): the line stays as long as it is, and costs
        // its excess as one that cannot be broken. A rest as wide where the
        // break puts it still gains when it starts left of where it stood
        // (a line reflowed far into the one before).
        if (LineIndex + 1 < EndIndex)
          Penalty = addPenalty(Penalty, excessPenalty(LineEnd));
        break;
      }
      Token.noteBreak(LineIndex, TailOffset, Split);
      if (!DryRun)
        Token.insertBreak(LineIndex, TailOffset, Split, Whitespace);
      Penalty = addPenalty(Penalty, BreakPenalty);
      Penalty = addPenalty(Penalty, excessPenalty(SplitLineEnd));
      TailOffset += unsigned(Split.Offset) + Split.Count;
      RemainingTokenColumns = NewRemainingTokenColumns;
      BreakInserted = NewBreakBefore = true;
    }

    if (LineIndex + 1 == EndIndex)
      break;
    unsigned NextLineIndex = LineIndex + 1;
    if (NewBreakBefore)
      TryReflow = true;
    if (TryReflow) {
      // The text of this line runs on: try joining the next line into it.
      Reflow = false;
      ContentStartColumn += RemainingTokenColumns + 1;
      TextSplit SplitBeforeNext =
          Token.getReflowSplit(NextLineIndex, CommentPragmaRegex);
      if (!SplitBeforeNext.isNone()) {
        TailOffset = unsigned(SplitBeforeNext.Offset) + SplitBeforeNext.Count;
        RemainingTokenColumns = Token.getRemainingLength(
            NextLineIndex, TailOffset, ContentStartColumn);
        Reflow = true;
        if (ContentStartColumn + RemainingTokenColumns > ColumnLimit) {
          TextSplit Split =
              Token.getSplit(NextLineIndex, TailOffset, ColumnLimit,
                             ContentStartColumn, CommentPragmaRegex);
          if (Split.isNone()) {
            Reflow = false;
          } else {
            // Joining is not worth it when even the first word of the
            // next line costs more in excess than a break. A "*/" follows
            // that word only where nothing but blanks comes after it, else
            // it follows the rest of the line.
            const unsigned AfterSplit =
                TailOffset + unsigned(Split.Offset) + Split.Count;
            const bool RestAfterSplit =
                Token.getRangeLength(NextLineIndex, AfterSplit,
                                     ovra::StringRef::npos, 0) >
                Token.getRangeLength(NextLineIndex, AfterSplit, 0, 0);
            unsigned ToSplitColumns =
                Token.getRangeLength(NextLineIndex, TailOffset, Split.Offset,
                                     ContentStartColumn) -
                (RestAfterSplit ? closerInRange(Current, Token, NextLineIndex)
                                : 0);
            if (ContentStartColumn + ToSplitColumns > ColumnLimit &&
                BreakPenalty <
                    excessPenalty(ContentStartColumn + ToSplitColumns))
              Reflow = false;
          }
        }
      }
    }
    if (!Reflow) {
      TailOffset = 0;
      ContentStartColumn = Token.getContentStartColumn(NextLineIndex, false);
      RemainingTokenColumns = Token.getRemainingLength(
          NextLineIndex, TailOffset, ContentStartColumn);
      if (!DryRun)
        Token.adaptStartOfLine(NextLineIndex, Whitespace);
    } else {
      // The break just made continues into the next line: it replaces
      // that line's own break.
      if (NewBreakBefore)
        Penalty = Penalty >= BreakPenalty ? Penalty - BreakPenalty : 0;
      if (!DryRun)
        Token.reflow(NextLineIndex, Whitespace);
    }
  }

  unsigned LastLineIndex = Token.getLineCount() - 1;
  TextSplit SplitAfterLastLine = Token.getSplitAfterLastLine(TailOffset);
  if (!SplitAfterLastLine.isNone()) {
    if (!DryRun)
      Token.insertBreak(LastLineIndex, TailOffset, SplitAfterLastLine,
                        Whitespace);
    ContentStartColumn = Token.getContentStartColumn(LastLineIndex, true);
    RemainingTokenColumns = Token.getRemainingLength(
        LastLineIndex,
        TailOffset + unsigned(SplitAfterLastLine.Offset) +
            SplitAfterLastLine.Count,
        ContentStartColumn);
  }

  unsigned EndColumn = ContentStartColumn + RemainingTokenColumns;
  State.CurrentColumn = EndColumn >= Current.unbreakableTailWidth()
                            ? EndColumn - Current.unbreakableTailWidth()
                            : 0;

  if (BreakInserted && Current.is(tok::comment)) {
    // Only the line break after it: the next run reads a block comment as
    // one token spanning lines, and a line comment as a section of them,
    // which move neither the anchor nor the breaks of the items around.
    if (Current.is(TokenType::BlockComment))
      State.ForbidContinuation = true;
  } else if (BreakInserted) {
    // What follows a broken token must not continue an earlier item's line.
    State.Scopes.back().BreakBeforeNextItem = true;
    State.Scopes.setOuterBreakBeforeNextItem();
    State.Scopes.back().AnchorColumn = StartColumn;
  }

  Token.updateNextToken(State);
  return BreakResult(Penalty, Exceeded);
}

} // namespace format
} // namespace tresk
