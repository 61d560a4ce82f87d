// The File object against the real file system.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "lib/fatal.h"
#include "lib/file.h"
#include "lib/path.h"
#include "lib/temp_file.h"
#include "win/scratch_folder.h"

using namespace palisade;
using testsupport::readWholeFile;
using testsupport::ScratchFolder;
using testsupport::widenAscii;
using testsupport::writeWholeFile;

namespace {

// Drives one File object through opening, reading, writing, seeking, copying and closing, and
// checks the outcome from outside with readWholeFile or plain Win32 calls. Most tests first make a
// ScratchFolder and fill a file in it, then compare the number that open returns with the text
// lastError gives for it. An open without share flags keeps other programs out, so a test closes
// the File, or opens it with sharing, before it looks at the disk. The FileModes tests run the
// same steps twice, directly on disk and with the file loaded into memory. Lock and JoinedThread
// supply the other party that the sharing and pipe tests need.
TEST(FileOpen, CreationModesAndPathErrors) {
  ScratchFolder scratch;
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\existing.txt", "old"));
  // The rows run in order in one folder and depend on each other: existing.txt has to keep "old"
  // through three rows before CreateOrTruncate empties it.
  struct Case {
    const char* name;
    uint32_t flags;
    int error;
    const char* contentAfter;  // nullptr: the file must not exist afterwards
  } cases[] = {
      {"missing.txt", OpenFlag::MustExist, 3, nullptr},
      {"existing.txt", OpenFlag::MustExist, 0, "old"},
      {"existing.txt", OpenFlag::MustNotExist, 10, "old"},
      {"new1.txt", OpenFlag::MustNotExist, 0, ""},
      {"new2.txt", OpenFlag::OpenOrCreate, 0, ""},
      {"existing.txt", OpenFlag::OpenOrCreate, 0, "old"},
      {"existing.txt", OpenFlag::CreateOrTruncate, 0, ""},
      {"no-such-folder\\x.txt", OpenFlag::OpenOrCreate, 4, nullptr},
      {"bad<name>.txt", OpenFlag::OpenOrCreate, 2, nullptr},
  };
  for (const Case& c : cases) {
    File file;
    String path = scratch.path(c.name);
    EXPECT_EQ(file.open(path, c.flags), c.error) << c.name;
    EXPECT_EQ(file.isOpen(), c.error == 0) << c.name;
    // A successful open has to leave the error text empty; a failed one gives the text that
    // belongs to its number.
    EXPECT_EQ(file.lastError(), c.error ? fileErrorText(c.error) : "") << c.name;
    // Closing comes before the content check because the open shared nothing. It also runs after a
    // failed open, so close has to accept a File that is not open.
    file.close();
    // An empty string and nullptr mean different things here: "" expects a file of length zero,
    // nullptr expects no file.
    if (c.contentAfter)
      EXPECT_EQ(readWholeFile(widenAscii(path)), c.contentAfter) << c.name;
    else
      EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
  }
  File file;
  // An empty name gets the same number, 2, as the name with forbidden characters in the table.
  EXPECT_EQ(file.open("", OpenFlag::OpenOrCreate), 2);
  EXPECT_EQ(file.lastError(), "The filename is invalid.");
}

// A thread that is joined when its scope ends, also when an assertion leaves
// the test early (a joinable std::thread would end the whole run instead).
// `unblock` first wakes a thread that still waits for a step the test did not
// get to.
class JoinedThread {
 public:
  // The thread starts inside the constructor. Whatever the body or `unblock` captures by reference
  // has to be declared before this object, so that it is destroyed only after the join.
  template <class Body>
  explicit JoinedThread(Body body, std::function<void()> unblock = {})
      : unblock_(std::move(unblock)), thread_(std::move(body)) {}
  // Declaring the copy operations deleted also suppresses the implicit moves, so the thread stays
  // with the scope that joins it.
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  // After an explicit join() the thread is no longer joinable and `unblock` is skipped. The lock
  // test relies on this, since it closes the event that `unblock` would set.
  ~JoinedThread() {
    if (!thread_.joinable()) return;
    // Has to come before the join: a thread still waiting for its step would otherwise keep join
    // from returning.
    if (unblock_) unblock_();
    thread_.join();
  }
  // May be called once; a second call on a std::thread that is already joined throws
  // std::system_error.
  void join() { thread_.join(); }

