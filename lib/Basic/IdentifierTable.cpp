//===- IdentifierTable.cpp - Interned identifiers and keywords ------------===//

#include "Basic/IdentifierTable.h"

#include <cstring>
#include <new>

using ovra::StringRef;

namespace tresk {

// Interns spellings and decides which of them are keywords. The constructor runs AddKeywords,
// which expands the token list into AddKeyword calls; these ask getKeywordStatus what the language
// options say and store the outcome as a token kind and flags in the record that
// IdentifierTable::get returns. Later lookups of a spelling yield the same record, so the keyword
// tests read it without searching the table. Records made here share the arena, and so the
// lifetime, of the map entries that hold their names.
IdentifierInfoLookup::~IdentifierInfoLookup() = default;

const char *IdentifierInfo::getNameStart() const {
  if (Entry)
    return Entry->getKeyData();
  // External form: a pointer to the name follows the record.
  const char *const *NamePtr = reinterpret_cast<const char *const *>(this + 1);
  return *NamePtr;
}

unsigned IdentifierInfo::getLength() const {
  if (Entry)
    return Entry->getKeyLength();
  const unsigned char *P =
      reinterpret_cast<const unsigned char *>(getNameStart());
  // The low byte comes first: bytes 7 and 0 give length 6, bytes 0 and 1 give 255. Reading them as
  // unsigned char keeps values above 127 from turning negative.
  return (unsigned(P[-2]) | (unsigned(P[-1]) << 8)) - 1;
}

//===----------------------------------------------------------------------===//
// Keyword status and registration
//===----------------------------------------------------------------------===//

KeywordStatus getKeywordStatus(const LangOptions &LO, unsigned Gate) {
  if (Gate == GateAll)
    return StatusOn;
  if ((Gate & GateCxx) && LO.LangCxx)
    return StatusOn;
  if ((Gate & GateCxx11) && LO.LangCxx11)
    return StatusOn;
  if ((Gate & GateCxx2a) && LO.LangCxx2a)
    return StatusOn;
  if ((Gate & GateC99) && LO.LangC99)
    return StatusOn;
  // The standard gates above come first, so a word with both GateC99 and GateGnu is fully on in
  // C99 and only an extension elsewhere.
  if ((Gate & GateGnu) && LO.GnuKeywords)
    return StatusExtension;
  if ((Gate & GateMs) && LO.MicrosoftExtensions)
    return StatusExtension;
  if ((Gate & GateBorland) && LO.BorlandExtensions)
    return StatusExtension;
  if ((Gate & GateBool) && LO.BoolKeywords)
    return StatusOn;
  if ((Gate & GateHalf) && LO.HalfKeyword)
    return StatusOn;
  if ((Gate & GateWChar) && LO.WCharKeyword)
    return StatusOn;
  if ((Gate & GateAltiVec) && LO.AltiVecKeywords)
    return StatusOn;
  if ((Gate & GateOpenCL) && LO.LangOpenCL)
    return StatusOn;
  if ((Gate & GateNotCxx) && !LO.LangCxx)
    return StatusOn;
  if ((Gate & GateC11) && LO.LangC11)
    return StatusOn;
  if ((Gate & GateObjC2) && LO.LangObjC2)
    return StatusOn;
  if ((Gate & GateConcepts) && LO.ConceptsKeywords)
    return StatusOn;
  if ((Gate & GateCoroutines) && LO.CoroutinesKeywords)
    return StatusOn;
  if ((Gate & GateModules) && LO.ModulesKeywords)
    return StatusOn;
  // Reached only when no gate matched: under C++ without LangCxx11, a word gated by GateCxx11
  // alone ends here as a future keyword instead of off.
  if (LO.LangCxx && (Gate & (GateCxx11 | GateCxx2a)))
    return StatusFuture;
  return StatusOff;
}

void AddKeyword(StringRef Spelling, tok::TokenKind Kind, unsigned Gate,
                const LangOptions &LO, IdentifierTable &Table) {
  // Version 190000000 itself keeps the word; the default version 0 counts as old once
  // MicrosoftCompatibility is set.
  if ((Gate & GateNotOldMs) && LO.MicrosoftCompatibility &&
      LO.MicrosoftCompatibilityVersion < 190000000)
    return;
  KeywordStatus Status = getKeywordStatus(LO, Gate);
  if (Status == StatusOff)
    return;
  if ((Gate & GateNotOpenCL) && LO.LangOpenCL)
    return;
  IdentifierInfo &Info = Table.get(Spelling);
  // A future keyword stays an identifier by kind; its flag, set below, makes the name need the
  // preprocessor. Kind and both flags are overwritten, so the last registration of a spelling that
  // gets this far wins.
  Info.setTokenID(Status == StatusFuture ? tok::identifier : Kind);
  Info.setIsExtensionToken(Status == StatusExtension);
  Info.setIsFutureCompatKeyword(Status == StatusFuture);
}

namespace {

// Operator words change only the kind and their own flag.
void AddOperatorWord(StringRef Spelling, tok::TokenKind Kind,
                     IdentifierTable &Table) {
  IdentifierInfo &Info = Table.get(Spelling);
  Info.setTokenID(Kind);
  Info.setIsCPlusPlusOperatorKeyword(true);
}

// AddKeywords uses the position in this array as the keyword ID, so its order must agree with
// tok::ObjCKeywordKind.
const char *const ObjCKeywordNames[] = {
#define OBJC_AT_KEYWORD(X) #X,
#include "Basic/TokenKinds.def"
};

} // namespace

IdentifierTable::IdentifierTable(const LangOptions &LangOpts,
                                 IdentifierInfoLookup *ExternalLookup)
    : HashTable(8192), ExternalLookup(ExternalLookup) {
  AddKeywords(LangOpts);
  // Only the flag changes, so a kind that registration gave this spelling is kept.
  IdentifierInfo &Import = get("import");
  Import.setModulesImport(true);
}

void IdentifierTable::AddKeywords(const LangOptions &LO) {
  // The .def lists keywords, aliases and operator words in registration
  // order, so one expansion registers them in the order that decides a
  // spelling registered twice ("private").
#define KEYWORD(NAME, GATE) AddKeyword(#NAME, tok::kw_##NAME, GATE, LO, *this);
#define KEYWORD_UNDER(NAME, SWITCH)
#define ALIAS(SPELLING, NAME, GATE)                                            \
  AddKeyword(SPELLING, tok::kw_##NAME, GATE, LO, *this);
#define CXX_KEYWORD_OPERATOR(SPELLING, KIND)                                   \
  if (LO.OperatorNameKeywords)                                                 \
    AddOperatorWord(SPELLING, tok::KIND, *this);
#include "Basic/TokenKinds.def"

  // The first generation needs LangObjC, the second only LangObjC2.
  for (unsigned ID = 0; ID != tok::NUM_OBJC_KEYWORDS; ++ID)
    if (ID <= tok::objc_autoreleasepool ? LO.LangObjC : LO.LangObjC2)
      get(ObjCKeywordNames[ID]).setObjCOrBuiltinID(ID);
  if (LO.UnknownAnytypeKeyword)
    AddKeyword("__unknown_anytype", tok::kw___unknown_anytype, GateAll, LO,
               *this);
  if (LO.MicrosoftDeclSpecKeyword)
    AddKeyword("__declspec", tok::kw___declspec, GateAll, LO, *this);
}

IdentifierInfo &IdentifierTable::get(StringRef Name) {
  // try_emplace leaves an existing entry alone; a null value means that the spelling has no record
  // yet.
  auto &Entry = *HashTable.try_emplace(Name, nullptr).first;
  if (Entry.second)
    return *Entry.second;
  if (ExternalLookup) {
    IdentifierInfo *External = ExternalLookup->findIdentifier(Name);
    // A null answer leaves the entry empty, and a local record is made below.
    Entry.second = External;
    if (External)
      return *External;
  }
  // The arena is freed as a whole without running destructors, so IdentifierInfo must not come to
  // own anything that needs one.
  void *Mem = getAllocator().Allocate(sizeof(IdentifierInfo), 8);
  IdentifierInfo *Info = ::new (Mem) IdentifierInfo();
  // The back pointer lets getNameStart and getLength read the map key instead of the external
  // layout.
  Info->Entry = &Entry;
  Entry.second = Info;
  return *Info;
}

//===----------------------------------------------------------------------===//
// Keyword and directive tests
//===----------------------------------------------------------------------===//

bool IdentifierInfo::isKeyword(const LangOptions &LangOpts) const {
  tok::TokenKind K = getTokenID();
  if (!tok::isKeyword(K) || K == tok::kw___declspec)
    return false;
  // "__fp16" registers with GateAll, but the kind counts as a keyword only
  // where its "half" spelling is one.
  unsigned Gate =
      K == tok::kw___fp16 ? unsigned(GateHalf) : tok::getKeywordGate(K);
  KeywordStatus S = getKeywordStatus(LangOpts, Gate);
  // StatusFuture does not count, since such a word is still an ordinary identifier under these
  // options.
  return S == StatusOn || S == StatusExtension;
}

namespace {

// The length sits above five bits mixed from the first and third characters. For "if" that is 64 |
// ((105 + 0 + 30) & 31) = 64 | 7 = 71.
constexpr unsigned ppHash(const char *Name, unsigned Len) {
  return (Len << 5) | ((static_cast<unsigned char>(Name[0]) +
                        static_cast<unsigned char>(Name[2]) + 30) &
                       31);
}

} // namespace

tok::PPKeywordKind IdentifierInfo::getPPKeywordID() const {
  unsigned Len = getLength();
  // A one-character name ends at Name[1], so the hash would read past its terminator.
  if (Len < 2)
    return tok::pp_not_keyword;
  // Interned names are NUL-terminated, so Name[2] exists for Len == 2.
  const char *Name = getNameStart();
  StringRef Str(Name, Len);
  // A duplicated case label would not compile: the 23 hashes differ.
  switch (ppHash(Name, Len)) {
// The hash only picks a candidate; the full comparison turns away other names that share its
// value.
#define PPKEYWORD(X)                                                           \
  case ppHash(#X, sizeof(#X) - 1):                                             \
    return Str == #X ? tok::pp_##X : tok::pp_not_keyword;
#include "Basic/TokenKinds.def"
  default:
    return tok::pp_not_keyword;
  }
}

} // namespace tresk
