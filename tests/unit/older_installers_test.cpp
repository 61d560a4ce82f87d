// Installers written by an older builder (tests/unit/older_installers) must
// stay readable: their payload bytes are fixed, so a reader that drifts
// together with the builder still fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/extract.h"
#include "builder/input_files.h"
#include "builder/inspect.h"
#include "builder_test_fixture.h"
#include "common/older_installers.h"

namespace palisade {
namespace {

using builder::ExtractedFile;
using testing::ManifestFolder;

// One stored installer and the two properties that the extraction plan has to find out from its
// bytes.
struct Fixture {
  // Name within the older_installers folder; the test's name is made from it as well.
  const char* file;
  bool fromFile;
  bool compressed;
};

// Holds no state of its own. It exists so that each installer runs and fails as a separate test.
class OlderInstaller : public ::testing::TestWithParam<Fixture> {};

// Takes one installer through inspection, planning and extraction. The product and the list of
// files are the same for every installer, so the way the payload is stored must not change what
// comes out.
TEST_P(OlderInstaller, PassesEveryCheckAndGivesBackItsFiles) {
  String installer;
  const auto path = std::filesystem::path(PALISADE_SOURCE_DIR) / "tests/unit/older_installers" / GetParam().file;
  // Everything below works on these bytes, so the test stops if they cannot be read.
  ASSERT_TRUE(builder::readWholeFile(path, installer)) << path;

  const builder::Inspection inspection = builder::inspectInstaller(installer);
  EXPECT_TRUE(inspection.ok()) << builder::formatInspection(inspection);
  EXPECT_EQ(inspection.code, 0);
  EXPECT_EQ(inspection.setup.productName, "Old Builder Product");
  EXPECT_EQ(inspection.setup.productVersion, "1.0");

  const builder::ExtractionPlan plan = builder::planExtraction(installer);
  EXPECT_EQ(plan.error, "");
  EXPECT_EQ(plan.archiveFromFile, GetParam().fromFile);
  EXPECT_EQ(plan.compressedBlocks, GetParam().compressed);

  ManifestFolder folder;
  std::vector<ExtractedFile> written;
  std::string error;
  ASSERT_TRUE(builder::extractInstaller(installer, folder.path("out"), written, error)) << error;
  const auto want = testing::olderInstallerFiles();
  // The loop uses one index for both lists, so their sizes must agree first. It also means the
  // files have to come out in the expected order.
  ASSERT_EQ(written.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(written[i].path, want[i].first);
    String got;
    ASSERT_TRUE(builder::readWholeFile(folder.path("out/" + written[i].path), got));
    // The size has its own check so that a file cut short shows its length. The contents are
    // compared inside EXPECT_TRUE, which keeps file data out of the failure message.
    EXPECT_EQ(got.size(), want[i].second.size());
    EXPECT_TRUE(std::string_view(got.data(), got.size()) == want[i].second);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OlderInstaller,
                         ::testing::Values(Fixture{"compressed-level9-image.exe", false, true},
                                           Fixture{"compressed-level1-file.exe", true, true},
                                           Fixture{"stored-file.exe", true, false}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores. The part
                           // before the dot is kept and its dashes are replaced, so
                           // "stored-file.exe" gives "stored_file"; names must stay distinct after
                           // this.
                           std::string name = info.param.file;
                           std::string out;
                           for (char c : name.substr(0, name.find('.'))) out += (c == '-') ? '_' : c;
                           return out;
                         });

}  // namespace
}  // namespace palisade
