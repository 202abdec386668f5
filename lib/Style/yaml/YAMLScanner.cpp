//===- YAMLScanner.cpp - YAML tokens from text ----------------------------===//
//
// A single pass over the caller's text. Every look at the end position is
// guarded, so the text need not be NUL-terminated.
//
//===----------------------------------------------------------------------===//

#include "Style/yaml/YAMLParser.h"

#include "Foundation/AllocatorList.h"
#include "Foundation/ErrorHandling.h"
#include "Foundation/raw_ostream.h"
#include "System/MemoryBuffer.h"

#include <cassert>
#include <cstring>

using namespace ovra;
using namespace ovra::yaml;

// The names are string literals, so the pointer stays good for the whole run. dumpTokens starts
// each line with one, so renaming one changes the dump format.
const char *yaml::getTokenKindName(Token::TokenKind Kind) {
  switch (Kind) {
  case Token::TK_Error:
    return "Error";
  case Token::TK_StreamStart:
    return "StreamStart";
  case Token::TK_StreamEnd:
    return "StreamEnd";
  case Token::TK_VersionDirective:
    return "VersionDirective";
  case Token::TK_TagDirective:
    return "TagDirective";
  case Token::TK_DocumentStart:
    return "DocumentStart";
  case Token::TK_DocumentEnd:
    return "DocumentEnd";
  case Token::TK_BlockEntry:
    return "BlockEntry";
  case Token::TK_BlockEnd:
    return "BlockEnd";
  case Token::TK_BlockSequenceStart:
    return "BlockSequenceStart";
  case Token::TK_BlockMappingStart:
    return "BlockMappingStart";
  case Token::TK_FlowEntry:
    return "FlowEntry";
  case Token::TK_FlowSequenceStart:
    return "FlowSequenceStart";
  case Token::TK_FlowSequenceEnd:
    return "FlowSequenceEnd";
  case Token::TK_FlowMappingStart:
    return "FlowMappingStart";
  case Token::TK_FlowMappingEnd:
    return "FlowMappingEnd";
  case Token::TK_Key:
    return "Key";
  case Token::TK_Value:
    return "Value";
  case Token::TK_Scalar:
    return "Scalar";
  case Token::TK_BlockScalar:
    return "BlockScalar";
  case Token::TK_Alias:
    return "Alias";
  case Token::TK_Anchor:
    return "Anchor";
  case Token::TK_Tag:
    return "Tag";
  }
  // Reached when Kind holds a value that no case names. With no default case, compilers can warn
  // about an enumerator missing above.
  return "Unknown";
}

//===----------------------------------------------------------------------===//
// UTF-8
//===----------------------------------------------------------------------===//

namespace {
// Failure shows in Length, not in CodePoint: a NUL byte decodes to code point 0 with Length 1.
struct DecodedChar {
  uint32_t CodePoint;
  unsigned Length; // 0: invalid or cut off
};
} // end anonymous namespace

// Decodes one character from at most Remaining bytes. Each multi-byte branch checks Remaining
// before it reads a continuation byte, so a sequence cut off by the end of the text gives Length
// 0. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 with Length 2.
static DecodedChar decodeUTF8(const char *P, size_t Remaining) {
  const unsigned char *U = reinterpret_cast<const unsigned char *>(P);
  if (Remaining == 0)
    return {0, 0};
  if (U[0] < 0x80)
    return {U[0], 1};
  auto isCont = [](unsigned char C) { return (C & 0xC0) == 0x80; };
  if ((U[0] & 0xE0) == 0xC0 && Remaining >= 2 && isCont(U[1])) {
    uint32_t CP = ((U[0] & 0x1Fu) << 6) | (U[1] & 0x3Fu);
    // Turns down overlong forms: C0 80 has the right shape but decodes to 0, which belongs in one
    // byte.
    if (CP >= 0x80)
      return {CP, 2};
    return {0, 0};
  }
  if ((U[0] & 0xF0) == 0xE0 && Remaining >= 3 && isCont(U[1]) && isCont(U[2])) {
    uint32_t CP =
        ((U[0] & 0x0Fu) << 12) | ((U[1] & 0x3Fu) << 6) | (U[2] & 0x3Fu);
    // Besides overlong forms this rejects the UTF-16 surrogates: ED A0 80 would decode to 0xD800.
    if (CP >= 0x800 && (CP < 0xD800 || CP > 0xDFFF))
      return {CP, 3};
    return {0, 0};
  }
  if ((U[0] & 0xF8) == 0xF0 && Remaining >= 4 && isCont(U[1]) && isCont(U[2]) &&
      isCont(U[3])) {
    uint32_t CP = ((U[0] & 0x07u) << 18) | ((U[1] & 0x3Fu) << 12) |
                  ((U[2] & 0x3Fu) << 6) | (U[3] & 0x3Fu);
    // The four-byte shape can hold values past the last code point: F4 90 80 80 would decode to
    // 0x110000 and falls through to the failure return.
    if (CP >= 0x10000 && CP <= 0x10FFFF)
      return {CP, 4};
  }
  return {0, 0};
}

// Appends to Result without clearing it. Each branch puts the high bits in the lead byte and six
// bits in each byte after it: 0x20AC becomes E2 82 AC. A value above 0x10FFFF appends nothing.
void yaml::encodeUTF8(uint32_t CodePoint, SmallVectorImpl<char> &Result) {
  if (CodePoint < 0x80) {
    Result.push_back(char(CodePoint));
  } else if (CodePoint < 0x800) {
    Result.push_back(char(0xC0 | (CodePoint >> 6)));
    Result.push_back(char(0x80 | (CodePoint & 0x3F)));
  } else if (CodePoint < 0x10000) {
    Result.push_back(char(0xE0 | (CodePoint >> 12)));
    Result.push_back(char(0x80 | ((CodePoint >> 6) & 0x3F)));
    Result.push_back(char(0x80 | (CodePoint & 0x3F)));
  } else if (CodePoint <= 0x10FFFF) {
    Result.push_back(char(0xF0 | (CodePoint >> 18)));
    Result.push_back(char(0x80 | ((CodePoint >> 12) & 0x3F)));
    Result.push_back(char(0x80 | ((CodePoint >> 6) & 0x3F)));
    Result.push_back(char(0x80 | (CodePoint & 0x3F)));
  }
}

