//===- OptionalTest.cpp ---------------------------------------------------===//

#include "Foundation/Optional.h"

#include "gtest/gtest.h"

#include <string>

using namespace ovra;

namespace {

// Counts live objects, so a value built twice, destroyed twice or never
// destroyed shows up in Live.
struct Counted {
  // Constructors add one and the destructor takes one away, so it must be back at 0 once every
  // holder has gone out of scope.
  static int Live;
  std::string Text;
  explicit Counted(std::string T) : Text(std::move(T)) { ++Live; }
  Counted(const Counted &O) : Text(O.Text) { ++Live; }
  // A moved-from object still exists until its own destructor runs, so it goes on counting.
  Counted(Counted &&O) : Text(std::move(O.Text)) { ++Live; }
  // Assignment neither creates nor destroys an object, so Live stays as it is.
  Counted &operator=(const Counted &) = default;
  Counted &operator=(Counted &&) = default;
  ~Counted() { --Live; }
  bool operator==(const Counted &O) const { return Text == O.Text; }
  bool operator<(const Counted &O) const { return Text < O.Text; }
};
int Counted::Live = 0;

TEST(OptionalTest, CopiesMovesAndAssignmentsKeepOneLiveValueEach) {
  {
    Optional<Counted> Empty;
    Optional<Counted> Full(Counted("a"));
    // The temporary passed in is already destroyed; only the value stored in Full counts.
    EXPECT_EQ(Counted::Live, 1);

    Optional<Counted> EmptyCopy(Empty), FullCopy(Full);
    Optional<Counted> EmptyMoved(std::move(EmptyCopy));
    Optional<Counted> FullMoved(std::move(FullCopy));
    EXPECT_FALSE(EmptyCopy.hasValue());
    EXPECT_FALSE(EmptyMoved.hasValue());
    EXPECT_TRUE(FullMoved.hasValue());
    EXPECT_EQ(FullMoved->Text, "a");
    EXPECT_EQ(Counted::Live, 3); // Full, FullCopy (moved from), FullMoved

    // Empty onto full, full onto empty, full onto full, self.
    FullCopy = Empty;
    EXPECT_FALSE(FullCopy.hasValue());
    EmptyMoved = Full;
    EXPECT_EQ(EmptyMoved->Text, "a");
    FullMoved = Optional<Counted>(Counted("b"));
    EXPECT_EQ(FullMoved->Text, "b");
    // Destroying the old value before copying would lose the "b" here.
    FullMoved = FullMoved;
    EXPECT_EQ(FullMoved->Text, "b");
    // FullCopy lost its value and EmptyMoved gained one, so the total is unchanged.
    EXPECT_EQ(Counted::Live, 3);

    FullMoved.emplace("c");
    EXPECT_EQ(FullMoved->Text, "c");
    EmptyMoved = None;
    // The second clearing finds nothing to destroy; a repeated destructor call would pull Live
    // below 2.
    EmptyMoved.reset();
    EXPECT_EQ(Counted::Live, 2);

    EXPECT_TRUE(Empty == FullCopy);
    EXPECT_FALSE(Empty == Full);
    // An empty optional orders before a full one, whatever the value.
    EXPECT_TRUE(Empty < Full);
    EXPECT_FALSE(Full < Empty);
    EXPECT_TRUE(Full == Counted("a"));
    EXPECT_TRUE(Empty == None);
  }
  EXPECT_EQ(Counted::Live, 0);
}

TEST(OptionalTest, TrivialValues) {
  Optional<unsigned> A, B;
  EXPECT_TRUE(A == B);
  EXPECT_FALSE(A < B);
  // Assigning a plain value fills an empty optional.
  B = 3u;
  EXPECT_TRUE(A < B);
  EXPECT_TRUE(A != B);
  A = B;
  EXPECT_TRUE(A == B);
  EXPECT_EQ(A.getValueOr(7u), 3u);
  A = None;
  EXPECT_EQ(A.getValueOr(7u), 7u);
}

} // namespace
