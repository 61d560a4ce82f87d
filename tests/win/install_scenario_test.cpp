// Installers built from manifests and run with /a: what lands on the
// machine, Install.LOG and Uninstall.DAT, and the exit code.
#include <gtest/gtest.h>

#include <regex>

#include "win/registry_guard.h"
#include "win/scenario.h"

using namespace testsupport;

namespace {

// The names here recur in the tests: ProductKey and the expected log header spell out "Scenario
// Product" and version 2.0, and the log and removal data are read from the "Uninstall" subfolder.
// Change them together.
const char* const kProduct = R"(
[product]
name = "Scenario Product"
version = "2.0"
publisher = "Palisade Tests"

[setup]
flags = ["register-uninstaller", "write-log", "compress-archive", "verify-checksums"]
options = ["uninstaller-without-payload"]
uninstall-data-folder = "Uninstall"
uninstaller-name = "uninstall.exe"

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
)";

// The keys match the manifest's sources, which are also the installed names, so one table serves
// for building and for checking. tool.dat is 70003 bytes and ends in a marker, so a lost tail
// shows up in the comparison.
const Scenario::Contents kContents = {
    {"readme.txt", "Read me first.\r\n"},
    {"bin/tool.dat", std::string(70000, 'x') + "end"},
    {"deep/a/b/c.txt", "deep file"},
};

// Only composes the path. Tests that need files in place before the first run create the folder
// themselves.
std::string installFolderOf(const Scenario& scenario) { return narrow1252(scenario.folder.wide()) + "\\Product"; }

std::wstring wide(const std::string& text) { return widen(text); }

// The product's Uninstall key, removed again when the test ends.
struct ProductKey : SavedRegistryValue {
  ProductKey()
      : SavedRegistryValue(HKEY_LOCAL_MACHINE,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Scenario Product", "DisplayName") {}
};

TEST(InstallScenario, InstallsFilesWritesLogAndUninstallData) {
  // Declared before the scenario, so it exists before the installer runs and, as locals are
  // destroyed in reverse order, is the last to go.
  ProductKey productKey;
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kProduct, kContents, error)) << error;
  const std::string folder = installFolderOf(scenario);
  // The quotes keep a folder with spaces in one argument. The tests here take exit code 1 as a
  // completed installation.
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();

  for (const auto& [name, bytes] : kContents) {
    std::string path = folder + "\\" + name;
    // Manifest names use forward slashes, while the paths in the log and on disk use backslashes.
    for (char& c : path) if (c == '/') c = '\\';
    EXPECT_EQ(readWholeFile(wide(path)), bytes) << path;
  }
  const DWORD attributes = GetFileAttributesW(wide(folder + "\\deep\\a\\b\\c.txt").c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without this check a missing file would pass the
  // read-only test below.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);

  const std::string log = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  // The folder goes into the pattern as literal text, so each regex metacharacter in it gets a
  // backslash first: "C:\a.b" becomes "C:\\a\.b". Unescaped, the path's backslashes would be read
  // as escape sequences.
  const std::regex header(
      "Installation log for: Scenario Product\r\n"
      "Install date: [0-9]{1,2}-[A-Z][a-z]{2}-[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}[ap]\r\n"
      "Install type: New\r\n"
      "Install location: " + std::regex_replace(folder, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") + "\r\n"
      "Installer version: 26\\.1\r\n"
      "Product version: 2\\.0\r\n"
      "Operating system: [^\r\n]+\r\n\r\n");
  // match_continuous ties the match to the first byte of the log but lets more text follow the
  // header.
  EXPECT_TRUE(std::regex_search(log, header, std::regex_constants::match_continuous)) << log;
  EXPECT_EQ(log.find("*** FAILURE SUMMARY ***"), std::string::npos) << log;

  // Uninstall.DAT: the removal list in archive order, each created folder
  // before its first file, then the sections.
  const std::string data = readWholeFile(wide(folder + "\\Uninstall\\Uninstall.DAT"));
  // A leading "~" marks a folder. The product folder gets no such line before readme.txt, and
  // deep\a\b gets one line for its deepest level, with none for deep or deep\a.
  const std::string removalList = folder + "\\readme.txt\r\n~" + folder + "\\bin\r\n" + folder +
                                  "\\bin\\tool.dat\r\n~" + folder + "\\deep\\a\\b\r\n" + folder +
                                  "\\deep\\a\\b\\c.txt\r\n\r\n\r\n[Strings]\r\n~10\r\n";
  // substr cuts at the end of the data, so a file that is too short shows as a mismatch instead of
  // throwing.
  EXPECT_EQ(data.substr(0, removalList.size()), removalList);
  // Language string 15 (the uninstaller's name) is kept with its code.
  EXPECT_NE(data.find("\r\n~15\r\nUninstall Scenario Product\r\n"), std::string::npos) << data;
}

TEST(InstallScenario, SecondInstallationAppendsToTheLog) {
  ProductKey productKey;
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kProduct, kContents, error)) << error;
  const std::string folder = installFolderOf(scenario);
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  const std::string first = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  // An empty first log would make the prefix comparison below succeed without proving anything.
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  const std::string both = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  // Equality also proves that the new log is at least as long as the first, which the positions
  // used below rely on.
  ASSERT_EQ(both.compare(0, first.size(), first), 0);
  // The 52 has to equal the length of the literal, its three line breaks included; with any other
  // count the comparison cannot give 0.
  EXPECT_EQ(both.compare(first.size(), 52, "\r\n\r\n**********************************************\r\n"), 0)
      << both.substr(first.size());
  // The search starts behind the first log, which already contains this line.
  EXPECT_NE(both.find("Installation log for: Scenario Product", first.size()), std::string::npos);
}

}  // namespace

