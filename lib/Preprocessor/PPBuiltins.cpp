//===- PPBuiltins.cpp - Builtin macros and feature-check operators --------===//
//
// The builtin names are macros flagged builtin with an empty body; when one
// is expanded, ExpandBuiltinMacro turns its name token into the value: a
// number, a string literal, an identifier, or the effect of a pragma
// operator. Values are written into a local buffer and copied into the
// scratch buffer, except __DATE__ and __TIME__, whose texts are made once.
//
// Registered always: the location, date, time and counter macros, the
// feature and attribute checks, the include and warning checks, the target
// tests and _Pragma. Only with Microsoft extensions: __pragma and
// __identifier. Only while a module is named: __MODULE__.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticTokenKinds.h"
#include "Basic/FileManager.h"
#include "Foundation/SmallString.h"
#include "Foundation/raw_ostream.h"
#include "Preprocessor/Attributes.h"
#include "Preprocessor/FeatureTables.h"
#include "Preprocessor/HeaderSearchHooks.h"
#include "Preprocessor/TargetInfo.h"
#include "System/Triple.h"

#include <cstdio>
#include <ctime>

using namespace tresk;

namespace {

// Defines the builtin macro names and computes their values at expansion. RegisterBuiltinMacros
// must run first: it stores identifiers in fields, and ExpandBuiltinMacro picks a branch by
// comparing the token's identifier with them. Most branches write text into a buffer that
// CreateString turns into the final token. The parenthesised checks share
// EvaluateFeatureLikeBuiltinMacro, which pulls tokens from the preprocessor into the very token
// being expanded and asks a small callback about the operand. __has_include and __identifier have
// their own parsers, since their operands are read differently.
IdentifierInfo *registerBuiltin(Preprocessor &PP, ovra::StringRef Name) {
  IdentifierInfo *II = PP.getIdentifierInfo(Name);
  MacroInfo *MI = PP.AllocateMacroInfo(SourceLocation());
  MI->set(MacroInfo::builtin);
  PP.appendDefMacroDirective(II, MI, SourceLocation());
  return II;
}

/// The operand's identifier when it is identifier-like: not an annotation,
/// not eof, not a literal, and carrying a record (keywords count).
IdentifierInfo *identifierLike(const Token &Tok) {
  if (Tok.isAnnotation() || Tok.is(tok::eof) || Tok.isLiteral())
    return nullptr;
  return Tok.getIdentifierInfo();
}

const char *const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const DayNames[] = {"Sun", "Mon", "Tue", "Wed",
                                "Thu", "Fri", "Sat"};

/// The local time of T, or false when the C library cannot represent it.
bool toLocalTime(int64_t T, std::tm &Out) {
  std::time_t TT = static_cast<std::time_t>(T);
  // The round trip catches a time_t narrower than 64 bits: with 32 bits, 4294967296 would come
  // back as 0 and be refused.
  if (static_cast<int64_t>(TT) != T)
    return false;
  if (!localtime_r(&TT, &Out))
    return false;
  // Both values index the name tables, so anything outside them is refused here and callers need
  // no check of their own.
  return Out.tm_mon >= 0 && Out.tm_mon < 12 && Out.tm_wday >= 0 &&
         Out.tm_wday < 7;
}

void ComputeDATE_TIME(SourceLocation &DateLoc, SourceLocation &TimeLoc,
                      Preprocessor &PP) {
  // Both texts come from one reading of the clock. The placeholders keep
  // the lengths the tokens are given (13 and 10).
  char Date[64] = "\"??? ?? ????\"";
  char Time[64] = "\"??:??:??\"";
  std::tm TM;
  if (toLocalTime(static_cast<int64_t>(std::time(nullptr)), TM)) {
    char D[64], T[64];
    // Two quotes, a three-letter month, a day padded to two, a four-digit year and two spaces make
    // 13. A five-digit year would make 14, and the placeholder would stay.
    int DL =
        std::snprintf(D, sizeof(D), "\"%s %2d %4d\"", MonthNames[TM.tm_mon],
                      TM.tm_mday, TM.tm_year + 1900);
    // Eight characters of time and two quotes make 10.
    int TL = std::snprintf(T, sizeof(T), "\"%02d:%02d:%02d\"", TM.tm_hour,
                           TM.tm_min, TM.tm_sec);
    if (DL == 13)
      std::memcpy(Date, D, sizeof(D));
    if (TL == 10)
      std::memcpy(Time, T, sizeof(T));
  }
  Token Tmp;
  Tmp.startToken();
  Tmp.setKind(tok::string_literal);
  // Just the locations of the stored texts are kept, so one temporary token serves for both.
  PP.CreateString(Date, Tmp);
  DateLoc = Tmp.getLocation();
  PP.CreateString(Time, Tmp);
  TimeLoc = Tmp.getLocation();
}

} // namespace

