// Helpers of the restart-layer tests: the system's pending rename list as
// the test reads it, a file held open without sharing, and a state with the
// language string that the file writer's reports use.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "lib/text.h"
#include "state/install_state.h"

namespace testsupport {

inline constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr const char* kPendingRenames = "PendingFileRenameOperations";

// Every string of the value, empty ones included (the final terminator is
// not a string); empty when the value is missing.
inline std::vector<std::wstring> pendingRenameStrings() {
  std::vector<std::wstring> items;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return items;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      data.resize(size / sizeof(wchar_t));
      size_t start = 0;
      while (start < data.size()) {
        size_t end = data.find(L'\0', start);
        if (end == std::wstring::npos) end = data.size();
        items.push_back(data.substr(start, end - start));
        start = end + 1;
      }
      // The list ends with one more terminator, which reads as an empty string.
      if (items.size() % 2 == 1 && items.back().empty()) items.pop_back();
    }
  }
  RegCloseKey(key);
  return items;
}

// Writes the value from strings (each terminated, then one more terminator).
inline bool setPendingRenameStrings(const std::vector<std::wstring>& items) {
  std::wstring data;
  for (const std::wstring& item : items) data += item + L'\0';
  data += L'\0';
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  LONG result = RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                               reinterpret_cast<const BYTE*>(data.data()), data.size() * sizeof(wchar_t));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// The path without the "\??\" and "!" marks of the list.
inline std::wstring strippedPending(const std::wstring& item) {
  size_t start = item.find_first_not_of(L"\\?!");
  return start == std::wstring::npos ? std::wstring() : item.substr(start);
}

inline std::wstring lowerWide(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  return text;
}

inline std::wstring shortWide(const std::wstring& path) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH + 1);
  return length == 0 || length > MAX_PATH ? path : std::wstring(buffer, length);
}

// Holds a file open with no sharing at all, as a running program would.
class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path) {
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The file names in `folder` that match `pattern`.
inline std::vector<std::wstring> filesMatching(const std::wstring& folder, const wchar_t* pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  return names;
}

inline constexpr const char* kNotWrittenText = "The file could not be written:";

// A state whose language string 31 is kNotWrittenText.
inline void giveNotWrittenText(palisade::InstallState& state) {
  state.setup.languages.languages = {"English"};
  state.setup.languages.strings.assign(32, {""});
  state.setup.languages.strings[31] = {kNotWrittenText};
}

// A drive letter that this machine does not have; 0 when all are taken.
inline char missingDrive() {
  DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter)
    if (!(drives & (1u << (letter - 'A')))) return letter;
  return 0;
}

}  // namespace testsupport
