//===- IdentifierTable.h - Interned identifiers and keywords ---*- C++ -*-===//
//
// IdentifierTable interns spellings into IdentifierInfo records and, when
// built, registers the keywords, aliases, operator words and Objective-C
// @-keywords its language options allow. Records live in the table's arena
// and never move, so their addresses serve as identity; they are freed all
// at once with the table.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_IDENTIFIERTABLE_H
#define TRESK_BASIC_IDENTIFIERTABLE_H

#include "Basic/LangOptions.h"
#include "Basic/TokenKinds.h"
#include "Foundation/Allocator.h"
#include "Foundation/StringMap.h"
#include "Foundation/StringRef.h"

#include <cstdint>

namespace tresk {

class IdentifierInfo;

/// Keyword status of a gate word under some options.
enum KeywordStatus : unsigned {
  StatusOff = 0,
  StatusExtension = 1,
  StatusOn = 2,
  StatusFuture = 3
};

/// One interned identifier: a 64-bit flag word, a pointer for the
/// preprocessor and the map entry holding the name. Not copyable.
class IdentifierInfo {
  friend class IdentifierTable;

  // Flag word layout.
  enum : unsigned { KindBits = 9, IdShift = 9, IdBits = 13 };
  enum : uint64_t {
    KindMask = (uint64_t(1) << KindBits) - 1,
    IdMask = ((uint64_t(1) << IdBits) - 1) << IdShift,
    HasMacroBit = uint64_t(1) << 22,
    HadMacroBit = uint64_t(1) << 23,
    IsExtensionBit = uint64_t(1) << 24,
    IsFutureKeywordBit = uint64_t(1) << 25,
    IsPoisonedBit = uint64_t(1) << 26,
    IsOperatorKeywordBit = uint64_t(1) << 27,
    NeedsAttentionBit = uint64_t(1) << 28,
    IsOutOfDateBit = uint64_t(1) << 33,
    IsModulesImportBit = uint64_t(1) << 34
  };

  uint64_t Bits;
  void *FrontEndData = nullptr;
  ovra::StringMapEntry<IdentifierInfo *> *Entry = nullptr;

  void setBit(uint64_t B, bool V) { Bits = V ? (Bits | B) : (Bits & ~B); }
  // For the flags that decide whether the name needs the preprocessor.
  void setAttentionBit(uint64_t B, bool V) {
    setBit(B, V);
    recomputeNeedsAttention();
  }

public:
  IdentifierInfo() : Bits(tok::identifier) {}
  IdentifierInfo(const IdentifierInfo &) = delete;
  IdentifierInfo &operator=(const IdentifierInfo &) = delete;

  /// The name; for a record made outside a table, the pointer stored right
  /// after the record, with length + 1 in the two bytes before the name.
  const char *getNameStart() const;
  unsigned getLength() const;
  ovra::StringRef getName() const {
    return ovra::StringRef(getNameStart(), getLength());
  }
  bool isStr(ovra::StringRef Str) const { return getName() == Str; }

  /// NameKind: identifier, a keyword kind, or a punctuator for an
  /// operator word.
  tok::TokenKind getTokenID() const {
    return static_cast<tok::TokenKind>(Bits & KindMask);
  }
  void setTokenID(tok::TokenKind K) { Bits = (Bits & ~uint64_t(KindMask)) | K; }

  /// Objective-C @-keyword ID (below 27) or builtin ID.
  unsigned getObjCOrBuiltinID() const {
    return static_cast<unsigned>((Bits & IdMask) >> IdShift);
  }
  void setObjCOrBuiltinID(unsigned ID) {
    Bits = (Bits & ~uint64_t(IdMask)) |
           ((uint64_t(ID) << IdShift) & uint64_t(IdMask));
  }
  tok::ObjCKeywordKind getObjCKeywordID() const {
    unsigned ID = getObjCOrBuiltinID();
    return ID < tok::NUM_OBJC_KEYWORDS ? static_cast<tok::ObjCKeywordKind>(ID)
                                       : tok::objc_not_keyword;
  }

  bool hasMacroDefinition() const { return Bits & HasMacroBit; }
  void setHasMacroDefinition(bool V) {
    if (V)
      setBit(HadMacroBit, true);
    setAttentionBit(HasMacroBit, V);
  }
  bool hadMacroDefinition() const { return Bits & HadMacroBit; }
  bool isExtensionToken() const { return Bits & IsExtensionBit; }
  void setIsExtensionToken(bool V) { setAttentionBit(IsExtensionBit, V); }
  bool isFutureCompatKeyword() const { return Bits & IsFutureKeywordBit; }
  void setIsFutureCompatKeyword(bool V) {
    setAttentionBit(IsFutureKeywordBit, V);
  }
  bool isPoisoned() const { return Bits & IsPoisonedBit; }
  void setIsPoisoned(bool V = true) { setAttentionBit(IsPoisonedBit, V); }
  bool isCPlusPlusOperatorKeyword() const {
    return Bits & IsOperatorKeywordBit;
  }
  void setIsCPlusPlusOperatorKeyword(bool V = true) {
    setBit(IsOperatorKeywordBit, V);
  }
  bool isOutOfDate() const { return Bits & IsOutOfDateBit; }
  void setOutOfDate(bool V) { setAttentionBit(IsOutOfDateBit, V); }
  bool isModulesImport() const { return Bits & IsModulesImportBit; }
  void setModulesImport(bool V) { setAttentionBit(IsModulesImportBit, V); }
  /// Every use of the name must go through the preprocessor.
  bool isHandleIdentifierCase() const { return Bits & NeedsAttentionBit; }