 private:
  // Members are initialised in the order they are declared, so this one is ready before thread_
  // starts the body.
  std::function<void()> unblock_;
  std::thread thread_;
};

// Holds a file open without sharing, as another program would.
class Lock {
 public:
  // The share mode of 0 does the locking. OPEN_EXISTING needs the file to be there already, and a
  // failure shows only through held(), so tests assert that first.
  explicit Lock(const String& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Lock() { release(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Resetting the handle makes a second call harmless, so the destructor closes nothing after an
  // early release.
  void release() {
    if (held()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

TEST(FileOpen, ALockedFileFailsWithFiveAfterTheRetriesOrAtOnceWithoutThem) {
  ScratchFolder scratch;
  String path = scratch.path("locked.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "data"));
  Lock lock(path);
  ASSERT_TRUE(lock.held());
  // The first value goes through all retries and the second skips them, yet both end in 5. The
  // third shows that offering to share does not help when the holder of the lock shares nothing.
  for (uint32_t extra : {0u, OpenFlag::NoSharingRetry, OpenFlag::NoWrite | OpenFlag::ShareRead}) {
    File file;
    EXPECT_EQ(file.open(path, OpenFlag::MustExist | extra), 5) << extra;
    EXPECT_EQ(file.lastError(), "The file is locked by another application.");
    EXPECT_FALSE(file.isOpen());
  }
}

// The retries outlast a lock that goes away while they run: the lock is let
// go 200 ms after the open starts, inside the 500 ms of sharing retries (and
// inside the 150 ms + retries with RetryOnce). Without the retries the same
// open fails at once, long before the lock goes.
TEST(FileOpen, SharingRetriesOutlastABriefLock) {
  ScratchFolder scratch;
  String path = scratch.path("briefly-locked.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "data"));
  struct Case {
    uint32_t flags;
    int error;
  } cases[] = {
      {OpenFlag::MustExist, 0},
      {OpenFlag::MustExist | OpenFlag::RetryOnce, 0},
      {OpenFlag::MustExist | OpenFlag::NoSharingRetry, 5},
  };
  for (const Case& c : cases) {
    // Each row needs a lock of its own because the releaser lets it go. It stands before the
    // releaser, which uses it from the other thread.
    Lock lock(path);
    ASSERT_TRUE(lock.held());
    // A manual-reset event stays set once signalled, so setting it a second time changes nothing.
    HANDLE starting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    JoinedThread releaser(
        [&] {
          WaitForSingleObject(starting, INFINITE);
          Sleep(200);
          lock.release();
        },
        [&] { SetEvent(starting); });
    File file;
    // Signalled right before the open, so that the 200 ms count from there and not from the start
    // of the thread.
    SetEvent(starting);
    EXPECT_EQ(file.open(path, c.flags), c.error) << c.flags;
    // The thread uses both the event and the lock, so it has to end before the event is closed and
    // the lock is destroyed. In the row without retries the open has long failed by now and this
    // waits for the rest of the 200 ms.
    releaser.join();
    CloseHandle(starting);
  }
}

TEST(FileOpen, ReadOnlyFileOpensForReading) {
  ScratchFolder scratch;
  String path = scratch.path("read-only.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "data"));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  File file;
  // NoWrite is what makes this open possible; the next test shows the same attribute refusing an
  // open that asks for writing.
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite), 0);
  char bytes[4];
  EXPECT_TRUE(file.read(bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "data");
  // A folder is no file: plain access denied.
  EXPECT_EQ(file.open(scratch.path(), OpenFlag::MustExist), 12);
  // A folder gives 12, the plain refusal; 13 is kept for a file whose read-only attribute is the
  // reason.
  EXPECT_EQ(file.lastError(), "Access denied.");
}

TEST(FileOpen, ReadOnlyFileRefusesWritingWithThirteen) {
  ScratchFolder scratch;
  String path = scratch.path("read-only.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "data"));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Asks the system itself whether the attribute blocks writing. Where it does not, open has
  // nothing to report and the test is skipped.
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "this system lets a read-only file be opened for writing (Wine running as root)";
  }
  File file;
  EXPECT_EQ(file.open(path, OpenFlag::MustExist), 13);
  EXPECT_EQ(file.lastError(), "The file's Read-Only attribute is set.");
  // Whatever open does to tell 13 from 12 has to leave the Win32 error of the refused open in
  // place for the caller.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoRead), 13);
}

TEST(FileOpen, TestOnlyClosesAgainAndAppendWritesAtTheEnd) {
  ScratchFolder scratch;
  String path = scratch.path("probe.txt");
  File file;
  EXPECT_EQ(file.open(path, OpenFlag::OpenOrCreate | OpenFlag::TestOnly), 0);
  EXPECT_FALSE(file.isOpen());
  // The path stays readable although the File is closed again; the temporary-file test uses this
  // to find its files after close.
  EXPECT_EQ(file.path(), path);
  EXPECT_EQ(readWholeFile(widenAscii(path)), "");

  ASSERT_TRUE(writeWholeFile(widenAscii(path), "abc"));
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::Append), 0);
  // Append starts at the end of the content: "abc" puts the position at 3, and the three bytes
  // written there give "abcdef".
  EXPECT_EQ(file.position(), 3);
  EXPECT_TRUE(file.write("def", 3));
  file.close();
  EXPECT_EQ(readWholeFile(widenAscii(path)), "abcdef");
}

TEST(FileOpen, ShareFlagsLetOthersIn) {
  ScratchFolder scratch;
  String path = scratch.path("shared.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "data"));
  struct Case {
    uint32_t flags;
    DWORD otherAccess;
    bool otherGetsIn;
  } cases[] = {
      {OpenFlag::MustExist, GENERIC_READ, false},
      {OpenFlag::MustExist | OpenFlag::ShareRead, GENERIC_READ, true},
      {OpenFlag::MustExist | OpenFlag::ShareRead, GENERIC_WRITE, false},
      // A reader that shares reading shares writing too.
      {OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead, GENERIC_WRITE, true},
      // A writer that shares writing shares reading too.
      {OpenFlag::MustExist | OpenFlag::NoRead | OpenFlag::ShareWrite, GENERIC_READ, true},
      {OpenFlag::MustExist | OpenFlag::ShareWrite, GENERIC_READ, false},
  };
  for (const Case& c : cases) {
    File file;
    // NoSharingRetry makes an unexpected conflict fail at once.
    ASSERT_EQ(file.open(path, c.flags | OpenFlag::NoSharingRetry), 0) << c.flags;
    // The second open offers full sharing itself, so a refusal can come only from what the File
    // chose to share.
    HANDLE other = CreateFileA(path.c_str(), c.otherAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other != INVALID_HANDLE_VALUE, c.otherGetsIn) << c.flags;
    // A handle left open would disturb later rows: the reader let in by the fifth row would make
    // the sixth fail, because that one does not share reading.
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
}

// Reads and writes behave the same on disk and in memory.
class FileModes : public testing::TestWithParam<uint32_t> {};

TEST_P(FileModes, ReadPastEndAndReadUpTo) {
  ScratchFolder scratch;
  String path = scratch.path("ten.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "0123456789"));
  File file;
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | GetParam()), 0);
  EXPECT_EQ(file.size(), 10);
  char buffer[16] = {};
  // Four back from the end of ten bytes is offset 6. read wants the full count, so 10 bytes with 4
  // left is a failure.
  ASSERT_TRUE(file.seekFromEnd(-4));
  EXPECT_EQ(file.position(), 6);
  EXPECT_FALSE(file.read(buffer, 10));
  EXPECT_EQ(file.lastError(), "Read past end of file");
  // Sets the position anew, so the test does not depend on where the failed read left it.
  ASSERT_TRUE(file.seekFromEnd(-4));
  // readUpTo takes what is left and returns its count. At the very end that is 0, and then the
  // error text is set as well.
  EXPECT_EQ(file.readUpTo(buffer, 10), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.readUpTo(buffer, 10), 0);
  EXPECT_EQ(file.lastError(), "Read past end of file");

  ASSERT_TRUE(file.seek(2));
  EXPECT_TRUE(file.read(buffer, 3));
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(file.position(), 5);

  EXPECT_EQ(file.readUpTo(buffer, 0), 0);
  EXPECT_EQ(file.lastError(), "Illegal block size 0");
  EXPECT_EQ(file.readUpTo(buffer, -7), 0);
  EXPECT_EQ(file.lastError(), "Illegal block size -7");
  EXPECT_EQ(file.readUpTo(nullptr, 4), 0);
  EXPECT_EQ(file.lastError(), "NULL block pointer");
  EXPECT_EQ(file.position(), 5);  // the refused reads moved nothing
}

TEST_P(FileModes, AccessChecksAndClosedFile) {
  ScratchFolder scratch;
  String path = scratch.path("access.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "abcd"));
  char buffer[4];
  File file;
  // Write-only (a file without read access cannot be loaded into memory).
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoRead), 0);
  EXPECT_FALSE(file.read(buffer, 1));
  EXPECT_EQ(file.lastError(), "Read access denied");
  EXPECT_EQ(file.readUpTo(buffer, 1), 0);
  EXPECT_EQ(file.lastError(), "Read access denied");

  // The File still holds its write-only open, which shared nothing. This open can succeed only if
  // that handle is let go first.
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite | GetParam()), 0);
  EXPECT_FALSE(file.write("x", 1));
  EXPECT_EQ(file.lastError(), "Write access denied");
  // The length is judged before the access: zero bytes succeed even without write access, and -1
  // is reported as a bad size, not as denied access. readUpTo differs, as it refuses a length of
  // 0.
  EXPECT_TRUE(file.write("x", 0));
  EXPECT_FALSE(file.write("x", -1));
  EXPECT_EQ(file.lastError(), "Illegal block size");
  file.close();
  EXPECT_EQ(readWholeFile(widenAscii(path)), "abcd");

  EXPECT_FALSE(file.read(buffer, 1));
  EXPECT_EQ(file.lastError(), "File not open");
  EXPECT_FALSE(file.write("x", 1));
  EXPECT_EQ(file.lastError(), "File not open");
  EXPECT_FALSE(file.seek(0));
  EXPECT_EQ(file.lastError(), "File not open");
  // A closed File answers -1, which cannot be mistaken for an empty file or for the start of one.
  EXPECT_EQ(file.size(), -1);
  EXPECT_EQ(file.position(), -1);
}

TEST_P(FileModes, WritesLandInTheFile) {
  ScratchFolder scratch;
  String path = scratch.path("hello.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "hello world"));
  File file;
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | GetParam()), 0);
  ASSERT_TRUE(file.seek(6));
  // Twelve bytes from offset 6 replace the five of "world" and add seven more, so the size grows
  // from 11 to 18.
  EXPECT_TRUE(file.write("WORLD, again", 12));
  EXPECT_EQ(file.size(), 18);
  EXPECT_EQ(file.position(), 18);
  ASSERT_TRUE(file.seek(0));
  char buffer[18];
  // In the memory mode this read has to see the bytes just written, before they are on the disk.
  ASSERT_TRUE(file.read(buffer, 18));
  EXPECT_EQ(std::string(buffer, 18), "hello WORLD, again");
  file.close();
  EXPECT_EQ(readWholeFile(widenAscii(path)), "hello WORLD, again");
}

// The value 0 adds no flag and gives the mode that works on disk.
INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, FileModes, testing::Values(0u, OpenFlag::LoadIntoMemory));

TEST(FileInMemory, ChangesReachTheDiskOnlyAtClose) {
  ScratchFolder scratch;
  String path = scratch.path("memory.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "0123456789"));
  File file;
  // ShareRead lets readWholeFile look at the disk while the File is still open.
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::LoadIntoMemory | OpenFlag::ShareRead), 0);
  ASSERT_TRUE(file.seekFromEnd(0));
  ASSERT_TRUE(file.write("ABC", 3));
  ASSERT_TRUE(file.seek(12));  // beyond the end: the gap is zero-filled on write
  ASSERT_TRUE(file.write("Z", 1));
  EXPECT_EQ(readWholeFile(widenAscii(path)), "0123456789");
  file.close();
  // Ten digits and "ABC" make 13 bytes, so offset 12 is where the C stood: Z takes its place and
  // the length stays 13.
  EXPECT_EQ(readWholeFile(widenAscii(path)), std::string("0123456789AB", 12) + "Z");

  // An unchanged in-memory file is left as it is, even when the disk
  // changed meanwhile.
  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::LoadIntoMemory | OpenFlag::ShareRead |
                                OpenFlag::ShareWrite),
            0);
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "other"));
  // Nothing was written through the File since it was opened, so close must not put the loaded
  // content back over "other".
  file.close();
  EXPECT_EQ(readWholeFile(widenAscii(path)), "other");
}

