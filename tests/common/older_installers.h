// The files packed into the installers of tests/unit/older_installers, made
// again here (that folder's README tells how they were made).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace palisade::testing {

inline const char* const kOlderInstallers[] = {"compressed-level9-image.exe", "compressed-level1-file.exe",
                                               "stored-file.exe"};

// Each file's path below the installation folder ("/" between names) and
// its bytes, in archive order.
inline std::vector<std::pair<std::string, std::string>> olderInstallerFiles() {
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

}  // namespace palisade::testing
