// The background request that tells the publisher about an installation or
// a removal: WinINet first, the own client for "http" addresses when WinINet
// gets no answer. The answer is ignored; only the wait at exit is felt.
#include <windows.h>

#include <atomic>
#include <memory>

#include "lib/fatal.h"
#include "lib/handle.h"
#include "lib/http.h"
#include "lib/http_response.h"
#include "lib/internet_session_win.h"
#include "lib/worker_threads.h"

namespace palisade {

namespace {

// WinINet has this long for its answer. Its own time limits do not bound a
// server that keeps sending (nor, under Wine, one that stays silent), so the
// call runs on a thread of its own that is given up on after this time.
constexpr DWORD kInternetAnswerMs = 10000;
// What the exit allows beyond the request's own limits before it ends the
// process without the request (a host name whose resolution never ends).
constexpr uint64_t kExitGraceMs = 5000;

struct BackgroundRequest {
  OwnedHandle thread;
  std::atomic<uint64_t> started{0};
  std::atomic<bool> authorized{false};
};

BackgroundRequest gRequest;
BackgroundRequestFirewall gFirewall;

// The WinINet call. It holds its own reference to the address, since it may
// outlive the request that gave up on it.
DWORD WINAPI askThroughInternet(void* parameter) {
  // A fault here ends the process without a crash report.
  const WorkerThreadScope worker(GetCurrentThreadId());
  const std::unique_ptr<std::shared_ptr<const String>> own(static_cast<std::shared_ptr<const String>*>(parameter));
  const InternetFunctions* f = internetFunctions();
  HINTERNET session = internetSession();
  if (!f || !session) return 1;
  InternetCallInProgress inProgress;
  const DWORD flags = INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                      INTERNET_FLAG_NO_UI;
  OwnedInternet answer(f->openUrl(session, (*own)->c_str(), "Accept: */*\r\n", static_cast<DWORD>(-1), flags, 0));
  return answer ? 0 : 1;  // the body is not read
}

// True when WinINet got an answer within its time.
bool answeredThroughInternet(const std::shared_ptr<const String>& url) {
  if (!internetFunctions()) return false;
  auto parameter = std::make_unique<std::shared_ptr<const String>>(url);
  OwnedHandle call(CreateThread(nullptr, 0, askThroughInternet, parameter.get(), 0, nullptr));
  if (!call) return false;
  (void)parameter.release();
  if (WaitForSingleObject(call.get(), kInternetAnswerMs) != WAIT_OBJECT_0) return false;
  DWORD code = 1;
  return GetExitCodeThread(call.get(), &code) && code == 0;
}

DWORD WINAPI requestInBackground(void* parameter) {
  const WorkerThreadScope worker(GetCurrentThreadId());
  const std::shared_ptr<const String> url(static_cast<const String*>(parameter));
  if (!answeredThroughInternet(url) && url->compare(0, 4, "http") == 0) {
    HttpResponse ignored;
    httpRequest(*url, 0, String(), String(), ignored);
  }
  return 0;
}

}  // namespace

void setBackgroundRequestFirewall(BackgroundRequestFirewall firewall) {
  gFirewall = std::move(firewall);
  // However the process ends, the program does not stay authorized.
  addFinalStep(withdrawBackgroundRequestFirewall);
}

void withdrawBackgroundRequestFirewall() {
  if (gRequest.authorized.exchange(false) && gFirewall.withdraw) gFirewall.withdraw();
}

void startBackgroundRequest(const String& url, const String& newVersion) {
  if (url.empty() || gRequest.thread) return;
  // WinINet is loaded and its session opened by the request's own thread, at
  // most once per process: a fresh thread sees the system folder even when
  // this one has switched WOW64 redirection off.
  gRequest.authorized = gFirewall.authorize && gFirewall.authorize();
  auto copy = std::make_unique<String>(replaceVersionInUrl(url, newVersion));
  gRequest.started = GetTickCount64();
  gRequest.thread.reset(CreateThread(nullptr, 0, requestInBackground, copy.get(), 0, nullptr));
  if (gRequest.thread) (void)copy.release();
}

void waitForBackgroundRequest() {
  if (gRequest.thread) {
    const uint64_t limit = kInternetAnswerMs + httpLimits().requestMs + kExitGraceMs;
    const uint64_t waited = GetTickCount64() - gRequest.started;
    WaitForSingleObject(gRequest.thread.get(), waited >= limit ? 0 : static_cast<DWORD>(limit - waited));
    gRequest.thread.reset();
  }
  withdrawBackgroundRequestFirewall();
  closeInternetSession();
}

}  // namespace palisade
