// The folders of the target machine (special folders of Windows with their
// chains of fallbacks) and the path rules that the installation folders are
// built with. The rules are portable; the resolvers are Windows-only.
#pragma once

#include <functional>
#include <string_view>

#include "lib/text.h"

namespace palisade {

// A folder of the setup data resolved against a base folder: a UNC path or a
// path of drive letter, colon and backslash stays; each leading "..\" is
// dropped while the base can climb one level, and climbs it; a path that
// begins with one backslash gets the base's drive in front; "X:name" gets
// the base's folder part after the colon; anything else is appended to the
// base with one backslash between.
String resolveFolderAgainst(std::string_view path, std::string_view base);

// The Program Files base of a 64-bit product: " (x86)" removed from the end
// (exact case).
String withoutX86Suffix(std::string_view folder);
// The shared-folder base of a 64-bit product: the first " (x86)" removed.
String withoutFirstX86(std::string_view folder);

// A folder read from the registry: longer than three characters, it loses
// one trailing backslash.
String trimRegistryFolder(String folder);
// The path without its last `count` components (empty when it has fewer
// backslashes).
String withoutLastComponents(std::string_view path, int count);

// %Inetpub%: the web root without a trailing backslash and without its last
// component ("c:\Inetpub\wwwroot" gives "c:\Inetpub").
String webRootParent(std::string_view webRoot);
// The boot drive letter of the BootDir value: its first character, upper
// case, when it is a letter followed by ":", else 'C'.
char bootDriveLetter(std::string_view bootDir);
// The first folder of a DevicePath value (cut at its first ";"), with the
// first "%SystemRoot%" (any case) replaced by `systemRoot` when that is not
// empty.
String firstDeviceFolder(std::string_view devicePath, std::string_view systemRoot);
// "C:" for a path on drive C (after an optional "|"), else empty.
String driveWithColon(std::string_view path);

// A default installation folder read from the registry begins with one of
// these (upper case, exact).
bool isRegistrySourcedFolder(std::string_view defaultFolder);
constexpr std::string_view kMasterFolder = "<master>";

#ifdef _WIN32
// Special folders. Each tries its sources in order and takes the first that
// is not empty; the last fallbacks are constants, so only the Windows folder
// and the installer path can be empty (when the system call fails).
String desktopDir();
String documentDir();
String favoritesDir();
String fontDir();
String programsDir();  // Program Files, not the start menu
String commonDir();
String startMenuDir();
String smProgramsDir();
String startupDir();
String appDataDir();
String appDataAllDir();
String desktopAllDir();
String documentAllDir();
String favoritesAllDir();
String startMenuAllDir();
String smProgramsAllDir();
String startupAllDir();

String winDir();
String systemDir();
String tempDir();  // without a trailing backslash
String deviceDir();
String mediaDir();
String webRootDir();  // "PathWWWRoot", else "c:\Inetpub\wwwroot"
char bootDrive();     // the letter alone
String installerFilepath();

// The shell's special-folder lookup (shell32 loaded at run time, no
// creation); empty when the library, the function or the folder is missing.
String shellFolder(int csidl);
// Replaces the shell's lookup (the tests take it away to reach the later
// sources of each chain); nullptr restores it.
using ShellFolderLookup = String (*)(int csidl);
void setShellFolderLookup(ShellFolderLookup lookup);
// A value of "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders" under HKEY_CURRENT_USER (`allUsers` false) or HKEY_LOCAL_MACHINE.
String shellFoldersValue(const char* name, bool allUsers);
// A value of "Software\Microsoft\Windows\CurrentVersion" under HKEY_LOCAL_MACHINE.
String currentVersionValue(const char* name);
#endif

}  // namespace palisade
