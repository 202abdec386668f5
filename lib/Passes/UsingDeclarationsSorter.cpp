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

#include "Basic/CharInfo.h"
#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Foundation/raw_ostream.h"
#include "Passes/PassTokens.h"

#include <algorithm>
#include <cstdint>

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
bool isBlankOrLineBreak(char C) { return isWhitespace(C) || C == '\\'; }

// The pass's file: a location in it is its distance from the file's start,
// found without looking up its entry.
struct PassFile {
  explicit PassFile(const Environment &Env)
      : Start(Env.getSourceManager().getLocForStartOfFile(Env.getFileID())),
        Text(Env.getSourceManager().getBufferData(Env.getFileID())) {}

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

const char *const RefusedPrefix = "Error while sorting using declarations: ";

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
  bool BlockAffected = AffectedRanges.coversWholeFile() && !Block.empty();
  if (!BlockAffected)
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
      SourceLocation Begin = Line.FirstToken->whitespaceBefore().getBegin();
      SourceLocation End = endOfToken(Line.LastToken);
      unsigned Length =
          SourceMgr.getFileOffset(End) - SourceMgr.getFileOffset(Begin);
      tooling::Replacement Fix(SourceMgr, Begin, Length, "");
      reportRefused(RefusedPrefix, Fixes.add(Fix));
      continue;
    }
    if (Sorted[I].DeclarationLine == &Line)
      continue;
    ovra::StringRef Current = lineText(Line, SourceMgr);
    tooling::Replacement Fix(SourceMgr,
                             Line.FirstToken->getStartOfNonWhitespace(),
                             unsigned(Current.size()),
                             lineText(*Sorted[I].DeclarationLine, SourceMgr));
    reportRefused(RefusedPrefix, Fixes.add(Fix));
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
  const PassFile File(Env);
  // Over the whole file every line is affected (see
  // endUsingDeclarationBlock): the marking walk would only say so.
  if (!AffectedRanges.coversWholeFile())
    AffectedRanges.computeAffectedLines(AnnotatedLines.begin(),
                                        AnnotatedLines.end());
  tooling::Replacements Fixes;
  UsingDeclarationBlock Block;
  const AnnotatedLine *Previous = nullptr;
  // Most lines end no block: none is open.
  auto EndBlock = [&] {
    if (!Block.empty())
      endUsingDeclarationBlock(Block, SourceMgr, Fixes);
  };
  // The lines' own fields decide first: a token is read only where its
  // answer can matter, as a run walks thousands of lines to find a few
  // using-declarations.
  for (const AnnotatedLine *Line : AnnotatedLines) {
    // Only an open block can end where the lines are not adjacent.
    if (!Block.empty() && Previous &&
        !linesAreAdjacent(*Previous, *Line, SourceMgr, File))
      EndBlock();
    Previous = Line;
    if (Line->InPPDirective) {
      EndBlock();
      continue;
    }
    const FormatToken *FirstTok = Line->FirstToken;
    const FormatToken *UsingTok =
        FirstTok->is(tok::comment) ? FirstTok->getNextNonComment() : FirstTok;
    // A formatting-off marker may open on the line itself, before using.
    if (!UsingTok || UsingTok->isNot(tok::kw_using) || FirstTok->Frozen ||
        UsingTok->Frozen) {
      EndBlock();
      continue;
    }
    // A blank line starts a new block, unless the layout removes it.
    if (FirstTok->newlineCountBefore() > 1 && !layoutDropsBlankLines(PassStyle))
      EndBlock();
    std::string Label = computeUsingDeclarationLabel(UsingTok);
    if (Label.empty()) {
      EndBlock();
      continue;
    }
    Block.emplace_back(Line, std::move(Label));
  }
  EndBlock();
  return {std::move(Fixes), 0};
}

namespace {

bool isBlank(char C) { return C == ' ' || C == '\t'; }

// Printable ASCII, so that the text's encoding stays what it was, and no
// formatting on or off marker, so that the frozen tokens stay the same.
bool isPlainComment(ovra::StringRef Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char C) { return C >= 0x20 && C < 0x7f; }) &&
         !Text.contains("tresk-format");
}

// A line comment that ends on its own line whatever follows it: no line
// break, and no backslash (or trigraph) that would splice the next line on.
bool isPlainLineComment(ovra::StringRef Text) {
  return Text.startswith("//") && isPlainComment(Text) &&
         Text.find_first_of("\\?") == ovra::StringRef::npos;
}

} // namespace

