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
void finalStep() { std::fputs("[final]", stderr); }
void otherFinalStep() { std::fputs("[other-final]", stderr); }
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

// The final steps (what must be undone however the process ends) run once,
// after the exit steps, also when a second stop ends the process at once.
TEST(FatalStopDeathTest, FinalStepsRunOnceOnEveryWayOut) {
  const struct {
    const char* name;
    void (*run)();
    int code;
    const char* expected;
  } cases[] = {
      {"orderly exit",
       [] {
         addExitStep(ExitPhase::System, lastExitStep);
         orderlyExit(3);
       },
       3, "^\\[last-step\\]\\[final\\]\\[other-final\\]$"},
      {"fatal stop",
       [] {
         setFatalCallback(printingCallback);
         fatalStop("one");
       },
       1, "^\\[callback:one\\]\\[final\\]\\[other-final\\]$"},
      {"second stop while the first is shown",
       [] {
         setFatalCallback(reenteringCallback);
         fatalStop("one");
       },
       1, "^\\[first:one\\]\\[final\\]\\[other-final\\]$"},
      {"run early, then the exit",
       [] {
         runFinalSteps();
         std::fputs("[between]", stderr);
         orderlyExit(0);
       },
       0, "^\\[final\\]\\[other-final\\]\\[between\\]$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          addFinalStep(finalStep);
          addFinalStep(otherFinalStep);
          addFinalStep(finalStep);  // a step registered twice runs once
          c.run();
        },
        testing::ExitedWithCode(c.code), c.expected)
        << c.name;
  }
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
