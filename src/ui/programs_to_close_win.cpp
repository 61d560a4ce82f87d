/*
 * Goes once through the top-level windows and closes those that the setup data names.
 * closePrograms hands a ClosingPass to EnumWindows, which passes it to visitWindow with each
 * window; there the window's facts are gathered, decidingProgram picks the entry, and its mode
 * leads to a posted message or a question. A posted message is not waited for; the question is
 * repeated until the window is gone.
 */
#include <windows.h>

#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/message_box.h"
#include "ui/programs_to_close.h"
#include "ui/progress.h"

namespace palisade {

namespace {

struct ClosingPass {
  InstallState* state;
  uint8_t passMask;
  DWORD ownProcess;
};

WindowFacts factsOf(HWND window, DWORD ownProcess) {
  WindowFacts facts;
  char name[256];
  int length = GetClassNameA(window, name, sizeof name);
  if (length > 0) facts.className = String(name, static_cast<size_t>(length));
  int titleLength = GetWindowTextLengthA(window);
  if (titleLength > 0) {
    // One byte more for the terminator that GetWindowTextA writes. The title is then cut to what
    // was really copied, as the length reported before can be larger.
    String title(static_cast<size_t>(titleLength) + 1, '\0');
    int got = GetWindowTextA(window, title.data(), titleLength + 1);
    title.resize(got > 0 ? static_cast<size_t>(got) : 0);
    facts.title = std::move(title);
  }
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  facts.ownProcess = process == ownProcess;
  return facts;
}

// Asks until the window is gone; Cancel stops the run.
void askUntilClosed(InstallState& state, HWND window, const ProgramToClose& entry) {
  while (IsWindow(window)) {
    // The template comes from the payload: only its first %s gets the name.
    String text = fillTextArgument(languageString(state, TextCode::ProgramStillRunning), entry.displayName);
    String caption = languageString(state, state.uninstallMode ? TextCode::UninstallCaption : TextCode::WizardCaption);
    // Any answer but Retry, a failed box included, ends the run; abortInstallation does not
    // return.
    if (messageBox(state, text, &caption, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
      abortInstallation(state);
  }
}

BOOL CALLBACK visitWindow(HWND window, LPARAM parameter) {
  ClosingPass& pass = *reinterpret_cast<ClosingPass*>(parameter);
  const std::vector<ProgramToClose>& programs = pass.state->setup.programsToClose;
  std::optional<size_t> decided = decidingProgram(programs, pass.passMask, factsOf(window, pass.ownProcess));
  // TRUE keeps the enumeration going; FALSE would end it for all remaining windows.
  if (!decided) return TRUE;
  const ProgramToClose& entry = programs[*decided];
  if (entry.closeMode == 2) {
    askUntilClosed(*pass.state, window, entry);
    return TRUE;
  }
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  PostMessageA(window, entry.closeMode == 1 ? WM_QUIT : WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void closePrograms(InstallState& state, uint8_t passMask) {
  if (state.setup.programsToClose.empty()) return;
  ClosingPass pass{&state, passMask, GetCurrentProcessId()};
  EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&pass));
}

}  // namespace palisade
