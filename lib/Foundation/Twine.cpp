//===- Twine.cpp - Rendering of string expressions ------------------------===//

#include "Foundation/Twine.h"

#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"

using namespace ovra;

// Renders a Twine by walking its tree of children and writing the leaves to a stream from left to
// right. print() starts printOneChild() on both children, and toVector() runs print() on a stream
// over the caller's buffer. The functions returning a string or a view first look for text that
// already exists and fall back to rendering. A parallel walk, printRepr() with
// printOneChildRepr(), writes the structure instead of the plain text.
std::string Twine::str() const {
  // A lone std::string is copied directly.
  if (LHSKind == StdStringKind && RHSKind == EmptyKind)
    return *LHS.stdString;

  // A lone formatv object formats straight into the result.
  if (LHSKind == FormatvObjectKind && RHSKind == EmptyKind) {
    std::string Result;
    raw_string_ostream OS(Result);
    OS << *LHS.formatvObject;
    // Result is returned while OS is still alive, so text the stream may have buffered has to
    // reach it first.
    OS.flush();
    return Result;
  }

  SmallString<256> Vec;
  return toStringRef(Vec).str();
}

void Twine::toVector(SmallVectorImpl<char> &Out) const {
  raw_svector_ostream OS(Out);
  print(OS);
}

StringRef Twine::getSingleStringRef() const {
  assert(isSingleStringRef() && "This cannot be had as a single stringref!");
  switch (getLHSKind()) {
  case CStringKind:
    return StringRef(LHS.cString);
  case StdStringKind:
    return StringRef(*LHS.stdString);
  case StringRefKind:
    return *LHS.stringRef;
  case SmallStringKind:
    return StringRef(LHS.smallString->data(), LHS.smallString->size());
  // EmptyKind lands here: an empty Twine counts as a single string and gives an empty view.
  default:
    return StringRef();
  }
}

// If the text exists, Out is untouched and the view refers to the caller's string; otherwise it
// points into Out. Rendering appends, so Out should start empty: if it holds "ab", a Twine of "c"
// and "d" yields "abcd".
StringRef Twine::toStringRef(SmallVectorImpl<char> &Out) const {
  if (isSingleStringRef())
    return getSingleStringRef();
  toVector(Out);
  return StringRef(Out.data(), Out.size());
}

StringRef Twine::toNullTerminatedStringRef(SmallVectorImpl<char> &Out) const {
  if (isUnary()) {
    switch (getLHSKind()) {
    case CStringKind:
      // A null pointer never gets here (it is folded to empty), but a
      // view without its NUL must not leave this function.
      if (LHS.cString)
        return StringRef(LHS.cString);
      break;
    case StdStringKind: {
      const std::string *Str = LHS.stdString;
      return StringRef(Str->c_str(), Str->size());
    }
    // A StringRef or SmallString does not promise a NUL after its last byte, so these kinds are
    // rendered into Out.
    default:
      break;
    }
  }
  toVector(Out);
  // Stores the NUL, then takes it off the size while the byte stays in the buffer. With "abc"
  // rendered into an empty Out, the view has size 3 and the byte at index 3 is 0 until Out
  // changes.
  Out.push_back(0);
  Out.pop_back();
  return StringRef(Out.data(), Out.size());
}

