#include <windows.h>

#include "lib/handle.h"
#include "lib/os_version.h"
#include "lib/privilege.h"
#include "lib/system_exit.h"
#include "lib/system_functions_win.h"

namespace palisade {

namespace {

// The test setting: with PALISADE_TEST_RESTART_RECORD naming a file, the
// request is appended to that file as "kind flags reason" instead of being
// carried out. Under Wine, ExitWindowsEx ends every process of the prefix,
// the test runner included, so a test cannot watch a real one.
bool recordInsteadOfExit(int kind, const ExitWindowsPlan& plan, uint32_t reason) {
  wchar_t path[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"PALISADE_TEST_RESTART_RECORD", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  OwnedHandle file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  char line[64];
  int size = wsprintfA(line, "%d %lx %lx\r\n", kind, static_cast<unsigned long>(plan.flags),
                       static_cast<unsigned long>(reason));
  DWORD written = 0;
  // A failed write leaves the record short, which the test sees; the
  // request itself is not carried out either way.
  WriteFile(file.get(), line, static_cast<DWORD>(size), &written, nullptr);
  return true;
}

}  // namespace

bool exitWindows(int kind, bool force, uint32_t reason) {
  SetLastError(ERROR_SUCCESS);
  const ExitWindowsPlan plan = planExitWindows(kind, force, isVistaOrLater());
  if (plan.action != ExitWindowsPlan::Action::Fail && recordInsteadOfExit(kind, plan, reason)) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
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
