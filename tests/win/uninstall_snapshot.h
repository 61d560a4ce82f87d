// A picture of the machine for the install-then-uninstall scenarios: every
// file and folder under drive C (with size and last-write time) and the
// registry keys and values below a few given keys. Two pictures compare
// entry by entry; the difference reads as a list of what was added, what
// went and what changed.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "win/private_batch.h"
#include "win/support/process.h"

namespace testsupport {

class MachineSnapshot {
 public:
  // Folders (full paths, any letter case) whose contents are not pictured:
  // the test's own scratch folders.
  std::vector<std::wstring> skipped;

  void takeFiles(const std::wstring& root = L"C:") {
    waitForPrivateBatchesToEnd();
    walkFolder(root);
  }

  void takeRegistry(HKEY root, const std::string& rootName, const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    walkKey(key, rootName + "\\" + path);
    RegCloseKey(key);
  }

  // "+ entry" for what `after` has in addition, "- entry" for what it lost,
  // "~ entry" for what changed; empty when both are the same.
  static std::string difference(const MachineSnapshot& before, const MachineSnapshot& after) {
    std::string out;
    for (const auto& [name, value] : after.entries_) {
      auto found = before.entries_.find(name);
      if (found == before.entries_.end())
        out += "+ " + name + "\n";
      else if (found->second != value)
        out += "~ " + name + " (" + found->second + " -> " + value + ")\n";
    }
    for (const auto& [name, value] : before.entries_)
      if (!after.entries_.count(name)) out += "- " + name + "\n";
    return out;
  }

 private:
  static std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
  }

  bool isSkipped(const std::wstring& path) const {
    for (const std::wstring& skip : skipped)
      if (lower(path) == lower(skip)) return true;
    return false;
  }

  void walkFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (isSkipped(path)) continue;
      const std::string key = narrow1252(lower(path));
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        entries_["dir " + key] = "";
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) walkFolder(path);
      } else {
        const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        const unsigned long long time =
            (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime;
        entries_["file " + key] = std::to_string(size) + " bytes, time " + std::to_string(time);
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }

  void walkKey(HKEY key, const std::string& path) {
    entries_["key " + path] = "";
    char name[16384];
    BYTE data[65536];
    for (DWORD index = 0;; ++index) {
      DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
      if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
      std::string text = "type " + std::to_string(type) + ":";
      for (DWORD i = 0; i < dataSize; ++i) {
        char hex[4];
        wsprintfA(hex, " %02x", data[i]);
        text += hex;
      }
      entries_["value " + path + " [" + std::string(name, nameSize) + "]"] = text;
    }
    for (DWORD index = 0;; ++index) {
      DWORD nameSize = sizeof(name);
      if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY child;
      const std::string childName(name, nameSize);
      if (RegOpenKeyExA(key, childName.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
      walkKey(child, path + "\\" + childName);
      RegCloseKey(child);
    }
  }

  std::map<std::string, std::string> entries_;
};

}  // namespace testsupport
