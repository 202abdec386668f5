// Tests of the host description: the default triple, the OS-version step
// and the processor-name decision.
#include "System/Host.h"

#include <gtest/gtest.h>

#include <string>

using namespace ovra;
using namespace ovra::sys::detail;

namespace {

TEST(HostTriple, DefaultAndOSVersion) {
  // Comparing with a fixed string ties this check to a build whose default target is 64-bit x86
  // Linux.
  EXPECT_EQ("x86_64-unknown-linux-gnu", sys::getDefaultTargetTriple());

  EXPECT_EQ("x86_64-apple-darwin17.7.0",
            updateTripleOSVersion("x86_64-apple-darwin", "17.7.0"));
  // Everything after the OS name goes, not only the digits: "16-x" is dropped whole before
  // "17.7.0" is appended.
  EXPECT_EQ("x86_64-apple-darwin17.7.0",
            updateTripleOSVersion("x86_64-apple-darwin16-x", "17.7.0"));
  // A macos spelling is rewritten to darwin, and its own 10.13 is dropped rather than kept beside
  // the Darwin version.
  EXPECT_EQ("x86_64-apple-darwin17.7.0",
            updateTripleOSVersion("x86_64-apple-macos10.13", "17.7.0"));
  // With an empty version the old one is still removed, which leaves a bare darwin.
  EXPECT_EQ("x86_64-apple-darwin",
            updateTripleOSVersion("x86_64-apple-macos10.13", ""));
  // A Linux triple passes through untouched; the version argument is ignored.
  EXPECT_EQ("x86_64-unknown-linux-gnu",
            updateTripleOSVersion("x86_64-unknown-linux-gnu", "5.0"));
}

TEST(HostCPU, NameDecision) {
  const unsigned MMX_SSE_SSE2 = FeatMMX | FeatSSE | FeatSSE2;
  struct Case {
    // Models are decimal unless written with 0x, so AMD 21/50 is model 0x32 and 21/40 is model
    // 0x28.
    unsigned Vendor, Brand, Family, Model, Features;
    const char *Name;
  };
  // Family and model mean nothing without the vendor: 6/158 under the unknown vendor 0x12345678
  // gives "generic", though the same pair has a name under Intel.
  const Case Cases[] = {
      {VendorIntel, 0, 6, 158, 0, "skylake"},
      {VendorIntel, 0, 6, 200, MMX_SSE_SSE2, "k6"},
      {VendorIntel, 0, 6, 85, 0, "skylake-avx512"},
      {VendorIntel, 0, 6, 133, 0, "znver1"},
      {VendorIntel, 0, 6, 92, 0, "generic"},
      // Unlisted family-6 models go by features, strongest first.
      {VendorIntel, 0, 6, 200, FeatAVX512VBMI | FeatAVX512VL, "cannonlake"},
      {VendorIntel, 0, 6, 200, FeatCLFLUSHOPT | FeatSHA, "generic"},
      {VendorIntel, 0, 6, 200, FeatCLFLUSHOPT, "skylake"},
      {VendorIntel, 0, 6, 200, FeatAVX2 | FeatAVX, "haswell"},
      {VendorIntel, 0, 6, 200, FeatSSE42 | FeatMOVBE, "amdfam10"},
      {VendorIntel, 0, 6, 200, FeatSSSE3 | FeatMOVBE, "nehalem"},
      {VendorIntel, 0, 6, 200, FeatSSSE3, "core2"},
      {VendorIntel, 0, 6, 200, FeatMMX, "cannonlake"},
      {VendorIntel, 0, 6, 200, 0, "skylake-avx512"},
      {VendorIntel, 0, 3, 0, 0, "ivybridge"},
      {VendorIntel, 0, 5, 0, FeatMMX, "skylake"},
      {VendorIntel, 0, 5, 0, 0, "broadwell"},
      {VendorIntel, 0, 15, 0, FeatEM64T | FeatSSE3, "k6-3"},
      {VendorIntel, 0, 15, 0, FeatSSE3, "geode"},
      {VendorIntel, 0, 15, 0, 0, "penryn"},
      {VendorIntel, 0, 7, 0, 0, "generic"},
      // A non-zero brand index is not looked up.
      {VendorIntel, 1, 6, 158, 0, "generic"},
      {VendorAMD, 0, 23, 1, 0, "znver1"},
      {VendorAMD, 0, 21, 0x65, 0, "bdver4"},
      {VendorAMD, 0, 21, 20, 0, "bdver2"},
      {VendorAMD, 0, 21, 50, 0, "bdver3"},
      {VendorAMD, 0, 21, 2, 0, "bdver1"},
      {VendorAMD, 0, 21, 40, 0, "amdfam10"},
      {VendorAMD, 3, 5, 10, 0, "geode"},
      {VendorAMD, 0, 5, 11, 0, "generic"},
      {VendorAMD, 0, 25, 1, 0, "generic"},
      {0x12345678, 0, 6, 158, 0, "generic"},
  };
  for (const Case &C : Cases) {
    // Manipulators stick to the stream, so std::dec has to undo std::hex or family and model would
    // print in hex as well.
    SCOPED_TRACE(testing::Message() << std::hex << C.Vendor << std::dec << " "
                                    << C.Family << "/" << C.Model);
    EXPECT_EQ(C.Name, getHostCPUNameFor(C.Vendor, C.Brand, C.Family, C.Model,
                                        C.Features)
                          .str());
  }
}

// The name depends on the machine that runs the test, so only non-emptiness can be checked; an
// unknown vendor still yields "generic".
TEST(HostCPU, RealProcessorIsNamed) {
  // Reads the identification leaves (and XGETBV only where the OS allows
  // it) without faulting.
  EXPECT_FALSE(sys::getHostCPUName().empty());
}

} // namespace
