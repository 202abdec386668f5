//===- AnalyzerTestSupport.h - Test passes over a whole text ---*- C++ -*-===//
//
// The environment over a whole text, and a base for the test passes that
// measure and lay out a run as the formatter pass does (without its derived
// style): the run's whitespace manager, indenter and line formatter built
// the way that pass builds them.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_ENGINE_ANALYZERTESTSUPPORT_H
#define TRESK_TESTS_ENGINE_ANALYZERTESTSUPPORT_H

#include "Engine/AnnotatedLine.h"
#include "Engine/ContinuationIndenter.h"
#include "Engine/FormatTokenLexer.h"
#include "Engine/TokenAnalyzer.h"
#include "Engine/TokenAnnotator.h"
#include "Engine/UnwrappedLineFormatter.h"
#include "Engine/WhitespaceManager.h"

#include <memory>

namespace tresk {
namespace format {

// All of \p Code to be formatted.
inline std::unique_ptr<Environment>
wholeTextEnvironment(ovra::StringRef Code, ovra::StringRef FileName) {
  const tooling::Range Whole(0, static_cast<unsigned>(Code.size()));
  return Environment::CreateVirtualEnvironment(
      Code, FileName, ovra::ArrayRef<tooling::Range>(Whole));
}

// A test pass that measures the lines of its first run and hands them to
// recordFirstRun; later runs are passed over.
class FirstRunProbe : public TokenAnalyzer {
public:
  FirstRunProbe(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

protected:
  virtual void
  recordFirstRun(TokenAnnotator &Annotator,
                 ovra::SmallVectorImpl<AnnotatedLine *> &Lines) = 0;

  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
          FormatTokenLexer &) override {
    if (!Recorded) {
      Recorded = true;
      for (AnnotatedLine *Line : Lines)
        Annotator.calculateFormattingInformation(*Line);
      recordFirstRun(Annotator, Lines);
    }
    return {tooling::Replacements(), 0};
  }

private:
  bool Recorded = false;
};

// A test pass that measures and lays out a run like the formatter pass.
class LayoutPass : public TokenAnalyzer {
public:
  LayoutPass(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style) {}

protected:
  // Finds the affected lines and measures every line.
  void measureAll(TokenAnnotator &Annotator,
                  ovra::SmallVectorImpl<AnnotatedLine *> &Lines) {
    AffectedRanges.computeAffectedLines(Lines.begin(), Lines.end());
    for (AnnotatedLine *Line : Lines)
      Annotator.calculateFormattingInformation(*Line);
  }

  // The layout of one run; replacements use line feeds.
  struct RunLayout {
    RunLayout(const LayoutPass &Pass, FormatTokenLexer &Tokens,
              bool BinPackInconclusive)
        : SourceMgr(Pass.Env.getSourceManager()),
          Keywords(Tokens.getKeywords()), Style(Pass.PassStyle),
          Whitespace(SourceMgr, Style, false),
          Indenter(Style, Keywords, SourceMgr, Whitespace, Pass.TextEncoding,
                   BinPackInconclusive),
          Formatter(newFormatter()) {}

    // A line formatter with a penalty cache of its own.
    UnwrappedLineFormatter newFormatter() {
      return UnwrappedLineFormatter(&Indenter, &Whitespace, Style, Keywords,
                                    SourceMgr, nullptr);
    }

    const SourceManager &SourceMgr;
    const AdditionalKeywords &Keywords;
    const FormatStyle &Style;
    WhitespaceManager Whitespace;
    ContinuationIndenter Indenter;
    UnwrappedLineFormatter Formatter;
  };
};

} // namespace format
} // namespace tresk

#endif
