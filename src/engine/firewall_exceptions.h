// Firewall exceptions of the product: the installation opens the ports and
// authorizes the programs that the setup data lists and records for the
// uninstaller the entries that do not stay; the uninstaller withdraws the
// recorded entries. The walk over the entries is portable and works on any
// Firewall; the Windows side supplies the system's firewall and the paths.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "lib/firewall.h"
#include "lib/text.h"

namespace palisade {

struct InstallState;

// How a program entry's target becomes a file: `absolute` expands its
// %Variable% references and resolves it against the installation folder;
// `exists` tells whether that file is there.
struct FirewallPaths {
  std::function<String(const String& target)> absolute;
  std::function<bool(const String& path)> exists;
};

// The installation's walk over the setup data's entries: connects, opens
// each port entry for TCP (bit 0) and UDP (bit 1) and authorizes each
// program entry whose file exists, disconnects. Each step appends its line
// to `log`; an entry whose last operation succeeded and that does not stay
// is appended, with CR LF, to `recorded` (the [Firewall] lines).
void addFirewallEntries(Firewall& firewall, std::string_view entries, const FirewallPaths& paths, String& log,
                        String& recorded);

// The uninstaller's walk over the [Firewall] lines: ports closed per
// protocol bit, programs removed. Lines without four fields are skipped.
void withdrawFirewallEntries(Firewall& firewall, const std::vector<String>& lines, const FirewallPaths& paths);

#ifdef _WIN32
// The [Firewall] lines against the system's firewall, the paths expanded
// and resolved with the state's variables and installation folder.
void withdrawFirewallExceptions(InstallState& state, const std::vector<String>& lines);
#endif

}  // namespace palisade
