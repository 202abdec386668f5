//===- YAMLParser.cpp - YAML stream, documents and nodes ------------------===//
//
// Collections are parsed while they are iterated. Skipping an unread node
// consumes its tokens with an explicit stack (SkipWalker), so the depth of
// the input never becomes depth of the call stack.
//
//===----------------------------------------------------------------------===//

#include "Style/yaml/YAMLParser.h"

#include "Foundation/ErrorHandling.h"
#include "Foundation/StringRef.h"

#include <cassert>
#include <cstring>

using namespace ovra;
using namespace ovra::yaml;

// Builds YAML nodes on demand from a scanner's tokens. A Stream owns the scanner and one slot for
// the current Document; nodes are made in that document's arena and reach the scanner through a
// reference to the slot. Tokens are consumed strictly front to back, so reaching a later node
// first skips what is left of the earlier one: increment() skips the current entry, getValue() the
// key, and the document iterator the root. Errors are recorded in the scanner, and collections end
// early once failed() is true.
const char yaml::CoreTagPrefix[] = "tag:yaml.org,2002:";

//===----------------------------------------------------------------------===//
// Stream
//===----------------------------------------------------------------------===//

Stream::Stream(StringRef Input, SourceMgr &SM, bool ShowColors,
               std::error_code *EC)
    : TokenScanner(new Scanner(Input, SM, ShowColors, EC)) {}

Stream::~Stream() {
  // The document's nodes refer to the scanner's text; drop them first.
  CurrentDoc.reset();
  TokenScanner.reset();
}

bool Stream::failed() { return TokenScanner->failed(); }

// A null N gives an invalid range, so the message goes out with a default location and nothing
// underlined. The ArrayRef points at the local Range, which lives until the call returns.
void Stream::printError(Node *N, const Twine &Msg) {
  SMRange Range = N ? N->getSourceRange() : SMRange();
  TokenScanner->printError(Range.Start, SourceMgr::DK_Error, Msg,
                           Range.isValid() ? ArrayRef<SMRange>(Range)
                                           : ArrayRef<SMRange>());
}

// StreamStart has to be consumed before the Document is built, because the Document constructor
// expects directives, a document marker or content as its next token.
document_iterator Stream::begin() {
  if (Began)
    report_fatal_error("Can only iterate over the stream once");
  Began = true;
  TokenScanner->getNext(); // StreamStart
  CurrentDoc.reset(new Document(*this));
  return document_iterator(CurrentDoc);
}

document_iterator Stream::end() { return document_iterator(); }

// The loop body is empty because operator++ does the skipping. This goes through begin(), so it
// counts as the stream's one walk and ends in a fatal error if begin() was called before.
void Stream::skip() {
  for (document_iterator I = begin(), E = end(); I != E; ++I) {
  }
}

document_iterator &document_iterator::operator++() {
  // Advancing an iterator that is already at the end does nothing.
  if (!Doc || !*Doc)
    return *this;
  if (!(*Doc)->skip()) {
    // Emptying the slot is what makes this iterator compare equal to end(). It happens on a
    // failure as well as at the end of the stream.
    Doc->reset(nullptr);
  } else {
    Stream &S = (*Doc)->Owner;
    // The new Document is constructed while the old one still fills the slot, and only then is the
    // old one destroyed with its arena. The constructor may therefore read tokens but must not
    // create nodes, since those would reach the old document through the slot.
    Doc->reset(new Document(S));
  }
  return *this;
}

//===----------------------------------------------------------------------===//
// Node
//===----------------------------------------------------------------------===//

Node::Node(unsigned Type, std::unique_ptr<Document> &D, StringRef A,
           StringRef T)
    : Doc(D), TypeID(Type), Anchor(A), Tag(T) {
  // Collections, entries, nulls and aliases sit where the next token starts.
  SMLoc Start = SMLoc::getFromPointer(peekNext().Range.begin());
  // The range is empty. parseBlockNode consumes an opening token before it constructs the node, so
  // for "{a: 1}" the range sits after the brace. Scalar nodes overwrite it with their full span.
  SourceRange = SMRange(Start, Start);
}

