//===- Reformat.cpp - The reformat pipeline and its main passes -----------===//
//
// The pipeline runs its steps in a fixed order, each on an environment over
// the text the steps before it left, and merges their replacements into one
// set on the text it was given. Formatter is the last and main step; the
// JavaScript requoter switches string quotes to the style's choice.
//
//===----------------------------------------------------------------------===//

#include "Passes/Reformat.h"

#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatToken.h"
#include "Engine/FormatTokenLexer.h"
#include "Engine/TokenAnalyzer.h"
#include "Engine/TokenAnnotator.h"
#include "Engine/UnwrappedLineFormatter.h"
#include "Engine/WhitespaceManager.h"
#include "Foundation/DenseMap.h"
#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"
#include "Passes/NamespaceEndCommentsFixer.h"
#include "Passes/UsingDeclarationsSorter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tresk {
namespace format {

using AnalyzerPass = std::function<std::pair<tooling::Replacements, unsigned>(
    const Environment &, FrontEnd &)>;

namespace {

using LineVector = ovra::SmallVectorImpl<AnnotatedLine *>;

// Nested lines are walked with an explicit stack: blocks can nest as
// deeply as the input does.
template <typename Visit>
void forEachLineChildrenFirst(ovra::ArrayRef<AnnotatedLine *> Lines, Visit V) {
  struct Frame {
    ovra::ArrayRef<AnnotatedLine *> Lines;
    size_t Next;
    bool ChildrenDone;
  };
  ovra::SmallVector<Frame, 8> Stack;
  Stack.push_back({Lines, 0, false});
  while (!Stack.empty()) {
    Frame &F = Stack.back();
    if (F.Next == F.Lines.size()) {
      Stack.pop_back();
      continue;
    }
    const AnnotatedLine *Line = F.Lines[F.Next];
    if (!F.ChildrenDone) {
      F.ChildrenDone = true;
      if (!Line->ChildLines.empty()) {
        Stack.push_back({Line->ChildLines, 0, false});
        continue;
      }
    }
    ++F.Next;
    F.ChildrenDone = false;
    if (!V(*Line))
      return;
  }
}

/// The last and main pass: derives a few style choices from the text and
/// lays out every run through the line formatter.
class Formatter : public TokenAnalyzer {
public:
  Formatter(const Environment &Env, const FormatStyle &Style,
            FormattingAttemptStatus *Status, bool PenaltyWanted)
      : TokenAnalyzer(Env, Style), Status(Status),
        PenaltyWanted(PenaltyWanted) {}

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator, LineVector &AnnotatedLines,
          FormatTokenLexer &Tokens) override {
    deriveLocalStyle(AnnotatedLines);
    AffectedRanges.computeAffectedLines(AnnotatedLines.begin(),
                                        AnnotatedLines.end());
    // A reused line was measured with the pointer alignment and standard
    // of the run before; when the tokens of this run settle them otherwise,
    // it is annotated and measured again.
    const bool SameMeasuringStyle =
        MeasuredPointerAlignment == PassStyle.PointerAlignment &&
        MeasuredStandard == PassStyle.Standard;
    for (size_t I = 0, E = AnnotatedLines.size(); I < E; ++I) {
      AnnotatedLine *Line = AnnotatedLines[I];
      if (Line->AnnotationReused) {
        if (SameMeasuringStyle)
          continue;
        Line->clearAnnotation();
        Line->AnnotationReused = false;
        noteAnnotationInputs(*Line, I);
        Annotator.annotate(*Line);
      }
      Annotator.calculateFormattingInformation(*Line);
    }
    MeasuredPointerAlignment = PassStyle.PointerAlignment;
    MeasuredStandard = PassStyle.Standard;
    Annotator.setCommentLineLevels(AnnotatedLines);
    settleAnnotationInputs(AnnotatedLines);

    const SourceManager &SourceMgr = Env.getSourceManager();
    // The text is the same for every run: count its line ends once.
    if (CrlfLineEnds < 0)
      CrlfLineEnds =
          inputUsesCrlf(SourceMgr.getBufferData(Env.getFileID())) ? 1 : 0;
    WhitespaceManager Whitespaces(SourceMgr, PassStyle, CrlfLineEnds == 1);
    // A later run lays out only what the runs before left open: a change
    // is made for a token not frozen, and a list sized to the file would
    // stay mostly unused. A run lays a line out whole and freezes all its
    // tokens, so a line whose first token is frozen is taken to have none
    // open. The first run lays out everything.
    if (LaidOutBefore) {
      size_t Open = 0;
      auto CountOpen = [&Open](const AnnotatedLine &L) {
        for (const FormatToken *Tok = L.FirstToken; Tok; Tok = Tok->Next)
          Open += !Tok->Frozen;
        return true;
      };
      for (AnnotatedLine *Line : AnnotatedLines)
        if (!Line->Settled && !Line->FirstToken->Frozen)
          forEachLineChildrenFirst(ovra::ArrayRef<AnnotatedLine *>(Line),
                                   CountOpen);
      // With room for the few changes inside tokens (comment lines).
      Whitespaces.expectChanges(Open + Open / 16 + 16);
    }
    LaidOutBefore = true;
    unsigned Penalty;
    {
      // The layout's memory (its searches' states, the scope stacks) goes
      // before the edits are made, while every change still lives.
      ContinuationIndenter Indenter(PassStyle, Tokens.getKeywords(), SourceMgr,
                                    Whitespaces, TextEncoding,
                                    BinPackInconclusive);
      UnwrappedLineFormatter LineFormatter(&Indenter, &Whitespaces, PassStyle,
                                           Tokens.getKeywords(), SourceMgr,
                                           Status);
      if (!PenaltyWanted)
        LineFormatter.setPenaltyUnused();
      Penalty = LineFormatter.format(
          AnnotatedLines, /*DryRun=*/false, /*AdditionalIndent=*/0,
          /*FixBadIndentation=*/false, Env.getFirstStartColumn(),
          Env.getNextStartColumn(), Env.getLastStartColumn());
    }
    if (PassStyle.DerivePointerAlignment)
      noteWrittenStars();

    // The manager's set was built edit by edit through add, so it is
    // already consistent: adding its edits one by one again would give the
    // same set.
    return {Whitespaces.takeReplacements(), Penalty};
  }

private:
  static bool inputUsesCrlf(ovra::StringRef Text) {
    size_t CR = std::count(Text.begin(), Text.end(), '\r');
    size_t LF = std::count(Text.begin(), Text.end(), '\n');
    return 2 * CR > LF;
  }

