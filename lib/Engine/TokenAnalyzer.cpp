//===- TokenAnalyzer.cpp - The framework every pass runs on ---------------===//

#include "Engine/TokenAnalyzer.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/FormatTokenLexer.h"
#include "Engine/TokenAnnotator.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Foundation/raw_ostream.h"
#include "System/MemoryBuffer.h"

#include <cstdint>

namespace tresk {
namespace format {

Environment::Environment(FileID MainFileId,
                         ovra::ArrayRef<CharSourceRange> CharRanges,
                         std::unique_ptr<FileManager> FileMgr,
                         std::unique_ptr<SourceManager> SourceMgr,
                         std::unique_ptr<DiagnosticsEngine> Diagnostics,
                         unsigned FirstStartColumn, unsigned NextStartColumn,
                         unsigned LastStartColumn)
    : MainFileId(MainFileId), CharRanges(CharRanges.begin(), CharRanges.end()),
      SourceMgr(*SourceMgr), FirstStartColumn(FirstStartColumn),
      NextStartColumn(NextStartColumn), LastStartColumn(LastStartColumn),
      OwnedFileMgr(std::move(FileMgr)),
      OwnedDiagnostics(std::move(Diagnostics)),
      OwnedSourceMgr(std::move(SourceMgr)) {}

Environment::~Environment() = default;

// Adds Code under Name and looks it up; null when the file system refuses
// the name or the lookup fails.
static const FileEntry *addVirtualFile(vfs::InMemoryFileSystem &FS,
                                       FileManager &FileMgr,
                                       ovra::StringRef Code,
                                       ovra::StringRef Name) {
  // The file system copies the bytes into a NUL-terminated buffer of its
  // own, which the lexer needs: Code may be a view into a larger text (the
  // contents of a raw string literal) with no NUL after it.
  if (!FS.addFile(Name, 0,
                  ovra::MemoryBuffer::getMemBuffer(
                      Code, Name, /*RequiresNullTerminator=*/false)))
    return nullptr;
  return FileMgr.getFile(Name, /*OpenFile=*/false, /*CacheFailure=*/true);
}

std::unique_ptr<Environment> Environment::CreateVirtualEnvironment(
    ovra::StringRef Code, ovra::StringRef FileName,
    ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn,
    unsigned NextStartColumn, unsigned LastStartColumn) {
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> InMemoryFileSystem(
      new vfs::InMemoryFileSystem(/*UseNormalizedPaths=*/true));
  auto FileMgr =
      std::make_unique<FileManager>(FileSystemOptions(), InMemoryFileSystem);
  auto Diagnostics = std::make_unique<DiagnosticsEngine>(
      ovra::IntrusiveRefCntPtr<DiagnosticIDs>(new DiagnosticIDs),
      new DiagnosticOptions);
  auto SourceMgr = std::make_unique<SourceManager>(
      *Diagnostics, *FileMgr, /*UserFilesAreVolatile=*/false);

  const FileEntry *Entry =
      addVirtualFile(*InMemoryFileSystem, *FileMgr, Code, FileName);
  // A name the file system refuses (an empty one, say) must not leave the
  // text without a file.
  if (!Entry && FileName != PlaceholderFileName)
    Entry = addVirtualFile(*InMemoryFileSystem, *FileMgr, Code,
                           PlaceholderFileName);

  FileID ID;
  if (Entry) {
    SourceMgr->getOrCreateContentCache(Entry, /*isSystemFile=*/false);
    ID = SourceMgr->createFileID(Entry, SourceLocation(), SrcMgr::C_User);
  }

  SourceLocation Start =
      ID.isValid() ? SourceMgr->getLocForStartOfFile(ID) : SourceLocation();
  ovra::SmallVector<CharSourceRange, 8> CharRanges;
  for (const tooling::Range &R : Ranges) {
    SourceLocation Begin =
        Start.getLocWithOffset(static_cast<int>(R.getOffset()));
    SourceLocation End =
        Start.getLocWithOffset(static_cast<int>(R.getOffset() + R.getLength()));
    CharRanges.push_back(CharSourceRange::getCharRange(Begin, End));
  }

  return std::unique_ptr<Environment>(
      new Environment(ID, CharRanges, std::move(FileMgr), std::move(SourceMgr),
                      std::move(Diagnostics), FirstStartColumn, NextStartColumn,
                      LastStartColumn));
}

TokenAnalyzer::TokenAnalyzer(const Environment &Env, const FormatStyle &Style)
    : PassStyle(Style), Env(Env),
      AffectedRanges(Env.getSourceManager(), Env.getCharRanges()),
      TextEncoding(encoding::detectEncoding(
          Env.getSourceManager().getBufferData(Env.getFileID()))) {
  Runs.emplace_back();
}

TokenAnalyzer::~TokenAnalyzer() = default;

void TokenAnalyzer::consumeUnwrappedLine(const UnwrappedLine &TheLine) {
  Runs.back().push_back(TheLine);
}

// Every run keeps its lines until the analysis; moving them saves a copy of
// each line's token list.
void TokenAnalyzer::takeUnwrappedLine(UnwrappedLine &TheLine) {
  Runs.back().push_back(std::move(TheLine));
  // Every run's lines are kept until its analysis; the spare room the
  // parser's growth left in the token list would add up across runs.
  Runs.back().back().Tokens.shrink_to_fit();
}

void TokenAnalyzer::finishRun() { Runs.emplace_back(); }

std::pair<tooling::Replacements, unsigned> TokenAnalyzer::process() {
  tooling::Replacements Result;
  FormatTokenLexer Lexer(Env.getSourceManager(), Env.getFileID(),
                         Env.getFirstStartColumn(), PassStyle, TextEncoding);
  ovra::ArrayRef<FormatToken *> Tokens = Lexer.lex();

  UnwrappedLineParser Parser(PassStyle, Lexer.getKeywords(),
                             Env.getFirstStartColumn(), Tokens, *this);
  Parser.parse();

  unsigned Penalty = 0;
  // The last run is the empty one finishRun opened after the parser's end.
  for (unsigned Run = 0, RunE = Runs.size(); Run + 1 < RunE; ++Run) {
    TokenAnnotator Annotator(PassStyle, Lexer.getKeywords());
    ovra::SmallVector<AnnotatedLine *, 16> AnnotatedLines;
    for (const UnwrappedLine &Line : Runs[Run]) {
      AnnotatedLines.push_back(new AnnotatedLine(Line));
      Annotator.annotate(*AnnotatedLines.back());
    }
    // The annotated lines hold all the analysis needs: release the run's
    // own lines now, so they are not kept through its analysis.
    { ovra::SmallVector<UnwrappedLine, 16> Done(std::move(Runs[Run])); }

    std::pair<tooling::Replacements, unsigned> RunResult =
        analyze(Annotator, AnnotatedLines, Lexer);

    for (AnnotatedLine *Line : AnnotatedLines)
      delete Line;

    // Saturating: a sum past the largest penalty must not wrap to a
    // small one.
    Penalty = RunResult.second > UINT32_MAX - Penalty
                  ? UINT32_MAX
                  : Penalty + RunResult.second;

    // Every run sees the text outside its own branches too, so a pass that
    // does not freeze what it has handled proposes the same edit again. An
    // edit already collected is skipped: adding an equal insertion would
    // double its text. Both sets are sorted, so one walk finds them.
    ovra::SmallVector<const tooling::Replacement *, 16> Fresh;
    auto Old = Result.begin();
    for (const tooling::Replacement &R : RunResult.first) {
      while (Old != Result.end() && *Old < R)
        ++Old;
      if (Old == Result.end() || *Old != R)
        Fresh.push_back(&R);
    }
    for (const tooling::Replacement *R : Fresh) {
      if (ovra::Error Err = Result.add(*R)) {
        ovra::errs() << ovra::toString(std::move(Err)) << "\n";
        return {tooling::Replacements(), 0};
      }
    }
  }
  return {Result, Penalty};
}

} // namespace format
} // namespace tresk
