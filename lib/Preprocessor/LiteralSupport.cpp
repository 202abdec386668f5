//===- LiteralSupport.cpp - Meaning of literal tokens ---------------------===//

#include "Preprocessor/LiteralSupport.h"

#include "Basic/CharInfo.h"
#include "Basic/Diagnostic.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Foundation/APInt.h"
#include "Foundation/ConvertUTF.h"
#include "Lexer/Lexer.h"
#include "Lexer/Token.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/TargetInfo.h"

#include <cstring>

using namespace tresk;

// Turns the spelling of numeric, character and string tokens into values and reports malformed
// input on the way. Numeric literals are scanned once, in the constructor, by methods that share
// one cursor; the scan leaves a base, a digit range and suffix flags from which GetIntegerValue
// later computes a number. Character and string literals share the escape decoders, which move the
// caller's pointer past what they read. String parsing sizes its buffer in a first pass over the
// tokens and fills it in a second. Errors that spoil a result set a failed flag, which callers
// must test before using the value.
static int hexDigitValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

/// Width in bits of one character of a literal of Kind.
static unsigned getCharWidth(tok::TokenKind Kind, const TargetInfo &Target) {
  // Wide, UTF-16 and UTF-32 kinds take their width from the target, so the same wide literal may
  // need a different unit size on another target. Plain and UTF-8 literals fall to the default.
  switch (Kind) {
  case tok::wide_char_constant:
  case tok::wide_string_literal:
    return Target.getTypeWidth(Target.wideCharKind);
  case tok::utf16_char_constant:
  case tok::utf16_string_literal:
    return Target.getTypeWidth(Target.char16Kind);
  case tok::utf32_char_constant:
  case tok::utf32_string_literal:
    return Target.getTypeWidth(Target.char32Kind);
  default:
    return 8;
  }
}

// The offsets are positions in the token's spelling, and the lexer maps them back to the source,
// where the same characters can take more room, for example around a line splice. RangeBegin and
// RangeEnd must point into the buffer that starts at TokBegin, in that order, since the
// differences are cast to unsigned.
static CharSourceRange
makeCharRange(const SourceManager &SM, const LangOptions &Features,
              SourceLocation TokLoc, const char *TokBegin,
              const char *RangeBegin, const char *RangeEnd) {
  SourceLocation Begin = Lexer::AdvanceToTokenCharacter(
      TokLoc, static_cast<unsigned>(RangeBegin - TokBegin), SM, Features);
  SourceLocation End = Lexer::AdvanceToTokenCharacter(
      Begin, static_cast<unsigned>(RangeEnd - RangeBegin), SM, Features);
  return CharSourceRange::getCharRange(Begin, End);
}

namespace {
/// Where a helper reports: the token's location and source manager.
struct TokenPlace {
  SourceLocation Loc;
  const SourceManager &SM;
};
} // namespace

/// A report at the character RangeBegin of the token, highlighting
/// [RangeBegin, RangeEnd).
static DiagnosticBuilder Diag(DiagnosticsEngine *Diags,
                              const LangOptions &Features, TokenPlace Place,
                              const char *TokBegin, const char *RangeBegin,
                              const char *RangeEnd, unsigned DiagID) {
  // Diags is used without a null check here, so each caller tests it first. The builder is
  // returned so that the caller can still stream message arguments after the range.
  SourceLocation Begin = Lexer::AdvanceToTokenCharacter(
      Place.Loc, static_cast<unsigned>(RangeBegin - TokBegin), Place.SM,
      Features);
  DiagnosticBuilder Builder = Diags->Report(Begin, DiagID);
  Builder << makeCharRange(Place.SM, Features, Place.Loc, TokBegin, RangeBegin,
                           RangeEnd);
  return Builder;
}

// Appends Text to Buf with each UCN replaced by its UTF-8 bytes. A backslash is taken to start a
// UCN without further checks and nothing is reported, so Text has to be a suffix the lexer has
// already accepted.
void tresk::expandUCNs(ovra::SmallVectorImpl<char> &Buf, ovra::StringRef Text) {
  for (size_t I = 0, E = Text.size(); I < E;) {
    if (Text[I] != '\\') {
      Buf.push_back(Text[I++]);
      continue;
    }
    // The index test keeps the look at the letter inside Text when the backslash is the last
    // character. A 'u' announces four digits; otherwise eight are assumed.
    size_t Len = Text[I + 1 < E ? I + 1 : I] == 'u' ? 4 : 8;
    size_t P = I + 2;
    uint32_t CodePoint = 0;
    for (size_t N = 0; N < Len && P < E; ++N, ++P)
      CodePoint =
          CodePoint * 16 + static_cast<uint32_t>(hexDigitValue(Text[P]));
    char Out[4];
    char *OutPtr = Out;
    ovra::ConvertCodePointToUTF8(CodePoint, OutPtr);
    Buf.append(Out, OutPtr);
    // P already stands after the last digit read, so the scan resumes with the character behind
    // the name.
    I = P;
  }
}

