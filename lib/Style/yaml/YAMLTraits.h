//===- YAMLTraits.h - Two-way mapping of records to YAML --------*- C++ -*-===//
//
// A record type supplies one mapping function (MappingTraits<T>::mapping);
// it reads through Input and writes through Output, the two sides of IO.
// Scalars, enumerations, bit sets, sequences and document lists plug in
// through the traits below. Input owns its source manager, stream and tree;
// texts it hands out live as long as the reader and the input text.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_STYLE_YAML_YAMLTRAITS_H
#define OVRA_STYLE_YAML_YAMLTRAITS_H

#include "Foundation/Allocator.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"
#include "Foundation/raw_ostream.h"
#include "Style/yaml/SourceMgr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace ovra {
namespace yaml {

class Document;
class document_iterator;
class IO;
class Node;
class Stream;

template <typename T> void yamlize(IO &io, T &Val, bool Required);

/// How a scalar's text must be quoted to read back unchanged.
enum class QuotingType : uint32_t { None = 0, Single = 1, Double = 2 };

/// The quoting a string scalar needs (plain, single or double quotes).
QuotingType needsQuotes(StringRef S);

/// Whether S reads as a YAML number (octal, hex, decimal, float, .inf).
bool isNumber(StringRef S);

/// Whether S is one of the words that read as null.
inline bool isNull(StringRef S) {
  return S == "null" || S == "Null" || S == "NULL" || S == "~";
}

//===----------------------------------------------------------------------===//
// Traits a type specialises to take part in mapping.
//===----------------------------------------------------------------------===//

/// static void mapping(IO &io, T &Record);
/// Optional: static const bool flow = true; to write it as a flow mapping.
template <class T> struct MappingTraits;

/// static void enumeration(IO &io, T &Value); calls io.enumCase for each
/// spelling (and optionally io.enumFallback).
template <typename T> struct ScalarEnumerationTraits;

/// static void bitset(IO &io, T &Value); calls io.bitSetCase for each flag.
template <typename T> struct ScalarBitSetTraits;

/// static void output(const T &, void *Ctxt, raw_ostream &);
/// static StringRef input(StringRef Text, void *Ctxt, T &Value); returns an
///   error text, empty on success;
/// static QuotingType mustQuote(StringRef Text);
template <typename T> struct ScalarTraits;

/// As ScalarTraits, written with "|" (no mustQuote).
template <typename T> struct BlockScalarTraits;

/// static size_t size(IO &io, T &Seq);
/// static ElementT &element(IO &io, T &Seq, size_t Index); grows Seq to
///   Index + 1 elements when needed.
/// Optional: static const bool flow = true;
template <typename T> struct SequenceTraits;

/// As SequenceTraits, over the documents of a stream.
template <typename T> struct DocumentListTraits;

//===----------------------------------------------------------------------===//
// Detection of which traits a type has.
//===----------------------------------------------------------------------===//

namespace detail {

template <typename...> using void_t = void;

template <class T, typename = void>
struct has_MappingTraits : std::false_type {};
template <class T>
struct has_MappingTraits<T, void_t<decltype(MappingTraits<T>::mapping(
                                std::declval<IO &>(), std::declval<T &>()))>>
    : std::true_type {};

template <class T, typename = void>
struct has_ScalarEnumerationTraits : std::false_type {};
template <class T>
struct has_ScalarEnumerationTraits<
    T, void_t<decltype(ScalarEnumerationTraits<T>::enumeration(
           std::declval<IO &>(), std::declval<T &>()))>> : std::true_type {};

template <class T, typename = void>
struct has_ScalarBitSetTraits : std::false_type {};
template <class T>
struct has_ScalarBitSetTraits<T,
                              void_t<decltype(ScalarBitSetTraits<T>::bitset(
                                  std::declval<IO &>(), std::declval<T &>()))>>
    : std::true_type {};

template <class T, typename = void>
struct has_ScalarTraits : std::false_type {};
template <class T>
struct has_ScalarTraits<
    T, void_t<decltype(ScalarTraits<T>::input(std::declval<StringRef>(),
                                              std::declval<void *>(),
                                              std::declval<T &>())),
              decltype(ScalarTraits<T>::mustQuote(std::declval<StringRef>()))>>
    : std::true_type {};

template <class T, typename = void>
struct has_BlockScalarTraits : std::false_type {};
template <class T>
struct has_BlockScalarTraits<T,
                             void_t<decltype(BlockScalarTraits<T>::input(
                                 std::declval<StringRef>(),
                                 std::declval<void *>(), std::declval<T &>()))>>
    : std::true_type {};

template <class T, typename = void>
struct has_SequenceTraits : std::false_type {};
template <class T>
struct has_SequenceTraits<T, void_t<decltype(SequenceTraits<T>::size(
                                 std::declval<IO &>(), std::declval<T &>()))>>
    : std::true_type {};

template <class T, typename = void>
struct has_DocumentListTraits : std::false_type {};
template <class T>
struct has_DocumentListTraits<T,
                              void_t<decltype(DocumentListTraits<T>::size(
                                  std::declval<IO &>(), std::declval<T &>()))>>
    : std::true_type {};

template <class Traits, typename = void>
struct has_FlowTraits : std::false_type {};
template <class Traits>
struct has_FlowTraits<Traits, void_t<decltype(Traits::flow)>>
    : std::integral_constant<bool, bool(Traits::flow)> {};

} // end namespace detail

//===----------------------------------------------------------------------===//
// IO: the two-way interface.
//===----------------------------------------------------------------------===//

class IO {
public:
  explicit IO(void *Ctxt = nullptr) : Ctxt(Ctxt) {}
  virtual ~IO();

