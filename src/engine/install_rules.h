// The decisions of the installation run that need no system: which batches
// run before the files, which address is asked for at the end, and what the
// run does about a restart. Portable; engine/install_sequence_win.cpp acts
// on the answers.
#pragma once

#include <vector>

#include "engine/stages.h"
#include "state/install_state.h"

namespace palisade {

// The batches before the files, in order: the pre-installation batch always;
// the upgrade batch when the previous-installation question found an older
// version; the reinstallation batch over a previous installation when the
// question found the same version, or for any version unless
// SetupOption::ReinstallBatchSameVersionOnly limits it to the same one.
std::vector<BatchKind> batchesBeforeFiles(const InstallState& state);

// The notification address, the first that applies: the upgrade's or the
// downgrade's when the previous-installation question found an older or a
// newer version, the reinstallation's when any previous installation was
// found, else the new installation's. Empty when the product gives none for
// that case (no request then, not the next address).
const String& notificationAddress(const InstallState& state);

// The end of a run that set SetupFlag::RestartRequired: the question, or in
// automatic mode the restart without one unless
// SetupFlag::AskRestartInAutomaticMode asks anyway.
enum class RestartAtEnd { None, Ask, Restart };
RestartAtEnd restartAtEnd(const InstallState& state);

}  // namespace palisade
