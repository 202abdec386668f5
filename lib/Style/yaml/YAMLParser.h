//===- YAMLParser.h - YAML scanner, stream, documents, nodes ---*- C++ -*-===//
//
// Stream turns YAML text into documents whose node trees are parsed lazily,
// front to back. The text is borrowed (never read past its view) and must
// outlive the stream. Nodes live in their document's arena and die when the
// document iterator moves on; scalar values are spans of the text or of
// caller storage.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_STYLE_YAML_YAMLPARSER_H
#define OVRA_STYLE_YAML_YAMLPARSER_H

#include "Foundation/Allocator.h"
#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"
#include "Style/yaml/SourceMgr.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>

namespace ovra {

class raw_ostream;

namespace yaml {

class Document;
class document_iterator;
class Node;
class Scanner;
struct Token;

/// Scans the whole text and prints one token per line ("Kind 'text'");
/// returns false when scanning failed. For tests and debugging.
bool dumpTokens(StringRef Input, raw_ostream &OS);

/// Scans the whole text; true when it holds no scanner error.
bool scanTokens(StringRef Input);

/// Appends the UTF-8 form of a code point (nothing above U+10FFFF).
void encodeUTF8(uint32_t CodePoint, SmallVectorImpl<char> &Result);

/// The YAML 1.2 core-schema tag prefix.
extern const char CoreTagPrefix[];

/// One scanned token. Range is a span of the input; Text is filled only for
/// block scalars (their processed text).
struct Token {
  enum TokenKind : uint32_t {
    TK_Error = 0,
    TK_StreamStart,
    TK_StreamEnd,
    TK_VersionDirective,
    TK_TagDirective,
    TK_DocumentStart,
    TK_DocumentEnd,
    TK_BlockEntry,
    TK_BlockEnd,
    TK_BlockSequenceStart,
    TK_BlockMappingStart,
    TK_FlowEntry,
    TK_FlowSequenceStart,
    TK_FlowSequenceEnd,
    TK_FlowMappingStart,
    TK_FlowMappingEnd,
    TK_Key,
    TK_Value,
    TK_Scalar,
    TK_BlockScalar,
    TK_Alias,
    TK_Anchor,
    TK_Tag
  };

  TokenKind Kind = TK_Error;
  StringRef Range;
  std::string Text;
};

/// The name of a token kind ("StreamStart", "Scalar", ...).
const char *getTokenKindName(Token::TokenKind Kind);

/// Turns YAML text into a queue of tokens that the parser pulls one at a
/// time. Tokens live in an arena that is released whenever the queue
/// drains; the returned copies stay valid.
class Scanner {
public:
  Scanner(StringRef Input, SourceMgr &SM, bool ShowColors = true,
          std::error_code *EC = nullptr);
  ~Scanner();
  Scanner(const Scanner &) = delete;
  Scanner &operator=(const Scanner &) = delete;

  /// The first queued token, scanning as far as needed to know whether a
  /// key must still be inserted before it.
  Token &peekNext();
  /// Removes and returns the first token.
  Token getNext();

  /// Reports Message at the current position (only the first one of the
  /// stream is printed); sets the error code and the failure flag.
  void setError(const Twine &Message);
  void printError(SMLoc Loc, SourceMgr::DiagKind Kind, const Twine &Message,
                  ArrayRef<SMRange> Ranges = {});
  bool failed() const;

private:
  struct SimpleKey;
  struct Impl;
  std::unique_ptr<Impl> I;
};

/// One parse of a YAML text. Owns the scanner and the current document.
class Stream {
public:
  Stream(StringRef Input, SourceMgr &SM, bool ShowColors = true,
         std::error_code *EC = nullptr);
  ~Stream();
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  /// May be called once; reads the first document's directives.
  document_iterator begin();
  document_iterator end();
  /// Skips every remaining document.
  void skip();
  bool failed();

  /// Prints Msg as an error at N, underlining N's source range. Leaves the
  /// scanner's failure flag and the error code alone.
  void printError(Node *N, const Twine &Msg);

private:
  friend class Document;

  std::unique_ptr<Scanner> TokenScanner;
  std::unique_ptr<Document> CurrentDoc;
  bool Began = false;
};

/// Base of the seven node kinds. Nodes come from the document's arena and
/// are never destroyed one by one.
class Node {
  virtual void anchor();

public:
  enum NodeKind : uint32_t {
    NK_Null = 0,
    NK_Scalar = 1,
    NK_BlockScalar = 2,
    NK_KeyValue = 3,
    NK_Mapping = 4,
    NK_Sequence = 5,
    NK_Alias = 6
  };

  Node(unsigned Type, std::unique_ptr<Document> &Doc, StringRef Anchor,
       StringRef Tag);

