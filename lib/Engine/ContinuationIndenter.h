//===- ContinuationIndenter.h - Token-by-token line layout -----*- C++ -*-===//
//
// The continuation indenter lays out one annotated line token by token. A
// LineState is the layout of a partly placed line; it is a plain value that
// the penalty search copies freely and orders for duplicate elimination.
// The indenter holds no per-line state: it reads the tokens' annotations,
// changes the state it is given and, outside dry runs, records placements
// in the run's whitespace manager. Tokens, lines, keywords, the source
// manager and the whitespace manager are not owned and must outlive it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_CONTINUATIONINDENTER_H
#define TRESK_ENGINE_CONTINUATIONINDENTER_H

#include "Engine/Encoding.h"
#include "Foundation/Compiler.h"
#include "Foundation/DenseMap.h"
#include "Foundation/Optional.h"
#include "Foundation/Regex.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace tresk {
class SourceManager;

namespace format {

class AnnotatedLine;
class BreakableToken;
class WhitespaceManager;
struct AdditionalKeywords;
struct FormatToken;

/// A comment after code, followed by nothing but comments up to the end of
/// its line, as "/* a */" in "f(); /* a */ // b". Broken off its line, the
/// run would stand on a line of its own and be indented as a comment line on
/// the next run, so it stays bound to the code before it like a trailing
/// comment. (On a line of comments alone nothing moves.)
bool endsLineInComments(const FormatToken &Tok);

/// Whether \p Left, the first token of \p Line, is an all-capital name of
/// five or more characters, as "__BEGIN_DECLS" in "__BEGIN_DECLS int f();",
/// and \p Right a token that can begin a statement. Standing alone before a
/// line break such a name is read as a macro line of its own, so a break
/// between the two turns the rest into another line on the next run. Never
/// in JavaScript.
bool isMacroLineIfAlone(const AnnotatedLine &Line, const FormatToken &Left,
                        const FormatToken &Right, const FormatStyle &Style);

/// Penalties are unsigned 32-bit sums; a huge excess (a minified line far
/// past the limit) must not wrap around and look cheap, so every penalty
/// sum and product in the layout saturates at the largest value.
inline unsigned addPenalty(unsigned A, unsigned B) {
  unsigned Sum = A + B;
  return Sum < A ? std::numeric_limits<unsigned>::max() : Sum;
}
inline unsigned multiplyPenalty(unsigned A, unsigned B) {
  uint64_t Product = uint64_t(A) * B;
  return Product > std::numeric_limits<unsigned>::max()
             ? std::numeric_limits<unsigned>::max()
             : unsigned(Product);
}

/// The layout state of one open scope: a real bracket or a fake
/// parenthesis of the expression parser.
struct ParenState {
  /// A fresh scope entry: BlockIndent = Indent, the other columns 0,
  /// LastOperatorBroken and AlignSelectorColons set, other flags clear.
  ParenState(unsigned Indent, unsigned Anchor, bool OneItemPerLine,
             bool NoBreak)
      : ScopeIndent(Indent), AnchorColumn(Anchor), BlockIndent(Indent),
        BreakBeforeCloser(false), OneItemPerLine(OneItemPerLine),
        BreakBeforeNextItem(false), NoBreak(NoBreak), NoBreakInOperand(false),
        LastOperatorBroken(true), HasBroken(false), UnbrokenChain(false),
        AlignSelectorColons(true), SelectorSeen(false), SeveralBlocks(false),
        BlockOnSameLine(false) {}

  /// Default column of a token that starts a new line inside the scope.
  unsigned ScopeIndent;
  /// Column continuation lines of the scope are relative to.
  unsigned AnchorColumn;
  /// Column a nested block or braced list inside the scope indents from.
  unsigned BlockIndent;
  /// Column of the scope's first `<<` (0: none yet).
  unsigned FirstShiftColumn = 0;
  /// Column of the `?` of a conditional expression (0: none).
  unsigned TernaryColumn = 0;
  /// Column at which Objective-C selector colons are aligned.
  unsigned SelectorColonColumn = 0;
  /// Column where the scope's call or member chain starts (0: none).
  unsigned CallStartColumn = 0;
  /// Column of the first `[` of a run of subscripts (0: none).
  unsigned SubscriptColumn = 0;
  /// Column of a member access placed on a new line (0: none).
  unsigned ChainColumn = 0;
  /// Column of the variable name of a declaration with `=` (0: none).
  unsigned VariableColumn = 0;

