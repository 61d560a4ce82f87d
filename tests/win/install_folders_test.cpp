// The installation-folder rules against Wine's registry and file system.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include "engine/folders.h"
#include "engine/folders_install.h"
#include "lib/path.h"
#include "state/install_state.h"
#include "win/registry_guard.h"
#include "win/scratch_folder.h"

namespace palisade {
namespace {

using testsupport::SavedRegistryValue;
using testsupport::ScratchFolder;

// Checks how the installation, shared and uninstall-data folders are worked out from setup data,
// the registry and the Windows folders, and how they are then created. The tests fill an
// InstallState, call an engine function and read the result back from the same state. Because the
// functions overwrite their input fields, a test that reuses a state sets those fields again
// before the next call. FolderKeys tests work on registry keys under a name of their own, and the
// RunFolders tests that create folders do so inside a ScratchFolder.
constexpr uint64_t kRegistered = uint64_t{1} << 2;
constexpr uint64_t kAddOn = uint64_t{1} << 16;
// The 64-bit type is needed for the shift: an int has no bit 48.
constexpr uint64_t k64Bit = uint64_t{1} << 48;

// The root key is left out because the registry calls take it as a separate argument.
const char* const kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char* const kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";

String wineProgramFiles() {
  // Zero-filled, so a failed lookup gives an empty string, which the caller asserts against.
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return fromWidePath(buffer);
}

bool folderIsThere(const String& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The default installation folder as the setup reader hands it over.
String resolvedDefault(const String& given, uint64_t flags = 0) {
  // A fresh state for each call, so no earlier result can leak into the next one.
  InstallState state;
  state.setupFlags = flags;
  state.productName = "Tool";
  state.setup.defaultInstallationFolder = given;
  // The false says that the value was given, not defaulted, so variables in it are expanded.
  resolveSetupFolder(state, SetupFolder::DefaultInstallation, false);
  return state.setup.defaultInstallationFolder;
}

// Keys of its own below registry paths, removed with their trees.
class FolderKeys : public testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test runs going on at the same time, and the counter separates the
    // tests of one process: the third such test in process 1234 gets "PalisadeTest-1234-3".
    static int counter = 0;
    name_ = "PalisadeTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  }
  void TearDown() override {
    // A key written several times is listed several times. Deleting it again merely returns an
    // error, which is ignored.
    for (const auto& [root, path] : created_) RegDeleteTreeA(root, path.c_str());
  }
  // Writes a text value, creating the key; the key is removed at the end.
  void setText(HKEY root, const String& subkey, const char* name, const String& value) {
    HKEY key;
    // ASSERT macros return from the enclosing function, so this helper has to return void, and a
    // failure here does not by itself end the calling test.
    ASSERT_EQ(RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    // REG_SZ data includes the terminating null, hence the extra byte.
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), value.size() + 1),
              ERROR_SUCCESS);
    RegCloseKey(key);
    created_.emplace_back(root, subkey);
  }
  String uninstallKey(const String& name) const { return String(kUninstall) + "\\" + name; }

  // Serves as the name of an uninstall key and also as the master's product name, so nothing
  // really installed can match.
  String name_;
  // The root is kept with each path because the same subkey may be written under both
  // HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
  std::vector<std::pair<HKEY, String>> created_;
};

TEST(InstallationFolder, DefaultResolvedAgainstProgramFiles) {
  const String programFiles = wineProgramFiles();
  ASSERT_FALSE(programFiles.empty());
  EXPECT_EQ(resolvedDefault("Vendor\\App"), programFiles + "\\Vendor\\App");
  EXPECT_EQ(resolvedDefault("D:\\App"), "D:\\App");
  EXPECT_EQ(resolvedDefault("\\\\server\\share\\App"), "\\\\server\\share\\App");
  // The ".." cancels the Program Files folder itself: with "C:\Program Files" the result is
  // "C:\App", and the first three characters supply "C:\".
  EXPECT_EQ(resolvedDefault("..\\App"), programFiles.substr(0, 3) + "App");
  // One leading backslash means the root of the drive that holds Program Files, so only the two
  // characters "C:" are taken over.
  EXPECT_EQ(resolvedDefault("\\App"), programFiles.substr(0, 2) + "\\App");
  // Variables are expanded first, so an expanded absolute folder stays.
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_EQ(resolvedDefault("%WinDir%\\App"), fromWidePath(windows) + "\\App");
  // "<master>" and registry-sourced defaults are left for later.
  EXPECT_EQ(resolvedDefault("<master>"), "<master>");
  EXPECT_EQ(resolvedDefault("HKLM\\Software\\Vendor\\App\\Path"), "HKLM\\Software\\Vendor\\App\\Path");
  // A lower-case prefix is not recognised: a relative folder.
  EXPECT_EQ(resolvedDefault("hklm\\Software\\Vendor\\App\\Path"), programFiles + "\\hklm\\Software\\Vendor\\App\\Path");

  // A defaulted folder (the product name) is not expanded, only resolved.
  InstallState state;
  // The same variable was expanded above. Here the flag is true, so the percent signs stay and
  // become part of a folder name.
  state.setup.defaultInstallationFolder = "%WinDir%";
  resolveSetupFolder(state, SetupFolder::DefaultInstallation, true);
  EXPECT_EQ(state.setup.defaultInstallationFolder, programFiles + "\\%WinDir%");
}

