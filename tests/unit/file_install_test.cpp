// The file stage's rules: destinations, overwrite modes and kind checks,
// the shared list and the SharedFiles text.
#include <gtest/gtest.h>

#include <vector>

#include "engine/file_install.h"
#include "payload/archive.h"

namespace palisade {
namespace {

// Each folder has its own path, so an expected path in the tables shows which folder was chosen.
InstallFolders testFolders() {
  InstallFolders folders;
  folders.installation = "C:\\App";
  folders.shared = "C:\\Common\\Vendor";
  folders.fonts = "C:\\Windows\\Fonts";
  folders.system = "C:\\Windows\\system32";
  folders.uninstallData = "C:\\App\\Uninstall";
  return folders;
}

// Knows one variable only and changes the text in place, as destinationOf expects of its expander.
void expandForTest(String& text) { text = replaceAll(text, "%CommonDir%", "C:\\Program Files\\Common Files"); }

// Builds a record with just the fields that decide the destination; the shortcut test sets the
// remaining ones itself.
FileRecord record(int32_t kind, const char* name, const char* destination = "", int32_t flags = 0) {
  FileRecord r;
  r.kind = kind;
  r.name = name;
  r.destination = destination;
  r.fileFlags = flags;
  return r;
}

TEST(FileInstallDestination, FollowsTheRules) {
  const struct {
    int32_t kind;
    const char* name;
    const char* destination;
    int32_t flags;
    const char* path;
    // False wherever the file goes straight into the shared, fonts, system or uninstall-data
    // folder, even when it is renamed there. A destination folder makes it true for each kind in
    // the table, including 1 and 6.
    bool mayCreateFolder;
  } cases[] = {
      // By kind.
      {0, "bin\\app.exe", "", 0, "C:\\App\\bin\\app.exe", true},
      {5, "tray.exe", "", 0, "C:\\App\\tray.exe", true},
      {9, "v.dll", "", 0, "C:\\App\\v.dll", true},
      {12, "x.cpl", "", 0, "C:\\App\\x.cpl", true},
      {1, "lib.dll", "", 0, "C:\\Common\\Vendor\\lib.dll", false},
      {4, "face.ttf", "", 0, "C:\\Windows\\Fonts\\face.ttf", false},
      {6, "s.dll", "", 0, "C:\\Windows\\system32\\s.dll", false},
      {7, "com.dll", "", 0, "C:\\Windows\\system32\\com.dll", false},
      {8, "t.tlb", "", 0, "C:\\Windows\\system32\\t.tlb", false},
      // A destination without a backslash renames the file in its kind's folder.
      {0, "app.ini", "app.cfg", 0, "C:\\App\\app.cfg", true},
      {1, "lib.dll", "lib2.dll", 0, "C:\\Common\\Vendor\\lib2.dll", false},
      // A destination folder keeps the file's own name.
      {0, "sub\\x.dll", "%CommonDir%\\Vendor\\", 0, "C:\\Program Files\\Common Files\\Vendor\\x.dll", true},
      {0, "x.dll", "%CommonDir%\\Vendor\\\\", 0, "C:\\Program Files\\Common Files\\Vendor\\x.dll", true},
      {0, "x.dll", "D:\\Data\\y.dll", 0, "D:\\Data\\y.dll", true},
      {0, "x.dll", "..\\Other\\", 0, "C:\\Other\\x.dll", true},
      {0, "x.dll", "data\\", 0, "C:\\App\\data\\x.dll", true},
      {1, "x.dll", "sub\\", 0, "C:\\Common\\Vendor\\sub\\x.dll", true},     // kind 1 against the shared folder
      {6, "x.dll", "sub\\", 0, "C:\\App\\sub\\x.dll", true},                // every other kind: installation
      {2, "drv.sys", "C:\\Drivers\\", 0, "C:\\Drivers\\drv.sys", true},
      // File flags bit 6: the uninstall-data folder, never created.
      {0, "help.txt", "", 0x40, "C:\\App\\Uninstall\\help.txt", false},
      {3, "help.txt", "", 0x40, "C:\\App\\Uninstall\\help.txt", false},
      {0, "help.txt", "docs\\", 0x40, "C:\\App\\docs\\help.txt", true},     // a destination folder wins
  };
  const InstallFolders folders = testFolders();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.destination + " kind " + std::to_string(c.kind));
    // The flags are passed as well because bit 6 overrides the folder of the kind, and gives kind
    // 3 a folder it otherwise lacks.
    const Destination d = destinationOf(record(c.kind, c.name, c.destination, c.flags), folders, expandForTest);
    EXPECT_EQ(d.corruptCode, 0);
    EXPECT_EQ(d.path, c.path);
    EXPECT_EQ(d.mayCreateFolder, c.mayCreateFolder);
  }
}

