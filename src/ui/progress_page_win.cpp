#include <windows.h>

#include "state/install_state.h"
#include "ui/pages.h"

namespace palisade {

// Not built yet: the run works without a progress page and a summary page.
void openProgressPage(InstallState&) {}

void closeProgressPage(InstallState& state) {
  if (state.progressDialog) DestroyWindow(static_cast<HWND>(state.progressDialog));
  state.progressDialog = nullptr;
  state.progressBar = nullptr;
}

void showSummaryPage(InstallState&) {}

}  // namespace palisade
