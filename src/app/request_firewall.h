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
BackgroundRequestFirewall requestFirewall(std::function<std::unique_ptr<Firewall>()> makeFirewall,
                                          const String& program);

// Installs them for the system's firewall and this process's executable.
void installRequestFirewall();

}  // namespace palisade
#endif
