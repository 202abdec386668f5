//===- UnwrappedLineParser.h - Groups tokens into logical lines -*- C++ -*-===//
//
// The unwrapped-line parser splits the token array of a pass into unwrapped
// lines: the lines that would each be laid out as one line if there were no
// column limit, with the blocks nested inside a line (lambda bodies, blocks
// inside braced lists and parentheses) hung below the token that holds them.
// It recognises just enough structure to decide where lines end, how deep
// they are nested and whether they stand where only declarations may.
//
// A file with conditional compilation is parsed several times, once for
// each combination of branches (a run); each run's lines go to the consumer
// separately. The parser refers to the tokens, the style and the keywords
// of its pass, all of which must outlive it; the lines it delivers point
// into the token array.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_UNWRAPPEDLINEPARSER_H
#define TRESK_ENGINE_UNWRAPPEDLINEPARSER_H

#include "Basic/TokenKinds.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/DenseMap.h"
#include "Foundation/Regex.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tresk {
namespace format {

enum class BraceKind : uint8_t;
struct AdditionalKeywords;
struct FormatToken;
struct UnwrappedLine;

/// MatchingLineIndex of a line without a matching line.
constexpr uint64_t NoMatchingLine = ~uint64_t(0);

/// The lines nested in one token, behind one pointer: most tokens have
/// none, and a line's token list holds one node per token. The handle does
/// not own the list: the line whose token holds it does, so that token
/// lists are plain data, copied and cleared without a walk over them.
class NestedLineList {
public:
  using Vector = ovra::SmallVector<UnwrappedLine, 0>;

  bool empty() const;
  size_t size() const;
  UnwrappedLine &operator[](size_t I);
  const UnwrappedLine &operator[](size_t I) const;
  UnwrappedLine *begin();
  UnwrappedLine *end();
  const UnwrappedLine *begin() const;
  const UnwrappedLine *end() const;

private:
  friend struct UnwrappedLine;
  Vector *Lines = nullptr;
};

/// A token of an unwrapped line with the lines nested in it.
struct UnwrappedLineNode {
  UnwrappedLineNode() = default;
  explicit UnwrappedLineNode(FormatToken *Tok) : Tok(Tok) {}

  FormatToken *Tok = nullptr;
  /// The lines nested in this token, in order; owned by the line.
  NestedLineList ChildLines;
};

static_assert(std::is_trivially_copyable<UnwrappedLineNode>::value &&
                  std::is_trivially_destructible<UnwrappedLineNode>::value,
              "token lists are plain data");

/// The token nodes of a line: a list of its own that grows like a vector,
/// or a view of nodes kept elsewhere (borrow), which must outlive the view
/// and are not written through it. Lines that differ only in their fields
/// (a level shifted by a branch) can then share one copy of their nodes.
/// Anything that changes a view's size first turns it into a list of its
/// own; copies always are one.
class UnwrappedLineTokens {
public:
  using value_type = UnwrappedLineNode;
  using iterator = UnwrappedLineNode *;
  using const_iterator = const UnwrappedLineNode *;

  UnwrappedLineTokens() = default;
  UnwrappedLineTokens(const UnwrappedLineTokens &Other) {
    assign(Other.begin(), Other.end());
  }
  UnwrappedLineTokens(UnwrappedLineTokens &&Other) noexcept
      : Data(Other.Data), Size(Other.Size), Capacity(Other.Capacity) {
    Other.Data = nullptr;
    Other.Size = Other.Capacity = 0;
  }
  UnwrappedLineTokens &operator=(const UnwrappedLineTokens &Other) {
    if (this != &Other)
      assign(Other.begin(), Other.end());
    return *this;
  }
  UnwrappedLineTokens &operator=(UnwrappedLineTokens &&Other) noexcept {
    UnwrappedLineTokens(std::move(Other)).swap(*this);
    return *this;
  }
  ~UnwrappedLineTokens() {
    if (Capacity)
      ::operator delete(Data);
  }

  size_t size() const { return Size; }
  bool empty() const { return Size == 0; }
  /// Zero for a view.
  size_t capacity() const { return Capacity; }
  /// No room for another node without growing (always so for a view).
  bool full() const { return Size >= Capacity; }
  bool isView() const { return Data && !Capacity; }

