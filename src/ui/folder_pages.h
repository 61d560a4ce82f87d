// What the destination and start-menu pages (ui/pages.h) ask of the
// system, each behind one replaceable function: the facts of a drive, and the
// Program Files folder that the destination may not be.
#pragma once

#ifdef _WIN32
#include "lib/text.h"
#include "state/install_state.h"
#include "ui/folder_page_rules.h"

namespace palisade {

// Creates a folder of the wizard with its missing parents and remembers what
// was made, so that a cancel before the installation can take it away.
bool createFolderBeforeInstalling(InstallState& state, const String& folder);
// Removes the remembered folders that are still empty, innermost first, and
// forgets them.
void removeFoldersMadeBeforeInstalling(InstallState& state);

// The drive's existence, type, volume flags, free space and cluster size as
// the system reports them.
DriveFacts systemDriveFacts(char letter);
// Replaces the drive query of the pages (tests give drives that this machine
// cannot have: read-only, removable, network, nearly full); nullptr restores
// systemDriveFacts.
using DriveFactsQuery = DriveFacts (*)(char letter);
void setDriveFactsQuery(DriveFactsQuery query);

// The Program Files folder of the folder rules. Start-up installs the rules'
// lookup; until then the shell's Program Files folder is used.
using ProgramFilesLookup = String (*)();
void setProgramFilesLookup(ProgramFilesLookup lookup);

}  // namespace palisade
#endif
