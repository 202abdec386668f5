//===- SortJavaScriptImports.cpp - JavaScript import sorting --------------===//
//
// The sorter reads the import and export statements at the top of the
// file, one annotated line each, with their braced name lists. When the
// statements or the names of some list are out of order, the whole block
// from the first statement to the end of the last is written anew from the
// statements' own source text and replaced in one edit.
//
//===----------------------------------------------------------------------===//

#include "Passes/SortJavaScriptImports.h"

#include "Basic/CharInfo.h"
#include "Basic/SourceManager.h"
#include "Engine/AnnotatedLine.h"
#include "Engine/FormatToken.h"
#include "Engine/FormatTokenLexer.h"
#include "Engine/TokenAnalyzer.h"
#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"
#include "Passes/PassTokens.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

namespace tresk {
namespace format {

/// One name of a braced binding list.
struct JsImportedSymbol {
  /// An identifier or the keyword default.
  ovra::StringRef Name;
  /// The name after as; empty when there is none.
  ovra::StringRef AliasName;
  /// From the end of the preceding non-comment token (so leading blanks and
  /// comments belong to the symbol) to the comma or brace after it.
  SourceRange Span;

  bool operator==(const JsImportedSymbol &RHS) const {
    // The span is where the symbol stands, not what it is.
    return Name == RHS.Name && AliasName == RHS.AliasName;
  }
  bool operator!=(const JsImportedSymbol &RHS) const { return !(*this == RHS); }
};

/// One import or export statement.
struct JsModuleReference {
  /// The kind of module path; the values order the groups of the output.
  enum ModuleReferenceCategory : int {
    /// import 'x' (a string only).
    SideEffect = 0,
    /// A module path that does not start with ".".
    Absolute = 1,
    /// A module path that starts with "..".
    ParentRelative = 2,
    /// A module path that starts with "." but not "..", or no from clause.
    Relative = 3
  };

  bool IsExport = false;
  ModuleReferenceCategory Category = SideEffect;
  /// The module string without its quotes, as written.
  ovra::StringRef Url;
  /// The name of a namespace binding (* as name).
  ovra::StringRef Prefix;
  ovra::SmallVector<JsImportedSymbol, 4> Symbols;
  /// From the statement's start (comment lines attached to it included) to
  /// the end of its line's last token.
  SourceRange Span;
};

namespace {

// Reference order: imports first, then by category, module path (ignoring
// case), namespace bindings before the rest and their names descending.
bool operator<(const JsModuleReference &LHS, const JsModuleReference &RHS) {
  if (LHS.IsExport != RHS.IsExport)
    return LHS.IsExport < RHS.IsExport;
  if (LHS.Category != RHS.Category)
    return LHS.Category < RHS.Category;
  // Side-effect imports keep their source order: their effects may depend
  // on it.
  if (LHS.Category == JsModuleReference::SideEffect)
    return false;
  if (LHS.Url.empty() != RHS.Url.empty())
    return !LHS.Url.empty();
  if (int Res = LHS.Url.compare_lower(RHS.Url))
    return Res < 0;
  if (LHS.Prefix.empty() != RHS.Prefix.empty())
    return !LHS.Prefix.empty();
  if (LHS.Prefix != RHS.Prefix)
    return LHS.Prefix > RHS.Prefix;
  return false;
}

bool symbolLess(const JsImportedSymbol &LHS, const JsImportedSymbol &RHS) {
  return LHS.Name.compare_lower(RHS.Name) < 0;
}

// Whether a formatting-off comment covers any token of the line.
bool hasFrozenToken(const AnnotatedLine &Line) {
  for (const FormatToken *Tok = Line.FirstToken; Tok; Tok = Tok->Next)
    if (Tok->Frozen)
      return true;
  return false;
}

class JavaScriptImportSorter : public TokenAnalyzer {
public:
  JavaScriptImportSorter(const Environment &Env, const FormatStyle &Style)
      : TokenAnalyzer(Env, Style),
        FileContents(Env.getSourceManager().getBufferData(Env.getFileID())) {
    InvalidTok.setKind(tok::unknown);
  }
  ~JavaScriptImportSorter() override = default;

protected:
  std::pair<tooling::Replacements, unsigned>
  analyze(TokenAnnotator &Annotator,
          ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
          FormatTokenLexer &Tokens) override;

private:
  using ReferenceList = ovra::SmallVector<JsModuleReference, 16>;

