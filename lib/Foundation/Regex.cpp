//===- Regex.cpp - Compiled regular expression ----------------------------===//

#include "Foundation/Regex.h"

#include "Foundation/RegexEngine.h"
#include "Foundation/SmallVector.h"

#include <cstdlib>

using namespace ovra;

Regex::Regex(StringRef Pattern, unsigned Flags) : Compiled(nullptr), Error(0) {
  Compiled = static_cast<ovra_regex_t *>(calloc(1, sizeof(ovra_regex_t)));
  // The failure is kept as an error code, so match returns before it touches the null handle.
  if (!Compiled) {
    Error = REG_ESPACE;
    return;
  }
  int CFlags = REG_PATTERN_END;
  if (!(Flags & BasicSyntax))
    CFlags |= REG_EXTENDED;
  if (Flags & CaseInsensitive)
    CFlags |= REG_ICASE;
  if (Flags & NewlineSensitive)
    CFlags |= REG_NEWLINE;
  // An empty reference may carry a null pointer; the engine wants a pattern.
  const char *Data = Pattern.data() ? Pattern.data() : "";
  // The engine takes the pattern's end from here because of REG_PATTERN_END, so no terminator is
  // needed.
  Compiled->pattern_end = Data + Pattern.size();
  Error = ovra_regcomp(Compiled, Data, CFlags);
}

Regex::Regex(Regex &&Other) noexcept
    : Compiled(Other.Compiled), Error(Other.Error) {
  // With a null handle the source's destructor frees nothing, and the nonzero error makes its
  // match return false.
  Other.Compiled = nullptr;
  Other.Error = REG_BADPAT;
}

Regex &Regex::operator=(Regex &&Other) noexcept {
  if (this == &Other)
    return *this;
  if (Compiled) {
    ovra_regfree(Compiled);
    free(Compiled);
  }
  Compiled = Other.Compiled;
  Error = Other.Error;
  Other.Compiled = nullptr;
  Other.Error = REG_BADPAT;
  return *this;
}

Regex::~Regex() {
  if (Compiled) {
    ovra_regfree(Compiled);
    free(Compiled);
  }
}

bool Regex::isValid(std::string &ErrorText) const {
  if (!Error)
    return true;
  // The first call has no buffer and only obtains the size, which includes the NUL.
  size_t Size = ovra_regerror(Error, Compiled, nullptr, 0);
  ErrorText.resize(Size - 1);
  // std::string keeps room for its terminator, which receives the NUL.
  ovra_regerror(Error, Compiled, &ErrorText[0], Size);
  return false;
}

bool Regex::match(StringRef String, SmallVectorImpl<StringRef> *Matches) {
  if (Error)
    return false;

  // One slot for the whole match plus one per group: two groups give 3. Without Matches no
  // positions are requested.
  size_t NMatch = Matches ? size_t(Compiled->re_nsub) + 1 : 0;
  SmallVector<ovra_regmatch_t, 8> PM;
  // At least one element is needed even then, because PM[0] also carries the text range into the
  // engine.
  PM.resize(NMatch ? NMatch : 1);
  PM[0].rm_so = 0;
  PM[0].rm_eo = ovra_regoff_t(String.size());

  const char *Text = String.data() ? String.data() : "";
  int RC = ovra_regexec(Compiled, Text, NMatch, PM.data(), REG_TEXT_RANGE);
  if (RC == REG_NOMATCH)
    return false;
  if (RC != 0) {
    // The error sticks: later matches on this object return false at once. A plain mismatch leaves
    // it untouched.
    Error = RC;
    return false;
  }

  if (Matches) {
    Matches->clear();
    for (size_t I = 0; I != NMatch; ++I) {
      if (PM[I].rm_so == -1) {
        Matches->push_back(StringRef());
        continue;
      }
      // Offsets count from Text, so the results are views that stay valid only as long as the
      // caller's text.
      Matches->push_back(
          StringRef(Text + PM[I].rm_so, size_t(PM[I].rm_eo - PM[I].rm_so)));
    }
  }
  return true;
}
