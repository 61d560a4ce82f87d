// The conditional deletions of the setup data (`FileDeletion` records): the
// files that a file specification names, tested against the record's
// condition and deleted now or at the next restart.
#pragma once

#include <vector>

#include "lib/find_files.h"
#include "lib/text.h"
#include "state/install_state.h"

namespace palisade {

#ifdef _WIN32
// The conditional deletions of the setup data for the installer or the
// uninstaller.
void runConditionalDeletions(InstallState& state, bool installing);

// The files that a file specification names (one or more lines of
// specifications separated by ";", wildcards allowed, " /s" at the end of a
// line for all subfolders; engine/file_spec.h), relative ones taken against
// `defaultFolder`; each file once, folders never.
std::vector<FoundFile> expandFileSpecification(const String& text, const String& defaultFolder);
#endif

}  // namespace palisade
