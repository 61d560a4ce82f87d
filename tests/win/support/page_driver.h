// A scripted person for the page tests: while the test thread shows a modal
// page (or a whole installer runs in another process), the person's steps run
// on their own thread, find the page by its controls, read its texts, type,
// select and press buttons. Steps record what they saw; the test asserts
// afterwards on its own thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Runs `steps` on a thread from construction; the destructor waits for it.
// When the steps end while a dialog of this process is still open (a step
// failed to find what it looked for), the person cancels every dialog of the
// process so that the test thread is never left waiting for ever.
class Person {
 public:
  explicit Person(std::function<void()> steps, DWORD processId = GetCurrentProcessId());
  ~Person();
  Person(const Person&) = delete;
  Person& operator=(const Person&) = delete;
  // Waits for the steps to end.
  void finish();

 private:
  std::thread thread_;
};

// The visible top-level window of `processId` that has a control `id` (and,
// when `caption` is not empty, that caption in Windows-1252); null after
// `timeoutMs`.
HWND waitForPage(int id, DWORD timeoutMs = 10000, DWORD processId = GetCurrentProcessId(),
                 const std::string& caption = std::string());
// A message box (a dialog with the static text 0xFFFF) of `processId`.
HWND waitForMessageBox(DWORD timeoutMs = 10000, DWORD processId = GetCurrentProcessId());
// Waits until `window` is gone; false after `timeoutMs`.
bool waitUntilGone(HWND window, DWORD timeoutMs = 10000);

// Types `text` (Windows-1252) into the edit `id`, replacing its text, as a
// person would: the edit notifies its dialog of the change.
void typeInto(HWND dialog, int id, const std::string& text);
// Selects entry `index` of the list box `id` and tells the dialog, as a click
// would; `doubleClick` sends the double-click notification too.
void selectListEntry(HWND dialog, int id, int index, bool doubleClick = false);
bool isChecked(HWND dialog, int id);
bool isEnabled(HWND dialog, int id);
bool isVisible(HWND dialog, int id);
// The position of the control `id` in the dialog's client area, in pixels.
RECT controlRect(HWND dialog, int id);

// Saves a PNG of `window` as build/pictures/<name>.png for people to look at
// (after half a second, as a page is blank before). Never asserted on.
void savePagePicture(HWND window, const std::string& name);

}  // namespace testsupport