  // The operations, in this order, are the interface's slots.
  virtual bool outputting() = 0;

  virtual unsigned beginSequence() = 0;
  virtual bool preflightElement(unsigned Index, void *&SaveInfo) = 0;
  virtual void postflightElement(void *SaveInfo) = 0;
  virtual void endSequence() = 0;
  virtual bool canElideEmptySequence() = 0;

  virtual unsigned beginFlowSequence() = 0;
  virtual bool preflightFlowElement(unsigned Index, void *&SaveInfo) = 0;
  virtual void postflightFlowElement(void *SaveInfo) = 0;
  virtual void endFlowSequence() = 0;

  /// Whether the current node carries Tag; Default when it has none.
  virtual bool mapTag(StringRef Tag, bool Default = false) = 0;
  virtual void beginMapping() = 0;
  virtual void endMapping() = 0;
  virtual bool preflightKey(const char *Key, bool Required, bool SameAsDefault,
                            bool &UseDefault, void *&SaveInfo) = 0;
  virtual void postflightKey(void *SaveInfo) = 0;
  virtual std::vector<StringRef> keys() = 0;

  virtual void beginFlowMapping() = 0;
  virtual void endFlowMapping() = 0;

  virtual void beginEnumScalar() = 0;
  virtual bool matchEnumScalar(const char *Spelling, bool Matches) = 0;
  virtual bool matchEnumFallback() = 0;
  virtual void endEnumScalar() = 0;

  virtual bool beginBitSetScalar(bool &DoClear) = 0;
  virtual bool bitSetMatch(const char *Name, bool Matches) = 0;
  virtual void endBitSetScalar() = 0;

  virtual void scalarString(StringRef &Text, QuotingType Quoting) = 0;
  virtual void blockScalarString(StringRef &Text) = 0;

  virtual void setError(const Twine &Message) = 0;

  void *getContext() const { return Ctxt; }
  void setContext(void *Context) { Ctxt = Context; }

  // Helpers for enumeration and bit-set traits.

  /// Val takes ConstVal when Spelling applies (reading: the text equals it).
  template <typename T>
  void enumCase(T &Val, const char *Spelling, const T &ConstVal) {
    if (matchEnumScalar(Spelling, outputting() && Val == ConstVal))
      Val = ConstVal;
  }

  /// Lets FBT's traits read a value no spelling matched (e.g. a number).
  template <typename FBT, typename T> void enumFallback(T &Val) {
    if (matchEnumFallback()) {
      FBT Res = static_cast<FBT>(Val);
      yamlize(*this, Res, true);
      Val = static_cast<T>(static_cast<FBT>(Res));
    }
  }

  template <typename T>
  void bitSetCase(T &Val, const char *Name, const T &ConstVal) {
    if (bitSetMatch(Name, outputting() && (Val & ConstVal) == ConstVal))
      Val = static_cast<T>(Val | ConstVal);
  }

