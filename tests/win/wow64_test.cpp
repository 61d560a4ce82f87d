// The width of the installer process. The suite runs twice: as the x86_64
// build, and as the i686 release build, which Wine runs as a 32-bit program on
// 64-bit Windows (WOW64). Each run checks its own side of the one place where
// the two builds differ on purpose (lib/os_wow64.h) and where a 32-bit and a
// 64-bit product land: the Program Files folder, the system folder, the
// registry views.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>

#include "lib/os_version.h"
#include "lib/os_wow64.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/uninstall_fixture.h"

using namespace testsupport;

namespace palisade {
namespace {

// The i686 build: under the 64-bit Wine it is always a WOW64 process.
constexpr bool kThirtyTwoBitBuild = sizeof(void*) == 4;

std::wstring windowsFolder(const wchar_t* name) {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\" + name;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs `look` as the 64-bit side of the machine sees the file system: a WOW64
// process switches its redirection off around it (with the system's own
// functions, not the ones under test).
template <class Look>
auto natively(Look look) {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  PVOID old = nullptr;
  const bool switched = wow64 && Wow64DisableWow64FsRedirection(&old);
  auto result = look();
  if (switched) Wow64RevertWow64FsRedirection(old);
  return result;
}

bool existsNatively(const std::wstring& path) { return natively([&] { return exists(path); }); }

TEST(Wow64, ProcessWidthDecidesWow64AndTheRedirectionSwitch) {
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(isWow64(), wow64 != FALSE);
  EXPECT_EQ(isWow64(), kThirtyTwoBitBuild) << "the i686 build runs under WOW64, the x86_64 build natively";
  // Either way the system is 64-bit: a 64-bit product may be installed.
  EXPECT_TRUE(runsOn64BitWindows());
  EXPECT_TRUE(systemVersion().is64Bit);
  EXPECT_EQ(bitness(), "64");

  if (!kThirtyTwoBitBuild) {
    // Nothing to switch: the native file system is this process's own.
    void* old = reinterpret_cast<void*>(1);
    EXPECT_TRUE(disableRedirectionFor64BitProduct(&old));
    EXPECT_EQ(old, nullptr);
    EXPECT_TRUE(revertRedirectionFor64BitProduct(old));
    return;
  }
  // A 32-bit process: the system folder is SysWOW64 until the switch is off,
  // then the native System32, and SysWOW64 again once it is back on.
  const std::wstring name = L"palisade-wow64-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const std::wstring system32 = windowsFolder(L"system32") + L"\\" + name;
  const std::wstring syswow64 = windowsFolder(L"syswow64") + L"\\" + name;
  ASSERT_TRUE(writeWholeFile(system32, "32-bit side"));
  EXPECT_EQ(readWholeFile(syswow64), "32-bit side");

  void* old = nullptr;
  ASSERT_TRUE(disableRedirectionFor64BitProduct(&old));
  EXPECT_FALSE(exists(system32)) << "with redirection off, System32 is the native folder";
  const bool wroteNative = writeWholeFile(system32, "64-bit side");
  EXPECT_TRUE(revertRedirectionFor64BitProduct(old));

  EXPECT_TRUE(wroteNative);
  EXPECT_EQ(readWholeFile(system32), "32-bit side") << "redirection is on again";
  EXPECT_EQ(natively([&] { return readWholeFile(system32); }), "64-bit side");
  DeleteFileW(syswow64.c_str());
  natively([&] { return DeleteFileW(system32.c_str()); });
  EXPECT_FALSE(exists(syswow64));
  EXPECT_FALSE(existsNatively(system32));
}

// ---------------------------------------------------------------- scenarios

// A key of HKLM as it is stored: `path` below "Software\" either in the
// 64-bit view itself or in the 32-bit view, which 64-bit Windows keeps under
// Software\Wow6432Node.
enum class View { Native, Wow6432Node };

std::string storedPath(const std::string& belowSoftware, View view) {
  return std::string(view == View::Native ? "Software\\" : "Software\\Wow6432Node\\") + belowSoftware;
}

bool keyStored(const std::string& belowSoftware, View view) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, storedPath(belowSoftware, view).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                    &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::string storedText(const std::string& belowSoftware, View view, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, storedPath(belowSoftware, view).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                    &key) != ERROR_SUCCESS)
    return std::string();
  char buffer[1024] = {};
  DWORD size = sizeof(buffer) - 1, type = 0;
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::string(buffer) : std::string();
}

void deleteStored(const std::string& belowSoftware) {
  for (View view : {View::Native, View::Wow6432Node})
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, storedPath(belowSoftware, view).c_str());
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A product with a relative default folder (resolved against Program Files),
// a file of the system-folder kind and a value in HKLM; FLAGS is replaced.
const char* const kProduct = R"(
[product]
name = "Palisade WoW @"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "compress-archive", "verify-checksums" FLAGS]
options = ["uninstaller-without-payload"]
install-folder = 'Palisade WoW @'
uninstall-data-folder = "Uninstall"
uninstaller-name = "uninstall.exe"