  bool BreakBeforeCloser : 1;
  bool OneItemPerLine : 1;
  bool BreakBeforeNextItem : 1;
  bool NoBreak : 1;
  bool NoBreakInOperand : 1;
  bool LastOperatorBroken : 1;
  bool HasBroken : 1;
  bool UnbrokenChain : 1;
  bool AlignSelectorColons : 1;
  bool SelectorSeen : 1;
  bool SeveralBlocks : 1;
  bool BlockOnSameLine : 1;

  /// The search's ordering; NoBreakInOperand, AlignSelectorColons,
  /// SelectorSeen and SeveralBlocks take no part in it.
  bool operator<(const ParenState &Other) const;
  /// Neither orders before the other: the fields of the ordering agree.
  bool isEquivalent(const ParenState &Other) const;
};

/// An entry of a ScopeStack below the innermost one. Entries are shared
/// between the stacks of states copied from one another; Refs counts the
/// stacks and entries that point at it.
struct ScopeStackNode {
  ParenState Scope;
  unsigned Refs;
  /// Known: this entry and all below it have BreakBeforeNextItem (clear:
  /// not known). Spares a walk of the whole stack on each line break.
  bool OutwardsBreakBeforeNextItem;
  /// ChainHash is up to date. Cleared whenever this entry or one below it
  /// may change; a shared entry never changes, so its hash stays valid.
  bool ChainHashKnown;
  /// Hash of the equivalence fields of this entry and all below it: lets
  /// the seen-set tell apart states whose outer scopes differ without
  /// walking their stacks.
  uint32_t ChainHash;
  /// The enclosing entry; null for the outermost.
  ScopeStackNode *Below;
  /// This entry's chain with BreakBeforeNextItem set on every entry, made
  /// once for all the stacks that share this entry (null: not made yet).
  /// Holds a reference; dropped when the entry is changed in place.
  ScopeStackNode *Flagged;
};

/// The open scopes of a line state, innermost last. The innermost entry,
/// which nearly every placement changes, is held in the stack itself; the
/// entries below it are shared between copies, so that copying a state
/// costs the same however deep its scopes are, and a copy that pushes, pops
/// or changes an outer entry copies only the entries it changes. A shared
/// entry is never changed in place: the mutable accessors first give the
/// stack its own copies of the entries down to the one asked for. Entries
/// come from a per-thread pool: a stack must be destroyed on the thread
/// that filled it.
class ScopeStack {
public:
  ScopeStack() = default;
  ScopeStack(const ScopeStack &Other)
      : Innermost(Other.Innermost), Size(Other.Size), Outer(Other.Outer) {
    addRef(Outer);
  }
  ScopeStack(ScopeStack &&Other) noexcept
      : Innermost(Other.Innermost), Size(Other.Size), Outer(Other.Outer) {
    Other.Outer = nullptr;
    Other.Size = 0;
  }
  ScopeStack &operator=(const ScopeStack &Other) {
    addRef(Other.Outer);
    release(Outer);
    Innermost = Other.Innermost;
    Size = Other.Size;
    Outer = Other.Outer;
    return *this;
  }
  ScopeStack &operator=(ScopeStack &&Other) noexcept {
    if (this != &Other) {
      release(Outer);
      Innermost = Other.Innermost;
      Size = Other.Size;
      Outer = Other.Outer;
      Other.Outer = nullptr;
      Other.Size = 0;
    }
    return *this;
  }
  ~ScopeStack() { release(Outer); }

  size_t size() const { return Size; }
  bool empty() const { return Size == 0; }

