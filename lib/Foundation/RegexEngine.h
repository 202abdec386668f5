//===- RegexEngine.h - C-style regular-expression engine ---------*- C++
//-*-===//
//
// The regular-expression engine in the shape of the POSIX interface: compile a
// pattern into a caller-allocated handle, match it, turn codes into texts and
// release it. The handle owns the compiled program until ovra_regfree; all
// working state of a match belongs to the call. Byte strings only, ASCII
// classification only; failures are small integer codes, never exceptions.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_REGEXENGINE_H
#define OVRA_FOUNDATION_REGEXENGINE_H

#include <cstddef>
#include <cstdint>

// The C library's own regex header, which some third-party headers pull in
// (the unit-test framework among them), defines several of these names as
// macros with other values. Ours replace them, so such headers must come
// before this one.
#undef REG_BASIC
#undef REG_EXTENDED
#undef REG_ICASE
#undef REG_NOSUB
#undef REG_NEWLINE
#undef REG_LITERAL
#undef REG_PATTERN_END
#undef REG_DUMP
#undef REG_NOTBOL
#undef REG_NOTEOL
#undef REG_TEXT_RANGE
#undef REG_OK
#undef REG_NOMATCH
#undef REG_BADPAT
#undef REG_ECOLLATE
#undef REG_ECTYPE
#undef REG_EESCAPE
#undef REG_ESUBREG
#undef REG_EBRACK
#undef REG_EPAREN
#undef REG_EBRACE
#undef REG_BADBR
#undef REG_ERANGE
#undef REG_ESPACE
#undef REG_BADRPT
#undef REG_EMPTY
#undef REG_ASSERT
#undef REG_INVARG
#undef REG_NAME_TO_CODE
#undef REG_CODE_TO_NAME

struct regex_program;

extern "C" {

typedef int64_t ovra_regoff_t;

/// The engine handle; the caller allocates it (zeroed) and sets pattern_end
/// when it passes REG_PATTERN_END or asks for REG_NAME_TO_CODE.
typedef struct ovra_regex_t {
  int magic;
  uint64_t re_nsub;
  const char *pattern_end;
  struct regex_program *program;
} ovra_regex_t;

/// One group of a match: byte offsets from the text pointer, -1 when the
/// group did not take part.
typedef struct {
  ovra_regoff_t rm_so;
  ovra_regoff_t rm_eo;
} ovra_regmatch_t;

/// Compile flags.
enum {
  REG_BASIC = 0,
  REG_EXTENDED = 1,
  REG_ICASE = 2,
  REG_NOSUB = 4,
  REG_NEWLINE = 8,
  REG_LITERAL = 16,
  REG_PATTERN_END = 32,
  REG_DUMP = 128
};

/// Execution flags.
enum { REG_NOTBOL = 1, REG_NOTEOL = 2, REG_TEXT_RANGE = 4 };

/// Result and error codes.
enum {
  REG_OK = 0,
  REG_NOMATCH = 1,
  REG_BADPAT = 2,
  REG_ECOLLATE = 3,
  REG_ECTYPE = 4,
  REG_EESCAPE = 5,
  REG_ESUBREG = 6,
  REG_EBRACK = 7,
  REG_EPAREN = 8,
  REG_EBRACE = 9,
  REG_BADBR = 10,
  REG_ERANGE = 11,
  REG_ESPACE = 12,
  REG_BADRPT = 13,
  REG_EMPTY = 14,
  REG_ASSERT = 15,
  REG_INVARG = 16
};

/// Special requests to ovra_regerror.
enum { REG_NAME_TO_CODE = 255, REG_CODE_TO_NAME = 256 };

int ovra_regcomp(ovra_regex_t *handle, const char *pattern, int cflags);
int ovra_regexec(const ovra_regex_t *handle, const char *text, size_t nmatch,
                 ovra_regmatch_t pmatch[], int eflags);
size_t ovra_regerror(int errcode, const ovra_regex_t *handle, char *errbuf,
                     size_t errbuf_size);
void ovra_regfree(ovra_regex_t *handle);
size_t ovra_strlcpy(char *dst, const char *src, size_t size);

} // extern "C"

#endif // OVRA_FOUNDATION_REGEXENGINE_H
