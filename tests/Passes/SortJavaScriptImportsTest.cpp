// JavaScript import sorting: statement order by kind and module path,
// name lists, comments that travel with a statement, where the block ends,
// when no edit is made, and the padding and blank line of the edit.

#include "Passes/SortJavaScriptImports.h"

#include "Foundation/Error.h"
#include "PassTestSupport.h"
#include "Passes/IncludeSorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

FormatStyle jsStyle() {
  return getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
}

// Sorts a copy of Code and, as a std::string's text ends in a NUL, Code in
// place as well: both must give the same edits.
std::string sorted(const std::string &Code) {
  tooling::Replacements Copied =
      sortJavaScriptImports(jsStyle(), Code, whole(Code), "a.js");
  tooling::Replacements InPlace = sortJavaScriptImports(
      jsStyle(), Code, whole(Code), "a.js", /*CodeIsTerminated=*/true);
  EXPECT_TRUE(Copied == InPlace) << Code;
  return applied(Code, Copied);
}

struct SortCase {
  const char *Name;
  const char *Code;
  const char *Expected;
};

void check(const SortCase *Begin, const SortCase *End) {
  for (const SortCase *C = Begin; C != End; ++C) {
    SCOPED_TRACE(C->Name);
    EXPECT_EQ(C->Expected, sorted(C->Code));
  }
}

const SortCase StatementOrder[] = {
    // Side effects, then absolute, parent-relative and relative paths,
    // each group after a blank line.
    {"Categories",
     "import {x} from './b';\nimport {y} from '../c';\nimport {z} from 'd';\n"
     "import 'e';\n\nlet v;\n",
     "import 'e';\n\nimport {z} from 'd';\n\nimport {y} from '../c';\n\n"
     "import {x} from './b';\n\nlet v;\n"},
    {"SideEffectsKeepTheirOrder",
     "import {a} from 'a';\nimport 'z';\nimport 'b';\n\nlet v;\n",
     "import 'z';\nimport 'b';\n\nimport {a} from 'a';\n\nlet v;\n"},
    {"PathsIgnoreCase",
     "import {b} from 'B';\nimport {a} from 'a';\nimport {c} from 'C';\n\nlet "
     "v;\n",
     "import {a} from 'a';\nimport {b} from 'B';\nimport {c} from 'C';\n\nlet "
     "v;\n"},
    // Namespace bindings first, their names descending.
    {"NamespaceImports",
     "import {c} from 'x';\nimport * as a from 'x';\nimport * as b from 'x';\n"
     "let v;\n",
     "import * as b from 'x';\nimport * as a from 'x';\nimport {c} from 'x';\n"
     "\nlet v;\n"},
    {"DefaultImports", "import B from 'y';\nimport A from 'x';\n\nlet v;\n",
     "import A from 'x';\nimport B from 'y';\n\nlet v;\n"},
    // Exports after the imports, one group; an export without a path last.
    {"Exports",
     "export {c};\nexport {a} from 'b';\nimport {d} from 'e';\n"
     "export {f} from './a';\nexport {g} from 'a';\n\nlet v;\n",
     "import {d} from 'e';\n\nexport {g} from 'a';\nexport {a} from 'b';\n"
     "export {f} from './a';\nexport {c};\n\nlet v;\n"},
    {"ExportStar", "export * as b from 'b';\nexport {a} from 'b';\n\nlet v;\n",
     "export * as b from 'b';\nexport {a} from 'b';\n\nlet v;\n"},
};

TEST(SortJavaScriptImportsTest, StatementOrder) {
  check(std::begin(StatementOrder), std::end(StatementOrder));
}

// The names keep the blanks and comments before them and are joined by a
// bare comma; the formatter spaces them afterwards.
const SortCase SymbolOrder[] = {
    {"Named", "import {b, a} from 'x';\n\nlet v;\n",
     "import { a,b} from 'x';\n\nlet v;\n"},
    {"DefaultStaysInFront", "import A, {c, b} from 'x';\n\nlet v;\n",
     "import A, { b,c} from 'x';\n\nlet v;\n"},
    {"Aliases", "import {b as x, a as y} from 'x';\n\nlet v;\n",
     "import { a as y,b as x} from 'x';\n\nlet v;\n"},
    {"DefaultName", "import {x, default as d} from 'x';\n\nlet v;\n",
     "import { default as d,x} from 'x';\n\nlet v;\n"},
    {"IgnoringCase", "import {b, A} from 'x';\n\nlet v;\n",
     "import { A,b} from 'x';\n\nlet v;\n"},
    {"TrailingComma", "import {\n  b,\n  a,\n} from 'x';\n\nlet v;\n",
     "import {\n  a,\n  b,\n} from 'x';\n\nlet v;\n"},
    {"CommentsTravel", "import {b, /* first */ a} from 'x';\n\nlet v;\n",
     "import { /* first */ a,b} from 'x';\n\nlet v;\n"},
    {"Export", "export {b, a} from 'x';\n\nlet v;\n",
     "export { a,b} from 'x';\n\nlet v;\n"},
};

