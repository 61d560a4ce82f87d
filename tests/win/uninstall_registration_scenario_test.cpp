// An installer built from a manifest with registry script entries of every
// type, an association over an existing one and extra Uninstall-key values,
// run with /a twice: the registry read back byte for byte, the backup kept
// across the reinstallation, the Uninstall key, the [Associations] and
// [Registry2] sections of Uninstall.DAT, and the uninstaller that runs as the
// runtime without a payload.
#include <gtest/gtest.h>

#include "win/registry_script_support.h"
#include "win/scenario.h"

using namespace testsupport;
using namespace registrytest;

namespace {

// The single quotes are TOML literal strings, so the backslashes of a key path stand for
// themselves. The texts here come back in the checks below: a changed name, version or folder
// needs the same change there. The two entries with the same %InstallDir% data differ in type
// alone, which shows that "string" is expanded at installation and "expandable" is stored as
// written.
const char* const kManifest = R"(
[product]
name = "Registry Scenario"
version = "1.5"
publisher = "Palisade Tests"
registry-key = "PalisadeRegistryScenarioProduct"
install-location-key = '\HKCU\Software\PalisadeRegistryScenario\Location'

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive"]
options = ["uninstaller-without-payload"]
uninstall-data-folder = "Uninstall"
uninstaller-name = "remove.exe"

[[files]]
source = "app.txt"

[[registry]]
key = '\HKCU\Software\PalisadeRegistryScenario\Empty'

[[registry]]
key = '\HKCU\Software\PalisadeRegistryScenario'
value = "Folder"
type = "string"
data = '%InstallDir%\app.txt'

[[registry]]
key = '\HKCU\Software\PalisadeRegistryScenario'
value = "Unexpanded"
type = "expandable"
data = '%InstallDir%\app.txt'

[[registry]]
key = '\HKCU\Software\PalisadeRegistryScenario'
value = "Bytes"
type = "binary"
data = "DE AD be ef"

[[registry]]
key = '\HKCU\Software\PalisadeRegistryScenario'
value = "Minus"
type = "dword"
data = "-2"

[[registry]]
key = '\HKCU\Software\PalisadeRegistryScenario'
value = "Large"
type = "qword"
data = "4294967296"

[[registry]]
key = '\HKCU\Software\PalisadeRegistryScenario'
value = "NotAtInstall"
type = "string"
data = "never"
install = false

[[associations]]
extension = "palregscn"
verb = "open"
verb-text = "&Open"
command = '"%InstallDir%\app.txt" "%1"'

[[uninstall-values]]
name = "HelpLink"
data = "https://help.example/registry"
)";

const Scenario::Contents kContents = {{"app.txt", "the application\r\n"}};

// The same path as in the manifest, without its leading \HKCU\, since the registry helpers take
// the root key apart from the path.
const char* const kScriptKey = "Software\\PalisadeRegistryScenario";
// The manifest gives the extension without a dot; the key is expected with one.
const char* const kExtension = ".palregscn";
const char* const kOldType = "PalRegScnOld";
// The last part is the product's name, not its registry-key, which names the separate product keys
// checked below.
const char* const kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Registry Scenario";

