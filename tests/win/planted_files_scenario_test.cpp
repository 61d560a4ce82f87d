// Files that someone left beside the installer (a download folder) under the
// names of system libraries and programs: an installation with /a never
// loads or starts them. Each planted file leaves a marker beside itself when
// it is loaded or run (tests/win/fixtures/planted.c).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "win/registry_guard.h"
#include "win/scenario.h"

using namespace testsupport;

namespace {

constexpr const wchar_t* kOwnWidth = sizeof(void*) == 8 ? L"64" : L"32";

std::wstring fixture(const std::wstring& name) { return buildFolder() + L"\\fixtures\\" + name; }

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies the planted library or program of this process's width to `path`.
void plant(const std::wstring& path, const wchar_t* kind) {
  const std::wstring source = fixture(std::wstring(L"planted-") + kOwnWidth + kind);
  ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE)) << narrow1252(source) << " -> " << narrow1252(path);
}

std::wstring markerOf(const std::wstring& path) { return path + L".loaded"; }

// The product's Uninstall key, removed again when the test ends.
struct ProductKey : SavedRegistryValue {
  explicit ProductKey(const std::string& name)
      : SavedRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name,
                           "DisplayName") {}
};

// An environment variable of this process set for one test and restored.
class SavedEnvironment {
 public:
  SavedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    had_ = length > 0 && length < 32768;
    if (had_) old_.assign(buffer, length);
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~SavedEnvironment() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const wchar_t* name_;
  bool had_ = false;
  std::wstring old_;
};

TEST(PlantedFiles, LibrariesBesideTheInstallerAreNeverLoaded) {
  // Libraries the runtime loads that are not among the system's known
  // libraries (which always come from the system folder), and some that the
  // system's own libraries load on their behalf. The background window's
  // gradient goes through msimg32, the pages' pictures through comctl32.
  const wchar_t* const names[] = {L"msimg32.dll", L"comctl32.dll", L"powrprof.dll", L"msi.dll",
                                  L"uxtheme.dll", L"userenv.dll"};
  // Wine prefers its own copy of a system library over one found on the
  // search path; told to prefer the one found ("native"), it searches as
  // Windows does for a library that is not a known one: the program's folder
  // first. The setting is Wine's own, for programs named setup.exe. (Not for
  // version.dll and dbghelp.dll: Wine's own user32 and imagehlp import them,
  // and would take the planted ones whatever this program does; the runtime's
  // own imports are checked in runtime_image_test.cpp.)
  std::vector<std::unique_ptr<SavedRegistryValue>> overrides;
  for (const wchar_t* name : names) {
    std::string base = narrow1252(name);
    base.resize(base.size() - 4);
    overrides.push_back(std::make_unique<SavedRegistryValue>(
        HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup.exe\\DllOverrides", base));
  }
  for (auto& value : overrides) ASSERT_TRUE(value->set("native,builtin"));
  ProductKey productKey("Planted Library Product");
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(R"(
[product]
name = "Planted Library Product"
version = "1.0"

[setup]
flags = ["register-uninstaller"]
uninstall-data-folder = "Uninstall"

[[files]]
source = "readme.txt"
)",
                             {{"readme.txt", "Read me.\r\n"}}, error))
      << error;
  for (const wchar_t* name : names) plant(scenario.folder.wide() + L"\\" + name, L".dll");
  const std::wstring folder = scenario.folder.wide() + L"\\Product";
  // A planted library without the functions of the real one ends the run
  // when it is loaded, so the markers are looked at whatever the outcome.
  EXPECT_EQ(scenario.run(L"/a /d:\"" + folder + L"\""), 1);
  EXPECT_EQ(readWholeFile(folder + L"\\readme.txt"), "Read me.\r\n");
  for (const wchar_t* name : names)
    EXPECT_FALSE(exists(markerOf(scenario.folder.wide() + L"\\" + name))) << narrow1252(name) << " was loaded";
}

TEST(PlantedFiles, Regsvr32BesideTheInstallerIsNotTheOneThatRegisters) {
  // A 64-bit product registers its COM servers through the system's regsvr32.
  ProductKey productKey("Planted Program Product");
  const std::string clsid = "CLSID\\{5E1A4C21-7B0D-4F36-9A52-3C8D1E0F6B47}";
  // The server's class key, in the 64-bit view its regsvr32 writes, goes
  // again with the test (the product is not uninstalled).
  struct ClassKey {
    std::string path;
    ~ClassKey() {
      palisade::OwnedKey classes;
      if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, classes.out()) ==
          ERROR_SUCCESS)
        RegDeleteTreeA(classes.get(), path.substr(6).c_str());
    }
  } classKey{clsid};
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(R"(
[product]
name = "Planted Program Product"
version = "1.0"

[setup]
flags = ["register-uninstaller", "64-bit"]
uninstall-data-folder = "Uninstall"

[[files]]
source = "server.dll"
kind = "com-server"
)",
                             {{"server.dll", readWholeFile(fixture(L"com-ok-64.dll"))}}, error))
      << error;
  const std::wstring planted = scenario.folder.wide() + L"\\regsvr32.exe";
  plant(planted, L".exe");
  const std::wstring folder = scenario.folder.wide() + L"\\Product";
  ASSERT_EQ(scenario.run(L"/a /d:\"" + folder + L"\""), 1);
  EXPECT_FALSE(exists(markerOf(planted))) << "the planted regsvr32 ran";
  // The system's regsvr32 did the work.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (clsid + "\\InprocServer32").c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(PlantedFiles, ACommandProcessorNamedByComspecIsNotTrusted) {
  // Any process of the user can set COMSPEC for the processes the user
  // starts later, the elevated installer among them.
  ProductKey productKey("Planted Comspec Product");
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(R"(
[product]
name = "Planted Comspec Product"
version = "1.0"

[setup]
flags = ["register-uninstaller", "pre-install-batch-hidden"]
uninstall-data-folder = "Uninstall"

[batches]
pre-install = "echo pre>pre.txt"

[[files]]
source = "readme.txt"
)",
                             {{"readme.txt", "Read me.\r\n"}}, error))
      << error;
  const std::wstring planted = scenario.folder.wide() + L"\\cmd.exe";
  plant(planted, L".exe");
  const std::wstring folder = scenario.folder.wide() + L"\\Product";
  {
    SavedEnvironment comspec(L"COMSPEC", planted);
    ASSERT_EQ(scenario.run(L"/a /d:\"" + folder + L"\""), 1);
  }
  EXPECT_FALSE(exists(markerOf(planted))) << "the command processor that COMSPEC names ran";
  EXPECT_EQ(readWholeFile(folder + L"\\pre.txt"), "pre\r\n");
}

}  // namespace
