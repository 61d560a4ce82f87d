// The installer's report routine: the report goes into the failure summary
// and Install.LOG, the dialog shows it, and "Inform Us" sends it.
#include <windows.h>

#include "crash/crash_dialog_ids.h"
#include "crash/crash_handler.h"
#include "crash/report_send.h"
#include "engine/install_log.h"

namespace palisade {

namespace {

InstallState* gState = nullptr;

int installerReportRoutine(const CrashRecord& record, uint32_t faultingThread) {
  InstallState& state = *gState;
  const String report = buildCrashReport(record, gatherCrashFacts(record, faultingThread, state));
  state.failureSummary += "\r\n\r\nINSTALLER CRASHED!\r\n" + report;
  // Before the uninstall-data folder is known there is no place for the log.
  if (!state.uninstallDataFolder.empty()) writeInstallationLog(state, false, false);
  markCrashReportWritten();

  if (showCrashDialog(report, state.reportSettings, state.crashEmail, state.crashComments) != IDC_CRASH_INFORM_US)
    return EXCEPTION_CONTINUE_SEARCH;

  String ownFile = state.ownFileName;
  if (ownFile.empty()) {
    char buffer[MAX_PATH + 1] = {};
    ownFile.assign(buffer, GetModuleFileNameA(nullptr, buffer, MAX_PATH));
  }
  const String subject = crashReportSubject(kInstallerVersion, ownFile);
  const FormFields form =
      crashReportForm(state.reportSettings, report, subject, state.crashEmail, state.crashComments);
  if (!state.reportSettings.endpoint.empty()) {
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    postCrashReport(state.reportSettings.endpoint, form);
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void installCrashHandler(InstallState& state) {
  gState = &state;
  state.reportSettings = executableReportSettings();
  state.mainThreadId = GetCurrentThreadId();
  installExceptionFilter(installerReportRoutine);
}

}  // namespace palisade
