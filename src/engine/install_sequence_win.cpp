#include <windows.h>
#include <shellapi.h>

#include "engine/conditional_deletions.h"
#include "engine/folder_rights.h"
#include "engine/folders.h"
#include "engine/folders_install.h"
#include "engine/install_log.h"
#include "engine/install_rules.h"
#include "engine/install_sequence.h"
#include "engine/process_launcher.h"
#include "engine/stages.h"
#include "engine/variables.h"
#include "lib/drives.h"
#include "lib/fatal.h"
#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/folders.h"
#include "lib/os_wow64.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "lib/system_exit.h"
#include "payload/language_table.h"
#include "payload/payload.h"
#include "reboot/pending.h"
#include "state/install_state.h"
#include "state/uninstall_data.h"
#include "ui/message_box.h"
#include "ui/pages.h"
#include "ui/progress.h"

namespace palisade {

namespace {

void pause(InstallState& state) { waitForStatus(state, state.setup.statusPause); }

void createRunFolders(InstallState& state) {
  // The uninstall-data folder gets its own list before anything is written
  // into it and before the installation folder is granted to everybody, so
  // that it never holds the grant, not even for a moment.
  String log;
  createUninstallDataFolder(state, log);
  protectUninstallDataFolder(state);
  if (state.setupFlag(SetupFlag::GrantInstallFolderRights)) grantDirectoryRights(state, state.installationFolder);
  if (!state.setup.sharedFolder.empty()) {
    if (createSharedFolder(state, log) && state.setupFlag(SetupFlag::GrantSharedFolderRights))
      grantDirectoryRights(state, state.setup.sharedFolder);
  }
  state.stageLog.append(log);
}

void installTheFiles(InstallState& state, File& ownFile) {
  ArchiveSession archive;
  archive.status.showStatus = [&state](TextCode code) { setStatus(state, code); };
  archive.status.setProgress = [&state](int position) { setFileProgress(state, position); };
  archive.status.waitStatusPause = [&state] { pause(state); };
  archive.status.processMessages = [&state] { serveFileMessages(state); };
  openArchive(state, ownFile, archive);

  setStatus(state, TextCode::ProgressTitle);
  setProgress(state, 26);
  runConditionalDeletions(state, true);
  state.uninstall.removalList.clear();
  setProgress(state, 27);

  installFiles(state, archive);
  closeArchive(state, archive);
}

void writeUninstallData(InstallState& state) {
  const String path = uninstallDataPath(state.uninstallDataFolder);
  const String text = uninstallDataText(state);
  // A new file in the protected folder: one that was there (made before the
  // folder was protected, perhaps by another user) is not written through.
  if (writeNewFile(path, text)) return;
  const DWORD error = GetLastError();
  state.failureSummary +=
      format("%s %s\r\n%s\r\n\r\n", languageString(state, TextCode::WriteFailurePrefix).c_str(), path.c_str(),
             systemErrorText(error).c_str());
}

// Opens a summary document with the shell's default verb: variables
// expanded, resolved against the installation folder. When the shell cannot
// open it, Install.LOG gets the path and the system's reason.
void openDocument(InstallState& state, const String& document) {
  String path = document;
  expandVariables(state, path);
  path = resolveFolderAgainst(path, state.installationFolder);
  std::u16string wide = toWidePath(path);
  SetLastError(0);
  const HINSTANCE result = ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                                         nullptr, SW_SHOWNORMAL);
  const INT_PTR code = reinterpret_cast<INT_PTR>(result);
  if (code > 32) return;
  // The shell sets the last error; its own small result code is the reason
  // when it does not.
  const DWORD error = GetLastError() ? GetLastError() : static_cast<DWORD>(code);
  appendToInstallLog(state, "Failed to open document: " + path + "\r\n" + systemErrorText(error) + "\r\n");
}

// Starts `command` without waiting; when it cannot be started, Install.LOG
// gets `failure`, the command line and the system's reason.
void launchAtEnd(InstallState& state, const String& command, const String& workingFolder, const char* failure) {
  if (launchProcess(command, LaunchFlag::ProgramFolder, workingFolder) != kLaunchNotStarted) return;
  const DWORD error = GetLastError();
  appendToInstallLog(state, failure + command + "\r\n" + systemErrorText(error));
}

// The launch on exit and the summary choices the user ticked.
void runEndChoices(InstallState& state) {
  if (state.failureSummary.empty() && !state.launchOnExit.empty())
    launchAtEnd(state, state.launchOnExit, String(), "Failed to launch command: ");
  if (state.summaryChoices[0] && !state.setup.documentToOpen.empty()) openDocument(state, state.setup.documentToOpen);
  if (state.summaryChoices[1] && !state.setup.programToLaunch.empty()) {
    String program = state.setup.programToLaunch;
    expandVariables(state, program);
    launchAtEnd(state, program, state.installationFolder, "Failed to launch app: ");
  }
  if (state.summaryChoices[2]) openLogForUser(state);
  if (state.summaryChoices[3] && !state.setup.secondDocumentToOpen.empty())
    openDocument(state, state.setup.secondDocumentToOpen);
}

void removeIfEmpty(const String& folder) {
  if (!folder.empty()) removeFolder(folder);
}

}  // namespace

