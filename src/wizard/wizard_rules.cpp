#include "wizard/wizard_rules.h"

#include "lib/text.h"
#include "lib/version_compare.h"

namespace palisade {

AdministratorRule administratorRule(uint8_t requirement) {
  if (requirement == 1) return AdministratorRule::Required;
  if (requirement == 2 || requirement == 3) return AdministratorRule::Recommended;
  return AdministratorRule::None;
}

PreviousInstallationQuestion previousInstallationQuestion(const InstallState& state) {
  PreviousInstallationQuestion question;
  if (state.automaticMode || state.setupFlag(28)) return question;
  question.asked = true;
  const String& previous = state.oldVersion;
  const String& current = state.setup.productVersion;
  question.compared = state.setupFlag(36) && !isBlankText(previous) && !isBlankText(current);
  if (!question.compared) return question;
  const int comparison = compareVersions(previous, current);
  using Kind = InstallState::InstallKind;
  question.kind = comparison == 0 ? Kind::Reinstallation : comparison < 0 ? Kind::Upgrade : Kind::Downgrade;
  question.firstLine = comparison == 0 ? 4 : comparison < 0 ? 5 : 6;
  return question;
}

bool warnsBelowVersion(const InstallState& state) {
  if (!state.setupFlag(44) || state.oldVersion.empty()) return false;
  const String& warnBelow = state.setup.warnBelowVersion;
  return warnBelow.empty() || compareVersions(state.oldVersion, warnBelow) < 0;
}

}  // namespace palisade
