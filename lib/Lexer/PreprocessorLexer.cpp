//===- PreprocessorLexer.cpp - Base of stackable lexers -------------------===//

#include "Lexer/PreprocessorLexer.h"

#include "Basic/Diagnostic.h"
#include "Basic/SourceManager.h"
#include "Lexer/Token.h"

namespace tresk {

LexerPreprocessorHooks::~LexerPreprocessorHooks() = default;

// An out-of-line virtual function, so that the vtable need not be emitted in every file that
// includes the header.
void PreprocessorLexer::anchor() {}

PreprocessorLexer::PreprocessorLexer(LexerPreprocessorHooks *Owner, FileID FID)
    : Owner(Owner), File(FID),
      EntriesAtCreation(
          Owner ? Owner->getSourceManager().local_sloc_entry_size() : 0) {}

void PreprocessorLexer::LexIncludeFilename(Token &Result) {
  // The flag covers exactly one token and must be cleared again, or a later '<' would start a
  // header name. Without an owner, or in raw mode, this lexer is asked directly; otherwise the
  // request goes through the preprocessor.
  InIncludeName = true;
  if (RawMode || !Owner)
    IndirectLex(Result);
  else
    Owner->Lex(Result);
  InIncludeName = false;
  if (Result.is(tok::eod) && Owner)
    Owner->getDiagnostics().Report(Result.getLocation(),
                                   diag::err_pp_expects_filename);
}

const FileEntry *PreprocessorLexer::getFileEntry() const {
  if (!Owner || File.isInvalid())
    return nullptr;
  const SourceManager &SM = Owner->getSourceManager();
  // The entry is checked first because File may denote a macro expansion, which has no file entry.
  bool Invalid = false;
  const SrcMgr::SLocEntry &Entry = SM.getSLocEntry(File, &Invalid);
  if (Invalid || !Entry.isFile())
    return nullptr;
  return SM.getFileEntryOf(File);
}

} // namespace tresk
