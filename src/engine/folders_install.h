// The installer's own folders: the installation folder (setup-data default,
// add-on master, registry-sourced folder, previous installation), the
// shared folder, the start-menu folder and the uninstall-data folder.
#pragma once

#include "lib/text.h"

#ifdef _WIN32
#include "payload/setup_stream.h"

namespace palisade {

struct InstallState;

// The setup reader's resolveFolder hook, right after the shared, start-menu
// and default installation folders got their textual defaults:
//  - the shared folder is resolved against its base (all-users application
//    data or common files) when the product is registered for
//    uninstallation (SetupFlag::RegisterUninstaller), and emptied otherwise;
//  - a default installation folder that was given (not defaulted) is
//    variable-expanded; unless it is "<master>" or registry-sourced it is
//    then resolved against the Program Files folder.
// A 64-bit product's bases lose their " (x86)".
void resolveSetupFolder(InstallState& state, SetupFolder folder, bool defaulted);

// The add-on check (SetupFlag::MasterAddOn), before the wizard: the master
// product must be installed; a "<master>" default becomes the master's
// folder. False, with the text to stop with, when the check fails.
bool checkMasterProduct(InstallState& state, String& stopMessage);

// A default installation folder that begins with "HKLM\" or "HKCU\" names
// a registry value holding the installation folder.
enum class RegistryFolder { NotRegistrySourced, Taken, Failed };
// Takes that folder (replacing a /d folder). Failed: `stopMessage` holds
// the text to stop with.
RegistryFolder takeRegistryInstallationFolder(InstallState& state, String& stopMessage);

// Looks up the previous installation in the product's Uninstall key (only
// with SetupFlag::RegisterUninstaller) and fills the previous-installation fields and
// the previous version. True when one was found: its location is not empty
// and exists.
bool lookUpPreviousInstallation(InstallState& state);
// The previous installation's folder becomes the installation folder, and
// its start-menu folder (when not empty) the start-menu folder.
void adoptPreviousInstallation(InstallState& state);
// Without a /d folder, the resolved default becomes the installation folder.
void takeDefaultInstallationFolder(InstallState& state);

// After the wizard: the installation folder joined with the setup data's
// uninstall-data subfolder, or the installation folder itself.
void setUninstallDataFolder(InstallState& state);
// Create the uninstall-data folder (only when the subfolder is not empty)
// and the shared folder (only when not empty) with their missing parents.
// A failure adds its line to `log` and returns false; nothing is fatal.
bool createUninstallDataFolder(const InstallState& state, String& log);
bool createSharedFolder(const InstallState& state, String& log);
// With SetupFlag::NoUninstallerOnRemovable and an installation folder on a
// removable or CD-ROM drive, clears SetupFlag::RegisterUninstaller for the
// rest of the run. True when it did.
bool dropRegistrationOnRemovableMedia(InstallState& state);

}  // namespace palisade
#endif
