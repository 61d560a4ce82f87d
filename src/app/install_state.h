// The installation state: one record for the whole run, owned by app/ and
// passed by reference to the stages. The setup-data fields are added by the
// payload reader; the command-line fields are filled at start-up.
#pragma once

#include <cstdint>

#include "lib/text.h"

namespace palisade {

using WindowHandle = void*;  // HWND on Windows; kept opaque so portable code can hold it

struct InstallState {
  // Product-family name used in messages and captions.
  String productFamily = "Palisade Setup";

  // From the command line.
  bool automaticMode = false;
  bool uninstallMode = false;
  bool startMinimized = false;
  String installationFolder;  // /d:"dir"
  String productName;         // /n:"name", else from the setup data
  String launchOnExit;        // /r:"program"
  String batchAdditions[3];   // /b1 /b2 /b3: pre-installation, post-installation, installation-exit

  // The executable that carries the payload.
  String ownFileName;
  void* instance = nullptr;  // HINSTANCE

  // Windows the orderly exit tears down.
  WindowHandle progressDialog = nullptr;
  WindowHandle backgroundWindow = nullptr;

  // Small icon of the appearance record (HICON), from icon resource 1.
  void* smallIcon = nullptr;

  // Thread-local CBT hook of the message boxes (HHOOK); empty when none.
  void* messageBoxHook = nullptr;

  uint64_t setupFlags = 0;
  uint32_t setupOptions = 0;

  bool setupFlag(int bit) const { return (setupFlags >> bit) & 1u; }
  bool setupOption(int bit) const { return (setupOptions >> bit) & 1u; }
};

}  // namespace palisade
