//===- Twine.h - Lazily concatenated string expressions --------*- C++ -*-===//
//
// A Twine is a node of a string expression built on the caller's stack: two
// child words and their kinds, referring to strings, numbers or other Twines
// without owning them. It must not outlive its parts, so take Twines only as
// `const Twine &` parameters and render them (str, toVector, print) before
// the full expression ends. Rendering makes no intermediate strings.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_TWINE_H
#define OVRA_FOUNDATION_TWINE_H

#include "Foundation/StringRef.h"

#include <cassert>
#include <cstdint>
#include <string>

namespace ovra {

class formatv_object_base;
class raw_ostream;

class Twine {
public:
  /// The kind of one child; the value is the byte stored.
  enum NodeKind : unsigned char {
    NullKind = 0,          ///< renders nothing; the absence of a value
    EmptyKind = 1,         ///< renders nothing
    TwineKind = 2,         ///< pointer to another Twine
    CStringKind = 3,       ///< pointer to a NUL-terminated C string
    StdStringKind = 4,     ///< pointer to a std::string
    StringRefKind = 5,     ///< pointer to a StringRef
    SmallStringKind = 6,   ///< pointer to a SmallVectorImpl<char>
    FormatvObjectKind = 7, ///< pointer to a formatv_object_base
    CharKind = 8,          ///< one character, in the word
    DecUIKind = 9,         ///< unsigned 32-bit value, in the word
    DecIKind = 10,         ///< signed 32-bit value, in the word
    DecULKind = 11,        ///< pointer to an unsigned long
    DecLKind = 12,         ///< pointer to a long
    DecULLKind = 13,       ///< pointer to an unsigned long long
    DecLLKind = 14,        ///< pointer to a long long
    UHexKind = 15          ///< pointer to a uint64_t, printed in lower hex
  };

private:
  union Child {
    const Twine *twine;
    const char *cString;
    const std::string *stdString;
    const StringRef *stringRef;
    const SmallVectorImpl<char> *smallString;
    const formatv_object_base *formatvObject;
    char character;
    unsigned int decUI;
    int decI;
    const unsigned long *decUL;
    const long *decL;
    const unsigned long long *decULL;
    const long long *decLL;
    const uint64_t *uHex;
  };

  Child LHS;
  Child RHS;
  NodeKind LHSKind = EmptyKind;
  NodeKind RHSKind = EmptyKind;

  explicit Twine(NodeKind Kind) : LHSKind(Kind) { clearChildren(); }

  Twine(Child LHS, NodeKind LHSKind, Child RHS, NodeKind RHSKind)
      : LHS(LHS), RHS(RHS), LHSKind(LHSKind), RHSKind(RHSKind) {}

  bool isNull() const { return getLHSKind() == NullKind; }
  bool isEmpty() const { return getLHSKind() == EmptyKind; }
  bool isNullary() const { return isNull() || isEmpty(); }
  bool isUnary() const { return getRHSKind() == EmptyKind && !isNullary(); }
  bool isBinary() const {
    return getLHSKind() != NullKind && getRHSKind() != EmptyKind;
  }

  NodeKind getLHSKind() const { return LHSKind; }
  NodeKind getRHSKind() const { return RHSKind; }

  void printOneChild(raw_ostream &OS, Child Ptr, NodeKind Kind) const;
  void printOneChildRepr(raw_ostream &OS, Child Ptr, NodeKind Kind) const;

  void clearChildren() {
    LHS.twine = nullptr;
    RHS.twine = nullptr;
  }

public:
  Twine() { clearChildren(); }

  Twine(const Twine &) = default;

  /// A null or empty C string gives the empty Twine, so a unary C-string
  /// Twine always points at a real NUL-terminated string.
  Twine(const char *Str) {
    clearChildren();
    if (Str && Str[0] != '\0') {
      LHS.cString = Str;
      LHSKind = CStringKind;
    }
  }

  Twine(const std::string &Str) : LHSKind(StdStringKind) {
    RHS.twine = nullptr;
    LHS.stdString = &Str;
  }

  Twine(const StringRef &Str) : LHSKind(StringRefKind) {
    RHS.twine = nullptr;
    LHS.stringRef = &Str;
  }

  Twine(const SmallVectorImpl<char> &Str) : LHSKind(SmallStringKind) {
    RHS.twine = nullptr;
    LHS.smallString = &Str;
  }

  Twine(const formatv_object_base &Fmt) : LHSKind(FormatvObjectKind) {
    RHS.twine = nullptr;
    LHS.formatvObject = &Fmt;
  }

