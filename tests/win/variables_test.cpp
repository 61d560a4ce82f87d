// Every variable against what Wine reports through its own functions and
// registry in the same run, and the chains of fallbacks of the special
// folders.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include "engine/folders.h"
#include "engine/variables.h"
#include "lib/path.h"
#include "state/install_state.h"
#include "win/registry_guard.h"

namespace palisade {
namespace {

using testsupport::registryText;
using testsupport::SavedRegistryValue;

// The folder as the shell reports it through SHGetFolderPathW.
String wineFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  // A failed lookup gives an empty string, which the caller must rule out before comparing;
  // otherwise two empty results would count as a match.
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return String();
  return fromWidePath(buffer);
}

using WideCall = UINT (*)(wchar_t*, UINT);
// Runs a Windows call of the form (buffer, size) and converts what it wrote. The call's result is
// not checked: the buffer starts zeroed, so a call that writes nothing yields an empty string.
String wideCall(WideCall call) {
  wchar_t buffer[MAX_PATH + 1] = {};
  call(buffer, MAX_PATH + 1);
  return fromWidePath(buffer);
}
// The Windows functions use the WINAPI calling convention, which differs from the default one in
// 32-bit builds, so plain wrappers supply the type that WideCall needs.
UINT windowsDirectory(wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); }
UINT systemDirectory(wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); }
// GetTempPathW takes the size before the buffer, so the arguments change places here.
UINT tempPath(wchar_t* b, UINT n) { return GetTempPathW(n, b); }

// Works on its own copy of the text, because expandVariables rewrites its argument in place. The
// bool result is dropped here; EnvironmentStep calls expandVariables directly to check it.
String expanded(const InstallState& state, String text) {
  expandVariables(state, text);
  return text;
}

// The name has to come with its percent signs, since the shell folder test expands it just as it
// is returned.
String nameOf(Variable v) { return variableName(v); }

TEST(VariablesOnWine, ShellFoldersAsTheShellReportsThem) {
  struct Row {
    Variable variable;
    int csidl;
  };
  // The variables ending in AllDir pair with CSIDL_COMMON_ folders. CommonDir does not belong to
  // them: it is the Common Files folder below Program Files.
  const Row rows[] = {
      {Variable::AppDataAllDir, CSIDL_COMMON_APPDATA},
      {Variable::AppDataDir, CSIDL_APPDATA},
      {Variable::CommonDir, CSIDL_PROGRAM_FILES_COMMON},
      {Variable::DesktopAllDir, CSIDL_COMMON_DESKTOPDIRECTORY},
      {Variable::DesktopDir, CSIDL_DESKTOPDIRECTORY},
      {Variable::DocumentAllDir, CSIDL_COMMON_DOCUMENTS},
      {Variable::DocumentDir, CSIDL_PERSONAL},
      {Variable::FavoritesAllDir, CSIDL_COMMON_FAVORITES},
      {Variable::FavoritesDir, CSIDL_FAVORITES},
      {Variable::FontDir, CSIDL_FONTS},
      {Variable::ProgramsDir, CSIDL_PROGRAM_FILES},
      {Variable::SMProgramsAllDir, CSIDL_COMMON_PROGRAMS},
      {Variable::SMProgramsDir, CSIDL_PROGRAMS},
      {Variable::StartMenuAllDir, CSIDL_COMMON_STARTMENU},
      {Variable::StartMenuDir, CSIDL_STARTMENU},
      {Variable::StartupAllDir, CSIDL_COMMON_STARTUP},
      {Variable::StartupDir, CSIDL_STARTUP},
  };
  InstallState state;
  for (const Row& row : rows) {
    // All rows share the same checks, so the trace is what tells which variable failed.
    SCOPED_TRACE(nameOf(row.variable));
    const String wine = wineFolder(row.csidl);
    // Ends the whole test at the first folder the shell cannot name, so the rows after it are not
    // compared.
    ASSERT_FALSE(wine.empty());
    EXPECT_EQ(variableValue(state, row.variable), wine);
    // The name in any letter case gives the same.
    EXPECT_EQ(expanded(state, upperAscii(nameOf(row.variable)) + "\\x"), wine + "\\x");
  }
}

