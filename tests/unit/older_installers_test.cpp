// Installers written by an older builder (tests/unit/older_installers) must
// stay readable: their payload bytes are fixed, so a reader that drifts
// together with the builder still fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/extract.h"
#include "builder/inspect.h"
#include "builder_test_fixture.h"
#include "builder/input_files.h"

namespace palisade {
namespace {

using builder::ExtractedFile;
using testing::ManifestFolder;

// The four files the older builder packed, made again (see the folder's
// README for how).
std::vector<std::pair<std::string, std::string>> productFiles() {
  std::string readme;
  char line[64];
  for (int i = 0; i < 400; ++i) {
    std::snprintf(line, sizeof line, "line %04d of a text file the old builder packed\r\n", i);
    readme += line;
  }
  std::string piece;
  uint32_t x = 12345;
  for (int i = 0; i < 6 * 1024; ++i) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    piece += char((x >> 16) & 0xFF);
  }
  std::string data = piece + std::string(3000, '\0') + piece;
  for (uint32_t i = 0; i < 2048; ++i) {
    for (int shift = 0; shift < 32; shift += 8) data += char((i >> shift) & 0xFF);
  }
  return {{"readme.txt", readme}, {"sub/data.bin", data}, {"sub/small.txt", "hello\r\n"}, {"empty.txt", ""}};
}

struct Fixture {
  const char* file;
  bool fromFile;
  bool compressed;
};

class OlderInstaller : public ::testing::TestWithParam<Fixture> {};

TEST_P(OlderInstaller, PassesEveryCheckAndGivesBackItsFiles) {
  String installer;
  const auto path = std::filesystem::path(PALISADE_SOURCE_DIR) / "tests/unit/older_installers" / GetParam().file;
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
  const auto want = productFiles();
  ASSERT_EQ(written.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(written[i].path, want[i].first);
    String got;
    ASSERT_TRUE(builder::readWholeFile(folder.path("out/" + written[i].path), got));
    EXPECT_EQ(got.size(), want[i].second.size());
    EXPECT_TRUE(std::string_view(got.data(), got.size()) == want[i].second);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OlderInstaller,
                         ::testing::Values(Fixture{"compressed-level9-image.exe", false, true},
                                           Fixture{"compressed-level1-file.exe", true, true},
                                           Fixture{"stored-file.exe", true, false}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::string out;
                           for (char c : name.substr(0, name.find('.'))) out += (c == '-') ? '_' : c;
                           return out;
                         });

}  // namespace
}  // namespace palisade
