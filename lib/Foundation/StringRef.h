//===- StringRef.h - Non-owning byte-string view ---------------*- C++ -*-===//
//
// StringRef is a pointer and a 64-bit length over bytes it does not own; the
// bytes need no terminating NUL and must outlive the view. Positions and
// lengths given to the small inline operations are clamped to the view, so
// they never read outside it; reading a byte at or past the end gives NUL.
// npos (all ones) means "not found" or "to the end".
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_STRINGREF_H
#define OVRA_FOUNDATION_STRINGREF_H

#include "Foundation/STLExtras.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace ovra {

template <typename T> class SmallVectorImpl;
class hash_code;
class StringRef;

/// Integer parsing; each returns true on failure. Radix 0 senses the radix
/// from a "0x", "0X", "0b", "0B", "0o" or leading "0" prefix. The get-forms
/// must consume the whole text; the consume-forms parse a prefix and advance
/// the text past it, leaving it unchanged on failure.
bool getAsUnsignedInteger(StringRef Str, unsigned Radix,
                          unsigned long long &Result);
bool getAsUnsignedInteger(StringRef Str, unsigned Radix, unsigned long &Result);
bool getAsSignedInteger(StringRef Str, unsigned Radix, long long &Result);
bool getAsSignedInteger(StringRef Str, unsigned Radix, long &Result);
bool consumeUnsignedInteger(StringRef &Str, unsigned Radix,
                            unsigned long long &Result);
bool consumeUnsignedInteger(StringRef &Str, unsigned Radix,
                            unsigned long &Result);
bool consumeSignedInteger(StringRef &Str, unsigned Radix, long long &Result);
bool consumeSignedInteger(StringRef &Str, unsigned Radix, long &Result);

/// Returns the radix announced by Str's prefix and drops that prefix.
unsigned GetAutoSenseRadix(StringRef &Str);

/// Levenshtein distance from the source text to the target text; with a
/// non-zero MaxEditDistance stops early and returns MaxEditDistance + 1.
unsigned ComputeEditDistance(const char *FromArray, size_t FromLength,
                             const char *ToArray, size_t ToLength,
                             bool AllowReplacements = true,
                             unsigned MaxEditDistance = 0);

class StringRef {
public:
  static const size_t npos = ~size_t(0);

  using iterator = const char *;
  using const_iterator = const char *;
  using size_type = size_t;

private:
  const char *Data = nullptr;
  size_t Length = 0;

  // mem* with a null pointer is undefined even for length 0.
  static int compareMemory(const char *Lhs, const char *Rhs, size_t Length) {
    if (Length == 0)
      return 0;
    return ::memcmp(Lhs, Rhs, Length);
  }

  // The parts before and after the SepLen bytes at Idx; (*this, "") for npos.
  std::pair<StringRef, StringRef> splitAround(size_t Idx, size_t SepLen) const {
    if (Idx == npos)
      return std::make_pair(*this, StringRef());
    return std::make_pair(slice(0, Idx), slice(Idx + SepLen, npos));
  }

public:
  StringRef() = default;
  StringRef(std::nullptr_t) {}
  /// From a NUL-terminated string; a null pointer gives the empty view.
  StringRef(const char *Str) : Data(Str), Length(Str ? ::strlen(Str) : 0) {}
  constexpr StringRef(const char *data, size_t length)
      : Data(data), Length(length) {}
  StringRef(const std::string &Str) : Data(Str.data()), Length(Str.length()) {}

  iterator begin() const { return Data; }
  iterator end() const { return Data + Length; }
  const unsigned char *bytes_begin() const {
    return reinterpret_cast<const unsigned char *>(begin());
  }
  const unsigned char *bytes_end() const {
    return reinterpret_cast<const unsigned char *>(end());
  }

  const char *data() const { return Data; }
  bool empty() const { return Length == 0; }
  size_t size() const { return Length; }

  /// First byte; NUL for the empty view.
  char front() const { return Length ? Data[0] : '\0'; }
  /// Last byte; NUL for the empty view.
  char back() const { return Length ? Data[Length - 1] : '\0'; }

