// System integration against Wine's real system: the firewall manager's COM
// objects, the Path value of the system environment, access lists of
// folders, and the restore point through a System Restore client of ours.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/batch.h"
#include "engine/firewall_exceptions.h"
#include "engine/folder_rights.h"
#include "engine/path_variable.h"
#include "engine/stages.h"
#include "lib/file_ops.h"
#include "lib/firewall.h"
#include "state/install_state.h"
#include "win/access_list.h"
#include "win/private_batch.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/scratch_folder.h"
#include "win/uninstall_fixture.h"
#include "win/support/process.h"

namespace palisade {
namespace {

using testsupport::SavedRegistryValue;
using testsupport::ScratchFolder;

constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Wine's firewall objects answer every call with success but keep nothing,
// so this shows that the COM path reaches them and reads their answers.
TEST(SystemFirewall, TheCallsReachTheFirewallManager) {
  ScratchFolder scratch;
  const String program = scratch.path("served.exe");
  ASSERT_TRUE(CopyFileA("C:\\windows\\system32\\notepad.exe", program.c_str(), FALSE));

  const std::unique_ptr<Firewall> firewall = systemFirewall();
  EXPECT_EQ(firewall->addProgram(program, "x"), FirewallCode::NoProfile) << "nothing before connect";
  ASSERT_EQ(firewall->connect(), FirewallCode::Ok);
  EXPECT_EQ(firewall->openPort(45871, FirewallProtocol::Tcp, "Palisade test port"), 0);
  EXPECT_EQ(firewall->openPort(45871, FirewallProtocol::Udp, "Palisade test port"), 0);
  EXPECT_EQ(firewall->addProgram(program, "Palisade test program"), 0);
  bool open = false, authorized = true;
  EXPECT_EQ(firewall->isPortOpen(45871, FirewallProtocol::Tcp, open), 0);
  EXPECT_EQ(firewall->isProgramAuthorized(program, authorized), 0);
  // Wine keeps nothing: its open-port collection answers every port with an
  // enabled entry but cannot remove one, so closing reports the code of the
  // failing step; its application collection finds no program, so there is
  // nothing to remove.
  EXPECT_TRUE(open);
  EXPECT_FALSE(authorized);
  EXPECT_EQ(firewall->closePort(45871, FirewallProtocol::Tcp), static_cast<int>(E_NOTIMPL));
  EXPECT_EQ(firewall->removeProgram(program), 0);
  firewall->disconnect();
  EXPECT_EQ(firewall->openPort(45871, FirewallProtocol::Tcp, "x"), FirewallCode::NoProfile);

  // The stage with the system's firewall.
  InstallState state;
  state.installationFolder = scratch.path();
  while (!state.installationFolder.empty() && state.installationFolder.back() == '\\')
    state.installationFolder.pop_back();
  state.setup.firewallExceptions = "45871;Palisade test;3;0\r\nserved.exe;Served;0;0\r\nmissing.exe;Gone;0;0\r\n"
                                   "45872;Stays;1;1";
  addFirewallExceptions(state);
  EXPECT_EQ(state.stageLog.memoryText(),
            "Added firewall exception: TCP port 45871\r\nAdded firewall exception: UDP port 45871\r\n"
            "Added firewall exception: " + program + "\r\n"
            "Failed to add firewall exception for \"" + scratch.path("missing.exe") + "\": file does not exist\r\n"
            "Added firewall exception: TCP port 45872\r\n");
  EXPECT_EQ(state.uninstall.firewallLines, "45871;Palisade test;3;0\r\nserved.exe;Served;0;0\r\n");
}

std::wstring pathValue(DWORD& type) {
  HKEY key;
  type = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return L"(no key)";
  wchar_t data[8192] = {};
  DWORD size = sizeof(data) - 2;
  const LONG result = RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::wstring(data) : L"(no value)";
}

TEST(PathVariable, TheFolderIsAddedOnceAndTakenOutWhereverTheUserMovedIt) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kEnvironmentKey, "PATH");
  ASSERT_TRUE(saved.set("C:\\windows\\system32;C:\\windows", REG_EXPAND_SZ));
  InstallState state;
  state.installationFolder = "C:\\Palisade Path Test";
  changePathVariable(state);
  changePathVariable(state);
  DWORD type = 0;
  EXPECT_EQ(pathValue(type), L"C:\\windows\\system32;C:\\windows;C:\\Palisade Path Test");
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(state.failureSummary, "");