std::string Preprocessor::getTimestampText(int64_t ModTime) {
  std::tm TM;
  if (!toLocalTime(ModTime, TM))
    return "??? ??? ?? ??:??:?? ????\n";
  char Buf[64];
  // Gives, for example, "Sun Jan  5 09:07:03 2020" and a newline; the width of 3 supplies the
  // space before the day. The fallback text also ends in a newline, so the caller can drop the
  // last character in either case.
  int N = std::snprintf(Buf, sizeof(Buf), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
                        DayNames[TM.tm_wday], MonthNames[TM.tm_mon], TM.tm_mday,
                        TM.tm_hour, TM.tm_min, TM.tm_sec, TM.tm_year + 1900);
  // A negative count is a formatting error, and a count of 64 or more means the text was cut off.
  if (N <= 0 || static_cast<size_t>(N) >= sizeof(Buf))
    return "??? ??? ?? ??:??:?? ????\n";
  return std::string(Buf, static_cast<size_t>(N));
}

namespace {

void lexSkippingComments(Preprocessor &PP, Token &Tok) {
  do
    PP.Lex(Tok);
  while (Tok.is(tok::comment));
}

/// The frame shared by the parenthesised operators: '(' operand ')', with
/// the operand handed to Op (Token &, bool &AlreadyReadNext) -> int.
template <typename Evaluation>
void EvaluateFeatureLikeBuiltinMacro(ovra::raw_ostream &OS, Token &Tok,
                                     IdentifierInfo *II, Preprocessor &PP,
                                     Evaluation Op) {
  DiagnosticsEngine &Diags = PP.getDiagnostics();
  // Tokens are read unexpanded, so the question is about the name as written and not about what a
  // macro of that name stands for.
  PP.LexUnexpandedToken(Tok);
  if (Tok.isNot(tok::l_paren)) {
    Diags.Report(Tok.getLocation(), diag::err_pp_missing_token_after)
        << II << tok::l_paren;
    // The end of a directive or file is left in Tok with nothing written, so the reader still sees
    // it. Any other token is replaced by 0.
    if (Tok.isNot(tok::eof) && Tok.isNot(tok::eod)) {
      OS << 0;
      Tok.setKind(tok::numeric_constant);
    }
    return;
  }

  SourceLocation LParenLoc = Tok.getLocation();
  // The '(' just read counts as one. The loop below runs until the count returns to zero or the
  // input ends, even after an error, so the rest of a malformed call is consumed with it.
  unsigned Depth = 1;
  bool HaveResult = false;
  int Result = 0;
  // Set after the first error from this frame to keep one malformed call from producing a string
  // of them. Errors reported by Op are separate.
  bool Suppressed = false;
  SourceLocation OperandLoc;
  IdentifierInfo *OperandII = nullptr;
  tok::TokenKind OperandKind = tok::unknown;

  PP.LexUnexpandedToken(Tok);
  for (;;) {
    switch (Tok.getKind()) {
    case tok::eof:
    case tok::eod:
      Diags.Report(Tok.getLocation(),
                   diag::err_pp_unterminated_macro_invocation);
      return;
    case tok::l_paren:
      // Counted before the jump, so the matching ')' is balanced even when the parenthesis follows
      // the operand. In ((x)) the depth reaches 2, one error is given, and the result for x is
      // still written at the last ')'.
      ++Depth;
      if (HaveResult)
        goto ExtraOperand;
      if (!Suppressed) {
        Diags.Report(Tok.getLocation(),
                     diag::err_pp_nested_parens_not_permitted)
            << II;
        Suppressed = true;
      }
      break;
    case tok::r_paren:
      if (--Depth == 0) {
        // A result is used even after an error: (a, b) reports the comma, skips b and yields the
        // value for a. An empty pair yields 0 and an error.
        if (HaveResult) {
          OS << Result;
        } else {
          OS << 0;
          if (!Suppressed)
            Diags.Report(Tok.getLocation(), diag::err_pp_too_few_args);
        }
        Tok.setKind(tok::numeric_constant);
        return;
      }
      break;
    case tok::comma:
      if (!Suppressed) {
        Diags.Report(Tok.getLocation(), diag::err_pp_too_many_args);
        Suppressed = true;
      }
      break;
    default:
      if (HaveResult)
        goto ExtraOperand;
      {
        // Saved before Op runs, because Op may move Tok forward and a later error has to name and
        // point at the operand.
        OperandLoc = Tok.getLocation();
        OperandII = identifierLike(Tok);
        OperandKind = Tok.getKind();
        bool AlreadyReadNext = false;
        Result = Op(Tok, AlreadyReadNext);
        HaveResult = true;
        // Goes round the for loop without the read after the switch, since Tok already holds the
        // token after the operand. Reading again would lose it, and it is often the closing ')'.
        if (AlreadyReadNext)
          continue;
      }
      break;
    }
    PP.LexUnexpandedToken(Tok);
    continue;

  ExtraOperand:
    if (!Suppressed) {
      {
        // The inner scope destroys this builder before the report of the note begins.
        DiagnosticBuilder DB =
            Diags.Report(Tok.getLocation(), diag::err_pp_missing_token_after);
        if (OperandII)
          DB << OperandII;
        else
          DB << OperandKind;
        DB << tok::r_paren << SourceRange(OperandLoc, OperandLoc);
      }
      Diags.Report(LParenLoc, diag::note_pp_matching) << tok::l_paren;
      Suppressed = true;
    }
    PP.LexUnexpandedToken(Tok);
  }
}

/// Reports 733 unless the operand is identifier-like.
IdentifierInfo *featureOperand(Preprocessor &PP, const Token &Tok) {
  IdentifierInfo *II = identifierLike(Tok);
  if (!II)
    PP.getDiagnostics().Report(Tok.getLocation(),
                               diag::err_pp_feature_check_malformed);
  return II;
}

std::string lowered(ovra::StringRef S) { return S.lower(); }

bool isTargetArch(const ovra::Triple &T, ovra::StringRef Name) {
  using Arch = ovra::Triple::Architecture;
  // The name becomes the first part of a triple, with the other parts empty, so that it is parsed
  // the same way as a real target. The comparison then works on parsed values, not on spelling.
  ovra::Triple P(lowered(Name) + "--");
  Arch TA = T.getArch();
  // Outside Thumb the architecture must be equal, while a name without a sub-architecture accepts
  // any variant of it.
  if (TA != Arch::thumb && TA != Arch::thumbeb)
    return P.getArch() == TA &&
           (P.getSubArch() == ovra::Triple::SubArchitecture::none ||
            P.getSubArch() == T.getSubArch());
  if (P.getSubArch() != ovra::Triple::SubArchitecture::none &&
      P.getSubArch() != T.getSubArch())
    return false;
  // A Thumb target also answers to the ARM name of the same byte order. The reverse does not hold:
  // asking for thumb on an arm target takes the equality path above and fails.
  if ((TA == Arch::thumb && P.getArch() == Arch::arm) ||
      (TA == Arch::thumbeb && P.getArch() == Arch::armeb))
    return true;
  return P.getArch() == TA;
}

bool isTargetOs(const ovra::Triple &T, ovra::StringRef Name) {
  // Two filler parts put the name in the operating system position.
  ovra::Triple P("unknown-unknown-" + lowered(Name));
  // The name darwin stands for a family, so isOSDarwin decides; other names must parse to exactly
  // the target's system.
  if (P.getOS() == ovra::Triple::OSKind::darwin)
    return T.isOSDarwin();
  return P.getOS() == T.getOS();
}

bool isTargetVendor(const ovra::Triple &T, ovra::StringRef Name) {
  ovra::StringRef Vendor = T.getVendorName();
  // A target without a vendor answers to the name unknown. The comparison is on text and ignores
  // case.
  if (Vendor.empty())
    Vendor = "unknown";
  return Vendor.equals_lower(Name);
}

bool isTargetEnvironment(const ovra::Triple &T, ovra::StringRef Name) {
  // The three dashes leave architecture, vendor and system empty, so the name is parsed as the
  // environment.
  ovra::Triple P("---" + lowered(Name));
  return P.getEnvironment() == T.getEnvironment();
}

void ExpandIdentifierOperator(Preprocessor &PP, Token &Tok,
                              IdentifierInfo *II) {
  SourceManager &SM = PP.getSourceManager();
  const LangOptions &LO = PP.getLangOpts();
  DiagnosticsEngine &Diags = PP.getDiagnostics();
  // Taken before Tok is overwritten, so that a missing '(' is reported right after the operator's
  // name.
  SourceLocation OpEnd =
      Lexer::getLocForEndOfToken(Tok.getLocation(), 0, SM, LO);
  lexSkippingComments(PP, Tok);
  if (Tok.isNot(tok::l_paren)) {
    Diags.Report(OpEnd, diag::err_pp_missing_token_after) << II << tok::l_paren;
    // The token found in place of '(' becomes the result, and a keyword there is turned into a
    // plain identifier.
    if (identifierLike(Tok))
      Tok.setKind(tok::identifier);
    return;
  }

  SourceLocation LParenLoc = Tok.getLocation();
  lexSkippingComments(PP, Tok);
  if (identifierLike(Tok)) {
    // This is the operator's purpose: __identifier(class) yields class as an ordinary identifier.
    // The record and spelling stay; the kind changes.
    Tok.setKind(tok::identifier);
  } else {
    Diags.Report(Tok.getLocation(), diag::err_pp_token_not_identifier)
        << Tok.getKind();
    // Nothing more is read after the end of the input or an annotation. Another wrong operand,
    // such as a number, is kept as the result and its ')' is still consumed.
    if (Tok.isOneOf(tok::eof, tok::eod) || Tok.isAnnotation())
      return;
  }

  // Read into a separate token so that Tok goes on holding the operand, which is the operator's
  // value.
  Token RParen;
  lexSkippingComments(PP, RParen);
  if (RParen.is(tok::r_paren))
    return;
  Diags.Report(Lexer::getLocForEndOfToken(Tok.getLocation(), 0, SM, LO),
               diag::err_pp_missing_token_after)
      << Tok.getKind() << tok::r_paren;
  Diags.Report(LParenLoc, diag::note_pp_matching) << tok::l_paren;
  // The end of a directive or file is never dropped: it ends the operator.
  if (RParen.isOneOf(tok::eof, tok::eod))
    Tok = RParen;
}

} // namespace

