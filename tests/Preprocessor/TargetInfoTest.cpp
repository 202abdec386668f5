// Integer widths and signedness of the target description.

#include "Preprocessor/TargetInfo.h"

#include "Preprocessor/PreprocessorSetup.h"

#include <gtest/gtest.h>

using namespace tresk;

namespace {

// Checks that the widths of int, long and long long come from the target's members, that other
// kinds have fixed widths, and that signedness follows the kind's number.
TEST(TargetInfo, TypeWidthsFollowTheMembers) {
  SimpleTargetInfo T;
  T.intBits = 16;
  T.longBits = 32;
  T.longLongBits = 64;
  struct Case {
    unsigned Kind;
    unsigned Width;
  } Cases[] = {
      {TargetInfo::IntUnspecified, 8},
      {TargetInfo::IntSChar, 8},
      {TargetInfo::IntUChar, 8},
      {TargetInfo::IntSShort, 16},
      {TargetInfo::IntUShort, 16},
      {TargetInfo::IntSInt, 16},
      {TargetInfo::IntUInt, 16},
      {TargetInfo::IntSLong, 32},
      {TargetInfo::IntULong, 32},
      {TargetInfo::IntSLongLong, 64},
      {TargetInfo::IntULongLong, 64},
      {11, 8},
      {0xFFFFFFFFu, 8},
  };
  // Short and int are both 16 here, so this table cannot tell them apart; raising the members to
  // 128 below does. The kinds 11 and 0xFFFFFFFF match no listed type and get 8.
  for (const Case &C : Cases)
    EXPECT_EQ(C.Width, T.getTypeWidth(static_cast<TargetInfo::IntType>(C.Kind)))
        << "kind " << C.Kind;

  // The char and short widths do not depend on the members.
  T.intBits = T.longBits = T.longLongBits = 128;
  EXPECT_EQ(8u, T.getTypeWidth(TargetInfo::IntSChar));
  EXPECT_EQ(16u, T.getTypeWidth(TargetInfo::IntUShort));
  EXPECT_EQ(128u, T.getTypeWidth(TargetInfo::IntULongLong));
}

TEST(TargetInfo, OddKindsAreSigned) {
  EXPECT_FALSE(TargetInfo::isTypeSigned(TargetInfo::IntUnspecified));
  // Kinds 1 to 10 alternate, signed first: 1 is signed, 2 is not.
  for (unsigned K = 1; K <= 10; ++K)
    EXPECT_EQ(K % 2 == 1,
              TargetInfo::isTypeSigned(static_cast<TargetInfo::IntType>(K)))
        << "kind " << K;
}

} // namespace
