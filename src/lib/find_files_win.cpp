/*
 * Walks the entries matching a pattern with the wide search calls and appends those the filter
 * accepts to the caller's list. Names and paths are turned back to the 8-bit form before the
 * filter sees them. The last error is set to success when the search runs to its end.
 */
#include <windows.h>

#include "lib/find_files.h"
#include "lib/handle.h"
#include "lib/path.h"

namespace palisade {

bool findFiles(const String& pattern, std::vector<FoundFile>& found, const FindFilter& filter) {
  std::u16string widePattern = toWidePath(pattern);
  std::u16string wideFolder = toWidePath(folderOf(pattern));
  WIN32_FIND_DATAW data;
  OwnedFind search(FindFirstFileW(wideChars(widePattern), &data));
  if (!search) {
    DWORD error = GetLastError();
    // Only these two mean that nothing matched; a missing folder gives a different error and
    // fails.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    return false;
  }
  bool stopped = false;
  do {
    std::wstring_view name(data.cFileName);
    // In this loop continue goes to the condition, which fetches the next entry.
    if (name == L"." || name == L"..") continue;
    FoundFile entry;
    entry.name = fromWidePath(data.cFileName);
    // The whole path takes the 8-bit form that its characters allow.
    std::u16string widePath = wideFolder;
    if (!widePath.empty() && widePath.back() != u'\\') widePath += u'\\';
    widePath.append(reinterpret_cast<const char16_t*>(data.cFileName));
    entry.path = fromWidePath(widePath);
    entry.attributes = data.dwFileAttributes;
    entry.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.written = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    FindAnswer answer = filter ? filter(entry) : FindAnswer::Accept;
    if (answer == FindAnswer::Stop) {
      stopped = true;
      break;
    }
    if (answer == FindAnswer::Accept) found.push_back(std::move(entry));
  } while (FindNextFileW(search.get(), &data));
  // Read before the search handle is closed, which could change it.
  DWORD error = stopped ? ERROR_REQUEST_ABORTED : GetLastError();
  search.reset();
  if (error == ERROR_NO_MORE_FILES) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  SetLastError(error);
  return false;
}

}  // namespace palisade