  /// Consumes the node's remaining tokens. Deep nesting is walked with an
  /// explicit stack, never by recursion.
  virtual void skip() {}

  StringRef getAnchor() const { return Anchor; }
  StringRef getRawTag() const { return Tag; }
  /// The resolved tag (see the document's tag map).
  std::string getVerbatimTag() const;

  SMRange getSourceRange() const { return SourceRange; }
  void setSourceRange(SMRange SR) { SourceRange = SR; }
  unsigned getType() const { return TypeID; }

  void *operator new(size_t Size, BumpPtrAllocator &Alloc,
                     size_t Alignment = 16) noexcept {
    return Alloc.Allocate(Size, Alignment);
  }
  void operator delete(void *, BumpPtrAllocator &, size_t) noexcept {}

protected:
  ~Node() = default;

  std::unique_ptr<Document> &Doc;
  SMRange SourceRange;

  Token &peekNext();
  Token getNext();
  Node *parseBlockNode();
  BumpPtrAllocator &getAllocator();
  void setError(const Twine &Message, Token &Location) const;
  bool failed() const;

private:
  unsigned TypeID;
  StringRef Anchor;
  StringRef Tag;
};

/// An empty value.
class NullNode final : public Node {
  void anchor() override;

public:
  explicit NullNode(std::unique_ptr<Document> &D)
      : Node(NK_Null, D, StringRef(), StringRef()) {}
  static bool classof(const Node *N) { return N->getType() == NK_Null; }
};

/// A plain, single-quoted or double-quoted scalar.
class ScalarNode final : public Node {
  void anchor() override;

public:
  ScalarNode(std::unique_ptr<Document> &D, StringRef Anchor, StringRef Tag,
             StringRef Val)
      : Node(NK_Scalar, D, Anchor, Tag), RawValue(Val) {
    SMLoc Start = SMLoc::getFromPointer(Val.begin());
    SMLoc End = SMLoc::getFromPointer(Val.end());
    SourceRange = SMRange(Start, End);
  }

  /// The text as written, quotes included.
  StringRef getRawValue() const { return RawValue; }

  /// The value: a span of the input, or of Storage when quotes had to be
  /// processed.
  StringRef getValue(SmallVectorImpl<char> &Storage) const;

  static bool classof(const Node *N) { return N->getType() == NK_Scalar; }

private:
  StringRef RawValue;

  StringRef unescapeDoubleQuoted(StringRef UnquotedValue,
                                 StringRef::size_type Start,
                                 SmallVectorImpl<char> &Storage) const;
};

/// A literal or folded block scalar; its processed text is in the arena.
class BlockScalarNode final : public Node {
  void anchor() override;

public:
  BlockScalarNode(std::unique_ptr<Document> &D, StringRef Anchor, StringRef Tag,
                  StringRef Value, StringRef RawVal)
      : Node(NK_BlockScalar, D, Anchor, Tag), Value(Value) {
    SMLoc Start = SMLoc::getFromPointer(RawVal.begin());
    SMLoc End = SMLoc::getFromPointer(RawVal.end());
    SourceRange = SMRange(Start, End);
  }

  StringRef getValue() const { return Value; }

  static bool classof(const Node *N) { return N->getType() == NK_BlockScalar; }

private:
  StringRef Value;
};

/// One entry of a mapping; key and value are parsed on first request.
class KeyValueNode final : public Node {
  void anchor() override;

public:
  explicit KeyValueNode(std::unique_ptr<Document> &D)
      : Node(NK_KeyValue, D, StringRef(), StringRef()) {}

  /// The key; null after a parse error (asked again next time).
  Node *getKey();
  /// The value; a NullNode when there is none.
  Node *getValue();

  void skip() override;

  static bool classof(const Node *N) { return N->getType() == NK_KeyValue; }

private:
  Node *Key = nullptr;
  Node *Value = nullptr;
};

/// Forward iterator over a collection; the collection can be walked once.
template <class BaseT, class ValueT> class basic_collection_iterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = ValueT;
  using difference_type = std::ptrdiff_t;
  using pointer = ValueT *;
  using reference = ValueT &;

  basic_collection_iterator() = default;
  explicit basic_collection_iterator(BaseT *B) : Base(B) {}

  ValueT *operator->() const { return Base->CurrentEntry; }
  ValueT &operator*() const { return *Base->CurrentEntry; }
  operator ValueT *() const { return Base->CurrentEntry; }

  /// Equal when both are at the end (no base, or a base with no entry).
  bool operator==(const basic_collection_iterator &Other) const {
    bool AtEnd = !Base || !Base->CurrentEntry;
    bool OtherAtEnd = !Other.Base || !Other.Base->CurrentEntry;
    if (AtEnd || OtherAtEnd)
      return AtEnd && OtherAtEnd;
    return Base == Other.Base;
  }
  bool operator!=(const basic_collection_iterator &Other) const {
    return !(*this == Other);
  }

