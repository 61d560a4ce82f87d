// The firewall authorization of this program for the background request:
// the program's own executable is authorized under its fixed name while the
// request runs, and the authorization is withdrawn after it, when it was
// given.
#pragma once

#include <functional>
#include <memory>

#include "lib/firewall.h"
#include "lib/http.h"
#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// The two functions the background request calls, working on a firewall that
// `makeFirewall` makes when the authorization is asked for, and on `program`.
// A withdrawal on another thread than the authorization's (the crash
// handler's) leaves the first firewall to its thread and withdraws through
// one of its own, with COM initialised on that thread for it.
BackgroundRequestFirewall requestFirewall(std::function<std::unique_ptr<Firewall>()> makeFirewall,
                                          const String& program);

// Installs them for this process's executable, on the system's firewall or
// on the one `setRequestFirewallMaker` named before (a test runtime's).
void installRequestFirewall();
using FirewallMaker = std::unique_ptr<Firewall> (*)();
void setRequestFirewallMaker(FirewallMaker maker);

}  // namespace palisade
#endif
