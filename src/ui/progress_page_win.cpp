/*
 * Runs two dialogs: a modeless progress page that stays open while the caller works, and a modal
 * summary page that collects the user's final choices. The progress page publishes its window and
 * bar handles in the installation state, where the status and progress calls find them, and clears
 * them again when it goes. The summary page leaves its answer in the state's summary choices. Both
 * procedures fetch the state through pageState() on WM_INITDIALOG, so each dialog has to be
 * created under a page scope or through runPage.
 */
#include <windows.h>

#include "payload/language_table.h"
#include "state/install_state.h"
#include "ui/dialog_host.h"
#include "ui/dialog_ids.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/page_setup.h"
#include "ui/pages.h"
#include "ui/progress.h"
#include "ui/progress_summary_layout.h"

namespace palisade {

namespace {

// ---------------------------------------------------------------- progress

// The progress page outlives the scope it was opened in: its procedure finds
// the state in the dialog's user slot, put there on WM_INITDIALOG.
InstallState* progressState(HWND dialog) {
  return reinterpret_cast<InstallState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The area the page is placed in: the primary monitor's work area, or the
// whole screen under a maximized background window (or when the work area
// cannot be had). Right and bottom inclusive, as windowRectangle reads.
ScreenRect placementArea(const InstallState& state) {
  // SystemParametersInfoW and the screen metrics give right and bottom one past the last pixel,
  // hence the subtraction at the end: a 1920 x 1080 screen comes back as right 1919 and bottom
  // 1079.
  RECT area{};
  const bool maximized = state.backgroundWindow && state.setup.appearance.maximize;
  if (maximized || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return {area.left, area.top, area.right - 1, area.bottom - 1};
}

void placeProgressPage(const InstallState& state, HWND dialog) {
  const RECT now = windowRectangle(dialog);
  const ScreenRect page{now.left, now.top, now.right, now.bottom};
  const ScreenPoint to = progressPagePosition(state.setup.progressPositionCode, placementArea(state), page);
  // A position code that changes neither axis yields the corner the page already has, and the
  // window is then left untouched.
  if (to == ScreenPoint{page.left, page.top}) return;
  // The edges are inclusive, so the size needs one added: left 100 and right 499 make a width of
  // 400. The page keeps its size and only moves.
  placeWindow(dialog, to.x, to.y, page.right - page.left + 1, page.bottom - page.top + 1);
}

void askToCancel(InstallState& state) {
  // The flag is tested here as well as when the button is set up, so a cancel message that arrives
  // by another way than a click is ignored too.
  if (state.setupFlag(SetupFlag::ProgressNotCancellable)) return;
  const String caption = languageString(state, TextCode::QuestionCaption);
  if (askYesNo(state, languageString(state, TextCode::CancelQuestion), &caption)) abortInstallation(state);
}

INT_PTR CALLBACK progressPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InstallState& state = pageState();
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    enableClose(dialog);
    setSmallIcon(state, dialog);
    placeProgressPage(state, dialog);
    state.progressBar = GetDlgItem(dialog, IDC_PAGE_PROGRESS);
    // -1 is no percentage, so the first report differs from it and reaches the bar even when it is
    // 0.
    state.progressShown = -1;
    setButtonText(state, dialog, IDC_PAGE_CANCEL, languageString(state, TextCode::CancelButton));
    // In uninstall mode the disabled button is what keeps a click from reaching askToCancel, which
    // looks at the flag alone.
    if (state.uninstallMode || state.setupFlag(SetupFlag::ProgressNotCancellable))
      EnableWindow(GetDlgItem(dialog, IDC_PAGE_CANCEL), FALSE);
    return TRUE;
  }
  InstallState* state = progressState(dialog);
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG. The user slot is still
  // zero then, and the default handling takes them.
  if (!state) return FALSE;
  INT_PTR colour = 0;
  // A colour message is answered with the procedure's own return value, not through
  // DWLP_MSGRESULT, so the value is returned as it is.
  if (bannerLineColour(message, wParam, lParam, colour)) return colour;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_PAGE_CANCEL && HIWORD(wParam) == BN_CLICKED) {
        askToCancel(*state);
        return TRUE;
      }
      return FALSE;
    case WM_QUERYENDSESSION:
      // The session cannot end in the middle of an installation.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      // TRUE makes the dialog manager pass on the result stored above; with FALSE the default
      // answer would be used instead.
      return TRUE;
    case WM_DESTROY:
      // From here on moveBar finds no bar and sends nothing, and a status text still waiting is no
      // longer marked for display. The dialog handle itself is cleared by closeProgressPage.
      state->progressBar = nullptr;
      state->progressShown = -1;
      state->statusWaiting = false;
      return FALSE;
    default: return FALSE;
  }
}