namespace {

// Sets only the modification time, to noon UTC on 1 January of the year; the null pointers leave
// creation and access times alone. Returns false if the file cannot be opened or the time cannot
// be set, and closes the handle in both of the latter outcomes.
bool setWriteTime(const std::string& path, WORD year) {
  HANDLE file = CreateFileW(widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = 1;
  time.wDay = 1;
  time.wHour = 12;
  FILETIME written;
  const bool ok = SystemTimeToFileTime(&time, &written) && SetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  return ok;
}

// The file-time in 2024 lies between the years 2000 and 2030 that the test gives the user's
// copies, so one if-newer file meets an older copy and the other a newer one.
const char* const kOverwriteProduct = R"(
[product]
name = "Scenario Product"
version = "2.0"

[setup]
flags = ["register-uninstaller", "write-log"]
uninstall-data-folder = "Uninstall"

[build]
file-time = 2024-06-01T12:00:00

[[files]]
source = "always.txt"
[[files]]
source = "never.txt"
overwrite = "never"
[[files]]
source = "existing-only.txt"
overwrite = "existing-only"
[[files]]
source = "if-missing.txt"
overwrite = "if-missing"
[[files]]
source = "if-newer-older.txt"
overwrite = "if-newer"
[[files]]
source = "if-newer-newer.txt"
overwrite = "if-newer"
)";

// A reinstallation over files the user changed: each overwrite mode decides
// whether the user's copy stays.
TEST(InstallScenario, ReinstallFollowsEachOverwriteMode) {
  ProductKey productKey;
  Scenario scenario;
  Scenario::Contents contents;
  // Each file's text contains its own name, so a mix-up between files would also fail the
  // comparison.
  for (const char* name : {"always.txt", "never.txt", "existing-only.txt", "if-missing.txt", "if-newer-older.txt",
                           "if-newer-newer.txt"})
    contents[name] = std::string("product copy of ") + name;
  std::string error;
  ASSERT_TRUE(scenario.build(kOverwriteProduct, contents, error)) << error;
  const std::string folder = installFolderOf(scenario);
  const std::wstring arguments = L"/a /d:\"" + wide(folder) + L"\"";
  ASSERT_EQ(scenario.run(arguments), 1);
  // "never" writes nothing even the first time; "existing-only" only over a file.
  EXPECT_EQ(GetFileAttributesW(wide(folder + "\\never.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(wide(folder + "\\existing-only.txt").c_str()), INVALID_FILE_ATTRIBUTES);

  struct Case {
    const char* name;
    WORD userYear;      // the user's copy gets this modification year
    bool replaced;      // the reinstallation writes the product's copy
  };
  // The years are chosen against the mode where the date should not matter: always.txt is replaced
  // although the user's copy is from 2030, and if-missing.txt stays although its copy is from
  // 2000. Only the two if-newer files depend on the year.
  const Case cases[] = {
      {"always.txt", 2030, true},
      {"never.txt", 2030, false},
      {"existing-only.txt", 2000, true},
      {"if-missing.txt", 2000, false},
      {"if-newer-older.txt", 2000, true},
      {"if-newer-newer.txt", 2030, false},
  };
  // This also creates never.txt and existing-only.txt, which the first run left out, so the second
  // run finds all six files present.
  for (const Case& c : cases) {
    const std::string path = folder + "\\" + c.name;
    ASSERT_TRUE(writeWholeFile(wide(path), "user copy")) << path;
    // The time is set after the writing, since writing the file would give it the current time
    // again.
    ASSERT_TRUE(setWriteTime(path, c.userYear)) << path;
  }
  ASSERT_EQ(scenario.run(arguments), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readWholeFile(wide(folder + "\\" + c.name)),
              c.replaced ? std::string("product copy of ") + c.name : std::string("user copy"));
  }
  const std::string log = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  EXPECT_NE(log.find(folder + "\\if-missing.txt was not installed because it already exists.\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(folder + "\\if-newer-newer.txt was not installed because the existing file is newer.\r\n"),
            std::string::npos)
      << log;
  // The log covers both runs; a file skipped because of its overwrite mode must not count as a
  // failure.
  EXPECT_EQ(log.find("*** FAILURE SUMMARY ***"), std::string::npos) << log;
}

// Without an uninstall-data-folder the log lands directly in the product folder. The C++ raw
// string leaves "cache\\*.tmp" as it is, and the manifest's own escaping turns the double
// backslash into one.
const char* const kDeletionProduct = R"(
[product]
name = "Scenario Product"

[setup]
flags = ["write-log"]

[[files]]
source = "app.txt"

[[deletions]]
path = "*.log"
condition = "size-at-most"
value = 10
flags = ["install"]

[[deletions]]
path = "cache\\*.tmp"
condition = "date-on-or-before"
value = 2005-01-01T00:00:00
flags = ["install"]

[[deletions]]
path = "keep.dat"
flags = ["uninstall"]
)";

// Conditional deletions before the files: by size and by date, and a rule
// meant for the uninstaller that the installer leaves alone.
TEST(InstallScenario, ConditionalDeletionsBySizeAndDate) {
  // No ProductKey is needed, as this manifest does not ask for an uninstaller to be registered.
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kDeletionProduct, {{"app.txt", "app"}}, error)) << error;
  const std::string folder = installFolderOf(scenario);
  // CreateDirectoryW makes one level at a time, so the parent comes first.
  ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(wide(folder + "\\cache").c_str(), nullptr));
  struct Existing {
    const char* name;
    std::string bytes;
    WORD year;
    bool deleted;
  };
  // Against the limit of 10 bytes, "tiny" (4) and the empty file (0) go and the 100 bytes stay.
  // Against 2005-01-01, the 2001 file goes and the 2020 one stays. keep.dat matches only the rule
  // flagged for uninstalling.
  const Existing existing[] = {
      {"small.log", "tiny", 2020, true},
      {"empty.log", "", 2020, true},
      {"large.log", std::string(100, 'L'), 2020, false},
      {"cache\\old.tmp", "old", 2001, true},
      {"cache\\new.tmp", "new", 2020, false},
      {"keep.dat", "kept", 2020, false},
  };
  for (const Existing& e : existing) {
    const std::string path = folder + "\\" + e.name;
    ASSERT_TRUE(writeWholeFile(wide(path), e.bytes)) << path;
    ASSERT_TRUE(setWriteTime(path, e.year)) << path;
  }
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  const std::string log = readWholeFile(wide(folder + "\\Install.LOG"));
  for (const Existing& e : existing) {
    SCOPED_TRACE(e.name);
    const std::string path = folder + "\\" + e.name;
    EXPECT_EQ(GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES, e.deleted);
    // Checked in both directions: a deleted file must have its log line, and a kept file must not.
    EXPECT_EQ(log.find("Deleted file: " + path + "\r\n") != std::string::npos, e.deleted) << log;
  }
  EXPECT_EQ(readWholeFile(wide(folder + "\\app.txt")), "app");
}

}  // namespace

