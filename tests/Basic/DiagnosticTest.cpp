/*
 * Checks the table of built-in diagnostics and the engine that turns a reported ID into a call on
 * a consumer. The table tests read the static rows through GetDiagInfo and DiagnosticIDs without
 * an engine. The fixture tests report into a RecordingConsumer, then compare the IDs and messages
 * that arrived with the engine's flags and counters. A report leaves when its DiagnosticBuilder is
 * emitted or destroyed, so an expectation on the consumer has to come after the statement or scope
 * that holds the builder. Fatal errors, mappings and switches outlast a single report, so tests
 * that reuse one engine for unrelated checks call Reset in between.
 */
#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManager.h"

#include "SourceModelTestHelpers.h"

#include "gtest/gtest.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tresk;
using smtest::RecordingConsumer;

namespace {

TEST(DiagnosticTable, RowsAreSortedAndInsideTheirRanges) {
  // The ranges and how many records each may hold; rows appended by later
  // components must respect both.
  struct Range {
    // First and Last are both inclusive. Records is a quota counted from First, so the IDs from
    // First + Records up to Last must have no row.
    unsigned First, Last, Records;
  };
  // The ranges join without gaps or overlaps, so at most one of them can match an ID. In the
  // first, ID 85 passes because 85 - 1 = 84 is below 85, while ID 86 gives 85 and fails. The range
  // 5471 to 5570 has a quota of 0, so no row may lie there.
  const Range Ranges[] = {
      {1, 300, 85},     {301, 500, 150},    {501, 600, 96},    {601, 720, 60},
      {721, 1120, 317}, {1121, 1620, 450},  {1621, 1770, 110}, {1771, 1870, 34},
      {1871, 1970, 2},  {1971, 5470, 3336}, {5471, 5570, 0},   {5571, 6569, 6}};
  // Starting at 0 with a strict comparison also rejects a first row whose ID is 0.
  unsigned Prev = 0;
  for (const StaticDiagInfoRec &R : getStaticDiagInfos()) {
    EXPECT_LT(Prev, R.DiagID) << "rows must ascend";
    Prev = R.DiagID;
    // Stays false when no range holds the ID, which is the case for 0 and for anything above 6569.
    bool Inside = false;
    for (const Range &G : Ranges)
      if (R.DiagID >= G.First && R.DiagID <= G.Last)
        Inside = R.DiagID - G.First < G.Records;
    EXPECT_TRUE(Inside) << R.DiagID;
    EXPECT_EQ(R.TextLen, R.getText().size());
    // Compares addresses, so the lookup must find this very row. Running it over the whole table
    // proves that no row is out of the lookup's reach.
    EXPECT_EQ(&R, GetDiagInfo(R.DiagID));
    // Error-class rows show in system headers; lexer rows are category 1.
    EXPECT_EQ(R.getClass() == ClassError, R.isShownInSystemHeaders())
        << R.DiagID;
    // The bound is the start of the fifth range. It has no upper end, so a row added in a later
    // range must carry category 1 as well.
    EXPECT_EQ(R.DiagID >= 721 ? 1u : 0u, R.getCategory()) << R.DiagID;
  }
}

TEST(DiagnosticTable, Lookups) {
  // 0 lies before the first range, and 2 is within the first quota but has no row. 86 and 300 are
  // past the 85 records of that range, and 5471 opens the empty one. 5577 is 5571 + 6, one past
  // the last quota, 6570 is one past the last range, and the largest unsigned value probes for
  // wrap-around in the index arithmetic.
  for (unsigned ID : {0u, 2u, 86u, 300u, 5471u, 5577u, 6570u, 0xFFFFFFFFu})
    EXPECT_EQ(nullptr, GetDiagInfo(ID)) << ID;

  // One row or more per class, with texts still holding their %0 placeholders. An empty Group
  // stands for a diagnostic that no warning option controls.
  struct {
    unsigned ID;
    unsigned Class, Severity;
    const char *Group;
    const char *Text;
  } Rows[] = {
      {3, ClassError, SeverityFatal, "", "cannot open file '%0': %1"},
      {47, ClassError, SeverityError, "",
       "unable to rename temporary '%0' to output file '%1': '%2'"},
      {56, ClassError, SeverityFatal, "",
       "too many errors emitted, stopping now"},
      {721, ClassWarning, SeverityWarning, "backslash-newline-escape",
       "backslash and newline separated by space"},
      {871, ClassError, SeverityError, "",
       "raw string missing terminating delimiter )%0\""},
      {895, ClassExtension, SeverityIgnored, "newline-eof",
       "no newline at end of file"},
      {936, ClassNote, SeverityFatal, "", "did you mean to use '\\u'?"},
      {1037, ClassWarning, SeverityWarning, "unicode-homoglyph",
       "treating Unicode character <U+%0> as identifier character rather "
       "than as '%1' symbol"},
  };
  for (const auto &Row : Rows) {
    const StaticDiagInfoRec *R = GetDiagInfo(Row.ID);
    // Ends the test on a missing row, since the lines below dereference R.
    ASSERT_NE(nullptr, R) << Row.ID;
    EXPECT_EQ(Row.Class, R->getClass()) << Row.ID;
    // A note's severity is not compared, so the SeverityFatal given for 936 above has no effect on
    // the result.
    if (Row.Class != ClassNote) {
      EXPECT_EQ(Row.Severity, R->getDefaultSeverity()) << Row.ID;
    }
    EXPECT_EQ(Row.Group, DiagnosticIDs::getWarningOptionForDiag(Row.ID));
    EXPECT_EQ(Row.Text, R->getText().str());
  }
  // Goes from ID to category number to name, so a mismatch between the row's number and the list
  // of names shows up here.
  EXPECT_EQ("Lexical or Preprocessor Issue",
            DiagnosticIDs::getCategoryNameFromID(
                DiagnosticIDs::getCategoryNumberForDiag(721)));
  // A number without a category must give an empty name and not index past the list of names.
  EXPECT_EQ("", DiagnosticIDs::getCategoryNameFromID(33));
  EXPECT_EQ("", DiagnosticIDs::getCategoryNameFromID(200));
}

// getDiagnosticsInGroup returns true on failure and false when it found something, hence the
// inverted expectations.
TEST(DiagnosticTable, Groups) {
  ovra::IntrusiveRefCntPtr<DiagnosticIDs> Ids(new DiagnosticIDs());
  ovra::SmallVector<unsigned, 8> Out;
  EXPECT_FALSE(
      Ids->getDiagnosticsInGroup(diag::FlavorWarningOrError, "trigraphs", Out));
  EXPECT_EQ((std::vector<unsigned>{956, 957, 958, 959}),
            std::vector<unsigned>(Out.begin(), Out.end()));
  // The four trigraph IDs have to go first, or the check that a failed lookup leaves Out empty
  // could not pass.
  Out.clear();
  // The group exists but holds no remarks. That counts as a failure, just as the unknown group
  // name does below.
  EXPECT_TRUE(Ids->getDiagnosticsInGroup(diag::FlavorRemark, "trigraphs", Out));
  EXPECT_TRUE(Out.empty());
  EXPECT_TRUE(Ids->getDiagnosticsInGroup(diag::FlavorWarningOrError,
                                         "no-such-group", Out));
  EXPECT_TRUE(Out.empty());
  // Out needs no clearing here, because both failed lookups have just been checked to leave it
  // empty.
  EXPECT_FALSE(
      Ids->getDiagnosticsInGroup(diag::FlavorWarningOrError, "comment", Out));
  EXPECT_EQ((std::vector<unsigned>{874, 888, 892, 998}),
            std::vector<unsigned>(Out.begin(), Out.end()));
}

// Gives each test its own engine, wired to a consumer that keeps what it is handed.
class DiagnosticsEngineTest : public ::testing::Test {
protected:
  // The final false leaves the consumer with the fixture. Consumer is a plain member, so an engine
  // that owned it would delete memory that did not come from new.
  DiagnosticsEngineTest()
      : Ids(new DiagnosticIDs()),
        Diags(Ids, new DiagnosticOptions(), &Consumer, false) {}

