// The pages that the installation and the uninstallation open and close
// while they run: the progress page and the summary page.
#pragma once

namespace palisade {

struct InstallState;

#ifdef _WIN32
void openProgressPage(InstallState& state);
void closeProgressPage(InstallState& state);
void showSummaryPage(InstallState& state);
#endif

}  // namespace palisade
