//===- YAMLTraits.cpp - Reader, writer and scalar conversions -------------===//

#include "Style/yaml/YAMLTraits.h"

#include "Foundation/ErrorHandling.h"
#include "Foundation/Format.h"
#include "Foundation/SmallString.h"
#include "Foundation/Unicode.h"
#include "Style/yaml/YAMLParser.h"
#include "System/LineIterator.h"
#include "System/MemoryBuffer.h"

#include <cstring>

using namespace ovra;
using namespace ovra::yaml;

// Turns records into YAML text and back through one set of IO calls that the traits drive. When
// reading, each document is first built into a tree of HNodes; preflight calls move CurrentNode
// down to a child and postflight calls move it back, so they must be paired. When writing, a stack
// of WriterStates tells how far to indent, where a dash belongs and whether commas or line breaks
// separate values. Line breaks are mostly held back in PendingNewLine until the next text is due.
// The first read error is kept in ErrorCode, and later element, key and bit lookups then decline
// to work.
IO::~IO() = default;

//===----------------------------------------------------------------------===//
// Scalar conversions
//===----------------------------------------------------------------------===//

void ScalarTraits<bool>::output(const bool &Val, void *, raw_ostream &Out) {
  Out << (Val ? "true" : "false");
}

// Only the exact lower-case words are taken; for other text, such as "True", the error text goes
// back and Val keeps its old value.
StringRef ScalarTraits<bool>::input(StringRef Text, void *, bool &Val) {
  if (Text == "true") {
    Val = true;
    return StringRef();
  }
  if (Text == "false") {
    Val = false;
    return StringRef();
  }
  return "invalid boolean";
}

void ScalarTraits<StringRef>::output(const StringRef &Val, void *,
                                     raw_ostream &Out) {
  Out << Val;
}

StringRef ScalarTraits<StringRef>::input(StringRef Text, void *,
                                         StringRef &Val) {
  // No bytes are copied: Val points at the text the reader handed out, so it must not be used
  // after the reader or its input text is gone. The std::string version copies instead.
  Val = Text;
  return StringRef();
}

void ScalarTraits<std::string>::output(const std::string &Val, void *,
                                       raw_ostream &Out) {
  Out << Val;
}

StringRef ScalarTraits<std::string>::input(StringRef Text, void *,
                                           std::string &Val) {
  Val = Text.str();
  return StringRef();
}

void ScalarTraits<uint32_t>::output(const uint32_t &Val, void *,
                                    raw_ostream &Out) {
  Out << Val;
}

StringRef ScalarTraits<uint32_t>::input(StringRef Text, void *, uint32_t &Val) {
  unsigned long long N;
  if (getAsUnsignedInteger(Text, 0, N))
    return "invalid number";
  // The number is parsed into 64 bits first so that the range can be tested before narrowing:
  // 4294967296 is refused here, where a bare cast would turn it into 0. Val is written only after
  // both checks pass.
  if (N > 0xFFFFFFFFULL)
    return "out of range number";
  Val = uint32_t(N);
  return StringRef();
}

void ScalarTraits<int32_t>::output(const int32_t &Val, void *,
                                   raw_ostream &Out) {
  Out << Val;
}

StringRef ScalarTraits<int32_t>::input(StringRef Text, void *, int32_t &Val) {
  long long N;
  if (getAsSignedInteger(Text, 0, N))
    return "invalid number";
  if (N < -2147483648LL || N > 2147483647LL)
    return "out of range number";
  Val = int32_t(N);
  return StringRef();
}

//===----------------------------------------------------------------------===//
// Quoting
//===----------------------------------------------------------------------===//

static bool allOf(StringRef S, const char *Set) {
  return S.find_first_not_of(Set) == StringRef::npos;
}

// [0-9]+ at I; returns the index after the run (I when there is none).
static size_t skipDigits(StringRef S, size_t I) {
  while (I < S.size() && S[I] >= '0' && S[I] <= '9')
    ++I;
  return I;
}