/// Decodes the escape at ThisTokBuf (a backslash that does not start a UCN).
static unsigned ProcessCharEscape(const char *ThisTokBegin,
                                  const char *&ThisTokBuf,
                                  const char *ThisTokEnd, bool &HadError,
                                  TokenPlace Place, unsigned CharWidth,
                                  DiagnosticsEngine *Diags,
                                  const LangOptions &Features) {
  // The start is kept for the reports, whose range runs from the backslash to wherever ThisTokBuf
  // has got to. ThisTokBuf is a reference, so the caller's loop resumes after the escape. The
  // result is a code unit value for a unit of CharWidth bits, not yet stored anywhere.
  const char *EscapeBegin = ThisTokBuf;
  ++ThisTokBuf;
  if (ThisTokBuf == ThisTokEnd) {
    // A backslash with nothing after it: no lexed literal ends like this,
    // so the spelling is not one to trust.
    HadError = true;
    return '\\';
  }
  unsigned ResultChar = static_cast<unsigned>(
      static_cast<int>(static_cast<signed char>(*ThisTokBuf++)));
  switch (ResultChar) {
  case '\\':
  case '\'':
  case '"':
  case '?':
    break;
  case 'a':
    ResultChar = 7;
    break;
  case 'b':
    ResultChar = 8;
    break;
  case 'e':
  case 'E':
    if (Diags)
      Diag(Diags, Features, Place, ThisTokBegin, EscapeBegin, ThisTokBuf,
           diag::ext_pp_nonstandard_escape)
          << (ResultChar == 'e' ? "e" : "E");
    ResultChar = 27;
    break;
  case 'f':
    ResultChar = 12;
    break;
  case 'n':
    ResultChar = 10;
    break;
  case 'r':
    ResultChar = 13;
    break;
  case 't':
    ResultChar = 9;
    break;
  case 'v':
    ResultChar = 11;
    break;
  case 'x': {
    ResultChar = 0;
    // At least one digit is required. Without one the result stays 0 and HadError is set whether
    // or not there is a diagnostics engine, so silent and reporting parses agree.
    if (ThisTokBuf == ThisTokEnd || !isHexDigit(*ThisTokBuf)) {
      if (Diags)
        Diag(Diags, Features, Place, ThisTokBegin, EscapeBegin, ThisTokBuf,
             diag::err_pp_hex_escape_no_digits)
            << "x";
      HadError = true;
      break;
    }
    bool Overflow = false;
    // There is no limit on the number of hex digits: the loop takes each one up to the first other
    // character or the end of the token.
    for (; ThisTokBuf != ThisTokEnd; ++ThisTokBuf) {
      int Digit = hexDigitValue(*ThisTokBuf);
      if (Digit < 0)
        break;
      // If any of the top four bits is set, the multiplication by 16 below pushes it out of the
      // 32-bit value. The test must come before the multiplication, because afterwards the lost
      // bits can't be seen.
      if (ResultChar & 0xF0000000u)
        Overflow = true;
      ResultChar = ResultChar * 16 + static_cast<unsigned>(Digit);
    }
    // A shift of a 32-bit value by 32 is undefined, hence the test for width 32 first; at that
    // width the loop above has already caught overflow. With 8-bit units \x1FF gives 0x1FF, the
    // shift leaves 1, and the mask keeps 0xFF.
    if (CharWidth != 32 && (ResultChar >> CharWidth) != 0) {
      Overflow = true;
      ResultChar &= ~0u >> (32 - CharWidth);
    }
    if (Overflow && Diags)
      Diag(Diags, Features, Place, ThisTokBegin, EscapeBegin, ThisTokBuf,
           diag::err_pp_escape_out_of_range)
          << 0;
    break;
  }
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7': {
    // Steps back onto the first digit so that the loop reads it like the others. The do-while is
    // sound because the case label has already proved that this character is an octal digit.
    --ThisTokBuf;
    ResultChar = 0;
    unsigned NumDigits = 0;
    // At most three digits belong to the escape, so \1234 yields 0123 octal, which is 83, and the
    // '4' is left as an ordinary character.
    do {
      ResultChar = ResultChar * 8 + static_cast<unsigned>(*ThisTokBuf++ - '0');
      ++NumDigits;
    } while (ThisTokBuf != ThisTokEnd && NumDigits < 3 && *ThisTokBuf >= '0' &&
             *ThisTokBuf <= '7');
    // Three octal digits reach at most 511, so this can trigger for 8-bit units: \777 is 511 and
    // is cut to 255.
    if (CharWidth != 32 && (ResultChar >> CharWidth) != 0) {
      if (Diags)
        Diag(Diags, Features, Place, ThisTokBegin, EscapeBegin, ThisTokBuf,
             diag::err_pp_escape_out_of_range)
            << 1;
      ResultChar &= ~0u >> (32 - CharWidth);
    }
    break;
  }
  // These characters stand for themselves, with an extension report instead of the unknown-escape
  // one used in the default case.
  case '(':
  case '{':
  case '[':
  case '%':
    if (Diags)
      Diag(Diags, Features, Place, ThisTokBegin, EscapeBegin, ThisTokBuf,
           diag::ext_pp_nonstandard_escape)
          << std::string(1, static_cast<char>(ResultChar));
    break;
  // An unknown escape yields the character after the backslash and is not treated as a failure.
  // Without a diagnostics engine there is nothing more to do.
  default:
    if (!Diags)
      break;
    // A character that can't be printed is shown by its hex value in the message instead.
    if (isPrintable(static_cast<unsigned char>(ResultChar))) {
      Diag(Diags, Features, Place, ThisTokBegin, EscapeBegin, ThisTokBuf,
           diag::ext_pp_unknown_escape)
          << std::string(1, static_cast<char>(ResultChar));
    } else {
      char Hex[16];
      std::snprintf(Hex, sizeof(Hex), "x%X", ResultChar);
      Diag(Diags, Features, Place, ThisTokBegin, EscapeBegin, ThisTokBuf,
           diag::ext_pp_unknown_escape)
          << std::string(Hex);
    }
    break;
  }
  return ResultChar;
}

/// Reads the \u or \U name at ThisTokBuf; false when it is not valid here.
static bool ProcessUCNEscape(const char *ThisTokBegin, const char *&ThisTokBuf,
                             const char *ThisTokEnd, uint32_t &UcnVal,
                             unsigned short &UcnLen, TokenPlace Place,
                             DiagnosticsEngine *Diags,
                             const LangOptions &Features) {
  // The caller has already seen the backslash and a 'u' or 'U', which is what makes the jump by
  // two and the look back at the letter valid. UcnVal must come in as 0, since digits are
  // accumulated onto it. On failure ThisTokBuf has still moved on, so the caller's loop makes
  // progress.
  const char *UcnBegin = ThisTokBuf;
  ThisTokBuf += 2;
  char Letter = ThisTokBuf[-1];

  if (ThisTokBuf == ThisTokEnd || !isHexDigit(*ThisTokBuf)) {
    if (Diags)
      Diag(Diags, Features, Place, ThisTokBegin, UcnBegin, ThisTokBuf,
           diag::err_pp_hex_escape_no_digits)
          << std::string(1, Letter);
    return false;
  }
  UcnLen = Letter == 'u' ? 4 : 8;
  unsigned short Count = 0;
  for (; Count < UcnLen && ThisTokBuf != ThisTokEnd; ++ThisTokBuf, ++Count) {
    int Digit = hexDigitValue(*ThisTokBuf);
    if (Digit < 0)
      break;
    UcnVal = UcnVal * 16 + static_cast<uint32_t>(Digit);
  }
  if (Count < UcnLen) {
    if (Diags)
      Diag(Diags, Features, Place, ThisTokBegin, UcnBegin, ThisTokBuf,
           diag::err_pp_ucn_incomplete);
    return false;
  }

  // Unicode ends at 0x10FFFF, and 0xD800 to 0xDFFF are surrogates, which are not characters
  // themselves. This rejection holds in every language mode.
  if (UcnVal >= 0x110000 || (UcnVal >= 0xD800 && UcnVal <= 0xDFFF)) {
    if (Diags)
      Diag(Diags, Features, Place, ThisTokBegin, UcnBegin, ThisTokBuf,
           diag::err_ucn_escape_invalid);
    return false;
  }

  if (UcnVal < 0xA0 && UcnVal != 0x24 && UcnVal != 0x40 && UcnVal != 0x60) {
    bool Cxx11 = Features.LangCxx11;
    if (Diags) {
      if (UcnVal >= 0x20 && UcnVal < 0x7F)
        Diag(Diags, Features, Place, ThisTokBegin, UcnBegin, ThisTokBuf,
             Cxx11 ? diag::warn_pp_cxx98_compat_ucn_basic
                   : diag::err_ucn_escape_basic_charset)
            << std::string(1, static_cast<char>(UcnVal));
      else
        Diag(Diags, Features, Place, ThisTokBegin, UcnBegin, ThisTokBuf,
             Cxx11 ? diag::warn_pp_cxx98_compat_ucn_control
                   : diag::err_ucn_control_character);
    }
    // Kept outside the test of Diags so that the verdict doesn't depend on whether anything is
    // reported.
    if (!Cxx11)
      return false;
  }

  if (!Features.LangCxx && !Features.LangC99 && Diags)
    Diag(Diags, Features, Place, ThisTokBegin, UcnBegin, ThisTokBuf,
         diag::ext_pp_ucn_c89);
  return true;
}

