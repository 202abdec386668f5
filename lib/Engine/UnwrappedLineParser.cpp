//===- UnwrappedLineParser.cpp - Groups tokens into logical lines ---------===//
//
// Runs, conditional branches, preprocessor lines, include guards, comment
// placement and JavaScript automatic semicolons come first; the structural
// elements (blocks, statements, declarations, braced lists) follow.
//
//===----------------------------------------------------------------------===//

#include "Engine/UnwrappedLineParser.h"

#include "Engine/FormatToken.h"
#include "Engine/FormatTokenLexer.h"
#include "Foundation/Compiler.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <type_traits>

namespace tresk {
namespace format {

struct UnwrappedLine::NestedStore {
  std::vector<std::unique_ptr<NestedLineList::Vector>> Lists;
};

void UnwrappedLine::NestedStoreDeleter::operator()(NestedStore *Store) const {
  delete Store;
}

// The copy below and copyAttributesFrom name every field: a new one has
// to be added to both (but ReadInOrder, which addUnwrappedLine sets on the
// line it hands on).
static_assert(sizeof(void *) != 8 || sizeof(UnwrappedLine) == 48,
              "UnwrappedLine has a new field");

// The nested lines are copied deeply; a list without lines is not copied.
UnwrappedLine::UnwrappedLine(const UnwrappedLine &Other)
    : Tokens(Other.Tokens), Level(Other.Level),
      InPPDirective(Other.InPPDirective),
      MustBeDeclaration(Other.MustBeDeclaration),
      ReadInOrder(Other.ReadInOrder),
      MatchingLineIndex(Other.MatchingLineIndex),
      FirstStartColumn(Other.FirstStartColumn) {
  if (!Other.Nested)
    return;
  for (UnwrappedLineNode &Node : Tokens) {
    NestedLineList::Vector *Lines = Node.ChildLines.Lines;
    if (!Lines)
      continue;
    Node.ChildLines.Lines = nullptr;
    if (!Lines->empty())
      childLinesOf(Node) = *Lines;
  }
}

UnwrappedLine &UnwrappedLine::operator=(const UnwrappedLine &Other) {
  if (this != &Other)
    *this = UnwrappedLine(Other);
  return *this;
}

NestedLineList::Vector &UnwrappedLine::childLinesOf(UnwrappedLineNode &Node) {
  if (!Node.ChildLines.Lines) {
    if (!Nested)
      Nested.reset(new NestedStore());
    Nested->Lists.push_back(std::make_unique<NestedLineList::Vector>());
    Node.ChildLines.Lines = Nested->Lists.back().get();
  }
  return *Node.ChildLines.Lines;
}

void UnwrappedLine::dropNestedLists() { Nested.reset(); }

void UnwrappedLineTokens::grow(size_t N) {
  assert(N > 0 && N >= Size && "a list must hold its nodes");
  auto *Fresh = static_cast<UnwrappedLineNode *>(
      ::operator new(N * sizeof(UnwrappedLineNode)));
  if (Size)
    std::memcpy(Fresh, Data, Size * sizeof(UnwrappedLineNode));
  if (Capacity)
    ::operator delete(Data);
  Data = Fresh;
  Capacity = uint32_t(N);
}

// A line's token list holds one node per token and moves them as it grows.
static_assert(sizeof(void *) != 8 || sizeof(UnwrappedLineNode) == 16,
              "line node grew");

UnwrappedLineConsumer::~UnwrappedLineConsumer() = default;
FormatTokenSource::~FormatTokenSource() = default;

bool isAllUpperCase(ovra::StringRef Text) {
  return std::none_of(Text.begin(), Text.end(),
                      [](char C) { return C >= 'a' && C <= 'z'; });
}

/// Tokens that cannot begin a statement, so a macro line before them does
/// not end there.
bool tokenCanStartNewLine(const FormatToken &Tok) {
  return !Tok.isOneOf(tok::semi, tok::l_brace, tok::l_square, tok::period,
                      tok::periodstar, tok::arrow, tok::arrowstar, tok::less,
                      tok::greater, tok::slash, tok::percent, tok::lessless,
                      tok::greatergreater, tok::equal, tok::plusequal,
                      tok::minusequal, tok::starequal, tok::slashequal,
                      tok::percentequal, tok::ampequal, tok::pipeequal,
                      tok::caretequal, tok::greatergreaterequal,
                      tok::lesslessequal, tok::colon, tok::kw_noexcept);
}

namespace {

using Language = FormatStyle::LanguageKind;

/// A comment whose text does not begin with "/*".
bool isLineComment(const FormatToken &Tok) {
  return Tok.is(tok::comment) && !Tok.Text.startswith("/*");
}

/// \p Tok continues the line comment \p Previous on the next line, in the
/// same column or further right.
bool continuesLineComment(const FormatToken &Tok, const FormatToken &Previous,
                          unsigned MinColumn) {
  return isLineComment(Tok) && Tok.newlineCountBefore() == 1 &&
         isLineComment(Previous) && Tok.sourceColumn() >= MinColumn;
}

bool isOpeningBracket(const FormatToken &Tok) {
  return Tok.isOneOf(tok::l_paren, tok::l_square, tok::l_brace);
}

bool isClosingBracket(const FormatToken &Tok) {
  return Tok.isOneOf(tok::r_paren, tok::r_square, tok::r_brace);
}

/// A literal, `true`, `false` or an identifier that is no contextual
/// keyword: a token that must be a value.
bool mustBeJSIdentOrValue(const AdditionalKeywords &Keywords,
                          const FormatToken *Tok) {
  return tok::isLiteral(Tok->getKind()) ||
         Tok->isOneOf(tok::kw_true, tok::kw_false) ||
         UnwrappedLineParser::mustBeJSIdent(Keywords, Tok);
}

/// `keyof T` and `infer U` take their type from the next line too.
bool isJSTypeOperatorWord(const FormatToken &Tok) {
  return Tok.is(tok::identifier) &&
         (Tok.Text.ref() == "keyof" || Tok.Text.ref() == "infer");
}

/// The code token before \p Tok, past a few comments at most.
const FormatToken *jsCodeBefore(const FormatToken &Tok) {
  const FormatToken *Before = Tok.Prev;
  for (unsigned Steps = 0; Before && Before->is(tok::comment) && Steps < 8;
       ++Steps)
    Before = Before->Prev;
  return Before && Before->isNot(tok::comment) ? Before : nullptr;
}

/// `keyof` or `infer` where a type stands: after a type's colon or
/// operator, in a type's arguments or after `type K =`. Elsewhere it may
/// be a variable's name, which ends a statement as any value does:
/// `let z = keyof`, `foo()` are two.
bool readsAsJSTypeOperator(const FormatToken &Tok) {
  if (!isJSTypeOperatorWord(Tok))
    return false;
  const FormatToken *Before = jsCodeBefore(Tok);
  if (!Before)
    return false;
  if (Before->isOneOf(tok::colon, tok::pipe, tok::amp, tok::less, tok::comma,
                      tok::l_paren, tok::l_square))
    return true;
  if (Before->is(tok::identifier)) {
    const ovra::StringRef Text = Before->Text.ref();
    return Text == "extends" || Text == "as" || Text == "keyof" ||
           Text == "readonly";
  }
  if (Before->isNot(tok::equal) || Before->is(TokenType::JsFatArrow))
    return false;
  const FormatToken *Name = jsCodeBefore(*Before);
  const FormatToken *Keyword = Name ? jsCodeBefore(*Name) : nullptr;
  return Name && Name->is(tok::identifier) && Keyword &&
         Keyword->is(tok::identifier) && Keyword->Text.ref() == "type";
}

/// `void` as a type (`m(): void`, `() => void`, `A | void`) ends it; after
/// anything else it is the operator that takes the next line's operand, as
/// in `x = void`, `0`. Where the two may meet (`a ? b : void`), a wrong end
/// only keeps the line break.
bool endsJSVoidType(const AdditionalKeywords &Keywords,
                    const FormatToken &Tok) {
  if (Tok.isNot(tok::kw_void))
    return false;
  // Past a few comments the walk gives up: the break then ends the
  // statement, which at worst keeps it.
  const FormatToken *Before = Tok.Prev;
  for (unsigned Steps = 0; Before && Before->is(tok::comment) && Steps < 8;
       ++Steps)
    Before = Before->Prev;
  return Before &&
         (Before->isOneOf(tok::comment, tok::colon, tok::pipe, tok::amp) ||
          Before->is(TokenType::JsFatArrow) || Before->is(Keywords.kw_as));
}

/// A token that starts a JavaScript declaration or statement.
bool isJSDeclOrStmt(const AdditionalKeywords &Keywords,
                    const FormatToken *Tok) {
  return Tok->isOneOf(tok::kw_return, tok::kw_if, tok::kw_else, tok::kw_for,
                      tok::kw_while, tok::kw_do, tok::kw_continue,
                      tok::kw_break, tok::kw_switch, tok::kw_case,
                      tok::kw_throw, tok::kw_try, tok::kw_catch, tok::kw_const,
                      tok::kw_class, tok::kw_export) ||
         Tok->isOneOf(Keywords.kw_yield, Keywords.kw_finally, Keywords.kw_var,
                      Keywords.kw_let, Keywords.kw_async, Keywords.kw_function,
                      Keywords.kw_import);
}

// At the token First after a `{` that follows `=>` (at Position in Tokens):
// whether it starts an object type's member, `a: T`, `a?: T` or
// `[k: K]: T`. A body that began so would start with a label, which
// names a loop.
// A word that continues a type or an expression from the line before.
static bool continuesJSType(const FormatToken &Tok) {
  const ovra::StringRef Text = Tok.Text.ref();
  return Text == "as" || Text == "extends" || Text == "in" ||
         Text == "instanceof" || Text == "is" || Text == "of" ||
         Text == "satisfies";
}

static bool opensJSObjectType(const FormatToken &First,
                              ovra::ArrayRef<FormatToken *> Tokens,
                              size_t Position) {
  if (Position >= Tokens.size() || Tokens[Position] != &First)
    return false;
  // Comments are skipped, a few of them.
  const FormatToken *Words[2] = {};
  const size_t End = std::min(Tokens.size(), Position + 16);
  for (size_t I = Position + 1, N = 0; I < End && N < 2; ++I)
    if (Tokens[I]->isNot(tok::comment))
      Words[N++] = Tokens[I];
  if (!Words[0])
    return false;
  bool Member;
  if (First.is(tok::l_square))
    Member =
        Words[0]->is(tok::identifier) && Words[1] && Words[1]->is(tok::colon);
  else if (!First.isOneOf(tok::identifier, tok::string_literal))
    Member = false;
  // A label comes before the loop it names.
  else if (Words[0]->is(tok::colon))
    Member = !(Words[1] && Words[1]->isOneOf(tok::kw_for, tok::kw_while,
                                             tok::kw_do, tok::kw_switch));
  else
    Member =
        Words[0]->is(tok::question) && Words[1] && Words[1]->is(tok::colon);
  if (!Member)
    return false;
  // Where a line break stands between two values at the brace's own depth
  // (`a: T`, `b: U` a line each, or a label's statement and the next
  // one), the line breaks end members or statements, and the braces then
  // stand on different lines: a block's lines keep those breaks as they
  // are. No wrap of a braced list breaks between two values, so a second
  // run reads the same. The walk gives up, giving a block, past a bound.
  unsigned Depth = 0;
  const FormatToken *PrevCode = nullptr;
  for (size_t I = Position, E = std::min(Tokens.size(), Position + 256); I < E;
       ++I) {
    const FormatToken *Tok = Tokens[I];
    if (Tok->is(tok::comment))
      continue;
    if (Depth == 0 && PrevCode && Tok->newlineCountBefore() > 0 &&
        PrevCode->isOneOf(tok::identifier, tok::numeric_constant,
                          tok::string_literal, tok::r_paren, tok::r_square,
                          tok::r_brace) &&
        !isJSTypeOperatorWord(*PrevCode) &&
        (Tok->isOneOf(tok::numeric_constant, tok::string_literal) ||
         (Tok->is(tok::identifier) && !continuesJSType(*Tok)) ||
         (Tok->is(tok::l_square) && I + 2 < Tokens.size() &&
          Tokens[I + 1]->is(tok::identifier) && Tokens[I + 2]->is(tok::colon))))
      return false;
    if (Tok->isOneOf(tok::l_brace, tok::l_paren, tok::l_square))
      ++Depth;
    else if (Tok->isOneOf(tok::r_brace, tok::r_paren, tok::r_square) &&
             Depth-- == 0)
      return Tok->is(tok::r_brace);
    PrevCode = Tok;
  }
  return false;
}

// At a `{` after `=>` that stands at Position in Tokens: whether it opens
// an object type. Where the position is not the brace's (a macro's
// tokens), it opens a body, as before.
static bool braceOpensJSObjectType(ovra::ArrayRef<FormatToken *> Tokens,
                                   size_t Position, const FormatToken &Brace) {
  if (Position >= Tokens.size() || Tokens[Position] != &Brace)
    return false;
  const size_t End = std::min(Tokens.size(), Position + 16);
  size_t I = Position + 1;
  while (I < End && Tokens[I]->is(tok::comment))
    ++I;
  return I < End && opensJSObjectType(*Tokens[I], Tokens, I);
}

/// `goog.scope(`: the body of the scope call is not indented.
bool isGoogScope(const UnwrappedLine &Line) {
  if (Line.Tokens.size() < 4)
    return false;
  auto I = Line.Tokens.begin();
  if (I->Tok->Text != "goog")
    return false;
  if ((++I)->Tok->isNot(tok::period))
    return false;
  if ((++I)->Tok->Text != "scope")
    return false;
  return (++I)->Tok->is(tok::l_paren);
}

/// `(function(`: an immediately invoked function, whose body is not
/// indented either.
bool isIIFE(const UnwrappedLine &Line, const AdditionalKeywords &Keywords) {
  if (Line.Tokens.size() < 3)
    return false;
  auto I = Line.Tokens.begin();
  if (I->Tok->isNot(tok::l_paren))
    return false;
  if ((++I)->Tok->isNot(Keywords.kw_function))
    return false;
  return (++I)->Tok->is(tok::l_paren);
}

bool shouldBreakBeforeBrace(const FormatStyle &Style,
                            const FormatToken &InitialToken) {
  if (InitialToken.is(tok::kw_namespace))
    return Style.BraceWrapping.AfterNamespace;
  if (InitialToken.is(tok::kw_class))
    return Style.BraceWrapping.AfterClass;
  if (InitialToken.is(tok::kw_union))
    return Style.BraceWrapping.AfterUnion;
  if (InitialToken.is(tok::kw_struct))
    return Style.BraceWrapping.AfterStruct;
  return false;
}

// The three marker types are adjacent: one range check serves all.
static_assert(unsigned(TokenType::ConflictEnd) ==
                      unsigned(TokenType::ConflictAlternative) + 1 &&
                  unsigned(TokenType::ConflictStart) ==
                      unsigned(TokenType::ConflictAlternative) + 2,
              "conflict marker types moved apart");
bool isConflictMarker(const FormatToken &Tok) {
  return unsigned(Tok.SyntacticType) -
             unsigned(TokenType::ConflictAlternative) <=
         2;
}

/// Reads a run of line nodes without nested lines as fresh nodes of their
/// tokens.
class NodeTokenIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = UnwrappedLineNode;
  using difference_type = std::ptrdiff_t;
  using pointer = const UnwrappedLineNode *;
  using reference = UnwrappedLineNode;

  explicit NodeTokenIterator(const UnwrappedLineNode *Node) : Node(Node) {}
  UnwrappedLineNode operator*() const { return UnwrappedLineNode(Node->Tok); }
  NodeTokenIterator &operator++() {
    ++Node;
    return *this;
  }
  NodeTokenIterator operator++(int) {
    NodeTokenIterator Old = *this;
    ++Node;
    return Old;
  }
  bool operator==(const NodeTokenIterator &Other) const {
    return Node == Other.Node;
  }
  bool operator!=(const NodeTokenIterator &Other) const {
    return Node != Other.Node;
  }

private:
  const UnwrappedLineNode *Node;
};

uint64_t hashCombine(uint64_t Hash, uint64_t Value) {
  return Hash ^ (Value + 0x9e3779b9 + (Hash << 6) + (Hash >> 2));
}

/// The token array of a pass, read front to back with rewinding.
class IndexedTokenSource final : public FormatTokenSource {
public:
  /// \p Given, when not null, holds the flags of the tokens, as the lexer
  /// found them.
  IndexedTokenSource(ovra::ArrayRef<FormatToken *> Tokens,
                     std::unique_ptr<bool[]> Given)
      : Tokens(Tokens), Ordinary(std::move(Given)) {
    if (Ordinary)
      return;
    // Kinds and marker types are the lexer's: every run reads the same.
    Ordinary.reset(new bool[Tokens.size() + 1]);
    for (size_t I = 0, E = Tokens.size(); I < E; ++I)
      Ordinary[I] = isOrdinary(*Tokens[I]);
    Ordinary[Tokens.size()] = false;
  }

  /// No comment, `#` or conflict marker: nothing the reading of a token
  /// looks at in a reachable branch.
  static bool isOrdinary(const FormatToken &Tok) {
    return FormatTokenLexer::isOrdinary(Tok);
  }

  /// Reads the next token when it is an ordinary one, else reads nothing
  /// and returns null (also at the end: the entry past the last is false).
  FormatToken *nextOrdinary() {
    const int P = Position + 1;
    if (!Ordinary[P])
      return nullptr;
    Position = P;
    return Tokens.data()[P];
  }

  // Reading never passes the end-of-file token, the array's last entry.
  FormatToken *getNextToken() override {
    if (Position + 1 < static_cast<int>(Tokens.size()))
      ++Position;
    return Tokens[Position];
  }
  unsigned getPosition() override { return Position; }
  FormatToken *setPosition(unsigned P) override {
    Position = std::min<int>(static_cast<int>(P), Tokens.size() - 1);
    return Tokens[Position];
  }
  void reset() { Position = -1; }

