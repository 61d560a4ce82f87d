#include <windows.h>

#include "engine/components.h"
#include "uninstall/uninstall_components.h"

namespace palisade {

bool unregisterComServer(InstallState& state, const String& path) {
  if (state.setupFlag(SetupFlag::Product64Bit)) {
    bool crashed = false;
    return runRegsvr32(path, true, crashed) == 0 && !crashed;
  }
  return callSelfRegistration(path, "DllUnregisterServer").outcome == SelfRegistration::Done;
}

bool unregisterTypeLibraryFile(InstallState&, const String& path) {
  bool crashed = false;
  return SUCCEEDED(unregisterTypeLibrary(path, crashed)) && !crashed;
}

}  // namespace palisade