  /// The flag is set when all bits of Mask equal ConstVal.
  template <typename T>
  void maskedBitSetCase(T &Val, const char *Name, T ConstVal, T Mask) {
    if (bitSetMatch(Name, outputting() && (Val & Mask) == ConstVal))
      Val = static_cast<T>(Val | ConstVal);
  }

  // Helpers for mapping traits.

  template <typename T> void mapRequired(const char *Key, T &Val) {
    processKey(Key, Val, true);
  }

  /// An absent key leaves Val alone. An empty sequence is left out when
  /// the interface allows it.
  template <typename T> void mapOptional(const char *Key, T &Val) {
    if (canElideEmptySequenceFor(Val))
      return;
    processKey(Key, Val, false);
  }

  /// An absent key sets Val to Default; a writer leaves out a value equal
  /// to Default.
  template <typename T, typename DefaultT>
  void mapOptional(const char *Key, T &Val, const DefaultT &Default) {
    static_assert(std::is_convertible<DefaultT, T>::value,
                  "Default must convert to the field's type");
    processKeyWithDefault(Key, Val, static_cast<const T &>(Default), false);
  }

private:
  template <typename T>
  typename std::enable_if<detail::has_SequenceTraits<T>::value, bool>::type
  canElideEmptySequenceFor(T &Val) {
    return canElideEmptySequence() && SequenceTraits<T>::size(*this, Val) == 0;
  }
  template <typename T>
  typename std::enable_if<!detail::has_SequenceTraits<T>::value, bool>::type
  canElideEmptySequenceFor(T &) {
    return false;
  }

  template <typename T> void processKey(const char *Key, T &Val, bool Required);
  template <typename T>
  void processKeyWithDefault(const char *Key, T &Val, const T &DefaultValue,
                             bool Required);

