// The special folders of Windows, each with its chain of sources: the
// shell's lookup, the Shell Folders values, the CurrentVersion values, and
// constants last, so that the chain also works on old Windows versions.
#include <windows.h>

#include <shlobj.h>

#include "engine/folders.h"
#include "engine/variables.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/system_functions_win.h"

namespace palisade {

namespace {

// The first of the candidates that is not empty.
template <class... Sources>
String firstOf(Sources... sources) {
  // The fold runs from left to right and calls a source only while the value is still empty, so
  // later lookups cost nothing once one succeeds. If all fail, the result is empty.
  String value;
  ((value.empty() ? (void)(value = sources()) : (void)0), ...);
  return value;
}

// A value named by a path whose last component is the value name, read
// from a key that is opened only if it exists.
String readValuePath(RegistryRoot root, const String& valuePath) {
  String keyPath, name;
  splitAtLastBackslash(valuePath, keyPath, name);
  RegistryKey key;
  // A missing key yields an empty string, which lets firstOf move on to its next source.
  if (!key.open(root, keyPath, RegistryOpen::OpenOnly, RegistryRights::ReadOnly)) return String();
  return key.readText(name);
}


// Adapts the Windows calls that fill a buffer and return a length, turning failure into an empty
// string.
String fromSystemCall(UINT (*call)(wchar_t*, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = call(buffer, MAX_PATH + 1);
  // Zero means failure. When the buffer is too small these calls return the size they need, which
  // exceeds MAX_PATH, so the buffer must not be read then.
  if (length == 0 || length > MAX_PATH) return String();
  return fromWidePath(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
}

UINT windowsDirectory(wchar_t* buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }
UINT systemDirectory(wchar_t* buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }
// GetTempPathW takes the size first, unlike the other two; the wrapper gives all three the
// signature fromSystemCall expects.
UINT tempPath(wchar_t* buffer, UINT size) { return GetTempPathW(size, buffer); }

String underWindows(const char* name) {
  const String windows = winDir();
  return joinPath(windows, name);
}

}  // namespace

namespace {

String systemShellFolder(int csidl) {
  using Fn = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);
  // The function is looked up at run time, so a shell32.dll without it leads to an empty string
  // and the registry sources take over.
  auto lookup = systemFunction<Fn>("shell32.dll", "SHGetSpecialFolderPathW");
  if (!lookup) return String();
  wchar_t buffer[MAX_PATH + 1] = {};
  // FALSE asks the shell not to create the folder, so a lookup leaves the disk unchanged.
  if (!lookup(nullptr, buffer, csidl, FALSE)) return String();
  return fromWidePath(buffer);
}

ShellFolderLookup gShellFolderLookup = systemShellFolder;

}  // namespace

// Replaces the first source of every function here that calls shellFolder. The setting is global
// to the process, and null restores the system lookup.
void setShellFolderLookup(ShellFolderLookup lookup) { gShellFolderLookup = lookup ? lookup : systemShellFolder; }

String shellFolder(int csidl) { return gShellFolderLookup(csidl); }

// The value name is the last component of the path, which readValuePath splits off again. allUsers
// selects the machine's root instead of the current user's.
String shellFoldersValue(const char* name, bool allUsers) {
  const String path = String("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\") + name;
  return trimRegistryFolder(readValuePath(allUsers ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser, path));
}

String currentVersionValue(const char* name) {
  const String path = format("Software\\Microsoft\\Windows\\CurrentVersion\\%s", name);
  return trimRegistryFolder(readValuePath(RegistryRoot::LocalMachine, path));
}

// ---------------------------------------------------------------- per user

String desktopDir() {
  return firstOf([] { return shellFolder(CSIDL_DESKTOPDIRECTORY); },
                 [] { return shellFoldersValue("Desktop", false); }, [] { return underWindows("Desktop"); });
}

// The last source is a fixed path, so unlike the desktop or favorites it does not depend on the
// Windows folder.
String documentDir() {
  return firstOf([] { return shellFolder(CSIDL_PERSONAL); }, [] { return shellFoldersValue("Personal", false); },
                 [] { return String("c:\\My Documents"); });
}

String favoritesDir() {
  return firstOf([] { return shellFolder(CSIDL_FAVORITES); }, [] { return shellFoldersValue("Favorites", false); },
                 [] { return underWindows("Favorites"); });
}

String fontDir() {
  return firstOf([] { return shellFolder(CSIDL_FONTS); }, [] { return shellFoldersValue("Fonts", false); },
                 [] { return underWindows("Fonts"); });
}

// The final constant keeps the result from being empty, which resolveSetupFolder relies on for its
// base folder.
String programsDir() {
  return firstOf([] { return shellFolder(CSIDL_PROGRAM_FILES); },
                 [] { return currentVersionValue("ProgramFilesDir"); },
                 [] { return String("c:\\Program Files"); });
}

// The last source builds on programsDir, which runs its own chain: if that too ends in its
// constant, the result is c:\Program Files\Common Files.
String commonDir() {
  return firstOf([] { return shellFolder(CSIDL_PROGRAM_FILES_COMMON); },
                 [] { return currentVersionValue("CommonFilesDir"); },
                 [] { return joinPath(programsDir(), "Common Files"); });
}

String startMenuDir() {
  return firstOf([] { return shellFolder(CSIDL_STARTMENU); }, [] { return shellFoldersValue("Start Menu", false); },
                 [] { return underWindows("Start Menu"); });
}

String smProgramsDir() {
  return firstOf([] { return shellFolder(CSIDL_PROGRAMS); }, [] { return shellFoldersValue("Programs", false); },
                 [] { return joinPath(startMenuDir(), "Programs"); });
}

String startupDir() {
  return firstOf([] { return shellFolder(CSIDL_STARTUP); }, [] { return shellFoldersValue("Startup", false); },
                 [] { return joinPath(smProgramsDir(), "StartUp"); });
}

// Without any application data folder the common files folder serves instead, so per-user data may
// then share a machine-wide place.
String appDataDir() {
  return firstOf([] { return shellFolder(CSIDL_APPDATA); }, [] { return shellFoldersValue("AppData", false); },
                 [] { return commonDir(); });
}

// ---------------------------------------------------------------- all users

String appDataAllDir() {
  // The registry value is read from the machine's root here; the per-user functions above pass
  // false.
  return firstOf([] { return shellFolder(CSIDL_COMMON_APPDATA); },
                 [] { return shellFoldersValue("Common AppData", true); }, [] { return commonDir(); });
}

String desktopAllDir() {
  return firstOf([] { return shellFolder(CSIDL_COMMON_DESKTOPDIRECTORY); },
                 [] { return shellFoldersValue("Common Desktop", true); }, [] { return desktopDir(); });
}

String documentAllDir() {
  return firstOf([] { return shellFolder(CSIDL_COMMON_DOCUMENTS); },
                 [] { return shellFoldersValue("Common Documents", true); }, [] { return documentDir(); });
}

String favoritesAllDir() {
  return firstOf([] { return shellFolder(CSIDL_COMMON_FAVORITES); },
                 [] { return shellFoldersValue("Common Favorites", true); }, [] { return favoritesDir(); });
}

// Before settling for the current user's menu, this derives the shared one from the startup
// folder, which lies two levels below it: C:\Menu\Programs\Startup without its last two components
// is C:\Menu.
String startMenuAllDir() {
  return firstOf([] { return shellFolder(CSIDL_COMMON_STARTMENU); },
                 [] { return shellFoldersValue("Common Start Menu", true); },
                 [] { return withoutLastComponents(shellFoldersValue("Common Startup", true), 2); },
                 [] { return startMenuDir(); });
}

// The same derivation as in startMenuAllDir, but the programs folder is only one level above the
// startup folder, so one component is dropped.
String smProgramsAllDir() {
  return firstOf([] { return shellFolder(CSIDL_COMMON_PROGRAMS); },
                 [] { return shellFoldersValue("Common Programs", true); },
                 [] { return withoutLastComponents(shellFoldersValue("Common Startup", true), 1); },
                 [] { return smProgramsDir(); });
}

String startupAllDir() {
  return firstOf([] { return shellFolder(CSIDL_COMMON_STARTUP); },
                 [] { return shellFoldersValue("Common Startup", true); }, [] { return startupDir(); });
}

// ---------------------------------------------------------------- system

String winDir() { return fromSystemCall(windowsDirectory); }

// The fallback depends on the Windows family: with Windows in C:\Windows it is C:\Windows\System32
// on NT systems and C:\Windows\System on the others.
String systemDir() {
  String folder = fromSystemCall(systemDirectory);
  if (!folder.empty()) return folder;
  return underWindows(isNtFamily() ? "System32" : "System");
}

String tempDir() {
  String folder = fromSystemCall(tempPath);
  if (folder.empty()) folder = "c:\\temp";
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// DevicePath can name several folders and usually contains %SystemRoot%, so the raw value and the
// expanded root both go to firstDeviceFolder, which picks one.
String deviceDir() {
  const String devicePath = currentVersionValue("DevicePath");
  if (devicePath.empty()) return underWindows("INF");
  String systemRoot = "%SystemRoot%";
  // Windows leaves an undefined variable in the text as it stands. Unchanged text therefore means
  // that no root is known, and an empty one is passed on.
  if (!expandEnvironment(systemRoot) || systemRoot == "%SystemRoot%") systemRoot.clear();
  return firstDeviceFolder(devicePath, systemRoot);
}

String mediaDir() {
  return firstOf([] { return currentVersionValue("MediaPath"); }, [] { return underWindows("Media"); });
}

String webRootDir() {
  String root = readValuePath(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\INetStp\\PathWWWRoot");
  // The web server's setup may store the path with a variable such as %SystemDrive%, so it is
  // expanded before use.
  expandEnvironment(root);
  if (root.empty()) root = "c:\\Inetpub\\wwwroot";
  return root;
}

// The drive comes from the BootDir value of Windows Setup. If its key is missing, bootDriveLetter
// receives an empty string and decides alone.
char bootDrive() {
  return bootDriveLetter(
      readValuePath(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup\\BootDir"));
}

String installerFilepath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return String();
    // A length equal to the buffer size means the path was cut off, so only a smaller one is
    // accepted. The resize drops the unused rest.
    if (length < buffer.size()) {
      buffer.resize(length);
      return fromWidePath(buffer.c_str());
    }
    // Doubling goes 260, 520, 1040 and so on, which also covers paths longer than MAX_PATH.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace palisade
