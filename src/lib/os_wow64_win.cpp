/*
 * Finds the WOW64 functions at run time, because Windows versions without them would refuse to
 * load a program that imports them, and lets a 64-bit build answer the product questions without
 * calling them.
 */
#include <windows.h>

#include "lib/os_wow64.h"
#include "lib/system_functions_win.h"

namespace palisade {

namespace {
#ifdef _WIN64
constexpr bool kProcessIs64Bit = true;
#else
constexpr bool kProcessIs64Bit = false;
#endif
}  // namespace

bool isWow64() {
  auto isWow64Process = systemFunction<IsWow64ProcessFn>("kernel32.dll", "IsWow64Process");
  if (!isWow64Process) return false;
  BOOL wow64 = FALSE;
  // The flag counts only when the call itself succeeded.
  return isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool disableWow64Redirection(void** old) {
  auto disable = systemFunction<Wow64DisableFn>("kernel32.dll", "Wow64DisableWow64FsRedirection");
  return disable && disable(old);
}

bool revertWow64Redirection(void* old) {
  auto revert = systemFunction<Wow64RevertFn>("kernel32.dll", "Wow64RevertWow64FsRedirection");
  return revert && revert(old);
}

bool runsOn64BitWindows() { return kProcessIs64Bit || isWow64(); }

bool disableRedirectionFor64BitProduct(void** old) {
  // The state is cleared so that the caller holds a defined value although no switch took place.
  if (kProcessIs64Bit) {
    *old = nullptr;
    return true;
  }
  return disableWow64Redirection(old);
}

bool revertRedirectionFor64BitProduct(void* old) {
  if (kProcessIs64Bit) return true;
  return revertWow64Redirection(old);
}

}  // namespace palisade
