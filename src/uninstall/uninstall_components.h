// The uninstaller's side of the component registration: fonts removed, COM
// servers and type libraries unregistered, installer packages removed.
#pragma once

#include "engine/packages.h"
#include "lib/text.h"
#include "state/install_state.h"
#include "uninstall/uninstall_plan.h"

#ifdef _WIN32
namespace palisade {

// Deletes the font's value from the system font list, removes its resource
// from the running system and deletes its file in the fonts folder. True
// when any of these removed something.
bool removeFont(InstallState& state, const FontEntry& font);

// Unregisters the COM server in `path`: through the system's regsvr32 for a
// 64-bit product, else with its DllUnregisterServer when it has one. True
// when the server answered a success.
bool unregisterComServer(InstallState& state, const String& path);

// Unregisters the type library that the file at `path` holds. True on
// success.
bool unregisterTypeLibraryFile(InstallState& state, const String& path);

// Removes an installer package with "REBOOT=R REMOVE=ALL" at the
// user-interface level it was installed with: the Windows Installer's result
// code (removed when installerSucceeded).
uint32_t uninstallInstallerPackage(InstallState& state, const InstallerPackage& package,
                                   const PackageLibraries& libraries = {});

}  // namespace palisade
#endif
