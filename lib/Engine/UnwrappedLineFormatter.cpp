//===- UnwrappedLineFormatter.cpp - Lays out the lines of a run -----------===//
//
// Line joining, per-level indents, the three layout strategies and the
// best-first penalty search. Search nodes live in a per-line arena; the seen
// set answers membership exactly as an ordered set under the states'
// ordering would, also once states are compared without their scope stacks.
//
//===----------------------------------------------------------------------===//

#include "Engine/UnwrappedLineFormatter.h"

#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatToken.h"
#include "Engine/TokenAnalyzer.h"
#include "Engine/TokenAnnotator.h"
#include "Engine/UnwrappedLineParser.h"
#include "Engine/WhitespaceManager.h"
#include "Foundation/Compiler.h"
#include "Foundation/MemAlloc.h"
#include "Foundation/Optional.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace tresk {
namespace format {

namespace {

using LineList = ovra::SmallVectorImpl<AnnotatedLine *>;
using LineIter = AnnotatedLine *const *;

// The first of the line comments that end the line and continue a comment
// section (each starts a line of its own), else the line's last token.
const FormatToken *firstContinuedComment(const AnnotatedLine &Line) {
  const FormatToken *Last = Line.LastToken;
  while (Last->Prev && Last->is(tok::comment) && Last->BreakBeforeRequired &&
         Last->ContinuesCommentSection)
    Last = Last->Prev;
  return Last;
}

bool startsWith(const AnnotatedLine &Line, tok::TokenKind K) {
  return Line.FirstToken->is(K);
}

bool startsPastComments(const AnnotatedLine &Line, tok::TokenKind K) {
  const FormatToken *Tok = firstNonComment(Line);
  return Tok && Tok->is(K);
}

// A JavaScript label stays on the line of its `do` (`outer: do`), which is
// laid out as the loop's line.
const FormatToken *skipLabelOfDo(const FormatToken *Tok) {
  const FormatToken *After = Tok;
  while (After && After->is(tok::identifier) && After->Next &&
         After->Next->is(tok::colon))
    After = After->Next->Next;
  return After && After != Tok && After->is(tok::kw_do) ? After : Tok;
}

bool endsWith(const AnnotatedLine &Line, tok::TokenKind K) {
  return Line.LastToken->is(K);
}

// A raw string's nested edits are recorded past the frozen check, and
// the formatting of nested lines reports invalid lines to the attempt
// status: laid out again, a line holding either is not idle.
bool mayActWhenFrozen(const FormatToken &Tok) {
  return !Tok.childLines().empty() ||
         (Tok.isStringLiteral() &&
          Tok.Text.find("R\"") != ovra::StringRef::npos);
}

// Every token of the line is frozen (an earlier run has laid it out) and
// none may act when frozen. Laying such a line out again records nothing.
bool isSettled(const AnnotatedLine &Line) {
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next) {
    if (!Tok->Frozen || mayActWhenFrozen(*Tok))
      return false;
  }
  return true;
}

// markFinalized, telling whether the tokens from Tok on settle their line
// (see isSettled): frozen now, they only need the other test, read here
// while the layout has just read them, rather than on a later run.
bool finalizeLine(FormatToken *Tok) {
  // Nested blocks can be deep; walk them with an explicit stack.
  ovra::SmallVector<FormatToken *, 8> Pending;
  bool Settles = true;
  for (FormatToken *T = Tok; T; T = T->Next) {
    T->Frozen = true;
    if (OVRA_LIKELY(!mayActWhenFrozen(*T)))
      continue;
    Settles = false;
    for (AnnotatedLine *Child : T->childLines())
      Pending.push_back(Child->FirstToken);
  }
  while (!Pending.empty()) {
    FormatToken *T = Pending.pop_back_val();
    for (; T; T = T->Next) {
      T->Frozen = true;
      for (AnnotatedLine *Child : T->childLines())
        Pending.push_back(Child->FirstToken);
    }
  }
  return Settles;
}

// A line comment or an unterminated literal runs to the end of its line:
// whatever a join put after it would be read into it.
bool endsItsLine(const FormatToken &Last) {
  return Last.is(TokenType::LineComment) || Last.UnterminatedLiteral;
}

// Whether measuring the comments at the end of \p Line (see
// fitsBesideContinuedComments) would match one against the pragma pattern.
bool measuresLineComment(const AnnotatedLine &Line) {
  for (const FormatToken *Tok = firstContinuedComment(Line);; Tok = Tok->Next) {
    if (Tok->is(TokenType::LineComment))
      return true;
    if (Tok == Line.LastToken)
      return false;
  }
}

bool isSingleToken(const AnnotatedLine &Line) {
  return Line.FirstToken == Line.LastToken;
}

bool isStringLiteralKind(const FormatToken *Tok) {
  return Tok->isOneOf(tok::string_literal, tok::wide_string_literal,
                      tok::utf8_string_literal, tok::utf16_string_literal,
                      tok::utf32_string_literal);
}

// `extern "C" {`, past leading comments.
bool startsExternBlock(const AnnotatedLine &Line) {
  const FormatToken *Tok = firstNonComment(Line);
  if (!Tok || !Tok->is(tok::kw_extern) || !Tok->Next)
    return false;
  Tok = Tok->Next;
  return isStringLiteralKind(Tok) && Tok->Next && Tok->Next->is(tok::l_brace);
}

// `namespace` or `inline namespace`, past leading comments.
bool isNamespaceToken(const FormatToken *Tok) {
  if (!Tok)
    return false;
  if (Tok->is(tok::kw_inline)) {
    Tok = Tok->getNextNonComment();
    if (!Tok)
      return false;
  }
  return Tok->is(tok::kw_namespace);
}

bool isNamespaceLine(const AnnotatedLine &Line) {
  return isNamespaceToken(firstNonComment(Line));
}

bool isAccessSpecifierWithColon(const FormatToken *Tok) {
  return Tok->isOneOf(tok::kw_public, tok::kw_protected, tok::kw_private) &&
         Tok->Next && Tok->Next->is(tok::colon);
}

bool isControlStatementStart(const AnnotatedLine &Line) {
  return Line.FirstToken->isOneOf(tok::kw_if, tok::kw_while, tok::kw_for);
}

bool anyTokenRequiresBreak(const AnnotatedLine &Line) {
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
    if (Tok->BreakBeforeRequired)
      return true;
  return false;
}

const uint64_t NoMatchingLine = ~uint64_t(0);

//===----------------------------------------------------------------------===//
// Indent per level
//===----------------------------------------------------------------------===//

class LevelIndentTracker {
public:
  LevelIndentTracker(const FormatStyle &Style,
                     const AdditionalKeywords &Keywords, unsigned StartLevel,
                     unsigned AdditionalIndent)
      : Style(Style), Keywords(Keywords), AdditionalIndent(AdditionalIndent) {
    IndentForLevel.reserve(StartLevel + 1);
    for (unsigned I = 0; I != StartLevel; ++I)
      IndentForLevel.push_back(int(AdditionalIndent + I * Style.IndentWidth));
    findKnownLevel();
  }

  unsigned getIndent() const { return Indent; }

  void nextLine(const AnnotatedLine &Line) {
    Offset = getIndentOffset(*Line.FirstToken);
    if (IndentForLevel.size() <= Line.Level)
      IndentForLevel.resize(size_t(Line.Level) + 1, -1);
    if (Line.InPPDirective) {
      Indent = Line.Level * Style.IndentWidth + AdditionalIndent;
    } else {
      IndentForLevel.resize(size_t(Line.Level) + 1);
      if (KnownLevels > IndentForLevel.size())
        findKnownLevel();
      Indent = getIndent(Line.Level);
      if (Line.IndentsAsDirective)
        Indent = Line.Level * Style.IndentWidth + AdditionalIndent;
    }
    // In 64 bits: an offset near the int range's ends must not overflow.
    // Most lines have none.
    if (Offset != 0) {
      const int64_t Shifted = int64_t(Indent) + Offset;
      if (Shifted >= 0)
        Indent = unsigned(std::min<int64_t>(Shifted, UINT32_MAX));
    }
  }

  // A line compacted into the one before it (namespace compaction).
  void skipLine(const AnnotatedLine &Line) {
    if (IndentForLevel.size() <= Line.Level) {
      IndentForLevel.resize(size_t(Line.Level) + 1, int(Indent));
      if (IndentForLevel.back() != -1)
        KnownLevels = IndentForLevel.size();
    }
  }

  // A line left as written: its own indent becomes that of its level.
  void adjustToUnmodifiedLine(const AnnotatedLine &Line) {
    const FormatToken &First = *Line.FirstToken;
    const int64_t Unshifted = int64_t(First.sourceColumn()) - Offset;
    int LevelIndent = Unshifted < 0 || Unshifted > INT_MAX
                          ? int(First.sourceColumn())
                          : int(Unshifted);
    if (IndentForLevel.size() <= Line.Level)
      IndentForLevel.resize(size_t(Line.Level) + 1, -1);
    if (First.is(tok::comment) && IndentForLevel[Line.Level] != -1)
      return;
    if (!Line.InPPDirective) {
      IndentForLevel[Line.Level] = LevelIndent;
      if (LevelIndent != -1)
        KnownLevels = std::max(KnownLevels, size_t(Line.Level) + 1);
      else if (KnownLevels == size_t(Line.Level) + 1)
        findKnownLevel();
    }
  }

private:
  int getIndentOffset(const FormatToken &Tok) const {
    if (Style.Language == FormatStyle::LanguageKind::Java ||
        Style.Language == FormatStyle::LanguageKind::JavaScript)
      return 0;
    if (Tok.isOneOf(tok::kw_public, tok::kw_protected, tok::kw_private))
      return Style.AccessModifierOffset;
    if (Tok.is(tok::at) && Tok.Next &&
        (Tok.Next->isObjCAtKeyword(tok::objc_public) ||
         Tok.Next->isObjCAtKeyword(tok::objc_protected) ||
         Tok.Next->isObjCAtKeyword(tok::objc_package) ||
         Tok.Next->isObjCAtKeyword(tok::objc_private)))
      return Style.AccessModifierOffset;
    if (Tok.isOneOf(Keywords.kw_signals, Keywords.kw_Q_SIGNALS) && Tok.Next &&
        Tok.Next->is(tok::colon))
      return Style.AccessModifierOffset;
    return 0;
  }

  // The indent of a level without an entry of its own is that of the
  // nearest known level below it plus one indent step per level.
  // REQUIRES: Level is the last level of IndentForLevel.
  unsigned getIndent(unsigned Level) const {
    if (KnownLevels == 0)
      return Level * Style.IndentWidth;
    unsigned L = unsigned(KnownLevels - 1);
    return unsigned(IndentForLevel[L]) + (Level - L) * Style.IndentWidth;
  }

  // Sets KnownLevels from scratch. Walked iteratively: levels come from the
  // input and can be very deep.
  void findKnownLevel() {
    KnownLevels = IndentForLevel.size();
    while (KnownLevels > 0 && IndentForLevel[KnownLevels - 1] == -1)
      --KnownLevels;
  }