  void deriveLocalStyle(const LineVector &AnnotatedLines) {
    bool HasBinPackedFunction = false;
    bool HasOnePerLineFunction = false;
    // One bin-packed function settles the verdict below: the walk over
    // every token of the run stops there.
    for (const AnnotatedLine *Line : AnnotatedLines) {
      if (HasBinPackedFunction)
        break;
      if (!Line->FirstToken->Next)
        continue;
      for (const FormatToken *Tok = Line->FirstToken->Next;
           Tok && Tok != Line->LastToken; Tok = Tok->Next) {
        if (Tok->PackingState == PackingVerdict::BinPacked) {
          HasBinPackedFunction = true;
          break;
        }
        if (Tok->PackingState == PackingVerdict::OnePerLine)
          HasOnePerLineFunction = true;
      }
    }
    if (PassStyle.DerivePointerAlignment)
      PassStyle.PointerAlignment =
          countVariableAlignments(AnnotatedLines) > 0
              ? FormatStyle::PointerAlignmentStyle::Right
              : FormatStyle::PointerAlignmentStyle::Left;
    if (PassStyle.Standard == FormatStyle::LanguageStandard::Auto)
      PassStyle.Standard = hasCpp03IncompatibleFormat(AnnotatedLines)
                               ? FormatStyle::LanguageStandard::Cpp11
                               : FormatStyle::LanguageStandard::Cpp03;
    BinPackInconclusive = HasBinPackedFunction || !HasOnePerLineFunction;
  }

