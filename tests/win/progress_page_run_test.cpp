// The progress page in whole runs, as a person sees it on the screen: the
// uninstaller's page in the banner style without Cancel, gone before the end
// message, an automatic installation that opens the page and ends well, and
// an installation stopped by its Cancel.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payload/setup_names.h"
#include "ui/dialog_ids.h"
#include "win/scenario.h"
#include "win/support/page_driver.h"
#include "win/support/process.h"
#include "win/uninstall_fixture.h"

using namespace palisade;
using namespace testsupport;

namespace {

// What a person saw of the progress page of a running installer or
// uninstaller, and the message boxes it answered meanwhile.
struct WatchedRun {
  int exitCode = -3;
  bool pageSeen = false;
  std::string caption, prompt, header, title, cancel;
  bool cancelEnabled = true;
  bool banner = false;
  std::vector<std::string> boxes;
  std::vector<bool> pageOpenAtBox;  // per box: a progress page was open beside it
};

// Answers each message box with `answer` (OK when it has no such button);
// `onPage` acts once on the progress page when it is first seen.
WatchedRun watchRun(Process& process, int answer, const std::function<void(HWND)>& onPage = nullptr) {
  WatchedRun run;
  const DWORD start = GetTickCount();
  while (process.running() && GetTickCount() - start < 60000) {
    const std::vector<HWND> windows = topLevelWindows(process.id());
    bool pageOpen = false;
    for (HWND window : windows)
      if (className(window) == L"#32770" && hasControl(window, IDC_PAGE_STATUS)) pageOpen = true;
    for (HWND window : windows) {
      if (className(window) != L"#32770") continue;
      if (hasControl(window, 0xFFFF)) {
        run.boxes.push_back(messageBoxText(window));
        run.pageOpenAtBox.push_back(pageOpen);
        if (!pressButton(window, answer)) pressButton(window, IDOK);
        waitUntilGone(window, 5000);
      } else if (hasControl(window, IDC_PAGE_STATUS) && !run.pageSeen) {
        run.pageSeen = true;
        run.caption = windowText1252(window);
        run.prompt = controlText1252(window, IDC_PAGE_PROMPT);
        run.header = controlText1252(window, IDC_PAGE_HEADER);
        run.title = controlText1252(window, IDC_PAGE_TITLE);
        run.cancel = controlText1252(window, IDC_PAGE_CANCEL);
        run.cancelEnabled = isEnabled(window, IDC_PAGE_CANCEL);
        run.banner = hasControl(window, IDC_PAGE_BANNER);
        if (onPage) onPage(window);
      }
    }
    Sleep(20);
  }
  run.exitCode = process.wait(1000);
  if (run.exitCode == -1) process.kill();
  return run;
}

class ProgressPageInTheUninstaller : public UninstallFixture {};

TEST_F(ProgressPageInTheUninstaller, ShowsTheBannerPageWithoutCancelAndClosesItBeforeTheEnd) {
  const std::string uninstaller = dataFolder + "\\uninstall.exe";
  ASSERT_TRUE(CopyFileW(runtimePath().c_str(), widenAscii(uninstaller).c_str(), FALSE));
  registerProduct(maskOf(SetupFlag::ProgressPage));
  const std::string file = makeFile("file.txt");
  // Uninstall.DAT keeps the texts the page shows with the others.
  writeUninstallData({file}, "~71\r\nRemoving the product\r\n~49\r\nStop\r\n");
  const std::wstring program = widenAscii(uninstaller);
  Process process;
  ASSERT_TRUE(process.start(program, L"\"" + program + L"\" /u:\"" + widenAscii(name) + L"\"", scratch.wide()));
  const WatchedRun run = watchRun(process, IDYES);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.boxes, (std::vector<std::string>{"Remove the product?", "The product was removed."}));
  ASSERT_TRUE(run.pageSeen) << "no progress page while uninstalling";
  EXPECT_EQ(run.caption, "Uninstall");
  EXPECT_TRUE(run.banner) << "the uninstaller's page has the banner style";
  EXPECT_EQ(run.header, "Header");
  EXPECT_EQ(run.title, "Uninstall");
  EXPECT_EQ(run.prompt, "Removing the product");
  EXPECT_EQ(run.cancel, "Stop");
  EXPECT_FALSE(run.cancelEnabled);
  ASSERT_EQ(run.pageOpenAtBox.size(), 2u);
  EXPECT_FALSE(run.pageOpenAtBox[0]) << "the page opens after the question";
  EXPECT_FALSE(run.pageOpenAtBox[1]) << "the page is closed before the end message";
  EXPECT_FALSE(pathExists(file));
}

TEST(ProgressPageInTheInstaller, AnAutomaticRunWithThePageInstallsAndEnds) {
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(R"(
[product]
name = "Progress Page Product"
version = "1.0"

[setup]
flags = ["progress-page", "compress-archive"]

[appearance]
progress-position = "center"

[build]
file-time = 2024-06-01T12:00:00

[[files]]
source = "one.txt"

[[files]]
source = "two.dat"
)",
                             {{"one.txt", "one"}, {"two.dat", std::string(200000, 'z')}}, error))
      << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  Process process;
  ASSERT_TRUE(process.start(scenario.installerPath(),
                            L"\"" + scenario.installerPath() + L"\" /a /d:\"" + widen(folder) + L"\"",
                            scenario.folder.wide()));
  const WatchedRun run = watchRun(process, IDOK);
  EXPECT_EQ(run.exitCode, 1) << "the installer always ends with 1";
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  EXPECT_EQ(readWholeFile(widen(folder + "\\one.txt")), "one");
  EXPECT_EQ(readWholeFile(widen(folder + "\\two.dat")), std::string(200000, 'z'));
  // In automatic mode the page may come and go between two looks; when it
  // was seen it carried the installer's texts.
  if (run.pageSeen) {
    EXPECT_EQ(run.cancel, "Cancel");
    EXPECT_TRUE(run.cancelEnabled);
  }
}

TEST(ProgressPageInTheInstaller, CancelAnsweredYesStopsTheInstallation) {
  Scenario scenario;
  std::string error;
  // Each stage's status stays five seconds: time for a person to press Cancel.
  ASSERT_TRUE(scenario.build(R"(
[product]
name = "Progress Cancel Product"
version = "1.0"

[setup]
flags = ["progress-page", "no-greeting-page", "compress-archive"]
status-pause = 5000

[build]
file-time = 2024-06-01T12:00:00

[[files]]
source = "one.txt"
)",
                             {{"one.txt", "one"}}, error))
      << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  Process process;
  ASSERT_TRUE(process.start(scenario.installerPath(),
                            L"\"" + scenario.installerPath() + L"\" /d:\"" + widen(folder) + L"\"",
                            scenario.folder.wide()));
  bool pressed = false;
  const WatchedRun run = watchRun(process, IDYES, [&](HWND page) { pressed = pressButton(page, IDC_PAGE_CANCEL); });
  ASSERT_TRUE(run.pageSeen) << "no progress page";
  EXPECT_TRUE(run.cancelEnabled);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(run.boxes, (std::vector<std::string>{"Do you want to stop the installation of Progress Cancel Product?",
                                                  "The installation of Progress Cancel Product was cancelled."}));
  ASSERT_EQ(run.pageOpenAtBox.size(), 2u);
  EXPECT_TRUE(run.pageOpenAtBox[0]) << "the question comes over the page";
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