  // Asks with an empty location, so the answer rests on the ID and the engine's settings alone.
  // SystemHeaderSuppression covers the part that a location plays.
  unsigned severity(unsigned ID) {
    return Ids->getDiagnosticSeverity(ID, SourceLocation(), Diags);
  }
  // The IDs in the order of arrival. Diagnostics that were ignored or silenced are missing from
  // it, which is what the tests below rely on.
  std::vector<unsigned> handedIDs() const {
    std::vector<unsigned> IDs;
    for (const auto &R : Consumer.Records)
      IDs.push_back(R.ID);
    return IDs;
  }

  // Declared ahead of Diags, which keeps a pointer to it, so that it is built before the engine
  // and destroyed after it.
  RecordingConsumer Consumer;
  ovra::IntrusiveRefCntPtr<DiagnosticIDs> Ids;
  DiagnosticsEngine Diags;
};

TEST_F(DiagnosticsEngineTest, SeverityMapping) {
  struct Case {
    const char *Name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*Setup)(DiagnosticsEngine &);
    unsigned ID;
    unsigned Expected;
  };
  const Case Cases[] = {
      {"default warning", [](DiagnosticsEngine &) {}, 721, SeverityWarning},
      {"default ignored extension", [](DiagnosticsEngine &) {}, 895,
       SeverityIgnored},
      {"default error", [](DiagnosticsEngine &) {}, 726, SeverityError},
      {"default fatal", [](DiagnosticsEngine &) {}, 48, SeverityFatal},
      {"no record is fatal", [](DiagnosticsEngine &) {}, 2, SeverityFatal},
      {"warnings as errors",
       [](DiagnosticsEngine &D) { D.setWarningsAsErrors(true); }, 721,
       SeverityError},
      {"errors as fatal",
       [](DiagnosticsEngine &D) { D.setErrorsAsFatal(true); }, 726,
       SeverityFatal},
      {"warnings as errors as fatal",
       [](DiagnosticsEngine &D) {
         // The two switches act one after the other: 721 goes from warning to error, and that
         // error then becomes fatal.
         D.setWarningsAsErrors(true);
         D.setErrorsAsFatal(true);
       },
       721, SeverityFatal},
      {"ignore all warnings",
       [](DiagnosticsEngine &D) { D.setIgnoreAllWarnings(true); }, 721,
       SeverityIgnored},
      {"ignore all warnings leaves errors",
       [](DiagnosticsEngine &D) { D.setIgnoreAllWarnings(true); }, 726,
       SeverityError},
      {"enable all warnings",
       [](DiagnosticsEngine &D) { D.setEnableAllWarnings(true); }, 963,
       SeverityWarning},
      {"enable all warnings lifts extensions too",
       [](DiagnosticsEngine &D) { D.setEnableAllWarnings(true); }, 895,
       SeverityWarning},
      {"silenced extensions stay ignored",
       [](DiagnosticsEngine &D) {
         // Enabling all warnings would lift 895 to a warning, as the row before shows. The silence
         // has to win over it.
         D.setEnableAllWarnings(true);
         D.IncrementAllExtensionsSilenced();
       },
       895, SeverityIgnored},
      {"extension floor",
       [](DiagnosticsEngine &D) {
         // Raises extensions to at least this severity. The next row sets the same floor and shows
         // that 721, a warning and not an extension, keeps its own severity.
         D.setExtensionHandlingBehavior(SeverityError);
       },
       883, SeverityError},
      {"extension floor leaves warnings alone",
       [](DiagnosticsEngine &D) {
         D.setExtensionHandlingBehavior(SeverityError);
       },
       721, SeverityWarning},
      {"user mapping beats enable-all",
       [](DiagnosticsEngine &D) {
         // The mapping is set before the switch, so its win cannot come from having been the last
         // call.
         D.setSeverity(963, SeverityIgnored);
         D.setEnableAllWarnings(true);
       },
       963, SeverityIgnored},
      {"user mapping beats the extension floor",
       [](DiagnosticsEngine &D) {
         // The mapping is lower than the floor and still holds, so an ID that the user has mapped
         // is not raised to the floor.
         D.setSeverity(883, SeverityWarning);
         D.setExtensionHandlingBehavior(SeverityError);
       },
       883, SeverityWarning},
  };
  for (const Case &C : Cases) {
    // All rows share one engine, so whatever a row set must be undone before the next one. The
    // silencing of extensions is a counter and is run down to zero step by step; left above zero,
    // it would also affect the extension rows that follow.
    Diags.Reset();
    while (Diags.hasAllExtensionsSilenced())
      Diags.DecrementAllExtensionsSilenced();
    C.Setup(Diags);
    EXPECT_EQ(C.Expected, severity(C.ID)) << C.Name;
  }
}

