// The file writer against the real file system and the registry of the Wine
// prefix: retries, repairs, reports and the replacement at the next restart.
#include <windows.h>

#include <gtest/gtest.h>

#include "lib/path.h"
#include "lib/system_error.h"
#include "reboot/pending.h"
#include "state/install_state.h"
#include "win/reboot_support.h"
#include "win/registry_guard.h"
#include "win/scratch_folder.h"

using namespace palisade;
using namespace testsupport;

namespace {

// Sends content through writeFileReplacingAtRestart by way of the write() wrapper and checks the
// file, the two results and what the InstallState collected. A direct write leaves the failure
// summary empty. A write that fails for good puts its report in that summary. When the target is
// in use and a restart is allowed, the report goes to the stage log instead, and a temporary file
// beside the target is entered in the pending list. Tests that may reach that list hold a
// SavedRegistryValue, declared before the other objects so that it restores the value last.
const std::string kBytes = "new content of the file\r\n";


// The two results are read together: ok means written now, replaced without ok means scheduled for
// the restart, and neither means that the write failed.
struct Written {
  bool ok;
  bool replaced;
};

Written write(InstallState& state, const String& path, const std::string& bytes, int32_t attributes = -1,
              bool allowRestart = false, const DateTime& time = DateTime{}) {
  bool replaced = true;  // the writer must clear it
  // The length is passed separately, so content with zero bytes in it, or none at all, arrives
  // unchanged.
  bool ok = writeFileReplacingAtRestart(state, path, bytes.data(), static_cast<int64_t>(bytes.size()), time,
                                        attributes, allowRestart, replaced);
  return {ok, replaced};
}

// Gives 0 when the file cannot be queried, which no expected time here equals, so such a failure
// shows up as a mismatch.
uint64_t lastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
  // undefined.
  return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

TEST(RebootWriter, WritesIntoMissingFoldersWithTimeAndAttributes) {
  ScratchFolder scratch;
  InstallState state;
  state.setupFlags = maskOf(SetupFlag::VerifyWrittenFiles);
  // None of the folders a, b and c exists yet, so the writer has to create all three levels.
  String path = scratch.path("a\\b\\c\\file.bin");
  DateTime time{2021, 3, 4, 5, 6, 7};
  // The directory bit lies outside the mask and must not be applied.
  Written result = write(state, path, kBytes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY,
                         false, time);
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.replaced);
  EXPECT_EQ(readWholeFile(widenAscii(path)), kBytes);
  EXPECT_EQ(GetFileAttributesW(widenAscii(path).c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // The third field is the day of the week, which the conversion ignores, so 4 is the day: 4 March
  // 2021, 05:06:07. The result is compared with no time zone shift, which means that the writer
  // takes its DateTime as UTC.
  SYSTEMTIME system{2021, 3, 0, 4, 5, 6, 7, 0};
  FILETIME expected;
  ASSERT_TRUE(SystemTimeToFileTime(&system, &expected));
  EXPECT_EQ(lastWriteTime(widenAscii(path)),
            (uint64_t{expected.dwHighDateTime} << 32) | expected.dwLowDateTime);

  // Another word without archive (Wine shows every plain file as archived).
  state.setupFlags |= maskOf(SetupFlag::ClearAttributesOnFailure);
  // The target is still hidden from the first write. With the flag just set, the writer may clear
  // such attributes if its first attempt fails on them.
  ASSERT_TRUE(write(state, path, kBytes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM).ok);
  EXPECT_EQ(GetFileAttributesW(widenAscii(path).c_str()) & ~FILE_ATTRIBUTE_ARCHIVE,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  // Neither write may leave a report, not even one that needed a second attempt.
  EXPECT_TRUE(state.failureSummary.empty()) << state.failureSummary;
  EXPECT_TRUE(state.stageLog.memoryText().empty());
}

TEST(RebootWriter, ReplacesAndTruncatesAnExistingFile) {
  ScratchFolder scratch;
  InstallState state;
  String path = scratch.path("file.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "an older and longer content"));
  // The old content has 27 characters and "short" has 5, so a missing truncation would leave a
  // visible tail. The empty string then checks that writing zero bytes still empties the file.
  for (const std::string& bytes : {std::string("short"), std::string()}) {
    Written result = write(state, path, bytes);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(readWholeFile(widenAscii(path)), bytes);
  }
  EXPECT_TRUE(state.failureSummary.empty()) << state.failureSummary;
}

// Root on the Wine host may write read-only files, so a failed first
// attempt comes from a file held open here; what setup flags bit 19 repairs
// after it is visible in the attributes.
TEST(RebootWriter, FirstFailureClearsBlockingAttributesOnlyWithBit19) {
  const DWORD blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // Both rounds fail in the same way because the file is held; only the attributes left behind
  // tell them apart.
  for (bool clear : {false, true}) {
    ScratchFolder scratch;
    String path = scratch.path("guarded.sys");
    std::wstring wide = widenAscii(path);
    ASSERT_TRUE(writeWholeFile(wide, "old"));
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), blocking));
    HeldFile held(wide);
    // The handle asks for write access to a file that is already read-only. Where the host refuses
    // this, the test stops here and does not go on without a lock.
    ASSERT_TRUE(held.held());
    InstallState state;
    giveNotWrittenText(state);
    if (clear) state.setupFlags = maskOf(SetupFlag::ClearAttributesOnFailure);
    Written result = write(state, path, kBytes);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.replaced);
    // Attributes cleared for the second attempt stay cleared when that attempt fails as well; they
    // are not put back.
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) & blocking, clear ? 0 : blocking) << clear;
    EXPECT_EQ(state.failureSummary, "\r\n" + String(kNotWrittenText) + " " + path + "\r\n" +
                                        systemErrorText(ERROR_SHARING_VIOLATION) + "\r\n\r\n");
  }
}

