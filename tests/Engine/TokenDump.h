// Test helpers for the engine: lex a snippet with the token lexer and dump
// the tokens compactly, one entry per token:
//
//   kind[:Type] 'text' [nN[\]] cC wF[/L] [frozen] [unterm]
//
// kind is the token-kind name (identifier, kw_int, l_paren, ...); Type is
// shown unless it is Unknown; nN is the number of newlines before the
// token (omitted when 0), with a trailing backslash when the last of them
// is escaped; cC is the source column; wF the first-line width and /L the
// last-line width of a token spanning lines. Entries are joined by " | ".
#ifndef TRESK_TESTS_ENGINE_TOKENDUMP_H
#define TRESK_TESTS_ENGINE_TOKENDUMP_H

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"
#include "Engine/Encoding.h"
#include "Engine/FormatToken.h"
#include "Engine/FormatTokenLexer.h"
#include "Foundation/ArrayRef.h"
#include "Style/Format.h"
#include "System/MemoryBuffer.h"

#include <memory>
#include <string>

namespace tokdump {

/// A snippet in its own source manager, lexed once with the given style.
/// The tokens live as long as this object.
class LexedSnippet {
public:
  LexedSnippet(const std::string &Code, const tresk::format::FormatStyle &S,
               unsigned FirstColumn = 0)
      : FM(tresk::FileSystemOptions()),
        Diags(new tresk::DiagnosticIDs(), new tresk::DiagnosticOptions()),
        SM(Diags, FM), Style(S) {
    ID = SM.createFileID(ovra::MemoryBuffer::getMemBufferCopy(Code, "input"));
    Lexer.reset(new tresk::format::FormatTokenLexer(
        SM, ID, FirstColumn, Style,
        tresk::format::encoding::detectEncoding(Code)));
    Tokens = Lexer->lex();
  }

  /// Byte offset of Loc in the snippet.
  unsigned offset(tresk::SourceLocation Loc) const {
    return SM.getFileOffset(Loc);
  }
  /// The snippet text that the token's whitespace range covers.
  std::string whitespaceText(const tresk::format::FormatToken &Tok) const {
    ovra::StringRef Buffer = SM.getBufferData(ID);
    unsigned Begin = offset(Tok.whitespaceBefore().getBegin());
    unsigned End = offset(Tok.whitespaceBefore().getEnd());
    if (Begin > End || End > Buffer.size())
      return "<bad range>";
    return Buffer.substr(Begin, End - Begin).str();
  }

  tresk::FileManager FM;
  tresk::DiagnosticsEngine Diags;
  tresk::SourceManager SM;
  tresk::format::FormatStyle Style;
  tresk::FileID ID;
  std::unique_ptr<tresk::format::FormatTokenLexer> Lexer;
  ovra::ArrayRef<tresk::format::FormatToken *> Tokens;
};

inline std::string escape(ovra::StringRef Text) {
  std::string Out;
  for (char C : Text) {
    switch (C) {
    case '\n':
      Out += "\\n";
      break;
    case '\r':
      Out += "\\r";
      break;
    case '\t':
      Out += "\\t";
      break;
    case '\f':
      Out += "\\f";
      break;
    case '\v':
      Out += "\\v";
      break;
    default:
      Out += C;
      break;
    }
  }
  return Out;
}

inline std::string dumpToken(const tresk::format::FormatToken &Tok) {
  using namespace tresk::format;
  std::string Out = tresk::tok::getTokenName(Tok.getKind());
  if (Tok.SyntacticType != TokenType::Unknown) {
    Out += ':';
    Out += getTokenTypeName(Tok.SyntacticType);
  }
  Out += " '" + escape(Tok.Text) + "'";
  if (Tok.newlineCountBefore() > 0) {
    Out += " n" + std::to_string(Tok.newlineCountBefore());
    if (!Tok.HasUnescapedNewlineBefore)
      Out += '\\';
  }
  Out += " c" + std::to_string(Tok.sourceColumn());
  Out += " w" + std::to_string(Tok.firstLineWidth());
  if (Tok.SpansLines)
    Out += "/" + std::to_string(Tok.lastLineWidth());
  if (Tok.Frozen)
    Out += " frozen";
  if (Tok.UnterminatedLiteral)
    Out += " unterm";
  return Out;
}

/// All tokens but the final end-of-file token, which a table rarely needs.
inline std::string
dumpTokens(ovra::ArrayRef<tresk::format::FormatToken *> Tokens,
           bool WithEOF = false) {
  std::string Out;
  for (const tresk::format::FormatToken *Tok : Tokens) {
    if (!WithEOF && Tok->is(tresk::tok::eof))
      continue;
    if (!Out.empty())
      Out += " | ";
    Out += dumpToken(*Tok);
  }
  return Out;
}

inline tresk::format::FormatStyle
styleFor(tresk::format::FormatStyle::LanguageKind Language) {
  tresk::format::FormatStyle Style = tresk::format::getOVRAStyle();
  Style.Language = Language;
  return Style;
}

} // namespace tokdump

#endif // TRESK_TESTS_ENGINE_TOKENDUMP_H
