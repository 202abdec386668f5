//===- Regex.h - Compiled regular expression --------------------*- C++ -*-===//
//
// ovra::Regex compiles a pattern once, in its constructor, and matches it
// against any number of texts. It owns the engine handle and its program;
// match results are views into the caller's text. Patterns and texts are
// byte strings that may hold NUL bytes and need no terminator.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_REGEX_H
#define OVRA_FOUNDATION_REGEX_H

#include "Foundation/StringRef.h"

#include <string>

struct ovra_regex_t;

namespace ovra {

template <typename T> class SmallVectorImpl;

class Regex {
public:
  enum RegexFlags : unsigned {
    NoFlags = 0,
    /// Letters match either case.
    CaseInsensitive = 1,
    /// "." and negated bracket expressions never match a newline; "^" and
    /// "$" also match right after and right before one.
    NewlineSensitive = 2,
    /// Basic syntax instead of extended.
    BasicSyntax = 4
  };

  /// Never fails: an invalid pattern is reported by isValid.
  explicit Regex(StringRef Pattern, unsigned Flags = NoFlags);
  /// Takes the program; the source is left invalid ("invalid regular
  /// expression") and matches nothing.
  Regex(Regex &&Other) noexcept;
  Regex &operator=(Regex &&Other) noexcept;
  // Not copyable: owns the compiled program.
  Regex(const Regex &) = delete;
  Regex &operator=(const Regex &) = delete;
  ~Regex();

  /// True when the pattern compiled and no match has failed with an engine
  /// error since; otherwise Error receives the engine's text.
  bool isValid(std::string &Error) const;
  /// The same test without the text.
  bool isValid() const { return Error == 0; }

  /// Whether the pattern matches anywhere in String. When Matches is given,
  /// it receives the whole match followed by one entry per group (an empty
  /// reference for a group that took no part).
  bool match(StringRef String, SmallVectorImpl<StringRef> *Matches = nullptr);

private:
  ovra_regex_t *Compiled; // null only when moved from
  int Error;              // 0, or the compile's or last failed match's code
};

} // namespace ovra

#endif // OVRA_FOUNDATION_REGEX_H
