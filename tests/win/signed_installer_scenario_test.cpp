// A signed installer as a publisher ships it: built, signed with a throwaway
// certificate by the host's osslsigncode and verified (Wine starts Unix
// programs too), then installed with the archive read in place
// and read from the file, each with and without the checksums verified, and
// removed again through its registered command. The uninstaller it writes
// carries no signature, and the machine afterwards is the machine before.
#include <windows.h>

#include <gtest/gtest.h>

#include "payload/pe_image.h"
#include "win/host_command.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/uninstall_fixture.h"
#include "win/uninstall_snapshot.h"

using namespace testsupport;

namespace {

const char* const kProduct = R"(
[product]
name = "Signed Scenario @"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "compress-archive" FLAGS]
options = ["uninstaller-without-payload"]
archive-source = "SOURCE"
uninstall-data-folder = "Uninstall"
uninstaller-name = "uninstall.exe"

[[files]]
source = "readme.txt"

[[files]]
source = "bin/tool.dat"
name = "bin/tool.dat"
)";

const Scenario::Contents kContents = {
    {"readme.txt", "Read me first.\r\n"},
    {"bin/tool.dat", std::string(60000, 's') + "end"},
};

class SignedInstallerScenario : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    keyPath = std::string(kUninstallBase) + "\\Signed Scenario " + tag;
    install = "C:\\PalisadeSignedScenario-" + tag;
  }
  void TearDown() override {
    ScratchFolder::removeTree(widen(install));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
  }

  static testing::AssertionResult host(const Scenario& scenario, const std::string& command) {
    return hostCommand(scenario.folder.wide(), command, "(./run deps installs osslsigncode and openssl)");
  }

  static MachineSnapshot picture(const Scenario& scenario) {
    MachineSnapshot snapshot;
    snapshot.skipped = {scenario.folder.wide()};
    snapshot.takeFiles();
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kUninstallBase);
    return snapshot;
  }

  std::string tag;
  std::string keyPath;
  std::string install;
};

TEST_F(SignedInstallerScenario, InstallsFromImageAndFileWithAndWithoutChecksumsAndUninstalls) {
  const std::string uninstaller = install + "\\Uninstall\\uninstall.exe";
  for (const char* source : {"image", "file"}) {
    for (bool verify : {false, true}) {
      SCOPED_TRACE(std::string(source) + (verify ? ", checksums verified" : ", checksums not verified"));
      // A fresh folder for each installer, so that no file is replaced by
      // another of the same name between runs.
      Scenario scenario;
      ASSERT_TRUE(host(scenario, "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                                 "-subj /CN=Palisade-Test-Publisher -keyout key.pem -out cert.pem"));
      std::string manifest = tagged(kProduct, tag);
      manifest.replace(manifest.find(" FLAGS"), 6, verify ? ", \"verify-checksums\"" : "");
      manifest.replace(manifest.find("SOURCE"), 6, source);
      std::string error;
      ASSERT_TRUE(scenario.build(manifest, kContents, error)) << error;
      const std::wstring signedPath = scenario.folder.wide() + L"\\signed.exe";
      DeleteFileW(signedPath.c_str());
      ASSERT_TRUE(host(scenario, "/usr/bin/osslsigncode sign -certs cert.pem -key key.pem -n Signed-Scenario -in setup.exe -out signed.exe"));
      ASSERT_TRUE(host(scenario, "/usr/bin/osslsigncode verify -CAfile cert.pem -in signed.exe"));
      ASSERT_TRUE(MoveFileExW(signedPath.c_str(), scenario.installerPath().c_str(), MOVEFILE_REPLACE_EXISTING));
      const palisade::String installer = readWholeFile(scenario.installerPath());
      const uint16_t peOffset = static_cast<uint16_t>(static_cast<uint8_t>(installer.at(60)) |
                                                      (static_cast<uint8_t>(installer.at(61)) << 8));
      const palisade::CertificateEntry signature = palisade::certificateEntry(installer, peOffset);
      ASSERT_TRUE(signature.present()) << "osslsigncode left no certificate-table entry";

      const MachineSnapshot before = picture(scenario);
      ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(install) + L"\""), 1);
      ASSERT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
      for (const auto& [name, bytes] : kContents) {
        std::string path = install + "\\" + name;
        for (char& c : path) if (c == '/') c = '\\';
        EXPECT_EQ(readWholeFile(widen(path)), bytes) << path;
      }
      // The uninstaller is the executable without payload and signature: it
      // ends before the signature began and no entry points to one.
      const palisade::String written = readWholeFile(widen(uninstaller));
      ASSERT_FALSE(written.empty()) << "no uninstaller at " << uninstaller;
      EXPECT_LT(written.size(), signature.offset);
      const palisade::CertificateEntry left = palisade::certificateEntry(written, peOffset);
      EXPECT_GT(left.entryOffset, 0);
      EXPECT_FALSE(left.present()) << "the uninstaller points to a signature at " << left.offset;

      std::vector<std::string> dialogs;
      const std::string command = registryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString");
      ASSERT_EQ(command.rfind("\"" + uninstaller + "\"", 0), 0u) << command;
      EXPECT_EQ(runAnswering(widen(uninstaller), widen(command), scenario.folder.wide(), IDYES, dialogs), 0);
      EXPECT_TRUE(dialogs.empty()) << dialogs.front();
      EXPECT_TRUE(waitUntil([&] { return !pathExists(uninstaller) && !pathExists(install) && !selfRemovalBatchExists(); },
                            "delunins.bat to remove the uninstaller, the installation folder and itself"));
      EXPECT_EQ(MachineSnapshot::difference(before, picture(scenario)), "");
    }
  }
}

}  // namespace