// A file in use that existed before: a temporary file next to it holds the
// new content and replaces it at the next restart.
TEST(RebootWriter, LockedTargetIsReplacedAtRestart) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  String path = scratch.path("in use.dll");
  std::wstring wide = widenAscii(path);
  ASSERT_TRUE(writeWholeFile(wide, "old"));
  HeldFile held(wide);
  ASSERT_TRUE(held.held());

  InstallState state;
  giveNotWrittenText(state);
  Written result = write(state, path, kBytes, -1, /*allowRestart=*/true);
  // Scheduling does not count as writing: ok stays false, and a caller has to look at replaced to
  // learn that the content is not lost.
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.replaced);
  EXPECT_TRUE(state.setupFlag(SetupFlag::RestartRequired));
  EXPECT_TRUE(state.failureSummary.empty()) << state.failureSummary;

  // The temporary file has to be in the target's own folder, because that is the only place
  // searched.
  std::vector<std::wstring> temporaries = filesMatching(scratch.wide(), L"QRT*.tmp");
  ASSERT_EQ(temporaries.size(), 1u);
  std::wstring temporary = scratch.wide() + L"\\" + temporaries[0];
  EXPECT_EQ(readWholeFile(temporary), kBytes);
  // Copies each wide character into one byte, which is correct only while the scratch path is
  // plain ASCII.
  String temporary8(temporary.begin(), temporary.end());
  // The log gets the same failure text that the summary would have had, followed by the
  // registration and the long name of the temporary file.
  EXPECT_EQ(state.stageLog.memoryText(),
            "\r\n" + String(kNotWrittenText) + " " + path + "\r\n" + systemErrorText(ERROR_SHARING_VIOLATION) +
                "\r\n\r\n\"" + path + "\" was successfully registered for replacement.\r\nTemporary file is \"" +
                temporary8 + "\"\r\nReboot will be required.\r\n\r\n");

  // The system's list holds the pair: the temporary file (short form), then
  // the target, marked to replace an existing file.
  std::vector<std::wstring> pending = pendingRenameStrings();
  // Only the last two strings are looked at, since the system's list may already hold other
  // entries before this pair.
  ASSERT_GE(pending.size(), 2u);
  std::wstring source = pending[pending.size() - 2], target = pending.back();
  // The list holds the short path, so the long name found on disk is converted before comparing;
  // case is ignored on both sides.
  EXPECT_EQ(lowerWide(strippedPending(source)), lowerWide(shortWide(temporary)));
  EXPECT_EQ(lowerWide(strippedPending(target)), lowerWide(wide));
  EXPECT_EQ(target.substr(0, 1), L"!");
  EXPECT_EQ(readWholeFile(wide), "<unreadable>");  // still held, untouched
  // The handle shares nothing, not even with this process, so the old content can be read only
  // after the release.
  held.release();
  EXPECT_EQ(readWholeFile(wide), "old");
}

