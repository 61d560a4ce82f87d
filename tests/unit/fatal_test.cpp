#include <gtest/gtest.h>

#include <cstdio>

#include "lib/fatal.h"

namespace palisade {
namespace {

// The fatal stop ends the process, so each case runs in a death test; what
// the hooks and the callback saw is written to stderr and matched there.

void hookOne() { std::fputs("[hook1]", stderr); }
void hookTwo() { std::fputs("[hook2]", stderr); }
void printingCallback(const String& text) { std::fprintf(stderr, "[callback:%s]", text.c_str()); }
void reenteringCallback(const String& text) {
  std::fprintf(stderr, "[first:%s]", text.c_str());
  fatalStop("second");  // must end at once, without showing anything again
}
void exitStep() { std::fputs("[exit-step]", stderr); }
void lastExitStep() { std::fputs("[last-step]", stderr); }

// The exit steps run by phase, whatever their registration order.
TEST(FatalStopDeathTest, HooksThenCallbackThenOrderlyExitWithCodeOne) {
  EXPECT_EXIT(
      {
        addExitStep(ExitPhase::System, lastExitStep);
        addExitStep(ExitPhase::Stages, exitStep);
        addFatalHook(hookOne);
        addFatalHook(hookTwo);
        setFatalCallback(printingCallback);
        fatalStop("Error #%d: %s", 5, "locked");
      },
      testing::ExitedWithCode(1), "\\[hook1\\]\\[hook2\\]\\[callback:Error #5: locked\\]\\[exit-step\\]\\[last-step\\]");
}

TEST(FatalStopDeathTest, SecondStopWhileTheFirstIsShownExitsAtOnce) {
  EXPECT_EXIT(
      {
        setFatalCallback(reenteringCallback);
        addFatalHook(hookOne);
        fatalStop("one");
      },
      testing::ExitedWithCode(1), "^\\[hook1\\]\\[first:one\\]$");
}

TEST(FatalStopDeathTest, MessageIsCutAt4095Bytes) {
  EXPECT_EXIT(
      {
        setFatalCallback([](const String& text) { std::fprintf(stderr, "[length:%zu]", text.size()); });
        fatalStop("%s", String(10000, 'x').c_str());
      },
      testing::ExitedWithCode(1), "\\[length:4095\\]");
}

TEST(FatalStopDeathTest, InternalFatalNamesModuleAndLine) {
  EXPECT_EXIT(
      {
        setFatalCallback(printingCallback);
        PALISADE_INTERNAL_FATAL();
      },
      testing::ExitedWithCode(1), "Internal Fatal Error\r\nModule: .*fatal_test.cpp\r\nLine: [0-9]+");
}

}  // namespace
}  // namespace palisade