  /// Reads up to the next token that can change what an unreachable branch
  /// skips: a `#`, a conflict marker or the end; returns it.
  FormatToken *skipToBranchChange() {
    // Every run skips the branches it does not take, most of the file in
    // a header with many runs: the positions of the tokens that can end a
    // skip are found once, when the first branch is skipped.
    if (!BranchChangesFound)
      findBranchChanges();
    const int Last = static_cast<int>(Tokens.size()) - 1;
    auto Next =
        std::upper_bound(BranchChanges.begin(), BranchChanges.end(), Position);
    // The parser only ever turns keywords into identifiers, so the tokens
    // found stay what they were.
    Position = Next == BranchChanges.end() ? Last : *Next;
    return Tokens.data()[Position];
  }

private:
  // `#`s and conflict markers are never ordinary: only the tokens that are
  // not are looked at. The end is not listed; a skip that finds nothing
  // stops there.
  void findBranchChanges() {
    const bool *Flags = Ordinary.get();
    const bool *const End = Flags + Tokens.size();
    static_assert(sizeof(bool) == 1, "flags are bytes: false is a zero byte");
    while (const void *Found = std::memchr(Flags, 0, size_t(End - Flags))) {
      Flags = static_cast<const bool *>(Found);
      const size_t I = size_t(Flags - Ordinary.get());
      const FormatToken &Tok = *Tokens[I];
      if (Tok.is(tok::hash) || Tok.is(tok::eof) || isConflictMarker(Tok))
        BranchChanges.push_back(static_cast<int>(I));
      ++Flags;
    }
    BranchChangesFound = true;
  }

  ovra::ArrayRef<FormatToken *> Tokens;
  // Per position, whether the token there is ordinary; one entry more.
  std::unique_ptr<bool[]> Ordinary;
  int Position = -1;
  // The positions of the `#`s and conflict markers, in order.
  std::vector<int> BranchChanges;
  bool BranchChangesFound = false;
};

} // namespace

/// The token source while one preprocessor directive is parsed: the
/// directive ends at the next token that starts a line.
class ScopedMacroState : public FormatTokenSource {
public:
  ScopedMacroState(UnwrappedLine &Line, FormatTokenSource *&SourceSlot,
                   FormatToken *&CurrentTokenSlot, FormatToken *EndToken,
                   unsigned IndentWidth)
      : Line(Line), SourceSlot(SourceSlot), CurrentTokenSlot(CurrentTokenSlot),
        SavedLevel(Line.Level), PreviousSource(SourceSlot), EndToken(EndToken),
        IndentWidth(IndentWidth) {
    SourceSlot = this;
    Line.Level = 0;
    Line.InPPDirective = true;
  }

  ~ScopedMacroState() override {
    SourceSlot = PreviousSource;
    if (LastToken)
      CurrentTokenSlot = LastToken;
    Line.InPPDirective = false;
    Line.Level = SavedLevel;
  }

  FormatToken *getNextToken() override {
    TokenBeforeLast = LastToken;
    LastToken = PreviousSource->getNextToken();
    if (!LastToken->HasUnescapedNewlineBefore)
      return LastToken;
    // A line comment continued on the next line still belongs to the
    // directive.
    if (TokenBeforeLast &&
        continuesLineComment(*LastToken, *TokenBeforeLast,
                             TokenBeforeLast->sourceColumn()) &&
        (standsUnderComment(*LastToken, *TokenBeforeLast) ||
         !belongsToNextCode(*LastToken)))
      return LastToken;
    return EndToken;
  }

  unsigned getPosition() override { return PreviousSource->getPosition(); }

  FormatToken *setPosition(unsigned Position) override {
    TokenBeforeLast = nullptr;
    LastToken = PreviousSource->setPosition(Position);
    return LastToken;
  }

private:
  // A comment in the very column of the one above it is how the layout
  // writes the lines of a section: read back, they stay one, also where
  // that column is the one of the next code.
  static bool standsUnderComment(const FormatToken &Comment,
                                 const FormatToken &Above) {
    return Comment.sourceColumn() == Above.sourceColumn();
  }

  // As between two lines of code, a comment that stands where the next
  // code starts belongs to that code; one indent right of a closing brace,
  // it ends the block the brace closes. Laid out at its level's indent
  // after `#endif // x`, such a comment would otherwise join the directive
  // on the next run. So would one at its own line's indent before code that
  // starts elsewhere (an access specifier, a label, a directive).
  bool belongsToNextCode(const FormatToken &Comment) {
    if (Comment.sourceColumn() == SavedLevel * IndentWidth)
      return true;
    FormatToken *Next = nextCodeToken();
    return Comment.sourceColumn() == Next->sourceColumn() ||
           (Next->is(tok::r_brace) &&
            Comment.sourceColumn() == Next->sourceColumn() + IndentWidth);
  }

  // The first token after the current position that is no comment. Every
  // comment of a run asks this, so the answer is kept for the positions
  // between the scan's start and that token: only comments lie there.
  FormatToken *nextCodeToken() {
    unsigned Position = PreviousSource->getPosition();
    if (NextCode && Position >= NextCodeScanStart &&
        Position < NextCodePosition)
      return NextCode;
    FormatToken *Next = PreviousSource->getNextToken();
    while (Next->is(tok::comment))
      Next = PreviousSource->getNextToken();
    NextCode = Next;
    NextCodeScanStart = Position;
    NextCodePosition = PreviousSource->getPosition();
    PreviousSource->setPosition(Position);
    return Next;
  }

  UnwrappedLine &Line;
  FormatTokenSource *&SourceSlot;
  FormatToken *&CurrentTokenSlot;
  unsigned SavedLevel;
  FormatTokenSource *PreviousSource;
  FormatToken *LastToken = nullptr;
  FormatToken *TokenBeforeLast = nullptr;
  FormatToken *EndToken;
  unsigned IndentWidth;
  FormatToken *NextCode = nullptr;
  unsigned NextCodeScanStart = 0;
  unsigned NextCodePosition = 0;
};

/// Builds a nested line: the child lines of the current line's last token,
/// or, when asked, a directive line that waits until the interrupted line
/// is finished.
class ScopedLineState {
public:
  explicit ScopedLineState(UnwrappedLineParser &Parser,
                           bool SwitchToDirectiveLines = false)
      : Parser(Parser), OriginalLines(Parser.TargetLines),
        OriginalInterrupted(Parser.InterruptedLine),
        InterruptedMayHaveChildren(Parser.CurrentLineMayHaveChildren) {
    if (SwitchToDirectiveLines) {
      Parser.TargetLines = &Parser.DirectiveLines;
    } else if (!Parser.CurrentLine->Tokens.empty()) {
      Parser.TargetLines =
          &Parser.CurrentLine->childLinesOf(Parser.CurrentLine->Tokens.back());
      InterruptedMayHaveChildren = true;
    }
    // The interrupted line's next token is read inside the nested one.
    if (!Parser.CurrentLine->Tokens.empty())
      Parser.CurrentLine->ReadInOrder = false;
    InterruptedLine = std::move(Parser.CurrentLine);
    Parser.CurrentLineMayHaveChildren = false;
    if (SwitchToDirectiveLines)
      Parser.InterruptedLine = InterruptedLine.get();
    Parser.CurrentLine = Parser.takeNestedLine();
    Parser.CurrentLine->Level = InterruptedLine->Level;
    Parser.CurrentLine->InPPDirective = InterruptedLine->InPPDirective;
  }

  // The nested line is handed on, which may allocate: a failure there is
  // thrown on, and none is risked while unwinding (the parse is dropped
  // then, and a second throw would end the process). No parse runs while
  // an exception unwinds, so any exception in flight is the one that ends
  // this scope.
  ~ScopedLineState() noexcept(false) {
    if (std::uncaught_exceptions() > 0) {
      restore();
      return;
    }
    try {
      if (!Parser.CurrentLine->Tokens.empty())
        Parser.addUnwrappedLine();
      // The room a long line grew is not kept: a later line that leaves
      // with nested lines would take it along into the consumer's keeping.
      UnwrappedLineTokens &Tokens = Parser.CurrentLine->Tokens;
      if (Tokens.capacity() > UnwrappedLineParser::MaxSpareSize)
        UnwrappedLineTokens().swap(Tokens);
      Parser.SpareNestedLines.push_back(std::move(Parser.CurrentLine));
    } catch (...) {
      restore();
      throw;
    }
    restore();
  }

  ScopedLineState(const ScopedLineState &) = delete;
  ScopedLineState &operator=(const ScopedLineState &) = delete;

private:
  void restore() {
    Parser.CurrentLine = std::move(InterruptedLine);
    Parser.CurrentLineMayHaveChildren = InterruptedMayHaveChildren;
    if (Parser.TargetLines == &Parser.DirectiveLines) {
      Parser.ForceBreakBeforeNext = true;
      Parser.nextTokenWorkChanged();
    }
    Parser.TargetLines = OriginalLines;
    Parser.InterruptedLine = OriginalInterrupted;
  }