void Twine::printOneChild(raw_ostream &OS, Child Ptr, NodeKind Kind) const {
  // The right-hand chain of nested Twines is walked in a loop; only
  // left-hand nesting recurses.
  while (true) {
    switch (Kind) {
    case NullKind:
    case EmptyKind:
      return;
    case TwineKind: {
      const Twine *T = Ptr.twine;
      // The left child goes first to keep the text in order. Joining four plain pieces with +
      // nests as ((1 2) 3) 4, so recursion deepens with each further piece.
      T->printOneChild(OS, T->LHS, T->getLHSKind());
      Ptr = T->RHS;
      Kind = T->getRHSKind();
      continue;
    }
    case CStringKind:
      if (Ptr.cString)
        OS << Ptr.cString;
      return;
    case StdStringKind:
      OS << *Ptr.stdString;
      return;
    case StringRefKind:
      OS << *Ptr.stringRef;
      return;
    case SmallStringKind:
      OS << StringRef(Ptr.smallString->data(), Ptr.smallString->size());
      return;
    case FormatvObjectKind:
      OS << *Ptr.formatvObject;
      return;
    case CharKind:
      OS << Ptr.character;
      return;
    case DecUIKind:
      OS << Ptr.decUI;
      return;
    case DecIKind:
      OS << Ptr.decI;
      return;
    // This kind and those below hold the address of the number, so it must still exist now, and
    // its value at rendering time is printed.
    case DecULKind:
      OS << *Ptr.decUL;
      return;
    case DecLKind:
      OS << *Ptr.decL;
      return;
    case DecULLKind:
      OS << *Ptr.decULL;
      return;
    case DecLLKind:
      OS << *Ptr.decLL;
      return;
    case UHexKind:
      OS.write_hex(*Ptr.uHex);
      return;
    }
    // Reached only for a Kind outside the enum; without this return the loop would never end.
    return;
  }
}

void Twine::printOneChildRepr(raw_ostream &OS, Child Ptr, NodeKind Kind) const {
  switch (Kind) {
  case NullKind:
    OS << "null";
    break;
  case EmptyKind:
    OS << "empty";
    break;
  case TwineKind:
    // Recurses through printRepr(), so a nested node shows up as "rope:" followed by its own
    // parenthesised pair.
    OS << "rope:";
    Ptr.twine->printRepr(OS);
    break;
  case CStringKind:
    OS << "cstring:\"";
    if (Ptr.cString)
      OS << Ptr.cString;
    OS << "\"";
    break;
  case StdStringKind:
    OS << "std::string:\"" << *Ptr.stdString << "\"";
    break;
  case StringRefKind:
    OS << "stringref:\"" << *Ptr.stringRef << "\"";
    break;
  case SmallStringKind:
    OS << "smallstring:\""
       << StringRef(Ptr.smallString->data(), Ptr.smallString->size()) << "\"";
    break;
  case FormatvObjectKind:
    OS << "formatv:\"" << *Ptr.formatvObject << "\"";
    break;
  case CharKind:
    OS << "char:\"" << Ptr.character << "\"";
    break;
  case DecUIKind:
    OS << "decUI:\"" << Ptr.decUI << "\"";
    break;
  case DecIKind:
    OS << "decI:\"" << Ptr.decI << "\"";
    break;
  case DecULKind:
    OS << "decUL:\"" << *Ptr.decUL << "\"";
    break;
  case DecLKind:
    OS << "decL:\"" << *Ptr.decL << "\"";
    break;
  case DecULLKind:
    OS << "decULL:\"" << *Ptr.decULL << "\"";
    break;
  case DecLLKind:
    OS << "decLL:\"" << *Ptr.decLL << "\"";
    break;
  case UHexKind:
    OS << "uhex:\"";
    OS.write_hex(*Ptr.uHex);
    OS << "\"";
    break;
  }
}

void Twine::print(raw_ostream &OS) const {
  printOneChild(OS, LHS, getLHSKind());
  printOneChild(OS, RHS, getRHSKind());
}

void Twine::printRepr(raw_ostream &OS) const {
  OS << "(Twine ";
  printOneChildRepr(OS, LHS, getLHSKind());
  OS << " ";
  printOneChildRepr(OS, RHS, getRHSKind());
  OS << ")";
}

void Twine::dump() const { print(errs()); }

void Twine::dumpRepr() const { printRepr(errs()); }

raw_ostream &ovra::operator<<(raw_ostream &OS, const Twine &RHS) {
  RHS.print(OS);
  return OS;
}
