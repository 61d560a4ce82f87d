// The process launcher: starts a command line with a set of launch flags and
// optionally waits for it. The batches, the COM registration through
// regsvr32, the launch on exit and the summary choices all start their
// programs through it. The rules that turn flags and command line into the
// system's settings are portable; launchProcess is the Windows edge.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text.h"

namespace palisade {

namespace LaunchFlag {
constexpr uint32_t Wait = 0x001;            // wait for the end and return the exit code
constexpr uint32_t NewConsole = 0x002;
constexpr uint32_t IdlePriority = 0x004;    // ignored with HighPriority
constexpr uint32_t HighPriority = 0x008;
constexpr uint32_t Hidden = 0x010;
constexpr uint32_t Maximized = 0x020;       // before Minimized and Hidden
constexpr uint32_t Minimized = 0x040;       // before Hidden
constexpr uint32_t ErrorBox = 0x080;        // a message box when the process cannot be started
constexpr uint32_t PumpMessages = 0x100;    // while waiting, wake every 75 ms for the window messages
constexpr uint32_t InheritHandles = 0x200;
constexpr uint32_t ProgramFolder = 0x800;   // no working folder given: the program's own folder
}  // namespace LaunchFlag

// What launchProcess returns when it has no exit code to give.
constexpr uint32_t kLaunchNotStarted = 0x80000000;  // also for an empty command line
constexpr uint32_t kLaunchNoExitCode = 0x80000001;  // not waited for, or the code could not be read

// The system's process settings for a set of launch flags. The numbers are
// those of the Windows API (creation flags, SW_* show commands), checked
// against the system headers where the launcher uses them.
struct LaunchSettings {
  uint32_t creationFlags = 0;
  uint16_t showCommand = 1;  // SW_SHOWNORMAL
  bool inheritHandles = false;
  bool wait = false;
  bool pumpMessages = false;
};
namespace LaunchSystem {
constexpr uint32_t CreateNewConsole = 0x00000010;
constexpr uint32_t IdlePriorityClass = 0x00000040;
constexpr uint32_t HighPriorityClass = 0x00000080;
constexpr uint16_t ShowHide = 0;
constexpr uint16_t ShowNormal = 1;
constexpr uint16_t ShowMinimized = 2;
constexpr uint16_t ShowMaximized = 3;
}  // namespace LaunchSystem
LaunchSettings launchSettings(uint32_t flags);

// The folder of the program a command line starts, for LaunchFlag::ProgramFolder:
// the text up to its last backslash, without a leading double quote. A bare
// drive ("C:") keeps its backslash, so that it names the root and not the
// drive's current folder. Empty when the command line has no backslash.
// The caller uses it only when the folder exists.
String programFolderOf(std::string_view commandLine);

#ifdef _WIN32
// Starts `commandLine` with the launch flags, in `workingFolder` (empty: the
// folder rule of LaunchFlag::ProgramFolder, else the caller's current folder).
// A `program` path is the file that runs, whatever the command line's first
// word says; without one the system looks for that word, in the installer's
// own folder and the current folder first, so the programs of the system
// that the installer starts for itself always name their full path here.
// Returns the exit code when it waited, kLaunchNoExitCode when it did not wait
// or could not read the code, kLaunchNotStarted when the process was not
// started. The last error is cleared first, so after kLaunchNotStarted it
// holds the reason (0 for an empty command line).
uint32_t launchProcess(const String& commandLine, uint32_t flags, const String& workingFolder = String(),
                       const String& program = String());
#endif

}  // namespace palisade