  UnwrappedLineNode *data() { return Data; }
  const UnwrappedLineNode *data() const { return Data; }
  iterator begin() { return Data; }
  iterator end() { return Data + Size; }
  const_iterator begin() const { return Data; }
  const_iterator end() const { return Data + Size; }
  UnwrappedLineNode &operator[](size_t I) { return Data[I]; }
  const UnwrappedLineNode &operator[](size_t I) const { return Data[I]; }
  UnwrappedLineNode &front() { return Data[0]; }
  const UnwrappedLineNode &front() const { return Data[0]; }
  UnwrappedLineNode &back() { return Data[Size - 1]; }
  const UnwrappedLineNode &back() const { return Data[Size - 1]; }

  void push_back(const UnwrappedLineNode &Node) {
    // Copied first: the node may be one of this list's, which growing frees.
    const UnwrappedLineNode Copy = Node;
    if (full())
      grow(std::max(size_t(Size) + 1, 2 * size_t(Capacity)));
    Data[Size++] = Copy;
  }
  void emplace_back(FormatToken *Tok = nullptr) {
    push_back(UnwrappedLineNode(Tok));
  }
  /// emplace_back where the caller found the list not full.
  void emplaceInRoom(FormatToken *Tok) {
    assert(!full() && "no room");
    Data[Size++] = UnwrappedLineNode(Tok);
  }
  /// Keeps a list's room; a view is dropped.
  void clear() {
    Size = 0;
    if (!Capacity)
      Data = nullptr;
  }
  void reserve(size_t N) {
    if (N > Capacity || isView())
      grow(std::max(N, size_t(Size)));
  }
  void shrink_to_fit() {
    if (Capacity > Size)
      UnwrappedLineTokens(*this).swap(*this);
  }
  template <typename It> void assign(It First, It Last) {
    const size_t N = size_t(std::distance(First, Last));
    if (N > Capacity) {
      UnwrappedLineTokens Fresh;
      Fresh.grow(N);
      Fresh.assignInto(First, N);
      swap(Fresh);
      return;
    }
    // A view's nodes are not written: its capacity is zero, so it took
    // the branch above unless it is replaced by nothing.
    if (!Capacity)
      Data = nullptr;
    assignInto(First, N);
  }
  void swap(UnwrappedLineTokens &Other) noexcept {
    std::swap(Data, Other.Data);
    std::swap(Size, Other.Size);
    std::swap(Capacity, Other.Capacity);
  }
  /// Becomes a view of the \p N nodes at \p Nodes, giving up its own list.
  void borrow(UnwrappedLineNode *Nodes, size_t N) {
    UnwrappedLineTokens().swap(*this);
    if (N == 0)
      return;
    Data = Nodes;
    Size = uint32_t(N);
  }

private:
  // Room for N nodes (at least one, and no fewer than it holds), a list of
  // its own holding the nodes it held; throws std::bad_alloc as a vector
  // would.
  void grow(size_t N);
  template <typename It> void assignInto(It First, size_t N) {
    if constexpr (std::is_pointer<It>::value) {
      if (N)
        std::memmove(Data, First, N * sizeof(UnwrappedLineNode));
    } else {
      for (size_t I = 0; I < N; ++I, ++First)
        Data[I] = *First;
    }
    Size = uint32_t(N);
  }

  UnwrappedLineNode *Data = nullptr;
  // A line holds no more nodes than the text has tokens, each of which
  // takes a byte of a text below 4 GiB.
  uint32_t Size = 0;
  uint32_t Capacity = 0;
};

/// One logical line as the parser delivers it. It owns the lines nested in
/// its tokens: copying the line copies them, destroying it destroys them.
struct UnwrappedLine {
  // Inline: each run makes and drops a line for every line it parses.
  UnwrappedLine() = default;
  ~UnwrappedLine() = default;
  UnwrappedLine(const UnwrappedLine &);
  UnwrappedLine(UnwrappedLine &&) noexcept = default;
  UnwrappedLine &operator=(const UnwrappedLine &);
  UnwrappedLine &operator=(UnwrappedLine &&) noexcept = default;