bool Preprocessor::RegisterBuiltinMacros() {
  // These fields are what ExpandBuiltinMacro compares by address. A new builtin needs a field here
  // and a branch there; without a branch it would be evaluated as __is_target_environment, which
  // owns the final else.
  builtinLine = registerBuiltin(*this, "__LINE__");
  builtinFile = registerBuiltin(*this, "__FILE__");
  builtinDate = registerBuiltin(*this, "__DATE__");
  builtinTime = registerBuiltin(*this, "__TIME__");
  builtinIncludeLevel = registerBuiltin(*this, "__INCLUDE_LEVEL__");
  builtinBaseFile = registerBuiltin(*this, "__BASE_FILE__");
  builtinTimestamp = registerBuiltin(*this, "__TIMESTAMP__");
  builtinCounter = registerBuiltin(*this, "__COUNTER__");
  builtinPragmaOperator = registerBuiltin(*this, "_Pragma");
  if (langOptions->MicrosoftExtensions) {
    builtinMsPragmaOperator = registerBuiltin(*this, "__pragma");
    builtinIdentifierOperator = registerBuiltin(*this, "__identifier");
  }
  builtinHasFeature = registerBuiltin(*this, "__has_feature");
  builtinHasExtension = registerBuiltin(*this, "__has_extension");
  builtinHasBuiltin = registerBuiltin(*this, "__has_builtin");
  builtinHasAttribute = registerBuiltin(*this, "__has_attribute");
  builtinHasInclude = registerBuiltin(*this, "__has_include");
  builtinHasIncludeNext = registerBuiltin(*this, "__has_include_next");
  builtinHasWarning = registerBuiltin(*this, "__has_warning");
  builtinIsIdentifier = registerBuiltin(*this, "__is_identifier");
  builtinBuildingModule = registerBuiltin(*this, "__building_module");
  if (!langOptions->CurrentModuleName.empty())
    builtinModule = registerBuiltin(*this, "__MODULE__");
  builtinHasCppAttribute = registerBuiltin(*this, "__has_cpp_attribute");
  builtinHasCAttribute = registerBuiltin(*this, "__has_c_attribute");
  builtinHasDeclspecAttribute =
      registerBuiltin(*this, "__has_declspec_attribute");
  builtinIsTargetArch = registerBuiltin(*this, "__is_target_arch");
  builtinIsTargetVendor = registerBuiltin(*this, "__is_target_vendor");
  builtinIsTargetOs = registerBuiltin(*this, "__is_target_os");
  // Told apart by being none of the fields.
  registerBuiltin(*this, "__is_target_environment");
  return true;
}