bool yaml::isNumber(StringRef S) {
  static const char OctalChars[] = "01234567";
  static const char DecChars[] = "0123456789";
  static const char HexChars[] = "0123456789abcdefABCDEF";
  if (S.startswith("0") && allOf(S.drop_front(), OctalChars))
    return true;
  if (S.startswith("0o") && allOf(S.drop_front(2), OctalChars))
    return true;
  if (S.startswith("0x") && allOf(S.drop_front(2), HexChars))
    return true;
  // An empty S also passes, since it holds no character outside the set. needsQuotes deals with
  // empty text and with a lone sign before it calls this function, so it doesn't meet that case.
  if (allOf(S, DecChars))
    return true;
  if (S == ".inf" || S == ".Inf" || S == ".INF")
    return true;

  // ^(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$ by hand: the same
  // language without compiling a pattern for every scalar.
  size_t I = 0;
  if (I < S.size() && S[I] == '.') {
    size_t J = skipDigits(S, I + 1);
    if (J == I + 1)
      return false;
    I = J;
  } else {
    size_t J = skipDigits(S, I);
    if (J == I)
      return false;
    I = J;
    if (I < S.size() && S[I] == '.')
      I = skipDigits(S, I + 1);
  }
  if (I < S.size() && (S[I] == 'e' || S[I] == 'E')) {
    size_t J = I + 1;
    if (J < S.size() && (S[J] == '-' || S[J] == '+'))
      ++J;
    size_t K = skipDigits(S, J);
    if (K == J)
      return false;
    I = K;
  }
  return I == S.size();
}

static bool isWhiteSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' ||
         C == '\r';
}

QuotingType yaml::needsQuotes(StringRef S) {
  if (S.empty())
    return QuotingType::Single;

  // Bytes that no single-quoted or plain scalar can carry come first: a
  // line break or control byte needs the escapes of double quotes, whatever
  // the rules below would say. Bytes from 0x80 up are copied inside double
  // quotes.
  for (unsigned char C : S) {
    if ((C < 0x20 && C != '\t') || C == 0x7F || C >= 0x80)
      return QuotingType::Double;
  }

  // front() and back() need a non-empty S, which the first test of this function provides; keep
  // that test ahead of this one.
  if (isWhiteSpace(S.front()) || S.front() == ',' || isWhiteSpace(S.back()))
    return QuotingType::Single;

  if (S.size() == 1 && (S[0] == '+' || S[0] == '-' || S[0] == '~'))
    return QuotingType::Single;

  if (S == "false" || S == "False" || S == "FALSE" || S == "null" ||
      S == "Null" || S == "NULL" || S == "true" || S == "True" || S == "TRUE")
    return QuotingType::Single;

  // isNumber knows no leading sign, so the sign is cut off first: "-12" is tested as "12" and gets
  // quoted, so that a string does not read back as a number.
  if ((S.front() == '-' || S.front() == '+') && isNumber(S.drop_front()))
    return QuotingType::Single;

  if (isNumber(S) || S == ".nan" || S == ".NaN" || S == ".NAN")
    return QuotingType::Single;

  // A leading "- " would read back as a block entry; "---" and "..." as
  // document markers.
  if (S.size() >= 2 && S[0] == '-' && S[1] == '\t')
    return QuotingType::Single;
  if (S.size() >= 2 && S[0] == '-' && S[1] == ' ')
    return QuotingType::Single;
  if (S.startswith("---") || S.startswith("..."))
    return QuotingType::Single;

  // What remains is judged character by character. Letters, digits and the listed marks may stay
  // plain, and any other ASCII character asks for single quotes: "a/b" stays plain while "a:b" is
  // quoted. Bytes from 0x80 up never get this far.
  QuotingType Result = QuotingType::None;
  for (unsigned char C : S) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
        (C >= '0' && C <= '9'))
      continue;
    switch (C) {
    case '\t':
    case ' ':
    case ',':
    case '-':
    case '.':
    case '/':
    case '^':
    case '_':
      continue;
    default:
      Result = QuotingType::Single;
      break;
    }
  }
  return Result;
}

//===----------------------------------------------------------------------===//
// Input: tree nodes
//===----------------------------------------------------------------------===//

void Input::HNode::anchor() {}
Input::HNode::~HNode() = default;
void Input::EmptyHNode::anchor() {}
void Input::ScalarHNode::anchor() {}
void Input::MapHNode::anchor() {}
void Input::SequenceHNode::anchor() {}

// Accepts a null node and gives null for it, so callers can pass CurrentNode without a check of
// their own. The kind is decided by classof, from the Kind field.
template <typename T> static T *dynCastH(Input::HNode *N) {
  return N && T::classof(N) ? static_cast<T *>(N) : nullptr;
}

// Moves N's children into Work so that they die one by one there instead
// of through nested destructors.
static void takeChildren(Input::HNode *N,
                         std::vector<std::unique_ptr<Input::HNode>> &Work) {
  if (auto *M = dynCastH<Input::MapHNode>(N)) {
    for (auto &Entry : M->Children)
      if (Entry.second)
        Work.push_back(std::move(Entry.second));
  } else if (auto *S = dynCastH<Input::SequenceHNode>(N)) {
    for (auto &Item : S->Items)
      if (Item)
        Work.push_back(std::move(Item));
    S->Items.clear();
  }
}

