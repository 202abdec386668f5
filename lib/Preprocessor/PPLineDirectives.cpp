//===- PPLineDirectives.cpp - #line, line markers, #error, #ident ---------===//
//
// The directives that leave the macro state alone: #line and the GNU line
// marker record a presumed line, file name and file kind in the source
// manager's line table; #error and #warning report the rest of their line;
// #ident and #sccs hand a string to the observer. Nothing is recorded
// before the whole line has been read without error.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/Preprocessor.h"

#include "Basic/CharInfo.h"
#include "Basic/DiagnosticIDs.h"
#include "Foundation/SmallString.h"
#include "Preprocessor/LiteralSupport.h"

#include <cstdint>

using namespace tresk;

namespace {

/// Drops the rest of a directive line after Tok, unless Tok already ended
/// it.
void discardRestOfLine(Preprocessor &PP, const Token &Tok) {
  if (Tok.isNot(tok::eod) && Tok.isNot(tok::eof))
    PP.DiscardUntilEndOfDirective();
}

/// Reads the line number or flag in DigitTok into Val. True on failure,
/// which has been reported and has consumed the line.
bool GetLineValue(Token &DigitTok, unsigned &Val, unsigned DiagID,
                  Preprocessor &PP, bool IsGNULineDirective) {
  DiagnosticsEngine &Diags = PP.getDiagnostics();
  if (DigitTok.isNot(tok::numeric_constant)) {
    Diags.Report(DigitTok.getLocation(), DiagID);
    discardRestOfLine(PP, DigitTok);
    return true;
  }

  ovra::SmallString<64> Buffer;
  bool Invalid = false;
  ovra::StringRef Digits = PP.getSpelling(DigitTok, Buffer, &Invalid);
  if (Invalid) {
    // Nothing to say about text that cannot be read, but the line must
    // not leak into the token stream.
    PP.DiscardUntilEndOfDirective();
    return true;
  }

  uint64_t Value = 0;
  for (size_t I = 0; I != Digits.size(); ++I) {
    char C = Digits[I];
    if (C == '\'')
      continue; // digit separator
    if (!isDigit(static_cast<unsigned char>(C))) {
      Diags.Report(Lexer::AdvanceToTokenCharacter(
                       DigitTok.getLocation(), static_cast<unsigned>(I),
                       PP.getSourceManager(), PP.getLangOpts()),
                   diag::err_pp_line_digits)
          << static_cast<unsigned>(IsGNULineDirective);
      PP.DiscardUntilEndOfDirective();
      return true;
    }
    Value = Value * 10 + static_cast<unsigned>(C - '0');
    if (Value > UINT32_MAX) {
      Diags.Report(DigitTok.getLocation(), DiagID);
      PP.DiscardUntilEndOfDirective();
      return true;
    }
  }
  Val = static_cast<unsigned>(Value);

  if (!Digits.empty() && Digits[0] == '0' && Val != 0)
    Diags.Report(DigitTok.getLocation(), diag::warn_pp_line_directive_octal)
        << static_cast<unsigned>(IsGNULineDirective);
  return false;
}

/// Decodes the file name of a #line directive or line marker. True on
/// failure (reported, line consumed); otherwise FilenameID is the line
/// table's number for the name.
bool readLineFilename(Preprocessor &PP, Token &StrTok, unsigned InvalidDiag,
                      int &FilenameID) {
  DiagnosticsEngine &Diags = PP.getDiagnostics();
  if (StrTok.hasUDSuffix()) {
    Diags.Report(StrTok.getLocation(), diag::err_pp_string_udl);
    PP.DiscardUntilEndOfDirective();
    return true;
  }
  StringLiteralParser Literal(ovra::ArrayRef<Token>(StrTok), PP);
  if (Literal.failed) {
    PP.DiscardUntilEndOfDirective();
    return true;
  }
  if (Literal.isPascal()) {
    Diags.Report(StrTok.getLocation(), InvalidDiag);
    PP.DiscardUntilEndOfDirective();
    return true;
  }
  FilenameID = static_cast<int>(
      PP.getSourceManager().getLineTableFilenameID(Literal.GetString()));
  return false;
}

/// Reads the flags after a line marker's file name: [1|2] [3 [4]]. True
/// on failure (reported, line consumed).
bool readLineMarkerFlags(Preprocessor &PP, bool &IsFileEntry, bool &IsFileExit,
                         SrcMgr::CharacteristicKind &FileKind) {
  enum Stage { Start, AfterEntryOrExit, AfterSystem, AfterExternC };
  Stage At = Start;
  FileKind = SrcMgr::C_User;
  SourceManager &SM = PP.getSourceManager();

  Token FlagTok;
  while (true) {
    PP.Lex(FlagTok);
    if (FlagTok.is(tok::eod))
      return false;
    unsigned Flag = 0;
    if (GetLineValue(FlagTok, Flag, diag::err_pp_line_marker_invalid_flag, PP,
                     true))
      return true;

    if (At == Start && Flag == 1) {
      IsFileEntry = true;
      At = AfterEntryOrExit;
      continue;
    }
    if (At == Start && Flag == 2) {
      IsFileExit = true;
      // Leaving needs a file to leave to, within this one.
      PresumedPosition PLoc = SM.getPresumedLoc(FlagTok.getLocation());
      if (PLoc.isInvalid()) {
        PP.DiscardUntilEndOfDirective();
        return true;
      }
      SourceLocation IncludeLoc = PLoc.getIncludeLoc();
      if (IncludeLoc.isInvalid() ||
          SM.getDecomposedExpansionLoc(IncludeLoc).first !=
              SM.getDecomposedExpansionLoc(FlagTok.getLocation()).first) {
        PP.getDiagnostics().Report(FlagTok.getLocation(),
                                   diag::err_pp_line_marker_pop_empty);
        PP.DiscardUntilEndOfDirective();
        return true;
      }
      At = AfterEntryOrExit;
      continue;
    }
    if ((At == Start || At == AfterEntryOrExit) && Flag == 3) {
      FileKind = SrcMgr::C_System;
      At = AfterSystem;
      continue;
    }
    if (At == AfterSystem && Flag == 4) {
      FileKind = SrcMgr::C_ExternCSystem;
      At = AfterExternC;
      continue;
    }
    PP.getDiagnostics().Report(FlagTok.getLocation(),
                               diag::err_pp_line_marker_invalid_flag);
    PP.DiscardUntilEndOfDirective();
    return true;
  }
}

} // namespace

