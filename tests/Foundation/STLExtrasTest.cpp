//===- STLExtrasTest.cpp - function_ref, Optional and ArrayRef ------------===//

#include "Foundation/STLExtras.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/Optional.h"
#include "Foundation/SmallVector.h"

#include "gtest/gtest.h"

#include <array>
#include <string>
#include <vector>

using namespace ovra;

namespace {

// Taking F by value copies only the reference, so both calls reach the caller's own object.
int applyTwice(function_ref<int(int)> F, int X) { return F(F(X)); }
int triple(int X) { return 3 * X; }

TEST(STLExtrasFunctionRef, CallsLambdasFunctionsAndStatefulObjects) {
  int Calls = 0;
  auto Counting = [&Calls](int X) {
    ++Calls;
    return X + 1;
  };
  EXPECT_EQ(7, applyTwice(Counting, 5));
  EXPECT_EQ(2, Calls) << "refers to the callable, does not copy it";
  EXPECT_EQ(18, applyTwice(triple, 2));

  function_ref<void(std::string &)> Empty;
  EXPECT_FALSE(static_cast<bool>(Empty));
  // The lambda needs a name because function_ref does not own it; a temporary would be gone before
  // Ref is called.
  auto Append = [](std::string &S) { S += "x"; };
  function_ref<void(std::string &)> Ref = Append;
  std::string S;
  Ref(S);
  Ref(S);
  EXPECT_EQ("xx", S);
  // Copying a function_ref copies the reference, not a new callable.
  function_ref<void(std::string &)> Copy = Ref;
  Copy(S);
  EXPECT_EQ("xxx", S);
}

// Counts living objects: constructors add one and the destructor takes one away. Assignment leaves
// Live alone, since no object begins or ends, and a moved-from object counts until it is
// destroyed.
struct Tracked {
  static int Live;
  int V;
  explicit Tracked(int V) : V(V) { ++Live; }
  Tracked(const Tracked &O) : V(O.V) { ++Live; }
  Tracked(Tracked &&O) : V(O.V) { ++Live; }
  Tracked &operator=(const Tracked &) = default;
  Tracked &operator=(Tracked &&) = default;
  ~Tracked() { --Live; }
};
int Tracked::Live = 0;

TEST(STLExtrasOptional, ValueLifetimeFollowsTheState) {
  Tracked::Live = 0;
  {
    Optional<Tracked> O;
    EXPECT_FALSE(O.hasValue());
    EXPECT_EQ(0, Tracked::Live);
    // The temporary dies at the end of the statement, so only the value inside O is still counted.
    O = Tracked(1);
    EXPECT_EQ(1, Tracked::Live);
    EXPECT_EQ(1, O->V);
    O.emplace(2);
    EXPECT_EQ(1, Tracked::Live) << "emplace destroys the old value first";
    Optional<Tracked> Copy = O;
    EXPECT_EQ(2, Tracked::Live);
    Copy = None;
    EXPECT_EQ(1, Tracked::Live);
    Copy = O;
    Copy = Copy; // self-assignment keeps the value
    EXPECT_EQ(2, Copy->V);
    Optional<Tracked> Moved = std::move(Copy);
    EXPECT_EQ(2, Moved->V);
    O.reset();
    // Resetting an empty Optional must not destroy a value twice, which would upset the final
    // count of zero.
    O.reset();
    EXPECT_FALSE(O.hasValue());
    EXPECT_EQ(5, O.getValueOr(Tracked(5)).V);
  }
  EXPECT_EQ(0, Tracked::Live);

  Optional<int> A = 3, B;
  EXPECT_TRUE(A == 3);
  EXPECT_TRUE(B == None);
  EXPECT_TRUE(B < A);
  EXPECT_FALSE(A == B);
  EXPECT_EQ(3, *A);
}

TEST(STLExtrasArrayRef, ViewsOfContainersAndSlices) {
  std::vector<int> V = {1, 2, 3, 4, 5};
  SmallVector<int, 4> SV;
  SV.push_back(7);
  std::array<int, 3> Arr = {{8, 9, 10}};
  int Plain[] = {4, 5};

  // The views own nothing, so the containers must outlive them and keep their storage in place.
  ArrayRef<int> FromVec = V, FromSmall = SV, FromArr = Arr, FromPlain = Plain;
  EXPECT_EQ(5u, FromVec.size());
  EXPECT_EQ(V.data(), FromVec.data()) << "a view, not a copy";
  EXPECT_EQ(7, FromSmall[0]);
  EXPECT_EQ(10, FromArr.back());
  EXPECT_EQ(2u, FromPlain.size());

  // The arguments are start and length: skip one element, keep two.
  EXPECT_EQ((std::vector<int>{2, 3}), FromVec.slice(1, 2).vec());
  EXPECT_EQ((std::vector<int>{4, 5}), FromVec.drop_front(3).vec());
  EXPECT_EQ((std::vector<int>{1, 2}), FromVec.drop_back(3).vec());
  // Asking for 10 of 5 elements gives all five.
  EXPECT_EQ(V, FromVec.take_front(10).vec());
  EXPECT_EQ((std::vector<int>{5}), FromVec.take_back().vec());
  // A start equal to the size is allowed and yields an empty view.
  EXPECT_TRUE(FromVec.slice(5).empty());
  // Equality compares elements, not addresses: both hold 4, 5 in different storage.
  EXPECT_TRUE(FromVec.slice(3, 2) == FromPlain);
  EXPECT_TRUE(ArrayRef<int>().empty());

  MutableArrayRef<int> M = V;
  M[0] = 100;
  EXPECT_EQ(100, V[0]);
  // Sorting through the view reorders V itself, from 100, 2, 3, 4, 5 to 2, 3, 4, 5, 100.
  std::sort(M.begin(), M.end());
  EXPECT_EQ(2, V[0]);

  EXPECT_TRUE(is_contained(V, 4));
  EXPECT_EQ(2, count_if(V, [](int X) { return X > 4; }));
  // Removes 2, 4 and 100. FromVec and M still have the old length of 5, so they must not be used
  // from here on.
  erase_if(V, [](int X) { return X % 2 == 0; });
  EXPECT_EQ((std::vector<int>{3, 5}), V);
  std::vector<int> Rev;
  for (int X : reverse(V))
    Rev.push_back(X);
  EXPECT_EQ((std::vector<int>{5, 3}), Rev);
  int Sorted[] = {3, 1, 2};
  array_pod_sort(std::begin(Sorted), std::end(Sorted));
  EXPECT_EQ(1, Sorted[0]);
  EXPECT_EQ(3, Sorted[2]);
}

} // namespace
