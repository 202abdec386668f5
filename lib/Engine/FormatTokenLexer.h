//===- FormatTokenLexer.h - Text of a pass to format tokens ----*- C++ -*-===//
//
// The token lexer turns the text of one pass into FormatTokens: it drives
// the raw lexer with whitespace kept, folds each whitespace run into the
// next token's counts and range, measures widths, and mends what a C-family
// view of the text gets wrong for the formatter (JavaScript regular
// expressions and template strings, merged JavaScript and Java operators,
// `#` comments of text protos, the `_T` string macro, conflict markers,
// the halves of `<<` and `>>`). It owns the tokens, the identifier table
// and the additional keywords of the pass; all of them live as long as the
// lexer. The source manager and the style must outlive it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_FORMATTOKENLEXER_H
#define TRESK_ENGINE_FORMATTOKENLEXER_H

#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceLocation.h"
#include "Engine/Encoding.h"
#include "Engine/FormatToken.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/Regex.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Lexer/Lexer.h"
#include "Style/Format.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tresk {

class SourceManager;

namespace format {

/// What the token lexer is in the middle of.
enum class LexerState : int32_t {
  /// Ordinary lexing, also inside a template-string interpolation.
  Normal = 0,
  /// Inside a JavaScript template string.
  InTemplateString = 1,
  /// The second half of a split `<<` or `>>` is due next.
  StashedToken = 2
};

/// Language options for the raw lexer and identifier table of a pass.
LangOptions getFormattingLangOpts(const FormatStyle &Style);

class FormatTokenLexer {
public:
  /// Column is the start column of the text's first line.
  FormatTokenLexer(const SourceManager &SM, FileID ID, unsigned Column,
                   const FormatStyle &Style, encoding::Encoding Encoding);
  // Not copyable: owns the tokens everyone points into.
  FormatTokenLexer(const FormatTokenLexer &) = delete;
  FormatTokenLexer &operator=(const FormatTokenLexer &) = delete;
  ~FormatTokenLexer();

  /// Lexes the whole buffer; the result ends with the end-of-file token.
  /// Call once.
  ovra::ArrayRef<FormatToken *> lex();
  /// Whether \p Tok is no comment, `#` or conflict marker: a token the
  /// parser's reading of the text need not look at.
  static bool isOrdinary(const FormatToken &Tok) {
    return Tok.isNot(tok::comment) && Tok.isNot(tok::hash) &&
           unsigned(Tok.SyntacticType) -
                   unsigned(TokenType::ConflictAlternative) >
               2;
  }
  /// After lex(): isOrdinary of each token of the list, then false, found
  /// while the tokens were made (a later walk would read every token
  /// again). Moves them out: null once taken.
  std::unique_ptr<bool[]> takeOrdinaryFlags();
  /// After lex(): whether a block comment's text does not end in "*/" (one
  /// closed across an escaped newline): the one change the annotator makes
  /// to what a pass that skips it reads is that such a comment stops being
  /// one. Found with the flags.
  bool hasBlockCommentWithoutEnd() const { return UnendedBlockComment; }
  /// Frees the list lex() returned; the tokens stay. For a front end that
  /// no later pass takes over, once it is parsed: the list is a pointer per
  /// token, alive through the whole layout otherwise.
  void releaseTokenList();

  const AdditionalKeywords &getKeywords() const { return Keywords; }
  IdentifierTable &getIdentifierTable() { return Identifiers; }

private:
  FormatToken *getNextToken();
  FormatToken *getStashedToken();
  void readRawToken(FormatToken &Tok);
  /// Whether the quote starting \p Quote separates the digits of a number
  /// before it.
  bool continuesNumber(ovra::StringRef Quote) const;
  /// Folds whitespace Text, which has WhitespaceLength bytes of whitespace
  /// before it, into Tok's counts and the input column; returns Text's end,
  /// or the first byte that is no whitespace, with Tok an implicit string
  /// literal.
  const char *foldWhitespace(FormatToken &Tok, ovra::StringRef Text,
                             unsigned WhitespaceLength);
  /// Folds the blanks and line breaks from P on (before End) into Tok's
  /// counts, as foldWhitespace with Text starting at Origin; returns the
  /// first other byte, or End.
  const char *foldBlanks(FormatToken &Tok, const char *P, const char *End,
                         const char *Origin, unsigned WhitespaceLength);
  FormatToken *newToken();