void Preprocessor::ExpandBuiltinMacro(Token &Tok) {
  IdentifierInfo *II = Tok.getIdentifierInfo();
  if (II && II == builtinPragmaOperator)
    return Handle_Pragma(Tok);
  if (II && II == builtinMsPragmaOperator)
    return HandleMicrosoft__pragma(Tok);

  ++builtinExpansionCount;
  // The value stands where the name stood: it keeps the name's place at
  // the start of a line and its leading space, whatever the operators read.
  bool AtLineStart = Tok.isAtStartOfLine();
  bool LeadingSpace = Tok.hasLeadingSpace();
  auto KeepLayout = [&] {
    Tok.setFlagValue(Token::AtLineStart, AtLineStart);
    Tok.setFlagValue(Token::SpaceBefore, LeadingSpace);
  };
  ovra::SmallString<128> Buffer;
  ovra::raw_svector_ostream OS(Buffer);
  // Tok is about to turn into a value, so it gives up its identifier; II keeps it for the
  // comparisons below. A branch whose result is an identifier has to attach one again.
  Tok.setIdentifierInfo(nullptr);
  Tok.clearFlag(Token::SpellingNeedsCleaning);
  SourceManager &SM = *sourceManager;

  if (II == builtinLine) {
    SourceLocation Loc =
        Lexer::AdvanceToTokenCharacter(Tok.getLocation(), 0, SM, *langOptions);
    Loc = SM.getExpansionRange(Loc).second;
    PresumedPosition PLoc = SM.getPresumedLoc(Loc);
    OS << (PLoc.isValid() ? PLoc.getLine() : 1u);
    Tok.setKind(tok::numeric_constant);
  } else if (II == builtinFile || II == builtinBaseFile) {
    PresumedPosition PLoc = SM.getPresumedLoc(Tok.getLocation());
    // Climbs the chain of includes to the outermost file, where __FILE__ stops at the current one.
    if (II == builtinBaseFile)
      while (PLoc.isValid() && PLoc.getIncludeLoc().isValid())
        PLoc = SM.getPresumedLoc(PLoc.getIncludeLoc());
    if (PLoc.isValid()) {
      ovra::SmallString<128> Name(ovra::StringRef(PLoc.getFilename()));
      // Escapes backslashes and quotes, so that a path such as a\b is still a valid literal.
      Lexer::Stringify(Name);
      OS << '"' << Name << '"';
    }
    Tok.setKind(tok::string_literal);
  } else if (II == builtinDate || II == builtinTime) {
    diagnostics->Report(Tok.getLocation(), diag::warn_pp_date_time);
    // A first use of either name fills both locations, so a later use of the other shows the same
    // clock reading.
    if (II == builtinDate ? dateLiteralLoc.isInvalid()
                          : timeLiteralLoc.isInvalid())
      ComputeDATE_TIME(dateLiteralLoc, timeLiteralLoc, *this);
    unsigned Len = II == builtinDate ? 13 : 10;
    Tok.setKind(tok::string_literal);
    Tok.setLength(Len);
    Tok.setLiteralData(nullptr);
    // The spelling is the shared stored text, while the expansion point is this use. Len has to
    // equal that text's length, which is why ComputeDATE_TIME accepts nothing but 13 and 10.
    Tok.setLocation(SM.createExpansionLoc(
        II == builtinDate ? dateLiteralLoc : timeLiteralLoc, Tok.getLocation(),
        Tok.getLocation(), Len));
    KeepLayout();
    // The text is already in the scratch buffer, so CreateString below must not run on the empty
    // local one.
    return;
  } else if (II == builtinIncludeLevel) {
    unsigned Depth = 0;
    PresumedPosition PLoc = SM.getPresumedLoc(Tok.getLocation());
    if (PLoc.isValid()) {
      while (PLoc.getIncludeLoc().isValid()) {
        PLoc = SM.getPresumedLoc(PLoc.getIncludeLoc());
        if (PLoc.isInvalid())
          break;
        // One step per include: 0 in the main file, 1 in a header it includes directly.
        ++Depth;
      }
    }
    OS << Depth;
    Tok.setKind(tok::numeric_constant);
  } else if (II == builtinTimestamp) {
    diagnostics->Report(Tok.getLocation(), diag::warn_pp_date_time);
    std::string Text = "??? ??? ?? ??:??:?? ????\n";
    // Takes the file now being lexed, so inside a header it is the header's modification time. The
    // question marks remain when no file entry can be found.
    if (PreprocessorLexer *L = getCurrentFileLexer()) {
      FileID FID = L->getFileID();
      bool Invalid = false;
      const SrcMgr::SLocEntry &E = SM.getSLocEntry(FID, &Invalid);
      if (!Invalid && E.isFile()) {
        const SrcMgr::ContentCache *CC = E.getFile().getContentCache();
        if (CC && CC->OrigEntry)
          Text = getTimestampText(CC->OrigEntry->getModificationTime());
      }
    }
    // Removes the newline that both the real text and the placeholder end with; it may not stand
    // inside a string literal.
    if (!Text.empty())
      Text.pop_back();
    OS << '"' << Text << '"';
    Tok.setKind(tok::string_literal);
  } else if (II == builtinCounter) {
    // Writes the value before raising it, so successive expansions give consecutive numbers.
    OS << nextCounterValue++;
    Tok.setKind(tok::numeric_constant);
  } else if (II == builtinHasFeature) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          // A null operand has already been reported by featureOperand and counts as 0; otherwise
          // the boolean becomes 1 or 0. The other checks built on featureOperand treat null the
          // same way.
          return Op && HasFeature(*this, Op->getName());
        });
  } else if (II == builtinHasExtension) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          return Op &&
                 hasExtensionName(Op->getName(), *langOptions, *target,
                                  diagnostics->getExtensionHandlingBehavior());
        });
  } else if (II == builtinHasBuiltin) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          return Op && hasBuiltinName(*Op, *langOptions);
        });
  } else if (II == builtinIsIdentifier) {
    // Tests the token's kind, so a keyword such as int gives 0 although it has an identifier
    // record. Other operands give 0 without an error.
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this,
        [](Token &T, bool &) -> int { return T.is(tok::identifier); });
  } else if (II == builtinHasAttribute || II == builtinHasDeclspecAttribute) {
    AttrSyntax Syntax = II == builtinHasAttribute
                            ? AttrSyntax::AttributeKeywordForm
                            : AttrSyntax::DeclspecForm;
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this, Syntax](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          // The number from hasAttribute is written as it is and not reduced to 1.
          return Op ? hasAttribute(Syntax, nullptr, Op, *target, *langOptions)
                    : 0;
        });
  } else if (II == builtinHasCppAttribute || II == builtinHasCAttribute) {
    AttrSyntax Syntax = II == builtinHasCppAttribute
                            ? AttrSyntax::CxxDoubleBracketForm
                            : AttrSyntax::CDoubleBracketForm;
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this, Syntax](Token &T, bool &ReadNext) -> int {
          IdentifierInfo *Scope = nullptr;
          IdentifierInfo *Name = featureOperand(*this, T);
          if (!Name)
            return 0;
          // One token of lookahead tells a scoped name from a plain one. In gnu::unused the first
          // name becomes Scope and Tok ends on unused, so the frame reads on as usual.
          LexUnexpandedToken(T);
          if (T.is(tok::coloncolon)) {
            LexUnexpandedToken(T);
            Scope = Name;
            Name = featureOperand(*this, T);
            if (!Name)
              return 0;
          } else {
            // The lookahead was not '::', so the frame has to examine it instead of reading past
            // it.
            ReadNext = true;
          }
          return hasAttribute(Syntax, Scope, Name, *target, *langOptions);
        });
  } else if (II == builtinHasInclude || II == builtinHasIncludeNext) {
    const DirectoryLookup *LookupFrom = nullptr;
    const FileEntry *LookupFromFile = nullptr;
    if (II == builtinHasIncludeNext) {
      // Where the search starts, as for #include_next.
      if (isInPrimaryFile() && langOptions->MainFileIsHeader) {
        // A header compiled as the main file starts at its own directory entry, not at the one
        // after it.
        LookupFrom = dirLookup;
      } else if (isInPrimaryFile()) {
        // In an ordinary main file there is no next entry to go to. Both starting points stay
        // null, which makes the lookup the same as for __has_include.
        diagnostics->Report(Tok.getLocation(),
                            diag::warn_pp_include_next_in_primary);
      } else if (topFileSubmodule) {
        LookupFromFile =
            fileLexerBase ? fileLexerBase->getFileEntry() : nullptr;
      } else if (!dirLookup) {
        diagnostics->Report(Tok.getLocation(),
                            diag::warn_pp_include_next_absolute_path);
      } else {
        // The search resumes after the entry through which the current file was found, so the file
        // does not find itself again there.
        LookupFrom = headerSearch ? headerSearch->nextSearchPathEntry(dirLookup)
                                  : nullptr;
      }
    }
    bool Found = EvaluateHasIncludeCommon(Tok, II, LookupFrom, LookupFromFile);
    // EvaluateHasIncludeCommon leaves Tok on ')' when the operand was read to its end, and just
    // then is a number written. Otherwise Tok stays as it was left, so that an end of directive is
    // still seen.
    if (Tok.isNot(tok::r_paren)) {
      if (Tok.is(tok::identifier))
        KeepLayout(); // the name itself, outside a directive
      return;
    }
    OS << (Found ? 1 : 0);
    Tok.setKind(tok::numeric_constant);
  } else if (II == builtinHasWarning) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &ReadNext) -> int {
          // Reading a string also reads the token that follows it, so the frame must not read
          // another. This is decided first, because the call moves T.
          if (T.is(tok::string_literal))
            ReadNext = true;
          std::string Warning;
          if (!FinishLexStringLiteral(T, Warning, "'__has_warning'",
                                      /*AllowMacroExpansion=*/false))
            return 0;
          ovra::StringRef W(Warning);
          // At least one character must follow the prefix: "-W" alone has size 2 and is refused.
          if (W.size() <= 2 || !W.startswith("-W")) {
            diagnostics->Report(T.getLocation(),
                                diag::ext_pp_malformed_warning_check);
            return 0;
          }
          ovra::SmallVector<unsigned, 16> Diags;
          // The lookup returns true when there is no such group, hence the negation. For
          // "-Wunused" it is asked about "unused"; the list it fills is not needed.
          return !diagnostics->getDiagnosticIDs()->getDiagnosticsInGroup(
              diag::FlavorWarningOrError, W.substr(2), Diags);
        });
  } else if (II == builtinBuildingModule) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          // Uses identifierLike directly, so that a bad operand gets the error about module names
          // and not the general one.
          IdentifierInfo *Op = identifierLike(T);
          if (!Op) {
            diagnostics->Report(T.getLocation(),
                                diag::err_pp_expected_module_name_building);
            return 0;
          }
          // Both conditions are needed: with compilingModuleKind 0 the answer is 0 even if the
          // names agree.
          return langOptions->compilingModuleKind != 0 &&
                 Op->getName() == langOptions->CurrentModuleName;
        });
  } else if (II == builtinModule) {
    IdentifierInfo *Name = getIdentifierInfo(langOptions->CurrentModuleName);
    OS << Name->getName();
    // The value is an identifier, so the record is attached again and the kind comes from it; a
    // module named like a keyword yields that keyword's kind.
    Tok.setIdentifierInfo(Name);
    Tok.setKind(Name->getTokenID());
  } else if (II == builtinIdentifierOperator) {
    ExpandIdentifierOperator(*this, Tok, II);
    if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
      KeepLayout();
    // Tok is a real token with its own spelling and the buffer is empty, so CreateString is
    // bypassed.
    return;
  } else if (II == builtinIsTargetArch) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          return Op && isTargetArch(target->triple, Op->getName());
        });
  } else if (II == builtinIsTargetVendor) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          return Op && isTargetVendor(target->triple, Op->getName());
        });
  } else if (II == builtinIsTargetOs) {
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          return Op && isTargetOs(target->triple, Op->getName());
        });
  } else {
    // __is_target_environment.
    EvaluateFeatureLikeBuiltinMacro(
        OS, Tok, II, *this, [this](Token &T, bool &) -> int {
          IdentifierInfo *Op = featureOperand(*this, T);
          return Op && isTargetEnvironment(target->triple, Op->getName());
        });
  }
  // An end token left by an unfinished call is not the value, so it keeps its own layout flags.
  if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
    KeepLayout();
  // After a parenthesised check Tok is the closing ')', so that is the position the value gets.
  CreateString(OS.str(), Tok, Tok.getLocation(), Tok.getLocation());
}