  const FormatStyle &Style;
  const AdditionalKeywords &Keywords;
  const unsigned AdditionalIndent;
  std::vector<int> IndentForLevel;
  // One past the deepest level of IndentForLevel with a known indent (not
  // -1); 0 when none is known.
  size_t KnownLevels = 0;
  int Offset = 0;
  unsigned Indent = 0;
};

//===----------------------------------------------------------------------===//
// Line joining
//===----------------------------------------------------------------------===//

// A leading macro name that a required break (after a return type) sets
// apart is read as a line of its own on the next run. The width of the
// rest of the line, as it will be measured then; 0 for other lines.
unsigned widthAfterMacroLine(const AnnotatedLine &Line,
                             const FormatStyle &Style) {
  const FormatToken *Second = Line.FirstToken->Next;
  if (!Second || !Second->BreakBeforeRequired ||
      !isMacroLineIfAlone(Line, *Line.FirstToken, *Second, Style) ||
      Line.LastToken->lengthFromLineStart() < Second->lengthFromLineStart())
    return 0;
  return Line.LastToken->lengthFromLineStart() - Second->lengthFromLineStart() +
         Second->firstLineWidth();
}

// Whether Second, a line's second token, opens the argument list of a
// macro call that begins the line.
bool leadsWithAnnotationCall(const FormatToken &Second) {
  return Second.is(tok::l_paren) && Second.MatchingBracket &&
         Second.MatchingBracket->is(TokenType::FunctionAnnotationRParen);
}

bool isReformattedRawString(const FormatToken &Tok) {
  return Tok.isStringLiteral() && Tok.Text.startswith("R\"");
}

// How much wider (below 0: narrower) Line is when laid out on one line from
// FirstIndent (FirstStartColumn) than its lengths as written say, where
// that comes from raw strings whose contents are reformatted. 0 when it has
// none, and when a dry run ends any other token early (a string or comment
// it breaks): that one is not trusted. Other tokens placed further right
// (after a directive's `#`) count as the lengths as written count them.
int64_t rawStringGrowth(const AnnotatedLine &Line, unsigned FirstIndent,
                        unsigned FirstStartColumn,
                        ContinuationIndenter &Indenter,
                        const FormatStyle &Style) {
  if (Style.ColumnLimit == 0)
    return 0;
  bool Any = false;
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next) {
    if (Tok->SpansLines)
      return 0;
    Any = Any || isReformattedRawString(*Tok);
  }
  if (!Any)
    return 0;
  // Where the first token starts, as the initial state places it.
  unsigned Before =
      FirstStartColumn && Line.FirstToken->newlineCountBefore() == 0
          ? FirstStartColumn
          : FirstIndent;
  if (Style.IndentPPDirectives ==
          FormatStyle::DirectiveIndentStyle::AfterHash &&
      (Line.Kind == LineKind::PPDirective || Line.Kind == LineKind::Import))
    Before = 0;
  LineState State = Indenter.getInitialState(FirstIndent, FirstStartColumn,
                                             &Line, /*DryRun=*/true);
  int64_t Growth = 0;
  for (const FormatToken *Tok = Line.FirstToken;;) {
    const unsigned Spaces = Tok == Line.FirstToken ? 0 : Tok->spacesBefore();
    const int64_t Change =
        int64_t(State.CurrentColumn) - Before - Spaces - Tok->firstLineWidth();
    if (isReformattedRawString(*Tok))
      Growth += Change;
    else if (Change < 0)
      return 0;
    if (!State.UpcomingToken)
      return Growth;
    Tok = State.UpcomingToken;
    Before = State.CurrentColumn;
    Indenter.addTokenToState(State, /*Newline=*/false, /*DryRun=*/true, 0);
  }
}

// A literal whose text can hold a tab: not a number.
bool mayHoldTab(tok::TokenKind Kind) {
  return tok::isLiteral(Kind) && Kind != tok::numeric_constant;
}

// How much wider Tok is on a line that starts at Column than as it was
// read: a comment written as it is (not laid out as a breakable token, or
// one left unsplit) or a literal runs its tabs to the stops after where it
// goes, and moves what follows it. Other tokens keep their width. Unsigned:
// a tab may also make a token narrower, and the sum wraps back when added.
OVRA_ATTRIBUTE_ALWAYS_INLINE unsigned
tabGrowthAt(const FormatToken &Tok, unsigned Column,
            ContinuationIndenter &Indenter) {
  const bool Comment = Tok.is(tok::comment);
  if ((!Comment && !mayHoldTab(Tok.getKind())) ||
      Tok.lengthFromLineStart() < Tok.firstLineWidth())
    return 0;
  const unsigned At = Column + Tok.lengthFromLineStart() - Tok.firstLineWidth();
  return (Comment ? Indenter.getFitWidthAtColumn(Tok, At)
                  : Indenter.getLiteralWidthAtColumn(Tok, At)) -
         Tok.firstLineWidth();
}

// How much wider the comments and literals of Line up to Stop are when Line
// starts at Column than as they were read (see tabGrowthAt).
unsigned commentGrowthAt(const AnnotatedLine &Line, unsigned Column,
                         const FormatToken &Stop,
                         ContinuationIndenter &Indenter) {
  unsigned Growth = 0;
  for (const FormatToken *Tok = Line.FirstToken;; Tok = Tok->Next) {
    Growth += tabGrowthAt(*Tok, Column + Growth, Indenter);
    if (Tok == &Stop || Tok == Line.LastToken)
      return Growth;
  }
}

class LineJoiner {
public:
  LineJoiner(const FormatStyle &Style, const AdditionalKeywords &Keywords,
             ContinuationIndenter &Indenter, const LineList &Lines)
      : Style(Style), Keywords(Keywords), Indenter(Indenter),
        NextLinePos(Lines.begin()), End(Lines.end()), AllLines(Lines) {}

  AnnotatedLine *getNextMergedLine(bool DryRun,
                                   LevelIndentTracker &IndentTracker) {
    if (NextLinePos == End)
      return nullptr;
    LineIter Current = NextLinePos;
    Handed = Current;
    IndentTracker.nextLine(**Current);
    unsigned MergedLines =
        Current + 1 != End && mayMerge(**Current, *Current[1])
            ? mergeCount(Current, IndentTracker)
            : 0;
    if (MergedLines > 0 && Style.ColumnLimit == 0)
      for (unsigned I = 0; I < MergedLines; ++I)
        if (Current[I + 1]->FirstToken->newlineCountBefore() > 0 ||
            breaksAfterLeadingAnnotation(*Current[I], *Current[I + 1]))
          MergedLines = 0;
    if (!DryRun)
      for (unsigned I = 0; I < MergedLines; ++I)
        join(**Current, *Current[I + 1]);
    NextLinePos = Current + 1 + MergedLines;
    return *Current;
  }

  /// The line the last getNextMergedLine handed out and the lines it
  /// joined into it, in order.
  LineIter handedBegin() const { return Handed; }
  LineIter handedEnd() const { return NextLinePos; }

private:
  static void join(AnnotatedLine &A, AnnotatedLine &B) {
    A.IsAffected |= B.IsAffected;
    B.noteJoinerChange();
    unsigned LengthA = A.LastToken->lengthFromLineStart();
    unsigned Shift = LengthA + B.FirstToken->spacesBefore();
    B.JoinShift += Shift;
    A.LastToken->Next = B.FirstToken;
    B.FirstToken->Prev = A.LastToken;
    B.FirstToken->BreakBeforeAllowed = true;
    for (FormatToken *Tok = B.FirstToken; Tok; Tok = Tok->Next) {
      Tok->setLengthFromLineStart(Tok->lengthFromLineStart() + Shift);
      if (Tok == B.LastToken)
        break;
    }
    A.LastToken = B.LastToken;
  }

  bool isFirstLine(LineIter I) const { return I == AllLines.begin(); }

  // Whether the line is the `while` of a do-while: the nearest line before
  // it at its level or above (past lines of comments alone and directives)
  // is the `do`. Without a `;` after its condition (JavaScript) it ends in
  // `)` like a loop head, but the line after it is the next statement.
  bool closesDoWhile(LineIter I) const {
    const AnnotatedLine &L = **I;
    if (L.FirstToken->isNot(tok::kw_while))
      return false;
    for (size_t P = size_t(I - AllLines.begin()); P != 0;) {
      const AnnotatedLine &Before = *AllLines[--P];
      // A block's lines are deeper than its closing line: past them in one
      // step, or a while after deep blocks would walk them all again. (In a
      // directive the index counts the directive's own lines.)
      if (Before.Level > L.Level && !Before.InPPDirective &&
          Before.MatchingLineIndex < P &&
          startsPastComments(Before, tok::r_brace)) {
        P = size_t(Before.MatchingLineIndex) + 1;
        continue;
      }
      if (Before.Level > L.Level ||
          (Before.InPPDirective && !L.InPPDirective) ||
          (Before.FirstToken == Before.LastToken &&
           Before.FirstToken->is(tok::comment)))
        continue;
      const FormatToken *Do = skipLabelOfDo(firstNonComment(Before));
      return Before.Level == L.Level && Do && Do->is(tok::kw_do);
    }
    return false;
  }

  // The length of a line to be joined as it will be written: a trailing
  // comment gains the blank its section puts after a bare prefix, so that
  // a join that fits only without it is not made (and undone next run).
  unsigned lineLength(const AnnotatedLine &Line) const {
    return Indenter.getLaidOutLineLength(Line);
  }

  unsigned commentGrowthAt(const AnnotatedLine &Line, unsigned Column,
                           const FormatToken &Stop) const {
    if (Style.ColumnLimit == 0)
      return 0;
    return format::commentGrowthAt(Line, Column, Stop, Indenter);
  }

  // The length of Line, a line to be joined, when its first token starts
  // at Column. Measured where they were read, the comments would let the
  // first run make a join the next run undoes, or refuse one it makes.
  unsigned lineLengthAt(const AnnotatedLine &Line, unsigned Column) const {
    return lineLength(Line) + commentGrowthAt(Line, Column, *Line.LastToken);
  }

  // How much wider the comments of the line a merge starts from are where
  // they go than as read. Measured only when a merge gets as far as its
  // widths: a walk over every line that may merge would cost more than the
  // rare comment with a tab in it is worth.
  unsigned headGrowth() {
    if (!HeadMeasured) {
      HeadMeasured = true;
      HeadGrowth = commentGrowthAt(*Head, HeadIndent, *Head->LastToken);
    }
    return HeadGrowth;
  }

  // Whether Width fits in Limit, the room after the line a merge starts
  // from as read, once that line's comments are measured where they go.
  bool fitsAfterHead(uint64_t Width, unsigned Limit) {
    return int64_t(Width) + int32_t(headGrowth()) <= int64_t(Limit);
  }

  // The column where Next starts when joined after text ending at Column.
  static unsigned joinColumn(unsigned Column, const AnnotatedLine &Next) {
    return Column + Next.FirstToken->spacesBefore();
  }

  // Without a column limit the layout breaks after a leading annotation
  // that ends a joined line, and the next run, seeing the line break, would
  // not join the lines at all.
  static bool breaksAfterLeadingAnnotation(const AnnotatedLine &Line,
                                           const AnnotatedLine &Next) {
    const FormatToken &Last = *Line.LastToken;
    const FormatToken &First = *Next.FirstToken;
    return Last.is(TokenType::LeadingJavaAnnotation) &&
           !First.isOneOf(tok::l_paren, TokenType::LeadingJavaAnnotation) &&
           !First.isTrailingComment();
  }

  static bool breaksAfterAnnotation(const AnnotatedLine &Line) {
    for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
      if (Tok->is(TokenType::FunctionAnnotationRParen) && Tok->Next &&
          Tok->Next->nestingDepth() == 0 && !Tok->Next->isTrailingComment())
        return true;
    return false;
  }

