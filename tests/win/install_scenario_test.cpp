// Installers built from manifests and run with /a: what lands on the
// machine, Install.LOG and Uninstall.DAT, and the exit code.
#include <gtest/gtest.h>

#include <regex>

#include "win/registry_guard.h"
#include "win/scenario.h"

using namespace testsupport;

namespace {

const char* const kProduct = R"(
[product]
name = "Scenario Product"
version = "2.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive", "verify-checksums"]
options = ["uninstaller-without-payload"]
uninstall-data-folder = "Uninstall"
uninstaller-name = "uninstall.exe"

[build]
file-time = 2024-06-01T12:00:00

[[files]]
source = "readme.txt"

[[files]]
source = "bin/tool.dat"
name = "bin/tool.dat"

[[files]]
source = "deep/a/b/c.txt"
name = "deep/a/b/c.txt"
attributes = ["read-only"]
)";

const Scenario::Contents kContents = {
    {"readme.txt", "Read me first.\r\n"},
    {"bin/tool.dat", std::string(70000, 'x') + "end"},
    {"deep/a/b/c.txt", "deep file"},
};

std::string installFolderOf(const Scenario& scenario) { return narrow1252(scenario.folder.wide()) + "\\Product"; }

std::wstring wide(const std::string& text) { return widen(text); }

// The product's Uninstall key, removed again when the test ends.
struct ProductKey : SavedRegistryValue {
  ProductKey()
      : SavedRegistryValue(HKEY_LOCAL_MACHINE,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Scenario Product", "DisplayName") {}
};

TEST(InstallScenario, InstallsFilesWritesLogAndUninstallData) {
  ProductKey productKey;
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kProduct, kContents, error)) << error;
  const std::string folder = installFolderOf(scenario);
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();

  for (const auto& [name, bytes] : kContents) {
    std::string path = folder + "\\" + name;
    for (char& c : path) if (c == '/') c = '\\';
    EXPECT_EQ(readWholeFile(wide(path)), bytes) << path;
  }
  const DWORD attributes = GetFileAttributesW(wide(folder + "\\deep\\a\\b\\c.txt").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);

  const std::string log = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  const std::regex header(
      "Installation log for: Scenario Product\r\n"
      "Install date: [0-9]{1,2}-[A-Z][a-z]{2}-[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}[ap]\r\n"
      "Install type: New\r\n"
      "Install location: " + std::regex_replace(folder, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") + "\r\n"
      "Installer version: 26\\.1\r\n"
      "Product version: 2\\.0\r\n"
      "Operating system: [^\r\n]+\r\n\r\n");
  EXPECT_TRUE(std::regex_search(log, header, std::regex_constants::match_continuous)) << log;
  EXPECT_EQ(log.find("*** FAILURE SUMMARY ***"), std::string::npos) << log;

  const std::string data = readWholeFile(wide(folder + "\\Uninstall\\Uninstall.DAT"));
  EXPECT_NE(data.find(folder + "\\readme.txt\r\n"), std::string::npos) << data;
  EXPECT_NE(data.find("~" + folder + "\\deep\\a\\b\r\n"), std::string::npos) << data;
}

TEST(InstallScenario, SecondInstallationAppendsToTheLog) {
  ProductKey productKey;
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kProduct, kContents, error)) << error;
  const std::string folder = installFolderOf(scenario);
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  const std::string first = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  const std::string both = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  ASSERT_EQ(both.compare(0, first.size(), first), 0);
  EXPECT_EQ(both.compare(first.size(), 52, "\r\n\r\n**********************************************\r\n"), 0)
      << both.substr(first.size());
  EXPECT_NE(both.find("Installation log for: Scenario Product", first.size()), std::string::npos);
}

}  // namespace
