#include <windows.h>

#include "ui/messages.h"

namespace palisade {

bool processMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (message.message == WM_DESTROY || message.message == WM_QUIT) return true;
  }
  return false;
}

}  // namespace palisade