// An empty answer for every folder number sends the callers to the registry values instead.
String noShell(int) { return String(); }

// Takes the shell's lookup away while it lives.
struct WithoutShell {
  WithoutShell() { setShellFolderLookup(noShell); }
  // Runs as well when a failed ASSERT leaves the test early, so the replaced lookup does not reach
  // later tests.
  ~WithoutShell() { setShellFolderLookup(nullptr); }
};

TEST(InstallationFolder, SixtyFourBitProductLosesTheX86Suffix) {
  // Without the shell the Program Files folder comes from ProgramFilesDir,
  // here set to what a 32-bit process sees on 64-bit Windows.
  WithoutShell withoutShell;
  SavedRegistryValue programFiles(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir");
  SavedRegistryValue commonFiles(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir");
  ASSERT_TRUE(programFiles.set("C:\\Program Files (x86)"));
  ASSERT_TRUE(commonFiles.set("C:\\Program Files (x86)\\Common Files"));
  // Without the 64-bit flag the registry value is used as it stands.
  EXPECT_EQ(resolvedDefault("Vendor\\App"), "C:\\Program Files (x86)\\Vendor\\App");
  EXPECT_EQ(resolvedDefault("Vendor\\App", k64Bit), "C:\\Program Files\\Vendor\\App");

  InstallState state;
  // The registration bit is needed as well, because without it the shared folder is emptied
  // instead of resolved.
  state.setupFlags = kRegistered | k64Bit;
  state.setup.sharedFolderBase = 0;
  state.setup.sharedFolder = "Vendor";
  resolveSetupFolder(state, SetupFolder::Shared, false);
  // The suffix sits in the middle of the path here, before "\Common Files", and has to go from
  // there too.
  EXPECT_EQ(state.setup.sharedFolder, "C:\\Program Files\\Common Files\\Vendor");
}

TEST(InstallationFolder, SharedFolderBaseOrNone) {
  wchar_t buffer[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)));
  const String allUsersData = fromWidePath(buffer);
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, buffer)));
  const String commonFiles = fromWidePath(buffer);

  InstallState state;
  state.setupFlags = kRegistered;
  // Base 1 selects the application data folder of all users; base 2 below selects Common Files.
  state.setup.sharedFolderBase = 1;
  state.setup.sharedFolder = "Vendor";
  resolveSetupFolder(state, SetupFolder::Shared, true);
  EXPECT_EQ(state.setup.sharedFolder, allUsersData + "\\Vendor");

  state.setup.sharedFolderBase = 2;
  // The call above replaced the relative name by a full path, so a relative one must be set again
  // before the next call.
  state.setup.sharedFolder = "Vendor\\Shared";
  resolveSetupFolder(state, SetupFolder::Shared, false);
  EXPECT_EQ(state.setup.sharedFolder, commonFiles + "\\Vendor\\Shared");

  // Not registered for uninstallation: no shared folder at all.
  state.setupFlags = 0;
  state.setup.sharedFolder = "Vendor";
  resolveSetupFolder(state, SetupFolder::Shared, false);
  // The name that was given is discarded, not kept unresolved.
  EXPECT_EQ(state.setup.sharedFolder, "");
}

