// Start-up of the process: the fixed order of its first steps, the uninstall
// branch and the search for the own file.
#pragma once

#include "app/install_state.h"
#include "lib/text.h"

namespace palisade {

#ifdef _WIN32
class File;

// Everything WinMain does; never returns.
[[noreturn]] void runProcess(void* instance, const char* rawCommandLine);

// Shows the usage message headed by `text` through the fatal stop.
[[noreturn]] void usage(InstallState& state, const String& text);

// Finds and opens the executable that carries the payload (shared reading);
// falls back to the module file name; a second failure is a fatal stop.
void openOwnFile(InstallState& state, File& file);

// The uninstall driver's entry; true when the product was removed.
bool runUninstallDriver(InstallState& state, const String& productName);
#endif

// The own file's name from the process command line: leading white space
// removed, a quoted section or the text up to the first blank, ".EXE"
// appended when the name has no extension. Empty when nothing is left.
String ownFileNameFromCommandLine(std::string_view processCommandLine);

}  // namespace palisade
