// The runtime's image as the system sees it before any of its code runs: the
// libraries it imports and the protections its header asks for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "win/scenario.h"

using namespace testsupport;

namespace {

// A little-endian field of the file; 0 past its end.
uint32_t field(const std::string& image, size_t at, size_t size) {
  if (at + size > image.size()) return 0;
  uint32_t value = 0;
  std::memcpy(&value, image.data() + at, size);
  return value;
}

// The names of the libraries that an executable imports, statically or
// delayed, read from the file; "?" for a table that leads outside the file.
std::vector<std::string> importedLibraries(const std::string& image) {
  std::vector<std::string> names;
  const auto word = [&](size_t at, size_t size) { return field(image, at, size); };
  const uint32_t pe = word(0x3c, 4);
  const uint32_t sections = word(pe + 6, 2);
  const uint32_t optionalSize = word(pe + 20, 2);
  const bool wide = word(pe + 24, 2) == 0x20b;
  const size_t directories = pe + 24 + (wide ? 112 : 96);
  const size_t table = pe + 24 + optionalSize;
  // A file offset for an address of the loaded image.
  const auto offsetOf = [&](uint32_t address) -> size_t {
    for (uint32_t i = 0; i < sections; ++i) {
      const size_t entry = table + i * 40;
      const uint32_t start = word(entry + 12, 4), size = std::max(word(entry + 8, 4), word(entry + 16, 4));
      if (address >= start && address < start + size) return word(entry + 20, 4) + (address - start);
    }
    return image.size();
  };
  const auto nameAt = [&](uint32_t address) {
    const size_t at = offsetOf(address);
    if (at >= image.size()) return std::string("?");
    std::string name(image.c_str() + at);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  // The import directory (1), 20 bytes a library; the delayed one (13), 32.
  for (const auto& [index, stride, nameField] : {std::tuple{1u, 20u, 12u}, std::tuple{13u, 32u, 4u}}) {
    const uint32_t address = word(directories + index * 8, 4);
    if (address == 0) continue;
    for (size_t at = offsetOf(address); at + stride <= image.size(); at += stride) {
      const uint32_t name = word(at + nameField, 4);
      if (name == 0) break;
      names.push_back(nameAt(name));
    }
  }
  return names;
}

TEST(RuntimeImage, ImportsOnlyTheSystemsKnownLibraries) {
  // The known libraries that Windows 7 and Windows 10 and 11 both list: the
  // system maps them from its own folder, whatever folder the program is in.
  // Any other library is resolved when the process starts, before any of the
  // program's code runs, and would be looked for in the program's folder
  // first: the runtime loads those itself, from the system folder.
  const std::set<std::string> known = {
      "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll",    "imagehlp.dll",
      "imm32.dll",    "kernel32.dll", "msctf.dll",   "msvcrt.dll",  "normaliz.dll", "nsi.dll",
      "ole32.dll",    "oleaut32.dll", "psapi.dll",   "rpcrt4.dll",  "sechost.dll",  "setupapi.dll",
      "shell32.dll",  "shlwapi.dll",  "user32.dll",  "wldap32.dll", "ws2_32.dll"};
  const std::vector<std::string> imported = importedLibraries(readWholeFile(runtimePath()));
  EXPECT_GE(imported.size(), 5u) << "the import table was not found";
  for (const std::string& name : imported) EXPECT_TRUE(known.count(name)) << name << " is imported";
}

TEST(RuntimeImage, AsksForEveryProtectionItsWidthHas) {
  // Relocation to a random base (with the whole 64-bit range on x86_64),
  // no code run from data pages, and on i686 no exception handler called
  // inside the image (it registers none).
  constexpr uint32_t kWidthProtections =
      sizeof(void*) == 8 ? IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA : IMAGE_DLLCHARACTERISTICS_NO_SEH;
  constexpr uint32_t kExpected =
      IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE | IMAGE_DLLCHARACTERISTICS_NX_COMPAT | kWidthProtections;
  const std::string image = readWholeFile(runtimePath());
  const uint32_t pe = field(image, 0x3c, 4);
  ASSERT_EQ(field(image, pe, 4), 0x4550u) << "no PE header";
  const uint32_t characteristics = field(image, pe + 24 + 70, 2);
  EXPECT_EQ(characteristics & kExpected, kExpected) << std::hex << "the header asks for 0x" << characteristics;
  // The relocations that a random base needs are there.
  const bool wide = field(image, pe + 24, 2) == 0x20b;
  EXPECT_NE(field(image, pe + 24 + (wide ? 112 : 96) + 5 * 8 + 4, 4), 0u) << "no relocation directory";
}

}  // namespace