TEST_F(FolderKeys, RegistrySourcedInstallationFolder) {
  ScratchFolder scratch;
  const String key = "Software\\PalisadeTests\\" + name_ + "\\App";
  setText(HKEY_LOCAL_MACHINE, key, "Path", scratch.path());
  // "Dir" exists only under HKEY_CURRENT_USER and "Path" only under HKEY_LOCAL_MACHINE, so looking
  // under the wrong root would fail.
  setText(HKEY_CURRENT_USER, key, "Dir", scratch.path());
  setText(HKEY_LOCAL_MACHINE, key, "Gone", scratch.path("not-there"));

  InstallState state;
  String message;
  // Filled beforehand to show that a folder from the registry replaces even one that is already
  // set.
  state.installationFolder = "D:\\from the command line";
  // The last part of the text is the value's name and the rest is the key: here the value "Path"
  // in the key "App".
  state.setup.defaultInstallationFolder = "HKLM\\" + key + "\\Path";
  EXPECT_EQ(takeRegistryInstallationFolder(state, message), RegistryFolder::Taken);
  EXPECT_EQ(state.installationFolder, scratch.path());

  // Both lookups give the same folder, so the old result is cleared to keep it from satisfying the
  // check.
  state.installationFolder.clear();
  state.setup.defaultInstallationFolder = "HKCU\\" + key + "\\Dir";
  EXPECT_EQ(takeRegistryInstallationFolder(state, message), RegistryFolder::Taken);
  EXPECT_EQ(state.installationFolder, scratch.path());

  state.setup.defaultInstallationFolder = "HKLM\\" + key + "\\Missing";
  EXPECT_EQ(takeRegistryInstallationFolder(state, message), RegistryFolder::Failed);
  // The message quotes the setting as written, while the one for a missing folder also names the
  // folder that was read.
  EXPECT_EQ(message, "Failed to obtain installation directory from \"HKLM\\" + key + "\\Missing\"");

  state.setup.defaultInstallationFolder = "HKLM\\" + key + "\\Gone";
  EXPECT_EQ(takeRegistryInstallationFolder(state, message), RegistryFolder::Failed);
  EXPECT_EQ(message, "Installation directory \"" + scratch.path("not-there") + "\" obtained from \"HKLM\\" + key +
                         "\\Gone\" does not exist.");

  // As with the default folder above, a lower-case root is not recognised. That is reported as a
  // result of its own, not as a failure.
  state.setup.defaultInstallationFolder = "hklm\\" + key + "\\Path";
  EXPECT_EQ(takeRegistryInstallationFolder(state, message), RegistryFolder::NotRegistrySourced);
}

TEST_F(FolderKeys, AddOnFindsItsMaster) {
  ScratchFolder masterFolder;
  InstallState state;
  state.setupFlags = kAddOn;
  state.productName = "Add-on";
  state.setup.masterProductName = name_;
  state.setup.masterDisplayName = "The Master";
  state.setup.languages.languages = {"English"};
  // Thirteen entries make index 12 valid, the one from which the message is taken.
  state.setup.languages.strings.resize(13);
  // The inner list holds one text per language, here just English. The "%s" takes the master's
  // display name and "%%" becomes a single percent sign.
  state.setup.languages.strings[12] = {"%s must be installed first (100%%)."};
  state.setup.defaultInstallationFolder = "<master>";
  String message;

  // Not installed at all.
  EXPECT_FALSE(checkMasterProduct(state, message));
  EXPECT_EQ(message, "The Master must be installed first (100%).");

  // A key with a location but no uninstall command is no installation.
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "InstallLocation", masterFolder.path());
  // Cleared, so that a message found afterwards must come from the next call.
  message.clear();
  EXPECT_FALSE(checkMasterProduct(state, message));
  EXPECT_FALSE(message.empty());

  // The quiet command alone is enough to count as installed; no ordinary uninstall command is
  // written here.
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "QuietUninstallString", "\"x.exe\" /a");
  message.clear();
  EXPECT_TRUE(checkMasterProduct(state, message));
  // The placeholder has been replaced by the master's InstallLocation.
  EXPECT_EQ(state.setup.defaultInstallationFolder, masterFolder.path());

  // A master without a folder is enough unless its folder is wanted.
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "InstallLocation", "");
  state.setup.defaultInstallationFolder = "Vendor\\Add-on";
  EXPECT_TRUE(checkMasterProduct(state, message));
  EXPECT_EQ(state.setup.defaultInstallationFolder, "Vendor\\Add-on");
  state.setup.defaultInstallationFolder = "<master>";
  // A blank display name counts as none, and the message then falls back to the state's own
  // productName, "Add-on".
  state.setup.masterDisplayName = " ";
  EXPECT_FALSE(checkMasterProduct(state, message));
  EXPECT_EQ(message, "Add-on must be installed first (100%).");
}

