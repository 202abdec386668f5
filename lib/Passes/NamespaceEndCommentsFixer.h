//===- NamespaceEndCommentsFixer.h - Namespace end comments ----*- C++ -*-===//
//
// A pass that writes "// namespace <name>" after the closing brace of every
// namespace whose body spans more than one line, and corrects end comments
// that name another namespace. A comment after the brace that is not a
// namespace end comment at all belongs to the user and is kept. Layout is
// left to the formatter pass that runs afterwards.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PASSES_NAMESPACEENDCOMMENTSFIXER_H
#define TRESK_PASSES_NAMESPACEENDCOMMENTSFIXER_H

#include "Engine/TokenAnalyzer.h"

#include <utility>

namespace tresk {
namespace format {

struct FormatToken;

class NamespaceEndCommentsFixer : public TokenAnalyzer {
public:
  NamespaceEndCommentsFixer(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
          FormatTokenLexer &Tokens) override;
  /// Only a text with a namespace keyword has anything to edit.
  bool mayEdit(ovra::ArrayRef<FormatToken *> Tokens) const override;
  /// Reads token kinds, texts, links and the parser's lines only.
  bool readsAnnotations() const override { return false; }
  bool repeatsNoRun() const override { return true; }

private:
  /// Replaces the text of \p Comment by \p Text (which may be empty).
  void updateEndComment(const FormatToken *Comment, ovra::StringRef Text,
                        const SourceManager &SourceMgr,
                        tooling::Replacements &Fixes);
};

} // namespace format
} // namespace tresk

#endif // TRESK_PASSES_NAMESPACEENDCOMMENTSFIXER_H
