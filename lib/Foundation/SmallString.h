// SmallString: a SmallVector of char used as a text buffer, with the text
// viewed as a StringRef. It owns its bytes. The size never counts a NUL;
// c_str() writes one just past the end, so the view it returns stays valid
// only until the next change.
#ifndef OVRA_FOUNDATION_SMALLSTRING_H
#define OVRA_FOUNDATION_SMALLSTRING_H

#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

#include <cstddef>
#include <initializer_list>

namespace ovra {

template <unsigned InternalLen>
class SmallString : public SmallVector<char, InternalLen> {
public:
  SmallString() = default;

  SmallString(StringRef S)
      : SmallVector<char, InternalLen>(S.begin(), S.end()) {}

  template <typename ItTy, typename = detail::IfInputIterator<ItTy>>
  SmallString(ItTy S, ItTy E) : SmallVector<char, InternalLen>(S, E) {}

  // The texts joined in order.
  SmallString(std::initializer_list<StringRef> Refs) { append(Refs); }

  using SmallVector<char, InternalLen>::assign;
  using SmallVector<char, InternalLen>::append;

  void assign(StringRef RHS) {
    this->clear();
    append(RHS);
  }
  void assign(const SmallVectorImpl<char> &RHS) {
    this->clear();
    append(RHS);
  }
  void assign(std::initializer_list<StringRef> Refs) {
    this->clear();
    append(Refs);
  }

  void append(StringRef RHS) {
    SmallVectorImpl<char>::append(RHS.begin(), RHS.end());
  }
  void append(const SmallVectorImpl<char> &RHS) {
    SmallVectorImpl<char>::append(RHS.begin(), RHS.end());
  }
  // Reserves the joined size once, then copies each piece.
  void append(std::initializer_list<StringRef> Refs) {
    size_t Total = this->size();
    for (const StringRef &R : Refs)
      Total += R.size();
    this->reserve(Total);
    for (const StringRef &R : Refs)
      append(R);
  }

  bool equals(StringRef RHS) const { return str().equals(RHS); }
  bool equals_lower(StringRef RHS) const { return str().equals_lower(RHS); }
  int compare(StringRef RHS) const { return str().compare(RHS); }
  int compare_lower(StringRef RHS) const { return str().compare_lower(RHS); }
  int compare_numeric(StringRef RHS) const {
    return str().compare_numeric(RHS);
  }

  bool startswith(StringRef Prefix) const { return str().startswith(Prefix); }
  bool endswith(StringRef Suffix) const { return str().endswith(Suffix); }

  size_t find(char C, size_t From = 0) const { return str().find(C, From); }
  size_t find(StringRef S, size_t From = 0) const {
    return str().find(S, From);
  }
  size_t rfind(char C, size_t From = StringRef::npos) const {
    return str().rfind(C, From);
  }
  size_t rfind(StringRef S) const { return str().rfind(S); }
  size_t find_first_of(char C, size_t From = 0) const {
    return str().find_first_of(C, From);
  }
  size_t find_first_of(StringRef Chars, size_t From = 0) const {
    return str().find_first_of(Chars, From);
  }
  size_t find_first_not_of(char C, size_t From = 0) const {
    return str().find_first_not_of(C, From);
  }
  size_t find_first_not_of(StringRef Chars, size_t From = 0) const {
    return str().find_first_not_of(Chars, From);
  }
  size_t find_last_of(char C, size_t From = StringRef::npos) const {
    return str().find_last_of(C, From);
  }
  size_t find_last_of(StringRef Chars, size_t From = StringRef::npos) const {
    return str().find_last_of(Chars, From);
  }
  size_t count(char C) const { return str().count(C); }
  size_t count(StringRef S) const { return str().count(S); }

  StringRef substr(size_t Start, size_t N = StringRef::npos) const {
    return str().substr(Start, N);
  }
  StringRef slice(size_t Start, size_t End) const {
    return str().slice(Start, End);
  }

  StringRef str() const { return StringRef(this->data(), this->size()); }

  // Writes a NUL after the text (growing when the buffer is full) without
  // counting it in the size.
  const char *c_str() {
    this->push_back(0);
    this->pop_back();
    return this->data();
  }

  operator StringRef() const { return str(); }

  SmallString &operator=(StringRef RHS) {
    assign(RHS);
    return *this;
  }

  SmallString &operator+=(StringRef RHS) {
    append(RHS);
    return *this;
  }
  SmallString &operator+=(char C) {
    this->push_back(C);
    return *this;
  }
};

} // namespace ovra

#endif
