#include <windows.h>

#include "engine/batch.h"
#include "engine/batch_text.h"
#include "engine/folders.h"
#include "engine/folders_install.h"
#include "engine/process_launcher.h"
#include "engine/uninstall_registration.h"
#include "lib/fatal.h"
#include "lib/folders.h"
#include "lib/handle.h"
#include "lib/file_ops.h"
#include "lib/path.h"
#include "lib/registry.h"
#include "lib/temp_file.h"
#include "lib/os_version.h"
#include "lib/os_wow64.h"
#include "lib/privilege.h"
#include "lib/system_error.h"
#include "lib/version_compare.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/background_window.h"
#include "ui/dialog_host.h"
#include "ui/folder_pages.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/page_rules.h"
#include "ui/pages.h"
#include "ui/programs_to_close.h"
#include "ui/progress.h"
#include "wizard/wizard.h"
#include "wizard/wizard_rules.h"

namespace palisade {

namespace {

// Stops the run before anything was changed: the error box (which automatic
// mode keeps quiet unless the product wants error boxes in automatic mode), then the exit.
[[noreturn]] void stop(InstallState& state, const String& text) {
  errorBox(state, text);
  orderlyExit(1);
}

// The single-instance check: the family's mutex is created (or opened)
// without taking it and then waited for with no timeout. True when another
// installer of the family holds it. An obtained mutex is held until the
// process ends.
bool anotherInstanceRuns(InstallState& state) {
  constexpr const char* kInstanceMutex = "Palisade Instance";
  OwnedHandle mutex(CreateMutexA(nullptr, FALSE, kInstanceMutex));
  // A mutex made by another user's installer may refuse the full access
  // that creation asks for; waiting needs no more than SYNCHRONIZE.
  if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) mutex.reset(OpenMutexA(SYNCHRONIZE, FALSE, kInstanceMutex));
  if (!mutex) {
    // Nothing to check against: the run goes on, and the log says why.
    state.stageLog.appendf("Single-instance check skipped: %s\r\n", lastErrorText().c_str());
    return false;
  }
  const DWORD result = WaitForSingleObject(mutex.get(), 0);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return true;
  // Kept open on purpose: the process ending is what lets the next one in.
  static_cast<void>(mutex.release());
  return false;
}

void checkSystem(InstallState& state) {
  if (state.setupFlag(SetupFlag::Product64Bit) && !runsOn64BitWindows()) {
    if (state.automaticMode) orderlyExit(1);
    stop(state, languageString(state, TextCode::Needs64BitWindows));
  }
  if (systemBit() & state.setup.excludedSystems)
    stop(state, fillTextArgument(languageString(state, TextCode::SystemExcluded), systemName(3)));
  switch (administratorRule(state.setup.administratorRequirement)) {
    case AdministratorRule::None: break;
    case AdministratorRule::Required:
      if (!isAdministrator(true)) stop(state, languageString(state, TextCode::AdministratorRequired));
      break;
    case AdministratorRule::Recommended:
      if (!isAdministrator(true)) {
        String caption = languageString(state, TextCode::QuestionCaption);
        if (!askOkCancel(state, languageString(state, TextCode::AdministratorRecommended), &caption)) orderlyExit(1);
      }
      break;
  }
  if (state.setupFlag(SetupFlag::MasterAddOn)) {
    String message;
    if (!checkMasterProduct(state, message)) stop(state, message);
  }
  if (state.setupFlag(SetupFlag::SingleInstance) && anotherInstanceRuns(state))
    stop(state, languageString(state, TextCode::AnotherInstallationRunning));
}

// The own command line for a batch, which the command processor reads in the
// console's code page; as the system gives it in the program's code page when
// a character has no place there.
String consoleCommandLine() {
  const wchar_t* line = GetCommandLineW();
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(line), static_cast<size_t>(lstrlenW(line)));
  String converted;
  if (toConsoleText(wide, converted)) return converted;
  return GetCommandLineA();
}

// The previous installation must go first: the must-uninstall page offers
// to run its uninstaller, and then this installer again, from a batch in the
// temporary folder. The run ends here either way; nothing was installed.
[[noreturn]] void uninstallPreviousFirst(InstallState& state) {
  state.automaticMode = false;
  String command;
  RegistryKey key;
  if (key.open(RegistryRoot::LocalMachine, uninstallKeyPath(state.setup.uninstallKeyName), RegistryOpen::OpenOnly,
               RegistryRights::Read)) {
    // Another tool may have registered the command as an expandable value
    // ("%ProgramFiles%\..."); the batch would take its "%" literally.
    command = key.readText("QuietUninstallString", String(), RegistryRead::ExpandVariables);
    if (command.empty()) command = key.readText("UninstallString", String(), RegistryRead::ExpandVariables);
    key.closeAll();
  }
  if (command.empty()) stop(state, languageString(state, TextCode::MustUninstallText));
  if (showMustUninstallPage(state) == 1001) {
    String batchPath, reason;
    const bool started = startSelfRemovingBatch(
        "utrri.bat",
        [&](const String& consoleBatchPath, const String& consoleFolder, const String& consoleInterpreter) {
          return reinstallBatchText(consoleText(command), consoleCommandLine(), consoleBatchPath, consoleFolder,
                                    consoleInterpreter);
        },
        batchPath, reason);
    if (!started && !reason.empty()) state.stageLog.appendf("Cannot write \"%s\": %s\r\n", batchPath.c_str(), reason.c_str());
  }
  orderlyExit(1);
}

