//===- PPExpressions.cpp - #if and #elif expression evaluation ------------===//
//
// Values are computed at the width of the target's intmax_t type with
// explicit overflow flags. Operands are read by EvaluateValue, binary and
// conditional operators by precedence climbing in EvaluateDirectiveSubExpr.
// Both recurse on nesting in the input, so the depth is bounded.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "Foundation/APSInt.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/LiteralSupport.h"
#include "Preprocessor/TargetInfo.h"

using namespace tresk;
using ovra::APInt;
using ovra::APSInt;

namespace {

/// Deeper nesting than this is rejected instead of overflowing the stack.
constexpr unsigned MaxExpressionDepth = 256;

// A subexpression's value together with the source range it covers. The width is fixed at
// construction and the signedness travels inside value, so `1u` and `1` differ only in that flag.
// identifier is set when the operand was a bare name (or true/false); parentheses and unary
// operators clear it, and diagnoseUnexpectedOperator uses it to tell `FOO(1)` apart from other
// misplaced tokens.
struct PPValue {
  SourceRange range;
  IdentifierInfo *identifier = nullptr;
  APSInt value;

  explicit PPValue(unsigned BitWidth) : value(BitWidth) {}
  unsigned getBitWidth() const { return value.getBitWidth(); }
  bool isUnsigned() const { return value.isUnsigned(); }
  SourceLocation getRangeBegin() const { return range.getBegin(); }
  SourceLocation getRangeEnd() const { return range.getEnd(); }
  void setRange(SourceLocation L) { range = SourceRange(L, L); }
  void setRange(SourceLocation B, SourceLocation E) {
    range = SourceRange(B, E);
  }
  void setBegin(SourceLocation L) { range.setBegin(L); }
  void setEnd(SourceLocation L) { range.setEnd(L); }
};

// Remembers whether an operand was nothing but a `defined` test, so that a condition such as `#if
// !defined X` can be recognised. macroName has a meaning only while state is SawDefined or
// SawNotDefined. evaluateValue sets state before it does anything else; before that call state
// holds no value.
struct DefinedTracker {
  enum TrackerState { SawDefined, SawNotDefined, NoDefinedTest } state;
  IdentifierInfo *macroName = nullptr;
  bool usedUndefinedIdentifier = false;
};

/// Shared state of one evaluation.
struct Evaluator {
  Preprocessor &PP;
  // Nesting levels now open; parentheses, unary operators and evaluateSubExpr calls share this one
  // count.
  unsigned depth = 0;
  bool depthReported = false;

  explicit Evaluator(Preprocessor &P) : PP(P) {}

  DiagnosticsEngine &diags() { return PP.getDiagnostics(); }

  /// Reads the next token, skipping comments.
  void lexNonComment(Token &Tok) {
    do
      PP.Lex(Tok);
    while (Tok.is(tok::comment));
  }
  void lexUnexpandedNonComment(Token &Tok) {
    // The previous flag is put back rather than cleared, so a call made while expansion is already
    // off leaves it off. The operand of `defined` needs this: with `#define X 1`, expanding X in
    // `defined X` would leave `1` to be tested instead of the name.
    bool Saved = PP.isMacroExpansionDisabled();
    PP.setMacroExpansionDisabled(true);
    lexNonComment(Tok);
    PP.setMacroExpansionDisabled(Saved);
  }

  /// False (and reported once) when the nesting limit is reached.
  bool enter(const Token &At) {
    // The count goes up even when the answer is false, and no DepthScope is built then, so a
    // refused level is not given back. This has no effect, because the callers return an error at
    // once and the evaluation ends. Level 256 still passes and level 257 fails.
    if (++depth <= MaxExpressionDepth)
      return true;
    if (!depthReported) {
      depthReported = true;
      diags().Report(At.getLocation(), diag::err_pp_expression_too_deep);
    }
    return false;
  }