  // The user moved it to the front, in other letters.
  ASSERT_TRUE(saved.set("c:\\palisade path test;C:\\windows\\system32;C:\\windows", REG_SZ));
  EXPECT_EQ(changePath(state.installationFolder, false), "");
  EXPECT_EQ(pathValue(type), L"C:\\windows\\system32;C:\\windows");
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
}

using testsupport::readBack;
using testsupport::ReadBackList;

bool everybodyWrites(const String& folder) {
  const ReadBackList list = readBack(folder);
  EXPECT_TRUE(list.read) << folder;
  for (const AccessEntry& e : list.entries)
    if (e.trustee == Trustee::Everyone) return (e.rights & FILE_WRITE_DATA) != 0;
  return false;
}

// Wine turns an access list into the folder's Unix mode bits and reads the
// bits back as a list, so what can be checked here is what survives that:
// whether everybody may write (inheritance is lost on the way: a folder made
// later gets plain bits). The installer protects the uninstall-data folder
// first and grants the installation folder after; Wine gives a protected
// list made after the grant the grant's bits all the same.
TEST(FolderRights, EverybodyMayWriteInTheGrantedFolderButNotInTheProtectedOne) {
  ScratchFolder scratch;
  const String folder = scratch.path("granted");
  const String kept = folder + "\\Uninstall";
  const String plain = scratch.path("plain");
  for (const String& f : {folder, kept, plain}) ASSERT_TRUE(CreateDirectoryA(f.c_str(), nullptr)) << f;
  ASSERT_EQ(protectFolder(kept), 0u);
  String log;
  ASSERT_EQ(grantFolderRights(folder, log), 0);

  EXPECT_FALSE(everybodyWrites(plain)) << "a folder of its own: the test prefix is no proof otherwise";
  EXPECT_TRUE(everybodyWrites(folder));
  EXPECT_FALSE(everybodyWrites(kept));
}

TEST(FolderRights, GrantAndProtectAnswerAndLog) {
  ScratchFolder scratch;
  String folder = scratch.path("granted");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  String log;
  EXPECT_EQ(grantFolderRights(folder, log), 0);
  EXPECT_EQ(log, "Granting rights to directory \"" + folder + "\"...OK\r\n");

  const String missing = scratch.path("missing");
  log.clear();
  EXPECT_EQ(grantFolderRights(missing, log), 3);
  EXPECT_EQ(log.substr(0, log.find("...") + 3), "Granting rights to directory \"" + missing + "\"...");
  EXPECT_EQ(log.substr(log.find("...") + 3, 15), "FAILED code 3: ");
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");

  const String inner = folder + "\\Uninstall";
  ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
  EXPECT_EQ(protectFolder(inner), 0u);
  EXPECT_EQ(protectFolder(missing), 3u);
}

// What Wine keeps of the protected list, which it turns into Unix mode bits
// and reads back from them: everybody else may read and run, but not write;
// the user and the system may do anything; nothing is inherited from above.
// (The protection flag, the owner and the Administrators entry do not survive
// that way; the entries themselves are checked by the unit tests.)
void expectProtectedAsWineShowsIt(const String& path) {
  const ReadBackList list = readBack(path);
  ASSERT_TRUE(list.read) << path;
  EXPECT_EQ(list.inheritedEntries, 0) << path;
  EXPECT_EQ(list.others, 0) << path;
  bool everyone = false, user = false, system = false;
  std::string seen;
  for (const AccessEntry& e : list.entries) {
    seen += " trustee " + std::to_string(static_cast<int>(e.trustee)) + " rights " + std::to_string(e.rights) + ";";
    if (e.trustee == Trustee::Everyone) everyone = e.rights == AccessRight::FileReadExecute;
    if (e.trustee == Trustee::CurrentUser) user = e.rights == AccessRight::FileAll;
    if (e.trustee == Trustee::LocalSystem) system = e.rights == AccessRight::FileAll;
  }
  EXPECT_TRUE(everyone) << path << ": everybody else may read and run, nothing more; read back:" << seen;
  EXPECT_TRUE(user && system) << path << ": read back:" << seen;
}