  // Token stepping. Past the line's last token the spare token stands in;
  // its kind is unknown and it has no identifier, so every test fails.
  void skipComments() {
    while (Current && Current->is(tok::comment))
      Current = Current->Next;
  }
  void nextToken() {
    Current = Current->Next;
    skipComments();
    if (!Current || Current == LineEnd->Next) {
      InvalidTok.setKind(tok::unknown);
      Current = &InvalidTok;
    }
  }

  ovra::StringRef getSourceText(SourceLocation Begin,
                                SourceLocation End) const {
    const SourceManager &SourceMgr = Env.getSourceManager();
    size_t BeginOffset =
        std::min<size_t>(SourceMgr.getFileOffset(Begin), FileContents.size());
    size_t EndOffset =
        std::min<size_t>(SourceMgr.getFileOffset(End), FileContents.size());
    if (EndOffset < BeginOffset)
      return ovra::StringRef();
    return FileContents.slice(BeginOffset, EndOffset);
  }
  ovra::StringRef getSourceText(SourceRange Range) const {
    return getSourceText(Range.getBegin(), Range.getEnd());
  }

  // Whether only blanks and line breaks stand between two lines of a run.
  // Tokens the run does not see (conflict markers and the other side of a
  // conflict) must never fall inside the replaced block.
  bool linesAreAdjacent(const AnnotatedLine &Previous,
                        const AnnotatedLine &Line) const {
    const SourceManager &SourceMgr = Env.getSourceManager();
    unsigned End = SourceMgr.getFileOffset(endOfToken(Previous.LastToken));
    unsigned Begin =
        SourceMgr.getFileOffset(Line.FirstToken->getStartOfNonWhitespace());
    if (Begin < End || Begin > FileContents.size())
      return false;
    ovra::StringRef Between = FileContents.slice(End, Begin);
    return std::all_of(Between.begin(), Between.end(),
                       [](char C) { return isWhitespace(C); });
  }

  bool appendReference(std::string &Buffer, const JsModuleReference &Reference);

  std::pair<ReferenceList, const AnnotatedLine *>
  parseModuleReferences(const AdditionalKeywords &Keywords,
                        ovra::SmallVectorImpl<AnnotatedLine *> &Lines);
  bool parseModuleReference(const AdditionalKeywords &Keywords,
                            JsModuleReference &Reference);
  bool parseStarBinding(const AdditionalKeywords &Keywords,
                        JsModuleReference &Reference);
  bool parseNamedBindings(const AdditionalKeywords &Keywords,
                          JsModuleReference &Reference);