  /// The line's tokens in input order.
  UnwrappedLineTokens Tokens;
  /// Block nesting level.
  unsigned Level = 0;
  /// The line is (part of) a preprocessor directive.
  bool InPPDirective = false;
  /// The line stands where only declarations may stand.
  bool MustBeDeclaration = false;
  /// The parse read the line's tokens one after the other, each linked
  /// back to the one before it in the line: no comment, nested line or
  /// directive came between them (told only where the parser links its
  /// first run, see UnwrappedLineParser::linksFirstRun).
  bool ReadInOrder = true;
  /// On a block's closing line, the index of its opening line in the same
  /// line list; on the opening line, the index recorded when the block
  /// closed. NoMatchingLine when there is none.
  uint64_t MatchingLineIndex = NoMatchingLine;
  /// Start column of the text's first line; only a run's first line
  /// carries it.
  unsigned FirstStartColumn = 0;

  /// The list of lines nested in \p Node, one of this line's tokens, made
  /// on first use; its address stays while the line and its token list
  /// move.
  NestedLineList::Vector &childLinesOf(UnwrappedLineNode &Node);
  /// Whether the line holds nested-line lists (possibly empty ones).
  /// Takes Other's level, flags and columns, not its tokens.
  void copyAttributesFrom(const UnwrappedLine &Other) {
    Level = Other.Level;
    InPPDirective = Other.InPPDirective;
    MustBeDeclaration = Other.MustBeDeclaration;
    MatchingLineIndex = Other.MatchingLineIndex;
    FirstStartColumn = Other.FirstStartColumn;
  }
  bool holdsNestedLists() const { return Nested != nullptr; }
  /// Frees the nested-line lists; no token of the line may refer to them
  /// afterwards.
  void dropNestedLists();

private:
  struct NestedStore;
  /// Frees a store where only its declaration is seen, so that the line's
  /// destructor and moves need not be out of line.
  struct NestedStoreDeleter {
    void operator()(NestedStore *Store) const;
  };
  /// The nested-line lists the tokens refer to; none when no token has
  /// one.
  std::unique_ptr<NestedStore, NestedStoreDeleter> Nested;
};

inline bool NestedLineList::empty() const { return !Lines || Lines->empty(); }
inline size_t NestedLineList::size() const { return Lines ? Lines->size() : 0; }
inline UnwrappedLine &NestedLineList::operator[](size_t I) {
  return (*Lines)[I];
}
inline const UnwrappedLine &NestedLineList::operator[](size_t I) const {
  return (*Lines)[I];
}
inline UnwrappedLine *NestedLineList::begin() {
  return Lines ? Lines->begin() : nullptr;
}
inline UnwrappedLine *NestedLineList::end() {
  return Lines ? Lines->end() : nullptr;
}
inline const UnwrappedLine *NestedLineList::begin() const {
  return Lines ? Lines->begin() : nullptr;
}
inline const UnwrappedLine *NestedLineList::end() const {
  return Lines ? Lines->end() : nullptr;
}

/// Whether a comment matches the comment-pragma pattern, matched once per
/// comment: every run sees the same comments again, and a match scans the
/// whole comment. A comment is matched when it is first asked about, so the
/// pattern sees the comments in the same order however the answers are
/// found.
class CommentPragmaCache {
public:
  explicit CommentPragmaCache(ovra::StringRef Pattern) : Pattern(Pattern) {}

  /// Each run asks about mostly the same comments in the same order, often
  /// twice in a row: the next and the last answer in that order are tried
  /// before the map.
  bool matches(const FormatToken &Tok) {
    if (Cursor < Seen.size() && Seen[Cursor].first == &Tok)
      return Seen[Cursor++].second;
    if (Cursor > 0 && Seen[Cursor - 1].first == &Tok)
      return Seen[Cursor - 1].second;
    return lookUp(Tok);
  }
  /// A run starts over at the first comment.
  void startRun() { Cursor = 0; }
  /// Gives back the answers' room once the last run is parsed.
  void release() {
    Seen = decltype(Seen)();
    Places = decltype(Places)();
    Cursor = 0;
  }

private:
  bool lookUp(const FormatToken &Tok);