  // Returns true on failure, as do evaluateValue and evaluateSubExpr. On success PeekTok holds the
  // first token after what was read. ValueLive is false in an operand whose value cannot matter,
  // such as the right side of `0 && x`; it is parsed all the same, but diagnostics about its value
  // are held back.
  bool evaluateDefined(PPValue &Result, Token &PeekTok, DefinedTracker &DT,
                       bool ValueLive);
  bool evaluateValue(PPValue &Result, Token &PeekTok, DefinedTracker &DT,
                     bool ValueLive);
  bool evaluateSubExpr(PPValue &LHS, unsigned MinPrec, Token &PeekTok,
                       bool ValueLive, bool &IncludedUndefinedIds);
  void diagnoseUnexpectedOperator(PPValue &LHS, Token &Tok);
};

// Gives back the level taken by a successful Evaluator::enter call when the scope ends, on error
// returns too. The constructor does not increment, so building one without that call would
// unbalance the count.
struct DepthScope {
  unsigned &D;
  explicit DepthScope(unsigned &Depth) : D(Depth) {}
  ~DepthScope() { --D; }
};

// Higher numbers bind tighter. `)` and the end of the directive get 0, below the smallest MinPrec
// in use (1), so they end any subexpression. Colon sits below comma and question so that it ends
// the middle operand of a conditional.
unsigned getPrecedence(tok::TokenKind Kind) {
  switch (Kind) {
  case tok::percent:
  case tok::slash:
  case tok::star:
    return 14;
  case tok::plus:
  case tok::minus:
    return 13;
  case tok::lessless:
  case tok::greatergreater:
    return 12;
  case tok::lessequal:
  case tok::less:
  case tok::greaterequal:
  case tok::greater:
    return 11;
  case tok::exclaimequal:
  case tok::equalequal:
    return 10;
  case tok::amp:
    return 9;
  case tok::caret:
    return 8;
  case tok::pipe:
    return 7;
  case tok::ampamp:
    return 6;
  case tok::pipepipe:
    return 5;
  case tok::question:
    return 4;
  case tok::comma:
    return 3;
  case tok::colon:
    return 2;
  case tok::r_paren:
  case tok::eod:
    return 0;
  default:
    // Marks a token that is no operator. As the largest unsigned value it would pass for the
    // tightest binder, so evaluateSubExpr has to test for it before it compares precedences.
    return ~0U;
  }
}

bool isCharConstantKind(tok::TokenKind K) {
  return K == tok::char_constant || K == tok::wide_char_constant ||
         K == tok::utf8_char_constant || K == tok::utf16_char_constant ||
         K == tok::utf32_char_constant;
}

} // namespace

// Evaluates `defined X` or `defined(X)` with PeekTok on the word `defined`. The name, and the `)`
// if there was a `(`, are read with expansion off. The token after the operator is read normally,
// since it belongs to the rest of the expression. The result is a signed 1 or 0.
bool Evaluator::evaluateDefined(PPValue &Result, Token &PeekTok,
                                DefinedTracker &DT, bool ValueLive) {
  IdentifierInfo *DefinedII = PeekTok.getIdentifierInfo();
  SourceLocation DefinedLoc = PeekTok.getLocation();
  Result.setBegin(DefinedLoc);

  lexUnexpandedNonComment(PeekTok);
  SourceLocation LParenLoc;
  if (PeekTok.is(tok::l_paren)) {
    LParenLoc = PeekTok.getLocation();
    lexUnexpandedNonComment(PeekTok);
  }
  if (PeekTok.is(tok::code_completion)) {
    if (CompletionObserver *CO = PP.getCompletionObserver())
      CO->onMacroNameCompletion(false);
    PP.markCompletionReached();
    lexUnexpandedNonComment(PeekTok);
  }
  if (PP.CheckMacroName(PeekTok, MU_Other))
    return true;

  // Copied because PeekTok moves on below, while the observer is told about the name at the end.
  Token MacroNameTok = PeekTok;
  IdentifierInfo *II = PeekTok.getIdentifierInfo();
  MacroDefinition Macro = PP.getMacroDefinition(II);
  bool Defined = static_cast<bool>(Macro);
  Result.value = Defined ? 1 : 0;
  Result.value.setIsUnsigned(false);
  DT.usedUndefinedIdentifier = !Defined;
  // A test in a dead operand does not count as a use of the macro.
  if (Defined && ValueLive)
    if (MacroInfo *MI = Macro.getMacroInfo())
      PP.markMacroAsUsed(MI);

  Result.setEnd(PeekTok.getLocation());
  if (LParenLoc.isInvalid()) {
    lexNonComment(PeekTok);
  } else {
    lexUnexpandedNonComment(PeekTok);
    if (PeekTok.isNot(tok::r_paren)) {
      diags().Report(PeekTok.getLocation(), diag::err_pp_missing_token_after)
          << "'defined'"
          << "')'";
      diags().Report(LParenLoc, diag::note_pp_matching) << "'('";
      return true;
    }
    Result.setEnd(PeekTok.getLocation());
    lexNonComment(PeekTok);
  }

  if (DefinedLoc.isMacroID()) {
    const SourceManager &SM = PP.getSourceManager();
    const SrcMgr::ExpansionInfo &E =
        SM.getSLocEntry(SM.getFileID(DefinedLoc)).getExpansion();
    // An object-like expansion covers a single name, so its start and end coincide; a
    // function-like one such as `HAS(X)` runs from the name to the `)`. The two cases get
    // different diagnostics.
    bool FunctionLike = E.getExpansionLocStart().isValid() &&
                        E.getExpansionLocStart() != E.getExpansionLocEnd();
    diags().Report(DefinedLoc, FunctionLike ? diag::ext_pp_defined_in_macro
                                            : diag::warn_pp_defined_in_macro);
  }

  if (PreprocessorObserver *O = PP.getObserver())
    O->onDefinedOperator(MacroNameTok, Macro,
                         SourceRange(DefinedLoc, PeekTok.getLocation()));
  (void)DefinedII;
  DT.state = DefinedTracker::SawDefined;
  DT.macroName = II;
  return false;
}

