/*
 * Answers three questions about a run purely from InstallState, changing nothing: which batches
 * precede the files, which address is notified and how a required restart is handled.
 */
#include "engine/install_rules.h"

namespace palisade {

std::vector<BatchKind> batchesBeforeFiles(const InstallState& state) {
  using Kind = InstallState::InstallKind;
  std::vector<BatchKind> batches = {BatchKind::PreInstallation};
  if (state.installKind == Kind::Upgrade) batches.push_back(BatchKind::Upgrade);
  // An upgrade over a found installation runs all three batches; with
  // ReinstallBatchSameVersionOnly set, it runs only the first two.
  if (state.previousInstallationFound &&
      (state.installKind == Kind::Reinstallation || !state.setupOption(SetupOption::ReinstallBatchSameVersionOnly)))
    batches.push_back(BatchKind::Reinstallation);
  return batches;
}

// Returns a reference into state.setup, so it is valid only as long as the state is.
const String& notificationAddress(const InstallState& state) {
  switch (state.installKind) {
    case InstallState::InstallKind::Upgrade: return state.setup.webAddressAfterUpgrade;
    case InstallState::InstallKind::Downgrade: return state.setup.webAddressAfterDowngrade;
    case InstallState::InstallKind::Reinstallation: return state.setup.webAddressAfterReinstallation;
    case InstallState::InstallKind::New: break;
  }
  // A previous installation whose version was not compared (no question, or
  // a version missing) is still one installed again.
  return state.previousInstallationFound ? state.setup.webAddressAfterReinstallation
                                         : state.setup.webAddressAfterInstallation;
}

// Ask this after the stages, since a restart flag set later would be missed.
RestartAtEnd restartAtEnd(const InstallState& state) {
  if (!state.setupFlag(SetupFlag::RestartRequired)) return RestartAtEnd::None;
  if (!state.automaticMode || state.setupFlag(SetupFlag::AskRestartInAutomaticMode)) return RestartAtEnd::Ask;
  return RestartAtEnd::Restart;
}

}  // namespace palisade
