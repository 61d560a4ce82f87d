// Install, then uninstall through the command that the installation
// registered, exactly as Windows starts it: the machine afterwards (every
// file under drive C and the registry keys the product touched) is the
// machine before, apart from what a scenario keeps on purpose.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cctype>

#include "engine/packages.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/uninstall_fixture.h"
#include "win/uninstall_snapshot.h"

using namespace testsupport;

namespace {


// Builds real installers, runs them, then starts the uninstall command found in the registry and
// compares pictures of the machine from before and after. This manifest is the base product: "@"
// becomes the test's tag, while FLAGS and SETUP are filled in by plainManifest. A scenario
// prepares foreign data, calls picture, buildAndInstall and runRegistered, waits for
// selfRemovalDone and takes a second picture. The wait matters because a batch file goes on
// deleting after the uninstaller has ended. TearDown and small cleanup objects remove what a
// failed scenario leaves.
const char* const kPlainProduct = R"(
[product]
name = "Uninstall Scenario @"
version = "1.5"
publisher = "Palisade Tests"
registry-key = 'Palisade Scenario @\Product'

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive", "verify-checksums" FLAGS]
options = ["uninstaller-without-payload"]
uninstall-data-folder = 'Uninstall\Data'
uninstaller-name = "uninstall.exe"
start-menu-folder = 'Palisade Scenario @\Product'
SETUP

[build]
file-time = 2024-06-01T12:00:00

[[files]]
source = "readme.txt"

[[files]]
source = "bin/tool.dat"
name = "bin/tool.dat"

[[files]]
source = "deep/a/b/c.txt"
name = "deep/a/b/c.txt"
attributes = ["read-only"]

[[shortcuts]]
target = '%InstallDir%\readme.txt'
caption = "Scenario read-me"
start-menu = true

[[registry]]
key = '\HKCU\Software\Palisade Scenario @'

[[registry]]
key = '\HKCU\Software\Palisade Scenario @\Settings'

[[registry]]
key = '\HKCU\Software\Palisade Scenario @\Settings'
value = "Mode"
type = "string"
data = "fast"

[[registry]]
key = '\HKLM\Software\Palisade Scenario @\Product'
value = "Folder"
type = "string"
data = '%InstallDir%'

[[uninstall-values]]
name = "HelpLink"
data = "https://example.com/help"
)";

// The font list is not part of UninstallScenario::picture, so a test that installs a font and
// compares pictures has to add this key to both of them.
constexpr const char* kFontsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// Takes a font's value out of the system's font list when a test ends.
struct FontValueCleanup {
  // The name of the registry value, which is the font's display title and not its file name.
  std::string title;
  // Runs even when a failed ASSERT leaves the test early. After a good run the uninstaller has
  // already removed the value, so the result of the deletion is ignored.
  ~FontValueCleanup() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, title.c_str());
    RegCloseKey(key);
  }
};

// The keys are the source names of the manifest's files tables, so a file added to one needs its
// counterpart in the other.
const Scenario::Contents kPlainContents = {
    {"readme.txt", "Read me first.\r\n"},
    {"bin/tool.dat", std::string(50000, 't')},
    {"deep/a/b/c.txt", "deep file"},
};

// A COM server, a type library and a font of the fixtures, with the files
// table that installs them.
const char* const kWidth = sizeof(void*) == 8 ? "64" : "32";
// This text is appended to plainManifest and still contains "@", which tagged replaces. The tag in
// the font's file name and title keeps it apart from fonts of other runs.
const char* const kComponentFiles = R"TOML(
[[files]]
source = "server.dll"
kind = "com-server"
destination = '%InstallDir%\bin\server.dll'

[[files]]
source = "library.tlb"
kind = "type-library"
destination = '%InstallDir%\bin\library.tlb'

[[files]]
source = "face.ttf"
kind = "font"
name = "palisade-scenario-@.ttf"
text = "Palisade Scenario Face @ (TrueType)"
)TOML";

// Takes the map by value, so kPlainContents stays unchanged. The server and the library must match
// the bitness of the build, for example com-ok-64.dll where pointers have 8 bytes; the font is the
// same for both. Callers check the contents for empty entries before building.
Scenario::Contents withComponentFiles(Scenario::Contents contents) {
  const std::wstring fixtures = buildFolder() + L"\\fixtures\\";
  contents["server.dll"] = readWholeFile(fixtures + widen(std::string("com-ok-") + kWidth + ".dll"));
  contents["library.tlb"] = readWholeFile(fixtures + widen(std::string("library-") + kWidth + ".tlb"));
  contents["face.ttf"] = readWholeFile(fixtures + L"palisade-test-face.ttf");
  return contents;
}

// The test package and driver of the fixtures, and what a failed earlier
// run would have left of them on the machine.
struct PackageFixtures {
  // The package's product code, which is also the name of its own key under Uninstall. The
  // constructor looks there to see whether an earlier run left it installed.
  static constexpr const char* kPackageProduct = "{3C5A8E21-6B4F-4D27-8E19-A0B2C3D4E5F6}";
  const std::string packageKey = "Software\\Palisade Test Package";
  const std::wstring fixtures = buildFolder() + L"\\fixtures\\";
  std::string storedDriver, wineCompiled;