// The severity of an ID can depend on the kind of file its location lies in. The engine needs a
// SourceManager to find that kind.
TEST_F(DiagnosticsEngineTest, SystemHeaderSuppression) {
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> FS(
      new vfs::InMemoryFileSystem());
  FileManager FM(FileSystemOptions(), FS);
  SourceManager SM(Diags, FM);
  // Constructing the SourceManager has registered it with the engine; the test makes no call for
  // it.
  EXPECT_EQ(&SM, &Diags.getSourceManager());
  // Makes a separate one-character file for each kind, so the three locations differ in nothing
  // but the kind and the position of their file.
  auto Loc = [&](SrcMgr::CharacteristicKind Kind) {
    FileID F = SM.createFileID(smtest::buffer("x"), Kind);
    return SM.getStartLocOfFile(F);
  };
  SourceLocation User = Loc(SrcMgr::C_User);
  SourceLocation System = Loc(SrcMgr::C_System);
  SourceLocation UserMap = Loc(SrcMgr::C_User_ModuleMap);
  Diags.setSuppressSystemWarnings(true);
  EXPECT_EQ(SeverityWarning, Ids->getDiagnosticSeverity(721, User, Diags));
  EXPECT_EQ(SeverityIgnored, Ids->getDiagnosticSeverity(721, System, Diags));
  // A user module map counts as user code, so suppression leaves its warning alone.
  EXPECT_EQ(SeverityWarning, Ids->getDiagnosticSeverity(721, UserMap, Diags));
  EXPECT_EQ(SeverityError, Ids->getDiagnosticSeverity(726, System, Diags))
      << "errors show in system headers";
}