void plantLinkTo(const String& name, const String& victim) {
  ASSERT_TRUE(testsupport::plantLink(name, victim)) << name << ": " << GetLastError();
}

// A folder that everybody could change (made so beforehand) is closed to them
// by its protection, and a file planted in it is not written through: the
// file is made anew.
TEST(FolderRights, AProtectedFolderIsClosedToEverybodyAndItsFilesAreMadeAnew) {
  ScratchFolder scratch;
  const String folder = scratch.path("data");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  String log;
  ASSERT_EQ(grantFolderRights(folder, log), 0);
  ASSERT_TRUE(everybodyWrites(folder)) << "the test needs a folder that everybody may change";
  const String file = folder + "\\Uninstall.DAT";
  const String victim = scratch.path("victim.txt");
  ASSERT_NO_FATAL_FAILURE(plantLinkTo(file, victim));

  ASSERT_EQ(protectFolder(folder), 0u);
  expectProtectedAsWineShowsIt(folder);
  ASSERT_TRUE(writeNewFile(file, "data"));
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widen(file)), "data");
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widen(victim)), "victim") << "written through the planted link";
  EXPECT_FALSE(everybodyWrites(file));
}

TEST(FolderRights, PrivateFoldersAreNewAndGoWithTheirContent) {
  ScratchFolder scratch;
  String first, second;
  {
    PrivateFolder a(scratch.path());
    PrivateFolder b(scratch.path());
    first = a.path();
    second = b.path();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, scratch.path().size() + 1), scratch.path() + "\\");
    ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widen(first + "\\SETUPBAT.BAT"), "echo"));
  }
  EXPECT_EQ(GetFileAttributesA(first.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(second.c_str()), INVALID_FILE_ATTRIBUTES);
}

// With the installation folder granted to everybody, a batch is not written
// there (anybody could change it before it runs) but in a private folder;
// it still runs in the installation folder and its output is still captured.
TEST(FolderRights, BatchesOfAGrantedFolderAreWrittenWhereNobodyElseCanWrite) {
  ScratchFolder scratch;
  InstallState state;
  state.automaticMode = true;
  state.installationFolder = scratch.path();
  state.setupFlags |= maskOf(SetupFlag::GrantInstallFolderRights);
  state.setupOptions |= maskOf(SetupOption::CapturePostInstallBatch);
  state.setup.postInstallationBatch =
      "echo %~dp0>where.txt\r\ndir /b \"%~dp0\">files.txt\r\necho %InstallDir%>dir.txt\r\necho done";
  runBatch(state, BatchKind::PostInstallation);

  // The batch names its own folder in short form.
  const std::string where = testsupport::readWholeFile(testsupport::widen(scratch.path("where.txt")));
  wchar_t temp[MAX_PATH] = {}, shortTemp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  GetShortPathNameW(temp, shortTemp, MAX_PATH);
  const std::string tempFolder = testsupport::narrow1252(shortTemp);
  EXPECT_TRUE(startsWithIgnoreCase(where, tempFolder)) << where << " is not in " << tempFolder;
  EXPECT_GT(where.size(), tempFolder.size() + 2) << "a folder of its own in " << tempFolder;
  const std::string whereFolder = where.substr(0, where.find_last_not_of("\r\n") + 1);
  EXPECT_EQ(GetFileAttributesA(whereFolder.c_str()), INVALID_FILE_ATTRIBUTES) << "the private folder is gone";
  const std::string files = testsupport::readWholeFile(testsupport::widen(scratch.path("files.txt")));
  EXPECT_NE(files.find("SETUPBAT.BAT\r\n"), std::string::npos) << files;
  EXPECT_NE(files.find("hx_batch.log\r\n"), std::string::npos) << files;
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widen(scratch.path("dir.txt"))), scratch.path() + "\r\n");
  EXPECT_EQ(GetFileAttributesA(scratch.path("SETUPBAT.BAT").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(state.stageLog.memoryText(), "\r\nRunning Post-Installation Batch...\r\ndone\r\n\r\n");
}

// The restore point of an installation, through a System Restore client of
// ours that answers with a chosen status and writes down what it was asked.
// The installer loads the client from the system folder only, so the test
// puts its copy there for the run (Wine takes it with a native override).
class RestorePoint : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    client = std::wstring(system) + L"\\srclient.dll";
    saved = client + L".palisade-saved";
    MoveFileExW(client.c_str(), saved.c_str(), MOVEFILE_REPLACE_EXISTING);
    const std::wstring fixture = testsupport::buildFolder() + L"\\fixtures\\srclient-" +
                                 (sizeof(void*) == 8 ? L"64" : L"32") + L".dll";
    copied = CopyFileW(fixture.c_str(), client.c_str(), FALSE) != FALSE;
    record = scenario.folder.wide() + L"\\srclient.txt";
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"srclient=n");
    SetEnvironmentVariableW(L"PALISADE_SRCLIENT_LOG", record.c_str());
    static int counter = 0;
    install = "C:\\PalisadeRestorePoint-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", nullptr);
    SetEnvironmentVariableW(L"PALISADE_SRCLIENT_LOG", nullptr);
    SetEnvironmentVariableW(L"PALISADE_SRCLIENT_STATUS", nullptr);
    DeleteFileW(client.c_str());
    MoveFileExW(saved.c_str(), client.c_str(), MOVEFILE_REPLACE_EXISTING);
    ScratchFolder::removeTree(testsupport::widen(install));
  }

  // Installs a product that asks for a restore point; returns Install.LOG.
  std::string installWithStatus(const wchar_t* status) {
    SetEnvironmentVariableW(L"PALISADE_SRCLIENT_STATUS", status);
    std::string error;
    const std::string manifest = R"(
[product]
name = "Restore Test"
version = "2.5"
publisher = "Palisade Tests"

[setup]
flags = ["write-log", "compress-archive"]
options = ["restore-point"]

[[files]]
source = "readme.txt"
)";
    EXPECT_TRUE(scenario.build(manifest, {{"readme.txt", "text"}}, error)) << error;
    EXPECT_EQ(scenario.run(L"/a /d:\"" + testsupport::widen(install) + L"\""), 1);
    return readFile(install + "\\Install.LOG");
  }

  std::wstring client, saved, record;
  bool copied = false;
  std::string install;
  testsupport::Scenario scenario;
};

