// The uninstaller's side of the component registration: COM servers and
// type libraries unregistered.
#pragma once

#include "lib/text.h"
#include "state/install_state.h"

#ifdef _WIN32
namespace palisade {

// Unregisters the COM server in `path`: through the system's regsvr32 for a
// 64-bit product, else with its DllUnregisterServer when it has one. True
// when the server answered a success.
bool unregisterComServer(InstallState& state, const String& path);

// Unregisters the type library that the file at `path` holds. True on
// success.
bool unregisterTypeLibraryFile(InstallState& state, const String& path);

}  // namespace palisade
#endif
