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
// Moves the progress bar to `percent` (0 to 100) when it exists, then
// processes the waiting window messages.
void setProgress(InstallState& state, int percent);
// Keeps the current status text visible until `milliseconds` have passed
// since it was shown, processing messages meanwhile; nothing in automatic
// mode.
void waitForStatus(InstallState& state, int milliseconds);
// Tells the user that the installation was stopped (unless in automatic
// mode) and ends the run with exit code 1.
[[noreturn]] void abortInstallation(InstallState& state);
#endif

}  // namespace palisade