  // Has to run before the first picture is taken: it removes an old package and makes the
  // installer cache folder, and either change would otherwise show up as a difference made by the
  // product.
  PackageFixtures() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    storedDriver = narrow1252(windows) + "\\inf\\palisade-test-driver.inf";
    // Wine's copy writes a "Wine PNF header" file beside the .inf that its
    // removal leaves behind: not a file of the product.
    wineCompiled = storedDriver.substr(0, storedDriver.size() - 3) + "pnf";
    // A package that an earlier, failed run left installed would be taken
    // away by this run's uninstallation.
    HKEY installed;
    // Asks for the 64-bit view of the registry, where this 64-bit package registers itself; a
    // 32-bit test would otherwise be redirected to another key.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallBase) + "\\" + kPackageProduct).c_str(), 0,
                      KEY_READ | KEY_WOW64_64KEY, &installed) == ERROR_SUCCESS) {
      RegCloseKey(installed);
      // REMOVE=ALL makes the Windows Installer take the whole package away. The result is not
      // checked here; leftovers would show in the comparison later.
      palisade::runInstallerPackage(narrow1252(fixtures) + "palisade-test-package.msi", 2, nullptr, "REMOVE=ALL");
    }
    // The Windows Installer's own cache folder exists on every Windows; in a
    // fresh prefix the first package makes it, and it is not the product's.
    CreateDirectoryW((std::wstring(windows) + L"\\installer").c_str(), nullptr);
  }
  // Only matters after a failed scenario. The attribute is reset first because a read-only file
  // cannot be deleted, and errors are ignored because the files are normally gone.
  ~PackageFixtures() {
    SetFileAttributesA(storedDriver.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(storedDriver.c_str());
    DeleteFileA(wineCompiled.c_str());
  }
};

class UninstallScenario : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // Process number and counter together, such as "1234-2" for the second test of process 1234.
    // Tests in one process and processes running side by side thus never share names.
    tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    product = "Uninstall Scenario " + tag;
    // The Uninstall key is named after the product, so this text has to follow the name in the
    // manifest.
    keyPath = std::string(kUninstallBase) + "\\" + product;
    // The folder is on drive C because the pictures cover that drive; elsewhere a file left behind
    // would go unnoticed.
    install = "C:\\PalisadeUninstallScenario-" + tag;
    // Put together from uninstall-data-folder and uninstaller-name of the manifest; a change there
    // has to be made here too.
    uninstaller = install + "\\Uninstall\\Data\\uninstall.exe";
    // Child processes inherit the variable, so it must be set before the installer starts. The
    // file lies in the scenario's own folder, which the pictures leave out.
    SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", (scenario.folder.wide() + L"\\restart.txt").c_str());
  }
  // Repeats by hand what a successful uninstallation has already done, so a failed scenario does
  // not spoil the next one. Results are not checked, since most of these are normally gone.
  void TearDown() override {
    ScratchFolder::removeTree(widen(install));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\Palisade Scenario " + tag).c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Palisade Scenario " + tag).c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Palisade Location " + tag).c_str());
    ScratchFolder::removeTree(widen("C:\\PalisadeScenarioLinks-" + tag));
    ScratchFolder::removeTree(widen(startupFolder() + "\\Palisade Scenario " + tag));
    // Only the keys a test has named are removed, so a test that writes under HKEY_CLASSES_ROOT
    // must list its keys in classesKeys.
    for (const std::string& key : classesKeys) RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", nullptr);
  }

  // `alsoSkipped`: files or folders of the system's own that a scenario
  // leaves out of the picture.
  MachineSnapshot picture(const std::vector<std::wstring>& alsoSkipped = {}) {
    // Two pictures are only comparable when they cover the same places. classesKeys therefore has
    // to be filled before the first call, and both calls need the same alsoSkipped.
    MachineSnapshot snapshot;
    // The scenario's folder holds the built installer and the test's own records, which change
    // during the run and do not belong to the product.
    snapshot.skipped = {scenario.folder.wide()};
    snapshot.skipped.insert(snapshot.skipped.end(), alsoSkipped.begin(), alsoSkipped.end());
    snapshot.takeFiles();
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kUninstallBase);
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kSharedDlls);
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", "Software\\Palisade Scenario " + tag);
    snapshot.takeRegistry(HKEY_CURRENT_USER, "HKCU", "Software\\Palisade Scenario " + tag);
    snapshot.takeRegistry(HKEY_CURRENT_USER, "HKCU", "Software\\Palisade Location " + tag);
    // Covers the machine's environment, with PATH in it, and the list of file operations waiting
    // for a restart, so an uninstaller that leaves either changed is noticed.
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", "System\\CurrentControlSet\\Control\\Session Manager");
    for (const std::string& key : classesKeys) snapshot.takeRegistry(HKEY_CLASSES_ROOT, "HKCR", key);
    return snapshot;
  }

  // Replaces every "@" in the whole manifest, so pieces a test appended without tagged are covered
  // too. An ASSERT that fails in here ends only this helper, and the test goes on after the call.
  void buildAndInstall(const std::string& manifest, const Scenario::Contents& contents) {
    std::string error;
    ASSERT_TRUE(scenario.build(tagged(manifest, tag), contents, error)) << error;
    // /d: puts the product into the folder the fixture expects, and the quotes keep a path with
    // spaces together. The installer's expected exit code is 1, unlike the uninstaller's 0.
    ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(install) + L"\""), 1);
    // The text after << is evaluated only when the check fails, so front is never called on an
    // empty list. The same pattern is used for the uninstaller's dialogs.
    ASSERT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
    ASSERT_TRUE(GetFileAttributesA(uninstaller.c_str()) != INVALID_FILE_ATTRIBUTES) << "no uninstaller at " << uninstaller;
  }

  // Runs the command that the Uninstall key holds under `valueName`, with
  // that exact command line, answering every message box with Yes or OK.
  int runRegistered(const char* valueName) {
    const std::string command = registryText(HKEY_LOCAL_MACHINE, keyPath, valueName);
    // The command must begin with a quoted program path. Anything else, including a missing value,
    // is reported and returned as -2, which differs from the 0 that the tests expect.
    if (command.size() < 2 || command[0] != '"') {
      ADD_FAILURE() << valueName << " is \"" << command << "\"";
      return -2;
    }
    return runCommandAnswering(command, scenario.folder.wide(), IDYES, dialogs);
  }

  // The self-removal batch runs after the uninstaller's end: waits until it
  // has removed the uninstaller, the installation folder and itself.
  testing::AssertionResult selfRemovalDone() {
    // All three conditions have to hold at the same moment. A scenario in which the installation
    // folder stays can never meet them and has to wait for the other two only.
    return waitUntil([&] { return !pathExists(uninstaller) && !pathExists(install) && !selfRemovalBatchExists(); },
                     "delunins.bat to remove the uninstaller, the installation folder and itself");
  }

  static std::string startupFolder() {
    char folder[MAX_PATH] = {};
    // The buffer starts zeroed, so a failed lookup yields an empty string, which the scenario
    // using the folder checks for.
    SHGetFolderPathA(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
  }

  // The plain product with more setup flags (", \"name\"" each) and more
  // keys of its [setup] table.
  std::string plainManifest(const std::string& flags = "", const std::string& setupKeys = "") {
    // Works on a copy of the text. Flags need a leading comma because they follow
    // "verify-checksums" directly: passing ", \"uninstaller-automatic\"" gives "verify-checksums",
    // "uninstaller-automatic"]. Both placeholders are six characters long, counting the space
    // before FLAGS and the line break after SETUP. The "@" signs stay in until tagged.
    std::string text = kPlainProduct;
    text.replace(text.find(" FLAGS"), 6, flags);
    text.replace(text.find("SETUP\n"), 6, setupKeys + "\n");
    return text;
  }

  Scenario scenario;
  std::string tag;
  std::string product;
  std::string keyPath;
  std::string install;
  std::string uninstaller;
  // Keys under HKEY_CLASSES_ROOT that this test touches; picture reads them and TearDown deletes
  // them.
  std::vector<std::string> classesKeys;
  // Texts of the boxes shown by the uninstaller. Those of the installer are in scenario.dialogs.
  std::vector<std::string> dialogs;
};

