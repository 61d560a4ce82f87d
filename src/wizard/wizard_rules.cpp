#include "wizard/wizard_rules.h"

#include "engine/batch_text.h"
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
  // The defaults go back with asked false, and the caller then leaves installKind untouched.
  if (state.automaticMode || state.setupFlag(SetupFlag::NoPreviousInstallQuestion)) return question;
  question.asked = true;
  const String& previous = state.oldVersion;
  const String& current = state.setup.productVersion;
  question.compared = state.setupFlag(SetupFlag::CompareVersions) && !isBlankText(previous) && !isBlankText(current);
  if (!question.compared) return question;
  const int comparison = compareVersions(previous, current);
  using Kind = InstallState::InstallKind;
  // A negative comparison means that the previous version is the lower one: 3.1 found by 3.2 is an
  // upgrade.
  question.kind = comparison == 0 ? Kind::Reinstallation : comparison < 0 ? Kind::Upgrade : Kind::Downgrade;
  question.firstLine = comparison == 0 ? TextCode::PreviousInstallSameVersion
                       : comparison < 0  ? TextCode::PreviousInstallUpgrade
                                         : TextCode::PreviousInstallDowngrade;
  return question;
}

bool warnsBelowVersion(const InstallState& state) {
  if (!state.setupFlag(SetupFlag::WarnBelowVersion) || state.oldVersion.empty()) return false;
  const String& warnBelow = state.setup.warnBelowVersion;
  return warnBelow.empty() || compareVersions(state.oldVersion, warnBelow) < 0;
}

// Does not check that there is a previous installation: the caller must have found one first.
bool mustUninstallFirst(const InstallState& state) {
  if (!state.setupFlag(SetupFlag::UninstallPreviousFirst)) return false;
  const String& below = state.setup.uninstallBelowVersion;
  return below.empty() || compareVersions(state.oldVersion, below) < 0;
}

String reinstallBatchText(const String& uninstallCommand, const String& ownCommandLine, const String& batchPath,
                          const String& batchFolder, const String& interpreter) {
  // The command processor takes "%" as the start of a variable, and "%%" as
  // the character itself.
  return replaceAll(uninstallCommand, "%", "%%") + "\r\n" + replaceAll(ownCommandLine, "%", "%%") + "\r\n" +
         selfRemovalLine(interpreter, batchPath, batchFolder);
}

void keepProgramsForUninstaller(std::vector<ProgramToClose>& programs) {
  // Bit 1 (value 2) marks a program the uninstaller closes; the bit of its
  // second pass (value 4) is the uninstaller's own, derived when it reads the
  // list back, and keeps nothing here.
  std::erase_if(programs, [](const ProgramToClose& program) { return (program.phases & 2) == 0; });
}

}  // namespace palisade
