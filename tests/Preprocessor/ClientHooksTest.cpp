// The client hook interfaces: an observer that overrides nothing declines
// file-not-found recovery.

#include "Preprocessor/ClientHooks.h"

#include "Foundation/SmallString.h"

#include <gtest/gtest.h>

using namespace tresk;

namespace {

TEST(ClientHooks, DefaultObserverDeclinesRecovery) {
  PreprocessorObserver Observer;
  ovra::SmallString<32> Dir;
  EXPECT_FALSE(Observer.onFileNotFound("missing.h", Dir));
  EXPECT_TRUE(Dir.empty());

  // A client overrides what it watches.
  struct Recovering : PreprocessorObserver {
    bool onFileNotFound(ovra::StringRef,
                        ovra::SmallVectorImpl<char> &RecoveryPath) override {
      ovra::StringRef D = "/extra";
      RecoveryPath.append(D.begin(), D.end());
      return true;
    }
  } R;
  PreprocessorObserver &Base = R;
  EXPECT_TRUE(Base.onFileNotFound("missing.h", Dir));
  EXPECT_EQ("/extra", Dir.str());
}

} // namespace
