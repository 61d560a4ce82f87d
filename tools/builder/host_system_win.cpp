#include <windows.h>

#include <vector>

#include "builder/host_system.h"
#include "lib/handle.h"

namespace palisade::builder {

std::filesystem::path programPath(const char* argv0) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) break;
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
  std::error_code ec;
  return std::filesystem::absolute(argv0, ec);
}

// Every processor of every processor group, not only those of the group the
// process started in.
int processorCount() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<int>(count) : 1;
}

// From the file system's own time of the file, in UTC: the C library's stat
// goes through local time and can be an hour off for a file written in the
// other half of the year's daylight saving.
bool fileWriteSeconds(const std::filesystem::path& path, int64_t& seconds) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  OwnedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILETIME written{};
  if (!file || !GetFileTime(file.get(), nullptr, nullptr, &written)) return false;
  // 100-nanosecond steps since 1601; 11644473600 seconds lie between 1601 and 1970.
  const uint64_t steps = (uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
  seconds = static_cast<int64_t>(steps / 10000000) - int64_t{11644473600};
  return true;
}

// rename() refuses a name that a file has on Windows.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace palisade::builder