TEST_F(RestorePoint, TheStartIsCommittedOnlyWhenItSucceeded) {
  ASSERT_TRUE(copied);
  const struct {
    const wchar_t* status;
    const char* logged;
    const char* calls;  // what the client was asked
  } cases[] = {
      {L"0", "Creating restore point...OK\r\n", "100;0;0;Restore Test 2.5\n101;0;4242;\n"},
      {L"1058", "Creating restore point...FAILED\r\nSystem Restore is turned off.\r\n\r\n",
       "100;0;0;Restore Test 2.5\n"},
      {L"5", "Creating restore point...FAILED\r\nFailed, code 5: Access denied.\r\n\r\n",
       "100;0;0;Restore Test 2.5\n"},
  };
  // A library of that name beside the installer (one without the function)
  // is never taken: the client comes from the system folder.
  const std::wstring decoy = testsupport::buildFolder() + L"\\fixtures\\com-ok-" + (sizeof(void*) == 8 ? L"64" : L"32") + L".dll";
  ASSERT_TRUE(CopyFileW(decoy.c_str(), (scenario.folder.wide() + L"\\srclient.dll").c_str(), FALSE));
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::narrow1252(c.status));
    DeleteFileW(record.c_str());
    const std::string log = installWithStatus(c.status);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to commit restore point."), std::string::npos) << log;
    EXPECT_EQ(readFile(testsupport::narrow1252(record)), c.calls);
    ScratchFolder::removeTree(testsupport::widen(install));
  }
}

// A product with firewall exceptions, a PATH entry and its folder granted to
// everybody, installed with /a and removed through its registered command.
class SystemIntegrationScenario : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    install = "C:\\PalisadeSystemScenario-" + tag;
    keyPath = std::string(testsupport::kUninstallBase) + "\\System Scenario " + tag;
  }
  void TearDown() override {
    ScratchFolder::removeTree(testsupport::widen(install));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
  }

  std::string tag, install, keyPath;
  testsupport::Scenario scenario;
  SavedRegistryValue path{HKEY_LOCAL_MACHINE, kEnvironmentKey, "PATH"};
};