  // The preprocessor's names for the flags above: macroDefined =
  // hasMacroDefinition, everMacro = hadMacroDefinition, extensionKeyword =
  // isExtensionToken, futureKeyword = isFutureCompatKeyword, poisoned =
  // isPoisoned, alternativeOperatorSpelling = isCPlusPlusOperatorKeyword,
  // needsAttention = isHandleIdentifierCase, outOfDate = isOutOfDate,
  // moduleImportKeyword = isModulesImport.

  /// Preprocessor flag 0: the record came from an external identifier
  /// source.
  bool isFromExternalSource() const { return getPreprocessorFlag(0); }
  void setFromExternalSource(bool V = true) { setPreprocessorFlag(0, V); }
  /// Preprocessor flag 1: the record changed after it was loaded from an
  /// external source.
  bool hasChangedSinceLoad() const { return getPreprocessorFlag(1); }
  void setChangedSinceLoad(bool V = true) { setPreprocessorFlag(1, V); }

  /// Flags of the preprocessor in bits 29 to 32, by index 0 to 3.
  bool getPreprocessorFlag(unsigned Index) const {
    return Bits & (uint64_t(1) << (29 + Index));
  }
  void setPreprocessorFlag(unsigned Index, bool V) {
    setBit(uint64_t(1) << (29 + Index), V);
  }

  uint64_t getFlagWord() const { return Bits; }

  /// Whether the kind is a keyword the options enable (on or extension).
  bool isKeyword(const LangOptions &LangOpts) const;
  tok::PPKeywordKind getPPKeywordID() const;

  void *getFETokenInfo() const { return FrontEndData; }
  void setFETokenInfo(void *T) { FrontEndData = T; }

  /// The OR of the flags that make a name special to the preprocessor.
  void recomputeNeedsAttention() {
    setBit(NeedsAttentionBit,
           (Bits & (HasMacroBit | IsExtensionBit | IsFutureKeywordBit |
                    IsPoisonedBit | IsOutOfDateBit | IsModulesImportBit)) != 0);
  }
};

/// Source of identifiers outside the table (none in this system).
class IdentifierInfoLookup {
public:
  virtual ~IdentifierInfoLookup();
  virtual IdentifierInfo *findIdentifier(ovra::StringRef Name) = 0;
};

class IdentifierTable {
public:
  using HashTableTy = ovra::StringMap<IdentifierInfo *, ovra::BumpPtrAllocator>;
  using iterator = HashTableTy::const_iterator;

  /// Registers the keywords of LangOpts, then marks "import" as the
  /// contextual modules keyword.
  explicit IdentifierTable(const LangOptions &LangOpts,
                           IdentifierInfoLookup *ExternalLookup = nullptr);
  IdentifierTable(const IdentifierTable &) = delete;
  IdentifierTable &operator=(const IdentifierTable &) = delete;

  /// The one record of Name, created on first use.
  IdentifierInfo &get(ovra::StringRef Name);
  /// As get, and sets its NameKind.
  IdentifierInfo &get(ovra::StringRef Name, tok::TokenKind Kind) {
    IdentifierInfo &II = get(Name);
    II.setTokenID(Kind);
    return II;
  }

  void setExternalIdentifierLookup(IdentifierInfoLookup *L) {
    ExternalLookup = L;
  }
  IdentifierInfoLookup *getExternalIdentifierLookup() const {
    return ExternalLookup;
  }
  ovra::BumpPtrAllocator &getAllocator() { return HashTable.getAllocator(); }

  /// Runs on an empty table, from the constructor.
  void AddKeywords(const LangOptions &LangOpts);

  unsigned size() const { return HashTable.size(); }
  iterator begin() const { return HashTable.begin(); }
  iterator end() const { return HashTable.end(); }

private:
  HashTableTy HashTable;
  IdentifierInfoLookup *ExternalLookup;
};

/// The status the options give a gate word (first matching rule).
KeywordStatus getKeywordStatus(const LangOptions &LangOpts, unsigned Gate);

/// Registers one keyword or alias unless a removal rule or an off status
/// applies.
void AddKeyword(ovra::StringRef Spelling, tok::TokenKind Kind, unsigned Gate,
                const LangOptions &LangOpts, IdentifierTable &Table);

} // namespace tresk

#endif // TRESK_BASIC_IDENTIFIERTABLE_H
