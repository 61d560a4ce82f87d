// The system side of the uninstallation steps that are not built yet:
// Windows Installer and driver packages, the firewall and the PATH variable.
// Each is a named placeholder that does nothing and answers "not done", so
// that no caller ever takes it for a success.
#pragma once

#include <cstdint>

#include "lib/text.h"
#include "state/install_state.h"
#include "uninstall/uninstall_plan.h"

#ifdef _WIN32
namespace palisade {

// Removes a Windows Installer package with "REBOOT=R REMOVE=ALL" at its
// user-interface level; the installer's result code (0: removed).
uint32_t uninstallInstallerPackagePending(InstallState& state, const InstallerPackage& package);

// Removes a firewall exception. False: not done.
bool removeFirewallExceptionPending(InstallState& state, const FirewallEntry& entry);

// Uninstalls a driver package by the file name of its .inf. False: not done.
bool uninstallDriverPackagePending(InstallState& state, const String& infPath);

// Undoes the product's PATH changes; `report` gets what went wrong. False:
// not done.
bool undoPathChangesPending(InstallState& state, String& report);

}  // namespace palisade
#endif