// Reads one operand: a literal, a name, a `defined` test, or a parenthesised or unary expression,
// for which it calls itself. A binary operator after the operand is left in PeekTok for
// evaluateSubExpr, so unary operators bind tighter: `-1 + 2` is (-1) + 2 = 1.
bool Evaluator::evaluateValue(PPValue &Result, Token &PeekTok,
                              DefinedTracker &DT, bool ValueLive) {
  DT.state = DefinedTracker::NoDefinedTest;
  Result.identifier = nullptr;

  if (PeekTok.is(tok::code_completion)) {
    if (CompletionObserver *CO = PP.getCompletionObserver())
      CO->onExpressionCompletion();
    PP.markCompletionReached();
    lexNonComment(PeekTok);
  }

  switch (PeekTok.getKind()) {
  case tok::numeric_constant: {
    ovra::SmallString<64> Buffer;
    bool Invalid = false;
    ovra::StringRef Spelling = PP.getSpelling(PeekTok, Buffer, &Invalid);
    if (Invalid)
      return true;
    NumericLiteralParser Literal(Spelling, PeekTok.getLocation(), PP);
    if (Literal.failed)
      return true;
    if (Literal.isFloatingLiteral() || Literal.imaginarySuffix) {
      diags().Report(PeekTok.getLocation(), diag::err_pp_float_in_expression);
      return true;
    }
    // The suffix is reported, but evaluation goes on with the number in front of it.
    if (Literal.hasUDSuffix())
      diags().Report(PeekTok.getLocation(), diag::err_pp_udl_in_expression)
          << 1;
    const LangOptions &LO = PP.getLangOpts();
    if (Literal.longLongSuffix && !LO.LangC99) {
      if (LO.LangCxx)
        diags().Report(PeekTok.getLocation(),
                       LO.LangCxx11 ? diag::warn_pp_cxx98_compat_long_long
                                    : diag::ext_pp_cxx11_long_long);
      else
        diags().Report(PeekTok.getLocation(), diag::ext_pp_c99_long_long);
    }
    APInt &V = Result.value;
    // A true result means that the literal does not fit the width. It is reported in a live
    // operand, yet the directive does not fail here; the value goes on as unsigned.
    if (Literal.GetIntegerValue(V)) {
      if (ValueLive)
        diags().Report(PeekTok.getLocation(), diag::err_pp_integer_too_large)
            << 1;
      Result.value.setIsUnsigned(true);
    } else {
      Result.value.setIsUnsigned(Literal.unsignedSuffix);
      // The bits fit, but the top one is set, so the value would read as negative. With 64 bits,
      // 9223372036854775808 and 0x8000000000000000 are both that pattern. Both become unsigned,
      // but only the decimal form is diagnosed, because C lets an unsuffixed hexadecimal literal
      // take an unsigned type.
      if (!Literal.unsignedSuffix && Result.value.isNegative()) {
        if (ValueLive && Literal.getRadix() == 10)
          diags().Report(PeekTok.getLocation(),
                         diag::ext_pp_integer_too_large_for_signed);
        Result.value.setIsUnsigned(true);
      }
    }
    Result.setRange(PeekTok.getLocation());
    lexNonComment(PeekTok);
    return false;
  }
  case tok::l_paren: {
    if (!enter(PeekTok))
      return true;
    DepthScope Scope(depth);
    SourceLocation Start = PeekTok.getLocation();
    lexNonComment(PeekTok);
    if (evaluateValue(Result, PeekTok, DT, ValueLive))
      return true;
    // With `)` right after one operand, as in `(defined X)` or `(!defined X)`, DT.state survives
    // and the outer level still sees the test. If an operator follows, the group is more than a
    // test and the state is dropped.
    if (PeekTok.isNot(tok::r_paren)) {
      if (evaluateSubExpr(Result, 1, PeekTok, ValueLive,
                          DT.usedUndefinedIdentifier))
        return true;
      // With a MinPrec of 1, evaluateSubExpr succeeds only in front of a token of precedence 0, so
      // anything but `)` here is the end of the directive.
      if (PeekTok.isNot(tok::r_paren)) {
        diags().Report(PeekTok.getLocation(),
                       diag::err_pp_expected_rparen_expression)
            << Result.range;
        diags().Report(Start, diag::note_pp_matching) << "'('";
        return true;
      }
      DT.state = DefinedTracker::NoDefinedTest;
    }
    Result.setRange(Start, PeekTok.getLocation());
    // Cleared so that `(FOO)(1)` is not reported as a call of an undefined function-like macro.
    Result.identifier = nullptr;
    lexNonComment(PeekTok);
    return false;
  }
  case tok::plus:
  case tok::minus:
  case tok::tilde:
  case tok::exclaim: {
    if (!enter(PeekTok))
      return true;
    DepthScope Scope(depth);
    Token Op = PeekTok;
    lexNonComment(PeekTok);
    if (evaluateValue(Result, PeekTok, DT, ValueLive))
      return true;
    Result.setBegin(Op.getLocation());
    Result.identifier = nullptr;
    switch (Op.getKind()) {
    case tok::minus: {
      // Only the smallest signed value has no negation at its own width: with 64 bits,
      // `-(-9223372036854775807 - 1)` gives the same number back and is reported. An unsigned
      // operand wraps without a report, so `-1u` is 18446744073709551615.
      bool Overflow = !Result.isUnsigned() && Result.value.isMinSignedValue();
      Result.value.negate();
      if (Overflow && ValueLive)
        diags().Report(Op.getLocation(), diag::warn_pp_expr_overflow)
            << Result.range;
      DT.state = DefinedTracker::NoDefinedTest;
      break;
    }
    case tok::tilde:
      Result.value.flipAllBits();
      DT.state = DefinedTracker::NoDefinedTest;
      break;
    case tok::exclaim:
      Result.value = Result.value.isNullValue() ? 1 : 0;
      Result.value.setIsUnsigned(false);
      // `!` turns one kind of test into the other, so `!defined X` ends as SawNotDefined and
      // `!!defined X` as SawDefined again. An operand that was no test stays at NoDefinedTest.
      if (DT.state == DefinedTracker::SawDefined)
        DT.state = DefinedTracker::SawNotDefined;
      else if (DT.state == DefinedTracker::SawNotDefined)
        DT.state = DefinedTracker::SawDefined;
      break;
    default:
      break;
    }
    return false;
  }
  case tok::kw_true:
  case tok::kw_false:
    Result.value = PeekTok.is(tok::kw_true) ? 1 : 0;
    Result.value.setIsUnsigned(false);
    Result.identifier = PeekTok.getIdentifierInfo();
    Result.setRange(PeekTok.getLocation());
    lexNonComment(PeekTok);
    return false;
  // The operand is missing, as in a bare `#if` or in `1 +`. The token is not read past, because
  // the caller must still see the end of the directive to know that no rest of the line is left to
  // discard.
  case tok::eod:
  case tok::r_paren:
    diags().Report(PeekTok.getLocation(),
                   diag::err_pp_expected_value_expression);
    return true;
  default:
    break;
  }

  if (isCharConstantKind(PeekTok.getKind())) {
    if (PeekTok.getFlag(Token::HasUserSuffix))
      diags().Report(PeekTok.getLocation(), diag::err_pp_udl_in_expression)
          << 0;
    ovra::SmallString<32> Buffer;
    bool Invalid = false;
    ovra::StringRef Spelling = PP.getSpelling(PeekTok, Buffer, &Invalid);
    if (Invalid)
      return true;
    CharLiteralParser Literal(Spelling.begin(), Spelling.end(),
                              PeekTok.getLocation(), PP, PeekTok.getKind());
    if (Literal.hadError())
      return true;
    const TargetInfo &TI = PP.getTargetInfo();
    unsigned NumBits;
    bool Unsigned;
    // The constant is built at the width and signedness of its own character type and widened
    // afterwards, so that the extension can follow that type: '\xff' is -1 where plain char is
    // signed and 255 where it is not. Several characters in one constant make a signed int.
    if (Literal.isMultiChar()) {
      NumBits = TI.intBits;
      Unsigned = false;
    } else if (PeekTok.is(tok::utf32_char_constant)) {
      NumBits = TI.getTypeWidth(TI.char32Kind);
      Unsigned = true;
    } else if (PeekTok.is(tok::utf16_char_constant)) {
      NumBits = TI.getTypeWidth(TI.char16Kind);
      Unsigned = true;
    } else if (PeekTok.is(tok::wide_char_constant)) {
      NumBits = TI.getTypeWidth(TI.wideCharKind);
      Unsigned = !TargetInfo::isTypeSigned(TI.wideCharKind);
    } else {
      NumBits = 8;
      Unsigned = !PP.getLangOpts().signedPlainChar;
    }
    if (Literal.isMultiChar())
      Unsigned = false;
    APSInt Val(APInt(NumBits, Literal.getValue()), Unsigned);
    if (NumBits < Result.getBitWidth())
      Val = Val.extend(Result.getBitWidth());
    Result.value = Val;
    Result.value.setIsUnsigned(Unsigned);
    Result.setRange(PeekTok.getLocation());
    lexNonComment(PeekTok);
    return false;
  }

  IdentifierInfo *II = PeekTok.getIdentifierInfo();
  // Punctuators have no identifier, so the null test has to come before the uses of II below.
  if (PeekTok.is(tok::eof) || tok::isStringLiteral(PeekTok.getKind()) ||
      PeekTok.is(tok::angle_string_literal) || !II ||
      tok::isLiteral(PeekTok.getKind())) {
    diags().Report(PeekTok.getLocation(),
                   diag::err_pp_invalid_expression_start);
    return true;
  }
  if (II->getPPKeywordID() == tok::pp_defined)
    return evaluateDefined(Result, PeekTok, DT, ValueLive);
  // Words such as `and` are operators in C++; one found where an operand belongs is an error and
  // not an undefined name.
  if (II->isCPlusPlusOperatorKeyword()) {
    diags().Report(PeekTok.getLocation(),
                   diag::err_pp_invalid_expression_start);
    return true;
  }
  if (ValueLive)
    diags().Report(PeekTok.getLocation(), diag::warn_pp_undef_identifier)
        << II->getName();
  // A name left over after macro expansion counts as 0, as C and C++ prescribe, so `#if FOO`
  // without a definition of FOO is false and not an error. The name is kept in Result.identifier
  // in case a `(` follows.
  Result.value = 0;
  Result.value.setIsUnsigned(false);
  Result.identifier = II;
  Result.setRange(PeekTok.getLocation());
  DT.usedUndefinedIdentifier = true;
  lexNonComment(PeekTok);
  return false;
}

