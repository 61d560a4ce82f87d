// The progress operations of the installation run. They work with or without
// a progress page: without one they only let the thread's messages through.
#pragma once

#include "lib/text.h"
#include "payload/setup_names.h"

namespace palisade {

struct InstallState;

#ifdef _WIN32
// Puts `text` into the progress page's status line when the page is open,
// then processes the waiting window messages.
void showStatus(InstallState& state, const String& text);
// Records the time of this status and shows language string `code`.
void setStatus(InstallState& state, TextCode code);
// Moves the progress bar to `percent` (0 to 100) when it exists and shows
// another position, then processes the waiting window messages.
void setProgress(InstallState& state, int percent);
// The same for the file stage, which reports every file: the bar moves as
// with setProgress and the status line follows showStatus, but the thread's
// messages are served, and a new status text put on the page, only when a
// short pace has passed since the last time; a text that has to wait is put
// up by the next report that may, or by flushFileStatus.
void setFileProgress(InstallState& state, int percent);
void showFileStatus(InstallState& state, const String& text);
// Serves the thread's messages when the pace allows.
void serveFileMessages(InstallState& state);
// Puts up the status text that waits, if any, and serves the messages: the
// page then shows the file stage's last report exactly.
void flushFileStatus(InstallState& state);
// Keeps the current status text visible until `milliseconds` have passed
// since it was shown, processing messages meanwhile; nothing in automatic
// mode.
void waitForStatus(InstallState& state, int milliseconds);
// Tells the user that the installation was stopped (unless in automatic
// mode) and ends the run with exit code 1.
[[noreturn]] void abortInstallation(InstallState& state);
#endif

}  // namespace palisade
