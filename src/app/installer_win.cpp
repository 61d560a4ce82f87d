#include "app/installer.h"

#include "engine/install_sequence.h"
#include "lib/file.h"
#include "payload/payload.h"
#include "ui/wizard.h"

namespace palisade {

void runInstaller(InstallState& state, File& ownFile) {
  readInstallerPayload(state, ownFile);
  runWizard(state);
  runInstallation(state, ownFile);
}

}  // namespace palisade
