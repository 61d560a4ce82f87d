// Deleting and moving files now or at the next restart, temporary file
// names, wininit.ini entries and the clean-up of the system's pending rename
// list, against the file system and the registry of the Wine prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "lib/file_ops.h"
#include "lib/path.h"
#include "reboot/pending.h"
#include "win/deferred_deletion_guard.h"
#include "win/reboot_support.h"
#include "win/registry_guard.h"
#include "win/scratch_folder.h"

using namespace palisade;
using namespace testsupport;

namespace {

// Drives each operation directly and compares three things: the returned flag, the last error and
// what is then on disk or in the pending list. Files live in a ScratchFolder, and a HeldFile makes
// a target unavailable without changing its content. Tests that can reach the real pending list
// create a SavedRegistryValue before they act, so the system's entries come back even when an
// assertion ends the test early. They take a snapshot of the list, call the operation and look at
// what gained() returns. A deferred operation shows itself as success together with ERROR_BUSY.
bool exists(const String& path) { return GetFileAttributesW(widenAscii(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The pairs that the list gained after `before` (Wine appends new entries).
std::vector<std::wstring> gained(const std::vector<std::wstring>& before) {
  std::vector<std::wstring> now = pendingRenameStrings();
  // When the old list is no longer the start of the new one, the tail would be meaningless, so the
  // whole list comes back and the callers' size checks are likely to fail. With 2 strings before
  // and 6 now, the result is the last 4.
  if (now.size() < before.size() || !std::equal(before.begin(), before.end(), now.begin())) return now;
  return std::vector<std::wstring>(now.begin() + before.size(), now.end());
}

// With no flags even a read-only, hidden system file goes; KeepAttributes leaves the read-only
// mark in force, so that deletion is refused. OnlyWhenEmpty rejects the one-byte file with
// ERROR_DIR_NOT_EMPTY, a code borrowed from folders, yet still deletes an empty file that is
// read-only.
TEST(RebootDelete, FlagsNow) {
  ScratchFolder scratch;
  const DWORD blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    DWORD attributes;
    uint32_t flags;
    bool result;
    DWORD error;  // checked when the call fails
    bool existsAfter;
  } cases[] = {
      {"plain.txt", "x", FILE_ATTRIBUTE_NORMAL, 0, true, 0, false},
      {"guarded.txt", "x", blocking, 0, true, 0, false},
      {"kept.txt", "x", FILE_ATTRIBUTE_READONLY, DeleteFlag::KeepAttributes, false, ERROR_ACCESS_DENIED, true},
      {"full.txt", "x", FILE_ATTRIBUTE_NORMAL, DeleteFlag::OnlyWhenEmpty, false, ERROR_DIR_NOT_EMPTY, true},
      {"empty.txt", "", FILE_ATTRIBUTE_READONLY, DeleteFlag::OnlyWhenEmpty, true, 0, false},
      {"missing.txt", nullptr, 0, DeleteFlag::RestartOnFailure, false, ERROR_FILE_NOT_FOUND, false},
      {"missing-too.txt", nullptr, 0, DeleteFlag::OnlyWhenEmpty, false, ERROR_FILE_NOT_FOUND, false},
  };
  // One case passes RestartOnFailure, so the real list could be touched if the expectation did not
  // hold.
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  std::vector<std::wstring> before = pendingRenameStrings();
  for (const Case& c : cases) {
    String path = scratch.path(c.name);
    if (c.content) {
      ASSERT_TRUE(writeWholeFile(widenAscii(path), c.content));
      // Attributes follow the content, because a file that is already read-only may refuse to be
      // opened for writing.
      ASSERT_TRUE(SetFileAttributesW(widenAscii(path).c_str(), c.attributes));
    }
    // Clears the code left by the set-up calls or the previous case, so that a stale value cannot
    // pass for the expected error.
    SetLastError(0);
    EXPECT_EQ(deleteFileWithFlags(path, c.flags), c.result) << c.name;
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(exists(path), c.existsAfter) << c.name;
  }
  // Checked once for the whole table: RestartOnFailure on a missing file must fail outright and
  // not queue a deletion for something that is not there.
  EXPECT_EQ(pendingRenameStrings(), before);
}

TEST(RebootDelete, AtRestartRegistersTheDeletion) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  String later = scratch.path("later.txt"), locked = scratch.path("locked.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(later), "x"));
  ASSERT_TRUE(writeWholeFile(widenAscii(locked), "x"));
  // Must come after the content is written, since the handle shares nothing and would block that
  // write too.
  HeldFile held(widenAscii(locked));
  ASSERT_TRUE(held.held());
  std::vector<std::wstring> before = pendingRenameStrings();

  EXPECT_TRUE(deleteFileWithFlags(later, DeleteFlag::AtRestart));
  // True plus ERROR_BUSY is how a caller tells a deferred deletion from a finished one, so the
  // last error has to be read before another API call changes it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_TRUE(exists(later));
  // A failure now turns into a deletion at the next restart.
  EXPECT_TRUE(deleteFileWithFlags(locked, DeleteFlag::RestartOnFailure));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  // The same locked file without the flag is a plain failure and must add nothing to the list,
  // which the count below confirms.
  EXPECT_FALSE(deleteFileWithFlags(locked, 0));

  std::vector<std::wstring> pairs = gained(before);
  // Each deletion takes two strings, a source and an empty target, so two deferred deletions give
  // 4; a fifth string would mean that the last call registered something as well.
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(lowerWide(strippedPending(pairs[0])), lowerWide(widenAscii(later)));
  // An empty second string is what marks the pair as a deletion and not a move.
  EXPECT_EQ(pairs[1], L"");
  EXPECT_EQ(lowerWide(strippedPending(pairs[2])), lowerWide(widenAscii(locked)));
  EXPECT_EQ(pairs[3], L"");
}

TEST(RebootDelete, TheFileLayerHandsDeferredFlagsToTheRestartLayer) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  String empty = scratch.path("empty.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(empty), ""));
  // Declared ahead of installRestartLayer() so that it is constructed before the installation
  // takes effect; keep this order.
  testsupport::SavedDeferredDeletion before;
  installRestartLayer();
  // An empty file meets the condition of OnlyWhenEmpty, so the call through the lower layer has to
  // delete it at once, not at a restart.
  EXPECT_TRUE(deleteFile(empty, DeleteFlag::OnlyWhenEmpty));
  EXPECT_FALSE(exists(empty));
}

// Pairs of cases differ in one condition. A read-only target is replaced by default (a3) but
// refused with RefuseReadOnlyTarget (a4). A missing target folder is created only on request (a8
// against a9). With TargetIsFolder the source keeps its name below the target, so a10 lands in
// into\a10.
TEST(RebootMove, FlagsNow) {
  ScratchFolder scratch;
  struct Case {
    const char* source;
    const char* target;      // created with "old" unless targetExists is false
    bool targetExists;
    DWORD targetAttributes;
    uint32_t flags;
    bool result;
    DWORD error;
    const char* landed;      // where the source's content must be afterwards
  } cases[] = {
      {"a1", "b1", false, 0, 0, true, 0, "b1"},
      {"a2", "b2", true, FILE_ATTRIBUTE_NORMAL, 0, true, 0, "b2"},
      {"a3", "b3", true, FILE_ATTRIBUTE_READONLY, 0, true, 0, "b3"},
      {"a4", "b4", true, FILE_ATTRIBUTE_READONLY, MoveFlag::RefuseReadOnlyTarget, false, ERROR_ACCESS_DENIED, "a4"},
      {"a5", "b5", true, FILE_ATTRIBUTE_NORMAL, MoveFlag::FailWhenTargetExists, false, ERROR_FILE_EXISTS, "a5"},
      {"a6", "b6", false, 0, MoveFlag::OnlyWhenTargetExists, false, ERROR_FILE_NOT_FOUND, "a6"},
      {"a7", "b7", true, FILE_ATTRIBUTE_NORMAL, MoveFlag::OnlyWhenTargetExists, true, 0, "b7"},
      {"a8", "new\\inner\\b8", false, 0, MoveFlag::CreateTargetFolder, true, 0, "new\\inner\\b8"},
      {"a9", "missing\\b9", false, 0, 0, false, ERROR_PATH_NOT_FOUND, "a9"},
      {"a10", "into", false, 0, MoveFlag::TargetIsFolder | MoveFlag::CreateTargetFolder, true, 0, "into\\a10"},
  };
  for (const Case& c : cases) {
    String source = scratch.path(c.source), target = scratch.path(c.target);
    // The content is the source's own name, so reading the landing place tells the moved file from
    // the "old" target and from the other cases.
    ASSERT_TRUE(writeWholeFile(widenAscii(source), c.source));
    if (c.targetExists) {
      ASSERT_TRUE(writeWholeFile(widenAscii(target), "old"));
      ASSERT_TRUE(SetFileAttributesW(widenAscii(target).c_str(), c.targetAttributes));
    }
    SetLastError(0);
    EXPECT_EQ(moveFile(source, c.flags, target), c.result) << c.source;
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error) << c.source;
    }
    // For a refused move the landing place is the source itself, which proves that a failure loses
    // nothing.
    EXPECT_EQ(readWholeFile(widenAscii(scratch.path(c.landed))), c.source) << c.source;
  }
}

// The attempts run from refused to deferred on one source file. This works only because each of
// them leaves the source where it was.
TEST(RebootMove, LockedTargetAndRestart) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  String source = scratch.path("QRTnew.tmp"), target = scratch.path("in use.dll");
  ASSERT_TRUE(writeWholeFile(widenAscii(source), "new"));
  ASSERT_TRUE(writeWholeFile(widenAscii(target), "old"));
  HeldFile held(widenAscii(target));
  ASSERT_TRUE(held.held());
  std::vector<std::wstring> before = pendingRenameStrings();

