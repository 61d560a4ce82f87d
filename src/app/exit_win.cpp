#include <windows.h>
#include <ole2.h>

#include "app/fatal.h"
#include "app/install_state.h"
#include "ui/messages.h"

namespace palisade {

void terminateNow(int code) { ExitProcess(static_cast<UINT>(code)); }

void exit(int code) {
  InstallState* state = exitState();
  if (state) {
    if (state->progressDialog) {
      DestroyWindow(static_cast<HWND>(state->progressDialog));
      state->progressDialog = nullptr;
    }
    if (state->backgroundWindow) {
      HWND window = static_cast<HWND>(state->backgroundWindow);
      ShowWindow(window, SW_MINIMIZE);
      DestroyWindow(window);
      state->backgroundWindow = nullptr;
    }
  }
  processMessages();
  // The stage log, the notification thread and the firewall authorization
  // register their own teardown, in that order.
  runExitSteps();
  OleUninitialize();
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace palisade
