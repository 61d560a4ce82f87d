// The batches that outlive the program that wrote them (utrri.bat,
// delunins.bat) sit each in a private folder of a random name in the
// system's temporary folder (the user's one without administrator rights),
// and remove themselves and that folder at their end; the batches that the
// program waits for lie in the user's temporary folder. And
// what the tests plant for them: files of another's making, and a temporary
// folder of the test's choosing.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

inline std::wstring temporaryFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

inline std::wstring systemTemporaryFolder() {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\Temp\\";
}

// Whether a private batch folder was made during this run of the tests: one
// left by an earlier run (whose Wine server ended while its batch's last
// step waited) is no business of this one.
inline bool madeInThisRun(const WIN32_FIND_DATAW& found) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return true;
  return CompareFileTime(&found.ftCreationTime, &created) >= 0;
}

// The folders in which private batch folders are made, each ending in "\".
inline std::vector<std::wstring> privateBatchParents() { return {systemTemporaryFolder(), temporaryFolder()}; }

// The batch named `name` in one of the private folders now; when there is
// none, the one found last (gone by now, or about to go).
inline std::wstring privateBatch(const std::wstring& name) {
  static std::map<std::wstring, std::wstring> last;
  for (const std::wstring& parent : privateBatchParents()) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((parent + L"PalisadeBatch-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring path = parent + found.cFileName + L"\\" + name;
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        FindClose(search);
        return last[name] = path;
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  const auto known = last.find(name);
  return known != last.end() ? known->second : systemTemporaryFolder() + L"PalisadeBatch-none\\" + name;
}

// Whether a batch named `name` is still there, or a private folder whose
// batch has gone but which is not removed yet (an empty one).
inline bool privateBatchExists(const std::wstring& name) {
  for (const std::wstring& parent : privateBatchParents()) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((parent + L"PalisadeBatch-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    bool exists = false;
    do {
      if (!madeInThisRun(found)) continue;
      const std::wstring folder = parent + found.cFileName;
      if (GetFileAttributesW((folder + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES) exists = true;
      WIN32_FIND_DATAW inside;
      HANDLE content = FindFirstFileW((folder + L"\\*").c_str(), &inside);
      bool empty = true;
      if (content != INVALID_HANDLE_VALUE) {
        do {
          const std::wstring entry = inside.cFileName;
          if (entry != L"." && entry != L"..") empty = false;
        } while (FindNextFileW(content, &inside));
        FindClose(content);
      }
      if (empty) exists = true;
    } while (!exists && FindNextFileW(search, &found));
    FindClose(search);
    if (exists) return true;
  }
  return false;
}

// Waits (at most `timeoutMs`) until no private batch folder is left: the
// batches of an earlier run end on their own, and a picture of the machine
// taken meanwhile would show them.
inline void waitForPrivateBatchesToEnd(DWORD timeoutMs = 20000) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(50)) {
    bool any = false;
    for (const std::wstring& parent : privateBatchParents()) {
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileW((parent + L"PalisadeBatch-*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      do any = any || madeInThisRun(found);
      while (!any && FindNextFileW(search, &found));
      FindClose(search);
    }
    if (!any) return;
  }
}

// A file of another's making under `name`: a hard link to `victim` (written
// with the text "victim" first), which a write through the name would change.
inline bool plantLink(const std::string& name, const std::string& victim) {
  HANDLE file = CreateFileA(victim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, "victim", 6, &written, nullptr) && written == 6;
  CloseHandle(file);
  return ok && CreateHardLinkA(name.c_str(), victim.c_str(), nullptr);
}

// While it lives, `folder` is the temporary folder of this process and of
// the programs it starts.
class TemporaryFolderAs {
 public:
  explicit TemporaryFolderAs(const std::wstring& folder) {
    for (int i = 0; i < 2; ++i) {
      wchar_t value[MAX_PATH] = {};
      had_[i] = GetEnvironmentVariableW(kNames[i], value, MAX_PATH) > 0;
      saved_[i] = value;
      SetEnvironmentVariableW(kNames[i], folder.c_str());
    }
  }
  ~TemporaryFolderAs() {
    for (int i = 0; i < 2; ++i) SetEnvironmentVariableW(kNames[i], had_[i] ? saved_[i].c_str() : nullptr);
  }
  TemporaryFolderAs(const TemporaryFolderAs&) = delete;
  TemporaryFolderAs& operator=(const TemporaryFolderAs&) = delete;

 private:
  static constexpr const wchar_t* kNames[2] = {L"TMP", L"TEMP"};
  bool had_[2] = {};
  std::wstring saved_[2];
};

}  // namespace testsupport