[build]
file-time = 2024-06-01T12:00:00

[[files]]
source = "readme.txt"

[[files]]
source = "palisade-wow-@.dll"
kind = "system"

[[registry]]
key = '\HKLM\Software\Palisade WoW @'
value = "Folder"
type = "string"
data = '%InstallDir%'
)";

// Where Windows puts a product of each width, for this build's installer.
struct Landing {
  const char* programFiles;
  bool systemFileNative;       // in the native System32 (else in SysWOW64)
  View uninstallKey;           // the Uninstall key
  View productKey;             // the registry value of the product
};

Landing expectedLanding(bool product64) {
  if (!kThirtyTwoBitBuild) return {"C:\\Program Files", true, View::Native, View::Native};
  // A 32-bit installer keeps its own (32-bit) view for the Uninstall key; a
  // 64-bit product's files and registry values go to the native side.
  if (product64) return {"C:\\Program Files", true, View::Wow6432Node, View::Native};
  return {"C:\\Program Files (x86)", false, View::Wow6432Node, View::Wow6432Node};
}

class Wow64Scenario : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    static int counter = 0;
    tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    product = "Palisade WoW " + tag;
    uninstallKey = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    systemFile = widen("palisade-wow-" + tag + ".dll");
    SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", (scenario.folder.wide() + L"\\restart.txt").c_str());
    // Windows always has the key of the reference counts; a fresh Wine
    // prefix does not.
    HKEY counts;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &counts, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(counts);
  }
  void TearDown() override {
    for (const char* base : {"C:\\Program Files\\", "C:\\Program Files (x86)\\"})
      natively([&] {
        ScratchFolder::removeTree(widen(base + product));
        return 0;
      });
    DeleteFileW((windowsFolder(L"syswow64") + L"\\" + systemFile).c_str());
    natively([&] { return DeleteFileW((windowsFolder(L"system32") + L"\\" + systemFile).c_str()); });
    HKEY counts;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_SET_VALUE, &counts) == ERROR_SUCCESS) {
      RegDeleteValueA(counts, systemFileCount().c_str());
      RegCloseKey(counts);
    }
    deleteStored(uninstallKey);
    deleteStored("Palisade WoW " + tag);
    SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", nullptr);
  }

  bool systemFileIn(const wchar_t* folder) { return existsNatively(windowsFolder(folder) + L"\\" + systemFile); }
  // The SharedDLLs value of the system file: named by the path the installer
  // wrote to, "System32" either way.
  std::string systemFileCount() const { return narrow1252(windowsFolder(L"system32") + L"\\" + systemFile); }

  Scenario scenario;
  std::string tag;
  std::string product;
  std::string uninstallKey;  // below Software
  std::wstring systemFile;
};

