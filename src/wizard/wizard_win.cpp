#include <windows.h>

#include "engine/folders.h"
#include "engine/folders_install.h"
#include "lib/fatal.h"
#include "lib/folders.h"
#include "lib/handle.h"
#include "lib/os_version.h"
#include "lib/os_wow64.h"
#include "lib/privilege.h"
#include "lib/system_error.h"
#include "lib/version_compare.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/background_window.h"
#include "ui/message_box.h"
#include "ui/pages.h"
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
    askAboutPreviousInstallation(state);
    adoptPreviousInstallation(state);
    return;
  }
  takeDefaultInstallationFolder(state);
  // The destination page, when there is one, validates the folder; without
  // it the folder is simply made.
  createFolder(state.installationFolder);
}

}  // namespace

void runWizard(InstallState& state) {
  // The chosen language names the product on the background window while
  // the setup data gives it no display title.
  state.setup.appearance.languageTitle = languageString(state, TextCode::ProductTitle);
  invalidateBackgroundWindow(state);
  checkSystem(state);
  if (state.setupFlag(SetupFlag::RegisterUninstaller)) lookUpPreviousInstallation(state);
  fixInstallationFolder(state);
  if (state.previousInstallationFound && !state.previousStartMenu.empty())
    state.setup.startMenuFolder = state.previousStartMenu;
  setUninstallDataFolder(state);
  openProgressPage(state);
}

}  // namespace palisade