// These empty out-of-line virtuals tie each class's vtable to this source file instead of emitting
// it wherever the header is included.
void Node::anchor() {}
void NullNode::anchor() {}
void ScalarNode::anchor() {}
void BlockScalarNode::anchor() {}
void KeyValueNode::anchor() {}
void MappingNode::anchor() {}
void SequenceNode::anchor() {}
void AliasNode::anchor() {}

Token &Node::peekNext() { return Doc->peekNext(); }
Token Node::getNext() { return Doc->getNext(); }
Node *Node::parseBlockNode() { return Doc->parseBlockNode(); }
BumpPtrAllocator &Node::getAllocator() { return Doc->NodeAllocator; }
void Node::setError(const Twine &Msg, Token &Tok) const {
  Doc->setError(Msg, Tok);
}
bool Node::failed() const { return Doc->failed(); }

// Without a tag, or with a lone "!", the tag follows from the node kind. Otherwise the handle, up
// to the last '!', is replaced by its prefix from the document's tag map.
std::string Node::getVerbatimTag() const {
  StringRef Raw = getRawTag();
  if (Raw.empty() || Raw == "!") {
    switch (getType()) {
    case NK_Null:
      return std::string(CoreTagPrefix) + "null";
    case NK_Scalar:
    case NK_BlockScalar:
      return std::string(CoreTagPrefix) + "str";
    case NK_Mapping:
      return std::string(CoreTagPrefix) + "map";
    case NK_Sequence:
      return std::string(CoreTagPrefix) + "seq";
    // Key-value entries and aliases have no tag of their own.
    default:
      return std::string();
    }
  }
  const std::map<StringRef, StringRef> &TagMap = Doc->getTagMap();
  // The last '!' is also the first, as in "!foo": the handle is "!" and the rest is "foo". With
  // the default map entry the result is "!foo" again.
  if (Raw.find_last_of('!') == 0) {
    auto It = TagMap.find("!");
    StringRef Prefix = It != TagMap.end() ? It->second : StringRef("!");
    return Prefix.str() + Raw.substr(1).str();
  }
  // With the default prefix "!!int" becomes "tag:yaml.org,2002:int". A %TAG directive for "!!"
  // replaces that prefix.
  if (Raw.startswith("!!")) {
    auto It = TagMap.find("!!");
    StringRef Prefix =
        It != TagMap.end() ? It->second : StringRef(CoreTagPrefix);
    return Prefix.str() + Raw.substr(2).str();
  }
  // A named handle: "!e!x" splits into "!e!" and "x".
  StringRef Handle = Raw.substr(0, Raw.find_last_of('!') + 1);
  StringRef Rest = Raw.substr(Handle.size());
  auto It = TagMap.find(Handle);
  if (It != TagMap.end())
    return It->second.str() + Rest.str();
  // The token is made up to fit setError's signature. An undeclared handle marks the whole stream
  // as failed, even though the suffix is still returned.
  Token T;
  T.Kind = Token::TK_Tag;
  T.Range = Handle;
  setError(Twine("Unknown tag handle ") + Handle, T);
  return Rest.str();
}

//===----------------------------------------------------------------------===//
// Skipping without recursion
//===----------------------------------------------------------------------===//

namespace ovra {
namespace yaml {
/// Consumes the tokens of a node tree depth-first with an explicit stack.
/// A collection whose walk has begun is left alone (its reader owns it).
class SkipWalker {
public:
  static void run(Node *Root);
};
} // end namespace yaml
} // end namespace ovra

