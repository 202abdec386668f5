//===- FormatToken.h - The token record of the formatting engine -*- C++ -*-=//
//
// A FormatToken is one input token with its preceding whitespace, widths and
// everything the parser, annotator and layout stages learn about it. Tokens
// live in the token lexer's arena for one pass and are never copied; every
// other component refers to them by plain pointers. A token owns its layout
// role and the heap storage of its small vectors.
//
// Also here: the syntactic token types, the additional keywords of the
// non-C++ languages and macro dialects, and the column layout of long
// braced lists.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_FORMATTOKEN_H
#define TRESK_ENGINE_FORMATTOKEN_H

#include "Basic/IdentifierTable.h"
#include "Basic/OperatorPrecedence.h"
#include "Basic/SourceLocation.h"
#include "Basic/TokenKinds.h"
#include "Foundation/Compiler.h"
#include "Foundation/STLExtras.h"
#include "Foundation/SmallPtrSet.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Lexer/Token.h"
#include "Style/Format.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace tresk {
namespace format {

class AnnotatedLine;
class ContinuationIndenter;
struct FormatToken;
struct LineState;

// ORDER TOKEN-TYPES: alphabetical; the values are the positions in this list.
#define TRESK_FORMAT_TOKEN_TYPES(TYPE)                                         \
  TYPE(ArrayInitializerLSquare)                                                \
  TYPE(ArraySubscriptLSquare)                                                  \
  TYPE(AttributeParen)                                                         \
  TYPE(BinaryOperator)                                                         \
  TYPE(BitFieldColon)                                                          \
  TYPE(BlockComment)                                                           \
  TYPE(CastRParen)                                                             \
  TYPE(ConditionalExpr)                                                        \
  TYPE(ConflictAlternative)                                                    \
  TYPE(ConflictEnd)                                                            \
  TYPE(ConflictStart)                                                          \
  TYPE(CtorInitializerColon)                                                   \
  TYPE(CtorInitializerComma)                                                   \
  TYPE(DesignatedInitializerLSquare)                                           \
  TYPE(DesignatedInitializerPeriod)                                            \
  TYPE(DictLiteral)                                                            \
  TYPE(ForEachMacro)                                                           \
  TYPE(FunctionAnnotationRParen)                                               \
  TYPE(FunctionDeclarationName)                                                \
  TYPE(FunctionLBrace)                                                         \
  TYPE(FunctionTypeLParen)                                                     \
  TYPE(ImplicitStringLiteral)                                                  \
  TYPE(InheritanceColon)                                                       \
  TYPE(InheritanceComma)                                                       \
  TYPE(InlineASMBrace)                                                         \
  TYPE(InlineASMColon)                                                         \
  TYPE(JavaAnnotation)                                                         \
  TYPE(JsComputedPropertyName)                                                 \
  TYPE(JsExponentiation)                                                       \
  TYPE(JsExponentiationEqual)                                                  \
  TYPE(JsFatArrow)                                                             \
  TYPE(JsNonNullAssertion)                                                     \
  TYPE(JsTypeColon)                                                            \
  TYPE(JsTypeOperator)                                                         \
  TYPE(JsTypeOptionalQuestion)                                                 \
  TYPE(LambdaArrow)                                                            \
  TYPE(LambdaLSquare)                                                          \
  TYPE(LeadingJavaAnnotation)                                                  \
  TYPE(LineComment)                                                            \
  TYPE(MacroBlockBegin)                                                        \
  TYPE(MacroBlockEnd)                                                          \
  TYPE(ObjCBlockLBrace)                                                        \
  TYPE(ObjCBlockLParen)                                                        \
  TYPE(ObjCDecl)                                                               \
  TYPE(ObjCForIn)                                                              \
  TYPE(ObjCMethodExpr)                                                         \
  TYPE(ObjCMethodSpecifier)                                                    \
  TYPE(ObjCProperty)                                                           \
  TYPE(ObjCStringLiteral)                                                      \
  TYPE(OverloadedOperator)                                                     \
  TYPE(OverloadedOperatorLParen)                                               \
  TYPE(PointerOrReference)                                                     \
  TYPE(PureVirtualSpecifier)                                                   \
  TYPE(RangeBasedForLoopColon)                                                 \
  TYPE(RegexLiteral)                                                           \
  TYPE(SelectorName)                                                           \
  TYPE(StartOfName)                                                            \
  TYPE(StructuredBindingLSquare)                                               \
  TYPE(TemplateCloser)                                                         \
  TYPE(TemplateOpener)                                                         \
  TYPE(TemplateString)                                                         \
  TYPE(TrailingAnnotation)                                                     \
  TYPE(TrailingReturnArrow)                                                    \
  TYPE(TrailingUnaryOperator)                                                  \
  TYPE(UnaryOperator)                                                          \
  TYPE(Unknown)

/// The syntactic role of a token.
enum class TokenType : uint8_t {
#define TRESK_FORMAT_TOKEN_TYPE_ENUM(Name) Name,
  TRESK_FORMAT_TOKEN_TYPES(TRESK_FORMAT_TOKEN_TYPE_ENUM)
#undef TRESK_FORMAT_TOKEN_TYPE_ENUM
};

/// Number of TokenType values (66).
constexpr unsigned NumTokenTypes = unsigned(TokenType::Unknown) + 1;

/// The enumerator's name, e.g. "TemplateOpener"; "<invalid>" out of range.
const char *getTokenTypeName(TokenType Type);

/// Classification of a `{` or `}`.
enum class BraceKind : uint8_t {
  Unknown = 0,
  Block = 1,     ///< encloses statements or declarations
  BracedInit = 2 ///< encloses an initializer list
};

/// The layout decision for the whitespace before a token.
enum class LayoutDecision : uint8_t {
  Undecided = 0, ///< the search may try both
  Continue = 1,  ///< no break before the token
  Break = 2      ///< a break before the token
};

/// How the parameters of a bracket were laid out in the input.
enum class PackingVerdict : uint8_t {
  BinPacked = 0,   ///< several parameters share a line, the list spans lines
  OnePerLine = 1,  ///< the list spans lines, one parameter per line
  Inconclusive = 2 ///< the list fits on one line
};

/// A special layout object attached to an opening bracket. The token owns
/// it; it is recreated for every annotation of the token's line.
class TokenLayoutRole {
public:
  virtual ~TokenLayoutRole();

