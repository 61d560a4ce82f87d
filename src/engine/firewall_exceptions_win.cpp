/*
 * Ties the portable walk over the firewall entries to the installation state. Targets are expanded
 * and resolved with the state's variables and folder, the log text goes to the stage log, and the
 * recorded lines go into the state's uninstall data. Both entry points return before they ask for
 * the system's firewall when there is nothing to do.
 */
#include <windows.h>

#include "engine/firewall_exceptions.h"
#include "engine/folders.h"
#include "engine/stages.h"
#include "engine/variables.h"
#include "lib/file_ops.h"
#include "state/install_state.h"

namespace palisade {

namespace {

FirewallPaths pathsOf(const InstallState& state) {
  FirewallPaths paths;
  // The state is captured by reference, so the returned paths must not outlive it. With the
  // installation folder "C:\App", the target "bin\a.exe" becomes "C:\App\bin\a.exe".
  paths.absolute = [&state](const String& target) {
    String path = target;
    expandVariables(state, path);
    return resolveFolderAgainst(path, state.installationFolder);
  };
  paths.exists = [](const String& path) {
    const uint32_t attributes = fileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  return paths;
}

}  // namespace

void addFirewallExceptions(InstallState& state) {
  if (state.setup.firewallExceptions.empty()) return;
  const std::unique_ptr<Firewall> firewall = systemFirewall();
  String log;
  addFirewallEntries(*firewall, state.setup.firewallExceptions, pathsOf(state), log, state.uninstall.firewallLines);
  state.stageLog.append(log);
}

void withdrawFirewallExceptions(InstallState& state, const std::vector<String>& lines) {
  if (lines.empty()) return;
  const std::unique_ptr<Firewall> firewall = systemFirewall();
  withdrawFirewallEntries(*firewall, lines, pathsOf(state));
}

}  // namespace palisade