void Preprocessor::HandleLineDirective() {
  Token DigitTok;
  Lex(DigitTok);

  unsigned LineNo = 0;
  if (GetLineValue(DigitTok, LineNo, diag::err_pp_line_requires_integer, *this,
                   false))
    return;

  if (LineNo == 0)
    diagnostics->Report(DigitTok.getLocation(), diag::ext_pp_line_zero);

  // C90 and C++98 allow line numbers up to 32767 only.
  unsigned LineLimit = 32768U;
  if (langOptions->LangC99 || langOptions->LangCxx11)
    LineLimit = 2147483648U;
  if (LineNo >= LineLimit)
    diagnostics->Report(DigitTok.getLocation(),
                        diag::ext_pp_line_number_too_large)
        << LineLimit;
  else if (langOptions->LangCxx11 && LineNo >= 32768U)
    diagnostics->Report(DigitTok.getLocation(),
                        diag::warn_pp_cxx98_compat_line_too_big);

  int FilenameID = -1;
  Token StrTok;
  Lex(StrTok);
  if (StrTok.isNot(tok::eod)) {
    if (StrTok.isNot(tok::string_literal)) {
      diagnostics->Report(StrTok.getLocation(),
                          diag::err_pp_line_invalid_filename);
      discardRestOfLine(*this, StrTok);
      return;
    }
    if (readLineFilename(*this, StrTok, diag::err_pp_line_invalid_filename,
                         FilenameID))
      return;
    CheckEndOfDirective("line", /*EnableMacros=*/true);
  }

  SrcMgr::CharacteristicKind FileKind =
      sourceManager->getFileCharacteristic(DigitTok.getLocation());
  sourceManager->AddLineNote(DigitTok.getLocation(), LineNo, FilenameID, false,
                             false, FileKind);

  if (observer && fileLexerBase)
    observer->onFileChange(fileLexerBase->getSourceLocation(),
                           PreprocessorObserver::RenameFile, FileKind,
                           FileID());
}

