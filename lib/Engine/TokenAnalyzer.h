//===- TokenAnalyzer.h - The framework every pass runs on ------*- C++ -*-===//
//
// An Environment holds the text under work as the one file of a private
// in-memory source model, with the ranges to format and the start columns
// that matter when the text is formatted inside another. Its source model
// keeps its own NUL-terminated copy of the text, so the caller's text may
// be a view into a larger one.
//
// TokenAnalyzer is the base class of every pass: process() lexes the text
// once, lets the unwrapped-line parser deliver its runs, annotates each run
// and hands it to the pass's analyze(), and merges the replacements of all
// runs into one set. The environment must outlive the pass.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_TOKENANALYZER_H
#define TRESK_ENGINE_TOKENANALYZER_H

#include "Basic/SourceLocation.h"
#include "Edits/Replacement.h"
#include "Engine/AffectedRangeManager.h"
#include "Engine/Encoding.h"
#include "Engine/UnwrappedLineParser.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <memory>
#include <utility>

namespace tresk {

class DiagnosticsEngine;
class FileManager;
class SourceManager;

namespace format {

class AnnotatedLine;
class FormatTokenLexer;
class TokenAnnotator;

class Environment {
public:
  /// The name the text's file gets when the in-memory file system refuses
  /// the given one (an empty name, say).
  static constexpr const char *PlaceholderFileName = "<stdin>";

  /// Builds the source model over \p Code under \p FileName and turns each
  /// byte range into a character range of that file. Does not fail.
  static std::unique_ptr<Environment> CreateVirtualEnvironment(
      ovra::StringRef Code, ovra::StringRef FileName,
      ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn = 0,
      unsigned NextStartColumn = 0, unsigned LastStartColumn = 0);

  /// Not copyable: owns its source model.
  Environment(const Environment &) = delete;
  Environment &operator=(const Environment &) = delete;
  ~Environment();

  FileID getFileID() const { return MainFileId; }
  SourceManager &getSourceManager() const { return SourceMgr; }
  ovra::ArrayRef<CharSourceRange> getCharRanges() const { return CharRanges; }
  unsigned getFirstStartColumn() const { return FirstStartColumn; }
  unsigned getNextStartColumn() const { return NextStartColumn; }
  unsigned getLastStartColumn() const { return LastStartColumn; }

private:
  Environment(FileID MainFileId, ovra::ArrayRef<CharSourceRange> CharRanges,
              std::unique_ptr<FileManager> FileMgr,
              std::unique_ptr<SourceManager> SourceMgr,
              std::unique_ptr<DiagnosticsEngine> Diagnostics,
              unsigned FirstStartColumn, unsigned NextStartColumn,
              unsigned LastStartColumn);

  FileID MainFileId;
  ovra::SmallVector<CharSourceRange, 8> CharRanges;
  SourceManager &SourceMgr;
  unsigned FirstStartColumn;
  unsigned NextStartColumn;
  unsigned LastStartColumn;
  std::unique_ptr<FileManager> OwnedFileMgr;
  std::unique_ptr<DiagnosticsEngine> OwnedDiagnostics;
  // Declared last so that it goes first: its destructor unregisters itself
  // from the diagnostics engine.
  std::unique_ptr<SourceManager> OwnedSourceMgr;
};

class TokenAnalyzer : public UnwrappedLineConsumer {
public:
  TokenAnalyzer(const Environment &Env, const FormatStyle &Style);
  ~TokenAnalyzer() override;

  /// Runs the pass over every run; returns the merged replacements and the
  /// summed penalty. Called once per pass object.
  std::pair<tooling::Replacements, unsigned> process();

protected:
  /// The pass body, called once per run with the run's annotated lines.
  virtual std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
          FormatTokenLexer &Tokens) = 0;

  void consumeUnwrappedLine(const UnwrappedLine &TheLine) override;
  void takeUnwrappedLine(UnwrappedLine &TheLine) override;
  void finishRun() override;

  FormatStyle PassStyle;
  const Environment &Env;
  AffectedRangeManager AffectedRanges;
  ovra::SmallVector<ovra::SmallVector<UnwrappedLine, 16>, 2> Runs;
  encoding::Encoding TextEncoding;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_TOKENANALYZER_H
