/*
 * Lets a thread answer its windows during long work: one function empties the message queue, the
 * other handles messages for a set time and sleeps while none come.
 */
#include <windows.h>

#include "ui/dialog_rules.h"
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

int processMessagesFor(unsigned milliseconds) {
  const DWORD start = GetTickCount();
  int handled = 0;
  int sleep = kFirstIdleSleep;
  for (;;) {
    int round = 0;
    MSG message;
    // The limit of 100 makes sure the clock is read even when messages never stop coming.
    while (round < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      ++round;
    }
    handled += round;
    // Unsigned subtraction stays right when the tick count wraps to 0.
    DWORD passed = GetTickCount() - start;
    if (passed >= milliseconds) {
      // With no time at all every waiting message is still taken.
      if (milliseconds == 0 && round == 100) continue;
      break;
    }
    if (round > 0) {
      sleep = kFirstIdleSleep;
      continue;
    }
    // Never sleeps past the end: with 100 ms asked, 90 passed and a sleep of 25, it sleeps 10.
    Sleep(static_cast<DWORD>(sleep) < milliseconds - passed ? static_cast<DWORD>(sleep) : milliseconds - passed);
    sleep = nextIdleSleep(sleep);
  }
  return handled;
}

}  // namespace palisade
