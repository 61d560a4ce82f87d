// The few things the builder asks of the system it runs on. Each has one
// edge for POSIX systems (host_system_posix.cpp) and one for Windows
// (host_system_win.cpp); everything else of the builder is portable.
#pragma once

#include <cstdint>
#include <filesystem>

namespace palisade::builder {

// This program's own file; `argv0` made absolute where the system cannot say.
std::filesystem::path programPath(const char* argv0);
// The processors the builder may run its threads on, at least 1.
int processorCount();
// When `path` (a link is followed) was last written, in whole seconds since
// 1970 UTC, rounded down; false when that is not known.
bool fileWriteSeconds(const std::filesystem::path& path, int64_t& seconds);
// Gives the file `from` the name `to` in one step, replacing a file that has
// that name; false when that cannot be done.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace palisade::builder