//===----------------------------------------------------------------------===//
// Scanner state
//===----------------------------------------------------------------------===//

using TokenQueueT = BumpPtrList<Token>;

// A queued token that turns into a mapping key if a ":" follows in time. Tok is held while more
// tokens are queued and inserted around it, so the queue must keep its iterators valid through
// that.
struct Scanner::SimpleKey {
  TokenQueueT::iterator Tok;
  unsigned Column;
  unsigned Line;
  unsigned FlowLevel;
};

struct Scanner::Impl {
  Impl(Scanner &Owner, StringRef Input, SourceMgr &SM, bool ShowColors,
       std::error_code *EC);

  Scanner &Owner;
  SourceMgr &Sources;
  StringRef InputBuffer;
  const char *Current;
  const char *End;
  // Column of the innermost open block collection, or -1 when none is open. It is signed so that a
  // collection at column 0 still counts as deeper than none.
  int Indent = -1;
  // Counted from 0, mostly in characters and not bytes. Some scan methods leave it uncounted where
  // a line break will reset it anyway.
  unsigned Column = 0;
  unsigned Line = 0;
  // Depth of open "[" and "{". While it is above 0, indentation is ignored: pushIndentation and
  // popIndentation do nothing.
  unsigned FlowLevel = 0;
  bool AtStreamStart = true;
  // Whether the next token may be recorded as a key candidate. Scalars, aliases, anchors and tags
  // clear it, so in "&x key: v" the candidate is the anchor and the Key token goes before it.
  bool SimpleKeyAllowed = true;
  // Set by the first setError and not cleared; it keeps later errors from being printed.
  bool Failed = false;
  bool ShowColors;
  TokenQueueT Tokens;
  // Earlier values of Indent, outermost first. pushIndentation saves one for each block start
  // token and popIndentation takes one back for each BlockEnd.
  SmallVector<int, 4> IndentStack;
  // Kept in source order. removeStaleSimpleKeyCandidates and isSimpleKeyCandidate both depend on
  // the oldest being at the front.
  SmallVector<SimpleKey, 4> SimpleKeyCandidates;
  // May be null; setError checks before writing.
  std::error_code *ErrorCode;

  // Character classes; the end position belongs to none of them.
  bool atEnd(const char *P) const { return P >= End; }
  bool is(const char *P, char C) const { return P < End && *P == C; }
  bool isBlank(const char *P) const {
    return P < End && (*P == ' ' || *P == '\t');
  }
  bool isBreak(const char *P) const {
    return P < End && (*P == '\n' || *P == '\r');
  }
  bool isBlankOrBreak(const char *P) const { return isBlank(P) || isBreak(P); }

  /// Past one printable character at P, or P when there is none.
  const char *skipPrintable(const char *P) const {
    if (P >= End)
      return P;
    unsigned char C = static_cast<unsigned char>(*P);
    // Tab counts as printable, so callers that must stop at blanks use skipNonSpace. Line breaks,
    // other control bytes and 0x7F do not count.
    if (C == 0x09 || (C >= 0x20 && C <= 0x7E))
      return P + 1;
    if (C & 0x80) {
      DecodedChar D = decodeUTF8(P, size_t(End - P));
      uint32_t CP = D.CodePoint;
      // A byte order mark (0xFEFF) inside the text is not printable, and neither is malformed
      // UTF-8. 0x85 is accepted here as a character; isBreak does not treat it as a line break.
      if (D.Length != 0 && CP != 0xFEFF &&
          (CP == 0x85 || (CP >= 0xA0 && CP <= 0xD7FF) ||
           (CP >= 0xE000 && CP <= 0xFFFD) || (CP >= 0x10000 && CP <= 0x10FFFF)))
        return P + D.Length;
    }
    return P;
  }
  bool isPrintable(const char *P) const { return skipPrintable(P) != P; }
  /// Past one non-space (printable, not blank) character.
  const char *skipNonSpace(const char *P) const {
    if (isBlank(P))
      return P;
    return skipPrintable(P);
  }
  /// Past one line break (CR LF counts as one).
  const char *skipBreak(const char *P) const {
    if (P >= End)
      return P;
    if (*P == '\r') {
      if (P + 1 < End && P[1] == '\n')
        return P + 2;
      return P + 1;
    }
    if (*P == '\n')
      return P + 1;
    return P;
  }

  // Moves N bytes and N columns, so it fits single-byte characters within one line. Loops that may
  // meet longer characters set Current and add one column themselves. The caller makes sure N
  // bytes remain.
  void advance(unsigned N = 1) {
    Current += N;
    Column += N;
  }
  // After must be just past the break, as skipBreak returns it, so that CR LF adds one line and
  // not two.
  void consumeBreak(const char *After) {
    Current = After;
    ++Line;
    Column = 0;
  }

  // Range points into the input and copies nothing, so the input text must outlive the token.
  void append(Token::TokenKind Kind, const char *Start, size_t Length) {
    Token T;
    T.Kind = Kind;
    T.Range = StringRef(Start, Length);
    Tokens.push_back(T);
  }

  void setError(const Twine &Message);