// With the installation folder granted to everybody, the builder wants an
// uninstall-data folder of the product's own, which the grant does not
// reach; the batches still run in the installation folder, and the
// uninstaller removes everything.
TEST_F(SystemIntegrationScenario, UninstallDataOfAGrantedFolderLiesInAFolderOfItsOwn) {
  const std::string manifest = R"(
[product]
name = "System Scenario @"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive", "grant-install-folder-rights"]
uninstaller-name = "uninstall.exe"
@data
[batches]
post-install = "echo %InstallDir%>batch.txt"
uninstall-1 = "echo %InstallDir%>uninstall-batch.txt"

[[files]]
source = "readme.txt"
)";
  auto withData = [&](const std::string& line) {
    std::string text = manifest;
    text.replace(text.find("@data"), 5, line);
    return testsupport::tagged(text, tag);
  };
  std::string error;
  EXPECT_FALSE(scenario.build(withData(""), {{"readme.txt", "read me"}}, error));
  EXPECT_NE(error.find("needs an 'uninstall-data-folder' of its own"), std::string::npos) << error;

  ASSERT_TRUE(scenario.build(withData("uninstall-data-folder = \"Uninstall\""), {{"readme.txt", "read me"}}, error))
      << error;
  ASSERT_EQ(scenario.run(L"/a /d:\"" + testsupport::widen(install) + L"\""), 1);
  EXPECT_TRUE(everybodyWrites(install));
  expectProtectedAsWineShowsIt(install + "\\Uninstall");
  for (const char* name : {"\\Uninstall\\Uninstall.DAT", "\\Uninstall\\uninstall.exe"}) {
    EXPECT_NE(GetFileAttributesA((install + name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_FALSE(everybodyWrites(install + name)) << name;
  }
  EXPECT_EQ(readFile(install + "\\batch.txt"), install + "\r\n") << "the batch ran in the installation folder";

  const std::string command = testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString");
  ASSERT_GT(command.size(), 2u) << command;
  std::vector<std::string> boxes;
  EXPECT_EQ(testsupport::runCommandAnswering(command, scenario.folder.wide(), IDYES, boxes), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(GetFileAttributesA((install + "\\Uninstall\\Uninstall.DAT").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(readFile(install + "\\uninstall-batch.txt"), install + "\r\n") << "the uninstaller's batch ran too";
  EXPECT_EQ(GetFileAttributesA((install + "\\SETUPBAT.BAT").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayName").empty());
}

// A custom folder that every user may change, made beforehand, with an
// Uninstall.DAT and an uninstaller planted in it (links to files of the
// planter's, which a write through the names would change): the folder that
// holds the uninstall data is protected before they are written, and they
// are made anew, whether that folder is the installation folder itself or a
// subfolder of it. The uninstaller still removes the product.
TEST_F(SystemIntegrationScenario, UninstallDataInACustomFolderIsProtectedAndMadeAnew) {
  for (const std::string subfolder : {"", "Data"}) {
    SCOPED_TRACE("subfolder '" + subfolder + "'");
    const std::string data = subfolder.empty() ? install : install + "\\" + subfolder;
    ScratchFolder planter;
    // (Wine gives a folder protected below a granted one the grant's bits,
    // so only the folder of the data itself is made open to everybody.)
    ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
    if (data != install) {
      ASSERT_TRUE(CreateDirectoryA(data.c_str(), nullptr));
    }
    String log;
    ASSERT_EQ(grantFolderRights(data, log), 0);
    ASSERT_TRUE(everybodyWrites(data)) << "the test needs a folder that everybody may change";
    ASSERT_NO_FATAL_FAILURE(plantLinkTo(data + "\\Uninstall.DAT", planter.path("data.txt")));
    ASSERT_NO_FATAL_FAILURE(plantLinkTo(data + "\\uninstall.exe", planter.path("program.txt")));

    const std::string folderLine = subfolder.empty() ? "" : "uninstall-data-folder = \"" + subfolder + "\"\n";
    const std::string manifest = testsupport::tagged(R"(
[product]
name = "System Scenario @"
version = "1.0"

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive"]
uninstaller-name = "uninstall.exe"
)" + folderLine + R"(
[[files]]
source = "readme.txt"
)",
                                                     tag);
    std::string error;
    ASSERT_TRUE(scenario.build(manifest, {{"readme.txt", "read me"}}, error)) << error;
    ASSERT_EQ(scenario.run(L"/a /d:\"" + testsupport::widen(install) + L"\""), 1);

    expectProtectedAsWineShowsIt(data);
    EXPECT_TRUE(readFile(planter.path("data.txt")) == "victim") << "Uninstall.DAT was written through the planted link";
    EXPECT_TRUE(readFile(planter.path("program.txt")) == "victim") << "the uninstaller was written through the link";
    EXPECT_NE(readFile(data + "\\Uninstall.DAT").find("[Strings]"), std::string::npos);
    EXPECT_EQ(readFile(data + "\\uninstall.exe").substr(0, 2), "MZ");
    for (const char* name : {"\\Uninstall.DAT", "\\uninstall.exe", "\\Install.LOG"})
      EXPECT_FALSE(everybodyWrites(data + name)) << name;

    const std::string command = testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString");
    ASSERT_GT(command.size(), 2u) << command;
    std::vector<std::string> boxes;
    EXPECT_EQ(testsupport::runCommandAnswering(command, scenario.folder.wide(), IDYES, boxes), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(GetFileAttributesA((install + "\\readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayName").empty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::selfRemovalBatchExists(); },
                                       "the self-removal batch to end"));
    ScratchFolder::removeTree(testsupport::widen(install));
  }
}

TEST_F(SystemIntegrationScenario, InstalledAndTakenBack) {
  ASSERT_TRUE(path.set("C:\\windows\\system32;C:\\windows", REG_EXPAND_SZ));
  const std::string manifest = testsupport::tagged(R"(
[product]
name = "System Scenario @"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive", "change-path", "grant-install-folder-rights"]
uninstall-data-folder = 'Uninstall\Data'
uninstaller-name = "uninstall.exe"

[[files]]
source = "bin/server.exe"
name = "bin/server.exe"

[[firewall]]
target = "45873"
name = "Scenario @ port"
protocols = ["tcp", "udp"]

[[firewall]]
target = 'bin\server.exe'
name = "Scenario @ server"

[[firewall]]
target = "45874"
name = "Scenario @ kept"
keep = true

[[firewall]]
target = 'bin\missing.exe'
name = "Scenario @ missing"
)",
                                                   tag);
  std::string error;
  ASSERT_TRUE(scenario.build(manifest, {{"bin/server.exe", "not really a program"}}, error)) << error;
  ASSERT_EQ(scenario.run(L"/a /d:\"" + testsupport::widen(install) + L"\""), 1);

  DWORD type = 0;
  EXPECT_EQ(pathValue(type), L"C:\\windows\\system32;C:\\windows;" + testsupport::widen(install));
  const std::string log = readFile(install + "\\Uninstall\\Data\\Install.LOG");
  for (const std::string& line :
       {"Granting rights to directory \"" + install + "\"...OK\r\n",
        std::string("Added firewall exception: TCP port 45873\r\nAdded firewall exception: UDP port 45873\r\n"
                    "Added firewall exception: ") + install + "\\bin\\server.exe\r\n"
                    "Added firewall exception: TCP port 45874\r\n"
                    "Failed to add firewall exception for \"" + install + "\\bin\\missing.exe\": file does not exist\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
  EXPECT_TRUE(everybodyWrites(install));
  EXPECT_FALSE(everybodyWrites(install + "\\Uninstall\\Data"));
  const std::string data = readFile(install + "\\Uninstall\\Data\\Uninstall.DAT");
  EXPECT_NE(data.find("\r\n\r\n[Firewall]\r\n45873;Scenario " + tag + " port;3;0\r\nbin\\server.exe;Scenario " + tag +
                      " server;0;0\r\n"),
            std::string::npos)
      << data;

  // The user puts another folder after the product's.
  ASSERT_TRUE(path.set("C:\\windows\\system32;C:\\windows;" + install + ";C:\\Later", REG_EXPAND_SZ));
  const std::string command = testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString");
  ASSERT_GT(command.size(), 2u) << command;
  std::vector<std::string> boxes;
  EXPECT_EQ(testsupport::runCommandAnswering(command, scenario.folder.wide(), IDYES, boxes), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(pathValue(type), L"C:\\windows\\system32;C:\\windows;C:\\Later");
  EXPECT_FALSE(testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayName").size())
      << "a clean run removes the Uninstall key";
}

}  // namespace
}  // namespace palisade