TEST_F(DiagnosticsEngineTest, IgnoredDiagnosticChangesNothing) {
  // The default severity of this extension, ID 895, is ignored. Emit returns false because nothing
  // reached the consumer.
  EXPECT_FALSE(Diags.Report(diag::ext_no_newline_eof).Emit());
  EXPECT_TRUE(Consumer.Records.empty());
  EXPECT_FALSE(Diags.hasErrorOccurred());
  EXPECT_EQ(0u, Diags.getNumWarnings());
  EXPECT_EQ(DiagnosticIDs::LevelIgnored, Diags.getLastLevel());
  // Even an ignored report must end its in-flight state, or the engine could not take the next
  // one.
  EXPECT_FALSE(Diags.isDiagnosticInFlight());
}

TEST_F(DiagnosticsEngineTest, ArgumentsReachTheConsumer) {
  Diags.Report(diag::err_unsupported_bom) << "UTF-7" << std::string("a.c");
  // The byte order mark error is fatal and would silence the three reports that follow. Reset
  // clears that state but leaves the consumer's records, so four are expected below.
  Diags.Reset();
  // Integer arguments choose between wordings: 1 comes out as the double quote here, and 0 as
  // "char" in the next report.
  Diags.Report(diag::ext_unterminated_char_or_string) << 1;
  Diags.Report(diag::null_in_char_or_string) << 0;
  Diags.Report(diag::trigraph_converted) << "?";
  ASSERT_EQ(4u, Consumer.Records.size());
  EXPECT_EQ("UTF-7 byte order mark detected in 'a.c', but encoding is not "
            "supported",
            Consumer.Records[0].Message);
  EXPECT_EQ("missing terminating '\"' character", Consumer.Records[1].Message);
  EXPECT_EQ("null character(s) preserved in char literal",
            Consumer.Records[2].Message);
  EXPECT_EQ("trigraph converted to '?' character", Consumer.Records[3].Message);
}

