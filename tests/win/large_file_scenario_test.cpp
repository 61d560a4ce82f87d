// A product with a file larger than the installer holds whole, installed
// with /a from the image and from the file: it lands byte for byte, and a
// damage inside it stops the run with its code while the copy already on the
// machine stays as it was.
#include <gtest/gtest.h>

#include "payload/codec.h"
#include "payload/payload_reader.h"
#include "payload/payload_source.h"
#include "win/scenario.h"

using namespace testsupport;

namespace {

// Two and a half MiB in 64 KiB blocks: the file spans forty of them.
const char* const kProduct = R"(
[product]
name = "Large File Product"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = [FLAGS]
archive-source = "SOURCE"

[build]
block-size = 65536
method = "METHOD"

[[files]]
source = "big.bin"

[[files]]
source = "small/a.txt"
name = "small/a.txt"

[[files]]
source = "small/b.txt"
name = "small/b.txt"
)";

std::string manifest(const std::string& flags, const std::string& source, const std::string& method = "lz") {
  std::string text = kProduct;
  text.replace(text.find("METHOD"), 6, method);
  text.replace(text.find("FLAGS"), 5, flags);
  text.replace(text.find("SOURCE"), 6, source);
  return text;
}

std::string pattern(size_t n) {
  std::string out(n, '\0');
  uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 16);
  }
  return out;
}

const Scenario::Contents& contents() {
  static const Scenario::Contents files = {
      {"big.bin", pattern((size_t(5) << 19) + 7)},
      {"small/a.txt", "first small file"},
      {"small/b.txt", "second small file"},
  };
  return files;
}

// The names in `folder`, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LargeFileScenario, InstallsByteForByteFromTheImageAndFromTheFile) {
  for (const char* method : {"lz", "zstd"})
  for (const char* source : {"image", "file"}) {
    SCOPED_TRACE(std::string(method) + ", " + source);
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(
        scenario.build(manifest("\"compress-archive\", \"verify-checksums\"", source, method), contents(), error))
        << error;
    const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
    // An earlier copy of the large file, which the new one replaces.
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(writeWholeFile(widen(folder + "\\big.bin"), "an earlier copy"));
    ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\""), 1);
    EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
    for (const auto& [name, bytes] : contents()) {
      std::string path = folder + "\\" + name;
      for (char& c : path)
        if (c == '/') c = '\\';
      const std::string installed = readWholeFile(widen(path));
      EXPECT_TRUE(installed == bytes) << path << ": " << installed.size() << " bytes";
    }
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"big.bin", "small"}));
  }
}

TEST(LargeFileScenario, DamageInsideTheLargeFileStopsWithItsCodeAndKeepsTheEarlierCopy) {
  for (const char* source : {"image", "file"}) {
    SCOPED_TRACE(source);
    Scenario scenario;
    std::string error;
    // Stored blocks without block checks: the damage reaches the file's own
    // checksum, which is known only after its last block.
    ASSERT_TRUE(scenario.build(manifest("", source), contents(), error)) << error;
    std::string installer = readWholeFile(scenario.installerPath());
    const std::string& big = contents().at("big.bin");
    const size_t at = installer.find(big.substr(big.size() - 2000, 64));
    ASSERT_NE(at, std::string::npos);
    installer[at + 10] ^= 0x01;
    // The archive's own checksum is made to match, so that only the file's
    // checksum can tell.
    palisade::MemorySource file(installer);
    palisade::OpenedPayload payload;
    ASSERT_EQ(palisade::openPayload(file, payload).outcome, palisade::PayloadOpen::Opened);
    const size_t archive = size_t(palisade::archiveFilePosition(payload));
    const uint32_t sum = palisade::checksum(installer.data() + archive, payload.header.archiveLength);
    const size_t word = size_t(payload.location.rawOffset) + 4 * 8;
    for (int i = 0; i < 4; ++i) installer[word + size_t(i)] = char((sum >> (8 * i)) & 0xFF);
    ASSERT_TRUE(writeWholeFile(scenario.installerPath(), installer));

    const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(writeWholeFile(widen(folder + "\\big.bin"), "an earlier copy"));
    scenario.run(L"/a /d:\"" + widen(folder) + L"\"");
    ASSERT_EQ(scenario.dialogs.size(), 1u);
    EXPECT_NE(scenario.dialogs.front().find("Error code: 100"), std::string::npos) << scenario.dialogs.front();
    EXPECT_EQ(readWholeFile(widen(folder + "\\big.bin")), "an earlier copy");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"big.bin"});
  }
}

}  // namespace