  // A star of a line that an earlier run laid out counts as that run wrote
  // it, not as the input has it: counted from the input, a run whose own
  // lines decide otherwise than the run that laid out the lines they share
  // would count differently on the next pass and turn its own lines over.
  //
  // With declarations aligned, the blanks between a `*` and the declared
  // name are the aligner's padding, not a choice: `char *   Name` counts
  // as `char *Name`, and `char**   Name` as `char** Name`, whichever the
  // chain's first star has before it.
  int countVariableAlignments(const LineVector &Lines) {
    int AlignmentDiff = 0;
    UnwrittenStars.clear();
    const bool Aligned = PassStyle.AlignConsecutiveDeclarations;
    forEachLineChildrenFirst(Lines, [&](const AnnotatedLine &Line) {
      for (const FormatToken *Tok = Line.FirstToken; Tok && Tok->Next;
           Tok = Tok->Next) {
        if (!Tok->is(TokenType::PointerOrReference) ||
            boundToTheNameWhateverTheSide(Line, *Tok))
          continue;
        bool SpaceBefore = false, SpaceAfter = false;
        if (!starSpacing(*Tok, SpaceBefore, SpaceAfter) && !Tok->Frozen)
          UnwrittenStars.push_back(Tok);
        if (Aligned && SpaceAfter &&
            Tok->Next->isOneOf(TokenType::StartOfName,
                               TokenType::FunctionDeclarationName)) {
          const FormatToken *Head = Tok;
          while (Head->Prev && Head->Prev->is(TokenType::PointerOrReference))
            Head = Head->Prev;
          bool HeadBefore = SpaceBefore, HeadAfter = false;
          if (Head != Tok)
            starSpacing(*Head, HeadBefore, HeadAfter);
          if (HeadBefore)
            SpaceAfter = false;
        }
        if (!SpaceAfter)
          ++AlignmentDiff;
        if (!SpaceBefore)
          --AlignmentDiff;
      }
      return true;
    });
    return AlignmentDiff;
  }

  // Outside brackets (or in a for head), the stars of a declaration of
  // several variables are written next to the names whichever side the
  // style binds them to (`int *a, b;`): they tell nothing. Counted,
  // `int* a, b;` bound left in the input and right in the output.
  static bool boundToTheNameWhateverTheSide(const AnnotatedLine &Line,
                                            const FormatToken &Star) {
    if (!Line.IsMultiVarDeclaration || !Star.Prev)
      return false;
    const unsigned Depth = Star.Prev->nestingDepth();
    return Depth == 0 || (Depth == 1 && Line.FirstToken->is(tok::kw_for));
  }

  // Whether a star has blanks before and after it: as an earlier run wrote
  // it (then true), else as the input has it.
  bool starSpacing(const FormatToken &Tok, bool &SpaceBefore,
                   bool &SpaceAfter) const {
    auto Written = WrittenStars.find(&Tok);
    if (Written != WrittenStars.end()) {
      SpaceBefore = Written->second & 1;
      SpaceAfter = Written->second & 2;
      sideOfStarBeforeABreak((Written->second & 4) ||
                                 forcesBlankAfterStar(*Tok.Next),
                             SpaceBefore, SpaceAfter);
      return true;
    }
    SpaceBefore =
        Tok.whitespaceBefore().getBegin() != Tok.whitespaceBefore().getEnd();
    SpaceAfter = Tok.Next->whitespaceBefore().getBegin() !=
                 Tok.Next->whitespaceBefore().getEnd();
    sideOfStarBeforeABreak(Tok.Next->newlineCountBefore() > 0 ||
                               forcesBlankAfterStar(*Tok.Next),
                           SpaceBefore, SpaceAfter);
    return false;
  }

  // A binary operator takes a blank before it whatever the star's side
  // (a stray `*/` in code: `a */ b` comes out `a * / b`), so, as with a
  // break, only the blank before the star tells. Counted as written, the
  // blank after it turned `a * / b` into `a* / b` on the next pass.
  static bool forcesBlankAfterStar(const FormatToken &Next) {
    return Next.is(TokenType::BinaryOperator);
  }

