// An installer with batches and shortcuts, built from a manifest and run
// with /a: the batches' effects and captured output in Install.LOG, and the
// links read back through the shell. The links go to the prefix's start
// menu and a folder inside the installation; the test removes them again.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/shortcut_read_back.h"

using namespace testsupport;

namespace {

const char* const kProduct = R"(
[product]
name = "Batch Link Product"
version = "3.1"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "write-log", "detailed-log", "pre-install-batch-hidden",
         "uninstaller-start-menu-link", "uninstaller-link-in-data-folder"]
options = ["capture-pre-install-batch", "capture-post-install-batch"]
uninstall-data-folder = "Uninstall"
start-menu-folder = "Palisade Tests\\Batch Link"

[batches]
pre-install = "echo pre %ProductName% %Version%\r\npause\r\necho pre>pre.txt"
post-install = "echo post sees\r\ndir /b tool.txt"
exit = "echo exit>exit.txt"

[[files]]
source = "tool.txt"

[[shortcuts]]
target = "%InstallDir%\\tool.txt"
caption = "Tools\\Tool"
arguments = "-x"
start-menu = true
folder = "%InstallDir%\\Links"
show = "maximized"
)";

const Scenario::Contents kContents = {{"tool.txt", "the tool\r\n"}};

std::string programsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return narrow1252(buffer);
}

// The start-menu folder of the product, removed when the test ends.
struct StartMenuGuard {
  std::string folder = programsFolder() + "\\Palisade Tests";
  ~StartMenuGuard() { ScratchFolder::removeTree(widen(folder)); }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ShortcutBatchScenario, BatchesRunAndLinksAreMade) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  SavedRegistryValue productKey(HKEY_LOCAL_MACHINE,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Batch Link Product",
                                "DisplayName");
  StartMenuGuard startMenu;
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kProduct, kContents, error)) << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\" /b1:\"echo added>b1.txt\""), 1);
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();

  // The batches ran in the installation folder; the hidden pre-installation
  // batch lost its pause, and the /b1 commands followed it.
  EXPECT_EQ(readWholeFile(widen(folder + "\\pre.txt")), "pre\r\n");
  EXPECT_EQ(readWholeFile(widen(folder + "\\b1.txt")), "added\r\n");
  EXPECT_EQ(readWholeFile(widen(folder + "\\exit.txt")), "exit\r\n");
  EXPECT_EQ(GetFileAttributesW(widen(folder + "\\SETUPBAT.BAT").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(widen(folder + "\\hx_batch.log").c_str()), INVALID_FILE_ATTRIBUTES);

  const std::string menu = programsFolder() + "\\Palisade Tests\\Batch Link";
  const std::string log = readWholeFile(widen(folder + "\\Uninstall\\Install.LOG"));
  EXPECT_TRUE(contains(log, "\r\nRunning Pre-Installation Batch...\r\npre Batch Link Product 3.1\r\n\r\n")) << log;
  EXPECT_TRUE(contains(log, "\r\nRunning Post-Installation Batch...\r\npost sees\r\ntool.txt\r\n\r\n")) << log;
  EXPECT_TRUE(contains(log, "Start Menu Shortcut(Tools\\Tool) >>> " + menu + "\\Tools\\Tool.LNK\r\n")) << log;
  EXPECT_TRUE(contains(log, "Shortcut(Tools\\Tool) >>> " + folder + "\\Links\\Tools\\Tool.LNK\r\n")) << log;
  EXPECT_TRUE(contains(log, "Uninstaller Shortcut >>> " + menu + "\\")) << log;
  EXPECT_TRUE(contains(log, "Uninstaller Shortcut >>> " + folder + "\\Uninstall\\")) << log;

  for (const std::string& path : {menu + "\\Tools\\Tool.LNK", folder + "\\Links\\Tools\\Tool.LNK"}) {
    SCOPED_TRACE(path);
    const LinkFields link = readLink(path);
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.target, folder + "\\tool.txt");
    EXPECT_EQ(link.arguments, "-x");
    EXPECT_EQ(link.workingFolder, folder);
    EXPECT_EQ(link.showCommand, SW_SHOWMAXIMIZED);
  }

  // The links and their folders are in the removal list of Uninstall.DAT.
  const std::string data = readWholeFile(widen(folder + "\\Uninstall\\Uninstall.DAT"));
  EXPECT_TRUE(contains(data, menu + "\\Tools\\Tool.LNK\r\n~" + menu + "\\Tools\r\n")) << data;
  EXPECT_TRUE(contains(data, folder + "\\Links\\Tools\\Tool.LNK\r\n~" + folder + "\\Links\\Tools\r\n")) << data;
  CoUninitialize();
}

}  // namespace
