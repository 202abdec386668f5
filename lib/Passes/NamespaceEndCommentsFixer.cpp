//===- NamespaceEndCommentsFixer.cpp - Namespace end comments -------------===//
//
// Each closing line whose opening line starts a namespace gets its end
// comment checked: a missing one is inserted right after the brace (or the
// semicolon that follows it), one that names another namespace is
// rewritten. With CompactNamespaces the closing braces of namespaces opened
// on consecutive lines are treated as one, and the outermost brace carries
// the joined name.
//
//===----------------------------------------------------------------------===//

#include "Passes/NamespaceEndCommentsFixer.h"

#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Foundation/Regex.h"
#include "Passes/PassTokens.h"

#include <algorithm>
#include <string>

namespace tresk {
namespace format {

namespace {

// Group 3 is the anonymous/unnamed word, group 5 the namespace name.
const char *const kNamespaceCommentPattern =
    "^/[/*] *(end (of )?)? *(anonymous|unnamed)? *"
    "namespace( +([a-zA-Z0-9:_]+))?\\.? *(\\*/)?$";

// Compiled once at start-up and kept: every pass over C++ text asks it.
ovra::Regex NamespaceCommentRegex(kNamespaceCommentPattern,
                                  ovra::Regex::CaseInsensitive);

constexpr size_t NoLine = ~size_t(0);

// The namespace keyword of the namespace that Line closes, or null. With
// AllAffected every line counts as affected.
const FormatToken *
getNamespaceToken(const AnnotatedLine &Line,
                  const ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
                  bool AllAffected) {
  // The line's own fields first: only a line that closes or opens a block
  // has a matching line, and few do, so most lines never read a token.
  if (Line.MatchingLineIndex == NoMatchingLine ||
      Line.MatchingLineIndex >= Lines.size() || Line.InPPDirective ||
      !(AllAffected || Line.IsAffected))
    return nullptr;
  const FormatToken *First = firstNonComment(Line);
  if (!First || First->isNot(tok::r_brace))
    return nullptr;
  size_t Opening = size_t(Line.MatchingLineIndex);
  const FormatToken *Candidate = Lines[Opening]->FirstToken;
  // A brace on a line of its own: the keyword is on the line before.
  if (Candidate->is(tok::l_brace) && Opening > 0)
    Candidate = Lines[Opening - 1]->FirstToken;
  if (Candidate->is(tok::kw_inline))
    Candidate = Candidate->getNextNonComment();
  if (!Candidate || Candidate->isNot(tok::kw_namespace))
    return nullptr;
  return Candidate;
}

// The tokens after the keyword up to the opening brace, comments left out.
// Two adjacent words (a::inline b) keep a blank between them.
// Past an attribute that starts at Tok ("[[...]]", "__attribute__((...))"
// or, with Macros, a macro with arguments),
// or Tok itself when none starts there. A flat count: nesting comes from
// the input.
const FormatToken *skipAttribute(const FormatToken *Tok, bool Macros) {
  const FormatToken *Next = Tok->getNextNonComment();
  tok::TokenKind Open, Close;
  if (Tok->is(tok::l_square) && Next && Next->is(tok::l_square)) {
    Open = tok::l_square;
    Close = tok::r_square;
  } else if ((Tok->Text == "__attribute__" ||
              (Macros && Tok->is(tok::identifier))) &&
             Next && Next->is(tok::l_paren)) {
    Open = tok::l_paren;
    Close = tok::r_paren;
    Tok = Next;
  } else {
    return Tok;
  }
  unsigned Depth = 0;
  for (; Tok && Tok->isNot(tok::l_brace); Tok = Tok->getNextNonComment()) {
    if (Tok->is(Open))
      ++Depth;
    else if (Tok->is(Close) && Depth > 0 && --Depth == 0)
      return Tok->getNextNonComment();
  }
  return Tok;
}

// With Macros, a word with arguments that does not finish a qualified
// name is taken for an attribute macro (such as a visibility macro).
std::string getNamespaceName(const FormatToken *NamespaceTok, bool Macros) {
  std::string Name;
  const FormatToken *Previous = nullptr;
  for (const FormatToken *Tok = NamespaceTok->getNextNonComment();
       Tok && Tok->isNot(tok::l_brace); Tok = Tok->getNextNonComment()) {
    // Attributes are not part of the name.
    while (Tok && Tok->isNot(tok::l_brace)) {
      const FormatToken *Past = skipAttribute(
          Tok, Macros && !(Previous && Previous->is(tok::coloncolon)));
      if (Past == Tok)
        break;
      Tok = Past;
    }
    if (!Tok || Tok->is(tok::l_brace))
      break;
    if (Previous && Previous->getIdentifier() && Tok->getIdentifier())
      Name += ' ';
    Name += Tok->Text.str();
    Previous = Tok;
  }
  return Name;
}

// Whether the first token from Tok on that is no comment is a `#` on the
// same line, also one in the next lines: comments are blanks before a `#`,
// so a line that starts with them and then that `#` would be a directive.
bool isHashPastComments(const FormatToken *Tok,
                        const ovra::SmallVectorImpl<AnnotatedLine *> &Lines,
                        size_t NextLine) {
  for (;;) {
    while (Tok && Tok->is(tok::comment))
      Tok = Tok->Next;
    if (Tok)
      return Tok->is(tok::hash) && !Tok->HasUnescapedNewlineBefore;
    if (NextLine >= Lines.size())
      return false;
    Tok = Lines[NextLine++]->FirstToken;
  }
}

std::string computeEndCommentText(ovra::StringRef Name, bool AddNewline) {
  std::string Text = "// namespace";
  if (!Name.empty()) {
    Text += ' ';
    Text += Name.str();
  }
  if (AddNewline)
    Text += '\n';
  return Text;
}

// Whether Comment has the shape of a namespace end comment at all. Other
// comments after a closing brace are the user's own and are never touched.
bool isNamespaceEndComment(const FormatToken *Comment,
                           ovra::SmallVectorImpl<ovra::StringRef> *Groups) {
  return NamespaceCommentRegex.match(Comment->Text, Groups);
}

// Whether Comment is an end comment that names exactly NamespaceName.
bool isValidEndComment(const FormatToken *Comment,
                       ovra::StringRef NamespaceName) {
  ovra::SmallVector<ovra::StringRef, 7> Groups;
  if (!isNamespaceEndComment(Comment, &Groups))
    return false;
  ovra::StringRef Anonymous = Groups.size() > 3 ? Groups[3] : "";
  ovra::StringRef NameInComment = Groups.size() > 5 ? Groups[5] : "";
  if (!NameInComment.empty() && NamespaceName.empty())
    return false;
  if (!Anonymous.empty() && !NamespaceName.empty())
    return false;
  // The pattern ignores case for its words; names compare exactly.
  return NameInComment == NamespaceName;
}

// Whether the first line break after Offset in Text is escaped by a
// backslash: a line comment written at Offset would take in the next line.
bool lineBreakAfterIsEscaped(ovra::StringRef Text, size_t Offset) {
  size_t Break = Text.find('\n', Offset);
  if (Break == ovra::StringRef::npos)
    return false;
  if (Break > Offset && Text[Break - 1] == '\r')
    --Break;
  return Break > Offset && Text[Break - 1] == '\\';
}

} // namespace

void NamespaceEndCommentsFixer::updateEndComment(const FormatToken *Comment,
                                                 ovra::StringRef Text,
                                                 const SourceManager &SourceMgr,
                                                 tooling::Replacements &Fixes) {
  tooling::Replacement Fix(SourceMgr, Comment->getStartOfNonWhitespace(),
                           unsigned(Comment->Text.size()), Text);
  reportRefused("Error while updating namespace end comment: ", Fixes.add(Fix));
}

bool NamespaceEndCommentsFixer::mayEdit(
    ovra::ArrayRef<FormatToken *> Tokens) const {
  return std::any_of(Tokens.begin(), Tokens.end(), [](const FormatToken *Tok) {
    return Tok->is(tok::kw_namespace);
  });
}

std::pair<tooling::Replacements, unsigned> NamespaceEndCommentsFixer::analyze(
    TokenAnnotator & /*Annotator*/,
    ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
    FormatTokenLexer & /*Tokens*/) {
  const SourceManager &SourceMgr = Env.getSourceManager();
  const ovra::StringRef Text = SourceMgr.getBufferData(Env.getFileID());
  // Over the whole file every line is affected: the marking walk would
  // only say so.
  const bool AllAffected = AffectedRanges.coversWholeFile();
  if (!AllAffected)
    AffectedRanges.computeAffectedLines(AnnotatedLines.begin(),
                                        AnnotatedLines.end());
  tooling::Replacements Fixes;
  size_t StartLine = NoLine;
  size_t Compacted = 0;
  std::string OuterNames;
  const size_t E = AnnotatedLines.size();
  for (size_t I = 0; I < E; ++I) {
    const AnnotatedLine &Line = *AnnotatedLines[I];
    const FormatToken *NamespaceTok =
        getNamespaceToken(Line, AnnotatedLines, AllAffected);
    if (!NamespaceTok)
      continue;
    // The closing brace itself, even behind a comment: the end comment
    // must never land in front of it.
    FormatToken *RBrace = firstNonComment(Line);
    // Frozen marks the lines already handled in an earlier run (and text
    // under a formatting-off comment).
    if (RBrace->Frozen)
      continue;
    freezeForLaterRuns(*RBrace);
    const FormatToken *EndTok = RBrace;
    if (EndTok->Next && EndTok->Next->is(tok::semi))
      EndTok = EndTok->Next;
    const FormatToken *Comment = EndTok->Next && EndTok->Next->is(tok::comment)
                                     ? EndTok->Next.get()
                                     : nullptr;

    if (StartLine == NoLine)
      StartLine = size_t(Line.MatchingLineIndex);
    // A macro with arguments may be the name itself when nothing else is.
    std::string Name = getNamespaceName(NamespaceTok, /*Macros=*/true);
    if (Name.empty())
      Name = getNamespaceName(NamespaceTok, /*Macros=*/false);

    if (PassStyle.CompactNamespaces) {
      if (I + 1 < E && StartLine >= Compacted + 1) {
        const AnnotatedLine &NextLine = *AnnotatedLines[I + 1];
        if (getNamespaceToken(NextLine, AnnotatedLines, AllAffected) &&
            NextLine.MatchingLineIndex == StartLine - Compacted - 1 &&
            !firstNonComment(NextLine)->Frozen) {
          // Joined into the next closing brace: only an end comment goes,
          // a comment of the user's own stays.
          if (Comment && isNamespaceEndComment(Comment, nullptr))
            updateEndComment(Comment, "", SourceMgr, Fixes);
          ++Compacted;
          OuterNames = "::" + Name + OuterNames;
          continue;
        }
      }
      Name += OuterNames;
      Compacted = 0;
      OuterNames.clear();
    }

    const FormatToken *NextTok = EndTok->Next;
    if (NextTok && NextTok->is(tok::comment))
      NextTok = NextTok->Next;
    if (!NextTok && I + 1 < E)
      NextTok = AnnotatedLines[I + 1]->FirstToken;
    // Also when the line break before the next token is escaped: the
    // comment would comment out the line after it.
    const FormatToken *CommentAfter = Comment ? Comment : EndTok;
    bool AddNewline =
        NextTok && NextTok->isNot(tok::eof) &&
        (NextTok->newlineCountBefore() == 0 ||
         lineBreakAfterIsEscaped(
             Text, SourceMgr.getFileOffset(endOfToken(CommentAfter))));

    if (AddNewline && isHashPastComments(NextTok, AnnotatedLines, I + 1)) {
      // The line break would make the `#` start a directive, and without
      // one the comment would comment it out: no comment there.
    } else if (!Comment) {
      // A body of at most one line gets no comment.
      if (I > StartLine + 2) {
        tooling::Replacement Fix(SourceMgr, endOfToken(EndTok), 0,
                                 computeEndCommentText(Name, AddNewline));
        reportRefused("Error while adding namespace end comment: ",
                      Fixes.add(Fix));
      }
    } else if (isNamespaceEndComment(Comment, nullptr) &&
               !isValidEndComment(Comment, Name)) {
      updateEndComment(Comment, computeEndCommentText(Name, AddNewline),
                       SourceMgr, Fixes);
    }
    StartLine = NoLine;
  }
  return {std::move(Fixes), 0};
}

} // namespace format
} // namespace tresk
