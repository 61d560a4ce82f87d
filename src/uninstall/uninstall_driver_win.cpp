// The uninstall driver: the run from the Uninstall key to the end message,
// the undo steps that need no more than a few calls, and the self-removal.
#include <windows.h>
#include <shlobj.h>

#include "engine/batch.h"
#include "engine/conditional_deletions.h"
#include "engine/firewall_exceptions.h"
#include "engine/folders.h"
#include "engine/packages.h"
#include "engine/path_variable.h"
#include "engine/stages.h"
#include "engine/uninstall_registration.h"
#include "engine/variables.h"
#include "lib/fatal.h"
#include "lib/file.h"
#include "lib/file_ops.h"
#include "lib/folders.h"
#include "lib/os_wow64.h"
#include "lib/path.h"
#include "lib/system_error.h"
#include "lib/system_exit.h"
#include "payload/language_table.h"
#include "reboot/pending.h"
#include "ui/message_box.h"
#include "ui/pages.h"
#include "ui/programs_to_close.h"
#include "ui/progress.h"
#include "uninstall/uninstall_components.h"
#include "uninstall/uninstall_driver.h"

namespace palisade {

namespace {

constexpr int kBannerStyle = 2;

// The limit of three characters keeps the backslash of a drive root: "C:\App\" becomes "C:\App",
// but "C:\" stays, as "C:" would mean the current folder on that drive.
String withoutTrailingBackslash(String path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

void removeFonts(InstallState& state, UninstallRun& run) {
  bool removed = false;
  for (const FontEntry& font : parseProductFonts(run.productFonts)) {
    if (!state.automaticMode && state.setupFlag(SetupFlag::UninstallerAsksBeforeFonts)) {
      const String caption = languageString(state, TextCode::FontRemovalCaption);
      const String question = fillTextArgument(languageString(state, TextCode::FontRemovalQuestion), font.name);
      // A "no" keeps this font only; the loop goes on with the next one.
      if (!askYesNo(state, question, &caption)) continue;
    }
    if (removeFont(state, font)) removed = true;
  }
  run.key.deleteValue("ProductFonts");
  // One broadcast serves all fonts, and none is sent when nothing was removed. The timeout and
  // SMTO_ABORTIFHUNG keep a window that does not answer from holding up the uninstallation.
  if (removed) SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
}

void removeInstallerPackages(InstallState& state, UninstallRun& run) {
  for (const String& line : run.lists.installerPackageLines) {
    InstallerPackage package;
    // A line that cannot be parsed is passed over without an entry in the failure summary.
    if (!parseInstallerPackageLine(line, package)) continue;
    const uint32_t code = uninstallInstallerPackage(state, package);
    if (installerSucceeded(code)) continue;
    // Text in the failure summary is what later makes finishUninstallation treat the run as
    // failed, so adding a line here also keeps the Uninstall key.
    state.failureSummary += format("Failed to uninstall %s, code %d: %s\r\n", fileNameOf(package.path).c_str(),
                                   static_cast<int>(code), systemErrorText(code).c_str());
    // The line is kept exactly as it was read, so the rewritten data can offer the package to the
    // next run.
    run.packageLinesLeft.push_back(line);
  }
}

void rewriteUninstallData(InstallState& state, UninstallRun& run) {
  const String text = remainingUninstallData(run.filesLeft, run.foldersLeft, run.packageLinesLeft, state.setup);
  writeNewFile(uninstallDataPath(state.uninstallDataFolder), text);
  state.uninstall.removalList.clear();
}

void removeFirewallExceptions(InstallState& state, UninstallRun& run) {
  withdrawFirewallExceptions(state, run.lists.firewallLines);
}

void deleteInstallationFolder(InstallState& state) {
  if (!state.setupFlag(SetupFlag::UninstallerDeletesFolder)) return;
  const String folder = withoutTrailingBackslash(state.installationFolder);
  // The whole tree is deleted below, so the programs folder and the Windows folder themselves are
  // excluded. Both sides are trimmed and compared without case, so "C:\WINDOWS\" matches
  // "C:\Windows".
  if (equalsIgnoreCase(folder, withoutTrailingBackslash(programsDir())) ||
      equalsIgnoreCase(folder, withoutTrailingBackslash(winDir())))
    return;
  deleteFolderTree(folder, 0);
}

String programsFolder(const InstallState& state) {
  return state.setup.shortcutMode == 1 ? smProgramsAllDir() : smProgramsDir();
}

String ownModulePath() {
  wchar_t buffer[MAX_PATH + 1] = {};
  // The returned length does not count the terminator and is 0 on failure, which gives an empty
  // path. The cast on the next line works because wchar_t has 16 bits on Windows.
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fromWidePath(std::u16string(reinterpret_cast<const char16_t*>(buffer), length));
}

}  // namespace

void prepareUninstallation(InstallState& state, UninstallRun& run) {
  // Programs are closed in two passes with different codes, one before the question and one after
  // it, when the user has agreed.
  closePrograms(state, 2);
  if (!state.automaticMode) {
    const String caption = languageString(state, TextCode::UninstallCaption);
    if (!askYesNo(state, languageString(state, TextCode::UninstallQuestion), &caption)) orderlyExit(1);
  }
  closePrograms(state, 4);
  // Must be set before the page opens, because openProgressPage reads the style from here.
  state.setup.pageStyles.progress = kBannerStyle;
  openProgressPage(state);

  state.setup.sharedFolder = run.key.readText("SharedPath");
  state.setup.firstUninstallBatch = run.key.readText("UninstallBatch1");
  // The first batch runs before any undo step, while the product is still in place. Its value is
  // deleted afterwards: a failed run keeps the key, and a second attempt would otherwise run the
  // batch again.
  if (!state.setup.firstUninstallBatch.empty()) {
    runBatch(state, BatchKind::FirstUninstall);
    run.key.deleteValue("UninstallBatch1");
  }
}

void runUndoStep(InstallState& state, UninstallRun& run, UndoStep step) {
  switch (step) {
    case UndoStep::Associations: undoFileAssociations(state, run); break;
    case UndoStep::Fonts: removeFonts(state, run); break;
    case UndoStep::InstallLog:
      if (!state.setupFlag(SetupFlag::UninstallerKeepsLog)) {
        const String log = joinPath(state.uninstallDataFolder, "Install.LOG");
        if (fileAttributes(log) != INVALID_FILE_ATTRIBUTES) deleteProductFile(containmentRoot(state.installationFolder), log);
      }
      break;
    case UndoStep::SharedFiles: releaseSharedFiles(state, run); break;
    case UndoStep::InstallerPackages: removeInstallerPackages(state, run); break;
    case UndoStep::Files: removeInstalledFiles(state, run); break;
    case UndoStep::PendingOperations:
      dropPendingOperations(run.deletedFiles, nullptr);
      runConditionalDeletions(state, false);
      break;
    case UndoStep::Folders: removeInstalledFolders(state, run); break;
    case UndoStep::ThumbnailCaches: deleteInstallationThumbnailCaches(state); break;
    case UndoStep::RewriteUninstallData: rewriteUninstallData(state, run); break;
    case UndoStep::StartMenuFolder: removeStartMenuFolder(state, run); break;
    case UndoStep::RegistryValues: deleteRegistryValues(state, run); break;
    case UndoStep::ProductRegistryKey: deleteProductRegistryKey(state, run); break;
    case UndoStep::RegistryScript: undoRegistryScript(state, run); break;
    case UndoStep::Firewall: removeFirewallExceptions(state, run); break;
    case UndoStep::DriverPackages: removeDriverPackages(run.lists.driverPackageLines); break;
    case UndoStep::InstallationFolder: deleteInstallationFolder(state); break;
    case UndoStep::SharedFolder:
      if (!state.setup.sharedFolder.empty()) removeFolder(state.setup.sharedFolder);
      break;
  }
}

bool finishUninstallation(InstallState& state, UninstallRun& run) {
  // Decided once, before the closing work. A problem reported below, such as one from the path
  // change, is shown but no longer turns the run into a failure.
  const bool succeeded = state.failureSummary.empty();
  // After a failure the data file, the key and the second batch are all kept, so the
  // uninstallation can be started again for what is left.
  if (succeeded) {
    const String dataPath = uninstallDataPath(state.uninstallDataFolder);
    if (fileAttributes(dataPath) != INVALID_FILE_ATTRIBUTES) deleteFileWithFlags(dataPath, 0);
    if (state.setupFlag(SetupFlag::ChangePath)) {
      const String report = changePath(state.installationFolder, false);
      if (!report.empty() && !state.automaticMode) errorBox(state, report);
    }
    // The batch text has to be read while the key is still open; a few lines further down the key
    // is gone.
    state.setup.secondUninstallBatch = run.key.readText("UninstallBatch2");
    if (!state.setup.secondUninstallBatch.empty()) {
      runBatch(state, BatchKind::SecondUninstall);
      run.key.deleteValue("UninstallBatch2");
    }
    // The run's own handles are closed before the key is deleted. The same call follows below for
    // the failed run, so after a clean one it is made twice.
    run.key.closeAll();
    // The Uninstall key lives in this process's own view, where the
    // installation made it and this run opened it, also for a 64-bit product.
    deleteRegistryKeyFullName(RegistryRoot::LocalMachine, uninstallKeyPath(run.keyName), 0, RegistryRights::ReadWrite);
  }
  run.key.closeAll();
  const String programs = programsFolder(state);
  // Tells the shell that the Start menu folder has changed, so that removed entries vanish without
  // a new logon. This is done after a failure too, as some may be gone already.
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, wideChars(toWidePath(programs)), nullptr);
  setProgress(state, kProgressDone);
  // Every way back to the caller passes either here or the matching call in uninstallProduct, and
  // clearing the flag records that the switch has been undone.
  if (run.redirectionSwitched) {
    revertRedirectionFor64BitProduct(state.wow64Redirection);
    run.redirectionSwitched = false;
  }
  if (state.setupFlag(SetupFlag::ProgressPage)) {
    // Leaves the last status readable for a moment before the page closes; the end messages then
    // appear without it.
    waitForStatus(state, kStatusHoldMs);
    closeProgressPage(state);
  }

