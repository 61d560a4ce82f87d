#include <windows.h>

#include "engine/components.h"
#include "engine/folder_rights.h"
#include "engine/folders.h"
#include "engine/packages.h"
#include "lib/file_ops.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "reboot/pending.h"
#include "ui/page_setup.h"
#include "uninstall/uninstall_components.h"

namespace palisade {

namespace {

bool removeFontResource(const String& path) {
  return withPath(
      path, [](const char* ansi) { return RemoveFontResourceA(ansi); },
      [](const wchar_t* wide) { return RemoveFontResourceW(wide); });
}

}  // namespace

bool removeFont(InstallState&, const FontEntry& font) {
  bool removed = false;
  RegistryKey key;
  if (key.open(RegistryRoot::LocalMachine, systemFontsKey(), RegistryOpen::OpenOnly, RegistryRights::ReadWrite))
    removed = key.deleteValue(font.name) == 1;
  // The installer added the resource by its bare file name; a system that
  // keeps it under its full path is asked with that.
  const String path = joinPath(fontDir(), font.file);
  // The resource is released before the file is deleted, since Windows can keep the file of a
  // loaded font in use.
  if (!removeFontResource(font.file)) removeFontResource(path);
  if (fileAttributes(path) != INVALID_FILE_ATTRIBUTES && deleteFileWithFlags(path, 0)) removed = true;
  return removed;
}

bool unregisterComServer(InstallState& state, const String& path) {
  if (refusesCodeFrom(state, path)) {
    state.stageLog.appendf("Unregistering COM File \"%s\"...REFUSED: every user may change the files of its folder\r\n",
                           path.c_str());
    return false;
  }
  if (state.setupFlag(SetupFlag::Product64Bit)) {
    bool crashed = false;
    return runRegsvr32(path, true, crashed) == 0 && !crashed;
  }
  return callSelfRegistration(path, "DllUnregisterServer").outcome == SelfRegistration::Done;
}

bool unregisterTypeLibraryFile(InstallState&, const String& path) {
  bool crashed = false;
  return SUCCEEDED(unregisterTypeLibrary(path, crashed)) && !crashed;
}

uint32_t uninstallInstallerPackage(InstallState& state, const InstallerPackage& package,
                                   const PackageLibraries& libraries) {
  // REMOVE=ALL takes out all features, and REBOOT=R keeps the package from restarting the machine
  // in the middle of the remaining undo steps.
  return runInstallerPackage(package.path, package.uiLevel, pageOwner(state), "REBOOT=R REMOVE=ALL", libraries);
}

}  // namespace palisade
