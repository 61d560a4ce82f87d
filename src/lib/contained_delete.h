// Deleting inside a folder without following links: a file or folder below
// the folder is opened without following a link at its end, the system is
// asked where it really lies (lib/contained_path.h decides), and only what
// lies at its own place below the folder is deleted, through the handle that
// was checked. A link met on the way is never followed: a link itself goes
// as a link, never the contents of its target.
#pragma once

#include <cstdint>
#include <string>

#include "lib/contained_path.h"
#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// The last error of a deletion that a link on the way stopped: the system's
// ERROR_REPARSE_POINT_ENCOUNTERED, which older headers lack.
constexpr uint32_t kErrorLinkOnTheWay = 4395;

// The folder that deletions stay inside, with its real location. Nothing
// lies inside a folder that is missing or is itself a link. Where the system
// cannot tell a real location (before Windows Vista, or on a file system
// that does not say), the folders on the way are checked by their
// attributes alone.
struct ContainmentRoot {
  std::u16string folder;     // as given
  std::u16string finalPath;  // empty: the system cannot tell
  bool known = false;        // the folder exists and is no link
};
ContainmentRoot containmentRoot(const String& folder);

enum class Deletion {
  Outside,    // the path is not below the folder: nothing was done, the caller deletes it its own way
  Deleted,
  Failed,     // the system's error is the last error
  Elsewhere,  // a link on the way leads elsewhere: nothing was deleted (kErrorLinkOnTheWay)
};

// A file below the root: checked, its read-only, hidden and system attributes
// cleared unless `keepAttributes`, and deleted through its checked handle.
Deletion deleteFileInside(const ContainmentRoot& root, const String& path, bool keepAttributes = false);

// An empty folder below the root, or a link that stands in a folder's place
// below the root (the link goes; its target keeps its contents).
Deletion removeFolderInside(const ContainmentRoot& root, const String& path);

// Where `path` lies (for a folder that is to be entered): Inside only when
// neither it nor a folder on the way is a link.
Placement placeInside(const ContainmentRoot& root, const String& path);

}  // namespace palisade
#endif
