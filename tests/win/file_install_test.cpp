// The file stage run in-process over real archives into a scratch folder:
// what lands on disk (content, time, attributes), what the stage records
// (log, failure summary, removal list, the lists of later stages) and the
// shared-file reference counts in the real SharedDLLs key.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "engine/file_install.h"
#include "engine/stages.h"
#include "lib/path.h"
#include "lib/version_compare.h"
#include "payload/archive.h"
#include "payload/english_strings.h"
#include "payload/payload.h"
#include "state/install_state.h"
#include "win/registry_guard.h"
#include "win/scratch_folder.h"

namespace palisade {

// A date and time as a failing check prints it (found by argument lookup).
static void PrintTo(const DateTime& t, std::ostream* out) {
  *out << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second;
}

namespace {

using testsupport::readWholeFile;
using testsupport::SavedRegistryValue;
using testsupport::ScratchFolder;
using testsupport::widenAscii;
using testsupport::writeWholeFile;

constexpr uint64_t kCompressed = uint64_t{1} << 5;
// The shift is done on a 64-bit one because bit 32 does not exist in a 32-bit int, so these flags
// must stay uint64_t wherever they are combined.
constexpr uint64_t kVerifyBlocks = uint64_t{1} << 32;
constexpr uint64_t kDetailedLog = uint64_t{1} << 20;
constexpr uint64_t kRestartNeeded = uint64_t{1} << 14;
// A flag of a single file record, passed through entry(), unlike the setup-wide bits above that go
// into setupFlags.
constexpr int32_t kPermanent = 0x20;
// Puts an overwrite mode into the file flags from bit 2 upwards: mode(3) is 0x0C and mode(4) is
// 0x10. A mode of 8 would give 0x20 and collide with kPermanent.
constexpr int32_t mode(int m) { return m << 2; }

const char* const kSharedDlls = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

using Time = DateTime;
// The default time of entry(). A shared file carrying it replaces even an existing file dated
// kNew, as SharedFilesByTime checks.
constexpr Time kUnset{};
// The tests rely on the order kOld, kMiddle, kNew: existing files and archive records take their
// times from these three, so changing one can flip which side counts as newer.
constexpr Time kOld{2001, 2, 3, 4, 5, 6};
constexpr Time kMiddle{2010, 6, 15, 12, 30, 0};
constexpr Time kNew{2020, 11, 12, 13, 14, 15};

// Converts as UTC with milliseconds left at zero, and timeOf() reads back the same way, so a time
// survives the round trip whatever the time zone. A date the system rejects leaves the result
// zero.
FILETIME fileTimeOf(const Time& t) {
  SYSTEMTIME system{};
  system.wYear = WORD(t.year);
  system.wMonth = WORD(t.month);
  system.wDay = WORD(t.day);
  system.wHour = WORD(t.hour);
  system.wMinute = WORD(t.minute);
  system.wSecond = WORD(t.second);
  FILETIME out{};
  SystemTimeToFileTime(&system, &out);
  return out;
}

// The file's last-write time, or all zeros.
Time timeOf(const String& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  // Zeros are the answer both when the file cannot be opened and when its time cannot be read, so
  // a missing file fails a comparison with a real date instead of stopping the test.
  Time out{0, 0, 0, 0, 0, 0};
  if (file == INVALID_HANDLE_VALUE) return out;
  FILETIME written{};
  SYSTEMTIME system{};
  if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToSystemTime(&written, &system))
    out = {system.wYear, system.wMonth, system.wDay, system.wHour, system.wMinute, system.wSecond};
  CloseHandle(file);
  return out;
}

// Opening with FILE_WRITE_ATTRIBUTES is enough to set a time and leaves the content alone. The
// ASSERT needs a void function and leaves only this helper, so the calling test goes on after a
// failure.
void setWriteTime(const String& path, const Time& time) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  const FILETIME written = fileTimeOf(time);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
}

// An existing file with the given content and last-write time.
void placeFile(const String& path, const std::string& content, const Time& time) {
  // Creates one level only, so the parent of that folder must exist. The result is ignored because
  // the folder is usually there already.
  CreateDirectoryA(folderOf(path).c_str(), nullptr);
  ASSERT_TRUE(writeWholeFile(widenAscii(path), content)) << path;
  // Must follow the write, which would otherwise stamp the file with the current time.
  setWriteTime(path, time);
}

