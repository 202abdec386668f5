//===- TokenAnalyzer.h - The framework every pass runs on ------*- C++ -*-===//
//
// An Environment holds the text under work as the one file of a private
// in-memory source model, with the ranges to format and the start columns
// that matter when the text is formatted inside another. The lexer needs a
// NUL after the text: a text that has one is read where it is (the caller
// keeps it alive and unchanged while the environment lives); any other (a
// view into a larger text) is copied.
//
// TokenAnalyzer is the base class of every pass: process() lexes the text
// once, lets the unwrapped-line parser deliver its runs, annotates each run
// and hands it to the pass's analyze(), and merges the replacements of all
// runs into one set. The environment must outlive the pass. A FrontEnd
// holds the lexed and parsed text, so that a pass that changed nothing can
// hand it to the next; its runs store each distinct line once.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_TOKENANALYZER_H
#define TRESK_ENGINE_TOKENANALYZER_H

#include "Basic/SourceLocation.h"
#include "Edits/Replacement.h"
#include "Engine/AffectedRangeManager.h"
#include "Engine/Encoding.h"
#include "Engine/UnwrappedLineParser.h"
#include "Foundation/Allocator.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/DenseMap.h"
#include "Foundation/Error.h"
#include "Foundation/STLExtras.h"
#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Style/Format.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tresk {

class DiagnosticsEngine;
class FileManager;
class SourceManager;

namespace format {

class AnnotatedLine;
class FormatTokenLexer;
struct FormatToken;
class TokenAnnotator;

class Environment {
public:
  /// The name the text's file gets when the in-memory file system refuses
  /// the given one (an empty name, say).
  static constexpr const char *PlaceholderFileName = "<stdin>";

  /// Builds the source model over \p Code under \p FileName and turns each
  /// byte range into a character range of that file. Does not fail. With
  /// \p CodeIsTerminated the caller vouches that a NUL byte follows
  /// \p Code; the environment then refers to the caller's characters, which
  /// must outlive it unchanged. Otherwise it keeps a copy.
  static std::unique_ptr<Environment> CreateVirtualEnvironment(
      ovra::StringRef Code, ovra::StringRef FileName,
      ovra::ArrayRef<tooling::Range> Ranges, unsigned FirstStartColumn = 0,
      unsigned NextStartColumn = 0, unsigned LastStartColumn = 0,
      bool CodeIsTerminated = false);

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

/// The lexed tokens and parsed runs of one environment's text. A pass that
/// made no edit hands them on to the next pass over the same environment
/// and style, which then skips lexing and parsing. Owns the lexer (and so
/// the tokens) and the parser; must not outlive the environment.
class FrontEnd : public UnwrappedLineConsumer {
public:
  FrontEnd();
  ~FrontEnd() override;

  /// Not copyable: owns the tokens that the runs point into.
  FrontEnd(const FrontEnd &) = delete;
  FrontEnd &operator=(const FrontEnd &) = delete;

  /// Whether the tokens stand as the lexer (or the parser) left them, but
  /// for what every line rebuilds (links, child lines) and the freezes
  /// thaw() undoes: a later pass may then start from them.
  bool canHandOn() const { return Lexer && !Annotated; }
  /// Clears the Frozen flag of every token a pass froze through freeze().
  void thaw();
  /// Sets \p Tok's Frozen flag and remembers it for thaw().
  void freeze(FormatToken &Tok);

  /// The lexed tokens in text order, the end-of-file token last.
  ovra::ArrayRef<FormatToken *> getTokens() const { return Tokens; }

  /// Keeps each run's lines after its analysis, and the token list after
  /// the parse, for a later pass.
  bool KeepRuns = false;
  /// With HoldRefusals set, an edit that a pass's set refuses is counted in
  /// Refusals instead of reported: the caller may then run the pass again
  /// over a text whose offsets are the ones a report must name.
  bool HoldRefusals = false;
  unsigned Refusals = 0;

protected:
  void consumeUnwrappedLine(const UnwrappedLine &TheLine) override;
  void takeUnwrappedLine(UnwrappedLine &TheLine) override;
  void finishRun() override;

private:
  friend class TokenAnalyzer;