// Phase records how far a frame has come: for an entry 0 is before the key, 1 before the value and
// 2 done; for a collection 0 is not started and 1 under way. In "a: [b]" the entry pushes "a",
// then the sequence, which pushes "b"; each frame is popped once its tokens are gone.
void SkipWalker::run(Node *Root) {
  struct Frame {
    Node *N;
    unsigned Phase;
  };
  SmallVector<Frame, 16> Stack;
  Stack.push_back({Root, 0});
  while (!Stack.empty()) {
    Node *N = Stack.back().N;
    unsigned Phase = Stack.back().Phase;
    switch (N->getType()) {
    case Node::NK_KeyValue: {
      auto *KV = static_cast<KeyValueNode *>(N);
      if (Phase == 0) {
        // The phase is stored before the push, because afterwards back() is the child's frame.
        Stack.back().Phase = 1;
        if (Node *K = KV->getKey())
          Stack.push_back({K, 0});
        else
          Stack.pop_back(); // No key: nothing more to skip.
      } else if (Phase == 1) {
        Stack.back().Phase = 2;
        // getValue() calls skip() on the key again, but the key was already walked by the frame
        // above this one, so that nested run returns at once. A null value pushes nothing, and the
        // entry is popped on the next turn.
        if (Node *V = KV->getValue())
          Stack.push_back({V, 0});
      } else {
        Stack.pop_back();
      }
      break;
    }
    case Node::NK_Mapping: {
      auto *M = static_cast<MappingNode *>(N);
      if (Phase == 0) {
        // AtBeginning is false once a reader or an earlier skip has started the walk. This check
        // also keeps the nested runs started by increment() shallow.
        if (!M->AtBeginning) {
          Stack.pop_back();
          break;
        }
        // Does what begin() does, without creating an iterator.
        M->AtBeginning = false;
        M->increment();
      } else {
        // The current entry was skipped; its second skip inside increment
        // finds nothing left.
        M->increment();
      }
      // No entry means that increment() consumed the closing token, met an error, or finished an
      // inline mapping.
      if (!M->CurrentEntry) {
        Stack.pop_back();
        break;
      }
      Stack.back().Phase = 1;
      Stack.push_back({M->CurrentEntry, 0});
      break;
    }
    case Node::NK_Sequence: {
      auto *S = static_cast<SequenceNode *>(N);
      if (Phase == 0) {
        if (!S->AtBeginning) {
          Stack.pop_back();
          break;
        }
        S->AtBeginning = false;
        S->increment();
      } else {
        S->increment();
      }
      if (!S->CurrentEntry) {
        Stack.pop_back();
        break;
      }
      Stack.back().Phase = 1;
      Stack.push_back({S->CurrentEntry, 0});
      break;
    }
    default:
      Stack.pop_back();
      break;
    }
  }
}

void KeyValueNode::skip() { SkipWalker::run(this); }
void MappingNode::skip() { SkipWalker::run(this); }
void SequenceNode::skip() { SkipWalker::run(this); }

//===----------------------------------------------------------------------===//
// Scalars
//===----------------------------------------------------------------------===//

StringRef ScalarNode::getValue(SmallVectorImpl<char> &Storage) const {
  // Strips the quotes and returns a span of the input if no quote is left inside; Storage is then
  // untouched, so callers must use the returned value and not Storage.
  if (!RawValue.empty() && RawValue[0] == '\'') {
    StringRef Unquoted = RawValue.size() >= 2
                             ? RawValue.substr(1, RawValue.size() - 2)
                             : StringRef();
    size_t I = Unquoted.find('\'');
    if (I == StringRef::npos)
      return Unquoted;
    // Each "''" pair stands for one quote.
    Storage.clear();
    Storage.reserve(Unquoted.size());
    while (I != StringRef::npos) {
      Storage.append(Unquoted.begin(), Unquoted.begin() + I);
      Storage.push_back('\'');
      Unquoted = Unquoted.substr(I + 2);
      I = Unquoted.find('\'');
    }
    Storage.append(Unquoted.begin(), Unquoted.end());
    return StringRef(Storage.begin(), Storage.size());
  }
  if (!RawValue.empty() && RawValue[0] == '"') {
    StringRef Unquoted = RawValue.size() >= 2
                             ? RawValue.substr(1, RawValue.size() - 2)
                             : StringRef();
    // Only backslashes and line breaks need processing; without them the value is a span of the
    // input.
    size_t I = Unquoted.find_first_of("\\\r\n");
    if (I == StringRef::npos)
      return Unquoted;
    return unescapeDoubleQuoted(Unquoted, I, Storage);
  }
  // Plain: only trailing spaces go; tabs and breaks stay.
  return RawValue.rtrim(' ');
}