  bool fetchMoreTokens();
  bool scanStreamStart();
  void scanToNextToken();
  bool scanStreamEnd();
  void popIndentation(int Col);
  void pushIndentation(int Col, Token::TokenKind Kind,
                       TokenQueueT::iterator Before);
  void addSimpleKeyCandidate(TokenQueueT::iterator Tok, unsigned AtColumn,
                             unsigned AtLine);
  void removeStaleSimpleKeyCandidates();
  void dropSimpleKeyCandidateOnFlowLevel();
  /// A one-character indicator token at Current: ends the flow level's key
  /// candidate and says whether a simple key may follow.
  void appendIndicator(Token::TokenKind Kind, bool KeyAllowed);
  bool isSimpleKeyCandidate(TokenQueueT::iterator Tok) const;

  bool scanDirective();
  bool scanDocumentIndicator(bool IsStart);
  bool scanFlowCollectionStart(bool IsSequence);
  bool scanFlowCollectionEnd(bool IsSequence);
  bool scanFlowEntry();
  bool scanBlockEntry();
  bool scanKey();
  bool scanValue();
  bool scanFlowScalar(bool IsDoubleQuoted);
  bool scanPlainScalar();
  bool scanAliasOrAnchor(bool IsAlias);
  bool scanTag();
  bool scanBlockScalar();
  void scanBlockScalarHeader(char &ChompingIndicator,
                             unsigned &IndentIndicator);
  bool wasEscaped(const char *First, const char *Position) const;
};

// Scanner errors are reported as pointers into Input. Registering the same text with the source
// manager lets it turn such a pointer into a line and column. SM is held by reference and must
// outlive the scanner.
Scanner::Impl::Impl(Scanner &Owner, StringRef Input, SourceMgr &SM,
                    bool ShowColors, std::error_code *EC)
    : Owner(Owner), Sources(SM), InputBuffer(Input), Current(Input.begin()),
      End(Input.end()), ShowColors(ShowColors), ErrorCode(EC) {
  // The buffer borrows the text; the scanner never relies on a NUL after it.
  SM.addBuffer(MemoryBuffer::getMemBuffer(Input, "YAML", false), SMLoc());
}

Scanner::Scanner(StringRef Input, SourceMgr &SM, bool ShowColors,
                 std::error_code *EC)
    : I(new Impl(*this, Input, SM, ShowColors, EC)) {}

Scanner::~Scanner() = default;

void Scanner::setError(const Twine &Message) { I->setError(Message); }

bool Scanner::failed() const { return I->Failed; }

void Scanner::printError(SMLoc Loc, SourceMgr::DiagKind Kind,
                         const Twine &Message, ArrayRef<SMRange> Ranges) {
  I->Sources.PrintMessage(Loc, Kind, Message, Ranges, {}, I->ShowColors);
}

// Records the failure but does not stop the scan: the calling scan method still has to return
// false. The error code is written on each call, the message is printed on the first one alone.
void Scanner::Impl::setError(const Twine &Message) {
  // An error at the end of the text is moved back to the last byte, so the report points at a real
  // character. With empty input there is no such byte and Current stays at End.
  if (Current >= End)
    Current = End == InputBuffer.begin() ? End : End - 1;
  if (ErrorCode)
    *ErrorCode = std::make_error_code(std::errc::invalid_argument);
  if (!Failed)
    Owner.printError(SMLoc::getFromPointer(Current), SourceMgr::DK_Error,
                     Message);
  Failed = true;
}

// Only ever asked about the queue's first token, which, being the oldest,
// can only be the first candidate.
bool Scanner::Impl::isSimpleKeyCandidate(TokenQueueT::iterator Tok) const {
  return !SimpleKeyCandidates.empty() && SimpleKeyCandidates.front().Tok == Tok;
}

// Fetches until the front token is settled. For "a: 1" the scalar "a" is at the front and is a
// candidate, so fetching goes on; the ":" makes scanValue put BlockMappingStart and Key before it,
// and BlockMappingStart is returned. Waiting ends when the candidate is used, dropped or stale, at
// the latest at the stream end, which clears the candidates. The reference is good until the next
// getNext.
Token &Scanner::peekNext() {
  Impl &S = *I;
  bool NeedMore = false;
  while (true) {
    if (S.Tokens.empty() || NeedMore) {
      if (!S.fetchMoreTokens()) {
        // Candidates name queued tokens; they go with the queue.
        S.SimpleKeyCandidates.clear();
        S.Tokens.resetAlloc();
        S.Tokens.push_back(Token());
        return S.Tokens.front();
      }
    }
    assert(!S.Tokens.empty() && "a successful fetch queues a token");
    S.removeStaleSimpleKeyCandidates();
    // The first token may still become a key: a Key (and maybe a
    // BlockMappingStart) would have to go before it.
    if (!S.isSimpleKeyCandidate(S.Tokens.begin()))
      break;
    NeedMore = true;
  }
  return S.Tokens.front();
}

Token Scanner::getNext() {
  // Taken as a copy, because the pop below removes the queued token that peekNext refers to.
  Token Ret = peekNext();
  Impl &S = *I;
  if (!S.Tokens.empty()) {
    // peekNext never hands out a candidate's token; keep candidates from
    // naming a token that left the queue all the same.
    if (S.isSimpleKeyCandidate(S.Tokens.begin()))
      S.SimpleKeyCandidates.erase(S.SimpleKeyCandidates.begin());
    S.Tokens.pop_front();
  }
  if (S.Tokens.empty())
    S.Tokens.resetAlloc();
  return Ret;
}

//===----------------------------------------------------------------------===//
// Fetching
//===----------------------------------------------------------------------===//