  basic_collection_iterator &operator++() {
    Base->increment();
    // Keep the base so that equality with end() can be decided.
    return *this;
  }

private:
  BaseT *Base = nullptr;
};

/// A block, flow or inline (single "? key: value") mapping.
class MappingNode final : public Node {
  void anchor() override;

public:
  enum MappingType : uint32_t { MT_Block = 0, MT_Flow = 1, MT_Inline = 2 };

  MappingNode(std::unique_ptr<Document> &D, StringRef Anchor, StringRef Tag,
              MappingType MT)
      : Node(NK_Mapping, D, Anchor, Tag), Type(MT) {}

  using iterator = basic_collection_iterator<MappingNode, KeyValueNode>;
  friend iterator;

  /// Starts the one walk over the entries.
  iterator begin();
  iterator end() { return iterator(); }

  MappingType getMappingType() const { return Type; }
  bool isAtBeginning() const { return AtBeginning; }
  bool isAtEnd() const { return AtEnd; }

  void skip() override;

  static bool classof(const Node *N) { return N->getType() == NK_Mapping; }

private:
  friend class SkipWalker;

  MappingType Type;
  bool AtBeginning = true;
  bool AtEnd = false;
  KeyValueNode *CurrentEntry = nullptr;

  void increment();
};

/// A block, flow or indentless sequence.
class SequenceNode final : public Node {
  void anchor() override;

public:
  enum SequenceType : uint32_t { ST_Block = 0, ST_Flow = 1, ST_Indentless = 2 };

  SequenceNode(std::unique_ptr<Document> &D, StringRef Anchor, StringRef Tag,
               SequenceType ST)
      : Node(NK_Sequence, D, Anchor, Tag), SeqType(ST) {}

  using iterator = basic_collection_iterator<SequenceNode, Node>;
  friend iterator;

  iterator begin();
  iterator end() { return iterator(); }

  SequenceType getSequenceType() const { return SeqType; }
  bool isAtBeginning() const { return AtBeginning; }
  bool isAtEnd() const { return AtEnd; }

  void skip() override;

  static bool classof(const Node *N) { return N->getType() == NK_Sequence; }

private:
  friend class SkipWalker;

  SequenceType SeqType;
  bool AtBeginning = true;
  bool AtEnd = false;
  bool AfterFlowEntry = true;
  Node *CurrentEntry = nullptr;

  void increment();
};

/// "*name"; not resolved to the anchored node.
class AliasNode final : public Node {
  void anchor() override;

public:
  AliasNode(std::unique_ptr<Document> &D, StringRef Val)
      : Node(NK_Alias, D, StringRef(), StringRef()), Name(Val) {}

  StringRef getName() const { return Name; }

  static bool classof(const Node *N) { return N->getType() == NK_Alias; }

private:
  StringRef Name;
};

/// One document of a stream: its directives, tag map and root node.
class Document {
public:
  explicit Document(Stream &ParentStream);

  /// The root node, parsed on first request; null after a parse error.
  Node *getRoot() {
    if (Root)
      return Root;
    return Root = parseBlockNode();
  }

  /// Consumes the rest of this document; true when another one follows.
  bool skip();

  const std::map<StringRef, StringRef> &getTagMap() const { return TagMap; }

private:
  friend class Node;
  friend class document_iterator;

  Stream &Owner;
  BumpPtrAllocator NodeAllocator;
  Node *Root = nullptr;
  std::map<StringRef, StringRef> TagMap;

  Token &peekNext();
  Token getNext();
  void setError(const Twine &Message, Token &Location) const;
  bool failed() const;

  Node *parseBlockNode();
  bool parseDirectives();
  void parseYAMLDirective();
  void parseTAGDirective();
  bool expectToken(unsigned TK);
};

/// Walks the documents of a stream; advancing destroys the current one.
class document_iterator {
public:
  document_iterator() = default;
  explicit document_iterator(std::unique_ptr<Document> &D) : Doc(&D) {}

  bool operator==(const document_iterator &Other) const {
    if (isAtEnd() || Other.isAtEnd())
      return isAtEnd() && Other.isAtEnd();
    return Doc == Other.Doc;
  }
  bool operator!=(const document_iterator &Other) const {
    return !(*this == Other);
  }

  document_iterator &operator++();

  Document &operator*() { return *Doc->get(); }
  std::unique_ptr<Document> &operator->() { return *Doc; }

private:
  bool isAtEnd() const { return !Doc || !*Doc; }

  std::unique_ptr<Document> *Doc = nullptr;
};

} // end namespace yaml
} // end namespace ovra

#endif // OVRA_STYLE_YAML_YAMLPARSER_H