static void destroyChildren(Input::HNode *N) {
  std::vector<std::unique_ptr<Input::HNode>> Work;
  takeChildren(N, Work);
  // Each Child gives up its own children before it dies at the end of the turn, so its destructor
  // finds nothing left to do. However deep the document is nested, destructor calls don't nest
  // along with it.
  while (!Work.empty()) {
    std::unique_ptr<Input::HNode> Child = std::move(Work.back());
    Work.pop_back();
    takeChildren(Child.get(), Work);
  }
}

// This must run in the destructor body, while Children still exists. The body finishes before the
// members are destroyed, so the map is then left with null pointers only.
Input::MapHNode::~MapHNode() { destroyChildren(this); }
Input::SequenceHNode::~SequenceHNode() { destroyChildren(this); }

//===----------------------------------------------------------------------===//
// Input
//===----------------------------------------------------------------------===//

Input::Input(StringRef InputContent, void *Ctxt,
             SourceMgr::DiagHandlerTy DiagHandler, void *DiagHandlerCtxt)
    : IO(Ctxt),
      DocStream(new Stream(InputContent, Sources, false, &ErrorCode)) {
  // The handler is installed before begin() asks the stream for its first document, so that
  // diagnostics raised from there on reach it.
  if (DiagHandler)
    Sources.setDiagnosticHandler(DiagHandler, DiagHandlerCtxt);
  CurrentDocument.reset(new document_iterator(DocStream->begin()));
}

Input::~Input() = default;

void Input::setErrorCode() {
  ErrorCode = std::make_error_code(std::errc::invalid_argument);
}

void Input::reportError(Node *N, const Twine &Message) {
  DocStream->printError(N, Message);
  setErrorCode();
}

// Without a node there is no position to print, so the failure is recorded in ErrorCode without a
// message.
void Input::reportError(HNode *HN, const Twine &Message) {
  if (!HN) {
    setErrorCode();
    return;
  }
  reportError(HN->SourceNode, Message);
}

bool Input::setCurrentDocument() {
  while (*CurrentDocument != DocStream->end()) {
    Node *N = (**CurrentDocument).getRoot();
    if (!N) {
      setErrorCode();
      return false;
    }
    if (N->getType() == Node::NK_Null) {
      // Empty documents are skipped.
      ++*CurrentDocument;
      continue;
    }
    // The new tree is complete before the assignment destroys the previous one, and CurrentNode is
    // then set anew because it pointed into the old tree. A true result means that a tree was
    // installed; if building it failed part way, this shows in ErrorCode, which the preflight
    // calls test.
    TopNode = createHNodes(N);
    CurrentNode = TopNode.get();
    return true;
  }
  return false;
}

bool Input::nextDocument() {
  ++*CurrentDocument;
  return *CurrentDocument != DocStream->end();
}

// The value of a scalar; copied into the arena when it was built in Storage.
static StringRef keepScalarText(StringRef Value,
                                const SmallVectorImpl<char> &Storage,
                                BumpPtrAllocator &Arena) {
  // Storage is reused for the next scalar and ends with createHNodes, so text built there has to
  // move to the arena. Text that lies elsewhere is returned as it is, without a copy.
  if (Storage.empty() || Value.data() != Storage.data() || Value.empty())
    return Value;
  char *Copy = Arena.Allocate<char>(Value.size());
  std::memcpy(Copy, Value.data(), Value.size());
  return StringRef(Copy, Value.size());
}