  void tryParseJSRegexLiteral();
  void handleTemplateStrings();
  void tryParsePythonComment();
  bool tryMergePreviousTokens();
  bool tryMerge_TMacro();
  bool tryMergeConflictMarkers();
  bool tryMergeLessLess();
  bool tryMergeObjCStringLiteral();
  bool tryMergeJsPrivateName();
  bool followsEscapedLineBreak(const FormatToken &Tok) const;
  /// Whether Next, after a directive's name at a line start, makes them a
  /// class member.
  bool startsJsPrivateMember(const FormatToken &Hash, const FormatToken &Name,
                             const FormatToken &Next) const;
  static bool opensJsMethodBody(const char *P, const char *End);
  /// Follows the braces of JavaScript text up to \p Tok, the last token,
  /// and notes the ones that open a class body: `class A {`,
  /// `class A<T = {}> extends mixin(B) {`.
  void trackJsBraces(const FormatToken &Tok);
  /// Follows \p Tok through a class heading, up to the brace of its body.
  void followJsClassHeading(const FormatToken &Tok);
  /// The token before the last one, comments skipped.
  const FormatToken *previousNonComment() const;
  /// Counts the conditional directives a `#` at a line start opens or
  /// closes (\p Name is its word).
  void noteJsDirective(const FormatToken &Hash, const FormatToken &Name);
  bool mergeJsPrivateName(size_t Index);
  bool tryMergeJsNullishTokens();
  bool tryMergeTokens(ovra::ArrayRef<tok::TokenKind> Kinds, TokenType NewType);
  /// Removes the last Count tokens; keeps LineStartIndex inside the array.
  void popTokens(unsigned Count);
  bool precedesOperand(const FormatToken *Tok) const;
  bool canPrecedeRegexLiteral(const FormatToken *Prev, size_t PrevIndex) const;
  /// Whether the token at \p Index of LexedTokens is the `)` that ends the
  /// head of an `if`, `while`, `for` or `with`, after which a statement
  /// starts. The heads before \p Index must have been followed.
  bool closesStatementHead(size_t Index) const;
  /// Whether the `of` at \p OfIndex of LexedTokens is the keyword of a
  /// for-of loop's head, after which an operand follows. The heads before
  /// \p OfIndex must have been followed.
  bool isForOfKeyword(size_t OfIndex) const;

  /// JavaScript: where a for-of head's left side is, read at the head's own
  /// level (brackets inside count as one piece).
  enum class JsHeadStep : uint8_t {
    None,     // not in a for head's left side, or no longer valid there
    Start,    // right after the `(`
    Declared, // after `var`, `let` or `const`
    Bound,    // after the declared name or pattern
    Target,   // after something that can be assigned: `a`, `a.b`, `[a]`
    Operand,  // after an operand that cannot: `this`, `f()`, `"s"`
    Member    // after the `.` of a member access
  };
  /// An opened `(`: what it opens, and its parent's state when it opened.
  struct JsParen {
    uint32_t Parent;
    uint32_t SavedDepth;
    uint32_t OpenIndex;
    JsHeadStep SavedStep;
    bool StatementHead; // of an if, while, for or with
    bool ForHead;
  };
  /// The state after the token at Index (and up to the next record): the
  /// innermost open `(`, and in a for head its brackets open and step.
  struct JsHeadState {
    uint32_t Index;
    uint32_t Paren;
    uint32_t Depth;
    JsHeadStep Step;
  };
  static constexpr uint32_t NoJsParen = ~0u;
  /// Follows the parentheses of the tokens from the last one followed up to
  /// \p End (exclusive), recording each change of state.
  void followJsHeads(size_t End);
  /// Forgets what was followed from \p Index on: a merge has changed or
  /// removed those tokens.
  void rewindJsHeads(size_t Index) {
    if (JsHeadsFollowed > Index)
      rewindJsHeadsTo(Index);
    if (JsScopesFollowed > Index)
      rewindJsScopesTo(Index);
  }
  void rewindJsScopesTo(size_t Index);
  /// Whether `yield` at \p Index is a keyword: it is a name only in a
  /// function's body that is known to be no generator's. Outside every
  /// function body (where it could only be a name in a loose script) it is
  /// taken for a keyword, so that a generator whose heading was not read
  /// keeps its regular expressions whole.
  bool jsYieldIsKeyword(size_t Index);
  /// Whether the `{` at \p Index opens a generator's body: 1, another
  /// function's: 0, or no function's: -1.
  int jsFunctionBodyKind(size_t Index) const;
  /// The `<` that opens the angle brackets closed at \p I (a `>`, `>>` or
  /// `>>>`), looked for back to \p Floor, or none; \p I becomes its index.
  const FormatToken *jsAngleOpener(size_t &I, size_t Floor) const;
  /// The \p Open that opens the \p Close at \p I, looked for back to
  /// \p Floor, or none; \p I becomes its index.
  const FormatToken *jsOpenerBack(size_t &I, size_t Floor, tok::TokenKind Open,
                                  tok::TokenKind Close) const;
  void rewindJsHeadsTo(size_t Index);
  /// The state before the token at \p Index, which has been followed.
  JsHeadState jsHeadStateBefore(size_t Index) const;
  JsHeadStep nextJsHeadStep(JsHeadStep Step, const FormatToken &Tok) const;
  /// The last token before LexedTokens[\p I] that is no comment, at
  /// \p Floor or after; null when there is none, and \p I is then left at
  /// or below \p Floor. \p I is set to the token's index.
  const FormatToken *previousCode(size_t &I, size_t Floor) const;
  void resetLexer(unsigned Offset);

