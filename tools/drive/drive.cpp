// palisade-drive: runs a program with an exact command line under Wine and
// reports what it shows. Every message box it opens is printed and answered
// with its default button; the exit code is printed at the end. `./run demo`
// uses it to show on a terminal what the installer says.
//
// With --walk FOLDER it also walks the wizard as a person who accepts every
// proposal would: each page is printed, saved as a PNG in FOLDER (the
// background window too, once) and left with its go-on button (Next, I
// agree, Install, Finish).
//
//   palisade-drive.exe [--timeout SECONDS] [--walk FOLDER] PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "win/support/png.h"
#include "win/support/process.h"

using namespace testsupport;

namespace {

constexpr int kGoOn = 1001;
constexpr int kPrompt = 1009;
constexpr int kProgressBar = 1007;

std::wstring slug(const std::string& text) {
  std::wstring out;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<wchar_t>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    } else if (!out.empty() && out.back() != L'-') {
      out.push_back(L'-');
    }
  }
  while (!out.empty() && out.back() == L'-') out.pop_back();
  return out.empty() ? L"page" : out.substr(0, 40);
}

struct Walk {
  std::wstring folder;
  int pictures = 0;
  bool backgroundSaved = false;
  std::set<HWND> pagesSeen;

  void save(HWND window, const std::string& name) {
    wchar_t number[8];
    std::swprintf(number, 8, L"%02d-", ++pictures);
    const std::wstring path = folder + L"\\" + number + slug(name) + L".png";
    if (saveWindowPicture(window, path)) std::printf("    picture: %ls\n", path.c_str());
  }

  // A page seen for the first time is printed and saved; a page with a
  // go-on button is then left with it.
  void visit(DWORD processId, HWND page) {
    if (!pagesSeen.insert(page).second) return;
    Sleep(700);  // a page is blank until it has painted
    if (!IsWindow(page)) return;
    const std::string caption = windowText1252(page);
    std::printf("--- page \"%s\" ---\n%s\n", caption.c_str(), controlText1252(page, kPrompt).c_str());
    if (!backgroundSaved) {
      for (HWND window : topLevelWindows(processId))
        if (className(window) == L"Palisade Window Class") {
          save(window, "background");
          backgroundSaved = true;
        }
    }
    std::string name = caption;
    if (hasControl(page, kProgressBar)) name = "progress " + caption;
    save(page, name);
    std::fflush(stdout);
    if (hasControl(page, kGoOn)) pressButton(page, kGoOn);
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  DWORD timeoutMs = 120000;
  Walk walk;
  bool walking = false;
  while (first + 1 < argc) {
    const std::wstring option = argv[first];
    if (option == L"--timeout") {
      timeoutMs = static_cast<DWORD>(_wtoi(argv[first + 1])) * 1000;
    } else if (option == L"--walk") {
      walk.folder = argv[first + 1];
      walking = true;
      CreateDirectoryW(walk.folder.c_str(), nullptr);
    } else {
      break;
    }
    first += 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: palisade-drive.exe [--timeout SECONDS] [--walk FOLDER] PROGRAM [ARGUMENTS...]\n");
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
      // A wizard page has a go-on button or a progress bar; the rest are
      // message boxes.
      if (hasControl(window, kGoOn) || hasControl(window, kProgressBar)) {
        if (walking) walk.visit(process.id(), window);
        continue;
      }
      std::string text = messageBoxText(window);
      if (text.empty()) continue;
      if (walking) walk.save(window, "message " + windowText1252(window));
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