  // The length of a line that ends in a section of line comments, up to
  // the section's first comment: the later ones start lines of their own
  // under it (as the line formatter counts them when the line fits). The
  // line starts at Column.
  unsigned lengthBesideContinuedComments(const AnnotatedLine &Line,
                                         unsigned Column) const {
    const FormatToken *Last = firstContinuedComment(Line);
    const unsigned Growth = commentGrowthAt(Line, Column, *Last);
    if (Last == Line.LastToken)
      return lineLength(Line) + Growth;
    return Last->lengthFromLineStart() - Last->firstLineWidth() +
           Indenter.getLaidOutCommentWidth(*Last, *Last, Line) + Growth;
  }

  // The width of a directive's body joined at StartColumn. A raw string
  // whose contents are reformatted counts with its new text: counted as
  // written, one that shrinks would join only on the next run.
  unsigned directiveBodyWidth(const AnnotatedLine &Body,
                              unsigned StartColumn) const {
    const int64_t Width =
        int64_t(lengthBesideContinuedComments(Body, StartColumn)) +
        rawStringGrowth(Body, StartColumn, StartColumn, Indenter, Style);
    return Width > 0 ? unsigned(Width) : 0;
  }

  // Whether Body, a directive's body, fits in Limit joined after the
  // directive's first line, Head, which ends at Column. Too wide as
  // written, it still fits when the blanks before the "*/" of a block
  // comment that ends it are compressed to one space, if the layout
  // compresses them on the body's own line too: the next run would join
  // the body it left so.
  bool directiveBodyFits(const AnnotatedLine &Head, const AnnotatedLine &Body,
                         unsigned Column, unsigned Limit) {
    const unsigned Start = Column + headGrowth() + 1;
    const unsigned Width = directiveBodyWidth(Body, Start) + 1;
    if (fitsAfterHead(Width, Limit))
      return true;
    const FormatToken &Last = *Body.LastToken;
    if (Style.ColumnLimit == 0 || Limit < 2 ||
        Last.isNot(TokenType::BlockComment) ||
        Last.lengthFromLineStart() < Last.firstLineWidth() ||
        Body.Level < Head.Level)
      return false;
    const unsigned OwnIndent =
        HeadIndent + (Body.Level - Head.Level) * Style.IndentWidth;
    if (OwnIndent + directiveBodyWidth(Body, OwnIndent) <= Style.ColumnLimit)
      return false;
    const unsigned At =
        Start + Last.lengthFromLineStart() - Last.firstLineWidth() +
        (&Last == Body.FirstToken ? 0
                                  : commentGrowthAt(Body, Start, *Last.Prev));
    const unsigned Compressed = Indenter.getCompressedEndWidth(Last, At);
    const unsigned Written = Indenter.getFitWidthAtColumn(Last, At);
    return Compressed != 0 && Compressed < Written &&
           fitsAfterHead(Width - (Written - Compressed), Limit);
  }

  const AnnotatedLine *matchingLine(const AnnotatedLine &Line) const {
    if (Line.MatchingLineIndex == NoMatchingLine ||
        Line.MatchingLineIndex >= AllLines.size())
      return nullptr;
    return AllLines[size_t(Line.MatchingLineIndex)];
  }

  bool closesNamespace(const AnnotatedLine &Line) const {
    if (!startsPastComments(Line, tok::r_brace))
      return false;
    const AnnotatedLine *Opening = matchingLine(Line);
    return Opening && isNamespaceLine(*Opening);
  }

  // Every merge needs a brace where the lines meet, a line starting a
  // control statement or case label, a directive or compact namespaces;
  // most lines have none of them and are spared the tests for each merge.
  bool mayMerge(const AnnotatedLine &L, const AnnotatedLine &Next) const {
    return Style.CompactNamespaces || L.InPPDirective ||
           L.LastToken->isOneOf(tok::l_brace, TokenType::FunctionLBrace) ||
           Next.FirstToken->isOneOf(tok::l_brace, TokenType::FunctionLBrace) ||
           L.FirstToken->isOneOf(tok::l_brace, tok::kw_if, tok::kw_for,
                                 tok::kw_while, tok::kw_case, tok::kw_default);
  }

  // Called for lines that mayMerge with the next.
  unsigned mergeCount(LineIter I, LevelIndentTracker &IndentTracker) {
    const AnnotatedLine &L = **I;
    const unsigned Indent = IndentTracker.getIndent();
    if (endsItsLine(*L.LastToken))
      return 0;
    const AnnotatedLine &Next = *I[1];
    if (Next.Kind == LineKind::Invalid || Next.FirstToken->BreakBeforeRequired)
      return 0;
    if (L.InPPDirective &&
        !(Next.InPPDirective && !Next.FirstToken->HasUnescapedNewlineBefore))
      return 0;
    if (Style.ColumnLimit > 0 && Indent > Style.ColumnLimit)
      return 0;

    unsigned Limit =
        Style.ColumnLimit == 0 ? UINT_MAX : Style.ColumnLimit - Indent;
    unsigned Length = widthAfterMacroLine(L, Style);
    Head = &L;
    HeadIndent = Indent;
    HeadMeasured = Length != 0;
    HeadGrowth = 0;
    if (Length == 0)
      Length = L.LastToken->lengthFromLineStart();
    // Too wide as read, L may still fit where its comments go, and the next
    // run would merge it: then it is measured there, and its growth taken
    // into its length. A comment's tabs narrow it by less than TabWidth:
    // lines further over are not walked, for speed (one with two such
    // comments is still refused).
    if (Length > Limit && Length - Limit < Style.TabWidth) {
      Length += headGrowth();
      HeadGrowth = 0;
    }
    Limit = Length > Limit ? 0 : Limit - Length;
    // Where L's text ends as read: the lines joined to it follow from there.
    const unsigned Column = Indent + Length;

    const FormatStyle::BraceWrappingFlags &BW = Style.BraceWrapping;
    if (isSingleToken(L) && L.LastToken->is(TokenType::FunctionLBrace) &&
        !BW.SplitEmptyFunction && startsWith(Next, tok::r_brace))
      return tryMergeSimpleBlock(I, Limit, Column);

    if (isSingleToken(L) && L.FirstToken->is(tok::l_brace) && !isFirstLine(I)) {
      const FormatToken *T = firstNonComment(*I[-1]);
      if (isNamespaceToken(T))
        return !BW.SplitEmptyNamespace && startsWith(Next, tok::r_brace)
                   ? tryMergeSimpleBlock(I, Limit, Column)
                   : 0;
      if (T && T->is(tok::kw_typedef))
        T = T->getNextNonComment();
      if (T && (T->isOneOf(tok::kw_class, tok::kw_struct, tok::kw_union,
                           tok::kw_extern) ||
                T->is(Keywords.kw_interface)))
        return !BW.SplitEmptyRecord && startsWith(Next, tok::r_brace)
                   ? tryMergeSimpleBlock(I, Limit, Column)
                   : 0;
    }

    using SFS = FormatStyle::ShortFunctionStyle;
    const SFS ShortFunctions = Style.AllowShortFunctionsOnASingleLine;
    bool MergeShortFunctions =
        ShortFunctions == SFS::All ||
        ((ShortFunctions == SFS::Empty || ShortFunctions == SFS::Inline) &&
         startsWith(Next, tok::r_brace)) ||
        ((ShortFunctions == SFS::InlineOnly || ShortFunctions == SFS::Inline) &&
         L.Level != 0);

    if (Style.CompactNamespaces) {
      if (isNamespaceLine(L)) {
        unsigned Count = 0;
        // The width of the lines joined so far, each with the space before
        // it, and where they end.
        uint64_t Used = 0;
        unsigned InnerEnd = 0;
        while (I + 1 + Count != End) {
          const AnnotatedLine &Inner = *I[1 + Count];
          if (!isNamespaceLine(Inner) ||
              Inner.MatchingLineIndex != L.MatchingLineIndex - 1 - Count)
            break;
          if (Count == 0)
            InnerEnd = Column + headGrowth();
          const unsigned InnerColumn = joinColumn(InnerEnd, Inner);
          const unsigned InnerLength = lineLengthAt(Inner, InnerColumn);
          if (!fitsAfterHead(Used + InnerLength + 1, Limit))
            break;
          IndentTracker.skipLine(Inner);
          Used += InnerLength + 1;
          InnerEnd = InnerColumn + InnerLength;
          ++Count;
        }
        return Count;
      }
      if (closesNamespace(L)) {
        unsigned K = 1;
        while (I + K != End) {
          AnnotatedLine &Closing = *I[K];
          if (!closesNamespace(Closing) ||
              Closing.MatchingLineIndex != L.MatchingLineIndex - K)
            break;
          // Noted before the change: join would note the new spaces, and
          // the merge may still be refused (no column limit, a dry run).
          Closing.noteJoinerChange();
          Closing.FirstToken->setSpacesBefore(
              endsWith(*I[K - 1], tok::r_brace) ? 0 : 1);
          IndentTracker.nextLine(Closing);
          ++K;
        }
        return K - 1;
      }
    }

    if (L.LastToken->is(TokenType::FunctionLBrace) && !isSingleToken(L))
      return MergeShortFunctions ? tryMergeSimpleBlock(I, Limit, Column) : 0;
    if (endsWith(L, tok::l_brace) && !isSingleToken(L) &&
        isControlStatementStart(L))
      return Style.AllowShortBlocksOnASingleLine
                 ? tryMergeSimpleBlock(I, Limit, Column)
                 : 0;
    if (startsWith(Next, tok::l_brace) && isControlStatementStart(L))
      return BW.AfterControlStatement ? tryMergeSimpleBlock(I, Limit, Column)
                                      : 0;
    if (isSingleToken(L) && L.FirstToken->is(tok::l_brace) && !isFirstLine(I) &&
        isControlStatementStart(*I[-1])) {
      if (!Style.AllowShortBlocksOnASingleLine)
        return 0;
      // The `if` line stays apart, but its chain step adds the two columns
      // of a joined ` {`, which this line has of its own (unsigned, the
      // column wraps back).
      unsigned Merged = tryMergeSimpleBlock(I - 1, Limit, Column - 2);
      return Merged > 0 ? Merged - 1 : 0;
    }
    if (endsWith(L, tok::l_brace))
      return !BW.AfterFunction ||
                     (startsWith(Next, tok::r_brace) && !BW.SplitEmptyRecord)
                 ? tryMergeSimpleBlock(I, Limit, Column)
                 : 0;
    if (Next.FirstToken->is(TokenType::FunctionLBrace) && BW.AfterFunction) {
      if (Limit <= 2 || endsItsLine(*Next.LastToken))
        return 0;
      if (Style.ColumnLimit == 0 && anyTokenRequiresBreak(L))
        return 0;
      bool EmptyBodyFollows =
          (ShortFunctions == SFS::Empty || ShortFunctions == SFS::Inline ||
           ShortFunctions == SFS::All) &&
          isSingleToken(Next) && I + 2 != End &&
          startsWith(*I[2], tok::r_brace);
      if (MergeShortFunctions || EmptyBodyFollows) {
        unsigned Merged = tryMergeSimpleBlock(I + 1, Limit - 2, Column + 2);
        return Merged > 0 ? Merged + 1 : 0;
      }
      return 0;
    }
    if (startsWith(L, tok::kw_if))
      return Style.AllowShortIfStatementsOnASingleLine
                 ? tryMergeSimpleControlStatement(I, Limit, Column)
                 : 0;
    if (L.FirstToken->isOneOf(tok::kw_for, tok::kw_while))
      return Style.AllowShortLoopsOnASingleLine && !closesDoWhile(I)
                 ? tryMergeSimpleControlStatement(I, Limit, Column)
                 : 0;
    if (L.FirstToken->isOneOf(tok::kw_case, tok::kw_default))
      return Style.AllowShortCaseLabelsOnASingleLine
                 ? tryMergeShortCaseLabels(I, Limit, Column)
                 : 0;
    if (L.InPPDirective && (L.FirstToken->HasUnescapedNewlineBefore ||
                            L.FirstToken->FirstInFile)) {
      bool DirectiveEnds = I + 2 == End || !I[2]->InPPDirective ||
                           I[2]->FirstToken->HasUnescapedNewlineBefore;
      // Without a column limit a body that breaks after an annotation
      // stays on lines of its own: joined, the part after the break would
      // fall back to the directive's column.
      if (Style.ColumnLimit == 0 && breaksAfterAnnotation(Next))
        return 0;
      return Limit != 0 && DirectiveEnds &&
                     directiveBodyFits(L, Next, Column, Limit)
                 ? 1
                 : 0;
    }
    return 0;
  }