static bool readHex(StringRef Digits, uint32_t &Value) {
  unsigned long long V;
  // getAsUnsignedInteger returns true on failure, in which case Value is left unset. The caller
  // passes at most eight hex digits, so the result fits in 32 bits.
  if (getAsUnsignedInteger(Digits, 16, V))
    return false;
  Value = uint32_t(V);
  return true;
}

StringRef
ScalarNode::unescapeDoubleQuoted(StringRef UnquotedValue,
                                 StringRef::size_type I,
                                 SmallVectorImpl<char> &Storage) const {
  Storage.clear();
  Storage.reserve(UnquotedValue.size());
  while (I != StringRef::npos) {
    Storage.append(UnquotedValue.begin(), UnquotedValue.begin() + I);
    UnquotedValue = UnquotedValue.substr(I);
    const char C = UnquotedValue[0];
    if (C == '\r' || C == '\n') {
      Storage.push_back('\n');
      // Two break characters in a row are taken together, so CR LF adds one newline.
      if (UnquotedValue.size() > 1 &&
          (UnquotedValue[1] == '\r' || UnquotedValue[1] == '\n'))
        UnquotedValue = UnquotedValue.substr(1);
      UnquotedValue = UnquotedValue.substr(1);
    } else {
      // A backslash; the scanner guarantees a character follows it.
      if (UnquotedValue.size() == 1) {
        Token T;
        T.Range = UnquotedValue;
        setError("Unrecognized escape code!", T);
        return StringRef();
      }
      UnquotedValue = UnquotedValue.substr(1);
      // The backslash is gone and the escape letter is now at index 0. Each case leaves exactly
      // one character for the substr(1) after the switch to drop.
      switch (UnquotedValue[0]) {
      case '0':
        Storage.push_back(0x00);
        break;
      case 'a':
        Storage.push_back(0x07);
        break;
      case 'b':
        Storage.push_back(0x08);
        break;
      case 't':
      case '\t':
        Storage.push_back(0x09);
        break;
      case 'n':
        Storage.push_back(0x0A);
        break;
      case 'v':
        Storage.push_back(0x0B);
        break;
      case 'f':
        Storage.push_back(0x0C);
        break;
      case 'r':
        Storage.push_back(0x0D);
        break;
      case 'e':
        Storage.push_back(0x1B);
        break;
      case ' ':
        Storage.push_back(0x20);
        break;
      case '"':
        Storage.push_back('"');
        break;
      case '/':
        Storage.push_back('/');
        break;
      case '\\':
        Storage.push_back('\\');
        break;
      case 'N':
        // Code points above 0x7F take several bytes in UTF-8, so a single push_back would not do:
        // 0x85 becomes C2 85.
        encodeUTF8(0x85, Storage);
        break;
      case '_':
        encodeUTF8(0xA0, Storage);
        break;
      case 'L':
        encodeUTF8(0x2028, Storage);
        break;
      case 'P':
        encodeUTF8(0x2029, Storage);
        break;
      case '\r':
      case '\n':
        // An escaped line break joins the lines.
        if (UnquotedValue.size() > 1 &&
            (UnquotedValue[1] == '\r' || UnquotedValue[1] == '\n'))
          UnquotedValue = UnquotedValue.substr(1);
        break;
      case 'x':
      case 'u':
      case 'U': {
        const size_t Width =
            UnquotedValue[0] == 'x' ? 2 : UnquotedValue[0] == 'u' ? 4 : 8;
        // The letter and all its digits must be present before they are read.
        if (UnquotedValue.size() < Width + 1)
          break; // Too few digits: only the letter goes.
        uint32_t CodePoint;
        if (!readHex(UnquotedValue.substr(1, Width), CodePoint))
          CodePoint = 0xFFFD;
        encodeUTF8(CodePoint, Storage);
        // For "x41" Width is 2: the digits "41" give 0x41, this leaves "1", and the substr(1)
        // after the switch drops that last digit.
        UnquotedValue = UnquotedValue.substr(Width);
        break;
      }
      // The returned value is empty, just like that of an empty string; the stream's failure flag
      // tells the two apart.
      default: {
        Token T;
        T.Range = UnquotedValue.substr(0, 1);
        setError("Unrecognized escape code!", T);
        Storage.clear();
        return StringRef();
      }
      }
      UnquotedValue = UnquotedValue.substr(1);
    }
    I = UnquotedValue.find_first_of("\\\r\n");
  }
  Storage.append(UnquotedValue.begin(), UnquotedValue.end());
  return StringRef(Storage.begin(), Storage.size());
}