// The question before installing over a previous installation. When it
// compares the two versions, it records which kind of installation this is;
// otherwise (automatic mode among others) the kind stays unrecorded.
void askAboutPreviousInstallation(InstallState& state) {
  const PreviousInstallationQuestion question = previousInstallationQuestion(state);
  if (!question.asked) return;
  if (question.compared) state.installKind = question.kind;
  String text = languageString(state, question.firstLine) + "\r\n" + state.previousInstallLocation + "\r\n\r\n" +
                languageString(state, TextCode::PreviousInstallClosing);
  String caption = languageString(state, TextCode::PreviousInstallCaption);
  if (!askYesNo(state, text, &caption)) abortInstallation(state);
  if (warnsBelowVersion(state)) {
    String warnCaption = languageString(state, TextCode::QuestionCaption);
    if (!askOkCancel(state, languageString(state, TextCode::WarnBelowVersion), &warnCaption)) orderlyExit(1);
  }
}

void fixInstallationFolder(InstallState& state) {
  String message;
  switch (takeRegistryInstallationFolder(state, message)) {
    case RegistryFolder::Failed: stop(state, message);
    case RegistryFolder::Taken: return;
    case RegistryFolder::NotRegistrySourced: break;
  }
  if (state.setupFlag(SetupFlag::RegisterUninstaller) && state.previousInstallationFound) {
    if (mustUninstallFirst(state)) uninstallPreviousFirst(state);
    askAboutPreviousInstallation(state);
    adoptPreviousInstallation(state);
    return;
  }
  takeDefaultInstallationFolder(state);
  // The destination page, when there is one, validates the folder; without
  // it the folder is simply made.
  if (!state.automaticMode && state.setupFlag(SetupFlag::DestinationPage)) {
    if (!runDestinationPage(state)) abortInstallation(state);
    return;
  }
  createFolderBeforeInstalling(state, state.installationFolder);
}

void chooseLanguage(InstallState& state) {
  if (state.setup.languages.languages.size() == 1 || state.automaticMode) return;
  if (showLanguagePage(state) == 1003) orderlyExit(1);
}

// The licence pages, then the read-me pages, each language's own text first.
void showTextPages(InstallState& state) {
  if (state.automaticMode) return;
  for (const String& text :
       textPages(languageString(state, TextCode::OwnLicenceText), state.setup.licenceTexts)) {
    if (showTextPage(state, true, text) == 1003) abortInstallation(state);
  }
  for (const String& text : textPages(languageString(state, TextCode::OwnReadmeText), state.setup.readmeTexts)) {
    if (showTextPage(state, false, text) == 1003) orderlyExit(1);
  }
}

// Programs that must not run while installing are closed; the list then
// keeps only what the uninstaller closes, for Uninstall.DAT.
void closeRunningPrograms(InstallState& state) {
  if (state.setup.programsToClose.empty()) return;
  closePrograms(state, 1);
  keepProgramsForUninstaller(state.setup.programsToClose);
  processMessagesFor(333);
  if (state.backgroundWindow) SetForegroundWindow(static_cast<HWND>(state.backgroundWindow));
}

void chooseStartMenuFolder(InstallState& state) {
  if (state.previousInstallationFound) {
    if (!state.previousStartMenu.empty()) state.setup.startMenuFolder = state.previousStartMenu;
    return;
  }
  if (state.automaticMode || !state.setupFlag(SetupFlag::StartMenuPage)) return;
  if (showStartMenuPage(state) == 1003) abortInstallation(state);
}

}  // namespace

void runWizard(InstallState& state) {
  // A cancel before the installation leaves no folder that the wizard made.
  addExitStep(ExitPhase::Stages, [&state] { removeFoldersMadeBeforeInstalling(state); });
  chooseLanguage(state);
  // The chosen language names the product on the background window while
  // the setup data gives it no display title.
  state.setup.appearance.languageTitle = languageString(state, TextCode::ProductTitle);
  invalidateBackgroundWindow(state);
  checkSystem(state);
  if (state.setupFlag(SetupFlag::RegisterUninstaller)) lookUpPreviousInstallation(state);
  if (!state.automaticMode && !state.setupFlag(SetupFlag::NoGreetingPage) && !showGreeting(state)) orderlyExit(1);
  // The password is asked in automatic mode too.
  if (!state.setup.installationPassword.empty() && !showPasswordPage(state)) orderlyExit(1);
  showTextPages(state);
  closeRunningPrograms(state);
  fixInstallationFolder(state);
  chooseStartMenuFolder(state);
  setUninstallDataFolder(state);
  // From here on the folders belong to the installation.
  state.foldersMadeBeforeInstalling.clear();
  openProgressPage(state);
}

}  // namespace palisade
