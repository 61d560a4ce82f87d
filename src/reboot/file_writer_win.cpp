// The file writer of the installer: three attempts, an optional read-back,
// and a replacement at the next restart for a target that stays locked.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "lib/drives.h"
#include "lib/fatal.h"
#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/file_times.h"
#include "lib/folders.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "payload/corrupt.h"
#include "payload/language_table.h"
#include "reboot/pending.h"
#include "state/stage_log.h"

namespace palisade {

namespace {

constexpr int kAttempts = 3;
constexpr DWORD kAttemptWaitMs = 50;
constexpr int64_t kVerifyBlock = 4096;

enum class Attempt { Written, Failed, Mismatch };

// Creates (or truncates) the file and writes all bytes; the system's error
// is in `error` on failure. A set `time` becomes the file's last-write time
// through the same handle, after the last byte: nothing writes to the file
// after it, and the file need not be opened a second time.
bool writeWhole(const String& path, const void* data, int64_t size, const DateTime& time, DWORD& error) {
  File file;
  SetLastError(0);
  if (file.open(path, OpenFlag::CreateOrTruncate | OpenFlag::NoRead | OpenFlag::NoSharingRetry,
                FILE_ATTRIBUTE_NORMAL) != 0 ||
      !file.write(data, size)) {
    error = GetLastError();
    if (error == 0) error = ERROR_WRITE_FAULT;  // a short write leaves no system error
    return false;
  }
  FileTime written = 0;
  if (dateTimeToFileTime(time, written)) setFileTimes(file, nullptr, nullptr, &written);
  file.close();
  return true;
}

// The file's content equals the bytes (a file of another size does not).
bool sameContent(const String& path, const uint8_t* data, int64_t size) {
  File file;
  if (file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead) != 0) return false;
  if (file.size() != size) return false;
  std::vector<uint8_t> block(kVerifyBlock);
  for (int64_t offset = 0; offset < size; offset += kVerifyBlock) {
    int64_t length = size - offset < kVerifyBlock ? size - offset : kVerifyBlock;
    if (!file.read(block.data(), length)) return false;
    if (std::memcmp(block.data(), data + offset, static_cast<size_t>(length)) != 0) return false;
  }
  return true;
}

Attempt attemptWrite(const InstallState& state, const String& path, const void* data, int64_t size,
                     const DateTime& time, DWORD& error) {
  if (!writeWhole(path, data, size, time, error)) return Attempt::Failed;
  if (state.setupFlag(SetupFlag::VerifyWrittenFiles) && !sameContent(path, static_cast<const uint8_t*>(data), size))
    return Attempt::Mismatch;
  return Attempt::Written;
}

// What the first failure may repair: a missing folder, and (with
// SetupFlag::ClearAttributesOnFailure) the attributes that keep an existing file from being replaced.
void prepareRetry(const InstallState& state, const String& path) {
  String folder = folderOf(path);
  if (!folder.empty() && !folderExists(folder)) createFolder(folder);
  if (state.setupFlag(SetupFlag::ClearAttributesOnFailure)) {
    uint32_t attributes = fileAttributes(path);
    constexpr uint32_t blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & blocking))
      setFileAttributes(path, attributes & ~blocking);
  }
}

// The record's attributes within the mask that a written file takes.
void applyAttributes(const String& path, int32_t attributes) {
  if (attributes == -1) return;
  uint32_t current = fileAttributes(path);
  if (current == INVALID_FILE_ATTRIBUTES) return;
  uint32_t wanted = (current & ~kWrittenAttributeMask) | (static_cast<uint32_t>(attributes) & kWrittenAttributeMask);
  setFileAttributes(path, wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted);
}