  /// REQUIRES: not empty.
  const ParenState &back() const { return Innermost; }
  ParenState &back() { return Innermost; }
  /// Entry I counted from the outermost; found from the innermost, so the
  /// entries next to it are cheap. REQUIRES: I < size().
  const ParenState &operator[](size_t I) const {
    return I + 1 == Size ? Innermost : outerEntry(Size - 2 - I)->Scope;
  }
  ParenState &operator[](size_t I) {
    return I + 1 == Size ? Innermost : unshare(Size - 2 - I)->Scope;
  }

  void push_back(const ParenState &Scope);
  /// REQUIRES: not empty.
  void pop_back();
  void clear() {
    release(Outer);
    Outer = nullptr;
    Size = 0;
  }

  /// Sets BreakBeforeNextItem on every entry but the innermost, copying
  /// only the shared entries that lack it and those above them.
  void setOuterBreakBeforeNextItem();
  /// Sets NoBreak on every entry but the innermost, in the same way.
  void setOuterNoBreak();

  /// Lexicographic under ParenState's ordering, from the outermost entry;
  /// a proper prefix orders first. Negative, zero (equivalent) or positive.
  static int compare(const ScopeStack &A, const ScopeStack &B);
  static bool equivalent(const ScopeStack &A, const ScopeStack &B);
  /// Equal for equivalent stacks; O(1) unless outer entries changed since
  /// the last call.
  size_t hash() const;

  /// Outer entries alive on this thread, and the most alive at once since
  /// the last takePeakNodes (for tests of memory use).
  static size_t liveNodes();
  static size_t takePeakNodes();
  /// Scope entries compare and equivalent looked at on this thread since
  /// the last call (for tests of the search's work on deep nesting).
  static size_t takeEntriesCompared();
  /// Scope entries copied and entries hashed on this thread since the last
  /// call (for tests of the search's work on deep nesting).
  static size_t takeEntriesCopied();
  static size_t takeEntriesHashed();

private:
  /// The outer entry Steps entries out from the innermost one's enclosing
  /// entry.
  const ScopeStackNode *outerEntry(size_t Steps) const {
    const ScopeStackNode *Node = Outer;
    for (; Steps; --Steps)
      Node = Node->Below;
    return Node;
  }
  /// Gives this stack its own copies of the outer entries down to the one
  /// Steps below the first, and returns that one.
  ScopeStackNode *unshare(size_t Steps);
  static void addRef(ScopeStackNode *Node) {
    if (Node)
      ++Node->Refs;
  }
  static void release(ScopeStackNode *Node) {
    if (Node && --Node->Refs == 0)
      releaseChain(Node);
  }
  static void releaseChain(ScopeStackNode *Node);
  /// Before Node, which only this stack holds, is changed in place: lets go
  /// of its flagged copy, which would no longer be one.
  static void dropFlagged(ScopeStackNode *Node) {
    if (ScopeStackNode *Flagged = Node->Flagged) {
      Node->Flagged = nullptr;
      release(Flagged);
    }
  }

  // Valid while Size is not 0.
  ParenState Innermost{0, 0, false, false};
  unsigned Size = 0;
  ScopeStackNode *Outer = nullptr;
};

/// The layout state of a partly laid-out line.
struct LineState {
  /// Column just after the last placed token.
  unsigned CurrentColumn = 0;
  /// Set when the token just placed is a comment that the next run reads as
  /// trailing once the token after it starts a new line: the innermost
  /// AnchorColumn as that reading leaves it. NoAnchor otherwise
  /// (kept here, in the padding before the pointer).
  unsigned TrailingCommentAnchor = NoAnchor;
  static constexpr unsigned NoAnchor = ~0u;
  /// The next token to place; null once the line is done.
  FormatToken *UpcomingToken = nullptr;
  /// The next token must start a new line.
  bool ForbidContinuation = false;
  /// The current output line is the rest after the macro calls that begin
  /// a directive's last line, set apart, and fits there whole: the next run
  /// lays it out as the directive's last line, with no backslash after it.
  bool RestEndsDirective = false;
  /// NestingDepth of the token that began the current output line.
  unsigned LineStartDepth = 0;
  /// Lowest NestingDepth of the tokens on the current output line.
  unsigned LowestDepthOnLine = 0;
  /// Column where the current run of adjacent string literals began (0:
  /// none).
  unsigned StringSequenceColumn = 0;
  /// One entry per open scope, innermost last; never empty while the line
  /// is laid out. Copies share their entries.
  ScopeStack Scopes;
  /// The ordering ignores Scopes (set by the search after many nodes).
  bool CompareWithoutScopes = false;
  /// The indent of the line.
  unsigned LineIndent = 0;
  /// The line being laid out.
  const AnnotatedLine *SourceLine = nullptr;

