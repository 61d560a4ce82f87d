// A hand-made installation for the uninstaller tests: a product's Uninstall
// key, its Uninstall.DAT and files in a scratch folder. Restart requests are
// recorded in a file of the scratch folder instead of being carried out.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/text.h"
#include "win/private_batch.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

namespace testsupport {

constexpr const char* kUninstallBase = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kSharedDlls = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The [Strings] section with the texts the tests look for.
inline std::string uninstallStrings() {
  return "\r\n\r\n[Strings]\r\n~10\r\nUninstallation failed:\r\n%s\r\n~15\r\nDone\r\n~20\r\nWarning\r\n"
         "~34\r\nThe product was removed.\r\n~35\r\nShared file\r\n~53\r\nRemove the product?\r\n"
         "~55\r\nUninstall\r\n~58\r\nCould not delete:\r\n~59\r\nDelete %s?\r\n~74\r\nRestart now?\r\n"
         "~999\r\nHeader\r\n";
}

inline bool pathExists(const std::string& path) {
  return GetFileAttributesW(widenAscii(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool registryKeyExists(HKEY root, const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

inline bool registryValueExists(HKEY root, const std::string& path, const std::string& name) {
  return RegGetValueA(root, path.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

inline bool setRegistryText(HKEY root, const std::string& path, const std::string& name, const std::string& text) {
  HKEY key;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG result = RegSetValueExA(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(text.c_str()), text.size() + 1);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

inline bool setRegistryNumber(HKEY root, const std::string& path, const std::string& name, DWORD number) {
  HKEY key;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG result =
      RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// -1 when the value is missing.
inline long long registryNumber(HKEY root, const std::string& path, const std::string& name) {
  DWORD number = 0, size = sizeof(number);
  if (RegGetValueA(root, path.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &size) != ERROR_SUCCESS)
    return -1;
  return number;
}

// Polls `done` every 50 ms until it holds; fails, naming what it waited for,
// when it still does not hold after `timeoutMs`.
inline testing::AssertionResult waitUntil(const std::function<bool()>& done, const std::string& what,
                                          DWORD timeoutMs = 20000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs)
      return testing::AssertionFailure() << "waited " << timeoutMs << " ms for " << what;
    Sleep(50);
  }
  return testing::AssertionSuccess();
}

// The self-removal batch of a finished uninstallation: delunins.bat in a
// private folder. It deletes the uninstaller first, itself and its folder
// last.
inline std::wstring selfRemovalBatch() { return privateBatch(L"delunins.bat"); }

inline bool selfRemovalBatchExists() { return privateBatchExists(L"delunins.bat"); }

// Starts `program` with exactly `commandLine` in `folder` and answers each
// message box it shows with `answer` (OK when the box has no such button),
// recording the boxes' texts. Returns the exit code, -1 when the program did
// not end within a minute, -2 when it could not be started.
inline int runAnswering(const std::wstring& program, const std::wstring& commandLine, const std::wstring& folder,
                        int answer, std::vector<std::string>& boxes) {
  boxes.clear();
  Process process;
  if (!process.start(program, commandLine, folder)) return -2;
  const DWORD start = GetTickCount();
  while (process.running()) {
    if (GetTickCount() - start > 60000) {
      process.kill();
      return -1;
    }
    for (HWND window : topLevelWindows(process.id())) {
      if (className(window) != L"#32770") continue;
      boxes.push_back(messageBoxText(window));
      if (!pressButton(window, answer)) pressButton(window, IDOK);
    }
    Sleep(50);
  }
  return process.wait(1000);
}

// Runs a command line as an Uninstall key holds it, "program" quoted and its
// arguments after it, exactly as Windows starts it (see runAnswering).
// Returns -2 when the command does not begin with a quoted program.
inline int runCommandAnswering(const std::string& command, const std::wstring& folder, int answer,
                               std::vector<std::string>& boxes) {
  if (command.size() < 2 || command[0] != '"' || command.find('"', 1) == std::string::npos) return -2;
  const std::string program = command.substr(1, command.find('"', 1) - 1);
  return runAnswering(widen(program), widen(command), folder, answer, boxes);
}

class UninstallFixture : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    name = "PalisadeUninstTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    keyPath = std::string(kUninstallBase) + "\\" + name;
    install = scratch.path("App");
    dataFolder = install + "\\Uninstall";
    CreateDirectoryA(install.c_str(), nullptr);
    CreateDirectoryA(dataFolder.c_str(), nullptr);
    restartRecord = scratch.path("restart.txt");
    // Never a real restart from a test: the request lands in this file.
    SetEnvironmentVariableA("PALISADE_TEST_RESTART_RECORD", restartRecord.c_str());
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
    for (const auto& [root, path] : extraKeys) RegDeleteTreeA(root, path.c_str());
    for (const std::string& path : sharedCounts) {
      HKEY key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, path.c_str());
        RegCloseKey(key);
      }
    }
    SetEnvironmentVariableA("PALISADE_TEST_RESTART_RECORD", nullptr);
  }

  // The Uninstall key as an installation leaves it: automatic mode (setup
  // flags bit 9) unless other flags are given.
  void registerProduct(unsigned long long flags = 1ull << 9) {
    ASSERT_TRUE(setRegistryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayName", "Uninstall Test Product"));
    setRegistryText(HKEY_LOCAL_MACHINE, keyPath, "InstallLocation", install);
    setRegistryText(HKEY_LOCAL_MACHINE, keyPath, "UninstallSubdir", "Uninstall");
    setRegistryText(HKEY_LOCAL_MACHINE, keyPath, "ProductFlags", std::to_string(static_cast<long long>(flags)));
    setRegistryText(HKEY_LOCAL_MACHINE, keyPath, "UninstallString",
                    "\"" + dataFolder + "\\uninstall.exe\" /u:\"" + name + "\"");
  }
  void setKeyText(const std::string& value, const std::string& text) {
    ASSERT_TRUE(setRegistryText(HKEY_LOCAL_MACHINE, keyPath, value, text));
  }
  // Uninstall.DAT: the removal lines, the strings, then `sections`.
  void writeUninstallData(const std::vector<std::string>& removalLines, const std::string& sections = "") {
    std::string text;
    for (const std::string& line : removalLines) text += line + "\r\n";
    text += uninstallStrings() + sections;
    ASSERT_TRUE(writeWholeFile(widenAscii(uninstallDataPath()), text));
  }
  std::string uninstallDataPath() const { return dataFolder + "\\Uninstall.DAT"; }
  // A file below the installation folder with its folders; returns its path.
  std::string makeFile(const std::string& relative, const std::string& content = "content") {
    std::string path = install;
    size_t start = 0;
    for (size_t slash = relative.find('\\'); slash != std::string::npos; slash = relative.find('\\', start)) {
      path += "\\" + relative.substr(start, slash - start);
      CreateDirectoryA(path.c_str(), nullptr);
      start = slash + 1;
    }
    path += "\\" + relative.substr(start);
    EXPECT_TRUE(writeWholeFile(widenAscii(path), content)) << path;
    return path;
  }
  // A key of the test that TearDown removes with its tree.
  void ownKey(HKEY root, const std::string& path) { extraKeys.emplace_back(root, path); }

  ScratchFolder scratch;
  std::string name;
  std::string keyPath;
  std::string install;
  std::string dataFolder;
  std::string restartRecord;
  std::vector<std::pair<HKEY, std::string>> extraKeys;
  std::vector<std::string> sharedCounts;  // SharedDLLs values to remove at the end
};

}  // namespace testsupport