  void *Ctxt;
};

//===----------------------------------------------------------------------===//
// yamlize: maps one value by the traits its type has.
//===----------------------------------------------------------------------===//

template <typename T>
typename std::enable_if<detail::has_ScalarEnumerationTraits<T>::value>::type
yamlizeImpl(IO &io, T &Val, bool) {
  io.beginEnumScalar();
  ScalarEnumerationTraits<T>::enumeration(io, Val);
  io.endEnumScalar();
}

template <typename T>
typename std::enable_if<detail::has_ScalarBitSetTraits<T>::value>::type
yamlizeImpl(IO &io, T &Val, bool) {
  bool DoClear;
  if (io.beginBitSetScalar(DoClear)) {
    if (DoClear)
      Val = T();
    ScalarBitSetTraits<T>::bitset(io, Val);
    io.endBitSetScalar();
  }
}

template <typename T>
typename std::enable_if<detail::has_ScalarTraits<T>::value>::type
yamlizeImpl(IO &io, T &Val, bool) {
  if (io.outputting()) {
    std::string Storage;
    {
      raw_string_ostream Buffer(Storage);
      ScalarTraits<T>::output(Val, io.getContext(), Buffer);
    }
    StringRef Str = Storage;
    io.scalarString(Str, ScalarTraits<T>::mustQuote(Str));
  } else {
    StringRef Str;
    io.scalarString(Str, ScalarTraits<T>::mustQuote(Str));
    StringRef Result = ScalarTraits<T>::input(Str, io.getContext(), Val);
    if (!Result.empty())
      io.setError(Twine(Result));
  }
}

template <typename T>
typename std::enable_if<detail::has_BlockScalarTraits<T>::value>::type
yamlizeImpl(IO &io, T &Val, bool) {
  if (io.outputting()) {
    std::string Storage;
    {
      raw_string_ostream Buffer(Storage);
      BlockScalarTraits<T>::output(Val, io.getContext(), Buffer);
    }
    StringRef Str = Storage;
    io.blockScalarString(Str);
  } else {
    StringRef Str;
    io.blockScalarString(Str);
    StringRef Result = BlockScalarTraits<T>::input(Str, io.getContext(), Val);
    if (!Result.empty())
      io.setError(Twine(Result));
  }
}

template <typename T>
typename std::enable_if<detail::has_MappingTraits<T>::value>::type
yamlizeImpl(IO &io, T &Val, bool) {
  if (detail::has_FlowTraits<MappingTraits<T>>::value) {
    io.beginFlowMapping();
    MappingTraits<T>::mapping(io, Val);
    io.endFlowMapping();
  } else {
    io.beginMapping();
    MappingTraits<T>::mapping(io, Val);
    io.endMapping();
  }
}

template <typename T>
typename std::enable_if<detail::has_SequenceTraits<T>::value>::type
yamlizeImpl(IO &io, T &Seq, bool) {
  if (detail::has_FlowTraits<SequenceTraits<T>>::value) {
    unsigned InCount = io.beginFlowSequence();
    unsigned Count =
        io.outputting() ? unsigned(SequenceTraits<T>::size(io, Seq)) : InCount;
    for (unsigned I = 0; I < Count; ++I) {
      void *SaveInfo;
      if (io.preflightFlowElement(I, SaveInfo)) {
        yamlize(io, SequenceTraits<T>::element(io, Seq, I), true);
        io.postflightFlowElement(SaveInfo);
      }
    }
    io.endFlowSequence();
  } else {
    unsigned InCount = io.beginSequence();
    unsigned Count =
        io.outputting() ? unsigned(SequenceTraits<T>::size(io, Seq)) : InCount;
    for (unsigned I = 0; I < Count; ++I) {
      void *SaveInfo;
      if (io.preflightElement(I, SaveInfo)) {
        yamlize(io, SequenceTraits<T>::element(io, Seq, I), true);
        io.postflightElement(SaveInfo);
      }
    }
    io.endSequence();
  }
}

template <typename T> void yamlize(IO &io, T &Val, bool Required) {
  static_assert(detail::has_ScalarEnumerationTraits<T>::value +
                        detail::has_ScalarBitSetTraits<T>::value +
                        detail::has_ScalarTraits<T>::value +
                        detail::has_BlockScalarTraits<T>::value +
                        detail::has_MappingTraits<T>::value +
                        detail::has_SequenceTraits<T>::value ==
                    1,
                "a mapped type needs exactly one kind of YAML traits");
  yamlizeImpl(io, Val, Required);
}

template <typename T>
void IO::processKey(const char *Key, T &Val, bool Required) {
  void *SaveInfo;
  bool UseDefault;
  if (preflightKey(Key, Required, false, UseDefault, SaveInfo)) {
    yamlize(*this, Val, Required);
    postflightKey(SaveInfo);
  }
}

template <typename T>
void IO::processKeyWithDefault(const char *Key, T &Val, const T &DefaultValue,
                               bool Required) {
  void *SaveInfo;
  bool UseDefault;
  const bool SameAsDefault = outputting() && Val == DefaultValue;
  if (preflightKey(Key, Required, SameAsDefault, UseDefault, SaveInfo)) {
    yamlize(*this, Val, Required);
    postflightKey(SaveInfo);
  } else if (UseDefault) {
    Val = DefaultValue;
  }
}

//===----------------------------------------------------------------------===//
// Scalar conversions of the basic types.
//===----------------------------------------------------------------------===//

template <> struct ScalarTraits<bool> {
  static void output(const bool &Val, void *, raw_ostream &Out);
  static StringRef input(StringRef Text, void *, bool &Val);
  static QuotingType mustQuote(StringRef) { return QuotingType::None; }
};

template <> struct ScalarTraits<StringRef> {
  static void output(const StringRef &Val, void *, raw_ostream &Out);
  static StringRef input(StringRef Text, void *, StringRef &Val);
  static QuotingType mustQuote(StringRef S) { return needsQuotes(S); }
};

template <> struct ScalarTraits<std::string> {
  static void output(const std::string &Val, void *, raw_ostream &Out);
  static StringRef input(StringRef Text, void *, std::string &Val);
  static QuotingType mustQuote(StringRef S) { return needsQuotes(S); }
};

template <> struct ScalarTraits<uint32_t> {
  static void output(const uint32_t &Val, void *, raw_ostream &Out);
  static StringRef input(StringRef Text, void *, uint32_t &Val);
  static QuotingType mustQuote(StringRef) { return QuotingType::None; }
};

template <> struct ScalarTraits<int32_t> {
  static void output(const int32_t &Val, void *, raw_ostream &Out);
  static StringRef input(StringRef Text, void *, int32_t &Val);
  static QuotingType mustQuote(StringRef) { return QuotingType::None; }
};

//===----------------------------------------------------------------------===//
// Input: the reader.
//===----------------------------------------------------------------------===//

class Input : public IO {
public:
  /// InputContent must outlive the reader. With a handler, diagnostics go
  /// to it instead of standard error.
  Input(StringRef InputContent, void *Ctxt = nullptr,
        SourceMgr::DiagHandlerTy DiagHandler = nullptr,
        void *DiagHandlerCtxt = nullptr);
  ~Input() override;
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  /// Success, or "invalid argument" from the first error on.
  std::error_code error() { return ErrorCode; }

