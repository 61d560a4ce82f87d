// Placeholders for the system side that other parts of the program will
// provide. None of them touches the system or reports a success.
#include <windows.h>

#include "uninstall/uninstall_pending.h"

namespace palisade {

bool removeFirewallExceptionPending(InstallState&, const FirewallEntry&) { return false; }

bool undoPathChangesPending(InstallState&, String& report) {
  report.clear();
  return false;
}

}  // namespace palisade