TEST(SortJavaScriptImportsTest, SymbolOrder) {
  check(std::begin(SymbolOrder), std::end(SymbolOrder));
}

const SortCase BlockBounds[] = {
    // Comment lines between statements go with the one after them; those
    // above the first statement stay.
    {"Comments",
     "// header\nimport {b} from 'b';\n// about a\nimport {a} from 'a';\n"
     "\nlet v;\n",
     "// header\n// about a\nimport {a} from 'a';\nimport {b} from 'b';\n"
     "\nlet v;\n"},
    // An unrecognised statement ends the block; what follows is not read.
    {"ExportStarWithoutName",
     "import {b} from 'b';\nimport {a} from 'a';\nexport * from 'x';\n"
     "import {0} from 'c';\n",
     "import {a} from 'a';\nimport {b} from 'b';\n\nexport * from 'x';\n"
     "import {0} from 'c';\n"},
    {"CodeEndsTheBlock", "import {b} from 'b';\nlet v;\nimport {a} from 'a';\n",
     "import {b} from 'b';\nlet v;\nimport {a} from 'a';\n"},
    // A shorter block is padded with blanks to the replaced length, and a
    // blank line is put before code that directly follows.
    {"PaddedAndSeparated",
     "import {b} from 'b';\n\n\nimport {a} from 'a';\nlet v;\n",
     "import {a} from 'a';\nimport {b} from 'b';  \n\nlet v;\n"},
    // The end of the file is no code: no blank line goes before it.
    {"EndOfFile", "import {b} from 'b';\nimport {a} from 'a';\n",
     "import {a} from 'a';\nimport {b} from 'b';\n"},
    {"EndOfFileAfterComment",
     "import {b} from 'b';\nimport {a} from 'a';\n// done\n",
     "import {a} from 'a';\nimport {b} from 'b';\n\n// done\n"},
    // What counts is the first line after the block, not the last of the
    // comment lines that follow it.
    {"BlankLineBeforeTrailingComments",
     "import {b} from 'b';\nimport {a} from 'a';\n\n// one\n// two\nlet v;\n",
     "import {a} from 'a';\nimport {b} from 'b';\n\n// one\n// two\nlet v;\n"},
    {"BlankLineAlreadyThere",
     "import {b} from 'b';\nimport {a} from 'a';\n\nlet v;\n",
     "import {a} from 'a';\nimport {b} from 'b';\n\nlet v;\n"},
};

// Statements under a formatting-off comment are the user's as they
// stand: the block ends before them.
const SortCase FormattingOff[] = {
    {"BlockEndsAtFrozenStatement",
     "import {b} from 'b';\nimport {a} from 'a';\n// tresk-format off\n"
     "import {d, c} from 'd';\n// tresk-format on\nlet v;\n",
     "import {a} from 'a';\nimport {b} from 'b';\n\n// tresk-format off\n"
     "import {d, c} from 'd';\n// tresk-format on\nlet v;\n"},
    {"MarkerInsideTheList",
     "import {b} from 'b';\nimport {z, /* tresk-format off */ y} from 'a';\n"
     "/* tresk-format on */\n",
     "import {b} from 'b';\nimport {z, /* tresk-format off */ y} from 'a';\n"
     "/* tresk-format on */\n"},
    {"FrozenCommentLine",
     "import {b} from 'b';\n// tresk-format off\n// stays here\n"
     "// tresk-format on\nimport {a} from 'a';\n",
     "import {b} from 'b';\n// tresk-format off\n// stays here\n"
     "// tresk-format on\nimport {a} from 'a';\n"},
};