// The basic cycle that the other scenarios vary: picture, install, uninstall, wait, compare.
TEST_F(UninstallScenario, PlainProductLeavesNothingBehind) {
  const MachineSnapshot before = picture();
  buildAndInstall(plainManifest(), kPlainContents);
  // A check on the method itself: if the pictures could not see the installation, the empty
  // difference at the end would prove nothing.
  EXPECT_NE(MachineSnapshot::difference(before, picture()), "") << "the installation changed nothing?";

  EXPECT_EQ(runRegistered("UninstallString"), 0);
  EXPECT_EQ(dialogs.size(), 2u) << "the question and the end message";
  EXPECT_TRUE(selfRemovalDone());
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

// Uses the ordinary command, not the quiet one. The boxes must stay away because of the flag in
// the product alone.
TEST_F(UninstallScenario, AutomaticModeAsksNothing) {
  const MachineSnapshot before = picture();
  buildAndInstall(plainManifest(", \"uninstaller-automatic\""), kPlainContents);
  EXPECT_EQ(runRegistered("UninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_TRUE(selfRemovalDone());
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

TEST_F(UninstallScenario, AssociationsOverExistingOnesGiveTheOldCommandBack) {
  const std::string oldExtension = ".plscnold" + tag, oldType = "PlScnOld" + tag;
  const std::string newExtension = ".plscnnew" + tag, newType = "PlScnNew" + tag;
  // Set before the registry is prepared, so that the first picture includes the old type and
  // TearDown removes these keys even if a later step fails.
  classesKeys = {oldExtension, oldType, newExtension, newType};
  ASSERT_TRUE(setRegistryText(HKEY_CLASSES_ROOT, oldExtension, "", oldType));
  ASSERT_TRUE(setRegistryText(HKEY_CLASSES_ROOT, oldType, "", "Old file"));
  const std::string oldCommandKey = oldType + "\\shell\\open\\command";
  // An existing open command that the product is going to overwrite. The uninstaller can only
  // restore it if the installation kept the old text.
  ASSERT_TRUE(setRegistryText(HKEY_CLASSES_ROOT, oldCommandKey, "", "old.exe \"%1\""));
  const MachineSnapshot before = picture();

  buildAndInstall(plainManifest() + tagged(R"(
[[associations]]
extension = ".plscnold@"
type = "PlScnOld@"
verb = "open"
command = '"%InstallDir%\bin\tool.dat" "%1"'

[[associations]]
extension = ".plscnnew@"
type = "PlScnNew@"
description = "Scenario file"
verb = "open"
verb-text = "&Open"
command = '"%InstallDir%\bin\tool.dat" "%1"'
icon = '%InstallDir%\bin\tool.dat,0'
default = true
)",
                                                                  tag),
                  kPlainContents);
  // Confirms that the old command really was replaced; otherwise finding "old.exe" after the
  // uninstallation would show nothing.
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, oldCommandKey, ""), "\"" + install + "\\bin\\tool.dat\" \"%1\"");
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, newExtension, ""), newType);

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, oldCommandKey, ""), "old.exe \"%1\"");
  EXPECT_TRUE(selfRemovalDone());
  // The verb's menu text is written over an existing verb without a backup,
  // so the existing verb keeps the product's (empty) text.
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "+ value HKCR\\" + oldType + "\\shell\\open []\n");
}

