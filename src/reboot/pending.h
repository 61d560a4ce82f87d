// Files that are in use: writing with a replacement at the next restart,
// deleting and moving now or at the restart, the system's list of pending
// renames, the conditional deletions and the folder-tree deletion.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "app/install_state.h"
#include "lib/text.h"
#include "payload/setup_data.h"

namespace palisade {

#ifdef _WIN32
// Writes `size` bytes to `path` with three attempts (verified with setup
// flags bit 18). When the target stays locked and `allowRestart` or setup
// flags bit 11 is set, the bytes go to a temporary file next to it that
// replaces it at the next restart: setup flags bit 14 is set,
// `replacedAtRestart` becomes true, the report goes to the stage log and the
// call returns false. Other failures go to the failure summary. After a
// write, `time` (when set) and `attributes` (unless -1) are applied.
bool writeFileReplacingAtRestart(InstallState& state, const String& path, const void* data, int64_t size,
                                 const DateTime& time, int32_t attributes, bool allowRestart,
                                 bool& replacedAtRestart);

// Drops from the system's pending rename list the operations on files in
// `handled` (full paths, ASCII letters lower-cased); logs into `log` when given.
void dropPendingOperations(const std::unordered_set<String>& handled, StageLog* log);

// The conditional deletions of the setup data for the installer or the
// uninstaller.
void runConditionalDeletions(InstallState& state, bool installing);
#endif

}  // namespace palisade
