// Letting the user interface breathe while the engine works.
#pragma once

namespace palisade {

#ifdef _WIN32
// Takes every waiting message of the thread; true at once when it dispatched
// WM_DESTROY or WM_QUIT.
bool processMessages();
// Handles the thread's messages until `milliseconds` have passed (up to 100
// at a time, sleeping between idle rounds from 25 ms growing to 100 ms);
// with 0 only the waiting ones. Returns the number of messages handled.
int processMessagesFor(unsigned milliseconds);
#endif

}  // namespace palisade
