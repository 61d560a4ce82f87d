// Stages that are not built yet. Each is a placeholder that does nothing and
// writes nothing to the log: the sequence already calls them at their places.
// A stage that gets built removes its placeholder from this file.
#include "engine/stages.h"
#include "reboot/pending.h"

namespace palisade {

bool createRestorePoint(InstallState&, String& reason) {
  reason = "System restore points are not supported by this build.\r\n";
  return false;
}
bool commitRestorePoint(InstallState&) { return false; }
void grantDirectoryRights(InstallState&, const String&) {}
void addFirewallExceptions(InstallState&) {}
void changePathVariable(InstallState&) {}

}  // namespace palisade
