// Letting the user interface breathe while the engine works.
#pragma once

namespace palisade {

#ifdef _WIN32
// Takes every waiting message of the thread; true at once when it dispatched
// WM_DESTROY or WM_QUIT.
bool processMessages();
#endif

}  // namespace palisade
