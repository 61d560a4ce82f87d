// Folders: existence, creation with parents, removal.
#pragma once

#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// True when the folder can be made current, or exists but access is denied.
bool folderExists(const String& path);
// Creates the folder and its missing parents. True when the folder exists
// afterwards; the last error is that of the creation.
bool createFolder(const String& path);
// Removes an empty folder. Paths of 3 characters or fewer (a drive root) are
// refused with ERROR_BAD_PATHNAME.
bool removeFolder(const String& path);

}  // namespace palisade
#endif