static bool isIndicator(char C) {
  switch (C) {
  case '-':
  case '?':
  case ':':
  case ',':
  case '[':
  case ']':
  case '{':
  case '}':
  case '#':
  case '&':
  case '*':
  case '!':
  case '|':
  case '>':
  case '\'':
  case '"':
  case '%':
  case '@':
  case '`':
    return true;
  default:
    return false;
  }
}

// Queues at least one token or returns false. The order matters: blanks and comments are skipped
// first so that Column is that of the next token, then blocks deeper than it are closed, so their
// BlockEnd tokens come before the token itself. The first character then picks the scan method.
bool Scanner::Impl::fetchMoreTokens() {
  if (AtStreamStart)
    return scanStreamStart();

  scanToNextToken();

  if (Current == End)
    return scanStreamEnd();

  removeStaleSimpleKeyCandidates();
  popIndentation(int(Column));

  const char C = *Current;
  const char *Next = Current + 1;
  if (Column == 0 && C == '%')
    return scanDirective();

  // The marker must be followed by a blank, a break or the end of the text; "---a" is a plain
  // scalar. The end needs its own test because isBlankOrBreak is false there. This has to precede
  // the test for "-", or "---" would be read as a plain scalar.
  if (Column == 0 && End - Current >= 3 &&
      (End - Current == 3 || isBlankOrBreak(Current + 3))) {
    if (std::memcmp(Current, "---", 3) == 0)
      return scanDocumentIndicator(true);
    if (std::memcmp(Current, "...", 3) == 0)
      return scanDocumentIndicator(false);
  }

  if (C == '[')
    return scanFlowCollectionStart(true);
  if (C == '{')
    return scanFlowCollectionStart(false);
  if (C == ']')
    return scanFlowCollectionEnd(true);
  if (C == '}')
    return scanFlowCollectionEnd(false);
  if (C == ',')
    return scanFlowEntry();
  // "- a" is a list entry, while "-5" goes on to the plain scalar case further down.
  if (C == '-' && isBlankOrBreak(Next))
    return scanBlockEntry();
  // Inside brackets "?" and ":" count as indicators whatever follows them; at block level a blank
  // or a break has to follow.
  if (C == '?' && (FlowLevel || isBlankOrBreak(Next)))
    return scanKey();
  if (C == ':' && (FlowLevel || isBlankOrBreak(Next)))
    return scanValue();
  if (C == '*')
    return scanAliasOrAnchor(true);
  if (C == '&')
    return scanAliasOrAnchor(false);
  if (C == '!')
    return scanTag();
  if ((C == '|' || C == '>') && FlowLevel == 0)
    return scanBlockScalar();
  if (C == '\'')
    return scanFlowScalar(false);
  if (C == '"')
    return scanFlowScalar(true);

  // A control byte such as 0x01 is no indicator and also gets here; scanPlainScalar consumes
  // nothing and reports an empty scalar.
  if (!isBlankOrBreak(Current) && !isIndicator(C))
    return scanPlainScalar();
  if (C == '-') // Not followed by a blank or a break (or the last byte).
    return scanPlainScalar();
  // Lets block-level text such as "::ab" start a plain scalar. The length test comes first because
  // Current[1] is read, and a third character has to exist.
  if (FlowLevel == 0 && C == ':' && End - Current > 2 && Current[1] == ':' &&
      !isBlankOrBreak(Current + 2))
    return scanPlainScalar();

  setError("Unrecognized character while tokenizing.");
  return false;
}

bool Scanner::Impl::scanStreamStart() {
  AtStreamStart = false;
  size_t Len = 0;
  size_t Avail = size_t(End - Current);
  const unsigned char *U = reinterpret_cast<const unsigned char *>(Current);
  // The four-byte marks are tested before the two-byte ones, since FF FE 00 00 also starts with FF
  // FE.
  if (Avail >= 4 &&
      ((U[0] == 0x00 && U[1] == 0x00 && U[2] == 0xFE && U[3] == 0xFF) ||
       (U[0] == 0xFF && U[1] == 0xFE && U[2] == 0x00 && U[3] == 0x00)))
    Len = 4;
  else if (Avail >= 3 && U[0] == 0xEF && U[1] == 0xBB && U[2] == 0xBF)
    Len = 3;
  else if (Avail >= 2 &&
           ((U[0] == 0xFE && U[1] == 0xFF) || (U[0] == 0xFF && U[1] == 0xFE)))
    Len = 2;
  append(Token::TK_StreamStart, Current, Len);
  // Column stays 0 after a byte order mark, so that a "%" directive or "---" right behind it is
  // still seen at column 0.
  Current += Len;
  return true;
}

// Leaves Current on the first character that is not a blank, comment or line break, or at End.
void Scanner::Impl::scanToNextToken() {
  while (true) {
    while (isBlank(Current))
      advance();
    if (is(Current, '#')) {
      // A comment runs to the line break or the first non-printable byte.
      while (true) {
        const char *P = skipPrintable(Current);
        if (P == Current)
          break;
        Current = P;
        ++Column;
      }
    }
    const char *P = skipBreak(Current);
    if (P == Current)
      break;
    consumeBreak(P);
    // A new line at block level may start a key. Inside brackets the line break changes nothing;
    // there the opening bracket and "," allow a key.
    if (FlowLevel == 0)
      SimpleKeyAllowed = true;
  }
}

// Further fetches at the end come back here and queue another StreamEnd.
bool Scanner::Impl::scanStreamEnd() {
  // Ends an unfinished last line as if a break had followed it.
  if (Column != 0) {
    Column = 0;
    ++Line;
  }
  // -1 is below the column of every block collection, so at flow level 0 all of them are closed
  // before StreamEnd.
  popIndentation(-1);
  SimpleKeyCandidates.clear();
  SimpleKeyAllowed = false;
  append(Token::TK_StreamEnd, End, 0);
  return true;
}

