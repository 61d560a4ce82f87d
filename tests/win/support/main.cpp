// Entry of the Windows tests.
//
// `win_tests.exe --window-helper CLASS TITLE` does not run the tests: it shows
// one top-level window of class CLASS with the caption TITLE and runs its
// message loop, as another program would, so that tests can close a window
// that is not their own. It exits with 3 when the window was closed
// (WM_CLOSE) and with the exit code carried by WM_QUIT otherwise.
// `win_tests.exe --edit-text-probe` puts a text into an edit control and
// exits with 0 when that did not fault.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

LRESULT CALLBACK helperWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(3);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int runWindowHelper(const char* className, const char* title) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = helperWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = className;
  if (!RegisterClassA(&windowClass)) return 10;
  HWND window = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (!window) return 11;
  MSG message;
  BOOL got;
  while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return got < 0 ? 12 : static_cast<int>(message.wParam);
}

// Puts a text into a single-line edit control, as the folder pages do; the
// process ends with 0 when that works. Wine's 32-bit edit control faults while
// measuring the text in some set-ups, so tests ask this of a child process
// before they show an edit with a text.
int runEditTextProbe() {
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 50, 50, 300, 30,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!edit) return 20;
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  SetWindowTextW(edit, L"C:\\Program Files\\Probe");
  DestroyWindow(edit);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A crashing program under test must fail its test, not open a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc == 4 && std::strcmp(argv[1], "--window-helper") == 0) return runWindowHelper(argv[2], argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "--edit-text-probe") == 0) return runEditTextProbe();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