  // Column is where the text the next lines join ends, in this and the
  // other merges.
  unsigned tryMergeSimpleControlStatement(LineIter I, unsigned Limit,
                                          unsigned Column) {
    if (Limit == 0)
      return 0;
    const AnnotatedLine &L = **I;
    const AnnotatedLine &Next = *I[1];
    if (Style.BraceWrapping.AfterControlStatement &&
        startsWith(Next, tok::l_brace) && !Style.AllowShortBlocksOnASingleLine)
      return 0;
    if (Next.InPPDirective != L.InPPDirective)
      return 0;
    if (Next.InPPDirective) {
      if (Next.FirstToken->HasUnescapedNewlineBefore)
        return 0;
      if (I + 2 != End && !I[2]->FirstToken->HasUnescapedNewlineBefore &&
          !I[2]->FirstToken->is(tok::eof))
        Limit = Limit > 2 ? Limit - 2 : 0;
    }
    if (!endsWith(L, tok::r_paren) ||
        !fitsAfterHead(uint64_t(lineLengthAt(
                           Next, joinColumn(Column + headGrowth(), Next))) +
                           1,
                       Limit))
      return 0;
    // The end of the file is no body: joined, the line would end in a
    // blank and lose its newline. Nor is a `do`, whose body and `while`
    // take lines of their own.
    if (Next.FirstToken->isOneOf(tok::semi, tok::kw_for, tok::kw_if,
                                 tok::kw_while, tok::kw_do, tok::eof) ||
        Next.FirstToken->is(TokenType::LineComment))
      return 0;
    if (I + 2 == End)
      return 1;
    if (startsPastComments(L, tok::kw_if) && startsWith(*I[2], tok::kw_else))
      return 0;
    return 1;
  }

  unsigned tryMergeShortCaseLabels(LineIter I, unsigned Limit,
                                   unsigned Column) {
    const AnnotatedLine &L = **I;
    if (Limit == 0 || I[1]->FirstToken->isOneOf(tok::kw_case, tok::kw_default))
      return 0;
    auto EndsSection = [&](const AnnotatedLine &X) {
      return X.InPPDirective != L.InPPDirective ||
             X.FirstToken->isOneOf(tok::kw_case, tok::kw_default, tok::r_brace,
                                   tok::eof);
    };
    unsigned Statements = 0;
    unsigned Width = 0;
    Column += headGrowth();
    for (LineIter X = I + 1; X != End && Statements < 3; ++X) {
      const AnnotatedLine &Line = **X;
      if (EndsSection(Line))
        break;
      if (Line.FirstToken->isOneOf(tok::kw_if, tok::kw_for, tok::kw_switch,
                                   tok::kw_while))
        return 0;
      if (Statements > 0 && X[-1]->LastToken->is(tok::comment))
        return 0;
      if (Line.FirstToken->is(tok::comment)) {
        for (LineIter C = X; C != End && !EndsSection(**C); ++C)
          if (!(*C)->FirstToken->is(tok::comment) || (*C)->Level != L.Level)
            return 0;
        break;
      }
      ++Statements;
      const unsigned LineColumn = joinColumn(Column, Line);
      const unsigned LineLength = lineLengthAt(Line, LineColumn);
      Column = LineColumn + LineLength;
      Width += LineLength + 1;
    }
    if (Statements == 0 || Statements == 3 || !fitsAfterHead(Width, Limit))
      return 0;
    return Statements;
  }

  // The merge of a block whose opening line is at J. Lines made of a lone
  // `{` chain into the block that follows them; the chain is walked in a
  // loop, each step adding one line and costing two columns.
  unsigned tryMergeSimpleBlock(LineIter J, unsigned Limit, unsigned Column) {
    unsigned Chained = 0;
    for (;;) {
      unsigned Result = 0;
      if (!mergeSimpleBlockStep(J, Limit, Column, Result))
        return Result > 0 ? Result + Chained : 0;
      ++Chained;
      ++J;
      Limit -= 2;
      Column += 2;
    }
  }

  // One step of the block merge: returns false with the result, or true
  // when the block is the lone `{` line J[1] whose own merge decides.
  bool mergeSimpleBlockStep(LineIter J, unsigned Limit, unsigned Column,
                            unsigned &Result) {
    Result = 0;
    const AnnotatedLine &L = **J;
    const FormatToken *R = skipLabelOfDo(L.FirstToken);
    if (R->isOneOf(tok::kw_case, tok::kw_else))
      return false;
    if (Style.Language != FormatStyle::LanguageKind::Java &&
        R->isOneOf(tok::plus, tok::minus, tok::at))
      return false;
    if (R->Next && R->Next->is(tok::kw_else))
      return false;
    if (J + 1 == End)
      return false;
    const AnnotatedLine &Next = *J[1];
    const bool HasNext2 = J + 2 != End;

    if (R->isOneOf(tok::kw_if, tok::kw_while, tok::kw_do, tok::kw_try,
                   tok::kw___try, tok::kw_catch, tok::kw___finally, tok::kw_for,
                   tok::r_brace) ||
        R->is(Keywords.kw___except)) {
      if (!Style.AllowShortBlocksOnASingleLine)
        return false;
      auto ShortStatementRefused = [&]() {
        if (!Style.BraceWrapping.AfterControlStatement &&
            !startsWith(Next, tok::r_brace))
          return true;
        return Style.BraceWrapping.AfterControlStatement && HasNext2 &&
               !startsWith(*J[2], tok::r_brace);
      };
      if (!Style.AllowShortIfStatementsOnASingleLine &&
          startsPastComments(L, tok::kw_if) && ShortStatementRefused())
        return false;
      if (!Style.AllowShortLoopsOnASingleLine &&
          R->isOneOf(tok::kw_do, tok::kw_for, tok::kw_while) &&
          ShortStatementRefused())
        return false;
      if (R->isOneOf(tok::kw_try, tok::kw_catch, tok::kw___try,
                     tok::kw___finally) ||
          R->is(Keywords.kw___except))
        return false;
    }

    if (endsWith(L, tok::l_brace)) {
      FormatToken *Closing = Next.FirstToken;
      if (Closing->is(tok::r_brace) && !Closing->BreakBeforeRequired) {
        const FormatToken *After = Closing->getNextNonComment();
        if (!After || After->is(tok::semi)) {
          // An empty block is merged even past the limit, in dry runs too.
          J[1]->noteJoinerChange();
          Closing->setSpacesBefore(0);
          Closing->BreakBeforeAllowed = true;
          Result = 1;
          return false;
        }
      }
      if (Limit == 0)
        return false;
      if (startsPastComments(L, tok::kw_namespace) || startsExternBlock(L))
        return false;
      // Java's and JavaScript's modifiers and the `@` of Java's
      // `@interface` come before a record's keyword too.
      const FormatToken *T = R;
      while (T->Next &&
             (T->isOneOf(tok::kw_typedef, tok::kw_export, tok::kw_default) ||
              T->is(Keywords.kw_declare) || T->is(Keywords.kw_abstract) ||
              ((Style.Language == FormatStyle::LanguageKind::Java ||
                Style.Language == FormatStyle::LanguageKind::JavaScript) &&
               (T->isOneOf(tok::kw_public, tok::kw_protected, tok::kw_private,
                           tok::kw_static, tok::at) ||
                T->is(Keywords.kw_final)))))
        T = T->Next;
      if (T->isOneOf(tok::kw_class, tok::kw_struct, tok::kw_union) ||
          T->is(Keywords.kw_interface))
        return false;
      if (!HasNext2 || J[2]->Kind == LineKind::Invalid)
        return false;
      const AnnotatedLine &Next2 = *J[2];
      if (Next2.InPPDirective && J + 3 != End &&
          !J[3]->FirstToken->HasUnescapedNewlineBefore &&
          !J[3]->FirstToken->is(tok::eof))
        Limit = Limit > 2 ? Limit - 2 : 0;
      if (Next.FirstToken->BreakBeforeRequired ||
          Next2.FirstToken->BreakBeforeRequired)
        return false;
      // The widths last: measuring walks the lines' tokens.
      if (endsItsLine(*Next.LastToken))
        return false;
      if (!startsWith(Next2, tok::r_brace) ||
          (Next2.FirstToken->Next && Next2.FirstToken->Next->is(tok::kw_else)))
        return false;
      for (const FormatToken *Tok = Next.FirstToken; Tok; Tok = Tok->Next) {
        if (Tok->is(tok::l_brace) && Tok->Brace != BraceKind::BracedInit)
          return false;
        if (Tok == Next.LastToken)
          break;
      }
      const unsigned NextColumn = joinColumn(Column + headGrowth(), Next);
      const unsigned NextLength = lineLengthAt(Next, NextColumn);
      if (!fitsAfterHead(
              uint64_t(NextLength) +
                  lineLengthAt(Next2,
                               joinColumn(NextColumn + NextLength, Next2)) +
                  2,
              Limit))
        return false;
      Result = 2;
      return false;
    }

    if (startsWith(Next, tok::l_brace) && Limit > 2) {
      if (endsItsLine(*Next.LastToken))
        return false;
      if (Style.ColumnLimit == 0 && anyTokenRequiresBreak(L))
        return false;
      if (Style.AllowShortBlocksOnASingleLine ||
          (isSingleToken(Next) && HasNext2 && startsWith(*J[2], tok::r_brace)))
        return true;
    }
    return false;
  }

  const FormatStyle &Style;
  const AdditionalKeywords &Keywords;
  ContinuationIndenter &Indenter;
  // The line the merge being weighed starts from, for headGrowth.
  const AnnotatedLine *Head = nullptr;
  unsigned HeadIndent = 0;
  bool HeadMeasured = true;
  unsigned HeadGrowth = 0;
  LineIter NextLinePos;
  LineIter Handed = nullptr;
  const LineIter End;
  const LineList &AllLines;
};

//===----------------------------------------------------------------------===//
// Layout strategies
//===----------------------------------------------------------------------===//

class LineFormatter {
public:
  LineFormatter(ContinuationIndenter *Indenter, WhitespaceManager *Whitespace,
                const FormatStyle &Style,
                UnwrappedLineFormatter *BlockFormatter)
      : Indenter(Indenter), Whitespace(Whitespace), Style(Style),
        BlockFormatter(BlockFormatter) {}
  virtual ~LineFormatter() = default;