// For "a: [1, 2]", visit opens a frame for the mapping, and the loop stores "a" in PendingKey and
// visits the sequence, which opens a second frame. The scalars 1 and 2 each become Done and are
// appended to Items on the following turn. At its end the sequence itself becomes Done, and the
// mapping's frame files it under "a". The last frame to finish leaves the root in Done.
std::unique_ptr<Input::HNode> Input::createHNodes(Node *Root) {
  // The document is walked in token order with an explicit stack of open
  // collections; input nesting never becomes call depth.
  struct Frame {
    Node *Src;
    std::unique_ptr<HNode> H;
    MappingNode::iterator MapIt;
    SequenceNode::iterator SeqIt;
    StringRef PendingKey;
    bool Started = false;
  };
  std::vector<Frame> Stack;
  std::unique_ptr<HNode> Done;
  bool HaveDone = false;
  SmallString<128> Storage;

  // A leaf becomes Done at once; a collection opens a frame.
  auto visit = [&](Node *N) {
    switch (N->getType()) {
    case Node::NK_Scalar: {
      Storage.clear();
      StringRef V = static_cast<ScalarNode *>(N)->getValue(Storage);
      Done.reset(new ScalarHNode(N, keepScalarText(V, Storage, StringArena)));
      HaveDone = true;
      return;
    }
    case Node::NK_BlockScalar: {
      StringRef V = static_cast<BlockScalarNode *>(N)->getValue();
      StringRef Kept;
      if (!V.empty()) {
        char *Copy = StringArena.Allocate<char>(V.size());
        std::memcpy(Copy, V.data(), V.size());
        Kept = StringRef(Copy, V.size());
      }
      Done.reset(new ScalarHNode(N, Kept));
      HaveDone = true;
      return;
    }
    case Node::NK_Mapping: {
      Frame F;
      F.Src = N;
      F.H.reset(new MapHNode(N));
      Stack.push_back(std::move(F));
      return;
    }
    case Node::NK_Sequence: {
      Frame F;
      F.Src = N;
      F.H.reset(new SequenceHNode(N));
      Stack.push_back(std::move(F));
      return;
    }
    case Node::NK_Null:
      Done.reset(new EmptyHNode(N));
      HaveDone = true;
      return;
    default:
      reportError(N, "unknown node kind");
      Done.reset();
      HaveDone = true;
      return;
    }
  };

  auto finish = [&] {
    Done = std::move(Stack.back().H);
    HaveDone = true;
    Stack.pop_back();
  };

  visit(Root);
  while (!Stack.empty()) {
    Frame &F = Stack.back();
    // A separate flag is needed because Done may be null even when a child has been handled, as
    // after an unknown node kind.
    if (HaveDone) {
      HaveDone = false;
      // finish() sets HaveDone again, so each enclosing frame comes through here in turn and the
      // whole stack unwinds. The caller gets the root with the children filed before the error. F
      // refers to the popped frame after finish(), hence the continue.
      if (ErrorCode) {
        // The child failed: drop it and stop this collection.
        Done.reset();
        finish();
        continue;
      }
      if (auto *M = dynCastH<MapHNode>(F.H.get()))
        M->Children[F.PendingKey] = std::move(Done); // Later keys win.
      else
        static_cast<SequenceHNode *>(F.H.get())->Items.push_back(
            std::move(Done));
    }

    Node *Next = nullptr;
    if (F.Src->getType() == Node::NK_Mapping) {
      auto *Map = static_cast<MappingNode *>(F.Src);
      // begin() is called on the frame's first turn only. Later turns advance the iterator, and by
      // then the child visited before is complete, which keeps the walk in token order.
      if (!F.Started) {
        F.Started = true;
        F.MapIt = Map->begin();
      } else {
        ++F.MapIt;
      }
      if (F.MapIt == Map->end()) {
        finish();
        continue;
      }
      KeyValueNode *KVN = &*F.MapIt;
      Node *KeyNode = KVN->getKey();
      if (!KeyNode) {
        setErrorCode();
        finish();
        continue;
      }
      Node *Value = KVN->getValue();
      bool KeyIsScalar = KeyNode->getType() == Node::NK_Scalar;
      if (!KeyIsScalar || !Value) {
        if (!KeyIsScalar)
          reportError(KeyNode, "Map key must be a scalar");
        if (!Value)
          reportError(KeyNode, "Map value must not be empty");
        finish();
        continue;
      }
      Storage.clear();
      StringRef KeyText = static_cast<ScalarNode *>(KeyNode)->getValue(Storage);
      F.PendingKey = keepScalarText(KeyText, Storage, StringArena);
      Next = Value;
    } else {
      auto *Seq = static_cast<SequenceNode *>(F.Src);
      if (!F.Started) {
        F.Started = true;
        F.SeqIt = Seq->begin();
      } else {
        ++F.SeqIt;
      }
      if (F.SeqIt == Seq->end()) {
        finish();
        continue;
      }
      Next = &*F.SeqIt;
    }
    visit(Next); // May push a frame: F is not used after this.
  }
  return Done;
}

bool Input::outputting() { return false; }

// The result is the number of turns yamlize makes over the elements, so returning 0 after an error
// makes it skip them.
unsigned Input::beginSequence() {
  if (auto *SQ = dynCastH<SequenceHNode>(CurrentNode))
    return unsigned(SQ->Items.size());
  if (dynCastH<EmptyHNode>(CurrentNode))
    return 0;
  // A null word reads as an empty sequence.
  if (auto *SN = dynCastH<ScalarHNode>(CurrentNode))
    if (isNull(SN->value()))
      return 0;
  reportError(CurrentNode, "not a sequence");
  return 0;
}

bool Input::preflightElement(unsigned Index, void *&SaveInfo) {
  if (ErrorCode)
    return false;
  if (auto *SQ = dynCastH<SequenceHNode>(CurrentNode)) {
    if (Index >= SQ->Items.size())
      return false;
    // SaveInfo carries the parent to postflightElement, which makes it current again. It is set
    // only when the result is true, so the postflight call belongs to that case alone.
    SaveInfo = CurrentNode;
    CurrentNode = SQ->Items[Index].get();
    return true;
  }
  return false;
}

