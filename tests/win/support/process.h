// Test support for the Windows tests: start a program with an exact command
// line, wait for it, and drive its windows (message boxes, dialogs, buttons).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/handle.h"

namespace testsupport {

// A started program. The destructor ends a program that is still running,
// so a failing test never leaves one behind.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // `commandLine` is passed to CreateProcessW exactly as given (it normally
  // begins with the quoted program path). Returns false and sets `error`.
  // With `output` or `errorOutput` (inheritable handles), the program
  // writes there instead of to the console.
  bool start(const std::wstring& program, const std::wstring& commandLine,
             const std::wstring& workingFolder = L"", HANDLE output = nullptr, HANDLE errorOutput = nullptr);
  // The exit code, or -1 when the program did not end within the timeout.
  int wait(DWORD timeoutMs);
  bool running() const;
  void kill();
  DWORD id() const { return id_; }
  const std::string& error() const { return error_; }

 private:
  palisade::OwnedProcess handles_;
  DWORD id_ = 0;
  std::string error_;
};

// What a console program did: its exit code (-1 when it did not end in
// time, -2 when it did not start), and what it wrote to its standard output
// and error output (into files, never a pipe).
struct ConsoleRun {
  int exitCode = -2;
  std::string out;
  std::string err;
};
// Runs `program` with exactly `commandLine` in `workingFolder`, its two
// outputs going to files there (console-out.txt, console-err.txt).
ConsoleRun runConsoleProgram(const std::wstring& program, const std::wstring& commandLine,
                             const std::wstring& workingFolder, DWORD timeoutMs = 120000);

// Top-level windows that belong to process `pid` (visible ones only unless
// `includeHidden`).
std::vector<HWND> topLevelWindows(DWORD pid, bool includeHidden = false);

// Waits until a top-level window of `pid` satisfies `match`; nullptr on timeout.
HWND waitForWindow(DWORD pid, const std::function<bool(HWND)>& match, DWORD timeoutMs);
// A standard dialog window (class "#32770"), such as a message box.
HWND waitForDialog(DWORD pid, DWORD timeoutMs);

std::wstring className(HWND window);
std::wstring windowText(HWND window);
// Window texts converted to Windows-1252, as the installer writes them.
std::string windowText1252(HWND window);
// The message text of a message box: its static text control.
std::string messageBoxText(HWND box);
// Caption of the control `id` of a dialog (empty when it has none).
std::string controlText1252(HWND dialog, int id);
bool hasControl(HWND dialog, int id);
// Presses the button `id` of a dialog, as a click would.
bool pressButton(HWND dialog, int id);

// Paths the tests need: the folder of win_tests.exe (the build tree, where
// palisade-setup.exe sits next to it) and a program in it.
std::wstring buildFolder();
std::wstring runtimePath();

// Why this machine cannot run 32-bit programs under Wine, as the test run
// found out before the suites started (PALISADE_NO_32BIT); empty when it can.
// A test that also starts the 32-bit runtime skips that half with this reason.
std::string whyNo32BitPrograms();

std::wstring widen(const std::string& utf8);
std::string narrow1252(const std::wstring& text);

}  // namespace testsupport
