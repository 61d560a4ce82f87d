#include <windows.h>

#include "lib/fatal.h"

namespace palisade {

void terminateNow(int code) { ExitProcess(static_cast<UINT>(code)); }

void orderlyExit(int code) {
  runExitSteps();
  runFinalSteps();
  ExitProcess(static_cast<UINT>(code));
}

void libraryFatalDisplay(const String& text) {
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  String caption = format("FATAL ERROR - %s", kProductFamily);
  if (caption.size() > 511) caption.resize(511);
  // Without an owner, MB_TASKMODAL is what disables this thread's other top-level windows.
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_TOPMOST | MB_TASKMODAL | MB_ICONERROR);
}

}  // namespace palisade
