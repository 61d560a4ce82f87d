/*
 * Checks when a failed allocation may be tried again and what the fatal text says when it may not.
 * Registered releasers and the number of calls outlive a single test, so the fixture resets them
 * before and after each one. The text is built from its arguments alone, so that test passes in
 * its own size, advice and stack words.
 */
#include "lib/out_of_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace palisade {
namespace {

int gReleaseCalls = 0;
bool releasesSomething() {
  ++gReleaseCalls;
  return true;
}
// Leaves the counter alone, so the counter shows calls of the other releaser only.
bool releasesNothing() { return false; }

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    resetOutOfMemoryState();
    gReleaseCalls = 0;
  }
  // Without this second reset the releasers of the last test would stay registered.
  void TearDown() override { resetOutOfMemoryState(); }
};

TEST_F(OutOfMemory, RetriedWhileACallbackReleasesMemory) {
  EXPECT_FALSE(outOfMemoryMet());
  addMemoryReleaser(releasesNothing);
  EXPECT_FALSE(releaseMemoryForRetry());
  // A failed attempt is recorded as well, even though nothing was released.
  EXPECT_TRUE(outOfMemoryMet());
  addMemoryReleaser(releasesSomething);
  // Both releasers are registered now, and one that frees something is enough for a retry.
  EXPECT_TRUE(releaseMemoryForRetry());
  EXPECT_EQ(gReleaseCalls, 1);
}

TEST_F(OutOfMemory, NoMoreAttemptsAfterTheLimitOfCalls) {
  addMemoryReleaser(releasesSomething);
  for (int i = 0; i < kMaxMemoryReleaseCalls; ++i) ASSERT_TRUE(releaseMemoryForRetry()) << i;
  // The releaser would still answer true, but past the limit it is no longer called, as the count
  // below shows.
  EXPECT_FALSE(releaseMemoryForRetry());
  EXPECT_EQ(gReleaseCalls, kMaxMemoryReleaseCalls);
}

TEST_F(OutOfMemory, FatalTextListsEightyWordsInTenLines) {
  uint32_t words[kOutOfMemoryStackWords];
  // Each word carries its own index, so a word that is lost or out of place can be seen in the
  // text.
  for (int i = 0; i < kOutOfMemoryStackWords; ++i) words[i] = 0xA0000000u + static_cast<uint32_t>(i);
  words[0] = 0x11223344;
  words[1] = 0x55667788;
  const String text = outOfMemoryText(3000000000u, kOutOfMemoryAdvice, words);
  const String head =
      "Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n"
      "Requested size = 3000000000 (0xB2D05E00)\r\n\r\nStack contents:";
  ASSERT_EQ(text.substr(0, head.size()), head);
  const String stack = text.substr(head.size());
  EXPECT_EQ(stack.substr(0, 36), "\r11223344 55667788 A0000002 A0000003");
  EXPECT_EQ(std::count(stack.begin(), stack.end(), '\r'), 10);
  EXPECT_EQ(std::count(stack.begin(), stack.end(), '\n'), 0);
  // Each of the ten lines starts with a CR and has seven blanks between its eight words, which
  // makes 70.
  EXPECT_EQ(std::count(stack.begin(), stack.end(), ' '), 70);
  EXPECT_NE(stack.find(" A0000007\rA0000008 "), String::npos);
  // 4F is 79, the index of the last of the eighty words.
  EXPECT_EQ(stack.substr(stack.size() - 9), " A000004F");

  const struct {
    size_t size;
    const char* line;
  } sizes[] = {{0, "Requested size = 0 (0x00000000)\r\n"}, {0x12345, "Requested size = 74565 (0x00012345)\r\n"}};
  for (const auto& c : sizes)
    EXPECT_NE(outOfMemoryText(c.size, "x", words).find(c.line), String::npos) << c.line;
  // Such a size exists only where size_t is wider than 32 bits. The hexadecimal number then grows
  // past its usual eight digits.
  if (sizeof(size_t) > 4) {
    EXPECT_NE(outOfMemoryText(size_t(0x400012345), "x", words).find("Requested size = 17179943749 (0x400012345)\r\n"),
              String::npos);
  }
}

}  // namespace
}  // namespace palisade