  FormatStyle Style;
  std::unique_ptr<FormatTokenLexer> Lexer;
  // Kept with the runs: its end-of-directive token may be among them.
  std::unique_ptr<UnwrappedLineParser> Parser;
  ovra::ArrayRef<FormatToken *> Tokens;
  /// A line of a run: a pooled line and the run's own matching-line index
  /// (an index into the run, so it differs where earlier lines differ).
  /// The index is kept in 32 bits: a run has no more lines than the text
  /// has tokens (each line holds one, each token stands in one line of a
  /// run), and a text takes less than 2^31 bytes of source offsets; all
  /// ones stands for none.
  struct LineRef {
    LineRef(unsigned Index, uint64_t Matching)
        : Index(Index), Matching(Matching == NoMatchingLine
                                     ? ~uint32_t(0)
                                     : static_cast<uint32_t>(Matching)) {
      assert((Matching == NoMatchingLine || Matching < ~uint32_t(0)) &&
             "a matching-line index past 32 bits");
    }
    unsigned Index;
    uint32_t Matching;
    uint64_t matchingLineIndex() const {
      return Matching == ~uint32_t(0) ? NoMatchingLine : Matching;
    }
    bool operator==(const LineRef &Other) const {
      return Index == Other.Index && Matching == Other.Matching;
    }
  };
  static_assert(sizeof(LineRef) == 8, "a run holds one per line");

public:
  /// The whole form of a pooled line that has nested lines (or fields too
  /// wide for a record), with its fields kept beside it: the form is freed
  /// after its last run, and a later run may still ask for the fields.
  struct FullLine {
    UnwrappedLine Line;
    uint32_t Size = 0;
    unsigned Level = 0;
    unsigned FirstStartColumn = 0;
    unsigned LastRun = 0;
    /// The pooled line that has it.
    uint32_t Index = 0;
    bool InPPDirective = false;
    bool MustBeDeclaration = false;
  };

  /// A pooled line, in 16 bytes. Most lines have no nested lines and their
  /// tokens stand one after the other in memory (the lexer allocates them
  /// in text order): such a line keeps its first token. Another line
  /// without nested lines views its token pointers (shared by the pooled
  /// lines with the same tokens). The others, and the few whose fields do
  /// not fit here, keep their whole form in a FullLine.
  class PooledLine {
  public:
    /// Whether \p L's fields fit a record.
    static bool fits(const UnwrappedLine &L) {
      return L.Tokens.size() <= UINT16_MAX && L.Level <= UINT8_MAX &&
             L.FirstStartColumn == 0;
    }

    /// \p L (whose fields fit), whose tokens stand one after the other
    /// from \p First on.
    void setAdjacent(FormatToken *First, const UnwrappedLine &L) {
      Ptr = First;
      setFields(L, AdjacentBit);
    }
    /// \p L (whose fields fit) over the token pointers \p Toks.
    void setViewed(FormatToken *const *Toks, const UnwrappedLine &L) {
      Ptr = const_cast<FormatToken **>(Toks);
      setFields(L, 0);
    }
    void setFull(FullLine *F) {
      Ptr = F;
      Size = 0;
      Level = 0;
      Flags = FullBit;
    }

    bool isFull() const { return Flags & FullBit; }
    /// Whether the tokens stand one after the other from front().
    bool isAdjacent() const { return Flags & AdjacentBit; }
    FullLine &full() const {
      assert(isFull() && "not a whole line");
      return *static_cast<FullLine *>(Ptr);
    }
    /// The token pointers of a line neither adjacent nor full.
    FormatToken *const *viewed() const {
      assert(!(Flags & (FullBit | AdjacentBit)) && "not a view");
      return static_cast<FormatToken *const *>(Ptr);
    }
    /// Where the tokens are read from: the first token of an adjacent line,
    /// else the pointers or the whole line.
    const void *storage() const { return Ptr; }
    /// The first token of an adjacent line.
    FormatToken *adjacentFront() const {
      assert(isAdjacent() && "not an adjacent line");
      return static_cast<FormatToken *>(Ptr);
    }
    /// Whether a line that is not whole has \p L's fields (but its
    /// matching-line index).
    bool hasFieldsOf(const UnwrappedLine &L) const {
      assert(!isFull() && "a whole line keeps its fields aside");
      return Size == L.Tokens.size() && Level == L.Level &&
             bool(Flags & PPBit) == L.InPPDirective &&
             bool(Flags & DeclBit) == L.MustBeDeclaration &&
             L.FirstStartColumn == 0;
    }

    /// The fields of a line that is not whole.
    uint32_t compactSize() const { return Size; }
    unsigned compactLevel() const { return Level; }
    bool compactInPPDirective() const { return Flags & PPBit; }
    bool compactMustBeDeclaration() const { return Flags & DeclBit; }

