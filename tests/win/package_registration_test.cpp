// Windows Installer packages and driver packages, installed as the installer
// does it and removed as the uninstaller does it, against Wine's own
// msi.dll and setupapi.dll. The fixtures are made by the build in
// <build>\fixtures: a package made with wixl, an .inf of ours, and a stand-in
// library that records how the installer functions were called and faults
// where the tests need a fault.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/file_install.h"
#include "engine/packages.h"
#include "engine/stages.h"
#include "lib/system_error.h"
#include "payload/archive.h"
#include "state/install_state.h"
#include "state/uninstall_data.h"
#include "uninstall/uninstall_components.h"
#include "uninstall/uninstall_driver.h"
#include "uninstall/uninstall_plan.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"
#include "win/uninstall_fixture.h"

namespace palisade {
namespace {

using testsupport::ScratchFolder;

constexpr const char* kOwnWidth = sizeof(void*) == 8 ? "64" : "32";
// It is also the default option of packageRecord, and a recorded removal line ends in it: the
// literal ",2" in the expected lines has to change together with this value.
constexpr int kSilent = 2;  // INSTALLUILEVEL_NONE

// What the package's installation leaves on the machine.
constexpr const char* kProductKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3C5A8E21-6B4F-4D27-8E19-A0B2C3D4E5F6}";
constexpr const char* kMarkerKey = "Software\\Palisade Test Package";
// The fixture keeps this name when it is copied to the scratch folder, because driverStoreCopy
// looks for the system's copy under the same name.
constexpr const char* kDriverName = "palisade-test-driver.inf";

// Each wide character becomes one char, so the path of the build folder has to be plain ASCII.
String fixturePath(const String& name) {
  const std::wstring folder = testsupport::buildFolder();
  return String(folder.begin(), folder.end()) + "\\fixtures\\" + name;
}

// A process can load only a DLL of its own width, so the name follows the pointer size:
// package-library-64.dll for a 64-bit test program, package-library-32.dll for a 32-bit one.
String packageLibrary() { return fixturePath(String("package-library-") + kOwnWidth + ".dll"); }

// The package's file: it goes under the 64-bit program files folder, which a
// 32-bit process names through ProgramW6432.
String packageFile() {
  char folder[MAX_PATH] = {};
  // The call returns 0 when the variable is not set; the default folder is used then.
  if (!GetEnvironmentVariableA("ProgramW6432", folder, MAX_PATH)) lstrcpyA(folder, "C:\\Program Files");
  return String(folder) + "\\Palisade Test Package\\payload.txt";
}

bool exists(const String& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Asks for the 64-bit registry view explicitly; without that flag a 32-bit test program would be
// redirected to the 32-bit view and miss the key. A key that cannot be opened for whatever reason
// counts as absent.
bool productKeyExists() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// A missing key, a missing value, a value that is no string and one that is too long all give
// "(none)", so a test can compare a single text both before and after a removal. It reads the same
// 64-bit view as productKeyExists.
std::string markerValue() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMarkerKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return "(none)";
  char data[64] = {};
  DWORD size = sizeof(data) - 1;
  const LONG result = RegGetValueA(key, nullptr, "Marker", RRF_RT_REG_SZ, nullptr, data, &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::string(data) : std::string("(none)");
}

String driverStoreCopy() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return String(windows) + "\\inf\\" + kDriverName;
}

// The stored .inf, and the "Wine PNF header" file that Wine's copy writes
// beside it and its removal leaves behind.
void removeStoredDriver() {
  const String stored = driverStoreCopy();
  // DeleteFileA refuses a read-only file, and the driver test sets that attribute on the stored
  // copy. When no copy exists, these calls fail without effect, so the function can run before a
  // test as well as after it.
  SetFileAttributesA(stored.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(stored.c_str());
  // Only the last three letters are replaced: palisade-test-driver.inf gives
  // palisade-test-driver.pnf.
  DeleteFileA((stored.substr(0, stored.size() - 3) + "pnf").c_str());
}

// The line of a failed installation, with the code the system answered and
// its text; the code is read back from `log`.
String failedLine(const String& path, const String& log, uint32_t& code) {
  // The expected line is rebuilt around whatever code the log holds. Comparing it with the log
  // therefore checks the wording and the system's text but not the code itself, which the caller
  // has to check through the `code` output.
  const String start = "Installing MSI package \"" + path + "\"...FAILED code ";
  code = 0;
  // The returned text is longer than the log and so can never equal it: the caller's comparison
  // fails and prints the log, with `code` left at 0.
  if (log.compare(0, start.size(), start) != 0) return "(no failure line) " + log;
  // The conversion stops at the colon after the digits, so "1619: ..." gives 1619.
  code = static_cast<uint32_t>(std::stoul(log.substr(start.size())));
  return start + std::to_string(code) + ": " + systemErrorText(code) + "\r\n";
}

FileRecord packageRecord(int32_t fileFlags, int32_t option = kSilent) {
  FileRecord record;
  record.kind = FileKind::Package;
  record.fileFlags = fileFlags;
  record.packageOption = option;
  return record;
}

// Gives each test its own scratch folder and state around the machine-wide clean-up. Cleaning in
// SetUp as well as TearDown matters because a run that was broken off never reached its TearDown,
// and a product left installed would falsify the next test's checks.
class PackageRegistration : public testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }

