//===- RegexExec.cpp - Leftmost-longest matcher of the regex engine -------===//
//
// Each instruction index is a state; sets of states advance one text byte
// (or pseudo-character) at a time. A scan finds the earliest match end, a
// longest-match pass from each candidate start fixes the leftmost start and
// its longest end, then groups come from cutting the match into the program's
// parts, or, with back-references, from a back-tracking walk over an explicit
// stack. The same algorithm is instantiated over two set representations: one
// 64-bit word for programs of at most 64 instructions, one byte per
// instruction otherwise. Every pass draws on one work budget per call.
//
//===----------------------------------------------------------------------===//

#include "Foundation/RegexEngine.h"
#include "Foundation/RegexUtils.h"

#include <cstdlib>
#include <cstring>

using namespace ovra::regex_detail;

namespace {

// One 64-bit word per set; bit k stands for instruction k. No allocation.
class SmallSets {
public:
  typedef uint64_t *Ref;
  bool init(int64_t) {
    Words[0] = Words[1] = Words[2] = 0;
    return true;
  }
  void release() {}
  Ref current() { return &Words[0]; }
  Ref fresh() { return &Words[1]; }
  Ref scratch() { return &Words[2]; }
  static bool has(Ref s, int64_t k) { return (*s >> k) & 1; }
  static void add(Ref s, int64_t k) { *s |= uint64_t(1) << k; }
  void clear(Ref s) { *s = 0; }
  void assign(Ref to, Ref from) { *to = *from; }
  bool equal(Ref a, Ref b) { return *a == *b; }
  bool isEmpty(Ref s) { return *s == 0; }
  // The first state from k on (before stop) in either set, else stop.
  static int64_t nextLive(Ref a, Ref b, int64_t k, int64_t stop) {
    uint64_t live = (*a | *b) >> k;
    return live ? k + __builtin_ctzll(live) : stop;
  }

private:
  uint64_t Words[3];
};

// One byte (0 or 1) per instruction per set, in one block per call.
class LargeSets {
public:
  typedef unsigned char *Ref;
  bool init(int64_t n) {
    Length = size_t(n);
    Block = (unsigned char *)calloc(4, Length);
    return Block != nullptr;
  }
  void release() {
    free(Block);
    Block = nullptr;
  }
  Ref current() { return Block; }
  Ref fresh() { return Block + Length; }
  Ref scratch() { return Block + 2 * Length; }
  Ref empty() { return Block + 3 * Length; }
  static bool has(Ref s, int64_t k) { return s[k] != 0; }
  static void add(Ref s, int64_t k) { s[k] = 1; }
  void clear(Ref s) { memset(s, 0, Length); }
  void assign(Ref to, Ref from) { memcpy(to, from, Length); }
  bool equal(Ref a, Ref b) { return memcmp(a, b, Length) == 0; }
  bool isEmpty(Ref s) { return memcmp(s, empty(), Length) == 0; }
  // The first state from k on (before stop) in either set, else stop;
  // eight members at a time.
  static int64_t nextLive(Ref a, Ref b, int64_t k, int64_t stop) {
    for (; k + 8 <= stop; k += 8) {
      uint64_t x, y;
      memcpy(&x, a + k, 8);
      memcpy(&y, b + k, 8);
      if (x | y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return k + __builtin_ctzll(x | y) / 8;
#else
        break; // the byte loop below finds it within this word
#endif
      }
    }
    for (; k < stop; ++k)
      if (a[k] | b[k])
        return k;
    return stop;
  }

private:
  unsigned char *Block = nullptr;
  size_t Length = 0;
};

enum FrameKind : int32_t {
  kResume,
  kNextBranch,
  kRestoreStart,
  kRestoreEnd,
  kRestoreLoop
};

// A pending alternative or an undo record of the back-tracking walk.
struct Frame {
  int64_t state;
  const char *sp;
  int32_t level;
  int32_t rec;
  int32_t kind;
  int32_t group;
  ovra_regoff_t saved;
};

// After this many empty back-reference hits along one path, the path fails;
// this is what keeps a reference to an empty group inside a loop finite.
constexpr int kMaxEmptyBackrefs = 100;

template <class Sets> class Matcher {
  typedef typename Sets::Ref Ref;

public:
  Matcher(const regex_program *g, int eflags, const char *base,
          const char *rangeStart, const char *rangeEnd)
      : G(g), Code(g->code), Eflags(eflags), Base(base), RangeStart(rangeStart),
        RangeEnd(rangeEnd), Newline((g->cflags & REG_NEWLINE) != 0) {
    for (int64_t pc = 1; pc < g->last_state; ++pc) {
      unsigned op = opOf(Code[pc]);
      if (op == OP_BOW || op == OP_EOW)
        HasWordAnchors = true;
    }
  }

  ~Matcher() {
    S.release();
    free(Groups);
    free(LoopPositions);
    free(Stack);
  }

  int run(size_t nmatch, ovra_regmatch_t pmatch[]);

private:
  bool spend(int64_t visits) {
    WorkLeft -= visits;
    if (WorkLeft < 0)
      Exhausted = true;
    return !Exhausted;
  }

  void step(int64_t start, int64_t stop, Ref before, int ch, Ref after);
  void events(int64_t start, int64_t stop, Ref cur, int lastc, int c);
  const char *scan(const char *start, int64_t a, int64_t b);
  const char *longest(const char *s, const char *limit, int64_t a, int64_t b);
  int64_t extentOf(int64_t ss) const;
  void dissect(const char *s, const char *e, int64_t a, int64_t b);
  bool backref(const char *s, const char *e, int64_t a, int64_t b);
  bool push(const Frame &f);

  int byteAt(const char *p) const { return (signed char)*p; }

  const regex_program *G;
  const Instr *Code;
  int Eflags;
  const char *Base;
  const char *RangeStart;
  const char *RangeEnd;
  bool Newline;
  bool HasWordAnchors = false;
  const char *Cold = nullptr;
  Sets S;
  ovra_regmatch_t *Groups = nullptr;
  const char **LoopPositions = nullptr;
  Frame *Stack = nullptr;
  int64_t StackSize = 0;
  int64_t StackCapacity = 0;
  int64_t WorkLeft = kMaxMatchWork;
  bool Exhausted = false;
};

// Advances the states in [start, stop) of `before` over ch into `after`.
// `before` and `after` may be the same set: then reads see the additions of
// this walk, which both builds share so that they agree.
template <class Sets>
void Matcher<Sets>::step(int64_t start, int64_t stop, Ref before, int ch,
                         Ref after) {
  int64_t visits = 0;
  for (int64_t pc = start; pc < stop; ++pc) {
    // An instruction in neither set does nothing: jump to the next one in
    // either, counting the ones passed over as visited so that the work
    // budget runs out exactly where a full walk would.
    int64_t next = Sets::nextLive(before, after, pc, stop);
    if (next >= stop) {
      visits += stop - pc;
      break;
    }
    visits += next - pc;
    pc = next;
    ++visits;
    Instr w = Code[pc];
    switch (opOf(w)) {
    case OP_END:
      break;
    case OP_CHAR:
      if (ch == (signed char)(unsigned char)operandOf(w) &&
          Sets::has(before, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_BOL:
      if ((ch == kBol || ch == kBolEol) && Sets::has(before, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_EOL:
      if ((ch == kEol || ch == kBolEol) && Sets::has(before, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_BOW:
      if (ch == kBow && Sets::has(before, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_EOW:
      if (ch == kEow && Sets::has(before, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_ANY:
      if (ch < kOut && Sets::has(before, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_ANYOF:
      if (ch < kOut && setHas(G->sets[operandOf(w)], (unsigned char)ch) &&
          Sets::has(before, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_BACKREF_BEGIN:
    case OP_BACKREF_END:
    case OP_PLUS_BEGIN:
    case OP_QUEST_END:
    case OP_LPAREN:
    case OP_RPAREN:
    case OP_CHOICE_END:
      if (Sets::has(after, pc))
        Sets::add(after, pc + 1);
      break;
    case OP_PLUS_END:
      if (Sets::has(after, pc)) {
        Sets::add(after, pc + 1);
        int64_t back = pc - operandOf(w);
        bool was = Sets::has(after, back);
        Sets::add(after, back);
        // The loop body must be reconsidered with its head newly live.
        if (!was && back >= start)
          pc = back - 1;
      }
      break;
    case OP_QUEST_BEGIN:
    case OP_CHOICE_BEGIN:
      if (Sets::has(after, pc)) {
        Sets::add(after, pc + 1);
        Sets::add(after, pc + operandOf(w));
      }
      break;
    case OP_OR_FIRST:
      if (Sets::has(after, pc)) {
        int64_t look = pc + 1;
        while (opOf(Code[look]) != OP_CHOICE_END) {
          look += operandOf(Code[look]);
          ++visits;
        }
        Sets::add(after, look);
      }
      break;
    case OP_OR_SECOND:
      if (Sets::has(after, pc)) {
        Sets::add(after, pc + 1);
        int64_t next = pc + operandOf(w);
        if (opOf(Code[next]) != OP_CHOICE_END)
          Sets::add(after, next);
      }
      break;
    default:
      break;
    }
  }
  spend(visits);
}

// Line and word events between lastc and c, applied to cur in place.
template <class Sets>
void Matcher<Sets>::events(int64_t start, int64_t stop, Ref cur, int lastc,
                           int c) {
  int flag = 0;
  int count = 0;
  if ((lastc == '\n' && Newline) || (lastc == kOut && !(Eflags & REG_NOTBOL))) {
    flag = kBol;
    count = G->bol_count;
  }
  if ((c == '\n' && Newline) || (c == kOut && !(Eflags & REG_NOTEOL))) {
    flag = flag == kBol ? kBolEol : kEol;
    count += G->eol_count;
  }
  // Once per anchor, so that consecutive anchors all pass.
  for (; count > 0 && !Exhausted; --count)
    step(start, stop, cur, flag, cur);
  if (!HasWordAnchors)
    return;
  bool lastIsWord = lastc != kOut && isWordChar(lastc);
  bool cIsWord = c != kOut && isWordChar(c);
  if ((flag == kBol || (lastc != kOut && !lastIsWord)) && cIsWord)
    step(start, stop, cur, kBow, cur);
  else if (lastIsWord && (flag == kEol || (c != kOut && !cIsWord)))
    step(start, stop, cur, kEow, cur);
}

// Unanchored scan from start: the earliest position where some match ends,
// with Cold the last position at or before it where no earlier-begun match
// was under way.
template <class Sets>
const char *Matcher<Sets>::scan(const char *start, int64_t a, int64_t b) {
  Ref cur = S.current(), fresh = S.fresh(), tmp = S.scratch();
  S.clear(cur);
  Sets::add(cur, a);
  step(a, b, cur, kNothing, cur);
  S.assign(fresh, cur);
  int c = start == RangeStart ? kOut : byteAt(start - 1);
  const char *coldp = start;
  const char *p = start;
  for (;;) {
    if (Exhausted)
      return nullptr;
    int lastc = c;
    c = p == RangeEnd ? kOut : byteAt(p);
    if (S.equal(cur, fresh))
      coldp = p;
    events(a, b, cur, lastc, c);
    if (Sets::has(cur, b) || p == RangeEnd)
      break;
    S.assign(tmp, cur);
    S.assign(cur, fresh);
    step(a, b, tmp, c, cur);
    ++p;
  }
  if (Exhausted || !Sets::has(cur, b))
    return nullptr;
  Cold = coldp;
  return p;
}

// The end of the longest match of the states [a, b) that starts at s and
// ends no later than limit, or null.
template <class Sets>
const char *Matcher<Sets>::longest(const char *s, const char *limit, int64_t a,
                                   int64_t b) {
  Ref cur = S.current(), tmp = S.scratch();
  S.clear(cur);
  Sets::add(cur, a);
  step(a, b, cur, kNothing, cur);
  int c = s == RangeStart ? kOut : byteAt(s - 1);
  const char *matchp = nullptr;
  for (const char *p = s;; ++p) {
    if (Exhausted)
      return nullptr;
    int lastc = c;
    c = p == RangeEnd ? kOut : byteAt(p);
    events(a, b, cur, lastc, c);
    if (Sets::has(cur, b))
      matchp = p;
    if (S.isEmpty(cur) || p >= limit || p == RangeEnd)
      break;
    S.assign(tmp, cur);
    S.clear(cur);
    step(a, b, tmp, c, cur);
  }
  return Exhausted ? nullptr : matchp;
}

// One past the construct that starts at ss.
template <class Sets> int64_t Matcher<Sets>::extentOf(int64_t ss) const {
  Instr w = Code[ss];
  switch (opOf(w)) {
  case OP_PLUS_BEGIN:
  case OP_QUEST_BEGIN:
    return ss + operandOf(w) + 1;
  case OP_CHOICE_BEGIN: {
    int64_t t = ss + operandOf(w);
    while (opOf(Code[t]) != OP_CHOICE_END)
      t += operandOf(Code[t]);
    return t + 1;
  }
  default:
    return ss + 1;
  }
}

// Cuts [s, e), known to match the states [a, b), into the program's parts:
// each part takes the longest span that still lets the rest match to e.
// Recursion follows the program's nesting, which the compiler bounds.
template <class Sets>
void Matcher<Sets>::dissect(const char *s, const char *e, int64_t a,
                            int64_t b) {
  const char *sp = s;
  for (int64_t ss = a, es; ss < b; ss = es) {
    if (Exhausted || sp > e)
      return;
    es = extentOf(ss);
    Instr w = Code[ss];
    switch (opOf(w)) {
    case OP_CHAR:
    case OP_ANY:
    case OP_ANYOF:
      ++sp;
      break;
    case OP_LPAREN:
      Groups[operandOf(w)].rm_so = sp - Base;
      break;
    case OP_RPAREN:
      Groups[operandOf(w)].rm_eo = sp - Base;
      break;
    case OP_PLUS_BEGIN:
    case OP_QUEST_BEGIN:
    case OP_CHOICE_BEGIN: {
      const char *limit = e;
      const char *rest;
      for (;;) {
        rest = longest(sp, limit, ss, es);
        if (!rest)
          return;
        if (longest(rest, e, es, b) == e)
          break;
        if (rest == sp)
          return;
        limit = rest - 1;
      }
      int64_t inA = ss + 1;
      if (opOf(w) == OP_QUEST_BEGIN) {
        if (longest(sp, rest, inA, es - 1))
          dissect(sp, rest, inA, es - 1);
      } else if (opOf(w) == OP_PLUS_BEGIN) {
        // The groups of a loop report its last pass.
        const char *q = sp, *prev = sp;
        for (;;) {
          if (Exhausted)
            return;
          const char *r = longest(q, rest, inA, es - 1);
          if (!r) {
            dissect(prev, q, inA, es - 1);
            break;
          }
          if (r == q) {
            dissect(q, q, inA, es - 1);
            break;
          }
          prev = q;
          q = r;
        }
      } else {
        // The earliest branch that spans exactly [sp, rest) wins.
        int64_t or2 = ss + operandOf(w);
        int64_t branchA = inA, branchB = or2 - 1;
        for (;;) {
          if (Exhausted)
            return;
          if (longest(sp, rest, branchA, branchB) == rest) {
            dissect(sp, rest, branchA, branchB);
            break;
          }
          if (opOf(Code[or2]) == OP_CHOICE_END)
            break;
          int64_t next = or2 + operandOf(Code[or2]);
          branchA = or2 + 1;
          branchB = opOf(Code[next]) == OP_CHOICE_END ? next : next - 1;
          or2 = next;
        }
      }
      sp = rest;
      break;
    }
    default:
      break;
    }
  }
}

template <class Sets> bool Matcher<Sets>::push(const Frame &f) {
  if (StackSize == StackCapacity) {
    if (StackCapacity >= kMaxBacktrackFrames) {
      Exhausted = true;
      return false;
    }
    int64_t cap = StackCapacity ? StackCapacity * 2 : 64;
    if (cap > kMaxBacktrackFrames)
      cap = kMaxBacktrackFrames;
    Frame *grown = (Frame *)realloc(Stack, size_t(cap) * sizeof(Frame));
    if (!grown) {
      Exhausted = true;
      return false;
    }
    Stack = grown;
    StackCapacity = cap;
  }
  Stack[StackSize++] = f;
  return true;
}

// Back-tracking walk over [s, e) through the states [a, b): optional parts
// are tried present first, loops for another pass first, branches in order.
// Choice points and undo records live on an explicit stack, so the text's
// length never sets the depth of the C++ stack. Where each loop's current
// pass began is undone on back-tracking like the groups: a stale position
// would let an empty pass look non-empty and the walk cycle forever.
template <class Sets>
bool Matcher<Sets>::backref(const char *s, const char *e, int64_t a,
                            int64_t b) {
  const bool notBol = Eflags & REG_NOTBOL;
  const bool notEol = Eflags & REG_NOTEOL;
  const int64_t maxLevel = G->plus_depth;
  StackSize = 0;

  int64_t ss = a;
  const char *sp = s;
  int32_t lev = 0, rec = 0;

  for (;;) {
    bool failed = false;
    int64_t visits = 0;
    while (!failed) {
      if (ss >= b) {
        if (sp == e) {
          spend(visits);
          return !Exhausted;
        }
        failed = true;
        break;
      }
      if (++visits >= 1024) {
        if (!spend(visits))
          return false;
        visits = 0;
      }
      Instr w = Code[ss];
      int64_t d = operandOf(w);
      switch (opOf(w)) {
      case OP_CHAR:
        if (sp == e || *sp != (char)(unsigned char)d)
          failed = true;
        else
          ++sp, ++ss;
        break;
      case OP_ANY:
        if (sp == e)
          failed = true;
        else
          ++sp, ++ss;
        break;
      case OP_ANYOF:
        if (sp == e || !setHas(G->sets[d], (unsigned char)*sp))
          failed = true;
        else
          ++sp, ++ss;
        break;
      // The byte before sp is read only when sp is past the range start:
      // a range may begin at the first byte of its buffer.
      case OP_BOL:
        if ((sp == RangeStart && !notBol) ||
            (sp > RangeStart && sp < RangeEnd && sp[-1] == '\n' && Newline))
          ++ss;
        else
          failed = true;
        break;
      case OP_EOL:
        if ((sp == RangeEnd && !notEol) ||
            (sp < RangeEnd && *sp == '\n' && Newline))
          ++ss;
        else
          failed = true;
        break;
      case OP_BOW: {
        bool before =
            (sp == RangeStart && !notBol) ||
            (sp > RangeStart && sp < RangeEnd && sp[-1] == '\n' && Newline) ||
            (sp > RangeStart && !isWordChar(byteAt(sp - 1)));
        if (before && sp < RangeEnd && isWordChar(byteAt(sp)))
          ++ss;
        else
          failed = true;
        break;
      }
      case OP_EOW: {
        bool after = (sp == RangeEnd && !notEol) ||
                     (sp < RangeEnd && *sp == '\n' && Newline) ||
                     (sp < RangeEnd && !isWordChar(byteAt(sp)));
        if (after && sp > RangeStart && isWordChar(byteAt(sp - 1)))
          ++ss;
        else
          failed = true;
        break;
      }
      case OP_QUEST_END:
      case OP_CHOICE_END:
        ++ss;
        break;
      case OP_OR_FIRST: {
        // End of a branch: go on after the whole alternation.
        int64_t look = ss + 1;
        while (opOf(Code[look]) != OP_CHOICE_END) {
          look += operandOf(Code[look]);
          ++visits;
        }
        ss = look + 1;
        break;
      }
      case OP_BACKREF_BEGIN: {
        const ovra_regmatch_t &grp = Groups[d];
        if (grp.rm_eo == -1 || grp.rm_so < 0 || grp.rm_eo < grp.rm_so) {
          failed = true;
          break;
        }
        ovra_regoff_t len = grp.rm_eo - grp.rm_so;
        if (len == 0) {
          if (rec > kMaxEmptyBackrefs) {
            failed = true;
            break;
          }
          ++rec;
        }
        if (e - sp < len || memcmp(sp, Base + grp.rm_so, size_t(len)) != 0) {
          failed = true;
          break;
        }
        sp += len;
        int64_t look = ss + 1;
        while (!(opOf(Code[look]) == OP_BACKREF_END &&
                 operandOf(Code[look]) == d)) {
          ++look;
          ++visits;
        }
        ss = look + 1;
        break;
      }
      case OP_QUEST_BEGIN:
        if (!push({ss + d + 1, sp, lev, rec, kResume, 0, 0}))
          return false;
        ++ss;
        break;
      case OP_PLUS_BEGIN:
        if (lev + 1 > maxLevel) {
          failed = true;
          break;
        }
        if (!push({0, LoopPositions[lev + 1], 0, 0, kRestoreLoop, lev + 1, 0}))
          return false;
        LoopPositions[lev + 1] = sp;
        ++lev;
        ++ss;
        break;
      case OP_PLUS_END:
        if (lev < 1) {
          failed = true;
          break;
        }
        if (sp == LoopPositions[lev]) {
          // The last pass was empty: leave the loop.
          --lev;
          ++ss;
          break;
        }
        if (!push({0, LoopPositions[lev], 0, 0, kRestoreLoop, lev, 0}) ||
            !push({ss + 1, sp, lev - 1, rec, kResume, 0, 0}))
          return false;
        LoopPositions[lev] = sp;
        ss = ss - d + 1;
        break;
      case OP_LPAREN:
        if (!push(
                {0, nullptr, 0, 0, kRestoreStart, int32_t(d), Groups[d].rm_so}))
          return false;
        Groups[d].rm_so = sp - Base;
        ++ss;
        break;
      case OP_RPAREN:
        if (!push({0, nullptr, 0, 0, kRestoreEnd, int32_t(d), Groups[d].rm_eo}))
          return false;
        Groups[d].rm_eo = sp - Base;
        ++ss;
        break;
      case OP_CHOICE_BEGIN:
        if (!push({ss + d, sp, lev, rec, kNextBranch, 0, 0}))
          return false;
        ++ss;
        break;
      default:
        failed = true;
        break;
      }
    }
    if (!spend(visits))
      return false;

    // Unwind to the most recent pending alternative, undoing group changes.
    bool resumed = false;
    while (StackSize > 0 && !resumed) {
      Frame f = Stack[--StackSize];
      switch (f.kind) {
      case kRestoreStart:
        Groups[f.group].rm_so = f.saved;
        break;
      case kRestoreEnd:
        Groups[f.group].rm_eo = f.saved;
        break;
      case kRestoreLoop:
        LoopPositions[f.group] = f.sp;
        break;
      case kResume:
        ss = f.state;
        sp = f.sp;
        lev = f.level;
        rec = f.rec;
        resumed = true;
        break;
      case kNextBranch: {
        int64_t or2 = f.state;
        int64_t next = or2 + operandOf(Code[or2]);
        if (opOf(Code[next]) == OP_OR_SECOND) {
          Frame later = f;
          later.state = next;
          Stack[StackSize++] = later; // reuses the slot just popped
        }
        ss = or2 + 1;
        sp = f.sp;
        lev = f.level;
        rec = f.rec;
        resumed = true;
        break;
      }
      }
    }
    if (!resumed)
      return false;
  }
}

template <class Sets>
int Matcher<Sets>::run(size_t nmatch, ovra_regmatch_t pmatch[]) {
  if (!S.init(G->code_length))
    return REG_ESPACE;
  const int64_t startState = G->first_state + 1;
  const int64_t stopState = G->last_state;
  const bool backrefs = G->has_backrefs != 0;
  const char *start = RangeStart;
  const char *e = nullptr;

  for (;;) {
    const char *endp = scan(start, startState, stopState);
    if (Exhausted)
      return REG_ESPACE;
    if (!endp)
      return REG_NOMATCH;
    if (nmatch == 0 && !backrefs)
      return 0;

    // The leftmost start from which a match ends; its longest end.
    e = nullptr;
    for (const char *s = Cold;; ++s) {
      e = longest(s, RangeEnd, startState, stopState);
      if (e || Exhausted || s >= endp) {
        Cold = s;
        break;
      }
    }
    if (Exhausted)
      return REG_ESPACE;
    if (!e)
      return REG_NOMATCH;
    if (nmatch == 1 && !backrefs)
      break;

    if (!Groups) {
      Groups = (ovra_regmatch_t *)malloc(size_t(G->group_count + 1) *
                                         sizeof(ovra_regmatch_t));
      if (!Groups)
        return REG_ESPACE;
    }
    for (uint64_t i = 0; i <= G->group_count; ++i)
      Groups[i].rm_so = Groups[i].rm_eo = -1;

    if (!backrefs) {
      dissect(Cold, e, startState, stopState);
      if (Exhausted)
        return REG_ESPACE;
      break;
    }

    if (G->plus_depth > 0 && !LoopPositions) {
      LoopPositions = (const char **)calloc(size_t(G->plus_depth + 1),
                                            sizeof(const char *));
      if (!LoopPositions)
        return REG_ESPACE;
    }
    bool found = backref(Cold, e, startState, stopState);
    while (!found && !Exhausted && e > Cold) {
      e = longest(Cold, e - 1, startState, stopState);
      if (!e)
        break;
      found = backref(Cold, e, startState, stopState);
    }
    if (Exhausted)
      return REG_ESPACE;
    if (found)
      break;
    // No way at this start. At the end of the range no start remains.
    if (Cold >= RangeEnd)
      return REG_NOMATCH;
    start = Cold + 1;
  }

  if (nmatch > 0) {
    pmatch[0].rm_so = Cold - Base;
    pmatch[0].rm_eo = e - Base;
  }
  for (size_t i = 1; i < nmatch; ++i) {
    if (i <= G->group_count && Groups) {
      pmatch[i] = Groups[i];
    } else {
      pmatch[i].rm_so = -1;
      pmatch[i].rm_eo = -1;
    }
  }
  return 0;
}

// How often a byte turns up in source text and comments, roughly: blanks
// most, then lower-case letters, then digits, then the rest.
int commonness(unsigned char c) {
  if (c == ' ' || c == '\t')
    return 3;
  if (isAsciiLower(c))
    return 2;
  if (isAsciiDigit(c) || c == '_')
    return 1;
  return 0;
}

// Text bytes of the required literal run: most texts that cannot match are
// rejected here without any state work. Candidates are found by the run's
// rarest byte, so that a run opening with a blank (" IWYU pragma:") does not
// stop at every blank of a comment.
bool containsRequired(const regex_program *g, const char *from,
                      const char *to) {
  size_t need = size_t(g->required_length);
  const char *text = g->required_text;
  if (size_t(to - from) < need)
    return false;
  size_t key = 0;
  for (size_t i = 1; i < need && commonness((unsigned char)text[key]) > 0; ++i)
    if (commonness((unsigned char)text[i]) <
        commonness((unsigned char)text[key]))
      key = i;
  const char *lastStart = to - need;
  for (const char *p = from; p <= lastStart; ++p) {
    const char *hit =
        (const char *)memchr(p + key, text[key], size_t(lastStart - p) + 1);
    if (!hit)
      return false;
    p = hit - key;
    if (memcmp(p, text, need) == 0)
      return true;
  }
  return false;
}

} // namespace

namespace ovra {
namespace regex_detail {

int regexecWithBuild(const ovra_regex_t *handle, const char *text,
                     size_t nmatch, ovra_regmatch_t pmatch[], int eflags,
                     MatcherBuild build) {
  if (!handle || handle->magic != kHandleMagic)
    return REG_BADPAT;
  const regex_program *g = handle->program;
  if (!g || g->magic != kProgramMagic || (g->internal_flags & kMalformed))
    return REG_BADPAT;
  eflags &= REG_NOTBOL | REG_NOTEOL | REG_TEXT_RANGE;

  if (build == MatcherBuild::Auto)
    build = g->code_length <= kSmallBuildLimit ? MatcherBuild::Small
                                               : MatcherBuild::Large;
  if (g->code_length > kSmallBuildLimit)
    build = MatcherBuild::Large;

  if (g->cflags & REG_NOSUB)
    nmatch = 0;
  if (nmatch > 0 && !pmatch)
    return REG_INVARG;

  const char *rangeStart, *rangeEnd;
  if (eflags & REG_TEXT_RANGE) {
    if (!pmatch)
      return REG_INVARG;
    // A negative start would put the range before the text.
    if (pmatch[0].rm_so < 0 || pmatch[0].rm_eo < pmatch[0].rm_so)
      return REG_INVARG;
    rangeStart = text + pmatch[0].rm_so;
    rangeEnd = text + pmatch[0].rm_eo;
  } else {
    if (!text)
      return REG_INVARG;
    rangeStart = text;
    rangeEnd = text + strlen(text);
  }

  if (g->required_text && g->required_length > 0 &&
      !containsRequired(g, rangeStart, rangeEnd))
    return REG_NOMATCH;

  if (build == MatcherBuild::Small) {
    Matcher<SmallSets> m(g, eflags, text, rangeStart, rangeEnd);
    return m.run(nmatch, pmatch);
  }
  Matcher<LargeSets> m(g, eflags, text, rangeStart, rangeEnd);
  return m.run(nmatch, pmatch);
}

} // namespace regex_detail
} // namespace ovra

extern "C" int ovra_regexec(const ovra_regex_t *handle, const char *text,
                            size_t nmatch, ovra_regmatch_t pmatch[],
                            int eflags) {
  return regexecWithBuild(handle, text, nmatch, pmatch, eflags,
                          MatcherBuild::Auto);
}
