// Finding files by a pattern with wildcards.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

struct FoundFile {
  String name;        // 8-bit form ("|" + UTF-8 when the code page lacks a character)
  String path;        // the pattern's folder joined with the name
  uint32_t attributes = 0;
  uint64_t size = 0;
  uint64_t written = 0;  // last write, UTC file time
  bool isFolder() const { return (attributes & 0x10) != 0; }
};

enum class FindAnswer { Accept, Skip, Stop };
using FindFilter = std::function<FindAnswer(const FoundFile&)>;

// Appends every entry that matches `pattern` ("." and ".." excepted) and that
// the filter accepts (no filter accepts all). A pattern that matches nothing
// is success. Stop ends the search with ERROR_REQUEST_ABORTED and false,
// keeping what was accepted before; other failures keep the system's error.
bool findFiles(const String& pattern, std::vector<FoundFile>& found, const FindFilter& filter = nullptr);

}  // namespace palisade
#endif