bool Preprocessor::EvaluateHasIncludeCommon(Token &Tok, IdentifierInfo *II,
                                            const DirectoryLookup *LookupFrom,
                                            const FileEntry *LookupFromFile) {
  if (!inDirectiveCondition) {
    diagnostics->Report(Tok.getLocation(),
                        diag::err_pp_builtin_outside_directive)
        << II->getName();
    // Puts back the identifier that ExpandBuiltinMacro removed. The caller then finds no ')' and
    // lets the name through as an ordinary token.
    Tok.setIdentifierInfo(II);
    return false;
  }
  SourceLocation OpEnd = Lexer::getLocForEndOfToken(
      Tok.getLocation(), 0, *sourceManager, *langOptions);
  lexSkippingComments(*this, Tok);
  SourceLocation LParenLoc = Tok.getLocation();
  if (Tok.is(tok::l_paren)) {
    // In this mode the lexer reads <a/b.h> as one token. Without a file lexer the tokens come from
    // elsewhere, and '<' arrives alone and is handled below.
    if (fileLexerBase)
      fileLexerBase->LexIncludeFilename(Tok);
    else
      Lex(Tok);
  } else {
    diagnostics->Report(OpEnd, diag::err_pp_missing_token_after)
        << II << tok::l_paren;
    // After a missing '(' the check goes on if a file name follows, so __has_include "x.h") gives
    // one error and still an answer.
    if (!Tok.isOneOf(tok::string_literal, tok::angle_string_literal, tok::less))
      return false;
  }

  // Filename may point into Buffer, so both must outlive the switch.
  ovra::SmallString<128> Buffer;
  ovra::StringRef Filename;
  SourceLocation EndLoc = Tok.getLocation();
  switch (Tok.getKind()) {
  case tok::eod:
    return false;
  case tok::angle_string_literal:
  case tok::string_literal: {
    bool Invalid = false;
    Filename = getSpelling(Tok, Buffer, &Invalid);
    if (Invalid)
      return false;
    break;
  }
  case tok::less:
    // The opening '<' has to be in the text, because GetIncludeFilenameSpelling later tells the
    // two forms apart by their delimiters.
    Buffer.push_back('<');
    if (ConcatenateIncludeName(Buffer, EndLoc)) {
      // The directive ended before '>' was found; marking Tok as its end keeps the caller from
      // writing a value or reading on.
      Tok.setKind(tok::eod);
      return false;
    }
    Filename = Buffer;
    break;
  default:
    diagnostics->Report(Tok.getLocation(), diag::err_pp_expects_filename);
    return false;
  }

  // Saved before Tok moves on, so that a missing ')' is reported right after the file name.
  SourceLocation FilenameLoc = Tok.getLocation();
  lexSkippingComments(*this, Tok);
  if (Tok.isNot(tok::r_paren)) {
    diagnostics->Report(Lexer::getLocForEndOfToken(
                            FilenameLoc, 0, *sourceManager, *langOptions),
                        diag::err_pp_missing_token_after)
        << II << tok::r_paren;
    diagnostics->Report(LParenLoc, diag::note_pp_matching) << tok::l_paren;
    return false;
  }

  // Strips the delimiters from Filename and tells whether they were angle brackets. If nothing is
  // left the result is false, and as Tok is already on ')' the caller writes 0.
  bool IsAngled = GetIncludeFilenameSpelling(Tok.getLocation(), Filename);
  if (Filename.empty())
    return false;
  // Whether a file is found is all that matters, so the directory goes into a local that is
  // dropped and the optional outputs are null.
  const DirectoryLookup *CurDir = nullptr;
  return LookupFile(EndLoc, Filename, IsAngled, LookupFrom, LookupFromFile,
                    CurDir, nullptr, nullptr, nullptr, nullptr) != nullptr;
}