  UnwrappedLineParser &Parser;
  std::unique_ptr<UnwrappedLine> InterruptedLine;
  ovra::SmallVectorImpl<UnwrappedLine> *OriginalLines;
  const UnwrappedLine *OriginalInterrupted;
  bool InterruptedMayHaveChildren;
};

namespace {

/// Enters a level: pushes its must-be-declaration flag and sets the line's
/// flag; leaving pops it and restores the enclosing level's flag.
class ScopedDeclarationState {
public:
  ScopedDeclarationState(UnwrappedLine &Line, std::vector<bool> &Stack,
                         bool MustBeDeclaration)
      : Line(Line), Stack(Stack) {
    Line.MustBeDeclaration = MustBeDeclaration;
    Stack.push_back(MustBeDeclaration);
  }
  ~ScopedDeclarationState() {
    Stack.pop_back();
    Line.MustBeDeclaration = Stack.empty() ? true : Stack.back();
  }

private:
  UnwrappedLine &Line;
  std::vector<bool> &Stack;
};

/// Counts one recursive parse step for as long as it runs.
class DepthCounter {
public:
  explicit DepthCounter(unsigned &Depth) : Depth(Depth) { ++Depth; }
  ~DepthCounter() { --Depth; }
  bool exceeded() const { return Depth > UnwrappedLineParser::MaxNestingDepth; }

private:
  unsigned &Depth;
};

} // namespace

UnwrappedLineParser::UnwrappedLineParser(const FormatStyle &Style,
                                         const AdditionalKeywords &Keywords,
                                         unsigned FirstStartColumn,
                                         ovra::ArrayRef<FormatToken *> Tokens,
                                         UnwrappedLineConsumer &Callback)
    : CurrentLine(std::make_unique<UnwrappedLine>()), ParserStyle(Style),
      Keywords(Keywords), PragmaMatches(Style.CommentPragmas),
      Consumer(Callback), TokenArray(Tokens),
      IsJavaScript(Style.Language == Language::JavaScript),
      IsCppFamily(Style.Language == Language::Cpp ||
                  Style.Language == Language::ObjC),
      IsJava(Style.Language == Language::Java),
      Guard(Style.IndentPPDirectives == FormatStyle::DirectiveIndentStyle::None
                ? GuardState::GuardRejected
                : GuardState::GuardInitial),
      FirstStartColumn(FirstStartColumn),
      DirectiveEndToken(std::make_unique<FormatToken>()) {
  DirectiveEndToken->RawToken.startToken();
  DirectiveEndToken->RawToken.setKind(tok::eof);
}

UnwrappedLineParser::~UnwrappedLineParser() = default;

bool UnwrappedLineParser::mustBeJSIdent(const AdditionalKeywords &Keywords,
                                        const FormatToken *Tok) {
  if (Tok->isNot(tok::identifier))
    return false;
  if (!Tok->getIdentifier())
    return true;
  return !Tok->isOneOf(
      Keywords.kw_in, Keywords.kw_of, Keywords.kw_as, Keywords.kw_async,
      Keywords.kw_await, Keywords.kw_yield, Keywords.kw_finally,
      Keywords.kw_function, Keywords.kw_import, Keywords.kw_is, Keywords.kw_let,
      Keywords.kw_var, Keywords.kw_abstract, Keywords.kw_extends,
      Keywords.kw_implements, Keywords.kw_instanceof, Keywords.kw_interface,
      Keywords.kw_throws, Keywords.kw_from);
}

//===----------------------------------------------------------------------===//
// Runs
//===----------------------------------------------------------------------===//

void UnwrappedLineParser::reset() {
  BranchDepth = -1;
  Guard =
      ParserStyle.IndentPPDirectives == FormatStyle::DirectiveIndentStyle::None
          ? GuardState::GuardRejected
          : GuardState::GuardInitial;
  GuardNameToken = nullptr;
  CurrentLine = std::make_unique<UnwrappedLine>();
  CurrentLineMayHaveChildren = false;
  CurrentLine->FirstStartColumn = FirstStartColumn;
  PragmaMatches.startRun();
  PendingComments.clear();
  DirectiveLines.clear();
  DeclarationFlags.clear();
  InNamespaceBody = false;
  JSMemberName = nullptr;
  BranchStack.clear();
  branchStackChanged();
  CurrentToken = nullptr;
  ForceBreakBeforeNext = false;
  nextTokenWorkChanged();
  TargetLines = &ParsedLines;
  NestingDepth = 0;
  // The lines of the run before, which viewed the blocks, are handed over.
  RunNodeBlock = 0;
  RunNodesNext = RunNodesEnd = nullptr;
}

// Out of line, as the lexer's half: the pass loop that calls them inlines
// its hot steps.
[[gnu::noinline]] void
UnwrappedLineParser::takeOrdinaryFlags(std::unique_ptr<bool[]> Flags) {
  OrdinaryFlags = std::move(Flags);
}

void UnwrappedLineParser::parse() {
  if (TokenArray.empty()) {
    Consumer.finishRun();
    return;
  }
  IndexedTokenSource Indexed(TokenArray, std::move(OrdinaryFlags));
  // Every combination of branches is a run of its own, so nested
  // conditionals multiply the work; past these bounds the remaining
  // combinations are not tried (their tokens keep their whitespace).
  unsigned Runs = 0;
  uint64_t RunTokens = 0;
  for (;;) {
    reset();
    Indexed.reset();
    Source = &Indexed;
    RunSource = &Indexed;
    nextTokenWorkChanged();
    LinkLines = Runs == 0 && linksFirstRun();
    readToken();
    parseFile();
    // A conditional still open ends with the file, as a block missing its
    // closing brace does: its later branches get runs of their own instead
    // of staying unformatted.
    for (int Depth = BranchDepth, Top = int(ChainBranch.size()) - 1;
         Depth >= 0 && Top >= 0; --Depth, --Top)
      if (size_t(Depth) < BranchCount.size() &&
          ChainBranch[Top] + 1 > BranchCount[Depth])
        BranchCount[Depth] = ChainBranch[Top] + 1;

    // Directives inside an include guard are not indented for it.
    if (Guard == GuardState::GuardFound)
      for (UnwrappedLine &Line : ParsedLines)
        if (Line.InPPDirective && Line.Level > 0)
          --Line.Level;

    // Every run ends with a line holding the end-of-file token.
    pushToken(CurrentToken);
    addUnwrappedLine();

    // A line viewing the run's blocks is no longer valid once the next run
    // starts: it is handed over as one to copy.
    for (UnwrappedLine &Line : ParsedLines) {
      if (Line.Tokens.isView())
        Consumer.consumeUnwrappedLine(Line);
      else
        Consumer.takeUnwrappedLine(Line);
    }
    Consumer.finishRun();
    // The token lists the consumer did not take serve the next run's lines
    // of the same sizes. Those the run before left and this run did not
    // take are freed first: a moved line gives its list back and takes
    // none, so over many runs they would pile up.
    for (SpareLists &Lists : SpareTokenLists) {
      Lists.Lists.clear();
      Lists.Used = 0;
    }
    for (UnwrappedLine &Line : ParsedLines) {
      UnwrappedLineTokens &Tokens = Line.Tokens;
      const size_t Capacity = Tokens.capacity();
      if (Capacity == 0 || Capacity >= MaxSpareSize)
        continue;
      if (SpareTokenLists.size() <= Capacity)
        SpareTokenLists.resize(Capacity + 1);
      // A list keeps its nodes: the copy into it then overwrites them with
      // one block move, where filling an empty one constructs node by node.
      // Nodes that refer to nested lists would refer to freed ones.
      if (Line.holdsNestedLists())
        Tokens.clear();
      SpareTokenLists[Capacity].Lists.push_back(std::move(Tokens));
    }
    ParsedLines.clear();

    // Advance like an odometer: the deepest depth with an untried branch
    // takes it, deeper depths start again at their first branch.
    while (!ChosenBranch.empty() &&
           ChosenBranch.back() + 1 >= BranchCount.back()) {
      ChosenBranch.pop_back();
      BranchCount.pop_back();
    }
    if (ChosenBranch.empty())
      break;
    RunTokens += TokenArray.size();
    if (++Runs >= MaxRuns || RunTokens + TokenArray.size() > MaxRunTokens)
      break;
    ++ChosenBranch.back();
  }
  // The parser is kept while its runs are formatted: the room the largest
  // run's line list grew to is given back now (moving out of it takes the
  // storage even when it holds no lines).
  ovra::SmallVector<UnwrappedLine, 8> Spent;
  Spent = std::move(ParsedLines);
  RunSource = nullptr;
  SpareNestedLines.clear();
  PragmaMatches.release();
  BraceWalks = decltype(BraceWalks)();
  std::vector<std::pair<FormatToken *, BraceKind>>().swap(BraceWalkKinds);
  std::vector<SpareLists>().swap(SpareTokenLists);
  std::vector<NodeBlock>().swap(RunNodeBlocks);
  RunNodeBlock = 0;
  RunNodesNext = RunNodesEnd = nullptr;
}

//===----------------------------------------------------------------------===//
// Conditional compilation
//===----------------------------------------------------------------------===//

bool UnwrappedLineParser::isInnermostBranchUnreachable() const {
  return InUnreachableBranch;
}

void UnwrappedLineParser::nextTokenWorkChanged() {
  NextTokenHasWork = IsJavaScript || ForceBreakBeforeNext ||
                     !PendingComments.empty() || Source != RunSource ||
                     InUnreachableBranch;
}

void UnwrappedLineParser::branchStackChanged() {
  InUnreachableBranch = !BranchStack.empty() &&
                        BranchStack.back().Kind == BranchKind::Unreachable;
  nextTokenWorkChanged();
}

uint64_t UnwrappedLineParser::currentBranchLinePosition() const {
  uint64_t Position = TargetLines->size();
  if (TargetLines == &DirectiveLines)
    Position += ParsedLines.size();
  return Position;
}

uint64_t UnwrappedLineParser::branchStackHash() const {
  return BranchStack.empty() ? 0 : BranchStack.back().Hash;
}

void UnwrappedLineParser::conditionalCompilationCondition(bool Unreachable) {
  const BranchKind Kind = Unreachable || isInnermostBranchUnreachable()
                              ? BranchKind::Unreachable
                              : BranchKind::Reachable;
  const uint64_t LinePosition = currentBranchLinePosition();
  // Every block asks for the hash twice, so each entry folds itself into
  // the hash of the entries below it once, when it is pushed.
  uint64_t Hash = branchStackHash();
  Hash = hashCombine(Hash, static_cast<uint64_t>(Kind));
  Hash = hashCombine(Hash, LinePosition);
  BranchStack.push_back({Kind, LinePosition, Hash});
  branchStackChanged();
}

void UnwrappedLineParser::conditionalCompilationStart(bool Unreachable) {
  ++BranchDepth;
  // Unbalanced directives can leave the depth past the tables; grow both so
  // that every depth has an entry.
  while (ChosenBranch.size() <= static_cast<size_t>(BranchDepth)) {
    ChosenBranch.push_back(0);
    BranchCount.push_back(0);
  }
  ChainBranch.push_back(0);
  conditionalCompilationCondition(Unreachable || ChosenBranch[BranchDepth] > 0);
}

void UnwrappedLineParser::conditionalCompilationAlternative() {
  if (!BranchStack.empty())
    BranchStack.pop_back();
  branchStackChanged();
  if (!ChainBranch.empty())
    ++ChainBranch.back();
  bool OtherBranch = BranchDepth >= 0 && !ChainBranch.empty() &&
                     static_cast<size_t>(BranchDepth) < ChosenBranch.size() &&
                     ChosenBranch[BranchDepth] != ChainBranch.back();
  conditionalCompilationCondition(OtherBranch);
}

void UnwrappedLineParser::conditionalCompilationEnd() {
  if (BranchDepth >= 0 && !ChainBranch.empty() &&
      static_cast<size_t>(BranchDepth) < BranchCount.size() &&
      ChainBranch.back() + 1 > BranchCount[BranchDepth])
    BranchCount[BranchDepth] = ChainBranch.back() + 1;
  if (BranchDepth > -1)
    --BranchDepth;
  if (!ChainBranch.empty())
    ChainBranch.pop_back();
  if (!BranchStack.empty())
    BranchStack.pop_back();
  branchStackChanged();
}

//===----------------------------------------------------------------------===//
// Preprocessor directives
//===----------------------------------------------------------------------===//

// directive -> '#' word tokens-up-to-the-end-of-the-line
void UnwrappedLineParser::parsePPDirective() {
  // Declared before the directive's source, so that it goes after it: the
  // run's own source is back then.
  struct SourceChange {
    UnwrappedLineParser &Parser;
    ~SourceChange() { Parser.nextTokenWorkChanged(); }
  } Restored{*this};
  ScopedMacroState MacroState(*CurrentLine, Source, CurrentToken,
                              DirectiveEndToken.get(), ParserStyle.IndentWidth);
  nextTokenWorkChanged();
  nextToken();

  if (!CurrentToken->getIdentifier()) {
    parsePPUnknown();
    return;
  }

  switch (CurrentToken->getPPKeywordID()) {
  case tok::pp_define:
    parsePPDefine();
    return;
  case tok::pp_if:
    parsePPIf(/*IfDef=*/false);
    break;
  case tok::pp_ifdef:
  case tok::pp_ifndef:
    parsePPIf(/*IfDef=*/true);
    break;
  case tok::pp_else:
  case tok::pp_elif:
    parsePPElse();
    break;
  case tok::pp_endif:
    parsePPEndIf();
    break;
  default:
    parsePPUnknown();
    break;
  }
}

void UnwrappedLineParser::parsePPUnknown() {
  do {
    nextToken();
  } while (!eof());
  if (ParserStyle.IndentPPDirectives ==
      FormatStyle::DirectiveIndentStyle::AfterHash)
    CurrentLine->Level += BranchDepth + 1;
  addUnwrappedLine();
}

// if-directive -> ('if' | 'ifdef' | 'ifndef') condition
void UnwrappedLineParser::parsePPIf(bool IfDef) {
  bool IfNDef = CurrentToken->getPPKeywordID() == tok::pp_ifndef;
  nextToken();
  bool Unreachable = false;
  if (!IfDef && (CurrentToken->is(tok::kw_false) || CurrentToken->Text == "0"))
    Unreachable = true;
  if (IfDef && !IfNDef && CurrentToken->Text == "SWIG")
    Unreachable = true;
  conditionalCompilationStart(Unreachable);
  FormatToken *Condition = CurrentToken;

  // An include guard's #ifndef may be preceded by comments only.
  bool MaybeIncludeGuard = IfNDef;
  if (Guard == GuardState::GuardInitial && MaybeIncludeGuard &&
      !earlierLinesBeginWith(tok::comment, tok::comment)) {
    MaybeIncludeGuard = false;
    Guard = GuardState::GuardRejected;
  }
  --BranchDepth;
  parsePPUnknown();
  ++BranchDepth;
  if (Guard == GuardState::GuardInitial && MaybeIncludeGuard) {
    Guard = GuardState::GuardIfndefSeen;
    GuardNameToken = Condition;
  }
}

bool UnwrappedLineParser::earlierLinesBeginWith(tok::TokenKind Kind1,
                                                tok::TokenKind Kind2) const {
  auto BeginsWith = [&](const UnwrappedLine &Line) {
    return Line.Tokens.empty() ||
           Line.Tokens.front().Tok->isOneOf(Kind1, Kind2);
  };
  // A directive inside an unfinished line is parsed before that line is
  // finished, yet the line comes first in the file.
  if (InterruptedLine && !BeginsWith(*InterruptedLine))
    return false;
  return std::all_of(ParsedLines.begin(), ParsedLines.end(), BeginsWith) &&
         std::all_of(DirectiveLines.begin(), DirectiveLines.end(), BeginsWith);
}

void UnwrappedLineParser::parsePPElse() {
  // An include guard has no #else.
  if (Guard == GuardState::GuardDefined && BranchDepth == 0)
    Guard = GuardState::GuardRejected;
  conditionalCompilationAlternative();
  // The directive line is indented like its #if. A stray #else at the top
  // level has no block to step out of, and must not leave one behind.
  bool SteppedOut = BranchDepth > -1;
  if (SteppedOut)
    --BranchDepth;
  parsePPUnknown();
  if (SteppedOut)
    ++BranchDepth;
}

void UnwrappedLineParser::parsePPEndIf() {
  conditionalCompilationEnd();
  parsePPUnknown();
  // A guard's #endif is the last thing in the file.
  unsigned Position = Source->getPosition();
  if (Position >= TokenArray.size())
    return;
  const FormatToken *PeekNext = TokenArray[Position];
  if (Guard == GuardState::GuardDefined && BranchDepth == -1 &&
      PeekNext->is(tok::eof) &&
      ParserStyle.IndentPPDirectives != FormatStyle::DirectiveIndentStyle::None)
    Guard = GuardState::GuardFound;
}

// define-directive -> 'define' name ['(' params ')'] body
void UnwrappedLineParser::parsePPDefine() {
  nextToken();
  if (CurrentToken->isNot(tok::identifier)) {
    Guard = GuardState::GuardRejected;
    GuardNameToken = nullptr;
    parsePPUnknown();
    return;
  }
  if (Guard == GuardState::GuardIfndefSeen && GuardNameToken &&
      GuardNameToken->Text == CurrentToken->Text) {
    Guard = GuardState::GuardDefined;
    GuardNameToken = nullptr;
    if (!earlierLinesBeginWith(tok::comment, tok::hash))
      Guard = GuardState::GuardRejected;
  }
  const FormatToken *Name = CurrentToken;
  nextToken();
  // Only a `(` that touches the name opens a parameter list: a comment
  // between them is a blank, and once written with one around it the `(`
  // would start the body on the next run. An escaped line break between
  // them is no blank.
  if (CurrentToken->is(tok::l_paren) && CurrentToken->followsDirectly(*Name))
    parseParens();
  if (ParserStyle.IndentPPDirectives ==
      FormatStyle::DirectiveIndentStyle::AfterHash)
    CurrentLine->Level += BranchDepth + 1;
  addUnwrappedLine();
  ++CurrentLine->Level;
  // The body gets lines of its own, one level deeper.
  parseFile();
}

//===----------------------------------------------------------------------===//
// Lines, tokens and comments
//===----------------------------------------------------------------------===//

bool UnwrappedLineParser::eof() const { return CurrentToken->is(tok::eof); }

bool UnwrappedLineParser::isOnNewLine(const FormatToken &Tok) const {
  return (CurrentLine->InPPDirective || Tok.HasUnescapedNewlineBefore) &&
         Tok.newlineCountBefore() > 0;
}

void UnwrappedLineParser::pushToken(FormatToken *Tok, bool ReadAfterLast) {
  // A comment is read apart: its links, and the next token's, are not the
  // line's.
  if (!ReadAfterLast)
    CurrentLine->ReadInOrder = false;
  CurrentLine->Tokens.emplace_back(Tok);
  if (ForceBreakBeforeNext) {
    Tok->BreakBeforeRequired = true;
    ForceBreakBeforeNext = false;
    nextTokenWorkChanged();
  }
}

// Once per token of every run: the run's own source is read without a
// virtual call.
inline FormatToken *UnwrappedLineParser::nextFromSource() {
  if (Source == RunSource)
    return static_cast<IndexedTokenSource *>(Source)->getNextToken();
  return Source->getNextToken();
}

// Once per line of every run.
inline UnwrappedLineNode *UnwrappedLineParser::takeRunNodes(size_t N) {
  if (size_t(RunNodesEnd - RunNodesNext) >= N) {
    UnwrappedLineNode *Nodes = RunNodesNext;
    RunNodesNext += N;
    return Nodes;
  }
  return takeRunNodesFromNextBlock(N);
}

UnwrappedLineNode *UnwrappedLineParser::takeRunNodesFromNextBlock(size_t N) {
  while (RunNodeBlock < RunNodeBlocks.size()) {
    NodeBlock &Block = RunNodeBlocks[RunNodeBlock++];
    if (Block.Size >= N) {
      RunNodesNext = Block.Nodes.get() + N;
      RunNodesEnd = Block.Nodes.get() + Block.Size;
      return Block.Nodes.get();
    }
  }
  const size_t Size = std::max(N, NodeBlockSize);
  RunNodeBlocks.push_back({std::make_unique<UnwrappedLineNode[]>(Size), Size});
  RunNodeBlock = RunNodeBlocks.size();
  UnwrappedLineNode *Nodes = RunNodeBlocks.back().Nodes.get();
  RunNodesNext = Nodes + N;
  RunNodesEnd = Nodes + Size;
  return Nodes;
}

std::unique_ptr<UnwrappedLine> UnwrappedLineParser::takeNestedLine() {
  if (SpareNestedLines.empty())
    return std::make_unique<UnwrappedLine>();
  // As a new line, but with the room its tokens had.
  std::unique_ptr<UnwrappedLine> Line = std::move(SpareNestedLines.back());
  SpareNestedLines.pop_back();
  Line->Tokens.clear();
  Line->dropNestedLists();
  Line->Level = 0;
  Line->InPPDirective = false;
  Line->MustBeDeclaration = false;
  Line->MatchingLineIndex = NoMatchingLine;
  Line->FirstStartColumn = 0;
  Line->ReadInOrder = true;
  return Line;
}

// As a line's first build links its tokens, but for the ends; out of line,
// as it serves the first run only.
[[gnu::noinline]] static void linkInOrder(const UnwrappedLineNode *Nodes,
                                          size_t Size) {
  uint64_t Pairs = 0;
  for (size_t I = 1; I < Size; ++I)
    Pairs |=
        FormatToken::linkAdjacentUnchecked(*Nodes[I - 1].Tok, *Nodes[I].Tok);
  if (Pairs >= FormatToken::NearPairs)
    for (size_t I = 1; I < Size; ++I)
      FormatToken::linkAdjacent(*Nodes[I - 1].Tok, *Nodes[I].Tok);
}

void UnwrappedLineParser::addUnwrappedLine() {
  if (CurrentLine->Tokens.empty())
    return;
  // A line without nested lines is copied, which keeps the current line's
  // room for the next one; nested lines would be copied deeply, so such a
  // line is moved. The copy goes into a token list of its exact size that
  // an earlier run's line left behind when there is one (most lines are
  // the same in every run), else into a new one.
  const bool HasNested =
      CurrentLineMayHaveChildren &&
      std::any_of(CurrentLine->Tokens.begin(), CurrentLine->Tokens.end(),
                  [](const UnwrappedLineNode &Node) {
                    return !Node.ChildLines.empty();
                  });
  if (HasNested) {
    TargetLines->push_back(std::move(*CurrentLine));
    UnwrappedLine &Line = TargetLines->back();
    // The nested lines' tokens were read between the line's.
    Line.ReadInOrder = false;
    CurrentLine->ReadInOrder = true;
    const size_t Size = Line.Tokens.size();
    // Room well beyond the line's own growth is a longer line's that a
    // reused nested line kept: the nodes go into a list of their number
    // instead, and the current line keeps the room.
    if (Line.Tokens.capacity() > 2 * Size) {
      CurrentLine->Tokens.swap(Line.Tokens);
      Line.Tokens.reserve(Size);
      Line.Tokens.assign(CurrentLine->Tokens.begin(),
                         CurrentLine->Tokens.end());
    }
  } else if (TargetLines == &ParsedLines || TargetLines == &DirectiveLines) {
    // The line views a copy of the nodes in the run's blocks; the current
    // line keeps its token list's room for the next one.
    UnwrappedLine &Line = TargetLines->emplace_back();
    const size_t Size = CurrentLine->Tokens.size();
    UnwrappedLineNode *Nodes = takeRunNodes(Size);
    if (CurrentLine->holdsNestedLists()) {
      // Nested line states left only empty lists: the copy refers to none.
      for (size_t I = 0; I < Size; ++I)
        Nodes[I] = UnwrappedLineNode(CurrentLine->Tokens[I].Tok);
      CurrentLine->dropNestedLists();
    } else {
      std::memcpy(static_cast<void *>(Nodes), CurrentLine->Tokens.data(),
                  Size * sizeof(UnwrappedLineNode));
    }
    Line.Tokens.borrow(Nodes, Size);
    Line.copyAttributesFrom(*CurrentLine);
    // A line of one token has no links of its own to read.
    if (OVRA_UNLIKELY(!CurrentLine->ReadInOrder)) {
      Line.ReadInOrder = Size == 1;
      CurrentLine->ReadInOrder = true;
    }
    if (LinkLines)
      linkInOrder(Nodes, Size);
  } else {
    // A child line goes with its line into the consumer's keeping: it gets
    // a copy of the fields and tokens of its own.
    UnwrappedLine &Line = TargetLines->emplace_back();
    const size_t Size = CurrentLine->Tokens.size();
    if (Size < SpareTokenLists.size()) {
      SpareLists &Spare = SpareTokenLists[Size];
      if (Spare.Used < Spare.Lists.size())
        Line.Tokens.swap(Spare.Lists[Spare.Lists.size() - 1 - Spare.Used++]);
    }
    if (CurrentLine->holdsNestedLists()) {
      // Nested line states left only empty lists: the copy refers to none.
      Line.Tokens.assign(NodeTokenIterator(CurrentLine->Tokens.data()),
                         NodeTokenIterator(CurrentLine->Tokens.data() + Size));
      CurrentLine->dropNestedLists();
    } else {
      Line.Tokens.assign(CurrentLine->Tokens.begin(),
                         CurrentLine->Tokens.end());
    }
    Line.copyAttributesFrom(*CurrentLine);
    CurrentLine->ReadInOrder = true;
  }
  CurrentLine->Tokens.clear();
  CurrentLineMayHaveChildren = false;
  CurrentLine->MatchingLineIndex = NoMatchingLine;
  CurrentLine->FirstStartColumn = 0;
  if (TargetLines == &ParsedLines && !DirectiveLines.empty()) {
    for (UnwrappedLine &Line : DirectiveLines)
      ParsedLines.push_back(std::move(Line));
    DirectiveLines.clear();
  }
  if (CurrentToken)
    CurrentToken->Prev = nullptr;
}

// Once per token of every run: kept inline in nextToken.
inline void UnwrappedLineParser::readToken(int LevelDifference) {
  FormatToken *Next = nextFromSource();
  CurrentToken = Next;
  // Most tokens are none of what readTokenFrom looks for: no comment, no
  // directive or conflict marker, and not in an unreachable branch.
  if (Next->isNot(tok::comment) && Next->isNot(tok::hash) &&
      !isConflictMarker(*Next) && !InUnreachableBranch)
    return;
  readTokenFrom(LevelDifference);
}

// Once per token of every run. The common case (no comments wait, no
// break is forced, no semicolons are inserted, the run's own source, a
// reachable branch, room in the line, an ordinary token next) makes no call
// but tail calls, so it needs no stack frame.
void UnwrappedLineParser::nextToken(int LevelDifference) {
  FormatToken *Previous = CurrentToken;
  if (Previous->is(tok::eof))
    return;
  UnwrappedLineTokens &Tokens = CurrentLine->Tokens;
  if (NextTokenHasWork || Tokens.full()) {
    nextTokenWithWork(LevelDifference);
    return;
  }
  Tokens.emplaceInRoom(Previous);
  auto &Indexed = *static_cast<IndexedTokenSource *>(Source);
  if (FormatToken *Next = Indexed.nextOrdinary()) {
    CurrentToken = Next;
    Next->Prev = Previous;
    return;
  }
  CurrentToken = Indexed.getNextToken();
  readTokenFromAfter(LevelDifference, Previous);
}

void UnwrappedLineParser::readTokenFromAfter(int LevelDifference,
                                             FormatToken *Previous) {
  readTokenFrom(LevelDifference);
  CurrentToken->Prev = Previous;
}

void UnwrappedLineParser::nextTokenWithWork(int LevelDifference) {
  FormatToken *Previous = CurrentToken;
  if (!PendingComments.empty())
    flushComments(isOnNewLine(*Previous));
  pushToken(Previous, /*ReadAfterLast=*/true);
  if (IsJavaScript) {
    readTokenWithJavaScriptASI();
    // An inserted semicolon ended the line: a member may start here.
    if (CurrentLine->Tokens.empty())
      JSMemberName = markJSKeywordMemberName();
  } else {
    readToken(LevelDifference);
  }
  CurrentToken->Prev = Previous;
}

// In the C family comments are blanks: a `#` after nothing but comments on
// its line starts a directive too (`/* c */ #define X 1`); the newline that
// makes it one lies outside the comments. The comments go with the
// directive's line: those an unreachable branch skipped are collected here.
static bool directiveAfterLineStartComments(
    ovra::ArrayRef<FormatToken *> Tokens, size_t Position,
    const FormatToken &Hash, ovra::SmallVectorImpl<FormatToken *> &Comments) {
  if (Position >= Tokens.size() || Tokens[Position] != &Hash)
    return false;
  size_t First = Position;
  for (;;) {
    if (First == 0)
      return false;
    const FormatToken *Before = Tokens[--First];
    if (Before->isNot(tok::comment))
      return false;
    if (Before->HasUnescapedNewlineBefore || Before->FirstInFile)
      break;
  }
  if (Comments.empty() || Comments.back() != Tokens[Position - 1])
    Comments.append(Tokens.begin() + First, Tokens.begin() + Position);
  return true;
}

// Whether one of the comments before the `#` at Position on its line spans
// lines: laid out on the directive's line, its break would have to be
// escaped, and the `#` would move; such comments get a line of their own.
static bool directiveCommentSpansLines(ovra::ArrayRef<FormatToken *> Tokens,
                                       size_t Position) {
  for (size_t I = Position; I-- > 0 && Tokens[I]->is(tok::comment);) {
    if (Tokens[I]->SpansLines)
      return true;
    if (Tokens[I]->HasUnescapedNewlineBefore || Tokens[I]->FirstInFile)
      break;
  }
  return false;
}

// Whether the `#` at Position starts an include. The include sorter reads
// the text before it is formatted and takes an include only at a line start.
static bool startsInclude(ovra::ArrayRef<FormatToken *> Tokens,
                          size_t Position) {
  if (Position + 1 >= Tokens.size())
    return false;
  ovra::StringRef Word = Tokens[Position + 1]->Text;
  return Word.startswith("include") || Word.startswith("import");
}

void UnwrappedLineParser::readTokenFrom(int LevelDifference) {
  ovra::SmallVector<FormatToken *, 1> Comments;
  for (bool ReadNext = false;;) {
    if (ReadNext)
      CurrentToken = nextFromSource();
    ReadNext = true;
    // A directive can follow a conflict-marker line, so directives and
    // markers are looked for again after each marker.
    for (;;) {
      while (
          !CurrentLine->InPPDirective && CurrentToken->is(tok::hash) &&
          (CurrentToken->HasUnescapedNewlineBefore ||
           CurrentToken->FirstInFile ||
           (!IsJavaScript && Source == RunSource &&
            directiveAfterLineStartComments(TokenArray, Source->getPosition(),
                                            *CurrentToken, Comments)))) {
        distributeComments(Comments, CurrentToken);
        Comments.clear();
        // A directive inside an unfinished line is emitted after that line.
        ScopedLineState LineState(*this,
                                  /*SwitchToDirectiveLines=*/
                                  !CurrentLine->Tokens.empty());
        int Level = static_cast<int>(CurrentLine->Level) + LevelDifference;
        CurrentLine->Level = Level > 0 ? Level : 0;
        // Comments before the directive go with it, at its level.
        bool OnNewLine = isOnNewLine(*CurrentToken);
        if (!OnNewLine && Source == RunSource &&
            directiveCommentSpansLines(TokenArray, Source->getPosition())) {
          // Those comments end their own line, so the directive starts at
          // the `#`, as it will on the next run: the break before it is
          // not the escaped one inside a directive. An include to be
          // sorted keeps the escaped break: set at a line start, it would
          // join the includes after it, and the next run would sort them.
          OnNewLine = true;
          if (!ParserStyle.SortIncludes ||
              !startsInclude(TokenArray, Source->getPosition()))
            CurrentToken->HasUnescapedNewlineBefore = true;
        }
        flushComments(OnNewLine);
        parsePPDirective();
      }

      // Each side of a version-control conflict is formatted in a run of its
      // own.
      if (!CurrentToken->isOneOf(TokenType::ConflictStart,
                                 TokenType::ConflictAlternative,
                                 TokenType::ConflictEnd))
        break;
      if (CurrentToken->is(TokenType::ConflictStart))
        conditionalCompilationStart(/*Unreachable=*/false);
      else if (CurrentToken->is(TokenType::ConflictAlternative))
        conditionalCompilationAlternative();
      else
        conditionalCompilationEnd();
      CurrentToken = Source->getNextToken();
      CurrentToken->BreakBeforeRequired = true;
    }

    if (isInnermostBranchUnreachable() && !CurrentLine->InPPDirective) {
      if (eof())
        break;
      // Nothing but a `#`, a conflict marker or the end changes what is
      // skipped: the tokens before the next of them are passed over in one
      // loop, and the loop above looks at that one.
      FormatToken *Next;
      if (Source == RunSource) {
        Next = static_cast<IndexedTokenSource *>(Source)->skipToBranchChange();
      } else {
        Next = nextFromSource();
        while (Next->isNot(tok::hash) && Next->isNot(tok::eof) &&
               !isConflictMarker(*Next))
          Next = nextFromSource();
      }
      CurrentToken = Next;
      ReadNext = false;
      continue;
    }

    if (CurrentToken->isNot(tok::comment)) {
      if (!Comments.empty())
        distributeComments(Comments, CurrentToken);
      return;
    }
    Comments.push_back(CurrentToken);
  }
  distributeComments(Comments, nullptr);
}

const FormatToken *UnwrappedLineParser::firstCodeOfCurrentLine() const {
  for (const UnwrappedLineNode &Node : CurrentLine->Tokens)
    if (Node.Tok->isNot(tok::comment))
      return Node.Tok;
  return nullptr;
}

// After a line break, JavaScript ends a statement where the next token
// cannot continue it.
void UnwrappedLineParser::readTokenWithJavaScriptASI() {
  FormatToken *Previous = CurrentToken;
  readToken();
  FormatToken *Next = CurrentToken;

  bool IsOnSameLine = PendingComments.empty()
                          ? Next->newlineCountBefore() == 0
                          : PendingComments.front()->newlineCountBefore() == 0;
  // A block comment that spans lines is a line break between the code
  // around it.
  if (IsOnSameLine && !commentBreaksLine())
    return;

  // A line break right after these keywords ends the statement: `return`
  // followed by a value on the next line returns nothing.
  if (Previous->isOneOf(tok::kw_return, tok::kw_break, tok::kw_continue) ||
      Previous->is(Keywords.kw_yield)) {
    addUnwrappedLine();
    return;
  }

  // A decorator precedes what it decorates, on the next line too.
  if ((mustBeJSIdentOrValue(Keywords, Previous) ||
       Previous->is(tok::r_paren)) &&
      decoratorOpenAtLineEnd())
    return;
  const FormatToken *AfterNext = nullptr;
  if (Next->is(Keywords.kw_interface)) {
    size_t Position = Source->getPosition();
    if (Position + 1 < TokenArray.size())
      AfterNext = TokenArray[Position + 1];
  }
  // A type's arguments end no statement right inside brackets, where `a<b>`
  // compares. Breaks after them stay refused there all the same: a line
  // break would make type arguments of a comparison's operands.
  const FormatToken *LineFirstCode = nullptr;
  bool PreviousClosesOperand = false;
  if (Previous->isOneOf(tok::r_brace, tok::exclaim, tok::greater)) {
    LineFirstCode = firstCodeOfCurrentLine();
    PreviousClosesOperand =
        closesJSOperand(Keywords, *Previous, LineFirstCode) &&
        !(Previous->is(tok::greater) &&
          insideJSBrackets(*Previous, LineFirstCode));
  }
  if (!breakEndsJSStatement(Keywords, Previous, Next, AfterNext,
                            PreviousClosesOperand))
    return;
  // Splitting a braced list would leave its braces on different lines, and
  // the lines after it read as its continuation: the break stays, inside
  // the line.
  if (CurrentLine.get() == JSBracedListLine)
    Next->BreakBeforeRequired = true;
  else
    addUnwrappedLine();
}

bool UnwrappedLineParser::commentBreaksLine() const {
  // Of the comments read after the line's last code, those on its line
  // were pushed onto it or wait before any line break.
  for (size_t I = CurrentLine->Tokens.size(); I-- > 0;) {
    const FormatToken *Tok = CurrentLine->Tokens[I].Tok;
    if (Tok->isNot(tok::comment))
      break;
    if (Tok->SpansLines)
      return true;
  }
  for (const FormatToken *Comment : PendingComments) {
    if (Comment->newlineCountBefore() > 0)
      break;
    if (Comment->SpansLines)
      return true;
  }
  return false;
}

bool UnwrappedLineParser::decoratorOpenAtLineEnd() const {
  const UnwrappedLineTokens &Tokens = CurrentLine->Tokens;
  JSDecoratorWalk Walk;
  for (size_t I = Tokens.size(); I-- > 0;)
    if (Tokens[I].Tok->isNot(tok::comment) && !Walk.step(*Tokens[I].Tok))
      return Walk.Open;
  return false;
}

bool UnwrappedLineParser::JSDecoratorWalk::step(const FormatToken &Tok) {
  // The name of the line's last decorator (`@a.b`) or the `)` closing its
  // arguments ends the line. Past a finished decorator the line's code is
  // the declaration's, whose statement ends as any other; so does a
  // statement or member inside a bracket still open, in the decorator's
  // arguments or not. Far from its decorator the walk gives up and lets the
  // statement end as any other, so that a long line broken many times asks
  // no long walk at each break: a wrong end keeps the line break, where a
  // wrong join could make one statement of two. The arguments that end the
  // line are read once a line break, so they may be longer (a module's
  // lists).
  if (State == Arguments || State == TypeArguments ? ++ArgumentSteps > 4096
                                                   : ++Steps > 256) {
    Open = false;
    return false;
  }
  if (Tok.is(tok::at) && Depth == 0) {
    Open = State == Name;
    return false;
  }
  switch (State) {
  case End:
    State = Tok.is(tok::r_paren) ? Arguments
                                 : Tok.is(tok::identifier) ? Name : After;
    if (State == Arguments)
      Depth = 1;
    return true;
  case Arguments:
    if (isClosingBracket(Tok))
      ++Depth;
    else if (isOpeningBracket(Tok) && --Depth == 0)
      State = Dot;
    return true;
  case TypeArguments:
    if (Tok.is(tok::greater))
      ++Depth;
    else if (Tok.is(tok::less) && --Depth == 0)
      State = Dot;
    return true;
  case Name:
    State = Tok.is(tok::period) ? Dot : After;
    break;
  case Dot:
    // A decorator's arguments may follow type arguments (`@A<B>()`).
    if (Tok.is(tok::greater)) {
      State = TypeArguments;
      Depth = 1;
      return true;
    }
    State = Tok.is(tok::identifier) ? Name : After;
    break;
  case After:
    break;
  }
  if (State != After)
    return true;
  if (isClosingBracket(Tok))
    ++Depth;
  else if (isOpeningBracket(Tok) && Depth == 0) {
    Open = false;
    return false;
  } else if (isOpeningBracket(Tok))
    --Depth;
  return true;
}

static bool hasBlankBefore(const FormatToken &Tok) {
  const SourceRange Whitespace = Tok.whitespaceBefore();
  return Whitespace.getBegin() != Whitespace.getEnd();
}

bool UnwrappedLineParser::closesJSOperand(const AdditionalKeywords &Keywords,
                                          const FormatToken &Tok,
                                          const FormatToken *LineFirstCode) {
  // A closing brace after other code on the line ends an object literal or
  // a function or class expression. One that starts its line ends a block,
  // whose statement ends the line itself.
  if (Tok.is(tok::r_brace))
    return &Tok != LineFirstCode;
  // A `!` on the line of an operand asserts it non-null; so do a run of
  // them.
  if (Tok.is(tok::exclaim)) {
    const FormatToken *T = &Tok;
    while (T->is(tok::exclaim) && T->newlineCountBefore() == 0 &&
           T != LineFirstCode && (T = T->getPreviousNonComment()))
      ;
    return T && T->isNot(tok::exclaim) &&
           (mustBeJSIdentOrValue(Keywords, T) ||
            T->isOneOf(tok::r_paren, tok::r_square));
  }
  // A `>` written close against a `<` written close against a name closes
  // a type's arguments (`A<B>`); a comparison is written with blanks. So
  // does one that starts its line, after arguments one a line. The walk
  // back gives up where no type's arguments are that long.
  if (Tok.isNot(tok::greater) ||
      (hasBlankBefore(Tok) && Tok.newlineCountBefore() == 0))
    return false;
  unsigned Depth = 0;
  unsigned Steps = 0;
  for (const FormatToken *T = &Tok; T && T != LineFirstCode && Steps < 64;
       T = T->getPreviousNonComment(), ++Steps) {
    if (T->is(tok::greater)) {
      ++Depth;
    } else if (T->is(tok::less) && --Depth == 0) {
      const FormatToken *Name = T->getPreviousNonComment();
      return Name && Name->is(tok::identifier) && !hasBlankBefore(*T);
    }
  }
  return false;
}

bool UnwrappedLineParser::insideJSBrackets(const FormatToken &Tok,
                                           const FormatToken *LineFirstCode) {
  // Inside parentheses or square brackets no statement ends, so there
  // `a<b>` compares. Inside braces, a body's or a type's, statements and
  // members end as anywhere. The walk gives up, finding none, past a bound
  // that keeps a long line of such tests linear.
  unsigned Closers = 0;
  unsigned Steps = 0;
  for (const FormatToken *T = &Tok; T != LineFirstCode && Steps < 256;
       ++Steps) {
    if (!(T = T->getPreviousNonComment()))
      return false;
    if (T->isOneOf(tok::r_paren, tok::r_square, tok::r_brace))
      ++Closers;
    else if (T->isOneOf(tok::l_paren, tok::l_square, tok::l_brace) &&
             Closers-- == 0)
      return T->isNot(tok::l_brace);
  }
  return false;
}

bool UnwrappedLineParser::breakEndsJSStatementAt(
    const AdditionalKeywords &Keywords, const FormatToken &Previous,
    const FormatToken &Right, const FormatToken *LineFirstCode) {
  const FormatToken *Next =
      Right.is(tok::comment) ? Right.getNextNonComment() : &Right;
  if (!Next)
    return false;
  // Between two `!` no walk back asks whether the first asserts non-null:
  // a run of them asks none per `!`.
  return breakEndsJSStatement(
      Keywords, &Previous, Next, Next->Next,
      !(Next->is(tok::exclaim) && Previous.is(tok::exclaim)) &&
          Previous.isOneOf(tok::r_brace, tok::exclaim, tok::greater) &&
          closesJSOperand(Keywords, Previous, LineFirstCode));
}

bool UnwrappedLineParser::breakEndsJSStatement(
    const AdditionalKeywords &Keywords, const FormatToken *Previous,
    const FormatToken *Next, const FormatToken *AfterNext,
    bool PreviousClosesOperand) {
  bool PreviousMustBeValue = mustBeJSIdentOrValue(Keywords, Previous) &&
                             !readsAsJSTypeOperator(*Previous);
  // A `!` after a line break is no non-null assertion: it negates what
  // starts the next statement.
  if (Next->is(tok::exclaim) &&
      (PreviousMustBeValue || PreviousClosesOperand ||
       Previous->isOneOf(tok::r_paren, tok::r_square)))
    return true;
  bool PreviousStartsTemplateExpr =
      Previous->is(TokenType::TemplateString) && Previous->Text.endswith("${");
  bool NextEndsTemplateExpr =
      Next->is(TokenType::TemplateString) && Next->Text.startswith("}");
  const bool PreviousEndsOperand =
      !PreviousStartsTemplateExpr &&
      (PreviousMustBeValue || PreviousClosesOperand ||
       Previous->isOneOf(tok::r_square, tok::r_paren, tok::plusplus,
                         tok::minusminus, tok::kw_this) ||
       endsJSVoidType(Keywords, *Previous));
  // Nor can `this`, `new` or a unary keyword continue an operand; `await`
  // cannot either, as a keyword or as a name.
  if ((mustBeJSIdentOrValue(Keywords, Next) ||
       Next->isOneOf(tok::kw_this, tok::kw_new, tok::kw_delete, tok::kw_void,
                     tok::kw_typeof) ||
       Next->is(Keywords.kw_await)) &&
      !NextEndsTemplateExpr && PreviousEndsOperand)
    return true;
  // No line break may come before a postfix `++` or `--`: after an operand
  // one on the next line is a prefix one starting the next statement.
  if (Next->isOneOf(tok::plusplus, tok::minusminus) && PreviousEndsOperand)
    return true;
  // After any operand, not only after a value or `)`: `a[0]` or `i++`
  // joined to a `return` or `let` on the next line is no program.
  if (!PreviousEndsOperand)
    return false;
  // So do a class member's modifier, a decorator and a `default` label,
  // which no expression takes either. `interface` followed by a name
  // declares one.
  return isJSDeclOrStmt(Keywords, Next) ||
         Next->isOneOf(tok::kw_static, tok::kw_public, tok::kw_private,
                       tok::kw_protected, tok::kw_default, tok::at) ||
         (Next->is(Keywords.kw_interface) && AfterNext &&
          mustBeJSIdent(Keywords, AfterNext));
}

namespace {

/// The reference token of a line for continuing a line comment section: the
/// token that starts the line's last source line, or a `{` followed by a
/// line comment, or a `{` ending the line. Tokens are only ever appended to
/// a line, so the walk resumes where it stopped: a run of comment lines
/// costs one walk, not one per comment.
class SectionReference {
public:
  const FormatToken *get(const UnwrappedLine &Line) {
    const size_t Size = Line.Tokens.size();
    // A line that was finished or rebuilt since the last walk starts over.
    if (Scanned > Size ||
        (Scanned > 0 && Line.Tokens[Scanned - 1].Tok != Previous))
      *this = SectionReference();
    if (Scanned == 0 && Size > 0)
      Reference = Line.Tokens.front().Tok;
    for (; !Stopped && Scanned < Size; ++Scanned) {
      const FormatToken *Tok = Line.Tokens[Scanned].Tok;
      if (Previous && Previous->is(tok::l_brace) && isLineComment(*Tok)) {
        Reference = Previous;
        Stopped = true;
        break;
      }
      Previous = Tok;
      if (Tok->newlineCountBefore() > 0)
        Reference = Tok;
    }
    if (Stopped) // Scanned stays at the `{`, which the check above sees.
      return Reference;
    if (Previous && Previous->is(tok::l_brace))
      return Previous;
    return Reference;
  }

private:
  const FormatToken *Reference = nullptr;
  const FormatToken *Previous = nullptr;
  size_t Scanned = 0;
  bool Stopped = false;
};

bool continuesSection(const FormatToken &Tok, const UnwrappedLine &Line,
                      CommentPragmaCache &PragmaMatches,
                      SectionReference &Ref) {
  if (Line.Tokens.empty())
    return false;
  if (PragmaMatches.matches(Tok))
    return false;

  // Only a line comment right under a line comment can continue it: the
  // walk for the reference column is spared the rest.
  const FormatToken &Last = *Line.Tokens.back().Tok;
  if (!isLineComment(Tok) || Tok.newlineCountBefore() != 1 ||
      !isLineComment(Last))
    return false;
  const FormatToken *Reference = Ref.get(Line);
  unsigned MinColumn =
      Reference->sourceColumn() + (isLineComment(*Reference) ? 0 : 1);
  return Tok.sourceColumn() >= MinColumn;
}

} // namespace

bool CommentPragmaCache::lookUp(const FormatToken &Tok) {
  auto Known = Places.try_emplace(&Tok, unsigned(Seen.size()));
  if (Known.second) {
    ovra::StringRef IndentContent = Tok.Text;
    if (IndentContent.startswith("//") || IndentContent.startswith("/*"))
      IndentContent = IndentContent.substr(2);
    Seen.push_back({&Tok, Pattern.match(IndentContent)});
  }
  Cursor = Known.first->second + 1;
  return Seen[Known.first->second].second;
}

bool UnwrappedLineParser::continuesLineCommentSection(
    const FormatToken &Tok, const UnwrappedLine &Line) {
  SectionReference Ref;
  return continuesSection(Tok, Line, PragmaMatches, Ref);
}

void UnwrappedLineParser::distributeComments(
    const ovra::SmallVectorImpl<FormatToken *> &Comments,
    const FormatToken *NextTok) {
  // Most tokens come without comments: spare them the setup below.
  if (Comments.empty())
    return;
  // A comment aligned with the next token starts a section that belongs to
  // that token, even when the comments before it trail the current line.
  size_t AlignedStart = 0;
  if (NextTok) {
    for (size_t I = 1; I < Comments.size(); ++I) {
      if (Comments[I]->sourceColumn() == NextTok->sourceColumn()) {
        AlignedStart = I;
        break;
      }
    }
  }
  bool PushToCurrentLine = true;
  SectionReference Ref;
  for (size_t I = 0; I < Comments.size(); ++I) {
    FormatToken *Comment = Comments[I];
    if (AlignedStart != 0 && I == AlignedStart)
      Comment->ContinuesCommentSection = false;
    else
      Comment->ContinuesCommentSection =
          continuesSection(*Comment, *CurrentLine, PragmaMatches, Ref);
    if (!Comment->ContinuesCommentSection &&
        (isOnNewLine(*Comment) || Comment->FirstInFile))
      PushToCurrentLine = false;
    if (PushToCurrentLine) {
      pushToken(Comment);
    } else {
      PendingComments.push_back(Comment);
      NextTokenHasWork = true;
    }
  }
}

void UnwrappedLineParser::flushComments(bool NewlineBeforeNext) {
  // Without pending comments there is nothing to flush: a line holding
  // just comments would be empty, and finishing an empty line does nothing.
  if (PendingComments.empty())
    return;
  bool JustComments = CurrentLine->Tokens.empty();
  SectionReference Ref;
  for (FormatToken *Comment : PendingComments) {
    Comment->ContinuesCommentSection =
        continuesSection(*Comment, *CurrentLine, PragmaMatches, Ref);
    if (isOnNewLine(*Comment) && JustComments &&
        !Comment->ContinuesCommentSection)
      addUnwrappedLine();
    pushToken(Comment);
  }
  // Code after a block comment of several lines, on its last line, is
  // broken off, and the next run reads it as a line of its own: so it is
  // one now, at the line's indent rather than as a continuation.
  const FormatToken &Last = *PendingComments.back();
  if (JustComments &&
      (NewlineBeforeNext || (Last.SpansLines && Last.Text.startswith("/*"))))
    addUnwrappedLine();
  PendingComments.clear();
  nextTokenWorkChanged();
}

//===----------------------------------------------------------------------===//
// Files, levels and blocks
//===----------------------------------------------------------------------===//

void UnwrappedLineParser::skipNestedFlat(int ClosingKind) {
  unsigned Open = 0;
  while (!eof()) {
    if (isOpeningBracket(*CurrentToken)) {
      ++Open;
    } else if (isClosingBracket(*CurrentToken)) {
      if (Open == 0)
        return;
      --Open;
    } else if (Open == 0 && CurrentToken->getKind() == ClosingKind) {
      return;
    }
    nextToken();
  }
}

// file -> level
void UnwrappedLineParser::parseFile() {
  bool MustBeDeclaration = !CurrentLine->InPPDirective &&
                           ParserStyle.Language != Language::JavaScript;
  ScopedDeclarationState DeclarationState(*CurrentLine, DeclarationFlags,
                                          MustBeDeclaration);
  if (ParserStyle.Language == Language::TextProto)
    parseBracedList();
  else
    parseLevel(/*HasOpeningBrace=*/false);
  flushComments(true);
  addUnwrappedLine();
}

// level -> (comment | block | braced-list | '}' | element)*
void UnwrappedLineParser::parseLevel(bool HasOpeningBrace) {
  DepthCounter Depth(NestingDepth);
  if (Depth.exceeded()) {
    for (;;) {
      skipNestedFlat(tok::r_brace);
      if (eof() || (HasOpeningBrace && CurrentToken->is(tok::r_brace)))
        return;
      nextToken();
    }
  }

  bool SwitchLabelEncountered = false;
  while (!eof()) {
    tok::TokenKind Kind = CurrentToken->getKind();
    if (CurrentToken->is(TokenType::MacroBlockBegin))
      Kind = tok::l_brace;
    else if (CurrentToken->is(TokenType::MacroBlockEnd))
      Kind = tok::r_brace;

    switch (Kind) {
    case tok::comment:
      nextToken();
      addUnwrappedLine();
      break;
    case tok::l_brace:
      if (CurrentToken->isNot(TokenType::MacroBlockBegin) &&
          tryToParseBracedList())
        continue;
      parseBlock(/*MustBeDeclaration=*/false);
      addUnwrappedLine();
      break;
    case tok::r_brace:
      if (HasOpeningBrace)
        return;
      nextToken();
      addUnwrappedLine();
      break;
    case tok::kw_default:
    case tok::kw_case:
      // In JavaScript a declaration context may hold fields of these names.
      if (ParserStyle.Language == Language::JavaScript &&
          CurrentLine->MustBeDeclaration) {
        parseStructuralElement();
        break;
      }
      if (!SwitchLabelEncountered &&
          (ParserStyle.IndentCaseLabels ||
           (CurrentLine->InPPDirective && CurrentLine->Level == 1)))
        ++CurrentLine->Level;
      SwitchLabelEncountered = true;
      parseStructuralElement();
      break;
    default:
      parseStructuralElement();
      break;
    }
  }
}

// block -> '{' level '}' [';']
void UnwrappedLineParser::parseBlock(bool MustBeDeclaration, bool AddLevel,
                                     bool MunchSemi) {
  bool MacroBlock = CurrentToken->is(TokenType::MacroBlockBegin);
  CurrentToken->Brace = BraceKind::Block;
  uint64_t InitialHash = branchStackHash();
  unsigned InitialLevel = CurrentLine->Level;

  nextToken(AddLevel ? 1 : 0);
  if (MacroBlock && CurrentToken->is(tok::l_paren))
    parseParens();

  size_t WaitingDirectives =
      TargetLines == &ParsedLines ? DirectiveLines.size() : 0;
  addUnwrappedLine();
  uint64_t OpeningLineIndex = NoMatchingLine;
  if (TargetLines->size() > WaitingDirectives)
    OpeningLineIndex = TargetLines->size() - 1 - WaitingDirectives;

  ScopedDeclarationState DeclarationState(*CurrentLine, DeclarationFlags,
                                          MustBeDeclaration);
  if (AddLevel)
    ++CurrentLine->Level;
  parseLevel(/*HasOpeningBrace=*/true);

  if (eof())
    return;

  if (MacroBlock ? CurrentToken->isNot(TokenType::MacroBlockEnd)
                 : CurrentToken->isNot(tok::r_brace)) {
    CurrentLine->Level = InitialLevel;
    CurrentToken->Brace = BraceKind::Block;
    return;
  }

  uint64_t FinalHash = branchStackHash();
  nextToken(AddLevel ? -1 : 0);
  if (MacroBlock && CurrentToken->is(tok::l_paren))
    parseParens();
  if (MunchSemi && CurrentToken->is(tok::semi))
    nextToken();
  CurrentLine->Level = InitialLevel;

  // Braces in different conditional contexts are not matched.
  if (InitialHash == FinalHash) {
    CurrentLine->MatchingLineIndex = OpeningLineIndex;
    if (OpeningLineIndex < TargetLines->size())
      (*TargetLines)[OpeningLineIndex].MatchingLineIndex =
          TargetLines->size() - 1;
  }
}

// child-block -> '{' level '}', nested in the current line's last token
void UnwrappedLineParser::parseChildBlock(bool MustBeDeclaration) {
  CurrentToken->Brace = BraceKind::Block;
  nextToken();
  {
    bool SkipIndent =
        ParserStyle.Language == Language::JavaScript &&
        (isGoogScope(*CurrentLine) || isIIFE(*CurrentLine, Keywords));
    ScopedLineState LineState(*this);
    ScopedDeclarationState DeclarationState(*CurrentLine, DeclarationFlags,
                                            MustBeDeclaration);
    if (!SkipIndent)
      ++CurrentLine->Level;
    parseLevel(/*HasOpeningBrace=*/true);
    bool JustComments = CurrentLine->Tokens.empty();
    flushComments(isOnNewLine(*CurrentToken));
    // Comments on the closing brace's line are lines of the block: the
    // brace belongs to the outer line, and ended with the scope below, at
    // the outer level, they would move in on the next run.
    if (JustComments && !CurrentLine->Tokens.empty())
      addUnwrappedLine();
    if (!SkipIndent)
      --CurrentLine->Level;
  }
  nextToken();
}

unsigned UnwrappedLineParser::beginCompoundStatement() {
  unsigned OldLevel = CurrentLine->Level;
  if (ParserStyle.BraceWrapping.AfterControlStatement)
    addUnwrappedLine();
  if (ParserStyle.BraceWrapping.IndentBraces)
    ++CurrentLine->Level;
  return OldLevel;
}

//===----------------------------------------------------------------------===//
// Structural elements
//===----------------------------------------------------------------------===//

bool UnwrappedLineParser::atDoubleSquare() const {
  if (CurrentToken->isNot(tok::l_square))
    return false;
  const FormatToken *Next = peekNextNonComment();
  return Next && Next->is(tok::l_square);
}

bool UnwrappedLineParser::skipAttributeSquares() {
  if (!atDoubleSquare())
    return false;
  // Flat, so no nesting of the input reaches the stack.
  unsigned Open = 0;
  do {
    if (CurrentToken->is(tok::l_square))
      ++Open;
    else if (CurrentToken->is(tok::r_square))
      --Open;
    nextToken();
  } while (Open > 0 && !eof() &&
           !CurrentToken->isOneOf(tok::l_brace, tok::r_brace, tok::semi));
  return true;
}

void UnwrappedLineParser::skipAttributesBeforeBlock() {
  if (ParserStyle.Language != Language::Cpp &&
      ParserStyle.Language != Language::ObjC)
    return;
  // Look ahead first: in Objective-C `if (x) [[a b] c];` is a message.
  size_t I = Source->getPosition();
  for (;;) {
    while (I < TokenArray.size() && TokenArray[I]->is(tok::comment))
      ++I;
    if (I + 1 >= TokenArray.size() || TokenArray[I]->isNot(tok::l_square) ||
        TokenArray[I + 1]->isNot(tok::l_square))
      break;
    unsigned Open = 0;
    do {
      if (TokenArray[I]->is(tok::l_square))
        ++Open;
      else if (TokenArray[I]->is(tok::r_square))
        --Open;
      ++I;
    } while (Open > 0 && I < TokenArray.size() &&
             !TokenArray[I]->isOneOf(tok::l_brace, tok::r_brace, tok::semi,
                                     tok::eof));
    if (Open > 0)
      return;
  }
  if (I >= TokenArray.size() || TokenArray[I]->isNot(tok::l_brace))
    return;
  while (skipAttributeSquares()) {
  }
}

bool UnwrappedLineParser::startsOutdentedLine() const {
  if (CurrentToken->isOneOf(tok::r_brace, tok::kw_case, tok::kw_default))
    return true;
  const FormatToken *Next = peekNextNonComment();
  return CurrentToken->is(tok::identifier) && Next && Next->is(tok::colon);
}

bool UnwrappedLineParser::startsMacroCallLine() const {
  // The line so far must itself begin with a macro call.
  auto First = CurrentLine->Tokens.begin(), End = CurrentLine->Tokens.end();
  while (First != End && First->Tok->is(tok::comment))
    ++First;
  if (End - First < 3 || First->Tok->isNot(tok::identifier) ||
      First[1].Tok->isNot(tok::l_paren) || CurrentLine->InPPDirective ||
      !CurrentToken->HasUnescapedNewlineBefore ||
      !isAllUpperCase(First->Tok->Text) || !isAllUpperCase(CurrentToken->Text))
    return false;
  size_t I = Source->getPosition();
  if (I + 1 >= TokenArray.size() || TokenArray[I] != CurrentToken ||
      TokenArray[I + 1]->isNot(tok::l_paren))
    return false;
  // Find the closing parenthesis; a long or broken argument list falls back
  // to joining.
  constexpr size_t ScanCap = 256;
  unsigned Open = 0;
  size_t ScanEnd = std::min(TokenArray.size(), I + 1 + ScanCap);
  for (++I; I < ScanEnd; ++I) {
    const FormatToken *Tok = TokenArray[I];
    if (Tok->isOneOf(tok::semi, tok::l_brace, tok::r_brace, tok::eof) ||
        (Tok->is(tok::hash) && Tok->HasUnescapedNewlineBefore))
      return false;
    if (Tok->is(tok::l_paren))
      ++Open;
    else if (Tok->is(tok::r_paren) && --Open == 0)
      break;
  }
  if (I >= ScanEnd)
    return false;
  bool FollowedByNewline = false;
  for (++I; I < TokenArray.size(); ++I) {
    FollowedByNewline |= TokenArray[I]->newlineCountBefore() > 0;
    if (TokenArray[I]->isNot(tok::comment))
      return FollowedByNewline && tokenCanStartNewLine(*TokenArray[I]);
  }
  return false;
}

FormatToken *UnwrappedLineParser::peekNextNonComment() const {
  for (size_t I = Source->getPosition() + 1; I < TokenArray.size(); ++I)
    if (TokenArray[I]->isNot(tok::comment))
      return TokenArray[I];
  return nullptr;
}

bool UnwrappedLineParser::startsJSFunction() const {
  if (CurrentToken->is(Keywords.kw_function))
    return true;
  if (CurrentToken->isNot(Keywords.kw_async))
    return false;
  const FormatToken *Next = peekNextNonComment();
  return Next && Next->is(Keywords.kw_function);
}

size_t UnwrappedLineParser::findJSMemberParenClose(size_t I,
                                                   size_t MaxTokens) const {
  // Stopping at the member's end keeps unclosed parentheses from being
  // scanned to the end of file at every member.
  const size_t End =
      TokenArray.size() - I > MaxTokens ? I + MaxTokens : TokenArray.size();
  unsigned Open = 0, Braces = 0;
  for (; I < End && TokenArray[I]->isNot(tok::eof); ++I) {
    const FormatToken &Tok = *TokenArray[I];
    if (Tok.is(tok::l_paren)) {
      ++Open;
    } else if (Tok.is(tok::r_paren)) {
      if (--Open == 0)
        return I;
    } else if (Tok.is(tok::l_brace)) {
      ++Braces;
    } else if (Tok.is(tok::r_brace)) {
      if (Braces == 0)
        return 0;
      --Braces;
    } else if (Tok.is(tok::semi) && Braces == 0) {
      return 0;
    }
  }
  return 0;
}

bool UnwrappedLineParser::namesJSMember(size_t I) const {
  if (TokenArray[I]->isOneOf(tok::kw_public, tok::kw_protected,
                             tok::kw_private))
    return false;
  for (++I; I < TokenArray.size() && TokenArray[I]->is(tok::comment);)
    ++I;
  if (I == TokenArray.size())
    return false;
  if (TokenArray[I]->isOneOf(tok::colon, tok::equal, tok::question))
    return true;
  if (TokenArray[I]->isNot(tok::l_paren))
    return false;
  // A method's parameters are followed by its body or its return type.
  I = findJSMemberParenClose(I);
  if (I == 0)
    return false;
  for (++I; I < TokenArray.size(); ++I)
    if (TokenArray[I]->isNot(tok::comment))
      return TokenArray[I]->isOneOf(tok::l_brace, tok::colon);
  return false;
}

static bool isJSMemberModifier(const FormatToken &Tok,
                               const AdditionalKeywords &Keywords) {
  return Tok.isOneOf(tok::kw_static, tok::kw_public, tok::kw_protected,
                     tok::kw_private, tok::star, Keywords.kw_async,
                     Keywords.kw_get, Keywords.kw_set, Keywords.kw_readonly,
                     Keywords.kw_abstract, Keywords.kw_declare,
                     Keywords.kw_override);
}

size_t UnwrappedLineParser::skipJSDecorators(size_t I) const {
  auto nextNonComment = [this](size_t J) {
    for (++J; J < TokenArray.size() && TokenArray[J]->is(tok::comment);)
      ++J;
    return J;
  };
  while (I < TokenArray.size() && TokenArray[I]->is(tok::at)) {
    I = nextNonComment(I);
    if (I == TokenArray.size() || !TokenArray[I]->getIdentifier())
      return 0;
    I = nextNonComment(I);
    while (I + 1 < TokenArray.size() && TokenArray[I]->is(tok::period) &&
           TokenArray[I + 1]->getIdentifier())
      I = nextNonComment(I + 1);
    if (I == TokenArray.size() || TokenArray[I]->isNot(tok::l_paren))
      continue;
    // Long arguments are not followed: they may hold class bodies, whose
    // members would scan them again.
    constexpr size_t MaxArgumentTokens = 256;
    I = findJSMemberParenClose(I, MaxArgumentTokens);
    if (I == 0)
      return 0;
    I = nextNonComment(I);
  }
  return I;
}

FormatToken *UnwrappedLineParser::markJSKeywordMemberName() {
  // A namespace body holds statements too.
  if (!CurrentLine->MustBeDeclaration || InNamespaceBody)
    return nullptr;
  // Only modifiers may come before the member's name, and a member has few.
  constexpr size_t MaxModifiers = 8;
  size_t Count = CurrentLine->Tokens.size();
  if (Count > MaxModifiers)
    return nullptr;
  for (const UnwrappedLineNode &Node : CurrentLine->Tokens)
    if (!isJSMemberModifier(*Node.Tok, Keywords))
      return nullptr;
  size_t Start = Source->getPosition();
  // Decorators come before the modifiers: `@dec() static class() {}`.
  if (Count == 0 && CurrentToken->is(tok::at)) {
    Start = skipJSDecorators(Start);
    if (Start == 0)
      return nullptr;
  }
  for (size_t I = Start; I < TokenArray.size(); ++I) {
    FormatToken &Tok = *TokenArray[I];
    if (Tok.is(tok::comment))
      continue;
    if (!Tok.getIdentifier() && Tok.isNot(tok::star))
      return nullptr;
    if (Tok.getIdentifier() && namesJSMember(I)) {
      // A keyword naming a member reads as any other name from here on.
      Tok.setKind(tok::identifier);
      return &Tok;
    }
    if (!isJSMemberModifier(Tok, Keywords) || ++Count > MaxModifiers)
      return nullptr;
  }
  return nullptr;
}

void UnwrappedLineParser::parseStructuralElement() {
  DepthCounter Depth(NestingDepth);
  if (Depth.exceeded()) {
    // Too deep to nest further: the statement runs to its `;`.
    for (;;) {
      skipNestedFlat(tok::semi);
      if (eof() || CurrentToken->is(tok::r_brace))
        return;
      if (CurrentToken->is(tok::semi)) {
        nextToken();
        addUnwrappedLine();
        return;
      }
      nextToken();
    }
  }

  const Language Lang = ParserStyle.Language;
  const bool IsCpp = IsCppFamily;
  const bool IsJS = IsJavaScript;

  // include-line -> 'include' [string]   (Marlic)
  if (Lang == Language::Marlic &&
      CurrentToken->getPPKeywordID() == tok::pp_include) {
    nextToken();
    if (CurrentToken->isStringLiteral())
      nextToken();
    addUnwrappedLine();
    return;
  }

  // A member's name is retyped here; the modifiers before it are read as
  // usual, and a name that starts the line is taken here, before it could
  // start an import.
  if (IsJS) {
    JSMemberName = markJSKeywordMemberName();
    if (JSMemberName == CurrentToken)
      nextToken();
  }

  switch (CurrentToken->getKind()) {
  case tok::at:
    nextToken();
    if (CurrentToken->is(tok::l_brace)) {
      nextToken();
      parseBracedList();
      break;
    }
    // Java and JavaScript have no at-keywords: `@optional()` and `@end`
    // are annotations, and Java's `@interface` declares one, which the
    // statement loop reads as it reads `interface`.
    if (IsJava || IsJS)
      break;
    switch (CurrentToken->getIdentifier()
                ? CurrentToken->getIdentifier()->getObjCKeywordID()
                : tok::objc_not_keyword) {
    case tok::objc_public:
    case tok::objc_protected:
    case tok::objc_package:
    case tok::objc_private:
      parseAccessSpecifier();
      return;
    case tok::objc_interface:
    case tok::objc_implementation:
      parseObjCInterfaceOrImplementation();
      return;
    case tok::objc_protocol:
      parseObjCProtocol();
      return;
    case tok::objc_end:
      return; // The caller handles it.
    case tok::objc_optional:
    case tok::objc_required:
      nextToken();
      addUnwrappedLine();
      return;
    case tok::objc_autoreleasepool:
      nextToken();
      if (CurrentToken->is(tok::l_brace)) {
        if (ParserStyle.BraceWrapping.AfterObjCDeclaration)
          addUnwrappedLine();
        parseBlock(/*MustBeDeclaration=*/false);
      }
      addUnwrappedLine();
      return;
    case tok::objc_try:
      parseTryCatch();
      return;
    default:
      break;
    }
    break;
  case tok::kw_asm:
    nextToken();
    if (CurrentToken->is(tok::l_brace)) {
      CurrentToken->SyntacticType = TokenType::InlineASMBrace;
      nextToken();
      while (!eof()) {
        if (CurrentToken->is(tok::r_brace)) {
          CurrentToken->SyntacticType = TokenType::InlineASMBrace;
          nextToken();
          addUnwrappedLine();
          break;
        }
        CurrentToken->Frozen = true;
        nextToken();
      }
    }
    break;
  case tok::kw_namespace:
    parseNamespace();
    return;
  case tok::kw_inline:
    nextToken();
    if (CurrentToken->is(tok::kw_namespace)) {
      parseNamespace();
      return;
    }
    break;
  case tok::kw_public:
  case tok::kw_protected:
  case tok::kw_private:
    if (IsJava || IsJS)
      nextToken();
    else
      parseAccessSpecifier();
    return;
  case tok::kw_if:
    parseIfThenElse();
    return;
  case tok::kw_for:
  case tok::kw_while:
    parseForOrWhileLoop();
    return;
  case tok::kw_do:
    parseDoWhile();
    return;
  case tok::kw_switch:
    if (IsJS && CurrentLine->MustBeDeclaration)
      break; // A field named switch.
    parseSwitch();
    return;
  case tok::kw_default:
    if (IsJS && CurrentLine->MustBeDeclaration)
      break;
    nextToken();
    parseLabel();
    return;
  case tok::kw_case:
    if (IsJS && CurrentLine->MustBeDeclaration)
      break;
    do {
      nextToken();
    } while (!eof() && CurrentToken->isNot(tok::colon));
    parseLabel();
    return;
  case tok::kw_try:
  case tok::kw___try:
    parseTryCatch();
    return;
  case tok::kw_extern:
    nextToken();
    if (CurrentToken->isStringLiteral()) {
      nextToken();
      if (CurrentToken->is(tok::l_brace)) {
        if (ParserStyle.BraceWrapping.AfterExternBlock) {
          addUnwrappedLine();
          parseBlock(/*MustBeDeclaration=*/true);
        } else {
          parseBlock(/*MustBeDeclaration=*/true, /*AddLevel=*/false);
        }
        addUnwrappedLine();
        return;
      }
    }
    break;
  case tok::kw_export:
    if (IsJS) {
      parseJavaScriptEs6ImportExport();
      return;
    }
    break;
  case tok::identifier:
    if (CurrentToken->is(TokenType::ForEachMacro)) {
      parseForOrWhileLoop();
      return;
    }
    if (CurrentToken->is(TokenType::MacroBlockBegin)) {
      parseBlock(/*MustBeDeclaration=*/false, /*AddLevel=*/true,
                 /*MunchSemi=*/false);
      return;
    }
    // The name is read once for the words below.
    if (const IdentifierInfo *Name = CurrentToken->getIdentifier()) {
      if (Name == Keywords.kw_import) {
        if (IsJS) {
          // `import(...)` and `import.meta` are expressions.
          const FormatToken *Next = peekNextNonComment();
          if (!Next || !Next->isOneOf(tok::l_paren, tok::period)) {
            parseJavaScriptEs6ImportExport();
            return;
          }
        }
        if (Lang == Language::Proto) {
          nextToken();
          if (CurrentToken->is(tok::kw_public))
            nextToken();
          if (!CurrentToken->isStringLiteral())
            return;
          nextToken();
          if (CurrentToken->is(tok::semi))
            nextToken();
          addUnwrappedLine();
          return;
        }
      } else if (IsCpp &&
                 (Name == Keywords.kw_signals ||
                  Name == Keywords.kw_Q_SIGNALS || Name == Keywords.kw_slots ||
                  Name == Keywords.kw_Q_SLOTS)) {
        nextToken();
        if (CurrentToken->is(tok::colon)) {
          nextToken();
          addUnwrappedLine();
          return;
        }
      }
    }
    break;
  default:
    break;
  }

  // statement -> tokens up to ';', a closing '}' or a block that ends it
  const FormatToken *const First = CurrentToken;
  while (!eof()) {
    // A line break that inserted a semicolon ends the statement as a
    // written one does: what follows is a statement of its own, not more of
    // an unbraced body, and may start with a keyword.
    if (IsJS && CurrentLine->Tokens.empty() && CurrentToken != First)
      return;
    const FormatToken *Previous = CurrentToken->Prev;
    switch (CurrentToken->getKind()) {
    case tok::at:
      nextToken();
      if (CurrentToken->is(tok::l_brace)) {
        nextToken();
        parseBracedList();
      }
      break;
    case tok::kw_enum:
      // A template parameter of enum type.
      if (Previous && Previous->is(tok::less)) {
        nextToken();
        break;
      }
      // An enum definition can start a structural element, so no line is
      // finished here for C++.
      if (!parseEnum())
        break;
      if (!IsCpp) {
        addUnwrappedLine();
        return;
      }
      break;
    case tok::kw_typedef:
      nextToken();
      if (CurrentToken->isOneOf(Keywords.kw_NS_ENUM, Keywords.kw_NS_OPTIONS,
                                Keywords.kw_CF_ENUM, Keywords.kw_CF_OPTIONS))
        parseEnum();
      break;
    case tok::kw_struct:
    case tok::kw_union:
    case tok::kw_class:
      parseRecord();
      // Java and JavaScript have no declarators after a class body.
      if (IsJava || IsJS) {
        if (CurrentToken->is(tok::semi))
          nextToken();
        addUnwrappedLine();
        return;
      }
      break;
    case tok::period:
      nextToken();
      // In Java, classes have a member named class; in JavaScript any name,
      // keywords included, may follow.
      if (IsJava && CurrentToken->is(tok::kw_class))
        nextToken();
      if (IsJS && CurrentToken->getIdentifier())
        nextToken();
      break;
    case tok::semi:
      nextToken();
      addUnwrappedLine();
      return;
    case tok::r_brace:
      addUnwrappedLine();
      return;
    case tok::l_paren:
      parseParens();
      break;
    case tok::kw_operator:
      nextToken();
      if (CurrentToken->isBinaryOperator())
        nextToken();
      break;
    case tok::caret:
      nextToken();
      if (CurrentToken->RawToken.isAnyIdentifier() ||
          CurrentToken->isSimpleTypeSpecifier())
        nextToken();
      if (CurrentToken->is(tok::l_paren))
        parseParens();
      if (CurrentToken->is(tok::l_brace))
        parseChildBlock();
      break;
    case tok::l_brace:
      if (!tryToParseBracedList()) {
        // A block outside parentheses ends the structural element.
        if (ParserStyle.BraceWrapping.AfterFunction)
          addUnwrappedLine();
        CurrentToken->SyntacticType = TokenType::FunctionLBrace;
        parseBlock(/*MustBeDeclaration=*/false);
        addUnwrappedLine();
        return;
      }
      break;
    case tok::kw_try:
      // A function-try block.
      parseTryCatch();
      return;
    case tok::identifier: {
      if (CurrentToken->is(TokenType::MacroBlockEnd)) {
        addUnwrappedLine();
        return;
      }
      // A function literal, unless `function` opens a free-standing
      // function declaration.
      if (IsJS && CurrentToken->is(Keywords.kw_function) &&
          CurrentToken != JSMemberName &&
          (CurrentLine->Tokens.size() > 1 ||
           (CurrentLine->Tokens.size() == 1 &&
            CurrentLine->Tokens.front().Tok->isNot(Keywords.kw_async)))) {
        tryToParseJSFunction();
        break;
      }
      if ((IsJS || IsJava) && CurrentToken->is(Keywords.kw_interface)) {
        if (IsJS) {
          // `interface` followed by a name declares one; otherwise it is a
          // plain identifier.
          size_t Position = Source->getPosition();
          const FormatToken *Next = Position + 1 < TokenArray.size()
                                        ? TokenArray[Position + 1]
                                        : nullptr;
          if (CurrentToken == JSMemberName ||
              (Next && !mustBeJSIdent(Keywords, Next))) {
            nextToken();
            break;
          }
        }
        parseRecord();
        addUnwrappedLine();
        return;
      }

      // A macro call standing alone on its line after a line of macro calls
      // makes a line of its own, as it would after a complete statement.
      if (OVRA_UNLIKELY(CurrentToken->newlineCountBefore() > 0 &&
                        !CurrentLine->Tokens.empty() &&
                        CurrentLine->Tokens.back().Tok->is(tok::r_paren)) &&
          !IsJS && startsMacroCallLine())
        addUnwrappedLine();
      // Its text is read only where the word starts the line.
      const FormatToken *Word = CurrentToken;
      nextToken();
      if (CurrentLine->Tokens.size() == 1) {
        // A JavaScript label stays on the line of its statement. A `do`
        // there opens a loop: read on as an expression, its `while` would
        // take the next statement for a body. (Other statements read on
        // keep their layout and short-loop joins.)
        if (OVRA_UNLIKELY(IsJS)) {
          if (CurrentToken->is(tok::colon) && !CurrentLine->MustBeDeclaration) {
            nextToken();
            // Labels stack: `a: b: do`.
            while (CurrentToken->is(tok::identifier)) {
              const FormatToken *Next = peekNextNonComment();
              if (!Next || Next->isNot(tok::colon))
                break;
              nextToken();
              nextToken();
            }
            if (CurrentToken->is(tok::kw_do)) {
              parseDoWhile();
              return;
            }
          }
          break;
        }
        const ovra::StringRef Text = Word->Text;
        // In a declaration context a colon makes a field, not a label.
        if (CurrentToken->is(tok::colon) && !CurrentLine->MustBeDeclaration) {
          CurrentLine->Tokens.front().Tok->BreakBeforeRequired = true;
          parseLabel();
          return;
        }
        // Macros used without a semicolon: all-capital names standing
        // alone, or function-like invocations.
        bool FunctionLike = CurrentToken->is(tok::l_paren);
        if (FunctionLike)
          parseParens();
        bool FollowedByNewline =
            PendingComments.empty()
                ? CurrentToken->newlineCountBefore() > 0
                : PendingComments.front()->newlineCountBefore() > 0;
        if (FollowedByNewline && (Text.size() >= 5 || FunctionLike) &&
            tokenCanStartNewLine(*CurrentToken) && isAllUpperCase(Text)) {
          addUnwrappedLine();
          return;
        }
      }
      break;
    }
    case tok::equal:
      if (CurrentToken->is(TokenType::JsFatArrow)) {
        nextToken();
        if (CurrentToken->isNot(tok::l_brace))
          break;
        // A function type's result: `type F = () => {a: T}`.
        if (braceOpensJSObjectType(TokenArray, Source->getPosition(),
                                   *CurrentToken)) {
          CurrentToken->Brace = BraceKind::BracedInit;
          nextToken();
          parseBracedList();
        } else {
          parseChildBlock();
        }
        break;
      }
      nextToken();
      if (CurrentToken->is(tok::l_brace)) {
        nextToken();
        parseBracedList();
      } else if (Lang == Language::Proto && CurrentToken->is(tok::less)) {
        nextToken();
        parseBracedList(/*ContinueOnSemicolons=*/false, tok::greater);
      }
      break;
    case tok::l_square:
      parseSquare();
      break;
    case tok::kw_new:
      nextToken();
      if (IsJava) {
        // Parentheses are not optional after `new` in Java; a class body
        // after them is an anonymous class.
        while (!eof()) {
          if (CurrentToken->isOneOf(tok::semi, tok::l_brace, tok::r_brace))
            break;
          if (CurrentToken->is(tok::l_paren)) {
            parseParens();
            if (CurrentToken->is(tok::l_brace))
              parseChildBlock();
            break;
          }
          nextToken();
        }
      }
      break;
    default:
      nextToken();
      break;
    }
  }
}

bool UnwrappedLineParser::tryToParseBracedList() {
  if (CurrentToken->Brace == BraceKind::Unknown)
    calculateBraceTypes();
  if (CurrentToken->Brace == BraceKind::Block)
    return false;
  nextToken();
  parseBracedList();
  return true;
}

// Looks ahead from a `{` to its closing brace and classifies every brace
// pair on the way as a block or a braced list.
void UnwrappedLineParser::calculateBraceTypes(bool ExpectClassBody) {
  const Language Lang = ParserStyle.Language;
  const bool IsJS = Lang == Language::JavaScript;
  unsigned StoredPosition = Source->getPosition();
  // Outside JavaScript, a walk over the run's token array reads nothing but
  // the tokens' kinds and columns and the brace kinds it wrote itself, so
  // from one start it writes the same kinds every time: every run walks
  // the same class bodies again, and replaying the kinds is cheaper.
  const bool Replayable = !IsJS && Source == RunSource &&
                          StoredPosition < TokenArray.size() &&
                          TokenArray[StoredPosition] == CurrentToken;
  const unsigned WalkKey = StoredPosition * 2 + (ExpectClassBody ? 1 : 0);
  if (Replayable) {
    auto Found = BraceWalks.find(WalkKey);
    if (Found != BraceWalks.end()) {
      for (unsigned I = Found->second.first, E = Found->second.second; I < E;
           ++I)
        BraceWalkKinds[I].first->Brace = BraceWalkKinds[I].second;
      CurrentToken = Source->setPosition(StoredPosition);
      return;
    }
  }
  // The braces whose kinds this walk writes, for the replay.
  ovra::SmallVector<FormatToken *, 8> Written;
  FormatToken *Tok = CurrentToken;
  const FormatToken *PrevTok = Tok->Prev;
  ovra::SmallVector<FormatToken *, 8> LBraceStack;
  do {
    FormatToken *NextTok;
    do {
      NextTok = nextFromSource();
    } while (NextTok->is(tok::comment));

    switch (Tok->getKind()) {
    case tok::l_brace:
      if (IsJS && PrevTok) {
        if (PrevTok->isOneOf(tok::colon, tok::less))
          Tok->Brace = BraceKind::BracedInit;
        // An arrow function's body is a block wherever the arrow stands:
        // `f((a) => { return a })` passes a function, not an object. A
        // function type's result may be an object type, whose members
        // (`() => {a: T}`) no body starts with.
        else if (PrevTok->is(TokenType::JsFatArrow))
          Tok->Brace =
              opensJSObjectType(*NextTok, TokenArray, Source->getPosition())
                  ? BraceKind::BracedInit
                  : BraceKind::Block;
        else if (PrevTok->is(tok::r_paren))
          Tok->Brace = BraceKind::Block;
      } else {
        Tok->Brace = BraceKind::Unknown;
      }
      LBraceStack.push_back(Tok);
      if (Replayable)
        Written.push_back(Tok);
      break;
    case tok::r_brace:
      if (LBraceStack.empty())
        break;
      if (LBraceStack.back()->Brace == BraceKind::Unknown) {
        bool ProbablyBracedList = false;
        if (Lang == Language::Proto) {
          ProbablyBracedList = NextTok->isOneOf(tok::comma, tok::r_square);
        } else {
          // An Objective-C method starts at column 0.
          bool NextIsObjCMethod = NextTok->isOneOf(tok::plus, tok::minus) &&
                                  NextTok->sourceColumn() == 0;
          // `[[` after the brace opens an attribute of the next declaration,
          // not a subscript of a braced list.
          const FormatToken *AfterNext = nullptr;
          if (NextTok->is(tok::l_square))
            AfterNext = peekNextNonComment();
          bool NextIsAttribute = AfterNext && AfterNext->is(tok::l_square);
          ProbablyBracedList =
              (IsJS && NextTok->isOneOf(Keywords.kw_of, Keywords.kw_in,
                                        Keywords.kw_as)) ||
              ((Lang == Language::Cpp || Lang == Language::ObjC) &&
               NextTok->is(tok::l_paren)) ||
              NextTok->isOneOf(tok::comma, tok::period, tok::colon,
                               tok::r_paren, tok::r_square, tok::l_brace,
                               tok::ellipsis) ||
              (NextTok->is(tok::l_square) && !NextIsAttribute) ||
              (NextTok->is(tok::identifier) && PrevTok &&
               !PrevTok->isOneOf(tok::semi, tok::r_brace, tok::l_brace)) ||
              (NextTok->is(tok::semi) &&
               (!ExpectClassBody || LBraceStack.size() != 1)) ||
              (NextTok->isBinaryOperator() && !NextIsObjCMethod);
        }
        BraceKind Kind =
            ProbablyBracedList ? BraceKind::BracedInit : BraceKind::Block;
        Tok->Brace = Kind;
        LBraceStack.back()->Brace = Kind;
        if (Replayable)
          Written.push_back(Tok);
      }
      LBraceStack.pop_back();
      break;
    case tok::at:
    case tok::semi:
    case tok::kw_if:
    case tok::kw_while:
    case tok::kw_for:
    case tok::kw_switch:
    case tok::kw_try:
    case tok::kw___try:
      if (!LBraceStack.empty() &&
          LBraceStack.back()->Brace == BraceKind::Unknown)
        LBraceStack.back()->Brace = BraceKind::Block;
      break;
    default:
      break;
    }
    PrevTok = Tok;
    Tok = NextTok;
  } while (Tok->isNot(tok::eof) && !LBraceStack.empty());

  // Unclosed braces are blocks.
  for (FormatToken *LBrace : LBraceStack)
    if (LBrace->Brace == BraceKind::Unknown)
      LBrace->Brace = BraceKind::Block;

  // Kept while they take no more room than the tokens: nested class bodies
  // are walked once from each start.
  if (Replayable && BraceWalkKinds.size() + Written.size() <=
                        std::max<size_t>(TokenArray.size(), 64)) {
    const unsigned Begin = BraceWalkKinds.size();
    for (FormatToken *Brace : Written)
      BraceWalkKinds.emplace_back(Brace, BraceKind(Brace->Brace));
    BraceWalks[WalkKey] = {Begin, unsigned(BraceWalkKinds.size())};
  }
  CurrentToken = Source->setPosition(StoredPosition);
}

// At `class` before `<` in an object literal: whether a `(` follows the
// matching `>`, making a method named class. Braces end the search, as a
// class heading's type arguments stand before its body.
static bool namesJSGenericMethod(ovra::ArrayRef<FormatToken *> Tokens,
                                 size_t Position) {
  const size_t End = std::min(Tokens.size(), Position + 256);
  unsigned Angles = 0;
  for (size_t I = Position + 1; I < End; ++I) {
    const FormatToken &Tok = *Tokens[I];
    if (Tok.isOneOf(tok::l_brace, tok::r_brace, tok::semi, tok::eof))
      return false;
    if (Tok.is(tok::less)) {
      ++Angles;
    } else if (Tok.isOneOf(tok::greater, tok::greatergreater,
                           tok::greatergreatergreater)) {
      unsigned Closed =
          Tok.is(tok::greater) ? 1 : Tok.is(tok::greatergreater) ? 2 : 3;
      if (Angles <= Closed)
        return I + 1 < Tokens.size() && Tokens[I + 1]->is(tok::l_paren);
      Angles -= Closed;
    }
  }
  return false;
}

// braced-list -> (item | nested-list | child-block)* closing-kind
bool UnwrappedLineParser::parseBracedList(bool ContinueOnSemicolons,
                                          int ClosingBraceKind) {
  if (ClosingBraceKind < 0)
    ClosingBraceKind = tok::r_brace;
  DepthCounter Depth(NestingDepth);
  if (Depth.exceeded()) {
    for (;;) {
      skipNestedFlat(ClosingBraceKind);
      if (eof())
        return false;
      bool Closed = CurrentToken->getKind() == ClosingBraceKind;
      nextToken();
      if (Closed)
        return true;
    }
  }

  const bool IsJS = ParserStyle.Language == Language::JavaScript;
  // Nested lines opened inside the list are other lines: their statements
  // end as anywhere.
  struct RestoreListLine {
    const UnwrappedLine *&Slot;
    const UnwrappedLine *Saved;
    ~RestoreListLine() { Slot = Saved; }
  } Restore{JSBracedListLine, JSBracedListLine};
  if (IsJS)
    JSBracedListLine = CurrentLine.get();
  bool HasError = false;
  while (!eof()) {
    if (IsJS) {
      if (startsJSFunction()) {
        tryToParseJSFunction();
        continue;
      }
      if (CurrentToken->is(TokenType::JsFatArrow)) {
        nextToken();
        // A fat arrow takes a simple expression or a child block; in a
        // type, an object type.
        if (CurrentToken->is(tok::l_brace) &&
            !braceOpensJSObjectType(TokenArray, Source->getPosition(),
                                    *CurrentToken)) {
          parseChildBlock();
          continue;
        }
      }
      // A class expression as an item holds members as a class declaration
      // does; `class:`, `class()` or `class<T>()` is a property named class.
      if (CurrentToken->is(tok::kw_class)) {
        const FormatToken *Next = peekNextNonComment();
        if (Next &&
            (Next->isOneOf(tok::l_brace, tok::identifier) ||
             (Next->is(tok::less) &&
              !namesJSGenericMethod(TokenArray, Source->getPosition())))) {
          parseRecord(/*ParseAsExpression=*/true);
          continue;
        }
      }
      if (CurrentToken->is(tok::l_brace)) {
        // A method inside a braced list: `{a() { return 1; }}`.
        if (tryToParseBracedList())
          continue;
        parseChildBlock();
      }
    }
    if (CurrentToken->getKind() == ClosingBraceKind) {
      // The break after the list is read in the line around it.
      JSBracedListLine = Restore.Saved;
      nextToken();
      return !HasError;
    }
    switch (CurrentToken->getKind()) {
    case tok::caret:
      nextToken();
      if (CurrentToken->is(tok::l_brace))
        parseChildBlock();
      break;
    case tok::l_square:
      tryToParseLambda();
      break;
    case tok::l_paren:
      parseParens();
      // A free-standing JavaScript method in an object literal.
      if (IsJS && CurrentToken->is(tok::l_brace))
        parseChildBlock();
      break;
    case tok::l_brace:
      // No blocks inside a braced list apart from those parsed out above.
      CurrentToken->Brace = BraceKind::BracedInit;
      nextToken();
      parseBracedList();
      break;
    case tok::less:
      nextToken();
      if (ParserStyle.Language == Language::Proto)
        parseBracedList(/*ContinueOnSemicolons=*/false, tok::greater);
      break;
    case tok::semi:
      // Type member lists in JavaScript hold semicolons, so they cannot end
      // the list there.
      if (IsJS) {
        nextToken();
        break;
      }
      HasError = true;
      if (!ContinueOnSemicolons)
        return !HasError;
      nextToken();
      break;
    default:
      nextToken();
      break;
    }
  }
  return false;
}

// parens -> '(' (parens | lambda | braced-list | child-block | token)* ')'
void UnwrappedLineParser::parseParens() {
  DepthCounter Depth(NestingDepth);
  if (Depth.exceeded()) {
    nextToken();
    for (;;) {
      skipNestedFlat(tok::r_paren);
      if (eof() || CurrentToken->is(tok::r_brace))
        return;
      bool Closed = CurrentToken->is(tok::r_paren);
      nextToken();
      if (Closed)
        return;
    }
  }

  const bool IsJS = ParserStyle.Language == Language::JavaScript;
  nextToken();
  while (!eof()) {
    switch (CurrentToken->getKind()) {
    case tok::l_paren:
      parseParens();
      if (ParserStyle.Language == Language::Java &&
          CurrentToken->is(tok::l_brace))
        parseChildBlock();
      break;
    case tok::r_paren:
      nextToken();
      return;
    case tok::r_brace:
      // A `}` without its `{` inside parentheses is an error.
      return;
    case tok::l_square:
      tryToParseLambda();
      break;
    case tok::l_brace:
      if (!tryToParseBracedList())
        parseChildBlock();
      break;
    case tok::at:
      nextToken();
      if (CurrentToken->is(tok::l_brace)) {
        nextToken();
        parseBracedList();
      }
      break;
    case tok::kw_class:
      if (IsJS)
        parseRecord(/*ParseAsExpression=*/true);
      else
        nextToken();
      break;
    case tok::identifier:
      if (IsJS && startsJSFunction())
        tryToParseJSFunction();
      else
        nextToken();
      break;
    default:
      nextToken();
      break;
    }
  }
}

// square -> '[' (parens | square | braced-list | child-block | token)* ']'
void UnwrappedLineParser::parseSquare(bool LambdaIntroducer) {
  DepthCounter Depth(NestingDepth);
  if (Depth.exceeded()) {
    if (!LambdaIntroducer)
      nextToken();
    for (;;) {
      skipNestedFlat(tok::r_square);
      if (eof() || CurrentToken->is(tok::r_brace))
        return;
      bool Closed = CurrentToken->is(tok::r_square);
      nextToken();
      if (Closed)
        return;
    }
  }

  if (!LambdaIntroducer && tryToParseLambda())
    return;
  while (!eof()) {
    switch (CurrentToken->getKind()) {
    case tok::l_paren:
      parseParens();
      break;
    case tok::r_square:
      nextToken();
      return;
    case tok::r_brace:
      return;
    case tok::l_square:
      parseSquare();
      break;
    case tok::l_brace:
      if (!tryToParseBracedList())
        parseChildBlock();
      break;
    case tok::at:
      nextToken();
      if (CurrentToken->is(tok::l_brace)) {
        nextToken();
        parseBracedList();
      }
      break;
    case tok::kw_class:
      // A class expression in an array literal, as in a call.
      if (ParserStyle.Language == Language::JavaScript)
        parseRecord(/*ParseAsExpression=*/true);
      else
        nextToken();
      break;
    default:
      nextToken();
      break;
    }
  }
}

bool UnwrappedLineParser::isStructuredBindingStart(
    const FormatToken *LSquare) const {
  const FormatToken *Tok = LSquare->Prev;
  while (Tok && Tok->isOneOf(tok::comment, tok::amp, tok::ampamp, tok::kw_const,
                             tok::kw_volatile))
    Tok = Tok->Prev;
  return Tok && Tok->is(tok::kw_auto);
}

// lambda-introducer -> '[' captures ']'
bool UnwrappedLineParser::tryToParseLambdaIntroducer() {
  const FormatToken *Previous = CurrentToken->Prev;
  if (Previous &&
      (Previous->isOneOf(tok::identifier, tok::kw_operator, tok::kw_new,
                         tok::kw_delete) ||
       isStructuredBindingStart(CurrentToken) || Previous->closesScope() ||
       Previous->isSimpleTypeSpecifier())) {
    nextToken();
    return false;
  }
  // No capture starts with `[`: `[[` opens an attribute (or an Objective-C
  // message whose receiver is a message). Taking it for a lambda would make
  // the body of the function it annotates a lambda body.
  if (atDoubleSquare()) {
    nextToken();
    return false;
  }
  nextToken();
  parseSquare(/*LambdaIntroducer=*/true);
  return true;
}

// lambda -> introducer [specifiers and parameters] ['->' type] child-block
bool UnwrappedLineParser::tryToParseLambda() {
  if (ParserStyle.Language != Language::Cpp &&
      ParserStyle.Language != Language::ObjC) {
    nextToken();
    return false;
  }
  FormatToken *LSquare = CurrentToken;
  if (!tryToParseLambdaIntroducer())
    return false;

  while (CurrentToken->isNot(tok::l_brace)) {
    if (CurrentToken->isSimpleTypeSpecifier()) {
      nextToken();
      continue;
    }
    switch (CurrentToken->getKind()) {
    case tok::l_paren:
      parseParens();
      break;
    case tok::amp:
    case tok::star:
    case tok::kw_const:
    case tok::comma:
    case tok::less:
    case tok::greater:
    case tok::identifier:
    case tok::numeric_constant:
    case tok::coloncolon:
    case tok::kw_mutable:
      nextToken();
      break;
    case tok::arrow:
      CurrentToken->SyntacticType = TokenType::LambdaArrow;
      nextToken();
      break;
    default:
      return true;
    }
  }
  LSquare->SyntacticType = TokenType::LambdaLSquare;
  parseChildBlock();
  return true;
}

// if-statement -> 'if' ['constexpr'] '(' cond ')' body ['else' (if | body)]
void UnwrappedLineParser::parseIfThenElse() {
  // One iteration per `if` of an else-if chain, so that long chains do not
  // nest.
  for (;;) {
    nextToken();
    if (CurrentToken->is(tok::kw_constexpr))
      nextToken();
    if (CurrentToken->is(tok::l_paren))
      parseParens();
    // if (x) [[likely]] {
    skipAttributesBeforeBlock();
    if (CurrentToken->is(tok::l_brace)) {
      unsigned OldLevel = beginCompoundStatement();
      parseBlock(/*MustBeDeclaration=*/false);
      // Without an else the closing brace's line ends here, before the
      // level goes back, so that it stays at the level of its indented {.
      if (ParserStyle.BraceWrapping.BeforeElse ||
          CurrentToken->isNot(tok::kw_else))
        addUnwrappedLine();
      CurrentLine->Level = OldLevel;
    } else {
      addUnwrappedLine();
      ++CurrentLine->Level;
      parseStructuralElement();
      --CurrentLine->Level;
    }
    if (CurrentToken->isNot(tok::kw_else))
      return;
    nextToken();
    if (CurrentToken->is(tok::kw_if))
      continue;
    skipAttributesBeforeBlock();
    if (CurrentToken->is(tok::l_brace)) {
      unsigned OldLevel = beginCompoundStatement();
      parseBlock(/*MustBeDeclaration=*/false);
      addUnwrappedLine();
      CurrentLine->Level = OldLevel;
    } else {
      addUnwrappedLine();
      ++CurrentLine->Level;
      parseStructuralElement();
      if (eof())
        addUnwrappedLine();
      --CurrentLine->Level;
    }
    return;
  }
}

// try-statement -> ('try' | '__try') [':' inits] block handler*
void UnwrappedLineParser::parseTryCatch() {
  nextToken();
  bool NeedsUnwrappedLine = false;
  if (CurrentToken->is(tok::colon)) {
    // A function-try block: member initializers follow.
    nextToken();
    while (CurrentToken->is(tok::identifier)) {
      nextToken();
      while (CurrentToken->is(tok::l_paren))
        parseParens();
      if (CurrentToken->is(tok::comma))
        nextToken();
    }
  }
  // Try-with-resources.
  if (ParserStyle.Language == Language::Java && CurrentToken->is(tok::l_paren))
    parseParens();
  const bool IsJavaOrJS = ParserStyle.Language == Language::Java ||
                          ParserStyle.Language == Language::JavaScript;
  auto IsHandler = [&](const FormatToken &Tok) {
    return Tok.isOneOf(tok::kw_catch, Keywords.kw___except,
                       tok::kw___finally) ||
           (IsJavaOrJS && Tok.is(Keywords.kw_finally)) ||
           Tok.isObjCAtKeyword(tok::objc_catch) ||
           Tok.isObjCAtKeyword(tok::objc_finally);
  };
  // An @ belongs to this statement only when a handler follows it: the @
  // of an @try or @end after the last handler starts the next element.
  auto AtHandler = [&] {
    if (CurrentToken->isNot(tok::at))
      return IsHandler(*CurrentToken);
    const FormatToken *Next = peekNextNonComment();
    return Next && IsHandler(*Next);
  };
  // A closing brace that no handler follows ends its line before the level
  // goes back, so that it stays at the level of its indented {.
  auto EndBlock = [&](unsigned OldLevel) {
    if (ParserStyle.BraceWrapping.BeforeCatch || !AtHandler()) {
      addUnwrappedLine();
      NeedsUnwrappedLine = false;
    } else {
      NeedsUnwrappedLine = true;
    }
    CurrentLine->Level = OldLevel;
  };
  if (CurrentToken->is(tok::l_brace)) {
    unsigned OldLevel = beginCompoundStatement();
    parseBlock(/*MustBeDeclaration=*/false);
    EndBlock(OldLevel);
  } else if (CurrentToken->isNot(tok::kw_catch)) {
    // No compound statement after `try`: take one element and go on.
    addUnwrappedLine();
    ++CurrentLine->Level;
    parseStructuralElement();
    --CurrentLine->Level;
  }
  for (;;) {
    if (!AtHandler())
      break;
    if (CurrentToken->is(tok::at))
      nextToken();
    nextToken();
    while (CurrentToken->isNot(tok::l_brace)) {
      if (CurrentToken->is(tok::l_paren)) {
        parseParens();
        continue;
      }
      if (CurrentToken->isOneOf(tok::semi, tok::r_brace, tok::eof))
        return;
      nextToken();
    }
    unsigned OldLevel = beginCompoundStatement();
    parseBlock(/*MustBeDeclaration=*/false);
    EndBlock(OldLevel);
  }
  if (NeedsUnwrappedLine)
    addUnwrappedLine();
}

// namespace -> 'namespace' [attribute*] [name ('::' name)*] block [';']
void UnwrappedLineParser::parseNamespace() {
  const FormatToken &InitialToken = *CurrentToken;
  nextToken();
  // Attributes may stand before the name: namespace [[deprecated]] a {.
  for (;;) {
    if (CurrentToken->isOneOf(tok::identifier, tok::coloncolon)) {
      nextToken();
    } else if (skipAttributeSquares()) {
    } else if (CurrentToken->is(tok::kw___attribute)) {
      nextToken();
      if (CurrentToken->is(tok::l_paren))
        parseParens();
    } else {
      break;
    }
  }
  if (CurrentToken->isNot(tok::l_brace))
    return;
  if (shouldBreakBeforeBrace(ParserStyle, InitialToken))
    addUnwrappedLine();
  bool AddLevel = ParserStyle.NamespaceIndentation ==
                      FormatStyle::NamespaceIndentStyle::All ||
                  (ParserStyle.NamespaceIndentation ==
                       FormatStyle::NamespaceIndentStyle::Inner &&
                   DeclarationFlags.size() > 1);
  bool WasInNamespaceBody = InNamespaceBody;
  InNamespaceBody = true;
  parseBlock(/*MustBeDeclaration=*/true, AddLevel);
  InNamespaceBody = WasInNamespaceBody;
  if (CurrentToken->is(tok::semi))
    nextToken();
  addUnwrappedLine();
}

// loop -> ('for' | 'while' | for-each-macro) ['await'] '(' ... ')' body
void UnwrappedLineParser::parseForOrWhileLoop() {
  nextToken();
  if (ParserStyle.Language == Language::JavaScript &&
      CurrentToken->is(Keywords.kw_await))
    nextToken();
  if (CurrentToken->is(tok::l_paren))
    parseParens();
  if (CurrentToken->is(tok::l_brace)) {
    unsigned OldLevel = beginCompoundStatement();
    parseBlock(/*MustBeDeclaration=*/false);
    addUnwrappedLine();
    CurrentLine->Level = OldLevel;
  } else {
    addUnwrappedLine();
    ++CurrentLine->Level;
    parseStructuralElement();
    --CurrentLine->Level;
  }
}

// do-statement -> 'do' body 'while' '(' cond ')' ';'
void UnwrappedLineParser::parseDoWhile() {
  nextToken();
  if (CurrentToken->is(tok::l_brace)) {
    unsigned OldLevel = beginCompoundStatement();
    parseBlock(/*MustBeDeclaration=*/false);
    if (ParserStyle.BraceWrapping.IndentBraces)
      addUnwrappedLine();
    CurrentLine->Level = OldLevel;
  } else {
    addUnwrappedLine();
    ++CurrentLine->Level;
    parseStructuralElement();
    --CurrentLine->Level;
  }
  if (CurrentToken->isNot(tok::kw_while)) {
    addUnwrappedLine();
    return;
  }
  nextToken();
  // JavaScript ends a do-while at its condition's `)` even without a `;` or
  // a line break: what follows is the next statement.
  if (ParserStyle.Language == Language::JavaScript &&
      CurrentToken->is(tok::l_paren)) {
    parseParens();
    if (CurrentToken->is(tok::semi))
      nextToken();
    addUnwrappedLine();
    return;
  }
  parseStructuralElement();
}

// In JavaScript, block comments between a label and its `{` (each may
// stand on a line of its own) belong to the label's line. The formatter
// may break before a comment that trailed the label; read this way, the
// next run parses that output as it parsed its input.
bool UnwrappedLineParser::blockCommentsBeforeLabelBlock() const {
  if (ParserStyle.Language != Language::JavaScript)
    return false;
  return std::all_of(PendingComments.begin(), PendingComments.end(),
                     [](const FormatToken *Comment) {
                       return Comment->Text.startswith("/*");
                     });
}

// labelled -> label ':' (block ['break'] | [';']) [element]
void UnwrappedLineParser::parseLabel() {
  // A label followed directly by another `case` or `default` label is read
  // by the next iteration rather than by recursion, so that long runs of
  // labels do not nest.
  for (;;) {
    nextToken();
    unsigned OldLevel = CurrentLine->Level;
    if (CurrentLine->Level > 1 ||
        (!CurrentLine->InPPDirective && CurrentLine->Level > 0))
      --CurrentLine->Level;
    if (CurrentToken->is(tok::l_brace) &&
        (PendingComments.empty() || blockCommentsBeforeLabelBlock())) {
      // `default: /* c */ {` keeps its block when a line break has come
      // before the comment: otherwise the comment would move on every run.
      flushComments(/*NewlineBeforeNext=*/false);
      unsigned BlockLevel = beginCompoundStatement();
      parseBlock(/*MustBeDeclaration=*/false);
      if (CurrentToken->is(tok::kw_break)) {
        if (ParserStyle.BraceWrapping.AfterControlStatement)
          addUnwrappedLine();
        parseStructuralElement();
      }
      addUnwrappedLine();
      CurrentLine->Level = BlockLevel;
    } else {
      if (CurrentToken->is(tok::semi))
        nextToken();
      const FormatToken *Trailing = CurrentLine->Tokens.empty()
                                        ? nullptr
                                        : CurrentLine->Tokens.back().Tok;
      addUnwrappedLine();
      // A comment line between a label's trailing comment and the end of the
      // block or another label stays at the label's level: one level deeper
      // it would stand right of the label and continue its comment on the
      // next run.
      if (Trailing && isLineComment(*Trailing) &&
          Trailing->newlineCountBefore() == 0 && !PendingComments.empty() &&
          isLineComment(*PendingComments.front()) &&
          PendingComments.front()->newlineCountBefore() == 1 &&
          startsOutdentedLine())
        flushComments(/*NewlineBeforeNext=*/true);
    }
    CurrentLine->Level = OldLevel;
    if (CurrentToken->is(tok::l_brace))
      return;

    bool NextIsLabel = CurrentToken->isOneOf(tok::kw_case, tok::kw_default) &&
                       !(ParserStyle.Language == Language::JavaScript &&
                         CurrentLine->MustBeDeclaration);
    if (!NextIsLabel) {
      parseStructuralElement();
      addUnwrappedLine();
      return;
    }
    if (CurrentToken->is(tok::kw_default)) {
      nextToken();
    } else {
      do {
        nextToken();
      } while (!eof() && CurrentToken->isNot(tok::colon));
    }
  }
}

// switch-statement -> 'switch' '(' cond ')' body
void UnwrappedLineParser::parseSwitch() {
  nextToken();
  if (CurrentToken->is(tok::l_paren))
    parseParens();
  if (CurrentToken->is(tok::l_brace)) {
    unsigned OldLevel = beginCompoundStatement();
    parseBlock(/*MustBeDeclaration=*/false);
    addUnwrappedLine();
    CurrentLine->Level = OldLevel;
  } else {
    addUnwrappedLine();
    ++CurrentLine->Level;
    parseStructuralElement();
    --CurrentLine->Level;
  }
}

// access-specifier -> ('public' | 'protected' | 'private') [slots] [':']
void UnwrappedLineParser::parseAccessSpecifier() {
  nextToken();
  if (CurrentToken->isOneOf(Keywords.kw_slots, Keywords.kw_Q_SLOTS))
    nextToken();
  if (CurrentToken->is(tok::colon))
    nextToken();
  addUnwrappedLine();
}

// enum -> 'enum' ['class' | 'struct'] [name] [':' type] [body]
bool UnwrappedLineParser::parseEnum() {
  const Language Lang = ParserStyle.Language;
  // NS_ENUM and friends have no `enum`.
  if (CurrentToken->is(tok::kw_enum))
    nextToken();
  // In JavaScript, `enum:` and `enum?` name a property.
  if (Lang == Language::JavaScript &&
      CurrentToken->isOneOf(tok::colon, tok::question))
    return false;
  if (CurrentToken->isOneOf(tok::kw_class, tok::kw_struct))
    nextToken();
  // enum [[deprecated]] E {
  if (Lang == Language::Cpp || Lang == Language::ObjC)
    while (skipAttributeSquares()) {
    }

  while (CurrentToken->getIdentifier() ||
         CurrentToken->isOneOf(tok::colon, tok::coloncolon, tok::less,
                               tok::greater, tok::comma, tok::question)) {
    nextToken();
    // Macros or attributes between `enum` and the name.
    if (CurrentToken->is(tok::l_paren))
      parseParens();
    if (CurrentToken->is(tok::identifier)) {
      nextToken();
      // Two identifiers in a row: an elaborated return type, no enum.
      if ((Lang == Language::Cpp || Lang == Language::ObjC) &&
          CurrentToken->is(tok::identifier))
        return false;
    }
  }

  // A declaration only, or something unexpected.
  if (CurrentToken->isNot(tok::l_brace))
    return true;
  CurrentToken->Brace = BraceKind::Block;

  if (Lang == Language::Java) {
    parseJavaEnumBody();
    return true;
  }
  if (Lang == Language::Proto) {
    parseBlock(/*MustBeDeclaration=*/true);
    return true;
  }

  nextToken();
  bool HasError = !parseBracedList(/*ContinueOnSemicolons=*/true);
  if (HasError) {
    if (CurrentToken->is(tok::semi))
      nextToken();
    addUnwrappedLine();
  }
  return true;
}

// java-enum-body -> '{' constants [';' class-body] '}'
void UnwrappedLineParser::parseJavaEnumBody() {
  // A simple enum has neither a `;` nor class bodies before its `}`; it is
  // a braced list.
  unsigned StoredPosition = Source->getPosition();
  bool IsSimple = true;
  for (FormatToken *Tok = Source->getNextToken(); Tok->isNot(tok::eof);
       Tok = Source->getNextToken()) {
    if (Tok->is(tok::r_brace))
      break;
    if (Tok->isOneOf(tok::l_brace, tok::semi)) {
      IsSimple = false;
      break;
    }
  }
  CurrentToken = Source->setPosition(StoredPosition);

  if (IsSimple) {
    nextToken();
    parseBracedList();
    addUnwrappedLine();
    return;
  }

  // One constant per line, with arguments and class bodies.
  nextToken();
  addUnwrappedLine();
  ++CurrentLine->Level;
  while (!eof()) {
    if (CurrentToken->is(tok::l_brace)) {
      parseBlock(/*MustBeDeclaration=*/true, /*AddLevel=*/true,
                 /*MunchSemi=*/false);
    } else if (CurrentToken->is(tok::l_paren)) {
      parseParens();
    } else if (CurrentToken->is(tok::comma)) {
      nextToken();
      addUnwrappedLine();
    } else if (CurrentToken->is(tok::semi)) {
      nextToken();
      addUnwrappedLine();
      break;
    } else if (CurrentToken->is(tok::r_brace)) {
      addUnwrappedLine();
      break;
    } else {
      nextToken();
    }
  }

  // The class body after the constants.
  parseLevel(/*HasOpeningBrace=*/true);
  nextToken();
  if (CurrentLine->Level > 0)
    --CurrentLine->Level;
  addUnwrappedLine();
}

// Keeps the depth of the type arguments and of the calls and subscripts in
// a JavaScript class heading.
static void countJSHeadingBracket(const FormatToken &Tok, unsigned &Angles,
                                  unsigned &Brackets) {
  if (Tok.isOneOf(tok::l_paren, tok::l_square)) {
    ++Brackets;
  } else if (Tok.isOneOf(tok::r_paren, tok::r_square)) {
    if (Brackets > 0)
      --Brackets;
  } else if (Brackets == 0 && Tok.is(tok::less)) {
    ++Angles;
  } else if (Brackets == 0 && Tok.isOneOf(tok::greater, tok::greatergreater,
                                          tok::greatergreatergreater)) {
    unsigned Closed =
        Tok.is(tok::greater) ? 1 : Tok.is(tok::greatergreater) ? 2 : 3;
    Angles -= std::min(Angles, Closed);
  }
}

// record -> ('class' | 'struct' | 'union' | 'interface') name-and-attributes
//           [(':' | '<') bases] [body]
void UnwrappedLineParser::parseRecord(bool ParseAsExpression) {
  const Language Lang = ParserStyle.Language;
  const bool IsJS = Lang == Language::JavaScript;
  const bool IsJavaOrJS = IsJS || Lang == Language::Java;
  const FormatToken &InitialToken = *CurrentToken;
  nextToken();

  // The name can be qualified, token-pasted or preceded by macros and
  // attributes.
  for (;;) {
    if (!IsJavaOrJS && skipAttributeSquares())
      continue;
    if (!CurrentToken->isOneOf(tok::identifier, tok::coloncolon, tok::hashhash,
                               tok::kw___attribute, tok::kw___declspec,
                               tok::kw_alignas) &&
        !(IsJavaOrJS && CurrentToken->isOneOf(tok::period, tok::comma)))
      break;
    if (IsJS &&
        CurrentToken->isOneOf(Keywords.kw_extends, Keywords.kw_implements)) {
      // Inline object types may stand in these positions.
      nextToken();
      if (CurrentToken->is(tok::l_brace))
        tryToParseBracedList();
      while (CurrentToken->is(tok::l_paren))
        parseParens();
      continue;
    }
    bool IsPlainName = CurrentToken->is(tok::identifier) &&
                       !isAllUpperCase(CurrentToken->Text);
    nextToken();
    if (!IsPlainName && CurrentToken->is(tok::l_paren))
      parseParens();
    // A JavaScript class extends any expression: `extends mixin(B)(C)`.
    while (IsJS && CurrentToken->is(tok::l_paren))
      parseParens();
  }

  // Base classes or template arguments, up to the body.
  if (CurrentToken->isOneOf(tok::colon, tok::less)) {
    // A JavaScript heading's body is its first `{` outside the type
    // arguments and calls: `class A<T> implements I<{a: T}> {`. Guessing
    // from what follows the `}` would make a class expression's body, as
    // in `f(class A<T> {})`, a braced list.
    unsigned Angles = 0, Brackets = 0;
    while (!eof()) {
      if (IsJS) {
        // A closing bracket outside the heading's own ends a class
        // expression without a body.
        if (Angles == 0 && Brackets == 0 &&
            CurrentToken->isOneOf(tok::l_brace, tok::r_paren, tok::r_square,
                                  tok::r_brace))
          break;
        if (CurrentToken->is(tok::l_brace)) {
          // A type literal in type arguments; an object literal or a
          // function body in a call.
          if (Brackets == 0) {
            CurrentToken->Brace = BraceKind::BracedInit;
            nextToken();
            parseBracedList();
          } else if (!tryToParseBracedList()) {
            parseChildBlock();
          }
          continue;
        }
      } else if (CurrentToken->is(tok::l_brace)) {
        calculateBraceTypes(/*ExpectClassBody=*/true);
        if (!tryToParseBracedList())
          break;
      }
      if (CurrentToken->is(tok::semi))
        return;
      if (IsJS)
        countJSHeadingBracket(*CurrentToken, Angles, Brackets);
      nextToken();
    }
  }
  if (CurrentToken->is(tok::l_brace)) {
    if (ParseAsExpression) {
      parseChildBlock(/*MustBeDeclaration=*/true);
    } else {
      if (shouldBreakBeforeBrace(ParserStyle, InitialToken))
        addUnwrappedLine();
      bool WasInNamespaceBody = InNamespaceBody;
      InNamespaceBody = false;
      parseBlock(/*MustBeDeclaration=*/true, /*AddLevel=*/true,
                 /*MunchSemi=*/false);
      InNamespaceBody = WasInNamespaceBody;
    }
  }
  // No line is finished here: declarators after the body stay on the line
  // of the closing brace.
}

void UnwrappedLineParser::parseObjCProtocolList() {
  do {
    nextToken();
  } while (!eof() && CurrentToken->isNot(tok::greater));
  nextToken();
}

void UnwrappedLineParser::parseObjCUntilAtEnd() {
  while (!eof()) {
    if (CurrentToken->isObjCAtKeyword(tok::objc_end)) {
      nextToken();
      addUnwrappedLine();
      break;
    }
    if (CurrentToken->is(tok::l_brace)) {
      parseBlock(/*MustBeDeclaration=*/false);
      // Nothing follows the `}` of a method body.
      addUnwrappedLine();
    } else if (CurrentToken->isOneOf(tok::r_brace, TokenType::MacroBlockEnd)) {
      // A stray `}`. A macro block end counts as one: the structural
      // element would stop before it without reading it, and this loop
      // would never advance.
      nextToken();
      addUnwrappedLine();
    } else {
      parseStructuralElement();
    }
  }
}

// objc-interface -> ('interface' | 'implementation') name
//                   [':' base | '(' category ')'] ['<' protocols '>']
//                   ['{' ivars '}'] members '@end'
void UnwrappedLineParser::parseObjCInterfaceOrImplementation() {
  nextToken();
  nextToken(); // The name.
  if (CurrentToken->is(tok::colon)) {
    nextToken();
    nextToken(); // The base class.
  } else if (CurrentToken->is(tok::l_paren)) {
    parseParens(); // The category.
  }
  if (CurrentToken->is(tok::less))
    parseObjCProtocolList();
  if (CurrentToken->is(tok::l_brace)) {
    if (ParserStyle.BraceWrapping.AfterObjCDeclaration)
      addUnwrappedLine();
    parseBlock(/*MustBeDeclaration=*/true);
  }
  // With instance variables this puts `}` on a line of its own; without,
  // it ends the line of the declaration.
  addUnwrappedLine();
  parseObjCUntilAtEnd();
}

// objc-protocol -> 'protocol' name ['<' protocols '>'] (';' | members '@end')
void UnwrappedLineParser::parseObjCProtocol() {
  nextToken();
  nextToken(); // The name.
  if (CurrentToken->is(tok::less))
    parseObjCProtocolList();
  // A forward declaration.
  if (CurrentToken->is(tok::semi)) {
    nextToken();
    addUnwrappedLine();
    return;
  }
  addUnwrappedLine();
  parseObjCUntilAtEnd();
}

// import-export -> ('import' | 'export') ['default'] ['async']
//                  ('function' | declaration | names ';')
void UnwrappedLineParser::parseJavaScriptEs6ImportExport() {
  bool IsImport = CurrentToken->is(Keywords.kw_import);
  nextToken();
  if (CurrentToken->is(tok::kw_default))
    nextToken();
  // A function declaration follows; it needs no semicolon.
  if (CurrentToken->is(Keywords.kw_async))
    nextToken();
  if (CurrentToken->is(Keywords.kw_function)) {
    nextToken();
    return;
  }
  // Other exports continue as the declaration or expression they export.
  if (!IsImport && !CurrentToken->isOneOf(tok::l_brace, tok::star) &&
      !CurrentToken->isStringLiteral())
    return;
  while (!eof()) {
    if (CurrentToken->is(tok::semi))
      return;
    // An inserted semicolon finished the line.
    if (CurrentLine->Tokens.empty())
      return;
    if (CurrentToken->is(tok::l_brace)) {
      CurrentToken->Brace = BraceKind::Block;
      nextToken();
      parseBracedList();
    } else {
      nextToken();
    }
  }
}

// js-function -> ['async'] 'function' ['*'] [name] '(' params ')'
//                [':' type] body
void UnwrappedLineParser::tryToParseJSFunction() {
  if (CurrentToken->is(Keywords.kw_async))
    nextToken();
  nextToken(); // `function`.
  // A generator's `*` is laid out like an overloaded operator.
  if (CurrentToken->is(tok::star)) {
    CurrentToken->SyntacticType = TokenType::OverloadedOperator;
    nextToken();
  }
  if (CurrentToken->is(tok::identifier))
    nextToken();
  if (CurrentToken->isNot(tok::l_paren))
    return;
  parseParens();
  if (CurrentToken->is(tok::colon)) {
    // The return type: an inline object type, or tokens up to the body.
    nextToken();
    if (CurrentToken->is(tok::l_brace))
      tryToParseBracedList();
    else
      while (!CurrentToken->isOneOf(tok::l_brace, tok::semi) && !eof())
        nextToken();
  }
  if (CurrentToken->is(tok::semi))
    return;
  // Only a `{` opens the body; anything else (malformed input) is left to
  // the enclosing construct.
  if (CurrentToken->is(tok::l_brace))
    parseChildBlock();
}

} // namespace format
} // namespace tresk