  // A line break after a star (a return type broken before the function's
  // name) is the layout's, whichever side the star binds to: only the
  // blank before the star tells. Counted as a blank, `char *` at a line's
  // end bound to neither side, and a run that wrote the stars to the right
  // turned them to the left on the next pass.
  static void sideOfStarBeforeABreak(bool BreakAfter, bool SpaceBefore,
                                     bool &SpaceAfter) {
    if (BreakAfter)
      SpaceAfter = !SpaceBefore;
  }

  // After a run's layout: how it wrote the stars it laid out.
  void noteWrittenStars() {
    // Whitespace the run left untouched (a line not affected, or one it
    // could not read) is written as the input has it.
    auto Spaced = [](const FormatToken &Tok) {
      if (Tok.BreakDecision == LayoutDecision::Undecided)
        return Tok.whitespaceBefore().getBegin() !=
               Tok.whitespaceBefore().getEnd();
      return Tok.BreakDecision == LayoutDecision::Break ||
             Tok.spacesBefore() > 0;
    };
    auto BrokenBefore = [](const FormatToken &Tok) {
      if (Tok.BreakDecision == LayoutDecision::Undecided)
        return Tok.newlineCountBefore() > 0;
      return Tok.BreakDecision == LayoutDecision::Break;
    };
    for (const FormatToken *Tok : UnwrittenStars)
      if (Tok->Frozen)
        WrittenStars[Tok] = (Spaced(*Tok) ? 1 : 0) |
                            (Spaced(*Tok->Next) ? 2 : 0) |
                            (BrokenBefore(*Tok->Next) ? 4 : 0);
    UnwrittenStars.clear();
  }

  static bool hasCpp03IncompatibleFormat(const LineVector &Lines) {
    bool Found = false;
    forEachLineChildrenFirst(Lines, [&](const AnnotatedLine &Line) {
      for (const FormatToken *Tok =
               Line.FirstToken ? Line.FirstToken->Next.get() : nullptr;
           Tok; Tok = Tok->Next) {
        if (Tok->whitespaceBefore().getBegin() !=
            Tok->whitespaceBefore().getEnd())
          continue;
        if ((Tok->is(tok::coloncolon) &&
             Tok->Prev->is(TokenType::TemplateOpener)) ||
            (Tok->is(TokenType::TemplateCloser) &&
             Tok->Prev->is(TokenType::TemplateCloser))) {
          Found = true;
          return false;
        }
      }
      return true;
    });
    return Found;
  }

  bool reusesAnnotations() const override { return true; }

  bool BinPackInconclusive = false;
  /// Whether a run of this pass has been laid out.
  bool LaidOutBefore = false;
  /// Stars laid out by an earlier run: bit 0 a space before, bit 1 after.
  ovra::DenseMap<const FormatToken *, unsigned char> WrittenStars;
  /// Stars of this run that no earlier run laid out.
  ovra::SmallVector<const FormatToken *, 16> UnwrittenStars;
  /// The measuring style of the run before; only reused lines read it.
  FormatStyle::PointerAlignmentStyle MeasuredPointerAlignment =
      FormatStyle::PointerAlignmentStyle::Left;
  FormatStyle::LanguageStandard MeasuredStandard =
      FormatStyle::LanguageStandard::Auto;
  FormattingAttemptStatus *Status;
  /// Only nested formatting (raw strings) weighs the penalty.
  bool PenaltyWanted;
  /// Whether generated line breaks are CRLF; -1 until the text is counted.
  int CrlfLineEnds = -1;
};

/// Switches the quotes of JavaScript string literals to the style's choice.
class JavaScriptRequoter : public TokenAnalyzer {
public:
  JavaScriptRequoter(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator & /*Annotator*/, LineVector &AnnotatedLines,
          FormatTokenLexer & /*Tokens*/) override {
    AffectedRanges.computeAffectedLines(AnnotatedLines.begin(),
                                        AnnotatedLines.end());
    tooling::Replacements Result;
    requoteJSStringLiteral(AnnotatedLines, Result);
    return {Result, 0};
  }

private:
  void requoteJSStringLiteral(const LineVector &Lines,
                              tooling::Replacements &Result) {
    forEachLineChildrenFirst(Lines, [&](const AnnotatedLine &Line) {
      requoteLine(Line, Result);
      return true;
    });
  }