//===----------------------------------------------------------------------===//
// Key-value entries
//===----------------------------------------------------------------------===//

Node *KeyValueNode::getKey() {
  if (Key)
    return Key;
  {
    Token &T = peekNext();
    // An entry that starts at the ':' has an empty key. The token stays in the queue, because
    // getValue() still has to see it.
    if (T.Kind == Token::TK_BlockEnd || T.Kind == Token::TK_Value ||
        T.Kind == Token::TK_Error)
      return Key = new (getAllocator()) NullNode(Doc);
    if (T.Kind == Token::TK_Key)
      getNext();
  }
  // Peeks again, since getNext() may have released the token that the earlier reference named. In
  // "? : v" the next token is now the Value, so the key is empty.
  Token &T = peekNext();
  if (T.Kind == Token::TK_BlockEnd || T.Kind == Token::TK_Value)
    return Key = new (getAllocator()) NullNode(Doc);
  // A failed parse is not kept, so a later request tries again.
  return Key = parseBlockNode();
}

// Reading the value uses up whatever is left of the key, so a caller that wants the contents of a
// collection key must walk it before calling this.
Node *KeyValueNode::getValue() {
  if (Value)
    return Value;
  if (Node *K = getKey())
    K->skip();
  if (failed())
    return Value = new (getAllocator()) NullNode(Doc);
  {
    Token &T = peekNext();
    // An entry without ':' has an empty value, like "a" in "{a, b: 1}". The token found here
    // belongs to the mapping and is left for its increment().
    if (T.Kind == Token::TK_BlockEnd || T.Kind == Token::TK_FlowMappingEnd ||
        T.Kind == Token::TK_Key || T.Kind == Token::TK_FlowEntry ||
        T.Kind == Token::TK_Error)
      return Value = new (getAllocator()) NullNode(Doc);
    if (T.Kind != Token::TK_Value) {
      setError("Unexpected token in Key Value.", T);
      return Value = new (getAllocator()) NullNode(Doc);
    }
    getNext(); // The ':'.
  }
  Token &T = peekNext();
  // In "a:" followed by a line "b: 1", the next token is already the Key of the following entry,
  // so "a" has an empty value.
  if (T.Kind == Token::TK_BlockEnd || T.Kind == Token::TK_Key)
    return Value = new (getAllocator()) NullNode(Doc);
  return Value = parseBlockNode();
}

//===----------------------------------------------------------------------===//
// Collections
//===----------------------------------------------------------------------===//