void runInstallation(InstallState& state, File& ownFile) {
  // 1. The stage log; the orderly exit closes and deletes it.
  state.stageLog.open();
  addExitStep(ExitPhase::Stages, [&state] { state.stageLog.closeAndDelete(); });

  // 2. Restore point.
  if (state.setupOption(SetupOption::RestorePoint)) {
    setStatus(state, TextCode::StatusRestorePoint);
    state.stageLog.append("Creating restore point...");
    String reason;
    if (createRestorePoint(state, reason)) {
      state.stageLog.append("OK\r\n");
    } else {
      state.stageLog.append("FAILED\r\n");
      state.stageLog.append(reason);
      state.setupOptions &= ~maskOf(SetupOption::RestorePoint);
    }
  }
  setProgress(state, 1);

  // 4. and 5. Folders, and no registration on removable media.
  createRunFolders(state);
  dropRegistrationOnRemovableMedia(state);

  // 6. to 8. Batches before the files.
  for (BatchKind batch : batchesBeforeFiles(state)) runBatch(state, batch);

  // 9. to 12. Archive check, conditional deletions and the files.
  setStatus(state, TextCode::StatusOpeningArchive);
  setProgress(state, 2);
  installTheFiles(state, ownFile);

  // 13. Pending operations left by earlier runs on the files just written.
  setProgress(state, 91);
  dropPendingOperations(state.writtenFiles, &state.stageLog);
  setProgress(state, 92);

  // 14. and 15. Shared-file counts and component registration.
  // A product without shared files has no counts to change, so a system
  // without the SharedDLLs key is no failure for it.
  if (state.setupFlag(SetupFlag::RegisterUninstaller) && !state.sharedList.empty()) countSharedFiles(state);
  setProgress(state, 93);
  registerComponents(state);

  // 16. to 18. Shortcuts and copies.
  setStatus(state, TextCode::StatusShortcuts);
  setProgress(state, 95);
  createShortcuts(state);
  setProgress(state, 97);
  copyInstallationDocuments(state);

  // 19. to 21. Registry, associations, firewall.
  setProgress(state, 98);
  writeProductRegistry(state);
  installFileAssociations(state);
  addFirewallExceptions(state);

  // 22. Uninstall registration.
  if (state.setupFlag(SetupFlag::ChangePath)) changePathVariable(state);
  setProgress(state, 99);
  if (state.setupFlag(SetupFlag::RegisterUninstaller)) registerUninstallation(state);
  if (state.setupFlag(SetupFlag::RestartMarker)) writeRestartMarker(state);
  pause(state);
  setStatus(state, TextCode::StatusUninstallRegistration);
  setProgress(state, 100);
  if (state.setupFlag(SetupFlag::RegisterUninstaller)) writeUninstallData(state);

  // 23. to 26.
  runBatch(state, BatchKind::PostInstallation);
  const String& address = notificationAddress(state);
  if (!address.empty()) requestNotification(state, address);
  notifyDesktopChanged(state);
  if (state.setupOption(SetupOption::RestorePoint) && !commitRestorePoint(state))
    state.stageLog.append("Failed to commit restore point.\r\n");

  // 27. to 29. The end of the progress page, the log and the end message.
  pause(state);
  closeProgressPage(state);
  if (!state.launchOnExit.empty()) state.stageLog.appendf("Launch on exit: %s\r\n", state.launchOnExit.c_str());
  writeInstallationLog(state, state.previousInstallationFound, true);

  // 30. The restart question.
  switch (restartAtEnd(state)) {
    case RestartAtEnd::None: break;
    case RestartAtEnd::Ask: {
      String caption = languageString(state, TextCode::QuestionCaption);
      state.restartWanted = askYesNo(state, languageString(state, TextCode::RestartQuestion), &caption);
      break;
    }
    case RestartAtEnd::Restart: state.restartWanted = true; break;
  }

  // 31. to 33.
  runBatch(state, BatchKind::InstallationExit);
  removeIfEmpty(state.setup.sharedFolder);
  removeIfEmpty(state.uninstallDataFolder);
  removeIfEmpty(state.installationFolder);
  if (state.setupFlag(SetupFlag::Product64Bit) && state.wow64Redirection) {
    revertRedirectionFor64BitProduct(state.wow64Redirection);
    state.wow64Redirection = nullptr;
  }

  // 34. A restart ends the run; nothing else runs.
  if (state.restartWanted) {
    if (!exitWindows(ExitKind::Restart, false, kInstallationRestartReason)) {
      const DWORD error = GetLastError();
      appendToInstallLog(state, "Failed to restart the computer: " + systemErrorText(error) + "\r\n");
    }
    orderlyExit(1);
  }

  // 35. The launch on exit and the ticked summary choices.
  // The end choices still run from wherever the process stands when the
  // folder cannot be entered; Install.LOG says why. A folder that was
  // removed above because it was empty needs no word.
  if (!SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(toWidePath(state.installationFolder).c_str()))) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      appendToInstallLog(state, "Failed to enter the installation folder: " + state.installationFolder + "\r\n" +
                                  systemErrorText(error) + "\r\n");
  }
  runEndChoices(state);
  orderlyExit(1);
}

}  // namespace palisade
