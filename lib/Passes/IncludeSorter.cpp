//===- IncludeSorter.cpp - Sorting of include directives ------------------===//
//
// One scan over the text collects blocks of consecutive directive lines;
// each block is sorted on its own and replaced by at most one edit. The
// cursor is followed in offsets of the original text while scanning and
// converted to the sorted text once its block (or the end) is reached.
//
//===----------------------------------------------------------------------===//

#include "Passes/IncludeSorter.h"

#include "Foundation/raw_ostream.h"
#include "Passes/PassTokens.h"
#include "Passes/SortJavaScriptImports.h"
#include "System/Path.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace tresk {
namespace format {

namespace {

// Matched from the directive's word on (see includeDirectiveText); group 2
// is the include name. The runs before and inside the name exclude only the
// delimiters, so "#include_next" and joined lines match too.
const char *const IncludeRegexPattern =
    "^(import|include)[^\"<]*([\"<][^\">]*[\">])";

const char *const Blanks = " \t\n\v\f\r";

// Text past blanks and the backslashes that join the next line: as the
// lexer reads them, across blanks and a carriage return before the newline.
ovra::StringRef skipBlanksAndJoins(ovra::StringRef Text) {
  for (;;) {
    Text = Text.ltrim("\t ");
    if (!Text.startswith("\\"))
      return Text;
    ovra::StringRef Rest = Text.drop_front().ltrim("\t\v\f ");
    if (Rest.startswith("\r"))
      Rest = Rest.drop_front();
    if (!Rest.startswith("\n"))
      return Text;
    Text = Rest.drop_front();
  }
}

// Whether the lexer joins the next line to Line: a backslash ends it,
// before blanks and a carriage return if any.
bool joinsNextLine(ovra::StringRef Line) {
  if (Line.empty() || Line.back() == '\\')
    return !Line.empty();
  if (!ovra::StringRef("\r\t\v\f ").contains(Line.back()))
    return false;
  if (Line.endswith("\r"))
    Line = Line.drop_back();
  return Line.rtrim("\t\v\f ").endswith("\\");
}

// Line from the directive's word on, when it is an include or import whose
// name comes right after the word; empty otherwise. Blanks and joined lines
// may stand around the "#" and between the word and the name, which the
// layout writes as one line; it reads only such a name as one and spaces
// the brackets of any other ("#includes <a>", "#include M <a>"), so that
// the name this sorts by would change on the next run. The pattern engine
// is far slower than this check on the many lines of code and of other
// directives.
ovra::StringRef includeDirectiveText(ovra::StringRef Line) {
  Line = Line.ltrim("\t ");
  if (!Line.startswith("#"))
    return {};
  Line = skipBlanksAndJoins(Line.drop_front());
  for (ovra::StringRef Word : {"include_next", "include", "import"}) {
    if (!Line.startswith(Word))
      continue;
    ovra::StringRef Rest = skipBlanksAndJoins(Line.drop_front(Word.size()));
    if (Rest.startswith("\"") || Rest.startswith("<"))
      return Line;
    return {};
  }
  return {};
}

bool isMainSourceFileName(ovra::StringRef FileName) {
  static const char *const Extensions[] = {".c",   ".cc", ".cpp", ".c++",
                                           ".cxx", ".m",  ".mm"};
  for (const char *Ext : Extensions)
    if (FileName.endswith(Ext))
      return true;
  return false;
}

// The file's name must not change what the main-header pattern matches, so
// every character with a meaning in an extended pattern is escaped.
std::string escapeForPattern(ovra::StringRef Text) {
  std::string Out;
  Out.reserve(Text.size() * 2);
  for (char C : Text) {
    switch (C) {
    case '^':
    case '$':
    case '|':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '*':
    case '+':
    case '?':
    case '.':
    case '\\':
      Out.push_back('\\');
      break;
    default:
      break;
    }
    Out.push_back(C);
  }
  return Out;
}

bool rangeIntersects(const tooling::Range &R, unsigned Begin, unsigned End) {
  uint64_t RBegin = R.getOffset();
  uint64_t REnd = RBegin + R.getLength();
  return RBegin < End && REnd > Begin;
}

void reportRefused(ovra::Error Err) {
  ovra::errs() << ovra::toString(std::move(Err)) << "\n";
}

// Sorts one block. CursorIn is an offset in the original text; when it lies
// in one of the block's lines, *CursorOut receives its offset in the text
// after Replaces (this block's edit included) and true is returned.
bool sortBlock(const FormatStyle &Style,
               const ovra::SmallVectorImpl<IncludeDirective> &Includes,
               ovra::ArrayRef<tooling::Range> Ranges, ovra::StringRef FileName,
               tooling::Replacements &Replaces, const unsigned *CursorIn,
               unsigned *CursorOut) {
  if (Includes.empty())
    return false;
  unsigned BlockBegin = Includes.front().LineOffset;
  unsigned BlockEnd = Includes.back().LineOffset +
                      static_cast<unsigned>(Includes.back().LineText.size());
  if (std::none_of(Ranges.begin(), Ranges.end(), [&](const tooling::Range &R) {
        return rangeIntersects(R, BlockBegin, BlockEnd);
      }))
    return false;

  ovra::SmallVector<unsigned, 16> Order;
  for (unsigned I = 0, E = static_cast<unsigned>(Includes.size()); I != E; ++I)
    Order.push_back(I);
  std::stable_sort(Order.begin(), Order.end(), [&](unsigned L, unsigned R) {
    const IncludeDirective &A = Includes[L];
    const IncludeDirective &B = Includes[R];
    if (A.CategoryPriority != B.CategoryPriority)
      return A.CategoryPriority < B.CategoryPriority;
    return A.IncludeName < B.IncludeName;
  });

  // The directive holding the cursor, moved back to the first of a run of
  // identical lines since that is the one that survives.
  unsigned CursorIndex = ~0u;
  unsigned CursorToEOL = 0;
  if (CursorIn) {
    for (unsigned I = 0, E = static_cast<unsigned>(Order.size()); I != E; ++I) {
      const IncludeDirective &D = Includes[Order[I]];
      unsigned LineEnd =
          D.LineOffset + static_cast<unsigned>(D.LineText.size());
      if (D.LineOffset > *CursorIn || LineEnd <= *CursorIn)
        continue;
      CursorToEOL = LineEnd - *CursorIn;
      while (I > 0 && Includes[Order[I - 1]].LineText == D.LineText)
        --I;
      CursorIndex = I;
      break;
    }
  }

  ovra::SmallVector<unsigned, 16> Kept;
  ovra::SmallVector<bool, 16> KeptHoldsCursor;
  for (unsigned I = 0, E = static_cast<unsigned>(Order.size()); I != E; ++I) {
    if (!Kept.empty() &&
        Includes[Kept.back()].LineText == Includes[Order[I]].LineText)
      continue;
    Kept.push_back(Order[I]);
    KeptHoldsCursor.push_back(I == CursorIndex);
  }

  if (Kept.size() == Includes.size() &&
      std::is_sorted(Order.begin(), Order.end()) &&
      Style.IncludeBlocks == FormatStyle::IncludeBlockGroupingStyle::Preserve)
    return false;

  bool Regroup =
      Style.IncludeBlocks == FormatStyle::IncludeBlockGroupingStyle::Regroup;
  std::string Result;
  bool CursorPlaced = false;
  unsigned NewCursor = 0;
  for (unsigned I = 0, E = static_cast<unsigned>(Kept.size()); I != E; ++I) {
    const IncludeDirective &D = Includes[Kept[I]];
    if (I != 0) {
      Result += "\n";
      if (Regroup &&
          Includes[Kept[I - 1]].CategoryPriority != D.CategoryPriority)
        Result += "\n";
    }
    Result += D.LineText;
    if (KeptHoldsCursor[I]) {
      NewCursor = static_cast<unsigned>(Result.size()) - CursorToEOL;
      CursorPlaced = true;
    }
  }
  // Earlier blocks' edits all end before this block begins. Only the one
  // block holding the cursor asks: walking the set for every block would
  // make many blocks quadratic.
  if (CursorPlaced)
    NewCursor += Replaces.getShiftedCodePosition(BlockBegin);

  if (ovra::Error Err = Replaces.add(tooling::Replacement(
          FileName, BlockBegin, BlockEnd - BlockBegin, Result))) {
    reportRefused(std::move(Err));
    // The block stays as written, so the cursor is found by shifting.
    return false;
  }
  if (CursorPlaced && CursorOut)
    *CursorOut = NewCursor;
  return CursorPlaced;
}

} // namespace

//===----------------------------------------------------------------------===//
// IncludeCategoryManager
//===----------------------------------------------------------------------===//

IncludeCategoryManager::IncludeCategoryManager(const FormatStyle &Style,
                                               ovra::StringRef FileName)
    : Style(Style), IsMainSourceFile(isMainSourceFileName(FileName)),
      FileName(FileName), SourceFileStem(ovra::sys::path::stem(FileName)) {
  CategoryPatterns.reserve(Style.IncludeCategories.size());
  for (const FormatStyle::IncludeCategory &Category : Style.IncludeCategories)
    CategoryPatterns.emplace_back(Category.Regex, ovra::Regex::CaseInsensitive);
}

int32_t IncludeCategoryManager::getIncludePriority(ovra::StringRef IncludeName,
                                                   bool CheckMainHeader) {
  int32_t Priority = INT32_MAX;
  for (size_t I = 0, E = CategoryPatterns.size(); I != E; ++I) {
    if (CategoryPatterns[I].match(IncludeName)) {
      Priority = Style.IncludeCategories[I].Priority;
      break;
    }
  }
  if (CheckMainHeader && IsMainSourceFile && Priority > 0 &&
      isMainHeader(IncludeName))
    Priority = 0;
  return Priority;
}

bool IncludeCategoryManager::isMainHeader(ovra::StringRef IncludeName) const {
  if (!IncludeName.startswith("\"") || IncludeName.size() < 2)
    return false;
  ovra::StringRef HeaderStem =
      ovra::sys::path::stem(IncludeName.drop_front().drop_back());
  if (!SourceFileStem.startswith(HeaderStem) &&
      !SourceFileStem.startswith_lower(HeaderStem))
    return false;
  ovra::Regex MainPattern(escapeForPattern(HeaderStem) +
                              Style.IncludeIsMainRegex,
                          ovra::Regex::CaseInsensitive);
  return MainPattern.match(SourceFileStem);
}

//===----------------------------------------------------------------------===//
// Sorting
//===----------------------------------------------------------------------===//

// Whether a block comment is open after Line, given whether one was open
// before it; quotes and line comments are skipped.
static bool endsInBlockComment(ovra::StringRef Line, bool InComment) {
  for (size_t I = 0, E = Line.size(); I < E; ++I) {
    char C = Line[I];
    char Next = I + 1 < E ? Line[I + 1] : '\0';
    if (InComment) {
      if (C == '*' && Next == '/') {
        InComment = false;
        ++I;
      }
    } else if (C == '/' && Next == '*') {
      InComment = true;
      ++I;
    } else if (C == '/' && Next == '/') {
      break;
    } else if (C == '"' || C == '\'') {
      for (++I; I < E && Line[I] != C; ++I)
        if (Line[I] == '\\')
          ++I;
    }
  }
  return InComment;
}

void sortCppIncludes(const FormatStyle &Style,
                     const ovra::SmallVectorImpl<IncludeDirective> &Includes,
                     ovra::ArrayRef<tooling::Range> Ranges,
                     ovra::StringRef FileName, tooling::Replacements &Replaces,
                     unsigned *Cursor) {
  sortBlock(Style, Includes, Ranges, FileName, Replaces, Cursor, Cursor);
}

tooling::Replacements
sortCppIncludes(const FormatStyle &Style, ovra::StringRef Code,
                ovra::ArrayRef<tooling::Range> Ranges, ovra::StringRef FileName,
                tooling::Replacements &Replaces, unsigned *Cursor) {
  IncludeCategoryManager Categories(Style, FileName);
  ovra::Regex IncludeRegex(IncludeRegexPattern);
  ovra::SmallVector<ovra::StringRef, 4> Matches;
  IncludeBlock Block;

  // The cursor stays in original offsets until a block places it; a
  // cursor in no directive line is shifted through every edit at the end.
  const unsigned OriginalCursor = Cursor ? *Cursor : 0;
  const unsigned *CursorIn = Cursor ? &OriginalCursor : nullptr;
  bool CursorPlaced = false;
  unsigned PlacedCursor = 0;
  auto FlushBlock = [&] {
    if (sortBlock(Style, Block, Ranges, FileName, Replaces,
                  CursorPlaced ? nullptr : CursorIn, &PlacedCursor))
      CursorPlaced = true;
    Block.clear();
  };

  bool SkippingOff = false;
  bool FirstBlock = true;
  bool MainHeaderFound = false;
  const bool Regrouped =
      Style.IncludeBlocks != FormatStyle::IncludeBlockGroupingStyle::Preserve;
  const bool LayoutDropsBlanks = layoutDropsBlankLines(Style);
  // The layout keeps the blank lines inside a block comment; only where
  // it drops the others does that matter.
  const bool ReadsComments = LayoutDropsBlanks && !Regrouped;
  bool InBlockComment = false;
  size_t LineStart = 0;
  size_t SearchFrom = 0;
  for (;;) {
    size_t NewLine = Code.find('\n', SearchFrom);
    ovra::StringRef Line = Code.substr(
        LineStart, NewLine == ovra::StringRef::npos ? ovra::StringRef::npos
                                                    : NewLine - LineStart);
    ovra::StringRef Trimmed = Line.trim(Blanks);
    if (Trimmed == "// tresk-format off")
      SkippingOff = true;
    else if (Trimmed == "// tresk-format on")
      SkippingOff = false;

    if (SkippingOff) {
      if (ReadsComments)
        InBlockComment = endsInBlockComment(Line, InBlockComment);
      LineStart = NewLine + 1;
    } else if (joinsNextLine(Line)) {
      // Joined with the next line: LineStart stays.
    } else {
      ovra::StringRef Directive = includeDirectiveText(Line);
      if (!Directive.empty() && IncludeRegex.match(Directive, &Matches)) {
        ovra::StringRef Name = Matches[2];
        int32_t Priority = Categories.getIncludePriority(
            Name, /*CheckMainHeader=*/FirstBlock && !MainHeaderFound);
        if (Priority == 0)
          MainHeaderFound = true;
        Block.push_back(IncludeDirective{
            Name, Line, static_cast<unsigned>(LineStart), Priority});
      } else if (!Block.empty() &&
                 !(Trimmed.empty() &&
                   (Regrouped || (ReadsComments && !InBlockComment)))) {
        FlushBlock();
        FirstBlock = false;
      }
      if (ReadsComments)
        InBlockComment = endsInBlockComment(Line, InBlockComment);
      LineStart = NewLine + 1;
    }

    if (NewLine == ovra::StringRef::npos || NewLine + 1 >= Code.size())
      break;
    SearchFrom = NewLine + 1;
  }
  if (!Block.empty())
    FlushBlock();

  if (Cursor)
    *Cursor = CursorPlaced ? PlacedCursor
                           : Replaces.getShiftedCodePosition(OriginalCursor);
  return Replaces;
}

tooling::Replacements sortIncludes(const FormatStyle &Style,
                                   ovra::StringRef Code,
                                   ovra::ArrayRef<tooling::Range> Ranges,
                                   ovra::StringRef FileName, unsigned *Cursor,
                                   bool CodeIsTerminated) {
  tooling::Replacements Replaces;
  if (!Style.SortIncludes)
    return Replaces;
  size_t First = Code.find_first_not_of(Blanks);
  if (First != ovra::StringRef::npos && Code[First] == '<')
    return Replaces;
  if (Style.Language == FormatStyle::LanguageKind::JavaScript) {
    if (Code.size() >= 189 && Code[0] == 'G' && Code[188] == 'G')
      return Replaces;
    Replaces =
        sortJavaScriptImports(Style, Code, Ranges, FileName, CodeIsTerminated);
    // A grown or shrunk import block moves everything after it.
    if (Cursor)
      *Cursor = Replaces.getShiftedCodePosition(*Cursor);
    return Replaces;
  }
  return sortCppIncludes(Style, Code, Ranges, FileName, Replaces, Cursor);
}

} // namespace format
} // namespace tresk