void Input::postflightElement(void *SaveInfo) {
  CurrentNode = static_cast<HNode *>(SaveInfo);
}

void Input::endSequence() {}

// mapOptional skips an empty sequence when this is true. While reading, the target is often still
// empty, so the key in the text would never be looked up, and endMapping would then report it as
// unknown.
bool Input::canElideEmptySequence() { return false; }

unsigned Input::beginFlowSequence() { return beginSequence(); }

bool Input::preflightFlowElement(unsigned Index, void *&SaveInfo) {
  return preflightElement(Index, SaveInfo);
}

void Input::postflightFlowElement(void *SaveInfo) {
  postflightElement(SaveInfo);
}

void Input::endFlowSequence() {}

bool Input::mapTag(StringRef Tag, bool Default) {
  if (!CurrentNode)
    return false;
  std::string FoundTag = CurrentNode->SourceNode->getVerbatimTag();
  // A node without a tag answers with the caller's Default; otherwise the whole verbatim tag has
  // to equal Tag.
  if (FoundTag.empty())
    return Default;
  return Tag == FoundTag;
}

void Input::beginMapping() {
  if (ErrorCode)
    return;
  if (auto *MN = dynCastH<MapHNode>(CurrentNode))
    MN->AskedKeys.clear();
}

bool Input::preflightKey(const char *Key, bool Required, bool, bool &UseDefault,
                         void *&SaveInfo) {
  UseDefault = false;
  if (ErrorCode)
    return false;
  if (!CurrentNode) {
    if (Required)
      setErrorCode();
    return false;
  }
  auto *MN = dynCastH<MapHNode>(CurrentNode);
  if (!MN) {
    // An empty value leaves every optional key alone.
    if (Required || !dynCastH<EmptyHNode>(CurrentNode))
      reportError(CurrentNode, "not a mapping");
    return false;
  }
  MN->AskedKeys.push_back(Key);
  // The lookup adds an empty entry when the key is absent, which is why endMapping passes over
  // entries without a node. The reference stays valid for the rest of the call, as nothing else is
  // inserted.
  std::unique_ptr<HNode> &Value = MN->Children[Key];
  // UseDefault becomes true only for an optional key missing from a real mapping;
  // processKeyWithDefault then assigns the default. With an empty value in place of the mapping it
  // stays false, and the field keeps what it had.
  if (!Value) {
    if (Required)
      reportError(CurrentNode, Twine("missing required key '") + Key + "'");
    else
      UseDefault = true;
    return false;
  }
  SaveInfo = CurrentNode;
  CurrentNode = Value.get();
  return true;
}

void Input::postflightKey(void *SaveInfo) {
  CurrentNode = static_cast<HNode *>(SaveInfo);
}

void Input::endMapping() {
  // After an error preflightKey returns before it notes the key, so AskedKeys may be incomplete
  // and good keys would be reported as unknown.
  if (ErrorCode)
    return;
  auto *MN = dynCastH<MapHNode>(CurrentNode);
  if (!MN)
    return;
  for (const auto &Entry : MN->Children) {
    // Entries without a node are keys asked for but absent from the text.
    if (!Entry.second)
      continue;
    StringRef Key = Entry.getKey();
    bool Asked = false;
    for (const std::string &A : MN->AskedKeys) {
      if (Key == A) {
        Asked = true;
        break;
      }
    }
    if (!Asked) {
      reportError(Entry.second.get(), Twine("unknown key '") + Key + "'");
      break;
    }
  }
}

std::vector<StringRef> Input::keys() {
  std::vector<StringRef> Ret;
  auto *MN = dynCastH<MapHNode>(CurrentNode);
  if (!MN) {
    reportError(CurrentNode, "not a mapping");
    return Ret;
  }
  for (const auto &Entry : MN->Children)
    Ret.push_back(Entry.getKey());
  return Ret;
}

void Input::beginFlowMapping() { beginMapping(); }

void Input::endFlowMapping() { endMapping(); }

void Input::beginEnumScalar() { EnumMatched = false; }

bool Input::matchEnumScalar(const char *Spelling, bool) {
  // The first spelling that matches wins, and later cases are turned away. The flag also tells
  // matchEnumFallback and endEnumScalar that the value has been dealt with.
  if (EnumMatched)
    return false;
  if (auto *SN = dynCastH<ScalarHNode>(CurrentNode)) {
    if (SN->value() == Spelling) {
      EnumMatched = true;
      return true;
    }
  }
  return false;
}

bool Input::matchEnumFallback() {
  if (EnumMatched)
    return false;
  EnumMatched = true;
  return true;
}