MappingNode::iterator MappingNode::begin() {
  if (!AtBeginning)
    report_fatal_error("Can only iterate over a mapping once");
  AtBeginning = false;
  increment();
  return iterator(this);
}

// Moves to the next entry, or sets CurrentEntry to null at the end, which is what iterators
// compare. The previous entry is skipped first, so a caller may ignore its key or value.
void MappingNode::increment() {
  while (true) {
    if (failed()) {
      AtEnd = true;
      CurrentEntry = nullptr;
      return;
    }
    if (CurrentEntry) {
      CurrentEntry->skip();
      if (Type == MT_Inline) {
        // An inline mapping holds exactly one entry.
        AtEnd = true;
        // Nothing is consumed here: an inline mapping has no closing token, and what follows
        // belongs to the collection around it.
        CurrentEntry = nullptr;
        return;
      }
    }
    Token T = peekNext();
    if (T.Kind == Token::TK_Key || T.Kind == Token::TK_Scalar) {
      // The entry consumes the Key itself, so it can tell an empty key.
      CurrentEntry = new (getAllocator()) KeyValueNode(Doc);
      return;
    }
    CurrentEntry = nullptr;
    AtEnd = true;
    if (Type == MT_Block) {
      if (T.Kind == Token::TK_BlockEnd)
        getNext();
      else if (T.Kind != Token::TK_Error)
        setError("Unexpected token. Expected Key or Block End", T);
      return;
    }
    // Commas are passed over and the loop looks at the next token, so the trailing comma in "{a:
    // 1, }" is accepted. CurrentEntry is already null, so nothing is skipped twice.
    if (T.Kind == Token::TK_FlowEntry) {
      getNext();
      AtEnd = false;
      continue;
    }
    if (T.Kind == Token::TK_FlowMappingEnd)
      getNext();
    else if (T.Kind != Token::TK_Error)
      setError("Unexpected token. Expected Key, Flow Entry, or Flow Mapping "
               "End.",
               T);
    return;
  }
}

SequenceNode::iterator SequenceNode::begin() {
  if (!AtBeginning)
    report_fatal_error("Can only iterate over a sequence once");
  AtBeginning = false;
  increment();
  return iterator(this);
}

void SequenceNode::increment() {
  while (true) {
    if (failed()) {
      AtEnd = true;
      CurrentEntry = nullptr;
      return;
    }
    if (CurrentEntry)
      CurrentEntry->skip();
    Token T = peekNext();
    if (SeqType == ST_Block || SeqType == ST_Indentless) {
      if (T.Kind == Token::TK_BlockEntry) {
        getNext();
        CurrentEntry = parseBlockNode();
        // parseBlockNode returns null only on an error, and the null entry ends the walk.
        if (!CurrentEntry)
          AtEnd = true;
        return;
      }
      CurrentEntry = nullptr;
      AtEnd = true;
      // An indentless sequence is a run of "-" entries without start or end tokens of its own, so
      // any other token ends it and must stay in the queue.
      if (SeqType == ST_Indentless)
        return; // Whatever follows belongs to the enclosing collection.
      if (T.Kind == Token::TK_BlockEnd)
        getNext();
      else if (T.Kind != Token::TK_Error)
        setError("Unexpected token. Expected Block Entry or Block End.", T);
      return;
    }

    // Flow sequence.
    switch (T.Kind) {
    case Token::TK_FlowEntry:
      getNext();
      // The flag starts out true, so the first element needs no comma. In "[a b]" it is false when
      // "b" is reached, which is reported as an error.
      AfterFlowEntry = true;
      CurrentEntry = nullptr;
      continue;
    case Token::TK_FlowSequenceEnd:
      getNext();
      CurrentEntry = nullptr;
      AtEnd = true;
      return;
    case Token::TK_Error:
      CurrentEntry = nullptr;
      AtEnd = true;
      return;
    case Token::TK_StreamEnd:
    case Token::TK_DocumentStart:
    case Token::TK_DocumentEnd:
      setError("Could not find closing ]!", T);
      CurrentEntry = nullptr;
      AtEnd = true;
      return;
    default:
      if (!AfterFlowEntry) {
        setError("Expected , between entries!", T);
        CurrentEntry = nullptr;
        AtEnd = true;
        return;
      }
      // A token that cannot start a node, like the brace in "[}", yields a NullNode without being
      // consumed. Because the flag is cleared below, the next call reports a missing comma instead
      // of producing null nodes forever.
      CurrentEntry = parseBlockNode();
      if (!CurrentEntry)
        AtEnd = true;
      AfterFlowEntry = false;
      return;
    }
  }
}