  /// Lays out the tokens of \p Line after its first; returns the penalty.
  virtual unsigned formatLine(const AnnotatedLine &Line, unsigned FirstIndent,
                              unsigned FirstStartColumn, bool DryRun) = 0;

protected:
  /// Lays the rest of the line out keeping the breaks the input has
  /// wherever breaking is allowed, and breaking where it is required.
  unsigned keepOriginalBreaks(LineState &State, bool DryRun,
                              bool AsWritten = false) {
    unsigned Penalty = 0;
    while (State.UpcomingToken) {
      // Only this line's breaks: the lines nested in it lay themselves out.
      Indenter->KeepingWrittenBreaks = AsWritten;
      bool NewLine = Indenter->mustBreak(State) ||
                     (Indenter->canBreak(State) &&
                      State.UpcomingToken->newlineCountBefore() > 0);
      Indenter->KeepingWrittenBreaks = false;
      formatChildren(State, NewLine, DryRun, Penalty);
      Penalty = addPenalty(
          Penalty, Indenter->addTokenToState(State, NewLine, DryRun, 0));
    }
    return Penalty;
  }

  /// Lays out the nested block that follows the `{` before the upcoming
  /// token, on new lines or on the current one. Returns false when the
  /// block cannot stay on the current line.
  bool formatChildren(LineState &State, bool NewLine, bool DryRun,
                      unsigned &Penalty) {
    const FormatToken *Upcoming = State.UpcomingToken;
    FormatToken *Previous = Upcoming->Prev;
    // After a comment the test for child lines goes first: it spares the
    // walk back over a run of comments at every token of the run.
    if (Previous && Previous->is(tok::comment) &&
        Previous->childLines().empty())
      return true;
    const FormatToken *LBrace = Upcoming->getPreviousNonComment();
    if (!LBrace || !LBrace->is(tok::l_brace) ||
        LBrace->Brace != BraceKind::Block || !Previous ||
        Previous->childLines().empty())
      return true;

    if (NewLine) {
      unsigned AdditionalIndent =
          State.Scopes.back().ScopeIndent -
          Previous->childLines()[0]->Level * Style.IndentWidth;
      Penalty = addPenalty(Penalty,
                           BlockFormatter->format(Previous->childLines(),
                                                  DryRun, AdditionalIndent,
                                                  /*FixBadIndentation=*/true));
      return true;
    }

    const AnnotatedLine &Child = *Previous->childLines()[0];
    if (Child.FirstToken->BreakBeforeRequired)
      return false;
    if (Previous->childLines().size() > 1)
      return false;
    if (Previous->is(tok::comment))
      return false;
    if (Child.LastToken->isTrailingComment() ||
        Child.LastToken->UnterminatedLiteral)
      return false;
    // The child is measured where it goes: its comments' tabs run to the
    // stops after that column, and the next run reads it there.
    const unsigned Width = Child.LastToken->lengthFromLineStart() +
                           commentGrowthAt(Child, State.CurrentColumn + 1,
                                           *Child.LastToken, *Indenter);
    if (Style.ColumnLimit > 0 &&
        uint64_t(Width) + State.CurrentColumn + 2 > Style.ColumnLimit)
      return false;

    if (!DryRun)
      Whitespace->replaceWhitespace(*Child.FirstToken, /*Newlines=*/0,
                                    /*Spaces=*/1, State.CurrentColumn,
                                    State.SourceLine->InPPDirective);
    Penalty = addPenalty(Penalty,
                         formatLine(Child, State.CurrentColumn + 1, 0, DryRun));
    State.CurrentColumn += Width + 1;
    return true;
  }

  ContinuationIndenter *Indenter;
  WhitespaceManager *Whitespace;
  const FormatStyle &Style;
  UnwrappedLineFormatter *BlockFormatter;
};

// Keeps the input's line breaks where a break is allowed.
class NoColumnLimitLineFormatter : public LineFormatter {
public:
  using LineFormatter::LineFormatter;

  unsigned formatLine(const AnnotatedLine &Line, unsigned FirstIndent,
                      unsigned FirstStartColumn, bool /*DryRun*/) override {
    LineState State =
        Indenter->getInitialState(FirstIndent, FirstStartColumn, &Line,
                                  /*DryRun=*/false);
    keepOriginalBreaks(State, /*DryRun=*/false);
    return 0;
  }
};

// Whether the line fits on one line at Indent. Line comments that continue
// a trailing comment must start lines of their own, which makes the line
// look too long although only the comments are on the later lines; they
// are measured at the trailing comment's column instead. Otherwise such a
// line goes to the search, where must-break rules meant for long lines
// (the one after a block brace, say) would break it. Comments are measured
// as they will be written: measured with a blank still missing, a line would
// pass here and fail on the next run.
bool fitsBesideContinuedComments(const AnnotatedLine &Line, unsigned Indent,
                                 unsigned Limit,
                                 ContinuationIndenter &Indenter) {
  const FormatToken *Last = firstContinuedComment(Line);
  // Comments and literals inside the line take the width of where they go
  // too, and move what follows them. Unsigned: a tab may also make a token
  // narrower. So do those of a block joined after its brace, which the
  // line's length counts as read.
  for (const FormatToken *C = Line.FirstToken; C != Last; C = C->Next)
    if (C->is(tok::l_brace) && C->childLines().size() == 1) {
      const AnnotatedLine &Child = *C->childLines()[0];
      Indent += commentGrowthAt(Child, Indent + C->lengthFromLineStart() + 1,
                                *Child.LastToken, Indenter);
    } else {
      Indent += tabGrowthAt(*C, Indent, Indenter);
    }
  unsigned Growth = Indenter.getLaidOutCommentWidth(*Last, *Last, Line) -
                    Last->firstLineWidth() +
                    tabGrowthAt(*Last, Indent, Indenter);
  if (Last->lengthFromLineStart() + Growth + Indent > Limit)
    return false;
  if (Last == Line.LastToken)
    return true;
  if (Last->isNot(tok::comment) ||
      Last->lengthFromLineStart() < Last->firstLineWidth())
    return false;
  unsigned Column =
      Indent + Last->lengthFromLineStart() - Last->firstLineWidth();
  // A comment that is not laid out (a pragma, say) leaves the ones after it
  // to a section of their own, which starts at the first that is.
  const FormatToken *SectionStart = nullptr;
  for (const FormatToken *C = Last; C; C = C->Next) {
    if (!SectionStart && Indenter.makesLineCommentSection(*C))
      SectionStart = C;
    if (Column + Indenter.getLaidOutCommentWidth(
                     *C, SectionStart ? *SectionStart : *C, Line) >
        Limit)
      return false;
    if (C == Line.LastToken)
      break;
  }
  return true;
}

// The line fits: breaks only where they are required.
class NoLineBreakFormatter : public LineFormatter {
public:
  using LineFormatter::LineFormatter;

  unsigned formatLine(const AnnotatedLine &Line, unsigned FirstIndent,
                      unsigned FirstStartColumn, bool DryRun) override {
    unsigned Penalty = 0;
    LineState State =
        Indenter->getInitialState(FirstIndent, FirstStartColumn, &Line, DryRun);
    while (State.UpcomingToken) {
      formatChildren(State, /*NewLine=*/false, DryRun, Penalty);
      Indenter->addTokenToState(State, State.UpcomingToken->BreakBeforeRequired,
                                DryRun, 0);
    }
    return Penalty;
  }
};

// A bump arena whose blocks survive a reset, so that the searches of one
// line after another reuse the same memory instead of mapping and
// unmapping it for every line. A reset keeps the blocks up to a byte
// budget and frees the rest. Nothing allocated is ever destroyed here.
class RecyclingArena {
public:
  RecyclingArena() = default;
  RecyclingArena(const RecyclingArena &) = delete;
  RecyclingArena &operator=(const RecyclingArena &) = delete;
  ~RecyclingArena() { reset(0); }

  void *allocate(size_t Size, size_t Alignment) {
    uintptr_t Cur = reinterpret_cast<uintptr_t>(CurPtr);
    uintptr_t Aligned = alignUp(Cur, Alignment);
    if (CurPtr && Aligned + Size <= reinterpret_cast<uintptr_t>(End)) {
      CurPtr = reinterpret_cast<char *>(Aligned + Size);
      return reinterpret_cast<void *>(Aligned);
    }
    // Nodes and seen-set entries are far smaller than a block, but the
    // seen tree's allocator passes on what the standard set asks for, a
    // size its library chooses: what might not fit a fresh block gets
    // memory of its own. Reached only once the current block is full.
    if (Size + Alignment > BlockSize) {
      void *Big = ovra::safe_malloc(Size + Alignment);
      Oversized.push_back(Big);
      return reinterpret_cast<void *>(
          alignUp(reinterpret_cast<uintptr_t>(Big), Alignment));
    }
    nextBlock();
    Aligned = alignUp(reinterpret_cast<uintptr_t>(CurPtr), Alignment);
    CurPtr = reinterpret_cast<char *>(Aligned + Size);
    return reinterpret_cast<void *>(Aligned);
  }

  /// Calls F(Start, End) on the used part of each block, in allocation
  /// order (requests too large for a block are not visited).
  template <typename F> void forEachUsedRange(F Visit) const {
    for (size_t I = 0; I < Used; ++I)
      Visit(Blocks[I], I + 1 == Used ? CurPtr : Blocks[I] + BlockSize);
  }

  /// Forgets every allocation; keeps at most KeepBytes of blocks (the ones
  /// used first) for what comes next.
  void reset(size_t KeepBytes) {
    for (void *Big : Oversized)
      std::free(Big);
    Oversized.clear();
    size_t Keep = std::max<size_t>(1, KeepBytes / BlockSize);
    // At least the first block is kept unless nothing is.
    if (KeepBytes == 0)
      Keep = 0;
    for (size_t I = Keep; I < Blocks.size(); ++I)
      std::free(Blocks[I]);
    if (Blocks.size() > Keep)
      Blocks.resize(Keep);
    Used = 0;
    CurPtr = End = nullptr;
  }

  static constexpr size_t BlockSize = 65536;

private:
  static uintptr_t alignUp(uintptr_t Addr, size_t Alignment) {
    return (Addr + Alignment - 1) & ~uintptr_t(Alignment - 1);
  }

  void nextBlock() {
    if (Used == Blocks.size())
      Blocks.push_back(static_cast<char *>(ovra::safe_malloc(BlockSize)));
    CurPtr = Blocks[Used++];
    End = CurPtr + BlockSize;
  }

  std::vector<char *> Blocks;
  // Blocks[0, Used) hold allocations; the last of them is current.
  size_t Used = 0;
  char *CurPtr = nullptr;
  char *End = nullptr;
  std::vector<void *> Oversized;
};

struct CompareLineStatePointers {
  bool operator()(const LineState *A, const LineState *B) const {
    return *A < *B;
  }
};

// Gives the ordered seen set's tree nodes out of an arena: the set only
// grows during one search and is dropped whole.
template <typename T> struct ArenaNodeAllocator {
  using value_type = T;
  explicit ArenaNodeAllocator(RecyclingArena &Arena) : Arena(&Arena) {}
  template <typename U>
  ArenaNodeAllocator(const ArenaNodeAllocator<U> &Other) : Arena(Other.Arena) {}
  T *allocate(size_t N) {
    return static_cast<T *>(Arena->allocate(N * sizeof(T), alignof(T)));
  }
  void deallocate(T *, size_t) {}
  template <typename U>
  bool operator==(const ArenaNodeAllocator<U> &Other) const {
    return Arena == Other.Arena;
  }
  template <typename U>
  bool operator!=(const ArenaNodeAllocator<U> &Other) const {
    return Arena != Other.Arena;
  }
  RecyclingArena *Arena;
};
using SeenTree = std::set<LineState *, CompareLineStatePointers,
                          ArenaNodeAllocator<LineState *>>;

