#include <windows.h>
#include <ole2.h>

#include "app/startup.h"
#include "lib/fatal.h"
#include "lib/http.h"
#include "ui/messages.h"

namespace palisade {

void registerExitSteps(InstallState& state) {
  addExitStep(ExitPhase::Windows, [&state] {
    if (state.progressDialog) {
      DestroyWindow(static_cast<HWND>(state.progressDialog));
      state.progressDialog = nullptr;
    }
    if (state.backgroundWindow) {
      HWND window = static_cast<HWND>(state.backgroundWindow);
      ShowWindow(window, SW_MINIMIZE);
      DestroyWindow(window);
      state.backgroundWindow = nullptr;
    }
    processMessages();
  });
  // After the stages' own teardown and while COM still serves the firewall,
  // whose authorization for the request is withdrawn once it has ended.
  addExitStep(ExitPhase::System, [] { waitForBackgroundRequest(); });
  addExitStep(ExitPhase::System, [] { OleUninitialize(); });
}

}  // namespace palisade
