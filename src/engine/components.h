// What the installer and the uninstaller share to announce installed
// components to Windows and to take them back: the self-registration of COM
// servers (in-process or through regsvr32), type libraries and the system's
// font list. Every call into code that an installed file brings runs under
// the fault guard.
#pragma once

#include <cstdint>

#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// The outcome of a DllRegisterServer or DllUnregisterServer call.
enum class SelfRegistration {
  Done,        // the export answered a success code
  LoadFailed,  // the library could not be loaded
  NoExport,    // the library has no such export
  Refused,     // the export answered an error code (in `code`)
  Crashed,     // the library faulted; the fault guard took it
};
struct SelfRegistrationResult {
  SelfRegistration outcome = SelfRegistration::Done;
  int32_t code = 0;  // the HRESULT of Refused
};

// Loads the library at `path` into this process, calls its `exportName`
// ("DllRegisterServer" or "DllUnregisterServer") and unloads it again.
SelfRegistrationResult callSelfRegistration(const String& path, const char* exportName);

// Runs "regsvr32.exe /s [/u] \"path\"" hidden in the system folder and
// waits: its exit code, or the launcher's failure value. `crashed` is set
// when the start itself faulted.
uint32_t runRegsvr32(const String& path, bool unregister, bool& crashed);

// Loads the type library in `path` and registers it (the path as its file,
// no help folder) or unregisters it. The HRESULT; `crashed` as above.
int32_t registerTypeLibrary(const String& path, bool& crashed);
int32_t unregisterTypeLibrary(const String& path, bool& crashed);

// The key of the system's font list under HKEY_LOCAL_MACHINE: the NT
// family's, or the Windows 9x family's.
const char* systemFontsKey();

}  // namespace palisade
#endif
