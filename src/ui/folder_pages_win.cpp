#include <windows.h>

#include "state/install_state.h"
#include "ui/pages.h"

namespace palisade {

// Not built yet: the folder pages report that they could not be shown.
bool runDestinationPage(InstallState&) { return false; }

int showStartMenuPage(InstallState&) { return -1; }

}  // namespace palisade