  /// Computes the layout data once the line's widths are known.
  virtual void precomputeFormattingInfos(const FormatToken *Token) = 0;
  /// Called right after the opening token has been placed; returns a
  /// penalty.
  virtual unsigned formatFromToken(LineState &State,
                                   ContinuationIndenter *Indenter,
                                   bool DryRun) = 0;
  /// Called right after the token following the opening token has been
  /// placed; may place the list up to its closing bracket. Returns the
  /// penalty of what it placed.
  virtual unsigned formatAfterToken(LineState &State,
                                    ContinuationIndenter *Indenter,
                                    bool DryRun) = 0;
  /// Records one comma directly inside the bracket, in order.
  virtual void CommaFound(const FormatToken *Token) = 0;
};

/// Lays out a long braced list (or array initializer) in aligned columns.
/// The column layouts are computed once per annotation; the continuation
/// indenter only chooses among them during the search. The fields are
/// public so that the layout hooks and the tests can read them.
class CommaSeparatedList : public TokenLayoutRole {
public:
  /// One admissible column layout.
  struct ColumnFormat {
    unsigned ColumnCount = 0;
    /// Sum of the column widths plus one for each space between columns.
    unsigned RowWidth = 0;
    /// Lines needed.
    unsigned RowCount = 0;
    /// One entry per column; filled on first use by columnWidths() (a
    /// list of n items has about n layouts, and keeping every layout's
    /// widths would take memory quadratic in n).
    mutable ovra::SmallVector<unsigned, 8> ColumnWidths;
  };

  explicit CommaSeparatedList(const FormatStyle &Style) : ListStyle(Style) {}
  CommaSeparatedList(const CommaSeparatedList &) = delete;
  CommaSeparatedList &operator=(const CommaSeparatedList &) = delete;

  void precomputeFormattingInfos(const FormatToken *Token) override;
  // The two placement hooks drive the continuation indenter and are
  // defined beside it (CommaSeparatedListLayout.cpp).
  unsigned formatFromToken(LineState &State, ContinuationIndenter *Indenter,
                           bool DryRun) override;
  unsigned formatAfterToken(LineState &State, ContinuationIndenter *Indenter,
                            bool DryRun) override;
  void CommaFound(const FormatToken *Token) override {
    CommaTokens.push_back(Token);
  }

  /// The layout for a row that may use RoomLeft columns: walking from the
  /// most columns to the fewest, the first layout whose RowWidth fits (or
  /// that has one column) is taken, and each further fitting one replaces
  /// it unless it needs more rows, which ends the walk. Null when none
  /// fits.
  /// The chosen layout has its column widths filled in.
  const ColumnFormat *chooseColumnFormat(unsigned RoomLeft) const;

  /// The width of each of Format's columns.
  const ovra::SmallVectorImpl<unsigned> &
  columnWidths(const ColumnFormat &Format) const;

  const FormatStyle &ListStyle;
  /// The commas directly inside the bracket, in order.
  ovra::SmallVector<const FormatToken *, 8> CommaTokens;
  // Only braced lists get widths, and only those of five or more items get
  // layouts, while every bracket with a comma gets a list (2,200 at once
  // for the C++ headers): no inline room for them keeps the list at a third
  // of its size.
  /// Width of each item including its comma.
  ovra::SmallVector<unsigned, 0> ItemWidths;
  /// Width of each item up to the end of a trailing comment after it, as
  /// it is measured in the last column.
  ovra::SmallVector<unsigned, 0> EndOfLineItemWidths;
  /// Whether a break is required before each item.
  ovra::SmallVector<bool, 0> MustBreakBeforeItem;
  /// The admissible layouts that some room chooses, in increasing number
  /// of columns; any other admissible layout loses to one of them in every
  /// room, so leaving it out changes no choice (nor whether there is more
  /// than one).
  ovra::SmallVector<ColumnFormat, 0> Layouts;
  /// Some item begins with an opening brace.
  bool HasNestedBraces = false;

private:
  /// Fills Layouts from the item widths.
  void searchLayouts();
  /// Lays the items out in Columns columns: fills Widths (and MinWidths,
  /// when given) per column and returns the row count, or 0 when no row is
  /// complete.
  unsigned measureColumns(unsigned Columns,
                          ovra::SmallVectorImpl<unsigned> &Widths,
                          ovra::SmallVectorImpl<unsigned> *MinWidths) const;
};

/// The precedences of a token's virtual opening parentheses, as the token
/// gives them out: a read-only view. Nine in ten tokens have none and the
/// rest rarely more than two, so up to five levels below 32 are kept in one
/// 32-bit word of the token; a longer list (or a larger level) is kept in
/// its side record. Only what the engine uses of a vector is offered;
/// elements are read by value.
class PrecedenceList {
public:
  using LevelVector = ovra::SmallVector<prec::Level, 8>;

  class const_iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = prec::Level;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = prec::Level;

    const_iterator() = default;
    const_iterator(const PrecedenceList &List, unsigned Index)
        : Bits(List.Bits), Wide(List.Wide), Index(Index) {}
    prec::Level operator*() const { return PrecedenceList(Bits, Wide)[Index]; }
    const_iterator &operator++() {
      ++Index;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator Old = *this;
      ++Index;
      return Old;
    }
    const_iterator &operator--() {
      --Index;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator Old = *this;
      --Index;
      return Old;
    }
    bool operator==(const const_iterator &Other) const {
      return Index == Other.Index && Bits == Other.Bits && Wide == Other.Wide;
    }
    bool operator!=(const const_iterator &Other) const {
      return !(*this == Other);
    }

  private:
    // The view's own fields: iterators outlive the temporary view they came
    // from.
    uint32_t Bits = 0;
    const LevelVector *Wide = nullptr;
    unsigned Index = 0;
  };
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // The word: the size in bits 0-2 (InSideRecord when the list is kept
  // whole elsewhere), level I in the five bits from 3 + 5 * I.
  static constexpr uint32_t InSideRecord = 7;
  static constexpr unsigned MaxInline = 5;
  static constexpr unsigned LevelBits = 5;

  PrecedenceList() = default;
  PrecedenceList(uint32_t Bits, const LevelVector *Wide)
      : Bits(Bits), Wide(Wide) {}

  bool empty() const { return size() == 0; }
  unsigned size() const {
    return Bits == InSideRecord ? unsigned(Wide->size()) : Bits & 7;
  }
  prec::Level operator[](unsigned I) const {
    assert(I < size() && "index out of range");
    if (Bits == InSideRecord)
      return (*Wide)[I];
    return static_cast<prec::Level>((Bits >> (3 + LevelBits * I)) & 31);
  }
  prec::Level front() const { return (*this)[0]; }
  prec::Level back() const { return (*this)[size() - 1]; }

  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, size()); }
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(end());
  }
  const_reverse_iterator rend() const {
    return const_reverse_iterator(begin());
  }

private:
  uint32_t Bits = 0;
  const LevelVector *Wide = nullptr;
};

/// The token measures kept in 8 or 16 bits, with room for wider values in
/// the side record.
enum class Measure : uint8_t {
  NewlineCountBefore,
  SpacesBefore,
  FirstLineWidth,
  LengthFromLineStart,
  LastNewlinePos,
  ArgumentCount,
  SourceColumn,
  UnbreakableTailWidth,
  IndentDepth,
  BreakPenalty,
  FakeRParens,
  WhitespaceLength,
  NestingDepth,
  Count
};

