/*
 * Brings status texts and percentages to the progress page and keeps its window responsive while
 * the program works without a message loop. Stage reports act at once and pump messages each time;
 * file reports are paced by time stamps in the installation state. A file text that comes too
 * early is parked there, and flushFileStatus has to be called after the last file to show it.
 * Without a page the calls still pump messages.
 */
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

namespace {

// The file stage reports every file; thousands of small files would spend
// more time on window messages and repainting than on writing. Its reports
// serve the messages, and change the status text, at most this often.
constexpr uint32_t kFileReportPaceMs = 25;

// Unsigned subtraction stays right when the tick count wraps to zero: from 0xFFFFFFF0 to 0x10 is
// 32 ms, which is due.
bool paceDue(uint32_t last, uint32_t now) { return now - last >= kFileReportPaceMs; }

// Needs an open page. The parked text is cleared last because flushFileStatus passes that very
// string in; clearing it also keeps an older file name from replacing this text later.
void putStatus(InstallState& state, const String& text) {
  setControlText(static_cast<HWND>(state.progressDialog), IDC_PAGE_STATUS, text);
  state.lastStatusShownTime = GetTickCount();
  state.statusWaiting = false;
  state.waitingStatus.clear();
}

void moveBar(InstallState& state, int percent) {
  // An unchanged percentage sends no message, which matters when thousands of files fall within
  // the same percent.
  if (!state.progressBar || percent == state.progressShown) return;
  SendMessageW(static_cast<HWND>(state.progressBar), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  state.progressShown = percent;
}

}  // namespace

void showStatus(InstallState& state, const String& text) {
  if (state.progressDialog) putStatus(state, text);
  processMessages();
}

void setStatus(InstallState& state, TextCode code) {
  // Only this function sets the time that waitForStatus counts from, so file texts do not prolong
  // the wait.
  state.lastStatusTime = GetTickCount();
  showStatus(state, languageString(state, code));
}

void setProgress(InstallState& state, int percent) {
  moveBar(state, percent);
  processMessages();
}

void serveFileMessages(InstallState& state) {
  const uint32_t now = GetTickCount();
  // File progress and file texts share this one stamp, so a file that reports both pumps messages
  // once at most within the interval.
  if (!paceDue(state.lastServeTime, now)) return;
  state.lastServeTime = now;
  processMessages();
}

void setFileProgress(InstallState& state, int percent) {
  moveBar(state, percent);
  serveFileMessages(state);
}

void showFileStatus(InstallState& state, const String& text) {
  if (state.progressDialog) {
    if (paceDue(state.lastStatusShownTime, GetTickCount())) {
      putStatus(state, text);
    } else {
      // A later text overwrites the parked one; the names in between are never shown.
      state.waitingStatus = text;
      state.statusWaiting = true;
    }
  }
  serveFileMessages(state);
}

void flushFileStatus(InstallState& state) {
  if (state.statusWaiting && state.progressDialog) putStatus(state, state.waitingStatus);
  state.statusWaiting = false;
  state.waitingStatus.clear();
  processMessages();
}

void waitForStatus(InstallState& state, int milliseconds) {
  if (state.automaticMode) return;
  for (int round = 0; round < milliseconds; ++round) {
    if (processMessages()) return;
    // The wait counts from the last stage status, so time already spent working is deducted: with
    // 1000 asked and 300 passed, about 700 ms remain. A negative value, from a very old stamp,
    // ends the wait.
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