  bool operator<(const LineState &Other) const;
  /// Neither orders before the other, in one pass.
  bool isEquivalent(const LineState &Other) const;
  /// Hashes of the fields of the ordering; states that are equivalent hash
  /// alike. The first leaves Scopes out, for states compared without them.
  size_t hashWithoutScopes() const;
  size_t hash() const;
  /// As hash, but tells apart states whose outer scopes differ, at the
  /// cost of hashing each outer entry once.
  size_t hashWithAllScopes() const;
};

/// Delimiter text of raw string literals -> the style their contents are
/// formatted in. Built once per indenter; the first entry of a delimiter
/// wins.
class RawStringFormatStyleManager {
public:
  explicit RawStringFormatStyleManager(const FormatStyle &CodeStyle);

  /// A copy of the style for Delimiter, or none.
  ovra::Optional<FormatStyle> get(ovra::StringRef Delimiter) const;

private:
  ovra::StringMap<FormatStyle> DelimiterStyle;
};

/// The result of breaking a protruding token: its penalty, and whether the
/// lenient policy left some line past the limit because that was cheaper.
using BreakResult = std::pair<unsigned, bool>;

class ContinuationIndenter {
public:
  ContinuationIndenter(const FormatStyle &Style,
                       const AdditionalKeywords &Keywords,
                       const SourceManager &Sources,
                       WhitespaceManager &Whitespace,
                       encoding::Encoding TextEncoding,
                       bool BinPackInconclusive);
  ~ContinuationIndenter();
  // Not copyable: holds a compiled pattern and refers to the run's manager.
  ContinuationIndenter(const ContinuationIndenter &) = delete;
  ContinuationIndenter &operator=(const ContinuationIndenter &) = delete;

  /// The state before Line's first token, with that token already placed.
  LineState getInitialState(unsigned FirstIndent, unsigned FirstStartColumn,
                            const AnnotatedLine *Line, bool DryRun);

  /// A line break before the upcoming token is allowed.
  bool canBreak(const LineState &State);
  /// A line break before the upcoming token is required.
  bool mustBreak(const LineState &State);

  /// Places the upcoming token on a new line (Newline) or on the current
  /// line after its spaces plus ExtraSpaces, advances State past it and
  /// returns the penalty. A dry run records nothing outside State.
  unsigned addTokenToState(LineState &State, bool Newline, bool DryRun,
                           unsigned ExtraSpaces = 0);

  /// The column the upcoming token gets when it starts a new line.
  /// RestAtLineIndent: what follows the macro calls that begin the line goes
  /// to the line's indent (off: the column that decides whether a break there
  /// is forced, as it continues the line).
  unsigned getNewLineColumn(const LineState &State,
                            bool RestAtLineIndent = true);

  /// Whether a break before \p Current sets apart the macro calls that
  /// begin \p Line: the next run reads what follows them as a line of its
  /// own.
  bool breakSetsRestApart(const FormatToken &Current,
                          const AnnotatedLine &Line);

  /// The effective column limit of State's line.
  unsigned getColumnLimit(const LineState &State) const;

  const FormatStyle &getStyle() const { return Style; }

  /// Tokens looked at on this thread since the last call by the check of
  /// an Objective-C method expression, without a column limit, for breaks
  /// the input made (for tests of its work on many block arguments).
  static size_t takeMethodExprTokensScanned();
  /// Comments walked on this thread since the last call to find the tokens
  /// around their runs (for tests of the work on long runs).
  static size_t takeCommentRunTokensWalked();
  /// Links walked on this thread since the last call in chains of
  /// annotation calls too long for a plain walk (for tests of the work on
  /// lines of many calls).
  static size_t takeAnnotationLinksWalked();

