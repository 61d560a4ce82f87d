// The conditional deletions on real files: dates, sizes, wildcards in
// subfolders, files in use, and what the uninstaller keeps for later.
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/conditional_deletions.h"
#include "engine/deletion_condition.h"
#include "lib/system_error.h"
#include "reboot/pending.h"
#include "state/install_state.h"
#include "win/reboot_support.h"
#include "win/registry_guard.h"
#include "win/scratch_folder.h"

using namespace palisade;
using namespace testsupport;

namespace {

// A folder counts as existing too, and so does a hidden or system file; every failure to read the
// attributes counts as missing.
bool exists(const String& path) { return GetFileAttributesW(widenAscii(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file with `size` bytes last written at the given UTC time.
void makeFile(const String& path, size_t size, WORD year = 2021, WORD month = 6, WORD day = 15, WORD hour = 12) {
  // An ASSERT_ returns from this helper alone, which is why it has to be void; the calling test
  // carries on after a failure here. The content goes in before the time is set, because a later
  // write would move the last write time again.
  ASSERT_TRUE(writeWholeFile(widenAscii(path), std::string(size, 'x'))) << path;
  // The zero between month and day is the day of the week, which SystemTimeToFileTime ignores.
  SYSTEMTIME system{year, month, 0, day, hour, 0, 0, 0};
  FILETIME time;
  ASSERT_TRUE(SystemTimeToFileTime(&system, &time));
  // The right to write attributes is all that SetFileTime needs.
  HANDLE file = CreateFileW(widenAscii(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

// Kind 0 is used below for records that set no date or size condition; the flags choose the run a
// record belongs to and whether a file in use may wait for a restart.
FileDeletion record(const char* path, int kind, const char* value, uint8_t flags) {
  FileDeletion d;
  d.path = path;
  d.kind = kind;
  d.text = value;
  d.flags = flags;
  return d;
}

TEST(RebootConditionalDeletions, ByDateAndSize) {
  ScratchFolder scratch;
  InstallState state;
  state.installationFolder = scratch.path();
  makeFile(scratch.path("old.log"), 5, 2020, 1, 1);
  // At 23:00 on the limit's own day: a limit without a time of day covers that whole day, while a
  // comparison with its midnight would keep this file.
  makeFile(scratch.path("same-day.log"), 5, 2021, 1, 1, 23);
  makeFile(scratch.path("new.log"), 5, 2022, 1, 1);
  makeFile(scratch.path("big.dat"), 100);
  // Exactly the limit of 50, so "at least" has to include equality.
  makeFile(scratch.path("exact.dat"), 50);
  makeFile(scratch.path("small.dat"), 10);
  makeFile(scratch.path("empty.bin"), 0);
  // Its survival checks two rules: 1 byte is not equal to 0, so the "*.bin" record passes it by,
  // and the record naming it, whose size condition it meets, belongs to the uninstaller.
  makeFile(scratch.path("kept.bin"), 1);
  const uint8_t now = DeletionFlag::Installing;
  state.setup.conditionalDeletions = {
      record("*.log", DeletionKind::DateOnOrBefore, "2021-01-01", now),
      record("*.dat", DeletionKind::SizeAtLeast, "50", now),
      record("*.bin", DeletionKind::SizeEqual, "0", now),
      record("kept.bin", DeletionKind::SizeAtLeast, "0", DeletionFlag::Uninstalling),
  };
  // True runs the installer's records, false the uninstaller's.
  runConditionalDeletions(state, true);
  for (const char* name : {"old.log", "same-day.log", "big.dat", "exact.dat", "empty.bin"})
    EXPECT_FALSE(exists(scratch.path(name))) << name;
  for (const char* name : {"new.log", "small.dat", "kept.bin"}) EXPECT_TRUE(exists(scratch.path(name))) << name;
  const String& log = state.stageLog.memoryText();
  for (const char* name : {"old.log", "same-day.log", "big.dat", "exact.dat", "empty.bin"})
    EXPECT_NE(log.find("Deleted file: " + scratch.path(name) + "\r\n"), String::npos) << log;
  // "empty.bin" and its CR LF are 11 characters, and 2 more are the blank line that closes the
  // stage. This also fixes the order: the "*.bin" record comes last of those that delete, so its
  // line ends the log.
  EXPECT_EQ(log.size(), log.find("empty.bin\r\n") + 11 + 2) << log;  // one CR LF after the last line
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  EXPECT_TRUE(state.failureSummary.empty()) << state.failureSummary;
  EXPECT_EQ(state.setup.conditionalDeletions.size(), 4u);  // the installer keeps its records
}

TEST(RebootConditionalDeletions, DateWithATimeOfDay) {
  ScratchFolder scratch;
  InstallState state;
  state.installationFolder = scratch.path();
  makeFile(scratch.path("noon.txt"), 1, 2021, 6, 15, 12);
  makeFile(scratch.path("evening.txt"), 1, 2021, 6, 15, 18);
  // The limit lies between the two files' hours, 12 and 18; comparing days alone would delete
  // both.
  state.setup.conditionalDeletions = {
      record("*.txt", DeletionKind::DateOnOrAfter, "2021-06-15 13:00:00", DeletionFlag::Installing),
  };
  runConditionalDeletions(state, true);
  EXPECT_TRUE(exists(scratch.path("noon.txt")));
  EXPECT_FALSE(exists(scratch.path("evening.txt")));
  EXPECT_EQ(state.stageLog.memoryText(), "Deleted file: " + scratch.path("evening.txt") + "\r\n\r\n");
}

TEST(RebootConditionalDeletions, SpecificationsWithVariablesAndSubfolders) {
  ScratchFolder scratch;
  InstallState state;
  state.installationFolder = scratch.path();
  ASSERT_TRUE(CreateDirectoryW(widenAscii(scratch.path("cache")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(widenAscii(scratch.path("cache\\deep")).c_str(), nullptr));
  makeFile(scratch.path("cache\\a.tmp"), 1);
  makeFile(scratch.path("cache\\deep\\b.tmp"), 1);
  // In a searched subfolder but with another extension, while top.tmp has the extension but lies
  // above the searched folder; each must survive.
  makeFile(scratch.path("cache\\deep\\c.keep"), 1);
  makeFile(scratch.path("top.tmp"), 1);
  makeFile(scratch.path("guarded.cfg"), 1);
  // Windows refuses to delete a read-only file, so that attribute has to be cleared first, and a
  // hidden system file must still be found.
  ASSERT_TRUE(SetFileAttributesW(widenAscii(scratch.path("guarded.cfg")).c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // One record can hold several specifications, separated by line breaks or semicolons with spaces
  // around them. Those that find nothing must not stop guarded.cfg between them.
  state.setup.conditionalDeletions = {
      record("%InstallDir%\\cache\\*.tmp /s", 0, "", DeletionFlag::Installing),
      record("nothing\\*.none\r\n guarded.cfg ;missing.txt", 0, "", DeletionFlag::Installing),
  };
  runConditionalDeletions(state, true);
  EXPECT_FALSE(exists(scratch.path("cache\\a.tmp")));
  EXPECT_FALSE(exists(scratch.path("cache\\deep\\b.tmp")));
  EXPECT_FALSE(exists(scratch.path("guarded.cfg")));
  EXPECT_TRUE(exists(scratch.path("cache\\deep\\c.keep")));
  EXPECT_TRUE(exists(scratch.path("top.tmp")));
}

TEST(RebootConditionalDeletions, FilesInUse) {
  // Declared first, so it is destroyed last, after the run has added its entry to the machine-wide
  // list of pending renames.
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  InstallState state;
  state.installationFolder = scratch.path();
  makeFile(scratch.path("busy.dll"), 1);
  makeFile(scratch.path("stuck.dll"), 1);
  // Held open until the test ends, so deletion meets a sharing violation. Being declared after the
  // scratch folder, they are destroyed before it.
  HeldFile busy(widenAscii(scratch.path("busy.dll"))), stuck(widenAscii(scratch.path("stuck.dll")));
  ASSERT_TRUE(busy.held() && stuck.held());
  // The records differ only in AtRestart: busy.dll is put off until the restart, stuck.dll is just
  // reported as failed.
  state.setup.conditionalDeletions = {
      record("busy.dll", 0, "", DeletionFlag::Installing | DeletionFlag::AtRestart),
      record("stuck.dll", 0, "", DeletionFlag::Installing),
  };
  runConditionalDeletions(state, true);
  String reason = systemErrorText(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(state.stageLog.memoryText(), "File '" + scratch.path("busy.dll") + "' will be deleted after rebooting: " +
                                             reason + "\r\nFailed to delete file '" + scratch.path("stuck.dll") +
                                             "': " + reason + "\r\n\r\n");
  EXPECT_TRUE(state.setupFlag(SetupFlag::RestartRequired));
  // A failed deletion goes to the log alone and does not count as a failure of the installation.
  EXPECT_TRUE(state.failureSummary.empty()) << state.failureSummary;
  std::vector<std::wstring> pending = pendingRenameStrings();
  // Pending renames are stored in pairs of source and target, an empty target meaning deletion, so
  // the newest entry is the last two strings.
  ASSERT_GE(pending.size(), 2u);
  EXPECT_EQ(lowerWide(strippedPending(pending[pending.size() - 2])), lowerWide(widenAscii(scratch.path("busy.dll"))));
  EXPECT_EQ(pending.back(), L"");
}

TEST(RebootConditionalDeletions, TheUninstallerDropsWhatItHandled) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  InstallState state;
  state.installationFolder = scratch.path();
  makeFile(scratch.path("data.db"), 1);
  makeFile(scratch.path("busy.db"), 1);
  makeFile(scratch.path("installer-only.txt"), 1);
  HeldFile busy(widenAscii(scratch.path("busy.db")));
  ASSERT_TRUE(busy.held());
  const uint8_t later = DeletionFlag::Uninstalling;
  // Traced in order: data.db is deleted and busy.db is scheduled, so both records go. The third
  // finds no file, the fourth is not the uninstaller's, and the fifth matches 1 byte but may not
  // wait for a restart, so these three stay.
  state.setup.conditionalDeletions = {
      record("data.db", 0, "", later),
      record("busy.db", 0, "", later | DeletionFlag::AtRestart),
      record("nothing-yet.db", 0, "", later),
      record("installer-only.txt", 0, "", DeletionFlag::Installing),
      record("busy.db", DeletionKind::SizeEqual, "1", later),
  };
  runConditionalDeletions(state, false);
  EXPECT_FALSE(exists(scratch.path("data.db")));
  EXPECT_TRUE(exists(scratch.path("installer-only.txt")));
  // The uninstaller notes a needed restart in a flag of its own and leaves the installer's unset.
  EXPECT_TRUE(state.setupFlag(SetupFlag::RestartAfterUninstall));
  EXPECT_FALSE(state.setupFlag(SetupFlag::RestartRequired));
  EXPECT_TRUE(state.stageLog.memoryText().empty());
  std::vector<String> left;
  for (const FileDeletion& d : state.setup.conditionalDeletions) left.push_back(d.path);
  // The order matters: busy.db in last place shows that the scheduled record was dropped and the
  // failed one kept, though both have the same path.
  EXPECT_EQ(left, (std::vector<String>{"nothing-yet.db", "installer-only.txt", "busy.db"}));
}

}  // namespace