// ---------------------------------------------------------------- summary

INT_PTR CALLBACK summaryPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR colour = 0;
  if (bannerLineColour(message, wParam, lParam, colour)) return colour;
  switch (message) {
    case WM_INITDIALOG: {
      InstallState& state = pageState();
      const PageStyle style = pageStyle(state.setup.pageStyles, Page::Summary);
      setSmallIcon(state, dialog);
      centreWindow(dialog);
      setControlText(dialog, IDC_PAGE_PROMPT, languageString(state, TextCode::CompletionMessage));
      setButtonText(state, dialog, IDC_PAGE_GO_ON, languageString(state, TextCode::FinishButton));
      for (const SummaryBox& box : summaryBoxes(style, state)) {
        HWND control = GetDlgItem(dialog, box.id);
        if (!control) continue;
        if (!box.shown) {
          // A hidden box is also cleared, because the finish button reads every box and a leftover
          // check mark would count as a choice.
          ShowWindow(control, SW_HIDE);
          CheckDlgButton(dialog, box.id, BST_UNCHECKED);
          continue;
        }
        // The layout is in dialog units, which depend on the dialog's font. MapDialogRect turns
        // them into pixels, and only then can width and height be taken for MoveWindow.
        RECT place{box.dialogUnits.left, box.dialogUnits.top, box.dialogUnits.right, box.dialogUnits.bottom};
        MapDialogRect(dialog, &place);
        MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        setControlText(dialog, box.id, languageString(state, box.text));
        CheckDlgButton(dialog, box.id, box.checked ? BST_CHECKED : BST_UNCHECKED);
        ShowWindow(control, SW_SHOW);
      }
      decoratePage(state, dialog, style, languageString(state, TextCode::CompletionCaption));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_PAGE_GO_ON) {
        InstallState& state = pageState();
        // Which box feeds which choice does not depend on the style.
        for (const SummaryBox& box : summaryBoxes(PageStyle::Plain, state))
          state.summaryChoices[box.choice] = IsDlgButtonChecked(dialog, box.id) == BST_CHECKED;
        // 1 tells showSummaryPage that the page was really shown. Closing the window ends with the
        // same value, so the choices alone tell the two apart.
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: {
      InstallState& state = pageState();
      // Closing the page declines everything, whatever the boxes show at that moment.
      for (bool& choice : state.summaryChoices) choice = false;
      EndDialog(dialog, 1);
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

void openProgressPage(InstallState& state) {
  // A second call while the page is open does nothing, so callers need not check first.
  if (!state.setupFlag(SetupFlag::ProgressPage) || state.progressDialog) return;
  // The control classes must be registered before the dialog is created, as a template naming an
  // unknown window class cannot be opened.
  ensureCommonControls();
  const PageStyle style = pageStyle(state.setup.pageStyles, Page::Progress);
  HWND dialog = nullptr;
  {
    // The scope covers creation only: WM_INITDIALOG arrives inside that call and is the one
    // message for which the procedure needs pageState().
    PageScope scope(state);
    dialog = createModelessDialog(pageTemplate(Page::Progress, style), static_cast<HWND>(state.backgroundWindow),
                                  progressPageProc);
  }
  if (!dialog) return;
  state.progressDialog = dialog;
  const bool uninstalling = state.uninstallMode;
  decoratePage(state, dialog, style,
               languageString(state, uninstalling ? TextCode::UninstallCaption : TextCode::ProgressTitle));
  setControlText(dialog, IDC_PAGE_PROMPT,
                 languageString(state, uninstalling ? TextCode::UninstallProgressText : TextCode::ProgressText));
  // The caller goes on to long work without a message loop of its own, so the new page gets its
  // chance to paint here.
  processMessages();
}

void closeProgressPage(InstallState& state) {
  // DestroyWindow delivers WM_DESTROY before it returns, so the procedure resets its fields first.
  // With no page open the function only clears pointers that are already unused.
  if (state.progressDialog) DestroyWindow(static_cast<HWND>(state.progressDialog));
  state.progressDialog = nullptr;
  state.progressBar = nullptr;
}

void showSummaryPage(InstallState& state) {
  const PageStyle style = pageStyle(state.setup.pageStyles, Page::Summary);
  const INT_PTR result = runPage(state, Page::Summary, style, pageOwner(state), summaryPageProc);
  // A page that could not be shown counts as closed: nothing is carried out.
  if (result != 1)
    for (bool& choice : state.summaryChoices) choice = false;
}

}  // namespace palisade