void Input::endEnumScalar() {
  if (!EnumMatched)
    reportError(CurrentNode, "unknown enumerated scalar");
}

bool Input::beginBitSetScalar(bool &DoClear) {
  // One flag per item, all false at first. bitSetMatch marks the items whose names it recognises,
  // and DoClear makes yamlize reset the value so that only bits named in the text end up set.
  BitValuesSeen.clear();
  if (auto *SQ = dynCastH<SequenceHNode>(CurrentNode))
    BitValuesSeen.resize(SQ->Items.size());
  else
    reportError(CurrentNode, "expected sequence of bit values");
  DoClear = true;
  return true;
}

bool Input::bitSetMatch(const char *Name, bool) {
  if (ErrorCode)
    return false;
  auto *SQ = dynCastH<SequenceHNode>(CurrentNode);
  if (!SQ) {
    reportError(CurrentNode, "expected sequence of bit values");
    return false;
  }
  for (size_t I = 0, E = SQ->Items.size(); I != E; ++I) {
    if (auto *SN = dynCastH<ScalarHNode>(SQ->Items[I].get())) {
      if (SN->value() == Name) {
        BitValuesSeen[I] = true;
        return true;
      }
    } else {
      reportError(CurrentNode, "unexpected scalar in sequence of bit values");
    }
  }
  return false;
}

void Input::endBitSetScalar() {
  if (ErrorCode)
    return;
  auto *SQ = dynCastH<SequenceHNode>(CurrentNode);
  if (!SQ)
    return;
  // By now each known name has been tried, so an unmarked item matched none of them. With names a
  // and b and the text "[ a, c ]", item 1 is still unmarked and the error points at c.
  for (size_t I = 0, E = BitValuesSeen.size(); I != E; ++I) {
    if (!BitValuesSeen[I]) {
      reportError(SQ->Items[I].get(), "unknown bit value");
      return;
    }
  }
}

void Input::scalarString(StringRef &Text, QuotingType) {
  if (auto *SN = dynCastH<ScalarHNode>(CurrentNode))
    Text = SN->value();
  else
    reportError(CurrentNode, "unexpected scalar");
}

void Input::blockScalarString(StringRef &Text) {
  scalarString(Text, QuotingType::None);
}

void Input::setError(const Twine &Message) {
  reportError(CurrentNode, Message);
}

//===----------------------------------------------------------------------===//
// Output
//===----------------------------------------------------------------------===//

Output::Output(raw_ostream &yout, void *Context, int WrapColumn)
    : IO(Context), Out(yout), WrapColumn(WrapColumn) {}

Output::~Output() = default;

bool Output::isFlowState(WriterState State) {
  return State == FlowSequence || State == FlowMappingFirstKey ||
         State == FlowMappingLaterKey;
}

// Column counts the bytes put on the current line. Line breaks mostly go straight to Out with
// Column set to 0, because a break passed through here would be counted as a character.
void Output::write(StringRef S) {
  Column += int(S.size());
  Out << S;
}

// The break is only noted, so that the next value can decide on its indentation. Inside a flow
// collection no break is wanted, as the items share a line.
void Output::endOfValue() {
  if (States.empty() || !isFlowState(States.back()))
    PendingNewLine = true;
}

void Output::newLineCheck() {
  if (!PendingNewLine)
    return;
  PendingNewLine = false;
  Out << '\n';
  Column = 0;
  if (States.empty())
    return;
  const size_t N = States.size();
  const WriterState Top = States.back();
  // Normally there is one level less than there are open collections. With a mapping, a sequence
  // and a mapping's first key on the stack, N is 3 and Levels becomes 1, giving two spaces and "-
  // ". A later key of that item gets two levels, four spaces, and so lines up under the first key.
  size_t Levels = N - 1;
  bool Dash = Top == BlockSequence;
  // The first key of a mapping item (or a flow sequence item) stands on the
  // item's "- " line.
  if (N >= 2 && States[N - 2] == BlockSequence &&
      (Top == FlowSequence || Top == BlockMappingFirstKey ||
       Top == FlowMappingFirstKey)) {
    Levels = N - 2;
    Dash = true;
  }
  for (size_t I = 0; I < Levels; ++I)
    write("  ");
  if (Dash)
    write("- ");
}

void Output::paddedKey(StringRef Key) {
  write(Key);
  write(":");
  static const char Spaces[] = "                ";
  // Short keys are filled up so that values start 17 columns after the key does: "name" takes 4,
  // the colon 1 and the spaces 12. Keys of 16 or more characters get a single space.
  if (Key.size() < 16)
    write(StringRef(Spaces, 16 - Key.size()));
  else
    write(" ");
}

