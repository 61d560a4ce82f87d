// The installation stages that the installation sequence calls, one entry
// each. A stage reports its failures into the stage log and the failure
// summary of the state and returns; it never ends the run by itself, apart
// from corrupt payload data and the fatal stop.
#pragma once

#include "lib/text.h"
#include "state/install_state.h"

namespace palisade {

// The batches of the installation and of the uninstaller.
enum class BatchKind {
  PreInstallation,   // the setup data's batch and /b1
  Upgrade,
  Reinstallation,
  PostInstallation,  // the setup data's batch and /b2
  InstallationExit,  // the setup data's batch and /b3
  FirstUninstall,
  SecondUninstall,
};

#ifdef _WIN32
struct ArchiveSession;
struct FileRecord;

// ---- Batches (engine/batch) ----
// Runs the batch of `kind` with its own hide and capture bits; an empty
// batch runs nothing.
void runBatch(InstallState& state, BatchKind kind);

// ---- Files (engine/file_install) ----
// Every record of the open archive, in order (progress 28 towards 91).
void installFiles(InstallState& state, ArchiveSession& archive);
// The shared-file reference counts (SetupFlag::RegisterUninstaller).
void countSharedFiles(InstallState& state);

// ---- Component registration ----
// COM servers, type libraries and drivers, in that order.
void registerComponents(InstallState& state);
// Right after the file stage wrote `path`: the font (kind 4), package
// (kind 11) and applet (kind 12) registrations, and with
// SetupFlag::BindExecutables the binding of an executable. `record.name` is the name the file was
// installed under.
void registerWrittenFile(InstallState& state, const FileRecord& record, const String& path);
// After the last file record: WM_FONTCHANGE to every top-level window when
// a font was registered.
void announceFontChange(InstallState& state);

// ---- Shortcuts and copies (engine/shortcuts) ----
void createShortcuts(InstallState& state);
// The background picture, read-me and licence copies in the installation folder.
void copyInstallationDocuments(InstallState& state);
// Tells the shell that the desktop folder changed.
void notifyDesktopChanged(InstallState& state);

// ---- Registry (engine/registry_script, engine/associations) ----
// The product registry key and the registry script.
void writeProductRegistry(InstallState& state);
void installFileAssociations(InstallState& state);

// ---- Uninstall registration (engine/uninstall_registration) ----
// The uninstaller file with its icon, the Uninstall key with its values and
// the install-location value; called only with SetupFlag::RegisterUninstaller.
void registerUninstallation(InstallState& state);
// reboot.dat, when SetupFlag::RestartMarker is set.
void writeRestartMarker(InstallState& state);

// ---- System integration ----
// False with `reason` when the restore point could not be made.
bool createRestorePoint(InstallState& state, String& reason);
bool commitRestorePoint(InstallState& state);
void grantDirectoryRights(InstallState& state, const String& folder);
void addFirewallExceptions(InstallState& state);
void changePathVariable(InstallState& state);

// ---- Notification ----
// Requests `address` in the background; the orderly exit waits for it.
void requestNotification(InstallState& state, const String& address);
#endif

}  // namespace palisade
