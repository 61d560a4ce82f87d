#include <windows.h>
#include <objbase.h>

#include "app/request_firewall.h"
#include "lib/path.h"

namespace palisade {

namespace {

FirewallMaker gMaker = nullptr;

// COM on the calling thread for as long as it lives, when the thread had none.
class ThreadCom {
 public:
  ThreadCom() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ThreadCom() {
    if (initialized_) CoUninitialize();
  }
  ThreadCom(const ThreadCom&) = delete;
  ThreadCom& operator=(const ThreadCom&) = delete;

 private:
  bool initialized_;
};

}  // namespace

BackgroundRequestFirewall requestFirewall(std::function<std::unique_ptr<Firewall>()> makeFirewall,
                                          const String& program) {
  // Shared by the two functions: made by the first, ended by the second.
  struct Shared {
    std::unique_ptr<Firewall> firewall;
    DWORD thread = 0;  // the thread that made it
  };
  auto shared = std::make_shared<Shared>();
  BackgroundRequestFirewall hooks;
  hooks.authorize = [shared, makeFirewall, program] {
    shared->firewall = makeFirewall();
    shared->thread = GetCurrentThreadId();
    Firewall* firewall = shared->firewall.get();
    if (!firewall || firewall->connect() != FirewallCode::Ok) {
      shared->firewall.reset();
      return false;
    }
    if (firewall->addProgram(program, kBackgroundRequestFirewallName) == FirewallCode::Ok) return true;
    firewall->disconnect();
    shared->firewall.reset();
    return false;
  };
  hooks.withdraw = [shared, makeFirewall, program] {
    if (!shared->firewall) return;
    if (GetCurrentThreadId() == shared->thread) {
      shared->firewall->removeProgram(program);
      shared->firewall->disconnect();
      shared->firewall.reset();
      return;
    }
    // Another thread (the crash handler's): the firewall of the thread that
    // authorized belongs to that thread's COM apartment and is left alone;
    // a firewall of this thread's own withdraws the authorization.
    (void)shared->firewall.release();
    const ThreadCom com;
    const std::unique_ptr<Firewall> own = makeFirewall();
    if (!own || own->connect() != FirewallCode::Ok) return;
    own->removeProgram(program);
    own->disconnect();
  };
  return hooks;
}

void setRequestFirewallMaker(FirewallMaker maker) { gMaker = maker; }

void installRequestFirewall() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;  // without a path there is nothing to authorize
  setBackgroundRequestFirewall(requestFirewall(gMaker ? gMaker : systemFirewall, fromWidePath(buffer)));
}

}  // namespace palisade
