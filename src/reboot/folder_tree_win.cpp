// Deleting a folder with everything below it.
#include <windows.h>

#include "lib/folders.h"
#include "lib/path.h"
#include "reboot/pending.h"

namespace palisade {

namespace {

// Stops at three characters so that a drive root keeps its backslash: "C:\Data\\" becomes
// "C:\Data", while "C:\\" becomes "C:\" and not "C:".
String withoutTrailingBackslashes(String path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// `path` must come already trimmed, since only the system's answer is trimmed here.
bool isWindowsFolder(const String& path) {
  wchar_t buffer[MAX_PATH + 1];
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return false;
  return equalsIgnoreCase(withoutTrailingBackslashes(fromWidePath(buffer)), path);
}

}  // namespace

bool deleteFolderTree(const String& pathArgument, uint32_t deleteFlags) {
  String path = withoutTrailingBackslashes(pathArgument);
  if (path.size() <= 3) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  if (isWindowsFolder(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::vector<FoundFile> entries;
  if (!findFiles(joinPath(path, "*"), entries)) return false;
  bool complete = true;
  DWORD firstError = 0;
  // Must run straight after the operation it judges, before another call replaces the last error.
  // Only the first failure's code is kept, and the loop goes on with the remaining entries.
  auto note = [&](bool done) {
    if (!done && complete) {
      complete = false;
      firstError = GetLastError();
    }
  };
  for (const FoundFile& entry : entries) {
    if (!entry.isFolder())
      note(deleteFileWithFlags(entry.path, deleteFlags));
    else if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
      note(removeFolder(entry.path));  // the link goes, never what it points to
    else
      note(deleteFolderTree(entry.path, deleteFlags));
  }
  // Tried even after failures below. The call can change the last error, so the first failure's
  // code is put back afterwards.
  bool removed = removeFolder(path);
  if (!complete) SetLastError(firstError);
  return removed && complete;
}

}  // namespace palisade