TEST(FileInMemory, NegativeSeekIsRefused) {
  ScratchFolder scratch;
  String path = scratch.path("seek.txt");
  ASSERT_TRUE(writeWholeFile(widenAscii(path), "abc"));
  for (uint32_t mode : {0u, OpenFlag::LoadIntoMemory}) {
    File file;
    ASSERT_EQ(file.open(path, OpenFlag::MustExist | mode), 0);
    // Four back from the end of three bytes would be offset -1. The refusal has to leave the
    // position at 0 in both modes.
    EXPECT_FALSE(file.seekFromEnd(-4)) << mode;
    EXPECT_FALSE(file.lastError().empty()) << mode;
    EXPECT_EQ(file.position(), 0) << mode;
  }
}

TEST(FileTemporary, TemporaryModesMakeNewFiles) {
  ScratchFolder scratch;
  String temp = tempFolder();
  ASSERT_FALSE(temp.empty());
  // In the last row some-file.txt does not exist; only the folder part of the given path counts.
  struct Case {
    uint32_t location;
    String given;
    String folder;  // where the file must be
  } cases[] = {
      {OpenFlag::TempInTempFolder, "", temp},
      {OpenFlag::TempInGivenFolder, scratch.path(), scratch.path()},
      {OpenFlag::TempInFolderOfPath, scratch.path("some-file.txt"), scratch.path()},
  };
  for (const Case& c : cases) {
    File file;
    // Must-not-exist would fail on the empty file the system made: the
    // temporary modes create or truncate.
    ASSERT_EQ(file.open(c.given, c.location | OpenFlag::MustNotExist), 0) << c.location;
    String name = fileNameOf(file.path());
    EXPECT_EQ(joinPath(c.folder, name), file.path()) << c.location;
    EXPECT_EQ(name.substr(0, 3), "QRT") << file.path();
    EXPECT_TRUE(file.write("temp", 4));
    file.close();
    EXPECT_EQ(readWholeFile(widenAscii(file.path())), "temp");
    // Not each of these files lies in the scratch folder, so the test deletes them itself.
    DeleteFileA(file.path().c_str());
  }
  File file;
  // The process id keeps test runs that go on at the same time from using the same name in the
  // shared temp folder.
  String name = format("palisade-named-%lu.txt", GetCurrentProcessId());
  ASSERT_EQ(file.open(name, OpenFlag::NameInTempFolder | OpenFlag::CreateOrTruncate), 0);
  EXPECT_EQ(file.path(), joinPath(temp, name));
  file.close();
  EXPECT_NE(GetFileAttributesA(joinPath(temp, name).c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(joinPath(temp, name).c_str());

  // No temporary name can be made in a missing folder.
  EXPECT_NE(file.open(scratch.path("no-such-folder"), OpenFlag::TempInGivenFolder), 0);
  EXPECT_FALSE(file.isOpen());
}

TEST(FileUnicode, PathOutsideTheCodePageCreatedWrittenRead) {
  ScratchFolder scratch;
  // "Япония ā 日本.txt": none of it fits Windows-1252.
  const char* utf8Name = "\xd0\xaf\xd0\xbf\xd0\xbe\xd0\xbd\xd0\xb8\xd1\x8f \xc4\x81 \xe6\x97\xa5\xe6\x9c\xac.txt";
  // The leading bar marks the rest as UTF-8. path() gives it back with the bar, while widePath()
  // holds the plain system path.
  String path = "|" + scratch.path(utf8Name);
  std::u16string wideName = u"\u042f\u043f\u043e\u043d\u0438\u044f \u0101 \u65e5\u672c.txt";
  // wchar_t is 16 bits wide on Windows, so the UTF-16 units can be taken over as they are.
  std::wstring systemPath = scratch.wide() + L"\\" + reinterpret_cast<const wchar_t*>(wideName.c_str());

  File file;
  ASSERT_EQ(file.open(path, OpenFlag::MustNotExist), 0);
  EXPECT_EQ(file.path(), path);
  EXPECT_EQ(file.widePath(), std::u16string(reinterpret_cast<const char16_t*>(systemPath.c_str())));
  EXPECT_TRUE(file.write("unicode", 7));
  file.close();
  EXPECT_EQ(readWholeFile(systemPath), "unicode");

  ASSERT_EQ(file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite), 0);
  char buffer[7];
  ASSERT_TRUE(file.read(buffer, 7));
  EXPECT_EQ(std::string(buffer, 7), "unicode");
  file.close();

  // The same file named in UTF-16 gives the same 8-bit path back.
  std::u16string wide(reinterpret_cast<const char16_t*>(systemPath.c_str()));
  // The String carries raw UTF-16, two bytes for each unit. ASCII characters have a zero byte in
  // it, so the length has to be given; a plain pointer would end at the first zero.
  String wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  ASSERT_EQ(file.open(wideBytes, OpenFlag::MustExist | OpenFlag::WidePath), 0);
  EXPECT_EQ(file.path(), path);
  EXPECT_EQ(file.size(), 7);
}

// A named pipe in message mode keeps every WriteFile as one message, so the
// reader sees the chunks that a write was cut into.
TEST(FileWrite, ThreeMegabytesGoOutAsThreeChunks) {
  std::wstring pipeName = L"\\\\.\\pipe\\palisade-chunks-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 4 << 20, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // Filled by the reader thread without a lock, so it may be looked at only after the join.
  std::vector<DWORD> messages;
  std::string received;
  // Without a writer the reader waits for a client: one that connects and
  // goes at once lets it end.
  JoinedThread reader(
      [&] {
        // The result is not checked: if the client connected before this call, it reports failure
        // although the pipe can be read.
        ConnectNamedPipe(pipe, nullptr);
        // At 4 MB the buffer is larger than the whole 3 MB write. A message that did not fit would
        // make ReadFile return false and end the loop early.
        std::vector<char> buffer(4 << 20);
        DWORD got = 0;
        while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
          messages.push_back(got);
          received.append(buffer.data(), got);
        }
      },
      [&] {
        HANDLE client = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
      });
  std::string data(3 * 1048576, '\0');
  // i * 7 repeats every 256 bytes, and i / 4096 moves the pattern on by one per block: byte 0 is
  // 0, byte 4096 is 1. Neighbouring blocks that were swapped would therefore show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  File file;
  // Copying unit by unit is enough because the pipe name is plain ASCII.
  String name(pipeName.begin(), pipeName.end());
  // The pipe is inbound, so a client may only write; asking for read access too would be refused.
  ASSERT_EQ(file.open(name, OpenFlag::MustExist | OpenFlag::NoRead), 0);
  EXPECT_TRUE(file.write(data.data(), static_cast<int64_t>(data.size())));
  // Closing the writing end makes the reader's ReadFile fail and its loop end. Joining before this
  // would wait forever.
  file.close();
  reader.join();
  CloseHandle(pipe);
  EXPECT_EQ(messages, (std::vector<DWORD>{1048576, 1048576, 1048576}));
  EXPECT_TRUE(received == data);
}

