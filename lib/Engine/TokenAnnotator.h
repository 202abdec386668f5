//===- TokenAnnotator.h - Roles, spacing and breaks of tokens --*- C++ -*-===//
//
// The token annotator works on the annotated lines of one run in three steps.
// `annotate` gives every token of a line its syntactic role, links matching
// brackets, counts bracket parameters, records nesting depth and bind
// strength, decides the line's kind and places the virtual parentheses of the
// expression parser. `calculateFormattingInformation` then fixes each
// token's spaces, break permissions, lengths, penalties and indent depths,
// and `setCommentLineLevels` moves comment-only lines to the level of the
// code they describe.
//
// The annotator owns nothing: it keeps references to the pass's style (not a
// copy, because the formatter pass settles pointer alignment and the language
// standard after annotation) and to the pass's additional keywords; both must
// outlive it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_TOKENANNOTATOR_H
#define TRESK_ENGINE_TOKENANNOTATOR_H

#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"
#include "Style/Format.h"

#include <cstdint>
#include <vector>

namespace tresk {
namespace format {

class AnnotatedLine;
struct AdditionalKeywords;
struct FormatToken;

/// Lines whose brackets nest deeper than this are made invalid.
constexpr unsigned MaxAnnotationNestingDepth = 50;

/// Appends to \p Out, one word per token of \p Line (not its child
/// lines), what annotation and measurement write and a later annotation
/// reads before writing it again: the token's kind, its type (the kept
/// ones, and those of tokens ahead that a rule looks at) and its required
/// break. Annotating a line again whose words those steps left unchanged
/// gives the same result.
void appendAnnotationInputs(const AnnotatedLine &Line,
                            std::vector<uint32_t> &Out);
/// Whether annotating and measuring \p Line again would give what its
/// tokens hold now. \p Inputs are the words appendAnnotationInputs gave
/// before the line's last annotation. When that annotation was given the
/// same list as its read log, they are followed by what it logged: then
/// only what that annotation read before writing it must be the same again
/// (the types a new annotation keeps, the types of tokens the annotating
/// parser never reached or looked at ahead, and the required breaks that
/// measurement read before raising them). Otherwise every word must be.
bool sameAnnotationInputs(const AnnotatedLine &Line,
                          ovra::ArrayRef<uint32_t> Inputs);

/// Whether \p Name, an all-capital name of five or more characters, starts
/// its line or follows an annotation call: where the line breaks after it,
/// the next run reads it as a macro line of its own.
bool isMacroNameBetweenAnnotations(const FormatToken &Name);

class TokenAnnotator {
public:
  TokenAnnotator(const FormatStyle &Style, const AdditionalKeywords &Keywords)
      : Style(Style), Keywords(Keywords) {}

  /// Not copyable: it only refers to the pass's style and keywords.
  TokenAnnotator(const TokenAnnotator &) = delete;
  TokenAnnotator &operator=(const TokenAnnotator &) = delete;

  /// Annotates \p Line and, first, all its child lines: token roles, bracket
  /// links and counts, nesting depths, bind strengths, the line kind and the
  /// virtual parentheses. Unbalanced input makes the line LineKind::Invalid.
  /// With \p ReadLog (which must end with the words appendAnnotationInputs
  /// gave for \p Line, and only for a line without child lines), appends
  /// what the annotation reads of its tokens before writing it; see
  /// sameAnnotationInputs.
  void annotate(AnnotatedLine &Line,
                std::vector<uint32_t> *ReadLog = nullptr) const;

  /// Spaces, break permissions, lengths, penalties and indent depths of every
  /// token of \p Line (children first). Runs after `annotate`.
  void calculateFormattingInformation(AnnotatedLine &Line);

  /// Sets the indent depth of every token of \p Line (not its child lines)
  /// from the line's level, as calculateFormattingInformation does: the
  /// only measurement that depends on the level itself rather than on
  /// whether it is zero.
  void calculateIndentDepths(AnnotatedLine &Line) const;

  /// Gives comment-only lines the level of the line they align with; runs
  /// after `calculateFormattingInformation` on all lines of a run.
  void setCommentLineLevels(ovra::SmallVectorImpl<AnnotatedLine *> &Lines);

private:
  // Defined in TokenAnnotatorFormatting.cpp.
  /// Penalty of a line break between Right's predecessor and \p Right.
  unsigned splitPenalty(const AnnotatedLine &Line, const FormatToken &Right,
                        bool InFunctionDecl);
  /// Whether \p Right (not a line's first token) needs a space before it.
  bool spaceRequiredBefore(const AnnotatedLine &Line, const FormatToken &Right);
  /// The rules common to all languages, the last step of spaceRequiredBefore.
  bool spaceRequiredBetween(const AnnotatedLine &Line, const FormatToken &Left,
                            const FormatToken &Right);
  /// The parenthesis rule: SpaceBeforeParens for a "(" after \p Right's
  /// predecessor.
  bool spaceRequiredBeforeParens(const AnnotatedLine &Line,
                                 const FormatToken &Right) const;
  /// calculateFormattingInformation for \p Line alone; its child lines are
  /// done already.
  void calculateLineFormattingInformation(AnnotatedLine &Line);
  /// Whether the line must be broken before \p Right.
  bool mustBreakBefore(const AnnotatedLine &Line, const FormatToken &Right);
  /// Whether the line may be broken before \p Right.
  bool canBreakBefore(const AnnotatedLine &Line, const FormatToken &Right);
  /// In JavaScript, whether the next run would end the statement at a line
  /// break before the token calculateLineFormattingInformation is at.
  bool breakEndsJSStatementAtCurrent() const;
  /// Whether \p Current names the function a declaration line declares.
  bool looksLikeFunctionName(const FormatToken &Current,
                             const AnnotatedLine &Line) const;
  /// AlwaysBreakAfterReturnType for a declaration line.
  bool breaksAfterReturnType(const AnnotatedLine &Line) const;
  // End of the block defined in TokenAnnotatorFormatting.cpp.

  const FormatStyle &Style;
  const AdditionalKeywords &Keywords;
  /// Whether a token before the one calculateLineFormattingInformation is
  /// at is an `@`: kept as it goes, so that no token scans the line again.
  bool AtBeforeCurrent = false;
  /// Whether the token calculateLineFormattingInformation is at is a
  /// comment after the line's last code token: kept as it goes, as asking
  /// each comment walked a long run of them to the line's end.
  bool InTrailingComments = false;
  /// The last token before that one that is not a comment, kept likewise.
  const FormatToken *CodeBeforeCurrent = nullptr;
  /// That token, or the first after it that is not a comment (null if none
  /// is): found once for a run of comments, not once for each.
  const FormatToken *CodeFromCurrent = nullptr;
  /// The line's first token that is not a comment, or null: found once,
  /// as a walk past the comments for each token was quadratic.
  const FormatToken *FirstCode = nullptr;
  /// The `#` of a directive that comments precede on its line, or null.
  const FormatToken *HashAfterComments = nullptr;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_TOKENANNOTATOR_H
