// Files that are in use: writing with a replacement at the next restart,
// deleting and moving now or at the restart, the system's list of pending
// renames and the folder-tree deletion.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/find_files.h"
#include "lib/text.h"
#include "payload/setup_data.h"
#include "state/install_state.h"

namespace palisade {

// The attributes that the file writer replaces: read-only, hidden, system,
// archive, temporary, offline.
constexpr uint32_t kWrittenAttributeMask = 0x1127;

// moveFile flags.
namespace MoveFlag {
constexpr uint32_t OnlyWhenTargetExists = 1;
constexpr uint32_t FailWhenTargetExists = 2;  // ERROR_FILE_EXISTS
constexpr uint32_t CreateTargetFolder = 4;
constexpr uint32_t AtRestart = 8;               // replaces an existing target at the next restart
constexpr uint32_t RefuseReadOnlyTarget = 0x40; // ERROR_ACCESS_DENIED
constexpr uint32_t TargetIsFolder = 0x80;       // the source's file name is appended to the target
}  // namespace MoveFlag

// makeTempFileName flags.
namespace TempNameFlag {
constexpr uint32_t NoFallback = 1;  // never fall back to the system's temporary folder
}

#ifdef _WIN32
class File;

// Writes `size` bytes to `path` with three attempts (verified with
// SetupFlag::VerifyWrittenFiles). When the target stays locked and
// `allowRestart` or SetupFlag::ReplaceAtRestart is set, the bytes go to a
// temporary file next to it that replaces it at the next restart:
// SetupFlag::RestartRequired is set,
// `replacedAtRestart` becomes true, the report goes to the stage log and the
// call returns false. Other failures go to the failure summary. After a
// write, `time` (when set) and `attributes` (unless -1) are applied.
bool writeFileReplacingAtRestart(InstallState& state, const String& path, const void* data, int64_t size,
                                 const DateTime& time, int32_t attributes, bool allowRestart,
                                 bool& replacedAtRestart);

// The bytes of a file that arrive in pieces (a record's data as the archive
// decodes it): each call gives the next piece, an empty one at the end, and
// returns 0, or a code of the source that ends the write.
using PieceSource = std::function<int(std::string_view& piece)>;
// Writes one piece to the file being made; true on success.
using PieceWriter = std::function<bool(File& file, std::string_view piece)>;

// Writes a file of `size` bytes taken from `pieces`, never holding it whole.
// The pieces go to a new file beside the target, which then replaces the
// target (three attempts; the first failure clears the attributes with
// SetupFlag::ClearAttributesOnFailure). So a failure on the way, such as a
// full disk, leaves the target as it was and no partial file behind. With
// SetupFlag::VerifyWrittenFiles the new file is read back and compared (by a
// hash of what was written: the bytes themselves are gone) before it
// replaces anything; a mismatch cannot be written again and fails at once. A target that stays locked is replaced by the new file at
// the next restart (as writeFileReplacingAtRestart). A nonzero code of the
// source ends the write at once (`sourceCode`, nothing left behind): the
// caller stops the run. `writePiece` replaces the plain write (a seam for
// tests).
bool writeStreamedFile(InstallState& state, const String& path, int64_t size, FunctionRef<int(std::string_view& piece)> pieces,
                       const DateTime& time, int32_t attributes, bool allowRestart, bool& replacedAtRestart,
                       int& sourceCode, const PieceWriter& writePiece = {});

// Drops from the system's pending rename list the operations on files in
// `handled` (full paths, ASCII letters lower-cased); logs into `log` when given.
// A list that cannot be written back is logged too (the last error names why).
void dropPendingOperations(const std::unordered_set<String>& handled, StageLog* log);

// Installs deleteFileWithFlags into the file layer, so that deleteFile
// handles the flags that defer a deletion to the next restart. Called once
// at start-up.
void installRestartLayer();

// Deletes a file with the flags of lib/file_ops.h (DeleteFlag): unless
// KeepAttributes, its read-only, hidden and system attributes are cleared
// first. A deletion registered for the next restart returns true with the
// last error set to ERROR_BUSY (170), so that callers can tell it apart.
// OnlyWhenEmpty refuses a file with content (ERROR_DIR_NOT_EMPTY).
bool deleteFileWithFlags(const String& path, uint32_t flags);

// Moves a file with the MoveFlag options. A move registered for the next
// restart returns true with the last error set to ERROR_BUSY (170).
bool moveFile(const String& source, uint32_t flags, const String& target);

// Registers `source` to replace `target` at the next restart, or to be
// deleted then when `target` is empty: the system call on the NT family,
// else (or when that fails and the Windows folder holds wininit.exe) a
// wininit.ini entry.
bool registerAtRestart(const String& source, const String& target);

// Adds "target=source" (both as short paths) to the [rename] section of the
// wininit.ini of the Windows folder; "NUL" as target deletes the source.
bool addWininitEntry(const String& target, const String& source);
// The same for the wininit.ini in `windowsFolder`.
bool addWininitEntryIn(const String& windowsFolder, const String& target, const String& source);

// A new empty file made by the system in `folder` with the prefix "QRT"
// (the system's temporary folder when `folder` is empty or, unless
// NoFallback, when no file can be made there). With an `extension` ("log"
// or ".log") the file is renamed to carry it. Empty when no file was made.
String makeTempFileName(const String& folder, const String& extension = String(), uint32_t flags = 0);

// Deletes every file below `path` with the delete flags, every subfolder,
// then the folder. Refuses paths of three characters or fewer
// (ERROR_BAD_PATHNAME) and the Windows folder (ERROR_ACCESS_DENIED). A
// linked folder (a reparse point) is removed as a link, never entered.
bool deleteFolderTree(const String& path, uint32_t deleteFlags);

#endif

}  // namespace palisade
