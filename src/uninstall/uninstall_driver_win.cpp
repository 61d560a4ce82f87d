#include "app/startup.h"

namespace palisade {

bool runUninstallDriver(InstallState& /*state*/, const String& /*productName*/) {
  // Placeholder until the uninstall driver is built: nothing is removed and
  // the branch reports no success, so no notification and no self-removal
  // batch follow.
  return false;
}

}  // namespace palisade
