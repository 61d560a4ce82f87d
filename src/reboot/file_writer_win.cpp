// The file writer of the installer: three attempts, an optional read-back,
// and a replacement at the next restart for a target that stays locked.
#include <windows.h>

#include <cstring>
#include <vector>

#include "lib/drives.h"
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
// is in `error` on failure.
bool writeWhole(const String& path, const void* data, int64_t size, DWORD& error) {
  File file;
  SetLastError(0);
  if (file.open(path, OpenFlag::CreateOrTruncate | OpenFlag::NoRead | OpenFlag::NoSharingRetry,
                FILE_ATTRIBUTE_NORMAL) != 0 ||
      !file.write(data, size)) {
    error = GetLastError();
    if (error == 0) error = ERROR_WRITE_FAULT;  // a short write leaves no system error
    return false;
  }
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

Attempt attemptWrite(const InstallState& state, const String& path, const void* data, int64_t size, DWORD& error) {
  if (!writeWhole(path, data, size, error)) return Attempt::Failed;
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

void applyTimeAndAttributes(const String& path, const DateTime& time, int32_t attributes) {
  FileTime written = 0;
  if (dateTimeToFileTime(time, written)) {
    File file;
    if (file.open(path, OpenFlag::MustExist | OpenFlag::NoRead | OpenFlag::ShareRead) == 0)
      setFileTimes(file, nullptr, nullptr, &written);
  }
  if (attributes != -1) {
    uint32_t current = fileAttributes(path);
    if (current == INVALID_FILE_ATTRIBUTES) return;
    uint32_t wanted = (current & ~kWrittenAttributeMask) | (static_cast<uint32_t>(attributes) & kWrittenAttributeMask);
    setFileAttributes(path, wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted);
  }
}

// The bytes go to a new file in the target's folder that replaces the target
// at the next restart. Adds the outcome to `report`; true when registered.
bool replaceAtRestart(InstallState& state, const String& path, const void* data, int64_t size, String& report) {
  String temporary = makeTempFileName(folderOf(path), String(), TempNameFlag::NoFallback);
  DWORD error = GetLastError();
  if (!temporary.empty() && !writeWhole(temporary, data, size, error)) {
    deleteFileNow(temporary, 0);
    temporary.clear();
  }
  if (temporary.empty()) {
    report += format("Failed to register '%s' for replacement because no temporary file could be created.\r\n%s\r\n\r\n",
                     path.c_str(), systemErrorText(error).c_str());
    return false;
  }
  if (moveFile(shortPathName(temporary), MoveFlag::AtRestart, path)) {
    state.setupFlags |= maskOf(SetupFlag::RestartRequired);
    report += format(
        "\"%s\" was successfully registered for replacement.\r\nTemporary file is \"%s\"\r\nReboot will be required.\r\n\r\n",
        path.c_str(), temporary.c_str());
    return true;
  }
  error = GetLastError();
  report += format("Failed to register '%s' for replacement with temporary file '%s'\r\n%s\r\n\r\n", path.c_str(),
                   temporary.c_str(), systemErrorText(error).c_str());
  deleteFileNow(temporary, 0);
  return false;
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
    outcome = attemptWrite(state, path, data, size, error);
    if (outcome == Attempt::Written) {
      applyTimeAndAttributes(path, time, attributes);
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

  String report = "\r\n" + fileNotWritten + " " + path + "\r\n";
  char drive = driveOf(path);
  if (drive != 0 && !driveExists(drive)) {
    report += format("Drive %c: is not present.\r\n", drive);
    state.failureSummary += report;
    SetLastError(error);
    return false;
  }
  String reason = systemErrorText(error);
  if (!reason.empty()) report += reason + "\r\n\r\n";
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
