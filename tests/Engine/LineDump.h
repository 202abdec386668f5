// Test helpers for the unwrapped-line parser: lex and parse a snippet and
// dump every run compactly, one line per unwrapped line:
//
//   <indent>LEVEL[p][d][~MATCH]: tok tok tok
//
// p marks InPPDirective, d MustBeDeclaration, ~MATCH the MatchingLineIndex
// when set. The end-of-file token prints as <eof>. Child lines follow the
// line that holds them, indented by two spaces per nesting depth. Every
// dumped line ends in "\n".
#ifndef TRESK_TESTS_ENGINE_LINEDUMP_H
#define TRESK_TESTS_ENGINE_LINEDUMP_H

#include "Engine/FormatToken.h"
#include "Engine/UnwrappedLineParser.h"
#include "TokenDump.h"

#include <string>
#include <vector>

namespace linedump {

using tresk::format::FormatToken;
using tresk::format::UnwrappedLine;

/// A line at \p Level that starts with \p Tok.
inline UnwrappedLine lineOf(FormatToken *Tok, unsigned Level) {
  UnwrappedLine Line;
  Line.Level = Level;
  Line.Tokens.emplace_back(Tok);
  return Line;
}

/// Collects the lines of every run.
class RunCollector : public tresk::format::UnwrappedLineConsumer {
public:
  void consumeUnwrappedLine(const UnwrappedLine &Line) override {
    Current.push_back(Line);
  }
  void finishRun() override {
    Runs.push_back(std::move(Current));
    Current.clear();
  }

  std::vector<std::vector<UnwrappedLine>> Runs;

private:
  std::vector<UnwrappedLine> Current;
};

inline void dumpLine(const UnwrappedLine &Line, unsigned Depth,
                     std::string &Out) {
  Out.append(2 * Depth, ' ');
  Out += std::to_string(Line.Level);
  if (Line.InPPDirective)
    Out += 'p';
  if (Line.MustBeDeclaration)
    Out += 'd';
  if (Line.MatchingLineIndex != tresk::format::NoMatchingLine)
    Out += "~" + std::to_string(Line.MatchingLineIndex);
  Out += ':';
  for (const auto &Node : Line.Tokens) {
    Out += ' ';
    if (Node.Tok->is(tresk::tok::eof))
      Out += "<eof>";
    else
      Out += tokdump::escape(Node.Tok->Text);
  }
  Out += '\n';
  for (const auto &Node : Line.Tokens)
    for (const UnwrappedLine &Child : Node.ChildLines)
      dumpLine(Child, Depth + 1, Out);
}

inline std::string dumpRun(const std::vector<UnwrappedLine> &Lines) {
  std::string Out;
  for (const UnwrappedLine &Line : Lines)
    dumpLine(Line, 0, Out);
  return Out;
}

/// Number of token nodes in the lines, child lines included.
template <typename LineList> size_t countTokens(const LineList &Lines) {
  size_t Count = 0;
  for (const UnwrappedLine &Line : Lines)
    for (const auto &Node : Line.Tokens)
      Count += 1 + countTokens(Node.ChildLines);
  return Count;
}

/// A snippet lexed and parsed once; the runs' lines point into the tokens,
/// which live as long as this object.
class ParsedSnippet {
public:
  ParsedSnippet(const std::string &Code, const tresk::format::FormatStyle &S,
                unsigned FirstStartColumn = 0)
      : Lexed(Code, S, FirstStartColumn) {
    tresk::format::UnwrappedLineParser Parser(
        Lexed.Style, Lexed.Lexer->getKeywords(), FirstStartColumn, Lexed.Tokens,
        Collector);
    Parser.parse();
  }

  /// One dump per run.
  std::vector<std::string> dumps() const {
    std::vector<std::string> Out;
    for (const auto &Run : Collector.Runs)
      Out.push_back(dumpRun(Run));
    return Out;
  }

  /// The first token with this text, or null.
  FormatToken *token(ovra::StringRef Text, unsigned Nth = 0) const {
    for (FormatToken *Tok : Lexed.Tokens)
      if (Tok->Text == Text && Nth-- == 0)
        return Tok;
    return nullptr;
  }

  tokdump::LexedSnippet Lexed;
  RunCollector Collector;
};

} // namespace linedump

#endif // TRESK_TESTS_ENGINE_LINEDUMP_H