  void requoteLine(const AnnotatedLine &Line, tooling::Replacements &Result) {
    if (!Line.IsAffected)
      return;
    const bool ToSingle =
        PassStyle.JavaScriptQuotes == FormatStyle::StringQuoteStyle::Single;
    const char NewQuote = ToSingle ? '\'' : '"';
    const char OldQuote = ToSingle ? '"' : '\'';
    const SourceManager &SourceMgr = Env.getSourceManager();
    for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next) {
      if (Tok->Frozen || !Tok->isStringLiteral())
        continue;
      ovra::StringRef Input = Tok->Text;
      if (Input.empty() || Input.front() != OldQuote)
        continue;
      // An unterminated literal has no closing quote to switch: replacing
      // its last character would swallow text.
      if (Tok->UnterminatedLiteral || Input.size() < 2 ||
          Input.back() != OldQuote)
        continue;

      SourceLocation Start = Tok->getStartOfNonWhitespace();
      auto Replace = [&](SourceLocation Loc, unsigned Length,
                         ovra::StringRef Text) {
        if (ovra::Error Err =
                Result.add(tooling::Replacement(SourceMgr, Loc, Length, Text)))
          ovra::errs() << ovra::toString(std::move(Err)) << "\n";
      };
      ovra::StringRef NewQuoteText = ToSingle ? "'" : "\"";
      Replace(Start, 1, NewQuoteText);
      Replace(Start.getLocWithOffset(int(Input.size() - 1)), 1, NewQuoteText);

      bool Escaped = false;
      for (size_t I = 1; I + 1 < Input.size(); ++I) {
        char C = Input[I];
        if (C == '\\') {
          if (!Escaped && I + 2 < Input.size() && Input[I + 1] == OldQuote) {
            Replace(Start.getLocWithOffset(int(I)), 1, "");
          } else {
            Escaped = !Escaped;
          }
        } else if (C == '"' || C == '\'') {
          if (!Escaped && C == NewQuote)
            Replace(Start.getLocWithOffset(int(I)), 0, "\\");
          Escaped = false;
        } else {
          Escaped = false;
        }
      }
    }
  }
};

// The first non-blank character of a markup text is '<'.
bool looksLikeMarkup(ovra::StringRef Code) {
  for (char C : Code) {
    if (C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' ||
        C == '\r')
      continue;
    return C == '<';
  }
  return false;
}

// MPEG transport streams share the ".ts" suffix: packets of 188 bytes, each
// beginning with 'G'.
bool looksLikeTransportStream(const FormatStyle &Style, ovra::StringRef Code) {
  return Style.Language == FormatStyle::LanguageKind::JavaScript &&
         Code.size() > 188 && Code[0] == 'G' && Code[188] == 'G';
}

// Whether applyAllReplacements accepts Fixes on a text of Size bytes: it
// refuses exactly an edit that reaches past the text's end.
bool fitsText(const tooling::Replacements &Fixes, size_t Size) {
  return std::all_of(
      Fixes.begin(), Fixes.end(), [Size](const tooling::Replacement &Fix) {
        return uint64_t(Fix.getOffset()) + Fix.getLength() <= Size;
      });
}

// The size of a text of CodeSize bytes after Fixes.
int64_t sizeAfter(const tooling::Replacements &Fixes, size_t CodeSize) {
  int64_t Size = int64_t(CodeSize);
  for (const tooling::Replacement &Fix : Fixes)
    Size += int64_t(Fix.getReplacementText().size()) - Fix.getLength();
  return Size;
}

} // namespace

// A set that applies in order is written in one walk over the text: the
// rope that applyAllReplacements builds costs more than that, for a text the
// size of the input.
ovra::ValueOrError<std::string> applyFixes(ovra::StringRef Code,
                                           const tooling::Replacements &Fixes) {
  if (Fixes.empty() || !tooling::appliesInOrder(Fixes, Code.size()))
    return tooling::applyAllReplacements(Code, Fixes);
  // Sized once: a text grown by doubling would leave its smaller blocks
  // behind on the heap.
  std::string Text;
  Text.reserve(size_t(std::max<int64_t>(0, sizeAfter(Fixes, Code.size()))));
  {
    ovra::raw_string_ostream OS(Text);
    tooling::writeAppliedInOrder(Code, Fixes, OS);
  }
  return Text;
}