/// What the formatter keeps of a raw token: its kind, location and data
/// pointer (the identifier record), in fourteen bytes. The length and the
/// flags serve only the token lexer, which reads them from its own raw
/// token.
class RawTokenRecord {
public:
  // Not a plain-old-data record, so that the token's next field may sit in
  // its tail padding.
  RawTokenRecord() {}
  RawTokenRecord(const RawTokenRecord &Other) = default;
  // Member by member: a copy of the whole record would write the measures
  // kept in its tail padding.
  RawTokenRecord &operator=(const RawTokenRecord &Other) {
    Data = Other.Data;
    Location = Other.Location;
    Kind = Other.Kind;
    return *this;
  }
  RawTokenRecord &operator=(const Token &Raw) {
    Data = Raw.getRawData();
    Location = Raw.getLocation();
    Kind = Raw.getKind();
    return *this;
  }

  /// Clears every field: kind unknown, invalid location, no data.
  void startToken() {
    Data = nullptr;
    Location = SourceLocation();
    Kind = tok::unknown;
  }

  tok::TokenKind getKind() const { return Kind; }
  void setKind(tok::TokenKind K) { Kind = K; }
  bool is(tok::TokenKind K) const { return Kind == K; }
  bool isNot(tok::TokenKind K) const { return Kind != K; }
  bool isAnyIdentifier() const { return tok::isAnyIdentifier(Kind); }

  SourceLocation getLocation() const { return Location; }
  void setLocation(SourceLocation L) { Location = L; }

  /// As the raw token answers: none for kinds whose data pointer is no
  /// identifier record.
  IdentifierInfo *getIdentifierInfo() const {
    if (Kind == tok::raw_identifier || tok::hasNoIdentifierRecord(Kind))
      return nullptr;
    return static_cast<IdentifierInfo *>(Data);
  }
  void setIdentifierInfo(IdentifierInfo *II) { Data = II; }

private:
  void *Data = nullptr;
  SourceLocation Location;
  tok::TokenKind Kind = tok::unknown;
};

/// A token's text: a view into the source buffer (or a merged token's
/// span of it) in twelve bytes, as no buffer reaches 4 GB. Reads as a
/// string reference; the members the engine uses are forwarded.
class TokenText {
public:
  // Not a plain-old-data record, so that the token's next field may sit in
  // its tail padding.
  TokenText() {}
  TokenText(ovra::StringRef S) { *this = S; }
  TokenText(const TokenText &Other) = default;
  // Member by member: a copy of the whole record would write the measures
  // kept in its tail padding.
  TokenText &operator=(const TokenText &Other) {
    Ptr = Other.Ptr;
    Length = Other.Length;
    return *this;
  }
  TokenText &operator=(ovra::StringRef S) {
    assert(S.size() <= UINT32_MAX && "a token text is shorter than 4 GB");
    Ptr = S.data();
    Length = uint32_t(S.size());
    return *this;
  }
  operator ovra::StringRef() const { return ovra::StringRef(Ptr, Length); }
  ovra::StringRef ref() const { return *this; }

  const char *data() const { return Ptr; }
  size_t size() const { return Length; }
  bool empty() const { return Length == 0; }
  const char *begin() const { return Ptr; }
  const char *end() const { return Ptr + Length; }
  char front() const { return ref().front(); }
  char back() const { return ref().back(); }
  char operator[](size_t I) const { return ref()[I]; }
  std::string str() const { return ref().str(); }
  explicit operator std::string() const { return str(); }
  bool startswith(ovra::StringRef Prefix) const {
    return ref().startswith(Prefix);
  }
  bool endswith(ovra::StringRef Suffix) const { return ref().endswith(Suffix); }
  bool contains(ovra::StringRef Other) const { return ref().contains(Other); }
  bool contains(char C) const { return ref().contains(C); }
  ovra::StringRef substr(size_t Start, size_t N = ovra::StringRef::npos) const {
    return ref().substr(Start, N);
  }
  ovra::StringRef drop_front(size_t N = 1) const { return ref().drop_front(N); }
  ovra::StringRef drop_back(size_t N = 1) const { return ref().drop_back(N); }
  size_t find(char C, size_t From = 0) const { return ref().find(C, From); }
  size_t find(ovra::StringRef Str, size_t From = 0) const {
    return ref().find(Str, From);
  }
  size_t rfind(char C, size_t From = ovra::StringRef::npos) const {
    return ref().rfind(C, From);
  }
  size_t rfind(ovra::StringRef Str) const { return ref().rfind(Str); }
  template <typename... Ts> auto split(Ts &&... Args) const {
    return ref().split(std::forward<Ts>(Args)...);
  }
  size_t find_last_not_of(ovra::StringRef Chars,
                          size_t From = ovra::StringRef::npos) const {
    return ref().find_last_not_of(Chars, From);
  }

private:
  const char *Ptr = nullptr;
  uint32_t Length = 0;
};

// Found by argument lookup, which the string reference's own comparisons
// are not for a token text.
inline bool operator==(const TokenText &A, ovra::StringRef B) {
  return A.ref() == B;
}
inline bool operator==(ovra::StringRef A, const TokenText &B) {
  return A == B.ref();
}
inline bool operator==(const TokenText &A, const TokenText &B) {
  return A.ref() == B.ref();
}
inline bool operator!=(const TokenText &A, ovra::StringRef B) {
  return !(A == B);
}
inline bool operator!=(ovra::StringRef A, const TokenText &B) {
  return !(A == B);
}
inline bool operator!=(const TokenText &A, const TokenText &B) {
  return !(A == B);
}

/// A token's link to another token of its line (Prev, Next,
/// MatchingBracket) in 32 bits: the distance in bytes from the link to the
/// token it names, 0 for none. Tokens are lexed back to back into large
/// blocks, so nearly every link fits; one that does not (the tokens lie in
/// different blocks, or were made elsewhere) keeps the whole pointer in the
/// token's side record. It reads and writes as a token pointer. It cannot be
/// copied, as a distance means something only where the link lies: copy
/// it out as a FormatToken pointer.
template <unsigned Which> class TokenLink {
  // Only a token holds links: a far write goes to the side record of the
  // token the link lies in.
  friend struct TokenLinks;
  TokenLink() = default;

public:
  TokenLink(const TokenLink &) = delete;
  TokenLink &operator=(const TokenLink &Other) { return *this = Other.get(); }
  TokenLink &operator=(std::nullptr_t) {
    Distance = 0;
    return *this;
  }
  inline TokenLink &operator=(FormatToken *Token);

  inline FormatToken *get() const;
  operator FormatToken *() const { return get(); }
  // A far link is never null (a null target is always stored as 0), so a
  // test needs no sum.
  explicit operator bool() const { return Distance != 0; }
  FormatToken *operator->() const { return get(); }
  FormatToken &operator*() const { return *get(); }

private:
  friend struct FormatToken;
  // Links lie at multiples of four bytes in a token and tokens start at
  // multiples of eight, so a distance taken from two bytes past the link is
  // 2 modulo 4: never 0 (no link) nor Far (a link kept whole).
  static constexpr int32_t Far = INT32_MIN;
  inline FormatToken *owner() const;
  // Out of line: the writes that fit take no call, and their callers no
  // frame.
  __attribute__((noinline)) void assignFar(FormatToken *Token);
  const char *base() const { return reinterpret_cast<const char *>(this) + 2; }
  int32_t Distance = 0;
};

