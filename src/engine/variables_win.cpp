/*
 * Supplies the Windows side of variable expansion: the value of each variable and the system's own
 * environment expansion. Values come partly from the installation state and partly from functions
 * that look up folders, drives and the installer's path. expandVariables joins both sources and
 * hands them to expandVariablesWith, which decides the order.
 */
#include <windows.h>

#include <vector>

#include "engine/folders.h"
#include "engine/variables.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "state/install_state.h"

namespace palisade {

namespace {
// The environment expansion's buffer, in characters.
constexpr DWORD kEnvironmentBuffer = 31999;
}  // namespace

bool expandEnvironment(String& text) {
  std::vector<char> buffer(kEnvironmentBuffer);
  const DWORD length = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), kEnvironmentBuffer);
  // The system returns the length with the terminating null, or the size it would need when the
  // buffer is too small, so a result above the buffer size means the text did not fit. References
  // to undefined environment variables stay as written and are no failure.
  if (length == 0 || length > kEnvironmentBuffer) return false;
  text.assign(buffer.data());
  return true;
}

String variableValue(const InstallState& state, Variable variable) {
  switch (variable) {
    case Variable::AppDataAllDir: return appDataAllDir();
    case Variable::AppDataDir: return appDataDir();
    case Variable::Bits: return bitness();
    // The braces matter: they make a string of two characters, such as "C:", where parentheses
    // would take the first character as a repeat count.
    case Variable::BootDrive: return String{bootDrive(), ':'};
    case Variable::CommonDir: return commonDir();
    case Variable::DesktopAllDir: return desktopAllDir();
    case Variable::DesktopDir: return desktopDir();
    case Variable::DeviceDir: return deviceDir();
    case Variable::DocumentAllDir: return documentAllDir();
    case Variable::DocumentDir: return documentDir();
    case Variable::FavoritesAllDir: return favoritesAllDir();
    case Variable::FavoritesDir: return favoritesDir();
    case Variable::FontDir: return fontDir();
    case Variable::Inetpub: return webRootParent(webRootDir());
    case Variable::InstallDir: return state.installationFolder;
    case Variable::InstallDrive: return driveWithColon(state.installationFolder);
    case Variable::InstallerDir: return folderOf(installerFilepath());
    // Gives the bare letter, "D" and not "D:", unlike InstallDrive; without a drive letter the
    // result is empty and not a string holding a null character.
    case Variable::InstallerDrive: {
      const char drive = driveOf(installerFilepath());
      return drive ? String(1, drive) : String();
    }
    case Variable::InstallerFilename: return fileNameOf(installerFilepath());
    case Variable::InstallerFilepath: return installerFilepath();
    case Variable::MediaDir: return mediaDir();
    case Variable::OldVersion: return state.oldVersion;
    case Variable::ProductName: return state.productName;
    case Variable::ProgramsDir: return programsDir();
    case Variable::SharedDir: return state.setup.sharedFolder;
    case Variable::SMProgramsAllDir: return smProgramsAllDir();
    case Variable::SMProgramsDir: return smProgramsDir();
    case Variable::StartMenuAllDir: return startMenuAllDir();
    case Variable::StartMenuDir: return startMenuDir();
    case Variable::StartupAllDir: return startupAllDir();
    case Variable::StartupDir: return startupDir();
    case Variable::SystemDir: return systemDir();
    case Variable::Temp: return tempDir();
    case Variable::UninstallDir: return state.uninstallDataFolder;
    case Variable::Version: return state.setup.productVersion;
    case Variable::WinDir: return winDir();
  }
  // Reached only for a number outside the enum.
  return String();
}

// The table's names win over environment variables of the same name: %TEMP% matches %Temp% without
// regard to case and becomes tempDir() before the system sees the text.
bool expandVariables(const InstallState& state, String& text) {
  return expandVariablesWith(
      text, [&state](Variable variable) { return variableValue(state, variable); }, expandEnvironment);
}

}  // namespace palisade