  EXPECT_FALSE(moveFile(source, 0, target));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(exists(source));

  // FailWhenTargetExists wins over AtRestart: the existing target is noticed now, and the move is
  // not postponed.
  EXPECT_FALSE(moveFile(source, MoveFlag::AtRestart | MoveFlag::FailWhenTargetExists, target));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(moveFile(source, MoveFlag::AtRestart, target));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  // The source has to stay, because the registered entry refers to it by path until the restart.
  EXPECT_TRUE(exists(source));
  std::vector<std::wstring> pairs = gained(before);
  // One move is one pair, so the two refused attempts before it registered nothing.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(lowerWide(strippedPending(pairs[0])), lowerWide(widenAscii(source)));
  // The leading "!" tells the system to replace a target that exists; without it the move at
  // restart would not overwrite the old file.
  EXPECT_EQ(pairs[1].substr(0, 1), L"!");
  EXPECT_EQ(lowerWide(strippedPending(pairs[1])), lowerWide(widenAscii(target)));
}

TEST(RebootTempName, InAFolderWithAndWithoutExtension) {
  ScratchFolder scratch;
  // An empty extension keeps the default ".tmp", which the count of matching files further down
  // relies on.
  String plain = makeTempFileName(scratch.path(), "", TempNameFlag::NoFallback);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(folderOf(plain), scratch.path());
  EXPECT_EQ(fileNameOf(plain).substr(0, 3), "QRT");
  // The name is not merely proposed: the file is created, with no content, which reserves it.
  EXPECT_EQ(readWholeFile(widenAscii(plain)), "");

  for (const char* extension : {"log", ".txt"}) {
    String named = makeTempFileName(scratch.path(), extension);
    ASSERT_FALSE(named.empty()) << extension;
    EXPECT_EQ(folderOf(named), scratch.path());
    // The extension may come with or without its dot: "log" must end in ".log", while ".txt" must
    // not become "..txt".
    String expected = extension[0] == '.' ? extension : String(".") + extension;
    EXPECT_EQ(named.substr(named.size() - expected.size()), expected);
    EXPECT_TRUE(exists(named));
  }
  // The renamed files leave no ".tmp" behind: only the first one is there.
  EXPECT_EQ(filesMatching(scratch.wide(), L"*.tmp").size(), 1u);

  String missing = scratch.path("no such folder");
  // With NoFallback an unusable folder gives an empty name; without the flag, as in the next call,
  // the file is created in some other folder.
  EXPECT_EQ(makeTempFileName(missing, "", TempNameFlag::NoFallback), "");
  String fallback = makeTempFileName(missing);
  ASSERT_FALSE(fallback.empty());
  EXPECT_NE(folderOf(fallback), missing);
  EXPECT_TRUE(exists(fallback));
  // The fallback file lies outside the folder asked for, so the test removes it itself.
  DeleteFileW(widenAscii(fallback).c_str());
}