  /// Copies the bytes into an arena exposing Allocate<char>(n).
  template <typename Allocator> StringRef copy(Allocator &A) const {
    if (empty())
      return StringRef();
    char *S = A.template Allocate<char>(Length);
    std::memcpy(S, Data, Length);
    return StringRef(S, Length);
  }

  bool equals(StringRef RHS) const {
    return Length == RHS.Length && compareMemory(Data, RHS.Data, Length) == 0;
  }
  /// Equality with ASCII letters folded.
  bool equals_lower(StringRef RHS) const {
    return Length == RHS.Length && compare_lower(RHS) == 0;
  }

  /// -1, 0 or 1, comparing unsigned bytes; a proper prefix orders first.
  int compare(StringRef RHS) const {
    if (int Res = compareMemory(Data, RHS.Data, std::min(Length, RHS.Length)))
      return Res < 0 ? -1 : 1;
    if (Length == RHS.Length)
      return 0;
    return Length < RHS.Length ? -1 : 1;
  }

  /// compare() with only the ASCII letters A-Z folded to lower case.
  int compare_lower(StringRef RHS) const;

  /// Edit distance from this text to Other; see ComputeEditDistance.
  unsigned edit_distance(StringRef Other, bool AllowReplacements = true,
                         unsigned MaxEditDistance = 0) const;

  std::string str() const {
    if (!Data)
      return std::string();
    return std::string(Data, Length);
  }
  operator std::string() const { return str(); }

  /// The byte at Index; NUL at or past the end.
  char operator[](size_t Index) const {
    return Index < Length ? Data[Index] : '\0';
  }

  /// Disallow accidental assignment from a temporary std::string.
  template <typename T>
  typename std::enable_if<std::is_same<T, std::string>::value, StringRef>::type
      &
      operator=(T &&Str) = delete;

  bool startswith(StringRef Prefix) const {
    return Length >= Prefix.Length &&
           compareMemory(Data, Prefix.Data, Prefix.Length) == 0;
  }
  bool startswith_lower(StringRef Prefix) const;

  bool endswith(StringRef Suffix) const {
    return Length >= Suffix.Length &&
           compareMemory(end() - Suffix.Length, Suffix.Data, Suffix.Length) ==
               0;
  }
  bool endswith_lower(StringRef Suffix) const;

  /// First index >= From holding C, or npos.
  size_t find(char C, size_t From = 0) const {
    if (From >= Length)
      return npos;
    const void *P =
        ::memchr(Data + From, static_cast<unsigned char>(C), Length - From);
    if (!P)
      return npos;
    return static_cast<size_t>(static_cast<const char *>(P) - Data);
  }
  size_t find_lower(char C, size_t From = 0) const;

  /// First index >= From whose byte satisfies F, or npos.
  size_t find_if(function_ref<bool(char)> F, size_t From = 0) const {
    for (size_t I = std::min(From, Length); I < Length; ++I)
      if (F(Data[I]))
        return I;
    return npos;
  }
  size_t find_if_not(function_ref<bool(char)> F, size_t From = 0) const {
    return find_if([F](char C) { return !F(C); }, From);
  }

  /// First index >= From where Str occurs; From itself for an empty Str
  /// (when From <= size()), else npos.
  size_t find(StringRef Str, size_t From = 0) const;
  size_t find_lower(StringRef Str, size_t From = 0) const;

  /// Last index < min(From, size()) holding C, or npos.
  size_t rfind(char C, size_t From = npos) const {
    From = std::min(From, Length);
    size_t I = From;
    while (I != 0) {
      --I;
      if (Data[I] == C)
        return I;
    }
    return npos;
  }
  size_t rfind_lower(char C, size_t From = npos) const;

  /// Start of the last occurrence of Str, or npos; size() for an empty Str.
  size_t rfind(StringRef Str) const;
  size_t rfind_lower(StringRef Str) const;

  size_t find_first_of(char C, size_t From = 0) const { return find(C, From); }
  /// First index >= From whose byte is in Chars, or npos.
  size_t find_first_of(StringRef Chars, size_t From = 0) const;
  /// First index >= From whose byte differs from C, or npos.
  size_t find_first_not_of(char C, size_t From = 0) const;
  /// First index >= From whose byte is not in Chars, or npos.
  size_t find_first_not_of(StringRef Chars, size_t From = 0) const;

