#include <windows.h>

#include "engine/folders.h"
#include "engine/folders_install.h"
#include "engine/uninstall_registration.h"
#include "engine/variables.h"
#include "lib/drives.h"
#include "lib/folders.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "payload/language_table.h"
#include "state/install_state.h"

namespace palisade {

void resolveSetupFolder(InstallState& state, SetupFolder folder, bool defaulted) {
  SetupData& setup = state.setup;
  const bool product64 = state.setupFlag(SetupFlag::Product64Bit);
  switch (folder) {
    case SetupFolder::Shared: {
      if (!state.setupFlag(SetupFlag::RegisterUninstaller)) {
        // The product has no shared folder.
        setup.sharedFolder.clear();
        return;
      }
      // In a 32-bit process on 64-bit Windows the common folder carries " (x86)" in the middle, as
      // in C:\Program Files (x86)\Common Files, while the programs folder carries it at the end;
      // hence a different helper in each case.
      String base = setup.sharedFolderBase == 1 ? appDataAllDir() : commonDir();
      if (product64) base = withoutFirstX86(base);
      setup.sharedFolder = resolveFolderAgainst(setup.sharedFolder, base);
      return;
    }
    case SetupFolder::StartMenu:
      return;  // a folder under the Programs menu, used as it stands
    case SetupFolder::DefaultInstallation: {
      String& value = setup.defaultInstallationFolder;
      if (!defaulted) expandVariables(state, value);
      // Both forms are placeholders and must stay verbatim: checkMasterProduct and
      // takeRegistryInstallationFolder recognise them by their text. The test follows the
      // expansion, so a variable may also produce a placeholder.
      if (value == kMasterFolder || isRegistrySourcedFolder(value)) return;
      String base = programsDir();
      if (product64) base = withoutX86Suffix(base);
      value = resolveFolderAgainst(value, base);
      return;
    }
  }
}

bool checkMasterProduct(InstallState& state, String& stopMessage) {
  const SetupData& setup = state.setup;
  const String name = isBlankText(setup.masterProductName) ? state.productName : setup.masterProductName;
  const String displayName = isBlankText(setup.masterDisplayName) ? state.productName : setup.masterDisplayName;

  String masterFolder;
  const bool installed = isProductInstalled(name, masterFolder);
  const bool intoMaster = setup.defaultInstallationFolder == kMasterFolder;
  // An installed master without a known folder counts as missing only if this product goes into
  // that folder. Otherwise its presence is enough.
  if (!installed || (intoMaster && masterFolder.empty())) {
    stopMessage = fillTextArgument(languageString(state, TextCode::MasterProductMissing), displayName);
    return false;
  }
  // Replaces the placeholder, so takeDefaultInstallationFolder later picks up a real path.
  if (intoMaster) state.setup.defaultInstallationFolder = masterFolder;
  return true;
}

// On success the folder goes straight into installationFolder, which keeps
// takeDefaultInstallationFolder from copying the registry text there. On failure only stopMessage
// is set.
RegistryFolder takeRegistryInstallationFolder(InstallState& state, String& stopMessage) {
  const String& source = state.setup.defaultInstallationFolder;
  if (!isRegistrySourcedFolder(source)) return RegistryFolder::NotRegistrySourced;
  const RegistryRoot root = source.compare(0, 4, "HKLM") == 0 ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
  // Skips the four letters of the root and the separator: "HKLM\Software\Acme\Dir" gives the key
  // "Software\Acme" and the value name "Dir".
  String keyPath, valueName;
  splitAtLastBackslash(std::string_view(source).substr(5), keyPath, valueName);

  String folder;
  RegistryKey key;
  if (key.open(root, keyPath, RegistryOpen::OpenOnly, RegistryRights::Read)) folder = key.readText(valueName);
  // A key that cannot be opened and an empty value end in the same message.
  if (folder.empty()) {
    stopMessage = format("Failed to obtain installation directory from \"%s\"", source.c_str());
    return RegistryFolder::Failed;
  }
  if (!folderExists(folder)) {
    stopMessage =
        format("Installation directory \"%s\" obtained from \"%s\" does not exist.", folder.c_str(), source.c_str());
    return RegistryFolder::Failed;
  }
  state.installationFolder = folder;
  return RegistryFolder::Taken;
}

// The result also stays in previousInstallationFound, which later selects batches, the
// notification address and the install type in the log. Without uninstall registration nothing is
// looked up.
bool lookUpPreviousInstallation(InstallState& state) {
  state.previousInstallationFound = false;
  if (!state.setupFlag(SetupFlag::RegisterUninstaller)) return false;

  RegistryKey key;
  if (key.open(RegistryRoot::LocalMachine, uninstallKeyPath(state.setup.uninstallKeyName), RegistryOpen::OpenOnly,
               RegistryRights::Read)) {
    state.previousInstallLocation = key.readText("InstallLocation");
    state.oldVersion = key.readText("DisplayVersion");
    state.previousSharedFiles = key.readText("SharedFiles");
    state.previousStartMenu = key.readText("ProductStartMenu");
    key.closeAll();
  }
  const String& locationPath = state.setup.installLocationRegistryPath;
  // The product's own registry path is consulted only when the uninstall key gave no location.
  // Here the root is part of the path, so openPath takes no separate root.
  if (state.previousInstallLocation.empty() && !locationPath.empty()) {
    String keyPath, valueName;
    splitAtLastBackslash(locationPath, keyPath, valueName);
    if (key.openPath(keyPath, RegistryOpen::OpenOnly, RegistryRights::Read))
      state.previousInstallLocation = key.readText(valueName);
  }
  // A recorded location whose folder is gone does not count as an installation, although the
  // version and the other values read above stay in the state.
  state.previousInstallationFound =
      !state.previousInstallLocation.empty() && folderExists(state.previousInstallLocation);
  return state.previousInstallationFound;
}

// Call this only after a successful lookup: the location is copied unchecked, and an empty one
// would blank the installation folder.
void adoptPreviousInstallation(InstallState& state) {
  state.installationFolder = state.previousInstallLocation;
  if (!state.previousStartMenu.empty()) state.setup.startMenuFolder = state.previousStartMenu;
}

void takeDefaultInstallationFolder(InstallState& state) {
  if (state.installationFolder.empty()) state.installationFolder = state.setup.defaultInstallationFolder;
}

void setUninstallDataFolder(InstallState& state) {
  String& subfolder = state.setup.uninstallDataSubfolder;
  if (uninstallDataNeedsOwnFolder(state.setupFlags, subfolder)) subfolder = kGrantedUninstallSubfolder;
  state.uninstallDataFolder =
      subfolder.empty() ? state.installationFolder : joinPath(state.installationFolder, subfolder);
}

bool createUninstallDataFolder(const InstallState& state, String& log) {
  // The folder must exist to be protected before the uninstall data comes.
  if (state.setup.uninstallDataSubfolder.empty() && !state.setupFlag(SetupFlag::RegisterUninstaller)) return true;
  const String& folder = state.uninstallDataFolder;
  if (createFolder(folder)) return true;
  log += "Failed to create uninstall data folder \"" + folder + "\": " + lastErrorText() + "\r\n";
  return false;
}

bool createSharedFolder(const InstallState& state, String& log) {
  const String& folder = state.setup.sharedFolder;
  if (folder.empty()) return true;
  if (createFolder(folder)) return true;
  log += "Failed to create shared folder \"" + folder + "\": " + lastErrorText() + "\r\n";
  return false;
}

// Has to run before the stages that test RegisterUninstaller, such as shared-file counting and
// uninstall registration; clearing the flag makes them skip their work. A folder without a drive
// letter keeps its registration.
bool dropRegistrationOnRemovableMedia(InstallState& state) {
  if (!state.setupFlag(SetupFlag::NoUninstallerOnRemovable)) return false;
  const char drive = driveOf(state.installationFolder);
  if (!drive) return false;
  if ((driveType(drive) & (DriveBit::Removable | DriveBit::CdRom)) == 0) return false;
  state.setupFlags &= ~maskOf(SetupFlag::RegisterUninstaller);
  return true;
}

}  // namespace palisade