//===----------------------------------------------------------------------===//
// Document
//===----------------------------------------------------------------------===//

Document::Document(Stream &S) : Owner(S) {
  // The defaults go in before the directives are read, so that a %TAG line can replace them.
  TagMap["!"] = "!";
  TagMap["!!"] = CoreTagPrefix;
  // After directives the "---" marker is required; without them it is optional.
  if (parseDirectives())
    expectToken(Token::TK_DocumentStart);
  Token &T = peekNext();
  if (T.Kind == Token::TK_DocumentStart)
    getNext();
}

Token &Document::peekNext() { return Owner.TokenScanner->peekNext(); }
Token Document::getNext() { return Owner.TokenScanner->getNext(); }
void Document::setError(const Twine &Message, Token &) const {
  // Errors sit at the scanner's position, whatever token they concern.
  Owner.TokenScanner->setError(Message);
}
bool Document::failed() const { return Owner.TokenScanner->failed(); }

// Parses the root if nobody asked for it, then uses up its tokens. False means the end of the
// stream or an error, and the iterator stops on either.
bool Document::skip() {
  if (failed())
    return false;
  if (!Root && !getRoot())
    return false;
  Root->skip();
  Token &T = peekNext();
  switch (T.Kind) {
  case Token::TK_BlockEnd:
  case Token::TK_FlowEntry:
  case Token::TK_FlowSequenceEnd:
  case Token::TK_FlowMappingEnd:
  case Token::TK_Value:
    // No node starts with these ("]", "}" or "," after the root): a new
    // document would consume nothing and the walk would never end.
    setError("Unexpected token", T);
    return false;
  default:
    break;
  }
  // Consumes any run of "..." markers. Whatever else comes before the end of the stream starts
  // another document.
  while (true) {
    Token &Next = peekNext();
    if (Next.Kind == Token::TK_StreamEnd)
      return false;
    if (Next.Kind != Token::TK_DocumentEnd)
      return true;
    getNext();
  }
}

