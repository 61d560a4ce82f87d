// Programs to close, against real windows: one of another process (this test
// program started in its window-helper mode) and one of this process.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "payload/english_strings.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/programs_to_close.h"
#include "win/support/process.h"

namespace {

using palisade::InstallState;
using palisade::ProgramToClose;
using testsupport::Process;

ProgramToClose program(const char* windowClass, const char* title, uint8_t phases, uint8_t mode) {
  ProgramToClose entry;
  entry.windowClass = windowClass;
  entry.windowTitle = title;
  entry.displayName = "Report Viewer";
  entry.closeMode = mode;
  entry.phases = phases;
  return entry;
}

// Starts the window helper and waits for its window.
HWND startHelper(Process& helper, const wchar_t* className, const wchar_t* title) {
  std::wstring self = testsupport::buildFolder() + L"\\win_tests.exe";
  std::wstring line = L"\"" + self + L"\" --window-helper " + className + L" \"" + title + L"\"";
  if (!helper.start(self, line)) {
    ADD_FAILURE() << helper.error();
    return nullptr;
  }
  return testsupport::waitForWindow(
      helper.id(), [&](HWND window) { return testsupport::className(window) == className; }, 10000);
}

class ProgramsToCloseWin : public testing::Test {
 protected:
  void SetUp() override { state_.setup.languages = palisade::englishLanguageTable(); }
  InstallState state_;
};

TEST_F(ProgramsToCloseWin, Action0PostsCloseToTheMatchingWindowOfTheRightPass) {
  Process helper;
  HWND window = startHelper(helper, L"PalisadeViewer", L"Annual Report - Viewer");
  ASSERT_NE(window, nullptr);
  state_.setup.programsToClose = {
      program("PalisadeViewer", "", palisade::kCloseInUninstallerFirst, 1),  // uninstalling only
      program("", "*report", palisade::kCloseInInstaller, 1),               // case differs: no match
      program("PalisadeViewer", "*Report", palisade::kCloseInInstaller, 0),
  };

  // The uninstaller's second pass has no entry for it: the window stays.
  palisade::closePrograms(state_, palisade::kCloseInUninstallerSecond);
  EXPECT_EQ(helper.wait(500), -1) << "the helper ended in a pass without a matching entry";
  EXPECT_TRUE(IsWindow(window));

  // The installer's pass: WM_CLOSE, so the helper's window is destroyed (exit 3).
  palisade::closePrograms(state_, palisade::kCloseInInstaller);
  EXPECT_EQ(helper.wait(10000), 3);
}

TEST_F(ProgramsToCloseWin, Action1PostsQuit) {
  Process helper;
  ASSERT_NE(startHelper(helper, L"PalisadeViewer", L"Annual Report - Viewer"), nullptr);
  state_.setup.programsToClose = {program("PalisadeViewer", "", palisade::kCloseInInstaller, 1)};
  palisade::closePrograms(state_, palisade::kCloseInInstaller);
  // WM_QUIT ends the message loop without destroying the window: exit code 0.
  EXPECT_EQ(helper.wait(10000), 0);
}

TEST_F(ProgramsToCloseWin, OwnWindowsAreSkipped) {
  HWND own = CreateWindowExA(0, "STATIC", "Annual Report - Viewer", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(own, nullptr);
  state_.setup.programsToClose = {program("Static", "*Report", palisade::kCloseInInstaller, 0)};
  palisade::closePrograms(state_, palisade::kCloseInInstaller);
  MSG message;
  bool closeWaiting = PeekMessageA(&message, own, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != 0;
  EXPECT_FALSE(closeWaiting);
  EXPECT_TRUE(IsWindow(own));
  DestroyWindow(own);
}

// The question's template comes from the payload: only its first %s gets the
// program's name, and conversions without an argument stay as they are.
TEST_F(ProgramsToCloseWin, Action2AsksAgainUntilTheProgramIsClosed) {
  Process helper;
  HWND window = startHelper(helper, L"PalisadeViewer", L"Annual Report - Viewer");
  ASSERT_NE(window, nullptr);
  state_.setup.programsToClose = {program("PalisadeViewer", "", palisade::kCloseInInstaller, 2)};
  state_.setup.languages.strings[static_cast<size_t>(palisade::TextCode::ProgramStillRunning)][0] =
      "%s is running (%s, %d, 100%%). Please close it, then click Retry.";

  // A second thread answers the questions: Retry while the program is open,
  // then closes the program and answers Retry once more.
  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::thread answerer([&] {
    for (int question = 0; question < 2; ++question) {
      HWND box = testsupport::waitForDialog(GetCurrentProcessId(), 10000);
      if (!box) return;
      texts.push_back(testsupport::messageBoxText(box));
      captions.push_back(testsupport::windowText1252(box));
      if (question == 1) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        helper.wait(10000);
      }
      testsupport::pressButton(box, IDRETRY);
      for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
    }
  });
  palisade::closePrograms(state_, palisade::kCloseInInstaller);
  answerer.join();
  ASSERT_EQ(texts.size(), 2u);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], "Report Viewer is running (%s, %d, 100%). Please close it, then click Retry.");
    EXPECT_EQ(captions[i], palisade::languageString(state_, palisade::TextCode::WizardCaption));
  }
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