// Queues one BlockEnd for each collection that starts right of Col. With collections at columns 0,
// 2 and 4, Col 0 closes those at 4 and 2 and leaves Indent at 0.
void Scanner::Impl::popIndentation(int Col) {
  if (FlowLevel != 0)
    return;
  while (Indent > Col) {
    append(Token::TK_BlockEnd, Current, Current < End ? 1 : 0);
    Indent = IndentStack.pop_back_val();
  }
}

// Opens a collection only when Col is deeper than the current one, so the second "- " of a list
// adds no start token, and neither does a list at the same column as its parent key. The token
// goes in front of Before, since a mapping is recognized after its first key is already queued.
void Scanner::Impl::pushIndentation(int Col, Token::TokenKind Kind,
                                    TokenQueueT::iterator Before) {
  if (FlowLevel != 0)
    return;
  if (Indent < Col) {
    IndentStack.push_back(Indent);
    Indent = Col;
    Token T;
    T.Kind = Kind;
    T.Range = StringRef(Current, 0);
    Tokens.insert(Before, T);
  }
}

//===----------------------------------------------------------------------===//
// Simple keys
//===----------------------------------------------------------------------===//

// AtLine is the line the token starts on: a key that spans lines (a quoted
// or plain scalar continued on the next line) cannot be a simple key.
void Scanner::Impl::addSimpleKeyCandidate(TokenQueueT::iterator Tok,
                                          unsigned AtColumn, unsigned AtLine) {
  if (!SimpleKeyAllowed)
    return;
  SimpleKey SK;
  SK.Tok = Tok;
  SK.Column = AtColumn;
  SK.Line = AtLine;
  SK.FlowLevel = FlowLevel;
  SimpleKeyCandidates.push_back(SK);
}

void Scanner::Impl::removeStaleSimpleKeyCandidates() {
  // Candidates are added in source order, so the stale ones (a key and its
  // ":" share a line and lie within 1024 columns) form a prefix. Finding
  // its end from the front keeps each call short even when a long run of
  // "[" holds a thousand candidates.
  size_t K = 0, E = SimpleKeyCandidates.size();
  // A key that starts at column 10 is kept while Column is at most 1034 and dropped from 1035 on.
  while (K != E && (SimpleKeyCandidates[K].Line != Line ||
                    SimpleKeyCandidates[K].Column + 1024 < Column))
    ++K;
  if (K != 0)
    SimpleKeyCandidates.erase(SimpleKeyCandidates.begin(),
                              SimpleKeyCandidates.begin() + K);
}

// One flow level deeper, an older candidate may still be waiting: in "[a, b]: c" the "," drops "a"
// but keeps the "[".
void Scanner::Impl::dropSimpleKeyCandidateOnFlowLevel() {
  if (!SimpleKeyCandidates.empty() &&
      SimpleKeyCandidates.back().FlowLevel == FlowLevel)
    SimpleKeyCandidates.pop_back();
}

//===----------------------------------------------------------------------===//
// Indicators
//===----------------------------------------------------------------------===//

bool Scanner::Impl::scanDirective() {
  // Closes the open block collections, since a directive stands outside the document content.
  popIndentation(-1);
  SimpleKeyCandidates.clear();
  SimpleKeyAllowed = false;

  const char *Start = Current;
  ++Current; // '%'; the column is not counted over a directive.
  const char *NameStart = Current;
  while (true) {
    const char *P = skipNonSpace(Current);
    if (P == Current)
      break;
    Current = P;
  }
  StringRef Name(NameStart, size_t(Current - NameStart));
  while (isBlank(Current))
    ++Current;

  // Stops at a blank, a break, a non-printable byte or the end. It may consume nothing, so a
  // missing word is not reported here.
  auto skipWord = [this] {
    while (true) {
      const char *P = skipNonSpace(Current);
      if (P == Current)
        break;
      Current = P;
    }
  };

  if (Name == "YAML") {
    skipWord();
    append(Token::TK_VersionDirective, Start, size_t(Current - Start));
    return true;
  }
  // Takes two words after the name, the handle and the prefix. The token's Range covers the text
  // from "%" through the second word.
  if (Name == "TAG") {
    skipWord();
    while (isBlank(Current))
      ++Current;
    skipWord();
    append(Token::TK_TagDirective, Start, size_t(Current - Start));
    return true;
  }
  return false;
}

bool Scanner::Impl::scanDocumentIndicator(bool IsStart) {
  popIndentation(-1);
  SimpleKeyCandidates.clear();
  // Text after "---" on the same line is not recorded as a key candidate, unless an opening
  // bracket allows keys again.
  SimpleKeyAllowed = false;
  append(IsStart ? Token::TK_DocumentStart : Token::TK_DocumentEnd, Current, 3);
  advance(3);
  return true;
}

// The bracket itself is a candidate because a whole collection can be a key, as in "[a]: b". It is
// added before FlowLevel goes up, so it belongs to the outer level and the entries inside do not
// drop it.
bool Scanner::Impl::scanFlowCollectionStart(bool IsSequence) {
  unsigned StartColumn = Column;
  append(IsSequence ? Token::TK_FlowSequenceStart : Token::TK_FlowMappingStart,
         Current, 1);
  advance();
  addSimpleKeyCandidate(std::prev(Tokens.end()), StartColumn, Line);
  SimpleKeyAllowed = true;
  ++FlowLevel;
  return true;
}

void Scanner::Impl::appendIndicator(Token::TokenKind Kind, bool KeyAllowed) {
  dropSimpleKeyCandidateOnFlowLevel();
  SimpleKeyAllowed = KeyAllowed;
  append(Kind, Current, 1);
  advance();
}

