//===- PPTestSupport.h - Shared preprocessor test pieces -------*- C++ -*-===//
//
// Tables of {source, tokens, diagnostics} cases, the option sets several
// files share, loops over the tokens of a run, entering an included file as
// an include would, and a fixture that owns a preprocessor over "/main.c".
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_PREPROCESSOR_PPTESTSUPPORT_H
#define TRESK_TESTS_PREPROCESSOR_PPTESTSUPPORT_H

#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk {
namespace testing {

using Ids = std::vector<unsigned>;

/// One row of a table: the main file, its tokens as the test writes them
/// and the diagnostics reported, in order.
struct Case {
  const char *source;
  const char *tokens;
  Ids diags;
};

inline LangOptions c99() {
  LangOptions O;
  O.LangC99 = 1;
  return O;
}

/// C++11 with true and false as keywords.
inline LangOptions cxx11() {
  LangOptions O;
  O.LangCxx = 1;
  O.LangCxx11 = 1;
  O.BoolKeywords = 1;
  return O;
}

/// The options of a unit that builds module Name.
inline LangOptions compilingModule(const char *Name) {
  LangOptions Opts;
  Opts.compilingModuleKind = 1;
  Opts.CurrentModuleName = Name;
  return Opts;
}

/// Runs every case through Run (source text to a result with `tokens` and
/// `diags`) and compares both.
template <typename RunFn>
void runCases(const std::vector<Case> &Cases, RunFn Run) {
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.source);
    auto R = Run(C.source);
    EXPECT_EQ(C.tokens, R.tokens);
    EXPECT_EQ(C.diags, R.diags);
  }
}

/// Hands every token up to the end of the input to Each.
template <typename EachFn> void lexToEnd(Preprocessor &PP, EachFn Each) {
  Token T;
  for (PP.Lex(T); T.isNot(tok::eof); PP.Lex(T))
    Each(T);
}

/// Appends Word to Out, one space after what is there.
inline void appendWord(std::string &Out, const std::string &Word) {
  if (!Out.empty())
    Out += ' ';
  Out += Word;
}

inline std::string spellingOrEof(Preprocessor &PP, const Token &T) {
  return T.is(tok::eof) ? "<eof>" : PP.getSpelling(T);
}

/// The spellings of the next N tokens, "<eof>" for an end of file, one
/// space apart.
inline std::string lexN(Preprocessor &PP, unsigned N) {
  std::string Out;
  Token T;
  for (unsigned I = 0; I != N; ++I) {
    PP.Lex(T);
    appendWord(Out, spellingOrEof(PP, T));
  }
  return Out;
}

/// The same up to the end of the input, the end included.
inline std::string lexRest(Preprocessor &PP) {
  std::string Out;
  Token T;
  do {
    PP.Lex(T);
    appendWord(Out, spellingOrEof(PP, T));
  } while (T.isNot(tok::eof));
  return Out;
}

/// Enters File as an include directive at IncludeLoc would; its FileID,
/// invalid when it could not be entered.
inline FileID
enterIncludedFile(PreprocessorSetup &S, Preprocessor &PP, const FileEntry *File,
                  SourceLocation IncludeLoc,
                  SrcMgr::CharacteristicKind Kind = SrcMgr::C_User) {
  FileID F = S.sourceManager.createFileID(File, IncludeLoc, Kind);
  if (F.isInvalid() || PP.EnterSourceFile(F, nullptr, IncludeLoc))
    return FileID();
  return F;
}

/// Includes "/c.h" ("x y\n", the completion point before y) after the
/// first token of the main file, as an include there would.
inline FileID enterCompletionHeader(PreprocessorSetup &S, Preprocessor &PP) {
  EXPECT_TRUE(S.addFile("/c.h", "x y\n"));
  const FileEntry *C = S.fileManager.getFile("/c.h");
  PP.setCodeCompletionPoint(C, 3);
  Token First;
  PP.Lex(First);
  return enterIncludedFile(S, PP, C, First.getLocation());
}

/// A preprocessor over the main file "/main.c", made by start.
class MainFileTest : public ::testing::Test {
protected:
  PreprocessorSetup setup;

  explicit MainFileTest(const LangOptions &Opts = LangOptions())
      : setup(Opts) {}

  Preprocessor &start(ovra::StringRef Main, HeaderSearchHooks *HS = nullptr) {
    EXPECT_TRUE(setup.setMainFile("/main.c", Main).isValid());
    Preprocessor &PP = setup.getPreprocessor(HS);
    EXPECT_FALSE(PP.EnterMainSourceFile());
    return PP;
  }
};

} // namespace testing
} // namespace tresk

#endif // TRESK_TESTS_PREPROCESSOR_PPTESTSUPPORT_H