// Keys are targets and values are sources, with NUL as the target for a deletion. A new entry goes
// directly below the [rename] header, so the entry added second stands first in the file.
TEST(RebootWininit, EntriesInTheFolder) {
  ScratchFolder scratch;
  // The file starts without a [rename] section, so the first call has to append one and leave
  // [boot] as it is.
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\wininit.ini", "[boot]\r\nx=1\r\n"));
  EXPECT_TRUE(addWininitEntryIn(scratch.path(), "C:\\APP\\A.DLL", "C:\\APP\\QRT1.TMP"));
  EXPECT_TRUE(addWininitEntryIn(scratch.path(), "NUL", "C:\\APP\\OLD.TXT"));
  EXPECT_EQ(readWholeFile(scratch.wide() + L"\\wininit.ini"),
            "[boot]\r\nx=1\r\n[rename]\r\nNUL=C:\\APP\\OLD.TXT\r\nC:\\APP\\A.DLL=C:\\APP\\QRT1.TMP");
  // An entry needs both sides; an empty target or an empty source is refused.
  EXPECT_FALSE(addWininitEntryIn(scratch.path(), "", "C:\\APP\\OLD.TXT"));
  EXPECT_FALSE(addWininitEntryIn(scratch.path(), "NUL", ""));

  ScratchFolder fresh;
  // Without an existing wininit.ini the call creates it, and the section header is then the very
  // first line.
  EXPECT_TRUE(addWininitEntryIn(fresh.path(), "NUL", "C:\\X.TXT"));
  EXPECT_EQ(readWholeFile(fresh.wide() + L"\\wininit.ini"), "[rename]\r\nNUL=C:\\X.TXT");
}