  ovra::Regex Pattern;
  /// The comments in the order they were first asked about, with their
  /// answers.
  std::vector<std::pair<const FormatToken *, bool>> Seen;
  /// Each comment's place in Seen.
  ovra::DenseMap<const FormatToken *, unsigned> Places;
  /// The place in Seen after the last answer.
  size_t Cursor = 0;
};

/// Receives the lines of each run, then the end of the run.
class UnwrappedLineConsumer {
public:
  virtual ~UnwrappedLineConsumer();
  virtual void consumeUnwrappedLine(const UnwrappedLine &Line) = 0;
  /// Hands over a line the parser no longer needs, so a consumer that keeps
  /// it can take its tokens instead of copying them; by default the line is
  /// consumed as is.
  virtual void takeUnwrappedLine(UnwrappedLine &Line) {
    consumeUnwrappedLine(Line);
  }
  virtual void finishRun() = 0;
};

/// The rewindable token stream the parser reads.
class FormatTokenSource {
public:
  virtual ~FormatTokenSource();
  virtual FormatToken *getNextToken() = 0;
  virtual unsigned getPosition() = 0;
  virtual FormatToken *setPosition(unsigned Position) = 0;
};

/// No lower-case ASCII letter in \p Text.
bool isAllUpperCase(ovra::StringRef Text);

/// Whether \p Tok may begin a statement; a macro line before a token that
/// cannot does not end there.
bool tokenCanStartNewLine(const FormatToken &Tok);

class UnwrappedLineParser {
public:
  /// Recursive parse steps nest at most this deep. Beyond it, a bracketed
  /// construct is read as a flat run of tokens up to its closing bracket,
  /// so that input-controlled nesting cannot exhaust the stack; one block
  /// level costs two steps, one parenthesis or braced-list level one.
  static constexpr unsigned MaxNestingDepth = 500;
  /// Bounds on the runs over the combinations of conditional branches: at
  /// most this many runs, and no further run once the tokens parsed by all
  /// runs would exceed MaxRunTokens.
  static constexpr unsigned MaxRuns = 64;
  static constexpr uint64_t MaxRunTokens = uint64_t(1) << 23;

  UnwrappedLineParser(const FormatStyle &Style,
                      const AdditionalKeywords &Keywords,
                      unsigned FirstStartColumn,
                      ovra::ArrayRef<FormatToken *> Tokens,
                      UnwrappedLineConsumer &Callback);
  ~UnwrappedLineParser();

  /// Not copyable: holds references into the pass.
  UnwrappedLineParser(const UnwrappedLineParser &) = delete;
  UnwrappedLineParser &operator=(const UnwrappedLineParser &) = delete;

  /// Performs every run, handing each run's top-level lines to the
  /// consumer in order, followed by finishRun.
  void parse();
  /// Hands parse() the lexer's flags of the tokens (see
  /// FormatTokenLexer::takeOrdinaryFlags), which it would find otherwise.
  void takeOrdinaryFlags(std::unique_ptr<bool[]> Flags);
  /// Whether the first run links each line both ways as it hands it on, and
  /// every run tells the lines it did not read in order: not in
  /// JavaScript, where semicolons are inserted and lines end between
  /// reading a token and pushing it, so no line would be taken as linked.
  bool linksFirstRun() const { return !IsJavaScript; }

  /// An identifier that cannot be one of JavaScript's contextual keywords.
  static bool mustBeJSIdent(const AdditionalKeywords &Keywords,
                            const FormatToken *Tok);

  /// Whether a line break between \p Previous and \p Next ends a
  /// JavaScript statement, where no annotation comes before them: Next
  /// cannot continue what Previous ends.
  /// Next's successor matters only when Next is `interface`;
  /// PreviousClosesOperand is closesJSOperand of Previous.
  static bool breakEndsJSStatement(const AdditionalKeywords &Keywords,
                                   const FormatToken *Previous,
                                   const FormatToken *Next,
                                   const FormatToken *AfterNext,
                                   bool PreviousClosesOperand);
  /// Whether a line break before \p Right, or inside it when it is a block
  /// comment, ends a JavaScript statement on a formed line whose first code
  /// token is \p LineFirstCode; \p Previous is the code before Right.
  static bool breakEndsJSStatementAt(const AdditionalKeywords &Keywords,
                                     const FormatToken &Previous,
                                     const FormatToken &Right,
                                     const FormatToken *LineFirstCode);
  /// Whether \p Tok, a `}`, `!` or `>`, ends an operand by what stands
  /// before it on its line, whose first code token is \p LineFirstCode: the
  /// brace of an expression, a non-null assertion, a type's arguments.
  static bool closesJSOperand(const AdditionalKeywords &Keywords,
                              const FormatToken &Tok,
                              const FormatToken *LineFirstCode);
  /// Reads a JavaScript line back from its last code token, one code token
  /// a step, to tell whether the line ends inside its last decorator, so
  /// that what the decorator decorates follows.
  class JSDecoratorWalk {
  public:
    /// Takes the next code token back; false once Open is known.
    bool step(const FormatToken &Tok);
    /// The answer, once step returned false.
    bool Open = true;

