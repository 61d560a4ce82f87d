#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace palisade {
namespace {

// The folders of src/ from the bottom layer up. A file may include its own
// folder and any folder of a lower layer; folders of one layer below the top
// stay apart from each other, and the top layer (the page sequence, start-up
// and the crash report) puts the others together.
const std::map<std::string, int> kLayers = {
    {"lib", 0},    {"payload", 1}, {"state", 2},  {"ui", 3},  {"reboot", 3},
    {"engine", 4}, {"uninstall", 5}, {"wizard", 6}, {"app", 6}, {"crash", 6},
};
constexpr int kTopLayer = 6;

// "folder/file.cpp:line: #include ..." for every include that points up.
std::vector<std::string> upwardIncludes(const std::filesystem::path& src) {
  std::vector<std::string> found;
  const std::regex include(R"(^\s*#\s*include\s+"([a-z_]+)/)");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string folder = entry.path().parent_path().filename().string();
    const auto own = kLayers.find(folder);
    if (own == kLayers.end()) {
      found.push_back(entry.path().string() + ": folder without a layer");
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const std::string target = match[1];
      if (target == folder) continue;
      const auto other = kLayers.find(target);
      const bool up = other == kLayers.end() || other->second > own->second ||
                      (other->second == own->second && own->second != kTopLayer);
      if (up) found.push_back(folder + "/" + entry.path().filename().string() + ":" + std::to_string(number) + ": " + line);
    }
  }
  return found;
}

TEST(Layers, NoIncludePointsUp) {
  const std::filesystem::path src = std::filesystem::path(PALISADE_SOURCE_DIR) / "src";
  ASSERT_TRUE(std::filesystem::is_directory(src));
  std::string report;
  for (const std::string& line : upwardIncludes(src)) report += line + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace palisade
