// The notification at the end of a run, seen by a server of the test on
// 127.0.0.1: the installer asks for the address of its kind of installation
// with its version in it, the uninstaller for NotifyURL after a removal, and
// a server that never answers delays the end of a run only within the
// request's time limits.
#include <gtest/gtest.h>

#include "win/scenario.h"
#include "win/support/loopback_server.h"
#include "win/uninstall_fixture.h"

using namespace testsupport;
using Answer = LoopbackServer::Answer;

namespace {

const char* const kProduct = R"(
[product]
name = "Notification Scenario @"
version = "4.2 rc"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "compress-archive"]
options = ["uninstaller-without-payload"]
uninstall-data-folder = "Uninstall"
uninstaller-name = "uninstall.exe"

[texts]
url-after-install = "URL/new?v=%version%"
url-after-reinstall = "URL/again?v=%VERSION%"
url-after-upgrade = "URL/up"

[build]
file-time = 2024-06-01T12:00:00

[[files]]
source = "readme.txt"
)";

class NotificationScenario : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    folder = narrow1252(scenario.folder.wide()) + "\\Product";
    keyPath = std::string(kUninstallBase) + "\\Notification Scenario " + tag;
  }
  void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str()); }

  void build(const LoopbackServer& server) {
    std::string manifest = tagged(kProduct, tag);
    for (size_t at = manifest.find("URL/"); at != std::string::npos; at = manifest.find("URL/", at))
      manifest.replace(at, 4, server.url("/"));
    std::string error;
    ASSERT_TRUE(scenario.build(manifest, {{"readme.txt", "read me"}}, error)) << error;
  }
  int install() { return scenario.run(L"/a /d:\"" + widen(folder) + L"\""); }

  Scenario scenario;
  std::string tag;
  std::string folder;
  std::string keyPath;
};

TEST_F(NotificationScenario, TheAddressOfTheKindOfInstallationWithTheVersion) {
  LoopbackServer server([](const LoopbackServer::Request&, int) { return Answer::status(200, "", "thanks"); });
  ASSERT_TRUE(server.listening());
  build(server);
  ASSERT_EQ(install(), 1);
  ASSERT_TRUE(server.waitForRequests(1, 10000));
  // Installed again over itself, automatic mode compares no versions: the
  // reinstallation's address.
  ASSERT_EQ(install(), 1);
  ASSERT_TRUE(server.waitForRequests(2, 10000));
  Sleep(300);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/new?v=4.2%20rc");
  EXPECT_EQ(requests[1].target, "/again?v=4.2%20rc");
  for (const auto& request : requests) EXPECT_EQ(request.header("User-Agent"), "Palisade Setup");
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
}

TEST_F(NotificationScenario, AServerThatNeverAnswersDoesNotKeepTheInstallerRunning) {
  // Every connection is held open in silence for longer than the request's
  // time limits and the installer's own end together.
  LoopbackServer server([](const LoopbackServer::Request&, int) { return Answer::silence(100000); });
  ASSERT_TRUE(server.listening());
  build(server);
  // The run's own bound (two minutes) would end a hung installer with -1.
  EXPECT_EQ(install(), 1);
  EXPECT_EQ(server.finishedAnswers(), 0);
  const auto requests = server.requests();
  ASSERT_GE(requests.size(), 2u) << "WinINet's request and the own client's after it";
  EXPECT_EQ(requests.front().header("User-Agent"), "Palisade Setup");
  EXPECT_EQ(requests.back().header("User-Agent"), "Halyard 13.0");
  for (const auto& request : requests) EXPECT_EQ(request.target, "/new?v=4.2%20rc");
  EXPECT_TRUE(GetFileAttributesA((folder + "\\readme.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
      << "the installation itself went on";
}

class UninstallNotification : public UninstallFixture {
 protected:
  void SetUp() override {
    UninstallFixture::SetUp();
    uninstaller = dataFolder + "\\uninstall.exe";
    ASSERT_TRUE(CopyFileW(runtimePath().c_str(), widenAscii(uninstaller).c_str(), FALSE));
  }
  int run(int answer) {
    const std::wstring program = widenAscii(uninstaller);
    return runAnswering(program, L"\"" + program + L"\" /u:\"" + widenAscii(name) + L"\"", scratch.wide(), answer,
                        boxes);
  }
  std::string uninstaller;
  std::vector<std::string> boxes;
};

TEST_F(UninstallNotification, NotifyUrlIsRequestedAfterARemovalOnly) {
  LoopbackServer server([](const LoopbackServer::Request&, int) { return Answer::status(200); });
  ASSERT_TRUE(server.listening());
  registerProduct(0);
  setKeyText("DisplayVersion", "5.0/final");
  setKeyText("NotifyURL", server.url("/removed?v=%version%"));
  writeUninstallData({makeFile("file.txt")});

  EXPECT_EQ(run(IDNO), 1);  // the question answered No: nothing removed, nobody told
  EXPECT_EQ(run(IDYES), 0);
  ASSERT_TRUE(server.waitForRequests(1, 10000));
  Sleep(300);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/removed?v=5.0%2Ffinal");
  EXPECT_TRUE(waitUntil([] { return !selfRemovalBatchExists(); }, "delunins.bat to delete itself"));
}

}  // namespace