// The file's content, or its size when it is long (a failing check of a
// large file then prints one line).
std::string contentOf(const String& path) {
  const std::string bytes = readWholeFile(widenAscii(path));
  // A 70000-byte file comes back as "<70000 bytes>". A check of the exact content of anything over
  // 64 bytes therefore has to use readWholeFile() directly.
  return bytes.size() <= 64 ? bytes : "<" + std::to_string(bytes.size()) + " bytes>";
}

// False for a missing path and for a folder alike, so it cannot tell the two apart.
bool isFile(const String& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// One record for the archive writer: the header fields and the uncompressed bytes that go with
// them.
struct Entry {
  FileRecord fields;
  std::string content;
};

// Builds a record from the fields the tests vary. What `text` means depends on the kind:
// InstallsEachKindWhereItBelongs passes a shortcut caption for kind 0, VersionThenDateDecide a
// version such as "0.1" for kind 9.
Entry entry(int32_t kind, const char* name, const std::string& content, int32_t flags = 0, const Time& time = kUnset,
            const char* destination = "", const char* text = "") {
  Entry e;
  e.fields.kind = kind;
  e.fields.name = name;
  e.fields.fileFlags = flags;
  // Stands in for a real attribute mask. The one test that checks attributes overwrites it after
  // calling entry().
  e.fields.attributes = -1;
  e.fields.modificationTime = time;
  e.fields.destination = destination;
  e.fields.text = text;
  e.content = content;
  return e;
}

// A state with an installation folder, a shared folder and the English
// texts, and the run of the stage over an archive built from entries.
class FileStage : public testing::Test {
 protected:
  void SetUp() override {
    // Both members name the same folder, so a file sent to either one is found through app().
    state_.installationFolder = scratch_.path("App");
    state_.uninstallDataFolder = scratch_.path("App");
    state_.setup.sharedFolder = scratch_.path("Shared");
    state_.setup.languages = englishLanguageTable();
    // Has to agree with install(), which writes compressed blocks. Tests add further bits with |=
    // so that these two stay set.
    state_.setupFlags = kCompressed | kVerifyBlocks;
    CreateDirectoryA(state_.installationFolder.c_str(), nullptr);
    CreateDirectoryA(state_.setup.sharedFolder.c_str(), nullptr);
  }

  // Packs the entries into an archive in memory, hands its count and sizes to the state, then runs
  // installFiles() over a reader on those bytes. Failed ASSERTs return from here only, so the
  // test's own checks still run and fail as well.
  void install(const std::vector<Entry>& entries, int blockSize = 4096) {
    ArchiveWriterOptions options;
    options.compressBlocks = true;
    options.compressionLevel = 1;
    options.blockSize = blockSize;
    ArchiveWriter writer(options);
    String error;
    for (const Entry& e : entries) ASSERT_TRUE(writer.add(e.fields, e.content, error)) << error;
    // Held by the fixture rather than locally, so the bytes given to the reader outlive the
    // session. A second install() in one test would replace the image.
    image_ = std::make_unique<ArchiveImage>();
    ASSERT_TRUE(writer.finish(*image_, error)) << error;
    // Count and sizes must describe the image just built and be set before installFiles() runs.
    // Calling install() again overwrites them but keeps whatever the first run recorded in the
    // state.
    state_.fileCount = static_cast<int32_t>(entries.size());
    state_.fileSizes = image_->fileSizes;
    ArchiveSession session;
    session.reader.emplace(image_->bytes, image_->fileSizes, true, true);
    installFiles(state_, session);
    // EXPECT rather than ASSERT, so a reader that reports an error still lets the test show what
    // reached the disk.
    EXPECT_EQ(session.reader->close(), 0);
  }

  String app(const char* name) const { return joinPath(state_.installationFolder, name); }
  String shared(const char* name) const { return joinPath(state_.setup.sharedFolder, name); }
  String log() { return state_.stageLog.text(); }

  // Declared first and so destroyed last, after the state and the image. Objects local to a test
  // body, such as a HeldFile, are gone before that too.
  ScratchFolder scratch_;
  InstallState state_;
  std::unique_ptr<ArchiveImage> image_;
};

// Runs one archive with a record for each case and checks each list the stage fills. The expected
// lists follow the order of the records, so moving an entry means reordering the expectations.
TEST_F(FileStage, InstallsEachKindWhereItBelongs) {
  state_.setupFlags |= kDetailedLog;
  // The two low flag bits together are what the checks below expect to see as desktop and
  // startMenu, both 1, on the first shortcut.
  Entry program = entry(0, "bin\\app.exe", std::string(70000, 'p'), 0x01 | 0x02, kMiddle, "", "The App");
  program.fields.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  program.fields.shortcutIcon = "app.ico";
  install({
      program,
      entry(5, "tray.exe", "tray", 0, kNew),
      entry(1, "common.dll", "shared", 0, kOld),
      entry(0, "settings.ini", "cfg", 0, kUnset, "settings.cfg"),
      entry(0, "sub\\readme.txt", "docs", 0, kUnset, "%InstallDir%\\docs\\\\"),
      entry(7, "server.dll", "com", 0, kUnset, "%InstallDir%\\com\\"),
      entry(8, "types.tlb", "tlb", kPermanent, kUnset, "%InstallDir%\\com\\"),
      entry(10, "driver.inf", "inf"),
      entry(9, "keep.dll", "keep", kPermanent),
      entry(3, "notes.txt", "uninstall data", 0x40),
      entry(0, "empty.dat", ""),
  });

  const String exe = app("bin\\app.exe");
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 70000-character strings on
  // failure.
  EXPECT_TRUE(readWholeFile(widenAscii(exe)) == std::string(70000, 'p')) << contentOf(exe);
  EXPECT_EQ(timeOf(exe), kMiddle);
  // The mask drops bits a file system may add by itself, such as not-content-indexed (0x2000),
  // before comparing with read-only plus archive, 0x21.
  EXPECT_EQ(GetFileAttributesA(exe.c_str()) & 0x1127u, DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(contentOf(app("tray.exe")), "tray");
  EXPECT_EQ(timeOf(app("tray.exe")), kNew);
  EXPECT_EQ(contentOf(shared("common.dll")), "shared");
  EXPECT_EQ(contentOf(app("settings.cfg")), "cfg");
  // A destination without a folder renames the file, so nothing may remain under the name in the
  // record.
  EXPECT_FALSE(isFile(app("settings.ini")));
  // The destination ends in two backslashes and the record's own "sub" folder is dropped: only the
  // last part of the name is joined to a destination folder.
  EXPECT_EQ(contentOf(app("docs\\readme.txt")), "docs");
  EXPECT_EQ(contentOf(app("com\\server.dll")), "com");
  EXPECT_EQ(contentOf(app("com\\types.tlb")), "tlb");
  EXPECT_EQ(contentOf(app("driver.inf")), "inf");
  EXPECT_EQ(contentOf(app("notes.txt")), "uninstall data");
  EXPECT_TRUE(isFile(app("empty.dat")));
  EXPECT_EQ(contentOf(app("empty.dat")), "");

  EXPECT_EQ(state_.failureSummary, "");
  // The removal list: the product's own files and the folders made for
  // them; not the shared, COM or type-library files, nor permanent ones.
  const String removal = exe.substr(0, exe.rfind('\\')).insert(0, "~") + "\r\n" + exe + "\r\n" + app("tray.exe") +
                         "\r\n" + app("settings.cfg") + "\r\n~" + app("docs") + "\r\n" + app("docs\\readme.txt") +
                         "\r\n" + app("driver.inf") + "\r\n" + app("empty.dat") + "\r\n";
  // Compared as a whole, so order and absences count too. A "~" line is a folder and comes before
  // the file it was made for. The com folder is not listed, as its files are not, and neither is
  // notes.txt.
  EXPECT_EQ(state_.uninstall.removalList.text(), removal);

  // The last character is a marker: "^" on the COM server, a space on the permanent type library,
  // nothing on the plain shared file. countSharedFiles() takes entries in this form.
  EXPECT_EQ(state_.sharedList, (std::vector<String>{shared("common.dll"), app("com\\server.dll") + "^",
                                                    app("com\\types.tlb") + " "}));
  EXPECT_EQ(state_.comServers, std::vector<String>{app("com\\server.dll")});
  EXPECT_EQ(state_.typeLibraries, std::vector<String>{app("com\\types.tlb")});
  EXPECT_EQ(state_.drivers, std::vector<String>{app("driver.inf")});

  // Only the program and the kind 5 file give shortcuts. The latter gets its startup shortcut from
  // its kind alone, as its flags are 0.
  ASSERT_EQ(state_.fileShortcuts.size(), 2u);
  EXPECT_EQ(state_.fileShortcuts[0].target, exe);
  EXPECT_EQ(state_.fileShortcuts[0].caption, "The App");
  EXPECT_EQ(state_.fileShortcuts[0].icon, "app.ico");
  EXPECT_EQ(state_.fileShortcuts[0].desktop, 1);
  EXPECT_EQ(state_.fileShortcuts[0].startMenu, 1);
  EXPECT_EQ(state_.fileShortcuts[1].target, app("tray.exe"));
  EXPECT_EQ(state_.fileShortcuts[1].startup, 1);

  // One for each of the eleven records, including the empty file and those left off the removal
  // list.
  EXPECT_EQ(state_.writtenFiles.size(), 11u);
  // Looked up through writtenFileKey() so the test does not depend on how a path is turned into a
  // key.
  EXPECT_TRUE(state_.writtenFiles.count(writtenFileKey(exe)));
  EXPECT_TRUE(state_.writtenFiles.count(writtenFileKey(shared("common.dll"))));

  // Detailed lines name the file as installed (a renamed one by its new name).
  const String text = log();
  EXPECT_NE(text.find("app.exe >>> " + exe + "\r\n"), String::npos) << text;
  EXPECT_NE(text.find("settings.cfg >>> " + app("settings.cfg") + "\r\n"), String::npos) << text;
  EXPECT_NE(text.find("readme.txt >>> " + app("docs\\readme.txt") + "\r\n"), String::npos) << text;
}

TEST_F(FileStage, WritesNoDetailLinesWithoutTheFlag) {
  install({entry(0, "a.txt", "a")});
  // Tests that compare log() with an exact text depend on this: without kDetailedLog a plain
  // successful write adds nothing.
  EXPECT_EQ(log(), "");
  EXPECT_EQ(contentOf(app("a.txt")), "a");
}

// Mode 1 never writes, 2 writes only over an existing file, 3 only where none exists, and 4 unless
// the existing file is newer. The incoming files are dated kMiddle, so under mode 4 the file dated
// kNew stays and the one dated kOld goes.
TEST_F(FileStage, OverwriteModesOverAnEarlierInstallation) {
  placeFile(app("never.txt"), "old", kOld);
  placeFile(app("only-missing.txt"), "old", kOld);
  placeFile(app("keep-newer.txt"), "old", kNew);
  placeFile(app("replace-older.txt"), "old", kOld);
  placeFile(app("only-existing.txt"), "old", kOld);
  install({
      entry(0, "never.txt", "new", mode(1), kMiddle),
      entry(0, "only-missing.txt", "new", mode(3), kMiddle),
      entry(0, "fresh.txt", "new", mode(3), kMiddle),
      entry(0, "keep-newer.txt", "new", mode(4), kMiddle),
      entry(0, "replace-older.txt", "new", mode(4), kMiddle),
      entry(0, "only-existing.txt", "new", mode(2), kMiddle),
      entry(0, "absent.txt", "new", mode(2), kMiddle),
  });
  EXPECT_EQ(contentOf(app("never.txt")), "old");
  EXPECT_EQ(contentOf(app("only-missing.txt")), "old");
  EXPECT_EQ(contentOf(app("fresh.txt")), "new");
  EXPECT_EQ(contentOf(app("keep-newer.txt")), "old");
  // The time is checked as well as the content, since a skipped file must not be restamped with
  // the archive's date.
  EXPECT_EQ(timeOf(app("keep-newer.txt")), kNew);
  EXPECT_EQ(contentOf(app("replace-older.txt")), "new");
  EXPECT_EQ(timeOf(app("replace-older.txt")), kMiddle);
  EXPECT_EQ(contentOf(app("only-existing.txt")), "new");
  EXPECT_FALSE(isFile(app("absent.txt")));

  // Only modes 3 and 4 explain a skip. never.txt and absent.txt are passed over without a line.
  EXPECT_EQ(log(), app("only-missing.txt") + " was not installed because it already exists.\r\n" +
                       app("keep-newer.txt") + " was not installed because the existing file is newer.\r\n");
  // The existing file of mode 3 still belongs to the product.
  EXPECT_EQ(state_.uninstall.removalList.text(), app("only-missing.txt") + "\r\n" + app("fresh.txt") + "\r\n" +
                                                     app("replace-older.txt") + "\r\n" +
                                                     app("only-existing.txt") + "\r\n");
  EXPECT_EQ(state_.failureSummary, "");
}

// An existing shared file is kept when its time equals the record's, so only an older one is
// replaced. A record without a time always replaces here, and mode 1 writes nothing even though
// never.dll is absent.
TEST_F(FileStage, SharedFilesByTime) {
  placeFile(shared("same.dll"), "old", kMiddle);
  placeFile(shared("older.dll"), "old", kOld);
  placeFile(shared("unset.dll"), "old", kNew);
  install({
      entry(1, "same.dll", "new", 0, kMiddle),
      entry(1, "older.dll", "new", 0, kMiddle),
      entry(1, "unset.dll", "new", 0, kUnset),
      entry(1, "never.dll", "new", mode(1), kMiddle),
  });
  EXPECT_EQ(contentOf(shared("same.dll")), "old");
  EXPECT_EQ(contentOf(shared("older.dll")), "new");
  EXPECT_EQ(contentOf(shared("unset.dll")), "new");
  EXPECT_FALSE(isFile(shared("never.dll")));
  EXPECT_EQ(log(), shared("same.dll") + " is up to date.\r\n" + shared("older.dll") +
                       " is out of date and will be replaced.\r\n" + shared("unset.dll") +
                       " is out of date and will be replaced.\r\n");
  // Every shared file is counted, written or not.
  EXPECT_EQ(state_.sharedList.size(), 4u);
  // Shared files are left to the reference counts, so none may appear among the files to delete
  // outright.
  EXPECT_EQ(state_.uninstall.removalList.text(), "");
  // older.dll and unset.dll. The up-to-date file and the mode 1 file were counted but not written.
  EXPECT_EQ(state_.writtenFiles.size(), 2u);
}

// An installed file with a real version resource: a Wine system library.
class VersionedFiles : public FileStage {
 protected:
  // The base SetUp must run first, since it creates the folders the copies go into. The loop then
  // takes the first candidate whose version can be read, as not every system has a version
  // resource in each of them.
  void SetUp() override {
    FileStage::SetUp();
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    for (const char* candidate : {"comctl32.dll", "version.dll", "kernel32.dll", "user32.dll"}) {
      const String path = joinPath(system, candidate);
      if (!fileVersion(path).empty()) {
        library_ = path;
        break;
      }
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on library_
    // being set.
    ASSERT_FALSE(library_.empty()) << "no system library with a FileVersion";
    installedVersion_ = fileVersion(library_);
  }
  // A copy of the library under `name` with the given time.
  void placeLibrary(const String& path, const Time& time) {
    ASSERT_TRUE(CopyFileA(library_.c_str(), path.c_str(), FALSE));
    // CopyFileA carries over the source's attributes, and a read-only copy could not be
    // overwritten by the stage. It also carries over the source's time, so the wanted time is set
    // last.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    setWriteTime(path, time);
  }

  String library_;
  String installedVersion_;
};

TEST_F(VersionedFiles, ReadsTheNormalisedFileVersion) {
  // Every dot-separated component is at least ten characters wide.
  String component;
  // The added dot closes the last component: "a.b" becomes "a.b." and is checked twice. Without it
  // the final component would go unchecked.
  for (char c : installedVersion_ + ".") {
    if (c != '.') {
      component += c;
      continue;
    }
    EXPECT_GE(component.size(), 10u) << installedVersion_;
    component.clear();
  }
  // A missing file and a file without a version resource give the same empty result, which the
  // search in SetUp also relies on.
  EXPECT_EQ(fileVersion(app("missing.dll")), "");
  placeFile(app("plain.txt"), "no resource", kOld);
  EXPECT_EQ(fileVersion(app("plain.txt")), "");
}

// The existing copies are dated kMiddle. A record must first have a newer version and then a newer
// date: "0.1" loses despite kNew, and "99999.0" loses with kOld. With no version text the date
// alone decides.
TEST_F(VersionedFiles, VersionThenDateDecide) {
  const char* cases[] = {"older-version.dll", "newer-both.dll", "newer-version-older-date.dll", "no-version.dll"};
  for (const char* name : cases) placeLibrary(app(name), kMiddle);
  install({
      entry(9, "older-version.dll", "new", 0, kNew, "", "0.1"),
      entry(9, "newer-both.dll", "new", 0, kNew, "", "99999.0"),
      entry(9, "newer-version-older-date.dll", "new", 0, kOld, "", "99999.0"),
      entry(9, "no-version.dll", "new", 0, kNew, "", ""),
  });
  // The kept file is the system library, so anything other than "new" shows it was not
  // overwritten.
  EXPECT_NE(contentOf(app("older-version.dll")), "new");
  EXPECT_EQ(contentOf(app("newer-both.dll")), "new");
  EXPECT_NE(contentOf(app("newer-version-older-date.dll")), "new");
  EXPECT_EQ(contentOf(app("no-version.dll")), "new");
  // The messages tell which check stopped a file: the version is tested before the date, so
  // older-version.dll is refused for its version although its date is newer.
  EXPECT_EQ(log(), app("older-version.dll") + " was not installed because its version is not newer.\r\n" +
                       app("newer-both.dll") + " is out of date and will be replaced.\r\n" +
                       app("newer-version-older-date.dll") +
                       " was not installed because its date is not newer.\r\n" + app("no-version.dll") +
                       " is out of date and will be replaced.\r\n");
  // Kind 9 files skipped by the checks still belong to the product.
  const String removal = state_.uninstall.removalList.text();
  for (const char* name : cases) EXPECT_NE(removal.find(app(name) + "\r\n"), String::npos) << name;
}

TEST_F(FileStage, FolderBlockedByAFile) {
  placeFile(app("data"), "a file where the folder should be", kOld);
  install({entry(0, "data\\a.txt", "a"), entry(0, "b.txt", "b")});
  // The summary gives the blocked folder first and then the file that was lost because of it. The
  // texts come from the English table set in SetUp, so the check follows changes there.
  EXPECT_EQ(state_.failureSummary, String(englishString(25)) + " " + app("data") +
                                       "\r\nCannot create directory because there is a file with the same name."
                                       "\r\n\r\nNot installed: " +
                                       app("data\\a.txt") + "\r\n\r\n");
  // The next record still follows; the failed one is not recorded.
  EXPECT_EQ(contentOf(app("b.txt")), "b");
  // Neither data\a.txt nor a "~" line for its folder may appear, or the uninstaller would be told
  // to remove something this installation did not create.
  EXPECT_EQ(state_.uninstall.removalList.text(), app("b.txt") + "\r\n");
}

// A file held open without sharing by the test, so every write fails.
class HeldFile {
 public:
  explicit HeldFile(const String& path) {
    // Share mode 0 makes any other open for reading or writing fail until the handle closes,
    // although this handle itself only asks to read.
    handle_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // Must be asserted before the stage runs. If the open had failed, the file would be writable and
  // the test would exercise the wrong path.
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

const char* const kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

TEST_F(FileStage, LockedFileThatExistedIsReplacedAtRestart) {
  // Taken before install(), which adds an entry to this machine-wide list of moves due at the next
  // restart.
  SavedRegistryValue pending(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
  placeFile(shared("busy.dll"), "old", kOld);
  {
    // The inner scope releases the file once the stage has run. contentOf() below could not open
    // it while it was held.
    HeldFile hold(shared("busy.dll"));
    ASSERT_TRUE(hold.held());
    install({entry(1, "busy.dll", "new", 0, kNew)});
  }
  EXPECT_EQ(state_.failureSummary, "");
  const String text = log();
  EXPECT_NE(text.find("\"" + shared("busy.dll") + "\" was successfully registered for replacement."), String::npos)
      << text;
  // Set by the stage itself, as SetUp leaves this bit clear.
  EXPECT_TRUE(state_.setupFlags & kRestartNeeded);
  EXPECT_TRUE(state_.writtenFiles.empty());  // nothing written now
  EXPECT_EQ(contentOf(shared("busy.dll")), "old");
  // The system's list names the target of the replacement.
  wchar_t operations[32768] = {};
  // Counted in bytes, not characters: 65536 here. A longer list makes the call fail, and the
  // ASSERT stops the test.
  DWORD size = sizeof(operations);
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                         L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, operations, &size),
            ERROR_SUCCESS);
  bool named = false;
  // Steps over each string and its terminating null until an empty one. The target may carry a
  // leading "!", which marks a move that replaces an existing file, so both forms are accepted, in
  // any letter case.
  for (const wchar_t* item = operations; *item; item += wcslen(item) + 1)
    named = named || _wcsicmp(item, (L"!\\??\\" + widenAscii(shared("busy.dll"))).c_str()) == 0 ||
            _wcsicmp(item, (L"\\??\\" + widenAscii(shared("busy.dll"))).c_str()) == 0;
  EXPECT_TRUE(named);
}

TEST_F(FileStage, LockedFileOfAPlainKindIsReported) {
  SavedRegistryValue pending(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
  placeFile(app("busy.exe"), "old", kOld);
  // Held to the end of the test, since nothing here reads the file back. It is released before the
  // fixture's scratch folder goes.
  HeldFile hold(app("busy.exe"));
  ASSERT_TRUE(hold.held());
  install({entry(0, "busy.exe", "new", 0, kNew)});
  // Kind 0 does not test whether the file existed: no restart replacement.
  EXPECT_NE(state_.failureSummary.find(String(englishString(31)) + " " + app("busy.exe")), String::npos)
      << state_.failureSummary;
  EXPECT_EQ(log().find("registered for replacement"), String::npos);
  EXPECT_FALSE(state_.setupFlags & kRestartNeeded);
  // It was recorded for removal before the write was tried.
  EXPECT_EQ(state_.uninstall.removalList.text(), app("busy.exe") + "\r\n");
}

// ---------------------------------------------------------------- reference counts

DWORD countOf(const String& name) {
  // The count stored for a path. A key that cannot be opened gives DWORD(-1), while an absent
  // value or one of another type gives 0, so a missing key cannot pass for a count of zero.
  DWORD value = 0, size = sizeof(value), type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_READ, &key) != ERROR_SUCCESS) return DWORD(-1);
  const LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

// Covers the three starting points: a goes from 2 to 3, b from no value to 1, and c stays at 5
// because the previous installation already counted it.
TEST(SharedFileCounts, CountsNewEntriesOnce) {
  ScratchFolder scratch;
  const String a = scratch.path("a.dll"), b = scratch.path("b.dll"), c = scratch.path("c.dll");
  // Taken before the edits below, which change a key shared by the whole machine.
  const testsupport::SavedRegistryKey snapshot(HKEY_LOCAL_MACHINE, kSharedDlls);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD two = 2, five = 5;
  RegSetValueExA(key, a.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof(two));
  RegSetValueExA(key, c.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof(five));
  // Removes any leftover so that b starts without a value. The call normally fails because there
  // is none, and the result is ignored.
  RegDeleteValueA(key, b.c_str());
  RegCloseKey(key);

  InstallState state;
  state.sharedList = {a, b + "^", c + " "};
  // The previous installation counted c (same marker, other letter case).
  state.previousSharedFiles = "\"" + upperAscii(c) + " \"";
  countSharedFiles(state);

  // The values are read under the bare path: the marker in sharedList is not part of the registry
  // name.
  EXPECT_EQ(countOf(a), 3u);
  EXPECT_EQ(countOf(b), 1u);
  EXPECT_EQ(countOf(c), 5u);
  // The earlier text is kept exactly, upper case included, and the newly counted entries follow,
  // quoted, with their markers and separated by semicolons. c is not added twice.
  EXPECT_EQ(state.sharedFilesText, state.previousSharedFiles + ";\"" + a + "\";\"" + b + "^\"");
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.stageLog.memoryText(), "");
}

// Entries match on path and marker together. The same path listed earlier without the trailing
// space is therefore a different entry and is counted, from no value to 1.
TEST(SharedFileCounts, AMarkerChangeCountsAgain) {
  ScratchFolder scratch;
  const String a = scratch.path("a.dll");
  const testsupport::SavedRegistryKey snapshot(HKEY_LOCAL_MACHINE, kSharedDlls);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegDeleteValueA(key, a.c_str());
  RegCloseKey(key);

  InstallState state;
  state.sharedList = {a + " "};
  state.previousSharedFiles = "\"" + a + "\"";  // counted before without the keep marker
  countSharedFiles(state);
  EXPECT_EQ(countOf(a), 1u);
}

TEST(SharedFileCounts, Utf8PathsGoThroughTheWideCalls) {
  ScratchFolder scratch;
  // The leading "|" marks the rest as UTF-8. The bytes E2 82 AC and E4 B8 AD are the code points
  // 20AC and 4E2D in the wide name below, so both strings name the same file.
  const String path = "|" + scratch.path() + "\\\xE2\x82\xAC\xE4\xB8\xAD.dll";  // euro sign, a CJK character
  const std::wstring wideName = scratch.wide() + L"\\\x20AC\x4E2D.dll";
  const testsupport::SavedRegistryKey snapshot(HKEY_LOCAL_MACHINE, kSharedDlls);
  HKEY key;
  // One handle with full access stays open through the test, to delete the value, read the count
  // back and delete it again.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegDeleteValueW(key, wideName.c_str());

  InstallState state;
  state.sharedList = {path + "^"};
  countSharedFiles(state);

  DWORD value = 0, size = sizeof(value), type = 0;
  // Read with the wide call, because countOf() uses the ANSI one, which may be unable to express
  // these characters in the system code page.
  EXPECT_EQ(RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(value, 1u);
  RegDeleteValueW(key, wideName.c_str());
  RegCloseKey(key);
  // The recorded text keeps the "|" and the UTF-8 bytes. Only the registry name is converted.
  EXPECT_EQ(state.sharedFilesText, "\"" + path + "^\"");
}

// A new system (a new Wine prefix among them) has no SharedDLLs key: the
// first count creates it, and the entry is listed for the uninstaller.
TEST(SharedFileCounts, AMissingKeyIsCreatedByTheFirstCount) {
  // Must come before the deletion, or there would be nothing left to capture.
  const testsupport::SavedRegistryKey snapshot(HKEY_LOCAL_MACHINE, kSharedDlls);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSharedDlls);
  InstallState state;
  state.sharedList = {"C:\\x.dll^"};
  state.previousSharedFiles = "\"C:\\y.dll\"";
  countSharedFiles(state);
  EXPECT_EQ(state.failureSummary, "");
  // Shows both that the key now exists and that counting began at 1, since countOf() would return
  // DWORD(-1) without the key.
  EXPECT_EQ(countOf("C:\\x.dll"), 1u);
  // What the previous installation counted stays listed before it.
  EXPECT_EQ(state.sharedFilesText, "\"C:\\y.dll\";\"C:\\x.dll^\"");
}

TEST(SharedFileCounts, NothingToCountNeedsNoKey) {
  const testsupport::SavedRegistryKey snapshot(HKEY_LOCAL_MACHINE, kSharedDlls);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSharedDlls);
  InstallState state;
  state.previousSharedFiles = "\"C:\\y.dll\"";
  // With an empty sharedList the missing key is no failure, and the earlier text passes through
  // with no separator added.
  countSharedFiles(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.sharedFilesText, "\"C:\\y.dll\"");
}

}  // namespace
}  // namespace palisade