TEST(SortJavaScriptImportsTest, FormattingOff) {
  check(std::begin(FormattingOff), std::end(FormattingOff));
}

TEST(SortJavaScriptImportsTest, BlockBounds) {
  check(std::begin(BlockBounds), std::end(BlockBounds));
}

TEST(SortJavaScriptImportsTest, NoEdit) {
  const char *const Unchanged[] = {
      "",
      "let v = 1;\nimport {b} from 'b';\nimport {a} from 'a';\n",
      // Sorted, whatever the blank lines between the statements.
      "import 'b';\nimport {a} from 'a';\n\n\nimport {c} from 'c';\nlet v;\n",
      "import {a} from 'a';\nimport {b} from 'b';\nlet v;\n",
      "// only a comment\n",
  };
  for (const char *Code : Unchanged) {
    SCOPED_TRACE(Code);
    EXPECT_TRUE(
        sortJavaScriptImports(jsStyle(), Code, whole(Code), "a.js").empty());
  }

  // Ranges that touch no statement of the block.
  const std::string Code =
      "import {b} from 'b';\nimport {a} from 'a';\n\nlet v;\n";
  const unsigned Let = unsigned(Code.find("let"));
  const std::vector<tooling::Range> OnCode = {tooling::Range(Let, 3)};
  EXPECT_TRUE(sortJavaScriptImports(jsStyle(), Code, OnCode, "a.js").empty());
  EXPECT_TRUE(sortJavaScriptImports(jsStyle(), Code, {}, "a.js").empty());
  // One affected statement sorts the whole block.
  const std::vector<tooling::Range> OnFirst = {tooling::Range(0, 1)};
  EXPECT_EQ(
      "import {a} from 'a';\nimport {b} from 'b';\n\nlet v;\n",
      applied(Code, sortJavaScriptImports(jsStyle(), Code, OnFirst, "a.js")));
}

// Each side of a version-control conflict is read in a run of its own.
// The block ends at a conflict marker, so no edit spans text that the run
// does not see (the markers and the other side).
TEST(SortJavaScriptImportsTest, ConflictMarkersEndTheBlock) {
  const std::string Code =
      "import {a} from 'a';\n<<<<<<< HEAD\nimport {b} from 'b';\n=======\n"
      "import {z} from '0';\n>>>>>>> other\nlet v;\n";
  EXPECT_EQ(Code, sorted(Code));
  const std::string Unsorted =
      "import {b} from 'b';\nimport {a} from 'a';\n<<<<<<< HEAD\n"
      "import {c} from 'c';\n=======\nimport {d} from 'd';\n>>>>>>> other\n";
  EXPECT_EQ("import {a} from 'a';\nimport {b} from 'b';\n<<<<<<< HEAD\n"
            "import {c} from 'c';\n=======\nimport {d} from 'd';\n"
            ">>>>>>> other\n",
            sorted(Unsorted));
}

// The line breaks written between statements follow the file's, so a
// file with carriage returns keeps them.
TEST(SortJavaScriptImportsTest, LineBreaksFollowTheFile) {
  EXPECT_EQ("import 'c';\r\n\r\nimport {a} from 'a';\r\n"
            "import {b} from 'b';\r\n\r\nlet v;\r\n",
            sorted("import {b} from 'b';\r\nimport {a} from 'a';\r\n"
                   "import 'c';\r\n\r\nlet v;\r\n"));
  // A stray carriage return does not make a file of line feeds.
  EXPECT_EQ("import {a} from 'a';\nimport {b} from 'b'; \n\nlet v;\n",
            sorted("import {b} from 'b';\r\nimport {a} from 'a';\nlet v;\n"));
}

// The include-sorting entry hands JavaScript to the import sorter, and the
// cursor behind a block that grew moves with the text after it.
TEST(SortJavaScriptImportsTest, ThroughSortIncludes) {
  const std::string Code = "import {b} from 'b';\nimport 'a';\nlet v;\n";
  unsigned Cursor = unsigned(Code.find("let"));
  tooling::Replacements Replaces =
      sortIncludes(jsStyle(), Code, whole(Code), "a.js", &Cursor);
  const std::string Sorted = applied(Code, Replaces);
  EXPECT_EQ("import 'a';\n\nimport {b} from 'b';\n\nlet v;\n", Sorted);
  EXPECT_EQ(Sorted.find("let"), Cursor);
}

} // namespace
