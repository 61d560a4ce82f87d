// The shell links themselves: the one place that talks to the shell link
// object (IShellLinkA, IPersistFile), and the desktop and start-menu links
// built on it. COM must be initialised on the calling thread (start-up does
// it with OleInitialize).
#pragma once

#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// Saves a link at `path` (".LNK" appended unless it already ends so) to
// `target` with its icon (`icon`, or the target when empty, index 0), its
// arguments and working folder when given, and the show command of
// `showFlags` (LinkFlag::Minimized, else LinkFlag::Maximized). The link's
// folder is made with its parents. `savedPath` receives the final path,
// also on failure. False with the last error set when the shell link object
// is missing or the link cannot be saved.
bool makeLink(const String& target, const String& path, const String& arguments, const String& workingFolder,
              const String& icon, int showFlags, String& savedPath);

// A link named `caption` on the desktop: the all-users desktop with
// LinkFlag::AllUsers, else the user's.
bool makeDesktopLink(const String& caption, const String& target, const String& arguments,
                     const String& workingFolder, const String& icon, int showFlags, String& savedPath);

// A link at `name` (the start-menu folder joined with the caption) under the
// Programs folder of the start menu (all users with LinkFlag::AllUsers).
// On Windows 95 and 98 an all-users link gets a second copy under the
// user's Programs folder when that is another path: `secondPath` receives it
// when it was made (else it is emptied). The result is that of the first.
bool makeStartMenuLink(const String& name, const String& target, const String& arguments,
                       const String& workingFolder, const String& icon, int showFlags, String& savedPath,
                       String& secondPath);

}  // namespace palisade
#endif