TEST_F(DiagnosticsEngineTest, FixItsAndRanges) {
  // Copies what it needs while the diagnostic is being handled, so the test can look at it after
  // the report has ended.
  struct Inspect : DiagnosticConsumer {
    unsigned Ranges = 0, FixIts = 0;
    std::string Inserted;
    void handleDiagnostic(DiagnosticIDs::Level, const Diagnostic &D) override {
      Ranges = static_cast<unsigned>(D.getRanges().size());
      FixIts = static_cast<unsigned>(D.getFixItHints().size());
      if (FixIts)
        Inserted = D.getFixItHints()[0].InsertedText;
    }
  } Probe;
  // Probe lives on the stack, so the engine must not own it.
  Diags.setClient(&Probe, false);
  SourceLocation L = SourceLocation::getFileLoc(10);
  // An insertion replaces an empty character range, so both ends equal L. The third argument comes
  // back as InsertBeforeEarlier.
  FixItHint Hint = FixItHint::CreateInsertion(L, "u", true);
  EXPECT_EQ(L, Hint.ReplacedRange.getBegin());
  EXPECT_EQ(L, Hint.ReplacedRange.getEnd());
  EXPECT_TRUE(Hint.ReplacedRange.isCharRange());
  EXPECT_TRUE(Hint.InsertBeforeEarlier);
  // One range and two hints go in. The range inside the hint is not added to the diagnostic's own
  // ranges, so the count stays at 1.
  Diags.Report(L, diag::backslash_newline_space)
      << CharSourceRange::getCharRange(L, L.getLocWithOffset(2)) << Hint
      << FixItHint() /* null: dropped */;
  EXPECT_EQ(1u, Probe.Ranges);
  EXPECT_EQ(1u, Probe.FixIts);
  EXPECT_EQ("u", Probe.Inserted);
}

TEST_F(DiagnosticsEngineTest, FatalErrorSilencesWhatFollows) {
  Diags.Report(diag::err_unsupported_bom) << "UTF-7"
                                          << "f";
  Diags.Report(diag::note_ucn_four_not_eight); // a note after it passes
  Diags.Report(diag::backslash_newline_space); // sets HadFatalError
  Diags.Report(diag::err_conflict_marker);     // silenced, but counted
  // 48 is the fatal error and 936 the note after it. The warning and the later error never arrive.
  EXPECT_EQ((std::vector<unsigned>{48, 936}), handedIDs());
  EXPECT_TRUE(Diags.hasFatalErrorOccurred());
  // The two are the fatal error and the silenced conflict marker. The silenced warning is left out
  // of the warning count.
  EXPECT_EQ(2u, Diags.getNumErrors());
  EXPECT_EQ(0u, Diags.getNumWarnings());
}

// With no consumer to hand the error to, the engine still sets its flags, but the number of errors
// stays at 0.
TEST_F(DiagnosticsEngineTest, FatalWithoutConsumerIsRecordedNotCounted) {
  DiagnosticsEngine Quiet(Ids, new DiagnosticOptions());
  EXPECT_FALSE(Quiet.getClient());
  Quiet.Report(diag::err_unsupported_bom) << "UTF-7"
                                          << "f";
  EXPECT_TRUE(Quiet.hasErrorOccurred());
  EXPECT_TRUE(Quiet.hasUnrecoverableErrorOccurred());
  EXPECT_TRUE(Quiet.hasUncompilableErrorOccurred());
  // This flag follows only with the next diagnostic that is not a note, as in the test above, and
  // none is reported here.
  EXPECT_FALSE(Quiet.hasFatalErrorOccurred());
  EXPECT_EQ(DiagnosticIDs::LevelFatal, Quiet.getLastLevel());
  EXPECT_EQ(0u, Quiet.getNumErrors());
  // The trap count does not depend on a consumer, so it is 1 while getNumErrors gives 0.
  EXPECT_EQ(1u, Quiet.getTrapErrorCount());
}