/// Stores the UCN at ThisTokBuf into the string result in units of
/// CharByteWidth bytes.
static void EncodeUCNEscape(const char *ThisTokBegin, const char *&ThisTokBuf,
                            const char *ThisTokEnd, char *&ResultBuf,
                            bool &HadError, TokenPlace Place,
                            unsigned CharByteWidth, DiagnosticsEngine *Diags,
                            const LangOptions &Features) {
  // Both start at zero because ProcessUCNEscape adds digits to the value it is given. When it
  // fails, nothing is written and ResultBuf stays put, while ThisTokBuf has already moved past
  // what was read.
  uint32_t UcnVal = 0;
  unsigned short UcnLen = 0;
  if (!ProcessUCNEscape(ThisTokBegin, ThisTokBuf, ThisTokEnd, UcnVal, UcnLen,
                        Place, Diags, Features)) {
    HadError = true;
    return;
  }

  // Units are copied with memcpy because ResultBuf is a char pointer with no promise of alignment
  // for wider types. They are stored in the byte order of the host.
  if (CharByteWidth == 4) {
    uint32_t Unit = UcnVal;
    std::memcpy(ResultBuf, &Unit, 4);
    ResultBuf += 4;
    return;
  }
  if (CharByteWidth == 2) {
    if (UcnVal <= 0xFFFF) {
      uint16_t Unit = static_cast<uint16_t>(UcnVal);
      std::memcpy(ResultBuf, &Unit, 2);
      ResultBuf += 2;
      return;
    }
    // Above 0xFFFF a UTF-16 literal needs a surrogate pair. For U+1F600, subtracting 0x10000
    // leaves 0xF600, whose upper part 0x3D gives 0xD83D, and the low ten bits 0x200 give 0xDC00 |
    // 0x200 = 0xDE00. The low half can use the unreduced value, as the subtraction doesn't touch
    // those ten bits.
    uint16_t High = static_cast<uint16_t>(((UcnVal - 0x10000) >> 10) + 0xD800);
    uint16_t Low = static_cast<uint16_t>((UcnVal & 0x3FF) | 0xDC00);
    std::memcpy(ResultBuf, &High, 2);
    std::memcpy(ResultBuf + 2, &Low, 2);
    ResultBuf += 4;
    return;
  }

  unsigned BytesToWrite =
      UcnVal < 0x80 ? 1 : UcnVal < 0x800 ? 2 : UcnVal < 0x10000 ? 3 : 4;
  static const unsigned char FirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
  // The bytes are written from last to first, so the pointer first jumps to the end of the
  // sequence. Each fallthrough case stores six bits as a continuation byte, and case 1 adds the
  // lead mark. U+20AC takes three bytes: 0xAC, then 0x82, then 0x02 | 0xE0 = 0xE2, which read
  // forwards are E2 82 AC.
  ResultBuf += BytesToWrite;
  switch (BytesToWrite) {
  case 4:
    *--ResultBuf = static_cast<char>((UcnVal | 0x80) & 0xBF);
    UcnVal >>= 6;
    [[fallthrough]];
  case 3:
    *--ResultBuf = static_cast<char>((UcnVal | 0x80) & 0xBF);
    UcnVal >>= 6;
    [[fallthrough]];
  case 2:
    *--ResultBuf = static_cast<char>((UcnVal | 0x80) & 0xBF);
    UcnVal >>= 6;
    [[fallthrough]];
  case 1:
    *--ResultBuf = static_cast<char>(UcnVal | FirstByteMark[BytesToWrite]);
  }
  // The backward writes have returned the pointer to the first byte, so it has to be advanced
  // again.
  ResultBuf += BytesToWrite;
}

//===----------------------------------------------------------------------===//
// Numeric literals
//===----------------------------------------------------------------------===//

NumericLiteralParser::NumericLiteralParser(ovra::StringRef Spelling,
                                           SourceLocation TokLoc,
                                           Preprocessor &PP)
    : preprocessor(PP), tokenStart(Spelling.begin()), tokenEnd(Spelling.end()),
      failed(false), unsignedSuffix(false), longSuffix(false),
      longLongSuffix(false), halfSuffix(false), floatSuffix(false),
      imaginarySuffix(false), float16Suffix(false), float128Suffix(false) {
  // The positions all start at the token start, so they are valid even when parsing gives up
  // early. For a decimal number digitsStart stays here; the prefixed and octal forms move it.
  digitsStart = cursor = suffixStart = tokenStart;
  if (tokenStart == tokenEnd) {
    failed = true;
    return;
  }
  // A leading zero may open a hex, binary, octal or decimal floating literal, so the base can't be
  // settled yet.
  if (*cursor == '0') {
    ParseNumberStartingWithZero(TokLoc);
  } else {
    base = 10;
    cursor = SkipDigits(cursor);
    if (cursor != tokenEnd)
      ParseDecimalOrOctalCommon(TokLoc);
  }
  // After an error the cursor may stand in the middle of the number, and reading a suffix from
  // there would only add misleading reports.
  if (failed)
    return;
  // This fixes the end of the digit range that GetIntegerValue reads. It must be set before
  // parseSuffix, which moves the cursor on. The separator check then catches a trailing one such
  // as 10', because the skipping methods accept separators anywhere.
  suffixStart = cursor;
  checkSeparator(TokLoc, cursor, DigitRunEnd);
  parseSuffix(TokLoc);
}

// Pos has to lie within the token's spelling. An empty A and a negative B or C mean that the
// argument is absent and is not streamed, so an index of 0 still counts as an argument.
void NumericLiteralParser::report(const char *Pos, SourceLocation TokLoc,
                                  unsigned DiagID, ovra::StringRef A, int B,
                                  int C) {
  SourceLocation Loc = Lexer::AdvanceToTokenCharacter(
      TokLoc, static_cast<unsigned>(Pos - tokenStart),
      preprocessor.getSourceManager(), preprocessor.getLangOpts());
  DiagnosticBuilder DB = preprocessor.getDiagnostics().Report(Loc, DiagID);
  if (!A.empty())
    DB << A;
  if (B >= 0)
    DB << B;
  if (C >= 0)
    DB << C;
}

// The four skipping methods share a pattern: they stop at tokenEnd or at the first character that
// is neither a digit of their base nor a separator. They accept misplaced separators without
// complaint and leave those to checkSeparator.
const char *NumericLiteralParser::SkipHexDigits(const char *Ptr) {
  while (Ptr != tokenEnd && (isHexDigit(*Ptr) || *Ptr == '\''))
    ++Ptr;
  return Ptr;
}
const char *NumericLiteralParser::SkipOctalDigits(const char *Ptr) {
  while (Ptr != tokenEnd && ((*Ptr >= '0' && *Ptr <= '7') || *Ptr == '\''))
    ++Ptr;
  return Ptr;
}
const char *NumericLiteralParser::SkipDigits(const char *Ptr) {
  while (Ptr != tokenEnd && (isDigit(*Ptr) || *Ptr == '\''))
    ++Ptr;
  return Ptr;
}
const char *NumericLiteralParser::SkipBinaryDigits(const char *Ptr) {
  while (Ptr != tokenEnd && (*Ptr == '0' || *Ptr == '1' || *Ptr == '\''))
    ++Ptr;
  return Ptr;
}

