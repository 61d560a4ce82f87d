// The installer branch of the process, after the own file is open.
#pragma once

#include "state/install_state.h"

namespace palisade {

#ifdef _WIN32
class File;
// Reads the payload and runs the installation; ends through the orderly exit.
void runInstaller(InstallState& state, File& ownFile);
#endif

}  // namespace palisade
