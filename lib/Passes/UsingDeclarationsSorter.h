//===- UsingDeclarationsSorter.h - Sorting using-declarations --*- C++ -*-===//
//
// A pass that sorts each block of consecutive using-declarations by the
// qualified name they bring in (component by component, ignoring case) and
// deletes repeated ones. Blank lines, directives, using-directives, alias
// declarations and every other line end a block. A block is touched only
// when one of its lines is affected.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PASSES_USINGDECLARATIONSSORTER_H
#define TRESK_PASSES_USINGDECLARATIONSSORTER_H

#include "Engine/TokenAnalyzer.h"
#include "Foundation/SmallVector.h"

#include <string>
#include <utility>

namespace tresk {
namespace format {

struct FormatToken;

/// One using-declaration of a block. The line belongs to the pass's run.
struct UsingDeclaration {
  UsingDeclaration(const AnnotatedLine *Line, std::string Label)
      : DeclarationLine(Line), SortLabel(std::move(Label)) {}

  /// Orders by label, one "::" component at a time: a name that ends at a
  /// level sorts before one that goes on to a deeper level; components
  /// compare ignoring case.
  bool operator<(const UsingDeclaration &Other) const;

  const AnnotatedLine *DeclarationLine;
  std::string SortLabel;
};

/// Most blocks hold a handful of declarations.
using UsingDeclarationBlock = ovra::SmallVector<UsingDeclaration, 4>;

class UsingDeclarationsSorter : public TokenAnalyzer {
public:
  UsingDeclarationsSorter(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

  /// Whether the pass, run over \p Front (the lexed and parsed text of
  /// \p Env) before \p Edits, meets every line it reads as it would in
  /// the text after them, where every line is affected in both texts.
  /// Holds when each edit writes one plain line comment right after a
  /// closing brace or semicolon (inserted there, or in place of the
  /// comment that follows it on its line), nothing but blanks follows on
  /// that line, no conflict marker comes before the next code token, and
  /// the comments up to it cannot continue the new comment's section: the
  /// parser then builds the same lines, the comment only added to or
  /// changed in the line of that brace or semicolon, which is no
  /// using-declaration line unless its span holds the edit (see
  /// carryPast).
  static bool sortsAlikeBefore(const Environment &Env, const FrontEnd &Front,
                               const tooling::Replacements &Edits);

  /// Carries \p Fixes, made over the text before \p Edits, into the text
  /// after them, into \p Carried (empty at the call). False, leaving
  /// \p Carried unspecified, when an edit overlaps or touches a fix: a
  /// line the pass moves or copies would read otherwise there.
  static bool carryPast(const tooling::Replacements &Fixes,
                        const tooling::Replacements &Edits,
                        tooling::Replacements &Carried);

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
          FormatTokenLexer &Tokens) override;
  /// Only a text with a using keyword has anything to edit.
  bool mayEdit(ovra::ArrayRef<FormatToken *> Tokens) const override;
  /// Reads token kinds, texts, links and the parser's lines only.
  bool readsAnnotations() const override { return false; }
  bool repeatsNoRun() const override { return true; }

private:
  /// Sorts and rewrites \p Block when one of its lines is affected, then
  /// clears it.
  void endUsingDeclarationBlock(UsingDeclarationBlock &Block,
                                const SourceManager &SourceMgr,
                                tooling::Replacements &Fixes);
};

} // namespace format
} // namespace tresk

#endif // TRESK_PASSES_USINGDECLARATIONSSORTER_H