Node *Document::parseBlockNode() {
  // A copy, because T.Range and T.Text are used after getNext(), which may release the queued
  // token.
  Token T = peekNext();
  Token AnchorInfo, TagInfo;
  bool HaveAnchor = false, HaveTag = false;
  // An anchor and a tag may come in either order, but at most one of each.
  while (T.Kind == Token::TK_Anchor || T.Kind == Token::TK_Tag) {
    if (T.Kind == Token::TK_Anchor) {
      if (HaveAnchor) {
        setError("Already encountered an anchor for this node!", T);
        return nullptr;
      }
      AnchorInfo = getNext();
      HaveAnchor = true;
    } else {
      if (HaveTag) {
        setError("Already encountered a tag for this node!", T);
        return nullptr;
      }
      TagInfo = getNext();
      HaveTag = true;
    }
    T = peekNext();
  }
  // Drops the leading '&'; the tag keeps its '!' characters for getVerbatimTag().
  StringRef AnchorName = HaveAnchor ? AnchorInfo.Range.substr(1) : StringRef();
  StringRef TagText = HaveTag ? TagInfo.Range : StringRef();
  // Nodes keep a reference to this slot, not to the Document itself, so the slot must hold this
  // document whenever one of its nodes is used.
  std::unique_ptr<Document> &Slot = Owner.CurrentDoc;

  switch (T.Kind) {
  case Token::TK_Error:
    return nullptr;
  case Token::TK_BlockEntry:
    // The sequence consumes its entries.
    return new (NodeAllocator)
        SequenceNode(Slot, AnchorName, TagText, SequenceNode::ST_Indentless);
  case Token::TK_BlockSequenceStart:
    getNext();
    return new (NodeAllocator)
        SequenceNode(Slot, AnchorName, TagText, SequenceNode::ST_Block);
  case Token::TK_BlockMappingStart:
    getNext();
    return new (NodeAllocator)
        MappingNode(Slot, AnchorName, TagText, MappingNode::MT_Block);
  case Token::TK_FlowSequenceStart:
    getNext();
    return new (NodeAllocator)
        SequenceNode(Slot, AnchorName, TagText, SequenceNode::ST_Flow);
  case Token::TK_FlowMappingStart:
    getNext();
    return new (NodeAllocator)
        MappingNode(Slot, AnchorName, TagText, MappingNode::MT_Flow);
  case Token::TK_Key:
    // The entry consumes the Key.
    return new (NodeAllocator)
        MappingNode(Slot, AnchorName, TagText, MappingNode::MT_Inline);
  case Token::TK_Scalar:
    getNext();
    return new (NodeAllocator) ScalarNode(Slot, AnchorName, TagText, T.Range);
  case Token::TK_BlockScalar: {
    getNext();
    // T.Text is a std::string that dies with this call, so its bytes are copied into the arena.
    // The node holds only a span of them, as it is never destroyed individually and could not free
    // a string. The terminator is not counted in the span.
    char *Copy = NodeAllocator.Allocate<char>(T.Text.size() + 1);
    if (!T.Text.empty())
      std::memcpy(Copy, T.Text.data(), T.Text.size());
    Copy[T.Text.size()] = '\0';
    return new (NodeAllocator) BlockScalarNode(
        Slot, AnchorName, TagText, StringRef(Copy, T.Text.size()), T.Range);
  }
  case Token::TK_Alias:
    getNext();
    // Properties given before an alias are dropped.
    return new (NodeAllocator) AliasNode(Slot, T.Range.substr(1));
  default:
    // Not consumed: the enclosing collection or document decides.
    return new (NodeAllocator) NullNode(Slot);
  }
}

bool Document::parseDirectives() {
  bool IsDirective = false;
  while (true) {
    Token &T = peekNext();
    if (T.Kind == Token::TK_TagDirective) {
      parseTAGDirective();
      IsDirective = true;
    } else if (T.Kind == Token::TK_VersionDirective) {
      parseYAMLDirective();
      IsDirective = true;
    } else {
      break;
    }
  }
  return IsDirective;
}

void Document::parseYAMLDirective() {
  getNext(); // The version is not checked.
}

// Handle and prefix are stored as spans of the input. "%TAG !e! tag:x:" maps "!e!" to "tag:x:", so
// the tag "!e!y" resolves to "tag:x:y". If a handle is declared twice, the later prefix wins.
void Document::parseTAGDirective() {
  Token Tag = getNext();
  StringRef T = Tag.Range;
  // "%TAG handle prefix"
  T = T.substr(T.find_first_of(" \t")).ltrim(" \t");
  size_t HandleEnd = T.find_first_of(" \t");
  StringRef Handle = T.substr(0, HandleEnd);
  StringRef Prefix = T.substr(Handle.size()).ltrim(" \t");
  TagMap[Handle] = Prefix;
}

// The token is consumed even when it is not the expected one.
bool Document::expectToken(unsigned TK) {
  Token T = getNext();
  if (T.Kind != TK) {
    setError("Unexpected token", T);
    return false;
  }
  return true;
}
