/*
 * Shows the installer's message boxes and puts the installer's own language on their buttons.
 * messageBox sets a hook for its thread, and the hook changes the box as it is activated and then
 * removes itself, so every box needs a new one; state.messageBoxHook and the thread's tHookState
 * link the two. The question and error functions choose buttons, icon and caption and pass through
 * messageBox. libraryFatalDisplayWide stands apart, since it needs neither state nor language.
 */
#include <windows.h>

#include <cstdarg>

#include "lib/fatal.h"
#include "lib/os_version.h"
#include "lib/thread_slot_win.h"
#include "payload/language_table.h"
#include "ui/dialog_host.h"
#include "ui/message_box.h"

namespace palisade {

namespace {

// The hook is per thread; the state that the hook procedure needs is the
// one of the call that installed it.
ThreadSlot<InstallState*> tHookState;

// A box has only the buttons of its type. Missing ones are skipped, so the hook can try all four
// captions on any box.
void setButtonCaption(InstallState& state, HWND box, int id, TextCode code) {
  if (GetDlgItem(box, id)) setControlText(box, id, languageString(state, code));
}

LRESULT CALLBACK messageBoxHookProc(int code, WPARAM wParam, LPARAM lParam) {
  InstallState* state = tHookState;
  // HCBT_ACTIVATE comes when the box and its buttons exist but the box is not yet active, so the
  // captions are in place in time. wParam is the window about to be activated.
  if (code == HCBT_ACTIVATE && state && state->messageBoxHook) {
    HWND box = reinterpret_cast<HWND>(wParam);
    if (state->setupFlag(SetupFlag::SmallIconOnDialogs) && state->smallIcon) {
      SendMessageA(box, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state->smallIcon));
    }
    setButtonCaption(*state, box, IDYES, TextCode::YesButton);
    setButtonCaption(*state, box, IDNO, TextCode::NoButton);
    setButtonCaption(*state, box, IDCANCEL, TextCode::CancelButton);
    setButtonCaption(*state, box, IDRETRY, TextCode::RetryButton);
    HHOOK hook = static_cast<HHOOK>(state->messageBoxHook);
    // Cleared so that the next messageBox call finds no hook and installs its own.
    state->messageBoxHook = nullptr;
    tHookState = nullptr;
    UnhookWindowsHookEx(hook);
    // 0 lets the activation go on; any other value would prevent it.
    return 0;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A wait cursor left from the work in progress would otherwise stay over the box.
void showArrowCursor() { SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))); }

bool toWide(const String& text, std::wstring& out) {
  std::u16string wide = cp1252ToUtf16(text);
  // wchar_t has 16 bits on Windows, so the units are copied one to one.
  out.assign(wide.begin(), wide.end());
  return true;
}

}  // namespace

String errorCaption(const InstallState& state) {
  // The cast is there because languageString takes a state that is not const.
  String caption = languageString(const_cast<InstallState&>(state), TextCode::ErrorCaption);
  return caption.empty() ? String("Error") : caption;
}

int messageBox(InstallState& state, const String& text, const String* caption, unsigned type,
               WindowHandle owner) {
  showArrowCursor();
  if (!state.messageBoxHook) {
    tHookState = &state;
    // If the hook cannot be set, null is stored and the box still appears, with the system's own
    // button captions.
    state.messageBoxHook = SetWindowsHookExA(WH_CBT, messageBoxHookProc, nullptr, GetCurrentThreadId());
  }
  String title = caption ? *caption : String(kProductFamily);
  if (!owner) owner = state.progressDialog ? state.progressDialog : state.backgroundWindow;
  HWND ownerWindow = static_cast<HWND>(owner);
  // Windows 2000 (NT 5.0) and later get the text as UTF-16, so Windows-1252 letters do not depend
  // on the system's code page. Older systems get the bytes as they are.
  if (isNtFamily() && systemMajorVersion() >= 5) {
    std::wstring wideText, wideTitle;
    if (toWide(text, wideText) && toWide(title, wideTitle))
      return MessageBoxW(ownerWindow, wideText.c_str(), wideTitle.c_str(), type);
  }
  return MessageBoxA(ownerWindow, text.c_str(), title.c_str(), type);
}

bool askYesNo(InstallState& state, const String& text, const String* caption) {
  // A box that could not be shown returns 0, which counts as No.
  return messageBox(state, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool askOkCancel(InstallState& state, const String& text, const String* caption) {
  // Closing the box or pressing Escape gives IDCANCEL, so both count as a refusal.
  return messageBox(state, text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void errorBox(InstallState& state, const String& text) {
  if (text.empty()) return;
  // In automatic mode errors stay silent unless the setup data asks for them; callers must not
  // rely on the user having seen the message.
  if (state.automaticMode && !state.setupFlag(SetupFlag::ErrorBoxesInAutomaticMode)) return;
  String caption = errorCaption(state);
  messageBox(state, text, &caption, MB_ICONHAND);
}

void errorBoxFormat(InstallState& state, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  String text = formatV(fmt, args);
  va_end(args);
  errorBox(state, text);
}

void fatalErrorBox(InstallState& state, const String& text) {
  String caption = errorCaption(state);
  // Calls messageBox directly, because errorBox would skip the message in automatic mode or for an
  // empty text.
  messageBox(state, text, &caption, MB_ICONHAND);
  orderlyExit(1);
}

void libraryFatalDisplayWide(const std::u16string& text) {
  showArrowCursor();
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.c_str()), L"FATAL ERROR",
              MB_TOPMOST | MB_TASKMODAL | MB_ICONERROR);
}

}  // namespace palisade
