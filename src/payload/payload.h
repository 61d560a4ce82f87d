// Reading the payload of the own executable.
#pragma once

#include "app/install_state.h"

namespace palisade {

#ifdef _WIN32
class File;
// Locates the ".setup" section and reads the payload header, the setup data
// and the language table; a damaged payload ends the run with its code.
void readInstallerPayload(InstallState& state, File& ownFile);
#endif

}  // namespace palisade