  if (!succeeded) {
    if (!state.automaticMode) {
      const String caption = languageString(state, TextCode::QuestionCaption);
      messageBox(state, fillTextArgument(languageString(state, TextCode::UninstallFailureSummary), state.failureSummary),
                 &caption, MB_OK | MB_ICONWARNING);
    }
    return false;
  }
  if (!state.automaticMode) {
    const String caption = languageString(state, TextCode::UninstallCompleteCaption);
    messageBox(state, languageString(state, TextCode::UninstallCompleteText), &caption, MB_OK | MB_ICONINFORMATION);
  }
  bool restart = false;
  // Reached only after a clean run. The decision comes from the setup flags and the mode, and just
  // one of the three outcomes puts a question to the user.
  switch (restartAfterUninstall(true, state.setupFlags, state.automaticMode)) {
    case RestartAction::None: break;
    case RestartAction::Now: restart = true; break;
    case RestartAction::Ask: {
      const String caption = languageString(state, TextCode::QuestionCaption);
      restart = askYesNo(state, languageString(state, TextCode::UninstallRestartQuestion), &caption);
      break;
    }
  }
  if (restart) exitWindows(ExitKind::Restart, false, kInstallationRestartReason);
  return true;
}

bool uninstallProduct(InstallState& state, const String& keyName) {
  UninstallRun run;
  run.keyName = keyName;
  if (!openUninstallation(state, run)) {
    // The start checks may have switched the redirection off before they failed, and
    // finishUninstallation, which normally restores it, is not reached.
    if (run.redirectionSwitched) revertRedirectionFor64BitProduct(state.wow64Redirection);
    return false;
  }
  prepareUninstallation(state, run);
  for (const UndoStepPlan& plan : undoSteps()) {
    // The status is set before the step starts, so the page names the work in progress. A step
    // without a status keeps the previous text, and a negative percentage leaves the bar where it
    // is.
    if (plan.status) setStatus(state, *plan.status);
    if (plan.progress >= 0) setProgress(state, plan.progress);
    runUndoStep(state, run, plan.step);
    // The time counts from when the status was set, so a step that took longer than the hold time
    // adds no delay.
    if (plan.holdStatus) waitForStatus(state, kStatusHoldMs);
  }
  return finishUninstallation(state, run);
}

bool startSelfDeletion(const InstallState& state, const String& uninstallerPath) {
  String batchPath, reason;
  // The uninstall-data subfolder is a name below the installation folder.
  return startSelfRemovingBatch(
      "delunins.bat",
      [&](const String& consoleBatchPath, const String& consoleFolder, const String& consoleInterpreter) {
        return selfDeletionBatchText(consolePathText(uninstallerPath), consolePathText(state.installationFolder),
                                     consoleText(state.setup.uninstallDataSubfolder), consoleBatchPath,
                                     consoleFolder, consoleInterpreter);
      },
      batchPath, reason);
}

bool runUninstallDriver(InstallState& state, const String& productName) {
  // After a failure neither the notification nor the self-deletion takes place; the uninstaller
  // stays for another attempt.
  if (!uninstallProduct(state, productName)) return false;
  if (!state.setup.webAddressAfterUninstallation.empty())
    requestNotification(state, state.setup.webAddressAfterUninstallation);
  // Comes last because the batch waits for this process to go. Its result does not change the
  // answer, since the product itself has been removed by now.
  startSelfDeletion(state, ownModulePath());
  return true;
}

}  // namespace palisade
