// Large files written as the archive decodes them: the file stage over
// records whose data is streamed (from memory and from a real file), and the
// streamed writer's failures: a write that fails midway, a damaged source, a
// read-only target, a locked one, a read-back that differs. Whatever fails,
// the target keeps what it held and no partial file is left beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/stages.h"
#include "lib/file.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "payload/archive.h"
#include "payload/corrupt.h"
#include "payload/english_strings.h"
#include "payload/payload.h"
#include "payload/payload_win.h"
#include "reboot/pending.h"
#include "state/install_state.h"
#include "ui/progress.h"
#include "win/registry_guard.h"
#include "win/scratch_folder.h"

namespace palisade {
namespace {

using testsupport::readWholeFile;
using testsupport::SavedRegistryValue;
using testsupport::ScratchFolder;
using testsupport::widenAscii;
using testsupport::writeWholeFile;

constexpr uint64_t kCompressed = uint64_t{1} << 5;
constexpr uint64_t kVerifyWritten = uint64_t{1} << 18;
constexpr uint64_t kClearAttributes = uint64_t{1} << 19;
constexpr uint64_t kDetailedLog = uint64_t{1} << 20;
constexpr uint64_t kVerifyBlocks = uint64_t{1} << 32;
constexpr uint64_t kRestartNeeded = uint64_t{1} << 14;
constexpr DateTime kMiddle{2010, 6, 15, 12, 30, 0};

String pattern(size_t n, uint32_t seed) {
  String out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 16);
  }
  return out;
}

