// The process-wide crash handler: an unhandled exception is reported in the
// "Illegal Operation" dialog, written to Install.LOG, and may be sent to the
// maker.
#pragma once

#include "crash/crash_report.h"
#include "state/install_state.h"

namespace palisade {

#ifdef _WIN32
// The report routine the filter calls with the exception record and the id
// of the thread that faulted: 1 ends the process, 0 leaves the exception to
// the system's own handling.
using ReportRoutine = int (*)(const CrashRecord& record, uint32_t faultingThread);

// Remembers the routine and installs the filter. The filter runs the
// routine on the faulting thread, or on a fresh thread when the fault has
// used up the faulting thread's stack; a fresh thread has a limited time to
// write the report (the dialog that follows has none).
void installExceptionFilter(ReportRoutine routine);

// Called by the report routine once the report is written, before its
// dialog: from then on the filter waits for the routine without a limit.
void markCrashReportWritten();

// Installs the filter with the installer's report routine, which works on
// `state` (its report settings are read from the executable here).
void installCrashHandler(InstallState& state);

// What the report says besides the record: gathered from the process and
// the system now.
CrashFacts gatherCrashFacts(const CrashRecord& record, uint32_t faultingThread, const InstallState& state);

// The "Illegal Operation" dialog. Returns the button that ended it
// (IDC_CRASH_INFORM_US or IDC_CRASH_EXIT); with "Inform Us" the user's
// e-mail address and comments are kept in `email` and `comments`.
int showCrashDialog(const String& report, const ReportSettings& settings, String& email, String& comments);

// The report settings this executable carries.
ReportSettings executableReportSettings();
#endif

}  // namespace palisade
