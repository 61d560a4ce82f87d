// The process-wide crash handler.
#pragma once

#include "state/install_state.h"

namespace palisade {

#ifdef _WIN32
// Installs the unhandled-exception filter. Not built yet: the crash report
// and its dialog come with the crash-handler work; until then a fault ends
// the process the way Windows ends it.
void installCrashHandler(InstallState& state);
#endif

}  // namespace palisade