// Follows two use counts: one.dll goes from none to 1 and has to disappear, while three.dll goes
// from 2 to 3 and back to 2 and has to stay with its contents.
TEST_F(UninstallScenario, SharedFilesCountedOnceGoAndCountedThreeTimesStay) {
  // The shared folder holds three.dll already, counted twice by two other
  // products, and newer than the installer's copy (so it is left as it is).
  wchar_t common[MAX_PATH] = {};
  ASSERT_TRUE(GetEnvironmentVariableW(L"CommonProgramFiles", common, MAX_PATH));
  const std::string sharedFolder = narrow1252(common) + "\\Palisade Shared " + tag;
  const std::string one = sharedFolder + "\\one.dll", three = sharedFolder + "\\three.dll";
  // The folder exists before the first picture, so it belongs to the earlier products and must
  // still be there at the end.
  ASSERT_TRUE(CreateDirectoryA(sharedFolder.c_str(), nullptr));
  // The fixture's TearDown knows nothing of this folder and these counts, so a local object
  // removes them, also when an ASSERT leaves the test.
  struct Cleanup {
    std::string folder, one, three;
    ~Cleanup() {
      ScratchFolder::removeTree(widen(folder));
      HKEY key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
      RegDeleteValueA(key, one.c_str());
      RegDeleteValueA(key, three.c_str());
      RegCloseKey(key);
    }
  } cleanup{sharedFolder, one, three};
  ASSERT_TRUE(writeWholeFile(widen(three), "three, as other products installed it"));
  HKEY counts;
  // Creates the key where it does not exist and opens it otherwise, so the test also works on a
  // fresh prefix.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &counts, nullptr),
            ERROR_SUCCESS);
  const DWORD two = 2;
  RegSetValueExA(counts, three.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof(two));
  RegCloseKey(counts);
  const MachineSnapshot before = picture();

  Scenario::Contents contents = kPlainContents;
  contents["shared/one.dll"] = "one";
  contents["shared/three.dll"] = "three, as this product brings it";
  // The shared-folder key makes the product use the prepared folder. Both files are dated 2001, so
  // the copy of three.dll written a moment ago is newer and must not be replaced.
  buildAndInstall(plainManifest("", "shared-folder = \"Palisade Shared " + tag + "\"") + R"(
[[files]]
source = "shared/one.dll"
kind = "shared"
time = 2001-01-01T00:00:00

[[files]]
source = "shared/three.dll"
kind = "shared"
time = 2001-01-01T00:00:00
)",
                  contents);
  EXPECT_EQ(readWholeFile(widen(one)), "one");
  EXPECT_EQ(registryNumber(HKEY_LOCAL_MACHINE, kSharedDlls, one), 1);
  EXPECT_EQ(registryNumber(HKEY_LOCAL_MACHINE, kSharedDlls, three), 3);

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_TRUE(selfRemovalDone());
  // The count going back to 2, not to nothing, is the reason why the file is left alone.
  EXPECT_EQ(registryNumber(HKEY_LOCAL_MACHINE, kSharedDlls, three), 2);
  EXPECT_EQ(readWholeFile(widen(three)), "three, as other products installed it");
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

TEST_F(UninstallScenario, ComServerTypeLibraryAndFontAreRegisteredAndTakenBack) {
  const std::string clsid = "CLSID\\{5E1A4C21-7B0D-4F36-9A52-3C8D1E0F6B47}";
  const std::string typeLib = "TypeLib\\{8D3B2F6A-41C7-4E95-B0A8-7F2C6D19E354}";
  classesKeys = {clsid, typeLib};
  const std::string title = "Palisade Scenario Face " + tag + " (TrueType)";
  const std::string fontFile = "palisade-scenario-" + tag + ".ttf";
  const FontValueCleanup cleanup{title};
  // The COM server and the type library are shared files: the uninstaller
  // unregisters them when it releases their counts, which a fresh prefix has
  // no key for yet.
  HKEY counts;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &counts, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(counts);
  // Taken after the SharedDLLs key was made, so the key itself is in both pictures. The font list
  // is added by hand, here and in the second picture.
  MachineSnapshot before = picture();
  before.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kFontsKey);

  const std::string width = kWidth;
  Scenario::Contents contents = withComponentFiles(kPlainContents);
  // Stops early when a fixture is missing or empty, instead of letting the installer fail later
  // for a reason that is harder to see.
  for (const auto& [name, bytes] : contents) ASSERT_FALSE(bytes.empty()) << name;
  buildAndInstall(plainManifest() + tagged(kComponentFiles, tag), contents);
  const std::string server = install + "\\bin\\server.dll", library = install + "\\bin\\library.tlb";
  // The log lies in the installation folder and disappears with it, so it has to be read before
  // the uninstallation.
  const std::string log = readWholeFile(widen(install + "\\Uninstall\\Data\\Install.LOG"));
  EXPECT_NE(log.find("Registering COM File \"" + server + "\"...OK\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Registering Type Library \"" + library + "\"...OK\r\n"), std::string::npos) << log;
  // The class key is written by the server when it registers itself, so the path proves that it
  // was loaded from the place where it was installed.
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", ""), server);
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, typeLib + "\\1.0\\0\\" + (width == "64" ? "win64" : "win32"), ""),
            library);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, kFontsKey, title), fontFile);
  // The entry keeps the font as a quoted title, a quoted file name and a closing space, the same
  // form that the registration test expects.
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "ProductFonts"), "\"" + title + "\" \"" + fontFile + "\" ");
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_EQ(readWholeFile(std::wstring(windows) + L"\\Fonts\\" + widen(fontFile)), contents["face.ttf"]);

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_TRUE(selfRemovalDone());
  MachineSnapshot after = picture();
  after.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kFontsKey);
  EXPECT_EQ(MachineSnapshot::difference(before, after), "");
}

