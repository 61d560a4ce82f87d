// The uninstaller as Windows starts it: a copy of palisade-setup.exe in the
// uninstall-data folder, run with /u:"name" and an exact command line, its
// message boxes answered as a user would.
#include <windows.h>

#include <gtest/gtest.h>

#include "payload/setup_names.h"
#include "win/uninstall_fixture.h"

namespace {

using namespace testsupport;

class UninstallProcess : public UninstallFixture {
 protected:
  void SetUp() override {
    UninstallFixture::SetUp();
    uninstaller = dataFolder + "\\uninstall.exe";
    ASSERT_TRUE(CopyFileW(runtimePath().c_str(), widenAscii(uninstaller).c_str(), FALSE));
  }

  // Starts the uninstaller and answers each message box with `answer` (IDOK
  // when the box has no such button); returns the exit code.
  int run(const std::wstring& arguments, int answer) {
    const std::wstring program = widenAscii(uninstaller);
    return runAnswering(program, L"\"" + program + L"\" " + arguments, scratch.wide(), answer, boxes);
  }

  // The batch that removes the uninstaller runs on its own after the
  // uninstaller's end.
  static testing::AssertionResult disappears(const std::string& path) {
    return waitUntil([&] { return !pathExists(path); }, path + " to be gone");
  }
  static testing::AssertionResult batchFinished() {
    return waitUntil([] { return !selfRemovalBatchExists(); }, "delunins.bat to delete itself");
  }