  // Takes back what an earlier, failed run of the tests may have left.
  void clean() {
    if (productKeyExists()) {
      // Inside its own initializer the name `copy` already means the new variable, so the method
      // has to be reached through this->.
      const String copy = this->copy(fixturePath("palisade-test-package.msi"), "cleanup.msi");
      // A local state keeps whatever the clean-up records out of the member state, whose log the
      // tests compare as a whole.
      InstallState state;
      uninstallInstallerPackage(state, InstallerPackage{copy, kSilent});
    }
    removeStoredDriver();
  }

  // A failed copy is reported but does not end the test; the target path comes back either way. An
  // existing target is overwritten.
  String copy(const String& fixture, const char* name) {
    const String target = scratch.path(name);
    EXPECT_TRUE(CopyFileA(fixture.c_str(), target.c_str(), FALSE)) << "no fixture " << fixture;
    return target;
  }

  // TearDown runs before the members are destroyed, so clean() can still copy the package into
  // this folder.
  ScratchFolder scratch;
  InstallState state;
};

// ---- Windows Installer packages ----

TEST_F(PackageRegistration, APackageIsInstalledRecordedAndRemovedAgain) {
  const String path = copy(fixturePath("palisade-test-package.msi"), "palisade-test-package.msi");
  // Goes through the general entry for a written file, where the record's kind leads to the
  // package installation; other tests call installPackage directly.
  registerWrittenFile(state, packageRecord(FileFlag::UninstallPackage), path);

  EXPECT_EQ(state.stageLog.memoryText(), "Installing MSI package \"" + path + "\"...OK\r\n");
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.uninstall.installerPackageLines, "\"" + path + "\",2\r\n");
  EXPECT_TRUE(exists(packageFile())) << packageFile();
  EXPECT_EQ(markerValue(), "installed");
  EXPECT_TRUE(productKeyExists()) << "the package's own Uninstall key";

  InstallerPackage package;
  // This is the recorded line without its line end, so the removal below works from the same text
  // the installation wrote down.
  ASSERT_TRUE(parseInstallerPackageLine("\"" + path + "\",2", package));
  EXPECT_EQ(uninstallInstallerPackage(state, package), 0u);
  EXPECT_FALSE(exists(packageFile()));
  EXPECT_EQ(markerValue(), "(none)");
  EXPECT_FALSE(productKeyExists());
}

// The record carries a flag, but not UninstallPackage: the package is installed just the same and
// only the line for the uninstaller is left out. The product is still on the machine at the end,
// and clean() in TearDown takes it away.
TEST_F(PackageRegistration, OnlyAPackageWithItsFlagIsRecordedForRemoval) {
  const String path = copy(fixturePath("palisade-test-package.msi"), "unrecorded.msi");
  registerWrittenFile(state, packageRecord(FileFlag::Permanent), path);
  EXPECT_EQ(state.stageLog.memoryText(), "Installing MSI package \"" + path + "\"...OK\r\n");
  EXPECT_EQ(state.uninstall.installerPackageLines, "");
  EXPECT_TRUE(productKeyExists());
}

TEST_F(PackageRegistration, APackageThatCannotBeInstalledIsAFailureWithTheSystemsText) {
  // The codes differ between Wine and Windows: a missing file is 2 on Wine
  // and 1619 on Windows, a file that is no package 1627 and 1620.
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    std::vector<uint32_t> codes;
  } cases[] = {
      {"missing.msi", nullptr, {2, 1619}},
      {"not-a-package.msi", "just some text\r\n", {1627, 1620}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String path = scratch.path(c.name);
    if (c.content) {
      ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widenAscii(path), c.content));
    }
    // A new state for each case, because the log and the summary are compared as whole texts and
    // would otherwise still hold the previous case's line.
    InstallState run;
    installPackage(run, packageRecord(FileFlag::UninstallPackage), path);
    uint32_t code = 0;
    const String expected = failedLine(path, run.stageLog.memoryText(), code);
    EXPECT_EQ(run.stageLog.memoryText(), expected);
    // `expected` was built from the code found in the log, so this is the check that ties the code
    // to the case.
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << "code " << code;
    EXPECT_NE(systemErrorText(code), "");
    EXPECT_EQ(run.failureSummary, expected);
    EXPECT_EQ(run.uninstall.installerPackageLines, "") << "a failed package is not removed later";
  }
}