// Tried as a new user would: a new prefix has no SharedDLLs key. The counts
// create it, so the uninstaller releases the COM server that went into the
// system folder and the type library: both are unregistered, and the
// server's file goes from the system folder.
TEST_F(UninstallScenario, AComServerInTheSystemFolderGoesFromASystemWithoutSharedCounts) {
  const std::string clsid = "CLSID\\{5E1A4C21-7B0D-4F36-9A52-3C8D1E0F6B47}";
  const std::string typeLib = "TypeLib\\{8D3B2F6A-41C7-4E95-B0A8-7F2C6D19E354}";
  classesKeys = {clsid, typeLib};
  // The existing counts are saved before the next line deletes the key; in the other order there
  // would be nothing to save.
  const SavedRegistryKey counts(HKEY_LOCAL_MACHINE, kSharedDlls);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSharedDlls);
  char system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  const std::string server = std::string(system) + "\\palisade-scenario-" + tag + ".dll";
  // The server lies in the system folder, outside everything TearDown removes, so it needs its own
  // cleanup.
  struct FileCleanup {
    std::string path;
    ~FileCleanup() { DeleteFileA(path.c_str()); }
  } cleanup{server};

  buildAndInstall(plainManifest() + tagged(R"TOML(
[[files]]
source = "server.dll"
kind = "com-server"
destination = '%SystemDir%\palisade-scenario-@.dll'

[[files]]
source = "library.tlb"
kind = "type-library"
destination = '%InstallDir%\bin\library.tlb'
)TOML",
                                           tag),
                  withComponentFiles(kPlainContents));
  const std::string log = readWholeFile(widen(install + "\\Uninstall\\Data\\Install.LOG"));
  // Taking a count without an existing SharedDLLs key must create the key and not leave an error
  // in the log.
  EXPECT_EQ(log.find("Registry error"), std::string::npos) << log;
  // Both paths are compared in upper case because the system folder may be spelt differently by
  // the API and in the registry, although it is the same folder.
  EXPECT_EQ(palisade::upperAscii(registryText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", "")),
            palisade::upperAscii(server));
  EXPECT_TRUE(registryKeyExists(HKEY_CLASSES_ROOT, typeLib));
  const std::string shared = registryText(HKEY_LOCAL_MACHINE, keyPath, "SharedFiles");
  // The record of shared files must name the server with the "^" mark behind its path.
  EXPECT_NE(palisade::upperAscii(shared).find(palisade::upperAscii("\"" + server + "^\"")), std::string::npos)
      << shared;

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_TRUE(selfRemovalDone());
  // This scenario takes no pictures, so each thing that has to go is checked by itself: both
  // registrations, the file and its count.
  EXPECT_FALSE(registryKeyExists(HKEY_CLASSES_ROOT, clsid));
  EXPECT_FALSE(registryKeyExists(HKEY_CLASSES_ROOT, typeLib));
  EXPECT_FALSE(pathExists(server));
  EXPECT_FALSE(registryValueExists(HKEY_LOCAL_MACHINE, kSharedDlls, server));
}

// The Windows Installer package and the driver package come from the build's
// fixtures: the package puts a file under the 64-bit program files folder, a
// registry value and its own Uninstall key; the driver's .inf is copied into
// the system's inf folder.
TEST_F(UninstallScenario, InstallerPackageAndDriverPackageAreInstalledAndTakenBack) {
  // Created before the first picture, because its constructor changes the machine.
  const PackageFixtures packages;
  const std::string& storedDriver = packages.storedDriver;
  const std::string& packageKey = packages.packageKey;
  const std::wstring& fixtures = packages.fixtures;
  // Leaves out the file that Wine writes beside the driver's .inf; the second picture has to skip
  // the same path.
  MachineSnapshot before = picture({widen(packages.wineCompiled)});
  before.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", packageKey);

  Scenario::Contents contents = kPlainContents;
  contents["package.msi"] = readWholeFile(fixtures + L"palisade-test-package.msi");
  contents["palisade-test-driver.inf"] = readWholeFile(fixtures + L"palisade-test-driver.inf");
  ASSERT_FALSE(contents["package.msi"].empty() || contents["palisade-test-driver.inf"].empty());
  buildAndInstall(plainManifest() + R"TOML(
[[files]]
source = "package.msi"
kind = "package"
flags = ["uninstall-package"]
package-option = 2

[[files]]
source = "palisade-test-driver.inf"
kind = "driver"
)TOML",
                  contents);
  const std::string package = install + "\\package.msi", driver = install + "\\palisade-test-driver.inf";
  const std::string log = readWholeFile(widen(install + "\\Uninstall\\Data\\Install.LOG"));
  EXPECT_NE(log.find("Installing MSI package \"" + package + "\"...OK\r\n"), std::string::npos) << log;
  const std::string driverLines = "Installing driver \"" + driver + "\"...OK\r\nFinal driver location: ";
  const size_t at = log.find(driverLines);
  // The text after this match is cut out below, so the test cannot go on without it.
  ASSERT_NE(at, std::string::npos) << log;
  const size_t locationAt = at + driverLines.size();
  // Takes the rest of that line, up to the next line break. It is the path under which the system
  // stored the .inf.
  const std::string location = log.substr(locationAt, log.find("\r\n", locationAt) - locationAt);
  // Compared without regard to case, since the system may spell its own folder differently from
  // the path built by the fixture.
  EXPECT_EQ(lstrcmpiA(location.c_str(), storedDriver.c_str()), 0) << location;
  EXPECT_TRUE(pathExists(storedDriver));
  HKEY marker;  // the package's component is a 64-bit one
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, packageKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &marker),
            ERROR_SUCCESS);
  // The key is already open in the right view, so the subkey is empty and the value is read from
  // the key itself.
  EXPECT_EQ(registryText(marker, "", "Marker"), "installed");
  RegCloseKey(marker);
  // Uninstall.DAT is what the uninstaller works from: the driver is listed under its stored path
  // and the package with its option number, 2 as in the manifest.
  const std::string data = readWholeFile(widen(install + "\\Uninstall\\Data\\Uninstall.DAT"));
  EXPECT_NE(data.find("\r\n[INF]\r\n" + location + "\r\n"), std::string::npos) << data;
  EXPECT_NE(data.find("\r\n[MSI]\r\n\"" + package + "\",2\r\n"), std::string::npos) << data;

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_TRUE(selfRemovalDone());
  MachineSnapshot after = picture({widen(packages.wineCompiled)});
  after.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", packageKey);
  EXPECT_EQ(MachineSnapshot::difference(before, after), "");
}

