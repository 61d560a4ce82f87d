/*
 * Ties the portable reader to the running Windows: system facts go into its hooks, and its nonzero
 * results end the run.
 */
#include <windows.h>

#include "lib/fatal.h"
#include "lib/os_version.h"
#include "lib/os_wow64.h"
#include "lib/path.h"
#include "payload/corrupt.h"
#include "payload/setup_state.h"
#include "payload/setup_stream.h"

namespace palisade {

namespace {

String windowsFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  // 0 is a failure; a length above MAX_PATH is the size a too small buffer would have needed.
  if (length == 0 || length > MAX_PATH) return String();
  return fromWidePath(buffer);
}

}  // namespace

SetupReadHooks windowsSetupReadHooks(SetupState& state, uint32_t key, SetupReadHooks hooks) {
  state.windowsFolder = windowsFolder();
  hooks.key = key;
  hooks.system = systemVersion();
  // Captures `state` by reference, so it must outlive the returned hooks.
  hooks.disableWow64Redirection = [&state] {
    return disableRedirectionFor64BitProduct(&state.wow64Redirection);
  };
  return hooks;
}

void readInstallerSetupData(MemoryStream& stream, SetupState& state, const SetupReadHooks& hooks) {
  const int code = readSetupData(stream, state, hooks);
  // Tested first: -1 is also nonzero and would otherwise be reported as corruption.
  if (code == kWow64RedirectionFailed) fatalStop("Wow64DisableWow64FsRedirection() failed");
  if (code != 0) corrupt(state, code);
}

}  // namespace palisade