TEST(FileInstallDestination, RenameReplacesTheName) {
  // The new name replaces the whole of dir\app.ini, subfolder included, so nothing of "dir"
  // remains.
  const Destination d = destinationOf(record(0, "dir\\app.ini", "app.cfg"), testFolders(), expandForTest);
  EXPECT_EQ(d.name, "app.cfg");
  // A destination folder leaves the name as recorded, with its "dir\" part, although the path
  // drops that part.
  EXPECT_EQ(destinationOf(record(0, "dir\\app.ini", "x\\"), testFolders(), expandForTest).name, "dir\\app.ini");
}

TEST(FileInstallDestination, KindsWithoutAFolderAreCorrupt) {
  // A bare new name does not help these kinds, since it still needs the folder of the kind. Kind 2
  // is accepted in the table above only because its destination names a folder.
  const struct {
    int32_t kind;
    const char* destination;
  } cases[] = {{2, ""}, {3, ""}, {13, ""}, {-1, ""}, {2, "renamed.sys"}, {99, "new.name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(destinationOf(record(c.kind, "f.bin", c.destination), testFolders(), expandForTest).corruptCode, 110);
  }
}

TEST(FileInstallDestination, ExpandsOnlyDestinationFolders) {
  int calls = 0;
  // Captures the counter by reference, so the calls are counted here even if the callback is
  // copied on the way.
  auto counting = [&calls](String& text) {
    ++calls;
    expandForTest(text);
  };
  // Only the number of expansions matters here, so the results are dropped.
  destinationOf(record(0, "a.txt", "b.txt"), testFolders(), counting);
  destinationOf(record(0, "a.txt"), testFolders(), counting);
  EXPECT_EQ(calls, 0);
  destinationOf(record(0, "a.txt", "%CommonDir%\\x\\"), testFolders(), counting);
  EXPECT_EQ(calls, 1);
}

TEST(FileInstallDestination, OwnFolder) {
  // The comparison ignores case and a closing backslash; a subfolder of the installation folder
  // already counts as a folder of its own.
  EXPECT_FALSE(isOwnFolder("C:\\App", "C:\\App"));
  EXPECT_FALSE(isOwnFolder("c:\\app", "C:\\App\\"));
  EXPECT_TRUE(isOwnFolder("C:\\App\\bin", "C:\\App"));
  EXPECT_TRUE(isOwnFolder("D:\\Data", "C:\\App"));
}

// ---------------------------------------------------------------- decisions

constexpr int32_t mode(int m) { return m << 2; }
// Bit 5 lies just above the three bits that mode() fills, so the two can be combined: mode(3) |
// kPermanent is 0x2C.
constexpr int32_t kPermanent = 0x20;

// One row of the decision table: the record's kind, flags and version, then the installed copy,
// then the four results expected from decideInstall.
struct DecisionCase {
  const char* what;
  int32_t kind;
  int32_t flags;
  bool exists;
  // Tells how the installed copy compares with the new one: Later means that the installed copy is
  // the later of the two. Unknown also serves for a missing file and for an unset time.
  ExistingTime time;
  const char* recordVersion;
  const char* existingVersion;
  bool install;
  const char* logSuffix;  // after the path; "" for no line
  // Set only for a file that is skipped and yet stays listed for removal. That takes a removable
  // kind without the permanent bit, and a skip by mode 3 or by the check of its kind.
  bool recordSkipped;
  // Set only when the check by kind was reached with a file present. A skip by mode 3 or 4 comes
  // earlier and leaves it false, and so do the kinds that check nothing.
  bool existedBefore;
};

TEST(FileInstallDecision, OverwriteModesAndKindChecks) {
  using T = ExistingTime;
  // Which line appears tells which test decided: this one and the next belong to the checks by
  // kind, the last two to modes 3 and 4.
  const char* upToDate = " is up to date.\r\n";
  const char* outOfDate = " is out of date and will be replaced.\r\n";
  const char* versionNot = " was not installed because its version is not newer.\r\n";
  const char* dateNot = " was not installed because its date is not newer.\r\n";
  const char* exists = " was not installed because it already exists.\r\n";
  const char* newer = " was not installed because the existing file is newer.\r\n";
  // The rows follow the order of the decision: the overwrite mode first, then the check by kind.
  // For kinds 6 to 9 both version and date must be newer: 3.0 over 2.0 is still refused when the
  // installed date is the same or later. A blank version on either side skips the version test and
  // leaves the date to decide. An unset date never blocks the file.
  const DecisionCase cases[] = {
      // Mode 0: no test; kind 0 is written whatever is there.
      {"plain, missing", 0, 0, false, T::Unknown, "", "", true, "", false, false},
      {"plain, present and newer", 0, 0, true, T::Later, "", "", true, "", false, false},
      // Mode 1: never, not even logged.
      {"mode 1 missing", 0, mode(1), false, T::Unknown, "", "", false, "", false, false},
      {"mode 1 shared present", 1, mode(1), true, T::Earlier, "", "", false, "", false, false},
      // Mode 2: only over an existing file.
      {"mode 2 missing", 0, mode(2), false, T::Unknown, "", "", false, "", false, false},
      {"mode 2 present", 0, mode(2), true, T::Later, "", "", true, "", false, false},
      // Mode 3: only when missing; a removable kind stays recorded for removal.
      {"mode 3 missing", 0, mode(3), false, T::Unknown, "", "", true, "", false, false},
      {"mode 3 present kind 0", 0, mode(3), true, T::Unknown, "", "", false, exists, true, false},
      {"mode 3 present kind 12", 12, mode(3), true, T::Unknown, "", "", false, exists, true, false},
      {"mode 3 present permanent", 0, mode(3) | kPermanent, true, T::Unknown, "", "", false, exists, false, false},
      {"mode 3 present shared", 1, mode(3), true, T::Unknown, "", "", false, exists, false, false},
      // Mode 4: unless the installed copy is later.
      {"mode 4 later", 0, mode(4), true, T::Later, "", "", false, newer, false, false},
      {"mode 4 same", 0, mode(4), true, T::Same, "", "", true, "", false, false},
      {"mode 4 earlier", 0, mode(4), true, T::Earlier, "", "", true, "", false, false},
      {"mode 4 unknown", 0, mode(4), true, T::Unknown, "", "", true, "", false, false},
      {"mode 4 missing", 0, mode(4), false, T::Unknown, "", "", true, "", false, false},
      // Modes 5 to 7 test nothing.
      {"mode 7 present", 0, mode(7), true, T::Later, "", "", true, "", false, false},
      // Kinds 1 and 4: the time.
      {"shared missing", 1, 0, false, T::Unknown, "", "", true, "", false, false},
      {"shared same", 1, 0, true, T::Same, "", "", false, upToDate, false, true},
      {"font later", 4, 0, true, T::Later, "", "", false, upToDate, false, true},
      {"shared earlier", 1, 0, true, T::Earlier, "", "", true, outOfDate, false, true},
      {"shared unset time", 1, 0, true, T::Unknown, "", "", true, outOfDate, false, true},
      // Mode 4 before the kind check: a later installed copy is "newer".
      {"shared mode 4 later", 1, mode(4), true, T::Later, "", "", false, newer, false, false},
      // Kinds 6 to 9: the version, then the time.
      {"system missing", 6, 0, false, T::Unknown, "2.0", "", true, "", false, false},
      {"version older", 6, 0, true, T::Earlier, "1.0", "0000000002.0000000000", false, versionNot, false, true},
      {"version equal", 7, 0, true, T::Earlier, "2.0", "0000000002.0000000000", false, versionNot, false, true},
      {"newer version, older date", 6, 0, true, T::Later, "3.0", "0000000002.0000000000", false, dateNot, false,
       true},
      {"newer version, same date", 8, 0, true, T::Same, "3.0", "0000000002.0000000000", false, dateNot, false, true},
      {"newer version, newer date", 6, 0, true, T::Earlier, "3.0", "0000000002.0000000000", true, outOfDate, false,
       true},
      {"newer version, unset date", 6, 0, true, T::Unknown, "3.0", "0000000002.0000000000", true, outOfDate, false,
       true},
      {"blank record version", 6, 0, true, T::Earlier, "  ", "0000000002.0000000000", true, outOfDate, false, true},
      {"no installed version", 6, 0, true, T::Earlier, "1.0", "", true, outOfDate, false, true},
      {"no version, same date", 9, 0, true, T::Same, "", "", false, dateNot, true, true},
      {"kind 9 version skip", 9, 0, true, T::Earlier, "1.0", "0000000001.0000000000", false, versionNot, true, true},
      {"kind 9 permanent skip", 9, kPermanent, true, T::Same, "1.0", "", false, dateNot, false, true},
      // Other kinds check nothing.
      {"driver present", 10, 0, true, T::Later, "", "", true, "", false, false},
      {"package present", 11, 0, true, T::Same, "", "", true, "", false, false},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled from the row alone, so no real file or clock takes part.
    ExistingFile existing;
    existing.exists = c.exists;
    existing.time = c.time;
    existing.version = c.existingVersion;
    const InstallDecision d = decideInstall(c.kind, c.flags, "C:\\App\\f.dll", c.recordVersion, existing);
    EXPECT_EQ(d.install, c.install);
    // An empty suffix means that no line at all is expected, not the bare path.
    EXPECT_EQ(d.logLine, *c.logSuffix ? String("C:\\App\\f.dll") + c.logSuffix : String());
    EXPECT_EQ(d.recordSkippedForRemoval, c.recordSkipped);
    EXPECT_EQ(d.existedBefore, c.existedBefore);
  }
}

// The stage looks at the destination only when it can change the decision:
// wherever it does not look, every installed copy (missing, or present with
// any time and version) must give the decision of a missing one.
TEST(FileInstallDecision, DestinationIsLookedAtWheneverItCanMatter) {
  using T = ExistingTime;
  // Eight present copies, four times by two versions; the missing one is the default ExistingFile
  // used for comparison below.
  std::vector<ExistingFile> installed;
  for (T time : {T::Unknown, T::Earlier, T::Same, T::Later})
    for (const char* version : {"", "0000000009.0000000000"}) {
      ExistingFile file;
      file.exists = true;
      file.time = time;
      // Version 9 beats the 1.0 passed below, so a version check would refuse the file, while the
      // empty version lets the time decide. Together they would bring out either check.
      file.version = version;
      installed.push_back(file);
    }
  // Counted so that the test cannot pass merely because destinationMatters answers true
  // everywhere, which would skip each comparison. The expected total is (39 + 24) * 2 = 126. Mode
  // 1 adds nothing to it, as it never installs whatever is there.
  int looked = 0;
  for (int32_t kind = 0; kind <= FileKind::Last; ++kind)
    for (int overwrite = 0; overwrite < 8; ++overwrite)
      for (int32_t extra : {0, kPermanent}) {
        // The permanent bit is tried both ways because it changes which skipped files are recorded
        // for removal.
        const int32_t flags = mode(overwrite) | extra;
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", mode " << overwrite << ", flags " << flags);
        if (destinationMatters(kind, flags)) {
          ++looked;
          continue;
        }
        // The decision for a missing file, which is what the stage works with when it does not
        // look.
        const InstallDecision unseen = decideInstall(kind, flags, "C:\\App\\f.dll", "1.0", ExistingFile{});
        for (const ExistingFile& file : installed) {
          // Compared field by field, so a difference in the log line or the removal record counts
          // as much as one in the install flag.
          const InstallDecision d = decideInstall(kind, flags, "C:\\App\\f.dll", "1.0", file);
          EXPECT_EQ(d.install, unseen.install);
          EXPECT_EQ(d.logLine, unseen.logLine);
          EXPECT_EQ(d.recordSkippedForRemoval, unseen.recordSkippedForRemoval);
          EXPECT_EQ(d.existedBefore, unseen.existedBefore);
        }
      }
  // Modes 2 to 4 for every kind, and kinds 1, 4 and 6 to 9 in modes 0 and 5
  // to 7, with and without bit 5.
  EXPECT_EQ(looked, (13 * 3 + 6 * 4) * 2);
}