TEST(VariablesOnWine, SystemFoldersAndFacts) {
  InstallState state;
  const String windows = wideCall(windowsDirectory);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(expanded(state, "%WinDir%"), windows);
  EXPECT_EQ(expanded(state, "%SystemDir%"), wideCall(systemDirectory));
  // GetTempPathW ends its path with a backslash while %Temp% has none, so the last character is
  // taken off before comparing: "C:\Temp\" becomes "C:\Temp".
  String temp = wideCall(tempPath);
  ASSERT_EQ(temp.back(), '\\');
  temp.pop_back();
  EXPECT_EQ(expanded(state, "%Temp%"), temp);

  SYSTEM_INFO native{};
  // The native call reports the machine's own architecture even to a 32-bit process on 64-bit
  // Windows, where GetSystemInfo would report x86.
  GetNativeSystemInfo(&native);
  EXPECT_EQ(expanded(state, "%Bits%"), native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? "64" : "32");

  wchar_t module[MAX_PATH] = {};
  // A null module means the running program, so here the test binary stands in the installer's
  // place.
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const String exe = fromWidePath(module);
  EXPECT_EQ(expanded(state, "%InstallerFilepath%"), exe);
  // Joining the two with one backslash must rebuild the full path, so %InstallerDir% carries no
  // trailing backslash.
  EXPECT_EQ(expanded(state, "%InstallerDir%\\%InstallerFilename%"), exe);
  // Ties the test to the name of the built binary; renaming that target means changing this string
  // too.
  EXPECT_EQ(expanded(state, "%InstallerFilename%"), "win_tests.exe");
  // This drive is a single upper-case letter without a colon, unlike %InstallDrive%, which gives
  // "C:".
  const String drive = expanded(state, "%InstallerDrive%");
  ASSERT_EQ(drive.size(), 1u);
  EXPECT_EQ(drive[0], toUpperAscii(exe[0]));

  const char* currentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
  const String media = registryText(HKEY_LOCAL_MACHINE, currentVersion, "MediaPath");
  EXPECT_EQ(expanded(state, "%MediaDir%"), media.empty() ? windows + "\\Media" : trimRegistryFolder(media));
}

TEST(VariablesOnWine, StateValuesAndDrives) {
  InstallState state;
  state.installationFolder = "C:\\Apps";
  state.productName = "Tool";
  state.setup.productVersion = "2.1";
  state.oldVersion = "1.9";
  state.setup.sharedFolder = "C:\\Shared\\Vendor";
  state.uninstallDataFolder = "C:\\Apps\\Uninstall";
  EXPECT_EQ(expanded(state, "%installdir%\\App"), "C:\\Apps\\App");
  EXPECT_EQ(expanded(state, "%INSTALLDRIVE%"), "C:");
  EXPECT_EQ(expanded(state, "%ProductName% %Version% (was %OldVersion%)"), "Tool 2.1 (was 1.9)");
  EXPECT_EQ(expanded(state, "%SharedDir%|%UninstallDir%"), "C:\\Shared\\Vendor|C:\\Apps\\Uninstall");
  // A network path has no drive letter, so the variable expands to nothing. The brackets show that
  // the name itself is gone and not left in the text.
  state.installationFolder = "\\\\server\\share\\Apps";
  EXPECT_EQ(expanded(state, "[%InstallDrive%]"), "[]");
  state.oldVersion.clear();
  EXPECT_EQ(expanded(state, "[%OldVersion%]"), "[]");
}

TEST(VariablesOnWine, EnvironmentStep) {
  InstallState state;
  state.productName = "Mine";
  ASSERT_TRUE(SetEnvironmentVariableA("PalisadeTestVariable", "from the environment"));
  // Sets up a clash with one of the installer's own names, so that the order of lookup decides the
  // result.
  ASSERT_TRUE(SetEnvironmentVariableA("ProductName", "theirs"));
  String text = "%PalisadeTestVariable%;%ProductName%;%PalisadeNoSuchVariable%";
  // The result is true even though the third name is unknown and stays in the text, percent signs
  // included.
  EXPECT_TRUE(expandVariables(state, text));
  // The installer's own names win over environment variables.
  EXPECT_EQ(text, "from the environment;Mine;%PalisadeNoSuchVariable%");
  // A null value deletes the variable, so that later tests in this process do not find it.
  SetEnvironmentVariableA("PalisadeTestVariable", nullptr);
  SetEnvironmentVariableA("ProductName", nullptr);

  char systemRoot[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableA("SystemRoot", systemRoot, MAX_PATH), 0u);
  text = "%SystemRoot%\\x";
  EXPECT_TRUE(expandVariables(state, text));
  EXPECT_EQ(text, String(systemRoot) + "\\x");

  // A single percent sign with no partner is ordinary text and must come through unchanged.
  text = "no variables, 100% plain";
  EXPECT_TRUE(expandVariables(state, text));
  EXPECT_EQ(text, "no variables, 100% plain");
}