// One product with every kind of component and every system change that an
// installation can leave, taken back by the uninstaller as Windows starts it.
TEST_F(UninstallScenario, EveryComponentAndSystemChangeComesAndGoes) {
  const PackageFixtures packages;
  const std::string clsid = "CLSID\\{5E1A4C21-7B0D-4F36-9A52-3C8D1E0F6B47}";
  const std::string typeLib = "TypeLib\\{8D3B2F6A-41C7-4E95-B0A8-7F2C6D19E354}";
  classesKeys = {clsid, typeLib};
  const std::string title = "Palisade Scenario Face " + tag + " (TrueType)";
  const FontValueCleanup fontCleanup{title};
  const std::string appletsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls";
  // A fresh system has no Cpls key: applets are registered only where it exists.
  HKEY key;
  // Remembers whether the key existed before the test creates it, since only a key made here may
  // be deleted again.
  const bool appletsKeyWasThere = RegOpenKeyExA(HKEY_LOCAL_MACHINE, appletsKey.c_str(), 0, KEY_READ, &key) == 0;
  if (appletsKeyWasThere) RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, appletsKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  struct AppletsKeyCleanup {
    bool keep;
    std::string path;
    // Deletes the key together with its values only if the test made it; on a system that had
    // applets the key is left alone.
    ~AppletsKeyCleanup() {
      if (!keep) RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    }
  } appletsCleanup{appletsKeyWasThere, appletsKey};
  // One function for both pictures, so they are sure to cover the same keys and skip the same
  // file.
  const auto pictureOfEverything = [&] {
    MachineSnapshot snapshot = picture({widen(packages.wineCompiled)});
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kFontsKey);
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", packages.packageKey);
    snapshot.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", appletsKey);
    return snapshot;
  };
  // Taken only after both registry keys exist, because keys made later by the test itself would
  // appear as leftovers of the product.
  const MachineSnapshot before = pictureOfEverything();

  const std::wstring& fixtures = packages.fixtures;
  Scenario::Contents contents = withComponentFiles(kPlainContents);
  contents["package.msi"] = readWholeFile(fixtures + L"palisade-test-package.msi");
  contents["palisade-test-driver.inf"] = readWholeFile(fixtures + L"palisade-test-driver.inf");
  // The applet and the program are the same bytes as the server: registering the one and binding
  // the other is tested with a real executable image, without more fixtures.
  contents["panel.cpl"] = contents["server.dll"];
  contents["tool.exe"] = contents["server.dll"];
  for (const auto& [name, bytes] : contents) ASSERT_FALSE(bytes.empty()) << name;
  // The three flags add the system changes: the PATH entry, open rights on the folder and the
  // binding of executables. The rights are also what makes the installer refuse the COM server
  // below.
  buildAndInstall(plainManifest(R"(, "change-path", "grant-install-folder-rights", "bind-executables")") +
                      tagged(std::string(kComponentFiles) + R"TOML(
[[files]]
source = "package.msi"
kind = "package"
flags = ["uninstall-package"]
package-option = 2

[[files]]
source = "palisade-test-driver.inf"
kind = "driver"

[[files]]
source = "panel.cpl"
kind = "applet"
text = "Scenario Applet @"

[[files]]
source = "tool.exe"

[[firewall]]
target = "45879"
name = "Scenario @ port"
protocols = ["tcp"]
)TOML",
                             tag),
                  contents);

  const std::string bin = install + "\\bin\\", log = readWholeFile(widen(install + "\\Uninstall\\Data\\Install.LOG"));
  // Each piece is searched for separately, so the order of the log does not matter and a failure
  // names the missing line. The driver's line ends before the location, whose spelling may vary.
  for (const std::string& line : {
           "Granting rights to directory \"" + install + "\"...OK\r\n",
           "Installing MSI package \"" + install + "\\package.msi\"...OK\r\n",
           "Registering control panel applet \"Scenario Applet " + tag + "\"...OK\r\n",
           "Binding " + install + "\\tool.exe : OK\r\n",
           // Granted to everybody, the folder may hold anybody's code: the
           // server is not loaded to register it, by this process or another.
           "Registering COM File \"" + bin + "server.dll\"...REFUSED: every user may change the files of its folder\r\n",
           "Registering Type Library \"" + bin + "library.tlb\"...OK\r\n",
           "Installing driver \"" + install + "\\palisade-test-driver.inf\"...OK\r\nFinal driver location: ",
           std::string("Added firewall exception: TCP port 45879\r\n"),
       })
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
  // A log line alone could be wrong; the missing class key confirms that the server was not
  // registered.
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", ""), "") << "the refused server registered itself";
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, kFontsKey, title), "palisade-scenario-" + tag + ".ttf");
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appletsKey, "Scenario Applet " + tag), install + "\\panel.cpl");
  EXPECT_TRUE(pathExists(packages.storedDriver));
  const std::string environment = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
  const std::string path = registryText(HKEY_LOCAL_MACHINE, environment, "PATH");
  // The folder has to be the last entry of PATH. The extra 1 takes in the semicolon, which
  // separates it from the entries that were there before.
  EXPECT_EQ(path.substr(path.size() - install.size() - 1), ";" + install) << path;
  const std::string data = readWholeFile(widen(install + "\\Uninstall\\Data\\Uninstall.DAT"));
  // These are the records from which the changes are undone; a missing one would mean that the
  // uninstaller knows nothing of that change.
  for (const std::string& section : {
           "\r\n[MSI]\r\n\"" + install + "\\package.msi\",2\r\n",
           std::string("\r\n[INF]\r\n"),
           "\r\n[Firewall]\r\n45879;Scenario " + tag + " port;1;0\r\n",
           "\\HKLM\\" + appletsKey + "\\Scenario Applet " + tag + "\r\n",
       })
    EXPECT_NE(data.find(section), std::string::npos) << section << "\nnot in\n" << data;
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "ProductFonts"),
            "\"" + title + "\" \"palisade-scenario-" + tag + ".ttf\" ");

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_TRUE(selfRemovalDone());
  EXPECT_EQ(MachineSnapshot::difference(before, pictureOfEverything()), "");
}

