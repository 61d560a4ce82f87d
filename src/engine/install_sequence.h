// The installation run after the wizard: the stages in their fixed order,
// with their progress positions and status texts, and the end of the run.
#pragma once

namespace palisade {

struct InstallState;

#ifdef _WIN32
class File;

// Carries out the installation from the open own file and ends the process
// with exit code 1, after success as after failures.
[[noreturn]] void runInstallation(InstallState& state, File& ownFile);
#endif

}  // namespace palisade