  /// Builds the current document's tree; false at the end or on an error.
  /// Empty documents are skipped.
  bool setCurrentDocument();
  /// Moves to the next document; true when there is one.
  bool nextDocument();

  bool outputting() override;
  unsigned beginSequence() override;
  bool preflightElement(unsigned Index, void *&SaveInfo) override;
  void postflightElement(void *SaveInfo) override;
  void endSequence() override;
  bool canElideEmptySequence() override;
  unsigned beginFlowSequence() override;
  bool preflightFlowElement(unsigned Index, void *&SaveInfo) override;
  void postflightFlowElement(void *SaveInfo) override;
  void endFlowSequence() override;
  bool mapTag(StringRef Tag, bool Default = false) override;
  void beginMapping() override;
  void endMapping() override;
  bool preflightKey(const char *Key, bool Required, bool SameAsDefault,
                    bool &UseDefault, void *&SaveInfo) override;
  void postflightKey(void *SaveInfo) override;
  std::vector<StringRef> keys() override;
  void beginFlowMapping() override;
  void endFlowMapping() override;
  void beginEnumScalar() override;
  bool matchEnumScalar(const char *Spelling, bool Matches) override;
  bool matchEnumFallback() override;
  void endEnumScalar() override;
  bool beginBitSetScalar(bool &DoClear) override;
  bool bitSetMatch(const char *Name, bool Matches) override;
  void endBitSetScalar() override;
  void scalarString(StringRef &Text, QuotingType Quoting) override;
  void blockScalarString(StringRef &Text) override;
  void setError(const Twine &Message) override;

  /// Tree node kinds of the reader, built eagerly for each document.
  class HNode {
    virtual void anchor();

  public:
    enum HNodeKind : uint32_t { HK_Empty, HK_Scalar, HK_Map, HK_Sequence };

    HNode(HNodeKind K, Node *N) : Kind(K), SourceNode(N) {}
    virtual ~HNode();

    HNodeKind getKind() const { return Kind; }

    const HNodeKind Kind;
    /// The parsed node it came from: position and tag.
    Node *SourceNode;
  };

  class EmptyHNode : public HNode {
    void anchor() override;

  public:
    explicit EmptyHNode(Node *N) : HNode(HK_Empty, N) {}
    static bool classof(const HNode *N) { return N->getKind() == HK_Empty; }
  };

  class ScalarHNode : public HNode {
    void anchor() override;

  public:
    ScalarHNode(Node *N, StringRef S) : HNode(HK_Scalar, N), Text(S) {}
    StringRef value() const { return Text; }
    static bool classof(const HNode *N) { return N->getKind() == HK_Scalar; }

    StringRef Text;
  };

  class MapHNode : public HNode {
    void anchor() override;

  public:
    explicit MapHNode(Node *N) : HNode(HK_Map, N) {}
    ~MapHNode() override;
    static bool classof(const HNode *N) { return N->getKind() == HK_Map; }

    using NameToNode = StringMap<std::unique_ptr<HNode>>;

    NameToNode Children;
    SmallVector<std::string, 6> AskedKeys;
  };

  class SequenceHNode : public HNode {
    void anchor() override;

  public:
    explicit SequenceHNode(Node *N) : HNode(HK_Sequence, N) {}
    ~SequenceHNode() override;
    static bool classof(const HNode *N) { return N->getKind() == HK_Sequence; }

    std::vector<std::unique_ptr<HNode>> Items;
  };

private:
  std::unique_ptr<HNode> createHNodes(Node *N);
  void reportError(HNode *HN, const Twine &Message);
  void reportError(Node *N, const Twine &Message);
  void setErrorCode();