/// The links, the first base of FormatToken, so that a link finds its
/// token (and its side record) from its own address.
struct TokenLinks {
protected:
  TokenLinks() = default;
  TokenLinks(const TokenLinks &) = delete;
  TokenLinks &operator=(const TokenLinks &) = delete;

public:
  TokenLink<0> MatchingBracket;
  /// Previous and next token of the same line.
  TokenLink<1> Prev;
  TokenLink<2> Next;
};

/// What few tokens of a pass carry (about one in twenty): nested lines, a
/// layout role, the last line's width of a text spanning lines, the
/// Objective-C selector width, the count of block arguments, the chain of
/// equal-precedence operators, measures too wide for their fields and long
/// lists of virtual opening parentheses. A token gets the record with the first
/// such value that is not the default and keeps it to its end, so a token that
/// had one gets it again in the next run.
struct TokenSideRecord {
  using LineVector = ovra::SmallVector<AnnotatedLine *, 2>;

  std::unique_ptr<LineVector> ChildLines;
  /// The whole values of the measures too large for the token's fields,
  /// by Measure; made with the first such value.
  std::unique_ptr<unsigned[]> WideMeasures;
  /// The virtual opening parentheses of a token with more than fit its
  /// word; kept (cleared) for the next run.
  std::unique_ptr<PrecedenceList::LevelVector> FakeLParens;
  std::unique_ptr<TokenLayoutRole> LayoutRole;
  FormatToken *NextOperatorToken = nullptr;
  /// The links too far for their distance, by link; made with the first.
  std::unique_ptr<FormatToken *[]> FarLinks;
  unsigned LastLineWidth = 0;
  unsigned LongestSelectorWidth = 0;
  unsigned BlockArgumentCount = 0;
  unsigned OperatorPos = 0;
  /// The token that has the record: a lexer frees its tokens' records
  /// from the table without reading the tokens.
  const FormatToken *Owner = nullptr;

  /// What a token without child lines reads as a vector.
  static const LineVector NoChildLines;
};

/// The lines nested in a token, as FormatToken::childLines() returns them:
/// a read-only range, also usable as the constant small vector the line
/// formatter takes. A token without child lines costs a null test.
class ChildLineRange {
public:
  explicit ChildLineRange(const TokenSideRecord::LineVector *Lines)
      : Lines(Lines) {}

  bool empty() const { return size() == 0; }
  size_t size() const { return Lines ? Lines->size() : 0; }
  AnnotatedLine *operator[](size_t I) const {
    assert(I < size() && "index out of range");
    return (*Lines)[I];
  }
  AnnotatedLine *front() const { return (*this)[0]; }
  AnnotatedLine *back() const { return (*this)[size() - 1]; }
  AnnotatedLine *const *data() const { return Lines ? Lines->data() : nullptr; }
  AnnotatedLine *const *begin() const { return data(); }
  AnnotatedLine *const *end() const { return data() + size(); }

  operator const ovra::SmallVectorImpl<AnnotatedLine *> &() const {
    return Lines ? *Lines : TokenSideRecord::NoChildLines;
  }

private:
  const TokenSideRecord::LineVector *Lines;
};

/// One token of a pass. The initial values are part of the contract with
/// every engine stage. Tokens dominate a pass's memory, so the fields are
/// grouped to leave no padding (72 bytes), the links to other tokens are
/// 32-bit distances, the flags, the small enums, the bind strength and
/// two measures share one word, the measures take 8 or 16 bits each (two
/// of them in the raw token's tail padding, three in the text's), and
/// what few tokens set, wide values included, sits in a side record that
/// the token finds by a 32-bit slot.
struct FormatToken : TokenLinks {
  // Bit-fields take no default member initializers before C++20: the
  // flags and the small enums start at their defaults here.
  FormatToken()
      : EndsTemplateDeclaration(false), InMultiVarDeclaration(false),
        StartsBinaryExpr(false), EndsBinaryExpr(false),
        PackingState(PackingVerdict::Inconclusive), BreakBeforeRequired(false),
        BreakBeforeAllowed(false), EnclosingBracketKind(tok::unknown),
        Brace(BraceKind::Unknown), BreakDecision(LayoutDecision::Undecided),
        Frozen(false), HasUnescapedNewlineBefore(false), SpansLines(false),
        FirstInFile(false), UnterminatedLiteral(false),
        ContinuesCommentSection(false), BindStrength(0) {}
  // Tokens are referred to by pointer from everywhere; a copy would be a
  // second identity.
  FormatToken(const FormatToken &) = delete;
  FormatToken &operator=(const FormatToken &) = delete;
  ~FormatToken() {
    if (SideIndex)
      releaseSideRecord();
  }

private:
  /// Precedences of the virtual opening parentheses before the token, in
  /// PrecedenceList's word. Right after the links, which take 12 bytes.
  uint32_t FakeLParenBits = 0;

public:
  /// The token as the raw lexer produced it; the token lexer may change its
  /// kind, location and identifier handle.
  // Its tail padding takes two measures.
  [[no_unique_address]] RawTokenRecord RawToken;

private:
  // The measures are kept in 8 bits, or 16 for the three that often pass
  // 255 (the unbroken length of a line, the input column, which passes it
  // on every long line, and the break penalty, which takes the style's
  // penalties); a value of the field's largest or more (a very long line
  // or token, many blank lines, a large style option, brackets nested past
  // 254 in one line) is kept whole in the side record and the field holds
  // its largest. The getters below give the whole value.
  uint8_t NewlineCountBefore8 = 0;
  uint8_t SpacesBefore8 = 0;

public:
  /// A view into the source buffer, also for merged tokens.
  // Its tail padding takes three measures.
  [[no_unique_address]] TokenText Text;

private:
  uint16_t SourceColumn16 = 0;
  uint8_t WhitespaceLength8 = 0;
  uint8_t FirstLineWidth8 = 0;

public:
  // One word: the syntactic type, the flags, the small enums, two measures
  // and the bind strength, whose range the annotator bounds. The type is
  // the first byte; the flags annotation clears for every token share the
  // second with the two break permissions it writes; the nesting depth,
  // read by many rules, and the unbreakable tail's width take a byte each;
  // the bind strength takes the top bits.
  TokenType SyntacticType = TokenType::Unknown;
  /// The closing angle bracket of a template parameter list.
  bool EndsTemplateDeclaration : 1;
  /// Part of a declaration of several variables.
  bool InMultiVarDeclaration : 1;
  bool StartsBinaryExpr : 1;
  bool EndsBinaryExpr : 1;
  PackingVerdict PackingState : 2;
  /// A line break before the token is mandatory.
  bool BreakBeforeRequired : 1;
  /// A line break before the token is permitted.
  bool BreakBeforeAllowed : 1;

private:
  uint8_t NestingDepth8 = 0;
  uint8_t UnbreakableTailWidth8 = 0;

public:
  /// Kind of the innermost opening bracket enclosing the token (every
  /// token kind fits the nine bits).
  tok::TokenKind EnclosingBracketKind : 9;
  BraceKind Brace : 2;
  LayoutDecision BreakDecision : 2;
  /// The whitespace before the token is final.
  bool Frozen : 1;
  /// The last newline before the token is not escaped by a backslash.
  bool HasUnescapedNewlineBefore : 1;
  /// The text contains a newline.
  bool SpansLines : 1;
  /// The first token produced for the buffer.
  bool FirstInFile : 1;
  /// A string literal whose closing quote is missing.
  bool UnterminatedLiteral : 1;
  /// A line comment continuing the section of the line comment before it.
  bool ContinuesCommentSection : 1;
  // The annotator's nesting is bounded: a line whose token calls nest past
  // 512 is given up, and each context (opening bracket) costs one such
  // call, so a token has at most 513 enclosing brackets, and its bind
  // strength, 1 plus at most 12 per bracket, stays below 6,160, which the
  // width below holds.
  /// Binding strength from the enclosing brackets.
  unsigned BindStrength : 13;

private:
  // The whitespace is kept as its start and its length (a measure).
  SourceLocation WhitespaceStart;
  /// The side record's slot in this thread's table, 0 for none.
  uint32_t SideIndex = 0;
  uint16_t LengthFromLineStart16 = 0;
  uint16_t BreakPenalty16 = 0;
  uint8_t IndentDepth8 = 0;
  uint8_t FakeRParens8 = 0;
  uint8_t ArgumentCount8 = 0;
  uint8_t LastNewlinePos8 = 0;

public:
  /// Links Left->Next to Right and Right->Prev to Left with one test of
  /// their distance (lines are linked anew in every run).
  static void linkAdjacent(FormatToken &Left, FormatToken &Right) {
    const intptr_t D = intptr_t(reinterpret_cast<uintptr_t>(&Right) -
                                reinterpret_cast<uintptr_t>(&Left));
    // Both distances fit when D does with room for the links' offsets.
    if (__builtin_expect(uint64_t(D) + (uint64_t(1) << 31) - 16 <
                             (uint64_t(1) << 32) - 32,
                         1)) {
      Left.Next.Distance = int32_t(D - int32_t(offsetof(TokenLinks, Next) + 2));
      Right.Prev.Distance =
          int32_t(-D - int32_t(offsetof(TokenLinks, Prev) + 2));
    } else {
      Left.Next = &Right;
      Right.Prev = &Left;
    }
  }

