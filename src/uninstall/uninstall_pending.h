// The system side of the uninstallation steps that are not built yet: the
// firewall and the PATH variable.
// Each is a named placeholder that does nothing and answers "not done", so
// that no caller ever takes it for a success.
#pragma once

#include <cstdint>

#include "lib/text.h"
#include "state/install_state.h"
#include "uninstall/uninstall_plan.h"

#ifdef _WIN32
namespace palisade {

// Removes a firewall exception. False: not done.
bool removeFirewallExceptionPending(InstallState& state, const FirewallEntry& entry);

// Undoes the product's PATH changes; `report` gets what went wrong. False:
// not done.
bool undoPathChangesPending(InstallState& state, String& report);

}  // namespace palisade
#endif