// At the end of a run the character before Pos is examined, at the start the one at Pos itself.
// Thus 1'.5 is caught with Pos at the period, and 1.'5 with Pos just after it. The early returns
// keep the access inside the token.
void NumericLiteralParser::checkSeparator(SourceLocation TokLoc,
                                          const char *Pos,
                                          CheckSeparatorKind IsAfterDigits) {
  if (IsAfterDigits == DigitRunEnd) {
    if (Pos == tokenStart)
      return;
    --Pos;
  } else if (Pos == tokenEnd) {
    return;
  }
  if (*Pos == '\'') {
    report(Pos, TokLoc, diag::err_pp_digit_separator_position, "",
           IsAfterDigits == DigitRunEnd ? 1 : 0);
    failed = true;
  }
}

// The cursor must not be at tokenEnd on entry, since it is read at once; both callers check that.
void NumericLiteralParser::ParseDecimalOrOctalCommon(SourceLocation TokLoc) {
  // A letter from a to f directly after the digits is reported as a bad digit, as is an 8 or 9 in
  // an octal number. 'e' is let through because it may begin an exponent.
  if (isHexDigit(*cursor) && *cursor != 'e' && *cursor != 'E') {
    report(cursor, TokLoc, diag::err_pp_invalid_digit,
           ovra::StringRef(cursor, 1), base == 8 ? 1 : 0);
    failed = true;
    return;
  }

  if (*cursor == '.') {
    checkSeparator(TokLoc, cursor, DigitRunEnd);
    ++cursor;
    // A period makes the literal decimal even if it began with a zero: 010.5 is ten and a half,
    // not an octal number with a fraction.
    base = 10;
    periodSeen = true;
    checkSeparator(TokLoc, cursor, DigitRunStart);
    cursor = SkipDigits(cursor);
  }
  if (cursor != tokenEnd && (*cursor == 'e' || *cursor == 'E')) {
    base = 10;
    if (!ParseExponent(TokLoc))
      return;
  }
}

// Expects the cursor on the exponent letter and leaves it after the exponent digits. It serves
// decimal and hex floats alike and doesn't touch base, which is why the decimal caller sets it to
// 10 beforehand.
bool NumericLiteralParser::ParseExponent(SourceLocation TokLoc) {
  checkSeparator(TokLoc, cursor, DigitRunEnd);
  const char *Exponent = cursor;
  ++cursor;
  exponentSeen = true;
  if (cursor != tokenEnd && (*cursor == '+' || *cursor == '-'))
    ++cursor;
  const char *First = cursor;
  cursor = SkipDigits(cursor);
  if (!containsDigits(First, cursor)) {
    // The separator check above may already have reported something, and a second message for the
    // same spot would add nothing.
    if (!failed)
      report(Exponent, TokLoc, diag::err_pp_exponent_has_no_digits);
    failed = true;
    return false;
  }
  checkSeparator(TokLoc, First, DigitRunStart);
  return true;
}

void NumericLiteralParser::ParseNumberStartingWithZero(SourceLocation TokLoc) {
  ++cursor;
  // Zero stands in for a character beyond the end of the token, and it matches none of the prefix
  // tests below.
  char Next = cursor != tokenEnd ? *cursor : 0;
  char After = cursor != tokenEnd && cursor + 1 != tokenEnd ? cursor[1] : 0;
  const LangOptions &LO = preprocessor.getLangOpts();

  // The prefix counts only if a hex digit or a period follows. A bare 0x is therefore read as the
  // number 0, and the x is left for parseSuffix to judge.
  if ((Next == 'x' || Next == 'X') && (After == '.' || isHexDigit(After))) {
    ++cursor;
    digitsStart = cursor;
    base = 16;
    const char *IntStart = cursor;
    cursor = SkipHexDigits(cursor);
    bool HasIntDigits = containsDigits(IntStart, cursor);
    bool HasFracDigits = false;
    if (cursor != tokenEnd && *cursor == '.') {
      ++cursor;
      periodSeen = true;
      const char *FracStart = cursor;
      cursor = SkipHexDigits(cursor);
      HasFracDigits = containsDigits(FracStart, cursor);
      // Digits are needed on at least one side of the period: 0x1.p0 and 0x.8p0 pass this test,
      // while 0x.p0 fails it.
      if (!HasIntDigits && !HasFracDigits) {
        report(cursor, TokLoc, diag::err_pp_hex_float_incomplete, "",
               LO.LangCxx ? 1 : 0, 1);
        failed = true;
        return;
      }
      checkSeparator(TokLoc, FracStart, DigitRunStart);
    }
    // The exponent is what completes a hex float. With a period but no 'p', as in 0x1.8, the
    // literal is rejected below, while a hex number with neither is an ordinary integer.
    if (cursor != tokenEnd && (*cursor == 'p' || *cursor == 'P')) {
      if (!ParseExponent(TokLoc))
        return;
      if (!LO.hexFloatAllowed)
        report(tokenStart, TokLoc,
               LO.LangCxx ? diag::ext_pp_cxx17_hex_float
                          : diag::ext_pp_c99_hex_float);
      else if (LO.LangCxx17)
        report(tokenStart, TokLoc, diag::warn_pp_cxx14_compat_hex_float);
    } else if (periodSeen) {
      report(cursor, TokLoc, diag::err_pp_hex_float_incomplete, "",
             LO.LangCxx ? 1 : 0, 0);
      failed = true;
    }
    return;
  }

  // As with hex, the prefix needs a digit of its base behind it. The report is made for every
  // binary literal; the language mode merely selects which one.
  if ((Next == 'b' || Next == 'B') && (After == '0' || After == '1')) {
    report(tokenStart, TokLoc,
           LO.LangCxx14 ? diag::warn_pp_cxx98_compat_binary_literal
                        : LO.LangCxx ? diag::ext_pp_cxx14_binary_literal
                                     : diag::ext_pp_gnu_binary_literal);
    ++cursor;
    digitsStart = cursor;
    base = 2;
    cursor = SkipBinaryDigits(cursor);
    // SkipBinaryDigits stops at the first other digit, so in 0b102 the '2' is found here and named
    // in the error.
    if (cursor != tokenEnd && isHexDigit(*cursor)) {
      report(cursor, TokLoc, diag::err_pp_invalid_digit,
             ovra::StringRef(cursor, 1), 2);
      failed = true;
    }
    return;
  }

  base = 8;
  // The leading zero is left out of the digit range. The literal 0 therefore has an empty range,
  // from which GetIntegerValue computes 0.
  digitsStart = cursor;
  cursor = SkipOctalDigits(cursor);
  if (cursor == tokenEnd)
    return;
  // An 8 or 9 is legal if the number turns out to be floating. For 089.5 the skip reaches the
  // period and the base becomes 10. For 089 it reaches the end, so the cursor returns to the 8 and
  // the call below reports that digit.
  if (isDigit(*cursor)) {
    const char *Bad = cursor;
    cursor = SkipDigits(cursor);
    if (cursor != tokenEnd &&
        (*cursor == '.' || *cursor == 'e' || *cursor == 'E'))
      base = 10;
    else
      cursor = Bad;
  }
  ParseDecimalOrOctalCommon(TokLoc);
}

