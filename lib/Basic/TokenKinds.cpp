//===- TokenKinds.cpp - Names and spellings of token kinds ----------------===//

#include "Basic/TokenKinds.h"

namespace tresk {
namespace tok {

namespace {

// Indexed directly by TokenKind, so its order must stay that of the enumeration; both expand the
// same list. The closing null takes the slot at NUM_TOKENS.
const char *const TokNames[] = {
#define TOK(X) #X,
#define KEYWORD(X, Y) "kw_" #X,
#include "Basic/TokenKinds.def"
    nullptr};

// Holds punctuators only, so slot 0 is l_square and a lookup must subtract that kind first.
const char *const PunctuatorSpellings[] = {
#define PUNCTUATOR(X, Y) Y,
#include "Basic/TokenKinds.def"
    nullptr};

// Slot 0 is kw_auto. The spelling is the bare X, without the "kw_" prefix that TokNames adds.
const char *const KeywordSpellings[] = {
#define KEYWORD(X, Y) #X,
#include "Basic/TokenKinds.def"
    nullptr};

// Parallel to KeywordSpellings, with the same kw_auto base. An entry listed through KEYWORD_UNDER
// gets GateAll here and its own Y is dropped.
const unsigned KeywordGates[] = {
#define KEYWORD(X, Y) Y,
#define KEYWORD_UNDER(X, Y) GateAll,
#include "Basic/TokenKinds.def"
    0};

// The table and the enumeration come from the same list; these check the
// values other components depend on.
static_assert(NUM_TOKENS == 362, "362 token kinds");
static_assert(raw_identifier == 6 && numeric_constant == 7, "specials");
static_assert(utf32_string_literal == 18 && l_square == 19, "literals");
// isPunctuator and isKeyword test ranges that meet here: punctuators run from 19 to 75, keywords
// from 76.
static_assert(caretcaret == 75 && kw_auto == 76, "punctuators");
static_assert(kw_const == 80 && kw_extern == 87 && kw_inline == 92 &&
                  kw_sizeof == 100 && kw_static == 101 && kw__Alignas == 110,
              "keyword values");
static_assert(kw___func__ == 120 && kw_explicit == 130 && kw_false == 132 &&
                  kw_public == 140 && kw_true == 146 && kw_using == 150,
              "keyword values");
static_assert(kw_nullptr == 160 && kw_module == 168 && kw_import == 169 &&
                  kw__Float16 == 170 && kw___builtin_va_arg == 180,
              "keyword values");
static_assert(kw___auto_type == 190 && kw_L__FUNCTION__ == 194 &&
                  kw___is_nothrow_assignable == 200 &&
                  kw___has_trivial_copy == 210 && kw___is_empty == 220,
              "keyword values");
static_assert(kw___is_trivially_copyable == 230 && kw___is_array == 240 &&
                  kw___is_member_object_pointer == 250 &&
                  kw___array_rank == 260 && kw___declspec == 264,
              "keyword values");
static_assert(kw___vectorcall == 270 && kw___read_only == 280 &&
                  kw_image2d_depth_t == 290 && kw___vector == 300 &&
                  kw___kindof == 310 && kw___try == 320,
              "keyword values");
// The last keyword, 332, directly precedes the first annotation, 333; isKeyword and isAnnotation
// rely on these ends.
static_assert(kw___builtin_convertvector == 330 &&
                  kw___unknown_anytype == 332 && annot_reserved_333 == 333 &&
                  annot_module_include == 359 && annot_module_end == 361,
              "keyword and annotation values");
static_assert(pp___private_macro == 23 && NUM_PP_KEYWORDS == 24, "pp IDs");
static_assert(objc_autoreleasepool == 18 && objc_available == 26,
              "@-keyword IDs");
// The subtracted 1 is the closing null: kinds 19 to 75 make 57 spellings.
static_assert(sizeof(PunctuatorSpellings) / sizeof(char *) - 1 == 57, "");
// Likewise kinds 76 to 332 make 257 spellings, so each keyword kind has a slot.
static_assert(sizeof(KeywordSpellings) / sizeof(char *) - 1 == 257, "");

} // namespace

const char *getTokenName(TokenKind Kind) {
  return Kind < NUM_TOKENS ? TokNames[Kind] : nullptr;
}

// For caretcaret the index is 75 - 19 = 56, the last spelling before the null.
const char *getPunctuatorSpelling(TokenKind Kind) {
  return isPunctuator(Kind) ? PunctuatorSpellings[Kind - l_square] : nullptr;
}

// The range test must come before the subtraction, since a kind below kw_auto would give a
// negative index. For kw_const the slot is 80 - 76 = 4.
const char *getKeywordSpelling(TokenKind Kind) {
  return isKeyword(Kind) ? KeywordSpellings[Kind - kw_auto] : nullptr;
}

unsigned getKeywordGate(TokenKind Kind) {
  return isKeyword(Kind) ? KeywordGates[Kind - kw_auto] : 0;
}

} // namespace tok
} // namespace tresk
