#include <windows.h>
#include <shellapi.h>

#include <optional>

#include "engine/batch.h"
#include "engine/batch_text.h"
#include "engine/folder_rights.h"
#include "engine/folders.h"
#include "engine/process_launcher.h"
#include "engine/stages.h"
#include "engine/variables.h"
#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/path.h"
#include "lib/privilege.h"
#include "lib/system_error.h"
#include "ui/message_box.h"

namespace palisade {

namespace {

// Where each batch comes from and how it runs.
struct BatchRow {
  BatchKind kind;
  // A pointer to member, so that one table serves any InstallState: runBatch reads the text with
  // state.setup.*row.text.
  String SetupData::*text;
  int additions;      // index into InstallState::batchAdditions, -1 none
  SetupFlag hiddenFlag;
  std::optional<SetupOption> captureOption;  // none: never captured
  const char* name;   // the name its captured output is logged under
};
// A kind that has no row here would make runBatch do nothing. The rows without a capture option
// carry an empty name, which is never used.
const BatchRow kBatches[] = {
    {BatchKind::PreInstallation, &SetupData::preInstallationBatch, 0, SetupFlag::PreInstallBatchHidden,
     SetupOption::CapturePreInstallBatch, "Pre-Installation Batch"},
    {BatchKind::Upgrade, &SetupData::upgradeBatch, -1, SetupFlag::UpgradeBatchHidden, SetupOption::CaptureUpgradeBatch,
     "Upgrade Batch"},
    {BatchKind::Reinstallation, &SetupData::reinstallationBatch, -1, SetupFlag::ReinstallBatchHidden,
     SetupOption::CaptureReinstallBatch, "Reinstall Batch"},
    {BatchKind::PostInstallation, &SetupData::postInstallationBatch, 1, SetupFlag::PostInstallBatchHidden,
     SetupOption::CapturePostInstallBatch, "Post-Installation Batch"},
    {BatchKind::InstallationExit, &SetupData::installationExitBatch, 2, SetupFlag::ExitBatchHidden, std::nullopt, ""},
    {BatchKind::FirstUninstall, &SetupData::firstUninstallBatch, -1, SetupFlag::UninstallBatch1Hidden, std::nullopt,
     ""},
    {BatchKind::SecondUninstall, &SetupData::secondUninstallBatch, -1, SetupFlag::UninstallBatch2Hidden, std::nullopt,
     ""},
};

// Gives an empty string when the file cannot be opened, is empty or cannot be read, so the caller
// cannot tell these cases apart. The final resize drops the zero padding when fewer bytes arrive
// than size() promised.
String readBytes(const String& path) {
  File file;
  if (file.open(path, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead) != 0) return String();
  const int64_t size = file.size();
  if (size <= 0) return String();
  String bytes(static_cast<size_t>(size), '\0');
  const int64_t got = file.readUpTo(bytes.data(), size);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// In automatic mode nobody is there to close a message box, so the error is dropped without a
// trace here.
void reportBatchError(InstallState& state, const char* fmt, const String& path, const String& reason) {
  if (state.automaticMode) return;
  const String caption = "Error";
  messageBox(state, format(fmt, path.c_str(), reason.c_str()), &caption, MB_OK | MB_ICONERROR);
}

// The command processor reads the batch in the console's code page; a path
// may fall back to its short form there.
String consoleValue(Variable variable, const String& value) {
  // The listed variables are plain text or bare drives, which have no short form. The default
  // treats the rest as paths, so a new variable that is not a path needs its own case here.
  switch (variable) {
    case Variable::Bits:
    case Variable::InstallerFilename:
    case Variable::InstallerDrive:
    case Variable::BootDrive:
    case Variable::ProductName:
    case Variable::Version:
    case Variable::OldVersion:
      return consoleText(value);
    default:
      return consolePathText(value);
  }
}

}  // namespace

bool writeBytes(const String& path, const String& bytes, String& reason) {
  File file;
  if (file.open(path, OpenFlag::CreateOrTruncate | OpenFlag::NoRead) == 0 &&
      (bytes.empty() || file.write(bytes.data(), static_cast<int64_t>(bytes.size()))))
    return true;
  // The error text is taken before `file` goes out of scope, because closing the handle could
  // change the last error.
  reason = lastErrorText();
  return false;
}

// Not %COMSPEC%: any process of the user may set it for the processes the
// user starts later, this elevated one among them.
String commandInterpreter() { return joinPath(systemDir(), "cmd.exe"); }

bool runBatchText(InstallState& state, const String& folder, bool hidden, const String& text, const String& name,
                  const String& fileFolder) {
  if (isBlankText(text)) return true;
  const String body = state.automaticMode || hidden ? withoutPauseLines(text) : text;
  const String fileText = batchFileText(
      consolePathText(folder),
      [&state](Variable variable) { return consoleValue(variable, variableValue(state, variable)); },
      consoleText(body));

  const String& files = fileFolder.empty() ? folder : fileFolder;
  const String batchPath = joinPath(files, "SETUPBAT.BAT");
  String reason;
  if (!writeBytes(batchPath, fileText, reason)) {
    reportBatchError(state, "Unable to create batch file \"%s\".\r\n\r\n%s", batchPath, reason);
    return false;
  }

  const String logPath = joinPath(files, "hx_batch.log");
  const bool capture = !name.empty();
  if (capture) writeBytes(logPath, String(), reason);

  const uint32_t flags = LaunchFlag::Wait | LaunchFlag::PumpMessages | (hidden ? LaunchFlag::Hidden : 0);
  const String interpreter = commandInterpreter();
  const String commandLine =
      batchCommandLine(interpreter, shortPathName(batchPath), capture ? shortPathName(logPath) : String());
  const uint32_t result = launchProcess(commandLine, flags, folder, interpreter);
  const bool started = result != kLaunchNotStarted;
  if (!started) reportBatchError(state, "Unable to launch batch file \"%s\".\r\n\r\n%s", batchPath, lastErrorText());

  if (started && capture) state.stageLog.append(capturedOutputEntry(name, readBytes(logPath)));
  if (capture) deleteFile(logPath);
  deleteFile(batchPath);
  return started;
}

void runBatch(InstallState& state, BatchKind kind) {
  for (const BatchRow& row : kBatches) {
    if (row.kind != kind) continue;
    String text = state.setup.*row.text;
    if (row.additions >= 0) text = batchWithAdditions(text, state.batchAdditions[row.additions]);
    const bool captured = row.captureOption && state.setupOption(*row.captureOption);
    // The batch runs with this program's rights: it is written where nobody
    // else can put or change a file before it runs, not in the installation
    // folder (which may be open to everybody) nor under a name known before.
    std::optional<PrivateFolder> privateFolder;
    if (!isBlankText(text)) {
      privateFolder.emplace(tempDir());
      if (privateFolder->path().empty()) {
        reportBatchError(state, "Unable to create batch file \"%s\".\r\n\r\n%s",
                         joinPath(tempDir(), "SETUPBAT.BAT"), lastErrorText());
        return;
      }
    }
    runBatchText(state, state.installationFolder, state.setupFlag(row.hiddenFlag), text,
                 captured ? String(row.name) : String(), privateFolder ? privateFolder->path() : String());
    return;
  }
}

bool startBatchDetached(const String& batchPath) {
  const String interpreter = commandInterpreter();
  const String commandLine = detachedBatchCommandLine(interpreter, shortPathName(batchPath));
  if (launchProcess(commandLine, LaunchFlag::Hidden | LaunchFlag::NewConsole, String(), interpreter) !=
      kLaunchNotStarted)
    return true;
  const std::u16string wide = toWidePath(batchPath);
  const HINSTANCE shell = ShellExecuteW(nullptr, L"open", wideChars(wide), nullptr, nullptr, SW_HIDE);
  return reinterpret_cast<INT_PTR>(shell) > 31;
}

namespace {

// Where a batch that outlives this program gets its private folder. With
// administrator rights that is the system's own temporary folder, in which
// other users may add things but neither rename nor remove what is not
// theirs. In the user's temporary folder, the same user's programs without
// those rights could rename the folder once this program no longer holds it
// open, and put one with another batch in its place.
String detachedBatchParent() {
  if (isAdministrator(true)) {
    const String windows = winDir();
    const String systemTemp = joinPath(windows, "Temp");
    const uint32_t attributes = windows.empty() ? INVALID_FILE_ATTRIBUTES : fileAttributes(systemTemp);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return systemTemp;
  }
  return tempDir();
}

}  // namespace

bool startSelfRemovingBatch(const char* fileName, SelfRemovingBatchText text, String& batchPath, String& reason) {
  const String parent = detachedBatchParent();
  PrivateFolder folder(parent);
  batchPath = joinPath(folder.path().empty() ? parent : folder.path(), fileName);
  if (folder.path().empty()) {
    reason = lastErrorText();
    return false;
  }
  // The batch does not exist yet: only its folder can have a short form.
  const String consoleFolder = consolePathText(folder.path());
  const String batchText = text(joinPath(consoleFolder, fileName), consoleFolder, consolePathText(commandInterpreter()));
  if (!writeBytes(batchPath, batchText, reason)) return false;
  if (!startBatchDetached(batchPath)) {
    reason = lastErrorText();
    return false;
  }
  folder.release();
  return true;
}

}  // namespace palisade
