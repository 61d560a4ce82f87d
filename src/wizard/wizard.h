// The wizard's page sequence before the installation.
#pragma once

namespace palisade {

struct InstallState;

#ifdef _WIN32
// The checks and choices between reading the setup data and the
// installation run: system and rights checks, the single instance, the
// previous installation, the installation and start-menu folders, and the
// progress page. Returns only when the installation may begin.
void runWizard(InstallState& state);
#endif

}  // namespace palisade