  size_t find_last_of(char C, size_t From = npos) const {
    return rfind(C, From);
  }
  /// Last index < min(From, size()) whose byte is in Chars, or npos.
  size_t find_last_of(StringRef Chars, size_t From = npos) const;
  /// Last index < min(From, size()) whose byte differs from C, or npos.
  size_t find_last_not_of(char C, size_t From = npos) const;
  /// Last index < min(From, size()) whose byte is not in Chars, or npos.
  size_t find_last_not_of(StringRef Chars, size_t From = npos) const;

  bool contains(StringRef Other) const { return find(Other) != npos; }
  bool contains(char C) const { return find_first_of(C) != npos; }
  bool contains_lower(StringRef Other) const {
    return find_lower(Other) != npos;
  }

  size_t count(char C) const {
    size_t Count = 0;
    for (size_t I = 0, E = Length; I != E; ++I)
      if (Data[I] == C)
        ++Count;
    return Count;
  }
  /// Number of non-overlapping occurrences of Str (0 for an empty Str).
  size_t count(StringRef Str) const;

  /// Parses the whole view as an integer of type T; true on failure,
  /// including a value that does not fit T.
  template <typename T>
  typename std::enable_if<std::numeric_limits<T>::is_signed, bool>::type
  getAsInteger(unsigned Radix, T &Result) const {
    long long LLVal;
    if (getAsSignedInteger(*this, Radix, LLVal) ||
        static_cast<long long>(static_cast<T>(LLVal)) != LLVal)
      return true;
    Result = static_cast<T>(LLVal);
    return false;
  }
  template <typename T>
  typename std::enable_if<!std::numeric_limits<T>::is_signed, bool>::type
  getAsInteger(unsigned Radix, T &Result) const {
    unsigned long long ULLVal;
    if (getAsUnsignedInteger(*this, Radix, ULLVal) ||
        static_cast<unsigned long long>(static_cast<T>(ULLVal)) != ULLVal)
      return true;
    Result = static_cast<T>(ULLVal);
    return false;
  }

  /// Parses an integer prefix of type T and drops it; true on failure,
  /// in which case the view is unchanged.
  template <typename T>
  typename std::enable_if<std::numeric_limits<T>::is_signed, bool>::type
  consumeInteger(unsigned Radix, T &Result) {
    StringRef Copy = *this;
    long long LLVal;
    if (consumeSignedInteger(Copy, Radix, LLVal) ||
        static_cast<long long>(static_cast<T>(LLVal)) != LLVal)
      return true;
    *this = Copy;
    Result = static_cast<T>(LLVal);
    return false;
  }
  template <typename T>
  typename std::enable_if<!std::numeric_limits<T>::is_signed, bool>::type
  consumeInteger(unsigned Radix, T &Result) {
    StringRef Copy = *this;
    unsigned long long ULLVal;
    if (consumeUnsignedInteger(Copy, Radix, ULLVal) ||
        static_cast<unsigned long long>(static_cast<T>(ULLVal)) != ULLVal)
      return true;
    *this = Copy;
    Result = static_cast<T>(ULLVal);
    return false;
  }

  /// Copy with A-Z turned to a-z.
  std::string lower() const;
  /// Copy with a-z turned to A-Z.
  std::string upper() const;

  /// N bytes from Start, both clamped to the view.
  StringRef substr(size_t Start, size_t N = npos) const {
    Start = std::min(Start, Length);
    return StringRef(Data + Start, std::min(N, Length - Start));
  }
  /// Bytes [Start, End), clamped; an End before Start gives the empty view.
  StringRef slice(size_t Start, size_t End) const {
    Start = std::min(Start, Length);
    End = std::min(std::max(Start, End), Length);
    return StringRef(Data + Start, End - Start);
  }