// Uses the ordinary command, because the quiet one shows no boxes at all. runRegistered answers
// each question with yes, so the font has to go.
TEST_F(UninstallScenario, TheUninstallerAsksBeforeEachFontWhenTheProductSaysSo) {
  const std::string title = "Palisade Scenario Face " + tag + " (TrueType)";
  const FontValueCleanup cleanup{title};
  MachineSnapshot before = picture();
  before.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kFontsKey);
  Scenario::Contents contents = kPlainContents;
  contents["face.ttf"] = readWholeFile(buildFolder() + L"\\fixtures\\palisade-test-face.ttf");
  buildAndInstall(plainManifest(", \"uninstaller-asks-before-fonts\"") + R"TOML(
[[files]]
source = "face.ttf"
kind = "font"
name = "palisade-scenario-@.ttf"
text = "Palisade Scenario Face @ (TrueType)"
)TOML",
                  contents);
  ASSERT_EQ(registryText(HKEY_LOCAL_MACHINE, kFontsKey, title), "palisade-scenario-" + tag + ".ttf");

  EXPECT_EQ(runRegistered("UninstallString"), 0);
  ASSERT_EQ(dialogs.size(), 3u) << "the question, the font's question and the end message";
  // The order is fixed: the general question is at index 0, the font's at 1 and the end message at
  // 2.
  EXPECT_NE(dialogs[1].find("Remove the font " + title + " from this computer?"), std::string::npos) << dialogs[1];
  EXPECT_TRUE(selfRemovalDone());
  MachineSnapshot after = picture();
  after.takeRegistry(HKEY_LOCAL_MACHINE, "HKLM", kFontsKey);
  EXPECT_EQ(MachineSnapshot::difference(before, after), "") << "a yes removes the font";
}

TEST_F(UninstallScenario, AUsersFileKeepsItsFolderAndItsParents) {
  const MachineSnapshot before = picture();
  buildAndInstall(plainManifest(), kPlainContents);
  // Placed in deep\a, in the middle of the product's folders, so that deep\a\b below it can still
  // go while everything above it has to stay.
  const std::string user = install + "\\deep\\a\\notes.txt";
  ASSERT_TRUE(writeWholeFile(widen(user), "the user's own notes"));

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  // The folders stay: the batch is done once it has deleted itself.
  EXPECT_TRUE(waitUntil([&] { return !pathExists(uninstaller) && !selfRemovalBatchExists(); },
                        "delunins.bat to remove the uninstaller and itself"));
  EXPECT_EQ(readWholeFile(widen(user)), "the user's own notes");
  std::string lowerInstall = install;
  // The pictures name files in lower case, so the expected text does too. The cast is needed
  // because tolower is undefined for negative char values.
  for (char& c : lowerInstall) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()),
            "+ dir " + lowerInstall + "\n+ dir " + lowerInstall + "\\deep\n+ dir " + lowerInstall +
                "\\deep\\a\n+ file " + lowerInstall + "\\deep\\a\\notes.txt\n")
      << "only the user's file and the folders above it stay";
}

TEST_F(UninstallScenario, AFileInUseStaysUntilASecondRun) {
  const MachineSnapshot before = picture();
  buildAndInstall(plainManifest(), kPlainContents);
  const std::string tool = install + "\\bin\\tool.dat";
  // Sharing allows reading only, not deletion, so the uninstaller cannot remove this file while
  // the handle is open.
  HANDLE lock = CreateFileA(tool.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  // A second run needs the registered command, the program and the list of what is left, so a
  // partial run must keep all three. The exit code is 0 all the same.
  EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath)) << "a partial run keeps the Uninstall key";
  EXPECT_TRUE(pathExists(uninstaller)) << "and the uninstaller";
  const std::string data = readWholeFile(widen(install + "\\Uninstall\\Data\\Uninstall.DAT"));
  // Compares the first tool.size() + 2 characters, the path and its line break, so the locked file
  // has to be the first record.
  EXPECT_EQ(data.compare(0, tool.size() + 2, tool + "\r\n"), 0)
      << "the rewritten Uninstall.DAT begins with the file left behind:\n" << data;
  EXPECT_FALSE(pathExists(install + "\\readme.txt"));
  // Once the handle is closed nothing blocks the deletion, and the second run has to finish the
  // work down to an empty difference.
  CloseHandle(lock);

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(selfRemovalDone());
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

// The installation made registry keys in the order child before parent, the
// install-location value with its keys, a Startup subfolder and an extra
// links folder: all of it goes. A key of the script that held a value before,
// and the existing parent of the install-location key, stay as they were.
TEST_F(UninstallScenario, WhatTheInstallationMadeGoesAndWhatWasThereStays) {
  const std::string kept = "Software\\Palisade Scenario " + tag + "\\Kept";
  const std::string locationParent = "Software\\Palisade Location " + tag;
  // Values that belong to others are written before the first picture. The uninstaller may delete
  // a key only if nothing of this kind is in it.
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, kept, "Mine", "the user's"));
  ASSERT_TRUE(setRegistryText(HKEY_CURRENT_USER, locationParent, "Other", "another product's"));
  const std::string startup = startupFolder();
  ASSERT_FALSE(startup.empty());
  const MachineSnapshot before = picture();

  std::string manifest = plainManifest() + tagged(R"(
[[registry]]
key = '\HKCU\Software\Palisade Scenario @\Order\Child'

[[registry]]
key = '\HKCU\Software\Palisade Scenario @\Order'

[[registry]]
key = '\HKCU\Software\Palisade Scenario @\Kept'

[[shortcuts]]
target = '%InstallDir%\readme.txt'
caption = 'Palisade Scenario @\Tools\Startup read-me'
startup = true

[[shortcuts]]
target = '%InstallDir%\readme.txt'
caption = "Extra read-me"
folder = 'C:\PalisadeScenarioLinks-@\Deep'
)",
                                                  tag);
  // Inserted just before the [setup] header, because in TOML a key belongs to the table above it
  // and this one has to end up in [product].
  manifest.insert(manifest.find("\n[setup]"),
                  tagged("\ninstall-location-key = '\\HKCU\\Software\\Palisade Location @\\Product\\InstallDir'", tag));
  buildAndInstall(manifest, kPlainContents);
  // The parent key existed but Product below it did not, so the uninstaller has to remove the one
  // and keep the other.
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, locationParent + "\\Product", "InstallDir"), install);
  EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, "Software\\Palisade Scenario " + tag + "\\Order\\Child"));
  EXPECT_TRUE(pathExists(startup + "\\Palisade Scenario " + tag + "\\Tools\\Startup read-me.LNK"));
  EXPECT_TRUE(pathExists("C:\\PalisadeScenarioLinks-" + tag + "\\Deep\\Extra read-me.LNK"));

  EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_TRUE(selfRemovalDone());
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

