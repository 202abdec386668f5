//===- AnnotatedLine.cpp - The annotated form of an unwrapped line --------===//

#include "Engine/AnnotatedLine.h"

#include "Engine/FormatToken.h"
#include "Engine/UnwrappedLineParser.h"

#include <cassert>
#include <iterator>

namespace tresk {
namespace format {

AnnotatedLine::AnnotatedLine(const UnwrappedLine &Line, bool Tracked)
    : FirstToken(Line.Tokens.front().Tok), Level(Line.Level),
      MatchingLineIndex(Line.MatchingLineIndex),
      InPPDirective(Line.InPPDirective),
      MustBeDeclaration(Line.MustBeDeclaration),
      FirstStartColumn(Line.FirstStartColumn), Tracked(Tracked) {
  assert(!Line.Tokens.empty() && "an annotated line needs a token");
  // The same tokens take part in the lines of every run, so the links are
  // rewritten each time. The first token's own child lines are left alone.
  FirstToken->Prev = nullptr;
  FormatToken *Current = FirstToken;
  for (auto I = std::next(Line.Tokens.begin()), E = Line.Tokens.end(); I != E;
       ++I) {
    const UnwrappedLineNode &Node = *I;
    Current->Next = Node.Tok;
    Node.Tok->Prev = Current;
    Current = Node.Tok;
    // Tested first: most tokens have none, and an unwritten token costs
    // no write-back.
    if (!Current->ChildLines.empty())
      Current->ChildLines.clear();
    if (Node.ChildLines.empty())
      continue;
    if (Tracked)
      TokensWithChildLines.push_back(Current);
    for (const UnwrappedLine &Child : Node.ChildLines) {
      ChildLines.push_back(new AnnotatedLine(Child, Tracked));
      Current->ChildLines.push_back(ChildLines.back());
    }
  }
  LastToken = Current;
  LastToken->Next = nullptr;
}

void AnnotatedLine::clearAnnotation() {
  Kind = LineKind::Invalid;
  MightBeFunctionDeclaration = false;
  IsMultiVarDeclaration = false;
  for (FormatToken *Tok : TokensWithLayoutRole)
    Tok->LayoutRole.reset();
  TokensWithLayoutRole.clear();
}

AnnotatedLine::~AnnotatedLine() {
  for (AnnotatedLine *Child : ChildLines)
    delete Child;
  if (Tracked) {
    for (FormatToken *Tok : TokensWithChildLines)
      Tok->ChildLines.clear();
    for (FormatToken *Tok : TokensWithLayoutRole)
      Tok->LayoutRole.reset();
    return;
  }
  for (FormatToken *Tok = FirstToken; Tok;
       Tok = Tok == LastToken ? nullptr : Tok->Next) {
    if (!Tok->ChildLines.empty())
      Tok->ChildLines.clear();
    if (Tok->LayoutRole)
      Tok->LayoutRole.reset();
  }
}

} // namespace format
} // namespace tresk
