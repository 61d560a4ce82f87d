// Uninstallations that nobody else can steer: a product whose name holds
// double quotes is removed through its registered command like any other,
// and a folder of the installation that someone replaced by a link to a
// folder elsewhere never leads the uninstaller there.
#include <windows.h>

#include <gtest/gtest.h>

#include "win/host_command.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/uninstall_fixture.h"
#include "win/uninstall_snapshot.h"

using namespace testsupport;

namespace {

const char* const kProduct = R"(
[product]
name = 'NAME'
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller" FLAGS]
options = ["uninstaller-without-payload"]
uninstall-data-folder = "Uninstall"
uninstaller-name = "uninstall.exe"

[[files]]
source = "readme.txt"

[[files]]
source = "sub/a.txt"
name = "sub/a.txt"

[[files]]
source = "sub/b.txt"
name = "sub/b.txt"

[[files]]
source = "bin/tool.dat"
name = "bin/tool.dat"
)";

const Scenario::Contents kContents = {
    {"readme.txt", "Read me first.\r\n"},
    {"sub/a.txt", "the product's a"},
    {"sub/b.txt", "the product's b"},
    {"bin/tool.dat", std::string(20000, 't')},
};

class UninstallHostileScenario : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    install = "C:\\PalisadeHostileScenario-" + tag;
    uninstaller = install + "\\Uninstall\\uninstall.exe";
    outside = "C:\\PalisadeHostileTarget-" + tag;
  }
  void TearDown() override {
    // The link first: a removal of the tree would follow it.
    const std::string link = unixPath(widen(install));
    if (!link.empty()) hostCommand(scenario.folder.wide(), "rm -f '" + link + "/sub'");
    ScratchFolder::removeTree(widen(install));
    ScratchFolder::removeTree(widen(outside));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
  }

  MachineSnapshot picture() {
    MachineSnapshot snapshot;
    snapshot.skipped = {scenario.folder.wide()};
    snapshot.takeFiles();
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kUninstallBase);
    return snapshot;
  }

  void buildAndInstall(const std::string& product, const std::string& flags, const std::string& more = "") {
    keyPath = std::string(kUninstallBase) + "\\" + product;
    std::string manifest = kProduct + more;
    manifest.replace(manifest.find("NAME"), 4, product);
    manifest.replace(manifest.find(" FLAGS"), 6, flags);
    std::string error;
    ASSERT_TRUE(scenario.build(manifest, kContents, error)) << error;
    ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(install) + L"\""), 1);
    ASSERT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
    ASSERT_TRUE(pathExists(uninstaller)) << "no uninstaller at " << uninstaller;
  }

  // Runs the command that the Uninstall key holds under `valueName`, exactly
  // as Windows starts it, answering each box with Yes or OK.
  int runRegistered(const char* valueName) {
    const std::string command = registryText(HKEY_LOCAL_MACHINE, keyPath, valueName);
    return runCommandAnswering(command, scenario.folder.wide(), IDYES, dialogs);
  }

  Scenario scenario;
  std::string tag, install, uninstaller, outside, keyPath;
  std::vector<std::string> dialogs;
};

// The name comes back whole from the registered command: the product it
// names is the one removed, and a quote in it starts no switch of its own.
TEST_F(UninstallHostileScenario, AProductNameWithQuotesUninstallsThroughItsCommand) {
  const MachineSnapshot before = picture();
  const std::string product = "Hostile \"Quoted\" /d:\"Elsewhere " + tag + "\"";
  buildAndInstall(product, "");
  ASSERT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath)) << keyPath;

  EXPECT_EQ(runRegistered("UninstallString"), 0);
  ASSERT_EQ(dialogs.size(), 2u) << "the question and the end message";
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
  EXPECT_TRUE(waitUntil([&] { return !pathExists(uninstaller) && !pathExists(install) && !selfRemovalBatchExists(); },
                        "delunins.bat to remove the uninstaller, the installation folder and itself"));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

// Between the installation and the uninstallation a subfolder is replaced by
// a link to a folder elsewhere that holds files of the same names. Under
// Wine the link is a Unix symbolic link, which Wine reports as a reparse
// point and follows even when asked to open the link itself.
TEST_F(UninstallHostileScenario, AFolderReplacedByALinkLeavesTheTargetsFilesAlone) {
  const struct {
    const char* how;
    const char* flags;
    const char* more;
  } cases[] = {
      {"the product's files and folders", "", ""},
      {"the uninstaller deletes the installation folder", ", \"uninstaller-deletes-folder\"", ""},
      {"a conditional deletion of the uninstaller", "",
       "\n[[deletions]]\npath = 'sub\\*.txt'\nflags = [\"uninstall\"]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    buildAndInstall("Hostile Link " + tag, c.flags, c.more);
    ASSERT_TRUE(CreateDirectoryW(widen(outside).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(writeWholeFile(widen(outside + "\\a.txt"), "someone else's a"));
    ASSERT_TRUE(writeWholeFile(widen(outside + "\\b.txt"), "someone else's b"));
    ScratchFolder::removeTree(widen(install + "\\sub"));
    ASSERT_FALSE(pathExists(install + "\\sub"));
    const std::string target = unixPath(widen(outside));
    const std::string folder = unixPath(widen(install));
    ASSERT_FALSE(target.empty() || folder.empty()) << "no Unix path for the folders (not under Wine?)";
    ASSERT_TRUE(hostCommand(scenario.folder.wide(), "ln -s '" + target + "' '" + folder + "/sub'"));
    const DWORD attributes = GetFileAttributesW(widen(install + "\\sub").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT) << "attributes " << attributes;
    ASSERT_EQ(readWholeFile(widen(install + "\\sub\\a.txt")), "someone else's a") << "the link leads outside";

    EXPECT_EQ(runRegistered("UninstallString"), 0);
    EXPECT_EQ(readWholeFile(widen(outside + "\\a.txt")), "someone else's a");
    EXPECT_EQ(readWholeFile(widen(outside + "\\b.txt")), "someone else's b");
    EXPECT_FALSE(pathExists(install + "\\readme.txt"));
    EXPECT_FALSE(pathExists(install + "\\bin"));
    if (pathExists(install + "\\sub")) {
      // The link stays (Wine cannot remove it through the system): the run
      // names what it did not follow and keeps the product registered.
      std::string shown;
      for (const std::string& text : dialogs) shown += text + "\n";
      EXPECT_NE(shown.find(install + "\\sub\\a.txt"), std::string::npos) << shown;
      EXPECT_NE(shown.find(install + "\\sub\\b.txt"), std::string::npos) << shown;
      EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
    }
    TearDown();
  }
}

}  // namespace
