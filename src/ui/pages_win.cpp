#include <windows.h>

#include "state/install_state.h"
#include "ui/pages.h"

namespace palisade {

// The page dialogs are not built yet: the progress page and the summary
// page are left out, and the run works without them.
void openProgressPage(InstallState&) {}

void closeProgressPage(InstallState& state) {
  if (state.progressDialog) DestroyWindow(static_cast<HWND>(state.progressDialog));
  state.progressDialog = nullptr;
  state.progressBar = nullptr;
}

void showSummaryPage(InstallState&) {}

}  // namespace palisade
