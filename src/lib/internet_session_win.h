// The system's Internet functions (WinINet): loaded from the system folder
// when first needed, one session per process with the product family as its
// agent, closed by the orderly exit (through waitForBackgroundRequest). Used for "https:" addresses (the
// system's TLS) and for the background request.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <wininet.h>

#include "lib/handle.h"

namespace palisade {

struct InternetFunctions {
  decltype(&InternetOpenA) open = nullptr;
  decltype(&InternetSetOptionA) setOption = nullptr;
  decltype(&InternetOpenUrlA) openUrl = nullptr;
  decltype(&InternetConnectA) connect = nullptr;
  decltype(&HttpOpenRequestA) openRequest = nullptr;
  decltype(&HttpSendRequestA) sendRequest = nullptr;
  decltype(&HttpQueryInfoA) queryInfo = nullptr;
  decltype(&InternetReadFile) readFile = nullptr;
  decltype(&InternetCloseHandle) closeHandle = nullptr;
};

// The functions, or nullptr when WinINet cannot be loaded.
const InternetFunctions* internetFunctions();

// The session of the process (opened at the first call, with connect, send
// and receive limits of 10 s); nullptr when WinINet is missing, the session
// could not be opened or it was closed.
HINTERNET internetSession();

// Closes the session, unless a WinINet call is still under way (one that
// was given up on; the end of the process takes it then). The next
// internetSession() opens a new one. Safe to call more than once.
void closeInternetSession();

// Marks a WinINet call under way for as long as it lives.
class InternetCallInProgress {
 public:
  InternetCallInProgress();
  ~InternetCallInProgress();
  InternetCallInProgress(const InternetCallInProgress&) = delete;
  InternetCallInProgress& operator=(const InternetCallInProgress&) = delete;
};

namespace handle_kind {
struct Internet {
  using Handle = HINTERNET;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { internetFunctions()->closeHandle(handle); }
};
}  // namespace handle_kind
using OwnedInternet = Owned<handle_kind::Internet>;

}  // namespace palisade
#endif
