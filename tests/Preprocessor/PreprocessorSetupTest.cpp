// The collaborators of a preprocessing run: in-memory files reach the
// source manager, diagnostics are recorded with their formatted text, and
// every diagnostic the preprocessor reports has its row in the table.

#include "Preprocessor/PreprocessorSetup.h"

#include "Basic/DiagnosticIDs.h"
#include "Preprocessor/ClientHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tresk;

namespace {

TEST(PreprocessorSetup, MainFileComesFromTheInMemoryFileSystem) {
  PreprocessorSetup Setup;
  ASSERT_TRUE(Setup.addFile("/inc/a.h", "#define A 1\n"));
  // The include line is only stored text here. Nothing lexes it in this test, so the main buffer
  // must come back byte for byte, directive included.
  FileID Main = Setup.setMainFile("/src/main.c", "#include \"a.h\"\n");
  ASSERT_TRUE(Main.isValid());
  EXPECT_EQ(Main, Setup.sourceManager.getMainFileID());
  EXPECT_EQ("#include \"a.h\"\n", Setup.sourceManager.getBufferData(Main));
  EXPECT_NE(nullptr, Setup.fileManager.getFile("/inc/a.h"));
  EXPECT_NE(nullptr, Setup.fileManager.getDirectory("/inc"));
  EXPECT_EQ(nullptr, Setup.fileManager.getFile("/inc/b.h"));
  // The same path with other contents is refused.
  EXPECT_FALSE(Setup.addFile("/inc/a.h", "different"));
  // A refusal inside setMainFile shows up as an invalid FileID, so callers have to check the
  // result before using it.
  EXPECT_FALSE(Setup.setMainFile("/inc/a.h", "different").isValid());
}

TEST(PreprocessorSetup, IdentifiersFollowTheLanguageOptions) {
  LangOptions Opts;
  // The options go in through the constructor, so they are filled in first. "class" is a keyword
  // under them and a plain identifier under the default options below.
  Opts.LangCxx = 1;
  Opts.BoolKeywords = 1;
  PreprocessorSetup Cxx(Opts);
  EXPECT_EQ(tok::kw_class, Cxx.getIdentifiers().get("class").getTokenID());
  // Repeated calls must give the same table. A table rebuilt on each call would hand out different
  // identifier objects for one name.
  EXPECT_EQ(&Cxx.getIdentifiers(), &Cxx.getIdentifiers());
  PreprocessorSetup C;
  EXPECT_EQ(tok::identifier, C.getIdentifiers().get("class").getTokenID());
}

TEST(PreprocessorSetup, RecordsFormattedDiagnostics) {
  PreprocessorSetup Setup;
  FileID Main = Setup.setMainFile("/main.c", "int x;\n");
  SourceLocation Loc = Setup.sourceManager.getLocForStartOfFile(Main);
  // The streamed string fills the gap in the message, turning "endif" into "#endif" in the text
  // checked below. The fix-it is recorded beside the message and is not part of it.
  Setup.diagnostics.Report(Loc, diag::ext_pp_extra_tokens)
      << "endif" << FixItHint::CreateInsertion(Loc, "//");
  // Ignored by default: never reaches the consumer.
  Setup.diagnostics.Report(Loc, diag::warn_pp_macro_not_used);
  Setup.diagnostics.Report(Loc, diag::err_pp_file_not_found) << "missing.h";

  EXPECT_EQ((std::vector<unsigned>{903, 812}), Setup.consumer.ids());
  // Extra and Fatal refer to elements inside the records vector, so clear() has to wait until both
  // have been checked.
  const RecordingDiagnosticConsumer::Record &Extra = Setup.consumer.records[0];
  EXPECT_EQ(DiagnosticIDs::LevelWarning, Extra.level);
  EXPECT_EQ("extra tokens at end of #endif directive", Extra.message);
  ASSERT_EQ(1u, Extra.fixIts.size());
  EXPECT_EQ("//", Extra.fixIts[0].InsertedText);
  const RecordingDiagnosticConsumer::Record &Fatal = Setup.consumer.records[1];
  EXPECT_EQ(DiagnosticIDs::LevelFatal, Fatal.level);
  EXPECT_EQ(Loc, Fatal.location);
  EXPECT_EQ("'missing.h' file not found", Fatal.message);
  Setup.consumer.clear();
  EXPECT_TRUE(Setup.consumer.records.empty());
}

} // namespace