  /// As linkAdjacent, without the test: the distances are right when the
  /// returned word is below NearPairs, and a line's words can be or-ed
  /// together and tested once (then linkAdjacent where the test fails).
  static uint64_t linkAdjacentUnchecked(FormatToken &Left, FormatToken &Right) {
    const uint64_t D = uint64_t(reinterpret_cast<uintptr_t>(&Right) -
                                reinterpret_cast<uintptr_t>(&Left));
    Left.Next.Distance =
        int32_t(uint32_t(D) - uint32_t(offsetof(TokenLinks, Next) + 2));
    Right.Prev.Distance =
        int32_t(uint32_t(-D) - uint32_t(offsetof(TokenLinks, Prev) + 2));
    // Below 2^31 exactly when D lies within 1 GB either way, where both
    // distances fit; so is an or of such words.
    return D + (uint64_t(1) << 30);
  }
  static constexpr uint64_t NearPairs = uint64_t(1) << 31;

  /// The whitespace before the token, up to its first character.
  SourceRange whitespaceBefore() const {
    return SourceRange(WhitespaceStart,
                       SourceLocation::getFromRawEncoding(
                           WhitespaceStart.getRawEncoding() +
                           (WhitespaceLength8 != wideMeasure<uint8_t>()
                                ? unsigned(WhitespaceLength8)
                                : wideWhitespaceLength())));
  }
  void setWhitespaceBefore(SourceRange Range) {
    WhitespaceStart = Range.getBegin();
    // Any pair of locations comes back as it was.
    setMeasure(WhitespaceLength8, Measure::WhitespaceLength,
               Range.getEnd().getRawEncoding() -
                   Range.getBegin().getRawEncoding());
  }

  /// Precedences of the virtual opening parentheses before the token.
  PrecedenceList fakeLParens() const {
    return PrecedenceList(FakeLParenBits,
                          FakeLParenBits == PrecedenceList::InSideRecord
                              ? sideAt().FakeLParens.get()
                              : nullptr);
  }
  void addFakeLParen(prec::Level Level) {
    const unsigned N = FakeLParenBits & 7;
    if (N < PrecedenceList::MaxInline && unsigned(Level) < 32)
      FakeLParenBits = (FakeLParenBits & ~7u) | (N + 1) |
                       (unsigned(Level) << (3 + PrecedenceList::LevelBits * N));
    else
      addWideFakeLParen(Level);
  }
  void clearFakeLParens() { FakeLParenBits = 0; }

  // The measures, whole whatever their size.