namespace {

const char* const kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// Returns the raw strings of the value in order, empty ones included, because the entries are
// pairs and dropping one would shift all that follow. The list is empty when the key or value
// cannot be read.
std::vector<std::string> pendingRenames() {
  std::vector<std::string> list;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return list;
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // The size is in bytes. The extra character guarantees a terminator even if the stored data
    // lacks one.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      // For A, NUL, B, NUL, NUL (5 characters) the starts are 0, 2 and 4, giving "A", "B" and an
      // empty string from the final terminator; the next start, 5, ends the loop.
      for (size_t at = 0; at < data.size() && at < size / sizeof(wchar_t);) {
        size_t end = data.find(L'\0', at);
        if (end == std::wstring::npos) end = data.size();
        list.push_back(narrow1252(data.substr(at, end - at)));
        at = end + 1;
      }
    }
  }
  RegCloseKey(key);
  return list;
}

const char* const kLockedProduct = R"(
[product]
name = "Scenario Product"
version = "2.0"

[setup]
flags = ["register-uninstaller", "write-log", "replace-at-restart"]
uninstall-data-folder = "Uninstall"

[[files]]
source = "engine.dll"
)";

// A file held open by a running program: the new copy waits in a temporary
// file next to it, the system is asked to put it in place at the restart,
// and in automatic mode the installer restarts without asking.
TEST(InstallScenario, LockedFileIsReplacedAtRestart) {
  ProductKey productKey;
  // The run adds to a machine-wide list that Windows acts on at the next start, so this guard is
  // in place before the installer runs.
  SavedRegistryValue pending(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(scenario.build(kLockedProduct, {{"engine.dll", "new engine"}}, error)) << error;
  const std::string folder = installFolderOf(scenario);
  const std::string target = folder + "\\engine.dll";
  ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
  ASSERT_TRUE(writeWholeFile(wide(target), "old engine"));

  const std::wstring record = scenario.folder.wide() + L"\\restart.txt";
  SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", record.c_str());
  // Share mode 0 makes other attempts to open the file fail while this handle is open, whether for
  // reading, writing or deleting.
  HANDLE lock = CreateFileW(wide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // The exit code is kept and asserted only after the lock is closed and the variable cleared,
  // because a failed ASSERT leaves the test at once.
  const int exitCode = scenario.run(L"/a /d:\"" + wide(folder) + L"\"");
  CloseHandle(lock);
  SetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", nullptr);
  ASSERT_EQ(exitCode, 1);

  // The old copy is still in place; the new one waits in a temporary file.
  EXPECT_EQ(readWholeFile(wide(target)), "old engine");
  const std::vector<std::string> renames = pendingRenames();
  std::string temporary;
  // Entries alternate between source and destination. The i + 1 bound skips the unpaired empty
  // string that the list's terminator can leave at the end.
  for (size_t i = 0; i + 1 < renames.size(); i += 2) {
    std::string to = renames[i + 1];
    to.erase(0, to.find_first_not_of("\\?!"));
    // Windows paths ignore case, so the comparison does too.
    if (_stricmp(to.c_str(), target.c_str()) == 0) temporary = renames[i];
  }
  ASSERT_FALSE(temporary.empty()) << "no pending rename to " << target;
  temporary.erase(0, temporary.find_first_not_of("\\?!"));
  EXPECT_EQ(readWholeFile(wide(temporary)), "new engine") << temporary;

  const std::string log = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  EXPECT_NE(log.find("\"" + target + "\" was successfully registered for replacement.\r\nTemporary file is \""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("*** FAILURE SUMMARY ***"), std::string::npos) << log;
  // Reboot, not forced (EWX_REBOOT | EWX_FORCEIFHUNG), planned application installation.
  EXPECT_EQ(readWholeFile(record), "2 12 80040002\r\n");
  // The test does not restart the machine, so nothing else moves the waiting copy away.
  DeleteFileW(wide(temporary).c_str());
}

}  // namespace

namespace {

// A run that fails writes Install.LOG into a folder that every user may be
// able to read: it names the installation's own folders, never the profile
// of the person who ran the installer (the installer itself lies there, in
// the scratch folder below the profile, as in a downloads folder), not even
// where the private batch folder lies.
TEST(InstallScenario, AFailedRunsLogNamesNothingOfTheUsersProfile) {
  Scenario scenario;
  std::string manifest = kProduct;
  manifest.replace(manifest.find("\"verify-checksums\"]"), 19,
                   "\"verify-checksums\", \"grant-install-folder-rights\"]");
  manifest.replace(manifest.find("options = [\"uninstaller-without-payload\"]"), 41,
                   "options = [\"uninstaller-without-payload\", \"restore-point\", \"capture-post-install-batch\"]");
  manifest += R"(
[batches]
post-install = "cd"

[[files]]
source = "readme.txt"
destination = 'Q:\Absent\readme.txt'

[[files]]
source = "server.dll"
kind = "com-server"
destination = '%InstallDir%\bin\server.dll'
)";
  Scenario::Contents contents = kContents;
  contents["server.dll"] = "MZ but no library";
  std::string error;
  ASSERT_TRUE(scenario.build(manifest, contents, error)) << error;
  const std::string folder = "C:\\PalisadeLogScenario-" + std::to_string(GetCurrentProcessId());
  ProductKey key;
  ASSERT_EQ(scenario.run(L"/a /d:\"" + wide(folder) + L"\""), 1);
  const std::string log = readWholeFile(wide(folder + "\\Uninstall\\Install.LOG"));
  ScratchFolder::removeTree(wide(folder));
  ASSERT_NE(log.find("*** FAILURE SUMMARY ***\r\nThe folder could not be created: Q:\\Absent"), std::string::npos)
      << log;
  ASSERT_NE(log.find("Running Post-Installation Batch..."), std::string::npos) << log;
  wchar_t profile[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
  ASSERT_EQ(narrow1252(scenario.folder.wide()).find(narrow1252(profile)), 0u) << "the installer lies in the profile";
  std::string lowerLog = log, lowerProfile = narrow1252(profile);
  for (std::string* text : {&lowerLog, &lowerProfile})
    for (char& c : *text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lowerLog.find(lowerProfile), std::string::npos) << log;
}

}  // namespace