TEST_F(DiagnosticsEngineTest, ErrorLimitEndsWithTooManyErrors) {
  Diags.setErrorLimit(2);
  // With a limit of 2 the first two errors pass. The third goes over the limit and is replaced by
  // the fatal ID 56, which then silences the fourth error and the warning.
  for (int I = 0; I != 4; ++I)
    Diags.Report(diag::err_conflict_marker);
  Diags.Report(diag::backslash_newline_space);
  EXPECT_EQ((std::vector<unsigned>{726, 726, 56}), handedIDs());
  EXPECT_EQ("too many errors emitted, stopping now",
            Consumer.Records.back().Message);
  EXPECT_EQ(DiagnosticIDs::LevelFatal, Consumer.Records.back().Level);
  EXPECT_TRUE(Diags.hasFatalErrorOccurred());
}

TEST_F(DiagnosticsEngineTest, DelayedDiagnostics) {
  {
    // The named builder keeps this diagnostic in flight to the end of the block, so the delayed
    // one has to wait for it.
    DiagnosticBuilder DB = Diags.Report(diag::backslash_newline_space);
    Diags.SetDelayedDiagnostic(diag::err_file_modified, "first.c");
    // There is room for one delayed diagnostic. This second request is dropped, so 13 arrives with
    // "first.c" and ID 3 does not arrive at all.
    Diags.SetDelayedDiagnostic(diag::err_cannot_open_file, "second.c", "x");
  }
  EXPECT_EQ((std::vector<unsigned>{721, 13}), handedIDs());
  EXPECT_EQ("file 'first.c' modified since it was first processed",
            Consumer.Records[1].Message);
  EXPECT_FALSE(Diags.isDiagnosticInFlight());
}

TEST_F(DiagnosticsEngineTest, SuppressAllAndForcedEmission) {
  Diags.setSuppressAllDiagnostics(true);
  // The error is dropped before it reaches the consumer or the error flag, and Emit reports that
  // with false.
  EXPECT_FALSE(Diags.Report(diag::err_conflict_marker).Emit());
  EXPECT_TRUE(Consumer.Records.empty());
  EXPECT_FALSE(Diags.hasErrorOccurred());
  EXPECT_EQ(1u, Diags.getTrapErrorCount()) << "traps count before silencing";

  Diags.setSuppressAllDiagnostics(false);
  {
    DiagnosticBuilder DB = Diags.Report(diag::err_conflict_marker);
    // Sends at once, while the builder is still alive. One record in the end proves that the
    // builder's destructor did not send it again.
    EXPECT_TRUE(Diags.EmitCurrentDiagnostic(/*Force=*/true));
  } // the builder finds nothing left to emit
  EXPECT_EQ(1u, Consumer.Records.size());
  EXPECT_FALSE(Diags.hasErrorOccurred()) << "no bookkeeping when forced";
}

TEST_F(DiagnosticsEngineTest, ConsumersOutsideTheCounts) {
  // Tells the engine to leave this consumer's diagnostics out of its totals. They still arrive,
  // and the error flag is still set.
  Consumer.Counts = false;
  Diags.Report(diag::err_conflict_marker);
  Diags.Report(diag::backslash_newline_space);
  EXPECT_EQ(2u, Consumer.Records.size());
  EXPECT_EQ(0u, Diags.getNumErrors());
  EXPECT_EQ(0u, Diags.getNumWarnings());
  EXPECT_TRUE(Diags.hasErrorOccurred());
}