  /// Whether the annotation call closed by RParen is, with the ones before
  /// it, all the line holds before it: broken off, each is a line of its
  /// own on the next run. After a template head the line stays one.
  bool annotationsLeadLine(const FormatToken &RParen) const;

  /// While set, the line whose leading macro name the layout breaks off:
  /// the next run reads the name as a line of its own, so the break after
  /// it is required and the rest starts at the line's indent. The line
  /// formatter sets it around the layout of that line.
  const AnnotatedLine *MacroNameLine = nullptr;
  /// While set, a line the search gave up on is laid out as written: no
  /// break is forced after an annotation call, which would make the next
  /// run read the call as a line of its own and lay the parts out anew.
  bool KeepingWrittenBreaks = false;
  /// While set, the line that ends its directive: no backslash follows its
  /// last output line. The line formatter sets it around that line's layout.
  const AnnotatedLine *DirectiveEndLine = nullptr;

  /// The width of the first line of Comment, a line comment of the section
  /// SectionStart begins on Line, as the layout will write it: a section
  /// laid out as a whole puts a blank after a bare prefix.
  unsigned getLaidOutCommentWidth(const FormatToken &Comment,
                                  const FormatToken &SectionStart,
                                  const AnnotatedLine &Line);
  /// The length of Line as the layout will write it on one line (its last
  /// token's LengthFromLineStart, with that blank for a trailing comment).
  unsigned getLaidOutLineLength(const AnnotatedLine &Line);
  /// Whether Current, a line comment, starts a section that is laid out
  /// (reflowed, prefixes normalised) when it is reached.
  bool makesLineCommentSection(const FormatToken &Current);
  /// The width of Tok, a token on one line, started at Column. A comment
  /// that is not laid out (reflow off, a pragma, a formatting switch) is
  /// written as it is, and a tab in it runs to the tab stop after Column,
  /// not after its input column. InLayout: asked by the layout, which may
  /// use what it knows of the comment runs (see keepsJSCommentWhole).
  unsigned getWidthAtColumn(const FormatToken &Tok, unsigned Column,
                            bool InLayout);
  /// The width of Tok, a literal, started at Column: a tab in it runs to
  /// the tab stop after Column, not after its input column.
  unsigned getLiteralWidthAtColumn(const FormatToken &Tok, unsigned Column);
  /// Whether Comment, a block comment, is written whole in JavaScript, where
  /// a line break inside it would end the statement. InLayout: asked by
  /// the layout, while the links do not change (see CommentRuns).
  bool keepsJSCommentWhole(const FormatToken &Comment, bool InLayout);
  /// The width Tok takes started at Column, for the tests of whether a line
  /// fits: also a block comment laid out as a breakable token keeps its
  /// tabs when it is not split, and runs them to the stops after Column.
  unsigned getFitWidthAtColumn(const FormatToken &Tok, unsigned Column);
  /// The width of Comment, a block comment on one line started at Column,
  /// once the layout compresses the blanks before its "*/" to one space; 0
  /// when it has no such blanks or is not laid out as a breakable token.
  unsigned getCompressedEndWidth(const FormatToken &Comment, unsigned Column);

  // The steps of a placement.
  /// addTokenToState for a comment or the token after one.
  OVRA_ATTRIBUTE_NOINLINE unsigned addTokenAtComment(LineState &State,
                                                     bool Newline, bool DryRun,
                                                     unsigned ExtraSpaces);
  unsigned addTokenOnNewLine(LineState &State, bool DryRun);
  void addTokenOnCurrentLine(LineState &State, bool DryRun,
                             unsigned ExtraSpaces);
  /// Reopened: the scopes that the comment before the upcoming token
  /// opened were taken back (a token that starts a new line after it), and
  /// open again at the upcoming token.
  unsigned moveStateToNextToken(LineState &State, bool DryRun, bool Newline,
                                bool Reopened = false);
  void moveStatePastFakeLParens(LineState &State, bool Reopened);
  void moveStatePastScopeOpener(LineState &State, bool Unused = false);
  void moveStateToNewBlock(LineState &State, bool Unused = false);