// ---------------------------------------------------------------- fallbacks

const char* const kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";

// Answers every request with an empty string, which makes the folder functions go on to their
// registry values and fixed defaults.
String noShell(int) { return String(); }

// Takes the shell's lookup away for one test.
class FolderChainTest : public testing::Test {
 protected:
  void SetUp() override { setShellFolderLookup(noShell); }
  // The replacement is not tied to the fixture object. Left in place, it would also answer in
  // later tests that compare with the real shell.
  void TearDown() override { setShellFolderLookup(nullptr); }
};

TEST_F(FolderChainTest, ShellFoldersValuesLoseOneTrailingBackslash) {
  SavedRegistryValue desktop(HKEY_CURRENT_USER, kShellFolders, "Desktop");
  SavedRegistryValue commonDesktop(HKEY_LOCAL_MACHINE, kShellFolders, "Common Desktop");
  ASSERT_TRUE(desktop.set("C:\\Palisade\\Desk\\"));
  ASSERT_TRUE(commonDesktop.set("C:\\Palisade\\All Desk"));
  EXPECT_EQ(desktopDir(), "C:\\Palisade\\Desk");
  EXPECT_EQ(desktopAllDir(), "C:\\Palisade\\All Desk");
  // Without its Shell Folders value the all-users folder is the user's.
  commonDesktop.remove();
  EXPECT_EQ(desktopAllDir(), "C:\\Palisade\\Desk");
  // A drive root keeps its backslash.
  ASSERT_TRUE(desktop.set("D:\\"));
  // The backslash matters here: "D:" alone means the current folder on that drive, not its root.
  EXPECT_EQ(desktopDir(), "D:\\");
  desktop.remove();
  EXPECT_EQ(desktopDir(), winDir() + "\\Desktop");
}