  private:
    enum { End, Arguments, TypeArguments, Name, Dot, After } State = End;
    unsigned Depth = 0;
    unsigned Steps = 0;
    unsigned ArgumentSteps = 0;
  };
  /// Whether \p Tok stands right inside parentheses or square brackets
  /// opened on its line, whose first code token is \p LineFirstCode.
  static bool insideJSBrackets(const FormatToken &Tok,
                               const FormatToken *LineFirstCode);

  enum class BranchKind : int32_t { Reachable = 0, Unreachable = 1 };
  enum class GuardState : int32_t {
    GuardInitial = 0,
    GuardIfndefSeen = 1,
    GuardDefined = 2,
    GuardFound = 3,
    GuardRejected = 4
  };

private:
  friend class ScopedLineState;

  void reset();

  // Files, levels and blocks.
  void parseFile();
  void parseLevel(bool HasOpeningBrace);
  void parseBlock(bool MustBeDeclaration, bool AddLevel = true,
                  bool MunchSemi = true);
  /// A block inside a line; a class expression's body holds declarations.
  void parseChildBlock(bool MustBeDeclaration = false);

  // Preprocessor directives.
  void parsePPDirective();
  void parsePPDefine();
  void parsePPIf(bool IfDef);
  void parsePPElse();
  void parsePPEndIf();
  void parsePPUnknown();

  // Structural elements.
  void parseStructuralElement();
  bool tryToParseBracedList();
  bool parseBracedList(bool ContinueOnSemicolons = false,
                       int ClosingBraceKind = -1);
  void parseParens();
  void parseSquare(bool LambdaIntroducer = false);
  void parseIfThenElse();
  void parseTryCatch();
  void parseForOrWhileLoop();
  void parseDoWhile();
  void parseLabel();
  bool blockCommentsBeforeLabelBlock() const;
  void parseSwitch();
  void parseNamespace();
  void parseAccessSpecifier();
  bool parseEnum();
  void parseJavaEnumBody();
  void parseRecord(bool ParseAsExpression = false);
  void parseObjCProtocolList();
  void parseObjCUntilAtEnd();
  void parseObjCInterfaceOrImplementation();
  void parseObjCProtocol();
  void parseJavaScriptEs6ImportExport();
  bool tryToParseLambda();
  bool tryToParseLambdaIntroducer();
  void tryToParseJSFunction();
  void calculateBraceTypes(bool ExpectClassBody = false);
  bool isStructuredBindingStart(const FormatToken *LSquare) const;

  // Reads tokens without nesting, for input nested deeper than
  // MaxNestingDepth: stops before an unmatched closing bracket, or before
  // ClosingKind outside brackets.
  void skipNestedFlat(int ClosingKind);
  /// Finishes the line before a control statement's block when the style
  /// wraps it, and indents the braces when asked; returns the level to
  /// restore afterwards.
  unsigned beginCompoundStatement();
  /// The next token in the array after the current one, comments skipped.
  FormatToken *peekNextNonComment() const;
  /// Whether the current token starts a line the layout puts left of the
  /// statements of its block: a `}` or a label.
  bool startsOutdentedLine() const;
  /// At an identifier on a new line after a line of macro calls: whether it
  /// is a macro call standing alone on its line.
  bool startsMacroCallLine() const;
  /// Whether the current token is a `[` followed by `[` (comments skipped).
  bool atDoubleSquare() const;
  /// At `[[`: reads the attribute up to its `]]` and returns true.
  bool skipAttributeSquares();
  /// At `[[...]]` followed by `{`: reads the attributes, so that the block
  /// is read as the statement's body.
  void skipAttributesBeforeBlock();
  /// At `function`, or at `async` followed by `function`.
  bool startsJSFunction() const;
  /// At the `(` at \p Position of the token array: the position of its `)`,
  /// or 0 when an unmatched `}` or a `;` outside braces ends the member
  /// first, or when the `)` is not within \p MaxTokens tokens.
  size_t findJSMemberParenClose(size_t Position,
                                size_t MaxTokens = SIZE_MAX) const;
  /// Whether the word at \p Position of the token array, keywords included,
  /// names a member: after it a ":", "=", "?" or parameters followed by a
  /// body or a return type.
  bool namesJSMember(size_t Position) const;
  /// At the `@` at \p Position of the token array: the position after the
  /// decorators that start there (`@a.b(x) @c`), or 0 when they are none.
  size_t skipJSDecorators(size_t Position) const;
  /// At the start of a member of a class or interface body: the member's
  /// name after the modifiers (from the current token on), retyped as a
  /// plain identifier when a keyword; none when the line is no such member.
  FormatToken *markJSKeywordMemberName();

