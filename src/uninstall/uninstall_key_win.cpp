// The start of an uninstallation: the product's Uninstall key, the state it
// restores (flags, folders, appearance) and Uninstall.DAT.
#include <windows.h>

#include "engine/folders.h"
#include "engine/uninstall_registration.h"
#include "lib/fatal.h"
#include "lib/file.h"
#include "lib/os_wow64.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_error.h"
#include "ui/background_window.h"
#include "ui/message_box.h"
#include "uninstall/uninstall_driver.h"

namespace palisade {

namespace {

// The appearance of the background window as the installation left it, with
// the defaults of a missing value.
void readAppearance(InstallState& state, RegistryKey& key) {
  // Colours are stored as signed registry numbers and cast back to their unsigned bits. A missing
  // title or top colour falls back to the system's window colours.
  Appearance& look = state.setup.appearance;
  look.displayTitle = key.readText("DisplayTitle");
  look.titleSize = key.readDouble("TitleSize", 1.0);
  look.titleColour = static_cast<uint32_t>(key.readNumber("TitleColor", static_cast<int32_t>(GetSysColor(COLOR_WINDOWTEXT))));
  look.titleShadow = static_cast<uint8_t>(key.readNumber("TitleShadow", 1));
  look.topColour = static_cast<uint32_t>(key.readNumber("TopColor", static_cast<int32_t>(GetSysColor(COLOR_WINDOW))));
  look.bottomColour = static_cast<uint32_t>(key.readNumber("BottomColor", 0));
  look.mono = key.readNumber("MonoColor", 1) != 0;
  look.titlePosition = static_cast<uint8_t>(key.readNumber("TitlePosition", 0));
  look.titleFont = key.readText("TitleFont");
  look.taskbarText = key.readText("TaskbarText");
  look.copyrightText = key.readText("CopyrightText");
  look.copyrightFont = key.readText("CopyrightFont");
  look.copyrightSize = key.readDouble("CopyrightSize", 0.0);
  parseColourText(key.readText("CopyrightColor"), look.copyrightColour);
  look.copyrightPosition = static_cast<uint8_t>(key.readNumber("CopyrightPos", 0));
  // Comes from the setup flags, not from a value of its own, so the flags must be parsed before
  // this runs.
  look.maximize = state.setupFlag(SetupFlag::BackgroundMaximized);
}

// "Installer Background.BMP" of the uninstall-data folder, without its file
// header, as the background picture.
void readBackgroundPicture(InstallState& state, RegistryKey& key) {
  // Needs state.uninstallDataFolder. The picture is optional: if the file is missing, has an unfit
  // size or is no bitmap, the function returns quietly and backgroundPicture stays as it was.
  Appearance& look = state.setup.appearance;
  look.transparentIndex = key.readNumber("BitmapTPI", -1);
  look.stretchMode = key.readNumber("StretchMode", 0);
  look.pictureSize = key.readNumber("BitmapSize", 0);
  File file;
  if (file.open(joinPath(state.uninstallDataFolder, "Installer Background.BMP"),
                OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead) != 0)
    return;
  const int64_t size = file.size();
  constexpr int64_t kFileHeader = 14;
  // There must be at least one byte after the 14-byte header, and the upper limit of 64 MiB bounds
  // the allocation below.
  if (size <= kFileHeader || size > 0x4000000) return;
  String bytes(static_cast<size_t>(size), '\0');
  if (!file.read(bytes.data(), size) || bytes.compare(0, 2, "BM") != 0) return;
  look.backgroundPicture = bytes.substr(kFileHeader);
}

}  // namespace

// Fills state and run from the key named by run.keyName, then loads the uninstall data. Each false
// return follows a message box. The order matters: flags come before what they steer, and the
// folders before the files read from them.
bool openUninstallation(InstallState& state, UninstallRun& run) {
  const String keyPath = uninstallKeyPath(run.keyName);
  if (!RegistryKey::exists(RegistryRoot::LocalMachine, keyPath)) {
    // The error code must be read straight after the failed check, since a later Windows call may
    // replace it.
    if (GetLastError() == ERROR_ACCESS_DENIED)
      errorBox(state, "Permission denied.  Please login with an administrator account before uninstalling.");
    else
      errorBoxFormat(state, "No product named '%s' is installed.", run.keyName.c_str());
    return false;
  }
  // The key name stands in for the display name, so that the messages below can name the product
  // before, or without, a usable DisplayName.
  run.displayName = run.keyName;
  // Write access is needed because later steps change this key; releaseSharedFiles, for one,
  // deletes its SharedFiles value.
  if (!run.key.open(RegistryRoot::LocalMachine, keyPath, RegistryOpen::OpenOnly, RegistryRights::ReadWrite)) {
    errorBoxFormat(state,
                   "Unable to access the uninstall information for:\r\n%s\r\n\r\nThe uninstallation cannot be performed.",
                   run.displayName.c_str());
    return false;
  }
  RegistryKey& key = run.key;
  const String displayName = key.readText("DisplayName");
  if (!isBlankText(displayName)) run.displayName = displayName;
  state.productName = run.displayName;
  state.setup.productName = run.displayName;
  state.installationFolder = key.readText("InstallLocation");
  // The paths built below start from this folder, so a blank one ends the run before anything is
  // removed.
  if (isBlankText(state.installationFolder)) {
    errorBoxFormat(state, "The uninstall information for %s is corrupt.\r\n\r\nThe uninstallation cannot be performed.",
                   run.displayName.c_str());
    return false;
  }

  state.setupFlags = parseProductFlags(key.readText("ProductFlags"));
  state.setup.setupFlags = state.setupFlags;
  // The flag can only switch automatic mode on; when it is absent, a mode chosen earlier stays.
  if (state.setupFlag(SetupFlag::UninstallerAutomatic)) state.automaticMode = true;
  if (state.setupFlag(SetupFlag::Product64Bit)) {
    // This affects keys opened with run.rights from here on; run.key is already open.
    run.rights |= RegistryRights::View64;
    // Without this, a 32-bit process that names System32 would be sent to SysWOW64 and miss the
    // files of a 64-bit product. Going on with the wrong view is not an option, so a failure stops
    // the program.
    if (!disableRedirectionFor64BitProduct(&state.wow64Redirection))
      fatalStop("Wow64DisableWow64FsRedirection() failed");
    // Records that the switch took place and that state.wow64Redirection was filled.
    run.redirectionSwitched = true;
  }

  readAppearance(state, key);
  state.setup.productVersion = key.readText("DisplayVersion");
  state.setup.uninstallDataSubfolder = key.readText("UninstallSubdir");
  // An empty subfolder name means the uninstall data lies directly in the installation folder.
  state.uninstallDataFolder = state.setup.uninstallDataSubfolder.empty()
                                  ? state.installationFolder
                                  : joinPath(state.installationFolder, state.setup.uninstallDataSubfolder);
  run.productFonts = key.readText("ProductFonts");
  state.setup.shortcutMode = static_cast<uint8_t>(key.readNumber("ShortcutMode", 0));
  state.setup.webAddressAfterUninstallation = key.readText("NotifyURL");
  // Must follow the setting of uninstallDataFolder and precede the window, which is created right
  // after with this appearance.
  if (state.setupFlag(SetupFlag::KeepBackgroundPicture)) readBackgroundPicture(state, key);
  if (!state.setupFlag(SetupFlag::NoBackgroundWindow))
    createBackgroundWindow(state, nullptr, nullptr, state.startMinimized);

  const String dataPath = uninstallDataPath(state.uninstallDataFolder);
  File file;
  // The whole file at once; the layer's code tells what went wrong.
  int error = file.open(dataPath, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead |
                                      OpenFlag::LoadIntoMemory);
  String text;
  if (error == 0) {
    const int64_t size = file.size();
    text.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    // A negative size means the size query failed; it shares the code of a failed read, so both
    // end in the message below.
    if (size < 0 || !file.read(text.data(), size)) error = 6;  // failed to read the file into memory
  }
  if (error != 0) {
    errorBoxFormat(state, "The uninstall information for %s could not be loaded.\r\n\r\nFilepath: %s\r\nCode %d: %s",
                   run.displayName.c_str(), dataPath.c_str(), error, fileErrorText(error));
    return false;
  }
  readUninstallData(text, state.setup, run.lists);
  // Set after readUninstallData, which fills state.setup, so that index 0 holds whatever the read
  // left there.
  state.setup.languages.languageIndex = 0;
  return true;
}

}  // namespace palisade