// A `(` straight after a bare name suggests a function-like macro that was not defined, as in
// `HAS(1)`. The message then points at the name instead of the parenthesis.
void Evaluator::diagnoseUnexpectedOperator(PPValue &LHS, Token &Tok) {
  if (Tok.is(tok::l_paren) && LHS.identifier)
    diags().Report(LHS.getRangeBegin(),
                   diag::err_pp_function_like_macro_not_defined)
        << LHS.identifier->getName();
  else
    diags().Report(Tok.getLocation(), diag::err_pp_expected_binary_operator)
        << LHS.range;
}

// Folds operators of precedence MinPrec or higher into LHS, which comes in already evaluated and
// goes out holding the result. On success PeekTok is at a token of lower precedence. For `1 + 2 *
// 3` the loop reads 2, sees that `*` (14) binds tighter than `+` (13), calls itself to turn RHS
// into 6, and then computes 7.
bool Evaluator::evaluateSubExpr(PPValue &LHS, unsigned MinPrec, Token &PeekTok,
                                bool ValueLive, bool &IncludedUndefinedIds) {
  if (!enter(PeekTok))
    return true;
  DepthScope Scope(depth);

  unsigned PeekPrec = getPrecedence(PeekTok.getKind());
  if (PeekPrec == ~0U) {
    diagnoseUnexpectedOperator(LHS, PeekTok);
    return true;
  }

  while (true) {
    if (PeekPrec < MinPrec)
      return false;

    tok::TokenKind Operator = PeekTok.getKind();
    bool RHSIsLive;
    // A left side that already decides the result makes the right side dead, so `0 && 1 / 0`
    // raises no division error. For `?` the right side is the middle operand; the one after the
    // colon gets its own test further down.
    if (Operator == tok::ampamp && LHS.value.isNullValue())
      RHSIsLive = false;
    else if (Operator == tok::pipepipe && !LHS.value.isNullValue())
      RHSIsLive = false;
    else if (Operator == tok::question && LHS.value.isNullValue())
      RHSIsLive = false;
    else
      RHSIsLive = ValueLive;

    SourceLocation OpLoc = PeekTok.getLocation();
    lexNonComment(PeekTok);

    PPValue RHS(LHS.getBitWidth());
    DefinedTracker DT;
    DT.usedUndefinedIdentifier = false;
    if (evaluateValue(RHS, PeekTok, DT, RHSIsLive))
      return true;
    IncludedUndefinedIds = DT.usedUndefinedIdentifier;

    unsigned ThisPrec = PeekPrec;
    PeekPrec = getPrecedence(PeekTok.getKind());
    if (PeekPrec == ~0U) {
      diagnoseUnexpectedOperator(RHS, PeekTok);
      return true;
    }

    // Asking for one level more than the operator's own groups equal precedence to the left: in `1
    // - 2 - 3` the second minus does not start a nested call, which gives (1 - 2) - 3 = -4. After
    // `?` the limit is 3, so the middle operand takes in commas and nested conditionals.
    unsigned RHSPrec = Operator == tok::question ? 3 : ThisPrec + 1;
    if (PeekPrec >= RHSPrec) {
      if (evaluateSubExpr(RHS, RHSPrec, PeekTok, RHSIsLive,
                          IncludedUndefinedIds))
        return true;
      // A successful nested call stops at a token below its own minimum, so the mark for "no
      // operator" cannot turn up here and needs no second test.
      PeekPrec = getPrecedence(PeekTok.getKind());
    }

    APSInt Res(LHS.getBitWidth());
    switch (Operator) {
    // These operators do not bring both sides to a common signedness. A shift takes that of its
    // left side, the logical operators give a signed 0 or 1, comma takes its right side, and a
    // conditional combines its two branches further down.
    case tok::question:
    case tok::lessless:
    case tok::greatergreater:
    case tok::comma:
    case tok::pipepipe:
    case tok::ampamp:
      break;
    default:
      Res.setIsUnsigned(LHS.isUnsigned() || RHS.isUnsigned());
      if (ValueLive && Res.isUnsigned()) {
        // Warns about a negative operand that is about to be read as unsigned. In `-1 < 0u` the
        // left side turns into 18446744073709551615 at 64 bits, so the comparison is false.
        for (int Side = 0; Side != 2; ++Side) {
          PPValue &V = Side ? RHS : LHS;
          if (V.isUnsigned() || !V.value.isNegative())
            continue;
          ovra::SmallString<64> Text;
          V.value.toString(Text);
          Text += " to ";
          APSInt AsUnsigned = V.value;
          AsUnsigned.setIsUnsigned(true);
          AsUnsigned.toString(Text);
          diags().Report(OpLoc, diag::warn_pp_negative_converted_unsigned)
              << Side << Text.str() << LHS.range << RHS.range;
        }
      }
      // The operands are re-marked because the cases below choose signed or unsigned arithmetic by
      // LHS. This has to follow the warning, which needs the original flags.
      LHS.value.setIsUnsigned(Res.isUnsigned());
      RHS.value.setIsUnsigned(Res.isUnsigned());
    }

    bool Overflow = false;
    switch (Operator) {
    default:
      return true;
    case tok::percent:
      // A zero divisor fails the directive only in a live operand. In a dead one the result is set
      // to 0 without dividing, and parsing goes on. Division below does the same.
      if (RHS.value.isNullValue()) {
        if (ValueLive) {
          diags().Report(OpLoc,
                         diag::err_pp_remainder_zero_preprocessor_expression)
              << LHS.range << RHS.range;
          return true;
        }
        Res = 0;
      } else if (LHS.isUnsigned()) {
        Res = LHS.value.urem(RHS.value);
      } else {
        Res = LHS.value.srem(RHS.value);
      }
      break;
    case tok::slash:
      if (RHS.value.isNullValue()) {
        if (ValueLive) {
          diags().Report(OpLoc,
                         diag::err_pp_division_zero_preprocessor_expression)
              << LHS.range << RHS.range;
          return true;
        }
        Res = 0;
      } else if (LHS.isUnsigned()) {
        Res = LHS.value.udiv(RHS.value);
      } else {
        Res = LHS.value.sdiv_ov(RHS.value, Overflow);
      }
      break;
    case tok::star:
      if (Res.isUnsigned())
        Res = LHS.value * RHS.value;
      else
        Res = LHS.value.smul_ov(RHS.value, Overflow);
      break;
    case tok::lessless:
      if (LHS.isUnsigned())
        Res = LHS.value.ushl_ov(RHS.value, Overflow);
      else
        Res = LHS.value.sshl_ov(RHS.value, Overflow);
      Res.setIsUnsigned(LHS.isUnsigned());
      break;
    case tok::greatergreater: {
      // getZExtValue is called only when the count fits in 64 bits. A count of the full width or
      // more is cut to width - 1 and flagged: at 64 bits `1 >> 64` shifts by 63 and gives 0, and
      // `-8 >> 64` gives -1. A negative count has its top bit set, reads as a huge number and is
      // cut as well.
      uint64_t Amt = RHS.value.getActiveBits() > 64 ? ~uint64_t(0)
                                                    : RHS.value.getZExtValue();
      if (Amt >= LHS.getBitWidth()) {
        Overflow = true;
        Amt = LHS.getBitWidth() - 1;
      }
      unsigned A = static_cast<unsigned>(Amt);
      Res = LHS.isUnsigned() ? LHS.value.lshr(A) : LHS.value.ashr(A);
      Res.setIsUnsigned(LHS.isUnsigned());
      break;
    }
    case tok::minus:
      if (Res.isUnsigned()) {
        APInt V = LHS.value;
        V -= RHS.value;
        Res = V;
      } else {
        Res = LHS.value.ssub_ov(RHS.value, Overflow);
      }
      break;
    case tok::plus:
      if (Res.isUnsigned()) {
        APInt V = LHS.value;
        V += RHS.value;
        Res = V;
      } else {
        Res = LHS.value.sadd_ov(RHS.value, Overflow);
      }
      break;
    case tok::lessequal:
      Res = LHS.value <= RHS.value;
      Res.setIsUnsigned(false);
      break;
    case tok::less:
      Res = LHS.value < RHS.value;
      Res.setIsUnsigned(false);
      break;
    case tok::greaterequal:
      Res = LHS.value >= RHS.value;
      Res.setIsUnsigned(false);
      break;
    case tok::greater:
      Res = LHS.value > RHS.value;
      Res.setIsUnsigned(false);
      break;
    case tok::exclaimequal:
      Res = LHS.value != RHS.value;
      Res.setIsUnsigned(false);
      break;
    case tok::equalequal:
      Res = LHS.value == RHS.value;
      Res.setIsUnsigned(false);
      break;
    case tok::amp:
      Res = LHS.value & RHS.value;
      break;
    case tok::caret:
      Res = LHS.value ^ RHS.value;
      break;
    case tok::pipe:
      Res = LHS.value | RHS.value;
      break;
    case tok::ampamp:
      Res = (!LHS.value.isNullValue() && !RHS.value.isNullValue());
      Res.setIsUnsigned(false);
      break;
    case tok::pipepipe:
      Res = (!LHS.value.isNullValue() || !RHS.value.isNullValue());
      Res.setIsUnsigned(false);
      break;
    case tok::comma:
      if (!PP.getLangOpts().LangC99 || ValueLive)
        diags().Report(OpLoc, diag::ext_pp_comma_expr)
            << LHS.range << RHS.range;
      Res = RHS.value;
      break;
    case tok::question: {
      if (PeekTok.isNot(tok::colon)) {
        diags().Report(PeekTok.getLocation(), diag::err_pp_expected_token)
            << "':'" << LHS.range << RHS.range;
        diags().Report(OpLoc, diag::note_pp_matching) << "'?'";
        return true;
      }
      lexNonComment(PeekTok);
      PPValue AfterColon(LHS.getBitWidth());
      DefinedTracker DT2;
      DT2.usedUndefinedIdentifier = false;
      // The reverse of the test made for the middle operand, so at most one branch is live, and
      // neither is when the whole conditional is dead.
      bool AfterColonLive = ValueLive && LHS.value.isNullValue();
      if (evaluateValue(AfterColon, PeekTok, DT2, AfterColonLive))
        return true;
      // A minimum of 4 includes `?` itself, so conditionals group to the right: in `0 ? 1 : 0 ? 2
      // : 3` the second one is the operand after the first colon, and the result is 3. A comma (3)
      // is left for the caller.
      if (evaluateSubExpr(AfterColon, 4, PeekTok, AfterColonLive,
                          IncludedUndefinedIds))
        return true;
      Res = !LHS.value.isNullValue() ? RHS.value : AfterColon.value;
      // One unsigned branch makes the result unsigned, whichever branch is chosen: `(1 ? -1 : 0u)
      // > 0` is true.
      Res.setIsUnsigned(RHS.isUnsigned() || AfterColon.isUnsigned());
      RHS.setEnd(AfterColon.getRangeEnd());
      PeekPrec = getPrecedence(PeekTok.getKind());
      break;
    }
    // Reached only with a MinPrec of 1, that is inside parentheses, as in `(1 : 2)`. At the top
    // level a stray colon ends the loop instead, and EvaluateDirectiveExpression reports it as
    // text after the expression.
    case tok::colon:
      diags().Report(OpLoc, diag::err_pp_colon_without_question)
          << LHS.range << RHS.range;
      return true;
    }

    if (Overflow && ValueLive)
      diags().Report(OpLoc, diag::warn_pp_expr_overflow)
          << LHS.range << RHS.range;

    bool ResUnsigned = Res.isUnsigned();
    LHS.value = Res;
    LHS.value.setIsUnsigned(ResUnsigned);
    LHS.setEnd(RHS.getRangeEnd());
    RHS.identifier = nullptr;
  }
}