  // Lines and tokens.
  void addUnwrappedLine();
  /// The next token of Source.
  FormatToken *nextFromSource();
  /// A new line for a nested line state, reusing a finished one's room.
  std::unique_ptr<UnwrappedLine> takeNestedLine();
  bool eof() const;
  void nextToken(int LevelDifference = 0);
  /// nextToken past its common case: comments to flush, a forced break,
  /// JavaScript, a directive's source or a full line.
  [[gnu::noinline]] void nextTokenWithWork(int LevelDifference);
  /// readTokenFrom, then links the token read to \p Previous.
  [[gnu::noinline]] void readTokenFromAfter(int LevelDifference,
                                            FormatToken *Previous);
  void readToken(int LevelDifference = 0);
  /// The rest of readToken, from the token just read.
  void readTokenFrom(int LevelDifference);
  void readTokenWithJavaScriptASI();
  const FormatToken *firstCodeOfCurrentLine() const;
  /// Whether a block comment read after CurrentLine's last code, on that
  /// code's line, spans lines.
  bool commentBreaksLine() const;
  /// Whether CurrentLine ends inside its last decorator (JSDecoratorWalk).
  bool decoratorOpenAtLineEnd() const;
  /// With \p ReadAfterLast, \p Tok was read right after the line's last
  /// token, and linked back to it.
  void pushToken(FormatToken *Tok, bool ReadAfterLast = false);
  bool isOnNewLine(const FormatToken &Tok) const;
  bool continuesLineCommentSection(const FormatToken &Tok,
                                   const UnwrappedLine &Line);
  void distributeComments(const ovra::SmallVectorImpl<FormatToken *> &Comments,
                          const FormatToken *NextTok);
  void flushComments(bool NewlineBeforeNext);

  // Conditional compilation.
  void conditionalCompilationCondition(bool Unreachable);
  void conditionalCompilationStart(bool Unreachable);
  void conditionalCompilationAlternative();
  void conditionalCompilationEnd();
  bool isInnermostBranchUnreachable() const;
  /// Brings InUnreachableBranch up to date after BranchStack changed.
  void branchStackChanged();
  /// Brings NextTokenHasWork up to date after PendingComments,
  /// ForceBreakBeforeNext, Source or InUnreachableBranch changed.
  void nextTokenWorkChanged();
  /// Whether every line before the current directive (finished lines, the
  /// line it interrupted and directive lines waiting for that one) begins
  /// with one of the given kinds.
  bool earlierLinesBeginWith(tok::TokenKind Kind1, tok::TokenKind Kind2) const;
  uint64_t branchStackHash() const;
  uint64_t currentBranchLinePosition() const;