    /// The fields of any line.
    uint32_t size() const { return isFull() ? full().Size : Size; }
    unsigned level() const { return isFull() ? full().Level : Level; }
    unsigned firstStartColumn() const {
      return isFull() ? full().FirstStartColumn : 0;
    }
    bool inPPDirective() const {
      return isFull() ? full().InPPDirective : compactInPPDirective();
    }
    bool mustBeDeclaration() const {
      return isFull() ? full().MustBeDeclaration : compactMustBeDeclaration();
    }

    /// Token \p I of the line (of its own tokens, for a whole line until
    /// its form is freed). Defined where the tokens are complete.
    inline FormatToken *token(size_t I) const;
    inline FormatToken *front() const;
    inline FormatToken *back() const;

    /// The number of the last built run that built the line, 0 for none
    /// (see TokenAnalyzer::process), in the flags' spare bits.
    static constexpr unsigned MaxBuiltRun = 15;
    unsigned builtIn() const { return Flags >> BuiltShift; }
    void setBuiltIn(unsigned Run) {
      assert(Run <= MaxBuiltRun && "a run number past the bits");
      Flags = uint8_t((Flags & ((1u << BuiltShift) - 1)) | Run << BuiltShift);
    }

  private:
    void setFields(const UnwrappedLine &L, uint8_t Kind) {
      assert(fits(L) && "fields too wide for a record");
      Size = uint16_t(L.Tokens.size());
      Level = uint8_t(L.Level);
      Flags = uint8_t(Kind | (L.InPPDirective ? PPBit : 0) |
                      (L.MustBeDeclaration ? DeclBit : 0));
    }

    static constexpr uint8_t FullBit = 1, AdjacentBit = 2, PPBit = 4,
                             DeclBit = 8, BuiltShift = 4;
    // The first token, the token pointers or the whole line.
    void *Ptr;

  public:
    /// The pooled line added before this one with the same first token (all
    /// ones for none). Once the text is parsed, the first of those names
    /// the last: each first token's lines form a ring.
    uint32_t EarlierWithFirstToken;

  private:
    uint16_t Size;
    uint8_t Level;
    uint8_t Flags;
  };
  static_assert(sizeof(PooledLine) == 16, "one per distinct line");

private:
  /// Adds \p TheLine to the current run: as a pooled line with the same
  /// first token that equals it but for its matching-line index (most lines
  /// are the same in every run), or as a new pooled line. Moves from
  /// \p Movable (the same line) when given.
  void addLine(const UnwrappedLine &TheLine, UnwrappedLine *Movable);
  /// addLine's search when TheLine is not the line the run before has next.
  void findOrPoolLine(const UnwrappedLine &TheLine, UnwrappedLine *Movable);
  /// Makes the parser of the lexed tokens, handing it what the lexer found
  /// of them.
  [[gnu::noinline]] void makeParser(unsigned FirstStartColumn);
  /// Numbers the lines built in run \p LinkedBy (0: none holds) as run 1
  /// and every other line as built in none, once the numbers run out; the
  /// new number of LinkedBy. Out of line: the pass loop inlines its hot
  /// steps.
  [[gnu::noinline]] unsigned renumberBuiltRuns(unsigned LinkedBy);
  /// Frees the whole form of the pooled lines whose last run is \p Run,
  /// whose lines are \p Lines.
  void releaseLinesOf(unsigned Run, ovra::ArrayRef<LineRef> Lines);
  /// Frees the stored form of run \p Run, once it is loaded and nothing
  /// will load it again; its size stays.
  void releaseStoredRun(unsigned Run);
  /// Frees the pooled lines and the stored runs, once the last run's lines
  /// are built and nothing will build another.
  void releaseRuns();
  /// Once the text is parsed: links the first pooled line of each first
  /// token to the last, notes the last run of each whole line, and frees
  /// what only the parse read (the map from first tokens, the last runs).
  void finishParse();

