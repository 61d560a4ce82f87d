// Start-up of the process: the fixed order of its first steps, the uninstall
// branch and the search for the own file.
#pragma once

#include "lib/text.h"
#include "state/install_state.h"

namespace palisade {

#ifdef _WIN32
class File;

// Everything WinMain does; never returns.
[[noreturn]] void runProcess(void* instance, const char* rawCommandLine);

// Shows the usage message headed by `text` through the fatal stop.
[[noreturn]] void usage(InstallState& state, const String& text);

// Opens the executable that carries the payload: the module's own file, for
// reading, with no writer beside it, checked to be the loaded image; a
// failure is a fatal stop.
void openOwnFile(InstallState& state, File& file);

// Registers the process's own part of the orderly exit: its windows are
// closed first, OLE is uninitialised last.
void registerExitSteps(InstallState& state);
#endif

}  // namespace palisade
