// The rows of the static diagnostic table that the preprocessor, header
// search and module maps report.

#include "Basic/DiagnosticIDs.h"

#include "Foundation/SmallVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tresk;

namespace {

// Every ID the preprocessing code reports.
const unsigned PreprocessorDiagIDs[] = {
    7,    12,   14,   18,   22,   26,   49,   52,   53,   63,   66,   68,
    78,   722,  723,  724,  725,  727,  728,  729,  730,  731,  732,  733,
    734,  735,  737,  738,  739,  740,  742,  743,  744,  745,  746,  747,
    748,  749,  750,  751,  752,  753,  754,  755,  756,  757,  758,  759,
    760,  761,  762,  763,  764,  765,  766,  767,  768,  769,  770,  771,
    772,  773,  774,  775,  776,  777,  778,  779,  780,  781,  783,  784,
    785,  787,  788,  789,  790,  791,  792,  793,  794,  795,  796,  797,
    798,  799,  800,  801,  802,  803,  804,  806,  807,  808,  809,  810,
    811,  812,  813,  814,  815,  816,  817,  818,  819,  820,  821,  823,
    824,  825,  826,  827,  828,  829,  830,  831,  832,  833,  834,  835,
    836,  839,  844,  845,  846,  847,  848,  851,  852,  853,  854,  859,
    860,  861,  862,  863,  864,  865,  866,  867,  868,  869,  872,  873,
    875,  876,  877,  879,  882,  884,  885,  886,  887,  889,  890,  893,
    894,  896,  898,  899,  902,  903,  904,  905,  906,  907,  908,  909,
    910,  911,  912,  913,  914,  918,  919,  921,  923,  924,  925,  926,
    927,  928,  929,  930,  931,  932,  933,  935,  939,  940,  941,  942,
    943,  944,  945,  946,  947,  948,  949,  950,  951,  960,  961,  962,
    965,  966,  970,  973,  975,  976,  978,  979,  981,  985,  986,  987,
    988,  989,  990,  991,  992,  993,  994,  995,  996,  997,  1000, 1001,
    1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1034, 1035, 1036,
};

// Checks rules that hold across the whole ID list, while the exact contents of a few rows are left
// to SampleRows. An ID added to the list has to meet all of them.
TEST(PreprocessorDiagnostics, EveryReportedIDHasARow) {
  for (unsigned ID : PreprocessorDiagIDs) {
    const StaticDiagInfoRec *R = GetDiagInfo(ID);
    // ASSERT stops the test at the first missing row, because the checks below dereference R.
    ASSERT_NE(nullptr, R) << "no row for " << ID;
    EXPECT_FALSE(R->getText().empty()) << ID;
    // IDs from 721 up belong to category 1 and lower ones to category 0. In the list the step
    // falls between 78, which expects 0, and 722, which expects 1.
    EXPECT_EQ(ID >= 721 ? 1u : 0u, R->getCategory()) << ID;
    // Comparing the two booleans checks both directions: an error must be shown in system headers,
    // and a row of another class must not be.
    EXPECT_EQ(R->getClass() == ClassError, R->isShownInSystemHeaders()) << ID;
  }
}

TEST(PreprocessorDiagnostics, SampleRows) {
  struct Row {
    unsigned ID;
    // Class and default severity are separate columns and need not agree. ID 800 is an error that
    // defaults to fatal, 899 an extension that defaults to error, and 1036 a warning that defaults
    // to error.
    unsigned Class, Severity;
    // An empty string stands for a row that belongs to no group.
    const char *Group;
    // The raw format text, with placeholders such as %0 still in place, since no arguments are
    // filled in here.
    const char *Text;
  } Rows[] = {
      {7, ClassError, SeverityError, "", "expected %0"},
      {49, ClassExtension, SeverityIgnored, "long-long",
       "'long long' is an extension when C99 mode is not enabled"},
      {735, ClassError, SeverityError, "",
       "\\%0 used with no following hex digits"},
      {800, ClassError, SeverityFatal, "", "error opening file '%0': %1"},
      {808, ClassError, SeverityError, "",
       "expected \"FILENAME\" or <FILENAME>"},
      {812, ClassError, SeverityFatal, "", "'%0' file not found"},
      {813, ClassError, SeverityError, "",
       "'%0' file not found with <angled> include; use \"quotes\" instead"},
      {899, ClassExtension, SeverityError, "invalid-token-paste",
       "pasting formed '%0', an invalid preprocessing token"},
      {903, ClassExtension, SeverityWarning, "extra-tokens",
       "extra tokens at end of #%0 directive"},
      {924, ClassNote, SeverityFatal, "",
       "%0 is defined here; did you mean %1?"},
      {929, ClassNote, SeverityFatal, "", "to match this '['"},
      {939, ClassWarning, SeverityIgnored, "disabled-macro-expansion",
       "disabled expansion of recursive macro"},
      {944, ClassWarning, SeverityWarning, "#warnings", "%0"},
      {948, ClassWarning, SeverityWarning, "",
       "invalid string literal, ignoring final '\\'"},
      {989, ClassExtension, SeverityWarning, "malformed-warning-check",
       "__has_warning expected option name (e.g. \"-Wundef\")"},
      {1036, ClassWarning, SeverityError, "private-header",
       "use of private header from outside its module: '%0'"},
  };
  for (const Row &Expected : Rows) {
    const StaticDiagInfoRec *R = GetDiagInfo(Expected.ID);
    ASSERT_NE(nullptr, R) << Expected.ID;
    EXPECT_EQ(Expected.Class, R->getClass()) << Expected.ID;
    // Severity is not compared for notes, so the SeverityFatal written in rows 924 and 929 only
    // fills the column.
    if (Expected.Class != ClassNote) {
      EXPECT_EQ(Expected.Severity, R->getDefaultSeverity()) << Expected.ID;
    }
    // GroupName is a C string, so STREQ is needed to compare characters; EXPECT_EQ would compare
    // the pointers.
    EXPECT_STREQ(Expected.Group, R->GroupName) << Expected.ID;
    EXPECT_EQ(Expected.Text, R->getText().str()) << Expected.ID;
  }
}

// Looks up the opposite way from SampleRows, from a group name to its IDs. ID 944 is covered in
// both directions through "#warnings".
TEST(PreprocessorDiagnostics, Groups) {
  DiagnosticIDs IDs;
  struct Case {
    const char *Group;
    // Must be listed in ascending order, because the result is sorted before it is compared.
    std::vector<unsigned> Members;
  } Cases[] = {
      {"private-module", {992, 993, 994}},
      {"incomplete-umbrella", {995, 1035}},
      {"#warnings", {944}},
      {"unused-macros", {949}},
      {"gnu-zero-variadic-macro-arguments", {889, 898}},
  };
  for (const Case &C : Cases) {
    // Declared inside the loop so that each group starts with an empty result and no IDs from the
    // previous group remain.
    ovra::SmallVector<unsigned, 8> Found;
    // A false return means the group was found, hence EXPECT_FALSE.
    EXPECT_FALSE(
        IDs.getDiagnosticsInGroup(diag::FlavorWarningOrError, C.Group, Found))
        << C.Group;
    // The copy is sorted so that the test does not depend on the order in which the lookup yields
    // IDs.
    std::vector<unsigned> Sorted(Found.begin(), Found.end());
    std::sort(Sorted.begin(), Sorted.end());
    // The whole list must match, so an extra or repeated ID fails as well as a missing one. Adding
    // a diagnostic to one of these groups means updating Members.
    EXPECT_EQ(C.Members, Sorted) << C.Group;
  }
}

} // namespace