  // Declaration order matters: the stream keeps a pointer to ErrorCode,
  // and the tree is destroyed before the stream whose nodes it names.
  SourceMgr Sources;
  std::error_code ErrorCode;
  std::unique_ptr<Stream> DocStream;
  std::unique_ptr<HNode> TopNode;
  BumpPtrAllocator StringArena;
  std::unique_ptr<document_iterator> CurrentDocument;
  std::vector<bool> BitValuesSeen;
  HNode *CurrentNode = nullptr;
  bool EnumMatched = false;
};

//===----------------------------------------------------------------------===//
// Output: the writer.
//===----------------------------------------------------------------------===//

class Output : public IO {
public:
  /// WrapColumn 0 never wraps flow collections.
  Output(raw_ostream &Out, void *Ctxt = nullptr, int WrapColumn = 70);
  ~Output() override;
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  bool outputting() override;
  unsigned beginSequence() override;
  bool preflightElement(unsigned Index, void *&SaveInfo) override;
  void postflightElement(void *SaveInfo) override;
  void endSequence() override;
  bool canElideEmptySequence() override;
  unsigned beginFlowSequence() override;
  bool preflightFlowElement(unsigned Index, void *&SaveInfo) override;
  void postflightFlowElement(void *SaveInfo) override;
  void endFlowSequence() override;
  bool mapTag(StringRef Tag, bool Use = false) override;
  void beginMapping() override;
  void endMapping() override;
  bool preflightKey(const char *Key, bool Required, bool SameAsDefault,
                    bool &UseDefault, void *&SaveInfo) override;
  void postflightKey(void *SaveInfo) override;
  std::vector<StringRef> keys() override;
  void beginFlowMapping() override;
  void endFlowMapping() override;
  void beginEnumScalar() override;
  bool matchEnumScalar(const char *Spelling, bool Matches) override;
  bool matchEnumFallback() override;
  void endEnumScalar() override;
  bool beginBitSetScalar(bool &DoClear) override;
  bool bitSetMatch(const char *Name, bool Matches) override;
  void endBitSetScalar() override;
  void scalarString(StringRef &Text, QuotingType Quoting) override;
  void blockScalarString(StringRef &Text) override;
  void setError(const Twine &Message) override;

  // Document operations.
  void beginDocuments();
  bool preflightDocument(unsigned Index);
  void postflightDocument();
  void endDocuments();

private:
  enum WriterState : uint32_t {
    BlockSequence,
    FlowSequence,
    BlockMappingFirstKey,
    BlockMappingLaterKey,
    FlowMappingFirstKey,
    FlowMappingLaterKey
  };

  static bool isFlowState(WriterState State);

  void write(StringRef S);
  void newLineCheck();
  void endOfValue();
  void paddedKey(StringRef Key);
  void flowKey(StringRef Key);
  void wrapIfNeeded(int StartColumn);