// The set of handled files is filled with lower-case paths, while the list and the log keep the
// original spelling.
String lowerAscii(String text) {
  for (char& c : text) c = toLowerAscii(c);
  return text;
}

TEST(RebootPendingCleanup, DropsOperationsOnHandledFiles) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  ScratchFolder scratch;
  // The stale temporary file of a dropped move goes to the recycle bin,
  // which under Wine is the host's trash: the test names one that is gone
  // already, so that no run leaves files there.
  String temporary = scratch.path("QRT1.tmp"), target = scratch.path("Main.exe"), gone = scratch.path("gone.txt");
  std::wstring otherSource = L"\\??\\C:\\elsewhere\\QRT2.tmp", otherTarget = L"!\\??\\C:\\elsewhere\\x.dll";
  // Four pairs: a move onto a handled target, a deletion of a handled file, a move that concerns
  // neither, and a pair of empty strings.
  ASSERT_TRUE(setPendingRenameStrings({L"\\??\\" + widenAscii(temporary), L"!\\??\\" + widenAscii(target),
                                       L"\\??\\" + widenAscii(gone), L"", otherSource, otherTarget, L"", L""}));

  // A move is matched by its target and a deletion by its source, so the temporary file's name is
  // not needed here. "Main.exe" is in the set as "main.exe", which makes the match depend on
  // ignoring case.
  std::unordered_set<String> handled = {lowerAscii(target), lowerAscii(gone)};
  StageLog log;
  dropPendingOperations(handled, &log);
  // One blank line opens the block and each dropped pair adds a line, in list order. The empty
  // pair is dropped too and is logged as a deletion with an empty name.
  EXPECT_EQ(log.memoryText(), "\r\nFile \"" + target + "\" was removed from the list of pending moves.\r\nFile \"" +
                                  gone + "\" was removed from the list of pending deletions.\r\nFile \"\" was removed "
                                  "from the list of pending deletions.\r\n");
  EXPECT_EQ(pendingRenameStrings(), (std::vector<std::wstring>{otherSource, otherTarget}));

  // Nothing left to drop: the value stays as it is, and without a log nothing is written.
  dropPendingOperations(handled, nullptr);
  EXPECT_EQ(pendingRenameStrings(), (std::vector<std::wstring>{otherSource, otherTarget}));
}

