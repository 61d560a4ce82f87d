/*
 * Builds a pair of closures around one shared firewall object and registers them for the
 * background request. The authorizing closure creates, connects and fills the object; the
 * withdrawing one removes the program and drops it.
 */
#include <windows.h>

#include "app/request_firewall.h"
#include "lib/path.h"

namespace palisade {

BackgroundRequestFirewall requestFirewall(std::function<std::unique_ptr<Firewall>()> makeFirewall,
                                          const String& program) {
  // Shared by the two functions: made by the first, ended by the second.
  auto firewall = std::make_shared<std::unique_ptr<Firewall>>();
  BackgroundRequestFirewall hooks;
  hooks.authorize = [firewall, makeFirewall, program] {
    *firewall = makeFirewall();
    if (!*firewall || (*firewall)->connect() != FirewallCode::Ok) {
      firewall->reset();
      return false;
    }
    if ((*firewall)->addProgram(program, kBackgroundRequestFirewallName) == FirewallCode::Ok) return true;
    (*firewall)->disconnect();
    firewall->reset();
    return false;
  };
  hooks.withdraw = [firewall, program] {
    // Empty when authorization failed, never ran or was already withdrawn, so withdrawing then
    // does nothing.
    if (!*firewall) return;
    (*firewall)->removeProgram(program);
    (*firewall)->disconnect();
    firewall->reset();
  };
  return hooks;
}

void installRequestFirewall() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A result equal to the MAX_PATH passed in means the path was cut off, and a truncated path must
  // not be authorized.
  if (length == 0 || length >= MAX_PATH) return;  // without a path there is nothing to authorize
  setBackgroundRequestFirewall(requestFirewall(systemFirewall, fromWidePath(buffer)));
}

}  // namespace palisade