  StringRef take_front(size_t N = 1) const {
    if (N >= size())
      return *this;
    return drop_back(size() - N);
  }
  StringRef take_back(size_t N = 1) const {
    if (N >= size())
      return *this;
    return drop_front(size() - N);
  }
  StringRef take_while(function_ref<bool(char)> F) const {
    return substr(0, find_if_not(F));
  }
  StringRef take_until(function_ref<bool(char)> F) const {
    return substr(0, find_if(F));
  }
  StringRef drop_front(size_t N = 1) const { return substr(N); }
  StringRef drop_back(size_t N = 1) const {
    return substr(0, size() - std::min(N, size()));
  }
  StringRef drop_while(function_ref<bool(char)> F) const {
    return substr(find_if_not(F));
  }
  StringRef drop_until(function_ref<bool(char)> F) const {
    return substr(find_if(F));
  }

  /// Drops Prefix when the view starts with it; true when it did.
  bool consume_front(StringRef Prefix) {
    if (!startswith(Prefix))
      return false;
    *this = drop_front(Prefix.size());
    return true;
  }
  /// Drops Suffix when the view ends with it; true when it did.
  bool consume_back(StringRef Suffix) {
    if (!endswith(Suffix))
      return false;
    *this = drop_back(Suffix.size());
    return true;
  }

  /// The parts before and after the first Separator; (*this, "") if absent.
  std::pair<StringRef, StringRef> split(char Separator) const {
    return split(StringRef(&Separator, 1));
  }
  std::pair<StringRef, StringRef> split(StringRef Separator) const {
    return splitAround(find(Separator), Separator.size());
  }
  /// The parts before and after the last Separator; (*this, "") if absent.
  std::pair<StringRef, StringRef> rsplit(char Separator) const {
    return rsplit(StringRef(&Separator, 1));
  }
  std::pair<StringRef, StringRef> rsplit(StringRef Separator) const {
    return splitAround(rfind(Separator), Separator.size());
  }

  /// Appends the parts between separators to A. At most MaxSplit splits
  /// (negative: no limit); empty parts are dropped unless KeepEmpty.
  void split(SmallVectorImpl<StringRef> &A, StringRef Separator,
             int MaxSplit = -1, bool KeepEmpty = true) const;
  void split(SmallVectorImpl<StringRef> &A, char Separator, int MaxSplit = -1,
             bool KeepEmpty = true) const;

  StringRef ltrim(char Char) const {
    return drop_front(std::min(Length, find_first_not_of(Char)));
  }
  StringRef ltrim(StringRef Chars = " \t\n\v\f\r") const {
    return drop_front(std::min(Length, find_first_not_of(Chars)));
  }
  StringRef rtrim(char Char) const {
    return drop_back(Length - std::min(Length, find_last_not_of(Char) + 1));
  }
  StringRef rtrim(StringRef Chars = " \t\n\v\f\r") const {
    return drop_back(Length - std::min(Length, find_last_not_of(Chars) + 1));
  }
  StringRef trim(char Char) const { return ltrim(Char).rtrim(Char); }
  StringRef trim(StringRef Chars = " \t\n\v\f\r") const {
    return ltrim(Chars).rtrim(Chars);
  }
};

/// A StringRef over a string literal, usable in constant tables.
class StringLiteral : public StringRef {
public:
  template <size_t N>
  constexpr StringLiteral(const char (&Str)[N]) : StringRef(Str, N - 1) {}
};

inline bool operator==(StringRef LHS, StringRef RHS) { return LHS.equals(RHS); }
inline bool operator!=(StringRef LHS, StringRef RHS) { return !(LHS == RHS); }
inline bool operator<(StringRef LHS, StringRef RHS) {
  return LHS.compare(RHS) == -1;
}
inline bool operator<=(StringRef LHS, StringRef RHS) {
  return LHS.compare(RHS) != 1;
}
inline bool operator>(StringRef LHS, StringRef RHS) {
  return LHS.compare(RHS) == 1;
}
inline bool operator>=(StringRef LHS, StringRef RHS) {
  return LHS.compare(RHS) != -1;
}

inline std::string &operator+=(std::string &buffer, StringRef string) {
  if (!string.empty())
    buffer.append(string.data(), string.size());
  return buffer;
}

/// Hash of the bytes (see Hashing.h).
hash_code hash_value(StringRef S);

} // namespace ovra

#endif // OVRA_FOUNDATION_STRINGREF_H
