#include "app/installer.h"

#include "lib/file.h"
#include "payload/payload.h"

namespace palisade {

void runInstaller(InstallState& state, File& ownFile) {
  readInstallerPayload(state, ownFile);
  // The wizard and the installation sequence follow here once they exist.
}

}  // namespace palisade