// ---------------------------------------------------------------- records

TEST(FileInstallRecords, SharedListMarkers) {
  // The marker at the end of an entry carries the kind: none for 1, "^" for 7 and byte 0xA9 for 8.
  // A space means that the file is kept; the permanent bit puts it in place of the other marker,
  // and kind 6 has it with or without the bit.
  const struct {
    int32_t kind;
    int32_t flags;
    const char* entry;
  } cases[] = {
      {1, 0, "C:\\f"},          {1, kPermanent, "C:\\f "}, {6, 0, "C:\\f "},    {6, kPermanent, "C:\\f "},
      {7, 0, "C:\\f^"},         {7, kPermanent, "C:\\f "}, {8, 0, "C:\\f\xA9"}, {8, kPermanent, "C:\\f "},
  };
  for (const auto& c : cases) {
    // Kind and flags in one number: kind 7 with the permanent bit shows as 732.
    SCOPED_TRACE(c.kind * 100 + c.flags);
    EXPECT_TRUE(isSharedKind(c.kind));
    EXPECT_EQ(sharedListEntry("C:\\f", c.kind, c.flags), c.entry);
    // Reading the entry back must give the bare path whichever marker was added.
    EXPECT_EQ(sharedEntryPath(c.entry), "C:\\f");
  }
  // Kind 4 is not shared, although it goes through the same time check as kind 1.
  for (int32_t kind : {0, 2, 3, 4, 5, 9, 10, 11, 12}) EXPECT_FALSE(isSharedKind(kind)) << kind;
}