TEST_P(Wow64Scenario, ProductLandsWhereWindowsPutsItAndGoesAgain) {
  const bool product64 = GetParam();
  const Landing expected = expectedLanding(product64);
  std::string manifest = tagged(kProduct, tag);
  manifest.replace(manifest.find(" FLAGS"), 6, product64 ? ", \"64-bit\"" : "");
  const Scenario::Contents contents = {{"readme.txt", "Read me.\r\n"},
                                       {"palisade-wow-" + tag + ".dll", "system file of " + tag}};
  std::string error;
  ASSERT_TRUE(scenario.build(manifest, contents, error)) << error;
  ASSERT_EQ(scenario.run(L"/a"), 1);
  ASSERT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();

  const std::string folder = std::string(expected.programFiles) + "\\" + product;
  const std::string otherFolder =
      std::string(expected.programFiles == std::string("C:\\Program Files") ? "C:\\Program Files (x86)"
                                                                            : "C:\\Program Files") +
      "\\" + product;
  EXPECT_TRUE(existsNatively(widen(folder + "\\readme.txt"))) << "nothing in " << folder;
  EXPECT_FALSE(existsNatively(widen(otherFolder))) << otherFolder;

  EXPECT_EQ(systemFileIn(L"system32"), expected.systemFileNative) << "System32";
  EXPECT_EQ(systemFileIn(L"syswow64"), !expected.systemFileNative) << "SysWOW64";
  // The count of the system file is raised in the installer's own view.
  EXPECT_EQ(registryNumber(HKEY_LOCAL_MACHINE, kSharedDlls, systemFileCount()), 1);

  const View otherView = [](View view) { return view == View::Native ? View::Wow6432Node : View::Native; }(
      expected.uninstallKey);
  EXPECT_EQ(lower(storedText(uninstallKey, expected.uninstallKey, "InstallLocation")), lower(folder));
  EXPECT_FALSE(keyStored(uninstallKey, otherView));

  const std::string productKey = "Palisade WoW " + tag;
  const View otherProductView = expected.productKey == View::Native ? View::Wow6432Node : View::Native;
  EXPECT_EQ(lower(storedText(productKey, expected.productKey, "Folder")), lower(folder));
  EXPECT_FALSE(keyStored(productKey, otherProductView));

  // The uninstaller, started as Windows starts it, removes the product from
  // there: for a 64-bit product it switches to the native side as the
  // installer did, and finds the count and the Uninstall key in its own view.
  const std::string command = storedText(uninstallKey, expected.uninstallKey, "QuietUninstallString");
  ASSERT_GT(command.size(), 2u);
  ASSERT_EQ(command[0], '"') << command;
  std::vector<std::string> boxes;
  EXPECT_EQ(runCommandAnswering(command, scenario.folder.wide(), IDYES, boxes), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  // The folder goes last, through the self-removal batch after the end.
  for (int round = 0; round < 400 && existsNatively(widen(folder)); ++round) Sleep(50);
  EXPECT_FALSE(existsNatively(widen(folder)));
  EXPECT_FALSE(keyStored(uninstallKey, expected.uninstallKey));
  EXPECT_EQ(storedText(productKey, expected.productKey, "Folder"), "");
  // A system file is released, never deleted: it stays where it was put.
  EXPECT_EQ(registryNumber(HKEY_LOCAL_MACHINE, kSharedDlls, systemFileCount()), -1);
  EXPECT_EQ(systemFileIn(L"system32"), expected.systemFileNative) << "System32";
  EXPECT_EQ(systemFileIn(L"syswow64"), !expected.systemFileNative) << "SysWOW64";
}

INSTANTIATE_TEST_SUITE_P(ProductWidth, Wow64Scenario, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "SixtyFourBitProduct" : "ThirtyTwoBitProduct");
                         });

}  // namespace
}  // namespace palisade