  const char *bufferStart() const { return RawLexer->getBufferStart(); }
  const char *bufferEnd() const { return RawLexer->getBufferEnd(); }
  unsigned offsetOf(const char *Ptr) const {
    return unsigned(Ptr - bufferStart());
  }
  /// Text of the token as it lies in the buffer.
  ovra::StringRef bufferTextOf(const Token &Raw) const;

  FormatToken *CurrentToken = nullptr;
  bool NextIsFirst = true;
  ovra::SmallVector<LexerState, 8> ModeStack;
  unsigned InputColumn;
  unsigned CarriedWhitespace = 0;
  /// The whitespace cut from a stray backslash, not yet folded; it is the
  /// start of the carried whitespace.
  ovra::StringRef CarriedBlanks;
  std::unique_ptr<Lexer> RawLexer;
  /// The raw token read last, whole: the tokens keep only what the
  /// formatter reads of it.
  Token LastRaw;
  const SourceManager &InputSources;
  FileID InputFile;
  const FormatStyle &LexStyle;
  LangOptions LangOpts; // the formatting language options, kept for resets
  IdentifierTable Identifiers;
  AdditionalKeywords Keywords;
  encoding::Encoding TextEncoding;
  /// The tokens, in chunks of tokens back to back, owned here; their side
  /// records are freed through the thread's table, and the tokens need no
  /// destructor but for them.
  struct TokenChunk {
    FormatToken *First;
    size_t Size;
  };
  /// In the order made, then (once lex() is done) by address.
  ovra::SmallVector<TokenChunk, 0> TokenChunks;
  bool TokenChunksSorted = false;
  /// The room left in the last chunk.
  FormatToken *TokenRoom = nullptr;
  size_t TokenRoomLeft = 0;
  void newTokenChunk();
  /// Frees the side records of the tokens.
  void releaseTokens();
  /// Flags the tokens of LexedTokens from the first not flagged up to
  /// \p End.
  void flagSettledTokens(size_t End);
  unsigned LineStartIndex = 0;
  ovra::SmallVector<FormatToken *, 16> LexedTokens;
  /// isOrdinary of the settled tokens of LexedTokens.
  ovra::SmallVector<bool, 0> OrdinaryFlags;
  bool UnendedBlockComment = false;
  /// How far back from the last token a merge may change a token's kind or
  /// type (or move it in the list).
  static constexpr size_t MergeReach = 8;
  ovra::SmallVector<IdentifierInfo *, 8> ForEachMacroIds;
  bool FormatOffActive = false;
  ovra::Regex BlockBeginPattern;
  ovra::Regex BlockEndPattern;
  /// JavaScript: the braces open at the last token, and the depths at
  /// which a class body's brace is open (private names are its members).
  unsigned JsBraceDepth = 0;
  ovra::SmallVector<unsigned, 8> JsClassBodyDepths;
  /// JavaScript: inside a class heading, after its first token, with the
  /// parentheses and square brackets, and the angle brackets, open in it.
  bool InJsClassHeading = false;
  bool JsHeadingStarted = false;
  unsigned JsHeadingBrackets = 0;
  unsigned JsHeadingAngles = 0;
  /// JavaScript: the conditional directives open, and the last `#` counted.
  unsigned JsOpenConditionals = 0;
  const FormatToken *JsCountedHash = nullptr;
  /// JavaScript: the parentheses seen before the last slash (all tokens
  /// before JsHeadsFollowed), and the changes of state they made, in token
  /// order: a slash after a statement's head or a for-of `of` is then known
  /// however long the head is.
  std::vector<JsParen> JsParens;
  std::vector<JsHeadState> JsHeadStates;
  size_t JsHeadsFollowed = 0;
  /// JavaScript: for each brace and interpolation open before
  /// JsScopesFollowed, whether `yield` is a keyword inside it.
  std::vector<bool> JsScopes;
  size_t JsScopesFollowed = 0;
  /// Each opening and closing of JsScopes, in token order, so that a
  /// rewind undoes only what the tokens from its index on did (a conflict
  /// marker rewinds its line; starting over would walk the file again).
  struct JsScopeChange {
    uint32_t Index;
    bool Opened;
    bool Generator;
  };
  std::vector<JsScopeChange> JsScopeChanges;

  /// The identifier named Text. A name has one entry for the table's life,
  /// and names repeat: each slot keeps the last name looked up through it,
  /// which answers most lookups without hashing the name.
  IdentifierInfo &lookUpIdentifier(ovra::StringRef Text);
  struct KnownIdentifier {
    const char *Data = nullptr;
    size_t Size = 0;
    IdentifierInfo *Info = nullptr;
  };
  KnownIdentifier KnownIdentifiers[256];
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_FORMATTOKENLEXER_H
