// Installers made by an older builder still install with this runtime: the
// payload of each (its setup data and archive, byte for byte) is put on the
// runtime next to the tests and installed with /a.
#include <gtest/gtest.h>

#include "builder/inspect.h"
#include "common/older_installers.h"
#include "payload/pe_image.h"
#include "win/scenario.h"

using namespace testsupport;

namespace {

TEST(OlderInstallers, InstallWithThisRuntime) {
  for (const char* name : palisade::testing::kOlderInstallers) {
    SCOPED_TRACE(name);
    Scenario scenario;
    const std::string old = readWholeFile(buildFolder() + L"\\fixtures\\older-" + widen(name));
    ASSERT_FALSE(old.empty());
    const palisade::builder::Inspection inspection = palisade::builder::inspectInstaller(old);
    ASSERT_TRUE(inspection.ok()) << palisade::builder::formatInspection(inspection);
    // Only the payload's executable-checksum word changes: it covers the
    // runtime that carries the payload.
    const std::string payload = old.substr(inspection.location.rawOffset, inspection.header.payloadLength);
    palisade::String installer;
    palisade::String error;
    ASSERT_TRUE(palisade::appendSetupSection(readWholeFile(scenario.runtimeFile), payload, installer, error)) << error;
    ASSERT_TRUE(writeWholeFile(scenario.installerPath(), std::string(installer.data(), installer.size())));

    const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
    ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\""), 1);
    EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
    for (const auto& [path, bytes] : palisade::testing::olderInstallerFiles()) {
      std::string file = folder + "\\" + path;
      for (char& c : file) if (c == '/') c = '\\';
      EXPECT_EQ(readWholeFile(widen(file)), bytes) << file;
    }
  }
}

}  // namespace
