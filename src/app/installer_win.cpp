#include "app/installer.h"

#include "engine/folders.h"
#include "engine/folders_install.h"
#include "engine/install_sequence.h"
#include "lib/file.h"
#include "payload/payload.h"
#include "ui/background_window.h"
#include "ui/folder_pages.h"
#include "wizard/wizard.h"

namespace palisade {

void runInstaller(InstallState& state, File& ownFile) {
  // The run's own steps in the middle of the setup data: the background
  // window appears as soon as its appearance is read, and the folder rules
  // resolve the folders as soon as they are read.
  SetupReadHooks hooks;
  hooks.createBackgroundWindow = [&state] {
    createBackgroundWindow(state, nullptr, nullptr, state.startMinimized);
  };
  hooks.resolveFolder = [&state](SetupFolder folder, bool defaulted) {
    resolveSetupFolder(state, folder, defaulted);
  };
  readInstallerPayload(state, ownFile, std::move(hooks));
  // The destination page refuses the Program Files folder of the folder rules.
  setProgramFilesLookup(programsDir);
  runWizard(state);
  runInstallation(state, ownFile);
}

}  // namespace palisade