TEST_F(FolderKeys, PreviousInstallation) {
  ScratchFolder previous;
  InstallState state;
  state.setupFlags = kRegistered;
  state.setup.uninstallKeyName = name_;
  state.setup.startMenuFolder = "Vendor\\Tool";
  // Nothing has been written under this name yet, so there is no previous installation to find.
  EXPECT_FALSE(lookUpPreviousInstallation(state));

  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "InstallLocation", previous.path());
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "DisplayVersion", "1.2");
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "SharedFiles", "C:\\Shared");
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "ProductStartMenu", "Vendor\\Old Tool");
  // An ASSERT, because the checks below read the fields that this lookup fills.
  ASSERT_TRUE(lookUpPreviousInstallation(state));
  EXPECT_TRUE(state.previousInstallationFound);
  EXPECT_EQ(state.previousInstallLocation, previous.path());
  EXPECT_EQ(state.oldVersion, "1.2");
  EXPECT_EQ(state.previousSharedFiles, "C:\\Shared");
  // Adoption changes the installation and start menu folders, so it works on a copy and the
  // lookups below keep the state as it was.
  InstallState shown = state;
  adoptPreviousInstallation(shown);
  EXPECT_EQ(shown.installationFolder, previous.path());
  // The start menu folder recorded by the previous installation replaces the one from the setup
  // data.
  EXPECT_EQ(shown.setup.startMenuFolder, "Vendor\\Old Tool");

  // Not registered for uninstallation: no lookup.
  state.setupFlags = 0;
  // The key and its folder still exist, so the cleared flag alone accounts for the failure.
  EXPECT_FALSE(lookUpPreviousInstallation(state));

  // A location that no longer exists is no previous installation.
  state.setupFlags = kRegistered;
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "InstallLocation", previous.path("removed"));
  EXPECT_FALSE(lookUpPreviousInstallation(state));

  // Without an InstallLocation the setup data's registry path is asked, in
  // the short-root syntax.
  setText(HKEY_LOCAL_MACHINE, uninstallKey(name_), "InstallLocation", "");
  const String own = "Software\\PalisadeTests\\" + name_;
  setText(HKEY_CURRENT_USER, own, "Location", previous.path());
  // A leading backslash and a lower-case short root are both accepted here, unlike in the default
  // installation folder. The last part, "Location", is again the value's name.
  state.setup.installLocationRegistryPath = "\\hkcu\\" + own + "\\Location";
  ASSERT_TRUE(lookUpPreviousInstallation(state));
  EXPECT_EQ(state.previousInstallLocation, previous.path());
  // The long root name is not understood, so the lookup fails although the value exists.
  state.setup.installLocationRegistryPath = "HKEY_CURRENT_USER\\" + own + "\\Location";
  EXPECT_FALSE(lookUpPreviousInstallation(state));
}

TEST(InstallationFolder, CommandLineFolderWinsOverTheDefault) {
  InstallState state;
  state.setup.defaultInstallationFolder = "C:\\Default";
  state.installationFolder = "D:\\Given";
  // The default is taken only while installationFolder is empty, which the second call shows.
  takeDefaultInstallationFolder(state);
  EXPECT_EQ(state.installationFolder, "D:\\Given");
  state.installationFolder.clear();
  takeDefaultInstallationFolder(state);
  EXPECT_EQ(state.installationFolder, "C:\\Default");
}

TEST(RunFolders, UninstallDataAndSharedFoldersAreCreatedWithParents) {
  ScratchFolder scratch;
  InstallState state;
  // Not created beforehand, so "Product", "Data" and "Uninstall" all have to be made.
  state.installationFolder = scratch.path("Product");
  state.setup.uninstallDataSubfolder = "Data\\Uninstall";
  state.setup.sharedFolder = scratch.path("Shared\\Vendor\\Deep");
  // Must run before createUninstallDataFolder, because it puts the path into the state.
  setUninstallDataFolder(state);
  EXPECT_EQ(state.uninstallDataFolder, scratch.path("Product\\Data\\Uninstall"));
  String log;
  EXPECT_TRUE(createUninstallDataFolder(state, log));
  EXPECT_TRUE(createSharedFolder(state, log));
  // The log receives text only on failure.
  EXPECT_EQ(log, "");
  EXPECT_TRUE(folderIsThere(state.uninstallDataFolder));
  EXPECT_TRUE(folderIsThere(state.setup.sharedFolder));
}

