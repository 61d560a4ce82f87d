// The decisions of the wizard's checks that need no system: the
// administrator rule, the previous-installation question and the warning
// below a version. Portable; wizard/wizard_win.cpp asks the system and acts.
#pragma once

#include <cstdint>

#include "state/install_state.h"

namespace palisade {

// The setup data's administrator requirement: 1 stops a user without the
// rights, 2 and 3 ask whether to go on; anything else asks nothing.
enum class AdministratorRule { None, Required, Recommended };
AdministratorRule administratorRule(uint8_t requirement);

// The question before installing over a previous installation. It is not
// asked in automatic mode or with SetupFlag::NoPreviousInstallQuestion. With
// SetupFlag::CompareVersions and two versions that are not blank, the versions are compared: the
// kind of installation is then recorded and the first line tells same,
// upgrade or downgrade; otherwise the kind stays New and the first line is
// the general one.
struct PreviousInstallationQuestion {
  bool asked = false;
  bool compared = false;
  InstallState::InstallKind kind = InstallState::InstallKind::New;
  TextCode firstLine = TextCode::PreviousInstallLine;
};
PreviousInstallationQuestion previousInstallationQuestion(const InstallState& state);

// After a yes, with SetupFlag::WarnBelowVersion and a previous version: the warning
// is asked when the product names no version to warn below, or the
// previous version is below it.
bool warnsBelowVersion(const InstallState& state);

// With SetupFlag::UninstallPreviousFirst, a previous installation must be
// removed before this one: when the product names no version to uninstall
// below, or the previous version is below it.
bool mustUninstallFirst(const InstallState& state);

// The three lines of the batch that removes the previous installation and
// starts this installer again, each ended by CR LF: the uninstall command,
// the installer's own command line, and the deletion of the batch itself
// with the removal of its folder by `interpreter` (engine/batch_text.h).
// Each "%" is doubled, so that the command processor reads the lines as
// they stand.
String reinstallBatchText(const String& uninstallCommand, const String& ownCommandLine, const String& batchPath,
                          const String& batchFolder, const String& interpreter);

// After the installer's closing pass: only the programs that the
// uninstaller closes stay in the list.
void keepProgramsForUninstaller(std::vector<ProgramToClose>& programs);

}  // namespace palisade