TEST_F(DiagnosticsEngineTest, CustomDiagnostics) {
  // Custom IDs start right after the built-in ones. The same level and text give the same ID
  // again, so asking twice does not add an entry.
  unsigned A = Ids->getCustomDiagID(DiagnosticIDs::LevelWarning, "custom %0");
  EXPECT_EQ(unsigned(diag::DIAG_UPPER_LIMIT), A);
  EXPECT_EQ(A, Ids->getCustomDiagID(DiagnosticIDs::LevelWarning, "custom %0"));
  // The level is part of the key: the same text as an error gets the next free ID.
  unsigned B = Ids->getCustomDiagID(DiagnosticIDs::LevelError, "custom %0");
  EXPECT_EQ(A + 1, B);
  Diags.Report(A) << "one";
  Diags.Report(B) << "two";
  ASSERT_EQ(2u, Consumer.Records.size());
  EXPECT_EQ("custom one", Consumer.Records[0].Message);
  EXPECT_EQ(DiagnosticIDs::LevelError, Consumer.Records[1].Level);
  EXPECT_TRUE(Diags.hasUnrecoverableErrorOccurred());
}

// A consumer that fails as an out-of-memory printer would.
class ThrowingConsumer : public DiagnosticConsumer {
public:
  void handleDiagnostic(DiagnosticIDs::Level, const Diagnostic &) override {
    // Counted before the throw, so that a failed attempt can still be seen in Calls.
    ++Calls;
    throw std::bad_alloc();
  }
  unsigned Calls = 0;
};

// Sending a diagnostic may throw. Thrown from the builder's destructor, it
// must reach the caller (the destructor is not noexcept), and while another
// exception unwinds, it must be dropped: a second throw would end the
// process. Either way the engine takes the next diagnostic.
TEST(DiagnosticBuilderTest, FailedSendingThrowsOnOrIsDroppedWhileUnwinding) {
  ThrowingConsumer Consumer;
  DiagnosticsEngine Diags(new DiagnosticIDs(), new DiagnosticOptions(),
                          &Consumer, false);
  // The temporary builder is destroyed at the end of the statement, and that is where the
  // exception comes out.
  EXPECT_THROW(Diags.Report(diag::trigraph_converted) << "?", std::bad_alloc);
  EXPECT_EQ(1u, Consumer.Calls);

  bool Caught = false;
  try {
    DiagnosticBuilder Builder = Diags.Report(diag::trigraph_converted);
    Builder << "?";
    // Leaves the block with Builder still pending, so its destructor sends the diagnostic while
    // this exception unwinds.
    throw std::runtime_error("first");
  } catch (const std::runtime_error &) {
    Caught = true;
  }
  EXPECT_TRUE(Caught);
  // The second call shows that sending was tried during the unwinding. Its bad_alloc was
  // swallowed, since the handler above caught the runtime_error.
  EXPECT_EQ(2u, Consumer.Calls);

  RecordingConsumer Recorder;
  // The same engine gets a working consumer. A diagnostic left in flight by either failure would
  // get in the way of this report.
  Diags.setClient(&Recorder, false);
  Diags.Report(diag::trigraph_converted) << "?";
  ASSERT_EQ(1u, Recorder.Records.size());
  EXPECT_EQ("trigraph converted to '?' character", Recorder.Records[0].Message);
}

TEST(DiagnosticsEngineOwnership, OwnedConsumerAndSharedOptions) {
  // Static because a local class cannot use the automatic variables of the function around it. It
  // therefore keeps its value between repeated runs and is set to 0 below.
  static int Deleted;
  struct Counted : DiagnosticConsumer {
    ~Counted() override { ++Deleted; }
    void handleDiagnostic(DiagnosticIDs::Level, const Diagnostic &) override {}
  };
  Deleted = 0;
  ovra::IntrusiveRefCntPtr<DiagnosticOptions> Opts(new DiagnosticOptions());
  {
    // The engine shares the options, so the count is 2 with Opts, and it owns the consumer because
    // of the final true.
    DiagnosticsEngine D(new DiagnosticIDs(), Opts.get(), new Counted(), true);
    EXPECT_EQ(2u, Opts->getRefCount());
    D.setClient(new Counted(), true);
    EXPECT_EQ(1, Deleted) << "the replaced owned consumer goes";
  }
  // The engine's destructor deletes the second consumer and gives up its reference to the options,
  // which leaves Opts as the only holder.
  EXPECT_EQ(2, Deleted);
  EXPECT_EQ(1u, Opts->getRefCount());
}

} // namespace
