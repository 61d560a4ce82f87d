/*
 * Answers the builder's questions about a POSIX system with the standard library and /proc, taking
 * file system errors as error codes instead of exceptions.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "builder/host_system.h"

namespace palisade::builder {

std::filesystem::path programPath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc link, argv0 is taken relative to the current folder.
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self;
}

// hardware_concurrency() may return 0 when the count is unknown.
int processorCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

bool fileWriteSeconds(const std::filesystem::path& path, int64_t& seconds) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  const auto system = std::chrono::file_clock::to_sys(written);
  // floor, unlike a cast, also rounds down before 1970: -0.5 s becomes -1, not 0.
  seconds = std::chrono::floor<std::chrono::seconds>(system).time_since_epoch().count();
  return true;
}

// rename() replaces the file it is given the name of in one step.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

}  // namespace palisade::builder
