// A person at an installer's screen, for the scenarios that start an
// installer without /a: waits for each new page or message box of one
// process, writes down what it shows as one line and acts on it. The test
// compares the lines afterwards on its own thread.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/dialog_ids.h"
#include "win/support/page_driver.h"
#include "win/support/process.h"

namespace testsupport {

// The text of a control of another process, asked for with WM_GETTEXT:
// GetWindowText of another process's window gives its creation text, not
// what an edit holds now.
inline std::string sentText1252(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return std::string();
  const LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return narrow1252(text);
}

inline std::string pageStyleOf(HWND page) {
  if (hasControl(page, IDC_PAGE_SIDE_PICTURE)) return "picture";
  if (hasControl(page, IDC_PAGE_BANNER)) return "banner";
  return "plain";
}

// One window as a line:
//   "box <caption>: <text>"               a message box
//   "<kind> <style> [<caption>]: <prompt>"  a page; kind is language, password,
//                                         destination, start-menu, progress,
//                                         summary or page (greeting, must-uninstall)
//   "text <style> [<caption>]: <prompt> | <text>"  a licence or read-me page;
//                                         a banner page's caption is followed by
//                                         " / <banner title>"
inline std::string sightOf(HWND window) {
  if (hasControl(window, 0xFFFF)) return "box " + windowText1252(window) + ": " + messageBoxText(window);
  std::string kind = "page";
  if (hasControl(window, IDC_PAGE_LANGUAGES)) kind = "language";
  else if (hasControl(window, IDC_PAGE_PASSWORD)) kind = "password";
  else if (hasControl(window, IDC_PAGE_TEXT)) kind = "text";
  else if (hasControl(window, IDC_PAGE_FOLDER)) kind = hasControl(window, IDC_PAGE_REQUIRED_SPACE) ? "destination" : "start-menu";
  else if (hasControl(window, IDC_PAGE_PROGRESS)) kind = "progress";
  else if (hasControl(window, IDC_SUMMARY_LOG)) kind = "summary";
  const std::string style = pageStyleOf(window);
  std::string line = kind + " " + style + " [" + windowText1252(window);
  if (style == "banner") line += " / " + controlText1252(window, IDC_PAGE_TITLE);
  line += "]: " + controlText1252(window, IDC_PAGE_PROMPT);
  if (kind == "text") line += " | " + sentText1252(window, IDC_PAGE_TEXT);
  return line;
}

// Waits until the control `id` of `dialog` has the keyboard focus of its
// thread; false after `timeoutMs`.
inline bool waitForFocus(HWND dialog, int id, DWORD timeoutMs) {
  const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start <= timeoutMs) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus && info.hwndFocus == GetDlgItem(dialog, id)) return true;
    Sleep(20);
  }
  return false;
}

// Types `text` into the edit `id` and looks whether the field holds it,
// typing again when it does not: under Wine's WoW64 mode the first text sent
// to the 32-bit password page's field after its error box is sometimes lost.
inline bool typeUntilShown(HWND dialog, int id, const std::string& text) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    typeInto(dialog, id, text);
    if (sentText1252(dialog, id) == text) return true;
    Sleep(100);
  }
  return false;
}

class WizardWalk {
 public:
  explicit WizardWalk(DWORD processId)
      : processId_(processId), process_(OpenProcess(SYNCHRONIZE, FALSE, processId)) {}
  ~WizardWalk() {
    if (process_) CloseHandle(process_);
  }
  WizardWalk(const WizardWalk&) = delete;
  WizardWalk& operator=(const WizardWalk&) = delete;

  bool ended() const { return !process_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

  // The next dialog of the process that was not open before, recorded in
  // `seen`; null (and nothing recorded) once the process has ended, null
  // with "(nothing within N ms)" recorded after `timeoutMs`.
  HWND next(DWORD timeoutMs = 20000) {
    const DWORD start = GetTickCount();
    while (true) {
      std::erase_if(open_, [](HWND window) { return !IsWindow(window); });
      for (HWND window : topLevelWindows(processId_)) {
        if (className(window) != L"#32770") continue;
        if (std::find(open_.begin(), open_.end(), window) != open_.end()) continue;
        // The window shows after its set-up; a moment more for the texts
        // that a page sets after it appears.
        Sleep(150);
        open_.push_back(window);
        seen.push_back(sightOf(window));
        return window;
      }
      if (ended()) return nullptr;
      if (GetTickCount() - start > timeoutMs) {
        seen.push_back("(nothing within " + std::to_string(timeoutMs) + " ms)");
        return nullptr;
      }
      Sleep(50);
    }
  }

  // Clicks `id` and, unless `staysOpen`, waits until the window is gone.
  void press(HWND window, int id, bool staysOpen = false) {
    if (!pressButton(window, id)) seen.push_back("(no button " + std::to_string(id) + ")");
    if (!staysOpen && !waitUntilGone(window, 15000)) seen.push_back("(still open after button " + std::to_string(id) + ")");
  }

  // Waits for the process to end, recording every further window and
  // closing it: a box with OK (else Cancel or No), a page with Cancel.
  void watchUntilEnd(DWORD timeoutMs = 30000) {
    const DWORD start = GetTickCount();
    while (!ended()) {
      const DWORD spent = GetTickCount() - start;
      if (spent > timeoutMs) break;
      HWND window = next(timeoutMs - spent);
      if (!window) break;
      if (hasControl(window, 0xFFFF)) {
        if (!pressButton(window, IDOK) && !pressButton(window, IDCANCEL)) pressButton(window, IDNO);
      } else {
        pressButton(window, IDC_PAGE_CANCEL);
      }
      waitUntilGone(window, 15000);
    }
  }

  std::vector<std::string> seen;

 private:
  DWORD processId_;
  HANDLE process_;
  std::vector<HWND> open_;
};

// The running processes whose program is `program` (full path, any case).
inline std::vector<DWORD> processesOf(const std::wstring& program) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, path, &size) && _wcsicmp(path, program.c_str()) == 0)
      found.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

// Every running process as "id name path", for a failure message.
inline std::string processList() {
  std::string out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return "(no process list)";
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    out += std::to_string(entry.th32ProcessID) + " " + narrow1252(entry.szExeFile);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process) {
      wchar_t path[MAX_PATH * 2] = {};
      DWORD size = MAX_PATH * 2;
      if (QueryFullProcessImageNameW(process, 0, path, &size)) out += " " + narrow1252(path);
      CloseHandle(process);
    }
    out += "\n";
  }
  CloseHandle(snapshot);
  return out;
}

// A process of `program` other than `except`; 0 after `timeoutMs`.
inline DWORD waitForProcessOf(const std::wstring& program, DWORD except, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start <= timeoutMs) {
    for (DWORD id : processesOf(program))
      if (id != except) return id;
    Sleep(100);
  }
  return 0;
}

// Ends every process of `program` that still runs; returns how many.
inline int endProcessesOf(const std::wstring& program) {
  int ended = 0;
  for (DWORD id : processesOf(program)) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) continue;
    if (TerminateProcess(process, 255)) ++ended;
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
  return ended;
}

}  // namespace testsupport
