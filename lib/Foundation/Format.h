// Formatting objects written through raw_ostream::operator<<: printf-style
// format objects (format()), padded strings (left/right/center_justify),
// numbers with a presentation (format_hex, format_decimal) and the output
// side of formatv objects. Each object refers to, but does not own, the
// strings it was made from; write it out before they go away.
#ifndef OVRA_FOUNDATION_FORMAT_H
#define OVRA_FOUNDATION_FORMAT_H

#include "Foundation/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace ovra {

class raw_ostream;

// A printf-style format string and its arguments, rendered on demand.
class format_object_base {
protected:
  const char *Fmt;
  virtual void home(); // Anchors the vtable.

  // Formats into Buffer (BufferSize bytes, room for the NUL included) and
  // returns what snprintf returns.
  virtual int snprint(char *Buffer, unsigned BufferSize) const = 0;

public:
  explicit format_object_base(const char *Fmt) : Fmt(Fmt) {}
  format_object_base(const format_object_base &) = default;
  virtual ~format_object_base() = default;

  // Formats into Buffer and returns the length of the full text. When that
  // is BufferSize or more, the text did not fit; try again with the result
  // plus one bytes.
  unsigned print(char *Buffer, unsigned BufferSize) const {
    int N = snprint(Buffer, BufferSize);
    if (N < 0) // Older C libraries report truncation this way.
      return BufferSize * 2;
    if (unsigned(N) >= BufferSize)
      return unsigned(N) + 1;
    return unsigned(N);
  }
};

template <typename... Ts>
class format_object final : public format_object_base {
  std::tuple<Ts...> Vals;

  template <std::size_t... Is>
  int snprint_tuple(char *Buffer, unsigned BufferSize,
                    std::index_sequence<Is...>) const {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return std::snprintf(Buffer, BufferSize, Fmt, std::get<Is>(Vals)...);
#pragma GCC diagnostic pop
  }

public:
  format_object(const char *Fmt, const Ts &... Vals)
      : format_object_base(Fmt), Vals(Vals...) {}

  int snprint(char *Buffer, unsigned BufferSize) const override {
    return snprint_tuple(Buffer, BufferSize, std::index_sequence_for<Ts...>());
  }
};

// format("%d %s", 1, "x"). Fmt must be a literal of the program, never
// text from input: it is handed to snprintf as it is.
// Arrays (string literals) are kept as pointers.
template <typename... Ts>
inline format_object<std::decay_t<const Ts &>...> format(const char *Fmt,
                                                         const Ts &... Vals) {
  return format_object<std::decay_t<const Ts &>...>(Fmt, Vals...);
}

// A string padded with spaces to a width.
class FormattedString {
public:
  enum Justification { JustifyNone, JustifyLeft, JustifyRight, JustifyCenter };

  FormattedString(StringRef S, unsigned W, Justification J)
      : Str(S), Width(W), Justify(J) {}

private:
  StringRef Str;
  unsigned Width;
  Justification Justify;
  friend class raw_ostream;
};

// Str followed by spaces up to Width.
inline FormattedString left_justify(StringRef Str, unsigned Width) {
  return FormattedString(Str, Width, FormattedString::JustifyLeft);
}

// Spaces up to Width, then Str.
inline FormattedString right_justify(StringRef Str, unsigned Width) {
  return FormattedString(Str, Width, FormattedString::JustifyRight);
}

// Str centred in Width; an odd padding puts the extra space after it.
inline FormattedString center_justify(StringRef Str, unsigned Width) {
  return FormattedString(Str, Width, FormattedString::JustifyCenter);
}

// A number with its presentation: hexadecimal (case, "0x" prefix) or
// decimal, right-aligned in a width.
class FormattedNumber {
  uint64_t HexValue;
  int64_t DecValue;
  unsigned Width;
  bool Hex;
  bool Upper;
  bool HexPrefix;
  friend class raw_ostream;

public:
  FormattedNumber(uint64_t HV, int64_t DV, unsigned W, bool H, bool U,
                  bool Prefix)
      : HexValue(HV), DecValue(DV), Width(W), Hex(H), Upper(U),
        HexPrefix(Prefix) {}
};

// "0x" and hex digits, zero-filled so that the whole is Width bytes (the
// prefix counts); longer numbers are not cut.
inline FormattedNumber format_hex(uint64_t N, unsigned Width,
                                  bool Upper = false) {
  return FormattedNumber(N, 0, Width, true, Upper, true);
}

// Hex digits without prefix, zero-filled to Width.
inline FormattedNumber format_hex_no_prefix(uint64_t N, unsigned Width,
                                            bool Upper = false) {
  return FormattedNumber(N, 0, Width, true, Upper, false);
}

// Decimal, right-aligned with spaces in Width.
inline FormattedNumber format_decimal(int64_t N, unsigned Width) {
  return FormattedNumber(0, N, Width, false, false, false);
}

// Renders one argument of a formatv object with the item's option text.
class format_adapter {
public:
  virtual ~format_adapter() = default;
  virtual void format(raw_ostream &S, StringRef Options) = 0;
};

enum class AlignStyle { Left = 0, Center = 1, Right = 2 };

// One piece of a formatv format string.
struct ReplacementItem {
  enum class Kind { Empty = 0, Format = 1, Literal = 2 };

  ReplacementItem() = default;
  explicit ReplacementItem(StringRef Literal)
      : Type(Kind::Literal), Spec(Literal) {}
  ReplacementItem(StringRef Spec, size_t Index, size_t Align, AlignStyle Where,
                  StringRef Options)
      : Type(Kind::Format), Spec(Spec), Index(Index), Align(Align),
        Where(Where), Options(Options) {}

  Kind Type = Kind::Empty;
  StringRef Spec;
  size_t Index = 0;
  size_t Align = 0;
  AlignStyle Where = AlignStyle::Right;
  StringRef Options;
};

// Writes an adapter's text padded with Fill to Amount columns.
class FmtAlign {
public:
  FmtAlign(format_adapter &Adapter, AlignStyle Where, size_t Amount,
           char Fill = ' ')
      : Adapter(Adapter), Where(Where), Amount(Amount), Fill(Fill) {}

  void format(raw_ostream &S, StringRef Options);

private:
  format_adapter &Adapter;
  AlignStyle Where;
  size_t Amount;
  char Fill;
};

// A parsed formatv object: replacement items and argument adapters, neither
// owned. Only its output is implemented; nothing parses format strings.
class formatv_object_base {
public:
  formatv_object_base(std::vector<ReplacementItem> Items,
                      std::vector<format_adapter *> Adapters)
      : Replacements(std::move(Items)), Adapters(std::move(Adapters)) {}

  void format(raw_ostream &S) const;

private:
  std::vector<ReplacementItem> Replacements;
  std::vector<format_adapter *> Adapters;
};

} // namespace ovra

#endif
