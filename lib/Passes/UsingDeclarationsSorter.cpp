//===- UsingDeclarationsSorter.cpp - Sorting using-declarations -----------===//
//
// Consecutive using-declaration lines are collected with their sort labels;
// at the end of a block the labels are sorted, duplicates dropped, and each
// line whose place changed gets the source text of the line that belongs
// there. Surplus positions (from dropped duplicates) are deleted together
// with the line break before them.
//
//===----------------------------------------------------------------------===//

#include "Passes/UsingDeclarationsSorter.h"

#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Foundation/raw_ostream.h"

#include <algorithm>

namespace tresk {
namespace format {

namespace {

// The label of the using-declaration that starts with UsingTok; empty when
// the line is not one (a using-directive, an alias, anything else).
//   using-declaration -> 'using' ['typename'] ['::'] id ('::' id)* ['::']
//                        (';' | ',')
std::string computeUsingDeclarationLabel(const FormatToken *UsingTok) {
  std::string Label;
  const FormatToken *Tok = UsingTok->getNextNonComment();
  if (Tok && Tok->is(tok::kw_typename)) {
    Label += "typename ";
    Tok = Tok->getNextNonComment();
  }
  if (Tok && Tok->is(tok::coloncolon)) {
    Label += "::";
    Tok = Tok->getNextNonComment();
  }
  bool HasIdentifier = false;
  while (Tok && Tok->is(tok::identifier)) {
    HasIdentifier = true;
    Label += Tok->Text.str();
    Tok = Tok->getNextNonComment();
    if (!Tok || Tok->isNot(tok::coloncolon))
      break;
    Label += "::";
    Tok = Tok->getNextNonComment();
  }
  if (HasIdentifier && Tok && Tok->isOneOf(tok::semi, tok::comma))
    return Label;
  return std::string();
}

void splitLabel(ovra::StringRef Label,
                ovra::SmallVectorImpl<ovra::StringRef> &Components) {
  Label.split(Components, "::", /*MaxSplit=*/-1, /*KeepEmpty=*/false);
}

SourceLocation endOfToken(const FormatToken *Tok) {
  return Tok->getStartOfNonWhitespace().getLocWithOffset(int(Tok->Text.size()));
}

// The source text of a line from its first token to the end of its last.
ovra::StringRef lineText(const AnnotatedLine &Line,
                         const SourceManager &SourceMgr) {
  SourceLocation Begin = Line.FirstToken->getStartOfNonWhitespace();
  SourceLocation End = endOfToken(Line.LastToken);
  unsigned BeginOffset = SourceMgr.getFileOffset(Begin);
  unsigned EndOffset = SourceMgr.getFileOffset(End);
  return ovra::StringRef(SourceMgr.getCharacterData(Begin),
                         EndOffset - BeginOffset);
}

// Whether Line holds more than its label tells: several names (using a, b;
// whose label holds only the first) or a comment. Dropping such a line as
// a duplicate would lose text, so it is kept.
bool holdsMoreThanItsLabel(const AnnotatedLine &Line) {
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
    if (Tok->isOneOf(tok::comma, tok::comment))
      return true;
  return false;
}

// Blanks, line breaks and the backslash of an escaped line break.
bool isBlankOrLineBreak(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f' ||
         C == '\v' || C == '\\';
}

// The pass's file: a location in it is its distance from the file's start,
// found without looking up its entry.
struct PassFile {
  SourceLocation Start;
  ovra::StringRef Text;