  explicit Twine(char Val) : LHSKind(CharKind) {
    clearChildren();
    LHS.character = Val;
  }
  explicit Twine(signed char Val) : LHSKind(CharKind) {
    clearChildren();
    LHS.character = static_cast<char>(Val);
  }
  explicit Twine(unsigned char Val) : LHSKind(CharKind) {
    clearChildren();
    LHS.character = static_cast<char>(Val);
  }
  explicit Twine(unsigned Val) : LHSKind(DecUIKind) {
    clearChildren();
    LHS.decUI = Val;
  }
  explicit Twine(int Val) : LHSKind(DecIKind) {
    clearChildren();
    LHS.decI = Val;
  }
  explicit Twine(const unsigned long &Val) : LHSKind(DecULKind) {
    RHS.twine = nullptr;
    LHS.decUL = &Val;
  }
  explicit Twine(const long &Val) : LHSKind(DecLKind) {
    RHS.twine = nullptr;
    LHS.decL = &Val;
  }
  explicit Twine(const unsigned long long &Val) : LHSKind(DecULLKind) {
    RHS.twine = nullptr;
    LHS.decULL = &Val;
  }
  explicit Twine(const long long &Val) : LHSKind(DecLLKind) {
    RHS.twine = nullptr;
    LHS.decLL = &Val;
  }

  /// C string followed by a StringRef, as made by `"literal" + Ref`.
  Twine(const char *LHSStr, const StringRef &RHSStr)
      : LHSKind(CStringKind), RHSKind(StringRefKind) {
    LHS.cString = LHSStr;
    RHS.stringRef = &RHSStr;
    if (!LHSStr || LHSStr[0] == '\0') {
      LHS.stringRef = &RHSStr;
      LHSKind = StringRefKind;
      RHS.twine = nullptr;
      RHSKind = EmptyKind;
    }
  }

  /// StringRef followed by a C string, as made by `Ref + "literal"`.
  Twine(const StringRef &LHSStr, const char *RHSStr)
      : LHSKind(StringRefKind), RHSKind(CStringKind) {
    LHS.stringRef = &LHSStr;
    RHS.cString = RHSStr;
    if (!RHSStr || RHSStr[0] == '\0') {
      RHS.twine = nullptr;
      RHSKind = EmptyKind;
    }
  }

  Twine &operator=(const Twine &) = delete;

  /// A Twine that renders nothing and marks the absence of a value.
  static Twine createNull() { return Twine(NullKind); }

  /// Lower-case hexadecimal of *Val, no prefix, no padding.
  static Twine utohexstr(const uint64_t &Val) {
    Child LHS, RHS;
    LHS.uHex = &Val;
    RHS.twine = nullptr;
    return Twine(LHS, UHexKind, RHS, EmptyKind);
  }

  /// True when the Twine renders nothing without looking at its parts.
  bool isTriviallyEmpty() const { return isNullary(); }

  /// True when the text already exists as one contiguous string.
  bool isSingleStringRef() const {
    if (getRHSKind() != EmptyKind)
      return false;
    switch (getLHSKind()) {
    case EmptyKind:
    case CStringKind:
    case StdStringKind:
    case StringRefKind:
    case SmallStringKind:
      return true;
    default:
      return false;
    }
  }

  /// The text of a Twine for which isSingleStringRef() holds.
  StringRef getSingleStringRef() const;

  Twine concat(const Twine &Suffix) const;

  /// The rendered text as a new string.
  std::string str() const;

  /// Appends the rendered text to Out.
  void toVector(SmallVectorImpl<char> &Out) const;

  /// The text, in place for a unary Twine whose text exists, else rendered
  /// into Out (the whole of Out is returned).
  StringRef toStringRef(SmallVectorImpl<char> &Out) const;

  /// The text with a NUL after its last byte. In place for a unary C-string
  /// or std::string Twine; otherwise rendered into Out with a NUL stored
  /// past Out's size (not counted in it).
  StringRef toNullTerminatedStringRef(SmallVectorImpl<char> &Out) const;

  /// Writes the rendered text to OS.
  void print(raw_ostream &OS) const;
  /// Writes the expression's structure to OS, for debugging.
  void printRepr(raw_ostream &OS) const;
  void dump() const;
  void dumpRepr() const;
};

inline Twine Twine::concat(const Twine &Suffix) const {
  // Null and empty sides render nothing: the other side is the result.
  if (isNullary())
    return Suffix;
  if (Suffix.isNullary())
    return *this;

  // Fold unary sides into the new node so short chains stay shallow.
  Child NewLHS, NewRHS;
  NewLHS.twine = this;
  NewRHS.twine = &Suffix;
  NodeKind NewLHSKind = TwineKind, NewRHSKind = TwineKind;
  if (isUnary()) {
    NewLHS = LHS;
    NewLHSKind = getLHSKind();
  }
  if (Suffix.isUnary()) {
    NewRHS = Suffix.LHS;
    NewRHSKind = Suffix.getLHSKind();
  }
  return Twine(NewLHS, NewLHSKind, NewRHS, NewRHSKind);
}

inline Twine operator+(const Twine &LHS, const Twine &RHS) {
  return LHS.concat(RHS);
}
inline Twine operator+(const char *LHS, const StringRef &RHS) {
  return Twine(LHS, RHS);
}
inline Twine operator+(const StringRef &LHS, const char *RHS) {
  return Twine(LHS, RHS);
}

raw_ostream &operator<<(raw_ostream &OS, const Twine &RHS);

} // namespace ovra

#endif // OVRA_FOUNDATION_TWINE_H