// One run covers the whole chain, and the order matters: the old association is seeded, the
// installer runs, the registry and Uninstall.DAT are read back, the written uninstaller is
// started, and a last installation goes over the result of the first.
TEST(UninstallRegistrationScenario, RegistryAssociationsAndUninstallEntry) {
  // Each key that the run writes to has its guard here, before the first write. Being declared
  // ahead of the scenario, the guards are destroyed after it.
  ScopedKey scriptKey(HKEY_CURRENT_USER, kScriptKey);
  ScopedKey productMachine(HKEY_LOCAL_MACHINE, "Software\\PalisadeRegistryScenarioProduct");
  ScopedKey productUser(HKEY_CURRENT_USER, "Software\\PalisadeRegistryScenarioProduct");
  ScopedKey extension(HKEY_CLASSES_ROOT, kExtension);
  ScopedKey oldType(HKEY_CLASSES_ROOT, kOldType);
  ScopedKey entry(HKEY_LOCAL_MACHINE, kUninstallKey);
  // The extension's default value names the old type, and that type already has an open command.
  // Without both there would be nothing to take over and nothing to back up.
  ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, kExtension, "", kOldType));
  ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, String(kOldType) + "\\shell\\open\\command", "", "old.exe %1"));

  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kManifest, kContents, error)) << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\""), 1);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();

  // The registry script, byte for byte.
  struct Expected {
    const char* name;
    DWORD type;
    std::string data;
  } expected[] = {
      {"Folder", REG_SZ, folder + "\\app.txt"},
      {"Unexpanded", REG_EXPAND_SZ, "%InstallDir%\\app.txt"},
      {"Bytes", REG_BINARY, bytes({0xDE, 0xAD, 0xBE, 0xEF})},
      {"Minus", REG_DWORD, bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {"Large", REG_QWORD, bytes({0, 0, 0, 0, 1, 0, 0, 0})},
  };
  // The numbers are stored low byte first. -2 is 0xFFFFFFFE and gives FE FF FF FF; 4294967296 is 2
  // to the power of 32, so the low four bytes are zero and the fifth is 1.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const RawValue raw = readRaw(HKEY_CURRENT_USER, kScriptKey, e.name);
    ASSERT_EQ(raw.result, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, e.type);
    EXPECT_EQ(raw.bytes, e.data);
  }
  // An entry with install = false must not reach the registry, yet its line is still expected in
  // Uninstall.DAT further down.
  EXPECT_EQ(readRaw(HKEY_CURRENT_USER, kScriptKey, "NotAtInstall").result, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, String(kScriptKey) + "\\Empty"));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\PalisadeRegistryScenarioProduct"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\PalisadeRegistryScenarioProduct"));
  EXPECT_EQ(readText(HKEY_CURRENT_USER, kScriptKey, "Location"), folder);

  // The association went onto the existing type, the old command backed up.
  const String command = String(kOldType) + "\\shell\\open\\command";
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, kExtension, ""), kOldType);
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, command, ""), "\"" + folder + "\\app.txt\" \"%1\"");
  // The backup sits beside the command it saves, in a value named after the product.
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, command, "Registry Scenario Backup"), "old.exe %1");

  // The Uninstall key.
  const std::string uninstaller = folder + "\\Uninstall\\remove.exe";
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
            "\"" + uninstaller + "\" /u:\"Registry Scenario\"");
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "QuietUninstallString"),
            "\"" + uninstaller + "\" /a /u:\"Registry Scenario\"");
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), "Registry Scenario");
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion"), "1.5");
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "Publisher"), "Palisade Tests");
  // The part of "1.5" after the dot, as a four-byte number.
  EXPECT_EQ(readRaw(HKEY_LOCAL_MACHINE, kUninstallKey, "VersionMinor").bytes, bytes({5, 0, 0, 0}));
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "ProductRegistry"), "PalisadeRegistryScenarioProduct");
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallSource"), narrow1252(scenario.installerPath()));
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation"), folder);
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallSubdir"), "Uninstall");
  EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kUninstallKey, "HelpLink"), "https://help.example/registry");
  // Only the type is compared here; the exact sum is checked in the registration tests, where the
  // sizes are fixed.
  EXPECT_EQ(readRaw(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize").type, DWORD(REG_DWORD));

  // Uninstall.DAT keeps the association line and the script as it stands.
  const std::string data = readWholeFile(widen(folder + "\\Uninstall\\Uninstall.DAT"));
  // The search text begins with an empty line and runs through the header into the entry, so it
  // also proves that the association is the first line of its section.
  EXPECT_NE(data.find("\r\n\r\n[Associations]\r\n.palregscn~!~PalRegScnOld~!~open\r\n"), std::string::npos) << data;
  const size_t script = data.find("\r\n\r\n[Registry2]\r\n");
  ASSERT_NE(script, std::string::npos) << data;
  // The search starts at the section's header, so a match earlier in the file does not count.
  EXPECT_NE(data.find("\\HKCU\\Software\\PalisadeRegistryScenario,NotAtInstall,1,never,0,1\r\n", script),
            std::string::npos)
      << data.substr(script);

  // The uninstaller is the runtime without the payload: it runs and finds none.
  Process process;
  // Started without /u, the program looks for its payload and must report that it has none.
  ASSERT_TRUE(process.start(widen(uninstaller), L"\"" + widen(uninstaller) + L"\"")) << process.error();
  HWND box = waitForDialog(process.id(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(messageBoxText(box).find("There is no installation data present."), std::string::npos);
  pressButton(box, IDOK);
  // The process has to be gone before the next installation, which writes the uninstaller in the
  // same folder: Windows does not let a running program's file be overwritten.
  process.wait(20000);

  // A second installation does not back up its own command.
  ASSERT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\""), 1);
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, command, "Registry Scenario Backup"), "old.exe %1");
}

}  // namespace
