// The host's own programs from a Windows-side test: Wine starts Unix
// programs too, and names every Windows path by a Unix one.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win/scratch_folder.h"
#include "win/uninstall_fixture.h"

namespace testsupport {

// Runs a host (Unix) command line in `folder`, with file names relative to
// it; it may send its own outputs elsewhere, the rest goes to host.log
// there, which a failure shows. Wine starts a Unix program detached, without a process handle to wait
// on, so the shell writes the exit status to host.status last and the test
// waits for that file. `hint` follows the output of a failed command.
inline testing::AssertionResult hostCommand(const std::wstring& folder, const std::string& command,
                                            const std::string& hint = "") {
  const std::wstring status = folder + L"\\host.status";
  DeleteFileW(status.c_str());
  std::wstring commandLine =
      L"sh -c \"{ " + widen(command) + L"; } >host.log 2>&1; echo $? >host.part && /bin/mv host.part host.status\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process))
    return testing::AssertionFailure() << "cannot start /bin/sh: error " << GetLastError();
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  if (!waitUntil([&] { return GetFileAttributesW(status.c_str()) != INVALID_FILE_ATTRIBUTES; }, command, 60000))
    return testing::AssertionFailure() << command << " did not end within a minute";
  const std::string code = readWholeFile(status);
  if (code == "0\n") return testing::AssertionSuccess();
  return testing::AssertionFailure() << command << " ended with " << code << readWholeFile(folder + L"\\host.log")
                                     << hint;
}

// The Unix path that Wine gives an existing Windows path; empty outside Wine.
inline std::string unixPath(const std::wstring& windowsPath) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return {};
  char* name = unixName(windowsPath.c_str());
  if (!name) return {};
  std::string path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return path;
}

}  // namespace testsupport