bool Scanner::Impl::scanFlowCollectionEnd(bool IsSequence) {
  appendIndicator(
      IsSequence ? Token::TK_FlowSequenceEnd : Token::TK_FlowMappingEnd, false);
  // Lowered after appendIndicator, which has to drop the candidate of the inner level. A stray
  // closing bracket leaves the unsigned level at 0 instead of wrapping. Whether "[" is closed by
  // "]" or "}" is not checked here.
  if (FlowLevel)
    --FlowLevel;
  return true;
}

bool Scanner::Impl::scanFlowEntry() {
  appendIndicator(Token::TK_FlowEntry, true);
  return true;
}

bool Scanner::Impl::scanBlockEntry() {
  // Runs before the entry is queued, so the start token comes first. "- - a" opens lists at
  // columns 0 and 2: BlockSequenceStart, BlockEntry, BlockSequenceStart, BlockEntry, Scalar.
  pushIndentation(int(Column), Token::TK_BlockSequenceStart, Tokens.end());
  appendIndicator(Token::TK_BlockEntry, true);
  return true;
}

bool Scanner::Impl::scanKey() {
  pushIndentation(int(Column), Token::TK_BlockMappingStart, Tokens.end());
  // At block level another simple key may follow the "?", as in "? a: b"; inside brackets it may
  // not.
  appendIndicator(Token::TK_Key, FlowLevel == 0);
  return true;
}

// Turns the newest candidate into a key once its ":" shows up. For "a: 1" the queue holds Scalar;
// Key is inserted before it and BlockMappingStart before Key, then Value goes at the end.
// fetchMoreTokens has removed stale candidates beforehand.
bool Scanner::Impl::scanValue() {
  if (!SimpleKeyCandidates.empty()) {
    SimpleKey SK = SimpleKeyCandidates.pop_back_val();
    Token T;
    T.Kind = Token::TK_Key;
    T.Range = SK.Tok->Range;
    TokenQueueT::iterator KeyPos = Tokens.insert(SK.Tok, T);
    // Uses the column where the key starts, not that of the ":", so that the following keys of the
    // mapping line up with it and open no new one.
    pushIndentation(int(SK.Column), Token::TK_BlockMappingStart, KeyPos);
    SimpleKeyAllowed = false;
  } else {
    if (FlowLevel == 0)
      pushIndentation(int(Column), Token::TK_BlockMappingStart, Tokens.end());
    // No candidate means the key was explicit ("?") or empty. At block level the value may then
    // itself start with a key, as in "? a" followed by ": b: c".
    SimpleKeyAllowed = FlowLevel == 0;
  }
  append(Token::TK_Value, Current, 1);
  advance();
  return true;
}

//===----------------------------------------------------------------------===//
// Scalars, aliases, anchors and tags
//===----------------------------------------------------------------------===//

bool Scanner::Impl::wasEscaped(const char *First, const char *Position) const {
  const char *P = Position;
  while (P > First && P[-1] == '\\')
    --P;
  // An odd run of backslashes escapes the character after it.
  return ((Position - P) & 1) == 1;
}

bool Scanner::Impl::scanFlowScalar(bool IsDoubleQuoted) {
  const char *Start = Current;
  unsigned ColStart = Column;
  unsigned LineStart = Line;
  if (IsDoubleQuoted) {
    // Line and column stay put over the text, so a key quoted across lines
    // is still a simple key.
    const char *P = Current + 1;
    while (true) {
      P = static_cast<const char *>(std::memchr(P, '"', size_t(End - P)));
      if (!P) {
        Current = End;
        setError("Expected quote at end of scalar");
        return false;
      }
      if (!wasEscaped(Start + 1, P))
        break;
      ++P;
    }
    Current = P + 1;
    // One column is counted whatever the length of the text, so the 1024 column limit on keys does
    // not see it either.
    Column = ColStart + 1;
  } else {
    advance();
    bool Closed = false;
    while (true) {
      // A doubled quote stands for one quote and must be tested before the closing quote: in
      // 'it''s' the scalar would otherwise end after "it".
      if (End - Current > 1 && Current[0] == '\'' && Current[1] == '\'') {
        advance(2);
        continue;
      }
      if (is(Current, '\'')) {
        Closed = true;
        break;
      }
      const char *P = skipPrintable(Current);
      if (P != Current) {
        Current = P;
        ++Column;
        continue;
      }
      P = skipBreak(Current);
      if (P != Current) {
        consumeBreak(P);
        continue;
      }
      // Neither printable nor a break: the end of the text or a byte such as NUL. Both are
      // reported as a missing quote.
      break;
    }
    if (!Closed) {
      setError("Expected quote at end of scalar");
      return false;
    }
    advance();
  }
  // Range keeps the quotes and the escapes as written.
  append(Token::TK_Scalar, Start, size_t(Current - Start));
  addSimpleKeyCandidate(std::prev(Tokens.end()), ColStart, LineStart);
  SimpleKeyAllowed = false;
  return true;
}