// Hands `temporary` (a complete file in the target's folder) to the
// replacement at the next restart. Adds the outcome to `report`; true when
// registered, else the temporary file is deleted.
bool registerReplacement(InstallState& state, const String& path, const String& temporary, String& report) {
  if (moveFile(shortPathName(temporary), MoveFlag::AtRestart, path)) {
    state.setupFlags |= maskOf(SetupFlag::RestartRequired);
    report += format(
        "\"%s\" was successfully registered for replacement.\r\nTemporary file is \"%s\"\r\nReboot will be required.\r\n\r\n",
        path.c_str(), temporary.c_str());
    return true;
  }
  DWORD error = GetLastError();
  report += format("Failed to register '%s' for replacement with temporary file '%s'\r\n%s\r\n\r\n", path.c_str(),
                   temporary.c_str(), systemErrorText(error).c_str());
  deleteFileNow(temporary, 0);
  return false;
}

void reportNoTemporaryFile(const String& path, DWORD error, String& report) {
  report += format("Failed to register '%s' for replacement because no temporary file could be created.\r\n%s\r\n\r\n",
                   path.c_str(), systemErrorText(error).c_str());
}

// The bytes go to a new file in the target's folder that replaces the target
// at the next restart. Adds the outcome to `report`; true when registered.
bool replaceAtRestart(InstallState& state, const String& path, const void* data, int64_t size, String& report) {
  String temporary = makeTempFileName(folderOf(path), String(), TempNameFlag::NoFallback);
  DWORD error = GetLastError();
  if (!temporary.empty() && !writeWhole(temporary, data, size, DateTime(), error)) {
    deleteFileNow(temporary, 0);
    temporary.clear();
  }
  if (temporary.empty()) {
    reportNoTemporaryFile(path, error, report);
    return false;
  }
  return registerReplacement(state, path, temporary, report);
}

// The start of the report of a file that could not be written. False when
// the path's drive is missing (said in the report): nothing more is tried.
bool beginFailureReport(InstallState& state, const String& path, DWORD error, String& report) {
  report = "\r\n" + languageString(state, TextCode::WriteFailurePrefix) + " " + path + "\r\n";
  char drive = driveOf(path);
  if (drive != 0 && !driveExists(drive)) {
    report += format("Drive %c: is not present.\r\n", drive);
    return false;
  }
  String reason = systemErrorText(error);
  if (!reason.empty()) report += reason + "\r\n\r\n";
  return true;
}

// ---- streamed files

constexpr int64_t kReadBackPiece = 64 * 1024;