// The states the search has expanded. Only membership is asked, under
// the states' ordering: a state is seen when an equivalent one is in the
// set. States are hashed with the innermost scope only, so states that
// differ deeper in their stacks collide; when too many do (deeply nested
// lines), the set hashes them on all their scopes from then on, and only
// when even those collide does it move to an ordered tree (each of whose
// comparisons walks the stacks). From the moment states are compared
// without their scopes, every state asked about ignores scopes, so the
// hashes leave them out and any stored state whose fields before the
// scopes agree counts as equal, as in the ordered tree.
struct SeenEntry {
  LineState *State;
  size_t Hash;
  SeenEntry *Next;
};

class SeenSet {
public:
  /// Entries and tree nodes come from Arena; the bucket vectors are lent
  /// by the caller (their capacity outlives the set).
  SeenSet(RecyclingArena &Arena, std::vector<SeenEntry *> &Buckets,
          std::vector<SeenEntry *> &Spare)
      : Arena(Arena), Buckets(Buckets), Spare(Spare) {
    Buckets.assign(InitialBuckets, nullptr);
  }

  /// Adds State unless an equivalent state is there; false if it was.
  bool insert(LineState *State) {
    if (Tree)
      return Tree->insert(State).second;
    size_t Hash = hashOf(*State);
    Entry *&Head = Buckets[Hash & (Buckets.size() - 1)];
    unsigned Collisions = 0;
    for (Entry *E = Head; E; E = E->Next) {
      if (E->Hash != Hash)
        continue;
      if (E->State->isEquivalent(*State))
        return false;
      ++Collisions;
    }
    Head = new (Arena.allocate(sizeof(Entry), alignof(Entry)))
        Entry{State, Hash, Head};
    if (!WithoutScopes &&
        Collisions > (AllScopes ? MaxCollisions : MaxInnermostCollisions)) {
      if (AllScopes) {
        moveToTree();
        return true;
      }
      AllScopes = true;
      rehashAll();
    }
    if (++Count > Buckets.size())
      rehash(Buckets.size() * 2);
    return true;
  }

  /// From now on states are compared without their scope stacks; calls
  /// Release on every stored state, whose scopes are no longer read.
  template <typename F> void dropScopes(F Release) {
    WithoutScopes = true;
    if (Tree) {
      for (LineState *S : *Tree)
        Release(*S);
      return;
    }
    // One pass: each stored state is read once, its scopes released and
    // its hash taken while it is in the cache (a long search stores tens
    // of thousands, far beyond it).
    for (Entry *Head : Buckets)
      for (Entry *E = Head; E; E = E->Next) {
        Release(*E->State);
        E->Hash = hashOf(*E->State);
      }
    rehash(Buckets.size());
  }

private:
  using Entry = SeenEntry;
  static constexpr size_t InitialBuckets = 64;
  static constexpr unsigned MaxCollisions = 8;
  // Few: each collision walks two stacks from the innermost entry out.
  static constexpr unsigned MaxInnermostCollisions = 2;

  size_t hashOf(const LineState &State) const {
    return WithoutScopes ? State.hashWithoutScopes()
                         : AllScopes ? State.hashWithAllScopes() : State.hash();
  }

  // After a change of hash.
  void rehashAll() {
    for (Entry *Head : Buckets)
      for (Entry *E = Head; E; E = E->Next)
        E->Hash = hashOf(*E->State);
    rehash(Buckets.size());
  }

  void rehash(size_t Size) {
    std::vector<Entry *> &Old = Spare;
    Old.assign(Size, nullptr);
    Old.swap(Buckets);
    for (Entry *Head : Old)
      for (Entry *E = Head; E;) {
        Entry *Next = E->Next;
        Entry *&Slot = Buckets[E->Hash & (Size - 1)];
        E->Next = Slot;
        Slot = E;
        E = Next;
      }
  }

  // The stored states are pairwise distinct under the full ordering, so
  // the tree keeps them all.
  void moveToTree() {
    Tree.emplace(CompareLineStatePointers(),
                 ArenaNodeAllocator<LineState *>(Arena));
    for (Entry *Head : Buckets)
      for (Entry *E = Head; E; E = E->Next)
        Tree->insert(E->State);
    Buckets.clear();
  }

  RecyclingArena &Arena;
  std::vector<Entry *> &Buckets;
  // The previous bucket array during a rehash.
  std::vector<Entry *> &Spare;
  size_t Count = 0;
  bool WithoutScopes = false;
  bool AllScopes = false;
  ovra::Optional<SeenTree> Tree;
};

struct StateNode {
  StateNode(const LineState &State, bool NewLine, StateNode *Predecessor)
      : NodeState(State), Newline(NewLine), Predecessor(Predecessor) {}
  LineState NodeState;
  bool Newline;
  StateNode *Predecessor;
};

// Ordered by penalty, then by the order in which the items were pushed.
// The penalty in the high half of the key and the serial in the low half
// order the items as the pair (penalty, serial) would, in one comparison;
// serials are unique, so the key alone decides.
struct QueueItem {
  QueueItem(unsigned Penalty, unsigned Serial, StateNode *Node)
      : Key(uint64_t(Penalty) << 32 | Serial), Node(Node) {}
  unsigned penalty() const { return unsigned(Key >> 32); }
  uint64_t Key;
  StateNode *Node;
};
struct LaterItem {
  bool operator()(const QueueItem &A, const QueueItem &B) const {
    return A.Key > B.Key;
  }
};
// Pops items by ascending key. A pushed item never costs less than the
// last popped one, and many cost the same (a token kept on its line is
// often free): those go to a first-in first-out list, which is sorted by
// key since serials only grow, and bypass the heap. The smaller front of
// the heap and the list is the smallest item.
class QueueType {
public:
  /// The storage is lent by the caller, which keeps its capacity.
  QueueType(std::vector<QueueItem> &Heap, std::vector<QueueItem> &Level)
      : Heap(Heap), Level(Level) {
    Heap.clear();
    Level.clear();
  }
  bool empty() const { return Level.size() == LevelHead && Heap.empty(); }
  const QueueItem &top() const {
    return fromLevel() ? Level[LevelHead] : Heap.front();
  }
  void pop() {
    if (fromLevel()) {
      if (++LevelHead == Level.size()) {
        Level.clear();
        LevelHead = 0;
      }
      return;
    }
    LevelPenalty = Heap.front().penalty();
    std::pop_heap(Heap.begin(), Heap.end(), LaterItem());
    Heap.pop_back();
  }
  void push(const QueueItem &Item) {
    if (Item.penalty() == LevelPenalty)
      Level.push_back(Item);
    else {
      Heap.push_back(Item);
      std::push_heap(Heap.begin(), Heap.end(), LaterItem());
    }
  }

private:
  bool fromLevel() const {
    return Level.size() != LevelHead &&
           (Heap.empty() || Level[LevelHead].Key < Heap.front().Key);
  }
  // A binary heap under LaterItem: its front is the smallest key.
  std::vector<QueueItem> &Heap;
  // The items pushed at the penalty of the last item popped from the heap
  // (0 before the first), from LevelHead on.
  std::vector<QueueItem> &Level;
  size_t LevelHead = 0;
  unsigned LevelPenalty = 0;
};

} // namespace

// What one search allocates, kept for the next search at the same nesting
// depth (a search lays out nested blocks, whose lines search in turn).
struct UnwrappedLineFormatter::SearchMemory {
  // Up to this much of each arena and vector is kept between searches:
  // more than most searches take, and bounded however large one grew.
  // Keeping one 64 KiB block brings back the per-line unmapping (seconds
  // of system time on long runs of macro lines); four leave a margin and
  // add nothing measurable to the peak memory.
  static constexpr size_t KeptBytes = size_t(256) << 10;

  RecyclingArena Nodes;
  RecyclingArena SeenArena;
  std::vector<SeenEntry *> Buckets;
  std::vector<SeenEntry *> SpareBuckets;
  std::vector<QueueItem> Heap;
  std::vector<QueueItem> Level;

  template <typename T> static void trim(std::vector<T> &V) {
    V.clear();
    if (V.capacity() * sizeof(T) > KeptBytes)
      std::vector<T>().swap(V);
  }

  void reset() {
    Nodes.reset(KeptBytes);
    SeenArena.reset(KeptBytes);
    trim(Buckets);
    trim(SpareBuckets);
    trim(Heap);
    trim(Level);
  }
};

// Out of line: the search memory is only complete here.
UnwrappedLineFormatter::UnwrappedLineFormatter(
    ContinuationIndenter *Indenter, WhitespaceManager *Whitespace,
    const FormatStyle &Style, const AdditionalKeywords &Keywords,
    const SourceManager &SourceMgr, FormattingAttemptStatus *Status)
    : Indenter(Indenter), Whitespace(Whitespace), Style(Style),
      Keywords(Keywords), SourceMgr(SourceMgr), Status(Status) {}

UnwrappedLineFormatter::~UnwrappedLineFormatter() = default;

UnwrappedLineFormatter::SearchMemory &
UnwrappedLineFormatter::acquireSearchMemory() {
  if (SearchesActive == SearchPool.size())
    SearchPool.push_back(std::make_unique<SearchMemory>());
  return *SearchPool[SearchesActive++];
}

void UnwrappedLineFormatter::releaseSearchMemory() {
  assert(SearchesActive > 0 && "no search to end");
  SearchPool[--SearchesActive]->reset();
}

namespace {

// Best-first search for the placement of line breaks with the lowest
// total penalty.
class OptimizingLineFormatter : public LineFormatter {
public:
  using LineFormatter::LineFormatter;

  unsigned formatLine(const AnnotatedLine &Line, unsigned FirstIndent,
                      unsigned FirstStartColumn, bool DryRun) override {
    LineState State =
        Indenter->getInitialState(FirstIndent, FirstStartColumn, &Line, DryRun);
    if (Line.Kind == LineKind::ObjCMethodDecl)
      State.Scopes.back().BreakBeforeNextItem = true;
    const FormatToken *Second = Line.FirstToken->Next;
    if (!DryRun && Second && leadsWithAnnotationCall(*Second) &&
        !Line.InPPDirective && Line.ChildLines.empty() &&
        !BlockFormatter->layingOutJoinedLine()) {
      // Broken off, the macro calls that begin the line are read as lines
      // of their own on the next run, which annotates and lays out the rest
      // alone (its names, its return-type break, its operands' scopes): do
      // that now.
      FormatToken *Rest = nullptr;
      unsigned Penalty = analyzeSolutionSpace(
          State, DryRun, /*BreaksAfterFirst=*/nullptr, &Rest);
      if (Rest)
        BlockFormatter->formatRestApart(Line, *Rest, FirstIndent);
      return Penalty;
    }
    if (!Second || Second->BreakBeforeRequired ||
        !isMacroLineIfAlone(Line, *Line.FirstToken, *Second, Style))
      return analyzeSolutionSpace(State, DryRun);
    bool BreaksAfterName = false;
    unsigned Penalty = analyzeSolutionSpace(State, DryRun, &BreaksAfterName);
    if (!BreaksAfterName)
      return Penalty;
    // Broken off, a leading macro name is read as a line of its own on the
    // next run, which lays out the rest alone: do that now.
    const AnnotatedLine *Saved = Indenter->MacroNameLine;
    Indenter->MacroNameLine = &Line;
    unsigned RestWidth = Line.LastToken->lengthFromLineStart() -
                         Second->lengthFromLineStart() +
                         Second->firstLineWidth();
    if (Indenter->getNewLineColumn(State) + RestWidth <=
        Indenter->getColumnLimit(State)) {
      Penalty = 0;
      while (State.UpcomingToken) {
        bool Newline = State.UpcomingToken == Second ||
                       State.UpcomingToken->BreakBeforeRequired;
        formatChildren(State, Newline, DryRun, Penalty);
        Indenter->addTokenToState(State, Newline, DryRun, 0);
      }
    } else if (!DryRun && !Line.InPPDirective && Line.ChildLines.empty() &&
               !BlockFormatter->layingOutJoinedLine()) {
      // Nor does the rest fit on one line: the next run annotates it as a
      // line of its own (its function name, its penalties) and breaks it
      // so. Lines joined to it are annotated apart from it then too.
      Penalty = BlockFormatter->formatRestApart(Line, *Line.FirstToken->Next,
                                                FirstIndent);
    } else {
      Penalty = analyzeSolutionSpace(State, DryRun);
    }
    Indenter->MacroNameLine = Saved;
    return Penalty;
  }

private:
  // Past this many pushed nodes states are compared without their scope
  // stacks: many more states then count as seen, which bounds the search
  // on long lines with many break choices.
  static constexpr unsigned ScopelessComparisonThreshold = 50000;
  // Past this many pushed nodes the search gives up: the choices of a long
  // flat statement can still multiply beyond any time and memory budget.
  // The line then keeps the breaks it has wherever breaking is allowed.
  static constexpr unsigned MaxSearchNodes = 200000;