TEST(RebootPendingCleanup, WithoutAValueNothingIsCreated) {
  SavedRegistryValue saved(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
  // Removed only after the guard has read it, so the original value still returns at the end.
  saved.remove();
  StageLog log;
  dropPendingOperations({"c:\\x"}, &log);
  EXPECT_TRUE(log.memoryText().empty());
  EXPECT_TRUE(pendingRenameStrings().empty());
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key), ERROR_SUCCESS);
  // pendingRenameStrings() gives the same empty result for a missing value and an empty one, so
  // the registry is asked directly whether the value exists.
  EXPECT_NE(RegQueryValueExA(key, kPendingRenames, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RebootFolderTree, DeletesEverythingBelowAndRefusesRoots) {
  ScratchFolder scratch;
  String root = scratch.path("tree");
  ASSERT_TRUE(CreateDirectoryW(widenAscii(root).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(widenAscii(root + "\\a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(widenAscii(root + "\\a\\b").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(widenAscii(root + "\\empty").c_str(), nullptr));
  ASSERT_TRUE(writeWholeFile(widenAscii(root + "\\top.txt"), "x"));
  ASSERT_TRUE(writeWholeFile(widenAscii(root + "\\a\\b\\deep.txt"), "x"));
  ASSERT_TRUE(writeWholeFile(widenAscii(root + "\\a\\guarded.txt"), "x"));
  // A file with all three attributes sits below the root, so the walk has to get past them with no
  // flags set.
  ASSERT_TRUE(SetFileAttributesW(widenAscii(root + "\\a\\guarded.txt").c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
  // The trailing backslash is part of the test: the same folder must be found and removed with it.
  EXPECT_TRUE(deleteFolderTree(root + "\\", 0));
  EXPECT_FALSE(exists(root));

  // A drive root is refused with and without its backslash, before anything below it is touched.
  EXPECT_FALSE(deleteFolderTree("C:\\", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_FALSE(deleteFolderTree("C:", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  wchar_t windows[MAX_PATH + 1];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
  String windowsFolder = fromWidePath(windows);
  // Upper case and a trailing backslash check that the Windows folder is recognised however it is
  // written. This runs against the real folder of the prefix, so if the refusal stopped working,
  // the call would start deleting it.
  EXPECT_FALSE(deleteFolderTree(upperAscii(windowsFolder) + "\\", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(exists(windowsFolder + "\\system32"));
}

TEST(RebootFolderTree, AFileInUseKeepsTheFolder) {
  ScratchFolder scratch;
  String root = scratch.path("tree");
  ASSERT_TRUE(CreateDirectoryW(widenAscii(root).c_str(), nullptr));
  ASSERT_TRUE(writeWholeFile(widenAscii(root + "\\free.txt"), "x"));
  ASSERT_TRUE(writeWholeFile(widenAscii(root + "\\busy.txt"), "x"));
  // Declared after the scratch folder and therefore released before it, which frees the file by
  // the time the folder object is destroyed.
  HeldFile held(widenAscii(root + "\\busy.txt"));
  ASSERT_TRUE(held.held());
  // One file that cannot be deleted makes the result false but does not stop the walk: free.txt
  // goes whichever of the two is visited first.
  EXPECT_FALSE(deleteFolderTree(root, 0));
  EXPECT_FALSE(exists(root + "\\free.txt"));
  EXPECT_TRUE(exists(root + "\\busy.txt"));
}

}  // namespace