void Output::flowKey(StringRef Key) {
  if (States.back() == FlowMappingLaterKey)
    write(", ");
  // The comma is written before the check, so a wrap leaves it at the end of the old line.
  wrapIfNeeded(FlowMappingStartColumn);
  write(Key);
  write(": ");
}

void Output::wrapIfNeeded(int StartColumn) {
  // The test looks at what is already on the line, so an item that starts before the limit may run
  // past it; the break comes ahead of the next one. The new line is indented two columns beyond
  // StartColumn, level with the text after the opening bracket.
  if (WrapColumn == 0 || Column <= WrapColumn)
    return;
  Out << '\n';
  Column = 0;
  for (int I = 0; I < StartColumn; ++I)
    write(" ");
  write("  ");
}

void Output::beginDocuments() {
  write("---");
  endOfValue();
}

bool Output::preflightDocument(unsigned Index) {
  if (Index > 0) {
    write("\n---");
    // write() counted the line break and the text before it as well, while only the three dashes
    // stand on the new line. The first document's marker comes from beginDocuments, which is why
    // index 0 writes nothing.
    Column = 3;
    endOfValue();
  }
  return true;
}

void Output::postflightDocument() {}

void Output::endDocuments() { Out << "\n...\n"; }

bool Output::outputting() { return true; }

void Output::beginMapping() {
  States.push_back(BlockMappingFirstKey);
  PendingNewLine = true;
}

void Output::endMapping() { States.pop_back(); }

bool Output::preflightKey(const char *Key, bool Required, bool SameAsDefault,
                          bool &UseDefault, void *&SaveInfo) {
  UseDefault = false;
  SaveInfo = nullptr;
  // A key left out this way gets no postflightKey call, so the state remains at first key and the
  // dash of a sequence item goes to the first key that is really written.
  if (!Required && SameAsDefault && !WriteDefaults)
    return false;
  if (!States.empty() && (States.back() == FlowMappingFirstKey ||
                          States.back() == FlowMappingLaterKey)) {
    flowKey(Key);
  } else {
    newLineCheck();
    paddedKey(Key);
  }
  return true;
}

void Output::postflightKey(void *) {
  if (States.empty())
    return;
  if (States.back() == FlowMappingFirstKey)
    States.back() = FlowMappingLaterKey;
  else if (States.back() == BlockMappingFirstKey)
    States.back() = BlockMappingLaterKey;
}

std::vector<StringRef> Output::keys() { report_fatal_error("invalid call"); }

void Output::beginFlowMapping() {
  States.push_back(FlowMappingFirstKey);
  // The state is pushed first because newLineCheck reads the top of the stack to see whether this
  // mapping is a sequence item that needs a dash.
  newLineCheck();
  FlowMappingStartColumn = Column;
  write("{ ");
}

void Output::endFlowMapping() {
  // The pop comes before endOfValue, which must see the enclosing state: in a block collection a
  // line break follows, in a flow collection none does.
  States.pop_back();
  write(" }");
  endOfValue();
}

unsigned Output::beginSequence() {
  States.push_back(BlockSequence);
  PendingNewLine = true;
  // The count has no use here, since yamlize asks SequenceTraits for the size when writing.
  return 0;
}

void Output::endSequence() { States.pop_back(); }

bool Output::preflightElement(unsigned, void *&SaveInfo) {
  SaveInfo = nullptr;
  return true;
}

void Output::postflightElement(void *) {}

unsigned Output::beginFlowSequence() {
  States.push_back(FlowSequence);
  newLineCheck();
  FlowSequenceStartColumn = Column;
  write("[ ");
  FlowSequenceNeedsComma = false;
  return 0;
}

void Output::endFlowSequence() {
  States.pop_back();
  write(" ]");
  endOfValue();
}

bool Output::preflightFlowElement(unsigned, void *&SaveInfo) {
  SaveInfo = nullptr;
  if (FlowSequenceNeedsComma)
    write(", ");
  wrapIfNeeded(FlowSequenceStartColumn);
  return true;
}

// Setting the flag after each element also restores it when the element was itself a flow
// sequence, whose start had cleared it.
void Output::postflightFlowElement(void *) { FlowSequenceNeedsComma = true; }

bool Output::canElideEmptySequence() {
  // Leaving out the only key of a sequence item would leave an empty item.
  const size_t N = States.size();
  if (N >= 2 && States[N - 1] == BlockMappingFirstKey &&
      States[N - 2] == BlockSequence)
    return false;
  return true;
}