TEST(FileWrite, LargeWriteReadsBackWhole) {
  ScratchFolder scratch;
  String path = scratch.path("large.bin");
  // The five extra bytes leave a short rest after three full chunks of 1048576.
  std::string data(3 * 1048576 + 5, '\0');
  // 251 does not divide the chunk size: the second chunk begins with 149 where the first begins
  // with 0, so chunks in the wrong order would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  File file;
  ASSERT_EQ(file.open(path, OpenFlag::CreateOrTruncate), 0);
  ASSERT_TRUE(file.write(data.data(), static_cast<int64_t>(data.size())));
  EXPECT_EQ(file.size(), static_cast<int64_t>(data.size()));
  file.close();
  EXPECT_TRUE(readWholeFile(widenAscii(path)) == data);
}

TEST(FileCopyRange, CopiesAcrossBlocks) {
  ScratchFolder scratch;
  std::string data(10000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
  ASSERT_TRUE(writeWholeFile(scratch.wide() + L"\\source.bin", data));
  File source, target;
  ASSERT_EQ(source.open(scratch.path("source.bin"), OpenFlag::MustExist | OpenFlag::NoWrite), 0);
  ASSERT_EQ(target.open(scratch.path("target.bin"), OpenFlag::CreateOrTruncate), 0);
  ASSERT_TRUE(target.write("head", 4));
  // Takes 9000 bytes from offset 100 of the source and writes them at the target's position,
  // behind "head", which makes 9004 bytes.
  EXPECT_TRUE(target.copyRange(source, 100, 9000));
  // 9000 + 2000 goes past the 10000 bytes of the source. The error is reported by the target, on
  // which copyRange was called.
  EXPECT_FALSE(target.copyRange(source, 9000, 2000));
  EXPECT_EQ(target.lastError(), "Read past end of file");
  target.close();
  std::string copied = readWholeFile(scratch.wide() + L"\\target.bin");
  // At least, not exactly: the failed copy may have added bytes before it met the end, so only the
  // first 9004 are compared.
  ASSERT_GE(copied.size(), 9004u);
  EXPECT_TRUE(copied.substr(0, 9004) == "head" + data.substr(100, 9000));
}

// Runs in the child process of the death test, where the parent sees only stderr and the exit
// code. The comparison is therefore printed as a marker, and an unexpected text is printed whole
// so that the failure shows it.
void expectRequiredOpenText(const String& text) {
  std::fprintf(stderr, "%s", text == "Failed to open required file:\r\nC:\\no-such-folder-palisade\\x.txt\r\n\r\n"
                                     "The directory does not exist."
                                 ? "[fatal text as expected]"
                                 : ("[unexpected fatal text: " + text + "]").c_str());
  std::fflush(stderr);
}

// The callback is set inside the statement, so it applies to the child only. An open that merely
// returned its error would let the statement finish without an exit, and the test would fail.
TEST(FileOpenDeathTest, RequiredOpenFailureIsAFatalStop) {
  EXPECT_EXIT(
      {
        setFatalCallback(expectRequiredOpenText);
        File file;
        file.open("C:\\no-such-folder-palisade\\x.txt", OpenFlag::MustExist | OpenFlag::Required);
      },
      testing::ExitedWithCode(1), "fatal text as expected");
}

}  // namespace
