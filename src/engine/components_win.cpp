// The calls into a component's own code and the system's component
// registries, shared by the installer and the uninstaller.
#include <windows.h>
#include <oleauto.h>

#include "engine/components.h"
#include "engine/folders.h"
#include "engine/process_launcher.h"
#include "lib/fault_guard.h"
#include "lib/os_version.h"
#include "lib/path.h"

namespace palisade {

namespace {

using SelfRegistrationFn = HRESULT(STDAPICALLTYPE*)();

// A component's library by its full path. The libraries it needs come from
// its own folder and the system folder; the installer's folder (a download
// folder) and the current folder are not searched. Systems without the
// search flags refuse them: the library's own folder first, as before.
HMODULE loadLibrary(const String& path) {
  constexpr DWORD kOwnFolderAndSystem = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
  return withPath(
      path,
      [](const char* ansi) {
        HMODULE module = LoadLibraryExA(ansi, nullptr, kOwnFolderAndSystem);
        if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
          module = LoadLibraryExA(ansi, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        return module;
      },
      [](const wchar_t* wide) {
        HMODULE module = LoadLibraryExW(wide, nullptr, kOwnFolderAndSystem);
        if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
          module = LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        return module;
      });
}

// The path as the type-library functions take it: UTF-16, at most 260 units.
std::u16string typeLibraryPath(const String& path) {
  std::u16string wide = toWidePath(path);
  if (wide.size() > MAX_PATH) wide.resize(MAX_PATH);
  return wide;
}

}  // namespace

SelfRegistrationResult callSelfRegistration(const String& path, const char* exportName) {
  SelfRegistrationResult result;
  HMODULE module = nullptr;
  HRESULT answer = S_OK;
  // The library's own start-up code runs inside LoadLibrary, so the load is
  // guarded as well as the call.
  const bool finished = runGuarded([&] {
    module = loadLibrary(path);
    if (!module) {
      result.outcome = SelfRegistration::LoadFailed;
      return;
    }
    auto entry = reinterpret_cast<SelfRegistrationFn>(reinterpret_cast<void*>(GetProcAddress(module, exportName)));
    if (!entry) {
      result.outcome = SelfRegistration::NoExport;
      return;
    }
    answer = entry();
    if (FAILED(answer)) {
      result.outcome = SelfRegistration::Refused;
      result.code = static_cast<int32_t>(answer);
    }
  });
  if (!finished) result.outcome = SelfRegistration::Crashed;
  // A library that faulted is left loaded: its state is unknown, and its
  // detach code could fault again.
  if (module && finished) FreeLibrary(module);
  return result;
}

uint32_t runRegsvr32(const String& path, bool unregister, bool& crashed) {
  const String program = joinPath(systemDir(), "regsvr32.exe");
  const String commandLine = "\"" + program + "\" /s " + (unregister ? "/u " : "") + "\"" + path + "\"";
  uint32_t code = kLaunchNotStarted;
  crashed = !runGuarded(
      [&] { code = launchProcess(commandLine, LaunchFlag::Wait | LaunchFlag::Hidden, systemDir(), program); });
  return code;
}

int32_t registerTypeLibrary(const String& path, bool& crashed) {
  HRESULT answer = E_FAIL;
  crashed = !runGuarded([&] {
    const std::u16string wide = typeLibraryPath(path);
    ITypeLib* library = nullptr;
    answer = LoadTypeLib(wideChars(wide), &library);
    if (FAILED(answer)) return;
    std::u16string file = wide;  // RegisterTypeLib takes a writable string
    answer = RegisterTypeLib(library, reinterpret_cast<wchar_t*>(file.data()), nullptr);
    library->Release();
  });
  return static_cast<int32_t>(answer);
}

int32_t unregisterTypeLibrary(const String& path, bool& crashed) {
  HRESULT answer = E_FAIL;
  crashed = !runGuarded([&] {
    const std::u16string wide = typeLibraryPath(path);
    ITypeLib* library = nullptr;
    answer = LoadTypeLib(wideChars(wide), &library);
    if (FAILED(answer)) return;
    TLIBATTR* attributes = nullptr;
    answer = library->GetLibAttr(&attributes);
    if (SUCCEEDED(answer)) {
      answer = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                 attributes->lcid, attributes->syskind);
      library->ReleaseTLibAttr(attributes);
    }
    library->Release();
  });
  return static_cast<int32_t>(answer);
}

const char* systemFontsKey() {
  return isNtFamily() ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                      : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

}  // namespace palisade