TEST(FileInstallRecords, SharedEntryPathRemovesOneMarkerOfEachKind) {
  // Removing "^" uncovers the space, which goes next; the space inside the name stays.
  EXPECT_EQ(sharedEntryPath("C:\\a b ^"), "C:\\a b");      // "^" then the space
  EXPECT_EQ(sharedEntryPath("C:\\a\xA9^"), "C:\\a");       // "^", then 0xA9
  EXPECT_EQ(sharedEntryPath("C:\\a  "), "C:\\a ");         // one space only
  EXPECT_EQ(sharedEntryPath(""), "");
}

TEST(FileInstallRecords, RemovalKinds) {
  for (int32_t kind = 0; kind <= 12; ++kind) {
    SCOPED_TRACE(kind);
    // These kinds are removed as single files; the kinds on the shared list are not among them.
    const bool removable = kind == 0 || kind == 5 || kind >= 9;
    EXPECT_EQ(recordsFileForRemoval(kind, 0), removable);
    EXPECT_FALSE(recordsFileForRemoval(kind, kPermanent));
    // Kind 1 differs here: its folder is recorded although the file is not.
    EXPECT_EQ(recordsFolderForRemoval(kind, 0), removable || kind == 1);
    EXPECT_FALSE(recordsFolderForRemoval(kind, kPermanent));
  }
}

