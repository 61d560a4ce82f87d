#include "app/installer.h"

#include "lib/file.h"
#include "payload/payload.h"

namespace palisade {

void runInstaller(InstallState& state, File& ownFile) {
  readInstallerPayload(state, ownFile);
  // The wizard and the installation sequence follow here once they exist;
  // until the file stage takes the records, the archive is still checked
  // record by record, so that a damaged installer never passes for sound.
  walkArchive(state, ownFile);
}

}  // namespace palisade