  /// A run as stretches of the run before it: most runs have most lines of
  /// the run before, in the same order, and a list of every run's lines
  /// would grow with the number of runs times the lines of the text.
  /// Segment by segment: its own lines, then Count lines of the run before
  /// from PrevBegin on (with their matching lines as far before or after
  /// them as there).
  struct Segment {
    uint32_t Own;
    uint32_t PrevBegin;
    uint32_t Count;
  };
  struct StoredRun {
    std::vector<Segment> Segments;
    std::vector<LineRef> Own;
    size_t Size = 0;
  };
  /// Adds \p Ref to the run being parsed, where \p P is its line's place
  /// in the run before (all ones when not known).
  void appendLine(const LineRef &Ref, uint32_t P);
  void appendLineApart(const LineRef &Ref, uint32_t P);
  /// Gives the open segment, if any, its count, \p End being the place in
  /// the run after its last line.
  void closeSegment(uint32_t End) {
    if (SegmentOpen) {
      Storing.Segments.back().Count = End - SegmentStart;
      SegmentOpen = false;
    }
  }
  /// The lines of run \p Run into \p Out, from \p Before, the lines of the
  /// run before.
  void loadRun(unsigned Run, ovra::ArrayRef<LineRef> Before,
               std::vector<LineRef> &Out) const;
  /// Whether run \p Run has the lines of the run before it, in order.
  bool repeatsRunBefore(unsigned Run) const;

  /// Records at stable addresses in blocks of a power of two, so that an
  /// index is found with a shift and a mask (every line of every run is
  /// looked up by index).
  template <typename T, unsigned BlockShift> class BlockPool {
  public:
    size_t size() const { return Size; }
    T &operator[](size_t I) {
      assert(I < Size && "no such pooled line");
      return Blocks[I >> BlockShift][I & (BlockSize - 1)];
    }
    const T &operator[](size_t I) const {
      assert(I < Size && "no such pooled line");
      return Blocks[I >> BlockShift][I & (BlockSize - 1)];
    }
    T &back() { return (*this)[Size - 1]; }
    template <typename ValueT> void push_back(ValueT &&Value) {
      append() = std::forward<ValueT>(Value);
    }
    /// A new default-made record at the end.
    T &append() {
      if ((Size & (BlockSize - 1)) == 0)
        Blocks.push_back(std::make_unique<T[]>(BlockSize));
      return Blocks.back()[Size++ & (BlockSize - 1)];
    }

  private:
    static constexpr size_t BlockSize = size_t(1) << BlockShift;
    std::vector<std::unique_ptr<T[]>> Blocks;
    size_t Size = 0;
  };
  // Each distinct line once.
  BlockPool<PooledLine, 8> Pool;
  // The whole form of the pooled lines with nested lines (few).
  BlockPool<FullLine, 4> FullLines;
  // The token pointers of the other pooled lines without nested lines whose
  // tokens do not stand one after the other (few), each distinct run of
  // them once: a line that differs from an earlier one only in its fields
  // (a branch shifts the level of every line after it) views the same
  // pointers.
  ovra::BumpPtrAllocator PooledTokens;
  // While parsing: the pooled line last added for each first token, and
  // the last run that has each pooled line.
  ovra::DenseMap<const FormatToken *, unsigned> LatestByFirstToken;
  ovra::SmallVector<uint32_t, 0> LastRuns;
  std::vector<StoredRun> Runs;
  // While parsing: the lines of the run being parsed, and of the run before
  // (none in the first run).
  ovra::SmallVector<LineRef, 0> Parsing;
  ovra::SmallVector<LineRef, 0> ParsedBefore;
  // While parsing: the pooled lines of the run being parsed, and of the run
  // before, that the parser did not read in order (few).
  std::vector<unsigned> ReadApart;
  std::vector<unsigned> ReadApartBefore;
  // While parsing: the stored form of the run being parsed; whether its
  // last segment is open, where in the run its lines start and how far
  // after their lines of the run before they stand; and its own lines
  // since.
  StoredRun Storing;
  bool SegmentOpen = false;
  uint32_t SegmentStart = 0;
  uint32_t SegmentDelta = 0;
  uint32_t OwnSinceSegment = 0;
  // Where in the run before the current run's next line is looked for
  // first: just after the line that its last line matched there.
  size_t NextInPreviousRun = 0;
  // ParsedBefore's lines, and the number of the run being parsed, at hand
  // for every line.
  const LineRef *PreviousRun = nullptr;
  size_t PreviousRunSize = 0;
  unsigned ParsingRun = 0;
  ovra::SmallVector<FormatToken *, 16> FrozenByPass;
  bool Parsed = false;
  bool Annotated = false;

  // What tells a line whose tokens are linked still (see
  // TokenAnalyzer::process), kept across the passes that share the tokens
  // beside each pooled line's PooledLine::builtIn: the number of the last
  // built run, and of the last one that was built and analysed to its end
  // (0 while a run is built, or after one threw). The parse counts as run 1
  // (see finishParse).
  uint8_t LastBuiltRun = 0;
  uint8_t LinksHeldBy = 0;
};

class TokenAnalyzer {
public:
  TokenAnalyzer(const Environment &Env, const FormatStyle &Style);
  virtual ~TokenAnalyzer();

