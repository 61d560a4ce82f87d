// A fresh folder under the temporary folder for one test, removed with all
// its contents (read-only files included) when the test ends.
#pragma once

#include <windows.h>

#include <string>

#include "lib/handle.h"
#include "lib/text.h"

namespace testsupport {

class ScratchFolder {
 public:
  ScratchFolder() {
    static int counter = 0;
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::wstring(temp) + L"palisade-file-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() { removeTree(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& wide() const { return path_; }
  // The folder as an 8-bit path (the temporary folder is plain ASCII here).
  palisade::String path() const { return palisade::String(path_.begin(), path_.end()); }
  palisade::String path(const char* name) const { return path() + "\\" + name; }

  static void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    palisade::OwnedFind search(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (search) {
      do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring full = folder + L"\\" + name;
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          removeTree(full);
        else
          DeleteFileW(full.c_str());
      } while (FindNextFileW(search.get(), &data));
    }
    search.reset();  // an open search would keep the folder
    RemoveDirectoryW(folder.c_str());
  }

 private:
  std::wstring path_;
};

// A folder in which this process may not make folders: Wine's Z: drive is
// the Unix root, and even root may not make a folder in Linux's /sys (Wine
// says "Access is denied." for it). Empty when there is none here.
inline palisade::String folderThatRefusesNewFolders() {
  const DWORD attributes = GetFileAttributesA("Z:\\sys\\kernel");
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  return "Z:\\sys\\kernel";
}

// Writes `bytes` to a new file through the system, outside the layer.
inline bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
  palisade::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Reads a whole file through the system; "<unreadable>" when it cannot.
inline std::string readWholeFile(const std::wstring& path) {
  palisade::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return "<unreadable>";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Each byte as the character of the same number (Latin-1, which is the
// Windows-1252 code page from 0xA0 on).
inline std::wstring widenAscii(const palisade::String& text) {
  std::wstring wide;
  for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

}  // namespace testsupport