// A product of many files in many folders, with one file of several
// megabytes that does not compress: every file and folder goes, whether the
// uninstaller is the runtime alone or a copy of the whole installer.
TEST_F(UninstallScenario, ManyFilesInManyFoldersGoWithEitherUninstaller) {
  // Adds 60 * 25 = 1500 small files. Folder 59 lies in group 59 / 10 = 5, so its last file is
  // tree/d5/e59/f24.txt with the text "file 59-24", which is checked after the installation.
  Scenario::Contents contents = kPlainContents;
  for (int folder = 0; folder < 60; ++folder)
    for (int file = 0; file < 25; ++file)
      contents["tree/d" + std::to_string(folder / 10) + "/e" + std::to_string(folder) + "/f" + std::to_string(file) +
               ".txt"] = "file " + std::to_string(folder) + "-" + std::to_string(file);
  std::string large(6 << 20, '\0');
  uint32_t seed = 12345;
  for (char& c : large) {
    // A simple generator with a fixed start value gives the same bytes in each run. The top byte
    // is taken because the low bits of such a generator repeat quickly, and a pattern could be
    // compressed.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  contents["tree/large.bin"] = large;

  // Both passes use the same folder and the same key, so the second one also shows that the first
  // left nothing in its way.
  for (const bool withoutPayload : {true, false}) {
    SCOPED_TRACE(withoutPayload ? "uninstaller without the payload" : "uninstaller with the payload");
    const MachineSnapshot before = picture();
    std::string manifest = plainManifest() + "\n[[files]]\nsource = \"tree\"\nname = \"tree\"\n";
    // The replaced text, options with its brackets, is 41 characters long. Without that option the
    // uninstaller is a copy of the whole installer.
    if (!withoutPayload) manifest.replace(manifest.find("options = [\"uninstaller-without-payload\"]"), 41, "options = []");
    buildAndInstall(manifest, contents);
    EXPECT_EQ(readWholeFile(widen(install + "\\tree\\large.bin")), large);
    EXPECT_EQ(readWholeFile(widen(install + "\\tree\\d5\\e59\\f24.txt")), "file 59-24");
    // The 6 MiB file cannot shrink, so a copy with the payload must exceed 6 MiB, while the
    // runtime alone has to stay below 4 MiB. The size thus tells which kind was written.
    const int64_t uninstallerSize = static_cast<int64_t>(readWholeFile(widen(uninstaller)).size());
    if (withoutPayload)
      EXPECT_LT(uninstallerSize, int64_t{4} << 20);
    else
      EXPECT_GT(uninstallerSize, int64_t{6} << 20);

    EXPECT_EQ(runRegistered("QuietUninstallString"), 0);
    EXPECT_TRUE(dialogs.empty()) << dialogs.front();
    EXPECT_TRUE(selfRemovalDone());
    EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
    EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
  }
}

// The self-removal batch names the uninstaller and the folders in lines of
// the command processor, which takes "%" as the start of a variable and
// reads the file in the console's code page.
TEST_F(UninstallScenario, FolderNamesTheCommandProcessorReadsDifferentlyStillGo) {
  const std::string manifest = plainManifest(", \"uninstaller-automatic\"");
  // The first name contains a percent sign, the second a letter outside ASCII, written as its
  // Windows-1252 byte. The hex escape ends before "r" because that is no hex digit.
  for (const char* name : {"100% ", "B\xFCro "}) {
    SCOPED_TRACE(name);
    // Replaces the paths made by SetUp, since selfRemovalDone and TearDown work with these
    // members.
    install = "C:\\PalisadeUninstallScenario " + std::string(name) + tag;
    uninstaller = install + "\\Uninstall\\Data\\uninstall.exe";
    const MachineSnapshot before = picture();
    std::string error;
    ASSERT_TRUE(scenario.build(tagged(manifest, tag), kPlainContents, error)) << error;
    // The steps of buildAndInstall and runRegistered are written out here because these paths have
    // to be converted with widenAscii, where the helpers use widen.
    ASSERT_EQ(scenario.run(L"/a /d:\"" + widenAscii(install) + L"\""), 1);
    ASSERT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
    ASSERT_TRUE(pathExists(uninstaller)) << "no uninstaller at " << uninstaller;
    // The registered command as Windows starts it; its text is in the
    // Windows-1252 code page.
    const std::string command = registryText(HKEY_LOCAL_MACHINE, keyPath, "UninstallString");
    // Searching backwards from position 0 is a test for the beginning: the command must start with
    // the quoted path, unchanged by any conversion.
    ASSERT_EQ(command.rfind("\"" + uninstaller + "\" ", 0), 0u) << command;
    EXPECT_EQ(runAnswering(widenAscii(uninstaller), widenAscii(command), scenario.folder.wide(), IDYES, dialogs), 0);
    EXPECT_TRUE(dialogs.empty()) << dialogs.front();
    EXPECT_TRUE(selfRemovalDone());
    EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
    // TearDown removes only the folder that install names last, so each pass clears its own in
    // case the uninstaller left something.
    ScratchFolder::removeTree(widenAscii(install));
  }
}

}  // namespace