  // Lets go of the scope stack of a state that is only kept as a
  // predecessor or as a seen-set entry compared without scopes: its outer
  // entries are freed once no other state shares them. A long search keeps
  // hundreds of thousands of states.
  static void releaseScopes(LineState &State) { State.Scopes.clear(); }

  // With BreaksAfterFirst, a solution that breaks before the second token
  // is only reported there, not replayed. With RestApart, a solution that
  // sets apart the macro calls that begin the line is replayed up to the
  // rest, whose first token is reported there.
  unsigned analyzeSolutionSpace(LineState &InitialState, bool DryRun,
                                bool *BreaksAfterFirst = nullptr,
                                FormatToken **RestApart = nullptr) {
    // Declared first so that its memory outlives the set and the queue.
    SearchScope Scope(*this);
    SeenSet Seen(Mem->SeenArena, Mem->Buckets, Mem->SpareBuckets);
    bool ScopesReleased = false;
    unsigned Serial = 0;
    QueueType Queue(Mem->Heap, Mem->Level);

    StateNode *Node = newNode(InitialState, /*NewLine=*/false, nullptr);
    Queue.push(QueueItem(0, Serial, Node));
    ++Serial;

    unsigned Penalty = 0;
    StateNode *Solution = nullptr;
    while (!Queue.empty()) {
      Penalty = Queue.top().penalty();
      StateNode *Current = Queue.top().Node;
      if (!Current->NodeState.UpcomingToken) {
        Solution = Current;
        break;
      }
      Queue.pop();
      if (Serial > MaxSearchNodes)
        return keepOriginalBreaks(InitialState, DryRun, /*AsWritten=*/true);
      if (Serial > ScopelessComparisonThreshold) {
        Current->NodeState.CompareWithoutScopes = true;
        // From now on every comparison in Seen involves a state that
        // ignores scope stacks, so the stacks already there are dead.
        if (!ScopesReleased) {
          Seen.dropScopes(releaseScopes);
          ScopesReleased = true;
        }
      }
      if (!Seen.insert(&Current->NodeState)) {
        releaseScopes(Current->NodeState);
        continue;
      }
      LayoutDecision Decision = Current->NodeState.UpcomingToken->BreakDecision;
      if (Decision != LayoutDecision::Break)
        addNextStateToQueue(Penalty, Current, /*NewLine=*/false, Serial, Queue);
      if (Decision != LayoutDecision::Continue)
        addNextStateToQueue(Penalty, Current, /*NewLine=*/true, Serial, Queue);
      if (ScopesReleased)
        releaseScopes(Current->NodeState);
    }

    if (!Solution)
      return 0;
    if (BreaksAfterFirst) {
      StateNode *First = Solution;
      while (First->Predecessor && First->Predecessor->Predecessor)
        First = First->Predecessor;
      *BreaksAfterFirst = First->Predecessor && First->Newline;
      if (*BreaksAfterFirst)
        return Penalty;
    }
    if (RestApart)
      *RestApart = restSetApart(InitialState, Solution);
    if (!DryRun)
      reconstructPath(InitialState, Solution, RestApart ? *RestApart : nullptr);
    return Penalty;
  }

  // The first token of the rest that Best sets apart after the macro calls
  // that begin the line; null if none (or if it holds a comment). From the
  // first break that sets calls apart, the pieces the next run's parser splits
  // off too (a macro call or a long capitalized name with a break after it)
  // stay before it: laid out as the search chose, as they will be then.
  FormatToken *restSetApart(const LineState &Initial, StateNode *Best) {
    std::vector<const FormatToken *> Broken;
    for (StateNode *Node = Best; Node->Predecessor; Node = Node->Predecessor)
      if (Node->Newline)
        Broken.push_back(Node->Predecessor->NodeState.UpcomingToken);
    auto IsBroken = [&](const FormatToken *Tok) {
      return std::find(Broken.begin(), Broken.end(), Tok) != Broken.end();
    };
    FormatToken *Rest = nullptr;
    for (auto I = Broken.rbegin(), E = Broken.rend(); I != E && !Rest; ++I)
      if (Indenter->breakSetsRestApart(**I, *Initial.SourceLine))
        Rest = const_cast<FormatToken *>(*I);
    while (Rest && Rest->is(tok::identifier) && isAllUpperCase(Rest->Text)) {
      FormatToken *End = Rest;
      if (Rest->Next && Rest->Next->is(tok::l_paren) &&
          Rest->Next->MatchingBracket)
        End = Rest->Next->MatchingBracket;
      else if (Rest->Text.size() < 5)
        break;
      FormatToken *After = End->Next;
      if (!After || !IsBroken(After) || !tokenCanStartNewLine(*After))
        break;
      Rest = After;
    }
    // A rest that holds a comment is left in the line: the gates of the
    // break after a leading call tell a comment at the line's start from
    // one the next run moves there, and a comment's layout reads what the
    // line's search left in it.
    for (const FormatToken *Tok = Rest; Tok; Tok = Tok->Next)
      if (Tok->is(tok::comment))
        return nullptr;
    return Rest;
  }

  void addNextStateToQueue(unsigned Penalty, StateNode *PreviousNode,
                           bool NewLine, unsigned &Serial, QueueType &Queue) {
    if (NewLine && !Indenter->canBreak(PreviousNode->NodeState))
      return;
    if (!NewLine && Indenter->mustBreak(PreviousNode->NodeState))
      return;
    StateNode *Node = newNode(PreviousNode->NodeState, NewLine, PreviousNode);
    if (!formatChildren(Node->NodeState, NewLine, /*DryRun=*/true, Penalty))
      return;
    Penalty = addPenalty(
        Penalty, Indenter->addTokenToState(Node->NodeState, NewLine, true, 0));
    Queue.push(QueueItem(Penalty, Serial, Node));
    ++Serial;
  }

  // Replays the decisions that led to \p Best, this time recording them,
  // up to \p Stop if given.
  void reconstructPath(LineState &State, StateNode *Best,
                       const FormatToken *Stop = nullptr) {
    std::vector<StateNode *> Path;
    for (StateNode *Node = Best; Node->Predecessor; Node = Node->Predecessor)
      Path.push_back(Node);
    for (auto I = Path.rbegin(), E = Path.rend(); I != E; ++I) {
      if ((*I)->Predecessor->NodeState.UpcomingToken == Stop)
        break;
      unsigned Scratch = 0;
      formatChildren(State, (*I)->Newline, /*DryRun=*/false, Scratch);
      Indenter->addTokenToState(State, (*I)->Newline, /*DryRun=*/false, 0);
    }
  }

  StateNode *newNode(const LineState &State, bool NewLine,
                     StateNode *Predecessor) {
    return new (Mem->Nodes.allocate(sizeof(StateNode), alignof(StateNode)))
        StateNode(State, NewLine, Predecessor);
  }

  // Lends the block formatter's search memory to one search. The nodes are
  // destroyed when it ends, which gives their scope entries back; the
  // memory itself stays for the next search.
  class SearchScope {
  public:
    explicit SearchScope(OptimizingLineFormatter &Strategy)
        : Strategy(Strategy), Saved(Strategy.Mem) {
      Strategy.Mem = &Strategy.BlockFormatter->acquireSearchMemory();
    }
    SearchScope(const SearchScope &) = delete;
    SearchScope &operator=(const SearchScope &) = delete;
    ~SearchScope() {
      // Nodes are the arena's only objects and fill each block from its
      // start, back to back.
      Strategy.Mem->Nodes.forEachUsedRange([](char *Start, char *End) {
        for (; Start + sizeof(StateNode) <= End; Start += sizeof(StateNode))
          reinterpret_cast<StateNode *>(Start)->~StateNode();
      });
      Strategy.BlockFormatter->releaseSearchMemory();
      Strategy.Mem = Saved;
    }

  private:
    OptimizingLineFormatter &Strategy;
    UnwrappedLineFormatter::SearchMemory *Saved;
  };

  static_assert(sizeof(StateNode) % alignof(StateNode) == 0 &&
                    alignof(StateNode) <= alignof(std::max_align_t) &&
                    sizeof(StateNode) <= RecyclingArena::BlockSize,
                "nodes must tile the arena's blocks");

  // The memory of the search under way.
  UnwrappedLineFormatter::SearchMemory *Mem = nullptr;
};

} // namespace

void markFinalized(FormatToken *Tok) { finalizeLine(Tok); }