// Reads suffix letters one by one. Inside the switch, continue accepts a letter and moves on,
// while break means it doesn't fit and ends the scan with the cursor still on it. Whether the
// cursor reached tokenEnd is thus the sign of a standard suffix.
void NumericLiteralParser::parseSuffix(SourceLocation TokLoc) {
  const LangOptions &LO = preprocessor.getLangOpts();
  bool IsFloating = isFloatingLiteral();
  for (; cursor != tokenEnd; ++cursor) {
    switch (*cursor) {
    case 'f':
    case 'F':
      if (!IsFloating || longSuffix || halfSuffix || floatSuffix ||
          float128Suffix)
        break;
      // Tests for three remaining characters before looking two ahead. Two are skipped here and
      // the loop's increment takes the third, so 1.0f16 ends exactly at tokenEnd.
      if (tokenEnd - cursor >= 3 && cursor[1] == '1' && cursor[2] == '6') {
        cursor += 2;
        float16Suffix = true;
      } else {
        floatSuffix = true;
      }
      continue;
    case 'h':
    case 'H':
      if (!LO.halfSuffixAllowed || !IsFloating || longSuffix || halfSuffix ||
          floatSuffix)
        break;
      halfSuffix = true;
      continue;
    case 'q':
    case 'Q':
      if (!IsFloating || longSuffix || halfSuffix || floatSuffix ||
          float128Suffix)
        break;
      float128Suffix = true;
      continue;
    case 'u':
    case 'U':
      if (IsFloating || unsignedSuffix)
        break;
      unsignedSuffix = true;
      continue;
    case 'l':
    case 'L':
      if (longSuffix || longLongSuffix || halfSuffix || floatSuffix ||
          float128Suffix)
        break;
      // The two letters must have the same case. In 10lL the first sets longSuffix, the second is
      // refused because of it, and the suffix counts as invalid unless it is a user-defined one.
      if (cursor + 1 != tokenEnd && cursor[1] == cursor[0]) {
        if (IsFloating)
          break;
        longLongSuffix = true;
        ++cursor;
      } else {
        longSuffix = true;
      }
      continue;
    case 'i':
    case 'I':
      if (LO.MicrosoftExtensions) {
        if (longSuffix || longLongSuffix)
          break;
        if (!IsFloating && cursor + 1 != tokenEnd) {
          unsigned Bits = 0;
          unsigned Len = 0;
          ovra::StringRef Rest(cursor + 1,
                               static_cast<size_t>(tokenEnd - cursor - 1));
          if (Rest.startswith("8")) {
            Bits = 8;
            Len = 1;
          } else if (Rest.startswith("16")) {
            Bits = 16;
            Len = 2;
          } else if (Rest.startswith("32")) {
            Bits = 32;
            Len = 2;
          } else if (Rest.startswith("64")) {
            Bits = 64;
            Len = 2;
          }
          if (Bits) {
            sizedIntegerBits = static_cast<uint8_t>(Bits);
            // Moves past the 'i' and the width digits: for 5i64 that is 1 + 2 characters. The jump
            // avoids the loop's increment, which would step beyond the end, and the fallthrough
            // into the imaginary suffix.
            cursor += Len + 1;
            goto ScanDone;
          }
        }
      }
      [[fallthrough]];
    case 'j':
    case 'J':
      if (imaginarySuffix)
        break;
      imaginarySuffix = true;
      continue;
    default:
      break;
    }
    break;
  }
ScanDone:

  // A fully consumed suffix is a standard one and needs no further work. An imaginary suffix still
  // goes on, because the same letters may also name a user-defined suffix.
  if (cursor == tokenEnd && !imaginarySuffix)
    return;

  // The whole suffix is examined from its first letter, not just the part where the scan stopped,
  // since the letters accepted so far may belong to a longer user-defined name.
  ovra::StringRef Suffix(suffixStart,
                         static_cast<size_t>(tokenEnd - suffixStart));
  userSuffix.clear();
  expandUCNs(userSuffix, Suffix);
  if (isValidUDSuffix(LO, userSuffix)) {
    // Letters at the front of a user-defined suffix may have been taken for standard ones, and the
    // flags they set must not survive. With an imaginary suffix the flags are kept beside
    // hasUserSuffix.
    if (!imaginarySuffix) {
      unsignedSuffix = longSuffix = longLongSuffix = false;
      halfSuffix = floatSuffix = float16Suffix = float128Suffix = false;
      sizedIntegerBits = 0;
    }
    hasUserSuffix = true;
    return;
  }
  if (cursor == tokenEnd)
    return;
  report(suffixStart, TokLoc, diag::err_pp_invalid_suffix, Suffix,
         IsFloating ? 1 : 0);
  failed = true;
}

bool NumericLiteralParser::isValidUDSuffix(const LangOptions &LangOpts,
                                           ovra::StringRef Suffix) {
  return isValidNumericUDSuffix(LangOpts, Suffix);
}

// Returns true when the value doesn't fit the width of Val. The range from digitsStart to
// suffixStart must hold an integer that parsed without failure, because digits are not validated
// again.
bool NumericLiteralParser::GetIntegerValue(ovra::APInt &Val) {
  size_t N = static_cast<size_t>(suffixStart - digitsStart);
  // The largest digit counts that fit 64 bits whatever the digits are: 21 octal digits need 63
  // bits, and nineteen nines stay below 2^64 where twenty would not. Separators are counted in N,
  // which can at worst send a short number down the slower path.
  size_t MaxWordDigits = base == 2 ? 64 : base == 8 ? 21 : base == 10 ? 19 : 16;
  unsigned Width = Val.getBitWidth();
  if (N <= MaxWordDigits) {
    uint64_t N64 = 0;
    for (const char *P = digitsStart; P != suffixStart; ++P)
      if (*P != '\'')
        N64 = N64 * base + static_cast<uint64_t>(hexDigitValue(*P));
    Val = ovra::APInt(Width, N64);
    // The stored value is compared with the full one, so any loss in a narrower Val shows up. At
    // 64 bits or more nothing can be lost.
    return Width < 64 && Val.getZExtValue() != N64;
  }

  Val = ovra::APInt(Width, 0);
  ovra::APInt RadixVal(Width, base);
  bool Overflow = false;
  for (const char *P = digitsStart; P != suffixStart; ++P) {
    if (*P == '\'')
      continue;
    ovra::APInt Digit(Width, static_cast<uint64_t>(hexDigitValue(*P)));
    ovra::APInt OldVal = Val;
    Val *= RadixVal;
    // Arithmetic in Val wraps at its width, so dividing the product by the base gives the old
    // value back only if nothing was lost.
    Overflow |= Val.udiv(RadixVal) != OldVal;
    Val += Digit;
    // A sum smaller than the digit just added means that the addition wrapped. Overflow is sticky:
    // the loop runs on, and the result is flagged at the end.
    Overflow |= Val.ult(Digit);
  }
  return Overflow;
}

//===----------------------------------------------------------------------===//
// Character constants
//===----------------------------------------------------------------------===//

