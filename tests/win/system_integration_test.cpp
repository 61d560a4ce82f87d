// System integration against Wine's real system: the firewall manager's COM
// objects, the Path value of the system environment, access lists of
// folders, and the restore point through a System Restore client of ours.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/batch.h"
#include "engine/firewall_exceptions.h"
#include "engine/folder_rights.h"
#include "engine/path_variable.h"
#include "engine/stages.h"
#include "lib/firewall.h"
#include "state/install_state.h"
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

// The access list of a folder as the system reads it back: per entry the
// trustee's well-known kind (or "other"), the mask and the inheritance flags.
struct ReadBackList {
  bool read = false;
  bool protectedList = false;
  std::vector<AccessEntry> entries;
  int others = 0;
};

ReadBackList readBack(const String& folder) {
  ReadBackList list;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring path(folder.begin(), folder.end());
  if (GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return list;
  list.read = true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.protectedList = control & SE_DACL_PROTECTED;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = &allowed->SidStart;
    const uint32_t inheritance = allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE);
    if (IsWellKnownSid(sid, WinWorldSid))
      list.entries.push_back({Trustee::Everyone, allowed->Mask, inheritance});
    else if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
      list.entries.push_back({Trustee::Administrators, allowed->Mask, inheritance});
    else if (IsWellKnownSid(sid, WinLocalSystemSid))
      list.entries.push_back({Trustee::LocalSystem, allowed->Mask, inheritance});
    else
      ++list.others;
  }
  LocalFree(descriptor);
  return list;
}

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

TEST(FolderRights, AUninstallerInTheGrantedFolderIsProtectedFileByFile) {
  ScratchFolder scratch;
  String log;
  ASSERT_EQ(grantFolderRights(scratch.path(), log), 0);
  const String file = scratch.path("Uninstall.DAT");
  ASSERT_TRUE(testsupport::writeWholeFile(testsupport::widen(file), "data"));
  EXPECT_EQ(protectFile(file), 0u);
  EXPECT_FALSE(everybodyWrites(file));
  EXPECT_EQ(testsupport::readWholeFile(testsupport::widen(file)), "data");
  EXPECT_EQ(protectFile(scratch.path("missing.exe")), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(protectFile(scratch.path()), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)) << "a folder is no file";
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

// The same product's folder granted to everybody, with Uninstall.DAT and the
// uninstaller in the installation folder itself: they are protected file by
// file, and the uninstaller can still remove everything.
TEST_F(SystemIntegrationScenario, UninstallDataInTheGrantedFolderItself) {
  const std::string manifest = testsupport::tagged(R"(
[product]
name = "System Scenario @"
version = "1.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive", "grant-install-folder-rights"]
uninstaller-name = "uninstall.exe"

[batches]
post-install = "echo %InstallDir%>batch.txt"
uninstall-1 = "echo %InstallDir%>uninstall-batch.txt"

[[files]]
source = "readme.txt"
)",
                                                   tag);
  std::string error;
  ASSERT_TRUE(scenario.build(manifest, {{"readme.txt", "read me"}}, error)) << error;
  ASSERT_EQ(scenario.run(L"/a /d:\"" + testsupport::widen(install) + L"\""), 1);
  EXPECT_TRUE(everybodyWrites(install));
  for (const char* name : {"\\Uninstall.DAT", "\\uninstall.exe"}) {
    EXPECT_NE(GetFileAttributesA((install + name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_FALSE(everybodyWrites(install + name)) << name;
  }
  EXPECT_EQ(readFile(install + "\\batch.txt"), install + "\r\n") << "the batch ran in the installation folder";

  const std::string command = testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString");
  ASSERT_GT(command.size(), 2u) << command;
  std::vector<std::string> boxes;
  EXPECT_EQ(testsupport::runCommandAnswering(command, scenario.folder.wide(), IDYES, boxes), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(GetFileAttributesA((install + "\\Uninstall.DAT").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(readFile(install + "\\uninstall-batch.txt"), install + "\r\n") << "the uninstaller's batch ran too";
  EXPECT_EQ(GetFileAttributesA((install + "\\SETUPBAT.BAT").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(testsupport::registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayName").empty());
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