Preprocessor::ConditionOutcome
Preprocessor::EvaluateDirectiveExpression(IdentifierInfo *&IfNDefMacro) {
  // The flags are copied in the initializer, before they are overwritten below, and the destructor
  // puts them back on each of the return paths.
  struct Restore {
    bool &A, &B;
    bool SavedA, SavedB;
    ~Restore() {
      A = SavedA;
      B = SavedB;
    }
  } RestoreFlags{inDirectiveCondition, macroExpansionDisabled,
                 inDirectiveCondition, macroExpansionDisabled};
  inDirectiveCondition = true;
  macroExpansionDisabled = false;

  Evaluator E(*this);
  Token Tok;
  E.lexNonComment(Tok);

  PPValue ResVal(target->getTypeWidth(target->intMaxKind));
  DefinedTracker DT;
  DT.usedUndefinedIdentifier = false;
  if (E.evaluateValue(ResVal, Tok, DT, true)) {
    // At the end of the directive there is nothing left to discard, and discarding would eat the
    // next line. A failed evaluation counts as a false condition.
    if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
      DiscardUntilEndOfDirective();
    return {false, DT.usedUndefinedIdentifier};
  }

  // One operand was the whole condition. IfNDefMacro is set only here, because a longer condition
  // such as `!defined X && Y` does not depend on X alone; otherwise it keeps the caller's value.
  if (Tok.is(tok::eod) || Tok.is(tok::eof)) {
    if (DT.state == DefinedTracker::SawNotDefined)
      IfNDefMacro = DT.macroName;
    return {!ResVal.value.isNullValue(), DT.usedUndefinedIdentifier};
  }

  // The minimum of 4 starts at `?`, so a comma outside parentheses, as in `#if 1, 2`, is not
  // folded but reported below.
  if (E.evaluateSubExpr(ResVal, 4, Tok, true, DT.usedUndefinedIdentifier)) {
    if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
      DiscardUntilEndOfDirective();
    return {false, DT.usedUndefinedIdentifier};
  }

  // Extra text is an error, but the value computed before it still decides the condition.
  if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof)) {
    diagnostics->Report(Tok.getLocation(),
                        diag::err_pp_expected_eol_expression);
    DiscardUntilEndOfDirective();
  }
  return {!ResVal.value.isNullValue(), DT.usedUndefinedIdentifier};
}
