#include <windows.h>
#include <ole2.h>


#include "app/command_line.h"
#include "app/installer.h"
#include "app/request_firewall.h"
#include "app/startup.h"
#include "crash/crash_handler.h"
#include "lib/fatal.h"
#include "engine/folders.h"
#include "lib/file.h"
#include "lib/image_file.h"
#include "lib/privilege.h"
#include "reboot/pending.h"
#include "ui/message_box.h"
#include "uninstall/uninstall_driver.h"

namespace palisade {

namespace {

// The one installation state of the process. It is never destroyed: the
// exit steps, and a fatal stop during the exit, still read it.
InstallState& gState = *new InstallState;

// The callback receives only the text, so it has to reach the state through the global.
void installerFatalCallback(const String& text) { fatalErrorBox(gState, text); }

String moduleFileName() {
  char buffer[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return String(buffer, length);
}

String fileNameOnly(const String& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == String::npos ? path : path.substr(slash + 1);
}

}  // namespace

void usage(InstallState& state, const String& text) {
  // Both calls in runProcess come before openOwnFile records a name, hence the fallback to the
  // module path.
  String exeName = state.ownFileName.empty() ? moduleFileName() : state.ownFileName;
  fatalStopText(usageMessage(text, fileNameOnly(exeName)));
}

void openOwnFile(InstallState& state, File& file) {
  // The file the system loaded, whatever name the command line gives; others
  // may read it but not write it while it is open, and its bytes count only
  // when it is still the file of the running image (a running program can
  // be renamed and another file put under its name).
  const String module = installerFilepath();
  state.ownFileName = module;
  int error = file.open(module, OpenFlag::MustExist | OpenFlag::NoWrite | OpenFlag::ShareRead |
                                    OpenFlag::NoOtherWriters);
  const void* image = state.instance ? state.instance : GetModuleHandleW(nullptr);
  if (error == 0 && !isFileOfImage(file, image)) {
    file.close();
    error = kFileCorrupted;
  }
  if (error == 0) {
    state.ownFile = &file;
    return;
  }
  fatalStop("Error code 1: The installer could not open itself.\r\nFilename: %s\r\nError #%d: %s",
            module.c_str(), error, fileErrorText(error));
}

void runProcess(void* instance, const char* rawCommandLine) {
  InstallState& state = gState;
  registerExitSteps(state);
  installCrashHandler(state);
  OleInitialize(nullptr);
  installRequestFirewall();
  setPrivilege("SeTakeOwnershipPrivilege", true);  // failure is of no consequence here
  setFatalCallback(installerFatalCallback);
  // Deletions at the next restart go through the restart layer.
  installRestartLayer();
  state.instance = instance;
  String commandLine(rawCommandLine);
  state.smallIcon = LoadImageA(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(1), IMAGE_ICON,
                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);

  CommandLine options;
  String usageText;
  if (!parseCommandLine(commandLine, options, usageText)) usage(state, usageText);
  state.automaticMode = options.automaticMode;
  state.uninstallMode = options.uninstallMode;
  state.startMinimized = options.startMinimized;
  state.installationFolder = options.installationFolder;
  state.productName = options.productName;
  state.launchOnExit = options.launchOnExit;
  for (int i = 0; i < 3; ++i) state.batchAdditions[i] = options.batchAdditions[i];

  if (state.uninstallMode) {
    if (options.uninstallProductName.empty()) usage(state, "Product name required");
    runUninstallDriver(state, options.uninstallProductName);
    // This branch relies on orderlyExit not returning; otherwise control would go on to open the
    // payload and install.
    orderlyExit(0);
  }

  File ownFile;
  openOwnFile(state, ownFile);
  runInstaller(state, ownFile);
  // Reached when runInstaller returns; the exit code is then 1, against 0 after an uninstall.
  orderlyExit(1);
}

}  // namespace palisade