  /// Runs the pass over every run; returns the merged replacements and the
  /// summed penalty. Called once per pass object. With \p Shared the pass
  /// takes the tokens and runs from it when it holds them (they must come
  /// from the same environment and style) and leaves its own there.
  std::pair<tooling::Replacements, unsigned>
  process(FrontEnd *Shared = nullptr);

protected:
  /// The pass body, called once per run with the run's annotated lines.
  virtual std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
          FormatTokenLexer &Tokens) = 0;

  /// Whether analyze() can propose any edit for the lexed \p Tokens; a
  /// pass that says no is spared the parse and returns no edits.
  virtual bool mayEdit(ovra::ArrayRef<FormatToken *> Tokens) const;
  /// Whether analyze() reads what the annotator derives (token types,
  /// bindings, line kinds). A pass that reads only kinds, texts, links,
  /// whitespace and the parser's line structure is spared the annotation.
  virtual bool readsAnnotations() const { return true; }
  /// Whether analyze() makes no edit on a run whose lines are those of the
  /// run before it (it keeps no state across runs but Frozen marks, and
  /// those only stop it from repeating an edit). Such a run is skipped
  /// when the pass is spared the annotation.
  virtual bool repeatsNoRun() const { return false; }
  /// Whether analyze() copes with lines marked AnnotationReused: a line
  /// the run before annotated and measured, whose tokens nothing has
  /// changed since, then keeps what they hold, and its line kind and
  /// declaration flags are copied; analyze() must not measure it again but
  /// annotate and measure it itself when its measuring style changed.
  virtual bool reusesAnnotations() const { return false; }

  /// Freezes \p Tok for the later runs of this pass only. Valid in
  /// analyze().
  void freezeForLaterRuns(FormatToken &Tok);
  /// Reports an edit the pass's set refused: \p Prefix, the error and a
  /// newline on standard error, unless the front end holds refusals.
  /// Valid in analyze().
  void reportRefused(ovra::StringRef Prefix, ovra::Error Err);
  /// Notes what a new annotation of \p Line reads, before a pass that
  /// reuses annotations annotates a reused line itself: the line is kept
  /// for the next run only when its annotation and measurement left that
  /// unchanged. \p Position is the line's place among the run's lines.
  /// Valid in analyze().
  void noteAnnotationInputs(AnnotatedLine &Line, size_t Position);
  /// Settles for each of \p Lines, the run's annotated lines once they are
  /// measured, whether a new annotation and measurement would read its
  /// tokens the same, and frees the words noted for that: layout changes
  /// none of them (a line it annotates apart is not kept), and the words
  /// would stay through it otherwise. Valid in analyze(), once per run; a
  /// pass that does not call it has the lines checked after analyze().
  void settleAnnotationInputs(ovra::ArrayRef<AnnotatedLine *> Lines);

  FormatStyle PassStyle;
  const Environment &Env;
  AffectedRangeManager AffectedRanges;
  encoding::Encoding TextEncoding;

private:
  /// Gives the log room for the words of those of the run's lines \p Left
  /// whose pooled line \p Logs, from their tokens.
  void reserveAnnotationInputs(ovra::ArrayRef<FrontEnd::LineRef> Left,
                               ovra::function_ref<bool(unsigned)> Logs);

  /// Whether the line at \p Position of the run would be read the same by
  /// a new annotation: a line given child lines is built afresh in every
  /// run, and a reused one was checked when it was kept.
  bool annotationInputsHeld(const AnnotatedLine &Line, size_t Position) const;

  FrontEnd *Current = nullptr;
  /// The words noteAnnotationInputs gave for the lines of the current run,
  /// and where each line's start and how many there are, by its place in
  /// the run (kept here rather than in the lines, which live through
  /// layout).
  std::vector<uint32_t> AnnotationInputs;
  struct InputSpan {
    uint32_t Begin = 0;
    uint32_t Size = 0;
  };
  std::vector<InputSpan> InputSpans;
  /// Whether the current run keeps lines for the next, and so checks the
  /// words, and whether settleAnnotationInputs has checked them (each line
  /// then holds its verdict).
  bool KeepsLines = false;
  bool InputsSettled = false;
};

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_TOKENANALYZER_H
