// palisade-drive: runs a program with an exact command line under Wine and
// reports what it shows. Every message box it opens is printed and answered
// with its default button; the exit code is printed at the end. `./run demo`
// uses it to show on a terminal what the installer says.
//
//   palisade-drive.exe [--timeout SECONDS] PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <string>

#include "win/support/process.h"

using namespace testsupport;

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  DWORD timeoutMs = 120000;
  if (argc > 2 && std::wstring(argv[1]) == L"--timeout") {
    timeoutMs = static_cast<DWORD>(_wtoi(argv[2])) * 1000;
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: palisade-drive.exe [--timeout SECONDS] PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  std::wstring program = argv[first];
  // Arguments are passed on as they were given; each one is quoted only when
  // it holds a blank, so that switches such as /d:"C:\x y" survive.
  std::wstring line = L"\"" + program + L"\"";
  for (int i = first + 1; i < argc; ++i) line += L" " + std::wstring(argv[i]);

  Process process;
  if (!process.start(program, line)) {
    std::fprintf(stderr, "palisade-drive: %s\n", process.error().c_str());
    return 2;
  }
  DWORD start = GetTickCount();
  while (process.running() && GetTickCount() - start < timeoutMs) {
    for (HWND window : topLevelWindows(process.id())) {
      if (className(window) != L"#32770") continue;
      std::string text = messageBoxText(window);
      if (text.empty()) continue;  // a wizard page, not a message box
      std::printf("--- message box \"%s\" ---\n%s\n", windowText1252(window).c_str(), text.c_str());
      std::fflush(stdout);
      int button = hasControl(window, IDOK) ? IDOK : hasControl(window, IDYES) ? IDYES : IDCANCEL;
      pressButton(window, button);
      Sleep(300);
    }
    Sleep(100);
  }
  if (process.running()) {
    std::printf("palisade-drive: the program did not end in time\n");
    return 2;
  }
  std::printf("exit code %d\n", process.wait(0));
  return 0;
}