  std::unique_ptr<UnwrappedLine> CurrentLine;
  /// Whether a token of CurrentLine may hold nested lines: only a nested
  /// line state opened on it adds them, and most lines have none.
  bool CurrentLineMayHaveChildren = false;
  /// In the first run, each line handed on is linked both ways, while its
  /// tokens are at hand (the first build of a line then finds them so).
  bool LinkLines = false;
  ovra::SmallVector<FormatToken *, 1> PendingComments;
  FormatToken *CurrentToken = nullptr;
  bool ForceBreakBeforeNext = false;
  /// nextToken has more to do than push the token and read the next one:
  /// comments are pending, a break is forced, the language is JavaScript,
  /// tokens come from another source than the run's own (a directive's) or
  /// the branch is unreachable. Read for every token.
  bool NextTokenHasWork = false;
  /// The line whose JavaScript braced list is the innermost open
  /// structure: there an inserted semicolon ends a member (an object
  /// type's, a line each), not the line.
  const UnwrappedLine *JSBracedListLine = nullptr;
  ovra::SmallVector<UnwrappedLine, 8> ParsedLines;
  ovra::SmallVector<UnwrappedLine, 4> DirectiveLines;
  /// Spare token lists of one capacity, taken from the back; a taken list
  /// stays in place, empty, and is counted in Used until the run's end
  /// clears them all.
  struct SpareLists {
    std::vector<UnwrappedLineTokens> Lists;
    size_t Used = 0;
  };
  static constexpr size_t MaxSpareSize = 256;
  /// Token lists of lines the consumer left behind, by capacity (below
  /// MaxSpareSize), for the next run's copies of its lines.
  std::vector<SpareLists> SpareTokenLists;
  /// The nodes of the run's top-level and directive lines without nested
  /// lines, which those lines view: the consumer copies what it keeps, so
  /// the blocks serve every run in turn and are given back after the last.
  /// Child lines are not among them: their lines are handed over with them.
  struct NodeBlock {
    std::unique_ptr<UnwrappedLineNode[]> Nodes;
    size_t Size;
  };
  static constexpr size_t NodeBlockSize = 4096;
  std::vector<NodeBlock> RunNodeBlocks;
  /// The block after the one being filled, and the room left in that one.
  size_t RunNodeBlock = 0;
  UnwrappedLineNode *RunNodesNext = nullptr;
  UnwrappedLineNode *RunNodesEnd = nullptr;
  /// Room for \p N nodes (at least one) that stays until the next run
  /// starts.
  UnwrappedLineNode *takeRunNodes(size_t N);
  /// takeRunNodes when the block being filled has no room.
  [[gnu::noinline]] UnwrappedLineNode *takeRunNodesFromNextBlock(size_t N);
  /// Where addUnwrappedLine appends: ParsedLines, DirectiveLines or the
  /// child lines of a token.
  ovra::SmallVectorImpl<UnwrappedLine> *TargetLines = nullptr;
  /// The unfinished line a directive interrupted, while the directive is
  /// parsed.
  const UnwrappedLine *InterruptedLine = nullptr;
  std::vector<bool> DeclarationFlags;
  /// Inside a namespace's braces, nearer than any class body's.
  bool InNamespaceBody = false;
  /// The name markJSKeywordMemberName found last: read as a name even where
  /// its word would start a function or an interface.
  const FormatToken *JSMemberName = nullptr;
  const FormatStyle &ParserStyle;
  const AdditionalKeywords &Keywords;
  CommentPragmaCache PragmaMatches;
  FormatTokenSource *Source = nullptr;
  /// The token array's source of the current run (the usual Source).
  FormatTokenSource *RunSource = nullptr;
  /// Lines nested line states finished with, for the next ones.
  std::vector<std::unique_ptr<UnwrappedLine>> SpareNestedLines;
  /// The brace kinds each brace classification over the token array wrote,
  /// by start position (twice, plus one when a class body was expected):
  /// a range of BraceWalkKinds.
  ovra::DenseMap<unsigned, std::pair<unsigned, unsigned>> BraceWalks;
  std::vector<std::pair<FormatToken *, BraceKind>> BraceWalkKinds;
  UnwrappedLineConsumer &Consumer;
  ovra::ArrayRef<FormatToken *> TokenArray;
  // The lexer's flags of TokenArray, if given; taken by parse().
  std::unique_ptr<bool[]> OrdinaryFlags;
  const bool IsJavaScript;
  /// C++ or Objective-C.
  const bool IsCppFamily;
  const bool IsJava;

  struct BranchEntry {
    BranchKind Kind;
    uint64_t LinePosition;
    /// branchStackHash of the stack up to and including this entry.
    uint64_t Hash;
  };
  ovra::SmallVector<BranchEntry, 16> BranchStack;
  /// The innermost entry of BranchStack is unreachable; read for every
  /// token.
  bool InUnreachableBranch = false;
  int BranchDepth = -1;
  ovra::SmallVector<int, 8> ChosenBranch;
  ovra::SmallVector<int, 8> BranchCount;
  std::vector<int> ChainBranch;

  GuardState Guard = GuardState::GuardInitial;
  FormatToken *GuardNameToken = nullptr;
  unsigned FirstStartColumn;

  /// Current nesting of recursive parse steps (see MaxNestingDepth).
  unsigned NestingDepth = 0;
  /// The end-of-file token a directive's token source hands out at the end
  /// of the directive; one per parser, so no state is shared between
  /// passes.
  std::unique_ptr<FormatToken> DirectiveEndToken;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_UNWRAPPEDLINEPARSER_H