bool Scanner::Impl::scanPlainScalar() {
  const char *Start = Current;
  unsigned ColStart = Column;
  unsigned LineStart = Line;
  // Continuation lines need at least this column. With no open collection it is 0; inside a
  // mapping at column 0 it is 1, so text at column 0 starts something new.
  const unsigned IndentLimit = unsigned(Indent + 1);
  bool CrossedBreak = false;

  while (true) {
    // Looked at only between words, so "a#b" is one scalar while "a #b" ends before the "#".
    if (is(Current, '#'))
      break;

    while (Current < End && !isBlankOrBreak(Current)) {
      const char C = *Current;
      // Inside brackets a ":" must be followed by a blank, a break or ",", so "{a: 1}" is accepted
      // and "{a:1}" is an error.
      if (FlowLevel && C == ':' &&
          !(isBlankOrBreak(Current + 1) || is(Current + 1, ','))) {
        setError("Found unexpected ':' while scanning a plain scalar");
        return false;
      }
      // At block level a ":" in the middle of a word is ordinary text: "a:b" is a single scalar.
      if (C == ':' && isBlankOrBreak(Current + 1))
        break;
      if (FlowLevel && (C == ',' || C == ':' || C == '?' || C == '[' ||
                        C == ']' || C == '{' || C == '}'))
        break;
      const char *P = skipPrintable(Current);
      if (P == Current)
        break;
      Current = P;
      ++Column;
    }

    if (!isBlankOrBreak(Current))
      break;

    // Look past blanks and breaks: the scalar goes on only when the next
    // text is indented enough (always, in flow context).
    const char *Tmp = Current;
    while (isBlankOrBreak(Tmp)) {
      if (isBlank(Tmp)) {
        // Applies to continuation lines left of the limit. Tabs between words on the same line, or
        // past the required indentation, are accepted.
        if (CrossedBreak && Column < IndentLimit && *Tmp == '\t') {
          setError("Found invalid tab character in indentation");
          return false;
        }
        ++Tmp;
        ++Column;
      } else {
        Tmp = skipBreak(Tmp);
        ++Line;
        Column = 0;
        CrossedBreak = true;
      }
    }

    // Current still points at the end of the last word here, so the blanks and breaks looked over
    // stay out of the token.
    if (FlowLevel == 0 && Column < IndentLimit)
      break;
    Current = Tmp;
  }

  if (Start == Current) {
    setError("Got empty plain scalar");
    return false;
  }
  append(Token::TK_Scalar, Start, size_t(Current - Start));
  addSimpleKeyCandidate(std::prev(Tokens.end()), ColStart, LineStart);
  SimpleKeyAllowed = false;
  return true;
}

// Range includes the leading "*" or "&". The name stops at ":" and at brackets and commas, so "*a:
// 1" has the alias as its key.
bool Scanner::Impl::scanAliasOrAnchor(bool IsAlias) {
  const char *Start = Current;
  unsigned ColStart = Column;
  unsigned LineStart = Line;
  advance();
  while (Current < End) {
    const char C = *Current;
    if (C == ',' || C == ':' || C == '[' || C == ']' || C == '{' || C == '}')
      break;
    const char *P = skipNonSpace(Current);
    if (P == Current)
      break;
    Current = P;
    ++Column;
  }
  if (Current == Start + 1) {
    setError("Got empty alias or anchor");
    return false;
  }
  append(IsAlias ? Token::TK_Alias : Token::TK_Anchor, Start,
         size_t(Current - Start));
  addSimpleKeyCandidate(std::prev(Tokens.end()), ColStart, LineStart);
  SimpleKeyAllowed = false;
  return true;
}

static bool isHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') ||
         (C >= 'A' && C <= 'F');
}

bool Scanner::Impl::scanTag() {
  const char *Start = Current;
  unsigned ColStart = Column;
  unsigned LineStart = Line;
  advance();
  // The end is tested first, because the next branch reads *Current.
  if (Current == End || isBlankOrBreak(Current)) {
    // The lone "!".
  } else if (*Current == '<') {
    advance();
    while (Current < End) {
      const char C = *Current;
      // An escape must be "%" and two hex digits, three bytes in all. Another "%" is no URI
      // character and ends the loop.
      if (C == '%' && End - Current > 2 && isHexDigit(Current[1]) &&
          isHexDigit(Current[2])) {
        advance(3);
        continue;
      }
      // The NUL test is needed because strchr also matches the terminator of its string.
      bool IsURIChar = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                       (C >= '0' && C <= '9') || C == '-' ||
                       (C != '\0' && std::strchr("#;/?:@&=+$,_.!~*'()[]", C));
      if (!IsURIChar)
        break;
      advance();
    }
    // An unclosed verbatim tag fails the fetch without a message. (Bytes
    // beyond ASCII are treated the same: malformed input must not end the
    // process.)
    if (!is(Current, '>'))
      return false;
    advance();
  } else {
    // A shorthand tag runs over non-space characters, "," and "]" included;
    // the column is not counted.
    while (true) {
      const char *P = skipNonSpace(Current);
      if (P == Current)
        break;
      Current = P;
    }
  }
  append(Token::TK_Tag, Start, size_t(Current - Start));
  addSimpleKeyCandidate(std::prev(Tokens.end()), ColStart, LineStart);
  SimpleKeyAllowed = false;
  return true;
}

// Accepts the chomping sign and the digit in either order, "|2-" as well as "|-2". ' ' stands for
// no sign and 0 for no digit. A second sign is left unread, and the caller then fails for want of
// a line break.
void Scanner::Impl::scanBlockScalarHeader(char &ChompingIndicator,
                                          unsigned &IndentIndicator) {
  ChompingIndicator = ' ';
  IndentIndicator = 0;
  if (is(Current, '+') || is(Current, '-')) {
    ChompingIndicator = *Current;
    advance();
  }
  if (Current < End && *Current >= '1' && *Current <= '9') {
    IndentIndicator = unsigned(*Current - '0');
    advance();
  }
  if (ChompingIndicator == ' ' && (is(Current, '+') || is(Current, '-'))) {
    ChompingIndicator = *Current;
    advance();
  }
  // Columns need no counting here, since the line break that has to follow resets them.
  while (isBlank(Current))
    ++Current;
  if (is(Current, '#')) {
    while (true) {
      const char *P = skipPrintable(Current);
      if (P == Current)
        break;
      Current = P;
    }
  }
}

