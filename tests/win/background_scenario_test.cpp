// The installer's background window as a user sees it: an installer that
// stops at its system check shows the stop message over the window, which
// carries the taskbar text; /min keeps the window minimized, and setup flags
// bit 29 leaves it out.
#include <gtest/gtest.h>

#include "win/scenario.h"

using namespace testsupport;

namespace {

std::string manifest(const std::string& flags) {
  return R"(
[product]
name = "Background Scenario Product"
version = "1.0"

[setup]
flags = [)" + flags + R"(]
excluded-systems = ["unknown", "win32s", "windows-95", "windows-98", "windows-me", "nt-3", "nt-4",
                    "windows-2000", "windows-xp", "server-2003", "windows-vista", "server-2008",
                    "windows-7", "windows-8", "server-2012", "windows-10"]

[appearance]
taskbar-text = "Background Scenario Setup"

[[files]]
source = "readme.txt"
)";
}

TEST(BackgroundScenario, TheStopMessageComesOverTheWindow) {
  struct Case {
    const char* what;
    std::string flags;
    std::wstring arguments;
    bool window, minimized;
  };
  const Case cases[] = {
      {"plain", "", L"", true, false},
      {"/min", "", L"/min", true, true},
      {"no background window", "\"no-background-window\"", L"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.build(manifest(c.flags), {{"readme.txt", "Read me.\r\n"}}, error)) << error;
    Process process;
    const std::wstring program = scenario.installerPath();
    ASSERT_TRUE(process.start(program, L"\"" + program + L"\" " + c.arguments, scenario.folder.wide()));
    HWND box = waitForDialog(process.id(), 20000);
    ASSERT_NE(box, nullptr) << "the system check's stop message";
    HWND background = nullptr;
    for (HWND window : topLevelWindows(process.id(), true))
      if (className(window) == L"Palisade Window Class") background = window;
    if (c.window) {
      ASSERT_NE(background, nullptr);
      EXPECT_EQ(windowText1252(background), "Background Scenario Setup");
      EXPECT_EQ(GetWindow(box, GW_OWNER), background);
      EXPECT_EQ(IsIconic(background) != FALSE, c.minimized);
    } else {
      EXPECT_EQ(background, nullptr);
      EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    }
    EXPECT_TRUE(pressButton(box, IDOK));
    EXPECT_EQ(process.wait(20000), 1);
  }
}

}  // namespace