  std::string uninstaller;
  std::vector<std::string> boxes;
};

TEST_F(UninstallProcess, UnknownProductIsReportedAndTheBranchEndsWithZero) {
  EXPECT_EQ(run(L"/u:\"" + widenAscii(name) + L"\"", IDOK), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "No product named '" + name + "' is installed.");
}

TEST_F(UninstallProcess, NoToTheQuestionChangesNothing) {
  registerProduct(0);
  const std::string file = makeFile("file.txt");
  writeUninstallData({file});
  EXPECT_EQ(run(L"/u:\"" + widenAscii(name) + L"\"", IDNO), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Remove the product?");
  EXPECT_TRUE(pathExists(file));
  EXPECT_TRUE(pathExists(uninstallDataPath()));
  EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
}

TEST_F(UninstallProcess, YesRemovesTheProductThenTheUninstallerRemovesItself) {
  registerProduct(0);
  const std::string file = makeFile("bin\\file.txt");
  writeUninstallData({file, "~" + install + "\\bin"});
  EXPECT_EQ(run(L"/u:\"" + widenAscii(name) + L"\"", IDYES), 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Remove the product?", "The product was removed."}));
  EXPECT_FALSE(pathExists(file));
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
  EXPECT_TRUE(disappears(uninstaller)) << "delunins.bat deletes the uninstaller";
  EXPECT_TRUE(disappears(dataFolder)) << "and its now empty folder";
  EXPECT_TRUE(disappears(install)) << "and the empty installation folder";
  EXPECT_TRUE(batchFinished()) << "and at last itself";
  EXPECT_FALSE(pathExists(restartRecord)) << "no restart without setup flags bit 45";
}

// The self-removal batch under its old fixed name in the temporary folder
// could be planted beforehand (a link to another's file, which a write
// through the name would change), and a temporary folder with "&" in its
// path cut the unquoted command line in two, running "tmp" beside it. The
// batch now goes into a private folder of a random name, in the system's
// temporary folder (the user's programs without administrator rights could
// rename a folder in the user's one after the uninstaller's end), and
// removes it.
TEST_F(UninstallProcess, ThePlantedSelfRemovalBatchIsNotUsedAndAPathWithAnAmpersandStaysWhole) {
  ASSERT_TRUE(batchFinished());
  registerProduct(0);
  writeUninstallData({makeFile("file.txt")});
  const std::string temp = scratch.path() + "\\tmp&dir";
  ASSERT_TRUE(CreateDirectoryA(temp.c_str(), nullptr));
  ASSERT_TRUE(plantLink(temp + "\\delunins.bat", scratch.path() + "\\victim.txt"));
  ASSERT_TRUE(writeWholeFile(widenAscii(scratch.path() + "\\tmp.bat"), "echo planted>\"%~dp0planted.txt\"\r\n"));
  {
    TemporaryFolderAs temporary(widenAscii(temp));
    EXPECT_EQ(run(L"/a /u:\"" + widenAscii(name) + L"\"", IDYES), 0);
    EXPECT_TRUE(disappears(uninstaller)) << "delunins.bat deletes the uninstaller";
    EXPECT_TRUE(batchFinished()) << "and itself with its folder";
    EXPECT_EQ(selfRemovalBatch().rfind(systemTemporaryFolder() + L"PalisadeBatch-", 0), 0u);
  }
  EXPECT_FALSE(pathExists(install)) << "the emptied installation folder goes";
  EXPECT_FALSE(pathExists(scratch.path() + "\\planted.txt")) << "a planted batch ran";
  EXPECT_EQ(readWholeFile(widenAscii(scratch.path() + "\\victim.txt")), "victim") << "written through the planted name";
  EXPECT_TRUE(pathExists(temp + "\\delunins.bat")) << "the planted name is left alone";
}

TEST_F(UninstallProcess, FailuresAreShownAndTheUninstallerStays) {
  // An earlier test's batch would hide whether this run started one.
  ASSERT_TRUE(batchFinished());
  registerProduct(0);
  const std::string locked = makeFile("locked.txt");
  writeUninstallData({locked});
  HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run(L"/u:\"" + widenAscii(name) + L"\"", IDYES), 0);
  CloseHandle(lock);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Uninstallation failed:\r\nCould not delete: " + locked + "\r\n");
  EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
  // A self-removal writes its batch before the uninstaller ends, and the
  // batch deletes the uninstaller before itself: with no batch and the
  // uninstaller still there, none was started, however late this looks.
  EXPECT_FALSE(selfRemovalBatchExists()) << "no self-removal after a partial run";
  EXPECT_TRUE(pathExists(uninstaller)) << "no self-removal after a partial run";
}

TEST_F(UninstallProcess, QuietUninstallAsksNothing) {
  registerProduct(0);
  const std::string file = makeFile("file.txt");
  writeUninstallData({file});
  EXPECT_EQ(run(L"/a /u:\"" + widenAscii(name) + L"\"", IDNO), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_FALSE(pathExists(file));
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
  EXPECT_TRUE(disappears(uninstaller));
  EXPECT_TRUE(batchFinished());
}

// The uninstaller paints the installer's background window from the values
// the installation stored, and asks its question over it; setup flags bit 29
// leaves it out.
TEST_F(UninstallProcess, TheQuestionComesOverTheBackgroundWindow) {
  for (const unsigned long long flags : {uint64_t{0}, palisade::maskOf(palisade::SetupFlag::NoBackgroundWindow)}) {
    SCOPED_TRACE(testing::Message() << "setup flags " << flags);
    registerProduct(flags);
    setKeyText("TaskbarText", "Removing Test Product");
    writeUninstallData({});
    const std::wstring program = widenAscii(uninstaller);
    Process process;
    ASSERT_TRUE(process.start(program, L"\"" + program + L"\" /u:\"" + widenAscii(name) + L"\"", scratch.wide()));
    HWND box = waitForDialog(process.id(), 20000);
    ASSERT_NE(box, nullptr);
    HWND background = nullptr;
    for (HWND window : topLevelWindows(process.id(), true))
      if (className(window) == L"Palisade Window Class") background = window;
    if (flags == 0) {
      ASSERT_NE(background, nullptr);
      EXPECT_EQ(windowText1252(background), "Removing Test Product");
      EXPECT_EQ(GetWindow(box, GW_OWNER), background);
      EXPECT_TRUE(IsWindowVisible(background));
      // Without setup flags bit 40 the window covers the work area.
      RECT area, rect;
      ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
      ASSERT_TRUE(GetWindowRect(background, &rect));
      EXPECT_EQ(rect.right - rect.left, area.right - area.left + 1);
      EXPECT_EQ(rect.bottom - rect.top, area.bottom - area.top + 1);
    } else {
      EXPECT_EQ(background, nullptr);
      EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    }
    EXPECT_TRUE(pressButton(box, IDNO));
    EXPECT_EQ(process.wait(20000), 1);
  }
}

}  // namespace