TEST(RebootWriter, LockedNewFileFailsWithoutRestartPermission) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  String path = scratch.path("locked.bin");
  // No file is written beforehand: opening the handle creates it, and it is locked from the start.
  HeldFile held(widenAscii(path));
  ASSERT_TRUE(held.held());
  std::vector<std::wstring> pendingBefore = pendingRenameStrings();

  InstallState state;
  giveNotWrittenText(state);
  // allowRestart keeps its default of false, so the sharing violation is final and is reported in
  // the summary.
  Written result = write(state, path, kBytes);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.replaced);
  EXPECT_FALSE(state.setupFlag(SetupFlag::RestartRequired));
  EXPECT_EQ(state.failureSummary, "\r\n" + String(kNotWrittenText) + " " + path + "\r\n" +
                                      systemErrorText(ERROR_SHARING_VIOLATION) + "\r\n\r\n");
  EXPECT_TRUE(state.stageLog.memoryText().empty());
  // A refused write must not leave a temporary file behind; the count of exactly one after the
  // next write depends on this.
  EXPECT_TRUE(filesMatching(scratch.wide(), L"QRT*").empty());
  EXPECT_EQ(pendingRenameStrings(), pendingBefore);

  // Setup flags bit 11 allows the replacement for every file.
  InstallState always;
  always.setupFlags = maskOf(SetupFlag::ReplaceAtRestart);
  // The call still passes allowRestart as false, so the setup flag alone brings about the
  // replacement.
  result = write(always, path, kBytes);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.replaced);
  EXPECT_TRUE(always.failureSummary.empty()) << always.failureSummary;
  EXPECT_EQ(filesMatching(scratch.wide(), L"QRT*.tmp").size(), 1u);
}

TEST(RebootWriter, MissingDriveIsReportedAndNotScheduled) {
  // Uses a letter that is free on this machine; when Q to Y are all taken there is nothing to
  // test, and the test is skipped.
  char drive = missingDrive();
  if (drive == 0) GTEST_SKIP() << "every drive letter from Q to Y exists";
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  std::vector<std::wstring> pendingBefore = pendingRenameStrings();
  InstallState state;
  giveNotWrittenText(state);
  String path = String(1, drive) + ":\\Program Files\\Product\\file.exe";
  // A restart is allowed on purpose: a drive that is not there must be reported and not scheduled,
  // even with permission.
  Written result = write(state, path, kBytes, -1, /*allowRestart=*/true);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.replaced);
  // A line naming the drive takes the place of the system's error message, and the report ends
  // with one line break, not two.
  EXPECT_EQ(state.failureSummary, "\r\n" + String(kNotWrittenText) + " " + path + "\r\nDrive " + String(1, drive) +
                                      ": is not present.\r\n");
  EXPECT_TRUE(state.stageLog.memoryText().empty());
  EXPECT_EQ(pendingRenameStrings(), pendingBefore);
}

TEST(RebootWriter, InvalidNameIsNeverScheduled) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  InstallState state;
  // Windows forbids "<" and ">" in file names, so the name itself is at fault and a restart could
  // not help.
  String path = scratch.path("bad<name>.txt");
  Written result = write(state, path, kBytes, -1, /*allowRestart=*/true);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.replaced);
  // Only the system's message is searched for, because this state was given no language string 31
  // to compare the start of the report with.
  EXPECT_NE(state.failureSummary.find(systemErrorText(ERROR_INVALID_NAME)), String::npos) << state.failureSummary;
  // The temporary file would have had a valid name, so its absence shows that the writer gave up
  // before trying the replacement or cleaned up after it.
  EXPECT_TRUE(filesMatching(scratch.wide(), L"QRT*").empty());
}

}  // namespace
