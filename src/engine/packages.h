// Windows Installer packages and driver packages: installed after their file
// was written or after the file stage, and removed again by the uninstaller.
// The installer functions come from msi.dll and setupapi.dll, loaded when
// first needed; every call into them runs under the fault guard.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/text.h"
#include "state/install_state.h"

#ifdef _WIN32
namespace palisade {

struct FileRecord;

// The libraries the package functions are taken from: the system's, unless
// a test names a library of its own.
struct PackageLibraries {
  const char* installer = "msi.dll";
  const char* setup = "setupapi.dll";
};

// The Windows Installer's answer when it faulted.
constexpr uint32_t kInstallerCrashed = 1064;

// The installer's result means the package is in place (or gone): 0, or the
// success that waits for a restart, which "REBOOT=R" leaves to the user.
bool installerSucceeded(uint32_t result);

// Sets the user-interface level `uiLevel` with `owner` as the parent of the
// Windows Installer's windows (when the library has MsiSetInternalUI) and
// runs the installer on `package` with `commandLine`: its result code;
// ERROR_CALL_NOT_IMPLEMENTED when the library or MsiInstallProductW is
// missing, kInstallerCrashed when the call faulted.
uint32_t runInstallerPackage(const String& package, int uiLevel, WindowHandle owner, const char* commandLine,
                             const PackageLibraries& libraries = {});

// Installs the package that the file stage wrote to `path` (file kind 11):
// the log text, the failure summary on failure, and the [MSI] line when the
// record asks for the package's removal with the product.
void installPackage(InstallState& state, const FileRecord& record, const String& path,
                    const PackageLibraries& libraries = {});

// Copies every driver package of the driver list into the system's driver
// store; the final locations become the [INF] lines.
void installDriverPackages(InstallState& state, const PackageLibraries& libraries = {});

// The uninstaller's side: removes each .inf of `locations` from the driver
// store (by its file name, forced), after clearing its read-only attribute.
// Nothing happens when SetupUninstallOEMInfW cannot be found. The number of
// packages the system reported as removed.
int removeDriverPackages(const std::vector<String>& locations, const PackageLibraries& libraries = {});

}  // namespace palisade
#endif