bool Scanner::Impl::scanBlockScalar() {
  advance(); // '|' or '>'; both keep their line breaks.
  const char *AfterIndicator = Current;
  char ChompingIndicator;
  unsigned IndentIndicator;
  scanBlockScalarHeader(ChompingIndicator, IndentIndicator);

  if (Current == End) {
    append(Token::TK_BlockScalar, AfterIndicator, size_t(End - AfterIndicator));
    return true;
  }
  const char *P = skipBreak(Current);
  if (P == Current) {
    setError("Expected a line break after block scalar header");
    return false;
  }
  consumeBreak(P);

  const char *BodyStart = Current;
  // Text at or left of this column ends the scalar. With no open collection it is 0, so top-level
  // body text must be indented by at least one column.
  const unsigned ExitIndent = Indent == -1 ? 0u : unsigned(Indent);
  unsigned BlockIndent = IndentIndicator;
  // Breaks seen since the last text. They are written when more text follows, or at the end as the
  // chomping sign decides.
  unsigned LineBreaks = 0;
  bool Done = false;
  std::string Value;

  if (BlockIndent == 0) {
    // The first line with content fixes the indentation.
    unsigned MaxAllSpaceLine = 0;
    while (true) {
      while (is(Current, ' '))
        advance();
      if (Current == End) {
        Done = true;
        break;
      }
      if (isPrintable(Current)) {
        // Text this far left belongs to the parent, so the scalar has no content lines.
        if (Column <= ExitIndent) {
          Done = true;
          break;
        }
        BlockIndent = Column;
        // A blank line of four spaces followed by text at column 2 is an error, because it cannot
        // be told whether the extra spaces were content.
        if (MaxAllSpaceLine > BlockIndent) {
          setError("Leading all-spaces line must be smaller than the block "
                   "indent");
          return false;
        }
        break;
      }
      P = skipBreak(Current);
      if (P != Current) {
        if (Column > MaxAllSpaceLine)
          MaxAllSpaceLine = Column;
        consumeBreak(P);
        ++LineBreaks;
        continue;
      }
      Done = true;
      break;
    }
  }

  while (!Done) {
    // Strips the block indentation and no more: with BlockIndent 2, a line with four leading
    // spaces keeps two of them in Value.
    while (Column < BlockIndent && is(Current, ' '))
      advance();
    if (isPrintable(Current)) {
      if (Column <= ExitIndent)
        break;
      // Between the parent's column and the block's. With ExitIndent 0 and BlockIndent 4, text at
      // column 2 is an error, but a "#" there ends the scalar as a comment.
      if (Column < BlockIndent) {
        if (*Current == '#')
          break;
        setError("A text line is less indented than the block scalar");
        return false;
      }
    }

    const char *LineStart = Current;
    while (true) {
      const char *Q = skipPrintable(Current);
      if (Q == Current)
        break;
      Current = Q;
      ++Column;
    }
    if (Current != LineStart) {
      // Pending breaks go in front of the text: "a", an empty line and "b" give "a\n\nb". CR LF
      // and CR come out as '\n' too.
      Value.append(LineBreaks, '\n');
      Value.append(LineStart, size_t(Current - LineStart));
      LineBreaks = 0;
    }

    if (Current == End)
      break;
    P = skipBreak(Current);
    if (P == Current)
      break;
    consumeBreak(P);
    ++LineBreaks;
  }

  // A last line without a break is treated as if it had one, so "|+" still ends its value with
  // '\n'.
  if (Current == End && LineBreaks == 0)
    LineBreaks = 1;

  // With "a" followed by three breaks, "+" gives "a\n\n\n", no sign gives "a\n" and "-" gives "a".
  if (ChompingIndicator == '+')
    Value.append(LineBreaks, '\n');
  else if (ChompingIndicator == ' ' && !Value.empty())
    Value.push_back('\n');

  // The breaks of the body were consumed here, so scanToNextToken will not see one and allow a
  // key. Without this, a key right after the scalar would not become a candidate.
  if (FlowLevel == 0)
    SimpleKeyAllowed = true;

  Token T;
  T.Kind = Token::TK_BlockScalar;
  // Range is the raw body with its indentation; Text holds the processed value.
  T.Range = StringRef(BodyStart, size_t(Current - BodyStart));
  T.Text = std::move(Value);
  Tokens.push_back(T);
  return true;
}

//===----------------------------------------------------------------------===//
// Token dumps
//===----------------------------------------------------------------------===//

bool yaml::dumpTokens(StringRef Input, raw_ostream &OS) {
  // Declared before the scanner, which refers to it, so it is destroyed after the scanner.
  SourceMgr SM;
  Scanner S(Input, SM);
  while (true) {
    Token T = S.getNext();
    OS << getTokenKindName(T.Kind);
    switch (T.Kind) {
    case Token::TK_Scalar:
    case Token::TK_Alias:
    case Token::TK_Anchor:
    case Token::TK_Tag:
    case Token::TK_VersionDirective:
    case Token::TK_TagDirective:
      OS << " '" << T.Range << "'";
      break;
    case Token::TK_BlockScalar:
      // Text and not Range, so that the dump shows the value after indentation and chomping were
      // applied.
      OS << " '" << T.Text << "'";
      break;
    default:
      break;
    }
    OS << '\n';
    if (T.Kind == Token::TK_StreamEnd)
      return true;
    if (T.Kind == Token::TK_Error)
      return false;
  }
}

// Pulls tokens until StreamEnd or the first Error. The loop ends because each fetch consumes
// input, fails, or reaches the end of the text.
bool yaml::scanTokens(StringRef Input) {
  SourceMgr SM;
  Scanner S(Input, SM);
  while (true) {
    Token T = S.getNext();
    if (T.Kind == Token::TK_StreamEnd)
      return true;
    if (T.Kind == Token::TK_Error)
      return false;
  }
}
