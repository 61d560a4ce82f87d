#include "lib/internet_session_win.h"

#include <atomic>

#include "lib/fatal.h"  // kProductFamily
#include "lib/system_functions_win.h"
#include "lib/thread_lock.h"

namespace palisade {

namespace {

constexpr DWORD kInternetLimitMs = 10000;

ThreadLock gLock;
bool gLoaded = false;
const InternetFunctions* gFunctions = nullptr;
HINTERNET gSession = nullptr;
bool gSessionTried = false;
std::atomic<int> gCallsInProgress{0};

const InternetFunctions* loadFunctions() {
  static InternetFunctions functions;
  if (gLoaded) return gFunctions;
  gLoaded = true;
  // Dial-up connections of older systems need the remote-access library in
  // the process before WinINet; on systems without it nothing changes.
  loadSystemLibrary("RASAPI32.DLL");
  HMODULE module = loadSystemLibrary("WinInet.DLL");
  if (!module) return nullptr;
  InternetFunctions& f = functions;
  if (takeProcedure(module, "InternetOpenA", f.open) && takeProcedure(module, "InternetSetOptionA", f.setOption) &&
      takeProcedure(module, "InternetOpenUrlA", f.openUrl) && takeProcedure(module, "InternetConnectA", f.connect) &&
      takeProcedure(module, "HttpOpenRequestA", f.openRequest) && takeProcedure(module, "HttpSendRequestA", f.sendRequest) &&
      takeProcedure(module, "HttpQueryInfoA", f.queryInfo) && takeProcedure(module, "InternetReadFile", f.readFile) &&
      takeProcedure(module, "InternetCloseHandle", f.closeHandle))
    gFunctions = &functions;
  return gFunctions;
}

}  // namespace

const InternetFunctions* internetFunctions() {
  ThreadLockHold lock(gLock);
  return loadFunctions();
}

HINTERNET internetSession() {
  ThreadLockHold lock(gLock);
  if (gSessionTried) return gSession;
  gSessionTried = true;
  const InternetFunctions* f = loadFunctions();
  if (!f) return nullptr;
  gSession = f->open(kProductFamily, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!gSession) return nullptr;
  DWORD limit = kInternetLimitMs;
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    f->setOption(gSession, option, &limit, sizeof limit);
  return gSession;
}

InternetCallInProgress::InternetCallInProgress() { ++gCallsInProgress; }
InternetCallInProgress::~InternetCallInProgress() { --gCallsInProgress; }

void closeInternetSession() {
  HINTERNET session;
  {
    ThreadLockHold lock(gLock);
    if (gCallsInProgress > 0) return;
    gSessionTried = false;  // a later request opens a new one
    session = gSession;
    gSession = nullptr;
  }
  if (session) gFunctions->closeHandle(session);
}

}  // namespace palisade
