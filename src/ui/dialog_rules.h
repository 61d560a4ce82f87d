// The decisions of the dialog services that need no window: placement,
// idle waiting and the shell's elevation retry.
#pragma once

#include <cstdint>
#include <string_view>

namespace palisade {

struct WindowBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowBox&) const = default;
};

// A window of `width` x `height` centred on a screen: the size is limited to
// the screen's and the position never goes left of or above 0 (halves are
// taken with arithmetic shifts, so odd remainders round down).
WindowBox centredBox(int screenWidth, int screenHeight, int width, int height);

// Idle waiting while messages are processed for a while: the first sleep and
// the next one after an idle round (2 ms longer, at most 100 ms).
constexpr int kFirstIdleSleep = 25;
constexpr int kLongestIdleSleep = 100;
int nextIdleSleep(int sleep);

// Whether a shell open that gave `result` is repeated with the verb "runas":
// only for access denied (5) and an empty verb or "open".
bool retryShellOpenElevated(intptr_t result, std::string_view verb);

}  // namespace palisade
