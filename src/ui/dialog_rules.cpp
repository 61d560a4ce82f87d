/*
 * Plain calculations on the arguments, with no state and no system calls.
 */
#include "ui/dialog_rules.h"

#include <algorithm>

namespace palisade {

// Screen width 1025 and window width 400 give x = 625 >> 1 = 312.
WindowBox centredBox(int screenWidth, int screenHeight, int width, int height) {
  WindowBox box;
  box.width = std::min(width, screenWidth);
  box.height = std::min(height, screenHeight);
  box.x = std::max(0, (screenWidth - box.width) >> 1);
  box.y = std::max(0, (screenHeight - box.height) >> 1);
  return box;
}

int nextIdleSleep(int sleep) { return std::min(sleep + 2, kLongestIdleSleep); }

bool retryShellOpenElevated(intptr_t result, std::string_view verb) {
  return result == 5 && (verb.empty() || verb == "open");
}

}  // namespace palisade
