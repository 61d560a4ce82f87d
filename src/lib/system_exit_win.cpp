#include <windows.h>

#include "lib/os_version.h"
#include "lib/privilege.h"
#include "lib/system_exit.h"
#include "lib/system_functions_win.h"

namespace palisade {

bool exitWindows(int kind, bool force, uint32_t reason) {
  SetLastError(ERROR_SUCCESS);
  const ExitWindowsPlan plan = planExitWindows(kind, force, isVistaOrLater());
  switch (plan.action) {
    case ExitWindowsPlan::Action::ExitWindowsEx: {
      setPrivilege("SeShutdownPrivilege", true);
      const bool ok = ExitWindowsEx(plan.flags, reason) != FALSE;
      const DWORD error = GetLastError();
      setPrivilege("SeShutdownPrivilege", false);
      SetLastError(error);
      return ok;
    }
    case ExitWindowsPlan::Action::Suspend:
    case ExitWindowsPlan::Action::Hibernate: {
      auto setSuspendState = systemFunction<SetSuspendStateFn>("powrprof.dll", "SetSuspendState");
      if (!setSuspendState) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
      }
      const BOOLEAN hibernate = plan.action == ExitWindowsPlan::Action::Hibernate;
      return setSuspendState(hibernate, force, FALSE) != FALSE;
    }
    case ExitWindowsPlan::Action::Fail:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace palisade
