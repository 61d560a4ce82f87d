#include <windows.h>
#include <shellapi.h>

#include "engine/folders.h"
#include "engine/install_log.h"
#include "engine/process_launcher.h"
#include "lib/date_format.h"
#include "lib/file.h"
#include "lib/handle.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/message_box.h"
#include "ui/pages.h"

namespace palisade {

namespace {

// The log offer is deliberately not counted here, since decideEnd weighs it separately.
bool summaryChoicesEmpty(const InstallState& state) {
  return state.setup.documentToOpen.empty() && state.setup.programToLaunch.empty() &&
         state.setup.secondDocumentToOpen.empty();
}

}  // namespace

void writeInstallationLog(InstallState& state, bool reinstall, bool showEndMessages) {
  const String path = installLogPath(state.uninstallDataFolder);
  const bool success = state.failureSummary.empty();

  EndFacts facts;
  facts.success = success;
  facts.showEndMessages = showEndMessages;
  facts.automaticMode = state.automaticMode;
  facts.setupFlags = state.setupFlags;
  facts.summaryChoicesEmpty = summaryChoicesEmpty(state);
  const EndDecision decision = decideEnd(facts);
  // Must happen before the switch, because showSummaryPage runs there and receives the state with
  // this flag.
  if (decision.withdrawLogOffer) state.setupFlags &= ~maskOf(SetupFlag::SummaryOffersLog);

  bool openLog = false;
  switch (decision.message) {
    case EndMessage::OfferLog: {
      String caption = languageString(state, TextCode::ViewLogCaption);
      openLog = askYesNo(state, fillTextArgument(languageString(state, TextCode::ViewLogQuestion), path), &caption);
      break;
    }
    case EndMessage::Completion: {
      String caption = languageString(state, TextCode::CompletionCaption);
      messageBox(state, languageString(state, TextCode::CompletionMessage), &caption, MB_OK | MB_ICONINFORMATION);
      break;
    }
    case EndMessage::SummaryPage:
      showSummaryPage(state);
      break;
    case EndMessage::None:
      break;
  }

  if (decision.writeLog) {
    File log;
    if (log.open(path, OpenFlag::OpenOrCreate | OpenFlag::Append, FILE_ATTRIBUTE_NORMAL) == 0) {
      InstallLogFacts header;
      header.displayName = state.productName;
      header.installTime = localNow();
      header.recordsInstallType = state.setupFlag(SetupFlag::RegisterUninstaller);
      header.reinstall = reinstall;
      header.installationFolder = state.installationFolder;
      header.productVersion = state.setup.productVersion;
      header.overwrittenVersion = state.oldVersion;
      header.operatingSystem = systemName(0);
      // A position other than zero right after opening for append means the file already holds
      // text, which brings in the separator.
      const String text = installLogText(header, log.position() != 0, state.stageLog.text(), state.failureSummary,
                                         languageString(state, TextCode::CompletionCaption));
      log.write(text.data(), static_cast<int64_t>(text.size()));
      // Closed before openLogForUser hands the path to another program.
      log.close();
    } else {
      // Without a file there is nothing to open, so both the user's answer and the summary page's
      // offer are dropped.
      openLog = false;
      state.setupFlags &= ~maskOf(SetupFlag::SummaryOffersLog);
    }
  }

  if (openLog) openLogForUser(state);
  // Comes last because the log text above still reads the stage log. It also runs when no log is
  // written, so the temporary file goes in either case.
  state.stageLog.closeAndDelete();
}

void openLogForUser(InstallState& state) {
  const String path = installLogPath(state.uninstallDataFolder);
  std::u16string widePath = toWidePath(path);
  HINSTANCE result = ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(widePath.c_str()), nullptr,
                                   nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) > 32) return;
  // The system's editor by its full path: a notepad.exe beside the installer
  // or in the current folder would otherwise come first.
  const String editor = joinPath(systemDir(), "notepad.exe");
  launchProcess("\"" + editor + "\" \"" + path + "\"", 0, String(), editor);
}

// Creates the file if it is not there yet, so a late failure is recorded even after a run that
// wrote no log. If it cannot be opened, the text is dropped silently.
void appendToInstallLog(InstallState& state, const String& text) {
  File log;
  if (log.open(installLogPath(state.uninstallDataFolder), OpenFlag::OpenOrCreate | OpenFlag::Append,
               FILE_ATTRIBUTE_NORMAL) != 0)
    return;
  log.write(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace palisade
