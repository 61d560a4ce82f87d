// Folders, file operations by path and finding files, against the real file
// system.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/file_times.h"
#include "lib/find_files.h"
#include "lib/folders.h"
#include "lib/path.h"
#include "lib/temp_file.h"
#include "win/deferred_deletion_guard.h"
#include "win/scratch_folder.h"

using namespace palisade;
using testsupport::readWholeFile;
using testsupport::SavedDeferredDeletion;
using testsupport::ScratchFolder;
using testsupport::widenAscii;
using testsupport::writeWholeFile;

namespace {

// Exercises the library's folder, file, file-time and search calls on real files, mostly inside a
// ScratchFolder, and checks many results by a second route such as plain Win32 attribute calls or
// readWholeFile. Where a failure's reason matters, GetLastError is read straight after the failing
// call, because another system call in between could replace the code. Paths go to the library as
// String, while the helpers that write and read files take wide paths. The last test repeats the
// main operations on names that the ANSI code page cannot hold.
bool existsAsFolder(const String& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a missing path must
  // be ruled out before that bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring currentFolder() {
  wchar_t buffer[MAX_PATH + 1];
  GetCurrentDirectoryW(MAX_PATH + 1, buffer);
  return buffer;
}

TEST(Folders, FolderExistsLeavesTheCurrentFolderAlone) {
  ScratchFolder scratch;
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\file.txt", "x"));
  // The current folder belongs to the whole process. A check that worked by changing into the
  // folder would alter how relative paths resolve everywhere else.
  std::wstring before = currentFolder();
  EXPECT_TRUE(folderExists(scratch.path()));
  EXPECT_TRUE(folderExists(scratch.path() + "\\"));
  // The file exists under this name, so mere existence is not enough for true.
  EXPECT_FALSE(folderExists(scratch.path("file.txt")));
  EXPECT_FALSE(folderExists(scratch.path("missing")));
  EXPECT_FALSE(folderExists(""));
  EXPECT_EQ(currentFolder(), before);
}

TEST(Folders, CreateFolderMakesTheMissingParents) {
  ScratchFolder scratch;
  String deepest = scratch.path("A\\B\\C");
  // A folder can only be made inside an existing one, so all three existing
  // afterwards means A, A\B and A\B\C were made in that order.
  EXPECT_TRUE(createFolder(deepest));
  EXPECT_TRUE(existsAsFolder(scratch.path("A")));
  EXPECT_TRUE(existsAsFolder(scratch.path("A\\B")));
  EXPECT_TRUE(existsAsFolder(deepest));
  EXPECT_TRUE(createFolder(deepest));  // an existing folder is success
  // The trailing backslash must not count as a further, nameless folder below E.
  EXPECT_TRUE(createFolder(scratch.path("D\\E\\")));
  EXPECT_TRUE(existsAsFolder(scratch.path("D\\E")));
}

TEST(Folders, CreateFolderFailures) {
  ScratchFolder scratch;
  EXPECT_FALSE(createFolder(""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\taken", "a file, not a folder"));
  // The name is occupied by a file, so the rule that an existing folder is success does not apply.
  EXPECT_FALSE(createFolder(scratch.path("taken")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The parent's error is the reason, not the "path not found" of the
  // folder below it.
  EXPECT_FALSE(createFolder(scratch.path("taken\\below")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // An empty result means that no such folder was found. The skip ends the test here, after the
  // checks above have already run.
  const String denied = testsupport::folderThatRefusesNewFolders();
  if (denied.empty()) GTEST_SKIP() << "no folder here refuses new folders (Wine's Z: drive with Linux's /sys)";
  // In the second path the parent is missing too, so creation stops at "Palisade Made" and that
  // refusal has to come back, not an error about "below" or "deepest".
  for (const String& folder : {denied + "\\Palisade Made", denied + "\\Palisade Made\\below\\deepest"}) {
    // Cleared so that the expected code cannot be left over from the previous round.
    SetLastError(0);
    EXPECT_FALSE(createFolder(folder)) << folder;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << folder;
  }
}

TEST(Folders, RemoveFolder) {
  ScratchFolder scratch;
  // A drive root is refused in short spellings too. The leading bar, which UnicodePaths below puts
  // before UTF-8 paths, must not hide the root from the check.
  for (const char* root : {"C:\\", "C:", "C", "|C:\\"}) {
    SetLastError(0);
    EXPECT_FALSE(removeFolder(root)) << root;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME)) << root;
  }
  ASSERT_TRUE(createFolder(scratch.path("full\\inner")));
  EXPECT_FALSE(removeFolder(scratch.path("full")));  // not empty
  EXPECT_TRUE(existsAsFolder(scratch.path("full")));
  // Only the last folder of the path goes, and a trailing backslash is accepted; "full" stays.
  EXPECT_TRUE(removeFolder(scratch.path("full\\inner\\")));
  EXPECT_FALSE(existsAsFolder(scratch.path("full\\inner")));
  EXPECT_FALSE(removeFolder(scratch.path("missing")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FileOps, DeleteClearsReadOnlyUnlessAsked) {
  ScratchFolder scratch;
  String path = scratch.path("read-only.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "x"));
  ASSERT_TRUE(setFileAttributes(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // The mask leaves out other bits, such as the archive bit, which the file system may set by
  // itself.
  EXPECT_EQ(fileAttributes(path) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<uint32_t>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // With KeepAttributes the read-only bit stays on, and Windows refuses to delete a read-only
  // file. The next deletion, without the flag, succeeds on the same file because the bit is
  // cleared first.
  EXPECT_FALSE(deleteFile(path, DeleteFlag::KeepAttributes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(deleteFile(path, 0));
  EXPECT_EQ(fileAttributes(path), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(deleteFile(path, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileOps, DeferredDeletionNeedsTheRestartLayer) {
  ScratchFolder scratch;
  String path = scratch.path("stays.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "x"));
  // The runs below see the file layer without a restart layer, whatever
  // other tests of this process have installed.
  SavedDeferredDeletion before;
  setDeferredDeletion(nullptr);
  // Each flag alone depends on the installed handler. Without one the call fails and leaves the
  // file in place instead of deleting it at once.
  for (uint32_t flag : {DeleteFlag::AtRestart, DeleteFlag::RestartOnFailure, DeleteFlag::OnlyWhenEmpty}) {
    EXPECT_FALSE(deleteFile(path, flag)) << flag;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << flag;
    EXPECT_NE(fileAttributes(path), INVALID_FILE_ATTRIBUTES) << flag;
  }
  // Static, so the lambda can write to it without a capture and stays convertible to a plain
  // function pointer.
  static uint32_t seenFlags;
  setDeferredDeletion([](const String&, uint32_t flags) {
    seenFlags = flags;
    return true;
  });
  // The handler receives the flags unchanged, including KeepAttributes, which it would have to
  // honour itself.
  EXPECT_TRUE(deleteFile(path, DeleteFlag::AtRestart | DeleteFlag::KeepAttributes));
  EXPECT_EQ(seenFlags, DeleteFlag::AtRestart | DeleteFlag::KeepAttributes);
}

TEST(FileOps, CopyFile) {
  ScratchFolder scratch;
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\a.txt", "content"));
  EXPECT_TRUE(copyFile(scratch.path("a.txt"), scratch.path("b.txt"), true));
  EXPECT_EQ(readWholeFile(scratch.wide() + L"\\b.txt"), "content");
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\c.txt", "other"));
  // The last argument, true, forbids overwriting: c.txt keeps "other". The same copy with false
  // replaces it.
  EXPECT_FALSE(copyFile(scratch.path("a.txt"), scratch.path("c.txt"), true));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(readWholeFile(scratch.wide() + L"\\c.txt"), "other");
  EXPECT_TRUE(copyFile(scratch.path("a.txt"), scratch.path("c.txt"), false));
  EXPECT_EQ(readWholeFile(scratch.wide() + L"\\c.txt"), "content");
}

TEST(FileOps, TempFileNameAndShortName) {
  ScratchFolder scratch;
  String name = tempFileName(scratch.path());
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(folderOf(name), scratch.path());
  // Only the three-letter prefix is fixed; the system chooses the rest of the name.
  EXPECT_EQ(fileNameOf(name).substr(0, 3), "QRT");
  EXPECT_EQ(readWholeFile(widenAscii(name)), "");  // the system made the empty file
  // An empty folder argument selects the temp folder.
  String inTemp = tempFileName("");
  ASSERT_FALSE(inTemp.empty());
  EXPECT_EQ(joinPath(tempFolder(), fileNameOf(inTemp)), inTemp);
  // This file lies outside the scratch folder, so the test deletes it itself.
  DeleteFileA(inTemp.c_str());
  EXPECT_EQ(tempFileName(scratch.path("missing")), "");

  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\a rather long file name.text", "long"));
  String shortName = shortPathName(scratch.path("a rather long file name.text"));
  EXPECT_EQ(readWholeFile(widenAscii(shortName)), "long");
  // A short name has at most 8 characters, a dot and 3 more, which makes 12.
  EXPECT_LE(fileNameOf(shortName).size(), 12u) << shortName;
  // A file that does not exist has no short name, so the path comes back unchanged.
  EXPECT_EQ(shortPathName(scratch.path("missing.txt")), scratch.path("missing.txt"));
}

TEST(FileTimes, SetReadAndConvert) {
  ScratchFolder scratch;
  String path = scratch.path("timed.txt");
  FileTime written = 0;
  ASSERT_TRUE(dateTimeToFileTime({2001, 2, 3, 4, 5, 6}, written));
  File file;
  ASSERT_EQ(file.open(path, OpenFlag::CreateOrTruncate), 0);
  // The write time is the third one; null stands for the times that are not to be set.
  ASSERT_TRUE(setFileTimes(file, nullptr, nullptr, &written));
  // Closed and opened again, so the time is read through a new handle.
  file.close();
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite), 0);
  FileTime read = 0;
  ASSERT_TRUE(fileTimes(file, nullptr, nullptr, &read));
  EXPECT_EQ(read, written);
  DateTime back;
  ASSERT_TRUE(fileTimeToDateTime(read, back));
  EXPECT_EQ((std::vector<int>{back.year, back.month, back.day, back.hour, back.minute, back.second}),
            (std::vector<int>{2001, 2, 3, 4, 5, 6}));
  // The local value depends on the machine's time zone, so only the round trip back to UTC is
  // compared.
  FileTime local = 0, utc = 0;
  ASSERT_TRUE(fileTimeToLocal(written, local));
  ASSERT_TRUE(localToFileTime(local, utc));
  EXPECT_EQ(utc, written);
  file.close();
  // A closed File has no handle to ask, so the call must fail.
  EXPECT_FALSE(fileTimes(file, nullptr, nullptr, &read));
  EXPECT_FALSE(dateTimeToFileTime({2001, 13, 1, 0, 0, 0}, written));
}

std::vector<String> namesOf(const std::vector<FoundFile>& found) {
  std::vector<String> names;
  for (const FoundFile& entry : found) names.push_back(entry.name);
  // The order in which a search returns entries depends on the file system, so names are sorted
  // before comparing.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FindFiles, PatternsAndFilter) {
  ScratchFolder scratch;
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\a.txt", "aaa"));
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\b.log", "b"));
  ASSERT_TRUE(createFolder(scratch.path("sub")));

  std::vector<FoundFile> found;
  ASSERT_TRUE(findFiles(scratch.path("*"), found));
  // The exact list also shows that the "." and ".." entries are left out.
  EXPECT_EQ(namesOf(found), (std::vector<String>{"a.txt", "b.log", "sub"}));
  for (const FoundFile& entry : found) {
    EXPECT_EQ(entry.path, scratch.path(entry.name.c_str()));
    EXPECT_EQ(entry.isFolder(), entry.name == "sub");
    if (entry.name == "a.txt") {
      EXPECT_EQ(entry.size, 3u);
    }
  }

  found.clear();
  ASSERT_TRUE(findFiles(scratch.path("*.txt"), found));
  EXPECT_EQ(namesOf(found), (std::vector<String>{"a.txt"}));

  found.clear();
  // Skip drops one entry and lets the search go on, unlike Stop below.
  ASSERT_TRUE(findFiles(scratch.path("*"), found, [](const FoundFile& entry) {
    return entry.isFolder() ? FindAnswer::Skip : FindAnswer::Accept;
  }));
  EXPECT_EQ(namesOf(found), (std::vector<String>{"a.txt", "b.log"}));

  found.clear();
  int seen = 0;
  // Three entries match. The first is accepted, the second answers Stop and is not added, and the
  // third is not offered: one result, two calls.
  EXPECT_FALSE(findFiles(scratch.path("*"), found, [&](const FoundFile&) {
    return ++seen == 2 ? FindAnswer::Stop : FindAnswer::Accept;
  }));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REQUEST_ABORTED));
  EXPECT_EQ(found.size(), 1u);
  EXPECT_EQ(seen, 2);

  found.clear();
  // No match in an existing folder is success with an empty list, whereas a missing folder is a
  // failure.
  EXPECT_TRUE(findFiles(scratch.path("*.none"), found));
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(findFiles(scratch.path("missing\\*"), found));
  EXPECT_TRUE(found.empty());
}

TEST(UnicodePaths, FolderAndFileOutsideTheCodePage) {
  ScratchFolder scratch;
  // Folder "Ωμέγα ā", file "日本.txt": neither fits Windows-1252.
  String folder = "|" + scratch.path("\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xc4\x81");
  // The bar stands only at the very front of a path; parts appended later are UTF-8 without a bar
  // of their own.
  String path = folder + "\\\xe6\x97\xa5\xe6\x9c\xac.txt";
  ASSERT_TRUE(createFolder(folder));
  EXPECT_TRUE(folderExists(folder));

  File file;
  ASSERT_EQ(file.open(path, OpenFlag::MustNotExist), 0);
  ASSERT_TRUE(file.write("unicode", 7));
  file.close();
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite), 0);
  // Seven bytes are read into eight zeroed ones, which leaves the terminator that the string
  // comparison needs.
  char buffer[8] = {};
  EXPECT_TRUE(file.read(buffer, 7));
  EXPECT_STREQ(buffer, "unicode");
  file.close();

  std::vector<FoundFile> found;
  ASSERT_TRUE(findFiles(folder + "\\*", found));
  ASSERT_EQ(found.size(), 1u);
  // A found name carries its own bar, so it can be used as a path on its own; in the full path the
  // bar is at the front only.
  EXPECT_EQ(found[0].name, "|\xe6\x97\xa5\xe6\x9c\xac.txt");
  EXPECT_EQ(found[0].path, path);
  EXPECT_EQ(found[0].size, 7u);

  String copy = folder + "\\copy.txt";
  EXPECT_TRUE(copyFile(path, copy, true));
  EXPECT_TRUE(setFileAttributes(copy, FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(fileAttributes(copy) & FILE_ATTRIBUTE_READONLY);
  // Called without flags, deletion also has to clear the read-only bit set above.
  EXPECT_TRUE(deleteFile(copy));
  String shortName = shortPathName(path);
  // Whether a short form exists depends on the volume, so the text itself is not compared.
  EXPECT_FALSE(shortName.empty());

  EXPECT_TRUE(deleteFile(path));
  EXPECT_EQ(fileAttributes(path), INVALID_FILE_ATTRIBUTES);
  found.clear();
  ASSERT_TRUE(findFiles(folder + "\\*", found));
  EXPECT_TRUE(found.empty());
  // Succeeds only because both files are gone; a folder with content is refused.
  EXPECT_TRUE(removeFolder(folder));
  EXPECT_FALSE(folderExists(folder));
}

}  // namespace