  bool offsetOf(SourceLocation Loc, unsigned &Offset) const {
    if (!Loc.isValid() || !Loc.isFileID() || !Start.isValid() ||
        Loc.getOffset() < Start.getOffset())
      return false;
    Offset = Loc.getOffset() - Start.getOffset();
    return Offset <= Text.size();
  }
};

// Whether only blanks and line breaks stand between two lines of a run.
// Tokens the run does not see (conflict markers and the other side of a
// conflict) lie between lines that are not adjacent, and a declaration
// must not move across them.
bool linesAreAdjacent(const AnnotatedLine &Previous, const AnnotatedLine &Line,
                      const SourceManager &SourceMgr, const PassFile &File) {
  SourceLocation End = endOfToken(Previous.LastToken);
  SourceLocation Begin = Line.FirstToken->getStartOfNonWhitespace();
  unsigned EndOffset, BeginOffset;
  ovra::StringRef Between;
  if (File.offsetOf(End, EndOffset) && File.offsetOf(Begin, BeginOffset)) {
    if (BeginOffset < EndOffset)
      return false;
    Between = File.Text.substr(EndOffset, BeginOffset - EndOffset);
  } else {
    // A token of the parser's own (the end of a directive) has no place in
    // the file.
    EndOffset = SourceMgr.getFileOffset(End);
    BeginOffset = SourceMgr.getFileOffset(Begin);
    if (BeginOffset < EndOffset)
      return false;
    Between = ovra::StringRef(SourceMgr.getCharacterData(End),
                              BeginOffset - EndOffset);
  }
  return std::all_of(Between.begin(), Between.end(), isBlankOrLineBreak);
}

} // namespace

bool UsingDeclaration::operator<(const UsingDeclaration &Other) const {
  ovra::SmallVector<ovra::StringRef, 4> Names;
  ovra::SmallVector<ovra::StringRef, 4> OtherNames;
  splitLabel(SortLabel, Names);
  splitLabel(Other.SortLabel, OtherNames);
  const size_t Size = Names.size();
  const size_t OtherSize = OtherNames.size();
  for (size_t I = 0; I < Size && I < OtherSize; ++I) {
    if (I + 1 == Size) {
      // A name that ends here sorts before one that goes deeper.
      if (OtherSize > Size)
        return true;
      return Names[I].compare_lower(OtherNames[I]) < 0;
    }
    if (I + 1 == OtherSize)
      return false;
    int Compared = Names[I].compare_lower(OtherNames[I]);
    if (Compared != 0)
      return Compared < 0;
  }
  return false;
}

void UsingDeclarationsSorter::endUsingDeclarationBlock(
    UsingDeclarationBlock &Block, const SourceManager &SourceMgr,
    tooling::Replacements &Fixes) {
  bool BlockAffected = false;
  for (const UsingDeclaration &Declaration : Block)
    if (Declaration.DeclarationLine->IsAffected) {
      BlockAffected = true;
      break;
    }
  if (!BlockAffected) {
    Block.clear();
    return;
  }

  UsingDeclarationBlock Sorted(Block.begin(), Block.end());
  std::stable_sort(Sorted.begin(), Sorted.end());
  Sorted.erase(
      std::unique(Sorted.begin(), Sorted.end(),
                  [](const UsingDeclaration &A, const UsingDeclaration &B) {
                    return A.SortLabel == B.SortLabel &&
                           !holdsMoreThanItsLabel(*B.DeclarationLine);
                  }),
      Sorted.end());

  for (size_t I = 0, E = Block.size(); I < E; ++I) {
    const AnnotatedLine &Line = *Block[I].DeclarationLine;
    if (I >= Sorted.size()) {
      // A position freed by a dropped duplicate: the line goes with the
      // line break before it.
      SourceLocation Begin = Line.FirstToken->WhitespaceBefore.getBegin();
      SourceLocation End = endOfToken(Line.LastToken);
      unsigned Length =
          SourceMgr.getFileOffset(End) - SourceMgr.getFileOffset(Begin);
      tooling::Replacement Fix(SourceMgr, Begin, Length, "");
      if (ovra::Error Err = Fixes.add(Fix))
        ovra::errs() << "Error while sorting using declarations: "
                     << ovra::toString(std::move(Err)) << "\n";
      continue;
    }
    if (Sorted[I].DeclarationLine == &Line)
      continue;
    ovra::StringRef Current = lineText(Line, SourceMgr);
    tooling::Replacement Fix(SourceMgr,
                             Line.FirstToken->getStartOfNonWhitespace(),
                             unsigned(Current.size()),
                             lineText(*Sorted[I].DeclarationLine, SourceMgr));
    if (ovra::Error Err = Fixes.add(Fix))
      ovra::errs() << "Error while sorting using declarations: "
                   << ovra::toString(std::move(Err)) << "\n";
  }
  Block.clear();
}

bool UsingDeclarationsSorter::mayEdit(
    ovra::ArrayRef<FormatToken *> Tokens) const {
  return std::any_of(Tokens.begin(), Tokens.end(), [](const FormatToken *Tok) {
    return Tok->is(tok::kw_using);
  });
}

std::pair<tooling::Replacements, unsigned> UsingDeclarationsSorter::analyze(
    TokenAnnotator & /*Annotator*/,
    ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
    FormatTokenLexer & /*Tokens*/) {
  const SourceManager &SourceMgr = Env.getSourceManager();
  const PassFile File{SourceMgr.getLocForStartOfFile(Env.getFileID()),
                      SourceMgr.getBufferData(Env.getFileID())};
  AffectedRanges.computeAffectedLines(AnnotatedLines.begin(),
                                      AnnotatedLines.end());
  tooling::Replacements Fixes;
  UsingDeclarationBlock Block;
  const AnnotatedLine *Previous = nullptr;
  for (const AnnotatedLine *Line : AnnotatedLines) {
    if (Previous && !linesAreAdjacent(*Previous, *Line, SourceMgr, File))
      endUsingDeclarationBlock(Block, SourceMgr, Fixes);
    Previous = Line;
    const FormatToken *FirstTok = Line->FirstToken;
    const FormatToken *UsingTok =
        FirstTok->is(tok::comment) ? FirstTok->getNextNonComment() : FirstTok;
    // A formatting-off marker may open on the line itself, before using.
    if (Line->InPPDirective || !UsingTok || UsingTok->isNot(tok::kw_using) ||
        FirstTok->Frozen || UsingTok->Frozen) {
      endUsingDeclarationBlock(Block, SourceMgr, Fixes);
      continue;
    }
    // A blank line starts a new block.
    if (FirstTok->NewlineCountBefore > 1)
      endUsingDeclarationBlock(Block, SourceMgr, Fixes);
    std::string Label = computeUsingDeclarationLabel(UsingTok);
    if (Label.empty()) {
      endUsingDeclarationBlock(Block, SourceMgr, Fixes);
      continue;
    }
    Block.emplace_back(Line, std::move(Label));
  }
  endUsingDeclarationBlock(Block, SourceMgr, Fixes);
  return {Fixes, 0};
}

} // namespace format
} // namespace tresk
