//===- TwineTest.cpp - Twine node kinds, rendering and in-place results ---===//

#include "Foundation/Twine.h"

#include "Foundation/SmallString.h"
#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"

#include "gtest/gtest.h"

#include <climits>
#include <cstdint>
#include <string>

using namespace ovra;

namespace {

// The stream buffers its output, so the text is read through OS.str() and not straight from Res.
std::string repr(const Twine &T) {
  std::string Res;
  raw_string_ostream OS(Res);
  T.printRepr(OS);
  return OS.str();
}

TEST(TwineRender, EveryNodeKind) {
  // The sources are named variables because a Twine can refer to its operand's text without
  // copying it; they have to outlive the Twines built from them.
  std::string Std = "std";
  StringRef Ref("ref");
  SmallString<8> Small;
  Small.append(StringRef("small"));
  // The expected texts for UL and L are the 64-bit limits, so these rows need a platform where
  // long has 64 bits.
  const unsigned long UL = ULONG_MAX;
  const long L = LONG_MIN;
  const unsigned long long ULL = 18446744073709551615ULL;
  const long long LL = -42;
  const uint64_t Hex = 0xDEADbeef01ULL;
  const uint64_t Zero = 0;

  // Got holds finished text: each row calls str() while its temporary Twine is still alive, so no
  // Twine is stored in the table.
  struct Case {
    std::string Got, Want;
  } Cases[] = {
      {Twine().str(), ""},
      {Twine::createNull().str(), ""},
      {Twine("cstr").str(), "cstr"},
      {Twine((const char *)nullptr).str(), ""},
      {Twine(Std).str(), "std"},
      {Twine(Ref).str(), "ref"},
      {Twine(Small).str(), "small"},
      {Twine('c').str(), "c"},
      {Twine(static_cast<signed char>('s')).str(), "s"},
      {Twine(static_cast<unsigned char>(0xE9)).str(), "\xE9"},
      {Twine(0u).str(), "0"},
      {Twine(4294967295u).str(), "4294967295"},
      {Twine(-2147483647 - 1).str(), "-2147483648"},
      {Twine(7).str(), "7"},
      {Twine(UL).str(), "18446744073709551615"},
      {Twine(L).str(), "-9223372036854775808"},
      {Twine(ULL).str(), "18446744073709551615"},
      {Twine(LL).str(), "-42"},
      {Twine::utohexstr(Hex).str(), "deadbeef01"},
      {Twine::utohexstr(Zero).str(), "0"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(C.Want, C.Got);
}

TEST(TwineRender, ConcatenationsAndNesting) {
  std::string Std = "world";
  StringRef Ref("ref");
  EXPECT_EQ("hello world", (Twine("hello ") + Std).str());
  EXPECT_EQ("x=ref", ("x=" + Ref).str());
  EXPECT_EQ("ref!", (Ref + "!").str());
  // Integers render in decimal with their sign, so the -2 supplies the dash in "a1b-2c".
  EXPECT_EQ("a1b-2c", (Twine("a") + Twine(1) + "b" + Twine(-2) + "c").str());
  // Deep chains on both sides render in order.
  EXPECT_EQ("abcd", ((Twine("a") + "b") + (Twine("c") + "d")).str());
  EXPECT_EQ(
      "abcdef",
      (Twine("a") + (Twine("b") + (Twine("c") + (Twine("d") + "ef")))).str());
  // Null and empty sides fold away.
  EXPECT_EQ("ab", (Twine("a") + Twine() + Twine::createNull() + "b").str());
  // A null operand counts as empty and does not swallow the other side.
  EXPECT_EQ("a", (Twine::createNull() + "a").str());
  EXPECT_EQ("", ("" + StringRef("")).str());
  // The cast picks the const char * overload; a null pointer there adds no text.
  EXPECT_EQ("x", ((const char *)nullptr + StringRef("x")).str());
  EXPECT_EQ("x", (StringRef("x") + (const char *)nullptr).str());

  std::string Out;
  raw_string_ostream OS(Out);
  OS << (Twine("n=") + Twine(5u)) << "|";
  EXPECT_EQ("n=5|", OS.str());
}

TEST(TwineRender, JoinedNodesHoldLeavesDirectly) {
  // Two single values make one node with both leaves; a single plain string
  // stays unary.
  EXPECT_EQ("(Twine cstring:\"a\" cstring:\"b\")", repr(Twine("a") + "b"));
  // The empty literal becomes an empty node, not a cstring leaf of length zero, so this result has
  // the same shape as a unary Twine.
  EXPECT_EQ("(Twine cstring:\"a\" empty)", repr(Twine("a") + ""));
  EXPECT_EQ("(Twine empty empty)", repr(Twine("")));
  // Null and empty both render as "", and only the printed node kind tells them apart.
  EXPECT_EQ("(Twine null empty)", repr(Twine::createNull()));
  EXPECT_TRUE(Twine("a").isSingleStringRef());
  EXPECT_FALSE((Twine("a") + "b").isSingleStringRef());
  EXPECT_TRUE(Twine().isTriviallyEmpty());
  EXPECT_FALSE(Twine("a").isTriviallyEmpty());
}

TEST(TwineToStringRef, UnaryTextIsReturnedInPlace) {
  const char *C = "cstr";
  std::string Std = "std";
  StringRef Ref("ref");
  SmallString<8> Small;
  Small.append(StringRef("small"));
  SmallString<16> Scratch;

  // EXPECT_EQ on two char pointers compares addresses, not text, which is what proves that no copy
  // was made.
  EXPECT_EQ(C, Twine(C).toStringRef(Scratch).data());
  EXPECT_EQ(Std.data(), Twine(Std).toStringRef(Scratch).data());
  EXPECT_EQ(Ref.data(), Twine(Ref).toStringRef(Scratch).data());
  EXPECT_EQ(Small.data(), Twine(Small).toStringRef(Scratch).data());
  EXPECT_TRUE(Twine().toStringRef(Scratch).empty());
  EXPECT_TRUE(Scratch.empty()) << "in-place results must not use the vector";

  // Two leaves have no common storage, so the text is rendered into Scratch. Joined points into
  // that vector and is valid only while Scratch is alive and unchanged.
  StringRef Joined = (Twine(C) + Std).toStringRef(Scratch);
  EXPECT_EQ("cstrstd", Joined);
  EXPECT_EQ(Scratch.data(), Joined.data());

  EXPECT_EQ(Std.data(), Twine(Std).getSingleStringRef().data());
}

TEST(TwineToStringRef, NullTerminatedResults) {
  const char *C = "cstr";
  std::string Std = "std";
  SmallString<4> Scratch;

  // C strings and std::string already end in a NUL, so both come back in place and Scratch stays
  // empty.
  EXPECT_EQ(C, Twine(C).toNullTerminatedStringRef(Scratch).data());
  EXPECT_EQ(Std.c_str(), Twine(Std).toNullTerminatedStringRef(Scratch).data());
  EXPECT_TRUE(Scratch.empty());

  // A StringRef is not NUL-terminated, so it is copied and terminated.
  std::string Backing = "abcdef";
  // The byte after this view is 'd'. Returning the view in place would make the terminator check
  // below read 'd' instead of NUL.
  StringRef Part(Backing.data(), 3);
  StringRef R = Twine(Part).toNullTerminatedStringRef(Scratch);
  EXPECT_EQ("abc", R);
  EXPECT_EQ('\0', R.data()[R.size()]);
  EXPECT_EQ(3u, Scratch.size()) << "the NUL is not counted";

  // Renders grow the vector past its inline room and stay terminated.
  SmallString<4> Grow;
  std::string Long(100, 'z');
  // 100 letters plus the two digits of 12 give 102 characters, far beyond the 4 inline bytes.
  StringRef G = (Twine(Long) + Twine(12)).toNullTerminatedStringRef(Grow);
  EXPECT_EQ(102u, G.size());
  EXPECT_EQ(102u, Grow.size());
  EXPECT_EQ('\0', G.data()[G.size()]);

  // The empty and null Twines still give a real NUL.
  SmallString<4> E;
  StringRef ER = Twine().toNullTerminatedStringRef(E);
  // This has to be an ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(nullptr, ER.data());
  EXPECT_EQ('\0', ER.data()[0]);
  StringRef NR = Twine((const char *)nullptr).toNullTerminatedStringRef(E);
  ASSERT_NE(nullptr, NR.data());
  EXPECT_EQ('\0', NR.data()[0]);
}

TEST(TwineToStringRef, ToVectorAppends) {
  SmallString<8> V;
  // The prefix must survive: toVector adds behind existing content and does not clear the vector
  // first.
  V.append(StringRef("pre:"));
  (Twine("a") + Twine(1)).toVector(V);
  EXPECT_EQ("pre:a1", StringRef(V.data(), V.size()));
}

} // namespace