bool Output::mapTag(StringRef Tag, bool Use) {
  if (!Use)
    return false;
  const size_t N = States.size();
  const bool SequenceItem = N >= 2 && (States[N - 2] == BlockSequence ||
                                       States[N - 2] == FlowSequence);
  // Here the tag takes the "- " line in place of the first key. The state then moves to later key,
  // so the key that follows starts a line of its own without a second dash. Elsewhere the tag
  // follows on the current line after a space.
  if (SequenceItem && States.back() == BlockMappingFirstKey)
    newLineCheck();
  else
    write(" ");
  write(Tag);
  if (SequenceItem) {
    if (States.back() == BlockMappingFirstKey)
      States.back() = BlockMappingLaterKey;
    PendingNewLine = true;
  }
  return true;
}

void Output::beginEnumScalar() { EnumMatched = false; }

bool Output::matchEnumScalar(const char *Spelling, bool Matches) {
  // EnumMatched keeps a value with two spellings from being written twice. The result is false
  // even on a match, because true would tell enumCase to assign to the value.
  if (Matches && !EnumMatched) {
    newLineCheck();
    write(Spelling);
    endOfValue();
    EnumMatched = true;
  }
  return false;
}

bool Output::matchEnumFallback() {
  if (EnumMatched)
    return false;
  EnumMatched = true;
  return true;
}

void Output::endEnumScalar() {
  // A value with no spelling writes nothing; still end the value so the
  // next key starts its own line.
  if (!EnumMatched)
    endOfValue();
}

bool Output::beginBitSetScalar(bool &DoClear) {
  newLineCheck();
  write("[ ");
  BitSetNeedsComma = false;
  // The value must stay intact, as bitSetCase tests its bits to decide which names to write.
  DoClear = false;
  return true;
}

bool Output::bitSetMatch(const char *Name, bool Matches) {
  if (Matches) {
    if (BitSetNeedsComma)
      write(", ");
    write(Name);
    BitSetNeedsComma = true;
  }
  return false;
}

void Output::endBitSetScalar() {
  write(" ]");
  endOfValue();
}

void Output::scalarString(StringRef &Text, QuotingType Quoting) {
  newLineCheck();
  // Empty text is written as a pair of quotes whatever Quoting says, since leaving nothing would
  // read back as an empty node, which scalarString refuses when reading.
  if (Text.empty()) {
    write("''");
    endOfValue();
    return;
  }
  // Inside a flow collection a plain "," would split the scalar.
  if (Quoting == QuotingType::None && !States.empty() &&
      isFlowState(States.back()) && Text.find(',') != StringRef::npos)
    Quoting = QuotingType::Single;

  switch (Quoting) {
  case QuotingType::None:
    write(Text);
    break;
  case QuotingType::Single: {
    write("'");
    size_t From = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
      if (Text[I] != '\'')
        continue;
      // The slice includes the quote just found and a second one follows it, so it's becomes
      // 'it''s'. From then points past the quote, and the remainder is written after the loop.
      write(Text.slice(From, I + 1));
      write("'");
      From = I + 1;
    }
    write(Text.substr(From));
    write("'");
    break;
  }
  case QuotingType::Double: {
    write("\"");
    size_t From = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
      unsigned char C = static_cast<unsigned char>(Text[I]);
      // A backslash is escaped too, or the reader would take it for an
      // escape of its own.
      bool Escape =
          C == '"' || C == '\\' || (C < 0x80 && !sys::unicode::isPrintable(C));
      if (!Escape)
        continue;
      write(Text.slice(From, I));
      if (C == '"') {
        write("\\\"");
      } else if (C == '\\') {
        write("\\\\");
      } else {
        static const char Hex[] = "0123456789abcdef";
        // The two hex digits are the high and low half of the byte: a line feed, 10, gives \x0a.
        // Only bytes below 0x80 come here; higher ones are copied with the surrounding run.
        char Buf[4] = {'\\', 'x', Hex[C >> 4], Hex[C & 15]};
        write(StringRef(Buf, 4));
      }
      From = I + 1;
    }
    write(Text.substr(From));
    write("\"");
    break;
  }
  }
  endOfValue();
}

void Output::blockScalarString(StringRef &Text) {
  if (!States.empty())
    newLineCheck();
  write(" |");
  Out << '\n';
  Column = 0;
  // The text stands one level deeper than the keys of the innermost collection, which use one
  // level less than the stack's size. Outside any collection it still gets one level.
  const size_t Levels = States.empty() ? 1 : States.size();
  std::unique_ptr<MemoryBuffer> Buffer =
      MemoryBuffer::getMemBuffer(Text, "", false);
  for (line_iterator Lines(*Buffer, false); !Lines.is_at_end(); ++Lines) {
    for (size_t I = 0; I < Levels; ++I)
      write("  ");
    write(*Lines);
    Out << '\n';
    Column = 0;
  }
}

// The writer keeps no error state, so a message raised by a trait while writing is dropped and
// output goes on.
void Output::setError(const Twine &) {}
