// The process's first code, ahead of the C runtime's start-up: from here on
// no library comes from the program's own folder (a download folder) or the
// current folder, whoever loads it. The libraries the program imports are
// all known libraries of the system, which the system maps from its own
// folder before this runs; everything else is loaded later, from the system
// folder (src/lib/system_functions_win.h).
#include "lib/system_functions_win.h"

extern "C" int WinMainCRTStartup();

extern "C" int palisadeEntry() {
  palisade::restrictLibrarySearch();
  return WinMainCRTStartup();
}
