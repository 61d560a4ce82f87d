/*
 * Checks three interface rules by passing in plain values and comparing what comes back: box
 * placement, growth of the idle sleep, and when a failed shell open is retried elevated. The two
 * table tests print the inputs of a failing row, while the sleep test feeds each result into the
 * next call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/dialog_rules.h"

namespace palisade {
namespace {

TEST(DialogRules, CentredBoxLimitsTheSizeAndCentresOnTheScreen) {
  struct Case {
    int screenWidth, screenHeight, width, height;
    WindowBox expected;
  };
  // The size is limited first and the rest is halved: 401 wide on 1024 leaves 623, so the left
  // edge is 311.
  const Case cases[] = {
      {1024, 768, 400, 300, {312, 234, 400, 300}},
      {1024, 768, 401, 301, {311, 233, 401, 301}},    // odd remainders round down
      {1024, 768, 1024, 768, {0, 0, 1024, 768}},      // exactly the screen
      {1024, 768, 2000, 300, {0, 234, 1024, 300}},    // too wide: limited, at the left edge
      {1024, 768, 400, 5000, {312, 0, 400, 768}},     // too tall: limited, at the top
      {800, 600, 3000, 3000, {0, 0, 800, 600}},
      {1025, 769, 0, 0, {512, 384, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centredBox(c.screenWidth, c.screenHeight, c.width, c.height), c.expected)
        << c.width << "x" << c.height << " on " << c.screenWidth << "x" << c.screenHeight;
  }
}

TEST(DialogRules, IdleSleepGrowsByTwoUpToOneHundred) {
  int sleep = kFirstIdleSleep;
  std::vector<int> seen;
  for (int round = 0; round < 45; ++round) {
    // Recorded before stepping, so seen[0] is the first sleep itself; 25 + 2 * 37 gives 99 at
    // index 37, and the next step stops at 100.
    seen.push_back(sleep);
    sleep = nextIdleSleep(sleep);
  }
  EXPECT_EQ(seen[0], 25);
  EXPECT_EQ(seen[1], 27);
  EXPECT_EQ(seen[2], 29);
  EXPECT_EQ(seen[37], 99);
  EXPECT_EQ(seen[38], 100);
  EXPECT_EQ(seen[44], 100);
  EXPECT_EQ(nextIdleSleep(99), 100);
  EXPECT_EQ(nextIdleSleep(100), 100);
}

TEST(DialogRules, ShellOpenRetriesElevatedOnlyForAccessDeniedWithOpen) {
  struct Case {
    intptr_t result;
    const char* verb;
    bool retry;
  };
  // An empty verb counts as "open", and the verb's case matters.
  const Case cases[] = {
      {5, "", true},       {5, "open", true},   {5, "print", false}, {5, "edit", false},
      {5, "runas", false}, {5, "Open", false},  {2, "open", false},  {2, "", false},
      {31, "", false},     {42, "open", false}, {0, "open", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retryShellOpenElevated(c.result, c.verb), c.retry) << "result " << c.result << " verb \"" << c.verb << '"';
  }
}

}  // namespace
}  // namespace palisade
