// Every manifest the builder accepts in a test is kept, when the variable
// PALISADE_TEST_MANIFESTS names a folder, so that `./run test` can check all
// of them against the manifest's JSON Schema after the suites: the schema
// must accept whatever the builder accepts. Both suites keep theirs; under
// Wine a Unix folder is reached through drive Z:.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace palisade_test {

inline void keepAcceptedManifest(std::string_view text) {
  const char* folder = std::getenv("PALISADE_TEST_MANIFESTS");
  if (!folder || !*folder) return;
  std::string path = folder;
#ifdef _WIN32
  if (path[0] == '/') path = "Z:" + path;
#endif
  // Named by a hash of the text: a manifest read by many tests is kept once.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.toml", static_cast<unsigned long long>(hash));
  std::ofstream(std::filesystem::path(path) / name, std::ios::binary) << text;
}

}  // namespace palisade_test
