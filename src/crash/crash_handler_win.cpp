#include "crash/crash_handler.h"

namespace palisade {

void installCrashHandler(InstallState& /*state*/) {
  // Placeholder: no filter is installed yet (see the header).
}

}  // namespace palisade