TEST(RunFolders, EmptySubfolderMeansTheInstallationFolderAndNothingCreated) {
  ScratchFolder scratch;
  InstallState state;
  state.installationFolder = scratch.path("NotYet");
  setUninstallDataFolder(state);
  EXPECT_EQ(state.uninstallDataFolder, state.installationFolder);
  String log;
  EXPECT_TRUE(createUninstallDataFolder(state, log));
  EXPECT_TRUE(createSharedFolder(state, log));  // no shared folder: nothing to do
  // No registration flag is set, so true here means that there was nothing to do. With the flag,
  // as in the next test, the folder is created.
  EXPECT_FALSE(folderIsThere(state.installationFolder));
  EXPECT_EQ(log, "");
}

// With an uninstaller to register, the folder of the uninstall data exists
// before anything is written into it (it is protected first), even when it
// is the installation folder itself. Granted to everybody, the installation
// folder cannot be that folder: setup data without a subfolder of its own
// (from an older builder) gets one.
TEST(RunFolders, TheUninstallDataFolderIsMadeFirstAndNeverTheGrantedFolder) {
  const uint64_t registration = maskOf(SetupFlag::RegisterUninstaller);
  const uint64_t grant = maskOf(SetupFlag::GrantInstallFolderRights);
  // The third case gives a lone backslash, which would again name the installation folder itself,
  // so it is treated like an empty subfolder. A real name such as "Data" is kept.
  const struct {
    uint64_t flags;
    const char* subfolder;
    const char* expected;  // below the installation folder
  } cases[] = {
      {registration, "", ""},
      {registration | grant, "", "\\Uninstall"},
      {registration | grant, "\\", "\\Uninstall"},
      {registration | grant, "Data", "\\Data"},
  };
  for (const auto& c : cases) {
    // The loop shares its checks among the cases, so the trace tells which flags and subfolder a
    // failure belongs to.
    SCOPED_TRACE(std::to_string(c.flags) + " '" + c.subfolder + "'");
    // A new folder in each round, so a folder made for an earlier case cannot satisfy the last
    // check.
    ScratchFolder scratch;
    InstallState state;
    state.setupFlags = c.flags;
    state.installationFolder = scratch.path("NotYet");
    state.setup.uninstallDataSubfolder = c.subfolder;
    setUninstallDataFolder(state);
    EXPECT_EQ(state.uninstallDataFolder, state.installationFolder + c.expected);
    String log;
    EXPECT_TRUE(createUninstallDataFolder(state, log)) << log;
    EXPECT_TRUE(folderIsThere(state.uninstallDataFolder));
  }
}

TEST(RunFolders, FailuresAreLoggedNotFatal) {
  ScratchFolder scratch;
  // A file where a parent folder should be.
  ASSERT_TRUE(testsupport::writeWholeFile(scratch.wide() + L"\\file", "x"));
  InstallState state;
  // The installation folder is itself a file, so neither folder can be created below it.
  state.installationFolder = scratch.path("file");
  state.setup.uninstallDataSubfolder = "Uninstall";
  state.setup.sharedFolder = scratch.path("file\\Shared");
  setUninstallDataFolder(state);
  String log;
  EXPECT_FALSE(createUninstallDataFolder(state, log));
  // Uses the same log as the call before, so its message has to be appended, not written over the
  // first.
  EXPECT_FALSE(createSharedFolder(state, log));
  // Only the start of each message is compared, since the system's error text follows the colon
  // and may differ between systems.
  const String first = "Failed to create uninstall data folder \"" + scratch.path("file\\Uninstall") + "\": ";
  const String second = "Failed to create shared folder \"" + scratch.path("file\\Shared") + "\": ";
  ASSERT_EQ(log.compare(0, first.size(), first), 0) << log;
  const size_t secondAt = log.find(second);
  ASSERT_NE(secondAt, String::npos) << log;
  // The first message stands at the start of the log, so at least its length lies before secondAt
  // and subtracting 2 cannot wrap around.
  EXPECT_EQ(log.substr(secondAt - 2, 2), "\r\n");
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST(RunFolders, FixedDriveKeepsTheRegistration) {
  InstallState state;
  state.setupFlags = kRegistered | (uint64_t{1} << 56);
  // The test relies on C: being a fixed drive.
  state.installationFolder = "C:\\Apps";
  EXPECT_FALSE(dropRegistrationOnRemovableMedia(state));
  EXPECT_TRUE(state.setupFlag(SetupFlag::RegisterUninstaller));
  // The same call without bit 56, which must report false as well.
  state.setupFlags = kRegistered;
  EXPECT_FALSE(dropRegistrationOnRemovableMedia(state));
}

}  // namespace
}  // namespace palisade
