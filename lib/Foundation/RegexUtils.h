//===- RegexUtils.h - Internals shared by the regex compiler and matcher -===//
//
// The compiled program (one heap block per pattern, owned by its handle), its
// instruction encoding, the character sets, the engine's resource bounds and
// the ASCII classification both halves use. Internal: only the engine's own
// sources and its tests include this header.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_REGEXUTILS_H
#define OVRA_FOUNDATION_REGEXUTILS_H

#include "Foundation/RegexEngine.h"

#include <cstddef>
#include <cstdint>

namespace ovra {
namespace regex_detail {

// Instruction word: opcode in bits 27-31, operand in bits 0-26.
typedef uint64_t Instr;

enum Opcode : unsigned {
  OP_END = 1,
  OP_CHAR = 2,
  OP_BOL = 3,
  OP_EOL = 4,
  OP_ANY = 5,
  OP_ANYOF = 6,
  OP_BACKREF_BEGIN = 7,
  OP_BACKREF_END = 8,
  OP_PLUS_BEGIN = 9,
  OP_PLUS_END = 10,
  OP_QUEST_BEGIN = 11,
  OP_QUEST_END = 12,
  OP_LPAREN = 13,
  OP_RPAREN = 14,
  OP_CHOICE_BEGIN = 15,
  OP_OR_FIRST = 16,
  OP_OR_SECOND = 17,
  OP_CHOICE_END = 18,
  OP_BOW = 19,
  OP_EOW = 20
};

constexpr unsigned kOpShift = 27;
constexpr Instr kOperandMask = (Instr(1) << kOpShift) - 1;

inline unsigned opOf(Instr w) { return unsigned(w >> kOpShift) & 0x1f; }
inline int64_t operandOf(Instr w) { return int64_t(w & kOperandMask); }
inline Instr makeInstr(unsigned op, uint64_t operand) {
  return (Instr(op) << kOpShift) | (operand & kOperandMask);
}

// Pseudo-characters fed to the state sets besides the signed text bytes.
enum : int {
  kOut = 128,     // no byte: before the start or after the end
  kBol = 129,     // a line starts here
  kEol = 130,     // a line ends here
  kBolEol = 131,  // both
  kNothing = 132, // empty moves only
  kBow = 133,     // a word starts here
  kEow = 134      // a word ends here
};

constexpr int kHandleMagic = 0xF265;
constexpr int kProgramMagic = 0xD245;

// internal_flags bits.
enum : int { kHasBol = 1, kHasEol = 2, kMalformed = 4 };

// Counts in {m,n} run from 0 to kDupMax; kDupInfinity means no upper bound.
constexpr int kDupMax = 255;
constexpr int kDupInfinity = kDupMax + 1;

// --- Resource bounds -------------------------------------------------------
// Patterns come from users' configuration files, so a hostile or mistyped one
// must fail cleanly rather than exhaust memory, the stack or the CPU. Each
// bound sits far above what any real pattern needs (include categories and
// comment pragmas compile to a few hundred instructions at most).

// Instructions per program. Keeps every distance, group and set number well
// below the 27-bit operand field, caps code at 1 MiB, and keeps the large
// matcher's per-byte step cost bounded. Past it: REG_ESPACE.
constexpr int64_t kMaxProgramLength = int64_t(1) << 17;

// Nested groups. The parser recurses once per group, and the dissection pass
// of the matcher once per nested construct, so this bounds both stacks
// (a few hundred bytes per level). Past it: REG_ESPACE.
constexpr int kMaxNestingDepth = 256;

// Distinct character sets. Each new set is compared against the earlier ones,
// so this bounds that quadratic work and the 32 bytes of columns per set.
// Past it: REG_ESPACE.
constexpr int kMaxCharsets = 4096;

// Work a single match may do, in instruction visits summed over every pass
// (state-set steps and back-tracking). The passes are polynomial without
// back-references and exponential with them; this bound turns a runaway match
// into REG_ESPACE within about a second (visits cost 4 to 12 ns), while a
// 10 KiB text through a 100-instruction program needs about 10^6 visits per
// pass.
constexpr int64_t kMaxMatchWork = int64_t(1) << 26;

// Pending choice points and undo records of the back-tracking walk (40 bytes
// each, so 10 MiB). Past it the match fails with REG_ESPACE.
constexpr int64_t kMaxBacktrackFrames = int64_t(1) << 18;

// Program size up to which a state set is one 64-bit word.
constexpr int64_t kSmallBuildLimit = 64;

// One character set: the byte b is a member when membership[b] & mask.
struct regex_charset {
  unsigned char *membership;
  unsigned char mask;
  unsigned char hash;
};

inline bool setHas(const regex_charset &cs, unsigned char c) {
  return (cs.membership[c] & cs.mask) != 0;
}

} // namespace regex_detail
} // namespace ovra

// The compiled program.
struct regex_program {
  int magic;
  ovra::regex_detail::Instr *code;
  int set_size;
  int set_count;
  ovra::regex_detail::regex_charset *sets;
  unsigned char *set_columns;
  int cflags;
  int64_t code_length;
  int64_t first_state;
  int64_t last_state;
  int internal_flags;
  int bol_count;
  int eol_count;
  char *required_text;
  int required_length;
  uint64_t group_count;
  int has_backrefs;
  int64_t plus_depth;
};

namespace ovra {
namespace regex_detail {

// ASCII classification of the default locale, whatever the C library's.
inline bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
inline bool isAsciiUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool isAsciiLower(int c) { return c >= 'a' && c <= 'z'; }
inline bool isAsciiAlpha(int c) { return isAsciiUpper(c) || isAsciiLower(c); }
inline bool isWordChar(int c) {
  return isAsciiAlpha(c) || isAsciiDigit(c) || c == '_';
}
inline int otherCase(int c) {
  if (isAsciiUpper(c))
    return c - 'A' + 'a';
  if (isAsciiLower(c))
    return c - 'a' + 'A';
  return c;
}

/// Which state-set representation a match uses.
enum class MatcherBuild { Auto, Small, Large };

/// ovra_regexec with the build chosen by the caller (tests force each one).
/// A program too large for the small build always runs in the large one.
int regexecWithBuild(const ovra_regex_t *handle, const char *text,
                     size_t nmatch, ovra_regmatch_t pmatch[], int eflags,
                     MatcherBuild build);

} // namespace regex_detail
} // namespace ovra

#endif // OVRA_FOUNDATION_REGEXUTILS_H