  raw_ostream &Out;
  int WrapColumn;
  SmallVector<WriterState, 8> States;
  int Column = 0;
  int FlowSequenceStartColumn = 0;
  int FlowMappingStartColumn = 0;
  bool FlowSequenceNeedsComma = false;
  bool BitSetNeedsComma = false;
  bool EnumMatched = false;
  bool PendingNewLine = false;
  bool WriteDefaults = false;
};

//===----------------------------------------------------------------------===//
// Reading and writing whole documents.
//===----------------------------------------------------------------------===//

/// Reads a stream of documents into a document list.
template <typename T>
typename std::enable_if<detail::has_DocumentListTraits<T>::value, Input &>::type
operator>>(Input &In, T &DocList) {
  unsigned I = 0;
  while (In.setCurrentDocument()) {
    yamlize(In, DocumentListTraits<T>::element(In, DocList, I++), true);
    if (In.error())
      return In;
    In.nextDocument();
  }
  return In;
}

/// Reads the first non-empty document into a record.
template <typename T>
typename std::enable_if<detail::has_MappingTraits<T>::value, Input &>::type
operator>>(Input &In, T &DocMap) {
  if (In.setCurrentDocument())
    yamlize(In, DocMap, true);
  return In;
}

/// Reads the first non-empty document into a sequence.
template <typename T>
typename std::enable_if<detail::has_SequenceTraits<T>::value, Input &>::type
operator>>(Input &In, T &DocSeq) {
  if (In.setCurrentDocument())
    yamlize(In, DocSeq, true);
  return In;
}

/// Writes each element of a document list as one document.
template <typename T>
typename std::enable_if<detail::has_DocumentListTraits<T>::value,
                        Output &>::type
operator<<(Output &Out, T &DocList) {
  Out.beginDocuments();
  const size_t Count = DocumentListTraits<T>::size(Out, DocList);
  for (size_t I = 0; I < Count; ++I) {
    if (Out.preflightDocument(unsigned(I))) {
      yamlize(Out, DocumentListTraits<T>::element(Out, DocList, I), true);
      Out.postflightDocument();
    }
  }
  Out.endDocuments();
  return Out;
}

/// Writes a record as one document.
template <typename T>
typename std::enable_if<detail::has_MappingTraits<T>::value, Output &>::type
operator<<(Output &Out, T &Map) {
  Out.beginDocuments();
  if (Out.preflightDocument(0)) {
    yamlize(Out, Map, true);
    Out.postflightDocument();
  }
  Out.endDocuments();
  return Out;
}

/// Writes a sequence as one document.
template <typename T>
typename std::enable_if<detail::has_SequenceTraits<T>::value, Output &>::type
operator<<(Output &Out, T &Seq) {
  Out.beginDocuments();
  if (Out.preflightDocument(0)) {
    yamlize(Out, Seq, true);
    Out.postflightDocument();
  }
  Out.endDocuments();
  return Out;
}

//===----------------------------------------------------------------------===//
// std::vector as a sequence or document list.
//===----------------------------------------------------------------------===//

/// Sequence traits for std::vector<T>; element() grows the vector with
/// default-constructed items.
template <typename T, bool Flow> struct VectorSequenceTraits {
  static size_t size(IO &, std::vector<T> &Seq) { return Seq.size(); }
  static T &element(IO &, std::vector<T> &Seq, size_t Index) {
    if (Index >= Seq.size())
      Seq.resize(Index + 1);
    return Seq[Index];
  }
};
template <typename T> struct VectorSequenceTraits<T, true> {
  static const bool flow = true;
  static size_t size(IO &, std::vector<T> &Seq) { return Seq.size(); }
  static T &element(IO &, std::vector<T> &Seq, size_t Index) {
    if (Index >= Seq.size())
      Seq.resize(Index + 1);
    return Seq[Index];
  }
};

} // end namespace yaml
} // end namespace ovra

/// Declares std::vector<TYPE> a block sequence. Use at global scope, once
/// per element type.
#define OVRA_YAML_IS_SEQUENCE_VECTOR(TYPE)                                     \
  namespace ovra {                                                             \
  namespace yaml {                                                             \
  template <>                                                                  \
  struct SequenceTraits<std::vector<TYPE>>                                     \
      : VectorSequenceTraits<TYPE, false> {};                                  \
  }                                                                            \
  }

/// Declares std::vector<TYPE> a flow sequence ("[ a, b ]").
#define OVRA_YAML_IS_FLOW_SEQUENCE_VECTOR(TYPE)                                \
  namespace ovra {                                                             \
  namespace yaml {                                                             \
  template <>                                                                  \
  struct SequenceTraits<std::vector<TYPE>>                                     \
      : VectorSequenceTraits<TYPE, true> {};                                   \
  }                                                                            \
  }

/// Declares std::vector<TYPE> a list of documents: element I is the record
/// of document I.
#define OVRA_YAML_IS_DOCUMENT_LIST_VECTOR(TYPE)                                \
  namespace ovra {                                                             \
  namespace yaml {                                                             \
  template <> struct DocumentListTraits<std::vector<TYPE>> {                   \
    static size_t size(IO &, std::vector<TYPE> &Seq) { return Seq.size(); }    \
    static TYPE &element(IO &, std::vector<TYPE> &Seq, size_t Index) {         \
      if (Index >= Seq.size())                                                 \
        Seq.resize(Index + 1);                                                 \
      return Seq[Index];                                                       \
    }                                                                          \
  };                                                                           \
  }                                                                            \
  }

#endif // OVRA_STYLE_YAML_YAMLTRAITS_H
