// Deletions that stay inside a folder: the rules that tell, from where the
// system says a file really lies, whether deleting it stays inside the folder
// it was installed into. A folder on the way that has become a link (a
// junction, a symbolic link, a mount point) makes the file lie elsewhere, and
// such a file is not deleted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/text.h"

namespace palisade {

// The path that the system's final-path answer names: "\\?\C:\x" is "C:\x",
// "\\?\UNC\server\share" is "\\server\share"; any other text as it stands.
std::u16string withoutFinalPathPrefix(std::u16string_view finalPath);

enum class Placement {
  Outside,    // the path does not name anything below the folder: not this rule's business
  Inside,     // it does, and what it opened really lies at that place below the folder
  Elsewhere,  // it does, but what it opened lies somewhere else (or the folder's own place is unknown)
};

// True when `path` names `root` or something below it (the rule of
// placementOf).
bool liesBelow(std::u16string_view path, std::u16string_view root);

// Where `path` lies against the folder `root`: both as they were given, with
// `rootFinal` the folder's real location (empty when it is not known) and
// `pathFinal` the real location of what `path` opened. A path lies below the
// folder when the folder, then a backslash, begins it, or when it is the
// folder itself. Letters compare without regard to case (ASCII and the
// Latin-1 letters); "/" counts as "\" and trailing backslashes are ignored.
Placement placementOf(std::u16string_view path, std::u16string_view root, std::u16string_view rootFinal,
                      std::u16string_view pathFinal);

// The folders between `path` and `root` that a deletion of `path` goes
// through: its parent, the parent's parent and so on up to and including
// `root`, nearest first. Empty when `path` does not lie below `root` (the
// root itself included). The system's link attribute of each is the check
// where the system cannot tell a file's final path.
std::vector<std::u16string> foldersOnTheWay(std::u16string_view path, std::u16string_view root);

}  // namespace palisade