// What the read-back compares when the bytes are gone: a 64-bit FNV-1a hash
// of everything written, which unlike an additive sum does not let two
// changes cancel out.
class WrittenHash {
 public:
  void add(std::string_view bytes) {
    for (char c : bytes) hash_ = (hash_ ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

enum class Staging { Written, WriteFailed, SourceFailed };

// The new file while its pieces are written. Taking a piece serves the
// window messages, so the run can end in the middle of a file (the user
// cancels, a fatal stop): the exit then closes and deletes the partial file,
// which would otherwise stay beside the target.
class StagingGuard {
 public:
  StagingGuard(const String& path, File& file) {
    static const bool registered = (addExitStep(ExitPhase::Stages, dropPartialFile), true);
    (void)registered;
    current().path = path;
    current().file = &file;
  }
  ~StagingGuard() { current() = Staged(); }
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;

 private:
  struct Staged {
    String path;
    File* file = nullptr;
  };
  static Staged& current() {
    static Staged staged;
    return staged;
  }
  static void dropPartialFile() {
    Staged& staged = current();
    if (staged.path.empty()) return;
    staged.file->close();  // an open file cannot be deleted
    deleteFileNow(staged.path, 0);
    staged = Staged();
  }
};

// Takes every piece of `pieces`, writing them to `staged` (a new file; none
// when empty). After a failed write the pieces are still taken, since the
// source checks them as they come. The time goes on before the file is
// closed; the rename into place keeps it.
Staging stagePieces(const String& staged, FunctionRef<int(std::string_view& piece)> pieces, const PieceWriter& writePiece,
                    const DateTime& time, WrittenHash* hash, DWORD& error, int& sourceCode) {
  File file;
  bool writing = false;
  std::optional<StagingGuard> guard;
  if (!staged.empty()) {
    guard.emplace(staged, file);
    // The name was just made as an empty file: it is opened as it is. A
    // truncating open of a file that exists makes some file systems (ext4
    // under Wine) flush all of its data when it is closed, which for a large
    // file costs more than writing it. Only a file that is not empty after
    // all is truncated.
    SetLastError(0);
    writing = file.open(staged, OpenFlag::MustExist | OpenFlag::NoRead | OpenFlag::NoSharingRetry) == 0 &&
              file.size() == 0;
    if (!writing) {
      file.close();
      SetLastError(0);
      writing = file.open(staged, OpenFlag::CreateOrTruncate | OpenFlag::NoRead | OpenFlag::NoSharingRetry,
                          FILE_ATTRIBUTE_NORMAL) == 0;
    }
    if (!writing) error = GetLastError();
  }
  for (;;) {
    std::string_view piece;
    sourceCode = pieces(piece);
    if (sourceCode != 0) return Staging::SourceFailed;
    if (piece.empty()) break;
    if (!writing) continue;
    if (hash) hash->add(piece);
    SetLastError(0);
    const bool written = writePiece ? writePiece(file, piece)
                                    : file.write(piece.data(), static_cast<int64_t>(piece.size()));
    if (!written) {
      error = GetLastError();
      writing = false;
      file.close();
    }
  }
  if (!writing) {
    if (error == 0) error = ERROR_WRITE_FAULT;  // a short write leaves no system error
    return Staging::WriteFailed;
  }
  FileTime written = 0;
  if (dateTimeToFileTime(time, written)) setFileTimes(file, nullptr, nullptr, &written);
  file.close();
  return Staging::Written;
}

// The file holds `size` bytes whose hash is `expected`.
bool sameContent(const String& path, int64_t size, uint64_t expected) {
  File file;
  if (file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead) != 0) return false;
  if (file.size() != size) return false;
  std::vector<char> piece(static_cast<size_t>(kReadBackPiece));
  WrittenHash hash;
  for (int64_t offset = 0; offset < size; offset += kReadBackPiece) {
    const int64_t length = std::min(size - offset, kReadBackPiece);
    if (!file.read(piece.data(), length)) return false;
    hash.add(std::string_view(piece.data(), static_cast<size_t>(length)));
  }
  return hash.value() == expected;
}

// Replaces `target` (when it exists) by `source` in one step. A read-only
// target is refused as Windows refuses it (Wine would replace it), so that
// only SetupFlag::ClearAttributesOnFailure lets it go, as with a plain write.
bool replaceWith(const String& source, const String& target) {
  const uint32_t attributes = fileAttributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const std::u16string from = toWidePath(source);
  const std::u16string to = toWidePath(target);
  return MoveFileExW(wideChars(from), wideChars(to), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

bool writeFileReplacingAtRestart(InstallState& state, const String& path, const void* data, int64_t size,
                                 const DateTime& time, int32_t attributes, bool allowRestart,
                                 bool& replacedAtRestart) {
  replacedAtRestart = false;
  if (size < 0) corrupt(state, Corrupt::NegativeWriteLength);

  DWORD error = 0;
  Attempt outcome = Attempt::Failed;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    outcome = attemptWrite(state, path, data, size, time, error);
    if (outcome == Attempt::Written) {
      applyAttributes(path, attributes);
      return true;
    }
    if (attempt == kAttempts) break;
    if (outcome == Attempt::Mismatch) continue;  // at once: the file could be written
    if (attempt == 1) prepareRetry(state, path);
    Sleep(kAttemptWaitMs);
  }

  String fileNotWritten = languageString(state, TextCode::WriteFailurePrefix);
  if (outcome == Attempt::Mismatch) {
    SetLastError(0);
    state.failureSummary +=
        format("%s %s\r\n%s\r\n\r\n", fileNotWritten.c_str(), path.c_str(), systemErrorText(GetLastError()).c_str());
    return false;
  }

  String report;
  if (!beginFailureReport(state, path, error, report)) {
    state.failureSummary += report;
    SetLastError(error);
    return false;
  }
  bool restartAllowed = allowRestart || state.setupFlag(SetupFlag::ReplaceAtRestart);
  if (restartAllowed && error != ERROR_INVALID_NAME && replaceAtRestart(state, path, data, size, report)) {
    replacedAtRestart = true;
    state.stageLog.append(report);
    return false;
  }
  state.failureSummary += report;
  SetLastError(error);
  return false;
}

}  // namespace palisade

namespace palisade {

bool writeStreamedFile(InstallState& state, const String& path, int64_t size, FunctionRef<int(std::string_view& piece)> pieces,
                       const DateTime& time, int32_t attributes, bool allowRestart, bool& replacedAtRestart,
                       int& sourceCode, const PieceWriter& writePiece) {
  replacedAtRestart = false;
  sourceCode = 0;
  if (size < 0) corrupt(state, Corrupt::NegativeWriteLength);
  const bool restartAllowed = allowRestart || state.setupFlag(SetupFlag::ReplaceAtRestart);

  // The new file is made beside the target, so that the rename stays on one
  // volume; a missing folder is made once, as the first failed attempt of a
  // plain write would.
  const String folder = folderOf(path);
  String staged = makeTempFileName(folder, String(), TempNameFlag::NoFallback);
  DWORD error = GetLastError();
  if (staged.empty() && !folder.empty() && !folderExists(folder) && createFolder(folder)) {
    staged = makeTempFileName(folder, String(), TempNameFlag::NoFallback);
    error = GetLastError();
  }
  const bool verify = state.setupFlag(SetupFlag::VerifyWrittenFiles);
  WrittenHash hash;
  const Staging staging = stagePieces(staged, pieces, writePiece, time, verify ? &hash : nullptr, error, sourceCode);
  if (staging != Staging::Written && !staged.empty()) deleteFileNow(staged, 0);
  if (staging == Staging::SourceFailed) return false;
  if (staging == Staging::WriteFailed) {
    // The target is untouched. A replacement at restart would need the very
    // file that could not be made.
    String report;
    if (beginFailureReport(state, path, error, report) && restartAllowed && error != ERROR_INVALID_NAME)
      reportNoTemporaryFile(path, error, report);
    state.failureSummary += report;
    SetLastError(error);
    return false;
  }

  // A mismatch cannot be written again (the pieces are gone): the target
  // keeps what it had.
  if (verify && !sameContent(staged, size, hash.value())) {
    deleteFileNow(staged, 0);
    SetLastError(0);
    state.failureSummary += format("%s %s\r\n%s\r\n\r\n", languageString(state, TextCode::WriteFailurePrefix).c_str(),
                                   path.c_str(), systemErrorText(GetLastError()).c_str());
    return false;
  }

  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (replaceWith(staged, path)) {
      applyAttributes(path, attributes);
      return true;
    }
    error = GetLastError();
    if (attempt == kAttempts) break;
    if (attempt == 1) prepareRetry(state, path);
    Sleep(kAttemptWaitMs);
  }

  String report;
  if (!beginFailureReport(state, path, error, report)) {
    deleteFileNow(staged, 0);
    state.failureSummary += report;
    SetLastError(error);
    return false;
  }
  if (restartAllowed && error != ERROR_INVALID_NAME) {
    // The new file is already beside the target: it is the replacement.
    if (registerReplacement(state, path, staged, report)) {
      replacedAtRestart = true;
      state.stageLog.append(report);
      return false;
    }
  } else {
    deleteFileNow(staged, 0);
  }
  state.failureSummary += report;
  SetLastError(error);
  return false;
}

}  // namespace palisade