namespace {

// Merges Next into Fixes. Into an empty set, Next is taken over as it is:
// merge would copy it, and the formatter's set holds an edit for every
// whitespace change of the text.
void mergeInto(tooling::Replacements &Fixes, tooling::Replacements &&Next) {
  if (Fixes.empty())
    Fixes = std::move(Next);
  else
    Fixes = Fixes.merge(Next);
}

// Whether one of Ranges covers a text of Size bytes: every line of it is
// then affected.
bool coversWholeText(ovra::ArrayRef<tooling::Range> Ranges, size_t Size) {
  return std::any_of(Ranges.begin(), Ranges.end(),
                     [Size](const tooling::Range &R) {
                       return R.getOffset() == 0 && R.getLength() >= Size;
                     });
}

// Runs the passes in order. Without PenaltyWanted the penalty leaves out the
// lines that an earlier run had settled (see setPenaltyUnused).
std::pair<tooling::Replacements, unsigned> runPipeline(
    const FormatStyle &Style, ovra::StringRef Code,
    ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn,
    unsigned NextStartColumn, unsigned LastStartColumn,
    ovra::StringRef FileName, FormattingAttemptStatus *Status,
    bool PenaltyWanted, bool CodeIsTerminated, std::string *OwnedCode = nullptr,
    tooling::Replacements *LastEdits = nullptr, bool MergeLastEdits = true) {
  FormatStyle Expanded = expandPresets(Style);
  if (Expanded.DisableFormat)
    return {tooling::Replacements(), 0};
  if (looksLikeMarkup(Code))
    return {tooling::Replacements(), 0};
  if (looksLikeTransportStream(Expanded, Code))
    return {tooling::Replacements(), 0};

  ovra::SmallVector<AnalyzerPass, 4> Passes;
  // The namespace end-comment fixer and the using-declaration sorter (for
  // C++ only, when FixNamespaceComments and SortUsingDeclarations are set)
  // run first, in that order.
  const bool SorterFollowsFixer =
      Style.Language == FormatStyle::LanguageKind::Cpp &&
      Style.FixNamespaceComments && Style.SortUsingDeclarations;
  if (Style.Language == FormatStyle::LanguageKind::Cpp) {
    if (Style.FixNamespaceComments)
      Passes.push_back([&](const Environment &Env, FrontEnd &Front) {
        return NamespaceEndCommentsFixer(Env, Expanded).process(&Front);
      });
    if (Style.SortUsingDeclarations)
      Passes.push_back([&](const Environment &Env, FrontEnd &Front) {
        return UsingDeclarationsSorter(Env, Expanded).process(&Front);
      });
  }
  if (Style.Language == FormatStyle::LanguageKind::JavaScript &&
      Style.JavaScriptQuotes != FormatStyle::StringQuoteStyle::Leave)
    Passes.push_back([&](const Environment &Env, FrontEnd &Front) {
      return JavaScriptRequoter(Env, Expanded).process(&Front);
    });
  Passes.push_back([&](const Environment &Env, FrontEnd &Front) {
    return Formatter(Env, Expanded, Status, PenaltyWanted).process(&Front);
  });

  // Every environment after the first reads CurrentCode where it is, so it
  // is declared before Env to outlive it; a new text is built aside and only
  // copied in once the environment over the old one is gone.
  std::string CurrentCode;
  ovra::StringRef CurrentText = Code;
  std::unique_ptr<Environment> Env = Environment::CreateVirtualEnvironment(
      Code, FileName, Ranges, FirstStartColumn, NextStartColumn,
      LastStartColumn, CodeIsTerminated);
  const std::vector<tooling::Range> OriginalRanges(Ranges.begin(),
                                                   Ranges.end());
  std::vector<tooling::Range> EnvRanges = OriginalRanges;
  // Declared after Env so that it goes first: its tokens point into Env.
  auto Front = std::make_unique<FrontEnd>();
  tooling::Replacements Fixes;
  // The last pass's edits, for a caller that wants the text they make.
  tooling::Replacements LastFixes;
  unsigned Penalty = 0;

  for (size_t I = 0, E = Passes.size(); I < E; ++I) {
    Front->KeepRuns = I + 1 < E;
    std::pair<tooling::Replacements, unsigned> PassFixes =
        Passes[I](*Env, *Front);
    // The last pass's text is not needed, only whether it could be made.
    if (I + 1 == E) {
      // Nothing reads the tokens, lines or source model after the last
      // pass: they go before the sets are merged, which would otherwise
      // build the merged set beside them.
      Front.reset();
      Env.reset();
      if (fitsText(PassFixes.first, CurrentText.size())) {
        Penalty = addPenalty(Penalty, PassFixes.second);
        if (OwnedCode) {
          if (MergeLastEdits)
            Fixes = Fixes.merge(PassFixes.first);
          LastFixes = std::move(PassFixes.first);
        } else {
          mergeInto(Fixes, std::move(PassFixes.first));
        }
      }
      break;
    }
    ovra::ValueOrError<std::string> NewCode =
        applyFixes(CurrentText, PassFixes.first);
    if (!NewCode) {
      ovra::consumeError(NewCode.takeError());
      Front = std::make_unique<FrontEnd>();
      continue;
    }
    Fixes = Fixes.merge(PassFixes.first);
    Penalty = addPenalty(Penalty, PassFixes.second);
    std::vector<tooling::Range> NextRanges =
        tooling::calculateRangesAfterReplacements(Fixes, OriginalRanges);
    // A pass that changed nothing leaves the next one the same text and
    // ranges: it keeps the environment and the lexed and parsed text.
    if (PassFixes.first.empty() && NextRanges == EnvRanges &&
        Front->canHandOn()) {
      Front->thaw();
      continue;
    }
    // The sorter reads using-declaration lines and what lies between
    // them, which end comments after closing braces leave alone: when the
    // fixer wrote only such comments and every line is affected in both
    // texts, the sorter works on the fixer's tokens, and its edits are
    // carried past the fixer's. Otherwise, or when a sorter edit meets a
    // fixer edit or is refused, it runs on the fixer's text.
    if (I == 0 && SorterFollowsFixer &&
        coversWholeText(EnvRanges, CurrentText.size()) &&
        coversWholeText(NextRanges, NewCode->size()) &&
        UsingDeclarationsSorter::sortsAlikeBefore(*Env, *Front,
                                                  PassFixes.first)) {
      Front->thaw();
      Front->KeepRuns = false;
      Front->HoldRefusals = true;
      std::pair<tooling::Replacements, unsigned> SortFixes =
          Passes[1](*Env, *Front);
      tooling::Replacements Carried;
      if (Front->Refusals == 0 &&
          UsingDeclarationsSorter::carryPast(SortFixes.first, PassFixes.first,
                                             Carried)) {
        ++I;
        ovra::ValueOrError<std::string> SortedCode =
            Carried.empty() ? std::move(*NewCode)
                            : applyFixes(*NewCode, Carried);
        if (SortedCode) {
          mergeInto(Fixes, std::move(Carried));
          Penalty = addPenalty(Penalty, SortFixes.second);
          NextRanges =
              tooling::calculateRangesAfterReplacements(Fixes, OriginalRanges);
          *NewCode = std::move(*SortedCode);
        } else {
          // As a step whose edits do not apply: the fixer's text goes on.
          ovra::consumeError(SortedCode.takeError());
        }
      }
    }
    std::string NextCode = std::move(*NewCode);
    Front.reset();
    Env.reset();
    // A caller that handed its text over gets the formatted text instead:
    // once no environment reads it, it goes, so that only the text the
    // passes work on lives while they run.
    if (OwnedCode && CurrentText.data() == OwnedCode->data())
      std::string().swap(*OwnedCode);
    // The new text was built while the earlier pass's tokens lived, above
    // them on the heap; copied now, it takes their freed room and its old
    // block goes. Kept where it was built, the peak RSS was 0.4 MB higher
    // on 0.7 MB of C++ headers, 1.3 MB on 3 MB.
    std::string().swap(CurrentCode);
    CurrentCode.assign(NextCode);
    std::string().swap(NextCode);
    CurrentText = CurrentCode;
    Env = Environment::CreateVirtualEnvironment(
        CurrentText, FileName, NextRanges, FirstStartColumn, NextStartColumn,
        LastStartColumn, /*CodeIsTerminated=*/true);
    EnvRanges = std::move(NextRanges);
    Front = std::make_unique<FrontEnd>();
  }
  if (OwnedCode) {
    // The caller gets the text the last pass read and that pass's edits.
    Front.reset();
    Env.reset();
    if (CurrentText.data() != OwnedCode->data())
      *OwnedCode = std::move(CurrentCode);
    *LastEdits = std::move(LastFixes);
  }
  return {std::move(Fixes), Penalty};
}

} // namespace