// The first name cannot be loaded at all; kernel32.dll does load but exports no installer
// functions. Both have to end in the same line with code 120, and the product key shows that
// nothing was installed on the way.
TEST_F(PackageRegistration, AMissingInstallerLibraryOrFunctionIsCode120) {
  const String path = copy(fixturePath("palisade-test-package.msi"), "never-installed.msi");
  const String expected =
      "Installing MSI package \"" + path + "\"...FAILED code 120: " + systemErrorText(120) + "\r\n";
  for (const char* library : {"palisade-no-such-library.dll", "kernel32.dll"}) {
    SCOPED_TRACE(library);
    InstallState run;
    installPackage(run, packageRecord(FileFlag::UninstallPackage), path, PackageLibraries{library, "setupapi.dll"});
    EXPECT_EQ(run.stageLog.memoryText(), expected);
    EXPECT_EQ(run.failureSummary, expected);
  }
  EXPECT_FALSE(productKeyExists());
}

// What the stand-in library recorded of its last calls.
struct RecordedCall {
  // The test reads the library's own memory through this struct, so the fields, their order and
  // their widths have to match the library's definition.
  int uiLevel;
  HWND owner;
  int uiCalls;
  wchar_t package[MAX_PATH];
  wchar_t commandLine[MAX_PATH];
};

