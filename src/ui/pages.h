// The wizard's pages. Each modal page returns the result with which it
// ended; the wizard (wizard/) decides what a cancel does. A page that cannot
// be shown returns the system's failure value (0 or -1).
#pragma once

#include "lib/text.h"

namespace palisade {

struct InstallState;

#ifdef _WIN32
// Language page: 1001 (the language index is set) or 1003.
int showLanguagePage(InstallState& state);
// Greeting: a page for the picture and banner styles (1001 or 1003), a
// message box with OK and Cancel for the plain style (IDOK or IDCANCEL).
// True unless it was cancelled.
bool showGreeting(InstallState& state);
// Password page: true only when the right password was typed.
bool showPasswordPage(InstallState& state);
// A licence page (`licence`) or a read-me page showing `text`: 1001 or 1003.
int showTextPage(InstallState& state, bool licence, const String& text);
// Must-uninstall page: 1001 (uninstall first) or 1003.
int showMustUninstallPage(InstallState& state);
// Destination page with its validation loop: true when a folder was
// accepted (it is the installation folder), false when cancelled.
bool runDestinationPage(InstallState& state);
// Start-menu page: 1001 (the start-menu folder is set) or 1003.
int showStartMenuPage(InstallState& state);

// The modeless progress page, open from openProgressPage (when the setup
// data asks for one) until closeProgressPage or the orderly exit.
void openProgressPage(InstallState& state);
void closeProgressPage(InstallState& state);
// The summary page at the end of a successful installation: sets the four
// summary choices.
void showSummaryPage(InstallState& state);
#endif

}  // namespace palisade
