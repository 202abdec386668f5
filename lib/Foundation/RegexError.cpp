//===- RegexError.cpp - Error texts of the regex engine -------------------===//
//
// Codes, names and fixed texts; the lookup order is the table order and the
// code-0 row both ends the table and supplies the text of unknown codes.
//
//===----------------------------------------------------------------------===//

#include "Foundation/RegexEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns an engine result code into a message, a code's name, or a decimal string for a name.
// ovra_regerror picks the text, through lookupCode or its own walk over the table by name, then
// copies it out with ovra_strlcpy, which cuts it to fit the caller's buffer.
struct ErrorEntry {
  int code;
  const char *name;
  const char *text;
};

const ErrorEntry kErrors[] = {
    {REG_NOMATCH, "REG_NOMATCH", "ovra_regexec() failed to match"},
    {REG_BADPAT, "REG_BADPAT", "invalid regular expression"},
    {REG_ECOLLATE, "REG_ECOLLATE", "invalid collating element"},
    {REG_ECTYPE, "REG_ECTYPE", "invalid character class"},
    {REG_EESCAPE, "REG_EESCAPE", "trailing backslash (\\)"},
    {REG_ESUBREG, "REG_ESUBREG", "invalid backreference number"},
    {REG_EBRACK, "REG_EBRACK", "brackets ([ ]) not balanced"},
    {REG_EPAREN, "REG_EPAREN", "parentheses not balanced"},
    {REG_EBRACE, "REG_EBRACE", "braces not balanced"},
    {REG_BADBR, "REG_BADBR", "invalid repetition count(s)"},
    {REG_ERANGE, "REG_ERANGE", "invalid character range"},
    {REG_ESPACE, "REG_ESPACE", "out of memory"},
    {REG_BADRPT, "REG_BADRPT", "repetition-operator operand invalid"},
    {REG_EMPTY, "REG_EMPTY", "empty (sub)expression"},
    {REG_ASSERT, "REG_ASSERT", "\"can't happen\" -- you found a bug"},
    {REG_INVARG, "REG_INVARG", "invalid argument to regex routine"},
    {0, "", "*** unknown regexp error code ***"},
};

// Never returns null: an unmatched code stops at the code-0 row, and so does REG_OK, so callers
// test r->code to tell a hit from a miss.
const ErrorEntry *lookupCode(int code) {
  const ErrorEntry *r = kErrors;
  while (r->code != 0 && r->code != code)
    ++r;
  return r;
}

} // namespace

extern "C" {

// Returns the full source length even when cut: "abcdef" with size 4 stores "abc" and returns 6.
// Size 0 leaves dst untouched.
size_t ovra_strlcpy(char *dst, const char *src, size_t size) {
  size_t len = strlen(src);
  if (size != 0) {
    size_t n = len < size - 1 ? len : size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return len;
}

size_t ovra_regerror(int errcode, const ovra_regex_t *handle, char *errbuf,
                     size_t errbuf_size) {
  // Room for "REG_0x" and the hexadecimal digits of any int, or a decimal.
  char convbuf[50];
  const char *text;
  if (errcode == REG_NAME_TO_CODE) {
    int code = 0;
    // For this request pattern_end holds a null-terminated code name; a null handle, null name or
    // unlisted name yields "0".
    const char *name = handle ? handle->pattern_end : nullptr;
    if (name) {
      for (const ErrorEntry *r = kErrors; r->code != 0; ++r) {
        if (strcmp(r->name, name) == 0) {
          code = r->code;
          break;
        }
      }
    }
    snprintf(convbuf, sizeof(convbuf), "%d", code);
    text = convbuf;
  } else if (errcode & REG_CODE_TO_NAME) {
    // The remaining bits are the code: 258 gives 2 and "REG_BADPAT", while 355 gives 99, which has
    // no row, and prints "REG_0x63".
    int target = errcode & ~REG_CODE_TO_NAME;
    const ErrorEntry *r = lookupCode(target);
    if (r->code != 0) {
      ovra_strlcpy(convbuf, r->name, sizeof(convbuf));
    } else {
      snprintf(convbuf, sizeof(convbuf), "REG_0x%x", unsigned(target));
    }
    text = convbuf;
  } else {
    text = lookupCode(errcode)->text;
  }
  // Counts the terminator and ignores truncation, so a call with errbuf_size 0 reports the buffer
  // size needed.
  size_t len = strlen(text) + 1;
  if (errbuf_size != 0 && errbuf)
    ovra_strlcpy(errbuf, text, errbuf_size);
  return len;
}

} // extern "C"
