/*
 * Works dialogs the way a user would, while the code that shows them is busy in its own message
 * loop. A Person runs the test's steps on a second thread; the steps wait for a dialog, fill or
 * select in its controls by id and read their state. Dialogs are recognised by #32770, the
 * system's dialog window class. A control that does not exist is passed over, or reads as false or
 * an empty rectangle.
 */
#include "win/support/page_driver.h"

#include <commctrl.h>

#include "win/support/png.h"
#include "win/support/process.h"

namespace testsupport {

namespace {

void cancelOpenDialogs(DWORD processId) {
  // Messages are posted, not sent, so this thread does not block while a dialog handles them, even
  // if that opens another dialog; the next round finds that one.
  for (HWND window : topLevelWindows(processId)) {
    if (className(window) != L"#32770") continue;
    if (GetDlgItem(window, 1003)) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, 1003)));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
}

}  // namespace

Person::Person(std::function<void()> steps, DWORD processId)
    : thread_([steps = std::move(steps), processId] {
        steps();
        // Whatever the steps left open is cancelled until nothing is left,
        // for at most a few seconds.
        for (int round = 0; round < 40 && processId == GetCurrentProcessId(); ++round) {
          bool open = false;
          for (HWND window : topLevelWindows(processId))
            if (className(window) == L"#32770") open = true;
          if (!open) break;
          cancelOpenDialogs(processId);
          // Gives the dialogs time to act before the next look; 40 rounds come to about 10
          // seconds. Dialogs of another process are left alone, as the loop is not entered for
          // them.
          Sleep(250);
        }
      }) {}

Person::~Person() { finish(); }

void Person::finish() {
  // Destroying a std::thread that is still joinable would end the process. The wait has no limit,
  // so the steps must end by themselves.
  if (thread_.joinable()) thread_.join();
}

HWND waitForPage(int id, DWORD timeoutMs, DWORD processId, const std::string& caption) {
  return waitForWindow(
      processId,
      [&](HWND window) {
        return className(window) == L"#32770" && GetDlgItem(window, id) &&
               (caption.empty() || windowText1252(window) == caption);
      },
      timeoutMs);
}

HWND waitForMessageBox(DWORD timeoutMs, DWORD processId) {
  return waitForWindow(
      processId, [](HWND window) { return className(window) == L"#32770" && GetDlgItem(window, 0xFFFF); },
      timeoutMs);
}

bool waitUntilGone(HWND window, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(window)) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // gives 0x200, or 512 ms.
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

void typeInto(HWND dialog, int id, const std::string& text) {
  HWND edit = GetDlgItem(dialog, id);
  if (!edit) return;
  std::wstring wide;
  if (!text.empty()) {
    // The first call only measures. An explicit length leaves the terminator out of the count, and
    // a length of 0 would be an error, hence the test for empty text.
    const int size = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    wide.resize(static_cast<size_t>(size));
    MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  // WM_SETTEXT on an edit sends EN_CHANGE to its parent, as typing does.
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void selectListEntry(HWND dialog, int id, int index, bool doubleClick) {
  HWND list = GetDlgItem(dialog, id);
  if (!list) return;
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // LB_SETCURSEL does not notify the parent as a click does, so the dialog has to be told
  // separately.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  if (doubleClick) SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
}

bool isChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

bool isEnabled(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control && IsWindowEnabled(control);
}

bool isVisible(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // The control's own style bit is read because IsWindowVisible would also demand that its parents
  // are visible.
  return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE);
}

RECT controlRect(HWND dialog, int id) {
  RECT rect{};
  HWND control = GetDlgItem(dialog, id);
  if (!control) return rect;
  GetWindowRect(control, &rect);
  // A RECT is laid out as two POINTs, so both corners are converted from screen to dialog
  // coordinates in one call.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void savePagePicture(HWND window, const std::string& name) {
  Sleep(500);
  const std::wstring folder = buildFolder() + L"\\pictures";
  CreateDirectoryW(folder.c_str(), nullptr);
  saveWindowPicture(window, folder + L"\\" + widen(name) + L".png");
}

}  // namespace testsupport
