#include <windows.h>
#include <commctrl.h>

#include "lib/fatal.h"
#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/progress.h"

namespace palisade {

void showStatus(InstallState& state, const String& text) {
  if (state.progressDialog) setControlText(static_cast<HWND>(state.progressDialog), IDC_PAGE_STATUS, text);
  processMessages();
}

void setStatus(InstallState& state, TextCode code) {
  state.lastStatusTime = GetTickCount();
  showStatus(state, languageString(state, code));
}

void setProgress(InstallState& state, int percent) {
  if (state.progressBar) PostMessageW(static_cast<HWND>(state.progressBar), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  processMessages();
}

void waitForStatus(InstallState& state, int milliseconds) {
  if (state.automaticMode) return;
  for (int round = 0; round < milliseconds; ++round) {
    if (processMessages()) return;
    int32_t passed = static_cast<int32_t>(GetTickCount() - state.lastStatusTime);
    if (passed < 0 || passed >= milliseconds) return;
    Sleep(50);
  }
}

void abortInstallation(InstallState& state) {
  if (!state.automaticMode) {
    bool uninstalling = state.uninstallMode;
    String caption = languageString(state, uninstalling ? TextCode::UninstallCaption : TextCode::WizardCaption);
    messageBox(state,
               languageString(state, uninstalling ? TextCode::UninstallationCancelled : TextCode::InstallationCancelled),
               &caption, MB_OK | MB_ICONEXCLAMATION);
  }
  orderlyExit(1);
}

}  // namespace palisade