  // End-of-token work: raw strings, multi-line tokens, breaking of
  // protruding strings and comments (ContinuationIndenterBreaking.cpp).
  unsigned handleEndOfLine(const FormatToken &Current, LineState &State,
                           bool DryRun, bool AllowBreak);
  ovra::Optional<FormatStyle> getRawStringStyle(const FormatToken &Current,
                                                const LineState &State);
  unsigned reformatRawStringLiteral(const FormatToken &Current,
                                    LineState &State,
                                    const FormatStyle &RawStringStyle,
                                    bool DryRun);
  std::unique_ptr<BreakableToken>
  createBreakableToken(const FormatToken &Current, LineState &State,
                       bool AllowBreak);
  /// Lays out Current through Token, made for it by createBreakableToken
  /// from a state with the same column and line as State. Token answers
  /// only from the token and that column, so one serves every layout of
  /// the same placement (lenient, strict, recorded). REQUIRES: Token has
  /// at least one line.
  BreakResult breakProtrudingToken(const FormatToken &Current,
                                   const BreakableToken &Token,
                                   LineState &State, bool DryRun, bool Strict);

private:
  bool nextIsMultilineString(const LineState &State);

  /// Whether \p Name is a macro name right after a leading annotation call
  /// or after the leading macro name that State's line breaks off, with
  /// \p Next a token that can begin a statement: once what is before it
  /// is broken off, the next run reads Name as a line of its own too.
  bool isMacroNameAfterBrokenOff(const LineState &State,
                                 const FormatToken &Name,
                                 const FormatToken &Next) const;
  /// Whether the annotation call closed by \p RParen follows a macro name
  /// from which the rest of State's line fits at the line's indent: the
  /// next run reads the rest from that name on as a line of its own and
  /// leaves it whole.
  bool restFromMacroNameFits(const LineState &State,
                             const FormatToken &RParen) const;

  /// The tokens before and after the run of comments Comment is in (null
  /// where the line ends). The search asks them of every token it places
  /// in a run, so a run of two or more is walked once and remembered:
  /// walking it each time made a long run quadratic.
  struct CommentRunEnds {
    const FormatToken *Before;
    const FormatToken *After;
  };
  CommentRunEnds commentRunEnds(const FormatToken &Comment);
  /// Prev (Next) skipping comments, through the runs remembered.
  const FormatToken *previousNonComment(const FormatToken &Tok);
  const FormatToken *nextNonComment(const FormatToken &Tok);
  /// The first token from Tok onward that is not a comment, or Tok when the
  /// rest of the line is comments.
  const FormatToken &firstNonComment(const FormatToken &Tok);
  /// endsLineInComments through the runs remembered.
  bool endsInComments(const FormatToken &Tok);

  FormatStyle Style;
  const AdditionalKeywords &Keywords;
  const SourceManager &Sources;
  WhitespaceManager &Whitespace;
  encoding::Encoding TextEncoding;
  bool BinPackInconclusive;
  ovra::Regex CommentPragmaRegex;
  RawStringFormatStyleManager RawStringStyles;
  /// Keyed by each comment of a run of two or more; the tokens outlive
  /// the indenter and their links do not change while it lays them out.
  ovra::DenseMap<const FormatToken *, CommentRunEnds> CommentRuns;
  /// Keyed by each link of the long chains of annotation calls walked,
  /// under the same terms: whether the chain leads its line.
  mutable ovra::DenseMap<const FormatToken *, bool> LeadingChains;
  /// Whether CommentRuns or LeadingChains may hold entries.
  mutable bool LayoutCachesFilled = false;
  /// The links of the walk in progress, kept for their capacity.
  mutable std::vector<const FormatToken *> ChainLinks;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_CONTINUATIONINDENTER_H