  FormatToken *Current = nullptr;
  FormatToken *LineEnd = nullptr;
  FormatToken InvalidTok;
  ovra::StringRef FileContents;
};

std::pair<tooling::Replacements, unsigned> JavaScriptImportSorter::analyze(
    TokenAnnotator & /*Annotator*/,
    ovra::SmallVectorImpl<AnnotatedLine *> &AnnotatedLines,
    FormatTokenLexer &Tokens) {
  tooling::Replacements Result;
  AffectedRanges.computeAffectedLines(AnnotatedLines.begin(),
                                      AnnotatedLines.end());
  std::pair<ReferenceList, const AnnotatedLine *> Parsed =
      parseModuleReferences(Tokens.getKeywords(), AnnotatedLines);
  const ReferenceList &References = Parsed.first;
  const AnnotatedLine *FirstNonImportLine = Parsed.second;
  if (References.empty())
    return {Result, 0};

  ovra::SmallVector<unsigned, 16> Indices(References.size());
  std::iota(Indices.begin(), Indices.end(), 0u);
  std::stable_sort(Indices.begin(), Indices.end(),
                   [&](unsigned LHSI, unsigned RHSI) {
                     return References[LHSI] < References[RHSI];
                   });
  bool ReferencesInOrder = std::is_sorted(Indices.begin(), Indices.end());

  // Line breaks written here follow the file's, as the formatter's do, so
  // a block of many statements cannot turn the file's line endings.
  const bool UseCRLF =
      2 * std::count(FileContents.begin(), FileContents.end(), '\r') >
      std::count(FileContents.begin(), FileContents.end(), '\n');
  const char *const Newline = UseCRLF ? "\r\n" : "\n";

  std::string NewText;
  bool SymbolsInOrder = true;
  for (size_t I = 0, E = Indices.size(); I != E; ++I) {
    const JsModuleReference &Reference = References[Indices[I]];
    if (appendReference(NewText, Reference))
      SymbolsInOrder = false;
    if (I + 1 < E) {
      NewText += Newline;
      // Imports go in groups by category, separated from each other and
      // from the exports by a blank line; the exports form one group.
      const JsModuleReference &Next = References[Indices[I + 1]];
      if (!Reference.IsExport &&
          (Next.IsExport || Reference.Category != Next.Category))
        NewText += Newline;
    }
  }
  // Blank lines and spacing of a sorted block are the formatter's affair.
  if (ReferencesInOrder && SymbolsInOrder)
    return {Result, 0};

  SourceRange InsertionPoint(References.front().Span.getBegin(),
                             References.back().Span.getEnd());
  // The edit never shortens the file.
  size_t ReplacedLength = getSourceText(InsertionPoint).size();
  if (NewText.size() < ReplacedLength)
    NewText.append(ReplacedLength - NewText.size(), ' ');
  // A blank line between the block and the code after it; the end of the
  // file is no code and gets none.
  if (FirstNonImportLine &&
      FirstNonImportLine->FirstToken->newlineCountBefore() < 2 &&
      FirstNonImportLine->FirstToken->isNot(tok::eof))
    NewText += Newline;

  const SourceManager &SourceMgr = Env.getSourceManager();
  tooling::Replacement Fix(SourceMgr,
                           CharSourceRange::getCharRange(InsertionPoint),
                           NewText, getFormattingLangOpts(PassStyle));
  if (ovra::Error Err = Result.add(Fix))
    ovra::errs() << ovra::toString(std::move(Err)) << "\n";
  return {Result, 0};
}

// Appends the statement's text with its names sorted; true when the names
// were out of order.
bool JavaScriptImportSorter::appendReference(
    std::string &Buffer, const JsModuleReference &Reference) {
  ovra::SmallVector<JsImportedSymbol, 4> Symbols(Reference.Symbols.begin(),
                                                 Reference.Symbols.end());
  std::stable_sort(Symbols.begin(), Symbols.end(), symbolLess);
  if (std::equal(Symbols.begin(), Symbols.end(), Reference.Symbols.begin())) {
    ovra::StringRef Text = getSourceText(Reference.Span);
    Buffer.append(Text.data(), Text.size());
    return false;
  }
  // Each name keeps the blanks and comments that stood before it.
  ovra::StringRef Head = getSourceText(
      Reference.Span.getBegin(), Reference.Symbols.front().Span.getBegin());
  Buffer.append(Head.data(), Head.size());
  for (size_t I = 0, E = Symbols.size(); I != E; ++I) {
    if (I)
      Buffer += ",";
    ovra::StringRef Text = getSourceText(Symbols[I].Span);
    Buffer.append(Text.data(), Text.size());
  }
  ovra::StringRef Tail = getSourceText(Reference.Symbols.back().Span.getEnd(),
                                       Reference.Span.getEnd());
  Buffer.append(Tail.data(), Tail.size());
  return true;
}

// The statements at the top of the run, up to the first line that is
// neither one nor a comment line; also that line (null when none).
std::pair<JavaScriptImportSorter::ReferenceList, const AnnotatedLine *>
JavaScriptImportSorter::parseModuleReferences(
    const AdditionalKeywords &Keywords,
    ovra::SmallVectorImpl<AnnotatedLine *> &Lines) {
  ReferenceList References;
  SourceLocation Start;
  const AnnotatedLine *FirstNonImportLine = nullptr;
  bool AnyImportAffected = false;
  const AnnotatedLine *Previous = nullptr;
  for (AnnotatedLine *Line : Lines) {
    if (!References.empty() && !linesAreAdjacent(*Previous, *Line))
      break;
    Previous = Line;
    Current = Line->FirstToken;
    LineEnd = Line->LastToken;
    skipComments();
    // Before the first statement Start moves on with every line, so a
    // file's leading comments stay where they are; after it, comment lines
    // go with the statement that follows them.
    if (Start.isInvalid() || References.empty())
      Start = Line->FirstToken->getStartOfNonWhitespace();
    if (!Current) {
      if (!FirstNonImportLine)
        FirstNonImportLine = Line;
      // A frozen comment after a statement ends the block: it must not
      // move with the statement below it.
      if (!References.empty() && hasFrozenToken(*Line))
        break;
      continue;
    }
    JsModuleReference Reference;
    Reference.Span = SourceRange(Start, Start);
    // Text under a formatting-off comment is never moved or rewritten.
    if (hasFrozenToken(*Line) || !parseModuleReference(Keywords, Reference)) {
      if (!FirstNonImportLine)
        FirstNonImportLine = Line;
      break;
    }
    FirstNonImportLine = nullptr;
    AnyImportAffected = AnyImportAffected || Line->IsAffected;
    Reference.Span.setEnd(endOfToken(LineEnd));
    References.push_back(std::move(Reference));
    Start = SourceLocation();
  }
  // Nothing to do unless the ranges touch a statement of the block.
  if (!AnyImportAffected)
    References.clear();
  return {std::move(References), FirstNonImportLine};
}

// statement -> ('import' | 'export') (string | bindings ['from' string])
bool JavaScriptImportSorter::parseModuleReference(
    const AdditionalKeywords &Keywords, JsModuleReference &Reference) {
  if (!Current || !Current->isOneOf(Keywords.kw_import, tok::kw_export))
    return false;
  Reference.IsExport = Current->is(tok::kw_export);

  nextToken();
  if (Current->isStringLiteral() && !Reference.IsExport) {
    // import 'x' is imported for its side effects.
    Reference.Category = JsModuleReference::SideEffect;
    Reference.Url = Current->Text.size() >= 2
                        ? Current->Text.drop_front(1).drop_back(1)
                        : ovra::StringRef();
    return true;
  }

  if (!parseStarBinding(Keywords, Reference) &&
      !parseNamedBindings(Keywords, Reference))
    return false;

  if (Current->is(Keywords.kw_from)) {
    nextToken();
    if (!Current->isStringLiteral())
      return false;
    Reference.Url = Current->Text.size() >= 2
                        ? Current->Text.drop_front(1).drop_back(1)
                        : ovra::StringRef();
    if (Reference.Url.startswith(".."))
      Reference.Category = JsModuleReference::ParentRelative;
    else if (Reference.Url.startswith("."))
      Reference.Category = JsModuleReference::Relative;
    else
      Reference.Category = JsModuleReference::Absolute;
  } else {
    // export {a}; refers to names of this module.
    Reference.Category = JsModuleReference::Relative;
  }
  return true;
}

// star-binding -> '*' 'as' identifier
bool JavaScriptImportSorter::parseStarBinding(
    const AdditionalKeywords &Keywords, JsModuleReference &Reference) {
  if (Current->isNot(tok::star))
    return false;
  nextToken();
  if (Current->isNot(Keywords.kw_as))
    return false;
  nextToken();
  if (Current->isNot(tok::identifier))
    return false;
  Reference.Prefix = Current->Text;
  nextToken();
  return true;
}

// named-bindings -> [identifier (&'from' | ',')]
//                   '{' [symbol (',' symbol)*] [','] '}'
// symbol -> (identifier | 'default') ['as' (identifier | 'default')]
bool JavaScriptImportSorter::parseNamedBindings(
    const AdditionalKeywords &Keywords, JsModuleReference &Reference) {
  if (Current->is(tok::identifier)) {
    // A default binding; it stays part of the statement's text.
    nextToken();
    if (Current->is(Keywords.kw_from))
      return true;
    if (Current->isNot(tok::comma))
      return false;
    nextToken();
  }
  if (Current->isNot(tok::l_brace))
    return false;

  do {
    nextToken();
    if (!Current->isOneOf(tok::identifier, tok::kw_default))
      break;
    JsImportedSymbol Symbol;
    Symbol.Name = Current->Text;
    // Blanks and comments before the name belong to it.
    const FormatToken *Before = Current->getPreviousNonComment();
    SourceLocation Begin = Before && Before->Next
                               ? Before->Next->whitespaceBefore().getBegin()
                               : Current->whitespaceBefore().getBegin();
    nextToken();
    if (Current->is(Keywords.kw_as)) {
      nextToken();
      if (!Current->isOneOf(tok::identifier, tok::kw_default))
        return false;
      Symbol.AliasName = Current->Text;
      nextToken();
    }
    Symbol.Span = SourceRange(Begin, Current->getStartOfNonWhitespace());
    Reference.Symbols.push_back(Symbol);
  } while (Current->is(tok::comma));

  if (Current->isNot(tok::r_brace))
    return false;
  nextToken();
  return true;
}

} // namespace

tooling::Replacements
sortJavaScriptImports(const FormatStyle &Style, ovra::StringRef Code,
                      ovra::ArrayRef<tooling::Range> Ranges,
                      ovra::StringRef FileName, bool CodeIsTerminated) {
  // The environment ends with this call, so the caller's text outlives it.
  std::unique_ptr<Environment> Env = Environment::CreateVirtualEnvironment(
      Code, FileName, Ranges, 0, 0, 0, CodeIsTerminated);
  JavaScriptImportSorter Sorter(*Env, Style);
  return Sorter.process().first;
}

} // namespace format
} // namespace tresk