  /// Newline characters in the whitespace before the token (escaped ones
  /// included).
  unsigned newlineCountBefore() const {
    return measure(NewlineCountBefore8, Measure::NewlineCountBefore);
  }
  void setNewlineCountBefore(unsigned Value) {
    setMeasure(NewlineCountBefore8, Measure::NewlineCountBefore, Value);
  }
  /// Offset from the start of WhitespaceBefore just past its last line
  /// break.
  unsigned lastNewlinePos() const {
    return measure(LastNewlinePos8, Measure::LastNewlinePos);
  }
  void setLastNewlinePos(unsigned Value) {
    setMeasure(LastNewlinePos8, Measure::LastNewlinePos, Value);
  }
  /// Display width of the text, or of its first line when it spans lines.
  unsigned firstLineWidth() const {
    return measure(FirstLineWidth8, Measure::FirstLineWidth);
  }
  void setFirstLineWidth(unsigned Value) {
    setMeasure(FirstLineWidth8, Measure::FirstLineWidth, Value);
  }
  /// Spaces before the token when it stays on its predecessor's line.
  unsigned spacesBefore() const {
    return measure(SpacesBefore8, Measure::SpacesBefore);
  }
  void setSpacesBefore(unsigned Value) {
    setMeasure(SpacesBefore8, Measure::SpacesBefore, Value);
  }
  /// For an opening bracket: parameters or elements it encloses.
  unsigned argumentCount() const {
    return measure(ArgumentCount8, Measure::ArgumentCount);
  }
  void setArgumentCount(unsigned Value) {
    setMeasure(ArgumentCount8, Measure::ArgumentCount, Value);
  }
  /// Width of the line up to and including this token, unbroken.
  unsigned lengthFromLineStart() const {
    return measure(LengthFromLineStart16, Measure::LengthFromLineStart);
  }
  void setLengthFromLineStart(unsigned Value) {
    setMeasure(LengthFromLineStart16, Measure::LengthFromLineStart, Value);
  }
  /// Input column of the first character (tabs expanded).
  unsigned sourceColumn() const {
    return measure(SourceColumn16, Measure::SourceColumn);
  }
  void setSourceColumn(unsigned Value) {
    setMeasure(SourceColumn16, Measure::SourceColumn, Value);
  }
  /// Bracket nesting depth within the line.
  unsigned nestingDepth() const {
    return measure(NestingDepth8, Measure::NestingDepth);
  }
  void setNestingDepth(unsigned Value) {
    setMeasure(NestingDepth8, Measure::NestingDepth, Value);
  }
  /// Width of the following tokens that must stay on this token's line.
  unsigned unbreakableTailWidth() const {
    return measure(UnbreakableTailWidth8, Measure::UnbreakableTailWidth);
  }
  void setUnbreakableTailWidth(unsigned Value) {
    setMeasure(UnbreakableTailWidth8, Measure::UnbreakableTailWidth, Value);
  }
  /// Block nesting level used to indent nested blocks.
  unsigned indentDepth() const {
    return measure(IndentDepth8, Measure::IndentDepth);
  }
  void setIndentDepth(unsigned Value) {
    setMeasure(IndentDepth8, Measure::IndentDepth, Value);
  }
  /// Penalty of a line break before the token.
  unsigned breakPenalty() const {
    return measure(BreakPenalty16, Measure::BreakPenalty);
  }
  void setBreakPenalty(unsigned Value) {
    setMeasure(BreakPenalty16, Measure::BreakPenalty, Value);
  }
  /// Virtual closing parentheses after the token.
  unsigned fakeRParens() const {
    return measure(FakeRParens8, Measure::FakeRParens);
  }
  void setFakeRParens(unsigned Value) {
    setMeasure(FakeRParens8, Measure::FakeRParens, Value);
  }

  // What few tokens set, in the token's side record. A read gives the
  // default while the token has no record; a write of the default makes
  // none.

  /// Lines nested in this token (blocks inside the line).
  ChildLineRange childLines() const {
    return ChildLineRange(SideIndex ? sideAt().ChildLines.get() : nullptr);
  }
  void addChildLine(AnnotatedLine *Line) {
    std::unique_ptr<TokenSideRecord::LineVector> &Lines =
        makeSideRecord().ChildLines;
    if (!Lines)
      Lines = std::make_unique<TokenSideRecord::LineVector>();
    Lines->push_back(Line);
  }
  /// Keeps the heap list: a token that had child lines gets them again in
  /// the next run.
  void clearChildLines() {
    if (SideIndex && sideAt().ChildLines)
      sideAt().ChildLines->clear();
  }

  /// Special layout object of an opening bracket.
  TokenLayoutRole *layoutRole() const {
    return SideIndex ? sideAt().LayoutRole.get() : nullptr;
  }
  /// Takes \p Role in place of the current one, which goes; dropping the
  /// role keeps the record.
  void setLayoutRole(std::unique_ptr<TokenLayoutRole> Role) {
    if (SideIndex || Role)
      makeSideRecord().LayoutRole = std::move(Role);
  }
  /// Drops the role (the common write: every run clears it) with no
  /// owning temporary to build and destroy.
  void setLayoutRole(std::nullptr_t) {
    if (SideIndex)
      sideAt().LayoutRole.reset();
  }

  /// Display width of the last line of a spanning text, from column 0.
  unsigned lastLineWidth() const {
    return SideIndex ? sideAt().LastLineWidth : 0;
  }
  void setLastLineWidth(unsigned Width) {
    if (SideIndex || Width != 0)
      makeSideRecord().LastLineWidth = Width;
  }

  /// Longest Objective-C selector part in the bracket this token opens.
  unsigned longestSelectorWidth() const {
    return SideIndex ? sideAt().LongestSelectorWidth : 0;
  }
  void setLongestSelectorWidth(unsigned Width) {
    if (SideIndex || Width != 0)
      makeSideRecord().LongestSelectorWidth = Width;
  }

  /// For an opening bracket: those parameters that are nested blocks.
  unsigned blockArgumentCount() const {
    return SideIndex ? sideAt().BlockArgumentCount : 0;
  }
  void setBlockArgumentCount(unsigned Count) {
    if (SideIndex || Count != 0)
      makeSideRecord().BlockArgumentCount = Count;
  }

  /// Index among the operators of equal precedence in the expression.
  unsigned operatorPos() const { return SideIndex ? sideAt().OperatorPos : 0; }
  void setOperatorPos(unsigned Pos) {
    if (SideIndex || Pos != 0)
      makeSideRecord().OperatorPos = Pos;
  }

  /// Next operator of equal precedence in the same expression.
  FormatToken *nextOperatorToken() const {
    return SideIndex ? sideAt().NextOperatorToken : nullptr;
  }
  void setNextOperatorToken(FormatToken *Token) {
    if (SideIndex || Token)
      makeSideRecord().NextOperatorToken = Token;
  }

  /// Drops the role and clears the operator chain, the block argument
  /// count and the selector width, as annotation does for every run, with
  /// one look-up of the record.
  void clearAnnotatedSideFields() {
    if (!SideIndex)
      return;
    TokenSideRecord &S = sideAt();
    S.LayoutRole.reset();
    S.BlockArgumentCount = 0;
    S.LongestSelectorWidth = 0;
    S.OperatorPos = 0;
    S.NextOperatorToken = nullptr;
  }

  /// The side record, or null while the token has none.
  const TokenSideRecord *sideRecord() const { return side(); }

  /// Whether any token of this thread has a side record.
  static bool anySideRecords() { return SideRecords != nullptr; }
  /// The slots of the thread's table a walk of it reads.
  static uint32_t sideRecordSlots();
  /// Frees the side records of the tokens \p Owns accepts, which then go
  /// without their destructors (nothing else of a token needs one): one
  /// walk of the thread's table, a slot per record, in place of a read of
  /// every token.
  static void
  releaseSideRecordsOf(ovra::function_ref<bool(const FormatToken *)> Owns);

  // Kind, type and identifier queries.

  tok::TokenKind getKind() const { return RawToken.getKind(); }
  void setKind(tok::TokenKind Kind) { RawToken.setKind(Kind); }
  /// The identifier handle; none for end of file and literals, whatever the
  /// raw token holds.
  IdentifierInfo *getIdentifier() const {
    tok::TokenKind Kind = getKind();
    if (Kind == tok::eof || tok::isLiteral(Kind))
      return nullptr;
    return RawToken.getIdentifierInfo();
  }

