/*
 * Translates a numeric exit kind into an action and its ExitWindowsEx flags; it only plans and
 * carries nothing out.
 */
#include "lib/system_exit.h"

namespace palisade {

namespace {
// ExitWindowsEx flags.
constexpr uint32_t kLogOff = 0x00;
constexpr uint32_t kShutDown = 0x01;
constexpr uint32_t kReboot = 0x02;
constexpr uint32_t kForce = 0x04;
constexpr uint32_t kPowerOff = 0x08;
constexpr uint32_t kForceIfHung = 0x10;
constexpr uint32_t kRestartApps = 0x40;
}  // namespace

ExitWindowsPlan planExitWindows(int kind, bool force, bool vistaOrLater) {
  using Action = ExitWindowsPlan::Action;
  // Combined with each ExitWindowsEx action: kind 2 gives 0x02 | 0x04 = 0x06 when forced, else
  // 0x12.
  const uint32_t forcing = force ? kForce : kForceIfHung;
  switch (kind) {
    case 0: return {Action::ExitWindowsEx, kShutDown | forcing};
    case 1: return {Action::ExitWindowsEx, kPowerOff | forcing};
    case 2: return {Action::ExitWindowsEx, kReboot | forcing};
    case 3: return {Action::ExitWindowsEx, kLogOff | forcing};
    case 4: return {Action::Suspend, 0};
    case 5: return {Action::Hibernate, 0};
    // Before Vista this falls back to a plain reboot.
    case 6: return {Action::ExitWindowsEx, (vistaOrLater ? kRestartApps : kReboot) | forcing};
    default: return {Action::Fail, 0};
  }
}

}  // namespace palisade