TEST(FileInstallRecords, ShortcutEntries) {
  // Kind 0 gets a shortcut only when its flags ask for one.
  FileRecord r = record(0, "app.exe");
  EXPECT_FALSE(fileShortcut(r, "C:\\App\\app.exe").has_value());
  // Bit 0 asks for the desktop, and bit 5 makes the shortcut permanent just as it does the file.
  r.fileFlags = 0x01 | kPermanent;
  r.text = "My App";
  r.shortcutIcon = "app.ico";
  r.shortcutArguments = "/x";
  r.shortcutWorkingFolder = "C:\\Work";
  std::optional<Shortcut> s = fileShortcut(r, "C:\\App\\app.exe");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->target, "C:\\App\\app.exe");
  EXPECT_EQ(s->caption, "My App");
  EXPECT_EQ(s->icon, "app.ico");
  EXPECT_EQ(s->arguments, "/x");
  EXPECT_EQ(s->workingFolder, "C:\\Work");
  EXPECT_EQ(s->desktop, 1);
  EXPECT_EQ(s->startMenu, 0);
  EXPECT_EQ(s->startup, 0);
  EXPECT_EQ(s->permanent, 1);

  // Replaces the flags instead of adding to them, so the desktop and permanent marks must be gone
  // from the second result.
  r.fileFlags = 0x02;
  s = fileShortcut(r, "C:\\App\\app.exe");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->desktop, 0);
  EXPECT_EQ(s->startMenu, 1);
  EXPECT_EQ(s->permanent, 0);

  // Kind 5 always gets one, a startup one; other kinds never, whatever the flags.
  s = fileShortcut(record(5, "tray.exe"), "C:\\App\\tray.exe");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->startup, 1);
  // Both shortcut bits are set, so it is the kind alone that rules the shortcut out.
  EXPECT_FALSE(fileShortcut(record(9, "v.exe", "", 0x03), "C:\\App\\v.exe").has_value());
}