void Preprocessor::HandleDigitDirective(Token &DigitTok) {
  unsigned LineNo = 0;
  if (GetLineValue(DigitTok, LineNo, diag::err_pp_line_marker_requires_integer,
                   *this, true))
    return;

  Token StrTok;
  Lex(StrTok);

  bool IsFileEntry = false, IsFileExit = false;
  int FilenameID = -1;
  SrcMgr::CharacteristicKind FileKind = SrcMgr::C_User;

  if (StrTok.is(tok::eod)) {
    FileKind = sourceManager->getFileCharacteristic(DigitTok.getLocation());
  } else if (StrTok.isNot(tok::string_literal)) {
    diagnostics->Report(StrTok.getLocation(),
                        diag::err_pp_line_marker_invalid_filename);
    discardRestOfLine(*this, StrTok);
    return;
  } else {
    if (readLineFilename(*this, StrTok,
                         diag::err_pp_line_marker_invalid_filename, FilenameID))
      return;
    if (readLineMarkerFlags(*this, IsFileEntry, IsFileExit, FileKind))
      return;
  }

  sourceManager->AddLineNote(DigitTok.getLocation(), LineNo, FilenameID,
                             IsFileEntry, IsFileExit, FileKind);

  if (observer && fileLexerBase) {
    PreprocessorObserver::FileChangeReason Reason =
        IsFileEntry ? PreprocessorObserver::EnterFile
                    : IsFileExit ? PreprocessorObserver::ExitFile
                                 : PreprocessorObserver::RenameFile;
    observer->onFileChange(fileLexerBase->getSourceLocation(), Reason, FileKind,
                           FileID());
  }
}

void Preprocessor::HandleUserDiagnosticDirective(Token &Tok, bool IsWarning) {
  // The raw text of the line, as written.
  ovra::SmallString<128> Message;
  if (fileLexer && fileLexerBase == fileLexer.get()) {
    fileLexer->ReadToEndOfLine(&Message);
  } else {
    DiscardUntilEndOfDirective();
    return;
  }

  ovra::StringRef Text = Message.str();
  size_t FirstNonSpace = Text.find_first_not_of(' ');
  Text = FirstNonSpace == ovra::StringRef::npos ? ovra::StringRef()
                                                : Text.substr(FirstNonSpace);
  diagnostics->Report(Tok.getLocation(), IsWarning ? diag::warn_pp_user_warning
                                                   : diag::err_pp_user_error)
      << Text;
}

void Preprocessor::HandleIdentSCCSDirective(Token &Tok) {
  diagnostics->Report(Tok.getLocation(), diag::ext_pp_ident_language_extension);

  Token StrTok;
  Lex(StrTok);
  if (StrTok.isNot(tok::string_literal) &&
      StrTok.isNot(tok::wide_string_literal)) {
    diagnostics->Report(StrTok.getLocation(),
                        diag::err_pp_invalid_ident_directive);
    discardRestOfLine(*this, StrTok);
    return;
  }
  if (StrTok.hasUDSuffix()) {
    diagnostics->Report(StrTok.getLocation(), diag::err_pp_string_udl);
    DiscardUntilEndOfDirective();
    return;
  }

  CheckEndOfDirective("ident");

  if (observer) {
    bool Invalid = false;
    std::string Str = getSpelling(StrTok, &Invalid);
    if (!Invalid)
      observer->onIdent(Tok.getLocation(), Str);
  }
}