// The names in `folder`, "." and ".." left out.
std::vector<String> namesIn(const String& folder) {
  std::vector<String> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    String name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

DateTime timeOf(const String& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  SYSTEMTIME system{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToSystemTime(&data.ftLastWriteTime, &system))
    return {};
  return {system.wYear, system.wMonth, system.wDay, system.wHour, system.wMinute, system.wSecond};
}

class StreamedFiles : public testing::Test {
 protected:
  void SetUp() override {
    state_.installationFolder = scratch_.path("App");
    state_.uninstallDataFolder = scratch_.path("App");
    state_.setup.sharedFolder = scratch_.path("Shared");
    state_.setup.languages = englishLanguageTable();
    CreateDirectoryA(state_.installationFolder.c_str(), nullptr);
    CreateDirectoryA(state_.setup.sharedFolder.c_str(), nullptr);
  }

  String app(const char* name) const { return joinPath(state_.installationFolder, name); }
  String writeFailed() const { return englishString(31); }

  ScratchFolder scratch_;
  InstallState state_;
};

// ---------------------------------------------------------------- the stage

struct Entry {
  FileRecord fields;
  String content;
};

Entry entry(int32_t kind, const char* name, String content, int32_t attributes = -1,
            const DateTime& time = DateTime()) {
  Entry e;
  e.fields.kind = kind;
  e.fields.name = name;
  e.fields.attributes = attributes;
  e.fields.modificationTime = time;
  e.content = std::move(content);
  return e;
}

TEST_F(StreamedFiles, MultiBlockRecordsLandWholeFromMemoryAndFromAFile) {
  // Data above 4 KiB is streamed; the blocks hold 1 KiB, so a large record
  // spans dozens of them. The same archive read in place and from a file.
  const String big = pattern(50000, 1);
  const String other = pattern(30001, 2);
  struct Layout {
    const char* name;
    bool compressed;
    bool fromFile;
  } layouts[] = {{"stored, in place", false, false},
                 {"stored, from a file", false, true},
                 {"compressed, in place", true, false},
                 {"compressed, from a file", true, true}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    InstallState& state = state_;
    state = InstallState();
    SetUp();
    state.setupFlags = kVerifyBlocks | kVerifyWritten | kDetailedLog | (layout.compressed ? kCompressed : 0);
    // An earlier, good copy that the new one replaces.
    ASSERT_TRUE(writeWholeFile(widenAscii(app("big.bin")), "the earlier copy"));

    std::vector<Entry> entries = {
        entry(0, "big.bin", big, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, kMiddle),
        entry(0, "small.txt", "held whole"),
        entry(0, "sub\\other.bin", other),
    };
    ArchiveWriter writer({layout.compressed, 1, 1024});
    String error;
    for (const Entry& e : entries) ASSERT_TRUE(writer.add(e.fields, e.content, error)) << error;
    ArchiveImage image;
    ASSERT_TRUE(writer.finish(image, error)) << error;
    state.fileCount = int32_t(entries.size());
    state.fileSizes = image.fileSizes;

    const String archivePath = scratch_.path("archive.bin");
    ASSERT_TRUE(writeWholeFile(widenAscii(archivePath), image.bytes));
    File archiveFile;
    ASSERT_EQ(archiveFile.open(archivePath, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead), 0);
    FileSource fileSource(archiveFile);
    MemorySource memorySource(image.bytes);
    ArchiveSession session;
    session.reader.emplace(layout.fromFile ? static_cast<ByteSource&>(fileSource) : memorySource, image.fileSizes,
                           layout.compressed, true);
    session.reader->setHeldDataLimit(4096);
    installFiles(state, session);
    EXPECT_EQ(session.reader->close(), 0);
    EXPECT_GT(session.reader->blocksRead(), 70);
    archiveFile.close();
    DeleteFileA(archivePath.c_str());

    EXPECT_EQ(state.failureSummary, "");
    EXPECT_TRUE(readWholeFile(widenAscii(app("big.bin"))) == big);
    EXPECT_EQ(timeOf(app("big.bin")), kMiddle);
    EXPECT_EQ(GetFileAttributesA(app("big.bin").c_str()) & 0x1127u,
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(readWholeFile(widenAscii(app("small.txt"))), "held whole");
    EXPECT_TRUE(readWholeFile(widenAscii(app("sub\\other.bin"))) == other);
    // Nothing but the files themselves: no staged file stays behind.
    EXPECT_EQ(namesIn(state.installationFolder), (std::vector<String>{"big.bin", "small.txt", "sub"}));
    EXPECT_EQ(namesIn(app("sub")), std::vector<String>{"other.bin"});
    EXPECT_EQ(state.uninstall.removalList.text(),
              app("big.bin") + "\r\n" + app("small.txt") + "\r\n~" + app("sub") + "\r\n" + app("sub\\other.bin") + "\r\n");
    EXPECT_NE(state.stageLog.text().find("big.bin >>> " + app("big.bin") + "\r\n"), String::npos) << state.stageLog.text();
    EXPECT_EQ(state.writtenFiles.size(), 3u);
    SetFileAttributesA(app("big.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    ScratchFolder::removeTree(widenAscii(state.installationFolder));
    ScratchFolder::removeTree(widenAscii(state.setup.sharedFolder));
  }
}

// A file held open without sharing by the test, so it can be neither written
// nor replaced.
class HeldFile {
 public:
  explicit HeldFile(const String& path) {
    handle_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST_F(StreamedFiles, ALockedTargetIsReplacedAtRestartByTheNewFile) {
  SavedRegistryValue pending(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                             "PendingFileRenameOperations");
  state_.setupFlags = kCompressed | kVerifyBlocks;
  const String target = joinPath(state_.setup.sharedFolder, "busy.dll");
  ASSERT_TRUE(writeWholeFile(widenAscii(target), "old"));
  const String data = pattern(40000, 3);
  ArchiveWriter writer({true, 1, 1024});
  String error;
  ASSERT_TRUE(writer.add(entry(1, "busy.dll", "").fields, data, error)) << error;
  ArchiveImage image;
  ASSERT_TRUE(writer.finish(image, error)) << error;
  state_.fileCount = 1;
  state_.fileSizes = image.fileSizes;
  ArchiveSession session;
  session.reader.emplace(image.bytes, image.fileSizes, true, true);
  session.reader->setHeldDataLimit(4096);
  {
    HeldFile hold(target);
    ASSERT_TRUE(hold.held());
    installFiles(state_, session);
  }
  EXPECT_EQ(session.reader->close(), 0);
  EXPECT_EQ(state_.failureSummary, "");
  const String log = state_.stageLog.text();
  EXPECT_NE(log.find("\"" + target + "\" was successfully registered for replacement."), String::npos) << log;
  EXPECT_TRUE(state_.setupFlags & kRestartNeeded);
  EXPECT_EQ(readWholeFile(widenAscii(target)), "old");
  // The replacement named in the log is the new file, whole.
  const String marker = "Temporary file is \"";
  const size_t at = log.find(marker);
  ASSERT_NE(at, String::npos) << log;
  const String temporary = log.substr(at + marker.size(), log.find('"', at + marker.size()) - at - marker.size());
  EXPECT_EQ(folderOf(temporary), state_.setup.sharedFolder);
  EXPECT_TRUE(readWholeFile(widenAscii(temporary)) == data);
  DeleteFileA(temporary.c_str());
}

// ---------------------------------------------------------------- the writer

// Pieces of a file of `count` x `pieceBytes`; the source answers `failWith`
// instead of the piece numbered `failAt` (from 0), when given.
struct Pieces {
  Pieces(int count, size_t pieceBytes) : bytes(pattern(size_t(count) * pieceBytes, 7)), pieceBytes(pieceBytes) {}
  PieceSource source() {
    return [this](std::string_view& piece) {
      piece = {};
      if (calls++ == failAt) return failWith;
      if (given < bytes.size()) {
        piece = std::string_view(bytes).substr(given, pieceBytes);
        given += piece.size();
      } else {
        ended = true;
      }
      return 0;
    };
  }
  String bytes;
  size_t pieceBytes;
  size_t given = 0;
  int calls = 0;
  int failAt = -1;
  int failWith = 0;
  bool ended = false;
};

TEST_F(StreamedFiles, AWriteFailingMidwayLeavesTheTargetAsItWas) {
  // The fourth piece is written half, then the disk is full: the earlier
  // good copy stays, the partial file is gone, and the rest of the data is
  // still taken (the archive checks it as it goes).
  struct Case {
    bool restartAllowed;
    String tail;  // what the report says after the error text
  } cases[] = {
      {false, ""},
      {true, "Failed to register '" + app("data.bin") +
                 "' for replacement because no temporary file could be created.\r\n" +
                 systemErrorText(ERROR_DISK_FULL) + "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restartAllowed ? "restart allowed" : "no restart");
    state_.failureSummary.clear();
    const String target = app("data.bin");
    ASSERT_TRUE(writeWholeFile(widenAscii(target), "the good copy"));
    Pieces pieces(10, 10000);
    int writes = 0;
    const PieceWriter fullDisk = [&writes](File& file, std::string_view piece) {
      if (++writes < 4) return file.write(piece.data(), int64_t(piece.size()));
      file.write(piece.data(), int64_t(piece.size() / 2));
      SetLastError(ERROR_DISK_FULL);
      return false;
    };
    bool replaced = true;
    int sourceCode = -1;
    EXPECT_FALSE(writeStreamedFile(state_, target, 100000, pieces.source(), kMiddle, -1, c.restartAllowed, replaced,
                                   sourceCode, fullDisk));
    EXPECT_EQ(sourceCode, 0);
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(pieces.ended) << "the rest of the data was not taken";
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(readWholeFile(widenAscii(target)), "the good copy");
    EXPECT_EQ(namesIn(state_.installationFolder), std::vector<String>{"data.bin"});
    EXPECT_EQ(state_.failureSummary, "\r\n" + writeFailed() + " " + target + "\r\n" +
                                         systemErrorText(ERROR_DISK_FULL) + "\r\n\r\n" + c.tail);
    EXPECT_FALSE(state_.setupFlags & kRestartNeeded);
  }
}

TEST_F(StreamedFiles, ADamagedSourceEndsTheWriteWithItsCode) {
  const String target = app("data.bin");
  ASSERT_TRUE(writeWholeFile(widenAscii(target), "the good copy"));
  Pieces pieces(10, 10000);
  pieces.failAt = 9;  // after nine good pieces, as a checksum after the last block would
  pieces.failWith = Corrupt::FileChecksum;
  bool replaced = false;
  int sourceCode = 0;
  EXPECT_FALSE(writeStreamedFile(state_, target, 100000, pieces.source(), kMiddle, -1, true, replaced, sourceCode));
  EXPECT_EQ(sourceCode, Corrupt::FileChecksum);
  EXPECT_EQ(readWholeFile(widenAscii(target)), "the good copy");
  EXPECT_EQ(namesIn(state_.installationFolder), std::vector<String>{"data.bin"});
  EXPECT_EQ(state_.failureSummary, "");  // the caller stops the run with the code
}

TEST_F(StreamedFiles, AReadOnlyTargetIsReplacedOnlyWhenItsAttributesMayBeCleared) {
  struct Case {
    const char* name;
    uint64_t flags;
    bool replaced;
  } cases[] = {{"attributes cleared on failure", kClearAttributes, true}, {"attributes kept", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.setupFlags = c.flags;
    state_.failureSummary.clear();
    const String target = app("data.bin");
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(writeWholeFile(widenAscii(target), "the good copy"));
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    Pieces pieces(3, 5000);
    bool replaced = false;
    int sourceCode = 0;
    EXPECT_EQ(writeStreamedFile(state_, target, 15000, pieces.source(), DateTime(), FILE_ATTRIBUTE_ARCHIVE, false,
                                replaced, sourceCode),
              c.replaced);
    EXPECT_EQ(readWholeFile(widenAscii(target)) == pieces.bytes, c.replaced);
    EXPECT_EQ(namesIn(state_.installationFolder), std::vector<String>{"data.bin"});
    if (c.replaced) {
      EXPECT_EQ(state_.failureSummary, "");
      EXPECT_EQ(GetFileAttributesA(target.c_str()) & 0x1127u, DWORD(FILE_ATTRIBUTE_ARCHIVE));
    } else {
      EXPECT_EQ(readWholeFile(widenAscii(target)), "the good copy");
      EXPECT_EQ(state_.failureSummary.rfind("\r\n" + writeFailed() + " " + target + "\r\n", 0), 0u)
          << state_.failureSummary;
    }
  }
  SetFileAttributesA(app("data.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(StreamedFiles, AReadBackThatDiffersKeepsTheTarget) {
  // What reaches the disk is not what was given: the read-back finds it
  // before the new file replaces anything.
  state_.setupFlags = kVerifyWritten;
  const String target = app("data.bin");
  ASSERT_TRUE(writeWholeFile(widenAscii(target), "the good copy"));
  Pieces pieces(4, 5000);
  // Two words of the second piece trade places: a change that an additive
  // sum of the words cannot see.
  ASSERT_NE(pieces.bytes.substr(5000, 4), pieces.bytes.substr(5004, 4));
  int written = 0;
  const PieceWriter swapping = [&written](File& file, std::string_view piece) {
    String changed(piece);
    if (written++ == 1) std::swap_ranges(changed.begin(), changed.begin() + 4, changed.begin() + 4);
    return file.write(changed.data(), int64_t(changed.size()));
  };
  bool replaced = false;
  int sourceCode = 0;
  EXPECT_FALSE(writeStreamedFile(state_, target, 20000, pieces.source(), DateTime(), -1, true, replaced, sourceCode,
                                 swapping));
  EXPECT_EQ(readWholeFile(widenAscii(target)), "the good copy");
  EXPECT_EQ(namesIn(state_.installationFolder), std::vector<String>{"data.bin"});
  EXPECT_EQ(state_.failureSummary, writeFailed() + " " + target + "\r\n\r\n\r\n");
}

TEST(StreamedFileDeathTest, AnExitInTheMiddleOfAFileLeavesNoPartialFile) {
  // The user cancels while a large file is being written: the progress page
  // serves its messages as the blocks are read, so the installer exits from
  // inside the write. The earlier copy stays and the new file's beginning is
  // not left beside it. The folder has a fixed name: the exit happens in a
  // child process, which must find the same one.
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring folder = std::wstring(temp) + L"palisade-cancelled-write";
  ScratchFolder::removeTree(folder);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const String target = String(folder.begin(), folder.end()) + "\\data.bin";
  ASSERT_TRUE(writeWholeFile(widenAscii(target), "the good copy"));
  EXPECT_EXIT(
      {
        InstallState state;
        state.automaticMode = true;  // no message box: the exit follows at once
        Pieces pieces(10, 10000);
        PieceSource given = pieces.source();
        int taken = 0;
        bool replaced = false;
        int sourceCode = 0;
        writeStreamedFile(
            state, target, 100000,
            [&](std::string_view& piece) {
              if (++taken == 4) abortInstallation(state);
              return given(piece);
            },
            DateTime(), -1, false, replaced, sourceCode);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(readWholeFile(widenAscii(target)), "the good copy");
  EXPECT_EQ(namesIn(String(folder.begin(), folder.end())), std::vector<String>{"data.bin"});
  ScratchFolder::removeTree(folder);
}

}  // namespace
}  // namespace palisade