CharLiteralParser::CharLiteralParser(const char *Begin, const char *End,
                                     SourceLocation Loc, Preprocessor &PP,
                                     tok::TokenKind Kind)
    : literalKind(Kind) {
  const LangOptions &LO = PP.getLangOpts();
  const TargetInfo &Target = PP.getTargetInfo();
  DiagnosticsEngine *Diags = &PP.getDiagnostics();
  TokenPlace Place{Loc, PP.getSourceManager()};
  // Kept from before the prefix is skipped, since the suffix offset and the report ranges count
  // from the start of the token.
  const char *TokBegin = Begin;

  if (Kind == tok::utf8_char_constant)
    Begin += 2;
  else if (Kind != tok::char_constant)
    Begin += 1;
  ++Begin; // the opening quote

  const char *Close = End - 1;
  // The token is too short to hold a closing quote after the opening one.
  if (Close < Begin) {
    failed = true;
    return;
  }
  if (*Close != '\'') {
    // With a user-defined suffix the token doesn't end in a quote, so the closing quote is
    // searched for backwards. Close finally marks the end of the contents in both cases.
    while (Close > Begin && *Close != '\'')
      --Close;
    if (*Close != '\'') {
      failed = true; // no closing quote
      return;
    }
    const char *SuffixBegin = Close + 1;
    expandUCNs(
        userSuffix,
        ovra::StringRef(SuffixBegin, static_cast<size_t>(End - SuffixBegin)));
    userSuffixOffset = static_cast<unsigned>(SuffixBegin - TokBegin);
  }

  ovra::SmallVector<uint32_t, 4> CodePoints;
  // One slot per source byte is enough, because each character and each escape takes at least one
  // byte. This bound is what lets the loop below write through Out without checks.
  CodePoints.resize(static_cast<size_t>(Close - Begin), 0);
  uint32_t *Out = CodePoints.data();
  uint32_t *OutEnd = CodePoints.data() + CodePoints.size();

  uint32_t Largest;
  if (Kind == tok::utf32_char_constant)
    Largest = 0x10FFFF;
  else if (Kind == tok::utf16_char_constant)
    Largest = 0xFFFF;
  else if (Kind == tok::wide_char_constant) {
    unsigned W = Target.getTypeWidth(Target.wideCharKind);
    // Shifting a 32-bit one by 32 or more is undefined, hence the separate case. A 16-bit wide
    // type gives 0xFFFF.
    Largest = W >= 32 ? 0xFFFFFFFFu : (1u << W) - 1;
  } else
    Largest = 0x7F;

  bool IsPlain = Kind == tok::char_constant;
  while (Begin != Close) {
    if (*Begin != '\\') {
      const char *RunEnd = Begin;
      // Ordinary characters are converted as a run up to the next backslash, so multi-byte
      // sequences stay whole.
      while (RunEnd != Close && *RunEnd != '\\')
        ++RunEnd;
      const ovra::UTF8 *Src = reinterpret_cast<const ovra::UTF8 *>(Begin);
      ovra::UTF32 *Dst = Out;
      ovra::ConversionStatus Status = ovra::ConvertUTF8toUTF32(
          &Src, reinterpret_cast<const ovra::UTF8 *>(RunEnd), &Dst, OutEnd,
          ovra::strictConversion);
      if (Status == ovra::conversionOK) {
        for (; Out != Dst; ++Out) {
          // For plain and UTF-8 constants the limit is 0x7F, so a character that needs several
          // UTF-8 bytes is refused instead of being split into several values.
          if (*Out > Largest) {
            failed = true;
            Diags->Report(Loc, diag::err_pp_char_too_large);
          }
        }
      } else if (IsPlain) {
        // A plain constant with invalid UTF-8 still gets a value: each byte becomes a character of
        // its own, read as unsigned so that 0xE9 is 233 and not negative. Prefixed kinds fail
        // instead.
        Diags->Report(Loc, diag::ext_pp_invalid_char_encoding);
        for (const char *P = Begin; P != RunEnd; ++P)
          *Out++ = static_cast<unsigned char>(*P);
      } else {
        Diags->Report(Loc, diag::err_pp_bad_char_encoding);
        failed = true;
      }
      Begin = RunEnd;
      continue;
    }
    if (Begin[1] == 'u' || Begin[1] == 'U') {
      unsigned short UcnLen = 0;
      uint32_t CodePoint = 0;
      if (!ProcessUCNEscape(TokBegin, Begin, Close, CodePoint, UcnLen, Place,
                            Diags, LO)) {
        failed = true;
      } else if (CodePoint > Largest) {
        failed = true;
        Diags->Report(Loc, diag::err_pp_char_too_large);
      }
      *Out++ = CodePoint;
      continue;
    }
    unsigned CharWidth = getCharWidth(Kind, Target);
    *Out++ = ProcessCharEscape(TokBegin, Begin, Close, failed, Place, CharWidth,
                               Diags, LO);
  }

  size_t NumChars = static_cast<size_t>(Out - CodePoints.data());
  if (NumChars > 1) {
    if (Kind == tok::wide_char_constant)
      Diags->Report(Loc, diag::warn_pp_extraneous_char_constant);
    else if (IsPlain)
      Diags->Report(Loc, NumChars == 4 ? diag::ext_pp_four_char_constant
                                       : diag::ext_pp_multichar_constant);
    else
      Diags->Report(Loc, diag::err_pp_unicode_multichar);
    multiChar = true;
  }

  unsigned IntBits = Target.intBits;
  // The value is held in 64 bits but must behave like the target's int. The mask cuts it to that
  // width, and the first case avoids a shift by 64.
  uint64_t Mask = IntBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << IntBits) - 1;
  uint64_t Value = 0;
  if (IsPlain && multiChar) {
    bool Overflow = false;
    for (size_t I = 0; I != NumChars; ++I) {
      // If the top eight bits are in use before the shift, the earliest character is about to be
      // lost. With a 32-bit int this first happens at the fifth character.
      if (IntBits >= 8 && (Value >> (IntBits - 8)) != 0)
        Overflow = true;
      // Characters are packed with the first one highest: 'ab' is 97 * 256 + 98 = 24930.
      Value = ((Value << 8) & Mask) + (CodePoints[I] & 0xFF);
    }
    if (Overflow && !failed)
      Diags->Report(Loc, diag::warn_pp_char_constant_too_long);
  } else if (NumChars > 0) {
    // Outside the plain multi-character case the last character gives the value. An empty constant
    // leaves it at 0.
    Value = CodePoints[NumChars - 1] & Mask;
  }

  // Where plain char is signed, a single byte above 127 has to be negative: '\xFF' becomes -1, not
  // 255. Multi-character constants are left alone.
  if (IsPlain && NumChars == 1 && (Value & 128) && LO.signedPlainChar)
    Value = static_cast<uint64_t>(
        static_cast<int64_t>(static_cast<signed char>(Value)));
  value = Value;
}

//===----------------------------------------------------------------------===//
// String literals
//===----------------------------------------------------------------------===//

StringLiteralParser::StringLiteralParser(ovra::ArrayRef<Token> Tokens,
                                         Preprocessor &PP, bool Complain)
    : sourceManager(PP.getSourceManager()), langOptions(PP.getLangOpts()),
      target(PP.getTargetInfo()),
      diagnostics(Complain ? &PP.getDiagnostics() : nullptr) {
  // Without Complain the diagnostics pointer is null, and init then does the same work in silence.
  init(Tokens);
}

StringLiteralParser::StringLiteralParser(ovra::ArrayRef<Token> Tokens,
                                         const SourceManager &SM,
                                         const LangOptions &LangOpts,
                                         const TargetInfo &Target,
                                         DiagnosticsEngine *Diags)
    : sourceManager(SM), langOptions(LangOpts), target(Target),
      diagnostics(Diags) {
  init(Tokens);
}

bool StringLiteralParser::isValidUDSuffix(const LangOptions &LangOpts,
                                          ovra::StringRef Suffix) {
  return isValidStringUDSuffix(LangOpts, Suffix);
}

