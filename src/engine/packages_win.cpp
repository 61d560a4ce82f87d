// Windows Installer packages and driver packages, for the installer and the
// uninstaller.
#include <windows.h>

#include "engine/file_install.h"
#include "engine/packages.h"
#include "lib/fault_guard.h"
#include "lib/file_ops.h"
#include "lib/handle.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "lib/system_functions_win.h"
#include "payload/archive.h"
#include "ui/page_setup.h"

namespace palisade {

namespace {

using MsiSetInternalUIFn = int(WINAPI*)(int, HWND*);
using MsiInstallProductWFn = UINT(WINAPI*)(const wchar_t*, const wchar_t*);
using SetupCopyOEMInfWFn = BOOL(WINAPI*)(const wchar_t*, const wchar_t*, DWORD, DWORD, wchar_t*, DWORD, DWORD*,
                                         wchar_t**);
using SetupUninstallOEMInfWFn = BOOL(WINAPI*)(const wchar_t*, DWORD, void*);

constexpr DWORD kMediaTypePath = 1;  // SPOST_PATH: the source is a plain path
constexpr DWORD kUninstallForced = 1;  // SUOI_FORCEDELETE
constexpr DWORD kDestinationChars = MAX_PATH;

template <typename Fn>
Fn exported(HMODULE module, const char* name) {
  // Going through void* keeps compilers from warning about a cast between unrelated function
  // types. A missing export gives null, so each caller tests the pointer before using it.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// False when the copy faulted.
bool installDriverPackage(InstallState& state, SetupCopyOEMInfWFn copy, const String& path) {
  // The log line is left open here; each outcome below finishes it with its own text and line
  // break.
  state.stageLog.append("Installing driver \"" + path + "\"...");
  const std::u16string source = toWidePath(path);
  // The buffer has one element more than the size passed to the copy function, so the terminator
  // set after the call is within bounds.
  wchar_t destination[kDestinationChars + 1] = {};
  BOOL copied = FALSE;
  DWORD error = 0;
  SetLastError(0);
  // The error code is read inside the guard, directly after the call, because the string and log
  // work that follows could overwrite the thread's last error.
  const bool finished = runGuarded([&] {
    copied = copy(wideChars(source), nullptr, kMediaTypePath, 0, destination, kDestinationChars, nullptr, nullptr);
    error = GetLastError();
  });
  if (!finished) {
    state.stageLog.append("CRASHED!\r\n");
    return false;
  }
  // A refused package still returns true: the result only tells the caller whether the library
  // faulted, not whether the driver was installed.
  if (!copied) {
    state.stageLog.append("FAILED!  " + systemErrorText(error) + "\r\n");
    return true;
  }
  destination[kDestinationChars] = L'\0';
  if (destination[0] == L'\0') {
    state.stageLog.append("OK, but resulting filepath is unknown\r\n");
    return true;
  }
  const String location = fromWidePath(destination);
  state.stageLog.append("OK\r\nFinal driver location: " + location + "\r\n");
  // Only a known final location is recorded. A package copied without a reported path is logged as
  // OK but adds no line for the uninstaller.
  state.uninstall.driverPackageLines += location + "\r\n";
  return true;
}

}  // namespace

bool installerSucceeded(uint32_t result) {
  return result == ERROR_SUCCESS || result == ERROR_SUCCESS_REBOOT_REQUIRED;
}

uint32_t runInstallerPackage(const String& package, int uiLevel, WindowHandle owner, const char* commandLine,
                             const PackageLibraries& libraries) {
  // The strings are made before the guard: a fault abandons the guarded
  // frames without destroying their objects.
  const std::u16string widePackage = toWidePath(package);
  const std::u16string wideCommandLine = ansiToWide(commandLine);
  uint32_t result = ERROR_CALL_NOT_IMPLEMENTED;
  const bool finished = runGuarded([&] {
    // The library stays loaded for the rest of the run: the Windows
    // Installer may leave threads of its own behind.
    HMODULE module = loadSystemLibrary(libraries.installer);
    if (!module) return;
    auto install = exported<MsiInstallProductWFn>(module, "MsiInstallProductW");
    if (!install) return;
    if (auto setInternalUI = exported<MsiSetInternalUIFn>(module, "MsiSetInternalUI")) {
      HWND parent = static_cast<HWND>(owner);
      setInternalUI(uiLevel, &parent);
    }
    result = install(wideChars(widePackage), wideChars(wideCommandLine));
  });
  return finished ? result : kInstallerCrashed;
}

void installPackage(InstallState& state, const FileRecord& record, const String& path,
                    const PackageLibraries& libraries) {
  // The text is collected first because a failure puts the same lines into both the log and the
  // failure summary.
  String text = "Installing MSI package \"" + path + "\"...";
  const uint32_t result =
      runInstallerPackage(path, record.packageOption, pageOwner(state), "REBOOT=R", libraries);
  if (installerSucceeded(result)) {
    text += "OK\r\n";
    // The line holds the quoted path and the interface level used here: C:\App\a.msi with option 2
    // becomes "C:\App\a.msi",2. A failed package never gets one, so the uninstaller is not asked
    // to remove it.
    if (record.fileFlags & FileFlag::UninstallPackage)
      state.uninstall.installerPackageLines += "\"" + path + "\"," + std::to_string(record.packageOption) + "\r\n";
  } else {
    // A fault arrives here as an ordinary code, so a crashed installer is reported as code 1064
    // with the system's text for that number.
    text += "FAILED code " + std::to_string(result) + ": " + systemErrorText(result) + "\r\n";
    state.failureSummary += text;
  }
  state.stageLog.append(text);
}

void installDriverPackages(InstallState& state, const PackageLibraries& libraries) {
  if (state.drivers.empty()) return;
  OwnedModule module(loadSystemLibrary(libraries.setup));
  if (!module) {
    state.stageLog.append("Cannot install INF files...unable to open Setupapi.dll\r\n");
    return;
  }
  auto copy = exported<SetupCopyOEMInfWFn>(module.get(), "SetupCopyOEMInfW");
  if (!copy) {
    state.stageLog.append("Cannot install INF files...unable to link to SetupCopyOEMInf()\r\n");
    return;
  }
  state.stageLog.append("\r\n");
  bool faulted = false;
  for (const String& path : state.drivers)
    if (!installDriverPackage(state, copy, path)) faulted = true;
  // A library that faulted is left loaded: its detach code could fault again.
  if (faulted) static_cast<void>(module.release());
}

int removeDriverPackages(const std::vector<String>& locations, const PackageLibraries& libraries) {
  if (locations.empty()) return 0;
  OwnedModule module(loadSystemLibrary(libraries.setup));
  if (!module) return 0;
  auto uninstall = exported<SetupUninstallOEMInfWFn>(module.get(), "SetupUninstallOEMInfW");
  if (!uninstall) return 0;
  int removed = 0;
  bool faulted = false;
  for (const String& location : locations) {
    const uint32_t attributes = fileAttributes(location);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      setFileAttributes(location, attributes & ~FILE_ATTRIBUTE_READONLY);
    const std::u16string name = toWidePath(fileNameOf(location));
    BOOL done = FALSE;
    if (!runGuarded([&] { done = uninstall(wideChars(name), kUninstallForced, nullptr); }))
      faulted = true;
    else if (done)
      ++removed;
  }
  if (faulted) static_cast<void>(module.release());
  return removed;
}

}  // namespace palisade
