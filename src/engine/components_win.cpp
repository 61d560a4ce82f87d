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

HMODULE loadLibrary(const String& path) {
  return withPath(
      path, [](const char* ansi) { return LoadLibraryA(ansi); },
      [](const wchar_t* wide) { return LoadLibraryW(wide); });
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
  const String commandLine = String("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + path + "\"";
  uint32_t code = kLaunchNotStarted;
  crashed = !runGuarded([&] { code = launchProcess(commandLine, LaunchFlag::Wait | LaunchFlag::Hidden, systemDir()); });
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