bool UsingDeclarationsSorter::sortsAlikeBefore(
    const Environment &Env, const FrontEnd &Front,
    const tooling::Replacements &Edits) {
  if (!Front.canHandOn() || !Env.getFileID().isValid())
    return false;
  const PassFile File(Env);
  const ovra::StringRef Text = File.Text;
  const unsigned FileStart = File.Start.getOffset();
  const ovra::ArrayRef<FormatToken *> Tokens = Front.getTokens();
  auto StartOf = [FileStart](const FormatToken *Tok) {
    return Tok->getStartOfNonWhitespace().getOffset() - FileStart;
  };
  auto EndOf = [&StartOf](const FormatToken *Tok) {
    return StartOf(Tok) + unsigned(Tok->Text.size());
  };

  ovra::ArrayRef<FormatToken *>::iterator Search = Tokens.begin();
  for (const tooling::Replacement &Edit : Edits) {
    const unsigned Begin = Edit.getOffset();
    const unsigned End = Begin + Edit.getLength();
    if (End < Begin || End > Text.size() ||
        !isPlainLineComment(Edit.getReplacementText()))
      return false;
    // The first token that starts at or after the edit.
    Search =
        std::lower_bound(Search, Tokens.end(), Begin,
                         [&StartOf](const FormatToken *Tok, unsigned Offset) {
                           return StartOf(Tok) < Offset;
                         });
    if (Search == Tokens.begin() || Search == Tokens.end())
      return false;
    const FormatToken *Before = Search[-1];
    ovra::ArrayRef<FormatToken *>::iterator After = Search;
    if (Edit.getLength() > 0) {
      // In place of a whole comment token.
      const FormatToken *Replaced = *Search;
      if (Replaced->isNot(tok::comment) || !isPlainComment(Replaced->Text) ||
          StartOf(Replaced) != Begin || EndOf(Replaced) != End)
        return false;
      ++After;
      if (After == Tokens.end())
        return false;
    }
    // Right after a closing brace or semicolon, on its line.
    if (Before->isNot(tok::r_brace) && Before->isNot(tok::semi))
      return false;
    unsigned Gap = EndOf(Before);
    if (Gap > Begin)
      return false;
    for (; Gap < Begin; ++Gap)
      if (!isBlank(Text[Gap]))
        return false;
    // Blanks only up to the line's end (or the text's).
    unsigned Rest = End;
    while (Rest < Text.size() && isBlank(Text[Rest]))
      ++Rest;
    if (Rest < Text.size() && Text[Rest] != '\n')
      return false;
    // Comments up to the next token join the new comment's line only when
    // the first of them continues its section: a line comment on the very
    // next line, indented. A conflict marker would gather the comments
    // after it into the same batch.
    const FormatToken *Next = *After;
    if (Next->is(tok::comment)) {
      if (!Next->HasUnescapedNewlineBefore ||
          (!Next->Text.startswith("/*") && Next->newlineCountBefore() == 1 &&
           Next->sourceColumn() != 0))
        return false;
      while (After != Tokens.end() && (*After)->is(tok::comment))
        ++After;
      if (After == Tokens.end())
        return false;
      Next = *After;
    }
    if (Next->isOneOf(TokenType::ConflictStart, TokenType::ConflictAlternative,
                      TokenType::ConflictEnd))
      return false;
  }
  return true;
}

bool UsingDeclarationsSorter::carryPast(const tooling::Replacements &Fixes,
                                        const tooling::Replacements &Edits,
                                        tooling::Replacements &Carried) {
  auto Edit = Edits.begin();
  // What the edits before the current fix add to its offset.
  int64_t Shift = 0;
  for (const tooling::Replacement &Fix : Fixes) {
    const uint64_t Begin = Fix.getOffset();
    const uint64_t End = Begin + Fix.getLength();
    while (Edit != Edits.end() &&
           uint64_t(Edit->getOffset()) + Edit->getLength() < Begin) {
      Shift += int64_t(Edit->getReplacementText().size()) -
               int64_t(Edit->getLength());
      ++Edit;
    }
    if (Edit != Edits.end() && Edit->getOffset() <= End)
      return false;
    const int64_t Offset = int64_t(Begin) + Shift;
    if (Offset < 0 || Offset + int64_t(Fix.getLength()) > int64_t(UINT32_MAX))
      return false;
    if (ovra::Error Err = Carried.add(
            tooling::Replacement(Fix.getFilePath(), unsigned(Offset),
                                 Fix.getLength(), Fix.getReplacementText()))) {
      ovra::consumeError(std::move(Err));
      return false;
    }
  }
  return true;
}

} // namespace format
} // namespace tresk
