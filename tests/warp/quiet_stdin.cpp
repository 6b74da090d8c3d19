// Test setup for the warp: the diagnostics pause for a key, so standard input
// is taken from /dev/null and every pause returns at once.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class QuietStdin : public testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr); }
};

const testing::Environment* const quiet = testing::AddGlobalTestEnvironment(new QuietStdin);

}  // namespace