TEST_F(PackageRegistration, TheInstallerGetsTheLevelTheOwnerAndNoRestart) {
  const String library = packageLibrary();
  // The module is not freed here, so it stays loaded with its data. A later load of the same path
  // by the package code gets this same instance, which is why `recorded` shows the calls made
  // there.
  HMODULE module = LoadLibraryA(library.c_str());
  ASSERT_NE(module, nullptr) << library;
  auto recordedCall =
      reinterpret_cast<RecordedCall* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "recordedCall")));
  ASSERT_NE(recordedCall, nullptr);
  RecordedCall& recorded = *recordedCall();
  // The two windows are never shown; the test needs only two different, valid handles to tell the
  // owners apart.
  HWND progress = CreateWindowExA(0, "STATIC", "progress", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
  HWND background = CreateWindowExA(0, "STATIC", "background", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
  const PackageLibraries fake{library.c_str(), library.c_str()};
  const String path = scratch.path("package.msi");

  // The owner is the progress page, or the main window without one.
  state.backgroundWindow = background;
  state.progressDialog = progress;
  // Levels 5 here and 3 for the removal differ from each other and from kSilent, so a level that
  // was not passed on would be noticed.
  installPackage(state, packageRecord(0, 5), path, fake);
  EXPECT_EQ(recorded.uiLevel, 5);
  EXPECT_EQ(recorded.owner, progress);
  EXPECT_EQ(std::wstring(recorded.package), std::wstring(path.begin(), path.end()));
  EXPECT_EQ(std::wstring(recorded.commandLine), L"REBOOT=R");
  EXPECT_EQ(state.stageLog.memoryText(), "Installing MSI package \"" + path + "\"...OK\r\n");

  state.progressDialog = nullptr;
  EXPECT_EQ(uninstallInstallerPackage(state, InstallerPackage{path, 3}, fake), 0u);
  EXPECT_EQ(recorded.uiLevel, 3);
  EXPECT_EQ(recorded.owner, background);
  EXPECT_EQ(std::wstring(recorded.commandLine), L"REBOOT=R REMOVE=ALL");
  // One installation and one removal have gone through the library by now.
  EXPECT_EQ(recorded.uiCalls, 2);

  // A package that needs a restart is in place: the restart is left to the
  // user, and the package is removed with the product like any other.
  const String restart = scratch.path("restart.msi");
  InstallState restarting;
  installPackage(restarting, packageRecord(FileFlag::UninstallPackage), restart, fake);
  EXPECT_EQ(restarting.stageLog.memoryText(), "Installing MSI package \"" + restart + "\"...OK\r\n");
  EXPECT_EQ(restarting.failureSummary, "");
  EXPECT_EQ(restarting.uninstall.installerPackageLines, "\"" + restart + "\",2\r\n");

  // A fault inside the installer is contained and reported as 1064.
  const String crashing = scratch.path("crash.msi");
  InstallState run;
  installPackage(run, packageRecord(FileFlag::UninstallPackage), crashing, fake);
  const String expected =
      "Installing MSI package \"" + crashing + "\"...FAILED code 1064: " + systemErrorText(1064) + "\r\n";
  EXPECT_EQ(run.stageLog.memoryText(), expected);
  EXPECT_EQ(run.failureSummary, expected);
  EXPECT_EQ(uninstallInstallerPackage(run, InstallerPackage{crashing, 2}, fake), 1064u);

  // The handle is cleared before its window is destroyed, so the fixture's state keeps no dead
  // handle; progressDialog was already set to null above.
  state.backgroundWindow = nullptr;
  DestroyWindow(progress);
  DestroyWindow(background);
}

// ---- Driver packages ----

TEST_F(PackageRegistration, ADriverPackageGoesIntoTheSystemAndIsRemovedAgain) {
  const String path = copy(fixturePath(kDriverName), kDriverName);
  const String missing = scratch.path("missing-driver.inf");
  // The good driver comes first, so its "Final driver location" line stands between the two
  // entries and the failure has to follow it in the log.
  state.drivers = {path, missing};
  registerComponents(state);

  const String stored = driverStoreCopy();
  const String log = state.stageLog.memoryText();
  const String first = "\r\nInstalling driver \"" + path + "\"...OK\r\nFinal driver location: ";
  ASSERT_EQ(log.compare(0, first.size(), first), 0) << log;
  // The location runs from the end of the fixed text to the next line end; the entry of the second
  // driver begins two characters after `end`.
  const size_t end = log.find("\r\n", first.size());
  const String location = log.substr(first.size(), end - first.size());
  // File names do not depend on case, and the system may spell the folder differently from
  // GetWindowsDirectoryA.
  EXPECT_EQ(lstrcmpiA(location.c_str(), stored.c_str()), 0) << location;
  const String second = "Installing driver \"" + missing + "\"...FAILED!  ";
  EXPECT_EQ(log.compare(end + 2, second.size(), second), 0) << log;
  // The log has to be longer than the fixed text and the closing line end together, which leaves
  // at least one character for the reason.
  EXPECT_GT(log.size(), end + 2 + second.size() + 2) << "the system's reason follows";
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(state.uninstall.driverPackageLines, location + "\r\n");
  // A driver that fails is only logged; unlike a failed package it adds nothing to the failure
  // summary, nor a line for the uninstaller.
  EXPECT_EQ(state.failureSummary, "");
  ASSERT_TRUE(exists(location));

  // The uninstaller clears a read-only attribute before it removes the file.
  SetFileAttributesA(location.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(removeDriverPackages({location}), 1);
  EXPECT_FALSE(exists(location));
  EXPECT_EQ(removeDriverPackages({location}), 0) << "nothing is left to remove";
}

// The first two cases give up before any driver is tried, so their log names no path. In the third
// each driver faults in turn, and the second entry shows that the run went on after the first
// fault.
TEST_F(PackageRegistration, DriverLibraryProblemsAndFaultsAreLoggedAndTheRunGoesOn) {
  const String library = packageLibrary();
  const String first = scratch.path("one.inf"), second = scratch.path("two.inf");
  struct Case {
    const char* setup;
    String log;
  } cases[] = {
      {"palisade-no-such-library.dll", "Cannot install INF files...unable to open Setupapi.dll\r\n"},
      {"kernel32.dll", "Cannot install INF files...unable to link to SetupCopyOEMInf()\r\n"},
      {library.c_str(), "\r\nInstalling driver \"" + first + "\"...CRASHED!\r\nInstalling driver \"" + second +
                            "\"...CRASHED!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    InstallState run;
    run.drivers = {first, second};
    installDriverPackages(run, PackageLibraries{"msi.dll", c.setup});
    EXPECT_EQ(run.stageLog.memoryText(), c.log);
    EXPECT_EQ(run.uninstall.driverPackageLines, "");
    EXPECT_EQ(run.failureSummary, "");
    // The removal meets the same three problems: it reports 0 removed packages and lets no fault
    // through.
    EXPECT_EQ(removeDriverPackages({first}, PackageLibraries{"msi.dll", c.setup}), 0);
  }
  // A success that names no destination leaves nothing for the uninstaller.
  InstallState unknown;
  const String unnamed = scratch.path("unknown.inf");
  unknown.drivers = {unnamed};
  installDriverPackages(unknown, PackageLibraries{"msi.dll", library.c_str()});
  EXPECT_EQ(unknown.stageLog.memoryText(),
            "\r\nInstalling driver \"" + unnamed + "\"...OK, but resulting filepath is unknown\r\n");
  EXPECT_EQ(unknown.uninstall.driverPackageLines, "");

  InstallState none;
  installDriverPackages(none, PackageLibraries{"msi.dll", "palisade-no-such-library.dll"});
  EXPECT_EQ(none.stageLog.memoryText(), "") << "without drivers the library is not needed";
}

// ---- The uninstaller's run ----

class PackageUninstallRun : public testsupport::UninstallFixture {
 protected:
  void TearDown() override {
    removeStoredDriver();
    UninstallFixture::TearDown();
  }
  // Starts from a fresh state, as a separate uninstaller process would: what was installed is
  // known only from the registry and the uninstall data file. The background window is left for
  // the caller to destroy, and the summary is copied out because the state ends here.
  bool uninstall() {
    InstallState state;
    state.uninstallMode = true;
    const bool ok = uninstallProduct(state, name);
    if (state.backgroundWindow) DestroyWindow(static_cast<HWND>(state.backgroundWindow));
    summary = state.failureSummary;
    return ok;
  }
  String summary;
};

TEST_F(PackageUninstallRun, RecordedPackagesAndDriversAreRemoved) {
  registerProduct();
  const String package = makeFile("palisade-test-package.msi", "");
  // makeFile only creates the file at its place in the product; the copy then replaces it with the
  // real package.
  ASSERT_TRUE(CopyFileA(fixturePath("palisade-test-package.msi").c_str(), package.c_str(), FALSE));
  const String driver = makeFile(kDriverName, "");
  ASSERT_TRUE(CopyFileA(fixturePath(kDriverName).c_str(), driver.c_str(), FALSE));
  InstallState installation;
  installPackage(installation, packageRecord(FileFlag::UninstallPackage), package);
  installation.drivers = {driver};
  installDriverPackages(installation);
  ASSERT_EQ(installation.failureSummary, "") << installation.stageLog.memoryText();
  ASSERT_TRUE(productKeyExists());
  const String stored = driverStoreCopy();
  ASSERT_TRUE(exists(stored)) << installation.stageLog.memoryText();
  // The lines recorded by the installation go into the sections the uninstaller reads, drivers
  // under [INF] and packages under [MSI]. Both source files are listed as product files too, so
  // they must still exist when their package is removed.
  writeUninstallData({package, driver}, "\r\n\r\n[INF]\r\n" + installation.uninstall.driverPackageLines +
                                            "\r\n\r\n[MSI]\r\n" + installation.uninstall.installerPackageLines);

  ASSERT_TRUE(uninstall()) << summary;
  EXPECT_FALSE(productKeyExists());
  EXPECT_FALSE(exists(packageFile()));
  EXPECT_EQ(markerValue(), "(none)");
  EXPECT_FALSE(exists(stored));
  EXPECT_FALSE(exists(package)) << "the package goes after its removal, as any file of the product";
  EXPECT_FALSE(testsupport::registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
}

TEST_F(PackageUninstallRun, APackageThatCannotBeRemovedStaysForTheNextRun) {
  registerProduct();
  const String missing = install + "\\gone.msi";
  const String line = "\"" + missing + "\",2";
  writeUninstallData({}, "\r\n\r\n[MSI]\r\n" + line + "\r\n");

  EXPECT_FALSE(uninstall());
  // The summary names the file without its folder: gone.msi, not the whole path.
  const String start = "Failed to uninstall gone.msi, code ";
  ASSERT_EQ(summary.compare(0, start.size(), start), 0) << summary;
  const uint32_t code = static_cast<uint32_t>(std::stoul(summary.substr(start.size())));
  EXPECT_NE(code, 0u);
  EXPECT_EQ(summary, start + std::to_string(code) + ": " + systemErrorText(code) + "\r\n");
  // The product's key has to survive, since the next run starts from it; the data file below must
  // likewise still hold the line that failed.
  EXPECT_TRUE(testsupport::registryKeyExists(HKEY_LOCAL_MACHINE, keyPath));
  SetupData setup;
  UninstallDataLists lists;
  readUninstallData(testsupport::readWholeFile(testsupport::widenAscii(uninstallDataPath())), setup, lists);
  EXPECT_EQ(lists.installerPackageLines, std::vector<String>{line});
}

}  // namespace
}  // namespace palisade
