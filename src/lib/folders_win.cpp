#include <windows.h>

#include "lib/folders.h"
#include "lib/path.h"

namespace palisade {

namespace {

// A drive root such as "C:\" (the "|" marker not counted).
constexpr size_t kRootLength = 3;

size_t lengthWithoutMarker(const String& path) { return isUtf8Path(path) ? path.size() - 1 : path.size(); }

}  // namespace

bool folderExists(const String& path) {
  if (path.empty()) return false;
  // The test changes the current folder, so the old one is read first and put back after. The
  // first call returns the size with the terminator, the second the length without it.
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  std::wstring saved(needed, L'\0');
  DWORD length = GetCurrentDirectoryW(needed, saved.data());
  saved.resize(length < needed ? length : 0);
  BOOL made = withPath(path, SetCurrentDirectoryA, SetCurrentDirectoryW);
  DWORD error = made ? ERROR_SUCCESS : GetLastError();
  if (!saved.empty()) SetCurrentDirectoryW(saved.c_str());
  SetLastError(error);
  return made || error == ERROR_ACCESS_DENIED;
}

bool createFolder(const String& requested) {
  if (requested.empty()) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  if (folderExists(requested)) return true;
  String path = requested;
  while (lengthWithoutMarker(path) > kRootLength && path.back() == '\\') path.pop_back();
  String parent = folderOf(path);
  DWORD parentError = ERROR_SUCCESS;
  if (lengthWithoutMarker(parent) > kRootLength && !folderExists(parent) && !createFolder(parent))
    parentError = GetLastError();
  BOOL made = withPath(
      path, [](const char* p) { return CreateDirectoryA(p, nullptr); },
      [](const wchar_t* p) { return CreateDirectoryW(p, nullptr); });
  // A parent that could not be made is the reason this folder could not be:
  // its error is the one to tell, not the "path not found" that follows it.
  DWORD error = made ? ERROR_SUCCESS : parentError != ERROR_SUCCESS ? parentError : GetLastError();
  bool exists = folderExists(path);
  SetLastError(error);
  return exists;
}

bool removeFolder(const String& requested) {
  // The marker does not make "|C:\" any less a drive root.
  if (lengthWithoutMarker(requested) <= kRootLength) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  String path = requested;
  if (path.back() == '\\') path.pop_back();
  if (withPath(path, RemoveDirectoryA, RemoveDirectoryW)) return true;
  if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

}  // namespace palisade