  bool is(tok::TokenKind Kind) const { return getKind() == Kind; }
  bool is(TokenType Type) const { return SyntacticType == Type; }
  bool is(const IdentifierInfo *II) const {
    return II && getIdentifier() == II;
  }
  template <typename T> bool isNot(T Value) const { return !is(Value); }
  template <typename T> bool isOneOf(T Value) const { return is(Value); }
  template <typename T, typename U, typename... Ts>
  bool isOneOf(T First, U Second, Ts... Rest) const {
    return is(First) || isOneOf(Second, Rest...);
  }

  bool isStringLiteral() const { return tok::isStringLiteral(getKind()); }
  bool isObjCAtKeyword(tok::ObjCKeywordKind Kind) const {
    IdentifierInfo *II = getIdentifier();
    return II && II->getObjCKeywordID() == Kind;
  }
  /// The preprocessor keyword of the identifier (pp_not_keyword without
  /// one).
  tok::PPKeywordKind getPPKeywordID() const {
    IdentifierInfo *II = getIdentifier();
    return II ? II->getPPKeywordID() : tok::pp_not_keyword;
  }
  /// Where the token's text starts (past a stripped backslash-newline).
  SourceLocation getStartOfNonWhitespace() const {
    return whitespaceBefore().getEnd();
  }

  // Shared predicates.

  /// A comment that is a line comment or ends its line. The type is
  /// tested last: annotation asks this of tokens it has not typed yet, and
  /// a line is kept for the next run only where such reads hold again.
  bool isTrailingComment() const {
    return is(tok::comment) && (!Next || Next->newlineCountBefore() > 0 ||
                                is(TokenType::LineComment));
  }
  /// Prev (or Next) skipping comments; null when the line ends. A lone
  /// comment is stepped over here; a run of them is left to a call, which
  /// counts what it steps over without a cost to the common case.
  FormatToken *getPreviousNonComment() const {
    FormatToken *Tok = Prev;
    if (Tok && Tok->is(tok::comment)) {
      Tok = Tok->Prev;
      if (Tok && Tok->is(tok::comment))
        return skipCommentRun(Tok, /*Forward=*/false);
    }
    return Tok;
  }
  FormatToken *getNextNonComment() const {
    FormatToken *Tok = Next;
    if (Tok && Tok->is(tok::comment)) {
      Tok = Tok->Next;
      if (Tok && Tok->is(tok::comment))
        return skipCommentRun(Tok, /*Forward=*/true);
    }
    return Tok;
  }
  /// The first token from Tok, a comment, on along Next (Prev) that is
  /// not a comment, or null; counts the comments stepped over.
  OVRA_ATTRIBUTE_NOINLINE static FormatToken *skipCommentRun(FormatToken *Tok,
                                                             bool Forward);
  /// Comments in runs of two or more that the two walks above and
  /// firstNonComment of a line stepped over on this thread since the last
  /// call (for tests of the work on long runs of comments: a walk of the
  /// whole run for each comment in it shows as a square of the run).
  static size_t takeCommentsSkipped() {
    size_t Count = CommentsSkipped;
    CommentsSkipped = 0;
    return Count;
  }
  static inline thread_local size_t CommentsSkipped = 0;
  /// The kind's binary precedence (`>` an operator, C++11 rules) is above
  /// the comma level.
  bool isBinaryOperator() const {
    return getBinOpPrecedence(getKind(), /*GreaterThanIsOperator=*/true,
                              /*CXX11=*/true) > prec::Comma;
  }
  bool opensScope() const {
    return isOneOf(tok::l_paren, tok::l_square, tok::l_brace,
                   TokenType::TemplateOpener) ||
           (is(TokenType::TemplateString) && Text.endswith("${"));
  }
  bool closesScope() const {
    return isOneOf(tok::r_paren, tok::r_square, tok::r_brace,
                   TokenType::TemplateCloser) ||
           (is(TokenType::TemplateString) && Text.startswith("}"));
  }
  /// A "<" whose ">" is followed by "(": the type arguments of a call, as
  /// in the decorator `@a<T>(1)` (a generic method's type parameters, as in
  /// `@Override <T> void f()`, are followed by its return type).
  bool opensCallTypeArguments() const {
    return is(TokenType::TemplateOpener) && MatchingBracket &&
           MatchingBracket->Next && MatchingBracket->Next->is(tok::l_paren);
  }
  bool isMemberAccess() const {
    return isOneOf(tok::period, tok::arrow, tok::arrowstar) &&
           !isOneOf(TokenType::DesignatedInitializerPeriod,
                    TokenType::TrailingReturnArrow, TokenType::LambdaArrow);
  }
  /// A string literal whose content, quotes dropped and blanks trimmed, is
  /// longer than one character and ends in `:` or `=`.
  bool isLabelString() const;
  /// Whether the text starts where Before's ends, or past escaped line
  /// breaks alone: the preprocessor splices those away, so the two touch.
  bool followsDirectly(const FormatToken &Before) const;
  bool isFunctionLikeKeyword() const;
  bool isSimpleTypeSpecifier() const;
  // Inline: asked of every token twice over while lines are laid out.
  bool opensBlockOrBlockTypeList(const FormatStyle &Style) const {
    if (is(TokenType::TemplateString) && Text.endswith("${"))
      return true;
    if (is(TokenType::ArrayInitializerLSquare))
      return true;
    if (is(tok::l_brace))
      return Brace == BraceKind::Block || is(TokenType::DictLiteral) ||
             (!Style.Cpp11BracedListStyle && nestingDepth() == 0);
    if (is(tok::less))
      return Style.Language == FormatStyle::LanguageKind::Proto ||
             Style.Language == FormatStyle::LanguageKind::TextProto;
    return false;
  }
  bool closesBlockOrBlockTypeList(const FormatStyle &Style) const {
    if (is(TokenType::TemplateString) && Text.startswith("}"))
      return true;
    return MatchingBracket && MatchingBracket->opensBlockOrBlockTypeList(Style);
  }

private:
  TokenSideRecord &makeSideRecord() {
    if (!SideIndex)
      newSideRecord();
    return sideAt();
  }

  /// The field's value that says the whole value is in the side record.
  template <typename T> static constexpr T wideMeasure() { return T(~T(0)); }
  template <typename T> unsigned measure(T Narrow, Measure Which) const {
    if (Narrow != wideMeasure<T>())
      return Narrow;
    return sideAt().WideMeasures[unsigned(Which)];
  }
  template <typename T>
  void setMeasure(T &Narrow, Measure Which, unsigned Value) {
    if (Value < wideMeasure<T>()) {
      Narrow = T(Value);
    } else {
      setWideMeasure(Which, Value);
      Narrow = wideMeasure<T>();
    }
  }
  void setWideMeasure(Measure Which, unsigned Value);
  // Out of line: the whitespace is read by many sorts and scans that
  // inline the reads of lengths that fit.
  __attribute__((noinline)) unsigned wideWhitespaceLength() const;

