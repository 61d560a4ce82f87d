/*
 * Turns Windows error numbers into one-line texts for display, with fixed wording for two of them.
 */
#include <windows.h>

#include "lib/handle.h"
#include "lib/system_error.h"

namespace palisade {

String systemErrorText(uint32_t number) {
  if (number == 0) return String();
  if (number == 1124) return "Unknown";
  if (number == 86) return "Incorrect password.";
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the
  // address of the text that the call allocated.
  OwnedLocal<char> message;
  // Returns 0 for a number the system has no message for, and the result is then empty.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      number, LANG_USER_DEFAULT, reinterpret_cast<char*>(message.out()), 0, nullptr);
  String text;
  if (length > 0 && message) text.assign(message.get(), length);
  // "Access is denied." arrives with a line end, which is removed here.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '\t'))
    text.pop_back();
  return text;
}

String lastErrorText() {
  // Read first, because the lookup may change it.
  DWORD error = GetLastError();
  String text = systemErrorText(error);
  SetLastError(error);
  return text;
}

}  // namespace palisade
