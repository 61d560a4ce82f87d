// Ending the Windows session: shut down, power off, restart, log off,
// suspend, hibernate.
#pragma once

#include <cstdint>

namespace palisade {

namespace ExitKind {
constexpr int ShutDown = 0;
constexpr int PowerOff = 1;
constexpr int Restart = 2;
constexpr int LogOff = 3;
constexpr int Suspend = 4;
constexpr int Hibernate = 5;
constexpr int RestartApps = 6;  // restart and restart the registered applications
}  // namespace ExitKind

// The reason the installer gives for its restart: planned, application,
// installation.
constexpr uint32_t kInstallationRestartReason = 0x80040002;

// What exitWindows does for a kind: call ExitWindowsEx with `flags`, call
// SetSuspendState (with or without hibernation), or fail.
struct ExitWindowsPlan {
  enum class Action { Fail, ExitWindowsEx, Suspend, Hibernate };
  Action action = Action::Fail;
  uint32_t flags = 0;
};

ExitWindowsPlan planExitWindows(int kind, bool force, bool vistaOrLater);

#ifdef _WIN32
// Clears the last error and carries out the plan for `kind` on this system;
// ExitWindowsEx runs with "SeShutdownPrivilege" enabled around it. False when
// the kind is unknown, the function is missing or the system refuses.
bool exitWindows(int kind, bool force, uint32_t reason);
#endif

}  // namespace palisade