namespace internal {

std::pair<tooling::Replacements, unsigned>
reformat(const FormatStyle &Style, ovra::StringRef Code,
         ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn,
         unsigned NextStartColumn, unsigned LastStartColumn,
         ovra::StringRef FileName, FormattingAttemptStatus *Status) {
  return runPipeline(Style, Code, Ranges, FirstStartColumn, NextStartColumn,
                     LastStartColumn, FileName, Status, /*PenaltyWanted=*/true,
                     /*CodeIsTerminated=*/false);
}

} // namespace internal

tooling::Replacements reformat(const FormatStyle &Style, ovra::StringRef Code,
                               ovra::ArrayRef<tooling::Range> Ranges,
                               ovra::StringRef FileName,
                               FormattingAttemptStatus *Status) {
  return runPipeline(Style, Code, Ranges, 0, 0, 0, FileName, Status,
                     /*PenaltyWanted=*/false, /*CodeIsTerminated=*/false)
      .first;
}

tooling::Replacements reformatText(const FormatStyle &Style, std::string &Code,
                                   ovra::ArrayRef<tooling::Range> Ranges,
                                   tooling::Replacements &LastEdits,
                                   ovra::StringRef FileName,
                                   FormattingAttemptStatus *Status) {
  LastEdits = tooling::Replacements();
  return runPipeline(Style, Code, Ranges, 0, 0, 0, FileName, Status,
                     /*PenaltyWanted=*/false, /*CodeIsTerminated=*/true, &Code,
                     &LastEdits)
      .first;
}