TEST(FileInstallRecords, WrittenFileKeysLowerAsciiOnly) {
  // The T between the two 0xC9 bytes is lowered while the bytes stay as they are. Lowering by
  // locale could change them and give another key for the same file.
  EXPECT_EQ(writtenFileKey("C:\\App\\\xC9T\xC9.TXT"), "c:\\app\\\xC9t\xC9.txt");
}

TEST(FileInstallRecords, OverwriteModeBits) {
  EXPECT_EQ(overwriteMode(0), 0);
  // All of bits 0 to 5 are set; only bits 2 to 4 may count, which gives 7 and not a larger number.
  EXPECT_EQ(overwriteMode(0x1C | 0x23), 7);
  EXPECT_EQ(overwriteMode(0x0C), 3);
}

// ---------------------------------------------------------------- SharedFiles

TEST(FileInstallSharedFiles, ListedOnlyWithTheSameMarker) {
  // Entries are quoted and separated by semicolons, with the marker inside the quotes, so it takes
  // part in the comparison.
  const String previous = "\"C:\\Common\\a.dll\";\"C:\\Windows\\system32\\COM.DLL^\";\"C:\\t.tlb\xA9\"";
  // Case is ignored in both directions, as Windows paths require.
  EXPECT_TRUE(sharedFilesLists(previous, "c:\\common\\A.DLL"));
  EXPECT_TRUE(sharedFilesLists(previous, "C:\\Windows\\System32\\com.dll^"));
  EXPECT_TRUE(sharedFilesLists(previous, "C:\\t.tlb\xA9"));
  EXPECT_FALSE(sharedFilesLists(previous, "C:\\Common\\a.dll "));  // now kept: another marker
  EXPECT_FALSE(sharedFilesLists(previous, "C:\\Windows\\system32\\com.dll"));
  EXPECT_FALSE(sharedFilesLists(previous, "C:\\Common\\a"));         // a prefix is not the entry
  EXPECT_FALSE(sharedFilesLists("", "C:\\Common\\a.dll"));
}

TEST(FileInstallSharedFiles, AppendsQuotedEntries) {
  String text;
  // The first entry gets no separator before it; the second brings its own semicolon.
  appendSharedFilesEntry(text, "C:\\a.dll");
  appendSharedFilesEntry(text, "C:\\b.dll^");
  EXPECT_EQ(text, "\"C:\\a.dll\";\"C:\\b.dll^\"");
  // What was appended must be found again by the lookup, marker included.
  EXPECT_TRUE(sharedFilesLists(text, "C:\\b.dll^"));
}

}  // namespace
}  // namespace palisade