unsigned UnwrappedLineFormatter::format(const LineList &Lines, bool DryRun,
                                        unsigned AdditionalIndent,
                                        bool FixBadIndentation,
                                        unsigned FirstStartColumn,
                                        unsigned NextStartColumn,
                                        unsigned LastStartColumn) {
  const std::pair<const void *, unsigned> CacheKey(&Lines, AdditionalIndent);
  if (DryRun) {
    auto Cached = PenaltyCache.find(CacheKey);
    if (Cached != PenaltyCache.end())
      return Cached->second;
  }
  if (Lines.empty())
    return PenaltyCache[CacheKey] = 0;

  LevelIndentTracker IndentTracker(Style, Keywords, Lines.front()->Level,
                                   AdditionalIndent);
  LineJoiner Joiner(Style, Keywords, *Indenter, Lines);

  unsigned Penalty = 0;
  unsigned RangeMinLevel = UINT_MAX;
  const AnnotatedLine *PreviousLine = nullptr;
  bool FirstLine = true;
  AnnotatedLine *NextLine = nullptr;
  constexpr size_t EndsAhead = 4;
  const LineIter PrefetchEnd =
      Lines.end() - std::min<size_t>(Lines.size(), EndsAhead);
  for (const AnnotatedLine *Line =
           Joiner.getNextMergedLine(DryRun, IndentTracker);
       Line; Line = NextLine, FirstLine = false) {
    const AnnotatedLine &TheLine = *Line;
    // The joined lines, read before the joiner hands out the next line.
    const LineIter JoinedBegin = Joiner.handedBegin();
    const LineIter JoinedEnd = Joiner.handedEnd();
    // A settled line is passed reading little more than its first and last
    // tokens (the joiner's tests), lines apart: asked for ahead, as the
    // hardware would not.
    if (JoinedEnd < PrefetchEnd) {
      __builtin_prefetch(JoinedEnd[EndsAhead]->FirstToken);
      __builtin_prefetch(JoinedEnd[EndsAhead]->LastToken);
    }
    FormatToken *First = TheLine.FirstToken;
    unsigned Indent = IndentTracker.getIndent();

    bool ContinueFormatting = TheLine.Level > RangeMinLevel ||
                              (TheLine.Level == RangeMinLevel &&
                               !startsPastComments(TheLine, tok::r_brace));
    bool FixIndentation = (FixBadIndentation || ContinueFormatting) &&
                          Indent != First->sourceColumn();
    bool ShouldFormat = TheLine.IsAffected || FixIndentation;

    if (ShouldFormat && TheLine.Kind == LineKind::Invalid && Status) {
      Status->FormatComplete = false;
      Status->Line =
          SourceMgr.getSpellingLineNumber(First->RawToken.getLocation());
    }

    // A settled line's tokens are frozen already: freezing them again
    // would change nothing.
    bool Settled = false;
    if (ShouldFormat && TheLine.Kind != LineKind::Invalid) {
      // A frozen first token takes no whitespace change.
      if (!DryRun && !First->Frozen) {
        unsigned NewlineIndent =
            First->is(tok::eof) ? LastStartColumn : NextStartColumn + Indent;
        formatFirstToken(TheLine, PreviousLine, Indent, NewlineIndent);
      }
      NextLine = Joiner.getNextMergedLine(DryRun, IndentTracker);
      // Only the penalty would come of laying a settled line out, and
      // nobody asks for it; of what decides the layout, only what has an
      // effect is worked out. The joined line's tokens are those of its
      // parts in order: when every part is known to be settled, so is the
      // whole, and a walk over its tokens (a cache miss each) is spared.
      if (!DryRun && !PenaltyWanted) {
        bool Known =
            std::all_of(JoinedBegin, JoinedEnd, [](const AnnotatedLine *Part) {
              return Part->Settled;
            });
        Settled = Known || isSettled(TheLine);
        if (Settled && !Known)
          for (LineIter Part = JoinedBegin; Part != JoinedEnd; ++Part)
            (*Part)->Settled = true;
      }
      unsigned ColumnLimit = Style.ColumnLimit;
      if (TheLine.InPPDirective &&
          (!NextLine || (NextLine->InPPDirective &&
                         !NextLine->FirstToken->HasUnescapedNewlineBefore)))
        ColumnLimit -= 2;
      if (Settled) {
        // Measuring a line comment matches it against the pragma pattern,
        // and a match that runs out of work leaves the pattern failing for
        // the rest of the run: such a line is still measured.
        if (measuresLineComment(TheLine))
          fitsBesideContinuedComments(TheLine, Indent, ColumnLimit, *Indenter);
      } else {
        unsigned RestWidth = widthAfterMacroLine(TheLine, Style);
        bool Fits = fitsBesideContinuedComments(TheLine, Indent, ColumnLimit,
                                                *Indenter) ||
                    (RestWidth != 0 && RestWidth + Indent <= ColumnLimit) ||
                    (TheLine.Kind == LineKind::Import &&
                     (Style.Language != FormatStyle::LanguageKind::JavaScript ||
                      !Style.JavaScriptWrapImports));
        unsigned LineFirstIndent = NextStartColumn + Indent;
        unsigned LineStartColumn = FirstLine ? FirstStartColumn : 0;
        // A directive joined with its body because it fits with its raw
        // strings laid out is measured so too: measured as written, the line
        // would go to the search, which keeps room for a backslash, and be
        // broken there, to be joined again on the next run.
        if (!Fits && JoinedEnd - JoinedBegin > 1 && TheLine.InPPDirective &&
            ColumnLimit == Style.ColumnLimit) {
          const int64_t Growth = rawStringGrowth(
              TheLine, LineFirstIndent, LineStartColumn, *Indenter, Style);
          if (Growth < 0)
            Fits = fitsBesideContinuedComments(
                TheLine, Indent, ColumnLimit + unsigned(-Growth), *Indenter);
        }
        if (Style.ColumnLimit == 0) {
          NoColumnLimitLineFormatter(Indenter, Whitespace, Style, this)
              .formatLine(TheLine, LineFirstIndent, LineStartColumn, DryRun);
        } else if (Fits) {
          Penalty = addPenalty(
              Penalty, NoLineBreakFormatter(Indenter, Whitespace, Style, this)
                           .formatLine(TheLine, LineFirstIndent,
                                       LineStartColumn, DryRun));
        } else {
          const bool WasJoined = LayingOutJoinedLine;
          LayingOutJoinedLine = JoinedEnd - JoinedBegin > 1;
          const AnnotatedLine *SavedEnd = Indenter->DirectiveEndLine;
          Indenter->DirectiveEndLine =
              TheLine.InPPDirective && ColumnLimit == Style.ColumnLimit
                  ? &TheLine
                  : nullptr;
          Penalty =
              addPenalty(Penalty, OptimizingLineFormatter(Indenter, Whitespace,
                                                          Style, this)
                                      .formatLine(TheLine, LineFirstIndent,
                                                  LineStartColumn, DryRun));
          Indenter->DirectiveEndLine = SavedEnd;
          LayingOutJoinedLine = WasJoined;
        }
      }
      RangeMinLevel = std::min(RangeMinLevel, TheLine.Level);
    } else {
      if (TheLine.ChildrenAffected)
        for (const FormatToken *Tok = First; Tok; Tok = Tok->Next)
          if (!Tok->childLines().empty())
            format(Tok->childLines(), DryRun);

      bool StartsNewLine =
          First->newlineCountBefore() > 0 || First->FirstInFile;
      if (StartsNewLine)
        IndentTracker.adjustToUnmodifiedLine(TheLine);
      if (!DryRun) {
        bool ReformatLeadingWhitespace =
            StartsNewLine && ((PreviousLine && PreviousLine->IsAffected) ||
                              TheLine.LeadingEmptyLinesAffected);
        if (ReformatLeadingWhitespace)
          formatFirstToken(TheLine, PreviousLine, First->sourceColumn(),
                           First->sourceColumn());
        else
          Whitespace->addUntouchableToken(*First, TheLine.InPPDirective);
        for (FormatToken *Tok = First->Next; Tok; Tok = Tok->Next)
          Whitespace->addUntouchableToken(*Tok, TheLine.InPPDirective);
      }
      NextLine = Joiner.getNextMergedLine(DryRun, IndentTracker);
      RangeMinLevel = UINT_MAX;
    }
    // A line frozen whole is settled for the rest of the pass: noted now,
    // a later run need not walk its tokens to find so.
    if (!DryRun && !Settled && finalizeLine(First))
      for (LineIter Part = JoinedBegin; Part != JoinedEnd; ++Part)
        (*Part)->Settled = true;
    PreviousLine = Line;
  }
  PenaltyCache[CacheKey] = Penalty;
  return Penalty;
}

unsigned UnwrappedLineFormatter::formatRestApart(const AnnotatedLine &Line,
                                                 FormatToken &Rest,
                                                 unsigned Indent) {
  FormatToken *Name = Rest.Prev;
  FormatToken *Second = &Rest;
  std::vector<FormatToken *> Tokens;
  for (FormatToken *Tok = Second; Tok; Tok = Tok->Next)
    Tokens.push_back(Tok);
  unsigned Penalty = 0;
  {
    AnnotatedLine RestLine(
        Tokens, AnnotatedLine::Fields{Line.Level, 0, Line.InPPDirective,
                                      Line.MustBeDeclaration});
    TokenAnnotator Annotator(Style, Keywords);
    Annotator.annotate(RestLine);
    Annotator.calculateFormattingInformation(RestLine);
    Line.RestAnnotatedApart = true;
    // On a line of its own, after the name's line, keeping the empty lines
    // a break there keeps.
    Whitespace->replaceWhitespace(
        *Second,
        std::max(1u, std::min(Second->newlineCountBefore(),
                              Style.MaxEmptyLinesToKeep + 1)),
        Indent, Indent, /*InPPDirective=*/false);
    if (RestLine.Kind == LineKind::Invalid) {
      // Left as it is, as the next run leaves an invalid line.
      for (FormatToken *Tok = Second->Next; Tok; Tok = Tok->Next)
        Whitespace->addUntouchableToken(*Tok, /*InPPDirective=*/false);
    } else if (fitsBesideContinuedComments(RestLine, Indent, Style.ColumnLimit,
                                           *Indenter))
      Penalty = NoLineBreakFormatter(Indenter, Whitespace, Style, this)
                    .formatLine(RestLine, Indent, 0, /*DryRun=*/false);
    else
      Penalty = OptimizingLineFormatter(Indenter, Whitespace, Style, this)
                    .formatLine(RestLine, Indent, 0, /*DryRun=*/false);
    // The name's line goes on to its end, for the walks after the layout.
    RestLine.FirstToken->Prev = Name;
  }
  return Penalty;
}

void UnwrappedLineFormatter::formatFirstToken(const AnnotatedLine &Line,
                                              const AnnotatedLine *PreviousLine,
                                              unsigned Indent,
                                              unsigned NewlineIndent) {
  FormatToken &RootToken = *Line.FirstToken;
  if (RootToken.is(tok::eof)) {
    unsigned Newlines = std::min(RootToken.newlineCountBefore(), 1u);
    unsigned Column = Newlines == 1 ? NewlineIndent : 0;
    Whitespace->replaceWhitespace(RootToken, Newlines, Column, Column,
                                  /*InPPDirective=*/false);
    return;
  }
  unsigned Newlines =
      std::min(RootToken.newlineCountBefore(), Style.MaxEmptyLinesToKeep + 1);
  // Remove empty lines before a closing brace that ends the line.
  if (RootToken.is(tok::r_brace) &&
      (!RootToken.Next ||
       (RootToken.Next->is(tok::semi) && !RootToken.Next->Next)))
    Newlines = std::min(Newlines, 1u);
  // The first line of a nested block keeps at most one line break, and any
  // line but the first of the file starts on a line of its own: two
  // separate rules, so that a broken block's first line gets its break.
  if (!PreviousLine && Line.Level > 0)
    Newlines = std::min(Newlines, 1u);
  if (Newlines == 0 && !RootToken.FirstInFile)
    Newlines = 1;
  if (RootToken.FirstInFile && !RootToken.HasUnescapedNewlineBefore)
    Newlines = 0;

  if (!Style.KeepEmptyLinesAtTheStartOfBlocks && PreviousLine &&
      PreviousLine->LastToken->is(tok::l_brace) &&
      !PreviousLine->FirstToken->is(tok::kw_namespace) &&
      !startsExternBlock(*PreviousLine))
    Newlines = 1;

  // An access specifier after a member gets an empty line before it. The
  // test is on the break count chosen so far, not on the input's: a
  // specifier that shared its member's line, or one whose empty line the
  // cap above removed, must come out as it will on the next run.
  if (PreviousLine &&
      PreviousLine->LastToken->isOneOf(tok::semi, tok::r_brace) &&
      isAccessSpecifierWithColon(&RootToken) && Newlines == 1)
    ++Newlines;

  if (PreviousLine && isAccessSpecifierWithColon(PreviousLine->FirstToken) &&
      (!PreviousLine->InPPDirective || !RootToken.HasUnescapedNewlineBefore))
    Newlines = std::min(Newlines, 1u);

  unsigned Column;
  if (Line.Kind == LineKind::PPDirective || Line.Kind == LineKind::Import)
    Column = 0;
  else
    Column = Newlines > 0 ? NewlineIndent : Indent;
  Whitespace->replaceWhitespace(RootToken, Newlines, Column, Column,
                                Line.InPPDirective &&
                                    !RootToken.HasUnescapedNewlineBefore);
}

} // namespace format
} // namespace tresk