bool reformatForWriting(const FormatStyle &Style, std::string &Code,
                        ovra::ArrayRef<tooling::Range> Ranges,
                        tooling::Replacements &LastEdits, unsigned *Cursor,
                        ovra::StringRef FileName,
                        FormattingAttemptStatus *Status) {
  LastEdits = tooling::Replacements();
  // The last pass's edits are not merged into the earlier ones: that
  // would copy every one of them for a set only the cursor reads.
  const tooling::Replacements Earlier =
      runPipeline(Style, Code, Ranges, 0, 0, 0, FileName, Status,
                  /*PenaltyWanted=*/false, /*CodeIsTerminated=*/true, &Code,
                  &LastEdits, /*MergeLastEdits=*/false)
          .first;
  if (Cursor)
    *Cursor = Earlier.empty()
                  ? LastEdits.getShiftedCodePosition(*Cursor)
                  : Earlier.merge(LastEdits).getShiftedCodePosition(*Cursor);
  // A merge of two sets is empty only when both are.
  return !Earlier.empty() || !LastEdits.empty();
}

tooling::Replacements reformatTerminated(const FormatStyle &Style,
                                         ovra::StringRef Code,
                                         ovra::ArrayRef<tooling::Range> Ranges,
                                         ovra::StringRef FileName,
                                         FormattingAttemptStatus *Status) {
  return runPipeline(Style, Code, Ranges, 0, 0, 0, FileName, Status,
                     /*PenaltyWanted=*/false, /*CodeIsTerminated=*/true)
      .first;
}

} // namespace format
} // namespace tresk