// The first pass over the tokens settles the common kind and an upper bound for the size; the
// second decodes into resultBuffer. Each returning error path leaves failed set and the buffer
// incomplete.
void StringLiteralParser::init(ovra::ArrayRef<Token> Tokens) {
  if (Tokens.empty() || Tokens[0].getLength() < 2) {
    failed = true;
    if (diagnostics)
      diagnostics->Report(SourceLocation(), diag::err_pp_lexing_string);
    return;
  }

  longestTokenLength = Tokens[0].getLength();
  // The two quotes take no room in the result. Prefixes and suffixes are not deducted, which
  // merely makes the bound larger.
  unsigned SizeBound = Tokens[0].getLength() - 2;
  literalKind = Tokens[0].getKind();
  for (size_t I = 1; I != Tokens.size(); ++I) {
    const Token &Tok = Tokens[I];
    if (Tok.getLength() < 2) {
      if (diagnostics)
        diagnostics->Report(Tok.getLocation(), diag::err_pp_lexing_string);
      failed = true;
      return;
    }
    SizeBound += Tok.getLength() - 2;
    if (Tok.getLength() > longestTokenLength)
      longestTokenLength = Tok.getLength();
    if (Tok.is(literalKind) || Tok.is(tok::string_literal))
      continue;
    // A plain string adopts the kind of the first prefixed one next to it, so "a" L"b" is wide as
    // a whole. Two different prefixes can't be joined; the loop goes on after that error so that
    // further clashes are reported too.
    if (literalKind == tok::string_literal) {
      literalKind = Tok.getKind();
      continue;
    }
    if (diagnostics)
      diagnostics->Report(Tok.getLocation(), diag::err_pp_unsupported_concat);
    failed = true;
  }

  // Room for one more unit, which remains zero behind the text. The kind must be final by now,
  // since the unit width multiplies the whole bound.
  ++SizeBound;
  unitByteWidth = getCharWidth(literalKind, target) / 8;
  resultCapacity = SizeBound * unitByteWidth;
  resultBuffer.clear();
  resultBuffer.resize(resultCapacity, 0);
  resultEnd = resultBuffer.data();
  pascalString = false;

  ovra::SmallString<512> TokenBuf;
  TokenBuf.resize(longestTokenLength);
  SourceLocation UDSuffixTokLoc;

  for (size_t I = 0; I != Tokens.size(); ++I) {
    const Token &Tok = Tokens[I];
    const char *ThisTokBuf = TokenBuf.data();
    bool Invalid = false;
    unsigned Len = Lexer::getSpelling(Tok, ThisTokBuf, sourceManager,
                                      langOptions, &Invalid);
    if (Invalid) {
      if (diagnostics)
        diagnostics->Report(Tok.getLocation(), diag::err_pp_lexing_string);
      failed = true;
      return;
    }
    const char *ThisTokBegin = ThisTokBuf;
    const char *ThisTokEnd = ThisTokBuf + Len;
    TokenPlace Place{Tok.getLocation(), sourceManager};

    // Something after the closing quote is a user-defined suffix. ThisTokEnd is moved back to just
    // behind that quote, so the decoding below sees a token without a suffix.
    if (ThisTokEnd[-1] != '"') {
      const char *UDSuffixEnd = ThisTokEnd;
      do
        --ThisTokEnd;
      while (ThisTokEnd - ThisTokBegin > 1 && ThisTokEnd[-1] != '"');
      if (ThisTokEnd[-1] != '"') {
        if (diagnostics)
          diagnostics->Report(Tok.getLocation(), diag::err_pp_lexing_string);
        failed = true;
        return;
      }
      ovra::StringRef Raw(ThisTokEnd,
                          static_cast<size_t>(UDSuffixEnd - ThisTokEnd));
      ovra::SmallString<32> Suffix;
      if (Tok.hasUCN())
        expandUCNs(Suffix, Raw);
      else
        Suffix = Raw;
      // The first suffix found applies to the whole concatenation, and its token and offset are
      // recorded. Tokens without a suffix may be mixed in, but a second, different suffix is an
      // error.
      if (userSuffix.empty()) {
        userSuffix = Suffix;
        userSuffixToken = static_cast<unsigned>(I);
        userSuffixOffset = static_cast<unsigned>(ThisTokEnd - ThisTokBegin);
        UDSuffixTokLoc = Tok.getLocation();
      } else if (Suffix != userSuffix) {
        if (diagnostics) {
          SourceLocation TokLoc = Tok.getLocation();
          diagnostics->Report(TokLoc, diag::err_pp_udl_suffix_mismatch)
              << userSuffix.str() << Suffix.str() << SourceRange(UDSuffixTokLoc)
              << SourceRange(TokLoc);
        }
        failed = true;
      }
    }

    // Skip the encoding prefix.
    if (ThisTokBuf[0] == 'L' || ThisTokBuf[0] == 'u' || ThisTokBuf[0] == 'U') {
      ++ThisTokBuf;
      if (ThisTokBuf[0] == '8')
        ++ThisTokBuf;
    }

    if (ThisTokBuf[0] == 'R') {
      // In a raw string backslashes are ordinary characters, so the body is copied without looking
      // for escapes.
      ThisTokBuf += 2; // R"
      const char *Prefix = ThisTokBuf;
      while (ThisTokBuf < ThisTokEnd && ThisTokBuf[0] != '(')
        ++ThisTokBuf;
      if (ThisTokBuf >= ThisTokEnd) {
        if (diagnostics)
          diagnostics->Report(Tok.getLocation(), diag::err_pp_lexing_string);
        failed = true;
        return;
      }
      ++ThisTokBuf; // (
      // Drop )delimiter" from the end.
      ThisTokEnd -= (ThisTokBuf - Prefix) + 1;
      if (ThisTokEnd < ThisTokBuf)
        ThisTokEnd = ThisTokBuf;
      ovra::StringRef Body(ThisTokBuf,
                           static_cast<size_t>(ThisTokEnd - ThisTokBuf));
      while (!Body.empty()) {
        size_t CRLF = Body.find("\r\n");
        ovra::StringRef Piece = Body.substr(0, CRLF);
        if (CopyStringFragment(Tok, ThisTokBegin, Piece))
          failed = true;
        if (CRLF == ovra::StringRef::npos)
          break;
        // A carriage-return-line-feed pair becomes one line feed.
        Body = Body.drop_front(CRLF + 1);
        if (CopyStringFragment(Tok, ThisTokBegin, Body.substr(0, 1)))
          failed = true;
        Body = Body.drop_front(1);
      }
      continue;
    }

    if (ThisTokBuf[0] != '"') {
      if (diagnostics)
        diagnostics->Report(Tok.getLocation(), diag::err_pp_lexing_string);
      failed = true;
      return;
    }
    ++ThisTokBuf;
    --ThisTokEnd;                  // the closing quote
    if (ThisTokEnd < ThisTokBuf) { // the opening quote was the last one
      if (diagnostics)
        diagnostics->Report(Tok.getLocation(), diag::err_pp_lexing_string);
      failed = true;
      return;
    }

    // Only a \p at the very start of the first token makes a Pascal string. In later tokens it is
    // dropped if the first had one; otherwise it is decoded like any other escape.
    if (langOptions.pascalStringEscape && ThisTokEnd - ThisTokBuf >= 2 &&
        ThisTokBuf[0] == '\\' && ThisTokBuf[1] == 'p') {
      if (I == 0) {
        // Skipping just the backslash lets the 'p' be copied as a normal character, which reserves
        // the one unit that the length later overwrites.
        ++ThisTokBuf; // the 'p' stands in for the length
        pascalString = true;
      } else if (pascalString) {
        ThisTokBuf += 2;
      }
    }

    while (ThisTokBuf != ThisTokEnd) {
      if (ThisTokBuf[0] != '\\') {
        const char *InStart = ThisTokBuf;
        do
          ++ThisTokBuf;
        while (ThisTokBuf != ThisTokEnd && ThisTokBuf[0] != '\\');
        if (CopyStringFragment(
                Tok, ThisTokBegin,
                ovra::StringRef(InStart,
                                static_cast<size_t>(ThisTokBuf - InStart))))
          failed = true;
        continue;
      }
      // A UCN can produce several units and advances resultEnd itself, hence the separate path.
      // Other escapes give exactly one unit, stored below.
      if (ThisTokBuf + 1 != ThisTokEnd &&
          (ThisTokBuf[1] == 'u' || ThisTokBuf[1] == 'U')) {
        EncodeUCNEscape(ThisTokBegin, ThisTokBuf, ThisTokEnd, resultEnd, failed,
                        Place, unitByteWidth, diagnostics, langOptions);
        continue;
      }
      unsigned ResultChar =
          ProcessCharEscape(ThisTokBegin, ThisTokBuf, ThisTokEnd, failed, Place,
                            unitByteWidth * 8, diagnostics, langOptions);
      if (unitByteWidth == 4) {
        uint32_t Unit = ResultChar;
        std::memcpy(resultEnd, &Unit, 4);
      } else if (unitByteWidth == 2) {
        uint16_t Unit = static_cast<uint16_t>(ResultChar);
        std::memcpy(resultEnd, &Unit, 2);
      } else {
        *resultEnd = static_cast<char>(ResultChar);
      }
      resultEnd += unitByteWidth;
    }
  }

  if (pascalString) {
    // The count includes the unit reserved for the length, which is not part of the text, so one
    // is subtracted.
    unsigned Length = GetNumStringChars() - 1;
    if (unitByteWidth == 4) {
      uint32_t Unit = Length;
      std::memcpy(resultBuffer.data(), &Unit, 4);
    } else if (unitByteWidth == 2) {
      uint16_t Unit = static_cast<uint16_t>(Length);
      std::memcpy(resultBuffer.data(), &Unit, 2);
    } else {
      resultBuffer[0] = static_cast<char>(Length);
    }
    // This length is in bytes and includes the length unit. For 8-bit units 256 bytes means 255
    // characters, the most that one byte can state.
    if (GetStringLength() > 256) {
      if (diagnostics)
        diagnostics->Report(Tokens.front().getLocation(),
                            diag::err_pp_pascal_string_too_long)
            << SourceRange(Tokens.front().getLocation(),
                           Tokens.back().getLocation());
      failed = true;
    }
    return;
  }

  if (diagnostics) {
    // The limit depends on the language mode. Exceeding it is reported as an extension and leaves
    // the result usable, so the check is skipped when nobody listens.
    unsigned MaxChars =
        langOptions.LangCxx ? 65536 : langOptions.LangC99 ? 4095 : 509;
    if (GetNumStringChars() > MaxChars)
      diagnostics->Report(Tokens.front().getLocation(),
                          diag::ext_pp_string_too_long)
          << GetNumStringChars() << MaxChars
          << (langOptions.LangCxx ? 2 : langOptions.LangC99 ? 1 : 0)
          << SourceRange(Tokens.front().getLocation(),
                         Tokens.back().getLocation());
  }
}