TEST_F(FolderChainTest, StartMenuChainDownToTheWindowsFolder) {
  SavedRegistryValue startMenu(HKEY_CURRENT_USER, kShellFolders, "Start Menu");
  SavedRegistryValue programs(HKEY_CURRENT_USER, kShellFolders, "Programs");
  SavedRegistryValue startup(HKEY_CURRENT_USER, kShellFolders, "Startup");
  SavedRegistryValue commonStartMenu(HKEY_LOCAL_MACHINE, kShellFolders, "Common Start Menu");
  SavedRegistryValue commonPrograms(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs");
  SavedRegistryValue commonStartup(HKEY_LOCAL_MACHINE, kShellFolders, "Common Startup");
  // All six values have to go first, because the folders fall back on one another and a value
  // present on the machine would hide a later step of the chain.
  for (SavedRegistryValue* v : {&startMenu, &programs, &startup, &commonStartMenu, &commonPrograms, &commonStartup})
    v->remove();

  InstallState state;
  const String windows = winDir();
  EXPECT_EQ(expanded(state, "%StartMenuDir%"), windows + "\\Start Menu");
  // Each missing value is built on the folder above it: Programs on the start menu, then StartUp
  // on Programs.
  EXPECT_EQ(expanded(state, "%SMProgramsDir%"), windows + "\\Start Menu\\Programs");
  EXPECT_EQ(expanded(state, "%StartupDir%"), windows + "\\Start Menu\\Programs\\StartUp");
  EXPECT_EQ(expanded(state, "%StartMenuAllDir%|%SMProgramsAllDir%|%StartupAllDir%"),
            windows + "\\Start Menu|" + windows + "\\Start Menu\\Programs|" + windows +
                "\\Start Menu\\Programs\\StartUp");

  // The all-users Startup value stands in for the missing all-users start
  // menu and Programs folders.
  ASSERT_TRUE(commonStartup.set("C:\\All\\Start Menu\\Programs\\Startup\\"));
  // Derived by cutting folders off the end of the Startup value: without "Startup" it gives the
  // Programs folder, and without "Programs" as well it gives "C:\All\Start Menu".
  EXPECT_EQ(startMenuAllDir(), "C:\\All\\Start Menu");
  EXPECT_EQ(smProgramsAllDir(), "C:\\All\\Start Menu\\Programs");
  // The spelling tells the source apart: "Startup" comes from the registry value, while the
  // built-in fallback writes "StartUp".
  EXPECT_EQ(startupAllDir(), "C:\\All\\Start Menu\\Programs\\Startup");
  ASSERT_TRUE(commonStartMenu.set("C:\\Menu"));
  // A folder's own value wins over the one derived from Startup, which is still set.
  EXPECT_EQ(startMenuAllDir(), "C:\\Menu");

  ASSERT_TRUE(startMenu.set("C:\\User Menu"));
  // The user's Programs and Startup values are still missing, so both folders now follow the new
  // start menu instead of the Windows folder.
  EXPECT_EQ(smProgramsDir(), "C:\\User Menu\\Programs");
  EXPECT_EQ(startupDir(), "C:\\User Menu\\Programs\\StartUp");
}

TEST_F(FolderChainTest, ProgramFilesCommonFilesAndApplicationData) {
  SavedRegistryValue programFiles(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir");
  SavedRegistryValue commonFiles(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir");
  SavedRegistryValue appData(HKEY_CURRENT_USER, kShellFolders, "AppData");
  SavedRegistryValue commonAppData(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData");
  SavedRegistryValue personal(HKEY_CURRENT_USER, kShellFolders, "Personal");
  SavedRegistryValue commonDocuments(HKEY_LOCAL_MACHINE, kShellFolders, "Common Documents");
  ASSERT_TRUE(programFiles.set("E:\\Programs\\"));
  // With only ProgramFilesDir left, the expectations below show where each of the other folders
  // falls back.
  commonFiles.remove();
  appData.remove();
  commonAppData.remove();
  personal.remove();
  commonDocuments.remove();
  EXPECT_EQ(programsDir(), "E:\\Programs");
  EXPECT_EQ(commonDir(), "E:\\Programs\\Common Files");
  // Both application data folders end at the Common Files folder, which is itself derived from
  // ProgramFilesDir here.
  EXPECT_EQ(appDataDir(), "E:\\Programs\\Common Files");
  EXPECT_EQ(appDataAllDir(), "E:\\Programs\\Common Files");
  // The documents folders fall back to a fixed path on drive c, even though the program folder is
  // on E.
  EXPECT_EQ(documentDir(), "c:\\My Documents");
  EXPECT_EQ(documentAllDir(), "c:\\My Documents");
  ASSERT_TRUE(commonFiles.set("E:\\Common"));
  EXPECT_EQ(commonDir(), "E:\\Common");
  programFiles.remove();
  EXPECT_EQ(programsDir(), "c:\\Program Files");
}

TEST(VariablesOnWine, RegistrySourcedSystemFolders) {
  InstallState state;
  SavedRegistryValue bootDir(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir");
  bootDir.remove();
  EXPECT_EQ(expanded(state, "%BootDrive%"), "C:");
  ASSERT_TRUE(bootDir.set("d:\\"));
  // The trailing backslash is dropped and the letter put in upper case: "d:\" gives "D:".
  EXPECT_EQ(expanded(state, "%BootDrive%"), "D:");

  SavedRegistryValue wwwRoot(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", "PathWWWRoot");
  wwwRoot.remove();
  EXPECT_EQ(expanded(state, "%Inetpub%"), "c:\\Inetpub");
  ASSERT_TRUE(wwwRoot.set("%SystemDrive%\\web\\root\\", REG_EXPAND_SZ));
  char systemDrive[8] = {};
  GetEnvironmentVariableA("SystemDrive", systemDrive, sizeof(systemDrive));
  // The stored text is expanded first, then its last folder is cut off: with C: as the system
  // drive, "C:\web\root\" gives "C:\web".
  EXPECT_EQ(expanded(state, "%Inetpub%"), String(systemDrive) + "\\web");

  SavedRegistryValue devicePath(HKEY_LOCAL_MACHINE, kCurrentVersion, "DevicePath");
  ASSERT_TRUE(devicePath.set("%SystemRoot%\\inf;D:\\Drivers", REG_EXPAND_SZ));
  char systemRoot[MAX_PATH] = {};
  GetEnvironmentVariableA("SystemRoot", systemRoot, MAX_PATH);
  // DevicePath can list several folders separated by semicolons; only the first one counts, so
  // "D:\Drivers" does not appear.
  EXPECT_EQ(expanded(state, "%DeviceDir%"), String(systemRoot) + "\\inf");
  devicePath.remove();
  EXPECT_EQ(expanded(state, "%DeviceDir%"), winDir() + "\\INF");

  SavedRegistryValue mediaPath(HKEY_LOCAL_MACHINE, kCurrentVersion, "MediaPath");
  ASSERT_TRUE(mediaPath.set("F:\\Media\\"));
  EXPECT_EQ(expanded(state, "%MediaDir%"), "F:\\Media");
  mediaPath.remove();
  EXPECT_EQ(expanded(state, "%MediaDir%"), winDir() + "\\Media");
}

}  // namespace
}  // namespace palisade
