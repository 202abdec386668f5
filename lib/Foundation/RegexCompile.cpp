//===- RegexCompile.cpp - Pattern compiler of the regex engine ------------===//
//
// Parses extended, basic or literal patterns into the flat instruction
// program that the matcher walks. The first error wins: it points the parse
// position and the end at one constant empty string, so every "more input?"
// test fails from then on, every emit is a no-op, and parsing unwinds.
//
//===----------------------------------------------------------------------===//

#include "Foundation/RegexEngine.h"
#include "Foundation/RegexUtils.h"

#include <cstdlib>
#include <cstring>

using namespace ovra::regex_detail;

namespace {

// Serves as both next and end after an error, so the two pointers compare equal, peek() and
// getNext() return -1, and no later test can read the caller's pattern again.
const char kEmptyPattern[1] = {0};

// State of one compile, shared by the parse functions. Input is the half-open range [next, end);
// output is code[0, length) inside an allocation of capacity entries. The parser keeps only the
// group table and set capacity here, while sets, counts and flags go straight into g.
struct regex_parse {
  const char *next;
  const char *end;
  int error;
  Instr *code;
  int64_t capacity;
  int64_t length;
  // Program indexes of each group's OP_LPAREN and OP_RPAREN for groups 1 to 9; slot 0 is unused.
  // Index 0 of the program holds OP_END, so a zero in group_end can mean "not closed yet", which
  // backReference() relies on.
  int64_t group_start[10];
  int64_t group_end[10];
  // Number of sets allocated, grown by 8 at a time because eight sets share one 256-byte column
  // block.
  int set_capacity;
  int depth;
  regex_program *g;
};

// --- Input ------------------------------------------------------------------

bool more(const regex_parse *p) { return p->next < p->end; }
bool more2(const regex_parse *p) { return p->end - p->next >= 2; }
// Returns the byte as 0 to 255 and -1 at the end of input. The unsigned cast keeps byte 0xFF from
// looking like the end, and a NUL byte is ordinary input when the pattern has an explicit end.
int peek(const regex_parse *p) {
  return more(p) ? (unsigned char)p->next[0] : -1;
}
int peek2(const regex_parse *p) {
  return more2(p) ? (unsigned char)p->next[1] : -1;
}
bool see(const regex_parse *p, int c) { return peek(p) == c; }
bool seeTwo(const regex_parse *p, int a, int b) {
  return more2(p) && (unsigned char)p->next[0] == a &&
         (unsigned char)p->next[1] == b;
}
void skip(regex_parse *p) {
  if (more(p))
    ++p->next;
}
int getNext(regex_parse *p) {
  if (!more(p))
    return -1;
  return (unsigned char)*p->next++;
}
bool eat(regex_parse *p, int c) {
  if (!see(p, c))
    return false;
  ++p->next;
  return true;
}
bool eatTwo(regex_parse *p, int a, int b) {
  if (!seeTwo(p, a, b))
    return false;
  p->next += 2;
  return true;
}

// Keeps the first code and ignores later ones, so callers may report a general error after a more
// specific one without checking first.
void setError(regex_parse *p, int e) {
  if (p->error == 0)
    p->error = e;
  p->next = kEmptyPattern;
  p->end = kEmptyPattern;
}

void require(regex_parse *p, bool ok, int e) {
  if (!ok)
    setError(p, e);
}

// --- Emitting
// -----------------------------------------------------------------

bool enlarge(regex_parse *p, int64_t capacity) {
  // On failure realloc leaves the old block alive and p->code still owns it, so the cleanup at the
  // end of the compile can free it. Growth may move the block, which is why the emitters keep
  // indexes instead of pointers into it.
  if (capacity <= p->capacity)
    return true;
  Instr *grown = (Instr *)realloc(p->code, size_t(capacity) * sizeof(Instr));
  if (!grown) {
    setError(p, REG_ESPACE);
    return false;
  }
  memset(grown + p->capacity, 0,
         size_t(capacity - p->capacity) * sizeof(Instr));
  p->code = grown;
  p->capacity = capacity;
  return true;
}

void doEmit(regex_parse *p, unsigned op, int64_t operand) {
  if (p->error)
    return;
  if (p->length >= kMaxProgramLength) {
    setError(p, REG_ESPACE);
    return;
  }
  if (p->length >= p->capacity) {
    // Grows by about half: a capacity of 10 becomes 11 / 2 * 3 = 15, and 1 becomes 3. The cap
    // below still leaves room for one more, since length was just found to be under
    // kMaxProgramLength.
    int64_t grown = (p->capacity + 1) / 2 * 3;
    if (grown > kMaxProgramLength)
      grown = kMaxProgramLength;
    if (!enlarge(p, grown))
      return;
  }
  p->code[p->length++] = makeInstr(op, uint64_t(operand));
}

// Emits the instruction at the end, which handles growth and limits, then rotates it down to pos.
// Links are stored as relative distances, so a block that moves as a whole keeps its inner links
// intact.
void doInsert(regex_parse *p, unsigned op, int64_t operand, int64_t pos) {
  if (p->error)
    return;
  int64_t sn = p->length;
  doEmit(p, op, operand);
  // With pos at or past the old end there is nothing to shift, and the instruction is already in
  // place.
  if (p->error || pos >= sn)
    return;
  Instr moved = p->code[sn];
  memmove(&p->code[pos + 1], &p->code[pos], size_t(sn - pos) * sizeof(Instr));
  p->code[pos] = moved;
  // Recorded group positions at or after pos moved up by one with their instructions. Unset slots
  // hold 0 and stay 0, because callers insert at positions of 1 or more, after the leading OP_END.
  for (int i = 1; i < 10; ++i) {
    if (p->group_start[i] >= pos)
      ++p->group_start[i];
    if (p->group_end[i] >= pos)
      ++p->group_end[i];
  }
}

// The operand of an inserted loop or choice head: the distance to the end
// instruction that will follow the operand.
void insertAt(regex_parse *p, unsigned op, int64_t pos) {
  // For a one-instruction item at 5 the length is 6 and the operand is 2: the head lands at 5, the
  // item moves to 6, and the end instruction emitted next sits at 7.
  doInsert(p, op, p->length - pos + 1, pos);
}

// Points the instruction at pos to whatever is emitted next, keeping its opcode. Used where the
// target was not known when the instruction went in.
void forwardFix(regex_parse *p, int64_t pos) {
  if (p->error)
    return;
  p->code[pos] = makeInstr(opOf(p->code[pos]), uint64_t(p->length - pos));
}

// Emits an instruction whose operand is the distance back to pos. Called right after the body is
// complete, so that the distance matches the one stored by insertAt().
void backwardEmit(regex_parse *p, unsigned op, int64_t pos) {
  doEmit(p, op, p->length - pos);
}

// Appends a copy of [from, to) and returns the index of the copy.
int64_t duplicate(regex_parse *p, int64_t from, int64_t to) {
  int64_t at = p->length;
  if (p->error || to <= from)
    return at;
  // Relative links inside the range stay valid in the copy as long as both ends of each pair are
  // copied. Nested counts multiply the program size, so the limit is tested before any memory is
  // reserved.
  int64_t len = to - from;
  if (p->length + len > kMaxProgramLength) {
    setError(p, REG_ESPACE);
    return at;
  }
  if (!enlarge(p, p->capacity + len))
    return at;
  memcpy(&p->code[p->length], &p->code[from], size_t(len) * sizeof(Instr));
  p->length += len;
  return at;
}

// Cuts the program back to length, as x{0} needs. Clearing group_end makes a later back-reference
// to a dropped group fail with REG_ESUBREG.
void dropTo(regex_parse *p, int64_t length) {
  if (p->error)
    return;
  p->length = length;
  // A group whose instructions were dropped can no longer be copied by a
  // back-reference: the slots past the end are stale.
  for (int i = 1; i < 10; ++i) {
    if (p->group_start[i] >= length || p->group_end[i] > length) {
      p->group_start[i] = 0;
      p->group_end[i] = 0;
    }
  }
}

// --- Character sets ---------------------------------------------------------

void setAdd(regex_charset &cs, unsigned c) {
  cs.membership[c] |= cs.mask;
  cs.hash = (unsigned char)(cs.hash + c);
}

void setSub(regex_charset &cs, unsigned c) {
  cs.membership[c] &= (unsigned char)~cs.mask;
  cs.hash = (unsigned char)(cs.hash - c);
}

// Returns the new set's number, or -1 after an error.
int allocSet(regex_parse *p) {
  if (p->error)
    return -1;
  regex_program *g = p->g;
  int no = g->set_count;
  if (no >= p->set_capacity) {
    if (p->set_capacity + 8 > kMaxCharsets) {
      setError(p, REG_ESPACE);
      return -1;
    }
    int cap = p->set_capacity + 8;
    regex_charset *sets =
        (regex_charset *)realloc(g->sets, size_t(cap) * sizeof(regex_charset));
    // Stored at once, because the old pointer is dead after a successful realloc even if the
    // column allocation then fails.
    if (sets)
      g->sets = sets;
    unsigned char *cols =
        sets ? (unsigned char *)realloc(g->set_columns, size_t(cap / 8) * 256)
             : nullptr;
    // Both arrays are released and their pointers cleared, so the later cleanup frees null instead
    // of the same blocks twice.
    if (!sets || !cols) {
      free(g->sets);
      free(g->set_columns);
      g->sets = nullptr;
      g->set_columns = nullptr;
      g->set_count = 0;
      p->set_capacity = 0;
      setError(p, REG_ESPACE);
      return -1;
    }
    g->set_columns = cols;
    // Only the new block is cleared; the older ones carry the members of existing sets.
    memset(cols + size_t(p->set_capacity / 8) * 256, 0, 256);
    p->set_capacity = cap;
    // The column memory may have moved, so the membership pointer of each existing set is rebuilt
    // from its number.
    for (int i = 0; i < no; ++i)
      g->sets[i].membership = cols + size_t(i / 8) * 256;
  }
  g->set_count = no + 1;
  regex_charset &cs = g->sets[no];
  // Set 10 uses block 10 / 8 = 1, at byte offset 256, with mask 1 << 2 = 4. The hash is reset here
  // but the bits are not: they are already clear, from the memset or from freeSet().
  cs.membership = g->set_columns + size_t(no / 8) * 256;
  cs.mask = (unsigned char)(1u << (no % 8));
  cs.hash = 0;
  return no;
}

// Clears the set's bits so that its number can be handed out again, since allocSet() expects an
// empty set. Only the last number is given back; lower numbers stay put because emitted OP_ANYOF
// operands may name sets above them.
void freeSet(regex_parse *p, int no) {
  regex_program *g = p->g;
  if (no < 0 || no >= g->set_count || !g->sets)
    return;
  regex_charset &cs = g->sets[no];
  for (unsigned c = 0; c < 256; ++c)
    if (setHas(cs, (unsigned char)c))
      setSub(cs, c);
  if (no == g->set_count - 1)
    --g->set_count;
}

int memberCount(const regex_charset &cs) {
  int n = 0;
  for (unsigned c = 0; c < 256; ++c)
    n += setHas(cs, (unsigned char)c);
  return n;
}

bool sameMembers(const regex_charset &a, const regex_charset &b) {
  for (unsigned c = 0; c < 256; ++c)
    if (setHas(a, (unsigned char)c) != setHas(b, (unsigned char)c))
      return false;
  return true;
}

// Case folding, negation, then a literal for one member, a shared set for a
// duplicate, or a new OP_ANYOF.
void finishSet(regex_parse *p, int no, bool negated) {
  if (p->error || no < 0)
    return;
  regex_program *g = p->g;
  regex_charset *cs = &g->sets[no];
  // Folding has to come before negation. For [^a] the set becomes {a, A} and is then inverted,
  // which excludes both. In the other order, folding would find A in the inverted set and add a
  // back.
  if (g->cflags & REG_ICASE) {
    for (int c = 255; c >= 0; --c)
      if (setHas(*cs, (unsigned char)c) && isAsciiAlpha(c))
        setAdd(*cs, unsigned(otherCase(c)));
  }
  if (negated) {
    for (int c = 255; c >= 0; --c) {
      if (setHas(*cs, (unsigned char)c))
        setSub(*cs, unsigned(c));
      else
        setAdd(*cs, unsigned(c));
    }
    // Under REG_NEWLINE a negated set does not match a newline, even if the pattern did not list
    // it.
    if (g->cflags & REG_NEWLINE)
      setSub(*cs, '\n');
  }
  // A one-member set such as [a] becomes a plain literal, which also lets findRequiredText() count
  // it as part of a run. The member is looked up before freeSet() clears the bits.
  if (memberCount(*cs) == 1) {
    unsigned only = 0;
    while (!setHas(*cs, (unsigned char)only))
      ++only;
    freeSet(p, no);
    doEmit(p, OP_CHAR, only);
    return;
  }
  for (int j = 0; j < g->set_count; ++j) {
    if (j == no)
      continue;
    // Equal hashes do not prove equal sets, so the members are compared too. On a hit the new set
    // is released and the program refers to the older number.
    if (g->sets[j].hash == cs->hash && sameMembers(g->sets[j], *cs)) {
      freeSet(p, no);
      no = j;
      break;
    }
  }
  doEmit(p, OP_ANYOF, no);
}

// Emits one literal byte. A letter under REG_ICASE becomes a two-member set instead: finishSet()
// adds the other case, and a repeat of the same letter finds the earlier set.
void ordinary(regex_parse *p, int c) {
  if (p->error)
    return;
  if ((p->g->cflags & REG_ICASE) && isAsciiAlpha(c)) {
    int no = allocSet(p);
    if (no < 0)
      return;
    setAdd(p->g->sets[no], unsigned(c));
    finishSet(p, no, false);
    return;
  }
  doEmit(p, OP_CHAR, (unsigned char)c);
}

// A dot is OP_ANY unless REG_NEWLINE is set. Then it is built as the inverse of {newline}, a set
// of the other 255 byte values.
void anyChar(regex_parse *p) {
  if (!(p->g->cflags & REG_NEWLINE)) {
    doEmit(p, OP_ANY, 0);
    return;
  }
  int no = allocSet(p);
  if (no < 0)
    return;
  setAdd(p->g->sets[no], '\n');
  finishSet(p, no, true);
}

// --- Bracket expressions
// ------------------------------------------------------

struct ClassName {
  const char *name;
  const char *members;
};

// Fixed ASCII membership lists; NUL-free, so "cntrl" lists 1-31 and 127.
const ClassName kClasses[] = {
    {"alnum", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
    {"alpha", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
    {"blank", " \t"},
    {"cntrl", "\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017"
              "\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036"
              "\037\177"},
    {"digit", "0123456789"},
    {"graph", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
              "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
    {"lower", "abcdefghijklmnopqrstuvwxyz"},
    {"print", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
              "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ "},
    {"punct", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
    {"space", "\t\n\v\f\r "},
    {"upper", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"xdigit", "0123456789ABCDEFabcdef"},
};

// One name for a byte in [.name.] or [=name=]. Several names may map to the same byte, as with
// "hyphen" and "hyphen-minus". Letters need no entry, because collatingElement() accepts a single
// byte as its own name.
struct CollatingName {
  const char *name;
  unsigned char code;
};

const CollatingName kCollatingNames[] = {
    {"NUL", 0},
    {"SOH", 1},
    {"STX", 2},
    {"ETX", 3},
    {"EOT", 4},
    {"ENQ", 5},
    {"ACK", 6},
    {"BEL", 7},
    {"alert", 7},
    {"BS", 8},
    {"backspace", 8},
    {"HT", 9},
    {"tab", 9},
    {"LF", 10},
    {"newline", 10},
    {"VT", 11},
    {"vertical-tab", 11},
    {"FF", 12},
    {"form-feed", 12},
    {"CR", 13},
    {"carriage-return", 13},
    {"SO", 14},
    {"SI", 15},
    {"DLE", 16},
    {"DC1", 17},
    {"DC2", 18},
    {"DC3", 19},
    {"DC4", 20},
    {"NAK", 21},
    {"SYN", 22},
    {"ETB", 23},
    {"CAN", 24},
    {"EM", 25},
    {"SUB", 26},
    {"ESC", 27},
    {"IS4", 28},
    {"FS", 28},
    {"IS3", 29},
    {"GS", 29},
    {"IS2", 30},
    {"RS", 30},
    {"IS1", 31},
    {"US", 31},
    {"space", 32},
    {"exclamation-mark", 33},
    {"quotation-mark", 34},
    {"number-sign", 35},
    {"dollar-sign", 36},
    {"percent-sign", 37},
    {"ampersand", 38},
    {"apostrophe", 39},
    {"left-parenthesis", 40},
    {"right-parenthesis", 41},
    {"asterisk", 42},
    {"plus-sign", 43},
    {"comma", 44},
    {"hyphen", 45},
    {"hyphen-minus", 45},
    {"period", 46},
    {"full-stop", 46},
    {"slash", 47},
    {"solidus", 47},
    {"zero", 48},
    {"one", 49},
    {"two", 50},
    {"three", 51},
    {"four", 52},
    {"five", 53},
    {"six", 54},
    {"seven", 55},
    {"eight", 56},
    {"nine", 57},
    {"colon", 58},
    {"semicolon", 59},
    {"less-than-sign", 60},
    {"equals-sign", 61},
    {"greater-than-sign", 62},
    {"question-mark", 63},
    {"commercial-at", 64},
    {"left-square-bracket", 91},
    {"backslash", 92},
    {"reverse-solidus", 92},
    {"right-square-bracket", 93},
    {"circumflex", 94},
    {"circumflex-accent", 94},
    {"underscore", 95},
    {"low-line", 95},
    {"grave-accent", 96},
    {"left-brace", 123},
    {"left-curly-bracket", 123},
    {"vertical-line", 124},
    {"right-brace", 125},
    {"right-curly-bracket", 125},
    {"tilde", 126},
    {"DEL", 127},
};

bool equalsName(const char *text, size_t len, const char *name) {
  // The text points into the pattern and has no terminator, so lengths are compared first; this
  // also stops "alph" from matching "alpha".
  return strlen(name) == len && memcmp(text, name, len) == 0;
}

// [[:name:]] with the "[:" consumed.
void bracketClass(regex_parse *p, int no) {
  // The name is the longest run of ASCII letters. An empty or unknown one ends in REG_ECTYPE; the
  // closing ":]" is left for bracketTerm().
  const char *sp = p->next;
  while (more(p) && isAsciiAlpha(peek(p)))
    skip(p);
  size_t len = size_t(p->next - sp);
  for (const ClassName &cls : kClasses) {
    if (equalsName(sp, len, cls.name)) {
      for (const char *u = cls.members; *u; ++u)
        setAdd(p->g->sets[no], (unsigned char)*u);
      return;
    }
  }
  setError(p, REG_ECTYPE);
}

// A collating element ending at endc "]"; returns its byte.
int collatingElement(regex_parse *p, int endc) {
  const char *sp = p->next;
  // Stops in front of the closing pair without consuming it; the caller eats it. Scanning for the
  // pair rather than for ']' alone lets [.].] name the bracket itself.
  while (more(p) && !seeTwo(p, endc, ']'))
    skip(p);
  if (!more(p)) {
    setError(p, REG_EBRACK);
    return 0;
  }
  size_t len = size_t(p->next - sp);
  for (const CollatingName &cn : kCollatingNames)
    if (equalsName(sp, len, cn.name))
      return cn.code;
  if (len == 1)
    return (unsigned char)*sp;
  setError(p, REG_ECOLLATE);
  return 0;
}

// Reads one end of a range: a plain byte, or a [.name.] element. The 0 returned after an error is
// also a valid byte, so callers must test p->error before using the result.
int bracketSymbol(regex_parse *p) {
  require(p, more(p), REG_EBRACK);
  if (p->error)
    return 0;
  if (!eatTwo(p, '[', '.'))
    return getNext(p);
  int value = collatingElement(p, '.');
  require(p, eatTwo(p, '.', ']'), REG_ECOLLATE);
  return value;
}

// Past a '[:' or '[=': the name must follow and may not start with '-' or
// ']' (error e).
bool openBracketName(regex_parse *p, int e) {
  // Both bytes were seen by the caller's peek() and peek2(), so this step cannot pass the end.
  p->next += 2;
  require(p, more(p), REG_EBRACK);
  if (p->error)
    return false;
  int c = peek(p);
  require(p, c != '-' && c != ']', e);
  return !p->error;
}

// term -> '[:' class ':]' | '[=' element '=]' | symbol ['-' symbol]
void bracketTerm(regex_parse *p, int no) {
  int c = peek(p);
  int second = -1;
  if (c == '[')
    second = peek2(p);
  else if (c == '-') {
    // bracket() takes a leading or trailing '-' itself, so one that starts a term is misplaced. In
    // [a-c-e] the range a-c is read first and the second '-' ends up here.
    setError(p, REG_ERANGE);
    return;
  }

  if (c == '[' && second == ':') {
    if (!openBracketName(p, REG_ECTYPE))
      return;
    bracketClass(p, no);
    require(p, more(p), REG_EBRACK);
    require(p, eatTwo(p, ':', ']'), REG_ECTYPE);
    return;
  }
  if (c == '[' && second == '=') {
    if (!openBracketName(p, REG_ECOLLATE))
      return;
    int value = collatingElement(p, '=');
    if (p->error)
      return;
    setAdd(p->g->sets[no], (unsigned char)value);
    require(p, eatTwo(p, '=', ']'), REG_ECOLLATE);
    return;
  }

  int start = bracketSymbol(p);
  int finish = start;
  // A '-' just before ']' is not a range operator; in [a-] it is left for bracket() to add as a
  // member.
  if (see(p, '-') && more2(p) && peek2(p) != ']') {
    skip(p);
    // A '-' may itself be the upper end: [+--] is the range from 43 to 45, which adds '+', ',' and
    // '-'.
    if (eat(p, '-'))
      finish = '-';
    else
      finish = bracketSymbol(p);
  }
  if (p->error)
    return;
  // Ends compare as signed bytes, so a range cannot span into 0x80 and up.
  int lo = (signed char)start;
  int hi = (signed char)finish;
  require(p, lo <= hi, REG_ERANGE);
  if (p->error)
    return;
  // Bytes from 0x80 up are negative here and the cast restores them: 0xE0 to 0xEF runs as -32 to
  // -17.
  for (int i = lo; i <= hi; ++i)
    setAdd(p->g->sets[no], (unsigned char)i);
}

// bracket -> '[' ['^'] [']' | '-'] term* ['-'] ']'   (the '[' consumed)
void bracket(regex_parse *p) {
  // [[:<:]] and [[:>:]] are word boundaries, not sets. They must be recognised before any term is
  // parsed, since bracketClass() would reject '<' and '>' as class names.
  if (p->end - p->next >= 6) {
    if (memcmp(p->next, "[:<:]]", 6) == 0) {
      p->next += 6;
      doEmit(p, OP_BOW, 0);
      return;
    }
    if (memcmp(p->next, "[:>:]]", 6) == 0) {
      p->next += 6;
      doEmit(p, OP_EOW, 0);
      return;
    }
  }
  int no = allocSet(p);
  if (no < 0)
    return;
  bool negated = eat(p, '^');
  // A ']' in first position, also after '^', is a member and does not close the set: []a] holds
  // ']' and 'a'.
  if (eat(p, ']'))
    setAdd(p->g->sets[no], ']');
  else if (eat(p, '-'))
    setAdd(p->g->sets[no], '-');
  // Stops at the closing bracket or at a '-' directly before it, so the trailing '-' never reaches
  // bracketTerm().
  while (more(p) && !see(p, ']') && !seeTwo(p, '-', ']'))
    bracketTerm(p, no);
  if (eat(p, '-'))
    setAdd(p->g->sets[no], '-');
  require(p, eat(p, ']'), REG_EBRACK);
  if (p->error) {
    freeSet(p, no);
    return;
  }
  finishSet(p, no, negated);
}

// --- Repetition -------------------------------------------------------------

int countClass(int n) {
  if (n == kDupInfinity)
    return 3;
  return n < 2 ? n : 2;
}

// Expands x{from,to} where x is [start, length). Depth is at most kDupMax.
void repeat(regex_parse *p, int64_t start, int from, int to) {
  if (p->error)
    return;
  int64_t finish = p->length;
  int f = countClass(from), t = countClass(to);
  enum { Zero = 0, One = 1, N = 2, Inf = 3 };
  if (f == Zero && t == Zero) {
    // x{0} matches nothing, so the item's instructions are removed.
    dropTo(p, start);
  } else if (f == Zero) {
    // x{0,n} becomes a choice between x{1,n} and an empty branch. The inserted head moves x up by
    // one, hence start + 1 in the recursive call.
    insertAt(p, OP_CHOICE_BEGIN, start);
    repeat(p, start + 1, 1, to);
    backwardEmit(p, OP_OR_FIRST, start);
    forwardFix(p, start);
    doEmit(p, OP_OR_SECOND, 0);
    forwardFix(p, p->length - 1);
    backwardEmit(p, OP_CHOICE_END, p->length - 2);
  } else if (f == One && t == One) {
    // x{1} is x.
  } else if (f == One && t == N) {
    // x{1,n} becomes (x|) followed by x{1,n-1}, so x{1,3} ends as (x|)(x|)x. The copy is taken
    // from start + 1 to finish + 1 because the head shifted x by one.
    insertAt(p, OP_CHOICE_BEGIN, start);
    backwardEmit(p, OP_OR_FIRST, start);
    forwardFix(p, start);
    doEmit(p, OP_OR_SECOND, 0);
    forwardFix(p, p->length - 1);
    backwardEmit(p, OP_CHOICE_END, p->length - 2);
    int64_t copy = duplicate(p, start + 1, finish + 1);
    repeat(p, copy, 1, to - 1);
  } else if (f == One && t == Inf) {
    insertAt(p, OP_PLUS_BEGIN, start);
    backwardEmit(p, OP_PLUS_END, start);
  } else if (f == N && t == N) {
    // One mandatory copy is split off and both bounds drop by one: x{2,4} becomes x followed by
    // x{1,3}, and x{3,3} becomes three copies.
    int64_t copy = duplicate(p, start, finish);
    repeat(p, copy, from - 1, to - 1);
  } else if (f == N && t == Inf) {
    // The lower bound falls to 1, where the loop case takes over: x{2,} becomes x followed by x+.
    int64_t copy = duplicate(p, start, finish);
    repeat(p, copy, from - 1, to);
  } else {
    // Reached for a lower bound above the upper one, such as {2,1}. boundedRepeat() reports that
    // as REG_BADBR beforehand, and repeat() then returns at its first test.
    setError(p, REG_ASSERT);
  }
}

// count -> digit+   (at most kDupMax)
int readCount(regex_parse *p) {
  int count = 0, digits = 0;
  // Reading stops as soon as the value passes kDupMax, so a long digit string cannot overflow the
  // int.
  while (more(p) && isAsciiDigit(peek(p)) && count <= kDupMax) {
    count = count * 10 + (getNext(p) - '0');
    ++digits;
  }
  require(p, digits > 0 && count <= kDupMax, REG_BADBR);
  return count;
}

// bound -> count [',' [count]] close   (after the opening brace; close is
// '}', or backslash '}' in a basic expression). Repeats the item at pos.
void boundedRepeat(regex_parse *p, int64_t pos, bool basic) {
  int from = readCount(p);
  int to = from;
  if (eat(p, ',')) {
    if (isAsciiDigit(peek(p))) {
      to = readCount(p);
      require(p, from <= to, REG_BADBR);
    } else {
      // A comma with no digit after it leaves the upper end open, as in {3,}.
      to = kDupInfinity;
    }
  }
  repeat(p, pos, from, to);
  if (basic ? eatTwo(p, '\\', '}') : eat(p, '}'))
    return;
  // The count was not followed by its closing brace. If a closing brace comes later the bound is
  // malformed (REG_BADBR); if none does it is unterminated (REG_EBRACE). The second setError() has
  // no effect once the first has fired.
  while (more(p) && !(basic ? seeTwo(p, '\\', '}') : see(p, '}')))
    skip(p);
  require(p, more(p), REG_EBRACE);
  setError(p, REG_BADBR);
}

// x* is built as an optional x+. With x at 5 the result is OP_QUEST_BEGIN at 5, OP_PLUS_BEGIN at
// 6, x at 7, OP_PLUS_END at 8 and OP_QUEST_END at 9; the outer pair stores distance 4, the inner
// pair 2.
void starOf(regex_parse *p, int64_t pos) {
  insertAt(p, OP_PLUS_BEGIN, pos);
  backwardEmit(p, OP_PLUS_END, pos);
  insertAt(p, OP_QUEST_BEGIN, pos);
  backwardEmit(p, OP_QUEST_END, pos);
}

// x? is built as a choice with an empty second branch. With x at 5: OP_CHOICE_BEGIN at 5 points 3
// ahead to OP_OR_SECOND at 8, x is at 6, OP_OR_FIRST at 7 points back 2, OP_OR_SECOND points 1
// ahead to OP_CHOICE_END at 9, which points back 2 to OP_OR_FIRST.
void optionalOf(regex_parse *p, int64_t pos) {
  insertAt(p, OP_CHOICE_BEGIN, pos);
  backwardEmit(p, OP_OR_FIRST, pos);
  forwardFix(p, pos);
  doEmit(p, OP_OR_SECOND, 0);
  forwardFix(p, p->length - 1);
  backwardEmit(p, OP_CHOICE_END, p->length - 2);
}

// Limits how deep the parse functions recurse. The caller lowers depth again after the closing
// parenthesis; error paths need not, as parsing is over.
bool enterGroup(regex_parse *p) {
  if (++p->depth > kMaxNestingDepth) {
    setError(p, REG_ESPACE);
    return false;
  }
  return true;
}

void backReference(regex_parse *p, int n) {
  // group_end is set only after a group's body is parsed, so a reference to a later group or from
  // inside the group itself, as in (a\1), is rejected.
  require(p, p->group_end[n] != 0, REG_ESUBREG);
  if (p->error)
    return;
  doEmit(p, OP_BACKREF_BEGIN, n);
  // Copies the group's body without its parentheses between the two markers, so the reference does
  // not record the group a second time.
  duplicate(p, p->group_start[n] + 1, p->group_end[n]);
  doEmit(p, OP_BACKREF_END, n);
  p->g->has_backrefs = 1;
}

// --- Extended syntax
// ----------------------------------------------------------

void parseEre(regex_parse *p, int stop);

// A '{' counts as a repetition only when a digit follows; otherwise it is a literal, so a{x
// matches those three bytes.
bool isEreRepeatAhead(const regex_parse *p) {
  int c = peek(p);
  return c == '*' || c == '+' || c == '?' ||
         (c == '{' && isAsciiDigit(peek2(p)));
}

// item -> ( '(' ere ')' | '^' | '$' | '.' | bracket | '\' byte | byte ) [rep]
void parseEreItem(regex_parse *p) {
  int c = getNext(p);
  // Start of the item. A repetition operator read later wraps everything from here to the end of
  // the program, including a whole group.
  int64_t pos = p->length;
  bool caret = false;
  regex_program *g = p->g;

  switch (c) {
  case '(': {
    require(p, more(p), REG_EPAREN);
    if (p->error || !enterGroup(p))
      return;
    // Numbered before the body is parsed, so groups count by opening parenthesis. The local n is
    // needed because inner groups advance group_count.
    uint64_t n = ++g->group_count;
    if (n < 10)
      p->group_start[n] = pos;
    doEmit(p, OP_LPAREN, int64_t(n));
    if (!see(p, ')'))
      parseEre(p, ')');
    // Taken before OP_RPAREN is emitted, so it is the index of that instruction and the exclusive
    // end of the body.
    if (n < 10)
      p->group_end[n] = p->length;
    doEmit(p, OP_RPAREN, int64_t(n));
    require(p, eat(p, ')'), REG_EPAREN);
    --p->depth;
    break;
  }
  case ')':
    // parseEre() stops at the ')' of an open group, so one that arrives here has no partner.
    setError(p, REG_EPAREN);
    break;
  case '^':
    doEmit(p, OP_BOL, 0);
    g->internal_flags |= kHasBol;
    ++g->bol_count;
    caret = true;
    break;
  case '$':
    doEmit(p, OP_EOL, 0);
    g->internal_flags |= kHasEol;
    ++g->eol_count;
    break;
  case '*':
  case '+':
  case '?':
    setError(p, REG_BADRPT);
    break;
  case '.':
    anyChar(p);
    break;
  case '[':
    bracket(p);
    break;
  case '\\': {
    require(p, more(p), REG_EESCAPE);
    if (p->error)
      break;
    int d = getNext(p);
    if (d >= '1' && d <= '9')
      backReference(p, d - '0');
    else
      ordinary(p, d);
    break;
  }
  case '{':
    if (isAsciiDigit(peek(p)))
      setError(p, REG_BADRPT);
    ordinary(p, c);
    break;
  default:
    if (c >= 0)
      ordinary(p, c);
    break;
  }

  if (p->error || !isEreRepeatAhead(p))
    return;
  c = getNext(p);
  // An anchor cannot be repeated: ^* is REG_BADRPT.
  require(p, !caret, REG_BADRPT);
  switch (c) {
  case '*':
    starOf(p, pos);
    break;
  case '+':
    insertAt(p, OP_PLUS_BEGIN, pos);
    backwardEmit(p, OP_PLUS_END, pos);
    break;
  case '?':
    optionalOf(p, pos);
    break;
  case '{':
    boundedRepeat(p, pos, /*basic=*/false);
    break;
  }
  // Operators do not stack; a** and a{2}{3} are rejected.
  if (isEreRepeatAhead(p))
    setError(p, REG_BADRPT);
}

// ere -> branch ('|' branch)*    branch -> item+
void parseEre(regex_parse *p, int stop) {
  bool first = true;
  int64_t prevBack = 0, prevForward = 0;
  for (;;) {
    int64_t conc = p->length;
    while (more(p) && !see(p, '|') && !see(p, stop))
      parseEreItem(p);
    // A branch must leave at least one instruction, so an empty pattern, a||b, and a branch
    // consisting only of x{0} give REG_EMPTY.
    require(p, p->length != conc, REG_EMPTY);
    if (!eat(p, '|'))
      break;
    // Only the first '|' inserts a head; later ones extend the chain. For a|b|c starting at 1:
    // OP_CHOICE_BEGIN 1, a 2, OP_OR_FIRST 3, OP_OR_SECOND 4, b 5, OP_OR_FIRST 6, OP_OR_SECOND 7, c
    // 8, OP_CHOICE_END 9. Forward links run 1, 4, 7, 9 and backward links 9, 6, 3, 1.
    if (first) {
      insertAt(p, OP_CHOICE_BEGIN, conc);
      prevForward = prevBack = conc;
      first = false;
    }
    backwardEmit(p, OP_OR_FIRST, prevBack);
    prevBack = p->length - 1;
    forwardFix(p, prevForward);
    prevForward = p->length;
    doEmit(p, OP_OR_SECOND, 0);
  }
  if (!first) {
    forwardFix(p, prevForward);
    backwardEmit(p, OP_CHOICE_END, prevBack);
  }
}

// --- Basic syntax
// -------------------------------------------------------------

void parseBre(regex_parse *p, int end1, int end2);

// Lies above the byte range, so one switch can tell an escaped byte from a plain one: '(' is 0x28
// and its escaped form 0x128. Masking with 0xff gives the byte back.
constexpr int kEscaped = 0x100;

// Returns true when the item was an unescaped '$' (a possible anchor).
bool parseBreItem(regex_parse *p, bool first) {
  int64_t pos = p->length;
  regex_program *g = p->g;
  int c = getNext(p);
  if (c == '\\') {
    require(p, more(p), REG_EESCAPE);
    if (p->error)
      return false;
    c = kEscaped | getNext(p);
  }
  switch (c) {
  case '.':
    anyChar(p);
    break;
  case '[':
    bracket(p);
    break;
  case kEscaped | '{':
    setError(p, REG_BADRPT);
    break;
  case kEscaped | '(': {
    if (!enterGroup(p))
      return false;
    uint64_t n = ++g->group_count;
    if (n < 10)
      p->group_start[n] = pos;
    doEmit(p, OP_LPAREN, int64_t(n));
    if (more(p) && !seeTwo(p, '\\', ')'))
      parseBre(p, '\\', ')');
    if (n < 10)
      p->group_end[n] = p->length;
    doEmit(p, OP_RPAREN, int64_t(n));
    require(p, eatTwo(p, '\\', ')'), REG_EPAREN);
    --p->depth;
    break;
  }
  case kEscaped | ')':
  case kEscaped | '}':
    setError(p, REG_EPAREN);
    break;
  case kEscaped | '1':
  case kEscaped | '2':
  case kEscaped | '3':
  case kEscaped | '4':
  case kEscaped | '5':
  case kEscaped | '6':
  case kEscaped | '7':
  case kEscaped | '8':
  case kEscaped | '9':
    backReference(p, (c & 0xff) - '0');
    break;
  case '*':
    // A star that begins an expression is literal.
    require(p, first, REG_BADRPT);
    ordinary(p, '*');
    break;
  default:
    if (c >= 0)
      ordinary(p, c & 0xff);
    break;
  }

  if (p->error)
    return false;
  if (eat(p, '*')) {
    starOf(p, pos);
  } else if (eatTwo(p, '\\', '{')) {
    boundedRepeat(p, pos, /*basic=*/true);
  } else if (c == '$') {
    // The '$' has been emitted as a literal by now. Whether it is an anchor depends on what
    // follows, which parseBre() knows; a repeated or escaped '$' does not get here.
    return true;
  }
  return false;
}

// bre -> ['^'] item* ['$']   (stops at the pair end1 end2, -1 for none)
void parseBre(regex_parse *p, int end1, int end2) {
  regex_program *g = p->g;
  int64_t start = p->length;
  if (eat(p, '^')) {
    doEmit(p, OP_BOL, 0);
    g->internal_flags |= kHasBol;
    ++g->bol_count;
  }
  bool first = true, dollar = false;
  while (more(p) && !seeTwo(p, end1, end2)) {
    // Overwritten by each item, so only a '$' that ends the expression or group counts; in a$b it
    // stays literal.
    dollar = parseBreItem(p, first);
    first = false;
  }
  if (dollar && !p->error) {
    // Replaces the literal '$', which is the last instruction and takes exactly one slot, with the
    // anchor.
    --p->length;
    doEmit(p, OP_EOL, 0);
    g->internal_flags |= kHasEol;
    ++g->eol_count;
  }
  require(p, p->length != start, REG_EMPTY);
}

void parseLiteral(regex_parse *p) {
  require(p, more(p), REG_EMPTY);
  while (more(p))
    ordinary(p, getNext(p));
}

// --- Post passes
// --------------------------------------------------------------

// The longest run of literals that every match contains.
void findRequiredText(regex_program *g) {
  const Instr *code = g->code;
  int64_t bestStart = 0, bestLen = 0;
  int64_t runStart = 0, runLen = 0;
  // Runs through the closing OP_END so that a run at the very end of the program is also compared
  // with the best.
  for (int64_t pc = 1; pc <= g->last_state; ++pc) {
    unsigned op = opOf(code[pc]);
    if (op == OP_CHAR) {
      if (runLen == 0)
        runStart = pc;
      ++runLen;
      continue;
    }
    // These do not break a run: a loop body is matched at least once, and group marks consume no
    // text. OP_PLUS_END does end it, since ab+c must yield "ab" and not "abc", which "abbc" lacks.
    if (op == OP_PLUS_BEGIN || op == OP_LPAREN || op == OP_RPAREN)
      continue;
    // The strict comparison keeps the earliest of equally long runs.
    if (runLen > bestLen) {
      bestStart = runStart;
      bestLen = runLen;
    }
    // Only literals adjacent in the program count, so a run ends here.
    runLen = 0;
    if (op == OP_QUEST_BEGIN || op == OP_CHOICE_BEGIN) {
      unsigned want = op == OP_QUEST_BEGIN ? OP_QUEST_END : OP_CHOICE_END;
      // Text in an optional part or in one branch need not occur, so the scan jumps over it. An
      // optional part takes one hop; a choice hops along its OP_OR_SECOND links to OP_CHOICE_END.
      // An unexpected stop marks the program malformed.
      for (;;) {
        int64_t d = operandOf(code[pc]);
        if (d <= 0 || pc + d >= g->last_state) {
          g->internal_flags |= kMalformed;
          return;
        }
        pc += d;
        unsigned at = opOf(code[pc]);
        if (at == want)
          break;
        if (op == OP_QUEST_BEGIN || at != OP_OR_SECOND) {
          g->internal_flags |= kMalformed;
          return;
        }
      }
    }
  }
  if (bestLen == 0)
    return;
  char *text = (char *)malloc(size_t(bestLen) + 1);
  // The text is optional: if the allocation fails, required_text stays null and the compile still
  // succeeds.
  if (!text)
    return;
  // Collect the run again: loop heads and group marks may sit inside it.
  int64_t n = 0;
  for (int64_t pc = bestStart; n < bestLen; ++pc)
    if (opOf(code[pc]) == OP_CHAR)
      text[n++] = (char)operandOf(code[pc]);
  text[bestLen] = '\0';
  g->required_text = text;
  g->required_length = int(bestLen);
}

// Records the deepest nesting of plus loops; (a+b)+ gives 2. Loops built for * and open-ended
// bounds count too. An unequal number of heads and ends marks the program malformed.
void findPlusDepth(regex_program *g) {
  int64_t depth = 0, deepest = 0;
  for (int64_t pc = 1; pc < g->last_state; ++pc) {
    unsigned op = opOf(g->code[pc]);
    if (op == OP_PLUS_BEGIN) {
      ++depth;
    } else if (op == OP_PLUS_END) {
      if (depth > deepest)
        deepest = depth;
      --depth;
    }
  }
  if (depth != 0)
    g->internal_flags |= kMalformed;
  g->plus_depth = deepest;
}

// Every link the matcher follows must land in the program, on the partner
// it expects; anything else marks the program malformed rather than let the
// matcher walk off it.
void checkLinks(regex_program *g) {
  const Instr *code = g->code;
  int64_t last = g->last_state;
  auto bad = [g] { g->internal_flags |= kMalformed; };
  if (opOf(code[0]) != OP_END || opOf(code[last]) != OP_END)
    return bad();
  for (int64_t pc = 1; pc < last; ++pc) {
    unsigned op = opOf(code[pc]);
    int64_t d = operandOf(code[pc]);
    // Both partners must hold the same distance, so following one link and then the other leads
    // back to the start.
    auto fwd = [&](unsigned want) {
      return d >= 1 && pc + d < last && opOf(code[pc + d]) == want &&
             operandOf(code[pc + d]) == d;
    };
    auto back = [&](unsigned want) {
      return d >= 1 && pc - d >= 1 && opOf(code[pc - d]) == want &&
             operandOf(code[pc - d]) == d;
    };
    bool ok = true;
    switch (op) {
    case OP_CHAR:
    case OP_BOL:
    case OP_EOL:
    case OP_ANY:
    case OP_BOW:
    case OP_EOW:
      break;
    case OP_ANYOF:
      ok = d < g->set_count;
      break;
    case OP_LPAREN:
    case OP_RPAREN:
      ok = d >= 1 && uint64_t(d) <= g->group_count;
      break;
    case OP_BACKREF_BEGIN: {
      // The end marker has to appear later in the program with the same group number.
      ok = d >= 1 && d <= 9 && uint64_t(d) <= g->group_count;
      int64_t e = pc + 1;
      while (ok && e < last &&
             !(opOf(code[e]) == OP_BACKREF_END && operandOf(code[e]) == d))
        ++e;
      ok = ok && e < last;
      break;
    }
    case OP_BACKREF_END:
      ok = d >= 1 && d <= 9;
      break;
    case OP_PLUS_BEGIN:
      ok = fwd(OP_PLUS_END);
      break;
    case OP_PLUS_END:
      ok = back(OP_PLUS_BEGIN);
      break;
    case OP_QUEST_BEGIN:
      ok = fwd(OP_QUEST_END);
      break;
    case OP_QUEST_END:
      ok = back(OP_QUEST_BEGIN);
      break;
    case OP_CHOICE_BEGIN:
      // The head leads to the second branch, and the instruction just before that branch must be
      // the OP_OR_FIRST that closes the first one.
      ok = d >= 1 && pc + d < last && opOf(code[pc + d]) == OP_OR_SECOND &&
           opOf(code[pc + d - 1]) == OP_OR_FIRST;
      break;
    case OP_OR_FIRST:
      ok = d >= 1 && pc - d >= 1 &&
           (opOf(code[pc - d]) == OP_CHOICE_BEGIN ||
            opOf(code[pc - d]) == OP_OR_FIRST) &&
           opOf(code[pc + 1]) == OP_OR_SECOND;
      break;
    case OP_OR_SECOND:
      // Leads either to the end of the choice or to the next branch, which must again follow an
      // OP_OR_FIRST.
      ok = d >= 1 && pc + d < last &&
           (opOf(code[pc + d]) == OP_CHOICE_END ||
            (opOf(code[pc + d]) == OP_OR_SECOND &&
             opOf(code[pc + d - 1]) == OP_OR_FIRST)) &&
           opOf(code[pc - 1]) == OP_OR_FIRST;
      break;
    case OP_CHOICE_END:
      ok = d >= 1 && pc - d >= 1 && opOf(code[pc - d]) == OP_OR_FIRST;
      break;
    default:
      ok = false;
      break;
    }
    if (!ok)
      return bad();
  }
}

} // namespace

extern "C" {

// Compiles pattern into handle and returns 0 or a REG_ code. The early returns leave the handle
// untouched; a later failure releases the program and clears the handle. On success the caller
// owns the program and gives it back through ovra_regfree().
int ovra_regcomp(ovra_regex_t *handle, const char *pattern, int cflags) {
  if (!handle || !pattern)
    return REG_INVARG;
  cflags &= ~REG_DUMP;
  if ((cflags & REG_EXTENDED) && (cflags & REG_LITERAL))
    return REG_INVARG;

  size_t len;
  // An explicit end allows NUL bytes inside the pattern, which strlen() would stop at.
  if (cflags & REG_PATTERN_END) {
    if (!handle->pattern_end || handle->pattern_end < pattern)
      return REG_INVARG;
    len = size_t(handle->pattern_end - pattern);
  } else {
    len = strlen(pattern);
  }

  regex_program *g = (regex_program *)calloc(1, sizeof(regex_program));
  if (!g)
    return REG_ESPACE;

  regex_parse pa;
  memset(&pa, 0, sizeof(pa));
  regex_parse *p = &pa;
  // Long patterns would fail the size bound anyway; don't reserve past it.
  int64_t initial = len / 2 > size_t(kMaxProgramLength)
                        ? kMaxProgramLength
                        : int64_t(len / 2 * 3 + 1);
  // The estimate is about one and a half instructions per byte, 16 for a 10-byte pattern, and at
  // least 1 for an empty one. Testing len / 2 first keeps the multiplication from overflowing;
  // this line handles values just under that test.
  if (initial > kMaxProgramLength)
    initial = kMaxProgramLength;
  p->code = (Instr *)calloc(size_t(initial), sizeof(Instr));
  if (!p->code) {
    free(g);
    return REG_ESPACE;
  }
  p->capacity = initial;
  p->g = g;
  p->next = pattern;
  p->end = pattern + len;

  g->set_size = 256;
  g->cflags = cflags;

  // Occupies index 0, so real instructions start at 1 and the zeroed group table reads as "no
  // group".
  doEmit(p, OP_END, 0);
  g->first_state = 0;
  if (cflags & REG_EXTENDED)
    parseEre(p, -1);
  else if (cflags & REG_LITERAL)
    parseLiteral(p);
  else
    parseBre(p, -1, -1);
  doEmit(p, OP_END, 0);
  g->last_state = p->length - 1;

  if (p->length > 0 && p->length < p->capacity) {
    Instr *shrunk =
        (Instr *)realloc(p->code, size_t(p->length) * sizeof(Instr));
    if (shrunk)
      p->code = shrunk;
    else
      setError(p, REG_ESPACE);
  }
  // From here g owns the block, also after an error, so the single cleanup path below frees it.
  g->code = p->code;
  g->code_length = p->length;

  // The passes index the program up to last_state and need both OP_END markers, which an aborted
  // parse does not guarantee.
  if (!p->error) {
    findRequiredText(g);
    findPlusDepth(g);
    checkLinks(g);
  }

  // Both marks must be set even when the compile failed, because ovra_regfree() does nothing
  // without them.
  g->magic = kProgramMagic;
  handle->magic = kHandleMagic;
  handle->re_nsub = g->group_count;
  handle->program = g;

  if ((g->internal_flags & kMalformed) && !p->error)
    setError(p, REG_ASSERT);

  if (p->error) {
    ovra_regfree(handle);
    // The error code lives in the local parse state, not in the program just freed.
    return p->error;
  }
  return 0;
}

void ovra_regfree(ovra_regex_t *handle) {
  if (!handle || handle->magic != kHandleMagic)
    return;
  regex_program *g = handle->program;
  if (!g || g->magic != kProgramMagic)
    return;
  // Clearing the marks makes a second call on the same handle return at the first check.
  handle->magic = 0;
  g->magic = 0;
  free(g->code);
  free(g->sets);
  // One block holds the members of all sets, and each membership pointer points into it, so sets
  // are not freed one by one.
  free(g->set_columns);
  free(g->required_text);
  free(g);
  handle->program = nullptr;
}

} // extern "C"