/// The end of the ill-formed sequence that starts at Bad: what its lead
/// byte announces, cut at the first byte that is no continuation byte.
static const char *resyncUTF8(const char *Bad, const char *End) {
  // At least one byte is consumed unless Bad is already at End, which keeps the loop in
  // CopyStringFragment moving. If a lead byte announces three bytes but a plain letter follows it,
  // only the lead byte is covered and the letter is examined afresh.
  if (Bad == End)
    return End;
  unsigned Announced = ovra::getNumBytesForUTF8(static_cast<ovra::UTF8>(*Bad));
  const char *Limit =
      static_cast<size_t>(End - Bad) < Announced ? End : Bad + Announced;
  const char *P = Bad + 1;
  while (P < Limit && (static_cast<unsigned char>(*P) & 0xC0) == 0x80)
    ++P;
  return P;
}

// Converts Fragment into units at resultEnd. Returns true if the literal must be marked as failed,
// so callers set the flag on true.
bool StringLiteralParser::CopyStringFragment(const Token &Tok,
                                             const char *TokBegin,
                                             ovra::StringRef Fragment) {
  const ovra::UTF8 *ErrorPtrTmp = nullptr;
  if (ovra::ConvertUTF8toWide(unitByteWidth, Fragment, resultEnd, ErrorPtrTmp))
    return false;

  bool NoErrorOnBadEncoding = literalKind == tok::string_literal;
  // Plain strings keep their bytes as they are when the text is not valid UTF-8. The sizes match,
  // as this kind has one-byte units.
  if (NoErrorOnBadEncoding) {
    std::memcpy(resultEnd, Fragment.data(), Fragment.size());
    resultEnd += Fragment.size();
  }

  if (diagnostics) {
    const char *ErrorPtr = reinterpret_cast<const char *>(ErrorPtrTmp);
    TokenPlace Place{Tok.getLocation(), sourceManager};
    const char *FragEnd = Fragment.end();
    const char *NextStart = resyncUTF8(ErrorPtr, FragEnd);
    DiagnosticBuilder Builder =
        Diag(diagnostics, langOptions, Place, TokBegin, ErrorPtr, NextStart,
             NoErrorOnBadEncoding ? diag::ext_pp_invalid_string_encoding
                                  : diag::err_pp_bad_string_encoding);
    // Further bad sequences get a range each; the conversion output is
    // thrown away.
    ovra::StringRef Rest(NextStart, static_cast<size_t>(FragEnd - NextStart));
    ovra::SmallString<512> Dummy;
    // Sized for the whole rest at one byte per unit. The later conversions in the loop work on
    // shorter pieces, so one buffer serves them all.
    Dummy.resize(Rest.size() + 1);
    while (!Rest.empty()) {
      char *DummyPtr = Dummy.data();
      const ovra::UTF8 *Err = nullptr;
      if (ovra::ConvertUTF8toWide(1, Rest, DummyPtr, Err))
        break;
      const char *BadPos = reinterpret_cast<const char *>(Err);
      const char *BadEnd = resyncUTF8(BadPos, FragEnd);
      Builder << makeCharRange(sourceManager, langOptions, Tok.getLocation(),
                               TokBegin, BadPos, BadEnd);
      // No progress means that the error lies at the end of the fragment; without this exit the
      // loop could repeat forever.
      if (BadEnd == BadPos)
        break;
      Rest = ovra::StringRef(BadEnd, static_cast<size_t>(FragEnd - BadEnd));
    }
  }
  // Reached only after a failed conversion: a plain string has been copied byte by byte and counts
  // as usable, while any other kind fails.
  return !NoErrorOnBadEncoding;
}