  template <unsigned Which> friend class TokenLink;
  FormatToken *farLink(unsigned Which) const {
    return sideAt().FarLinks[Which];
  }
  void setFarLink(unsigned Which, FormatToken *Token);
  void addWideFakeLParen(prec::Level Level);

  /// The side record, or null while the token has none.
  TokenSideRecord *side() const {
    return SideIndex ? SideRecords[SideIndex] : nullptr;
  }
  /// The side record of a token known to have one.
  TokenSideRecord &sideAt() const { return *SideRecords[SideIndex]; }
  /// Makes a record and takes a slot for it.
  __attribute__((noinline)) void newSideRecord();
  void releaseSideRecord();
  /// Frees the record in \p Slot; false when it was the thread's last, and
  /// the table went with it.
  static bool releaseSlot(uint32_t Slot);

  // What few tokens set sits in records kept by slot in one table for the
  // thread (a token needs 32 bits to find its record, not a pointer's 64),
  // so a token is made, used and destroyed on one thread, as a pass's
  // tokens are. Slot 0 is never handed out; the table goes with the
  // thread's last record.
  static __thread TokenSideRecord **SideRecords;
};

template <unsigned Which> FormatToken *TokenLink<Which>::owner() const {
  static_assert(offsetof(TokenLinks, MatchingBracket) == 0 &&
                    offsetof(TokenLinks, Prev) == sizeof(int32_t) &&
                    offsetof(TokenLinks, Next) == 2 * sizeof(int32_t),
                "each link lies at its index");
  const char *Links =
      reinterpret_cast<const char *>(this) - Which * sizeof(int32_t);
  return static_cast<FormatToken *>(
      const_cast<TokenLinks *>(reinterpret_cast<const TokenLinks *>(Links)));
}

static_assert(alignof(FormatToken) % 4 == 0 && alignof(TokenLinks) == 4,
              "every distance is 2 modulo 4");

template <unsigned Which> FormatToken *TokenLink<Which>::get() const {
  // One test for both of the values that are no distance.
  if (__builtin_expect((Distance & 3) == 0, 0))
    return Distance == 0 ? nullptr : owner()->farLink(Which);
  FormatToken *Target = reinterpret_cast<FormatToken *>(
      reinterpret_cast<uintptr_t>(base()) + uintptr_t(intptr_t(Distance)));
  // A distance always names a token, so a caller's null test after a near
  // read folds away (the walks to the end of a line).
  if (!Target)
    __builtin_unreachable();
  return Target;
}

template <unsigned Which>
TokenLink<Which> &TokenLink<Which>::operator=(FormatToken *Token) {
  // Addresses are taken as plain numbers: the round trip is all that is
  // asked of them. A null target is never a distance, even one that fits (a
  // link below 2 GB).
  constexpr uintptr_t Offset = offsetof(TokenLinks, Prev);
  if (Which == 1 &&
      reinterpret_cast<uintptr_t>(Token) + sizeof(FormatToken) + Offset ==
          reinterpret_cast<uintptr_t>(this)) {
    // The parser links nearly every token to the one lexed just before it:
    // a constant distance, with no range test.
    Distance = -int32_t(sizeof(FormatToken) + Offset + 2);
    return *this;
  }
  const intptr_t D = intptr_t(reinterpret_cast<uintptr_t>(Token) -
                              reinterpret_cast<uintptr_t>(base()));
  if (__builtin_expect(Token && D == intptr_t(int32_t(D)), 1))
    Distance = int32_t(D);
  else
    assignFar(Token);
  return *this;
}

template <unsigned Which> void TokenLink<Which>::assignFar(FormatToken *Token) {
  if (!Token) {
    Distance = 0;
    return;
  }
  owner()->setFarLink(Which, Token);
  Distance = Far;
}

/// The handles of words that are keywords only in some languages or macro
/// dialects. One per pass, built on the token lexer's identifier table, so
/// a token is such a keyword when its identifier handle is the member.
struct AdditionalKeywords {
  explicit AdditionalKeywords(IdentifierTable &Identifiers);
  AdditionalKeywords(const AdditionalKeywords &) = delete;
  AdditionalKeywords &operator=(const AdditionalKeywords &) = delete;

  /// One of the JavaScript-only handles below.
  bool isJsOnlyKeyword(const IdentifierInfo *II) const {
    return JsOnlyKeywords.count(II) != 0;
  }

  // ORDER ADDITIONAL-KEYWORDS
  IdentifierInfo *kw_final;
  IdentifierInfo *kw_override;
  IdentifierInfo *kw_in;
  IdentifierInfo *kw_of;
  IdentifierInfo *kw_CF_ENUM;
  IdentifierInfo *kw_CF_OPTIONS;
  IdentifierInfo *kw_NS_ENUM;
  IdentifierInfo *kw_NS_OPTIONS;
  IdentifierInfo *kw___except;
  IdentifierInfo *kw___has_include;
  IdentifierInfo *kw___has_include_next;

  // JavaScript.
  IdentifierInfo *kw_as;
  IdentifierInfo *kw_async;
  IdentifierInfo *kw_await;
  IdentifierInfo *kw_declare;
  IdentifierInfo *kw_finally;
  IdentifierInfo *kw_from;
  IdentifierInfo *kw_function;
  IdentifierInfo *kw_get;
  IdentifierInfo *kw_import;
  IdentifierInfo *kw_is;
  IdentifierInfo *kw_let;
  IdentifierInfo *kw_module;
  IdentifierInfo *kw_readonly;
  IdentifierInfo *kw_set;
  IdentifierInfo *kw_type;
  IdentifierInfo *kw_typeof;
  IdentifierInfo *kw_var;
  IdentifierInfo *kw_yield;

  // Java.
  IdentifierInfo *kw_abstract;
  IdentifierInfo *kw_assert;
  IdentifierInfo *kw_extends;
  IdentifierInfo *kw_implements;
  IdentifierInfo *kw_instanceof;
  IdentifierInfo *kw_interface;
  IdentifierInfo *kw_native;
  IdentifierInfo *kw_package;
  IdentifierInfo *kw_synchronized;
  IdentifierInfo *kw_throws;

  // Pragmas.
  IdentifierInfo *kw_mark;

  // Proto.
  IdentifierInfo *kw_extend;
  IdentifierInfo *kw_option;
  IdentifierInfo *kw_optional;
  IdentifierInfo *kw_repeated;
  IdentifierInfo *kw_required;
  IdentifierInfo *kw_returns;

  // Qt.
  IdentifierInfo *kw_signals;
  IdentifierInfo *kw_Q_SIGNALS;
  IdentifierInfo *kw_slots;
  IdentifierInfo *kw_Q_SLOTS;

  /// The 23 handles that are keywords in JavaScript only.
  ovra::SmallPtrSet<const IdentifierInfo *, 32> JsOnlyKeywords;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_FORMATTOKEN_H
